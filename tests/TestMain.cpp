// Shared main of every test executable: a QApplication on the offscreen platform.
#include <QApplication>
#include <QDir>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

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
    ::testing::UnitTest::GetInstance()->listeners().Append(new TCleanSettings);
    const int result = RUN_ALL_TESTS();
    SetDialogs(nullptr);
    QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).removeRecursively();
    return result;
}
