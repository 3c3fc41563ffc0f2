#pragma once

// What the tests of payment operations share: the base currency (100) with the US dollar (101, at
// 90) and the euro (102, at 100), the payment methods and types, the scripted dialogs and editors,
// and the rights of the logged-in user set per test.

#include "TestSql.h"
#include "core/shell/UserRights.h"
#include "core/ui/Dialogs.h"
#include "core/ui/ModalRunner.h"

#include <QSet>

class TPaymentsDbTest : public TSqlDbTest
{
protected:
    void TearDown() override
    {
        SetUserFunctionChecker({});
        TSqlDbTest::TearDown();
    }

    static void AddCurrencies()
    {
        Exec("insert into CURRENCY (CURRENCY_NO, CUR_DENOTE, CUR_NAME, CUR_RATE_USD) values "
             "(100, 'руб.', 'Рубль', 1), (101, 'USD', 'Доллар США', 90), "
             "(102, 'EUR', 'Евро', 100)");
    }
    // Cashless (120) and the hidden method (121), with cash (1) when asked.
    static void AddPayMethods(bool cash)
    {
        if (cash)
            Exec("insert into PAYMETHODS (PMT_NO, PMT_CODE, PMT_NAME) values (1, 'Н', 'Наличные')");
        Exec("insert into PAYMETHODS (PMT_NO, PMT_CODE, PMT_NAME) values (120, 'Б', 'Безнал'), "
             "(121, 'Ч', 'Скрытая')");
    }
    // The seven types, keyed 1 to 7.
    static void AddPayTypes()
    {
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
    }

    // One operation named "оп", paid by check 0: the sum charged (KRE) and the sum paid (DEB), each
    // in its currency at its rate, the US dollar's rate, and the operation's other fields by
    // column.
    static void AddPsaRow(double no, double kre, double curKre, double rateKre, double deb,
                          double curDeb, double rateDeb, double usdRate, QVariantMap fields)
    {
        fields.insert(QVariantMap{{QStringLiteral("PSA_NO"), no},
                                  {QStringLiteral("PSA_PAYT_NAME"), QStringLiteral("оп")},
                                  {QStringLiteral("PSA_CHECK"), 0},
                                  {QStringLiteral("PSA_SUM_KRE"), kre},
                                  {QStringLiteral("PSA_CUR_NO_KRE"), curKre},
                                  {QStringLiteral("PSA_CUR_RATE_KRE"), rateKre},
                                  {QStringLiteral("PSA_SUM_DEB"), deb},
                                  {QStringLiteral("PSA_CUR_NO_DEB"), curDeb},
                                  {QStringLiteral("PSA_CUR_RATE_DEB"), rateDeb},
                                  {QStringLiteral("PSA_USD_RATE"), usdRate}});
        const QStringList columns = fields.keys();
        ExecSqlText(
            QStringLiteral("insert into PATSALDO (%1) values (:%2)")
                .arg(columns.join(QStringLiteral(", ")), columns.join(QStringLiteral(", :"))),
            fields);
    }

    void SetRights(QSet<int> rights)
    {
        SetUserFunctionChecker([rights](int no) { return rights.contains(no); });
    }

    TScriptedModalRunner Runner;
    TScriptedDialogs Dialogs_;
};
