/*
 * Supplies the stock windows with their common parts: pickers, combo boxes that carry keys, name
 * lookups, rows of an editor form and set-up of grids. The pickers sit in one shared, replaceable
 * set reached through StockPickers. The combo functions share one convention: an item's data is
 * its key as a double, and 0 means nothing chosen. FillKeyCombo keeps the selection across a
 * refill by going through SetComboKey and KeepComboKey, which add a missing key instead of
 * dropping it. The form builders create and name widgets and hand them back to the caller, who
 * connects most of the behaviour.
 */
#include "warehouse/StockUi.h"
#include "core/ui/DecimalsDelegate.h"

#include "catalogue/materials/StuffSel.h"
#include "core/db/Query.h"
#include "core/db/QueryModel.h"
#include "core/db/SharedQueries.h"
#include "core/lib/BaseLib.h"
#include "core/lib/Lookups.h"
#include "core/lib/Pickers.h"
#include "core/shell/DivSel.h"
#include "core/shell/UserRights.h"
#include "core/ui/BaseLibWindows.h"
#include "core/ui/Dialogs.h"
#include "core/ui/EditorForm.h"
#include "core/ui/LibWidgets.h"
#include "core/ui/PickDate.h"
#include "warehouse/ledger/OsfsData.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

namespace {

// The pickers share one contract: they return false when nothing was chosen and write to their
// output arguments only after a choice, so a cancelled dialog leaves the caller's values as they
// were.
TStockPickers DefaultPickers()
{
    TStockPickers p;
    p.Material = [](QWidget* parent, const QString& startText, TMaterialPick& pick) {
        TStuffChoice choice;
        if (!PickStuff(RequireMainDatabase(), parent, startText, choice))
            return false;
        // Keys are handled as double throughout the stock windows, hence the conversions here and
        // for the currency.
        pick.StfNo = double(choice.No);
        pick.Name = choice.Name;
        pick.Unit = choice.Unit;
        pick.Price = choice.Price;
        pick.CurNo = double(choice.CurrencyNo);
        return true;
    };
    p.Division = [](double& divNo, QString& name) {
        // This box is never shown. It just receives the name that PickDivision puts into it.
        // Success is told by ok, not by the key.
        QLineEdit edit;
        int ok = 0;
        const double key = PickDivision(&edit, ok);
        if (!ok)
            return false;
        divNo = key;
        name = edit.text();
        return true;
    };
    p.Cabinet = [](double& cabNo, QString& code, QString& name) {
        QLineEdit nameEdit;
        QLineEdit codeEdit;
        // There is no separate success flag here: a key of 0 means that no cabinet was chosen.
        const double key = PickCabinet(&nameEdit, &codeEdit);
        if (key == 0)
            return false;
        cabNo = key;
        code = codeEdit.text();
        name = nameEdit.text();
        return true;
    };
    // Makes a picker for one kind of list. The key works both ways: on entry it is the current
    // choice handed to the dialog, on success it is replaced by the new one.
    auto run = [](TPickerKind kind) {
        return [kind](double& key, QString& name) {
            TPickRequest request;
            request.CurrentNo = key;
            TPickResult r;
            if (!RunPicker(kind, request, r))
                return false;
            key = r.Key;
            name = r.Name;
            return true;
        };
    };
    p.Person = run(TPickerKind::Doc);
    // Differs from Person in passing a division along with the current key, so it needs a
    // signature of its own and cannot come from run.
    p.DivisionPerson = [](double divNo, double& key, QString& name) {
        TPickRequest request;
        request.DivNo = divNo;
        request.CurrentNo = key;
        TPickResult r;
        if (!RunPicker(TPickerKind::Doc, request, r))
            return false;
        key = r.Key;
        name = r.Name;
        return true;
    };
    p.Org = run(TPickerKind::Org);
    return p;
}

// Reads one text value of the first row found by key. Key 0 gives an empty string without asking
// the database, and so does a key with no row. In both cases second is left untouched, so the
// caller should set it beforehand. When second is given, the select needs one more column after
// the one returned.
QString One(const QString& sql, double key, int column = 0, QString* second = nullptr)
{
    if (key == 0)
        return {};
    TQuery q(MainDatabase());
    q.SetSql(sql);
    q.SetParam(QStringLiteral("No"), key);
    q.Open();
    if (q.Eof())
        return {};
    if (second)
        *second = q.Fields(column + 1).AsString();
    return q.Fields(column).AsString();
}

} // namespace

TStockPickers& StockPickers()
{
    // Built at the first call and returned by reference, so replacing one picker affects the whole
    // program until ResetStockPickers.
    static TStockPickers pickers = DefaultPickers();
    return pickers;
}

void ResetStockPickers()
{
    // Assigns into the same object, so references obtained earlier stay valid and see the default
    // pickers again.
    StockPickers() = DefaultPickers();
}

// The select must give the key first and the text second. Row 0 is a blank with key 0. With key 7
// chosen, the list is emptied and read again, and 7 is selected once more; if the select no longer
// returns it, SetComboKey appends it as an extra row.
void FillKeyCombo(TDatabase* db, QComboBox* combo, const QString& sql)
{
    // Must be read before clear(), which drops the current item and its key.
    const double current = ComboKey(combo);
    combo->clear();
    // Written as 0.0 so that the blank row holds a double like the other rows and is found by a
    // search for key 0.
    combo->addItem(QString(), 0.0);
    TQuery q(db ? db : MainDatabase());
    q.SetSql(sql);
    for (q.Open(); !q.Eof(); q.Next())
        combo->addItem(q.Fields(1).AsString(), q.Fields(0).AsFloat());
    SetComboKey(combo, current);
}

void FillCurrencyCombo(TDatabase* db, QComboBox* combo)
{
    FillKeyCombo(
        db, combo,
        QStringLiteral("select CURRENCY_NO, CUR_DENOTE from CURRENCY order by CUR_DENOTE"));
}

void FillUnitCombo(TDatabase* db, QComboBox* combo)
{
    FillKeyCombo(db, combo,
                 QStringLiteral("select UNIT_NO, UNIT_DENOTE from UNITS order by UNIT_DENOTE"));
}

// The widgets are handed back through w, whose members are set here even though w itself is const.
// The total's object name, its label and the button's tip vary between callers. The button gets no
// handler here, so the caller has to connect it.
QGroupBox* AddPackingBox(QWidget* parent, const TPackingWidgets& w, const char* totalName,
                         const QString& calcTip, const QString& totalLabel)
{
    auto* box = new QGroupBox(QStringLiteral("Количество: "), parent);
    auto* form = new QFormLayout(box);
    // The widgets start as children of parent, and the layout moves them into the box when their
    // row is added.
    const auto edit = [parent](const char* name) {
        auto* e = new QLineEdit(parent);
        e->setObjectName(QLatin1String(name));
        return e;
    };
    w.Upa = edit("UpaE");
    form->addRow(QStringLiteral("Упаковок:"), w.Upa);
    w.Fas = edit("FasE");
    form->addRow(QStringLiteral("по:"), w.Fas);
    auto* falRow = new QHBoxLayout;
    w.Fal = edit("FalE");
    w.FasNo = new QComboBox(parent);
    w.FasNo->setObjectName(QStringLiteral("FasNoCB"));
    falRow->addWidget(w.Fal);
    falRow->addWidget(w.FasNo);
    form->addRow(QStringLiteral("объемом:"), falRow);
    auto* totalRow = new QHBoxLayout;
    w.Total = edit(totalName);
    w.Unit = new QLabel(parent);
    w.Unit->setObjectName(QStringLiteral("UnitL"));
    w.Calc = new QPushButton(QStringLiteral("="), parent);
    w.Calc->setObjectName(QStringLiteral("CalcBtn"));
    w.Calc->setToolTip(calcTip);
    totalRow->addWidget(w.Total);
    totalRow->addWidget(w.Unit);
    totalRow->addWidget(w.Calc);
    form->addRow(totalLabel, totalRow);
    return box;
}

namespace {

// Marks a list of payment forms: a stored form it does not offer is shown by its name.
const char* const PaymentFormsProperty = "StockPaymentForms";

} // namespace

void FillPaymentCombo(TDatabase* db, QComboBox* combo, bool showHidden)
{
    // Has to be set before the list is filled: FillKeyCombo restores the selection through
    // KeepComboKey, which reads this property to decide whether to look up a name.
    combo->setProperty(PaymentFormsProperty, true);
    // Both the caller's wish and the user's right are needed. With either missing, form 121 is
    // left out of the select, though it still appears if it is the current choice.
    const bool all = showHidden && HasUserFunction(StockRights::SeeHiddenPayment);
    FillKeyCombo(db, combo,
                 all ? QStringLiteral("select PMT_NO, PMT_NAME from PAYMETHODS order by PMT_NAME")
                     : QStringLiteral("select PMT_NO, PMT_NAME from PAYMETHODS where PMT_NO <> 121 "
                                      "order by PMT_NAME"));
}

// Returns the row of the key, adding one at the end if needed. The result is -1 only for key 0 in
// a list without a blank row. The caller decides whether to select the row.
int KeepComboKey(QComboBox* combo, double key)
{
    int i = combo->findData(key);
    if (i >= 0 || key == 0)
        return i;
    // A key the list does not offer (the hidden payment form 121 for a user without right
    // 100000) stays: it is shown by its name, so that what is stored is kept and not taken for
    // an empty choice.
    QString name;
    if (combo->property(PaymentFormsProperty).toBool())
        name = One(QStringLiteral("select PMT_NAME from PAYMETHODS where PMT_NO = :No"), key);
    // Without a name the key itself is shown. The cast to an integer matters for large keys:
    // 1234567 as a double would be written as 1.23457e+06.
    combo->addItem(name.isEmpty() ? QString::number(qint64(key)) : name, key);
    return combo->count() - 1;
}

// Selects the key's row. When KeepComboKey gives -1, row 0 is taken, which is the blank one in
// lists made by FillKeyCombo.
void SetComboKey(QComboBox* combo, double key)
{
    const int i = KeepComboKey(combo, key);
    combo->setCurrentIndex(i < 0 ? 0 : i);
}

// Gives 0 both for the blank row and for a combo with no current item, so callers have a single
// value to test for "not chosen".
double ComboKey(const QComboBox* combo)
{
    return combo->currentIndex() < 0 ? 0 : combo->currentData().toDouble();
}

namespace StockNames {

QString DivisionName(double divNo)
{
    return One(QStringLiteral("select DIV_NAME from DIVISIONS where DIV_NO = :No"), divNo);
}

// The left join keeps a material that has no unit: its name is returned and the unit comes back
// empty. For key 0 or an unknown material the unit variable is not written.
QString StuffName(double stfNo, QString* unit)
{
    return One(QStringLiteral("select STUFF_NAME, UNIT_DENOTE from STUFF left join UNITS on "
                              "(UNIT_NO = STUFF_UNIT_NO) where STUFF_NO = :No"),
               stfNo, 0, unit);
}

QString OrgName(double orgNo)
{
    return One(QStringLiteral("select ORG_NAME from ORGANIZATIONS where ORG_NO = :No"), orgNo);
}

QString PersonName(double perNo)
{
    return One(QStringLiteral("select PER_FULL_NAME from PERSONS where PER_NO = :No"), perNo);
}

// The code is the result, and the name, as the second column, goes to the optional pointer.
QString CabinetCode(double cabNo, QString* name)
{
    return One(QStringLiteral("select CAB_CODE, CAB_NAME from CABINETS where CAB_NO = :No"), cabNo,
               0, name);
}

} // namespace StockNames

// Copies the boxes into the fields in the order given and stops at the first text that is not a
// number. With "12", "abc" and "5" the first field is already set to 12, the second box gets the
// focus after a warning, and the third field is not touched. The caller therefore must not save
// after false.
bool StoreNumberFields(TQuery& q, std::initializer_list<std::pair<QLineEdit*, const char*>> fields)
{
    for (const auto& [edit, field] : fields) {
        const QString text = edit->text().trimmed();
        if (text.isEmpty()) {
            // An empty QVariant stores NULL, which keeps "not entered" apart from an entered 0.
            q.FieldByName(QLatin1String(field)).SetValue(QVariant());
            continue;
        }
        const std::optional<double> value = TextToFloat(text);
        if (!value) {
            ShowWarning(QStringLiteral("\"%1\" не является числом.").arg(text));
            edit->setFocus();
            return false;
        }
        q.FieldByName(QLatin1String(field)).SetValue(*value);
    }
    return true;
}

// Gives 0 for an empty box and for text that is not a number, without any message. Use
// StoreNumberFields where the difference matters.
double EditNumber(const QLineEdit* edit)
{
    return TextToFloat(edit->text().trimmed()).value_or(0);
}

// Adds the date row of a stock line and connects its button to the calendar. The handler writes to
// the data module's UdiQuery, so that query must be on the line being edited while the window is
// open.
void AddLineDateRow(QFormLayout* form, TEditorForm* window, QLineEdit*& date, QPushButton*& button)
{
    auto* row = new QHBoxLayout;
    date = new QLineEdit(window);
    date->setObjectName(QStringLiteral("DateE"));
    button = new QPushButton(QStringLiteral("..."), window);
    button->setObjectName(QStringLiteral("DateBtn"));
    button->setToolTip(QStringLiteral("Календарь"));
    row->addWidget(date);
    row->addWidget(button);
    form->addRow(QStringLiteral("Дата:"), row);
    QObject::connect(button, &QPushButton::clicked, window, [window, edit = date] {
        // The right is read at each click. Closing the calendar without a date changes neither the
        // line nor the window's state.
        if (!PickDBEditDate(edit, HasUserFunction(StockRights::NoBackdatedLines)))
            return;
        // The box is not bound to the query, so the picked date is carried over by hand. Text
        // typed into the box does not pass through here.
        OsfsDM()
            ->UdiQuery()
            .FieldByName(QStringLiteral("OSF_DATE"))
            .SetValue(ParseDateText(edit->text()));
        // The field was set from code, so the window has to be told that there is something to
        // save.
        window->SetChanged(true);
    });
}

// Both pointers are set for the caller. The currency list comes back empty and is filled
// separately, for example by FillCurrencyCombo.
void AddPriceRow(QFormLayout* form, QWidget* parent, const QString& label, QLineEdit*& price,
                 QComboBox*& currency)
{
    auto* row = new QHBoxLayout;
    price = new QLineEdit(parent);
    price->setObjectName(QStringLiteral("PrcE"));
    currency = new QComboBox(parent);
    currency->setObjectName(QStringLiteral("CurCB"));
    row->addWidget(price);
    row->addWidget(currency);
    form->addRow(label, row);
}

// Puts the price row on top and the amounts under it. The two recalculation buttons are created
// without handlers, so the arithmetic between the boxes belongs to the caller.
QGroupBox* AddPriceBox(QWidget* parent, const TPriceWidgets& w, const QString& priceLabel)
{
    auto* box = new QGroupBox(QStringLiteral("По цене: "), parent);
    auto* form = new QFormLayout(box);
    AddPriceRow(form, parent, priceLabel, w.Prc, w.Cur);
    auto edit = [parent, form](QLineEdit*& e, const char* name, const QString& label,
                               bool readOnly) {
        e = new QLineEdit(parent);
        e->setObjectName(QLatin1String(name));
        e->setReadOnly(readOnly);
        form->addRow(label, e);
    };
    // The net sum and the VAT are read-only results, while the total below them can be typed in.
    edit(w.Sum, "SumE", QStringLiteral("Сумма без НДС:"), true);
    edit(w.SumNds, "SumNdsE", QStringLiteral("Сумма НДС:"), true);
    edit(w.Total, "TotalE", QStringLiteral("Всего c НДС:"), false);
    auto* recalc = new QHBoxLayout;
    w.Down = new QPushButton(QStringLiteral("Пересчитать все сверху вниз"), parent);
    w.Down->setObjectName(QStringLiteral("DownBtn"));
    w.Up = new QPushButton(QStringLiteral("Пересчитать все снизу вверх"), parent);
    w.Up->setObjectName(QStringLiteral("UpBtn"));
    recalc->addWidget(w.Down);
    recalc->addWidget(w.Up);
    form->addRow(recalc);
    return box;
}

// The combo is disabled and empty: it displays the payment form of a line but does not let the
// user choose it. The caller has to fill it.
QComboBox* AddLinePaymentRow(QFormLayout* form, QWidget* parent)
{
    auto* combo = new QComboBox(parent);
    combo->setObjectName(QStringLiteral("PmtCB"));
    combo->setEnabled(false);
    form->addRow(QStringLiteral("ФО:"), combo);
    return combo;
}

QComboBox* AddPaymentRowWithHidden(QFormLayout* form, QWidget* parent, TDatabase* db,
                                   QCheckBox*& black)
{
    auto* row = new QHBoxLayout;
    auto* combo = new QComboBox(parent);
    combo->setObjectName(QStringLiteral("PmtCB"));
    black = new QCheckBox(QStringLiteral("+"), parent);
    black->setObjectName(QStringLiteral("BlackCB"));
    row->addWidget(combo, 1);
    row->addWidget(black);
    form->addRow(QStringLiteral("ФО:"), row);
    // The check box gets its initial state before the list is filled, since the fill reads it, and
    // before the signal is connected, so that setting it does not cause a second fill.
    InitBlackCB(black);
    FillPaymentCombo(db, combo, black->isChecked());
    // A toggle refills the list but keeps the choice: unticking the box while form 121 is selected
    // leaves 121 as an added last row. The combo is the context of the connection, so the handler
    // ends with it, but db must live as long.
    QObject::connect(black, &QCheckBox::toggled, combo,
                     [combo, db](bool on) { FillPaymentCombo(db, combo, on); });
    return combo;
}

TOkCancelButtons AddLineOkCancelRow(QWidget* parent, QBoxLayout* layout)
{
    TOkCancelButtons buttons = AddOkCancelRow(parent, layout);
    buttons.Cancel->setText(QStringLiteral("От&мена"));
    return buttons;
}

// The model's owner is given separately from the grid's parent, so the model can belong to another
// object. Pass null for model when the caller does not need it.
QTableView* NewQueryGrid(QWidget* parent, const char* name, TQuery* query, QObject* owner,
                         TQueryModel** model)
{
    auto* grid = new QTableView(parent);
    grid->setObjectName(QLatin1String(name));
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto* m = new TQueryModel(query, owner);
    m->AttachView(grid);
    if (model)
        *model = m;
    return grid;
}

QLineEdit* NewNameEdit(QWidget* parent, const char* name)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setReadOnly(true);
    // A name longer than the box shows its beginning, not its end.
    QObject::connect(edit, &QLineEdit::textChanged, edit, [edit] {
        // Tested at each change, not once, so a box that is later made editable does not throw the
        // cursor to the start while the user types.
        if (edit->isReadOnly())
            edit->setCursorPosition(0);
    });
    return edit;
}

// Builds a row with the read-only name at position 0 and the button at position 1. AddKeyBeside
// counts on this order when it puts a key between them. The button pointer is optional.
QLineEdit* AddPickRow(QFormLayout* form, QWidget* parent, const QString& label,
                      const char* editName, const char* buttonName, const QString& buttonText,
                      QPushButton** button)
{
    auto* row = new QHBoxLayout;
    QLineEdit* edit = NewNameEdit(parent, editName);
    row->addWidget(edit, 1);
    auto* b = new QPushButton(QStringLiteral("..."), parent);
    // The width follows the font: the text's own width plus 20 pixels, so a button with 12 pixels
    // of dots is 32 wide.
    b->setFixedWidth(b->fontMetrics().horizontalAdvance(QStringLiteral("...")) + 20);
    b->setObjectName(QLatin1String(buttonName));
    b->setToolTip(buttonText);
    row->addWidget(b);
    form->addRow(label, row);
    if (button)
        *button = b;
    return edit;
}

// Works on the last row of the form, so it has to be called right after the row it belongs to was
// added.
QLabel* AddKeyBeside(QFormLayout* form, QWidget* parent, const char* name)
{
    auto* key = new QLabel(parent);
    key->setObjectName(QLatin1String(name));
    QLayoutItem* field = form->itemAt(form->rowCount() - 1, QFormLayout::FieldRole);
    // The key can join the row only if the field is a box layout, as in AddPickRow. With a plain
    // widget there, or in a form without rows, the key gets a row of its own.
    if (auto* row = field ? qobject_cast<QBoxLayout*>(field->layout()) : nullptr)
        row->insertWidget(1, key);
    else
        form->addRow(QString(), key);
    return key;
}

// Needs a query whose fields are known. It hides each field's column, then shows the listed ones
// in the listed order; a listed field that the query lacks is skipped and takes no place.
void ShowGridColumns(QTableView* grid, TQueryModel* model, TQuery& query,
                     const TGridColumns& columns)
{
    QHeaderView* header = grid->horizontalHeader();
    for (int i = 0; i < query.FieldCount(); ++i)
        grid->setColumnHidden(i, true);
    int visual = 0;
    {
        // The grid lays itself out once for all the moves, not after each one (its row-number
        // header is measured again at each).
        const QSignalBlocker quiet(header);
        for (const auto& [field, title] : columns) {
            const int logical = query.FindFieldIndex(field);
            if (logical < 0)
                continue;
            // The title is filed under the name as the query itself spells it, not as the column
            // list does.
            model->SetColumnTitle(query.FieldName(logical), title);
            grid->setColumnHidden(logical, false);
            // The position is asked anew for each column, because earlier moves shift the others.
            // With six columns and fields 5 and 2 listed, 5 moves to place 0, which pushes 2 to
            // place 3, and from there it moves to place 1.
            header->moveSection(header->visualIndex(logical), visual++);
        }
    }
    // The grid missed the header's signals while they were blocked, so it is told to lay itself
    // out now. The slot is protected in Qt, hence the call by name.
    QMetaObject::invokeMethod(grid, "updateGeometries");
    grid->viewport()->update();
    FitColumnsToContents(grid);
}

// Fields the query does not have are left out, so one list of fields can serve queries with
// different columns.
void ShowFieldDecimals(QTableView* grid, TQuery& query,
                       std::initializer_list<std::pair<const char*, int>> fields)
{
    QList<QPair<int, int>> columns;
    for (const auto& [field, decimals] : fields)
        if (const int column = query.FindFieldIndex(QLatin1String(field)); column >= 0)
            columns.append({column, decimals});
    SetColumnDecimals(grid, columns);
}

// Quantities get three decimals, prices and sums two. A new numeric column of a stock line has to
// be added here to be shown the same way.
void ShowStockLineDecimals(QTableView* grid, TQuery& query)
{
    ShowFieldDecimals(grid, query,
                      {{"OSF_STF_DEB", 3},
                       {"OSF_STF_GIV", 3},
                       {"OSF_STF_KRE", 3},
                       {"OSF_STF_PRC", 2},
                       {"OSF_STF_SUM", 2},
                       {"OSF_STF_SUMNDS", 2},
                       {"OSF_STF_TOTALSUM", 2},
                       {"CALC_TOT_PRC", 2},
                       {"PRC_NDS", 2}});
}
