// The stock overview: its state read from the window, and refreshing its lists.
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
#include <QMdiSubWindow>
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

// --- state ---------------------------------------------------------------------------------------

TOsfsFilter TOsfsForm::Filter() const
{
    // Everything is read from the widgets and the navigator at the moment of the call and nothing
    // is kept, so two calls can differ if the user changed a box or a list row between them. The
    // value behind an unticked box is still passed; the By flag beside it tells whether it counts.
    TOsfsFilter f;
    f.ByDate = ByDateCB->isChecked();
    f.DateSText = DateSE->text();
    f.DateFText = DateFE->text();
    const TNavigatorState& nav = NavigatorState();
    // The division comes from the main window's navigator, not from a control of this window, so a
    // change there alters the next refresh of these lists.
    f.ByDiv = nav.ByDiv;
    f.DivNo = nav.CurDivNo;
    f.WithChildren = nav.ByChild;
    f.ByDoc = ByDocCB->isChecked();
    f.DocNo = DocNo;
    f.ByCab = ByCabCB->isChecked();
    f.CabNo = CabNo;
    // The tick alone is not enough: blank or space-only text leaves this condition off. The
    // payment kind below works alike, with a combo key of 0 counting as no choice.
    f.ByPla = ByPlaCB->isChecked() && !PlaE->text().trimmed().isEmpty();
    f.PlaText = PlaE->text();
    f.ByStf = ByStfCB->isChecked();
    f.StfNo = StfNo;
    f.ByPmt = ByPmtCB->isChecked() && ComboKey(PmtDBC) != 0;
    f.PmtNo = ComboKey(PmtDBC);
    // Two conditions must hold: the box is ticked and the user has the right. Without the right
    // the flag stays false whatever the box shows.
    f.ShowHidden = BlackCB->isChecked() && HasUserFunction(StockRights::SeeHiddenPayment);
    f.ByPat = ByPatCB->isChecked();
    f.PatNo = PatNo;
    f.ByPar = ByParCB->isChecked();
    f.ParText = ParE->text();
    // TypeBoxes and TypeCodes run in parallel, so the box at index i must stand for the code at
    // index i; reordering one without the other filters by the wrong type. With no box ticked
    // nothing is added to Types.
    for (int i = 0; i < 6; ++i)
        if (TypeBoxes[size_t(i)]->isChecked())
            f.Types.insert(QLatin1String(TypeCodes[i]));
    // A subgroup wins over a group when both boxes are ticked. If the subgroup list is closed or
    // empty, the choice falls through to the group, and with neither box ticked Group and SliNo
    // keep the defaults of the structure.
    if (BySubCB->isChecked() && FSub->Active() && !FSub->IsEmpty()) {
        f.Group = TOsfsGroup::SubGroup;
        f.SliNo = FSub->FieldByName(QStringLiteral("SLI_NO")).AsFloat();
    } else if (ByLisCB->isChecked()) {
        f.Group = TOsfsGroup::Group;
        f.SliNo = CurrentGroupNo();
    }
    // The combo's index is cast straight to the enum, so the items of QTypeCB must stand in the
    // order of the TOsfsSearch values.
    f.SearchKind = TOsfsSearch(QTypeCB->currentIndex());
    f.SearchText = SchE->text();
    return f;
}

TOsbPageFilter TOsfsForm::OsbPageFilter() const
{
    // These conditions belong to the documents page alone: RefreshOsbs passes them beside
    // Filter(), while the other pages' statements never receive them.
    TOsbPageFilter p;
    p.ById = ByOsbIDCB->isChecked();
    p.IdText = OsbIDE->text();
    p.ByNumber = ByOsbNumCB->isChecked();
    p.NumberText = OsbNumE->text();
    p.ByOrgFr = ByOrgFrCB->isChecked();
    p.OrgFrNo = OrgFrNo;
    p.ByOrgTo = ByOrgToCB->isChecked();
    p.OrgToNo = OrgToNo;
    p.ByPerFr = ByPerFrCB->isChecked();
    p.PerFrNo = PerFrNo;
    p.ByPerTo = ByPerToCB->isChecked();
    p.PerToNo = PerToNo;
    return p;
}

TSvoOptions TOsfsForm::SvoOptions() const
{
    TSvoOptions o;
    o.UseInventory = UseInvCB->isChecked();
    o.PlusDate = PlusDateCB->isChecked();
    // The third choice is the fallback, not tested by its own button: with neither of the first
    // two radios checked the sheet shows the rows without movement. SclOptions and ParRows choose
    // in the same way.
    o.Rows = BySvoPluRB->isChecked()   ? TSvoRows::WithMovement
             : BySvoAllRB->isChecked() ? TSvoRows::All
                                       : TSvoRows::WithoutMovement;
    o.KindDeb = ByDebSvoCB->isChecked();
    o.KindGiv = ByGivSvoCB->isChecked();
    o.KindKre = ByKreSvoCB->isChecked();
    return o;
}

TSclOptions TOsfsForm::SclOptions() const
{
    TSclOptions o;
    o.Rows = ByParPluRB1->isChecked()   ? TLotRows::WithMovement
             : ByParAllRB1->isChecked() ? TLotRows::All
                                        : TLotRows::WithoutMovement;
    o.OnlyWithBalance = ByNotNullCB->isChecked();
    // The relation travels as the combo's visible text, so changing the wording of the items
    // changes what BuildSclSql receives.
    o.Relation = NotNullE->currentText();
    return o;
}

TParRows TOsfsForm::ParRows() const
{
    return ByParPluRB->isChecked()   ? TParRows::WithMovement
           : ByParAllRB->isChecked() ? TParRows::All
                                     : TParRows::Empty;
}

TOsfsCaptionState TOsfsForm::CaptionState() const
{
    TOsfsCaptionState s;
    // One Filter() call serves the whole caption, so its flags agree with each other. The ByPla
    // and ByPmt marks below follow the ticks themselves, whereas Filter() also asks for a value.
    const TOsfsFilter f = Filter();
    s.ByDate = f.ByDate;
    s.DateSText = DateSE->text();
    s.DateFText = DateFE->text();
    s.ByDiv = f.ByDiv;
    s.DivName = NavigatorState().CurDivName;
    s.ByGroup = f.Group == TOsfsGroup::Group;
    s.BySubGroup = f.Group == TOsfsGroup::SubGroup;
    // The names are read whenever the lists have a row, ticked or not; ByGroup and BySubGroup tell
    // whether they apply. At most one of those two is true, since Filter() picks a single Group
    // value.
    if (FSli->Active() && !FSli->IsEmpty())
        s.GroupName = FSli->FieldByName(QStringLiteral("SLI_NAME")).AsString();
    if (FSub->Active() && !FSub->IsEmpty())
        s.SubGroupName = FSub->FieldByName(QStringLiteral("SLI_NAME")).AsString();
    s.ByStf = f.ByStf, s.StfText = StfE->text();
    s.ByDoc = f.ByDoc, s.DocText = DocE->text();
    s.ByCab = f.ByCab, s.CabText = CabE->text();
    s.ByPla = ByPlaCB->isChecked(), s.PlaText = PlaE->text();
    s.ByPat = f.ByPat, s.PatText = PatE->text();
    s.ByPar = f.ByPar, s.ParText = ParE->text();
    s.ByPmt = ByPmtCB->isChecked(), s.PmtText = PmtDBC->currentText();
    return s;
}

TOsfsForm::TTab TOsfsForm::CurrentTab() const
{
    // The page index is the enum value, here, in SetCurrentTab and in OnTabChanged, so the pages
    // must be added to OsfsPC in the order of TTab.
    return TTab(OsfsPC->currentIndex());
}

void TOsfsForm::SetCurrentTab(TTab tab)
{
    OsfsPC->setCurrentIndex(int(tab));
}

TQuery& TOsfsForm::OsbList()
{
    // The documents, lots and inventory queries come from FDm, whereas FOsf, FScl and FSvo are
    // held by the form. BuildTab gives the same objects to the grids' models, so reopening one of
    // them here refills its page.
    return FDm->TabOsbQuery();
}

TQuery& TOsfsForm::ParList()
{
    return FDm->TabParQuery();
}

TQuery& TOsfsForm::WsfList()
{
    return FDm->TabWsfQuery();
}

QString TOsfsForm::TabTitle(TTab tab) const
{
    return U(ExportTitles[tab]);
}

double TOsfsForm::CurrentGroupNo() const
{
    // 0 stands for "no group" when the list is closed or empty. InitRefreshSub passes that 0 on to
    // its statement instead of reading a field of a missing row.
    if (!FSli->Active() || FSli->IsEmpty())
        return 0;
    return FSli->FieldByName(QStringLiteral("SLI_NO")).AsFloat();
}

// --- refreshing
// -----------------------------------------------------------------------------------

void TOsfsForm::MarkTabsStale()
{
    // The inventory has a second flag because its rows are also needed off their own page: as the
    // opening of the movement totals and in the small grid under the turnover sheet. RefreshWsfs
    // clears both.
    FStale.fill(true);
    FWsfStale = true;
}

void TOsfsForm::InitRefreshAll()
{
    // Setting fields or reopening lists can fire signals that lead back here; while the counter is
    // above zero such a call returns at once, which prevents nested reloads.
    if (FRefreshing)
        return;
    // Only the visible page is queried now. The others keep their stale mark and are loaded by
    // OnTabChanged when the user first goes to them, so a change of filter costs one page and not
    // six.
    MarkTabsStale();
    RefreshTab(CurrentTab());
}

namespace {

// The groups' or subgroups' names beside their codes: the code as wide as it needs in the grid's
// font, the name the rest of the panel, its rows as high as their wrapped names.
void ShowGroupColumns(QTableView* grid, TQueryModel* model, TQuery& list)
{
    ShowGridColumns(
        grid, model, list,
        {{QStringLiteral("SLI_NAME"), U("Наименование")}, {QStringLiteral("SLI_CODE"), U("Код")}});
    // Sections are addressed by the field's position in the query, not by its place in the title
    // list above, so both statements must return SLI_NAME and SLI_CODE.
    QHeaderView* header = grid->horizontalHeader();
    header->setSectionResizeMode(list.FindFieldIndex(QStringLiteral("SLI_NAME")),
                                 QHeaderView::Stretch);
    header->setSectionResizeMode(list.FindFieldIndex(QStringLiteral("SLI_CODE")),
                                 QHeaderView::ResizeToContents);
}

} // namespace

void TOsfsForm::InitRefreshSli()
{
    // Close, new statement, cleared parameters, new parameters, open: the order matters, as values
    // left from the former statement must not be bound to the new one.
    const TStockSql s = BuildSliListSql(Filter());
    FSli->Close();
    FSli->SetSql(s.Sql);
    FSli->ClearParams();
    for (auto it = s.Params.begin(); it != s.Params.end(); ++it)
        FSli->SetParam(it.key(), it.value());
    try {
        ReopenAndLocate(FSli.get(), QStringLiteral("SLI_NO"));
        ShowGroupColumns(SliGrid, FSliModel, *FSli);
    } catch (const EDatabaseError& e) {
        ShowError(e.Message);
    }
    // The subgroups depend on the group now current, so they follow each reload of the groups,
    // also after a failed one.
    InitRefreshSub();
}

void TOsfsForm::InitRefreshSub()
{
    const TStockSql s = BuildSubListSql(CurrentGroupNo());
    FSub->Close();
    FSub->SetSql(s.Sql);
    FSub->ClearParams();
    for (auto it = s.Params.begin(); it != s.Params.end(); ++it)
        FSub->SetParam(it.key(), it.value());
    try {
        ReopenAndLocate(FSub.get(), QStringLiteral("SLI_NO"));
        ShowGroupColumns(SubGrid, FSubModel, *FSub);
    } catch (const EDatabaseError& e) {
        ShowError(e.Message);
    }
}

namespace {

// Sets the statement on the list and reopens it on the row it stood on.
bool Reopen(TQuery& list, const TStockSql& s, const char* key)
{
    const QString keyField = QLatin1String(key);
    double current = 0;
    // The key must be read before Close, while the old row is still there. 0 means there is no row
    // to return to, which covers the first opening, an empty list and a list without the key
    // field.
    if (list.Active() && !list.IsEmpty() && list.HasField(keyField))
        current = list.FieldByName(keyField).AsFloat();
    list.Close();
    list.SetSql(s.Sql);
    list.ClearParams();
    for (auto it = s.Params.begin(); it != s.Params.end(); ++it)
        list.SetParam(it.key(), it.value());
    try {
        list.Open();
        // The result of Locate is not checked: a row that the new filter leaves out is an ordinary
        // outcome, not an error.
        if (current != 0)
            list.Locate(keyField, current);
    } catch (const EDatabaseError& e) {
        // The user sees the message here, and the false tells the caller to leave out the steps
        // that need an open list, such as columns, captions and totals.
        ShowError(e.Message);
        return false;
    }
    return true;
}

} // namespace

void TOsfsForm::RefreshTab(TTab tab)
{
    // A counter rather than a flag, because StepDay raises it too: each raise is paired with its
    // own lowering, and refreshing counts as finished only at zero.
    ++FRefreshing;
    switch (tab) {
    case OsbTab:
        RefreshOsbs();
        break;
    case OsfTab:
        RefreshOsfs();
        break;
    case SclTab:
        RefreshScl();
        break;
    case ParTab:
        RefreshPars();
        break;
    case SvoTab:
        RefreshSvo();
        // The sheet's page also shows the inventory rows in WsfGrid1, so both lists are loaded
        // together. RefreshWsfs clears the inventory page's mark as well, and going there next
        // needs no query.
        RefreshWsfs();
        break;
    case WsfTab:
        RefreshWsfs();
        break;
    default:
        break;
    }
    --FRefreshing;
}

void TOsfsForm::RefreshOsbs()
{
    if (Reopen(OsbList(), BuildOsbListSql(Filter(), OsbPageFilter(), FOrders[OsbTab]), "OSB_NO")) {
        ShowColumns(OsbTab);
        ShowDocumentsTotal();
    }
    // The mark is cleared even when opening failed, so going back to the page does not repeat the
    // error. F10 marks all pages again and retries. The other Refresh methods do the same.
    FStale[OsbTab] = false;
}

void TOsfsForm::RefreshOsfs()
{
    // The opening of the movement totals is the current inventory row.
    if (FWsfStale)
        RefreshWsfs();
    if (Reopen(*FOsf, BuildOsfListSql(Filter(), ByPazCB->isChecked(), FOrders[OsfTab]), "OSF_NO")) {
        ShowColumns(OsfTab);
        ShowMovementTotals();
    }
    // This stands outside the condition, so the buttons are updated after a failed opening too.
    UpdateLineButtons();
    FStale[OsfTab] = false;
}

void TOsfsForm::RefreshScl()
{
    // This statement and the turnover sheet's are built for the SQL dialect of the connected
    // database, so a change to either builder has to be tried on each dialect in use.
    if (Reopen(*FScl,
               BuildSclSql(Filter(), SclOptions(), FOrders[SclTab], FDm->Database()->Dialect()),
               "PAR_NO"))
        ShowColumns(SclTab);
    FStale[SclTab] = false;
}

void TOsfsForm::RefreshPars()
{
    if (Reopen(ParList(), BuildParTurnoverSql(Filter(), ParRows(), FOrders[ParTab]), "PAR_NO"))
        ShowColumns(ParTab);
    FStale[ParTab] = false;
}

void TOsfsForm::RefreshSvo()
{
    if (Reopen(*FSvo,
               BuildSvoSql(Filter(), SvoOptions(), FOrders[SvoTab], FDm->Database()->Dialect()),
               "STUFF_NO")) {
        // ShowColumns lays out the full set of columns first, then ApplySvoView hides those the
        // filter and the chosen view leave out. The other way round the layout could bring them
        // back.
        ShowColumns(SvoTab);
        ApplySvoView();
    }
    FStale[SvoTab] = false;
}

void TOsfsForm::RefreshWsfs()
{
    // One statement fills two separate queries. Each keeps its own current row, so moving in the
    // small grid under the sheet does not move the inventory page, whose row gives the movement
    // totals their opening.
    const TStockSql s = BuildWsfListSql(Filter(), FOrders[WsfTab]);
    if (Reopen(WsfList(), s, "WSF_NO"))
        ShowColumns(WsfTab);
    if (Reopen(*FWsf1, s, "WSF_NO")) {
        ShowFigureDecimals(WsfGrid1, *FWsf1);
        ShowGridColumns(WsfGrid1, FWsf1Model, *FWsf1, Columns(WsfTab));
    }
    FStale[WsfTab] = false;
    FWsfStale = false;
}

void TOsfsForm::ShowColumns(TTab tab)
{
    // BuildTab must have filled FModels and FGrids for this page before. The cast relies on it
    // storing nothing but TQueryModel descendants there.
    TQuery* list = static_cast<TQueryModel*>(FModels[size_t(tab)])->Query();
    if (!list || !list->Active())
        return;
    ShowFigureDecimals(FGrids[size_t(tab)], *list);
    ShowGridColumns(FGrids[size_t(tab)], FModels[size_t(tab)], *list, Columns(tab));
    SetCaption(tab, list->RecordCount());
}

void TOsfsForm::SetCaption(TTab tab, int rows)
{
    // The entries stand in the order of TTab, like gridNames in BuildTab, and the row count is
    // appended at the end.
    static const char* const captions[] = {
        "Накладные - ",          "Движение по материалам - ", "Состояние по партиям - ",
        "Обороты по партиям - ", "Оборотная ведомость - ",    "Инвентаризация "};
    QString text = U(captions[tab]);
    const TOsfsFilter f = Filter();
    // With the division filter on and a store named X, a lot state of 12 rows reads "X: Состояние
    // по партиям - 12". Documents are left without the prefix, and the inventory names its store
    // in its own way below.
    if (f.ByDiv && tab != OsbTab && tab != WsfTab)
        text = NavigatorState().CurDivName + QStringLiteral(": ") + text;
    if (tab == WsfTab) {
        // The inventory caption names a place only if exactly one of store, specialist, cabinet or
        // ByPla is filtered. For store X alone and 5 rows it gives "Инвентаризация по складу <X> -
        // 5"; with two of them on, it stays "Инвентаризация 5".
        const int holders = int(f.ByDoc) + int(f.ByCab) + int(f.ByPla);
        if (f.ByDiv && holders == 0)
            text += U("по складу <") + NavigatorState().CurDivName + QStringLiteral("> - ");
        else if (!f.ByDiv && holders == 1 && f.ByDoc)
            text += U("по специалисту <") + DocE->text() + QStringLiteral("> - ");
        else if (!f.ByDiv && holders == 1 && f.ByCab)
            text += U("по кабинету <") + CabE->text() + QStringLiteral("> - ");
        else if (!f.ByDiv && holders == 1 && f.ByPla)
            text += U("по РМ <") + PlaE->text() + QStringLiteral("> - ");
    }
    FCaptions[size_t(tab)]->setText(text + QString::number(rows));
}

void TOsfsForm::ApplySvoView()
{
    if (!FSvo->Active())
        return;
    // Works on the loaded list without a query, so the view buttons can call it directly. The same
    // filter that built the sheet decides which opening, difference and sum columns have a
    // meaning.
    const TSvoView view = SvoViewOf(Filter(), View2RB->isChecked());
    const auto show = [this](const char* field, bool visible) {
        // A field the statement did not return gives a negative index and is skipped, as a sheet
        // need not contain each of these columns.
        const int col = FSvo->FindFieldIndex(QLatin1String(field));
        if (col >= 0)
            Grid(SvoTab)->setColumnHidden(col, !visible);
    };
    show("WSF_DEBGIV", view.StoreOpen);
    show("DIF_DEBGIV", view.StoreOpen);
    show("WSF_GIVKRE", view.OnHandOpen);
    show("DIF_GIVKRE", view.OnHandOpen);
    show("SUM_DEB", view.Deb);
    show("SUM_KRE", view.Kre);
}

bool TOsfsForm::SvoRowMarked(int row) const
{
    // The colour rule of the sheet's model asks this for the cells it paints, so the cheap tests
    // come first and the filter is read only while the control box is ticked.
    if (!ControlSumCB->isChecked() || !FSvo->Active())
        return false;
    // The filter decides which minimum is compared with which closing balance. An empty MinColumn
    // means there is nothing to compare, and no row is marked.
    const TSvoMinimum m = SvoMinimumOf(Filter());
    if (m.MinColumn.isEmpty())
        return false;
    const int minCol = FSvo->FindFieldIndex(m.MinColumn);
    const int closeCol = FSvo->FindFieldIndex(m.ClosingColumn);
    if (minCol < 0 || closeCol < 0)
        return false;
    return SvoBelowMinimum(FSvo->Value(row, minCol).toDouble(),
                           FSvo->Value(row, closeCol).toDouble(), false);
}

void TOsfsForm::ShowDocumentsTotal()
{
    // value(0) gives 0 when no sum comes back, so the field then reads "0.00".
    const QList<double> sums = SumFields(OsbList(), {QStringLiteral("OSB_SUM")});
    OsbSumE->setText(QString::asprintf("%10.2f", sums.value(0)).trimmed());
}

void TOsfsForm::ShowMovementTotals()
{
    // Needs both lists up to date: RefreshOsfs reloads a stale inventory before it opens the
    // movements and calls this.
    double storeOpen = 0, onHandOpen = 0;
    TQuery& wsf = WsfList();
    // Without an inventory row the totals are computed from openings of 0, but the opening fields
    // below stay blank, so a missing inventory does not look like a counted zero.
    const bool opening = wsf.Active() && !wsf.IsEmpty();
    if (opening) {
        storeOpen = wsf.FieldByName(QStringLiteral("WSF_DEBGIV")).AsFloat();
        onHandOpen = wsf.FieldByName(QStringLiteral("WSF_GIVKRE")).AsFloat();
    }
    QList<TOsfTotalsLine> lines;
    const int n = FOsf->RecordCount();
    for (int r = 0; r < n; ++r) {
        TOsfTotalsLine l;
        l.Deb = Num(*FOsf, r, "OSF_STF_DEB");
        l.Giv = Num(*FOsf, r, "OSF_STF_GIV");
        l.Kre = Num(*FOsf, r, "OSF_STF_KRE");
        l.SumDeb = Num(*FOsf, r, "PRC_TOT_DEB");
        l.SumGiv = Num(*FOsf, r, "PRC_TOT_GIV");
        l.SumKre = Num(*FOsf, r, "PRC_TOT_KRE");
        l.Currency = FOsf->Value(r, FOsf->FindFieldIndex(QStringLiteral("CUR_DENOTE"))).toString();
        lines << l;
    }
    const TOsfsFilter f = Filter();
    FTotals = ComputeOsfTotals(lines, f, storeOpen, onHandOpen);
    // The width of 10 only pads and is trimmed off again: 1234.5 becomes "   1234.50" and then
    // "1234.50".
    const auto n2 = [](double v) { return QString::asprintf("%10.2f", v).trimmed(); };
    // Receipts and the store balance say nothing of a holder.
    const bool holder = f.ByHolder();
    Date1DBE->setText(opening ? DateText(wsf.FieldByName(QStringLiteral("WSF_DATE")).AsDate())
                              : QString());
    DebGiv1DBE->setText(opening ? n2(storeOpen) : QString());
    GivKre1DBE->setText(opening ? n2(onHandOpen) : QString());
    DebE->setText(holder ? QString() : n2(FTotals.Deb));
    GivE->setText(n2(FTotals.Giv));
    KreE->setText(n2(FTotals.Kre));
    SunDebE->setText(n2(FTotals.SumDeb));
    SunGivE->setText(n2(FTotals.SumGiv));
    SunKreE->setText(n2(FTotals.SumKre));
    Date2E->setText(DateFE->text());
    DebGiv2E->setText(holder ? QString() : n2(FTotals.StoreClose));
    GivKre2E->setText(n2(FTotals.OnHandClose));
    // The field's own palette is copied and just its text colour replaced. A closing store balance
    // equal to StoreThreshold still shows green; anything below it turns red.
    QPalette store = DebGiv2E->palette();
    store.setColor(QPalette::Text,
                   FTotals.StoreClose >= StoreThreshold ? QColor(0, 128, 0) : QColor(255, 0, 0));
    DebGiv2E->setPalette(store);
    SunMesE->setText(FTotals.MixedCurrencies ? U("Сумма недостоверна. Операции в разных валютах.")
                                             : QString());
}

void TOsfsForm::OnTabChanged(int index)
{
    const TTab tab = TTab(index);
    // The filter pages in FilsPC follow the list pages by index, so both widgets must keep the
    // same page order.
    FilsPC->setCurrentIndex(index);
    ControlSumCB->setVisible(tab == SclTab || tab == SvoTab);
    AddDivBtn->setEnabled(tab == ParTab);
    RemDivBtn->setEnabled(tab == ParTab);
    PrintOsbBtn->setEnabled(tab != OsbTab);
    ExpBtn->setEnabled(tab == OsbTab);
    if (tab == SclTab && !FSclDivTicked && MainForm()) {
        // The stock state is a store's: the first time it is shown the navigator's division
        // filter goes on (and the main window refreshes the active list). A filter the user
        // switches off afterwards stays off, as the navigator keeps it.
        FSclDivTicked = true;
        if (!NavigatorState().ByDiv)
            MainForm()->Navigator->SetByDiv(true);
    }
    // This test comes after the navigator step on purpose: if switching the division on has
    // already reloaded the page, its mark is gone and it is not queried twice. The sheet also
    // reloads when only the inventory rows under it are stale.
    if (Stale(tab) || (tab == SvoTab && FWsfStale))
        RefreshTab(tab);
}

void TOsfsForm::SortBy(TTab tab, int section)
{
    TQuery* list = static_cast<TQueryModel*>(FModels[size_t(tab)])->Query();
    if (!list || !list->Active())
        return;
    const QString field = list->FieldName(section);
    TOsfsOrder& o = FOrders[size_t(tab)];
    // The first click on a column sorts ascending, the second descending, the third ascending
    // again. Another column starts ascending, and each page keeps its own order in FOrders.
    o.Descending = (o.Field == field) ? !o.Descending : false;
    o.Field = field;
    RefreshTab(tab);
}

void TOsfsForm::PickValue(QCheckBox* box, const std::function<bool()>& pick)
{
    if (!pick())
        return;
    // setChecked(true) on a box already ticked emits no signal, so the refresh is called directly.
    // Otherwise the ticking itself announces the change. A cancelled pick has returned above with
    // nothing altered.
    if (box->isChecked())
        InitRefreshAll();
    else
        box->setChecked(true);
}

void TOsfsForm::StepDay(int days)
{
    // The step starts from the start date, and both ends are then set to the same day, so a longer
    // period shrinks to one. Unreadable text gives today, whatever the step.
    QDate d = QDate::fromString(DateSE->text().trimmed(), QStringLiteral("dd.MM.yyyy"));
    if (!d.isValid())
        d = QDate::currentDate();
    else
        d = d.addDays(days);
    // While the counter is raised, a refresh started by changing these three controls ends at once
    // in InitRefreshAll; the single call below then loads the list with all of them set.
    ++FRefreshing;
    DateSE->setText(DateText(d));
    DateFE->setText(DateText(d));
    ByDateCB->setChecked(true);
    --FRefreshing;
    InitRefreshAll();
}

void TOsfsForm::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F10) {
        // Returning without the base handler leaves the key event accepted, so F10 goes no further
        // up to the parent widgets.
        InitRefreshAll();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TOsfsForm::showEvent(QShowEvent* event)
{
    // This runs at every showing of the window. Qt::UniqueConnection below keeps repeated showings
    // from stacking up connections, which would call Activated several times for one activation.
    QWidget::showEvent(event);
    // Among the workplace's windows it is the frame that becomes the active one, and this widget
    // hears nothing of it: the frame's activation is the window's.
    if (auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget()))
        connect(frame, &QMdiSubWindow::aboutToActivate, this, &TOsfsForm::Activated,
                Qt::UniqueConnection);
    // Called directly as well, since the frame may have been activated before the connection
    // existed. A second run in a row only sets the same state again.
    Activated();
}

void TOsfsForm::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Qt sends this event on losing activation too; isActiveWindow lets just the gain through.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && isVisible())
        Activated();
}

void TOsfsForm::Activated()
{
    // The order buttons enabled at the end are created by BuildTab, so the movements page must
    // exist before the window is first shown. The navigator's action is a toggle, hence the test
    // below: triggering it while ticked would hide the navigator.
    MainState().ActiveFormCode = OsfsFormSlot;
    ApplyGridFontStyle(this);
    ApplyProfileCaptions();
    // The lists follow the navigator's division (the stock state switches its filter on), so the
    // navigator is shown: the user sees which store is chosen and can choose another.
    if (TMainForm* main = MainForm())
        if (QAction* a = main->Action(QStringLiteral("ExplorerAction")); a && !a->isChecked())
            a->trigger();
    // The administrator's repairs of stock lines.
    for (QPushButton* b : {OsfDelAsBtn, DisParBtn, RemParBtn})
        b->setEnabled(IsAdmin);
}
