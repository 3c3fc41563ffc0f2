// The commands the requisition-invoice shares with the consumption and write-off acts, headless:
// the norms of a service, the store taken from the lot, the material groups over the lots, the
// write-off's two quantities, the acts' line pickers and the 100083 lock of double-click and menu.
#include "OrphanRows.h"
#include "StockFixture.h"
#include "TestUi.h"
#include "core/db/Database.h"
#include "core/lib/Messages.h"
#include "core/lib/Pickers.h"
#include "core/shell/MainState.h"
#include "core/ui/BaseLibWindows.h"
#include "core/ui/ModalRunner.h"
#include "warehouse/documents/OsbGiv.h"
#include "warehouse/documents/OsfLine.h"
#include "warehouse/documents/StockDocs.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include <algorithm>

namespace {

// Drives the windows of requisition-invoices (GIV), consumption acts (OUT) and write-off acts
// (GIO) without a user and checks what they show and store. SetUp stocks store 11 with one lot
// each of two materials; a test then adds a document header, queues scripts on Runner and calls
// OpenStockDocument, which plays them. A script queued second plays in the line window that the
// first script's click opens, so scripts must be queued in opening order and before the call.
// Answers to questions likewise go into Dialogs_ before the click that asks. Scripts that press OK
// are followed by queries on ORDSTF; those returning 2 leave without OK.
class TIssueCommands : public TStockTest
{
protected:
    void SetUp() override
    {
        TStockTest::SetUp();
        // A fatal failure in the base SetUp returns from that function alone, so without this
        // check the inserts below would run on a fixture that was never prepared.
        if (HasFatalFailure())
            return;
        RegisterRequisitionInvoice();
        RegisterConsumptionAct();
        RegisterWriteOffAct();
        StockState().Options.OurOrgNo = 51;
        StockState().Options.NakNdsType = 1;
        // The service picker must be handed this tariff; the norms test expects 7 for each pick.
        StockState().Options.TrfNo = 7;
        MainState().UserPerNo = 61;
        Bandage = AddStuff(QStringLiteral("Бинт"), 2);
        Gauze = AddStuff(QStringLiteral("Марля"), 1.5);
        // The lot's price, 3, differs from the material's own, 2, so a sum of 3 × 3.00 = 9.00
        // shows that the lot's price was taken.
        BandageLot = AddLot(Bandage, 11, 3);
        GauzeLot = AddLot(Gauze, 11, 1.5);
        // Ten of each are received into store 11, the stock that the lines issued from these lots
        // draw on.
        AddLine(Bandage, BandageLot, 10, QVariant(), QVariant());
        AddLine(Gauze, GauzeLot, 10, QVariant(), QVariant());
        PreviousServices = RegisterServicePicker([this](double tariff, TServicePick& pick) {
            Tariffs << tariff;
            pick.JobNo = 900;
            return true;
        });
    }
    void TearDown() override
    {
        // The picker registered in SetUp captures this fixture, so it must be out of the global
        // registration before the fixture is destroyed.
        RegisterServicePicker(PreviousServices);
        MainState().UserPerNo = 0;
        TStockTest::TearDown();
    }

    // Writes only the header, dated today by the server's clock so that the document is not a
    // backdated one. Specialist 62, store 11 and payment 120 are what its lines are later expected
    // to inherit. A toCab of 0 stores a null room, the case in which the window has to ask first.
    void AddDocument(double osb, const QString& type, double toCab = 31)
    {
        Exec("insert into OSFSBILLS (OSB_NO, OSB_TYPE, OSB_NUMBER, OSB_DATE, OSB_FR_ORG_NO, "
             "OSB_TO_ORG_NO, OSB_FR_DIV_NO, OSB_FR_PER_NAME, OSB_TO_PER_NO, OSB_TO_PER_NAME, "
             "OSB_TO_CAB_NO, OSB_PMT_NO, OSB_SUBACC) values (:No, :Type, 'А-1', :D, 51, 51, 11, "
             "'Иванов И.И.', 62, 'Петров П.П.', :Cab, 120, '20.26')",
             {{QStringLiteral("No"), osb},
              {QStringLiteral("Type"), type},
              {QStringLiteral("D"), ServerNow().date()},
              {QStringLiteral("Cab"), toCab == 0 ? QVariant() : QVariant(toCab)}});
    }

    qint64 Bandage = 0, Gauze = 0, BandageLot = 0, GauzeLot = 0;
    QList<double> Tariffs;
    TServicePicker PreviousServices;
    TScriptedModalRunner Runner;
};

// One service with two norms is applied to each document type; the type decides which quantity
// column the norm fills.
TEST_P(TIssueCommands, NormsOfAServiceBecomeLinesInTheDocumentsQuantities)
{
    // Service 900 takes 2 of the bandage and 0.5 of the gauze, so a column that receives the norms
    // sums to 2.5 and one that does not sums to 0.
    Exec("insert into JOBSTF (JOBSTF_NO, JOB_MAS_NO, STF_DET_NO, STF_QNT) values (1, 900, :B, 2), "
         "(2, 900, :G, 0.5)",
         {{QStringLiteral("B"), Bandage}, {QStringLiteral("G"), Gauze}});
    struct TCase
    {
        const char* Type;
        bool Giv; // the norm's quantity lands in OSF_STF_GIV
        bool Kre; // ... and in OSF_STF_KRE
    };
    const TCase cases[] = {{"GIV", true, false}, {"OUT", false, true}, {"GIO", true, true}};
    double osb = 700;
    for (const TCase& c : cases) {
        // Raised before use: the three documents are 701, 702 and 703, each with lines of its own
        // to count.
        ++osb;
        AddDocument(osb, QString::fromLatin1(c.Type));
        Runner.Queue([&](QDialog* d) {
            auto* f = static_cast<TOsbGivForm*>(d);
            f->NormBtn->click();
            EXPECT_EQ(f->Lines().RecordCount(), 2) << c.Type;
            f->OKBtn->click();
            return 0;
        });
        ASSERT_TRUE(OpenStockDocument(osb, nullptr)) << c.Type;
        const QVariantMap doc = Key("O", osb);
        // Store, specialist, room and payment come from the header and the job from the picked
        // service. The lot stays null, since a norm names a material and no lot.
        EXPECT_EQ(Count("select count(*) from ORDSTF where OSF_OSB_NO = :O and OSF_WAR_NO = 11 "
                        "and OSF_DOC_NO = 62 and OSF_CAB_NO = 31 and OSF_JOB_NO = 900 and "
                        "OSF_PAR_NO is null and OSF_PMT_NO = 120",
                        doc),
                  2)
            << c.Type;
        // The coalesce turns a quantity that was left null into 0, so an unfilled column compares
        // as 0 whether it holds nulls or zeros.
        EXPECT_DOUBLE_EQ(Number("select SUM(COALESCE(OSF_STF_GIV, 0)) from ORDSTF where "
                                "OSF_OSB_NO = :O",
                                doc),
                         c.Giv ? 2.5 : 0)
            << c.Type;
        EXPECT_DOUBLE_EQ(Number("select SUM(COALESCE(OSF_STF_KRE, 0)) from ORDSTF where "
                                "OSF_OSB_NO = :O",
                                doc),
                         c.Kre ? 2.5 : 0)
            << c.Type;
    }
    // One pick for each of the three documents, each under the tariff set in the options.
    EXPECT_EQ(Tariffs, QList<double>({7, 7, 7}));

    // Without a room the user is asked first; No inserts nothing and picks no service.
    AddDocument(710, QStringLiteral("GIV"), 0);
    Runner.Queue([&](QDialog* d) {
        auto* f = static_cast<TOsbGivForm*>(d);
        // Queued before AddNorms because the question is asked, and answered, inside that call.
        Dialogs_.QueueAnswer(QMessageBox::No);
        EXPECT_FALSE(f->AddNorms());
        EXPECT_TRUE(Dialogs_.ShownTexts().last().startsWith(
            QStringLiteral("Не указаны кабинет или специалист")));
        return 2;
    });
    // The script leaves with 2 instead of pressing OK, and the call reports false.
    ASSERT_FALSE(OpenStockDocument(710, nullptr));
    EXPECT_EQ(Count("select count(*) from ORDSTF where OSF_OSB_NO = 710"), 0);
    // Still three picks: the refusal came before the service picker was reached.
    EXPECT_EQ(Tariffs.size(), 3);
}

// Both lines start at store 11. The one bound to a lot of store 12 must move to 12; the one
// without a lot has nothing to take a store from and keeps 11.
TEST_P(TIssueCommands, StoreFromTheLotLeavesALineWithoutLotAtItsStore)
{
    const qint64 elsewhere = AddLot(Bandage, 12, 3);
    AddDocument(720, QStringLiteral("GIV"));
    BreaksInvariant(TInvariant::Stock, "the document's raw line issues from a lot at store 12 "
                                       "that never received it: only the store is under test");
    const qint64 bound = AddLine(Bandage, elsewhere, QVariant(), 1, QVariant(), 11, 31, 720);
    const qint64 unbound = AddLine(Bandage, 0, QVariant(), 2, QVariant(), 11, 31, 720);
    Runner.Queue([&](QDialog* d) {
        auto* f = static_cast<TOsbGivForm*>(d);
        // Both rows are selected, so the line without a lot is passed over by the command itself
        // and not for want of selection.
        SelectAllRows(f->Lines(), f->LinesGrid);
        Dialogs_.QueueAnswer(QMessageBox::Yes);
        EXPECT_TRUE(f->StoreFromLots());
        EXPECT_TRUE(Dialogs_.ShownTexts().last().startsWith(
            QStringLiteral("Прикрепить операции к складу по указанному номеру партий")));
        f->OKBtn->click();
        return 0;
    });
    ASSERT_TRUE(OpenStockDocument(720, nullptr));
    EXPECT_EQ(Count("select OSF_WAR_NO from ORDSTF where OSF_NO = :N", Key("N", bound)), 12);
    EXPECT_EQ(Count("select OSF_WAR_NO from ORDSTF where OSF_NO = :N", Key("N", unbound)), 11);
}

// Group 71 (store 11) holds the bandage and group 72 (store 12) the gauze, so each filter leaves a
// single, different row. Group 73 lies under 71 and must not appear in the list.
TEST_P(TIssueCommands, GroupsChooseTheLotsAndTheStoreChoosesTheGroups)
{
    Exec("insert into STFLISTS (SLI_NO, SLI_SLI_NO, SLI_CODE, SLI_NAME, SLI_DIV_NO) values "
         "(71, 0, '01', 'Перевязка', 11), (72, 0, '02', 'Хирургия', 12), "
         "(73, 71, '011', 'Бинты', 11)");
    Exec("insert into STFLIS (SIL_SLI_NO, SIL_STF_NO) values (71, :B), (72, :G)",
         {{QStringLiteral("B"), Bandage}, {QStringLiteral("G"), Gauze}});
    AddDocument(730, QStringLiteral("GIV"));
    // A gauze line without a lot: the click on it further down has to find the lot through the
    // material.
    AddLine(Gauze, 0, QVariant(), 1, QVariant(), 11, 31, 730);
    Runner.Queue([&](QDialog* d) {
        auto* f = static_cast<TOsbGivForm*>(d);
        EXPECT_EQ(f->Groups().RecordCount(), 2); // the top level only
        EXPECT_EQ(f->Lots().RecordCount(), 2);
        f->ByDivCB->setChecked(true);
        // Only group 71 belongs to the document's store 11; group 72 belongs to 12.
        EXPECT_EQ(f->Groups().RecordCount(), 1);
        f->ByDivCB->setChecked(false);
        // A click on a group ticks "По группам": the lots of its materials only.
        f->Groups().Locate(QStringLiteral("SLI_NO"), 72);
        // Moving to a group does not filter while the box is clear: both lots are still listed.
        EXPECT_EQ(f->Lots().RecordCount(), 2);
        // The signal is emitted directly, as no mouse is at hand. Row 1 is group 72, where the
        // cursor already stands.
        f->GroupsGrid->clicked(f->GroupsGrid->model()->index(1, 0));
        EXPECT_TRUE(f->ByGroupCB->isChecked());
        EXPECT_EQ(f->Lots().RecordCount(), 1);
        EXPECT_EQ(f->Lots().FieldByName(QStringLiteral("PAR_NO")).AsFloat(), double(GauzeLot));
        // Another group reloads the lots.
        f->Groups().Locate(QStringLiteral("SLI_NO"), 71);
        // With the box ticked, moving the cursor is enough to reload the lots; no second click is
        // needed.
        EXPECT_EQ(f->Lots().RecordCount(), 1);
        EXPECT_EQ(f->Lots().FieldByName(QStringLiteral("PAR_NO")).AsFloat(), double(BandageLot));
        // A click on a line of the gauze shows the gauze's lot.
        f->ByGroupCB->setChecked(false);
        f->Lines().First();
        f->LinesGrid->clicked(f->LinesGrid->model()->index(0, 0));
        EXPECT_EQ(f->Lots().FieldByName(QStringLiteral("PAR_NO")).AsFloat(), double(GauzeLot));
        // The distribution works over all the store's lots.
        Dialogs_.QueueAnswer(QMessageBox::Yes);
        f->DistributeLines();
        EXPECT_FALSE(f->ByGroupCB->isChecked());
        EXPECT_EQ(f->Lots().RecordCount(), 2);
        return 2;
    });
    OpenStockDocument(730, nullptr);
    EXPECT_TRUE(Runner.AllUsed());
}

// In a write-off act the issued and the consumed quantity are one amount, so typing either must
// overwrite the other. The test types into both in turn, then works the price back from the total.
TEST_P(TIssueCommands, WriteOffQuantitiesFollowEachOther)
{
    AddDocument(740, QStringLiteral("GIO"));
    Runner.Queue([&](QDialog* d) {
        auto* f = static_cast<TOsbGivForm*>(d);
        EXPECT_TRUE(f->Lots().Locate(QStringLiteral("PAR_NO"), double(BandageLot)));
        // With this box clear the insert button opens the line window, which the second script
        // plays.
        f->QuickCB->setChecked(false);
        f->InsBtn->click();
        f->OKBtn->click();
        return 0;
    });
    Runner.Queue([&](QDialog* d) {
        auto* f = static_cast<TOsfGivForm*>(d);
        // KreE is null in a window without the consumed quantity, as in a requisition's line.
        // Leaving here reports that as a failure instead of crashing on the pointer below.
        if (!f->KreE) {
            ADD_FAILURE() << "no \"Списано:\"";
            return 2;
        }
        // Cleared first, so that the typed digit replaces the offered quantity and is not added to
        // it.
        f->GivE->clear();
        TypeText(f->GivE, QStringLiteral("5"));
        EXPECT_EQ(f->KreE->text(), QStringLiteral("5"));
        f->KreE->clear();
        TypeText(f->KreE, QStringLiteral("3"));
        EXPECT_EQ(f->GivE->text(), QStringLiteral("3"));
        // The sums follow top-down: 3 × 3.00, no VAT.
        EXPECT_EQ(f->TotalE->text(), QStringLiteral("9.00"));
        // From the total back to the price.
        f->TotalE->setText(QStringLiteral("12"));
        // Recalculates upwards: a total of 12 over a quantity of 3 gives a price of 4, in place of
        // the lot's 3.
        f->UpBtn->click();
        EXPECT_EQ(f->PrcE->text(), QStringLiteral("4"));
        f->OKBtn->click();
        return 0;
    });
    ASSERT_TRUE(OpenStockDocument(740, nullptr));
    EXPECT_EQ(Count("select count(*) from ORDSTF where OSF_OSB_NO = 740 and OSF_STF_GIV = 3 and "
                    "OSF_STF_KRE = 3 and OSF_STF_PRC = 4 and OSF_STF_TOTALSUM = 12"),
              1);
}

// A consumption act's line may name its own holder, while a requisition's line is bound to the
// header's. The act's line here starts with no holder, is refused, and then gets room 32.
TEST_P(TIssueCommands, ActLinesPickTheirHolderAndTheIssueTakesTheHeaders)
{
    AddLine(Bandage, BandageLot, QVariant(), 4, QVariant(), 11, 31);
    // AddLine was given a room but no specialist; this makes specialist 62 in room 31 the holder
    // of the first 4.
    Exec("update ORDSTF set OSF_DOC_NO = 62 where OSF_CAB_NO = 31");
    // Room 32, which the act's line picks, holds as much of the lot.
    AddLine(Bandage, BandageLot, QVariant(), 4, QVariant(), 11, 32);
    AddDocument(750, QStringLiteral("OUT"));
    AddDocument(751, QStringLiteral("GIV"));
    Runner.Queue([&](QDialog* d) {
        auto* f = static_cast<TOsbGivForm*>(d);
        EXPECT_TRUE(f->Lots().Locate(QStringLiteral("PAR_NO"), double(BandageLot)));
        // With both boxes clear the header's room and specialist are not passed on, so the line
        // window opens without a holder.
        f->ToCabCB->setChecked(false);
        f->ToSpecCB->setChecked(false);
        f->QuickCB->setChecked(false);
        f->InsBtn->click();
        f->OKBtn->click();
        return 0;
    });
    Runner.Queue([&](QDialog* d) {
        auto* f = static_cast<TOsfGivForm*>(d);
        EXPECT_TRUE(f->CabBtn->isEnabled());
        // The refusal must leave the window open, since the same script goes on to pick a room in
        // it.
        f->OKBtn->click(); // refused: no holder
        StockPickers().Cabinet = [](double& cabNo, QString& code, QString& name) {
            cabNo = 32;
            code = QStringLiteral("102");
            name = QStringLiteral("Перевязочная");
            return true;
        };
        f->CabBtn->click();
        EXPECT_EQ(f->CabE->text(), QStringLiteral("102"));
        f->OKBtn->click();
        return 0;
    });
    ASSERT_TRUE(OpenStockDocument(750, nullptr));
    // The specialist stays null because only a room was picked. No quantity was typed, and the
    // stored 4 is what room 32 was issued.
    EXPECT_EQ(Count("select count(*) from ORDSTF where OSF_OSB_NO = 750 and OSF_CAB_NO = 32 and "
                    "OSF_DOC_NO is null and OSF_STF_KRE = 4"),
              1);
    // The requisition-invoice's line window has its holder pickers off.
    Runner.Queue([&](QDialog* d) {
        auto* f = static_cast<TOsbGivForm*>(d);
        f->QuickCB->setChecked(false);
        f->InsBtn->click();
        return 2;
    });
    Runner.Queue([&](QDialog* d) {
        auto* f = static_cast<TOsfGivForm*>(d);
        EXPECT_FALSE(f->PerBtn->isEnabled());
        EXPECT_FALSE(f->CabBtn->isEnabled());
        EXPECT_EQ(f->KreE, nullptr);
        return 2;
    });
    OpenStockDocument(751, nullptr);
    EXPECT_TRUE(Runner.AllUsed());
}

// Right 100083 takes the double-click and the lines' menu off an existing write-off act whatever
// its date; a requisition or a consumption act of today keeps both.
TEST_P(TIssueCommands, AHolderOf100083EditsNoWriteOffLineByDoubleClickOrMenu)
{
    struct TCase
    {
        const char* Type;
        double Osb;
        bool Edits;
    };
    Rights = {StockRights::NoBackdatedDocuments};
    for (const TCase& c :
         {TCase{"OUT", 760, true}, TCase{"GIV", 761, true}, TCase{"GIO", 762, false}}) {
        SCOPED_TRACE(c.Type);
        AddDocument(c.Osb, QLatin1String(c.Type));
        AddLine(Bandage, BandageLot, QVariant(), 1, 1, 11, 31, qint64(c.Osb));
        Exec("update ORDSTF set OSF_DOC_NO = 62 where OSF_OSB_NO = :O", Key("O", c.Osb));
        Runner.Queue([&](QDialog* d) {
            auto* f = static_cast<TOsbGivForm*>(d);
            // The document as a whole is open and its edit button works, so what is missing for
            // GIO is the double-click and the menu alone.
            EXPECT_FALSE(f->Locked());
            EXPECT_TRUE(f->UpdBtn->isEnabled());
            EXPECT_EQ(f->LinesGrid->contextMenuPolicy(),
                      c.Edits ? Qt::CustomContextMenu : Qt::NoContextMenu);
            // Emitted for all three types; for GIO the line window must stay shut even though the
            // signal is sent.
            f->LinesGrid->doubleClicked(f->LinesGrid->model()->index(0, 0));
            return 2;
        });
        // Queued only where a window is expected, because an unused entry would fail AllUsed
        // below.
        if (c.Edits)
            Runner.QueueResult(2); // the line window
        // Shown counts over the whole test, so each type is judged by the difference: 2 for the
        // document and its line window, 1 for the document alone.
        const int shown = Runner.Shown();
        OpenStockDocument(c.Osb, nullptr);
        EXPECT_TRUE(Runner.AllUsed());
        EXPECT_EQ(Runner.Shown() - shown, c.Edits ? 2 : 1) << "the line window opened or not";
    }
}

// The write-off act's own texts and controls: the header's sum is "Сумма:", the room question
// speaks of "кабинета", the lot list sorts by a click on a column title ("Остаток" by the
// material, each click turning the order), and "Место:" of its line window is editable.
TEST_P(TIssueCommands, WriteOffAsksOfTheRoomSortsItsLotsAndTakesAWorkplace)
{
    // A third lot besides SetUp's two, received below, so that the order of the list can be told
    // from chance.
    const qint64 second = AddLot(Bandage, 11, 2);
    AddLine(Bandage, second, 4, QVariant(), QVariant());
    AddDocument(770, QStringLiteral("GIO"));
    AddLine(Bandage, BandageLot, QVariant(), 1, 1, 11, 31, 770);
    Exec("update ORDSTF set OSF_DOC_NO = 62 where OSF_OSB_NO = 770");
    Runner.Queue([&](QDialog* d) {
        auto* f = static_cast<TOsbGivForm*>(d);
        QStringList labels;
        for (QLabel* l : f->findChildren<QLabel*>())
            labels << l->text();
        EXPECT_TRUE(labels.contains(QStringLiteral("Сумма:")));
        EXPECT_FALSE(labels.contains(QStringLiteral("Итого:")));
        // No leaves the room as it is; the wording of the question is what is checked.
        Dialogs_.QueueAnswer(QMessageBox::No);
        f->CabBtn->click();
        EXPECT_TRUE(Dialogs_.ShownTexts().last().startsWith(
            QStringLiteral("При изменении кабинета ВСЕ уже внесенные в накладную материалы")))
            << Dialogs_.ShownTexts().last().toStdString();
        // The lots: by the lot's number, descending at the first click, then ascending.
        auto* header = f->LotsGrid->horizontalHeader();
        const int parColumn = f->Lots().FindFieldIndex(QStringLiteral("PAR_NO"));
        // Reads the lots in the order of the dataset, from first to last, and leaves its cursor at
        // the end.
        const auto lotsInOrder = [&] {
            QList<double> lots;
            for (f->Lots().First(); !f->Lots().Eof(); f->Lots().Next())
                lots << f->Lots().FieldByName(QStringLiteral("PAR_NO")).AsFloat();
            return lots;
        };
        header->sectionClicked(parColumn);
        QList<double> lots = lotsInOrder();
        EXPECT_TRUE(lots.contains(double(second)) && lots.size() > 2);
        // Ascending when read backwards means descending as listed, equal neighbours allowed.
        EXPECT_TRUE(std::is_sorted(lots.rbegin(), lots.rend()));
        header->sectionClicked(parColumn);
        lots = lotsInOrder();
        EXPECT_TRUE(std::is_sorted(lots.begin(), lots.end()));
        // "Остаток" orders by the material: the statement holds no order by the computed sum.
        header->sectionClicked(f->Lots().FindFieldIndex(QStringLiteral("SUM_AVAIL")));
        // The order is read from the statement, since the rows alone would not show which column
        // they were sorted by.
        const QString sql = f->Lots().Sql().join(u'\n');
        EXPECT_TRUE(sql.contains(QStringLiteral("order by STUFF_NAME"))) << sql.toStdString();
        f->UpdBtn->click();
        return 2;
    });
    Runner.Queue([&](QDialog* d) {
        auto* f = static_cast<TOsfLineForm*>(d);
        EXPECT_FALSE(f->PlaE->isReadOnly());
        return 2;
    });
    OpenStockDocument(770, nullptr);
    EXPECT_TRUE(Runner.AllUsed());
}

// The disabled button is not the only guard: the handler has to check the right too. The same
// document is opened first without rights and then with both.
TEST_P(TIssueCommands, NamingAnyoneAsPermitterNeedsItsRightInTheHandlerToo)
{
    AddDocument(770, QStringLiteral("GIV"));
    int picked = 0;
    // Counts its calls, so a handler that opened the picker and then dropped the choice would be
    // caught as well.
    StockPickers().Person = [&](double& perNo, QString& name) {
        ++picked;
        perNo = 62;
        name = QStringLiteral("Петров Петр Петрович");
        return true;
    };
    for (const bool held : {false, true}) {
        Rights = held ? QSet<int>{IssueRights::PermitAnyone, IssueRights::Issue} : QSet<int>{};
        Runner.Queue([&](QDialog* d) {
            auto* f = static_cast<TOsbGivForm*>(d);
            EXPECT_EQ(f->Per3Btn->isEnabled(), held);
            // The signal reaches the handler even with the button disabled.
            f->Per3Btn->clicked();
            EXPECT_EQ(f->Per3E->text().isEmpty(), !held);
            EXPECT_EQ(f->MarkAct->isEnabled(), held);
            return 2;
        });
        OpenStockDocument(770, nullptr);
        // A running count: 0 after the pass without rights, 1 after the pass with them.
        EXPECT_EQ(picked, held ? 1 : 0);
    }
}

// Tests written with TEST_P run only through an instantiation of their suite; this line supplies
// it.
KV_INSTANTIATE_ENGINES(TIssueCommands);

} // namespace
