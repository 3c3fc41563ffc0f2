#pragma once

// The base of the course line editors (a service, a material or a diagnosis line of the course
// module): the line's live query and its fields by name, the date's calendar button and the row of
// OK and "От&мена"; and the named edits and buttons their windows are built of.

#include "core/ui/EditorForm.h"

#include <functional>

class QLayout;
class QLineEdit;
class QPushButton;
class TLibDM;
class TOrdsDM;
class TQuery;

// A named edit, read-only when asked.
QLineEdit* OrdLineEdit(QWidget* parent, const char* name, bool readOnly = false);
// A named button with its hint, never the default button.
QPushButton* OrdLineButton(QWidget* parent, const char* name, const QString& text,
                           const QString& hint = QString());
// The person's full name; empty for none.
QString OrdPersonName(double perNo);

class TOrdLineForm : public TEditorForm
{
public:
    using TEditorForm::TEditorForm;

protected:
    // The course module the editor works on: its one instance unless the editor says otherwise.
    virtual TOrdsDM& Dm() const;
    // The edited line's live query.
    virtual TQuery& Q() const = 0;
    double Num(const char* field) const;
    // A field of the line set; once the line is loaded (FLoaded), a set marks the editor changed.
    void SetField(const char* field, const QVariant& value);
    // The calendar button fills the date edit bound to `field`; the date picked marks the editor
    // changed and becomes the module's date of the next line.
    void ConnectDateButton(QPushButton* button, QLineEdit* dateE, const char* field);
    // A code typed into the edit, looked up in the dictionaries by `lookup` as the user leaves the
    // edit; `found` has the key (0 for none) and the name. A code the editor shows itself
    // (unmodified, or before the line is loaded) is not looked up.
    using TCodeLookup = void (TLibDM::*)(const QString& code, double& key, QString& name);
    void OnCodeTyped(QLineEdit* codeE, TCodeLookup lookup,
                     const std::function<void(double key, const QString& name)>& found);
    // The window laid out: the grid above the row of "&OK" and "От&мена", `left` at the row's left
    // when given.
    void LayOutWithOkCancel(QLayout* grid, QWidget* left, QPushButton*& ok, QPushButton*& cancel);

    bool FLoaded = false;
};
