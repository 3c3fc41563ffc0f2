// The x-ray (RVG) link against a SQLite stand-in of the x-ray program's database: the statement
// built from the general settings only, checked names and bound search values, the picker, the
// folder rule, and the RVG page of the pictures tab.
#include "TestDb.h"

#include "pictures/PicturesTab.h"
#include "pictures/RvgLink.h"

#include "core/db/Query.h"
#include "core/db/SharedQueries.h"
#include "core/lib/BaseLib.h"
#include "core/lib/Messages.h"
#include "core/shell/MainState.h"
#include "core/shell/PreData.h"
#include "core/shell/UserRights.h"
#include "core/ui/Dialogs.h"
#include "core/ui/ModalRunner.h"
#include "schema/CreateDatabase.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>

namespace {

// Runs a built statement with its bound values and returns one column of the result in row order.
// The default column 1 is the second one, the last name, because the key comes first.
QStringList Rows(TDatabase& db, const TRvgStatement& st, int column = 1)
{
    TQuery q(&db);
    q.SetSql(st.Sql);
    for (auto it = st.Params.begin(); it != st.Params.end(); ++it)
        q.SetParam(it.key(), it.value());
    q.Open();
    QStringList rows;
    for (q.First(); !q.Eof(); q.Next())
        rows << q.Fields(column).AsString();
    return rows;
}

} // namespace

// Works with two databases: the program's own in Db(), which holds the settings, and a separate
// SQLite file that plays the x-ray program. Pre joins them by reading the settings and opening the
// file through an alias.
class RvgLinkTest : public TDbTest
{
protected:
    void SetUp() override
    {
        TDbTest::SetUp();
        TCreateDatabaseOptions options;
        options.AdminPassword = QStringLiteral("пароль");
        Admin = double(CreateDatabase(*Db(), options).AdminUserNo);
        SetMainDatabase(Db());
        MainState() = TMainState();
        MainState().UserNo = Admin;
        SetUserFunctionChecker(nullptr);
        AddPicturesMessagesForTest();

        // The x-ray program's own database.
        XrayFile = Dir.path() + QStringLiteral("/xray.db");
        {
            // The set-up connection lives only in this block, so the file is closed again before
            // LoadPre hands it to Pre.
            TDatabase xray(QStringLiteral("xray_setup"));
            xray.Open(TConnectionParams::SQLiteFile(XrayFile));
            xray.Exec(QStringLiteral("create table PATIENTS (NUMERO integer, NOM varchar(40), "
                                     "PRENOM varchar(40), SECNOM varchar(40), ADRESSE "
                                     "varchar(80), NAISS date)"));
            xray.Exec(QStringLiteral("insert into PATIENTS values (1, 'Dupont', 'Anne', 'M', "
                                     "'Lyon', '1980-01-02')"));
            xray.Exec(QStringLiteral("insert into PATIENTS values (2, 'Durand', 'Paul', '', "
                                     "'Nice', '1975-05-06')"));
            xray.Exec(QStringLiteral("insert into PATIENTS values (3, 'Martin', 'Zoe', '', '', "
                                     "null)"));
            xray.Close();
        }
        Root = Dir.path() + QStringLiteral("/rvg");
        // PRE_RVG_BIR_NAME is set to "date" although the birth date column of PATIENTS is NAISS,
        // so the general settings hold one name that matches no column.
        SetPre({{"PRE_RVG_ALIAS_NAME", "XRAY"},
                {"PRE_RVG_PATS_TABLE", "PATIENTS"},
                {"PRE_RVG_KEY_NAME", "NUMERO"},
                {"PRE_RVG_LAS_NAME", "NOM"},
                {"PRE_RVG_FIR_NAME", "PRENOM"},
                {"PRE_RVG_SEC_NAME", "SECNOM"},
                {"PRE_RVG_ADD_NAME", "ADRESSE"},
                {"PRE_RVG_BIR_NAME", "date"},
                {"PRE_RVG_DIR", Root}});
        SetOpt({{"OPT_RVG_ON", "ON"}});
        // Comes after all settings are written; a test that changes a setting later calls LoadPre
        // again to have it take effect.
        LoadPre();
    }

    void TearDown() override
    {
        // The global pointer is cleared before the object behind it is destroyed, and Pre goes
        // before the database it was built on.
        SetPreDM(nullptr);
        Pre.reset();
        SetMainDatabase(nullptr);
        MainState() = TMainState();
        TDbTest::TearDown();
    }

    static void AddPicturesMessagesForTest()
    {
        // Text 1613 ends with a blank because the folder path is appended to it directly in the
        // page's caption.
        AddBuiltInMessages({{1609, "по имени"}, {1610, "по PIN"}, {1613, "Снимки RVG из папки "}});
    }

    // Builds one update from name and value pairs. OPT_RVG_ON with "OFF" gives "update OPTIONS set
    // OPT_RVG_ON = :OPT_RVG_ON where OPT_USE_NO = :KeyValue". Table and column names go into the
    // text as they are and only values are bound. The list must not be empty, and the row must
    // exist, since an update inserts nothing.
    void Update(const char* table, const char* key, double keyValue,
                std::initializer_list<std::pair<const char*, QVariant>> values)
    {
        QStringList sets;
        QVariantMap params;
        for (const auto& [name, value] : values) {
            sets << QLatin1String(name) + QStringLiteral(" = :") + QLatin1String(name);
            params.insert(QLatin1String(name), value);
        }
        params.insert(QStringLiteral("KeyValue"), keyValue);
        ExecSqlText(
            QStringLiteral("update %1 set %2 where %3 = :KeyValue")
                .arg(QLatin1String(table), sets.join(QStringLiteral(", ")), QLatin1String(key)),
            params);
    }
    void SetPre(std::initializer_list<std::pair<const char*, QVariant>> values)
    {
        Update("PREFERENCES", "PRE_NO", 100, values);
    }
    // Writes to the options row of the user that MainState names as current, so these are the
    // private settings that RvgNames prefers to the general ones.
    void SetOpt(std::initializer_list<std::pair<const char*, QVariant>> values)
    {
        Update("OPTIONS", "OPT_USE_NO", Admin, values);
    }
    // Replaces the settings module. The new object is built before the assignment destroys the old
    // one, so both exist for a moment; a test that needs a single link to the x-ray file resets
    // Pre first.
    void LoadPre()
    {
        SetPreDM(nullptr);
        // A local copy lets the resolver capture the path by value instead of holding on to the
        // fixture.
        const QString file = XrayFile;
        Pre = std::make_unique<TPreDM>(
            Db(), TPreLinks{[file](const QString& alias) -> std::optional<TConnectionParams> {
                                if (alias == QLatin1String("XRAY"))
                                    return TConnectionParams::SQLiteFile(file);
                                // An alias other than XRAY gets no connection parameters.
                                return std::nullopt;
                            },
                            {}});
        SetPreDM(Pre.get());
    }

    QTemporaryDir Dir;
    QString XrayFile;
    QString Root;
    double Admin = 0;
    std::unique_ptr<TPreDM> Pre;
    TScriptedModalRunner Runner;
    TScriptedDialogs Dialogs_;
};

TEST_P(RvgLinkTest, StatementFromTheGeneralSettingsWithBoundSearch)
{
    ASSERT_TRUE(Pre->Database1().Connected());
    const TRvgNames names = RvgNames();
    EXPECT_EQ(names.Table, QStringLiteral("PATIENTS"));
    TDatabase& xray = Pre->Database1();

    // Second name and address, the birth date "date" left out: five columns.
    TRvgStatement st = BuildRvgSelect(xray, names, TRvgSearch::ByName, QStringLiteral("du"));
    ASSERT_TRUE(st.Ok) << st.Error.toStdString();
    EXPECT_EQ(st.Columns, (QStringList{"NUMERO", "NOM", "PRENOM", "SECNOM", "ADRESSE"}));
    // The lower-case search "du" finds both capitalised names, so the match ignores case; Martin
    // stays out.
    EXPECT_EQ(Rows(xray, st), (QStringList{"Dupont", "Durand"}));

    struct TCase
    {
        const char* Name;
        TRvgSearch Mode;
        const char* Search;
        const char* Sort;
        QStringList Names;
    };
    // A search pasted into the statement would show in the rows: "1 or 1=1" would return all three
    // patients instead of none. A sort that ran as written, "NOM desc", would put Martin first;
    // the expected ascending order shows that the text was dropped without refusing the statement.
    const std::vector<TCase> cases = {
        {"by PIN", TRvgSearch::ByPin, "2", "", {"Durand"}},
        {"PIN with a condition", TRvgSearch::ByPin, "1 or 1=1", "", {}},
        {"name with a quote", TRvgSearch::ByName, "x' or '1'='1", "", {}},
        {"no search, by first name",
         TRvgSearch::None,
         "",
         "PRENOM",
         {"Dupont", "Durand", "Martin"}},
        {"sort by a statement",
         TRvgSearch::None,
         "",
         "NOM desc; drop table PATIENTS",
         {"Dupont", "Durand", "Martin"}},
    };
    for (const TCase& c : cases) {
        st = BuildRvgSelect(xray, names, c.Mode, QString::fromUtf8(c.Search),
                            QString::fromUtf8(c.Sort));
        ASSERT_TRUE(st.Ok) << c.Name;
        // An empty search is exempt because every string contains the empty one. The search must
        // appear nowhere in the SQL, so a new case needs a text that the table and column names do
        // not happen to contain.
        EXPECT_FALSE(st.Sql.contains(QString::fromUtf8(c.Search)) && *c.Search) << c.Name;
        EXPECT_EQ(Rows(xray, st), c.Names) << c.Name;
    }

    // Names the catalogue does not know: a required one refuses, an optional one is left out.
    const auto with = [&names](std::function<void(TRvgNames&)> change) {
        // Each change is made to a copy, so one bad name does not carry over into the next check.
        TRvgNames n = names;
        change(n);
        return n;
    };
    EXPECT_FALSE(
        BuildRvgSelect(xray, with([](TRvgNames& n) { n.Table = "PATIENTS; drop table PATIENTS"; }),
                       TRvgSearch::None, QString())
            .Ok);
    EXPECT_FALSE(BuildRvgSelect(xray, with([](TRvgNames& n) { n.Table = "NOPE"; }),
                                TRvgSearch::None, QString())
                     .Ok);
    EXPECT_FALSE(BuildRvgSelect(xray, with([](TRvgNames& n) { n.Key = "NUMERO) or (1=1"; }),
                                TRvgSearch::None, QString())
                     .Ok);
    // "ZZZ" is no column and drops out, while "naiss" is found regardless of case and comes back
    // in the catalogue's spelling, placed before the address.
    st = BuildRvgSelect(xray, with([](TRvgNames& n) {
                            n.SecName = "ZZZ";
                            n.BirName = "naiss";
                        }),
                        TRvgSearch::None, QString());
    ASSERT_TRUE(st.Ok);
    EXPECT_EQ(st.Columns, (QStringList{"NUMERO", "NOM", "PRENOM", "NAISS", "ADRESSE"}));
    // All three patients are still there, Martin with his null birth date too, so none of the
    // statements tried above removed the table.
    EXPECT_EQ(Rows(xray, st).size(), 3);
}

TEST_P(RvgLinkTest, PrivateNamesReplaceTheGeneralOnes)
{
    // The user's own column names are those of the picker, as of the name line.
    SetOpt({{"OPT_RVG_LAS_NAME", "PRENOM"}, {"OPT_RVG_ADD_NAME", ""}});
    Pre.reset(); // one link to the x-ray database at a time
    LoadPre();
    TRvgNames names = RvgNames();
    EXPECT_EQ(names.LasName, QStringLiteral("PRENOM"));
    EXPECT_EQ(names.AddName, QStringLiteral("ADRESSE")); // an empty private name keeps the general
    TRvgStatement st = BuildRvgSelect(Pre->Database1(), names, TRvgSearch::None, QString());
    ASSERT_TRUE(st.Ok) << st.Error.toStdString();
    // Column 1 is the last name's place, now filled from PRENOM by the private setting.
    EXPECT_EQ(st.Columns.value(1), QStringLiteral("PRENOM"));

    // A private table the x-ray database does not have is refused there, never looked up in ours.
    SetOpt({{"OPT_RVG_PATS_TABLE", "USERS"}});
    Pre.reset();
    LoadPre();
    names = RvgNames();
    // RvgNames passes the private name on unchecked; it is BuildRvgSelect that compares it with
    // the x-ray catalogue and refuses.
    EXPECT_EQ(names.Table, QStringLiteral("USERS"));
    st = BuildRvgSelect(Pre->Database1(), names, TRvgSearch::None, QString());
    EXPECT_FALSE(st.Ok);
    EXPECT_TRUE(st.Error.contains(QStringLiteral("USERS")));
}

TEST_P(RvgLinkTest, PickerPresetAndTheRvgPage)
{
    // A client Dupond is linked: the search is preset with "Dupon".
    ExecSqlText(QStringLiteral("insert into PERSONS (PER_NO, PER_FULL_NAME, PER_LAS_NAME) values "
                               "(11, 'Dupond Anne', 'Dupond')"));
    // For key "1" this is Root followed by /1.RVG/1. The same function gives the expected path
    // further down, while the rule itself is checked in RvgFolderTest.
    const QString folder = RvgFolder(Root, QStringLiteral("1"));
    ASSERT_TRUE(QDir().mkpath(folder));
    QImage image(6, 4, QImage::Format_RGB888);
    image.fill(Qt::gray);
    // Both files are written as BMP, so b.JPG has an upper-case ending that does not match its
    // content and must still count as a picture.
    for (const char* name : {"a.bmp", "b.JPG"})
        ASSERT_TRUE(image.save(folder + u'/' + QLatin1String(name), "BMP"));
    QFile notes(folder + QStringLiteral("/notes.txt"));
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.close();

    TClientPicturesTab tab(11, true, nullptr);
    tab.show();
    ASSERT_TRUE(tab.PatSelRVGBtn->isEnabled());
    tab.PicsPC->setCurrentIndex(1);
    EXPECT_TRUE(tab.RVGShellListView->count() == 0); // not linked yet

    // The spy has to be connected before the click, or the signal would be missed.
    QSignalSpy linked(&tab, &TClientPicturesTab::RvgKeyChanged);
    Runner.Queue([](QDialog* d) {
        auto* f = static_cast<TPatSelRVGForm*>(d);
        EXPECT_EQ(f->SearchE->text(), QStringLiteral("Dupon"));
        // Dropping the last letter is what makes this work: "Dupond" would not match the patient
        // Dupont, "Dupon" does, and Durand is still excluded.
        EXPECT_EQ(f->Grid->model()->rowCount(), 1);
        // The row is selected without any action in the dialog, so accepting at once links patient
        // 1.
        EXPECT_EQ(f->SelectedKey(), QStringLiteral("1"));
        return 1;
    });
    tab.PatSelRVGBtn->click();
    // The key is already stored in the client's record when the click returns, with no separate
    // save.
    EXPECT_EQ(SelectStr(QStringLiteral("select PER_RVG_KEY from PERSONS where PER_NO = 11")),
              QStringLiteral("1"));
    ASSERT_EQ(linked.count(), 1);
    EXPECT_EQ(tab.RvgKeyE->text(), QStringLiteral("1"));
    EXPECT_EQ(tab.RvgFolderShown(), folder);
    EXPECT_EQ(tab.RvgCaption->text(), GetMes(1613) + folder);
    // Every file is listed; only the pictures get a thumbnail.
    EXPECT_EQ(tab.RVGShellListView->count(), 3);
    ASSERT_EQ(tab.RVGImageGrid->Cells().size(), 2);
    EXPECT_TRUE(tab.RVGImageGrid->Cells().first().Caption.startsWith(QStringLiteral("a.bmp / ")));
    EXPECT_FALSE(tab.RVGImageGrid->Greyed);

    // The link off for this user: a grey grid and an empty list, whatever else is set.
    SetOpt({{"OPT_RVG_ON", "OFF"}});
    // The client's key and the folder with its files are still in place, so only the switch can
    // explain the empty page.
    LoadPre();
    tab.InitRefreshRVG();
    EXPECT_TRUE(tab.RVGImageGrid->Greyed);
    EXPECT_EQ(tab.RVGShellListView->count(), 0);
    EXPECT_TRUE(tab.RvgFolderShown().isEmpty());
}

KV_INSTANTIATE_ENGINES(RvgLinkTest);

// Needs no database: both functions work on their arguments alone.
TEST(RvgFolderTest, FolderRuleAndPresetSearch)
{
    struct TCase
    {
        const char* Root;
        const char* Key;
        const char* Folder; // empty: refused
    };
    // The folder is the root, then the key's first character with ".RVG", then the whole key. The
    // separator follows the root's own style, and one already at its end is not doubled. Keys with
    // a dot, a slash, a backslash or a blank are refused, which keeps "../etc" from leaving the
    // root; an empty root or key is refused too.
    const std::vector<TCase> cases = {
        {"D:\\RVG", "A123", "D:\\RVG\\A.RVG\\A123"},
        {"D:\\RVG\\", "4711", "D:\\RVG\\4.RVG\\4711"},
        {"/srv/rvg", "4711", "/srv/rvg/4.RVG/4711"},
        {"/srv/rvg/", "Б-7_x", "/srv/rvg/Б.RVG/Б-7_x"},
        {"/srv/rvg", "../etc", ""},
        {"/srv/rvg", "a/b", ""},
        {"/srv/rvg", "a\\b", ""},
        {"/srv/rvg", "..", ""},
        {"/srv/rvg", "12 34", ""},
        {"/srv/rvg", "", ""},
        {"", "4711", ""},
    };
    // The texts are decoded from UTF-8 first, so the first character of "Б-7_x" is the whole
    // letter and not its first byte.
    for (const TCase& c : cases)
        EXPECT_EQ(RvgFolder(QString::fromUtf8(c.Root), QString::fromUtf8(c.Key)),
                  QString::fromUtf8(c.Folder))
            << c.Root << " " << c.Key;
    // The last letter is cut off, so a search for a client Иванова also finds a patient entered as
    // Иванов. An empty name stays empty.
    EXPECT_EQ(RvgPresetSearch(QStringLiteral("Иванова")), QStringLiteral("Иванов"));
    EXPECT_EQ(RvgPresetSearch(QString()), QString());
}
