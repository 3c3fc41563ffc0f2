// Filter and value pickers over a fake picker provider, names by key, namesakes (Cyrillic,
// without regard to case), short names, the accumulative discount's bands and the prepared
// statement run in the main transaction.

#include "core/lib/Lookups.h"
#include "TestDb.h"

#include "core/db/Query.h"
#include "core/db/SharedQueries.h"
#include "core/lib/AccumDiscount.h"
#include "core/lib/BaseLib.h"
#include "core/lib/LibPickers.h"
#include "core/lib/Messages.h"
#include "core/ui/Dialogs.h"
#include "core/ui/ModalRunner.h"
#include "core/ui/PmtSel.h"
#include "schema/SchemaDef.h"
#include "schema/SchemaSql.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>

namespace {

// Creates only the named tables from the schema definition, in the dialect of the database's
// engine. Each name must exist in the schema, because the result of the lookup is dereferenced at
// once.
void CreateTables(TDatabase& db, const QStringList& tables)
{
    for (const QString& t : tables)
        db.Exec(CreateTableSql(*Schema463().Table(t), db.Engine()));
}

// Uses the map's keys both as column names and as parameter names. A map with CTRY_NAME and
// CTRY_NO gives \"(CTRY_NAME, CTRY_NO) values (:CTRY_NAME, :CTRY_NO)\". The first colon stands in
// the pattern and the others come from the separator, so the map must not be empty.
void Insert(const QString& table, const QVariantMap& values)
{
    const QStringList columns = values.keys();
    ExecSqlText(
        QStringLiteral("insert into %1 (%2) values (:%3)")
            .arg(table, columns.join(QStringLiteral(", ")), columns.join(QStringLiteral(", :"))),
        values);
}

// The filter pickers share one contract: the result is true only when the caller has to refresh by
// itself. If the pick ticks the box, the box's toggled signal already starts the refresh, and a
// second one would be wasted.
TEST(FilterPickers, TickTheBoxAndTellWhetherItWasTicked)
{
    using TPick = bool (*)(QString&, QWidget*, QCheckBox*);
    struct Case
    {
        TPick pick;
        TLibPicker picker;
        const char* keyField;
        const char* nameField;
    };
    // Each function is paired with the picker it must request and with the fields from which it
    // takes key and name.
    const Case cases[] = {
        {PickOrgFilter, TLibPicker::Org, "ORG_NO", "ORG_NAME"},
        {PickDocFilter, TLibPicker::Doc, "PER_NO", "PER_FULL_NAME"},
        {PickPatFilter, TLibPicker::Pat, "PER_NO", "PER_FULL_NAME"},
        {PickPliFilter, TLibPicker::Pli, "PLI_NO", "PLI_NAME"},
        {PickPasFilter, TLibPicker::Pas, "PAS_NO", "PAS_NAME"},
        {PickDiaFilter, TLibPicker::Dia, "DIA_NO", "DIA_TEXT"},
        {PickDliFilter, TLibPicker::Dli, "DLI_NO", "DLI_NAME"},
    };
    for (const Case& c : cases) {
        TScriptedPickers pickers;
        QString key = QStringLiteral("5");
        QLineEdit name(QStringLiteral("прежнее"));
        QCheckBox box;
        int toggles = 0;
        // Counts the signal, because a slot connected to it is what would refresh a real list.
        QObject::connect(&box, &QCheckBox::toggled, [&] { ++toggles; });

        // A cancelled pick leaves key, name and box as they were.
        pickers.QueueCancel();
        EXPECT_FALSE(c.pick(key, &name, &box)) << c.keyField;
        EXPECT_EQ(key, QStringLiteral("5"));
        EXPECT_EQ(name.text(), QStringLiteral("прежнее"));
        EXPECT_FALSE(box.isChecked());

        // The first accepted pick finds the box empty and ticks it, so one signal is sent and the
        // result is false.
        pickers.QueueOk({{QLatin1String(c.keyField), 1234567.0},
                         {QLatin1String(c.nameField), QStringLiteral("Ёлкин")}});
        EXPECT_FALSE(c.pick(key, &name, &box)) << "the box's own refresh runs";
        // The key arrives as a double and must become plain digits. Qt's default format with six
        // significant digits would turn it into 1.23457e+06, hence the seven-digit number.
        EXPECT_EQ(key, QStringLiteral("1234567"));
        EXPECT_EQ(name.text(), QStringLiteral("Ёлкин"));
        EXPECT_TRUE(box.isChecked());
        EXPECT_EQ(toggles, 1);

        // The box is already ticked, so setting it again sends no signal. The count stays at 1 and
        // the function returns true.
        pickers.QueueOk({{QLatin1String(c.keyField), 8.0},
                         {QLatin1String(c.nameField), QStringLiteral("Второй")}});
        EXPECT_TRUE(c.pick(key, &name, &box)) << "the caller refreshes";
        EXPECT_EQ(key, QStringLiteral("8"));
        EXPECT_EQ(toggles, 1);
        // The cancelled request counts too, which makes three. The assertion also protects the
        // access to the first one.
        ASSERT_EQ(pickers.Requests().size(), 3);
        EXPECT_EQ(pickers.Requests().at(0).Picker, c.picker);
    }
}

// Value pickers return the key itself, with 0 for a cancelled choice, and write names only when
// something was chosen. The same two widgets serve all the calls, so a leftover text shows what a
// cancel left alone.
TEST(ValuePickers, ReturnTheKeyAndWriteTheNames)
{
    TScriptedPickers pickers;
    QLineEdit name(QStringLiteral("было"));
    QLabel code(QStringLiteral("К-0"));
    // Starts at a value that neither outcome produces, so that both 1 and 0 must have been written
    // by the call.
    int ok = -1;

    pickers.QueueOk({{QStringLiteral("STUFF_NO"), 44.0},
                     {QStringLiteral("STUFF_NAME"), QStringLiteral("Пломба")},
                     {QStringLiteral("UNIT_DENOTE"), QStringLiteral("шт")}});
    EXPECT_EQ(PickStuff(&name, &code, ok), 44);
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(name.text(), QStringLiteral("Пломба"));
    // For a material the second widget receives the unit's short form, while the cabinet picker
    // below writes a code into it.
    EXPECT_EQ(code.text(), QStringLiteral("шт"));

    pickers.QueueCancel();
    EXPECT_EQ(PickStuff(&name, &code, ok), 0);
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(name.text(), QStringLiteral("Пломба"));

    pickers.QueueOk({{QStringLiteral("CAB_NO"), 7.0},
                     {QStringLiteral("CAB_NAME"), QStringLiteral("Кабинет 7")},
                     {QStringLiteral("CAB_CODE"), QStringLiteral("К-7")}});
    EXPECT_EQ(PickCabinetRow(&name, &code), 7);
    EXPECT_EQ(code.text(), QStringLiteral("К-7"));
    EXPECT_EQ(pickers.Requests().last().Picker, TLibPicker::CabinetRow);

    pickers.QueueCancel();
    EXPECT_EQ(PickTariff(&name), 0);
    // Still the cabinet's name from the pick before, since the cancelled tariff choice must not
    // clear the field.
    EXPECT_EQ(name.text(), QStringLiteral("Кабинет 7"));
    pickers.QueueOk({{QStringLiteral("PLI_NO"), 3.0}, {QStringLiteral("PLI_NAME"), "Осмотр"}});
    EXPECT_EQ(PickParList(&name), 3);
    EXPECT_EQ(pickers.Requests().last().Picker, TLibPicker::ParList);
    // Confirms that each prepared answer was consumed, so none of the functions returned without
    // asking.
    EXPECT_TRUE(pickers.AllUsed());
}

// No scripted pickers are set up here, so there is no window to open for the tariff. The call must
// then behave like a cancel, with a message that names the window.
TEST(ValuePickers, AMissingPickerSaysSoAndChangesNothing)
{
    TScriptedDialogs dialogs;
    QLineEdit name(QStringLiteral("было"));
    EXPECT_EQ(PickTariff(&name), 0);
    EXPECT_EQ(name.text(), QStringLiteral("было"));
    EXPECT_EQ(dialogs.ShownTexts(),
              QStringList{QStringLiteral("Окно \"Выбор тарифа\" пока недоступно.")});
}

// Builds the surname with initials. Missing or blank parts vanish together with their full stop.
TEST(ShortName, InitialsWithBlanksForMissingNames)
{
    struct Case
    {
        const char* last;
        const char* first;
        const char* second;
        const char* expected;
    };
    // Blanks are trimmed: \"Иванов \" with only a patronymic gives \"Иванов П.\" with a single
    // space. Initials keep their case, so \"ёж\" gives \"ё.\" and is not capitalised.
    const Case cases[] = {
        {"Иванов", "Иван", "Петрович", "Иванов И.П."},
        {"Иванов", "Иван", "", "Иванов И."},
        {"Иванов", "Иван", "  ", "Иванов И."},
        {"Иванов", "", "", "Иванов"},
        {"Иванов ", "", "Петрович", "Иванов П."},
        {"Ли", "ёж", "Юрьевич", "Ли ё.Ю."},
    };
    for (const Case& c : cases) {
        QString result;
        MakeShortName(QString::fromUtf8(c.last), QString::fromUtf8(c.first),
                      QString::fromUtf8(c.second), result);
        EXPECT_EQ(result, QString::fromUtf8(c.expected));
    }
}

// Works on a handful of tables instead of the full schema, with small helpers that insert a
// person, a payment or a discount band.
class LookupsTest : public TMainDbTest
{
protected:
    // A test that reads a table outside this list must create it first, as the one for payment
    // methods does. MESSAGES is among them for the error text looked up by GetMes.
    void SetUp() override
    {
        TMainDbTest::SetUp();
        CreateTables(*Db(), {QStringLiteral("PERSONS"), QStringLiteral("PATSALDO"),
                             QStringLiteral("PREFERENCES"), QStringLiteral("PARAMETERS"),
                             QStringLiteral("PARVALS"), QStringLiteral("PARLIS"),
                             QStringLiteral("SETTLEMENTS"), QStringLiteral("COUNTRY"),
                             QStringLiteral("PERLISTS"), QStringLiteral("PARLISTS"),
                             QStringLiteral("CONTRACTS"), QStringLiteral("MESSAGES")});
    }

    // The patronymic is a QVariant so that a test can store a null, which is how a person without
    // one is represented here.
    static void Person(double no, const char* last, const char* first, const QVariant& second)
    {
        Insert(QStringLiteral("PERSONS"),
               {{QStringLiteral("PER_NO"), no},
                {QStringLiteral("PER_LAS_NAME"), QString::fromUtf8(last)},
                {QStringLiteral("PER_FIR_NAME"), QString::fromUtf8(first)},
                {QStringLiteral("PER_SEC_NAME"), second}});
    }

    // Stores one payment as a sum and a rate, which are multiplied when the client's total is
    // formed. The dollar rate is fixed at 90 and plays no part in the expected totals. A null or
    // zero organisation means that the client paid.
    static void Paid(double no, double client, double sum, double rate, const QVariant& org)
    {
        Insert(QStringLiteral("PATSALDO"), {{QStringLiteral("PSA_NO"), no},
                                            {QStringLiteral("PSA_PER_NO"), client},
                                            {QStringLiteral("PSA_SUM_DEB"), sum},
                                            {QStringLiteral("PSA_CUR_RATE_DEB"), rate},
                                            {QStringLiteral("PSA_USD_RATE"), 90.0},
                                            {QStringLiteral("PSA_ORG_NO"), org}});
    }

    // One band is spread over three tables: its limits, its figure with the unit, and its
    // membership in list 40. The same number serves as key in all three and links them together.
    static void Band(double no, const char* code, double low, double high, double figure,
                     const char* unit)
    {
        Insert(QStringLiteral("PARAMETERS"), {{QStringLiteral("PAS_NO"), no},
                                              {QStringLiteral("PAS_CODE"), QString::fromUtf8(code)},
                                              {QStringLiteral("PAS_VALMIN"), low},
                                              {QStringLiteral("PAS_VALMAX"), high}});
        Insert(QStringLiteral("PARVALS"), {{QStringLiteral("PRV_NO"), no},
                                           {QStringLiteral("PRV_PAR_NO"), no},
                                           {QStringLiteral("PRV_VALNUM"), figure},
                                           {QStringLiteral("PRV_CODE"), QString::fromUtf8(unit)}});
        Insert(QStringLiteral("PARLIS"), {{QStringLiteral("PIL_NO"), no},
                                          {QStringLiteral("PIL_PLI_NO"), 40.0},
                                          {QStringLiteral("PIL_PAS_NO"), no}});
    }
};

// The two list tables both use key 3 with different names, so reading the wrong one of them would
// be noticed.
TEST_P(LookupsTest, NamesByKeyAndTheClientsOwnPaidSum)
{
    Insert(QStringLiteral("SETTLEMENTS"), {{QStringLiteral("SETT_NO"), 1.0},
                                           {QStringLiteral("SETT_NAME"), QStringLiteral("Тверь")}});
    Insert(QStringLiteral("COUNTRY"), {{QStringLiteral("CTRY_NO"), 2.0},
                                       {QStringLiteral("CTRY_NAME"), QStringLiteral("Россия")}});
    Insert(QStringLiteral("PERLISTS"),
           {{QStringLiteral("PLI_NO"), 3.0}, {QStringLiteral("PLI_NAME"), QStringLiteral("VIP")}});
    Insert(QStringLiteral("PARLISTS"), {{QStringLiteral("PLI_NO"), 3.0},
                                        {QStringLiteral("PLI_NAME"), QStringLiteral("Осмотр")}});
    Insert(QStringLiteral("PARAMETERS"), {{QStringLiteral("PAS_NO"), 4.0},
                                          {QStringLiteral("PAS_NAME"), QStringLiteral("Пульс")}});
    Insert(QStringLiteral("CONTRACTS"),
           {{QStringLiteral("CNT_NO"), 5.0}, {QStringLiteral("CNT_NAME"), QStringLiteral("Д-5")}});
    EXPECT_EQ(GetSettlementName(1), QStringLiteral("Тверь"));
    EXPECT_EQ(GetCountryName(2), QStringLiteral("Россия"));
    EXPECT_EQ(GetPerListName(3), QStringLiteral("VIP"));
    EXPECT_EQ(GetParListName(3), QStringLiteral("Осмотр"));
    EXPECT_EQ(GetParameterName(4), QStringLiteral("Пульс"));
    EXPECT_EQ(GetContractName(5), QStringLiteral("Д-5"));
    // A key without a row gives an empty name, not an error.
    EXPECT_EQ(GetContractName(6), QString());

    Paid(1, 77, 100, 1, QVariant());
    Paid(2, 77, 10, 90, 0.0);
    Paid(3, 77, 5000, 1, 12.0); // paid by an organisation: not the client's own
    Paid(4, 78, 1, 1, QVariant());
    // 100 at rate 1 and 10 at rate 90 make 1000. The 5000 of organisation 12 and the payment of
    // client 78 are left out, and a client without payments gets 0.
    EXPECT_DOUBLE_EQ(GetClientDebitSum(77), 1000);
    EXPECT_DOUBLE_EQ(GetClientDebitSum(79), 0);
}

// One query object is passed to every search, so each call must replace the statement and result
// of the one before.
TEST_P(LookupsTest, NamesakesIgnoreCaseInCyrillic)
{
    Person(1, "Иванов", "Иван", QStringLiteral("Петрович"));
    Person(2, "ИВАНОВ", "иван", QStringLiteral("ПЕТРОВИЧ"));
    Person(3, "Иванов", "Иван", QVariant()); // no patronymic
    Person(4, "Иванова", "Ирина", QStringLiteral("Петровна"));
    Person(5, "Ёлкин", "Фёдор", QVariant());
    TQuery query(Db());
    EXPECT_EQ(CountSamePersons(query, QStringLiteral("иванов"), QStringLiteral("ИВАН"),
                               QStringLiteral("петрович")),
              2);
    EXPECT_TRUE(query.Active()) << "left open for the caller to show";
    // The result offers more than the compared names, so that a caller can show the persons found.
    EXPECT_TRUE(query.HasField(QStringLiteral("PER_PHONE1")));
    EXPECT_EQ(CountSamePersons(query, QStringLiteral("Иванов"), QStringLiteral("Иван"), QString()),
              1)
        << "a client without patronymic finds his namesake without one";
    EXPECT_EQ(CountSamePersons(query, QStringLiteral("ёлкин"), QStringLiteral("фёдор"), QString()),
              1);
    // Persons 1, 2 and 3 match; \"Иванова\" does not, because the whole surname is compared and
    // not its beginning.
    EXPECT_EQ(CountSameSurname(query, QStringLiteral("иВаНоВ")), 3);
    // The quote is treated as part of the name, so the text matches nobody and does not change the
    // condition.
    EXPECT_EQ(CountSameSurname(query, QStringLiteral("Иванов' or '1'='1")), 0);
}

// Calc turns a client's paid total into a price factor: a band of 5 percent gives 0.95. The
// preferences row names list 40, to which the three bands belong.
TEST_P(LookupsTest, DiscountBandsByThePaidSum)
{
    Insert(QStringLiteral("PREFERENCES"),
           {{QStringLiteral("PRE_NO"), 100.0}, {QStringLiteral("PRE_DIS_PLI_NO"), 40.0}});
    Band(1, "1", 0, 10000, 0, "%");
    Band(2, "2", 10000, 50000, 5, "%");
    Band(3, "3", 50000, 1e9, 10, "%");
    struct Case
    {
        double paid; // 0: no payments at all
        double expected;
    };
    // The lower limit belongs to a band and the upper does not: 9999.99 still gives 1, while 10000
    // gives 0.95. A total of 1e9 lies past the last band, and -1 reports that none fits.
    const Case cases[] = {
        {0, 1}, {9999.99, 1}, {10000, 0.95}, {49999.99, 0.95}, {50000, 0.9}, {1e9, -1}, {2e9, -1},
    };
    TAccumDiscount discount(Db());
    double client = 500;
    for (const Case& c : cases) {
        // Each case has a client of its own, from 501 on, so payments do not add up across cases.
        // The first gets no payment row and falls into the band that starts at 0.
        ++client;
        if (c.paid != 0)
            Paid(client, client, c.paid, 1, QVariant());
        EXPECT_DOUBLE_EQ(discount.Calc(client), c.expected) << c.paid;
    }
    // The bands are read once; a new scale is seen after they are closed.
    ExecSqlText(
        QStringLiteral("update PARVALS set PRV_CODE = 'K', PRV_VALNUM = 0.9 where PRV_NO = 1"));
    // Client 999 has paid nothing and falls into band 1. The object still answers from the scale
    // read earlier, whereas the free function below sees the changed one.
    EXPECT_DOUBLE_EQ(discount.Calc(999), 1);
    EXPECT_DOUBLE_EQ(CalcAccumDiscount(999), 0.9) << "a band without \"%\" gives its figure";
    // Closing the bands makes the next Calc read them again, so both ways now agree on 0.9.
    discount.CloseBands();
    EXPECT_DOUBLE_EQ(discount.Calc(999), 0.9);
}

// ExecQueryTrans adapts to its caller: with no transaction open it runs and commits its own,
// otherwise it leaves the caller's open, whether the statement succeeds or fails.
TEST_P(LookupsTest, ExecQueryTransCommitsOrReportsAndUndoesItsOwnWork)
{
    TScriptedDialogs dialogs;
    TQuery insert(Db());
    insert.SetSql(QStringLiteral("insert into COUNTRY (CTRY_NO, CTRY_NAME) values (:No, :Name)"));
    insert.SetParam(QStringLiteral("No"), 1);
    insert.SetParam(QStringLiteral("Name"), QStringLiteral("Армения"));
    EXPECT_TRUE(ExecQueryTrans(insert));
    EXPECT_FALSE(Db()->InTransaction());
    EXPECT_EQ(GetCountryName(1), QStringLiteral("Армения"));

    // A failure inside the caller's transaction undoes that statement alone.
    Db()->StartTransaction();
    // Only the number is set anew; the name stays bound from above, which is why country 2 is also
    // called Армения.
    insert.SetParam(QStringLiteral("No"), 2);
    EXPECT_TRUE(ExecQueryTrans(insert));
    insert.SetParam(QStringLiteral("No"), 1); // key taken
    EXPECT_FALSE(ExecQueryTrans(insert));
    // The failure must not end the caller's transaction, or the insert of key 2 would be lost
    // before the commit.
    EXPECT_TRUE(Db()->InTransaction());
    Db()->Commit();
    EXPECT_EQ(GetCountryName(2), QStringLiteral("Армения"));
    // One message for three calls: the successful ones are silent and the failure is reported
    // once.
    EXPECT_EQ(dialogs.ShownTexts(), QStringList{GetMes(730)});
}

// No scripted pickers are installed, so the request reaches the real selection form, and only the
// running of that dialog is scripted.
TEST_P(LookupsTest, PayMethodPickerOfCoreServesByDefault)
{
    CreateTables(*Db(), {QStringLiteral("PAYMETHODS")});
    for (auto [no, name] : {std::pair{120.0, "Наличный расчет"}, std::pair{122.0, "Безналичный"}})
        Insert(QStringLiteral("PAYMETHODS"),
               {{QStringLiteral("PMT_NO"), no},
                {QStringLiteral("PMT_NAME"), QString::fromUtf8(name)}});
    TScriptedModalRunner runner;
    QLineEdit name(QStringLiteral("было"));
    // Plays the user who moves to the second row and accepts. The form's type is checked first,
    // and the pointer is used only if it fits, so a wrong dialog fails the test without a crash.
    runner.Queue([](QDialog* d) {
        auto* picker = qobject_cast<TPmtSelForm*>(d);
        EXPECT_NE(picker, nullptr);
        if (picker)
            picker->TabQuery().Locate(QStringLiteral("PMT_NO"), 122);
        // The cast gives the function the plain int that a dialog's result is.
        return int(QDialog::Accepted);
    });
    EXPECT_EQ(PickPayMethod(&name), 122);
    EXPECT_EQ(name.text(), QStringLiteral("Безналичный"));
    // A rejected dialog returns 0 and keeps the name chosen before, as with the other value
    // pickers.
    runner.QueueResult(QDialog::Rejected);
    EXPECT_EQ(PickPayMethod(&name), 0);
    EXPECT_EQ(name.text(), QStringLiteral("Безналичный"));
}

// Covers only the tests built on LookupsTest; the picker and short name tests above are plain ones
// and need no database.
KV_INSTANTIATE_ENGINES(LookupsTest);

} // namespace
