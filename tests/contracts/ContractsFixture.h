/*
 * Builds the surroundings of a contract test in a fixed order: the base database, tables and rows,
 * then the modules, and last the registrations and the user's rights. The fixture owns the
 * modules, while the tested code reaches them through global pointers, so TearDown clears each
 * pointer before it destroys the object. Nothing waits for a user: a test fills Runner, Dialogs_
 * or SetAnswers before the call that opens a dialog or picker. The Add helpers write records
 * straight by SQL with keys the test chooses, and Keys reads a list back for comparison.
 */
#pragma once

// A database with the contract tables and what they refer to: two organisations, three clients,
// two tariffs with prices of three services in two currencies, the edit and library modules,
// scripted dialogs, editors and pickers, and the rights of the user set per test.

#include "TestButtons.h"
#include "TestSql.h"
#include "clients/dicts/Dictionaries.h"
#include "contracts/Contracts.h"
#include "core/db/Query.h"
#include "core/db/SharedQueries.h"
#include "core/lib/BaseLib.h"
#include "core/lib/Lib.h"
#include "core/lib/LibData.h"
#include "core/lib/LibPickers.h"
#include "core/lib/Pickers.h"
#include "core/lib/UdiData.h"
#include "core/shell/MainState.h"
#include "core/shell/PreData.h"
#include "core/shell/UserRights.h"
#include "core/ui/Dialogs.h"
#include "core/ui/ModalRunner.h"

#include <QPushButton>
#include <QSet>

#include <memory>

class TContractsTest : public TSqlDbTest
{
protected:
    // A fatal failure here returns from this function only, so a derived SetUp has to check
    // HasFailure before it goes on.
    void SetUp() override
    {
        TSqlDbTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(CreateTables(
            {"TABLESS",     "CONTRACTS", "ENCLOSURES",  "ATTACHMENTS",   "JOBENC",      "ORDJOB",
             "ORDERS",      "PATSALDO",  "PERSONS",     "ORGANIZATIONS", "TARIFFS",     "CURRENCY",
             "PAYMETHODS",  "DIVISIONS", "JOBS",        "JOBLISTS",      "JOBLIS",      "JOBPRICES",
             "MESSAGES",    "CABINETS",  "LABORATORY",  "LABLISTS",      "SETTLEMENTS", "COUNTRY",
             "PREFERENCES", "OPTIONS",   "DOCTEMPLETS", "NOTES",         "STATUS",      "STREETS",
             "TEMPGROUPS",  "TERRITORY", "VISITS",      "VISTYPES"}));
        Exec("insert into TABLESS (TAB_NO, TAB_KEY1, TAB_NAME) values (102, 'ATT_NO', "
             "'ATTACHMENTS'), (134, 'LAB_NO', 'LABORATORY'), (141, 'OJB_NO', 'ORDJOB')");
        // The rates, 1 and 90, are far apart, so a sum that leaves the currency out comes out
        // plainly different.
        Exec("insert into CURRENCY (CURRENCY_NO, CUR_DENOTE, CUR_NAME, CUR_RATE_USD) values "
             "(100, 'руб.', 'Рубль', 1), (101, 'USD', 'Доллар США', 90)");
        Exec("insert into PAYMETHODS (PMT_NO, PMT_CODE, PMT_NAME) values (120, 'Б', 'Безнал'), "
             "(121, 'Ч', 'Скрытая')");
        // Tariff 3 is switched off by its '-', for tests of lists that offer only tariffs in
        // force.
        Exec("insert into TARIFFS (TRF_NO, TRF_NAME, TRF_CODE, TRF_ON_OFF) values "
             "(1, 'Основной', 'О', '+'), (2, 'ДМС', 'Д', '+'), (3, 'Старый', 'С', '-')");
        // Organisation 0 is a real record, so a contract or client with 0 in its organisation
        // field still finds a match.
        Exec("insert into ORGANIZATIONS (ORG_NO, ORG_NAME, ORG_TYPE) values (0, 'N/A', 'ORG'), "
             "(5, 'Завод', 'ORG'), (6, 'Страховая', 'INS')");
        // Client 50 has tariff 2 while the default set below is 1, which lets a test tell the
        // client's own tariff from the default.
        Exec("insert into PERSONS (PER_NO, PER_FULL_NAME, PER_LAS_NAME, PER_CLIENT, PER_TRF_NO, "
             "PER_PMT_NO, PER_OWN_ORG_NO) values "
             "(50, 'Иванов Иван', 'Иванов', 'Пациент', 2, 120, 5), "
             "(51, 'Петров Петр', 'Петров', 'Пациент', 1, 120, 5), "
             "(52, 'Сидоров Сидор', 'Сидоров', 'Пациент', 1, 120, 0)");
        // Services 11..13; 11 and 12 priced in both tariffs, 13 only in tariff 1.
        Exec("insert into JOBS (JOB_NO, JOB_DENOTE, JOB_NAME, JOB_TYPE) values "
             "(11, 'A01', 'Осмотр', 'У'), (12, 'A02', 'Массаж', 'У'), (13, 'B01', 'Анализ', 'У')");
        // Each tariff mixes the two currencies: tariff 1 has service 13 in currency 101, tariff 2
        // has service 11 in it.
        Exec("insert into JOBPRICES (JPR_NO, JPR_JOB_NO, JPR_TRF_NO, JPR_COST, JPR_CURRENCY_NO) "
             "values (1, 11, 1, 900, 100), (2, 12, 1, 1800, 100), (3, 13, 1, 10, 101), "
             "(4, 11, 2, 20, 101), (5, 12, 2, 4500, 100)");
        Udi = std::make_unique<TUdiDM>(Db(), nullptr);
        SetUdiDM(Udi.get());
        Lib = std::make_unique<TLibDM>(Db());
        SetLibDM(Lib.get());
        Pre = std::make_unique<TPreDM>(Db());
        // The defaults are set directly and have to match records inserted above: tariff 1,
        // currency 100 and payment method 120.
        Pre->TrfNo = 1;
        Pre->CalcCurNo = 100;
        Pre->BnlPmtNo = 120;
        SetPreDM(Pre.get());
        RegisterClientsWindows();
        RegisterContractsWindows();
        // Starts with no rights at all; a test grants what it needs by calling SetRights again.
        SetRights({});
        // The navigator's state is global, so it is reset to keep one test's division or filter
        // out of the next.
        NavigatorState() = TNavigatorState();
        ProfileCode = QStringLiteral("KARVELIN");
        // The picker notes each request, then hands out the next prepared set of rows. With no set
        // left it returns false, as when the user cancels.
        PreviousSetPicker = RegisterServiceSetPicker(
            [this](const TServiceSetRequest& request, QList<TServiceSetRow>& rows) {
                SetRequests << request;
                if (SetAnswers.isEmpty())
                    return false;
                rows = SetAnswers.takeFirst();
                return true;
            });
    }
    // Undoes SetUp from the outside in: the registrations, then the global pointers, then the
    // modules, and last the base fixture whose database the modules were built on.
    void TearDown() override
    {
        // Comes off first because the picker registered in SetUp captures this fixture.
        RegisterServiceSetPicker(PreviousSetPicker);
        SetUserFunctionChecker({});
        SetPreDM(nullptr);
        SetLibDM(nullptr);
        SetUdiDM(nullptr);
        Pre.reset();
        Lib.reset();
        Udi.reset();
        ProfileCode.clear();
        TSqlDbTest::TearDown();
    }

    void SetRights(QSet<int> rights)
    {
        // The set is captured by value, so it outlives the call. A new call replaces the earlier
        // rights and doesn't add to them.
        SetUserFunctionChecker([rights](int no) { return rights.contains(no); });
    }

    // The project goes into CNT_CNT_NO, the parent's key, and the currency is fixed at 100. The
    // date is made from the key: 101 % 28 + 1 = 18, so contract 101 is dated 18 January 2026.
    void AddContract(double no, const char* number, double org = 0, double project = 0,
                     double tariff = 1, int type = 1)
    {
        Exec("insert into CONTRACTS (CNT_NO, CNT_NUMBER, CNT_DATE, CNT_ORG_NO, CNT_CNT_NO, "
             "CNT_TARIFF_NO, CNT_TYPE, CNT_CRN_NO) values (:N, :Num, :D, :O, :P, :T, :Type, 100)",
             {{QStringLiteral("N"), no},
              {QStringLiteral("Num"), QString::fromUtf8(number)},
              {QStringLiteral("D"), QDateTime(QDate(2026, 1, int(no) % 28 + 1), QTime(0, 0))},
              {QStringLiteral("O"), org},
              {QStringLiteral("P"), project},
              {QStringLiteral("T"), tariff},
              {QStringLiteral("Type"), type}});
    }
    void AddProgramme(double no, double contract, const char* number)
    {
        Exec("insert into ENCLOSURES (ENC_NO, ENC_CNT_NO, ENC_NUMBER) values (:N, :C, :Num)",
             {{QStringLiteral("N"), no},
              {QStringLiteral("C"), contract},
              {QStringLiteral("Num"), QString::fromUtf8(number)}});
    }
    // Invoices are dated by key, counted from 1 February 2026: invoice 3 gets 4 February. A higher
    // key thus means a later date. Client 50, organisation 5 and tariff 1 are fixed.
    void AddInvoice(double no, double contract, double pmt = 120)
    {
        Exec("insert into ORDERS (ORD_NO, ORD_CNT_NO, ORD_STRT, ORD_TRF_NO, ORD_CRN_NO, "
             "ORD_PMT_NO, ORD_PAT_NO, ORD_ORG_NO) values (:N, :C, :D, 1, 100, :P, 50, 5)",
             {{QStringLiteral("N"), no},
              {QStringLiteral("C"), contract},
              {QStringLiteral("D"), QDateTime(QDate(2026, 2, 1), QTime(0, 0)).addDays(int(no))},
              {QStringLiteral("P"), pmt}});
    }
    // Dated like invoices but from 1 March 2026, so payment 3 falls on 4 March.
    void AddPayment(double no, double invoice, double pmt = 120)
    {
        Exec("insert into PATSALDO (PSA_NO, PSA_ORD_NO, PSA_DATE, PSA_PMT_NO, PSA_PER_NO, "
             "PSA_ORG_NO, PSA_PAYT_NAME) values (:N, :O, :D, :P, 50, 5, 'Оплата')",
             {{QStringLiteral("N"), no},
              {QStringLiteral("O"), invoice},
              {QStringLiteral("D"), QDateTime(QDate(2026, 3, 1), QTime(0, 0)).addDays(int(no))},
              {QStringLiteral("P"), pmt}});
    }

    // The keys a list shows, in order.
    static QList<double> Keys(TQuery& q, const char* keyField)
    {
        QList<double> keys;
        // A query that isn't open gives an empty list, the same as one without rows.
        if (!q.Active())
            return keys;
        // The position is kept and put back after the walk, so reading the keys doesn't move the
        // list under test. An empty query has no record to return to, hence the test for more than
        // 0.
        const int keep = q.RecNo();
        for (q.First(); !q.Eof(); q.Next())
            keys << q.FieldByName(QLatin1String(keyField)).AsFloat();
        if (keep > 0)
            q.SetRecNo(keep);
        return keys;
    }
    // Runs the statement in a query of its own, for lists that are at hand as SQL text and
    // parameters and not as an open query.
    static QList<double> Keys(const TConsSql& sql, const char* keyField)
    {
        TQuery q(MainDatabase());
        PrepareStatement(q, sql.Text, sql.Params);
        q.Open();
        return Keys(q, keyField);
    }

    std::unique_ptr<TUdiDM> Udi;
    std::unique_ptr<TLibDM> Lib;
    std::unique_ptr<TPreDM> Pre;
    TScriptedModalRunner Runner;
    TScriptedDialogs Dialogs_;
    // Each element is the full set of rows for one opening of the service picker, used from the
    // front.
    QList<QList<TServiceSetRow>> SetAnswers;
    // The requests in the order they were made, for tests that check what the picker was asked.
    QList<TServiceSetRequest> SetRequests;
    TServiceSetPicker PreviousSetPicker;
};
