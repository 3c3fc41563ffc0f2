#include "core/shell/MainState.h"

#include "core/lib/IniFile.h"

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
    // An installation may name another administrator account in karvelin.ini beside the program
    // (never in the per-user settings, which the user himself can edit).
    const QString name =
        IniFile().ReadString(QStringLiteral("SERVER"), QStringLiteral("ADMIN_NAME")).trimmed();
    return name.isEmpty() ? QStringLiteral("VAREZURO") : name;
}

bool IsAdminName(const QString& userName)
{
    return userName.trimmed().compare(AdminName(), Qt::CaseInsensitive) == 0;
}

bool AdministratorLoggedIn()
{
    return IsAdmin && MainState().LoggedIn;
}
