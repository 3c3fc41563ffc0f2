/*
 * Checks the floating diagnosis picker, which adds a line to the course for each click on a
 * diagnosis once a tooth is chosen. The fixture fills a small catalogue with two groups and a
 * course record, which is handed to the form and whose values must turn up in the ORDDIA rows. One
 * case follows the path from tooth to written line, frame and marks; the other narrows the list by
 * group and by search text.
 */
#include "../CoursesFixture.h"

#include "courses/dental/DiasSem.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>

class DiasSemTest : public TCourseTest
{
protected:
    void SetUp() override
    {
        TCourseTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(CreateTables({"DIALISTS", "DIALIS"}));
        // These two join 301 and 302 from the base fixture, which makes the four diagnoses counted
        // below. The code K0% is there to tell a literal percent sign from a wildcard.
        Exec("insert into DIAGNOSES (DIA_NO, DIA_CODE, DIA_TEXT) values "
             "(303, 'K05', 'Гингивит'), (304, 'K0%', 'Процент в коде')");
        Exec("insert into DIALISTS (DLI_NO, DLI_CODE, DLI_NAME) values (1, 'A', 'Кариозные'), "
             "(2, 'B', 'Пародонт')");
        Exec("insert into DIALIS (DIL_DLI_NO, DIL_DIA_NO) values (1, 301), "
             "(1, 302), (2, 303)");
        Course.OrdNo = 500;
        Course.PatNo = 61;
        Course.DocNo = 62;
        Course.Start = QDateTime(QDate(2026, 3, 2), QTime(10, 0));
    }
    // Mode 0 looks in the code and mode 1 in the name; mode 2 with an empty text lists everything.
    // The closing call runs the query right away, so a test can read the count on the next line.
    void Search(TDiasSemForm& f, int mode, const QString& text)
    {
        f.ModeCB->setCurrentIndex(mode);
        f.SearchE->setText(text);
        f.InitRefreshQuery();
    }
    TDiaCourse Course;
};

TEST_P(DiasSemTest, EachClickAddsALineOnTheChosenTooth)
{
    TDiasSemForm form(*Db(), Course);
    EXPECT_TRUE(form.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(form.windowFlags().testFlag(Qt::Tool));
    Search(form, 2, QString());
    ASSERT_EQ(form.DiaCount(), 4);
    // No tooth yet.
    form.AddDiagnosis(0);
    EXPECT_EQ(Dialogs_.ShownTexts().value(0),
              QStringLiteral("Сначала укажите зуб, затем щелкните на диагноз для его добавления в "
                             "счет"));
    EXPECT_EQ(Count("select COUNT(*) from ORDDIA"), 0);

    // (QTest takes a null point for the middle of the widget.)
    QTest::mouseClick(form.JawImage, Qt::LeftButton, {}, QPoint(1, 1));
    EXPECT_EQ(form.Tooth(), 1);
    // Choosing the tooth that is already chosen keeps it; it doesn't switch the choice off.
    form.ChooseTooth(0, 0);
    EXPECT_EQ(form.Tooth(), 1);
    // QRect built from two points includes both corners, so this frame is 25 by 72 pixels.
    EXPECT_EQ(form.Frame(), QRect(QPoint(0, 0), QPoint(24, 71)));
    // The row is looked up by code, so the test doesn't depend on how the grid is sorted.
    const int row = form.DiasGrid->findItems(QStringLiteral("K02"), Qt::MatchExactly)[0]->row();
    form.AddDiagnosis(row);
    form.AddDiagnosis(row);
    EXPECT_EQ(Count("select COUNT(*) from ORDDIA where ODI_ORD_NO = 500 and ODI_DIA_NO = 301 and "
                    "ODI_OBJ_NO = 1 and ODI_LOC = 52 and ODI_PAT_NO = 61 and ODI_DOC_NO = 62 and "
                    "ODI_LOC_CLA is null and ODI_TEXT is null"),
              2);
    EXPECT_EQ(Count("select COUNT(*) from ORDDIA where ODI_DATE = :D",
                    {{QStringLiteral("D"), Course.Start}}),
              2);
    // The course's list stands on the last line added; no services of the standard came along.
    EXPECT_EQ(Dm->TabDiaQuery().FieldByName(QStringLiteral("ODI_NO")).AsLargeInt(),
              Count("select MAX(ODI_NO) from ORDDIA"));
    EXPECT_EQ(Count("select COUNT(*) from ORDJOB where OJB_ODI_NO <> 0"), 0);
    // Marks go by tooth, not by line: the two lines on tooth 1 give one mark.
    EXPECT_EQ(form.Marks().size(), 1);

    // A lower tooth gets its own frame and mark.
    form.ChooseTooth(415, 100);
    EXPECT_EQ(form.Tooth(), 32);
    form.AddDiagnosis(row);
    EXPECT_EQ(form.Marks().size(), 2);
    EXPECT_EQ(form.Marks()[1], QRect(QPoint(15 * 26 + 2, 72), QPoint(15 * 26 + 22, 139)));
}

TEST_P(DiasSemTest, GroupsAndTheBoundSearch)
{
    TDiasSemForm form(*Db(), Course);
    form.RefreshGroups();
    ASSERT_EQ(form.DliGrid->rowCount(), 2);
    // A click on a group ticks "По группе:", which lists the group.
    form.ModeCB->setCurrentIndex(2);
    Q_EMIT form.DliGrid->cellClicked(0, 0);
    EXPECT_TRUE(form.ByGroupChk->isChecked());
    EXPECT_EQ(form.DiaCount(), 2);
    EXPECT_EQ(form.DiasCaptionL->text(), QStringLiteral("Диагнозы - 2"));
    // With the box ticked, moving to another group is enough to list it again: group 2 holds only
    // diagnosis 303.
    form.DliGrid->setCurrentCell(1, 0);
    EXPECT_EQ(form.DiaCount(), 1);
    // Has to be unticked before the searches, since group 2 would otherwise stay in force and hide
    // the diagnosis found by name.
    form.ByGroupChk->setChecked(false);

    // By name without regard to case, Cyrillic included; a typed "%" is a plain character.
    Search(form, 1, QStringLiteral("кАРИ"));
    EXPECT_EQ(form.DiaCount(), 1);
    // As a wildcard the percent sign would match all four codes, each of which contains a 0; as a
    // plain character it fits only K0%.
    Search(form, 0, QStringLiteral("0%"));
    EXPECT_EQ(form.DiaCount(), 1);
    // The quote is searched for like any other character. No code contains this text, so the list
    // is empty and not complete.
    Search(form, 0, QStringLiteral("' or 1=1 --"));
    EXPECT_EQ(form.DiaCount(), 0);
}
KV_INSTANTIATE_ENGINES(DiasSemTest);
