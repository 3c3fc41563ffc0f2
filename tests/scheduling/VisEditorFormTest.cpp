// The base of the visit dialogs: the client's edit opens the client picker when clicked, and
// Ctrl+Enter anywhere in the dialog does the same; a dialog without a client's edit passes the key
// on.
#include "scheduling/VisEditorForm.h"

#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class TPickingForm : public TVisEditorForm
{
public:
    explicit TPickingForm(bool withClient)
    {
        Client = new QLineEdit(this);
        Other = new QLineEdit(this);
        if (withClient)
            SetClientPicker(Client, [this] { ++Picks; });
    }
    QLineEdit* Client;
    QLineEdit* Other;
    int Picks = 0;
};

TEST(VisEditorForm, TheClientsEditAndCtrlEnterOpenTheClientPicker)
{
    TPickingForm form(true);
    QTest::mouseClick(form.Other, Qt::LeftButton);
    EXPECT_EQ(form.Picks, 0);
    QTest::mouseClick(form.Client, Qt::LeftButton);
    EXPECT_EQ(form.Picks, 1);
    QTest::keyClick(&form, Qt::Key_Return, Qt::ControlModifier);
    QTest::keyClick(&form, Qt::Key_Enter, Qt::ControlModifier);
    EXPECT_EQ(form.Picks, 3);
    QTest::keyClick(&form, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(form.Picks, 3);

    TPickingForm plain(false);
    QTest::mouseClick(plain.Client, Qt::LeftButton);
    QTest::keyClick(&plain, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(plain.Picks, 0);
}

} // namespace
