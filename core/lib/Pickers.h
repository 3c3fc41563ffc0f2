#pragma once

// The standard modal pickers behind one small interface. The window of a picker belongs to the
// subsystem of its records (clients, staff, organisations, addresses); that subsystem registers a
// factory for its kind, and tests register a fake. A kind without a registered window is served
// by a plain list of its table, so every caller works before its subsystem is built.

#include <QDate>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

class QWidget;

enum class TPickerKind { Pat, Doc, Org, Country };
inline constexpr TPickerKind AllPickerKinds[] = {TPickerKind::Pat, TPickerKind::Doc,
                                                 TPickerKind::Org, TPickerKind::Country};

// What the caller asks for.
struct TPickRequest
{
    double OrgNo = 0;     // Pat: restricts the list to the clients of this organisation
    double CurrentNo = 0; // the key the caller holds now, for positioning (0: none)
    QString StartText;    // the search text the picker opens with
    double DivNo = 0;     // Doc: restricts the list to the specialists of this division
};

// What was chosen.
struct TPickResult
{
    double Key = 0;
    QString Name;
    QString Code;    // Country: CTRY_CODE
    QDate ServiceTo; // Pat: PER_PASPORT_DATE, the end of the client's service period
};

class IPicker
{
public:
    virtual ~IPicker() = default;
    // Shows the picker modally (through the modal runner). True with `result` filled when the
    // user chose a row (modal result 1); false leaves `result` untouched.
    virtual bool Execute(const TPickRequest& request, TPickResult& result) = 0;
};

using TPickerFactory = std::function<std::unique_ptr<IPicker>()>;

// Registers the window of a kind; an empty factory puts the plain list back. Returns the previous
// factory.
TPickerFactory RegisterPicker(TPickerKind kind, TPickerFactory factory);
// True when a subsystem registered the kind's window.
bool HasPicker(TPickerKind kind);
// Creates the kind's picker, shows it and frees it.
bool RunPicker(TPickerKind kind, const TPickRequest& request, TPickResult& result);

// Writes a text into any text control: a line edit, label, text edit, plain text edit, editable
// combo box or button. A null control is ignored.
void SetControlText(QWidget* control, const QString& text);
QString ControlText(const QWidget* control);

// --- the services pickers ----------------------------------------------------------------------
// The two services pickers of the price list belong to the catalogue, which registers them; the
// windows that add services (courses, contracts, programmes, standards) call them through here.
// Without a registered picker the call tells the user that the window is not available.

// The set picker "Выбор услуг": a set of services with quantities.
struct TServiceSetRequest
{
    double TariffNo = 0; // 0: every tariff
    QString TariffName;
    double DiagnosisNo = 0; // the standard's diagnosis; 0: none
};
struct TServiceSetRow
{
    QString Code; // JOB_DENOTE (the user may have corrected it)
    QString Name;
    double Quantity = 1;
    double JobNo = 0;
};
using TServiceSetPicker =
    std::function<bool(const TServiceSetRequest& request, QList<TServiceSetRow>& rows)>;
TServiceSetPicker RegisterServiceSetPicker(TServiceSetPicker picker);
bool HasServiceSetPicker();
// True with `rows` filled when the user pressed "Добавить".
bool PickServiceSet(const TServiceSetRequest& request, QList<TServiceSetRow>& rows);

// The single picker "Выбор услуги / товара": one item with its price row.
struct TServicePick
{
    double JobNo = 0;
    QString Name;
    QString Denote;
    double Uet = 0;
    QString Notes;
    QDate Valid;  // null: no end
    QString Type; // "У", "Т", "Р", "З"
    double Cost = 0;
    double CostDoc = 0;
    double CostMed = 0;
    double CurrencyNo = 0;
    QString CurDenote;
    double CurRateUsd = 0;
};
using TServicePicker = std::function<bool(double tariffNo, TServicePick& pick)>;
TServicePicker RegisterServicePicker(TServicePicker picker);
bool HasServicePicker();
// True with `pick` filled when the user chose an item.
bool PickService(double tariffNo, TServicePick& pick);
