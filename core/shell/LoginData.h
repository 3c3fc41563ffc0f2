#pragma once

#include <QObject>
#include <QString>

class TDatabase;

// The user check. A user is found by his name with the blanks around it removed, compared
// exactly (letter case included); his password is verified against the Argon2id hash in USERS in
// constant time. A row that still holds a password as typed (an older database) is checked once
// that way and then rewritten as a hash. Failed attempts are answered more and more slowly, and
// nothing tells which of the name or the password was wrong.
class TLoginDM : public QObject
{
    Q_OBJECT
public:
    explicit TLoginDM(TDatabase* db, QObject* parent = nullptr);

    // On success fills the user fields of MainState(); always reloads the user's rights.
    bool CheckUser(const QString& userName, const QString& password);
    // Stores MainState().OpeNo as the user's last workplace.
    void SaveLastOpe();

    // The pause after the n-th failed attempt in a row (tests set the unit to 0).
    static void SetFailureDelayUnit(int milliseconds);
    int FailedAttempts() const { return FFailed; }

private:
    TDatabase* FDb;
    int FFailed = 0;
};

TLoginDM* LoginDM();
void SetLoginDM(TLoginDM* module);
