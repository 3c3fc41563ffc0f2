/*
 * Checks the tariff selection window through PickTariff, the call that opens it. PickTariff
 * returns the chosen tariff's key and writes its name into the label it was given; with nothing
 * chosen it returns 0 and leaves the label alone. SetUp installs the picker, and each lambda is
 * queued before the call it answers.
 */
#include "CoursesFixture.h"

#include "core/lib/Lookups.h"
#include "courses/pickers/TrfSel.h"

#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTest>

class TrfSelTest : public TCourseTest
{
protected:
    void SetUp() override
    {
        TCourseTest::SetUp();
        InstallTariffPicker();
    }
};

TEST_P(TrfSelTest, OffersOnlyTariffsInForceByNameAndReturnsTheChoice)
{
    QLabel name(QStringLiteral("прежний"));
    TScriptedModalRunner runner;
    QStringList listed;
    runner.Queue([&](QDialog* d) {
        auto* f = qobject_cast<TTrfSelForm*>(d);
        EXPECT_NE(f, nullptr);
        EXPECT_EQ(f->windowTitle(), QStringLiteral("Выбор тарифа"));
        for (f->TabQuery().First(); !f->TabQuery().Eof(); f->TabQuery().Next())
            listed << f->TabQuery().FieldByName(QStringLiteral("TRF_NAME")).AsString();
        // A single click on the second row chooses it.
        const QModelIndex second = f->TrfG->model()->index(1, 0);
        // The click signal is sent by hand on the row made current. No OK follows, so the click
        // alone has to close the window with tariff 1 chosen.
        f->TrfG->setCurrentIndex(second);
        Q_EMIT f->TrfG->clicked(second);
        return 0;
    });
    EXPECT_DOUBLE_EQ(PickTariff(&name), 1);
    EXPECT_EQ(listed, (QStringList{QStringLiteral("Льготный"), QStringLiteral("Основной")}));
    EXPECT_EQ(name.text(), QStringLiteral("Основной"));

    // Cancel: key 0, the name stays.
    runner.Queue([](QDialog* d) {
        static_cast<TTrfSelForm*>(d)->CancelBtn->click();
        return 0;
    });
    EXPECT_DOUBLE_EQ(PickTariff(&name), 0);
    EXPECT_EQ(name.text(), QStringLiteral("Основной"));
}

TEST_P(TrfSelTest, EmptyListDisablesOk)
{
    Exec("update TARIFFS set TRF_ON_OFF = '-'");
    QLabel name(QStringLiteral("прежний"));
    TScriptedModalRunner runner;
    runner.Queue([](QDialog* d) {
        auto* f = static_cast<TTrfSelForm*>(d);
        EXPECT_FALSE(f->OKBtn->isEnabled());
        // A disabled button ignores click(), so nothing is chosen and the result is 0.
        f->OKBtn->click();
        return 0;
    });
    EXPECT_DOUBLE_EQ(PickTariff(&name), 0);
    EXPECT_EQ(name.text(), QStringLiteral("прежний"));
}

KV_INSTANTIATE_ENGINES(TrfSelTest);
