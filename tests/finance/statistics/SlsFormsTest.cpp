// The statistics windows: the pass of "+" read at the next refresh, title clicks and the
// enterprise's weeks with nobody chosen.

#include "finance/statistics/SlsForms.h"
#include "TestSql.h"
#include "core/report/QuickPrint.h"
#include "core/report/Report.h"
#include "core/shell/UserRights.h"
#include "finance/statistics/SlsCalc.h"

#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDateTimeAxis>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsTextItem>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QPieSeries>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QStandardItemModel>
#include <QTableView>
#include <QValueAxis>

#include <cmath>

// Runs the three statistics windows (specialists, registrars, whole enterprise) against one small
// seeded week and checks what their grids, charts and printed forms then hold. The fixture fills
// the tables; each test sets the user's rights, builds its forms, and lets Refresh() or a Choose
// call read the rows into models and series that are inspected directly. Rights come before the
// form, since the "+" box takes its state from them at construction. The expected figures derive
// from the five seeded SALSTA rows, so a change to one row moves the results of several tests.
class SlsFormsTest : public TSqlDbTest
{
protected:
    void SetUp() override
    {
        TSqlDbTest::SetUp();
        // CreateTables() reports by fatal failures, which end only the function they occur in; the
        // wrapper stops SetUp() too, so no insert runs against a missing table.
        ASSERT_NO_FATAL_FAILURE(
            CreateTables({"PERSONS", "SALSTA", "PREFERENCES", "ORGANIZATIONS"}));
        // The numbers run against the alphabet on purpose: 20 is Бобров and 21 is Аистов, so a
        // list ordered by name differs from one ordered by number.
        Exec("insert into PERSONS (PER_NO, PER_FULL_NAME) values (20, 'Бобров'), (21, 'Аистов')");
        // The week is taken relative to today, so the tests don't age. They rely on thirty days
        // back lying inside the period a new form shows, as no test sets the period itself.
        const QDate w = QDate::currentDate().addDays(-30);
        const QVariantMap p{
            {QStringLiteral("S"), QDateTime(SlsWeekStart(w), QTime(0, 0))},
            {QStringLiteral("F"), QDateTime(SlsWeekStart(w).addDays(6), QTime(0, 0))}};
        // Rows with both numbers 0 are the enterprise's own; 20 and 21 are specialists. SLS_PMT_NO
        // 0 is the plain pass and 121 the pass read with "+". Only 21 and the enterprise have a
        // row of pass 121, and the enterprise's differs in every figure (10 visits against 12, 20
        // USD against 30), so a result tells which pass was read. No row has a registrar, which
        // leaves the registrars' charts without data.
        Exec("insert into SALSTA (SLS_DOC_NO, SLS_OPE_NO, SLS_PMT_NO, SLS_DATE_WS, SLS_DATE_WF,"
             " SLS_PLE, SLS_TLE, SLS_KRE_RUB, SLS_VIS, SLS_KRE_USD) values"
             " (0, 0, 0, :S, :F, 4, 8, 1000, 10, 20), (0, 0, 121, :S, :F, 5, 9, 1500, 12, 30),"
             " (20, 0, 0, :S, :F, 1, 2, 500, 3, 10), (21, 0, 0, :S, :F, 3, 1, 250, 7, 5),"
             " (21, 0, 121, :S, :F, 3, 1, 250, 7, 5)",
             p);
    }
    // The checker is held outside the fixture, so it is emptied here; otherwise the rights of one
    // test would carry over into the next.
    void TearDown() override
    {
        SetUserFunctionChecker({});
        TSqlDbTest::TearDown();
    }
    static void SetRights(QSet<int> rights)
    {
        // The set is captured by value because the checker is called long after this function has
        // returned.
        SetUserFunctionChecker([rights](int no) { return rights.contains(no); });
    }
};

TEST_P(SlsFormsTest, PlusTakesEffectAtTheNextRefreshAndComputedTitlesDoNotSort)
{
    SetRights({100000});
    TSlsDocsForm form(nullptr, Db());
    // The right 100000 alone ticks the box, before any refresh.
    ASSERT_TRUE(form.BlackCB->isChecked());
    form.Refresh();
    EXPECT_EQ(form.SvoGrid->Model->rowCount(), 1); // only 21 has rows of pass 121
    // 1500 is the enterprise's income of pass 121; the plain row would give 1000.00.
    EXPECT_EQ(form.TotGrid->Model->item(0, 1)->text(), QStringLiteral("1500.00"));
    form.BlackCB->setChecked(false);
    // Unticking the box leaves the grid as it was: still one row until Refresh() reads the plain
    // pass, where both specialists have rows.
    EXPECT_EQ(form.SvoGrid->Model->rowCount(), 1);
    form.Refresh();
    ASSERT_EQ(form.SvoGrid->Model->rowCount(), 2);
    EXPECT_EQ(form.SvoGrid->Model->item(0, 0)->text(), QStringLiteral("Аистов"));

    // "ВЛ/ПЛ" (13) and "Ср=Нр/ВЛе" (5) are computed: no new order; "ПЛе" (8) sorts upwards.
    Q_EMIT form.SvoGrid->View->horizontalHeader()->sectionClicked(13);
    EXPECT_EQ(form.SvoGrid->Model->item(0, 0)->text(), QStringLiteral("Аистов"));
    Q_EMIT form.SvoGrid->View->horizontalHeader()->sectionClicked(5);
    EXPECT_EQ(form.SvoGrid->Model->item(0, 0)->text(), QStringLiteral("Аистов"));
    // Upwards by first treatments puts Бобров with 1 before Аистов with 3, the reverse of the
    // order by name. That is how a real sort is told from the two ignored clicks before it.
    Q_EMIT form.SvoGrid->View->horizontalHeader()->sectionClicked(8);
    EXPECT_EQ(form.SvoGrid->Model->item(0, 0)->text(), QStringLiteral("Бобров"));

    // Nobody chosen: the enterprise's week.
    ASSERT_EQ(form.TabGrid->Model->rowCount(), 1);
    EXPECT_EQ(form.TabGrid->Model->item(0, 14)->text(), QStringLiteral("8"));
    // Choosing a specialist rereads the weeks at once, without Refresh(): column 14 goes from the
    // enterprise's 8 treatments to the 2 of specialist 20.
    form.ChooseSpecialist(20, QStringLiteral("Бобров"));
    EXPECT_EQ(form.TabGrid->Model->item(0, 14)->text(), QStringLiteral("2"));
}

TEST_P(SlsFormsTest, WithoutTheRightOnlyThePlainRowsAreShown)
{
    SetRights({});
    TSlsTotForm form(nullptr, Db());
    EXPECT_FALSE(form.BlackCB->isChecked());
    form.Refresh();
    ASSERT_EQ(form.VisitGrid->Model->rowCount(), 1);
    // 10 visits come from the enterprise's plain row; pass 121 would show 12.
    EXPECT_EQ(form.VisitGrid->Model->item(0, 3)->text(), QStringLiteral("10"));
    // The week's dates read from the left of their (widened) column, the figures stand right.
    EXPECT_FALSE(form.VisitGrid->Model->item(0, 0)->textAlignment() & Qt::AlignRight);
    EXPECT_TRUE(form.VisitGrid->Model->item(0, 3)->textAlignment() & Qt::AlignRight);
}

TEST_P(SlsFormsTest, ChartPagesHoldTheirSubPagesAndFigures)
{
    SetRights({});
    // Collects the tab titles nested under the page with the given title. A missing page, or one
    // that is no tab widget, yields an empty list, so the comparison fails instead of crashing.
    const auto subTitles = [](QTabWidget* pages, const QString& title) {
        QStringList out;
        for (int i = 0; i < pages->count(); ++i)
            if (pages->tabText(i) == title)
                if (auto* sub = qobject_cast<QTabWidget*>(pages->widget(i)))
                    for (int j = 0; j < sub->count(); ++j)
                        out << sub->tabText(j);
        return out;
    };
    TSlsOpesForm opes(nullptr, Db());
    opes.Refresh();
    const QStringList opePages{
        QStringLiteral("Пациенты и приемы "), QStringLiteral("Первичные обращения"),
        QStringLiteral("Первичные записи"), QStringLiteral("Первичные консультации и лечения")};
    // Diagrams and trends must offer the same sub-pages in the same order, hence one list for
    // both. The trailing space in the first title is part of the text compared.
    EXPECT_EQ(subTitles(opes.Pages, QStringLiteral("Диаграммы")), opePages);
    EXPECT_EQ(subTitles(opes.Pages, QStringLiteral("Тренды")), opePages);
    ASSERT_EQ(opes.PieCharts.size(), 8);
    EXPECT_EQ(opes.PieCharts[1]->chart()->title(), QStringLiteral("Регистрация новых клиентов"));
    EXPECT_EQ(opes.BarCharts.size(), 4);
    EXPECT_NE(opes.PatientsChart, nullptr);
    // The registrar's weeks are read with the legend of their abbreviations under them.
    const QList<QLabel*> legends =
        opes.TabGrid->View->parentWidget()->findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
    ASSERT_EQ(legends.size(), 1);
    EXPECT_EQ(legends[0]->text(), SlsLegend());

    TSlsDocsForm docs(nullptr, Db());
    docs.Refresh();
    const QStringList docPages{QStringLiteral("Доход"), QStringLiteral("Первичные лечения"),
                               QStringLiteral("Лечения"), QStringLiteral("Консультации"),
                               QStringLiteral("Консультации по рекомендации")};
    EXPECT_EQ(subTitles(docs.Pages, QStringLiteral("Диаграммы")), docPages);
    EXPECT_EQ(subTitles(docs.Pages, QStringLiteral("Тренды")), docPages);
    // The pie of "Лечения всего": one slice per specialist with treatments.
    auto* pie = qobject_cast<QPieSeries*>(docs.PieCharts[2]->chart()->series().value(0));
    ASSERT_NE(pie, nullptr);
    // The slices are the treatments of the plain pass, 2 for specialist 20 and 1 for 21. The
    // enterprise's own 8 must stay out, or the sum would be 11.
    EXPECT_DOUBLE_EQ(pie->sum(), 3);
    EXPECT_EQ(docs.IncomeChart->chart()->series().size(), 4);

    TSlsTotForm tot(nullptr, Db());
    tot.Refresh();
    EXPECT_EQ(subTitles(tot.Pages, QStringLiteral("Доход")),
              (QStringList{QStringLiteral("Рубли"), QStringLiteral("USD")}));
    EXPECT_EQ(tot.IncomeUsdChart->chart()->title(), QStringLiteral("Доход по клинике, USD"));
    auto* usd = qobject_cast<QLineSeries*>(tot.IncomeUsdChart->chart()->series().value(0));
    ASSERT_NE(usd, nullptr);
    ASSERT_EQ(usd->count(), 1);
    // One week gives one point, with the 20 USD of the enterprise's plain row.
    EXPECT_DOUBLE_EQ(usd->at(0).y(), 20);
}

namespace {

// The texts a chart shows once laid out at a screen's size (axis labels, titles, legend).
QStringList ShownTexts(QChartView* view)
{
    // The view need not be on screen: giving the chart a size and letting the pending events run
    // is enough for its labels to be placed before they are read. Both text classes are tried
    // below because neither derives from the other.
    view->chart()->resize(900, 600);
    QCoreApplication::processEvents();
    QStringList out;
    for (QGraphicsItem* item : view->scene()->items())
        if (auto* text = dynamic_cast<QGraphicsTextItem*>(item); text && text->isVisible())
            out << text->toPlainText();
        else if (auto* simple = dynamic_cast<QGraphicsSimpleTextItem*>(item);
                 simple && simple->isVisible())
            out << simple->text();
    return out;
}

} // namespace

// A trend over no weeks shows no dates (an empty date axis reads "01.01.70"); a trend over a single
// week shows that week's point under its date.
TEST_P(SlsFormsTest, TrendWithoutWeeksShowsNoDatesAndAWeekAloneIsDrawn)
{
    SetRights({});
    TSlsTotForm tot(nullptr, Db());
    tot.Refresh();
    // The axis is looked up anew on each call, so after the second refresh the test sees the axis
    // the chart has then and not a kept pointer.
    const auto axis = [&tot] {
        const auto axes = tot.IncomeUsdChart->chart()->axes(Qt::Horizontal);
        EXPECT_EQ(axes.size(), 1);
        return qobject_cast<QDateTimeAxis*>(axes.value(0));
    };
    ASSERT_NE(axis(), nullptr);
    EXPECT_TRUE(axis()->labelsVisible());
    // With a single week the first and last dates coincide, so the range has to be widened to have
    // any length at all.
    EXPECT_LT(axis()->min(), axis()->max());
    // A week's point is labelled by its last day, six days after the start.
    const QDate saturday = SlsWeekStart(QDate::currentDate().addDays(-30)).addDays(6);
    EXPECT_TRUE(ShownTexts(tot.IncomeUsdChart).contains(saturday.toString(u"dd.MM.yy")));
    auto* line = qobject_cast<QLineSeries*>(tot.IncomeUsdChart->chart()->series().value(0));
    ASSERT_NE(line, nullptr);
    // A line through one point has no segment to draw; without point markers the week would be
    // invisible.
    EXPECT_TRUE(line->pointsVisible());

    Exec("delete from SALSTA");
    tot.Refresh();
    ASSERT_NE(axis(), nullptr);
    EXPECT_FALSE(axis()->labelsVisible());
}

// Each line of a chart keeps a colour of its own, beyond the theme's five and after "3D".
TEST_P(SlsFormsTest, EveryLineOfAChartHasAColourOfItsOwn)
{
    SetRights({});
    TSlsTotForm tot(nullptr, Db());
    tot.Refresh();
    // The plain look is checked first and "3D" after it, on the same form, so colours lost in the
    // switch would show up.
    for (const bool threeD : {false, true}) {
        tot.ThreeDCB->setChecked(threeD);
        QStringList colours;
        for (QAbstractSeries* s : tot.MarksChart->chart()->series())
            if (auto* line = qobject_cast<QLineSeries*>(s))
                colours << line->color().name();
        // The count is checked before duplicates are removed, so a missing line isn't mistaken for
        // a repeated colour. After removal six must remain.
        EXPECT_EQ(colours.size(), 6);
        colours.removeDuplicates();
        EXPECT_EQ(colours.size(), 6) << colours.join(u' ').toStdString() << " 3D " << threeD;
    }
}

// A chart of counts has whole ticks labelled without fractions (no "0.5" visits), a chart of sums
// keeps its fractions; an empty one shows no 1970 dates.
TEST_P(SlsFormsTest, CountsClimbInWholeNumbers)
{
    SetRights({});
    TSlsTotForm tot(nullptr, Db());
    TSlsDocsForm docs(nullptr, Db());
    TSlsOpesForm opes(nullptr, Db());
    for (TSlsBaseForm* f : std::initializer_list<TSlsBaseForm*>{&tot, &docs, &opes})
        f->Refresh();
    // The cases cover ordinary figures, all zeros, small values and no rows at all, since a scale
    // fitted to a tiny or empty range is the one most likely to fall into fractions.
    const struct
    {
        const char* Name;
        QChartView* View;
    } counts[] = {
        {"visits 0..10", tot.VisitsChart},
        {"new clients, all 0", tot.PatientsChart},
        {"first treatments 1 and 3", docs.BarCharts[1]},
        {"specialist's visits", docs.VisitsChart},
        {"registrars, no rows", opes.BarCharts[0]},
        {"registrar's clients, nobody chosen", opes.PatientsChart},
    };
    for (const auto& c : counts) {
        auto* y = qobject_cast<QValueAxis*>(c.View->chart()->axes(Qt::Vertical).value(0));
        ASSERT_NE(y, nullptr) << c.Name;
        EXPECT_GE(y->tickCount(), 2) << c.Name;
        // The distance between neighbouring ticks: 0 to 10 with 6 ticks gives 2, which passes,
        // while 5 ticks would give 2.5 and fail the check against its floor.
        const double step = (y->max() - y->min()) / (y->tickCount() - 1);
        EXPECT_EQ(y->min(), 0) << c.Name;
        EXPECT_GE(step, 1) << c.Name;
        EXPECT_EQ(step, std::floor(step)) << c.Name;
        int numbers = 0;
        for (const QString& t : ShownTexts(c.View)) {
            bool number = false;
            // Titles and dates such as "01.02.25" don't parse as a number and are skipped. A label
            // "0.5" parses here but fails toInt() below, and so would "2.0".
            t.toDouble(&number);
            if (!number)
                continue;
            ++numbers;
            bool whole = false;
            t.toInt(&whole);
            EXPECT_TRUE(whole) << c.Name << ": " << t.toStdString();
        }
        // At least two numeric labels must be seen, or a chart with hidden labels would pass
        // without a single one being checked.
        EXPECT_GE(numbers, 2) << c.Name;
        tot.ThreeDCB->setChecked(!tot.ThreeDCB->isChecked()); // a theme keeps the scale
    }
    // Sums are not counts: 20 USD is not drawn on whole steps of a count scale.
    auto* usd = qobject_cast<QValueAxis*>(tot.IncomeUsdChart->chart()->axes(Qt::Vertical).value(0));
    ASSERT_NE(usd, nullptr);
    EXPECT_GT(usd->max(), 20);

    Exec("delete from SALSTA");
    tot.Refresh();
    for (const QString& t : ShownTexts(tot.VisitsChart))
        EXPECT_FALSE(t.contains(QStringLiteral(".70"))) << t.toStdString();
}

// The titles the Part gives by number come from the messages table (a text of the program's own
// when the table has none): the specialist's charts, the period's totals row and the registrar's
// charts around his name.
TEST_P(SlsFormsTest, ChartTitlesAndTheTotalsRowAreNumberedMessages)
{
    SetRights({});
    // The table is created but left empty, so the first refresh has to fall back on the program's
    // own texts.
    ASSERT_NO_FATAL_FAILURE(CreateTables({"MESSAGES"}));
    TSlsDocsForm docs(nullptr, Db());
    TSlsOpesForm opes(nullptr, Db());
    const auto title = [](QChartView* v) { return v->chart()->title(); };
    docs.Refresh();
    EXPECT_EQ(title(docs.VisitsChart), QStringLiteral("Работа специалиста: "));
    EXPECT_EQ(docs.TotGrid->Model->item(0, 0)->text(), QStringLiteral("Всего за период"));

    Exec("insert into MESSAGES (MES_NO, MES_RUS) values (1018, 'Приемы: '), (1019, 'Рейтинг: '),"
         " (1020, 'Итого'), (1025, 'Приемы <'), (1026, '>'), (1027, 'Клиенты <'), (1028, '>')");
    // The same form picks up the new rows, so the messages are looked up at each refresh and not
    // just once at construction.
    docs.Refresh();
    EXPECT_EQ(title(docs.VisitsChart), QStringLiteral("Приемы: "));
    EXPECT_EQ(title(docs.RatingChart), QStringLiteral("Рейтинг: "));
    EXPECT_EQ(docs.TotGrid->Model->item(0, 0)->text(), QStringLiteral("Итого"));
    docs.ChooseSpecialist(20, QStringLiteral("Бобров"));
    // With a name chosen, the title is the program's own text plus the name, although message 1018
    // is now in the table.
    EXPECT_EQ(title(docs.VisitsChart), QStringLiteral("Работа специалиста: Бобров"));
    EXPECT_EQ(title(docs.RatingChart), QStringLiteral("Рейтинг: ")); // only the visits chart
    // The registrar's titles are built from a pair of messages with the name between them: 1025
    // and 1026 for visits, 1027 and 1028 for clients. The choice alone sets them; this form is
    // never refreshed here.
    opes.ChooseRegistrar(21, QStringLiteral("Аистов"));
    EXPECT_EQ(title(opes.VisitsChart), QStringLiteral("Приемы <Аистов>"));
    EXPECT_EQ(title(opes.PatientsChart), QStringLiteral("Клиенты <Аистов>"));
}

// The period's totals row stands over the specialists with no empty band under it.
TEST_P(SlsFormsTest, TotalsRowIsAsHighAsItsRow)
{
    SetRights({});
    TSlsDocsForm docs(nullptr, Db());
    docs.resize(1366, 700);
    // Heights are final only once the window is shown and its events are processed; before that
    // the comparison below would measure default sizes.
    docs.show();
    QCoreApplication::processEvents();
    QTableView* tot = docs.TotGrid->View;
    ASSERT_EQ(tot->model()->rowCount(), 1);
    // The header's length is the sum of the row heights, so equality means neither a band under
    // the row nor a cut-off row. A horizontal scroll bar would take its height from the same
    // space, hence the next check.
    EXPECT_EQ(tot->viewport()->height(), tot->verticalHeader()->length());
    EXPECT_FALSE(tot->horizontalScrollBar()->isVisible());
    // The specialists take the rest of the page.
    EXPECT_GT(docs.SvoGrid->View->height(), 300);
}

TEST_P(SlsFormsTest, GridPagesPrintTheirFormsThroughTheReportLayer)
{
    SetRights({100000});
    Exec("insert into ORGANIZATIONS (ORG_NO, ORG_NAME) values (1, 'Клиника Тест')");
    // The preferences point to the organization by number, and its name is then expected on the
    // printed form.
    Exec("insert into PREFERENCES (PRE_NO, PRE_OUR_ORG_NO) values (1, 1)");
    QStringList printed;
    int pages = 0;
    // Each printed document is kept as text, one entry per print, so the size of the list also
    // proves that a click printed exactly once. The former sink is kept to be put back at the end.
    const TReportSink previous = SetReportSink([&](const TReportDocument& doc) {
        printed << doc.ToText();
        pages += doc.PageCount();
    });
    TSlsDocsForm docs(nullptr, Db());
    // Unticked before the refresh, so the summary has both specialists, the plain 1000.00 and the
    // mark "-" after the period.
    docs.BlackCB->setChecked(false);
    docs.Refresh();
    docs.Pages->setCurrentIndex(0);
    docs.PrintBtn->click();
    ASSERT_EQ(printed.size(), 1);
    const QString& svo = printed[0];
    for (const QString& part :
         {QStringLiteral("Клиника Тест"), QStringLiteral("СВОДКА ПО ВРАЧАМ"),
          QStringLiteral("За период с: ") + docs.FirstEdit->text() + QStringLiteral(" по: ") +
              docs.LastEdit->text() + QStringLiteral(" -"),
          QStringLiteral("Аистов"), QStringLiteral("Бобров"), QStringLiteral("Всего по клинике:"),
          QStringLiteral("Рей р"), QStringLiteral("1000.00"), QStringLiteral("ПЛе - первичных")})
        EXPECT_TRUE(svo.contains(part)) << part.toStdString() << "\n" << svo.toStdString();
    EXPECT_GE(pages, 1);

    // A chosen specialist's weeks: its own form, titled with his name; "+" marked.
    docs.BlackCB->setChecked(true);
    docs.ChooseSpecialist(21, QStringLiteral("Аистов"));
    docs.Pages->setCurrentIndex(4);
    docs.show();
    // A tab widget keeps its pages in an inner stacked widget, so it is two parents above a grid
    // that is itself a page. The grid is brought to the front because the button prints what is
    // current.
    auto* sub = docs.TabGrid->View->parentWidget()->parentWidget();
    if (auto* tabs = qobject_cast<QTabWidget*>(sub))
        tabs->setCurrentWidget(docs.TabGrid->View);
    docs.PrintBtn->click();
    ASSERT_EQ(printed.size(), 2);
    EXPECT_TRUE(printed[1].contains(QStringLiteral("Аистов")));
    // The apostrophe sets this column title apart from the summary's "Рей р". Together with the
    // absent clinic total below, it shows that the specialist's own form was printed and not the
    // summary again.
    EXPECT_TRUE(printed[1].contains(QStringLiteral("Рей р'")));
    EXPECT_TRUE(printed[1].contains(docs.LastEdit->text() + QStringLiteral(" +")));
    EXPECT_FALSE(printed[1].contains(QStringLiteral("Всего по клинике:")));

    TSlsOpesForm opes(nullptr, Db());
    opes.Refresh();
    opes.Pages->setCurrentIndex(0);
    opes.PrintBtn->click();
    ASSERT_EQ(printed.size(), 3);
    EXPECT_TRUE(printed[2].contains(QStringLiteral("СВОДКА ПО РЕГИСТРАТОРАМ")));
    EXPECT_TRUE(printed[2].contains(QStringLiteral("НПац")));
    SetReportSink(previous);
}

// The TEST_P bodies above are only patterns; they run once the suite is instantiated with its
// parameters here.
KV_INSTANTIATE_ENGINES(SlsFormsTest);
