// The inventory row editor through the stock module's insert: defaults, the kind switch, the
// required fields.
#include "warehouse/lots/WsfEdit.h"
#include "StockFixture.h"
#include "TestUi.h"
#include "core/lib/Messages.h"
#include "core/ui/ModalRunner.h"
#include "core/ui/PickDate.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace {

// Fixture for tests that drive the row editor without a person. Each test queues a handler on a
// TScriptedModalRunner and then calls InsertInventoryRow; the handler receives the open dialog,
// works its controls and checks them. The test then judges the result by the insert's return value
// and by what SQL reads back from WARSTF.
class TWsfEdit : public TStockTest
{
protected:
    void SetUp() override
    {
        TStockTest::SetUp();
        // A fatal assertion in the base SetUp only leaves that function, so without this check the
        // lines below would run on a half-prepared fixture.
        if (HasFatalFailure())
            return;
        Stf = AddStuff(QStringLiteral("Шприц"), 2.5, 101);
        Dm->OpenLists();
        // The editor proposes this date for a new row; the calendar test expects it as 01.02.2026.
        StockState().Context.DocDate = QDate(2026, 2, 1);
        StockState().Context.PresetPmtNo = 120;
        StockState().Context.PresetStfNo = Stf;
    }
    qint64 Stf = 0;
};

TEST_P(TWsfEdit, KindSwitchZeroesTheStoreAndIsStored)
{
    // These three settings make the editor open with the store kind chosen, store 11 named and 8
    // proposed. The test of a row without a kind leaves them out and finds no radio button
    // checked.
    StockState().Context.ByDivFilter = true;
    StockState().LineDefaults.CurrentStore = 11;
    StockState().Context.ProposedStoreQnt = 8;
    // Stands in for the room picker: it fills the output references and returns true for a choice
    // made, so the button click below yields room 31.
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
        // Leaving the store kind must drop the store and its quantity: the row opened with store
        // 11 and 8, yet 0 is stored for both.
        f->KindClick(2);
        EXPECT_TRUE(f->WarE->text().isEmpty());
        EXPECT_FALSE(f->WarGB->isEnabled());
        f->CabBtn->click();
        f->GivKreE->setText(QStringLiteral("3"));
        f->OKBtn->click();
        return 0;
    });
    ASSERT_TRUE(Dm->InsertInventoryRow());
    // The queries have no where clause and rely on the inserted row being the only one in WARSTF.
    EXPECT_EQ(Str("select WSF_GIVKRE_KIND from WARSTF"), QStringLiteral("К"));
    EXPECT_DOUBLE_EQ(Number("select WSF_WAR_NO from WARSTF"), 0);
    EXPECT_DOUBLE_EQ(Number("select WSF_DEBGIV from WARSTF"), 0);
    EXPECT_DOUBLE_EQ(Number("select WSF_GIVKRE from WARSTF"), 3);
    EXPECT_DOUBLE_EQ(Number("select WSF_CAB_NO from WARSTF"), 31);
    // Count returns the integer the query selects, here the material's key and not a number of
    // rows.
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
        // The refused OK leaves the dialog open, so the handler's own result ends it and the
        // insert reports false.
        return 2;
    });
    EXPECT_FALSE(Dm->InsertInventoryRow());
    EXPECT_EQ(Count("select count(*) from WARSTF"), 0);
}

// The date through its calendar button, the holder's label marked by the kind, and the specialist
// picker limited to the row's store.
TEST_P(TWsfEdit, CalendarHolderLabelsAndTheStoresSpecialists)
{
    QList<double> askedDivisions;
    StockPickers().DivisionPerson = [&](double div, double& per, QString& name) {
        askedDivisions << div;
        per = 61;
        name = QStringLiteral("Иванов Иван Иванович");
        return true;
    };
    TScriptedModalRunner runner;
    runner.Queue([&](QDialog* d) {
        auto* f = static_cast<TWsfForm*>(d);
        EXPECT_EQ(f->DateE->text(), QStringLiteral("01.02.2026"));
        // Queued from inside the running handler and before the click, because the calendar opens
        // during the click and needs its handler waiting.
        runner.Queue([](QDialog* c) {
            EXPECT_EQ(static_cast<TPickDateForm*>(c)->GetDate(), QDate(2026, 2, 1));
            static_cast<TPickDateForm*>(c)->SetDate(QDate(2026, 4, 30));
            return int(QDialog::Accepted);
        });
        f->DateBtn->click();
        EXPECT_EQ(f->DateE->text(), QStringLiteral("30.04.2026"));

        // All three marks are tested together, since bold alone tells nothing: the loop below
        // expects every holder label to be bold.
        const auto marked = [f](int holder) {
            QLabel* l = f->HolderL[holder];
            return l->font().bold() && l->font().underline() &&
                   l->palette().color(QPalette::WindowText) == QColor(217, 0, 0);
        };
        const char* const names[] = {"WarL", "DocL", "CabL", "PlaL"};
        const char* const texts[] = {"Склад:", "Специалист:", "Кабинет:", "Место:"};
        // One index serves the kind and its label, so after KindClick(2) only HolderL[2] may be
        // marked. Going through all four also shows that the previous mark is removed.
        for (int kind = 0; kind < 4; ++kind) {
            SCOPED_TRACE(kind);
            EXPECT_EQ(f->HolderL[kind]->objectName(), QLatin1String(names[kind]));
            EXPECT_EQ(f->HolderL[kind]->text(), QString::fromUtf8(texts[kind]));
            f->KindClick(kind);
            for (int other = 0; other < 4; ++other) {
                EXPECT_EQ(marked(other), other == kind) << other;
                EXPECT_TRUE(f->HolderL[other]->font().bold());
            }
        }
        // A store set on the row limits the specialists to it; none set, every specialist.
        OsfsDM()->UdiWsfQuery().FieldByName(QStringLiteral("WSF_WAR_NO")).SetValue(12);
        // The picker is asked with 12 here and with 0 at the second click, which gives the
        // recorded list {12, 0}.
        f->DocBtn->click();
        OsfsDM()->UdiWsfQuery().FieldByName(QStringLiteral("WSF_WAR_NO")).SetValue(0);
        f->DocBtn->click();
        EXPECT_EQ(f->DocE->text(), QStringLiteral("Иванов Иван Иванович"));
        // The loop ended on kind 3; the row needs the specialist's kind again to be stored with
        // person 61.
        f->KindClick(1);
        f->GivKreE->setText(QStringLiteral("2"));
        f->OKBtn->click();
        return 0;
    });
    ASSERT_TRUE(Dm->InsertInventoryRow());
    EXPECT_EQ(askedDivisions, (QList<double>{12, 0}));
    EXPECT_EQ(Count("select count(*) from WARSTF where WSF_DATE = :D", Key("D", QDate(2026, 4, 30))),
              1);
    EXPECT_DOUBLE_EQ(Number("select WSF_DOC_NO from WARSTF"), 61);
}

// TEST_P only defines the test bodies; they run once the suite is instantiated with its
// parameters.
KV_INSTANTIATE_ENGINES(TWsfEdit);

} // namespace
