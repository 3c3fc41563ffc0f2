/*
 * Turns what the user does in a course line editor into field values of the line's query. SetField
 * writes a field by name and, while FLoaded is up, marks the editor changed; the date button
 * stores through the form's binder instead, and typed codes pass through a dictionary lookup to a
 * callback. A derived editor supplies Q() and must keep FLoaded down while it fills its own
 * widgets.
 */
#include "courses/lines/OrdLineForm.h"

#include "core/db/Query.h"
#include "core/lib/BaseLib.h"
#include "core/lib/LibData.h"
#include "core/ui/FieldBinder.h"
#include "core/ui/NamedWidgets.h"
#include "core/ui/PickDate.h"
#include "courses/data/OrdsData.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

QLineEdit* OrdLineEdit(QWidget* parent, const char* name, bool readOnly)
{
    return NamedLineEdit(parent, name, {}, readOnly);
}

QPushButton* OrdLineButton(QWidget* parent, const char* name, const QString& text,
                           const QString& hint)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    b->setToolTip(hint);
    // In a dialog Qt makes push buttons auto-default, so without this Enter in an edit could press
    // one.
    b->setAutoDefault(false);
    return b;
}

QString OrdPersonName(double perNo)
{
    if (perNo == 0)
        return QString();
    return SelectStr(QStringLiteral("select PER_FULL_NAME from PERSONS where PER_NO = :No"),
                     {{QStringLiteral("No"), perNo}});
}

TOrdsDM& TOrdLineForm::Dm() const
{
    return *OrdsDM();
}

double TOrdLineForm::Num(const char* field) const
{
    return Q().FieldByName(QLatin1String(field)).AsFloat();
}

void TOrdLineForm::SetField(const char* field, const QVariant& value)
{
    Q().FieldByName(QLatin1String(field)).SetValue(value);
    if (FLoaded)
        SetChanged(true);
}

void TOrdLineForm::ConnectDateButton(QPushButton* button, QLineEdit* dateE, const char* field)
{
    connect(button, &QPushButton::clicked, this, [this, dateE, field] {
        if (PickEditDate(dateE)) {
            // Stored first, because the module's LineDate is read back from the field and not from
            // the edit.
            Binder().Store();
            SetChanged(true);
            Dm().LineDate = Q().FieldByName(QLatin1String(field)).AsDate();
        }
    });
}

void TOrdLineForm::OnCodeTyped(QLineEdit* codeE, TCodeLookup lookup,
                               const std::function<void(double, const QString&)>& found)
{
    connect(codeE, &QLineEdit::editingFinished, this, [this, codeE, lookup, found] {
        // Typing sets the edit's modified flag and setText clears it, which tells a user's code
        // from a shown one.
        if (!FLoaded || !codeE->isModified())
            return;
        double key = 0;
        QString name;
        (LibDM()->*lookup)(codeE->text().trimmed(), key, name);
        // Runs for an unknown code too, so the callback must handle key 0.
        found(key, name);
    });
}

void TOrdLineForm::LayOutWithOkCancel(QLayout* grid, QWidget* left, QPushButton*& ok,
                                      QPushButton*& cancel)
{
    ok = OrdLineButton(this, "OKBtn", QStringLiteral("&OK"));
    cancel = OrdLineButton(this, "CancelBtn", QStringLiteral("От&мена"));
    auto* buttons = new QHBoxLayout;
    if (left)
        buttons->addWidget(left);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
}
