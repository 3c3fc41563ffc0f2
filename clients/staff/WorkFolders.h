#pragma once

// The "Рабочие папки" group of the position editor and the staff member card: the templates and
// documents folders of the record, each with a "..." button that chooses a folder from the
// program's templates or documents folder and writes it into the edited record.

#include <QString>

class QGroupBox;
class QLineEdit;
class QWidget;
class TEditorForm;
class TQuery;

struct TWorkFolders
{
    QGroupBox* Group;
    QLineEdit* DirDotE; // templates: field <prefix>DIR_DOT
    QLineEdit* DirDocE; // documents: field <prefix>DIR_DOC
};

// `fieldPrefix` is the record's column prefix ("POS_", "PER_"); the edits are left for the
// caller to bind.
TWorkFolders AddWorkFolders(TEditorForm* form, TQuery& udi, QWidget* parent,
                            const QString& fieldPrefix);
