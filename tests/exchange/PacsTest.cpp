// Exchange package definitions: package 100 protected, duplicate tables refused, a package's
// tables exported to text and read back, clearing kept from the login tables and
// non-administrators.
#include "TestSql.h"
#include "core/db/Query.h"
#include "core/lib/Paths.h"
#include "core/ui/Dialogs.h"
#include "exchange/PackageImport.h"
#include "exchange/PacsData.h"
#include "exchange/PacsForm.h"
#include "schema/CreateDatabase.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QTemporaryDir>

// Runs the package functions and the package window against a database that SetUp builds with
// CreateDatabase before each test. The tests lean on what that creation leaves behind: package 100
// with 25 tables, a filled UNITS table and at least one login row. Tests that change a package
// insert their own number 101 and find tables through TabNo, because membership is given by table
// number, not by name. Results are read back with SQL, so a return value is backed by the rows
// themselves. The window tests put scripted dialogs in place first, then call the form's methods
// directly.
class PacsTest : public TSqlDbTest
{
protected:
    void SetUp() override
    {
        // The base SetUp has to come first, since Db() is used right below.
        TSqlDbTest::SetUp();
        TCreateDatabaseOptions options;
        options.AdminPassword = QStringLiteral("пароль администратора");
        CreateDatabase(*Db(), options);
        RegisterPacsWindow();
    }
    static qint64 TabNo(const char* name)
    {
        return Count("SELECT TAB_NO FROM TABLESS WHERE TAB_NAME = :N",
                     {{QStringLiteral("N"), QString::fromLatin1(name)}});
    }
};

TEST_P(PacsTest, PackagesAndTheirTables)
{
    // The refusal is checked twice: by the result, and by the 25 table rows still being there,
    // which a half-done delete would have removed.
    EXPECT_FALSE(DeletePackage(Db(), ProtectedPackageNo));
    EXPECT_EQ(Count("SELECT COUNT(*) FROM PACTAB WHERE PCT_PAC_NO = 100"), 25);

    Exec("INSERT INTO PACKAGES (PAC_NO, PAC_NAME) VALUES (101, 'Единицы')");
    // The same number twice in one call: the first UNITS goes in, the second meets it and gives
    // the single refusal text.
    const QStringList refused =
        AddTablesToPackage(Db(), 101, QStringLiteral("Единицы"), {TabNo("UNITS"), TabNo("UNITS")});
    EXPECT_EQ(refused,
              QStringList{QStringLiteral("Таблица <UNITS> в пакете <Единицы> уже существует")});
    // A refusal does not stop the rest of the list. UNITS is already in the package and is
    // refused, ORGANIZATIONS is still added, so the package holds two tables.
    const QStringList second = AddTablesToPackage(Db(), 101, QStringLiteral("Единицы"),
                                                  {TabNo("UNITS"), TabNo("ORGANIZATIONS")});
    EXPECT_EQ(second.size(), 1);
    const QVector<TPackageTable> tables = PackageTables(Db(), 101);
    ASSERT_EQ(tables.size(), 2);
    // ORGANIZATIONS was added after UNITS but is listed first, so the text does not follow the
    // order of adding.
    EXPECT_EQ(PackageTableList(tables), QStringLiteral("(ORGANIZATIONS, UNITS)"));

    // A catalogue row naming something that is no table never reaches a statement.
    Exec("INSERT INTO TABLESS (TAB_NO, TAB_NAME) VALUES (9000, 'UNITS; DROP TABLE USERS')");
    AddTablesToPackage(Db(), 101, QString(), {9000});
    EXPECT_EQ(PackageTables(Db(), 101).size(), 2);

    // UNITS is left in the package on purpose: the delete below then has a PACTAB row to take
    // along, and the zero count means something.
    RemoveTablesFromPackage(Db(), 101, {TabNo("ORGANIZATIONS")});
    EXPECT_EQ(PackageTables(Db(), 101).size(), 1);
    EXPECT_TRUE(DeletePackage(Db(), 101));
    EXPECT_EQ(Count("SELECT COUNT(*) FROM PACTAB WHERE PCT_PAC_NO = 101"), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM PACKAGES WHERE PAC_NO = 101"), 0);
}

TEST_P(PacsTest, TablesGoToTextAndComeBack)
{
    Exec("INSERT INTO PACKAGES (PAC_NO, PAC_NAME) VALUES (101, 'Единицы')");
    AddTablesToPackage(Db(), 101, QString(), {TabNo("UNITS")});
    // Taken before the export, as both the expected number of exported rows and the count to get
    // back. It must be above zero, or an empty table would pass.
    const int units = Count("SELECT COUNT(*) FROM UNITS");
    ASSERT_GT(units, 0);
    const QString name = Str("SELECT MIN(UNIT_NAME) FROM UNITS");
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("units.txt"));
    EXPECT_EQ(ExportPackageTables(Db(), 101, file), units);
    // Unit 0 stays, so the import meets it and skips it. With N units, N - 1 are deleted, N - 1
    // come back from the file and the total is N again.
    Exec("DELETE FROM UNITS WHERE UNIT_NO <> 0");
    const TImportResult r = ImportExchangeFile(Db(), DefaultExchangeTables(), QString(), file);
    ASSERT_TRUE(r.Imported) << r.Refusal.toStdString();
    EXPECT_EQ(Count("SELECT COUNT(*) FROM UNITS"), units);
    // The unit the program installs itself is the receiving base's own: listed, not written.
    ASSERT_EQ(r.Skipped.size(), 1);
    // The ASSERT on the size stops the test when the list is empty, so index 0 exists here.
    EXPECT_TRUE(r.Skipped[0].contains(QStringLiteral("системная запись UNIT_NO = 0")));
    EXPECT_EQ(Str("SELECT MIN(UNIT_NAME) FROM UNITS"), name);
}

TEST_P(PacsTest, ClearingSparesLoginTablesAndSystemPersons)
{
    Exec("INSERT INTO PERSONS (PER_NO, PER_FULL_NAME) VALUES (500, 'Иванов')");
    // Counts the persons numbered under 100. Person 500 lies outside that range, so after clearing
    // the whole table must be down to this number.
    const int system = Count("SELECT COUNT(*) FROM PERSONS WHERE PER_NO < 100");
    ClearPacTable(Db(), QStringLiteral("PERSONS"));
    EXPECT_EQ(Count("SELECT COUNT(*) FROM PERSONS"), system);
    // "users" repeats "USERS" in small letters: the refusal must not depend on the case of the
    // name.
    for (const char* table : {"USERS", "users", "PREFERENCES", "TABLESS", "FUNCTIONS"})
        EXPECT_THROW(ClearPacTable(Db(), QString::fromLatin1(table)), EDatabaseError) << table;
    EXPECT_GT(Count("SELECT COUNT(*) FROM USERS"), 0);
}

TEST_P(PacsTest, TheWindowListsPackagesAndRefusesWhatItMust)
{
    // Declared before the form, so it is destroyed after it and is in place for the form's whole
    // life.
    TScriptedDialogs dialogs;
    TPacsForm form;
    EXPECT_EQ(form.PacsP->text(), QStringLiteral("Пакеты - 1"));
    EXPECT_EQ(form.PacTabsP->text(), QStringLiteral("Таблицы в пакете - 25"));
    EXPECT_TRUE(form.TabsP->text().startsWith(QStringLiteral("Таблицы доступные - ")));
    EXPECT_EQ(form.CurrentPackage(), 100);

    EXPECT_FALSE(form.DeletePackage());
    EXPECT_EQ(dialogs.ShownTexts(), QStringList{ProtectedPackageText});

    // Clearing is the administrator's: the questions come first, then the refusal, nothing goes.
    dialogs.Clear();
    const int units = Count("SELECT COUNT(*) FROM UNITS");
    // One Yes is queued for the question; AllAnswersUsed then proves that it was really asked
    // before the refusal.
    dialogs.QueueAnswer(QMessageBox::Yes);
    form.ClearTables();
    EXPECT_TRUE(dialogs.AllAnswersUsed());
    EXPECT_EQ(Count("SELECT COUNT(*) FROM UNITS"), units);
    EXPECT_TRUE(
        dialogs.ShownTexts().last().contains(QStringLiteral("администратор"), Qt::CaseInsensitive))
        << dialogs.ShownTexts().join(u'|').toStdString();
}

// The window's file dialogs open in the export folder of the general settings: a folder named
// relative, or none at all, lies in the user's data folder, never in the program's working folder.
TEST_P(PacsTest, FileDialogsOpenInTheExportFolderOfTheSettings)
{
    // Notes the folder each file dialog is given and returns an empty name, as a cancelled dialog
    // would, so no file is chosen. The save dialog gets a path with a file name, which path() cuts
    // off: "/x/out/a.txt" gives "/x/out".
    struct TFolderDialogs : TScriptedDialogs
    {
        QStringList Folders;
        QString OpenFileName(const QString&, const QString& dir, const QString&) override
        {
            Folders << dir;
            return {};
        }
        QString SaveFileName(const QString&, const QString& dir, const QString&) override
        {
            Folders << QFileInfo(dir).path();
            return {};
        }
    };
    QTemporaryDir own;
    const QString data = UserDataFolder();
    const struct
    {
        QString Stored;
        QString Folder;
    } cases[] = {{QString(), data + QStringLiteral("/_Обмены")},
                 {QStringLiteral("Пакеты"), data + QStringLiteral("/Пакеты")},
                 {own.path() + QStringLiteral("/out"), own.path() + QStringLiteral("/out")}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Stored.toStdString());
        // An empty case is stored as NULL, the "none at all" setting. The row is written before
        // the form is built, and each round has a new form and an empty folder list.
        Exec("UPDATE PREFERENCES SET PRE_EXP_DIR = :Dir WHERE PRE_NO = 100",
             {{QStringLiteral("Dir"), c.Stored.isEmpty() ? QVariant() : QVariant(c.Stored)}});
        TFolderDialogs dialogs;
        TPacsForm form;
        form.ExportToText();
        form.ImportFromText();
        form.ExportToDump();
        ASSERT_EQ(dialogs.Folders.size(), 3);
        for (const QString& folder : dialogs.Folders)
            EXPECT_EQ(QDir(folder).absolutePath(), c.Folder) << folder.toStdString();
        // Made, so that the dialog does not open somewhere else.
        EXPECT_TRUE(QFileInfo(c.Folder).isDir());
    }
}

KV_INSTANTIATE_ENGINES(PacsTest);
