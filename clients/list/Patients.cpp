/*
 * Builds and runs the clients window: a search bar, the list with its menu, and a panel of
 * filters, all working on the one query of the data module. A refresh, InitRefreshPats, copies the
 * widgets into FState, has BuildPatientsSql turn that state into text and parameters, reopens the
 * query and returns to the client that was current. Keys chosen through pickers are stored in
 * FState at the moment of the pick, while boxes, dates and typed texts are read at each refresh.
 * Rights and edition are applied on creation, on the first show and on activation, and the lookup
 * boxes are filled once a database is connected.
 */
#include "clients/list/Patients.h"

#include "clients/card/PatCard.h"
#include "clients/dicts/DictHelpers.h"
#include "clients/dicts/Dictionaries.h"
#include "clients/dicts/DocTypes.h"
#include "clients/groups/PatActions.h"
#include "clients/list/PatSel.h"
#include "clients/list/PatientsData.h"
#include "core/db/Query.h"
#include "core/db/QueryModel.h"
#include "core/db/SharedQueries.h"
#include "core/lib/BaseLib.h"
#include "core/lib/BaseLibEdit.h"
#include "core/lib/EditorFill.h"
#include "core/report/PrintLib.h"
#include "core/shell/FormsRegistry.h"
#include "core/shell/MainState.h"
#include "core/shell/PreData.h"
#include "core/shell/RecordOpeners.h"
#include "core/shell/UserRights.h"
#include "core/ui/BaseLibWindows.h"
#include "core/ui/Dialogs.h"
#include "core/ui/DictForm.h"
#include "core/ui/FlowLayout.h"
#include "core/ui/GridColumns.h"
#include "core/ui/ListExport.h"
#include "core/ui/ListTotals.h"

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QPointer>
#include <QSplitter>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The Cyrillic captions are passed as UTF-8 bytes; decoding them explicitly keeps them readable
// whatever the system's code page is.
QString U(const char* text)
{
    return QString::fromUtf8(text);
}

// Whether the window lists payment method 121: its "+" box ticked by a user who may see it.
bool ListsPayMethod121(const QCheckBox* box)
{
    // The right is asked again at every call, so a box still ticked from before no longer lists
    // method 121 once the user lacks the right.
    return box->isChecked() && HasUserFunction(PayMethod121Right);
}

// The payment methods of the "ФО:" box: 121 only while the "+" box lists its rows. The chosen
// method stays chosen while it is offered; one no longer offered leaves the box without a method.
void FillPayMethods(QComboBox* box, TDatabase* db, bool with121)
{
    // The chosen key has to be read before clear(), which drops the current item and its data.
    const QVariant kept = box->currentData();
    box->clear();
    // Without a connection the box stays empty with no current item, and ReadFilters then treats
    // the payment filter as off.
    if (!db || !db->Connected())
        return;
    try {
        TQuery q(db);
        q.SetSql(QStringLiteral("select PMT_NO, PMT_NAME from PAYMETHODS order by PMT_NAME"));
        for (q.Open(); !q.Eof(); q.Next()) {
            const double no = q.Fields(0).AsFloat();
            // Keys are held as doubles; a small whole number such as 121 is exact in a double, so
            // the plain comparison is reliable.
            if (no != 121 || with121)
                box->addItem(q.Fields(1).AsString(), no);
        }
    } catch (const EDatabaseError&) {
        // A base without the dictionary offers nothing to choose.
    }
    // findData gives -1 for a method that is gone: with 121 chosen and the "+" box unticked, the
    // box ends with no method, and ReadFilters switches the payment filter off although its box
    // may stay ticked. When nothing was chosen before, as on the first fill, the first method is
    // taken.
    box->setCurrentIndex(kept.isValid() ? box->findData(kept) : (box->count() > 0 ? 0 : -1));
}

// The grid's columns, left to right (field, title).
const std::vector<std::pair<const char*, const char*>>& GridColumns()
{
    // Built on the first call and shared afterwards. BuildWidgets takes the titles from here and
    // ArrangeColumns the order, so moving a pair moves the column in the grid.
    static const std::vector<std::pair<const char*, const char*>> columns = {
        {"PER_FULL_NAME", ""},      {"PER_NO", "PIN"},           {"ORG_NAME", "Организация"},
        {"PER_BIRTH", "Дата рожд"}, {"PER_ADDRESS1", "Адрес"},   {"PER_PHONE1", "Телефон"},
        {"PER_EMAIL", "E-mail"},    {"PER_NO_MED_MAP", "Карта"}, {"PER_ADDRESS2", "Псевдоним"},
        {"PER_SUM_DEB", "Доход"},   {"PER_RATE_PAY", "КО"},      {"PER_SALDO_RUB", "Сальдо"}};
    return columns;
}

// Serves both the paying organisation and the workplace filter. It is returned by value, so each
// opening of the picker works on its own copy.
TDictDef OrgPickDef()
{
    TDictDef d;
    d.FormName = QStringLiteral("OrgsPickForm");
    d.PickerName = QStringLiteral("OrgSelForm");
    d.PickerCaption = U("Выбор организации");
    d.Table = QStringLiteral("ORGANIZATIONS");
    d.KeyField = QStringLiteral("ORG_NO");
    d.NameField = QStringLiteral("ORG_NAME");
    d.Select = QStringLiteral("select ORG_NO, ORG_NAME from ORGANIZATIONS");
    d.DefaultSort = QStringLiteral("ORG_NAME");
    d.Columns = {{QStringLiteral("ORG_NAME"), U("Наименование")},
                 {QStringLiteral("ORG_NO"), QStringLiteral("ID")}};
    d.Modes = {{U("по наименованию"), QStringLiteral("ORG_NAME")}};
    return d;
}

// The definition is not complete by itself: its first condition holds the placeholder :StaffMark,
// which pickDict replaces with a quoted value before the picker opens. Use it through pickDict
// with that parameter.
TDictDef StaffPickDef()
{
    TDictDef d;
    d.FormName = QStringLiteral("DocsPickForm");
    d.PickerName = QStringLiteral("DocSelForm");
    d.PickerCaption = U("Выбор специалиста");
    d.Table = QStringLiteral("PERSONS");
    d.KeyField = QStringLiteral("PER_NO");
    d.NameField = QStringLiteral("PER_FULL_NAME");
    d.Select = QStringLiteral("select PER_NO, PER_FULL_NAME from PERSONS");
    // Keys up to 10 are kept out of the choice, the same bound below which OpenClient refuses to
    // open a card.
    d.Conditions = {QStringLiteral("(PER_STAFF = :StaffMark)"), QStringLiteral("(PER_NO > 10)")};
    d.DefaultSort = QStringLiteral("PER_FULL_NAME");
    d.Columns = {{QStringLiteral("PER_FULL_NAME"), U("Специалист")},
                 {QStringLiteral("PER_NO"), QStringLiteral("PIN")}};
    d.Modes = {{U("по имени"), QStringLiteral("PER_FULL_NAME")}};
    return d;
}

// Both ends of a range start as today, so a date filter ticked before its dates are touched begins
// as a range of one day.
QDateEdit* DateEdit(QWidget* parent, const char* name)
{
    auto* e = new QDateEdit(QDate::currentDate(), parent);
    e->setObjectName(QLatin1String(name));
    e->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    e->setCalendarPopup(true);
    return e;
}

} // namespace

// --- the window ----------------------------------------------------------------------------------

namespace {
// The filter panel asks for the width of its widest row, which the list actions add to after the
// panel is built; a narrower window still gets the panel, scrolling.
class TFitWidthScrollArea : public QScrollArea
{
public:
    using QScrollArea::QScrollArea;
    // Takes the base class's height but works out the width from the content: its minimum width,
    // the vertical scroll bar and the frame on both sides. A panel of 300 with a bar of 16 and a
    // frame of 1 asks for 300 + 16 + 2 = 318. The bar is counted even while hidden, so that its
    // appearance does not cut the panel.
    QSize sizeHint() const override
    {
        QSize size = QScrollArea::sizeHint();
        if (widget())
            size.setWidth(widget()->minimumSizeHint().width() +
                          verticalScrollBar()->sizeHint().width() + 2 * frameWidth());
        return size;
    }

protected:
    // QScrollArea installs itself as the event filter of its widget in setWidget, so these events
    // arrive without further set-up. A layout change inside the panel makes the splitter ask for
    // sizeHint again; the event must still go on to the base class, which resizes the widget by
    // it.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == widget() && event->type() == QEvent::LayoutRequest)
            updateGeometry();
        return QScrollArea::eventFilter(watched, event);
    }
};
} // namespace

TPatientsForm::TPatientsForm(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("PatientsForm"));
    setWindowTitle(U("Клиенты"));
    // The data module has to exist before BuildWidgets, which gives its query to the grid's model
    // and connects to the query's signal.
    FDM = EnsurePatsDM(this);
    FDM->TabQuery().SetDatabase(FDM->Database());
    BuildWidgets();
    // The groups panel and the list actions.
    InstallPatientsExtras(this);
    // Comes last because it touches the buttons, menu items, boxes and labels made above. It runs
    // again on the first show and on each activation, when the user's rights may be different.
    ApplyRightsAndEdition();
}

TPatientsForm::~TPatientsForm() = default;

// The filter panel is built before the menu items that ReadFilters also reads, so nothing may
// start a refresh until this method has finished. The initial values are therefore set before
// their signals are connected, or in ways that do not raise the connected signal.
void TPatientsForm::BuildWidgets()
{
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(2, 2, 2, 2);

    // The search bar: help, refresh, the search text and its mode.
    auto* bar = new QHBoxLayout;
    HelpBtn = new QPushButton(U("Помощь"), this);
    HelpBtn->setObjectName(QStringLiteral("HelpBtn"));
    HelpBtn->setToolTip(U("Помощь"));
    connect(HelpBtn, &QPushButton::clicked, this,
            [] { ShowMessage(U("Справочная система в этой версии недоступна.")); });
    RefreshBtn = new QPushButton(U("Обновить"), this);
    RefreshBtn->setObjectName(QStringLiteral("RefreshBtn"));
    RefreshBtn->setToolTip(U("Обновить список   F10"));
    SearchE = new QLineEdit(this);
    SearchE->setObjectName(QStringLiteral("SearchE"));
    SearchE->setPlaceholderText(U("Поиск"));
    SearchModeCB = new QComboBox(this);
    SearchModeCB->setObjectName(QStringLiteral("SearchModeCB"));
    const QStringList modes = PatSearchModeCaptions();
    // The mode's number is kept as item data because ApplyRightsAndEdition can take the phone
    // modes out, after which the position in the box no longer equals the mode. The captions must
    // follow the order of TPatSearchMode.
    for (int i = 0; i < modes.size(); ++i)
        SearchModeCB->addItem(modes[i], i);
    bar->addWidget(HelpBtn);
    bar->addWidget(RefreshBtn);
    bar->addWidget(SearchE, 1);
    bar->addWidget(SearchModeCB);
    root->addLayout(bar);

    // Left to right: the narrow strip with the navigator's button (the mouse over it puts the
    // focus into the search text), the groups panel, the list and the filters.
    auto* body = new QHBoxLayout;
    body->setSpacing(2);
    root->addLayout(body, 1);
    NavStrip = new QWidget(this);
    NavStrip->setObjectName(QStringLiteral("NavStrip"));
    NavStrip->setFixedWidth(22);
    auto* strip = new QVBoxLayout(NavStrip);
    strip->setContentsMargins(0, 0, 0, 0);
    NavBtn = new QPushButton(QStringLiteral("»"), NavStrip);
    NavBtn->setObjectName(QStringLiteral("NavBtn"));
    NavBtn->setToolTip(U("Навигатор"));
    NavBtn->setFixedWidth(22);
    strip->addWidget(NavBtn);
    strip->addStretch(1);
    NavStrip->installEventFilter(this);
    connect(NavBtn, &QPushButton::clicked, this, [this] { ToggleNavigator(); });
    body->addWidget(NavStrip);

    auto* split = new QSplitter(Qt::Horizontal, this);
    body->addWidget(split, 1);

    // The list panel.
    auto* listPanel = new QWidget(split);
    listPanel->setObjectName(QStringLiteral("ListPanel"));
    auto* lv = new QVBoxLayout(listPanel);
    lv->setContentsMargins(0, 0, 0, 0);
    CaptionL = new QLabel(windowTitle(), listPanel);
    CaptionL->setObjectName(QStringLiteral("CaptionL"));
    lv->addWidget(CaptionL);
    auto* tools = new TFlowLayout; // wraps beside the navigator and the filters
    NewBtn = new QPushButton(U("Новый"), listPanel);
    NewBtn->setObjectName(QStringLiteral("NewBtn"));
    NewBtn->setToolTip(U("Создать новую карточку"));
    OpenBtn = new QPushButton(U("Открыть"), listPanel);
    OpenBtn->setObjectName(QStringLiteral("OpenBtn"));
    OpenBtn->setToolTip(U("Открыть карту для просмотра и редактирования"));
    DelBtn = new QPushButton(U("Удалить"), listPanel);
    DelBtn->setObjectName(QStringLiteral("DelBtn"));
    DelBtn->setToolTip(U("Удалить запись"));
    tools->addWidget(NewBtn);
    tools->addWidget(OpenBtn);
    tools->addWidget(DelBtn);
    lv->addLayout(tools);
    // Stays hidden until InitRefreshPats receives a NotANumber text from BuildPatientsSql, and is
    // hidden again by the next refresh that returns none.
    NumberNoteL = new QLabel(listPanel);
    NumberNoteL->setObjectName(QStringLiteral("NumberNoteL"));
    NumberNoteL->setStyleSheet(QStringLiteral("color: red"));
    NumberNoteL->hide();
    lv->addWidget(NumberNoteL);
    PatG = new QTableView(listPanel);
    PatG->setObjectName(QStringLiteral("PatG"));
    PatG->setSelectionBehavior(QAbstractItemView::SelectRows);
    PatG->setSelectionMode(QAbstractItemView::ExtendedSelection);
    PatG->setEditTriggers(QAbstractItemView::NoEditTriggers);
    PatG->verticalHeader()->hide();
    PatG->verticalHeader()->setDefaultSectionSize(20);
    lv->addWidget(PatG, 1);
    SaldoL = new QLabel(listPanel);
    SaldoL->setObjectName(QStringLiteral("SaldoL"));
    lv->addWidget(SaldoL);
    split->addWidget(listPanel);

    auto* scroll = new TFitWidthScrollArea(split);
    scroll->setWidgetResizable(true);
    scroll->setWidget(BuildFilterPanel());
    scroll->setMinimumWidth(330);
    split->addWidget(scroll);
    // Index 0 is the list panel at this point: it takes the spare width when the window grows,
    // while the filter pane beside it has no stretch of its own.
    split->setStretchFactor(0, 1);

    // The grid's model, its columns and titles.
    FModel = new TQueryModel(&FDM->TabQuery(), this);
    for (const auto& [field, title] : GridColumns())
        FModel->SetColumnTitle(QLatin1String(field), U(title));
    PatG->setModel(FModel);
    FModel->AttachView(PatG);
    // The short columns (the key, the date, a phone) show whole; the list scrolls sideways
    // rather than cut them. The name keeps its 260 pixels also while the list is empty.
    KeepColumnsSizedAndFitted(PatG, QStringLiteral("PER_FULL_NAME"), 8, 220, 260);
    // The RTF editor follows the current client, and its record buttons step this list.
    connect(&FDM->TabQuery(), &TQuery::CurrentChanged, this, [this] {
        // With the list closed or empty the keys go out as constructed, so the editor is still
        // told of the change and not left on the previous client.
        TTemplateContext keys;
        if (FDM->TabQuery().Active() && !FDM->TabQuery().IsEmpty())
            keys.PerNo = FDM->TabQuery().FieldByName(QStringLiteral("PER_NO")).AsFloat();
        RefillTemplateEditor(keys);
    });
    // The stepper is held outside this window and can be called after the window is destroyed. The
    // QPointer becomes null then and the call returns false; a captured "this" would dangle.
    RegisterRecordStepper(ClientsSlot, [form = QPointer<TPatientsForm>(this)](int delta) {
        return form && StepListRecord(form->FDM->TabQuery(), delta);
    });
    PatG->horizontalHeader()->setSectionsClickable(true);
    connect(PatG->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int section) { SortByColumn(section); });
    connect(PatG, &QTableView::doubleClicked, this, [this] { OpenClient(); });

    // The pop-up menu of the grid.
    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
    NewItem = PopupMenu->addAction(U("&Добавить"), this, [this] { NewClient(); });
    NewItem->setShortcut(Qt::Key_Insert);
    OpenItem = PopupMenu->addAction(U("&Изменить"), this, [this] { OpenClient(); });
    DelItem = PopupMenu->addAction(U("&Удалить"), this, [this] { DeleteClient(); });
    DelItem->setShortcut(Qt::Key_Delete);
    PopupMenu->addSeparator();
    RefreshItem = PopupMenu->addAction(U("&Обновить список"), this, [this] { InitRefreshPats(); });
    RefreshItem->setShortcut(Qt::Key_F10);
    PopupMenu->addSeparator();
    FromWordStartItem = PopupMenu->addAction(U("Контекстный поиск от начала слова"));
    FromWordStartItem->setCheckable(true);
    FromWordStartItem->setChecked(true);
    CaseSensitiveItem = PopupMenu->addAction(U("Контекстный поиск с учетом регистра"));
    CaseSensitiveItem->setCheckable(true);
    PopupMenu->addSeparator();
    // An action group is exclusive by default, so ticking one item unticks the other. ReadFilters
    // can therefore look at OrgColumnWorkItem alone.
    auto* orgGroup = new QActionGroup(this);
    OrgColumnPayItem =
        PopupMenu->addAction(U("В столбце <Организация> показывать Оплачивающую организацию"));
    OrgColumnWorkItem = PopupMenu->addAction(U("В столбце <Организация> показывать Место работы"));
    for (QAction* a : {OrgColumnPayItem, OrgColumnWorkItem}) {
        a->setCheckable(true);
        orgGroup->addAction(a);
        connect(a, &QAction::triggered, this, [this] { InitRefreshPats(); });
    }
    OrgColumnPayItem->setChecked(true);
    // "triggered" comes from the user's choice and not from setChecked, so setting the
    // organisation items by edition in ApplyRightsAndEdition does not start a refresh either.
    for (QAction* a : {FromWordStartItem, CaseSensitiveItem})
        connect(a, &QAction::triggered, this, [this] { InitRefreshPats(); });
    // A shortcut of an action that lives only in a closed pop-up menu would not fire, so the
    // actions are added to the window too. The context limits Insert, Delete and F10 to the time
    // when the focus is inside this window, leaving the same keys free for other windows.
    for (QAction* a : {NewItem, OpenItem, DelItem, RefreshItem}) {
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(a);
    }
    // For a scrolling view the requested point is given in the coordinates of its viewport, not of
    // the whole table, hence the mapping through viewport().
    PatG->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(PatG, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { PopupMenu->popup(PatG->viewport()->mapToGlobal(p)); });

    connect(RefreshBtn, &QPushButton::clicked, this, [this] { InitRefreshPats(); });
    connect(NewBtn, &QPushButton::clicked, this, [this] { NewClient(); });
    connect(OpenBtn, &QPushButton::clicked, this, [this] { OpenClient(); });
    connect(DelBtn, &QPushButton::clicked, this, [this] { DeleteClient(); });
    // The list follows every keystroke; its totals (a pass over every row found) wait until
    // typing pauses.
    FTotalsTimer = new QTimer(this);
    // Starting a running timer begins its interval anew. Three letters typed 100 ms apart refresh
    // the list three times, but the totals are counted once, 300 ms after the last letter.
    FTotalsTimer->setSingleShot(true);
    FTotalsTimer->setInterval(300);
    connect(FTotalsTimer, &QTimer::timeout, this, [this] { ShowSaldoTotal(); });
    // In smart card mode the text is not followed: CardReaderChar sets the whole code at once and
    // refreshes by itself, so reacting here would run the query twice.
    connect(SearchE, &QLineEdit::textChanged, this, [this] {
        if (Mode() == TPatSearchMode::SmartCard)
            return;
        // The flag holds just for the length of this direct call. InitRefreshPats sees it and puts
        // the totals off, while any refresh from a button or a filter counts them at once.
        FTyping = true;
        InitRefreshPats();
        FTyping = false;
    });
    // "activated" is raised by the user only, so SetMode changes the mode without a refresh and
    // its callers have to ask for one when they need it.
    connect(SearchModeCB, &QComboBox::activated, this, [this] { InitRefreshPats(); });
    // The window sees every key first (the card reader and the key word).
    SearchE->installEventFilter(this);
    PatG->installEventFilter(this);
}

// The panel is created without a parent; the scroll area takes ownership of it in setWidget. The
// counter "row" is shared with the keyRow helper by reference, so the order of the calls below is
// the order on the screen.
QWidget* TPatientsForm::BuildFilterPanel()
{
    FilterPanel = new QWidget;
    FilterPanel->setObjectName(QStringLiteral("FilterPanel"));
    auto* grid = new QGridLayout(FilterPanel);
    grid->setContentsMargins(4, 4, 4, 4);
    grid->setVerticalSpacing(2);
    auto* title = new QLabel(U("<b>Фильтры</b>"), FilterPanel);
    grid->addWidget(title, 0, 0, 1, 3);
    int row = 1;
    // The handler hangs on "toggled", which setChecked raises as well. FilterValueChanged relies
    // on this to refresh by ticking the box. The object name matters too, since SetKeyFilter finds
    // a key row by it.
    const auto box = [this](const char* name, const char* caption, const char* hint = "") {
        auto* b = new QCheckBox(U(caption), FilterPanel);
        b->setObjectName(QLatin1String(name));
        if (*hint)
            b->setToolTip(U(hint));
        connect(b, &QCheckBox::toggled, this, [this] { InitRefreshPats(); });
        return b;
    };
    // Makes one filter by key: a box, a read-only name and a button that opens the picker. The
    // target is a pointer to a member of TPatListState, so the same code can write Org, Street or
    // Country, and ReadFilters can switch each of them in one loop.
    const auto keyRow = [&](const char* boxName, const char* caption, const char* hint,
                            const char* btnHint, TPatKeyFilter TPatListState::*target,
                            std::function<bool(double&, QString&)> pick) {
        TKeyRow r;
        r.Box = box(boxName, caption, hint);
        r.NameE = new QLineEdit(FilterPanel);
        r.NameE->setReadOnly(true);
        // The names of the edit and the button come from that of the box without its last two
        // letters: "OrgCB" gives "OrgE" and "OrgBtn". A new row's box name must therefore end in
        // "CB".
        r.NameE->setObjectName(QLatin1String(boxName).chopped(2) + QStringLiteral("E"));
        r.Btn = new QPushButton(QStringLiteral("..."), FilterPanel);
        r.Btn->setObjectName(QLatin1String(boxName).chopped(2) + QStringLiteral("Btn"));
        r.Btn->setToolTip(U(btnHint));
        r.Btn->setMaximumWidth(28);
        r.Target = target;
        r.Pick = std::move(pick);
        grid->addWidget(r.Box, row, 0);
        grid->addWidget(r.NameE, row, 1);
        grid->addWidget(r.Btn, row, 2);
        ++row;
        // The handler keeps the row's index and not a reference, because rows pushed later may
        // move the vector's elements in memory.
        const size_t index = KeyRows.size();
        KeyRows.push_back(r);
        // The picker starts from the present key and name, held in local copies. They reach the
        // filter only when the picker returns true, so a cancelled pick changes nothing and does
        // not refresh.
        connect(r.Btn, &QPushButton::clicked, this, [this, index] {
            TKeyRow& kr = KeyRows[index];
            double key = (FState.*kr.Target).Key;
            QString name = kr.NameE->text();
            if (kr.Pick && kr.Pick(key, name))
                SetKeyFilter(kr.Box->objectName(), key, name);
        });
    };
    // Returns a pick function for keyRow. The definition is built afresh at each click from the
    // function pointer, so every opening starts with the placeholders still in its conditions.
    const auto pickDict = [](TDictDef (*def)(), QVariantMap params = {}) {
        return [def, params](double& key, QString& name) {
            TDictDef d = def();
            TDictPick pick;
            pick.Key = key;
            pick.Name = name;
            // Each ":name" in the conditions is replaced by its value in quotes: for a mark X,
            // "(PER_STAFF = :StaffMark)" becomes "(PER_STAFF = 'X')". The value goes in as it is,
            // without escaping, so pass program constants such as StaffMark and not typed text.
            if (!params.isEmpty()) {
                // Fixed parameters of the picker's own conditions.
                for (auto it = params.begin(); it != params.end(); ++it)
                    d.Conditions.replaceInStrings(u':' + it.key(),
                                                  u'\'' + it.value().toString() + u'\'');
            }
            if (!PickFromDict(d, QString(), pick))
                return false;
            key = pick.Key;
            name = pick.Name;
            return true;
        };
    };
    keyRow("OrgCB", "Организация:", "По оплачивающей организации или семье", "Выбор организации",
           &TPatListState::Org, pickDict(&OrgPickDef));
    keyRow("StatusCB", "Категория:", "По категории / статусу пациента", "Выбор категории",
           &TPatListState::Category,
           [](double& key, QString& name) { return SelectClientCategory(key, name); });
    keyRow("WorkOrgCB", "Место раб.:", "По месту работы", "Выбор организации",
           &TPatListState::WorkOrg, pickDict(&OrgPickDef));

    AdvGroupCB = box("AdvGroupCB", "Рекл. группа:");
    AdvGroupBox = new QComboBox(FilterPanel);
    AdvGroupBox->setObjectName(QStringLiteral("AdvGroupBox"));
    grid->addWidget(AdvGroupCB, row, 0);
    grid->addWidget(AdvGroupBox, row++, 1, 1, 2);
    AdvSourceCB = box("AdvSourceCB", "Рекл. источн.:");
    AdvSourceBox = new QComboBox(FilterPanel);
    AdvSourceBox->setObjectName(QStringLiteral("AdvSourceBox"));
    AdvSourceBox->setMaxVisibleItems(10);
    grid->addWidget(AdvSourceCB, row, 0);
    grid->addWidget(AdvSourceBox, row++, 1, 1, 2);
    // The order matters: LoadAdvSources reads the new group key and moves the source key to the
    // first source of that group, and only then may the refresh run with a matching pair.
    connect(AdvGroupBox, &QComboBox::activated, this, [this] {
        FState.AdvGroup.Key = AdvGroupBox->currentData().toDouble();
        LoadAdvSources();
        FilterValueChanged(AdvGroupCB);
    });
    connect(AdvSourceBox, &QComboBox::activated, this, [this] {
        FState.AdvSource.Key = AdvSourceBox->currentData().toDouble();
        FilterValueChanged(AdvSourceCB);
    });

    SaldoCB = box("SaldoCB", "Сальдо:");
    SaldoModeCB = new QComboBox(FilterPanel);
    SaldoModeCB->setObjectName(QStringLiteral("SaldoModeCB"));
    SaldoModeCB->addItem(U("больше, чем"), 1);
    SaldoModeCB->addItem(U("меньше, чем"), 0);
    // The second item carries the data 0, which ReadFilters turns into SaldoGreater = false.
    // Together with the initial amount "0", ticking the box for the first time asks for balances
    // less than 0.
    SaldoModeCB->setCurrentIndex(1);
    SaldoE = new QLineEdit(QStringLiteral("0"), FilterPanel);
    SaldoE->setObjectName(QStringLiteral("SaldoE"));
    SaldoE->setMaximumWidth(70);
    grid->addWidget(SaldoCB, row, 0);
    auto* saldoRow = new QHBoxLayout;
    saldoRow->addWidget(SaldoModeCB);
    saldoRow->addWidget(SaldoE);
    grid->addLayout(saldoRow, row++, 1, 1, 2);
    connect(SaldoModeCB, &QComboBox::activated, this, [this] { FilterValueChanged(SaldoCB); });

    PmtCB = box("PmtCB", "ФО:", "По форме оплаты");
    PmtBox = new QComboBox(FilterPanel);
    PmtBox->setObjectName(QStringLiteral("PmtBox"));
    BlackCB = new QCheckBox(QStringLiteral("+"), FilterPanel);
    BlackCB->setObjectName(QStringLiteral("BlackCB"));
    // The box governs the "ФО:" list as well as the rows.
    connect(BlackCB, &QCheckBox::toggled, this, [this] {
        // The list of methods is refilled before the refresh because ReadFilters looks at what the
        // box then holds. Before the lookups are loaded there is nothing to refill; LoadLookups
        // will do it with the state of this box.
        if (FLookupsLoaded)
            FillPayMethods(PmtBox, FDM->Database(), ListsPayMethod121(BlackCB));
        InitRefreshPats();
    });
    grid->addWidget(PmtCB, row, 0);
    grid->addWidget(PmtBox, row, 1);
    grid->addWidget(BlackCB, row++, 2);
    connect(PmtBox, &QComboBox::activated, this,
            [this] { FState.PayMethod.Key = PmtBox->currentData().toDouble(); });

    SexCB = box("SexCB", "Пол:");
    SexBox = new QComboBox(FilterPanel);
    SexBox->setObjectName(QStringLiteral("SexBox"));
    // The captions are data as well: ReadFilters puts the chosen text itself into FState.Sex, so
    // changing the wording changes the value the list is searched for.
    SexBox->addItems({U("М"), U("Ж")});
    grid->addWidget(SexCB, row, 0);
    grid->addWidget(SexBox, row++, 1);
    connect(SexBox, &QComboBox::activated, this, [this] { FilterValueChanged(SexCB); });

    // The account filters sit in a widget of their own so that an edition can hide them together.
    // ReadFilters treats a hidden row as all its filters being off, even if a box in it is ticked.
    AccountRow = new QWidget(FilterPanel);
    AccountRow->setObjectName(QStringLiteral("AccountRow"));
    auto* acc = new QGridLayout(AccountRow);
    acc->setContentsMargins(0, 0, 0, 0);
    AccNumberCB = box("AccNumberCB", "Номер счета:");
    AccNumberE = new QLineEdit(AccountRow);
    AccNumberE->setObjectName(QStringLiteral("AccNumberE"));
    AccNumberE->setToolTip(U("По номеру лечения"));
    connect(AccNumberE, &QLineEdit::textChanged, this, [this] { InitRefreshAll(); });
    acc->addWidget(AccNumberCB, 0, 0);
    acc->addWidget(AccNumberE, 0, 1, 1, 2);
    AccDatesCB = box("AccDatesCB", "", "Поиск по дате счета");
    AccDatesModeCB = new QComboBox(AccountRow);
    AccDatesModeCB->setObjectName(QStringLiteral("AccDatesModeCB"));
    AccDatesModeCB->addItem(U("дата открытия счета:"), 0);
    AccDatesModeCB->addItem(U("дата закрытия счета:"), 1);
    AccFromE = DateEdit(AccountRow, "AccFromE");
    AccToE = DateEdit(AccountRow, "AccToE");
    acc->addWidget(AccDatesCB, 1, 0);
    acc->addWidget(AccDatesModeCB, 1, 1, 1, 2);
    acc->addWidget(AccFromE, 2, 1);
    acc->addWidget(AccToE, 2, 2);
    AccStateCB = box("AccStateCB", "", "Поиск по дате");
    AccStateModeCB = new QComboBox(AccountRow);
    AccStateModeCB->setObjectName(QStringLiteral("AccStateModeCB"));
    const QStringList states = PatAccStateCaptions();
    // The item data is cast to TPatAccState in ReadFilters and UpdateAccStateEdits, so the
    // captions must come in the order of that enumeration.
    for (int i = 0; i < states.size(); ++i)
        AccStateModeCB->addItem(states[i], i);
    StateFromE = DateEdit(AccountRow, "StateFromE");
    StateToE = DateEdit(AccountRow, "StateToE");
    acc->addWidget(AccStateCB, 3, 0);
    acc->addWidget(AccStateModeCB, 3, 1, 1, 2);
    acc->addWidget(StateFromE, 4, 1);
    acc->addWidget(StateToE, 4, 2);
    connect(AccStateModeCB, &QComboBox::activated, this, [this] {
        UpdateAccStateEdits();
        FilterValueChanged(AccStateCB);
    });
    // Filling the box chooses its first state without raising "activated", so the date edits are
    // brought into line with it here.
    UpdateAccStateEdits();

    keyRow("OperatorCB", "Оператор:", "По регистратору", "Выбор специалиста - оператора",
           &TPatListState::Operator, pickDict(&StaffPickDef, {{"StaffMark", StaffMark}}));

    LeadCB = box("LeadCB", "Ведущий:", "По ведущему специалисту");
    LeadE = new QLineEdit(FilterPanel);
    LeadE->setObjectName(QStringLiteral("LeadE"));
    LeadE->setReadOnly(true);
    auto* leadBtn = new QPushButton(QStringLiteral("..."), FilterPanel);
    leadBtn->setObjectName(QStringLiteral("LeadBtn"));
    leadBtn->setToolTip(U("Выбор ведущего специалиста"));
    leadBtn->setMaximumWidth(28);
    LeadDefinedCB = new QCheckBox(U("Определен"), FilterPanel);
    LeadDefinedCB->setObjectName(QStringLiteral("LeadDefinedCB"));
    LeadDefinedCB->setToolTip(
        U("Определен - показать всех клиентов, у которых ОПРЕДЕЛЕН ведущий специалист"));
    grid->addWidget(LeadCB, row, 0);
    grid->addWidget(LeadE, row, 1);
    grid->addWidget(leadBtn, row++, 2);
    grid->addWidget(LeadDefinedCB, row++, 1);
    // While the box is ticked the edit shows the word instead of a name, but FState.LeadKey is
    // kept. Unticking reads the name back by that key; a key of 0 means no specialist was chosen
    // and leaves the edit empty.
    connect(LeadDefinedCB, &QCheckBox::toggled, this, [this](bool on) {
        LeadE->setText(
            on ? U("ОПРЕДЕЛЕН")
               : (FState.LeadKey != 0
                      ? NameByKey(QStringLiteral("PERSONS"), QStringLiteral("PER_FULL_NAME"),
                                  QStringLiteral("PER_NO"), FState.LeadKey)
                      : QString()));
        InitRefreshPats();
    });
    // The lead specialist is kept in LeadKey and not in KeyRows, so SetKeyFilter does not reach
    // it. This handler takes the same steps itself: store the key, show the name, then refresh,
    // with a cancelled pick leaving before any of them.
    connect(leadBtn, &QPushButton::clicked, this, [this, pickDict] {
        double key = FState.LeadKey;
        QString name = LeadE->text();
        if (!pickDict(&StaffPickDef, {{"StaffMark", StaffMark}})(key, name))
            return;
        FState.LeadKey = key;
        LeadE->setText(name);
        FilterValueChanged(LeadCB);
    });

    DateCB = box("DateCB", "Дата:");
    DateTypeCB = new QComboBox(FilterPanel);
    DateTypeCB->setObjectName(QStringLiteral("DateTypeCB"));
    const QStringList dateTypes = PatDateColumnCaptions();
    // The number becomes a TPatDateColumn in ReadFilters, so the captions must keep the order of
    // that enumeration.
    for (int i = 0; i < dateTypes.size(); ++i)
        DateTypeCB->addItem(dateTypes[i], i);
    grid->addWidget(DateCB, row, 0);
    grid->addWidget(DateTypeCB, row++, 1, 1, 2);
    DayMonthRB = new QRadioButton(U("Д-М"), FilterPanel);
    DayMonthRB->setObjectName(QStringLiteral("DayMonthRB"));
    DayMonthRB->setToolTip(U("Год не учитывать, искать по диапазону дней и месяцев по всем годам"));
    // The two radio buttons share a parent and so exclude each other. ReadFilters looks at this
    // one only: unticked means that the year counts.
    DayMonthRB->setChecked(true);
    DayMonthYearRB = new QRadioButton(U("Д-М-Г"), FilterPanel);
    DayMonthYearRB->setObjectName(QStringLiteral("DayMonthYearRB"));
    DayMonthYearRB->setToolTip(U("Год учитывать, искать по диапазону дней, месяцев и годов"));
    auto* radios = new QHBoxLayout;
    radios->addWidget(DayMonthRB);
    radios->addWidget(DayMonthYearRB);
    grid->addLayout(radios, row++, 1, 1, 2);
    DateFromE = DateEdit(FilterPanel, "DateFromE");
    DateToE = DateEdit(FilterPanel, "DateToE");
    grid->addWidget(new QLabel(U("с:"), FilterPanel), row, 0, Qt::AlignRight);
    grid->addWidget(DateFromE, row++, 1);
    grid->addWidget(new QLabel(U("по:"), FilterPanel), row, 0, Qt::AlignRight);
    grid->addWidget(DateToE, row++, 1);
    DayBackBtn = new QPushButton(QStringLiteral("<"), FilterPanel);
    DayBackBtn->setObjectName(QStringLiteral("DayBackBtn"));
    DayBackBtn->setToolTip(U("Листать на день назад"));
    OneDayBtn = new QPushButton(QStringLiteral("="), FilterPanel);
    OneDayBtn->setObjectName(QStringLiteral("OneDayBtn"));
    OneDayBtn->setToolTip(U("Выбор даты, диапазон - один день"));
    DayForwardBtn = new QPushButton(QStringLiteral(">"), FilterPanel);
    DayForwardBtn->setObjectName(QStringLiteral("DayForwardBtn"));
    DayForwardBtn->setToolTip(U("Листать на день вперед"));
    auto* nav = new QHBoxLayout;
    nav->addWidget(DayBackBtn);
    nav->addWidget(OneDayBtn);
    nav->addWidget(DayForwardBtn);
    grid->addLayout(nav, row++, 1, 1, 2);
    // The buttons differ only in the step; a step of 0 keeps the start date and makes the range
    // one day long.
    connect(DayBackBtn, &QPushButton::clicked, this, [this] { ShiftDay(-1); });
    connect(DayForwardBtn, &QPushButton::clicked, this, [this] { ShiftDay(1); });
    connect(OneDayBtn, &QPushButton::clicked, this, [this] { ShiftDay(0); });
    // "clicked" comes once, from the button pressed. "toggled" would be raised by both buttons at
    // each change and refresh the list twice.
    for (QWidget* w : {static_cast<QWidget*>(DayMonthRB), static_cast<QWidget*>(DayMonthYearRB)})
        connect(static_cast<QRadioButton*>(w), &QRadioButton::clicked, this,
                [this] { FilterValueChanged(DateCB); });
    connect(DateTypeCB, &QComboBox::activated, this, [this] { FilterValueChanged(DateCB); });
    // editingFinished waits for Enter or for the focus to leave, so a half-typed date does not run
    // the query. setDate does not raise it, which lets ShiftDay change both edits and refresh
    // once.
    for (QDateEdit* e : {DateFromE, DateToE})
        connect(e, &QDateEdit::editingFinished, this, [this] { FilterValueChanged(DateCB); });

    grid->addWidget(AccountRow, row++, 0, 1, 3);
    CallListCB = box("CallListCB", "Не включенные в список вызовов");
    grid->addWidget(CallListCB, row++, 0, 1, 3);

    keyRow("StreetCB", "Улица:", "", "Справочник улиц", &TPatListState::Street,
           [](double& key, QString& name) { return SelectStreet(QString(), key, name); });
    keyRow("SettCB", "Город:", "", "Справочник городов", &TPatListState::City,
           [](double& key, QString& name) {
               // The picker returns a whole chain for the settlement, of which the filter needs
               // just the key and the name.
               TSettlementChain chain;
               if (!SelectSettlement(QString(), chain))
                   return false;
               key = chain.SettNo;
               name = chain.SettName;
               return true;
           });
    keyRow("DistrCB", "Район:", "", "Справочник районов", &TPatListState::District,
           [](double& key, QString& name) {
               TDistrictChoice choice;
               if (!SelectDistrict(QString(), choice))
                   return false;
               key = choice.DistNo;
               name = choice.DistName;
               return true;
           });
    keyRow("TerrCB", "Территор:", "По территории", "Справочник территорий",
           &TPatListState::Territory,
           [](double& key, QString& name) { return SelectTerritory(QString(), key, name); });
    keyRow("CountryCB", "Страна:", "", "Справочник стран", &TPatListState::Country,
           [](double& key, QString& name) { return SelectCountry(QString(), key, name); });

    IncludeNACB = box("IncludeNACB", "Включая N/A");
    grid->addWidget(IncludeNACB, row++, 0, 1, 3);
    ExportBtn = new QPushButton(U("Экспорт в текст"), FilterPanel);
    ExportBtn->setObjectName(QStringLiteral("ExportBtn"));
    ExportBtn->setToolTip(U("Записать список в текстовый файл"));
    connect(ExportBtn, &QPushButton::clicked, this,
            [this] { ExportGridTextAsk(PatG, windowTitle()); });
    grid->addWidget(ExportBtn, row++, 0, 1, 3);
    // The empty last row takes all the spare height, which keeps the filters packed at the top of
    // a tall window.
    grid->setRowStretch(row, 1);
    return FilterPanel;
}

// Shows as many dates as the account state needs: none for Open, both for FirstInPeriod, and the
// first alone for any other state. A hidden edit keeps its date, and ReadFilters still copies it.
void TPatientsForm::UpdateAccStateEdits()
{
    const int mode = AccStateModeCB->currentData().toInt();
    StateFromE->setVisible(mode != int(TPatAccState::Open));
    StateToE->setVisible(mode == int(TPatAccState::FirstInPeriod));
}

// Changing a filter's value also switches the filter on. Either branch leads to one refresh;
// calling InitRefreshPats after setChecked would run the query twice. The box has to be one made
// by the box helper of BuildFilterPanel, otherwise ticking it refreshes nothing.
void TPatientsForm::FilterValueChanged(QCheckBox* box)
{
    if (box->isChecked())
        InitRefreshPats();
    else
        box->setChecked(true); // its handler rebuilds
}

// Steps from the start date and sets both ends to the result, so a longer range collapses to one
// day. From 10.03 to 15.03 a step of 1 gives 11.03 to 11.03, and a step of 0 gives 10.03 to 10.03.
// An invalid start counts as today.
void TPatientsForm::ShiftDay(int days)
{
    const QDate start = DateFromE->date().isValid() ? DateFromE->date() : QDate::currentDate();
    const QDate day = start.addDays(days);
    DateFromE->setDate(day);
    DateToE->setDate(day);
    FilterValueChanged(DateCB);
}

// Sets a key filter by the name of its box, for example "OrgCB". The key is written first because
// the refresh started by FilterValueChanged already reads it from FState. An unknown name changes
// nothing.
void TPatientsForm::SetKeyFilter(const QString& boxName, double key, const QString& name)
{
    for (TKeyRow& r : KeyRows) {
        if (r.Box->objectName() != boxName)
            continue;
        (FState.*r.Target).Key = key;
        r.NameE->setText(name);
        FilterValueChanged(r.Box);
        return;
    }
}

TPatSearchMode TPatientsForm::Mode() const
{
    return TPatSearchMode(SearchModeCB->currentData().toInt());
}

// A mode that is not offered, such as a phone mode for a user who may not see phones, leaves the
// present mode as it is. The change alone does not refresh the list.
void TPatientsForm::SetMode(TPatSearchMode mode)
{
    const int index = SearchModeCB->findData(int(mode));
    if (index >= 0)
        SearchModeCB->setCurrentIndex(index);
}

// Brings FState up to date before the query text is built. For the key rows, the advertising boxes
// and the lead specialist only the switches are read here; their keys were stored when the user
// picked them and must not be reset.
void TPatientsForm::ReadFilters()
{
    TPatListState& s = FState;
    s.SearchText = SearchE->text();
    s.Mode = Mode();
    s.FromWordStart = FromWordStartItem->isChecked();
    s.CaseSensitive = CaseSensitiveItem->isChecked();
    s.PhonesHidden = HasUserFunction(PhonesHiddenRight);
    s.ShowPayMethod121 = ListsPayMethod121(BlackCB);
    s.IncludeSystem = IncludeNACB->isChecked();
    s.OrgIsWorkplace = OrgColumnWorkItem->isChecked();
    s.SexOn = SexCB->isChecked();
    s.Sex = SexBox->currentText();
    s.DateOn = DateCB->isChecked();
    s.DateColumn = TPatDateColumn(DateTypeCB->currentData().toInt());
    s.DayMonth = DayMonthRB->isChecked();
    s.DateFrom = DateFromE->date();
    s.DateTo = DateToE->date();
    s.NotInCallList = CallListCB->isChecked();
    // isHidden is true only for a row hidden on purpose, while isVisible is also false when the
    // window itself is not shown yet. The test therefore depends on the edition's choice and not
    // on whether the window is on the screen.
    const bool accounts = AccountRow->isVisible() || !AccountRow->isHidden();
    // A ticked box with a blank number does not filter, so clearing the number brings the other
    // accounts' clients back.
    s.AccNumberOn = accounts && AccNumberCB->isChecked() && !AccNumberE->text().trimmed().isEmpty();
    s.AccNumber = AccNumberE->text();
    s.AccDatesOn = accounts && AccDatesCB->isChecked();
    s.AccDatesByClose = AccDatesModeCB->currentData().toInt() == 1;
    s.AccFrom = AccFromE->date();
    s.AccTo = AccToE->date();
    s.AccStateOn = accounts && AccStateCB->isChecked();
    s.AccState = TPatAccState(AccStateModeCB->currentData().toInt());
    s.StateFrom = StateFromE->date();
    s.StateTo = StateToE->date();
    for (TKeyRow& r : KeyRows)
        (s.*r.Target).On = r.Box->isChecked();
    // With an empty dictionary the key is 0, so the filter is left off rather than searching for a
    // group or source that does not exist.
    s.AdvGroup.On = AdvGroupCB->isChecked() && AdvGroupBox->count() > 0;
    s.AdvSource.On = AdvSourceCB->isChecked() && AdvSourceBox->count() > 0;
    s.LeadOn = LeadCB->isChecked();
    s.LeadDefined = LeadDefinedCB->isChecked();
    s.SaldoOn = SaldoCB->isChecked();
    s.SaldoGreater = SaldoModeCB->currentData().toInt() == 1;
    s.SaldoAmount = SaldoE->text();
    // No current method means no filter. The last key stays in FState in that case and has no
    // effect while On is false.
    s.PayMethod.On = PmtCB->isChecked() && PmtBox->currentIndex() >= 0;
    if (PmtBox->currentIndex() >= 0)
        s.PayMethod.Key = PmtBox->currentData().toDouble();
}

// Rebuilds the list from the present state of the widgets. It may be called at any time after
// BuildWidgets; an error is shown to the user and not passed on to the caller.
void TPatientsForm::InitRefreshPats()
{
    // Reopening the query raises signals whose handlers may ask for a refresh again. Such a nested
    // request is dropped, not queued.
    if (FRefreshing)
        return;
    FRefreshing = true;
    ReadFilters();
    TQuery& list = FDM->TabQuery();
    // The key must be taken before Close, after which the row can no longer be read. 0 stands for
    // "no current client".
    const double key =
        list.Active() && !list.IsEmpty() ? list.FieldByName(QStringLiteral("PER_NO")).AsFloat() : 0;
    try {
        const TPatSql sql = BuildPatientsSql(FState, FDM->Database()->Engine());
        // The note is set or cleared at each refresh, so it disappears as soon as the search text
        // is a number again.
        NumberNoteL->setText(sql.NotANumber);
        NumberNoteL->setVisible(!sql.NotANumber.isEmpty());
        // The parameters depend on which filters are on, so those of the previous text are cleared
        // before the new text and its own values are set. Opening comes last, when all the values
        // are in place.
        list.Close();
        list.ClearParams();
        list.SetSql(sql.Text);
        for (auto it = sql.Params.begin(); it != sql.Params.end(); ++it)
            list.SetParam(it.key(), it.value());
        list.Open();
        // The cursor returns to the client it was on. If the new filters no longer list that
        // client, it goes to the first row.
        if (key != 0 && !list.Locate(QStringLiteral("PER_NO"), key))
            list.First();
    } catch (const std::exception& e) {
        // The flag is cleared before the message is shown. Leaving it set on this way out would
        // make every later refresh return at once.
        FRefreshing = false;
        ShowError(QString::fromUtf8(e.what()));
        return;
    }
    // Reopening may bring the fields in another order or number, so the columns are arranged anew
    // after each successful opening.
    ArrangeColumns();
    FRefreshing = false;
    if (FTyping) {
        FTotalsTimer->start();
    } else {
        FTotalsTimer->stop();
        ShowSaldoTotal();
    }
}

// Counts the rows and sums the balance by passing the list's own text and parameters to
// ListTotals, so the totals belong to exactly the filters on the screen. A closed list has no
// total, and its label is cleared.
void TPatientsForm::ShowSaldoTotal()
{
    TQuery& list = FDM->TabQuery();
    if (!list.Active()) {
        SaldoL->clear();
        return;
    }
    const TListTotals totals = ListTotals(FDM->Database(), list.SqlText(),
                                          [&list] {
                                              // The query offers its parameters one by one, so
                                              // they are gathered here by name into the map that
                                              // ListTotals takes.
                                              QVariantMap p;
                                              for (const QString& n : list.ParamNames())
                                                  p.insert(n, list.ParamValue(n));
                                              return p;
                                          }(),
                                          {QStringLiteral("PER_SALDO_RUB")});
    // The sum at position 0 belongs to PER_SALDO_RUB, the one field asked for. The format pads to
    // eight characters with two decimals: 1234.5 is shown as " 1234.50".
    SaldoL->setText(QString::asprintf("Сальдо всего: %8.2f", totals.Sums.value(0)));
    CaptionL->setText(windowTitle() + QStringLiteral(" - ") + QString::number(totals.Rows));
}

// The header reports the logical section, which is the field's position in the query, so a column
// moved on the screen still sorts by its own field. A section without a field is ignored.
void TPatientsForm::SortByColumn(int column)
{
    const QString field = FDM->TabQuery().FieldName(column);
    if (field.isEmpty())
        return;
    // ToggleSortOrder gets a scratch copy of the name, so whatever it makes of the clause,
    // FState.Order keeps the bare field name and the direction is held apart in FState.Direction.
    QString clause = field;
    ToggleSortOrder(clause, FState.Direction);
    FState.Order = field;
    InitRefreshPats();
}

// Opens the card of the current client and returns true only when the card was stored. An empty
// list, a refused key, a cancelled card and an error all give false.
bool TPatientsForm::OpenClient()
{
    TQuery& list = FDM->TabQuery();
    if (!list.Active() || list.IsEmpty())
        return false;
    // Persons with keys up to 10 have no card to open from here: 10 is refused, 11 opens.
    if (list.FieldByName(QStringLiteral("PER_NO")).AsFloat() <= 10)
        return false;
    bool stored = false;
    try {
        stored = RunClientCard(*FDM, &list, list.FieldByName(QStringLiteral("PER_NO")).AsFloat());
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
        return false;
    }
    // A card closed without storing leaves the list untouched. After storing, the refresh reads
    // the new values and keeps the cursor on the same client while the filters still list it.
    if (stored) {
        InitRefreshPats();
    }
    return stored;
}

bool TPatientsForm::NewClient()
{
    if (HasUserFunction(ClientsReadOnlyRight))
        return false;
    // What was typed into the search serves as the name of the new person, so a user who searched
    // in vain need not type it again. It is set before the card opens, because the card works with
    // this data module.
    FDM->NewPersonName = SearchE->text().trimmed();
    if (!AskYesNo(U("НАПОМИНАНИЕ: Перед добавлением НОВОЙ ПЕРСОНЫ рекомендуем предварительно "
                    "проверить, что такой ПЕРСОНЫ еще нет в базе данных. Продолжить работу? ")))
        return false;
    double newKey = 0;
    bool stored = false;
    try {
        // No list and a key of 0 ask for a new card; the key of the stored client comes back
        // through the last argument.
        stored = RunClientCard(*FDM, nullptr, 0, &newKey);
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
        return false;
    }
    if (!stored)
        return false;
    ShowSaldoTotal();
    // Listeners get the key before the list is reopened, so what they store at once for the new
    // client is already in the rows read by the refresh.
    Q_EMIT ClientInserted(newKey);
    InitRefreshPats();
    // The refresh returns to the client that was current before, so the cursor is moved to the new
    // one separately.
    FDM->TabQuery().Locate(QStringLiteral("PER_NO"), newKey);
    return true;
}

// Serves the button, the menu item and the Delete key. The read-only right is checked here as
// well, so the refusal does not rest on the controls being disabled.
bool TPatientsForm::DeleteClient()
{
    if (RefuseClientsReadOnly())
        return false;
    bool deleted = false;
    try {
        deleted = FDM->DeleteClient();
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
        return false;
    }
    if (deleted) {
        // The list was reopened on the next row: it shows its own columns again.
        ArrangeColumns();
        ShowSaldoTotal();
    }
    return deleted;
}

// Runs after each reopening, whether by InitRefreshPats or by the deletion in the data module,
// because the grid then has to be put back into the order of GridColumns.
void TPatientsForm::ArrangeColumns()
{
    QStringList shown;
    for (const auto& [field, title] : GridColumns())
        shown << QLatin1String(field);
    ArrangeGridColumns(PatG, FDM->TabQuery(), shown);
}

// Gives each typed character to CollectCardCode, which gathers them in FCardBuffer, and returns
// false until a code is complete. The characters before the last went on to the focused widget,
// and setText then replaces whatever they left in the search edit.
bool TPatientsForm::CardReaderChar(QChar typed)
{
    if (!CollectCardCode(typed, FCardBuffer))
        return false;
    // The mode is switched before the text is set: in smart card mode the text handler returns at
    // once, so the code is searched for once, by the refresh below.
    SetMode(TPatSearchMode::SmartCard);
    SearchE->setText(FCardBuffer);
    InitRefreshPats();
    return true;
}

// Finds the command by its object name in the top-level window and triggers it, so the command's
// own state stays right. In a window without that action nothing happens.
void TPatientsForm::ToggleNavigator()
{
    // The main window's own command shows and hides its navigator.
    if (QAction* shown = window()->findChild<QAction*>(QStringLiteral("ExplorerAction")))
        shown->trigger();
}

bool TPatientsForm::eventFilter(QObject* watched, QEvent* event)
{
    // Returning false lets the strip handle the event as usual; the filter only moves the focus.
    if (watched == NavStrip && event->type() == QEvent::Enter) {
        if (SearchE->isEnabled())
            SearchE->setFocus();
        return false;
    }
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Returning true ends the key here, so the focused edit or grid does not act on F10 as
        // well.
        if (key->key() == Qt::Key_F10) {
            InitRefreshPats();
            return true;
        }
        const QString text = key->text();
        // Arrows and function keys carry no text, and Ctrl combinations give control characters,
        // so only ordinary typed characters pass this test.
        if (text.size() == 1 && text.at(0).isPrint()) {
            KeyWordTyped(text.at(0), QStringLiteral("zorq"));
            // The comma that ends a card code is not typed into the search edit.
            if (CardReaderChar(text.at(0)))
                return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Fits the controls to the user's rights and the window's wording to the edition. It is called
// repeatedly, so a step must work in both directions: what one user's rights disable has to be
// enabled again for the next.
void TPatientsForm::ApplyRightsAndEdition()
{
    const bool readOnly = HasUserFunction(ClientsReadOnlyRight);
    NewBtn->setEnabled(!readOnly);
    DelBtn->setEnabled(!readOnly);
    NewItem->setEnabled(!readOnly);
    DelItem->setEnabled(!readOnly);
    OpenItem->setText(readOnly ? U("&Просмотреть") : U("&Изменить"));

    // Without the right to see phones the phone search modes go.
    const bool phones = !HasUserFunction(PhonesHiddenRight);
    for (TPatSearchMode m : {TPatSearchMode::Phone1, TPatSearchMode::Phone2}) {
        const int index = SearchModeCB->findData(int(m));
        if (!phones && index >= 0) {
            // The current mode is moved to the search by name before its item goes; otherwise the
            // box would choose a neighbouring mode by itself.
            if (SearchModeCB->currentIndex() == index)
                SetMode(TPatSearchMode::Name);
            SearchModeCB->removeItem(index);
        } else if (phones && index < 0) {
            const int before = SearchModeCB->findData(int(m) + 1);
            SearchModeCB->insertItem(before, PatSearchModeCaptions().at(int(m)), int(m));
        }
    }

    // The "+" box of payment method 121.
    const bool all = HasUserFunction(PayMethod121Right);
    // With signals on, setChecked would run the box's handler and refresh the list, already from
    // the constructor. They are blocked, and the part of the handler that is needed, refilling the
    // payment methods, is done below.
    BlackCB->blockSignals(true);
    BlackCB->setVisible(all);
    BlackCB->setChecked(all);
    BlackCB->blockSignals(false);
    if (FLookupsLoaded)
        FillPayMethods(PmtBox, FDM->Database(), ListsPayMethod121(BlackCB));

    // Edition words.
    const QString code = ProfileCode;
    // Starting from the present title means that an edition code not named below leaves the title,
    // the account row and the organisation column unchanged.
    QString caption = windowTitle();
    if (code == u"KARVSTAFF" || code == u"KARVWARE" || code == u"KARVSALE") {
        caption = U("Персоны - контрагенты");
        AccountRow->hide();
        OrgColumnWorkItem->setChecked(true);
    } else if (code == u"KARVHOME" || code == u"KARVFOOD") {
        caption = U("Персоны");
        AccountRow->hide();
        OrgColumnPayItem->setChecked(true);
    } else if (code == u"KARVELIN" || code == u"KARVDENT") {
        caption = U("Пациенты");
        AccountRow->show();
        OrgColumnPayItem->setChecked(true);
    } else if (code == u"KARVSPORT") {
        caption = U("Спортсмены"); // the account row and the column stay as they are
    }
    setWindowTitle(caption);
    // Inside the main window the visible title bar belongs to the surrounding MDI frame, so the
    // frame gets the caption too.
    if (parentWidget() && parentWidget()->inherits("QMdiSubWindow"))
        parentWidget()->setWindowTitle(caption);
    const QString count = CaptionL->text().section(QStringLiteral(" - "), 1);
    CaptionL->setText(count.isEmpty() ? caption : caption + QStringLiteral(" - ") + count);

    // Comes after the "+" box has been set, because the first filling of the payment methods
    // depends on it.
    LoadLookups();
    Q_EMIT RightsApplied(readOnly);
}

// Without a connection it returns before the flag is set, so a window created before the
// connection is made tries again on its first show or on activation. Once loaded, the dictionaries
// are not read again for this window.
void TPatientsForm::LoadLookups()
{
    if (FLookupsLoaded || !FDM->Database() || !FDM->Database()->Connected())
        return;
    // Set before the queries, so a base that lacks a dictionary is asked only once and not at
    // every activation.
    FLookupsLoaded = true;
    FillPayMethods(PmtBox, FDM->Database(), ListsPayMethod121(BlackCB));
    try {
        // The advertising groups; both keys start at the first row.
        TQuery q(FDM->Database());
        q.SetSql(QStringLiteral("select ADG_NO, ADG_NAME from ADVGROUPS order by ADG_NO"));
        q.Open();
        for (; !q.Eof(); q.Next())
            AdvGroupBox->addItem(q.Fields(1).AsString(), q.Fields(0).AsFloat());
        // The first item added becomes the box's current one without raising "activated", so the
        // key is set here to agree with what the box shows. An empty dictionary gives 0.
        FState.AdvGroup.Key = AdvGroupBox->count() ? AdvGroupBox->itemData(0).toDouble() : 0;
        LoadAdvSources();
    } catch (const EDatabaseError&) {
        // A base without these dictionaries simply offers nothing to choose.
    }
}

// Fills the sources of the group in FState.AdvGroup.Key, which the caller must set beforehand. It
// does not refresh the list.
void TPatientsForm::LoadAdvSources()
{
    AdvSourceBox->clear();
    TQuery q(FDM->Database());
    q.SetSql(QStringLiteral("select ADS_NO, ADS_NAME from ADVSOURCES where ADS_ADG_NO = :ADG_NO "
                            "order by ADS_NO"));
    q.SetParam(QStringLiteral("ADG_NO"), FState.AdvGroup.Key);
    q.Open();
    for (; !q.Eof(); q.Next())
        AdvSourceBox->addItem(q.Fields(1).AsString(), q.Fields(0).AsFloat());
    // The previous source belonged to another group, so its key is replaced by that of the first
    // source now shown, or by 0 when the group has none.
    FState.AdvSource.Key = AdvSourceBox->count() ? AdvSourceBox->itemData(0).toDouble() : 0;
}

void TPatientsForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    MainState().ActiveFormCode = ClientsSlot;
    // The block below is for the first show only; hiding the window and showing it again keeps the
    // list and its filters.
    if (!FShown) {
        FShown = true;
        ApplyRightsAndEdition();
        ApplyGridFontStyle(this);
        // The first list is built once the start has finished, so that it follows the rights of
        // the user who logged in; a refresh already made by then is left as it is.
        QTimer::singleShot(0, this, [this] {
            if (!FDM->TabQuery().Active())
                InitRefreshPats();
        });
    }
    // Outside the main window there is no navigator to show.
    NavBtn->setEnabled(window()->findChild<QAction*>(QStringLiteral("ExplorerAction")) != nullptr);
    if (SearchE->isEnabled())
        SearchE->setFocus();
}

void TPatientsForm::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The change is reported both when the window becomes active and when it stops being so;
    // isActiveWindow leaves only the first case. The rights are applied again here, but the list
    // itself is not reopened.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        MainState().ActiveFormCode = ClientsSlot;
        ApplyRightsAndEdition();
        // The user's option opens the navigator when it is closed.
        ShowNavigatorByOption();
    }
}

// Makes the clients window, its picker and the document types known to the shell. The windows are
// not created here: the factories build one when the shell asks, with the owner it passes.
void RegisterPatientsWindows()
{
    AddPatientsMessages();
    InstallClientPicker();
    RegisterWindowFactory(ClientsSlot, [](QWidget* owner) { return new TPatientsForm(owner); });
    // The client card works while the clients window (or another owner) keeps its data module.
    RegisterClientModule([] { return PatsDM() != nullptr; }, {});
    RegisterWindowFactory(DocTypesSlot,
                          [](QWidget* owner) { return new TDictForm(DocTypesDef(), owner); });
}
