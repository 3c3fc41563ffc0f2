// Goods of the price list made from materials: the rows written, the dialog's checks and the
// materials window's command.

#include "catalogue/pricelist/GoodsFromStuff.h"
#include "StuffFixture.h"
#include "TestUi.h"
#include "catalogue/pricelist/JobsForm.h"
#include "catalogue/materials/StuffForm.h"
#include "core/ui/ModalRunner.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

namespace {

// Turns materials into goods of the price list on the tested engines, first by calling
// CreateGoodsFromStuffs and reading the rows back with SQL, then through the dialog and the
// materials window. SetUp leaves two materials and an empty group, and the tests share their keys
// through the fixture's fields. Modal dialogs are played by Runner, so a script or a result has to
// be queued before the call that opens the dialog.
class GoodsFromStuffTest : public TStuffTest
{
protected:
    void SetUp() override
    {
        TStuffTest::SetUp();
        // A failed ASSERT in the base SetUp only returns from that function, so without this check
        // the inserts would run on a fixture that is not ready.
        if (HasFatalFailure())
            return;
        Gauze = AddStuff(QStringLiteral("Марля"), QString(), 107, 12.5);
        Glove = AddStuff(QStringLiteral("Перчатки"), QString(), 108, 40);
        Group = InsertJobGroup(*Db(), 0, QStringLiteral("05"), QStringLiteral("Товары"));
    }
    // Kind, code, short name and name of an item, "|"-joined.
    QString Item(qint64 job)
    {
        return Str("select JOB_TYPE || '|' || JOB_DENOTE || '|' || JOB_NAME_SHORT || '|' || "
                   "JOB_NAME from JOBS where JOB_NO = :J",
                   {{QStringLiteral("J"), job}});
    }
    qint64 Gauze = 0, Glove = 0, Group = 0;
    TScriptedModalRunner Runner;
};

TEST_P(GoodsFromStuffTest, EachMaterialBecomesGoodsWithPriceMembershipAndNorm)
{
    // The braces hold the group, the tariff and a fallback currency. The materials go in against
    // their order of creation, so the checks below tell the given order from the order of keys.
    const QList<qint64> jobs = CreateGoodsFromStuffs(*Db(), {Glove, Gauze}, {Group, 2, 101});
    ASSERT_EQ(jobs.size(), 2);
    // In the order given; the key is the code as well.
    EXPECT_EQ(Item(jobs[0]), QStringLiteral("Т|%1|+Перчатки|+Перчатки").arg(jobs[0]));
    EXPECT_EQ(Item(jobs[1]), QStringLiteral("Т|%1|+Марля|+Марля").arg(jobs[1]));
    const QVariantMap p{{QStringLiteral("J"), jobs[1]}};
    // Count returns the value selected, not a number of rows, so it also reads a single integer
    // column.
    EXPECT_EQ(Count("select JPR_TRF_NO from JOBPRICES where JPR_JOB_NO = :J", p), 2);
    // The call passed 101, yet the price has 100: the material's own currency wins over the
    // argument.
    EXPECT_EQ(Count("select JPR_CURRENCY_NO from JOBPRICES where JPR_JOB_NO = :J", p), 100);
    EXPECT_DOUBLE_EQ(SelectFloat(QStringLiteral("select JPR_COST from JOBPRICES where "
                                                "JPR_JOB_NO = :J"),
                                 p),
                     12.5);
    EXPECT_EQ(
        Count("select COUNT(*) from JOBLIS where JIL_JLI_NO = :G", {{QStringLiteral("G"), Group}}),
        2);
    // The norm ties the goods to their source material with a quantity of 1.
    EXPECT_EQ(Count("select STF_DET_NO from JOBSTF where JOB_MAS_NO = :J", p), Gauze);
    EXPECT_DOUBLE_EQ(
        SelectFloat(QStringLiteral("select STF_QNT from JOBSTF where JOB_MAS_NO = :J"), p), 1);
}

TEST_P(GoodsFromStuffTest, PriceKeepsTheMaterialsCurrency)
{
    // 40 USD stays 40 USD, not 40 of the general currency.
    Exec("update STUFF set STUFF_CUR_NO = 101 where STUFF_NO = :S", {{QStringLiteral("S"), Glove}});
    // A material without a currency takes the one passed in the call, here 100.
    Exec("update STUFF set STUFF_CUR_NO = null where STUFF_NO = :S",
         {{QStringLiteral("S"), Gauze}});
    const QList<qint64> jobs = CreateGoodsFromStuffs(*Db(), {Glove, Gauze}, {0, 1, 100});
    ASSERT_EQ(jobs.size(), 2);
    EXPECT_EQ(Count("select JPR_CURRENCY_NO from JOBPRICES where JPR_JOB_NO = :J",
                    {{QStringLiteral("J"), jobs[0]}}),
              101);
    EXPECT_EQ(Count("select JPR_CURRENCY_NO from JOBPRICES where JPR_JOB_NO = :J",
                    {{QStringLiteral("J"), jobs[1]}}),
              100);
}

TEST_P(GoodsFromStuffTest, NoGroupOrTariffLeavesThatPartOutAndMissingMaterialsAreSkipped)
{
    // 999999 is the key of no material. It is skipped without an error, so the result can be
    // shorter than the input and must not be matched to it by index.
    const QList<qint64> jobs = CreateGoodsFromStuffs(*Db(), {Gauze, 999999}, {0, 0, 100});
    ASSERT_EQ(jobs.size(), 1);
    EXPECT_EQ(Count("select COUNT(*) from JOBPRICES"), 0);
    EXPECT_EQ(Count("select COUNT(*) from JOBLIS"), 0);
    // The norm does not depend on the group or the tariff: it is written even when both are 0.
    EXPECT_EQ(Count("select COUNT(*) from JOBSTF where JOB_MAS_NO = :J",
                    {{QStringLiteral("J"), jobs[0]}}),
              1);
}

TEST_P(GoodsFromStuffTest, ReadOnlyPriceListWritesNothing)
{
    // This right restricts: having it makes the price list read-only.
    Rights.insert(100045);
    EXPECT_THROW(CreateGoodsFromStuffs(*Db(), {Gauze}, {Group, 1, 100}), EDatabaseError);
    EXPECT_EQ(Count("select COUNT(*) from JOBS"), 0);
}

TEST_P(GoodsFromStuffTest, DialogAsksForGroupFirstThenTariffAndUntickedBoxesHandOverNothing)
{
    TNewGoodsForm form;
    // Both boxes start ticked, so an empty group is refused first and an empty tariff once the
    // group is there.
    form.OKBtn->click();
    EXPECT_NE(form.result(), QDialog::Accepted);
    ASSERT_EQ(Dialogs_.ShownTexts().size(), 1);
    EXPECT_TRUE(Dialogs_.ShownTexts()[0].startsWith(QStringLiteral("Задайте группу")));

    // A group from the picker; a cancelled picker afterwards keeps it.
    Runner.Queue([this](QDialog* d) {
        auto* sel = static_cast<TJliSelForm*>(d);
        sel->Query->Locate(QStringLiteral("JLI_NO"), Group);
        sel->TryAccept();
        return sel->result();
    });
    form.GroupBtnClick();
    SaveShot(form, "prices2-goods-dialog");
    Runner.QueueResult(QDialog::Rejected);
    form.GroupBtnClick();
    EXPECT_EQ(form.GroupE->text(), QStringLiteral("Товары"));
    EXPECT_EQ(form.GroupNo(), Group);

    form.OKBtnClick();
    // ShownTexts accumulates, so the second refusal is found at index 1.
    ASSERT_EQ(Dialogs_.ShownTexts().size(), 2);
    EXPECT_TRUE(Dialogs_.ShownTexts()[1].startsWith(QStringLiteral("Задайте тариф")));
    EXPECT_NE(form.result(), QDialog::Accepted);

    form.GroupChk->setChecked(false);
    form.TariffChk->setChecked(false);
    form.OKBtnClick();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    // The group picked above is still in the form, but an unticked box yields 0, the value
    // CreateGoodsFromStuffs takes as "leave out".
    EXPECT_EQ(form.GroupNo(), 0);
    EXPECT_EQ(form.TariffNo(), 0);
}

TEST_P(GoodsFromStuffTest, MaterialsWindowMakesGoodsOfTheSelection)
{
    TStfsForm window;
    window.show();
    window.StuffGrid->selectAll();
    SaveShot(window, "prices2-materials");
    Runner.Queue([](QDialog* d) {
        auto* f = static_cast<TNewGoodsForm*>(d);
        f->GroupChk->setChecked(false);
        // This name belongs to tariff 2, which the count of prices below relies on.
        f->TariffCB->setCurrentIndex(f->TariffCB->findText(QStringLiteral("ДМС")));
        f->OKBtn->click();
        return f->result();
    });
    window.CreateGoods();
    EXPECT_EQ(Count("select COUNT(*) from JOBS where JOB_TYPE = 'Т'"), 2);
    EXPECT_EQ(Count("select COUNT(*) from JOBPRICES where JPR_TRF_NO = 2"), 2);
    EXPECT_TRUE(Dialogs_.ShownTexts().contains(QStringLiteral("Создано товаров: 2")));

    // Cancelled: nothing more.
    Runner.QueueResult(QDialog::Rejected);
    window.CreateGoods();
    // Still the two goods of the first run.
    EXPECT_EQ(Count("select COUNT(*) from JOBS"), 2);
}

// Under the materials' read-only right the window makes no goods: the command says so and opens
// nothing.
TEST_P(GoodsFromStuffTest, ReadOnlyMaterialsMakeNoGoods)
{
    Rights.insert(StuffReadOnlyRight);
    TStfsForm window;
    window.show();
    window.StuffGrid->selectAll();
    window.CreateGoods();
    // Runner records the dialogs opened, so an empty list shows that the refusal came before the
    // goods dialog.
    EXPECT_TRUE(Runner.ShownNames().isEmpty());
    EXPECT_EQ(Dialogs_.ShownTexts(),
              QStringList{QStringLiteral("Справочник материалов открыт только для чтения.")});
    EXPECT_EQ(Count("select COUNT(*) from JOBS"), 0);
}

KV_INSTANTIATE_ENGINES(GoodsFromStuffTest);

} // namespace
