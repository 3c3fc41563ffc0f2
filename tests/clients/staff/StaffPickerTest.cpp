// The specialist picker: the division preset in, the key and names out, OK only on a row, a
// cancelled pick that changes nothing, and the library's routines opening it.

#include "StaffFixture.h"
#include "clients/staff/DocSel.h"
#include "core/lib/LibPickers.h"
#include "core/lib/Pickers.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>

class StaffPickerTest : public TStaffTest
{
protected:
    // Chooses the member `perNo` in the shown picker and presses OK; records the listed rows.
    TScriptedModalRunner::TScript Choose(int perNo, QList<int>* listed = nullptr)
    {
        return [perNo, listed](QDialog* d) {
            auto* form = qobject_cast<TDocSelForm*>(d);
            EXPECT_NE(form, nullptr);
            if (!form)
                return 2;
            TQuery& q = form->TabQuery();
            if (listed)
                for (q.First(); !q.Eof(); q.Next())
                    *listed << q.FieldByName(QStringLiteral("PER_NO")).AsInteger();
            EXPECT_TRUE(q.Locate(QStringLiteral("PER_NO"), perNo));
            form->OKBtn->click();
            return 0;
        };
    }
};

TEST_P(StaffPickerTest, ReturnsTheChosenMemberAndKeepsOldValuesOnCancel)
{
    TDocChoice choice;
    Runner.Queue(Choose(15));
    ASSERT_TRUE(SelectSpecialist(0, choice));
    EXPECT_EQ(choice.PerNo, 15);
    EXPECT_EQ(choice.FullName, QStringLiteral("Сидоров Олег"));
    EXPECT_EQ(choice.LasName, QStringLiteral("Сидоров"));

    Runner.QueueResult(2);
    EXPECT_FALSE(SelectSpecialist(0, choice));
    EXPECT_EQ(choice.PerNo, 15); // the caller's values stay
    EXPECT_EQ(choice.FullName, QStringLiteral("Сидоров Олег"));
}

TEST_P(StaffPickerTest, DivisionPresetAndUserOptions)
{
    TFilterOptions byDiv;
    byDiv.DocByDiv = 1;
    byDiv.DivNo = 8;
    TDocChoice choice;
    QList<int> listed;
    // The user's division 8 when the caller gives none.
    Runner.Queue(Choose(11, &listed));
    ASSERT_TRUE(SelectSpecialist(0, choice, byDiv));
    EXPECT_EQ(listed, (QList<int>{11}));
    // The caller's division 7 (and 9 below it) wins.
    listed.clear();
    Runner.Queue(Choose(15, &listed));
    ASSERT_TRUE(SelectSpecialist(7, choice, byDiv));
    EXPECT_EQ(listed, (QList<int>{15, 11})); // by division name
    EXPECT_EQ(choice.PerNo, 15);
    // Users who do not filter by division see everybody.
    listed.clear();
    Runner.Queue(Choose(12, &listed));
    ASSERT_TRUE(SelectSpecialist(7, choice, TFilterOptions()));
    EXPECT_EQ(listed.size(), 5);
}

TEST_P(StaffPickerTest, OkIsDisabledOnAnEmptyList)
{
    TDocSelForm form;
    form.Options = TFilterOptions();
    form.setAttribute(Qt::WA_DontShowOnScreen);
    form.show();
    EXPECT_TRUE(form.OKBtn->isEnabled());
    form.SearchE->setText(QStringLiteral("Нет такого"));
    EXPECT_TRUE(form.TabQuery().IsEmpty());
    EXPECT_FALSE(form.OKBtn->isEnabled());
    form.SearchE->setText(QStringLiteral("Пе"));
    EXPECT_TRUE(form.OKBtn->isEnabled());
    EXPECT_EQ(form.CaptionL->text(), QStringLiteral("Специалисты - 1"));
    // "Новый..." only while the staff window exists.
    EXPECT_FALSE(form.NewBtn->isEnabled());
}

TEST_P(StaffPickerTest, LibraryRoutinesOpenThisPicker)
{
    TDocChoice unused;
    Runner.Queue(Choose(13));
    TPickResult picked;
    ASSERT_TRUE(RunPicker(TPickerKind::Doc, {}, picked));
    EXPECT_EQ(picked.Key, 13);
    EXPECT_EQ(picked.Name, QStringLiteral("иванова анна"));

    Runner.Queue(Choose(12));
    const TLibPickResult r = LibPickers().Pick({TLibPicker::Doc});
    ASSERT_TRUE(r.Ok);
    EXPECT_EQ(r.Number(QStringLiteral("PER_NO")), 12);
    EXPECT_EQ(r.Text(QStringLiteral("PER_FULL_NAME")), QStringLiteral("Петров Петр"));

    Runner.QueueResult(2);
    EXPECT_FALSE(LibPickers().Pick({TLibPicker::Doc}).Ok);
    EXPECT_EQ(Runner.ShownNames(), (QStringList{"DocSelForm", "DocSelForm", "DocSelForm"}));
}

KV_INSTANTIATE_ENGINES(StaffPickerTest);
