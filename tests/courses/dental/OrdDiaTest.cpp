/*
 * Runs the modal diagnosis editor through Dm's insert and update calls and checks what reaches
 * ORDDIA and LOG. Each test first queues a callback that will act as the user, then calls InsOdi
 * or UpdOdi, which opens the dialog and hands it to that callback. The profile code and the tooth
 * geometry are global: the fixture restores the first, and the tests check that the second returns
 * to its usual size once the editor closes.
 */
#include "../CoursesFixture.h"

#include "courses/dental/OrdDia.h"
#include "courses/dental/ToothChart.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

class OrdDiaTest : public TCourseTest
{
protected:
    void SetUp() override
    {
        TCourseTest::SetUp();
        Exec("insert into OBJECTS (OBJ_NO, OBJ_CODE, OBJ_NAME) values (3, '16', 'Зуб 16')");
        Exec("update DIAGNOSES set DIA_COLOR = 255 where DIA_NO = 301");
        // Registers the form that Dm opens for a diagnosis. It must be set before InsOdi or
        // UpdOdi, and the cast in Form() relies on it.
        TOrdsDM::Editors().Dia = EditorOf<TOrdDiaForm>();
        // ProfileCode outlives the test, so the old value is kept and put back in TearDown, also
        // after a test that changes it again.
        FProfile = ProfileCode;
        ProfileCode = QStringLiteral("KARVDENT");
        // These defaults prefill a new line: the editor opens with 05.03.2026 and the name of
        // doctor 62 already in place.
        Dm->LineDate = QDate(2026, 3, 5);
        Dm->LineDoc1No = 62;
        Dm->LinePatNo = 61;
        Dm->Settings.AutoDiaJobs = false;
    }
    void TearDown() override
    {
        ProfileCode = FProfile;
        TCourseTest::TearDown();
    }
    static TOrdDiaForm* Form(QDialog* d) { return static_cast<TOrdDiaForm*>(d); }
    // Imitates typing. setText clears the modified flag and doesn't emit editingFinished, so the
    // flag is set after the text and the signal is sent by hand; in another order the field would
    // look untouched.
    static void Type(QLineEdit* e, const QString& text)
    {
        e->setText(text);
        e->setModified(true);
        Q_EMIT e->editingFinished();
    }
    QString FProfile;
    TScriptedModalRunner Runner;
};

TEST_P(OrdDiaTest, NewDiagnosisWithAClassThenARegion)
{
    Rights << CourseAudit::OdiInsert;
    // Must be queued before InsOdi. The returned 0 doesn't decide the outcome: callbacks that
    // press OK and the one that cancels all return it, yet the insert gives true or false by the
    // button.
    Runner.Queue([this](QDialog* d) {
        TOrdDiaForm* f = Form(d);
        EXPECT_EQ(f->windowTitle(), QStringLiteral("Новый диагноз пациенту: Иванов Иван Иванович"));
        EXPECT_EQ(f->DocNameE->text(), QStringLiteral("Петров Петр Петрович"));
        EXPECT_EQ(f->DateE->text(), QStringLiteral("05.03.2026"));
        EXPECT_TRUE(f->LocGB->isVisibleTo(f));
        // The editor draws its large tooth while it is open.
        EXPECT_EQ(ToothGeometry().CX, 60);
        // Required fields first.
        f->OKBtn->click();
        EXPECT_EQ(Dialogs_.ShownTexts().value(0),
                  QStringLiteral("Не заполнены обязательные поля (дата, объект, врач, диагноз)."));
        EXPECT_TRUE(f->isVisible() || f->result() == 0);
        Type(f->OdiDiaCodeE, QStringLiteral("K02"));
        EXPECT_EQ(f->DiaNameE->text(), QStringLiteral("Кариес"));
        Type(f->ObjCodeE, QStringLiteral("16"));
        EXPECT_EQ(f->ObjectE->text(), QStringLiteral("Зуб 16"));
        // The two buttons fill the two places of the class, and the complete class 2M sets
        // location 23, which the tooth then shows in the diagnosis colour.
        f->ClaBtns.value(QStringLiteral("2"))->click();
        f->ClaBtns.value(QStringLiteral("M"))->click();
        EXPECT_EQ(f->LocClaE->text(), QStringLiteral("2M"));
        const TToothGeometry& g = ToothGeometry();
        EXPECT_EQ(f->Tooth().pixel(g.Anchor(23)), QColor(Qt::red).rgb());
        EXPECT_EQ(f->Tooth().pixel(g.Anchor(11)), QColor(Qt::white).rgb());
        EXPECT_EQ(Dm->UdiDiaQuery().FieldByName(QStringLiteral("ODI_LOC")).AsInteger(), 23);
        // A region and a class exclude each other: picking region 11 clears the class text and
        // repaints 23 white. The saved row therefore has location 11 and a null class.
        f->LocBtns.value(11)->click();
        EXPECT_TRUE(f->LocClaE->text().isEmpty());
        EXPECT_EQ(f->Tooth().pixel(g.Anchor(23)), QColor(Qt::white).rgb());
        EXPECT_EQ(f->Tooth().pixel(g.Anchor(11)), QColor(Qt::red).rgb());
        f->OKBtn->click();
        return 0;
    });
    ASSERT_TRUE(Dm->InsOdi());
    EXPECT_EQ(Count("select COUNT(*) from ORDDIA where ODI_ORD_NO = 500 and ODI_DIA_NO = 301 and "
                    "ODI_OBJ_NO = 3 and ODI_OBJECT = 'Зуб 16' and ODI_LOC = 11 and ODI_LOC_CLA "
                    "is null and ODI_DOC_NO = 62 and ODI_PAT_NO = 61"),
              1);
    EXPECT_EQ(Count("select COUNT(*) from LOG where LOG_FUN_NO = 105025 and LOG_ACTION = 'I'"), 1);
    // Closed, the course window's single tooth is the geometry again.
    EXPECT_EQ(ToothGeometry().CX, 33);
    EXPECT_EQ(ToothGeometry().R3, 25);
}

TEST_P(OrdDiaTest, TheClassBufferStartsBlankWhenEditing)
{
    Exec("insert into ORDDIA (ODI_NO, ODI_ORD_NO, ODI_DIA_NO, ODI_PAT_NO, ODI_DOC_NO, ODI_DATE, "
         "ODI_OBJ_NO, ODI_OBJECT, ODI_LOC, ODI_LOC_CLA) values (7, 500, 301, 61, 62, :D, 3, "
         "'Зуб 16', 23, '2M')",
         {{QStringLiteral("D"), QDate(2026, 3, 2)}});
    // Brings the inserted row into Dm, where UpdOdi edits the current line.
    Dm->RefreshDias();
    Runner.Queue([](QDialog* d) {
        TOrdDiaForm* f = Form(d);
        EXPECT_EQ(f->windowTitle(), QStringLiteral("Диагноз пациенту: Иванов Иван Иванович"));
        EXPECT_EQ(f->ObjCodeE->text(), QStringLiteral("16"));
        EXPECT_EQ(f->OdiDiaCodeE->text(), QStringLiteral("K02"));
        EXPECT_EQ(f->LocClaE->text(), QStringLiteral("2M"));
        // The stored location is drawn.
        EXPECT_EQ(f->Tooth().pixel(ToothGeometry().Anchor(23)), QColor(Qt::red).rgb());
        // The field shows the stored 2M, but the buffer behind the buttons starts as two blanks.
        // Pressing D therefore gives a blank and D, not 2D.
        EXPECT_EQ(f->ClassBuffer(), QStringLiteral("  "));
        f->ClaBtns.value(QStringLiteral("D"))->click();
        EXPECT_EQ(f->ClassBuffer(), QStringLiteral(" D"));
        f->OKBtn->click();
        return 0;
    });
    ASSERT_TRUE(Dm->UpdOdi());
    // The half-filled class is stored with its leading blank, which keeps D in the second place,
    // and the old location 23 drops to 0 because the class is incomplete.
    EXPECT_EQ(Count("select COUNT(*) from ORDDIA where ODI_NO = 7 and ODI_LOC = 0 and "
                    "ODI_LOC_CLA = ' D'"),
              1);

    // "Очистить" empties both; OK on an unchanged edit discards.
    Runner.Queue([](QDialog* d) {
        Form(d)->ClearLocBtn->click();
        Form(d)->OKBtn->click();
        return 0;
    });
    ASSERT_TRUE(Dm->UpdOdi());
    EXPECT_EQ(Count("select COUNT(*) from ORDDIA where ODI_NO = 7 and ODI_LOC = 0 and "
                    "ODI_LOC_CLA is null"),
              1);
    Runner.Queue([](QDialog* d) {
        Form(d)->OKBtn->click();
        return 0;
    });
    // Nothing was changed before OK, so the update reports false.
    EXPECT_FALSE(Dm->UpdOdi());
}

TEST_P(OrdDiaTest, CancelWritesNoAuditAndOtherProfilesHaveNoTooth)
{
    // The same right leads to a LOG row in the insert test, so the empty LOG below is due to the
    // cancel and not to a missing right.
    Rights << CourseAudit::OdiInsert;
    ProfileCode = QStringLiteral("KARVELIN");
    // The answer has to wait in the queue before Cancel is pressed, since a diagnosis has been
    // typed and the editor asks before dropping it.
    Dialogs_.QueueAnswer(QMessageBox::Yes); // "Выйти без сохранения изменений?"
    Runner.Queue([](QDialog* d) {
        TOrdDiaForm* f = Form(d);
        // isVisibleTo tells whether the group would show along with the form, so the result
        // doesn't depend on the form being on screen.
        EXPECT_FALSE(f->LocGB->isVisibleTo(f));
        EXPECT_FALSE(f->PickTeethBtn->isVisibleTo(f));
        Type(f->OdiDiaCodeE, QStringLiteral("K02"));
        f->CancelBtn->click();
        return 0;
    });
    EXPECT_FALSE(Dm->InsOdi());
    EXPECT_EQ(Count("select COUNT(*) from ORDDIA"), 0);
    EXPECT_EQ(Count("select COUNT(*) from LOG"), 0);
    EXPECT_EQ(ToothGeometry().CX, 33);
}
KV_INSTANTIATE_ENGINES(OrdDiaTest);
