/*
 * Keeps the program-wide user state and settings file, each built on first use so that static
 * initialisation order cannot matter, and tells the administrator by name.
 */
#include "MainState.h"

#include "IniFile.h"

#include <QSettings>

QString IniFileName;
bool IsAdmin = false;
QString StatusUserText;

void TMainState::ClearUser()
{
    UserNo = 0;
    UserPerNo = 0;
    UserName.clear();
    UserCliName.clear();
    OpeNo = 0;
    ArmNo = 0;
    ArmName.clear();
}

TMainState& MainState()
{
    static TMainState state;
    return state;
}

TIniFile& IniFile()
{
    static TIniFile ini;
    return ini;
}

void OpenIniFile(const QString& fileName)
{
    IniFileName = fileName;
    IniFile().Load(fileName);
}

QString AdminName()
{
    // The per-user settings may name another administrator account; karvelin.ini may too.
    QSettings settings;
    QString name = settings.value(QStringLiteral("AdminName")).toString().trimmed();
    // A value of blanks alone counts as missing and falls through to the next source.
    if (name.isEmpty())
        name = IniFile().ReadString(QStringLiteral("SERVER"), QStringLiteral("ADMIN_NAME")).trimmed();
    return name.isEmpty() ? QStringLiteral("VAREZURO") : name;
}

bool IsAdminName(const QString& userName)
{
    // AdminName() is never empty, so a blank user name does not match.
    return userName.trimmed().compare(AdminName(), Qt::CaseInsensitive) == 0;
}
