// The lot pickers: their statements on both engines, the expiry highlight, and the store picker
// driven as a window.
#include "warehouse/lots/ParSel.h"
#include "OrphanRows.h"
#include "StockFixture.h"
#include "TestSql.h"
#include "TestUi.h"
#include "core/db/Query.h"
#include "core/ui/ModalRunner.h"
#include "core/ui/PickDate.h"
#include "schema/ProgramIndexes.h"
#include "warehouse/ledger/StockLine.h"
#include "warehouse/lots/ParEdit.h"
#include "warehouse/lots/ParSelSql.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStyledItemDelegate>
#include <QTableView>

#include <algorithm>
#include <map>

namespace {

class TParSel : public TStockTest
{
protected:
    void SetUp() override
    {
        TStockTest::SetUp();
        if (HasFatalFailure())
            return;
        Bandage = AddStuff(QStringLiteral("Бинт 100%"), 0, 100, QStringLiteral("Б-1"));
        Gloves = AddStuff(QStringLiteral("Перчатки"), 0, 100, QStringLiteral("П-2"));
        Received = AddLot(Bandage, 11, 5);   // 10 in, 4 issued to room 31, 1 consumed there
        Empty = AddLot(Bandage, 11, 6);      // no lines
        Hidden = AddLot(Gloves, 11, 7, 121); // the hidden payment form
        Other = AddLot(Gloves, 12, 8);       // another store, used up in room 31
        AddLine(Bandage, Received, 10, QVariant(), QVariant());
        AddLine(Bandage, Received, QVariant(), 4, QVariant(), 11, 31);
        AddLine(Bandage, Received, QVariant(), QVariant(), 1, 11, 31);
        AddLine(Gloves, Hidden, 3, QVariant(), QVariant());
        AddLine(Gloves, Other, QVariant(), 2, QVariant(), 12, 31);
        AddLine(Gloves, Other, QVariant(), QVariant(), 2, 12, 31);
        BreaksInvariant(TInvariant::Stock, "lot Other is issued to room 31 from a store that never "
                                           "received it: the pickers' filters are under test");
    }

    QStringList Lots(const TStockSql& b)
    {
        return StatementColumn(Db(), b.Sql, b.Params, QStringLiteral("PAR_NO"));
    }
    static QString S(qint64 n) { return QString::number(n); }

    qint64 Bandage = 0, Gloves = 0, Received = 0, Empty = 0, Hidden = 0, Other = 0;
};

TEST_P(TParSel, StorePickerStatement)
{
    TParSelFilter f;
    // Without right 100000 the hidden payment form stays out even when asked for.
    f.ShowHidden = true;
    EXPECT_EQ(Lots(BuildParSelSql(f)), (QStringList{S(Received), S(Empty), S(Other)}));
    Rights = {StockRights::SeeHiddenPayment};
    EXPECT_EQ(Lots(BuildParSelSql(f)), (QStringList{S(Received), S(Empty), S(Hidden), S(Other)}));
    f.ShowHidden = false;
    EXPECT_EQ(Lots(BuildParSelSql(f)).size(), 3);

    // Store and material, lot number, search by code and by name (a "%" typed is a character).
    f.ByDiv = true;
    f.DivNo = 11;
    f.ByStf = true;
    f.StfNo = Bandage;
    EXPECT_EQ(Lots(BuildParSelSql(f)), (QStringList{S(Received), S(Empty)}));
    f.ParNoText = S(Empty);
    EXPECT_EQ(Lots(BuildParSelSql(f)), (QStringList{S(Empty)}));
    f.ParNoText = QStringLiteral("12 or 1=1");
    EXPECT_EQ(Lots(BuildParSelSql(f)).size(), 2) << "an unparsable number adds no condition";
    f = TParSelFilter{};
    f.SearchText = QStringLiteral("0%");
    EXPECT_EQ(Lots(BuildParSelSql(f)), (QStringList{S(Received), S(Empty)}));
    f.SearchText = QStringLiteral("_");
    EXPECT_TRUE(Lots(BuildParSelSql(f)).isEmpty());
    f.SearchMode = TLotSearchMode::Code;
    f.SearchText = QStringLiteral("п-");
    EXPECT_EQ(Lots(BuildParSelSql(f)), (QStringList{S(Other)}));

    // Balances: a lot without lines has empty sums and a zero balance.
    TQuery q(Db());
    const TStockSql all = BuildParSelSql(TParSelFilter{});
    PrepareStatement(q, all.Sql, all.Params);
    q.Open();
    ASSERT_TRUE(q.Locate(QStringLiteral("PAR_NO"), Received));
    EXPECT_DOUBLE_EQ(q.FieldByName(QStringLiteral("SUMDEBGIV")).AsFloat(), 6);
    EXPECT_DOUBLE_EQ(q.FieldByName(QStringLiteral("SUMGIVKRE")).AsFloat(), 3);
    ASSERT_TRUE(q.Locate(QStringLiteral("PAR_NO"), Empty));
    EXPECT_TRUE(q.FieldByName(QStringLiteral("SUMDEB")).IsNull());
    EXPECT_DOUBLE_EQ(q.FieldByName(QStringLiteral("SUMDEBGIV")).AsFloat(), 0);

    // The order by the on-hand balance, descending.
    TParSelFilter sorted;
    sorted.Sort = QStringLiteral("SumGivKre");
    sorted.Descending = true;
    EXPECT_EQ(Lots(BuildParSelSql(sorted)).first(), S(Received));
}

// The lot list (the store picker unfiltered and the stock module's "all lots") against the
// ledger's own sums of each lot over every kind of line: receipts, issues to a room, consumption
// and write-off, a return to the supplier and a move out (negative receipts), a return from a
// room (a negative issue), fractions, empty sides, a lot without lines and one of the hidden
// payment form; two materials of one name, whose lots sort by lot number across them. The list
// is read as the picker reads it (by its key, in pages) and as a whole.
TEST_P(TParSel, LotListBalancesAreTheLedgerSumsInNameOrder)
{
    Rights = {StockRights::SeeHiddenPayment};
    const qint64 syringeA = AddStuff(QStringLiteral("Шприц 5 мл"));
    const qint64 syringeB = AddStuff(QStringLiteral("Шприц 5 мл"));
    const qint64 a2 = AddLot(syringeB, 11, 3); // lot numbers interleave over the two materials
    const qint64 a1 = AddLot(syringeA, 12, 3);
    const qint64 b1 = AddLot(syringeB, 12, 4);
    const qint64 a3 = AddLot(syringeA, 11, 5, 121);
    const QVariant none;
    AddLine(syringeB, a2, 100, none, none);          // receipt
    AddLine(syringeB, a2, -20, none, none);          // returned to the supplier
    AddLine(syringeB, a2, none, 30, none, 11, 31);   // issued to a room
    AddLine(syringeB, a2, none, -5, none, 11, 31);   // returned from the room
    AddLine(syringeB, a2, none, none, 12.5, 11, 31); // consumed
    AddLine(syringeB, a2, none, 7, 7);               // written off from the store
    AddLine(syringeA, a1, 40, none, none, 12);
    AddLine(syringeA, a1, -15, none, none, 12); // moved out to another store
    AddLine(syringeA, a1, 0.25, 0.25, none, 12);
    AddLine(syringeB, b1, none, 2, 1, 12, 32); // issued with no receipt yet
    AddLine(syringeA, a3, 9, none, none);
    AddLine(syringeA, 0, none, none, 3, 11, 31); // a course line without a lot

    // Each lot's sums straight from the ledger.
    struct TSums
    {
        QVariant Deb, Giv, Kre;
        double Store = 0, OnHand = 0, Total = 0;
    };
    std::map<qint64, TSums> ledger;
    {
        TQuery q(Db());
        q.SetSql(QStringLiteral("select OSF_PAR_NO, SUM(OSF_STF_DEB) D, SUM(OSF_STF_GIV) G, "
                                "SUM(OSF_STF_KRE) K, %1 S, %2 H, %3 T from ORDSTF where "
                                "OSF_PAR_NO is not null group by OSF_PAR_NO")
                     .arg(StockBalance::Store(), StockBalance::OnHand(), StockBalance::Total()));
        for (q.Open(); !q.Eof(); q.Next())
            ledger[qint64(q.Fields(0).AsFloat())] = {q.Fields(1).Value(),   q.Fields(2).Value(),
                                                     q.Fields(3).Value(),   q.Fields(4).AsFloat(),
                                                     q.Fields(5).AsFloat(), q.Fields(6).AsFloat()};
    }
    ASSERT_EQ(ledger.size(), 7u);

    TParSelFilter all;
    all.ShowHidden = true;
    const TStockSql sql = BuildParSelSql(all);
    const QList<qint64> order{Received, Empty, Hidden, Other, a2, a1, b1, a3};
    for (const bool byKey : {true, false}) {
        SCOPED_TRACE(byKey ? "read by the lot key" : "read as a whole");
        TQuery q(Db());
        if (byKey)
            q.SetUniqueKey({QStringLiteral("PAR_NO")});
        PrepareStatement(q, sql.Sql, sql.Params);
        QList<qint64> listed;
        for (q.Open(); !q.Eof(); q.Next()) {
            const qint64 lot = qint64(q.FieldByName(QStringLiteral("PAR_NO")).AsFloat());
            listed << lot;
            SCOPED_TRACE(lot);
            const auto it = ledger.find(lot);
            const TSums sums = it != ledger.end() ? it->second : TSums{};
            const auto same = [&](const char* field, const QVariant& want) {
                const QVariant got = q.FieldByName(QLatin1String(field)).Value();
                EXPECT_EQ(got.isNull(), want.isNull()) << field;
                EXPECT_NEAR(got.toDouble(), want.toDouble(), 1e-9) << field;
            };
            same("SUMDEB", sums.Deb);
            same("SUMGIV", sums.Giv);
            same("SUMKRE", sums.Kre);
            same("SUMDEBGIV", sums.Store);
            same("SUMGIVKRE", sums.OnHand);
            same("SUMDEBKRE", sums.Total);
        }
        EXPECT_EQ(listed, order);
    }
    // Spot values, so that the ledger's side agrees with what a storekeeper counts.
    EXPECT_DOUBLE_EQ(ledger[a2].Store, 80 - 25 - 7);
    EXPECT_DOUBLE_EQ(ledger[a2].OnHand, 25 + 7 - 12.5 - 7);
    EXPECT_DOUBLE_EQ(ledger[b1].Store, -2);

    // A lot number and the other orders list the same lots.
    TParSelFilter one = all;
    one.ParNoText = QString::number(a1);
    EXPECT_EQ(Lots(BuildParSelSql(one)), QStringList{S(a1)});
    TParSelFilter byNumber = all;
    byNumber.Sort = QStringLiteral("PAR_NO");
    QStringList sorted;
    for (qint64 lot : order)
        sorted << S(lot);
    std::sort(sorted.begin(), sorted.end(),
              [](const QString& x, const QString& y) { return x.toLongLong() < y.toLongLong(); });
    EXPECT_EQ(Lots(BuildParSelSql(byNumber)), sorted);
}

// The unfiltered lot list walks the materials' name index and gives its first rows without
// working out every lot's sums for a sort of the whole list.
TEST_P(TParSel, LotListReadsTheNameOrderFromAnIndex)
{
    if (Db()->Engine() != TEngine::SQLite)
        return; // PostgreSQL chooses by its statistics
    // The index comes with the program's schema (the fixture makes its tables alone).
    Db()->Exec(ProgramIndexSql(QStringLiteral("IND_STUFF_NAME"), Db()->Engine()));
    const TStockSql sql = BuildParSelSql(TParSelFilter{});
    const QString plan = StatementColumn(Db(), QStringLiteral("explain query plan ") + sql.Sql,
                                         sql.Params, QStringLiteral("detail"))
                             .join(u'\n');
    EXPECT_TRUE(plan.contains(QStringLiteral("INDEX IND_STUFF_NAME"))) << plan.toStdString();
    EXPECT_FALSE(plan.contains(QStringLiteral("TEMP B-TREE FOR ORDER BY"))) << plan.toStdString();
}

TEST_P(TParSel, RoomPickerStatement)
{
    TParCabSelFilter f;
    f.CabNo = 31;
    // Positive only: the used-up lot is not listed; the lot without lines never is.
    EXPECT_EQ(Lots(BuildParCabSelSql(f)), (QStringList{S(Received)}));
    f.PositiveOnly = false;
    EXPECT_EQ(Lots(BuildParCabSelSql(f)), (QStringList{S(Received), S(Other)}));
    f.SearchMode = TCabSearchMode::ParNo;
    f.SearchText = S(Other);
    EXPECT_EQ(Lots(BuildParCabSelSql(f)), (QStringList{S(Other)}));
    f.SearchText = QStringLiteral("x");
    EXPECT_EQ(Lots(BuildParCabSelSql(f)).size(), 2);
    // The hidden payment form of the lines: listed exactly with right 100000 (the "+" box of
    // this picker takes no part in its list).
    AddLine(Gloves, Hidden, QVariant(), 1, QVariant(), 11, 31, 0, 121);
    f = TParCabSelFilter{};
    f.CabNo = 31;
    EXPECT_EQ(Lots(BuildParCabSelSql(f)), (QStringList{S(Received)}));
    Rights = {StockRights::SeeHiddenPayment};
    EXPECT_EQ(Lots(BuildParCabSelSql(f)), (QStringList{S(Received), S(Hidden)}));
}

TEST(ParSelExpiry, HighlightsWithinTheDays)
{
    const QDate today(2026, 5, 10);
    EXPECT_TRUE(ExpiryHighlighted(today, today, 0));
    EXPECT_TRUE(ExpiryHighlighted(today.addDays(3), today, 3));
    EXPECT_FALSE(ExpiryHighlighted(today.addDays(4), today, 3));
    EXPECT_TRUE(ExpiryHighlighted(today.addDays(-7), today, 0));
    EXPECT_FALSE(ExpiryHighlighted(QDate(), today, 15));
}

TEST_P(TParSel, StorePickerWindowFiltersChoosesAndMakesALot)
{
    TScriptedModalRunner runner;
    // Material and store given: both boxes ticked, two lots; OK returns the current one.
    runner.Queue([&](QDialog* d) {
        auto* f = static_cast<TParSelForm*>(d);
        EXPECT_TRUE(f->DivCB->isChecked());
        EXPECT_TRUE(f->StfCB->isChecked());
        EXPECT_EQ(f->RowCount(), 2);
        EXPECT_EQ(f->windowTitle(), QStringLiteral("Материалы по партиям - 2"));
        EXPECT_TRUE(f->OKBtn->isEnabled());
        f->TabQuery().Locate(QStringLiteral("PAR_NO"), Empty);
        f->OKBtn->click();
        return 0;
    });
    TLotPick pick;
    ASSERT_TRUE(PickStoreLot({double(Bandage), 11, 0}, pick));
    EXPECT_EQ(pick.ParNo, Empty);
    EXPECT_EQ(pick.StuffName, QStringLiteral("Бинт 100%"));
    EXPECT_DOUBLE_EQ(pick.Prc, 6);

    // OK on an empty list says so and closes with OK; nothing is picked.
    runner.Queue([&](QDialog* d) {
        auto* f = static_cast<TParSelForm*>(d);
        f->ParNoE->setText(QStringLiteral("99999"));
        EXPECT_EQ(f->RowCount(), 0);
        f->OKBtn->click();
        EXPECT_EQ(f->result(), int(QDialog::Accepted));
        return f->result();
    });
    TLotPick none;
    none.ParNo = 77;
    EXPECT_FALSE(PickStoreLot({double(Bandage), 11, 0}, none));
    EXPECT_EQ(none.ParNo, 77);
    EXPECT_TRUE(Dialogs_.ShownTexts().contains(
        QStringLiteral("Список <Материалы по партиям> пуст. Материал не выбран.")));

    // "Новая партия...": the editor takes the filters and the line's defaults; the list finds it.
    StockState().LineDefaults.Prc = 12.5;
    StockState().LineDefaults.CurNo = 101;
    runner.Queue([&](QDialog* d) {
        auto* f = static_cast<TParSelForm*>(d);
        f->NewBtnClick();
        EXPECT_EQ(f->RowCount(), 3);
        f->OKBtn->click();
        return 0;
    });
    runner.Queue([&](QDialog* d) {
        auto* e = static_cast<TParForm*>(d);
        EXPECT_EQ(e->windowTitle(), QStringLiteral("Новая партия материала"));
        EXPECT_EQ(e->StfE->text(), QStringLiteral("Бинт 100%"));
        EXPECT_EQ(e->DivE->text(), QStringLiteral("Основной склад"));
        EXPECT_EQ(e->CodeE->text(), e->NoL->text());
        TypeText(e->FasE, QStringLiteral("10"));
        e->OKBtn->click();
        return 0;
    });
    TLotPick made;
    ASSERT_TRUE(PickStoreLot({double(Bandage), 11, 0}, made));
    EXPECT_EQ(Count("select count(*) from PARTY"), 5);
    EXPECT_EQ(Count("select PAR_DIV_NO from PARTY where PAR_NO = :P", Key("P", made.ParNo)), 11);
    EXPECT_DOUBLE_EQ(made.Prc, 12.5);
    EXPECT_DOUBLE_EQ(made.CurNo, 101);
    EXPECT_DOUBLE_EQ(made.Fas, 10);
    EXPECT_DOUBLE_EQ(made.PmtNo, 120);

    // OK on a new lot left as it opened stores it too.
    runner.Queue([&](QDialog* d) {
        auto* f = static_cast<TParSelForm*>(d);
        f->NewBtnClick();
        EXPECT_EQ(f->RowCount(), 4);
        f->OKBtn->click();
        return 0;
    });
    runner.Queue([](QDialog* d) {
        static_cast<TParForm*>(d)->OKBtn->click();
        return 0;
    });
    TLotPick untouched;
    ASSERT_TRUE(PickStoreLot({double(Bandage), 11, 0}, untouched));
    EXPECT_EQ(Count("select count(*) from PARTY"), 6);
    EXPECT_DOUBLE_EQ(untouched.Prc, 12.5);
}

// The group lists name the groups (a group without a name shows its code); choosing a subgroup
// lists the lots of its materials, with quantities "0.000" and prices "0.00".
TEST_P(TParSel, StorePickerGroupsShowTheirNames)
{
    Exec("insert into STFLISTS (SLI_NO, SLI_SLI_NO, SLI_CODE, SLI_NAME) values "
         "(1, 0, 'РМ', 'Расходные материалы'), (2, 0, 'ОБ', null), (3, 1, 'ПЕР', 'Перевязочные')");
    Exec("insert into STFLIS (SIL_SLI_NO, SIL_STF_NO) values (3, :S)", Key("S", Bandage));
    const auto texts = [](QListWidget* list) {
        QStringList shown, tips;
        for (int i = 0; i < list->count(); ++i) {
            shown << list->item(i)->text();
            tips << list->item(i)->toolTip();
        }
        return std::pair{shown, tips};
    };
    TScriptedModalRunner runner;
    runner.Queue([&](QDialog* d) {
        auto* f = static_cast<TParSelForm*>(d);
        EXPECT_EQ(texts(f->GroupList).first,
                  (QStringList{QStringLiteral("ОБ"), QStringLiteral("Расходные материалы")}));
        EXPECT_EQ(texts(f->GroupList).second,
                  (QStringList{QStringLiteral("ОБ"), QStringLiteral("РМ")}));
        f->GroupList->setCurrentRow(1);
        EXPECT_TRUE(f->GroupRB->isChecked());
        EXPECT_EQ(texts(f->SubList).first, QStringList{QStringLiteral("Перевязочные")});
        f->SubList->setCurrentRow(0);
        EXPECT_TRUE(f->SubRB->isChecked());
        EXPECT_EQ(f->RowCount(), 2);
        EXPECT_TRUE(f->TabQuery().Locate(QStringLiteral("PAR_NO"), Received));
        const int row = f->TabQuery().CurrentRow();
        for (const auto& [field, shown] : {std::pair{"SUMDEBGIV", "6.000"},
                                           {"SUMGIVKRE", "3.000"},
                                           {"SUMDEB", "10.000"},
                                           {"PAR_STF_PRC", "5.00"}})
            EXPECT_EQ(GridCellText(f->Grid, row, f->TabQuery().FindFieldIndex(field)),
                      QLatin1String(shown))
                << field;
        f->OKBtn->click();
        return 0;
    });
    TLotPick pick;
    ASSERT_TRUE(PickStoreLot({0, 0, 0}, pick));
    EXPECT_EQ(pick.ParNo, Received);
}

TEST_P(TParSel, RoomPickerWindowGivesTheRoomQuantity)
{
    TScriptedModalRunner runner;
    runner.Queue([&](QDialog* d) {
        auto* f = static_cast<TParCabSelForm*>(d);
        EXPECT_EQ(f->windowTitle(), QStringLiteral("Материалы в помещении <101> - 1"));
        // The price shows its cents.
        const QModelIndex price =
            f->Grid->model()->index(0, f->TabQuery().FindFieldIndex(QStringLiteral("PAR_STF_PRC")));
        const auto* shown =
            qobject_cast<QStyledItemDelegate*>(f->Grid->itemDelegateForIndex(price));
        EXPECT_EQ(shown->displayText(price.data(), QLocale()), QStringLiteral("5.00"));
        f->OKBtn->click();
        return 0;
    });
    TLotPick pick;
    ASSERT_TRUE(PickRoomLot({0, 0, 31}, pick));
    EXPECT_EQ(pick.ParNo, Received);
    EXPECT_DOUBLE_EQ(pick.OnHandBalance, 3);
}

// "+" starts as the right sets it: shown and ticked for a holder of right 100000, so the store
// picker lists the hidden payment form at once; hidden and unticked for anyone else.
TEST_P(TParSel, PlusBoxStartsAsTheRightSetsIt)
{
    for (const bool held : {false, true}) {
        SCOPED_TRACE(held);
        Rights = held ? QSet<int>{StockRights::SeeHiddenPayment} : QSet<int>{};
        TScriptedModalRunner runner;
        runner.Queue([&](QDialog* d) {
            auto* f = static_cast<TParSelForm*>(d);
            EXPECT_EQ(f->BlackCB->isChecked(), held);
            EXPECT_EQ(f->BlackCB->isVisibleTo(f), held);
            EXPECT_EQ(f->RowCount(), held ? 4 : 3);
            return 2;
        });
        TLotPick pick;
        PickStoreLot({}, pick);
        runner.Queue([&](QDialog* d) {
            auto* f = static_cast<TParCabSelForm*>(d);
            EXPECT_EQ(f->BlackCB->isChecked(), held);
            EXPECT_EQ(f->BlackCB->isVisibleTo(f), held);
            // Unticking the box leaves the room's list as it is.
            const int rows = f->RowCount();
            f->BlackCB->setChecked(false);
            f->RefreshList();
            EXPECT_EQ(f->RowCount(), rows);
            return 2;
        });
        PickRoomLot({0, 0, 31}, pick);
        EXPECT_TRUE(runner.AllUsed());
    }
}

// The lot editor's three dates are set through their calendar buttons.
TEST_P(TParSel, LotEditorDatesByCalendar)
{
    StockState().Context.PresetStfNo = double(Bandage);
    StockState().Context.PresetDivNo = 11;
    StockState().LineDefaults.Prc = 3;
    StockState().LineDefaults.CurNo = 100;
    TScriptedModalRunner runner;
    runner.Queue([&](QDialog* d) {
        auto* e = static_cast<TParForm*>(d);
        const QDate dates[] = {QDate(2026, 1, 2), QDate(2026, 1, 3), QDate(2027, 6, 30)};
        QPushButton* const buttons[] = {e->DateLBtn, e->DatePrBtn, e->DateExBtn};
        for (int i = 0; i < 3; ++i) {
            runner.Queue([date = dates[i]](QDialog* c) {
                static_cast<TPickDateForm*>(c)->SetDate(date);
                return int(QDialog::Accepted);
            });
            buttons[i]->click();
        }
        EXPECT_EQ(e->DateExE->text(), QStringLiteral("30.06.2027"));
        e->OKBtn->click();
        return 0;
    });
    double key = 0;
    ASSERT_TRUE(Dm->InsertLot(&key));
    EXPECT_EQ(Count("select count(*) from PARTY where PAR_NO = :P and PAR_DATE_L = :L and "
                    "PAR_DATE_PR = :Pr and PAR_DATE_EX = :Ex",
                    {{QStringLiteral("P"), key},
                     {QStringLiteral("L"), QDate(2026, 1, 2)},
                     {QStringLiteral("Pr"), QDate(2026, 1, 3)},
                     {QStringLiteral("Ex"), QDate(2027, 6, 30)}}),
              1);
}

TEST(LotPickFake, AnswersQueuedLotsAndRecordsRequests)
{
    TFakeLotPickers fake;
    TLotPick lot;
    lot.ParNo = 57;
    fake.QueueLot(lot);
    fake.QueueCancel();
    TLotPick got;
    EXPECT_TRUE(PickStoreLot({3, 11, 0}, got));
    EXPECT_EQ(got.ParNo, 57);
    EXPECT_FALSE(PickRoomLot({0, 0, 31}, got));
    ASSERT_EQ(fake.Requests().size(), 2);
    EXPECT_EQ(fake.Requests()[0].DivNo, 11);
    EXPECT_EQ(fake.Requests()[1].CabNo, 31);
}

KV_INSTANTIATE_ENGINES(TParSel);

} // namespace
