// The accommodation statistics' period over the stays' dates: the list, its counters and the two
// summaries read a period through the stays' index and keep exactly the stays of the plain test
// ("not all six dates before the start, nor all six after the end").

#include "StayFixture.h"

#include "core/db/Dialect.h"
#include "scheduling/accommodation/VhssSql.h"
#include "schema/ProgramIndexes.h"

#include <QRegularExpression>

namespace {

// The plain test of a period on the six dates, as the statements once wrote it.
const char* const PlainPeriod =
    "and not ((VIS_DATE_RS < :DateS and VIS_DATE_RF < :DateS and VIS_DATE_PS < :DateS and "
    "VIS_DATE_PF < :DateS and VIS_DATE_FS < :DateS and VIS_DATE_FF < :DateS)\n"
    "  or (VIS_DATE_RS > :DateF and VIS_DATE_RF > :DateF and VIS_DATE_PS > :DateF and "
    "VIS_DATE_PF > :DateF and VIS_DATE_FS > :DateF and VIS_DATE_FF > :DateF))\n";

} // namespace

class VhssSqlTest : public TStayTest
{
protected:
    QStringList Rows(const TStaySql& sql)
    {
        TQuery q(Db());
        PrepareStatement(q, sql.Text, sql.Params);
        QStringList rows;
        for (q.Open(); !q.Eof(); q.Next()) {
            QStringList row;
            for (int i = 0; i < q.FieldCount(); ++i)
                row << (q.Fields(i).IsNull() ? QStringLiteral("null") : q.Fields(i).AsString());
            rows << row.join(u'|');
        }
        return rows;
    }
    // The same statement over the plain test: the builder's own statement without a period, the
    // plain period's lines put where its conditions begin.
    TStaySql Plain(const TStaySql& unbounded, const TVhssFilters& f)
    {
        TStaySql plain = unbounded;
        const qsizetype at = plain.Text.indexOf(QLatin1String("and (VIS_PAT_NO + 0 >= 100)\n"));
        EXPECT_GE(at, 0);
        plain.Text.insert(at, QLatin1String(PlainPeriod));
        plain.Params[QStringLiteral("DateS")] = QDateTime(f.Start, QTime(0, 0));
        plain.Params[QStringLiteral("DateF")] = QDateTime(f.End, QTime(0, 0));
        return plain;
    }
};

TEST_P(VhssSqlTest, PeriodKeepsTheStaysOfThePlainTest)
{
    ASSERT_TRUE(AddProgramIndexes(*Db()).isEmpty()); // the rows read through the span index
    const auto stay = [this](TStayRow r) {
        r.Ord = 1;
        return AddStay(r);
    };
    stay({});                                                 // no date at all
    stay({.FS = M(5), .FF = M(9)});                           // before the period
    stay({.FS = M(21), .FF = M(25)});                         // after it
    stay({.RS = M(1), .RF = M(2), .PS = M(25), .PF = M(26)}); // around it, no date inside
    stay({.Cab = 42, .FS = M(10), .FF = M(12)});              // from its first midnight
    stay({.Cab = 42, .FS = M(20), .FF = M(22)});              // from its last midnight
    const double late = stay({.Cab = 43, .Pat = 102, .FS = M(20), .FF = M(21)});
    Exec("update VISITS set VIS_DATE_FS = :T where VIS_NO = :No",
         {{"T", QDateTime(M(20), QTime(14, 0))}, {"No", late}}); // after the end's midnight
    const double lateAndEarly = stay({.Cab = 43, .Pat = 102, .RS = M(3), .FS = M(20)});
    Exec("update VISITS set VIS_DATE_FS = :T where VIS_NO = :No",
         {{"T", QDateTime(M(20), QTime(14, 0))}, {"No", lateAndEarly}});
    stay({.Pat = 102, .RS = M(5), .RF = M(15)}); // a request into it
    stay({.Pat = 102, .PS = M(19)});             // a booking without its end
    stay({.Pat = 102, .RS = M(9), .PF = M(9)});  // only days before it
    stay({.Pat = 10, .FS = M(12), .FF = M(13)}); // client 10 never counts

    const TDialect& d = Db()->Dialect();
    const QString order = QStringLiteral("VIS_NO");
    for (const auto& [start, end] : {std::pair{M(10), M(20)}, std::pair{M(1), M(1)},
                                     std::pair{M(20), M(20)}, std::pair{M(26), M(30)}}) {
        SCOPED_TRACE(
            (start.toString(Qt::ISODate) + u' ' + end.toString(Qt::ISODate)).toStdString());
        TVhssFilters f;
        f.Start = start;
        f.End = end;
        TVhssFilters all = f;
        all.PeriodOn = false;
        const QStringList list = Rows(StayListSql(d, f, order));
        EXPECT_EQ(list, Rows(Plain(StayListSql(d, all, order), f)));
        EXPECT_EQ(Rows(StayCountersSql(d, f)), Rows(Plain(StayCountersSql(d, all), f)));
        EXPECT_EQ(Rows(PersonDaysSql(d, f, QStringLiteral("PER_FULL_NAME"))),
                  Rows(Plain(PersonDaysSql(d, all, QStringLiteral("PER_FULL_NAME")), f)));
        EXPECT_EQ(Rows(RoomDaysSql(d, f, QStringLiteral("CAB_CODE"))),
                  Rows(Plain(RoomDaysSql(d, all, QStringLiteral("CAB_CODE")), f)));
        if (start == M(10)) {
            EXPECT_EQ(list.size(), 6) << "the stays inside, around, into and up to the period";
        }
    }
}

// Residents and rooms sold per day: on PostgreSQL each stay takes its days from the calendar
// laterally; the days and figures are those of the plain join of every stay with every day.
TEST_P(VhssSqlTest, DayFiguresAreThoseOfThePlainJoin)
{
    for (QDate d = M(1); d <= M(30); d = d.addDays(1))
        Exec("insert into DATES (DAT_DATE) values (:D)", {{"D", QDateTime(d, QTime(0, 0))}});
    const auto stay = [this](TStayRow r) {
        r.Ord = 1;
        return AddStay(r);
    };
    stay({.Cab = 41, .FS = M(5), .FF = M(9)});   // before the period, into it
    stay({.Cab = 42, .FS = M(10), .FF = M(10)}); // its first day
    stay({.Cab = 42, .FS = M(12), .FF = M(25)}); // out past its end
    stay({.Cab = 43, .Pat = 102, .FS = M(20), .FF = M(21)});
    stay({.Cab = 43, .Pat = 102, .FS = M(14)});  // no end: no day
    stay({.Cab = 44, .FS = M(26), .FF = M(28)}); // after it
    stay({.Pat = 10, .FS = M(12), .FF = M(13)}); // client 10 never counts
    static const QRegularExpression lateral(
        QStringLiteral("cross join lateral \\(select DAT_DATE from DATES where (.*) offset 0\\) D\n"
                       "where \\(VIS_VTY_NO = 105\\)\n"));
    const TDialect& d = Db()->Dialect();
    for (const bool period : {true, false}) {
        SCOPED_TRACE(period);
        TVhssFilters f;
        f.PeriodOn = period;
        f.Start = M(8);
        f.End = M(22);
        for (const TStaySql& sql : {ResidentsSql(d, f), RoomsSoldSql(d, f)}) {
            TStaySql plain = sql;
            plain.Text.replace(lateral,
                               QStringLiteral("cross join DATES\nwhere (VIS_VTY_NO = 105)\nand \\1\n"));
            EXPECT_EQ(plain.Text.contains(QLatin1String("lateral")), false);
            EXPECT_EQ(plain.Text != sql.Text, Db()->Engine() == TEngine::PostgreSQL);
            const QStringList rows = Rows(sql);
            EXPECT_EQ(rows, Rows(plain));
            EXPECT_EQ(rows.size(), period ? 14 : 23) << "the days with a stay (none on the 11th)";
        }
    }
}

// The list and the summaries of a period read the stays by the span index of their latest and
// earliest dates, not every stay of the type.
TEST_P(VhssSqlTest, PeriodReadsTheStaysByTheirLatestDate)
{
    ASSERT_TRUE(AddProgramIndexes(*Db()).isEmpty());
    if (Db()->Engine() != TEngine::SQLite)
        return; // PostgreSQL chooses by its statistics
    TVhssFilters f;
    f.Start = M(10);
    f.End = M(20);
    const TDialect& d = Db()->Dialect();
    for (const TStaySql& sql :
         {StayListSql(d, f, QStringLiteral("CAB_CODE")), StayCountersSql(d, f),
          PersonDaysSql(d, f, QStringLiteral("PER_NO")),
          RoomDaysSql(d, f, QStringLiteral("CAB_CODE"))}) {
        const QString plan = StatementPlan(Db(), sql.Text, sql.Params);
        EXPECT_TRUE(plan.contains(QStringLiteral("IND_VIS_STAY_SPAN (VIS_VTY_NO=? AND <expr>>?)")))
            << plan.toStdString();
    }
}

KV_INSTANTIATE_ENGINES(VhssSqlTest);
