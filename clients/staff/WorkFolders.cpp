/*
 * Builds a group box with two folder rows, for templates and for documents, and hands the box and
 * both edits back to the caller. One local lambda makes both rows, so they share the same
 * behaviour. A chosen folder goes straight into the edited record, and the form is marked as
 * changed.
 */
#include "clients/staff/WorkFolders.h"

#include "core/db/Query.h"
#include "core/shell/PreData.h"
#include "core/ui/BaseLibWindows.h"
#include "core/ui/EditorForm.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

TWorkFolders AddWorkFolders(TEditorForm* form, TQuery& udi, QWidget* parent,
                            const QString& fieldPrefix)
{
    auto* dirs = new QGroupBox(QStringLiteral("Рабочие папки "), parent);
    auto* df = new QFormLayout(dirs);
    const auto folderRow = [&](const char* editName, const char* buttonName, const QString& field,
                               bool templates) {
        auto* edit = new QLineEdit(dirs);
        edit->setObjectName(QLatin1String(editName));
        edit->setMaxLength(255);
        auto* row = new QHBoxLayout;
        row->addWidget(edit, 1);
        auto* button = new QPushButton(QStringLiteral("..."), dirs);
        button->setObjectName(QLatin1String(buttonName));
        row->addWidget(button);
        // The form is the context of the connection, so the handler goes away with it. The lambda
        // keeps a reference to udi, which must outlive the form.
        QObject::connect(button, &QPushButton::clicked, form, [form, &udi, edit, field, templates] {
            TPreDM* pre = PreDM();
            QString folder;
            if (!ChooseDirectory(pre ? (templates ? pre->TemplatesDir : pre->DocsDir) : QString(),
                                 folder))
                return;
            edit->setText(folder);
            // The field is written here too, so the choice does not depend on how the caller binds
            // the edit.
            udi.FieldByName(field).SetValue(folder);
            form->SetChanged(true);
        });
        return std::pair{edit, row};
    };
    const auto [dot, dotRow] =
        folderRow("DirDotE", "DirDotBtn", fieldPrefix + QStringLiteral("DIR_DOT"), true);
    const auto [doc, docRow] =
        folderRow("DirDocE", "DirDocBtn", fieldPrefix + QStringLiteral("DIR_DOC"), false);
    df->addRow(QStringLiteral("Шаблоны:"), dotRow);
    df->addRow(QStringLiteral("Документы:"), docRow);
    return {dirs, dot, doc};
}
