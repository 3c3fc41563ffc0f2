// The organisation's payment operation: its text made from a template with the operation's fields
// filled, previewed and stored; the expense sums it shows are stored with it; Cancel stores
// nothing.
#include "OrgsFixture.h"

#include "core/lib/BaseData.h"
#include "core/lib/LibData.h"
#include "core/lib/LibPickers.h"
#include "core/report/PreviewForm.h"
#include "core/rtf/RtfCodec.h"

#include <QGroupBox>
#include <QTabWidget>
#include <QTextDocument>
#include <QTextEdit>

namespace {

// Fixture for tests that open the payment editor on one prepared operation, number 1 of
// organisation 5. It adds to the base fixture the tables and the global library module that
// filling a template needs.
class OrgPaymentTest : public TOrgsTest
{
protected:
    void SetUp() override
    {
        TOrgsTest::SetUp();
        // A fatal assertion in the base SetUp returns from that function alone, so the failure is
        // checked here before anything is built on the database.
        if (HasFailure())
            return;
        // What the template fields read besides the organisation tables.
        ASSERT_NO_FATAL_FAILURE(CreateTables(
            {"COUNTRY", "TERRITORY", "STREETS", "STATUS", "CABINETS", "JOBS", "NOTES"}));
        Lib = std::make_unique<TLibDM>(Db());
        // The global takes a raw pointer while the fixture keeps ownership, so it must be cleared
        // before Lib is destroyed.
        SetLibDM(Lib.get());
        AddOrg(5, "Страховая", "INS");
        // The 1000 and the currency 100 given here are what the expense test later expects in the
        // income sum and the currency lists.
        AddPsa(1, 5, 1000, 100, 1, 0, 100, 1, 80);
        Exec("update PATSALDO set PSA_PAYT_NAME = 'Взнос за март' where PSA_NO = 1");
        SetRights({AuditEvent::OrgPsaUpd});
    }
    void TearDown() override
    {
        // Reverse order of SetUp: first the global pointer, then the module, then the base
        // fixture, whose database the module was built on.
        SetLibDM(nullptr);
        Lib.reset();
        TOrgsTest::TearDown();
    }

    // The stored text of operation 1, as plain text.
    QString StoredText()
    {
        // Reads the column back from the database, not from the form, so it shows what was really
        // saved. Comparing plain text keeps RTF formatting out of the result.
        TQuery q(Db());
        q.SetSql(QStringLiteral("select PSA_LONG from PATSALDO where PSA_NO = 1"));
        q.Open();
        QTextDocument doc;
        BlobToRichText(q.FieldByName(QStringLiteral("PSA_LONG")).AsBytes(), &doc);
        return doc.toPlainText();
    }

    std::unique_ptr<TLibDM> Lib;
};

// Makes the RTF bytes that a scripted picker hands back as a template's PRV_VALLONG.
QByteArray TemplateRtf(const QString& text)
{
    QTextDocument doc;
    doc.setPlainText(text);
    return DocumentToRtf(&doc);
}

TEST_P(OrgPaymentTest, TextComesFromATemplateWithTheOperationsFieldsAndIsStored)
{
    TScriptedPickers pickers;
    // Picker answers are used in the order queued: this cancel serves the first template click,
    // and the two later picks are queued just before their own clicks.
    pickers.QueueCancel();
    QString previewed;
    // The handler is queued first and runs once RunPaymentEditor opens the dialog. It captures
    // locals by reference, which works because the editor is run inside this same test.
    Runner.Queue([&](QDialog* d) {
        auto* osa = static_cast<TPsaForm*>(d);
        auto* pages = d->findChild<QTabWidget*>(QStringLiteral("TextPC"));
        EXPECT_NE(pages, nullptr);
        // EXPECT_NE does not stop the handler, so the pointer is tested again before use.
        if (pages) {
            EXPECT_EQ(pages->tabText(0), QStringLiteral("Текст "));
        }
        osa->LongE->setPlainText(QStringLiteral("прежний текст"));
        // A cancelled picker, then a question answered No: the text stays.
        osa->TemplateBtnClick();
        // The answer has to be waiting before the click that raises the question. The template
        // offered is "x", so a No that was ignored would show as "x" in the editor.
        Dialogs_.QueueAnswer(QMessageBox::No);
        pickers.QueueOk({{QStringLiteral("PRV_VALLONG"), TemplateRtf(QStringLiteral("x"))}});
        osa->TemplateBtnClick();
        EXPECT_EQ(osa->LongE->toPlainText(), QStringLiteral("прежний текст"));
        // Yes: the template's text, its fields filled from the operation and its organisation.
        pickers.QueueOk({{QStringLiteral("PRV_VALLONG"),
                          TemplateRtf(QStringLiteral("Плательщик: {ORG.ORG_NAME?}, "
                                                     "назначение: {PSA.PSA_PAYT_NAME?}"))}});
        // With Yes the old text is replaced whole. {ORG.ORG_NAME?} becomes the name given to
        // AddOrg, and {PSA.PSA_PAYT_NAME?} the value set by the update in SetUp.
        Dialogs_.QueueAnswer(QMessageBox::Yes);
        osa->TemplateBtnClick();
        EXPECT_EQ(osa->LongE->toPlainText(),
                  QStringLiteral("Плательщик: Страховая, назначение: Взнос за март"));
        // Queued from within the editor's handler, as the preview opens on the click below. The
        // text is copied out while the preview still exists and compared after the editor closes.
        Runner.Queue([&previewed](QDialog* preview) {
            auto* p = qobject_cast<TfrmPreview*>(preview);
            EXPECT_NE(p, nullptr);
            if (p && p->Document())
                previewed = p->Document()->toPlainText();
            return 0;
        });
        d->findChild<QPushButton*>(QStringLiteral("PreviewBtn"))->click();
        PressOk(d);
        return 0;
    });
    EXPECT_TRUE(RunPaymentEditor(1, nullptr, TPsaMode::Organisation, 5));
    // Shows that all three template clicks really reached the picker, the cancelled one included.
    EXPECT_TRUE(pickers.AllUsed());
    EXPECT_EQ(previewed, QStringLiteral("Плательщик: Страховая, назначение: Взнос за март"));
    EXPECT_EQ(StoredText(), QStringLiteral("Плательщик: Страховая, назначение: Взнос за март"));

    // Opened again, the text is there.
    Runner.Queue([](QDialog* d) {
        EXPECT_EQ(static_cast<TPsaForm*>(d)->LongE->toPlainText(),
                  QStringLiteral("Плательщик: Страховая, назначение: Взнос за март"));
        // Editor handlers here return 2 when they press no button, and 0 after pressing OK or
        // Cancel themselves.
        return 2;
    });
    RunPaymentEditor(1, nullptr, TPsaMode::Organisation, 5);
}

TEST_P(OrgPaymentTest, ExpenseSumsAreShownAndStoredBesideTheIncome)
{
    Exec("update PATSALDO set PSA_SUR_KRE = 300, PSA_SUR_DEB = 120 where PSA_NO = 1");
    Runner.Queue([](QDialog* d) {
        auto* osa = static_cast<TPsaForm*>(d);
        // Both groups, the income untouched by the expense.
        EXPECT_FALSE(osa->IncomeGB->isHidden());
        EXPECT_FALSE(osa->ExpenseGB->isHidden());
        // Still 1000.00, not 1300.00 or 700.00: the expense sum of 300 is neither added to the
        // income nor taken from it.
        EXPECT_EQ(osa->SumKreE->text(), QStringLiteral("1000.00"));
        EXPECT_EQ(osa->SurKreE->text(), QStringLiteral("300.00"));
        EXPECT_EQ(osa->SurDebE->text(), QStringLiteral("120.00"));
        // The expense's currency lists are the operation's.
        EXPECT_EQ(osa->SurCurKreCB->currentData().toDouble(), 100);
        osa->SurCurDebCB->setCurrentIndex(osa->SurCurDebCB->findData(101.0));
        // Qt emits activated for a user's choice, not for setCurrentIndex, so the signal is sent
        // by hand to run the form's reaction.
        Q_EMIT osa->SurCurDebCB->activated(osa->SurCurDebCB->currentIndex());
        // Choosing 101 in the expense list must move the operation's own list too, as both stand
        // for one stored currency, PSA_CUR_NO_DEB.
        EXPECT_EQ(osa->CurDebCB->currentData().toDouble(), 101);
        EXPECT_EQ(osa->RateDebE->text(), QStringLiteral("90"));
        osa->SurDebE->setText(QStringLiteral("150"));
        // setText does not emit textEdited either, so typing is imitated the same way.
        Q_EMIT osa->SurDebE->textEdited(osa->SurDebE->text());
        PressOk(d);
        return 0;
    });
    EXPECT_TRUE(RunPaymentEditor(1, nullptr, TPsaMode::Organisation, 5));
    // One row must match everything: the income and the 300 unchanged, the other expense sum moved
    // from 120 to 150, and the currency chosen through the expense list.
    EXPECT_EQ(Count("select count(*) from PATSALDO where PSA_NO = 1 and PSA_SUM_KRE = 1000 and "
                    "PSA_SUR_KRE = 300 and PSA_SUR_DEB = 150 and PSA_CUR_NO_DEB = 101"),
              1);
}

// An organisation's operation labels its fields in its own words.
TEST_P(OrgPaymentTest, FieldsAreLabelledForAnOrganisation)
{
    Runner.Queue([](QDialog* d) {
        QStringList labels;
        // Hidden labels are left out, so a label with other wording may exist in the form as long
        // as it is not shown.
        for (const QLabel* l : d->findChildren<QLabel*>())
            if (!l->isHidden())
                labels << l->text();
        for (const char* text : {"Первичный док:", "Назначение платежа: ", "Комментарий: ",
                                 "Курсы начисления:", "Курсы оплаты:", "Курс USD:", "р."})
            EXPECT_TRUE(labels.contains(QString::fromUtf8(text))) << text;
        // contains compares whole strings, so the expected "Курс USD:" does not count as the
        // unwanted "USD:". Trailing spaces matter for the same reason.
        for (const char* text : {"Назначение операции:", "Нач:", "Опл:", "USD:"})
            EXPECT_FALSE(labels.contains(QString::fromUtf8(text))) << text;
        auto* rates = d->findChild<QGroupBox*>(QStringLiteral("RatesGB"));
        // A missing group box fails the check here instead of being dereferenced.
        EXPECT_TRUE(rates && rates->title() == QStringLiteral("Курсы валют:"));
        // The pickers' buttons say what they pick.
        for (const auto& [button, hint] :
             {std::pair{"PsaDateBtn", "Календарь"}, std::pair{"Doc1EBtn", "Выбор врача"},
              std::pair{"Doc2EBtn", "Выбор медсестры"}, std::pair{"PatEBtn", "Выбор пациента"}})
            EXPECT_EQ(d->findChild<QPushButton*>(QLatin1String(button))->toolTip(),
                      QString::fromUtf8(hint));
        return 2;
    });
    EXPECT_FALSE(RunPaymentEditor(1, nullptr, TPsaMode::Organisation, 5));
}

// Cancel stores nothing and asks nothing, though an opened operation counts as changed.
TEST_P(OrgPaymentTest, CancelStoresNothingWithoutAQuestion)
{
    Runner.Queue([](QDialog* d) {
        d->findChild<QPushButton*>(QStringLiteral("CancelBtn"))->click();
        return 0;
    });
    EXPECT_FALSE(RunPaymentEditor(1, nullptr, TPsaMode::Organisation, 5));
    EXPECT_TRUE(Dialogs_.ShownTexts().isEmpty());
    // The log must stay empty as well, so neither preparing the data nor the cancelled editor may
    // write an entry.
    EXPECT_EQ(Count("select count(*) from LOG"), 0);
}

// TEST_P bodies run once for each parameter they are instantiated with, so without this line none
// of the tests above would run.
KV_INSTANTIATE_ENGINES(OrgPaymentTest);

} // namespace
