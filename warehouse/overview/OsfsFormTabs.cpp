// The stock overview: building its list pages and their totals.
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
#include "core/ui/FlowLayout.h"
#include "core/ui/GridColumns.h"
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

// Builds one list page: a bold caption, a grid bound to the page's query, and the commands beneath
// it. The caption, grid and model go into arrays indexed by the page, where ShowColumns,
// SetCaption and SortBy later find them, so each page has to be built before its first refresh. No
// data is loaded here; the Refresh methods open the queries. Changes to data made by the add, edit
// and delete commands mark the pages stale, so those not in view reload when next shown.
QWidget* TOsfsForm::BuildTab(TTab tab)
{
    auto* page = new QWidget(this);
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(2, 2, 2, 2);
    auto* caption = new QLabel(page);
    caption->setObjectName(QStringLiteral("Caption%1").arg(int(tab)));
    QFont bold = caption->font();
    bold.setBold(true);
    caption->setFont(bold);
    FCaptions[size_t(tab)] = caption;
    v->addWidget(caption);
    // In the order of TTab, since the page itself is the index; a new page needs its entry at the
    // matching place.
    static const char* const gridNames[] = {"OsbsGrid", "OsfGrid", "SclG",
                                            "ParGrid",  "SvoG",    "WsfGrid"};
    QTableView* grid = MakeGrid(page, gridNames[tab], true);
    FGrids[size_t(tab)] = grid;
    // Keys, dates and figures as wide as they need in the grid's font (made bold by the user's
    // grid style at activation), the name taking what they leave.
    KeepColumnsSizedAndFitted(grid, tab == OsbTab ? QStringLiteral("ORG_NAME")
                                                  : QStringLiteral("STUFF_NAME"),
                              -1, ListColumnMaximum);
    // Left empty for the pages without colours: TMarkedModel tests the rule before calling it. An
    // invalid value returned by a rule means "no opinion", and the model's ordinary answer is
    // used.
    TMarkedModel::TRule rule;
    if (tab == SvoTab)
        rule = [this](int row, int column, int role) -> QVariant {
            // A marked row is painted across all its columns, white on red, and comes before the
            // inventory colours below, so a balance under its minimum is never covered by them.
            if (SvoRowMarked(row))
                return role == Qt::BackgroundRole ? QVariant(QColor(Qt::red))
                                                  : QVariant(QColor(Qt::white));
            if (role != Qt::BackgroundRole ||
                FSvo->Value(row, FSvo->FindFieldIndex(QStringLiteral("FLAG_INV"))).toString() !=
                    QLatin1String("+"))
                return {};
            // The opening taken from an inventory: its date and balance by the holder filter.
            const TOsfsFilter f = Filter();
            // The first matching filter colours the cell. With cabinet and division both on,
            // SNAP_DATE and WSF_GIVKRE take the cabinet's colour, while WSF_DEBGIV, which the
            // cabinet test does not name, takes the division's.
            const QString field = FSvo->FieldName(column);
            const bool date = field == QLatin1String("SNAP_DATE");
            if (f.ByCab && (date || field == QLatin1String("WSF_GIVKRE")))
                return QColor(251, 225, 200);
            if (f.ByDoc && (date || field == QLatin1String("WSF_GIVKRE")))
                return QColor(191, 216, 188);
            if (f.ByDiv && (date || field == QLatin1String("WSF_DEBGIV")))
                return QColor(187, 197, 236);
            return {};
        };
    else if (tab == ParTab)
        rule = [this](int row, int column, int role) -> QVariant {
            // Only the background of the expiry date's own cell is coloured; other cells leave at
            // this test, before the dates are compared.
            TQuery& q = ParList();
            if (role != Qt::BackgroundRole ||
                column != q.FindFieldIndex(QStringLiteral("PAR_DATE_EX")))
                return {};
            // The date is compared with the server's day, so a wrong clock on the workstation does
            // not change the marks. The term is the number chosen in ExCB, and text that is not a
            // number counts as 0.
            const QDate ex = q.Value(row, column).toDate();
            if (ExpiryHighlighted(ex, ServerNow().date(), ExCB->currentText().toInt()))
                return QColor(225, 196, 255);
            return {};
        };
    // These are the same query objects the Refresh methods reopen, so the model stays attached
    // through every refresh and is never rebuilt.
    TQuery* list = tab == OsbTab   ? &FDm->TabOsbQuery()
                   : tab == OsfTab ? FOsf.get()
                   : tab == SclTab ? FScl.get()
                   : tab == ParTab ? &FDm->TabParQuery()
                   : tab == SvoTab ? FSvo.get()
                                   : &FDm->TabWsfQuery();
    // The grid is the model's parent and deletes it, so FModels only refers to it.
    auto* model = new TMarkedModel(list, grid, rule);
    if (tab == SvoTab)
        model->FDisplay = [this](int row, int column) -> QVariant {
            // Without a snapshot the opening refers to the period's start.
            if (FSvo->FieldName(column) != QLatin1String("SNAP_DATE") ||
                !FSvo->Value(row, column).isNull())
                return {};
            // An empty string is still a valid QVariant, so it blanks the cell. The invalid value
            // returned above would instead let the model show its own text.
            const TOsfsFilter f = Filter();
            return f.HasPeriod() ? QVariant(DateText(f.Start())) : QVariant(QString());
        };
    model->AttachView(grid);
    FModels[size_t(tab)] = model;
    // The section number is the position of the field in the query, which SortBy turns back into a
    // field name. The page is captured by value, so each header sorts its own list.
    connect(grid->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this, tab](int section) { SortBy(tab, section); });
    v->addWidget(grid, 1);

    // The commands under a list wrap onto further lines when the list is narrow (the filters
    // beside it keep their width), so none is cut.
    auto* bar = new TFlowLayout;
    // A new row of buttons under the last.
    const auto nextRow = [&] {
        // Puts the filled row on the page and starts an empty one. The row in progress is not on
        // the page until v->addLayout(bar) runs: a case that returns early must do this itself,
        // and the others get it at the end of the method.
        v->addLayout(bar);
        bar = new TFlowLayout;
    };
    // bar is captured by reference, so after nextRow the same helper fills the new row. The
    // command is copied into the connection because the helper's own variables are gone by the
    // time the button is clicked. The button is returned for tooltips and members.
    const auto add = [&](const char* name, const QString& text, std::function<void()> run) {
        auto* b = Button(page, name, text);
        connect(b, &QPushButton::clicked, this, [run] { run(); });
        bar->addWidget(b);
        return b;
    };
    switch (tab) {
    case OsbTab: {
        add("SpeedButton16", U("Приход"), [this] { NewDocument(QStringLiteral("INP")); });
        add("SpeedButton17", U("Выдача"), [this] { NewDocument(QStringLiteral("GIV")); });
        add("SpeedButton19", U("Расход"), [this] { NewDocument(QStringLiteral("OUT")); });
        add("SpeedButton18", U("Списание (В + Р)"), [this] { NewDocument(QStringLiteral("GIO")); });
        add("SpeedButton20", U("Перемещение 1"), [this] { NewDocument(QStringLiteral("MOV")); });
        add("OsbInsMocItem", U("Перемещение 2"), [this] { NewDocument(QStringLiteral("MOC")); });
        nextRow();
        add("SpeedButton9", U("Изменить"), [this] { OpenCurrentDocument(); });
        add("VisDelBtn", U("Удалить"), [this] { DeleteSelectedDocuments(); });
        bar->addWidget(new QLabel(U("Сумма всего:"), page));
        // ShowDocumentsTotal writes this field after each loading of the documents, hence
        // read-only.
        OsbSumE = Edit(page, "OsbSumE", true);
        OsbSumE->setMaximumWidth(120);
        bar->addWidget(OsbSumE);
        v->addLayout(bar);
        auto* bar2 = new TFlowLayout;
        // A second helper is needed because add always fills bar, which is already on the page at
        // this point, while these buttons go into bar2.
        const auto add2 = [&](const char* name, const QString& text, std::function<void()> run) {
            auto* b = Button(page, name, text);
            connect(b, &QPushButton::clicked, this, [run] { run(); });
            bar2->addWidget(b);
            return b;
        };
        CopyInpGivBtn = add2("CopyInpGivBtn", U("Приход → Выдача"),
                             [this] { CopyCurrentDocument(TStockCopy::InpToGiv); });
        CopyInpGivBtn->setToolTip(U("Копировать \"Приходный ордер\" в \"Накладную выдачи\""));
        CopyMovGivBtn = add2("CopyMovGivBtn", U("Перемещение → Выдача"),
                             [this] { CopyCurrentDocument(TStockCopy::MovToGiv); });
        CopyMovGivBtn->setToolTip(U("Копировать \"Накладную перемещения\" в \"Накладную выдачи\""));
        CopyGivKreBtn = add2("CopyGivKreBtn", U("Выдача → Списание"),
                             [this] { CopyCurrentDocument(TStockCopy::GivToKre); });
        CopyGivKreBtn->setToolTip(U("Копировать \"Накладную выдачи\"  в \"Акт списания\""));
        v->addLayout(bar2);
        // The pointer is reused for a further row: add2 holds bar2 by reference, so the two
        // buttons below land in the new layout and not in the one just added.
        bar2 = new TFlowLayout;
        add2("UpdateMovAsGivItem", U("Перемещение как выдача"),
             [this] { OpenMoveAs(QStringLiteral("GIV")); });
        add2("UpdateMovAsInpItem", U("Перемещение как приход"),
             [this] { OpenMoveAs(QStringLiteral("INP")); });
        v->addLayout(bar2);
        // The same command as the button "Изменить" on this page.
        connect(grid, &QTableView::doubleClicked, this, [this] { OpenCurrentDocument(); });
        return page;
    }
    case OsfTab:
        OpenOsbBtn = add("OpenOsbBtn", U("Открыть накладную..."), [this] { OpenLineDocument(); });
        OpenPatBtn =
            add("OpenPatBtn", U("Открыть карту / счет..."), [this] { OpenLineClient(true); });
        UpdatePatientBtn =
            add("UpdatePatientBtn", U("Открыть карту пациента"), [this] { OpenLineClient(false); });
        nextRow();
        // Kept in members, as the two buttons after it, because Activated enables or disables all
        // three by the administrator's mark each time the window becomes active.
        OsfDelAsBtn =
            add("OsfDelAsItem", U("Удалить запись (адм.)"), [this] { DeleteLineAsAdmin(); });
        OsfDelAsBtn->setToolTip(U("Удалить запись от имени администратора"));
        DisParBtn = add("DisParItem", U("Разнести по партиям"), [this] { BindSelectedLines(); });
        DisParBtn->setToolTip(U("Разнести по партиям выделенные записи"));
        RemParBtn = add("RemParItem", U("Открепить от партий"), [this] { UnbindSelectedLines(); });
        RemParBtn->setToolTip(U("Открепить от партий выделенные записи"));
        nextRow();
        // Both radios have the page as their parent, which makes them exclude each other without a
        // button group. The first is checked from the start.
        OsfAllRB = Radio(page, "OsfAllRB", U("За ПРОИЗВОЛЬНЫЙ период"), true);
        OsfForWsfRB = Radio(page, "OsfForWsfRB", U("За период от ОСТАТКА ПО ИНВЕНТАРИЗАЦИИ"));
        bar->addWidget(OsfAllRB);
        bar->addWidget(OsfForWsfRB);
        // clicked comes from the user alone, unlike toggled, so code that sets these radios starts
        // neither the synchronising nor the refresh. The start date is synchronised first, because
        // the refresh reads it through Filter(). The other radio only synchronises.
        connect(OsfForWsfRB, &QRadioButton::clicked, this, [this] {
            SyncStartWithInventory();
            InitRefreshAll();
        });
        connect(OsfAllRB, &QRadioButton::clicked, this, [this] { SyncStartWithInventory(); });
        // The sign gives the direction: -1 goes to the previous inventory balance and 1 to the
        // next.
        add("WsfUpBtn", QStringLiteral("▲"), [this] {
            StepInventory(-1);
        })->setToolTip(U("Предыдущий остаток"));
        add("WsfDnBtn", QStringLiteral("▼"), [this] {
            StepInventory(1);
        })->setToolTip(U("Следующий остаток"));
        v->addLayout(bar);
        // Added after the commands, so the totals stand at the bottom of the page. This also
        // creates the fields that ShowMovementTotals fills.
        v->addLayout(BuildMovementTotals(page));
        return page;
    case SclTab:
        connect(grid, &QTableView::doubleClicked, this, [this] {
            // 0 means no current row, and the editor is then not opened. A saved lot can change
            // figures on other pages too, so all of them are marked. The page has no buttons of
            // its own.
            const double par = CurrentNumber(*FScl, "PAR_NO");
            if (par != 0 && UpdateViaFormKey(FDm->UdiParQuery(), FScl.get(), FDm->Database(),
                                             QStringLiteral("PAR_NO"), EditorOf<TParForm>(), par))
                MarkTabsStale();
        });
        break;
    case ParTab:
        add("SpeedButton5", U("Добавить"), [this] {
            // Done before the insertion, so that the presets are ready when the new lot is opened
            // for entry; editing and deleting do not use them.
            PrepareNewDocPresets();
            // Mark first, then reload: RefreshPars clears this page's mark, and in the reverse
            // order the page would be marked again and queried once more on the next visit. The
            // comma keeps both calls under the condition, so a cancelled entry reloads nothing.
            if (FDm->InsertLot())
                MarkTabsStale(), RefreshTab(ParTab);
        });
        add("SpeedButton6", U("Изменить"), [this] {
            if (FDm->UpdateLot())
                MarkTabsStale(), RefreshTab(ParTab);
        });
        add("SpeedButton7", U("Удалить"), [this] {
            if (FDm->DeleteLot())
                MarkTabsStale(), RefreshTab(ParTab);
        });
        break;
    case SvoTab: {
        View1RB = Radio(page, "View1RB", U("Вид 1"));
        View2RB = Radio(page, "View2RB", U("Вид 2"), true);
        bar->addWidget(View1RB);
        bar->addWidget(View2RB);
        // One connection is enough for both views: the radios exclude each other, so choosing
        // either one toggles View1RB. Only columns are shown or hidden, and no query runs.
        connect(View1RB, &QRadioButton::toggled, this, [this] { ApplySvoView(); });
        add("NewWsfOBtn", U("Занести остаток в инвентаризацию"), [this] { SvoToInventory(); });
        bar->addWidget(new QLabel(U("На дату:"), page));
        DateWsfE = Edit(page, "DateWsfE");
        DateWsfE->setMaximumWidth(90);
        // Today is the starting suggestion; the date can be typed over or picked with the button
        // beside it.
        DateWsfE->setText(DateText(QDate::currentDate()));
        bar->addWidget(DateWsfE);
        DateWsfBtn = Button(page, "DateWsfBtn", QStringLiteral("..."), U("Календарь"));
        DateWsfBtn->setMaximumWidth(28);
        bar->addWidget(DateWsfBtn);
        connect(DateWsfBtn, &QPushButton::clicked, this, [this] {
            // Setting a line edit's text from code does not emit editingFinished, so it is sent by
            // hand, and a picked date is handled like a typed one. A cancelled pick sends nothing.
            if (PickEditDateChecked(DateWsfE, false))
                Q_EMIT DateWsfE->editingFinished();
        });
        v->addLayout(bar);
        // The inventory rows under the sheet, with their own commands.
        WsfGrid1 = MakeGrid(page, "WsfGrid1", false);
        KeepColumnsSizedAndFitted(WsfGrid1, QStringLiteral("STUFF_NAME"), -1, ListColumnMaximum);
        // A plain model, as this grid needs no colour rule. It has its own query, so its current
        // row is independent of the inventory page, although RefreshWsfs fills both from one
        // statement.
        FWsf1Model = new TQueryModel(FWsf1.get(), WsfGrid1);
        FWsf1Model->AttachView(WsfGrid1);
        // The limit keeps the small list from taking height from the sheet above, which has the
        // stretch.
        WsfGrid1->setMaximumHeight(160);
        v->addWidget(WsfGrid1);
        auto* wsfBar = new TFlowLayout;
        const char* const names[] = {"SpeedButton10", "SpeedButton11", "SpeedButton12"};
        const char* const texts[] = {"Добавить", "Изменить", "Удалить"};
        for (int i = 0; i < 3; ++i) {
            auto* b = Button(page, names[i], U(texts[i]));
            // The index is captured by value and is the command itself: 0 adds, 1 edits, 2
            // deletes. The double click below passes 1, so reordering the captions means changing
            // Wsf1Command and that call too.
            connect(b, &QPushButton::clicked, this, [this, i] { Wsf1Command(i); });
            wsfBar->addWidget(b);
        }
        auto* find = Button(page, "SpeedButton15", U("Поиск данных"));
        // Reloads the inventory lists by the current filter and leaves the turnover sheet above as
        // it is.
        connect(find, &QPushButton::clicked, this, [this] { RefreshWsfs(); });
        wsfBar->addWidget(find);
        v->addLayout(wsfBar);
        connect(grid, &QTableView::clicked, this, &TOsfsForm::SvoClicked);
        connect(WsfGrid1, &QTableView::clicked, this, &TOsfsForm::Wsf1Clicked);
        connect(WsfGrid1, &QTableView::doubleClicked, this, [this] { Wsf1Command(1); });
        return page;
    }
    case WsfTab:
        add("SpeedButton8", U("Добавить"), [this] {
            // An inventory row is also the opening of the movements and of the turnover sheet, so
            // every page is marked before this one is reloaded.
            if (AddInventoryRow())
                MarkTabsStale(), RefreshTab(WsfTab);
        });
        add("SpeedButton13", U("Изменить"), [this] {
            if (FDm->UpdateInventoryRow())
                MarkTabsStale(), RefreshTab(WsfTab);
        });
        add("SpeedButton14", U("Удалить"), [this] {
            if (FDm->DeleteInventoryRow())
                MarkTabsStale(), RefreshTab(WsfTab);
        });
        add("WsfToParItem", U("Преобразование остатков в партии..."),
            [this] { InventoryToLots(); });
        break;
    default:
        break;
    }
    // Reached by the pages whose case ends in break; those that return early have placed their
    // rows already. On the lot state page the row is empty.
    v->addLayout(bar);
    return page;
}

// Lays out the totals as one grid. Rows 0 and 1 hold the opening, rows 2 to 4 the period's
// captions, quantities and money, rows 5 and 6 the closing, and row 7 the button and the currency
// warning. Column 0 names the rows, columns 1 to 3 hold the figures and column 4 the unit. The
// fields are only created here; ShowMovementTotals fills them after the movements load, so this
// must run first.
QLayout* TOsfsForm::BuildMovementTotals(QWidget* page)
{
    // One small table under the list: the opening and the closing balance, then the period's
    // quantities and money under their kinds. Its columns are the figures' own width, so it fits
    // beside the navigator, and no figure is ever cut to a few digits.
    auto* table = new QGridLayout;
    table->setHorizontalSpacing(6);
    table->setVerticalSpacing(2);
    const auto figure = [page](const char* name) {
        QLineEdit* e = Edit(page, name, true);
        // The width is the sample's width in the field's font plus the text margins plus 10
        // pixels: a sample 70 wide with margins of 2 on each side gives 84. It is measured once,
        // when the page is built.
        const QMargins m = e->textMargins();
        // A total in the millions, and a date, fit whole.
        e->setFixedWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("-9999999.99")) +
                         m.left() + m.right() + 10);
        e->setAlignment(Qt::AlignRight);
        return e;
    };
    const auto caption = [page](const char* text) {
        auto* l = new QLabel(U(text), page);
        l->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
        return l;
    };
    const auto rowCaption = [page](const char* name, const char* text) {
        // The object name is what tells the three row captions apart from outside, as no member
        // keeps them.
        auto* l = new QLabel(U(text), page);
        l->setObjectName(QLatin1String(name));
        QFont bold = l->font();
        bold.setBold(true);
        l->setFont(bold);
        // Beside the navigator the figures leave the captions little room: they wrap between
        // their words rather than lose their end.
        l->setWordWrap(true);
        return l;
    };
    // The balances: the date, the store and the on-hand figures under their captions.
    const auto balance = [&](int row, const char* name, const char* title, const char* dateCaption,
                             const char* const (&names)[3], std::array<QLineEdit**, 3> edits) {
        // A balance takes two rows: with row 0 the small captions go to row 0 and the figures to
        // row 1, beside the bold title. The fields arrive as pointers to the form's members, so
        // the new widgets are stored there directly. The array reference for the names accepts
        // exactly three.
        table->addWidget(rowCaption(name, title), row + 1, 0);
        const char* const captions[] = {dateCaption, "На складе:", "На руках:"};
        for (int i = 0; i < 3; ++i) {
            *edits[size_t(i)] = figure(names[i]);
            table->addWidget(caption(captions[i]), row, i + 1);
            table->addWidget(*edits[size_t(i)], row + 1, i + 1);
        }
    };
    // The date, the store and the on-hand balance, in the order of the captions inside balance;
    // names and members have to follow the same order.
    const char* const openNames[] = {"Date1DBE", "DebGiv1DBE", "GivKre1DBE"};
    balance(0, "OpenPanel", "Остаток на начало", "Дата с:", openNames,
            {&Date1DBE, &DebGiv1DBE, &GivKre1DBE});

    // The period: quantities (in the material's unit) over money, by kind.
    table->addWidget(rowCaption("PeriodPanel", "Движение за период:"), 3, 0);
    DebE = figure("DebE");
    GivE = figure("GivE");
    KreE = figure("KreE");
    SunDebE = figure("SunDebE");
    SunGivE = figure("SunGivE");
    SunKreE = figure("SunKreE");
    const char* const kinds[] = {"Приход:", "Выдача:", "Расход:"};
    // The three arrays run in parallel with kinds, so one index gives a caption, its quantity and
    // its money.
    QLineEdit* const quantities[] = {DebE, GivE, KreE};
    QLineEdit* const money[] = {SunDebE, SunGivE, SunKreE};
    for (int i = 0; i < 3; ++i) {
        // Column 0 belongs to the row titles, hence i + 1. For i = 2 the caption "Расход:" stands
        // in row 2, its quantity in row 3 and its money in row 4, all in column 3.
        table->addWidget(caption(kinds[i]), 2, i + 1);
        table->addWidget(quantities[i], 3, i + 1);
        table->addWidget(money[i], 4, i + 1);
    }
    auto* unit = new QHBoxLayout;
    UnitE1 = Edit(page, "UnitE1", true);
    UnitE1->setFixedWidth(UnitE1->fontMetrics().horizontalAdvance(QStringLiteral("уп.мл")) + 16);
    unit->addWidget(UnitE1);
    unit->addWidget(new QLabel(U("ед."), page));
    // Placed in the quantities' row, because the unit applies to them and not to the money below.
    table->addLayout(unit, 3, 4);
    SunMesE = new QLabel(page);
    SunMesE->setObjectName(QStringLiteral("SunMesE"));
    SunMesE->setStyleSheet(QStringLiteral("color: red"));
    SunMesE->setWordWrap(true);
    // Starts at column 2, since the button takes columns 0 and 1 of the same row, and spans three
    // columns so that the wrapped text has room. ShowMovementTotals empties it unless the period
    // mixes currencies.
    table->addWidget(SunMesE, 7, 2, 1, 3);

    const char* const closeNames[] = {"Date2E", "DebGiv2E", "GivKre2E"};
    // Starting at row 5 puts the closing captions right under the money in row 4 and its figures
    // in row 6.
    balance(5, "ClosePanel", "Остаток на конец", "Дата по:", closeNames,
            {&Date2E, &DebGiv2E, &GivKre2E});
    // The closing balance into a new inventory row; the button spans the captions' column and
    // the first figures', so that its caption shows whole however narrow the captions are.
    auto* newWsf = Button(page, "NewWsfBtn", U("В инвентаризацию ..."));
    connect(newWsf, &QPushButton::clicked, this, [this] { NewInventoryFromTotals(); });
    table->addWidget(newWsf, 7, 0, 1, 2, Qt::AlignLeft);
    // Column 5 holds nothing and takes all the spare width, so the figures stay together at the
    // left when the page is wide.
    table->setColumnStretch(5, 1);
    return table;
}
