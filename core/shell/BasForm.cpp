/*
 * Builds the dialog that edits one correspondent base and closes it with result 1 once code and
 * name are filled in. The constructor creates the widgets and ties five edits to query columns
 * through Binder(). A folder picked with a "..." button is also written to its column directly.
 * OKBtnClick stores the bound edits first and checks them afterwards. When UdiDM() gives null,
 * FUdi is null as well and the form opens with nothing bound.
 */
#include "core/shell/BasForm.h"

#include "core/db/Query.h"
#include "core/lib/BaseLib.h"
#include "core/lib/Localization.h"
#include "core/lib/UdiData.h"
#include "core/shell/SettingsWidgets.h"
#include "core/ui/BaseLibWindows.h"
#include "core/ui/DialogButtons.h"
#include "core/ui/Dialogs.h"
#include "core/ui/FieldBinder.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TBasForm::TBasForm(QWidget* parent)
    : TEditorForm(parent), FUdi(UdiDM() ? &UdiDM()->Query(QStringLiteral("UdiBasQuery")) : nullptr)
{
    setObjectName(QStringLiteral("BasForm"));
    setWindowTitle(QStringLiteral("База - корреспондент"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    layout->addLayout(form);
    const auto edit = [this](const char* name) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        return e;
    };
    NoE = edit("NoE");
    NoE->setReadOnly(true);
    CodeE = edit("CodeE");
    CodeE->setMaxLength(32);
    NameE = edit("NameE");
    NameE->setMaxLength(128);
    form->addRow(QStringLiteral("ID:"), NoE);
    form->addRow(QStringLiteral("Код:"), CodeE);
    form->addRow(QStringLiteral("Наименование:"), NameE);
    const auto folder = [this, form](const QString& label, QLineEdit*& target, const char* name,
                                     const QString& field) {
        auto* row = new QHBoxLayout;
        target = new QLineEdit(this);
        target->setObjectName(QLatin1String(name));
        auto* button = new QPushButton(QStringLiteral("..."), this);
        // The button is named after its edit: "ExpDirE" gives "ExpDirEBtn".
        button->setObjectName(QLatin1String(name) + QStringLiteral("Btn"));
        button->setMaximumWidth(32);
        row->addWidget(target, 1);
        row->addWidget(button);
        form->addRow(label, row);
        // The click handler runs long after this lambda has returned, so it keeps the edit's
        // pointer and the column name by value.
        QLineEdit* e = target;
        connect(button, &QPushButton::clicked, this, [this, e, field] {
            QString chosen;
            if (!ChooseDirectory(e->text(), chosen) || !FUdi)
                return;
            e->setText(chosen);
            // setText does not emit textEdited, so the picked folder is handed to the query field
            // explicitly.
            SetEditedValue(this, *FUdi, field, chosen);
        });
    };
    folder(QStringLiteral("Стек экспорта:"), ExpDirE, "ExpDirE", QStringLiteral("BAS_EXP_DIR"));
    folder(QStringLiteral("Стек импорта:"), ImpDirE, "ImpDirE", QStringLiteral("BAS_IMP_DIR"));
    if (FUdi) {
        Binder()
            .Bind(NoE, FUdi, QStringLiteral("BAS_NO"))
            .Bind(CodeE, FUdi, QStringLiteral("BAS_CODE"))
            .Bind(NameE, FUdi, QStringLiteral("BAS_NAME"))
            .Bind(ExpDirE, FUdi, QStringLiteral("BAS_EXP_DIR"))
            .Bind(ImpDirE, FUdi, QStringLiteral("BAS_IMP_DIR"));
    }
    const TOkCancelButtons buttons = AddOkCancelRow(this, layout);
    OKBtn = buttons.Ok;
    CancelBtn = buttons.Cancel;
    connect(OKBtn, &QPushButton::clicked, this, &TBasForm::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &TBasForm::CancelBtnClick);
    resize(480, 220);
    LocalizeForm(this);
}

void TBasForm::OKBtnClick()
{
    // Store comes before both checks; a failed check returns before done, which leaves the dialog
    // open with the typed text.
    Binder().Store();
    if (!Binder().CheckTextWidths())
        return;
    // Blanks alone count as empty, because the texts are trimmed before the test.
    if (NameE->text().trimmed().isEmpty() || CodeE->text().trimmed().isEmpty()) {
        ShowWarning(RequiredText);
        return;
    }
    done(1);
}
