/*
 * Writes a document and the rows it refers to into a package file, starting from a single key.
 * While one table is exported, its row callback collects the keys for tables that follow, so the
 * order of the ExportTableByKeys calls is part of the logic: a key list must be complete before
 * its table is written. List and record exports then add a routing journal, which the inbox code
 * reads to decide whether to import. ExportNoteToBases repeats the record export for each
 * destination folder.
 */
#include "exchange/PackageExport.h"

#include "core/db/Query.h"
#include "core/lib/Paths.h"
#include "exchange/Inbox.h"
#include "exchange/PackageFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

const QString NoRecipientsText =
    QStringLiteral("Экспорт выполнен без указания получателей, поскольку в комплексном "
                   "обследовании не указаны адресаты.");

namespace {

// Unlike the function of the same name in the inbox code, this one adds no leading space.
QString StampText(const QDateTime& time)
{
    return time.toString(QStringLiteral("dd.MM.yyyy H:mm:ss"));
}

// A package file written whole or not at all.
class TPackageFile
{
public:
    explicit TPackageFile(const QString& fileName) : FFile(fileName)
    {
        // QSaveFile writes to a temporary file, so an existing package remains untouched until
        // Commit. If an exception destroys the object earlier, the unfinished data is dropped.
        if (!FFile.open(QIODevice::WriteOnly))
            throw EPackageError(QStringLiteral("Не удалось создать файл %1: %2")
                                    .arg(fileName, FFile.errorString()));
    }
    TPackageWriter& Writer() { return FWriter; }
    void Commit()
    {
        if (!FFile.commit())
            throw EPackageError(QStringLiteral("Не удалось записать файл %1: %2")
                                    .arg(FFile.fileName(), FFile.errorString()));
    }

private:
    // Must stay declared before FWriter, which is initialised with its address and has to be
    // destroyed first.
    QSaveFile FFile;
    TPackageWriter FWriter{&FFile};
};

// Wraps the starting key as a list, the form ExportTableByKeys takes. Keys travel as doubles,
// which hold whole numbers exactly up to 2^53.
TKeyList One(qint64 key)
{
    TKeyList keys;
    keys.AddKey(double(key));
    return keys;
}

// Runs a query with one parameter and returns its first column. No rows give an empty vector,
// which the exports report as "no addressees".
QVector<qint64> Recipients(TDatabase* db, const QString& sql, const QString& param, qint64 key)
{
    TQuery q(db);
    q.SetSql(sql);
    q.SetParam(param, key);
    q.Open();
    QVector<qint64> bases;
    for (q.First(); !q.Eof(); q.Next())
        bases << q.Fields(0).AsLargeInt();
    return bases;
}

} // namespace

void ExportOsfsBill(TDatabase* db, const QString& fileName, qint64 osbNo)
{
    TPackageFile file(fileName);
    TPackageWriter& w = file.Writer();
    w.WriteSection(QStringLiteral("OSFSBILLS"));
    // The same one-key list selects the bill itself and, through OSF_OSB_NO, its lines.
    TKeyList bill = One(osbNo);
    TKeyList orgs, materials, units;
    ExportTableByKeys(w, db, QStringLiteral("OSFSBILLS"), QStringLiteral("OSB_NO"), bill,
                      [&](TQuery& row) {
                          orgs.AddFieldKey(row, QStringLiteral("OSB_FR_ORG_NO"));
                          orgs.AddFieldKey(row, QStringLiteral("OSB_TO_ORG_NO"));
                      });
    // Lines supply two lists: their materials and the units they are packed in. STUFF below adds
    // the units the materials are counted in, so a line packed in unit 4 with a material counted
    // in unit 2 brings both into UNITS.
    ExportTableByKeys(w, db, QStringLiteral("ORDSTF"), QStringLiteral("OSF_OSB_NO"), bill,
                      [&](TQuery& row) {
                          materials.AddFieldKey(row, QStringLiteral("OSF_STF_NO"));
                          units.AddFieldKey(row, QStringLiteral("OSF_FAS_NO"));
                      });
    ExportTableByKeys(w, db, QStringLiteral("ORGANIZATIONS"), QStringLiteral("ORG_NO"), orgs);
    ExportTableByKeys(
        w, db, QStringLiteral("STUFF"), QStringLiteral("STUFF_NO"), materials,
        [&](TQuery& row) { units.AddFieldKey(row, QStringLiteral("STUFF_UNIT_NO")); });
    // The units the materials are counted in and the lines are packed in: without them the
    // receiving installation shows the lines without their units.
    ExportTableByKeys(w, db, QStringLiteral("UNITS"), QStringLiteral("UNIT_NO"), units);
    // The section name matches the one the stock import asks ImportExchangeFile for.
    w.WriteSectionEnd(QStringLiteral("OSFSBILLS"));
    file.Commit();
}

void ExportParList(TDatabase* db, const QString& fileName, qint64 pliNo)
{
    TPackageFile file(fileName);
    TPackageWriter& w = file.Writer();
    TKeyList form = One(pliNo);
    TKeyList parameters, units;
    ExportTableByKeys(w, db, QStringLiteral("PARLISTS"), QStringLiteral("PLI_NO"), form);
    ExportTableByKeys(
        w, db, QStringLiteral("PARLIS"), QStringLiteral("PIL_PLI_NO"), form,
        [&](TQuery& row) { parameters.AddFieldKey(row, QStringLiteral("PIL_PAS_NO")); });
    // The parameter keys are complete only after PARLIS has been read; this pass in turn yields
    // the units, which is why UNITS comes last.
    ExportTableByKeys(w, db, QStringLiteral("PARAMETERS"), QStringLiteral("PAS_NO"), parameters,
                      [&](TQuery& row) { units.AddFieldKey(row, QStringLiteral("PAS_UNIT_NO")); });
    // Selected by the same parameter keys, so the values of a parameter go along with it.
    ExportTableByKeys(w, db, QStringLiteral("PARVALS"), QStringLiteral("PRV_PAR_NO"), parameters);
    ExportTableByKeys(w, db, QStringLiteral("UNITS"), QStringLiteral("UNIT_NO"), units);
    w.WriteLine(QStringLiteral("=== END-OF-FILE ==="));
    file.Commit();
}

bool ExportLabList(TDatabase* db, const QString& fileName, qint64 lliNo, const TExportStamp& stamp)
{
    {
        // The inner block ends before the journal is written, so the package is already committed
        // when a journal announces it.
        TPackageFile file(fileName);
        TPackageWriter& w = file.Writer();
        TKeyList list = One(lliNo);
        TKeyList orgs, persons, exams, parameters, units;
        ExportTableByKeys(
            w, db, QStringLiteral("LABLISTS"), QStringLiteral("LLI_NO"), list,
            [&](TQuery& row) { orgs.AddFieldKey(row, QStringLiteral("LLI_ORG_NO")); });
        // Each examination row names up to three persons and gives its own key, by which NOTES is
        // selected next.
        ExportTableByKeys(w, db, QStringLiteral("LABORATORY"), QStringLiteral("LAB_LLI_NO"), list,
                          [&](TQuery& row) {
                              for (const char* c : {"LAB_PAT_NO", "LAB_DOC1_NO", "LAB_DOC2_NO"})
                                  persons.AddFieldKey(row, QString::fromLatin1(c));
                              exams.AddFieldKey(row, QStringLiteral("LAB_NO"));
                          });
        // Records add further organizations and persons to those already collected, so both tables
        // have to wait until this pass is done.
        ExportTableByKeys(w, db, QStringLiteral("NOTES"), QStringLiteral("NOTE_LAB_NO"), exams,
                          [&](TQuery& row) {
                              orgs.AddFieldKey(row, QStringLiteral("NOTE_ORG_NO"));
                              persons.AddFieldKey(row, QStringLiteral("NOTE_PER_NO"));
                              persons.AddFieldKey(row, QStringLiteral("NOTE_DOC_NO"));
                              parameters.AddFieldKey(row, QStringLiteral("NOTE_PAS_NO"));
                          });
        ExportTableByKeys(w, db, QStringLiteral("ORGANIZATIONS"), QStringLiteral("ORG_NO"), orgs);
        ExportTableByKeys(w, db, QStringLiteral("PERSONS"), QStringLiteral("PER_NO"), persons);
        ExportTableByKeys(
            w, db, QStringLiteral("PARAMETERS"), QStringLiteral("PAS_NO"), parameters,
            [&](TQuery& row) { units.AddFieldKey(row, QStringLiteral("PAS_UNIT_NO")); });
        ExportTableByKeys(w, db, QStringLiteral("UNITS"), QStringLiteral("UNIT_NO"), units);
        w.WriteLine(QStringLiteral("=== END-OF-FILE ==="));
        file.Commit();
    }
    const QVector<qint64> recipients = LabListRecipients(db, lliNo);
    WriteRoutingJournal(fileName, stamp, recipients);
    // False means only that nobody is addressed; a file that cannot be written throws instead.
    return !recipients.isEmpty();
}

bool ExportNote(TDatabase* db, const QString& fileName, qint64 noteNo, const TExportStamp& stamp)
{
    // Removed first so that the new package is not judged by an old journal: IsPackageReady turns
    // down a package without one unless AcceptAll is set.
    QFile::remove(JournalPathOf(fileName));
    {
        TPackageFile file(fileName);
        TPackageWriter& w = file.Writer();
        TKeyList note = One(noteNo);
        TKeyList orgs, persons, parameters, exams, lists;
        // Works upwards, where ExportLabList works downwards: the record leads to its examination
        // and that to its list, so the receiver gets the rows the record hangs on.
        ExportTableByKeys(w, db, QStringLiteral("NOTES"), QStringLiteral("NOTE_NO"), note,
                          [&](TQuery& row) {
                              orgs.AddFieldKey(row, QStringLiteral("NOTE_ORG_NO"));
                              persons.AddFieldKey(row, QStringLiteral("NOTE_PER_NO"));
                              persons.AddFieldKey(row, QStringLiteral("NOTE_DOC_NO"));
                              parameters.AddFieldKey(row, QStringLiteral("NOTE_PAS_NO"));
                              exams.AddFieldKey(row, QStringLiteral("NOTE_LAB_NO"));
                          });
        ExportTableByKeys(w, db, QStringLiteral("LABORATORY"), QStringLiteral("LAB_NO"), exams,
                          [&](TQuery& row) {
                              for (const char* c : {"LAB_PAT_NO", "LAB_DOC1_NO", "LAB_DOC2_NO"})
                                  persons.AddFieldKey(row, QString::fromLatin1(c));
                              lists.AddFieldKey(row, QStringLiteral("LAB_LLI_NO"));
                          });
        // The list's organization joins the record's own, so ORGANIZATIONS can be written only
        // after this.
        ExportTableByKeys(
            w, db, QStringLiteral("LABLISTS"), QStringLiteral("LLI_NO"), lists,
            [&](TQuery& row) { orgs.AddFieldKey(row, QStringLiteral("LLI_ORG_NO")); });
        ExportTableByKeys(w, db, QStringLiteral("ORGANIZATIONS"), QStringLiteral("ORG_NO"), orgs);
        ExportTableByKeys(w, db, QStringLiteral("PERSONS"), QStringLiteral("PER_NO"), persons);
        ExportTableByKeys(w, db, QStringLiteral("PARAMETERS"), QStringLiteral("PAS_NO"),
                          parameters);
        w.WriteLine(QStringLiteral("[=== END-OF-EXPORT ===]"));
        // The closing lines repeat time and user inside the package itself, apart from the
        // journal.
        w.WriteLine(QStringLiteral("Экспорт завершен=") + StampText(stamp.Now));
        w.WriteLine(QStringLiteral("Пользователь=") + QString::number(stamp.UserNo));
        w.WriteLine(QStringLiteral("----------------------"));
        file.Commit();
    }
    const QVector<qint64> recipients = NoteRecipients(db, noteNo);
    WriteRoutingJournal(fileName, stamp, recipients);
    return !recipients.isEmpty();
}

QVector<qint64> LabListRecipients(TDatabase* db, qint64 lliNo)
{
    // BASDIS links bases to rows of different tables, so the key name 'LLI_NO' has to be matched
    // along with the number. GROUP BY leaves one row per base even if it is linked twice.
    return Recipients(db,
                      QStringLiteral("SELECT BAS_NO FROM BASES, BASDIS WHERE BDI_BAS_NO = BAS_NO "
                                     "AND BDI_TAB_KEY = 'LLI_NO' AND BDI_TAB_NO = :LliNo "
                                     "GROUP BY BAS_NO ORDER BY BAS_NO"),
                      QStringLiteral("LliNo"), lliNo);
}

QVector<qint64> NoteRecipients(TDatabase* db, qint64 noteNo)
{
    // Addressees belong to lists, not records: record 51 in examination 12 of list 7 goes to the
    // bases linked to list 7.
    return Recipients(db,
                      QStringLiteral("SELECT BAS_NO FROM BASES, BASDIS, LABORATORY, NOTES "
                                     "WHERE BDI_BAS_NO = BAS_NO AND BDI_TAB_KEY = 'LLI_NO' "
                                     "AND BDI_TAB_NO = LAB_LLI_NO AND LAB_NO = NOTE_LAB_NO "
                                     "AND NOTE_NO = :NotNo GROUP BY BAS_NO ORDER BY BAS_NO"),
                      QStringLiteral("NotNo"), noteNo);
}

void WriteRoutingJournal(const QString& packageFile, const TExportStamp& stamp,
                         const QVector<qint64>& recipients)
{
    // Written through TPackageFile as well, so an inbox sees either the old journal or the
    // complete new one.
    TPackageFile file(JournalPathOf(packageFile));
    TPackageWriter& w = file.Writer();
    w.WriteLine(QStringLiteral("[Отправитель %1]").arg(stamp.InstallationNo));
    w.WriteLine(QStringLiteral("Экспорт = ") + StampText(stamp.Now));
    w.WriteLine(QStringLiteral("Пользователь = ") + QString::number(stamp.UserNo));
    // Recipients 3 and 7 give the sections "Получатель 3" and "Получатель 7". Each base later
    // stamps only its own, and an empty list leaves no recipient section at all.
    for (const qint64 base : recipients) {
        w.WriteLine(QString());
        w.WriteLine(QStringLiteral("[Получатель %1]").arg(base));
        // This exact word keeps the package out of the archive, because AllRecipientsImported
        // compares without ignoring case.
        w.WriteLine(QStringLiteral("Импорт = Нет"));
        w.WriteLine(QStringLiteral("Пользователь = Нет"));
    }
    w.WriteLine(QString());
    w.WriteLine(QStringLiteral("[Опции]"));
    // Together with "Передача завершена=Нет" below, these two options make the receiving inbox
    // wait for the transfer mark.
    w.WriteLine(QStringLiteral("Передавать для импорта=Да"));
    w.WriteLine(QStringLiteral("Ждать завершения передачи=Да"));
    w.WriteLine(QString());
    w.WriteLine(QStringLiteral("[Журнал]"));
    // Can be filled in at once, because both callers commit the package before they write the
    // journal.
    w.WriteLine(QStringLiteral("Экспорт завершен=") + StampText(stamp.Now));
    w.WriteLine(QStringLiteral("Передача завершена=Нет"));
    // AllRecipientsImported changes this to "Да", and ArchivePackage replaces the next value with
    // a time.
    w.WriteLine(QStringLiteral("Импорт выполнен всеми получателями=Нет"));
    w.WriteLine(QStringLiteral("Отправлено в архив=Нет"));
    w.WriteLine(QStringLiteral("----------------------"));
    file.Commit();
}

QString ExchangeFolder(const QString& configured)
{
    // Made there: a file dialog proposing a folder that does not exist opens somewhere else.
    return ExchangeDialogFolder(configured);
}

bool ExportNoteToBases(TDatabase* db, qint64 noteNo, const TExportStamp& stamp,
                       QStringList* messages)
{
    TQuery q(db);
    // DISTINCT applies to the folder, not the base: two bases with the same stored folder get one
    // package between them.
    q.SetSql(QStringLiteral("SELECT DISTINCT BAS_EXP_DIR FROM BASES, BASDIS, LABORATORY, NOTES "
                            "WHERE BDI_BAS_NO = BAS_NO AND BDI_TAB_KEY = 'LLI_NO' "
                            "AND BDI_TAB_NO = LAB_LLI_NO AND LAB_NO = NOTE_LAB_NO "
                            "AND NOTE_NO = :NotNo"));
    q.SetParam(QStringLiteral("NotNo"), noteNo);
    q.Open();
    QStringList folders;
    for (q.First(); !q.Eof(); q.Next()) {
        const QString folder = q.Fields(0).AsString();
        // Blank folders are passed over without a message. The comparison is by exact text, so
        // differing spellings of one folder count as two.
        if (!folder.trimmed().isEmpty() && !folders.contains(folder))
            folders << folder;
    }
    // All folders are gathered and the query closed before the first export starts its own
    // queries.
    q.Close();
    bool sent = false;
    for (const QString& stored : folders) {
        // The added slash lets the file name be appended directly: "D:\Out" and record 51 give
        // "D:/Out/51NOT.pkg".
        const QString folder = InboxFolderPath(stored);
        if (!QFileInfo(folder).isDir()) {
            if (messages)
                *messages << QStringLiteral("Директория <%1> не найдена. Данные сохранены, но "
                                            "экспорт в буфер обмена не выполнен.")
                                 .arg(stored);
            continue;
        }
        // Each journal lists all addressees of the record, not just those using this folder. An
        // EPackageError is not caught here, so it ends the loop and the remaining folders are not
        // tried.
        ExportNote(db, folder + QString::number(noteNo) + QStringLiteral("NOT.pkg"), noteNo, stamp);
        sent = true;
    }
    return sent;
}
