/*
 * Builds a window of three tabbed lists over the queries of the shared stock data module and runs
 * the commands on their rows. AddPage creates a tab and wires its buttons so that a command is
 * followed by Reopen, which reads the list again and puts the columns back. FPages ties each query
 * to its grid, model and column list, and ShowColumns walks it, so a page has to be added before
 * its columns can be shown. Documents are created and opened through the stock document functions,
 * while lots and inventory rows are edited by the data module itself. RegisterWarehouseWindows
 * registers the module's messages, document windows and this window with the program.
 */
#include "warehouse/OsfsStandIn.h"

#include "core/db/Database.h"
#include "core/db/Query.h"
#include "core/db/QueryModel.h"
#include "core/lib/BaseLib.h"
#include "core/lib/BaseLibEdit.h"
#include "core/shell/FormsRegistry.h"
#include "core/ui/BaseLibWindows.h"
#include "core/ui/Dialogs.h"
#include "warehouse/StockUi.h"
#include "warehouse/Warehouse.h"
#include "warehouse/documents/OsbGiv.h"
#include "warehouse/documents/OsbInp.h"
#include "warehouse/documents/OsbMoc.h"
#include "warehouse/documents/OsbMov.h"
#include "warehouse/documents/StockDocs.h"
#include "warehouse/ledger/OsfsData.h"
#include "warehouse/ledger/StockState.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace {
constexpr int OsfsSlot = 34;
} // namespace

TOsfsStandInForm::TOsfsStandInForm(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("OsfsForm"));
    setWindowTitle(QStringLiteral("Общий учет материалов"));
    LoadStockOptions();
    // The application is passed here, not this window, so the module is not tied to the window's
    // lifetime. The button handlers below keep the bare pointer, or ask OsfsDM() at the moment of
    // the click.
    TOsfsDM* dm = EnsureOsfsDM(qApp);
    auto* layout = new QVBoxLayout(this);
    Pages = new QTabWidget(this);
    Pages->setObjectName(QStringLiteral("Pages"));
    layout->addWidget(Pages);
    // In the first list each pair is a field and its caption, and the order of the pairs is the
    // order of the columns on screen. In the second each pair is a button text, where & marks the
    // shortcut letter, and the command it runs.
    OsbGrid = AddPage(QStringLiteral("Накладные"), dm->TabOsbQuery(),
                      {{QStringLiteral("OSB_NUMBER"), QStringLiteral("Номер")},
                       {QStringLiteral("OSB_DATE"), QStringLiteral("Дата")},
                       {QStringLiteral("OSB_TYPE"), QStringLiteral("Тип")},
                       {QStringLiteral("ORG_NAME"), QStringLiteral("Поставщик")},
                       {QStringLiteral("TO_DIV_CODE"), QStringLiteral("На склад")},
                       {QStringLiteral("FR_DIV_CODE"), QStringLiteral("Со склада")},
                       {QStringLiteral("OSB_SUM_TOT"), QStringLiteral("Всего с НДС")},
                       {QStringLiteral("OSB_NO"), QStringLiteral("ID")}},
                      {{QStringLiteral("&Приходный ордер..."), [this] { NewReceipt(); }},
                       {QStringLiteral("&Требование..."),
                        [] { NewStockDocument(QStringLiteral("GIV"), &OsfsDM()->TabOsbQuery()); }},
                       {QStringLiteral("&Расходная накладная..."),
                        [] { NewStockDocument(QStringLiteral("OUT"), &OsfsDM()->TabOsbQuery()); }},
                       {QStringLiteral("Акт &списания..."),
                        [] { NewStockDocument(QStringLiteral("GIO"), &OsfsDM()->TabOsbQuery()); }},
                       {QStringLiteral("&Перемещение со склада на склад..."),
                        [] { NewStockDocument(QStringLiteral("MOV"), &OsfsDM()->TabOsbQuery()); }},
                       {QStringLiteral("Перемещение с &кабинета на кабинет..."),
                        [] { NewStockDocument(QStringLiteral("MOC"), &OsfsDM()->TabOsbQuery()); }},
                       {QStringLiteral("&Открыть накладную..."), [this] { OpenDocument(); }},
                       {QStringLiteral("&Удалить накладную"), [this] { DeleteDocument(); }}});
    ParGrid = AddPage(QStringLiteral("Партии"), dm->TabParQuery(),
                      {{QStringLiteral("PAR_NO"), QStringLiteral("Партия")},
                       {QStringLiteral("DIV_CODE"), QStringLiteral("Скл")},
                       {QStringLiteral("STUFF_NAME"), QStringLiteral("Материал")},
                       {QStringLiteral("PAR_STF_PRC"), QStringLiteral("Цена")},
                       {QStringLiteral("CUR_DENOTE"), QStringLiteral("Вал")},
                       {QStringLiteral("PAR_DATE_EX"), QStringLiteral("Годен до")},
                       {QStringLiteral("SUMDEBGIV"), QStringLiteral("На складе")},
                       {QStringLiteral("SUMGIVKRE"), QStringLiteral("На руках")},
                       {QStringLiteral("UNIT_DENOTE"), QStringLiteral("Ед.")},
                       {QStringLiteral("SUMDEB"), QStringLiteral("Прих")},
                       {QStringLiteral("SUMGIV"), QStringLiteral("Выд")},
                       {QStringLiteral("SUMKRE"), QStringLiteral("Расх")}},
                      {{QStringLiteral("&Новая партия..."),
                        [dm] {
                            // The preset is copied from the options at each click and before
                            // InsertLot, so a new lot starts from the currency set at that moment.
                            StockState().Context.PresetCurNo = StockState().Options.CalcCurNo;
                            dm->InsertLot();
                        }},
                       {QStringLiteral("&Изменить партию..."), [dm] { dm->UpdateLot(); }},
                       {QStringLiteral("У&далить партию"), [dm] { dm->DeleteLot(); }}});
    WsfGrid = AddPage(QStringLiteral("Ведомость инвентаризации"), dm->TabWsfQuery(),
                      {{QStringLiteral("WSF_NO"), QStringLiteral("ID")},
                       {QStringLiteral("WSF_DATE"), QStringLiteral("Дата")},
                       {QStringLiteral("STUFF_NAME"), QStringLiteral("Материал")},
                       {QStringLiteral("WSF_GIVKRE_KIND"), QStringLiteral("Где")},
                       {QStringLiteral("WSF_DEBGIV"), QStringLiteral("На складе")},
                       {QStringLiteral("WSF_GIVKRE"), QStringLiteral("На руках")},
                       {QStringLiteral("UNIT_DENOTE"), QStringLiteral("Ед.")},
                       {QStringLiteral("WSF_STF_PRC"), QStringLiteral("СВЦ")},
                       {QStringLiteral("CUR_DENOTE"), QStringLiteral("Вал")}},
                      {{QStringLiteral("&Добавить остаток..."), [dm] { dm->InsertInventoryRow(); }},
                       {QStringLiteral("&Изменить остаток..."), [dm] { dm->UpdateInventoryRow(); }},
                       {QStringLiteral("Уд&алить остаток"), [dm] { dm->DeleteInventoryRow(); }},
                       {QStringLiteral("&Перенести в партии"), [this] { ConvertInventory(); }}});
    // The lists are opened once the three pages exist. ShowColumns has to follow, because it
    // passes over a query that is not active and looks fields up in the open one.
    dm->OpenLists();
    ShowColumns();
    resize(1100, 650);
}

// Returns the new grid, after recording the page in FPages. The query is kept by reference in the
// button handlers and by pointer in FPages, so it must outlive the window's use of it.
QTableView* TOsfsStandInForm::AddPage(const QString& title, TQuery& list,
                                      const QList<QPair<QString, QString>>& columns,
                                      const QList<QPair<QString, std::function<void()>>>& commands)
{
    auto* page = new QWidget(Pages);
    auto* layout = new QVBoxLayout(page);
    auto* buttons = new QHBoxLayout;
    for (const auto& [text, run] : commands) {
        auto* b = new QPushButton(text, page);
        // The command is copied into the handler, because the list passed in is a temporary of the
        // constructor's call. Reopen follows whatever the command did: a deletion answered with
        // "no" still reads the list again.
        connect(b, &QPushButton::clicked, this, [this, run, &list] {
            run();
            Reopen(list);
        });
        buttons->addWidget(b);
    }
    auto* refresh = new QPushButton(QStringLiteral("Обновить"), page);
    connect(refresh, &QPushButton::clicked, this, [this, &list] { Reopen(list); });
    buttons->addWidget(refresh);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    auto* grid = new QTableView(page);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The grid owns the model, so the two go away together.
    auto* model = new TQueryModel(&list, grid);
    model->AttachView(grid);
    layout->addWidget(grid, 1);
    Pages->addTab(page, title);
    FPages << qMakePair(&list, TPage{grid, model, columns});
    return grid;
}

// Tells the lists apart by the key field they contain and reopens the query with that key, to
// return to the same row. The order of the tests matters: a list holding both OSB_NO and PAR_NO is
// located by OSB_NO, and WSF_NO is assumed when neither is found.
void TOsfsStandInForm::Reopen(TQuery& list)
{
    const QString key = list.HasField(QStringLiteral("OSB_NO"))   ? QStringLiteral("OSB_NO")
                        : list.HasField(QStringLiteral("PAR_NO")) ? QStringLiteral("PAR_NO")
                                                                  : QStringLiteral("WSF_NO");
    ReopenAndLocate(&list, key);
    ShowColumns();
}

// Goes over the three pages, not just the one that was reopened. Inactive queries are skipped,
// since the columns are found through the fields of an open query.
void TOsfsStandInForm::ShowColumns()
{
    for (const auto& [list, page] : FPages)
        if (list->Active())
            ShowGridColumns(page.Grid, page.Model, *list, page.Columns);
}

void TOsfsStandInForm::NewReceipt()
{
    TStockState& st = StockState();
    // The payment form preset has to be in the context before the document is created, as
    // NewStockDocument is given just the type and the list.
    st.Context.PresetPmtNo = st.Options.PmtNo;
    NewStockDocument(QStringLiteral("INP"), &OsfsDM()->TabOsbQuery());
}

// Does nothing when the list is closed or empty, as there is no current row to take a key from.
void TOsfsStandInForm::OpenDocument()
{
    TQuery& list = OsfsDM()->TabOsbQuery();
    if (!list.Active() || list.IsEmpty())
        return;
    OpenStockDocument(list.FieldByName(QStringLiteral("OSB_NO")).AsFloat(), &list);
}

// The checks run from the cheapest to the final one: a current row, the right to change a document
// of that date, then the user's consent. Leaving at any of them deletes nothing.
void TOsfsStandInForm::DeleteDocument()
{
    TQuery& list = OsfsDM()->TabOsbQuery();
    if (!list.Active() || list.IsEmpty())
        return;
    // Read before the question is shown, so the deletion applies to the document that was current
    // at the click.
    const double key = list.FieldByName(QStringLiteral("OSB_NO")).AsFloat();
    if (!StockDateWritable(StockRights::NoBackdatedDocuments,
                           list.FieldByName(QStringLiteral("OSB_DATE")).AsDate()))
        return;
    if (!AskYesNo(QStringLiteral("Удалить накладную № %1 вместе со всеми ее записями?")
                      .arg(list.FieldByName(QStringLiteral("OSB_NUMBER")).AsString())))
        return;
    // A query of its own does the deleting, so the list's query keeps its rows and position until
    // Reopen.
    TQuery work(OsfsDM()->Database());
    // Tables and key fields pair up by position. For key 57 these are the ORDSTF rows with
    // OSF_OSB_NO = 57 and the OSFSBILLS row with OSB_NO = 57, the lines being listed ahead of the
    // document they belong to.
    CascadeDelete(work, {QStringLiteral("ORDSTF"), QStringLiteral("OSFSBILLS")},
                  {QStringLiteral("OSF_OSB_NO"), QStringLiteral("OSB_NO")}, key,
                  OsfsDM()->Database());
}

void TOsfsStandInForm::ConvertInventory()
{
    TOsfsDM* dm = OsfsDM();
    ForEachSelectedRow(
        dm->TabWsfQuery(), WsfGrid, QStringLiteral("WSF_NO"),
        QStringLiteral("Перенести выбранные остатки в партии?"),
        [dm](const TField& key) { dm->ConvertInventoryToLots(dm->Database(), key.AsFloat()); });
    // The button's own Reopen covers the inventory list alone, so the lots list, which gains the
    // new rows, is reopened here.
    ReopenQuery(&dm->TabParQuery());
    ShowColumns();
}

void RegisterWarehouseWindows()
{
    AddStockMessages();
    RegisterReceiptOrder();
    RegisterRequisitionInvoice();
    RegisterConsumptionAct();
    RegisterWriteOffAct();
    RegisterStoreMove();
    RegisterRoomMove();
    // The factory makes a new window at each call and gives it the caller's widget as parent,
    // which then owns it.
    RegisterWindowFactory(OsfsSlot, [](QWidget* owner) { return new TOsfsStandInForm(owner); });
}
