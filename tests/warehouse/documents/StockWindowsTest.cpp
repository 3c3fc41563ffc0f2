// What every stock document window shares: the printed lines follow the line grid whatever
// column it was sorted by, and the header windows, lot pickers and the lot and inventory editors
// are localised and answer the key word.
#include "StockFixture.h"
#include "OrphanRows.h"
#include "TestUi.h"
#include "core/db/DbError.h"
#include "core/lib/Localization.h"
#include "core/report/ReportUnits.h"
#include "core/shell/MainState.h"
#include "core/shell/ModuleNames.h"
#include "core/ui/ModalRunner.h"
#include "warehouse/documents/OsbGiv.h"
#include "warehouse/documents/OsbInp.h"
#include "warehouse/documents/OsbMoc.h"
#include "warehouse/documents/OsbMov.h"
#include "warehouse/documents/StockDocs.h"
#include "warehouse/lots/LotPick.h"
#include "warehouse/lots/ParEdit.h"

#include <QComboBox>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QPushButton>
#include <QTableView>
#include <QTest>

namespace {

// Drives the stock windows headless: a test stores raw rows or starts a new document, queues a
// script for each window that will open, then makes the call that opens it. The scripts run inside
// that call, so they must be queued beforehand and in the order the windows open; AllUsed() then
// shows that none was left waiting. Scripts that have closed their window by a key or button
// return 0, those that only looked at it return 2. Outcomes are read from the widgets, from the
// built print, or by SQL once the window is gone.
class TStockWindows : public TStockTest
{
protected:
    void SetUp() override
    {
        TStockTest::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so without this
        // check the inserts below would run on a half-built fixture.
        if (HasFatalFailure())
            return;
        RegisterReceiptOrder();
        RegisterRequisitionInvoice();
        RegisterConsumptionAct();
        RegisterWriteOffAct();
        RegisterStoreMove();
        RegisterRoomMove();
        Aspirin = AddStuff(QStringLiteral("Аспирин"), 9);
        Bandage = AddStuff(QStringLiteral("Бинт"), 2);
    }
    void TearDown() override
    {
        // Replaces the whole state with a default one, so the language that WindowsAreLocalised
        // switches on does not reach the next test.
        MainState() = TMainState();
        TStockTest::TearDown();
    }

    // Writes a header by plain SQL, past the window and its checks. All types get the same
    // parties: organisation 51 on both sides, store 11 to 12, room 31 to 32, payment form 120. The
    // key comes from the caller and must be unused in the test; anything else a test needs is
    // added by its own update.
    void AddDocument(double osb, const QString& type)
    {
        Exec("insert into OSFSBILLS (OSB_NO, OSB_TYPE, OSB_NUMBER, OSB_DATE, OSB_FR_ORG_NO, "
             "OSB_TO_ORG_NO, OSB_FR_DIV_NO, OSB_TO_DIV_NO, OSB_FR_CAB_NO, OSB_TO_CAB_NO, "
             "OSB_TO_PER_NO, OSB_PMT_NO) values (:No, :Type, 'П-1', :D, 51, 51, 11, 12, 31, 32, "
             "61, 120)",
             {{QStringLiteral("No"), osb},
              {QStringLiteral("Type"), type},
              {QStringLiteral("D"), ServerNow().date()}});
    }

    TScriptedModalRunner Runner;
    qint64 Aspirin = 0, Bandage = 0;
};

// Sorted by any title of its line grid, each document prints, its lines in the grid's order.
TEST_P(TStockWindows, PrintsFollowTheGridSortedByAnyTitle)
{
    struct TCase
    {
        const char* Type;
        // The ORDSTF column that holds the quantity for this type. It is pasted into the update
        // text, because an SQL parameter can carry a value but not a column name.
        const char* Quantity;
    };
    const TCase cases[] = {
        {"INP", "OSF_STF_DEB"}, {"GIV", "OSF_STF_GIV"}, {"OUT", "OSF_STF_KRE"}, {"GIO", "OSF_STF_GIV"}};
    BreaksInvariant(TInvariant::Totals, "the documents' raw lines are priced after their "
                                        "headers were stored: only the prints are under test");
    double osb = 900;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Type);
        ++osb;
        AddDocument(osb, QLatin1String(c.Type));
        // Two lines that every column orders differently or alike: price, currency, sums, names.
        const qint64 a = AddLine(Aspirin, 0, QVariant(), QVariant(), QVariant(), 11, 31, qint64(osb));
        const qint64 b = AddLine(Bandage, 0, QVariant(), QVariant(), QVariant(), 11, 31, qint64(osb));
        const QString set = QStringLiteral("update ORDSTF set %1 = :Q, OSF_STF_PRC = :P, "
                                           "OSF_STF_CUR_NO = :C, OSF_STF_SUM = :S, "
                                           "OSF_STF_TOTALSUM = :S, OSF_DOC_NO = 61 "
                                           "where OSF_NO = :N")
                                .arg(QLatin1String(c.Quantity));
        // The two lines disagree between columns: price and currency key put Aspirin last (9
        // against 2, 102 against 100), quantity and sum put it first (1 against 5, 9 against 10).
        // A print with a fixed order would therefore miss the grid's order under some titles.
        ExecSqlText(set, {{QStringLiteral("Q"), 1},
                          {QStringLiteral("P"), 9},
                          {QStringLiteral("C"), 102},
                          {QStringLiteral("S"), 9},
                          {QStringLiteral("N"), a}});
        ExecSqlText(set, {{QStringLiteral("Q"), 5},
                          {QStringLiteral("P"), 2},
                          {QStringLiteral("C"), 100},
                          {QStringLiteral("S"), 10},
                          {QStringLiteral("N"), b}});
        // Counts the titles really compared. Hidden columns, a wrong row count and a failed print
        // all skip the comparison, so without the count the loop could pass having checked
        // nothing.
        int printed = 0;
        Runner.Queue([&](QDialog* d) -> int {
            // The lambda returns a value, so the ASSERT macros cannot be used in it; the failure
            // is recorded and the null pointer is kept from being used by the early return.
            auto* f = dynamic_cast<TOsbBaseForm*>(d);
            EXPECT_TRUE(f);
            if (!f)
                return 2;
            QHeaderView* header = f->LinesGrid->horizontalHeader();
            for (int section = 0; section < header->count(); ++section) {
                if (f->LinesGrid->isColumnHidden(section))
                    continue;
                const QString title =
                    f->LinesGrid->model()->headerData(section, Qt::Horizontal).toString();
                SCOPED_TRACE(title.toStdString());
                // Emits the signal a click on the title would send, so the window's own sorting
                // runs. The order is not reset between titles: each click starts from what the
                // previous one left.
                Q_EMIT header->sectionClicked(section);
                const QList<double> grid = f->GridKeys();
                EXPECT_EQ(grid.size(), 2);
                if (grid.size() != 2)
                    continue;
                QString text;
                // A database error under one title is recorded and the loop goes on, so a single
                // run names each title whose print fails.
                try {
                    // Only the receipt is cast to TOsbInpForm; GIV, OUT and GIO go through
                    // TOsbGivForm. The casts are unchecked, so a type with another window class
                    // needs its own branch here.
                    text = QLatin1String(c.Type) == QLatin1String("INP")
                               ? static_cast<TOsbInpForm*>(f)->BuildPrint().ToText()
                               : static_cast<TOsbGivForm*>(f)->BuildPrint().ToText();
                } catch (const EDatabaseError& e) {
                    ADD_FAILURE() << e.Message.toStdString();
                    continue;
                }
                const bool aspirinFirst = grid.first() == double(a);
                // Both sides are yes-or-no answers, so one check serves both orders: with Aspirin
                // first in the grid its name must come earlier in the text, with Bandage first the
                // comparison must turn out false.
                EXPECT_EQ(text.indexOf(QStringLiteral("Аспирин")) <
                              text.indexOf(QStringLiteral("Бинт")),
                          aspirinFirst);
                ++printed;
            }
            return 2;
        });
        OpenStockDocument(osb, nullptr);
        EXPECT_TRUE(Runner.AllUsed());
        EXPECT_GT(printed, 5);
    }
}

// Every header window, both lot pickers and the lot and inventory editors are translated when
// they open and answer the key word.
// A new document of any type closed by Escape with nothing typed closes without a question and
// leaves nothing; once a note is typed, Escape asks first.
TEST_P(TStockWindows, NewDocumentWithNothingTypedClosesQuietlyOnEscape)
{
    for (const QString& type : StockDocType::All()) {
        SCOPED_TRACE(type.toStdString());
        Dialogs_.Clear();
        // Proves that the script ran. The checks after the call, no message and no stored header,
        // would hold just as well if no window had opened.
        bool shown = false;
        Runner.Queue([&](QDialog* d) {
            shown = true;
            QTest::keyClick(d, Qt::Key_Escape);
            EXPECT_FALSE(d->isVisible()) << "closed by the one key";
            return 0;
        });
        EXPECT_FALSE(NewStockDocument(type, nullptr));
        EXPECT_TRUE(shown);
        EXPECT_TRUE(Dialogs_.ShownTexts().isEmpty())
            << Dialogs_.ShownTexts().join(u'|').toStdString();
        EXPECT_FALSE(Db()->InTransaction());
        EXPECT_EQ(Count("select count(*) from OSFSBILLS"), 0);

        // Drops the texts of the first half, as the list compared below must hold this window's
        // questions alone.
        Dialogs_.Clear();
        Runner.Queue([&](QDialog* d) {
            auto* notes = d->findChild<QPlainTextEdit*>(QStringLiteral("NotesE"));
            EXPECT_NE(notes, nullptr);
            if (notes)
                TypeText(notes, QStringLiteral("к приходу"));
            // The answer is queued before the key press because the question is asked and answered
            // inside keyClick. No must leave the window open, the later Yes must close it.
            Dialogs_.QueueAnswer(QMessageBox::No); // stays
            QTest::keyClick(d, Qt::Key_Escape);
            EXPECT_TRUE(d->isVisible());
            Dialogs_.QueueAnswer(QMessageBox::Yes);
            QTest::keyClick(d, Qt::Key_Escape);
            return 0;
        });
        EXPECT_FALSE(NewStockDocument(type, nullptr));
        // Whole lists are compared: exactly two questions, one for each Escape, and no other
        // message.
        EXPECT_EQ(Dialogs_.ShownTexts(),
                  QStringList(2, QStringLiteral("Выйти без сохранения изменений?")));
        EXPECT_EQ(Count("select count(*) from OSFSBILLS"), 0);
    }
    EXPECT_TRUE(Runner.AllUsed());
}

TEST_P(TStockWindows, WindowsAreLocalised)
{
    // LOC is created here for this test. The macro stops the test if the creation fails fatally,
    // which would otherwise only return from CreateTables.
    ASSERT_NO_FATAL_FAILURE(CreateTables({"LOC"}));
    // The order matters: the list gives the forms their translation rows and is also the expected
    // opening order, six documents, two pickers, then the lot and inventory editors. A new window
    // must be added at the same place in both.
    const char* const forms[] = {"OsbInpForm", "OsbGivForm",    "OsbOutForm",
                                 "OsbGioForm", "OsbMovForm",    "OsbMocForm",
                                 "ParSelForm", "ParCabSelForm", "ParForm",
                                 "WsfForm"};
    int no = 1;
    for (const char* form : forms)
        Exec("insert into LOC (LOC_NO, LOC_FORM, LOC_INDEX, LOC_TYPE, LOC_NAME, LOC_CAPT_ENG) "
             "values (:No, :Form, 1, 'TBitBtn', 'OKBtn', 'Accept')",
             {{QStringLiteral("No"), no++}, {QStringLiteral("Form"), QLatin1String(form)}});
    // Set after the rows are stored and before the first window opens, since windows are
    // translated on opening.
    MainState().Lang = QStringLiteral("English");
    MainState().LangOn = QStringLiteral("Yes");
    QStringList seen;
    // One script for all ten windows. It keeps a reference to the list of names, which is valid
    // because each window opens and closes within this test.
    const auto check = [&](QDialog* d) {
        seen << d->objectName();
        EXPECT_TRUE(d->property("LocForm").toBool()) << d->objectName().toStdString();
        auto* ok = d->findChild<QPushButton*>(QStringLiteral("OKBtn"));
        EXPECT_TRUE(ok && ok->text() == QStringLiteral("Accept")) << d->objectName().toStdString();
        return 2;
    };
    const char* const types[] = {"INP", "GIV", "OUT", "GIO", "MOV", "MOC"};
    double osb = 950;
    for (const char* type : types) {
        AddDocument(++osb, QLatin1String(type));
        Runner.Queue(check);
        OpenStockDocument(osb, nullptr);
    }
    Runner.Queue(check);
    TLotPick pick;
    // The pick's result is ignored: the script chooses no lot, and only the opening of the picker
    // is under test.
    PickStoreLot({}, pick);
    Runner.Queue(check);
    PickRoomLot({0, 0, 31}, pick);
    Runner.Queue(check);
    Dm->InsertLot();
    Runner.Queue(check);
    Dm->InsertInventoryRow();
    EXPECT_TRUE(Runner.AllUsed());
    QStringList expected;
    for (const char* form : forms)
        expected << QLatin1String(form);
    EXPECT_EQ(seen, expected);
}

// The titles of the receipt's, the requisition's and the two acts' prints stand whole in their
// boxes: no word is wider than its box and no title runs below it ("Корреспондирующий счет"
// over its two columns included). The acts' column titles are their own: the write-off's
// "Единица измерения", the consumption act's "Ед. измерения".
TEST_P(TStockWindows, PrintTitlesStandWholeInTheirBoxes)
{
    struct TCase
    {
        const char* Type;
        const char* Title; // a title over two columns
    };
    const TCase cases[] = {{"INP", "Единица измерения"},
                           {"GIV", "Корреспондирующий счет"},
                           {"OUT", "Ед. измерения"},
                           {"GIO", "Единица измерения"}};
    double osb = 980;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Type);
        AddDocument(++osb, QLatin1String(c.Type));
        // Received, issued and used quantities are all 1, so the same line suits each of the four
        // types, whichever quantity its print reads.
        AddLine(Bandage, 0, 1, 1, 1, 11, 31, qint64(osb), 120, ServerNow().date());
        // Findings are collected and checked after the window closes, so a failure lists all the
        // offending titles at once.
        QStringList titles, overflowing;
        Runner.Queue([&](QDialog* d) {
            const TReportDocument doc = QLatin1String(c.Type) == QLatin1String("INP")
                                            ? static_cast<TOsbInpForm*>(d)->BuildPrint()
                                            : static_cast<TOsbGivForm*>(d)->BuildPrint();
            for (const TPlacedBand& band : doc.Pages().at(0).Bands) {
                if (band.Kind != TBandKind::Title && band.Kind != TBandKind::ColumnHeader)
                    continue;
                for (const TPlacedItem& item : band.Items) {
                    const auto* text = std::get_if<TPlacedText>(&item);
                    if (!text || text->Text.trimmed().isEmpty())
                        continue;
                    // Only column titles are collected for the last check; the texts of the title
                    // band are measured but not listed.
                    if (band.Kind == TBandKind::ColumnHeader)
                        titles << text->Text;
                    // Measured with the report's own font and measuring device rather than the
                    // screen's, so that the widths compare with boxes given in millimetres.
                    const QFontMetricsF metrics(ReportUnits::DotFont(text->Font),
                                                ReportUnits::MeasureDevice());
                    // The room left for text: the box less its padding on both sides, plus 0.01 mm
                    // against rounding. A box of 20 mm with padding 1 takes words up to 18.01 mm.
                    const double width = text->Rect.width() - 2 * text->Padding + 0.01;
                    // A wrapped text breaks between words and after a hyphen.
                    static const QRegularExpression breaks(QStringLiteral("\\s+|(?<=-)"));
                    // Wrapped text is judged word by word: "Ед. измерения" gives "Ед." and
                    // "измерения", and a hyphen stays with the part before it. Text that does not
                    // wrap must fit as one piece.
                    const QStringList words = text->WordWrap
                                                  ? text->Text.split(breaks, Qt::SkipEmptyParts)
                                                  : QStringList{text->Text};
                    for (const QString& word : words)
                        if (ReportUnits::ToMm(metrics.horizontalAdvance(word)) > width)
                            overflowing << word + QStringLiteral(" (wide)");
                    // The height takes the full box width because the padding is passed
                    // separately; subtracting it here as well would count it twice.
                    if (text->WordWrap &&
                        ReportUnits::TextHeightMm(text->Text, text->Font, text->Rect.width(),
                                                  text->Padding, true) > text->Rect.height() + 0.01)
                        overflowing << text->Text + QStringLiteral(" (tall)");
                }
            }
            return 2;
        });
        OpenStockDocument(osb, nullptr);
        EXPECT_TRUE(Runner.AllUsed());
        EXPECT_TRUE(overflowing.isEmpty()) << overflowing.join(u'|').toStdString();
        EXPECT_TRUE(titles.contains(QString::fromUtf8(c.Title))) << titles.join(u'|').toStdString();
    }
}

// A stored payment form 121 before a user without right 100000: the document's header, its line
// and the lot editor show the form by its name, and storing them keeps it, never an empty choice.
TEST_P(TStockWindows, AHiddenPaymentFormIsShownByItsNameAndKept)
{
    // The test means something only for a user without this right, so it stops at once if the
    // fixture starts to grant it.
    ASSERT_FALSE(Rights.contains(StockRights::SeeHiddenPayment));
    AddDocument(970, QStringLiteral("GIV"));
    Exec("update OSFSBILLS set OSB_PMT_NO = 121, OSB_TO_PER_NAME = 'Иванов И.И.' where OSB_NO = "
         "970");
    const qint64 lot = AddLot(Bandage, 11, 3, 121);
    BreaksInvariant(TInvariant::Stock, "the raw line issues from a lot the fixture never received");
    const qint64 line =
        AddLine(Bandage, lot, QVariant(), 2, QVariant(), 11, 31, 970, 121, ServerNow().date());
    Exec("update ORDSTF set OSF_DOC_NO = 61 where OSF_NO = :N", Key("N", line));
    const QString hidden = QStringLiteral("Скрытая");
    // UpdateLine opens the line window while this script is still running, so the script queued
    // second runs nested in the first. Both must be queued before the document is opened.
    Runner.Queue([&](QDialog* d) {
        auto* f = static_cast<TOsbGivForm*>(d);
        EXPECT_EQ(f->PmtCB->currentText(), hidden);
        f->UpdateLine();
        // Something is typed in each window so that there is a change to store; the queries at the
        // end look for these edits as well as for form 121.
        TypeText(f->NotesE, QStringLiteral("к приказу"));
        f->OKBtn->click();
        // 1 is QDialog::Accepted; if the window refused to store, the message it showed is printed
        // with the failure.
        EXPECT_EQ(f->result(), 1) << Dialogs_.ShownTexts().join(u'|').toStdString();
        return 0;
    });
    Runner.Queue([&](QDialog* d) {
        auto* f = static_cast<TOsfLineForm*>(d);
        EXPECT_EQ(f->PmtCB->currentText(), hidden);
        TypeText(f->SubAccE, QStringLiteral("1"));
        f->OKBtn->click();
        EXPECT_EQ(f->result(), 1) << Dialogs_.ShownTexts().join(u'|').toStdString();
        return 0;
    });
    EXPECT_TRUE(OpenStockDocument(970, nullptr));
    Runner.Queue([&](QDialog* d) {
        auto* f = static_cast<TParForm*>(d);
        EXPECT_EQ(f->PmtCB->currentText(), hidden);
        TypeText(f->CodeE, QStringLiteral("7"));
        f->OKBtn->click();
        EXPECT_EQ(f->result(), 1) << Dialogs_.ShownTexts().join(u'|').toStdString();
        return 0;
    });
    EXPECT_TRUE(UpdateViaFormKey(Dm->UdiParQuery(), nullptr, Db(), QStringLiteral("PAR_NO"),
                                 EditorOf<TParForm>(), double(lot)));
    EXPECT_TRUE(Runner.AllUsed());
    EXPECT_EQ(Count("select count(*) from OSFSBILLS where OSB_NO = 970 and OSB_PMT_NO = 121 and "
                    "OSB_NOTES is not null"),
              1);
    EXPECT_EQ(Count("select count(*) from ORDSTF where OSF_NO = :N and OSF_PMT_NO = 121 and "
                    "OSF_SUBACC is not null",
                    Key("N", line)),
              1);
    // The code must no longer equal the lot's key, which shows that the typed edit reached the
    // table along with the kept form.
    EXPECT_EQ(Count("select count(*) from PARTY where PAR_NO = :P and PAR_PMT_NO = 121 and "
                    "PAR_CODE <> :C",
                    {{QStringLiteral("P"), lot}, {QStringLiteral("C"), QString::number(lot)}}),
              1);
}

// At 1366 x 768 the requisition-invoice (80 % of the screen wide) shows the names of its parties
// whole: the store, both organisations, the specialist, the room and the persons of the issue.
TEST_P(TStockWindows, IssueHeaderShowsItsPartiesNamesWhole)
{
    // The names are changed before the window opens and reads them. Organisation 51 stands on both
    // sides of the header, so one update serves both organisation edits.
    Exec("update DIVISIONS set DIV_NAME = 'Склад основной аптеки' where DIV_NO = 11");
    Exec("update ORGANIZATIONS set ORG_NAME = 'ООО \"Клиника Здоровье\"' where ORG_NO = 51");
    Exec("update CABINETS set CAB_NAME = 'Процедурный кабинет' where CAB_NO = 32");
    AddDocument(990, QStringLiteral("GIV"));
    Exec("update OSFSBILLS set OSB_TO_PER_NAME = 'Петров Петр Петрович', OSB_PER_NO1 = 62, "
         "OSB_PER_NO2 = 61, OSB_PER_NO3 = 62 where OSB_NO = 990");
    Runner.Queue([&](QDialog* d) {
        auto* f = static_cast<TOsbGivForm*>(d);
        // Multiplied before divided, as 8 / 10 alone is 0 in integers: the window becomes 1092 by
        // 691 pixels.
        f->resize(1366 * 8 / 10, 768 * 9 / 10);
        // Applies the new size to the edits at once; otherwise the widths read below could still
        // be those from before the resize.
        f->layout()->activate();
        for (QLineEdit* e : {f->FrOrgE, f->DivE, f->ToOrgE, f->ToPerE, f->CabE, f->Per1E, f->Per2E,
                             f->Per3E}) {
            SCOPED_TRACE(e->objectName().toStdString());
            EXPECT_FALSE(e->text().isEmpty());
            // The text must fit the contents rectangle less the text margins and 4 pixels more:
            // with 200 pixels and no margins, at most 196.
            EXPECT_LE(e->fontMetrics().horizontalAdvance(e->text()),
                      e->contentsRect().width() - e->textMargins().left() -
                          e->textMargins().right() - 4)
                << e->text().toStdString() << " in " << e->width();
        }
        return 2;
    });
    OpenStockDocument(990, nullptr);
    EXPECT_TRUE(Runner.AllUsed());
}

// Supplies the parameters: the TEST_P bodies above run only through such an instantiation.
KV_INSTANTIATE_ENGINES(TStockWindows);

} // namespace
