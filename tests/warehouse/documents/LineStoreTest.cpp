// A stock document stores every change of its lines at once: a line added (by its window or by
// one click), changed or deleted stays whatever the header does next. The header's Cancel
// discards the header's own edits only, and the stored header's totals follow the lines; its OK
// with nothing else changed stores the same. Under "Контроль остатков" every way of taking from
// a lot (the line window, one click, the distribution; in the requisition-invoice, the
// consumption act and the write-off act) counts the lot under its lock, held to the store, so
// that two workstations never take the same last units; the document's own issues made with the
// box unticked never refuse anything.
#include "OrphanRows.h"
#include "StockFixture.h"
#include "TestUi.h"
#include "core/db/Database.h"
#include "core/db/DbLocks.h"
#include "core/lib/BaseLib.h"
#include "core/shell/MainState.h"
#include "core/ui/ModalRunner.h"
#include "warehouse/documents/OsbGiv.h"
#include "warehouse/documents/OsfLine.h"
#include "warehouse/documents/StockDocs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

namespace {

class TLineStore : public TStockTest
{
protected:
    void SetUp() override
    {
        TStockTest::SetUp();
        if (HasFatalFailure())
            return;
        RegisterRequisitionInvoice();
        RegisterConsumptionAct();
        RegisterWriteOffAct();
        TStockOptions& o = StockState().Options;
        o.OurOrgNo = 51;
        o.NakNdsType = 1;
        MainState().UserPerNo = 61;
    }
    void TearDown() override
    {
        MainState().UserPerNo = 0;
        TStockTest::TearDown();
    }

    void AddDocument(double osb, const char* type)
    {
        Exec("insert into OSFSBILLS (OSB_NO, OSB_TYPE, OSB_NUMBER, OSB_DATE, OSB_FR_ORG_NO, "
             "OSB_TO_ORG_NO, OSB_FR_DIV_NO, OSB_FR_PER_NAME, OSB_TO_PER_NO, OSB_TO_PER_NAME, "
             "OSB_TO_CAB_NO, OSB_PMT_NO, OSB_NDS, OSB_SUM_TOT) values (:No, :Type, 'Д-1', :D, 51, "
             "51, 11, 'Иванов И.И.', 62, 'Петров П.П.', 31, 120, 20, 0)",
             {{QStringLiteral("No"), osb},
              {QStringLiteral("Type"), QString::fromLatin1(type)},
              {QStringLiteral("D"), ServerNow().date()}});
    }
    // A material with one lot at the main store: 20 received, 15 issued to specialist 62 in room
    // 101, who consumed 10 of it. 5 lie in the store and 5 are on hand with the specialist.
    qint64 AddMaterialWithLot(const QString& name)
    {
        Material = AddStuff(name, 2);
        const qint64 lot = AddLot(Material, 11, 3);
        AddLine(Material, lot, 20, QVariant(), QVariant());
        const qint64 held = AddLine(Material, lot, QVariant(), 15, 10, 11, 31);
        Exec("update ORDSTF set OSF_DOC_NO = 62 where OSF_NO = :N", Key("N", held));
        return lot;
    }
    // A line of the document, held by specialist 62 in room 101, price 3 and VAT 20 %.
    qint64 AddDocLine(double osb, qint64 lot, QVariant giv, QVariant kre)
    {
        BreaksInvariant(TInvariant::Totals, "a raw line of a document whose stored sums the "
                                            "fixture never sets");
        const qint64 no = AddLine(Material, lot, QVariant(), giv, kre, 11, 31, qint64(osb), 120,
                                  ServerNow().date());
        const double q = giv.isNull() ? kre.toDouble() : giv.toDouble();
        Exec("update ORDSTF set OSF_DOC_NO = 62, OSF_STF_PRC = 3, OSF_STF_NDS = 20, OSF_STF_SUM = "
             ":S, OSF_STF_SUMNDS = :N, OSF_STF_TOTALSUM = :T where OSF_NO = :No",
             {{QStringLiteral("S"), 3 * q},
              {QStringLiteral("N"), 0.6 * q},
              {QStringLiteral("T"), 3.6 * q},
              {QStringLiteral("No"), no}});
        return no;
    }
    double StoreStock(qint64 lot)
    {
        return Number("select SUM(COALESCE(OSF_STF_DEB, 0) - COALESCE(OSF_STF_GIV, 0)) from "
                      "ORDSTF where OSF_PAR_NO = :P",
                      Key("P", lot));
    }
    double OnHand(qint64 lot)
    {
        return Number("select SUM(COALESCE(OSF_STF_GIV, 0) - COALESCE(OSF_STF_KRE, 0)) from "
                      "ORDSTF where OSF_PAR_NO = :P and OSF_DOC_NO = 62",
                      Key("P", lot));
    }
    // The last 5 units of the lot taken by document `osb` for specialist 62 in room 101 under
    // "Контроль остатков": from the store, or (a consumption) from what the specialist holds.
    TIssueLineDefaults TakeFive(TDistributionKind kind, double osb, qint64 lot)
    {
        TIssueLineDefaults take;
        take.Kind = kind;
        take.Date = ServerNow().date();
        take.OsbNo = osb;
        take.WarNo = 11;
        take.DocNo = 62;
        take.CabNo = 31;
        take.PmtNo = 120;
        take.StfNo = double(Material);
        take.Quantity = 5;
        take.Prc = 3;
        take.CurNo = 100;
        take.ParNo = double(lot);
        take.ControlStock = true;
        return take;
    }
    static bool OnLot(TOsbGivForm* f, qint64 lot)
    {
        const bool found = f->Lots().Locate(QStringLiteral("PAR_NO"), double(lot));
        f->LotMoved();
        return found;
    }

    qint64 Material = 0;
    TScriptedModalRunner Runner;
};

// An existing requisition-invoice with a line of 2: a line added by its window or by one click,
// the line changed to 1, or deleted; then the header is cancelled (its number typed anew, "Выйти
// без сохранения изменений?" answered Yes) or stored with nothing else changed. The lines stay as
// the command left them, the stored header's total is the lines' total, and only the header's
// own edit is discarded.
TEST_P(TLineStore, ALineChangeStaysWhateverTheHeaderDoes)
{
    enum class TCommand { LineWindow, OneClick, Change, Delete };
    struct TCase
    {
        const char* Name;
        TCommand Command;
        bool Cancel;
        int Lines;       // the document's lines afterwards
        double Quantity; // issued by them
    };
    const TCase cases[] = {
        {"line window, Cancel", TCommand::LineWindow, true, 2, 3},
        {"line window, OK", TCommand::LineWindow, false, 2, 3},
        {"one click, Cancel", TCommand::OneClick, true, 2, 3},
        {"one click, OK", TCommand::OneClick, false, 2, 3},
        {"changed, Cancel", TCommand::Change, true, 1, 1},
        {"changed, OK", TCommand::Change, false, 1, 1},
        {"deleted, Cancel", TCommand::Delete, true, 0, 0},
        {"deleted, OK", TCommand::Delete, false, 0, 0},
    };
    double osb = 700;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        ++osb;
        const qint64 lot = AddMaterialWithLot(QStringLiteral("Бинт ") + QString::number(osb));
        AddDocument(osb, "GIV");
        const qint64 line = AddDocLine(osb, lot, 2, QVariant());
        Exec("update OSFSBILLS set OSB_SUM_TOT = 7.2 where OSB_NO = :No", Key("No", osb));
        Runner.Queue([&](QDialog* d) {
            auto* f = static_cast<TOsbGivForm*>(d);
            switch (c.Command) {
            case TCommand::LineWindow:
            case TCommand::OneClick:
                f->QuickCB->setChecked(c.Command == TCommand::OneClick);
                EXPECT_TRUE(OnLot(f, lot));
                f->QtyE->setText(QStringLiteral("1"));
                EXPECT_TRUE(f->IssueFromLot());
                break;
            case TCommand::Change:
                EXPECT_TRUE(f->Lines().Locate(QStringLiteral("OSF_NO"), double(line)));
                EXPECT_TRUE(f->UpdateLine());
                break;
            case TCommand::Delete:
                Dialogs_.QueueAnswer(QMessageBox::Yes);
                EXPECT_TRUE(f->DeleteLine());
                break;
            }
            if (c.Cancel) {
                TypeText(f->NumberE, QStringLiteral("2"));
                Dialogs_.QueueAnswer(QMessageBox::Yes);
                f->CancelBtn->click();
            } else {
                f->OKBtn->click();
            }
            return 0;
        });
        if (c.Command == TCommand::LineWindow)
            Runner.Queue([](QDialog* d) {
                static_cast<TOsfLineForm*>(d)->OKBtn->click();
                return 0;
            });
        if (c.Command == TCommand::Change)
            Runner.Queue([](QDialog* d) {
                auto* f = static_cast<TOsfLineForm*>(d);
                f->QtyE->clear();
                TypeText(f->QtyE, QStringLiteral("1"));
                f->OKBtn->click();
                return 0;
            });
        EXPECT_EQ(OpenStockDocument(osb, nullptr), !c.Cancel);
        EXPECT_TRUE(Runner.AllUsed());
        EXPECT_FALSE(Db()->InTransaction());
        const QVariantMap doc = Key("No", osb);
        EXPECT_EQ(Count("select count(*) from ORDSTF where OSF_OSB_NO = :No", doc), c.Lines);
        EXPECT_NEAR(Number("select SUM(OSF_STF_GIV) from ORDSTF where OSF_OSB_NO = :No", doc),
                    c.Quantity, 1e-9);
        EXPECT_NEAR(Number("select OSB_SUM_TOT from OSFSBILLS where OSB_NO = :No", doc),
                    Number("select SUM(OSF_STF_TOTALSUM) from ORDSTF where OSF_OSB_NO = :No", doc),
                    0.005);
        EXPECT_EQ(
            Count("select count(*) from OSFSBILLS where OSB_NO = :No and OSB_NUMBER = 'Д-1'", doc),
            1);
    }
}

// A lot of 5: 3 issued with "Контроль остатков" ticked, then 4 more with it unticked (the lot at
// -2, as the window allows); the issue of 3 is lowered to 2 with the box ticked again, and the
// document is stored: nothing of its own refuses it.
TEST_P(TLineStore, TheDocumentsOwnUntickedIssuesNeverRefuseIt)
{
    BreaksInvariant(TInvariant::Stock, "\"Контроль остатков\" unticked: the document issues "
                                       "more than the lot holds, as the window allows");
    const qint64 lot = AddMaterialWithLot(QStringLiteral("Бинт"));
    AddDocument(720, "GIV");
    Runner.Queue([&](QDialog* d) {
        auto* f = static_cast<TOsbGivForm*>(d);
        EXPECT_TRUE(f->ControlCB->isChecked());
        EXPECT_TRUE(OnLot(f, lot));
        f->QtyE->setText(QStringLiteral("3"));
        EXPECT_TRUE(f->IssueFromLot());
        const double ticked = f->Lines().FieldByName(QStringLiteral("OSF_NO")).AsFloat();
        f->ControlCB->setChecked(false);
        EXPECT_TRUE(OnLot(f, lot));
        f->QtyE->setText(QStringLiteral("4"));
        EXPECT_TRUE(f->IssueFromLot());
        EXPECT_DOUBLE_EQ(StoreStock(lot), -2);
        f->ControlCB->setChecked(true);
        EXPECT_TRUE(f->Lines().Locate(QStringLiteral("OSF_NO"), ticked));
        EXPECT_TRUE(f->UpdateLine());
        f->OKBtn->click();
        EXPECT_EQ(f->result(), 1) << Dialogs_.ShownTexts().join(u'|').toStdString();
        return 0;
    });
    Runner.Queue([](QDialog* d) {
        auto* f = static_cast<TOsfLineForm*>(d);
        f->QtyE->clear();
        TypeText(f->QtyE, QStringLiteral("2"));
        f->OKBtn->click();
        EXPECT_EQ(f->result(), 1) << "a lower quantity is not counted again";
        return 0;
    });
    EXPECT_TRUE(OpenStockDocument(720, nullptr));
    EXPECT_TRUE(Runner.AllUsed());
    EXPECT_DOUBLE_EQ(StoreStock(lot), -1);
    EXPECT_EQ(Count("select count(*) from ORDSTF where OSF_OSB_NO = 720"), 2);
}

// Another workstation takes the last 5 units of a lot (from the store, or from what the
// specialist holds) while the document stands open with the lot's list read before, showing 5:
// every way of taking them again, with "Контроль остатков" ticked, counts the lot anew under its
// lock and takes nothing, so the stock never goes below 0.
TEST_P(TLineStore, EveryWayOfTakingTheLastUnitsCountsThemUnderTheLock)
{
    enum class TPath { LineWindow, OneClick, Distribution };
    struct TCase
    {
        const char* Type;
        TDistributionKind Kind;
        TPath Path;
    };
    const TCase cases[] = {
        {"GIV", TDistributionKind::Issue, TPath::LineWindow},
        {"GIV", TDistributionKind::Issue, TPath::OneClick},
        {"GIV", TDistributionKind::Issue, TPath::Distribution},
        {"OUT", TDistributionKind::Consumption, TPath::LineWindow},
        {"OUT", TDistributionKind::Consumption, TPath::OneClick},
        {"OUT", TDistributionKind::Consumption, TPath::Distribution},
        {"GIO", TDistributionKind::WriteOff, TPath::LineWindow},
        {"GIO", TDistributionKind::WriteOff, TPath::OneClick},
        {"GIO", TDistributionKind::WriteOff, TPath::Distribution},
    };
    BreaksInvariant(TInvariant::Totals, "the other workstation's issue is written by the line "
                                        "routine alone, without the window that stores the "
                                        "document's sums");
    double osb = 730;
    for (const TCase& c : cases) {
        const bool consumption = c.Kind == TDistributionKind::Consumption;
        SCOPED_TRACE(std::string(c.Type) + " path " + std::to_string(int(c.Path)));
        osb += 2;
        const qint64 lot = AddMaterialWithLot(QStringLiteral("Бинт ") + QString::number(osb));
        AddDocument(osb, c.Type);
        AddDocument(osb + 1, c.Type);
        if (c.Path == TPath::Distribution)
            AddDocLine(osb, 0, consumption ? QVariant() : QVariant(5),
                       c.Kind == TDistributionKind::Issue ? QVariant() : QVariant(5));
        TDatabase* other = OtherWorkstation();
        Runner.Queue([&](QDialog* d) {
            auto* f = static_cast<TOsbGivForm*>(d);
            EXPECT_TRUE(OnLot(f, lot));
            EXPECT_DOUBLE_EQ(f->Lots().FieldByName(QStringLiteral("SUM_AVAIL")).AsFloat(), 5);
            // The other workstation takes the 5 and stores.
            QString refusal;
            EXPECT_NE(InsertIssueLine(other, TakeFive(c.Kind, osb + 1, lot), &refusal), 0)
                << refusal.toStdString();
            if (other == Db())
                Db()->CommitAndContinue(); // stored, as the other workstation's store does
            const int shown = int(Dialogs_.ShownTexts().size());
            switch (c.Path) {
            case TPath::LineWindow:
            case TPath::OneClick:
                f->QuickCB->setChecked(c.Path == TPath::OneClick);
                f->QtyE->setText(QStringLiteral("5"));
                EXPECT_FALSE(f->IssueFromLot());
                EXPECT_GT(Dialogs_.ShownTexts().size(), shown);
                EXPECT_TRUE(Dialogs_.ShownTexts().value(shown).contains(
                    QStringLiteral("Контроль остатков")))
                    << Dialogs_.ShownTexts().value(shown).toStdString();
                break;
            case TPath::Distribution:
                Dialogs_.QueueAnswer(QMessageBox::Yes);
                EXPECT_TRUE(f->DistributeLines());
                break;
            }
            return 2;
        });
        if (c.Path == TPath::LineWindow)
            Runner.Queue([](QDialog* d) {
                auto* f = static_cast<TOsfLineForm*>(d);
                f->OKBtn->click();
                EXPECT_EQ(f->result(), 0);
                return 2;
            });
        OpenStockDocument(osb, nullptr);
        EXPECT_TRUE(Runner.AllUsed());
        EXPECT_EQ(Count("select count(*) from ORDSTF where OSF_OSB_NO = :No and OSF_PAR_NO = :P",
                        {{QStringLiteral("No"), osb}, {QStringLiteral("P"), lot}}),
                  0);
        EXPECT_NEAR(consumption ? OnHand(lot) : StoreStock(lot), 0, 1e-9);
    }
}

// On the server the lot's lock is held from the count to the store's commit: while another
// workstation stores its issue of the last units, one click here waits for it, gives up saying
// that the lot is being stored elsewhere and takes nothing; once the other has stored, it is told
// that nothing is left.
TEST_P(TLineStore, AnIssueBeingStoredElsewhereHoldsTheLot)
{
    if (Db()->Engine() != TEngine::PostgreSQL)
        GTEST_SKIP() << "an embedded file has one writer";
    const qint64 lot = AddMaterialWithLot(QStringLiteral("Бинт"));
    AddDocument(760, "GIV");
    AddDocument(761, "GIV");
    BreaksInvariant(TInvariant::Totals, "the other workstation's issue is written by the line "
                                        "routine alone, without the window that stores the "
                                        "document's sums");
    TDatabase* other = OtherWorkstation();
    SetLockTimeout(*Db(), 200);
    Runner.Queue([&](QDialog* d) {
        auto* f = static_cast<TOsbGivForm*>(d);
        EXPECT_TRUE(OnLot(f, lot));
        other->StartTransaction();
        EXPECT_NE(InsertIssueLine(other, TakeFive(TDistributionKind::Issue, 761, lot)), 0);
        f->QtyE->setText(QStringLiteral("5"));
        EXPECT_FALSE(f->IssueFromLot());
        EXPECT_TRUE(Dialogs_.ShownTexts().last().contains(QStringLiteral("другом рабочем месте")))
            << Dialogs_.ShownTexts().last().toStdString();
        other->Commit();
        EXPECT_FALSE(f->IssueFromLot());
        EXPECT_TRUE(Dialogs_.ShownTexts().last().contains(QStringLiteral("осталось 0")))
            << Dialogs_.ShownTexts().last().toStdString();
        return 2;
    });
    OpenStockDocument(760, nullptr);
    SetLockTimeout(*Db(), DefaultLockTimeoutMs);
    EXPECT_TRUE(Runner.AllUsed());
    EXPECT_DOUBLE_EQ(StoreStock(lot), 0);
    EXPECT_EQ(Count("select count(*) from ORDSTF where OSF_OSB_NO = 760"), 0);
}

// The requisition-invoice stores the header's new payment form in its lines at once, and its
// stored header takes it with them: the header's Cancel leaves both with the new one, never the
// lines with a payment form their document does not have.
TEST_P(TLineStore, APaymentFormStoredInTheLinesIsStoredInTheirHeader)
{
    const qint64 lot = AddMaterialWithLot(QStringLiteral("Бинт"));
    AddDocument(775, "GIV");
    AddDocLine(775, lot, 2, QVariant());
    Runner.Queue([&](QDialog* d) {
        auto* f = static_cast<TOsbGivForm*>(d);
        const int cashless = f->PmtCB->findText(QStringLiteral("Безнал"));
        EXPECT_GE(cashless, 0);
        f->PmtCB->setCurrentIndex(cashless);
        Q_EMIT f->PmtCB->activated(cashless);
        Dialogs_.QueueAnswer(QMessageBox::Yes); // "Выйти без сохранения изменений?"
        f->CancelBtn->click();
        return 0;
    });
    EXPECT_FALSE(OpenStockDocument(775, nullptr));
    EXPECT_TRUE(Runner.AllUsed());
    EXPECT_EQ(Count("select OSF_PMT_NO from ORDSTF where OSF_OSB_NO = 775"), 122);
    EXPECT_EQ(Count("select OSB_PMT_NO from OSFSBILLS where OSB_NO = 775"), 122);
}

// A changed line whose store is refused because another workstation changed it meanwhile comes
// back to its user holding no lot: the lot its OK counted is given back before the window waits,
// so that other workstations take from the lot meanwhile.
// The lot is given back before the refusal is told: while the message waits for the user, no
// lot is held.
class TLotsAtMessage : public TScriptedDialogs
{
public:
    explicit TLotsAtMessage(TDatabase* db) : FDb(db) {}
    void Message(const QString& text, QMessageBox::Icon icon) override
    {
        if (text.contains(QStringLiteral("другим пользователем")))
            HeldAtRefusal << HeldLots(FDb).size();
        TScriptedDialogs::Message(text, icon);
    }
    QList<qsizetype> HeldAtRefusal;

private:
    TDatabase* FDb;
};

TEST_P(TLineStore, ALineRefusedAsChangedElsewhereComesBackHoldingNoLot)
{
    const qint64 lot = AddMaterialWithLot(QStringLiteral("Бинт"));
    AddDocument(770, "GIV");
    const qint64 line = AddDocLine(770, lot, 2, QVariant());
    TDatabase* other = OtherWorkstation();
    TLotsAtMessage dialogs(Db());
    Runner.Queue([&](QDialog* d) {
        auto* f = static_cast<TOsbGivForm*>(d);
        f->ControlCB->setChecked(true);
        EXPECT_TRUE(f->Lines().Locate(QStringLiteral("OSF_NO"), double(line)));
        EXPECT_FALSE(f->UpdateLine());
        return 2;
    });
    Runner.Queue([&](QDialog* d) {
        auto* f = static_cast<TOsfLineForm*>(d);
        f->QtyE->clear();
        TypeText(f->QtyE, QStringLiteral("4"));
        ExecSqlTextOn(QStringLiteral("update ORDSTF set OSF_STF_GIV = 3 where OSF_NO = :No"), other,
                      {{QStringLiteral("No"), line}});
        f->OKBtn->click();
        return 0;
    });
    Runner.Queue([&](QDialog*) {
        EXPECT_TRUE(HeldLots(Db()).isEmpty());
        if (other != Db()) {
            other->StartTransaction();
            EXPECT_NO_THROW(LockLotStock(other, double(lot)));
            other->Rollback();
        }
        return 2;
    });
    OpenStockDocument(770, nullptr);
    EXPECT_TRUE(Runner.AllUsed());
    EXPECT_TRUE(dialogs.ShownTexts().join(u'|').contains(QStringLiteral("другим пользователем")))
        << dialogs.ShownTexts().join(u'|').toStdString();
    // Nor while the refusal itself waited for the user.
    EXPECT_EQ(dialogs.HeldAtRefusal, QList<qsizetype>{0});
}

KV_INSTANTIATE_ENGINES(TLineStore);

} // namespace
