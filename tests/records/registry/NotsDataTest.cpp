#include "CardsFixture.h"

#include "records/registry/NotsData.h"
#include "schema/ProgramIndexes.h"

namespace {

class NotsDataTest : public TCardsTest
{
protected:
    void SetUp() override
    {
        TCardsTest::SetUp();
        // 101: Z of client 1, 10 January 23:30 by specialist 2, form 1; 102: F of client 3 on
        // 11 January; 103: Z of client 1, 12 January; 104: a journal entry 'J' on 10 January.
        Exec("insert into PERSONS (PER_NO, PER_FULL_NAME, PER_CLIENT) values (3, 'Петров "
             "Пётр', 'Пациент')");
        const auto add = [this](int no, int per, const char* type, QDateTime date, int pli) {
            Exec("insert into NOTES (NOTE_NO, NOTE_PER_NO, NOTE_DOC_NO, NOTE_TYPE, NOTE_DATE, "
                 "NOTE_VIEW, NOTE_TITLE, NOTE_PLI_NO) values (:No, :Per, 2, :Type, :Date, 2, "
                 "'Т', :Pli)",
                 {{QStringLiteral("No"), no},
                  {QStringLiteral("Per"), per},
                  {QStringLiteral("Type"), QString::fromLatin1(type)},
                  {QStringLiteral("Date"), date},
                  {QStringLiteral("Pli"), pli}});
        };
        add(101, 1, "Z", QDateTime(QDate(2026, 1, 10), QTime(23, 30)), 1);
        add(102, 3, "F", QDateTime(QDate(2026, 1, 11), QTime(9, 0)), 0);
        add(103, 1, "Z", QDateTime(QDate(2026, 1, 12), QTime(9, 0)), 0);
        add(104, 1, "J", QDateTime(QDate(2026, 1, 10), QTime(9, 0)), 0);
        Exec("update NOTES set NOTE_DOC_NO = 0 where NOTE_NO = 103");
        AddValues(101);
        AddValues(103);
        Exec("update ORDPAS set OPA_DATE = :D",
             {{QStringLiteral("D"), QDateTime(QDate(2026, 1, 10), QTime(23, 0))}});
    }
    QStringList Keys(const TSqlText& t, const char* field = "NOTE_NO")
    {
        return StatementColumn(Db(), t.Sql, t.Params, QString::fromLatin1(field));
    }
};

TEST_P(NotsDataTest, RecordsByClassPeriodIdAndFilters)
{
    struct TCase
    {
        const char* Name;
        std::function<void(TNotsFilter&)> Set;
        QStringList Expected; // in the order NOTE_DATE DESC
    };
    const QDate from(2026, 1, 10), to(2026, 1, 10);
    const std::vector<TCase> cases{
        {"no boxes, По форме ticked: everything",
         [](TNotsFilter&) {},
         {"103", "102", "101", "104"}},
        {"Z alone", [](TNotsFilter& f) { f.ClassZ = true; }, {"103", "101"}},
        {"F alone", [](TNotsFilter& f) { f.ClassF = true; }, {"102"}},
        {"Z and F",
         [](TNotsFilter& f) {
             f.ClassZ = true;
             f.ClassF = true;
         },
         {"103", "102", "101"}},
        {"period ticked: to the end date at midnight",
         [&](TNotsFilter& f) {
             f.ByPeriod = true;
             f.From = from;
             f.To = to.addDays(1);
         },
         {"101", "104"}},
        {"period of one day: the day's midnight only",
         [&](TNotsFilter& f) {
             f.ByPeriod = true;
             f.From = from;
             f.To = to;
         },
         {}},
        {"По форме unticked: the period applies without its box",
         [&](TNotsFilter& f) {
             f.ByForm = false;
             f.From = from;
             f.To = to.addDays(1);
         },
         {"101", "104"}},
        {"period ticked with an empty date: no condition",
         [&](TNotsFilter& f) {
             f.ByPeriod = true;
             f.From = from;
         },
         {"103", "102", "101", "104"}},
        {"ID клиента",
         [](TNotsFilter& f) {
             f.ById = true;
             f.IdText = QStringLiteral(" 3 ");
         },
         {"102"}},
        {"ID записи",
         [](TNotsFilter& f) {
             f.ById = true;
             f.IdKind = 1;
             f.IdText = QStringLiteral("103");
         },
         {"103"}},
        {"ID empty: no condition",
         [](TNotsFilter& f) { f.ById = true; },
         {"103", "102", "101", "104"}},
        {"ID 12a: nothing, no failure",
         [](TNotsFilter& f) {
             f.ById = true;
             f.IdText = QStringLiteral("12a");
         },
         {}},
        {"ID with SQL: nothing",
         [](TNotsFilter& f) {
             f.ById = true;
             f.IdText = QStringLiteral("1) or (1=1");
         },
         {}},
        {"type",
         [](TNotsFilter& f) {
             f.ByType = true;
             f.PliNo = 1;
         },
         {"101"}},
        {"client",
         [](TNotsFilter& f) {
             f.ByClient = true;
             f.PerNo = 1;
         },
         {"103", "101", "104"}},
        {"specialist",
         [](TNotsFilter& f) {
             f.ByDoc = true;
             f.DocNo = 2;
         },
         {"102", "101", "104"}},
        {"another order",
         [](TNotsFilter& f) { f.Order = QStringLiteral("NOTE_NO"); },
         {"101", "102", "103", "104"}},
        {"an order that is no column list falls back",
         [](TNotsFilter& f) { f.Order = QStringLiteral("1; delete from NOTES"); },
         {"103", "102", "101", "104"}},
    };
    for (const TCase& c : cases) {
        TNotsFilter f;
        c.Set(f);
        EXPECT_EQ(Keys(NotsListSql(f)), c.Expected) << c.Name;
    }
    // An ID that is no number is said, by the registry and by the state-query picker alike.
    TNotsFilter notANumber;
    notANumber.ById = true;
    notANumber.IdText = QStringLiteral(" 12a ");
    EXPECT_EQ(NotsListSql(notANumber).NotANumber,
              QStringLiteral("ID: \"12a\" не является целым числом."));
    EXPECT_EQ(NotOpaSelListSql(notANumber).NotANumber, NotsListSql(notANumber).NotANumber);
    EXPECT_TRUE(Keys(NotOpaSelListSql(notANumber)).isEmpty());
    notANumber.IdText = QStringLiteral("3");
    EXPECT_TRUE(NotsListSql(notANumber).NotANumber.isEmpty());
    // The names of client and specialist come with the records.
    TNotsFilter f;
    f.ById = true;
    f.IdKind = 1;
    f.IdText = QStringLiteral("101");
    const TSqlText t = NotsListSql(f);
    EXPECT_EQ(StatementColumn(Db(), t.Sql, t.Params, QStringLiteral("PAT_NAME")),
              QStringList{QStringLiteral("Смирнов Иван")});
    EXPECT_EQ(StatementColumn(Db(), t.Sql, t.Params, QStringLiteral("DOC_NAME")),
              QStringList{QStringLiteral("Доктор Айболит")});
}

TEST_P(NotsDataTest, ValueTableByFormOrByFilters)
{
    TNotsFilter f;
    EXPECT_EQ(Keys(NotsOpaSql(f, 101), "OPA_NO").size(), 5);
    EXPECT_EQ(Keys(NotsOpaSql(f, 101), "PIL_ROW"), (QStringList{"1", "2", "3", "4", "5"}));
    f.ByParameter = true;
    f.PasNo = 12;
    EXPECT_EQ(Keys(NotsOpaSql(f, 101), "OPA_NO"), QStringList{"1013"});
    // Without "По форме": the rows of every record, by period, client and specialist.
    f.ByForm = false;
    EXPECT_EQ(Keys(NotsOpaSql(f, 0), "OPA_NO"), (QStringList{"1013", "1033"}));
    // The values are dated 10 January, 23:00: the period ends at its end date's midnight.
    f.ByPeriod = true;
    f.From = QDate(2026, 1, 10);
    f.To = QDate(2026, 1, 11);
    EXPECT_EQ(Keys(NotsOpaSql(f, 0), "OPA_NO").size(), 2);
    f.To = QDate(2026, 1, 10);
    EXPECT_TRUE(Keys(NotsOpaSql(f, 0), "OPA_NO").isEmpty());
    f.ByPeriod = false;
    f.ByClient = true;
    f.PerNo = 3;
    EXPECT_TRUE(Keys(NotsOpaSql(f, 0), "OPA_NO").isEmpty());
    // The state vector and the dialog's lists.
    EXPECT_EQ(Keys(StateQuerySql(103), "OPA_NO").size(), 5);
    EXPECT_EQ(Keys(NotOpaSelValuesSql(103), "PAS_CODE"),
              (QStringList{"P10", "P12", "P13", "P14", "P15"}));
    TNotsFilter sel;
    sel.ClassZ = true;
    EXPECT_EQ(Keys(NotOpaSelListSql(sel)), (QStringList{"101", "103"}));
}

// A parameter's values of a period, without "По форме": the rows of that parameter and period
// only, on SQLite found through the index on both (no reading of every value of the parameter).
TEST_P(NotsDataTest, ParameterValuesOfAPeriodUseTheParameterDateIndex)
{
    ASSERT_TRUE(AddProgramIndexes(*Db()).isEmpty());
    Exec("update ORDPAS set OPA_DATE = :D where OPA_NO = 1033",
         {{QStringLiteral("D"), QDateTime(QDate(2026, 1, 12), QTime(9, 0))}});
    TNotsFilter f;
    f.ByForm = false;
    f.ByPeriod = true;
    f.ByParameter = true;
    f.PasNo = 12;
    f.From = QDate(2026, 1, 10);
    f.To = QDate(2026, 1, 11);
    EXPECT_EQ(Keys(NotsOpaSql(f, 0), "OPA_NO"), QStringList{"1013"});
    f.To = QDate(2026, 1, 13);
    const TSqlText sql = NotsOpaSql(f, 0);
    EXPECT_EQ(Keys(sql, "OPA_NO"), (QStringList{"1013", "1033"}));
    if (Db()->Engine() != TEngine::SQLite)
        return; // PostgreSQL chooses by its statistics
    const QString plan = StatementColumn(Db(), QStringLiteral("explain query plan ") + sql.Sql,
                                         sql.Params, QStringLiteral("detail"))
                             .join(u'\n');
    EXPECT_TRUE(plan.contains(QStringLiteral("INDEX IND_OPA_PAS_DATE (OPA_PAS_NO=? AND OPA_DATE>")))
        << plan.toStdString();
}

TEST(NotsRulesTest, OrderClausesAndQuestion)
{
    EXPECT_EQ(SafeOrderClause(QStringLiteral("P.PER_FULL_NAME desc, NOTE_NO"), QStringLiteral("X")),
              QStringLiteral("P.PER_FULL_NAME desc, NOTE_NO"));
    for (const char* bad : {"", "NOTE_NO;", "NOTE_NO) union", "(select 1)", "NOTE_NO --"})
        EXPECT_EQ(SafeOrderClause(QString::fromLatin1(bad), QStringLiteral("X")),
                  QStringLiteral("X"))
            << bad;
    EXPECT_EQ(DeleteRecordQuestion(QStringLiteral("Смирнов"), QDateTime(QDate(2026, 1, 2), {}),
                                   QStringLiteral("ОАК")),
              QStringLiteral("Вы хотите удалить полностью запись Смирнов/02.01.2026/ОАК и все ее "
                             "содержимое?"));
}

KV_INSTANTIATE_ENGINES(NotsDataTest);

} // namespace
