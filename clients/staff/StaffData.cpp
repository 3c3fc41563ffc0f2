/*
 * Carries out the changes to staff members, salary groups and employment records. Editing goes
 * through the queries of the edit module together with an editor form, and so does deleting an
 * employment record, without a form; the other deletions and the direct updates are SQL text run
 * by RunStaffTransaction. A key of 0 stands for "no row" both in arguments and in results, so
 * callers need no separate error value. TDocsDM applies the member commands to the current row of
 * the staff list, and the registration at the end makes the same card available to other windows.
 */
#include "clients/staff/StaffData.h"

#include "clients/staff/DocSel.h"
#include "clients/groups/PatList.h"
#include "clients/staff/StaffCard.h"
#include "clients/staff/StaffWindow.h"

#include "core/shell/ModuleNames.h"
#include "core/shell/RecordOpeners.h"
#include "core/db/Database.h"
#include "core/db/DbError.h"
#include "core/db/Query.h"
#include "core/db/SharedQueries.h"
#include "core/lib/BaseLib.h"
#include "core/lib/BaseLibEdit.h"
#include "core/lib/Messages.h"
#include "core/lib/UdiData.h"
#include "core/shell/FormsRegistry.h"
#include "core/shell/MainState.h"
#include "core/shell/UserRights.h"
#include "core/ui/Dialogs.h"

#include <stdexcept>

namespace {

// The editor commands take their edit query from here, so the edit module has to exist before the
// first of them runs. A call made too early ends in std::logic_error instead of a null
// dereference.
TUdiDM& Udi()
{
    TUdiDM* udi = UdiDM();
    if (!udi)
        throw std::logic_error("the edit module is not created");
    return *udi;
}

TDatabase* MainDb()
{
    return &RequireMainDatabase();
}

} // namespace

bool RunStaffTransaction(const std::function<void()>& work)
{
    try {
        // The scope lives inside the try block, so on an error it is destroyed before the handler
        // starts: the changes are already undone when the message waits for the user. Only
        // EDatabaseError becomes a false result; another exception leaves the scope the same way
        // but goes on to the caller.
        TTransactionScope scope(MainDb(), TTransactionScope::TMode::Savepoint);
        work();
        scope.Commit();
        return true;
    } catch (const EDatabaseError& e) {
        ShowError(GetMes(730) + QStringLiteral("\n") + e.Message);
        return false;
    }
}

namespace {

// The only columns SetSpecialistFlag may write. The name becomes part of the SQL text there, so a
// new flag has to be added here first. The comparison is case-sensitive.
const QStringList FlagFields = {QStringLiteral("PER_INCL_STAT"), QStringLiteral("PER_INCL_STAR"),
                                QStringLiteral("PER_INCL_VIS")};

} // namespace

bool StaffReadOnly()
{
    return HasUserFunction(StaffReadOnlyRight);
}

// Callers with a key or a list of persons test that first and this second, so a command given
// without a selected row returns quietly and the warning appears only when there was something to
// write.
bool StaffWriteRefused()
{
    if (!StaffReadOnly())
        return false;
    ShowWarning(QStringLiteral("Данные персонала доступны только для просмотра."));
    return true;
}

// --- staff members -------------------------------------------------------------------------------

double InsertSpecialistCard(TQuery* list)
{
    if (StaffWriteRefused())
        return 0;
    TUdiDM& udi = Udi();
    double key = 0;
    const bool stored = InsertViaFormKey(udi.Query(QStringLiteral("UdiDocQuery")), list,
                                         QStringLiteral("PER_NO_SEQ"), QStringLiteral("PER_NO"),
                                         EditorOf<TDoctorForm>(), MainDb(), key);
    // After a cancelled card the result is 0 whatever key holds by then, so callers can test the
    // result alone.
    return stored ? key : 0;
}

bool UpdateSpecialistCard(double key, TQuery* list)
{
    if (key == 0)
        return false;
    // A read-only user opens the card to look at it; its OK is disabled.
    return UpdateViaFormKey(Udi().Query(QStringLiteral("UdiDocQuery")), list, MainDb(),
                            QStringLiteral("PER_NO"), EditorOf<TDoctorForm>(), key);
}

// Goes through the tables in the order of the list and stops at the first one that refers to the
// person. When several do, the order of the entries decides which message the user sees.
bool CheckSpecialistReferences(double perNo)
{
    struct TRef
    {
        const char* Table;
        QStringList Fields;
        QString Message;
    };
    const std::vector<TRef> refs = {
        {"ORDERS",
         {"ORD_PAT_NO", "ORD_DOC1_NO", "ORD_DOC2_NO", "ORD_DOC3_NO", "ORD_DOC4_NO"},
         QStringLiteral("Удаление невозможно. На указанную ПЕРСОНУ ссылаются СЧЕТА")},
        {"PATSALDO", {"PSA_PER_NO", "PSA_DOC_NO"}, GetMes(1418)},
        {"ORDDIA",
         {"ODI_PAT_NO", "ODI_DOC_NO"},
         QStringLiteral("Удаление невозможно. На указанную ПЕРСОНУ ссылается ДИАГНОСТИКА")},
        {"ORDJOB", {"OJB_PAT_NO", "OJB_DOC_NO"}, GetMes(1420)},
        {"ORDSTF", {"OSF_DOC_NO"}, GetMes(1421)},
        {"VISITS",
         {"VIS_PAT_NO", "VIS_DOC_NO"},
         QStringLiteral("Удаление невозможно. На указанную ПЕРСОНУ ссылаются КОНТАКТЫ")},
        {"RECEPTIONS", {"RCP_DOC_NO"}, GetMes(1423)},
        {"ATTACHMENTS", {"ATT_PER_NO"}, GetMes(1424)},
        {"SICKLISTS", {"SIL_PAT_NO", "SIL_DOC_NO"}, GetMes(1425)},
    };
    TQuery check(MainDb());
    for (const TRef& ref : refs) {
        QList<double> values;
        // CheckNoRefsOr gets one value for each field, and here it is the same person each time:
        // ORDERS with five fields gets five copies of perNo, RECEPTIONS with one field gets one.
        for (qsizetype i = 0; i < ref.Fields.size(); ++i)
            values << perNo;
        if (!CheckNoRefsOr(check, QLatin1String(ref.Table), ref.Fields, ref.Message, values))
            return false;
    }
    return true;
}

bool DeleteSpecialist(double perNo)
{
    if (perNo == 0 || StaffWriteRefused())
        return false;
    // Comes before the questions, so the user is not asked twice to confirm a deletion that
    // existing references rule out.
    if (!CheckSpecialistReferences(perNo))
        return false;
    if (Dialogs().Question(QStringLiteral("При удалении СПЕЦИАЛИСТА будет удалена ВСЯ СВЯЗАННАЯ "
                                          "С НИМ ИНФОРМАЦИЯ. Удалить СПЕЦИАЛИСТА ?"),
                           QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return false;
    if (!AskYesNo(GetMes(1416)))
        return false;
    return RunStaffTransaction([perNo] {
        const QVariantMap key = {{QStringLiteral("PerNo"), perNo}};
        // The statements run in this order, with PERSONS last, so the rows of the tables above it
        // no longer point to the person when he is removed. Posts outlive their holder: POSPER
        // rows are only emptied, not deleted. Each statement uses the same :PerNo parameter, so
        // one map serves them all.
        for (const char* statement : {
                 "delete from PICTURES where PIC_PER_NO = :PerNo",
                 "delete from NOTES where NOTE_PER_NO = :PerNo",
                 "delete from SERVICE_CARDS where SCS_PER_NO = :PerNo",
                 "delete from WORKS where WRK_PER_NO = :PerNo",
                 "delete from PERLIS where PIL_PER_NO = :PerNo",
                 "update POSPER set PRP_PER_NO = NULL where PRP_PER_NO = :PerNo",
                 "delete from PERSONS where PER_NO = :PerNo",
             })
            ExecSqlText(QString::fromLatin1(statement), key);
    });
}

// --- flags, salary groups, photo
// -------------------------------------------------------------------

bool SetSpecialistFlag(const QString& field, double perNo, int value)
{
    // Checked before the key and the right, so a wrong field name throws even when perNo is 0.
    // RunStaffTransaction would not turn this exception into a message.
    if (!FlagFields.contains(field))
        throw std::invalid_argument("not a flag of a staff member");
    if (perNo == 0 || StaffWriteRefused())
        return false;
    return RunStaffTransaction([&] {
        // A column name cannot be a bound parameter, so it is put into the text; the value and the
        // key are bound.
        ExecSqlText(
            QStringLiteral("update PERSONS set %1 = :Value where PER_NO = :PerNo").arg(field),
            {{QStringLiteral("Value"), value}, {QStringLiteral("PerNo"), perNo}});
    });
}

bool SetSpecialistsGroup(const QList<double>& perNos, double pliNo)
{
    if (perNos.isEmpty() || StaffWriteRefused())
        return false;
    return RunStaffTransaction([&] {
        // One update for each person, all in one transaction: if the third of three fails, the
        // first two are undone as well. A person listed twice is just set to the same group again.
        // A pliNo of 0 is let through on purpose, as it takes the persons out of their group.
        for (double perNo : perNos)
            ExecSqlText(
                QStringLiteral("update PERSONS set PER_PLI_NO = :PliNo where PER_NO = :PerNo"),
                {{QStringLiteral("PliNo"), pliNo}, {QStringLiteral("PerNo"), perNo}});
    });
}

bool ClearSpecialistPhoto(double perNo)
{
    if (perNo == 0 || StaffWriteRefused())
        return false;
    if (!AskYesNo(
            QStringLiteral("Фотография в карте выделенной персоны будет удалена. Продолжить?")))
        return false;
    return RunStaffTransaction([perNo] {
        ExecSqlText(QStringLiteral("update PERSONS set PER_PIC = NULL where PER_NO = :PerNo"),
                    {{QStringLiteral("PerNo"), perNo}});
    });
}

double InsertSalaryGroup(TQuery* list)
{
    if (StaffWriteRefused())
        return 0;
    // The list type is not an argument of InsertViaFormKey; it is assigned through this reference,
    // which has to happen before the editor opens.
    NewPersonListType() = 1;
    double key = 0;
    const bool stored = InsertViaFormKey(Udi().Query(QStringLiteral("UdiPliQuery")), list,
                                         QStringLiteral("PELI_NO_SEQ"), QStringLiteral("PLI_NO"),
                                         EditorOf<TPatListForm>(), MainDb(), key);
    return stored ? key : 0;
}

bool UpdateSalaryGroup(double pliNo, TQuery* list)
{
    if (pliNo == 0 || StaffWriteRefused())
        return false;
    return UpdateViaFormKey(Udi().Query(QStringLiteral("UdiPliQuery")), list, MainDb(),
                            QStringLiteral("PLI_NO"), EditorOf<TPatListForm>(), pliNo);
}

bool DeleteSalaryGroup(double pliNo, TQuery* list)
{
    if (pliNo == 0 || StaffWriteRefused())
        return false;
    if (!AskYesNo(QStringLiteral("При удалении группы удаляется только запись группы и ее связи с "
                                 "персонами. Сами персоны из базы данных УДАЛЕНЫ НЕ БУДУТ.")))
        return false;
    const bool done = RunStaffTransaction([pliNo] {
        const QVariantMap key = {{QStringLiteral("PliNo"), pliNo}};
        // Members are set to 0, the same "no group" value SetSpecialistsGroup accepts, before the
        // group row goes, so no person is left with the number of a deleted group.
        ExecSqlText(QStringLiteral("update PERSONS set PER_PLI_NO = 0 where PER_PLI_NO = :PliNo"),
                    key);
        ExecSqlText(QStringLiteral("delete from PERLISTS where PLI_NO = :PliNo"), key);
    });
    // The list is read again only after the transaction succeeded. A caller without a list passes
    // null and still gets the result.
    if (done && list)
        ReopenAfterDelete(list, QStringLiteral("PLI_NO"));
    return done;
}

// --- employment records
// ------------------------------------------------------------------------------

bool InsertWork(double perNo, TQuery* list)
{
    if (StaffWriteRefused())
        return false;
    // InsertViaForm has no argument for the person, so the number travels in this static member
    // and must be written before the call. It keeps its value afterwards, which is why each insert
    // sets it anew.
    TWorkPerForm::NewPerNo = perNo;
    // The last argument is null where the member and group commands pass MainDb(): the new row
    // belongs to the transaction of the open card and is stored or discarded with it. UpdateWork
    // and DeleteWork do the same.
    return InsertViaForm(Udi().Query(QStringLiteral("UdiWorkQuery")), list,
                         QStringLiteral("WRK_NO_SEQ"), QStringLiteral("WRK_NO"),
                         EditorOf<TWorkPerForm>(), nullptr);
}

// Unlike the staff card, this editor does not open for a read-only user, not even for viewing.
bool UpdateWork(double wrkNo, TQuery* list)
{
    if (wrkNo == 0 || StaffWriteRefused())
        return false;
    return UpdateViaFormKey(Udi().Query(QStringLiteral("UdiWorkQuery")), list, nullptr,
                            QStringLiteral("WRK_NO"), EditorOf<TWorkPerForm>(), wrkNo);
}

bool DeleteWork(double wrkNo, TQuery* list)
{
    if (wrkNo == 0 || StaffWriteRefused())
        return false;
    if (Dialogs().Question(GetMes(1426), QMessageBox::Ok | QMessageBox::Cancel,
                           QMessageBox::Cancel) != QMessageBox::Ok)
        return false;
    DeleteByKey(Udi().Query(QStringLiteral("UdiWorkQuery")), list, QStringLiteral("WRK_NO"), wrkNo,
                nullptr);
    return true;
}

// --- the module of the staff window --------------------------------------------------------------

TDocsDM::TDocsDM(QObject* parent) : QObject(parent), FTab(std::make_unique<TQuery>(MainDb()))
{
    setObjectName(QStringLiteral("DocsDM"));
}

// Defined here, where TQuery is a complete type; the header only declares it, and unique_ptr needs
// the full type to delete the query.
TDocsDM::~TDocsDM() = default;

// Gives 0 for a closed or empty list, which the update and delete commands take as nothing to do.
double TDocsDM::CurrentKey()
{
    if (!FTab->Active() || FTab->IsEmpty())
        return 0;
    return FTab->FieldByName(QStringLiteral("PER_NO")).AsFloat();
}

bool TDocsDM::InsertSpecialist()
{
    return InsertSpecialistCard(FTab.get()) != 0;
}

bool TDocsDM::UpdateSpecialist()
{
    const double key = CurrentKey();
    return key != 0 && UpdateSpecialistCard(key, FTab.get());
}

bool TDocsDM::DeleteSpecialist()
{
    const double key = CurrentKey();
    // The :: is needed because the member function of the same name hides the free one. A key of 0
    // from an empty list is turned away there without a question.
    if (!::DeleteSpecialist(key))
        return false;
    ReopenAfterDelete(FTab.get(), QStringLiteral("PER_NO"));
    return true;
}

// --- registration --------------------------------------------------------------------------------

void RegisterStaffWindows()
{
    // Adds the texts the commands above ask for by number, for example 1418 when PATSALDO refers
    // to the person, so this has to run before those commands are used.
    AddBuiltInMessages({
        {730, "Ошибка выполнения запроса. Изменения отменены."},
        {1406, "Персонал"},
        {1407, "Сотрудник"},
        {1410, "Специалист: "},
        {1416, "Вы уверены, что хотите удалить СПЕЦИАЛИСТА вместе со всей связанной с ним "
               "информацией?"},
        {1418, "Удаление невозможно. На указанную ПЕРСОНУ ссылаются ПЛАТЕЖИ"},
        {1420, "Удаление невозможно. На указанную ПЕРСОНУ ссылаются УСЛУГИ В СЧЕТАХ"},
        {1421, "Удаление невозможно. На указанную ПЕРСОНУ ссылаются МАТЕРИАЛЫ В СЧЕТАХ"},
        {1423, "Удаление невозможно. На указанную ПЕРСОНУ ссылается РАБОЧЕЕ ВРЕМЯ"},
        {1424, "Удаление невозможно. На указанную ПЕРСОНУ ссылаются ПРИКРЕПЛЕНИЯ К ПРОГРАММАМ"},
        {1425, "Удаление невозможно. На указанную ПЕРСОНУ ссылаются БОЛЬНИЧНЫЕ ЛИСТЫ"},
        {1426, "Удалить запись о работе?"},
        {1427, "Введите даты начала и окончания работы. Для отказа от ввода нажмите <Отмена>"},
    });
    RegisterWindowFactory(StaffWindowSlot, [](QWidget* owner) { return new TDocsForm(owner); });
    RegisterSpecialistPicker();
    // The grids, the visits register, the working hours and the payroll open a specialist's card.
    RegisterRecordOpener(RecordForm::Doctor, [](double key) {
        // Key 0 asks for a new member. InsertSpecialistCard returns a key, so it is compared with
        // 0 to get the same true or false as the update: a new key 57 gives true, a cancelled card
        // gives false. There is no staff list to reopen here, hence the null.
        return key == 0 ? InsertSpecialistCard(nullptr) != 0 : UpdateSpecialistCard(key, nullptr);
    });
}
