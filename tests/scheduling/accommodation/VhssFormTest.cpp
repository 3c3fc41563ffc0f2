/*
 * Drives a real TVhssForm against a small set of March 2024 stays and compares its day figures,
 * summaries, detailed list, counters, charts and printouts with totals worked out by hand. The
 * fixture stores the stays first; a test may add more, then opens the form, which reads them in
 * one full refresh. From there the tests change filters, click titles or press buttons and read
 * the form's own queries again. The expected numbers depend on one another, so a change to a
 * shared stay shifts the results of several tests.
 */
#include "StayFixture.h"

#include "core/db/Dialect.h"
#include "core/db/QueryModel.h"
#include "core/report/Report.h"
#include "core/shell/ModuleNames.h"
#include "core/shell/RecordOpeners.h"
#include "scheduling/accommodation/VhssForm.h"

#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QButtonGroup>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QDateEdit>
#include <QFontMetrics>
#include <QLabel>
#include <QLineSeries>
#include <QPdfDocument>
#include <QPrinter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTemporaryDir>
#include <QValueAxis>

class VhssFormTest : public TStayTest
{
protected:
    void SetUp() override
    {
        TStayTest::SetUp();
        // The day figures are joined to DATES, so a day without a calendar row can't appear in
        // them. The 90 rows from 1 February to 30 April cover March with a month to spare on both
        // sides.
        for (QDate d = M(1, 2); d <= M(30, 4); d = d.addDays(1))
            Exec("insert into DATES (DAT_DATE) values (:D)", {{"D", QDateTime(d, QTime(0, 0))}});
        // 01.03-03.03 in 201 by the administrator; a one-day stay in 202 without one; two stays in
        // 301 on the 10th; a repair through the dialog (client 10) that never counts.
        A = AddStay({.Cab = 41, .Pat = 101, .Ord = 1, .FS = M(1), .FF = M(3)});
        // Ord 2 makes this the one checked-out stay of the shared set, and Ope 0 leaves the
        // administrator's name empty, which shows whether the list drops stays that have no match
        // there.
        B = AddStay({.Cab = 42, .Pat = 102, .Ord = 2, .FS = M(5), .FF = M(5), .Ope = 0});
        // C and D share room 43 on the 10th: two residents but one room sold, which keeps the two
        // day figures apart.
        C = AddStay({.Cab = 43, .Pat = 101, .Ord = 1, .FS = M(10), .FF = M(11)});
        D = AddStay({.Cab = 43, .Pat = 102, .Ord = 1, .FS = M(10), .FF = M(10)});
        // Its dates lie inside the period of Open(), so only the client number can keep it out of
        // the results.
        AddStay({.Cab = 42, .Pat = 10, .Kon = 1, .RS = M(1), .RF = M(20)});
    }
    // Sets the period to the whole of March before the refresh, so rows a test adds must be stored
    // before this call to be in the first results. The caller owns the form, and the queries taken
    // from it by reference live no longer than it does.
    std::unique_ptr<TVhssForm> Open()
    {
        auto f = std::make_unique<TVhssForm>();
        f->DateSE->setDate(M(1));
        f->DateFE->setDate(M(31));
        f->InitRefreshAll();
        return f;
    }
    // Walks the query that is passed in, not a copy, and leaves it past its last row. A test that
    // needs a current record afterwards has to call Locate again.
    static QStringList Column(TQuery& q, const char* field)
    {
        QStringList out;
        for (q.First(); !q.Eof(); q.Next())
            out << q.FieldByName(QLatin1String(field)).AsString();
        return out;
    }
    // Keys that AddStay returned, used to find the stays again in the list.
    double A = 0, B = 0, C = 0, D = 0;
};

TEST_P(VhssFormTest, DayFiguresSummariesListAndCounters)
{
    auto f = Open();
    QStringList residents;
    for (const TDayFigure& d : f->Residents())
        residents << QStringLiteral("%1:%2:%3").arg(d.Day.day()).arg(d.Count).arg(d.StayLength);
    // Each entry is day:residents:average stay, and a stay's length counts both its first and last
    // day. On the 10th C lasts 2 days and D 1, so the average is (2 + 1) / 2 = 1.5; on the 11th
    // only C is left, with 2. Days without a stay, such as the 4th, give no entry.
    EXPECT_EQ(residents, (QStringList{"1:1:3", "2:1:3", "3:1:3", "5:1:1", "10:2:1.5", "11:1:2"}));
    QStringList rooms;
    for (const TDayFigure& d : f->RoomsSold())
        rooms << QStringLiteral("%1:%2").arg(d.Day.day()).arg(d.Count);
    EXPECT_EQ(rooms, (QStringList{"1:1", "2:1", "3:1", "5:1", "10:1", "11:1"}));
    // The number in the title is that of the days with figures, not of persons.
    EXPECT_EQ(f->VipTitle->text(), QStringLiteral("Сводка по персонам - 6"));
    // The average stay of a day reads "0.00" in both day grids.
    for (QTableView* grid : {f->SvpGrid, f->SvpDayGrid}) {
        // Row 4 is the fifth day with a stay, the 10th, and column 2 holds the average. The
        // delegate is asked directly because the two decimals come from it, while the model's
        // value stays a plain 1.5.
        const QModelIndex tenth = grid->model()->index(4, 2);
        auto* delegate = qobject_cast<QStyledItemDelegate*>(grid->itemDelegateForIndex(tenth));
        ASSERT_NE(delegate, nullptr);
        EXPECT_EQ(delegate->displayText(tenth.data(), QLocale::c()), QStringLiteral("1.50"))
            << grid->objectName().toStdString();
    }

    // The list: the stay without an administrator is there, the repair of client 10 is not.
    EXPECT_EQ(Column(f->TabVihQuery(), "VIS_NO").size(), 4);
    // Column() has run the list to its end, so Locate must make B current before its fields are
    // read.
    ASSERT_TRUE(f->TabVihQuery().Locate(QStringLiteral("VIS_NO"), B));
    EXPECT_EQ(f->TabVihQuery().FieldByName(QStringLiteral("PER_FULL_NAME_1")).AsString(),
              QString());
    // B arrives and leaves on the same day, a difference of 0, and the list shows it as 1. A, from
    // the 1st to the 3rd, shows the plain difference of 2.
    EXPECT_EQ(f->TabVihQuery().FieldByName(QStringLiteral("DELTADAY")).AsInteger(), 1);
    ASSERT_TRUE(f->TabVihQuery().Locate(QStringLiteral("VIS_NO"), A));
    EXPECT_EQ(f->TabVihQuery().FieldByName(QStringLiteral("DELTADAY")).AsInteger(), 2);
    EXPECT_EQ(f->TabVihQuery().FieldByName(QStringLiteral("PER_FULL_NAME_1")).AsString(),
              QStringLiteral("Петров Петр"));
    const TStayCounters& n = f->Counters();
    EXPECT_EQ(n.Total, 4);
    EXPECT_EQ(n.Stays, 4);
    EXPECT_EQ(n.CheckedOut, 1);
    EXPECT_EQ(n.Repairs, 0);
    // Sum of the list's day counts: A 2, B 1, C 1, D 1. The one-day stays B and D add 1 each here.
    EXPECT_EQ(n.Days, 5);

    // Nights per person and per room.
    EXPECT_EQ(Column(f->TabVipQuery(), "PER_FULL_NAME"),
              (QStringList{"Кузнецова Анна", "Сидоров Семен"}));
    // The summaries add plain date differences, without the list's minimum of 1. Client 102 has
    // only the one-day stays B and D, so 0; client 101 has A with 2 and C with 1, so 3.
    EXPECT_EQ(Column(f->TabVipQuery(), "SUMDAYS"), (QStringList{"0", "3"}));
    EXPECT_EQ(Column(f->TabVinQuery(), "CAB_CODE"), (QStringList{"201", "202", "301"}));
    EXPECT_EQ(Column(f->TabVinQuery(), "SUMDAYS"), (QStringList{"2", "0", "1"}));
}

// Keys below 100 are system persons; 100 is the first client a new database gives, and his stays
// count like any other.
TEST_P(VhssFormTest, TheFirstClientCountsAndSystemPersonsDoNot)
{
    Exec("insert into PERSONS (PER_NO, PER_FULL_NAME, PER_LAS_NAME) values "
         "(100, 'Первый Клиент', 'Первый'), (99, 'Системная', 'Системная')");
    AddStay({.Cab = 42, .Pat = 100, .Ord = 1, .FS = M(20), .FF = M(21)});
    // Shares the 20th with client 100's stay, so counting it by mistake would turn "20:1" into
    // "20:2".
    AddStay({.Cab = 43, .Pat = 99, .Ord = 1, .FS = M(20), .FF = M(20)});
    auto f = Open();
    QStringList days;
    for (const TDayFigure& d : f->Residents())
        if (d.Day.day() >= 20)
            days << QStringLiteral("%1:%2").arg(d.Day.day()).arg(d.Count);
    EXPECT_EQ(days, (QStringList{"20:1", "21:1"}));
    EXPECT_TRUE(
        Column(f->TabVipQuery(), "PER_FULL_NAME").contains(QStringLiteral("Первый Клиент")));
    EXPECT_FALSE(Column(f->TabVipQuery(), "PER_FULL_NAME").contains(QStringLiteral("Системная")));
    // The four shared stays and the one of client 100.
    EXPECT_EQ(Column(f->TabVihQuery(), "VIS_NO").size(), 5);
}

TEST_P(VhssFormTest, StateFiltersHiddenMethodAndPeriodButtons)
{
    // A repair booked on an ordinary client, unlike the one of client 10 in SetUp, so it does
    // count.
    const double repair = AddStay({.Cab = 41, .Pat = 101, .Kon = 1, .RS = M(20), .RF = M(22)});
    // Payment method 121 hides this stay from a user without right 100000.
    const double hidden =
        AddStay({.Cab = 41, .Pat = 102, .Obr = 1, .RS = M(25), .RF = M(26), .Pmt = 121});
    auto f = Open();
    EXPECT_FALSE(f->TabVihQuery().Locate(QStringLiteral("VIS_NO"), hidden));
    f->StateRG->button(6)->setChecked(true); // "Ремонт"
    // The key goes through qint64 because QString::number on a double keeps six significant digits
    // and would turn a long key into exponent form.
    EXPECT_EQ(Column(f->TabVihQuery(), "VIS_NO"), QStringList{QString::number(qint64(repair))});
    EXPECT_EQ(f->Counters().Repairs, 1);
    EXPECT_TRUE(f->Residents().empty()) << "the day figures follow the state filter";
    EXPECT_EQ(Column(f->TabVinQuery(), "CAB_CODE").size(), 3) << "the summaries do not";

    GrantRights({100000});
    // A second form is opened after the right is granted, and the same kind of search now finds
    // the stay that the first form left out.
    auto all = Open();
    all->StateRG->button(1)->setChecked(true); // "Заявки"
    EXPECT_EQ(Column(all->TabVihQuery(), "VIS_NO"), QStringList{QString::number(qint64(hidden))});

    f->StateRG->button(0)->setChecked(true);
    // A day button gives a period of that day and the next, and MoveDays shifts both ends
    // together, keeping its length.
    f->DateBtnClick(QDate(2024, 5, 10));
    EXPECT_EQ(f->Filters().Start, QDate(2024, 5, 10));
    EXPECT_EQ(f->Filters().End, QDate(2024, 5, 11));
    f->MoveDays(-1);
    EXPECT_EQ(f->Filters().Start, QDate(2024, 5, 9));
    EXPECT_EQ(f->Filters().End, QDate(2024, 5, 10));
    // A one-day period that is neither the start nor the end of A, which runs from the 1st to the
    // 3rd: a stay is listed when it overlaps the period, even with no date of its own inside it.
    f->DateSE->setDate(M(2));
    f->DateFE->setDate(M(2));
    EXPECT_EQ(Column(f->TabVihQuery(), "VIS_NO"), QStringList{QString::number(qint64(A))});
}

// The list reads the stay's columns it shows and opens by, not the visit's hundred-odd (its print
// and export read it whole); its card buttons still open the current stay's client and room.
TEST_P(VhssFormTest, TheListsCardButtonsOpenTheStaysClientAndRoom)
{
    auto f = Open();
    TQuery& list = f->TabVihQuery();
    EXPECT_LT(list.FieldCount(), 30);
    QList<double> clients, rooms;
    // Registering returns the opener that was there before. The replacements only note the key
    // they get, and since they hold references to the two local lists, the old openers are put
    // back before the results are compared.
    const TRecordOpener oldClient = RegisterRecordOpener(RecordForm::Patient, [&](double key) {
        clients << key;
        return false;
    });
    const TRecordOpener oldRoom = RegisterRecordOpener(RecordForm::HieCab, [&](double key) {
        rooms << key;
        return false;
    });
    // The buttons act on the list's current record, so C has to be current before the clicks.
    ASSERT_TRUE(list.Locate(QStringLiteral("VIS_NO"), C));
    f->UpdatePatBtn2->click();
    f->UpdCabBtn2->click();
    RegisterRecordOpener(RecordForm::Patient, oldClient);
    RegisterRecordOpener(RecordForm::HieCab, oldRoom);
    EXPECT_EQ(clients, QList<double>{101});
    EXPECT_EQ(rooms, QList<double>{43});
}

TEST_P(VhssFormTest, TitleClicksSortTheListAndEachSummary)
{
    auto f = Open();
    const int admin = f->TabVihQuery().FindFieldIndex(QStringLiteral("PER_FULL_NAME_1"));
    f->VihGridTitleClick(admin);
    EXPECT_EQ(f->ListOrder(), QStringLiteral("A.PER_FULL_NAME DESC"));
    f->VihGridTitleClick(f->TabVihQuery().FindFieldIndex(QStringLiteral("DELTADAY")));
    // DELTADAY is a calculated column, and its title sorts by the three start dates instead. A,
    // which starts on the 1st, therefore comes first.
    EXPECT_EQ(f->ListOrder(), QStringLiteral("VIS_DATE_FS, VIS_DATE_PS, VIS_DATE_RS ASC"));
    EXPECT_EQ(Column(f->TabVihQuery(), "VIS_NO").first(), QString::number(qint64(A)));
    // A click on a summary's title sorts that summary.
    f->VipGridTitleClick(f->TabVipQuery().FindFieldIndex(QStringLiteral("SUMDAYS")));
    EXPECT_EQ(Column(f->TabVipQuery(), "SUMDAYS"), (QStringList{"3", "0"}));
    f->VinGridTitleClick(f->TabVinQuery().FindFieldIndex(QStringLiteral("CAB_CODE")));
    EXPECT_EQ(Column(f->TabVinQuery(), "CAB_CODE"), (QStringList{"301", "202", "201"}));
    // The clicks on the summaries' titles have left the list's own order alone.
    EXPECT_EQ(f->ListOrder(), QStringLiteral("VIS_DATE_FS, VIS_DATE_PS, VIS_DATE_RS ASC"));
}

TEST_P(VhssFormTest, ListPrintAndOwnDivision)
{
    // The report takes the organization's name through PREFERENCES, so both rows must exist before
    // it is built.
    Exec("insert into ORGANIZATIONS (ORG_NO, ORG_NAME) values (1, 'Санаторий')");
    Exec("insert into PREFERENCES (PRE_NO, PRE_OUR_ORG_NO) values (1, 1)");
    ProfileCode = QStringLiteral("KARVHOME");
    auto f = Open();
    const QString text = BuildVihsReport(*f).ToText();
    EXPECT_TRUE(text.contains(QStringLiteral("ДЕТАЛЬНЫЙ ОТЧЕТ О ЗАСЕЛЕНИИ")));
    EXPECT_TRUE(text.contains(QStringLiteral("Санаторий")));
    EXPECT_TRUE(text.contains(QStringLiteral("За период с 01.03.2024 по: 31.03.2024")));
    EXPECT_TRUE(text.contains(QStringLiteral("Кузнецова Анна"))) << "the stay without operator";
    EXPECT_TRUE(text.contains(QStringLiteral("01.03.24")));
    EXPECT_TRUE(text.contains(QStringLiteral("Всего записей: 4")));
    // The same 5 days as in the form's counters, with one-day stays counted as 1.
    EXPECT_TRUE(text.contains(QStringLiteral("Общее проживание: 5 дней")));
    EXPECT_EQ(f->TitleP->text(), QStringLiteral("Общие показатели заселения"));

    GrantRights({OwnDivisionRight});
    auto own = Open();
    // Under this right the division filter is switched on and locked, so the user can neither
    // clear it nor pick another division.
    EXPECT_TRUE(own->DivCB->isChecked());
    EXPECT_FALSE(own->DivCB->isEnabled());
    EXPECT_FALSE(own->DivSelBtn->isEnabled());
}

TEST_P(VhssFormTest, ChartsFromTheDayFiguresAndTheirPrint)
{
    auto f = Open();
    QChart* chart = f->SvpChart->chart();
    ASSERT_EQ(chart->series().size(), 2);
    auto* bars = qobject_cast<QBarSeries*>(chart->series().at(0));
    ASSERT_NE(bars, nullptr);
    ASSERT_EQ(bars->barSets().size(), 1);
    EXPECT_EQ(bars->barSets().at(0)->label(), QStringLiteral("Количество проживающих"));
    // One bar for each day with residents: 1, 2, 3, 5, 10 and 11. Index 4 is therefore the 10th,
    // not the 4th.
    EXPECT_EQ(bars->barSets().at(0)->count(), 6);
    EXPECT_EQ(bars->barSets().at(0)->at(4), 2); // the 10th
    auto* line = qobject_cast<QLineSeries*>(chart->series().at(1));
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->name(), QStringLiteral("Среднее пребывание, дней"));
    ASSERT_EQ(line->count(), 12); // a step per day
    // Day i owns points 2i and 2i + 1, at x = i - 0.5 and i + 0.5, so the line runs flat across
    // the width of its bar. For the 10th, i = 4 gives points 8 and 9 at 3.5 and 4.5, both at the
    // average of 1.5.
    EXPECT_EQ(line->at(8), QPointF(3.5, 1.5));
    EXPECT_EQ(line->at(9), QPointF(4.5, 1.5));
    bool onRight = false;
    for (QAbstractAxis* a : line->attachedAxes())
        onRight = onRight || a->alignment() == Qt::AlignRight;
    EXPECT_TRUE(onRight);
    auto* dates = qobject_cast<QBarCategoryAxis*>(bars->attachedAxes().at(0));
    ASSERT_NE(dates, nullptr);
    EXPECT_EQ(dates->categories().first(), QStringLiteral("01.03.24"));
    EXPECT_EQ(dates->labelsAngle(), -90);
    // Residents are counted in whole steps: 0, 1, 2, 3 (no "0, 0, 1" of a fractional scale);
    // the days of the right axis keep the same grid lines.
    const auto axis = [chart](const char* name) -> QValueAxis* {
        for (QAbstractAxis* a : chart->axes(Qt::Vertical))
            if (a->objectName() == QLatin1String(name))
                return qobject_cast<QValueAxis*>(a);
        return nullptr;
    };
    QValueAxis* count = axis("CountAxis");
    QValueAxis* length = axis("LengthAxis");
    ASSERT_NE(count, nullptr);
    ASSERT_NE(length, nullptr);
    EXPECT_EQ(count->min(), 0);
    // The highest day has 2 residents and the scale goes one step above it; four ticks from 0 to 3
    // make each step exactly 1.
    EXPECT_EQ(count->max(), 3);
    EXPECT_EQ(count->tickCount(), 4);
    EXPECT_EQ(length->tickCount(), count->tickCount());
    auto* rooms = qobject_cast<QBarSeries*>(f->SvnChart->chart()->series().at(0));
    ASSERT_NE(rooms, nullptr);
    EXPECT_EQ(rooms->barSets().at(0)->label(), QStringLiteral("Количество помещений"));

    // Both charts on one landscape page; No to the question prints nothing.
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("charts.pdf"));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    // The answer must be queued before the click, which asks its question at once. With No the
    // call returns false and the output file isn't even created.
    Dialogs_.QueueAnswer(QMessageBox::No);
    EXPECT_FALSE(f->PrintSvdnItemClick(&printer));
    EXPECT_FALSE(QFile::exists(pdf));
    Dialogs_.QueueAnswer(QMessageBox::Yes);
    // The printer object still exists when the PDF is loaded below, so the click itself has to
    // finish the painting for the file to be complete.
    ASSERT_TRUE(f->PrintSvdnItemClick(&printer));
    QPdfDocument doc;
    ASSERT_EQ(doc.load(pdf), QPdfDocument::Error::None);
    EXPECT_EQ(doc.pageCount(), 1);
    const QSizeF page = doc.pagePointSize(0);
    EXPECT_GT(page.width(), page.height());
}

// The detailed list shows whole states, names and dates once its page is in sight, in the bold
// grid font that came while it was hidden; the address takes the rest.
TEST_P(VhssFormTest, ListShowsWholeStatesNamesAndDates)
{
    auto f = Open();
    f->resize(1366, 700);
    // Lets show() run the real layout and events without a window appearing on the screen.
    f->setAttribute(Qt::WA_DontShowOnScreen);
    f->show();
    QApplication::processEvents();
    QFont bold = f->VihGrid->font();
    bold.setBold(true);
    // Set while the list's page is still hidden, so widths measured earlier for the normal font
    // would be too narrow for the bold text.
    f->VihGrid->setFont(bold);
    f->VhssPC->setCurrentIndex(1);
    QApplication::processEvents();
    // A second pass for work that the first one leaves queued, so the widths are read after the
    // layout has settled.
    QApplication::processEvents();
    QTableView* g = f->VihGrid;
    const QFontMetrics fm(bold);
    // The samples are measured in the bold font, and a column has to be wider than its text, as
    // the cell needs some margin too.
    for (const auto& [field, text] : {std::pair{"VIS_PAT_NAME", QStringLiteral("ПРОЖИВАНИЕ")},
                                      std::pair{"PER_FULL_NAME", QStringLiteral("Кузнецова Анна")},
                                      std::pair{"VIS_DATE_FS", QStringLiteral("01.03.24")}})
        EXPECT_GT(g->columnWidth(f->TabVihQuery().FindFieldIndex(QLatin1String(field))),
                  fm.horizontalAdvance(text))
            << field;
    EXPECT_GE(g->columnWidth(f->TabVihQuery().FindFieldIndex(QStringLiteral("PER_ADDRESS1"))), 170);
}

KV_INSTANTIATE_ENGINES(VhssFormTest);
