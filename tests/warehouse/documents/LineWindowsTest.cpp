// The line windows of the stock documents on their one base, headless: every way into the window
// of a stored line builds the window of the document's own kind and writes the document's own
// quantity columns; packing and the VAT mode in the issue, consumption and write-off lines; the
// back-dating lock and Esc; the parties of a new document; the insert commands under "Контроль
// остатков"; and the issues of a lot against a second workstation, none held by an open document.
#include "OrphanRows.h"
#include "StockFixture.h"
#include "TestCaptions.h"
#include "TestUi.h"
#include "core/db/Database.h"
#include "core/db/DbError.h"
#include "core/db/DbLocks.h"
#include "core/lib/Messages.h"
#include "core/shell/MainState.h"
#include "core/ui/ModalRunner.h"
#include "warehouse/documents/OsbGiv.h"
#include "warehouse/documents/OsbInp.h"
#include "warehouse/documents/StockDocs.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QTest>

namespace {

class TLineWindows : public TStockTest
{
protected:
    void SetUp() override
    {
        TStockTest::SetUp();
        if (HasFatalFailure())
            return;
        RegisterReceiptOrder();
        RegisterRequisitionInvoice();
        RegisterConsumptionAct();
        RegisterWriteOffAct();
        TStockOptions& o = StockState().Options;
        o.OurOrgNo = 51;
        o.NakNdsType = 1;
        MainState().UserPerNo = 61;
        Bandage = AddStuff(QStringLiteral("Бинт"), 2);
        Lot = AddLot(Bandage, 11, 3);
        AddLine(Bandage, Lot, 20, QVariant(), QVariant());
        // Specialist 62 holds 6 of the lot in room 101.
        Holding = AddLine(Bandage, Lot, QVariant(), 6, QVariant(), 11, 31);
        Exec("update ORDSTF set OSF_DOC_NO = 62 where OSF_NO = :N", Key("N", Holding));
    }
    void TearDown() override
    {
        MainState().UserPerNo = 0;
        TStockTest::TearDown();
    }

    void AddDocument(double osb, const char* type, const QDate& date = ServerNow().date())
    {
        Exec("insert into OSFSBILLS (OSB_NO, OSB_TYPE, OSB_NUMBER, OSB_DATE, OSB_FR_ORG_NO, "
             "OSB_TO_ORG_NO, OSB_FR_DIV_NO, OSB_TO_DIV_NO, OSB_FR_PER_NAME, OSB_TO_PER_NO, "
             "OSB_TO_PER_NAME, OSB_TO_CAB_NO, OSB_PMT_NO, OSB_NDS) values (:No, :Type, 'Д-1', :D, "
             "51, 51, 11, 11, 'Иванов И.И.', 62, 'Петров П.П.', 31, 120, 20)",
             {{QStringLiteral("No"), osb},
              {QStringLiteral("Type"), QString::fromLatin1(type)},
              {QStringLiteral("D"), date}});
    }
    // A line of the document at the main store, held by specialist 62 in room 101.
    qint64 AddDocLine(double osb, QVariant deb, QVariant giv, QVariant kre,
                      const QDate& date = ServerNow().date())
    {
        BreaksInvariant(TInvariant::Totals, "a raw line of a document whose stored sums the "
                                            "fixture never sets");
        const qint64 no = AddLine(Bandage, Lot, deb, giv, kre, 11, 31, qint64(osb), 120, date);
        Exec("update ORDSTF set OSF_DOC_NO = 62, OSF_STF_PRC = 3, OSF_STF_NDS = 20 where OSF_NO = "
             ":N",
             Key("N", no));
        return no;
    }
    QVariant Column(qint64 line, const char* column)
    {
        TQuery q(Db());
        q.SetSql(QStringLiteral("select %1 from ORDSTF where OSF_NO = :N")
                     .arg(QLatin1String(column)));
        q.SetParam(QStringLiteral("N"), line);
        q.Open();
        return q.Fields(0).IsNull() ? QVariant() : QVariant(q.Fields(0).AsFloat());
    }
    // What lies in the store, and what specialist 62 holds, of the lot.
    double StoreStock()
    {
        return Number("select SUM(COALESCE(OSF_STF_DEB, 0) - COALESCE(OSF_STF_GIV, 0)) from "
                      "ORDSTF where OSF_PAR_NO = :P",
                      Key("P", Lot));
    }
    double OnHand()
    {
        return Number("select SUM(COALESCE(OSF_STF_GIV, 0) - COALESCE(OSF_STF_KRE, 0)) from "
                      "ORDSTF where OSF_PAR_NO = :P and OSF_DOC_NO = 62",
                      Key("P", Lot));
    }
    // An issue of 5 of the lot under "Контроль остатков".
    TIssueLineDefaults LastFive(double osb)
    {
        TIssueLineDefaults d;
        d.Date = ServerNow().date();
        d.OsbNo = osb;
        d.WarNo = 11;
        d.DocNo = 62;
        d.PmtNo = 120;
        d.StfNo = double(Bandage);
        d.Quantity = 5;
        d.Prc = 3;
        d.CurNo = 100;
        d.ParNo = double(Lot);
        d.ControlStock = true;
        return d;
    }
    // A receipt's date of the lot stored through `db` (a receipt line for it).
    void StoreReceiptDate(TDatabase* db)
    {
        TQuery receipt(db);
        receipt.SetSql(QStringLiteral("update PARTY set PAR_DATE_L = :D where PAR_NO = :P"));
        receipt.SetParam(QStringLiteral("D"), QDate(2026, 3, 5));
        receipt.SetParam(QStringLiteral("P"), Lot);
        receipt.ExecSql();
    }
    // The document window issues `quantity` of the lot by one click.
    void IssueFromTheLot(TOsbGivForm* f, const QString& quantity)
    {
        EXPECT_TRUE(f->Lots().Locate(QStringLiteral("PAR_NO"), double(Lot)));
        f->LotMoved();
        f->QtyE->setText(quantity);
        EXPECT_TRUE(f->IssueFromLot());
    }
    static QAction* GridAction(TOsbBaseForm* f, Qt::Key key)
    {
        for (QAction* a : f->LinesGrid->actions())
            if (a->shortcut() == QKeySequence(key))
                return a;
        return nullptr;
    }

    qint64 Bandage = 0, Lot = 0, Holding = 0;
    TScriptedModalRunner Runner;
};

// A stored line changed before anything is inserted: the window is the document's own, and the
// typed quantity lands in the document's own columns (a consumption stays a consumption, a
// write-off keeps issued and consumed equal).
TEST_P(TLineWindows, EveryWayIntoAStoredLineEditsTheDocumentsOwnColumns)
{
    enum class TWay { Button, Enter, DoubleClick };
    struct TCase
    {
        const char* Type;
        TWay Way;
        QVariant Deb, Giv, Kre; // the stored line
        const char* Window;
        const char* Typed;
        QVariant NewDeb, NewGiv, NewKre;
        double StoreChange, OnHandChange;
    };
    const TCase cases[] = {
        {"INP", TWay::Button, 5, {}, {}, "OsfInpForm", "7", 7, {}, {}, +2, 0},
        {"GIV", TWay::Enter, {}, 2, {}, "OsfGivForm", "3", {}, 3, {}, -1, +1},
        {"OUT", TWay::DoubleClick, {}, {}, 1, "OsfOutForm", "2", {}, {}, 2, 0, -1},
        {"GIO", TWay::Button, {}, 2, 2, "OsfGioForm", "4", {}, 4, 4, -2, 0},
    };
    double osb = 900;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Type);
        ++osb;
        AddDocument(osb, c.Type);
        const qint64 line = AddDocLine(osb, c.Deb, c.Giv, c.Kre);
        const double store = StoreStock(), onHand = OnHand();
        Runner.Queue([&](QDialog* d) {
            auto* f = static_cast<TOsbBaseForm*>(d);
            switch (c.Way) {
            case TWay::Button:
                f->UpdBtn->click();
                break;
            case TWay::Enter:
                GridAction(f, Qt::Key_Return)->trigger();
                break;
            case TWay::DoubleClick:
                Q_EMIT f->LinesGrid->doubleClicked(f->LinesGrid->model()->index(0, 1));
                break;
            }
            EXPECT_EQ(Column(line, "OSF_STF_DEB"), c.NewDeb);
            EXPECT_EQ(Column(line, "OSF_STF_GIV"), c.NewGiv);
            EXPECT_EQ(Column(line, "OSF_STF_KRE"), c.NewKre);
            EXPECT_DOUBLE_EQ(StoreStock() - store, c.StoreChange);
            EXPECT_DOUBLE_EQ(OnHand() - onHand, c.OnHandChange);
            return 2;
        });
        Runner.Queue([&](QDialog* d) {
            auto* f = static_cast<TOsfLineForm*>(d);
            EXPECT_EQ(f->objectName(), QLatin1String(c.Window));
            f->QtyE->clear();
            TypeText(f->QtyE, QLatin1String(c.Typed));
            f->OKBtn->click();
            EXPECT_TRUE(Dialogs_.ShownTexts().isEmpty()) << Dialogs_.ShownTexts().join(u'\n').toStdString();
            return 0;
        });
        OpenStockDocument(osb, nullptr);
        EXPECT_TRUE(Runner.AllUsed());
    }
}

// A line without its quantity is refused with the message of the window's kind, and the window
// underlines the captions of what every line requires (the date, the material, the store, the
// payment form and the quantity), the receipt also its price and currency.
TEST_P(TLineWindows, RequiredCaptionsAreUnderlined)
{
    struct TCase
    {
        const char* Type;
        QVariant Deb, Giv, Kre;
        QStringList Captions;
        bool Underlined; // the refusal speaks of underlined fields
    };
    const QStringList common{QStringLiteral("Дата:"), QStringLiteral("Материал:"),
                             QStringLiteral("Склад:"), QStringLiteral("ФО:")};
    const TCase cases[] = {
        {"INP", 5, {}, {}, common + QStringList{"Всего:", "Цена за ед.:"}, true},
        {"GIV", {}, 2, {}, common + QStringList{"Всего:"}, false},
        {"OUT", {}, {}, 1, common + QStringList{"Всего:"}, true},
        {"GIO", {}, 2, 2, common + QStringList{"Выдано:"}, false},
    };
    double osb = 950;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Type);
        ++osb;
        AddDocument(osb, c.Type);
        AddDocLine(osb, c.Deb, c.Giv, c.Kre);
        Runner.Queue([](QDialog* d) {
            static_cast<TOsbBaseForm*>(d)->UpdBtn->click();
            return 2;
        });
        QStringList seen;
        Runner.Queue([&](QDialog* d) {
            auto* f = static_cast<TOsfLineForm*>(d);
            seen = UnderlinedCaptions(f);
            f->QtyE->clear();
            f->OKBtn->click();
            return 0;
        });
        Dialogs_.Clear();
        OpenStockDocument(osb, nullptr);
        EXPECT_TRUE(Runner.AllUsed());
        for (const QString& caption : c.Captions)
            EXPECT_TRUE(seen.contains(caption))
                << caption.toStdString() << " of " << seen.join(u'|').toStdString();
        ASSERT_EQ(Dialogs_.ShownTexts().size(), 1);
        EXPECT_EQ(Dialogs_.ShownTexts()[0].contains(QStringLiteral("подчеркнутые")), c.Underlined)
            << Dialogs_.ShownTexts()[0].toStdString();
    }
}

// The issue, consumption and write-off lines take their quantity from the packing and their sums
// by the user's VAT mode (top-down here: price 3.00 and VAT 20 %).
TEST_P(TLineWindows, IssueActAndWriteOffLinesTakePackingAndRecomputeTheirSums)
{
    struct TCase
    {
        const char* Type;
        const char* Quantity; // the column the packing fills
    };
    const TCase cases[] = {{"GIV", "OSF_STF_GIV"}, {"OUT", "OSF_STF_KRE"}, {"GIO", "OSF_STF_GIV"}};
    // Each case's line is stored at its OK: the lot holds enough for all of them.
    AddLine(Bandage, Lot, 100, QVariant(), QVariant());
    double osb = 910;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Type);
        ++osb;
        AddDocument(osb, c.Type);
        const std::string type = c.Type;
        const qint64 line = AddDocLine(osb, {}, type == "OUT" ? QVariant() : QVariant(1),
                                       type == "GIV" ? QVariant() : QVariant(1));
        Runner.Queue([&](QDialog* d) {
            static_cast<TOsbBaseForm*>(d)->UpdBtn->click();
            EXPECT_DOUBLE_EQ(Column(line, c.Quantity).toDouble(), 10);
            EXPECT_DOUBLE_EQ(Column(line, "OSF_UPA").toDouble(), 2);
            EXPECT_DOUBLE_EQ(Column(line, "OSF_STF_SUM").toDouble(), 30);
            EXPECT_DOUBLE_EQ(Column(line, "OSF_STF_TOTALSUM").toDouble(), 36);
            return 2;
        });
        Runner.Queue([&](QDialog* d) {
            auto* f = static_cast<TOsfLineForm*>(d);
            if (!f->UpaE) {
                ADD_FAILURE() << "no packing";
                return 2;
            }
            // A quantity typed recomputes the sums at once.
            f->QtyE->clear();
            TypeText(f->QtyE, QStringLiteral("4"));
            EXPECT_EQ(f->TotalE->text(), QStringLiteral("14.40"));
            // Packing 2 × 5 × 1 gives 10.
            f->UpaE->setText(QStringLiteral("2"));
            f->FasE->setText(QStringLiteral("5"));
            f->FalE->setText(QStringLiteral("1"));
            f->CalcBtn->click();
            EXPECT_EQ(f->QtyE->text(), QStringLiteral("10"));
            EXPECT_EQ(f->SumE->text(), QStringLiteral("30.00"));
            f->OKBtn->click();
            return 0;
        });
        OpenStockDocument(osb, nullptr);
        EXPECT_TRUE(Runner.AllUsed());
    }
}

// A click into the quantity field takes the quantity from the packing where the line window
// says so: the receipt's "Всего:", the issue's, and the write-off's "Выдано:" and "Списано:"
// (the two stay equal). A packing that is no number leaves the quantity and says so, each line
// window with a text of its own message on a new database.
TEST_P(TLineWindows, AClickIntoTheQuantityTakesItFromThePacking)
{
    struct TCase
    {
        const char* Type;
        bool IntoConsumed; // the write-off's "Списано:"
        const char* Fas;
        const char* Expected; // the quantity shown afterwards
        const char* Column;
        double Stored;
    };
    const TCase cases[] = {
        {"INP", false, "5", "10", "OSF_STF_DEB", 10}, {"GIV", false, "5", "10", "OSF_STF_GIV", 10},
        {"GIO", false, "5", "10", "OSF_STF_KRE", 10}, {"GIO", true, "5", "10", "OSF_STF_GIV", 10},
        {"GIV", false, "x", "1", "OSF_STF_GIV", 1},   {"GIO", false, "x", "1", "OSF_STF_GIV", 1},
        {"INP", false, "x", "1", "OSF_STF_DEB", 1},
    };
    // Each case's line is stored at its OK: the lot holds enough for all of them.
    AddLine(Bandage, Lot, 100, QVariant(), QVariant());
    double osb = 960;
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Type) + (c.IntoConsumed ? " Списано" : "") + " " + c.Fas);
        ++osb;
        AddDocument(osb, c.Type);
        const std::string type = c.Type;
        const qint64 line = AddDocLine(osb, type == "INP" ? QVariant(1) : QVariant(),
                                       type == "INP" ? QVariant() : QVariant(1),
                                       type == "GIO" ? QVariant(1) : QVariant());
        Dialogs_.Clear();
        Runner.Queue([&](QDialog* d) {
            static_cast<TOsbBaseForm*>(d)->UpdBtn->click();
            EXPECT_DOUBLE_EQ(Column(line, c.Column).toDouble(), c.Stored);
            return 2;
        });
        Runner.Queue([&](QDialog* d) {
            auto* f = static_cast<TOsfLineForm*>(d);
            auto* gio = qobject_cast<TOsfGivForm*>(f);
            f->UpaE->setText(QStringLiteral("2"));
            f->FasE->setText(QLatin1String(c.Fas));
            f->FalE->setText(QStringLiteral("1"));
            QLineEdit* into = c.IntoConsumed ? gio->KreE : f->QtyE;
            QTest::mouseClick(into, Qt::LeftButton);
            EXPECT_EQ(f->QtyE->text(), QLatin1String(c.Expected));
            if (gio && gio->KreE) {
                EXPECT_EQ(gio->KreE->text(), QLatin1String(c.Expected));
            }
            const bool packingWrong = QLatin1String(c.Fas) == QLatin1String("x");
            EXPECT_EQ(Dialogs_.ShownTexts().isEmpty(), !packingWrong);
            if (packingWrong) {
                const QString said = Dialogs_.ShownTexts().value(0);
                EXPECT_TRUE(said.contains(QStringLiteral("упаковок")) && !said.contains(u"Mes("))
                    << said.toStdString();
                return 0;
            }
            f->OKBtn->click();
            return 0;
        });
        OpenStockDocument(osb, nullptr);
        EXPECT_TRUE(Runner.AllUsed());
    }
}

// A line of an earlier day is only looked at by a holder of right 100084, in every line window;
// Esc after a change closes it as cancelled, without a question.
TEST_P(TLineWindows, OldLinesAreLockedAndEscAsksNothing)
{
    Rights = {StockRights::NoBackdatedLines};
    AddDocument(920, "OUT");
    const qint64 old = AddDocLine(920, {}, {}, 1, ServerNow().date().addDays(-1));
    AddDocument(921, "GIV");
    const qint64 today = AddDocLine(921, {}, 1, {});
    Runner.Queue([&](QDialog* d) {
        static_cast<TOsbBaseForm*>(d)->UpdBtn->click();
        return 2;
    });
    Runner.Queue([&](QDialog* d) {
        auto* f = static_cast<TOsfLineForm*>(d);
        EXPECT_TRUE(f->DateLocked());
        EXPECT_FALSE(f->QtyE->isEnabled());
        EXPECT_FALSE(f->UpaE->isEnabled());
        EXPECT_FALSE(f->OKBtn->isEnabled());
        EXPECT_TRUE(f->CancelBtn->isEnabled());
        return 2;
    });
    OpenStockDocument(920, nullptr);
    Runner.Queue([&](QDialog* d) {
        static_cast<TOsbBaseForm*>(d)->UpdBtn->click();
        EXPECT_DOUBLE_EQ(Column(today, "OSF_STF_GIV").toDouble(), 1);
        return 2;
    });
    Runner.Queue([&](QDialog* d) {
        auto* f = static_cast<TOsfLineForm*>(d);
        EXPECT_FALSE(f->DateLocked());
        TypeText(f->QtyE, QStringLiteral("5"));
        EXPECT_TRUE(f->Changed());
        QTest::keyClick(f, Qt::Key_Escape);
        EXPECT_EQ(f->result(), 2);
        return f->result();
    });
    OpenStockDocument(921, nullptr);
    EXPECT_TRUE(Dialogs_.ShownTexts().isEmpty());
    EXPECT_TRUE(Runner.AllUsed());
    EXPECT_DOUBLE_EQ(Column(old, "OSF_STF_KRE").toDouble(), 1);
}

// A new issue, act or write-off names the clinic's own organisation on both sides whatever the
// user's options say, the requisition-invoice offers the general VAT, and a line can be added
// at once.
TEST_P(TLineWindows, NewDocumentsTakeTheOwnOrganisationAndTheGeneralVat)
{
    StockState().Options.NakOrgNo = 52;
    StockState().Options.NakNds = 10;
    StockState().Options.Nds = 18;
    StockState().LineDefaults.CurrentStore = 11;
    StockState().Context.PresetDocNo = 62;
    for (const char* type : {"GIV", "GIO", "OUT"}) {
        SCOPED_TRACE(type);
        const bool out = std::string(type) == "OUT";
        Runner.Queue([&](QDialog* d) {
            auto* f = static_cast<TOsbGivForm*>(d);
            EXPECT_EQ(f->HeaderNumber("OSB_FR_ORG_NO"), 51);
            EXPECT_EQ(f->HeaderNumber("OSB_TO_ORG_NO"), out ? 0 : 51);
            EXPECT_EQ(f->HeaderNumber("OSB_NDS"), std::string(type) == "GIV" ? 18 : 0);
            EXPECT_EQ(f->FrOrgE->text(), QStringLiteral("ООО Клиника"));
            f->ToCabCB->setChecked(false);
            // The store's lot, or what specialist 62 holds of it.
            EXPECT_TRUE(f->Lots().Locate(QStringLiteral("PAR_NO"), double(Lot)));
            f->LotMoved();
            f->QtyE->setText(QStringLiteral("1"));
            EXPECT_TRUE(f->IssueFromLot());
            EXPECT_EQ(f->Lines().RecordCount(), 1);
            EXPECT_TRUE(Dialogs_.ShownTexts().isEmpty())
                << Dialogs_.ShownTexts().join(u'\n').toStdString();
            return 2;
        });
        NewStockDocument(QLatin1String(type), nullptr);
        EXPECT_TRUE(Runner.AllUsed());
    }
}

// With "Контроль остатков" the insert commands follow the lot list (an empty one included): the
// button, the menu's "Добавить из партии" and the Insert key alike. Unticked, a store without
// lots still takes a line, its material picked in the line window.
TEST_P(TLineWindows, InsertCommandsFollowTheStockControlAlsoOverAnEmptyList)
{
    AddDocument(930, "GIV");
    Exec("update OSFSBILLS set OSB_FR_DIV_NO = 12 where OSB_NO = 930"); // a store without lots
    const qint64 gauze = AddStuff(QStringLiteral("Марля"), 1.5);
    StockPickers().Material = [&](QWidget*, const QString&, TMaterialPick& pick) {
        pick.StfNo = double(gauze);
        pick.Name = QStringLiteral("Марля");
        pick.Price = 1.5;
        pick.CurNo = 100;
        return true;
    };
    Runner.Queue([&](QDialog* d) {
        auto* f = static_cast<TOsbGivForm*>(d);
        EXPECT_TRUE(f->Lots().IsEmpty());
        QAction* fromLot = nullptr;
        for (QAction* a : f->LineMenu->actions())
            if (a->text() == QStringLiteral("Добавить из &партии"))
                fromLot = a;
        if (!fromLot) {
            ADD_FAILURE() << "no \"Добавить из партии\"";
            return 2;
        }
        QAction* insert = GridAction(f, Qt::Key_Insert);
        for (QObject* command : std::initializer_list<QObject*>{f->InsBtn, f->IssueBtn})
            EXPECT_FALSE(qobject_cast<QWidget*>(command)->isEnabled());
        EXPECT_FALSE(fromLot->isEnabled());
        EXPECT_FALSE(insert->isEnabled());
        fromLot->trigger();
        insert->trigger();
        EXPECT_EQ(f->Lines().RecordCount(), 0);
        f->ControlCB->setChecked(false);
        EXPECT_TRUE(f->InsBtn->isEnabled());
        EXPECT_TRUE(fromLot->isEnabled());
        EXPECT_TRUE(insert->isEnabled());
        insert->trigger();
        EXPECT_EQ(f->Lines().RecordCount(), 1);
        return 2;
    });
    Runner.Queue([&](QDialog* d) {
        auto* f = static_cast<TOsfLineForm*>(d);
        f->StfBtn->click();
        f->QtyE->clear();
        TypeText(f->QtyE, QStringLiteral("2"));
        EXPECT_EQ(f->TotalE->text(), QStringLiteral("3.60"));
        f->OKBtn->click();
        return 0;
    });
    OpenStockDocument(930, nullptr);
    EXPECT_TRUE(Runner.AllUsed());
}

// The last 5 units of a lot: an issue re-reads the lot's stock under its lock, so a second issue
// of them is refused, by the line window and by one click alike, and the stock never goes below 0.
TEST_P(TLineWindows, TheLastUnitsOfALotAreIssuedOnce)
{
    // 20 received, 6 issued: 14 left; issue 9 first, leaving 5.
    AddDocument(940, "GIV");
    AddDocLine(940, {}, 9, {});
    const TIssueLineDefaults d = LastFive(940);
    EXPECT_NE(InsertIssueLine(Db(), d), 0);
    QString refusal;
    EXPECT_EQ(InsertIssueLine(Db(), d, &refusal), 0);
    EXPECT_TRUE(refusal.contains(QStringLiteral("осталось 0"))) << refusal.toStdString();
    EXPECT_DOUBLE_EQ(StoreStock(), 0);
    // The line window refuses to raise a stored issue past the stock.
    Runner.Queue([&](QDialog* dlg) {
        auto* f = static_cast<TOsbGivForm*>(dlg);
        EXPECT_TRUE(f->ControlCB->isChecked());
        f->UpdBtn->click();
        return 2;
    });
    Runner.Queue([&](QDialog* dlg) {
        auto* f = static_cast<TOsfLineForm*>(dlg);
        f->QtyE->clear();
        TypeText(f->QtyE, QStringLiteral("6"));
        f->OKBtn->click();
        EXPECT_TRUE(Dialogs_.ShownTexts().last().contains(QStringLiteral("Контроль остатков")));
        f->QtyE->clear();
        TypeText(f->QtyE, QStringLiteral("5"));
        f->OKBtn->click();
        return 0;
    });
    OpenStockDocument(940, nullptr);
    EXPECT_TRUE(Runner.AllUsed());
    EXPECT_DOUBLE_EQ(StoreStock(), 0);
}

// A lot is not held by a document left open. The requisition-invoice issues 2 of the lot's last
// 5 by one click and then stands open, untouched, longer than another workstation waits for a
// lock: meanwhile that workstation issues 3 of the lot, stores at once, and stores a receipt's date
// for the lot; then the first stores too. On an embedded file the one program is the only writer:
// the other issue is written through the same connection while the document stands open.
TEST_P(TLineWindows, ADocumentLeftOpenHoldsNoLot)
{
    const bool server = Db()->Engine() == TEngine::PostgreSQL;
    AddLine(Bandage, Lot, QVariant(), 9, QVariant()); // 5 left
    AddDocument(950, "GIV");
    AddDocument(951, "GIV");
    BreaksInvariant(TInvariant::Totals, "the other workstation's issue is written by the line "
                                        "routine alone, without the window that stores the "
                                        "document's sums");
    TDatabase* other = OtherWorkstation();
    Runner.Queue([&](QDialog* dlg) {
        auto* f = static_cast<TOsbGivForm*>(dlg);
        IssueFromTheLot(f, QStringLiteral("2"));
        if (server)
            QTest::qWait(400);
        TIssueLineDefaults d = LastFive(951);
        d.Quantity = 3;
        QString refusal;
        try {
            EXPECT_NE(InsertIssueLine(other, d, &refusal), 0) << refusal.toStdString();
            StoreReceiptDate(other);
        } catch (const EDatabaseError& e) {
            ADD_FAILURE() << "the other workstation waited on the open document: "
                          << e.Message.toStdString();
        }
        f->OKBtn->click();
        return 0;
    });
    ASSERT_TRUE(OpenStockDocument(950, nullptr));
    EXPECT_TRUE(Runner.AllUsed());
    EXPECT_DOUBLE_EQ(StoreStock(), 0);
    EXPECT_EQ(Count("select count(*) from ORDSTF where OSF_OSB_NO in (950, 951)"), 2);
}

// Two issues of the same last 5 units of a lot: one is refused and the lot never goes below 0.
// The first is stored at once by its one click, the lot counted under its lock to that store; the
// second workstation's issue of them counts what the first stored and is refused, while the first
// document still stands open and is then stored.
TEST_P(TLineWindows, OfTwoIssuesOfTheLastUnitsOneIsRefused)
{
    AddLine(Bandage, Lot, QVariant(), 9, QVariant()); // 5 left
    AddDocument(952, "GIV");
    AddDocument(953, "GIV");
    TDatabase* other = OtherWorkstation();
    Runner.Queue([&](QDialog* dlg) {
        auto* f = static_cast<TOsbGivForm*>(dlg);
        IssueFromTheLot(f, QStringLiteral("5"));
        QString refusal;
        EXPECT_EQ(InsertIssueLine(other, LastFive(953), &refusal), 0);
        EXPECT_TRUE(refusal.contains(
            QStringLiteral("В партии %1 на складе осталось 0, выдать 5 нельзя").arg(Lot)))
            << refusal.toStdString();
        f->OKBtn->click();
        EXPECT_EQ(f->result(), 1);
        return 0;
    });
    ASSERT_TRUE(OpenStockDocument(952, nullptr));
    EXPECT_TRUE(Runner.AllUsed());
    EXPECT_DOUBLE_EQ(StoreStock(), 0);
    EXPECT_EQ(Count("select count(*) from ORDSTF where OSF_OSB_NO in (952, 953)"), 1);
}

// A stored issue or write-off line is counted against its lot again only when what it takes
// changed: after a later move took the lot below what the line issued, its sub-account still
// changes, and a larger quantity is refused.
TEST_P(TLineWindows, AStoredLineIsCountedAgainOnlyWhenWhatItTakesChanged)
{
    struct TCase
    {
        const char* Type;
        double Osb;
        QVariant Kre;
    };
    for (const TCase& c : {TCase{"GIV", 960, QVariant()}, TCase{"GIO", 961, 10}}) {
        SCOPED_TRACE(c.Type);
        AddDocument(c.Osb, c.Type);
        const qint64 line = AddDocLine(c.Osb, {}, 10, c.Kre);
        // A move takes the rest and more: the lot is short.
        BreaksInvariant(TInvariant::Stock, "a raw take leaves the lot short on purpose");
        const qint64 move = AddLine(Bandage, Lot, -20, QVariant(), QVariant());
        Runner.Queue([&](QDialog* dlg) {
            auto* f = static_cast<TOsbGivForm*>(dlg);
            EXPECT_TRUE(f->ControlCB->isChecked());
            f->UpdBtn->click();
            f->UpdBtn->click();
            f->OKBtn->click();
            return 0;
        });
        Runner.Queue([&](QDialog* dlg) {
            auto* f = static_cast<TOsfLineForm*>(dlg);
            f->SubAccE->clear();
            TypeText(f->SubAccE, QStringLiteral("10.1"));
            f->OKBtn->click();
            EXPECT_EQ(f->result(), 1) << Dialogs_.ShownTexts().join(u'|').toStdString();
            return 0;
        });
        Runner.Queue([&](QDialog* dlg) {
            auto* f = static_cast<TOsfLineForm*>(dlg);
            f->QtyE->clear();
            TypeText(f->QtyE, QStringLiteral("11"));
            f->OKBtn->click();
            EXPECT_EQ(f->result(), 0);
            EXPECT_TRUE(Dialogs_.ShownTexts().last().contains(QStringLiteral("Контроль остатков")));
            return 2;
        });
        ASSERT_TRUE(OpenStockDocument(c.Osb, nullptr));
        EXPECT_TRUE(Runner.AllUsed());
        EXPECT_EQ(Number("select OSF_STF_GIV from ORDSTF where OSF_NO = :N", Key("N", line)), 10);
        EXPECT_EQ(Count("select count(*) from ORDSTF where OSF_NO = :N and OSF_SUBACC = '10.1'",
                        Key("N", line)),
                  1);
        Exec("delete from ORDSTF where OSF_NO = :N", Key("N", move));
    }
}

// Totals are stored without the engine's binary noise: the sums of a requisition's lines to the
// cent (0.10 + 0.10 + 0.70 make 0.90, and a return of the same -0.90), an act's price x quantity
// as its prices give it.
TEST_P(TLineWindows, TotalsAreStoredWithoutTheEnginesNoise)
{
    struct TCase
    {
        const char* Type;
        double Osb;
        double Sign;
        const char* Total;
    };
    for (const TCase& c : {TCase{"GIV", 970, 1, "OSB_SUM_TOT"},
                           TCase{"GIV", 971, -1, "OSB_SUM_TOT"}, TCase{"OUT", 972, 1, "OSB_SUM"}}) {
        SCOPED_TRACE(c.Osb);
        const bool act = QLatin1String(c.Type) == QLatin1String("OUT");
        AddDocument(c.Osb, c.Type);
        for (double amount : {0.1, 0.1, 0.7}) {
            const qint64 line = AddDocLine(c.Osb, {}, act ? QVariant() : QVariant(c.Sign),
                                           act ? QVariant(c.Sign) : QVariant());
            Exec("update ORDSTF set OSF_STF_PRC = :A, OSF_STF_SUM = :S, OSF_STF_SUMNDS = 0, "
                 "OSF_STF_TOTALSUM = :S where OSF_NO = :N",
                 {{QStringLiteral("A"), amount},
                  {QStringLiteral("S"), c.Sign * amount},
                  {QStringLiteral("N"), line}});
        }
        Runner.Queue([&](QDialog* dlg) {
            auto* f = static_cast<TOsbGivForm*>(dlg);
            TypeText(f->NumberE, QStringLiteral("7"));
            f->OKBtn->click();
            return 0;
        });
        ASSERT_TRUE(OpenStockDocument(c.Osb, nullptr));
        EXPECT_EQ(Count(QStringLiteral("select count(*) from OSFSBILLS where OSB_NO = :N and "
                                       "%1 = :T")
                            .arg(QLatin1String(c.Total))
                            .toUtf8()
                            .constData(),
                        {{QStringLiteral("N"), c.Osb}, {QStringLiteral("T"), c.Sign * 0.9}}),
                  1)
            << Number(QStringLiteral("select %1 from OSFSBILLS where OSB_NO = :N")
                          .arg(QLatin1String(c.Total))
                          .toUtf8()
                          .constData(),
                      Key("N", c.Osb));
    }
}

// The write-off deletes every selected line after one question; the consumption act takes the
// system's rate of currency 101 into "Курс у.е.:" and lists the service of its lines.
TEST_P(TLineWindows, WriteOffDeletesTheSelectedLinesAndTheActTakesTheRate)
{
    AddDocument(960, "GIO");
    AddDocLine(960, {}, 1, 1);
    AddDocLine(960, {}, 2, 2);
    AddDocument(961, "OUT");
    AddDocLine(961, {}, {}, 1);
    Runner.Queue([&](QDialog* d) {
        auto* f = static_cast<TOsbGivForm*>(d);
        for (QAction* a : f->LineMenu->actions())
            if (a->text() == QStringLiteral("Выделить вс&е"))
                a->trigger();
        Dialogs_.QueueAnswer(QMessageBox::Yes);
        EXPECT_TRUE(f->DeleteLine());
        EXPECT_EQ(Dialogs_.ShownTexts().last(),
                  QStringLiteral("Удалить выделенные записи о выдаче и расходе материала ?"));
        EXPECT_EQ(Count("select count(*) from ORDSTF where OSF_OSB_NO = 960"), 0);
        return 2;
    });
    OpenStockDocument(960, nullptr);
    Runner.Queue([&](QDialog* d) {
        auto* f = static_cast<TOsbGivForm*>(d);
        EXPECT_FALSE(f->ToOrgE->isVisibleTo(f));
        f->RateBtn->click();
        EXPECT_DOUBLE_EQ(f->HeaderNumber("OSB_USD_RATE"), 90);
        EXPECT_EQ(f->UsdRateE->text(), QStringLiteral("90"));
        QStringList titles;
        for (int c = 0; c < f->LinesGrid->model()->columnCount(); ++c)
            if (!f->LinesGrid->isColumnHidden(c))
                titles << f->LinesGrid->model()->headerData(c, Qt::Horizontal).toString();
        EXPECT_TRUE(titles.contains(QStringLiteral("Услуга")));
        EXPECT_TRUE(titles.contains(QStringLiteral("ID усл")));
        EXPECT_TRUE(titles.contains(QStringLiteral("Vф")));
        EXPECT_FALSE(titles.contains(QStringLiteral("Цена с НДС")));
        return 2;
    });
    OpenStockDocument(961, nullptr);
    EXPECT_TRUE(Runner.AllUsed());
}

KV_INSTANTIATE_ENGINES(TLineWindows);

} // namespace
