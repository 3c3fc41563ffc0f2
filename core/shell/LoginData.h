#pragma once

#include <QObject>
#include <QString>

#include <functional>

class TDatabase;
class TQuery;

// The user check. A user is found by his name with the blanks around it removed, compared
// exactly (letter case included); his password is verified against the Argon2id hash in USERS in
// constant time. A row that still holds a password as typed (an older database) is checked once
// that way and then rewritten as a hash; an empty or missing password never lets anybody in.
// Every check costs one hash verification, also for a name that no account has, so that the time
// taken does not tell which names exist. Failed attempts are answered more and more slowly: the
// count is kept per user name in LOGINFAILS, so neither a new attempt nor a restart of the
// program resets it; a successful login does. Nothing tells which of the name or the password
// was wrong, nor that an account has no password (the administrator sees those in the users
// window). Many failed names from one workstation are slowed down too: the workstation's failures
// in a row are counted beside the names' (a row keyed by a blank and the host's name, which no
// trimmed name is), and the pause follows the larger count; a successful login there resets it.
class TLoginDM : public QObject
{
    Q_OBJECT
public:
    explicit TLoginDM(TDatabase* db, QObject* parent = nullptr);

    // On success fills the user fields of MainState(); always reloads the user's rights.
    bool CheckUser(const QString& userName, const QString& password);
    // The same check without logging anybody in (the working-time window's password
    // registration): the user's person key, 0 when the name or the password is wrong. Failures
    // count and pause as the login's do.
    double VerifyUser(const QString& userName, const QString& password);
    // Stores MainState().OpeNo as the user's last workplace.
    void SaveLastOpe();

    // Failed attempts in a row for a user name (as typed: blanks and letter case do not count).
    int FailedAttempts(const QString& userName);

    // The failed attempts in a row from this workstation, whatever the names.
    int WorkstationFailures();

    // The pause after the n-th failed attempt in a row (of the name or of the workstation,
    // whichever is more) is n units, at most ten (tests set the unit to 0, or watch the pauses
    // through SetPause).
    static void SetFailureDelayUnit(int milliseconds);
    using TPause = std::function<void(int milliseconds)>;
    static TPause SetPause(TPause pause);

private:
    bool Authenticate(const QString& userName, const QString& password,
                      const std::function<void(TQuery&)>& onFound);
    int FailuresOf(const QString& key);
    // Records a failed attempt and returns the count of failures in a row.
    int RecordFailure(const QString& key);
    int RecordFailureInDatabase(const QString& key);
    void ClearFailures(const QString& key);
    bool FailuresInDatabase();

    TDatabase* FDb;
};

TLoginDM* LoginDM();
void SetLoginDM(TLoginDM* module);
