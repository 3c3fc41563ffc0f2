// The client picker's and the clients list's words: the picker's balance names the clinic's
// currency, and the searches and account-state modes take the texts of their messages.
#include "PatientsFixture.h"

#include "clients/list/PatSel.h"
#include "clients/list/Patients.h"
#include "core/lib/LibPickers.h"
#include "core/lib/Messages.h"
#include "core/shell/PreData.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QPushButton>
#include <QTableView>

class PatSelCaptionsTest : public TPatientsTest
{
protected:
    void SetUp() override
    {
        TPatientsTest::SetUp();
        if (HasFailure())
            return;
        ASSERT_NO_FATAL_FAILURE(CreateTables({"CURRENCY", "PREFERENCES", "OPTIONS"}));
        Exec("insert into CURRENCY (CURRENCY_NO, CUR_DENOTE) values (100, 'руб.')");
        Exec("insert into CURRENCY (CURRENCY_NO, CUR_DENOTE) values (101, 'USD')");
        AddPerson(11, "Иванов Иван", {{QStringLiteral("PER_SALDO_USD"), -5}});
        Pre = std::make_unique<TPreDM>(Db());
        SetPreDM(Pre.get());
    }
    void TearDown() override
    {
        SetPreDM(nullptr);
        Pre.reset();
        TPatientsTest::TearDown();
    }
    std::unique_ptr<TPreDM> Pre;
};

// A clinic counting in roubles reads its balances in roubles, not in dollars; a clinic counting
// in dollars reads "USD".
TEST_P(PatSelCaptionsTest, TheBalanceNamesTheClinicsCurrency)
{
    const std::pair<double, const char*> cases[] = {{100, "руб."}, {101, "USD"}};
    for (const auto& [cur, denote] : cases) {
        SCOPED_TRACE(denote);
        Pre->CalcCurNo = cur;
        QString caption, column;
        Runner.Queue([&](QDialog* d) {
            auto* f = static_cast<TPatSelForm*>(d);
            for (QLabel* l : f->findChildren<QLabel*>())
                if (l->text().startsWith(QStringLiteral("Сальдо")))
                    caption = l->text();
            const QAbstractItemModel* m = f->PatG->model();
            for (int c = 0; c < m->columnCount(); ++c)
                if (m->headerData(c, Qt::Horizontal).toString().startsWith(QStringLiteral("S, ")))
                    column = m->headerData(c, Qt::Horizontal).toString();
            f->CancelBtn->click();
            return 0;
        });
        TPatPick pick;
        SelectPat(QString(), 0, pick);
        EXPECT_EQ(caption, QStringLiteral("Сальдо: ") + QString::fromUtf8(denote));
        EXPECT_EQ(column, QStringLiteral("S, ") + QString::fromUtf8(denote));
    }
}

// The name, card and PIN searches are named by messages 1604-1606: a text changed in the
// messages table names the search, which still searches as before.
TEST_P(PatSelCaptionsTest, SearchKindsTakeTheirMessages)
{
    Exec("insert into MESSAGES (MES_NO, MES_RUS) values (1604, 'по ФИО')");
    Exec("insert into MESSAGES (MES_NO, MES_RUS) values (1605, 'по карте')");
    Exec("insert into MESSAGES (MES_NO, MES_RUS) values (1606, 'по ID')");
    QStringList items;
    QList<int> pinRows;
    Runner.Queue([&](QDialog* d) {
        auto* f = static_cast<TPatSelForm*>(d);
        for (int i = 0; i < f->SearchTypeCB->count(); ++i)
            items << f->SearchTypeCB->itemText(i);
        f->SearchTypeCB->setCurrentIndex(f->SearchTypeCB->findText(QStringLiteral("по ID")));
        f->SearchE->setText(QStringLiteral("11"));
        f->InitRefreshQuery();
        pinRows = Keys(f->TabQuery());
        f->CancelBtn->click();
        return 0;
    });
    TPatPick pick;
    SelectPat(QString(), 0, pick);
    EXPECT_EQ(items, (QStringList{QStringLiteral("по ФИО"), QStringLiteral("по псевдониму"),
                                  QStringLiteral("по карте"), QStringLiteral("по адресу"),
                                  QStringLiteral("по ID")}));
    EXPECT_EQ(pinRows, QList<int>{11});
}

// The clients list's account-state modes "с открытым счетом" and "не обслуживался после:" are
// messages 1651 and 1652: a changed text names the mode, which hides and shows its dates as before.
TEST_P(PatSelCaptionsTest, AccountStateModesTakeTheirMessages)
{
    Exec("insert into MESSAGES (MES_NO, MES_RUS) values (1651, 'со счетом')");
    Exec("insert into MESSAGES (MES_NO, MES_RUS) values (1652, 'без визитов после:')");
    TPatientsForm form;
    QStringList items;
    for (int i = 0; i < form.AccStateModeCB->count(); ++i)
        items << form.AccStateModeCB->itemText(i);
    EXPECT_EQ(items, (QStringList{QStringLiteral("со счетом"), QStringLiteral("без визитов после:"),
                                  QStringLiteral("первичные за период")}));
    form.AccStateModeCB->setCurrentIndex(1);
    Q_EMIT form.AccStateModeCB->activated(1);
    EXPECT_FALSE(form.StateFromE->isHidden());
    EXPECT_TRUE(form.StateToE->isHidden());
}

KV_INSTANTIATE_ENGINES(PatSelCaptionsTest);
