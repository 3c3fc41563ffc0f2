// The settings module on a new database: how the general row, the user's private row and the
// program folder resolve into the effective values, the user's templates folder, the import
// timer, the x-ray database link, and the edit of either row through a scripted editor.
#include "core/shell/PreData.h"
#include "TestDb.h"
#include "core/db/Query.h"
#include "core/db/SharedQueries.h"
#include "core/lib/BaseLib.h"
#include "core/lib/Paths.h"
#include "core/shell/MainState.h"
#include "core/ui/EditorForm.h"
#include "core/ui/ModalRunner.h"
#include "schema/CreateDatabase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <map>

namespace {

// Stored in MainState as the program's folder. The expected default folders below are built from
// UserDataFolder() instead, so a default that resolved against this path would fail the
// comparison.
const QString ProgramDir = QStringLiteral("/opt/karvelin");

class PreDataTest : public TDbTest
{
protected:
    // The order matters. The base fixture comes first because Db() is used right after it, and
    // CreateDatabase then supplies the administrator's key that the later steps store.
    void SetUp() override
    {
        TDbTest::SetUp();
        TCreateDatabaseOptions options;
        options.AdminPassword = QStringLiteral("пароль");
        options.CreationDay = QDate(2024, 3, 1);
        Admin = double(CreateDatabase(*Db(), options).AdminUserNo);
        // The SQL helpers used below are called without a database argument, so the main database
        // has to be set before a test body runs.
        SetMainDatabase(Db());
        // The whole state is replaced first and filled afterwards. The other way round, the
        // assignment would wipe the user and the program folder again.
        MainState() = TMainState();
        MainState().UserNo = Admin;
        MainState().ProgramDir = ProgramDir;
    }
    // Undoes SetUp from the inside out. The settings object goes first because it was built on
    // Db(), then the main database is unset, and the base fixture ends last. ProfileCode,
    // RoundToCentsSetting and UserTemplatesDir live outside the fixture, so without the resets
    // their values would reach the next test.
    void TearDown() override
    {
        Pre.reset();
        SetMainDatabase(nullptr);
        MainState() = TMainState();
        ProfileCode.clear();
        RoundToCentsSetting = 0;
        UserTemplatesDir.clear();
        TDbTest::TearDown();
    }

    // "update <table> set A = :A, ... where <key> = :Key" with every value bound.
    void Update(const QString& table, const QString& key, double keyValue,
                const QVariantMap& values)
    {
        // Table-driven cases pass an empty map for a row they leave alone. Without this return the
        // statement would have an empty "set" list, which is not valid SQL.
        if (values.isEmpty())
            return;
        // For {PRE_PMT_NO: 3} on row 100 the result is "update PREFERENCES set PRE_PMT_NO =
        // :PRE_PMT_NO where PRE_NO = :KeyValue", with 3 and 100 bound. Table and column names are
        // put into the text itself, so they must be plain identifiers.
        QStringList sets;
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            sets << it.key() + QStringLiteral(" = :") + it.key();
        // The key goes into a copy, after the list of assignments was built from the original map,
        // so KeyValue is bound but never becomes a column to set.
        QVariantMap params = values;
        params.insert(QStringLiteral("KeyValue"), keyValue);
        ExecSqlText(QStringLiteral("update %1 set %2 where %3 = :KeyValue")
                        .arg(table, sets.join(QStringLiteral(", ")), key),
                    params);
    }
    // Changes the general row, key 100. Columns that are not named keep what an earlier call
    // wrote, so a test that runs several cases has to clear or overwrite them. If the row was
    // deleted, the update matches nothing.
    void SetPre(const QVariantMap& values)
    {
        Update(QStringLiteral("PREFERENCES"), QStringLiteral("PRE_NO"), 100, values);
    }
    // A userNo of 0 stands for the administrator, so this helper cannot address a row of user 0.
    void SetOpt(const QVariantMap& values, double userNo = 0)
    {
        Update(QStringLiteral("OPTIONS"), QStringLiteral("OPT_USE_NO"), userNo ? userNo : Admin,
               values);
    }
    // The same columns back to empty.
    static QVariantMap Cleared(const QVariantMap& values)
    {
        // An invalid QVariant is bound as SQL null, which the module reads as "nothing chosen".
        QVariantMap cleared;
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            cleared.insert(it.key(), QVariant());
        return cleared;
    }

    // Builds a fresh module, whose values can be checked as soon as this returns. The returned
    // reference is valid until the next Load or TearDown.
    TPreDM& Load(TPreLinks links = {})
    {
        // Destroys the old module before the new one is constructed; the assignment alone would
        // build the new one first. The x-ray link has the same connection name in each module, so
        // two must not overlap.
        Pre.reset();
        Pre = std::make_unique<TPreDM>(Db(), std::move(links));
        return *Pre;
    }

    int Count(const QString& statement, const QVariantMap& params = {})
    {
        return SelectInt(statement, params);
    }

    // User keys are handled as double here, hence the conversion in SetUp. It stays 0 until the
    // database is created.
    double Admin = 0;
    std::unique_ptr<TPreDM> Pre;
};

// --- resolution of the effective values ---------------------------------------------------------

struct TResolution
{
    const char* Name;
    // Columns written to the general row before the load. An empty map leaves the row as it is.
    QVariantMap Pre;
    QVariantMap Opt;
    // Reduces the loaded module to one value that can be compared, so cases about different
    // settings share one table and one loop.
    QVariant (*Get)(const TPreDM&);
    QVariant Expected;
};

QVariant Payment(const TPreDM& p)
{
    return p.PmtNo;
}
QVariant Templates(const TPreDM& p)
{
    return p.TemplatesDir;
}
QVariant Documents(const TPreDM& p)
{
    return p.DocsDir;
}
QVariant Pictures(const TPreDM& p)
{
    return p.PicturesDir;
}
// Two folders in one string, as in "/srv/flex/|/srv/bio/", so that a single expectation covers
// both and a swap of the two shows.
QVariant Folders(const TPreDM& p)
{
    return QStringList{p.FlexDir, p.FingerprintsDir}.join(u'|');
}
// Start, finish and step in one string: 08:30, 20:00 and 15 give "08:30-20:00/15". The two texts
// go in with one arg call and the number with a second, because the form with several arguments
// takes strings.
QVariant DayGrid(const TPreDM& p)
{
    return QStringLiteral("%1-%2/%3").arg(p.VisDayStart, p.VisDayFinish).arg(p.VisDayStep);
}
QVariant GridFontBold(const TPreDM& p)
{
    return p.GridFontBold;
}
// The module argument is ignored because these settings land in globals and in MainState. The load
// must therefore have run before the call, which c.Get(Load()) ensures. Empty parts stay visible:
// a profile without a language, and with rounding set to 1, reads "KARVDENT///1".
QVariant Globals(const TPreDM&)
{
    return QStringLiteral("%1/%2/%3/%4")
        .arg(ProfileCode, MainState().Lang, MainState().LangOn)
        .arg(RoundToCentsSetting);
}
// The separator stays when the switch is empty, so "PATIENTS|" means a table with no switch set.
QVariant XrayTable(const TPreDM& p)
{
    return p.RvgPatsTable + u'|' + p.RvgOn;
}

// Lets a case list columns with values of mixed types in braces. If a column is named twice the
// later value wins, because insert replaces the entry.
QVariantMap M(std::initializer_list<std::pair<QString, QVariant>> values)
{
    QVariantMap map;
    for (const auto& [k, v] : values)
        map.insert(k, v);
    return map;
}

TEST_P(PreDataTest, EffectiveValuesResolvePrivateOverGeneralOverTheUsersDataFolder)
{
    // Message 1049 in the four languages: a choice stored in another language reads as regular.
    ExecSqlText(QStringLiteral("insert into MESSAGES (MES_NO, MES_RUS, MES_ENG) "
                               "values (1049, 'Обычный', 'Regular')"));
    // The folders the system names relative to the program lie in the user's data folder.
    const QString s = UserDataFolder() + u'/';
    // clang-format off
    const TResolution cases[] = {
        {"general payment method, private empty: 0", M({{"PRE_PMT_NO", 3}}), {}, Payment, 0.0},
        {"private payment method", M({{"PRE_PMT_NO", 3}}), M({{"OPT_PMT_NO", 5}}), Payment, 5.0},
        {"templates: data folder", {}, {}, Templates, s + QStringLiteral("_Шаблоны/")},
        {"templates: a relative folder lies in the data folder",
         M({{"PRE_DIR_TEMS", "Бланки"}}), {}, Templates, s + QStringLiteral("Бланки/")},
        {"templates: general", M({{"PRE_DIR_TEMS", "/srv/tems/"}}), {}, Templates, "/srv/tems/"},
        {"templates: private over general", M({{"PRE_DIR_TEMS", "/srv/tems/"}}),
         M({{"OPT_DIR_TEMS", "/home/u/tems/"}}), Templates, "/home/u/tems/"},
        {"documents: private over program folder", {}, M({{"OPT_DIR_DOCS", "/home/u/docs/"}}),
         Documents, "/home/u/docs/"},
        {"documents: a folder typed without its separator", M({{"PRE_DIR_DOCS", "/srv/docs"}}), {},
         Documents, "/srv/docs/"},
        {"pictures: blank private folder counts as empty", M({{"PRE_DIR_PIC", "/srv/pic/"}}),
         M({{"OPT_DIR_PIC", "   "}}), Pictures, "/srv/pic/"},
        {"floor plans and fingerprints: data folders", {}, {}, Folders,
         s + QStringLiteral("_Графика/|") + s + QStringLiteral("_Отпечатки/")},
        {"floor plans and fingerprints: general only",
         M({{"PRE_DIR_FLEX", "/srv/flex/"}, {"PRE_DIR_BIO", "/srv/bio/"}}), {}, Folders,
         "/srv/flex/|/srv/bio/"},
        {"day grid defaults", {}, {}, DayGrid, "09:00-23:00/40"},
        {"day grid from the private row", {},
         M({{"OPT_VISDAY_STA", "08:30"}, {"OPT_VISDAY_FIN", "20:00"}, {"OPT_VISDAY_STE", 15}}),
         DayGrid, "08:30-20:00/15"},
        {"day grid: unreadable times and a zero step take the defaults", {},
         M({{"OPT_VISDAY_STA", "25:70"}, {"OPT_VISDAY_FIN", "вечер"}, {"OPT_VISDAY_STE", 0}}),
         DayGrid, "09:00-23:00/40"},
        {"day grid: a negative step", {}, M({{"OPT_VISDAY_STE", -15}}), DayGrid, "09:00-23:00/40"},
        {"grid font: empty choice is bold", {}, {}, GridFontBold, true},
        {"grid font: regular", {}, M({{"OPT_GRIDFONT_BOLD", "Обычный"}}), GridFontBold, false},
        {"grid font: bold", {}, M({{"OPT_GRIDFONT_BOLD", "Жирный"}}), GridFontBold, true},
        {"grid font: regular in another language", {}, M({{"OPT_GRIDFONT_BOLD", "Regular"}}),
         GridFontBold, false},
        {"profile, language, rounding to cents by default", {},
         M({{"OPT_PROFILE", "KARVDENT"}, {"OPT_LANG", "ENG"}, {"OPT_LANF", "ON"}}), Globals,
         "KARVDENT/ENG/ON/0"},
        {"amounts left unrounded", {}, M({{"OPT_PROFILE", "KARVDENT"}, {"OPT_ROUND_TO_CENTS", 1}}),
         Globals, "KARVDENT///1"},
        {"x-ray table: general", M({{"PRE_RVG_PATS_TABLE", "PATIENTS"}}), {}, XrayTable,
         "PATIENTS|"},
        {"x-ray table: private over general; switch private only",
         M({{"PRE_RVG_PATS_TABLE", "PATIENTS"}}),
         M({{"OPT_RVG_PATS_TABLE", "PATS2"}, {"OPT_RVG_ON", "ON"}}), XrayTable, "PATS2|ON"},
    };
    // clang-format on
    for (const TResolution& c : cases) {
        // Adds the case's name to a failure message, since the cases share the same expectation
        // line.
        SCOPED_TRACE(c.Name);
        SetPre(c.Pre);
        SetOpt(c.Opt);
        // Stale values of another user must not survive the load.
        ProfileCode = QStringLiteral("STALE");
        // 7 is neither of the expected values 0 and 1, so a load that left the old number in place
        // would fail.
        RoundToCentsSetting = 7;
        MainState().Lang = MainState().LangOn = QStringLiteral("STALE");
        EXPECT_EQ(c.Get(Load()), c.Expected);
        // Cleared after the check so the next case starts without these values. This writes null
        // and does not bring back what CreateDatabase may have stored, so a case that depends on a
        // created value would be sensitive to its place in the table.
        SetPre(Cleared(c.Pre));
        SetOpt(Cleared(c.Opt));
    }
}

TEST_P(PreDataTest, MissingRowsGiveEmptyValuesAndDefaults)
{
    // Both rows get values, so the checks below can tell which row a value came from.
    SetPre(M({{"PRE_PMT_NO", 3}, {"PRE_DIR_TEMS", "/srv/tems/"}}));
    SetOpt(M({{"OPT_PMT_NO", 5}, {"OPT_DIR_TEMS", "/home/u/tems/"}}));

    // Before the first login the user is 0, who has no private row.
    MainState().UserNo = 0;
    TPreDM& pre = Load();
    // The general row holds 3, yet the result is 0: the general payment method is not inherited,
    // unlike the templates folder checked next.
    EXPECT_EQ(pre.PmtNo, 0);
    EXPECT_EQ(pre.TemplatesDir, QStringLiteral("/srv/tems/"));
    EXPECT_EQ(ProfileCode, QString());
    EXPECT_EQ(DayGrid(pre), QStringLiteral("09:00-23:00/40"));
    // The query is open although user 0 has no row, and reading a field of it gives 0 instead of
    // failing. Code that reads these fields directly depends on that.
    EXPECT_TRUE(pre.TabOptQuery().Active());
    EXPECT_EQ(pre.TabOptQuery().FieldByName(QStringLiteral("OPT_SHOW_NAV")).AsInteger(), 0);

    // No general row either: the folders in the user's data folder, none of them made.
    ExecSqlText(QStringLiteral("delete from PREFERENCES"));
    // Reloads the same object. LoadPre comes first because LoadOpt lays the private values over
    // the general ones and then sets the user's folders.
    pre.LoadPre();
    pre.LoadOpt();
    EXPECT_EQ(pre.TemplatesDir, UserDataFolder() + QStringLiteral("/_Шаблоны/"));
    EXPECT_EQ(pre.DocsDir, UserDataFolder() + QStringLiteral("/_Документы/"));
    // Resolving a default folder only yields its name; the load must not create it on disk.
    EXPECT_FALSE(QFileInfo::exists(pre.DocsDir));
    EXPECT_EQ(pre.TabPreQuery().FieldByName(QStringLiteral("PRE_NDS")).AsFloat(), 0);

    // The right user again: his row applies over the missing general row.
    MainState().UserNo = Admin;
    // LoadOpt alone is enough to switch users, since the general row has not changed since the
    // last LoadPre.
    pre.LoadOpt();
    EXPECT_EQ(pre.PmtNo, 5);
    EXPECT_EQ(pre.TemplatesDir, QStringLiteral("/home/u/tems/"));
    // This test never sets OPT_PROFILE. The value appears with the administrator's row and was
    // empty for user 0.
    EXPECT_EQ(ProfileCode, QStringLiteral("KARVELIN"));
}

// The files that may be opened in the desktop's applications lie in the general settings'
// folders; a user's private folder, "/" included, never admits anything beyond them.
TEST_P(PreDataTest, PrivateFoldersDoNotWidenTheShellFolders)
{
    // The folder and its files are removed when this object goes out of scope.
    QTemporaryDir root;
    const QString docs = root.filePath(QStringLiteral("docs"));
    const QString elsewhere = root.filePath(QStringLiteral("elsewhere"));
    QDir().mkpath(docs);
    QDir().mkpath(elsewhere);
    // Both files really exist, so a refusal below cannot be put down to a missing file.
    for (const QString& file :
         {docs + QStringLiteral("/a.pdf"), elsewhere + QStringLiteral("/b.pdf")}) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // Stored without a closing separator, so the check also covers a general folder typed that
    // way.
    SetPre(M({{"PRE_DIR_DOCS", docs}}));
    for (const char* own : {"/", "", "../"}) {
        // The private values try to widen the set in two ways: "/" would cover the whole disk and
        // "../" leads upwards, while the pictures folder names the outside folder directly.
        SetOpt({{QStringLiteral("OPT_DIR_DOCS"), QString::fromLatin1(own)},
                {QStringLiteral("OPT_DIR_TEMS"), QString::fromLatin1(own)},
                {QStringLiteral("OPT_DIR_PIC"), elsewhere}});
        const TPreDM& pre = Load();
        EXPECT_TRUE(PathInsideFolders(docs + QStringLiteral("/a.pdf"), pre.ShellFolders())) << own;
        // The file lies in the user's own pictures folder and is still refused. Pictures may be
        // read from there by the program, but that does not make the folder one of ShellFolders().
        EXPECT_FALSE(PathInsideFolders(elsewhere + QStringLiteral("/b.pdf"), pre.ShellFolders()))
            << own;
        // Only a folder such as "/" could admit this path, so it catches a private root that
        // slipped into the list.
        EXPECT_FALSE(PathInsideFolders(QStringLiteral("/etc/hostname"), pre.ShellFolders())) << own;
    }
}

TEST_P(PreDataTest, GeneralRowIsTheRowWithKey100)
{
    SetPre(M({{"PRE_BASE_NAME", "Главная"}, {"PRE_PMT_NO", 3}}));
    // Key 50 sorts before 100, so code that took the first row of the table would read this one.
    ExecSqlText(QStringLiteral("insert into PREFERENCES (PRE_NO, PRE_BASE_NAME, PRE_PMT_NO, "
                               "PRE_DIR_DOCS) values (50, 'Другая', 9, '/other/')"));
    MainState().UserNo = 0;
    TPreDM& pre = Load();
    EXPECT_EQ(pre.TabPreQuery().FieldByName(QStringLiteral("PRE_BASE_NAME")).AsString(),
              QStringLiteral("Главная"));
    // Row 100 has no documents folder. A result of "/other/" would mean that the value came from
    // row 50.
    EXPECT_EQ(pre.DocsDir, UserDataFolder() + QStringLiteral("/_Документы/"));
}

// --- the user's templates folder --------------------------------------------------------------

TEST_P(PreDataTest, UserTemplatesFolderGoesPersonPositionDivisionThenTemplates)
{
    ExecSqlText(
        QStringLiteral("insert into PERSONS (PER_NO, PER_LAS_NAME) values (500, 'Орлова')"));
    ExecSqlText(QStringLiteral("insert into POSITIONS (POS_NO, POS_NAME) values (600, 'Врач')"));
    ExecSqlText(QStringLiteral("insert into POSITIONS (POS_NO, POS_NAME, POS_DIR_DOT) "
                               "values (601, 'Вакансия', '/vacant/')"));
    ExecSqlText(QStringLiteral("insert into DIVISIONS (DIV_NO, DIV_NAME) values (700, 'Терапия')"));
    // Ties person 500 to position 600 and division 700. The lookup has to go through this row, as
    // PERSONS itself gets no position or division here.
    ExecSqlText(QStringLiteral("insert into POSPER (PRP_NO, PRP_PER_NO, PRP_POS_NO, PRP_DIV_NO) "
                               "values (800, 500, 600, 700)"));
    // A vacant position: no person.
    ExecSqlText(QStringLiteral("insert into POSPER (PRP_NO, PRP_PER_NO, PRP_POS_NO, PRP_DIV_NO) "
                               "values (790, 0, 601, 700)"));
    // The private templates folder is the last step of the chain, reached when person, position
    // and division name no folder.
    SetOpt(M({{"OPT_DIR_TEMS", "/home/u/tems/"}}));

    struct TCase
    {
        const char* Name;
        // QVariant instead of QString, so that a case can store null for a level it wants skipped.
        QVariant Person, Position, Division;
        double PerNo;
        QString Expected;
    } cases[] = {
        {"person's folder first", "/per/", "/pos/", "/div/", 500, "/per/"},
        {"then the position's", QVariant(), "/pos/", "/div/", 500, "/pos/"},
        {"then the division's", QVariant(), QVariant(), "/div", 500, "/div/"},
        {"then the templates folder", QVariant(), QVariant(), QVariant(), 500, "/home/u/tems/"},
        {"a user who is nobody of the staff", "/per/", "/pos/", "/div/", 0, "/home/u/tems/"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The three folders are written in each case, nulls included, so nothing remains from the
        // case before and no clearing is needed.
        Update(QStringLiteral("PERSONS"), QStringLiteral("PER_NO"), 500,
               M({{"PER_DIR_DOT", c.Person}}));
        Update(QStringLiteral("POSITIONS"), QStringLiteral("POS_NO"), 600,
               M({{"POS_DIR_DOT", c.Position}}));
        Update(QStringLiteral("DIVISIONS"), QStringLiteral("DIV_NO"), 700,
               M({{"DIV_DIR_DOT", c.Division}}));
        // Must be set before Load, which looks up the user's folders. In the last case it is 0,
        // the same number the vacant position has for its person; a lookup by 0 would find that
        // row and return "/vacant/" or the division's folder.
        MainState().UserPerNo = c.PerNo;
        UserTemplatesDir = QStringLiteral("STALE");
        Load(); // LoadOpt ends with SetUserDirs
        // The division case also shows the closing separator being added: "/div" is stored and
        // "/div/" comes out.
        EXPECT_EQ(UserTemplatesDir, c.Expected);
    }
}

// --- the import timer ---------------------------------------------------------------------------

TEST_P(PreDataTest, ImportTimerRunsExactlyWithTheRightAtTheConfiguredPeriod)
{
    struct TCase
    {
        const char* Name;
        QVariant Auto, Period;
        bool Right;
        bool Enabled;
        // The period is stored in seconds and the timer counts milliseconds, so 30 becomes 30000.
        // 60000 is the interval a new module keeps when no usable period applies.
        int IntervalMs;
    } cases[] = {
        {"automatic import with the right", 1, 30, true, true, 30000},
        {"automatic import without the right", 1, 30, false, false, 30000},
        {"no automatic import, right held: the interval it had", 0, 30, true, true, 60000},
        {"a zero period keeps the interval", 1, 0, true, true, 60000},
        {"nothing configured", QVariant(), QVariant(), false, false, 60000},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        SetPre(M({{"PRE_IMP_AUTO", c.Auto}, {"PRE_IMP_PERIOD", c.Period}}));
        const bool right = c.Right;
        // Starts at 0 so that the comparison with ImportRight fails if the checker is not called.
        int asked = 0;
        // The checker records which right was asked for and gives the case's answer. It holds a
        // reference to a local of this iteration, so this module must not be reloaded once the
        // iteration is over.
        TPreDM& pre = Load({{}, [&asked, right](int no) {
                                asked = no;
                                return right;
                            }});
        // Holds in the cases without automatic import too: the right is asked for regardless of
        // the configuration.
        EXPECT_EQ(asked, TPreDM::ImportRight);
        EXPECT_EQ(pre.ImportTimer.Enabled, c.Enabled);
        EXPECT_EQ(pre.ImportTimer.IntervalMs, c.IntervalMs);
    }

    // A later load without automatic import leaves the period set before.
    SetPre(M({{"PRE_IMP_AUTO", 1}, {"PRE_IMP_PERIOD", 45}}));
    TPreDM& pre = Load();
    // Only the switch changes; the stored period is still 45.
    SetPre(M({{"PRE_IMP_AUTO", 0}}));
    pre.LoadPre();
    // 45 seconds from the first load. A reload that reset the timer would show 60000 here.
    EXPECT_EQ(pre.ImportTimer.IntervalMs, 45000);
    EXPECT_FALSE(pre.ImportTimer.Enabled); // no right checker: no right
}

// --- the x-ray database link --------------------------------------------------------------------

TEST_P(PreDataTest, XrayLinkConnectsTheEffectiveAliasAndIgnoresFailures)
{
    QTemporaryDir dir;
    const QString fileA = dir.filePath(QStringLiteral("xray-a.db"));
    const QString fileB = dir.filePath(QStringLiteral("xray-b.db"));
    const QString gone = dir.filePath(QStringLiteral("gone.db"));
    // Makes two real SQLite databases to connect to. The connection object ends with each pass, so
    // its name can be used again for the second file.
    for (const QString& file : {fileA, fileB}) {
        TDatabase make(QStringLiteral("make_xray"));
        make.Open(TConnectionParams::SQLiteFile(file));
        make.Exec(QStringLiteral("create table PATIENTS (ID integer)"));
    }
    // A server that cannot be reached: port 1 on the local machine, where nothing is expected to
    // listen. The timeout of 2 seconds limits the wait if the connection is not refused at once.
    TConnectionParams down;
    down.Engine = TEngine::PostgreSQL;
    down.Host = QStringLiteral("127.0.0.1");
    down.Port = 1;
    down.DatabaseName = QStringLiteral("rvg");
    down.UserName = QStringLiteral("rvg");
    down.Options = QStringLiteral("connect_timeout=2");
    const std::map<QString, TConnectionParams> aliases = {
        {QStringLiteral("XRAY"), TConnectionParams::SQLiteFile(fileA)},
        {QStringLiteral("XRAY2"), TConnectionParams::SQLiteFile(fileB)},
        {QStringLiteral("GONE"), TConnectionParams::SQLiteFile(gone)},
        {QStringLiteral("DOWN"), down},
    };
    QStringList asked;
    // Notes each alias it is asked for and answers with nullopt for one it does not know, which
    // has to leave the link disconnected rather than raise an error.
    const TAliasResolver resolve = [&](const QString& alias) -> std::optional<TConnectionParams> {
        asked << alias;
        const auto it = aliases.find(alias);
        if (it == aliases.end())
            return std::nullopt;
        return it->second;
    };

    struct TCase
    {
        const char* Name;
        QVariant General, Private;
        bool WithResolver;
        QString ConnectedTo; // empty: disconnected
    } cases[] = {
        {"no resolver given", "XRAY", QVariant(), false, QString()},
        {"general alias", "XRAY", QVariant(), true, fileA},
        {"private alias over the general one", "XRAY", "XRAY2", true, fileB},
        {"private alias only", QVariant(), "XRAY2", true, fileB},
        {"unknown alias", "NOPE", QVariant(), true, QString()},
        {"missing database file", "GONE", QVariant(), true, QString()},
        {"unreachable server", "DOWN", QVariant(), true, QString()},
        {"unreachable private, reachable general", "XRAY", "DOWN", true, QString()},
        {"no alias", QVariant(), QVariant(), true, QString()},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        SetPre(M({{"PRE_RVG_ALIAS_NAME", c.General}}));
        SetOpt(M({{"OPT_RVG_ALIAS_NAME", c.Private}}));
        // An empty TAliasResolver stands for a program that supplies none; the load must then do
        // without the link.
        TPreDM& pre = Load({c.WithResolver ? resolve : TAliasResolver(), {}});
        // The alias is resolved and kept even where the connection fails, so RvgAliasName says
        // what was asked for and not what is connected.
        EXPECT_EQ(pre.RvgAliasName, (c.Private.isNull() ? c.General : c.Private).toString());
        EXPECT_EQ(pre.Database1().ConnectionName(), QStringLiteral("TALVERO_RVG"));
        // With a private alias of "DOWN" and a general one of "XRAY" this expects no link: the
        // private choice replaces the general one, and a failure does not fall back to it.
        EXPECT_EQ(pre.Database1().Connected(), !c.ConnectedTo.isEmpty());
        if (!c.ConnectedTo.isEmpty()) {
            // Two files exist, so being connected is not enough; the file name shows that the
            // right alias was followed.
            EXPECT_EQ(pre.Database1().Params().FileName, c.ConnectedTo);
        }
        // A failed link must not leave a transaction open on the main database.
        EXPECT_FALSE(Db()->InTransaction());
    }
    // SQLite normally creates a missing file when it opens one, so this shows that the failed case
    // did not leave an empty database behind.
    EXPECT_FALSE(QFile::exists(gone));
    EXPECT_FALSE(asked.contains(QString())); // never asked without an alias

    // A cleared alias drops the link it had made.
    SetPre(M({{"PRE_RVG_ALIAS_NAME", "XRAY"}}));
    SetOpt(M({{"OPT_RVG_ALIAS_NAME", QVariant()}}));
    TPreDM& pre = Load({resolve, {}});
    // Without a live link at this point the final check would pass without proving anything.
    ASSERT_TRUE(pre.Database1().Connected());
    SetPre(M({{"PRE_RVG_ALIAS_NAME", QVariant()}}));
    // Both rows are read again because the effective alias depends on the two together.
    pre.LoadPre();
    pre.LoadOpt();
    EXPECT_FALSE(pre.Database1().Connected());
}

// --- editing the rows ---------------------------------------------------------------------------

class PreDataEditTest : public PreDataTest
{
protected:
    // The editor the protocol shows; the script types into the single-record query itself.
    static TEditorFactory Editor() { return EditorOf<TEditorForm>(); }

    // A script that writes the values into `udi` and answers with `result`.
    static TScriptedModalRunner::TScript Write(TQuery& udi, QVariantMap values, int result = 1,
                                               int* tag = nullptr)
    {
        // The script runs later, while the editor is shown, so the values are copied into it and
        // the query is held by reference. The query's owner must therefore outlive the queued
        // script.
        return [&udi, values, result, tag](QDialog* d) {
            // The form's Tag tells how it was opened: the tests below expect 1 for an insert and 2
            // for an edit.
            if (tag)
                *tag = static_cast<TEditorForm*>(d)->Tag;
            for (auto it = values.cbegin(); it != values.cend(); ++it)
                udi.FieldByName(it.key()).SetValue(it.value());
            // The answer decides whether the edit is kept: 1 stores it, and the cancel test uses
            // 2.
            return result;
        };
    }

    // Plays the queued scripts in place of a person at the dialogs. One must be queued before each
    // call that shows an editor.
    TScriptedModalRunner Runner;
};

TEST_P(PreDataEditTest, ClearedPrivateFolderFallsBackAtOnce)
{
    SetPre(M({{"PRE_DIR_TEMS", "/srv/tems/"}}));
    SetOpt(M({{"OPT_DIR_TEMS", "/home/u/tems/"}}));
    TPreDM& pre = Load();
    ASSERT_EQ(pre.TemplatesDir, QStringLiteral("/home/u/tems/"));
    // Set up after the load, so the count covers the edit alone.
    QSignalSpy changed(&pre, &TPreDM::SettingsChanged);

    // EditOpt needs to know whose row it edits and throws when no user is named.
    pre.OptUserNo = Admin;
    int tag = 0;
    Runner.Queue(Write(pre.UdiOptQuery(), M({{"OPT_DIR_TEMS", QVariant()}}), 1, &tag));
    EXPECT_TRUE(pre.EditOpt(Editor()));
    EXPECT_EQ(tag, 2);
    // No Load in between: the edit itself reloads the settings, so the general folder is effective
    // as soon as EditOpt returns.
    EXPECT_EQ(pre.TemplatesDir, QStringLiteral("/srv/tems/"));
    EXPECT_EQ(UserTemplatesDir, QStringLiteral("/srv/tems/"));
    EXPECT_EQ(changed.count(), 1);
    // A finished edit leaves neither a transaction nor the single-record query open.
    EXPECT_FALSE(Db()->InTransaction());
    EXPECT_FALSE(pre.UdiOptQuery().Active());
}

TEST_P(PreDataEditTest, EditingTheGeneralRowKeepsThePrivateOverrides)
{
    SetPre(M({{"PRE_DIR_DOCS", "/srv/docs/"}, {"PRE_PMT_NO", 3}}));
    SetOpt(M({{"OPT_DIR_DOCS", "/home/u/docs/"}, {"OPT_PMT_NO", 5}, {"OPT_PROFILE", "KARVDENT"}}));
    TPreDM& pre = Load();

    Runner.Queue(Write(pre.UdiPreQuery(),
                       M({{"PRE_DIR_DOCS", "/srv/docs2/"}, {"PRE_DIR_FLEX", "/srv/flex/"}})));
    EXPECT_TRUE(pre.EditPre(Editor()));
    // This folder comes from the general row alone, so its change shows at once, whereas the
    // documents folder below stays with the private value.
    EXPECT_EQ(pre.FlexDir, QStringLiteral("/srv/flex/"));
    EXPECT_EQ(pre.DocsDir, QStringLiteral("/home/u/docs/"));
    EXPECT_EQ(pre.PmtNo, 5);
    EXPECT_EQ(ProfileCode, QStringLiteral("KARVDENT"));
    // Proves that the new general value was stored although the private folder hides it from
    // DocsDir.
    EXPECT_EQ(pre.TabPreQuery().FieldByName(QStringLiteral("PRE_DIR_DOCS")).AsString(),
              QStringLiteral("/srv/docs2/"));
}

TEST_P(PreDataEditTest, CancelledEditStoresNothing)
{
    TPreDM& pre = Load();
    Runner.Queue(Write(pre.UdiPreQuery(), M({{"PRE_BASE_NAME", "Черновик"}}), 2));
    EXPECT_FALSE(pre.UpdPre(Editor()));
    pre.OptUserNo = Admin;
    Runner.Queue(Write(pre.UdiOptQuery(), M({{"OPT_PROFILE", "KARVDENT"}}), 2));
    EXPECT_FALSE(pre.EditOpt(Editor()));

    // The name is null in the created row, so a count of 1 means the draft was not written.
    EXPECT_EQ(Count(QStringLiteral("select count(*) from PREFERENCES where PRE_BASE_NAME is null")),
              1);
    EXPECT_EQ(ProfileCode, QStringLiteral("KARVELIN"));
    EXPECT_FALSE(Db()->InTransaction());
    // Both scripts were played, so the edits were cancelled in the editor and not refused before
    // it.
    EXPECT_TRUE(Runner.AllUsed());
}

TEST_P(PreDataEditTest, TheGeneralRowIsInsertedWithKey100AndNeverTwice)
{
    ExecSqlText(QStringLiteral("delete from PREFERENCES"));
    TPreDM& pre = Load();
    ASSERT_FALSE(pre.GeneralRowExists());

    int tag = 0;
    Runner.Queue(Write(pre.UdiPreQuery(), M({{"PRE_BASE_NAME", "Клиника"}}), 1, &tag));
    // EditPre chooses by the state of the table: with no general row it inserts, which the tag of
    // 1 confirms.
    EXPECT_TRUE(pre.EditPre(Editor()));
    EXPECT_EQ(tag, 1);
    // Not the sequence's next value (101): the general row is 100, at the running version.
    EXPECT_EQ(Count(QStringLiteral("select count(*) from PREFERENCES where PRE_NO = 100 and "
                                   "PRE_VERSION = 463 and PRE_BASE_NAME = 'Клиника'")),
              1);
    EXPECT_EQ(pre.TabPreQuery().FieldByName(QStringLiteral("PRE_BASE_NAME")).AsString(),
              QStringLiteral("Клиника"));

    // The insert again: the row is edited, not doubled.
    Runner.Queue(Write(pre.UdiPreQuery(), M({{"PRE_BASE_NAME", "Клиника 2"}}), 1, &tag));
    // InsPre is called directly, yet the editor opens as an edit (tag 2) because row 100 exists by
    // now.
    EXPECT_TRUE(pre.InsPre(Editor()));
    EXPECT_EQ(tag, 2);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from PREFERENCES")), 1);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from PREFERENCES where PRE_VERSION = 463")), 1);
}

TEST_P(PreDataEditTest, PrivateRowsBelongToTheUserTheyAreEditedFor)
{
    const double other = 900;
    ExecSqlText(QStringLiteral("insert into USERS (USE_NO, USE_NAME) values (900, 'ОРЛОВА')"));
    TPreDM& pre = Load();

    // Nobody named: refused before any editor is shown.
    EXPECT_THROW(pre.EditOpt(Editor()), EDatabaseError);
    EXPECT_EQ(Runner.Shown(), 0);

    // The users window creates another user's row: his, with a key of the sequence.
    pre.OptUserNo = other;
    Runner.Queue(Write(pre.UdiOptQuery(), M({{"OPT_PROFILE", "KARVDENT"}})));
    EXPECT_TRUE(pre.InsOpt(Editor()));
    // Looks the row up by its owner, giving the key that is later passed to UpdOpt.
    const double optNo = pre.OptRowNo(other);
    EXPECT_GE(optNo, 100);
    EXPECT_NE(optNo, pre.OptRowNo(Admin));
    EXPECT_EQ(Count(QStringLiteral("select count(*) from OPTIONS where OPT_USE_NO = :U and "
                                   "OPT_PROFILE = 'KARVDENT'"),
                    {{QStringLiteral("U"), other}}),
              1);
    // The logged-in user's own values are untouched.
    EXPECT_EQ(ProfileCode, QStringLiteral("KARVELIN"));

    // An insert for a user who has a row edits that row; the update finds another user's row.
    Runner.Queue(Write(pre.UdiOptQuery(), M({{"OPT_PROFILE", "KARVHOME"}})));
    EXPECT_TRUE(pre.InsOpt(Editor()));
    Runner.Queue(Write(pre.UdiOptQuery(), M({{"OPT_LANG", "ENG"}})));
    // The row is named by its key here, not found through the insert path as in the call before.
    EXPECT_TRUE(pre.UpdOpt(Editor(), optNo));
    EXPECT_EQ(Count(QStringLiteral("select count(*) from OPTIONS where OPT_USE_NO = :U"),
                    {{QStringLiteral("U"), other}}),
              1);
    // Both columns are checked together: the language from the last edit must not have undone the
    // profile from the one before.
    EXPECT_EQ(Count(QStringLiteral("select count(*) from OPTIONS where OPT_USE_NO = :U and "
                                   "OPT_PROFILE = 'KARVHOME' and OPT_LANG = 'ENG'"),
                    {{QStringLiteral("U"), other}}),
              1);
    EXPECT_TRUE(Runner.AllUsed());
}

} // namespace

// Parameterised tests run only for a suite that is instantiated, and a derived fixture counts as a
// suite of its own, so each of the two needs its line.
KV_INSTANTIATE_ENGINES(PreDataTest);
KV_INSTANTIATE_ENGINES(PreDataEditTest);
