// Shared main of every test executable: a QApplication on the offscreen platform.
#include <QApplication>
#include <QDir>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdio>

#include "OrphanRows.h"
#include "TestDbChecks.h"
#include "core/db/DbError.h"
#include "core/db/Dialect.h"
#include "core/lib/IniFile.h"
#include "core/shell/MainState.h"
#include "core/ui/Dialogs.h"
#include "schema/InstallHooks.h"

namespace {

// Nothing the program does writes into its own folder: the tests' run leaves the folder of the
// test program as it found it.
class TProgramFolderUnchanged : public ::testing::Environment
{
public:
    void SetUp() override { FBefore = Entries(); }
    void TearDown() override
    {
        QStringList added;
        for (const QString& entry : Entries())
            if (!FBefore.contains(entry))
                added << entry;
        EXPECT_TRUE(added.isEmpty()) << "written into the program's folder: "
                                     << added.join(QStringLiteral(", ")).toStdString();
    }

private:
    static QStringList Entries()
    {
        return QDir(QCoreApplication::applicationDirPath())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }
    QStringList FBefore;
};

// Every test starts from empty program settings (karvelin.ini): what one test parses into them
// never reaches the next.
class TCleanSettings : public ::testing::EmptyTestEventListener
{
public:
    void OnTestStart(const ::testing::TestInfo&) override { IniFile() = TIniFile(); }
};

// The database's invariants (OrphanRows.h) hold after every test that used a database: each of the
// test's databases is checked just before it is dropped, and one that outlives the test (shared by
// a suite) when the test ends. An invariant the test said it breaks on purpose (BreaksInvariant)
// is left out, for that test only; any other fault fails the test, and so does a check that cannot
// run.
class TDatabaseInvariants : public ::testing::EmptyTestEventListener
{
public:
    TDatabaseInvariants() { SetDatabaseDropCheck([](TTestDatabase& db) { Check(db); }); }
    void OnTestStart(const ::testing::TestInfo&) override { ForgetInvariantsBrokenOnPurpose(); }
    void OnTestEnd(const ::testing::TestInfo&) override
    {
        for (TTestDatabase* db : LiveTestDatabases())
            Check(*db);
        ForgetInvariantsBrokenOnPurpose();
    }

private:
    // KARVELIN_INVARIANTS=report prints every test's faults and fails none: a way to list them all
    // at once while going through the fixtures of a test executable.
    static bool ReportOnly()
    {
        static const bool report = qEnvironmentVariable("KARVELIN_INVARIANTS") == u"report";
        return report;
    }
    static void Check(TTestDatabase& testDb)
    {
        // A database dropped outside any test (a suite's shared one, at the end of the run) was
        // checked at the end of each test it served.
        if (!::testing::UnitTest::GetInstance()->current_test_info())
            return;
        try {
            WithCheckConnection(testDb, [](TDatabase& db) {
                for (const TInvariant invariant : AllInvariants) {
                    if (InvariantsBrokenOnPurpose().count(invariant))
                        continue;
                    const QStringList faults = InvariantFaults(db, invariant);
                    if (faults.isEmpty())
                        continue;
                    const std::string text =
                        std::string("the database breaks \"") + InvariantName(invariant) +
                        "\":\n  " + faults.join(QStringLiteral("\n  ")).toStdString();
                    if (ReportOnly())
                        std::fprintf(stderr, "[ INVARIANT ] %s: %s\n",
                                     ::testing::UnitTest::GetInstance()
                                         ->current_test_info()
                                         ->name(),
                                     text.c_str());
                    else
                        ADD_FAILURE() << text;
                }
            });
        } catch (const EDatabaseError& e) {
            ADD_FAILURE() << "the database's invariants could not be checked: " << e.what() << ' '
                          << e.Detail.toStdString() << ' ' << e.Sql.toStdString();
        }
    }
};

// A test that means to answer a dialog puts a TScriptedDialogs in place. Any other message, question
// or file chooser would wait for a hand on the offscreen platform until the run's time limit; it
// fails the test at once instead, and is answered Cancel.
class TNoUnscriptedDialogs : public IDialogs
{
public:
    void Message(const QString& text, QMessageBox::Icon) override
    {
        ADD_FAILURE() << "a message no test scripted: " << text.toStdString();
    }
    QMessageBox::StandardButton Question(const QString& text, QMessageBox::StandardButtons,
                                         QMessageBox::StandardButton, QMessageBox::Icon) override
    {
        ADD_FAILURE() << "a question no test scripted: " << text.toStdString();
        return QMessageBox::Cancel;
    }
    QString OpenFileName(const QString& caption, const QString&, const QString&) override
    {
        ADD_FAILURE() << "a file chooser no test scripted: " << caption.toStdString();
        return {};
    }
    QString SaveFileName(const QString& caption, const QString&, const QString&) override
    {
        ADD_FAILURE() << "a file chooser no test scripted: " << caption.toStdString();
        return {};
    }
    QString ExistingDirectory(const QString& caption, const QString&) override
    {
        ADD_FAILURE() << "a folder chooser no test scripted: " << caption.toStdString();
        return {};
    }
};

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    InitProcessTimeZone();
    // Text fields take their widths from the schema's description, as in the program.
    InstallColumnWidths();
    QApplication app(argc, argv);
    // Per-user settings and data folders of the tests never touch the user's own.
    QTemporaryDir settingsDir;
    QStandardPaths::setTestModeEnabled(true);
    // The user's data folder (backups, templates, pictures) is this run's own, and goes with it.
    QCoreApplication::setApplicationName(QCoreApplication::applicationName() + u'-' +
                                         QString::number(QCoreApplication::applicationPid()));
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());
    TNoUnscriptedDialogs noUnscriptedDialogs;
    SetDialogs(&noUnscriptedDialogs);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new TProgramFolderUnchanged);
    ::testing::TestEventListeners& listeners = ::testing::UnitTest::GetInstance()->listeners();
    listeners.Append(new TCleanSettings);
    // The invariants' faults are the test's: told before the printer reports its result.
    ::testing::TestEventListener* printer = listeners.Release(listeners.default_result_printer());
    listeners.Append(new TDatabaseInvariants);
    if (printer)
        listeners.Append(printer);
    const int result = RUN_ALL_TESTS();
    SetDatabaseDropCheck({});
    SetDialogs(nullptr);
    QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).removeRecursively();
    return result;
}
