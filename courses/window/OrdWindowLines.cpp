// The course window base: the commands on diagnosis, service and material lines.
#include "courses/window/OrdWindow.h"
#include "courses/window/OrdWindowParts.h"

#include "catalogue/diagnoses/DiasSel.h"
#include "clients/card/PatCardCourses.h"
#include "core/shell/ModuleNames.h"
#include "core/db/ColumnWidths.h"
#include "core/db/Database.h"
#include "core/db/Query.h"
#include "core/db/QueryModel.h"
#include "core/db/SharedQueries.h"
#include "core/lib/Amounts.h"
#include "core/lib/BaseLib.h"
#include "core/lib/BaseLibEdit.h"
#include "core/lib/CourseLock.h"
#include "core/lib/Lib.h"
#include "core/lib/LibData.h"
#include "core/lib/Localization.h"
#include "core/lib/Lookups.h"
#include "core/lib/Messages.h"
#include "core/lib/UdiData.h"
#include "core/report/ExcelLib.h"
#include "core/report/PrintLib.h"
#include "core/rtf/RtfCodec.h"
#include "core/shell/DivSel.h"
#include "core/shell/MainState.h"
#include "core/shell/PreData.h"
#include "core/shell/RecordOpeners.h"
#include "core/shell/UserRights.h"
#include "core/ui/BaseLibWindows.h"
#include "core/ui/Dialogs.h"
#include "core/ui/FieldBinder.h"
#include "core/ui/GridColumns.h"
#include "core/ui/ListExport.h"
#include "core/ui/ModalRunner.h"
#include "core/ui/PickDate.h"
#include "core/ui/RichEditor.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QToolBar>
#include <QVBoxLayout>

using namespace OrdWindowParts;

// --- diagnosis lines
// ------------------------------------------------------------------------------

void TOrdWindowForm::InsDiaClick()
{
    // A false result means no line was stored: the lists stay as they are and the course is not
    // marked as changed.
    if (Dm().InsOdi()) {
        RefreshDias();
        AfterJobsChanged();
        Modified();
    }
}

void TOrdWindowForm::UpdDiaClick()
{
    TOrdsDM& dm = Dm();
    // With an empty list there is no line to edit, so the command adds one instead.
    const bool stored = dm.TabDiaQuery().IsEmpty() ? dm.InsOdi() : dm.UpdOdi();
    if (stored) {
        RefreshDias();
        AfterJobsChanged();
        Modified();
    }
}

void TOrdWindowForm::DelDiaClick()
{
    TOrdsDM& dm = Dm();
    TQuery& q = dm.TabDiaQuery();
    if (!dm.CanWriteLines(TOrdLineKind::Dias))
        return;
    // The keys are gathered before the loop, because Locate moves the query's current row while
    // the lines are being deleted.
    QList<double> keys = SelectedKeys(DiaG, q, QStringLiteral("ODI_NO"));
    if (keys.isEmpty()) {
        ShowMessage(GetMes(FParams.DiaNoneMessage));
        return;
    }
    if (Dialogs().Question(GetMes(FParams.DiaDeleteMessage), QMessageBox::Ok | QMessageBox::Cancel,
                           QMessageBox::Cancel) != QMessageBox::Ok)
        return;
    // The log rows and the deletions share one scope and are committed together, after the last
    // key.
    TTransactionScope tx(dm.Database(), TTransactionScope::TMode::Savepoint);
    for (double k : keys) {
        // LogOdi gets no key and works on the query's current row, so the row must be located, and
        // logged while it still exists. The deletion goes by key and does not depend on the row
        // being found.
        if (q.Locate(QStringLiteral("ODI_NO"), k))
            dm.LogOdi(QStringLiteral("D"));
        ExecSqlText(QStringLiteral("delete from ORDDIA where ODI_NO = :No"),
                    {{QStringLiteral("No"), k}});
    }
    tx.Commit();
    RefreshDias();
    Modified();
}

void TOrdWindowForm::DelDiaJobsClick()
{
    // DelDiaClick deletes the ORDDIA rows itself; here DelOdi does the whole work, and the
    // services are refreshed along with the diagnoses.
    if (Dm().DelOdi()) {
        RefreshDias();
        AfterJobsChanged();
        Modified();
    }
}

void TOrdWindowForm::AddDiasClick()
{
    TOrdsDM& dm = Dm();
    if (!dm.CanWriteLines(TOrdLineKind::Dias))
        return;
    // The selection window is given specialist 1 as its DocNo, so the course must have one first.
    if (dm.OrdNumber(QStringLiteral("ORD_DOC1_NO")) == 0) {
        ShowWarning(L("Сначала заполните поле \"Специалист 1\". Чтобы поле \"Специалист 1\" "
                      "заполнялось автоматически в новом счете, используйте кнопку \"Создать "
                      "счет\" на закладке \"Контакты\" карты клиента."));
        return;
    }
    // One selection window at a time: a second click brings the open one to the front instead of
    // starting another.
    if (FDiasSel) {
        FDiasSel->raise();
        return;
    }
    auto* sel = new TDiasSelForm(*dm.Database(), this);
    // These values are read once, at opening. A specialist or start changed in the head afterwards
    // does not get into this structure.
    TDiaCourse course;
    course.OrdNo = qint64(dm.OrdNo());
    course.PatNo = qint64(dm.OrdNumber(QStringLiteral("ORD_PAT_NO")));
    course.DocNo = qint64(dm.OrdNumber(QStringLiteral("ORD_DOC1_NO")));
    course.Start = dm.UdiQuery().FieldByName(QStringLiteral("ORD_STRT")).AsDateTime();
    // The selection window stays open beside this one and reports through this callback, so the
    // list follows while the user goes on picking. The number it passes is not needed, since the
    // whole list is reread.
    sel->SetCourse(course, [this](qint64) {
        RefreshDias();
        Modified();
    });
    FDiasSel = sel;
    Modified();
    ShowInsideScreen(sel);
}

void TOrdWindowForm::PrintDiasClick()
{
    // DiaListPrint returns a callable that may be empty, so it is tested before it is called.
    if (!DiaListPrint()) {
        ShowMessage(L("Печать списка диагнозов в этой версии недоступна."));
        return;
    }
    DiaListPrint()(Dm().OrdNumber(QStringLiteral("ORD_PAT_NO")), Dm().OrdNo());
}

// --- service lines
// ------------------------------------------------------------------------------------

bool TOrdWindowForm::AddByCodesClick()
{
    // Returns true when at least one line was added, and false both for a refusal and for a table
    // that yielded nothing.
    TOrdsDM& dm = Dm();
    if (!dm.CanWriteLines(TOrdLineKind::Jobs))
        return false;
    if (dm.OrdNumber(QStringLiteral("ORD_TRF_NO")) == 0) {
        ShowWarning(!FParams.CodeNoTariffText.isEmpty()
                        ? FParams.CodeNoTariffText
                        : L("Для вставки группы услуг укажите тариф оплаты. Чтобы тариф оплаты "
                            "вставлялся автоматически в счет, проверьте, указан ли он в карте "
                            "Клиента."));
        return false;
    }
    // KoRefused decides whether the entered value can be used, so koOk is not examined after it.
    // The same ko then goes to each line added in this run.
    if (KoRefused())
        return false;
    bool koOk = false;
    const double ko = KoValue(&koOk);
    int added = 0;
    for (int r = 0; r < CodeG->rowCount(); ++r) {
        QTableWidgetItem* codeItem = CodeG->item(r, 0);
        QTableWidgetItem* qntItem = CodeG->item(r, 1);
        const QString code = codeItem ? codeItem->text().trimmed() : QString();
        if (code.isEmpty())
            continue;
        // Starts at 0, so that a code for which no service number is set is passed over below.
        double job = 0;
        QString name;
        LibDM()->GetJobNoByCode(code, job, name);
        if (codeItem)
            codeItem->setToolTip(name);
        // A missing or unreadable quantity counts as 0 and adds nothing. Of the rows "A1 / 2", "A2
        // / x" and "A3 / 0" only the first can become a line, and added ends at 1 if its code is
        // known and the insertion succeeds.
        const double qnt = qntItem ? TextToFloat(qntItem->text()).value_or(0) : 0;
        if (job != 0 && qnt != 0 && dm.InsOjbLine(job, qnt, ko, LineDate()) != 0)
            ++added;
    }
    // The course is repriced once, after the last row, under the tariff it already has. The
    // variable is there because ChgOrdTrf may write to its argument.
    double trf = dm.OrdNumber(QStringLiteral("ORD_TRF_NO"));
    dm.ChgOrdTrf(trf);
    AfterJobsChanged();
    if (added > 0)
        Modified();
    return added > 0;
}

// Common end of the service set and the programme commands. They check the right to write and the
// tariff themselves before calling, as nothing here does. The stamp flag asks for the new
// services' materials to be written off as well.
void TOrdWindowForm::AddJobRows(const QList<TServiceSetRow>& rows, bool stamp)
{
    TOrdsDM& dm = Dm();
    if (KoRefused())
        return;
    bool koOk = false;
    const double ko = KoValue(&koOk);
    bool any = false;
    for (const TServiceSetRow& row : rows) {
        if (row.JobNo == 0 || row.Quantity == 0)
            continue;
        // The result is the new line's number, or 0 when none was added; a failed row does not
        // stop those after it.
        const double ojb = dm.InsOjbLine(row.JobNo, row.Quantity, ko, LineDate());
        if (ojb == 0)
            continue;
        any = true;
        // Passing the new line's number limits the stamp to the materials of this service.
        // StampJobStfs may still decline, depending on the window's parameters and the user's
        // right.
        if (stamp)
            StampJobStfs(WriteOffDoc, ojb);
    }
    double trf = dm.OrdNumber(QStringLiteral("ORD_TRF_NO"));
    dm.ChgOrdTrf(trf);
    AfterJobsChanged();
    // Inserting and stamping services can touch material lines too, so their list is reread as
    // well.
    RefreshStfs();
    if (any)
        Modified();
}

void TOrdWindowForm::AddJobsSetClick()
{
    TOrdsDM& dm = Dm();
    if (!dm.CanWriteLines(TOrdLineKind::Jobs))
        return;
    if (dm.OrdNumber(QStringLiteral("ORD_TRF_NO")) == 0) {
        ShowWarning(L("Сначала укажите тариф оплаты. Чтобы тариф заполнялся автоматически в новом "
                      "счете, он должен быть указан в карте клиента."));
        return;
    }
    if (dm.OrdNumber(QStringLiteral("ORD_DOC1_NO")) == 0) {
        ShowWarning(L("Сначала заполните поле \"Специалист 1\" и, если нужно, других "
                      "специалистов. Чтобы поле \"Специалист 1\" заполнялось автоматически в "
                      "новом счете, используйте кнопку \"Создать счет\" на закладке \"Контакты\" "
                      "карты клиента."));
        return;
    }
    TServiceSetRequest req;
    req.TariffNo = dm.OrdNumber(QStringLiteral("ORD_TRF_NO"));
    req.TariffName = TrfCB->currentText();
    // The diagnosis is taken from the current line of the list. Without one the field keeps its
    // default and the set is picked by tariff alone.
    if (dm.TabDiaQuery().Active() && !dm.TabDiaQuery().IsEmpty())
        req.DiagnosisNo = dm.TabDiaQuery().FieldByName(QStringLiteral("ODI_DIA_NO")).AsFloat();
    QList<TServiceSetRow> rows;
    // True: materials that come with a set are stamped at once, under the write-off specialist.
    if (PickServiceSet(req, rows))
        AddJobRows(rows, true);
}

void TOrdWindowForm::AddJobsByProgrammeClick()
{
    TOrdsDM& dm = Dm();
    // Programmes belong to the course's ORD_ENC_NO, so a course without it is turned away
    // silently, unless the window's parameter lifts that condition.
    if (!dm.CanWriteLines(TOrdLineKind::Jobs) ||
        (!FParams.ProgrammeWithoutEnc && dm.OrdNumber(QStringLiteral("ORD_ENC_NO")) == 0))
        return;
    if (dm.OrdNumber(QStringLiteral("ORD_TRF_NO")) == 0) {
        ShowWarning(!FParams.ProgrammeNoTariffText.isEmpty()
                        ? FParams.ProgrammeNoTariffText
                        : L("Для вставки группы услуг укажите тариф оплаты. Чтобы тариф оплаты "
                            "вставлялся автоматически в счет, проверьте, указан ли он в карте "
                            "Клиента."));
        return;
    }
    // The picker is a callable that may be empty; it is tested before the request is built.
    if (!ProgrammePicker()) {
        ShowMessage(L("Окно \"Выбор услуг и товаров по программам обслуживания\" в этой версии "
                      "недоступно."));
        return;
    }
    TProgrammeServicesRequest req;
    // With the parameter set, 0 is sent even if the course has a number of its own.
    req.EncNo = FParams.ProgrammeWithoutEnc ? 0 : dm.OrdNumber(QStringLiteral("ORD_ENC_NO"));
    req.PerNo = dm.OrdNumber(QStringLiteral("ORD_PAT_NO"));
    req.TariffNo = dm.OrdNumber(QStringLiteral("ORD_TRF_NO"));
    req.TariffName = TrfCB->currentText();
    if (dm.TabDiaQuery().Active() && !dm.TabDiaQuery().IsEmpty())
        req.DiagnosisNo = dm.TabDiaQuery().FieldByName(QStringLiteral("ODI_DIA_NO")).AsFloat();
    QList<TServiceSetRow> rows;
    // False: unlike a service set, these lines are added without stamping their materials.
    if (ProgrammePicker()(req, rows))
        AddJobRows(rows, false);
}

void TOrdWindowForm::AddJobsByStandardClick()
{
    TOrdsDM& dm = Dm();
    if (!dm.CanWriteLines(TOrdLineKind::Jobs))
        return;
    if (dm.OrdNumber(QStringLiteral("ORD_TRF_NO")) == 0) {
        ShowWarning(FParams.NoTariffText.isEmpty() ? GetMes(663) : FParams.NoTariffText);
        return;
    }
    TQuery& dias = dm.TabDiaQuery();
    // Needs the tick and a current diagnosis; the services to add are found from that one line.
    if (!JobsByDiaCB->isChecked() || !dias.Active() || dias.IsEmpty())
        return;
    // An empty question text means the window does not ask. Otherwise %1 in it is replaced by the
    // text of the diagnosis.
    if (!FParams.StandardQuestion.isEmpty() &&
        !AskYesNo(
            FParams.StandardQuestion.arg(dias.FieldByName(QStringLiteral("DIA_TEXT")).AsString())))
        return;
    // Two different numbers go along: ODI_DIA_NO names the diagnosis, ODI_NO this course's line
    // with it.
    dm.InsDiaJobs(dias.FieldByName(QStringLiteral("ODI_DIA_NO")).AsFloat(), dm.OrdNo(),
                  dm.OrdNumber(QStringLiteral("ORD_PAT_NO")),
                  dias.FieldByName(QStringLiteral("ODI_NO")).AsFloat(),
                  dias.FieldByName(QStringLiteral("ODI_OBJ_NO")).AsFloat());
    AfterJobsChanged();
    Modified();
}

// True means that the stamp was carried out, not that a material line changed. It takes both a
// stamping mode in the parameters and the user's right.
bool TOrdWindowForm::StampJobStfs(double doc, double ojbNo)
{
    if (FParams.Stamp == TOrdWindowParams::TStamp::None ||
        !HasUserFunction(CourseWindowRight::AutoStamp))
        return false;
    TOrdsDM& dm = Dm();
    // In Course mode the store and room come from the head, otherwise from the write-off boxes.
    // The remaining values are read the same way in both modes, and the specialist is the
    // caller's.
    const bool fromCourse = FParams.Stamp == TOrdWindowParams::TStamp::Course;
    const double store = fromCourse ? dm.OrdNumber(QStringLiteral("ORD_DIV_NO")) : WriteOffStore;
    const double cab = fromCourse ? dm.OrdNumber(QStringLiteral("ORD_CAB_NO")) : WriteOffCab;
    dm.DoneOjbOsfs(OsfDocCB->isChecked(), OsfCabCB->isChecked(), OsfDateLine(),
                   dm.OrdNumber(QStringLiteral("ORD_PMT_NO")), OsfPlaE->text(), store, cab, doc,
                   OsfPlaCB->isChecked(), ojbNo);
    return true;
}

// Editing and stamping are separate steps: the stamp runs on the current service even when the
// edit was not stored. It uses the line's own specialist, OJB_DOC_NO, where AddJobRows uses the
// write-off specialist.
void TOrdWindowForm::UpdJobClick()
{
    TOrdsDM& dm = Dm();
    TQuery& jobs = dm.TabJobQuery();
    if (jobs.Active() && !jobs.IsEmpty() && dm.UpdOjb())
        Modified();
    // The stamp is the course's change too: it is stored with the course, as the edit is.
    if (jobs.Active() && !jobs.IsEmpty() &&
        StampJobStfs(jobs.FieldByName(QStringLiteral("OJB_DOC_NO")).AsFloat(),
                     jobs.FieldByName(QStringLiteral("OJB_NO")).AsFloat()))
        Modified();
    AfterJobsChanged();
    RefreshStfs();
}

void TOrdWindowForm::DelJobsClick()
{
    TOrdsDM& dm = Dm();
    TQuery& jobs = dm.TabJobQuery();
    if (!dm.CanWriteLines(TOrdLineKind::Jobs))
        return;
    const QList<double> selected = SelectedKeys(JobG, jobs, QStringLiteral("OJB_NO"));
    // The window's own text goes before a message number. With neither, none stays empty and an
    // empty selection gets no message here.
    const QString none = !FParams.JobsNoneText.isEmpty() ? FParams.JobsNoneText
                         : FParams.JobsNoneMessage != 0  ? GetMes(FParams.JobsNoneMessage)
                                                         : QString();
    if (!none.isEmpty() && selected.isEmpty()) {
        ShowMessage(none);
        return;
    }
    const QString question = FParams.JobsDeleteQuestion.isEmpty()
                                 ? L("Удалить выделенные услуги и связанные с ними материалы ?")
                                 : FParams.JobsDeleteQuestion;
    QList<double> keys;
    // Works on the query's current row, so both loops below must place the query before calling
    // it. A service with a non-zero OJB_CHECK is reported and left out while the rest go on: of
    // three selected lines with the second verified, keys holds the first and the third.
    auto take = [&] {
        if (FParams.JobsDeleteGuarded &&
            jobs.FieldByName(QStringLiteral("OJB_CHECK")).AsInteger() != 0) {
            const QString refusal =
                FParams.JobVerifiedRefusal.isEmpty()
                    ? L("Услуга <%1/%2> имеет признак верификации и ее удаление невозможно. "
                        "Если Вы все же хотите удалить эту запись, то сначала снимите признак "
                        "верификации.")
                    : FParams.JobVerifiedRefusal;
            ShowWarning(refusal.arg(jobs.FieldByName(QStringLiteral("JOB_NAME")).AsString(),
                                    jobs.FieldByName(QStringLiteral("JOB_DENOTE")).AsString()));
            return;
        }
        keys << jobs.FieldByName(QStringLiteral("OJB_NO")).AsFloat();
    };
    bool asked = false;
    // Both branches end with asked and keys filled. This one puts the question itself, with Cancel
    // as the default button; the other hands the question and the walk over the rows to
    // ForEachSelectedRow.
    if (FParams.JobsDeleteOkCancel) {
        asked = jobs.Active() && !jobs.IsEmpty() &&
                Dialogs().Question(question, QMessageBox::Ok | QMessageBox::Cancel,
                                   QMessageBox::Cancel) == QMessageBox::Ok;
        if (asked)
            for (double k : selected)
                if (jobs.Locate(QStringLiteral("OJB_NO"), k))
                    take();
    } else {
        asked = ForEachSelectedRow(jobs, JobG, QStringLiteral("OJB_NO"), question,
                                   [&](const TField&) { take(); });
    }
    // Their material lines go with them.
    if (!asked || !dm.CanDeleteLines(TOrdLineKind::Jobs, keys))
        return;
    {
        // Deletion starts after the rows have been gathered, since reading and checking them moves
        // the same query.
        TTransactionScope tx(dm.Database(), TTransactionScope::TMode::Savepoint);
        TQuery work(dm.Database());
        // No change-log rows: the course's own "U" row at OK records what it became.
        for (double k : keys) {
            // The tables go in this order because material lines point to their service by
            // OSF_OJB_NO: they must be gone before the ORDJOB row they refer to.
            CascadeDelete(work, {QStringLiteral("ORDSTF"), QStringLiteral("ORDJOB")},
                          {QStringLiteral("OSF_OJB_NO"), QStringLiteral("OJB_NO")}, k,
                          dm.Database());
        }
        tx.Commit();
    }
    // The selected rows no longer exist, so the selection is dropped before the list is refreshed.
    JobG->clearSelection();
    AfterJobsChanged();
    Modified();
}

void TOrdWindowForm::DoneJobsClick()
{
    TOrdsDM& dm = Dm();
    if (!dm.CanWriteLines(TOrdLineKind::Jobs) || HasUserFunction(CourseWindowRight::NoDone))
        return;
    TQuery& jobs = dm.TabJobQuery();
    if (!jobs.Active() || jobs.IsEmpty())
        return;
    // The selected lines; with none selected nothing changes.
    const QList<double> keys = SelectedKeys(JobG, jobs, QStringLiteral("OJB_NO"));
    if (keys.isEmpty())
        return;
    {
        TTransactionScope tx(dm.Database());
        // The lines get one common date, and the key is passed along, so the query's current row
        // does not matter here.
        for (double k : keys)
            dm.DoneOjb(LineDate(), k);
        tx.Commit();
    }
    AfterJobsChanged();
    Modified();
}

// Takes in the whole course whatever is selected, which is why it asks first, with Cancel as the
// default; DoneJobsClick marks a deliberate selection and does not ask.
void TOrdWindowForm::DoneAllJobsClick()
{
    TOrdsDM& dm = Dm();
    if (!dm.CanWriteLines(TOrdLineKind::Jobs))
        return;
    if (Dialogs().Question(
            FParams.JobsDoneAllQuestion.isEmpty() ? L("Отметить выполнение ВСЕХ услуг?")
                                                  : FParams.JobsDoneAllQuestion,
            QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel) != QMessageBox::Ok)
        return;
    dm.DoneAllOjbs(LineDate());
    AfterJobsChanged();
    Modified();
}

void TOrdWindowForm::RefreshPricesClick()
{
    if (!IsAdmin)
        return;
    if (!AskYesNo(L("Вы хотите обновить все цены в этом счете, взяв их текущие значения из "
                    "справочника?")))
        return;
    // The tariff is handed back unchanged: as after adding services, the call is made for its
    // repricing.
    double trf = Dm().OrdNumber(QStringLiteral("ORD_TRF_NO"));
    Dm().ChgOrdTrf(trf);
    AfterJobsChanged();
    Modified();
}

void TOrdWindowForm::ExportJobsTextClick()
{
    ExportGridTextAsk(JobG, FParams.JobsExportTitle.isEmpty() ? L("СПИСОК УСЛУГ ПО СЧЕТУ")
                                                              : FParams.JobsExportTitle);
}

void TOrdWindowForm::ExportJobsExcelClick()
{
    // The services into the invoice's template workbook, from its row 15.
    ExportGridToTemplate(*JobG, L("Счет Excel.xls"), 15);
}

// --- material lines
// -------------------------------------------------------------------------------

QDate TOrdWindowForm::OsfDateLine() const
{
    // The text must match the format and be a real day: "05.03.2024" is taken, while an empty box,
    // "5.3.24" or "31.02.2024" fall back on the date last set for the lines.
    const QDate d = QDate::fromString(OsfDateE->text(), QStringLiteral("dd.MM.yyyy"));
    return d.isValid() ? d : Dm().LineDate;
}

// The store and specialist reach the line editor through two fields of the data module. Under
// NewStfWithoutStore the store is handed over as 0.
void TOrdWindowForm::InsStfClick()
{
    TOrdsDM& dm = Dm();
    // The line editor takes the write-off store and specialist; the hand-over ends with it.
    dm.NewOsfWarNo = FParams.NewStfWithoutStore ? 0 : WriteOffStore;
    dm.NewOsfDocNo = WriteOffDoc;
    const bool stored = dm.InsOsf();
    // Cleared before the result is looked at, so a cancelled line does not leave its values behind
    // for the next insertion.
    dm.NewOsfWarNo = dm.NewOsfDocNo = 0;
    if (stored)
        AfterStfsChanged();
}

void TOrdWindowForm::UpdStfClick()
{
    TOrdsDM& dm = Dm();
    // Editing an empty list adds a line, as with diagnoses, unless the window's parameter turns
    // that off.
    if (!dm.TabStfQuery().Active() || dm.TabStfQuery().IsEmpty()) {
        if (!FParams.NoStfInsertOnEmptyEdit)
            InsStfClick();
        return;
    }
    if (dm.UpdOsf())
        AfterStfsChanged();
}

// The action gets no argument: it must work on the current row of the material query, which is
// placed before each call. The actions run within one scope, and the callers refresh the list
// after it is committed.
void TOrdWindowForm::ForSelectedStfs(const std::function<void()>& action)
{
    TOrdsDM& dm = Dm();
    TQuery& stfs = dm.TabStfQuery();
    if (!stfs.Active() || stfs.IsEmpty() || !dm.CanWriteLines(TOrdLineKind::Stfs))
        return;
    // The keys are copied first, so the loop does not depend on the query's position, which Locate
    // and the action may change. A key that can no longer be found is skipped.
    QList<double> keys = SelectedKeys(StfG, stfs, QStringLiteral("OSF_NO"));
    // Without a selection the command acts on the current line.
    if (keys.isEmpty())
        keys << stfs.FieldByName(QStringLiteral("OSF_NO")).AsFloat();
    TTransactionScope tx(dm.Database(), TTransactionScope::TMode::Savepoint);
    for (double k : keys)
        if (stfs.Locate(QStringLiteral("OSF_NO"), k))
            action();
    tx.Commit();
}

void TOrdWindowForm::DelStfsClick()
{
    TOrdsDM& dm = Dm();
    TQuery& stfs = dm.TabStfQuery();
    if (!stfs.Active() || stfs.IsEmpty() || !dm.CanWriteLines(TOrdLineKind::Stfs))
        return;
    if (Dialogs().Question(FParams.StfsDeleteQuestion.isEmpty() ? GetMes(FParams.StfsDeleteMessage)
                                                                : FParams.StfsDeleteQuestion,
                           QMessageBox::Ok | QMessageBox::Cancel,
                           QMessageBox::Cancel) != QMessageBox::Ok)
        return;
    // The selected lines; with none selected nothing is deleted.
    const QList<double> keys = SelectedKeys(StfG, stfs, QStringLiteral("OSF_NO"));
    if (keys.isEmpty())
        return;
    {
        TTransactionScope tx(dm.Database(), TTransactionScope::TMode::Savepoint);
        for (double k : keys) {
            // Logging is a parameter of the window. LogOsf works on the current row, so the line
            // is located and logged before it is deleted; the deletion itself goes by key.
            if (FParams.StfsDeleteLogged && stfs.Locate(QStringLiteral("OSF_NO"), k))
                dm.LogOsf(QStringLiteral("D"));
            ExecSqlText(QStringLiteral("delete from ORDSTF where OSF_NO = :No"),
                        {{QStringLiteral("No"), k}});
        }
        tx.Commit();
    }
    StfG->clearSelection();
    AfterStfsChanged();
}

void TOrdWindowForm::InsNormsOneClick()
{
    TOrdsDM& dm = Dm();
    TQuery& jobs = dm.TabJobQuery();
    // Needs the tick and a current service, whose materials are then added.
    if (!StfsByJobCB->isChecked() || !jobs.Active() || jobs.IsEmpty() || !dm.CanWriteLines(TOrdLineKind::Stfs))
        return;
    // OJB_NO is the line in this course, OJB_JOB_NO the service it stands for. The line's quantity
    // goes along as the last value.
    dm.InsJobStfs(dm.OrdNo(), dm.OrdNumber(QStringLiteral("ORD_PAT_NO")),
                  jobs.FieldByName(QStringLiteral("OJB_NO")).AsFloat(),
                  jobs.FieldByName(QStringLiteral("OJB_JOB_NO")).AsFloat(),
                  jobs.FieldByName(QStringLiteral("OJB_JOB_QNT")).AsFloat());
    AfterStfsChanged();
}

void TOrdWindowForm::InsNormsAllClick()
{
    // Does not look at the tick or the current service, unlike the command for one service:
    // InsJobAllStfs deals with the course's services itself.
    if (!Dm().CanWriteLines(TOrdLineKind::Stfs))
        return;
    Dm().InsJobAllStfs();
    AfterStfsChanged();
}

// Gathers the write-off boxes into one value, so that the lines of a command are written off
// alike. The specialist, room and OsfPlaE text are filled in even when unticked; the three To
// flags tell which of them are to be applied.
TOsfWriteOff TOrdWindowForm::WriteOffTarget() const
{
    TOsfWriteOff t;
    t.Date = OsfDateLine();
    t.PmtNo = Dm().OrdNumber(QStringLiteral("ORD_PMT_NO"));
    t.WarNo = FParams.WriteOffFromCourseDivision ? Dm().OrdNumber(QStringLiteral("ORD_DIV_NO"))
                                                 : WriteOffStore;
    t.CabNo = WriteOffCab;
    t.DocNo = WriteOffDoc;
    t.PlaNum = OsfPlaE->text();
    t.ToDoc = OsfDocCB->isChecked();
    t.ToCab = OsfCabCB->isChecked();
    t.ToPla = OsfPlaCB->isChecked();
    return t;
}

namespace {
// DoneOsf takes a long row of positional values, several of them of the same type, so a swap would
// compile unnoticed. Unpacking the target in one place keeps both write-off commands in step. No
// key is passed: the current material line is the one written off.
void DoneOsfAt(TOrdsDM& dm, const TOsfWriteOff& t)
{
    dm.DoneOsf(t.ToDoc, t.ToCab, t.Date, t.PmtNo, t.PlaNum, t.WarNo, t.CabNo, t.DocNo, t.ToPla);
}
} // namespace

void TOrdWindowForm::WriteOffClick()
{
    TOrdsDM& dm = Dm();
    // Read before the loop, since it depends on the window and the course and not on the line
    // being handled.
    const TOsfWriteOff target = WriteOffTarget();
    ForSelectedStfs([&] { DoneOsfAt(dm, target); });
    AfterStfsChanged();
}

void TOrdWindowForm::WriteOffAllClick()
{
    // Selecting the rows first lets the ordinary command do the work. It covers the lines in the
    // list, not ones the list leaves out.
    SelectAllRows(Dm().TabStfQuery(), StfG);
    WriteOffClick();
}

void TOrdWindowForm::GiveAndWriteOffClick()
{
    TOrdsDM& dm = Dm();
    const TOsfWriteOff target = WriteOffTarget();
    // The giving store has a parameter of its own, so it can differ from the one in target. With
    // course division 5, write-off store 8 and just this parameter set, GiveOsf gets 5 and the
    // write-off gets 8.
    const double store = FParams.GiveWriteFromCourseDivision
                             ? dm.OrdNumber(QStringLiteral("ORD_DIV_NO"))
                             : WriteOffStore;
    // Each line is given and then written off before the next one is taken, and both calls rely on
    // the same current row.
    ForSelectedStfs([&] {
        dm.GiveOsf(store);
        DoneOsfAt(dm, target);
    });
    AfterStfsChanged();
}
