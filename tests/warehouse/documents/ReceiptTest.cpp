// The receipt order through its header and line windows, headless: the document's transaction,
// totals, the lot check and the lot commands, store change, move mode, back-dating, the M-4.
#include "StockFixture.h"
#include "OrphanRows.h"
#include "TestUi.h"
#include "core/PdfText.h"
#include "core/db/Database.h"
#include "core/shell/MainState.h"
#include "core/shell/ModuleNames.h"
#include "core/shell/PreData.h"
#include "core/ui/FieldBinder.h"
#include "core/ui/ModalRunner.h"
#include "warehouse/documents/OsbInp.h"
#include "warehouse/documents/StockDocs.h"
#include "warehouse/lots/LotPick.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>

#include <algorithm>
#include <deque>

namespace {

// Drives the receipt windows by script. A test queues one script per window, starting with the
// header's, then calls NewStockDocument or OpenStockDocument. The header script's InsertLine or
// UpdateLine opens a line window, which takes the next script in the queue, so scripts must be
// queued in the order their windows open. The material picker and the message boxes are answered
// from queues of their own, and most results are then read back from the database by SQL.
class TReceipt : public TStockTest
{
protected:
    // Builds the setting the expected numbers rest on: own organisation 51, store 11, a VAT rate
    // of 20, user 61 and two materials priced 10 and 4.5.
    void SetUp() override
    {
        // A failed ASSERT in the base SetUp only returns from that function, so the check after it
        // is needed to keep the rest from running on a half-built fixture.
        TStockTest::SetUp();
        if (HasFatalFailure())
            return;
        RegisterReceiptOrder();
        // A reference into the shared stock state, so the values below reach the windows without a
        // further call.
        TStockOptions& o = StockState().Options;
        o.NakOrgNo = 51;
        o.NakDivNo = 11;
        // With this rate a line of 3 at 10 has the sum 30, VAT 6 and total 36; the sums expected
        // further down depend on it.
        o.NakNds = 20;
        o.NakNdsType = 1;
        // The signed-in person; a new receipt shows this person's name as the receiver.
        MainState().UserPerNo = 61;
        Bandage = AddStuff(QStringLiteral("Бинт"), 10);
        Gloves = AddStuff(QStringLiteral("Перчатки"), 4.5);
        // Stands in for the material picker. It notes the text it was opened with, then hands out
        // the queued picks in order; with nothing queued it returns false and leaves the pick as
        // it was.
        StockPickers().Material = [this](QWidget*, const QString& startText, TMaterialPick& pick) {
            StartTexts << startText;
            if (Materials.empty())
                return false;
            pick = Materials.front();
            Materials.pop_front();
            return true;
        };
    }
    void TearDown() override
    {
        // The user is part of the program-wide state and outlives the test object, so it is reset
        // here before the base class takes its own part down.
        MainState().UserPerNo = 0;
        TStockTest::TearDown();
    }

    // Puts one answer in line for the picker. The name is read from STUFF, but the price is the
    // caller's and is not compared with the catalogue, so callers pass the same price the material
    // was added with.
    void QueueMaterial(qint64 stf, double price)
    {
        Materials.push_back({double(stf),
                             Str("select STUFF_NAME from STUFF where STUFF_NO = :S", Key("S", stf)),
                             QStringLiteral("шт"), price, 100});
    }

    // A line: the material picked (at its catalogue price), the quantity typed, OK.
    TScriptedModalRunner::TScript Line(qint64 stf, double price, const QString& qty)
    {
        // The script runs long after Line has returned, so the material, price and quantity are
        // captured by copy; references to the parameters would dangle.
        return [=, this](QDialog* d) {
            // The cast is unchecked: a script from Line that lands on a header window would treat
            // it as the wrong class. The order of queuing is what keeps it right.
            auto* f = static_cast<TOsfInpForm*>(d);
            // The pick is queued when the window opens, not when Line is called, so several queued
            // lines cannot take each other's material.
            QueueMaterial(stf, price);
            f->StfBtn->click();
            // Cleared first because the typed characters would otherwise join whatever quantity
            // the box already holds.
            f->DebE->clear();
            TypeText(f->DebE, qty);
            f->OKBtn->click();
            return 0;
        };
    }

    // Keys of the two materials, set in SetUp and new for each test.
    qint64 Bandage = 0, Gloves = 0;
    // Picks not yet handed out, taken from the front.
    std::deque<TMaterialPick> Materials;
    // One entry for each time the picker was opened, so a test can check both how often that
    // happened and with what text.
    QStringList StartTexts;
    TScriptedModalRunner Runner;
};

// A new receipt cancelled after three lines were stored and bound to lots made for them: nothing
// of the document stays, neither its lines, nor its header, nor the lots made for its lines.
TEST_P(TReceipt, CancelOfANewReceiptLeavesNoLineAndNoHeader)
{
    // Queued before the line scripts because the header window opens first; its three InsertLine
    // calls then use up the three scripts queued below it.
    Runner.Queue([&](QDialog* d) {
        auto* f = static_cast<TOsbInpForm*>(d);
        EXPECT_EQ(f->DivE->text(), QStringLiteral("Основной склад"));
        EXPECT_EQ(f->ToPerE->text(), QStringLiteral("Иванов Иван Иванович"));
        f->InsertLine();
        f->InsertLine();
        f->InsertLine();
        EXPECT_EQ(f->Lines().RecordCount(), 3);
        // The answer has to be waiting before the call, since the question is asked and answered
        // inside DistributeLines.
        Dialogs_.QueueAnswer(QMessageBox::Yes);
        EXPECT_TRUE(f->DistributeLines());
        // Three lines give two lots: the two bandage lines, both at 10, share one and the gloves
        // have the other.
        EXPECT_EQ(Count("select count(*) from PARTY"), 2);
        Dialogs_.QueueAnswer(QMessageBox::Yes); // "Выйти без сохранения изменений?"
        f->CancelBtn->click();
        return 0;
    });
    Runner.Queue(Line(Bandage, 10, QStringLiteral("2")));
    Runner.Queue(Line(Gloves, 4.5, QStringLiteral("10")));
    Runner.Queue(Line(Bandage, 10, QStringLiteral("1")));
    // False is the answer for a document that was not confirmed. The counts after it are taken
    // with the window closed and no transaction left open.
    EXPECT_FALSE(NewStockDocument(StockDocType::Receipt, nullptr));
    EXPECT_FALSE(Db()->InTransaction());
    EXPECT_EQ(Count("select count(*) from ORDSTF"), 0);
    EXPECT_EQ(Count("select count(*) from OSFSBILLS"), 0);
    EXPECT_EQ(Count("select count(*) from PARTY"), 0);
    EXPECT_TRUE(Runner.AllUsed());
}

// A new receipt is stored with its first line, its totals with every line: a program that ends
// before OK leaves a document that can be found and deleted, not lines without one. Cancel
// removes it; a lot that was there before and took a line stays.
TEST_P(TReceipt, ANewReceiptIsStoredWithItsFirstLineAndGoesWithItsCancel)
{
    const qint64 lot = AddLot(Gloves, 11, 4.5);
    // Filled by the header script and read after the window has closed, which is why it lives
    // outside the lambda.
    double key = 0;
    Runner.Queue([&](QDialog* d) {
        auto* f = static_cast<TOsbInpForm*>(d);
        key = f->Key();
        // The window already has its key while the table is still empty, so having a key does not
        // mean that the header is stored.
        EXPECT_EQ(Count("select count(*) from OSFSBILLS"), 0);
        f->InsertLine();
        // The checks inside the window go through a second database object. Reading through the
        // document's own connection would also show rows not yet committed and prove nothing about
        // what others can see.
        TDatabase* other = OtherWorkstation();
        auto seen = [&](const char* sql) {
            TQuery q(other);
            q.SetSql(QString::fromLatin1(sql));
            q.SetParam(QStringLiteral("No"), key);
            q.Open();
            // A missing header gives -1, which cannot be mistaken for a stored total of 0. The
            // count query returns a row in either case, so there a missing header reads as 0.
            return q.Eof() ? -1.0 : q.Fields(0).AsFloat();
        };
        EXPECT_EQ(seen("select count(*) from OSFSBILLS where OSB_NO = :No and OSB_TYPE = 'INP'"),
                  1);
        // 2 x 10 = 20 plus 20 % VAT of 4.
        EXPECT_DOUBLE_EQ(seen("select OSB_SUM_TOT from OSFSBILLS where OSB_NO = :No"), 24);
        f->InsertLine();
        // The gloves add 10 x 4.5 = 45 plus 9 VAT, so the stored total goes from 24 to 78 before
        // the header is confirmed.
        EXPECT_DOUBLE_EQ(seen("select OSB_SUM_TOT from OSFSBILLS where OSB_NO = :No"), 78);
        Dialogs_.QueueAnswer(QMessageBox::Yes); // "Выйти без сохранения изменений?"
        f->CancelBtn->click();
        return 0;
    });
    Runner.Queue(Line(Bandage, 10, QStringLiteral("2")));
    Runner.Queue(Line(Gloves, 4.5, QStringLiteral("10")));
    EXPECT_FALSE(NewStockDocument(StockDocType::Receipt, nullptr));
    EXPECT_TRUE(Runner.AllUsed());
    EXPECT_NE(key, 0);
    EXPECT_EQ(Count("select count(*) from OSFSBILLS"), 0);
    EXPECT_EQ(Count("select count(*) from ORDSTF"), 0);
    // Looked up by its key: the cancel has to spare this lot although the lines and the header are
    // gone.
    EXPECT_EQ(Count("select count(*) from PARTY where PAR_NO = :P", Key("P", lot)), 1);
    EXPECT_FALSE(Db()->InTransaction());
}

// A new receipt counts as changed from its defaults for OK, which stores it untouched; Cancel with
// nothing typed closes it without a question.
TEST_P(TReceipt, UntouchedNewReceiptClosesQuietlyAndOkStoresIt)
{
    Runner.Queue([&](QDialog* d) {
        static_cast<TOsbInpForm*>(d)->CancelBtn->click();
        return 0;
    });
    EXPECT_FALSE(NewStockDocument(StockDocType::Receipt, nullptr));
    // The texts shown are joined into the failure message, so an unexpected question can be read
    // from the test log.
    EXPECT_TRUE(Dialogs_.ShownTexts().isEmpty()) << Dialogs_.ShownTexts().join(u'|').toStdString();
    EXPECT_EQ(Count("select count(*) from OSFSBILLS"), 0);

    // The second half works on the same database. The cancel above left no header, so the one
    // found below can only come from this OK.
    Runner.Queue([&](QDialog* d) {
        static_cast<TOsbInpForm*>(d)->OKBtn->click();
        return 0;
    });
    EXPECT_TRUE(NewStockDocument(StockDocType::Receipt, nullptr));
    EXPECT_TRUE(Dialogs_.ShownTexts().isEmpty()) << Dialogs_.ShownTexts().join(u'|').toStdString();
    EXPECT_EQ(Count("select count(*) from OSFSBILLS where OSB_TYPE = 'INP' and OSB_TO_ORG_NO = 51"),
              1);
    EXPECT_FALSE(Db()->InTransaction());
    EXPECT_TRUE(Runner.AllUsed());
}

// A new installation has no calculation currency in its settings: a new receipt and its lines are
// then in the base currency, which the header's read-only box shows; a calculation currency set in
// the settings is taken as it is.
TEST_P(TReceipt, NewReceiptIsInTheCalculationCurrencyOrElseTheBase)
{
    // Tables this test needs beyond the fixture's own; the macro ends the test at once if creating
    // them fails.
    ASSERT_NO_FATAL_FAILURE(CreateTables({"PREFERENCES", "OPTIONS", "POSPER", "POSITIONS"}));
    struct TCase
    {
        // A null value stands for a settings row without a calculation currency.
        QVariant Setting;
        const char* Shown;
    };
    // Without a setting the base currency 100 is expected, shown as "руб"; with 102 set, the
    // receipt has to show "EUR".
    for (const TCase& c : {TCase{QVariant(), "руб"}, TCase{102, "EUR"}}) {
        // Leaves one settings row for each pass, so the second case cannot read the first one's
        // currency.
        Exec("delete from PREFERENCES");
        ExecSqlText(QStringLiteral("insert into PREFERENCES (PRE_NO, PRE_CALC_CUR_NO, PRE_PMT_NO) "
                                   "values (100, :Cur, 120)"),
                    {{QStringLiteral("Cur"), c.Setting}});
        // Lives for one pass of the loop, while SetPreDM keeps a pointer to it. The pointer is
        // therefore reset to null further down, before the object goes out of scope.
        TPreDM pre(Db());
        SetPreDM(&pre);
        // Cleared before the load, so that a currency left by the fixture or by the previous pass
        // cannot pass for the one just loaded.
        StockState().Options.CalcCurNo = 0;
        LoadStockOptions();
        // Set after the load, which could otherwise replace it.
        StockState().Options.PmtNo = 120; // the user's own payment form, which has no row here
        QString header, line;
        // Neither 100 nor 102, so a script that never ran shows up as a wrong currency.
        double stored = -1;
        Runner.Queue([&](QDialog* d) {
            auto* f = static_cast<TOsbInpForm*>(d);
            header = f->CurCB->currentText();
            EXPECT_FALSE(f->CurCB->isEnabled()) << "the document's currency is not chosen here";
            stored = OsfsDM()->UdiOsbQuery().FieldByName(QStringLiteral("OSB_CUR_NO")).AsFloat();
            f->InsertLine();
            // A script that clicks no closing button ends the window with this value, and the open
            // call is then expected to return false.
            return 2;
        });
        Runner.Queue([&](QDialog* d) {
            line = static_cast<TOsfInpForm*>(d)->CurCB->currentText();
            return 2;
        });
        EXPECT_FALSE(NewStockDocument(StockDocType::Receipt, nullptr));
        SetPreDM(nullptr);
        EXPECT_EQ(header, QString::fromUtf8(c.Shown));
        EXPECT_EQ(line, QString::fromUtf8(c.Shown));
        // The stored key is checked beside the shown text: 100 when the setting is null, otherwise
        // the setting itself.
        EXPECT_DOUBLE_EQ(stored, c.Setting.isNull() ? 100 : c.Setting.toDouble());
        EXPECT_TRUE(Runner.AllUsed());
    }
}

// Takes a receipt through both outcomes of OK. The first OK is refused because two lines have no
// lot; after the lines are distributed the second one stores the document. The bandage line gets a
// new lot and the gloves line goes to the one that was there.
TEST_P(TReceipt, OkStoresHeaderLinesAndTotalsAfterTheLotCheck)
{
    const qint64 existing = AddLot(Gloves, 11, 4.5, 122, 101);
    double unboundShown = 0, secondLine = 0;
    Runner.Queue([&](QDialog* d) {
        auto* f = static_cast<TOsbInpForm*>(d);
        f->InsertLine();
        f->InsertLine();
        // Read right after the insert, while the cursor stands on the line just added, the gloves.
        secondLine = f->Lines().FieldByName(QStringLiteral("OSF_NO")).AsFloat();
        // Moves the cursor off the second line. Without this step the check of where OK leaves it
        // would pass even if OK did not move it.
        f->Lines().First();
        // Two lines without lot: OK reports and stands on the last of them in grid order.
        f->OKBtn->click();
        EXPECT_TRUE(Dialogs_.ShownTexts().last().startsWith(QStringLiteral("Обнаружены записи")));
        unboundShown = f->Lines().FieldByName(QStringLiteral("OSF_NO")).AsFloat();
        Dialogs_.QueueAnswer(QMessageBox::Yes);
        f->DistributeLines();
        // 36.00 for the bandage plus 31.5 + 6.3 = 37.80 for the gloves.
        EXPECT_EQ(f->TotalE->text(), QStringLiteral("73.80"));
        EXPECT_EQ(f->LinePanel->title(), QStringLiteral("Приход материалов - 2"));
        // The grid shows quantities "0.000" and prices and sums "0.00" (the bandage line first).
        ExpectFirstRowShows(f->LinesGrid, f->Lines(),
                            {{"OSF_STF_DEB", "3.000"},
                             {"OSF_STF_PRC", "10.00"},
                             {"OSF_STF_SUM", "30.00"},
                             {"OSF_STF_SUMNDS", "6.00"},
                             {"OSF_STF_TOTALSUM", "36.00"},
                             {"DIV_CODE", "ОС"}});
        // The header names the store, its key beside the name.
        EXPECT_EQ(f->DivE->text(), QStringLiteral("Основной склад"));
        EXPECT_EQ(f->DivNoL->text(), QStringLiteral("11"));
        const QList<QBoxLayout*> rows = f->DivE->parentWidget()->findChildren<QBoxLayout*>();
        // The name and the key count as standing side by side when one box layout holds both;
        // indexOf gives -1 for a widget that is not in the layout.
        EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [f](QBoxLayout* row) {
            return row->indexOf(f->DivE) >= 0 && row->indexOf(f->DivNoL) >= 0;
        }));
        f->OKBtn->click();
        return 0;
    });
    Runner.Queue(Line(Bandage, 10, QStringLiteral("3"))); // 30 + 6 VAT
    Runner.Queue(Line(Gloves, 4.5, QStringLiteral("7"))); // 31.5 + 6.3 VAT: the existing lot
    // An ASSERT, since the sums and lots read below mean nothing if the document was not stored.
    ASSERT_TRUE(NewStockDocument(StockDocType::Receipt, nullptr));
    // "Перчатки" sorts after "Бинт": the gloves line is the last in grid order.
    EXPECT_EQ(unboundShown, secondLine);
    EXPECT_FALSE(Db()->InTransaction());
    EXPECT_EQ(Count("select count(*) from OSFSBILLS where OSB_TYPE = 'INP'"), 1);
    // The three header sums are those of the lines added up: 30 + 31.5 = 61.5, 6 + 6.3 = 12.3, and
    // together 73.8.
    EXPECT_DOUBLE_EQ(Number("select OSB_SUM from OSFSBILLS"), 61.5);
    EXPECT_DOUBLE_EQ(Number("select OSB_SUM_NDS from OSFSBILLS"), 12.3);
    EXPECT_DOUBLE_EQ(Number("select OSB_SUM_TOT from OSFSBILLS"), 73.8);
    EXPECT_EQ(Str("select OSB_SUBACC from OSFSBILLS"), QStringLiteral("60.1"));
    EXPECT_EQ(Count("select count(*) from ORDSTF where OSF_OSB_NO = (select OSB_NO from OSFSBILLS) "
                    "and OSF_PAR_NO > 0 and OSF_WAR_NO = 11 and OSF_PMT_NO = 120"),
              2);
    // Count returns the first column as a number, so here it reads the line's lot key and not a
    // number of rows.
    EXPECT_EQ(Count("select OSF_PAR_NO from ORDSTF where OSF_STF_NO = :S", Key("S", Gloves)),
              existing);
    // The lot from the start of the test plus one for the bandage; a third would mean that the
    // gloves line had not used the existing one.
    EXPECT_EQ(Count("select count(*) from PARTY"), 2);
}

// One line is edited twice: first it takes a lot, which brings its own store and price, then its
// material is changed, which has to drop the lot. The header is cancelled at the end, so the
// traces of both edits must be gone as well.
TEST_P(TReceipt, LineTakesALotAndAMaterialChangeClearsIt)
{
    const qint64 lot = AddLot(Bandage, 11, 9.5, 120, 102);
    TFakeLotPickers lots;
    TLotPick pick;
    pick.ParNo = double(lot);
    pick.StfNo = double(Bandage);
    // Differs from store 11, where the line starts, so the store shown after the pick can only
    // have come from the pick.
    pick.DivNo = 12;
    // Differs from the material's price of 10 for the same reason: a box showing 9.5 proves that
    // the lot's price replaced it.
    pick.Prc = 9.5;
    pick.CurNo = 102;
    pick.Fas = 10;
    lots.QueueLot(pick);
    // Inserts the line and reopens that same line, so two line scripts follow this one.
    Runner.Queue([&](QDialog* d) {
        auto* f = static_cast<TOsbInpForm*>(d);
        f->InsertLine();
        f->UpdateLine();
        f->CancelBtn->click();
        return 0;
    });
    Runner.Queue([&](QDialog* d) {
        auto* f = static_cast<TOsfInpForm*>(d);
        // Text set from code does not count as typing for a QLineEdit (textEdited is not emitted),
        // so the binder is told to store the date into the record explicitly.
        f->DateE->setText(QStringLiteral("05.03.2026"));
        f->Binder().Store();
        QueueMaterial(Bandage, 10);
        f->StfBtn->click();
        f->ParBtn->click();
        EXPECT_EQ(f->ParE->text(), QString::number(lot));
        EXPECT_EQ(f->DivE->text(), QStringLiteral("Аптечный склад"));
        EXPECT_EQ(f->PrcE->text(), QStringLiteral("9.5"));
        f->OKBtn->click();
        return 0;
    });
    Runner.Queue([&](QDialog* d) {
        auto* f = static_cast<TOsfInpForm*>(d);
        // The reopened line still has the lot, which shows that the first OK stored it and gives
        // the material change something to clear.
        EXPECT_EQ(f->ParE->text(), QString::number(lot));
        QueueMaterial(Gloves, 4.5);
        f->StfBtn->click();
        EXPECT_TRUE(f->ParE->text().isEmpty());
        EXPECT_TRUE(f->Changed());
        f->OKBtn->click();
        return 0;
    });
    // For the question on cancelling the header. It can be queued this early because no other
    // question is expected before it.
    Dialogs_.QueueAnswer(QMessageBox::Yes);
    // The line's store went with the lot; the lot's date of last receipt is the line's date.
    EXPECT_FALSE(NewStockDocument(StockDocType::Receipt, nullptr));
    ASSERT_EQ(lots.Requests().size(), 1);
    // The lot picker was asked for the line's material in store 11, the store the line had before
    // the pick moved it to 12.
    EXPECT_EQ(lots.Requests()[0].StfNo, Bandage);
    EXPECT_EQ(lots.Requests()[0].DivNo, 11);
    EXPECT_DOUBLE_EQ(StockState().LineDefaults.Prc, 0) << "the lot defaults are cleared";
    // The line was stored at its OK, and the lot's date with it; the new document's Cancel
    // deletes the line and gives the lot back the date it had.
    EXPECT_EQ(Count("select count(*) from PARTY where PAR_DATE_L is not null"), 0);
    EXPECT_EQ(Count("select count(*) from ORDSTF where OSF_OSB_NO is not null"), 0);
    EXPECT_EQ(Count("select count(*) from PARTY where PAR_NO = :P", Key("P", lot)), 1);
}

// Typing into the empty material box of a new line has to open the picker with the typed letter
// and then show the picked name in place of that letter.
TEST_P(TReceipt, FirstKeyTypedOnANewLineOpensTheMaterialPicker)
{
    Runner.Queue([&](QDialog* d) {
        auto* f = static_cast<TOsbInpForm*>(d);
        f->InsertLine();
        return 2;
    });
    Runner.Queue([&](QDialog* d) {
        auto* f = static_cast<TOsfInpForm*>(d);
        QueueMaterial(Gloves, 4.5);
        TypeText(f->StfE, QStringLiteral("П"));
        EXPECT_EQ(f->StfE->text(), QStringLiteral("Перчатки"));
        return 2;
    });
    EXPECT_FALSE(NewStockDocument(StockDocType::Receipt, nullptr));
    // Compared as a whole list, so a second opening of the picker for the same key would fail too.
    EXPECT_EQ(StartTexts, QStringList{QStringLiteral("П")});
}

// The counterpart of the cancelled case: here the header is confirmed, so the line's date has to
// stay on the lot.
TEST_P(TReceipt, StoredLineWithALotSetsItsDateOfLastReceipt)
{
    const qint64 lot = AddLot(Bandage, 11, 10);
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
        // The line already has a lot, so OK needs no distribution and no answer is queued for it.
        f->OKBtn->click();
        return 0;
    });
    Runner.Queue([&](QDialog* d) {
        auto* f = static_cast<TOsfInpForm*>(d);
        f->DateE->setText(QStringLiteral("05.03.2026"));
        f->Binder().Store();
        // No material is picked first; the lot pick brings the material along with its lot.
        f->ParBtn->click();
        f->OKBtn->click();
        return 0;
    });
    ASSERT_TRUE(NewStockDocument(StockDocType::Receipt, nullptr));
    TQuery q(Db());
    q.SetSql(QStringLiteral("select PAR_DATE_L from PARTY where PAR_NO = :P"));
    q.SetParam(QStringLiteral("P"), lot);
    q.Open();
    // The date typed in the line, not today's.
    EXPECT_EQ(q.Fields(0).AsDate(), QDate(2026, 3, 5));
}

// A line added to an existing receipt is stored at its OK: the header's Cancel keeps it, and the
// stored header's totals are the lines'.
TEST_P(TReceipt, CancelOfAnExistingReceiptKeepsItsLinesAndTheirTotals)
{
    // The header starts with a total of 0, so the 30 found at the end must have been written when
    // the line was stored.
    Exec(
        "insert into OSFSBILLS (OSB_NO, OSB_TYPE, OSB_NUMBER, OSB_DATE, OSB_TO_ORG_NO, "
        "OSB_TO_DIV_NO, OSB_TO_PER_NAME, OSB_PMT_NO, OSB_SUM_TOT) values (790, 'INP', '7', :D, 51, "
        "11, 'Иванов', 120, 0)",
        Key("D", ServerNow().date()));
    Runner.Queue([&](QDialog* d) {
        auto* f = static_cast<TOsbInpForm*>(d);
        f->InsertLine();
        EXPECT_EQ(f->TotalE->text(), QStringLiteral("30.00")); // the document has no VAT rate
        Dialogs_.QueueAnswer(QMessageBox::Yes);
        f->CancelBtn->click();
        return 0;
    });
    Runner.Queue(Line(Bandage, 10, QStringLiteral("3")));
    EXPECT_FALSE(OpenStockDocument(790, nullptr));
    EXPECT_EQ(Count("select count(*) from ORDSTF where OSF_OSB_NO = 790"), 1);
    EXPECT_DOUBLE_EQ(Number("select OSB_SUM_TOT from OSFSBILLS where OSB_NO = 790"), 30);
    EXPECT_FALSE(Db()->InTransaction());
}

// The header's new payment form goes into every line in the header's transaction and shares its
// fate: Cancel leaves header and lines with the payment form the header keeps, also when a line
// stored afterwards committed the lines' new one (that line among them); OK stores it in both.
TEST_P(TReceipt, ThePaymentFormOfTheLinesFollowsTheHeader)
{
    struct TCase
    {
        const char* Name;
        bool LineAfter; // a line stored after the change commits the header's transaction
        bool Ok;
        qint64 Expected;
    };
    // The middle case is the hard one. The lines' new payment form has already been committed by
    // the added line when Cancel comes, and both lines still have to end with 120.
    const TCase cases[] = {{"Cancel", false, false, 120},
                           {"Cancel after a line", true, false, 120},
                           {"OK after a line", true, true, 122}};
    double osb = 810;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Raised before use, so the cases run on documents 811, 812 and 813 and do not see each
        // other's rows.
        ++osb;
        Exec("insert into OSFSBILLS (OSB_NO, OSB_TYPE, OSB_NUMBER, OSB_DATE, OSB_TO_ORG_NO, "
             "OSB_TO_DIV_NO, OSB_TO_PER_NAME, OSB_TO_PER_NO, OSB_PMT_NO) values (:No, 'INP', '9', "
             ":D, 51, 11, 'Иванов', 61, 120)",
             {{QStringLiteral("No"), osb}, {QStringLiteral("D"), ServerNow().date()}});
        AddLine(Bandage, AddLot(Bandage, 11, 10), 2, QVariant(), QVariant(), 11, 0, qint64(osb));
        Runner.Queue([&](QDialog* d) {
            auto* f = static_cast<TOsbInpForm*>(d);
            // Looked up by its text; -1 would mean that the list has no such form.
            const int cashless = f->PmtCB->findText(QStringLiteral("Безнал"));
            EXPECT_GE(cashless, 0);
            f->PmtCB->setCurrentIndex(cashless);
            // setCurrentIndex does not emit activated, which Qt keeps for a choice made by the
            // user, so the signal is sent by hand to run what the window does on a real choice.
            Q_EMIT f->PmtCB->activated(cashless);
            if (c.LineAfter) {
                f->InsertLine();
                EXPECT_EQ(f->Lines().RecordCount(), 2);
                Dialogs_.QueueAnswer(QMessageBox::Yes); // the new line's lot
                f->DistributeLines();
            }
            Dialogs_.QueueAnswer(QMessageBox::Yes);
            (c.Ok ? f->OKBtn : f->CancelBtn)->click();
            return 0;
        });
        // Queued only where the header script adds a line; otherwise a script would be left over
        // and the AllUsed check would fail.
        if (c.LineAfter)
            Runner.Queue(Line(Gloves, 4.5, QStringLiteral("1")));
        EXPECT_EQ(OpenStockDocument(osb, nullptr), c.Ok);
        EXPECT_TRUE(Runner.AllUsed());
        EXPECT_EQ(Count("select count(*) from ORDSTF where OSF_OSB_NO = :No", Key("No", osb)),
                  c.LineAfter ? 2 : 1);
        // Expects the same number as the count of all lines above, which means that every line of
        // the document has the expected form.
        EXPECT_EQ(Count("select count(*) from ORDSTF where OSF_OSB_NO = :No and OSF_PMT_NO = :P",
                        {{QStringLiteral("No"), osb}, {QStringLiteral("P"), c.Expected}}),
                  c.LineAfter ? 2 : 1);
        EXPECT_EQ(Count("select OSB_PMT_NO from OSFSBILLS where OSB_NO = :No", Key("No", osb)),
                  c.Expected);
        EXPECT_FALSE(Db()->InTransaction());
    }
}

// A move shown as its receiving half keeps the move's own total (price x quantity of the leaving
// lines) in its stored header with every line the window stores, whether the window is then
// confirmed or cancelled; the receipt's sums are not the move's.
TEST_P(TReceipt, AMoveShownAsItsReceivingHalfKeepsTheMovesTotal)
{
    BreaksInvariant(TInvariant::MovePairs,
                    "a move opened as its receiving half adds an ordinary receipt line, which "
                    "has no leaving partner: the window's ordinary behaviour there");
    for (const bool ok : {false, true}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        // Separate documents for the two passes, since the rows of the first stay in the database
        // during the second.
        const double osb = ok ? 831 : 830;
        // OSB_SUM starts at 20, the leaving line's 2 x 10.
        Exec("insert into OSFSBILLS (OSB_NO, OSB_TYPE, OSB_NUMBER, OSB_DATE, OSB_FR_ORG_NO, "
             "OSB_TO_ORG_NO, OSB_FR_DIV_NO, OSB_TO_DIV_NO, OSB_TO_PER_NAME, OSB_TO_PER_NO, "
             "OSB_PMT_NO, OSB_SUM) values (:No, 'MOV', '5', :D, 51, 51, 11, 12, 'Иванов', 61, "
             "120, 20)",
             {{QStringLiteral("No"), osb}, {QStringLiteral("D"), ServerNow().date()}});
        BreaksInvariant(TInvariant::Stock, "the move's leaving line takes from a lot the fixture "
                                           "never received");
        // The sign of the quantity tells the halves apart: -2 leaves store 11 and 2 arrives in
        // store 12.
        const qint64 leaving =
            AddLine(Bandage, AddLot(Bandage, 11, 10), -2, QVariant(), QVariant(), 11, 0, qint64(osb));
        const qint64 arriving =
            AddLine(Bandage, AddLot(Bandage, 12, 10), 2, QVariant(), QVariant(), 12, 0, qint64(osb));
        Exec("update ORDSTF set OSF_STF_PRC = 10 where OSF_OSB_NO = :No", Key("No", osb));
        // Pairs the halves: the arriving line names the leaving one in OSF_ORD_NO, while the
        // leaving line's own stays null.
        Exec("update ORDSTF set OSF_ORD_NO = :L where OSF_NO = :A",
             {{QStringLiteral("L"), leaving}, {QStringLiteral("A"), arriving}});
        Runner.Queue([&](QDialog* d) {
            auto* f = static_cast<TOsbInpForm*>(d);
            EXPECT_EQ(f->windowTitle(), QStringLiteral("Накладная перемещения - часть \"ПРИХОД\""));
            f->InsertLine();
            Dialogs_.QueueAnswer(QMessageBox::Yes); // the new line's lot
            f->DistributeLines();
            Dialogs_.QueueAnswer(QMessageBox::Yes);
            (ok ? f->OKBtn : f->CancelBtn)->click();
            return 0;
        });
        Runner.Queue(Line(Gloves, 4.5, QStringLiteral("3")));
        EXPECT_EQ(OpenStockDocument(osb, nullptr), ok);
        EXPECT_TRUE(Runner.AllUsed());
        // The two halves and the added line, also after Cancel, since the document existed before
        // the window opened.
        EXPECT_EQ(Count("select count(*) from ORDSTF where OSF_OSB_NO = :No", Key("No", osb)), 3);
        // The condition on OSF_ORD_NO leaves out the arriving line. Counted in, its -20 would
        // cancel the leaving line's 20.
        EXPECT_DOUBLE_EQ(Number("select OSB_SUM from OSFSBILLS where OSB_NO = :No", Key("No", osb)),
                         Number("select SUM(-OSF_STF_PRC * OSF_STF_DEB) from ORDSTF where "
                                "OSF_OSB_NO = :No and OSF_ORD_NO is null",
                                Key("No", osb)));
    }
}

// Moves a stored receipt from store 11 to 12. The header, the line and the line's lot must all end
// up in the new store, and the lot must be another one, since the old lot belongs to store 11.
TEST_P(TReceipt, StoreChangeMovesAndRebindsTheLines)
{
    const qint64 lot11 = AddLot(Bandage, 11, 10);
    Exec("insert into OSFSBILLS (OSB_NO, OSB_TYPE, OSB_NUMBER, OSB_DATE, OSB_TO_ORG_NO, "
         "OSB_TO_DIV_NO, OSB_TO_PER_NAME, OSB_TO_PER_NO, OSB_PMT_NO) values (800, 'INP', '8', :D, "
         "51, "
         "11, 'Иванов', 61, 120)",
         Key("D", ServerNow().date()));
    AddLine(Bandage, lot11, 2, QVariant(), QVariant(), 11, 0, 800);
    // Needs no condition because the line just added is the only one in the table.
    Exec("update ORDSTF set OSF_STF_PRC = 10, OSF_DATE = :D", Key("D", ServerNow().date()));
    Runner.Queue([&](QDialog* d) {
        auto* f = static_cast<TOsbInpForm*>(d);
        // The three answers are taken in the order the questions come up inside ChangeStore, so
        // all of them must be queued before the call.
        Dialogs_.QueueAnswer(QMessageBox::Yes); // move the lines
        Dialogs_.QueueAnswer(QMessageBox::Yes); // detach
        Dialogs_.QueueAnswer(QMessageBox::Yes); // distribute
        f->ChangeStore(12, QStringLiteral("Аптечный склад"));
        f->OKBtn->click();
        return 0;
    });
    ASSERT_TRUE(OpenStockDocument(800, nullptr));
    const double lot = Number("select OSF_PAR_NO from ORDSTF where OSF_OSB_NO = 800");
    // A different lot first, then the store of that lot: the line is not left on the old lot and
    // the old lot is not simply relabelled.
    EXPECT_NE(lot, lot11);
    EXPECT_EQ(Count("select PAR_DIV_NO from PARTY where PAR_NO = :P", Key("P", lot)), 12);
    EXPECT_EQ(Count("select OSF_WAR_NO from ORDSTF where OSF_OSB_NO = 800"), 12);
    EXPECT_EQ(Count("select OSB_TO_DIV_NO from OSFSBILLS where OSB_NO = 800"), 12);
}

// A move has a leaving and an arriving line in one document. Opened with the arriving line in
// focus, the window must show that half alone, under its own title and with the store button
// disabled.
TEST_P(TReceipt, MoveModeShowsTheArrivingLinesOnly)
{
    Exec("insert into OSFSBILLS (OSB_NO, OSB_TYPE, OSB_NUMBER, OSB_DATE, OSB_FR_DIV_NO, "
         "OSB_TO_DIV_NO, OSB_PMT_NO) values (810, 'MOV', '9', :D, 11, 12, 120)",
         Key("D", ServerNow().date()));
    BreaksInvariant(TInvariant::MovePairs, "the move's two raw lines are not paired: only the "
                                           "receiving half's view is under test");
    AddLine(Bandage, 0, -4, QVariant(), QVariant(), 11, 0, 810);
    const qint64 arriving = AddLine(Bandage, 0, 4, QVariant(), QVariant(), 12, 0, 810);
    // Set before the document is opened; it names the arriving line.
    StockState().FocusOsfNo = double(arriving);
    Runner.Queue([&](QDialog* d) {
        auto* f = static_cast<TOsbInpForm*>(d);
        EXPECT_EQ(f->windowTitle(), QStringLiteral("Накладная перемещения - часть \"ПРИХОД\""));
        EXPECT_FALSE(f->DivBtn->isEnabled());
        EXPECT_EQ(f->Lines().RecordCount(), 1);
        // One row alone would not tell which half is shown; the key does.
        EXPECT_EQ(f->Lines().FieldByName(QStringLiteral("OSF_NO")).AsLargeInt(), arriving);
        return 2;
    });
    EXPECT_FALSE(OpenStockDocument(810, nullptr));
    EXPECT_TRUE(Runner.AllUsed());
}

// Opens yesterday's document under two rights in turn. The first locks the whole window except
// printing; the second leaves it open but refuses to delete or edit a line dated before today.
TEST_P(TReceipt, BackdatingRightsLockTheDocumentAndRefuseLines)
{
    const QDate yesterday = ServerNow().date().addDays(-1);
    Exec("insert into OSFSBILLS (OSB_NO, OSB_TYPE, OSB_NUMBER, OSB_DATE, OSB_TO_ORG_NO, "
         "OSB_TO_DIV_NO, OSB_TO_PER_NAME, OSB_PMT_NO) values (820, 'INP', '10', :D, 51, 11, "
         "'Иванов', 120)",
         Key("D", yesterday));
    const qint64 line = AddLine(Bandage, 0, 2, QVariant(), QVariant(), 11, 0, 820, 120, yesterday);
    // 100083: viewing and printing only.
    Rights = {StockRights::NoBackdatedDocuments};
    Runner.Queue([&](QDialog* d) {
        auto* f = static_cast<TOsbInpForm*>(d);
        EXPECT_TRUE(f->Locked());
        EXPECT_FALSE(f->OKBtn->isEnabled());
        EXPECT_FALSE(f->InsBtn->isEnabled());
        EXPECT_TRUE(f->PrintBtn->isEnabled());
        // Refused before any line window opens, which is why no line script is queued for this
        // pass.
        EXPECT_FALSE(f->InsertLine());
        return 2;
    });
    EXPECT_FALSE(OpenStockDocument(820, nullptr));
    // 100084: the line of yesterday is neither deleted nor stored again.
    Rights = {StockRights::NoBackdatedLines};
    Runner.Queue([&](QDialog* d) {
        auto* f = static_cast<TOsbInpForm*>(d);
        EXPECT_FALSE(f->DeleteLine());
        EXPECT_TRUE(Dialogs_.ShownTexts().contains(
            QStringLiteral("Запрет редактировать данные задним числом.")));
        // Unlike the deletion, this still opens the line window, so a script for it follows; the
        // line is shown there with its quantity box disabled.
        f->UpdateLine();
        return 2;
    });
    Runner.Queue([&](QDialog* d) {
        auto* f = static_cast<TOsfInpForm*>(d);
        EXPECT_FALSE(f->DebE->isEnabled());
        // One date in the past is enough to refuse the pair, although the other is today's.
        EXPECT_FALSE(LineDatesWritable(yesterday, ServerNow().date()));
        return 2;
    });
    EXPECT_FALSE(OpenStockDocument(820, nullptr));
    // Read from the database after the window has closed: the refused deletion left the line in
    // place.
    EXPECT_EQ(Count("select count(*) from ORDSTF where OSF_NO = :N", Key("N", line)), 1);
    // A new line gets today's date under 100084.
    EXPECT_EQ(NewLineDate(yesterday), ServerNow().date());
}

// Opens a receipt, exports its print form to a PDF and searches the text of the pages. The layout
// is not checked, only that the texts are there.
TEST_P(TReceipt, M4IsPrintedWithItsTexts)
{
    const qint64 lot = AddLot(Bandage, 11, 10);
    Exec("update PARTY set PAR_CODE = 'P-77' where PAR_NO = :P", Key("P", lot));
    // Only keys are stored for the organisations and the store, so the names expected in the print
    // have to be looked up from other tables.
    Exec("insert into OSFSBILLS (OSB_NO, OSB_TYPE, OSB_NUMBER, OSB_DATE, OSB_TO_ORG_NO, "
         "OSB_TO_DIV_NO, OSB_TO_PER_NAME, OSB_FR_ORG_NO, OSB_FR_PER_NAME, OSB_PMT_NO, OSB_SUBACC, "
         "OSB_DOC_SOPRO) values (830, 'INP', 'ПО-15', :D, 51, 11, 'Иванов И.И.', 52, 'Сидоров', "
         "120, "
         "'60.1', 'ТН-3')",
         Key("D", QDate(2026, 3, 5)));
    AddLine(Bandage, lot, 3, QVariant(), QVariant(), 11, 0, 830);
    // Filled in by hand because the line did not go through the line window: 3 x 10 = 30, VAT 6,
    // total 36, printed as "36.00".
    Exec("update ORDSTF set OSF_STF_PRC = 10, OSF_STF_SUM = 30, OSF_STF_SUMNDS = 6, "
         "OSF_STF_TOTALSUM = 36");
    BreaksInvariant(TInvariant::Totals, "the raw line is priced without its receipt's sums: only "
                                        "the print is under test");
    // Deletes its directory when it goes out of scope, so the PDF has to be read before the test
    // ends.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("m4.pdf"));
    Runner.Queue([&](QDialog* d) {
        auto* f = static_cast<TOsbInpForm*>(d);
        EXPECT_TRUE(f->BuildPrint().ExportPdf(file));
        return 2;
    });
    OpenStockDocument(830, nullptr);
    // The pages are joined, so a text is found whichever page it was printed on.
    const QString text = PdfPageTexts(file).join(u'\n');
    for (const char* expected :
         {"ПРИХОДНЫЙ ОРДЕР № ПО-15 от 05.03.2026", "Типовая межотраслевая форма № М-4", "0315003",
          "ООО Клиника", "Основной склад", "ЗАО Поставщик", "ТН-3", "Бинт", "P-77", "36.00",
          "Принял:", "Иванов И.И.", "Сдал:", "Сидоров", "расшифровка подписи"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected;
}

// TEST_P only defines the tests; without an instantiation of the suite GoogleTest would have no
// parameters to run them with.
KV_INSTANTIATE_ENGINES(TReceipt);

} // namespace
