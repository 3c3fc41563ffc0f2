/*
 * Carries the dental course rules that work directly on the course module, its lists and the
 * database. The chart functions read the open diagnosis and service lists and hand the rows to the
 * drawing code. The copy functions go the other way: a click becomes a tooth, the current line is
 * written again for it, and the list is reopened on the copy. The picker functions check that the
 * course has what the picker needs, then pass it a snapshot of the course. Much of this depends on
 * which row a list stands on, so each function takes care where it leaves the cursor.
 */
#include "courses/dental/DentalCourse.h"

#include "catalogue/diagnoses/StandardPick.h"
#include "catalogue/objects/ObjData.h"
#include "core/db/Database.h"
#include "core/db/Query.h"
#include "core/lib/BaseLibEdit.h"
#include "core/lib/LibData.h"
#include "core/lib/Messages.h"
#include "core/shell/UserRights.h"
#include "core/ui/Dialogs.h"
#include "core/ui/ModalRunner.h"
#include "courses/data/OrdsData.h"
#include "courses/dental/DiasSem.h"

#include <QRegularExpression>

#include <cmath>

namespace {

QString Number(double v)
{
    return QString::number(v, 'f', 2).remove(QRegularExpression(QStringLiteral("\\.?0+$")));
}

// Walks a list from its first row and returns to the row it stood on.
template <class TRead> void WalkList(TQuery& list, const QString& key, TRead read)
{
    if (!list.Active() || list.IsEmpty())
        return;
    // The key is taken before the walk because First and Next move the list's own cursor, which
    // the copy and delete functions also use.
    const QVariant current = list.FieldByName(key).Value();
    for (list.First(); !list.Eof(); list.Next())
        read(list);
    list.Locate(key, current);
}

// Tests Eof as well as emptiness, since a list with rows can still stand past its last one, where
// there is no line to copy.
bool HasCurrent(TQuery& list)
{
    return list.Active() && !list.IsEmpty() && !list.Eof();
}

} // namespace

QString DentalCourseTitle(double ordNo)
{
    return QStringLiteral("Стоматологическое лечение / Счет № ") + Number(ordNo);
}

QString DentalWindowTitle(const QString& clientName)
{
    return QStringLiteral("Стоматологическое лечение пациента: ") + clientName;
}

// The title includes the course number, so the module must already hold the number when this runs.
void InitNewDentalCourse(TOrdsDM& dm)
{
    dm.SetOrdValue(QStringLiteral("ORD_TYPE"), DentalCourseType);
    dm.SetOrdValue(QStringLiteral("ORD_TITLE"), DentalCourseTitle(dm.OrdNo()));
}

QString DentalOrdText(double totalPrice)
{
    return QStringLiteral("< ") + Number(totalPrice) + QStringLiteral(" >");
}

// Here holding the right means being restricted, so a user without it is never refused. Only dates
// are compared: with a server date of the 10th, a start late on the 9th is refused and a start at
// any hour of the 10th passes. New courses and courses without a valid start also pass.
QString BackdatingRefusal(bool existing, const QDateTime& start, const QDate& serverDate,
                          bool holdsRight)
{
    if (!existing || !holdsRight || !start.isValid() || start.date() >= serverDate)
        return QString();
    return QStringLiteral("Ограничение доступа: Запрет исправлять счета задним числом (#100066)");
}

QList<TChartDia> ChartDiasOf(TOrdsDM& dm)
{
    QList<TChartDia> rows;
    WalkList(dm.TabDiaQuery(), QStringLiteral("ODI_NO"), [&](TQuery& q) {
        // The values fill TChartDia by position, so their order here must follow the order of its
        // fields.
        rows << TChartDia{q.FieldByName(QStringLiteral("ODI_NO")).AsLargeInt(),
                          q.FieldByName(QStringLiteral("ODI_OBJ_NO")).AsFloat(),
                          q.FieldByName(QStringLiteral("OBJ_CODE")).AsString(),
                          q.FieldByName(QStringLiteral("ODI_LOC")).AsInteger(),
                          q.FieldByName(QStringLiteral("DIA_COLOR")).AsLargeInt(),
                          q.FieldByName(QStringLiteral("DIA_CODE")).AsString(),
                          q.FieldByName(QStringLiteral("DIA_PIC")).AsBytes()};
    });
    return rows;
}

QList<TChartJob> ChartJobsOf(TOrdsDM& dm)
{
    QList<TChartJob> rows;
    WalkList(dm.TabJobQuery(), QStringLiteral("OJB_NO"), [&](TQuery& q) {
        rows << TChartJob{q.FieldByName(QStringLiteral("OJB_NO")).AsLargeInt(),
                          q.FieldByName(QStringLiteral("OBJ_NO")).AsFloat(),
                          q.FieldByName(QStringLiteral("JOB_DENOTE")).AsString(),
                          q.FieldByName(QStringLiteral("JOB_PIC")).AsBytes()};
    });
    return rows;
}

TDentalChartPictures CourseChartPictures(TOrdsDM& dm, bool diaPictograms, bool jobPictograms)
{
    return DrawChartPictures(ChartDiasOf(dm), ChartJobsOf(dm), diaPictograms, jobPictograms);
}

// Works from the row the list stands on and leaves it on the copy, so a further click on another
// tooth copies the copy.
double CopyDiagnosisToTooth(TOrdsDM& dm, int tooth)
{
    TQuery& list = dm.TabDiaQuery();
    if (!HasCurrent(list))
        return 0;
    const double odiNo = list.FieldByName(QStringLiteral("ODI_NO")).AsFloat();
    const double key = dm.CopyOdi(odiNo, tooth, ObjectNameOf(*dm.Database(), tooth));
    // A zero key counts as no copy made; the list is then neither reopened nor moved.
    if (key == 0)
        return 0;
    dm.RefreshDias();
    list.Locate(QStringLiteral("ODI_NO"), key);
    return key;
}

double CopyServiceToTooth(TOrdsDM& dm, int tooth)
{
    TQuery& list = dm.TabJobQuery();
    if (!HasCurrent(list))
        return 0;
    const double ojbNo = list.FieldByName(QStringLiteral("OJB_NO")).AsFloat();
    const double key = dm.CopyOjb(ojbNo, tooth, ObjectNameOf(*dm.Database(), tooth));
    if (key == 0)
        return 0;
    dm.RefreshJobs();
    // The copy carries no price: the course's tariff prices it. The copy stays the current
    // line, so that the next click copies it again.
    double trf = dm.OrdNumber(QStringLiteral("ORD_TRF_NO"));
    dm.ChgOrdTrf(trf);
    // Positioning comes last, after both the reopening and the repricing, so the list ends on the
    // copy whatever those steps did to the cursor.
    list.Locate(QStringLiteral("OJB_NO"), key);
    return key;
}

bool ChartCopyClick(TOrdsDM& dm, int x, int y, bool diaCopy, bool jobCopy)
{
    const int tooth = ChartToothAt(x, y);
    bool copied = false;
    if (diaCopy)
        copied = CopyDiagnosisToTooth(dm, tooth) != 0;
    // The call stands to the left of the "or" on purpose. With both modes on and a diagnosis
    // already copied, the reverse order would short-circuit and the service would not be copied.
    if (jobCopy)
        copied = CopyServiceToTooth(dm, tooth) != 0 || copied;
    return copied;
}

bool ServiceRowCopyClick(TOrdsDM& dm, int x, int y, bool jobCopy)
{
    return jobCopy && CopyServiceToTooth(dm, ServiceRowToothAt(x, y)) != 0;
}

// Deletes line by line under one transaction and refreshes the lists and sums only after it has
// been committed. An empty selection or a missing write permission returns 0 before anything is
// touched.
int DeleteDentalServices(TOrdsDM& dm, const QList<double>& ojbNos)
{
    if (ojbNos.isEmpty() || !dm.CanWriteLines(TOrdLineKind::Jobs))
        return 0;
    TQuery& list = dm.TabJobQuery();
    TQuery work(dm.Database());
    int deleted = 0;
    {
        TTransactionScope scope(dm.Database());
        for (const double ojbNo : ojbNos) {
            // A line no longer in the list is skipped and not counted: three selected with one
            // missing returns 2. Finding it also puts the list on the line, which matters because
            // LogOjb is given no key.
            if (!list.Locate(QStringLiteral("OJB_NO"), ojbNo))
                continue;
            dm.LogOjb(QStringLiteral("D"));
            // The two lists pair up by position: ORDSTF by OSF_OJB_NO, ORDJOB by OJB_NO. The log
            // entry is written first, while the line still exists.
            CascadeDelete(work, {QStringLiteral("ORDSTF"), QStringLiteral("ORDJOB")},
                          {QStringLiteral("OSF_OJB_NO"), QStringLiteral("OJB_NO")}, ojbNo,
                          dm.Database());
            ++deleted;
        }
        scope.Commit();
    }
    ReopenAfterDelete(&list, QStringLiteral("OJB_NO"));
    dm.RefreshStfs();
    dm.CalcJobsSum();
    dm.CalcStfsSum();
    return deleted;
}

// Message 519 ends with an opening angle bracket, which the text after the date closes; the
// specialist's name gets its own pair. Changing the message means changing this text too.
QString DoneAllQuestion(const QDate& doneDate, const QString& doc1Name)
{
    return GetMes(519) + doneDate.toString(QStringLiteral("dd.MM.yyyy")) +
           QStringLiteral("> и специалиста <") + doc1Name +
           QStringLiteral("> ДЛЯ ВСЕХ УСЛУГ В СЧЕТЕ ?");
}

QString ByDiagnosisCaption(bool ticked, const QString& diaCode, const QString& diaText)
{
    return ticked
               ? QStringLiteral("По диагнозу / Стандарту: ") + diaCode + QLatin1Char(' ') + diaText
               : QStringLiteral("По диагнозу / Стандарту");
}

// Writes up to two visits: the course's own, and the one it refers to through VIS_VIB_NO. A visit
// number of 0 means the course has no visit.
void LinkCourseVisit(TDatabase& db, double ordNo, double visNo)
{
    if (visNo == 0)
        return;
    TTransactionScope tx(&db);
    TQuery q(&db);
    q.SetSql(QStringLiteral("update VISITS set VIS_ORD_NO = :OrdNo where VIS_NO = :VisNo"));
    q.SetParam(QStringLiteral("OrdNo"), ordNo);
    q.SetParam(QStringLiteral("VisNo"), visNo);
    q.ExecSql();
    TQuery vib(&db);
    vib.SetSql(QStringLiteral("select VIS_VIB_NO from VISITS where VIS_NO = :VisNo"));
    vib.SetParam(QStringLiteral("VisNo"), visNo);
    vib.Open();
    // A visit row that isn't found gives an invalid value, which the test below treats like a null
    // or zero reference: no second visit is marked.
    const QVariant other = vib.Eof() ? QVariant() : vib.Fields(0).Value();
    vib.Close();
    if (!other.isNull() && other.isValid() && other.toDouble() != 0) {
        TQuery mark(&db);
        mark.SetSql(QStringLiteral("update VISITS set VIS_ORD = 1 where VIS_NO = :VibNo"));
        mark.SetParam(QStringLiteral("VibNo"), other.toDouble());
        mark.ExecSql();
    }
    tx.Commit();
}

// Copies the course's numbers as they are now, so later changes to the course don't reach the
// returned value. Only the LineAdded callback goes back to the module.
TSemCourse SemCourseOf(TOrdsDM& dm, const QDate& doneDate)
{
    TSemCourse c;
    c.OrdNo = qint64(dm.OrdNo());
    c.PatNo = qint64(dm.OrdNumber(QStringLiteral("ORD_PAT_NO")));
    c.CntNo = qint64(dm.OrdNumber(QStringLiteral("ORD_CNT_NO")));
    c.TariffNo = qint64(dm.OrdNumber(QStringLiteral("ORD_TRF_NO")));
    QString code;
    // Without the library module the tariff name stays empty, while the tariff number is still
    // passed. The code variable serves only as an argument of the call.
    if (LibDM())
        LibDM()->GetTrfByNo(code, c.TariffName, double(c.TariffNo));
    c.LineKO = dm.LineKO;
    TQuery& dias = dm.TabDiaQuery();
    // With no current diagnosis the three diagnosis fields keep the defaults of TSemCourse.
    if (HasCurrent(dias)) {
        c.OdiNo = dias.FieldByName(QStringLiteral("ODI_NO")).AsLargeInt();
        c.DiaNo = dias.FieldByName(QStringLiteral("ODI_DIA_NO")).AsLargeInt();
        c.ObjNo = dias.FieldByName(QStringLiteral("ODI_OBJ_NO")).AsLargeInt();
    }
    TOrdsDM* module = &dm;
    // The module is captured by address, so it must outlive whatever holds this callback; the date
    // is captured by value. The tariff is read afresh for every added line, so a tariff changed
    // while the picker is open applies to the next line. Locating the line comes after pricing, so
    // that the list ends on it.
    c.LineAdded = [module, doneDate](qint64 ojbNo) {
        if (HasUserFunction(CourseRights::AutoDone))
            module->DoneOjb(doneDate, double(ojbNo));
        double trf = module->OrdNumber(QStringLiteral("ORD_TRF_NO"));
        module->ChgOrdTrf(trf);
        module->TabJobQuery().Locate(QStringLiteral("OJB_NO"), ojbNo);
    };
    return c;
}

TJobsSemForm* OpenStandardPicker(TOrdsDM& dm, double ko, const QDate& doneDate, QWidget* owner)
{
    if (dm.OrdNumber(QStringLiteral("ORD_TRF_NO")) == 0) {
        ShowMessage(QStringLiteral("Для вставки набора услуг укажите тариф оплаты. Чтобы тариф "
                                   "оплаты вставлялся автоматически в счет, проверьте, указан ли "
                                   "он в карточке Клиента."));
        return nullptr;
    }
    // Must be set before SemCourseOf runs, which copies LineKO into the picker's course. The value
    // also stays in the module afterwards.
    dm.LineKO = ko;
    return TJobsSemForm::Open(*dm.Database(), SemCourseOf(dm, doneDate), owner);
}

TDiasSemForm* OpenDiagnosisPicker(TOrdsDM& dm, QWidget* owner)
{
    if (dm.OrdNumber(QStringLiteral("ORD_DOC1_NO")) == 0) {
        ShowMessage(QStringLiteral("Сначала заполните поле \"Специалист 1\". Чтобы поле "
                                   "\"Специалист 1\" заполнялось автоматически в новом счете, "
                                   "используйте кнопку \"Создать счет\" на закладке \"Контакты\" "
                                   "карты клиента."));
        return nullptr;
    }
    TDiaCourse course;
    course.OrdNo = qint64(dm.OrdNo());
    course.PatNo = qint64(dm.OrdNumber(QStringLiteral("ORD_PAT_NO")));
    course.DocNo = qint64(dm.OrdNumber(QStringLiteral("ORD_DOC1_NO")));
    // Start keeps its default when the course row is not open or is empty.
    TQuery& row = dm.UdiQuery();
    if (row.Active() && !row.IsEmpty())
        course.Start = row.FieldByName(QStringLiteral("ORD_STRT")).AsDateTime();
    // Each press makes a new window; it goes with the course window.
    auto* form = new TDiasSemForm(*dm.Database(), course, nullptr, owner);
    form->setAttribute(Qt::WA_DeleteOnClose);
    ShowInsideScreen(form); // 750 high on a 768 screen: its title bar stays on the screen
    return form;
}

// Halves are rounded away from zero before 3 is taken off: a panel of 1000 gives 209 / 2 = 104.5,
// then 105, then 102. A panel narrower than 796 gives a negative result.
int ChartSideWidth(int panelWidth)
{
    return int(std::lround((panelWidth - 791) / 2.0)) - 3;
}

// The endings of these texts matter: 514 and 515 differ only by a trailing space, and
// DoneAllQuestion continues 519 straight after its open bracket.
void AddDentalCourseMessages()
{
    AddBuiltInMessages({
        {500, "Код"},
        {501, "К-во"},
        {506, "Не заполнены обязательные поля (клиент, дата начала, специалист 1)."},
        {507, "Не выбрана строка диагноза."},
        {508, "Удалить выбранные диагнозы?"},
        {509, "Не выбрана строка услуги."},
        {510, "Удалить выбранные услуги и их материалы?"},
        {513, "Удалить выбранные материалы?"},
        {514, "По номенклатуре:"},
        {515, "По номенклатуре: "},
        {516, "Для вставки услуг по стандарту укажите тариф оплаты."},
        {519, "Отметить выполненными с датой <"},
    });
}
