#pragma once

// Building blocks the settings editors share: lookup lists over a dictionary, the payment-method
// list that keeps method 121 from users without the right to see it, number edits, a key shown by
// its name with a picker button, and folder and file rows.

#include <QComboBox>
#include <QString>
#include <QVariant>

#include <functional>

class QFormLayout;
class QGroupBox;
class QBoxLayout;
class QHBoxLayout;
class QTabWidget;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;
class TEditorForm;
class TQuery;

// A drop-down list of (key, name) rows of a dictionary; the key is the item's data.
class TLookupCombo : public QComboBox
{
    Q_OBJECT
public:
    // `sql` selects the key and the name, in that order.
    TLookupCombo(const QString& sql, QWidget* parent = nullptr);
    // Reads the rows again, keeping the current key.
    void Reload();

private:
    QString FSql;
};

// The payment-method list: while a user without right 100000 has it dropped down, method 121 is
// not offered; the full list is back once the list is closed.
class TPmtCombo : public TLookupCombo
{
    Q_OBJECT
public:
    // `without121`: the list never offers method 121 (the cashless method of the general
    // settings).
    explicit TPmtCombo(QWidget* parent = nullptr, bool without121 = false);
    void showPopup() override;
    void hidePopup() override;
    // Whether the row of method 121 is hidden in the list now.
    bool RestrictedHidden() const;

private:
    void SetRestrictedHidden(bool hidden);
};

// A number typed into a line edit: digits, a sign and a decimal comma or point (empty stores
// NULL).
QLineEdit* NumberEdit(QWidget* parent, const QString& name, bool integer);

// Writes a value into the edited record and the widget that shows it, and marks the editor
// changed (a picker, a file or folder button).
void SetEditedValue(TEditorForm* form, TQuery& query, const QString& field, const QVariant& value);

// A key of the record shown by its name: a read-only edit and a "..." button that runs `pick`.
struct TKeyRow
{
    QLineEdit* Name;
    QPushButton* Button;
};
TKeyRow AddKeyRow(QFormLayout* layout, QWidget* parent, const QString& label, const QString& name,
                  std::function<void()> pick);

// The name of a key by a statement with one parameter :No ("" for 0 or no row).
QString NameOfKey(const QString& sql, double key);

// A folder row: the edit bound to the field and a "..." button with the folder chooser, which
// stores the folder with a trailing separator.
QLineEdit* AddFolderRow(TEditorForm* form, TQuery* udi, QFormLayout* layout, QWidget* parent,
                        const QString& label, const QString& name, const QString& field);
// A file row: the file dialog starts in `startDir()` (none: the current value's folder); with
// `nameOnly` only the file name is stored, else the full path.
QLineEdit* AddFileRow(TEditorForm* form, TQuery* udi, QFormLayout* layout, QWidget* parent,
                      const QString& label, const QString& name, const QString& field,
                      std::function<QString()> startDir, bool nameOnly);

// Layout pieces of the settings editors' pages.
namespace SettingsUi {
// A page of the editor's tabs, named for localisation.
QWidget* Page(QTabWidget* pages, const QString& title, const QString& name);
QGroupBox* Group(const QString& title, QWidget* parent);
// A named line edit; a positive `maxLength` limits what can be typed.
QLineEdit* Edit(QWidget* parent, const QString& name, int maxLength = 0);
// The edit with its unit of measure after it.
QHBoxLayout* WithUnit(QWidget* edit, const QString& unit);
} // namespace SettingsUi

// The "База данных RVG (внешняя БД)" group of both settings editors: the RVG folder and the link's
// alias, table and field names, bound to the fields `prefix` + "RVG_..." ("PRE_" or "OPT_").
// The group is added to `into`, the layout of `page`; returns the group's form layout, for the
// rows an editor adds of its own.
QFormLayout* AddRvgGroup(TEditorForm* form, TQuery* udi, QWidget* page, QBoxLayout* into,
                         const QString& prefix, const QString& tableLabel);
