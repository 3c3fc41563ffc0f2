// The accommodation contract and the project editors.
#include "ContractsFixture.h"

#include "contracts/ContractEditors.h"
#include "contracts/EditorParts.h"
#include "core/lib/Messages.h"
#include "core/shell/NavData.h"

#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QTest>
#include <QTextEdit>

namespace {

// The specialist picker: answers with the queued choices, a key of 0 meaning Cancel.
class TFakeDocPicker : public IPicker
{
public:
    // Keeps a pointer to the test's own list. The factory makes a new picker for each pick, so the
    // list has to live outside the picker for the answers to carry over, and must outlast it.
    explicit TFakeDocPicker(QList<std::pair<double, QString>>* answers) : FAnswers(answers) {}
    bool Execute(const TPickRequest&, TPickResult& result) override
    {
        // Uses up one answer for each opening. The list must not be empty here, so a test queues
        // as many answers as there are picks.
        const auto answer = FAnswers->takeFirst();
        // Cancel leaves the result untouched.
        if (answer.first == 0)
            return false;
        result.Key = answer.first;
        result.Name = answer.second;
        return true;
    }

private:
    QList<std::pair<double, QString>>* FAnswers;
};

} // namespace

// Adds a room and an ordinary contract to the base data and offers shortcuts for typing into an
// editor and inserting an accommodation contract.
class ContractEditorsTest : public TContractsTest
{
protected:
    void SetUp() override
    {
        TContractsTest::SetUp();
        // A fatal failure in the base SetUp ends only that function. Without this check the
        // inserts below would run against tables that may not be there.
        if (HasFailure())
            return;
        // The room's key, name and code all differ, so a test can tell which of them an editor
        // shows.
        Exec("insert into CABINETS (CAB_NO, CAB_NAME, CAB_CODE) values (7, 'Люкс', '101')");
        AddContract(101, "Д-1", 0, 0, 1, 1);
    }
    // setText alone doesn't send textEdited, which Qt keeps for typing, so the signal is sent by
    // hand.
    static void Type(QLineEdit* e, const QString& text)
    {
        e->setText(text);
        Q_EMIT e->textEdited(text);
    }
    // Queues the script first, because Insert runs the editor modally and returns when it is
    // closed. The result tells whether a contract was stored; key, when given, receives its
    // number.
    bool InsertAccommodation(TScriptedModalRunner::TScript script, double* key = nullptr)
    {
        Runner.Queue(std::move(script));
        return Udi->Insert(QStringLiteral("UdiConQuery"), nullptr, EditorOf<TContractForm>(), key);
    }
};

TEST_P(ContractEditorsTest, AccommodationFromTheClientCardCarriesClientRoomAndSum)
{
    // As the client card hands them over.
    Udi->NewPerNo = 50;
    Udi->NewCabNo = 7;
    Udi->NewSumPay = 500;
    // Replaces the profile the base fixture set, before the editor opens. The base TearDown clears
    // it again.
    ProfileCode = QStringLiteral("KARVHOME");
    double key = 0;
    EXPECT_TRUE(InsertAccommodation(
        [](QDialog* d) {
            // The cast needs no check: Insert was given EditorOf<TContractForm>, so this is the
            // form that opens.
            auto* c = static_cast<TContractForm*>(d);
            EXPECT_EQ(c->windowTitle(), QStringLiteral("Договор проживания"));
            EXPECT_EQ(c->CabL->text(), QStringLiteral("Номер комнаты:"));
            EXPECT_EQ(c->PerE->text(), QStringLiteral("Иванов Иван"));
            EXPECT_EQ(c->Cli1E->text(), QStringLiteral("Иванов Иван"));
            // The room is shown by its code, 101, not by its key 7 or its name.
            EXPECT_EQ(c->CabE->text(), QStringLiteral("101"));
            EXPECT_EQ(c->SumPayE->value(), 500);
            PressOk(d);
            return 0;
        },
        &key));
    // The contract's number defaults to its own key, which is why :N is built from key; qint64
    // keeps a decimal part or exponent out of the text. The one client is stored in two fields,
    // CNT_PER_NO and CNT_CLI_NO1. The tariff is 1, though client 50's own tariff in the base data
    // is 2.
    EXPECT_EQ(
        Count("select count(*) from CONTRACTS where CNT_NO = :K and CNT_TYPE = 0 and "
              "CNT_PER_NO = 50 and CNT_CLI_NO1 = 50 and CNT_ORG_NO = 0 and CNT_CAB_NO = 7 "
              "and CNT_SUMPAY = 500 and CNT_TARIFF_NO = 1 and CNT_NUMBER = :N",
              {{QStringLiteral("K"), key}, {QStringLiteral("N"), QString::number(qint64(key))}}),
        1);

    // Without a room the OK is refused.
    Udi->NewCabNo = 0;
    EXPECT_FALSE(InsertAccommodation([](QDialog* d) {
        EXPECT_TRUE(static_cast<TContractForm*>(d)->CabE->text().isEmpty());
        PressOk(d);
        // After the refusal the editor stays open, so the script has to cancel it for Insert to
        // return.
        EXPECT_TRUE(d->isVisible());
        PressCancel(d);
        return 0;
    }));
    EXPECT_EQ(Dialogs_.ShownTexts(), QStringList{FillUnderlinedText});
}

TEST_P(ContractEditorsTest, NumberOrCodeOfAnyContractRefusesANewOneButNotAnEmptyCode)
{
    // Contract 101 is of type 1 while the editor stores type 0, so the refusals below show that
    // numbers and codes are compared across types.
    Exec("update CONTRACTS set CNT_CODE = 'К-1' where CNT_NO = 101");
    // Client and room are filled in so that the number and the code are the only grounds left for
    // a refusal.
    Udi->NewPerNo = 50;
    Udi->NewCabNo = 7;
    struct TCase
    {
        const char* Number;
        const char* Code;
        bool Stored;
    };
    // The order matters. The second case is refused for its code and stores nothing, which leaves
    // its number free for the third. The third and fourth both store an empty code, so empty codes
    // don't count as repeats.
    for (const TCase& c : {TCase{"Д-1", "", false}, TCase{"Новый", "К-1", false},
                           TCase{"Новый", "", true}, TCase{"Новый-2", "", true}}) {
        Dialogs_.Clear();
        const bool stored = InsertAccommodation([&c](QDialog* d) {
            auto* f = static_cast<TContractForm*>(d);
            Type(f->NumberE, QString::fromUtf8(c.Number));
            Type(f->CodeE, QString::fromUtf8(c.Code));
            PressOk(d);
            // An accepted OK has closed the editor already; only a refused one still needs Cancel.
            if (d->isVisible())
                PressCancel(d);
            return 0;
        });
        EXPECT_EQ(stored, c.Stored) << c.Number << " " << c.Code;
        EXPECT_EQ(Dialogs_.ShownTexts(), c.Stored ? QStringList() : QStringList{GetMes(1499)})
            << c.Number;
    }
    // An update to another contract's number is accepted.
    const double key = Number("select CNT_NO from CONTRACTS where CNT_NUMBER = 'Новый'");
    Runner.Queue([](QDialog* d) {
        Type(static_cast<TContractForm*>(d)->NumberE, QStringLiteral("Д-1"));
        PressOk(d);
        return 0;
    });
    EXPECT_TRUE(Udi->Update(QStringLiteral("UdiConQuery"), nullptr, QStringLiteral("CNT_NO"),
                            EditorOf<TContractForm>(), key));
    // Contract 101 and the updated one now share the number.
    EXPECT_EQ(Count("select count(*) from CONTRACTS where CNT_NUMBER = 'Д-1'"), 2);
}

TEST_P(ContractEditorsTest, NavigatorsNewProjectIsAChildOfTheShownLevelWithItsManagers)
{
    // Adds the contract with key -1 and type 2 that the project list needs here; its parent is
    // itself and it has no tariff.
    AddContract(-1, "[..]", 0, -1, 0, 2);
    // Two picks are scripted: the first chooses person 51, the second is cancelled by its key of
    // 0.
    QList<std::pair<double, QString>> answers = {{51, QStringLiteral("Петров Петр")},
                                                 {0, QString()}};
    // The factory in use is returned and kept, and is put back below because the new one refers to
    // the local answers.
    const TPickerFactory previous = RegisterPicker(
        TPickerKind::Doc, [&answers] { return std::make_unique<TFakeDocPicker>(&answers); });
    TConList projects(Db());
    projects.RefreshCon();
    Runner.Queue([](QDialog* d) {
        auto* pro = static_cast<TProForm*>(d);
        EXPECT_EQ(pro->objectName(), QStringLiteral("ProForm"));
        EXPECT_TRUE(pro->ParentE->text().isEmpty());
        // The first OK is refused for the empty name and gives the one message checked after the
        // insert.
        PressOk(d); // no name
        EXPECT_TRUE(d->isVisible());
        Type(pro->NameE, QStringLiteral("Выездная диспансеризация"));
        pro->CliSelBtnClick(1);
        EXPECT_EQ(pro->Cli1E->text(), QStringLiteral("Петров Петр"));
        pro->CliSelBtnClick(1); // cancelled: the manager stays
        EXPECT_EQ(pro->Cli1E->text(), QStringLiteral("Петров Петр"));
        PressOk(d);
        return 0;
    });
    EXPECT_TRUE(projects.Insert());
    RegisterPicker(TPickerKind::Doc, previous);
    EXPECT_EQ(Dialogs_.ShownTexts(), QStringList{FillUnderlinedText});
    // The project hangs under 0, the level shown, and has no children. Its manager is 51, so the
    // cancelled second pick didn't clear him.
    EXPECT_EQ(Count("select count(*) from CONTRACTS where CNT_NAME = 'Выездная диспансеризация' "
                    "and CNT_TYPE = 2 and CNT_CNT_NO = 0 and CNT_CHILDS = 0 and CNT_CLI_NO1 = 51"),
              1);
}

TEST_P(ContractEditorsTest, ProjectEditorsTabsFollowTheLayoutAndADateTakesTypedDigits)
{
    TConList projects(Db());
    projects.RefreshCon();
    Runner.Queue([](QDialog* d) {
        auto* pro = static_cast<TProForm*>(d);
        // The Tab chain from the name, as far as the description.
        QList<QWidget*> chain;
        QWidget* w = pro->NameE;
        // Qt's focus chain is a ring, so a walk that never met TextE would not end by itself;
        // guard stops it after 200 steps.
        for (int guard = 0; w && guard < 200; ++guard) {
            // Keeps the widgets where Tab would stop: those that accept Tab focus and are shown in
            // the dialog, each once.
            if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(d) && !chain.contains(w))
                chain << w;
            if (w == pro->TextE)
                break;
            w = w->nextInFocusChain();
        }
        // Gives -1 for a widget that isn't in the chain. NameE stands at 0, so the test for more
        // than 0 catches an absent field before the order is compared.
        const auto at = [&chain](QWidget* x) { return chain.indexOf(x); };
        for (QWidget* x : std::initializer_list<QWidget*>{pro->CodeE, pro->DateSE, pro->DateFE,
                                                          pro->PerE, pro->TarDBCB, pro->TextE})
            EXPECT_GT(at(x), 0) << x->objectName().toStdString();
        EXPECT_LT(at(pro->CodeE), at(pro->DateSE));
        EXPECT_LT(at(pro->DateSE), at(pro->DateFE));
        EXPECT_LT(at(pro->DateFE), at(pro->PerE));
        EXPECT_LT(at(pro->PerE), at(pro->TarDBCB));
        EXPECT_LT(at(pro->TarDBCB), at(pro->TextE));
        // Without this setting a QTextEdit takes Tab as a character and the focus stays in it.
        EXPECT_TRUE(pro->TextE->tabChangesFocus());

        // A date field takes the digits typed into it from its first position.
        for (QLineEdit* date : {pro->DateSE, pro->DateFE}) {
            EXPECT_EQ(date->cursorPosition(), 0) << date->objectName().toStdString();
            // Eight digits are typed and the dots come from the field itself: 01022026 reads
            // 01.02.2026. That works only from position 0, hence the check before it.
            QTest::keyClicks(date, QStringLiteral("01022026"));
            EXPECT_EQ(date->text(), QStringLiteral("01.02.2026"));
        }
        return 2;
    });
    projects.Insert();
}

TEST_P(ContractEditorsTest, TariffListOffersOnlyTariffsInForceWhileDroppedDown)
{
    TTariffCombo combo;
    combo.show();
    combo.Fill();
    // The items carry the tariff's key as a double, so the lookup passes 3.0 and not 3. The item
    // has to be in the combo; it is hidden in the popup alone.
    const int old = combo.findData(3.0); // "Старый", not in force
    ASSERT_GE(old, 0);
    auto* list = qobject_cast<QListView*>(combo.view());
    ASSERT_NE(list, nullptr);
    combo.setCurrentIndex(combo.findData(1.0));
    combo.showPopup();
    // Tariff 3 has '-' in TRF_ON_OFF and is hidden while the list is down; tariff 2 has '+' and
    // stays.
    EXPECT_TRUE(list->isRowHidden(old));
    EXPECT_FALSE(list->isRowHidden(combo.findData(2.0)));
    combo.hidePopup();
    EXPECT_FALSE(list->isRowHidden(old));
    // A record that has it keeps seeing it.
    combo.setCurrentIndex(old);
    // The row is spared because it is the current one; the same row was hidden above when tariff 1
    // was current.
    combo.showPopup();
    EXPECT_FALSE(list->isRowHidden(old));
    combo.hidePopup();
}

// Runs the TEST_P cases above, once for each parameter.
KV_INSTANTIATE_ENGINES(ContractEditorsTest);
