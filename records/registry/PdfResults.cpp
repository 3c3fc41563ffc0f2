/*
 * Takes PDF files from a folder into the NOTES table and fills a record's values from text.
 * ImportPdfInbox leads one name at a time through the checks, a new key, the move of file and
 * journal, the committed insert and the journal entry; a refused file adds a line to the report
 * and the loop goes on. RecognizeForms matches a given text against the keywords in PARLISTS.
 * ExtractValues cuts fragments with LabelFragment, converts them and stores the gathered values
 * together. The text comes from the caller.
 */
#include "records/registry/PdfResults.h"

#include "core/db/ColumnWidths.h"
#include "core/db/Database.h"
#include "core/db/Query.h"
#include "core/db/SharedQueries.h"
#include "core/db/TableKeys.h"
#include "core/lib/BaseLib.h"
#include "core/lib/IniFile.h"
#include "core/lib/Paths.h"
#include "records/cards/NotesData.h"
#include "records/registry/NotsData.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <vector>

namespace {

constexpr int NotesTable = 135;

// An empty folder stays empty, since a lone slash would point at the root. "docs" becomes "docs/",
// while "docs/" and a folder ending in a backslash come back unchanged.
QString WithSlash(QString folder)
{
    if (!folder.isEmpty() && !folder.endsWith(u'/') && !folder.endsWith(u'\\'))
        folder += u'/';
    return folder;
}

// A link needs its own test, because isFile() follows it and answers for the file it points to.
bool IsInboxFile(const QFileInfo& info)
{
    return !info.isSymLink() && info.isFile() && !info.isHidden() && info.isReadable() &&
           info.fileName().endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive);
}

QString JournalOf(const QString& path)
{
    const QFileInfo info(path);
    // completeBaseName drops just the last suffix: "blood.v2.pdf" has the journal "blood.v2.log"
    // in the same folder.
    return info.dir().filePath(info.completeBaseName() + QStringLiteral(".log"));
}

// Moves a file the inbox cannot take, with its journal, into the inbox's folder of refused files
// (never over a file there).
bool MoveAside(const QString& inbox, const QString& name)
{
    const QDir aside(inbox + PdfInboxRejectedFolder);
    if (!aside.exists() && !QDir().mkpath(aside.path()))
        return false;
    const QString target = aside.filePath(name);
    if (QFileInfo::exists(target) || !QFile::rename(inbox + name, target))
        return false;
    const QString log = JournalOf(inbox + name);
    const QFileInfo logInfo(log);
    if (logInfo.isFile() && !logInfo.isSymLink() && !QFileInfo::exists(JournalOf(target)))
        QFile::rename(log, JournalOf(target));
    return true;
}

} // namespace

const QString PdfInboxRejectedFolder = QStringLiteral("Не приняты");

QString PdfInboxFolder(const QString& documentsFolder)
{
    return WithSlash(documentsFolder) + QStringLiteral("Input/");
}

QStringList ListPdfInbox(const QString& inboxFolder)
{
    QStringList names;
    const QDir dir(inboxFolder);
    for (const QFileInfo& info :
         dir.entryInfoList(QDir::Files | QDir::System | QDir::Hidden, QDir::Name))
        if (IsInboxFile(info))
            names << info.fileName();
    return names;
}

TPdfInboxReport ImportPdfInbox(const QString& documentsFolder, const QStringList& names,
                               const QDateTime& now,
                               const std::function<void(const QString&)>& status)
{
    TPdfInboxReport report;
    const QString docs = WithSlash(documentsFolder);
    const QString inbox = PdfInboxFolder(docs);
    const int n = int(names.size());
    for (int i = 0; i < n; ++i) {
        const QString name = names.at(i);
        if (status)
            status(QStringLiteral("Импорт: %1 из %2").arg(i + 1).arg(n));
        const QString source = inbox + name;
        // The list may be older than the folder, so the file is tested again right before it is
        // taken. A slash in the name would lead into another folder, so such a name is refused and
        // nothing is moved.
        if (name.contains(u'/') || !IsInboxFile(QFileInfo(source)) ||
            !IsRegularFileIn(source, inbox)) {
            report.Failed << name + QStringLiteral(": не файл PDF папки Input");
            continue;
        }
        // A name no record can keep would be refused at every run: it is said once and the file
        // goes aside.
        const int width = ColumnTextWidth(QStringLiteral("NOTES"), QStringLiteral("NOTE_FILE"));
        // With a width of 100, a name of 99 characters is refused here, as even a one-digit key
        // and "_" make 101. A name of 98 passes, but with the key 12345 it grows to 104 and is
        // stopped by the second check, which leaves the file in the inbox.
        QString refusal;
        if (name.contains(u'\\'))
            refusal = QStringLiteral("недопустимое имя файла (\\)");
        else if (2 + name.size() > width) // no key and "_" before it fit
            refusal = QStringLiteral("слишком длинное имя файла");
        if (!refusal.isEmpty()) {
            report.Failed << name + QStringLiteral(": ") + refusal +
                                 (MoveAside(inbox, name)
                                      ? QStringLiteral("; файл перемещен в Input/") +
                                            PdfInboxRejectedFolder
                                      : QStringLiteral("; файл не перемещен"));
            continue;
        }
        const double noteNo = NewTableKey(NotesTable);
        // The key goes through a whole number because QString::number of a double keeps six
        // significant digits: 1234567 would turn into "1.23457e+06" in the file name.
        const QString stored = QString::number(qlonglong(noteNo)) + u'_' + name;
        if (stored.size() > width) {
            report.Failed << name + QStringLiteral(": слишком длинное имя файла");
            continue;
        }
        const QString target = docs + stored;
        // Until this move succeeds nothing has to be undone, and a failure leaves the source in
        // the inbox. After it, the error path has to bring the file back.
        if (QFileInfo::exists(target) || !QFile::rename(source, target)) {
            report.Failed << name + QStringLiteral(": файл не перемещен в папку документов");
            continue;
        }
        // The journal moves with the file and records the import.
        const QString sourceLog = JournalOf(source);
        const QString targetLog = JournalOf(target);
        const QFileInfo sourceLogInfo(sourceLog);
        bool logMoved = false;
        // logMoved is true just when the inbox's journal was moved in this pass, so the undo does
        // not carry off one that already lay in the documents folder.
        if (!QFileInfo::exists(targetLog) && sourceLogInfo.isFile() && !sourceLogInfo.isSymLink())
            logMoved = QFile::rename(sourceLog, targetLog);
        // The record first, committed: the journal says "Импортировано" only of a stored one.
        try {
            TTransactionScope tx(&RequireMainDatabase());
            const QString ext = u'.' + QFileInfo(name).suffix().toUpper();
            // Title and note are fitted to their columns, but the stored name was measured
            // beforehand and goes in whole: shortened, it would no longer point to the file. The
            // date is kept at midnight; the time of day goes to the journal.
            ExecSqlText(
                QStringLiteral("insert into NOTES (NOTE_NO, NOTE_DATE, NOTE_PER_NO, "
                               "NOTE_VIEW, NOTE_TYPE, NOTE_TITLE, NOTE_FILE, NOTE_EXT, "
                               "NOTE_NOTE) values (:No, :Date, 0, 4, 'Z', :Title, :File, "
                               ":Ext, :Note)"),
                {{QStringLiteral("No"), noteNo},
                 {QStringLiteral("Date"), QDateTime(now.date(), QTime(0, 0))},
                 {QStringLiteral("Title"),
                  FitColumnText(QStringLiteral("NOTES"), QStringLiteral("NOTE_TITLE"), name)},
                 {QStringLiteral("File"), stored},
                 {QStringLiteral("Ext"), ext},
                 {QStringLiteral("Note"),
                  FitColumnText(QStringLiteral("NOTES"), QStringLiteral("NOTE_NOTE"),
                                QStringLiteral("Импорт ") + name)}});
            tx.Commit();
        } catch (const std::exception& e) {
            QFile::rename(target, source);
            if (logMoved)
                QFile::rename(targetLog, sourceLog);
            report.Failed << name + QStringLiteral(": ") + QString::fromUtf8(e.what());
            continue;
        }
        TIniFile journal(targetLog);
        if (!logMoved && !QFileInfo::exists(targetLog))
            journal.SetCp1251(true);
        journal.WriteString(QStringLiteral("Журнал"),
                            QStringLiteral("Импортировано и перемещено ..\\Input"),
                            u' ' + now.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")));
        const bool journalSaved = journal.Save();
        // The record is committed by now, so a failed journal does not undo it: the name then
        // stands in both Failed and Imported.
        if (!journalSaved)
            report.Failed << name + QStringLiteral(": журнал не записан");
        report.Imported << name;
        // Both lists grow together, so Notes at a position is the record of the name at the same
        // position in Imported.
        report.Notes << noteNo;
        if (status)
            status(QStringLiteral("Принято: %1 из %2").arg(i + 1).arg(n));
    }
    return report;
}

// --- recognition ---------------------------------------------------------------------------------

QList<TKeywordForm> RecognizeForms(const QString& text)
{
    QList<TKeywordForm> forms;
    TQuery q(&RequireMainDatabase());
    q.SetSql(QStringLiteral("select PLI_NO, PLI_NAME, PLI_KEYWORD from PARLISTS where "
                            "(PLI_KEYWORD is not null) order by PLI_NO"));
    for (q.Open(); !q.Eof(); q.Next()) {
        const QString keyword = q.FieldByName(QStringLiteral("PLI_KEYWORD")).AsString();
        // An empty keyword occurs in any text and would make its form match everything; the
        // statement keeps out nulls but not empty strings.
        if (!keyword.isEmpty() && text.contains(keyword, Qt::CaseSensitive))
            forms.append({q.FieldByName(QStringLiteral("PLI_NO")).AsFloat(),
                          q.FieldByName(QStringLiteral("PLI_NAME")).AsString(), keyword});
    }
    return forms;
}

QString RecognizeQuestion(const QString& formName, bool tableHasRows)
{
    const QString warning =
        tableHasRows
            ? QStringLiteral("(содержание таблицы будет полностью очищено и заменено на новое)")
            : QString();
    return warning + QStringLiteral("Документ распознан как <") + formName +
           QStringLiteral(">. Добавить табличную форму документа по шаблону <") + formName +
           QStringLiteral(">? ") + warning;
}

// --- extraction ----------------------------------------------------------------------------------

QString LabelFragment(const QString& text, const QString& word1, const QString& word2, int c1)
{
    // indexOf finds an empty string at 0, so an empty label would pass for one found at the start.
    if (word1.isEmpty() || word2.isEmpty())
        return {};
    const qsizetype p1 = text.indexOf(word1);
    const qsizetype p2 = text.indexOf(word2);
    if (p1 < 0 || p2 < 0 || p1 >= p2)
        return {};
    // In "Hb: 120 g/l" with the labels "Hb:" and "g/l", p1 is 0 and p2 is 8. With c1 = 0 the
    // result is " 120 ", otherwise "Hb: 120 g". Labels that touch or overlap leave nothing between
    // them, hence the test of from against p2.
    if (c1 == 0) {
        const qsizetype from = p1 + word1.size();
        return from < p2 ? text.mid(from, p2 - from) : QString();
    }
    return text.mid(p1, p2 - p1 + 1);
}

// Works in two passes: the rows are read and converted into writes first, and the updates follow
// once the reading query is gone. A database error in the second pass is not caught here, so the
// caller then gets the exception and no report.
TExtractReport ExtractValues(double noteNo, const QString& text)
{
    struct TWrite
    {
        double OpaNo;
        QString Column;
        QVariant Value;
    };
    TExtractReport report;
    std::vector<TWrite> writes;
    TDatabase* db = &RequireMainDatabase();
    {
        const TSqlText rows = StateQuerySql(noteNo);
        TQuery q(db);
        q.SetSql(rows.Sql);
        for (auto it = rows.Params.begin(); it != rows.Params.end(); ++it)
            q.SetParam(it.key(), it.value());
        for (q.Open(); !q.Eof(); q.Next()) {
            const int c1 = q.FieldByName(QStringLiteral("PIL_C1")).AsInteger();
            const int c2 = q.FieldByName(QStringLiteral("PIL_C2")).AsInteger();
            const int type = q.FieldByName(QStringLiteral("PAS_TYPE")).AsInteger();
            const QString fragment =
                LabelFragment(text, q.FieldByName(QStringLiteral("PIL_WORD1")).AsString(),
                              q.FieldByName(QStringLiteral("PIL_WORD2")).AsString(), c1);
            // Types other than 1, 3 and 4 have no column to go to and count as skipped, like a row
            // whose labels were not found.
            if (fragment.isEmpty() || (type != 1 && type != 3 && type != 4)) {
                ++report.Skipped;
                continue;
            }
            const double opaNo = q.FieldByName(QStringLiteral("OPA_NO")).AsFloat();
            const QString name = q.FieldByName(QStringLiteral("PAS_NAME")).AsString();
            const QString cut = CleanImportedValue(
                type, fragment, c1, c2, q.FieldByName(QStringLiteral("PIL_CX")).AsString());
            if (type == 1) {
                writes.push_back(
                    {opaNo, QStringLiteral("OPA_PAS_TEXT"),
                     FitColumnText(QStringLiteral("ORDPAS"), QStringLiteral("OPA_PAS_TEXT"), cut)});
            } else if (type == 3) {
                if (const std::optional<double> number = TextToFloat(cut))
                    writes.push_back({opaNo, QStringLiteral("OPA_PAS_OD"), *number});
                else
                    report.NotConverted << name + QStringLiteral(": ") + fragment.trimmed();
            } else {
                const QDate date = ParseDateText(QString(cut).replace(u'/', u'.').trimmed());
                if (date.isValid())
                    writes.push_back(
                        {opaNo, QStringLiteral("OPA_VALDATE"), QDateTime(date, QTime(0, 0))});
                else
                    report.NotConverted << name + QStringLiteral(": ") + fragment.trimmed();
            }
        }
    }
    TTransactionScope tx(db);
    // The column name is put into the statement as text, as a name cannot be bound; it is one of
    // the three literals chosen above. Value and key are bound.
    for (const TWrite& w : writes)
        ExecSqlText(
            QStringLiteral("update ORDPAS set %1 = :Value where OPA_NO = :No").arg(w.Column),
            {{QStringLiteral("Value"), w.Value}, {QStringLiteral("No"), w.OpaNo}});
    tx.Commit();
    report.Written = int(writes.size());
    return report;
}
