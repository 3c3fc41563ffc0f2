// The requisition-invoice through its header and line windows, headless: the issue panel and the
// one-click insert, the distribution, the rights of the issue, the store change, the M-11.
#include "OrphanRows.h"
#include "StockFixture.h"
#include "TestSql.h"
#include "TestUi.h"
#include "core/PdfText.h"
#include "core/db/Database.h"
#include "core/lib/Messages.h"
#include "core/shell/MainState.h"
#include "core/ui/ModalRunner.h"
#include "warehouse/documents/OsbGiv.h"
#include "warehouse/documents/StockDocs.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

namespace {

// Each test seeds rows by SQL, queues handlers that act as the user inside the modal windows, and
// then opens a document with OpenStockDocument. The handlers run only during that call, nested
// when one window opens another, so expectations on the form sit inside them and expectations on
// stored rows follow the call. The tests share the three bandage lots made in SetUp, the fixture's
// set of rights and the current user. A document must be inserted, and the rights set, before its
// window is opened.
class TIssue : public TStockTest
{
protected:
    // The three lots have rising prices of 3, 4 and 5, so a stored price or sum shows which lot a
    // line was taken from.
    void SetUp() override
    {
        TStockTest::SetUp();
        // A fatal assertion in the base SetUp leaves only that function, so without this check the
        // rows below would be added to a fixture that is not ready.
        if (HasFatalFailure())
            return;
        RegisterRequisitionInvoice();
        TStockOptions& o = StockState().Options;
        o.OurOrgNo = 51;
        o.NakDivNo = 11;
        o.Nds = 20;
        o.NakNdsType = 1;
        // Person 61 acts as the current user: permitting and marking the issue write this number
        // into the header.
        MainState().UserPerNo = 61;
        Bandage = AddStuff(QStringLiteral("Бинт"), 2);
        // Lots 101-like and 105-like of the bandage at the main store: 3 and 10 left.
        Old = AddLot(Bandage, 11, 3);
        New = AddLot(Bandage, 11, 4);
        // This lot receives 2 and issues 2, so it has lines but nothing left, which is the case
        // the stock control has to stop.
        Empty = AddLot(Bandage, 11, 5);
        AddLine(Bandage, Old, 3, QVariant(), QVariant());
        AddLine(Bandage, New, 10, QVariant(), QVariant());
        AddLine(Bandage, Empty, 2, 2, QVariant());
    }
    // The current user lives in global state that outlasts the fixture, so it is reset here before
    // the base is torn down.
    void TearDown() override
    {
        MainState().UserPerNo = 0;
        TStockTest::TearDown();
    }

    // An issue to the specialist and room, today.
    void AddDocument(double osb, const QVariant& permittedBy = QVariant())
    {
        // A null :P3 leaves the document unpermitted, which is the default; passing a person's
        // number makes it already permitted when the window opens.
        Exec("insert into OSFSBILLS (OSB_NO, OSB_TYPE, OSB_NUMBER, OSB_DATE, OSB_FR_ORG_NO, "
             "OSB_TO_ORG_NO, OSB_FR_DIV_NO, OSB_TO_PER_NO, OSB_TO_PER_NAME, OSB_TO_CAB_NO, "
             "OSB_PMT_NO, OSB_NDS, OSB_PER_NO3, OSB_SUBACC) values (:No, 'GIV', 'Т-1', :D, 51, "
             "51, 11, 62, 'Петров П.П.', 31, 120, 20, :P3, '20.26')",
             {{QStringLiteral("No"), osb},
              {QStringLiteral("D"), ServerNow().date()},
              {QStringLiteral("P3"), permittedBy}});
    }
    // LotMoved is called after the cursor is placed, so that the issue panel can be checked or
    // used for this lot straight away. It runs even when the lot was not found, so callers must
    // check the result.
    static bool OnLot(TOsbGivForm* f, qint64 lot)
    {
        const bool found = f->Lots().Locate(QStringLiteral("PAR_NO"), double(lot));
        f->LotMoved();
        return found;
    }

    qint64 Bandage = 0, Old = 0, New = 0, Empty = 0;
    // Handlers are used up in the order the windows open, so the document window's handler is
    // queued before those of the line windows it opens.
    TScriptedModalRunner Runner;
};

TEST_P(TIssue, OneClickIssuesTheLotAndDistributionSplitsByFifo)
{
    AddDocument(700);
    // The lambda captures by reference and runs later, inside OpenStockDocument, so whatever it
    // uses must still be alive and unchanged at that point.
    Runner.Queue([&](QDialog* d) {
        auto* f = static_cast<TOsbGivForm*>(d);
        EXPECT_EQ(f->Lots().RecordCount(), 3);
        // "Контроль остатков": a lot at 0 offers nothing.
        EXPECT_TRUE(OnLot(f, Empty));
        EXPECT_FALSE(f->IssueBtn->isEnabled());
        EXPECT_EQ(f->QtyE->text(), QStringLiteral("0"));
        EXPECT_TRUE(f->QtyE->isReadOnly());
        // Unticking the control lifts the block on the empty lot; it is ticked again so that the
        // steps below run under stock control.
        f->ControlCB->setChecked(false);
        EXPECT_TRUE(f->IssueBtn->isEnabled());
        f->ControlCB->setChecked(true);
        // One click: a line of the lot, its availability as the quantity, no window.
        EXPECT_TRUE(OnLot(f, New));
        EXPECT_EQ(f->IssueBtn->text(), QStringLiteral("Выдать из партии %1").arg(New));
        // Taking 2 instead of the offered 10 leaves 8 in the lot, enough for the distribution
        // below to draw on.
        f->QtyE->setText(QStringLiteral("2"));
        EXPECT_TRUE(f->IssueFromLot());
        EXPECT_EQ(f->Lines().RecordCount(), 1);
        // Its prices and sum read with two decimals, the price with VAT too (4 plus 20 %); the
        // store by its code.
        ExpectFirstRowShows(f->LinesGrid, f->Lines(),
                            {{"OSF_STF_GIV", "2.000"},
                             {"OSF_STF_PRC", "4.00"},
                             {"PRC_NDS", "4.80"},
                             {"OSF_STF_TOTALSUM", "9.60"},
                             {"DIV_CODE", "ОС"}});
        // A line of 5 without lot: 3 from the old lot, 2 from the new one (8 left there).
        Exec("insert into ORDSTF (OSF_NO, OSF_OSB_NO, OSF_STF_NO, OSF_STF_GIV, OSF_WAR_NO, "
             "OSF_STF_PRC, OSF_STF_NDS, OSF_PMT_NO, OSF_DATE) values (5000, 700, :S, 5, 11, 2, 20, "
             "120, :D)",
             {{QStringLiteral("S"), Bandage}, {QStringLiteral("D"), ServerNow().date()}});
        // The row was inserted by SQL behind the window's back, so the window has to read its
        // lines again before it can distribute them.
        f->RefreshLines();
        // The answer must be waiting before DistributeLines asks its question.
        Dialogs_.QueueAnswer(QMessageBox::Yes);
        EXPECT_TRUE(f->DistributeLines());
        // The one-click line stays, and the line of 5 becomes two parts, 3 and 2, which makes
        // three lines.
        EXPECT_EQ(f->Lines().RecordCount(), 3);
        EXPECT_TRUE(OnLot(f, New));
        // 10 received, less 2 by the one click and 2 by the distribution, leaves 6.
        EXPECT_EQ(f->Lots().FieldByName(QStringLiteral("SUM_AVAIL")).AsFloat(), 6);
        f->OKBtn->click();
        return 0;
    });
    ASSERT_TRUE(OpenStockDocument(700, nullptr));
    EXPECT_TRUE(Runner.AllUsed());
    const QVariantMap oldLot = Key("P", Old);
    EXPECT_EQ(
        Number("select OSF_STF_GIV from ORDSTF where OSF_OSB_NO = 700 and OSF_PAR_NO = :P", oldLot),
        3);
    // The split reuses the original row for the first part: number 5000 now holds the 3 from the
    // old lot, and the remaining 2 go to a row of their own.
    EXPECT_EQ(
        Number("select OSF_NO from ORDSTF where OSF_OSB_NO = 700 and OSF_PAR_NO = :P", oldLot),
        5000);
    // 2 from the one click and 2 from the distribution, summed because they are separate rows of
    // the same lot.
    EXPECT_EQ(Number("select SUM(OSF_STF_GIV) from ORDSTF where OSF_OSB_NO = 700 and "
                     "OSF_PAR_NO = :P",
                     Key("P", New)),
              4);
    // The one-click line: the header's specialist, room, sub-account and the lot's price.
    EXPECT_EQ(Count("select count(*) from ORDSTF where OSF_OSB_NO = 700 and OSF_DOC_NO = 62 and "
                    "OSF_CAB_NO = 31 and OSF_SUBACC = '10.9' and OSF_STF_PRC = 4 and "
                    "OSF_STF_TOTALSUM = 9.6"),
              1);
    // The header's totals are the parts' sums: 2 x 4 + 3 x 3 + 2 x 4, plus 20 %.
    EXPECT_DOUBLE_EQ(Number("select OSB_SUM from OSFSBILLS where OSB_NO = 700"), 25);
    EXPECT_DOUBLE_EQ(Number("select OSB_SUM_TOT from OSFSBILLS where OSB_NO = 700"), 30);
}

// The store's lot list, read again after every line, costs the lots it lists: each lot's sums
// are read as stored, by its key, with no line of the store read, and give the rows the grouping
// of the lines gives (a lot of another store, a lot without lines and a search left out; a lot
// issued beyond its stock shows it below 0).
TEST_P(TIssue, TheStoresLotListSumsEachLotByItsKey)
{
    const qint64 gauze = AddStuff(QStringLiteral("Марля"), 1.5);
    // By the lines below, lot a receives 10 and issues 4 + 1, leaving 5; lot b receives 2 and
    // issues 3, leaving -1; lot c keeps its 6. The consumed 1 in lot a's last line does not change
    // the store's stock.
    const qint64 a = AddLot(Bandage, 11, 3), b = AddLot(Bandage, 11, 4), c = AddLot(gauze, 11, 2);
    AddLot(gauze, 11, 5);                                                 // no lines
    AddLine(gauze, AddLot(gauze, 12, 2), 7, QVariant(), QVariant(), 12); // another store
    AddLine(Bandage, a, 10, QVariant(), QVariant());
    AddLine(Bandage, a, QVariant(), 4, QVariant());
    AddLine(Bandage, a, QVariant(), 1, 1);
    AddLine(Bandage, b, 2, QVariant(), QVariant());
    AddLine(Bandage, b, QVariant(), 3, QVariant());
    AddLine(gauze, c, 6, QVariant(), QVariant());
    // Declares the negative stock of lot b as intended, since the fixture treats stock below zero
    // as a broken invariant.
    BreaksInvariant(TInvariant::Stock, "lot b issues more than it received: the list shows it "
                                       "below zero");
    // The reference query, which computes the same list the long way. Its inner join with ORDSTF
    // drops lots without lines, PAR_DIV_NO drops the other store, and %1 takes the optional search
    // condition.
    const QString grouped = QStringLiteral(
        "select PAR_NO, PAR_CODE, PAR_DIV_NO, PAR_STF_NO, PAR_STF_PRC, STUFF_NO, STUFF_NAME, "
        "UNIT_DENOTE, CURRENCY_NO, CUR_DENOTE, COALESCE(SUM(OSF_STF_DEB), 0) SUM_DEB, "
        "COALESCE(SUM(OSF_STF_GIV), 0) SUM_GIV, COALESCE(SUM(OSF_STF_DEB), 0) - "
        "COALESCE(SUM(OSF_STF_GIV), 0) SUM_AVAIL from PARTY, ORDSTF, STUFF, UNITS, CURRENCY where "
        "(PAR_NO = OSF_PAR_NO) and (PAR_STF_NO = STUFF_NO) and (PAR_CUR_NO = CURRENCY_NO) and "
        "(STUFF_UNIT_NO = UNIT_NO) and (PAR_DIV_NO = :DivNo)%1 group by PAR_NO, PAR_CODE, "
        "PAR_DIV_NO, PAR_STF_NO, PAR_STF_PRC, STUFF_NO, STUFF_NAME, UNIT_DENOTE, CURRENCY_NO, "
        "CUR_DENOTE order by STUFF_NAME, PAR_STF_PRC");
    // Flattens each row to "lot|name|received|issued|available", so that two statements can be
    // compared as plain string lists, row order included.
    const auto rows = [&](const QString& sql, const QVariantMap& params) {
        QStringList out;
        TQuery q(Db());
        PrepareStatement(q, sql, params);
        for (q.Open(); !q.Eof(); q.Next()) {
            QStringList row;
            for (const char* f : {"PAR_NO", "STUFF_NAME", "SUM_DEB", "SUM_GIV", "SUM_AVAIL"})
                row << q.FieldByName(QLatin1String(f)).AsString();
            out << row.join(u'|');
        }
        return out;
    };
    // Both passes compare the two statements under the same parameters: first the whole store,
    // then only names matching the search.
    for (const bool search : {false, true}) {
        SCOPED_TRACE(search ? "search" : "all");
        // The pattern is in upper case because the condition compares it with UPPER(STUFF_NAME).
        const QString filter = search ? QStringLiteral("  and (UPPER(STUFF_NAME) like :Search)\n")
                                      : QString();
        QVariantMap params{{QStringLiteral("DivNo"), 11}};
        if (search)
            params[QStringLiteral("Search")] = QStringLiteral("%БИНТ%");
        const QString sql = StoreLotsSql(filter, QStringLiteral("STUFF_NAME, PAR_STF_PRC"));
        const QStringList listed = rows(sql, params);
        EXPECT_TRUE(listed.contains(QStringLiteral("%1|Бинт|10|5|5").arg(a)))
            << listed.join(u' ').toStdString();
        // Gauze belongs in the full list and must vanish once the search asks for the bandage.
        EXPECT_EQ(listed.contains(QStringLiteral("%1|Марля|6|0|6").arg(c)), !search);
        EXPECT_EQ(listed, rows(grouped.arg(search ? QStringLiteral(" and (UPPER(STUFF_NAME) like "
                                                                   ":Search)")
                                                  : QString()),
                               params));
        // Each lot's stock is read as stored, by its key: none of the lines is read or grouped.
        const QString plan = StatementPlan(Db(), sql, params);
        EXPECT_TRUE(plan.contains(QStringLiteral("PARSTOCK"), Qt::CaseInsensitive))
            << plan.toStdString();
        EXPECT_FALSE(plan.contains(QStringLiteral("ORDSTF"), Qt::CaseInsensitive))
            << plan.toStdString();
        // "Group Key" is how PostgreSQL's plan output marks a grouping step.
        EXPECT_FALSE(plan.contains(QStringLiteral("Group Key"), Qt::CaseInsensitive))
            << plan.toStdString();
    }
}

TEST_P(TIssue, MarkIssueFollowsTheRights)
{
    struct TCase
    {
        // The rights are replaced as a whole for each case, so nothing carries over from the case
        // before.
        QSet<int> Rights;
        bool Permitted;
        bool Enabled;
    };
    // The plain issue right works only on a permitted document, while the unpermitted-issue right
    // works without a permission. A permission with no right at all gives nothing.
    const TCase cases[] = {
        {{}, true, false},
        {{IssueRights::Issue}, false, false},
        {{IssueRights::Issue}, true, true},
        {{IssueRights::IssueUnpermitted}, false, true},
    };
    double osb = 710;
    for (const TCase& c : cases) {
        AddDocument(osb, c.Permitted ? QVariant(61) : QVariant());
        // Set before the window opens, because the handler checks the action's state as soon as it
        // runs.
        Rights = c.Rights;
        Runner.Queue([&](QDialog* d) {
            auto* f = static_cast<TOsbGivForm*>(d);
            EXPECT_EQ(f->MarkAct->isEnabled(), c.Enabled) << osb;
            // The handler checks as well.
            EXPECT_EQ(f->MarkIssue(), c.Enabled) << osb;
            return 2;
        });
        OpenStockDocument(osb, nullptr);
        // Each case gets its own document, 710 to 713. The number may only move on after the
        // window has closed, because the handler reads it by reference.
        ++osb;
    }
    // 100081 alone: "Разрешить" by a holder of 100016 opens the mark-issue.
    AddDocument(720);
    // The line starts with room 0 and issues 1 from the old lot; the check after the window closes
    // expects its room, person and date all to be null.
    const qint64 line = AddLine(Bandage, Old, QVariant(), 1, QVariant(), 11, 0, 720);
    Rights = {IssueRights::Issue, IssueRights::Permit};
    Runner.Queue([&](QDialog* d) {
        auto* f = static_cast<TOsbGivForm*>(d);
        EXPECT_FALSE(f->MarkAct->isEnabled());
        // Permitting records the current user in the header, which is the condition the plain
        // issue right was lacking, so the action opens within the same window.
        EXPECT_TRUE(f->Permit());
        EXPECT_EQ(f->Per3E->text(), QStringLiteral("Иванов Иван Иванович"));
        EXPECT_TRUE(f->MarkAct->isEnabled());
        // Without any holder option the lines' dates are cleared.
        f->ToCabCB->setChecked(false);
        f->ToSpecCB->setChecked(false);
        EXPECT_TRUE(f->MarkIssue());
        EXPECT_EQ(f->FrPerE->text(), QStringLiteral("Иванов Иван Иванович"));
        f->OKBtn->click();
        return 0;
    });
    OpenStockDocument(720, nullptr);
    EXPECT_EQ(Count("select count(*) from ORDSTF where OSF_NO = :N and OSF_DATE is null and "
                    "OSF_CAB_NO is null and OSF_DOC_NO is null",
                    Key("N", line)),
              1);
    // Permission and issue are both stored under person 61, the current user from SetUp, once OK
    // has saved the header.
    EXPECT_EQ(Number("select OSB_PER_NO3 from OSFSBILLS where OSB_NO = 720"), 61);
    EXPECT_EQ(Number("select OSB_FR_PER_NO from OSFSBILLS where OSB_NO = 720"), 61);
    // "Разрешить" without 100016 does nothing.
    Rights = {};
    AddDocument(721);
    Runner.Queue([&](QDialog* d) {
        auto* f = static_cast<TOsbGivForm*>(d);
        EXPECT_FALSE(f->PermitBtn->isEnabled());
        // The button is disabled, so the method is called directly to show that it refuses by
        // itself too.
        EXPECT_FALSE(f->Permit());
        return 2;
    });
    OpenStockDocument(721, nullptr);
}

TEST_P(TIssue, PresetsAreCheckedAndAStoreChangeUnbindsTheLines)
{
    AddDocument(730);
    Exec("update OSFSBILLS set OSB_TO_CAB_NO = null where OSB_NO = 730");
    const qint64 line = AddLine(Bandage, Old, QVariant(), 1, QVariant(), 11, 0, 730);
    // Counts how often the store picker is opened, which tells a declined question apart from a
    // picker that was opened and changed nothing.
    int picks = 0;
    // Replaces the picker window with a fixed choice of store 12, so no further modal handler is
    // needed.
    StockPickers().Division = [&picks](double& div, QString& name) {
        ++picks;
        div = 12;
        name = QStringLiteral("Аптечный склад");
        return true;
    };
    Runner.Queue([&](QDialog* d) {
        auto* f = static_cast<TOsbGivForm*>(d);
        EXPECT_TRUE(OnLot(f, Old));
        // The document's room was cleared above while the room option is still ticked, so the
        // issue is refused before any line is added.
        EXPECT_FALSE(f->IssueFromLot());
        EXPECT_TRUE(Dialogs_.ShownTexts().last().startsWith(
            QStringLiteral("Кабинет не определен, хотя отмечена опция \"На кабинет\"")));
        // The question comes before the picker; No opens none and moves nothing.
        Dialogs_.QueueAnswer(QMessageBox::No);
        f->DivBtn->click();
        EXPECT_EQ(picks, 0);
        EXPECT_EQ(f->DivE->text(), QStringLiteral("Основной склад"));
        Dialogs_.QueueAnswer(QMessageBox::Yes);
        f->DivBtn->click();
        EXPECT_EQ(picks, 1);
        // The lot list now follows store 12, for which this test adds no lots.
        EXPECT_EQ(f->Lots().RecordCount(), 0);
        f->OKBtn->click();
        return 0;
    });
    OpenStockDocument(730, nullptr);
    // The line moves to store 12 and its lot number becomes 0, because the old lot lies in store
    // 11 and cannot supply a line of another store.
    EXPECT_EQ(Count("select count(*) from ORDSTF where OSF_NO = :N and OSF_WAR_NO = 12 and "
                    "OSF_PAR_NO = 0",
                    Key("N", line)),
              1);
}

TEST_P(TIssue, LineWindowStartsFromTheLotAndNeedsAPerson)
{
    AddDocument(750);
    Runner.Queue([&](QDialog* d) {
        auto* f = static_cast<TOsbGivForm*>(d);
        EXPECT_TRUE(OnLot(f, Old));
        // With the quick option off, IssueFromLot opens the line window and returns true only if a
        // line was stored. The two calls below use the two line-window handlers in turn.
        f->QuickCB->setChecked(false);
        f->QtyE->setText(QStringLiteral("2"));
        EXPECT_TRUE(f->IssueFromLot());
        // Without the specialist the line window refuses the line.
        f->ToSpecCB->setChecked(false);
        EXPECT_FALSE(f->IssueFromLot());
        f->OKBtn->click();
        return 0;
    });
    Runner.Queue([&](QDialog* d) {
        auto* f = static_cast<TOsfGivForm*>(d);
        EXPECT_EQ(f->windowTitle(), QStringLiteral("Требование и выдача со склада"));
        EXPECT_EQ(f->ParE->text(), QString::number(Old));
        EXPECT_FALSE(f->StfBtn->isEnabled()) << "the material follows the lot";
        EXPECT_EQ(f->GivE->text(), QStringLiteral("2"));
        EXPECT_EQ(f->PerE->text(), QStringLiteral("Петров Петр Петрович"));
        // 2 units at the old lot's price of 3 make 6, and 20 % VAT brings that to 7.2.
        EXPECT_EQ(f->TotalE->text(), QStringLiteral("7.2"));
        f->OKBtn->click();
        return 0;
    });
    Runner.Queue([&](QDialog* d) {
        auto* f = static_cast<TOsfGivForm*>(d);
        EXPECT_TRUE(f->PerE->text().isEmpty());
        // OK without a person only shows message 1177 and the window stays open, so the handler
        // itself has to end it by returning 2.
        f->OKBtn->click();
        EXPECT_EQ(Dialogs_.ShownTexts().last(), GetMes(1177));
        return 2;
    });
    ASSERT_TRUE(OpenStockDocument(750, nullptr));
    EXPECT_TRUE(Runner.AllUsed());
    EXPECT_EQ(Count("select count(*) from ORDSTF where OSF_OSB_NO = 750 and OSF_STF_GIV = 2 and "
                    "OSF_PAR_NO = :P and OSF_DOC_NO = 62 and OSF_CAB_NO = 31",
                    Key("P", Old)),
              1);
    // Only the first window's line exists; the refused one left no row behind.
    EXPECT_EQ(Count("select count(*) from ORDSTF where OSF_OSB_NO = 750"), 1);
}

TEST_P(TIssue, M11IsPrintedWithItsTotal)
{
    AddDocument(740);
    // The header's total is set by hand because the lines below are added by SQL, without the
    // window that would sum them.
    Exec("update OSFSBILLS set OSB_NUMBER = 'ТН-5', OSB_SUM_TOT = 30 where OSB_NO = 740");
    Exec("update PARTY set PAR_CODE = 'P-101' where PAR_NO = :P", Key("P", Old));
    AddLine(Bandage, Old, QVariant(), 3, QVariant(), 11, 31, 740);
    AddLine(Bandage, New, QVariant(), 4, QVariant(), 11, 31, 740);
    // The quantities 3 and 4 serve to tell the two lines apart. The totals are 3 x 3 and 4 x 4
    // plus 20 %, that is 10.8 and 19.2, together the header's 30.
    Exec("update ORDSTF set OSF_STF_TOTALSUM = 10.8 where OSF_OSB_NO = 740 and OSF_STF_GIV = 3");
    Exec("update ORDSTF set OSF_STF_TOTALSUM = 19.2 where OSF_OSB_NO = 740 and OSF_STF_GIV = 4");
    // The directory and the PDF in it are deleted when this object goes out of scope, so it must
    // live until the text has been read.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("m11.pdf"));
    Runner.Queue([&](QDialog* d) {
        auto* f = static_cast<TOsbGivForm*>(d);
        EXPECT_EQ(f->TotalE->text(), QStringLiteral("30.00"));
        // The export happens inside the handler, while the form is still open; the file is
        // examined only afterwards.
        EXPECT_TRUE(f->BuildPrint().ExportPdf(file));
        return 2;
    });
    OpenStockDocument(740, nullptr);
    const QString text = PdfPageTexts(file).join(u'\n');
    // Each piece is looked up on its own, so the layout may change freely. 3.60 and 4.80 are the
    // lots' prices with VAT, 3 x 1.2 and 4 x 1.2.
    for (const char* expected :
         {"ТРЕБОВАНИЕ-НАКЛАДНАЯ № ТН-5", "Типовая межотраслевая форма № М-11", "0315006",
          "ООО Клиника", "Основной склад", "Процедурная", "20.26", "Бинт", "P-101", "10.80",
          "19.20", "3.60", "4.80", "ИТОГО:", "30.00", "Получил:", "Петров П.П."})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected;
}

// TEST_P bodies run only once they are instantiated; this line supplies the database engines, so
// every test above runs against each of them.
KV_INSTANTIATE_ENGINES(TIssue);

} // namespace
