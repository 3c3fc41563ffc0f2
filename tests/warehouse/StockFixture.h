/*
 * Prepares a seeded stock database around each test and offers helpers that add rows straight by
 * SQL, past the stock module. SetUp creates the tables, fills the dictionaries, then installs the
 * library module, the stock module, the rights check and the stock options; TearDown undoes this
 * before the database goes away. Tests build goods with AddStuff, lots of those goods with AddLot
 * and movement lines with AddLine, passing the returned keys from one to the next. The options,
 * the rights check and the library module are global state, so they are put back after each test.
 */
#pragma once

// A database with the stock tables and the dictionaries they refer to, the stock module and the
// library module on it, rights held by the test, and a few rows to count.

#include "TestSql.h"
#include "core/db/Database.h"
#include "core/db/DbLocks.h"
#include "core/db/Query.h"
#include "core/lib/BaseLib.h"
#include "core/lib/LibData.h"
#include "core/shell/UserRights.h"
#include "core/ui/Dialogs.h"
#include "schema/LotStock.h"
#include "warehouse/StockUi.h"
#include "warehouse/ledger/OsfsData.h"
#include "warehouse/ledger/StockState.h"

#include <QSet>
#include <QStyledItemDelegate>
#include <QTableView>

#include <memory>

// The text a grid cell shows, through the delegate its column has.
inline QString GridCellText(QTableView* grid, int row, int column)
{
    const QVariant value = grid->model()->data(grid->model()->index(row, column));
    // With no delegate on the column, or one that is not a styled item delegate, the cast gives
    // null and the model's raw value is shown as plain text.
    if (auto* d = qobject_cast<QStyledItemDelegate*>(grid->itemDelegateForColumn(column)))
        return d->displayText(value, QLocale());
    return value.toString();
}

// The texts the first row of a line grid shows for the named fields of its query.
struct TShownCell
{
    const char* Field;
    const char* Shown;
};
inline void ExpectFirstRowShows(QTableView* grid, TQuery& lines,
                                std::initializer_list<TShownCell> cells)
{
    // The field's index in the query serves as the grid's column number, so this holds only for a
    // grid whose columns follow the query's field order.
    for (const TShownCell& c : cells)
        EXPECT_EQ(GridCellText(grid, 0, lines.FindFieldIndex(QLatin1String(c.Field))),
                  QString::fromUtf8(c.Shown))
            << c.Field;
}

// A derived fixture calls this SetUp before adding rows and this TearDown after its own clean-up,
// because the helpers need the tables and the open database.
class TStockTest : public TSqlDbTest
{
protected:
    void SetUp() override
    {
        TSqlDbTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(
            CreateTables({"TABLESS", "ORDSTF", "PARTY", "WARSTF", "OSFSBILLS", "STUFF", "UNITS",
                          "CURRENCY", "DIVISIONS", "CABINETS", "PAYMETHODS", "MESSAGES", "STFLIS",
                          "STFLISTS", "ORGANIZATIONS", "PERSONS", "JOBSTF", "ORDJOB", "JOBS"}));
        // What a real database keeps of the lines: each lot's stock.
        CreateLotStock(*Db());
        Exec("insert into TABLESS (TAB_NO, TAB_KEY1, TAB_NAME, TAB_SEQ_ORA) values "
             "(143, 'OSF_NO', 'ORDSTF', 'OSF_NO_SEQ'), (147, 'OSB_NO', 'OSFSBILLS', 'OSB_NO_SEQ'), "
             "(153, 'PAR_NO', 'PARTY', 'PAR_NO_SEQ'), (190, 'WSF_NO', 'WARSTF', 'WSF_NO_SEQ')");
        // The helpers' defaults point at these dictionary rows: currency 100, unit 107, payment
        // method 120 and store 11. Changing a key here means changing the defaults below too.
        Exec("insert into CURRENCY (CURRENCY_NO, CUR_DENOTE, CUR_NAME, CUR_RATE_USD) values "
             "(100, 'руб', 'Рубль', 1), (101, 'USD', 'Доллар', 90), (102, 'EUR', 'Евро', 100)");
        Exec("insert into UNITS (UNIT_NO, UNIT_DENOTE, UNIT_CODE) values (107, 'шт', '796'), "
             "(108, 'мл', '111')");
        Exec("insert into PAYMETHODS (PMT_NO, PMT_CODE, PMT_NAME) values (120, 'Н', 'Наличные'), "
             "(121, 'С', 'Скрытая'), (122, 'Б', 'Безнал')");
        Exec("insert into DIVISIONS (DIV_NO, DIV_NAME, DIV_CODE) values "
             "(11, 'Основной склад', 'ОС'), (12, 'Аптечный склад', 'АС')");
        Exec("insert into CABINETS (CAB_NO, CAB_NAME, CAB_CODE) values (31, 'Процедурная', '101'), "
             "(32, 'Перевязочная', '102')");
        Exec("insert into ORGANIZATIONS (ORG_NO, ORG_NAME) values (51, 'ООО Клиника'), "
             "(52, 'ЗАО Поставщик')");
        Exec("insert into PERSONS (PER_NO, PER_FULL_NAME) values (61, 'Иванов Иван Иванович'), "
             "(62, 'Петров Петр Петрович')");
        Lib = std::make_unique<TLibDM>(Db());
        SetLibDM(Lib.get());
        Dm = std::make_unique<TOsfsDM>(Db());
        // The check reads Rights at the moment of each question, so a test can assign the set
        // after SetUp. It captures this fixture, which is why TearDown must remove it.
        SetUserFunctionChecker([this](int right) { return Rights.contains(right); });
        StockState() = TStockState();
        StockState().Options.CalcCurNo = 100;
        StockState().Options.PmtNo = 120;
        RoundToCentsSetting = 0;
    }
    void TearDown() override
    {
        // The order matters: the global library pointer is cleared before its module is destroyed,
        // and both modules go before the base class takes down the database they were built on.
        Second.reset();
        ResetStockPickers();
        SetUserFunctionChecker(nullptr);
        StockState() = TStockState();
        Dm.reset();
        SetLibDM(nullptr);
        Lib.reset();
        TSqlDbTest::TearDown();
    }

    qint64 AddStuff(const QString& name, double price = 0, qint64 cur = 100,
                    const QString& code = QString())
    {
        // One counter numbers goods, lots and lines alike, so a key of one kind never equals a key
        // of another: two goods and then a lot get 1000, 1001 and 1002.
        const qint64 no = NewId++;
        ExecSqlText(QStringLiteral("insert into STUFF (STUFF_NO, STUFF_CODE, STUFF_NAME, "
                                   "STUFF_PRICE, STUFF_UNIT_NO, STUFF_CUR_NO) values "
                                   "(:No, :Code, :Name, :Price, 107, :Cur)"),
                    {{QStringLiteral("No"), no},
                     {QStringLiteral("Code"), code.isEmpty() ? QVariant() : QVariant(code)},
                     {QStringLiteral("Name"), name},
                     {QStringLiteral("Price"), price},
                     {QStringLiteral("Cur"), cur}});
        return no;
    }

    qint64 AddLot(qint64 stf, qint64 div, double prc, qint64 pmt = 120, qint64 cur = 100,
                  const QDate& expiry = QDate())
    {
        const qint64 no = NewId++;
        ExecSqlText(QStringLiteral("insert into PARTY (PAR_NO, PAR_CODE, PAR_STF_NO, PAR_DIV_NO, "
                                   "PAR_STF_PRC, PAR_PMT_NO, PAR_CUR_NO, PAR_DATE_EX) values "
                                   "(:No, :Code, :Stf, :Div, :Prc, :Pmt, :Cur, :Ex)"),
                    {{QStringLiteral("No"), no},
                     {QStringLiteral("Code"), QString::number(no)},
                     {QStringLiteral("Stf"), stf},
                     {QStringLiteral("Div"), div},
                     {QStringLiteral("Prc"), prc},
                     {QStringLiteral("Pmt"), pmt},
                     {QStringLiteral("Cur"), cur},
                     {QStringLiteral("Ex"), expiry.isValid() ? QVariant(expiry) : QVariant()}});
        return no;
    }

    // A line with the three quantities (null where not given).
    qint64 AddLine(qint64 stf, qint64 par, QVariant deb, QVariant giv, QVariant kre,
                   qint64 war = 11, qint64 cab = 0, qint64 osb = 0, qint64 pmt = 120,
                   const QDate& date = QDate(2026, 3, 5))
    {
        // Zero for the lot, the room or the document means "none" and is stored as null, while the
        // store and the payment method are stored as given. No price, sum or specialist is set
        // here.
        const qint64 no = NewId++;
        ExecSqlText(
            QStringLiteral("insert into ORDSTF (OSF_NO, OSF_STF_NO, OSF_PAR_NO, OSF_STF_DEB, "
                           "OSF_STF_GIV, OSF_STF_KRE, OSF_WAR_NO, OSF_CAB_NO, OSF_OSB_NO, "
                           "OSF_PMT_NO, OSF_STF_CUR_NO, OSF_DATE) values (:No, :Stf, :Par, "
                           ":Deb, :Giv, :Kre, :War, :Cab, :Osb, :Pmt, 100, :Date)"),
            {{QStringLiteral("No"), no},
             {QStringLiteral("Stf"), stf},
             {QStringLiteral("Par"), par == 0 ? QVariant() : QVariant(par)},
             {QStringLiteral("Deb"), deb},
             {QStringLiteral("Giv"), giv},
             {QStringLiteral("Kre"), kre},
             {QStringLiteral("War"), war},
             {QStringLiteral("Cab"), cab == 0 ? QVariant() : QVariant(cab)},
             {QStringLiteral("Osb"), osb == 0 ? QVariant() : QVariant(osb)},
             {QStringLiteral("Pmt"), pmt},
             {QStringLiteral("Date"), date}});
        return no;
    }

    static QVariantMap Key(const char* name, QVariant v) { return {{QLatin1String(name), v}}; }

    // Another workstation, waiting 200 ms for a lock: on the server a second connection; on an
    // embedded file, whose one program is its only writer, the test's own connection.
    TDatabase* OtherWorkstation()
    {
        if (Db()->Engine() != TEngine::PostgreSQL)
            return Db();
        // The second connection is opened on first use and kept, so repeated calls in one test act
        // as the same workstation. The fixture owns it; callers get a plain pointer.
        if (!Second) {
            Second = TestDb().OpenSecond(QStringLiteral("second"));
            SetLockTimeout(*Second, 200);
        }
        return Second.get();
    }

    // Declared before Dm so that, even without TearDown, members destroyed in reverse order would
    // drop the stock module first.
    std::unique_ptr<TLibDM> Lib;
    std::unique_ptr<TOsfsDM> Dm;
    QSet<int> Rights;
    TScriptedDialogs Dialogs_;
    std::unique_ptr<TDatabase> Second;
    // Starts well above the dictionary keys seeded in SetUp, the largest of which is 190.
    qint64 NewId = 1000;
};
