// The general and contract pages of the client card: the paying document's mark in the "О"
// column, the calendar of "Снят с учета:", and "Просмотр и печать..." printing the card's template.
#include "PatCardFixture.h"

#include "clients/card/PatCard.h"
#include "core/lib/DotParams.h"
#include "core/ui/PickDate.h"

#include <QAbstractItemModel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>

namespace {

// Adds nothing to TPatCardTest; the separate name gives this suite its own TEST_P and engine
// instantiation.
class CardGeneralPageTest : public TPatCardTest
{
};

TEST_P(CardGeneralPageTest, PayingDocumentMarkDeregistrationCalendarAndPreviewPrint)
{
    Exec("insert into DOCTYPES (DTPS_NO, DTPS_NAME) values (1, 'Полис')");
    Exec("insert into SERVICE_CARDS (SCS_NO, SCS_PER_NO, SCS_DTPS_NO, SCS_NUMBER, SCS_MAIN) "
         "values (1, 11, 1, '17', 1)");
    Exec("insert into SERVICE_CARDS (SCS_NO, SCS_PER_NO, SCS_DTPS_NO, SCS_NUMBER, SCS_MAIN) "
         "values (2, 11, 1, '18', 0)");
    ClearLastRtfPrints();
    // Passes an empty printer and keeps the one it replaces, which goes back once the card has
    // closed. The list of prints was cleared just before, so the single entry expected later can
    // come only from this card.
    const TRtfFilePrinter printer = SetRtfFilePrinter({});
    // Queued before OpenClientCard because the card is modal: the script must be waiting when the
    // window appears, and it runs inside that call.
    Runner.Queue([this](QDialog* d) {
        auto* card = qobject_cast<TPatientForm*>(d);
        const int column = DM->DocTabQuery().FindFieldIndex(QStringLiteral("SCS_MAIN"));
        auto* mark = qobject_cast<QStyledItemDelegate*>(card->DocG->itemDelegateForColumn(column));
        EXPECT_NE(mark, nullptr);
        // EXPECT_NE does not stop the script, so a missing delegate has to be skipped here before
        // it is dereferenced.
        if (mark) {
            const QAbstractItemModel* m = card->DocG->model();
            QStringList marks;
            for (int r = 0; r < m->rowCount(); ++r)
                marks << mark->displayText(m->index(r, column).data(), QLocale());
            EXPECT_EQ(marks, (QStringList{QStringLiteral("\u25CF"), QString()}));
        }
        // The calendar is a second modal window opened by the click below, so its script is queued
        // first, from within the card's own.
        Runner.Queue([](QDialog* picker) {
            static_cast<TPickDateForm*>(picker)->SetDate(QDate(2026, 5, 4));
            return int(QDialog::Accepted);
        });
        card->PerCanDateBtn->click();
        EXPECT_EQ(card->PerCanDateDBE->text(), QStringLiteral("04.05.2026"));
        EXPECT_TRUE(card->Changed());
        card->PatPrintPreviewBtn->click();
        card->OKBtn->click();
        return 0;
    });
    EXPECT_TRUE(OpenClientCard(11));
    SetRtfFilePrinter(printer);
    ASSERT_EQ(LastRtfPrints().size(), 1);
    EXPECT_TRUE(LastRtfPrints().front().FileName.endsWith(QStringLiteral("Карта клиента.rtf")));
    TQuery q(Db());
    q.SetSql(QStringLiteral("select PER_CAN_DATE from PERSONS where PER_NO = 11"));
    q.Open();
    // Reads the stored row, so the date is shown to have passed from the calendar through the edit
    // and OK into PERSONS.
    EXPECT_EQ(q.Fields(0).AsDateTime().date(), QDate(2026, 5, 4));
}

KV_INSTANTIATE_ENGINES(CardGeneralPageTest);

} // namespace
