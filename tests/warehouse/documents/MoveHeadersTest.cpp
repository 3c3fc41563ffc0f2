// The headers of both moves: what their OK asks for is underlined, and the message names the
// places the move is between.
#include "StockFixture.h"
#include "TestCaptions.h"

#include "core/lib/Messages.h"
#include "core/shell/MainState.h"
#include "core/shell/ModuleNames.h"
#include "core/ui/ModalRunner.h"
#include "warehouse/documents/OsbMoc.h"
#include "warehouse/documents/OsbMov.h"
#include "warehouse/documents/StockDocs.h"

#include <QLineEdit>
#include <QPushButton>

namespace {

// Registers the editors of both kinds of move, so one test can open either by its document type
// and compare their wording.
class TMoveHeaders : public TStockTest
{
protected:
    void SetUp() override
    {
        TStockTest::SetUp();
        if (HasFatalFailure())
            return;
        RegisterStoreMove();
        RegisterRoomMove();
        StockState().Options.OurOrgNo = 51;
        MainState().UserPerNo = 61;
    }
    void TearDown() override
    {
        // The editors and the current user live in state shared by the whole test program, so they
        // are taken back before the base fixture goes down.
        UnregisterStockDocEditor(StockDocType::Move);
        UnregisterStockDocEditor(StockDocType::RoomMove);
        MainState().UserPerNo = 0;
        TStockTest::TearDown();
    }
    TScriptedModalRunner Runner;
};

TEST_P(TMoveHeaders, RequiredFieldsAreUnderlinedAndTheMessageNamesThePlaces)
{
    // The two rows mirror each other: the places one kind must name are those the other must not.
    const struct
    {
        QString Type;
        QStringList Underlined;
        const char* Places; // as the message names them
        const char* Other;  // the other kind's places, never named
    } moves[] = {
        {StockDocType::Move,
         {"Номер:", "Дата:", "ФО:", "Организация:", "Склад 1:", "Отпустил:", "Склад 2:",
          "Получил:"},
         "склады 1 и 2",
         "помещения 1 и 2"},
        {StockDocType::RoomMove,
         {"Номер:", "Дата:", "ФО:", "Организация:", "Помещение 1:", "Отпустил:", "Помещение 2:",
          "Получил:"},
         "помещения 1 и 2",
         "склады 1 и 2"},
    };
    for (const auto& move : moves) {
        SCOPED_TRACE(move.Type.toStdString());
        // Without this the second pass would still find the first move's message and fail on the
        // other kind's places.
        Dialogs_.Clear();
        QString said;
        // Queued before the document is opened, because NewStockDocument returns only after the
        // script has dealt with the window.
        Runner.Queue([&](QDialog* d) {
            const QStringList underlined = UnderlinedCaptions(d);
            for (const QString& caption : move.Underlined)
                EXPECT_TRUE(underlined.contains(caption))
                    << caption.toStdString() << " of " << underlined.join(u'|').toStdString();
            // A new move has no places yet: OK is refused with the message.
            d->findChild<QPushButton*>(QStringLiteral("OKBtn"))->click();
            said = Dialogs_.ShownTexts().join(u'\n');
            return 2;
        });
        NewStockDocument(move.Type, nullptr);
        // Shows that the script ran; otherwise the text would be empty and the check for absent
        // places would pass without meaning.
        EXPECT_TRUE(Runner.AllUsed());
        EXPECT_TRUE(said.contains(QString::fromUtf8(move.Places))) << said.toStdString();
        EXPECT_FALSE(said.contains(QString::fromUtf8(move.Other))) << said.toStdString();
    }
}

KV_INSTANTIATE_ENGINES(TMoveHeaders);

} // namespace
