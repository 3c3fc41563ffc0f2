// The course window base: showing the course, then OK, Cancel and closing.
#include "courses/window/OrdWindow.h"
#include "courses/window/OrdWindowParts.h"

#include "catalogue/diagnoses/DiasSel.h"
#include "clients/card/PatCardCourses.h"
#include "core/db/ColumnWidths.h"
#include "core/db/Database.h"
#include "core/db/DbError.h"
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
#include "core/lib/RecordChanged.h"
#include "core/lib/UdiData.h"
#include "core/report/ExcelLib.h"
#include "core/report/PrintLib.h"
#include "core/rtf/RtfCodec.h"
#include "core/shell/DivSel.h"
#include "core/shell/MainState.h"
#include "core/shell/ModuleNames.h"
#include "core/shell/PreData.h"
#include "core/shell/RecordOpeners.h"
#include "core/shell/UserRights.h"
#include "core/ui/BaseLibWindows.h"
#include "core/ui/Dialogs.h"
#include "core/ui/EditorOkWrites.h"
#include "core/ui/FieldBinder.h"
#include "core/ui/GridColumns.h"
#include "core/ui/Guarded.h"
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
#include <QGuiApplication>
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

// --- showing
// ---------------------------------------------------------------------------------------

void TOrdWindowForm::FillLookups()
{
    auto fill = [](QComboBox* combo, const char* sql) {
        combo->clear();
        TQuery q(&RequireMainDatabase());
        q.SetSql(QLatin1String(sql));
        for (q.Open(); !q.Eof(); q.Next())
            combo->addItem(q.Fields(1).AsString(), q.Fields(0).AsFloat());
    };
    // The tariffs in force, and the course's own even when it is no longer in force.
    fill(TrfCB, "select TRF_NO, TRF_NAME from TARIFFS order by TRF_NAME");
    fill(CurCB, "select CURRENCY_NO, CUR_DENOTE from CURRENCY order by CURRENCY_NO");
    fill(PmtCB, HasUserFunction(100000)
                    ? "select PMT_NO, PMT_NAME from PAYMETHODS order by PMT_NAME"
                    : "select PMT_NO, PMT_NAME from PAYMETHODS where PMT_NO <> 121 order by "
                      "PMT_NAME");
    // Tariffs not in force are offered no more.
    TQuery q(&RequireMainDatabase());
    q.SetSql(QStringLiteral("select TRF_NO from TARIFFS where TRF_ON_OFF = '-'"));
    const double own = Dm().OrdNumber(QStringLiteral("ORD_TRF_NO"));
    for (q.Open(); !q.Eof(); q.Next()) {
        const double k = q.Fields(0).AsFloat();
        const int i = TrfCB->findData(k);
        if (i >= 0 && k != own)
            TrfCB->removeItem(i);
    }
}

void TOrdWindowForm::SelectCombo(QComboBox* combo, double key)
{
    combo->setCurrentIndex(key != 0 ? combo->findData(key) : -1);
}

void TOrdWindowForm::ShowPayMethod(double key)
{
    // A method the list does not offer (121 to a user without the right to see it) is the
    // course's own all the same: it is shown by its name and kept, never blanked.
    if (key != 0 && PmtCB->findData(key) < 0) {
        const QString name = Name("select PMT_NAME from PAYMETHODS where PMT_NO = :No", key);
        if (!name.isEmpty())
            PmtCB->addItem(name, key);
    }
    SelectCombo(PmtCB, key);
}

void TOrdWindowForm::NewCourseTypeAndTitle()
{
    TOrdsDM& dm = Dm();
    dm.SetOrdValue(QStringLiteral("ORD_TYPE"), FParams.OrdType);
    dm.SetOrdValue(QStringLiteral("ORD_TITLE"),
                   FitColumnText(QStringLiteral("ORDERS"), QStringLiteral("ORD_TITLE"),
                                 FParams.NewTitlePrefix + KeyText(dm.OrdNo())));
}

void TOrdWindowForm::NewCourseDefaults()
{
    TOrdsDM& dm = Dm();
    const TNewOrderValues& v = dm.NewOrd;
    TQuery& udi = dm.UdiQuery();
    if (FOpen.PresetKey != 0)
        udi.FieldByName(OrdNoF).SetValue(FOpen.PresetKey);
    auto set = [&dm](const char* field, const QVariant& value) {
        dm.SetOrdValue(QLatin1String(field), value);
    };
    double lead = 0;
    // The client's coefficient when he has one (0 is a full discount), else 1.
    double ratePay = 1;
    if (v.PatNo != 0) {
        TQuery q(dm.Database());
        q.SetSql(QStringLiteral("select PER_DOC_NO_MAIN, PER_RATE_PAY from PERSONS where PER_NO = "
                                ":No"));
        q.SetParam(QStringLiteral("No"), v.PatNo);
        q.Open();
        if (!q.Eof()) {
            lead = q.Fields(0).AsFloat();
            if (!q.Fields(1).IsNull())
                ratePay = q.Fields(1).AsFloat();
        }
    }
    const TNewCourseDocs docs =
        NewCourseDocs(OptionText("OPT_GET_ORD_DOC1"), v.Doc1No, MainState().UserPerNo, lead);
    if (docs.Set) {
        set("ORD_DOC1_NO", Key(docs.Doc1));
        if (docs.SetDoc4)
            set("ORD_DOC4_NO", Key(docs.Doc4));
    }
    set("ORD_ARGENCY_FACTOR", ratePay);
    set("ORD_STRT", v.Start.isValid() ? v.Start : ServerNow());
    set("ORD_PAT_NO", Key(v.PatNo));
    set("ORD_ORG_NO", Key(v.OrgNo));
    set("ORD_CNT_NO", Key(v.CntNo));
    set("ORD_CAB_NO", Key(v.CabNo));
    set("ORD_ENC_NO", Key(v.EncNo));
    set("ORD_TRF_NO", Key(v.TrfNo));
    set("ORD_PMT_NO", Key(v.PmtNo));
    set("ORD_VIS_NO", Key(v.VisNo));
    const double doc1 = dm.OrdNumber(QStringLiteral("ORD_DOC1_NO"));
    const double div = doc1 != 0 ? GetPersonDivNo(doc1) : 0;
    set("ORD_DIV_NO", Key(div != 0 ? div : v.DivNo));
    set("ORD_CRN_NO", Key(v.CurNo != 0 ? v.CurNo : 100.0));
    set("ORD_INC_STFS", 0);
    NewCourseTypeAndTitle();
    FPosted = false;
}

void TOrdWindowForm::ShowNames()
{
    TOrdsDM& dm = Dm();
    PatE->setText(PersonName(dm.OrdNumber(QStringLiteral("ORD_PAT_NO"))));
    OrgE->setText(Name("select ORG_NAME from ORGANIZATIONS where ORG_NO = :No",
                       dm.OrdNumber(QStringLiteral("ORD_ORG_NO"))));
    DivE->setText(Name("select DIV_NAME from DIVISIONS where DIV_NO = :No",
                       dm.OrdNumber(QStringLiteral("ORD_DIV_NO"))));
    CabE->setText(Name("select CAB_CODE from CABINETS where CAB_NO = :No",
                       dm.OrdNumber(QStringLiteral("ORD_CAB_NO"))));
    for (int i = 0; i < 4; ++i)
        DocE[i]->setText(PersonName(dm.OrdNumber(QLatin1String(DocField[i]))));
    NumberE->setText(KeyText(dm.OrdNo()));
    TQuery& udi = dm.UdiQuery();
    auto date = [&udi](const char* f, bool time) {
        const TField& fl = udi.FieldByName(QLatin1String(f));
        if (fl.IsNull())
            return QString();
        return time ? fl.AsDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm"))
                    : fl.AsDateTime().date().toString(QStringLiteral("dd.MM.yyyy"));
    };
    StrtE->setText(date("ORD_STRT", true));
    FiniE->setText(date("ORD_FINI", false));
    PaidE->setText(date("ORD_PAID", false));
    KoE->setText(QString::number(dm.OrdNumber(QStringLiteral("ORD_ARGENCY_FACTOR")), 'g', 12));
    SelectCombo(TrfCB, dm.OrdNumber(QStringLiteral("ORD_TRF_NO")));
    SelectCombo(CurCB, dm.OrdNumber(QStringLiteral("ORD_CRN_NO")));
    ShowPayMethod(dm.OrdNumber(QStringLiteral("ORD_PMT_NO")));
    ProfileCB->setCurrentIndex(ProfileCB->findData(int(dm.OrdNumber(QStringLiteral("ORD_TYPE")))));
    WarrantyCB->setCurrentIndex(
        qMax(0, WarrantyCB->findData(int(dm.OrdNumber(QStringLiteral("ORD_WARRANTY"))))));
    FCurNo = dm.OrdNumber(QStringLiteral("ORD_CRN_NO"));
}

void TOrdWindowForm::showEvent(QShowEvent* event)
{
    if (FShown) {
        TEditorForm::showEvent(event);
        return;
    }
    FShown = true;
    TOrdsDM& dm = Dm();
    ApplyGridFontStyle(this);
    FillLookups();
    if (Tag == 1) {
        // The row stays in the edit buffer until OK stores it, so that no other workstation sees
        // a course nobody has confirmed and a crash leaves none behind. Lines are written under
        // its number meanwhile; a child's commit posts the row first (the opener's hook), so
        // that nothing committed is without its course.
        NewCourseDefaults();
    } else {
        FPosted = true;
    }
    TEditorForm::showEvent(event); // the binder loads the row
    dm.CourseOpened();
    dm.CalcJobsSum();
    dm.CalcStfsSum();
    if (Tag != 1)
        dm.OldOrdText = ChangeLogText(dm.OrdNumber(QStringLiteral("ORD_TOTAL_PRICE")),
                                      dm.OrdNumber(QStringLiteral("ORD_TOTAL_PAY")));
    ShowNames();
    if (dm.OrdNumber(QStringLiteral("ORD_CAB_NO")) != 0)
        OsfCabCB->setChecked(true);
    WriteOffCab = dm.OrdNumber(QStringLiteral("ORD_CAB_NO"));
    OsfCabE->setText(CabE->text());
    SetWriteOffStore(dm.OrdNumber(QStringLiteral("ORD_DIV_NO")));
    setWindowTitle(CourseWindowTitle(FParams.Caption, PatE->text()));
    const QString osfOption = OptionText("OPT_GET_OSF_DOC");
    if (osfOption.isEmpty() || osfOption == u"0")
        SetWriteOffDoc(dm.OrdNumber(QStringLiteral("ORD_DOC1_NO")));
    else if (osfOption == u"1")
        SetWriteOffDoc(MainState().UserPerNo);
    DoneDateE->setText(dm.LineDate.toString(QStringLiteral("dd.MM.yyyy")));
    OsfDateE->setText(dm.LineDate.toString(QStringLiteral("dd.MM.yyyy")));
    SetJobsByDia(false);
    SetStfsByJob(false);
    FStfsStale = FNotesStale = true;
    LeftTabChanged(LeftPC->currentIndex());
    ApplyCommandStates();
    if (Tag != 1)
        CancelBtn->hide();
    ApplyGuards();
    ShowTotals();
    CourseShown();
    FClosedByButton = false;
    SetChanged(false);
}

void TOrdWindowForm::FitListColumn(QTableView* grid, int lastColumn, const char* field)
{
    auto* model = qobject_cast<TQueryModel*>(grid->model());
    if (!model || !model->Query() || !model->Query()->Active())
        return;
    const int column = model->Query()->FindFieldIndex(QLatin1String(field));
    if (column < 0)
        return;
    FitGridColumn(grid, lastColumn, column);
    // A window too narrow for every column keeps the names whole: the list scrolls sideways.
    const int content = GridColumnContentWidth(grid, column);
    if (grid->columnWidth(column) < content)
        grid->setColumnWidth(column, content);
}

void TOrdWindowForm::FitListColumns()
{
    // The specialist of a material line and of a card entry shows whole; the name column takes
    // what is left.
    for (QTableView* grid : {StfG, NoteG}) {
        auto* model = qobject_cast<TQueryModel*>(grid->model());
        if (!model || !model->Query() || !model->Query()->Active())
            continue;
        const int column = model->Query()->FindFieldIndex(QStringLiteral("PER_FULL_NAME"));
        if (column >= 0)
            grid->setColumnWidth(
                column, std::max(grid->columnWidth(column), GridColumnContentWidth(grid, column)));
    }
    FitListColumn(DiaG, 6, "DIA_TEXT");
    FitListColumn(JobG, FParams.JobColumns.isEmpty() ? 14 : int(FParams.JobColumns.size()) - 1,
                  "JOB_NAME");
    FitListColumn(StfG, FParams.StfColumns.isEmpty() ? 11 : int(FParams.StfColumns.size()) - 1,
                  "STUFF_NAME");
    FitListColumn(NoteG, 3, "NOTE_TITLE");
}

bool TOrdWindowForm::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::Resize && FShown &&
        (watched == DiaG || watched == JobG || watched == StfG || watched == NoteG))
        FitListColumns();
    // With a cell being edited the focus is in its editor, not in the grid.
    if (watched == CodeG && e->type() == QEvent::KeyPress && QApplication::focusWidget() == CodeG) {
        switch (static_cast<QKeyEvent*>(e)->key()) {
        case Qt::Key_Insert:
            CodeAddRowBtn->click();
            return true;
        case Qt::Key_Delete:
            CodeDelRowBtn->click();
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (CodeInsBtn->isEnabled())
                AddByCodesClick();
            return true;
        default:
            break;
        }
    }
    return TEditorForm::eventFilter(watched, e);
}

QString TOrdWindowForm::ChangeLogText(double total, double totalKo) const
{
    if (FParams.ChangeLogWithoutKo)
        return QStringLiteral("< %1 >").arg(Money(total));
    return QStringLiteral("< %1 / с КО: %2 >").arg(Money(total), Money(totalKo));
}

bool TOrdWindowForm::event(QEvent* e)
{
    // Once per opening: a warning at every activation would come back each time its own message
    // box gave the focus back to the window.
    if (e->type() == QEvent::WindowActivate && FShown && !FDoc1Warned && FParams.WarnDoc1Option &&
        Dm().OrdNumber(QStringLiteral("ORD_DOC1_NO")) == 0 &&
        OptionText("OPT_GET_ORD_DOC1").isEmpty()) {
        FDoc1Warned = true;
        ShowWarning(FParams.Doc1Warning.isEmpty()
                        ? L("Предупреждение: У Вас не задан параметр \"Настройки частные / Счета / "
                            "Как заполнять специалистов в новом счете\". Чтобы поле "
                            "\"Специалист...\" заполнялось автоматически, рекомендуем задать этот "
                            "параметр в частных настройках.")
                        : FParams.Doc1Warning);
    }
    return TEditorForm::event(e);
}

void TOrdWindowForm::ApplyCommandStates()
{
    TOrdsDM& dm = Dm();
    ApplyCreationRights();
    const bool programme = dm.OrdNumber(QStringLiteral("ORD_ENC_NO")) != 0;
    for (QWidget* w : std::initializer_list<QWidget*>{KoE, TrfCB, PmtCB, JobsSetBtn, JobAddBtn})
        w->setEnabled(w->isEnabled() && !programme);
    Action(QStringLiteral("JobInsItem"))->setEnabled(!programme);
    // The service line editor goes with its button: double click and Enter too.
    FJobEditOff = programme && !FParams.ProgrammeJobEdit;
    JobUpdBtn->setEnabled(JobUpdBtn->isEnabled() && !FJobEditOff);
    Action(QStringLiteral("JobUpdItem"))->setEnabled(!FJobEditOff);
    EncJobsBtn->setEnabled(programme);
    // Own data only: specialist 1 of another person stays.
    if (HasUserFunction(CourseWindowRight::OwnOnly) &&
        dm.OrdNumber(QStringLiteral("ORD_DOC1_NO")) != MainState().UserPerNo)
        DocBtn[0]->setEnabled(false);
    if (HasUserFunction(CourseWindowRight::Doc1Anyway))
        DocBtn[0]->setEnabled(true);
    StdBtn->setEnabled(dm.JobsByDiaMode && !LinesLocked());
    Action(QStringLiteral("JobStdItem"))->setEnabled(dm.JobsByDiaMode && !LinesLocked());
    NormsOneBtn->setEnabled(dm.StfsByJobMode && !LinesLocked());
}

void TOrdWindowForm::ApplyGuards()
{
    TOrdsDM& dm = Dm();
    const QDateTime start = dm.UdiQuery().FieldByName(QStringLiteral("ORD_STRT")).AsDateTime();
    const bool finished = FParams.FinishedLocks && Tag != 1 &&
                          !dm.UdiQuery().FieldByName(QStringLiteral("ORD_FINI")).IsNull();
    const TOrdGuards g =
        OrdEditGuards(Tag == 1, start, dm.OrdClosed() || finished, ServerNow().date(),
                      [](int r) { return HasUserFunction(r); });
    if (g.StartToNow) {
        dm.SetOrdValue(QStringLiteral("ORD_STRT"), ServerNow());
        ShowNames();
    }
    if (g.DatesDisabled) {
        StrtBtn->setEnabled(false);
        DoneDateBtn->setEnabled(false);
    }
    if (g.OkDisabled)
        OKBtn->setEnabled(false);
    // The grids' menu items as the course's kind and the rights left them, for the line kinds
    // a paid course keeps.
    QHash<QAction*, bool> menuStates;
    for (QTableView* grid : {DiaG, JobG, StfG})
        for (QAction* a : grid->actions())
            menuStates.insert(a, a->isEnabled());
    if (g.Locked && g.PaidOnly && !FOpen.LockRefused && FParams.PaidAttributesEditable)
        LockLines();
    else if (g.Locked || FOpen.LockRefused)
        Lock(g.Restriction);
    if (!NotesWritable()) {
        // A course shown for viewing because another workstation holds it: its card entries are
        // viewed too, and none is added, changed or deleted from here.
        for (const char* a : {"NoteInsItem", "NoteUpdItem", "NoteDelItem"})
            Action(QLatin1String(a))->setEnabled(false);
        for (QPushButton* b : {NoteAddBtn, NoteUpdBtn, NoteDelBtn})
            b->setEnabled(false);
    }
    if (g.Locked && g.PaidOnly && !FOpen.LockRefused) {
        const TPaidLineAllowance allowed = PaidLineAllowance();
        dm.AllowPaidLines(dm.OrdNo(), allowed);
        const struct
        {
            QTableView* Grid;
            bool On;
        } grids[] = {{DiaG, allowed.Dias}, {JobG, allowed.Jobs}, {StfG, allowed.Stfs}};
        for (const auto& x : grids) {
            if (!x.On)
                continue;
            x.Grid->setContextMenuPolicy(Qt::ActionsContextMenu);
            for (QAction* a : x.Grid->actions())
                a->setEnabled(menuStates.value(a, true));
        }
        // The lines written are stored with the course, so OK stays for them (and Cancel, where
        // the window shows it, to leave them).
        if (allowed.Any()) {
            OKBtn->setEnabled(true);
            CancelBtn->setEnabled(true);
        }
    }
    if (HasUserFunction(CourseWindowRight::StfsInLocked)) {
        for (QWidget* w : std::initializer_list<QWidget*>{
                 StfAddBtn, StfUpdBtn, StfDelBtn, StfsPage, NormsAllBtn, WriteAllBtn, WriteBtn,
                 GiveWriteBtn, OsfDateBtn, OsfDocCB, OsfCabCB, OsfPlaCB, OsfDocBtn, OsfWarBtn})
            w->setEnabled(true);
        for (const char* a : {"StfInsItem", "StfUpdItem", "StfDelItem", "StfSelAllItem"})
            Action(QLatin1String(a))->setEnabled(true);
    }
}

bool TOrdWindowForm::LinesEditable(TOrdLineKind kind) const
{
    return !LinesLocked() || Dm().PaidLinesAllowed().Allows(kind);
}

bool TOrdWindowForm::JobLineEditable() const
{
    return LinesEditable(TOrdLineKind::Jobs) && !FJobEditOff;
}

bool TOrdWindowForm::KeepEnabledWhenLocked(QWidget* w) const
{
    return FParams.LockedEnabled.contains(w->objectName());
}

void TOrdWindowForm::Lock(const QString& restriction)
{
    FLocked = true;
    if (!restriction.isEmpty())
        ShowWarning(L("Ограничение доступа: ") + restriction);
    // The panels, tabs, splitters and list grids stay for viewing; the commands and fields go.
    for (QWidget* w : findChildren<QWidget*>())
        if ((qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) ||
             qobject_cast<QComboBox*>(w) || w == CodeG) &&
            !KeepEnabledWhenLocked(w))
            w->setEnabled(false);
    TextM->setReadOnly(true);
    for (QTableView* g : {DiaG, JobG, StfG}) {
        g->setContextMenuPolicy(Qt::NoContextMenu);
        for (QAction* a : g->actions())
            a->setEnabled(false);
    }
    for (QAction* a : TextM->actions())
        a->setEnabled(a->objectName() == u"CopyItem" || a->objectName() == u"TextSelAllItem");
    if (Rich)
        Rich->SetReadOnly(true);
    Action(QStringLiteral("UnlockItem"))->setEnabled(HasUserFunction(CourseWindowRight::Unlock));
    OKBtn->setEnabled(false);
    // A course shown for viewing keeps a button to leave it, which stores nothing.
    CancelBtn->setEnabled(true);
    CancelBtn->show();
}

void TOrdWindowForm::LockLines()
{
    FLinesLocked = true;
    // The line pages and their command pages lose their commands; the head, the text and OK stay,
    // and so do the lists' following, moving, printing and export.
    const QList<QWidget*> viewing = {DiaPrintBtn, DiaPrevBtn,  DiaNextBtn,  JobPrevBtn,
                                     JobNextBtn,  JobsByDiaCB, StfsByJobCB, ExcelBtn};
    // The diagnoses' panel may stand on a page of its own (the call card).
    for (QWidget* page : {DiaG->parentWidget(), DiaJobTS, StfTS, JobsPage, StfsPage})
        for (QWidget* w : page->findChildren<QWidget*>())
            if ((qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) ||
                 qobject_cast<QComboBox*>(w) || w == CodeG) &&
                !viewing.contains(w))
                w->setEnabled(false);
    for (QTableView* g : {DiaG, JobG, StfG}) {
        g->setContextMenuPolicy(Qt::NoContextMenu);
        for (QAction* a : g->actions())
            a->setEnabled(false);
    }
}

void TOrdWindowForm::UnlockItemClick()
{
    if (!HasUserFunction(CourseWindowRight::Unlock) || HasUserFunction(CourseWindowRight::ReadOnly))
        return;
    Dm().SetOrdValue(QStringLiteral("ORD_PAID"), QVariant());
    PaidE->clear();
    FLocked = false;
    FLinesLocked = false;
    for (QWidget* w : findChildren<QWidget*>())
        w->setEnabled(true);
    TextM->setReadOnly(false);
    for (QTableView* g : {DiaG, JobG, StfG}) {
        g->setContextMenuPolicy(Qt::ActionsContextMenu);
        for (QAction* a : g->actions())
            a->setEnabled(true);
    }
    for (QAction* a : TextM->actions())
        a->setEnabled(true);
    if (Rich)
        Rich->SetReadOnly(false);
    ApplyCommandStates();
    CheckBtn->setEnabled(true);
    Modified();
}

// --- OK, Cancel, closing
// ------------------------------------------------------------------------------

bool TOrdWindowForm::RequiredFieldsFilled() const
{
    TOrdsDM& dm = Dm();
    return !DocE[0]->text().isEmpty() && TrfCB->currentIndex() >= 0 && CurCB->currentIndex() >= 0 &&
           PmtCB->currentIndex() >= 0 && dm.OrdNumber(QStringLiteral("ORD_DOC1_NO")) != 0 &&
           dm.OrdNumber(QStringLiteral("ORD_TRF_NO")) != 0 &&
           dm.OrdNumber(QStringLiteral("ORD_PMT_NO")) != 0;
}

bool TOrdWindowForm::CardEntryFieldsFilled() const
{
    return RequiredFieldsFilled() &&
           !Dm().UdiQuery().FieldByName(QStringLiteral("ORD_STRT")).IsNull();
}

bool TOrdWindowForm::Validate()
{
    if (!RequiredFieldsFilled()) {
        ShowWarning(L("Введите все обязательные (подчеркнутые) поля. Для отказа от ввода нажмите "
                      "\"Отмена\""));
        return false;
    }
    // A coefficient typed out of range is never stored; the course is not left with the old one
    // silently.
    return !KoRefused();
}

void TOrdWindowForm::AfterOk()
{
    TOrdsDM& dm = Dm();
    dm.CalcJobsSum();
    dm.CalcStfsSum();
    if (Tag == 1) {
        dm.LogOrderChange(QStringLiteral("I"));
    } else {
        dm.NewOrdText = ChangeLogText(dm.Totals.TotalPrice, dm.Totals.TotalPay);
        dm.LogOrderChange(QStringLiteral("U"));
    }
}

bool TOrdWindowForm::StoreBeforeClosing()
{
    if (Tag == 1)
        return true;
    TOrdsDM& dm = Dm();
    TQuery& udi = dm.UdiQuery();
    try {
        {
            // The store may wait a few seconds for another workstation's lock on the course.
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
            const struct TRestoreCursor
            {
                ~TRestoreCursor() { QGuiApplication::restoreOverrideCursor(); }
            } restore;
            udi.Post();
        }
        return true;
    } catch (const ERecordChanged& e) {
        // Changed or deleted elsewhere (a payment, a line): nothing is stored; the window stays
        // with the user's values over the course as stored now, under the guards that now hold.
        bool exists = true;
        try {
            exists = udi.RefreshEditedRecord();
        } catch (const EDatabaseError&) {
            // read again at the next OK
        }
        ShowError(RecordChangedMessage(e.Message, exists));
        Guarded([&] {
            Binder().Load();
            ShowNames();
            RefreshDias();
            RefreshJobs();
            if (!FStfsStale)
                RefreshStfs();
            if (exists)
                ApplyGuards();
            else
                Lock(QString());
            return true;
        });
    } catch (const EDatabaseError& e) {
        ShowError(QStringLiteral("Запись не сохранена: ") + e.Message);
    }
    FStoreRefused = true;
    CancelBtn->setEnabled(true);
    CancelBtn->show();
    SetChanged(true); // what the user entered is still to be stored or left
    return false;
}

void TOrdWindowForm::reject()
{
    // Escape: as Cancel for a new course; an existing course leaves through the close box rule.
    if (Tag == 1) {
        FClosedByButton = true;
        CancelBtnClick();
        return;
    }
    close();
}

void TOrdWindowForm::closeEvent(QCloseEvent* event)
{
    if (FClosedByButton || result() != 0) {
        event->accept();
        return;
    }
    if (Tag == 1 || FParams.CloseBoxCancels || FStoreRefused ||
        HasUserFunction(CourseWindowRight::ReadOnly)) {
        const int r =
            Tag == 1 || FParams.CloseBoxCancels || FStoreRefused ? CancelModalResult(Changed()) : 2;
        if (r == 0) {
            event->ignore();
            return;
        }
        FClosedByButton = true;
        done(r);
        event->accept();
        return;
    }
    // An existing course closed with the close box is stored, with its "U" row.
    FClosedByButton = true;
    Binder().Store();
    if (!Binder().CheckTextWidths()) {
        FClosedByButton = false;
        event->ignore();
        return;
    }
    BeginEditorOkWrites(this);
    AfterOk();
    done(1);
    if (result() != 1) {
        event->ignore();
        return;
    }
    event->accept();
}

void TOrdWindowForm::done(int result)
{
    if (result == 0)
        return;
    if (result == 1 && !StoreBeforeClosing()) {
        // The refused OK leaves nothing of its own behind: its change rows go.
        Guarded([&] {
            UndoEditorOkWrites(this);
            return true;
        });
        FClosedByButton = false;
        return;
    }
    FClosedByButton = true;
    if (FDiasSel)
        FDiasSel->close();
    // What this window allowed in its paid course ends with it.
    Dm().AllowPaidLines(0, {});
    QDialog::done(result);
}
