// The price list window: its commands on items, groups, codes, prices and salary norms.
#include "catalogue/pricelist/JobsForm.h"
#include "catalogue/pricelist/JobsFormParts.h"

#include "catalogue/CatalogueSql.h"
#include "catalogue/EditorParts.h"
#include "catalogue/pricelist/JobForm.h"
#include "catalogue/pricelist/JobSals.h"
#include "catalogue/pricelist/JobsImport.h"
#include "catalogue/pricelist/JobsPrint.h"
#include "catalogue/pricelist/JobsSalary.h"
#include "catalogue/pricelist/JobsTools.h"
#include "core/db/Database.h"
#include "core/db/DbError.h"
#include "core/db/Query.h"
#include "core/db/SharedQueries.h"
#include "core/lib/BaseLib.h"
#include "core/lib/Lib.h"
#include "core/lib/Lookups.h"
#include "core/lib/Messages.h"
#include "core/report/QuickPrint.h"
#include "core/shell/PreData.h"
#include "core/shell/UserRights.h"
#include "core/ui/BaseLibWindows.h"
#include "core/ui/Dialogs.h"
#include "core/ui/EnterStr.h"
#include "core/ui/ListExport.h"
#include "core/ui/ModalRunner.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFont>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>
#include <QWheelEvent>

using namespace JobsFormParts;

namespace {

// Reads PRE_UET_PRC from the current row of TabPreQuery for the item editor that NewJob and
// UpdateJob open. Each test guards the next one: without a data module, with a closed or empty
// query, or with a table that lacks the field, the result is 0 and no field lookup is made.
double UetUnitPrice()
{
    TPreDM* pre = PreDM();
    if (!pre || !pre->TabPreQuery().Active() || pre->TabPreQuery().IsEmpty() ||
        !pre->TabPreQuery().HasField(QStringLiteral("PRE_UET_PRC")))
        return 0;
    return pre->TabPreQuery().FieldByName(QStringLiteral("PRE_UET_PRC")).AsFloat();
}

} // namespace

// Passes item number 0 to the edit session for a new item and takes the real number from the
// session once it has finished. The session is declared before the form, so the form that works on
// it is destroyed first.
void TJobsForm::NewJob()
{
    const TPreDM* pre = PreDM();
    // The currency is CalcCurNo when that is above 0, otherwise 100: with CalcCurNo 3 the session
    // gets 3, with 0 or without a data module it gets 100.
    TJobEditSession session(RequireMainDatabase(), 0, Memory, TarCB->currentData().toLongLong(),
                            pre && pre->CalcCurNo > 0 ? qint64(pre->CalcCurNo) : 100);
    const TJobBinding binding = BindingPreset();
    session.Fields.DivNo = binding.DivNo;
    session.Fields.CabNo = binding.CabNo;
    TJobForm form(session, UetUnitPrice(), this);
    if (ShowModal(&form) != QDialog::Accepted || !session.Finished())
        return;
    const qint64 job = session.JobNo();
    // While the list is filtered by group, the Locate below would not find an item outside that
    // group, so the new item is linked to it before the list is reloaded.
    if (ByGroupChk->isChecked() && CurrentGroup() > 0)
        AddJobToGroup(RequireMainDatabase(), CurrentGroup(), job);
    InitRefreshJob();
    TabQuery->Locate(QStringLiteral("JOB_NO"), job);
}

void TJobsForm::UpdateJob()
{
    const qint64 job = CurrentJob();
    if (job == 0)
        return;
    {
        // The inner block ends the life of the form and then of the session before the list is
        // read again. The dialog's result is not tested, so the list is reloaded after a cancel
        // too.
        TJobEditSession session(RequireMainDatabase(), job, Memory,
                                TarCB->currentData().toLongLong(), 100);
        TJobForm form(session, UetUnitPrice(), this);
        ShowModal(&form);
    }
    InitRefreshJob();
    TabQuery->Locate(QStringLiteral("JOB_NO"), job);
}

void TJobsForm::DeleteJob()
{
    const qint64 job = CurrentJob();
    if (job == 0)
        return;
    TDatabase& db = RequireMainDatabase();
    const QString refusal = JobReferenceMessage(db, job);
    if (!refusal.isEmpty()) {
        ShowWarning(refusal);
        return;
    }
    if (Dialogs().Question(GetMes(1323), QMessageBox::Yes | QMessageBox::No, QMessageBox::No) !=
        QMessageBox::Yes)
        return;
    // The list reopens on the row before the deleted one.
    const int row = TabQuery->RecNo();
    DeleteJobRows(db, job);
    InitRefreshJob();
    // Rows count from 1: after deleting row 5 the cursor goes to row 4, while after deleting row 1
    // it stays where the reload left it.
    if (row > 1)
        TabQuery->SetRecNo(row - 1);
}

// Fills JobCopyList before asking, so IncludeJobs can paste the items whether or not the user
// agrees to take them out of the present group. A refusal skips only the exclusion; the reload or
// the switch to the group filter still follows.
void TJobsForm::CutJobs()
{
    JobCopyList = SelectedJobs();
    const qint64 group = CurrentGroup();
    if (group > 0 &&
        Dialogs().Question(Str("Исключить выделенные услуги из группы <") + CurrentGroupName() +
                               Str("> ?"),
                           QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes)
        ExcludeJobsFromGroup(RequireMainDatabase(), group, JobCopyList);
    if (ByGroupChk->isChecked())
        InitRefreshJob();
    else
        ByGroupChk->setChecked(true);
}

void TJobsForm::CopyJobs()
{
    JobCopyList = SelectedJobs();
}

// Links the items that CutJobs or CopyJobs put into JobCopyList to the current group. The list is
// not emptied, so the same items can go into several groups in turn. Warnings do not end the
// command: they are shown one by one and the steps below still run.
void TJobsForm::IncludeJobs()
{
    const QStringList warnings =
        IncludeJobsInGroup(RequireMainDatabase(), CurrentGroup(), CurrentGroupName(), JobCopyList);
    for (const QString& w : warnings)
        ShowWarning(w);
    // With the automatic option the list shows the group the items went into.
    if (AutoByGroupAct && AutoByGroupAct->isChecked() && !ByGroupChk->isChecked())
        ByGroupChk->setChecked(true);
    else
        InitRefreshJob();
}

TJobBinding TJobsForm::BindingPreset() const
{
    const TNavigatorState& nav = NavigatorState();
    return JobBindingPreset(nav.ByDiv, qint64(nav.CurDivNo), RoomChk->isChecked(), qint64(RoomNo));
}

// A new group goes under Nav.Level, the level open in the group list. The dialog edits its own
// copy, so the values to store come from form.Record and not from record.
void TJobsForm::NewGroup()
{
    TJobGroupRecord record;
    record.Parent = Nav.Level;
    record.Binding = BindingPreset();
    TJobListForm form(record, this);
    if (ShowModal(&form) != QDialog::Accepted)
        return;
    const qint64 key = InsertJobGroup(RequireMainDatabase(), Nav.Level, form.Record.Code,
                                      form.Record.Name, form.Record.Binding);
    InitRefreshJli();
    TabJliQuery->Locate(QStringLiteral("JLI_NO"), key);
    ShowPath();
}

// Fills a record from the current row and lets TJobListForm edit a copy of it. That dialog closes
// with code 2 when OK is pressed without a change; this is not Accepted, so an unchanged group is
// neither written nor reloaded.
void TJobsForm::UpdateGroup()
{
    const qint64 group = CurrentGroup();
    if (group <= 0)
        return;
    const auto f = [this](const char* n) { return TabJliQuery->FieldByName(QLatin1String(n)); };
    TJobGroupRecord record;
    record.No = group;
    record.Parent = f("JLI_JLI_NO").AsLargeInt();
    record.Childs = f("JLI_CHILDS").AsInteger();
    record.Code = f("JLI_CODE").AsString();
    record.Name = CurrentGroupName();
    record.Binding = {f("JLI_DIV_NO").AsLargeInt(), f("JLI_CAB_NO").AsLargeInt()};
    TJobListForm form(record, this);
    if (ShowModal(&form) != QDialog::Accepted)
        return;
    UpdateJobGroup(RequireMainDatabase(), group, form.Record.Code, form.Record.Name,
                   form.Record.Binding);
    InitRefreshJli();
    ShowPath();
}

// The question is asked only when JLI_CHILDS is 0, and a null also counts as 0 through toLongLong.
// For other groups DeleteJobGroup is called directly. If it returns a refusal text, that is shown
// and the lists are not reloaded.
void TJobsForm::DeleteGroup()
{
    const qint64 group = CurrentGroup();
    if (group <= 0)
        return;
    const QVariant childs = TabJliQuery->FieldByName(QStringLiteral("JLI_CHILDS")).Value();
    if (childs.toLongLong() == 0 &&
        Dialogs().Question(Str("При удалении группы удаляется только группа и ее связи с "
                               "услугами/товарами. Сами услуги/товары из базы данных УДАЛЕНЫ НЕ "
                               "БУДУТ. Удалить группу ?"),
                           QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    const QString refusal = DeleteJobGroup(RequireMainDatabase(), group);
    if (!refusal.isEmpty()) {
        ShowWarning(refusal);
        return;
    }
    InitRefreshAll();
}

// First half of moving a group: the number waits in MoveGroup, so the user can walk to another
// level before PasteGroup uses it.
void TJobsForm::TakeGroup()
{
    const qint64 group = CurrentGroup();
    if (group <= 0) {
        ShowWarning(Str("Группа для переноса не выделена."));
        return;
    }
    MoveGroup = group;
}

// Moves the group remembered by TakeGroup under the level now open; 0 means that none was taken.
// After a refusal MoveGroup keeps its value and the paste can be tried at another level. After a
// success it is cleared, so a second paste does nothing.
void TJobsForm::PasteGroup()
{
    if (MoveGroup == 0)
        return;
    const QString refusal = MoveJobGroup(RequireMainDatabase(), MoveGroup, Nav.Level);
    if (!refusal.isEmpty()) {
        ShowWarning(refusal);
        return;
    }
    MoveGroup = 0;
    InitRefreshAll();
}

// The import dialog is left through its exit button whatever was imported, so its result tells
// nothing and everything is reloaded each time.
void TJobsForm::Import()
{
    const qint64 group = CurrentGroup();
    TImpJobsForm form(group, this);
    ShowModal(&form);
    InitRefreshAll();
}

// Collects the item numbers of the whole list in the order shown, each once even where an item
// takes several rows: rows of items 7, 7, 9 give 7, 9. The order matters to AutoCodes, whose codes
// depend on the place in the list. A closed list gives an empty result.
QList<qint64> TJobsForm::AllJobs() const
{
    QList<qint64> jobs;
    if (!TabQuery->Active())
        return jobs;
    const int col = TabQuery->FindFieldIndex(QStringLiteral("JOB_NO"));
    TabQuery->RecordCount(); // fetches every row
    for (int row = 0; row < TabQuery->FetchedCount(); ++row) {
        const qint64 no = TabQuery->Value(row, col).toLongLong();
        if (!jobs.contains(no))
            jobs << no;
    }
    return jobs;
}

namespace {

bool AskYes(const QString& text)
{
    return Dialogs().Question(text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
           QMessageBox::Yes;
}

} // namespace

// Works only under the group filter, because AllJobs takes every row of the list and without the
// filter that would reach items outside the group. ClearCodes and AlignCodes keep the same
// condition for the same reason.
void TJobsForm::AutoCodes()
{
    if (!ByGroupChk->isChecked()) {
        ShowMessage(Str("Автоматическая кодировка услуг выполняется только по группам. Чтобы "
                        "функция стала доступной, включите фильтр \"по группе\""));
        return;
    }
    TEnterStrForm form(this);
    form.setWindowTitle(Str("Введите коэффициент"));
    form.StrL->setText(Str("Коэффициент кратности кода:"));
    form.StrE->setText(QStringLiteral("1"));
    if (ShowModal(&form) != QDialog::Accepted)
        return;
    bool ok = false;
    // The text must be a whole number once the spaces around it are dropped: 10 is taken, while
    // 1,5 or an empty field leaves ok false and ends the command.
    const int step = form.StrE->text().trimmed().toInt(&ok);
    if (!ok) {
        ShowWarning(Str("Коэффициент должен быть целым числом."));
        return;
    }
    if (!AskYes(Str("Коды ВСЕХ УСЛУГ выделенной группы будут заменены на новые по формуле: Код "
                    "услуги = Код группы + (Номер услуги в списке * Коэффициент кратности). "
                    "Продолжить операцию?")))
        return;
    const QString groupCode = TabJliQuery->FieldByName(QStringLiteral("JLI_CODE")).AsString();
    // Selecting the rows has no part in choosing the items; the numbers passed on come from
    // AllJobs.
    JobsGrid->selectAll();
    RecodeJobs(RequireMainDatabase(), AllJobs(), groupCode, step);
    InitRefreshJob();
}

// Asks twice, and the second question appears only after a Yes to the first, because the || stops
// at the first refusal.
void TJobsForm::ClearCodes()
{
    if (!ByGroupChk->isChecked()) {
        ShowMessage(Str("Очистка кодов услуг выполняется только по группам. Чтобы функция стала "
                        "доступной, включите фильтр \"по группе\""));
        return;
    }
    if (!AskYes(Str("Коды всех услуг выделенной группы будут очищены (заменены на пустые "
                    "значения). Продолжить операцию?")) ||
        !AskYes(Str("Вы уверены, что хотите полностью заменить кодировку выделенной группы "
                    "услуг?")))
        return;
    JobsGrid->selectAll();
    ClearJobCodes(RequireMainDatabase(), AllJobs());
    InitRefreshJob();
}

// TRangeCodesForm closes on OK without checking its fields, so the checks are made here: length
// and position must be whole numbers and the fill text must pass AlignFillValid before the user is
// asked to confirm.
void TJobsForm::AlignCodes()
{
    if (!ByGroupChk->isChecked()) {
        ShowMessage(Str("Выравнивание кодов выполняется только по группам. Чтобы функция стала "
                        "доступной, включите фильтр \"по группе\""));
        return;
    }
    TRangeCodesForm form(this);
    if (ShowModal(&form) != QDialog::Accepted)
        return;
    bool okN = false, okP = false;
    const int length = form.LengthE->text().trimmed().toInt(&okN);
    const int position = form.PosE->text().trimmed().toInt(&okP);
    const QString fill = form.CharE->text();
    if (!okN || !okP) {
        ShowWarning(Str("Длина и позиция должны быть целыми числами."));
        return;
    }
    if (!AlignFillValid(fill)) {
        ShowWarning(Str("Укажите символ, которым дополняются коды."));
        return;
    }
    if (!AskYes(Str("Коды ВСЕХ УСЛУГ В ГРУППЕ будут выровнены добавлением символа <") + fill +
                Str("> в позицию <") + QString::number(position) + Str(">. Продолжить?")))
        return;
    JobsGrid->selectAll();
    const QString refusal = AlignJobCodes(RequireMainDatabase(), AllJobs(), length, fill, position);
    if (!refusal.isEmpty())
        ShowWarning(refusal);
    InitRefreshJob();
}

void TJobsForm::RoundPrices()
{
    const QList<qint64> jobs = SelectedJobs();
    if (jobs.isEmpty())
        return;
    if (!AskYes(Str("Округлить цены до целых для выделенных записей по тарифу <") +
                TarCB->currentText() + Str(">?")))
        return;
    RoundJobPrices(RequireMainDatabase(), jobs, TarCB->currentData().toLongLong());
    InitRefreshJob();
}

// The date is parsed before the selection is looked at, so a wrong one is reported even with
// nothing selected. Day 31 in month 02, for instance, gives an invalid QDate and the command ends
// with a warning.
void TJobsForm::SetValidUntil()
{
    const QDate date = QDate::fromString(ValidE->text().trimmed(), QStringLiteral("dd.MM.yyyy"));
    if (!date.isValid()) {
        ShowWarning(Str("Неверная дата: ") + ValidE->text());
        return;
    }
    const QList<qint64> jobs = SelectedJobs();
    if (jobs.isEmpty() || !AskYes(Str("Проставить дату действия для всех выделенных услуг <") +
                                  ValidE->text() + Str(">?")))
        return;
    SetJobsValidUntil(RequireMainDatabase(), jobs, date);
    InitRefreshJob();
}

void TJobsForm::GroupToHeader()
{
    const qint64 group = CurrentGroup();
    if (group <= 0)
        return;
    const TPreDM* pre = PreDM();
    HeaderFromGroup(RequireMainDatabase(), group, TarCB->currentData().toLongLong(),
                    pre && pre->CalcCurNo > 0 ? qint64(pre->CalcCurNo) : 100);
    InitRefreshJob();
}

// Copies the state of the window's controls into the options, so the report can tell which filters
// were in force. A filter that is off is given as a dash; the room needs both its box checked and
// a name filled in.
void TJobsForm::Print(bool converted)
{
    TJobsPrintOptions o;
    o.Converted = converted;
    o.CurrencyDenote = CurCB->currentText();
    o.WithNorms = WithNormsChk->isChecked();
    o.SmallFont = SmallFontChk->isChecked();
    o.MatsColumn = MatsChk->isChecked();
    o.TotalColumn = TotalChk->isChecked();
    o.UetColumn = UetChk->isChecked();
    TDatabase& db = RequireMainDatabase();
    o.OrgName = OurOrganisationName(db);
    o.SearchModeText = SearchModeCB->currentText();
    o.SearchText = SearchE->text();
    o.TariffText = TarChk->isChecked() ? TarCB->currentText() : QStringLiteral("-");
    const TNavigatorState& nav = NavigatorState();
    o.DivisionText = nav.ByDiv && !nav.CurDivName.isEmpty() ? nav.CurDivName : QStringLiteral("-");
    o.RoomText =
        RoomChk->isChecked() && !RoomE->text().isEmpty() ? RoomE->text() : QStringLiteral("-");
    if (!TabQuery->Active())
        InitRefreshJob();
    const TReportDocument document = BuildJobsReport(db, *TabQuery, o);
    auto preview = CreateReportPreview(document, this);
    ShowModal(preview.get());
}

// Opens TCalcJobsForm in the given mode. The blocking modes reload the list when the dialog
// closes. UpdateSelected needs no reload here, as its run button calls InitRefreshJob through the
// owner.
void TJobsForm::CalcPrices(const QString& mode)
{
    if (mode == QLatin1String("UpdateSelected")) {
        // Shown without blocking, so the selection can still be changed.
        auto* modeless = new TCalcJobsForm(this, mode);
        // This method returns while the form is still open, so the form lives on the heap and this
        // attribute frees it when the user closes it.
        modeless->setAttribute(Qt::WA_DeleteOnClose);
        modeless->show();
        return;
    }
    TCalcJobsForm form(this, mode);
    ShowModal(&form);
    InitRefreshJob();
}

// An empty selection or a refusal of either question ends the command before anything is written;
// the second question states that existing norms are kept.
void TJobsForm::CreateSalaryAllGroups()
{
    const QString tariff = TarCB->currentText();
    const QList<qint64> jobs = SelectedJobs();
    if (jobs.isEmpty() ||
        Dialogs().Question(Str("Создать отчисления по ВСЕМ зарплатным группам с параметрами по "
                               "умолчанию для выделенных услуг по тарифу <") +
                               tariff + Str(">?"),
                           QMessageBox::Yes | QMessageBox::No,
                           QMessageBox::No) != QMessageBox::Yes ||
        Dialogs().Question(Str("При создании новых отчислений все существующие отчисления по "
                               "зарплатным группам по тарифу <") +
                               tariff +
                               Str("> для выделенных услуг БУДУТ СОХРАНЕНЫ. Продолжить работу?"),
                           QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    CreateSalaryNormsAllGroups(RequireMainDatabase(), jobs, TarCB->currentData().toLongLong());
    InitRefreshJsl();
}

void TJobsForm::DeleteSalaryAllGroups()
{
    const QString tariff = TarCB->currentText();
    const QList<qint64> jobs = SelectedJobs();
    if (jobs.isEmpty() ||
        Dialogs().Question(Str("Удалить отчисления по ВСЕМ зарплатным группам для выделенных "
                               "услуг по тарифу <") +
                               tariff + Str(">?"),
                           QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    DeleteSalaryNormsAllGroups(RequireMainDatabase(), jobs, TarCB->currentData().toLongLong());
    InitRefreshJsl();
}

void TJobsForm::TakeNorms()
{
    // Each click remembers the current item; the copy works while the button stays pressed.
    NormsSourceNo = CurrentJob();
    // The name is kept with the number because CopyNorms names the source when the cursor already
    // stands on another item.
    NormsSourceName = NormsSourceNo != 0
                          ? TabQuery->FieldByName(QStringLiteral("JOB_NAME")).AsString()
                          : QString();
}

// Copies from the item remembered by TakeNorms to the current one. A released button, no source or
// no current item gets only a beep, and copying an item onto itself is refused with a warning.
void TJobsForm::CopyNorms()
{
    const qint64 target = CurrentJob();
    if (!TakeNormsBtn->isChecked() || NormsSourceNo == 0 || target == 0) {
        Dialogs().Beep();
        return;
    }
    if (target == NormsSourceNo) {
        ShowWarning(Str("Нормы расхода копируются в другую услугу."));
        return;
    }
    const QString targetName = TabQuery->FieldByName(QStringLiteral("JOB_NAME")).AsString();
    if (Dialogs().Question(
            GetMes(1321) + targetName + GetMes(1322) + NormsSourceName + QStringLiteral(">?"),
            QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel) != QMessageBox::Ok) {
        Dialogs().Beep();
        return;
    }
    CopyJobNorms(RequireMainDatabase(), NormsSourceNo, target);
    InitRefreshJob();
    InitRefreshJsf();
}

// Item and tariff are set before the dialog opens. Afterwards norm.No is the key that puts the
// cursor on the norm in the reloaded list.
void TJobsForm::InsertJsl()
{
    const qint64 job = CurrentJob();
    if (job == 0)
        return;
    TJslRecord norm;
    norm.JobNo = job;
    norm.TrfNo = TarCB->currentData().toLongLong();
    TJslForm form(norm, TabQuery->FieldByName(QStringLiteral("JOB_NAME")).AsString(), this);
    if (ShowModal(&form) != QDialog::Accepted)
        return;
    InitRefreshJsl();
    TabJslQuery->Locate(QStringLiteral("JSL_NO"), norm.No);
}

void TJobsForm::UpdateJsl()
{
    if (!TabJslQuery->Active() || TabJslQuery->IsEmpty())
        return;
    // The norm is read from the database by its key and not taken from the list row; a record that
    // comes back with No equal to 0 ends the command.
    TJslRecord norm = ReadSalaryNorm(
        RequireMainDatabase(), TabJslQuery->FieldByName(QStringLiteral("JSL_NO")).AsLargeInt());
    if (norm.No == 0)
        return;
    TJslForm form(norm, TabQuery->FieldByName(QStringLiteral("JOB_NAME")).AsString(), this);
    if (ShowModal(&form) == QDialog::Accepted)
        InitRefreshJsl();
}

void TJobsForm::DeleteJsl()
{
    if (!TabJslQuery->Active() || TabJslQuery->IsEmpty())
        return;
    if (!AskYes(Str("Удалить отчисление по группе <") +
                TabJslQuery->FieldByName(QStringLiteral("PLI_NAME")).AsString() + Str(">?")))
        return;
    DeleteSalaryNorm(RequireMainDatabase(),
                     TabJslQuery->FieldByName(QStringLiteral("JSL_NO")).AsLargeInt());
    InitRefreshJsl();
}

// One dialog serves both directions: true creates norms here, false deletes them in
// DeleteSalaryForGroup.
void TJobsForm::CreateSalaryForGroup()
{
    TCalcJslForm form(this, true);
    ShowModal(&form);
    InitRefreshJsl();
}

void TJobsForm::DeleteSalaryForGroup()
{
    TCalcJslForm form(this, false);
    ShowModal(&form);
    InitRefreshJsl();
}

void TJobsForm::ExportJobs()
{
    if (!TabQuery->Active())
        InitRefreshJob();
    ExportGridTextAsk(JobsGrid, Str("УСЛУГИ"));
}

// Attaches groups to the navigator's current division, or detaches them by passing division 0. It
// takes the selected rows, or the current group when none is selected.
void TJobsForm::SetGroupsDivision(bool attach)
{
    QList<qint64> groups;
    const int col = TabJliQuery->FindFieldIndex(QStringLiteral("JLI_NO"));
    if (col >= 0)
        for (int row : SelectedRowsInOrder(JliGrid))
            groups << TabJliQuery->Value(row, col).toLongLong();
    if (groups.isEmpty())
        groups << CurrentGroup();
    // The row that leads up a level is not a group, and 0 means no group, so both are dropped.
    // With that row and groups 12 and 15 selected, 12 and 15 remain; with only that row selected
    // the list becomes empty and the command ends with a message.
    groups.removeAll(JliUpRowNo);
    groups.removeAll(0);
    if (groups.isEmpty()) {
        ShowMessage(Str("Список для выполнения действия пуст"));
        return;
    }
    const QString div = NavigatorState().CurDivName;
    if (!AskYes(attach ? Str("Прикрепить выделенные записи к подразделению <") + div + Str(">?")
                       : Str("Открепить выделенные записи от подразделения <") + div + Str(">?")))
        return;
    SetJobGroupsDivision(RequireMainDatabase(), groups,
                         attach ? qint64(NavigatorState().CurDivNo) : 0);
    InitRefreshJli();
}
