// Identity documents of a person: the lengths the type prescribes, one document of a type per
// person, OK without a change, the organisation's current name, and the delete question.
#include "PatientsFixture.h"

#include "clients/card/DocPer.h"
#include "clients/list/PatientsData.h"
#include "clients/orgs/OrgsForms.h"
#include "core/lib/Pickers.h"
#include "core/ui/PickDate.h"

#include <QComboBox>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <tuple>

namespace {

// Fills the document editor as a user would and presses OK; an editor still open afterwards is
// left with "Отмена" (its question answered by the caller's queue).
TScriptedModalRunner::TScript Fill(QString typeCode, QString ser, QString number)
{
    return [=](QDialog* d) {
        auto* f = static_cast<TDocPerForm*>(d);
        f->DtpsCodeE->setText(typeCode);
        Q_EMIT f->DtpsCodeE->editingFinished();
        for (auto [edit, text] : {std::pair{f->SerE, ser}, std::pair{f->NumberE, number}}) {
            edit->setText(text);
            Q_EMIT edit->textEdited(text);
        }
        f->OKBtn->click();
        if (d->isVisible())
            f->CancelBtn->click();
        return 0;
    };
}

} // namespace

class DocPerTest : public TPatientsTest
{
protected:
    void SetUp() override
    {
        TPatientsTest::SetUp();
        if (HasFailure())
            return;
        AddPerson(11, "Иванов Иван");
        Exec("insert into DOCTYPES (DTPS_NO, DTPS_CODE, DTPS_NAME, DTPS_SERMAX, DTPS_NUMMAX) "
             "values (1, 21, 'Паспорт', 2, 6)");
        Exec("insert into DOCTYPES (DTPS_NO, DTPS_CODE, DTPS_NAME) values (2, 3, 'Полис')");
        DM = std::make_unique<TPatsDM>();
        AddDocPerMessages();
    }
    std::unique_ptr<TPatsDM> DM;
};

TEST_P(DocPerTest, TypeLengthsAndOneDocumentOfATypePerPerson)
{
    struct TCase
    {
        const char* Type;
        const char* Ser;
        const char* Number;
        QString Refusal; // empty: stored
    };
    const std::vector<TCase> cases = {
        {"21", "123", "123456", GetMes(1056) + QStringLiteral("2") + GetMes(1057)},
        {"21", "12", "1234567", GetMes(1058) + QStringLiteral("6") + GetMes(1059)},
        {"21", "12", "", GetMes(1060)},
        {"99", "12", "123456", GetMes(1060)}, // an unknown code leaves no type
        {"21", "12", "123456", QString()},
        {"21", "34", "654321", GetMes(1061)}, // a second passport
        {"3", "", "A-1", QString()},          // a free-length type, empty series
    };
    for (const TCase& c : cases) {
        Dialogs_.Clear();
        Runner.Queue(
            Fill(QString::fromUtf8(c.Type), QString::fromUtf8(c.Ser), QString::fromUtf8(c.Number)));
        Dialogs_.QueueAnswer(QMessageBox::Yes); // "Сохранить изменения?" or leaving unsaved
        const bool stored = InsertClientDocument(*DM, 11);
        EXPECT_EQ(stored, c.Refusal.isEmpty()) << c.Type << c.Ser << c.Number;
        if (!c.Refusal.isEmpty()) {
            EXPECT_EQ(Dialogs_.ShownTexts().value(0), c.Refusal) << c.Number;
        }
    }
    EXPECT_EQ(Count("select count(*) from SERVICE_CARDS where SCS_PER_NO = 11"), 2);

    // Editing the policy into a passport, which the person holds already, is stored.
    ASSERT_TRUE(DM->DocTabQuery().Locate(QStringLiteral("SCS_NUMBER"), QStringLiteral("A-1")));
    Runner.Queue(Fill(QStringLiteral("21"), QStringLiteral("56"), QStringLiteral("111111")));
    Dialogs_.QueueAnswer(QMessageBox::Yes);
    EXPECT_TRUE(UpdateClientDocument(*DM));
    EXPECT_EQ(Count("select count(*) from SERVICE_CARDS where SCS_DTPS_NO = 1"), 2);
}

TEST_P(DocPerTest, OkWithoutChangeStoresNothingAndTheOrganisationNameIsCurrent)
{
    Exec("insert into ORGANIZATIONS (ORG_NO, ORG_CODE, ORG_NAME) values (5, 'СК', 'Страховая "
         "Новая')");
    Exec("insert into SERVICE_CARDS (SCS_NO, SCS_PER_NO, SCS_DTPS_NO, SCS_NUMBER, SCS_ORG_NO, "
         "SCS_ORG_NAME) values (1, 11, 2, '77', 5, 'Страховая Старая')");
    DM->OpenDocuments(11);
    Runner.Queue([](QDialog* d) {
        auto* f = static_cast<TDocPerForm*>(d);
        EXPECT_EQ(f->OrgNameE->text(), QStringLiteral("Страховая Новая"));
        EXPECT_FALSE(f->OrgNameE->isEnabled());
        f->OKBtn->click();
        return 0;
    });
    EXPECT_FALSE(UpdateClientDocument(*DM));
    EXPECT_TRUE(Dialogs_.Shown().empty()); // no question without a change
    EXPECT_EQ(SelectStr(QStringLiteral("select SCS_ORG_NAME from SERVICE_CARDS")),
              QStringLiteral("Страховая Старая"));

    // The delete asks first; Cancel keeps the document.
    Dialogs_.QueueAnswer(QMessageBox::Cancel);
    EXPECT_FALSE(DeleteClientDocument(*DM));
    Dialogs_.QueueAnswer(QMessageBox::Ok);
    EXPECT_TRUE(DeleteClientDocument(*DM));
    EXPECT_EQ(Count("select count(*) from SERVICE_CARDS"), 0);
}

// "Справочник организаций" is the organisation picker of the organisations list, as the
// clients subsystem registers it: its search modes, "Новая...", and OK hands the row back.
TEST_P(DocPerTest, IssuerIsPickedWithTheOrganisationPicker)
{
    const TPickerFactory previous = RegisterPicker(TPickerKind::Org, nullptr);
    RegisterOrgWindows();
    Exec("insert into ORGANIZATIONS (ORG_NO, ORG_CODE, ORG_NAME) values (5, 'СК', 'Страховая')");
    Exec("insert into ORGANIZATIONS (ORG_NO, ORG_CODE, ORG_NAME) values (6, 'ПК', 'Поликлиника')");
    Runner.Queue([this](QDialog* d) {
        auto* f = static_cast<TDocPerForm*>(d);
        f->DtpsCodeE->setText(QStringLiteral("3"));
        Q_EMIT f->DtpsCodeE->editingFinished();
        f->NumberE->setText(QStringLiteral("77"));
        Q_EMIT f->NumberE->textEdited(f->NumberE->text());
        Runner.Queue([](QDialog* picker) {
            auto* org = qobject_cast<TOrgSelForm*>(picker);
            EXPECT_NE(org, nullptr);
            if (!org)
                return 2;
            EXPECT_NE(org->NewBtn, nullptr);
            org->ModeCB->setCurrentIndex(1); // by PIN
            org->SearchE->setText(QStringLiteral("6"));
            EXPECT_EQ(org->CurrentNo(), 6);
            org->OKBtn->click();
            return 1;
        });
        f->findChild<QPushButton*>(QStringLiteral("OrgBtn"))->click();
        EXPECT_EQ(f->OrgNameE->text(), QStringLiteral("Поликлиника"));
        f->OKBtn->click();
        return 0;
    });
    Dialogs_.QueueAnswer(QMessageBox::Yes);
    EXPECT_TRUE(InsertClientDocument(*DM, 11)) << Dialogs_.ShownTexts().join(u'|').toStdString();
    EXPECT_EQ(Runner.ShownNames().value(1), QStringLiteral("OrgSelForm"));
    EXPECT_EQ(Count("select count(*) from SERVICE_CARDS where SCS_PER_NO = 11 and SCS_ORG_NO = 6"),
              1);
    RegisterPicker(TPickerKind::Org, previous);
}

// The type's name opens the type picker when clicked; each date has its calendar; and a changed
// document is stored only when "Сохранить изменения?" is answered Yes.
TEST_P(DocPerTest, CalendarsTypePickerByItsNameAndTheQuestionBeforeStoring)
{
    const QDate issued(2020, 4, 7), expires(2030, 4, 6);
    for (const auto answer : {QMessageBox::No, QMessageBox::Yes}) {
        Dialogs_.Clear();
        Runner.Queue([&](QDialog* d) {
            auto* f = static_cast<TDocPerForm*>(d);
            const int shown = int(Runner.ShownNames().size());
            Runner.QueueResult(QDialog::Rejected);
            QTest::mouseClick(f->DtpsNameE, Qt::LeftButton);
            EXPECT_EQ(Runner.ShownNames().size(), shown + 1) << "the type picker";
            for (const auto& [button, edit, day] :
                 {std::tuple{"DateBtn", f->DateE, issued},
                  std::tuple{"ExpDateBtn", f->ExpDateE, expires}}) {
                Runner.Queue([day = day](QDialog* picker) {
                    static_cast<TPickDateForm*>(picker)->SetDate(day);
                    return int(QDialog::Accepted);
                });
                f->findChild<QPushButton*>(QLatin1String(button))->click();
                EXPECT_EQ(edit->text(), day.toString(QStringLiteral("dd.MM.yyyy")));
            }
            f->DtpsCodeE->setText(QStringLiteral("3"));
            Q_EMIT f->DtpsCodeE->editingFinished();
            f->NumberE->setText(QStringLiteral("A-7"));
            Q_EMIT f->NumberE->textEdited(f->NumberE->text());
            f->OKBtn->click();
            EXPECT_FALSE(d->isVisible());
            return 0;
        });
        Dialogs_.QueueAnswer(answer);
        EXPECT_EQ(InsertClientDocument(*DM, 11), answer == QMessageBox::Yes);
        EXPECT_TRUE(Dialogs_.ShownTexts().contains(QStringLiteral("Сохранить изменения?")));
    }
    TQuery q(Db());
    q.SetSql(QStringLiteral("select SCS_DATE, SCS_EXP_DATE from SERVICE_CARDS where SCS_PER_NO = "
                            "11"));
    q.Open();
    ASSERT_EQ(q.RecordCount(), 1);
    EXPECT_EQ(q.Fields(0).AsDateTime().date(), issued);
    EXPECT_EQ(q.Fields(1).AsDateTime().date(), expires);
}

KV_INSTANTIATE_ENGINES(DocPerTest);
