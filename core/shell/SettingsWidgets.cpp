/*
 * Builds the input rows of the settings editors and ties them to the edited record. The lookup
 * lists run their own query on the main database and carry the key as item data. The folder and
 * file rows pair an edit with a button, bind the edit to a field through the form's binder, and
 * let the button store its choice through SetEditedValue. AddRvgGroup stacks such bound rows into
 * one group whose field names share a prefix. Nothing is deleted by hand here, since the widgets
 * belong to their Qt parents and layouts.
 */
#include "core/shell/SettingsWidgets.h"

#include "core/db/Query.h"
#include "core/db/QueryModel.h"
#include "core/db/SharedQueries.h"
#include "core/shell/UserRights.h"
#include "core/ui/BaseLibWindows.h"
#include "core/ui/Dialogs.h"
#include "core/ui/EditorForm.h"
#include "core/ui/FieldBinder.h"
#include "core/ui/PmtSel.h"

#include <QBoxLayout>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTabWidget>

TLookupCombo::TLookupCombo(const QString& sql, QWidget* parent) : QComboBox(parent), FSql(sql)
{
    Reload();
}

void TLookupCombo::Reload()
{
    // The key has to be taken before clear() drops the items that hold it; the loop at the end
    // looks for it among the new rows.
    const QVariant current = currentData();
    clear();
    // Without a main database the list is left empty.
    if (!MainDatabase())
        return;
    TQuery q(MainDatabase());
    q.SetSql(FSql);
    q.Open();
    for (; !q.Eof(); q.Next())
        addItem(q.Fields(1).AsString(), q.Fields(0).Value());
    q.Close();
    int index = -1;
    // Keys are compared by their display text, and the first match ends the loop. With no earlier
    // key, as on the first load, or with a key whose row is gone, index stays -1.
    for (int k = 0; k < count() && index < 0 && !current.isNull(); ++k)
        if (TQueryModel::DisplayText(itemData(k)) == TQueryModel::DisplayText(current))
            index = k;
    // Adding the first item to an empty combo box makes Qt select it, so -1 must be set explicitly
    // to show that nothing is chosen.
    setCurrentIndex(index);
}

// The choice is built into the statement that the base class keeps, so a later Reload leaves
// method 121 out as well.
TPmtCombo::TPmtCombo(QWidget* parent, bool without121)
    : TLookupCombo(without121 ? QStringLiteral("select PMT_NO, PMT_NAME from PAYMETHODS "
                                               "where PMT_NO <> 121 order by PMT_NAME")
                              : QStringLiteral("select PMT_NO, PMT_NAME from PAYMETHODS "
                                               "order by PMT_NAME"),
                   parent)
{}

// The row is hidden in the popup's view only; the item stays in the model. Indexes and item data
// do not shift, and a record that already holds this method still shows its name.
void TPmtCombo::SetRestrictedHidden(bool hidden)
{
    auto* list = qobject_cast<QListView*>(view());
    if (!list)
        return;
    for (int k = 0; k < count(); ++k)
        if (itemData(k).toDouble() == TPmtSelForm::RestrictedMethod)
            list->setRowHidden(k, hidden);
}

// Also false when the list has no row for the method, as with `without121`.
bool TPmtCombo::RestrictedHidden() const
{
    auto* list = qobject_cast<QListView*>(view());
    for (int k = 0; list && k < count(); ++k)
        if (itemData(k).toDouble() == TPmtSelForm::RestrictedMethod)
            return list->isRowHidden(k);
    return false;
}

void TPmtCombo::showPopup()
{
    // The right is asked at each opening, and the row is hidden before the base class puts the
    // list on the screen.
    SetRestrictedHidden(!HasUserFunction(TPmtSelForm::AllMethodsRight));
    QComboBox::showPopup();
}

void TPmtCombo::hidePopup()
{
    QComboBox::hidePopup();
    SetRestrictedHidden(false);
}

// Up to twelve digits may stand before the mark and six after it. Each part of the pattern is
// optional, so an empty edit is acceptable; "-12,5" passes as a fraction, while "1e5" cannot be
// typed.
QLineEdit* NumberEdit(QWidget* parent, const QString& name, bool integer)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    // A fraction takes a comma or a point, as the binder's number parser does: a comma refused
    // here would turn "12,5" into 125.
    const QString pattern =
        integer ? QStringLiteral("-?\\d{0,12}") : QStringLiteral("-?\\d{0,12}([.,]\\d{0,6})?");
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(pattern), edit));
    edit->setMaximumWidth(120);
    return edit;
}

// The field takes the value only while the query is in the Edit or Insert state; the editor is
// marked changed in either case. The visible text is not touched here, so the folder and file
// buttons set it themselves before the call.
void SetEditedValue(TEditorForm* form, TQuery& query, const QString& field, const QVariant& value)
{
    const auto state = query.State();
    if (state == TQuery::TState::Edit || state == TQuery::TState::Insert)
        query.FieldByName(field).SetValue(value);
    form->SetChanged(true);
}

// The row widget owns the edit and the button, so the returned pointers live as long as it does.
// It is also the context of the connection: once the row is gone, `pick` is not called. The edit
// starts empty, and the caller fills it with the name.
TKeyRow AddKeyRow(QFormLayout* layout, QWidget* parent, const QString& label, const QString& name,
                  std::function<void()> pick)
{
    auto* row = new QWidget(parent);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    TKeyRow r;
    r.Name = new QLineEdit(row);
    r.Name->setObjectName(name);
    r.Name->setReadOnly(true);
    r.Button = new QPushButton(QStringLiteral("..."), row);
    r.Button->setObjectName(name + QStringLiteral("Btn"));
    r.Button->setMaximumWidth(32);
    QObject::connect(r.Button, &QPushButton::clicked, row, std::move(pick));
    h->addWidget(r.Name, 1);
    h->addWidget(r.Button);
    layout->addRow(label, row);
    return r;
}

// A key of 0 means that nothing is chosen and costs no query. A key without a row and a missing
// database give the same empty string, so the caller cannot tell these cases apart.
QString NameOfKey(const QString& sql, double key)
{
    if (key == 0 || !MainDatabase())
        return {};
    TQuery q(MainDatabase());
    q.SetSql(sql);
    q.SetParam(QStringLiteral("No"), key);
    q.Open();
    const QString name = q.Eof() ? QString() : q.Fields(0).AsString();
    q.Close();
    return name;
}

// A folder row: the edit bound to the field and a button with the folder chooser.
QLineEdit* AddFolderRow(TEditorForm* form, TQuery* udi, QFormLayout* layout, QWidget* parent,
                        const QString& label, const QString& name, const QString& field)
{
    auto* row = new QWidget(parent);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    auto* edit = new QLineEdit(row);
    edit->setObjectName(name);
    auto* button = new QPushButton(QStringLiteral("..."), row);
    button->setObjectName(name + QStringLiteral("Btn"));
    button->setMaximumWidth(32);
    h->addWidget(edit, 1);
    h->addWidget(button);
    layout->addRow(label, row);
    form->Binder().Bind(edit, udi, field);
    // The lambda copies the pointers, not the objects, so `udi` must live as long as the form can
    // be clicked. With the form as context, the connection ends when the form is destroyed.
    QObject::connect(button, &QPushButton::clicked, form, [=] {
        QString folder;
        if (!ChooseDirectory(edit->text(), folder))
            return;
        edit->setText(folder);
        SetEditedValue(form, *udi, field, folder);
    });
    return edit;
}

// A file row: the file dialog starts in `startDir` ("" for the current value's folder); only the
// file name is stored when `nameOnly`.
QLineEdit* AddFileRow(TEditorForm* form, TQuery* udi, QFormLayout* layout, QWidget* parent,
                      const QString& label, const QString& name, const QString& field,
                      std::function<QString()> startDir, bool nameOnly)
{
    auto* row = new QWidget(parent);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    auto* edit = new QLineEdit(row);
    edit->setObjectName(name);
    auto* button = new QPushButton(QStringLiteral("..."), row);
    button->setObjectName(name + QStringLiteral("Btn"));
    button->setMaximumWidth(32);
    h->addWidget(edit, 1);
    h->addWidget(button);
    layout->addRow(label, row);
    form->Binder().Bind(edit, udi, field);
    QObject::connect(button, &QPushButton::clicked, form, [=] {
        // A bare file name, as stored with `nameOnly`, resolves against the current directory, so
        // such a row needs `startDir` to open in a folder of its own.
        const QString dir = startDir ? startDir() : QFileInfo(edit->text()).absolutePath();
        const QString chosen =
            Dialogs().OpenFileName(QString(), dir, QStringLiteral("Все файлы (*)"));
        // An empty name leaves both the edit and the field as they were.
        if (chosen.isEmpty())
            return;
        // With `nameOnly` a choice of "/data/img/logo.png" is stored as "logo.png".
        const QString value = nameOnly ? QFileInfo(chosen).fileName() : chosen;
        edit->setText(value);
        SetEditedValue(form, *udi, field, value);
    });
    return edit;
}

namespace SettingsUi {

QWidget* Page(QTabWidget* pages, const QString& title, const QString& name)
{
    auto* page = new QWidget(pages);
    page->setObjectName(name);
    pages->addTab(page, title);
    return page;
}

QGroupBox* Group(const QString& title, QWidget* parent)
{
    return new QGroupBox(title, parent);
}

QLineEdit* Edit(QWidget* parent, const QString& name, int maxLength)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    if (maxLength > 0)
        e->setMaxLength(maxLength);
    return e;
}

// The layout and its label have no parent until the caller adds the layout to that of a widget.
QHBoxLayout* WithUnit(QWidget* edit, const QString& unit)
{
    auto* h = new QHBoxLayout;
    h->addWidget(edit);
    h->addWidget(new QLabel(unit));
    h->addStretch();
    return h;
}

} // namespace SettingsUi

QFormLayout* AddRvgGroup(TEditorForm* form, TQuery* udi, QWidget* page, QBoxLayout* into,
                         const QString& prefix, const QString& tableLabel)
{
    QGroupBox* rvg = SettingsUi::Group(QStringLiteral("База данных RVG (внешняя БД) "), page);
    auto* f = new QFormLayout(rvg);
    AddFolderRow(form, udi, f, rvg, QStringLiteral("Директория RVG (BDE):"),
                 QStringLiteral("RvgDirE"), prefix + QStringLiteral("RVG_DIR"));
    struct TRow
    {
        QString Label;
        const char* Suffix;
    };
    // The suffix makes both names: with the prefix "PRE_", "KEY_NAME" gives the edit
    // "RvgKEY_NAMEE" bound to the field "PRE_RVG_KEY_NAME". Changing a suffix therefore changes
    // the column that is read and written.
    for (const TRow& r : {TRow{QStringLiteral("Псевдоним базы данных RVG (BDE):"), "ALIAS_NAME"},
                          TRow{tableLabel, "PATS_TABLE"},
                          TRow{QStringLiteral("Имя поля УНИКАЛЬНЫЙ НОМЕР:"), "KEY_NAME"},
                          TRow{QStringLiteral("Имя поля ФАМИЛИЯ:"), "LAS_NAME"},
                          TRow{QStringLiteral("Имя поля ИМЯ:"), "FIR_NAME"},
                          TRow{QStringLiteral("Имя поля ОТЧЕСТВО:"), "SEC_NAME"},
                          TRow{QStringLiteral("Имя поля АДРЕС:"), "ADD_NAME"},
                          TRow{QStringLiteral("Имя поля ДАТА РОЖДЕНИЯ:"), "BIR_NAME"}}) {
        QLineEdit* e =
            SettingsUi::Edit(rvg, QStringLiteral("Rvg") + QLatin1String(r.Suffix) + u'E', 20);
        f->addRow(r.Label, e);
        form->Binder().Bind(e, udi, prefix + QStringLiteral("RVG_") + QLatin1String(r.Suffix));
    }
    into->addWidget(rvg);
    return f;
}
