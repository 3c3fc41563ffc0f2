// The payments part of the client card: the balance panel over the listed operations, the
// commands' context and amounts through a courses list of the test's own, the row state of the
// delete, the period filter's end day, and the automatic charge of a new course.
#include "PsaFixture.h"

#include "finance/card/CardCourses.h"
#include "finance/card/PsaTab.h"

#include "clients/card/CardDotPrint.h"
#include "clients/card/PatCard.h"
#include "core/lib/DotParams.h"
#include "core/lib/LibData.h"
#include "core/shell/ModuleNames.h"

#include <QAction>
#include <QHeaderView>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>

namespace {

class TFakeCourses : public ICardCourses
{
public:
    double Current = 500;
    double Ko = 2000;
    bool Available() const override { return true; }
    double CurrentCourse() const override { return Current; }
    QList<double> SelectedCourses() const override { return {Current}; }
    QString SelectedCoursesText() const override { return QStringLiteral("500"); }
    double SelectedTotal() const override { return 1234.56; }
    double KoTotal() const override { return Ko; }
    double PayMethodFilter() const override { return Pmt; }
    void Rebuild() override { ++Rebuilt; }
    void CloseSelected() override { ++Closed; }
    double Pmt = 0; // the courses' "ФО:"
    int Rebuilt = 0;
    int Closed = 0;
};

} // namespace

class PsaTabTest : public TPsaTest
{
protected:
    void SetUp() override
    {
        TPsaTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(CreateTables({"JOBS", "DIAGNOSES", "OBJECTS"}));
        Exec("update PERSONS set PER_ORG_NO = 5 where PER_NO = 30");
        SetCardCoursesLink([this](QWidget*) -> ICardCourses* { return &Courses; });
    }
    void TearDown() override
    {
        SetCardCoursesLink({});
        TPsaTest::TearDown();
    }
    std::unique_ptr<TPatCardPayments> Open(bool writable = true)
    {
        auto part = std::make_unique<TPatCardPayments>(30, writable, &Page);
        part->InitRefreshPsa();
        return part;
    }
    TFakeCourses Courses;
    QWidget Page;
};

TEST_P(PsaTabTest, BalancesSplitOrganisationAndClientDepositsAndPledge)
{
    AddPsa(1, "P", 1000, 100, 1, 600, 100, 1, 90, 500, 0);
    AddPsa(2, "K", 500, 100, 1, 0, 100, 1, 90, 501, 5);
    AddPsa(3, "R", 0, 100, 1, 300, 100, 1, 90, 0, 0);
    AddPsa(4, "S", 0, 100, 1, -100, 100, 1, 90, 0, 0);
    AddPsa(5, "Z", 0, 100, 1, 2, 101, 90, 90, 0, 10); // 2 dollars of pledge
    auto part = Open();
    const TCardBalances& b = part->Balances();
    EXPECT_DOUBLE_EQ(b.KrePer, 1000);
    EXPECT_DOUBLE_EQ(b.DebPer, 800);
    EXPECT_DOUBLE_EQ(b.KreOrg, 500);
    EXPECT_DOUBLE_EQ(b.DebOrg, 180);
    EXPECT_DOUBLE_EQ(b.Pledge, 180);
    EXPECT_DOUBLE_EQ(b.TakeOffCap(false), 200) << "the deposit still held";
    EXPECT_EQ(part->SalPerE->text(), QStringLiteral("-200.00"));
    EXPECT_EQ(part->SalOrgE->text(), QStringLiteral("-320.00"));
    // Unchecked "По счету": due is the KO total of the listed courses.
    EXPECT_EQ(part->PreSumKreE->text(), QStringLiteral("500.00"));
    EXPECT_EQ(part->PreSumDebE->text(), QStringLiteral("1020.00"));
    EXPECT_EQ(part->SalRubE->text(), QStringLiteral("-200.00"));
    // "По счету": the course's own operations against its amount to pay.
    part->ByOrdCB->setChecked(true);
    EXPECT_EQ(part->ByOrdCB->text(), QStringLiteral("По счету 500"));
    EXPECT_EQ(part->TabPsaQuery().RecordCount(), 1);
    EXPECT_EQ(part->PreSumKreE->text(), QStringLiteral("234.56"));
    EXPECT_EQ(part->PreSumDebE->text(), QStringLiteral("634.56"));
    // The stored balances still cover everything.
    EXPECT_EQ(part->SalRubE->text(), QStringLiteral("-200.00"));
}

TEST_P(PsaTabTest, PayingAllWithoutACourseIsTheClientsOwnAndTheCurrencyConvertsNothing)
{
    // Client 30 has the paying organisation 5; nothing charged yet, 1234.56 due.
    Courses.Ko = 1234.56;
    auto part = Open();
    const auto panel = [&] {
        QStringList t;
        for (QLineEdit* e : {part->KreTotE, part->DebTotE, part->PreSumKreE, part->PreSumDebE,
                             part->SalPerE, part->SalOrgE})
            t << e->text();
        return t;
    };
    const QStringList before = panel();
    EXPECT_EQ(before, QStringList({"0.00", "0.00", "1234.56", "1234.56", "0.00", "0.00"}));
    // Another currency refreshes the list and leaves every box in the base currency.
    AddPsa(1, "K", 100, 100, 1, 0, 100, 1, 90, 0, 0);
    part->CurrencyDBC->setCurrentIndex(part->CurrencyDBC->findText("USD"));
    Q_EMIT part->CurrencyDBC->activated(part->CurrencyDBC->currentIndex());
    EXPECT_EQ(panel(), QStringList({"100.00", "0.00", "1134.56", "1234.56", "-100.00", "0.00"}));
    Exec("delete from PATSALDO");
    part->InitRefreshPsa();

    Dialogs_.QueueAnswer(QMessageBox::Yes);
    Runner.Queue([](QDialog* d) {
        auto* f = static_cast<TPsaForm*>(d);
        EXPECT_EQ(f->OrgE->text(), QString());
        EXPECT_EQ(f->SumKreE->text(), "1234.56");
        EXPECT_EQ(f->SumDebE->text(), "1234.56");
        PressOk(d);
        return 0;
    });
    ASSERT_TRUE(part->PayAllBtnClick(false));
    EXPECT_EQ(Count("select count(*) from PATSALDO where PSA_ORG_NO = 0 and PSA_SUM_KRE = 1234.56 "
                    "and PSA_SUM_DEB = 1234.56"),
              1);
    EXPECT_EQ(part->SalPerE->text(), "0.00");
    EXPECT_EQ(part->SalRubE->text(), "0.00");
    EXPECT_EQ(part->KreOrgE->text(), "0.00");
    EXPECT_EQ(part->PreSumDebE->text(), "0.00");
}

// The courses' "ФО:" filters the payments too: choosing a method (or none) while "По счету" is off
// reads them again, so that "Недоначислено:", "Остаток к опл:" and the amounts "Оплатить весь
// остаток" proposes weigh the listed courses against their own payments only.
TEST_P(PsaTabTest, ThePayMethodOfTheCoursesFiltersThePaymentsAndTheirBalances)
{
    AddPsa(1, "P", 300, 100, 1, 100, 100, 1, 90, 0);
    AddPsa(2, "P", 500, 100, 1, 500, 100, 1, 90, 0);
    Exec("insert into PAYMETHODS (PMT_NO, PMT_CODE, PMT_NAME) values (2, 'К', 'Карта')");
    Exec("update PATSALDO set PSA_PMT_NO = 2 where PSA_NO = 2");
    Courses.Ko = 2000;
    auto part = Open();
    struct TCase
    {
        double Pmt;
        double Ko; // the courses listed with that method
        int Rows;
        const char* Undercharged;
        const char* Remaining;
    };
    for (const TCase& c :
         {TCase{1, 1000, 1, "700.00", "900.00"}, TCase{2, 800, 1, "300.00", "300.00"},
          TCase{0, 2000, 2, "1200.00", "1400.00"}}) {
        SCOPED_TRACE(c.Pmt);
        Courses.Pmt = c.Pmt;
        Courses.Ko = c.Ko;
        CardCoursesChanged(&Page); // as the courses list does after "ФО:"
        EXPECT_EQ(part->TabPsaQuery().RecordCount(), c.Rows);
        EXPECT_EQ(part->PreSumKreE->text(), QString::fromLatin1(c.Undercharged));
        EXPECT_EQ(part->PreSumDebE->text(), QString::fromLatin1(c.Remaining));
        Dialogs_.QueueAnswer(QMessageBox::Yes);
        Runner.Queue([&c](QDialog* d) {
            auto* f = static_cast<TPsaForm*>(d);
            EXPECT_EQ(f->SumKreE->text(), QString::fromLatin1(c.Undercharged));
            EXPECT_EQ(f->SumDebE->text(), QString::fromLatin1(c.Remaining));
            return QDialog::Rejected;
        });
        EXPECT_FALSE(part->PayAllBtnClick(false));
    }
    EXPECT_TRUE(Runner.AllUsed());
}

// A reader of courses (right 100035) may not close them: the pay-all commands, which close the
// courses they pay, are off and refused before anything is stored; paying one course stays.
TEST_P(PsaTabTest, PayAllIsRefusedToAReaderOfCoursesBeforeAnythingIsStored)
{
    SetRights({CardRight::CoursesReadOnly});
    auto part = Open();
    EXPECT_FALSE(part->PayAllBtn->isEnabled());
    EXPECT_FALSE(part->PaySelBtn->isEnabled());
    EXPECT_TRUE(part->InsPsa1Btn->isEnabled());
    for (const bool selected : {false, true}) {
        SCOPED_TRACE(selected);
        Dialogs_.Clear();
        EXPECT_FALSE(part->PayAllBtnClick(selected));
        EXPECT_EQ(Dialogs_.ShownTexts(),
                  QStringList{QStringLiteral("Право доступа к счетам только для чтения.")});
    }
    EXPECT_EQ(Runner.Shown(), 0);
    EXPECT_EQ(Count("select count(*) from PATSALDO"), 0);
    EXPECT_EQ(Courses.Closed, 0);
}

TEST_P(PsaTabTest, CommandsFillTheContextAndProposeTheirAmounts)
{
    AddPsa(3, "R", 0, 100, 1, 300, 100, 1, 90, 0, 0);
    AddPsa(4, "S", 0, 100, 1, -100, 100, 1, 90, 0, 0);
    auto part = Open();
    // "Оплатить счет": the course, its amount, its specialists.
    Exec("update ORDERS set ORD_DOC1_NO = 20 where ORD_NO = 500");
    Runner.Queue([](QDialog* d) {
        auto* f = static_cast<TPsaForm*>(d);
        EXPECT_EQ(f->OrdE->text(), QStringLiteral("500"));
        EXPECT_TRUE(f->OrdE->isReadOnly());
        EXPECT_EQ(f->SumKreE->text(), QStringLiteral("1234.56"));
        EXPECT_EQ(f->SumDebE->text(), QStringLiteral("1234.56"));
        EXPECT_EQ(f->Doc1E->text(), QStringLiteral("Врачев Виктор"));
        return QDialog::Rejected;
    });
    EXPECT_FALSE(part->InsPsa1BtnClick());
    // Take-off from the client's deposit: type S, at most the deposit still held (200).
    Runner.Queue([](QDialog* d) {
        auto* f = static_cast<TPsaForm*>(d);
        EXPECT_EQ(f->TypeCB->currentData().toString(), QStringLiteral("S"));
        EXPECT_EQ(f->SumDebE->text(), QStringLiteral("-200.00"));
        EXPECT_EQ(f->OrgE->text(), QString());
        EXPECT_EQ(f->SaldoE->text(), QStringLiteral("200.00"));
        return QDialog::Rejected;
    });
    EXPECT_FALSE(part->InsStoBtnClick(false));
    // The organisation's prepayment: type R for the client's paying organisation.
    Runner.Queue([](QDialog* d) {
        auto* f = static_cast<TPsaForm*>(d);
        EXPECT_EQ(f->TypeCB->currentData().toString(), QStringLiteral("R"));
        EXPECT_EQ(f->OrgE->text(), QStringLiteral("Страховая"));
        EXPECT_EQ(f->OrdE->text(), QString());
        return QDialog::Rejected;
    });
    EXPECT_FALSE(part->InsPsaPreBtnClick(true));
    // "Опл. с депозита Кли": the take-off named after the course, then the course's payment.
    Runner.Queue([](QDialog* d) {
        auto* f = static_cast<TPsaForm*>(d);
        EXPECT_EQ(f->PaytNameE->text(), QStringLiteral("Снято с предоплаты на счет 500"));
        PressOk(d);
        return 0;
    });
    Runner.Queue([](QDialog* d) {
        auto* f = static_cast<TPsaForm*>(d);
        EXPECT_EQ(f->OrdE->text(), QStringLiteral("500"));
        return QDialog::Rejected;
    });
    EXPECT_FALSE(part->InsPsa2BtnClick(false));
    EXPECT_TRUE(Runner.AllUsed());
    EXPECT_EQ(Count("select count(*) from PATSALDO where PSA_PAYT_TYPE = 'S' and PSA_SUM_DEB = "
                    "-200"),
              1);
    EXPECT_DOUBLE_EQ(part->Balances().TakeOffCap(false), 0);
}

TEST_P(PsaTabTest, OnlyAnUnverifiedOperationCanBeDeletedWithItsAuditRow)
{
    SetRights({AuditEvent::PsaDel});
    AddPsa(1, "P", 10, 100, 1, 10, 100, 1, 90);
    AddPsa(2, "P", 20, 100, 1, 20, 100, 1, 90);
    Exec("update PATSALDO set PSA_CHECK = 1 where PSA_NO = 1");
    auto part = Open();
    ASSERT_TRUE(part->TabPsaQuery().Locate(QStringLiteral("PSA_NO"), 1));
    part->ApplyPaymentRowState();
    EXPECT_FALSE(part->PsaDelBtn->isEnabled());
    EXPECT_EQ(part->TabPsaQuery().FieldByName(QStringLiteral("CALC_CHECK")).AsString(),
              QStringLiteral("#"));
    EXPECT_FALSE(part->PsaDeleteItemClick());
    ASSERT_TRUE(part->TabPsaQuery().Locate(QStringLiteral("PSA_NO"), 2));
    part->ApplyPaymentRowState();
    EXPECT_TRUE(part->PsaDelBtn->isEnabled());
    Dialogs_.QueueAnswer(QMessageBox::Ok);
    EXPECT_TRUE(part->PsaDeleteItemClick());
    EXPECT_EQ(Count("select count(*) from PATSALDO"), 1);
    EXPECT_EQ(Count("select count(*) from LOG where LOG_ACTION = 'D' and LOG_TAB_NO = 2"), 1);
}

// The list's pop-up menu: each item acts as its button and is enabled with it ("&Удалить" of a
// receipted operation off, the pay-all items only without "По счету").
TEST_P(PsaTabTest, ThePopUpMenuFollowsItsButtons)
{
    AddPsa(1, "P", 10, 100, 1, 10, 100, 1, 90);
    AddPsa(2, "P", 20, 100, 1, 20, 100, 1, 90);
    Exec("update PATSALDO set PSA_CHECK = 1 where PSA_NO = 1");
    auto part = Open();
    const auto item = [&part](const char* text) -> QAction* {
        for (QAction* a : part->PsaDBG->actions())
            if (a->text() == QString::fromUtf8(text))
                return a;
        ADD_FAILURE() << text;
        return nullptr;
    };
    EXPECT_EQ(part->PsaDBG->contextMenuPolicy(), Qt::ActionsContextMenu);
    for (const char* text :
         {"&Добавить", "&Изменить", "&Удалить", "&Оплатить счет", "Оплатить весь остаток",
          "Оплатить выделенные счета", "&Открыть карту организации"})
        ASSERT_NE(item(text), nullptr) << text;
    ASSERT_TRUE(part->TabPsaQuery().Locate(QStringLiteral("PSA_NO"), 1));
    part->ApplyPaymentRowState();
    EXPECT_FALSE(item("&Удалить")->isEnabled());
    ASSERT_TRUE(part->TabPsaQuery().Locate(QStringLiteral("PSA_NO"), 2));
    part->ApplyPaymentRowState();
    EXPECT_TRUE(item("&Удалить")->isEnabled());
    EXPECT_TRUE(item("Оплатить выделенные счета")->isEnabled());
    part->ByOrdCB->setChecked(true);
    EXPECT_FALSE(item("Оплатить весь остаток")->isEnabled());
    EXPECT_FALSE(item("Оплатить выделенные счета")->isEnabled());
    part->ByOrdCB->setChecked(false);
    // "Оплатить выделенные счета" has no action of its own; the button pays the selected courses.
    Dialogs_.Clear();
    item("Оплатить выделенные счета")->trigger();
    EXPECT_TRUE(Dialogs_.ShownTexts().isEmpty());
    Dialogs_.QueueAnswer(QMessageBox::No);
    part->PaySelBtn->click();
    EXPECT_TRUE(Dialogs_.ShownTexts().value(0).startsWith(
        QStringLiteral("Этот режим позволяет оплатить полную сумму всех выделенных счетов")));
    // "&Удалить" deletes as its button does.
    Dialogs_.QueueAnswer(QMessageBox::Ok);
    item("&Удалить")->trigger();
    EXPECT_EQ(Count("select count(*) from PATSALDO"), 1);
}

// The payments' template print fills the template context whole: a key of an earlier print (a
// contact, a contract) never reaches it.
TEST_P(PsaTabTest, TheTemplatePrintStartsFromAClearedContext)
{
    AddPsa(1, "P", 10, 100, 1, 10, 100, 1, 90, 500, 5);
    auto part = Open();
    TemplateContext = TTemplateContext();
    TemplateContext.VisNo = 77;
    TemplateContext.ConNo = 88;
    TTemplateContext seen;
    const TDotPicker previous = SetDotPicker([&seen](TDotParams&) {
        seen = TemplateContext;
        return 0.0;
    });
    part->PsaPrint->ChooseBtn->click();
    SetDotPicker(previous);
    EXPECT_EQ(seen.VisNo, 0);
    EXPECT_EQ(seen.ConNo, 0);
    EXPECT_EQ(seen.PerNo, 30);
    EXPECT_EQ(seen.PsaNo, 1);
    EXPECT_EQ(seen.OrdNo, 500);
    EXPECT_EQ(seen.OrgNo, 5);
}

TEST_P(PsaTabTest, ReadOnlyPaymentsAndMissingCoursesDisableTheirCommands)
{
    SetRights({PsaRight::ReadOnly});
    AddPsa(1, "P", 10, 100, 1, 10, 100, 1, 90);
    auto part = Open();
    for (QPushButton* b : {part->InsPsaBtn, part->InsPsa1Btn, part->PreOrgBtn, part->PreKliBtn,
                           part->StoOrgBtn, part->StoKliBtn, part->PsaDelBtn, part->PayAllBtn})
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    EXPECT_EQ(part->PsaUpdBtn->text(), QStringLiteral("Открыть для просмотра"));
    // Without the courses page: "По счету" and the course commands wait.
    SetRights({});
    SetCardCoursesLink({});
    auto bare = Open();
    EXPECT_FALSE(bare->ByOrdCB->isEnabled());
    EXPECT_FALSE(bare->InsPsa1Btn->isEnabled());
    EXPECT_TRUE(bare->InsPsaBtn->isEnabled());
}

// Rights of the card's payments: 100006 hides the sub-page "Оплата", 100007 turns "Оплатить счет"
// off, 100061 leaves the prepayments alone among the new operations. A payment from a deposit is
// a take-off and "Оплатить счет": it goes off with either. The menu's items follow their buttons.
TEST_P(PsaTabTest, CardRightsTurnTheirCommandsOff)
{
    const QStringList commands{
        QStringLiteral("InsPsaBtn"),       QStringLiteral("InsPsa1Btn"),
        QStringLiteral("InsStoOrgBtn"),    QStringLiteral("InsStoKliBtn"),
        QStringLiteral("InsPsa2OrgBtn"),   QStringLiteral("InsPsa2KliBtn"),
        QStringLiteral("InsPsaPreOrgBtn"), QStringLiteral("InsPsaPreKliBtn")};
    const struct
    {
        int Right;
        QStringList Off;
        bool PaymentsShown;
    } cases[] = {
        {0, {}, true},
        {100006, {}, false},
        {100007,
         {QStringLiteral("InsPsa1Btn"), QStringLiteral("InsPsa2OrgBtn"),
          QStringLiteral("InsPsa2KliBtn")},
         true},
        {100061,
         {QStringLiteral("InsPsaBtn"), QStringLiteral("InsPsa1Btn"), QStringLiteral("InsStoOrgBtn"),
          QStringLiteral("InsStoKliBtn"), QStringLiteral("InsPsa2OrgBtn"),
          QStringLiteral("InsPsa2KliBtn")},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Right);
        SetRights({c.Right});
        auto part = Open();
        for (const QString& name : commands) {
            auto* b = part->findChild<QPushButton*>(name);
            ASSERT_NE(b, nullptr) << name.toStdString();
            EXPECT_EQ(b->isEnabled(), !c.Off.contains(name)) << name.toStdString();
        }
        for (QAction* a : part->PsaDBG->actions()) {
            if (a->objectName() == u"InsPsaItem" || a->objectName() == u"InsPsa1Item") {
                EXPECT_EQ(a->isEnabled(), !c.Off.contains(a->objectName().replace(
                                              QStringLiteral("Item"), QStringLiteral("Btn"))))
                    << a->objectName().toStdString();
            }
        }
        EXPECT_EQ(part->PsaNotPC->isTabVisible(0), c.PaymentsShown);
        EXPECT_EQ(part->PsaNotPC->currentIndex() == 0, c.PaymentsShown);
        // A command that is off opens nothing.
        if (c.Off.contains(QStringLiteral("InsPsa1Btn"))) {
            Dialogs_.Clear();
            EXPECT_FALSE(part->InsPsa1BtnClick());
            EXPECT_FALSE(part->InsPsa2BtnClick(false));
            EXPECT_TRUE(Dialogs_.ShownTexts().isEmpty());
            EXPECT_EQ(Count("select count(*) from PATSALDO"), 0);
        }
    }
}

// The payments' "По счету" starts with the edition's caption.
TEST_P(PsaTabTest, TheCourseBoxStartsWithTheEditionsCaption)
{
    for (const auto& [code, caption] :
         {std::pair{"KARVELIN", "По лечению"}, std::pair{"KARVDENT", "По лечению"},
          std::pair{"KARVSALE", "По счету"}, std::pair{"KARVSPORT", "По счету"},
          std::pair{"", "По счету"}}) {
        const QString saved = ProfileCode;
        ProfileCode = QLatin1String(code);
        auto part = Open();
        ProfileCode = saved;
        EXPECT_EQ(part->ByOrdCB->text(), QString::fromUtf8(caption)) << code;
    }
}

TEST_P(PsaTabTest, PeriodKeepsTheWholeEndDayAndHiddenMethodNeedsItsRight)
{
    const QDate day(2026, 3, 10);
    AddPsa(1, "P", 10, 100, 1, 10, 100, 1, 90, 500, 0, QDateTime(day, QTime(23, 30)));
    AddPsa(2, "P", 10, 100, 1, 10, 100, 1, 90, 500, 0, QDateTime(day.addDays(1), QTime(0, 0)));
    AddPsa(3, "P", 10, 100, 1, 10, 100, 1, 90, 500, 0, QDateTime(day, QTime(9, 0)));
    Exec("update PATSALDO set PSA_PMT_NO = 121 where PSA_NO = 3");
    TPsaListFilter f;
    f.PerNo = 30;
    f.ByPeriod = true;
    f.From = f.To = day;
    QVariantMap params;
    EXPECT_EQ(StatementColumn(Db(), PsaListSql(f, params), params, QStringLiteral("PSA_NO")),
              QStringList{QStringLiteral("1")});
    f.ShowHidden = true;
    params.clear();
    EXPECT_EQ(StatementColumn(Db(), PsaListSql(f, params), params, QStringLiteral("PSA_NO")),
              (QStringList{QStringLiteral("3"), QStringLiteral("1")}));
    // An order from outside the whitelist is not taken.
    f.Order = QStringLiteral("PSA_NO; drop table PATSALDO");
    params.clear();
    EXPECT_TRUE(PsaListSql(f, params).endsWith(QStringLiteral("order by S.PSA_DATE, S.PSA_NO")));
}

TEST_P(PsaTabTest, NewCourseIsChargedInTheCallersTransaction)
{
    SetCourseDue(1234.565);
    {
        TTransactionScope scope(Db());
        EXPECT_GT(ChargeNewInvoice(500), 0);
        // not committed: the caller rolls back
    }
    EXPECT_EQ(Count("select count(*) from PATSALDO"), 0);
    const double key = ChargeNewInvoice(500);
    EXPECT_DOUBLE_EQ(Num("select PSA_SUM_KRE from PATSALDO where PSA_NO = :N", {{"N", key}}),
                     1234.56);
    EXPECT_EQ(SelectStr(QStringLiteral("select PSA_PAYT_NAME from PATSALDO")),
              QStringLiteral("Нач. по счету 500"));
    // A cashless client without a paying organisation: written, with the warning.
    Exec("update ORDERS set ORD_PAT_NO = 31 where ORD_NO = 500");
    Dialogs_.Clear();
    EXPECT_GT(ChargeNewInvoice(500), 0);
    EXPECT_TRUE(Dialogs_.ShownTexts().last().startsWith(
        QStringLiteral("Начисление сделано по безналичному расчету")));
}

TEST_P(PsaTabTest, ServicesListTheClientsCoursesAndFollowTheFilters)
{
    // Course 500 of two lines in place of the fixture's one, and a course of one line.
    Exec("delete from ORDJOB");
    Exec("update ORDERS set ORD_TOTAL_PRC_ALL = 500, ORD_TOTAL_PRICE = 500, ORD_TOTAL_PAY_ALL = "
         "250, ORD_TOTAL_PAY = 250 where ORD_NO = 500");
    Exec("insert into ORDERS (ORD_NO, ORD_PAT_NO, ORD_TOTAL_PRC_ALL, ORD_TOTAL_PRICE, "
         "ORD_TOTAL_PAY_ALL, ORD_TOTAL_PAY, ORD_PMT_NO) values (501, 30, 10, 10, 5, 5, 121)");
    Exec("insert into JOBS (JOB_NO, JOB_NAME, JOB_DENOTE) values (1, 'Осмотр', 'A1'), (2, "
         "'Пломба', 'B2')");
    const auto line = [](double no, double ord, double job, double qnt, double prc) {
        Exec("insert into ORDJOB (OJB_NO, OJB_ORD_NO, OJB_PAT_NO, OJB_JOB_NO, OJB_DATE, "
             "OJB_JOB_QNT, OJB_JOB_PRC, OJB_JOB_KO, OJB_JOB_CUR_NO, OJB_DOC_NO) values (:N, :O, "
             "30, :J, :D, :Q, :P, 0.5, 100, 20)",
             {{"N", no}, {"O", ord}, {"J", job}, {"D", ServerNow()}, {"Q", qnt}, {"P", prc}});
    };
    line(1, 500, 1, 2, 100);
    line(2, 500, 2, 1, 300);
    line(3, 501, 1, 1, 10); // a course of the hidden payment method
    auto part = Open();
    part->PsaNotPC->setCurrentWidget(part->JobPage);
    TQuery& jobs = part->TabJobQuery();
    EXPECT_EQ(jobs.RecordCount(), 2);
    ASSERT_TRUE(jobs.Locate(QStringLiteral("OJB_NO"), 1));
    EXPECT_DOUBLE_EQ(jobs.FieldByName(QStringLiteral("CALC_TOT_PRC")).AsFloat(), 200);
    EXPECT_DOUBLE_EQ(jobs.FieldByName(QStringLiteral("CALC_TOT_PRK")).AsFloat(), 100);
    EXPECT_EQ(jobs.FieldByName(QStringLiteral("PER_FULL_NAME")).AsString(),
              QStringLiteral("Врачев Виктор"));
    // A title click orders by that column, descending first.
    Q_EMIT part->JobsG->horizontalHeader()->sectionClicked(
        jobs.FindFieldIndex(QStringLiteral("JOB_NAME")));
    jobs.First();
    EXPECT_EQ(jobs.FieldByName(QStringLiteral("JOB_NAME")).AsString(), QStringLiteral("Пломба"));
    // The card's "+" box (ticked for a holder of right 100000) shows the hidden course's service.
    SetRights({PsaRight::SeeHidden});
    part->HiddenRowsChanged();
    EXPECT_EQ(jobs.RecordCount(), 3);
}

// The payments grid shows its columns in their order on the card, the operation's name third.
TEST_P(PsaTabTest, PaymentsShowTheirColumnsInOrder)
{
    auto part = Open();
    QHeaderView* header = part->PsaDBG->horizontalHeader();
    QStringList titles;
    for (int visual = 0; visual < header->count() && titles.size() < 6; ++visual) {
        const int column = header->logicalIndex(visual);
        if (!header->isSectionHidden(column))
            titles << part->PsaDBG->model()->headerData(column, Qt::Horizontal).toString();
    }
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Номер"), QStringLiteral("Дата"),
                                   QStringLiteral("Операция"), QStringLiteral("#"),
                                   QStringLiteral("ФО"), QStringLiteral("Начисл")}));
}

// The services grid shows its columns in their order on the card: the date first, the service's
// name fourth, and the keys of both specialists last.
TEST_P(PsaTabTest, ServicesShowTheirColumnsInOrder)
{
    auto part = Open();
    part->PsaNotPC->setCurrentWidget(part->JobPage);
    ASSERT_TRUE(part->TabJobQuery().Active());
    QHeaderView* header = part->JobsG->horizontalHeader();
    QStringList titles;
    for (int visual = 0; visual < header->count(); ++visual) {
        const int column = header->logicalIndex(visual);
        if (!header->isSectionHidden(column))
            titles << part->JobsG->model()->headerData(column, Qt::Horizontal).toString();
    }
    EXPECT_EQ(titles,
              (QStringList{QStringLiteral("Дата"), QStringLiteral("Диагн"), QStringLiteral("Код"),
                           QStringLiteral("Услуга"), QStringLiteral("К-во"), QStringLiteral("Цена"),
                           QStringLiteral("Сумма"), QStringLiteral("С КО"), QStringLiteral("Вал"),
                           QStringLiteral("Спец 1"), QStringLiteral("Спец 2"),
                           QStringLiteral("Счет"), QStringLiteral("#"), QStringLiteral("Об."),
                           QStringLiteral("Спец1"), QStringLiteral("Спец2")}));
}

// "Записи" sits between "Оплата" and "Услуги" when the program has the records list; it is built
// when shown, follows the shared "По счету" (the course, or none), and is rebuilt at once by a
// filter change while it is visible.
TEST_P(PsaTabTest, RecordsSubPageFollowsTheSharedCourseFilter)
{
    class TFakeNotes : public QWidget, public ICardCourseList
    {
    public:
        using QWidget::QWidget;
        void SetCourseFilter(double ordNo) override { Course = ordNo; }
        void InitRefresh() override { Refreshes << Course; }
        double Course = -1;
        QList<double> Refreshes;
    };
    TFakeNotes* notes = nullptr;
    RegisterClientCardTab(CardTab::CourseRecords, [&](double perNo, bool, QWidget* parent) {
        EXPECT_EQ(perNo, 30);
        notes = new TFakeNotes(parent);
        return notes;
    });
    auto part = Open();
    RegisterClientCardTab(CardTab::CourseRecords, {});
    ASSERT_NE(notes, nullptr);
    ASSERT_EQ(part->PsaNotPC->count(), 3);
    EXPECT_EQ(part->PsaNotPC->tabText(1), QStringLiteral("Записи"));
    EXPECT_EQ(part->PsaNotPC->widget(1), part->NotPage);
    EXPECT_EQ(part->PsaNotPC->widget(2), part->JobPage);
    EXPECT_TRUE(notes->Refreshes.isEmpty()) << "built when first shown";

    part->PsaNotPC->setCurrentWidget(part->NotPage);
    EXPECT_EQ(notes->Refreshes, QList<double>{0});
    part->ByOrdCB->setChecked(true);
    EXPECT_EQ(notes->Refreshes, (QList<double>{0, 500}));
    Courses.Current = 501;
    part->CourseChanged();
    EXPECT_EQ(notes->Refreshes, (QList<double>{0, 500, 501}));
    part->ByOrdCB->setChecked(false);
    EXPECT_EQ(notes->Refreshes, (QList<double>{0, 500, 501, 0}));

    // Hidden, it waits for its turn.
    part->PsaNotPC->setCurrentIndex(0);
    part->ByOrdCB->setChecked(true);
    EXPECT_EQ(notes->Refreshes.size(), 4);
    part->PsaNotPC->setCurrentWidget(part->NotPage);
    EXPECT_EQ(notes->Refreshes.last(), 501);
}

KV_INSTANTIATE_ENGINES(PsaTabTest);
