// The consumption act and the write-off act through the shared header window, headless: what a
// holder has on hand, the act's total, the consumption walk, the holder check of a line, the
// mirrored quantities of a write-off and both prints.
#include "OrphanRows.h"
#include "StockFixture.h"
#include "TestCaptions.h"
#include "TestUi.h"
#include "core/PdfText.h"
#include "core/db/Database.h"
#include "core/lib/Messages.h"
#include "core/shell/MainState.h"
#include "core/shell/ModuleNames.h"
#include "core/ui/ModalRunner.h"
#include "warehouse/documents/OsbGiv.h"
#include "warehouse/documents/OsfLine.h"
#include "warehouse/documents/StockDocs.h"

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTemporaryDir>

namespace {

// Tests queue handlers in Runner, then open an act by number or type; each handler plays the user
// in one window, and the stored rows are checked after the call returns. Stock in a holder's hands
// is not a table of its own: it is the sum of issued less consumed over the lines naming that
// specialist or room, so Held both gives stock and uses it up.
class TActs : public TStockTest
{
protected:
    void SetUp() override
    {
        TStockTest::SetUp();
        // A fatal assertion leaves only the function it stands in, so a failed base SetUp still
        // returns here. Without this check the rows below would be added to tables that may not
        // exist.
        if (HasFatalFailure())
            return;
        RegisterConsumptionAct();
        RegisterWriteOffAct();
        StockState().Options.OurOrgNo = 51;
        StockState().Options.NakNdsType = 1;
        // Global state outside StockState, which the base fixture does not reset, so TearDown
        // clears it by hand. Person 61 is Иванов in the seeded dictionary.
        MainState().UserPerNo = 61;
        Bandage = AddStuff(QStringLiteral("Бинт"), 2);
        Gauze = AddStuff(QStringLiteral("Марля"), 1.5);
        // Two lots of the same goods at different prices, 3 and 4, both in store 11. Lot101 is
        // made first and so has the lower key. The names are labels only: the real keys come from
        // the shared counter.
        Lot101 = AddLot(Bandage, 11, 3);
        Lot105 = AddLot(Bandage, 11, 4);
    }
    void TearDown() override
    {
        MainState().UserPerNo = 0;
        TStockTest::TearDown();
    }

    void AddDocument(double osb, const char* type, double toPer = 62, double toCab = 31)
    {
        // The header names store 11 and payment method 120, as the lines' defaults do, and no
        // OSB_SUM is given. The names of both persons are plain text here, separate from the
        // PERSONS rows.
        Exec("insert into OSFSBILLS (OSB_NO, OSB_TYPE, OSB_NUMBER, OSB_DATE, OSB_FR_ORG_NO, "
             "OSB_TO_ORG_NO, OSB_FR_DIV_NO, OSB_FR_PER_NAME, OSB_TO_PER_NO, OSB_TO_PER_NAME, "
             "OSB_TO_CAB_NO, OSB_PMT_NO, OSB_SUBACC) values (:No, :Type, 'А-1', :D, 51, 51, 11, "
             "'Иванов И.И.', :Per, 'Петров П.П.', :Cab, 120, '20.26')",
             {{QStringLiteral("No"), osb},
              {QStringLiteral("Type"), QString::fromLatin1(type)},
              {QStringLiteral("D"), ServerNow().date()},
              {QStringLiteral("Per"), toPer},
              {QStringLiteral("Cab"), toCab}});
    }
    // A line held by specialist `doc` in room `cab`: issued `giv`, consumed `kre`.
    qint64 Held(qint64 stf, qint64 lot, double giv, double kre, double doc, double cab,
                double osb = 0, double prc = 2)
    {
        // Holders' lines are written without a receipt behind them, which the invariant named here
        // forbids; the reason is declared where the rows are made, so each test need not repeat
        // it.
        BreaksInvariant(TInvariant::Stock, "the holders' lines issue from lots the fixture never "
                                           "received: only what they hold is under test");
        if (osb != 0)
            BreaksInvariant(TInvariant::Totals, "a raw line of an act whose stored sum the fixture "
                                                "never sets");
        // A lot, room or act of 0 becomes null through AddLine. The received quantity stays null,
        // but an issue or consumption of 0 is stored as a real 0.
        const qint64 no = AddLine(stf, lot, QVariant(), giv, kre, 11, qint64(cab), qint64(osb));
        // AddLine takes neither specialist nor price, so they are set in a second step. The line's
        // sums remain null, which means totals in these tests must come from price and quantity.
        Exec("update ORDSTF set OSF_DOC_NO = :Doc, OSF_STF_PRC = :Prc, OSF_STF_NDS = 0 where "
             "OSF_NO = :No",
             {{QStringLiteral("Doc"), doc},
              {QStringLiteral("Prc"), prc},
              {QStringLiteral("No"), no}});
        return no;
    }

    qint64 Bandage = 0, Gauze = 0, Lot101 = 0, Lot105 = 0;
    TScriptedModalRunner Runner;
};

// Each act's header underlines what its OK asks for, and OK without its "МОЛ:" or its
// "Специалист:" says the message that names the required fields.
TEST_P(TActs, HeadersUnderlineWhatTheirOkAsksFor)
{
    // The captions are a minimum: an extra underlined caption does not fail the test. Cleared is
    // the object name of the edit emptied before OK, and Message the number of the text expected
    // then.
    const struct
    {
        QString Type;
        QStringList Underlined;
        const char* Cleared;
        int Message;
    } acts[] = {
        {StockDocType::Consumption,
         {"Номер:", "Дата:", "ФО:", "Организация:", "МОЛ:"},
         "FrPerE",
         1165},
        {StockDocType::WriteOff,
         {"Номер:", "Дата:", "ФО:", "Организация:", "Склад:", "Отпустил:", "Специалист:"},
         "ToPerE",
         1129},
    };
    for (const auto& act : acts) {
        SCOPED_TRACE(act.Type.toStdString());
        Runner.Queue([&](QDialog* d) {
            const QStringList underlined = UnderlinedCaptions(d);
            for (const QString& caption : act.Underlined)
                EXPECT_TRUE(underlined.contains(caption))
                    << caption.toStdString() << " of " << underlined.join(u'|').toStdString();
            // The edit is found by object name, so renaming it in the window makes findChild
            // return null and this line crash instead of failing neatly.
            d->findChild<QLineEdit*>(QLatin1String(act.Cleared))->clear();
            static_cast<TOsbGivForm*>(d)->OKBtn->click();
            EXPECT_TRUE(Dialogs_.ShownTexts().contains(GetMes(act.Message)));
            // Handlers return 2 when the window is left without an accepted OK, and 0 when OK has
            // been clicked to finish it.
            return 2;
        });
        NewStockDocument(act.Type, nullptr);
        EXPECT_TRUE(Runner.AllUsed());
    }
}

TEST_P(TActs, ConsumptionTotalIsPriceTimesQuantity)
{
    AddDocument(800, "OUT");
    Held(Bandage, Lot101, 0, 2, 62, 31, 800, 10);
    Held(Gauze, 0, 0, 3, 62, 31, 800, 1.5);
    // A deliberately wrong stored sum: adding up this column would give 1998, while price times
    // quantity gives 2 * 10 + 3 * 1.5 = 24.5.
    Exec("update ORDSTF set OSF_STF_TOTALSUM = 999 where OSF_OSB_NO = 800");
    Runner.Queue([&](QDialog* d) {
        auto* f = static_cast<TOsbGivForm*>(d);
        EXPECT_EQ(f->windowTitle(), QStringLiteral("Расходная накладная"));
        EXPECT_EQ(f->TotalE->text(), QStringLiteral("24.50"));
        EXPECT_FALSE(f->MarkAct->isVisible());
        EXPECT_DOUBLE_EQ(f->HeaderNumber("OSB_SUM"), 24.5);
        return 2;
    });
    OpenStockDocument(800, nullptr);
    EXPECT_TRUE(Runner.AllUsed());
}

// A new consumption line takes the lot's price as it is and computes no sums: 3 of a lot priced
// 0.125 make an act of 0.375, in one click as through the line window.
TEST_P(TActs, NewConsumptionLineTakesThePriceAsItIs)
{
    const qint64 cheap = AddLot(Gauze, 11, 0.125);
    // The specialist is given 10 first, so both takes of 3 below fit into what he holds.
    Held(Gauze, cheap, 10, 0, 62, 31, 0, 0.125);
    AddDocument(805, "OUT");
    Runner.Queue([&](QDialog* d) {
        auto* f = static_cast<TOsbGivForm*>(d);
        EXPECT_TRUE(f->Lots().Locate(QStringLiteral("PAR_NO"), double(cheap)));
        f->LotMoved();
        f->QtyE->setText(QStringLiteral("3"));
        EXPECT_TRUE(f->IssueFromLot());
        // Compared exactly on purpose: 0.125 and its multiples have exact binary forms. A price or
        // sum rounded to cents would show up here, as 0.38 for instance.
        EXPECT_EQ(f->HeaderNumber("OSB_SUM"), 0.375);
        // From here IssueFromLot goes through the line window, which opens inside this handler and
        // is played by the next one queued. Handlers must therefore be queued in the order their
        // windows open.
        f->QuickCB->setChecked(false);
        f->QtyE->setText(QStringLiteral("3"));
        EXPECT_TRUE(f->IssueFromLot());
        EXPECT_EQ(f->HeaderNumber("OSB_SUM"), 0.75);
        f->OKBtn->click();
        return 0;
    });
    Runner.Queue([&](QDialog* d) {
        auto* f = static_cast<TOsfLineForm*>(d);
        f->OKBtn->click();
        return 0;
    });
    ASSERT_TRUE(OpenStockDocument(805, nullptr));
    EXPECT_TRUE(Runner.AllUsed());
    // Both ways of adding must store the same line, hence the count of 2: price untouched, and
    // both sums null instead of 0.
    EXPECT_EQ(Count("select count(*) from ORDSTF where OSF_OSB_NO = 805 and OSF_STF_PRC = 0.125 "
                    "and OSF_STF_KRE = 3 and OSF_STF_SUM is null and OSF_STF_TOTALSUM is null"),
              2);
    EXPECT_EQ(Number("select OSB_SUM from OSFSBILLS where OSB_NO = 805"), 0.75);
}

TEST_P(TActs, OnHandBySpecialistOrRoomAndTheConsumptionWalk)
{
    // Specialist 62 holds 5 of lot 101 and 3 of lot 105; specialist 61 holds 4 of lot 105 in
    // the same room.
    Held(Bandage, Lot101, 6, 0, 62, 31);
    Held(Bandage, Lot101, 0, 1, 62, 31);
    Held(Bandage, Lot105, 3, 0, 62, 31);
    Held(Bandage, Lot105, 4, 0, 61, 31);
    AddDocument(810, "OUT");
    // The line to distribute: 6 consumed with no lot yet, more than lot 101 alone can cover.
    const qint64 line = Held(Bandage, 0, 0, 6, 62, 31, 810);
    Runner.Queue([&](QDialog* d) {
        auto* f = static_cast<TOsbGivForm*>(d);
        // The act's own line of 6 without lot is held too: a row without lot of -6.
        EXPECT_EQ(f->Lots().RecordCount(), 3);
        EXPECT_TRUE(f->Lots().Locate(QStringLiteral("PAR_NO"), double(Lot105)));
        EXPECT_EQ(f->Lots().FieldByName(QStringLiteral("SUM_AVAIL")).AsFloat(), 3);
        f->AtCabRB->setChecked(true);
        EXPECT_TRUE(f->Lots().Locate(QStringLiteral("PAR_NO"), double(Lot105)));
        EXPECT_EQ(f->Lots().FieldByName(QStringLiteral("SUM_AVAIL")).AsFloat(), 7)
            << "the room's lots whatever the specialist";
        f->AtSpecRB->setChecked(true);
        // The answer is queued before the call because the question is asked inside it.
        Dialogs_.QueueAnswer(QMessageBox::Yes);
        EXPECT_TRUE(f->DistributeLines());
        f->OKBtn->click();
        return 0;
    });
    ASSERT_TRUE(OpenStockDocument(810, nullptr));
    // The 6 are split in two: the original line keeps its key and takes all 5 of lot 101, and the
    // remaining 1 goes to another line on lot 105, which must carry the store as well.
    EXPECT_EQ(Number("select OSF_STF_KRE from ORDSTF where OSF_NO = :N", Key("N", line)), 5);
    EXPECT_EQ(Number("select OSF_PAR_NO from ORDSTF where OSF_NO = :N", Key("N", line)), Lot101);
    EXPECT_EQ(Number("select OSF_STF_KRE from ORDSTF where OSF_OSB_NO = 810 and OSF_PAR_NO = :P",
                     Key("P", Lot105)),
              1);
    EXPECT_EQ(Number("select OSF_WAR_NO from ORDSTF where OSF_OSB_NO = 810 and OSF_PAR_NO = :P",
                     Key("P", Lot105)),
              11);
}

// Moving an act's lines to another specialist or room takes what they consume from that holder:
// with "Контроль остатков" ticked it is counted as every other take is, and a holder without the
// stock is refused with header and lines left as they were; unticked, the lines move.
TEST_P(TActs, ANewHolderOfTheLinesIsCountedUnderControl)
{
    struct TCase
    {
        const char* Name;
        bool Room;
        bool Control;
        bool Moves;
    };
    const TCase cases[] = {{"specialist, counted", false, true, false},
                           {"room, counted", true, true, false},
                           {"specialist, not counted", false, false, true},
                           {"room, not counted", true, false, true}};
    // Specialist 62 in room 31 holds 5 of lot 101; specialist 61 and room 32 hold none.
    StockPickers().Person = [](double& per, QString& name) {
        per = 61;
        name = QStringLiteral("Иванов Иван Иванович");
        return true;
    };
    StockPickers().Cabinet = [](double& cab, QString& code, QString& name) {
        cab = 32;
        code = QStringLiteral("102");
        name = QStringLiteral("Перевязочная");
        return true;
    };
    double osb = 840;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case gets its own act, 841 to 844, since the earlier ones stay in the database.
        ++osb;
        // The 5 issued here are used up by the act's own line below, so the present holder is at
        // zero and the move is purely a question of what the new holder has.
        Held(Bandage, Lot101, 5, 0, 62, 31);
        AddDocument(osb, "OUT");
        Held(Bandage, Lot101, 0, 5, 62, 31, osb);
        // Texts shown in the previous case would otherwise satisfy or spoil the check for the
        // refusal below.
        Dialogs_.Clear();
        Runner.Queue([&](QDialog* d) {
            auto* f = static_cast<TOsbGivForm*>(d);
            f->ControlCB->setChecked(c.Control);
            Dialogs_.QueueAnswer(QMessageBox::Yes); // the lines go to the new holder
            (c.Room ? f->CabBtn : f->ToPerBtn)->click();
            // The header must already show the outcome before OK: the new holder where the lines
            // moved, the old one where the move was refused.
            EXPECT_EQ(f->HeaderNumber(c.Room ? "OSB_TO_CAB_NO" : "OSB_TO_PER_NO"),
                      c.Moves ? (c.Room ? 32 : 61) : (c.Room ? 31 : 62));
            f->OKBtn->click();
            return 0;
        });
        // OK is clicked in all four cases, yet the call is expected to return true only where the
        // lines moved.
        EXPECT_EQ(OpenStockDocument(osb, nullptr), c.Moves);
        EXPECT_TRUE(Runner.AllUsed());
        EXPECT_EQ(Number(c.Room ? "select OSF_CAB_NO from ORDSTF where OSF_OSB_NO = :No"
                                : "select OSF_DOC_NO from ORDSTF where OSF_OSB_NO = :No",
                         Key("No", osb)),
                  c.Moves ? (c.Room ? 32 : 61) : (c.Room ? 31 : 62));
        EXPECT_EQ(Dialogs_.ShownTexts().join(u'|').contains(QStringLiteral("Контроль остатков")),
                  !c.Moves)
            << Dialogs_.ShownTexts().join(u'|').toStdString();
        // Moved or refused, the window must leave nothing held and no transaction open, or the
        // next case would start from a disturbed state.
        EXPECT_TRUE(HeldLots(Db()).isEmpty());
        EXPECT_FALSE(Db()->InTransaction());
    }
}

// A consumption line takes what it consumes from every holder it names, whichever side the lot
// list shows: the act's room holds none of the lot, so with "Контроль остатков" the line is
// refused, in one click as through the line window, and nothing is stored.
TEST_P(TActs, AConsumptionLineIsCountedAgainstEveryHolderItNames)
{
    // Specialist 62 holds 5 of lot 101 in room 31; the act's room 32 holds none.
    Held(Bandage, Lot101, 5, 0, 62, 31);
    AddDocument(860, "OUT", 62, 32);
    for (const bool quick : {true, false}) {
        SCOPED_TRACE(quick ? "one click" : "line window");
        Dialogs_.Clear();
        Runner.Queue([&](QDialog* d) {
            auto* f = static_cast<TOsbGivForm*>(d);
            // The list shows the specialist's side, where 5 are on hand and a take of 2 looks
            // possible. The two boxes below make the line name both him and room 32, and the room
            // has 0.
            f->AtSpecRB->setChecked(true);
            f->ToSpecCB->setChecked(true);
            f->ToCabCB->setChecked(true);
            f->QuickCB->setChecked(quick);
            EXPECT_TRUE(f->Lots().Locate(QStringLiteral("PAR_NO"), double(Lot101)));
            f->LotMoved();
            f->QtyE->setText(QStringLiteral("2"));
            EXPECT_FALSE(f->IssueFromLot());
            return 2;
        });
        // Only the second pass opens a line window, so only then is a second handler queued; in
        // the first pass it would be left over and AllUsed would fail.
        if (!quick)
            Runner.Queue([](QDialog* d) {
                auto* f = static_cast<TOsfLineForm*>(d);
                f->OKBtn->click();
                EXPECT_EQ(f->result(), 0) << "the line window stays open on the refusal";
                return 2;
            });
        OpenStockDocument(860, nullptr);
        EXPECT_TRUE(Runner.AllUsed());
        // The refusal has to speak of the room, which shows that the count failed on the side the
        // list was not showing.
        EXPECT_TRUE(Dialogs_.ShownTexts().join(u'|').contains(QStringLiteral("в кабинете")))
            << Dialogs_.ShownTexts().join(u'|').toStdString();
        EXPECT_EQ(Number("select count(*) from ORDSTF where OSF_OSB_NO = 860"), 0);
        EXPECT_TRUE(HeldLots(Db()).isEmpty());
    }
}

// The distribution of an act's lines over lots gives each lot no more than every holder the act
// names has of it: specialist 62 holds 5 of lot 101, but room 31, where he holds them, has only 3
// left (specialist 61 used 2 there), so 3 are consumed from the lot and 2 stay without a lot.
TEST_P(TActs, TheDistributionTakesNoMoreThanEveryHolderOfTheActHas)
{
    Held(Bandage, Lot101, 5, 0, 62, 31);
    // Specialist 61 receives his 2 in room 32 and uses them in room 31. His own balance is then 0,
    // while room 31 drops from 5 to 3.
    Held(Bandage, Lot101, 2, 0, 61, 32);
    Held(Bandage, Lot101, 0, 2, 61, 31);
    AddDocument(870, "OUT", 62, 31);
    Held(Bandage, 0, 0, 5, 62, 31, 870);
    Runner.Queue([&](QDialog* d) {
        auto* f = static_cast<TOsbGivForm*>(d);
        f->AtSpecRB->setChecked(true);
        // Control is expected to be ticked when the window opens; the limit set by the room is
        // tested under it.
        EXPECT_TRUE(f->ControlCB->isChecked());
        Dialogs_.QueueAnswer(QMessageBox::Yes);
        EXPECT_TRUE(f->DistributeLines());
        f->OKBtn->click();
        return 0;
    });
    ASSERT_TRUE(OpenStockDocument(870, nullptr));
    EXPECT_EQ(Number("select SUM(OSF_STF_KRE) from ORDSTF where OSF_OSB_NO = 870 and OSF_PAR_NO = "
                     ":P",
                     Key("P", Lot101)),
              3);
    EXPECT_EQ(Number("select SUM(OSF_STF_KRE) from ORDSTF where OSF_OSB_NO = 870 and "
                     "coalesce(OSF_PAR_NO, 0) = 0"),
              2);
    // The room ends at exactly zero: 5 issued, less 2 used by specialist 61 and 3 by this act.
    // Taking all 5 for the act would leave -2.
    EXPECT_EQ(Number("select SUM(coalesce(OSF_STF_GIV, 0) - coalesce(OSF_STF_KRE, 0)) from ORDSTF "
                     "where OSF_PAR_NO = :P and OSF_CAB_NO = 31",
                     Key("P", Lot101)),
              0);
}

TEST_P(TActs, ConsumptionLineNeedsAHolderAndUnbindingClearsTheStore)
{
    Held(Bandage, Lot101, 5, 0, 62, 31);
    AddDocument(820, "OUT");
    const qint64 bound = Held(Bandage, Lot101, 0, 1, 62, 31, 820);
    Runner.Queue([&](QDialog* d) {
        auto* f = static_cast<TOsbGivForm*>(d);
        EXPECT_TRUE(f->Lots().Locate(QStringLiteral("PAR_NO"), double(Lot101)));
        // With both bindings off, the line about to be added names no holder, which is what its
        // window must refuse.
        f->ToCabCB->setChecked(false);
        f->ToSpecCB->setChecked(false);
        f->InsBtn->click();
        EXPECT_TRUE(Dialogs_.ShownTexts().contains(QStringLiteral(
            "Введите все подчеркнутые поля, а также привязку к персоне, кабинету или рабочему "
            "месту. Для отказа от ввода нажмите \"Отмена\"")));
        // The refused insert comes first, so the grid is put back on the bound line before it is
        // detached from its lot.
        f->Lines().Locate(QStringLiteral("OSF_NO"), double(bound));
        Dialogs_.QueueAnswer(QMessageBox::Yes);
        EXPECT_TRUE(f->DetachLines());
        f->OKBtn->click();
        return 0;
    });
    // This is the line's window, TOsfGivForm, not the act's TOsbGivForm; the names differ by one
    // letter and static_cast would not notice a mix-up.
    Runner.Queue([&](QDialog* d) {
        auto* f = static_cast<TOsfGivForm*>(d);
        EXPECT_EQ(f->windowTitle(), QStringLiteral("Расход материала или оборудования"));
        f->OKBtn->click(); // refused: no specialist, room or workplace
        return 2;
    });
    ASSERT_TRUE(OpenStockDocument(820, nullptr));
    EXPECT_EQ(Count("select count(*) from ORDSTF where OSF_OSB_NO = 820"), 1);
    // Held stored store 11 on this line, so a null there proves that detaching cleared the store
    // together with the lot.
    EXPECT_EQ(Count("select count(*) from ORDSTF where OSF_NO = :N and OSF_PAR_NO is null and "
                    "OSF_WAR_NO is null",
                    Key("N", bound)),
              1);
}

TEST_P(TActs, LifoStartsWithWhatIsHeldWithoutLot)
{
    Held(Bandage, Lot101, 5, 0, 62, 31);
    // 4 issued without lot, less the act's own 2: 2 on hand without lot.
    Held(Bandage, 0, 4, 0, 62, 31);
    AddDocument(830, "OUT");
    // Lot 101 could cover these 2 by itself, so a walk that began with lots would bind the line.
    // Starting with the 2 held without lot leaves it unbound.
    const qint64 line = Held(Bandage, 0, 0, 2, 62, 31, 830);
    Runner.Queue([&](QDialog* d) {
        auto* f = static_cast<TOsbGivForm*>(d);
        f->LifoRB->setChecked(true);
        // The rows are selected before DistributeLines(true) is called, unlike the calls without
        // an argument in the other tests.
        f->LinesGrid->selectAll();
        Dialogs_.QueueAnswer(QMessageBox::Yes);
        EXPECT_TRUE(f->DistributeLines(true));
        f->OKBtn->click();
        return 0;
    });
    ASSERT_TRUE(OpenStockDocument(830, nullptr));
    // The quantity is unchanged and the line was not split, but its store, 11 when added, is now
    // null.
    EXPECT_EQ(Count("select count(*) from ORDSTF where OSF_NO = :N and OSF_PAR_NO is null and "
                    "OSF_WAR_NO is null and OSF_STF_KRE = 2",
                    Key("N", line)),
              1);
}

TEST_P(TActs, WriteOffMirrorsTheQuantitiesAndNeverMarksTheIssue)
{
    // A real receipt of 20 into store 11, with no holder: a write-off takes from the store's
    // stock, where a consumption act takes from what a holder has.
    AddLine(Bandage, Lot101, 20, QVariant(), QVariant());
    AddDocument(840, "GIO");
    // The right is granted so that the refusal to mark the issue below cannot be put down to a
    // missing right.
    Rights = {IssueRights::IssueUnpermitted};
    Runner.Queue([&](QDialog* d) {
        auto* f = static_cast<TOsbGivForm*>(d);
        EXPECT_EQ(f->windowTitle(), QStringLiteral("Акт списания (выдача + расход)"));
        EXPECT_FALSE(f->MarkAct->isEnabled());
        EXPECT_FALSE(f->MarkIssue());
        EXPECT_TRUE(f->Lots().Locate(QStringLiteral("PAR_NO"), double(Lot101)));
        f->LotMoved();
        f->QtyE->setText(QStringLiteral("2"));
        EXPECT_TRUE(f->IssueFromLot());
        // 2 of a lot priced 3, so 6.00; the goods' own price of 2 would give 4.00.
        EXPECT_EQ(f->TotalE->text(), QStringLiteral("6.00"));
        // The lines' caption: message 1134 and their count.
        EXPECT_EQ(f->LinePanel->title(), GetMes(1134) + QStringLiteral("1"));
        EXPECT_EQ(f->LinePanel->title(), QStringLiteral("Списание материалов - 1"));
        f->OKBtn->click();
        return 0;
    });
    ASSERT_TRUE(OpenStockDocument(840, nullptr));
    // One line carries the quantity twice, as issued and as consumed, so the holder's balance does
    // not change. Specialist 62 and room 31 come from the act's header.
    EXPECT_EQ(Count("select count(*) from ORDSTF where OSF_OSB_NO = 840 and OSF_STF_GIV = 2 and "
                    "OSF_STF_KRE = 2 and OSF_PAR_NO = :P and OSF_DOC_NO = 62 and OSF_CAB_NO = 31",
                    Key("P", Lot101)),
              1);
    EXPECT_DOUBLE_EQ(Number("select OSB_SUM from OSFSBILLS where OSB_NO = 840"), 6);
}

TEST_P(TActs, BothActsPrintTheirTotal)
{
    AddDocument(850, "OUT");
    Held(Bandage, Lot101, 0, 2, 62, 31, 850, 10);
    Held(Gauze, 0, 0, 3, 62, 31, 850, 1.5);
    AddDocument(851, "GIO");
    // Issued and consumed are both 4, as a write-off stores them, but the printed sum must count
    // them once: 4 * 3 = 12.00.
    Held(Bandage, Lot101, 4, 4, 62, 31, 851, 3);
    QTemporaryDir dir;
    for (const double osb : {850.0, 851.0}) {
        const QString file = dir.filePath(QString::number(osb) + QStringLiteral(".pdf"));
        // The window only builds the print and is then left without OK; the PDF is read back after
        // it has closed.
        Runner.Queue([&](QDialog* d) {
            EXPECT_TRUE(static_cast<TOsbGivForm*>(d)->BuildPrint().ExportPdf(file));
            return 2;
        });
        OpenStockDocument(osb, nullptr);
        const QString text = PdfPageTexts(file).join(u'\n');
        // The consumption act shows each line's sum, 2 * 10 and 3 * 1.5, and their total of 24.50.
        // The room's name checked for both acts is not in the header row, which holds only key 31.
        const QStringList expected =
            osb == 850 ? QStringList{QStringLiteral("АКТ РАСХОДА № А-1"), QStringLiteral("20.00"),
                                     QStringLiteral("4.50"), QStringLiteral("24.50")}
                       : QStringList{QStringLiteral("АКТ СПИСАНИЯ № А-1"), QStringLiteral("12.00"),
                                     QStringLiteral("списано")};
        for (const QString& e :
             expected + QStringList{QStringLiteral("ИТОГО:"), QStringLiteral("Процедурная"),
                                    QStringLiteral("Иванов И.И.")})
            EXPECT_TRUE(text.contains(e)) << e.toStdString();
    }
}

// Parameterized tests run only through an instantiation, so a suite added to this code needs a
// line of its own here.
KV_INSTANTIATE_ENGINES(TActs);

} // namespace
