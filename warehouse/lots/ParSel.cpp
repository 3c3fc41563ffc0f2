/*
 * Lets the user choose a lot in a modal window, by store or by room, and hands its columns back as
 * a TLotPick. The Pick functions first ask an installed replacement function; without one they put
 * the request's keys into a form as text and show it. On showing, the form applies those keys and
 * reads its list; after that a change of a filter or of the sort order goes through Filter and
 * BuildSql to RefreshList, which runs the statement again. The shared base owns the query, and
 * CurrentLot copies its current row, so it has to be called while the form is alive.
 */
#include "warehouse/lots/ParSel.h"

#include "core/db/Query.h"
#include "core/db/QueryModel.h"
#include "core/lib/BaseLib.h"
#include "core/lib/Localization.h"
#include "core/ui/Dialogs.h"
#include "core/ui/LibWidgets.h"
#include "core/ui/ModalRunner.h"
#include "warehouse/StockUi.h"
#include "warehouse/ledger/OsfsData.h"
#include "warehouse/ledger/StockState.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// The background of a lot whose expiry is near ($ECC5BB of the original, blue-green-red).
const QColor ExpiryColour(0xBB, 0xC5, 0xEC);

// Colours the expiry cells of the store picker. The server's date is read once, when the delegate
// is made, while the number of days is asked from the form at each painting, so a new number needs
// no more than a repaint.
class TExpiryDelegate : public QStyledItemDelegate
{
public:
    TExpiryDelegate(TParSelForm* form) : QStyledItemDelegate(form), FForm(form) {}

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // The cell's value is tried as a date first; if it is not a valid one, the displayed text
        // is parsed instead.
        const QDate expiry = index.data(Qt::EditRole).toDate().isValid()
                                 ? index.data(Qt::EditRole).toDate()
                                 : ParseDateText(index.data().toString());
        if (ExpiryHighlighted(expiry, FToday, FForm->ExpiryDays()))
            option->backgroundBrush = ExpiryColour;
    }

private:
    TParSelForm* FForm;
    QDate FToday = ServerNow().date();
};

// A column that the statement does not have gives 0, which lets CurrentLot serve both pickers
// although their select lists differ.
double Num(TQuery& q, const char* field)
{
    const QString f = QLatin1String(field);
    return q.HasField(f) ? q.FieldByName(f).AsFloat() : 0;
}

// The text counterpart of Num: a missing column gives an empty string.
QString Text(TQuery& q, const char* field)
{
    const QString f = QLatin1String(field);
    return q.HasField(f) ? q.FieldByName(f).AsString() : QString();
}

// Fills a group list with the groups the statement gives (SLI_NO, SLI_CODE, SLI_NAME): each row
// shows the group's name (its code when it has none), the code is its tip.
void FillGroupList(QListWidget* list, TQuery& q)
{
    list->clear();
    // The query is opened here, so the caller sets the statement and its parameters beforehand.
    // The columns are read by position: key, code, name.
    for (q.Open(); !q.Eof(); q.Next()) {
        const QString code = q.Fields(1).AsString();
        const QString name = q.Fields(2).AsString();
        auto* item = new QListWidgetItem(name.trimmed().isEmpty() ? code : name);
        item->setToolTip(code);
        // The group's key travels with the item; Filter and LoadSubGroups read it back from this
        // role.
        item->setData(Qt::UserRole, q.Fields(0).AsFloat());
        list->addItem(item);
    }
}

// Holds the function that replaces the store window. It starts empty, and empty means that the
// real window is shown.
TLotPicker& StorePicker()
{
    static TLotPicker picker;
    return picker;
}

// The same holder for the room picker, so that either one can be replaced without the other.
TLotPicker& RoomPicker()
{
    static TLotPicker picker;
    return picker;
}

} // namespace

// --- the API ------------------------------------------------------------------------------------

bool PickStoreLot(const TLotPickRequest& request, TLotPick& pick)
{
    if (StorePicker())
        return StorePicker()(request, pick);
    TParSelForm form;
    // The keys pass as whole-number text. A request without a store gives "0", which showEvent
    // reads as 0 and so leaves the store box unticked.
    form.StfNoText = QString::number(qint64(request.StfNo));
    form.DivNoText = QString::number(qint64(request.DivNo));
    // OK closes the dialog even over an empty list, so acceptance alone does not mean that a lot
    // was chosen; the row count is tested too, and `pick` stays untouched.
    if (ShowModal(&form) != QDialog::Accepted || form.RowCount() == 0)
        return false;
    pick = form.CurrentLot();
    return true;
}

bool PickRoomLot(const TLotPickRequest& request, TLotPick& pick)
{
    if (RoomPicker())
        return RoomPicker()(request, pick);
    TParCabSelForm form;
    // The room has to be set before the form is shown, because showEvent reads it for the caption,
    // the groups and the list.
    form.CabNoText = QString::number(qint64(request.CabNo));
    if (ShowModal(&form) != QDialog::Accepted || form.RowCount() == 0)
        return false;
    pick = form.CurrentLot();
    // The balance is the one that TakeChoice saved at the moment of OK.
    pick.OnHandBalance = form.SumGivKre;
    return true;
}

TLotPicker SetStoreLotPicker(TLotPicker picker)
{
    // The swap hands the old function to the caller, who can put it back later; TFakeLotPickers
    // relies on this in its destructor.
    return std::exchange(StorePicker(), std::move(picker));
}

TLotPicker SetRoomLotPicker(TLotPicker picker)
{
    return std::exchange(RoomPicker(), std::move(picker));
}

// Both pickers get the same answer function and so share one queue: the lots are given out in the
// order of the calls, whichever picker is asked. The function keeps a pointer to this object,
// which must therefore live as long as it is installed.
TFakeLotPickers::TFakeLotPickers()
{
    auto answer = [this](const TLotPickRequest& r, TLotPick& p) { return Answer(r, p); };
    FStore = SetStoreLotPicker(answer);
    FRoom = SetRoomLotPicker(answer);
}

// Restores what the constructor found. Nested fakes have to go in reverse order of creation, or an
// outer one's function would be put back after its object is gone.
TFakeLotPickers::~TFakeLotPickers()
{
    SetStoreLotPicker(FStore);
    SetRoomLotPicker(FRoom);
}

bool TFakeLotPickers::Answer(const TLotPickRequest& request, TLotPick& pick)
{
    // The request is recorded before the answer is looked up, so cancelled picks appear in
    // Requests too.
    FRequests << request;
    // With the queue used up the pick counts as cancelled, and no window opens.
    if (FAnswers.isEmpty())
        return false;
    const TLotPick next = FAnswers.takeFirst();
    // QueueCancel stores an empty TLotPick, so a lot number of 0 is the sign of a cancel; a queued
    // lot needs a ParNo other than 0 to be given out.
    if (next.ParNo == 0)
        return false;
    pick = next;
    return true;
}

// --- the shared base
// -------------------------------------------------------------------------------

TLotSelBase::TLotSelBase(QWidget* parent) : QDialog(parent)
{
    // The list's query runs on the stock module's database, so the module has to exist before the
    // query is made.
    TOsfsDM* dm = EnsureOsfsDM(this);
    FTab = std::make_unique<TQuery>(dm->Database());
    Grid = new QTableView(this);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid->setSelectionMode(QAbstractItemView::SingleSelection);
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FModel = new TQueryModel(FTab.get(), this);
    FModel->AttachView(Grid);
    // The buttons and the grid are made here but placed by the derived constructors, each in its
    // own layout.
    OKBtn = new QPushButton(QStringLiteral("&OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    CancelBtn = new QPushButton(QStringLiteral("О&тмена"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    connect(OKBtn, &QPushButton::clicked, this, &TLotSelBase::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    // The clicked section serves as an index into the query's fields. SortBy notes the field and
    // direction, and the list is then read again in that order.
    connect(Grid->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
        SortBy(FTab->FieldName(section));
        RefreshList();
    });
    resize(1000, 600);
}

// The query held by unique_ptr is deleted here, where TQuery is a complete type.
TLotSelBase::~TLotSelBase() = default;

// Reached from the OK button and from a click on the grid, a single one in the store picker and a
// double one in the room picker. TakeChoice runs before accept, while the query still stands on
// the chosen row.
void TLotSelBase::OKBtnClick()
{
    // An empty list chooses nothing, but the dialog still closes with OK.
    if (FRows == 0)
        ShowMessage(QStringLiteral("Список <Материалы по партиям> пуст. Материал не выбран."));
    else
        TakeChoice();
    accept();
}

// Takes pairs of field name and heading. They are just kept here and applied by RefreshList, after
// the query is open.
void TLotSelBase::ShowColumns(const QList<QPair<QString, QString>>& columns)
{
    FColumns = columns;
}

// Reads the list anew with the present filters and tries to return to the lot that was current. It
// builds its statement through the derived form, so it must not be called from this base's
// constructor.
void TLotSelBase::RefreshList()
{
    // The lot's key is taken before the query is closed; 0 means there was no current row to
    // return to.
    const double keep = FTab->Active() && !FTab->Eof() && FTab->RecNo() > 0
                            ? FTab->FieldByName(QStringLiteral("PAR_NO")).AsFloat()
                            : 0;
    const TStockSql b = BuildSql();
    FTab->Close();
    // The parameters depend on the filters in force, so those of the previous statement are
    // dropped before the new ones are set.
    FTab->ClearParams();
    FTab->SetSql(b.Sql);
    for (auto it = b.Params.begin(); it != b.Params.end(); ++it)
        FTab->SetParam(it.key(), it.value());
    FTab->Open();
    // The count also decides whether OK has something to take and whether CurrentLot returns a
    // lot.
    FRows = FTab->RecordCount();
    if (keep != 0)
        FTab->Locate(QStringLiteral("PAR_NO"), keep);
    // Prices with cents, quantities with three decimals.
    ShowFieldDecimals(Grid, *FTab,
                      {{"PAR_STF_PRC", 2},
                       {"SUMDEBGIV", 3},
                       {"SUMGIVKRE", 3},
                       {"SUMDEB", 3},
                       {"SUMGIV", 3},
                       {"SUMKRE", 3},
                       {"SUM_GIV", 3},
                       {"SUM_KRE", 3}});
    // Decimals and columns are set after every opening, from the fields of the statement just run.
    ShowGridColumns(Grid, FModel, *FTab, FColumns);
    setWindowTitle(CaptionFor(FRows));
}

// Copies the query's current row. Without a row the result is an empty pick whose ParNo is 0.
TLotPick TLotSelBase::CurrentLot()
{
    TQuery& q = *FTab;
    TLotPick p;
    if (!q.Active() || q.Eof() || FRows == 0)
        return p;
    p.ParNo = Num(q, "PAR_NO");
    p.Code = Text(q, "PAR_CODE");
    p.StfNo = Num(q, "PAR_STF_NO");
    p.StuffName = Text(q, "STUFF_NAME");
    p.Unit = Text(q, "UNIT_DENOTE");
    p.DivNo = Num(q, "PAR_DIV_NO");
    p.Prc = Num(q, "PAR_STF_PRC");
    p.CurNo = Num(q, "PAR_CUR_NO");
    p.CurDenote = Text(q, "CUR_DENOTE");
    p.PmtNo = Num(q, "PAR_PMT_NO");
    p.Fas = Num(q, "PAR_FAS");
    p.Fal = Num(q, "PAR_FAL");
    p.FasNo = Num(q, "PAR_FAS_NO");
    if (q.HasField(QStringLiteral("PAR_DATE_EX")))
        p.DateEx = q.FieldByName(QStringLiteral("PAR_DATE_EX")).AsDate();
    p.SumDeb = Num(q, "SUMDEB");
    // The two lists name their sums differently: the store list shows SUMGIV and SUMKRE, the room
    // list SUM_GIV and SUM_KRE. The names without the underscore are tried first.
    p.SumGiv = q.HasField(QStringLiteral("SUMGIV")) ? Num(q, "SUMGIV") : Num(q, "SUM_GIV");
    p.SumKre = q.HasField(QStringLiteral("SUMKRE")) ? Num(q, "SUMKRE") : Num(q, "SUM_KRE");
    p.StoreBalance = Num(q, "SUMDEBGIV");
    p.OnHandBalance = Num(q, "SUMGIVKRE");
    return p;
}

// --- the store lot picker
// ---------------------------------------------------------------------------

TParSelForm::TParSelForm(QWidget* parent) : TLotSelBase(parent)
{
    setObjectName(QStringLiteral("ParSelForm"));
    setWindowTitle(QStringLiteral("Выбор материала из партии на складе"));
    // One row per lot: its pages are ordered by the lot key after the list's own order, and the
    // lots' sums are worked out for the rows read.
    FTab->SetUniqueKey({QStringLiteral("PAR_NO")});
    auto* layout = new QVBoxLayout(this);
    auto* filters = new QGridLayout;
    layout->addLayout(filters);
    // Makes one filter row: the tick box is returned, the edit and the button come back through
    // the reference parameters. The edit is read-only because it shows a name; the key that
    // filters is kept in FDivNo or FStfNo.
    auto pickRow = [&](int row, const char* box, const char* boxName, QLineEdit*& edit,
                       const char* editName, QPushButton*& button, const char* buttonName,
                       const char* hint) {
        auto* cb = new QCheckBox(QString::fromUtf8(box), this);
        cb->setObjectName(QLatin1String(boxName));
        edit = new QLineEdit(this);
        edit->setObjectName(QLatin1String(editName));
        edit->setReadOnly(true);
        button = new QPushButton(QStringLiteral("..."), this);
        button->setObjectName(QLatin1String(buttonName));
        button->setToolTip(QString::fromUtf8(hint));
        filters->addWidget(cb, row, 0);
        filters->addWidget(edit, row, 1);
        filters->addWidget(button, row, 2);
        return cb;
    };
    DivCB = pickRow(0, "Склад:", "DivCB", DivE, "DivE", DivBtn, "DivBtn", "Выбор склада");
    StfCB = pickRow(1, "Материал:", "StfCB", StfE, "StfE", StfBtn, "StfBtn", "Выбор материала");
    filters->addWidget(new QLabel(QStringLiteral("Номер  партии:"), this), 0, 3);
    ParNoE = new QLineEdit(this);
    ParNoE->setObjectName(QStringLiteral("ParNoE"));
    filters->addWidget(ParNoE, 0, 4);
    BlackCB = new QCheckBox(QStringLiteral("+"), this);
    BlackCB->setObjectName(QStringLiteral("BlackCB"));
    filters->addWidget(BlackCB, 0, 5);
    filters->addWidget(new QLabel(QStringLiteral("По контексту:"), this), 1, 3);
    SearchE = new QLineEdit(this);
    SearchE->setObjectName(QStringLiteral("SearchE"));
    filters->addWidget(SearchE, 1, 4);
    ModeCB = new QComboBox(this);
    ModeCB->setObjectName(QStringLiteral("ModeCB"));
    // Filter translates these entries by their position, so a change of order here needs the same
    // change there. The search starts on the second one, by name.
    ModeCB->addItems(
        {QStringLiteral("по коду"), QStringLiteral("по наименованию"), QStringLiteral("*")});
    ModeCB->setCurrentIndex(1);
    filters->addWidget(ModeCB, 1, 5);

    auto* middle = new QHBoxLayout;
    layout->addLayout(middle, 1);
    auto* groups = new QVBoxLayout;
    GroupRB = new QRadioButton(QStringLiteral("По группам"), this);
    GroupRB->setObjectName(QStringLiteral("GroupRB"));
    SubRB = new QRadioButton(QStringLiteral("По подгруппам"), this);
    SubRB->setObjectName(QStringLiteral("SubRB"));
    AllRB = new QRadioButton(QStringLiteral("Все"), this);
    AllRB->setObjectName(QStringLiteral("AllRB"));
    // The list starts with all groups. This is set before the signals are connected, so it starts
    // no reading.
    AllRB->setChecked(true);
    GroupList = new QListWidget(this);
    GroupList->setObjectName(QStringLiteral("GroupList"));
    SubList = new QListWidget(this);
    SubList->setObjectName(QStringLiteral("SubList"));
    // A long group name wraps in its row rather than running out of the list.
    for (QListWidget* list : {GroupList, SubList}) {
        list->setWordWrap(true);
        list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    for (QWidget* w : std::initializer_list<QWidget*>{GroupRB, GroupList, SubRB, SubList, AllRB})
        groups->addWidget(w);
    middle->addLayout(groups);
    middle->addWidget(Grid, 3);
    // Qt counts this column in the model, not in the list given to ShowColumns below, where the
    // expiry date comes sixth. The view does not own a delegate, so the form is made its parent.
    Grid->setItemDelegateForColumn(7, new TExpiryDelegate(this));

    auto* bottom = new QHBoxLayout;
    layout->addLayout(bottom);
    bottom->addWidget(new QLabel(QStringLiteral("Выделять истечение срока годности за:"), this));
    ExpiryCB = new QComboBox(this);
    ExpiryCB->setObjectName(QStringLiteral("ExpiryCB"));
    // The box is editable, so a number outside the list can be typed; ExpiryDays deals with text
    // that is no number.
    ExpiryCB->setEditable(true);
    for (int d : {1, 2, 3, 4, 5, 10, 15})
        ExpiryCB->addItem(QString::number(d));
    // The third entry: the highlight starts at 3 days.
    ExpiryCB->setCurrentIndex(2);
    bottom->addWidget(ExpiryCB);
    bottom->addWidget(new QLabel(QStringLiteral("дн."), this));
    bottom->addStretch(1);
    NewBtn = new QPushButton(QStringLiteral("Новая партия..."), this);
    NewBtn->setObjectName(QStringLiteral("NewBtn"));
    RefreshBtn = new QPushButton(QStringLiteral("Обновить список"), this);
    RefreshBtn->setObjectName(QStringLiteral("RefreshBtn"));
    for (QWidget* w : std::initializer_list<QWidget*>{NewBtn, RefreshBtn, OKBtn, CancelBtn})
        bottom->addWidget(w);

    ShowColumns({{QStringLiteral("DIV_CODE"), QStringLiteral("Скл")},
                 {QStringLiteral("PAR_NO"), QStringLiteral("Партия")},
                 {QStringLiteral("STUFF_NAME"), QStringLiteral("Материал")},
                 {QStringLiteral("PAR_STF_PRC"), QStringLiteral("Цена")},
                 {QStringLiteral("CUR_DENOTE"), QStringLiteral("Вал")},
                 {QStringLiteral("PAR_DATE_EX"), QStringLiteral("Годен до")},
                 {QStringLiteral("SUMDEBGIV"), QStringLiteral("На складе")},
                 {QStringLiteral("SUMGIVKRE"), QStringLiteral("На руках")},
                 {QStringLiteral("UNIT_DENOTE"), QStringLiteral("Ед.")},
                 {QStringLiteral("SUMDEB"), QStringLiteral("Прих")},
                 {QStringLiteral("SUMGIV"), QStringLiteral("Выд")},
                 {QStringLiteral("SUMKRE"), QStringLiteral("Расх")}});
    InitBlackCB(BlackCB);

    // Until showEvent has set FShown, changes of the filters read nothing; otherwise setting the
    // initial filters would run the statement once for each of them.
    auto refresh = [this] {
        if (FShown)
            RefreshList();
    };
    for (QCheckBox* cb : {DivCB, StfCB, BlackCB})
        connect(cb, &QCheckBox::toggled, this, refresh);
    // Switching between radio buttons sends two signals, one from the button going off and one
    // from the button going on. Acting on the second alone gives one reading per switch.
    for (QRadioButton* rb : {GroupRB, SubRB, AllRB})
        connect(rb, &QRadioButton::toggled, this, [refresh](bool on) {
            if (on)
                refresh();
        });
    connect(SearchE, &QLineEdit::textChanged, this, refresh);
    connect(ParNoE, &QLineEdit::textChanged, this, refresh);
    connect(ModeCB, &QComboBox::currentIndexChanged, this, refresh);
    connect(RefreshBtn, &QPushButton::clicked, this, refresh);
    // The number of days is no part of the statement, so a change repaints the grid without
    // reading the list.
    connect(ExpiryCB, &QComboBox::currentTextChanged, Grid->viewport(),
            qOverload<>(&QWidget::update));
    // The subgroups follow the group, so they are loaded first. Ticking "По группам" refreshes
    // through its own signal; if it is ticked already no signal comes, and the list is refreshed
    // directly.
    connect(GroupList, &QListWidget::currentRowChanged, this, [this, refresh] {
        LoadSubGroups();
        if (!GroupRB->isChecked())
            GroupRB->setChecked(true);
        else
            refresh();
    });
    // Works as for the groups: either the radio button's signal or the direct call reads the list,
    // not both.
    connect(SubList, &QListWidget::currentRowChanged, this, [this, refresh] {
        if (!SubRB->isChecked())
            SubRB->setChecked(true);
        else
            refresh();
    });
    connect(DivBtn, &QPushButton::clicked, this, [this] {
        double key = 0;
        QString name;
        if (!StockPickers().Division(key, name))
            return;
        // The key must be stored before the box is ticked, since the tick reads the list at once
        // with FDivNo.
        FDivNo = key;
        DivE->setText(name);
        if (DivCB->isChecked())
            RefreshList();
        else
            DivCB->setChecked(true);
    });
    connect(StfBtn, &QPushButton::clicked, this, [this] {
        TMaterialPick pick;
        if (!StockPickers().Material(this, QString(), pick))
            return;
        // The same order as for the store: the key first, then the tick that uses it.
        FStfNo = pick.StfNo;
        StfE->setText(pick.Name);
        if (StfCB->isChecked())
            RefreshList();
        else
            StfCB->setChecked(true);
    });
    connect(NewBtn, &QPushButton::clicked, this, &TParSelForm::NewBtnClick);
    // One click on a row chooses the lot and closes the window.
    connect(Grid, &QTableView::clicked, this, &TLotSelBase::OKBtnClick);
    LocalizeForm(this);
}

// Loads the top level of the groups, the rows whose SLI_SLI_NO is 0.
void TParSelForm::LoadGroups()
{
    TQuery q(OsfsDM()->Database());
    q.SetSql(
        QStringLiteral("select SLI_NO, SLI_CODE, SLI_NAME from STFLISTS where (SLI_SLI_NO = 0) "
                       "order by SLI_CODE"));
    FillGroupList(GroupList, q);
}

// Loads the groups right under the current group. Without a current group the list stays empty.
void TParSelForm::LoadSubGroups()
{
    SubList->clear();
    const QListWidgetItem* group = GroupList->currentItem();
    if (!group)
        return;
    TQuery q(OsfsDM()->Database());
    q.SetSql(QStringLiteral("select SLI_NO, SLI_CODE, SLI_NAME from STFLISTS where (SLI_SLI_NO = "
                            ":Sli) order by SLI_CODE"));
    q.SetParam(QStringLiteral("Sli"), group->data(Qt::UserRole));
    FillGroupList(SubList, q);
}

void TParSelForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The set-up below runs at the first showing; a later one keeps the user's filters and the
    // list as they are.
    if (FShown)
        return;
    LoadGroups();
    if (GroupList->count() == 0)
        AllRB->setChecked(true);
    LoadSubGroups();
    // The keys come as text from PickStoreLot. A key other than 0 fills the name and ticks its
    // box; the tick's signal does nothing yet, because FShown is still false.
    const double div = DivNoText.toDouble();
    if (div != 0) {
        FDivNo = div;
        DivE->setText(StockNames::DivisionName(div));
        DivCB->setChecked(true);
    }
    const double stf = StfNoText.toDouble();
    if (stf != 0) {
        FStfNo = stf;
        StfE->setText(StockNames::StuffName(stf));
        StfCB->setChecked(true);
    }
    // Set after the initial filters and before the first reading, so that opening the window runs
    // the list's statement once.
    FShown = true;
    RefreshList();
    SearchE->setFocus();
}

// Text that is no number and numbers below zero both give 0: "3" gives 3, "-2" and "abc" give 0.
int TParSelForm::ExpiryDays() const
{
    bool ok = false;
    const int d = ExpiryCB->currentText().trimmed().toInt(&ok);
    return ok && d >= 0 ? d : 0;
}

// Gathers the state of the controls into plain values for the statement builder. The store and
// material keys are passed even when their boxes are off; ByDiv and ByStf say whether they count.
TParSelFilter TParSelForm::Filter() const
{
    TParSelFilter f;
    f.ByDiv = DivCB->isChecked();
    f.DivNo = FDivNo;
    f.ByStf = StfCB->isChecked();
    f.StfNo = FStfNo;
    f.ParNoText = ParNoE->text();
    f.ShowHidden = BlackCB->isChecked();
    // Follows the order of the entries in ModeCB: 0 is the code, 1 the name, and any other index
    // searches by both rules of "*".
    f.SearchMode = ModeCB->currentIndex() == 0   ? TLotSearchMode::Code
                   : ModeCB->currentIndex() == 1 ? TLotSearchMode::Name
                                                 : TLotSearchMode::Any;
    f.SearchText = SearchE->text();
    const QListWidgetItem* g = GroupList->currentItem();
    const QListWidgetItem* s = SubList->currentItem();
    // A ticked button without a current row in its list sets no group, and GroupMode keeps its
    // default.
    if (GroupRB->isChecked() && g) {
        f.GroupMode = TLotGroupMode::Group;
        f.SliNo = g->data(Qt::UserRole).toDouble();
    } else if (SubRB->isChecked() && s) {
        f.GroupMode = TLotGroupMode::SubGroup;
        f.SliNo = s->data(Qt::UserRole).toDouble();
    }
    f.Sort = FSort;
    f.Descending = FDesc;
    return f;
}

TStockSql TParSelForm::BuildSql()
{
    return BuildParSelSql(Filter());
}

QString TParSelForm::CaptionFor(int rows)
{
    return QStringLiteral("Материалы по партиям - %1").arg(rows);
}

// A second click on the same column turns the order round, another column starts ascending:
// PAR_NO, PAR_NO, STUFF_NAME gives ascending, descending, ascending. The direction is worked out
// first, as it needs the old FSort.
void TParSelForm::SortBy(const QString& field)
{
    FDesc = FSort == field ? !FDesc : false;
    FSort = field;
}

// Offers the filters in force as defaults of the new lot, so a lot made under a ticked store and
// material starts with both.
void TParSelForm::NewBtnClick()
{
    TStockState& st = StockState();
    st.Context.PresetStfNo = StfCB->isChecked() ? FStfNo : 0;
    st.Context.PresetDivNo = DivCB->isChecked() ? FDivNo : 0;
    // The lot editor uses this currency when the line that opened the picker has left none in
    // LineDefaults.
    st.Context.PresetCurNo = st.Options.CalcCurNo;
    TOsfsDM* dm = EnsureOsfsDM(this);
    double key = 0;
    const bool stored = dm->InsertLot(&key);
    // The material preset is cleared whether or not a lot was stored, so that it does not reach
    // the next editor that reads it.
    st.Context.PresetStfNo = 0;
    if (!stored)
        return;
    // The list is read again first, because the new lot can be found only among rows already read.
    // It is missing there if it does not fit the filters.
    RefreshList();
    if (key != 0)
        TabQuery().Locate(QStringLiteral("PAR_NO"), key);
}

// --- the room lot picker
// ---------------------------------------------------------------------------

TParCabSelForm::TParCabSelForm(QWidget* parent) : TLotSelBase(parent)
{
    setObjectName(QStringLiteral("ParCabSelForm"));
    setWindowTitle(QStringLiteral("Выбор материала в помещении / кабинете"));
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    layout->addLayout(top);
    CabL = new QLabel(this);
    CabL->setObjectName(QStringLiteral("CabL"));
    top->addWidget(CabL, 1);
    SearchE = new QLineEdit(this);
    SearchE->setObjectName(QStringLiteral("SearchE"));
    top->addWidget(SearchE);
    ModeCB = new QComboBox(this);
    ModeCB->setObjectName(QStringLiteral("ModeCB"));
    // The entries differ from those of the store picker, and so does the translation in this
    // form's Filter; here the search by name comes first and is the starting one.
    ModeCB->addItems({QStringLiteral("по наименованию"), QStringLiteral("по номеру партии"),
                      QStringLiteral("*")});
    top->addWidget(ModeCB);
    PositiveCB = new QCheckBox(QStringLiteral("Только с положительным остатком"), this);
    PositiveCB->setObjectName(QStringLiteral("PositiveCB"));
    // Ticked before the signals are connected: the list opens with the lots that have something
    // left in the room.
    PositiveCB->setChecked(true);
    top->addWidget(PositiveCB);
    BlackCB = new QCheckBox(QStringLiteral("+"), this);
    BlackCB->setObjectName(QStringLiteral("BlackCB"));
    top->addWidget(BlackCB);
    auto* middle = new QHBoxLayout;
    layout->addLayout(middle, 1);
    auto* groups = new QVBoxLayout;
    GroupCB = new QCheckBox(QStringLiteral("По группам"), this);
    GroupCB->setObjectName(QStringLiteral("GroupCB"));
    GroupList = new QListWidget(this);
    GroupList->setObjectName(QStringLiteral("GroupList"));
    GroupList->setWordWrap(true);
    GroupList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    groups->addWidget(GroupCB);
    groups->addWidget(GroupList);
    middle->addLayout(groups);
    middle->addWidget(Grid, 3);
    auto* bottom = new QHBoxLayout;
    layout->addLayout(bottom);
    auto* search = new QPushButton(QStringLiteral("Поиск данных"), this);
    search->setObjectName(QStringLiteral("SearchBtn"));
    bottom->addWidget(search);
    bottom->addStretch(1);
    bottom->addWidget(OKBtn);
    bottom->addWidget(CancelBtn);
    ShowColumns({{QStringLiteral("STUFF_NAME"), QStringLiteral("Материал")},
                 {QStringLiteral("PAR_NO"), QStringLiteral("Партия")},
                 {QStringLiteral("PAR_STF_PRC"), QStringLiteral("Цена")},
                 {QStringLiteral("CUR_DENOTE"), QStringLiteral("Вал")},
                 {QStringLiteral("SUM_GIV"), QStringLiteral("Прих (выд)")},
                 {QStringLiteral("SUM_KRE"), QStringLiteral("Расх")},
                 {QStringLiteral("SUMGIVKRE"), QStringLiteral("Остаток")},
                 {QStringLiteral("UNIT_DENOTE"), QStringLiteral("Ед.")},
                 {QStringLiteral("OSF_CAB_NO"), QStringLiteral("Каб")}});
    // The "+" box is shown as in the store picker but takes no part in the list: the hidden
    // payment form is listed to those who may see it.
    InitBlackCB(BlackCB);
    // Before the window is visible a changed control reads nothing; showEvent reads the list
    // itself.
    auto refresh = [this] {
        if (isVisible())
            RefreshList();
    };
    connect(SearchE, &QLineEdit::textChanged, this, refresh);
    connect(ModeCB, &QComboBox::currentIndexChanged, this, refresh);
    connect(GroupCB, &QCheckBox::toggled, this, refresh);
    connect(PositiveCB, &QCheckBox::toggled, this, refresh);
    connect(search, &QPushButton::clicked, this, refresh);
    // Choosing a group switches the group filter on. As in the store picker, the list is read
    // either through the box's signal or directly.
    connect(GroupList, &QListWidget::currentRowChanged, this, [this, refresh] {
        if (!GroupCB->isChecked())
            GroupCB->setChecked(true);
        else
            refresh();
    });
    // Here a double click chooses; a single one just moves to the row.
    connect(Grid, &QTableView::doubleClicked, this, &TLotSelBase::OKBtnClick);
    LocalizeForm(this);
}

// Saves the room's balance of the chosen row for PickRoomLot, which reads it after the dialog has
// closed. OKBtnClick calls it when the list has rows, so there is a row to read.
void TParCabSelForm::TakeChoice()
{
    SumGivKre = TabQuery().FieldByName(QStringLiteral("SUMGIVKRE")).AsFloat();
}

// Unlike the store picker this has no first-time flag: the groups and the list are read at every
// showing.
void TParCabSelForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    const double cab = CabNoText.toDouble();
    if (cab != 0) {
        QString name;
        // The code must be known before RefreshList, which puts it into the window's title. The
        // call returns the code and fills in the name.
        FCabCode = StockNames::CabinetCode(cab, &name);
        CabL->setText(FCabCode + QStringLiteral("  ") + name);
        TQuery q(OsfsDM()->Database());
        // Groups of every level stand in one list here, ordered by code, where the store picker
        // splits them in two.
        q.SetSql(
            QStringLiteral("select SLI_NO, SLI_CODE, SLI_NAME from STFLISTS order by SLI_CODE, "
                           "SLI_NAME"));
        FillGroupList(GroupList, q);
    }
    // Runs without a room as well; the label and the groups are then left unfilled.
    RefreshList();
    SearchE->setFocus();
}

TParCabSelFilter TParCabSelForm::Filter() const
{
    TParCabSelFilter f;
    f.CabNo = CabNoText.toDouble();
    f.SearchMode = ModeCB->currentIndex() == 0   ? TCabSearchMode::Name
                   : ModeCB->currentIndex() == 1 ? TCabSearchMode::ParNo
                                                 : TCabSearchMode::Any;
    f.SearchText = SearchE->text();
    const QListWidgetItem* g = GroupList->currentItem();
    // The group filter needs both the tick and a current row, so a tick alone leaves the list
    // whole.
    f.ByGroup = GroupCB->isChecked() && g;
    f.SliNo = g ? g->data(Qt::UserRole).toDouble() : 0;
    f.PositiveOnly = PositiveCB->isChecked();
    f.Sort = FSort;
    f.Descending = FDesc;
    return f;
}

TStockSql TParCabSelForm::BuildSql()
{
    return BuildParCabSelSql(Filter());
}

// Shows the room's code and the number of lots: code 12 with 5 rows ends in "<12> - 5".
QString TParCabSelForm::CaptionFor(int rows)
{
    return QStringLiteral("Материалы в помещении <%1> - %2").arg(FCabCode).arg(rows);
}

// The same rule as in the store picker: a repeated column reverses the order, a new one starts
// ascending, and FSort changes last because the test needs its old value.
void TParCabSelForm::SortBy(const QString& field)
{
    FDesc = FSort == field ? !FDesc : false;
    FSort = field;
}
