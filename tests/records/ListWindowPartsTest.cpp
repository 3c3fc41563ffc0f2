#include "records/ListWindowParts.h"
#include "core/shell/FormsRegistry.h"
#include "core/ui/Dialogs.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

// The client card of the registry, the standards control and the file storage opens only while
// the clients list is open, and says so in the same words otherwise.
TEST(RecordsListWindowParts, TheClientCardWaitsForTheClientsList)
{
    TScriptedDialogs dialogs;
    ASSERT_FALSE(FormsRegistry().Created(ClientsSlot));
    EXPECT_FALSE(ClientsListOpen());
    EXPECT_EQ(dialogs.ShownTexts(),
              QStringList{QStringLiteral("Для работы этой функции список клиентов должен быть "
                                         "активирован. Просто откройте список клиентов и снова "
                                         "вернитесь в эту форму.")});
    dialogs.Clear();
    {
        auto clients = std::make_unique<QWidget>();
        FormsRegistry().AttachWindow(ClientsSlot, clients.get());
        EXPECT_TRUE(ClientsListOpen());
        EXPECT_TRUE(dialogs.Shown().empty());
    }
    EXPECT_FALSE(FormsRegistry().Created(ClientsSlot)); // the closed list is open no more
}
