/*
 * Holds the data side of the card entries, apart from their windows: the starting values of a new
 * entry, the display and checking of its parameter values, their import from a sheet, the encoding
 * of comments and the deletes. The value functions share one set of type numbers, from -1 to 4,
 * and one reading of numbers that accepts text as well. An import lists the entry's values, cleans
 * and checks each cell in memory, and writes only after the last one is read. Deletes take the
 * dependent rows before the rows they hang on, inside a transaction. Taking back a cancelled entry
 * goes further: it first checks that nobody else has attached something to it.
 */
#include "records/cards/NotesData.h"

#include "core/db/Database.h"
#include "core/db/OwnIndexes.h"
#include "core/db/Query.h"
#include "core/db/SharedQueries.h"
#include "core/lib/BaseLib.h"
#include "core/lib/FileStorage.h"
#include "core/lib/IniFile.h"
#include "core/lib/SheetReader.h"
#include "core/rtf/RtfCodec.h"
#include "core/shell/MainState.h"
#include "core/shell/PreData.h"
#include "core/shell/UserRights.h"

#include <QLocale>

#include <algorithm>

namespace {

// The longest text written to a value by the import and the longest encoded comment accepted.
constexpr int NoteNoteWidth = 255;
constexpr int BackdatingRight = 100084;

// Changes one occurrence at most; a caller that wants two replaced calls it twice.
QString ReplaceFirst(QString text, QChar what, QChar with)
{
    const qsizetype at = text.indexOf(what);
    if (at >= 0)
        text[at] = with;
    return text;
}

// One value of the entry as the import needs it: its key and type, the sheet cell to read (Row and
// Column count from 1), and the cleaning rules C1, C2 and Skip passed to CleanImportedValue. Name
// serves the error messages.
struct TValueRow
{
    double OpaNo = 0;
    int Type = 0;
    int Row = 0, Column = 0;
    int C1 = 0, C2 = 0;
    QString Skip;
    QString Name;
};

} // namespace

// --- new entries
// -----------------------------------------------------------------------------------

TNewNoteValues NewNoteValues(const TNewNoteInput& in)
{
    TNewNoteValues v;
    v.Date = in.Today.isValid() ? in.Today : QDate::currentDate();
    v.LabNo = in.LabNo;
    v.PerNo = in.PerNo;
    v.OrgNo = in.OrgNo;
    v.OrdNo = in.OrdNo;
    // Without a parameter given by the options, PasNo keeps its default and the caller is told to
    // ask for the type.
    if (in.OptPasNo != 0)
        v.PasNo = in.OptPasNo;
    else
        v.AskForTemplateType = true;
    // An explicit doctor wins; key 0 means none was given, and the entry then goes to the current
    // user.
    v.DocNo = in.DocNo != 0 ? in.DocNo : in.UserPerNo;
    // The ban concerns only entries without a course, so an entry with a course key can be stored
    // even by a user who has it.
    v.OnlyCancel = in.OrdNo == 0 && in.NoCourseBan;
    // A kind other than these three leaves View at its default. The numbers are those ViewBoxes
    // and ViewOfBoxes use: 1 text, 2 table, 3 both.
    if (in.Kind == QLatin1String("Txt"))
        v.View = 1;
    else if (in.Kind == QLatin1String("Tab"))
        v.View = 2;
    else if (in.Kind == QLatin1String("Txb"))
        v.View = 3;
    return v;
}

void ViewBoxes(int view, bool& text, bool& table)
{
    switch (view) {
    case 1:
        text = true;
        table = false;
        break;
    case 2:
        text = false;
        table = true;
        break;
    case 3:
        text = table = true;
        break;
    // An unknown view leaves both flags as the caller had them, so they must be initialised before
    // the call.
    default:
        break;
    }
}

// The inverse of ViewBoxes for views 1 to 3. With both boxes cleared the previous view is
// returned, so an entry is not left with nothing to show: clearing the last box of view 2 gives 2
// again.
int ViewOfBoxes(bool text, bool table, int previous)
{
    if (text && table)
        return 3;
    if (text)
        return 1;
    if (table)
        return 2;
    return previous;
}

// --- values --------------------------------------------------------------------------------------

QString PasTypeCalc(int type)
{
    switch (type) {
    case -1:
        return QStringLiteral("З2");
    case 0:
        return QStringLiteral("З1");
    case 1:
        return QStringLiteral("С");
    case 2:
        return QStringLiteral("Т");
    case 3:
        return QStringLiteral("Ч");
    case 4:
        return QStringLiteral("Д");
    // Any other type gives an empty mark, including the -99 that ShowParameter returns for a
    // missing parameter.
    default:
        return {};
    }
}

namespace {

// A value of a numeric column: a number, or a number an embedded database kept as text ("4,5").
std::optional<double> NumberOf(const QVariant& value)
{
    if (value.isNull() || !value.isValid())
        return std::nullopt;
    if (value.typeId() == QMetaType::QString || value.typeId() == QMetaType::QByteArray)
        return TextToFloat(value.toString());
    bool ok = false;
    const double d = value.toDouble(&ok);
    return ok ? std::optional<double>(d) : std::nullopt;
}

} // namespace

QString GeneralSettingsFolder(const QString& column)
{
    // The module, its open query and the column are tested in turn, since a database may lack the
    // column; when one is missing the folder is empty.
    if (TPreDM* pre = PreDM())
        if (pre->TabPreQuery().Active() && pre->TabPreQuery().HasField(column))
            return pre->TabPreQuery().FieldByName(column).AsString();
    return {};
}

bool ShownInRecords(const QString& kind)
{
    return kind == QLatin1String("Z") || kind == QLatin1String("F");
}

// A ticked box keeps a kind that is already shown, so "F" stays "F" and is not turned into "Z"; a
// hidden "-" becomes "Z". Clearing the box gives "-" whatever the kind was.
QString KindOfShowBox(bool checked, const QString& shownKind)
{
    return !checked                    ? QStringLiteral("-")
           : ShownInRecords(shownKind) ? shownKind
                                       : QStringLiteral("Z");
}

QString ValueText(int type, const QVariant& text, const QVariant& number, const QVariant& date)
{
    switch (type) {
    case 1:
        return text.toString();
    case 2:
        return text.toString() + QStringLiteral(" <БОЛЬШОЙ ТЕКСТ>");
    case 3: {
        // The number as it was typed ("4,5") when the text still says it, else the number.
        const std::optional<double> value = NumberOf(number);
        // A stored value that cannot be read as a number is shown as it is instead of as an empty
        // cell, so the user can see it.
        if (!value)
            return number.isNull() ? QString() : number.toString();
        // The text is trusted only while it equals the number: text "4,5" with number 4.5 shows
        // "4,5", but with number 5 it shows "5", so a stale text does not hide the stored value.
        const std::optional<double> typed = TextToFloat(text.toString());
        return typed && *typed == *value ? text.toString().trimmed()
                                         : QLocale::c().toString(*value, 'g', 15);
    }
    case 4:
        return date.isNull() ? QString() : date.toDate().toString(QStringLiteral("dd.MM.yyyy"));
    case 0:
        return QStringLiteral("-");
    case -1:
        return QStringLiteral("--");
    default:
        return {};
    }
}

// Only type 3 has a range, and a value that is absent or unreadable is not marked. The bounds
// themselves are allowed: with 3 and 5 as bounds, 5 is in range and 5.1 is out.
bool ValueOutOfRange(int type, const QVariant& number, const QVariant& min, const QVariant& max)
{
    const std::optional<double> value = NumberOf(number);
    if (type != 3 || !value)
        return false;
    // An empty bound is no bound: counted as 0, it would mark every value of a parameter that
    // has no maximum.
    const std::optional<double> low = NumberOf(min), high = NumberOf(max);
    return (high && *value > *high) || (low && *value < *low);
}

// Parameters are joined strictly, while the list row, the sheet cell and the unit are left joins,
// so a value without them still appears. The order is spliced in as text because column names
// cannot be bound as parameters. ImportValuesFromSheet and ShowValueTable rely on these field
// names.
TSqlText OpaListSql(double noteNo, const QString& order)
{
    TSqlText t;
    t.Sql = QStringLiteral(
                "select PIL_ROW, PAS_NAME, OPA_PAS_TEXT, PAS_VALMIN, PAS_VALMAX, UNIT_DENOTE, "
                "PAS_TYPE, EPA_ROW, EPA_COL, PAS_NO, OPA_NO, OPA_CODE, OPA_EPA_NO, OPA_PAS_OD, "
                "OPA_PAS_OS, OPA_VALDATE, PAS_CODE, PAS_COLOR, PIL_NO, PIL_C1, PIL_C2, PIL_CX\n"
                "from ORDPAS\n"
                "join PARAMETERS on OPA_PAS_NO = PAS_NO\n"
                "left join PARLIS on OPA_PIL_NO = PIL_NO\n"
                "left join EREPAR on OPA_EPA_NO = EPA_NO\n"
                "left join UNITS on PAS_UNIT_NO = UNIT_NO\n"
                "where OPA_NOTE_NO = :NoteNo\n"
                "order by ") +
            order;
    t.Params.insert(QStringLiteral("NoteNo"), noteNo);
    return t;
}

QString CleanImportedValue(int type, const QString& cell, int c1, int c2, const QString& skip)
{
    QString text = cell;
    // A decimal comma becomes a dot only in string values; numbers keep theirs, since TextToFloat
    // reads them afterwards.
    if (type == 1)
        text = ReplaceFirst(text, u',', u'.');
    // Up to two asterisks become spaces, and trimming then drops those at the ends: "*12*" gives
    // "12", while a third asterisk would stay.
    text = ReplaceFirst(ReplaceFirst(text, u'*', u' '), u'*', u' ').trimmed();
    if (!skip.isEmpty()) {
        const qsizetype at = text.indexOf(skip);
        if (at >= 0)
            text.remove(at, 1);
    }
    // The positions count from 1 in the text already trimmed and freed of the skipped mark, so
    // this step has to come last. With c1 = 3 and c2 = 5, "AB1234" gives "123"; an end before the
    // start gives an empty text. Two zeros mean the whole text.
    if (c1 != 0 || c2 != 0) {
        const int start = std::max(c1, 1);
        const int count = c2 - c1 + 1;
        text = count > 0 ? text.mid(start - 1, count) : QString();
    }
    return text;
}

TImportReport ImportValuesFromSheet(double noteNo, const TSheetData& sheet)
{
    TImportReport report;
    TDatabase* db = &RequireMainDatabase();
    std::vector<TValueRow> rows;
    {
        // The list is read to its end and its query destroyed with this block, before the updates
        // of the same table begin.
        const TSqlText list = OpaListSql(noteNo);
        TQuery q(db);
        q.SetSql(list.Sql);
        for (auto it = list.Params.begin(); it != list.Params.end(); ++it)
            q.SetParam(it.key(), it.value());
        for (q.Open(); !q.Eof(); q.Next()) {
            TValueRow r;
            r.OpaNo = q.FieldByName(QStringLiteral("OPA_NO")).AsFloat();
            r.Type = q.FieldByName(QStringLiteral("PAS_TYPE")).AsInteger();
            r.Row = q.FieldByName(QStringLiteral("EPA_ROW")).AsInteger();
            r.Column = q.FieldByName(QStringLiteral("EPA_COL")).AsInteger();
            r.C1 = q.FieldByName(QStringLiteral("PIL_C1")).AsInteger();
            r.C2 = q.FieldByName(QStringLiteral("PIL_C2")).AsInteger();
            r.Skip = q.FieldByName(QStringLiteral("PIL_CX")).AsString();
            r.Name = q.FieldByName(QStringLiteral("PAS_NAME")).AsString();
            rows.push_back(r);
        }
    }
    // Every cell is read and checked first; then everything found is written together.
    std::vector<std::pair<double, QVariant>> texts, numbers;
    for (const TValueRow& r : rows) {
        // Only strings and numbers are imported; other types are passed over without being counted
        // in the report.
        if (r.Type != 1 && r.Type != 3)
            continue;
        // Sheet cells count from 1, so a smaller row or column means the value has no cell
        // assigned. It is counted apart from cells that are empty.
        if (r.Row < 1 || r.Column < 1) {
            ++report.SkippedNoCell;
            continue;
        }
        const QString cell = sheet.Cell(r.Row, r.Column);
        if (cell.trimmed().isEmpty()) {
            ++report.SkippedEmpty;
            continue;
        }
        const QString text = CleanImportedValue(r.Type, cell, r.C1, r.C2, r.Skip);
        if (r.Type == 1) {
            // A longer string is cut to the width and still written, without an error in the
            // report.
            texts.emplace_back(r.OpaNo, text.left(NoteNoteWidth));
            continue;
        }
        const std::optional<double> number = TextToFloat(text);
        if (!number) {
            // The message quotes the cell as it stands in the sheet, not the cleaned text, so the
            // user can find it. The stored value keeps its old content, and the remaining values
            // are still imported.
            report.Errors << QStringLiteral("%1 (строка %2, столбец %3): \"%4\" - не число")
                                 .arg(r.Name)
                                 .arg(r.Row)
                                 .arg(r.Column)
                                 .arg(cell);
            continue;
        }
        numbers.emplace_back(r.OpaNo, *number);
    }
    // Opened only now, so no transaction is held while the sheet is being checked, and an update
    // that fails by an exception leaves the commit unreached.
    TTransactionScope tx(db);
    for (const auto& [key, value] : texts)
        ExecSqlText(QStringLiteral("update ORDPAS set OPA_PAS_TEXT = :V where OPA_NO = :No"),
                    {{QStringLiteral("V"), value}, {QStringLiteral("No"), key}});
    // Number and text are written together so that ValueText finds them equal. The text comes from
    // the parsed number with a dot, so a cell "4,50" is kept as "4.5".
    for (const auto& [key, value] : numbers)
        ExecSqlText(QStringLiteral("update ORDPAS set OPA_PAS_OD = :V, OPA_PAS_TEXT = :T where "
                                   "OPA_NO = :No"),
                    {{QStringLiteral("V"), value},
                     {QStringLiteral("T"), QLocale::c().toString(value.toDouble(), 'g', 15)},
                     {QStringLiteral("No"), key}});
    tx.Commit();
    report.Written = int(texts.size() + numbers.size());
    return report;
}

// --- texts of notes ------------------------------------------------------------------------------

QString NotePassword()
{
    // The notes' password is a built-in password, and the project's safety rule makes such a
    // password a setting with the same default value. It is kept as the administrator's name is
    // kept (AdminName): read from karvelin.ini beside the program only, never from the per-user
    // settings a user can edit himself, and an empty or missing value gives the fixed 8k40962.
    // An installation that sets nothing encodes and decodes exactly as before.
    const QString configured =
        IniFile().ReadString(QStringLiteral("RECORDS"), QStringLiteral("NOTE_PASSWORD"));
    return configured.isEmpty() ? QStringLiteral("8k40962") : configured;
}

// Turns the text into Windows-1251 bytes and those into Base64. On failure `encoded` is not
// touched and `reason`, which may be null, says why, so the caller can keep the original text.
bool EncodeNoteText(const QString& text, QString& encoded, QString* reason)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (QChar ch : text) {
        // A character outside the code page is refused and not replaced, because a replacement
        // could not be turned back when decoding.
        const int b = UnicodeToCp1251(ch.unicode());
        if (b < 0) {
            if (reason)
                *reason = QStringLiteral("Комментарий содержит символ \"%1\", который нельзя "
                                         "зашифровать.")
                              .arg(ch);
            return false;
        }
        bytes.append(char(b));
    }
    const QString result = QString::fromLatin1(bytes.toBase64());
    // Base64 makes 4 characters of every 3 bytes, padded to a full group: 189 characters give 252
    // and fit in 255, while 190 give 256 and do not. The same sum, 255 / 4 * 3 in whole numbers,
    // gives the 189 named in the message.
    if (result.size() > NoteNoteWidth) {
        if (reason)
            *reason = QStringLiteral("Зашифрованный комментарий длиннее %1 символов и не "
                                     "поместится в запись. Сократите комментарий до %2 символов.")
                          .arg(NoteNoteWidth)
                          .arg(NoteNoteWidth / 4 * 3);
        return false;
    }
    encoded = result;
    return true;
}

// The reverse of EncodeNoteText. Spaces around the text are ignored, and on failure `decoded` is
// left alone.
bool DecodeNoteText(const QString& text, QString& decoded, QString* reason)
{
    const QByteArray latin = text.trimmed().toLatin1();
    const auto result =
        QByteArray::fromBase64Encoding(latin, QByteArray::AbortOnBase64DecodingErrors);
    // Qt also accepts Base64 without its padding, so the length is checked separately:
    // EncodeNoteText always yields a multiple of 4, and any other length was not made by it.
    if (text.trimmed().size() != text.trimmed().toLatin1().size() || !result ||
        latin.size() % 4 != 0) {
        if (reason)
            *reason = QStringLiteral("Комментарий не зашифрован: текст оставлен без изменений.");
        return false;
    }
    decoded = DecodeCodePage(*result, 1251);
    return true;
}

// --- deletes -------------------------------------------------------------------------------------

QString DeleteStoredFile(double filNo)
{
    TTransactionScope tx(&RequireMainDatabase());
    const QVariantMap key{{QStringLiteral("No"), filNo}};
    // The name has to be read before the row goes; it is returned to the caller after the commit.
    const QString name =
        SelectStr(QStringLiteral("select FIL_NAME_SHORT from FILES where FIL_NO = :No"), key);
    // The links go whatever kind of record they belong to, so no record is left pointing at the
    // deleted file.
    ExecSqlText(QStringLiteral("delete from FILINN where FIN_FIL_NO = :No"), key);
    ExecSqlText(QStringLiteral("delete from FILES where FIL_NO = :No"), key);
    tx.Commit();
    return name;
}

namespace {

// Deletes the entries that `where` selects with their values and attachment links. NOTES must go
// last, as the first two statements find their rows through it. The stored files themselves stay.
// It opens no transaction, so the caller must hold one.
void DeleteNoteRows(const QString& where, const QVariantMap& key)
{
    ExecSqlText(QStringLiteral("delete from ORDPAS where OPA_NOTE_NO in (select NOTE_NO from "
                               "NOTES where ") +
                    where + u')',
                key);
    ExecSqlText(QStringLiteral("delete from FILINN where FIN_TAB_KEY = 'NOTE' and FIN_TAB_NO in "
                               "(select NOTE_NO from NOTES where ") +
                    where + u')',
                key);
    ExecSqlText(QStringLiteral("delete from NOTES where ") + where, key);
}

} // namespace

void DeleteNote(double noteNo)
{
    TTransactionScope tx(&RequireMainDatabase());
    DeleteNoteRows(QStringLiteral("NOTE_NO = :No"), {{QStringLiteral("No"), noteNo}});
    tx.Commit();
}

// Takes back an entry whose parts were stored before the window was cancelled. `written` lists the
// rows the window made; RemoveWrittenRecord gets the parts to compare with it, a check for the
// links and the work to do besides the parts.
void RemoveCancelledNote(TDatabase& db, double noteNo, const QString& docsFolder,
                         const TWrittenRows& written)
{
    const QVariantMap key{{QStringLiteral("No"), noteNo}};
    TWrittenRecord record;
    record.Caption = QStringLiteral("запись в карте ID %1").arg(qint64(noteNo));
    record.Parts = {{QStringLiteral("ORDPAS"), QStringLiteral("OPA_NO"),
                     QStringLiteral("select OPA_NO from ORDPAS where OPA_NOTE_NO = :No"), key},
                    {QStringLiteral("NOTES"), QStringLiteral("NOTE_NO"),
                     QStringLiteral("select NOTE_NO from NOTES where NOTE_NO = :No"), key}};
    // An attachment link has no key of its own: each must be to a stored file the window made.
    record.Check = [noteNo, &written](TDatabase& on, const TWrittenRows&) {
        TQuery links(&on);
        // On PostgreSQL the link rows are locked as they are read, so they cannot be changed
        // between this check and the delete.
        links.SetSql(
            QStringLiteral("select FIN_FIL_NO from FILINN where FIN_TAB_KEY = 'NOTE' and "
                           "FIN_TAB_NO = :No") +
            (on.Engine() == TEngine::PostgreSQL ? QStringLiteral(" for update") : QString()));
        links.SetParam(QStringLiteral("No"), noteNo);
        for (links.Open(); !links.Eof(); links.Next()) {
            const double filNo = links.Fields(0).AsFloat();
            // A link counts as the window's own only if its file is among the FILES rows the
            // window wrote; one foreign link is enough to return the refusal text.
            const bool own = std::any_of(written.cbegin(), written.cend(), [filNo](const auto& r) {
                return r.Key == filNo && r.Table.compare(u"FILES", Qt::CaseInsensitive) == 0;
            });
            if (!own)
                return QStringLiteral("после того как её части были сохранены, другой "
                                      "пользователь добавил к ней приложение.");
        }
        return QString();
    };
    // The attachment links go, and the stored files that were the entry's alone, with the scan
    // archives of them.
    QStringList archives;
    record.PutBack = [noteNo, &docsFolder, &archives](TDatabase& on, const TWrittenRows&) {
        QList<double> own;
        {
            TQuery q(&on);
            // Must run before the links are deleted, since it finds the files through them. A file
            // with any link besides this entry's is left out; the null test is needed because a
            // comparison with a null key is never true in SQL.
            q.SetSql(QStringLiteral(
                "select FIL_NO, FIL_TYPE, FIL_NAME_SHORT from FILES join FILINN on FIN_FIL_NO = "
                "FIL_NO\nwhere FIN_TAB_KEY = 'NOTE' and FIN_TAB_NO = :No and not exists (select 1 "
                "from FILINN O where O.FIN_FIL_NO = FIL_NO and (O.FIN_TAB_KEY <> 'NOTE' or "
                "O.FIN_TAB_KEY is null or O.FIN_TAB_NO <> :No))"));
            q.SetParam(QStringLiteral("No"), noteNo);
            for (q.Open(); !q.Eof(); q.Next()) {
                own << q.Fields(0).AsFloat();
                QString path;
                // Only scans have an archive to remove, and only a path that ConfinedPath accepts
                // for the documents folder is collected.
                if (q.Fields(1).AsString().toUpper() == QLatin1String("FIZI") &&
                    ConfinedPath(docsFolder, q.Fields(2).AsString(), path))
                    archives << path;
            }
        }
        ExecSqlTextOn(QStringLiteral("delete from FILINN where FIN_TAB_KEY = 'NOTE' and "
                                     "FIN_TAB_NO = :No"),
                      &on, {{QStringLiteral("No"), noteNo}});
        for (const double filNo : std::as_const(own))
            ExecSqlTextOn(QStringLiteral("delete from FILES where FIL_NO = :No"), &on,
                          {{QStringLiteral("No"), filNo}});
    };
    // When the removal does not go through, the function ends here, so no archive is removed for
    // an entry that stays.
    if (!RemoveWrittenRecord(db, written, record))
        return;
    // A scan's archive goes when its row's delete is stored (a registered FILE is the user's own
    // file and stays).
    for (const QString& path : std::as_const(archives))
        db.RemoveFileOnCommit(path);
}

void DeleteExamination(double labNo)
{
    // The records and the examination row go in one transaction. Deleting and committing the
    // records first, and the examination row after it, leaves an examination without its records
    // whenever the second delete fails (a lost connection, a row held by another workstation);
    // here either both stay or both go.
    TTransactionScope tx(&RequireMainDatabase());
    const QVariantMap key{{QStringLiteral("No"), labNo}};
    // The entries are found by their examination key and must go before the LABORATORY row they
    // refer to.
    DeleteNoteRows(QStringLiteral("NOTE_LAB_NO = :No"), key);
    ExecSqlText(QStringLiteral("delete from LABORATORY where LAB_NO = :No"), key);
    tx.Commit();
}

// The right works as a ban: a user who has it may not use a date before today. Only the days are
// compared, so an earlier hour of today is allowed, and today is the server's day, which a wrong
// workstation clock does not shift. An invalid date is not locked.
bool BackdatedLocked(const QDateTime& date)
{
    return date.isValid() && HasUserFunction(BackdatingRight) && date.date() < ServerNow().date();
}

// True only on SQLite with the index and all three of its triggers present; a null database or
// another engine gives false.
bool FilesSearchIndexed(TDatabase* db)
{
    // Made by the schema with its triggers (schema/ProgramIndexes.cpp); a table without them (FILES
    // made anew drops them) would miss what changed since, and the search then reads the paths.
    return db && db->Engine() == TEngine::SQLite &&
           OwnIndexesPresent(db, {"FIL_SEARCH", "FIL_SEARCH_AI", "FIL_SEARCH_AD", "FIL_SEARCH_AU"});
}
