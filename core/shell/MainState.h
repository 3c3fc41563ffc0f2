#pragma once

#include <QDateTime>
#include <QString>

class TIniFile;

// The state of the logged-in user and of the connection that the main window keeps and that
// many windows read (the main window's plain fields in the original).
struct TMainState
{
    QString ServerAliasName; // alias of the main database
    QString ServerUserName;  // database user
    QString ServerPassword;  // typed at login, kept in memory only
    QString ServerName;      // read and stored back, not used to connect
    QString UserName;        // before login the last user name; after login USE_NAME
    double UserNo = 0;
    double UserPerNo = 0;
    QString UserCliName;
    double OpeNo = 0; // OPERATORS row of the open workplace
    double ArmNo = 0;
    QString ArmName;
    bool LoggedIn = false;
    QString ProgramDir; // folder of the program, without a trailing separator
    int RequiredVersion = 463;
    QDateTime ProgramDate;
    QString Lang;            // OPT_LANG
    QString LangOn;          // OPT_LANF
    QString StopNotice;      // last PRE_STOP read by the maintenance stop timer
    int ActiveFormCode = 27; // registry slot of the active list window

    // Clears what belongs to a logged-in user (the login module does it before every check).
    void ClearUser();
};

TMainState& MainState();

// The program's configuration file karvelin.ini beside the program.
extern QString IniFileName;
TIniFile& IniFile();
void OpenIniFile(const QString& fileName);

// The administrator: the account whose name equals the configured administrator name, without
// regard to case (names are unique without regard to case). One rule everywhere.
extern bool IsAdmin;
QString AdminName(); // from the settings; "VAREZURO" unless configured
bool IsAdminName(const QString& userName);
// The administrator is the logged-in user: the data layer's administrator routines (backup,
// clearing, upgrade, free SQL) run only then.
bool AdministratorLoggedIn();

extern QString StatusUserText;
