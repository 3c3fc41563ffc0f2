#pragma once

// The standard modal pickers behind one small interface. The window of a picker belongs to the
// subsystem of its records (clients, staff, organisations, addresses); that subsystem registers a
// factory for its kind, and tests register a fake. A kind without a registered window is served
// by a plain list of its table, so every caller works before its subsystem is built.

#include <QString>

#include <functional>
#include <memory>

class QWidget;

enum class TPickerKind { Pat, Doc, Org, Country };

// What the caller asks for.
struct TPickRequest
{
    double OrgNo = 0;     // Pat: restricts the list to the clients of this organisation
    double CurrentNo = 0; // the key the caller holds now, for positioning (0: none)
};

// What was chosen.
struct TPickResult
{
    double Key = 0;
    QString Name;
    QString Code; // Country: CTRY_CODE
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
// Creates the kind's picker, shows it and frees it.
bool RunPicker(TPickerKind kind, const TPickRequest& request, TPickResult& result);

// Writes a text into any text control: a line edit, label, text edit, plain text edit, editable
// combo box or button. A null control is ignored.
void SetControlText(QWidget* control, const QString& text);
QString ControlText(const QWidget* control);
