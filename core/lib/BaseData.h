#pragma once

// The audit log (table LOG) and the small base data module.
//
// Each journalled kind of change is a right of the rights catalogue: a user's changes of that
// kind are journalled only when he holds the right (the "audit switch"). Administrative
// operations journal unconditionally with event code 0.
//
// An audit row is written in the transaction of the change it records: inside a caller's
// transaction it joins it and never commits it, so a change that is cancelled or fails leaves no
// audit row behind; with no transaction open it commits its own.

#include <QDateTime>
#include <QObject>
#include <QString>

#include <memory>

class QSettings;
class TDatabase;
class TQuery;

// Event codes: the audit switches (FUNCTIONS numbers), insert / update / delete of each kind.
namespace AuditEvent {
constexpr int PatIns = 105005, PatUpd = 105006, PatDel = 105007; // "КАРТА КЛИЕНТА"
constexpr int VisIns = 105010, VisUpd = 105011, VisDel = 105012; // "ПРИЕМ / КОНТАКТ"
constexpr int OrdIns = 105015, OrdUpd = 105016, OrdDel = 105017; // "КЛИЕНТ/ СЧЕТ"
constexpr int PsaIns = 105020, PsaUpd = 105021, PsaDel = 105022; // "ПЛАТЕЖНАЯ ОПЕРАЦИЯ"
constexpr int OdiIns = 105025, OdiUpd = 105026, OdiDel = 105027; // "ДИАГНОЗ В ЛЕЧЕНИИ"
constexpr int OjbIns = 105030, OjbUpd = 105031, OjbDel = 105032; // "УСЛУГА В СЧЕТЕ"
constexpr int OsfIns = 105035, OsfUpd = 105036, OsfDel = 105037; // "МАТЕРИАЛ В СЧЕТЕ"
constexpr int OrgPsaIns = 105040, OrgPsaUpd = 105041, OrgPsaDel = 105042; // message 1256
constexpr int NoteIns = 105045, NoteUpd = 105046, NoteDel = 105047;       // no writer
constexpr int OrgIns = 105050, OrgUpd = 105051, OrgDel = 105052; // "ОРГАНИЗАЦИЯ"
constexpr int Unconditional = 0;
} // namespace AuditEvent

// LOG_TABLE labels of the kinds of record.
namespace AuditLabel {
inline const QString Pat = QStringLiteral("КАРТА КЛИЕНТА");
inline const QString Vis = QStringLiteral("ПРИЕМ / КОНТАКТ");
inline const QString Ord = QStringLiteral("КЛИЕНТ/ СЧЕТ");
inline const QString OrdDeleted = QStringLiteral("Удален счет");
inline const QString Psa = QStringLiteral("ПЛАТЕЖНАЯ ОПЕРАЦИЯ");
inline const QString Odi = QStringLiteral("ДИАГНОЗ В ЛЕЧЕНИИ");
inline const QString Ojb = QStringLiteral("УСЛУГА В СЧЕТЕ");
inline const QString Osf = QStringLiteral("МАТЕРИАЛ В СЧЕТЕ");
inline const QString Org = QStringLiteral("ОРГАНИЗАЦИЯ");
} // namespace AuditLabel

// LOG_ACTION letters.
namespace AuditAction {
inline const QString Insert = QStringLiteral("I");
inline const QString Update = QStringLiteral("U");
inline const QString Delete = QStringLiteral("D");
inline const QString Clear = QStringLiteral("C");
inline const QString Move = QStringLiteral("M");
} // namespace AuditAction

// The event code of a kind's action: `insertCode` is the kind's insert code, the action "I", "U"
// or "D"; 0 for any other action.
int AuditEventOf(int insertCode, const QString& action);

// One LOG row.
struct TLogEntry
{
    QString Table; // LOG_TABLE: the kind's label or a table name (at most 24 characters)
    QString Action;
    QDateTime Date;
    double TabNo = 0;
    double UserNo = 0; // the user's person key (TMainForm.UserPerNo), not USE_NO
    double PatNo = 0;
    double DocNo = 0;
    double OrdNo = 0;
    double OrgNo = 0;
    QString Note; // cut to the column's 254 characters
    int FunNo = 0;
};

// The row of an event of the logged-in user: the server's time and his person key (USE_PER_NO,
// never the account key), so that the audit viewer's operator filter finds every row he wrote.
TLogEntry AuditEntry(int event, const QString& table, const QString& action, double tabNo,
                     const QString& note = QString(), double patNo = 0, double docNo = 0,
                     double ordNo = 0, double orgNo = 0);

// The one writer of audit rows: writes the row on `db` (null: the main database) in the caller's
// transaction, or in one of its own when none is open. A database error is thrown as
// EDatabaseError; inside a caller's transaction it undoes only the audit row.
void InsLog(const TLogEntry& entry, TDatabase* db = nullptr);

// Caller convention in one line, after the change has been written (in the same transaction):
// when the logged-in user holds the event's switch, writes the row with the server's time and the
// user's person key. Returns whether a row was written.
bool LogIfRight(int event, const QString& table, const QString& action, double tabNo,
                const QString& note = QString(), double patNo = 0, double docNo = 0,
                double ordNo = 0, double orgNo = 0);
// An administrative row (event code 0), written whatever the user's rights.
void LogAlways(const QString& table, const QString& action, double tabNo,
               const QString& note = QString(), double patNo = 0, double docNo = 0,
               double ordNo = 0, double orgNo = 0);
// The note's tail that every writer appends: " / " + the status text of the logged-in user.
QString AuditNote(const QString& text);

// The base data module: the server's time query, a general query, and the per-user settings
// value removal of the schema upgrade.
class TBaseDM : public QObject
{
    Q_OBJECT
public:
    explicit TBaseDM(TDatabase* db = nullptr, QObject* parent = nullptr);
    ~TBaseDM() override;

    TQuery& NowQuery() { return *FNowQuery; }
    TQuery& Query() { return *FQuery; }
    QDateTime ServerNow();

    // Removes a value under a key path of the settings ("\\A\\B" is the group "A/B"). False when
    // the value does not exist.
    static bool DelRegValue(QSettings& settings, const QString& keyPath, const QString& valueName);
    // The same on the per-user settings of the program.
    static bool DelRegValue(const QString& keyPath, const QString& valueName);

private:
    TDatabase* FDb;
    std::unique_ptr<TQuery> FNowQuery;
    std::unique_ptr<TQuery> FQuery;
};

TBaseDM* BaseDM();
void SetBaseDM(TBaseDM* module);
