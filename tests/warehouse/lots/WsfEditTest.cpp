// The inventory row editor through the stock module's insert: defaults, the kind switch, the
// required fields.
#include "warehouse/lots/WsfEdit.h"
#include "StockFixture.h"
#include "TestUi.h"
#include "core/lib/Messages.h"
#include "core/ui/ModalRunner.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace {

class TWsfEdit : public TStockTest
{
protected:
    void SetUp() override
    {
        TStockTest::SetUp();
        if (HasFatalFailure())
            return;
        Stf = AddStuff(QStringLiteral("Шприц"), 2.5, 101);
        Dm->OpenLists();
        StockState().Context.DocDate = QDate(2026, 2, 1);
        StockState().Context.PresetPmtNo = 120;
        StockState().Context.PresetStfNo = Stf;
    }
    qint64 Stf = 0;
};

TEST_P(TWsfEdit, KindSwitchZeroesTheStoreAndIsStored)
{
    StockState().Context.ByDivFilter = true;
    StockState().LineDefaults.CurrentStore = 11;
    StockState().Context.ProposedStoreQnt = 8;
    StockPickers().Cabinet = [](double& cab, QString& code, QString& name) {
        cab = 31;
        code = QStringLiteral("101");
        name = QStringLiteral("Процедурная");
        return true;
    };
    TScriptedModalRunner runner;
    runner.Queue([&](QDialog* d) {
        auto* f = static_cast<TWsfForm*>(d);
        EXPECT_TRUE(f->KindRB[0]->isChecked());
        EXPECT_EQ(f->WarE->text(), QStringLiteral("Основной склад"));
        EXPECT_EQ(f->DebGivE->text(), QStringLiteral("8"));
        EXPECT_EQ(f->StfE->text(), QStringLiteral("Шприц"));
        f->KindClick(2);
        EXPECT_TRUE(f->WarE->text().isEmpty());
        EXPECT_FALSE(f->WarGB->isEnabled());
        f->CabBtn->click();
        f->GivKreE->setText(QStringLiteral("3"));
        f->OKBtn->click();
        return 0;
    });
    ASSERT_TRUE(Dm->InsertInventoryRow());
    EXPECT_EQ(Str("select WSF_GIVKRE_KIND from WARSTF"), QStringLiteral("К"));
    EXPECT_DOUBLE_EQ(Number("select WSF_WAR_NO from WARSTF"), 0);
    EXPECT_DOUBLE_EQ(Number("select WSF_DEBGIV from WARSTF"), 0);
    EXPECT_DOUBLE_EQ(Number("select WSF_GIVKRE from WARSTF"), 3);
    EXPECT_DOUBLE_EQ(Number("select WSF_CAB_NO from WARSTF"), 31);
    EXPECT_EQ(Count("select WSF_STF_NO from WARSTF"), Stf);
}

TEST_P(TWsfEdit, RowWithoutKindIsRefused)
{
    TScriptedModalRunner runner;
    runner.Queue([&](QDialog* d) {
        auto* f = static_cast<TWsfForm*>(d);
        for (QRadioButton* rb : f->KindRB)
            EXPECT_FALSE(rb->isChecked());
        f->GivKreE->setText(QStringLiteral("1"));
        f->OKBtn->click();
        EXPECT_TRUE(f->isVisible()) << "the dialog stays";
        EXPECT_TRUE(Dialogs_.ShownTexts().contains(GetMes(1227)));
        return 2;
    });
    EXPECT_FALSE(Dm->InsertInventoryRow());
    EXPECT_EQ(Count("select count(*) from WARSTF"), 0);
}

KV_INSTANTIATE_ENGINES(TWsfEdit);

} // namespace
