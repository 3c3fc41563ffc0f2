// The service programmes page: programmes with their editor, their services and their clients,
// and the client picker that attaches clients while it stays open.
#include "ContractsFixture.h"

#include "clients/orgs/OrgsForms.h"
#include "clients/list/PatSel.h"
#include "contracts/EditorParts.h"
#include "contracts/Enclosure.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QTableView>

using QB = QMessageBox::StandardButton;

// Drives the contracts browser form through its button handlers against a seeded database, then
// checks what the grids show and what the tables hold. The seeding puts two programmes under one
// contract and gives them the same service and the same client, so a change to one programme can
// be checked against the other. The handlers act on the current rows, so a test that needs
// programme 401 calls Open first. Answers to questions and scripts for modal forms are queued
// before the click that opens them, and the messages shown are read back afterwards.
class ProgrammesTest : public TContractsTest
{
protected:
    void SetUp() override
    {
        TContractsTest::SetUp();
        // A fatal failure inside the base SetUp leaves just that function, so the seeding has to
        // be stopped here by hand.
        if (HasFailure())
            return;
        AddContract(101, "Д-1", 5);
        AddContract(102, "Д-2");
        AddProgramme(401, 101, "П-1");
        AddProgramme(402, 101, "П-2");
        Exec("insert into JOBENC (JBE_ENC_NO, JBE_JOB_NO) values (401, 11), (402, 11)");
        Exec("insert into ATTACHMENTS (ATT_NO, ATT_ENC_NO, ATT_PER_NO) values (1, 401, 51), "
             "(2, 402, 51)");
    }
    // The browser on contract 101 and programme 401.
    void Open(TContractsForm& form)
    {
        // The grids are filled before anything is located, and the contract is chosen before the
        // programme that belongs to it. A failed ASSERT here returns from Open alone; the calling
        // test still goes on.
        form.RefreshAll();
        ASSERT_TRUE(form.ConG->Query().Locate(QStringLiteral("CNT_NO"), 101));
        ASSERT_TRUE(form.EncG->Query().Locate(QStringLiteral("ENC_NO"), 401));
    }
    // Selects the rows of the keys as the user would with Ctrl+click.
    static void SelectRows(TOrgGrid* grid, const QList<double>& keys)
    {
        // A key's position in the query is used as its row in the view, so both must be in the
        // same order. The Rows flag widens the one index in column 0 to the whole row, and Select
        // adds to the earlier picks. A key the grid does not hold is passed over silently.
        const QList<double> all = Keys(grid->Query(), grid->KeyField.toLatin1().constData());
        grid->View->clearSelection();
        for (int row = 0; row < all.size(); ++row)
            if (keys.contains(all[row]))
                grid->View->selectionModel()->select(grid->View->model()->index(row, 0),
                                                     QItemSelectionModel::Select |
                                                         QItemSelectionModel::Rows);
    }
    static TServiceSetRow Row(const char* name, double job)
    {
        TServiceSetRow r;
        r.Name = QString::fromUtf8(name);
        r.JobNo = job;
        return r;
    }
};

TEST_P(ProgrammesTest, WithoutContractsNoProgrammeCanBeInserted)
{
    Exec("delete from CONTRACTS");
    TContractsForm form;
    form.RefreshAll();
    EXPECT_FALSE(form.InsEncBtnClick());
    EXPECT_EQ(Dialogs_.ShownTexts(), QStringList{NoContractsText});
    // The refusal comes before the programme form is opened, not from inside it.
    EXPECT_EQ(Runner.Shown(), 0);
    // Nor services or clients without a programme (the programmes go with their rows).
    Exec("delete from JOBENC");
    Exec("delete from ATTACHMENTS");
    Exec("delete from ENCLOSURES");
    form.RefreshAll();
    EXPECT_EQ(form.InsJobBtnClick(), 0);
    EXPECT_EQ(form.InsPatBtnClick(), nullptr);
    // mid(1) skips the contracts message from the first half; the two left are one from the
    // services button and one from the clients button.
    EXPECT_EQ(Dialogs_.ShownTexts().mid(1), QStringList(2, NoProgrammesText));
}

TEST_P(ProgrammesTest, NewProgrammeBelongsToTheCurrentContractAndNeedsItsDatesAndTariff)
{
    TContractsForm form;
    Open(form);
    TScriptedPickers pickers;
    // The picker hands back tariff 2 while the contract has tariff 1, so the stored 2 checked
    // below can be told from the contract's own.
    pickers.QueueOk(
        {{QStringLiteral("TRF_NO"), 2}, {QStringLiteral("TRF_NAME"), QStringLiteral("ДМС")}});
    double key = 0;
    // The script runs while InsEncBtnClick is still inside the modal form, so the key is captured
    // by reference for use after the click returns.
    Runner.Queue([&](QDialog* d) {
        auto* enc = static_cast<TEnclosureForm*>(d);
        key = enc->IdE->text().toDouble();
        // The number starts out as the key. The cast matters because QString::number on a double
        // keeps six significant digits: 1234567 would become 1.23457e+06.
        EXPECT_EQ(enc->NumberE->text(), QString::number(qint64(key)));
        EXPECT_EQ(enc->CntNumberE->text(), QStringLiteral("Д-1"));
        EXPECT_EQ(enc->PmtE->text(), QStringLiteral("Безнал"));
        EXPECT_EQ(enc->DateE->text(), ServerNow().date().toString(QStringLiteral("dd.MM.yyyy")));
        EXPECT_TRUE(enc->OKBtn->isEnabled());
        PressOk(d); // no dates, no tariff
        EXPECT_TRUE(d->isVisible());
        for (QLineEdit* e : {enc->FromE, enc->ToE}) {
            e->setText(e == enc->FromE ? QStringLiteral("01.01.2027")
                                       : QStringLiteral("31.12.2027"));
            // setText does not emit textEdited, which Qt reserves for typing by the user, so it is
            // emitted by hand.
            Q_EMIT e->textEdited(e->text());
        }
        PressOk(d); // still no tariff
        EXPECT_TRUE(d->isVisible());
        enc->TrfSelBtnClick();
        EXPECT_EQ(enc->TrfE->text(), QStringLiteral("ДМС"));
        PressOk(d);
        return 0;
    });
    EXPECT_TRUE(form.InsEncBtnClick());
    // Two refused presses of OK give two messages; the third press, with dates and tariff filled,
    // adds none.
    EXPECT_EQ(Dialogs_.ShownTexts(), QStringList(2, FillUnderlinedText));
    // The script never touches the payment kind, so 120 is what the new form came with.
    EXPECT_EQ(Count("select count(*) from ENCLOSURES where ENC_NO = :K and ENC_CNT_NO = 101 and "
                    "ENC_PMT_NO = 120 and ENC_TRF_NO = 2 and ENC_FROM_DATE is not null",
                    {{QStringLiteral("K"), key}}),
              1);
    EXPECT_EQ(form.EncG->CurrentKey(), key);

    // Opened to look only (as the client card does), its OK is disabled.
    EncViewOnly = true;
    // The flag is global and is set before the form is constructed. The check is an EXPECT, so
    // even when it fails the flag is reset and does not leak into later tests.
    TEnclosureForm view;
    EXPECT_FALSE(view.OKBtn->isEnabled());
    EncViewOnly = false;
}

TEST_P(ProgrammesTest, DeletingAProgrammeRemovesItsLinksOnly)
{
    TContractsForm form;
    Open(form);
    Dialogs_.QueueAnswer(QB::No);
    EXPECT_FALSE(form.DelEncBtnClick());
    EXPECT_EQ(Count("select count(*) from ENCLOSURES"), 2);
    Dialogs_.QueueAnswer(QB::Yes);
    EXPECT_TRUE(form.DelEncBtnClick());
    EXPECT_EQ(Count("select count(*) from ENCLOSURES where ENC_NO = 401"), 0);
    EXPECT_EQ(Count("select count(*) from ATTACHMENTS where ATT_ENC_NO = 401"), 0);
    EXPECT_EQ(Count("select count(*) from JOBENC where JBE_ENC_NO = 401"), 0);
    // The other programme's links, the clients and the services stay.
    EXPECT_EQ(Count("select count(*) from ATTACHMENTS where ATT_ENC_NO = 402"), 1);
    EXPECT_EQ(Count("select count(*) from JOBENC where JBE_ENC_NO = 402"), 1);
    EXPECT_EQ(Count("select count(*) from PERSONS where PER_NO = 51"), 1);
    EXPECT_EQ(Count("select count(*) from JOBS where JOB_NO = 11"), 1);
    EXPECT_EQ(Keys(form.EncG->Query(), "ENC_NO"), (QList<double>{402}));
    // The removal touches several tables; no transaction may be left open after it.
    EXPECT_FALSE(MainDatabase()->InTransaction());
}

TEST_P(ProgrammesTest, ServicesAlreadyInTheProgrammeAreReportedAndTheOthersAdded)
{
    TContractsForm form;
    Open(form);
    EXPECT_EQ(Keys(form.JobG->Query(), "JOB_NO"), (QList<double>{11}));
    // Service 11 is already in programme 401 and is reported, 12 and 13 are added, and the row
    // with service number 0 is passed over without a message. Hence the result 2 below.
    SetAnswers << QList<TServiceSetRow>{Row("Осмотр", 11), Row("Массаж", 12), Row("Анализ", 13),
                                        Row("Без услуги", 0)};
    EXPECT_EQ(form.InsJobBtnClick(), 2);
    // value(0) yields a default request if none was made, so the check fails instead of reading
    // past the end.
    EXPECT_EQ(SetRequests.value(0).TariffNo, 1); // the contract's tariff
    EXPECT_EQ(Dialogs_.ShownTexts(),
              QStringList{QStringLiteral(
                  "Услуга <Осмотр> в программе обслуживания <П-1> уже существует.")});
    EXPECT_EQ(Keys(form.JobG->Query(), "JOB_NO"), (QList<double>{11, 12, 13}));
    // Counted in the table as well, one seeded link plus two new ones, since the grid can hide
    // rows by its filters.
    EXPECT_EQ(Count("select count(*) from JOBENC where JBE_ENC_NO = 401"), 3);

    // Expired services are listed only on demand; by group, only the group's.
    Exec("update JOBS set JOB_VALID = :D where JOB_NO = 13",
         {{QStringLiteral("D"), QDateTime(QDate(2020, 1, 1), QTime(0, 0))}});
    form.RefreshJob();
    EXPECT_EQ(Keys(form.JobG->Query(), "JOB_NO"), (QList<double>{11, 12}));
    // Toggling the box reloads the list by itself, with no RefreshJob call.
    form.JobValidCB->setChecked(false);
    EXPECT_EQ(Keys(form.JobG->Query(), "JOB_NO"), (QList<double>{11, 12, 13}));
    form.JobByGroupCB->setChecked(true); // no service group at all: nothing
    EXPECT_TRUE(Keys(form.JobG->Query(), "JOB_NO").isEmpty());
    Exec("insert into JOBLISTS (JLI_NO, JLI_CODE, JLI_NAME) values (70, 'Г', 'Группа')");
    Exec("insert into JOBLIS (JIL_JLI_NO, JIL_JOB_NO) values (70, 12)");
    // Reloading the groups makes the new one current, and the service list follows it.
    form.RefreshJli();
    EXPECT_EQ(Keys(form.JobG->Query(), "JOB_NO"), (QList<double>{12}));
    // The validity box is still off, so the expired service 13 is listed again and can be selected
    // below.
    form.JobByGroupCB->setChecked(false);

    // Removing: a selection is needed, then the question.
    Dialogs_.Clear();
    // Clearing the selection leaves the current row in place, so this shows that a current row
    // alone is not enough to remove a service.
    form.JobG->View->clearSelection();
    EXPECT_FALSE(form.JobDelBtnClick());
    EXPECT_TRUE(
        Dialogs_.ShownTexts().value(0).startsWith(QStringLiteral("Не выделено ни одной услуги")));
    SelectRows(form.JobG, {12, 13});
    Dialogs_.QueueAnswer(QB::Yes);
    EXPECT_TRUE(form.JobDelBtnClick());
    EXPECT_EQ(Dialogs_.ShownTexts().last(),
              QStringLiteral("Исключить выделенные услуги из программы обслуживания <П-1> ?"));
    EXPECT_EQ(Keys(form.JobG->Query(), "JOB_NO"), (QList<double>{11}));
    EXPECT_EQ(Count("select count(*) from JOBENC where JBE_ENC_NO = 402"), 1);
}

TEST_P(ProgrammesTest, ThePickerAttachesEachClickedClientOnceToTheProgrammeCurrentThen)
{
    TContractsForm form;
    Open(form);
    // The picker is modeless: the call returns at once and the test goes on with both windows
    // open.
    TPatSelForm* picker = form.InsPatBtnClick();
    ASSERT_NE(picker, nullptr);
    EXPECT_FALSE(picker->isModal());
    EXPECT_TRUE(picker->windowFlags() & Qt::WindowStaysOnTopHint);
    picker->SearchE->setText(QStringLiteral("Иванов"));
    ASSERT_TRUE(picker->TabQuery().Locate(QStringLiteral("PER_NO"), 50));
    EXPECT_TRUE(picker->RowClicked());
    EXPECT_TRUE(picker->isVisible()); // it stays open for the next client
    // Two tariffs are at play: the membership gets 2, while the client's own record, checked
    // below, gets the contract's 1.
    EXPECT_EQ(Count("select count(*) from ATTACHMENTS where ATT_ENC_NO = 401 and ATT_PER_NO = 50 "
                    "and ATT_TRF_NO = 2 and ATT_PMT_NO = 120"),
              1);
    // The contract is written onto the client.
    EXPECT_EQ(Str("select PER_CONTRACT_NO from PERSONS where PER_NO = 50"), QStringLiteral("Д-1"));
    // 5 is the value contract 101 was seeded with.
    EXPECT_EQ(Number("select PER_ORG_NO from PERSONS where PER_NO = 50"), 5);
    EXPECT_EQ(Number("select PER_TRF_NO from PERSONS where PER_NO = 50"), 1);
    EXPECT_EQ(Keys(form.AttG->Query(), "PER_NO"), (QList<double>{50, 51}));
    EXPECT_EQ(form.AttG->CurrentKey(), 50);

    // A second click on the same client is refused and writes nothing.
    EXPECT_FALSE(picker->RowClicked());
    EXPECT_EQ(Dialogs_.ShownTexts(),
              QStringList{QStringLiteral(
                  "Персона <Иванов Иван> в программе обслуживания <П-1> уже существует.")});
    EXPECT_EQ(Count("select count(*) from ATTACHMENTS where ATT_PER_NO = 50"), 1);

    // The browser moved meanwhile: the next click goes to the programme current now.
    ASSERT_TRUE(form.EncG->Query().Locate(QStringLiteral("ENC_NO"), 402));
    // The picker still stands on client 50. The programme is looked up at the click, not when the
    // picker was opened, and the duplicate check is per programme, so membership in 401 does not
    // block 402.
    EXPECT_TRUE(picker->RowClicked());
    EXPECT_EQ(Count("select count(*) from ATTACHMENTS where ATT_ENC_NO = 402 and ATT_PER_NO = "
                    "50"),
              1);
    picker->close();
}

TEST_P(ProgrammesTest, ClientsAreRemovedByTheirSelectionAndTheirMembershipIsEdited)
{
    // Added before Open so that the first load of the grid already holds client 52.
    Exec("insert into ATTACHMENTS (ATT_NO, ATT_ENC_NO, ATT_PER_NO) values (3, 401, 52)");
    TContractsForm form;
    Open(form);
    EXPECT_EQ(Keys(form.AttG->Query(), "PER_NO"), (QList<double>{51, 52}));

    // An unchanged membership is not written; a changed one is.
    ASSERT_TRUE(form.AttG->Query().Locate(QStringLiteral("PER_NO"), 52));
    Runner.Queue([](QDialog* d) {
        auto* att = static_cast<TAttachmentForm*>(d);
        EXPECT_EQ(att->PerE->text(), QStringLiteral("Сидоров Сидор"));
        EXPECT_EQ(att->EncNumberE->text(), QStringLiteral("П-1"));
        EXPECT_EQ(att->CntNumberE->text(), QStringLiteral("Д-1"));
        PressOk(d);
        return 0;
    });
    // OK without an edit returns false, so true from this handler means that something was
    // written.
    EXPECT_FALSE(form.UpdPatBtnClick());
    Runner.Queue([](QDialog* d) {
        auto* att = static_cast<TAttachmentForm*>(d);
        att->PolicyE->setText(QStringLiteral("ПОЛИС-7"));
        Q_EMIT att->PolicyE->textEdited(att->PolicyE->text());
        PressOk(d);
        return 0;
    });
    EXPECT_TRUE(form.UpdPatBtnClick());
    // The policy is kept on the membership row, here number 3.
    EXPECT_EQ(Str("select ATT_POLICY from ATTACHMENTS where ATT_NO = 3"),
              QStringLiteral("ПОЛИС-7"));

    // The edits above showed no messages, so the refusal is the first one in the list.
    form.AttG->View->clearSelection();
    EXPECT_FALSE(form.DelPatBtnClick());
    EXPECT_TRUE(
        Dialogs_.ShownTexts().value(0).startsWith(QStringLiteral("Не выделено ни одной записи")));
    SelectRows(form.AttG, {51, 52});
    Dialogs_.QueueAnswer(QB::Yes);
    EXPECT_TRUE(form.DelPatBtnClick());
    EXPECT_EQ(Dialogs_.ShownTexts().last(),
              QStringLiteral("Исключить выделенных клиентов из программы обслуживания <П-1> ?"));
    EXPECT_TRUE(Keys(form.AttG->Query(), "PER_NO").isEmpty());
    // Client 51 is in both programmes; the link to 402 has to survive.
    EXPECT_EQ(Count("select count(*) from ATTACHMENTS where ATT_ENC_NO = 402"), 1);
}

TEST_P(ProgrammesTest, ExaminationModeAddsEachClientOnceAndOffersOnlyExit)
{
    Exec("insert into LABLISTS (LLI_NO, LLI_NAME) values (80, 'Диспансеризация')");
    TPatSelForm picker;
    // The mode and both callbacks are set before the picker is shown, as there is no browser form
    // here to supply them.
    picker.PickMode = TPatPickMode::Examination;
    double located = 0;
    // Fills in the current examination; returning true tells the picker there is one.
    picker.CurrentExam = [](TPatSelExam& exam) {
        exam.LliNo = 80;
        exam.LliName = QStringLiteral("Диспансеризация");
        return true;
    };
    picker.Attached = [&](double, double key) { located = key; };
    picker.show();
    EXPECT_TRUE(picker.ExitBtn->isVisible());
    EXPECT_FALSE(picker.OKBtn->isVisible());
    picker.SearchE->setText(QStringLiteral("Петров"));
    ASSERT_FALSE(picker.TabQuery().IsEmpty());
    EXPECT_TRUE(picker.RowClicked());
    // The key passed to Attached must be that of the new row, so a listener can find it. The query
    // also proves that the click took client 51.
    EXPECT_EQ(Number("select LAB_NO from LABORATORY where LAB_PAT_NO = 51 and LAB_LLI_NO = 80"),
              located);
    EXPECT_FALSE(picker.RowClicked());
    EXPECT_EQ(Dialogs_.ShownTexts(),
              QStringList{QStringLiteral(
                  "Персона <Петров Петр> в обследовании <Диспансеризация> уже существует.")});
    // Counted over the whole table, so the refused second click is shown to have added nothing.
    EXPECT_EQ(Count("select count(*) from LABORATORY"), 1);
    picker.ExitBtn->click();
    EXPECT_FALSE(picker.isVisible());
}

// TEST_P bodies run only once the suite is instantiated with parameters.
KV_INSTANTIATE_ENGINES(ProgrammesTest);
