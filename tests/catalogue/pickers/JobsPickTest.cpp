// The two services pickers: their statements on both engines, the selection list, and the
// dialogs walked through the registered picker functions.

#include "DiasFixture.h"
#include "catalogue/pickers/JobsSel.h"
#include "catalogue/pickers/JobsSelData.h"
#include "catalogue/pickers/JobsSet.h"
#include "core/lib/Pickers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>

namespace {

// Tests the two services pickers from the bottom up: first the statements built from a filter,
// then the selection list without a database, then the dialogs opened through the registered
// functions. The tests share three services: a crown with prices in two tariffs, a paste that is
// goods, and a header. Their codes A01, B02 and C00 fix the order of rows, on which the row
// numbers in the dialog tests depend.
class JobsPickTest : public TDiasTest
{
protected:
    void SetUp() override
    {
        TDiasTest::SetUp();
        if (HasFatalFailure())
            return;
        // Registering returns the picker set before, which TearDown registers again, so the
        // replacement lasts for one test only.
        FPrevSet = RegisterServiceSetPicker(RunServiceSetPicker);
        FPrevOne = RegisterServicePicker(RunServicePicker);
        // The first number of each price is the tariff and the second the cost, so the crown costs
        // 100 in tariff 1 and 150 in tariff 2.
        Crown = AddJob(QStringLiteral("A01"), QStringLiteral("Коронка"), JobKind::Service,
                       {{1, 100, 100}, {2, 150, 100}});
        // The name holds "%" and "_", which are wildcards in LIKE, so a search can show whether
        // they are taken literally.
        Paste = AddJob(QStringLiteral("B02"), QStringLiteral("Паста 50%_x"), JobKind::Goods,
                       {{1, 20, 100}});
        Head =
            AddJob(QStringLiteral("C00"), QStringLiteral("Раздел"), JobKind::Header, {{1, 0, 100}});
    }
    void TearDown() override
    {
        RegisterServiceSetPicker(FPrevSet);
        RegisterServicePicker(FPrevOne);
        TDiasTest::TearDown();
    }

    // JOB_DENOTE of each row of a services statement, with its price.
    QStringList Rows(const TPickJobsFilter& f)
    {
        // The statement and its parameter values are built apart and joined only when the query is
        // prepared, so a search text never has to be quoted.
        const TBuiltSql b = BuildPickJobsSql(f);
        TQuery q(Db());
        PrepareStatement(q, b.Sql, b.Params);
        QStringList out;
        for (q.Open(); !q.Eof(); q.Next())
            out << q.FieldByName(QStringLiteral("JOB_DENOTE")).AsString() + u'=' +
                       QString::number(q.FieldByName(QStringLiteral("JPR_COST")).AsFloat());
        return out;
    }

    qint64 Crown = 0, Paste = 0, Head = 0;

private:
    TServiceSetPicker FPrevSet;
    TServicePicker FPrevOne;
};

TEST_P(JobsPickTest, ServicesStatementFilters)
{
    const qint64 dia = AddDia(QStringLiteral("K02"), QStringLiteral("Кариес"));
    // A diagnosis without any linked service, to tell an empty standard from a filter that is not
    // applied.
    const qint64 empty = AddDia(QStringLiteral("K03"), QStringLiteral("Без стандарта"));
    AddJdi(dia, Paste);
    const qint64 group = AddGroup(0, QStringLiteral("1"), QStringLiteral("Ортопедия"));
    Member(group, Crown);

    struct TCase
    {
        const char* Name;
        // Changes only the fields the case is about; the rest keep the defaults of a new filter.
        std::function<void(TPickJobsFilter&)> Set;
        QStringList Expected;
    };
    // The default filter sets no tariff, so the crown is listed twice, once for each price. The
    // code search for "0" also finds all rows, since A01, B02 and C00 each contain that digit.
    const QList<TCase> cases{
        {"every tariff lists each price",
         [](TPickJobsFilter&) {},
         {"A01=100", "A01=150", "B02=20", "C00=0"}},
        {"one tariff", [](TPickJobsFilter& f) { f.TariffNo = 2; }, {"A01=150"}},
        {"by standard",
         [&](TPickJobsFilter& f) {
             // Only the paste is linked to this diagnosis, so the crown and the header drop out.
             f.ByStandard = true;
             f.DiagnosisNo = dia;
         },
         {"B02=20"}},
        {"standard without rows",
         [&](TPickJobsFilter& f) {
             // A standard without services gives no rows; it does not fall back to the full list.
             f.ByStandard = true;
             f.DiagnosisNo = empty;
         },
         {}},
        {"standard without a diagnosis", [](TPickJobsFilter& f) { f.ByStandard = true; }, {}},
        {"by group",
         [&](TPickJobsFilter& f) {
             f.ByGroup = true;
             f.GroupNo = group;
             // The tariff is set as well, or the crown would come back with both of its prices.
             f.TariffNo = 1;
         },
         {"A01=100"}},
        {"by code",
         [](TPickJobsFilter& f) { f.Text = QStringLiteral("0"); },
         {"A01=100", "A01=150", "B02=20", "C00=0"}},
        {"by name, case ignored, wildcards literal",
         [](TPickJobsFilter& f) {
             f.Mode = TPickSearchMode::ByName;
             // Written in lower case and cut short, so it matches as a part of the name. If "%"
             // and "_" acted as wildcards the paste would still match, so the row shows that
             // escaping them does not lose it.
             f.Text = QStringLiteral("паста 50%_");
         },
         {"B02=20"}},
        {"a quote is only text",
         [](TPickJobsFilter& f) {
             f.Mode = TPickSearchMode::ByName;
             // Would close the condition and match every row if it were pasted into the statement;
             // as a bound value it matches no name.
             f.Text = QStringLiteral("x') or (1=1");
         },
         {}},
        {"mode * ignores the text",
         [](TPickJobsFilter& f) {
             f.Mode = TPickSearchMode::All;
             f.Text = QStringLiteral("zzz");
             f.TariffNo = 1;
         },
         {"A01=100", "B02=20", "C00=0"}},
        {"single picker: no kind box lists every kind",
         [](TPickJobsFilter& f) {
             f.Single = true;
             f.TariffNo = 1;
         },
         {"A01=100", "B02=20", "C00=0"}},
        {"single picker: goods and headers",
         [](TPickJobsFilter& f) {
             f.Single = true;
             f.TariffNo = 1;
             // Keeps the paste and the header, and drops the crown because it is a service.
             f.Goods = true;
         },
         {"B02=20", "C00=0"}},
    };
    for (const TCase& c : cases) {
        // A new filter for each case, so that nothing set by one case reaches the next.
        TPickJobsFilter f;
        f.Now = QDateTime::currentDateTime();
        c.Set(f);
        EXPECT_EQ(Rows(f), c.Expected) << c.Name;
    }
}

TEST_P(JobsPickTest, DivisionAndRoomFilters)
{
    // The pairs name a division and one that belongs to it: division 1 covers itself and 2, while
    // 2 covers only itself.
    Exec("insert into DIVINDEX (DVI_MAS_NO, DVI_DET_NO) values (1, 1), (1, 2), (2, 2)");
    // The paste is the only service given a division and a room, so it alone can pass those two
    // filters.
    Exec("update JOBS set JOB_DIV_NO = 2, JOB_CAB_NO = 7 where JOB_NO = :J",
         {{QStringLiteral("J"), Paste}});
    const qint64 group = AddGroup(0, QStringLiteral("1"), QStringLiteral("Гигиена"));
    Member(group, Crown);
    TPickJobsFilter f;
    f.TariffNo = 1;
    f.Now = QDateTime::currentDateTime();
    f.ByDiv = true;
    f.DivNo = 1;
    EXPECT_EQ(Rows(f), QStringList{"B02=20"}); // the sub-division's service
    // Without sub-divisions only services of division 1 itself count, and there are none.
    f.WithChildren = false;
    EXPECT_EQ(Rows(f), QStringList{});
    f.ByDiv = false;
    f.ByRoom = true;
    f.RoomNo = 7;
    EXPECT_EQ(Rows(f), QStringList{"B02=20"});
    // In a group the set picker drops both; the single picker keeps the room.
    f.ByDiv = true;
    // The room filter is still on from the step above. The crown is in neither the division nor
    // the room, so its appearance shows that the group replaces both filters.
    f.ByGroup = true;
    f.GroupNo = group;
    EXPECT_EQ(Rows(f), QStringList{"A01=100"});
    // The same filter for the single picker still asks for room 7. The crown, the group's only
    // member, is not in it, so nothing is left.
    f.Single = true;
    EXPECT_EQ(Rows(f), QStringList{});
}

TEST_P(JobsPickTest, OnlyValidHidesExpiredServices)
{
    // Only the paste gets an end date, long past; the crown and the header have none and stay
    // listed.
    Exec("update JOBS set JOB_VALID = :D where JOB_NO = :J",
         {{QStringLiteral("D"), QDateTime(QDate(2001, 1, 1), QTime(0, 0))},
          {QStringLiteral("J"), Paste}});
    TPickJobsFilter f;
    f.TariffNo = 1;
    f.Now = QDateTime::currentDateTime();
    EXPECT_EQ(Rows(f), (QStringList{"A01=100", "C00=0"}));
    // The first check left this switch alone, so hiding expired services is the default.
    f.OnlyValid = false;
    EXPECT_EQ(Rows(f), (QStringList{"A01=100", "B02=20", "C00=0"}));
}

TEST(JobSelectionTest, RowsAddReuseAndRemove)
{
    TJobSelection s;
    s.Add(QStringLiteral("A"), QStringLiteral("Коронка"), 10);
    EXPECT_EQ(s.Count(), 1); // the empty first row is reused
    s.Add(QStringLiteral("A"), QStringLiteral("Коронка"), 10);
    EXPECT_EQ(s.Count(), 2); // the same service twice gives two rows
    // Two calls on row 0: the first removes one of the two rows, the second meets the last row and
    // only empties it. The list is thus never without a row.
    s.Remove(0);
    s.Remove(0);
    ASSERT_EQ(s.Count(), 1); // the only row is cleared, not removed
    EXPECT_TRUE(s.Rows()[0].Name.isEmpty());
    EXPECT_EQ(s.Rows()[0].JobNo, 0);
    s.Remove(5); // out of range: nothing
    EXPECT_EQ(s.Count(), 1);
}

TEST(JobSelectionTest, QuantitiesAsTyped)
{
    TJobSelection s;
    s.Add(QStringLiteral("A"), QStringLiteral("Коронка"), 10);
    s.Add(QStringLiteral("B"), QStringLiteral("Паста"), 11);
    // A comma is taken as the decimal sign, so "2,5" becomes 2.5.
    s.Row(0).Quantity = QStringLiteral("2,5");
    s.Row(1).Quantity = QString();
    QList<TServiceSetRow> rows;
    int bad = 0;
    ASSERT_TRUE(s.ToResult(rows, bad));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_DOUBLE_EQ(rows[0].Quantity, 2.5);
    EXPECT_DOUBLE_EQ(rows[1].Quantity, 0); // empty: 0, which callers skip
    // Words and negative numbers are refused, and so are "nan" and "inf", which a plain text to
    // number conversion may accept.
    for (const char* typed : {"два", "-1", "nan", "inf", "-inf", "Infinity"}) {
        s.Row(1).Quantity = QString::fromUtf8(typed);
        // Starts with one row, so a failed conversion that cleared or filled the list would change
        // its size.
        QList<TServiceSetRow> kept{TServiceSetRow{}};
        EXPECT_FALSE(s.ToResult(kept, bad)) << typed;
        // The bad row is numbered from 1: the quantity at index 1 is reported as 2.
        EXPECT_EQ(bad, 2);
        EXPECT_EQ(kept.size(), 1); // untouched
    }
}

TEST_P(JobsPickTest, SetPickerReturnsTheListWithTypedQuantities)
{
    QString caption;
    Runner.Queue([&](QDialog* d) {
        auto* f = qobject_cast<TJobsSetForm*>(d);
        EXPECT_NE(f, nullptr);
        f->ModeCB->setCurrentIndex(2); // "*"
        EXPECT_EQ(f->JobsGrid->rowCount(), 3);
        // Crown and the paste, in that selection order; Crown again by double click.
        f->JobsGrid->selectRow(1);
        // The Select flag adds row 0 to the selection; setCurrentCell without flags would drop row
        // 1. The paste is therefore selected first and the crown second, and the result keeps that
        // order.
        f->JobsGrid->setCurrentCell(0, 0, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        f->AddSelected();
        f->JobsGrid->clearSelection();
        f->JobsGrid->setCurrentCell(0, 0);
        // Raised by hand as a double click would do; the crown is now in the list a second time,
        // as row 2.
        f->JobsGrid->cellDoubleClicked(0, 0);
        EXPECT_EQ(f->SelGrid->rowCount(), 3);
        f->SelGrid->setCurrentCell(1, 2);
        f->SelGrid->item(1, 2)->setText(QStringLiteral("3"));
        EXPECT_EQ(f->CellMemo->toPlainText(), QStringLiteral("3")); // the memo follows the edit
        // A word in place of a number makes OK refuse and show one message, which is the single
        // text counted at the end.
        f->SelGrid->item(0, 2)->setText(QStringLiteral("много"));
        f->OKBtn->click(); // refused: the dialog stays open
        EXPECT_EQ(f->result(), 0);
        f->SelGrid->item(0, 2)->setText(QStringLiteral("2"));
        // Makes the second crown current, so DelBtn removes that row and leaves the paste with 2
        // and the crown with 3.
        f->SelGrid->setCurrentCell(2, 1);
        f->DelBtn->click();
        f->OKBtn->click();
        return 0;
    });
    QList<TServiceSetRow> rows;
    // The request holds the tariff first and the diagnosis last; 0 means no diagnosis.
    ASSERT_TRUE(PickServiceSet({1, QString(), 0}, rows));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].Name, QStringLiteral("Паста 50%_x"));
    EXPECT_DOUBLE_EQ(rows[0].Quantity, 2);
    EXPECT_EQ(qint64(rows[1].JobNo), Crown);
    EXPECT_DOUBLE_EQ(rows[1].Quantity, 3);
    EXPECT_EQ(Dialogs_.ShownTexts().size(), 1); // the bad quantity
}

TEST_P(JobsPickTest, SetPickerStandardAndGroupExcludeEachOther)
{
    const qint64 dia = AddDia(QStringLiteral("K02"), QStringLiteral("Кариес"));
    AddJdi(dia, Paste);
    // Granted before the picker opens, because the form reads the right when it sets its boxes.
    Rights << 100008;
    Runner.Queue([&](QDialog* d) {
        auto* f = qobject_cast<TJobsSetForm*>(d);
        EXPECT_TRUE(f->ByStdChk->isChecked()); // the right ticks it
        EXPECT_EQ(f->DiaE->text(), QStringLiteral("Кариес"));
        f->ModeCB->setCurrentIndex(2);
        // The paste is the only service in the diagnosis's standard, so mode "*" lists one row and
        // not three.
        EXPECT_EQ(f->JobsGrid->rowCount(), 1);
        f->ByGroupChk->setChecked(true);
        EXPECT_FALSE(f->ByStdChk->isChecked());
        EXPECT_TRUE(f->DiaE->text().isEmpty());
        // Ticking the standard again also brings the diagnosis back, as the list returns to the
        // one linked service.
        f->ByStdChk->setChecked(true);
        EXPECT_FALSE(f->ByGroupChk->isChecked());
        EXPECT_EQ(f->JobsGrid->rowCount(), 1);
        f->CancelBtn->click();
        return 0;
    });
    QList<TServiceSetRow> rows{
        TServiceSetRow{QStringLiteral("X"), QStringLiteral("прежнее"), 1, 5}};
    EXPECT_FALSE(PickServiceSet({1, QString(), double(dia)}, rows));
    ASSERT_EQ(rows.size(), 1); // a cancelled picker keeps what the caller held
    EXPECT_EQ(rows[0].Name, QStringLiteral("прежнее"));
}

// The right alone does not tick the standard box: without a diagnosis the standard would list
// nothing, so the picker opens on the full list.
TEST_P(JobsPickTest, SetPickerWithoutADiagnosisListsEveryServiceEvenWithTheStandardRight)
{
    Rights << 100008;
    Runner.Queue([&](QDialog* d) {
        auto* f = qobject_cast<TJobsSetForm*>(d);
        EXPECT_FALSE(f->ByStdChk->isChecked());
        EXPECT_TRUE(f->DiaE->text().isEmpty());
        EXPECT_GE(f->JobsGrid->rowCount(), 2);
        f->CancelBtn->click();
        return 0;
    });
    QList<TServiceSetRow> rows;
    EXPECT_FALSE(PickServiceSet({1, QString(), 0}, rows));
}

TEST_P(JobsPickTest, GroupTreeWalksDownAndBackUp)
{
    const qint64 top = AddGroup(0, QStringLiteral("1"), QStringLiteral("Ортопедия"));
    AddGroup(0, QStringLiteral("2"), QStringLiteral("Терапия"));
    const qint64 sub = AddGroup(top, QStringLiteral("11"), QStringLiteral("Коронки"));
    Member(sub, Crown);
    Runner.Queue([&](QDialog* d) {
        auto* f = qobject_cast<TJobsSelForm*>(d);
        EXPECT_EQ(f->GroupsGrid->rowCount(), 2); // the top level only
        // The "+" marks a group that has groups below it; the first one has "Коронки".
        EXPECT_EQ(f->GroupsGrid->item(0, 0)->text(), QStringLiteral("+"));
        f->WalkGroup(0);
        EXPECT_EQ(f->GroupsGrid->rowCount(), 2); // "[..]" and the child
        // EXPECT does not stop the handler, and item() returns null for a missing row, so the
        // handler leaves before the cells are read.
        if (f->GroupsGrid->rowCount() != 2)
            return 2;
        EXPECT_EQ(f->GroupsGrid->item(0, 1)->text(), QStringLiteral("[..]"));
        // Moving to the child is enough to fill the path and the services; WalkGroup is needed
        // only to change the level.
        f->GroupsGrid->setCurrentCell(1, 1);
        EXPECT_TRUE(f->PathL->text().endsWith(QStringLiteral("Ортопедия > Коронки")));
        EXPECT_EQ(f->JobsGrid->rowCount(), 1); // "По группе:" is ticked in the single picker
        // Row 0 is now "[..]", so the same call that went down goes back up to level 0.
        f->WalkGroup(0);
        EXPECT_EQ(f->Nav.Level, 0);
        EXPECT_EQ(f->GroupsGrid->rowCount(), 2);
        f->CancelBtn->click();
        return 0;
    });
    TServicePick pick;
    EXPECT_FALSE(PickService(1, pick));
}

TEST_P(JobsPickTest, SinglePickerReturnsTheClickedRowOrKeepsTheValue)
{
    Runner.Queue([&](QDialog* d) {
        auto* f = qobject_cast<TJobsSelForm*>(d);
        // The group box starts ticked and no groups are stored here, so it is cleared to let the
        // search see all services.
        f->ByGroupChk->setChecked(false);
        f->ModeCB->setCurrentIndex(1);
        f->SearchE->setText(QStringLiteral("корон"));
        // The caption carries the number of rows found, here the crown alone.
        EXPECT_EQ(f->JobsCaptionL->text(), QStringLiteral("Услуги / товары - 1"));
        f->JobsGrid->setCurrentCell(0, 1);
        // A click on a cell chooses the row and closes the picker, so OK is not needed.
        f->JobsGrid->cellClicked(0, 1);
        return 0;
    });
    TServicePick pick;
    // Tariff 2 is asked for, so the crown comes back with its cost of 150 and not 100.
    ASSERT_TRUE(PickService(2, pick));
    EXPECT_EQ(qint64(pick.JobNo), Crown);
    EXPECT_DOUBLE_EQ(pick.Cost, 150);
    EXPECT_EQ(pick.CurDenote, QStringLiteral("руб"));
    EXPECT_DOUBLE_EQ(pick.CurRateUsd, 1);

    Runner.Queue([](QDialog* d) {
        auto* f = qobject_cast<TJobsSelForm*>(d);
        f->SearchE->setText(QStringLiteral("нет такой"));
        f->OKBtn->click(); // nothing to choose: stays open
        EXPECT_EQ(f->result(), 0);
        return 2;
    });
    EXPECT_FALSE(PickService(2, pick));
    // The pick still holds the crown from the first round, so a picker left without a choice does
    // not clear it.
    EXPECT_EQ(qint64(pick.JobNo), Crown);
}

} // namespace

KV_INSTANTIATE_ENGINES(JobsPickTest);
