/*
 * Drives the journal window as a user would, through its check boxes, tree, grids and commands,
 * and checks both what it shows and what it writes to the database. Commands that open a dialog or
 * ask a question take their answers from queues, so an answer has to be queued before the command
 * is called. The list opens on today, so the operations are dated from the current day. The
 * navigator state is shared by the whole program, and the tests that change it save it first and
 * put it back at the end.
 */
#include "PsaFixture.h"
#include "ShippedBooks.h"
#include "TestUi.h"

#include "core/PdfText.h"

#include "clients/card/PatCard.h"
#include "core/lib/Lib.h"
#include "core/lib/LibPickers.h"
#include "core/shell/RecordOpeners.h"
#include "core/ui/PickDate.h"
#include "finance/journal/OpssForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <functional>

class OpssFormTest : public TPsaTest
{
protected:
    // Operations 1 and 2 are today's and make up the list on opening: 10 charged, 10 + 20 paid.
    // The deposit is today's too but is filtered out, and operation 4 waits on the day before.
    // Book 2 under book 1 holds operation 2, and book 1 itself holds nothing.
    void SetUp() override
    {
        TPsaTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(
            CreateTables({"PAYLISTS", "PAYLIS", "PALINDEX", "PALCNT", "DIVINDEX", "CONTRACTS"}));
        const QDateTime today(QDate::currentDate(), QTime(10, 0));
        AddPsa(1, "P", 10, 100, 1, 10, 100, 1, 90, 500, 0, today);
        AddPsa(2, "D", 0, 100, 1, 20, 100, 1, 90, 0, 0, today.addSecs(60));
        AddPsa(3, "D", 0, 100, 1, 1000, 100, 1, 90, 0, 10, today); // a deposit
        AddPsa(4, "D", 0, 100, 1, 7, 100, 1, 90, 0, 0, today.addDays(-1));
        Exec("insert into PAYLISTS (PAL_NO, PAL_PAL_NO, PAL_NAME, PAL_CHILDS, PAL_CODE) values "
             "(1, 0, 'Доходы', 1, '1'), (2, 1, 'Услуги', 0, '2')");
        Exec("insert into PAYLIS (PAIL_PAL_NO, PAIL_PSA_NO) values (2, 2)");
    }
    // The unique_ptr owns the window. With delete-on-close left on, closing it would destroy it
    // once and the pointer a second time.
    std::unique_ptr<TOpssForm> Open()
    {
        auto f = std::make_unique<TOpssForm>();
        f->setAttribute(Qt::WA_DeleteOnClose, false);
        return f;
    }
    // Reads the current list to its end and returns the keys sorted, so it says nothing of the
    // order. It moves the window's own query, so a test that needs a certain operation current has
    // to locate it afterwards.
    QList<double> Shown(TOpssForm& f)
    {
        QList<double> keys;
        TQuery& q = f.OpsQuery();
        for (q.First(); !q.Eof(); q.Next())
            keys << q.FieldByName("PSA_NO").AsFloat();
        std::sort(keys.begin(), keys.end());
        return keys;
    }
};

TEST_P(OpssFormTest, OpensOnTodayAndFiltersByTheBookTree)
{
    auto f = Open();
    // The closure is built when the window finds it empty.
    EXPECT_EQ(Count("select COUNT(*) from PALINDEX"), 5);
    // The deposit 3 and yesterday's operation 4 are out, which gives the count of 2 and the totals
    // 10 and 30 below.
    EXPECT_EQ(Shown(*f), QList<double>({1, 2}));
    EXPECT_EQ(f->OpsCountL->text(), "Платежные операции - 2");
    EXPECT_TRUE(f->OpsTotals2L->isHidden());
    EXPECT_TRUE(f->OpsTotalsL->text().startsWith("Начислено:    10.00  Оплачено:    30.00"));

    // A click on the book ticks the filter; "(...)" takes the nested books along.
    ASSERT_EQ(f->BooksTree->topLevelItemCount(), 1);
    QTreeWidgetItem* top = f->BooksTree->topLevelItem(0);
    f->BooksTree->setCurrentItem(top);
    // Making an item current does not emit itemClicked, and it is the click that ticks the book
    // filter, so the signal is sent by hand.
    Q_EMIT f->BooksTree->itemClicked(top, 0);
    EXPECT_TRUE(f->BookCB->isChecked());
    // Book 1 has no operations of its own; operation 2 belongs to the nested book and appears once
    // "(...)" is ticked.
    EXPECT_EQ(Shown(*f), QList<double>());
    f->SubBooksCB->setChecked(true);
    EXPECT_EQ(Shown(*f), QList<double>({2}));
    const QStringList caption = f->BuildFilterCaption();
    ASSERT_EQ(caption.size(), 2);
    EXPECT_TRUE(caption[0].startsWith("За период с: "));
    EXPECT_EQ(caption[1], "По книге (статье) операций: Доходы");
    // Expanding loads the level under the placeholder.
    top->setExpanded(true);
    ASSERT_EQ(top->childCount(), 1);
    EXPECT_EQ(top->child(0)->text(0), "Услуги");
}

TEST_P(OpssFormTest, TheDetailedListReadInPagesKeepsEveryRowInItsOrder)
{
    // 250 more operations of today, in a book, several to a minute.
    const QDateTime today(QDate::currentDate(), QTime(8, 0));
    for (int no = 100; no < 350; ++no) {
        // Seven different times for 250 operations, about 36 to each, so there are long runs of
        // equal dates wherever a page may end. Without the key as a second sort column, rows could
        // be repeated or skipped between pages.
        AddPsa(no, "D", 0, 100, 1, 5, 100, 1, 90, 0, 0, today.addSecs(60 * (no % 7)));
        Exec("insert into PAYLIS (PAIL_PAL_NO, PAIL_PSA_NO) values (2, :No)",
             {{QStringLiteral("No"), no}});
    }
    auto f = Open();
    for (bool byBook : {false, true}) {
        SCOPED_TRACE(byBook);
        if (byBook) {
            QTreeWidgetItem* top = f->BooksTree->topLevelItem(0);
            f->BooksTree->setCurrentItem(top);
            Q_EMIT f->BooksTree->itemClicked(top, 0);
            f->SubBooksCB->setChecked(true);
        }
        TQuery& q = f->OpsQuery();
        ASSERT_TRUE(q.Paged());
        // Scrolled through: every row once, newest first, ties by the operation.
        QList<std::pair<QDateTime, double>> rows;
        for (q.First(); !q.Eof(); q.Next())
            rows << std::make_pair(q.FieldByName("PSA_DATE").AsDateTime(),
                                   q.FieldByName("PSA_NO").AsFloat());
        // By date alone there are the 250 and operations 1 and 2. By book there are the 250 and
        // operation 2, since operation 1 is in no book.
        EXPECT_EQ(rows.size(), byBook ? 251 : 252);
        for (qsizetype i = 1; i < rows.size(); ++i)
            EXPECT_TRUE(rows[i - 1].first > rows[i].first ||
                        (rows[i - 1].first == rows[i].first && rows[i - 1].second < rows[i].second))
                << i;
    }
}

TEST_P(OpssFormTest, AnOperationAddedFromABookIsFiledIntoThatBook)
{
    // (book clicked, "(...)" ticked): the book's operations afterwards, the new one aside.
    const struct
    {
        int Node; // 0 the top book "Доходы", 1 its nested "Услуги"
        bool Nested;
    } cases[] = {{1, false}, {0, true}, {0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Node << " " << c.Nested);
        // Takes away the link made by the previous case, so each case starts with operation 2 in
        // book 2 as the only one.
        Exec("delete from PAYLIS where PAIL_PSA_NO <> 2");
        auto f = Open();
        QTreeWidgetItem* top = f->BooksTree->topLevelItem(0);
        // The nested book is loaded when its parent is expanded. Until then child(0) is a
        // placeholder and not the book.
        top->setExpanded(true);
        QTreeWidgetItem* node = c.Node == 0 ? top : top->child(0);
        f->BooksTree->setCurrentItem(node);
        Q_EMIT f->BooksTree->itemClicked(node, 0);
        f->SubBooksCB->setChecked(c.Nested);
        // The operation goes into the book that was clicked. With "(...)" ticked on the top book,
        // the nested one is shown as well but does not receive it.
        const double book = c.Node == 0 ? 1 : 2;
        // Runs inside the payment dialog that PsaAddBtnClick opens, fills it in and presses OK
        // itself.
        Runner.Queue([](QDialog* d) {
            auto* e = static_cast<TPsaForm*>(d);
            e->PaytNameE->setText("Оплата");
            e->PmtCB->setCurrentIndex(e->PmtCB->findText("Наличные"));
            e->SumDebE->setText("50");
            e->OKBtn->click();
            return 0;
        });
        ASSERT_TRUE(f->PsaAddBtnClick());
        // The new operation has the highest key, which is how it is found; 4 is the highest key of
        // the fixture.
        const double added = Num("select MAX(PSA_NO) from PATSALDO");
        ASSERT_GT(added, 4);
        QList<double> filed;
        TQuery q(Db());
        q.SetSql("select PAIL_PSA_NO from PAYLIS where PAIL_PAL_NO = :B order by PAIL_PSA_NO");
        q.SetParam("B", book);
        for (q.Open(); !q.Eof(); q.Next())
            filed << q.FieldByName("PAIL_PSA_NO").AsFloat();
        EXPECT_EQ(filed, book == 2 ? QList<double>({2, added}) : QList<double>({added}));
        // Two links in total: the one of operation 2 and a single new one, so the operation was
        // not filed into a second book along the way.
        EXPECT_EQ(Count("select COUNT(*) from PAYLIS"), 2);
        // After the list is read again, the added operation is the current one.
        EXPECT_EQ(f->OpsQuery().FieldByName("PSA_NO").AsFloat(), added);
    }
}

// The journal's indexes are the schema's: on a database without them the window opens and lists
// its operations, and makes none (a "create index" would wait for every open transaction on the
// operations, and every payment would queue behind it).
TEST_P(OpssFormTest, OpeningMakesNoIndex)
{
    auto f = Open();
    EXPECT_FALSE(Shown(*f).isEmpty());
    // Each engine keeps its list of indexes elsewhere. On PostgreSQL the search is held to the
    // current schema, so an index of the same name in another schema does not count.
    const bool lite = Db()->Engine() == TEngine::SQLite;
    for (const char* name : {"ind_psa_date", "ind_psa_doc_date", "ind_pail_psa_no"})
        EXPECT_EQ(Count(lite ? "select count(*) from sqlite_master where type = 'index' and "
                               "lower(name) = :N"
                             : "select count(*) from pg_indexes where schemaname = "
                               "current_schema() and lower(indexname) = :N",
                        {{"N", QString::fromLatin1(name)}}),
                  0)
            << name;
}

TEST_P(OpssFormTest, PlusTicksThePaymentFormAndDayStepsMoveThePeriod)
{
    SetRights({PsaRight::SeeHidden});
    auto f = Open();
    EXPECT_FALSE(f->PmtCB->isChecked());
    // Clearing this box ticks the payment form filter. With no form chosen that filter looks for
    // form 0 instead of letting everything through.
    f->BlackCB->setChecked(false);
    EXPECT_TRUE(f->PmtCB->isChecked());
    EXPECT_EQ(f->Filter().Pmt.No, 0.0); // no form chosen: form 0
    // The form filter is taken off again, so that the day step alone decides what is listed.
    f->PmtCB->setChecked(false);
    f->ShiftDay(-1);
    EXPECT_EQ(f->FromE->date(), QDate::currentDate().addDays(-1));
    // Operations 1 and 2 are gone, so the end of the period moved back together with its start.
    EXPECT_EQ(Shown(*f), QList<double>({4}));
}

TEST_P(OpssFormTest, MarksWriteOnlyWithTheDetailedGridFocused)
{
    SetRights({100051, 100087});
    auto f = Open();
    f->show();
    f->DetailGrid()->selectAll();
    // Both operations are selected, but the focus is outside the grid, so the mark has to be
    // refused and nothing written.
    f->PmtCB->setFocus();
    EXPECT_FALSE(f->SetCheckMark(1));
    EXPECT_EQ(Count("select COUNT(*) from PATSALDO where PSA_CHECK = 1"), 0);
    f->DetailGrid()->setFocus();
    QApplication::processEvents();
    // Some platforms give a test window no focus. What follows depends on it, so the test is
    // skipped there from this point and not failed.
    if (!f->DetailGrid()->hasFocus())
        GTEST_SKIP() << "no focus on this platform";
    EXPECT_TRUE(f->SetCheckMark(1));
    // Two rows are marked, operations 1 and 2; the deposit and yesterday's operation were not in
    // the list and so not in the selection.
    EXPECT_EQ(Count("select COUNT(*) from PATSALDO where PSA_CHECK = 1"), 2);
    // The transfer mark reaches the account's other operations.
    Exec("update PATSALDO set PSA_ORD_NO = 500 where PSA_NO = 4");
    // Operation 4 now shares account 500 with operation 1 but is not listed, being of yesterday.
    // Selecting operation 1 alone shows that the transfer mark goes by the account and not by the
    // selection.
    f->DetailGrid()->clearSelection();
    ASSERT_TRUE(f->OpsQuery().Locate("PSA_NO", 1));
    QApplication::processEvents();
    f->DetailGrid()->selectRow(f->DetailGrid()->currentIndex().row());
    Dialogs_.QueueAnswer(QMessageBox::Yes);
    EXPECT_TRUE(f->SetMoveMark(1));
    EXPECT_EQ(Num("select PSA_MOVE from PATSALDO where PSA_NO = 4"), 1);
    EXPECT_EQ(Num("select ORD_MOVE from ORDERS where ORD_NO = 500"), 1);
}

// Without its right a mark command writes nothing and asks nothing, whatever is selected: its
// button or item is disabled, and the command refuses as well.
TEST_P(OpssFormTest, MarkCommandsNeedTheirRights)
{
    SetRights({100051, 100087}); // the other direction's rights
    auto f = Open();
    f->show();
    // Selection and focus are given as the previous test needs them, so that the refusals below
    // are owed to the rights.
    f->DetailGrid()->selectAll();
    f->DetailGrid()->setFocus();
    QApplication::processEvents();
    EXPECT_FALSE(f->SetCheckMark(0));
    EXPECT_FALSE(f->SetMoveMark(0));
    SetRights({});
    EXPECT_FALSE(f->SetCheckMark(1));
    EXPECT_FALSE(f->SetMoveMark(1));
    // The right is looked at before any question, so a refused command shows no dialog.
    EXPECT_TRUE(Dialogs_.Shown().empty());
    EXPECT_EQ(Count("select COUNT(*) from PATSALDO where PSA_CHECK = 1 or PSA_MOVE = 1"), 0);
}

TEST_P(OpssFormTest, DeleteGoesThroughThePaymentRoutineWithItsAuditRow)
{
    SetRights({AuditEvent::PsaDel});
    auto f = Open();
    ASSERT_TRUE(f->OpsQuery().Locate("PSA_NO", 2));
    // This question is answered with Ok, while those about books and the transfer mark take Yes.
    Dialogs_.QueueAnswer(QMessageBox::Ok);
    EXPECT_TRUE(f->PsaDelBtnClick());
    EXPECT_EQ(Count("select count(*) from PATSALDO where PSA_NO = 2"), 0);
    // The deletion leaves one audit row with the action D and the key of the operation, here 2.
    EXPECT_EQ(Count("select count(*) from LOG where LOG_ACTION = 'D' and LOG_TAB_NO = 2"), 1);
    EXPECT_EQ(Shown(*f), QList<double>({1}));
}

TEST_P(OpssFormTest, PickersAndRowButtonsSetTheirFiltersAndCancelKeepsThem)
{
    // The values are written before the window opens, so its first query already reads them. Key
    // 20 is specialist 2 of one operation and specialist 3 of the other, which shows up a filter
    // on the wrong column.
    Exec("update PATSALDO set PSA_MED_NO = 20, PSA_CAB_NO = 7 where PSA_NO = 2");
    Exec("update PATSALDO set PSA_ME3_NO = 20, PSA_ME4_NO = 31 where PSA_NO = 1");
    auto f = Open();
    TScriptedPickers pickers;
    pickers.QueueOk({{"PER_NO", 20}, {"PER_FULL_NAME", "Врачев Виктор"}});
    f->PickFilter("PSA_MED_NO");
    EXPECT_TRUE(f->Sp2CB->isChecked());
    EXPECT_EQ(f->Sp2E->text(), "Врачев Виктор");
    EXPECT_EQ(Shown(*f), QList<double>({2}));
    pickers.QueueCancel();
    // Cancelling leaves the filter as it was, ticked and still on person 20, instead of clearing
    // it.
    f->PickFilter("PSA_MED_NO");
    EXPECT_TRUE(f->Sp2CB->isChecked());
    EXPECT_EQ(f->Filter().Sp[1].No, 20.0);
    EXPECT_EQ(Shown(*f), QList<double>({2}));
    // Unticked before the room is tested, so that operation 2 is found by its room alone.
    f->Sp2CB->setChecked(false);

    // The room picker: Cancel changes nothing, a room ticks the filter.
    pickers.QueueCancel();
    f->PickFilter("PSA_CAB_NO");
    EXPECT_FALSE(f->CabCB->isChecked());
    pickers.QueueOk({{"CAB_NO", 7}, {"CAB_NAME", "Кабинет 7"}, {"CAB_CODE", "7"}});
    f->PickFilter("PSA_CAB_NO");
    EXPECT_TRUE(f->CabCB->isChecked());
    EXPECT_EQ(f->CabE->text(), "Кабинет 7");
    EXPECT_EQ(Shown(*f), QList<double>({2}));
    EXPECT_TRUE(f->BuildFilterCaption().contains("По помещению: Кабинет 7"));
    f->CabCB->setChecked(false);

    // Specialists 3 and 4 from the current operation; an already ticked filter is requeried.
    ASSERT_TRUE(f->OpsQuery().Locate("PSA_NO", 1));
    // Takes the key from the current operation and shows the person's name beside the filter,
    // without a picker. It depends on the Locate above, because Shown had left the query at its
    // end.
    f->FilterFromRow("PSA_ME3_NO");
    EXPECT_TRUE(f->Sp3CB->isChecked());
    EXPECT_EQ(f->Sp3E->text(), "Врачев Виктор");
    EXPECT_EQ(Shown(*f), QList<double>({1}));
    // The specialist 3 filter stays on, and operation 1 meets both.
    f->FilterFromRow("PSA_ME4_NO");
    EXPECT_EQ(f->Sp4E->text(), "Безналов Борис");
    EXPECT_EQ(Shown(*f), QList<double>({1}));
    // Every queued answer was taken, so each PickFilter call above did open its picker.
    EXPECT_TRUE(pickers.AllUsed());
}

TEST_P(OpssFormTest, TheOwnDataRightFixesSpecialistOneAndItsPicker)
{
    SetRights({100024});
    auto f = Open();
    TScriptedPickers pickers;
    EXPECT_FALSE(f->Sp1CB->isEnabled());
    f->PickFilter("PSA_DOC_NO");
    // The picker is not opened at all; asking and ignoring the answer would leave a request here.
    // Specialist 1 stays fixed on 20.
    EXPECT_TRUE(pickers.Requests().isEmpty());
    EXPECT_EQ(f->Filter().Sp[0].No, 20.0);
}

TEST_P(OpssFormTest, ClientCardOpensOnTheOperationInItsPayments)
{
    QString page;
    double payment = 0, opened = 0;
    // Stands in for the client card and records what it would open on. The start page and payment
    // are read inside the call, because they are empty again when PatCardClick returns.
    const TRecordOpener previous = RegisterRecordOpener("TPatientForm", [&](double key) {
        page = CardStartPage;
        payment = CardStartPaymentNo;
        opened = key;
        return true;
    });
    auto f = Open();
    ASSERT_TRUE(f->OpsQuery().Locate("PSA_NO", 2));
    f->LiveCB->setChecked(true);
    EXPECT_TRUE(f->PatCardClick());
    // The card is opened by the key of the client, 30, and the operation, 2, travels beside it as
    // the payment to show.
    EXPECT_EQ(opened, 30);
    EXPECT_EQ(page, "PerPsaTS");
    EXPECT_EQ(payment, 2);
    EXPECT_TRUE(CardStartPage.isEmpty());
    EXPECT_EQ(CardStartPaymentNo, 0);
    EXPECT_EQ(f->OpsQuery().FieldByName("PSA_NO").AsFloat(), 2); // reopened on it
    // An operation without an organisation opens no organisation card.
    EXPECT_FALSE(f->OrgCardClick());
    // The opener refers to local variables of this test, so the previous one has to be back before
    // they are gone.
    RegisterRecordOpener("TPatientForm", previous);
}

TEST_P(OpssFormTest, TopLevelBooksGoIntoProjectsAndDivisions)
{
    const TNavigatorState saved = NavigatorState();
    NavigatorState().CurCntNo = 9;
    NavigatorState().CurDivNo = 4;
    Exec("insert into DIVISIONS (DIV_NO, DIV_NAME) values (4, 'Терапия')");
    auto f = Open();
    // Finds the item anew at each use, because a command may refill the tree and a kept pointer
    // would then be dangling.
    const auto top = [&] { return f->BooksTree->topLevelItem(0); };
    top()->setExpanded(true);
    f->BooksTree->setCurrentItem(top()->child(0));
    // Commands on projects and divisions take top-level books, so a nested one is refused when
    // copied as well as when attached.
    EXPECT_FALSE(f->CopyBook()); // a nested book
    EXPECT_FALSE(f->AttachBookToDivision());
    f->BooksTree->setCurrentItem(top());
    EXPECT_FALSE(f->IncludeBookInProject()); // nothing copied yet
    EXPECT_EQ(Dialogs_.ShownTexts().last(), "Книга операций для включения в проект не выделена.");
    EXPECT_TRUE(f->CopyBook());
    EXPECT_TRUE(f->IncludeBookInProject());
    f->BooksTree->setCurrentItem(top());
    // The book is already in project 9. The second attempt is refused with a message, and the
    // count below stays 1.
    EXPECT_FALSE(f->IncludeBookInProject());
    EXPECT_EQ(Dialogs_.ShownTexts().last(), "Книга операций <Доходы> уже существует в проекте <9>");
    EXPECT_EQ(Count("select COUNT(*) from PALCNT where PCN_CNT_NO = 9 and PCN_PAL_NO = 1"), 1);
    Dialogs_.QueueAnswer(QMessageBox::Yes);
    EXPECT_TRUE(f->ExcludeBookFromProject());
    EXPECT_EQ(Count("select COUNT(*) from PALCNT"), 0);

    f->BooksTree->setCurrentItem(top());
    EXPECT_TRUE(f->AttachBookToDivision());
    EXPECT_EQ(Num("select PAL_DIV_NO from PAYLISTS where PAL_NO = 1"), 4);
    f->BooksTree->setCurrentItem(top());
    Dialogs_.QueueAnswer(QMessageBox::Yes);
    EXPECT_TRUE(f->DetachBookFromDivision());
    EXPECT_TRUE(Dialogs_.ShownTexts().contains(
        "Открепить книгу (статью доходов и расходов) <Доходы> от подразделения <Терапия>?"));
    // Detaching writes null and not 0, which is what the query looks for.
    EXPECT_EQ(Count("select COUNT(*) from PAYLISTS where PAL_NO = 1 and PAL_DIV_NO is null"), 1);

    // The navigator's division filter reaches the tree through its refresh.
    Exec("update PAYLISTS set PAL_DIV_NO = 4 where PAL_NO = 1");
    NavigatorState().ByDiv = true;
    NavigatorState().CurDivNo = 5;
    // Called through the interface, as the navigator would do it. Book 1 is in division 4, so the
    // filter on 5 empties the tree and the filter on 4 brings the book back.
    INavigatorFollower* follower = f.get();
    follower->NavigatorRefresh();
    EXPECT_EQ(f->BooksTree->topLevelItemCount(), 0);
    NavigatorState().CurDivNo = 4;
    follower->NavigatorRefresh();
    EXPECT_EQ(f->BooksTree->topLevelItemCount(), 1);
    NavigatorState() = saved;
}

TEST_P(OpssFormTest, ANewBookJoinsTheDivisionAndTheProjectAndStaysInTheTree)
{
    const TNavigatorState saved = NavigatorState();
    NavigatorState().CurCntNo = 9;
    NavigatorState().CurDivNo = 4;
    NavigatorState().ByCnt = true;
    Exec("insert into DIVISIONS (DIV_NO, DIV_NAME) values (4, 'Терапия')");
    // With ByCnt on, the tree lists the books of project 9, so book 1 needs this link to be there
    // when the window opens.
    Exec("insert into PALCNT (PCN_CNT_NO, PCN_PAL_NO) values (9, 1)");
    auto f = Open();
    ASSERT_EQ(f->BooksTree->topLevelItemCount(), 1);
    f->BooksTree->setCurrentItem(f->BooksTree->topLevelItem(0));
    QString idShown;
    Runner.Queue([&idShown](QDialog* d) {
        auto* dlg = static_cast<TPayListForm*>(d);
        idShown = dlg->IdE->text();
        dlg->NameE->setText("Аренда");
        dlg->accept();
        return 0;
    });
    // Two questions follow, first the division and then the project, and both are answered with
    // yes.
    Dialogs_.QueueAnswer(QMessageBox::Yes);
    Dialogs_.QueueAnswer(QMessageBox::Yes);
    ASSERT_TRUE(f->AddBook(false));
    const double book = Num("select PAL_NO from PAYLISTS where PAL_NAME = 'Аренда'");
    // "ID:" showed the key the book is stored under.
    EXPECT_EQ(idShown, QString::number(book, 'f', 0));
    EXPECT_TRUE(Dialogs_.ShownTexts().contains(
        "Прикрепить книгу (статью доходов и расходов) <Аренда> к подразделению <Терапия>?"));
    EXPECT_TRUE(Dialogs_.ShownTexts().contains(
        "Включить книгу (статью доходов и расходов) <Аренда> в проект <9>?"));
    EXPECT_EQ(Num("select PAL_DIV_NO from PAYLISTS where PAL_NO = :N", {{"N", book}}), 4);
    EXPECT_EQ(Count("select COUNT(*) from PALCNT where PCN_CNT_NO = 9 and PCN_PAL_NO = :N",
                    {{"N", book}}),
              1);
    // The new book is current and the list filtered by it shows nothing yet.
    ASSERT_NE(f->BooksTree->currentItem(), nullptr);
    EXPECT_EQ(f->BooksTree->currentItem()->text(0), "Аренда");
    f->BookCB->setChecked(true);
    EXPECT_EQ(Shown(*f), QList<double>());
    INavigatorFollower* follower = f.get();
    // The tree is filled again under the project filter, and the new book is still there: its link
    // to the project was stored.
    follower->NavigatorRefresh();
    EXPECT_EQ(f->BooksTree->topLevelItemCount(), 2);
    // A nested book is asked about its division only.
    const QList<QTreeWidgetItem*> income = f->BooksTree->findItems("Доходы", Qt::MatchExactly);
    ASSERT_EQ(income.size(), 1);
    // The refresh may have replaced the items, so the parent is looked up by its name before the
    // nested book is added under it.
    f->BooksTree->setCurrentItem(income[0]);
    Runner.Queue([](QDialog* d) {
        static_cast<TPayListForm*>(d)->NameE->setText("Вложенная");
        static_cast<TPayListForm*>(d)->accept();
        return 0;
    });
    // One answer is queued for one question. If the project were asked about as well, there would
    // be no answer left for it.
    Dialogs_.QueueAnswer(QMessageBox::No);
    ASSERT_TRUE(f->AddBook(true));
    EXPECT_TRUE(Dialogs_.AllAnswersUsed());
    EXPECT_FALSE(Dialogs_.ShownTexts().last().startsWith("Включить"));

    // The delete question in its own words.
    ASSERT_NE(f->BooksTree->currentItem(), nullptr);
    EXPECT_EQ(f->BooksTree->currentItem()->text(0), "Вложенная");
    Dialogs_.QueueAnswer(QMessageBox::Yes);
    EXPECT_TRUE(f->DeleteSelectedBook());
    EXPECT_EQ(Dialogs_.ShownTexts().last(),
              "При удалении книги операций будут удалены все ее связи с платежными операциями, "
              "сами платежные операции из базы удалены не будут. Удалить книгу операций?");
    NavigatorState() = saved;
}

TEST_P(OpssFormTest, MovingABookUnderItsOwnParentSaysSo)
{
    auto f = Open();
    QTreeWidgetItem* top = f->BooksTree->topLevelItem(0);
    top->setExpanded(true);
    f->BooksTree->setCurrentItem(top->child(0));
    // The nested book is cut and then pasted a level below its own parent, which is where it
    // already is.
    f->CutBook();
    f->BooksTree->setCurrentItem(top);
    EXPECT_FALSE(f->PasteBook(true));
    EXPECT_EQ(Dialogs_.ShownTexts().last(),
              "Книга операций <Услуги> уже находится на этом уровне.");
    // The parent still counts one nested book: the refused paste did not raise the number.
    EXPECT_EQ(Num("select PAL_CHILDS from PAYLISTS where PAL_NO = 1"), 1);
}

TEST_P(OpssFormTest, PrintsShowBothSpecialistsTheGroupingAndTheFiltersInOrder)
{
    Exec("update PATSALDO set PSA_ORG_NO = 5, PSA_MED_NO = 31 where PSA_NO = 2");
    auto f = Open();
    ASSERT_TRUE(f->OpsQuery().Locate("PSA_NO", 2));
    for (const char* column : {"PSA_PER_NO", "PSA_ORG_NO", "PSA_DOC_NO"}) {
        // Each filter reads the list again, so the operation is located anew before the next value
        // is taken from it.
        ASSERT_TRUE(f->OpsQuery().Locate("PSA_NO", 2));
        f->FilterFromRow(column);
    }
    f->PmtBox->setCurrentIndex(f->PmtBox->findText("Наличные"));
    f->PmtCB->setChecked(true);
    ASSERT_EQ(Shown(*f), QList<double>({2}));
    QTemporaryDir dir;
    // Prints the page that is current at the call and returns the text of the PDF, so the page and
    // the grouping have to be set beforehand.
    const auto printed = [&](const char* name) {
        const QString file = dir.filePath(QString::fromLatin1(name));
        EXPECT_TRUE(f->BuildPrint().ExportPdf(file));
        return PdfPageTexts(file).join(u'\n');
    };
    const QString detail = printed("detail.pdf");
    EXPECT_TRUE(detail.contains("НАЧИСЛЕНИЯ И ПЛАТЕЖИ - ДЕТАЛЬНЫЙ ОТЧЕТ")) << detail.toStdString();
    const qsizetype sp2 = detail.indexOf("Сп2"), sp1 = detail.indexOf("Сп1");
    EXPECT_GE(sp2, 0);
    EXPECT_GT(sp1, sp2);
    // The row's specialist 2 (31) stands before its specialist 1 (20).
    const qsizetype client = detail.indexOf("Клиентов Карл", sp1);
    EXPECT_GT(detail.indexOf("31", client), client);
    EXPECT_GT(detail.indexOf("20", detail.indexOf("31", client)), client);
    // The filters were ticked client first, then organisation, then specialist, yet they print in
    // a fixed order. A missing line gives -1, which the first check in the loop catches.
    QList<qsizetype> at;
    for (const char* line :
         {"За период с:", "По организации: Страховая", "По специалисту 1: Врачев Виктор",
          "По клиенту: Клиентов Карл", "По форме оплаты: Наличные"})
        at << detail.indexOf(QString::fromUtf8(line));
    for (int i = 0; i < at.size(); ++i) {
        EXPECT_GE(at[i], 0) << i;
        if (i > 0) {
            EXPECT_GT(at[i], at[i - 1]) << i;
        }
    }
    EXPECT_TRUE(detail.contains("Итого: Начислено:"));

    f->Pages->setCurrentIndex(1);
    // click() is used because it emits the signal a user's click would. Button 4 groups by client
    // and button 0 by specialist 1, and the title of the print follows.
    static_cast<QAbstractButton*>(f->GroupRG->button(4))->click();
    const QString persons = printed("persons.pdf");
    EXPECT_TRUE(persons.contains("СВОДНЫЙ ОТЧЕТ ПО КЛИЕНТАМ")) << persons.toStdString();
    EXPECT_TRUE(persons.contains("Клиенты"));
    static_cast<QAbstractButton*>(f->GroupRG->button(0))->click();
    EXPECT_TRUE(printed("sp1.pdf").contains("СВОДНЫЙ ОТЧЕТ ПО СПЕЦИАЛИСТАМ 1"));
}

// "Доходы", "Расходы" and "Доходы и расходы" are pages of their own, each with its grid, memo and
// status bar: a sub-page keeps its rows while another is shown, and the operation current on the
// sub-page left is current on the one shown.
TEST_P(OpssFormTest, DetailSubPagesEachHaveTheirOwnGridMemoAndStatusBar)
{
    // Operation 2 loses its income payment and gets an expense charge of 5. It therefore leaves
    // the income sub-page and is alone on the expense one.
    Exec("update PATSALDO set PSA_SUM_DEB = 0, PSA_SUR_KRE = 5, PSA_PAYT_NAME = 'Аренда' where "
         "PSA_NO = 2");
    auto f = Open();
    ASSERT_EQ(f->DetailTabs->count(), 3);
    EXPECT_EQ(f->DetailTabs->tabText(2), "Доходы и расходы");
    EXPECT_EQ(Shown(*f), QList<double>({1}));
    // DetailGrid, OpsMemo and the totals label refer to the sub-page being shown, so the income
    // ones are kept here for comparison after the switch.
    QTableView* income = f->DetailGrid();
    QPlainTextEdit* incomeMemo = f->OpsMemo;
    EXPECT_TRUE(f->DetailTabs->widget(0)->isAncestorOf(income));
    EXPECT_TRUE(f->DetailTabs->widget(0)->isAncestorOf(incomeMemo));
    EXPECT_TRUE(f->OpsTotalsL->text().startsWith("Начислено:    10.00  Оплачено:    10.00"));

    f->DetailTabs->setCurrentIndex(1);
    EXPECT_EQ(Shown(*f), QList<double>({2}));
    EXPECT_NE(f->DetailGrid(), income);
    EXPECT_TRUE(f->DetailTabs->widget(1)->isAncestorOf(f->DetailGrid()));
    EXPECT_TRUE(f->DetailTabs->widget(1)->isAncestorOf(f->OpsMemo));
    EXPECT_TRUE(f->DetailTabs->widget(1)->isAncestorOf(f->OpsTotalsL));
    EXPECT_EQ(f->OpsMemo->toPlainText(), "Аренда");
    // Charged 5 and paid 0 give a balance of -5, by the same rule as for income: paid less
    // charged.
    EXPECT_TRUE(f->OpsTotalsL->text().startsWith("Начислено:     5.00  Оплачено:     0.00  "
                                                 "Сальдо расход:    -5.00"))
        << f->OpsTotalsL->text().toStdString();
    EXPECT_EQ(income->model()->rowCount(), 1) << "the income grid keeps its own rows";
    EXPECT_NE(incomeMemo->toPlainText(), "Аренда");

    f->DetailTabs->setCurrentIndex(2);
    EXPECT_EQ(Shown(*f), QList<double>({1, 2}));
    ASSERT_TRUE(f->OpsQuery().Locate("PSA_NO", 2));
    f->OpsRowChanged();
    // Operation 2 is not on the income sub-page, so operation 1 becomes current there, and that is
    // the one carried back.
    f->DetailTabs->setCurrentIndex(0);
    f->DetailTabs->setCurrentIndex(2);
    EXPECT_EQ(f->OpsQuery().FieldByName("PSA_NO").AsFloat(), 1)
        << "the income sub-page's operation came along";
    EXPECT_TRUE(f->DetailTabs->widget(2)->isAncestorOf(f->OpsTotals2L));
    // The second totals line is for the sub-page with both kinds: it gives the expense sums there
    // and was hidden when the window opened on income.
    EXPECT_FALSE(f->OpsTotals2L->isHidden());
    EXPECT_TRUE(f->OpsTotals2L->text().startsWith("Начислено:     5.00"));
}

// After an operation is added the income grid shows the columns in their order, each under its
// title (no bare field name), the long operation name whole, and totals that count the new row.
TEST_P(OpssFormTest, AnAddedOperationShowsInTitledColumnsAndCountsInTheTotals)
{
    auto f = Open();
    f->resize(1366, 768);
    f->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f.get()));
    const QString name = QStringLiteral("Нач. и Опл. за леч.<100> и консультацию специалиста");
    Runner.Queue([&name](QDialog* d) {
        auto* e = static_cast<TPsaForm*>(d);
        e->PaytNameE->setText(name);
        e->PmtCB->setCurrentIndex(e->PmtCB->findText("Наличные"));
        e->SumKreE->setText("40");
        e->SumDebE->setText("30");
        e->OKBtn->click();
        return 0;
    });
    ASSERT_TRUE(f->PsaAddBtnClick());
    // The new row is counted in: 10 + 40 = 50 charged and 10 + 20 + 30 = 60 paid.
    EXPECT_TRUE(f->OpsTotalsL->text().startsWith("Начислено:    50.00  Оплачено:    60.00"))
        << f->OpsTotalsL->text().toStdString();
    QTableView* grid = f->DetailGrid();
    QHeaderView* header = grid->horizontalHeader();
    QStringList titles;
    for (int v = 0; v < header->count(); ++v) {
        // Goes through the columns as they stand on the screen; the logical index leads from there
        // to the column of the model and the field of the query.
        const int c = header->logicalIndex(v);
        if (grid->isColumnHidden(c))
            continue;
        const QString title = grid->model()->headerData(c, Qt::Horizontal).toString();
        EXPECT_NE(title, f->OpsQuery().Fields(c).FieldName()) << "a bare field name";
        titles << title;
    }
    EXPECT_EQ(titles.mid(0, 9), (QStringList{"ID", "Дата", "Док", "Операция", "#", "Дох Нач", "Вал",
                                             "Дох Опл", "Вал"}));
    EXPECT_FALSE(titles.contains("Расх Нач"));
    const int op = f->OpsQuery().FindFieldIndex("PSA_PAYT_NAME");
    // The width may be set after the add has returned, so the check waits for it while events are
    // handled. The column has to be as wide as the name drawn in the grid's font.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return grid->columnWidth(op) >= grid->fontMetrics().horizontalAdvance(name); }))
        << grid->columnWidth(op);
}

TEST_P(OpssFormTest, DetailedPageFollowsTheRowAndExportsItsTotals)
{
    Exec("update PATSALDO set PSA_CHECK = 1, PSA_PAYT_NAME = :N where PSA_NO = 1",
         {{"N", QString(120, u'я')}});
    auto f = Open();
    // The memo holds the whole name; a verified operation cannot be deleted.
    ASSERT_TRUE(f->OpsQuery().Locate("PSA_NO", 1));
    f->OpsRowChanged();
    EXPECT_EQ(f->OpsMemo->toPlainText(), QString(120, u'я'));
    EXPECT_FALSE(f->PsaDelBtn->isEnabled());
    // Moves to the other of the two rows, whichever is current. Moving in the grid has to move the
    // query along, and with it the memo and the delete button.
    f->DetailGrid()->setCurrentIndex(
        f->DetailGrid()->model()->index(f->DetailGrid()->currentIndex().row() == 0 ? 1 : 0, 0));
    EXPECT_EQ(f->OpsQuery().FieldByName("PSA_NO").AsFloat(), 2);
    EXPECT_EQ(f->OpsMemo->toPlainText(), "оп");
    EXPECT_TRUE(f->PsaDelBtn->isEnabled());

    // The text export closes with the income totals, on the other pages with the sums.
    EXPECT_EQ(f->ExportFooter(),
              "ИТОГО: Начислено:    10.00  Оплачено:    30.00  Сальдо доход:    20.00");
    f->Pages->setCurrentIndex(2);
    // The sign turns round between the pages: here the balance is charged less paid, 10 - 30 =
    // -20, while the detailed page gives paid less charged, 20.
    EXPECT_EQ(f->ExportFooter(), "ИТОГО: Начислено: 10.00, Оплачено: 30.00, Сальдо: -20.00");
    f->Pages->setCurrentIndex(0);

    // "Выбор даты просмотра": one day in both dates.
    Runner.Queue([](QDialog* d) {
        // This handler sets the date and returns the accepted result, whereas those for the
        // payment and the book close their dialogs themselves.
        static_cast<TPickDateForm*>(d)->SetDate(QDate::currentDate().addDays(-1));
        return int(QDialog::Accepted);
    });
    EXPECT_TRUE(f->PickViewDay());
    EXPECT_EQ(f->FromE->date(), QDate::currentDate().addDays(-1));
    EXPECT_EQ(f->ToE->date(), QDate::currentDate().addDays(-1));
    EXPECT_EQ(Shown(*f), QList<double>({4}));
}

TEST_P(OpssFormTest, ExcelExportFillsThePagesShippedWorkbookFromRow5)
{
    TShippedBooks books(Db());
    auto f = Open();
    const struct
    {
        int Page;
        QTableView* Grid;
        const char* Workbook;
    } cases[] = {
        {0, f->DetailGrid(), "Статистика по оплате - детальный перечень.xls"},
        {1, f->SvoGrid, "Статистика по оплате - сводка по персонам.xls"},
        {2, f->SvdGrid, "Статистика по оплате - сводка по дням.xls"},
    };
    for (const auto& c : cases) {
        // The page is shown before its grid is checked, since the export takes the current page.
        // The row count is asserted first because an empty grid would prove nothing.
        f->Pages->setCurrentIndex(c.Page);
        ASSERT_GT(c.Grid->model()->rowCount(), 0) << c.Workbook;
        books.ExpectFilled(
            Dialogs_, [&] { f->ExportExcel(); }, *c.Grid, QString::fromUtf8(c.Workbook));
    }
    // Nothing is exported from the chart page.
    f->Pages->setCurrentIndex(3);
    const qsizetype opened = books.Opened.size();
    f->ExportExcel();
    // The chart page opens no workbook, so the number opened stays what the three exports made it.
    EXPECT_EQ(books.Opened.size(), opened);
    EXPECT_TRUE(Dialogs_.AllAnswersUsed());
}

// The detailed page exports its income grid, as the filters stand, whichever sub-page is shown:
// never the expense rows under the income totals.
TEST_P(OpssFormTest, TheDetailedPageExportsItsIncomeGridWhicheverSubPageIsShown)
{
    TShippedBooks books(Db());
    auto f = Open();
    auto* income = f->findChild<QTableView*>(QStringLiteral("OpsIncG"));
    ASSERT_NE(income, nullptr);
    f->findChild<QTabWidget*>(QStringLiteral("OpsPC"))->setCurrentIndex(1); // "Расходы"
    // The day changes while the income grid is out of sight, still holding today's two rows. The
    // export has to bring it up to date first, which leaves operation 4 alone.
    f->ShowOneDay(QDate::currentDate().addDays(-1));                        // yesterday's: 4
    books.ExpectFilled(
        Dialogs_, [&] { f->ExportExcel(); }, *income,
        QStringLiteral("Статистика по оплате - детальный перечень.xls"));
    EXPECT_EQ(income->model()->rowCount(), 1);
    // The text export takes the same grid.
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("ops.txt"));
    // The click opens a file dialog, so the name is queued before it.
    Dialogs_.QueueFileName(out);
    QPushButton* text = nullptr;
    for (QPushButton* b : f->findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("Экспорт в текст"))
            text = b;
    ASSERT_NE(text, nullptr);
    text->click();
    QFile file(out);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString written = QString::fromUtf8(file.readAll());
    // The column titles tell which grid was written: the income title is there and the expense one
    // is not.
    EXPECT_TRUE(written.contains(QStringLiteral("Дох Опл"))) << written.toStdString();
    EXPECT_FALSE(written.contains(QStringLiteral("Расх Опл"))) << written.toStdString();
    EXPECT_TRUE(written.contains(QStringLiteral("Сальдо доход:"))) << written.toStdString();
}

// "&Прикрепить книгу операций к подразделению" attaches the book taken by "Копировать"; without a
// division in the navigator it says so and changes nothing.
TEST_P(OpssFormTest, AttachingTakesTheCopiedBookIntoTheNavigatorsDivision)
{
    const TNavigatorState saved = NavigatorState();
    NavigatorState().CurDivNo = 0;
    Exec("insert into DIVISIONS (DIV_NO, DIV_NAME) values (4, 'Терапия')");
    Exec("insert into PAYLISTS (PAL_NO, PAL_PAL_NO, PAL_NAME, PAL_CHILDS, PAL_CODE, PAL_DIV_NO) "
         "values (3, 0, 'Расходы', 0, '3', 7)");
    auto f = Open();
    // Selects a top-level book by its key and not by its place, since the order in the tree is not
    // part of this test. A key that is not found is reported as a failure.
    const auto select = [&](double book) {
        for (int i = 0; i < f->BooksTree->topLevelItemCount(); ++i) {
            f->BooksTree->setCurrentItem(f->BooksTree->topLevelItem(i));
            if (f->SelectedBook() == book)
                return;
        }
        ADD_FAILURE() << book;
    };
    select(1);
    ASSERT_TRUE(f->CopyBook());
    // From here the copied book is 1 and the selected one is 3, so the checks can tell which of
    // them the command takes.
    select(3);
    EXPECT_FALSE(f->AttachBookToDivision());
    EXPECT_EQ(Dialogs_.ShownTexts().last(), "Не выбрано подразделение в навигаторе.");
    EXPECT_EQ(Num("select PAL_DIV_NO from PAYLISTS where PAL_NO = 3"), 7);
    EXPECT_EQ(Count("select COUNT(*) from PAYLISTS where PAL_NO = 1 and PAL_DIV_NO is null"), 1);
    NavigatorState().CurDivNo = 4;
    select(3);
    EXPECT_TRUE(f->AttachBookToDivision());
    // The copied book gets division 4. The selected book 3 keeps its 7, both here and after the
    // refused attempt above.
    EXPECT_EQ(Num("select PAL_DIV_NO from PAYLISTS where PAL_NO = 1"), 4);
    EXPECT_EQ(Num("select PAL_DIV_NO from PAYLISTS where PAL_NO = 3"), 7);
    NavigatorState() = saved;
}

TEST_P(OpssFormTest, BookDialogShowsAndStoresTheDivision)
{
    Exec("insert into DIVISIONS (DIV_NO, DIV_NAME) values (4, 'Терапия'), (5, 'Хирургия')");
    Exec("update PAYLISTS set PAL_DIV_NO = 4 where PAL_NO = 1");
    {
        TPayListForm dlg(ReadBook(1));
        EXPECT_EQ(dlg.DivE->text(), "Терапия");
        // Accepting an unchanged book ends as a rejection, so a caller that looks at the result
        // has nothing to write.
        dlg.accept(); // nothing changed: a cancel
        EXPECT_EQ(dlg.result(), QDialog::Rejected);
    }
    TPayListForm dlg(ReadBook(1));
    dlg.SetDivision(5);
    EXPECT_EQ(dlg.DivE->text(), "Хирургия");
    dlg.accept();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    // The dialog hands the changed row back, and UpdateBook is what stores it.
    UpdateBook(dlg.Row());
    EXPECT_EQ(Num("select PAL_DIV_NO from PAYLISTS where PAL_NO = 1"), 5);
}

// The pane's caption counts the books the tree lists, whatever level they were loaded or added
// at: expanding a book, adding one a level lower or at its level, deleting one and a refresh
// under the navigator's division filter each leave the caption equal to the books shown.
TEST_P(OpssFormTest, TheBooksCaptionCountsTheBooksTheTreeLists)
{
    const TNavigatorState saved = NavigatorState();
    // With no division, no project and no filter in the navigator the tree starts unfiltered, and
    // adding a book asks no questions, so the steps queue no answers for it.
    NavigatorState().CurDivNo = 0;
    NavigatorState().CurCntNo = 0;
    NavigatorState().ByDiv = false;
    NavigatorState().ByCnt = false;
    auto f = Open();
    const auto listed = [&] {
        int books = 0;
        // Walks the nested items too. "New Item" is the placeholder under a book that has not been
        // expanded, and it is not a book.
        for (QTreeWidgetItemIterator it(f->BooksTree); *it; ++it)
            books += (*it)->text(0) != QStringLiteral("New Item");
        return books;
    };
    const auto newBook = [&](const char* name) {
        // The name is captured by value: the handler runs when the dialog opens, after newBook has
        // returned and its parameter is gone.
        Runner.Queue([name](QDialog* d) {
            static_cast<TPayListForm*>(d)->NameE->setText(QString::fromUtf8(name));
            static_cast<TPayListForm*>(d)->accept();
            return 0;
        });
    };
    struct TStep
    {
        const char* What;
        std::function<void()> Do;
        int Books;
    };
    QTreeWidgetItem* top = f->BooksTree->topLevelItem(0);
    ASSERT_NE(top, nullptr);
    // The steps build on one another and have to keep this order; each number is the count of
    // books after that step.
    const TStep steps[] = {
        {"opened", [] {}, 1},
        {"expanded", [&] { top->setExpanded(true); }, 2},
        {"added a level lower",
         [&] {
             f->BooksTree->setCurrentItem(top->child(0));
             newBook("Консультации");
             ASSERT_TRUE(f->AddBook(true));
         },
         3},
        {"added at the top level",
         [&] {
             f->BooksTree->setCurrentItem(top);
             newBook("Расходы");
             ASSERT_TRUE(f->AddBook(false));
         },
         4},
        {"deleted",
         [&] {
             // The book added last is the current one, so this deletes "Расходы" and brings the
             // count from 4 back to 3.
             Dialogs_.QueueAnswer(QMessageBox::Yes);
             ASSERT_TRUE(f->DeleteSelectedBook());
         },
         3},
        {"refreshed under the division filter",
         [&] {
             // The top-level books get division 4, and one more is stored behind the window's
             // back. After the refresh the tree holds those two top books with the nested ones not
             // loaded, so the count is 2 and not 4.
             Exec("update PAYLISTS set PAL_DIV_NO = 4 where PAL_PAL_NO = 0");
             Exec("insert into PAYLISTS (PAL_NO, PAL_PAL_NO, PAL_NAME, PAL_CHILDS, PAL_CODE, "
                  "PAL_DIV_NO) values (90, 0, 'Аренда', 0, '9', 4)");
             NavigatorState().ByDiv = true;
             NavigatorState().CurDivNo = 4;
             static_cast<INavigatorFollower*>(f.get())->NavigatorRefresh();
         },
         2},
    };
    for (const TStep& s : steps) {
        SCOPED_TRACE(s.What);
        s.Do();
        EXPECT_EQ(listed(), s.Books);
        EXPECT_EQ(f->BooksL->text(), QStringLiteral("Книги операций - ") + QString::number(s.Books));
    }
    f->resize(1366, 700);
    SaveShot(*f, "books-caption");
    NavigatorState() = saved;
}

// Runs the window tests once for each engine the macro names.
KV_INSTANTIATE_ENGINES(OpssFormTest);
