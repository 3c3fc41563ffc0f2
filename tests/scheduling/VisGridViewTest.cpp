// The booking grids for a registrar with the read-only right: a visit opens to be looked at.
// And the days grid's sort menu.
#include "VisFixture.h"

#include "scheduling/VisForm.h"
#include "scheduling/grids/VisDayForm.h"

#include <QAction>
#include <QDateEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>

namespace {

// Both tests build their times on this one date, so the reception, the visits and the dates set in
// the forms all agree.
const QDate Day(2023, 3, 14);

QDateTime At(int h, int m)
{
    return QDateTime(Day, QTime(h, m));
}

} // namespace

class VisGridViewTest : public TVisTest
{
protected:
    void SetUp() override
    {
        TVisTest::SetUp();
        // A fatal assertion inside a helper leaves only that helper; the macro makes SetUp stop
        // too, before the inserts reach absent tables.
        ASSERT_NO_FATAL_FAILURE(CreateTables({"ORGANIZATIONS", "POSITIONS", "DATES"}));
        Exec("insert into OPTIONS (OPT_NO, OPT_USE_NO, OPT_VISDAY_STA, OPT_VISDAY_FIN, "
             "OPT_VISDAY_STE, OPT_PMT_NO) values (1, 1, '09:00', '19:00', '40', 1)");
        // The 09:00 to 18:00 reception covers the visits both tests add, at 09:00 and at 10:00.
        Exec("insert into RECEPTIONS (RCP_NO, RCP_DOC_NO, RCP_CAB_NO, RCP_CAC_NO, RCP_STA, "
             "RCP_FIN) values (1, 20, 30, 0, :S, :F)",
             {{"S", At(9, 0)}, {"F", At(18, 0)}});
        // Both ends count, giving 31 rows from 14 March to 13 April; the empty time makes each
        // value midnight.
        for (int d = 0; d <= 30; ++d)
            Exec("insert into DATES (DAT_DATE) values (:D)",
                 {{"D", QDateTime(Day.addDays(d), {})}});
        ProfileCode = QStringLiteral("KARVELIN");
        RegisterVisitEditor(QStringLiteral("TVisForm"), EditorOf<TVisForm>());
    }
    void TearDown() override
    {
        // Undoes the registration from SetUp while the base fixture is still up.
        RegisterVisitEditor(QStringLiteral("TVisForm"), {});
        TVisTest::TearDown();
    }
    double Visit(const QDateTime& s, const QDateTime& f)
    {
        // The payment number is set by a separate update and equals the OPT_PMT_NO stored in
        // SetUp.
        const double key = AddVisit(100, 11, s, f);
        Exec("update VISITS set VIS_PMT_NO = 1 where VIS_NO = :No", {{"No", key}});
        return key;
    }
};

// "Просмотр" (and a double click) opens the visit in the booking dialog with OK disabled; nothing
// is stored whatever the dialog answers, and an empty cell gives no new record.
TEST_P(VisGridViewTest, ReadOnlyRegistrarViewsTheVisitWithOkDisabled)
{
    const double v = Visit(At(9, 0), At(9, 40));
    GrantRights({VisReadOnlyRight});
    TVisDayForm form(nullptr, Db());
    form.DateE->setDate(Day);
    form.InitRefreshCells();
    EXPECT_EQ(form.UpdItem->text(), QStringLiteral("&Просмотр"));
    EXPECT_TRUE(form.UpdItem->isEnabled());
    EXPECT_FALSE(form.InsItem->isEnabled());
    // Rows are looked up by the reception's RCP_DOC_NO, 20. A missing key gives -1, which the next
    // assertion stops before it is used as a row.
    const int row = int(form.Book().RowKeys.indexOf(QStringLiteral("20")));
    ASSERT_GT(row, 0);
    form.SelectCell(1, row);
    ASSERT_EQ(form.Book().SelVisNo, v);
    // Queued before the click, since the handler runs while the dialog is being shown. It edits
    // the notes and returns 1, the value of QDialog::Accepted, so the zero count below holds even
    // for an accepted dialog.
    Runner.Queue([](QDialog* d) {
        EXPECT_EQ(d->objectName(), QStringLiteral("VisForm"));
        EXPECT_FALSE(d->findChild<QPushButton*>(QStringLiteral("OKBtn"))->isEnabled());
        static_cast<TVisForm*>(d)->NotesE->setPlainText(QStringLiteral("Чужая правка"));
        return 1;
    });
    EXPECT_FALSE(form.UpdateItemClick());
    EXPECT_EQ(Runner.Shown(), 1);
    EXPECT_EQ(Count("select count(*) from VISITS where VIS_NOTES is not null"), 0);
    EXPECT_FALSE(Db()->InTransaction());
    // The only visit sits in column 1, so this cell is empty; Shown staying at 1 proves that no
    // second dialog opened.
    form.SelectCell(6, row);
    EXPECT_FALSE(form.UpdateItemClick());
    EXPECT_EQ(Runner.Shown(), 1);
    EXPECT_EQ(Count("select count(*) from VISITS"), 1);
}

// The days grid has the day grid's "Сортировать" menu; its rows are dates, so each item refreshes.
TEST_P(VisGridViewTest, DaysGridSortMenuRefreshes)
{
    // Matches the reception's RCP_DOC_NO and is set before the form is built.
    MainState().UserPerNo = 20;
    TVisDaysForm form(nullptr, Db());
    form.DateSE->setDate(Day);
    form.DateFE->setDate(Day.addDays(6));
    form.InitRefreshCells();
    QMenu* sort = nullptr;
    for (QAction* a : form.VisG->actions())
        if (a->menu() && a->text() == QStringLiteral("Сортировать"))
            sort = a->menu();
    ASSERT_NE(sort, nullptr);
    QStringList items;
    for (QAction* a : sort->actions())
        items << a->text();
    EXPECT_EQ(items,
              (QStringList{QStringLiteral(" По подразделениям"), QStringLiteral(" По должностям"),
                           QStringLiteral(" По кабинетам"), QStringLiteral(" По фамилии")}));
    EXPECT_EQ(form.Book().Visits.size(), 0u);
    // Inserted behind the form's back after it loaded zero visits, so the count can reach 1 only
    // if the triggered item reloads. 14 March lies within the form's 14 to 20 March range.
    Visit(At(10, 0), At(10, 40));
    sort->actions().last()->trigger();
    EXPECT_EQ(form.Book().Visits.size(), 1u);
}

KV_INSTANTIATE_ENGINES(VisGridViewTest);
