// The contracts browser: its lists, their chains, the deletes and the links to projects.
#include "ContractsFixture.h"

#include "clients/orgs/OrgsForms.h"
#include "core/lib/Messages.h"
#include "core/rtf/RtfCodec.h"

#include <QTextDocument>

#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QTextEdit>

using QB = QMessageBox::StandardButton;

// Runs the contracts browser and the SQL builders behind its lists against a small fixed set of
// rows. SetUp lays out a chain of project, contracts, programmes, invoices and payments, and the
// expected key lists are read off that chain. The tests reach the lists either through
// BuildConSql, BuildOrvSql and BuildPsaSql directly, or through a TContractsForm whose current row
// is moved with Locate. Modal windows and message boxes are answered from Runner and Dialogs_, so
// an answer has to be queued before the click that asks for it.
class ContractsListTest : public TContractsTest
{
protected:
    void SetUp() override
    {
        TContractsTest::SetUp();
        // A fatal failure inside the base SetUp leaves only that function, so without this check
        // the rows would be inserted into a database that may not be ready.
        if (HasFailure())
            return;
        AddContract(-1, "[..]", 0, -1, 0, 2); // the projects' root
        AddContract(200, "Проект А", 0, 0, 0, 2);
        Exec("update CONTRACTS set CNT_NAME = 'Проект А' where CNT_NO = 200");
        // Contract 101 has organisation 5 and project 200, 102 has organisation 6 and no project,
        // 103 has neither. The three therefore tell the filters apart: project 200 gives 101
        // alone.
        AddContract(101, "Д-1", 5, 200);
        AddContract(102, "Д-2", 6);
        AddContract(103, "Д-3");
        AddContract(300, "Проживание", 0, 0, 1, 0); // another type: never listed
        AddProgramme(401, 101, "П-1");
        AddProgramme(402, 101, "П-2");
        AddProgramme(403, 102, "П-3");
        AddInvoice(501, 101);
        AddInvoice(502, 101);
        AddInvoice(503, 102);
        AddInvoice(504, 101, 121); // a hidden payment method
        // Invoice 501 has two payments, 601 and 604, but 604 uses method 121 and shows up only for
        // a state with ShowPayMethod121 set.
        AddPayment(601, 501);
        AddPayment(602, 502);
        AddPayment(603, 503);
        AddPayment(604, 501, 121);
    }
};

TEST_P(ContractsListTest, ListsFollowTheirFiltersAndHideTheHiddenPaymentMethod)
{
    TConListState con;
    // QList equality compares order as well as content, so these checks also fix the sort order of
    // the built SQL.
    EXPECT_EQ(Keys(BuildConSql(con), "CNT_NO"), (QList<double>{101, 102, 103}));
    con.ByProject = true;
    con.ProjectNo = 200;
    EXPECT_EQ(Keys(BuildConSql(con), "CNT_NO"), (QList<double>{101}));
    con.ByProject = false;
    // Were this text passed into the order by clause, it would carry a second statement that
    // deletes the contracts; the same three keys in the same order show that it is dropped.
    con.Order = QStringLiteral("ORG_NAME; delete from CONTRACTS"); // not a column: the default
    EXPECT_EQ(Keys(BuildConSql(con), "CNT_NO"), (QList<double>{101, 102, 103}));

    struct TOrvCase
    {
        const char* Name;
        TOrvListState State;
        QList<double> Expected;
    };
    // ByContract is on in a new state: setting CntNo is enough here, while the state named all has
    // to switch it off, and its copies inherit that.
    TOrvListState byContract;
    byContract.CntNo = 101;
    TOrvListState noContract; // an empty contracts list: nothing, not every invoice
    TOrvListState all;
    all.ByContract = false;
    TOrvListState allWithRight = all;
    allWithRight.ShowPayMethod121 = true;
    TOrvListState byNumber = all;
    byNumber.Filters.NumberOn = true;
    byNumber.Filters.NumberText = QStringLiteral(" 503 ");
    TOrvListState badNumber = byNumber; // not a number: no condition, never a part of the SQL
    badNumber.Filters.NumberText = QStringLiteral("503) or (1=1");
    TOrvListState byOrg = all;
    // Invoice 503 belongs to contract 102 of organisation 6, yet the expected list is empty: the
    // organisation filter does not look at the organisation of the invoice's contract.
    byOrg.Filters.OrgOn = true;
    byOrg.Filters.OrgNo = 6;
    // Invoices come out with the highest key first. The right to method 121 adds 504 to the three
    // others, and the malformed number gives the same list as no filter.
    for (const TOrvCase& c : std::initializer_list<TOrvCase>{
             {"by contract", byContract, {502, 501}},
             {"no contract", noContract, {}},
             {"all", all, {503, 502, 501}},
             {"all with right 100000", allWithRight, {504, 503, 502, 501}},
             {"number", byNumber, {503}},
             {"malformed number", badNumber, {503, 502, 501}},
             {"organisation", byOrg, {}}})
        EXPECT_EQ(Keys(BuildOrvSql(c.State), "ORD_NO"), c.Expected) << c.Name;

    // A new state lists the payments of one invoice, so OrdNo alone selects 601; payment 604 of
    // the same invoice stays out until the flag below is set.
    TPsaListState psa;
    psa.OrdNo = 501;
    EXPECT_EQ(Keys(BuildPsaSql(psa), "PSA_NO"), (QList<double>{601}));
    psa.ShowPayMethod121 = true;
    EXPECT_EQ(Keys(BuildPsaSql(psa), "PSA_NO"), (QList<double>{604, 601}));
    psa = TPsaListState();
    psa.Mode = TPsaMode::ByContract;
    psa.CntNo = 101;
    EXPECT_EQ(Keys(BuildPsaSql(psa), "PSA_NO"), (QList<double>{602, 601}));
    psa.CntNo = 0;
    EXPECT_TRUE(Keys(BuildPsaSql(psa), "PSA_NO").isEmpty());
    psa.Mode = TPsaMode::All;
    psa.Filters.NumberOn = true;
    psa.Filters.NumberText = QStringLiteral("602");
    EXPECT_EQ(Keys(BuildPsaSql(psa), "PSA_NO"), (QList<double>{602}));
}

TEST_P(ContractsListTest, MovesInTheContractsAndInvoicesRefreshTheirDependentLists)
{
    TContractsForm form;
    form.RefreshAll();
    TQuery& cons = form.ConG->Query();
    EXPECT_EQ(Keys(cons, "CNT_NO"), (QList<double>{101, 102, 103}));
    EXPECT_EQ(form.ConCaptionL->text(), QStringLiteral("Договоры - 3"));
    ASSERT_TRUE(cons.Locate(QStringLiteral("CNT_NO"), 101));
    EXPECT_EQ(Keys(form.EncG->Query(), "ENC_NO"), (QList<double>{401, 402}));
    EXPECT_EQ(Keys(form.OrvG->Query(), "ORD_NO"), (QList<double>{502, 501}));
    EXPECT_EQ(form.EncCaptionL->text(), QStringLiteral("Программы обслуживания - 2"));

    // The payments follow the current invoice.
    ASSERT_TRUE(form.OrvG->Query().Locate(QStringLiteral("ORD_NO"), 501));
    EXPECT_EQ(Keys(form.PsaG->Query(), "PSA_NO"), (QList<double>{601}));
    ASSERT_TRUE(form.OrvG->Query().Locate(QStringLiteral("ORD_NO"), 502));
    EXPECT_EQ(Keys(form.PsaG->Query(), "PSA_NO"), (QList<double>{602}));

    // One move has to travel two levels: contract 102 reloads the invoices, 503 becomes the
    // current invoice, and that in turn reloads the payments to 603.
    ASSERT_TRUE(cons.Locate(QStringLiteral("CNT_NO"), 102));
    EXPECT_EQ(Keys(form.EncG->Query(), "ENC_NO"), (QList<double>{403}));
    EXPECT_EQ(Keys(form.OrvG->Query(), "ORD_NO"), (QList<double>{503}));
    EXPECT_EQ(Keys(form.PsaG->Query(), "PSA_NO"), (QList<double>{603}));

    // Without "По договору" the programmes stay as they are.
    form.EncByConCB->setChecked(false);
    EXPECT_EQ(Keys(form.EncG->Query(), "ENC_NO"), (QList<double>{401, 402, 403}));
    ASSERT_TRUE(cons.Locate(QStringLiteral("CNT_NO"), 103));
    EXPECT_EQ(Keys(form.EncG->Query(), "ENC_NO"), (QList<double>{401, 402, 403}));
    // The check box frees the programmes alone; the invoices still follow the contract, and 103
    // has none.
    EXPECT_TRUE(Keys(form.OrvG->Query(), "ORD_NO").isEmpty());
    // A click in the contracts ticks it again.
    form.ConGCellClick();
    EXPECT_TRUE(form.EncByConCB->isChecked());
    EXPECT_TRUE(Keys(form.EncG->Query(), "ENC_NO").isEmpty());

    // A click on a column title sorts by it; a second click turns the order round.
    const int number = form.ConG->Query().FindFieldIndex(QStringLiteral("CNT_NUMBER"));
    const int org = form.ConG->Query().FindFieldIndex(QStringLiteral("ORG_NAME"));
    Q_EMIT form.ConG->View->horizontalHeader()->sectionClicked(org);
    EXPECT_EQ(Keys(form.ConG->Query(), "CNT_NO"),
              (QList<double>{101, 102, 103})); // Завод, Страховая, N/A: as Russian is sorted
    Q_EMIT form.ConG->View->horizontalHeader()->sectionClicked(number);
    // The first click sorts by number upwards and the second reverses it, giving Д-3, Д-2, Д-1.
    Q_EMIT form.ConG->View->horizontalHeader()->sectionClicked(number);
    EXPECT_EQ(Keys(form.ConG->Query(), "CNT_NO"), (QList<double>{103, 102, 101}));

    // "Все" with no filter box lists every invoice the user may see.
    form.OrvAllRB->click();
    EXPECT_EQ(Keys(form.OrvG->Query(), "ORD_NO"), (QList<double>{503, 502, 501}));
    form.IdE->setText(QStringLiteral("501"));
    form.NumberCB->setChecked(true);
    EXPECT_EQ(Keys(form.OrvG->Query(), "ORD_NO"), (QList<double>{501}));
}

TEST_P(ContractsListTest, TheTextPageShowsTheCurrentContractsText)
{
    QTextDocument doc;
    doc.setPlainText(QStringLiteral("Договор на обслуживание"));
    ExecSqlText(QStringLiteral("update CONTRACTS set CNT_TEXT = :T where CNT_NO = 101"),
                {{QStringLiteral("T"), RichTextToBlob(&doc)}});
    TContractsForm form;
    form.RefreshAll();
    ASSERT_TRUE(form.ConG->Query().Locate(QStringLiteral("CNT_NO"), 101));
    EXPECT_EQ(form.TextE->toPlainText().trimmed(), QStringLiteral("Договор на обслуживание"));
    ASSERT_TRUE(form.ConG->Query().Locate(QStringLiteral("CNT_NO"), 102));
    // Contract 102 has no text. The page must be emptied on the move, or it would go on showing
    // the text of 101 under another contract.
    EXPECT_TRUE(form.TextE->toPlainText().trimmed().isEmpty());
}

TEST_P(ContractsListTest, DeleteIsRefusedByProgrammesFirstThenByServicesAndInvoicesDoNotStopIt)
{
    TContractsForm form;
    form.RefreshAll();
    TQuery& cons = form.ConG->Query();
    Exec("insert into ORDJOB (OJB_NO, OJB_CNT_NO, OJB_ORD_NO, OJB_JOB_NO) values (700, 101, 0, "
         "11)");
    ASSERT_TRUE(cons.Locate(QStringLiteral("CNT_NO"), 101));
    // Both obstacles exist now, and just the programmes text is shown: the checks stop at the
    // first one that applies.
    EXPECT_FALSE(form.DelConBtnClick());
    EXPECT_EQ(Dialogs_.ShownTexts(), QStringList{ConHasProgrammesText});

    Exec("delete from ENCLOSURES where ENC_CNT_NO = 101");
    Dialogs_.Clear();
    EXPECT_FALSE(form.DelConBtnClick());
    EXPECT_EQ(Dialogs_.ShownTexts(), QStringList{ConHasServicesText});

    Exec("delete from ORDJOB");
    Dialogs_.Clear();
    Dialogs_.QueueAnswer(QB::No);
    EXPECT_FALSE(form.DelConBtnClick());
    EXPECT_EQ(Count("select count(*) from CONTRACTS where CNT_NO = 101"), 1);

    Dialogs_.QueueAnswer(QB::Yes);
    EXPECT_TRUE(form.DelConBtnClick()); // its invoices 501, 502 stay
    EXPECT_EQ(Dialogs_.ShownTexts().last(), QStringLiteral("Удалить договор?"));
    EXPECT_EQ(Count("select count(*) from CONTRACTS where CNT_NO = 101"), 0);
    // Three, not two: 504 with its hidden payment method also keeps its reference to the deleted
    // contract.
    EXPECT_EQ(Count("select count(*) from ORDERS where ORD_CNT_NO = 101"), 3);
    EXPECT_EQ(Keys(cons, "CNT_NO"), (QList<double>{102, 103}));
    EXPECT_TRUE(Dialogs_.AllAnswersUsed());
}

TEST_P(ContractsListTest, ContractsAreAttachedToTheNavigatorsProjectAndDetached)
{
    NavigatorState().CurCntNo = 200;
    NavigatorState().CurCntName = QStringLiteral("Проект А");
    TContractsForm form;
    form.RefreshAll();
    ASSERT_TRUE(form.ConG->Query().Locate(QStringLiteral("CNT_NO"), 103));
    Dialogs_.QueueAnswer(QB::Yes);
    EXPECT_TRUE(form.AddProItemClick());
    EXPECT_EQ(Dialogs_.ShownTexts().last(),
              QStringLiteral("Прикрепить договор <Д-3> к проекту <Проект А>?"));
    EXPECT_EQ(Number("select CNT_CNT_NO from CONTRACTS where CNT_NO = 103"), 200);
    // The project filter is on now: the browser lists the project's contracts.
    EXPECT_TRUE(NavigatorState().ByCnt);
    EXPECT_EQ(Keys(form.ConG->Query(), "CNT_NO"), (QList<double>{101, 103}));

    ASSERT_TRUE(form.ConG->Query().Locate(QStringLiteral("CNT_NO"), 103));
    Dialogs_.QueueAnswer(QB::Yes);
    EXPECT_TRUE(form.RemProItemClick());
    EXPECT_EQ(Dialogs_.ShownTexts().last(), QStringLiteral("Открепить договор <Д-3> от проекта?"));
    // Detaching writes null into the reference, not 0.
    EXPECT_EQ(Count("select count(*) from CONTRACTS where CNT_NO = 103 and CNT_CNT_NO is null"), 1);
    // The project filter is still on, so the detached contract drops out of the list at once.
    EXPECT_EQ(Keys(form.ConG->Query(), "CNT_NO"), (QList<double>{101}));
}

TEST_P(ContractsListTest, NewContractIsOfferedToTheProjectAndNoLeavesItUnattached)
{
    NavigatorState().CurCntNo = 200;
    NavigatorState().CurCntName = QStringLiteral("Проект А");
    // Hand-over values another window left behind do not reach the new contract.
    Udi->NewPerNo = 50;
    Udi->NewOrgNo = 5;
    TContractsForm form;
    form.RefreshAll();
    Runner.Queue([](QDialog* d) {
        PressOk(d);
        return 0;
    });
    // No declines the attachment but not the contract: the insert still returns true and the row
    // is stored with a null project.
    Dialogs_.QueueAnswer(QB::No);
    EXPECT_TRUE(form.InsConBtnClick());
    EXPECT_EQ(Runner.ShownNames(), QStringList{QStringLiteral("DogForm")});
    const double key = form.ConG->CurrentKey();
    EXPECT_GT(key, 0);
    EXPECT_EQ(Dialogs_.ShownTexts().last(),
              QStringLiteral("Прикрепить договор <%1> к проекту <Проект А>?").arg(qint64(key)));
    EXPECT_EQ(Count("select count(*) from CONTRACTS where CNT_NO = :K and CNT_TYPE = 1 and "
                    "CNT_CNT_NO is null and CNT_PER_NO = 0 and CNT_ORG_NO = 0",
                    {{QStringLiteral("K"), key}}),
              1);
}

TEST_P(ContractsListTest, ClientCardCommandNeedsTheClientsWindow)
{
    // Contract 103 had no programme, so it gets one with client 50 attached; moving to 103 then
    // fills the clients grid, whose key is the client's PER_NO.
    AddProgramme(404, 103, "П-4");
    Exec("insert into ATTACHMENTS (ATT_NO, ATT_ENC_NO, ATT_PER_NO) values (1, 404, 50)");
    TContractsForm form;
    form.RefreshAll();
    ASSERT_TRUE(form.ConG->Query().Locate(QStringLiteral("CNT_NO"), 103));
    EXPECT_EQ(Keys(form.AttG->Query(), "PER_NO"), (QList<double>{50}));
    EXPECT_FALSE(form.UpdatePatientBtnClick());
    EXPECT_EQ(Dialogs_.ShownTexts(), QStringList{GetMes(1507)});
    EXPECT_EQ(Runner.Shown(), 0);
    // The messages of the contracts windows have texts of their own, not bare numbers.
    for (const int no : {1499, 1507})
        EXPECT_FALSE(GetMes(no).contains(QStringLiteral("Mes("))) << no;
}

// TEST_P bodies do not run until the suite is instantiated; the macro does it for the suite named
// here.
KV_INSTANTIATE_ENGINES(ContractsListTest);
