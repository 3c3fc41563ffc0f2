/*
 * Gives each payment test a filled database and a reset set of shared objects. SetUp creates
 * tables and rows first, then publishes a TPreDM through SetPreDM, and only then starts the fiscal
 * unit, so each step finds what was prepared before it. PaymentDefaults, the driver factory and
 * the Spark state outlive a single fixture, which is why TearDown clears them again before the
 * base class finishes. Tests then vary the course with SetCourseDue, add operations with AddPsa
 * and fill the payment context with PayCourseContext.
 */
#pragma once

// A database with one course (500, client 30, one service line of 1234.56 to pay, open), the base
// currency, the US dollar (90) and the euro (100), the payment types and methods (120 cashless, 121
// hidden, 1 cash), the scripted dialogs and editors, the rights of the logged-in user set per test,
// and the recording fiscal driver in place of a register.

#include "PaymentsFixture.h"
#include "TestButtons.h"
#include "core/db/Query.h"
#include "core/db/SharedQueries.h"
#include "core/lib/BaseData.h"
#include "core/lib/BaseLib.h"
#include "core/shell/MainState.h"
#include "core/shell/PreData.h"
#include "finance/PsaData.h"
#include "finance/PsaForm.h"
#include "finance/fiscal/SparkUnit.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <memory>

class TPsaTest : public TPaymentsDbTest
{
protected:
    void SetUp() override
    {
        TPaymentsDbTest::SetUp();
        // A fatal failure inside CreateTables would only leave that function; the wrapper ends
        // SetUp too, so no insert runs against missing tables.
        ASSERT_NO_FATAL_FAILURE(
            CreateTables({"PATSALDO", "ORDERS", "ORDJOB", "CURRENCY", "PAYTYPES", "PAYMETHODS",
                          "PERSONS", "ORGANIZATIONS", "DIVISIONS", "LOG", "USERS", "MESSAGES",
                          "PREFERENCES", "OPTIONS", "POSPER", "POSITIONS"}));
        AddCurrencies();
        AddPayMethods(true);
        AddPayTypes();
        Exec("insert into ORGANIZATIONS (ORG_NO, ORG_NAME, ORG_TYPE) values (0, 'N/A', 'ORG'), "
             "(5, 'Страховая', 'ORG'), (10, 'Залоги', 'ORG')");
        // Person 20 is both the doctor of the course line and, further down, the logged-in user.
        Exec("insert into PERSONS (PER_NO, PER_FULL_NAME, PER_ORG_NO, PER_PMT_NO) values "
             "(30, 'Клиентов Карл', 0, 1), (31, 'Безналов Борис', 0, 120), "
             "(20, 'Врачев Виктор', 0, 0)");
        Exec("insert into ORDERS (ORD_NO, ORD_PAT_NO, ORD_TOTAL_PAY, ORD_TOTAL_PRICE, "
             "ORD_TOTAL_PAY_ALL, ORD_TOTAL_PRC_ALL, ORD_CRN_NO) values (500, 30, 1234.56, 1234.56, "
             "1234.56, 1234.56, 100)");
        Exec(
            "insert into ORDJOB (OJB_NO, OJB_ORD_NO, OJB_PAT_NO, OJB_DOC_NO, OJB_DATE, "
            "OJB_JOB_QNT, OJB_JOB_PRC, OJB_JOB_KO, OJB_JOB_CUR_NO) values (50, 500, 30, 20, :D, 1, "
            "1234.56, 1, 100)",
            {{QStringLiteral("D"), ServerNow()}});
        Pre = std::make_unique<TPreDM>(Db());
        Pre->BnlPmtNo = 120;
        // Base and calculation currency equal the course's own, 100; a test that needs a course in
        // another one passes it to SetCourseDue.
        Pre->BaseCurNo = 100;
        Pre->CalcCurNo = 100;
        SetPreDM(Pre.get());
        RegisterPaymentEditor();
        MainState().UserPerNo = 20;
        SetRights({});
        PaymentDefaults() = TPaymentDefaults{};
        // The caller owns the driver, and the fixture keeps only a raw pointer to look into it.
        // The lambda captures this, so TearDown must remove it before the fixture dies.
        SetFiscalDriverFactory([this] {
            auto d = std::make_unique<TRecordingFiscalDriver>();
            Driver = d.get();
            ++DriversMade;
            return d;
        });
        SparkRelease();
        SparkInit();
        SparkClerk() = QStringLiteral("Кассиров К.К.");
    }
    void TearDown() override
    {
        SparkRelease();
        SetFiscalDriverFactory({});
        SparkClerk().clear();
        SparkReady() = false;
        PaymentDefaults() = TPaymentDefaults{};
        // Withdraw the pointer before the object is destroyed, or PreDM() would be left pointing
        // at freed memory.
        SetPreDM(nullptr);
        Pre.reset();
        TPaymentsDbTest::TearDown();
    }

    // One operation of the course or of none, dated now unless said otherwise.
    void AddPsa(double no, const char* type, double kre, double curKre, double rateKre, double deb,
                double curDeb, double rateDeb, double usdRate, double ord = 500, double org = 0,
                const QDateTime& date = QDateTime())
    {
        AddPsaRow(no, kre, curKre, rateKre, deb, curDeb, rateDeb, usdRate,
                  {{QStringLiteral("PSA_PER_NO"), 30},
                   {QStringLiteral("PSA_ORG_NO"), org},
                   {QStringLiteral("PSA_DATE"), date.isValid() ? date : ServerNow()},
                   {QStringLiteral("PSA_PAYT_TYPE"), QString::fromUtf8(type)},
                   {QStringLiteral("PSA_ORD_NO"), ord},
                   {QStringLiteral("PSA_PMT_NO"), 1},
                   {QStringLiteral("PSA_DOC_NO"), 20}});
    }
    // Course 500 comes to `sum` to pay in `currency`: its one line and its totals.
    static void SetCourseDue(double sum, int currency = 100)
    {
        // This relies on the course having one line of quantity 1: a second line would also get
        // the full sum, and the totals would no longer match the lines.
        const QVariantMap p{{QStringLiteral("S"), sum}, {QStringLiteral("C"), currency}};
        Exec("update ORDJOB set OJB_JOB_PRC = :S, OJB_JOB_CUR_NO = :C where OJB_ORD_NO = 500", p);
        Exec("update ORDERS set ORD_TOTAL_PAY = :S, ORD_TOTAL_PRICE = :S, ORD_TOTAL_PAY_ALL = :S, "
             "ORD_TOTAL_PRC_ALL = :S, ORD_CRN_NO = :C where ORD_NO = 500",
             p);
    }
    // The client card's context of "Оплатить счет" on course 500.
    void PayCourseContext()
    {
        TPaymentDefaults& d = PaymentDefaults();
        d.PerNo = 30;
        d.OrdNo = 500;
        d.PmtNo = 1;
        d.DocNo = 20;
        // These are the amounts from SetUp, not read from the database: after SetCourseDue(500)
        // the context still says 1234.56 until the test changes it.
        d.CurKreNo = d.CurDebNo = 100;
        d.SumKre = d.SumDeb = 1234.56;
    }
    static double Num(const char* sql, const QVariantMap& params = {})
    {
        return SelectFloat(QString::fromUtf8(sql), params);
    }

    std::unique_ptr<TPreDM> Pre;
    // Null until the factory first runs, then the driver made last; not owned, so don't use it
    // after the unit has been released.
    TRecordingFiscalDriver* Driver = nullptr;
    int DriversMade = 0;
};
