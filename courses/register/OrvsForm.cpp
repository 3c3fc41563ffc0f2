/*
 * Runs the bills register: a filtered bill list, and below it either the current bill's services
 * and materials or the card notes. Filters() collects the filter widgets, SQL is built from them,
 * and Reload opens it while keeping the current row by key. CurrentBillChanged carries a row
 * change down to the detail lists; FShownOrdNo stops repeats and FRefreshing keeps it quiet while
 * the bill list reloads. Commands act on the current or the selected rows and then reload the
 * lists they affect. The constructor builds and connects the widgets; showEvent loads the data.
 */
#include "courses/register/OrvsForm.h"

#include "clients/card/PatCard.h"
#include "clients/list/PatientsData.h"
#include "core/db/Database.h"
#include "core/db/Query.h"
#include "core/db/QueryModel.h"
#include "core/db/SharedQueries.h"
#include "core/lib/BaseLib.h"
#include "core/lib/BaseLibEdit.h"
#include "core/lib/Lib.h"
#include "core/lib/LibData.h"
#include "core/lib/Lookups.h"
#include "core/lib/Pickers.h"
#include "core/lib/UdiData.h"
#include "core/rtf/RtfCodec.h"
#include "core/shell/FormsRegistry.h"
#include "core/shell/Main.h"
#include "core/shell/MainState.h"
#include "core/shell/ModuleNames.h"
#include "core/shell/RecordOpeners.h"
#include "core/shell/UserRights.h"
#include "core/ui/BaseLibWindows.h"
#include "core/ui/Dialogs.h"
#include "core/ui/GridColumns.h"
#include "core/ui/LibWidgets.h"
#include "core/ui/ListTotals.h"
#include "core/ui/NamedWidgets.h"
#include "core/ui/PickDate.h"
#include "warehouse/StockUi.h"
#include "warehouse/documents/OsvOut.h"
#include "warehouse/ledger/OsfsData.h"
#include "warehouse/ledger/StockRoutines.h"
#include "warehouse/ledger/StockState.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QColor>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

// Decodes the bytes explicitly as UTF-8, so the Cyrillic literals passed through it must reach the
// program in that encoding.
QString U(const char* text)
{
    return QString::fromUtf8(text);
}

// One format both fills the date edits and parses them back in EditDate, so the two directions
// have to keep sharing it.
const QString DateFormat = QStringLiteral("dd.MM.yyyy");

// The bills grid's columns: field and title, in the order of the grid.
const TGridColumns& OrvColumns()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const TGridColumns columns = {{QStringLiteral("ORD_NO"), U("Номер")},
                                         {QStringLiteral("ORD_STRT"), U("Открыт")},
                                         {QStringLiteral("ORD_PAID"), U("Закрыт")},
                                         {QStringLiteral("PAT_NAME"), U("Клиент")},
                                         {QStringLiteral("ORG_NAME"), U("Организация")},
                                         {QStringLiteral("DIV_NAME"), U("Подразделение")},
                                         {QStringLiteral("ORD_TOTAL_PRC_ALL"), U("Всего")},
                                         {QStringLiteral("ORD_TOTAL_PAY_ALL"), U("Всего КО")},
                                         {QStringLiteral("ORD_TOTAL_PRICE"), U("К оплате")},
                                         {QStringLiteral("ORD_TOTAL_PAY"), U("К оплате КО")},
                                         {QStringLiteral("CUR_DENOTE"), U("-")},
                                         {QStringLiteral("PMT_NAME"), U("ФО")},
                                         {QStringLiteral("TRF_NAME"), QString()},
                                         {QStringLiteral("ORD_MOVE"), U("%")},
                                         {QStringLiteral("DOC1_NAME"), U("Спец 1")},
                                         {QStringLiteral("DOC2_NAME"), U("Спец 2")},
                                         {QStringLiteral("DOC3_NAME"), U("Спец 3")},
                                         {QStringLiteral("DOC4_NAME"), U("Спец 4")},
                                         {QStringLiteral("ORD_DIV_NO"), U("Подр")},
                                         {QStringLiteral("ORD_DOC1_NO"), U("Спец 1")},
                                         {QStringLiteral("ORD_DOC3_NO"), U("Спец 2")},
                                         {QStringLiteral("ORD_DOC2_NO"), U("Спец 3")},
                                         {QStringLiteral("ORD_DOC4_NO"), U("Спец 4")},
                                         {QStringLiteral("ORD_TYPE"), U("Тип")}};
    return columns;
}

// Shared by both models below: the bill totals and the amounts of the service and material lines.
// Names are matched exactly, with case; a field not listed here is shown as the base model shows
// it.
const QStringList MoneyFields = {QStringLiteral("ORD_TOTAL_PRC_ALL"),
                                 QStringLiteral("ORD_TOTAL_PAY_ALL"),
                                 QStringLiteral("ORD_TOTAL_PRICE"),
                                 QStringLiteral("ORD_TOTAL_PAY"),
                                 QStringLiteral("OJB_JOB_PRC"),
                                 QStringLiteral("OJB_SUM"),
                                 QStringLiteral("OJB_SUM_KO"),
                                 QStringLiteral("OSF_STF_PRC"),
                                 QStringLiteral("OSF_SUM")};

// The bills model: "#.00" amounts, the "%" mark in red, rows in their division's colour.
class TOrvModel : public TQueryModel
{
public:
    // The box is only borrowed: it decides at paint time whether rows are coloured. A null pointer
    // simply means no row colours.
    TOrvModel(TQuery* query, QObject* parent, const QCheckBox* colorBox)
        : TQueryModel(query, parent), FColor(colorBox)
    {}
    // Answers the display, foreground and background roles for chosen fields and leaves the rest
    // to the base model. The raw value is fetched with EditRole, so that the formatting works on
    // the number and not on text already prepared for display.
    QVariant data(const QModelIndex& index, int role) const override
    {
        // Sorted out before headerField is called, since an invalid index has column -1 and no
        // field to name.
        if (!index.isValid() || index.row() >= rowCount())
            return TQueryModel::data(index, role);
        const QString field = headerField(index.column());
        if (role == Qt::DisplayRole) {
            if (field == QLatin1String("ORD_MOVE"))
                return OrvsMoveMark(TQueryModel::data(index, Qt::EditRole));
            if (MoneyFields.contains(field)) {
                // A null amount is blank while a real zero is printed: null gives "", 0 gives
                // "0.00" and 1234.5 gives "1234.50".
                const QVariant v = TQueryModel::data(index, Qt::EditRole);
                return v.isNull() ? QString() : QString::number(v.toDouble(), 'f', 2);
            }
        }
        if (role == Qt::ForegroundRole && field == QLatin1String("ORD_MOVE"))
            return QColor(Qt::red);
        // DIV_COLOR is looked up by name in the same row. Null and 0 both mean no colour, so a
        // division stored as 0 keeps the normal background and is not painted black.
        if (role == Qt::BackgroundRole && FColor && FColor->isChecked()) {
            const QVariant c = FieldAt(index.row(), QStringLiteral("DIV_COLOR"));
            if (!c.isNull() && c.toLongLong() != 0) {
                // Stored as the platform's BGR number.
                const qlonglong n = c.toLongLong();
                // The lowest byte is red, the middle one green, the highest blue. So 255
                // (0x0000FF) becomes QColor(255, 0, 0), and 16711680 (0xFF0000) becomes QColor(0,
                // 0, 255).
                return QColor(int(n & 0xFF), int((n >> 8) & 0xFF), int((n >> 16) & 0xFF));
            }
        }
        return TQueryModel::data(index, role);
    }

private:
    // Without a query the name is empty, which equals none of the fields tested in data().
    QString headerField(int column) const
    {
        return Query() ? Query()->Fields(column).FieldName() : QString();
    }
    // Searches the query's columns by name, so it also finds fields that have no place in
    // OrvColumns, such as DIV_COLOR. It calls the base data() directly, which keeps it from
    // re-entering the override above. A field that is absent gives an invalid QVariant, and that
    // reads as null.
    QVariant FieldAt(int row, const QString& field) const
    {
        for (int c = 0; c < columnCount(); ++c)
            if (headerField(c) == field)
                return TQueryModel::data(index(row, c), Qt::EditRole);
        return {};
    }
    const QCheckBox* FColor;
};

// Amounts of the line grids with two decimals.
class TMoneyModel : public TQueryModel
{
public:
    using TQueryModel::TQueryModel;
    QVariant data(const QModelIndex& index, int role) const override
    {
        // Query() is part of the test because the field name is read straight from the query in
        // the next step.
        if (role == Qt::DisplayRole && index.isValid() && index.row() < rowCount() && Query()) {
            const QString field = Query()->Fields(index.column()).FieldName();
            if (MoneyFields.contains(field)) {
                const QVariant v = TQueryModel::data(index, Qt::EditRole);
                return v.isNull() ? QString() : QString::number(v.toDouble(), 'f', 2);
            }
            // The mark has three outcomes: null or 0 shows "-", 1 shows "#", and any other number
            // shows an empty cell.
            if (field == QLatin1String("OJB_CHECK")) {
                const QVariant v = TQueryModel::data(index, Qt::EditRole);
                return v.isNull() || v.toDouble() == 0 ? QStringLiteral("-")
                       : v.toDouble() == 1             ? QStringLiteral("#")
                                                       : QString();
            }
        }
        return TQueryModel::data(index, role);
    }
};

// Common setup of the four grids. The multi flag is on for bills, materials and notes, whose
// commands run over the selected rows, and off for services, where one row at a time filters the
// materials. Cells are never edited in place; changes go through dialogs or commands, followed by
// a reload.
QTableView* MakeGrid(QWidget* parent, const char* name, bool multi)
{
    auto* grid = new QTableView(parent);
    grid->setObjectName(QLatin1String(name));
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(multi ? QAbstractItemView::ExtendedSelection
                                 : QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->verticalHeader()->setDefaultSectionSize(20);
    grid->horizontalHeader()->setSectionsClickable(true);
    return grid;
}

// The initial state is set here, before the caller connects any signal, so a box created ticked
// does not start a reload.
QCheckBox* Box(QWidget* parent, const char* name, const QString& text, bool checked = false)
{
    auto* b = new QCheckBox(text, parent);
    b->setObjectName(QLatin1String(name));
    b->setChecked(checked);
    return b;
}

// A width of 0 leaves the size to the layout. Read-only edits only display what was picked; the
// keys used in filters and write-offs are kept in members such as FPatNo and FWoDocNo, and the two
// must be changed together.
QLineEdit* Edit(QWidget* parent, const char* name, bool readOnly, int width = 0)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setReadOnly(readOnly);
    if (width)
        e->setFixedWidth(width);
    if (readOnly)
        ShowNamesFromStart(e);
    return e;
}

QPushButton* Button(QWidget* parent, const char* name, const QString& text,
                    const QString& hint = QString())
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    if (!hint.isEmpty())
        b->setToolTip(hint);
    return b;
}

// Turns "closed or empty list" into 0, the value that the commands below treat as "no record". It
// reads the query's current row, not the grid's selection. The field must be part of the
// statement.
double Number(TQuery& q, const char* field)
{
    if (!q.Active() || q.IsEmpty())
        return 0;
    return q.FieldByName(QLatin1String(field)).AsFloat();
}

// Parameters are cleared after the new text is set, so a value belonging to a filter that has
// since been switched off does not linger from the previous statement. The query is left closed;
// opening it is up to the caller.
void Apply(TQuery& q, const TOrvsSql& s)
{
    q.Close();
    q.SetSql(s.Text);
    q.ClearParams();
    for (auto it = s.Params.begin(); it != s.Params.end(); ++it)
        q.SetParam(it.key(), it.value());
}

// Sets the statement on the list and reopens it on the row it stood on.
void Reload(TQuery& q, const TOrvsSql& s, const QString& keyField)
{
    // Must come before Apply, which closes the query and with it the current row. A key of 0
    // stands for "there was no row to return to".
    const double key = q.Active() && !q.IsEmpty() ? q.FieldByName(keyField).AsFloat() : 0;
    Apply(q, s);
    ReopenAndLocateKey(&q, keyField, key);
}

// Text that does not match the format, an empty field included, gives an invalid QDate. Nothing is
// reported here; the invalid date travels on inside the filters.
QDate EditDate(const QLineEdit* e)
{
    return QDate::fromString(e->text().trimmed(), DateFormat);
}

} // namespace

// --- construction -------------------------------------------------------------------------------

TOrvsForm::TOrvsForm(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("OrvsForm"));
    setWindowTitle(U("Счета"));
    // The stock and client modules this window creates are its own.
    EnsureOsfsDM(this);
    EnsurePatsDM(this);
    TDatabase* db = MainDatabase();
    EnsureBillIndexes(db);
    // The queries must exist before the grids are built, because each model receives a raw pointer
    // to its query. The form keeps the ownership.
    FOrv = std::make_unique<TQuery>(db);
    FJob = std::make_unique<TQuery>(db);
    FStf = std::make_unique<TQuery>(db);
    FNot = std::make_unique<TQuery>(db);
    // The lists' joins add no rows: ties of their order are broken by their own keys alone.
    FOrv->SetUniqueKey({QStringLiteral("ORD_NO")});
    // Of the four lists only the bills are given paging; InitRefreshOrv supplies the matching page
    // driver before each reload.
    FOrv->SetPaging(OrvsFirstPageRows, 32768, 65536);
    FJob->SetUniqueKey({QStringLiteral("OJB_NO")});
    FStf->SetUniqueKey({QStringLiteral("OSF_NO")});
    FNot->SetUniqueKey({QStringLiteral("NOTE_NO")});

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(2, 2, 2, 2);
    auto* top = new QWidget(this);
    BuildTop(top);
    root->addWidget(top);
    auto* filters = new QWidget(this);
    BuildFilters(filters);
    root->addWidget(filters);

    auto* split = new QSplitter(Qt::Vertical, this);
    OrvGrid = MakeGrid(split, "OrvGrid", true);
    // ColorCB comes from BuildTop, so the top panel has to be built before this model, which keeps
    // the pointer it is given.
    FOrvModel = new TOrvModel(FOrv.get(), this, ColorCB);
    OrvGrid->setModel(FOrvModel);
    FOrvModel->AttachView(OrvGrid);
    split->addWidget(OrvGrid);
    split->addWidget(BuildBottom());
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    root->addWidget(split, 1);
    Progress = new QProgressBar(this);
    Progress->setObjectName(QStringLiteral("Progress"));
    Progress->setMaximumHeight(12);
    Progress->setTextVisible(false);
    Progress->setValue(0);
    root->addWidget(Progress);

    auto* status = new QWidget(this);
    status->setObjectName(QStringLiteral("StatusBar"));
    auto* sl = new QHBoxLayout(status);
    sl->setContentsMargins(2, 0, 2, 0);
    for (size_t i = 0; i < FPanels.size(); ++i) {
        FPanels[i] = new QLabel(status);
        FPanels[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i + 1));
        FPanels[i]->setFrameShape(QFrame::StyledPanel);
        sl->addWidget(FPanels[i], i == 0 ? 0 : 1);
    }
    root->addWidget(status);

    connect(OrvGrid->horizontalHeader(), &QHeaderView::sectionClicked, this,
            &TOrvsForm::OrvGridTitleClick);
    connect(NotGrid->horizontalHeader(), &QHeaderView::sectionClicked, this,
            &TOrvsForm::NotGridTitleClick);
    connect(OrvGrid, &QTableView::doubleClicked, this, [this] { PatCardClick(); });
    // A view gets a new selection model with setModel, so this connection and those for the
    // service and note grids are only good after the models have been set.
    connect(OrvGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { CurrentBillChanged(); });
    // A click on a bill narrows the notes to it. Ticking ByOrdCB reloads them through its own
    // toggled signal; when it is already ticked no signal would come, so the reload is called
    // directly.
    connect(OrvGrid, &QTableView::clicked, this, [this] {
        if (!ByOrdCB->isChecked())
            ByOrdCB->setChecked(true);
        else
            InitRefreshNots();
    });
    // The same scheme one level down: clicking a service ties the material list to it, with one
    // explicit reload when the box was already on.
    connect(JobGrid, &QTableView::clicked, this, [this] {
        if (!ByJobCB->isChecked())
            ByJobCB->setChecked(true);
        else
            InitRefreshStfs();
    });
    connect(JobGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { CurrentJobChanged(); });
    connect(NotGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { ShowDetailTexts(); });
    connect(NotGrid, &QTableView::doubleClicked, this, [this] { UpdNoteClick(); });

    auto* selectAll = new QAction(U("&Выделить все"), OrvGrid);
    selectAll->setShortcut(QKeySequence(QStringLiteral("Ctrl+A")));
    // Limits Ctrl+A to the moments when the bill grid itself has the focus, so the text fields
    // keep their own "select all".
    selectAll->setShortcutContext(Qt::WidgetShortcut);
    connect(selectAll, &QAction::triggered, this, [this] { SelectAllRows(*FOrv, OrvGrid); });
    OrvGrid->addAction(selectAll);
    // Called after the select-all action has been added, because the context menu lists the grid's
    // actions in the order they were added: select all, a separator, then the service submenu.
    BuildServiceMenu();
    OrvGrid->setContextMenuPolicy(Qt::ActionsContextMenu);

    // Defaults: the period today..tomorrow, today's write-off date, colours on; "+" by right
    // 100000.
    const QDate today = QDate::currentDate();
    // On the 5th the fields read the 5th and the 6th: the end field names the day after the last
    // one shown. Filling them starts no reload, since their text changes are not connected to one.
    DateSE->setText(today.toString(DateFormat));
    DateFE->setText(today.addDays(1).toString(DateFormat));
    InitBlackCB(BlackCB);
    WoDateE->setText(today.toString(DateFormat));
}

TOrvsForm::~TOrvsForm() = default;

void TOrvsForm::BuildTop(QWidget* panel)
{
    auto* l = new QHBoxLayout(panel);
    l->setContentsMargins(0, 0, 0, 0);
    RefreshBtn = Button(panel, "RefreshBtn", U("Обновить список   F10"));
    PeriodCB = Box(panel, "PeriodCB", U("Выполненные с:"), true);
    DateSE = Edit(panel, "DateSE", false, 90);
    DateSBtn = Button(panel, "DateSBtn", U("..."), U("Календарь"));
    DateFE = Edit(panel, "DateFE", false, 90);
    DateFBtn = Button(panel, "DateFBtn", U("..."), U("Календарь"));
    LeftBtn = Button(panel, "LeftBtn", U("<"), U("Листать на день назад"));
    RightBtn = Button(panel, "RightBtn", U(">"), U("Листать на день вперед"));
    DayBtn = Button(panel, "DayBtn", U("День"), U("Выбор даты просмотра"));
    ColorCB = Box(panel, "ColorCB", U("Цвет"), true);
    ColorCB->setToolTip(U("Выделять цветом отделения"));
    for (QPushButton* b : {DateSBtn, DateFBtn, LeftBtn, RightBtn})
        b->setFixedWidth(28);
    l->addWidget(RefreshBtn);
    l->addWidget(PeriodCB);
    l->addWidget(DateSE);
    l->addWidget(DateSBtn);
    l->addWidget(new QLabel(U("по:"), panel));
    l->addWidget(DateFE);
    l->addWidget(DateFBtn);
    l->addWidget(LeftBtn);
    l->addWidget(RightBtn);
    l->addWidget(DayBtn);
    l->addWidget(ColorCB);
    l->addStretch(1);
    connect(RefreshBtn, &QPushButton::clicked, this, &TOrvsForm::InitRefreshOrv);
    // The period is also part of the notes' filter, so this box reloads both lists. The refresh
    // button and the colour box concern the bills alone.
    connect(PeriodCB, &QCheckBox::toggled, this, &TOrvsForm::InitRefreshAll);
    connect(ColorCB, &QCheckBox::toggled, this, &TOrvsForm::InitRefreshOrv);
    connect(DateSBtn, &QPushButton::clicked, this, [this] { DateBtnClick(false); });
    connect(DateFBtn, &QPushButton::clicked, this, [this] { DateBtnClick(true); });
    connect(LeftBtn, &QPushButton::clicked, this, &TOrvsForm::LeftBtnClick);
    connect(RightBtn, &QPushButton::clicked, this, &TOrvsForm::RightBtnClick);
    connect(DayBtn, &QPushButton::clicked, this, &TOrvsForm::DayBtnClick);
}

void TOrvsForm::BuildFilters(QWidget* panel)
{
    auto* g = new QGridLayout(panel);
    g->setContentsMargins(0, 0, 0, 0);
    g->setHorizontalSpacing(4);
    g->setVerticalSpacing(2);
    // The signal used is toggled, which also fires when code ticks the box. TickOrRefresh depends
    // on that: for these boxes, ticking is all it takes to reload.
    auto refreshOnToggle = [this](QCheckBox* box) {
        connect(box, &QCheckBox::toggled, this, [this] {
            if (!FRefreshing)
                InitRefreshAll();
        });
    };
    PatCB = Box(panel, "PatCB", U("Клиент:"));
    PatE = Edit(panel, "PatE", true);
    PatSelBtn = Button(panel, "PatSelBtn", U("..."), U("Выбор персоны клиента"));
    PatCardBtn = Button(panel, "PatCardBtn", U("Карта"), U("Карта клиента"));
    g->addWidget(PatCB, 0, 0);
    g->addWidget(PatE, 0, 1);
    g->addWidget(PatSelBtn, 0, 2);
    g->addWidget(PatCardBtn, 0, 3);
    refreshOnToggle(PatCB);
    connect(PatSelBtn, &QPushButton::clicked, this, &TOrvsForm::PatSelBtnClick);
    connect(PatCardBtn, &QPushButton::clicked, this, [this] { PatCardClick(); });

    // Places the four specialist filters two to a row. With i = 0, 1, 2, 3 the positions are
    // (1,0), (1,5), (2,0) and (2,5); each filter fills four columns, and the fifth stays free as a
    // gap before the second block.
    for (int i = 0; i < 4; ++i) {
        const int row = 1 + i / 2;
        const int col = (i % 2) * 5;
        // The temporary byte array behind constData() lives until the end of this statement, which
        // is long enough because Box turns the name into the object name before it returns.
        DocCB[size_t(i)] = Box(panel, QStringLiteral("DocCB%1").arg(i + 1).toLatin1().constData(),
                               U("Специалист %1:").arg(i + 1));
        DocE[size_t(i)] =
            Edit(panel, QStringLiteral("DocE%1").arg(i + 1).toLatin1().constData(), true);
        DocSelBtn[size_t(i)] =
            Button(panel, QStringLiteral("DocSelBtn%1").arg(i + 1).toLatin1().constData(), U("..."),
                   U("Выбор специалиста %1").arg(i + 1));
        DocFromBtn[size_t(i)] =
            Button(panel, QStringLiteral("DocFromBtn%1").arg(i + 1).toLatin1().constData(), U("↓"),
                   U("Отфильтровать по специалисту %1 из списка").arg(i + 1));
        g->addWidget(DocCB[size_t(i)], row, col);
        g->addWidget(DocE[size_t(i)], row, col + 1);
        g->addWidget(DocSelBtn[size_t(i)], row, col + 2);
        g->addWidget(DocFromBtn[size_t(i)], row, col + 3);
        refreshOnToggle(DocCB[size_t(i)]);
        // The index is captured by value, so each button keeps its own role after the loop
        // variable has moved on.
        connect(DocSelBtn[size_t(i)], &QPushButton::clicked, this,
                [this, i] { DocSelBtnClick(i); });
        connect(DocFromBtn[size_t(i)], &QPushButton::clicked, this,
                [this, i] { DocFromBtnClick(i); });
    }

    OrgCB = Box(panel, "OrgCB", U("Организация:"));
    OrgE = Edit(panel, "OrgE", true);
    OrgSelBtn = Button(panel, "OrgSelBtn", U("..."), U("Выбор организации"));
    g->addWidget(OrgCB, 0, 5);
    g->addWidget(OrgE, 0, 6);
    g->addWidget(OrgSelBtn, 0, 7);
    refreshOnToggle(OrgCB);
    connect(OrgSelBtn, &QPushButton::clicked, this, &TOrvsForm::OrgSelBtnClick);

    auto* row3 = new QHBoxLayout;
    NoCB = Box(panel, "NoCB", U("ID:"));
    NoE = Edit(panel, "NoE", false, 80);
    PmtCB = Box(panel, "PmtCB", U("ФО:"));
    PmtE = Edit(panel, "PmtE", true, 120);
    PmtSelBtn = Button(panel, "PmtSelBtn", U("..."), U("Выбор формы оплаты"));
    BlackCB = Box(panel, "BlackCB", U("+"));
    NoDivCB = Box(panel, "NoDivCB", U("Без подразделения"));
    NoDivCB->setToolTip(U("С пустой или нулевой в ссылкой на подразделение"));
    MarkCB = Box(panel, "MarkCB", U("%"));
    MarkCB->setToolTip(U("Отмеченные признаком %"));
    for (QWidget* w : std::initializer_list<QWidget*>{NoCB, NoE, PmtCB, PmtE, PmtSelBtn, BlackCB,
                                                      NoDivCB, MarkCB})
        row3->addWidget(w);
    // Why the list is empty: "ID:" holds no whole number.
    NumberNoteL = new QLabel(panel);
    NumberNoteL->setObjectName(QStringLiteral("NumberNoteL"));
    NumberNoteL->setStyleSheet(QStringLiteral("color: #c00000"));
    NumberNoteL->hide();
    row3->addWidget(NumberNoteL);
    row3->addStretch(1);
    g->addLayout(row3, 3, 0, 1, 10);
    for (QCheckBox* b : {NoCB, PmtCB, NoDivCB, MarkCB})
        refreshOnToggle(b);
    // textEdited reports typing by the user and stays silent on setText. The first keystroke ticks
    // "ID:", later ones reload directly.
    connect(NoE, &QLineEdit::textEdited, this, [this] { TickOrRefresh(NoCB); });
    connect(PmtSelBtn, &QPushButton::clicked, this, &TOrvsForm::PmtSelBtnClick);
    // clicked, unlike toggled, is not emitted when code sets the state. A click also switches the
    // payment filter on, and PmtCB then does the reload through its own signal.
    connect(BlackCB, &QCheckBox::clicked, this, [this] {
        if (!PmtCB->isChecked())
            PmtCB->setChecked(true);
        else
            InitRefreshAll();
    });
    for (QPushButton* b : DocSelBtn)
        b->setFixedWidth(28);
    for (QPushButton* b : DocFromBtn)
        b->setFixedWidth(28);
    for (QPushButton* b : {PatSelBtn, OrgSelBtn, PmtSelBtn})
        b->setFixedWidth(28);
}

QWidget* TOrvsForm::BuildBottom()
{
    auto* split = new QSplitter(Qt::Horizontal, this);
    LeftPC = new QTabWidget(split);
    LeftPC->setObjectName(QStringLiteral("LeftPC"));
    // Tab order matters: the pages of LeftPC and BottomPC are paired by index, write-off with bill
    // contents at 0 and texts with notes at 1. CurrentBillChanged and ShowDetailTexts test these
    // numbers, so a page inserted on one side has to be matched on the other and in those tests.
    LeftPC->addTab(BuildWriteOff(LeftPC), U("Списание по счетам"));
    auto* texts = new QWidget(LeftPC);
    auto* tl = new QVBoxLayout(texts);
    OrdTextE = new QTextEdit(texts);
    OrdTextE->setObjectName(QStringLiteral("OrdTextE"));
    OrdTextE->setReadOnly(true);
    NoteTextE = new QTextEdit(texts);
    NoteTextE->setObjectName(QStringLiteral("NoteTextE"));
    NoteTextE->setReadOnly(true);
    tl->addWidget(OrdTextE);
    tl->addWidget(new QLabel(U("Запись в карте"), texts));
    tl->addWidget(NoteTextE);
    LeftPC->addTab(texts, U("Записи"));

    BottomPC = new QTabWidget(split);
    BottomPC->setObjectName(QStringLiteral("BottomPC"));
    auto* content = new QWidget(BottomPC);
    auto* cl = new QHBoxLayout(content);
    cl->setContentsMargins(0, 0, 0, 0);
    JobGrid = MakeGrid(content, "JobGrid", false);
    FJobModel = new TMoneyModel(FJob.get(), this);
    JobGrid->setModel(FJobModel);
    FJobModel->AttachView(JobGrid);
    auto* stfPanel = new QWidget(content);
    auto* sl = new QVBoxLayout(stfPanel);
    sl->setContentsMargins(0, 0, 0, 0);
    auto* stfBar = new QHBoxLayout;
    ByJobCB = Box(stfPanel, "ByJobCB", U("По услуге"));
    StfInsBtn = Button(stfPanel, "StfInsBtn", U("Добавить"));
    StfUpdBtn = Button(stfPanel, "StfUpdBtn", U("Изменить"));
    StfDelBtn = Button(stfPanel, "StfDelBtn", U("Удалить"));
    stfBar->addWidget(ByJobCB, 1);
    stfBar->addWidget(StfInsBtn);
    stfBar->addWidget(StfUpdBtn);
    stfBar->addWidget(StfDelBtn);
    StfGrid = MakeGrid(stfPanel, "StfGrid", true);
    FStfModel = new TMoneyModel(FStf.get(), this);
    StfGrid->setModel(FStfModel);
    FStfModel->AttachView(StfGrid);
    sl->addLayout(stfBar);
    sl->addWidget(StfGrid);
    // The service's and the material's names take what the other shown columns leave, and never
    // less than they need nor 200 pixels: in a narrow panel the list scrolls sideways rather than
    // cut a name. The other columns (the specialists' names among them) are as wide as what they
    // show.
    KeepColumnsSizedAndFitted(JobGrid, QStringLiteral("JOB_NAME"), 13, 420, 200);
    KeepColumnsSizedAndFitted(StfGrid, QStringLiteral("STUFF_NAME"), 12, 420, 200);
    cl->addWidget(JobGrid, 1);
    cl->addWidget(stfPanel, 1);
    BottomPC->addTab(content, U("Содержание счета"));
    // Toggling changes the statement behind the material list, from the whole bill to one service
    // or back, so the list is built anew.
    connect(ByJobCB, &QCheckBox::toggled, this, [this] { InitRefreshStfs(); });
    connect(StfInsBtn, &QPushButton::clicked, this, [this] { InsStfClick(); });
    connect(StfUpdBtn, &QPushButton::clicked, this, [this] { UpdStfClick(); });
    connect(StfGrid, &QTableView::doubleClicked, this, [this] { UpdStfClick(); });
    connect(StfDelBtn, &QPushButton::clicked, this, [this] { DelStfClick(); });

    auto* notes = new QWidget(BottomPC);
    auto* nl = new QVBoxLayout(notes);
    nl->setContentsMargins(0, 0, 0, 0);
    auto* notBar = new QHBoxLayout;
    NotCaption = new QLabel(notes);
    NotCaption->setObjectName(QStringLiteral("NotCaption"));
    ByOrdCB = Box(notes, "ByOrdCB", U("По счету"), true);
    NotRefreshBtn = Button(notes, "NotRefreshBtn", U("Обновить список"));
    NotInsBtn = Button(notes, "NotInsBtn", U("Добавить"));
    NotUpdBtn = Button(notes, "NotUpdBtn", U("Изменить"));
    NotDelBtn = Button(notes, "NotDelBtn", U("Удалить"));
    notBar->addWidget(NotCaption, 1);
    for (QWidget* w :
         std::initializer_list<QWidget*>{ByOrdCB, NotRefreshBtn, NotInsBtn, NotUpdBtn, NotDelBtn})
        notBar->addWidget(w);
    NotGrid = MakeGrid(notes, "NotGrid", true);
    FNotModel = new TQueryModel(FNot.get(), this);
    NotGrid->setModel(FNotModel);
    FNotModel->AttachView(NotGrid);
    nl->addLayout(notBar);
    nl->addWidget(NotGrid);
    BottomPC->addTab(notes, U("Записи в картах"));
    // Besides user clicks this serves the bill grid's click handler, which ticks the box in code
    // and leaves the reload to this connection.
    connect(ByOrdCB, &QCheckBox::toggled, this, &TOrvsForm::InitRefreshNots);
    connect(NotRefreshBtn, &QPushButton::clicked, this, &TOrvsForm::InitRefreshNots);
    connect(NotInsBtn, &QPushButton::clicked, this, [this] { InsNoteClick(); });
    connect(NotUpdBtn, &QPushButton::clicked, this, [this] { UpdNoteClick(); });
    connect(NotDelBtn, &QPushButton::clicked, this, [this] { DelNoteClick(); });

    // The bottom and the left pages switch together.
    connect(BottomPC, &QTabWidget::currentChanged, this, [this](int i) {
        // The two handlers do not chase each other: setting the index a tab widget already has
        // emits no currentChanged. Choosing page 1 below sets page 1 on the left, whose handler
        // then asks for page 1 below again and ends there.
        LeftPC->setCurrentIndex(i);
        CurrentBillChanged();
    });
    connect(LeftPC, &QTabWidget::currentChanged, this,
            [this](int i) { BottomPC->setCurrentIndex(i); });

    split->addWidget(LeftPC);
    split->addWidget(BottomPC);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 3);
    return split;
}

// --- state --------------------------------------------------------------------------------------

TOrvsFilters TOrvsForm::Filters() const
{
    // Takes a snapshot of the widgets. Keys are copied whether or not their box is ticked, so a
    // picked client survives switching the filter off and on; the By flag beside each key carries
    // the box's state. Dates may be invalid and the ID is passed as typed. The bill list, its page
    // driver, the totals and the notes all start from this structure.
    TOrvsFilters f;
    f.ByNo = NoCB->isChecked();
    f.NoText = NoE->text();
    f.ByPeriod = PeriodCB->isChecked();
    f.DateS = EditDate(DateSE);
    f.DateF = EditDate(DateFE);
    f.ByPat = PatCB->isChecked();
    f.PatNo = FPatNo;
    f.ByOrg = OrgCB->isChecked();
    f.OrgNo = FOrgNo;
    for (size_t i = 0; i < 4; ++i) {
        f.ByDoc[i] = DocCB[i]->isChecked();
        f.DocNo[i] = FDocNo[i];
    }
    f.ByPmt = PmtCB->isChecked();
    f.PmtNo = FPmtNo;
    f.NoDiv = NoDivCB->isChecked();
    f.Marked = MarkCB->isChecked();
    f.Div = MainDivFilter(QStringLiteral("ORD_DIV_NO"));
    return f;
}

// Gives 0 when the bill list is closed or empty.
double TOrvsForm::CurrentOrdNo() const
{
    return Number(*FOrv, "ORD_NO");
}

// --- refreshes ----------------------------------------------------------------------------------

void TOrvsForm::InitRefreshAll()
{
    if (FRefreshing)
        return;
    // Bills go first: the notes may be tied to the current bill, and that is known only once the
    // list has been reloaded and positioned. The FRefreshing test above drops requests that arrive
    // while this is under way.
    InitRefreshOrv();
    InitRefreshNots();
}

void TOrvsForm::InitRefreshOrv()
{
    // Reopening the list makes the grid report row changes. While this flag is up
    // CurrentBillChanged ignores them, so the detail lists are not loaded for rows that are
    // current only for a moment.
    FRefreshing = true;
    const TOrvsFilters f = Filters();
    // An empty direction adds nothing to the field; otherwise the two are joined by one space.
    const QString order = FOrderDir.isEmpty() ? FOrder : FOrder + u' ' + FOrderDir;
    const TOrvsSql s = BuildOrvsListSql(f, order, FOrv->Database()->Dialect());
    // Set before the list is opened, so the explanation is visible even if the reload ends in an
    // error. An empty note hides the label.
    const QString note = OrvsNotANumber(f);
    NumberNoteL->setText(note);
    NumberNoteL->setVisible(!note.isEmpty());
    // The driver takes the same filters and order as the list statement, and it has to be in place
    // before Reload opens the query. Only its text is handed over; the parameter values reach the
    // query with the list statement in Apply.
    FOrv->SetPageDriver(BuildOrvsDriverSql(f, order, FOrv->Database()->Dialect()).Text);
    try {
        Reload(*FOrv, s, QStringLiteral("ORD_NO"));
        ShowGridColumns(OrvGrid, FOrvModel, *FOrv, OrvColumns());
        ShowBillTotals();
    } catch (const EDatabaseError& e) {
        ShowError(e.Message);
    }
    // Lowered after a caught database error as well, and before CurrentBillChanged, which returns
    // at once while it is up. Setting FShownOrdNo to -1 then forces the details to load even if
    // the same bill is current again; "no bill" reads as 0, so it differs from -1 too.
    FRefreshing = false;
    FShownOrdNo = -1;
    CurrentBillChanged();
}

void TOrvsForm::ShowBillTotals()
{
    // The totals do not depend on the order: the list's rows in its plain form.
    const TOrvsSql s = BuildOrvsListSql(Filters());
    // Row count and sums come from a statement of their own over the whole filter, because the
    // list itself is read in pages. The call sits inside the try block of InitRefreshOrv, where a
    // database error is shown.
    const TListTotals t = ListTotals(FOrv->Database(), s.Text, s.Params, OrvsSumFields());
    setWindowTitle(U("Счета - %1").arg(t.Rows));
    FPanels[0]->clear();
    // Sum i goes to panel i + 1: sums 0 to 3 fill panels 1 to 4, and panel 0 stays empty. value(i)
    // gives a default for a sum that is missing.
    for (int i = 0; i < 4; ++i)
        FPanels[size_t(i + 1)]->setText(OrvsSumText(i, t.Sums.value(i)));
}

void TOrvsForm::CurrentBillChanged()
{
    if (FRefreshing)
        return;
    const double ordNo = CurrentOrdNo();
    // Several signals can report the same row, and a tab change comes here as well. Comparing with
    // the bill last shown keeps the detail queries from running again; code that changed the
    // bill's data resets FShownOrdNo to -1 to get past this test.
    if (ordNo == FShownOrdNo)
        return;
    FShownOrdNo = ordNo;
    // On the contents page the services are loaded first, because the material list may filter by
    // the current service.
    if (BottomPC->currentIndex() == 0) {
        InitRefreshJobs();
        InitRefreshStfs();
    } else if (ByOrdCB->isChecked()) {
        // Notes follow the bill only while "По счету" is ticked; otherwise they depend on the
        // filters and a row change leaves them as they are.
        InitRefreshNots();
    }
    ShowDetailTexts();
}

void TOrvsForm::InitRefreshJobs()
{
    try {
        // With no current bill the key passed is 0. The titles are applied after the reload, when
        // the query they are matched with has been opened.
        Reload(*FJob, BuildOrvsJobsSql(CurrentOrdNo()), QStringLiteral("OJB_NO"));
        ShowGridColumns(JobGrid, FJobModel, *FJob,
                        {{QStringLiteral("OJB_DATE"), U("Дата")},
                         {QStringLiteral("JOB_DENOTE"), U("Код У")},
                         {QStringLiteral("JOB_NAME"), U("Услуга")},
                         {QStringLiteral("OJB_JOB_PRC"), U("Цена")},
                         {QStringLiteral("OJB_JOB_QNT"), U("К-во")},
                         {QStringLiteral("OJB_SUM"), U("Всего")},
                         {QStringLiteral("OJB_JOB_KO"), U("КО")},
                         {QStringLiteral("OJB_SUM_KO"), U("Всего КО")},
                         {QStringLiteral("CUR_DENOTE"), U("-")},
                         {QStringLiteral("OJB_CHECK"), U("#")},
                         {QStringLiteral("DOC1_NAME"), U("Спец 1")},
                         {QStringLiteral("DOC2_NAME"), U("Спец 2")},
                         {QStringLiteral("DOC3_NAME"), U("Спец 3")},
                         {QStringLiteral("DOC4_NAME"), U("Спец 4")}});
    } catch (const EDatabaseError& e) {
        ShowError(e.Message);
    }
}

void TOrvsForm::CurrentJobChanged()
{
    // The service row matters to the materials only while the box is ticked. Reloading the
    // services can move their current row too, so this may also run in the course of a bill
    // change.
    if (ByJobCB->isChecked())
        InitRefreshStfs();
}

void TOrvsForm::InitRefreshStfs()
{
    const bool byJob = ByJobCB->isChecked();
    // The service is 0 when the bill has none, and the name and code are then not read from the
    // empty query.
    const double ojbNo = Number(*FJob, "OJB_NO");
    // The caption names the service the list is tied to, so it is renewed before each reload.
    // Changing the text does not emit toggled and cannot start another reload.
    ByJobCB->setText(OrvsByJobCaption(
        byJob, ojbNo ? FJob->FieldByName(QStringLiteral("JOB_NAME")).AsString() : QString(),
        ojbNo ? FJob->FieldByName(QStringLiteral("JOB_DENOTE")).AsString() : QString()));
    try {
        // Both the bill and the service are passed, with byJob telling whether the service counts.
        // Reload tries to return to the material line that was current, which keeps the place
        // after an edit.
        Reload(*FStf, BuildOrvsStfsSql(CurrentOrdNo(), byJob, ojbNo), QStringLiteral("OSF_NO"));
        ShowGridColumns(StfGrid, FStfModel, *FStf,
                        {{QStringLiteral("OSF_DATE"), U("Дата")},
                         {QStringLiteral("STUFF_NAME"), U("Материал")},
                         {QStringLiteral("OSF_STF_GIV"), U("Выд")},
                         {QStringLiteral("OSF_STF_KRE"), U("Расх")},
                         {QStringLiteral("UNIT_DENOTE"), U("ед.")},
                         {QStringLiteral("OSF_WAR_NO"), U("Скл")},
                         {QStringLiteral("OSF_PAR_NO"), U("Пар")},
                         {QStringLiteral("PER_FULL_NAME"), U("Спец")},
                         {QStringLiteral("CAB_CODE"), U("Каб")},
                         {QStringLiteral("OSF_PLA_NUM"), U("РМ")},
                         {QStringLiteral("OSF_STF_PRC"), U("Цена ед.")},
                         {QStringLiteral("OSF_SUM"), U("Всего")},
                         {QStringLiteral("CUR_DENOTE"), U("-")}});
    } catch (const EDatabaseError& e) {
        ShowError(e.Message);
    }
}

void TOrvsForm::InitRefreshNots()
{
    if (FRefreshing)
        return;
    // Takes the full filter set as well as the current bill, since the box decides between the
    // notes of one bill and the notes of the filtered set.
    const TOrvsSql s =
        BuildOrvsNotesSql(Filters(), ByOrdCB->isChecked(), CurrentOrdNo(),
                          FNotOrderDir.isEmpty() ? FNotOrder : FNotOrder + u' ' + FNotOrderDir);
    try {
        Reload(*FNot, s, QStringLiteral("NOTE_NO"));
        ShowGridColumns(NotGrid, FNotModel, *FNot,
                        {{QStringLiteral("NOTE_DATE"), U("Дата")},
                         {QStringLiteral("DOC_NAME"), U("Специалист")},
                         {QStringLiteral("NOTE_TITLE"), U("Тема")},
                         {QStringLiteral("NOTE_NOTE"), U("Комментарий")},
                         {QStringLiteral("NOTE_ORD_NO"), U("Счет")}});
        // Placed inside the try block, so a failed reload leaves the previous count in the
        // caption.
        NotCaption->setText(U("Записи в карте - %1").arg(FNot->RecordCount()));
    } catch (const EDatabaseError& e) {
        ShowError(e.Message);
    }
    // Runs after an error too, because the text shown on the left must follow whatever note is
    // current now.
    ShowDetailTexts();
}

void TOrvsForm::ShowDetailTexts()
{
    // The texts are fetched only while their page is open, which spares two queries per row change
    // when nobody can see the result.
    if (LeftPC->currentIndex() != 1)
        return;
    const double ordNo = CurrentOrdNo();
    const double noteNo = Number(*FNot, "NOTE_NO");
    try {
        // Each text is read by key through a short-lived query, so the cursors of the bill and
        // note lists do not move.
        TQuery q(FOrv->Database());
        q.SetSql(QStringLiteral("select ORD_TEXT from ORDERS where ORD_NO = :No"));
        q.SetParam(QStringLiteral("No"), ordNo);
        q.Open();
        OrdTextE->clear();
        // The edit has been cleared first, so a bill without text does not keep showing the
        // previous one. A non-empty value is first tried as formatted text; if BlobToRichText
        // refuses it, its bytes are decoded as plain legacy text.
        const QByteArray text = q.Eof() ? QByteArray() : q.Fields(0).Value().toByteArray();
        if (!text.isEmpty() && !BlobToRichText(text, OrdTextE->document()))
            OrdTextE->setPlainText(DecodeLegacyText(text));
        TQuery n(FOrv->Database());
        n.SetSql(QStringLiteral("select NOTE_TEXT from NOTES where NOTE_NO = :No"));
        n.SetParam(QStringLiteral("No"), noteNo);
        n.Open();
        // Same path for the note's text. With no current note the key is 0, and if no row is found
        // the edit is left empty.
        const QByteArray body = n.Eof() ? QByteArray() : n.Fields(0).Value().toByteArray();
        NoteTextE->clear();
        if (!body.isEmpty() && !BlobToRichText(body, NoteTextE->document()))
            NoteTextE->setPlainText(DecodeLegacyText(body));
    } catch (const EDatabaseError& e) {
        ShowError(e.Message);
    }
}

// --- sorting ------------------------------------------------------------------------------------

void TOrvsForm::OrvGridTitleClick(int section)
{
    // The section number of a header is used as the field index of the query, hence the check
    // against both ends before Fields is called.
    if (!FOrv->Active() || section < 0 || section >= FOrv->FieldCount())
        return;
    QString field = FOrv->Fields(section).FieldName();
    // The mark is displayed from ORD_MOVE but sorted under another name, so the field is
    // translated before the lookup.
    if (field == QLatin1String("ORD_MOVE"))
        field = QStringLiteral("MOVE_MARK");
    const QString column = OrvsOrderOf(field);
    // An empty result means the column cannot be sorted. Leaving here keeps the current order and
    // direction untouched.
    if (column.isEmpty())
        return;
    FOrder = column;
    QString clause;
    // Only the direction is kept. The clause is a throwaway argument, since InitRefreshOrv joins
    // FOrder and FOrderDir itself. The column is not passed in, so the direction changes with each
    // accepted click, on a new column as well as on the same one.
    ToggleSortOrder(clause, FOrderDir);
    InitRefreshOrv();
}

void TOrvsForm::NotGridTitleClick(int section)
{
    if (!FNot->Active() || section < 0 || section >= FNot->FieldCount())
        return;
    // Unlike the bill list, the field name is used as the order directly, without a lookup.
    FNotOrder = FNot->Fields(section).FieldName();
    QString clause;
    ToggleSortOrder(clause, FNotOrderDir);
    InitRefreshNots();
}

// --- filters ------------------------------------------------------------------------------------

void TOrvsForm::TickOrRefresh(QCheckBox* box)
{
    // Setting a box that is already ticked emits nothing, so the two branches together give one
    // reload in either case. The value being filtered by has to be stored before this is called.
    if (!box->isChecked())
        box->setChecked(true); // refreshes
    else
        InitRefreshAll();
}

void TOrvsForm::PatSelBtnClick()
{
    TPickRequest request;
    request.CurrentNo = FPatNo;
    TPickResult result;
    if (!RunPicker(TPickerKind::Pat, request, result) || result.Key == 0)
        return;
    // Key and name are stored before the box is touched, because ticking it reloads at once and
    // Filters() reads FPatNo. A cancelled picker or a key of 0 has already returned, leaving the
    // old filter in place.
    FPatNo = result.Key;
    PatE->setText(result.Name);
    TickOrRefresh(PatCB);
}

void TOrvsForm::DocSelBtnClick(int role)
{
    TPickRequest request;
    // The role, 0 to 3, indexes the key, the edit and the box alike. The current key goes into the
    // request so that the picker knows the present choice.
    request.CurrentNo = FDocNo[size_t(role)];
    TPickResult result;
    if (!RunPicker(TPickerKind::Doc, request, result) || result.Key == 0)
        return;
    FDocNo[size_t(role)] = result.Key;
    DocE[size_t(role)]->setText(result.Name);
    TickOrRefresh(DocCB[size_t(role)]);
}

void TOrvsForm::DocFromBtnClick(int role)
{
    // Copies a specialist from the current bill into the filter without a picker. Key columns are
    // counted from 0 and name fields from 1: role 2 takes the third entry of OrvsDocColumns and
    // the name in DOC3_NAME. A bill without that specialist gives 0 and changes nothing.
    const double no = Number(*FOrv, OrvsDocColumns()[size_t(role)]);
    if (no == 0)
        return;
    FDocNo[size_t(role)] = no;
    DocE[size_t(role)]->setText(
        FOrv->FieldByName(QStringLiteral("DOC%1_NAME").arg(role + 1)).AsString());
    TickOrRefresh(DocCB[size_t(role)]);
}

void TOrvsForm::PmtSelBtnClick()
{
    // The edit is handed to the picker along with the request, so only the key remains to be
    // stored here; 0 means nothing was picked.
    const double pmt = PickPayMethod(PmtE);
    if (pmt == 0)
        return;
    FPmtNo = pmt;
    TickOrRefresh(PmtCB);
}

void TOrvsForm::OrgSelBtnClick()
{
    TPickRequest request;
    request.CurrentNo = FOrgNo;
    TPickResult result;
    if (!RunPicker(TPickerKind::Org, request, result) || result.Key == 0)
        return;
    FOrgNo = result.Key;
    OrgE->setText(result.Name);
    TickOrRefresh(OrgCB);
}

void TOrvsForm::LeftBtnClick()
{
    // Both ends of the period change before the box is ticked, because the reload it causes reads
    // them.
    PrevDayRange(DateSE, DateFE);
    TickOrRefresh(PeriodCB);
}

void TOrvsForm::RightBtnClick()
{
    NextDayRange(DateSE, DateFE);
    TickOrRefresh(PeriodCB);
}

void TOrvsForm::DayBtnClick()
{
    // One day: the chosen day, and its next day in "по:", whose midnight ends the period.
    if (!PickDayRange(DateSE, DateFE))
        return;
    TickOrRefresh(PeriodCB);
}

void TOrvsForm::DateBtnClick(bool to)
{
    // Changes one end of the period and leaves the other as it was. A cancelled calendar causes no
    // reload.
    if (!PickEditDate(to ? DateFE : DateSE))
        return;
    TickOrRefresh(PeriodCB);
}

// --- commands -----------------------------------------------------------------------------------

bool TOrvsForm::PatCardClick()
{
    // All conditions are tested before anything is set: a client on the current bill, the client
    // module, and a registered card window.
    const double pat = Number(*FOrv, "ORD_PAT_NO");
    if (pat == 0 || !PatsDM() || !HasRecordOpener(RecordForm::Patient))
        return false;
    // These values tell the card which bill and page to start on. They are meant for this one
    // opening, so they are reset both after a normal return and in the catch block; left set, they
    // would still be there for the next card opened from elsewhere.
    CardStartOrderNo = CurrentOrdNo();
    CardStartPage = QStringLiteral("PerOrdTS");
    bool stored = false;
    try {
        stored = OpenRecordWindow(RecordForm::Patient, pat);
    } catch (...) {
        CardStartOrderNo = 0;
        CardStartPage.clear();
        throw;
    }
    CardStartOrderNo = 0;
    CardStartPage.clear();
    // The bill list is reloaded only when the card reports stored changes.
    if (stored)
        InitRefreshOrv();
    return stored;
}

bool TOrvsForm::InsNoteClick()
{
    if (!HasRecordOpener(RecordForm::OrvNote)) {
        ShowMessage(U("Окно \"Запись в карте\" в этой версии недоступно."));
        return false;
    }
    // The new entry's client, bill and first specialist are passed through the shared module, not
    // as arguments, so they must be filled in before the window opens. Without the module the
    // window still opens, only without these presets.
    if (TUdiDM* udi = UdiDM()) {
        udi->NewPerNo = Number(*FOrv, "ORD_PAT_NO");
        udi->NewOrgNo = 0;
        udi->NewOrdNo = CurrentOrdNo();
        udi->NewDocNo = Number(*FOrv, "ORD_DOC1_NO");
    }
    // Key 0 asks for a new entry; UpdNoteClick passes the number of an existing one.
    const bool done = OpenRecordWindow(RecordForm::OrvNote, 0);
    if (done)
        InitRefreshNots();
    return done;
}

bool TOrvsForm::UpdNoteClick()
{
    // With no current note the command ends silently, before the message about an unavailable
    // window could appear.
    const double no = Number(*FNot, "NOTE_NO");
    if (no == 0)
        return false;
    if (!HasRecordOpener(RecordForm::OrvNote)) {
        ShowMessage(U("Окно \"Запись в карте\" в этой версии недоступно."));
        return false;
    }
    const bool done = OpenRecordWindow(RecordForm::OrvNote, no);
    if (done)
        InitRefreshNots();
    return done;
}

bool TOrvsForm::DelNoteClick()
{
    // Each entry goes as the card deletes it: with its values and attachment links.
    const TCardEntryDelete& del = CardEntryDelete();
    if (!del) {
        ShowMessage(U("Удаление записей в карте в этой версии недоступно."));
        return false;
    }
    // The question is asked by ForEachSelectedRow, which also walks the selection. Its result
    // decides whether the list is reloaded.
    const bool done = ForEachSelectedRow(*FNot, NotGrid, QStringLiteral("NOTE_NO"),
                                         U("Удалить выделенные записи в карте?"),
                                         [&del](const TField& key) { del(key.AsFloat()); });
    if (done)
        InitRefreshNots();
    return done;
}

namespace {

// The VAT percent of the general settings (0 when there is none).
double GeneralNds(TDatabase* db)
{
    // Takes the first settings row by PRE_NO. A database error also gives 0, so a missing setting
    // does not stop a material line from being added.
    try {
        TQuery q(db);
        q.SetSql(QStringLiteral("select PRE_NDS from PREFERENCES order by PRE_NO"));
        q.Open();
        return q.Eof() ? 0 : q.Fields(0).AsFloat();
    } catch (const EDatabaseError&) {
        return 0;
    }
}

// Runs a material line's editor so that the bill is stored with the line: inside the register's
// transaction the editor's OK stores the line with a commit that reprices the bill's materials and
// stores its totals first, as the course window stores a course's totals with every line its
// children store.
bool StoredWithBill(TDatabase* db, double ordNo, double curNo, const std::function<bool()>& edit)
{
    // Opened before the editor runs, so that the line and the repriced bill end up in one
    // transaction.
    TTransactionScope tx(db);
    // The bill and currency are captured by value, which ties the repricing to the bill the editor
    // was opened for, whatever row is current later. The returned number is needed to take the
    // hook off again.
    const int hook =
        db->AddBeforeContinue([db, ordNo, curNo] { RepriceBillMaterials(db, ordNo, curNo); });
    bool stored = false;
    try {
        stored = edit();
    } catch (...) {
        // The hook has to come off on the failing path as well as on the normal one; left in
        // place, it would go on repricing this bill in later commits on the same connection.
        db->RemoveBeforeContinue(hook);
        throw;
    }
    db->RemoveBeforeContinue(hook);
    // Reached when the editor was cancelled too, which ends the scope in the regular way. An
    // exception skips it.
    tx.Commit();
    return stored;
}

} // namespace

// Takes the bill and currency as arguments because the callers read them before the editor opened.
// The material list is reloaded last, so it shows the new prices.
void TOrvsForm::AfterStfsChanged(double ordNo, double curNo)
{
    // The bill's materials take the catalogue's prices in the bill's currency, and the bill's
    // totals follow them.
    RepriceBillMaterials(EnsureOsfsDM(this)->Database(), ordNo, curNo);
    InitRefreshStfs();
}

bool TOrvsForm::InsStfClick()
{
    const double ordNo = CurrentOrdNo();
    if (ordNo == 0)
        return false;
    TOsfsDM* dm = EnsureOsfsDM(this);
    // This is a reference to shared state that carries the defaults for the new line, so it is
    // filled before the editor opens. For the store, a ticked box with FWoStoreNo = 7 gives 7, a
    // ticked box with 0 gives the bill's ORD_DIV_NO, and an unticked box gives 0.
    TStockLineDefaults& d = StockState().LineDefaults;
    d.Date = FOrv->FieldByName(QStringLiteral("ORD_STRT")).AsDateTime().date();
    d.OrdNo = ordNo;
    // "Со склада" unticked: no store, the user picks one (or a lot).
    d.CurrentStore = !WoStoreCB->isChecked() ? 0
                     : FWoStoreNo != 0       ? FWoStoreNo
                                             : Number(*FOrv, "ORD_DIV_NO");
    // For specialist and room the box alone decides: ticked takes the key chosen on the write-off
    // page, unticked takes the bill's own. The workplace has no counterpart in the bill and stays
    // empty when unticked.
    d.DocNo = WoDocCB->isChecked() ? FWoDocNo : Number(*FOrv, "ORD_DOC1_NO");
    d.CabNo = WoCabCB->isChecked() ? FWoCabNo : Number(*FOrv, "ORD_CAB_NO");
    d.PlaNum = WoPlaCB->isChecked() ? WoPlaE->text().trimmed() : QString();
    d.PmtNo = Number(*FOrv, "ORD_PMT_NO");
    d.CurNo = Number(*FOrv, "ORD_CRN_NO");
    d.LineNdsPreset = GeneralNds(dm->Database());
    // Copied out because d.CurNo is set back to 0 below, before AfterStfsChanged needs the
    // currency.
    const double curNo = d.CurNo;
    const bool stored = StoredWithBill(dm->Database(), ordNo, curNo, [this, dm] {
        return InsertViaForm(dm->UdiQuery(), FStf.get(), QStringLiteral("OSF_NO_SEQ"),
                             QStringLiteral("OSF_NO"), EditorOf<TOsvOutForm>(), dm->Database());
    });
    // Payment form and currency belong to this bill alone, so they are cleared once the editor has
    // returned and are not carried over to a line added from another place.
    d.PmtNo = 0;
    d.CurNo = 0;
    if (stored)
        AfterStfsChanged(ordNo, curNo);
    return stored;
}

bool TOrvsForm::UpdStfClick()
{
    const double osfNo = Number(*FStf, "OSF_NO");
    if (osfNo == 0)
        return false;
    TOsfsDM* dm = EnsureOsfsDM(this);
    // Bill and currency are read before the editor opens, so the repricing inside the transaction
    // and the one after it concern the same bill.
    const double ordNo = CurrentOrdNo();
    const double curNo = Number(*FOrv, "ORD_CRN_NO");
    const bool stored = StoredWithBill(dm->Database(), ordNo, curNo, [this, dm, osfNo] {
        return UpdateViaFormKey(dm->UdiQuery(), FStf.get(), dm->Database(),
                                QStringLiteral("OSF_NO"), EditorOf<TOsvOutForm>(), osfNo);
    });
    // Repriced after every change dialog, stored or not.
    AfterStfsChanged(ordNo, curNo);
    return stored;
}

bool TOrvsForm::DelStfClick()
{
    TOsfsDM* dm = EnsureOsfsDM(this);
    TDatabase* db = dm->Database();
    const double ordNo = CurrentOrdNo();
    const double curNo = Number(*FOrv, "ORD_CRN_NO");
    // The lines go with the bill's repriced materials and totals, in one transaction.
    TTransactionScope tx(db);
    // Deletes the selected lines after one confirmation. The list is not reloaded for each line
    // but once, after the commit, so the grid's selection is not disturbed while it is being
    // walked.
    const bool done = ForEachSelectedRow(
        *FStf, StfGrid, QStringLiteral("OSF_NO"),
        U("Удалить выделенные записи о расходе материалов?"), [dm, db](const TField& key) {
            DeleteByKey(dm->UdiQuery(), nullptr, QStringLiteral("OSF_NO"), key.AsFloat(), db);
        });
    // Repricing is skipped when no deletion was carried out, but the commit below still runs and
    // closes the transaction.
    if (done)
        RepriceBillMaterials(db, ordNo, curNo);
    tx.Commit();
    if (done)
        InitRefreshStfs();
    return done;
}

// --- activation ---------------------------------------------------------------------------------

void TOrvsForm::Activate()
{
    // Repeated on each activation, not just at creation, so the menu follows the rights in force
    // at that moment. SetMoveClick and MoveTextClick test the same rights again when they run.
    MainState().ActiveFormCode = OrvsFormSlot;
    SetMoveItem->setEnabled(HasUserFunction(OrvSetMoveRight));
    ClearMoveItem->setEnabled(HasUserFunction(OrvClearMoveRight));
    MoveTextItem->setEnabled(IsAdmin);
    if (TMainForm* main = MainForm()) {
        // Tested first because triggering a checkable action flips it; without the test, every
        // second activation would switch the action off again.
        if (QAction* a = main->Action(QStringLiteral("ExplorerAction")); a && !a->isChecked())
            a->trigger();
    }
}

void TOrvsForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    Activate();
    // This is the first load of a new window, and it is repeated whenever the window is shown
    // again. It follows Activate, so the current form and the rights are already set when the
    // queries run.
    InitRefreshAll();
}

void TOrvsForm::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The event arrives both when the window gains and when it loses activation; isActiveWindow
    // picks out the first case.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        Activate();
}

void TOrvsForm::keyPressEvent(QKeyEvent* event)
{
    // F10 reloads the bills and ends here; it is not passed on to the base class. Other keys take
    // the normal route.
    if (event->key() == Qt::Key_F10) {
        InitRefreshOrv();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TOrvsForm::closeEvent(QCloseEvent* event)
{
    // Closing only minimises; the window lives with the workplace.
    if (parentWidget() && MainForm()) {
        // Ignoring the event is what cancels the close; minimising the parent then takes its
        // place. Without a parent or a main window the close goes through normally.
        event->ignore();
        parentWidget()->showMinimized();
        return;
    }
    QWidget::closeEvent(event);
}

void RegisterOrvsForm()
{
    // Has to run before a window is requested under this slot. The new form gets the owner as its
    // Qt parent, which deletes it in the end.
    RegisterWindowFactory(OrvsFormSlot, [](QWidget* owner) { return new TOrvsForm(owner); });
}

// --- the write-off page and the service functions
// --------------------------------------------------

QWidget* TOrvsForm::BuildWriteOff(QWidget* parent)
{
    auto* page = new QWidget(parent);
    page->setObjectName(QStringLiteral("WriteOffTS"));
    auto* g = new QGridLayout(page);
    g->setContentsMargins(2, 2, 2, 2);
    g->setVerticalSpacing(2);
    WoDateE = Edit(page, "WoDateE", false, 90);
    WoDateBtn = Button(page, "WoDateBtn", U("..."), U("Календарь"));
    WoTodayBtn = Button(page, "WoTodayBtn", U("Сегодня"), U("Установить текущую дату"));
    g->addWidget(new QLabel(U("На дату:"), page), 0, 0);
    g->addWidget(WoDateE, 0, 1);
    g->addWidget(WoDateBtn, 0, 2);
    g->addWidget(WoTodayBtn, 0, 3);
    g->addWidget(new QLabel(U(" (если пусто - берем дату счета)"), page), 1, 0, 1, 4);
    WoDocCB = Box(page, "WoDocCB", U("На специалиста "));
    WoDocE = Edit(page, "WoDocE", true);
    WoDocBtn = Button(page, "WoDocBtn", U("..."), U("Выбор врача для списания материала"));
    g->addWidget(WoDocCB, 2, 0);
    g->addWidget(WoDocE, 2, 1, 1, 2);
    g->addWidget(WoDocBtn, 2, 3);
    WoCabCB = Box(page, "WoCabCB", U("На кабинет"));
    WoCabE = Edit(page, "WoCabE", true);
    WoCabBtn = Button(page, "WoCabBtn", U("..."), U("Выбор кабинета"));
    g->addWidget(WoCabCB, 3, 0);
    g->addWidget(WoCabE, 3, 1, 1, 2);
    g->addWidget(WoCabBtn, 3, 3);
    WoPlaCB = Box(page, "WoPlaCB", U("На РМ:"));
    WoPlaCB->setToolTip(U("На рабочее место"));
    WoPlaE = Edit(page, "WoPlaE", false);
    // Caps the workplace at ten characters for both of its uses, new material lines and stamping.
    WoPlaE->setMaxLength(10);
    g->addWidget(WoPlaCB, 4, 0);
    g->addWidget(WoPlaE, 4, 1, 1, 3);
    WoStoreCB = Box(page, "WoStoreCB", U("Со склада"), true);
    WoStoreE = Edit(page, "WoStoreE", true);
    // This text stands for FWoStoreNo being 0; WoFromBillBtnClick restores the same pair.
    WoStoreE->setText(U("Взять из счета"));
    // Measured from the caption itself plus 16 pixels for the frame and margins, so the text is
    // not cut whatever font is set.
    WoStoreE->setMinimumWidth(WoStoreE->fontMetrics().horizontalAdvance(WoStoreE->text()) + 16);
    WoStoreCodeE = Edit(page, "WoStoreCodeE", true, 50);
    WoStoreBtn = Button(page, "WoStoreBtn", U("..."), U("Выбор склада"));
    WoFromBillBtn = Button(page, "WoFromBillBtn", U("Из счета"));
    g->addWidget(WoStoreCB, 5, 0);
    g->addWidget(WoStoreE, 5, 1);
    g->addWidget(WoStoreCodeE, 5, 2);
    g->addWidget(WoStoreBtn, 5, 3);
    g->addWidget(WoFromBillBtn, 6, 3);
    for (QPushButton* b : {WoDateBtn, WoDocBtn, WoCabBtn, WoStoreBtn})
        b->setFixedWidth(28);
    AddNormsBtn =
        Button(page, "AddNormsBtn", U("Добавить МПС"),
               U("Добавить нормативные Материалы По всем выделенным Счетам для списания"));
    StampBtn = Button(page, "StampBtn", U("Списать МПС"),
                      U("Отметить списание выделенных Материалов По всем выделенным Счетам"));
    ClearBtn = Button(page, "ClearBtn", U("Очистить МПС"),
                      U("Удалить все материалы по выделенным счетам"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(AddNormsBtn);
    buttons->addWidget(StampBtn);
    buttons->addWidget(ClearBtn);
    g->addLayout(buttons, 7, 0, 1, 4);
    auto* memo = new QPlainTextEdit(page);
    memo->setObjectName(QStringLiteral("WoMemo"));
    memo->setReadOnly(true);
    // The steps quote the captions of the three buttons above, so renaming a button means changing
    // this text as well.
    memo->setPlainText(U("1. Выделите счета в списке (Ctrl + щелчок мыши, Shift + стрелки или "
                         "Ctrl+A).\n"
                         "2. Нажмите \"Добавить МПС\", чтобы добавить нормативные расходные\n"
                         "   материалы по услугам выделенных счетов.\n"
                         "3. Проверьте и при необходимости исправьте материалы счетов.\n"
                         "4. Отметьте нужные признаки: дату, специалиста, кабинет,\n"
                         "   рабочее место и склад.\n"
                         "5. Нажмите \"Списать МПС\", чтобы отметить списание материалов\n"
                         "   на специалиста, кабинет или рабочее место.\n"
                         "6. \"Очистить МПС\" удаляет все материалы выделенных счетов."));
    g->addWidget(memo, 8, 0, 1, 4);
    g->setRowStretch(8, 1);

    connect(WoDateBtn, &QPushButton::clicked, this, [this] { PickEditDate(WoDateE); });
    connect(WoTodayBtn, &QPushButton::clicked, this,
            [this] { WoDateE->setText(QDate::currentDate().toString(DateFormat)); });
    connect(WoDocBtn, &QPushButton::clicked, this, &TOrvsForm::WoDocBtnClick);
    connect(WoCabBtn, &QPushButton::clicked, this, &TOrvsForm::WoCabBtnClick);
    connect(WoStoreBtn, &QPushButton::clicked, this, &TOrvsForm::WoStoreBtnClick);
    connect(WoFromBillBtn, &QPushButton::clicked, this, &TOrvsForm::WoFromBillBtnClick);
    connect(AddNormsBtn, &QPushButton::clicked, this, [this] { AddNormsClick(); });
    connect(StampBtn, &QPushButton::clicked, this, [this] { StampClick(); });
    connect(ClearBtn, &QPushButton::clicked, this, [this] { ClearClick(); });
    return page;
}

void TOrvsForm::BuildServiceMenu()
{
    ServiceMenu = new QMenu(U("Служебные функции"), this);
    ServiceMenu->setObjectName(QStringLiteral("ServiceMenu"));
    // Creates an item, names it and connects its work in one go. The action is returned because
    // Activate enables some items later and DivFromDocClick reads the captions of others.
    auto add = [this](const QString& text, const char* name, std::function<void()> work) {
        QAction* a = ServiceMenu->addAction(text);
        a->setObjectName(QLatin1String(name));
        connect(a, &QAction::triggered, this, std::move(work));
        return a;
    };
    SetMoveItem = add(U("&Установить признак %"), "SetMoveItem", [this] { SetMoveClick(1); });
    ClearMoveItem = add(U("&Снять признак %"), "ClearMoveItem", [this] { SetMoveClick(0); });
    // The table, key and division field are passed by name to a shared routine that works on the
    // grid's selection. The bill list is reloaded only if it reports a change.
    AttachDivItem = add(U("&Прикрепить к выделенному подразделению"), "AttachDivItem", [this] {
        if (AttachToDivision(OrvGrid, *FOrv, QStringLiteral("ORDERS"), QStringLiteral("ORD_NO"),
                             QStringLiteral("ORD_DIV_NO")))
            InitRefreshOrv();
    });
    DetachDivItem = add(U("&Открепить от подразделения"), "DetachDivItem", [this] {
        if (DetachFromDivision(OrvGrid, *FOrv, QStringLiteral("ORDERS"), QStringLiteral("ORD_NO"),
                               QStringLiteral("ORD_DIV_NO")))
            InitRefreshOrv();
    });
    // This caption and the next are also the wording of the confirmation: DivFromDocClick adds "
    // ?" to them, so they must remain readable as a question.
    DivEmptyItem = add(U("Прикрепить ВЫДЕЛЕННЫЕ СЧЕТА к подразделению ведущего специалиста "
                         "(ПЕРЕСЧИТАТЬ ТОЛЬКО счета с ПУСТЫМИ подразделениями)"),
                       "DivEmptyItem", [this] { DivFromDocClick(true); });
    DivAllItem = add(U("Прикрепить ВЫДЕЛЕННЫЕ СЧЕТА к подразделению ведущего специалиста "
                       "(ПЕРЕСЧИТАТЬ ВСЕ выделенные счета)"),
                     "DivAllItem", [this] { DivFromDocClick(false); });
    StfsStoreItem = add(U("Прикрепить МАТЕРИАЛЫ ПО СЧЕТАМ к подразделению, указанному в счете"),
                        "StfsStoreItem", [this] { StfsStoreClick(); });
    OrgItem = add(U("Установить ОРГАНИЗАЦИЮ в безналичных счетах (взять из оплачивающей "
                    "организации персоны, заполнять только пустое поле)"),
                  "OrgItem", [this] { OrgClick(); });
    MoveTextItem =
        add(U("Перенести текст карты выделенных записей из таблицы ORDERS в таблицу NOTES"),
            "MoveTextItem", [this] { MoveTextClick(); });
    auto* sep = new QAction(OrvGrid);
    sep->setSeparator(true);
    OrvGrid->addAction(sep);
    // menuAction() puts the whole menu into the grid's context menu as one submenu entry.
    OrvGrid->addAction(ServiceMenu->menuAction());
}

TStampChoices TOrvsForm::StampChoices() const
{
    TStampChoices c;
    // The result is not tested here because StampClick parses the same text first and stops if it
    // fails.
    ParseStampDate(WoDateE->text(), c.Date);
    c.ByDoc = WoDocCB->isChecked();
    c.DocNo = FWoDocNo;
    c.ByCab = WoCabCB->isChecked();
    c.CabNo = FWoCabNo;
    c.ByPla = WoPlaCB->isChecked();
    c.PlaNum = WoPlaE->text();
    c.ByStore = WoStoreCB->isChecked();
    c.StoreNo = FWoStoreNo;
    return c;
}

void TOrvsForm::WoDocBtnClick()
{
    // The variable goes in as the current choice and comes out as the new one, so FWoDocNo is
    // untouched until the choice is confirmed. Here a key of 0 counts as no choice.
    double key = FWoDocNo;
    QString name;
    if (!StockPickers().Person(key, name) || key == 0)
        return;
    FWoDocNo = key;
    WoDocE->setText(name);
    WoDocCB->setChecked(true);
    // The specialist's own room becomes the room choice; its box keeps its state.
    const double cab =
        SelectFloat(QStringLiteral("select PER_CAB_NO from PERSONS where PER_NO = :No"),
                    {{QStringLiteral("No"), key}});
    // The room is replaced even by 0: a specialist without a room of their own clears the earlier
    // room, so it is not combined with the wrong person.
    FWoCabNo = cab;
    WoCabE->setText(cab != 0 ? StockNames::CabinetCode(cab) : QString());
}

void TOrvsForm::WoCabBtnClick()
{
    double key = FWoCabNo;
    QString code, name;
    if (!StockPickers().Cabinet(key, code, name))
        return;
    // Here 0 is accepted, unlike for the specialist: it empties the choice and leaves the box as
    // it is. Only a real room ticks the box.
    FWoCabNo = key;
    WoCabE->setText(code);
    if (key != 0)
        WoCabCB->setChecked(true);
}

void TOrvsForm::WoStoreBtnClick()
{
    double key = FWoStoreNo;
    QString name;
    if (!StockPickers().Division(key, name))
        return;
    // The picker returns key and name; the short code beside them is read separately by key. As
    // with the room, 0 is stored but does not tick the box.
    FWoStoreNo = key;
    WoStoreE->setText(name);
    WoStoreCodeE->setText(
        SelectStr(QStringLiteral("select DIV_CODE from DIVISIONS where DIV_NO = :No"),
                  {{QStringLiteral("No"), key}}));
    if (key != 0)
        WoStoreCB->setChecked(true);
}

void TOrvsForm::WoFromBillBtnClick()
{
    // Key 0 together with a ticked box is the combination InsStfClick resolves to the bill's own
    // division, so the box has to be ticked here as well.
    FWoStoreNo = 0;
    WoStoreE->setText(U("Взять из счета"));
    WoStoreCodeE->clear();
    WoStoreCB->setChecked(true);
}

bool TOrvsForm::AddNormsClick()
{
    TDatabase* db = FOrv->Database();
    QStringList failed;
    const bool ran = ForEachSelectedRow(
        *FOrv, OrvGrid, QStringLiteral("ORD_NO"),
        U("Добавить нормативные расходные материалы по всем выделенным счетам для списания ?"),
        [&](const TField& key) {
            // A bill that cannot be filled is noted and the loop goes on with the next one. The
            // numbers are reported together afterwards, and one failure makes the whole command
            // return false.
            if (!AddBillNormMaterials(db, key.AsFloat()))
                failed << key.AsString();
        });
    if (ran && !failed.isEmpty())
        ShowWarning(
            U("Материалы не добавлены по счетам: %1.").arg(failed.join(QStringLiteral(", "))));
    // The current bill is the same as before but its materials may have changed; without the reset
    // CurrentBillChanged would see a familiar number and reload nothing.
    FShownOrdNo = -1;
    CurrentBillChanged();
    return ran && failed.isEmpty();
}

bool TOrvsForm::StampClick()
{
    QDate date;
    // Checked before the confirmation and before any bill is touched. On a bad date the cursor
    // goes back to the field.
    if (!ParseStampDate(WoDateE->text(), date)) {
        ShowWarning(U("Дата \"На дату:\" введена неверно: %1. Введите дату в виде ДД.ММ.ГГГГ или "
                      "оставьте поле пустым.")
                        .arg(WoDateE->text()));
        WoDateE->setFocus();
        return false;
    }
    // Read once ahead of the loop, so every selected bill is stamped with the same date,
    // specialist, room, workplace and store.
    const TStampChoices c = StampChoices();
    TDatabase* db = FOrv->Database();
    const bool ran = ForEachSelectedRow(
        *FOrv, OrvGrid, QStringLiteral("ORD_NO"),
        U("Отметить списание всех расходных материалов по всем выделенным счетам ?"),
        [&](const TField& key) { StampBillMaterials(db, key.AsFloat(), c); });
    InitRefreshStfs();
    return ran;
}

bool TOrvsForm::ClearClick()
{
    TDatabase* db = FOrv->Database();
    bool ran = false;
    {
        // One transaction covers all the selected bills: an exception on any of them leaves the
        // block before Commit. The inner braces end the scope before the materials are reloaded,
        // so the list is read after the transaction is over.
        TTransactionScope tx(db);
        ran = ForEachSelectedRow(*FOrv, OrvGrid, QStringLiteral("ORD_NO"),
                                 U("Удалить все расходные материалы по выделенным счетам ?"),
                                 [&](const TField& key) { ClearBillMaterials(db, key.AsFloat()); });
        // If the question was declined, the scope ends without a commit.
        if (ran)
            tx.Commit();
    }
    InitRefreshStfs();
    return ran;
}

bool TOrvsForm::SetMoveClick(int value)
{
    // 1 sets the mark and 0 clears it, each under its own right. The menu item is disabled without
    // the right, and the test here covers every other way of calling the command.
    if (!HasUserFunction(value ? OrvSetMoveRight : OrvClearMoveRight))
        return false;
    const QString question =
        value ? U("Установить признак переноса у выделенных счетов?")
              : U("Признак переноса будет снят у выделенных счетов и у всех связанных с ними "
                  "платежных операций. Снять признак переноса у выделенных счетов?");
    // The question is asked here, because its wording depends on the value. That is why
    // ForEachSelectedRow gets an empty question below.
    if (!AskYesNo(question) || !HasSelectedRows(OrvGrid))
        return false;
    TDatabase* db = FOrv->Database();
    const bool ran =
        ForEachSelectedRow(*FOrv, OrvGrid, QStringLiteral("ORD_NO"), QString(),
                           [&](const TField& key) { SetTransferMark(db, key.AsFloat(), value); });
    InitRefreshOrv();
    return ran;
}

bool TOrvsForm::DivFromDocClick(bool onlyEmpty)
{
    // onlyEmpty does not thin out the selection: all selected bills are visited, and the flag is
    // passed down with each of them.
    const QString caption = onlyEmpty ? DivEmptyItem->text() : DivAllItem->text();
    TDatabase* db = FOrv->Database();
    const bool ran = ForEachSelectedRow(
        *FOrv, OrvGrid, QStringLiteral("ORD_NO"), caption + QStringLiteral(" ?"),
        [&](const TField& key) { SetBillDivisionFromDoctor(db, key.AsFloat(), onlyEmpty); });
    if (ran)
        InitRefreshOrv();
    return ran;
}

bool TOrvsForm::StfsStoreClick()
{
    TDatabase* db = FOrv->Database();
    const bool ran = ForEachSelectedRow(
        *FOrv, OrvGrid, QStringLiteral("ORD_NO"),
        U("Прикрепить все движение материалов по счетам к подразделению, указанному в счете ?"),
        [&](const TField& key) { SetBillMaterialsStore(db, key.AsFloat()); });
    // Only the material list is reloaded, since the command is aimed at the store of the materials
    // and takes the division from the bill as it stands.
    if (ran)
        InitRefreshStfs();
    return ran;
}

bool TOrvsForm::OrgClick()
{
    TDatabase* db = FOrv->Database();
    double bnl = 0;
    try {
        // The number of the non-cash payment form is read once from the first settings row, before
        // the question. If that fails, no bill is touched.
        bnl = SelectFloat(QStringLiteral("select PRE_BNL_PMT_NO from PREFERENCES order by PRE_NO"));
    } catch (const EDatabaseError& e) {
        ShowError(e.Message);
        return false;
    }
    // At least 1, because a progress bar whose minimum and maximum are both 0 shows an endless
    // busy animation. The maximum counts the list, not the selection: with 200 rows and 50
    // selected the bar ends at a quarter, and then it is reset.
    Progress->setMaximum(std::max(1, FOrv->RecordCount()));
    Progress->setValue(0);
    const bool ran = ForEachSelectedRow(
        *FOrv, OrvGrid, QStringLiteral("ORD_NO"),
        U("Установить ОРГАНИЗАЦИЮ в безналичных счетах (взять оплачивающую организацию персоны, "
          "заполнять только пустые поля)?"),
        [&](const TField& key) {
            Progress->setValue(Progress->value() + 1);
            SetBillOrganisation(db, key.AsFloat(), bnl);
        });
    if (ran)
        InitRefreshOrv();
    Progress->setValue(0);
    return ran;
}

bool TOrvsForm::MoveTextClick()
{
    // The menu item is disabled for others by Activate; the right is tested again because the
    // command can be called without the menu.
    if (!IsAdmin)
        return false;
    if (!HasRecordOpener(RecordForm::CourseTextTransfer)) {
        ShowMessage(U("Перенос текста карты в этой версии недоступен."));
        return false;
    }
    TDatabase* db = FOrv->Database();
    const bool ran = ForEachSelectedRow(
        *FOrv, OrvGrid, QStringLiteral("ORD_NO"),
        U("Перенести текст карты выделенных записей из таблицы ORDERS в таблицу NOTES ? В "
          "результате этой операции в таблице NOTES будут заведены НОВЫЕ записи. Продолжить "
          "операцию?"),
        [&](const TField& key) {
            const double ordNo = key.AsFloat();
            TQuery q(db);
            q.SetSql(QStringLiteral("select ORD_TEXT from ORDERS where ORD_NO = :No"));
            q.SetParam(QStringLiteral("No"), ordNo);
            q.Open();
            const QByteArray text = q.Eof() ? QByteArray() : q.Fields(0).Value().toByteArray();
            // Closed before the transfer window opens, so this read is finished when that window
            // starts its own transaction.
            q.Close();
            // Text of nothing but white space counts as empty. The return leaves only the work for
            // this bill; the loop goes on to the next one.
            if (text.trimmed().isEmpty())
                return;
            // A note remembers its source bill in NOTE_ORD_NO_FROM, so one such note is enough to
            // know the text has been transferred. The user is told and the bill is passed over,
            // which avoids a second copy.
            if (SelectFloat(
                    QStringLiteral("select count(*) from NOTES where NOTE_ORD_NO_FROM = :No"),
                    {{QStringLiteral("No"), ordNo}}) > 0) {
                ShowMessage(
                    U("Запись из курса лечения <%1> уже была импортирована ранее. Повторный "
                      "импорт возможен только после удаления уже существующей записи.")
                        .arg(qint64(ordNo)));
                return;
            }
            // The transfer checks again and inserts in one transaction of its own.
            OpenRecordWindow(RecordForm::CourseTextTransfer, ordNo);
        });
    // True once the loop has run, even if some bills were passed over on the way. The notes are
    // reloaded because new ones may belong to the current filter.
    if (ran) {
        ShowMessage(U("Операция переноса данных из таблицы ORDERS в таблицу NOTES завершена."));
        InitRefreshNots();
    }
    return ran;
}
