// The course window base: the diagnosis, service and material lists, their modes and following.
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

// --- lists ---------------------------------------------------------------------------------------

void TOrdWindowForm::ShowTotals()
{
    TOrdsDM& dm = Dm();
    // Label i shows the course field named by entry i of FParams.TotalFields, so the two arrays
    // must keep the same order.
    QLabel* const shown[4] = {TotalPrcAllL, TotalPayAllL, TotalPriceL, TotalPayL};
    for (int i = 0; i < 4; ++i)
        shown[i]->setText(Money(dm.OrdNumber(QLatin1String(FParams.TotalFields[i]))));
    StfsPriceL->setText(Money(dm.OrdNumber(QStringLiteral("ORD_STFS_PRICE"))));
}

// In the by-diagnosis mode the caption and the service list hang on the current diagnosis, which a
// new read can change, so SetJobsByDia runs again to bring both in line.
void TOrdWindowForm::RefreshDias()
{
    Dm().RefreshDias();
    if (Dm().JobsByDiaMode)
        SetJobsByDia(true);
}

// The sums are counted before the labels are filled. In the by-service mode the materials are read
// again as well, since the current service line may now be another one.
void TOrdWindowForm::RefreshJobs()
{
    Dm().RefreshJobs();
    Dm().CalcJobsSum();
    if (Dm().StfsByJobMode)
        SetStfsByJob(true);
    ShowTotals();
}

void TOrdWindowForm::RefreshStfs()
{
    Dm().RefreshStfs();
    Dm().CalcStfsSum();
    // AfterJobsChanged raises this flag and LeftTabChanged acts on it; clearing it here spares a
    // second read when the materials tab is next opened.
    FStfsStale = false;
    ShowTotals();
}

void TOrdWindowForm::RefreshNotes()
{
    FNotes->Close();
    FNotes->SetSql(QStringLiteral(
        "select N.*, D.PER_FULL_NAME from NOTES N left join PERSONS D on (N.NOTE_DOC_NO = "
        "D.PER_NO) where (N.NOTE_ORD_NO = :OrdNo) order by N.NOTE_DATE desc"));
    FNotes->SetParam(QStringLiteral("OrdNo"), Dm().OrdNo());
    // A failed read is reported here and goes no further. ShowNoteText tests that the list is
    // open, so it can still be called afterwards.
    try {
        FNotes->Open();
    } catch (const EDatabaseError& e) {
        ShowError(e.Message);
    }
    FNotesStale = false;
    // An entry added, corrected or deleted shows its text at once.
    ShowNoteText();
}

void TOrdWindowForm::ShowNoteText()
{
    // Cleared first, so that an empty or closed list does not leave the text of the entry shown
    // before.
    NoteTextM->clear();
    if (FNotes->Active() && !FNotes->IsEmpty() && FNotes->HasField(QStringLiteral("NOTE_TEXT")))
        BlobToRichText(FNotes->FieldByName(QStringLiteral("NOTE_TEXT")).AsBytes(),
                       NoteTextM->document());
}

void TOrdWindowForm::SetJobsByDia(bool on)
{
    TOrdsDM& dm = Dm();
    // The flag must be set before RefreshJobs below, which is given no mode of its own.
    dm.JobsByDiaMode = on;
    JobsByDiaCB->setChecked(on);
    TQuery& dias = dm.TabDiaQuery();
    // A window's own caption replaces the default one and needs the places %1 for the code and %2
    // for the text. The default is message 660 with both places appended.
    const QString onText =
        FParams.JobsByDiaOn.isEmpty() ? GetMes(660) + QStringLiteral("%1 %2") : FParams.JobsByDiaOn;
    const QString offText = FParams.JobsByDiaOff.isEmpty() ? GetMes(659) : FParams.JobsByDiaOff;
    // Both values go in with one arg call, so a percent sign followed by a digit in the diagnosis
    // code is not taken for a place. With no current diagnosis both places become empty and the
    // space left at the end is trimmed.
    if (on && dias.Active() && !dias.IsEmpty())
        JobsByDiaCB->setText(onText.arg(dias.FieldByName(QStringLiteral("DIA_CODE")).AsString(),
                                        dias.FieldByName(QStringLiteral("DIA_TEXT")).AsString()));
    else
        JobsByDiaCB->setText(on ? onText.arg(QString(), QString()).trimmed() : offText);
    const bool enable = on && !LinesLocked();
    StdBtn->setEnabled(enable);
    Action(QStringLiteral("JobStdItem"))->setEnabled(enable);
    // Where code entry does not depend on the diagnosis, the state of these widgets is left as it
    // was.
    if (FParams.CodeEntryByDia)
        for (QWidget* w :
             std::initializer_list<QWidget*>{CodeG, CodeInsBtn, CodeAddRowBtn, CodeDelRowBtn})
            w->setEnabled(enable);
    // The services come first: the materials by service are chosen from the current line of the
    // list read here.
    dm.RefreshJobs();
    dm.CalcJobsSum();
    if (dm.StfsByJobMode)
        SetStfsByJob(true);
    ShowTotals();
}

void TOrdWindowForm::SetStfsByJob(bool on)
{
    TOrdsDM& dm = Dm();
    dm.StfsByJobMode = on;
    StfsByJobCB->setChecked(on);
    TQuery& jobs = dm.TabJobQuery();
    const QString onText =
        FParams.StfsByJobOn.isEmpty() ? GetMes(662) + QStringLiteral("%1 %2") : FParams.StfsByJobOn;
    const QString offText = FParams.StfsByJobOff.isEmpty() ? GetMes(661) : FParams.StfsByJobOff;
    if (on && jobs.Active() && !jobs.IsEmpty())
        StfsByJobCB->setText(onText.arg(jobs.FieldByName(QStringLiteral("JOB_DENOTE")).AsString(),
                                        jobs.FieldByName(QStringLiteral("JOB_NAME")).AsString()));
    else
        StfsByJobCB->setText(on ? onText.arg(QString(), QString()).trimmed() : offText);
    // Locked lines still leave the button enabled for a user with the StfsInLocked right. With the
    // mode off it is disabled whatever the rights.
    NormsOneBtn->setEnabled(on &&
                            (!LinesLocked() || HasUserFunction(CourseWindowRight::StfsInLocked)));
    // With no current service line the list is empty.
    if (on && (!jobs.Active() || jobs.IsEmpty())) {
        // The key -1 stands in for the missing service line. This branch returns before
        // RefreshStfs, so it must count the sum, clear the stale flag and show the totals itself.
        TQuery& stfs = dm.TabStfQuery();
        const TOrdSql sql = StfListSql(dm.OrdNo(), -1, dm.StfOrder);
        ReopenStatement(stfs, sql.Text, sql.Params);
        dm.CalcStfsSum();
        FStfsStale = false;
        ShowTotals();
        return;
    }
    RefreshStfs();
}

void TOrdWindowForm::MoveDia(int step)
{
    TQuery& q = Dm().TabDiaQuery();
    if (!q.Active() || q.IsEmpty())
        return;
    // Only the sign of the step counts: 3 moves one row forward, while 0 and -3 both move one row
    // back.
    step > 0 ? q.Next() : q.Prior();
    // Stepping also turns the mode on if it was off, and renews the caption and the services for
    // the row reached.
    SetJobsByDia(true);
}

void TOrdWindowForm::MoveJob(int step)
{
    TQuery& q = Dm().TabJobQuery();
    if (!q.Active() || q.IsEmpty())
        return;
    step > 0 ? q.Next() : q.Prior();
    SetStfsByJob(true);
}

void TOrdWindowForm::LeftTabChanged(int index)
{
    // Tabs are told apart by their page and not by index, so their order can change without
    // touching this method.
    QWidget* tab = LeftPC->widget(index);
    if (tab == DiaJobTS)
        RightPC->setCurrentWidget(JobsPage);
    else if (tab == StfTS) {
        RightPC->setCurrentWidget(StfsPage);
        if (FStfsStale)
            RefreshStfs();
    } else if (tab == TextTS)
        RightPC->setCurrentWidget(TextPage);
    else if (tab == NoteTS && FNotesStale)
        RefreshNotes();
}

void TOrdWindowForm::AfterJobsChanged()
{
    RefreshJobs();
    // Raised after RefreshJobs, which in the by-service mode clears it through SetStfsByJob. If
    // the materials are not on view, the flag stays up and LeftTabChanged reads them later; their
    // sum is counted now all the same, for the totals below.
    FStfsStale = true;
    if (LeftPC->currentWidget() == StfTS || Dm().StfsByJobMode)
        RefreshStfs();
    else
        Dm().CalcStfsSum();
    ShowTotals();
}

void TOrdWindowForm::AfterStfsChanged()
{
    RefreshStfs();
    ShowTotals();
    Modified();
}

QList<double> TOrdWindowForm::SelectedKeys(QTableView* grid, TQuery& list, const QString& keyField)
{
    // A closed or empty list gives no keys, so a caller must be ready for an empty result.
    QList<double> keys;
    if (!list.Active() || list.IsEmpty())
        return keys;
    // Read in place: moving the list would move the grid's selection too.
    const int column = list.FindFieldIndex(keyField);
    for (int row : SelectedRowsInOrder(grid))
        keys << list.Value(row, column).toDouble();
    return keys;
}

QDate TOrdWindowForm::LineDate() const
{
    const QDate d = QDate::fromString(DoneDateE->text(), QStringLiteral("dd.MM.yyyy"));
    // An empty field or an impossible date such as 31.02.2024 falls back to the data module's line
    // date.
    return d.isValid() ? d : Dm().LineDate;
}

double TOrdWindowForm::KoValue(bool* ok) const
{
    // The caller must test ok, which may not be null: a number out of range is still returned as
    // typed, and text that is no number gives 0.
    const std::optional<double> v = TextToFloat(KoE->text());
    *ok = v.has_value() && PaymentFactorInRange(*v);
    return v.value_or(0);
}

bool TOrdWindowForm::KoRefused()
{
    bool ok = false;
    KoValue(&ok);
    if (ok)
        return false;
    // This tests whether there is a number at all, not its value: a typed 0 counts as a number
    // and, if refused, gets the range message, while "abc" gets the other one.
    if (TextToFloat(KoE->text()))
        ShowError(PaymentFactorRangeText(KoE->text().trimmed()));
    else
        ShowError(L("\"") + KoE->text() + L("\" не является числом."));
    KoE->setFocus();
    return true;
}
