// The stock overview: its commands on inventories, documents and lines.
#include "warehouse/overview/OsfsForm.h"
#include "warehouse/overview/OsfsFormParts.h"

#include "clients/card/PatCard.h"
#include "core/db/Database.h"
#include "core/db/Query.h"
#include "core/db/QueryModel.h"
#include "core/lib/BaseLib.h"
#include "core/lib/BaseLibEdit.h"
#include "core/lib/Lib.h"
#include "core/lib/LibPickers.h"
#include "core/lib/Localization.h"
#include "core/lib/Messages.h"
#include "core/report/Report.h"
#include "core/shell/FormsRegistry.h"
#include "core/shell/Main.h"
#include "core/shell/MainState.h"
#include "core/shell/PreData.h"
#include "core/shell/RecordOpeners.h"
#include "core/shell/UserRights.h"
#include "core/ui/BaseLibWindows.h"
#include "core/ui/Dialogs.h"
#include "core/ui/LibWidgets.h"
#include "core/ui/ListExport.h"
#include "core/ui/PickDate.h"
#include "warehouse/StockUi.h"
#include "warehouse/documents/StockDocs.h"
#include "warehouse/ledger/StockState.h"
#include "warehouse/lots/LotPick.h"
#include "warehouse/lots/ParEdit.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <map>

using namespace OsfsFormParts;

// --- commands
// -------------------------------------------------------------------------------------

void TOsfsForm::SyncStartWithInventory()
{
    // Without the inventory mode the start date is an ordinary field again. It is unlocked, but
    // its text stays as it was, so the last inventory date remains until the user changes it.
    if (!OsfForWsfRB || !OsfForWsfRB->isChecked()) {
        DateSE->setReadOnly(false);
        return;
    }
    TQuery& wsf = WsfList();
    // The start comes from the current row of the inventory list, which may never have been opened
    // if its tab was not shown. It is therefore brought up to date first.
    if (FWsfStale || !wsf.Active())
        RefreshWsfs();
    // With no inventory row, or a row without a date, there is nothing to pin the start to. The
    // field is left editable, so the user is not stuck with a date he cannot change.
    if (!wsf.Active() || wsf.IsEmpty() || wsf.FieldByName(QStringLiteral("WSF_DATE")).IsNull()) {
        ShowMessage(GetMes(1205));
        DateSE->setReadOnly(false);
        return;
    }
    // FRefreshing is raised while code, not the user, changes the filter controls; the callers
    // then refresh the lists themselves. It is a counter, so this nests inside a caller that has
    // already raised it.
    ++FRefreshing;
    DateSE->setText(DateText(wsf.FieldByName(QStringLiteral("WSF_DATE")).AsDate()));
    ByDateCB->setChecked(true);
    --FRefreshing;
    DateSE->setReadOnly(true);
}

// Only the sign of step matters: a negative value goes one row back, anything else, zero included,
// one row forward. A step of -3 still moves a single row.
void TOsfsForm::StepInventory(int step)
{
    ++FRefreshing;
    OsfForWsfRB->setChecked(true);
    --FRefreshing;
    TQuery& wsf = WsfList();
    // A stale list is requeried before the move, not after it, because the requery may put the
    // cursor elsewhere.
    if (FWsfStale || !wsf.Active())
        RefreshWsfs();
    if (wsf.Active()) {
        if (step < 0)
            wsf.Prior();
        else
            wsf.Next();
    }
    // The order matters: the cursor has moved, now the start date is taken from the new row, and
    // only then are the movements queried with that date as their filter.
    SyncStartWithInventory();
    RefreshOsfs();
}

bool TOsfsForm::NewInventoryFromTotals()
{
    // The closing totals are proposed for one material, and PrepareNewDocPresets passes StfNo on
    // only while this filter is ticked. Without it the proposal would have no material.
    if (!ByStfCB->isChecked())
        return false;
    PrepareNewDocPresets();
    TStockContext& c = StockState().Context;
    const QDate end = QDate::fromString(DateFE->text().trimmed(), QStringLiteral("dd.MM.yyyy"));
    // An empty or unreadable end of the period falls back to today, so the new row gets a valid
    // date in either case.
    c.DocDate = end.isValid() ? end : QDate::currentDate();
    c.ProposedStoreQnt = FTotals.StoreClose;
    c.ProposedOnHandQnt = FTotals.OnHandClose;
    const bool stored = FDm->InsertInventoryRow();
    // The material preset lives in the shared stock state. It is cleared whether or not the row
    // was stored, so that a later insert does not inherit it.
    c.PresetStfNo = 0;
    // Lists are only marked here, not queried. A cancelled editor changes nothing, so it leaves
    // them as they are.
    if (stored)
        MarkTabsStale();
    return stored;
}

// Adds a row dated today with the filters as presets. The caller, Wsf1Command, marks the lists
// stale and refreshes them.
bool TOsfsForm::AddInventoryRow()
{
    StockState().Context.DocDate = QDate::currentDate();
    PrepareNewDocPresets();
    // The proposed quantities stay in the shared state after NewInventoryFromTotals or
    // SvoToInventory, and PrepareNewDocPresets does not touch them. Zeroing them keeps an old
    // balance from being offered for another material.
    StockState().Context.ProposedStoreQnt = 0;
    StockState().Context.ProposedOnHandQnt = 0;
    return FDm->InsertInventoryRow();
}

bool TOsfsForm::SvoToInventory()
{
    const QList<int> rows = SelectedRowsInOrder(Grid(SvoTab));
    if (rows.isEmpty() || !FSvo->Active()) {
        ShowMessage(U("Записи в оборотной ведомости не выделены. Чтобы занести результаты "
                      "в инвентаризацию, выделите записи в оборотной ведомости с помощью "
                      "клавиш <Ctrl> + щелчок мыши или <Shift> + стрелки."));
        return false;
    }
    // Each row read before the first editor: the editors' refreshes leave the sheet alone.
    struct TProposal
    {
        double StfNo, Store, OnHand;
    };
    QList<TProposal> proposals;
    for (int row : rows)
        proposals << TProposal{Num(*FSvo, row, "STUFF_NO"), Num(*FSvo, row, "DIF_DEBGIV"),
                               Num(*FSvo, row, "DIF_GIVKRE")};
    bool stored = false;
    for (const TProposal& p : proposals) {
        // The presets are rebuilt for every material, and before the values below:
        // PrepareNewDocPresets writes PresetStfNo from the material filter and would overwrite the
        // one set for this row.
        PrepareNewDocPresets();
        TStockContext& c = StockState().Context;
        c.DocDate = ParseDateText(DateWsfE->text());
        c.PresetStfNo = p.StfNo;
        c.ProposedStoreQnt = p.Store;
        c.ProposedOnHandQnt = p.OnHand;
        // A row that was not stored does not stop the loop. With three materials selected and the
        // second one refused, the other two are stored and the result is true.
        if (FDm->InsertInventoryRow())
            stored = true;
        c.PresetStfNo = 0;
    }
    // The inventory has two stale flags: FWsfStale is tested by the commands that use the list
    // from other tabs, FStale belongs to the tab itself. Both must be set, or one of the two users
    // would go on with the old rows.
    FWsfStale = true;
    FStale[WsfTab] = true;
    RefreshTab(SvoTab);
    return stored;
}

bool TOsfsForm::InventoryToLots()
{
    // The selection is tested here because SelectedKeys falls back to the current row when nothing
    // is selected. This command must not convert a row the user did not mark.
    if (SelectedRowsInOrder(Grid(WsfTab)).isEmpty()) {
        ShowMessage(GetMes(1208));
        return false;
    }
    TQuery& list = WsfList();
    if (!list.Active() || list.IsEmpty() || list.FieldByName(QStringLiteral("WSF_NO")).IsNull())
        return false;
    // The keys are collected before the question and the conversion, so the loop no longer depends
    // on the grid's selection or the list's cursor.
    const QList<double> keys = SelectedKeys(WsfTab, "WSF_NO");
    if (!AskYesNo(GetMes(1209) + GetMes(1210)))
        return false;
    for (double k : keys)
        FDm->ConvertInventoryToLots(FDm->Database(), k);
    MarkTabsStale();
    RefreshTab(WsfTab);
    return true;
}

bool TOsfsForm::PickPeriodDate(QLineEdit* edit)
{
    bool picked = false;
    // A read-only start date is pinned to an inventory row by SyncStartWithInventory, so the
    // calendar is not opened for it.
    if (!edit->isReadOnly() && PickEditDate(edit)) {
        picked = true;
        if (edit == DateFE)
            Date2E->setText(DateFE->text());
        // This may set the start anew from the inventory row and tick ByDateCB, so it has to run
        // before the box is tested below.
        SyncStartWithInventory();
        // When the box is already ticked, setting it again would signal no change, so the lists
        // are refreshed directly. Otherwise ticking it is what brings the new period into the
        // filters.
        if (ByDateCB->isChecked())
            InitRefreshAll();
        else
            ByDateCB->setChecked(true);
    }
    // "На дату:" of the turnover sheet follows the end of the period, also after Cancel.
    if (edit == DateFE)
        DateWsfE->setText(DateFE->text());
    return picked;
}

bool TOsfsForm::PickViewDate()
{
    // The calendar works on a temporary edit that starts with the current start date. After Cancel
    // the period is untouched, since both real edits are written only once a day was chosen.
    QLineEdit day;
    day.setText(DateSE->text());
    if (!PickEditDate(&day))
        return false;
    // Both dates and the tick change together under the raised counter, followed by one refresh
    // for the finished period.
    ++FRefreshing;
    DateSE->setText(day.text());
    DateFE->setText(day.text());
    ByDateCB->setChecked(true);
    --FRefreshing;
    InitRefreshAll();
    return true;
}

void TOsfsForm::SvoClicked()
{
    if (!FSvo->Active() || FSvo->IsEmpty() || !FWsf1->Active())
        return;
    const double wsf = FSvo->FieldByName(QStringLiteral("WSF_NO")).AsFloat();
    // Zero means the material has no inventory row behind it; the lower grid then keeps its
    // current row.
    if (wsf != 0)
        FWsf1->Locate(QStringLiteral("WSF_NO"), wsf);
}

void TOsfsForm::Wsf1Clicked()
{
    if (!FWsf1->Active() || FWsf1->IsEmpty() || !FSvo->Active())
        return;
    // The way back goes by material, not by inventory number: the sheet row with the same STUFF_NO
    // becomes current.
    const double stf = FWsf1->FieldByName(QStringLiteral("WSF_STF_NO")).AsFloat();
    if (stf != 0)
        FSvo->Locate(QStringLiteral("STUFF_NO"), stf);
}

// Runs an inventory command from the small grid. Any value other than 0 and 1 ends in the delete
// branch, so callers must pass only the three listed values.
bool TOsfsForm::Wsf1Command(int command)
{
    bool done = false;
    if (command == 0) {
        done = AddInventoryRow();
    } else {
        // The stock module edits the row of its inventory list: the one current here.
        if (!FWsf1->Active() || FWsf1->IsEmpty())
            return false;
        TQuery& list = WsfList();
        if (FWsfStale || !list.Active())
            RefreshWsfs();
        // The two inventory lists are separate queries, so the row is looked up by key in the main
        // one. If it is not there, nothing is changed or deleted; going on would act on whatever
        // row happened to be current.
        if (!list.Locate(QStringLiteral("WSF_NO"),
                         FWsf1->FieldByName(QStringLiteral("WSF_NO")).AsFloat()))
            return false;
        done = command == 1 ? FDm->UpdateInventoryRow() : FDm->DeleteInventoryRow();
    }
    // An inventory row can affect balances shown on several tabs, so all are marked, while only
    // the sheet the user is looking at is queried now.
    if (done) {
        MarkTabsStale();
        RefreshTab(SvoTab);
    }
    return done;
}

void TOsfsForm::UpdateLineButtons()
{
    const bool line = FOsf->Active() && !FOsf->IsEmpty();
    const auto has = [this, line](const char* field) {
        return line && CurrentNumber(*FOsf, field) != 0;
    };
    OpenOsbBtn->setEnabled(has("OSF_OSB_NO"));
    // The course needs both an order and a client. A line with a client but order number 0 enables
    // UpdatePatientBtn and leaves OpenPatBtn disabled.
    OpenPatBtn->setEnabled(has("OSF_ORD_NO") && has("OSF_PAT_NO"));
    UpdatePatientBtn->setEnabled(has("OSF_PAT_NO"));
}

bool TOsfsForm::TakeFromList(TTakeKind kind)
{
    // The user's own specialist filter (right 100024) stays as it is.
    if (kind == TTakeKind::Doc && !ByDocCB->isEnabled())
        return false;
    const TTab tab = CurrentTab();
    TQuery* list = static_cast<TQueryModel*>(FModels[size_t(tab)])->Query();
    if (tab == SvoTab && kind != TTakeKind::Stf)
        list = FWsf1.get(); // the holders of the turnover sheet are its inventory rows'
    // Maps the wanted value and the tab to a field name. An empty name means the tab has no such
    // value: Pat on the lots tab, for example, ends in false below without touching any filter.
    const auto field = [&]() -> QString {
        switch (kind) {
        case TTakeKind::Stf:
            return tab == SclTab || tab == ParTab ? QStringLiteral("PAR_STF_NO")
                   : tab == SvoTab                ? QStringLiteral("STUFF_NO")
                   : tab == WsfTab                ? QStringLiteral("WSF_STF_NO")
                   : tab == OsfTab                ? QStringLiteral("OSF_STF_NO")
                                                  : QString();
        case TTakeKind::Doc:
            return tab == OsfTab                    ? QStringLiteral("OSF_DOC_NO")
                   : tab == SvoTab || tab == WsfTab ? QStringLiteral("WSF_DOC_NO")
                                                    : QString();
        case TTakeKind::Cab:
            return tab == OsfTab                    ? QStringLiteral("OSF_CAB_NO")
                   : tab == SvoTab || tab == WsfTab ? QStringLiteral("WSF_CAB_NO")
                                                    : QString();
        case TTakeKind::Pat:
            return tab == OsfTab ? QStringLiteral("OSF_PAT_NO") : QString();
        case TTakeKind::Par:
            return tab == SclTab || tab == ParTab ? QStringLiteral("PAR_NO")
                   : tab == OsfTab                ? QStringLiteral("OSF_PAR_NO")
                                                  : QString();
        }
        return {};
    }();
    if (field.isEmpty() || !list || !list->Active() || list->IsEmpty() || !list->HasField(field))
        return false;
    // A key of 0 counts as "no value". The check comes before any filter member or edit is
    // changed, so a refused take leaves the filters as they were.
    const double key = list->FieldByName(field).AsFloat();
    if (key == 0)
        return false;
    QCheckBox* box = nullptr;
    switch (kind) {
    case TTakeKind::Stf: {
        // Key, name, unit and threshold are set before the box is ticked, because ticking it may
        // query the lists with these values at once.
        StfNo = key;
        QString unit;
        StfE->setText(StockNames::StuffName(key, &unit));
        UnitE1->setText(unit);
        StoreThreshold = 10;
        box = ByStfCB;
        break;
    }
    case TTakeKind::Doc:
        DocNo = key;
        DocE->setText(StockNames::PersonName(key));
        box = ByDocCB;
        break;
    case TTakeKind::Cab:
        CabNo = key;
        CabE->setText(StockNames::CabinetCode(key));
        box = ByCabCB;
        break;
    case TTakeKind::Pat:
        PatNo = key;
        PatE->setText(StockNames::PersonName(key));
        box = ByPatCB;
        break;
    case TTakeKind::Par:
        // A lot has no key member; the edit's text is the key. The cast to an integer matters:
        // QString::number on a double keeps six significant digits, so 1234567 would become
        // 1.23457e+06.
        ParE->setText(QString::number(qint64(key)));
        box = ByParCB;
        break;
    }
    if (box->isChecked())
        InitRefreshAll();
    else
        box->setChecked(true);
    return true;
}

// Returns 0 for a closed or empty list, so callers can treat "no row" and "no number" alike with
// one comparison.
double TOsfsForm::CurrentNumber(TQuery& list, const char* field) const
{
    if (!list.Active() || list.IsEmpty())
        return 0;
    return list.FieldByName(QLatin1String(field)).AsFloat();
}

// Gives the keys of the selected rows, or of the current row when none is selected. Commands that
// must not act on an unmarked row check the selection themselves beforehand.
QList<double> TOsfsForm::SelectedKeys(TTab tab, const char* keyField)
{
    TQuery* list = static_cast<TQueryModel*>(FModels[size_t(tab)])->Query();
    QList<double> keys;
    if (!list || !list->Active() || list->IsEmpty())
        return keys;
    const int col = list->FindFieldIndex(QLatin1String(keyField));
    const QList<int> rows = SelectedRowsInOrder(Grid(tab));
    if (rows.isEmpty())
        keys << list->FieldByName(QLatin1String(keyField)).AsFloat();
    for (int r : rows)
        keys << list->Value(r, col).toDouble();
    return keys;
}

// Copies the window's filters into the shared stock state that the editors start from. The
// document date and the proposed quantities are not set here; callers that need them set them
// separately.
void TOsfsForm::PrepareNewDocPresets()
{
    TStockState& st = StockState();
    const TFilterOptions opt = TFilterOptions::FromSettings();
    // The division chosen in the navigator wins over the one in the settings. With 0 in the
    // navigator and 7 in the settings, the store is 7.
    const double store = NavigatorState().CurDivNo != 0 ? NavigatorState().CurDivNo : opt.DivNo;
    st.LineDefaults.CurrentStore = store;
    st.Context.PresetDivNo = store;
    // The key members keep their last value after a filter is unticked, so the tick decides.
    // Material and specialist become 0 without it, whereas the room and PresetPmtNo fall back to
    // the user's settings.
    st.Context.PresetStfNo = ByStfCB->isChecked() ? StfNo : 0;
    st.Context.PresetDocNo = ByDocCB->isChecked() ? DocNo : 0;
    st.Context.PresetCabNo = ByCabCB->isChecked() ? CabNo : opt.CabNo;
    st.Context.PresetPlaNum = ByPlaCB->isChecked() ? PlaE->text() : QString();
    st.Context.PresetPmtNo = ByPmtCB->isChecked() ? ComboKey(PmtDBC) : st.Options.PmtNo;
    st.LineDefaults.CurNo = st.Options.CalcCurNo;
    st.Context.PresetCurNo = st.Options.CalcCurNo;
    TOsfsFilter f = Filter();
    st.Context.ByDivFilter = f.ByDiv;
    st.Context.ByDocFilter = f.ByDoc;
    st.Context.ByCabFilter = f.ByCab;
    st.Context.ByPlaFilter = f.ByPla;
}

bool TOsfsForm::NewDocument(const QString& type)
{
    PrepareNewDocPresets();
    // The list is handed to the document framework, so it has to be open before the call.
    if (!OsbList().Active())
        RefreshOsbs();
    const bool stored = NewStockDocument(type, &OsbList());
    if (stored) {
        MarkTabsStale();
        // MarkTabsStale has just marked the documents list too. That list took part in the call
        // itself, so its mark is taken back and only its columns and total are renewed.
        FStale[OsbTab] = false;
        ShowColumns(OsbTab);
        ShowDocumentsTotal();
    }
    return stored;
}

bool TOsfsForm::OpenCurrentDocument()
{
    const double osb = CurrentNumber(OsbList(), "OSB_NO");
    if (osb == 0)
        return false;
    const bool stored = OpenStockDocument(osb, &OsbList());
    // The other tabs are marked whatever the editor returned, unlike in NewDocument, where a
    // document that was not stored changes nothing.
    MarkTabsStale();
    FStale[OsbTab] = false;
    ShowColumns(OsbTab);
    return stored;
}

bool TOsfsForm::OpenMoveAs(const QString& headerType)
{
    TQuery& list = OsbList();
    // Only a transfer can be opened through another type's editor; any other document type is
    // refused without a message.
    if (!list.Active() || list.IsEmpty() ||
        list.FieldByName(QStringLiteral("OSB_TYPE")).AsString() != QLatin1String("MOV"))
        return false;
    const TStockDocKind* kind = StockDocEditor(headerType);
    if (!kind) {
        ShowMessage(U("Окно документов этого вида (%1) пока недоступно.").arg(headerType));
        return false;
    }
    // The mode is shared state and applies only while this editor is open. It is cleared after a
    // normal return and after an exception alike, or the next document would be opened in transfer
    // mode.
    StockState().StockDocMode = QStringLiteral("MOV");
    const double osb = list.FieldByName(QStringLiteral("OSB_NO")).AsFloat();
    bool stored = false;
    try {
        stored = UpdateViaFormKey(FDm->UdiOsbQuery(), &list, FDm->Database(),
                                  QStringLiteral("OSB_NO"), kind->Header, osb);
    } catch (...) {
        StockState().StockDocMode.clear();
        throw;
    }
    StockState().StockDocMode.clear();
    MarkTabsStale();
    return stored;
}

bool TOsfsForm::CopyCurrentDocument(TStockCopy kind)
{
    TQuery& list = OsbList();
    if (!list.Active() || list.IsEmpty())
        return false;
    const QString type = list.FieldByName(QStringLiteral("OSB_TYPE")).AsString();
    if (!CopyOfferedFor(kind, type)) {
        // The texts are picked by the numeric value of kind, so their order must follow the order
        // of TStockCopy. A new kind of copy needs its text here as well.
        static const char* const sources[] = {"Приходный ордер", "Накладную перемещения",
                                              "Накладную выдачи"};
        ShowWarning(U("Эта копия делается только из документа \"%1\".").arg(U(sources[int(kind)])));
        return false;
    }
    double newKey = 0;
    try {
        // A database error is shown and ends the command before any list is marked stale or
        // requeried.
        newKey = FDm->CopyDocument(kind, list.FieldByName(QStringLiteral("OSB_NO")).AsFloat(),
                                   list.FieldByName(QStringLiteral("OSB_TO_DIV_NO")).AsFloat());
    } catch (const EDatabaseError& e) {
        ShowError(e.Message);
        return false;
    }
    MarkTabsStale();
    ++FRefreshing;
    RefreshOsbs();
    --FRefreshing;
    // The copy appears in the list only after the requery, so the cursor is moved to the new key
    // last.
    list.Locate(QStringLiteral("OSB_NO"), newKey);
    return true;
}

bool TOsfsForm::DeleteSelectedDocuments()
{
    TQuery& list = OsbList();
    if (!list.Active() || list.IsEmpty())
        return false;
    QList<TDocToDelete> docs;
    const int keyCol = list.FindFieldIndex(QStringLiteral("OSB_NO"));
    const int dateCol = list.FindFieldIndex(QStringLiteral("OSB_DATE"));
    QList<int> rows = SelectedRowsInOrder(Grid(OsbTab));
    // With nothing selected the current document is taken. RecNo counts from 1 and the rows from
    // 0, so record 5 is row 4.
    if (rows.isEmpty())
        rows << list.RecNo() - 1;
    // Keys and dates are read before the question, and the deletion works on these copies, not on
    // the grid.
    for (int r : rows)
        docs << TDocToDelete{list.Value(r, keyCol).toDouble(), list.Value(r, dateCol).toDate()};
    if (!AskYesNo(U("Выделенные накладные будут навсегда удалены из базы данных. При удалении "
                    "НАКЛАДНОЙ будут удалены также и все связанные с ней записи о движении "
                    "материалов. Удалить выделенные НАКЛАДНЫЕ ?")))
        return false;
    if (!DeleteStockDocuments(FDm->Database(), docs))
        return false;
    // The selection is by row position. Left in place, it would mark whichever documents move into
    // those rows after the requery.
    Grid(OsbTab)->clearSelection();
    MarkTabsStale();
    RefreshOsbs();
    return true;
}

bool TOsfsForm::OpenLineDocument()
{
    const double osb = CurrentNumber(*FOsf, "OSF_OSB_NO");
    if (osb == 0)
        return false;
    // The number of the current line is left in the shared state for the document's editor. It is
    // reset on both ways out, so a document opened later from elsewhere does not look for this
    // line.
    StockState().FocusOsfNo = CurrentNumber(*FOsf, "OSF_NO");
    bool stored = false;
    try {
        // No list is passed, because the current list here holds lines, not documents. A stored
        // change is therefore brought in by refreshing everything.
        stored = OpenStockDocument(osb, nullptr);
    } catch (...) {
        StockState().FocusOsfNo = 0;
        throw;
    }
    StockState().FocusOsfNo = 0;
    if (stored)
        InitRefreshAll();
    return stored;
}

bool TOsfsForm::OpenLineClient(bool atCourse)
{
    const double pat = CurrentNumber(*FOsf, "OSF_PAT_NO");
    if (pat == 0)
        return false;
    if (!ClientModuleExists()) {
        ShowMessage(ClientsListClosedText());
        return false;
    }
    // The card takes its starting order and page from globals, so they are set just before it
    // opens and reset afterwards, also on an exception. Otherwise the next card would open at this
    // course.
    if (atCourse) {
        CardStartOrderNo = CurrentNumber(*FOsf, "OSF_ORD_NO");
        CardStartPage = QStringLiteral("PerOrdTS");
    }
    bool stored = false;
    try {
        stored = OpenClientCard(pat);
    } catch (...) {
        CardStartOrderNo = 0;
        CardStartPage.clear();
        throw;
    }
    CardStartOrderNo = 0;
    CardStartPage.clear();
    // A stored card refreshes the movements, except when it was opened at the course with LiveCB
    // unticked. The result is true in that case too.
    if (stored && (!atCourse || LiveCB->isChecked()))
        RefreshTab(OsfTab);
    return stored;
}

bool TOsfsForm::ConfirmAdmin() const
{
    if (IsAdmin)
        return true;
    ShowWarning(U("Команда доступна только администратору."));
    return false;
}

bool TOsfsForm::DeleteLineAsAdmin()
{
    if (!ConfirmAdmin() || !FOsf->Active() || FOsf->IsEmpty())
        return false;
    // The question names the document and the order the line refers to, so the administrator sees
    // what else is tied to it.
    if (!AskYesNo(U("Выбранная запись имеет ссылки на накладную <%1> и счет <%2>. Вы хотите "
                    "удалить эту запись?")
                      .arg(FOsf->FieldByName(QStringLiteral("OSF_OSB_NO")).AsString(),
                           FOsf->FieldByName(QStringLiteral("OSF_ORD_NO")).AsString())))
        return false;
    DeleteByKey(FDm->UdiQuery(), nullptr, QStringLiteral("OSF_NO"), CurrentNumber(*FOsf, "OSF_NO"),
                FDm->Database());
    MarkTabsStale();
    RefreshTab(OsfTab);
    return true;
}

bool TOsfsForm::BindSelectedLines()
{
    if (!ConfirmAdmin())
        return false;
    if (!FOsf->Active() || FOsf->IsEmpty()) {
        ShowMessage(U("Список для выполнения действия пуст"));
        return false;
    }
    // A real selection is required: SelectedKeys would otherwise bind the current row alone.
    if (!HasSelectedRows(Grid(OsfTab)))
        return false;
    if (!AskYesNo(
            U("Разнести выделенные операции ПО ПАРТИЯМ? Эту служебную операцию рекомендуем "
              "проводить ЗДЕСЬ только для операций ПРИХОДА (см. фильтр \"Приходные\"). Для выбора "
              "операций без партий используйте фильтр \"Не привязанные к партиям\". Операции "
              "ВЫДАЧИ будут привязаны без учета текущих остатков по партиям (только по цене). "
              "Операции РАСХОДА будут ПРОИГНОРИРОВАНЫ. Операции выдачи и расхода лучше привязывать "
              "к партиям в соответствующей накладной-требовании или акте списания (там "
              "контролируются остатки). Продолжить операцию?")))
        return false;
    try {
        BindLinesToLots(FDm->Database(), SelectedKeys(OsfTab, "OSF_NO"));
    } catch (const EDatabaseError& e) {
        ShowError(e.Message);
        return false;
    }
    // Marked before the question, so a user who declines the refresh still gets a fresh list the
    // next time the tab asks for one.
    MarkTabsStale();
    if (AskYesNo(U("Операция автоматической разноски по партиям закончена. Обновить список?")))
        RefreshTab(OsfTab);
    return true;
}

bool TOsfsForm::UnbindSelectedLines()
{
    if (!ConfirmAdmin() || !FOsf->Active() || FOsf->IsEmpty())
        return false;
    if (!AskYesNo(U("Открепить выделенные операции от партий?")))
        return false;
    try {
        // No check for a selection is made here, unlike in BindSelectedLines: with nothing marked,
        // the current line is the one unbound.
        UnbindLinesFromLots(FDm->Database(), SelectedKeys(OsfTab, "OSF_NO"));
    } catch (const EDatabaseError& e) {
        ShowError(e.Message);
        return false;
    }
    MarkTabsStale();
    RefreshTab(OsfTab);
    return true;
}

bool TOsfsForm::ExportPackage()
{
    const double osb = CurrentNumber(OsbList(), "OSB_NO");
    // An empty hook means no exchange module has installed itself. This is tested before the
    // document number, so the user gets the explanation even when the list is empty.
    if (!OsfsExchangeHooks().ExportDocument) {
        ShowMessage(U("Экспорт накладных в пакеты обмена в этой версии недоступен."));
        return false;
    }
    if (osb == 0)
        return false;
    return OsfsExchangeHooks().ExportDocument(this, osb);
}

bool TOsfsForm::ImportPackage()
{
    if (!OsfsExchangeHooks().ImportDocuments) {
        ShowMessage(U("Импорт накладных из пакетов обмена в этой версии недоступен."));
        return false;
    }
    const bool imported = OsfsExchangeHooks().ImportDocuments(this);
    if (imported) {
        MarkTabsStale();
        // The import can be started from whichever tab is shown, so that tab is queried at once
        // and the others when they are next opened.
        RefreshTab(CurrentTab());
    }
    return imported;
}
