#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

#include <functional>

class TDatabase;
class TLibDM;
class TQuery;

// The schema upgrade: an older database is brought up to the version the program requires through
// numbered steps, each of which runs only when the database is older than its number and then
// stamps that number into PREFERENCES.PRE_VERSION.
//
// Each step runs in a transaction of its own, committed together with its stamp: a step that
// fails leaves nothing of itself behind and the version at the last step that succeeded. A single
// statement that fails is only logged (it was usually carried out by an earlier, interrupted run)
// and undoes just itself; a statement written over several lines, a stamp, or a step whose failure
// must not be ignored ends the run with its error.

// Work that has to wait for the shared data modules after an upgrade; set by the steps, done once
// by AfterUpgrade at the next connection and then cleared. Lives for the program's run, never
// stored.
struct TUpgFlags
{
    bool UpgFlag335 = false; // the template catalogue is rebuilt
    bool UpgFlag345 = false; // the forms of the later windows are looked for in FORMS
    bool UpgFlag378 = false; // the template catalogue is rebuilt (again)
    bool UpgFlag385 = false; // the PARLIS rows are numbered (TCalcPliNoForm), then indexed
    void Clear() { *this = TUpgFlags(); }
    bool Any() const { return UpgFlag335 || UpgFlag345 || UpgFlag378 || UpgFlag385; }
};
TUpgFlags& UpgFlags();

// The log text of a single statement that failed.
inline const QString UpgErrorSuffix =
    QStringLiteral(" -> Ошибка выполнения или команда уже выполнялась ранее !");

// The upgrade is the administrator's: a run exists only for the logged-in administrator, or on a
// connection where the administrator's name and password were checked before the login
// (AdmitUpgradeAdministrator); for anybody else the run is refused when it is made.
inline const QString UpgradeRefusedText =
    QStringLiteral("Обновление базы данных может выполнить только администратор системы.");

class TUpgradeRun
{
public:
    // `startVersion`: the version the steps compare against (what the operator let stand in the
    // window's field). Throws EDatabaseError (UpgradeRefusedText) for anybody but the
    // administrator.
    TUpgradeRun(TDatabase& db, int startVersion);
    ~TUpgradeRun();
    TUpgradeRun(const TUpgradeRun&) = delete;
    TUpgradeRun& operator=(const TUpgradeRun&) = delete;

    TDatabase& Db() { return FDb; }
    int UpgradeVersion = 0;

    // Where the log goes, one line at a time; the window shows it.
    std::function<void(const QString& line)> OnLog;
    // Called after every step (the window repaints and shows the version reached).
    std::function<void()> OnStep;
    // A warning for the operator (a box with the application's title in the window).
    std::function<void(const QString& text)> OnWarning;

    void Log(const QString& line);
    void Warning(const QString& text);

    // Runs step `number` when the database is older than it: `body` and the stamp in one
    // transaction. An error escaping `body` rolls the step back and ends the run.
    void Step(int number, const std::function<void()>& body = {});
    // Runs `body` (no stamp) when the database is older than `number`.
    void Below(int number, const std::function<void()>& body);

    // One statement: logged with " -> OK" or with the error suffix; never throws.
    bool RunUpgradeStatement(const QString& text);
    // The same for an action of the database layer that the log shows as `text`.
    bool RunUpgradeAction(const QString& text, const std::function<void()>& action);
    // A statement written over several lines; RunUpgradeBlock throws its error.
    void StartUpgradeStatement();
    void AddUpgradeLine(const QString& line);
    void RunUpgradeBlock();
    // Every row of PREFERENCES gets `number`; throws on failure.
    void SetSchemaVersion(int number);
    // "->" and the title in the log.
    void LogReleaseNote(const QDate& date, const QString& title, const QString& kind,
                        const QString& details);

    // One workstation at a time: on PostgreSQL an advisory lock of this database's schema, held
    // until the run object goes (SQLite: the file lock of the connection serves). False when
    // another connection holds it.
    bool Lock();

private:
    TDatabase& FDb;
    QStringList FBlock;
    bool FLocked = false;
};

// The steps themselves; the schema module registers them (they are written from its description).
using TUpgradeSteps = std::function<void(TUpgradeRun& run)>;
void SetUpgradeSteps(TUpgradeSteps steps);
const TUpgradeSteps& UpgradeSteps();

// The stored schema version; -1 when PREFERENCES holds no row.
int StoredSchemaVersion(TDatabase& db);

// True when `userName` and `password` are those of the administrator account in `db` (the
// upgrade starts only for him). Stored passwords that are not hashes yet are compared as typed.
bool IsAdministratorLogin(TDatabase& db, const QString& userName, const QString& password);
// The same check, which also admits the upgrade on this connection until it is opened again (the
// login runs the upgrade before anybody is logged in).
bool AdmitUpgradeAdministrator(TDatabase& db, const QString& userName, const QString& password);

// The deferred work of the upgrade, run after the shared data modules exist and before the user
// check. Each piece clears its flag once it has run, so a second pass of the login loop does not
// repeat it; an error escapes with its flag still set.
void AfterUpgrade(TLibDM& lib);
// Numbers the PARLIS rows (the window TCalcPliNoForm) and creates the unique index on PIL_NO.
void RunStep385(TLibDM& lib);
