/*
 * Reads and saves the login settings and turns an alias name into connection parameters. Per-user
 * settings are asked first and the ini file second, both for the login names and for alias
 * definitions. ReadConnectionSettings supplies an alias name, which ResolveAlias can then look up
 * together with the typed user and password. An alias without a definition resolves only if it is
 * the default one.
 */
#include "core/shell/ConnectionSettings.h"

#include "core/lib/IniFile.h"
#include "core/lib/Paths.h"
#include "core/shell/MainState.h"

#include <QDir>
#include <QSettings>

namespace {

QSettings UserSettings()
{
    return QSettings(QStringLiteral("KV Karvelin"), QStringLiteral("Karvelin"));
}

const QString Section = QStringLiteral("SERVER");

} // namespace

QString DefaultAlias()
{
    return QStringLiteral("KARVELINO");
}

QString DefaultDatabaseFile()
{
    return QDir(UserDataFolder()).filePath(QStringLiteral("karvelino.db"));
}

TConnectionSettings ReadConnectionSettings()
{
    TConnectionSettings s;
    QSettings reg = UserSettings();
    // A value counts only if it is stored as a string; a missing one or one of another type reads
    // as empty.
    const auto text = [&reg](const char* key) {
        const QVariant v = reg.value(QLatin1String(key));
        return v.typeId() == QMetaType::QString ? v.toString() : QString();
    };
    s.ServerAliasName = text("ServerAliasName");
    s.ServerUserName = text("ServerUserName");
    s.ServerName = text("ServerName");
    s.UserName = text("UserName");
    // The alias decides for the group: when it is empty, server user and server name are replaced
    // too, even if they were stored. UserName keeps its per-user value.
    if (s.ServerAliasName.isEmpty()) {
        const TIniFile& ini = IniFile();
        s.ServerAliasName = ini.ReadString(Section, QStringLiteral("ALIAS_NAME"), DefaultAlias());
        s.ServerUserName =
            ini.ReadString(Section, QStringLiteral("USER_NAME"), QStringLiteral("KARVELIN"));
        s.ServerName =
            ini.ReadString(Section, QStringLiteral("SERVER_NAME"), QStringLiteral("ORCL"));
    }
    return s;
}

void SaveConnectionSettings(const TConnectionSettings& s)
{
    QSettings reg = UserSettings();
    reg.setValue(QStringLiteral("ServerAliasName"), s.ServerAliasName);
    reg.setValue(QStringLiteral("ServerUserName"), s.ServerUserName);
    reg.setValue(QStringLiteral("ServerName"), s.ServerName);
    reg.setValue(QStringLiteral("UserName"), s.UserName);
    reg.remove(QStringLiteral("ServerPassword")); // never kept
    // Writes the changes out now instead of leaving it to a later moment.
    reg.sync();
}

std::optional<TConnectionParams> ResolveAlias(const QString& alias, const QString& user,
                                              const QString& password)
{
    // Lookup ignores case and outer blanks: " karvelino " becomes "KARVELINO" and so matches
    // DefaultAlias().
    const QString name = alias.trimmed().toUpper();
    if (name.isEmpty())
        return std::nullopt;
    QString driver, file, host, database, options;
    int port = 5432;
    QSettings reg = UserSettings();
    const QString group = QStringLiteral("Aliases/") + name;
    if (reg.contains(group + QStringLiteral("/Driver"))) {
        driver = reg.value(group + QStringLiteral("/Driver")).toString();
        file = reg.value(group + QStringLiteral("/File")).toString();
        host = reg.value(group + QStringLiteral("/Host")).toString();
        port = reg.value(group + QStringLiteral("/Port"), 5432).toInt();
        database = reg.value(group + QStringLiteral("/Database")).toString();
        options = reg.value(group + QStringLiteral("/Options")).toString();
    }
    // An empty driver makes the ini section replace all six values, so a definition is never mixed
    // from both sources.
    if (driver.isEmpty()) {
        const TIniFile& ini = IniFile();
        const QString section = QStringLiteral("ALIAS ") + name;
        driver = ini.ReadString(section, QStringLiteral("Driver"));
        file = ini.ReadString(section, QStringLiteral("File"));
        host = ini.ReadString(section, QStringLiteral("Host"));
        port = ini.ReadInteger(section, QStringLiteral("Port"), 5432);
        database = ini.ReadString(section, QStringLiteral("Database"));
        options = ini.ReadString(section, QStringLiteral("Options"));
    }
    driver = driver.trimmed().toUpper();
    if (driver.isEmpty()) {
        if (name != DefaultAlias())
            return std::nullopt;
        return TConnectionParams::SQLiteFile(DefaultDatabaseFile());
    }
    if (driver == u"SQLITE") {
        if (file.isEmpty())
            return std::nullopt;
        // A relative path is taken from the program folder, not the working directory: "data/a.db"
        // with ProgramDir "/opt/app" gives "/opt/app/data/a.db". If ProgramDir is empty, the path
        // stays as written.
        if (QDir::isRelativePath(file) && !MainState().ProgramDir.isEmpty())
            file = QDir(MainState().ProgramDir).filePath(file);
        return TConnectionParams::SQLiteFile(file);
    }
    if (driver == u"POSTGRESQL" || driver == u"PSQL" || driver == u"POSTGRES") {
        TConnectionParams p;
        p.Engine = TEngine::PostgreSQL;
        p.Host = host;
        p.Port = port;
        // Without a database name the alias serves in lower case: "MAIN" connects to "main".
        p.DatabaseName = database.isEmpty() ? name.toLower() : database;
        p.UserName = user;
        p.Password = password;
        p.Options = options;
        return p;
    }
    // A driver that is neither SQLite nor one of the PostgreSQL spellings gives no connection.
    return std::nullopt;
}
