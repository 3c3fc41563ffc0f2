#pragma once

// The file storage in the database (FILES, linked to records by FILINN): importing a folder tree,
// linking a stored file to a record, and the paths the database names.

#include <QString>
#include <QStringList>

class TDatabase;

struct TImportResult
{
    int Stored = 0;
    QStringList Skipped; // files not stored (a name stored already, unreadable, refused)
};

// Stores every file of the folder tree (depth first, by name) with TLibDM::SaveFileData, without
// a question, on the main database; the wait window shows the folder being read. The source
// files are only read: their attributes stay as they are. Links to folders are not followed.
TImportResult ImportFolderToStorage(const QString& folder);

// Links a stored file to a record ("NOTE" for a medical record, ...).
void AddFileLink(const QString& recordKind, double recordKey, double fileKey);

// Skips `skip` leading components of a path (separated by "\" or "/"), keeps the component that
// follows and returns it from the 1-based position `start` on (0 or 1: the whole component).
QString GetPathPart(const QString& path, int skip, int start = 1);

// The full path of a name stored in the database under its configured folder. False (and `path`
// empty) when the name is empty, absolute, has a drive or a ".." component, or when the full path
// would be longer than `maxLength` (0: no limit): a stored name never reaches outside its folder,
// and an over-long one is refused rather than cut.
bool ConfinedPath(const QString& folder, const QString& storedName, QString& path,
                  int maxLength = 0);

// The file a stored link names (FILES rows of type "FILE" and "FIZI" hold the full name): the
// path when the file exists inside one of the configured folders (links resolved), else empty.
QString StoredLinkPath(const QString& storedName, const QStringList& folders);
