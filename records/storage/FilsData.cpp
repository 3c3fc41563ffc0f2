/*
 * Searches the stored files, exports and opens them, and ties them to notes and persons. A file is
 * a FILES row whose content is either in FIL_DATA, when its type is DATA, or on disk under the
 * documents folder; FILINN rows link it to other tables, here to notes under the key 'NOTE'. New
 * attachments and scans are saved first, then linked, then committed, and a result of 0 means that
 * nothing was stored. RegisterFileAsNote makes the note that ClassifyStoredFile later looks up to
 * set its person, so registration has to come first for the person to reach a note.
 */
#include "records/storage/FilsData.h"

#include "clients/card/CheckExistPat.h"
#include "core/db/Database.h"
#include "core/db/Query.h"
#include "core/db/SharedQueries.h"
#include "core/db/TableKeys.h"
#include "core/lib/BaseLib.h"
#include "core/lib/BaseLibEdit.h"
#include "core/lib/FileStorage.h"
#include "core/lib/LibData.h"
#include "core/lib/Lookups.h"
#include "core/lib/Paths.h"
#include "core/lib/Zip.h"
#include "core/report/PrintLib.h"
#include "core/shell/PreData.h"
#include "core/ui/Dialogs.h"
#include "core/ui/DictForm.h"
#include "core/ui/ModalRunner.h"
#include "records/ListWindowParts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QItemSelectionModel>
#include <QTableView>
#include <QTemporaryDir>

#include <memory>

namespace {

// These numbers go to NewTableKey, which draws from them the row numbers for FILES, NOTES and
// PERSONS; swapping two would number rows from another table's sequence.
constexpr int FilesTable = 198;
constexpr int NotesTable = 135;
constexpr int PersonsTable = 162;

// Uses the shared module when there is one, otherwise creates one in the caller's pointer. The
// reference may therefore point into own, which has to live as long as the reference is used.
TLibDM& Lib(std::unique_ptr<TLibDM>& own)
{
    if (TLibDM* lib = LibDM())
        return *lib;
    own = std::make_unique<TLibDM>(&RequireMainDatabase());
    return *own;
}

// An empty text is not a number here, so callers that accept it as zero must put "0" in its place
// first. " 2 " gives 2, while "2a" and an empty text give no value.
std::optional<int> IntegerText(const QString& text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

// The full-text phrase of the "Имя:" text when the embedded engine's trigram table should name
// the candidates, else empty. Only for three characters and more (the table knows no shorter
// parts), and only for a text that few paths hold: each candidate costs a read of its row and its
// place in the sort, while a text that many paths hold is found sooner by reading the list in its
// order (a path in every 40 gives the first page within 2,000 rows), or within a period that holds
// fewer files than the text.
QString FilesSearchPhrase(const TFilsFilter& f)
{
    constexpr int RareRows = 2000;
    TDatabase* db = MainDatabase();
    const QString name = f.Name.trimmed().toUpper();
    // The length is counted in code points, so a character stored as a surrogate pair counts once,
    // not twice.
    if (!f.ByName || name.toUcs4().size() < 3 || !FilesSearchIndexed(db))
        return {};
    // In quotes the text is searched as one phrase and its signs are not read as search operators.
    // An inner quote has to be doubled: A"B becomes "A""B".
    const QString phrase = u'"' + QString(name).replace(u'"', QStringLiteral("\"\"")) + u'"';
    try {
        TQuery q(db);
        // The inner limit stops the count at RareRows, so a common text costs no more than that
        // many matches. A result of 2000 thus means "2000 or more" and gives up the phrase.
        q.SetSql(QStringLiteral("select count(*) from (select rowid from FIL_SEARCH where "
                                "FIL_SEARCH match :Phrase limit %1) R")
                     .arg(RareRows));
        q.SetParam(QStringLiteral("Phrase"), phrase);
        q.Open();
        const int hits = q.Eof() ? RareRows : q.Fields(0).AsInteger();
        if (hits >= RareRows)
            return {};
        // Within a period that holds no more files than the text, the period's files are read.
        if (f.ByPeriod && f.From.isValid() && f.To.isValid()) {
            TQuery period(db);
            // One row more than the number of hits is enough to decide. With 30 hits the count
            // stops at 31: 31 keeps the phrase, 30 or fewer drops it.
            period.SetSql(QStringLiteral("select count(*) from (select FIL_NO from FILES where "
                                         "(FIL_DATE >= :DateFrom) and (FIL_DATE < :DateTo) "
                                         "limit %1) R")
                              .arg(hits + 1));
            period.SetParam(QStringLiteral("DateFrom"), QDateTime(f.From, QTime(0, 0)));
            period.SetParam(QStringLiteral("DateTo"), QDateTime(f.To.addDays(1), QTime(0, 0)));
            period.Open();
            if (!period.Eof() && period.Fields(0).AsInteger() <= hits)
                return {};
        }
        return phrase;
    } catch (const EDatabaseError&) {
        return {}; // the list reads the paths one by one
    }
}

} // namespace

// --- the list
// --------------------------------------------------------------------------------------

TSqlText FilsListSql(const TFilsFilter& f)
{
    TSqlText t;
    // The left join keeps files that have no link, with empty FIN_ columns; a file with several
    // links comes once for each. The condition (1 = 1) lets every later filter be added with a
    // plain "and".
    QStringList lines{QStringLiteral("select FIL_NO, FIL_DATE, FIL_NAME_SHORT, FIL_NAME_LONG, "
                                     "FIL_EXT, FIL_TYPE, FIN_TAB_NO, FIN_TAB_KEY"),
                      QStringLiteral("from FILES left join FILINN on FIL_NO = FIN_FIL_NO"),
                      QStringLiteral("where (1 = 1)")};
    // With either date invalid the period is left out and files of any date are listed.
    if (f.ByPeriod && f.From.isValid() && f.To.isValid()) {
        // The whole end day is listed: the end bound is the start of the following day. Ending
        // at the end date's midnight hid every file stored today from the default period, which
        // ends today (a mended fault).
        lines << QStringLiteral("and (FIL_DATE >= :DateFrom)")
              << QStringLiteral("and (FIL_DATE < :DateTo)");
        t.Params.insert(QStringLiteral("DateFrom"), QDateTime(f.From, QTime(0, 0)));
        t.Params.insert(QStringLiteral("DateTo"), QDateTime(f.To.addDays(1), QTime(0, 0)));
    }
    if (f.ByName && !f.Name.trimmed().isEmpty()) {
        // The typed text is escaped, so % and _ in it are meant to match themselves rather than
        // act as wildcards.
        lines << QStringLiteral("and (UPPER(FIL_NAME_LONG) like :Name escape '\\')");
        t.Params.insert(QStringLiteral("Name"),
                        u'%' + EscapeLike(f.Name.trimmed().toUpper()) + u'%');
        // The phrase only narrows the candidates. The LIKE above stays in force, so the result
        // does not depend on whether the index was used.
        const QString phrase = FilesSearchPhrase(f);
        if (!phrase.isEmpty()) {
            lines << QStringLiteral("and (FIL_NO in (select rowid from FIL_SEARCH where "
                                    "FIL_SEARCH match :Phrase))");
            t.Params.insert(QStringLiteral("Phrase"), phrase);
        }
    }
    // A text that is no number is reported through NotANumber, for the caller to act on; the query
    // is still built.
    if (f.ById) {
        const TIdFilter id = IdFilter(f.IdText, QStringLiteral("and (FIL_NO = :Id)"), t.Params);
        if (!id.Line.isEmpty())
            lines << id.Line;
        t.NotANumber = id.NotANumber;
    }
    // An empty type and "*.*" both mean no restriction. Other text is compared whole and in upper
    // case, so ".pdf" looks for ".PDF".
    if (f.ByType && !f.Type.trimmed().isEmpty() && f.Type.trimmed() != QLatin1String("*.*")) {
        lines << QStringLiteral("and (FIL_EXT = :Ext)");
        t.Params.insert(QStringLiteral("Ext"), f.Type.trimmed().toUpper());
    }
    // FIL_NO settles the order of files with the same date, so that it stays the same between
    // readings.
    lines << QStringLiteral("order by FIL_DATE, FIL_NO");
    t.Sql = lines.join(u'\n');
    return t;
}

// --- registration and classification ------------------------------------------------------------

bool RegisterFileAsNote(double filNo)
{
    // Returns false both when the file already has a note and when there is no such file; neither
    // case writes anything. The check, the note and the link share one transaction, so a note is
    // not left without its file.
    TDatabase* db = &RequireMainDatabase();
    TTransactionScope tx(db);
    const QVariantMap key{{QStringLiteral("No"), filNo}};
    if (SelectInt(QStringLiteral("select count(*) from FILINN where FIN_FIL_NO = :No and "
                                 "FIN_TAB_KEY = 'NOTE'"),
                  key) > 0)
        return false;
    TQuery file(db);
    file.SetSql(QStringLiteral("select FIL_DATE, FIL_NAME_SHORT from FILES where FIL_NO = :No"));
    file.SetParam(QStringLiteral("No"), filNo);
    file.Open();
    if (file.IsEmpty())
        return false;
    // The note's number is drawn before the insert because the link below needs it too. The note
    // takes its date and title from the file.
    const double noteNo = NewTableKey(NotesTable);
    ExecSqlText(
        QStringLiteral("insert into NOTES (NOTE_NO, NOTE_DATE, NOTE_VIEW, NOTE_TYPE, "
                       "NOTE_TITLE, NOTE_NOTE, NOTE_UNREAD) values (:No, :Date, 4, 'F', "
                       ":Title, :Note, 0)"),
        {{QStringLiteral("No"), noteNo},
         {QStringLiteral("Date"), file.FieldByName(QStringLiteral("FIL_DATE")).Value()},
         {QStringLiteral("Title"), file.FieldByName(QStringLiteral("FIL_NAME_SHORT")).AsString()},
         {QStringLiteral("Note"), QStringLiteral("Автоматическая регистрация из FILES")}});
    AddFileLink(QStringLiteral("NOTE"), noteNo, filNo);
    tx.Commit();
    return true;
}

namespace {

// Returns the PER_NO of the row on which the dialog leaves the query, or 0, which
// ClassifyStoredFile takes as the order to add a new person. The form works on this same query, so
// the selected row can be read after it closes.
double ChooseNamesake(const QString& name)
{
    TQuery persons(&RequireMainDatabase());
    CountSameSurname(persons, name);
    TCheckExistPatForm form(persons);
    const int answer = ShowModal(&form);
    // "Нет, не добавлять" keeps the person selected in the list; "Да" asks for a new one.
    if (answer == QDialog::Accepted || persons.IsEmpty())
        return 0;
    return persons.FieldByName(QStringLiteral("PER_NO")).AsFloat();
}

} // namespace

// Finds the person and the kind in parts of the file's path. False means that a level or position
// is no integer; a level of zero returns true with Skipped set, so callers have to look at both.
bool ClassifyStoredFile(double filNo, const QString& path, const TClassifyParams& p,
                        const TNamesakeChooser& chooser, TClassifyResult& result, QString* error)
{
    result = {};
    // An empty field counts as zero and so ends in the "not set" message below, not in the integer
    // error.
    const std::optional<int> kindLevel =
        IntegerText(p.KindLevel.isEmpty() ? QStringLiteral("0") : p.KindLevel);
    const std::optional<int> personLevel =
        IntegerText(p.PersonLevel.isEmpty() ? QStringLiteral("0") : p.PersonLevel);
    const std::optional<int> position =
        IntegerText(p.KindPosition.isEmpty() ? QStringLiteral("0") : p.KindPosition);
    if (!kindLevel || !personLevel || !position) {
        if (error)
            *error = QStringLiteral("Уровень и позиция должны быть целыми числами.");
        return false;
    }
    if (*kindLevel == 0) {
        ShowMessage(QStringLiteral("Уровень вида не задан"));
        result.Skipped = true;
        return true;
    }
    if (*personLevel == 0) {
        ShowMessage(QStringLiteral("Уровень персоны не задан"));
        result.Skipped = true;
        return true;
    }
    TDatabase* db = &RequireMainDatabase();
    if (p.ByPerson) {
        // Levels are entered from 1 while the call takes them from 0: level 2 passes 1.
        const QString name = GetPathPart(path, *personLevel - 1, 0).trimmed();
        result.Person = name;
        if (p.TestMode)
            ShowMessage(QStringLiteral("Персона: ") + name);
        TQuery persons(db);
        // An empty path part is not searched for. The count and perNo stay 0, no person is added,
        // and the result carries PerNo 0.
        const int count = name.isEmpty() ? 0 : CountSameSurname(persons, name);
        double perNo = 0;
        // A single match is taken without asking, and several go to the chooser, or to the dialog
        // when none is given. With no match perNo stays 0 and a person is added below.
        if (count == 1)
            perNo = persons.FieldByName(QStringLiteral("PER_NO")).AsFloat();
        else if (count > 1)
            perNo = chooser ? chooser(name) : ChooseNamesake(name);
        // Opened only after the namesake question, so this transaction does not stay open while
        // the user decides.
        TTransactionScope tx(db);
        if (perNo == 0 && !name.isEmpty()) {
            perNo = NewTableKey(PersonsTable);
            // The name is cut before the insert: one of 50 characters is kept whole as the full
            // name and loses its last 10 in PER_LAS_NAME.
            const QString fitted = name.left(128);
            ExecSqlText(QStringLiteral("insert into PERSONS (PER_NO, PER_FULL_NAME, PER_LAS_NAME, "
                                       "PER_CLIENT) values (:No, :Full, :Last, 'Пациент')"),
                        {{QStringLiteral("No"), perNo},
                         {QStringLiteral("Full"), fitted},
                         {QStringLiteral("Last"), name.left(40)}});
            result.NewPerson = true;
        }
        // The result is 0 or less when the file has no note; then the person is still found or
        // added, but no note is updated.
        const double noteNo =
            SelectFloat(QStringLiteral("select FIN_TAB_NO from FILINN where FIN_FIL_NO = :No and "
                                       "FIN_TAB_KEY = 'NOTE'"),
                        {{QStringLiteral("No"), filNo}});
        if (noteNo > 0 && perNo > 0)
            ExecSqlText(QStringLiteral("update NOTES set NOTE_PER_NO = :PerNo where NOTE_NO = :No"),
                        {{QStringLiteral("PerNo"), perNo}, {QStringLiteral("No"), noteNo}});
        tx.Commit();
        result.PerNo = perNo;
    }
    if (p.ByKind) {
        // The kind is only handed back in the result; nothing is written to the database for it.
        result.Kind = GetPathPart(path, *kindLevel - 1, *position);
        if (p.TestMode)
            ShowMessage(QStringLiteral("Вид спорта: ") + result.Kind);
    }
    return true;
}

// --- export --------------------------------------------------------------------------------------

TExportReport ExportStoredFiles(const QList<double>& keys, const QString& folder)
{
    TExportReport report;
    TDatabase* db = &RequireMainDatabase();
    const QString docs = DocumentsFolder();
    // Each key is handled on its own, so one failure does not stop the rest. A key without a row
    // is passed over and appears in neither list of the report.
    for (double key : keys) {
        TQuery q(db);
        q.SetSql(QStringLiteral("select FIL_NAME_SHORT, FIL_TYPE, FIL_DATA from FILES where "
                                "FIL_NO = :No"));
        q.SetParam(QStringLiteral("No"), key);
        q.Open();
        if (q.IsEmpty())
            continue;
        // Backslashes are turned into slashes first, because QFileInfo does not split at them on
        // every platform: "2019\scan.pdf" gives "scan.pdf".
        const QString stored = q.FieldByName(QStringLiteral("FIL_NAME_SHORT")).AsString();
        // Only the base name: a stored name never reaches outside the chosen folder.
        QString base = QFileInfo(QString(stored).replace(u'\\', u'/')).fileName();
        // A stored name ending in a slash leaves an empty base; the file is then named by its
        // number, such as "57".
        if (base.isEmpty() || base == QLatin1String("..") || base == QLatin1String("."))
            base = QString::number(qint64(key));
        const QString target = QDir(folder).filePath(base);
        const QString type = q.FieldByName(QStringLiteral("FIL_TYPE")).AsString().toUpper();
        QByteArray data;
        if (type == QLatin1String("DATA")) {
            data = q.FieldByName(QStringLiteral("FIL_DATA")).AsBytes();
        } else {
            QString source;
            QFile file;
            // When the path is refused, file gets no name and cannot be opened, so the record
            // lands among the skipped ones.
            if (ConfinedPath(docs, stored, source))
                file.setFileName(source);
            if (source.isEmpty() || !file.open(QIODevice::ReadOnly)) {
                report.Skipped << base + QStringLiteral(": файл не найден в папке документов");
                continue;
            }
            data = file.readAll();
        }
        // Asked only once the content has been read, so nobody agrees to replace a file for which
        // there is no new content. Two records with the same base name also meet here: the second
        // finds the file just written by the first.
        if (QFileInfo::exists(target) &&
            !AskYesNo(QStringLiteral("Файл <%1> уже существует. Заменить его?").arg(target))) {
            report.Skipped << base + QStringLiteral(": файл уже существует");
            continue;
        }
        QFile out(target);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            out.write(data) != data.size()) {
            report.Skipped << base + QStringLiteral(": ") + out.errorString();
            continue;
        }
        report.Written << target;
    }
    return report;
}

// --- attachments ---------------------------------------------------------------------------------

QString DocumentsFolder()
{
    // Unset, the folder "_Документы" under the user's data folder.
    QString dir = DataFolder(PreDM() ? PreDM()->DocsDir : QString(), QStringLiteral("_Документы"));
    // Callers append names directly, as StoreScan does; without the slash "57.bmp" would merge
    // with the folder's name and land beside it. An empty folder stays empty, so that callers can
    // test for it.
    if (!dir.isEmpty() && !dir.endsWith(u'/') && !dir.endsWith(u'\\'))
        dir += u'/';
    return dir;
}

// Returns the new file's number, or 0 when it could not be saved. The savepoint lets this run
// inside a transaction that the caller has already opened.
double AddAttachment(double noteNo, const QString& fileName, bool asData)
{
    std::unique_ptr<TLibDM> own;
    TLibDM& lib = Lib(own);
    TDatabase* db = &RequireMainDatabase();
    TTransactionScope tx(db, TTransactionScope::TMode::Savepoint);
    double key = 0;
    // SaveFileData gives the number back through key, whereas a link needs one drawn beforehand.
    if (asData) {
        if (!lib.SaveFileData(fileName, key, true, db))
            return 0;
    } else {
        key = NewTableKey(FilesTable);
        // Only the last suffix counts: "scan.tar.gz" is registered as ".GZ", and a name without a
        // suffix gets an empty extension.
        const QString suffix = QFileInfo(fileName).suffix();
        if (!lib.SaveFileLink(fileName, QStringLiteral("FILE"), true, db, key,
                              suffix.isEmpty() ? QString() : u'.' + suffix.toUpper()))
            return 0;
    }
    AddFileLink(QStringLiteral("NOTE"), noteNo, key);
    tx.Commit();
    // The stored file is the entry's window's own: its Cancel may remove it.
    NoteWrittenRow(db, QStringLiteral("FILES"), QStringLiteral("FIL_NO"), key);
    return key;
}

// Writes the picture as a bitmap, packs it, then registers the archive under the same number. The
// disk work comes before the savepoint, so each failure has to remove its own files. The result is
// 0 on failure, and archive is set only on success.
double StoreScan(const QImage& picture, double noteNo, QString* archive,
                 const std::function<void(const QString&)>& step)
{
    // The step callback is optional, and calling an empty std::function would throw.
    const auto stage = [&step](const char* text) {
        if (step)
            step(QString::fromUtf8(text));
    };
    const QString docs = DocumentsFolder();
    if (docs.isEmpty() || !QDir().mkpath(docs)) {
        ShowError(QStringLiteral("Папка документов не задана или недоступна. Проверьте путь к "
                                 "директории для хранения данных в общих / частных настройках."));
        return 0;
    }
    // The number serves as the FILES key and as the bitmap's name. LoadFiziPicture looks for that
    // name inside the archive, so the two must stay in step.
    const double key = NewTableKey(FilesTable);
    const QString bmp = docs + QString::number(qint64(key)) + QStringLiteral(".bmp");
    stage("Сохранение файла...");
    if (picture.isNull() || !picture.save(bmp, "BMP")) {
        // A failed save can leave a partly written file behind.
        QFile::remove(bmp);
        ShowError(QStringLiteral("Не могу сохранить файл ") + bmp);
        return 0;
    }
    QString zip;
    stage("Сжатие файла...");
    const bool packed = ZipFile(bmp, zip);
    // The bitmap is only an intermediate step and goes whether or not the packing worked; what is
    // kept is the archive.
    QFile::remove(bmp);
    if (!packed || !QFileInfo::exists(zip)) {
        ShowError(QStringLiteral("Не могу сжать файл ") + bmp);
        return 0;
    }
    std::unique_ptr<TLibDM> own;
    TLibDM& lib = Lib(own);
    TDatabase* db = &RequireMainDatabase();
    TTransactionScope tx(db, TTransactionScope::TMode::Savepoint);
    stage("Регистрация файла в базе данных...");
    // The extension registered is that of the picture inside, not of the archive that holds it.
    if (!lib.SaveFileLink(zip, QStringLiteral("FIZI"), true, db, key, QStringLiteral(".BMP"))) {
        // Without a row nothing would refer to the archive, so it is removed.
        QFile::remove(zip);
        return 0;
    }
    AddFileLink(QStringLiteral("NOTE"), noteNo, key);
    tx.Commit();
    NoteWrittenRow(db, QStringLiteral("FILES"), QStringLiteral("FIL_NO"), key);
    // The archive follows its row: undone with it when the caller's transaction is.
    db->RemoveFileOnRollback(zip);
    if (archive)
        *archive = zip;
    return key;
}

// Unpacks an archive written by StoreScan and reads the picture into memory. Failure gives a null
// image, with the reason in error if the caller passed one.
QImage LoadFiziPicture(const QString& archive, double filNo, QString* error)
{
    if (!QFileInfo(archive).isFile()) {
        if (error)
            *error = QStringLiteral("Файл ") + archive + QStringLiteral(" не найден.");
        return {};
    }
    // The folder and the unpacked bitmap are deleted on return, so the image has to be read
    // completely before that.
    QTemporaryDir temp;
    if (!temp.isValid()) {
        if (error)
            *error = QStringLiteral("Не удалось создать временную папку.");
        return {};
    }
    QString reason;
    if (!UnzipTo(archive, temp.path(), TUnzipLimits{}, &reason)) {
        if (error)
            *error = reason;
        return {};
    }
    // The name is rebuilt from the file's number: 57 gives "57.bmp". A picture under another name
    // in the archive is not found.
    const QString picture =
        QDir(temp.path()).filePath(QString::number(qint64(filNo)) + QStringLiteral(".bmp"));
    QImageReader reader(picture);
    QImage image = reader.read();
    if (image.isNull() && error)
        *error =
            QStringLiteral("Файл ") + QFileInfo(picture).fileName() + QStringLiteral(" не найден.");
    return image;
}

// An empty array stands for a missing row, another type, an unreadable file and a file that is
// really empty; callers cannot tell these apart by the result.
QByteArray StoredFileBytes(double filNo, QString* ext)
{
    TQuery q(&RequireMainDatabase());
    q.SetSql(QStringLiteral("select FIL_NAME_SHORT, FIL_TYPE, FIL_EXT, FIL_DATA from FILES where "
                            "FIL_NO = :No"));
    q.SetParam(QStringLiteral("No"), filNo);
    q.Open();
    if (q.IsEmpty())
        return {};
    // Set before the content is read, so the caller gets the extension even when the bytes cannot
    // be had. Without a row it is left untouched.
    if (ext)
        *ext = q.FieldByName(QStringLiteral("FIL_EXT")).AsString();
    const QString type = q.FieldByName(QStringLiteral("FIL_TYPE")).AsString().toUpper();
    if (type == QLatin1String("DATA"))
        return q.FieldByName(QStringLiteral("FIL_DATA")).AsBytes();
    QString path;
    // Only DATA and FILE rows give bytes. A scan registered as FIZI gives none here; its archive
    // is read by LoadFiziPicture.
    if (type == QLatin1String("FILE") &&
        ConfinedPath(DocumentsFolder(), q.FieldByName(QStringLiteral("FIL_NAME_SHORT")).AsString(),
                     path)) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            return file.readAll();
    }
    return {};
}

// Content held in the database is first written to a temporary copy, because the shell needs a
// file to open; other types are opened where they lie in the documents folder.
bool OpenAttachmentExternally(double filNo)
{
    TQuery q(&RequireMainDatabase());
    q.SetSql(QStringLiteral("select FIL_NAME_SHORT, FIL_TYPE, FIL_EXT, FIL_DATA from FILES where "
                            "FIL_NO = :No"));
    q.SetParam(QStringLiteral("No"), filNo);
    q.Open();
    if (q.IsEmpty())
        return false;
    const QString type = q.FieldByName(QStringLiteral("FIL_TYPE")).AsString().toUpper();
    const QString docs = DocumentsFolder();
    if (type == QLatin1String("DATA")) {
        static QTemporaryDir copies; // lives while the program runs, removed at its end
        if (!copies.isValid())
            return false;
        QString ext = q.FieldByName(QStringLiteral("FIL_EXT")).AsString();
        // The shell chooses the program by the extension, so "pdf" has to become ".pdf" before it
        // is joined to the number.
        if (!ext.isEmpty() && !ext.startsWith(u'.'))
            ext.prepend(u'.');
        // Without slashes the extension cannot add folders to the path, and the copy stays
        // directly in the temporary folder.
        ext.remove(u'/').remove(u'\\');
        // Named by number, so files with equal names do not collide; opening the same file again
        // writes over its earlier copy.
        const QString copy = QDir(copies.path()).filePath(QString::number(qint64(filNo)) + ext);
        QFile out(copy);
        const QByteArray data = q.FieldByName(QStringLiteral("FIL_DATA")).AsBytes();
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            out.write(data) != data.size()) {
            ShowError(QStringLiteral("Не могу сохранить файл ") + copy);
            return false;
        }
        // Closing writes out what is still buffered; otherwise the other program could open an
        // incomplete file.
        out.close();
        return OpenFileInShell(copy, copies.path(), {copies.path()});
    }
    QString path;
    if (!ConfinedPath(docs, q.FieldByName(QStringLiteral("FIL_NAME_SHORT")).AsString(), path) ||
        !QFileInfo(path).isFile()) {
        ShowWarning(QStringLiteral("Файл ") + path +
                    QStringLiteral(" не найден. Проверьте путь к директории для хранения данных "
                                   "в общих / частных настройках."));
        return false;
    }
    return OpenFileInShell(path, docs, ShellFolders() << docs);
}
