#pragma once

#include "core/db/ColumnWidths.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QPlainTextEdit;
class QSpinBox;
class QTextEdit;
class QWidget;
class TQuery;

// Ties plain Qt widgets to the fields of a live query, both ways: Load() shows the current
// record; each edit the user makes is written to the record buffer at once (the query must be in
// edit or insert state, as the edit protocol leaves it), and sets the "changed" mark that the
// editor's OK and Cancel read.
//
// Every text field takes its maximum length from its column's width (ColumnTextWidth of the
// query's update table): a line edit or editable combo box cannot take more, and CheckTextWidths
// stops a longer text (a plain text edit, a value written in by the program) before the record
// is stored, naming the width and keeping the editor open.
//
// A numeric column is written only as a number: what is typed into a text field bound to one
// (a line edit, a memo, an editable combo box storing its text) is parsed by the one number parser
// (a comma or a point; an empty text is NULL; a column of whole numbers takes only a whole number).
// A text that is no number is never written: the field keeps its value and CheckTextWidths refuses
// OK with "\"...\" не является числом.", focusing the field. The same rule for a line edit that no
// binder fills (an editor over a record struct): it takes no more than the column holds, or the
// longer text already stored.
void LimitToColumn(QLineEdit* edit, const QString& table, const QString& column);

// A masked edit (a date's "__.__.____") keeps its caret where typing can go on: entered by the
// keyboard or a click past what is typed, the caret goes to the first empty position of the mask
// (the start of an empty field), not after the mask's last character. A click inside what is
// typed, or a selection, stays where the user put it. BindDate gives it to every date it binds.
void KeepCaretInMask(QLineEdit* edit);

class TFieldBinder : public QObject
{
    Q_OBJECT
public:
    explicit TFieldBinder(QObject* parent = nullptr);

    // Binding calls; each returns the binder for chaining.
    TFieldBinder& Bind(QLineEdit* edit, TQuery* query, const QString& field);
    // A masked date edit ("dd.MM.yyyy"); an empty mask stores NULL, a bad date is refused by
    // ValidateDateEdit before the store.
    TFieldBinder& BindDate(QLineEdit* edit, TQuery* query, const QString& field);
    // A combo box whose items carry the stored value as item data (a lookup key); with
    // `storeText` the item's text itself is stored. A stored key the list does not hold shows
    // as no choice and is never stored over with NULL: it stays until the user picks an item.
    TFieldBinder& Bind(QComboBox* combo, TQuery* query, const QString& field,
                       bool storeText = false);
    // A check box storing `checked` or `unchecked` (1/0, "Да"/"Нет", ...).
    TFieldBinder& Bind(QCheckBox* box, TQuery* query, const QString& field,
                       const QVariant& checked = 1, const QVariant& unchecked = 0);
    TFieldBinder& Bind(QSpinBox* spin, TQuery* query, const QString& field);
    TFieldBinder& Bind(QDoubleSpinBox* spin, TQuery* query, const QString& field);
    TFieldBinder& Bind(QPlainTextEdit* edit, TQuery* query, const QString& field);
    // Rich text, stored through the given codec pair (document <-> field value); plain text when
    // none is given.
    using TRichWrite = std::function<QVariant(const QTextEdit*)>;
    using TRichRead = std::function<void(const QVariant&, QTextEdit*)>;
    TFieldBinder& Bind(QTextEdit* edit, TQuery* query, const QString& field,
                       TRichRead read = nullptr, TRichWrite write = nullptr);

    // Shows the current record in every bound widget; clears the changed mark.
    void Load();
    // Writes every bound widget into the record buffer (done on each edit already; call it before
    // a post to be sure nothing typed is pending).
    void Store();

    // True when every bound text that was changed fits its column and every text typed into a
    // numeric field is a number; otherwise shows why, focuses the field and returns false. A
    // longer text that was stored before and left as it is passes.
    bool CheckTextWidths();

    // The text fields bound to numeric columns (Whole: a column of whole numbers).
    struct TBoundField
    {
        QPointer<QWidget> Widget;
        TQuery* Query;
        QString Field;
        bool Whole;
    };
    std::vector<TBoundField> NumericTextFields() const;

    bool Changed() const { return FChanged; }
    void SetChanged(bool changed);

Q_SIGNALS:
    void ChangedSet();

private:
    struct TBinding
    {
        QPointer<QWidget> Widget;
        TQuery* Query;
        QString Field;
        std::function<void(const QVariant&)> Show;
        std::function<QVariant()> Read;
        QVariant Loaded;    // the value Load showed
        bool Typed = false; // the widget gives a typed text (a line edit, a memo, ...)
    };
    TFieldBinder& Add(QWidget* widget, TQuery* query, const QString& field,
                      std::function<void(const QVariant&)> show, std::function<QVariant()> read,
                      bool typed = false);
    // A typed text bound to a numeric column of the query's update table: the column's kind.
    static TColumnNumber Numeric(const TBinding& binding);
    // What the widget holds as the field's value: for a numeric column the typed text parsed
    // (empty NULL), none when it is no number.
    static std::optional<QVariant> ValueOf(const TBinding& binding);
    void Edited(const TBinding& binding);
    // Gives a line edit (or an editable combo box's) the width of its column.
    static void LimitLength(const TBinding& binding, const QVariant& shown);

    std::vector<TBinding> FBindings;
    bool FChanged = false;
    bool FLoading = false;
};
