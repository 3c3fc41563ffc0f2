// The services register's lists over the ten lines of the fixture: rows and totals of every page,
// the "+" box, the staffing and group joins, the currencies and the escaped codes.

#include "finance/services/OjbsSql.h"
#include "OjbsFixture.h"
#include "OrphanRows.h"
#include "core/db/Database.h"
#include "core/ui/ListTotals.h"
#include "finance/services/OjbsData.h"
#include "schema/ProgramIndexes.h"

#include <QRegularExpression>

namespace {

TOjbsFilter DayFilter(bool withHidden = false)
{
    TOjbsFilter f;
    f.From = f.To = QDate(2026, 3, 10);
    f.WithHidden = withHidden;
    return f;
}

struct TRow
{
    QString Key;
    double Qnt, Sum;
};

QList<TRow> Rows(TDatabase* db, const TOjbsSql& sql, const QString& key)
{
    TQuery q(db);
    PrepareStatement(q, sql.Sql, sql.Params);
    QList<TRow> out;
    for (q.Open(); !q.Eof(); q.Next())
        out.push_back({q.FieldByName(key).AsString(),
                       q.FieldByName(QStringLiteral("SUM_QNT")).AsFloat(),
                       q.FieldByName(QStringLiteral("SUM_PRC")).AsFloat()});
    return out;
}

QString Show(const QList<TRow>& rows)
{
    QStringList s;
    for (const TRow& r : rows)
        s << QStringLiteral("%1:%2:%3").arg(r.Key).arg(r.Qnt).arg(r.Sum);
    return s.join(u' ');
}

QStringList Keys(TDatabase* db, const TOjbsSql& sql)
{
    return StatementColumn(db, sql.Sql, sql.Params, QStringLiteral("OJB_NO"));
}

} // namespace

class OjbsSqlTest : public TOjbsTest
{
};

TEST_P(OjbsSqlTest, DetailedListHidesFreeAndHiddenLinesWithoutPlus)
{
    const TOjbCurrency base{100, 100, 101, QStringLiteral("руб.")};
    // The whole last day counts (line 3 at 23:30), the next day's first minutes do not (line 10).
    EXPECT_EQ(Keys(Db(), BuildOjbsDetailSql(DayFilter(true), base, {})),
              QStringList({"1", "2", "4", "5", "6", "7", "9", "3"}));
    EXPECT_EQ(Keys(Db(), BuildOjbsDetailSql(DayFilter(false), base, {})),
              QStringList({"1", "2", "4", "5", "9", "3"}));
    TOjbsFilter f = DayFilter(true);
    f.ByDate = false;
    EXPECT_EQ(Keys(Db(), BuildOjbsDetailSql(f, base, {})).size(), 10);
}

TEST_P(OjbsSqlTest, DetailedTotalsAreInTheChosenCurrency)
{
    struct TCase
    {
        double CurNo;
        double Sum, SumKo;
    } cases[] = {
        {100, 1760, 1700},               // base: times the line's rate
        {101, 1760 / 90.0, 1700 / 90.0}, // dollar: divided by the dollar rate
        {102, 0, 0},                     // any other: the converted columns stay empty
    };
    for (const TCase& c : cases) {
        const TOjbCurrency cur{c.CurNo, 100, 101, QStringLiteral("X")};
        // The list's own rows, and the rows the window's totals read.
        for (const TOjbsSql& sql : {BuildOjbsDetailSql(DayFilter(), cur, {}),
                                    BuildOjbsDetailTotalRowsSql(DayFilter(), cur)}) {
            const TListTotals t =
                ListTotals(Db(), sql.Sql, sql.Params, OjbsTotalFields(TOjbPage::Detail));
            EXPECT_EQ(t.Rows, 6) << c.CurNo;
            EXPECT_DOUBLE_EQ(t.Sums.value(0), 9) << c.CurNo;
            EXPECT_NEAR(t.Sums.value(1), c.Sum, 1e-9) << c.CurNo;
            EXPECT_NEAR(t.Sums.value(2), c.SumKo, 1e-9) << c.CurNo;
        }
    }
    // The line's own amounts and the marks stay as stored.
    TQuery q(Db());
    const TOjbsSql sql = BuildOjbsDetailSql(DayFilter(), {101, 100, 101, "USD"}, {});
    PrepareStatement(q, sql.Sql, sql.Params);
    q.Open();
    ASSERT_TRUE(q.Locate(QStringLiteral("OJB_NO"), 3));
    EXPECT_DOUBLE_EQ(q.FieldByName(QStringLiteral("CALC_TOT_PRC")).AsFloat(), 10);
    EXPECT_EQ(q.FieldByName(QStringLiteral("CUR_DENOTE")).AsString(), QStringLiteral("USD"));
    EXPECT_DOUBLE_EQ(q.FieldByName(QStringLiteral("CALC_TOTPRC_CUR")).AsFloat(), 10);
    EXPECT_EQ(q.FieldByName(QStringLiteral("CURNAME")).AsString(), QStringLiteral("USD"));
    EXPECT_EQ(q.FieldByName(QStringLiteral("CalcCheck")).AsString(), QStringLiteral("-"));
    EXPECT_EQ(q.FieldByName(QStringLiteral("PER_FULL_NAME_2")).AsString(),
              QStringLiteral("Врачев"));
}

TEST_P(OjbsSqlTest, EachSummaryPage)
{
    TOjbsFilter staff = DayFilter();
    staff.StaffOnly = true;
    TOjbsFilter paid = DayFilter();
    paid.DateType = TOjbDateType::Paid;
    TOjbsFilter plus = DayFilter(true);
    TOjbsFilter method1 = DayFilter();
    method1.Pmt = {true, 1};
    TOjbsFilter method121 = DayFilter();
    method121.Pmt = {true, 121};
    TOjbsFilter method121Plus = DayFilter(true);
    method121Plus.Pmt = {true, 121};
    struct TCase
    {
        const char* Name;
        TOjbsSql Sql;
        const char* Key;
        QString Expected;
    } cases[] = {
        // Specialist 20's two staffing rows count his lines once.
        {"services", BuildOjbsServiceSql(DayFilter(), false, {}), "JOB_NAME",
         "Осмотр:3:1100 Паста:4:560 Пломба:2:100"},
        {"services, staff only", BuildOjbsServiceSql(staff, false, {}), "JOB_NAME",
         "Осмотр:2:200 Паста:3:60 Пломба:2:100"},
        {"services by diagnoses", BuildOjbsServiceSql(DayFilter(), true, {}), "DIA_CODE",
         ":1:100 K02:2:1000 :4:560 :2:100"},
        // Service 1 counts in both of its groups. Without a payment-method filter "+" leaves
        // nothing out: method 121 (line 6) and the line of no course (7) count either way.
        {"groups", BuildOjbsGroupSql(DayFilter(), {}), "JLI_CODE", "G1:7:2230 G2:8:1690"},
        {"groups with plus", BuildOjbsGroupSql(plus, {}), "JLI_CODE", "G1:7:2230 G2:8:1690"},
        // With one, the lines of the method's courses; 121 among them only with "+".
        {"groups of method 1", BuildOjbsGroupSql(method1, {}), "JLI_CODE", "G1:5:1200 G2:7:1660"},
        {"groups of method 121", BuildOjbsGroupSql(method121, {}), "JLI_CODE", ""},
        {"groups of method 121 with plus", BuildOjbsGroupSql(method121Plus, {}), "JLI_CODE",
         "G1:1:1000"},
        // "Оплаченные с:" does not filter the groups: every line counts.
        {"groups by paid", BuildOjbsGroupSql(paid, {}), "JLI_CODE", "G1:10:2300 G2:10:1720"},
        {"specialists 1", BuildOjbsSpecialistSql(DayFilter(), 1, {}), "PER_FULL_NAME",
         "Врачев:4:300 Гусев:2:1400 Дьяконов:3:60"},
        {"specialists 2", BuildOjbsSpecialistSql(DayFilter(), 2, {}), "PER_FULL_NAME",
         ":7:760 Врачев:1:900 Гусев:1:100"},
        {"specialists 1, staff only", BuildOjbsSpecialistSql(staff, 1, {}), "PER_FULL_NAME",
         "Врачев:4:300 Дьяконов:3:60"},
        {"clients", BuildOjbsClientSql(DayFilter(), {}), "PER_FULL_NAME",
         "Аристов:4:1100 Борисова:5:660"},
        {"clients paid", BuildOjbsClientSql(paid, {}), "PER_FULL_NAME", "Борисова:5:660"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(Show(Rows(Db(), c.Sql, QLatin1String(c.Key))), c.Expected) << c.Name;
}

// A line counts once however many staffing rows its specialist has (20 has two, in divisions 1
// and 2, both under division 9; 22 has one in division 1; 21 none): in every summary and in the
// detailed list, with the specialists' division filter (of a division or of its tree) and with
// "Только по штатным сотрудникам", on PostgreSQL both ways of reading the links. The summaries'
// totals then equal the detailed list's. The specialists' summary shows a specialist in one row
// and no division colour among its columns.
TEST_P(OjbsSqlTest, ALineCountsOnceHoweverManyStaffingRowsItsSpecialistHas)
{
    Exec("insert into DIVISIONS (DIV_NO, DIV_NAME, DIV_COLOR) values (1, 'Терапия', 255), "
         "(2, 'Хирургия', 65280), (9, 'Клиника', 0)");
    Exec("insert into DIVINDEX (DVI_MAS_NO, DVI_DET_NO) values (9, 1), (9, 2), (9, 9)");
    const auto staffDivision = [](double div, bool tree) {
        TOjbsFilter f = DayFilter();
        f.DivOn = true;
        f.DivNo = div;
        f.DivChildren = tree;
        f.DivMode = TOjbDivMode::Specialists;
        return f;
    };
    TOjbsFilter staffOnly = DayFilter();
    staffOnly.StaffOnly = true;
    const struct
    {
        const char* Name;
        TOjbsFilter Filter;
        const char* Services;
        const char* Specialists;
        const char* Clients;
        QStringList Detail; // the detailed list's keys; empty: not asked
    } cases[] = {
        {"the day", DayFilter(), "Осмотр:3:1100 Паста:4:560 Пломба:2:100",
         "Врачев:4:300 Гусев:2:1400 Дьяконов:3:60", "Аристов:4:1100 Борисова:5:660",
         {"1", "2", "4", "5", "9", "3"}},
        {"staff only", staffOnly, "Осмотр:2:200 Паста:3:60 Пломба:2:100",
         "Врачев:4:300 Дьяконов:3:60", "Аристов:4:1100 Борисова:5:660", {}},
        {"division 2 of the staffing", staffDivision(2, false), "Осмотр:2:200 Пломба:2:100",
         "Врачев:4:300", "Аристов:3:200 Борисова:1:100", {"1", "2", "5"}},
        {"the staffing's division tree", staffDivision(9, true),
         "Осмотр:2:200 Паста:3:60 Пломба:2:100", "Врачев:4:300 Дьяконов:3:60",
         "Аристов:3:200 Борисова:4:160", {"1", "2", "4", "5"}},
    };
    const TOjbCurrency base{100, 100, 101, QStringLiteral("руб.")};
    const auto total = [this](const TOjbsSql& sql, const char* field) {
        return ListTotals(Db(), sql.Sql, sql.Params, {QLatin1String(field)}).Sums.value(0);
    };
    for (const auto& c : cases)
        for (const TOjbLinks links : {TOjbLinks::PerLine, TOjbLinks::PerKey}) {
            if (links == TOjbLinks::PerKey && Db()->Engine() != TEngine::PostgreSQL)
                continue; // a lateral join: PostgreSQL's
            SCOPED_TRACE(c.Name);
            SCOPED_TRACE(int(links));
            TOjbsFilter f = c.Filter;
            f.Links = links;
            const TOjbsSql services = BuildOjbsServiceSql(f, false, {});
            const TOjbsSql specialists = BuildOjbsSpecialistSql(f, 1, {});
            const TOjbsSql clients = BuildOjbsClientSql(f, {});
            EXPECT_EQ(Show(Rows(Db(), services, QStringLiteral("JOB_NAME"))),
                      QString::fromUtf8(c.Services));
            EXPECT_EQ(Show(Rows(Db(), specialists, QStringLiteral("PER_FULL_NAME"))),
                      QString::fromUtf8(c.Specialists));
            EXPECT_EQ(Show(Rows(Db(), clients, QStringLiteral("PER_FULL_NAME"))),
                      QString::fromUtf8(c.Clients));
            if (c.Detail.isEmpty())
                continue;
            const TOjbsSql detail = BuildOjbsDetailSql(f, base, {});
            EXPECT_EQ(Keys(Db(), detail), c.Detail);
            const double lines = total(BuildOjbsDetailTotalRowsSql(f, base), "CALC_TOTPRC_CUR");
            EXPECT_DOUBLE_EQ(total(services, "SUM_PRC"), lines);
            EXPECT_DOUBLE_EQ(total(specialists, "SUM_PRC"), lines);
            EXPECT_DOUBLE_EQ(total(clients, "SUM_PRC"), lines);
        }
    const TOjbsSql sql = BuildOjbsSpecialistSql(DayFilter(), 1, {});
    TQuery q(Db());
    PrepareStatement(q, sql.Sql, sql.Params);
    q.Open();
    QStringList fields;
    for (int i = 0; i < q.FieldCount(); ++i)
        fields << q.Fields(i).FieldName().toUpper();
    EXPECT_EQ(fields.join(u' '), QStringLiteral("PER_NO PER_FULL_NAME PER_STAFF_TARIF SUM_UET "
                                                "SUM_QNT SUM_PRC SUM_PRK SALARY"));
}

TEST_P(OjbsSqlTest, SummaryTotalsAndStatusTexts)
{
    const TOjbsSql sql = BuildOjbsServiceSql(DayFilter(), false, {});
    const TListTotals t =
        ListTotals(Db(), sql.Sql, sql.Params, OjbsTotalFields(TOjbPage::Services));
    EXPECT_EQ(t.Rows, 3);
    // Labour units: the service's units times its quantity.
    EXPECT_DOUBLE_EQ(t.Sums.value(3), 3 * 1 + 2 * 2 + 4 * 0);
    const QStringList texts =
        OjbsStatusTexts(TOjbPage::Services, {t.Sums[0], t.Sums[1], t.Sums[2], t.Sums[3]});
    EXPECT_EQ(texts.value(1), QStringLiteral("Сумма:    1760.00"));
    // An empty list shows a zero percentage.
    EXPECT_EQ(OjbsStatusTexts(TOjbPage::Groups, {}).value(3),
              QStringLiteral("Разность:     0.00 ( 0.00%)"));
    EXPECT_EQ(OjbsStatusTexts(TOjbPage::Detail, {1, 200, 150, 0}, "USD").value(3),
              QStringLiteral("Разность:    50.00 (25.00%)"));
    const TOjbsSql client = BuildOjbsClientSql(DayFilter(), {});
    EXPECT_EQ(StatementColumn(Db(), client.Sql, client.Params, QStringLiteral("ORG_NAME")),
              QStringList({"Страховая", ""}));
}

TEST_P(OjbsSqlTest, FiltersBindTheirValues)
{
    Exec("update ORDERS set ORD_DIV_NO = 3 where ORD_NO = 501");
    const TOjbCurrency base{100, 100, 101, QStringLiteral("руб.")};
    struct TCase
    {
        const char* Name;
        std::function<void(TOjbsFilter&)> Set;
        QStringList Expected;
    } cases[] = {
        // "_" and "%" are plain characters of the code, not wildcards.
        {"code 1",
         [](TOjbsFilter& f) {
             f.ByCode1 = true;
             f.Code1 = QStringLiteral("A_1");
         },
         {"1", "5", "7", "3"}},
        {"code 2",
         [](TOjbsFilter& f) {
             f.ByCode2 = true;
             f.Code2 = QStringLiteral("X%");
         },
         {"1", "5", "7", "3"}},
        {"code 1 quote",
         [](TOjbsFilter& f) {
             f.ByCode1 = true;
             f.Code1 = QStringLiteral("'");
         },
         {}},
        {"goods", [](TOjbsFilter& f) { f.Services = false; }, {"4", "9"}},
        {"specialist 2",
         [](TOjbsFilter& f) {
             f.Doc[1] = {true, 20};
         },
         {"3"}},
        {"organisation none by course",
         [](TOjbsFilter& f) {
             f.Org = {true, 0};
         },
         {"4", "5", "6", "9"}},
        {"organisation by card",
         [](TOjbsFilter& f) {
             f.Org = {true, 5};
             f.OrgByCard = true;
         },
         {"1", "2", "6", "3"}},
        {"group",
         [](TOjbsFilter& f) {
             f.Jli = {true, 11};
         },
         {"1", "4", "5", "7", "9", "3"}},
        {"paid", [](TOjbsFilter& f) { f.DateType = TOjbDateType::Paid; }, {"4", "5", "6", "9"}},
        {"payment method",
         [](TOjbsFilter& f) {
             f.Pmt = {true, 121};
         },
         {"6"}},
        {"division of the course",
         [](TOjbsFilter& f) {
             f.DivOn = true;
             f.DivNo = 3;
         },
         {"4", "5", "9"}},
        {"division of specialist 1's staffing",
         [](TOjbsFilter& f) {
             f.DivOn = true;
             f.DivNo = 2;
             f.DivMode = TOjbDivMode::Specialists;
         },
         {"1", "2", "5"}},
        {"box without key",
         [](TOjbsFilter& f) { f.Pat.On = true; },
         {"1", "2", "4", "5", "6", "7", "9", "3"}},
    };
    for (const TCase& c : cases) {
        TOjbsFilter f = DayFilter(true);
        c.Set(f);
        EXPECT_EQ(Keys(Db(), BuildOjbsDetailSql(f, base, {})), c.Expected) << c.Name;
    }
}

TEST_P(OjbsSqlTest, SortingUsesKnownColumnsOnly)
{
    const TOjbCurrency base{100, 100, 101, QStringLiteral("руб.")};
    TOjbSort s;
    s.Toggle(QStringLiteral("PER_FULL_NAME_1"));
    EXPECT_EQ(s.Dir, QStringLiteral(" DESC"));
    EXPECT_EQ(OjbsOrderOf(TOjbPage::Detail, s),
              QStringLiteral("PER_FULL_NAME_1 DESC, OJB_DATE DESC, JOB_DENOTE DESC"));
    EXPECT_EQ(Keys(Db(), BuildOjbsDetailSql(DayFilter(), base, s)).first(), QStringLiteral("4"));
    s.Toggle(QStringLiteral("PER_FULL_NAME_1"));
    EXPECT_EQ(s.Dir, QStringLiteral(" ASC"));
    // Computed columns and anything unknown do not sort: the default order stays.
    for (const char* column : {"CalcCheck", "CALC_TOTPRC_CUR", "CURNAME", "x; drop table ORDJOB"})
        EXPECT_TRUE(OjbsOrderOf(TOjbPage::Detail, {QLatin1String(column), QString()}).isEmpty())
            << column;
    EXPECT_EQ(
        Keys(Db(), BuildOjbsDetailSql(DayFilter(), base, {QStringLiteral("CalcCheck"), " DESC"})),
        QStringList({"1", "2", "4", "5", "9", "3"}));
    EXPECT_EQ(OjbsOrderOf(TOjbPage::Services, {}, true), QStringLiteral("JOB_NAME, DIA_CODE"));
    EXPECT_EQ(OjbsOrderOf(TOjbPage::Specialists, {QStringLiteral("Salary"), QString()}),
              QStringLiteral("PER_FULL_NAME"));
    EXPECT_EQ(OjbsOrderOf(TOjbPage::Services, {QStringLiteral("SumUET"), QString()}), QString());
}

TEST_P(OjbsSqlTest, DeleteRefusesCourseLinesOneByOne)
{
    TOjbsDM dm(Db());
    QStringList refusals;
    EXPECT_EQ(dm.DeleteFreeLines({{1, 500}, {7, 0}, {6, 502}}, &refusals), 1);
    ASSERT_EQ(refusals.size(), 2);
    EXPECT_TRUE(refusals[0].startsWith(QStringLiteral("Услуга 1 входит в состав счета")));
    EXPECT_TRUE(refusals[1].endsWith(QStringLiteral("только из счета 502.")));
    EXPECT_EQ(Count("select COUNT(*) from ORDJOB"), 9);
    EXPECT_EQ(Count("select COUNT(*) from ORDSTF where OSF_OJB_NO = 7"), 0);
    EXPECT_EQ(Count("select COUNT(*) from ORDSTF where OSF_OJB_NO = 1"), 1);
    // A list older than the line: the line joined a course meanwhile and stays.
    Exec("update ORDJOB set OJB_ORD_NO = 500 where OJB_NO = 8");
    EXPECT_EQ(dm.DeleteFreeLines({{8, 0}}, &refusals), 0);
    EXPECT_EQ(refusals.size(), 3);
    EXPECT_EQ(dm.SetCheck({1, 2}, 1), 2);
    EXPECT_EQ(Count("select COUNT(*) from ORDJOB where OJB_CHECK = 1"), 2);
}

// The list may be older than its lines: each line is deleted or refused as it is stored when the
// delete runs, and a refusal names the course the line belongs to now.
TEST_P(OjbsSqlTest, DeleteJudgesEachLineAsItIsStoredNow)
{
    struct TCase
    {
        const char* Name;
        double OjbNo, Listed;
        QVariant StoredNow; // the line's course when the delete runs
        bool Deleted;
    };
    const TCase cases[] = {
        {"a free line that joined a course", 7, 0, 500, false},
        {"a line moved to another course", 6, 502, 501, false},
        {"a line that left its course", 2, 500, 0, true},
        {"a line whose course was emptied", 4, 501, QVariant(QMetaType(QMetaType::Double)), true},
    };
    QList<TOjbLineRef> listed;
    for (const TCase& c : cases) {
        Exec("update ORDJOB set OJB_ORD_NO = :O where OJB_NO = :N",
             {{"O", c.StoredNow}, {"N", c.OjbNo}});
        listed << TOjbLineRef{c.OjbNo, c.Listed};
    }
    Exec("delete from ORDJOB where OJB_NO = 9");
    listed << TOjbLineRef{9, 501}; // deleted meanwhile: nothing to delete, nothing to refuse
    StoreCourseTotals();

    TOjbsDM dm(Db());
    QStringList refusals;
    EXPECT_EQ(dm.DeleteFreeLines(listed, &refusals), 2);
    EXPECT_EQ(refusals,
              (QStringList{QStringLiteral("Услуга 7 входит в состав счета и влияет на его "
                                          "характеристики. Удаление этой услуги возможно только "
                                          "из счета 500."),
                           QStringLiteral("Услуга 6 входит в состав счета и влияет на его "
                                          "характеристики. Удаление этой услуги возможно только "
                                          "из счета 501.")}));
    for (const TCase& c : cases)
        EXPECT_EQ(Count("select COUNT(*) from ORDJOB where OJB_NO = :N", {{"N", c.OjbNo}}),
                  c.Deleted ? 0 : 1)
            << c.Name;
    // The refused line keeps its material lines.
    EXPECT_EQ(Count("select COUNT(*) from ORDSTF where OSF_OJB_NO = 7"), 1);
}

// The statements on one line that the register, the payroll and the course window share join
// the caller's transaction: undone with it, and done with it.
TEST_P(OjbsSqlTest, LineStatementsJoinTheCallersTransaction)
{
    {
        TTransactionScope tx(Db());
        EXPECT_EQ(DeleteOjbLine(7, Db()), 1);
        EXPECT_EQ(WriteOjbCheck(1, 5, Db()), 1);
        EXPECT_EQ(Count("select COUNT(*) from ORDJOB where OJB_NO = 7"), 0);
    } // not committed
    EXPECT_EQ(Count("select COUNT(*) from ORDJOB where OJB_NO = 7"), 1);
    EXPECT_GT(Count("select COUNT(*) from ORDSTF where OSF_OJB_NO = 7"), 0);
    EXPECT_EQ(Count("select COUNT(*) from ORDJOB where OJB_CHECK = 1"), 0);
    {
        TTransactionScope tx(Db());
        EXPECT_EQ(DeleteOjbLine(7), 1);
        EXPECT_EQ(WriteOjbCheck(1, 5), 1); // any mark but 0 is 1
        tx.Commit();
    }
    EXPECT_EQ(Count("select COUNT(*) from ORDJOB where OJB_NO = 7"), 0);
    EXPECT_EQ(Count("select COUNT(*) from ORDSTF where OSF_OJB_NO = 7"), 0);
    EXPECT_EQ(Count("select COUNT(*) from ORDJOB where OJB_CHECK = 1"), 1);
    EXPECT_FALSE(Db()->InTransaction());
}

namespace {

// Every column of every row, in the statement's order.
QStringList AllRows(TDatabase* db, const TOjbsSql& sql)
{
    TQuery q(db);
    PrepareStatement(q, sql.Sql, sql.Params);
    QStringList rows;
    for (q.Open(); !q.Eof(); q.Next()) {
        QStringList row;
        for (int i = 0; i < q.FieldCount(); ++i)
            row << q.Fields(i).FieldName() + u'=' +
                       (q.Fields(i).IsNull() ? QStringLiteral("null") : q.Fields(i).AsString());
        rows << row.join(u' ');
    }
    return rows;
}

// The services' summary (by diagnoses: `byDiagnoses`) of the days around `day`, which hold every
// line, in each of its orders: the same rows in the same order with the period's links looked up
// as with the lines joined.
void ExpectServicesInEveryOrder(TDatabase* db, const QDate& day, bool byDiagnoses)
{
    QStringList columns{"OJB_JOB_NO", "JOB_NAME", "JOB_DENOTE", "JOB_UET",
                        "SUM_QNT",    "SUM_PRC",  "SUM_PRK"};
    if (byDiagnoses)
        columns << QStringLiteral("DIA_CODE");
    for (const QString& column : columns)
        for (const char* dir : {" ASC", " DESC"}) {
            SCOPED_TRACE(column.toStdString() + dir);
            TOjbsFilter period;
            period.From = day.addDays(-1);
            period.To = day.addDays(1);
            period.Links = OjbsLinksFor(db->Engine());
            TOjbsFilter all = period;
            all.ByDate = false;
            all.Links = TOjbLinks::PerLine;
            const TOjbSort sort{column, QLatin1String(dir)};
            EXPECT_EQ(AllRows(db, BuildOjbsServiceSql(period, byDiagnoses, sort)),
                      AllRows(db, BuildOjbsServiceSql(all, byDiagnoses, sort)));
        }
}

} // namespace

// A summary of a period by the lines' dates looks its lines' courses and clients up by key (line
// by line, or on PostgreSQL joined laterally by key), and so do the detailed list's totals; with
// no period they are joined. On PostgreSQL the specialists' summary takes a specialist's sums once
// per staffing row instead of joining the rows. Over a period holding every line, all give the same
// rows, columns and order (and the same totals) under every filter of the course and the client; a
// line whose course or client is gone counts in none.
TEST_P(OjbsSqlTest, SummariesGiveTheSameRowsWhetherTheLinksAreLookedUpOrJoined)
{
    Exec("update ORDERS set ORD_DIV_NO = 3 where ORD_NO = 501");
    Exec("update JOBS set JOB_DIV_NO = 2 where JOB_NO = 2");
    Line(11, 500, 99, 20, 0, 1, 1, 70, 1, 100, 1, 0, 16, 0); // no such client
    Line(12, 999, 30, 20, 0, 2, 1, 80, 1, 100, 1, 0, 17, 0); // no such course
    // A dollar line of fractions: on PostgreSQL the summaries of a period multiply its amount once
    // and the coefficient after, and their sums are to be those of the four factors multiplied in
    // the list's order.
    Line(13, 501, 31, 22, 0, 2, 0.25, 33.35, 0.85, 101, 90.37, 0, 16, 0);
    StoreCourseTotals();
    BreaksInvariant(TInvariant::Parents, "line 12's course is gone: no summary may count it");
    const struct
    {
        const char* Name;
        std::function<void(TOjbsFilter&)> Set;
    } filters[] = {
        {"without +", [](TOjbsFilter&) {}},
        {"with +", [](TOjbsFilter& f) { f.WithHidden = true; }},
        {"course's organisation",
         [](TOjbsFilter& f) {
             f.Org = {true, 5};
         }},
        {"courses of no organisation",
         [](TOjbsFilter& f) {
             f.Org = {true, 0};
         }},
        {"card's organisation",
         [](TOjbsFilter& f) {
             f.Org = {true, 5};
             f.OrgByCard = true;
         }},
        {"cards of no organisation",
         [](TOjbsFilter& f) {
             f.Org = {true, 0};
             f.OrgByCard = true;
         }},
        {"payment method 121 with +",
         [](TOjbsFilter& f) {
             f.WithHidden = true;
             f.Pmt = {true, 121};
         }},
        {"payment method without +",
         [](TOjbsFilter& f) {
             f.Pmt = {true, 1};
         }},
        {"division of the course",
         [](TOjbsFilter& f) {
             f.DivOn = true;
             f.DivNo = 3;
         }},
        {"division of specialist 1's staffing",
         [](TOjbsFilter& f) {
             f.DivOn = true;
             f.DivNo = 2;
             f.DivMode = TOjbDivMode::Specialists;
         }},
        {"group and staff only",
         [](TOjbsFilter& f) {
             f.Jli = {true, 10};
             f.StaffOnly = true;
         }},
        {"service's code and type",
         [](TOjbsFilter& f) {
             f.ByCode1 = true;
             f.Code1 = QStringLiteral("A_1");
             f.Goods = false;
         }},
        {"division of the services",
         [](TOjbsFilter& f) {
             f.DivOn = true;
             f.DivNo = 2;
             f.DivMode = TOjbDivMode::Services;
         }},
    };
    for (const auto& c : filters)
        for (const TOjbLinks links : {TOjbLinks::PerLine, TOjbLinks::PerKey}) {
            if (links == TOjbLinks::PerKey && Db()->Engine() != TEngine::PostgreSQL)
                continue; // a lateral join: PostgreSQL's
            SCOPED_TRACE(c.Name);
            SCOPED_TRACE(int(links));
            TOjbsFilter period;
            period.From = Day.addDays(-1);
            period.To = Day.addDays(1);
            period.Links = links;
            c.Set(period);
            TOjbsFilter all = period;
            all.ByDate = false;
            all.Links = TOjbLinks::PerLine; // the plain joins, a line once per staffing row
            const auto pages = [](const TOjbsFilter& f) {
                return std::vector<TOjbsSql>{
                    BuildOjbsServiceSql(f, false, {}), BuildOjbsServiceSql(f, true, {}),
                    BuildOjbsGroupSql(f, {}),          BuildOjbsSpecialistSql(f, 1, {}),
                    BuildOjbsSpecialistSql(f, 2, {}),  BuildOjbsClientSql(f, {})};
            };
            const std::vector<TOjbsSql> lookedUp = pages(period), joined = pages(all);
            for (size_t i = 0; i < lookedUp.size(); ++i) {
                SCOPED_TRACE(i);
                const QStringList rows = AllRows(Db(), joined[i]);
                EXPECT_EQ(AllRows(Db(), lookedUp[i]), rows);
            }
            // The detailed list's totals: the period's rows with their links looked up, the list's
            // own rows of every line; in roubles, in dollars (divided by the dollar's rate) and in
            // a currency of neither (empty).
            for (const TOjbCurrency& cur :
                 {TOjbCurrency{100, 100, 101, QStringLiteral("руб.")},
                  TOjbCurrency{101, 100, 101, QStringLiteral("USD")},
                  TOjbCurrency{102, 100, 101, QStringLiteral("EUR")}}) {
                SCOPED_TRACE(qPrintable(cur.Denote));
                const QStringList fields = OjbsTotalFields(TOjbPage::Detail);
                const TOjbsSql list = BuildOjbsDetailSql(all, cur, {});
                const TOjbsSql totalRows = BuildOjbsDetailTotalRowsSql(period, cur);
                const TListTotals expected = ListTotals(Db(), list.Sql, list.Params, fields);
                const TListTotals totals =
                    ListTotals(Db(), totalRows.Sql, totalRows.Params, fields);
                EXPECT_EQ(totals.Rows, expected.Rows);
                EXPECT_EQ(totals.Sums, expected.Sums);
            }
        }
    // The services' summary in each of its orders, both ways: the same rows in the same order
    // whether PostgreSQL hashes the sums and names them by key or the lines are joined.
    ExpectServicesInEveryOrder(Db(), Day, false);
    // The lines of no client or no course count nowhere: the services of every line but them.
    TOjbsFilter period;
    period.From = Day.addDays(-1);
    period.To = Day.addDays(1);
    period.WithHidden = true;
    const TOjbsSql services = BuildOjbsServiceSql(period, false, {});
    const TListTotals t =
        ListTotals(Db(), services.Sql, services.Params, OjbsTotalFields(TOjbPage::Services));
    // Lines 1-6, 8-10 and 13 (7 has no course), each once.
    EXPECT_DOUBLE_EQ(t.Sums.value(0), 1 + 2 + 1 + 3 + 1 + 1 + 1 + 1 + 2 + 0.25);
}

// The services' summary by diagnoses sums the rows of a service whose diagnoses share a code, or
// have none (no diagnosis, or one that is gone), into one: the same rows in every order whether
// the period's courses and clients are looked up or joined.
TEST_P(OjbsSqlTest, ServicesByDiagnosesGiveTheSameRowsInEveryOrder)
{
    Exec("insert into DIAGNOSES (DIA_NO, DIA_CODE, DIA_TEXT) values (8, 'K02', 'Кариес, другой')");
    Line(11, 500, 30, 20, 0, 1, 2, 100, 1, 100, 1, 0, 16, 8);  // service 1, K02 again
    Line(12, 501, 31, 22, 0, 2, 1, 50, 0.5, 100, 1, 0, 17, 99); // a diagnosis that is gone
    Line(13, 501, 31, 22, 0, 3, 1, 20, 1, 100, 1, 0, 18, 8);
    StoreCourseTotals();
    ExpectServicesInEveryOrder(Db(), Day, true);
    // Service 1 has one row of K02 (lines 1, 3 and 11) and one of no code (5 and 10).
    TOjbsFilter period;
    period.From = Day.addDays(-1);
    period.To = Day.addDays(1);
    period.Links = OjbsLinksFor(Db()->Engine());
    const QStringList rows = AllRows(Db(), BuildOjbsServiceSql(period, true, {}));
    EXPECT_EQ(rows.filter(QRegularExpression(QStringLiteral("^OJB_JOB_NO=1 "))).size(), 2);
}

// A summary of a period, and the detailed list's totals, read the courses and clients of the
// period's lines by key (a look-up by key in the plan), not by a join that hashes every course
// and client; on PostgreSQL they read the period's lines once, but for the clients' summary,
// which reads them a second time for their courses and looks each course up once.
TEST_P(OjbsSqlTest, PeriodSummariesLookTheCourseAndClientUpByKey)
{
    TOjbsFilter f = DayFilter();
    f.Org = {true, 5};
    f.OrgByCard = true;
    f.Links = OjbsLinksFor(Db()->Engine());
    TOjbsFilter day = DayFilter();
    day.Links = f.Links;
    // The group summary reads the courses only for a payment method.
    TOjbsFilter method = f;
    method.Pmt = {true, 1};
    const TOjbCurrency base{100, 100, 101, QStringLiteral("руб.")};
    const TOjbsSql clients = BuildOjbsClientSql(day, {});
    for (const TOjbsSql& sql : {BuildOjbsServiceSql(f, false, {}), BuildOjbsServiceSql(f, true, {}),
                                BuildOjbsGroupSql(method, {}), BuildOjbsSpecialistSql(f, 1, {}),
                                clients, BuildOjbsDetailTotalRowsSql(f, base),
                                BuildOjbsDetailTotalRowsSql(day, base)}) {
        const bool sqlite = Db()->Engine() == TEngine::SQLite;
        const bool periodCourses = !sqlite && sql.Sql == clients.Sql;
        const QString plan = StatementPlan(Db(), sql.Sql, sql.Params);
        // On PostgreSQL the course's key is a condition of its look-up (no hash of the courses);
        // SQLite reads the lines first and finds each line's course by its key.
        const QString lookUp = sqlite ? QStringLiteral("SEARCH ORDERS USING INTEGER PRIMARY KEY")
                               : periodCourses ? QStringLiteral("(ord_no = k.ojb_ord_no)")
                                               : QStringLiteral("(ord_no = ordjob.ojb_ord_no)");
        EXPECT_TRUE(plan.contains(lookUp)) << plan.toStdString();
        if (sqlite) {
            EXPECT_LT(plan.indexOf(QStringLiteral(" ORDJOB")),
                      plan.indexOf(QStringLiteral(" ORDERS")))
                << plan.toStdString();
        }
        if (!sqlite) {
            EXPECT_EQ(plan.count(QStringLiteral(" on ordjob")), periodCourses ? 2 : 1)
                << plan.toStdString();
        }
        // PostgreSQL reads a table of a few rows whole, in a look-up too.
        if (sqlite) {
            EXPECT_FALSE(plan.contains(QStringLiteral("SCAN ORDERS"))) << plan.toStdString();
        }
    }
}

// On SQLite the summaries of a period, and the detailed list's totals, find each line's client in
// the index of the clients' keys alone (IND_PER_NO_KEY) rather than in the client's row, and give
// the same rows with it as without it.
TEST_P(OjbsSqlTest, PeriodSummariesFindTheLinesClientInTheKeysAlone)
{
    if (Db()->Engine() != TEngine::SQLite)
        GTEST_SKIP() << "PostgreSQL reads the key of its own primary index alone";
    Line(11, 500, 99, 20, 0, 1, 1, 70, 1, 100, 1, 0, 16, 0); // no such client
    StoreCourseTotals();
    TOjbsFilter f = DayFilter();
    f.Links = OjbsLinksFor(Db()->Engine());
    const TOjbCurrency base{100, 100, 101, QStringLiteral("руб.")};
    const std::vector<TOjbsSql> sqls = {
        BuildOjbsServiceSql(f, false, {}), BuildOjbsServiceSql(f, true, {}),
        BuildOjbsSpecialistSql(f, 1, {}), BuildOjbsDetailTotalRowsSql(f, base)};
    std::vector<QStringList> without;
    for (const TOjbsSql& sql : sqls)
        without.push_back(AllRows(Db(), sql));
    ASSERT_TRUE(AddProgramIndexes(*Db()).isEmpty());
    for (size_t i = 0; i < sqls.size(); ++i) {
        SCOPED_TRACE(i);
        const QString plan = StatementPlan(Db(), sqls[i].Sql, sqls[i].Params);
        EXPECT_TRUE(plan.contains(QStringLiteral("SEARCH P USING COVERING INDEX IND_PER_NO_KEY")))
            << plan.toStdString();
        QStringList rows = AllRows(Db(), sqls[i]);
        // The totals' rows come in no order.
        if (i + 1 == sqls.size()) {
            rows.sort();
            without[i].sort();
        }
        EXPECT_EQ(rows, without[i]);
    }
}

KV_INSTANTIATE_ENGINES(OjbsSqlTest);

// The detailed list read in pages through its key-only driver gives the same lines in the same
// order, and the same count, as read without it.
TEST_P(OjbsSqlTest, DetailDriverReadsTheSameLines)
{
    const TOjbCurrency base{100, 100, 101, QStringLiteral("руб.")};
    const auto read = [this, &base](const TOjbsFilter& f, const TOjbSort& sort, bool driven,
                                    int* count) {
        const TOjbsSql sql = BuildOjbsDetailSql(f, base, sort);
        TQuery q(Db());
        q.SetUniqueKey({QStringLiteral("OJB_NO")});
        q.SetSql(sql.Sql);
        if (driven)
            q.SetPageDriver(BuildOjbsDetailDriverSql(f, sort));
        for (auto it = sql.Params.begin(); it != sql.Params.end(); ++it)
            q.SetParam(it.key(), it.value());
        q.SetPaging(3, 6, 12);
        q.Open();
        *count = q.RecordCount();
        QStringList keys;
        for (q.First(); !q.Eof(); q.Next())
            keys << q.FieldByName(QStringLiteral("OJB_NO")).AsString();
        q.Last();
        for (int i = 0; i < 4 && !q.Bof(); ++i, q.Prior())
            keys << q.FieldByName(QStringLiteral("OJB_NO")).AsString();
        return keys;
    };
    TOjbsFilter all = DayFilter(true);
    all.ByDate = false;
    TOjbsFilter paid = DayFilter(false);
    paid.DateType = TOjbDateType::Paid;
    TOjbsFilter doctor = all;
    doctor.Doc[0] = {true, 20};
    // Specialist 20 has two staffing rows of division 1's tree: each of his lines is one row.
    Exec("insert into DIVINDEX (DVI_MAS_NO, DVI_DET_NO) values (1, 1), (1, 2)");
    TOjbsFilter staff = all;
    staff.DivOn = true;
    staff.DivNo = 1;
    staff.DivChildren = true;
    staff.DivMode = TOjbDivMode::Specialists;
    const struct
    {
        const char* Name;
        TOjbsFilter Filter;
        TOjbSort Sort;
        int Rows;
    } cases[] = {
        {"no period", all, {}, 10},
        {"no period, newest first", all, {QStringLiteral("OJB_DATE"), QStringLiteral(" DESC")}, 10},
        {"by price", all, {QStringLiteral("OJB_JOB_PRC"), QStringLiteral(" ASC")}, 10},
        {"a day without +", DayFilter(false), {}, 6},
        {"paid that day", paid, {}, 3},
        {"specialist 1", doctor, {QStringLiteral("OJB_JOB_QNT"), QStringLiteral(" DESC")}, 4},
        {"the staffing's division", staff, {}, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_FALSE(BuildOjbsDetailDriverSql(c.Filter, c.Sort).isEmpty());
        int plainCount = 0, drivenCount = 0;
        const QStringList plain = read(c.Filter, c.Sort, false, &plainCount);
        EXPECT_EQ(read(c.Filter, c.Sort, true, &drivenCount), plain);
        EXPECT_EQ(drivenCount, plainCount);
        EXPECT_EQ(plainCount, c.Rows);
    }
    // A name's order: no driver.
    EXPECT_TRUE(BuildOjbsDetailDriverSql(all, {QStringLiteral("PER_FULL_NAME_1"), {}}).isEmpty());
    EXPECT_TRUE(BuildOjbsDetailDriverSql(all, {QStringLiteral("OBJ_CODE"), {}}).isEmpty());
}
