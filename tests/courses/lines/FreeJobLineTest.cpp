// The line editor on lines of no course, as the services register opens it: a new line with the
// register's defaults, priced by its own tariff; Cancel; a stored line's quantity; refusals; and
// the register's "Вставить" and "Изменить" reaching the editor. The fixture's course stays open in
// the course module meanwhile and must not be touched.

#include "CoursesFixture.h"

#include "core/shell/ModuleNames.h"
#include "core/lib/Messages.h"
#include "core/shell/RecordOpeners.h"
#include "courses/lines/OrdJob.h"
#include "finance/services/OjbsData.h"
#include "finance/services/OjbsForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

// Each test queues a lambda on Runner and then calls OpenFreeJobLine or a register command. The
// lambda receives the dialog which that call opens, works its widgets and presses OK or Cancel, so
// the queueing has to come first. The checks after the call read the tables, where a free line is
// a row whose OJB_ORD_NO is null.
class FreeJobLineTest : public TCourseTest
{
protected:
    void TearDown() override
    {
        // The pending line lives outside the fixture object, so it is emptied here; otherwise the
        // defaults set by one test could fill a new line in the next.
        SetPendingOjbLine({});
        TCourseTest::TearDown();
    }
    // The cast is unchecked. It holds because the line editor is the only dialog the tests here
    // queue lambdas for.
    static TOrdJobForm* Form(QDialog* d) { return static_cast<TOrdJobForm*>(d); }
    // Writes a stored free line straight into the table, past the editor. OJB_ORD_NO is not in the
    // column list and stays null, which is what makes the line free. The caller must give a number
    // that is not taken yet, such as 9.
    void AddFreeLine(int no, double qnt)
    {
        Exec("insert into ORDJOB (OJB_NO, OJB_PAT_NO, OJB_JOB_NO, OJB_JOB_QNT, OJB_JOB_KO, "
             "OJB_JOB_PRC, OJB_TRF_NO, OJB_JOB_CUR_NO, OJB_CUR_RATE, OJB_DATE, OJB_CHECK) values "
             "(:No, 61, 201, :Qnt, 1, 1000, 1, 100, 1, :Date, 0)",
             {{QStringLiteral("No"), no},
              {QStringLiteral("Qnt"), qnt},
              {QStringLiteral("Date"), QDate(2026, 3, 3)}});
    }
    int FreeLines() { return Count("select COUNT(*) from ORDJOB where OJB_ORD_NO is null"); }
    TScriptedModalRunner Runner;
};

TEST_P(FreeJobLineTest, NewLineTakesTheRegistersDefaultsAndIsPricedByItsTariff)
{
    // The insert itself does not depend on this right: ServiceByCodeIsPricedByTheLinesOwnTariff
    // stores a line without it.
    Rights << CourseAudit::OjbInsert;
    // Service 202 costs 10 dollars at 90 in tariff 1: 900 in roubles, 10 in dollars.
    const struct
    {
        double CurNo;
        const char* Price;
        double Stored;
    } cases[] = {{100, "900", 900}, {101, "10", 10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.CurNo);
        // Clears the row of the previous pass, so the count of 1 below can only be this pass's.
        // The course's lines have an OJB_ORD_NO and are not hit.
        Exec("delete from ORDJOB where OJB_ORD_NO is null");
        // The values go by position: currency, doctor, client, service, diagnosis, object, tariff
        // and a text. Swapping two of them still compiles, and the query after the call is what
        // tells them apart.
        SetPendingOjbLine({c.CurNo, 62, 61, 202, 301, 11, 1, QString()});
        Runner.Queue([&c](QDialog* d) {
            TOrdJobForm* f = Form(d);
            EXPECT_EQ(f->windowTitle(),
                      QStringLiteral("Услуга | товар клиенту: Иванов Иван Иванович"));
            EXPECT_EQ(f->TrfE->text(), QStringLiteral("Основной"));
            EXPECT_EQ(f->JobNameE->text(), QStringLiteral("Пломба"));
            EXPECT_EQ(f->DiaNameE->text(), QStringLiteral("Кариес"));
            EXPECT_EQ(f->ObjCodeE->text(), QStringLiteral("11"));
            EXPECT_EQ(f->DocE[0]->text(), QStringLiteral("Петров Петр Петрович"));
            EXPECT_EQ(f->PrcE->text(), QLatin1String(c.Price));
            EXPECT_EQ(f->QntE->text(), QStringLiteral("1.00"));
            f->OKBtn->click();
            return 0;
        });
        ASSERT_TRUE(OpenFreeJobLine(0));
        // The price is stored in the line's own currency: 900 with currency 100, but 10 with
        // currency 101. OJB_NO > 4 asks for a key beyond those of the course's lines.
        EXPECT_EQ(Count("select COUNT(*) from ORDJOB where OJB_ORD_NO is null and OJB_NO > 4 and "
                        "OJB_PAT_NO = 61 and OJB_DOC_NO = 62 and OJB_JOB_NO = 202 and "
                        "OJB_DIA_NO = 301 and OJB_OBJ_NO = 11 and OJB_TRF_NO = 1 and "
                        "OJB_JOB_QNT = 1 and OJB_JOB_KO = 1 and OJB_CHECK = 0 and "
                        "OJB_JOB_CUR_NO = :Cur and OJB_JOB_PRC = :Prc and OJB_DATE = :Today",
                        {{QStringLiteral("Cur"), c.CurNo},
                         {QStringLiteral("Prc"), c.Stored},
                         {QStringLiteral("Today"), QDate::currentDate()}}),
                  1);
    }
    EXPECT_EQ(Count("select COUNT(*) from LOG where LOG_FUN_NO = 105030 and LOG_ACTION = 'I'"), 2);
    // The course open in the module is left as it was.
    EXPECT_EQ(Dm->OrdNo(), 500);
    EXPECT_EQ(Count("select COUNT(*) from ORDJOB where OJB_ORD_NO = 500"), 4);
}

TEST_P(FreeJobLineTest, ServiceByCodeIsPricedByTheLinesOwnTariff)
{
    // Service C has no price in tariff 1 (the open course's) but 300 in tariff 2.
    SetPendingOjbLine({100, 0, 61, 0, 0, 0, 2, QString()});
    Runner.Queue([](QDialog* d) {
        TOrdJobForm* f = Form(d);
        EXPECT_TRUE(f->JobCodeE->text().isEmpty());
        EXPECT_EQ(f->TrfE->text(), QStringLiteral("Льготный"));
        // Setting the text is enough to look the service up; the name and the price are checked
        // right after it, with no button pressed.
        f->JobCodeE->setText(QStringLiteral("C"));
        EXPECT_EQ(f->JobNameE->text(), QStringLiteral("Консультация"));
        EXPECT_EQ(f->PrcE->text(), QStringLiteral("300"));
        f->OKBtn->click();
        return 0;
    });
    ASSERT_TRUE(OpenFreeJobLine(0));
    EXPECT_EQ(Count("select COUNT(*) from ORDJOB where OJB_ORD_NO is null and OJB_JOB_NO = 203 "
                    "and OJB_JOB_PRC = 300 and OJB_TRF_NO = 2 and OJB_DOC_NO is null and "
                    "OJB_DIA_NO is null"),
              1);
}

TEST_P(FreeJobLineTest, CancelLeavesNoRow)
{
    SetPendingOjbLine({100, 62, 61, 201, 0, 0, 1, QString()});
    Runner.Queue([](QDialog* d) {
        // The quantity is raised first so that Cancel has a change to drop.
        Form(d)->QntUpBtn->click();
        Form(d)->CancelBtn->click();
        return 0;
    });
    EXPECT_FALSE(OpenFreeJobLine(0));
    // There is no condition on the course here, so a row left under any course or none would show.
    // The 4 are the course's own lines.
    EXPECT_EQ(Count("select COUNT(*) from ORDJOB"), 4);
}

TEST_P(FreeJobLineTest, StoredLineQuantityChangesAndCourseLinesAreRefused)
{
    AddFreeLine(9, 1);
    Rights << CourseAudit::OjbUpdate;
    Runner.Queue([](QDialog* d) {
        TOrdJobForm* f = Form(d);
        EXPECT_EQ(f->JobNameE->text(), QStringLiteral("Осмотр"));
        EXPECT_EQ(f->PrcE->text(), QStringLiteral("1000"));
        // The quantity goes from 1 to 2 and the total follows before OK: 1000 x 2 at coefficient 1
        // is 2000.00.
        f->QntUpBtn->click();
        EXPECT_EQ(f->TotalText(), QStringLiteral("2000.00"));
        f->OKBtn->click();
        return 0;
    });
    ASSERT_TRUE(OpenFreeJobLine(9));
    EXPECT_DOUBLE_EQ(Line(9, "OJB_JOB_QNT").toDouble(), 2);
    EXPECT_TRUE(Line(9, "OJB_ORD_NO").isNull());
    EXPECT_DOUBLE_EQ(Line(9, "OJB_JOB_PRC").toDouble(), 1000);
    EXPECT_EQ(Count("select COUNT(*) from LOG where LOG_FUN_NO = 105031"), 1);
    // A line of a course and a line that is gone open nothing.
    EXPECT_FALSE(OpenFreeJobLine(1));
    EXPECT_FALSE(OpenFreeJobLine(99));
    EXPECT_EQ(Runner.Shown(), 1);
    // One message for each refusal. ASSERT is used because the next line reads the first text by
    // index.
    ASSERT_EQ(Dialogs_.ShownTexts().size(), 2);
    EXPECT_EQ(Dialogs_.ShownTexts().at(0), TOjbsDM::EditRefusal({1, 500}));
    EXPECT_DOUBLE_EQ(Line(1, "OJB_JOB_QNT").toDouble(), 1);
}

TEST_P(FreeJobLineTest, RegistersInsertAndEditReachTheEditor)
{
    ASSERT_NO_FATAL_FAILURE(CreateTables({"POSPER", "JOBLIS", "JOBLISTS", "ORGANIZATIONS",
                                          "DIVINDEX", "JOBSALS", "RECEPTIONS", "PREFERENCES"}));
    // Registering returns the opener that was there before. It is kept so that the end of the test
    // can put it back, since the registration outlasts the test.
    const TRecordOpener previous = RegisterRecordOpener(RecordForm::OrdJob, nullptr);
    RegisterFreeJobLineOpener();
    SetUserFunctionChecker([](int right) { return right == 100000; }); // free lines shown
    {
        TOjbsForm f;
        // The form is a local variable, so it must not delete itself on closing.
        f.setAttribute(Qt::WA_DeleteOnClose, false);
        f.ByDateCB->setChecked(false);
        f.PatF.Key = QStringLiteral("61");
        f.PatF.Box->setChecked(true);
        f.ShowPage(TOjbPage::Detail);
        // findData gives -1 for a key that is not in the list, and setting index -1 would leave
        // the box with no tariff. The keys are looked up as doubles.
        ASSERT_GE(f.TrfBox->findData(1.0), 0);
        f.TrfBox->setCurrentIndex(f.TrfBox->findData(1.0));
        f.CurrencyDBC->setCurrentIndex(f.CurrencyDBC->findData(100.0));
        Runner.Queue([](QDialog* d) {
            TOrdJobForm* editor = Form(d);
            EXPECT_EQ(editor->TrfE->text(), QStringLiteral("Основной"));
            editor->JobCodeE->setText(QStringLiteral("A"));
            EXPECT_EQ(editor->PrcE->text(), QStringLiteral("1000"));
            editor->OKBtn->click();
            return 0;
        });
        // The filters become the line's defaults: client 61 ends in the stored row and tariff 1
        // shows in the editor, where code "A" is then priced at 1000.
        ASSERT_TRUE(f.InsertLine());
        const double key = SelectFloat(
            QStringLiteral("select OJB_NO from ORDJOB where OJB_ORD_NO is null and OJB_PAT_NO = 61 "
                           "and OJB_JOB_NO = 201 and OJB_JOB_PRC = 1000 and OJB_TRF_NO = 1"));
        ASSERT_NE(key, 0);
        EXPECT_TRUE(PendingOjbLine().PatNo == 0); // nothing pending once the editor closed
        // EditLine takes no key and works on the current row of the detail list, so the cursor is
        // put on the new line first.
        ASSERT_TRUE(f.Dm().Detail().Locate(QStringLiteral("OJB_NO"), key));
        Runner.Queue([](QDialog* d) {
            Form(d)->QntUpBtn->click();
            Form(d)->OKBtn->click();
            return 0;
        });
        EXPECT_TRUE(f.EditLine());
        EXPECT_DOUBLE_EQ(Line(int(key), "OJB_JOB_QNT").toDouble(), 2);
    }
    EXPECT_EQ(Runner.Shown(), 2);
    RegisterRecordOpener(RecordForm::OrdJob, previous);
    // Puts back a checker that reads the fixture's Rights in place of the fixed one set above.
    SetUserFunctionChecker([this](int right) { return Rights.contains(right); });
}

KV_INSTANTIATE_ENGINES(FreeJobLineTest);
