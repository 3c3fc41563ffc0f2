// The caret of a masked date edit goes where typing can go on.
#include "core/ui/FieldBinder.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

TEST(MaskCaret, EnteredPastWhatIsTypedTheCaretGoesToTheFirstEmptyPosition)
{
    struct TCase
    {
        const char* Name;
        const char* Typed;
        bool ByKeyboard;
        int ClickAt; // the character the click falls on (keyboard: none)
        int Caret; // -1: where the click fell
    };
    // The mask shows ten characters, so position 10 is past the last one. With "12.0" typed,
    // positions 0 to 3 are filled, the dot at 2 included, and 4 is the first empty one.
    const TCase cases[] = {
        {"empty, clicked at its end", "", false, 10, 0},
        {"empty, entered by Tab", "", true, -1, 0},
        {"part typed, clicked at its end", "12.0", false, 10, 4},
        {"part typed, clicked inside what is typed", "12.0", false, 1, -1},
        {"whole date, clicked at its end", "12.03.1990", false, 10, 10},
    };
    QWidget window;
    auto* before = new QLineEdit(&window);
    auto* edit = new QLineEdit(&window);
    edit->setInputMask(QStringLiteral("99.99.9999;_"));
    edit->move(0, 40);
    edit->resize(200, 24);
    KeepCaretInMask(edit);
    window.show();
    // Qt sends focus events only inside the active window; without this, setFocus would merely
    // note the widget.
    QApplication::setActiveWindow(&window);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Takes the focus away, so that each case enters the edit afresh.
        before->setFocus();
        edit->clear();
        edit->setText(QString::fromUtf8(c.Typed));
        // Parks the caret at the end, so a Tab entry that expects 0 passes only if the caret is
        // really moved.
        edit->setCursorPosition(10);
        int expected = c.Caret;
        if (c.ByKeyboard) {
            edit->setFocus(Qt::TabFocusReason);
        } else {
            const QFontMetrics fm(edit->font());
            // Near the right edge for a click past the text, otherwise just beyond the characters
            // before the wanted one: for 1 that is the width of "1" plus 5 pixels.
            const int x = c.ClickAt >= 10 ? edit->width() - 4
                                          : fm.horizontalAdvance(QStringLiteral("12.03.1990")
                                                                     .left(c.ClickAt)) +
                                                5;
            const QPoint at(x, edit->height() / 2);
            if (expected < 0) {
                expected = edit->cursorPositionAt(at);
                ASSERT_LE(expected, 4); // inside what is typed
            }
            QTest::mouseClick(edit, Qt::LeftButton, {}, at);
        }
        // Work queued by the focus change or the click has to run before the caret is read.
        QApplication::processEvents();
        QApplication::processEvents();
        EXPECT_EQ(edit->cursorPosition(), expected);
    }
}
