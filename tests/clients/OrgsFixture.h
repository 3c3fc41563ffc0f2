/*
 * Builds the database on which organisation and payment tests work, and offers short ways to add
 * rows and read keys back. SetUp creates the tables first, then fills the reference rows,
 * registers the windows and the payment editor, and sets the current user and rights. Tests add
 * organisations before or alongside the payments that point to them by number. Keys runs a
 * dictionary statement against the same database, so a test can compare the resulting list with
 * the numbers it inserted.
 */
#pragma once

// A database with the organisation tables, the payment fixture's currencies, methods (cashless and
// hidden) and types, and an organisation "N/A" (0).

#include "PaymentsFixture.h"
#include "TestButtons.h"
#include "clients/dicts/Dictionaries.h"
#include "clients/orgs/OrgsData.h"
#include "clients/orgs/OrgsForms.h"
#include "core/db/Query.h"
#include "core/db/SharedQueries.h"
#include "core/lib/BaseLib.h"
#include "core/shell/MainState.h"
#include "finance/PsaForm.h"

#include "core/lib/Messages.h"
#include "core/lib/Pickers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

class TOrgsTest : public TPaymentsDbTest
{
protected:
    void SetUp() override
    {
        TPaymentsDbTest::SetUp();
        // A fatal failure while creating tables ends SetUp here, before the inserts that need
        // them.
        ASSERT_NO_FATAL_FAILURE(
            CreateTables({"ORGANIZATIONS", "SETTLEMENTS",   "ORGLISTS", "ORGLIS",    "OLICNT",
                          "PATSALDO",      "CURRENCY",      "PERSONS",  "CONTRACTS", "ENCLOSURES",
                          "ATTACHMENTS",   "JOBENC",        "ORDJOB",   "ORDERS",    "ORDDIA",
                          "ORDSTF",        "ORDEST",        "ORDPAS",   "OSFSBILLS", "PREFERENCES",
                          "VISITS",        "SERVICE_CARDS", "ACCOUNTS", "LOG",       "JOBPRICES",
                          "PAYMETHODS",    "PAYTYPES",      "TARIFFS",  "DIVISIONS", "DOCTEMPLETS",
                          "USERS",         "MESSAGES",      "VISTYPES", "STATES",    "ADVGROUPS",
                          "ADVSOURCES"}));
        AddCurrencies();
        AddPayMethods(false);
        AddPayTypes();
        // Number 0 is a real row, so it can be looked up like other organisations. Its payment
        // method, 120, is also the default in AddOrg and AddPsa.
        Exec("insert into ORGANIZATIONS (ORG_NO, ORG_NAME, ORG_TYPE, ORG_PMT_NO) values "
             "(0, 'N/A', 'ORG', 120)");
        RegisterClientsWindows();
        RegisterPaymentEditor(); // the organisation card's payment editor
        MainState().UserPerNo = 7;
        // Starts with an empty set of rights; a test that needs one has to grant it itself.
        SetRights({});
    }
    void AddOrg(double no, const char* name, const char* type = "ORG", const QVariant& pmt = 120,
                const char* code = "")
    {
        // The payment method is a QVariant, so a caller can pass a null as well as a number. Names
        // go through fromUtf8, which keeps Cyrillic literals intact.
        Exec("insert into ORGANIZATIONS (ORG_NO, ORG_NAME, ORG_TYPE, ORG_PMT_NO, ORG_CODE) values "
             "(:N, :Name, :T, :P, :C)",
             {{QStringLiteral("N"), no},
              {QStringLiteral("Name"), QString::fromUtf8(name)},
              {QStringLiteral("T"), QString::fromUtf8(type)},
              {QStringLiteral("P"), pmt},
              {QStringLiteral("C"), QString::fromUtf8(code)}});
    }
    // One payment operation: charged and paid sums with their currencies and rates.
    void AddPsa(double no, double org, double kre, double curKre, double rateKre, double deb,
                double curDeb, double rateDeb, double usdRate, double ord = 0, double pmt = 120)
    {
        // The sums, currencies and rates go as plain arguments and the remaining columns as a map.
        // Without an explicit course the operation is stored with PSA_ORD_NO = 0.
        AddPsaRow(no, kre, curKre, rateKre, deb, curDeb, rateDeb, usdRate,
                  {{QStringLiteral("PSA_ORG_NO"), org},
                   // today: editable without the backdating right
                   {QStringLiteral("PSA_DATE"), ServerNow()},
                   {QStringLiteral("PSA_ORD_NO"), ord},
                   {QStringLiteral("PSA_PMT_NO"), pmt},
                   {QStringLiteral("PSA_PAYT_TYPE"), QStringLiteral("P")},
                   {QStringLiteral("PSA_DOC_NO"), 0},
                   {QStringLiteral("PSA_PER_NO"), 0}});
    }
};

// The keys a statement lists, in order.
inline QList<double> Keys(const TDictSql& sql, const QString& keyField)
{
    TQuery q(MainDatabase());
    // Text and parameters come from the same TDictSql, so the statement runs with the values it
    // was built for.
    PrepareStatement(q, sql.Text, sql.Params);
    q.Open();
    QList<double> keys;
    // Keys are read as doubles, the type the fixture uses for row numbers. An empty result gives
    // an empty list.
    for (; !q.Eof(); q.Next())
        keys << q.FieldByName(keyField).AsFloat();
    q.Close();
    return keys;
}
