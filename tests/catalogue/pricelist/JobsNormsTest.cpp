// Norms of the price-list window: copying the consumption norms of one item to another, and the
// salary deduction norms kept one by one and for one salary group over the selected items.

#include "JobsFixture.h"
#include "TestUi.h"
#include "catalogue/pricelist/JobSals.h"
#include "catalogue/pricelist/JobsForm.h"
#include "catalogue/pricelist/JobsSalary.h"
#include "catalogue/pricelist/JobsTools.h"
#include "core/shell/UserRights.h"
#include "core/ui/ModalRunner.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>

namespace {

// Exercises consumption norms and salary norms both through the free functions and through the
// price-list window. SetUp leaves one item with two material norms, another with none, and three
// specialist groups whose percentages and coefficients reappear in the checks. Commands that open
// dialogs are driven by scripts queued in Runner and by message-box answers queued in Dialogs_,
// both queued before the command is called. Results are then compared in the window's own queries
// and captions and in rows read back by SQL, so a window that is not refreshed shows up as well as
// a wrong write.
class JobsNormsTest : public TJobsTest
{
protected:
    void SetUp() override
    {
        TJobsTest::SetUp();
        // A fatal assertion in the base SetUp only leaves that function, so without this check the
        // seeding would go on over a fixture that failed to start.
        if (HasFatalFailure())
            return;
        Filling = AddJob(QStringLiteral("0101"), QStringLiteral("Пломба"), JobKind::Service,
                         {{1, 1500, 100}});
        Crown = AddJob(QStringLiteral("0102"), QStringLiteral("Коронка"), JobKind::Service,
                       {{1, 9000, 100}});
        Exec("insert into UNITS (UNIT_NO, UNIT_DENOTE) values (1, 'г'), (2, 'шт')");
        Exec("insert into STUFF (STUFF_NO, STUFF_NAME, STUFF_PRICE, STUFF_UNIT_NO) values "
             "(1, 'Композит', 12.5, 1), (2, 'Адгезив', 4, 2)");
        // Material cost of these norms is 2 × 12.5 for the first and 0.5 × 4 for the second, 27
        // together.
        Exec("insert into JOBSTF (JOBSTF_NO, JOB_MAS_NO, STF_DET_NO, STF_QNT) values "
             "(1, :J, 1, 2), (2, :J, 2, 0.5)",
             {{QStringLiteral("J"), Filling}});
        // JOB_PRICE is separate from the tariff price of 9000 given above; the total cost is built
        // on this 100.
        Exec("update JOBS set JOB_PRICE = 100 where JOB_NO = :J", {{QStringLiteral("J"), Crown}});
        // Groups 1 and 2 have type 1 and can be offered for salary norms; group 3 has type 2, so
        // that a picker offering it would be noticed.
        Exec("insert into PERLISTS (PLI_NO, PLI_CODE, PLI_NAME, PLI_TYPE, PLI_PERC_DOC, "
             "PLI_PERC_MED, PLI_KS, PLI_KP) values (1, '01', 'Врачи', 1, 20, 5, 0.9, 0.95), "
             "(2, '02', 'Ассистенты', 1, 10, 2, 1, 1), (3, '03', 'Не зарплатная', 2, 0, 0, 1, 1)");
    }
    // Returns void because ASSERT_TRUE requires it. A failed Locate ends this helper only, and the
    // calling test carries on with the failure recorded.
    void OpenOn(TJobsForm& form, qint64 job)
    {
        // The tariff is looked up by the number stored with the entry, not by its position in the
        // list, and is chosen before the window is shown.
        form.TarCB->setCurrentIndex(form.TarCB->findData(1));
        form.show();
        ASSERT_TRUE(form.TabQuery->Locate(QStringLiteral("JOB_NO"), job));
    }
    // A script that picks the salary group `pli` in "Выбор группы специалистов".
    static TScriptedModalRunner::TScript PickGroup(qint64 pli)
    {
        // Captures by value because the script runs later, when the dialog opens and PickGroup has
        // long returned. Both returns are cast so that the lambda yields an int.
        return [pli](QDialog* d) {
            auto* sel = qobject_cast<TPerListSelForm*>(d);
            EXPECT_NE(sel, nullptr);
            // A dialog of another type or a group that is not offered ends in Rejected, so the
            // caller sees a cancelled choice instead of a null dereference.
            if (!sel || !sel->Query->Locate(QStringLiteral("PLI_NO"), pli))
                return int(QDialog::Rejected);
            return int(QDialog::Accepted);
        };
    }
    qint64 Filling = 0, Crown = 0;
    TScriptedModalRunner Runner;
};

TEST_P(JobsNormsTest, CopiedNormsJoinTheTargetAndItsCountAndCostFollow)
{
    // The result is the number of norms copied, here both norms of the source.
    EXPECT_EQ(CopyJobNorms(*Db(), Filling, Crown), 2);
    const QVariantMap crown{{QStringLiteral("J"), Crown}};
    EXPECT_EQ(Count("select COUNT(*) from JOBSTF where JOB_MAS_NO = :J", crown), 2);
    EXPECT_EQ(Count("select JOB_MATS_COUNT from JOBS where JOB_NO = :J", crown), 2);
    // 2 × 12.5 + 0.5 × 4 = 27, and the work's own 100 on top.
    EXPECT_DOUBLE_EQ(
        SelectFloat(QStringLiteral("select JOB_STFS_PRICE from JOBS where JOB_NO = :J"), crown),
        27);
    EXPECT_DOUBLE_EQ(
        SelectFloat(QStringLiteral("select JOB_TOTAL_PRICE from JOBS where JOB_NO = :J"), crown),
        127);
    // Onto itself: refused, nothing doubled.
    EXPECT_EQ(CopyJobNorms(*Db(), Filling, Filling), -1);
    // A copy onto itself that was carried out would leave four rows here.
    EXPECT_EQ(Count("select COUNT(*) from JOBSTF where JOB_MAS_NO = :J",
                    {{QStringLiteral("J"), Filling}}),
              2);
}

TEST_P(JobsNormsTest, WindowCopiesTheNormsOfTheTakenItemOnlyWhileTheButtonIsPressed)
{
    TJobsForm form;
    OpenOn(form, Filling);
    EXPECT_EQ(form.TabJsfQuery->RecordCount(), 2);
    form.TakeNormsBtn->click(); // pressed: Пломба remembered
    ASSERT_TRUE(form.TabQuery->Locate(QStringLiteral("JOB_NO"), Crown));
    // The norms query follows the current item, so moving to the second item shows its empty list
    // while the pressed button still remembers the first.
    EXPECT_EQ(form.TabJsfQuery->RecordCount(), 0);

    Dialogs_.QueueAnswer(QMessageBox::Cancel);
    form.CopyNorms();
    // Beeps add up over the test: one for the cancelled copy here, none for the confirmed one, and
    // one more after the button is released.
    EXPECT_EQ(Dialogs_.Beeps(), 1);
    EXPECT_EQ(Dialogs_.ShownTexts().last(),
              QStringLiteral("Скопировать в услугу <Коронка> нормы расхода услуги <Пломба>?"));

    Dialogs_.QueueAnswer(QMessageBox::Ok);
    form.CopyNorms();
    EXPECT_EQ(form.TabJsfQuery->RecordCount(), 2);
    EXPECT_EQ(form.TabQuery->FieldByName(QStringLiteral("JOB_MATS_COUNT")).AsInteger(), 2);
    SaveShot(form, "prices2-norms");

    form.TakeNormsBtn->click(); // released: the copy only beeps
    form.CopyNorms();
    EXPECT_EQ(Dialogs_.Beeps(), 2);
    // Two seeded norms plus the two from the single confirmed copy; the cancelled and the released
    // attempts added nothing.
    EXPECT_EQ(Count("select COUNT(*) from JOBSTF"), 4);
}

TEST_P(JobsNormsTest, NormEditorTakesTheGroupsDefaultsAndTheGroupsRunOut)
{
    TJobsForm form;
    OpenOn(form, Crown);
    // A new norm with Врачи and its defaults.
    Runner.Queue([](QDialog* d) {
        // The first OK must be refused for want of a group. PliBtnClick then opens the picker
        // inside this script, which takes the next queued script, so the editor's script has to be
        // queued before PickGroup.
        auto* f = qobject_cast<TJslForm*>(d);
        SaveShot(*f, "prices2-salary-norm-editor");
        EXPECT_EQ(f->JobE->text(), QStringLiteral("Коронка"));
        f->OKBtnClick(); // no group yet
        f->PliBtnClick();
        f->OKBtnClick();
        return f->result();
    });
    Runner.Queue(PickGroup(1));
    // Yes accepts the group's own values; the stored record below must therefore show 20, 5, 0.9
    // and 0.95 without anything being typed.
    Dialogs_.QueueAnswer(QMessageBox::Yes);
    form.InsertJsl();
    EXPECT_TRUE(
        Dialogs_.ShownTexts().first().startsWith(QStringLiteral("Введите все подчеркнутые")));
    EXPECT_EQ(form.JslCaptionL->text(), QStringLiteral("Отчисления на зарплату - 1"));
    // The number comes from the window's current row, so this also requires the window to stand on
    // the new norm after the insert.
    const TJslRecord stored =
        ReadSalaryNorm(*Db(), form.TabJslQuery->FieldByName(QStringLiteral("JSL_NO")).AsLargeInt());
    EXPECT_EQ(stored.JobNo, Crown);
    EXPECT_EQ(stored.TrfNo, 1);
    EXPECT_DOUBLE_EQ(stored.PercDoc, 20);
    EXPECT_DOUBLE_EQ(stored.PercMed, 5);
    EXPECT_DOUBLE_EQ(stored.Ks, 0.9);
    EXPECT_DOUBLE_EQ(stored.Kp, 0.95);

    // The second salary group; then the picker has nothing left to offer.
    Runner.Queue([](QDialog* d) {
        auto* f = qobject_cast<TJslForm*>(d);
        f->PliBtnClick();
        // Typed with a decimal comma and read back as 12.5. The defaults were declined, so the
        // typed percent is what gets stored.
        f->PercE[0]->setText(QStringLiteral("12,5"));
        f->OKBtnClick();
        return f->result();
    });
    Runner.Queue(PickGroup(2));
    Dialogs_.QueueAnswer(QMessageBox::No);
    form.InsertJsl();
    EXPECT_DOUBLE_EQ(SelectFloat(QStringLiteral("select JSL_PERC_DOC from JOBSALS where "
                                                "JSL_PLI_NO = 2")),
                     12.5);
    // Drops the texts of the earlier steps, so that exactly one message can be counted below.
    Dialogs_.Clear();
    // Groups 1 and 2 are used up and group 3 is not a salary group. No picker script is queued,
    // because a message must appear in place of the picker.
    Runner.Queue([](QDialog* d) {
        qobject_cast<TJslForm*>(d)->PliBtnClick();
        return int(QDialog::Rejected);
    });
    form.InsertJsl();
    ASSERT_EQ(Dialogs_.ShownTexts().size(), 1);
    EXPECT_TRUE(Dialogs_.ShownTexts()[0].endsWith(QStringLiteral("исчерпан.")));
    EXPECT_TRUE(Runner.AllUsed());

    // Deleted after the question.
    Dialogs_.QueueAnswer(QMessageBox::Yes);
    form.DeleteJsl();
    EXPECT_EQ(Count("select COUNT(*) from JOBSALS"), 1);
    EXPECT_EQ(form.JslCaptionL->text(), QStringLiteral("Отчисления на зарплату - 1"));
    form.BottomTabs->setCurrentIndex(1);
    SaveShot(form, "prices2-salary-tab");
}

TEST_P(JobsNormsTest, EditorStoresOnlyAChangeAndNeverASecondNormOfTheSameGroup)
{
    // The leading 0 marks a new norm; then come item, tariff and group. StoreSalaryNorm fills in
    // the number, which the last query of this test relies on.
    TJslRecord doctors{0, Crown, 1, 1, 20, 5, 0, 0, 0.9, 0.95};
    StoreSalaryNorm(*Db(), doctors);
    TJslRecord other{0, Crown, 2, 1, 1, 1, 0, 0, 1, 1};
    StoreSalaryNorm(*Db(), other); // the same group in tariff 2
    // Moving the second norm into tariff 1 would give the item two norms of Врачи there.
    other.TrfNo = 1;
    // The clash is found by item, tariff and group together: the same group was accepted while it
    // stood in tariff 2.
    EXPECT_FALSE(SalaryNormRefusal(*Db(), other).isEmpty());
    EXPECT_TRUE(SalaryNormRefusal(*Db(), doctors).isEmpty()); // itself does not count

    TJslForm form(doctors, QStringLiteral("Коронка"));
    form.OKBtnClick(); // nothing changed: closes without a write
    EXPECT_EQ(form.result(), QDialog::Rejected);
    form.KsE->setText(QStringLiteral("x"));
    // Marks the form as edited, so that OK does not take the no-change exit of the first click and
    // has to judge the text.
    form.Changed = true;
    form.OKBtnClick();
    EXPECT_NE(form.result(), QDialog::Accepted);
    // The coefficient keeps its 0.9, which shows that the unreadable text was neither stored nor
    // turned into a zero.
    EXPECT_DOUBLE_EQ(SelectFloat(QStringLiteral("select JSL_KS from JOBSALS where JSL_NO = :N"),
                                 {{QStringLiteral("N"), doctors.No}}),
                     0.9);
}

TEST_P(JobsNormsTest, OneGroupForTheSelectionSkipsItemsThatHaveItAndDeletesIt)
{
    // This item already has the group in tariff 1, with a percent of 30 that differs from both the
    // default 20 and the typed 25, so an overwrite would be visible.
    TJslRecord existing{0, Filling, 1, 1, 30, 0, 0, 0, 1, 1};
    StoreSalaryNorm(*Db(), existing);
    TJobsForm form;
    OpenOn(form, Crown);
    form.JobsGrid->selectAll();
    Runner.Queue([](QDialog* d) {
        auto* f = qobject_cast<TCalcJslForm*>(d);
        f->RunBtnClick(); // no group yet
        f->PliBtnClick();
        SaveShot(*f, "prices2-salary-one-group");
        EXPECT_EQ(f->DocE->text(), QStringLiteral("20"));
        f->DocE->setText(QStringLiteral("25"));
        f->RunBtnClick();
        return int(QDialog::Accepted);
    });
    Runner.Queue(PickGroup(1));
    // The first Yes is spent when the group is picked, which is why DocE holds 20 before the
    // script types 25.
    Dialogs_.QueueAnswer(QMessageBox::Yes);
    Dialogs_.QueueAnswer(QMessageBox::Yes);
    form.CreateSalaryForGroup();
    EXPECT_EQ(Dialogs_.ShownTexts().first(),
              QStringLiteral("Пожалуйста, укажите зарплатную группу и тариф."));
    // Пломба keeps its 30; Коронка gets the typed 25.
    EXPECT_DOUBLE_EQ(SelectFloat(QStringLiteral("select JSL_PERC_DOC from JOBSALS where "
                                                "JSL_JOB_NO = :J"),
                                 {{QStringLiteral("J"), Filling}}),
                     30);
    EXPECT_DOUBLE_EQ(SelectFloat(QStringLiteral("select JSL_PERC_DOC from JOBSALS where "
                                                "JSL_JOB_NO = :J"),
                                 {{QStringLiteral("J"), Crown}}),
                     25);

    Runner.Queue([](QDialog* d) {
        auto* f = qobject_cast<TCalcJslForm*>(d);
        // Creating and deleting share one dialog class; the object name tells which mode was
        // opened.
        EXPECT_EQ(f->objectName(), QStringLiteral("DelJslForm"));
        f->PliBtnClick();
        f->RunBtnClick();
        return int(QDialog::Accepted);
    });
    Runner.Queue(PickGroup(1));
    Dialogs_.QueueAnswer(QMessageBox::Yes);
    form.DeleteSalaryForGroup();
    // Deletion goes by group and not by who made the norm: the earlier norm with 30 disappears
    // together with the new one with 25.
    EXPECT_EQ(Count("select COUNT(*) from JOBSALS"), 0);
    EXPECT_TRUE(Runner.AllUsed());
}

TEST_P(JobsNormsTest, ReadOnlyPriceListOffersNoNormCommands)
{
    // Grants a single function number and denies the others, which puts the window into its
    // read-only state.
    SetUserFunctionChecker([](int f) { return f == 100045; });
    TJobsForm form;
    OpenOn(form, Filling);
    EXPECT_FALSE(form.TakeNormsBtn->isEnabled());
    EXPECT_FALSE(form.CopyNormsBtn->isEnabled());
    // isHidden asks about the bar's own flag. A check of isVisible would also pass merely because
    // the bar lies on a tab that is not current.
    EXPECT_TRUE(form.JslBar->isHidden());
    EXPECT_EQ(form.JslMenu, nullptr);
    form.ViewTabs->setCurrentIndex(1);
    EXPECT_TRUE(form.CardBar->isHidden());
    // The checker is set through a free function and outlives the form, so it is cleared here to
    // keep it from reaching later tests.
    SetUserFunctionChecker({});
}

TEST_P(JobsNormsTest, ReadOnlyRightRefusesTheWritesThemselves)
{
    // Must be created before the rights are narrowed, since InsertJobGroup is itself one of the
    // refused writes.
    const qint64 group = InsertJobGroup(*Db(), 0, QStringLiteral("01"), QStringLiteral("Группа"));
    // Row counts reveal inserts and deletes. The item's code and the group's name are added
    // because recoding or renaming would leave the counts unchanged.
    const auto snapshot = [this, group] {
        QStringList counts;
        for (const char* t : {"JOBS", "JOBPRICES", "JOBLISTS", "JOBLIS", "JOBSTF", "JOBSALS"})
            counts << QString::number(
                SelectInt(QStringLiteral("select COUNT(*) from ") + QLatin1String(t)));
        return counts.join(u',') +
               Str("select JOB_DENOTE || JLI_NAME from JOBS, JOBLISTS where JOB_NO = :J and "
                   "JLI_NO = :G",
                   {{QStringLiteral("J"), Filling}, {QStringLiteral("G"), group}});
    };
    const QString before = snapshot();
    SetUserFunctionChecker([](int f) { return f == 100045; });
    TJslRecord norm{0, Crown, 1, 1, 20, 5, 0, 0, 1, 1};
    // Each entry calls a data function directly, without a window, so disabled buttons cannot be
    // what stops the write.
    const std::function<void()> writes[] = {
        [&] { CopyJobNorms(*Db(), Filling, Crown); },
        [&] { AddJobToGroup(*Db(), group, Crown); },
        [&] { InsertJobGroup(*Db(), 0, QStringLiteral("02"), QStringLiteral("Новая")); },
        [&] { UpdateJobGroup(*Db(), group, QStringLiteral("9"), QStringLiteral("Другая")); },
        [&] { SetJobGroupsDivision(*Db(), {group}, 5); },
        [&] { DeleteJobGroup(*Db(), group); },
        [&] { DeleteJobRows(*Db(), Filling); },
        [&] { RecodeJobs(*Db(), {Filling}, QStringLiteral("9"), 1); },
        [&] { HeaderFromGroup(*Db(), group, 1, 100); },
        [&] { DeleteTariffPrices(*Db(), 1); },
        [&] { StoreSalaryNorm(*Db(), norm); },
        [&] { CreateSalaryNormsAllGroups(*Db(), {Crown}, 1); },
    };
    int i = 0;
    for (const auto& write : writes)
        EXPECT_THROW(write(), EDatabaseError) << "write " << i++;
    SetUserFunctionChecker({});
    // Throwing is not enough: a function that wrote first and threw afterwards would be caught by
    // this comparison.
    EXPECT_EQ(snapshot(), before);
}

// TEST_P bodies do not run on their own; this line instantiates them for the database engines.
KV_INSTANTIATE_ENGINES(JobsNormsTest);

} // namespace
