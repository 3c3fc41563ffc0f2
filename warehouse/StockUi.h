#pragma once

// What the stock windows share: the pickers they open (behind one small table of functions, so a
// test answers them with a fake), key lists for combo boxes and a few layout helpers.

#include "core/ui/DialogButtons.h"

#include <QList>
#include <QPair>
#include <QString>

#include <functional>
#include <initializer_list>
#include <utility>

class QBoxLayout;
class QCheckBox;
class QComboBox;
class QLabel;
class QGroupBox;
class QTableView;
class TQueryModel;
class QFormLayout;
class QLineEdit;
class QPushButton;
class QObject;
class QWidget;
class TDatabase;
class TEditorForm;
class TQuery;

struct TMaterialPick
{
    double StfNo = 0;
    QString Name;
    QString Unit;
    double Price = 0; // STUFF_PRICE
    double CurNo = 0; // STUFF_CUR_NO
};

struct TStockPickers
{
    // `startText`: what the user typed so far, the start of the picker's search.
    std::function<bool(QWidget* parent, const QString& startText, TMaterialPick& pick)> Material;
    std::function<bool(double& divNo, QString& name)> Division;
    std::function<bool(double& cabNo, QString& code, QString& name)> Cabinet;
    std::function<bool(double& perNo, QString& name)> Person;
    // The specialist picker limited to a division (0: every specialist).
    std::function<bool(double divNo, double& perNo, QString& name)> DivisionPerson;
    std::function<bool(double& orgNo, QString& name)> Org;
};
// The pickers in force: the catalogue's material picker, PickDivision, PickCabinet and the
// specialist and organisation pickers; tests replace members.
TStockPickers& StockPickers();
void ResetStockPickers();

// Fills a combo box with "key, text" rows of a statement, an empty first item (key 0).
void FillKeyCombo(TDatabase* db, QComboBox* combo, const QString& sql);
// The currencies and the units, by denotation.
void FillCurrencyCombo(TDatabase* db, QComboBox* combo);
void FillUnitCombo(TDatabase* db, QComboBox* combo);
// The payment forms, without 121 unless the user holds right 100000 and ticked the box.
void FillPaymentCombo(TDatabase* db, QComboBox* combo, bool showHidden);
// Selects the item whose data is the key (the empty one when none).
void SetComboKey(QComboBox* combo, double key);
// The item of `key`, added when the list does not offer it (a stored payment form the user may not
// see, shown by its name): the binder then shows and keeps it. -1 for key 0 not listed.
int KeepComboKey(QComboBox* combo, double key);
double ComboKey(const QComboBox* combo);

// Names by key for the read-only edits of the stock windows.
namespace StockNames {
QString DivisionName(double divNo);
QString StuffName(double stfNo, QString* unit = nullptr);
QString OrgName(double orgNo);
QString PersonName(double perNo);
QString CabinetCode(double cabNo, QString* name = nullptr);
} // namespace StockNames

// Writes each edit's text into its numeric field as a number (an empty text as NULL). A text that
// is no finite number is refused: a warning, the focus on the edit, false.
bool StoreNumberFields(TQuery& q, std::initializer_list<std::pair<QLineEdit*, const char*>> fields);
// A number typed into an edit; 0 for an empty or unparsable text.
double EditNumber(const QLineEdit* edit);

// The grid shows the listed fields with their titles, in the order listed, and hides the rest of
// the query's fields (call after each reopen).
using TGridColumns = QList<QPair<QString, QString>>;
void ShowGridColumns(QTableView* grid, TQueryModel* model, TQuery& query,
                     const TGridColumns& columns);
// The named fields of a grid's query shown with their count of decimals (fields the query does
// not have are passed over).
void ShowFieldDecimals(QTableView* grid, TQuery& query,
                       std::initializer_list<std::pair<const char*, int>> fields);
// The quantities of a stock document's line grid shown "0.000", its prices and sums "0.00".
void ShowStockLineDecimals(QTableView* grid, TQuery& query);

// The "Количество: " group of a stock line window: packages, "по:", "объемом:" with the unit of
// volume, and "Всего:" with the material's unit and the "=" button that recalculates it. The
// widgets are created with their names and handed back through the references.
struct TPackingWidgets
{
    QLineEdit*& Upa;
    QLineEdit*& Fas;
    QLineEdit*& Fal;
    QComboBox*& FasNo;
    QLineEdit*& Total;
    QLabel*& Unit;
    QPushButton*& Calc;
};
QGroupBox* AddPackingBox(QWidget* parent, const TPackingWidgets& w, const char* totalName,
                         const QString& calcTip, const QString& totalLabel = QStringLiteral("Всего:"));

// A read-only grid of whole rows over a query, one row selected at a time; the model is made for
// the grid (owned by `owner`) and handed back through `model`.
QTableView* NewQueryGrid(QWidget* parent, const char* name, TQuery* query, QObject* owner,
                         TQueryModel** model);

// "Дата:" of a stock line window with "Календарь" beside it: the button picks the date under the
// back-dating ban of lines (right 100084) into the stock module's line row and marks the window
// changed.
void AddLineDateRow(QFormLayout* form, TEditorForm* window, QLineEdit*& date, QPushButton*& button);

// The price of a stock line with its currency beside it, one row of a form.
void AddPriceRow(QFormLayout* form, QWidget* parent, const QString& label, QLineEdit*& price,
                 QComboBox*& currency);

// The "По цене: " group of a stock line window: the price with its currency, the sums without
// VAT and of VAT (read-only), the total with VAT and the two buttons that recompute them from the
// price ("Пересчитать все сверху вниз") and from the total ("Пересчитать все снизу вверх").
struct TPriceWidgets
{
    QLineEdit*& Prc;
    QComboBox*& Cur;
    QLineEdit*& Sum;
    QLineEdit*& SumNds;
    QLineEdit*& Total;
    QPushButton*& Down;
    QPushButton*& Up;
};
QGroupBox* AddPriceBox(QWidget* parent, const TPriceWidgets& w, const QString& priceLabel);

// "ФО:" of a stock line window: the line takes the header's payment form, so the box is disabled.
QComboBox* AddLinePaymentRow(QFormLayout* form, QWidget* parent);

// "ФО:" of the lot and inventory editors: the payment forms with the "+" box beside it that
// offers the hidden one (set as InitBlackCB sets it; the list follows the box).
QComboBox* AddPaymentRowWithHidden(QFormLayout* form, QWidget* parent, TDatabase* db,
                                   QCheckBox*& black);

// The OK and "От&мена" row at the bottom of a stock line window.
TOkCancelButtons AddLineOkCancelRow(QWidget* parent, QBoxLayout* layout);

// A read-only line edit for a name: a name longer than the box shows its beginning.
QLineEdit* NewNameEdit(QWidget* parent, const char* name);
// A read-only line edit with a button beside it, added as one row of a form.
QLineEdit* AddPickRow(QFormLayout* form, QWidget* parent, const QString& label,
                      const char* editName, const char* buttonName, const QString& buttonText,
                      QPushButton** button);
// A key shown beside the value of the form's last pick row (before its button): the store's key
// beside its name.
QLabel* AddKeyBeside(QFormLayout* form, QWidget* parent, const char* name);
