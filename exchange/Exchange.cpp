/*
 * Connects the exchange code to the rest of the program by handing out functions as hooks.
 * RegisterExchangeWindows installs them once; the inbox check, the note and list exports and the
 * file imports run later, when a timer, a command or a window calls its hook. Each call asks anew
 * for the database, the user and the settings, so the hooks keep no state of their own. An
 * EPackageError raised by an export ends here as a message to the user and a false result.
 */
#include "exchange/Exchange.h"

#include "core/db/Query.h"
#include "core/db/SharedQueries.h"
#include "core/lib/BaseLib.h"
#include "core/lib/NoteExport.h"
#include "core/shell/Main.h"
#include "core/shell/MainState.h"
#include "core/shell/MainTimers.h"
#include "core/shell/UserRights.h"
#include "core/ui/Dialogs.h"
#include "exchange/ExpABForm.h"
#include "exchange/ImpInfo.h"
#include "exchange/Inbox.h"
#include "exchange/OsfsPackages.h"
#include "exchange/PackageExport.h"
#include "exchange/PackageFile.h"
#include "exchange/PacsForm.h"
#include "records/exams/LabsForm.h"
#include "records/forms/ParsForm.h"

#include <QApplication>
#include <QLabel>

namespace {

// User function numbers, asked for in CheckInbox through HasUserFunction; each one sets a single
// flag of TInboxSettings.
constexpr int RightShowImportInfo = 100069;
constexpr int RightAcceptEveryPackage = 100076;
constexpr int RightSkipTransferWait = 100080;

// The general settings the exchange reads: the inbox folder and this installation's number.
bool ReadExchangeSettings(TDatabase* db, QString* inbox, int* installationNo)
{
    TQuery q(db);
    q.SetSql(QStringLiteral("SELECT PRE_IMP_DIR, PRE_UCODE FROM PREFERENCES WHERE PRE_NO = 100"));
    q.Open();
    // Without the row both outputs keep the values they came with. SendNote and CheckInbox stop on
    // false.
    if (q.Eof())
        return false;
    *inbox = q.Fields(0).AsString();
    *installationNo = q.Fields(1).AsInteger();
    return true;
}

// Sends one note to the other bases and tells whether it went. The result is false without a
// database, without the settings row, or when ExportNoteToBases throws. Messages can also come
// with a successful send, so the warning and the beep are decided separately.
bool SendNote(double noteNo)
{
    TDatabase* db = MainDatabase();
    if (!db)
        return false;
    TExportStamp stamp;
    QString inbox;
    if (!ReadExchangeSettings(db, &inbox, &stamp.InstallationNo))
        return false;
    stamp.Now = ServerNow();
    stamp.UserNo = qint64(MainState().UserNo);
    QStringList messages;
    bool sent = false;
    try {
        sent = ExportNoteToBases(db, qint64(noteNo), stamp, &messages);
    } catch (const EPackageError& e) {
        // The reason joins the messages gathered before the throw, so the user gets a single
        // warning with all of them.
        messages << e.Message;
    }
    if (!messages.isEmpty())
        ShowWarning(messages.join(u'\n'));
    if (sent)
        QApplication::beep();
    return sent;
}

// Runs the inbox once with the rights the user has at this moment, so a change of user counts from
// the next check. Without a database or the settings row it returns an empty TInboxRun and touches
// no folder.
TInboxRun CheckInbox()
{
    TDatabase* db = MainDatabase();
    if (!db)
        return {};
    TInboxSettings settings;
    if (!ReadExchangeSettings(db, &settings.Folder, &settings.InstallationNo))
        return {};
    settings.UserNo = qint64(MainState().UserNo);
    settings.AcceptAll = HasUserFunction(RightAcceptEveryPackage);
    settings.SkipWait = HasUserFunction(RightSkipTransferWait);
    settings.ShowInfo = HasUserFunction(RightShowImportInfo);

    // Built afresh for each run: the default tables first, then the options from the ini file on
    // top of them, so an edited ini file takes effect without a restart.
    TExchangeCatalogue catalogue = DefaultExchangeTables();
    LoadExchangeOptions(catalogue, IniFile());

    TInboxHooks hooks;
    hooks.Status = [](const QString& text) {
        // The main window may be absent while a run goes on; the status text is then dropped.
        if (TMainForm* main = MainForm())
            main->StatusLine->setText(text);
    };
    hooks.Info = ShowImportInfo;
    hooks.Now = [] { return ServerNow(); };
    QStringList reports;
    const TInboxRun run = RunExchangeInbox(db, catalogue, settings, hooks, &reports);
    // Reports are held back until the run is over and shown in one window, so no message box halts
    // the work between packages.
    if (!reports.isEmpty())
        ShowWarning(reports.join(QStringLiteral("\n\n")));
    return run;
}

} // namespace

// Fills the hooks of the inbox check, the note export and the two windows that exchange files. The
// lambdas capture nothing, so a call uses the database and user current at that time, not those at
// registration.
void RegisterExchangeWindows()
{
    SetExchangeInboxCheck(CheckInbox);
    SetNoteExporter([](double noteNo) { SendNote(noteNo); });
    RegisterPacsWindow();
    RegisterExpABWindow();
    // The template forms window exports a form with its parameters and reads such packages.
    TParsExchangeHooks pars;
    pars.ExportParList = [](double pliNo, const QString& fileName) {
        try {
            ExportParList(MainDatabase(), fileName, qint64(pliNo));
        } catch (const EPackageError& e) {
            ShowError(e.Message);
            return false;
        }
        ShowMessage(QStringLiteral("Экспорт формы в файл %1 завершен.").arg(fileName));
        return true;
    };
    pars.ImportFile = [](const QString& fileName) {
        TExchangeCatalogue catalogue = DefaultExchangeTables();
        LoadExchangeOptions(catalogue, IniFile());
        TImportOptions options;
        // Only an administrator's import may empty tables.
        options.MayTruncate = AdministratorLoggedIn();
        const TImportResult result =
            ImportExchangeFile(MainDatabase(), catalogue, QString(), fileName, options);
        // Rows left out turn the report into a warning, but the result stays true: it tells
        // whether the package was imported, not whether it was imported whole.
        if (result.Imported && result.Skipped.isEmpty())
            ShowMessage(ImportReportText(result));
        else
            ShowWarning(ImportReportText(result));
        return result.Imported;
    };
    SetParsExchangeHooks(pars);
    // The examinations window sends a whole list or single records and imports packages.
    TLabsExchangeHooks labs;
    labs.ExportLabList = [](double lliNo, const QString& fileName) {
        TDatabase* db = MainDatabase();
        TExportStamp stamp;
        QString inbox;
        ReadExchangeSettings(db, &inbox, &stamp.InstallationNo);
        stamp.Now = ServerNow();
        stamp.UserNo = qint64(MainState().UserNo);
        try {
            if (!ExportLabList(db, fileName, qint64(lliNo), stamp))
                ShowWarning(NoRecipientsText);
        } catch (const EPackageError& e) {
            ShowError(e.Message);
            return false;
        }
        ShowMessage(QStringLiteral("Экспорт закончен."));
        return true;
    };
    labs.ExportNote = [](double noteNo) { return SendNote(noteNo); };
    // Taken from pars, so pars.ImportFile must be set above this line; both windows then import by
    // the same rules.
    labs.ImportFile = pars.ImportFile;
    SetLabsExchangeHooks(labs);
    InstallOsfsPackageCommands();
}
