#include "RecordsFixture.h"

#include "core/lib/Lib.h"
#include "records/forms/ParsData.h"
#include "records/forms/ParsForms.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

TEST(ParsCodeTest, NewParameterCode)
{
    struct TCase
    {
        const char* Current;
        bool Auto;
        const char* Step;
        const char* Code;
    };
    const TCase cases[] = {{"7", true, "5", "012"},  {"", true, "5", "005"},
                           {"0", true, "5", "005"},  {"120", true, "5", "125"},
                           {"A1", true, "5", ""},    {"7", true, "x", ""},
                           {"A1", false, "5", "A1"}, {"1000", true, "1", "1001"}};
    for (const TCase& c : cases)
        EXPECT_EQ(NewParameterCode(QString::fromUtf8(c.Current), c.Auto, QString::fromUtf8(c.Step)),
                  QString::fromUtf8(c.Code))
            << c.Current << " " << c.Step;
}

class ParsFormsTest : public TRecordsTest
{
protected:
    void SetUp() override
    {
        TRecordsTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(
            CreateTables({"PLITYPES", "EXCELREPS", "PREFERENCES", "DIVISIONS", "CABINETS"}));
        Exec("insert into PLITYPES (PLT_NO, PLT_CODE, PLT_NAME) values (1, '01', 'ФОРМА'), "
             "(2, '02', 'СПРАВОЧНИК'), (3, '03', 'ЗАГОЛОВОК РАЗДЕЛА')");
        Exec("insert into UNITS (UNIT_NO, UNIT_DENOTE) values (7, 'г/л'), (8, 'мм')");
        ParsDefaults() = TParsDefaults();
        NavigatorState().ByDiv = false;
        DM = std::make_unique<TParsDM>();
    }
    void TearDown() override
    {
        DM.reset();
        NavigatorState().ByDiv = false;
        NavigatorState().CurDivNo = 0;
        TRecordsTest::TearDown();
    }
    static void SelectUnit(TPasForm* f, double unitNo)
    {
        const int i = f->UnitC->findData(unitNo);
        ASSERT_GE(i, 0);
        f->UnitC->setCurrentIndex(i);
        f->UnitC->activated(i);
    }
    std::unique_ptr<TParsDM> DM;
};

TEST_P(ParsFormsTest, NewParameterTakesTypeAndUnitOfTheLastConfirmed)
{
    TScriptedDialogs dialogs;
    TScriptedModalRunner runner;
    ParsDefaults().CurrentParameterCode = QStringLiteral("7");
    ParsDefaults().AutoCode = true;
    runner.Queue([&](QDialog* d) {
        auto* f = qobject_cast<TPasForm*>(d);
        EXPECT_EQ(f->TypeG->checkedId(), 0); // "Заголовок 1" at first
        EXPECT_EQ(f->UnitC->currentData().toDouble(), 0);
        EXPECT_EQ(f->PasCodeE->text(), QStringLiteral("012"));
        f->PasNameE->setPlainText(QStringLiteral("Гемоглобин"));
        f->TypeG->button(3)->click();
        SelectUnit(f, 7);
        f->OKBtn->click();
        return -1;
    });
    EXPECT_TRUE(DM->InsertParameter(nullptr));
    EXPECT_EQ(Count("select count(*) from PARAMETERS where PAS_NAME = 'Гемоглобин' and "
                    "PAS_TYPE = 3 and PAS_UNIT_NO = 7 and PAS_CODE = '012'"),
              1);

    // Confirmed unchanged, an edited parameter still hands on its type and unit.
    Exec("update PARAMETERS set PAS_UNIT_NO = 8 where PAS_NO = 10");
    runner.Queue([&](QDialog* d) {
        qobject_cast<TPasForm*>(d)->OKBtn->click();
        return -1;
    });
    DM->EditParameter(nullptr, 10);
    runner.Queue([&](QDialog* d) {
        auto* f = qobject_cast<TPasForm*>(d);
        EXPECT_EQ(f->TypeG->checkedId(), 1);
        EXPECT_EQ(f->UnitC->currentData().toDouble(), 8);
        f->CancelBtn->click();
        return -1;
    });
    EXPECT_FALSE(DM->InsertParameter(nullptr));
    EXPECT_TRUE(runner.AllUsed());
}

TEST_P(ParsFormsTest, UntouchedNewParameterIsDiscardedAndShowInRecordsAloneCounts)
{
    TScriptedDialogs dialogs;
    TScriptedModalRunner runner;
    const int before = Count("select count(*) from PARAMETERS");
    ParsDefaults().NewParameterPrefill = QStringLiteral("Пульс");
    runner.Queue([&](QDialog* d) {
        auto* f = qobject_cast<TPasForm*>(d);
        EXPECT_EQ(f->PasNameE->toPlainText(), QStringLiteral("Пульс"));
        f->OKBtn->click();
        EXPECT_EQ(f->result(), 2);
        return -1;
    });
    DM->InsertParameter(nullptr);
    EXPECT_EQ(Count("select count(*) from PARAMETERS"), before);
    // The dialog's close cleared the proposed name.
    EXPECT_TRUE(ParsDefaults().NewParameterPrefill.isEmpty());

    ParsDefaults().NewParameterPrefill = QStringLiteral("Пульс");
    runner.Queue([&](QDialog* d) {
        auto* f = qobject_cast<TPasForm*>(d);
        f->PasTypeZB->click();
        f->OKBtn->click();
        EXPECT_EQ(f->result(), 1);
        return -1;
    });
    EXPECT_TRUE(DM->InsertParameter(nullptr));
    EXPECT_EQ(Count("select count(*) from PARAMETERS where PAS_NAME = 'Пульс' and PAS_TYPEZ = 'Z'"),
              1);

    // A parameter without a name stays in the dialog with the message.
    runner.Queue([&](QDialog* d) {
        auto* f = qobject_cast<TPasForm*>(d);
        f->TypeG->button(1)->click();
        f->OKBtn->click();
        EXPECT_TRUE(f->isVisible());
        EXPECT_TRUE(dialogs.Shown().back().Text.startsWith(QStringLiteral("Введите наименование")));
        dialogs.QueueAnswer(QMessageBox::Yes); // leave without storing
        f->CancelBtn->click();
        return -1;
    });
    DM->InsertParameter(nullptr);
}

TEST_P(ParsFormsTest, DictionaryBoxAndClearedDivision)
{
    TScriptedDialogs dialogs;
    TScriptedModalRunner runner;
    Exec("insert into DIVISIONS (DIV_NO, DIV_NAME) values (5, 'Лаборатория')");
    Exec("update PARAMETERS set PAS_PLI_NO = 2, PAS_DIV_NO = 5 where PAS_NO = 11");
    runner.Queue([&](QDialog* d) {
        auto* f = qobject_cast<TPasForm*>(d);
        EXPECT_TRUE(f->UseDictB->isChecked());
        EXPECT_TRUE(f->UseDictB->isEnabled());
        EXPECT_EQ(f->DictE->text(), QStringLiteral("Осмотр 100%"));
        EXPECT_EQ(f->DivE->text(), QStringLiteral("Лаборатория"));
        f->UseDictB->click();
        EXPECT_FALSE(f->UseDictB->isEnabled());
        EXPECT_TRUE(f->DictE->text().isEmpty());
        f->DivClearBtn->click();
        f->OKBtn->click();
        return -1;
    });
    EXPECT_TRUE(DM->EditParameter(nullptr, 11));
    EXPECT_EQ(Count("select count(*) from PARAMETERS where PAS_NO = 11 and PAS_PLI_NO = 0 and "
                    "PAS_DIV_NO = 0"),
              1);
}

TEST_P(ParsFormsTest, NewFormIsActiveInTheNavigatorsDivisionAndNeedsAKind)
{
    TScriptedDialogs dialogs;
    TScriptedModalRunner runner;
    NavigatorState().ByDiv = true;
    NavigatorState().CurDivNo = 0; // no DIVISIONS row needed for the name
    runner.Queue([&](QDialog* d) {
        auto* f = qobject_cast<TParListForm*>(d);
        EXPECT_TRUE(f->ValidB->isChecked());
        f->PliNameE->setText(QStringLiteral("Биохимия 'расширенная'"));
        f->OKBtn->click();
        EXPECT_TRUE(f->isVisible()); // no kind yet
        EXPECT_TRUE(
            dialogs.Shown().back().Text.startsWith(QStringLiteral("Введите все подчеркнутые")));
        f->KindC->setCurrentIndex(f->KindC->findData(1.0));
        f->KindC->activated(f->KindC->currentIndex());
        f->OKBtn->click();
        return -1;
    });
    EXPECT_TRUE(DM->InsertForm(nullptr));
    EXPECT_EQ(Count("select count(*) from PARLISTS where PLI_NAME = 'Биохимия ''расширенная''' "
                    "and PLI_VALID = 1 and PLI_PLT_NO = 1"),
              1);
}

TEST_P(ParsFormsTest, FormInUseIsNotDeletedAndADeleteTakesItsRows)
{
    TScriptedDialogs dialogs;
    Exec("insert into PREFERENCES (PRE_NO, PRE_DIS_PLI_NO) values (1, 1)");
    EXPECT_FALSE(DM->DeleteForm(nullptr, 1));
    EXPECT_TRUE(dialogs.Shown().back().Text.contains(QStringLiteral("накопительной скидки")));
    Exec("update PREFERENCES set PRE_DIS_PLI_NO = 0");
    Exec("update PARAMETERS set PAS_PLI_NO = 1 where PAS_NO = 12");
    EXPECT_FALSE(DM->DeleteForm(nullptr, 1));
    EXPECT_TRUE(dialogs.Shown().back().Text.contains(QStringLiteral("\"Рост\"")));
    Exec("update PARAMETERS set PAS_PLI_NO = 0");

    dialogs.QueueAnswer(QMessageBox::No);
    EXPECT_FALSE(DM->DeleteForm(nullptr, 1));
    EXPECT_EQ(Count("select count(*) from PARLIS where PIL_PLI_NO = 1"), 2);
    dialogs.QueueAnswer(QMessageBox::Yes);
    EXPECT_TRUE(DM->DeleteForm(nullptr, 1));
    EXPECT_EQ(Count("select count(*) from PARLIS where PIL_PLI_NO = 1"), 0);
    EXPECT_EQ(Count("select count(*) from PARLISTS where PLI_NO = 1"), 0);
    EXPECT_EQ(Count("select count(*) from PARLIS"), 1);
}

TEST_P(ParsFormsTest, FormRowsAddedAndRemovedByParameter)
{
    TParsDM::AddFormRow(nullptr, 50, 2, 10, 7);
    TParsDM::AddFormRow(nullptr, 51, 2, 10, 8);
    EXPECT_EQ(Count("select count(*) from PARLIS where PIL_PLI_NO = 2 and PIL_PAS_NO = 10"), 2);
    TParsDM::RemoveFormRow(nullptr, 2, 10);
    EXPECT_EQ(Count("select count(*) from PARLIS where PIL_PLI_NO = 2"), 1);
}

KV_INSTANTIATE_ENGINES(ParsFormsTest);
