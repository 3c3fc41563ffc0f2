// An older database brought up to 463 by the upgrade steps ends equal to a new one: a new database
// with some of its tables, columns, indexes, sequences and rows taken away and some of the older
// schema's objects put in, set back to an older version and upgraded, is compared with a new
// database through the engine's catalogue.

#include "EngineCatalogue.h"
#include "OrphanRows.h"
#include "TestDb.h"
#include "core/db/Query.h"
#include "core/db/SharedQueries.h"
#include "core/lib/LibData.h"
#include "core/shell/MainState.h"
#include "core/shell/Upg.h"
#include "core/shell/UpgData.h"
#include "core/ui/ModalRunner.h"
#include "schema/CreateDatabase.h"
#include "schema/SchemaDef.h"
#include "schema/UpgradeSteps.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSqlError>

#include <algorithm>

namespace {

QString U(const char* text)
{
    return QString::fromUtf8(text);
}

void Exec(TDatabase* db, const QString& sql)
{
    QSqlQuery q(db->Handle());
    ASSERT_TRUE(q.exec(sql)) << sql.toStdString() << ": " << q.lastError().text().toStdString();
}

QVariant Value(TDatabase* db, const QString& sql)
{
    TQuery q(db);
    q.SetSql(sql);
    q.Open();
    const QVariant v = q.Eof() ? QVariant() : q.Fields(0).Value();
    q.Close();
    return v;
}

qint64 Count(TDatabase* db, const QString& sql)
{
    return Value(db, sql).toLongLong();
}

void CreateNew(TDatabase* db)
{
    TCreateDatabaseOptions options;
    options.AdminPassword = QStringLiteral("Пароль администратора");
    CreateDatabase(*db, options);
}

// A trigger that refuses every update of `table` (a step that updates it then fails).
void RefuseUpdates(TDatabase* db, const QString& table)
{
    if (db->Engine() == TEngine::SQLite) {
        Exec(db, QStringLiteral("CREATE TRIGGER KV_REFUSE BEFORE UPDATE ON %1 BEGIN "
                                "SELECT RAISE(ABORT, 'refused'); END")
                     .arg(table));
    } else {
        Exec(db, QStringLiteral("CREATE FUNCTION kv_refuse() RETURNS trigger AS $$ BEGIN RAISE "
                                "EXCEPTION 'refused'; END $$ LANGUAGE plpgsql"));
        Exec(db, QStringLiteral("CREATE TRIGGER KV_REFUSE BEFORE UPDATE ON %1 FOR EACH ROW "
                                "EXECUTE FUNCTION kv_refuse()")
                     .arg(table));
    }
}

void DropRefusal(TDatabase* db, const QString& table)
{
    Exec(db, db->Engine() == TEngine::SQLite
                 ? QStringLiteral("DROP TRIGGER KV_REFUSE")
                 : QStringLiteral("DROP TRIGGER KV_REFUSE ON %1").arg(table));
}

// What a database of an older version looks like next to a new one: objects the upgrade adds are
// missing, objects it drops are present, data it converts is in the older form.
void MakeOlder(TDatabase* db, int version)
{
    const bool pg = db->Engine() == TEngine::PostgreSQL;
    // Tables, columns, indexes and sequences that later steps add.
    Exec(db, QStringLiteral("DROP TABLE DATES"));
    Exec(db, QStringLiteral("DROP TABLE HOLIDAYS"));
    Exec(db, QStringLiteral("DROP INDEX IND_PIL_NO"));
    Exec(db, QStringLiteral("ALTER TABLE PARLIS DROP COLUMN PIL_NO"));
    Exec(db, QStringLiteral("DROP INDEX IND_FORM_CODE"));
    Exec(db, QStringLiteral("DROP INDEX IND_FORM_IND"));
    Exec(db, QStringLiteral("ALTER TABLE FORMS DROP COLUMN FORM_CODE"));
    Exec(db, QStringLiteral("ALTER TABLE FORMS DROP COLUMN FORM_IND"));
    Exec(db, QStringLiteral("ALTER TABLE ORDERS DROP COLUMN ORD_CUR_RATE"));
    Exec(db, QStringLiteral("DROP INDEX IND_PER_SUM_DEB"));
    if (pg) {
        // Columns an older version made narrower.
        Exec(db, QStringLiteral("ALTER TABLE PERSONS ALTER COLUMN PER_LAS_NAME TYPE VARCHAR(20)"));
        Exec(db, QStringLiteral("ALTER TABLE ORDERS ALTER COLUMN ORD_PAT_NO TYPE INTEGER"));
    }
    db->DropSequence(QStringLiteral("PIL_NO_SEQ"));
    db->DropSequence(QStringLiteral("RCP_NO_SEQ"));
    // Catalogue and system rows.
    Exec(db, QStringLiteral("delete from OBJECTS where OBJ_NO = 0"));
    Exec(db, QStringLiteral("delete from FORMS where FORM_NAME in ('HiesForm', 'DotsForm')"));
    Exec(db, QStringLiteral("delete from FUNCTIONS where FUN_NO = 100006"));
    Exec(db, QStringLiteral("update TABLESS set TAB_SEQ_ORA = null, TAB_KEY1 = 'PIL_ROW' where "
                            "TAB_NO = 151"));
    Exec(db, QStringLiteral("delete from PLITYPES"));
    // What the older schema had and the steps after `version` drop.
    if (version < 150) {
        Exec(db, QStringLiteral("CREATE TABLE RELATIONS (REL_NO INTEGER, REL_NAME VARCHAR(20))"));
        db->CreateSequence(QStringLiteral("REL_NO_SEQ"), 100);
    }
    if (version < 174) {
        Exec(db, QStringLiteral("CREATE TABLE INSURANCES (INS_NO INTEGER, INS_NAME VARCHAR(20))"));
        Exec(db, QStringLiteral("CREATE VIEW INS_CARDS AS SELECT INS_NO FROM INSURANCES"));
        db->CreateSequence(QStringLiteral("INS_NO_SEQ"), 100);
    }
    if (version < 378) {
        Exec(db, QStringLiteral("ALTER TABLE ORDERS ADD ORD_DLI_NO INTEGER"));
        Exec(db, QStringLiteral("ALTER TABLE ORDERS ADD ORD_FOR_ZNA INTEGER"));
    }
    if (version < 408) {
        if (pg) {
            Exec(db, QStringLiteral("CREATE FUNCTION kv_set_pk() RETURNS trigger AS $$ BEGIN "
                                    "RETURN NEW; END $$ LANGUAGE plpgsql"));
            Exec(db, QStringLiteral("CREATE TRIGGER SET_PK_STATUS BEFORE INSERT ON STATUS FOR "
                                    "EACH ROW EXECUTE FUNCTION kv_set_pk()"));
        } else {
            Exec(db, QStringLiteral("CREATE TRIGGER SET_PK_STATUS AFTER INSERT ON STATUS BEGIN "
                                    "SELECT 1; END"));
        }
    }
    // Data in the older form.
    Exec(db, QStringLiteral("insert into PARLIS (PIL_PLI_NO, PIL_ROW) values (1, 1), (1, 2), "
                            "(2, 1)"));
    Exec(db, QStringLiteral("insert into VISITS (VIS_NO, VIS_ORD) values (500, null)"));
    Exec(db, QStringLiteral("insert into PATSALDO (PSA_NO, PSA_PER_NO, PSA_SUM_DEB, "
                            "PSA_CUR_RATE_DEB) values (700, 5, 120, 2), (701, 5, 10, 1)"));
    Exec(db, QStringLiteral("insert into NOTES (NOTE_NO, NOTE_TYPE) values (600, 'Д')"));
    Exec(db, QStringLiteral("insert into OPTIONS (OPT_NO, OPT_USE_NO, OPT_PROFILE) values (600, "
                            "600, 'KARVDENT (Стоматология)')"));
    Exec(db, QStringLiteral("insert into DIVISIONS (DIV_NO, DIV_DIV_NO) values (600, -1), "
                            "(601, 600), (602, 600)"));
    Exec(db, QStringLiteral("insert into ORDSTF (OSF_NO, OSF_STF_CUR_NO) values (600, 0)"));
    Exec(db, QStringLiteral("update PREFERENCES set PRE_VERSION = %1").arg(version));
}

// Data of the older form after the upgrade from `version`: each conversion took effect exactly
// when the database was older than its step.
void ExpectConverted(TDatabase* db, int version)
{
    const struct
    {
        int Step;
        const char* Query;
        QVariant Before;
        QVariant After;
    } conversions[] = {
        {102, "select VIS_ORD from VISITS where VIS_NO = 500", QVariant(), 5},
        {173, "select NOTE_TYPE from NOTES where NOTE_NO = 600", U("Д"), QStringLiteral("D")},
        {235, "select OPT_PROFILE from OPTIONS where OPT_NO = 600", U("KARVDENT (Стоматология)"),
         QStringLiteral("KARVDENT")},
        {237, "select DIV_DIV_NO * 10 + DIV_CHILDS from DIVISIONS where DIV_NO = 600", QVariant(),
         2},
        {321, "select PSA_DOC_NO from PATSALDO where PSA_NO = 700", QVariant(), 0},
        {369, "select OSF_STF_CUR_NO from ORDSTF where OSF_NO = 600", 0, 100},
        {460, "select PER_SUM_DEB from PERSONS where PER_NO = 5", QVariant(), 250},
    };
    for (const auto& c : conversions) {
        const QVariant want = version < c.Step ? c.After : c.Before;
        const QVariant got = Value(db, QLatin1String(c.Query));
        if (want.isNull())
            EXPECT_TRUE(got.isNull()) << c.Step << ": " << got.toString().toStdString();
        else if (want.typeId() == QMetaType::QString)
            EXPECT_EQ(got.toString(), want.toString()) << c.Step;
        else
            EXPECT_EQ(got.toDouble(), want.toDouble()) << c.Step;
    }
}

// Fixed rows of every described table, as text, for comparing two databases.
QVector<QStringList> FixedRows(TDatabase* db, const TRowSetDef& set)
{
    TQuery q(db);
    q.SetSql(QStringLiteral("select %1 from %2").arg(set.Columns.join(u','), set.Table));
    q.Open();
    QVector<QStringList> rows;
    for (; !q.Eof(); q.Next()) {
        QStringList row;
        for (int i = 0; i < set.Columns.size(); ++i)
            row << (q.Fields(i).IsNull() ? QStringLiteral("<null>") : q.Fields(i).AsString());
        rows << row;
    }
    q.Close();
    std::sort(rows.begin(), rows.end());
    return rows;
}

// The upgraded database against a new one: the same tables with the same columns (in any order:
// a column added later stands at the end), the same indexes and keys, the same sequences, the same
// fixed rows.
void ExpectSameSchema(TDatabase* upgraded, TDatabase* fresh)
{
    EXPECT_EQ(EngineTables(upgraded), EngineTables(fresh));
    for (const TTableDef& t : Schema463().Tables) {
        auto byName = [](QVector<TEngineColumn> cols) {
            std::sort(cols.begin(), cols.end(),
                      [](const auto& a, const auto& b) { return a.Name < b.Name; });
            return cols;
        };
        EXPECT_EQ(byName(EngineColumns(upgraded, t.Name)), byName(EngineColumns(fresh, t.Name)))
            << t.Name.toStdString();
    }
    const auto upgradedIndexes = EngineIndexes(upgraded);
    const auto freshIndexes = EngineIndexes(fresh);
    EXPECT_EQ(upgradedIndexes.keys(), freshIndexes.keys());
    for (auto it = freshIndexes.cbegin(); it != freshIndexes.cend(); ++it)
        EXPECT_TRUE(upgradedIndexes.value(it.key()) == it.value()) << it.key().toStdString();
    EXPECT_EQ(EngineSequences(upgraded).keys(), EngineSequences(fresh).keys());
    // The key-filling triggers of the older schema are gone (keys come from the sequences); the
    // lots' stock keeps its own (PST_OSF_...), and on SQLite those that keep the program's
    // full-text tables stay.
    EXPECT_EQ(Count(upgraded, upgraded->Engine() == TEngine::SQLite
                                  ? QStringLiteral("select count(*) from sqlite_master where "
                                                   "type = 'trigger' and upper(name) not in "
                                                   "('VIS_SEARCH_AI', 'VIS_SEARCH_AD', "
                                                   "'VIS_SEARCH_AU', 'FIL_SEARCH_AI', "
                                                   "'FIL_SEARCH_AD', 'FIL_SEARCH_AU') and "
                                                   "upper(name) not like 'PST\\_OSF\\_%' "
                                                   "escape '\\'")
                                  : QStringLiteral("select count(*) from "
                                                   "information_schema.triggers where "
                                                   "trigger_schema = current_schema() and "
                                                   "upper(trigger_name) not like "
                                                   "'PST\\_OSF\\_%' escape '\\'")),
              0);
    for (const TRowSetDef& set : Schema463().RowSets)
        EXPECT_EQ(FixedRows(upgraded, set), FixedRows(fresh, set)) << set.Table.toStdString();
}

class SchemaUpgrade : public TMainDbTest
{
protected:
    void SetUp() override
    {
        TMainDbTest::SetUp();
        UpgFlags().Clear();
        // The upgrade is the administrator's.
        MainState().LoggedIn = true;
        IsAdmin = true;
    }
    void TearDown() override
    {
        IsAdmin = false;
        MainState() = TMainState();
        UpgFlags().Clear();
        TMainDbTest::TearDown();
    }
    // Runs every step from `version`; the log's lines are kept.
    int Upgrade(int version)
    {
        TUpgradeRun run(*Db(), version);
        run.OnLog = [this](const QString& line) { Log << line; };
        run.OnWarning = [this](const QString& text) { Warnings << text; };
        RunUpgradeSteps(run);
        return run.UpgradeVersion;
    }
    int Stored() { return StoredSchemaVersion(*Db()); }
    QStringList Log;
    QStringList Warnings;
};

TEST_P(SchemaUpgrade, OlderDatabaseEndsEqualToANewOne)
{
    for (const int version : {100, 384, 462}) {
        SCOPED_TRACE(version);
        TTestDatabase older(GetParam());
        TTestDatabase fresh(GetParam());
        CreateNew(older.Db());
        CreateNew(fresh.Db());
        MakeOlder(older.Db(), version);
        SetMainDatabase(older.Db());
        UpgFlags().Clear();
        Log.clear();
        Warnings.clear();

        TUpgradeRun run(*older.Db(), version);
        run.OnLog = [this](const QString& line) { Log << line; };
        run.OnWarning = [this](const QString& text) { Warnings << text; };
        RunUpgradeSteps(run);
        EXPECT_EQ(run.UpgradeVersion, 463);
        EXPECT_EQ(StoredSchemaVersion(*older.Db()), 463);
        EXPECT_TRUE(Warnings.isEmpty()) << Warnings.join(u'\n').toStdString();
        EXPECT_EQ(UpgFlags().UpgFlag385, version < 385);
        EXPECT_EQ(UpgFlags().UpgFlag335, version < 335);

        // The deferred work after the next connection: the template list rows get their keys and
        // the unique index on them.
        TScriptedModalRunner runner;
        if (version < 385)
            runner.Queue([](QDialog* d) {
                auto* form = static_cast<TCalcPliNoForm*>(d);
                form->UpgBtnClick();
                EXPECT_EQ(form->Numbered(), 3);
                EXPECT_TRUE(form->CloseP->isVisibleTo(form));
                return 1;
            });
        TLibDM lib(older.Db());
        AfterUpgrade(lib);
        EXPECT_FALSE(UpgFlags().Any());
        EXPECT_TRUE(runner.AllUsed());
        if (version < 385) {
            EXPECT_EQ(
                Count(older.Db(), QStringLiteral("select count(distinct PIL_NO) from PARLIS")), 3);
        } else {
            // A database past step 385 had its rows numbered then; these rows are the fixture's.
            Exec(older.Db(),
                 QStringLiteral("update PARLIS set PIL_NO = PIL_PLI_NO * 10 + PIL_ROW"));
        }
        SetMainDatabase(Db());

        ExpectSameSchema(older.Db(), fresh.Db());
        if (version < 226) {
            EXPECT_EQ(Count(older.Db(), QStringLiteral("select count(*) from DATES")),
                      CalendarDays);
            TQuery q(older.Db());
            q.SetSql(QStringLiteral("select min(DAT_DATE) as FIRST_DAY, max(DAT_DATE) as "
                                    "LAST_DAY from DATES"));
            q.Open();
            EXPECT_EQ(q.Fields(0).AsDate(), QDate::currentDate().addDays(-CalendarDaysBack));
            EXPECT_EQ(q.Fields(1).AsDate(), QDate::currentDate().addDays(CalendarDaysAhead));
            q.Close();
        }
        ExpectConverted(older.Db(), version);
    }
}

TEST_P(SchemaUpgrade, SecondRunOfTheSameStepsChangesNothing)
{
    CreateNew(Db());
    MakeOlder(Db(), 100);
    EXPECT_EQ(Upgrade(100), 463);
    // The operator typed an older version again: every single statement that already took effect
    // is only logged as done before, and the database stays whole.
    Exec(Db(), QStringLiteral("update PREFERENCES set PRE_VERSION = 300"));
    EXPECT_EQ(Upgrade(300), 463);
    TTestDatabase fresh(GetParam());
    CreateNew(fresh.Db());
    Exec(Db(), QStringLiteral("update PARLIS set PIL_NO = PIL_PLI_NO * 10 + PIL_ROW"));
    Exec(Db(), QStringLiteral("CREATE UNIQUE INDEX IND_PIL_NO ON PARLIS (PIL_NO)"));
    ExpectSameSchema(Db(), fresh.Db());
}

// A step that fails is undone as a whole and not stamped; the run stops there and the next run
// resumes at that step.
TEST_P(SchemaUpgrade, FailingStepLeavesTheVersionAtTheLastGoodStep)
{
    struct TCase
    {
        int Start;
        const char* Table; // its updates are refused
        int Reached;
    };
    const TCase cases[] = {
        {120, "ORDSTF", 125},  // 126: a statement written over several lines
        {455, "PERSONS", 459}, // 460: the persons' balances
    };
    BreaksInvariant(TInvariant::Parents, "the staff row the multi-line step updates is a raw row "
                                         "of a course the fixture never made");
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Start);
        TTestDatabase db(GetParam());
        CreateNew(db.Db());
        SetMainDatabase(db.Db());
        Exec(db.Db(), QStringLiteral("insert into ORDSTF (OSF_NO, OSF_ORD_NO) values (1, 1)"));
        Exec(db.Db(), QStringLiteral("update PREFERENCES set PRE_VERSION = %1").arg(c.Start));
        RefuseUpdates(db.Db(), QLatin1String(c.Table));

        TUpgradeRun run(*db.Db(), c.Start);
        EXPECT_THROW(RunUpgradeSteps(run), EDatabaseError);
        EXPECT_EQ(run.UpgradeVersion, c.Reached);
        EXPECT_EQ(StoredSchemaVersion(*db.Db()), c.Reached);
        EXPECT_FALSE(db.Db()->InTransaction());

        DropRefusal(db.Db(), QLatin1String(c.Table));
        TUpgradeRun again(*db.Db(), StoredSchemaVersion(*db.Db()));
        RunUpgradeSteps(again);
        EXPECT_EQ(StoredSchemaVersion(*db.Db()), 463);
        SetMainDatabase(Db());
    }
}

TEST_P(SchemaUpgrade, StepsWithABehaviourOfTheirOwn)
{
    CreateNew(Db());
    // Step 154 finds the root object and warns once; 108 does not exist, so 107 goes to 109.
    Exec(Db(), QStringLiteral("update PREFERENCES set PRE_VERSION = 107"));
    {
        TUpgradeRun run(*Db(), 107);
        QList<int> stamps;
        run.OnStep = [&] { stamps << run.UpgradeVersion; };
        run.OnWarning = [this](const QString& text) { Warnings << text; };
        run.OnLog = [this](const QString& line) { Log << line; };
        RunUpgradeSteps(run);
        EXPECT_EQ(stamps.value(0), 109);
        EXPECT_FALSE(stamps.contains(114));
        EXPECT_FALSE(stamps.contains(121));
        EXPECT_FALSE(stamps.contains(385));
        EXPECT_TRUE(stamps.contains(386));
        EXPECT_EQ(stamps.last(), 463);
    }
    EXPECT_EQ(Warnings, QStringList{U("Запись 0 в таблице OBJECTS уже существует")});
    EXPECT_EQ(Count(Db(), QStringLiteral("select count(*) from OBJECTS where OBJ_NO = 0")), 1);
    // Release notes of 257, 269 and 275.
    EXPECT_EQ(Log.filter(QRegularExpression(QStringLiteral("^->[^ ]"))).size(), 2 + 10 + 8);
    EXPECT_TRUE(Log.contains(U("Обновление, шаг 245 -> OK")));
    // 226 filled the calendar once more; the days the new database had are refused by its unique
    // index and logged, the calendar holds each day once.
    EXPECT_EQ(Count(Db(), QStringLiteral("select count(*) from DATES")),
              Count(Db(), QStringLiteral("select count(distinct DAT_DATE) from DATES")));
}

KV_INSTANTIATE_ENGINES(SchemaUpgrade);

} // namespace
