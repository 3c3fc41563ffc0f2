// A new contact posted for its template's fields and then stored by a child editor's commit: the
// window leaves nothing in VISITS however it ends without its OK, a dialog closed without its
// own Cancel among them.
#include "ContactFixture.h"
#include "TestButtons.h"

#include "core/lib/LibPickers.h"
#include "core/lib/Pickers.h"

#include <QPlainTextEdit>
#include <QPushButton>

namespace {

using ContactCancelTest = TContactTest;

TEST_P(ContactCancelTest, APostedContactGoesHoweverTheWindowEndsWithoutOk)
{
    for (const bool ownCancel : {true, false}) {
        SCOPED_TRACE(ownCancel ? "its Cancel" : "closed another way");
        Exec("delete from VISITS");
        UdiDM()->ClearHandOver();
        UdiDM()->NewStart = QDateTime(QDate(2023, 3, 10), QTime(10, 0));
        TScriptedPickers pickers;
        pickers.QueueCancel(); // the template picker: the row is posted before it
        Runner.Queue([&](QDialog* d) {
            TContactForm* f = Form(d);
            f->SourceE->setPlainText(QStringLiteral("Согласовать акт"));
            f->TemplateBtn->click();
            EXPECT_EQ(Count("select count(*) from VISITS"), 1);
            Db()->CommitAndContinue(); // a child editor's OK
            if (ownCancel)
                PressCancel(d);
            return 2; // else the dialog is closed with no OK, past its own Cancel
        });
        double key = 0;
        EXPECT_FALSE(InsertVisitOfType(122, nullptr, &key));
        EXPECT_TRUE(pickers.AllUsed());
        EXPECT_FALSE(Db()->InTransaction());
        EXPECT_EQ(Count("select count(*) from VISITS"), 0);
    }
}

KV_INSTANTIATE_ENGINES(ContactCancelTest);

} // namespace
