#pragma once

// A database with the organisation tables, a few currencies and payment types, the scripted
// dialogs and editors, and the rights of the logged-in user set per test.

#include "TestButtons.h"
#include "TestSql.h"
#include "clients/dicts/Dictionaries.h"
#include "clients/orgs/OrgsData.h"
#include "clients/orgs/OrgsForms.h"
#include "core/db/Query.h"
#include "core/db/SharedQueries.h"
#include "core/lib/BaseLib.h"
#include "core/shell/MainState.h"
#include "core/shell/UserRights.h"
#include "core/ui/Dialogs.h"
#include "core/ui/ModalRunner.h"
#include "finance/PsaForm.h"

#include "core/lib/Messages.h"
#include "core/lib/Pickers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QTableView>

class TOrgsTest : public TSqlDbTest
{
protected:
    void SetUp() override
    {
        TSqlDbTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(
            CreateTables({"ORGANIZATIONS", "SETTLEMENTS",   "ORGLISTS", "ORGLIS",    "OLICNT",
                          "PATSALDO",      "CURRENCY",      "PERSONS",  "CONTRACTS", "ENCLOSURES",
                          "ATTACHMENTS",   "JOBENC",        "ORDJOB",   "ORDERS",    "ORDDIA",
                          "ORDSTF",        "ORDEST",        "ORDPAS",   "OSFSBILLS", "PREFERENCES",
                          "VISITS",        "SERVICE_CARDS", "ACCOUNTS", "LOG",       "JOBPRICES",
                          "PAYMETHODS",    "PAYTYPES",      "TARIFFS",  "DIVISIONS", "DOCTEMPLETS",
                          "USERS",         "MESSAGES",      "VISTYPES", "STATES",    "ADVGROUPS",
                          "ADVSOURCES"}));
        Exec("insert into CURRENCY (CURRENCY_NO, CUR_DENOTE, CUR_NAME, CUR_RATE_USD) values "
             "(100, 'руб.', 'Рубль', 1)");
        Exec("insert into CURRENCY (CURRENCY_NO, CUR_DENOTE, CUR_NAME, CUR_RATE_USD) values "
             "(101, 'USD', 'Доллар США', 90)");
        Exec("insert into CURRENCY (CURRENCY_NO, CUR_DENOTE, CUR_NAME, CUR_RATE_USD) values "
             "(102, 'EUR', 'Евро', 100)");
        Exec("insert into PAYMETHODS (PMT_NO, PMT_CODE, PMT_NAME) values (120, 'Б', 'Безнал')");
        Exec("insert into PAYMETHODS (PMT_NO, PMT_CODE, PMT_NAME) values (121, 'Ч', 'Скрытая')");
        const char* types[][2] = {{"P", "Начислено и оплачено"},
                                  {"K", "Только начислено"},
                                  {"D", "Только оплачено"},
                                  {"R", "Предоплата"},
                                  {"Z", "Залог"},
                                  {"V", "Возврат залога"},
                                  {"S", "Снято с предоплаты (сторно)"}};
        for (int i = 0; i < 7; ++i)
            Exec("insert into PAYTYPES (PTY_NO, PTY_CODE, PTY_NAME) values (:N, :C, :T)",
                 {{QStringLiteral("N"), i + 1},
                  {QStringLiteral("C"), QString::fromUtf8(types[i][0])},
                  {QStringLiteral("T"), QString::fromUtf8(types[i][1])}});
        Exec("insert into ORGANIZATIONS (ORG_NO, ORG_NAME, ORG_TYPE, ORG_PMT_NO) values "
             "(0, 'N/A', 'ORG', 120)");
        RegisterClientsWindows();
        RegisterPaymentEditor(); // the organisation card's payment editor
        MainState().UserPerNo = 7;
        SetRights({});
    }
    void TearDown() override
    {
        SetUserFunctionChecker({});
        TSqlDbTest::TearDown();
    }

    void SetRights(QSet<int> rights)
    {
        SetUserFunctionChecker([rights](int no) { return rights.contains(no); });
    }
    void AddOrg(double no, const char* name, const char* type = "ORG", const QVariant& pmt = 120,
                const char* code = "")
    {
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
        Exec("insert into PATSALDO (PSA_NO, PSA_ORG_NO, PSA_DATE, PSA_PAYT_NAME, PSA_SUM_KRE, "
             "PSA_CUR_NO_KRE, PSA_CUR_RATE_KRE, PSA_SUM_DEB, PSA_CUR_NO_DEB, PSA_CUR_RATE_DEB, "
             "PSA_USD_RATE, PSA_ORD_NO, PSA_PMT_NO, PSA_CHECK, PSA_PAYT_TYPE, PSA_DOC_NO, "
             "PSA_PER_NO) values (:N, :O, :D, 'оп', :K, :CK, :RK, :B, :CB, :RB, :U, :Ord, :Pmt, 0, "
             "'P', 0, 0)",
             {{QStringLiteral("N"), no},
              {QStringLiteral("O"), org},
              {QStringLiteral("D"), ServerNow()}, // today: editable without the backdating right
              {QStringLiteral("K"), kre},
              {QStringLiteral("CK"), curKre},
              {QStringLiteral("RK"), rateKre},
              {QStringLiteral("B"), deb},
              {QStringLiteral("CB"), curDeb},
              {QStringLiteral("RB"), rateDeb},
              {QStringLiteral("U"), usdRate},
              {QStringLiteral("Ord"), ord},
              {QStringLiteral("Pmt"), pmt}});
    }

    TScriptedModalRunner Runner;
    TScriptedDialogs Dialogs_;
};

// The keys a statement lists, in order.
inline QList<double> Keys(const TDictSql& sql, const QString& keyField)
{
    TQuery q(MainDatabase());
    PrepareStatement(q, sql.Text, sql.Params);
    q.Open();
    QList<double> keys;
    for (; !q.Eof(); q.Next())
        keys << q.FieldByName(keyField).AsFloat();
    q.Close();
    return keys;
}
