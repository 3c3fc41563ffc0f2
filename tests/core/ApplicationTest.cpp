// An exception escaping an event handler is told to the user and the program goes on.
#include "core/shell/Application.h"
#include "core/db/DbError.h"
#include "core/ui/Dialogs.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Records what is shown; while showing the first message it lets another delivery fail, as a
// handler firing again under the open message box would.
class TReentrantDialogs : public TScriptedDialogs
{
public:
    void Message(const QString& text, QMessageBox::Icon icon) override
    {
        TScriptedDialogs::Message(text, icon);
        if (!FNested) {
            FNested = true;
            NestedResult =
                DeliverReportingExceptions([]() -> bool { throw std::runtime_error("again"); });
        }
    }
    bool NestedResult = false;

private:
    bool FNested = false;
};

} // namespace

TEST(ApplicationTest, ExceptionsFromADeliveryAreShownAndTheEventCountsAsHandled)
{
    struct TCase
    {
        const char* Name;
        std::function<bool()> Deliver;
        QString Expected; // part of the message shown; empty: nothing shown
        bool Result;
    };
    const TCase cases[] = {
        {"a normal delivery passes its result", [] { return false; }, QString(), false},
        {"a database error shows its own message",
         []() -> bool { throw EDatabaseError(QStringLiteral("Нет связи с базой"), "SELECT 1"); },
         QStringLiteral("Нет связи с базой"), true},
        {"any other exception names its text", []() -> bool { throw std::out_of_range("index 7"); },
         QStringLiteral("index 7"), true},
        {"a thrown value of no exception type is still caught", []() -> bool { throw 42; },
         QStringLiteral("Непредвиденная ошибка"), true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TScriptedDialogs dialogs;
        EXPECT_EQ(DeliverReportingExceptions(c.Deliver), c.Result);
        if (c.Expected.isEmpty()) {
            EXPECT_TRUE(dialogs.Shown().empty());
        } else {
            ASSERT_EQ(dialogs.Shown().size(), 1u);
            EXPECT_TRUE(dialogs.Shown().front().Text.contains(c.Expected))
                << dialogs.Shown().front().Text.toStdString();
            EXPECT_EQ(dialogs.Shown().front().Icon, QMessageBox::Critical);
        }
    }
}

TEST(ApplicationTest, AFailureRepeatedUnderTheOpenMessageIsOnlyLogged)
{
    TReentrantDialogs dialogs;
    EXPECT_TRUE(DeliverReportingExceptions([]() -> bool { throw std::runtime_error("first"); }));
    EXPECT_TRUE(dialogs.NestedResult);
    ASSERT_EQ(dialogs.Shown().size(), 1u);
    EXPECT_TRUE(dialogs.Shown().front().Text.contains("first"));

    // Once the message is closed, the next failure is shown again.
    dialogs.Clear();
    EXPECT_TRUE(DeliverReportingExceptions([]() -> bool { throw std::runtime_error("third"); }));
    ASSERT_EQ(dialogs.Shown().size(), 1u);
    EXPECT_TRUE(dialogs.Shown().front().Text.contains("third"));
}
