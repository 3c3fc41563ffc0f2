// A stock document sent as a package: what it carries and what the sender is told.
#include "exchange/OsfsPackages.h"
#include "exchange/PackageExport.h"
#include "exchange/PackageImport.h"
#include "TestDb.h"
#include "core/db/Query.h"
#include "core/ui/Dialogs.h"
#include "schema/SchemaDef.h"
#include "schema/SchemaSql.h"
#include "warehouse/overview/OsfsForm.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// Sends one stock receipt out of the fixture's database as a package file and reads it into a
// second database that has the same tables, all empty. Whatever is found there can therefore have
// come from the file alone. A second test runs the export through the document window's hook with
// scripted dialogs and checks the message shown. The tables are made from the schema definition
// for the engine under test, and they must exist before the rows are inserted.
void CreateStockTables(TDatabase* db)
{
    for (const char* t : {"OSFSBILLS", "ORDSTF", "ORGANIZATIONS", "STUFF", "UNITS"})
        db->Exec(CreateTableSql(*Schema463().Table(QString::fromLatin1(t)), db->Engine()));
}

void Exec(TDatabase* db, const QString& sql)
{
    TQuery q(db);
    q.SetSql(sql);
    q.ExecSql();
}

// No row gives a null string, so a lookup that finds nothing fails its comparison with the
// expected text.
QString Str(TDatabase* db, const QString& sql)
{
    TQuery q(db);
    q.SetSql(sql);
    q.Open();
    return q.Eof() ? QString() : q.Fields(0).AsString();
}

} // namespace

class StockDocPackageTest : public TMainDbTest
{
protected:
    void SetUp() override
    {
        TMainDbTest::SetUp();
        CreateStockTables(Db());
        Exec(Db(), QStringLiteral("INSERT INTO UNITS (UNIT_NO, UNIT_CODE, UNIT_DENOTE) VALUES "
                                  "(5, '796', 'шт')"));
        Exec(Db(), QStringLiteral("INSERT INTO UNITS (UNIT_NO, UNIT_CODE, UNIT_DENOTE) VALUES "
                                  "(6, '778', 'упак')"));
        // Neither the material nor the line refers to unit 7. Unit 5 is used by material 300 and
        // unit 6 by the line's OSF_FAS_NO, so of three units here two must arrive.
        Exec(Db(), QStringLiteral("INSERT INTO UNITS (UNIT_NO, UNIT_CODE, UNIT_DENOTE) VALUES "
                                  "(7, '166', 'кг')"));
        Exec(Db(), QStringLiteral("INSERT INTO STUFF (STUFF_NO, STUFF_NAME, STUFF_UNIT_NO) VALUES "
                                  "(300, 'Шприц', 5)"));
        Exec(Db(), QStringLiteral("INSERT INTO OSFSBILLS (OSB_NO, OSB_TYPE) VALUES (10, 'INP')"));
        Exec(Db(), QStringLiteral("INSERT INTO ORDSTF (OSF_NO, OSF_OSB_NO, OSF_STF_NO, "
                                  "OSF_STF_DEB, OSF_FAS_NO) VALUES (500, 10, 300, 4, 6)"));
    }
    // Holds the package files; the folder is deleted together with the fixture, so one test's file
    // is not met by the next.
    QTemporaryDir Dir;
};

// The receiving installation gets the units of the lines' materials and of their packing, so
// that its lines show them; a unit the document does not use stays at home.
TEST_P(StockDocPackageTest, AReceiptArrivesWithItsUnits)
{
    const QString file = QDir(Dir.path()).filePath(QStringLiteral("Накладная 10.pkg"));
    ExportOsfsBill(Db(), file, 10);
    // The same engine parameter as the sending side, so the package travels between two databases
    // of one kind.
    TTestDatabase other(GetParam());
    CreateStockTables(other.Db());
    const TImportResult r =
        ImportExchangeFile(other.Db(), DefaultExchangeTables(), QStringLiteral("OSFSBILLS"), file);
    ASSERT_TRUE(r.Imported) << r.Refusal.toStdString();
    // The inner join needs both rows: if the material or its unit had not arrived, the result
    // would be empty instead of the unit's name.
    EXPECT_EQ(Str(other.Db(), QStringLiteral("select UNIT_DENOTE from STUFF join UNITS on "
                                             "(UNIT_NO = STUFF_UNIT_NO) where STUFF_NO = 300")),
              QStringLiteral("шт"));
    EXPECT_EQ(Str(other.Db(), QStringLiteral("select UNIT_DENOTE from ORDSTF join UNITS on "
                                             "(UNIT_NO = OSF_FAS_NO) where OSF_NO = 500")),
              QStringLiteral("упак"));
    EXPECT_EQ(Str(other.Db(), QStringLiteral("select count(*) from UNITS")), QStringLiteral("2"));
}

// "Экспорт накладной в файл PKG" says where the package was written.
TEST_P(StockDocPackageTest, TheExportSaysWhereThePackageWent)
{
    // The export below is reached through OsfsExchangeHooks(), so the commands are installed
    // before the hook is called.
    InstallOsfsPackageCommands();
    const QString file = QDir(Dir.path()).filePath(QStringLiteral("Накладная 10.pkg"));
    TScriptedDialogs dialogs;
    dialogs.QueueFileName(file);
    ASSERT_TRUE(OsfsExchangeHooks().ExportDocument(nullptr, 10));
    EXPECT_TRUE(QFile::exists(file));
    EXPECT_EQ(dialogs.ShownTexts(),
              QStringList{QStringLiteral("Накладная записана в файл ") +
                          QDir::toNativeSeparators(file)});
    // Cancelled: nothing is written and nothing said.
    dialogs.Clear();
    // An empty file name plays the cancelled dialog. The texts were cleared just before, otherwise
    // the message of the first export would still be in the list.
    dialogs.QueueFileName(QString());
    EXPECT_FALSE(OsfsExchangeHooks().ExportDocument(nullptr, 10));
    EXPECT_TRUE(dialogs.ShownTexts().isEmpty());
}

KV_INSTANTIATE_ENGINES(StockDocPackageTest);
