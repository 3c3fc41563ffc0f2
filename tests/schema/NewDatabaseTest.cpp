// A new database on each engine, read back from the engine's own catalogue and compared with the
// description; its fixed rows, sequences, calendar and administrator.

#include "EngineCatalogue.h"
#include "TestDb.h"
#include "core/db/Query.h"
#include "core/db/TableKeys.h"
#include "core/shell/PasswordHash.h"
#include "schema/CreateDatabase.h"
#include "schema/LotStock.h"
#include "schema/SchemaDef.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>

#include <cstdio>
#include <map>

namespace {

const QString AdminPassword = QStringLiteral("Пароль для проверки 1");

QVariant Value(TDatabase* db, const QString& sql, const QVariantMap& params = {})
{
    TQuery q(db);
    q.SetSql(sql);
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        q.SetParam(it.key(), it.value());
    q.Open();
    const QVariant v = q.Eof() ? QVariant() : q.Fields(0).Value();
    q.Close();
    return v;
}

qint64 Count(TDatabase* db, const QString& sql, const QVariantMap& params = {})
{
    return Value(db, sql, params).toLongLong();
}

// The engine type a column of the description must have (the documented mapping, written out
// here on its own so that a change of the mapping in the code shows).
QString ExpectedType(const TColumnDef& c, TEngine engine)
{
    const bool pg = engine == TEngine::PostgreSQL;
    switch (c.Type) {
    case TOraType::Integer:
        return pg ? QStringLiteral("bigint") : QStringLiteral("INTEGER");
    case TOraType::Number:
        if (c.Length == 0 || c.Scale > 0)
            return pg ? QStringLiteral("numeric") : QStringLiteral("REAL");
        if (c.Length >= 10)
            return pg ? QStringLiteral("bigint") : QStringLiteral("INTEGER");
        return pg ? QStringLiteral("integer") : QStringLiteral("INTEGER");
    case TOraType::Varchar2:
    case TOraType::Varchar:
    case TOraType::Char:
        return pg ? QStringLiteral("character varying(%1)").arg(c.Length ? c.Length : 255)
                  : QStringLiteral("TEXT");
    case TOraType::Date:
        return pg ? QStringLiteral("timestamp without time zone(0)") : QStringLiteral("TEXT");
    case TOraType::LongRaw:
        return pg ? QStringLiteral("bytea") : QStringLiteral("BLOB");
    case TOraType::Long:
        return pg ? QStringLiteral("text") : QStringLiteral("TEXT");
    }
    return {};
}

// One database per engine, created once and shared by the read-only tests below.
class NewDatabase : public ::testing::TestWithParam<TEngine>
{
public:
    static void TearDownTestSuite() { Shared().clear(); }

protected:
    static std::map<TEngine, std::unique_ptr<TTestDatabase>>& Shared()
    {
        static std::map<TEngine, std::unique_ptr<TTestDatabase>> dbs;
        return dbs;
    }
    // The shared database of this engine, created on first use.
    TDatabase* Created()
    {
        auto& slot = Shared()[GetParam()];
        if (!slot) {
            slot = std::make_unique<TTestDatabase>(GetParam());
            TCreateDatabaseOptions options;
            options.AdminPassword = AdminPassword;
            options.CreationDay = CreationDay();
            QElapsedTimer timer;
            timer.start();
            Infos()[GetParam()] = CreateDatabase(*slot->Db(), options);
            std::printf("[ creation on %s: %lld ms ]\n",
                        GetParam() == TEngine::SQLite ? "SQLite" : "PostgreSQL",
                        static_cast<long long>(timer.elapsed()));
        }
        return slot->Db();
    }
    static QDate CreationDay() { return QDate(2024, 2, 29); }
    static std::map<TEngine, TCreatedDatabase>& Infos()
    {
        static std::map<TEngine, TCreatedDatabase> infos;
        return infos;
    }
    const TCreatedDatabase& Info() { return Infos()[GetParam()]; }
};

TEST_P(NewDatabase, MatchesTheDescriptionInTheEngineCatalogue)
{
    TDatabase* db = Created();
    const TSchemaDef& s = Schema463();

    QSet<QString> expectedTables;
    for (const TTableDef& t : s.Tables)
        expectedTables.insert(t.Name);
    if (db->Engine() == TEngine::SQLite)
        expectedTables.insert(QStringLiteral("KV_SEQUENCES")); // the layer's table of sequences
    // Ours beside the description: each lot's stock, kept by the lines' triggers.
    expectedTables.insert(QStringLiteral("PARSTOCK"));
    EXPECT_EQ(EngineTables(db), expectedTables);
    EXPECT_TRUE(LotStockKept(*db));

    for (const TTableDef& t : s.Tables) {
        const QVector<TEngineColumn> cols = EngineColumns(db, t.Name);
        ASSERT_EQ(cols.size(), t.Columns.size()) << t.Name.toStdString();
        for (int i = 0; i < cols.size(); ++i) {
            const TColumnDef& want = t.Columns[i];
            const std::string where = (t.Name + u'.' + want.Name).toStdString();
            EXPECT_EQ(cols[i].Name, want.Name) << where;
            EXPECT_EQ(cols[i].Type, ExpectedType(want, db->Engine())) << where;
            EXPECT_EQ(cols[i].NotNull, want.NotNull || (db->Engine() == TEngine::PostgreSQL &&
                                                        t.PrimaryKey.contains(want.Name)))
                << where;
            if (want.Default.isEmpty())
                EXPECT_TRUE(cols[i].Default.isEmpty()) << where;
            else
                EXPECT_EQ(cols[i].Default.toDouble(), want.Default.toDouble()) << where;
        }
    }

    const QMap<QString, TEngineIndex> indexes = EngineIndexes(db);
    int primaryKeys = 0;
    for (const TTableDef& t : s.Tables) {
        if (t.PrimaryKey.isEmpty())
            continue;
        ++primaryKeys;
        const TEngineIndex pk = indexes.value(QStringLiteral("PK ") + t.Name);
        EXPECT_EQ(pk.Columns, t.PrimaryKey) << t.Name.toStdString();
    }
    for (const TIndexDef& want : s.Indexes) {
        ASSERT_TRUE(indexes.contains(want.Name)) << want.Name.toStdString();
        const TEngineIndex& got = indexes[want.Name];
        EXPECT_EQ(got.Table, want.Table) << want.Name.toStdString();
        EXPECT_EQ(got.Columns, want.Columns) << want.Name.toStdString();
        EXPECT_EQ(got.Unique, want.Unique) << want.Name.toStdString();
    }
    // Nothing beyond the description (SQLite's own key index of KV_SEQUENCES and the key of
    // PARSTOCK aside).
    const int layerIndexes = (db->Engine() == TEngine::SQLite ? 1 : 0) + 1;
    EXPECT_EQ(indexes.size(), s.Indexes.size() + primaryKeys + layerIndexes);

    // Sequences: every one, no other, each at its start unless the creation drew from it.
    const QMap<QString, qint64> drawn{
        {QStringLiteral("PRE_NO_SEQ"), 1}, {QStringLiteral("USE_NO_SEQ"), 1},
        {QStringLiteral("OPE_NO_SEQ"), 1}, {QStringLiteral("OPT_NO_SEQ"), 1},
        {QStringLiteral("ARM_NO_SEQ"), 1}, {QStringLiteral("ARF_NO_SEQ"), 62},
        {QStringLiteral("USF_NO_SEQ"), 76}};
    const QMap<QString, qint64> sequences = EngineSequences(db);
    EXPECT_EQ(sequences.size(), s.Sequences.size());
    for (const TSequenceDef& seq : s.Sequences)
        EXPECT_EQ(sequences.value(seq.Name, -1), seq.Start + drawn.value(seq.Name, 0))
            << seq.Name.toStdString();
    if (db->Engine() == TEngine::PostgreSQL) {
        QSqlQuery q = Select(
            db, QStringLiteral("select sequencename, start_value, increment_by from pg_sequences "
                               "where schemaname = current_schema()"));
        while (q.next()) {
            const TSequenceDef* seq = s.Sequence(q.value(0).toString());
            ASSERT_NE(seq, nullptr);
            EXPECT_EQ(q.value(1).toLongLong(), seq->Start) << seq->Name.toStdString();
            EXPECT_EQ(q.value(2).toLongLong(), 1);
        }
    }
}

TEST_P(NewDatabase, HoldsEveryFixedRowAsDescribed)
{
    TDatabase* db = Created();
    for (const TRowSetDef& set : Schema463().RowSets) {
        const TTableDef& table = *Schema463().Table(set.Table);
        TQuery q(db);
        q.SetSql(QStringLiteral("select %1 from %2 order by %3")
                     .arg(set.Columns.join(u','), set.Table, set.Columns.mid(0, 2).join(u',')));
        q.Open();
        QVector<QStringList> got;
        for (q.First(); !q.Eof(); q.Next()) {
            QStringList row;
            for (int i = 0; i < set.Columns.size(); ++i) {
                const TField f = q.Fields(i);
                if (f.IsNull())
                    row << QString();
                else if (table.Column(set.Columns[i])->IsWholeNumber())
                    row << QString::number(f.AsLargeInt());
                else if (table.Column(set.Columns[i])->IsNumber())
                    row << QString::number(f.AsFloat());
                else
                    row << f.AsString();
            }
            got << row;
        }
        QVector<QStringList> want = set.Rows;
        std::sort(want.begin(), want.end(), [&](const QStringList& a, const QStringList& b) {
            const bool numeric = table.Column(set.Columns[0])->IsNumber();
            if (a[0] != b[0])
                return numeric ? a[0].toLongLong() < b[0].toLongLong() : a[0] < b[0];
            if (set.Columns.size() > 1 && table.Column(set.Columns[1])->IsNumber())
                return a[1].toLongLong() < b[1].toLongLong();
            return a.value(1) < b.value(1);
        });
        EXPECT_EQ(got, want) << set.Table.toStdString();
    }

    // A few rows straight from the system's lists.
    EXPECT_EQ(
        Value(db, QStringLiteral("select TAB_SEQ_ORA from TABLESS where TAB_NO = 183")).toString(),
        QStringLiteral("STF_NO_SEQ"));
    EXPECT_TRUE(
        Value(db, QStringLiteral("select TAB_KEY2 from TABLESS where TAB_NO = 151")).isNull());
    EXPECT_EQ(Value(db, QStringLiteral("select FORM_CODE from FORMS where FORM_NAME = 'MainForm'"))
                  .toString(),
              QStringLiteral("010"));
    EXPECT_EQ(
        Value(db, QStringLiteral("select FUN_NAME from FUNCTIONS where FUN_NO = 100006"))
            .toString(),
        QStringLiteral(
            "ДОСТУП / КАРТА КЛИЕНТА / Запретить видеть оплату (закладка \"Оплата\" недоступна"));
    EXPECT_EQ(
        Value(db, QStringLiteral("select PER_FULL_NAME from PERSONS where PER_NO = 0")).toString(),
        QStringLiteral("Не определен"));
    EXPECT_EQ(Count(db, QStringLiteral("select count(*) from OBJECTS where OBJ_OBJ_NO = 1401")),
              20);
    EXPECT_EQ(Count(db, QStringLiteral("select count(*) from OBJECTS where OBJ_OBJ_NO = 1400")),
              32);
    EXPECT_EQ(Value(db, QStringLiteral("select OBJ_CODE from OBJECTS where OBJ_NO = 30")).toString(),
              QStringLiteral("36"));
    EXPECT_EQ(
        Value(db, QStringLiteral("select VTY_COLOR from VISTYPES where VTY_NO = 106")).toLongLong(),
        12615808);
    EXPECT_EQ(
        Value(db, QStringLiteral("select PRE_VERSION from PREFERENCES where PRE_NO = 100")).toInt(),
        463);
    EXPECT_EQ(Count(db, QStringLiteral("select count(*) from PREFERENCES")), 1);
    // The invoice prints find their header and footer among the templates that ship.
    EXPECT_EQ(Value(db, QStringLiteral("select PRE_SCHET_HEADER from PREFERENCES")).toString(),
              QStringLiteral("Счет шапка.rtf"));
    EXPECT_EQ(Value(db, QStringLiteral("select PRE_SCHET_FOOTER_A5 from PREFERENCES")).toString(),
              QStringLiteral("Счет подвал.rtf"));
    // Sums, prices and receipts of a new database carry a currency the database holds.
    for (const char* column : {"PRE_BASE_CUR_NO", "PRE_CALC_CUR_NO"})
        EXPECT_EQ(Value(db, QStringLiteral("select CUR_DENOTE from PREFERENCES, CURRENCY "
                                           "where CURRENCY_NO = %1")
                                .arg(QLatin1String(column)))
                      .toString(),
                  QStringLiteral("руб."))
            << column;
    // The search by an upper-cased Cyrillic text finds the pre-booking person.
    EXPECT_EQ(
        Value(db,
              QStringLiteral("select PER_NO from PERSONS where upper(PER_LAS_NAME) = upper(:N)"),
              {{QStringLiteral("N"), QStringLiteral("предзапись")}})
            .toInt(),
        10);
}

TEST_P(NewDatabase, CalendarReachesNineYearsAhead)
{
    TDatabase* db = Created();
    EXPECT_EQ(Count(db, QStringLiteral("select count(*) from DATES")), CalendarDays);
    EXPECT_EQ(Value(db, QStringLiteral("select MIN(DAT_DATE) from DATES")).toDateTime(),
              QDateTime(QDate(2023, 3, 1), QTime(0, 0)));
    EXPECT_EQ(Value(db, QStringLiteral("select MAX(DAT_DATE) from DATES")).toDateTime(),
              QDateTime(CreationDay().addDays(3285), QTime(0, 0)));
    EXPECT_EQ(Info().CalendarFirst, QDate(2023, 3, 1));
    EXPECT_EQ(Info().CalendarLast, CreationDay().addDays(3285));
    // One row per day: no day twice, none missing (the leap days included).
    EXPECT_EQ(Count(db, QStringLiteral("select count(distinct DAT_DATE) from DATES")),
              CalendarDays);
    EXPECT_EQ(Count(db, QStringLiteral("select count(*) from DATES where DAT_DATE = :D"),
                    {{QStringLiteral("D"), QDate(2028, 2, 29)}}),
              1);
}

TEST_P(NewDatabase, AdministratorHoldsEveryFormAndRight)
{
    TDatabase* db = Created();
    TQuery user(db);
    user.SetSql(QStringLiteral("select * from USERS where upper(USE_NAME) = upper(:Name)"));
    user.SetParam(QStringLiteral("Name"), QStringLiteral("varezuro"));
    user.Open();
    ASSERT_FALSE(user.Eof());
    const qint64 useNo = user.FieldByName(QStringLiteral("USE_NO")).AsLargeInt();
    const QString hash = user.FieldByName(QStringLiteral("USE_PASSWORD")).AsString();
    EXPECT_EQ(useNo, Info().AdminUserNo);
    EXPECT_EQ(user.FieldByName(QStringLiteral("USE_NAME")).AsString(), QStringLiteral("VAREZURO"));
    EXPECT_TRUE(hash.startsWith(QStringLiteral("$argon2id$"))) << hash.toStdString();
    EXPECT_TRUE(VerifyPassword(hash, AdminPassword));
    EXPECT_FALSE(VerifyPassword(hash, QStringLiteral("Пароль для проверки 2")));
    EXPECT_FALSE(VerifyPassword(hash, QString()));
    const qint64 opeLast = user.FieldByName(QStringLiteral("USE_OPE_NO_LAST")).AsLargeInt();
    user.Close();

    const QVariantMap p{{QStringLiteral("U"), useNo}};
    EXPECT_EQ(Count(db, QStringLiteral("select count(*) from USERS")), 1);
    // His workplace, and the login opens it: it is the last one he used.
    EXPECT_EQ(Value(db,
                    QStringLiteral("select ARM_NAME from ARMS, OPERATORS where OPE_ARM_NO = ARM_NO "
                                   "and OPE_USE_NO = :U and OPE_NO = :O"),
                    {{QStringLiteral("U"), useNo}, {QStringLiteral("O"), opeLast}})
                  .toString(),
              QStringLiteral("Администратор системы"));
    // Every form in it, each once; every right and audit switch granted, each once, but for the
    // rights that take something away (read-only areas, bans, "own division only").
    EXPECT_EQ(Count(db,
                    QStringLiteral("select count(distinct ARF_FORM_NO) from ARMFORMS, FORMS "
                                   "where ARF_FORM_NO = FORM_NO and ARF_ARM_NO = :A"),
                    {{QStringLiteral("A"), Info().AdminWorkplaceNo}}),
              62);
    EXPECT_EQ(Count(db, QStringLiteral("select count(*) from ARMFORMS")), 62);
    EXPECT_EQ(Count(db,
                    QStringLiteral("select count(distinct USF_FUN_NO) from USEFUNS, FUNCTIONS "
                                   "where USF_FUN_NO = FUN_NO and USF_USE_NO = :U"),
                    p),
              76);
    EXPECT_EQ(Count(db, QStringLiteral("select count(*) from USEFUNS")), 76);
    for (const auto& [right, held] :
         std::initializer_list<std::pair<int, bool>>{{100000, true},  // sees payment method 121
                                                     {100022, true},  // the whole divisions tree
                                                     {105005, true},  // an audit switch
                                                     {100020, false}, // own division only
                                                     {100027, false}, // clients read-only
                                                     {100042, false}, // divisions read-only
                                                     {100009, false}, // no booking over a busy cell
                                                     {100061, false}, // prepayment only
                                                     {100031, false}, // phones switched off
                                                     {100053, false}, // no "Оформить счет"
                                                     {100054, false},  // no "События" tab
                                                     {100055, false},  // no records in the card
                                                     {100058, false}}) // no conclusion
        EXPECT_EQ(Count(db,
                        QStringLiteral("select count(*) from USEFUNS where USF_USE_NO = :U and "
                                       "USF_FUN_NO = :F"),
                        {{QStringLiteral("U"), useNo}, {QStringLiteral("F"), right}}),
                  held ? 1 : 0)
            << right;
    EXPECT_EQ(Count(db, QStringLiteral("select count(*) from OPTIONS where OPT_USE_NO = :U"), p),
              1);
    // The password stands nowhere in the clear.
    EXPECT_EQ(Count(db, QStringLiteral("select count(*) from USERS where USE_PASSWORD = :P"),
                    {{QStringLiteral("P"), AdminPassword}}),
              0);
}

KV_INSTANTIATE_ENGINES(NewDatabase);

// Tests that change the database or need one of their own.
class NewDatabaseChanges : public TDbTest
{
protected:
    TCreatedDatabase Create(const QString& name = QString::fromLatin1(DefaultAdminName),
                            const QDate& day = QDate(2024, 1, 15))
    {
        TCreateDatabaseOptions options;
        options.AdminName = name;
        options.AdminPassword = AdminPassword;
        options.CreationDay = day;
        return CreateDatabase(*Db(), options);
    }
};

TEST_P(NewDatabaseChanges, EveryCatalogueRowWithAKeyDrawsFreshKeysFromItsSequence)
{
    Create();
    // Where each table's key sequence starts (the convention is 100).
    const QMap<QString, qint64> starts{
        {QStringLiteral("SLI_NO_SEQ"), 103},
        {QStringLiteral("VST_NO_SEQ"), 103},
        {QStringLiteral("PLT_NO_SEQ"), 106},
        {QStringLiteral("EPA_NO_SEQ"), 200},
        {QStringLiteral("RCP_NO_SEQ"), 10000},
        {QStringLiteral("CUR_NO_SEQ"), 102},
        {QStringLiteral("PMT_NO_SEQ"), 122},
        {QStringLiteral("OBJ_NO_SEQ"), 1402},
        // drawn by the creation: the general row and the administrator
        {QStringLiteral("PRE_NO_SEQ"), 101},
        {QStringLiteral("USE_NO_SEQ"), 101},
        {QStringLiteral("OPT_NO_SEQ"), 101}};
    // The rows that name no sequence that exists: the link and closure tables without one, the
    // rows whose key column or sequence the schema lacks, and the fixed dictionaries.
    const QSet<int> keyless{108, 111, 112, 117, 126, 127, 137, 145, 148, 149, 156,
                            159, 160, 163, 165, 170, 178, 189, 192, 194, 197};

    struct TRow
    {
        int TabNo;
        QString Key, Table;
    };
    QVector<TRow> rows;
    TQuery q(Db());
    q.SetSql(QStringLiteral("select TAB_NO, TAB_KEY1, TAB_NAME from TABLESS order by TAB_NO"));
    q.Open();
    for (q.First(); !q.Eof(); q.Next())
        rows.append({q.FieldByName(QStringLiteral("TAB_NO")).AsInteger(),
                     q.FieldByName(QStringLiteral("TAB_KEY1")).AsString(),
                     q.FieldByName(QStringLiteral("TAB_NAME")).AsString()});
    q.Close();
    ASSERT_EQ(rows.size(), 100);

    QSet<int> without;
    QMap<QString, int> draws; // PLI_NO_SEQ and SIL_NO_SEQ serve two rows each
    for (const TRow& row : rows) {
        // Through the key service, as the program draws keys by table number.
        QString seq;
        try {
            seq = TableKeySequence(*Db(), row.TabNo);
        } catch (const EDatabaseError&) {
            without.insert(row.TabNo);
            EXPECT_THROW(NewTableKeyOn(*Db(), row.TabNo), EDatabaseError);
            continue;
        }
        const qint64 first = NewTableKeyOn(*Db(), row.TabNo);
        const qint64 second = NewTableKeyOn(*Db(), row.TabNo);
        EXPECT_EQ(first, starts.value(seq, 100) + 2 * draws[seq])
            << row.TabNo << " " << seq.toStdString();
        EXPECT_EQ(second, first + 1) << seq.toStdString();
        ++draws[seq];
        // The key drawn is free in its table.
        const TTableDef* def = Schema463().Table(row.Table);
        ASSERT_NE(def, nullptr) << row.Table.toStdString();
        if (def->Column(row.Key)) {
            EXPECT_EQ(
                Count(
                    Db(),
                    QStringLiteral("select count(*) from %1 where %2 = :K").arg(row.Table, row.Key),
                    {{QStringLiteral("K"), first}}),
                0)
                << row.Table.toStdString();
        }
    }
    EXPECT_EQ(without, keyless);
}

TEST_P(NewDatabaseChanges, CalendarIsExtendedToTheDayAsked)
{
    const TCreatedDatabase info = Create();
    const QDate last = info.CalendarLast;
    // Nothing to add up to the last day.
    EXPECT_EQ(EnsureCalendar(*Db(), last), 0);
    EXPECT_EQ(EnsureCalendar(*Db(), last.addDays(-1000)), 0);
    // Missing days after it are added, over a leap day and past more than one statement's batch.
    EXPECT_EQ(EnsureCalendar(*Db(), last.addDays(1200)), 1200);
    EXPECT_EQ(Count(Db(), QStringLiteral("select count(*) from DATES")), CalendarDays + 1200);
    EXPECT_EQ(Count(Db(), QStringLiteral("select count(distinct DAT_DATE) from DATES")),
              CalendarDays + 1200);
    EXPECT_EQ(Value(Db(), QStringLiteral("select MAX(DAT_DATE) from DATES")).toDateTime().date(),
              last.addDays(1200));
    EXPECT_EQ(EnsureCalendar(*Db(), last.addDays(1200)), 0);
    EXPECT_EQ(CalendarHorizon(QDate(2024, 1, 15)), last);

    // A day cannot be written twice.
    TQuery dup(Db());
    dup.SetSql(QStringLiteral("insert into DATES (DAT_DATE) values (:D)"));
    dup.SetParam(QStringLiteral("D"), last);
    EXPECT_THROW(dup.ExecSql(), EDatabaseError);
    EXPECT_FALSE(Db()->InTransaction());
}

TEST_P(NewDatabaseChanges, CalendarExtensionJoinsTheCallersTransaction)
{
    const TCreatedDatabase info = Create();
    ASSERT_TRUE(Db()->StartTransaction());
    EXPECT_EQ(EnsureCalendar(*Db(), info.CalendarLast.addDays(5)), 5);
    EXPECT_TRUE(Db()->InTransaction()); // not committed by the extension
    Db()->Rollback();
    EXPECT_EQ(Count(Db(), QStringLiteral("select count(*) from DATES")), CalendarDays);

    // An empty calendar is filled from a year before the day asked, when that day is past.
    Db()->Exec(QStringLiteral("delete from DATES"));
    const QDate until(2020, 6, 1);
    EXPECT_EQ(EnsureCalendar(*Db(), until), 366);
    EXPECT_EQ(Value(Db(), QStringLiteral("select MIN(DAT_DATE) from DATES")).toDateTime().date(),
              until.addDays(-365));
}

TEST_P(NewDatabaseChanges, RefusesWhatWouldSpoilTheDatabase)
{
    // No password, or only blanks: nothing is created.
    TCreateDatabaseOptions options;
    options.AdminPassword = QStringLiteral("   ");
    EXPECT_THROW(CreateDatabase(*Db(), options), EDatabaseError);
    options.AdminPassword = AdminPassword;
    options.AdminName = QString();
    EXPECT_THROW(CreateDatabase(*Db(), options), EDatabaseError);
    EXPECT_FALSE(Db()->TableExists(QStringLiteral("PREFERENCES")));

    // A failure half-way leaves nothing behind: here a table of the schema is in the way.
    Db()->Exec(QStringLiteral("create table VISITS (X integer)"));
    ASSERT_LT(Schema463().Table(QStringLiteral("JOBS")) - Schema463().Tables.data(),
              Schema463().Table(QStringLiteral("VISITS")) - Schema463().Tables.data());
    options.AdminName = QStringLiteral("ADMIN");
    EXPECT_THROW(CreateDatabase(*Db(), options), EDatabaseError);
    EXPECT_FALSE(Db()->InTransaction());
    EXPECT_FALSE(Db()->TableExists(QStringLiteral("PREFERENCES")));
    EXPECT_FALSE(Db()->TableExists(QStringLiteral("JOBS"))); // created before VISITS failed
    EXPECT_FALSE(Db()->SequenceExists(QStringLiteral("PER_NO_SEQ")));
    Db()->Exec(QStringLiteral("drop table VISITS"));

    // Then it can be created, with the administrator's name from the settings, once only.
    std::vector<std::pair<int, int>> progress;
    options.Progress = [&](int done, int total, const QString&) {
        progress.emplace_back(done, total);
    };
    const TCreatedDatabase info = CreateDatabase(*Db(), options);
    ASSERT_FALSE(progress.empty());
    for (size_t i = 0; i < progress.size(); ++i) {
        EXPECT_EQ(progress[i].second, progress.front().second);
        EXPECT_EQ(progress[i].first, int(i));
    }
    EXPECT_EQ(progress.back().first, progress.back().second);
    EXPECT_EQ(Value(Db(), QStringLiteral("select USE_NAME from USERS where USE_NO = :U"),
                    {{QStringLiteral("U"), info.AdminUserNo}})
                  .toString(),
              QStringLiteral("ADMIN"));
    EXPECT_THROW(CreateDatabase(*Db(), options), EDatabaseError);
    EXPECT_EQ(Count(Db(), QStringLiteral("select count(*) from USERS")), 1);
    EXPECT_EQ(Count(Db(), QStringLiteral("select count(*) from TABLESS")), 100);
}

TEST_P(NewDatabaseChanges, UserNamesAreUniqueWithoutRegardToCase)
{
    Create();
    const auto addUser = [this](qint64 no, const QString& name) {
        TQuery q(Db());
        q.SetSql(QStringLiteral("insert into USERS (USE_NO, USE_NAME) values (:No, :Name)"));
        q.SetParam(QStringLiteral("No"), no);
        q.SetParam(QStringLiteral("Name"), name);
        q.ExecSql();
    };
    addUser(900, QStringLiteral("Иванов"));
    addUser(901, QStringLiteral("Petrov"));
    for (const char* name : {"varezuro", "Varezuro", "ИВАНОВ", "иванов", "PETROV"})
        EXPECT_THROW(addUser(902, QString::fromUtf8(name)), EDatabaseError) << name;
    addUser(902, QStringLiteral("Иванова")); // another name
    EXPECT_EQ(Count(Db(), QStringLiteral("select count(*) from USERS")), 4);
}

TEST_P(NewDatabaseChanges, CreationUndoesItselfWhenItsLastStepFails)
{
    TCreateDatabaseOptions options;
    options.AdminPassword = AdminPassword;
    bool ran = false;
    options.Finish = [&] {
        ran = true;
        EXPECT_TRUE(Db()->InTransaction());
        throw EDatabaseError(QStringLiteral("the template catalogue failed"));
    };
    EXPECT_THROW(CreateDatabase(*Db(), options), EDatabaseError);
    EXPECT_TRUE(ran);
    EXPECT_FALSE(Db()->InTransaction());
    EXPECT_FALSE(Db()->TableExists(QStringLiteral("PREFERENCES")));
    EXPECT_FALSE(Db()->TableExists(QStringLiteral("TEMPGROUPS")));
}

// A database made before the program's own additions gets them at login; what cannot be added
// (the unique index while two accounts share a name) is left out without stopping anything.
TEST_P(NewDatabaseChanges, AdditionsReachAnOlderDatabase)
{
    Create();
    Db()->Exec(QStringLiteral("drop index IND_USE_NAME_UPPER"));
    Db()->Exec(QStringLiteral("drop table LOGINFAILS"));
    const auto insert = [this](const QString& sql) {
        TQuery q(Db());
        q.SetSql(sql);
        q.ExecSql();
    };
    insert(QStringLiteral("insert into USERS (USE_NO, USE_NAME) values (900, 'Petrov')"));
    insert(QStringLiteral("insert into USERS (USE_NO, USE_NAME) values (901, 'PETROV')"));
    EnsureSchemaAdditions(*Db());
    EXPECT_FALSE(Db()->InTransaction());
    EXPECT_TRUE(Db()->TableExists(QStringLiteral("LOGINFAILS")));
    insert(QStringLiteral("insert into USERS (USE_NO, USE_NAME) values (902, 'petrov')"));

    insert(QStringLiteral("delete from USERS where USE_NO in (901, 902)"));
    EnsureSchemaAdditions(*Db());
    EnsureSchemaAdditions(*Db()); // twice changes nothing
    EXPECT_THROW(
        insert(QStringLiteral("insert into USERS (USE_NO, USE_NAME) values (903, 'pEtrov')")),
        EDatabaseError);
}

KV_INSTANTIATE_ENGINES(NewDatabaseChanges);

} // namespace
