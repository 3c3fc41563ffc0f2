/*
 * Builds the SQL of the template pickers and runs three modal dialogs on it: forms with their
 * parameters and template values, the values of one parameter, and the placeholder fields of a
 * document. The statement builders return text with bound parameters, which the dialogs reopen
 * through one helper whenever the search, filter, order or current row changes. In the first
 * dialog a refresh runs downwards, from forms to parameters to values to the long text of the
 * current value, and a flag keeps the signals of a reopening list from starting the same chain
 * twice. Callers set a dialog's inputs before it is shown, because the show event reads them and
 * makes the first load. The provider at the end turns the accepted rows into a map of upper-case
 * field names and is registered for the picker kinds it serves.
 */
#include "records/pickers/TemplatePickers.h"

#include "core/db/Query.h"
#include "core/db/QueryModel.h"
#include "core/db/SharedQueries.h"
#include "core/lib/BaseLibEdit.h"
#include "core/lib/LibData.h"
#include "core/lib/LibPickers.h"
#include "core/lib/Localization.h"
#include "core/rtf/RtfCodec.h"
#include "core/ui/BaseLibWindows.h"
#include "core/ui/DialogButtons.h"
#include "core/ui/Dialogs.h"
#include "core/ui/DictForm.h"
#include "core/ui/GridColumns.h"
#include "core/ui/ModalRunner.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSplitter>
#include <QTableView>
#include <QTextEdit>
#include <QVBoxLayout>

#include <exception>

// --- statements ----------------------------------------------------------------------------------

namespace {

// "(UPPER(col) like :P escape '\')" with the upper-cased text anywhere in the column.
void AddContains(TPickerSql& sql, const QString& column, const QString& param, const QString& text,
                 bool upper)
{
    // The column name is pasted into the statement and the user's text is bound, so a caller
    // passes a fixed column here, not input. The escape clause belongs with EscapeLike below: a
    // typed percent sign or underscore has to match itself and not act as a wildcard.
    sql.Text += QStringLiteral("\nand (%1 like :%2 escape '\\')")
                    .arg(upper ? QStringLiteral("UPPER(%1)").arg(column) : column, param);
    // Both sides are upper-cased or neither is. With upper set, "abc" is bound as "%ABC%" and
    // compared with UPPER(column), so case does not matter; without it the search is left to the
    // column's own comparison.
    sql.Params.insert(param, QStringLiteral("%") + EscapeLike(upper ? text.toUpper() : text) +
                                 QStringLiteral("%"));
}

// "по ID": an integer, or no condition at all.
void AddId(TPickerSql& sql, const QString& column, const QString& param, const QString& text)
{
    // Text that is not a whole number, such as "12a", leaves the list unfiltered instead of
    // emptying it, so the rows stay visible while an ID is still being typed.
    bool ok = false;
    const qlonglong id = text.trimmed().toLongLong(&ok);
    if (!ok)
        return;
    sql.Text += QStringLiteral("\nand (%1 = :%2)").arg(column, param);
    sql.Params.insert(param, id);
}

// An order by column cannot be bound as a parameter, so the requested name is checked against a
// fixed list and rebuilt from it. "pli_name desc" gives "PLI_NAME DESC", "PLI_NAME xyz" gives
// "PLI_NAME ASC", "PLI_NAME" stays without a direction, and an unlisted column or an empty text
// gives the fallback unchanged.
QString CheckedOrder(const QString& order, const QStringList& columns, const QString& fallback)
{
    const QStringList parts = order.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.isEmpty() || !columns.contains(parts[0].toUpper()))
        return fallback;
    QString result = parts[0].toUpper();
    if (parts.size() > 1 && parts[1].toUpper() == QLatin1String("DESC"))
        result += QStringLiteral(" DESC");
    else if (parts.size() > 1)
        result += QStringLiteral(" ASC");
    return result;
}

void Reopen(TQuery& query, const TPickerSql& sql, const QString& keyField)
{
    ReopenStatement(query, sql.Text, sql.Params, keyField);
}

// Rows are selected whole and cells are read-only, since the dialogs work with records and not
// with cells. With multi set, several rows can be taken with Ctrl or Shift; the forms that need it
// change the mode again later, by the parameter's type.
QTableView* MakeGrid(QWidget* parent, const char* name, bool multi)
{
    auto* grid = new QTableView(parent);
    grid->setObjectName(QString::fromLatin1(name));
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(multi ? QAbstractItemView::ExtendedSelection
                                 : QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->verticalHeader()->hide();
    grid->setMinimumWidth(120);
    return grid;
}

// The blob is read by key with a query of its own on the same database, so the position of the
// values list is not touched. A closed or empty list gives an empty array, which ShowLong displays
// as a blank view.
QByteArray ReadValueLong(TQuery& values)
{
    if (!values.Active() || values.IsEmpty())
        return {};
    TQuery q(values.Database());
    q.SetSql(QStringLiteral("select PRV_VALLONG from PARVALS where PRV_NO = :PRV_NO"));
    q.SetParam(QStringLiteral("PRV_NO"), values.FieldByName(QStringLiteral("PRV_NO")).Value());
    q.Open();
    return q.IsEmpty() ? QByteArray() : q.Fields(0).AsBytes();
}

// Clearing comes first so that a value without a long text does not leave the previous one on the
// screen.
void ShowLong(QTextEdit* view, const QByteArray& blob)
{
    view->clear();
    if (!blob.isEmpty())
        BlobToRichText(blob, view->document());
}

// The short values of the selected rows (the current one when none is selected), joined with
// ", " in selection order or in list order.
QString JoinSelectedValues(TQuery& list, QTableView* grid, bool listOrder)
{
    // For rows marked in the order 5, 2, 3 the list-order branch joins the values of 2, 3, 5,
    // while the other branch keeps the order in which the user marked them. TPrvSelForm uses the
    // first way and TPliSelForm the second.
    QStringList values;
    if (listOrder) {
        QList<int> rows = SelectedRowsInOrder(grid);
        std::sort(rows.begin(), rows.end());
        // No marked row means the current record is taken, which exists unless the list is empty;
        // the empty list is reported to the user and gives an empty text.
        if (rows.isEmpty()) {
            if (list.IsEmpty()) {
                ShowMessage(QStringLiteral("Список для выполнения действия пуст"));
                return {};
            }
            return list.FieldByName(QStringLiteral("PRV_VALSTR")).AsString();
        }
        // Read from the rows fetched, so that the grid keeps its selection.
        const int column = list.FindFieldIndex(QStringLiteral("PRV_VALSTR"));
        for (int row : rows)
            values << list.Value(row, column).toString();
        return values.join(QStringLiteral(", "));
    }
    ForEachSelectedRow(list, grid, QStringLiteral("PRV_NO"), QString(), [&](const TField&) {
        values << list.FieldByName(QStringLiteral("PRV_VALSTR")).AsString();
    });
    return values.join(QStringLiteral(", "));
}

// Used around database work started by signals and show events, because an exception must not
// travel through Qt's event loop. The work stops where it threw and the caller goes on after the
// call, so state that must be restored has to be reset outside the guarded block as well.
void Guarded(const std::function<void()>& work)
{
    try {
        work();
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
    }
}

} // namespace

// Only the group searches and the ID filter the forms; a search by parameter name or code leaves
// the forms list whole and acts in BuildPliParamsSql on the same text. The condition (1 = 1) lets
// each later condition start with "and" whichever of them are present.
TPickerSql BuildPliFormsSql(TPliSearch kind, const QString& text, bool onlyValid,
                            double dictionaryPliNo, const QString& order)
{
    TPickerSql sql;
    sql.Text = QStringLiteral("select * from PARLISTS\nwhere (1 = 1)");
    const QString t = text.trimmed();
    if (!t.isEmpty()) {
        if (kind == TPliSearch::ByGroupCode)
            AddContains(sql, QStringLiteral("PLI_CODE"), QStringLiteral("PliCode"), t, false);
        else if (kind == TPliSearch::ByGroupName)
            AddContains(sql, QStringLiteral("PLI_NAME"), QStringLiteral("PliName"), t, true);
        else if (kind == TPliSearch::ById)
            AddId(sql, QStringLiteral("PLI_NO"), QStringLiteral("PliId"), t);
    }
    if (onlyValid)
        sql.Text += QStringLiteral("\nand (PLI_VALID = 1)");
    // A non-zero number narrows the list to that single form, in addition to the search and the
    // validity filter. Zero means no restriction.
    if (dictionaryPliNo != 0) {
        sql.Text += QStringLiteral("\nand (PLI_NO = :DictPliNo)");
        sql.Params.insert(QStringLiteral("DictPliNo"), dictionaryPliNo);
    }
    sql.Text += QStringLiteral("\norder by ") +
                CheckedOrder(order, {QStringLiteral("PLI_CODE"), QStringLiteral("PLI_NAME")},
                             QStringLiteral("PLI_CODE ASC"));
    return sql;
}

// The counterpart of BuildPliFormsSql for the second list: it reacts to the parameter's name, code
// or ID and ignores the group searches. Without byGroups the form number is not used and
// parameters of any form, or of none, are listed.
TPickerSql BuildPliParamsSql(TPliSearch kind, const QString& text, bool byGroups, double pliNo,
                             const QString& order)
{
    TPickerSql sql;
    // The outer joins keep a parameter that has no object or no unit in the list, with those
    // columns null. The link to PARLIS added below is an inner join, because there the membership
    // in the form is the condition itself.
    sql.Text = QStringLiteral("select P.*, OBJ_NAME, UNIT_DENOTE\nfrom PARAMETERS P\n"
                              "left join OBJECTS on (P.PAS_OBJ_NO = OBJ_NO)\n"
                              "left join UNITS on (P.PAS_UNIT_NO = UNIT_NO)");
    if (byGroups)
        sql.Text += QStringLiteral("\njoin PARLIS on (PIL_PAS_NO = P.PAS_NO)");
    sql.Text += QStringLiteral("\nwhere (1 = 1)");
    if (byGroups) {
        sql.Text += QStringLiteral("\nand (PIL_PLI_NO = :PliNo)");
        sql.Params.insert(QStringLiteral("PliNo"), pliNo);
    }
    const QString t = text.trimmed();
    if (!t.isEmpty()) {
        if (kind == TPliSearch::ByCode)
            AddContains(sql, QStringLiteral("P.PAS_CODE"), QStringLiteral("PasCode"), t, false);
        else if (kind == TPliSearch::ByName)
            AddContains(sql, QStringLiteral("P.PAS_NAME"), QStringLiteral("PasName"), t, true);
        else if (kind == TPliSearch::ById)
            AddId(sql, QStringLiteral("P.PAS_NO"), QStringLiteral("PasId"), t);
    }
    sql.Text += QStringLiteral("\norder by ") +
                CheckedOrder(order, {QStringLiteral("PAS_CODE"), QStringLiteral("PAS_NAME")},
                             QStringLiteral("PAS_CODE"));
    return sql;
}

// An empty or blank search lists the parameter's values without a text condition, which is how
// TPliSelForm calls it. The text is compared without regard to case and the order is by code, so
// the list order used when joining values is the code order.
TPickerSql BuildPrvSql(double pasNo, const QString& search)
{
    TPickerSql sql;
    sql.Text = QStringLiteral("select * from PARVALS\nwhere (PRV_PAR_NO = :PasNo)");
    sql.Params.insert(QStringLiteral("PasNo"), pasNo);
    // The search reads the short value: the long one is a binary document.
    if (!search.trimmed().isEmpty())
        AddContains(sql, QStringLiteral("PRV_VALSTR"), QStringLiteral("PrvText"), search.trimmed(),
                    true);
    sql.Text += QStringLiteral("\norder by PRV_CODE");
    return sql;
}

// The position of a code is its radio button's index in TTmgSelForm and the index of its caption
// in kGroupCaptions. The first six also match the popup's kGroupItems, so a code may be inserted
// or moved only together with those tables.
const QStringList& TmgGroupCodes()
{
    static const QStringList codes{
        QStringLiteral("PER"), QStringLiteral("ORG"), QStringLiteral("VIS"), QStringLiteral("ORD"),
        QStringLiteral("PSA"), QStringLiteral("CON"), QStringLiteral("NOT"), QStringLiteral("DOT")};
    return codes;
}

// The kind is the index of the search combo in TTmgSelForm: 0 searches the field code, 1 the field
// name, and another index ignores the text. The group is matched anywhere in TMG_CODE, so a row
// whose code contains more than the group's letters is listed too.
TPickerSql BuildTmgSql(const QString& group, int kind, const QString& text, const QString& order,
                       const QString& direction)
{
    TPickerSql sql;
    sql.Text =
        QStringLiteral("select * from TEMPGROUPS\nwhere (TMG_CODE like :TmgCode escape '\\')");
    sql.Params.insert(QStringLiteral("TmgCode"),
                      QStringLiteral("%") + EscapeLike(group) + QStringLiteral("%"));
    const QString t = text.trimmed();
    if (!t.isEmpty() && kind == 0)
        AddContains(sql, QStringLiteral("TMG_FIELD"), QStringLiteral("TmgField"), t, true);
    else if (!t.isEmpty() && kind == 1)
        AddContains(sql, QStringLiteral("TMG_FNAME"), QStringLiteral("TmgName"), t, true);
    // Order and direction are joined into one text for CheckedOrder: "TMG_CODE" and "DESC" become
    // "TMG_CODE DESC". When the order is empty the direction turns into the first word, is not
    // found among the columns, and the list falls back to the field name ascending.
    sql.Text += QStringLiteral("\norder by ") +
                CheckedOrder(order + QLatin1Char(' ') + direction,
                             {QStringLiteral("TMG_FIELD"), QStringLiteral("TMG_FNAME"),
                              QStringLiteral("TMG_CODE")},
                             QStringLiteral("TMG_FNAME ASC"));
    return sql;
}

// A label "Birth" with the name PER_X gives "Birth: {PER_X#D}" for a date and "Birth: {PER_X?}"
// otherwise, the two forms explained in the legend of TTmgSelForm.
QString TemplateFieldLine(const QString& label, const QString& name, bool dateTime)
{
    return label + QStringLiteral(": {") + name +
           (dateTime ? QStringLiteral("#D}") : QStringLiteral("?}"));
}

// --- TPliSelForm ---------------------------------------------------------------------------------

TPliSelForm::TPliSelForm(QWidget* parent)
    : QDialog(parent), FPliQuery(std::make_unique<TQuery>(&RequireMainDatabase())),
      FPasQuery(std::make_unique<TQuery>(&RequireMainDatabase())),
      FPrvQuery(std::make_unique<TQuery>(&RequireMainDatabase()))
{
    setObjectName(QStringLiteral("PliSelForm"));
    setWindowTitle(QStringLiteral("Выбор шаблона"));

    SchE = new QLineEdit(this);
    SchE->setObjectName(QStringLiteral("SchE"));
    QTypeCB = new QComboBox(this);
    QTypeCB->setObjectName(QStringLiteral("QTypeCB"));
    // SearchKind casts the index of this list to TPliSearch, so the order of the items has to
    // follow the order of the enumeration's values. Sorting or inserting items without changing
    // the enumeration would run a different search than the one displayed.
    QTypeCB->addItems({QStringLiteral("по наименованию"), QStringLiteral("по коду"),
                       QStringLiteral("по наименованию группы"), QStringLiteral("по коду группы"),
                       QStringLiteral("*"), QStringLiteral("по ID")});
    SchBtn = new QPushButton(QIcon::fromTheme(QStringLiteral("view-refresh")), QString(), this);
    SchBtn->setObjectName(QStringLiteral("SchBtn"));
    SchBtn->setToolTip(QStringLiteral("Обновить результаты поиска"));
    auto* top = new QHBoxLayout;
    top->addWidget(SchE, 1);
    top->addWidget(QTypeCB);
    top->addWidget(SchBtn);

    // Forms.
    auto* pliPanel = new QWidget(this);
    auto* pliLayout = new QVBoxLayout(pliPanel);
    pliLayout->setContentsMargins(0, 0, 0, 0);
    auto* pliHead = new QVBoxLayout;
    pliHead->addWidget(new QLabel(QStringLiteral("Формы и справочники"), pliPanel));
    ValidCB = new QCheckBox(QStringLiteral("Только действующие"), pliPanel);
    ValidCB->setObjectName(QStringLiteral("ValidCB"));
    ValidCB->setToolTip(QStringLiteral("Показывать только действующие"));
    ValidCB->setChecked(true);
    pliHead->addWidget(ValidCB);
    pliLayout->addLayout(pliHead);
    PliG = MakeGrid(pliPanel, "PliG", false);
    pliLayout->addWidget(PliG);
    FPliModel = new TQueryModel(FPliQuery.get(), this);
    FPliModel->SetColumnTitle(QStringLiteral("PLI_NAME"), QStringLiteral("Наименование"));
    FPliModel->SetColumnTitle(QStringLiteral("PLI_CODE"), QStringLiteral("Код"));
    FPliModel->AttachView(PliG);

    // Parameters.
    auto* pasPanel = new QWidget(this);
    auto* pasLayout = new QVBoxLayout(pasPanel);
    pasLayout->setContentsMargins(0, 0, 0, 0);
    auto* pasHead = new QVBoxLayout;
    PasL = new QLabel(QStringLiteral("Параметры"), pasPanel);
    PasL->setObjectName(QStringLiteral("PasL"));
    pasHead->addWidget(PasL);
    ByGrpCB = new QCheckBox(QStringLiteral("По группам"), pasPanel);
    ByGrpCB->setObjectName(QStringLiteral("ByGrpCB"));
    ByGrpCB->setChecked(true);
    pasHead->addWidget(ByGrpCB);
    pasLayout->addLayout(pasHead);
    PasG = MakeGrid(pasPanel, "PasG", false);
    pasLayout->addWidget(PasG);
    FPasModel = new TQueryModel(FPasQuery.get(), this);
    FPasModel->SetColumnTitle(QStringLiteral("PAS_NAME"), QStringLiteral("Наименование"));
    FPasModel->SetColumnTitle(QStringLiteral("PAS_CODE"), QStringLiteral("Код"));
    FPasModel->AttachView(PasG);

    // Values.
    PrvPanel = new QWidget(this);
    PrvPanel->setObjectName(QStringLiteral("PrvPanel"));
    auto* prvLayout = new QVBoxLayout(PrvPanel);
    prvLayout->setContentsMargins(0, 0, 0, 0);
    PrvL = new QLabel(QStringLiteral("Шаблонные значения и записи"), PrvPanel);
    PrvL->setObjectName(QStringLiteral("PrvL"));
    prvLayout->addWidget(PrvL);
    PrvG = MakeGrid(PrvPanel, "PrvG", true);
    FPrvModel = new TQueryModel(FPrvQuery.get(), this);
    FPrvModel->SetColumnTitle(QStringLiteral("PRV_VALSTR"), QStringLiteral("Значение"));
    FPrvModel->SetColumnTitle(QStringLiteral("PRV_CODE"), QStringLiteral("Код"));
    FPrvModel->AttachView(PrvG);
    PrvRE = new QTextEdit(PrvPanel);
    PrvRE->setObjectName(QStringLiteral("PrvRE"));
    PrvRE->setReadOnly(true);
    auto* prvSplit = new QSplitter(Qt::Vertical, PrvPanel);
    prvSplit->addWidget(PrvG);
    prvSplit->addWidget(PrvRE);
    prvLayout->addWidget(prvSplit);

    Splitter = new QSplitter(Qt::Horizontal, this);
    Splitter->setObjectName(QStringLiteral("Splitter"));
    Splitter->addWidget(pliPanel);
    Splitter->addWidget(pasPanel);
    Splitter->addWidget(PrvPanel);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(Splitter, 1);
    const TOkCancelButtons buttons = AddOkCancelRow(this, layout, QStringLiteral("OK"));
    OKBtn = buttons.Ok;
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    CancelBtn = buttons.Cancel;
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->setText(QStringLiteral("О&тмена"));

    // The connections come after the check boxes have been given their initial state, so setting
    // them does not start a refresh. The first load is left to showEvent, when the caller has set
    // PickerKind and DictionaryPliNo.
    connect(OKBtn, &QPushButton::clicked, this, &TPliSelForm::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(SchBtn, &QPushButton::clicked, this, &TPliSelForm::RefreshAll);
    // Each edit of the text reruns the forms statement and, through the chain, those of the
    // parameters and the values. The parameters need it as well, since the same text may be a
    // search for them.
    connect(SchE, &QLineEdit::textChanged, this, [this] { RefreshForms(); });
    connect(QTypeCB, &QComboBox::currentIndexChanged, this, [this] { RefreshForms(); });
    connect(ValidCB, &QCheckBox::toggled, this, [this] { RefreshForms(); });
    connect(ByGrpCB, &QCheckBox::toggled, this, [this] { RefreshParams(); });
    // While RefreshForms reopens the query, the flag suppresses this slot, because RefreshForms
    // calls RefreshParams itself once the list is complete. Outside a refresh the signal means the
    // user moved to another form, and the parameters must follow.
    connect(FPliQuery.get(), &TQuery::CurrentChanged, this, [this] {
        if (!FRefreshing)
            RefreshParams();
    });
    connect(FPasQuery.get(), &TQuery::CurrentChanged, this, [this] {
        if (!FRefreshing)
            ParamChanged();
    });
    // No flag is needed here: the values are the last list of the chain, and an extra call merely
    // reads the long text of the current value again.
    connect(FPrvQuery.get(), &TQuery::CurrentChanged, this, [this] { ValueChanged(); });
    // A header click stores the field name alone, without a direction, so repeated clicks do not
    // reverse the order. A column other than PLI_CODE and PLI_NAME is turned down by CheckedOrder
    // and the list goes back to the order by code.
    connect(PliG->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
        FPliOrder = FPliQuery->FieldName(section);
        RefreshForms();
    });
    connect(PliG, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid())
            accept(); // a form is taken at once, without values
    });
    resize(980, 520);
    LocalizeForm(this);
}

TPliSelForm::~TPliSelForm() = default;

TPliSearch TPliSelForm::SearchKind() const
{
    // A combo box without a selection has the index -1, which the clamp turns into 0, the search
    // by name. The upper limit 5 is the last of the six items added in the constructor.
    return static_cast<TPliSearch>(std::clamp(QTypeCB->currentIndex(), 0, 5));
}

// PickerKind and DictionaryPliNo must be set before the dialog is shown, as they are read here and
// in the refresh that follows.
void TPliSelForm::showEvent(QShowEvent* event)
{
    JoinedValues.clear();
    ApplyGridFontStyle(this);
    // With a fixed dictionary the forms list holds at most that one form, so the grid is disabled
    // and the user chooses among its parameters and values.
    PliG->setEnabled(DictionaryPliNo == 0);
    // When only a form is wanted the values pane is hidden and the window narrowed. The hidden
    // list is still refreshed by the chain, but OKBtnClick does not collect values from it.
    if (PickerKind == QLatin1String("PLI")) {
        PrvPanel->hide();
        resize(606, height());
    }
    RefreshAll();
    SchE->setFocus();
    QDialog::showEvent(event);
}

// Refreshing the first list is enough, as RefreshForms goes on to the parameters and they go on to
// the values.
void TPliSelForm::RefreshAll()
{
    RefreshForms();
}

void TPliSelForm::RefreshForms()
{
    Guarded([this] {
        FRefreshing = true;
        Reopen(*FPliQuery,
               BuildPliFormsSql(SearchKind(), SchE->text(), ValidCB->isChecked(), DictionaryPliNo,
                                FPliOrder),
               QStringLiteral("PLI_NO"));
        FRefreshing = false;
        ArrangeGridColumns(PliG, *FPliQuery,
                           {QStringLiteral("PLI_NAME"), QStringLiteral("PLI_CODE")}, 200);
    });
    // Reset once more because an exception from the statement skips the line inside the guarded
    // block. With the flag left on, moving through the lists would no longer refresh the dependent
    // ones.
    FRefreshing = false;
    // Called explicitly and outside the guard, so the parameters are brought in line with the
    // forms even when reopening gave no signal or failed. RefreshParams copes with a closed or
    // empty forms list by using the number 0.
    RefreshParams();
}

void TPliSelForm::RefreshParams()
{
    Guarded([this] {
        // The form number is passed even when "По группам" is off; BuildPliParamsSql leaves it out
        // of the statement in that case.
        const double pliNo = FPliQuery->Active() && !FPliQuery->IsEmpty()
                                 ? FPliQuery->FieldByName(QStringLiteral("PLI_NO")).AsFloat()
                                 : 0;
        FRefreshing = true;
        Reopen(*FPasQuery,
               BuildPliParamsSql(SearchKind(), SchE->text(), ByGrpCB->isChecked(), pliNo,
                                 QStringLiteral("PAS_CODE")),
               QStringLiteral("PAS_NO"));
        FRefreshing = false;
        ArrangeGridColumns(PasG, *FPasQuery,
                           {QStringLiteral("PAS_NAME"), QStringLiteral("PAS_CODE")}, 200);
        PasL->setText(QStringLiteral("Параметры - ") + QString::number(FPasQuery->RecordCount()));
    });
    FRefreshing = false;
    ParamChanged();
}

// Runs when the current parameter changes and at the end of RefreshParams. A text joined earlier
// belongs to the previous parameter, so it is dropped before the new values are loaded.
void TPliSelForm::ParamChanged()
{
    JoinedValues.clear();
    const int type = FPasQuery->Active() && !FPasQuery->IsEmpty()
                         ? FPasQuery->FieldByName(QStringLiteral("PAS_TYPE")).AsInteger()
                         : 0;
    const QString title =
        type == 2 ? QStringLiteral("Шаблонные записи") : QStringLiteral("Шаблонные значения");
    PrvL->setText(title);
    FPrvModel->SetColumnTitle(QStringLiteral("PRV_VALSTR"), title);
    // A parameter of type 2 holds whole records, whose content is the long document, so one is
    // taken at a time. The short values of the other types can be joined into one text and may be
    // marked together.
    PrvG->setSelectionMode(type == 2 ? QAbstractItemView::SingleSelection
                                     : QAbstractItemView::ExtendedSelection);
    RefreshValues();
}

void TPliSelForm::RefreshValues()
{
    // A missing parameter gives the number 0, so the values statement is still run and rows of the
    // former parameter do not stay in the grid.
    Guarded([this] {
        const double pasNo = FPasQuery->Active() && !FPasQuery->IsEmpty()
                                 ? FPasQuery->FieldByName(QStringLiteral("PAS_NO")).AsFloat()
                                 : 0;
        Reopen(*FPrvQuery, BuildPrvSql(pasNo), QStringLiteral("PRV_NO"));
        ArrangeGridColumns(PrvG, *FPrvQuery,
                           {QStringLiteral("PRV_VALSTR"), QStringLiteral("PRV_CODE")}, 200);
    });
    ValueChanged();
}

// The long text is kept in FValueLong as well as shown, so CurrentValueLong can hand it over after
// the dialog has closed, without another read.
void TPliSelForm::ValueChanged()
{
    Guarded([this] { FValueLong = ReadValueLong(*FPrvQuery); });
    ShowLong(PrvRE, FValueLong);
}

QByteArray TPliSelForm::CurrentValueLong() const
{
    return FValueLong;
}

void TPliSelForm::OKBtnClick()
{
    JoinedValues.clear();
    // The type is stored before the values are looked at, because the provider returns it with the
    // result. For type 2 JoinedValues stays empty and the record's content is taken through
    // CurrentValueLong; for the others the marked values are joined in the order of marking.
    PickedPasType = FPasQuery->Active() && !FPasQuery->IsEmpty()
                        ? FPasQuery->FieldByName(QStringLiteral("PAS_TYPE")).AsInteger()
                        : 0;
    // A parameter without template values is picked as it stands: nothing to join, nothing to
    // say (OK goes on with the parameter whatever the values list holds).
    if (PickerKind != QLatin1String("PLI") && PickedPasType != 2 && FPrvQuery->Active() &&
        !FPrvQuery->IsEmpty())
        JoinedValues = JoinSelectedValues(*FPrvQuery, PrvG, false);
    accept();
}

// --- TPrvSelForm ---------------------------------------------------------------------------------

TPrvSelForm::TPrvSelForm(QWidget* parent)
    : QDialog(parent), FPrvQuery(std::make_unique<TQuery>(&RequireMainDatabase()))
{
    setObjectName(QStringLiteral("PrvSelForm"));
    setWindowTitle(QStringLiteral("Выбор значения параметра / шаблона"));
    PasL = new QLabel(this);
    PasL->setObjectName(QStringLiteral("PasL"));
    SchE = new QLineEdit(this);
    SchE->setObjectName(QStringLiteral("SchE"));
    SchBtn = new QPushButton(QIcon::fromTheme(QStringLiteral("view-refresh")), QString(), this);
    SchBtn->setObjectName(QStringLiteral("SchBtn"));
    SchBtn->setToolTip(QStringLiteral("Обновить результаты поиска"));
    PrvG = MakeGrid(this, "PrvG", true);
    FModel = new TQueryModel(FPrvQuery.get(), this);
    FModel->AttachView(PrvG);
    PrvRE = new QTextEdit(this);
    PrvRE->setObjectName(QStringLiteral("PrvRE"));
    PrvRE->setReadOnly(true);
    auto* top = new QHBoxLayout;
    top->addWidget(SchE, 1);
    top->addWidget(SchBtn);
    auto* split = new QSplitter(Qt::Vertical, this);
    split->addWidget(PrvG);
    split->addWidget(PrvRE);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PasL);
    layout->addLayout(top);
    layout->addWidget(split, 1);
    const TOkCancelButtons buttons = AddOkCancelRow(this, layout, QStringLiteral("&OK"));
    OKBtn = buttons.Ok;
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    CancelBtn = buttons.Cancel;
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    // The OK button and the double click share one handler that differs by its argument: the
    // button closes the dialog in any case, the double click closes it only for a parameter whose
    // type is not 2.
    connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(true); });
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(SchBtn, &QPushButton::clicked, this, &TPrvSelForm::Refresh);
    // Here the search starts with Enter or the button, not with each edit as in TPliSelForm.
    connect(SchE, &QLineEdit::returnPressed, this, &TPrvSelForm::Refresh);
    connect(FPrvQuery.get(), &TQuery::CurrentChanged, this, [this] { ValueChanged(); });
    connect(PrvG, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid())
            OKBtnClick(false);
    });
    resize(460, 520);
    LocalizeForm(this);
}

TPrvSelForm::~TPrvSelForm() = default;

// PasNo must be set before the dialog is shown. The parameter's type is found first, since the
// title, the column heading and the selection mode depend on it, and only then are the values
// loaded.
void TPrvSelForm::showEvent(QShowEvent* event)
{
    ApplyGridFontStyle(this);
    Guarded([this] {
        int color = 0;
        QString name, type;
        if (TLibDM* lib = LibDM())
            lib->GetPasByNo(nullptr, color, name, type, PasNo);
        PasL->setText(name);
        TQuery q(&RequireMainDatabase());
        q.SetSql(QStringLiteral("select PAS_TYPE from PARAMETERS where PAS_NO = :PasNo"));
        q.SetParam(QStringLiteral("PasNo"), PasNo);
        q.Open();
        // A number without a row in PARAMETERS gives the type 0, so the dialog treats it as
        // ordinary values with multiple selection.
        PasType = q.IsEmpty() ? 0 : q.Fields(0).AsInteger();
    });
    const bool record = PasType == 2;
    setWindowTitle(record ? QStringLiteral("Выбор шаблонной записи")
                          : QStringLiteral("Выбор шаблонного значения"));
    FModel->SetColumnTitle(QStringLiteral("PRV_VALSTR"),
                           record ? QStringLiteral("Шаблонные записи")
                                  : QStringLiteral("Шаблонные значения"));
    PrvG->setSelectionMode(record ? QAbstractItemView::SingleSelection
                                  : QAbstractItemView::ExtendedSelection);
    Refresh();
    SchE->setFocus();
    QDialog::showEvent(event);
}

// ValueChanged is called after the guarded block because the preview must also be brought up to
// date when the search leaves no rows; ReadValueLong then gives an empty array and the view is
// blanked.
void TPrvSelForm::Refresh()
{
    Guarded([this] {
        Reopen(*FPrvQuery, BuildPrvSql(PasNo, SchE->text()), QStringLiteral("PRV_NO"));
        ArrangeGridColumns(PrvG, *FPrvQuery, {QStringLiteral("PRV_VALSTR")}, 400);
    });
    ValueChanged();
}

void TPrvSelForm::ValueChanged()
{
    Guarded([this] { FValueLong = ReadValueLong(*FPrvQuery); });
    ShowLong(PrvRE, FValueLong);
}

QByteArray TPrvSelForm::CurrentValueLong() const
{
    return FValueLong;
}

void TPrvSelForm::OKBtnClick(bool closeAlways)
{
    // Three cases: for ordinary values the marked rows are joined in list order and the dialog
    // closes; for type 2 the button closes it with an empty ValueText, the provider taking the
    // record's own fields; for type 2 a double click leaves it open.
    ValueText.clear();
    if (PasType != 2 && FPrvQuery->Active())
        ValueText = JoinSelectedValues(*FPrvQuery, PrvG, true);
    if (closeAlways || PasType != 2)
        accept();
}

// --- TTmgSelForm ---------------------------------------------------------------------------------

namespace {

// A static inside a function is created at its first use, so SetEditorLinesWriter can be called
// from any start-up code without depending on the order in which global objects are built.
// WriteTemplateFields tests whether a writer was set before calling it.
TEditorLinesWriter& EditorLinesWriter()
{
    static TEditorLinesWriter writer;
    return writer;
}

// The captions stand in the order of TmgGroupCodes, one for each of the eight radio buttons
// created from them.
const char* const kGroupCaptions[] = {
    "Персона",          "Организация",    "Контакт / прием", "Счет / Курс", "Платежная операция",
    "Проект / Договор", "Запись в карте", "Документ"};

} // namespace

void SetEditorLinesWriter(TEditorLinesWriter writer)
{
    EditorLinesWriter() = std::move(writer);
}

TTmgSelForm::TTmgSelForm(QWidget* parent)
    : QDialog(parent), FTmgQuery(std::make_unique<TQuery>(&RequireMainDatabase()))
{
    setObjectName(QStringLiteral("TmgSelForm"));
    setWindowTitle(QStringLiteral("Шаблонные поля документа"));
    setWindowFlag(Qt::WindowStaysOnTopHint);

    QTypeCB = new QComboBox(this);
    QTypeCB->setObjectName(QStringLiteral("QTypeCB"));
    // The indexes are the kind argument of BuildTmgSql: 0 for the code, 1 for the name, 2 for no
    // text search. The default is chosen before the signal is connected, so it does not run the
    // query yet.
    QTypeCB->addItems(
        {QStringLiteral("по коду"), QStringLiteral("по наименованию"), QStringLiteral("*")});
    QTypeCB->setCurrentIndex(1);
    SchE = new QLineEdit(this);
    SchE->setObjectName(QStringLiteral("SchE"));
    SchBtn = new QPushButton(QIcon::fromTheme(QStringLiteral("edit-find")), QString(), this);
    SchBtn->setObjectName(QStringLiteral("SchBtn"));
    SchBtn->setToolTip(QStringLiteral("Поиск данных"));
    TmgG = MakeGrid(this, "TmgG", false);
    FModel = new TQueryModel(FTmgQuery.get(), this);
    FModel->SetColumnTitle(QStringLiteral("TMG_FIELD"), QStringLiteral("Код поля"));
    FModel->SetColumnTitle(QStringLiteral("TMG_FNAME"), QStringLiteral("Наименование поля"));
    FModel->SetColumnTitle(QStringLiteral("TMG_CODE"), QStringLiteral("Тип"));
    FModel->AttachView(TmgG);

    auto* groups = new QGroupBox(QStringLiteral("Группа полей "), this);
    groups->setObjectName(QStringLiteral("GroupRG"));
    auto* groupLayout = new QVBoxLayout(groups);
    for (int i = 0; i < 8; ++i) {
        GroupRB[i] = new QRadioButton(QString::fromUtf8(kGroupCaptions[i]), groups);
        GroupRB[i]->setObjectName(QStringLiteral("GroupRB%1").arg(i));
        groupLayout->addWidget(GroupRB[i]);
        // Changing the group toggles two buttons, the one left and the one entered. Reacting only
        // to the one switched on gives a single refresh, made when the new group is already known
        // to GroupIndex.
        connect(GroupRB[i], &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                Refresh();
        });
    }
    InitBtn = new QPushButton(QStringLiteral("&Инициализировать заново..."), this);
    InitBtn->setObjectName(QStringLiteral("InitBtn"));
    InitBtn->setToolTip(QStringLiteral("Инициализировать заново все шаблонные поля"));
    auto* legend = new QLabel(QStringLiteral("Формат шаблонных полей:\n"
                                             "{ИМЯ_ПОЛЯ?} - текст или число\n"
                                             "{ИМЯ_ПОЛЯ##} - число прописью\n"
                                             "{ИМЯ_ПОЛЯ#D} - дата\n"
                                             "{ИМЯ_ПОЛЯ#H} - время\n"
                                             "{ИМЯ_ПОЛЯ#T} - дата и время"),
                              this);
    auto* now = new QGroupBox(QStringLiteral("Текущие дата и время "), this);
    auto* nowLayout = new QVBoxLayout(now);
    DateTimeBtn = new QPushButton(QStringLiteral("{DATETIME#D} - дата и время"), now);
    DateTimeBtn->setObjectName(QStringLiteral("DateTimeBtn"));
    TimeBtn = new QPushButton(QStringLiteral("{TIME#H} - время"), now);
    TimeBtn->setObjectName(QStringLiteral("TimeBtn"));
    DateBtn = new QPushButton(QStringLiteral("{DATE#D} - дата"), now);
    DateBtn->setObjectName(QStringLiteral("DateBtn"));
    nowLayout->addWidget(DateTimeBtn);
    nowLayout->addWidget(TimeBtn);
    nowLayout->addWidget(DateBtn);

    // The popup of the grid: rebuilding one group, writing a group's fields into the RTF editor.
    static const char* const kGroupItems[][2] = {
        {"Шаблонные поля &персоны", "Поля &персоны"},
        {"Шаблонные поля &организации", "Поля &организации"},
        {"Шаблонные поля &контакта", "Поля &контакта"},
        {"Шаблонные поля &счета", "Поля &счета"},
        {"Шаблонные поля пл&атежной операции", "Поля платежной оп&ерации"},
        {"Шаблонные поля договора", "Поля договора"}};
    auto* popup = new QMenu(this);
    popup->setObjectName(QStringLiteral("TmgPM"));
    QMenu* rebuild = popup->addMenu(QStringLiteral("&Инициализировать заново"));
    QMenu* write = popup->addMenu(QStringLiteral("&Вывести в редактор"));
    // The popup covers the first six codes, those with a lookup to read fields from here. The code
    // is captured by value because the actions run long after this loop has ended.
    for (int i = 0; i < 6; ++i) {
        const QString code = TmgGroupCodes()[i];
        rebuild->addAction(QString::fromUtf8(kGroupItems[i][0]), this,
                           [this, code] { RebuildGroup(code); });
        write->addAction(QString::fromUtf8(kGroupItems[i][1]), this,
                         [this, code] { WriteTemplateFields(code); });
    }
    TmgG->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(TmgG, &QWidget::customContextMenuRequested, this,
            [this, popup](const QPoint& pos) { popup->exec(TmgG->viewport()->mapToGlobal(pos)); });

    auto* right = new QVBoxLayout;
    right->addWidget(groups);
    right->addWidget(InitBtn);
    right->addWidget(legend);
    right->addWidget(now);
    right->addStretch(1);
    auto* top = new QHBoxLayout;
    top->addWidget(QTypeCB);
    top->addWidget(SchE, 1);
    top->addWidget(SchBtn);
    auto* left = new QVBoxLayout;
    left->addLayout(top);
    left->addWidget(TmgG, 1);
    auto* body = new QHBoxLayout;
    body->addLayout(left, 1);
    body->addLayout(right);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(body, 1);
    const TOkCancelButtons buttons = AddOkCancelRow(this, layout, QStringLiteral("OK"));
    OKBtn = buttons.Ok;
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    CancelBtn = buttons.Cancel;
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));

    // With an empty list the OK button does nothing and the dialog stays open, as there is no
    // field to return.
    connect(OKBtn, &QPushButton::clicked, this, [this] {
        if (FTmgQuery->Active() && !FTmgQuery->IsEmpty())
            Choose(FTmgQuery->FieldByName(QStringLiteral("TMG_FIELD")).AsString());
    });
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    // A single click takes the field and closes the dialog, so a row cannot be marked first and
    // confirmed afterwards.
    connect(TmgG, &QTableView::clicked, this, [this](const QModelIndex& index) {
        if (index.isValid() && FTmgQuery->Active() && !FTmgQuery->IsEmpty())
            Choose(FTmgQuery->FieldByName(QStringLiteral("TMG_FIELD")).AsString());
    });
    // The three buttons give complete placeholders with braces and format sign, while a row of the
    // grid gives the bare TMG_FIELD. The caller receives both through the same PickedField.
    connect(DateBtn, &QPushButton::clicked, this, [this] { Choose(QStringLiteral("{DATE#D}")); });
    connect(TimeBtn, &QPushButton::clicked, this, [this] { Choose(QStringLiteral("{TIME#H}")); });
    connect(DateTimeBtn, &QPushButton::clicked, this,
            [this] { Choose(QStringLiteral("{DATETIME#D}")); });
    connect(SchBtn, &QPushButton::clicked, this, &TTmgSelForm::Refresh);
    connect(SchE, &QLineEdit::textChanged, this, &TTmgSelForm::Refresh);
    connect(QTypeCB, &QComboBox::currentIndexChanged, this, &TTmgSelForm::Refresh);
    // Rebuilds the whole catalogue and reloads the list. The refresh stands outside the guard, so
    // it also happens after a reported failure and the grid shows what is stored.
    connect(InitBtn, &QPushButton::clicked, this, [this] {
        Guarded([] {
            if (TLibDM* lib = LibDM())
                lib->BuildTmgCatalog();
        });
        Refresh();
    });
    // A first click on a column sorts ascending, a second one descending, a third ascending again;
    // another column starts ascending. FOrder is replaced after the comparison, which needs the
    // former column.
    connect(TmgG->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
        const QString field = FTmgQuery->FieldName(section).toUpper();
        FDirection = field == FOrder && FDirection == QLatin1String("ASC") ? QStringLiteral("DESC")
                                                                           : QStringLiteral("ASC");
        FOrder = field;
        Refresh();
    });

    const QScreen* screen = QGuiApplication::primaryScreen();
    // Four fifths of the height available on the primary screen, so 1000 pixels give 800; without
    // a screen the height is 600.
    const int h = screen ? screen->availableGeometry().height() * 8 / 10 : 600;
    resize(760, h);
    LocalizeForm(this);
}

TTmgSelForm::~TTmgSelForm() = default;

int TTmgSelForm::GroupIndex() const
{
    for (int i = 0; i < 8; ++i)
        if (GroupRB[i]->isChecked())
            return i;
    return 0;
}

// Checking the button fires its toggled signal and so refreshes the list, but a button that is
// already checked gives no signal. An index outside 0 to 7, such as the -1 of an unknown code, is
// brought to the nearest end.
void TTmgSelForm::SetGroupIndex(int index)
{
    GroupRB[std::clamp(index, 0, 7)]->setChecked(true);
}

void TTmgSelForm::showEvent(QShowEvent* event)
{
    ApplyGridFontStyle(this);
    // Only the six groups of records the windows have are preselected; "NOT" and "DOT" start on
    // the person.
    const int initial = TmgGroupCodes().indexOf(InitialGroup);
    // The first button is kept silent while it is being checked, because Refresh is called below
    // for whichever group was selected.
    const QSignalBlocker block(GroupRB[0]);
    if (initial >= 0 && initial < 6)
        GroupRB[initial]->setChecked(true);
    else if (GroupIndex() == 0 || initial >= 6 || initial < 0)
        GroupRB[0]->setChecked(true);
    Refresh();
    SchE->setFocus();
    QDialog::showEvent(event);
}

void TTmgSelForm::Refresh()
{
    // The group is stored before the query runs, so CurrentGroup follows the radio buttons even
    // when the statement fails. PickTmg reads it after the dialog has closed to remember the group
    // for the next time.
    CurrentGroup = TmgGroupCodes()[GroupIndex()];
    Guarded([this] {
        Reopen(*FTmgQuery,
               BuildTmgSql(CurrentGroup, QTypeCB->currentIndex(), SchE->text(), FOrder, FDirection),
               QStringLiteral("TMG_FIELD"));
        ArrangeGridColumns(
            TmgG, *FTmgQuery,
            {QStringLiteral("TMG_FNAME"), QStringLiteral("TMG_FIELD"), QStringLiteral("TMG_CODE")},
            300);
    });
}

void TTmgSelForm::Choose(const QString& field)
{
    PickedField = field;
    accept();
}

// The result is false when there is no library module, no lookup for the group, or the rebuild
// threw; in the last case Guarded has already shown the error. The flag is set after the call so
// that it records completion, not the attempt.
bool TTmgSelForm::RebuildGroup(const QString& code)
{
    TLibDM* lib = LibDM();
    TQuery* lookup = lib ? lib->LookupByGroup(code) : nullptr;
    if (lookup == nullptr)
        return false;
    bool ok = false;
    Guarded([&] {
        lib->BuildTmgGroup(*lookup, code);
        ok = true;
    });
    if (ok) {
        // The explicit Refresh after this is needed when the rebuilt group is already the selected
        // one: no toggle signal comes then, and the grid would keep the old rows.
        SetGroupIndex(int(TmgGroupCodes().indexOf(code)));
        Refresh();
    }
    return ok;
}

// Writes one line for each field of the group's lookup query, with the field's label and a
// placeholder in the date or the plain format. The result goes to the writer set through
// SetEditorLinesWriter; without one the user is told that the editor is unavailable.
void TTmgSelForm::WriteTemplateFields(const QString& code)
{
    TLibDM* lib = LibDM();
    TQuery* lookup = lib ? lib->LookupByGroup(code) : nullptr;
    if (lookup == nullptr)
        return;
    QStringList lines;
    Guarded([&] {
        // The lookup is shared, so it is closed again only if it was opened here. Closing one that
        // was already active would take the rows away from whoever was using it.
        const bool opened = !lookup->Active();
        if (opened)
            lookup->Open();
        for (int i = 0; i < lookup->FieldCount(); ++i) {
            const TField field = lookup->Fields(i);
            const QString name = lookup->FieldName(i);
            lines << TemplateFieldLine(TLibDM::FieldLabel(code, name), name,
                                       TemplateFieldKind(field) == TTemplateFieldKind::DateTime);
        }
        if (opened)
            lookup->Close();
    });
    if (EditorLinesWriter())
        EditorLinesWriter()(lines);
    else
        ShowMessage(QStringLiteral("Редактор документов RTF недоступен."));
}

// --- the provider --------------------------------------------------------------------------------

namespace {

// Keys are upper-cased so that callers can look a field up under one spelling, whatever case the
// database reports. A closed or empty query gives an empty map, which adds nothing when rows are
// merged.
QVariantMap CurrentRow(TQuery& query)
{
    QVariantMap row;
    if (!query.Active() || query.IsEmpty())
        return row;
    for (int i = 0; i < query.FieldCount(); ++i)
        row.insert(query.FieldName(i).toUpper(), query.Fields(i).Value());
    return row;
}

class TTemplatePickers
{
public:
    // Serves four picker kinds, told apart by request.Picker. ParList hides the values pane,
    // TemplateTexts fixes the form to request.Restrict, and a cancelled dialog returns Ok false
    // with no values.
    static TLibPickResult PickPli(const TLibPickRequest& request)
    {
        TPliSelForm form;
        if (!request.Caption.isEmpty())
            form.setWindowTitle(request.Caption);
        if (request.Picker == TLibPicker::ParList)
            form.PickerKind = QStringLiteral("PLI");
        if (request.Picker == TLibPicker::TemplateTexts)
            form.DictionaryPliNo = request.Restrict;
        TLibPickResult result;
        result.Ok = ShowModal(&form) == QDialog::Accepted;
        if (!result.Ok)
            return result;
        result.Values = CurrentRow(form.FormsQuery());
        // For the two kinds that ask for a form the result holds the form's fields alone, although
        // the Pli dialog also displays parameters and values.
        if (request.Picker != TLibPicker::ParList && request.Picker != TLibPicker::Pli) {
            const QVariantMap pas = CurrentRow(form.ParamsQuery());
            for (auto it = pas.cbegin(); it != pas.cend(); ++it)
                result.Values.insert(it.key(), it.value());
            // The rows are merged in the order form, parameter, value, and inserting an existing
            // key replaces it, so the later row wins when two queries have a field of the same
            // name.
            const QVariantMap prv = CurrentRow(form.ValuesQuery());
            for (auto it = prv.cbegin(); it != prv.cend(); ++it)
                result.Values.insert(it.key(), it.value());
            // These come last to replace what the rows brought: the long text becomes the bytes
            // read by the dialog, TEXT carries the joined values, and PAS_TYPE is the type noted
            // when OK was pressed.
            result.Values.insert(QStringLiteral("PRV_VALLONG"), form.CurrentValueLong());
            result.Values.insert(QStringLiteral("TEXT"), form.JoinedValues);
            result.Values.insert(QStringLiteral("PAS_TYPE"), form.PickedPasType);
        }
        return result;
    }

    static TLibPickResult PickPrv(const TLibPickRequest& request)
    {
        TPrvSelForm form;
        // Set before ShowModal, since the dialog's show event loads the parameter and its values
        // by this number.
        form.PasNo = request.Restrict;
        TLibPickResult result;
        result.Ok = ShowModal(&form) == QDialog::Accepted;
        if (!result.Ok)
            return result;
        result.Values = CurrentRow(form.ValuesQuery());
        result.Values.insert(QStringLiteral("PRV_VALLONG"), form.CurrentValueLong());
        // The values chosen, joined; a record (type 2) gives its own title.
        if (form.PasType != 2)
            result.Values.insert(QStringLiteral("PRV_VALSTR"), form.ValueText);
        return result;
    }

    static TLibPickResult PickTmg(const TLibPickRequest&)
    {
        // The static keeps the group between calls. It is updated even after a cancel, so leaving
        // the dialog on "ORG" opens it on "ORG" next time, whereas "NOT" or "DOT" leads back to
        // the person.
        static QString lastGroup;
        TTmgSelForm form;
        form.InitialGroup = lastGroup;
        TLibPickResult result;
        result.Ok = ShowModal(&form) == QDialog::Accepted;
        lastGroup = form.CurrentGroup;
        if (result.Ok) {
            result.Values.insert(QStringLiteral("TMG_FIELD"), form.PickedField);
            // The name is taken from the current row of the list and is a null value when the list
            // is closed or empty.
            result.Values.insert(
                QStringLiteral("TMG_FNAME"),
                form.TmgQuery().Active() && !form.TmgQuery().IsEmpty()
                    ? form.TmgQuery().FieldByName(QStringLiteral("TMG_FNAME")).Value()
                    : QVariant());
        }
        return result;
    }
};

} // namespace

// Until this has run, the requests for these kinds do not reach the dialogs above. One function is
// registered for four kinds because PickPli decides by the kind carried in the request.
void InstallTemplatePickers()
{
    for (TLibPicker picker :
         {TLibPicker::Pli, TLibPicker::Pas, TLibPicker::ParList, TLibPicker::TemplateTexts})
        RegisterLibPicker(picker, TTemplatePickers::PickPli);
    RegisterLibPicker(TLibPicker::ParValue, TTemplatePickers::PickPrv);
    RegisterLibPicker(TLibPicker::TemplateField, TTemplatePickers::PickTmg);
}
