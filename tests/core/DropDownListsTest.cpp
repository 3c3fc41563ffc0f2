// A choice box's list drops down below the box, so an open list with nothing chosen is not taken
// for a disabled box showing its one entry.
#include "core/ui/DropDownLists.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

TEST(DropDownListsTest, AnOpenListLiesBelowItsBoxAndCoversNothingOfIt)
{
    DropListsBelowTheirBoxes();
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* box = new QComboBox(&window);
    box->addItem(QStringLiteral("Основной"), 1.0);
    box->setCurrentIndex(-1);
    layout->addWidget(box);
    layout->addStretch();
    window.resize(300, 400);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    box->showPopup();
    QWidget* popup = box->view()->window();
    ASSERT_TRUE(popup->isVisible());
    const int boxBottom = box->mapToGlobal(QPoint(0, box->height())).y();
    EXPECT_GE(popup->geometry().top(), boxBottom - 1);
    box->hidePopup();
    EXPECT_EQ(box->currentIndex(), -1);
}
