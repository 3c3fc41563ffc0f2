/*
 * Runs a modal list of staff members and hands the chosen one back to the caller. The filter
 * widgets, the stored division and cabinet keys and the sort clause are gathered into one state,
 * turned into SQL and run on a single query, which feeds the grid, the count in the caption and
 * the OK button. The calling function sets its presets before the dialog is shown, because the
 * first showing applies them, and copies the current row out while the dialog still exists. A
 * small picker class offers the same dialog through the shared registry.
 */
#include "clients/staff/DocSel.h"

#include "clients/staff/StaffData.h"
#include "clients/staff/StaffGrid.h"

#include "core/db/Query.h"
#include "core/db/QueryModel.h"
#include "core/db/SharedQueries.h"
#include "core/lib/BaseLib.h"
#include "core/lib/BaseLibEdit.h"
#include "core/lib/Lookups.h"
#include "core/lib/Pickers.h"
#include "core/shell/FormsRegistry.h"
#include "core/shell/UserRights.h"
#include "core/ui/BaseLibWindows.h"
#include "core/ui/DialogButtons.h"
#include "core/ui/GridColumns.h"
#include "core/ui/ModalRunner.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

// Check states and the mode list are set before the signals are connected, so building the dialog
// runs no query. The first one waits for showEvent(), by which time the caller has set DivNo and
// Options.
TDocSelForm::TDocSelForm(QWidget* parent)
    : QDialog(parent), FTab(std::make_unique<TQuery>(&RequireMainDatabase()))
{
    setObjectName(QStringLiteral("DocSelForm"));
    setWindowTitle(QStringLiteral("Выбор специалиста"));
    resize(900, 560); // as the other pickers: the names have room beside the options
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    SearchE = new QLineEdit(this);
    SearchE->setObjectName(QStringLiteral("SearchE"));
    SearchBtn = new QPushButton(QStringLiteral("Поиск"), this);
    SearchBtn->setObjectName(QStringLiteral("SearchBtn"));
    SearchBtn->setToolTip(QStringLiteral("Поиск    F10"));
    top->addWidget(SearchE, 1);
    top->addWidget(SearchBtn);
    layout->addLayout(top);

    auto* middle = new QHBoxLayout;
    auto* listBox = new QVBoxLayout;
    CaptionL = new QLabel(QStringLiteral("Специалисты"), this);
    CaptionL->setObjectName(QStringLiteral("CaptionL"));
    listBox->addWidget(CaptionL);
    DocG = new QTableView(this);
    DocG->setObjectName(QStringLiteral("DocG"));
    DocG->setSelectionBehavior(QAbstractItemView::SelectRows);
    DocG->setSelectionMode(QAbstractItemView::SingleSelection);
    listBox->addWidget(DocG, 1);
    middle->addLayout(listBox, 1);

    auto* options = new QGroupBox(QStringLiteral("Опции"), this);
    options->setObjectName(QStringLiteral("OptionsPanel"));
    auto* ol = new QVBoxLayout(options);
    ModeCB = new QComboBox(options);
    ModeCB->setObjectName(QStringLiteral("ModeCB"));
    // State() casts the combo index straight to TStaffSearch, so the order of these captions has
    // to agree with the numeric values of that enum.
    ModeCB->addItems(StaffSearchCaptions());
    ColorCB = new QCheckBox(QStringLiteral("Выделять цветом\nподразделения"), options);
    ColorCB->setObjectName(QStringLiteral("ColorCB"));
    ColorCB->setChecked(true);
    OnlyVisCB = new QCheckBox(QStringLiteral("Только ведущие прием"), options);
    OnlyVisCB->setObjectName(QStringLiteral("OnlyVisCB"));
    WithNaCB = new QCheckBox(QStringLiteral("Включая N/A"), options);
    WithNaCB->setObjectName(QStringLiteral("WithNaCB"));
    NewBtn = new QPushButton(QStringLiteral("Новый..."), options);
    NewBtn->setObjectName(QStringLiteral("NewBtn"));
    NewBtn->setToolTip(QStringLiteral("Добавить нового специалиста в базу данных...    Ins"));
    for (QWidget* w : std::initializer_list<QWidget*>{ModeCB, ColorCB, OnlyVisCB, WithNaCB, NewBtn})
        ol->addWidget(w);
    ol->addStretch();
    middle->addWidget(options);
    layout->addLayout(middle, 1);

    auto* address = new QGroupBox(QStringLiteral("Адресация"), this);
    address->setObjectName(QStringLiteral("AddressPanel"));
    auto* al = new QVBoxLayout(address);
    auto* divRow = new QHBoxLayout;
    DivCB = new QCheckBox(QStringLiteral("По подразделению:"), address);
    DivCB->setObjectName(QStringLiteral("DivCB"));
    DivCB->setChecked(true);
    DivNameE = new QLineEdit(address);
    DivNameE->setObjectName(QStringLiteral("DivNameE"));
    DivNameE->setReadOnly(true);
    ChildCB = new QCheckBox(QStringLiteral("включая все нижестоящие"), address);
    ChildCB->setObjectName(QStringLiteral("ChildCB"));
    ChildCB->setChecked(true);
    ChildCB->setToolTip(QStringLiteral("Показывать записи по выбранному подразделению, включая его "
                                       "нижестоящие подразделения"));
    divRow->addWidget(DivCB);
    divRow->addWidget(DivNameE, 1);
    divRow->addWidget(ChildCB);
    al->addLayout(divRow);
    auto* cabRow = new QHBoxLayout;
    CabCB = new QCheckBox(QStringLiteral("По помещению:"), address);
    CabCB->setObjectName(QStringLiteral("CabCB"));
    CabNameE = new QLineEdit(address);
    CabNameE->setObjectName(QStringLiteral("CabNameE"));
    CabNameE->setReadOnly(true);
    CabCodeE = new QLineEdit(address);
    CabCodeE->setObjectName(QStringLiteral("CabCodeE"));
    CabCodeE->setReadOnly(true);
    CabCodeE->setMaximumWidth(80);
    CabBtn = new QPushButton(QStringLiteral("..."), address);
    CabBtn->setObjectName(QStringLiteral("CabBtn"));
    CabBtn->setToolTip(QStringLiteral("Выбор помещения"));
    cabRow->addWidget(CabCB);
    cabRow->addWidget(CabNameE, 1);
    cabRow->addWidget(CabCodeE);
    cabRow->addWidget(CabBtn);
    al->addLayout(cabRow);
    layout->addWidget(address);

    const TOkCancelButtons buttons = AddOkCancelRow(this, layout);
    OKBtn = buttons.Ok;
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    CancelBtn = buttons.Cancel;
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->setText(QStringLiteral("О&тмена"));

    auto* model = SetupStaffGrid(DocG, FTab.get(),
                                 {{QStringLiteral("PER_FULL_NAME"), QStringLiteral("Полное имя")},
                                  {QStringLiteral("POS_NAME"), QStringLiteral("Должность")},
                                  {QStringLiteral("DIV_NAME"), QStringLiteral("Подразделение")},
                                  {QStringLiteral("PER_STAFF_CODE"), QStringLiteral("Код")},
                                  {QStringLiteral("PER_NO"), QStringLiteral("ID")}},
                                 ColorCB);
    // The model can be reset by changes that do not pass through InitRefreshQuery(), so the OK
    // button follows the model as well.
    connect(model, &QAbstractItemModel::modelReset, this, &TDocSelForm::UpdateOk);
    DocG->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    // The name fills what the other columns leave, and never less than it needs.
    KeepColumnFitted(DocG, QStringLiteral("PER_FULL_NAME"), 4, FitAtLeastContent);

    // The list is searched again at every change of the text. The button and F10 rerun the same
    // query without a change, which rereads the data.
    connect(SearchE, &QLineEdit::textChanged, this, &TDocSelForm::InitRefreshQuery);
    connect(SearchBtn, &QPushButton::clicked, this, &TDocSelForm::InitRefreshQuery);
    connect(ModeCB, &QComboBox::currentIndexChanged, this, &TDocSelForm::InitRefreshQuery);
    // ColorCB is left out because State() does not read it: it goes to the grid setup and has no
    // part in the SQL.
    for (QCheckBox* box : {OnlyVisCB, WithNaCB, DivCB, ChildCB, CabCB})
        connect(box, &QCheckBox::toggled, this, &TDocSelForm::InitRefreshQuery);
    // A single click on a row already accepts it, with the same result 1 as OK.
    connect(DocG, &QTableView::clicked, this, [this](const QModelIndex& index) {
        if (index.isValid())
            done(1);
    });
    connect(DocG->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int logical) {
        const QString clause = StaffSortClause(GridFieldAt(DocG, FTab.get(), logical));
        const QString field = GridFieldAt(DocG, FTab.get(), logical);
        // The staff code sorts by its bare field name; other columns need a clause from
        // StaffSortClause(). A column without one leaves both FSort and the list as they were.
        if (field == u"PER_STAFF_CODE")
            FSort = field;
        else if (!clause.isEmpty())
            FSort = clause;
        else
            return;
        InitRefreshQuery();
    });
    // Result 1 means a row was chosen and 2 means cancelled. SelectSpecialist() accepts only 1, so
    // the 0 that QDialog gives for Escape also counts as a cancel.
    connect(OKBtn, &QPushButton::clicked, this, [this] {
        if (!FTab->IsEmpty())
            done(1);
    });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { done(2); });
    connect(NewBtn, &QPushButton::clicked, this, &TDocSelForm::NewClick);
    connect(CabBtn, &QPushButton::clicked, this, &TDocSelForm::CabClick);
    // This state is the permission to add a person: NewClick() tests it too, so the Insert key
    // obeys the same rule as the button.
    NewBtn->setEnabled(FormsRegistry().Created(StaffWindowSlot) && !StaffReadOnly());
}

TDocSelForm::~TDocSelForm() = default;

// The presets are applied on the first showing only. A later show event, such as after the window
// was hidden, keeps the filters the user has set since.
void TDocSelForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (FShown)
        return;
    FShown = true;
    ApplyGridFontStyle(this);
    // Presetting the division may toggle DivCB, which is connected to InitRefreshQuery(). With its
    // signals blocked, the list is loaded once, by the explicit call below, after the preset is
    // complete.
    const QSignalBlocker block(DivCB);
    InitDocDivFilter(DivNo, DivCB, DivNameE, Options);
    InitRefreshQuery();
    SearchE->setFocus();
}

TDocSelState TDocSelForm::State() const
{
    TDocSelState s;
    s.SearchText = SearchE->text();
    // A combo with nothing selected has index -1, which qMax turns into 0, the first search mode.
    s.Mode = TStaffSearch(qMax(0, ModeCB->currentIndex()));
    s.OnlyReceiving = OnlyVisCB->isChecked();
    s.IncludeSystem = WithNaCB->isChecked();
    s.ByDiv = DivCB->isChecked();
    s.DivNo = DivNo;
    s.WithChildren = ChildCB->isChecked();
    s.ByCab = CabCB->isChecked();
    s.CabNo = CabNo;
    s.Sort = FSort;
    return s;
}

// Rebuilds the SQL from the current state and reopens the query, then tries to return to the row
// that was current before. The filter changes, sorting and F10 all come through here.
void TDocSelForm::InitRefreshQuery()
{
    const TStaffSql sql = BuildDocSelSql(State());
    // The key has to be read before Close(), while the row is still there. 0 stands for no current
    // row, as on the first load or after an empty result, and skips the Locate() below.
    const double current = FTab->Active() && !FTab->IsEmpty()
                               ? FTab->FieldByName(QStringLiteral("PER_NO")).AsFloat()
                               : 0;
    FTab->Close();
    FTab->SetSql(sql.Text);
    // The set of parameters comes with the SQL text and may differ between filter combinations, so
    // values from the previous run are dropped before the new ones are set.
    FTab->ClearParams();
    for (auto it = sql.Params.begin(); it != sql.Params.end(); ++it)
        FTab->SetParam(it.key(), it.value());
    FTab->Open();
    if (current != 0)
        FTab->Locate(QStringLiteral("PER_NO"), current);
    CaptionL->setText(QStringLiteral("Специалисты - ") + QString::number(FTab->RecordCount()));
    UpdateOk();
}

void TDocSelForm::UpdateOk()
{
    OKBtn->setEnabled(FTab->Active() && !FTab->IsEmpty());
}

// Returns 0 when the query is closed or the list is empty; SelectSpecialist() relies on this to
// treat such a result as no choice.
double TDocSelForm::PerNo()
{
    if (!FTab->Active() || FTab->IsEmpty())
        return 0;
    return FTab->FieldByName(QStringLiteral("PER_NO")).AsFloat();
}

QString TDocSelForm::FullName()
{
    if (!FTab->Active() || FTab->IsEmpty())
        return {};
    return FTab->FieldByName(QStringLiteral("PER_FULL_NAME")).AsString();
}

// Returns true only if a card was stored. A disabled button or a refused reminder ends the call
// before the insert.
bool TDocSelForm::NewClick()
{
    if (!NewBtn->isEnabled())
        return false;
    if (!AskYesNo(QStringLiteral("НАПОМИНАНИЕ: Перед добавлением НОВОЙ ПЕРСОНЫ рекомендуем "
                                 "предварительно проверить, что такой ПЕРСОНЫ еще нет в базе "
                                 "данных. Продолжить работу? ")))
        return false;
    // The insert works on the list's own query, so the first person added to an empty list can
    // make OK available; UpdateOk() checks this whatever the outcome.
    const bool stored = InsertSpecialistCard(FTab.get()) != 0;
    UpdateOk();
    return stored;
}

bool TDocSelForm::CabClick()
{
    const double cab = PickCabinet(CabNameE, CabCodeE);
    if (cab == 0)
        return false;
    // CabNo is set before the filter is switched on, because the toggle itself triggers the
    // refresh that reads it. If CabCB is already checked, setChecked(true) would emit nothing, so
    // the refresh is called directly. Either way the list is loaded once with the new cabinet.
    CabNo = cab;
    if (CabCB->isChecked())
        InitRefreshQuery();
    else
        CabCB->setChecked(true);
    return true;
}

void TDocSelForm::keyPressEvent(QKeyEvent* event)
{
    // F10 and Insert stop here; other keys go on to QDialog, which handles Escape and Enter.
    if (event->key() == Qt::Key_F10) {
        InitRefreshQuery();
        return;
    }
    if (event->key() == Qt::Key_Insert) {
        NewClick();
        return;
    }
    // Keys such as Shift or the arrows carry no text, and at(0) needs at least one character.
    if (!event->text().isEmpty())
        KeyWordTyped(event->text().at(0), QStringLiteral("zorq"));
    QDialog::keyPressEvent(event);
}

// --- the API -------------------------------------------------------------------------------------

bool SelectSpecialist(double divNo, TDocChoice& choice)
{
    return SelectSpecialist(divNo, choice, TFilterOptions::FromSettings());
}

bool SelectSpecialist(double divNo, TDocChoice& choice, const TFilterOptions& options)
{
    TDocSelForm form;
    form.DivNo = divNo;
    form.Options = options;
    // The key is tested besides the result, so that choice is written only when there is a current
    // row. A caller may therefore pass a filled choice and keep it on false.
    if (ShowModal(&form) != 1 || form.PerNo() == 0)
        return false;
    TQuery& q = form.TabQuery();
    choice.PerNo = form.PerNo();
    choice.FullName = form.FullName();
    choice.LasName = q.FieldByName(QStringLiteral("PER_LAS_NAME")).AsString();
    choice.FirName = q.FieldByName(QStringLiteral("PER_FIR_NAME")).AsString();
    choice.SecName = q.FieldByName(QStringLiteral("PER_SEC_NAME")).AsString();
    return true;
}

namespace {

// Holds no state: Execute() builds a new dialog for each request, with the filter options from the
// settings, and passes on only the key and the full name.
class TDocPicker : public IPicker
{
public:
    bool Execute(const TPickRequest& request, TPickResult& result) override
    {
        TDocChoice choice;
        if (!SelectSpecialist(request.DivNo, choice))
            return false;
        result.Key = choice.PerNo;
        result.Name = choice.FullName;
        return true;
    }
};

} // namespace

// Registers a factory rather than a picker, so no dialog or query is created until a request is
// executed.
void RegisterSpecialistPicker()
{
    // One registry serves both SelectDoc and the library's shared pickers.
    RegisterPicker(TPickerKind::Doc, [] { return std::make_unique<TDocPicker>(); });
}
