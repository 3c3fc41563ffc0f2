/*
 * Changes the CABINETS tree and its DIVCAB links, runs the text imports, resolves plan file names
 * and builds the SQL for visit icons. A function that changes the database calls
 * RequirePremisesWrite before it opens a transaction and commits as its last database step, so a
 * refusal, an early return or an exception leaves before Commit. Single numbers are read through
 * Scalar and statements run through Run, with the caller's values bound as parameters. The imports
 * build and check their rows in memory first and only then write them. Keys are held as doubles,
 * and new ones come from database sequences.
 */
#include "scheduling/premises/PremisesData.h"

#include "core/db/Database.h"
#include "core/db/Query.h"
#include "core/lib/BaseLib.h"
#include "core/lib/Paths.h"
#include "core/shell/PreData.h"
#include "core/shell/UserRights.h"
#include "schema/SchemaDef.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// An empty string becomes an invalid QVariant, so a blank import field is bound as no value
// instead of as empty text. Spaces are not removed here; the callers trim first.
QVariant Nullable(const QString& text)
{
    return text.isEmpty() ? QVariant() : QVariant(text);
}

// Returns the first column of the first row as a number, and 0 when the query gives no row. A
// caller cannot tell a missing row from a stored 0, which suits counts and keys where 0 means
// none.
double Scalar(TDatabase* db, const QString& sql, const QVariantMap& params)
{
    TQuery q(db);
    q.SetSql(sql);
    for (auto it = params.begin(); it != params.end(); ++it)
        q.SetParam(it.key(), it.value());
    q.Open();
    return q.Eof() ? 0 : q.Fields(0).AsFloat();
}

// The map keys are the placeholder names without the colon used in the SQL. No transaction is
// opened here, so a caller whose statements belong together must hold its own scope around them.
void Run(TDatabase* db, const QString& sql, const QVariantMap& params)
{
    TQuery q(db);
    q.SetSql(sql);
    for (auto it = params.begin(); it != params.end(); ++it)
        q.SetParam(it.key(), it.value());
    q.ExecSql();
}

// Lets the import boxes differ in length: with 3 lines, index 3 gives an empty string instead of
// reading past the end. The index must not be negative.
QString LineAt(const QStringList& lines, int i)
{
    return i < lines.size() ? lines.at(i) : QString();
}

} // namespace

EPremisesReadOnly::EPremisesReadOnly()
    : std::runtime_error("Нет права на изменение плана помещений (только чтение).")
{}

bool PremisesWritable()
{
    // The right is a restriction: holding it takes write access away, and a user without it may
    // write.
    return !HasUserFunction(PremisesReadOnlyRight);
}

// The writing functions call this first, so a refused user is stopped before a transaction opens
// or a sequence number is used up.
void RequirePremisesWrite()
{
    if (!PremisesWritable())
        throw EPremisesReadOnly();
}

// --- plan files ---------------------------------------------------------------------------------

QString PlansFolder()
{
    // The configured folder is returned exactly as it is stored, and an absent settings module or
    // an empty setting leads to the default folder.
    if (TPreDM* pre = PreDM(); pre && !pre->FlexDir.isEmpty())
        return pre->FlexDir;
    return DataFolder(QString(), QStringLiteral("_Графика"));
}

bool PlanFileKindAllowed(const QString& fileName)
{
    static const QStringList kinds = {QStringLiteral("svg"), QStringLiteral("bmp"),
                                      QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                      QStringLiteral("png"), QStringLiteral("avi")};
    // Only the text after the last dot counts, in any letter case: "plan.old.SVG" is allowed,
    // while a name without a suffix gives an empty string and is refused.
    return kinds.contains(QFileInfo(fileName).suffix().toLower());
}

QString PlanFilePath(const QString& folder, const QString& storedName)
{
    // Stored names may use backslashes. They are turned into slashes before the absolute path test
    // and the cleaning below, which work on slash-separated paths.
    QString name = storedName.trimmed();
    name.replace(u'\\', u'/');
    if (name.isEmpty() || folder.isEmpty() || QDir::isAbsolutePath(name))
        return QString();
    // The old suffix is replaced before the kind is checked, because "fxd" itself is not an
    // allowed kind. "Hall.FXD" loses its last three characters and becomes "Hall.svg".
    if (QFileInfo(name).suffix().compare(QStringLiteral("fxd"), Qt::CaseInsensitive) == 0)
        name = name.left(name.size() - 3) + QStringLiteral("svg");
    if (!PlanFileKindAllowed(name))
        return QString();
    // cleanPath resolves ".." in the text of the path, so the prefix test below sees the real
    // target. With the root "/plans", the name "a/../../x.svg" becomes "/x.svg" and is refused.
    const QString root = QDir::cleanPath(QDir(folder).absolutePath());
    const QString path = QDir::cleanPath(root + u'/' + name);
    // The slash after the root matters: without it "../plans2/x.svg" would become "/plans2/x.svg"
    // and pass as a path inside "/plans". A file that does not exist still gets its path, so
    // callers must handle a missing file.
    if (!path.startsWith(root + u'/'))
        return QString();
    // A link inside the folder may not lead out of it.
    if (QFileInfo::exists(path) && !PathInsideFolders(path, {root}))
        return QString();
    return path;
}

QString AdoptPlanFile(const QString& folder, const QString& chosenPath, QString* error)
{
    // Each failure returns through this helper, which fills the text only when the caller passed a
    // pointer. On success the caller's error text is left untouched.
    auto fail = [error](const QString& text) {
        if (error)
            *error = text;
        return QString();
    };
    const QFileInfo chosen(chosenPath);
    if (!PlanFileKindAllowed(chosen.fileName()))
        return fail(QStringLiteral("Файлы этого типа не хранятся в папке планов: ") +
                    chosen.fileName());
    const QString root = QDir::cleanPath(QDir(folder).absolutePath());
    // A file already in the folder is not copied again; its path relative to the root is returned,
    // which may include subfolders. A copied file always lands directly in the root.
    if (chosen.exists() && PathInsideFolders(chosen.absoluteFilePath(), {root}))
        return QDir(root).relativeFilePath(chosen.canonicalFilePath());
    if (!QDir().mkpath(root))
        return fail(QStringLiteral("Не удалось создать папку ") + root);
    QString name = chosen.fileName();
    // Every attempt starts from the chosen name, so numbers do not pile up: if "plan.svg" and
    // "plan_1.svg" exist, the copy becomes "plan_2.svg". Inner dots are kept, so "a.b.svg" becomes
    // "a.b_1.svg".
    for (int n = 1; QFileInfo::exists(root + u'/' + name); ++n)
        name = chosen.completeBaseName() + QStringLiteral("_%1.").arg(n) + chosen.suffix();
    // QFile::copy does not overwrite, so if the name is taken after the search above, the copy
    // fails and the existing file survives.
    if (!QFile::copy(chosen.absoluteFilePath(), root + u'/' + name))
        return fail(QStringLiteral("Не удалось скопировать файл ") + chosenPath);
    return name;
}

// --- the tree -----------------------------------------------------------------------------------

TNewRoomPreset NewRoomPreset(int level, double floorNo, double roomNo)
{
    // Only the key that serves as parent for the level is used; the other is ignored. A level that
    // is neither room nor place is treated as a floor.
    switch (level) {
    case RoomLevel:
        return {RoomLevel, floorNo};
    case PlaceLevel:
        return {PlaceLevel, roomNo};
    default:
        return {FloorLevel, -1};
    }
}

const QList<TCabReference>& CabinetReferences()
{
    // Built once on first use and kept for the life of the program, so the returned reference
    // stays valid. The order matters, because RoomReferenceMessage reports the first entry that
    // matches.
    static const QList<TCabReference> refs = [] {
        const QString head = QStringLiteral("Удаление невозможно. На указанную запись ");
        // The window's own order and messages come first.
        QList<TCabReference> out = {
            {"PERSONS", "PER_CAB_NO", head + "ссылается ПЕРСОНА"},
            {"JOBS", "JOB_CAB_NO", head + "ссылается УСЛУГА"},
            {"VISITS", "VIS_CAB_NO", head + "ссылаются КОНТАКТЫ"},
            {"CABINETS", "CAB_CAB_NO", head + "ссылаются ПОМЕЩЕНИЯ или КОМНАТЫ"},
            {"RECEPTIONS", "RCP_CAB_NO", head + "ссылается РАСПИСАНИЕ"},
            {"VISITS", "VIS_CAC_NO", head + "ссылаются КОНТАКТЫ"},
            {"RECEPTIONS", "RCP_CAC_NO", head + "ссылается РАСПИСАНИЕ"},
        };
        // Every other column that holds a key of the tree, by the schema's columns.
        static const char* const others[] = {
            "OSF_CAB_NO", "NOTE_CAB_NO", "ORD_CAB_NO", "ORD_PLA_NO", "PRP_CAB_NO",    "PSA_CAB_NO",
            "JLI_CAB_NO", "DIA_CAB_NO",  "DLI_CAB_NO", "SLI_CAB_NO", "CNT_CAB_NO",    "OPT_CAB_NO",
            "PAS_CAB_NO", "PLI_CAB_NO",  "DOT_CAB_NO", "DTL_CAB_NO", "OSB_TO_CAB_NO", "WSF_CAB_NO"};
        // The schema supplies the table names, so a column found in two tables gives two entries
        // and a column found in none gives no entry. A new column that refers to the tree must be
        // added to the list above, or DeleteRoom will not check it.
        const TSchemaDef& schema = Schema463();
        for (const char* column : others)
            for (const TTableDef& table : schema.Tables)
                if (table.Column(QLatin1String(column)))
                    out.append({table.Name, QLatin1String(column),
                                head + QStringLiteral("ссылаются записи таблицы ") + table.Name});
        return out;
    }();
    return refs;
}

QString RoomReferenceMessage(TDatabase* db, double cabNo)
{
    // Stops at the first entry with a matching row, so the user sees one reason at a time even
    // when several tables refer to the key.
    for (const TCabReference& ref : CabinetReferences()) {
        // A count on a table the database does not have would fail and block every deletion.
        if (!db->TableExists(ref.Table))
            continue;
        // Identifiers come from the fixed list above, the key is bound.
        if (Scalar(db,
                   QStringLiteral("select count(*) from %1 where %2 = :CabNo")
                       .arg(ref.Table, ref.Column),
                   {{"CabNo", cabNo}}) > 0)
            return ref.Message;
    }
    return QString();
}

bool DeleteRoom(TDatabase* db, double cabNo, QString* refusal)
{
    RequirePremisesWrite();
    TTransactionScope tx(db);
    // Checked inside the transaction that deletes, so nothing slips in between.
    const QString message = RoomReferenceMessage(db, cabNo);
    if (!message.isEmpty()) {
        if (refusal)
            *refusal = message;
        // Leaves before Commit; nothing has been changed at this point.
        return false;
    }
    // The division links go before the row they point to, so no link is left without its room.
    // DIVCAB is not among the checked references for this reason. A key that matches no row
    // deletes nothing and still returns true.
    Run(db, QStringLiteral("delete from DIVCAB where DCA_CAB_NO = :CabNo"), {{"CabNo", cabNo}});
    Run(db, QStringLiteral("delete from CABINETS where CAB_NO = :CabNo"), {{"CabNo", cabNo}});
    tx.Commit();
    return true;
}

bool AttachRoomToDivision(TDatabase* db, double divNo, double cabNo)
{
    RequirePremisesWrite();
    TTransactionScope tx(db);
    // The count keeps one row per pair: attaching the same room to the same division twice inserts
    // once and returns false the second time.
    if (Scalar(db,
               QStringLiteral("select count(*) from DIVCAB where DCA_DIV_NO = :DivNo and "
                              "DCA_CAB_NO = :CabNo"),
               {{"DivNo", divNo}, {"CabNo", cabNo}}) > 0)
        return false;
    Run(db, QStringLiteral("insert into DIVCAB (DCA_DIV_NO, DCA_CAB_NO) values (:DivNo, :CabNo)"),
        {{"DivNo", divNo}, {"CabNo", cabNo}});
    tx.Commit();
    return true;
}

void DetachRoomFromDivision(TDatabase* db, double divNo, double cabNo)
{
    RequirePremisesWrite();
    TTransactionScope tx(db);
    // A pair that is not linked matches no row, and the call ends normally.
    Run(db, QStringLiteral("delete from DIVCAB where DCA_DIV_NO = :DivNo and DCA_CAB_NO = :CabNo"),
        {{"DivNo", divNo}, {"CabNo", cabNo}});
    tx.Commit();
}

double PasteRoom(TDatabase* db, double copiedNo, double floorNo)
{
    RequirePremisesWrite();
    TTransactionScope tx(db);
    TQuery src(db);
    src.SetSql(QStringLiteral("select CAB_NAME from CABINETS where CAB_NO = :CabNo"));
    src.SetParam(QStringLiteral("CabNo"), copiedNo);
    src.Open();
    // Checked before anything is inserted: the copying statement is an insert from a select, which
    // would silently add no row if the source room were gone.
    if (src.Eof())
        throw std::runtime_error(
            "Копируемое помещение не найдено: оно удалено. Скопируйте помещение "
            "заново.");
    // The prefix takes 6 of the 60 characters, so a long room name keeps its first 54.
    const QString name =
        (QStringLiteral("Копия ") + src.FieldByName(QStringLiteral("CAB_NAME")).AsString())
            .left(60);
    // One statement serves the room and its places. %1 is the name expression: the bound :CabName
    // for the room, the column CAB_NAME itself for places, which keep their names. The parent is
    // always bound anew, and columns not listed here are not copied.
    const QString copy = QStringLiteral(
        "insert into CABINETS (CAB_NO, CAB_NAME, CAB_CODE, CAB_DIV_NO, CAB_TYPE, CAB_CAB_NO, "
        "CAB_LEVEL, CAB_COLOR) select :NewCabNo, %1, CAB_CODE, CAB_DIV_NO, CAB_TYPE, :CabCabNo, "
        "CAB_LEVEL, CAB_COLOR from CABINETS where CAB_NO = :CabNo");
    // The new room's key is needed first, because the copied places take it as their parent. If
    // room 10 with places 11 and 12 is copied as 20, the new places hang under 20 and not under
    // 10.
    const double newNo = double(db->NextSequenceValue(QStringLiteral("CAB_NO_SEQ")));
    Run(db, copy.arg(QStringLiteral(":CabName")),
        {{"NewCabNo", newNo}, {"CabName", name}, {"CabCabNo", floorNo}, {"CabNo", copiedNo}});
    TQuery places(db);
    places.SetSql(QStringLiteral("select CAB_NO from CABINETS where CAB_CAB_NO = :CabNo order by "
                                 "CAB_CODE"));
    places.SetParam(QStringLiteral("CabNo"), copiedNo);
    // The keys are collected before any place is inserted, so the reading is finished when rows
    // are added to the same table. Only direct children are copied.
    QList<double> placeKeys;
    for (places.Open(); !places.Eof(); places.Next())
        placeKeys << places.Fields(0).AsFloat();
    for (double place : placeKeys)
        Run(db, copy.arg(QStringLiteral("CAB_NAME")),
            {{"NewCabNo", double(db->NextSequenceValue(QStringLiteral("CAB_NO_SEQ")))},
             {"CabCabNo", newNo},
             {"CabNo", place}});
    tx.Commit();
    return newNo;
}

// --- text imports -------------------------------------------------------------------------------

QString ImportRoomCode(const QString& number, const QString& letter)
{
    // The number is cut before it is trimmed, and the joined code is cut again below, so the
    // result never exceeds 20 characters.
    const QString n = number.left(20).trimmed();
    const QString l = letter.trimmed();
    if (l.isEmpty())
        return n;
    static const QStringList direct = {QStringLiteral("А"), QStringLiteral("Б"),
                                       QStringLiteral("В"), QStringLiteral("Г")};
    // "12" with "Б" gives "12Б", while "12" with "Д" gives "12.Д". The comparison is
    // case-sensitive, so "12" with "б" gives "12.б".
    return (direct.contains(l) ? n + l : n + u'.' + l).left(20);
}

TImportReport ImportRooms(TDatabase* db, const QStringList& names, const QStringList& numbers,
                          const QStringList& letters, double floorNo,
                          const TDuplicateQuestion& askDuplicate)
{
    RequirePremisesWrite();
    struct TRow
    {
        QString Name, Code;
    };
    TImportReport report;
    QList<TRow> rows;
    QStringList namesSeen;
    // The numbers box sets how many rows are read: extra lines in the names or letters are
    // ignored, and missing ones count as empty.
    for (int i = 0; i < numbers.size(); ++i) {
        ++report.Processed;
        const TRow row{LineAt(names, i).left(60).trimmed(),
                       ImportRoomCode(numbers.at(i), LineAt(letters, i))};
        // Nothing is inserted until all lines are read, so the database alone would miss a name
        // repeated within the import; namesSeen covers that case.
        const bool exists =
            namesSeen.contains(row.Name) ||
            Scalar(db, QStringLiteral("select count(*) from CABINETS where CAB_NAME = :Name"),
                   {{"Name", Nullable(row.Name)}}) > 0;
        // Rooms without a name are never treated as duplicates. For the others only the answer 1
        // adds the row, and without a callback duplicates are skipped.
        if (exists && !row.Name.isEmpty() && (!askDuplicate || askDuplicate(row.Name) != 1)) {
            report.Skipped
                << QStringLiteral("Строка %1: номер %2 пропущен").arg(i + 1).arg(row.Name);
            continue;
        }
        namesSeen << row.Name;
        rows << row;
    }
    // Opened only after the last question has been answered, so no transaction waits on the user.
    TTransactionScope tx(db);
    for (const TRow& row : rows) {
        Run(db,
            QStringLiteral("insert into CABINETS (CAB_NO, CAB_NAME, CAB_CODE, CAB_CAB_NO, "
                           "CAB_LEVEL, CAB_TYPE) values (:CabNo, :Name, :Code, :Floor, 1, 0)"),
            {{"CabNo", double(db->NextSequenceValue(QStringLiteral("CAB_NO_SEQ")))},
             {"Name", Nullable(row.Name)},
             {"Code", Nullable(row.Code)},
             {"Floor", floorNo}});
        ++report.Written;
    }
    tx.Commit();
    return report;
}

TImportReport ImportEquipment(TDatabase* db, const QStringList& names,
                              const QStringList& quantities, double groupNo, double roomNo)
{
    RequirePremisesWrite();
    struct TRow
    {
        QString Short, Full;
        std::optional<double> Quantity;
    };
    TImportReport report;
    QList<TRow> rows;
    for (int i = 0; i < names.size(); ++i) {
        ++report.Processed;
        const QString name = names.at(i);
        const QString quantityText = LineAt(quantities, i).left(20).trimmed();
        // The short and full names are both cut from the same line, to 50 and 255 characters.
        // Quantity stays unset for a blank field, which is different from an entered 0.
        TRow row{name.left(50).trimmed(), name.left(255).trimmed(), std::nullopt};
        if (!quantityText.isEmpty()) {
            row.Quantity = TextToFloat(quantityText);
            // The quantity is tested before the name, so a line with both faults is reported once,
            // for its quantity.
            if (!row.Quantity) {
                report.Skipped << QStringLiteral("Строка %1: количество \"%2\" не число")
                                      .arg(i + 1)
                                      .arg(quantityText);
                continue;
            }
        }
        if (row.Full.isEmpty()) {
            report.Skipped << QStringLiteral("Строка %1: нет наименования").arg(i + 1);
            continue;
        }
        rows << row;
    }
    // Taken once, so all issues of one import carry the same day even if it runs past midnight.
    const QDate today = QDate::currentDate();
    TTransactionScope tx(db);
    for (const TRow& row : rows) {
        // A match is by full name, and the lowest key wins when several materials share it. A name
        // repeated in the import finds the row its first line inserted, so it is created once.
        double stfNo = Scalar(
            db, QStringLiteral("select min(STUFF_NO) from STUFF where STUFF_NAME_FULL = :Full"),
            {{"Full", row.Full}});
        if (stfNo == 0) {
            stfNo = double(db->NextSequenceValue(QStringLiteral("STF_NO_SEQ")));
            Run(db,
                QStringLiteral("insert into STUFF (STUFF_NO, STUFF_NAME, STUFF_NAME_FULL, "
                               "STUFF_PRICE, STUFF_UNIT_NO, STUFF_CUR_NO) values (:StfNo, "
                               ":Name, :Full, 0, 107, 100)"),
                {{"StfNo", stfNo}, {"Name", row.Short}, {"Full", row.Full}});
            // Only a newly created material is put in the group; one that existed before keeps its
            // groups as they are. A groupNo of 0 means no group.
            if (groupNo != 0 &&
                Scalar(db,
                       QStringLiteral("select count(*) from STFLIS where SIL_SLI_NO = :Sli and "
                                      "SIL_STF_NO = :Stf"),
                       {{"Sli", groupNo}, {"Stf", stfNo}}) == 0)
                Run(db,
                    QStringLiteral("insert into STFLIS (SIL_SLI_NO, SIL_STF_NO) values (:Sli, "
                                   ":Stf)"),
                    {{"Sli", groupNo}, {"Stf", stfNo}});
        }
        // A line without a quantity registers the material but issues nothing to the room, and it
        // still counts as written. An entered 0 does create an issue row.
        if (row.Quantity)
            Run(db,
                QStringLiteral("insert into ORDSTF (OSF_NO, OSF_WAR_NO, OSF_CAB_NO, OSF_DATE, "
                               "OSF_STF_NO, OSF_STF_GIV) values (:OsfNo, 100, :CabNo, :Day, "
                               ":StfNo, :Qty)"),
                {{"OsfNo", double(db->NextSequenceValue(QStringLiteral("OSF_NO_SEQ")))},
                 {"CabNo", roomNo},
                 {"Day", QDateTime(today, QTime(0, 0))},
                 {"StfNo", stfNo},
                 {"Qty", *row.Quantity}});
        ++report.Written;
    }
    tx.Commit();
    return report;
}

TImportReport ImportNotes(TDatabase* db, const QStringList& lines, double roomNo)
{
    RequirePremisesWrite();
    TImportReport report;
    QStringList notes;
    for (const QString& line : lines) {
        ++report.Processed;
        // Blank lines are kept and become notes without text, so no line is skipped and Written
        // ends equal to Processed.
        notes << line.left(255).trimmed();
    }
    const QDate today = QDate::currentDate();
    TTransactionScope tx(db);
    for (const QString& note : notes) {
        Run(db,
            QStringLiteral("insert into NOTES (NOTE_NO, NOTE_CAB_NO, NOTE_DATE, NOTE_NOTE) values "
                           "(:NoteNo, :CabNo, :Day, :Note)"),
            {{"NoteNo", double(db->NextSequenceValue(QStringLiteral("NOTE_NO_SEQ")))},
             {"CabNo", roomNo},
             {"Day", QDateTime(today, QTime(0, 0))},
             {"Note", Nullable(note)}});
        ++report.Written;
    }
    tx.Commit();
    return report;
}

QString ImportReportText(const TImportReport& report)
{
    QString text = QStringLiteral("Обработано %1 записей").arg(report.Processed);
    if (!report.Skipped.isEmpty())
        text += QStringLiteral("\nПропущено:\n") + report.Skipped.join(u'\n');
    // The text names the processed count only; the number of rows written is left to the caller.
    return text;
}

// --- visit icons of a date ----------------------------------------------------------------------

void PrepareVisitIconsQuery(TQuery& query, const QDate& date, bool booking, bool stay, double cabNo)
{
    // A planned start minus one day not after the date: the start is not after the next day.
    const QString b = QStringLiteral(
        "((VIS_DATE_PS <= :NextDay) and ((VIS_DATE_PF >= :Day) or (VIS_DATE_PF is null)) and "
        "(VIS_DATE_FS is null))");
    // Dates are compared at midnight. For 10 May, a stay that began on 8 May and has no end, or
    // ends on 10 May, is included; one that ended on 9 May is not.
    const QString z = QStringLiteral(
        "((VIS_DATE_FS <= :Day) and ((VIS_DATE_FF >= :Day) or (VIS_DATE_FF is null)))");
    // The query object may be reused with other flags, so the old result and parameters are
    // dropped before new text is set. The query is only prepared here; the caller opens it.
    query.Close();
    query.ClearParams();
    query.SetSql(QStringLiteral(
        "select VIS_NO, VIS_DATE_PS, VIS_DATE_PF, VIS_DATE_FS, VIS_DATE_FF, VISTYPES.*, PER_SEX"));
    query.AddSql(QStringLiteral("from VISITS, VISTYPES, PERSONS"));
    query.AddSql(QStringLiteral("where (VIS_VTY_NO = VTY_NO)"));
    query.AddSql(QStringLiteral("  and (VIS_PAT_NO = PER_NO)"));
    // The outer brackets keep the "or" together; without them the room condition added below would
    // bind to the second half only, and bookings of other rooms would appear.
    if (booking && stay)
        query.AddSql(QStringLiteral("and (") + b + QStringLiteral(" or ") + z + u')');
    else if (booking)
        query.AddSql(QStringLiteral("and ") + b);
    else if (stay)
        query.AddSql(QStringLiteral("and ") + z);
    query.AddSql(QStringLiteral("and VIS_CAB_NO = :CabNo"));
    query.AddSql(QStringLiteral("order by VTY_CODE, VIS_NO"));
    // Parameters are bound under the same conditions that put their placeholders in the text: Day
    // is in both conditions, NextDay only in the booking one.
    if (booking || stay)
        query.SetParam(QStringLiteral("Day"), QDateTime(date, QTime(0, 0)));
    if (booking)
        query.SetParam(QStringLiteral("NextDay"), QDateTime(date.addDays(1), QTime(0, 0)));
    query.SetParam(QStringLiteral("CabNo"), cabNo);
}

QString VisitIconName(const QString& typeIcon, const QString& personSex)
{
    // Only this exact icon name depends on the person. A sex that is blank or not recognised keeps
    // the general icon.
    if (typeIcon != QStringLiteral("Информация по заселению"))
        return typeIcon;
    const QString sex = personSex.trimmed().toUpper();
    if (sex == QStringLiteral("Ж"))
        return QStringLiteral("Женщина");
    if (sex == QStringLiteral("М"))
        return QStringLiteral("Мужчина");
    return typeIcon;
}
