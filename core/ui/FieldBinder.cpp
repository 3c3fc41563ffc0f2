#include "core/ui/FieldBinder.h"

#include "core/db/ColumnWidths.h"
#include "core/db/NumberText.h"
#include "core/db/Query.h"
#include "core/db/QueryModel.h"
#include "core/lib/BaseLib.h"
#include "core/ui/Dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTextEdit>
#include <QTimer>

namespace {

// A binding whose widget lives and whose record is being edited or inserted.
bool EditsRecord(const QWidget* widget, const TQuery* query)
{
    if (!widget || !query)
        return false;
    const auto state = query->State();
    return state == TQuery::TState::Edit || state == TQuery::TState::Insert;
}

// What a text field bound to a numeric column means: an empty text NULL, a number by the one
// parser; none when the text is no number.
std::optional<QVariant> NumberOfText(const QVariant& typed, TColumnNumber kind)
{
    const QString text = typed.toString();
    if (text.trimmed().isEmpty())
        return QVariant();
    if (const std::optional<double> number = ColumnNumberOfText(text, kind == TColumnNumber::Whole))
        return QVariant(*number);
    return std::nullopt;
}

// The item of a lookup list whose key is the value; -1 when the list does not hold it.
int ItemOf(const QComboBox* combo, const QVariant& value)
{
    const QString key = TQueryModel::DisplayText(value);
    for (int k = 0; k < combo->count(); ++k)
        if (TQueryModel::DisplayText(combo->itemData(k)) == key)
            return k;
    return -1;
}

} // namespace

TFieldBinder::TFieldBinder(QObject* parent) : QObject(parent) {}

TFieldBinder& TFieldBinder::Add(QWidget* widget, TQuery* query, const QString& field,
                                std::function<void(const QVariant&)> show,
                                std::function<QVariant()> read, bool typed)
{
    FBindings.push_back({widget, query, field, std::move(show), std::move(read), {}, typed});
    return *this;
}

TColumnNumber TFieldBinder::Numeric(const TBinding& b)
{
    return b.Typed && b.Query ? NumericColumn(b.Query->UpdateTable(), b.Field)
                              : TColumnNumber::None;
}

std::optional<QVariant> TFieldBinder::ValueOf(const TBinding& b)
{
    const QVariant v = b.Read();
    const TColumnNumber kind = Numeric(b);
    return kind != TColumnNumber::None ? NumberOfText(v, kind) : std::optional<QVariant>(v);
}

std::vector<TFieldBinder::TBoundField> TFieldBinder::NumericTextFields() const
{
    std::vector<TBoundField> fields;
    for (const TBinding& b : FBindings)
        if (b.Widget && Numeric(b) != TColumnNumber::None)
            fields.push_back({b.Widget, b.Query, b.Field, Numeric(b) == TColumnNumber::Whole});
    return fields;
}

void TFieldBinder::SetChanged(bool changed)
{
    FChanged = changed;
    if (changed)
        Q_EMIT ChangedSet();
}

void TFieldBinder::Edited(const TBinding& b)
{
    if (FLoading || !b.Widget || !b.Query)
        return;
    const auto state = b.Query->State();
    // A text that is no number leaves a numeric field as it was; OK refuses it
    // (CheckTextWidths).
    if (state == TQuery::TState::Edit || state == TQuery::TState::Insert)
        if (const std::optional<QVariant> v = ValueOf(b))
            b.Query->FieldByName(b.Field).SetValue(*v);
    SetChanged(true);
}

void TFieldBinder::LimitLength(const TBinding& b, const QVariant& shown)
{
    QLineEdit* edit = qobject_cast<QLineEdit*>(b.Widget.data());
    if (auto* combo = qobject_cast<QComboBox*>(b.Widget.data()))
        edit = combo->lineEdit();
    if (!edit || !edit->inputMask().isEmpty())
        return;
    const int width = ColumnTextWidth(b.Query->UpdateTable(), b.Field);
    if (width <= 0)
        return;
    // A longer text already stored (an embedded database does not hold to the widths) is shown
    // whole, not cut without a word; storing it is refused until the user shortens it.
    const int stored = shown.typeId() == QMetaType::QString ? int(shown.toString().size()) : 0;
    edit->setMaxLength(qMax(width, stored));
}

void LimitToColumn(QLineEdit* edit, const QString& table, const QString& column)
{
    if (const int width = ColumnTextWidth(table, column); width > 0)
        edit->setMaxLength(qMax(width, int(edit->text().size())));
}

void TFieldBinder::Load()
{
    FLoading = true;
    for (TBinding& b : FBindings) {
        if (!b.Widget || !b.Query)
            continue;
        const bool has = b.Query->Active() && b.Query->HasField(b.Field);
        const QVariant value = has ? b.Query->FieldByName(b.Field).Value() : QVariant();
        if (has)
            LimitLength(b, value);
        b.Loaded = value;
        b.Show(value);
    }
    FLoading = false;
    FChanged = false;
}

void TFieldBinder::Store()
{
    for (const TBinding& b : FBindings) {
        if (!EditsRecord(b.Widget, b.Query))
            continue;
        const TField f = b.Query->FieldByName(b.Field);
        const std::optional<QVariant> value = ValueOf(b);
        if (!value)
            continue; // no number: refused by CheckTextWidths
        const QVariant& v = *value;
        // Write only what differs, so that storing does not mark an untouched record. Stored
        // documents all show as "(BLOB)", so they are compared by their bytes; numbers by value
        // (a number once kept as text, "4,5", is the same number).
        const QVariant old = f.Value();
        const bool blob =
            old.typeId() == QMetaType::QByteArray || v.typeId() == QMetaType::QByteArray;
        const std::optional<QVariant> oldNumber =
            Numeric(b) != TColumnNumber::None
                ? NumberOfText(TQueryModel::DisplayText(old), TColumnNumber::Number)
                : std::nullopt;
        const bool differs =
            blob        ? (old.isNull() != v.isNull() || old.toByteArray() != v.toByteArray())
            : oldNumber ? oldNumber->isNull() != v.isNull() || oldNumber->toDouble() != v.toDouble()
                        : TQueryModel::DisplayText(old) != TQueryModel::DisplayText(v);
        if (differs)
            f.SetValue(v);
    }
}

bool TFieldBinder::CheckTextWidths()
{
    for (const TBinding& b : FBindings) {
        if (!EditsRecord(b.Widget, b.Query) || Numeric(b) == TColumnNumber::None || ValueOf(b))
            continue;
        // A fraction where whole numbers are kept is named as such.
        const QString text = b.Read().toString();
        ShowError(NotANumberMessage(text, Numeric(b) == TColumnNumber::Whole &&
                                              TextToFloat(text).has_value()));
        if (b.Widget->isVisible())
            b.Widget->setFocus();
        return false;
    }
    for (const TBinding& b : FBindings) {
        if (!EditsRecord(b.Widget, b.Query))
            continue;
        const QVariant v =
            b.Query->HasField(b.Field) ? b.Query->FieldByName(b.Field).Value() : b.Read();
        const int width = ColumnTextWidth(b.Query->UpdateTable(), b.Field);
        if (width <= 0 || v.typeId() != QMetaType::QString || v.toString().size() <= width ||
            v == b.Loaded)
            continue;
        ShowError(TextTooLongMessage(width));
        if (b.Widget->isVisible())
            b.Widget->setFocus();
        return false;
    }
    return true;
}

TFieldBinder& TFieldBinder::Bind(QLineEdit* edit, TQuery* query, const QString& field)
{
    Add(
        edit, query, field,
        [edit](const QVariant& v) { edit->setText(TQueryModel::DisplayText(v)); },
        [edit]() -> QVariant { return edit->text(); }, true);
    const size_t i = FBindings.size() - 1;
    connect(edit, &QLineEdit::textEdited, this, [this, i] { Edited(FBindings[i]); });
    return *this;
}

namespace {

// The caret of a masked edit at its first empty position when the user left it past it.
class TMaskCaret : public QObject
{
public:
    explicit TMaskCaret(QLineEdit* edit) : QObject(edit), FEdit(edit)
    {
        setObjectName(QStringLiteral("KvMaskCaret"));
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == FEdit &&
            (event->type() == QEvent::FocusIn || event->type() == QEvent::MouseButtonRelease))
            // After the edit's own handling, which puts the caret where the click was (or at the
            // end for the keyboard's focus).
            QTimer::singleShot(0, this, [this] { Place(); });
        return false;
    }

private:
    void Place()
    {
        if (!FEdit || !FEdit->hasFocus() || FEdit->hasSelectedText() ||
            FEdit->inputMask().isEmpty())
            return;
        const QString blank = FEdit->inputMask().section(u';', 1, 1);
        const QChar blankChar = blank.isEmpty() ? QChar(u' ') : blank.at(0);
        const int first = int(FEdit->displayText().indexOf(blankChar));
        if (first >= 0 && FEdit->cursorPosition() > first)
            FEdit->setCursorPosition(first);
    }

    QPointer<QLineEdit> FEdit;
};

} // namespace

void KeepCaretInMask(QLineEdit* edit)
{
    if (!edit ||
        edit->findChild<QObject*>(QStringLiteral("KvMaskCaret"), Qt::FindDirectChildrenOnly))
        return;
    edit->installEventFilter(new TMaskCaret(edit));
}

TFieldBinder& TFieldBinder::BindDate(QLineEdit* edit, TQuery* query, const QString& field)
{
    if (edit->inputMask().isEmpty())
        edit->setInputMask(QStringLiteral("99.99.9999;_"));
    KeepCaretInMask(edit);
    Add(
        edit, query, field,
        [edit](const QVariant& v) {
            const QDate d = v.toDateTime().date();
            edit->setText(d.isValid() ? d.toString(QStringLiteral("dd.MM.yyyy")) : QString());
            // Typing starts at the mask's first position, wherever the focus comes from.
            edit->setCursorPosition(0);
        },
        [edit]() -> QVariant {
            const QDate d = ParseDateText(edit->text());
            return d.isValid() ? QVariant(d) : QVariant();
        });
    const size_t i = FBindings.size() - 1;
    connect(edit, &QLineEdit::textEdited, this, [this, i] { Edited(FBindings[i]); });
    // A text that is no date of years 1 to 9999 is refused where it is typed, not stored as an
    // empty date without a word.
    connect(edit, &QLineEdit::editingFinished, this, [this, edit, i] {
        if (!ValidateDateEdit(edit))
            Edited(FBindings[i]);
    });
    return *this;
}

TFieldBinder& TFieldBinder::Bind(QComboBox* combo, TQuery* query, const QString& field,
                                 bool storeText)
{
    Add(
        combo, query, field,
        [combo, storeText](const QVariant& v) {
            const int index =
                v.isNull() ? -1 : (storeText ? combo->findText(v.toString()) : ItemOf(combo, v));
            combo->setCurrentIndex(index);
            if (index < 0 && combo->isEditable())
                combo->setEditText(storeText ? v.toString() : QString());
        },
        [combo, storeText, query, field]() -> QVariant {
            if (storeText)
                return combo->currentText();
            if (combo->currentIndex() >= 0)
                return combo->currentData();
            // A stored value the list does not hold (one the user may not see, a code of another
            // kind) was never shown, so nothing chosen here replaces it: it stays as stored.
            if (query && query->Active() && query->HasField(field)) {
                const QVariant stored = query->FieldByName(field).Value();
                if (!stored.isNull() && ItemOf(combo, stored) < 0)
                    return stored;
            }
            return QVariant();
        },
        storeText);
    const size_t i = FBindings.size() - 1;
    connect(combo, &QComboBox::activated, this, [this, i] { Edited(FBindings[i]); });
    if (combo->isEditable() && storeText)
        connect(combo, &QComboBox::editTextChanged, this, [this, i] { Edited(FBindings[i]); });
    return *this;
}

TFieldBinder& TFieldBinder::Bind(QCheckBox* box, TQuery* query, const QString& field,
                                 const QVariant& checked, const QVariant& unchecked)
{
    Add(
        box, query, field,
        [box, checked](const QVariant& v) {
            box->setChecked(!v.isNull() &&
                            TQueryModel::DisplayText(v) == TQueryModel::DisplayText(checked));
        },
        [box, checked, unchecked]() -> QVariant { return box->isChecked() ? checked : unchecked; });
    const size_t i = FBindings.size() - 1;
    connect(box, &QCheckBox::clicked, this, [this, i] { Edited(FBindings[i]); });
    return *this;
}

TFieldBinder& TFieldBinder::Bind(QSpinBox* spin, TQuery* query, const QString& field)
{
    Add(
        spin, query, field, [spin](const QVariant& v) { spin->setValue(v.toInt()); },
        [spin]() -> QVariant { return spin->value(); });
    const size_t i = FBindings.size() - 1;
    connect(spin, &QSpinBox::valueChanged, this, [this, i] { Edited(FBindings[i]); });
    return *this;
}

TFieldBinder& TFieldBinder::Bind(QDoubleSpinBox* spin, TQuery* query, const QString& field)
{
    Add(
        spin, query, field, [spin](const QVariant& v) { spin->setValue(v.toDouble()); },
        [spin]() -> QVariant { return spin->value(); });
    const size_t i = FBindings.size() - 1;
    connect(spin, &QDoubleSpinBox::valueChanged, this, [this, i] { Edited(FBindings[i]); });
    return *this;
}

TFieldBinder& TFieldBinder::Bind(QPlainTextEdit* edit, TQuery* query, const QString& field)
{
    Add(
        edit, query, field, [edit](const QVariant& v) { edit->setPlainText(v.toString()); },
        [edit]() -> QVariant { return edit->toPlainText(); }, true);
    const size_t i = FBindings.size() - 1;
    connect(edit, &QPlainTextEdit::textChanged, this, [this, i] { Edited(FBindings[i]); });
    return *this;
}

TFieldBinder& TFieldBinder::Bind(QTextEdit* edit, TQuery* query, const QString& field,
                                 TRichRead read, TRichWrite write)
{
    auto show = read ? std::function<void(const QVariant&)>(
                           [edit, read](const QVariant& v) { read(v, edit); })
                     : std::function<void(const QVariant&)>(
                           [edit](const QVariant& v) { edit->setPlainText(v.toString()); });
    auto get =
        write ? std::function<QVariant()>([edit, write] { return write(edit); })
              : std::function<QVariant()>([edit]() -> QVariant { return edit->toPlainText(); });
    Add(edit, query, field, std::move(show), std::move(get), !write);
    const size_t i = FBindings.size() - 1;
    connect(edit, &QTextEdit::textChanged, this, [this, i] { Edited(FBindings[i]); });
    return *this;
}
