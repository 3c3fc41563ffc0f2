#pragma once

// The data storage (FILES and their FILINN links): the storage window's list, registration of
// stored files as records of the card index, their classification by the folders of the source
// path, export into a folder, and the attachments of card entries (stored files, registered
// files, scans kept as zip archives in the documents folder).

#include "records/cards/NotesData.h"

#include <QDate>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// --- the list
// --------------------------------------------------------------------------------------

struct TFilsFilter
{
    bool ByPeriod = false;
    QDate From, To; // the whole of both days
    bool ByName = false;
    QString Name; // part of the full source path, without regard to case
    bool ById = false;
    QString IdText; // an integer; empty adds no condition, another text lists nothing
    bool ByType = false;
    QString Type; // ".PDF"; "*.*" adds no condition
};
// One row per link, and one row without link columns for a file that has none. On the main
// database's SQLite file the "Имя:" text of a rare part of a path asks the trigram table of the
// paths (FilesSearchIndexed) for the candidates.
TSqlText FilsListSql(const TFilsFilter& filter);

// --- registration and classification ------------------------------------------------------------

// A NOTES row of type "F" for the stored file, linked to it, unless a "NOTE" link exists; in one
// transaction. True when a record was made.
bool RegisterFileAsNote(double filNo);

struct TClassifyParams
{
    bool ByKind = true;
    QString KindLevel = QStringLiteral("0");
    QString KindPosition = QStringLiteral("8");
    bool ByPerson = true;
    QString PersonLevel = QStringLiteral("0");
    bool TestMode = true; // the messages only: the writes happen all the same
};
// Asked when several clients bear the folder's name: the chosen client's key, or 0 for a new
// client of that name.
using TNamesakeChooser = std::function<double(const QString& name)>;
struct TClassifyResult
{
    QString Kind;
    QString Person;
    double PerNo = 0;
    bool NewPerson = false;
    bool Skipped = false; // a level is missing: said so, nothing done
};
// Classifies one stored file by its source path; messages through the dialogs service.
// False when a level or a position is no integer (nothing is done; the reason in `error`).
bool ClassifyStoredFile(double filNo, const QString& path, const TClassifyParams& params,
                        const TNamesakeChooser& chooser, TClassifyResult& result,
                        QString* error = nullptr);

// --- export --------------------------------------------------------------------------------------

struct TExportReport
{
    QStringList Written;
    QStringList Skipped; // not overwritten, or a registered file that is missing, with the reason
};
// Writes each stored file into the folder under the base name of FIL_NAME_SHORT: DATA from the
// database, FILE and FIZI copied from the documents folder. An existing file is overwritten only
// when the user agrees.
TExportReport ExportStoredFiles(const QList<double>& keys, const QString& folder);

// --- attachments ---------------------------------------------------------------------------------

// The documents folder of the settings (with a separator at the end).
QString DocumentsFolder();

// Stores the file (its bytes with `asData`, else its name only) and links it to the entry, asking
// about a name stored already. The new FILES key, 0 when nothing was stored.
double AddAttachment(double noteNo, const QString& fileName, bool asData);

// Stores a scan: the picture is written to the documents folder as <key>.bmp, packed into
// <key>.zip (the .bmp removed), registered as "FIZI" and linked to the entry. A failed write or
// packing stops before anything is registered (said so). The key, 0 on failure; `archive` gets
// the archive's path. `step` is told each stage as the progress window shows it: "Сохранение
// файла...", "Сжатие файла...", "Регистрация файла в базе данных...".
double StoreScan(const QImage& picture, double noteNo, QString* archive = nullptr,
                 const std::function<void(const QString&)>& step = {});

// The picture of a "FIZI" attachment: the archive is unpacked into a private temporary folder and
// only its entry <key>.bmp is read. Null with `error` when missing or refused.
QImage LoadFiziPicture(const QString& archive, double filNo, QString* error = nullptr);

// Opens an attachment with the desktop's application: a FILE row from the documents folder, a
// DATA row as a temporary copy. False (said so) when there is nothing to open.
bool OpenAttachmentExternally(double filNo);

// The bytes of a stored file (DATA), or the content of its file in the documents folder (FILE).
QByteArray StoredFileBytes(double filNo, QString* ext = nullptr);
