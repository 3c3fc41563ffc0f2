// What a stock document's removal takes, between workstations: a new document's Cancel after a
// line's commit removes only what its window wrote, keeps the document whole where another user
// wrote into it or took from its lots, and puts back a lot's date of last receipt as the lot's
// stored receipt lines give it; the overview's delete and a change of the lines' holder count what
// they take under the lots' locks. (On an embedded file the open window holds the write lock: the
// other workstation's work is written through the test's own connection and committed there, as
// the other workstation's store would be.)
#include "StockFixture.h"
#include "TestUi.h"
#include "core/db/Database.h"
#include "core/shell/MainState.h"
#include "core/shell/ModuleNames.h"
#include "core/ui/FieldBinder.h"
#include "core/ui/ModalRunner.h"
#include "warehouse/documents/OsbGiv.h"
#include "warehouse/documents/OsbInp.h"
#include "warehouse/documents/StockDocs.h"
#include "warehouse/lots/LotPick.h"
#include "warehouse/overview/OsfsOps.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

#include <deque>
#include <functional>

namespace {

class TStockRemoval : public TStockTest
{
public:
    void SetUp() override
    {
        TStockTest::SetUp();
        if (HasFatalFailure())
            return;
        RegisterReceiptOrder();
        RegisterRequisitionInvoice();
        TStockOptions& o = StockState().Options;
        o.NakOrgNo = 51;
        o.NakDivNo = 11;
        o.NakNds = 20;
        o.NakNdsType = 1;
        o.OurOrgNo = 51;
        MainState().UserPerNo = 61;
        Bandage = AddStuff(QStringLiteral("Бинт"), 10);
        StockPickers().Material = [this](QWidget*, const QString&, TMaterialPick& pick) {
            if (Materials.empty())
                return false;
            pick = Materials.front();
            Materials.pop_front();
            return true;
        };
    }
    void TearDown() override
    {
        MainState().UserPerNo = 0;
        TStockTest::TearDown();
    }

    // A receipt line: the material picked at its catalogue price, the quantity typed, OK.
    TScriptedModalRunner::TScript Line(const QString& qty)
    {
        return [=, this](QDialog* d) {
            auto* f = static_cast<TOsfInpForm*>(d);
            Materials.push_back({double(Bandage), QStringLiteral("Бинт"), QStringLiteral("шт"), 10,
                                 100});
            f->StfBtn->click();
            f->DebE->clear();
            TypeText(f->DebE, qty);
            f->OKBtn->click();
            return 0;
        };
    }

    // What another workstation stores: on the server through its own connection, committed.
    void OtherStores(const QString& sql, const QVariantMap& params)
    {
        TQuery q(OtherWorkstation());
        q.SetSql(sql);
        for (auto it = params.cbegin(); it != params.cend(); ++it)
            q.SetParam(it.key(), it.value());
        q.ExecSql();
        if (OtherWorkstation() == Db())
            Db()->CommitAndContinue();
    }
    int SeenByOther(const QString& sql, const QVariantMap& params)
    {
        TQuery q(OtherWorkstation());
        q.SetSql(sql);
        for (auto it = params.cbegin(); it != params.cend(); ++it)
            q.SetParam(it.key(), it.value());
        q.Open();
        return q.Fields(0).AsInteger();
    }
    // A line of another workstation: its key is not one this program drew.
    void OtherLine(double osb, double par, double deb, double giv, double kre, double doc,
                   const QDate& date = QDate(2026, 3, 5))
    {
        OtherStores(QStringLiteral("insert into ORDSTF (OSF_NO, OSF_OSB_NO, OSF_STF_NO, "
                                   "OSF_PAR_NO, OSF_STF_DEB, OSF_STF_GIV, OSF_STF_KRE, "
                                   "OSF_WAR_NO, OSF_DOC_NO, OSF_CAB_NO, OSF_PMT_NO, "
                                   "OSF_STF_CUR_NO, OSF_DATE) values (:No, :Osb, :Stf, :Par, "
                                   ":Deb, :Giv, :Kre, 11, :Doc, 31, 120, 100, :Date)"),
                    {{QStringLiteral("No"), double(NewId++)},
                     {QStringLiteral("Osb"), osb == 0 ? QVariant() : QVariant(osb)},
                     {QStringLiteral("Stf"), double(Bandage)},
                     {QStringLiteral("Par"), par == 0 ? QVariant() : QVariant(par)},
                     {QStringLiteral("Deb"), deb},
                     {QStringLiteral("Giv"), giv},
                     {QStringLiteral("Kre"), kre},
                     {QStringLiteral("Doc"), doc == 0 ? QVariant() : QVariant(doc)},
                     {QStringLiteral("Date"), date}});
    }
    void AddDocument(double osb, const char* type, double toPer = 62, double toCab = 31)
    {
        Exec("insert into OSFSBILLS (OSB_NO, OSB_TYPE, OSB_NUMBER, OSB_DATE, OSB_FR_ORG_NO, "
             "OSB_TO_ORG_NO, OSB_FR_DIV_NO, OSB_TO_DIV_NO, OSB_FR_PER_NAME, OSB_TO_PER_NO, "
             "OSB_TO_PER_NAME, OSB_TO_CAB_NO, OSB_PMT_NO, OSB_SUBACC) values (:No, :Type, 'А-1', "
             ":D, 51, 51, 11, 11, 'Иванов И.И.', :Per, 'Петров П.П.', :Cab, 120, '20.26')",
             {{QStringLiteral("No"), osb},
              {QStringLiteral("Type"), QString::fromLatin1(type)},
              {QStringLiteral("D"), ServerNow().date()},
              {QStringLiteral("Per"), toPer},
              {QStringLiteral("Cab"), toCab}});
    }
    // A line of specialist `doc` in room 31: received `deb`, issued `giv`, consumed `kre`.
    qint64 Held(qint64 lot, double deb, double giv, double kre, double doc, double osb = 0)
    {
        const qint64 no = AddLine(Bandage, lot, deb == 0 ? QVariant() : QVariant(deb),
                                  giv == 0 ? QVariant() : QVariant(giv),
                                  kre == 0 ? QVariant() : QVariant(kre), 11, 31, qint64(osb));
        Exec("update ORDSTF set OSF_DOC_NO = :Doc, OSF_STF_PRC = 10 where OSF_NO = :No",
             {{QStringLiteral("Doc"), doc == 0 ? QVariant() : QVariant(doc)},
              {QStringLiteral("No"), no}});
        return no;
    }
    double StoreStock(double lot)
    {
        return Number("select coalesce(sum(OSF_STF_DEB), 0) - coalesce(sum(OSF_STF_GIV), 0) from "
                      "ORDSTF where OSF_PAR_NO = :P",
                      Key("P", lot));
    }
    // The texts told, questions left out.
    QStringList Told() const
    {
        QStringList texts;
        for (const auto& s : Dialogs_.Shown())
            if (!s.IsQuestion)
                texts << s.Text;
        return texts;
    }

    qint64 Bandage = 0;
    std::deque<TMaterialPick> Materials;
    TScriptedModalRunner Runner;
};

// A new receipt whose line a commit stored, bound to a lot made for it: what another workstation
// does before the Cancel decides whether the Cancel may remove it. Taking from the lot makes the
// removal a take below zero; a line of another user's in the document is not the window's to
// remove. Either keeps the document whole and stored, said once.
TEST_P(TStockRemoval, ANewReceiptsCancelRemovesNothingThatOthersBuiltOn)
{
    struct TCase
    {
        const char* Name;
        std::function<void(TStockRemoval&, double osb, double lot)> OtherDoes;
        const char* Told; // null: removed, nothing said
        int LinesLeft;
    };
    const TCase cases[] = {
        {"nobody", nullptr, nullptr, 0},
        {"an issue from the lot the receipt made",
         [](TStockRemoval& t, double, double lot) { t.OtherLine(0, lot, 0, 4, 0, 62); },
         "забрало бы из партии", 1},
        {"a line of another user in the document",
         [](TStockRemoval& t, double osb, double) { t.OtherLine(osb, 0, 1, 0, 0, 0); },
         "другой пользователь", 2},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Dialogs_.Clear();
        double key = 0, lot = 0;
        Runner.Queue([&](QDialog* d) {
            auto* f = static_cast<TOsbInpForm*>(d);
            key = f->Key();
            f->InsertLine();
            Dialogs_.QueueAnswer(QMessageBox::Yes);
            EXPECT_TRUE(f->DistributeLines());
            lot = Number("select OSF_PAR_NO from ORDSTF where OSF_OSB_NO = :No", Key("No", key));
            // The line's commit stored the document with the line and its lot: others see it.
            EXPECT_EQ(SeenByOther(QStringLiteral("select count(*) from ORDSTF inner join "
                                                 "OSFSBILLS on (OSB_NO = OSF_OSB_NO) inner join "
                                                 "PARTY on (PAR_NO = OSF_PAR_NO) where OSB_NO = "
                                                 ":No"),
                                  Key("No", key)),
                      1);
            if (c.OtherDoes)
                c.OtherDoes(*this, key, lot);
            Dialogs_.QueueAnswer(QMessageBox::Yes); // "Выйти без сохранения изменений?"
            f->CancelBtn->click();
            return 0;
        });
        Runner.Queue(Line(QStringLiteral("5")));
        EXPECT_FALSE(NewStockDocument(StockDocType::Receipt, nullptr));
        EXPECT_TRUE(Runner.AllUsed());
        EXPECT_FALSE(Db()->InTransaction());
        EXPECT_NE(lot, 0);
        const bool kept = c.Told != nullptr;
        EXPECT_EQ(Count("select count(*) from OSFSBILLS where OSB_NO = :No", Key("No", key)),
                  kept ? 1 : 0);
        EXPECT_EQ(Count("select count(*) from ORDSTF where OSF_OSB_NO = :No", Key("No", key)),
                  c.LinesLeft);
        EXPECT_EQ(Count("select count(*) from PARTY where PAR_NO = :P", Key("P", lot)),
                  kept ? 1 : 0);
        EXPECT_GE(StoreStock(lot), 0);
        const QStringList told = Told();
        if (kept) {
            ASSERT_EQ(told.size(), 1) << told.join(u'|').toStdString();
            EXPECT_TRUE(told.first().contains(QString::fromUtf8(c.Told)))
                << told.first().toStdString();
        } else {
            EXPECT_TRUE(told.isEmpty()) << told.join(u'|').toStdString();
        }
    }
}

// The date of last receipt a new receipt's line wrote into a lot goes back to what the lot's stored
// receipt lines make it: another receipt of the same day stored since keeps its date; with none,
// the date before the document.
TEST_P(TStockRemoval, ACancelledReceiptPutsBackTheLotsDateOfLastReceiptFromItsStoredLines)
{
    for (const bool otherSameDay : {true, false}) {
        SCOPED_TRACE(otherSameDay ? "another receipt of the same day" : "no other receipt");
        const qint64 lot = AddLot(Bandage, 11, 10);
        const double earlier = double(NewId++);
        AddDocument(earlier, "INP");
        AddLine(Bandage, lot, 3, QVariant(), QVariant(), 11, 0, qint64(earlier), 120,
                QDate(2026, 3, 1));
        Exec("update PARTY set PAR_DATE_L = :D where PAR_NO = :P",
             {{QStringLiteral("D"), QDate(2026, 3, 1)}, {QStringLiteral("P"), lot}});
        TFakeLotPickers lots;
        TLotPick pick;
        pick.ParNo = double(lot);
        pick.StfNo = double(Bandage);
        pick.DivNo = 11;
        pick.Prc = 10;
        pick.CurNo = 100;
        lots.QueueLot(pick);
        Runner.Queue([&](QDialog* d) {
            auto* f = static_cast<TOsbInpForm*>(d);
            f->InsertLine();
            EXPECT_EQ(Number("select PAR_DATE_L from PARTY where PAR_NO = :P", Key("P", lot)),
                      Number("select OSF_DATE from ORDSTF where OSF_OSB_NO = :No",
                             Key("No", f->Key())));
            if (otherSameDay) {
                const double osb = double(NewId++);
                OtherStores(QStringLiteral("insert into OSFSBILLS (OSB_NO, OSB_TYPE, OSB_NUMBER, "
                                           "OSB_DATE, OSB_PMT_NO) values (:No, 'INP', 'Д', :D, "
                                           "120)"),
                            {{QStringLiteral("No"), osb}, {QStringLiteral("D"), QDate(2026, 3, 5)}});
                OtherLine(osb, double(lot), 2, 0, 0, 0, QDate(2026, 3, 5));
                OtherStores(QStringLiteral("update PARTY set PAR_DATE_L = :D where PAR_NO = :P"),
                            {{QStringLiteral("D"), QDate(2026, 3, 5)},
                             {QStringLiteral("P"), double(lot)}});
            }
            Dialogs_.QueueAnswer(QMessageBox::Yes);
            f->CancelBtn->click();
            return 0;
        });
        Runner.Queue([&](QDialog* d) {
            auto* f = static_cast<TOsfInpForm*>(d);
            f->DateE->setText(QStringLiteral("05.03.2026"));
            f->Binder().Store();
            f->ParBtn->click();
            f->OKBtn->click();
            return 0;
        });
        EXPECT_FALSE(NewStockDocument(StockDocType::Receipt, nullptr));
        EXPECT_TRUE(Runner.AllUsed());
        TQuery q(Db());
        q.SetSql(QStringLiteral("select PAR_DATE_L from PARTY where PAR_NO = :P"));
        q.SetParam(QStringLiteral("P"), lot);
        q.Open();
        EXPECT_EQ(q.Fields(0).AsDate(), otherSameDay ? QDate(2026, 3, 5) : QDate(2026, 3, 1));
    }
}

// The overview's delete of documents takes back what their lines received or issued: a lot whose
// stock another document issued, or a holder who consumed what an issue gave, refuses the whole
// delete, said, nothing deleted.
TEST_P(TStockRemoval, DeletingDocumentsCountsWhatTheirLinesGaveUnderTheLotsLocks)
{
    struct TCase
    {
        const char* Name;
        const char* Type;
        double Deb, Giv;        // the document's line
        double OtherGiv, OtherKre; // another document's line of the same lot, specialist 62
        bool Deleted;
    };
    const TCase cases[] = {
        {"a receipt nothing was issued from", "INP", 5, 0, 0, 0, true},
        {"a receipt its lot issued 4 of", "INP", 5, 0, 4, 0, false},
        {"an issue whose specialist consumed 3", "GIV", 0, 5, 0, 3, false},
        {"an issue whose specialist consumed nothing", "GIV", 0, 5, 0, 0, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Dialogs_.Clear();
        const qint64 lot = AddLot(Bandage, 11, 10);
        if (c.Giv > 0)
            Held(lot, 10, 0, 0, 0); // the store's stock the issue came from
        const double osb = double(NewId++);
        AddDocument(osb, c.Type);
        Held(lot, c.Deb, c.Giv, 0, 62, osb);
        if (c.OtherGiv > 0 || c.OtherKre > 0)
            Held(lot, 0, c.OtherGiv, c.OtherKre, 62);
        EXPECT_EQ(DeleteStockDocuments(Db(), {{osb, ServerNow().date()}}), c.Deleted);
        EXPECT_EQ(Count("select count(*) from OSFSBILLS where OSB_NO = :No", Key("No", osb)),
                  c.Deleted ? 0 : 1);
        EXPECT_EQ(Count("select count(*) from ORDSTF where OSF_OSB_NO = :No", Key("No", osb)),
                  c.Deleted ? 0 : 1);
        EXPECT_EQ(Told().size(), c.Deleted ? 0 : 1) << Told().join(u'|').toStdString();
        EXPECT_FALSE(Db()->InTransaction());
    }
}

// A requisition's specialist or room changed with lines: the issue moves from its old holder to
// the new, and an old holder who consumed part of it would be left below zero: with "Контроль
// остатков" that is refused as every other take is, and the lines stay with it.
TEST_P(TStockRemoval, AnIssueMovedToAnotherHolderCountsTheHolderItLeaves)
{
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
    struct TCase
    {
        const char* Name;
        bool Room;
        double Consumed; // by specialist 62 in room 31, from the issue
        bool Moves;
    };
    const TCase cases[] = {{"specialist, 4 consumed", false, 4, false},
                           {"room, 4 consumed", true, 4, false},
                           {"specialist, nothing consumed", false, 0, true},
                           {"room, nothing consumed", true, 0, true}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Dialogs_.Clear();
        const qint64 lot = AddLot(Bandage, 11, 10);
        Held(lot, 10, 0, 0, 0);
        const double osb = double(NewId++);
        AddDocument(osb, "GIV");
        Held(lot, 0, 5, 0, 62, osb);
        if (c.Consumed > 0)
            Held(lot, 0, 0, c.Consumed, 62);
        Runner.Queue([&](QDialog* d) {
            auto* f = static_cast<TOsbGivForm*>(d);
            EXPECT_TRUE(f->ControlCB->isChecked());
            Dialogs_.QueueAnswer(QMessageBox::Yes); // the lines go to the new holder
            (c.Room ? f->CabBtn : f->ToPerBtn)->click();
            f->OKBtn->click();
            return 0;
        });
        OpenStockDocument(osb, nullptr);
        EXPECT_TRUE(Runner.AllUsed());
        EXPECT_EQ(Number(c.Room ? "select OSF_CAB_NO from ORDSTF where OSF_OSB_NO = :No"
                                : "select OSF_DOC_NO from ORDSTF where OSF_OSB_NO = :No",
                         Key("No", osb)),
                  c.Moves ? (c.Room ? 32 : 61) : (c.Room ? 31 : 62));
        EXPECT_EQ(Told().join(u'|').contains(QStringLiteral("Контроль остатков")), !c.Moves)
            << Told().join(u'|').toStdString();
        EXPECT_FALSE(Db()->InTransaction());
    }
}

KV_INSTANTIATE_ENGINES(TStockRemoval);

} // namespace
