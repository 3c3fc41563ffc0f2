/*
 * Checks the tooth picker alone, as a modal dialog, and as the picker that the service line and
 * picture editors call. A click is turned into an object number by its place on the jaw picture,
 * and that number into a code through OBJECTS. SetUp installs the picker hooks and TearDown
 * removes them.
 */
#include "../CoursesFixture.h"

#include "courses/dental/PickTeeth.h"
#include "courses/lines/OrdJob.h"
#include "pictures/PictureForm.h"

#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>

class PickTeethTest : public TCourseTest
{
protected:
    void SetUp() override
    {
        TCourseTest::SetUp();
        // Holds just the four corner teeth and the two jaws; the last test relies on tooth 2
        // having no row.
        Exec("insert into OBJECTS (OBJ_NO, OBJ_CODE, OBJ_NAME) values (1, '18', 'Зуб 18'), "
             "(16, '28', 'Зуб 28'), (17, '48', 'Зуб 48'), (32, '38', 'Зуб 38'), "
             "(33, 'ВЧ', 'Верхняя челюсть'), (34, 'НЧ', 'Нижняя челюсть')");
        InstallToothPickers();
    }
    void TearDown() override
    {
        // Both hooks are process-wide, so they're cleared before the base fixture goes down.
        TOrdJobForm::ToothPicker() = nullptr;
        RegisterToothPicker(nullptr);
        TCourseTest::TearDown();
    }
    TScriptedModalRunner Runner;
};

TEST_P(PickTeethTest, ClicksAndJawButtonsPickObjects)
{
    struct TCase
    {
        int X, Y, Obj;
        const char* Code;
    };
    // Columns are 26 pixels wide and the lower row starts at y = 69. So x = 415 is column 15,
    // which gives object 16 above and 17 + 15 = 32 below.
    const TCase cases[] = {
        {0, 68, 1, "18"}, {0, 69, 17, "48"}, {415, 0, 16, "28"}, {415, 141, 32, "38"}};
    TPickTeethForm form(*Db());
    EXPECT_EQ(form.ObjNo, 0);
    for (const TCase& c : cases) {
        QTest::mouseClick(form.JawImage, Qt::LeftButton, {}, QPoint(c.X, c.Y));
        EXPECT_EQ(form.ObjNo, c.Obj);
        EXPECT_EQ(form.TeethNameE->text(), QString::fromUtf8(c.Code));
    }
    form.Btn2->click();
    EXPECT_EQ(form.ObjNo, 33);
    EXPECT_EQ(form.TeethNameE->text(), QStringLiteral("ВЧ"));
    form.Btn4->click();
    EXPECT_EQ(form.ObjNo, 34);
}

TEST_P(PickTeethTest, OkWithoutAClickGivesZeroAndCancelKeepsTheValue)
{
    Runner.Queue([](QDialog* d) {
        static_cast<TPickTeethForm*>(d)->OKBtn->click();
        return 0;
    });
    TPickedTooth picked{5, QStringLiteral("X"), QString()};
    ASSERT_TRUE(PickTeeth(nullptr, picked));
    EXPECT_EQ(picked.ObjNo, 0);

    picked = {5, QStringLiteral("X"), QString()};
    Runner.Queue([](QDialog* d) {
        auto* f = static_cast<TPickTeethForm*>(d);
        // The point lies on tooth 2 (30 / 26 = 1, counted from 0), but after Cancel the caller's 5
        // must survive.
        f->PickAt(30, 10);
        f->CancelBtn->click();
        return 0;
    });
    EXPECT_FALSE(PickTeeth(nullptr, picked));
    EXPECT_EQ(picked.ObjNo, 5);

    // A double click on the picture is OK.
    Runner.Queue([](QDialog* d) {
        auto* f = static_cast<TPickTeethForm*>(d);
        QTest::mouseClick(f->JawImage, Qt::LeftButton, {}, QPoint(3, 100));
        // The double click is sent by hand; the click before it has already picked object 17,
        // which OK then hands over.
        QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(3, 100), QPointF(3, 100),
                        Qt::LeftButton, Qt::LeftButton, {});
        QCoreApplication::sendEvent(f->JawImage, &dbl);
        EXPECT_EQ(f->result(), int(QDialog::Accepted));
        return f->result();
    });
    ASSERT_TRUE(PickTeeth(nullptr, picked));
    EXPECT_EQ(picked.ObjNo, 17);
}

TEST_P(PickTeethTest, TheLineAndPictureEditorsAskThisPicker)
{
    // Queues one picker session; a negative x presses OK without picking a tooth.
    const auto pick = [this](int x, int y) {
        Runner.Queue([x, y](QDialog* d) {
            EXPECT_EQ(d->objectName(), QStringLiteral("PickTeethForm"));
            auto* f = static_cast<TPickTeethForm*>(d);
            if (x >= 0)
                f->PickAt(x, y);
            f->OKBtn->click();
            return 0;
        });
    };
    pick(415, 0);
    double objNo = 0;
    ASSERT_TRUE(TOrdJobForm::ToothPicker()(objNo));
    EXPECT_EQ(objNo, 16);
    // A picture takes the tooth's code; with nothing picked its text stays.
    pick(0, 100);
    QString tooth = QStringLiteral("11");
    ASSERT_TRUE(PickTooth(tooth));
    EXPECT_EQ(tooth, QStringLiteral("48"));
    pick(-1, -1);
    EXPECT_FALSE(PickTooth(tooth));
    EXPECT_EQ(tooth, QStringLiteral("48"));
    // Tooth 2 has no row in the objects: its number serves.
    pick(26, 0);
    ASSERT_TRUE(PickTooth(tooth));
    EXPECT_EQ(tooth, QStringLiteral("17"));
}
KV_INSTANTIATE_ENGINES(PickTeethTest);
