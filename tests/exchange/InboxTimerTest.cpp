// The import timer and an editor that holds its transaction: a tick while a stock document is
// open writes nothing and leaves the package in the inbox; the next tick after Cancel imports it.
#include "TestUi.h"
#include "core/shell/ModuleNames.h"
#include "core/db/Database.h"
#include "core/shell/MainState.h"
#include "core/shell/MainTimers.h"
#include "core/ui/ModalRunner.h"
#include "exchange/Inbox.h"
#include "exchange/PackageFile.h"
#include "warehouse/StockFixture.h"
#include "warehouse/documents/OsbInp.h"
#include "warehouse/documents/StockDocs.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

namespace {

// The fixture places a one-row package and its journal in a temporary folder and registers an
// inbox run over that folder as the exchange check. A test ticks the import timer and judges the
// result by Imported(), the files left in Inbox, and Reports, where the run puts its messages.
class InboxTimerTest : public TStockTest
{
protected:
    void SetUp() override
    {
        TStockTest::SetUp();
        // A fatal assertion in the base SetUp returns only from that function, so without this
        // check the steps below would go on with a half-built fixture.
        if (HasFatalFailure())
            return;
        RegisterReceiptOrder();
        TStockOptions& o = StockState().Options;
        o.NakOrgNo = 51;
        o.NakDivNo = 11;
        MainState().UserPerNo = 61;
        Bandage = AddStuff(QStringLiteral("Бинт"), 10);
        // This stands in for the material picker, so adding a line opens no selection window.
        // Bandage is read when the picker is called, through the captured fixture.
        StockPickers().Material = [this](QWidget*, const QString&, TMaterialPick& pick) {
            pick = {double(Bandage), QStringLiteral("Бинт"), QStringLiteral("шт"), 10, 100};
            return true;
        };
        // The inbox run the main window's timer starts, on the test's database.
        SetExchangeInboxCheck([this] {
            TInboxSettings settings;
            settings.Folder = Inbox.path();
            settings.InstallationNo = 3;
            TInboxHooks hooks;
            return RunExchangeInbox(Db(), DefaultExchangeTables(), settings, hooks, &Reports);
        });
        // The block holds a header, the column names and one row, 777, that ends with the record
        // terminator before its line break; "))" then closes the block.
        QFile package(InDir("100NOT.pkg"));
        ASSERT_TRUE(package.open(QIODevice::WriteOnly));
        package.write(ToPackageBytes(QStringLiteral("(ORGANIZATIONS(\r\nORG_NO\tORG_NAME\r\n"
                                                    "777\tИз пакета") +
                                     PackageRecordTerminator +
                                     QStringLiteral("\r\n))\r\n=== END-OF-FILE ===\r\n")));
        // The journal shares the package's base name. Its recipient section names installation 3,
        // the same number as InstallationNo above, and its import entry still says no.
        QFile journal(InDir("100NOT.log"));
        ASSERT_TRUE(journal.open(QIODevice::WriteOnly));
        journal.write(ToPackageBytes(QStringLiteral("[Получатель 3]\r\nИмпорт=Нет\r\n[Журнал]\r\n"
                                                    "Экспорт завершен= 14.12.2026 9:00:00\r\n")));
    }
    void TearDown() override
    {
        // The registered check captures this fixture, so it must be cleared before the fixture is
        // destroyed. The user number is shared state too and is put back to 0 for the next test.
        SetExchangeInboxCheck(nullptr);
        MainState().UserPerNo = 0;
        TStockTest::TearDown();
    }
    QString InDir(const QString& name) const { return QDir(Inbox.path()).filePath(name); }
    int Imported() { return Count("select count(*) from ORGANIZATIONS where ORG_NO = 777"); }

    QTemporaryDir Inbox;
    QStringList Reports;
    qint64 Bandage = 0;
    TScriptedModalRunner Runner;
};

} // namespace

TEST_P(InboxTimerTest, ATickWhileADocumentIsOpenWaitsForTheNextOne)
{
    TMainTimers timers(Db(), {});
    // Queued handlers are used in the order the dialogs open: this one gets the document form, and
    // InsertLine then opens the line form for the second handler. Both must therefore be queued
    // before NewStockDocument runs.
    Runner.Queue([&](QDialog* d) {
        auto* f = static_cast<TOsbInpForm*>(d);
        f->InsertLine();
        EXPECT_TRUE(Db()->InTransaction());
        timers.ImportTick(); // the main window's timer fires inside the document's modal loop
        EXPECT_EQ(Imported(), 0);
        EXPECT_TRUE(QFile::exists(InDir("100NOT.pkg")));
        // The confirmation is asked during the click, so its answer has to be queued first.
        Dialogs_.QueueAnswer(QMessageBox::Yes); // "Выйти без сохранения изменений?"
        f->CancelBtn->click();
        return 0;
    });
    Runner.Queue([](QDialog* d) {
        auto* f = static_cast<TOsfInpForm*>(d);
        f->StfBtn->click();
        f->DebE->clear();
        TypeText(f->DebE, QStringLiteral("2"));
        f->OKBtn->click();
        return 0;
    });
    EXPECT_FALSE(NewStockDocument(StockDocType::Receipt, nullptr));
    EXPECT_TRUE(Runner.AllUsed());
    EXPECT_FALSE(Db()->InTransaction());
    EXPECT_EQ(Count("select count(*) from OSFSBILLS"), 0);
    // The package waited in the inbox, its journal unstamped.
    EXPECT_EQ(Imported(), 0);
    EXPECT_TRUE(QFile::exists(InDir("100NOT.pkg")));
    EXPECT_TRUE(Reports.isEmpty()) << Reports.join(u'\n').toStdString();

    // The same timers object ticks again with no transaction open, so the count goes from 0 to 1
    // and the package moves to the archive subfolder.
    timers.ImportTick();
    EXPECT_EQ(Imported(), 1);
    EXPECT_TRUE(QFile::exists(InDir("Архив/100NOT.pkg")));
}

KV_INSTANTIATE_ENGINES(InboxTimerTest);
