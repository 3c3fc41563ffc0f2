/*
 * Imports folder trees into the file storage, links stored files to records, and checks stored
 * names before they are used as paths. The import walks the tree recursively, passing one library
 * object, one database and one result through all levels. The path functions work on text with
 * either kind of slash, and ConfinedPath does not look at the disk.
 */
#include "core/lib/FileStorage.h"

#include "core/db/Database.h"
#include "core/db/SharedQueries.h"
#include "core/lib/BaseLib.h"
#include "core/lib/LibData.h"
#include "core/lib/Paths.h"
#include "core/ui/Process.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <memory>

namespace {

void ImportTree(TLibDM& lib, TDatabase* db, const QString& folder, TImportResult& result)
{
    UpdateProcess(QStringLiteral("Импорт <") + QDir::toNativeSeparators(folder) +
                      QStringLiteral("> ..."),
                  aviCopyFiles);
    ProcessContinues();
    const QDir dir(folder);
    // Files come before subfolders, so a folder's own files are stored before the walk descends.
    // Hidden and system entries are included.
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                          QDir::Name | QDir::DirsLast);
    for (const QFileInfo& entry : entries) {
        if (entry.isDir()) {
            // A link to a folder is neither entered nor listed as skipped; following it could loop
            // forever or import files from outside the tree.
            if (!entry.isSymLink())
                ImportTree(lib, db, entry.absoluteFilePath(), result);
            continue;
        }
        double key = 0;
        // One failed file does not stop the import; its path goes to Skipped and the loop moves
        // on.
        if (entry.isFile() && lib.SaveFileData(entry.absoluteFilePath(), key, false, db))
            ++result.Stored;
        else
            result.Skipped << entry.absoluteFilePath();
    }
}

} // namespace

TImportResult ImportFolderToStorage(const QString& folder)
{
    TImportResult result;
    TDatabase* db = &RequireMainDatabase();
    std::unique_ptr<TLibDM> own;
    TLibDM* lib = LibDM();
    if (!lib) {
        own = std::make_unique<TLibDM>(db);
        lib = own.get();
    }
    ShowProcess(QStringLiteral("Импорт <") + QDir::toNativeSeparators(folder) +
                QStringLiteral("> ..."));
    // Closes the progress window on every way out, an exception included.
    struct TClose
    {
        ~TClose() { CloseProcess(); }
    } closeAtEnd;
    if (QFileInfo(folder).isDir())
        ImportTree(*lib, db, QFileInfo(folder).absoluteFilePath(), result);
    return result;
}

void AddFileLink(const QString& recordKind, double recordKey, double fileKey)
{
    // The record's key goes into FIN_TAB_NO and its kind into FIN_TAB_KEY; code reading the links
    // must use the same order.
    ExecSqlText(QStringLiteral("insert into FILINN (FIN_FIL_NO, FIN_TAB_NO, FIN_TAB_KEY) values "
                               "(:FilNo, :TabNo, :TabKey)"),
                {{QStringLiteral("FilNo"), fileKey},
                 {QStringLiteral("TabNo"), recordKey},
                 {QStringLiteral("TabKey"), recordKind}});
}

// Drops `skip` leading parts, then returns the next one from its 1-based character `start`:
// "C:\Docs\a.rtf" with skip 1 gives "Docs", and with start 2 "ocs". Too large a skip stops at the
// last part.
QString GetPathPart(const QString& path, int skip, int start)
{
    static const QRegularExpression separator(QStringLiteral("[\\\\/]"));
    QString text = path;
    for (int i = 0; i < skip; ++i) {
        const int at = int(text.indexOf(separator));
        if (at >= 0)
            text.remove(0, at + 1);
    }
    const int at = int(text.indexOf(separator));
    if (at >= 0)
        text.truncate(at);
    return start <= 1 ? text : text.mid(start - 1);
}

bool ConfinedPath(const QString& folder, const QString& storedName, QString& path, int maxLength)
{
    path.clear();
    QString name = storedName.trimmed();
    name.replace(u'\\', u'/');
    if (name.isEmpty() || name.startsWith(u'/') || name.contains(u':') || name.contains(QChar(0)))
        return false;
    // Whole parts are compared, so "a/../b" is refused while "a..b.rtf" passes.
    for (const QString& part : name.split(u'/'))
        if (part == QLatin1String(".."))
            return false;
    QString dir = folder;
    if (!dir.isEmpty() && !dir.endsWith(u'/') && !dir.endsWith(u'\\'))
        dir += u'/';
    const QString full = dir + name;
    // The limit is inclusive, and 0 means none. The path was cleared at the start, so a refusal
    // leaves it empty.
    if (maxLength > 0 && full.size() > maxLength)
        return false;
    path = full;
    return true;
}

QString StoredLinkPath(const QString& storedName, const QStringList& folders)
{
    QString name = storedName.trimmed();
    name.replace(u'\\', u'/');
    return PathInsideFolders(name, folders) ? name : QString();
}
