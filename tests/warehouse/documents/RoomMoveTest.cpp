// The move between rooms through its header and line windows, headless: the pair on the issued
// quantity with the stores untouched, the cap by the room's balance, the lot without balance, the
// view-only line, room changes, one room on both sides refused and the warnings about lines
// without lot.
#include "StockFixture.h"
#include "TestCaptions.h"
#include "TestUi.h"
#include "core/db/Database.h"
#include "core/lib/Messages.h"
#include "core/shell/MainState.h"
#include "core/shell/ModuleNames.h"
#include "core/ui/ModalRunner.h"
#include "warehouse/documents/MovePairs.h"
#include "warehouse/documents/OsbMoc.h"
#include "warehouse/documents/StockDocs.h"
#include "warehouse/lots/LotPick.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

namespace {

const char* CapMessage = "Заданное количество превышает остаток в кабинете 1";

class TRoomMove : public TStockTest
{
protected:
    void SetUp() override
    {
        TStockTest::SetUp();
        if (HasFatalFailure())
            return;
        RegisterRoomMove();
        StockState().Options.OurOrgNo = 51;
        MainState().UserPerNo = 61;
        Bandage = AddStuff(QStringLiteral("Бинт"), 2);
        Lot = AddLot(Bandage, 11, 3);
        Empty = AddLot(Bandage, 11, 4);
        // 10 received, 5 issued to room 101 (31); the empty lot was issued and consumed.
        AddLine(Bandage, Lot, 10, QVariant(), QVariant(), 11);
        AddLine(Bandage, Lot, QVariant(), 5, QVariant(), 11, 31);
        AddLine(Bandage, Empty, 2, 2, 2, 11, 31);
        StockPickers().Cabinet = [this](double& cabNo, QString& code, QString& name) {
            if (Rooms.isEmpty())
                return false;
            cabNo = Rooms.takeFirst();
            code = StockNames::CabinetCode(cabNo, &name);
            return true;
        };
    }
    void TearDown() override
    {
        UnregisterStockDocEditor(StockDocType::RoomMove);
        MainState().UserPerNo = 0;
        TStockTest::TearDown();
    }

    TLotPick Held(qint64 par, double balance)
    {
        TLotPick p;
        p.ParNo = double(par);
        p.StfNo = double(Bandage);
        p.Prc = Number("select PAR_STF_PRC from PARTY where PAR_NO = :P", Key("P", par));
        p.CurNo = 100;
        p.OnHandBalance = balance;
        return p;
    }

    // Both rooms picked: 101 → 102.
    void PickRooms(TOsbMocForm* f)
    {
        Rooms << 31 << 32;
        f->FrDivBtn->click();
        f->ToDivBtn->click();
    }

    // A line: the lot held in room 1 with its balance, the quantity typed, OK.
    TScriptedModalRunner::TScript Line(qint64 par, double balance, const QString& qty)
    {
        return [=, this](QDialog* d) {
            auto* f = static_cast<TOsfMocForm*>(d);
            // Both rooms and the lot are required besides what every line needs.
            const QStringList underlined = UnderlinedCaptions(f);
            for (const char* caption :
                 {"Дата:", "Материал:", "Партия:", "Помещение 1:", "Помещение 2:", "Всего:", "ФО:"})
                EXPECT_TRUE(underlined.contains(QString::fromUtf8(caption))) << caption;
            Lots.QueueLot(Held(par, balance));
            f->StfBtn->click();
            f->QtyE->clear();
            TypeText(f->QtyE, qty);
            f->OKBtn->click();
            return 0;
        };
    }

    // The lot's balances: in the stores (DEB - GIV) and in a room (GIV - KRE).
    double StoreBalance(qint64 par)
    {
        return Number("select SUM(COALESCE(OSF_STF_DEB, 0) - COALESCE(OSF_STF_GIV, 0)) from ORDSTF "
                      "where OSF_PAR_NO = :P",
                      Key("P", par));
    }
    double RoomBalance(qint64 par, qint64 cab)
    {
        return Number("select SUM(COALESCE(OSF_STF_GIV, 0) - COALESCE(OSF_STF_KRE, 0)) from "
                      "ORDSTF where OSF_PAR_NO = :P and OSF_CAB_NO = :C",
                      {{QStringLiteral("P"), par}, {QStringLiteral("C"), cab}});
    }

    qint64 Bandage = 0, Lot = 0, Empty = 0;
    QList<double> Rooms;
    TFakeLotPickers Lots;
    TScriptedModalRunner Runner;
};

TEST_P(TRoomMove, ThreeOfFiveLeaveRoomOneForRoomTwoAndTheStoresStay)
{
    const double storeBefore = StoreBalance(Lot);
    double leaving = 0;
    Runner.Queue([&](QDialog* d) {
        auto* f = static_cast<TOsbMocForm*>(d);
        EXPECT_EQ(f->windowTitle(), QStringLiteral("Накладная перемещения С КАБИНЕТА НА КАБИНЕТ"));
        EXPECT_TRUE(f->FrCabE->text().isEmpty()); // no room is preset
        EXPECT_FALSE(f->IdE->isVisible());
        EXPECT_FALSE(f->ToPerE->isReadOnly());
        EXPECT_FALSE(f->PrintBtn->isEnabled());
        PickRooms(f);
        EXPECT_EQ(f->FrCabE->text(), QStringLiteral("101 Процедурная"));
        EXPECT_TRUE(f->InsertLine());
        leaving = f->Lines().FieldByName(QStringLiteral("OSF_NO")).AsFloat();
        EXPECT_EQ(f->Lines().RecordCount(), 1);
        EXPECT_EQ(f->InLines().RecordCount(), 1);
        EXPECT_EQ(f->InLines().FieldByName(QStringLiteral("OSF_ORD_NO")).AsFloat(), leaving);
        // Both grids show price × moved quantity, positive.
        EXPECT_DOUBLE_EQ(f->Lines().FieldByName(QStringLiteral("CALC_TOT_PRC")).AsFloat(), 9);
        EXPECT_DOUBLE_EQ(f->InLines().FieldByName(QStringLiteral("CALC_TOT_PRC")).AsFloat(), 9);
        EXPECT_EQ(f->SumE->text(), QStringLiteral("9.00"));
        // A second line on the lot without balance in room 1 is stored with quantity 0.
        EXPECT_TRUE(f->InsertLine());
        EXPECT_EQ(f->Lines().RecordCount(), 2);
        f->ToPerE->setText(QStringLiteral("Сидоров"));
        f->OKBtn->click();
        return 0;
    });
    Runner.Queue([&](QDialog* d) {
        auto* f = static_cast<TOsfMocForm*>(d);
        EXPECT_EQ(f->windowTitle(), QStringLiteral("Перемещение из кабинета в кабинет"));
        EXPECT_EQ(f->FrCabE->text(), QStringLiteral("101 Процедурная"));
        EXPECT_EQ(f->ToCabE->text(), QStringLiteral("102 Перевязочная"));
        EXPECT_FALSE(f->QtyBox->isEnabled());
        EXPECT_TRUE(f->PrcE->isReadOnly());
        Lots.QueueLot(Held(Lot, 5));
        f->StfBtn->click();
        EXPECT_EQ(Lots.Requests().last().CabNo, 31);
        EXPECT_TRUE(f->QtyBox->isEnabled());
        EXPECT_TRUE(f->LimitPanel->isVisible());
        EXPECT_EQ(f->LimitE->text(), QStringLiteral("5.000"));
        EXPECT_EQ(f->QtyE->text(), QStringLiteral("0"));
        // The cap: above the balance the balance, the balance itself and below pass silently.
        struct TCase
        {
            const char* Typed;
            const char* Shown;
            bool Message;
        };
        const TCase cases[] = {{"7", "5.000", true}, {"5", "5", false}, {"3", "3", false}};
        for (const TCase& c : cases) {
            Dialogs_.Clear();
            f->QtyE->clear();
            TypeText(f->QtyE, QString::fromUtf8(c.Typed));
            EXPECT_EQ(f->QtyE->text(), QString::fromUtf8(c.Shown)) << c.Typed;
            EXPECT_EQ(Dialogs_.ShownTexts().join('\n').contains(QString::fromUtf8(CapMessage)),
                      c.Message)
                << c.Typed;
            EXPECT_EQ(f->LimitE->styleSheet().startsWith(QStringLiteral("background: red")),
                      c.Message)
                << c.Typed;
        }
        f->OKBtn->click();
        return 0;
    });
    Runner.Queue([&](QDialog* d) {
        auto* f = static_cast<TOsfMocForm*>(d);
        // A lot without balance in room 1 keeps the quantity at 0 and disabled; it is stored so.
        Lots.QueueLot(Held(Empty, 0));
        f->StfBtn->click();
        EXPECT_FALSE(f->QtyBox->isEnabled());
        EXPECT_EQ(f->QtyE->text(), QStringLiteral("0"));
        EXPECT_DOUBLE_EQ(f->RoomBalanceLimit(), 0);
        f->OKBtn->click();
        return 0;
    });
    ASSERT_TRUE(NewStockDocument(StockDocType::RoomMove, nullptr));
    EXPECT_FALSE(Db()->InTransaction());
    EXPECT_TRUE(Runner.AllUsed());

    const double partner = MovePartnerKey(Db(), leaving);
    ASSERT_NE(partner, 0);
    struct TRow
    {
        double Key;
        double Giv;
        qint64 Cab;
        qint64 CabTo;
        qint64 CabFr;
    };
    for (const TRow& r : {TRow{leaving, -3, 31, 32, 0}, TRow{partner, 3, 32, 0, 31}}) {
        const QVariantMap k = Key("N", r.Key);
        EXPECT_DOUBLE_EQ(Number("select OSF_STF_GIV from ORDSTF where OSF_NO = :N", k), r.Giv);
        EXPECT_EQ(Count("select OSF_PAR_NO from ORDSTF where OSF_NO = :N", k), Lot);
        EXPECT_EQ(Count("select OSF_CAB_NO from ORDSTF where OSF_NO = :N", k), r.Cab);
        EXPECT_EQ(Count("select COALESCE(OSF_CAB_NO_TO, 0) from ORDSTF where OSF_NO = :N", k),
                  r.CabTo);
        EXPECT_EQ(Count("select COALESCE(OSF_CAB_NO_FR, 0) from ORDSTF where OSF_NO = :N", k),
                  r.CabFr);
        EXPECT_EQ(Count("select count(*) from ORDSTF where OSF_NO = :N and OSF_WAR_NO is null "
                        "and OSF_STF_DEB is null and OSF_STF_KRE is null",
                        k),
                  1);
        EXPECT_DOUBLE_EQ(Number("select OSF_STF_PRC from ORDSTF where OSF_NO = :N", k), 3);
    }
    EXPECT_DOUBLE_EQ(StoreBalance(Lot), storeBefore);
    EXPECT_DOUBLE_EQ(RoomBalance(Lot, 31), 2);
    EXPECT_DOUBLE_EQ(RoomBalance(Lot, 32), 3);
    EXPECT_EQ(Count("select count(*) from ORDSTF where OSF_PAR_NO = :P and OSF_OSB_NO is not null "
                    "and OSF_STF_GIV = 0",
                    Key("P", Empty)),
              2);
    EXPECT_DOUBLE_EQ(Number("select OSB_SUM from OSFSBILLS"), 9);
    EXPECT_EQ(Count("select OSB_FR_CAB_NO from OSFSBILLS"), 31);
    EXPECT_EQ(Count("select OSB_TO_CAB_NO from OSFSBILLS"), 32);
    EXPECT_EQ(Count("select count(*) from OSFSBILLS where OSB_TYPE = 'MOC' and OSB_TO_PER_NAME = "
                    "'Сидоров' and OSB_FR_DIV_NO is null"),
              1);
}

// A room changed on a move with lines moves what they hold: the new room 1 must hold what the
// leaving lines take, and the old room 2 must still hold what arrived there. Counted as every
// take from a room is; a room that cannot give it refuses the change, said, and the lines stay.
TEST_P(TRoomMove, ARoomChangeIsCountedAgainstTheRoomItTakesFrom)
{
    Exec("insert into CABINETS (CAB_NO, CAB_NAME, CAB_CODE) values (33, 'Стерилизационная', "
         "'103')");
    Runner.Queue([&](QDialog* d) {
        auto* f = static_cast<TOsbMocForm*>(d);
        PickRooms(f);
        EXPECT_TRUE(f->InsertLine()); // 2 of the lot from room 101 to 102
        struct TCase
        {
            const char* Name;
            QPushButton* Button;
            const char* StayQuery;
        };
        // Room 103 holds none of the lot; room 102 has used 1 of the 2 that arrived.
        Exec("insert into ORDSTF (OSF_NO, OSF_STF_NO, OSF_PAR_NO, OSF_STF_KRE, OSF_WAR_NO, "
             "OSF_CAB_NO, OSF_PMT_NO) values (9901, :S, :P, 1, 11, 32, 120)",
             {{QStringLiteral("S"), Bandage}, {QStringLiteral("P"), Lot}});
        for (const TCase& c :
             {TCase{"room 1", f->FrDivBtn,
                    "select count(*) from ORDSTF where OSF_OSB_NO is not null and OSF_ORD_NO is "
                    "null and OSF_CAB_NO = 31"},
              TCase{"room 2", f->ToDivBtn,
                    "select count(*) from ORDSTF where OSF_OSB_NO is not null and OSF_ORD_NO is "
                    "not null and OSF_CAB_NO = 32"}}) {
            SCOPED_TRACE(c.Name);
            Dialogs_.Clear();
            Dialogs_.QueueAnswer(QMessageBox::Yes);
            Rooms << 33;
            c.Button->click();
            EXPECT_TRUE(Dialogs_.ShownTexts().join(u'|').contains(QStringLiteral("в кабинете")))
                << Dialogs_.ShownTexts().join(u'|').toStdString();
            EXPECT_EQ(Count(c.StayQuery), 1);
            EXPECT_TRUE(HeldLots(Db()).isEmpty());
        }
        f->OKBtn->click();
        return 0;
    });
    Runner.Queue(Line(Lot, 5, QStringLiteral("2")));
    ASSERT_TRUE(NewStockDocument(StockDocType::RoomMove, nullptr));
    EXPECT_TRUE(Runner.AllUsed());
    EXPECT_EQ(Count("select OSB_FR_CAB_NO from OSFSBILLS"), 31);
    EXPECT_EQ(Count("select OSB_TO_CAB_NO from OSFSBILLS"), 32);
    EXPECT_DOUBLE_EQ(RoomBalance(Lot, 31), 3);
    EXPECT_DOUBLE_EQ(RoomBalance(Lot, 32), 1);
}

TEST_P(TRoomMove, LinesAreViewedDeletedInPairsAndFollowTheRooms)
{
    Exec("insert into CABINETS (CAB_NO, CAB_NAME, CAB_CODE) values (33, 'Стерилизационная', "
         "'103')");
    // Room 102 holds 3 of the lot too: the leaving lines may follow room 1 there.
    AddLine(Bandage, Lot, QVariant(), 3, QVariant(), 11, 32);
    Runner.Queue([&](QDialog* d) {
        auto* f = static_cast<TOsbMocForm*>(d);
        // One room on both sides is refused by the pick and by the line insert.
        Rooms << 31 << 31;
        f->FrDivBtn->click();
        f->ToDivBtn->click();
        EXPECT_TRUE(f->ToCabE->text().isEmpty());
        EXPECT_TRUE(Dialogs_.ShownTexts().last().startsWith(QStringLiteral("Помещение 2 должно")));
        f->Header().FieldByName(QStringLiteral("OSB_TO_CAB_NO")).SetValue(31);
        f->ToCabE->setText(QStringLiteral("101 Процедурная"));
        EXPECT_FALSE(f->InsertLine());
        Rooms << 32;
        f->ToDivBtn->click();
        EXPECT_TRUE(f->InsertLine());
        EXPECT_TRUE(f->InsertLine());
        const double current = f->Lines().FieldByName(QStringLiteral("OSF_NO")).AsFloat();
        const double partner = MovePartnerKey(Db(), current);

        // "Просмотр...": every control disabled, nothing stored.
        EXPECT_FALSE(f->UpdateLine());
        // A double-click on the arriving grid shows the leaving line of its row.
        f->InLines().Locate(QStringLiteral("OSF_ORD_NO"), current);
        f->InGrid->doubleClicked(f->InGrid->model()->index(0, 0));
        EXPECT_DOUBLE_EQ(
            Number("select OSF_STF_GIV from ORDSTF where OSF_NO = :N", Key("N", partner)), 2);

        // Room 2 → 103: the arriving lines and the leaving lines' destination follow; lots stay.
        // The question comes first; No opens no picker.
        Dialogs_.QueueAnswer(QMessageBox::No);
        Rooms << 33;
        f->ToDivBtn->click();
        EXPECT_EQ(Rooms.size(), 1);
        EXPECT_EQ(Count("select OSF_CAB_NO from ORDSTF where OSF_NO = :N", Key("N", partner)), 32);
        Dialogs_.QueueAnswer(QMessageBox::Yes);
        f->ToDivBtn->click();
        EXPECT_TRUE(Rooms.isEmpty());
        EXPECT_TRUE(Dialogs_.ShownTexts().join('\n').contains(
            QStringLiteral("материалы по приходу будут прикреплены к другому помещению")));
        EXPECT_EQ(Count("select count(*) from ORDSTF where OSF_OSB_NO is not null and "
                        "OSF_ORD_NO is null and OSF_CAB_NO_TO = 33"),
                  2);
        EXPECT_EQ(Count("select count(*) from ORDSTF where OSF_OSB_NO is not null and "
                        "OSF_ORD_NO is not null and OSF_CAB_NO = 33 and OSF_PAR_NO = :P",
                        Key("P", Lot)),
                  2);
        EXPECT_EQ(f->InLines().RecordCount(), 2);
        // Room 1 → 102: the leaving lines and the partners' source room follow.
        Dialogs_.QueueAnswer(QMessageBox::Yes);
        Rooms << 32;
        f->FrDivBtn->click();
        EXPECT_EQ(Count("select count(*) from ORDSTF where OSF_OSB_NO is not null and "
                        "OSF_ORD_NO is null and OSF_CAB_NO = 32"),
                  2);
        EXPECT_EQ(Count("select count(*) from ORDSTF where OSF_OSB_NO is not null and "
                        "OSF_ORD_NO is not null and OSF_CAB_NO_FR = 32"),
                  2);
        EXPECT_EQ(f->Lines().RecordCount(), 2);

        // Delete removes the pair only.
        f->Lines().Locate(QStringLiteral("OSF_NO"), current);
        Dialogs_.QueueAnswer(QMessageBox::Yes);
        EXPECT_TRUE(f->DeleteLine());
        EXPECT_EQ(Count("select count(*) from ORDSTF where OSF_NO in (:A, :B)",
                        {{QStringLiteral("A"), current}, {QStringLiteral("B"), partner}}),
                  0);
        EXPECT_EQ(Count("select count(*) from ORDSTF where OSF_OSB_NO is not null"), 2);
        EXPECT_EQ(f->SumE->text(), QStringLiteral("3.00"));
        f->OKBtn->click();
        return 0;
    });
    Runner.Queue(Line(Lot, 5, QStringLiteral("1")));
    Runner.Queue(Line(Lot, 5, QStringLiteral("2")));
    for (int view = 0; view < 2; ++view)
        Runner.Queue([&](QDialog* d) {
            auto* f = static_cast<TOsfMocForm*>(d);
            EXPECT_EQ(f->QtyE->text(), QStringLiteral("2.000"));
            EXPECT_FALSE(f->QtyE->isEnabled());
            EXPECT_FALSE(f->StfBtn->isEnabled());
            EXPECT_FALSE(f->OKBtn->isEnabled());
            f->QtyE->setText(QStringLiteral("1"));
            f->OKBtn->click();
            return 2;
        });
    ASSERT_TRUE(NewStockDocument(StockDocType::RoomMove, nullptr));
    EXPECT_TRUE(Runner.AllUsed());
    EXPECT_TRUE(Dialogs_.AllAnswersUsed());
    EXPECT_EQ(Count("select count(*) from ORDSTF where OSF_STF_GIV = -1 and OSF_CAB_NO = 32"), 1);
}

TEST_P(TRoomMove, LinesWithoutLotAreWarnedAboutAndANegativeQuantityRefused)
{
    Exec("insert into OSFSBILLS (OSB_NO, OSB_TYPE, OSB_NUMBER, OSB_DATE, OSB_FR_ORG_NO, "
         "OSB_TO_ORG_NO, OSB_FR_CAB_NO, OSB_TO_CAB_NO, OSB_FR_PER_NAME, OSB_TO_PER_NAME, "
         "OSB_PMT_NO) values (900, 'MOC', '9', :D, 51, 51, 31, 32, 'Иванов', 'Иванов', 120)",
         Key("D", ServerNow().date()));
    const qint64 leaving = AddLine(Bandage, 0, QVariant(), -2, QVariant(), 0, 31, 900);
    Exec("update ORDSTF set OSF_WAR_NO = null, OSF_CAB_NO_TO = 32 where OSF_NO = :N",
         Key("N", leaving));
    WriteMovePartner(Db(), double(leaving), TMovePlace::Room);
    for (const bool ok : {true, false}) {
        Dialogs_.Clear();
        Runner.Queue([ok](QDialog* d) {
            auto* f = static_cast<TOsbMocForm*>(d);
            (ok ? f->OKBtn : f->CancelBtn)->click();
            return 0;
        });
        OpenStockDocument(900, nullptr);
        const QString shown = Dialogs_.ShownTexts().join('\n');
        EXPECT_TRUE(shown.contains(QStringLiteral("Обнаружены записи ухода из кабинета 1"))) << ok;
        EXPECT_TRUE(shown.contains(QStringLiteral("Обнаружены записи прихода в кабинет 2"))) << ok;
    }
    // A negative quantity would move the lot back into room 1: refused, the window stays.
    Runner.Queue([&](QDialog* d) {
        auto* f = static_cast<TOsbMocForm*>(d);
        EXPECT_FALSE(f->InsertLine());
        f->CancelBtn->click();
        return 0;
    });
    Runner.Queue([&](QDialog* d) {
        auto* f = static_cast<TOsfMocForm*>(d);
        Lots.QueueLot(Held(Lot, 5));
        f->StfBtn->click();
        f->QtyE->setText(QStringLiteral("-2"));
        Dialogs_.Clear();
        f->OKBtn->click();
        EXPECT_TRUE(Dialogs_.ShownTexts().join('\n').contains(QStringLiteral("неотрицательным")));
        return 2;
    });
    OpenStockDocument(900, nullptr);
    EXPECT_EQ(Count("select count(*) from ORDSTF where OSF_OSB_NO = 900"), 2);
    // A holder of 100083 loses double-click on both grids and the lines' menu.
    Rights = {StockRights::NoBackdatedDocuments};
    Runner.Queue([&](QDialog* d) {
        auto* f = static_cast<TOsbMocForm*>(d);
        EXPECT_EQ(f->LinesGrid->contextMenuPolicy(), Qt::NoContextMenu);
        f->LinesGrid->doubleClicked(f->LinesGrid->model()->index(0, 0));
        f->InGrid->doubleClicked(f->InGrid->model()->index(0, 0));
        return 2;
    });
    OpenStockDocument(900, nullptr);
    EXPECT_TRUE(Runner.AllUsed()) << "no line window opened";
}

// Whether the edit shows its whole text: read from its start, the edit's right edge stands past
// the text's end.
bool ShowsWhole(QLineEdit* e)
{
    e->setCursorPosition(0);
    e->grab(); // painting scrolls the text to the cursor
    return e->cursorPositionAt(QPoint(e->width() - 1, e->height() / 2)) == e->text().size();
}

TEST_P(TRoomMove, TheLineWindowShowsItsRoomsWholeWithinTheScreen)
{
    // Room 1's name is longer than an edit's usual width, room 2's is as long as a name may be.
    const QString longest =
        QStringLiteral("Кабинет ультразвуковой диагностики и функциональных исследований").left(60);
    Exec("update CABINETS set CAB_NAME = 'Процедурный кабинет массажа' where CAB_NO = 31");
    Exec("update CABINETS set CAB_NAME = :N where CAB_NO = 32", Key("N", longest));
    Runner.Queue([&](QDialog* d) {
        auto* f = static_cast<TOsbMocForm*>(d);
        PickRooms(f);
        EXPECT_EQ(f->ToCabE->toolTip(), f->ToCabE->text()); // the header's room tells it whole
        f->InsertLine();                                    // the line window is only looked at
        return 2;
    });
    Runner.Queue([&](QDialog* d) {
        auto* f = static_cast<TOsfMocForm*>(d);
        const QRect screen = f->screen()->availableGeometry();
        EXPECT_EQ(f->FrCabE->text(), QStringLiteral("101 Процедурный кабинет массажа"));
        EXPECT_TRUE(ShowsWhole(f->FrCabE)) << f->FrCabE->width();
        // The longest name keeps the window inside the screen (the test screen is narrow): its
        // beginning shows, its tip tells the rest.
        EXPECT_LE(f->frameGeometry().width(), screen.width());
        EXPECT_LE(f->ToCabE->width(), screen.width() / 2);
        EXPECT_EQ(f->ToCabE->cursorPosition(), 0);
        EXPECT_EQ(f->ToCabE->toolTip(), f->ToCabE->text());
        EXPECT_TRUE(f->ToCabE->text().startsWith(QStringLiteral("102 Кабинет ультразвуковой")));
        return 0;
    });
    NewStockDocument(StockDocType::RoomMove, nullptr);
    EXPECT_TRUE(Runner.AllUsed());
}

TEST(RoomMoveCap, TheBalanceItselfPassesAndAboveItIsCapped)
{
    struct TCase
    {
        double Typed, Balance, Quantity;
        bool Capped;
    };
    for (const TCase& c : {TCase{7, 5, 5, true}, TCase{5, 5, 5, false}, TCase{5.0001, 5, 5, true},
                           TCase{0, 5, 0, false}}) {
        const TCappedQuantity q = CapRoomQuantity(c.Typed, c.Balance);
        EXPECT_DOUBLE_EQ(q.Quantity, c.Quantity) << c.Typed;
        EXPECT_EQ(q.Capped, c.Capped) << c.Typed;
    }
}

KV_INSTANTIATE_ENGINES(TRoomMove);

} // namespace
