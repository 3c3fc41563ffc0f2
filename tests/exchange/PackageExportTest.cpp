// The packages an installation writes, read back by the import of another installation.
#include "exchange/PackageExport.h"
#include "TestDb.h"
#include "core/db/Query.h"
#include "core/lib/IniFile.h"
#include "exchange/Inbox.h"
#include "exchange/PackageFile.h"
#include "exchange/PackageImport.h"
#include "schema/SchemaDef.h"
#include "schema/SchemaSql.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// Source and receiving databases are both built from this list, so a table that a new test exports
// or imports has to be added here and must exist in the schema.
const char* const Tables[] = {"OSFSBILLS",  "ORDSTF",   "ORGANIZATIONS", "STUFF",      "NOTES",
                              "LABORATORY", "LABLISTS", "PERSONS",       "PARAMETERS", "BASES",
                              "BASDIS",     "PARLISTS", "PARLIS",        "PARVALS",    "UNITS"};

// Each definition is taken from the schema and rendered for the engine of the given database, so
// the same list serves every engine the tests run on. The lookup result is dereferenced directly,
// so a name must match a schema table exactly.
void CreateTables(TDatabase* db)
{
    for (const char* t : Tables)
        db->Exec(CreateTableSql(*Schema463().Table(QString::fromLatin1(t)), db->Engine()));
}

// Values are bound by position to parameters named P0, P1 and so on, so the statement must use
// those names. For example, {1001, "Материал 1"} sets :P0 to 1001 and :P1 to the name.
void Exec(TDatabase* db, const QString& sql, const QVariantList& values = {})
{
    TQuery q(db);
    q.SetSql(sql);
    for (int i = 0; i < values.size(); ++i)
        q.SetParam(QStringLiteral("P%1").arg(i), values[i]);
    q.ExecSql();
}

// The table name is joined into the statement as text, so callers pass fixed table names.
int Count(TDatabase* db, const QString& table)
{
    TQuery q(db);
    q.SetSql(QStringLiteral("SELECT COUNT(*) FROM ") + table);
    q.Open();
    return q.Fields(0).AsInteger();
}

// The table names of a package's blocks, in order.
QStringList Blocks(const QString& fileName)
{
    QFile f(fileName);
    // This is an EXPECT because a fatal ASSERT can be used only in a function that returns void.
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    TPackageReader reader(&f);
    QStringList tables;
    QString table, options;
    // ReadTableHeader moves on to the next header by itself, passing over the column names and
    // rows between blocks, so the loop needs no other reads.
    while (reader.ReadTableHeader(table, options))
        tables << table;
    return tables;
}

// A fixed stamp makes the journal text predictable: 9:05 must come out as "14.12.2026 9:05:00",
// and the final 1 is the sender number the tests look for in the section names.
TExportStamp Stamp()
{
    return {QDateTime(QDate(2026, 12, 14), QTime(9, 5)), 42, 1};
}

} // namespace

// The fixture's own database plays the sending installation, and Dir receives the packages and
// journals. Tests that import open a second TTestDatabase on the same engine as the receiver, so
// rows found there can only have come through the package.
class PackageExportTablesTest : public TDbTest
{
protected:
    void SetUp() override
    {
        TDbTest::SetUp();
        CreateTables(Db());
    }
    QString File(const QString& name) const { return QDir(Dir.path()).filePath(name); }
    QTemporaryDir Dir;
};

TEST_P(PackageExportTablesTest, AStockDocumentCarriesEveryMaterialOfItsLinesIntoAnotherBase)
{
    Exec(Db(),
         QStringLiteral("INSERT INTO ORGANIZATIONS (ORG_NO, ORG_NAME) VALUES (7, 'Поставщик')"));
    Exec(Db(), QStringLiteral("INSERT INTO OSFSBILLS (OSB_NO, OSB_FR_ORG_NO) VALUES (10, 7)"));
    Exec(Db(), QStringLiteral("INSERT INTO OSFSBILLS (OSB_NO) VALUES (11)"));
    // One transaction covers the 600 inserts of the loop.
    Db()->StartTransaction();
    // With 300 lines, each naming its own material, the keys exceed the 254 that a key list hands
    // out at once. The export needs a chunk of 254 and one of 46, and losing the second would show
    // in the counts below.
    for (int i = 1; i <= 300; ++i) {
        Exec(Db(), QStringLiteral("INSERT INTO STUFF (STUFF_NO, STUFF_NAME) VALUES (:P0, :P1)"),
             {1000 + i, QStringLiteral("Материал %1").arg(i)});
        Exec(Db(),
             QStringLiteral("INSERT INTO ORDSTF (OSF_NO, OSF_OSB_NO, OSF_STF_NO) "
                            "VALUES (:P0, 10, :P1)"),
             {5000 + i, 1000 + i});
    }
    Db()->Commit();

    const QString name = File(QStringLiteral("Накладная 10.pkg"));
    ExportOsfsBill(Db(), name, 10);
    // The document comes first, then its lines, then the rows they refer to. Organization 7 is
    // reached through the document's OSB_FR_ORG_NO and the materials through OSF_STF_NO of the
    // lines.
    EXPECT_EQ(Blocks(name),
              (QStringList{QStringLiteral("OSFSBILLS"), QStringLiteral("ORDSTF"),
                           QStringLiteral("ORGANIZATIONS"), QStringLiteral("STUFF")}));

    // A document without lines: its own block only.
    const QString empty = File(QStringLiteral("Накладная 11.pkg"));
    ExportOsfsBill(Db(), empty, 11);
    EXPECT_EQ(Blocks(empty), QStringList{QStringLiteral("OSFSBILLS")});

    // Installation B takes the document with its 300 lines, its materials and its supplier.
    TTestDatabase other(GetParam());
    CreateTables(other.Db());
    const TImportResult r =
        ImportExchangeFile(other.Db(), DefaultExchangeTables(), QStringLiteral("OSFSBILLS"), name);
    ASSERT_TRUE(r.Imported) << r.Refusal.toStdString();
    EXPECT_TRUE(r.Skipped.isEmpty()) << r.Skipped.join(u'\n').toStdString();
    // The source holds two documents, so a count of 1 also shows that document 11 did not slip
    // into the package of document 10.
    EXPECT_EQ(Count(other.Db(), QStringLiteral("OSFSBILLS")), 1);
    EXPECT_EQ(Count(other.Db(), QStringLiteral("ORDSTF")), 300);
    EXPECT_EQ(Count(other.Db(), QStringLiteral("STUFF")), 300);
    EXPECT_EQ(Count(other.Db(), QStringLiteral("ORGANIZATIONS")), 1);
}

// The addressees are found through a chain: note 70 belongs to examination 60, that belongs to
// list 50, and the BASDIS rows for key LLI_NO and value 50 name bases 2 and 3, whose BAS_EXP_DIR
// gives the folder. Note 71 leads to list 51, which has no such rows.
TEST_P(PackageExportTablesTest, ARecordGoesToItsAddresseesFoldersWithItsJournal)
{
    // Only base 2's folder is created. Base 3 points at a folder that does not exist, which
    // accounts for the single message expected later.
    QDir(Dir.path()).mkdir(QStringLiteral("base2"));
    // The folder is stored with backslashes and a trailing one whatever the platform, so the
    // export has to convert it before use. Base 3's path below keeps forward slashes.
    Exec(Db(),
         QStringLiteral(
             "INSERT INTO BASES (BAS_NO, BAS_NAME, BAS_EXP_DIR) VALUES (2, 'Филиал', :P0)"),
         {QDir::toNativeSeparators(File(QStringLiteral("base2"))).replace(u'/', u'\\') + u'\\'});
    Exec(Db(),
         QStringLiteral(
             "INSERT INTO BASES (BAS_NO, BAS_NAME, BAS_EXP_DIR) VALUES (3, 'Нет папки', :P0)"),
         {File(QStringLiteral("missing/"))});
    Exec(Db(), QStringLiteral("INSERT INTO LABLISTS (LLI_NO) VALUES (50)"));
    Exec(Db(), QStringLiteral("INSERT INTO LABLISTS (LLI_NO) VALUES (51)"));
    // Base 3 is inserted first, yet the journal is expected to list recipient 2 before 3, so its
    // order must not depend on the order of insertion.
    for (int bas : {3, 2})
        Exec(Db(),
             QStringLiteral("INSERT INTO BASDIS (BDI_TAB_KEY, BDI_BAS_NO, BDI_TAB_NO) "
                            "VALUES ('LLI_NO', :P0, 50)"),
             {bas});
    Exec(Db(),
         QStringLiteral("INSERT INTO PERSONS (PER_NO, PER_FULL_NAME) VALUES (300, 'Иванов')"));
    Exec(Db(), QStringLiteral(
                   "INSERT INTO LABORATORY (LAB_NO, LAB_LLI_NO, LAB_PAT_NO) VALUES (60, 50, 300)"));
    Exec(Db(), QStringLiteral("INSERT INTO LABORATORY (LAB_NO, LAB_LLI_NO) VALUES (61, 51)"));
    // The note is stored with NOTE_UNREAD 0 here, so the 2 read in the receiving base at the end
    // cannot be the sender's value carried over.
    Exec(Db(), QStringLiteral("INSERT INTO NOTES (NOTE_NO, NOTE_LAB_NO, NOTE_NOTE, NOTE_UNREAD) "
                              "VALUES (70, 60, 'Результат', 0)"));
    Exec(Db(), QStringLiteral("INSERT INTO NOTES (NOTE_NO, NOTE_LAB_NO) VALUES (71, 61)"));

    QStringList messages;
    // The result is true because one addressee was served; the missing folder of the other is
    // reported in messages and does not stop the export.
    ASSERT_TRUE(ExportNoteToBases(Db(), 70, Stamp(), &messages));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(QStringLiteral("не найдена")));
    const QString package = File(QStringLiteral("base2/70NOT.pkg"));
    EXPECT_EQ(Blocks(package),
              (QStringList{QStringLiteral("NOTES"), QStringLiteral("LABORATORY"),
                           QStringLiteral("LABLISTS"), QStringLiteral("PERSONS")}));
    const TIniFile journal(File(QStringLiteral("base2/70NOT.log")));
    // Recipient 3 is listed although its folder was not found, so the journal names the addressees
    // and not just the folders that were written.
    EXPECT_EQ(journal.Sections(),
              (QStringList{QStringLiteral("Отправитель 1"), QStringLiteral("Получатель 2"),
                           QStringLiteral("Получатель 3"), QStringLiteral("Опции"),
                           QStringLiteral("Журнал")}));
    EXPECT_EQ(journal.ReadString(QStringLiteral("Журнал"), QStringLiteral("Экспорт завершен")),
              QStringLiteral("14.12.2026 9:05:00"));

    // Base 2's inbox waits for the transfer, then takes the record unread.
    TTestDatabase base2(GetParam());
    CreateTables(base2.Db());
    TInboxSettings settings;
    settings.Folder = File(QStringLiteral("base2"));
    settings.InstallationNo = 2;
    // The package was written a moment ago, so with the default settings the run does not count it
    // as found. Only SkipWait is changed before the second run on the same folder.
    EXPECT_EQ(RunExchangeInbox(base2.Db(), DefaultExchangeTables(), settings, {}).Found, 0);
    settings.SkipWait = true;
    const TInboxRun run = RunExchangeInbox(base2.Db(), DefaultExchangeTables(), settings, {});
    EXPECT_EQ(run.Imported, 1);
    TQuery q(base2.Db());
    q.SetSql(QStringLiteral("SELECT NOTE_NOTE, NOTE_UNREAD FROM NOTES WHERE NOTE_NO = 70"));
    q.Open();
    ASSERT_FALSE(q.Eof());
    EXPECT_EQ(q.Fields(0).AsString(), QStringLiteral("Результат"));
    EXPECT_EQ(q.Fields(1).AsInteger(), 2);
    // Base 3 has not imported it: the package stays in the folder.
    EXPECT_TRUE(QFile::exists(package));

    // A record whose list has no addressees: nothing sent anywhere.
    EXPECT_FALSE(ExportNoteToBases(Db(), 71, Stamp(), &messages));
    // Exported by hand, its journal has no recipients.
    EXPECT_FALSE(ExportNote(Db(), File(QStringLiteral("71NOT.pkg")), 71, Stamp()));
    // The false result tells only that there are no addressees: the journal is still written, with
    // the sender, options and log sections.
    EXPECT_EQ(TIniFile(File(QStringLiteral("71NOT.log"))).Sections(),
              (QStringList{QStringLiteral("Отправитель 1"), QStringLiteral("Опции"),
                           QStringLiteral("Журнал")}));
}

TEST_P(PackageExportTablesTest, FormAndExaminationPackagesCarryWhatTheirRowsName)
{
    // A template form with two parameters, one with a unit and a prepared value.
    Exec(Db(), QStringLiteral("INSERT INTO PARLISTS (PLI_NO, PLI_NAME) VALUES (30, 'Анализ')"));
    Exec(Db(), QStringLiteral("INSERT INTO PARLISTS (PLI_NO, PLI_NAME) VALUES (31, 'Пустой')"));
    Exec(Db(), QStringLiteral("INSERT INTO UNITS (UNIT_NO, UNIT_NAME) VALUES (5, 'мг')"));
    // Both parameters belong to form 30, but only 40 names unit 5. Parameter 41 binds a null unit,
    // so the export also meets an empty reference among the keys it collects.
    for (int pas : {40, 41}) {
        Exec(Db(), QStringLiteral("INSERT INTO PARLIS (PIL_PLI_NO, PIL_PAS_NO) VALUES (30, :P0)"),
             {pas});
        Exec(Db(),
             QStringLiteral(
                 "INSERT INTO PARAMETERS (PAS_NO, PAS_NAME, PAS_UNIT_NO) VALUES (:P0, 'П', :P1)"),
             {pas, pas == 40 ? QVariant(5) : QVariant()});
    }
    Exec(Db(), QStringLiteral(
                   "INSERT INTO PARVALS (PRV_NO, PRV_PAR_NO, PRV_VALSTR) VALUES (1, 40, 'норма')"));
    const QString form = File(QStringLiteral("30_PLI.pkg"));
    ExportParList(Db(), form, 30);
    // PARAMETERS is reached through the PARLIS rows, and the last two blocks depend on it: PARVALS
    // refers back to parameter 40 and UNITS is named by its PAS_UNIT_NO.
    EXPECT_EQ(Blocks(form), (QStringList{QStringLiteral("PARLISTS"), QStringLiteral("PARLIS"),
                                         QStringLiteral("PARAMETERS"), QStringLiteral("PARVALS"),
                                         QStringLiteral("UNITS")}));
    const QString empty = File(QStringLiteral("31_PLI.pkg"));
    ExportParList(Db(), empty, 31);
    EXPECT_EQ(Blocks(empty), QStringList{QStringLiteral("PARLISTS")});
    // The end marker is checked on the raw bytes, since the block reader does not show it. It must
    // be there even when the package holds a single block.
    QFile f(empty);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().endsWith("=== END-OF-FILE ===\r\n"));

    // An examination list without addressees: the package, and a journal without recipients.
    Exec(Db(),
         QStringLiteral("INSERT INTO ORGANIZATIONS (ORG_NO, ORG_NAME) VALUES (8, 'Команда')"));
    Exec(Db(), QStringLiteral("INSERT INTO LABLISTS (LLI_NO, LLI_ORG_NO) VALUES (50, 8)"));
    Exec(Db(),
         QStringLiteral("INSERT INTO PERSONS (PER_NO, PER_FULL_NAME) VALUES (300, 'Иванов')"));
    Exec(Db(), QStringLiteral(
                   "INSERT INTO LABORATORY (LAB_NO, LAB_LLI_NO, LAB_PAT_NO) VALUES (60, 50, 300)"));
    Exec(Db(), QStringLiteral(
                   "INSERT INTO NOTES (NOTE_NO, NOTE_LAB_NO, NOTE_PAS_NO) VALUES (70, 60, 40)"));
    const QString list = File(QStringLiteral("50LLI.pkg"));
    // No BASDIS row names list 50, so the result is false, but the package and its journal are
    // written all the same.
    EXPECT_FALSE(ExportLabList(Db(), list, 50, Stamp()));
    // Unit 5 is two steps from the note, through parameter 40. The prepared value of that
    // parameter, inserted above for the form, is not carried: PARVALS belongs to the form package
    // only.
    EXPECT_EQ(Blocks(list), (QStringList{QStringLiteral("LABLISTS"), QStringLiteral("LABORATORY"),
                                         QStringLiteral("NOTES"), QStringLiteral("ORGANIZATIONS"),
                                         QStringLiteral("PERSONS"), QStringLiteral("PARAMETERS"),
                                         QStringLiteral("UNITS")}));
    EXPECT_EQ(TIniFile(File(QStringLiteral("50LLI.log"))).Sections(),
              (QStringList{QStringLiteral("Отправитель 1"), QStringLiteral("Опции"),
                           QStringLiteral("Журнал")}));
}

// The tests above are parameterized and run only through this instantiation, which supplies the
// engine that GetParam returns.
KV_INSTANTIATE_ENGINES(PackageExportTablesTest);
