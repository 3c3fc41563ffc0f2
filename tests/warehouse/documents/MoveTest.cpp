// The move between stores through its header and line windows, headless: each leaving line with
// its partner, the two grids, the exact price of the destination lot, store changes, the refusal
// of one store on both sides and the warnings about lines without lot.
#include "StockFixture.h"
#include "TestCaptions.h"
#include "TestUi.h"
#include "core/db/Database.h"
#include "core/lib/Messages.h"
#include "core/shell/MainState.h"
#include "core/shell/ModuleNames.h"
#include "core/ui/ModalRunner.h"
#include "warehouse/documents/MovePairs.h"
#include "warehouse/documents/OsbMov.h"
#include "warehouse/documents/StockDocs.h"
#include "warehouse/lots/LotPick.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTableView>

namespace {

// Only fragments of the two warnings, searched for within everything that was shown.
const char* LeavingWarning = "Обнаружены записи ухода со склада 1";
const char* ArrivingWarning = "Обнаружены записи прихода на склад 2";

// Sets up one lot of the same material at each of the stores 11 and 12, both priced 3, so that a
// move between them passes the price check. The header and line windows are driven by scripts
// queued in Runner, the lot picks by Lots.
class TMove : public TStockTest
{
protected:
    void SetUp() override
    {
        TStockTest::SetUp();
        if (HasFatalFailure())
            return;
        RegisterStoreMove();
        StockState().Options.OurOrgNo = 51;
        // Store 11 is the one the tests expect as store 1 of a new move before anything has been
        // picked.
        StockState().LineDefaults.CurrentStore = 11;
        MainState().UserPerNo = 61;
        Bandage = AddStuff(QStringLiteral("Бинт"), 2);
        Gauze = AddStuff(QStringLiteral("Марля"), 1.5);
        Source = AddLot(Bandage, 11, 3);
        Dest = AddLot(Bandage, 12, 3);
        // The stock to move: 10 received into the source lot at store 11, on a row that belongs to
        // no document. Counts of a move's own lines therefore ask for OSF_OSB_NO is not null.
        AddLine(Bandage, Source, 10, QVariant(), QVariant(), 11);
    }
    void TearDown() override
    {
        UnregisterStockDocEditor(StockDocType::Move);
        MainState().UserPerNo = 0;
        TStockTest::TearDown();
    }

    // Reads the lot back from PARTY and shapes it as the picker's answer, so a test names a lot by
    // its key alone and the window gets the stored price and currency.
    TLotPick Lot(qint64 par)
    {
        TLotPick p;
        p.ParNo = double(par);
        p.StfNo = Number("select PAR_STF_NO from PARTY where PAR_NO = :P", Key("P", par));
        p.DivNo = Number("select PAR_DIV_NO from PARTY where PAR_NO = :P", Key("P", par));
        p.Prc = Number("select PAR_STF_PRC from PARTY where PAR_NO = :P", Key("P", par));
        p.CurNo = Number("select PAR_CUR_NO from PARTY where PAR_NO = :P", Key("P", par));
        return p;
    }

    // A line: source lot, destination lot, the quantity typed, OK.
    TScriptedModalRunner::TScript Line(qint64 from, qint64 to, const QString& qty)
    {
        // The arguments are captured by value because the script runs long after this function has
        // returned, when the line window opens.
        return [=, this](QDialog* d) {
            auto* f = static_cast<TOsfMovForm*>(d);
            // Both stores and both lots are required besides what every line needs.
            const QStringList underlined = UnderlinedCaptions(f);
            for (const char* caption : {"Дата:", "Материал:", "Склад 1:", "Из партии:", "Склад 2:",
                                        "В партию:", "Всего:", "ФО:"})
                EXPECT_TRUE(underlined.contains(QString::fromUtf8(caption))) << caption;
            // The answer has to wait in the queue before the button is pressed, since the pick
            // happens within the click. The source lot goes first: it sets the price that the
            // destination lot is compared with.
            Lots.QueueLot(Lot(from));
            f->ParBtn->click();
            Lots.QueueLot(Lot(to));
            // Called directly instead of through its button because its result tells whether the
            // lot was accepted.
            EXPECT_TRUE(f->ParToBtnClick());
            // The field may already show a quantity, and typed text would be added to it.
            f->QtyE->clear();
            TypeText(f->QtyE, qty);
            f->OKBtn->click();
            return 0;
        };
    }

    // The link runs one way: the arriving line holds the leaving line's key in OSF_ORD_NO.
    double PartnerOf(double leaving)
    {
        return Number("select OSF_NO from ORDSTF where OSF_ORD_NO = :L", Key("L", leaving));
    }

    qint64 Bandage = 0, Gauze = 0, Source = 0, Dest = 0;
    TFakeLotPickers Lots;
    TScriptedModalRunner Runner;
};

TEST_P(TMove, EachLineLivesWithItsPartner)
{
    // Kept outside the script because the second line's key is needed once more after the window
    // has closed.
    double first = 0, second = 0, partner = 0;
    Runner.Queue([&](QDialog* d) {
        auto* f = static_cast<TOsbMovForm*>(d);
        EXPECT_EQ(f->FrDivE->text(), QStringLiteral("Основной склад"));
        EXPECT_TRUE(f->ChangeDestination(12, QStringLiteral("Аптечный склад")));
        EXPECT_FALSE(f->PrintBtn->isEnabled());
        // Opens the line window, which takes the next script in the queue: here the one that types
        // 5.
        EXPECT_TRUE(f->InsertLine());
        first = f->Lines().FieldByName(QStringLiteral("OSF_NO")).AsFloat();
        partner = PartnerOf(first);
        // One insert stores two rows, the leaving line and its partner.
        EXPECT_EQ(Count("select count(*) from ORDSTF where OSF_OSB_NO is not null"), 2);
        // The sign gives the direction: -5 leaves store 11 and +5 arrives at store 12.
        EXPECT_DOUBLE_EQ(
            Number("select OSF_STF_DEB from ORDSTF where OSF_NO = :N", Key("N", first)), -5);
        // Count reads the first column as a whole number, so here it fetches the store and counts
        // nothing.
        EXPECT_EQ(Count("select OSF_WAR_NO from ORDSTF where OSF_NO = :N", Key("N", first)), 11);
        EXPECT_DOUBLE_EQ(
            Number("select OSF_STF_DEB from ORDSTF where OSF_NO = :N", Key("N", partner)), 5);
        EXPECT_EQ(Count("select OSF_WAR_NO from ORDSTF where OSF_NO = :N", Key("N", partner)), 12);
        // The arriving line also remembers the store it came from.
        EXPECT_EQ(Count("select OSF_DIV_NO_FR from ORDSTF where OSF_NO = :N", Key("N", partner)),
                  11);
        EXPECT_EQ(Number("select OSF_PAR_NO from ORDSTF where OSF_NO = :N", Key("N", partner)),
                  double(Dest));
        // The grids follow each other.
        EXPECT_EQ(f->InLines().FieldByName(QStringLiteral("OSF_ORD_NO")).AsFloat(), first);

        EXPECT_TRUE(f->InsertLine());
        second = f->Lines().FieldByName(QStringLiteral("OSF_NO")).AsFloat();
        EXPECT_EQ(f->Lines().RecordCount(), 2);
        EXPECT_EQ(f->InLines().RecordCount(), 2);
        EXPECT_EQ(f->InLines().FieldByName(QStringLiteral("OSF_ORD_NO")).AsFloat(), second);
        EXPECT_EQ(f->SumE->text(), QStringLiteral("21.00")); // (5 + 2) × 3.00, leaving lines only
        // "Уход" shows the leaving quantity with its minus sign, "Приход" the arriving one, both
        // "0.000"; the price and the sum "0.00", positive on both sides.
        for (QTableView* grid : {f->LinesGrid, f->InGrid}) {
            // Each grid is read through its own query, whose current row is the line just added;
            // both must show 2 and 2 x 3.00 = 6.00.
            TQuery& q = grid == f->InGrid ? f->InLines() : f->Lines();
            const int row = q.CurrentRow();
            EXPECT_EQ(GridCellText(grid, row, q.FindFieldIndex(QStringLiteral("OSF_STF_DEB"))),
                      grid == f->InGrid ? QStringLiteral("2.000") : QStringLiteral("-2.000"));
            EXPECT_EQ(GridCellText(grid, row, q.FindFieldIndex(QStringLiteral("OSF_STF_PRC"))),
                      QStringLiteral("3.00"));
            EXPECT_EQ(GridCellText(grid, row, q.FindFieldIndex(QStringLiteral("CALC_TOT_PRC"))),
                      QStringLiteral("6.00"));
        }
        // Two lines are counted although four rows are stored, since partners are left out.
        EXPECT_EQ(f->LinePanel->title(), GetMes(1164) + QStringLiteral("2"));
        // The other direction of following: choosing a row among the arriving lines moves the
        // leaving grid, which also makes the first line current for the update below.
        f->InLines().Locate(QStringLiteral("OSF_ORD_NO"), first);
        EXPECT_EQ(f->Lines().FieldByName(QStringLiteral("OSF_NO")).AsFloat(), first);

        // 5 → 3: one partner, +3, under its old key.
        EXPECT_TRUE(f->UpdateLine());
        EXPECT_EQ(Count("select count(*) from ORDSTF where OSF_ORD_NO = :L", Key("L", first)), 1);
        EXPECT_DOUBLE_EQ(
            Number("select OSF_STF_DEB from ORDSTF where OSF_NO = :N", Key("N", partner)), 3);
        // (3 + 2) x 3.00.
        EXPECT_EQ(f->SumE->text(), QStringLiteral("15.00"));

        // Delete removes the pair only.
        f->Lines().Locate(QStringLiteral("OSF_NO"), first);
        // The confirmation appears within DeleteLine, so its answer must be queued beforehand.
        Dialogs_.QueueAnswer(QMessageBox::Yes);
        EXPECT_TRUE(f->DeleteLine());
        EXPECT_EQ(Count("select count(*) from ORDSTF where OSF_NO in (:A, :B)",
                        {{QStringLiteral("A"), first}, {QStringLiteral("B"), partner}}),
                  0);
        // What remains is the second pair and, in the next check, the receipt row from SetUp; the
        // delete must reach neither.
        EXPECT_EQ(Count("select count(*) from ORDSTF where OSF_OSB_NO is not null"), 2);
        EXPECT_EQ(Count("select count(*) from ORDSTF where OSF_OSB_NO is null"), 1);
        f->OKBtn->click();
        return 0;
    });
    // Scripts are used up in the order in which windows open: the header first, then the two
    // inserts and the update made from within its script.
    Runner.Queue(Line(Source, Dest, QStringLiteral("5")));
    Runner.Queue(Line(Source, Dest, QStringLiteral("2")));
    Runner.Queue([&](QDialog* d) {
        auto* f = static_cast<TOsfMovForm*>(d);
        // The line window shows the quantity without its sign, although the leaving line is stored
        // as -5.
        EXPECT_EQ(f->QtyE->text(), QStringLiteral("5.000"));
        f->QtyE->clear();
        TypeText(f->QtyE, QStringLiteral("3"));
        f->OKBtn->click();
        return 0;
    });
    // The whole script above runs inside this call, which gives true because the header was closed
    // with OK.
    ASSERT_TRUE(NewStockDocument(StockDocType::Move, nullptr));
    EXPECT_FALSE(Db()->InTransaction());
    EXPECT_EQ(Count("select count(*) from OSFSBILLS where OSB_TYPE = 'MOV'"), 1);
    // Only the line of 2 is left: 2 x 3.00.
    EXPECT_DOUBLE_EQ(Number("select OSB_SUM from OSFSBILLS"), 6);
    // After the delete a single row stands at store 12, and it must belong to the second line.
    EXPECT_EQ(PartnerOf(second), Number("select OSF_NO from ORDSTF where OSF_WAR_NO = 12"));
    EXPECT_TRUE(Runner.AllUsed());
    EXPECT_TRUE(Lots.AllUsed());
}

// A line added to an existing move is stored with its partner at once: the header's Cancel keeps
// both, and the stored header's sum is the leaving lines'.
TEST_P(TMove, CancelOfAnExistingMoveKeepsTheNewPair)
{
    // The header is stored with the sum 0 and the number П-8, so the test can tell which values
    // the cancelled window leaves behind.
    Exec("insert into OSFSBILLS (OSB_NO, OSB_TYPE, OSB_NUMBER, OSB_DATE, OSB_FR_ORG_NO, "
         "OSB_TO_ORG_NO, OSB_FR_DIV_NO, OSB_TO_DIV_NO, OSB_FR_PER_NAME, OSB_TO_PER_NAME, "
         "OSB_PMT_NO, OSB_SUM) values (880, 'MOV', 'П-8', :D, 51, 51, 11, 12, 'Иванов', 'Петров', "
         "120, 0)",
         Key("D", ServerNow().date()));
    Runner.Queue([&](QDialog* d) {
        auto* f = static_cast<TOsbMovForm*>(d);
        EXPECT_TRUE(f->InsertLine());
        // Changes the header itself, so that Cancel has an edit to ask about; the Yes queued next
        // is the answer.
        TypeText(f->NumberE, QStringLiteral("9"));
        Dialogs_.QueueAnswer(QMessageBox::Yes);
        f->CancelBtn->click();
        return 0;
    });
    Runner.Queue(Line(Source, Dest, QStringLiteral("5")));
    // False because the header was cancelled, even though the pair inserted meanwhile stays.
    EXPECT_FALSE(OpenStockDocument(880, nullptr));
    EXPECT_TRUE(Runner.AllUsed());
    EXPECT_FALSE(Db()->InTransaction());
    // Only the leaving line has a negative quantity, which singles it out without knowing its key.
    const double leaving = Number("select OSF_NO from ORDSTF where OSF_OSB_NO = 880 and "
                                  "OSF_STF_DEB < 0");
    EXPECT_NE(leaving, 0);
    EXPECT_NE(PartnerOf(leaving), 0);
    // 5 x 3.00 = 15 replaces the stored 0, while the typed number is dropped and П-8 stays.
    EXPECT_DOUBLE_EQ(Number("select OSB_SUM from OSFSBILLS where OSB_NO = 880"), 15);
    EXPECT_EQ(Count("select count(*) from OSFSBILLS where OSB_NUMBER = 'П-8'"), 1);
}

TEST_P(TMove, ALineWhosePartnerFailsIsNotKept)
{
    // No key for the partner: the leaving line just stored goes back with it.
    Exec("delete from TABLESS where TAB_NO = 143");
    Runner.Queue([&](QDialog* d) {
        auto* f = static_cast<TOsbMovForm*>(d);
        f->ChangeDestination(12, QStringLiteral("Аптечный склад"));
        EXPECT_FALSE(f->InsertLine());
        // Undoing the line must not end the document's own transaction: the header window is still
        // open and is saved with OK afterwards.
        EXPECT_TRUE(Db()->InTransaction());
        EXPECT_EQ(Count("select count(*) from ORDSTF where OSF_OSB_NO is not null"), 0);
        // The grid must not go on showing the line that was taken back.
        EXPECT_EQ(f->Lines().RecordCount(), 0);
        EXPECT_TRUE(Dialogs_.ShownTexts().last().contains(QStringLiteral("143")));
        f->OKBtn->click();
        return 0;
    });
    Runner.Queue(Line(Source, Dest, QStringLiteral("5")));
    // The move is still saved, only without lines.
    ASSERT_TRUE(NewStockDocument(StockDocType::Move, nullptr));
    EXPECT_EQ(Count("select count(*) from ORDSTF where OSF_OSB_NO is not null"), 0);
}

// The destination lot carries the line's price in the line's currency: a thousandth dearer, or the
// same price in another currency, is refused; a price that differs only past the price's five
// decimals, as a receipt matches its lots, is the same price.
TEST_P(TMove, DestinationLotMustCarryTheLinesPriceAndCurrency)
{
    // Against a price of 3, 3.001 differs in the third decimal and is refused, while 3.000001
    // rounds to 3.00000 at five decimals and is accepted. The last lot has the right price but
    // lies at store 13.
    const qint64 dearer = AddLot(Bandage, 12, 3.001);
    const qint64 euro = AddLot(Bandage, 12, 3, 120, 102);
    const qint64 same = AddLot(Bandage, 12, 3.000001);
    const qint64 elsewhere = AddLot(Bandage, 13, 3);
    Runner.Queue([&](QDialog* d) {
        auto* f = static_cast<TOsbMovForm*>(d);
        f->ChangeDestination(12, QStringLiteral("Аптечный склад"));
        EXPECT_FALSE(f->InsertLine());
        return 2;
    });
    Runner.Queue([&](QDialog* d) {
        auto* f = static_cast<TOsfMovForm*>(d);
        Lots.QueueLot(Lot(Source));
        f->ParBtn->click();
        // The line takes its price from the source lot, and the destination lots below are
        // measured against it.
        EXPECT_EQ(f->PrcE->text().toDouble(), 3);
        struct TCase
        {
            qint64 Lot;
            bool Taken;
            qint64 ParTo; // the destination lot afterwards
            qint64 DivTo;
        };
        // The cases build on one another in a single window: a refused lot leaves the previous
        // choice in place, so the second and third rows still expect Dest. A lot from store 13 is
        // accepted and takes the line's destination store along.
        const TCase cases[] = {{Dest, true, Dest, 12},
                               {dearer, false, Dest, 12},
                               {euro, false, Dest, 12},
                               {same, true, same, 12},
                               {elsewhere, true, elsewhere, 13}};
        for (const TCase& c : cases) {
            Lots.QueueLot(Lot(c.Lot));
            EXPECT_EQ(f->ParToBtnClick(), c.Taken) << c.Lot;
            // The query behind the line being edited; its fields show what a pick really set,
            // apart from the text in the window.
            TQuery& q = OsfsDM()->UdiQuery();
            EXPECT_EQ(q.FieldByName(QStringLiteral("OSF_PAR_NO_TO")).AsFloat(), double(c.ParTo));
            EXPECT_EQ(q.FieldByName(QStringLiteral("OSF_DIV_NO_TO")).AsFloat(), double(c.DivTo));
        }
        EXPECT_TRUE(Dialogs_.ShownTexts().join('\n').contains(
            QStringLiteral("Цена выбранной партии на складе 2 не совпадает")));
        // The picker looked at store 2 for the material, with the line's price for a new lot.
        EXPECT_EQ(Lots.Requests().at(1).DivNo, 12);
        EXPECT_EQ(Lots.Requests().at(1).StfNo, double(Bandage));
        // The shared default price reads 0 after the picks, so nothing of this line's price is
        // left there.
        EXPECT_EQ(StockState().LineDefaults.Prc, 0);
        // Another material drops both lots.
        StockPickers().Material = [&](QWidget*, const QString&, TMaterialPick& pick) {
            pick = {double(Gauze), QStringLiteral("Марля"), QStringLiteral("шт"), 1.5, 100};
            return true;
        };
        f->StfBtn->click();
        // A lot belongs to one material, so neither lot may outlive the change to another.
        EXPECT_TRUE(f->ParE->text().isEmpty());
        EXPECT_TRUE(f->ParToE->text().isEmpty());
        f->CancelBtn->click();
        return 0;
    });
    ASSERT_FALSE(NewStockDocument(StockDocType::Move, nullptr));
    EXPECT_EQ(Count("select count(*) from ORDSTF where OSF_OSB_NO is not null"), 0);
    EXPECT_TRUE(Runner.AllUsed());
}

TEST_P(TMove, StoreChangesMoveTheLinesAndOneStoreIsRefused)
{
    Exec("insert into DIVISIONS (DIV_NO, DIV_NAME, DIV_CODE) values (13, 'Склад 3', 'С3')");
    Runner.Queue([&](QDialog* d) {
        auto* f = static_cast<TOsbMovForm*>(d);
        // Both sides at one store: refused by the store pick and by the line insert.
        EXPECT_FALSE(f->ChangeDestination(11, QStringLiteral("Основной склад")));
        EXPECT_EQ(f->ToDivE->text(), QString());
        // Writes the header field directly, past the store pick that has just refused, so that
        // InsertLine meets two equal stores and its own check is tested.
        f->Header().FieldByName(QStringLiteral("OSB_TO_DIV_NO")).SetValue(11);
        f->ToDivE->setText(QStringLiteral("Основной склад"));
        EXPECT_FALSE(f->InsertLine());
        EXPECT_TRUE(Dialogs_.ShownTexts().last().startsWith(QStringLiteral("Склад 2 должен")));
        // Set by hand again, now to a different store, so the insert goes through and opens the
        // line window.
        f->Header().FieldByName(QStringLiteral("OSB_TO_DIV_NO")).SetValue(12);
        f->ToDivE->setText(QStringLiteral("Аптечный склад"));
        EXPECT_TRUE(f->InsertLine());
        const double leaving = f->Lines().FieldByName(QStringLiteral("OSF_NO")).AsFloat();
        const double partner = PartnerOf(leaving);

        // Store 2 → 13: the arriving line and the leaving line's destination follow; lots stay.
        Dialogs_.QueueAnswer(QMessageBox::No);
        // Once the move has lines, a change of store asks first; with No, the call gives false and
        // the arriving line stays at 12.
        EXPECT_FALSE(f->ChangeDestination(13, QStringLiteral("Склад 3")));
        EXPECT_EQ(Count("select OSF_WAR_NO from ORDSTF where OSF_NO = :N", Key("N", partner)), 12);
        Dialogs_.QueueAnswer(QMessageBox::Yes);
        EXPECT_TRUE(f->ChangeDestination(13, QStringLiteral("Склад 3")));
        EXPECT_EQ(Count("select OSF_WAR_NO from ORDSTF where OSF_NO = :N", Key("N", partner)), 13);
        EXPECT_EQ(Count("select OSF_DIV_NO_TO from ORDSTF where OSF_NO = :N", Key("N", leaving)),
                  13);
        // The arriving line now stands at 13 but keeps its lot, which was created at store 12.
        EXPECT_EQ(Number("select OSF_PAR_NO from ORDSTF where OSF_NO = :N", Key("N", partner)),
                  double(Dest));
        EXPECT_EQ(f->InLines().RecordCount(), 1);
        // Store 1 → 12: the leaving line follows, the partner stays.
        Dialogs_.QueueAnswer(QMessageBox::Yes);
        // Possible only because store 2 has moved on to 13; before that, 12 on both sides would
        // have been refused.
        EXPECT_TRUE(f->ChangeSource(12, QStringLiteral("Аптечный склад")));
        EXPECT_EQ(Count("select OSF_WAR_NO from ORDSTF where OSF_NO = :N", Key("N", leaving)), 12);
        EXPECT_EQ(Count("select OSF_WAR_NO from ORDSTF where OSF_NO = :N", Key("N", partner)), 13);
        EXPECT_EQ(f->Lines().RecordCount(), 1);
        f->OKBtn->click();
        return 0;
    });
    Runner.Queue(Line(Source, Dest, QStringLiteral("4")));
    ASSERT_TRUE(NewStockDocument(StockDocType::Move, nullptr));
    // The header must be saved with the same stores as its lines, 12 and 13.
    EXPECT_EQ(Count("select OSB_FR_DIV_NO from OSFSBILLS"), 12);
    EXPECT_EQ(Count("select OSB_TO_DIV_NO from OSFSBILLS"), 13);
    EXPECT_TRUE(Runner.AllUsed());
}

TEST_P(TMove, LinesWithoutLotAreWarnedAboutAtOkAndCancel)
{
    Exec("insert into OSFSBILLS (OSB_NO, OSB_TYPE, OSB_NUMBER, OSB_DATE, OSB_FR_ORG_NO, "
         "OSB_TO_ORG_NO, OSB_FR_DIV_NO, OSB_TO_DIV_NO, OSB_FR_PER_NAME, OSB_TO_PER_NAME, "
         "OSB_PMT_NO) values (900, 'MOV', '9', :D, 51, 51, 11, 12, 'Иванов', 'Иванов', 120)",
         Key("D", ServerNow().date()));
    // The leaving line is written straight to the database with its lot, 2 out of store 11.
    const qint64 leaving = AddLine(Bandage, Source, -2, QVariant(), QVariant(), 11, 0, 900);
    // The destination store is filled in before the partner is written but no destination lot is,
    // which leaves the partner without one.
    Exec("update ORDSTF set OSF_DIV_NO_TO = 12 where OSF_NO = :N", Key("N", leaving));
    WriteMovePartner(Db(), double(leaving));
    // The same stored move is opened twice, closed once with OK and once with Cancel; both ways
    // must give the warning.
    for (const bool ok : {true, false}) {
        // Drops the texts of the pass before, which would otherwise satisfy the check for the
        // second one.
        Dialogs_.Clear();
        Runner.Queue([&](QDialog* d) {
            auto* f = static_cast<TOsbMovForm*>(d);
            if (ok) {
                f->OKBtn->click();
                return 0;
            }
            f->CancelBtn->click();
            return 0;
        });
        OpenStockDocument(900, nullptr);
        const QString shown = Dialogs_.ShownTexts().join('\n');
        // The leaving line has its lot; its partner has none.
        EXPECT_FALSE(shown.contains(QString::fromUtf8(LeavingWarning))) << ok;
        EXPECT_TRUE(shown.contains(QString::fromUtf8(ArrivingWarning))) << ok;
    }
    // A holder of 100083 keeps the buttons on today's move but loses double-click and the menu.
    Rights = {StockRights::NoBackdatedDocuments};
    Runner.Queue([&](QDialog* d) {
        auto* f = static_cast<TOsbMovForm*>(d);
        EXPECT_FALSE(f->Locked());
        EXPECT_TRUE(f->UpdBtn->isEnabled());
        EXPECT_EQ(f->LinesGrid->contextMenuPolicy(), Qt::NoContextMenu);
        // Emits the signal as a double-click would. No script is queued for a line window, so none
        // may open here.
        f->LinesGrid->doubleClicked(f->LinesGrid->model()->index(0, 0));
        return 2;
    });
    OpenStockDocument(900, nullptr);
    EXPECT_TRUE(Runner.AllUsed()) << "no line window opened";
}

// The line window's stores stand whole side by side (a store's name runs long); a name longer
// than half the screen leaves the window inside the screen, reads from its start and tells the
// rest in its tip (the test screen is narrow).
TEST_P(TMove, TheLineWindowShowsItsStoresWholeWithinTheScreen)
{
    for (const bool fits : {true, false}) {
        const QString name =
            fits ? QStringLiteral("Аптечный склад хирургического корпуса")
                 : QStringLiteral("Центральный аптечный склад хирургического корпуса");
        SCOPED_TRACE(name.toStdString());
        // The name is changed in the database as well as passed to the header, so the line window
        // shows the same text whichever of the two it reads.
        Exec("update DIVISIONS set DIV_NAME = :N where DIV_NO = 12", Key("N", name));
        Runner.Queue([&](QDialog* d) {
            auto* f = static_cast<TOsbMovForm*>(d);
            EXPECT_TRUE(f->ChangeDestination(12, name));
            f->InsertLine(); // the line window is only looked at
            return 2;
        });
        Runner.Queue([&](QDialog* d) {
            auto* f = static_cast<TOsfMovForm*>(d);
            EXPECT_EQ(f->ToDivE->text(), name);
            for (QLineEdit* e : {f->FrDivE, f->ToDivE}) {
                // The tip carries the full text, and the cursor at 0 makes a name that is too long
                // show its beginning.
                EXPECT_EQ(e->toolTip(), e->text());
                EXPECT_EQ(e->cursorPosition(), 0);
                // The name of store 1 must fit in both passes, that of store 2 only when it is the
                // shorter one.
                if (fits || e == f->FrDivE) {
                    e->grab(); // painting scrolls the text to the cursor
                    // The position under the right edge equals the text's length only if the whole
                    // name is visible; a cut name gives a smaller one.
                    EXPECT_EQ(e->cursorPositionAt(QPoint(e->width() - 1, e->height() / 2)),
                              e->text().size())
                        << e->text().toStdString() << " in " << e->width();
                }
            }
            // The frame is measured, so the window's borders count towards the width too.
            EXPECT_LE(f->frameGeometry().width(), f->screen()->availableGeometry().width());
            return 0;
        });
        NewStockDocument(StockDocType::Move, nullptr);
        EXPECT_TRUE(Runner.AllUsed());
    }
}

KV_INSTANTIATE_ENGINES(TMove);

} // namespace
