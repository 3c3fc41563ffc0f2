// Advertising statistics: group lists with and without a period, source lists, the hidden method
// and the whole last day.

#include "finance/statistics/AdvsData.h"
#include "finance/statistics/AdvsForm.h"
#include "finance/statistics/SlsForms.h"

#include "TestSql.h"
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>

namespace {

// Pulls one named column out of a result as text, in row order, so a single list comparison checks
// both the values and the sorting. A null comes out as an empty string, which is why the tests
// look at null sums through the row itself.
QStringList Col(const QList<TSlsRow>& rows, const char* field)
{
    QStringList out;
    for (const TSlsRow& r : rows)
        out << r.value(QString::fromLatin1(field)).toString();
    return out;
}

} // namespace

class AdvsDataTest : public TSqlDbTest
{
protected:
    void SetUp() override
    {
        TSqlDbTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(
            CreateTables({"ADVGROUPS", "ADVSOURCES", "PERSONS", "ORGANIZATIONS", "PATSALDO"}));
        Exec("insert into ADVGROUPS (ADG_NO, ADG_CODE, ADG_NAME) values (1, 'П', 'Пресса'),"
             " (2, 'Т', 'Телевидение'), (3, 'Д', 'Друзья')");
        Exec("insert into ADVSOURCES (ADS_NO, ADS_ADG_NO, ADS_CODE, ADS_NAME) values"
             " (11, 1, 'Г', 'Газета'), (21, 2, 'К', 'Канал')");
        // 100, 101 in the press (101 has no source); 102 on TV never paid; 103 friends, only
        // hidden payments.
        Exec("insert into PERSONS (PER_NO, PER_FULL_NAME, PER_ADG_NO, PER_ADS_NO) values"
             " (100, 'А', 1, 11), (101, 'Б', 1, null), (102, 'В', 2, 21), (103, 'Г', 3, null)");
        // The television group gets its income from this organisation alone. Person 102 of the
        // same group never pays, so a list that mixed persons with organisations would show money
        // where the person lists expect none.
        Exec("insert into ORGANIZATIONS (ORG_NO, ORG_NAME, ORG_ADG_NO, ORG_ADS_NO) values"
             " (5, 'Фирма', 2, 21)");
        // For the press, payments 1 and 2 give 1500 in March, and payment 3 from February lifts
        // the sum to 1800 when no period is set.
        Pay(1, 100, 0, QDateTime(QDate(2026, 3, 2), QTime(10, 0)), 1000, 1);
        Pay(2, 100, 0, QDateTime(QDate(2026, 3, 31), QTime(18, 0)), 500, 1); // late on the last day
        Pay(3, 101, 0, QDateTime(QDate(2026, 2, 20), QTime(10, 0)), 300, 1);
        // Method 121 is the hidden one. This is the only payment of group 3, so the group's sum
        // shows directly whether hidden payments were counted.
        Pay(4, 103, 0, QDateTime(QDate(2026, 3, 5), QTime(10, 0)), 700, 121);
        Pay(5, 0, 5, QDateTime(QDate(2026, 3, 6), QTime(10, 0)), 900, 1);
    }
    // Give either a person or an organisation and 0 for the other. The debit rate is fixed at 1,
    // so the expected income is simply the sum of the amounts passed in.
    static void Pay(int no, int per, int org, const QDateTime& at, double deb, int pmt)
    {
        Exec("insert into PATSALDO (PSA_NO, PSA_PER_NO, PSA_ORG_NO, PSA_DATE, PSA_SUM_DEB,"
             " PSA_CUR_RATE_DEB, PSA_USD_RATE, PSA_PMT_NO) values (:N, :P, :O, :D, :S, 1, 100,"
             " :M)",
             {{QStringLiteral("N"), no},
              {QStringLiteral("P"), per},
              {QStringLiteral("O"), org},
              {QStringLiteral("D"), at},
              {QStringLiteral("S"), deb},
              {QStringLiteral("M"), pmt}});
    }
    // The period is on and hidden payments are off. Tests copy this filter and change one field,
    // so each comparison differs from March in a single condition.
    const TAdvsFilter March{true, QDate(2026, 3, 1), QDate(2026, 3, 31), false};
};

TEST_P(AdvsDataTest, GroupsCountNonPayersOnlyWithoutAPeriod)
{
    TAdvsFilter all = March;
    all.ByDate = false;
    const QList<TSlsRow> groups = AdvsList(Db(), TAdvsList::PerGroups, all);
    EXPECT_EQ(Col(groups, "ADG_NAME"), (QStringList{"Друзья", "Пресса", "Телевидение"}));
    // Clients are counted here whether they paid or not: 100 and 101 for the press, 103 for the
    // friends, and 102 for television although no payment of his exists.
    EXPECT_EQ(Col(groups, "CNT"), (QStringList{"1", "2", "1"}));
    EXPECT_DOUBLE_EQ(groups[1].value(QStringLiteral("SUMDEB")).toDouble(), 1800);
    // Income per client divides by the whole count of the group: 1800 / 2 = 900.
    EXPECT_DOUBLE_EQ(groups[1].value(QStringLiteral("DEBPER")).toDouble(), 900);
    // A group without income has a null sum, not a zero, so code that reads the field has to allow
    // for it.
    EXPECT_TRUE(groups[2].value(QStringLiteral("SUMDEB")).isNull()); // never paid
    // Without right 100000 the hidden payments are not income.
    EXPECT_TRUE(groups[0].value(QStringLiteral("SUMDEB")).isNull());
    // The totals add up the rows already read: 1 + 2 + 1 clients. The two null sums add nothing to
    // the 1800.
    const TAdvsTotals t = AdvsTotals(groups);
    EXPECT_EQ(t.Clients, 4);
    EXPECT_DOUBLE_EQ(t.Income, 1800);

    // March: the group that never paid drops, the late payment of the 31st counts, February's
    // does not, and the hidden payment counts only with the right.
    const QList<TSlsRow> march = AdvsList(Db(), TAdvsList::PerGroups, March);
    EXPECT_EQ(Col(march, "ADG_NAME"), QStringList{"Пресса"});
    // With a period the count covers payers within it. Person 101 paid only in February and drops
    // out, which leaves person 100 with 1000 + 500.
    EXPECT_EQ(Col(march, "CNT"), QStringList{"1"});
    EXPECT_DOUBLE_EQ(march[0].value(QStringLiteral("SUMDEB")).toDouble(), 1500);
    TAdvsFilter hidden = March;
    hidden.WithHidden = true;
    // The 700 of person 103 brings the friends back. Television stays away, because having the
    // right does not add groups without payments.
    EXPECT_EQ(Col(AdvsList(Db(), TAdvsList::PerGroups, hidden), "ADG_NAME"),
              (QStringList{"Друзья", "Пресса"}));
}

// Unlike the group list, the source list leaves out non-payers even without a period, so the
// source of person 102 is missing although the period is off.
TEST_P(AdvsDataTest, SourcesCountPayersWithASourceOnly)
{
    TAdvsFilter all = March;
    all.ByDate = false;
    const QList<TSlsRow> src = AdvsList(Db(), TAdvsList::PerSources, all);
    EXPECT_EQ(Col(src, "ADS_NAME"), QStringList{"Газета"}); // 101 has no source, 102 never paid
    EXPECT_EQ(Col(src, "CNT"), QStringList{"1"});
    const QList<TSlsRow> orgs = AdvsList(Db(), TAdvsList::OrgSources, March);
    EXPECT_EQ(Col(orgs, "ADS_NAME"), QStringList{"Канал"});
    EXPECT_DOUBLE_EQ(orgs[0].value(QStringLiteral("SUMDEB")).toDouble(), 900);
    EXPECT_EQ(Col(AdvsList(Db(), TAdvsList::OrgGroups, all), "ADG_NAME"),
              QStringList{"Телевидение"});
}

TEST_P(AdvsDataTest, SortingByAKnownKeyOnly)
{
    TAdvsFilter all = March;
    all.ByDate = false;
    // The largest count comes first. The two groups with one client each tie and follow in name
    // order.
    EXPECT_EQ(
        Col(AdvsList(Db(), TAdvsList::PerGroups, all, QStringLiteral("CNT"), true), "ADG_NAME"),
        (QStringList{"Пресса", "Друзья", "Телевидение"}));
    // A key that is not a known column gives the default name order, and the descending flag that
    // came with it has no effect either.
    EXPECT_EQ(
        Col(AdvsList(Db(), TAdvsList::PerGroups, all, QStringLiteral("x; drop"), true), "ADG_NAME"),
        (QStringList{"Друзья", "Пресса", "Телевидение"}));
}

KV_INSTANTIATE_ENGINES(AdvsDataTest);

TEST_P(AdvsDataTest, TheWindowShowsTheActivePageAndExportsItsTwoLists)
{
    TAdvsForm form(nullptr, Db());
    form.ByDateCB->setChecked(false);
    // Nothing is refreshed by hand here: the form has to show the lists without a period by itself
    // once the box is off.
    EXPECT_EQ(form.Grids[0]->Model->rowCount(), 3);
    EXPECT_EQ(form.Captions[1]->text(), QStringLiteral("По рекламным источникам - 1"));
    EXPECT_EQ(form.Totals[0]->text(),
              QStringLiteral("ВСЕГО:   Клиентов: 4.00   Доход: 1800.00 р."));
    // The organisations' page is built when it is shown.
    EXPECT_EQ(form.Grids[2]->Model->rowCount(), 0);
    // Grids 2 and 3 belong to the second page. Both fill on the page change, and both must be
    // filled before the page's text is taken.
    form.Pages->setCurrentIndex(1);
    EXPECT_EQ(form.Grids[2]->Model->rowCount(), 1);
    EXPECT_EQ(form.Grids[3]->Model->rowCount(), 1);
    // The text is built for the page that is active now, so it carries the total of the
    // organisations, one client with 900, and not that of the persons.
    const QString text = form.PageText();
    EXPECT_TRUE(text.contains(QStringLiteral("ВСЕГО: Клиентов - организаций: 1, Доход: 900.00")))
        << text.toStdString();
    // A title click sorts descending first.
    form.Pages->setCurrentIndex(0);
    // Emitting the header's signal stands in for a mouse click. The press, with its two clients,
    // moves ahead of the friends, who lead in name order.
    Q_EMIT form.Grids[0]->View->horizontalHeader()->sectionClicked(1);
    EXPECT_EQ(form.Grids[0]->Model->item(0, 0)->text(), QStringLiteral("Пресса"));
}
