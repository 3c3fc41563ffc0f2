// The lookups of the library data module on a fixture, the picker wrappers with a fake picker and
// with the plain list, and the x-ray database's client name.

#include "LibFixture.h"

#include "core/lib/LibPickers.h"
#include "core/lib/Pickers.h"
#include "core/shell/UserRights.h"
#include "core/ui/Dialogs.h"
#include "core/ui/ModalRunner.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>

#include <functional>

namespace {

// Keys are double because the lookups take and return them so. Whole numbers of this size are
// exact in a double, which is why the tests can compare them with EXPECT_EQ and no tolerance.
constexpr double Client = 1000;
constexpr double Doctor = 1001;
constexpr double OnlyLast = 1002;
constexpr double Org = 200;
constexpr double Service = 500;
constexpr double Tariff1 = 401;
constexpr double Tariff2 = 402;

// One set of rows shared by the tests below. Some rows are stored against the expected order, so a
// lookup that merely takes the first stored row fails. Lists are compared whole, so another staff
// member, another client of Org or a country added here would break the picker tests.
class LibLookups : public TLibDbTest
{
protected:
    void SetUp() override
    {
        TLibDbTest::SetUp();
        InsertRow("ORGANIZATIONS", {{"ORG_NO", Org},
                                    {"ORG_NAME", "ООО «Ромашка»"},
                                    {"ORG_CODE", "ROM"},
                                    {"ORG_ADDRESS1", "ул. Садовая, 5"},
                                    {"ORG_ADDRESS2", "офис 3"},
                                    {"ORG_ZIP", "101000"},
                                    {"ORG_CITY", "Москва"},
                                    {"ORG_COUNTRY", "Россия"}});
        // Phones 2 and 3 stay unset, so the phone lookup has a gap to deal with. PER_ORG_NO makes
        // this the one client that the list limited to Org may show.
        InsertRow("PERSONS", {{"PER_NO", Client},
                              {"PER_FULL_NAME", "Иванов Иван Иванович"},
                              {"PER_LAS_NAME", "Иванов"},
                              {"PER_FIR_NAME", "Иван"},
                              {"PER_SEC_NAME", "Иванович"},
                              {"PER_ADDRESS1", "ул. Ленина, 1"},
                              {"PER_ADDRESS2", "кв. 2"},
                              {"PER_ZIP", "190000"},
                              {"PER_CITY", "Санкт-Петербург"},
                              {"PER_COUNTRY", "Россия"},
                              {"PER_PHONE1", "111"},
                              {"PER_PHONE4", "444"},
                              {"PER_CAB_NO", 700},
                              {"PER_NO_MED_MAP", "К-17"},
                              {"PER_CLIENT", "Пациент"},
                              {"PER_ORG_NO", Org}});
        // Staff but not a client, and without a second name: the specialists' list shows this
        // person, and the initials end after one letter.
        InsertRow("PERSONS", {{"PER_NO", Doctor},
                              {"PER_FULL_NAME", "Петров Пётр"},
                              {"PER_LAS_NAME", "Петров"},
                              {"PER_FIR_NAME", "Пётр"},
                              {"PER_STAFF", "Персонал"}});
        // A client with neither a first name nor an organisation: the initials are the bare last
        // name, and the list limited to Org must leave this person out.
        InsertRow("PERSONS", {{"PER_NO", OnlyLast},
                              {"PER_FULL_NAME", "Сидоров"},
                              {"PER_LAS_NAME", "Сидоров"},
                              {"PER_CLIENT", "Пациент"}});
        InsertRow("CABINETS", {{"CAB_NO", 700}, {"CAB_NAME", "Кабинет 5"}, {"CAB_CODE", "105"}});
        InsertRow("CABINETS", {{"CAB_NO", 701}, {"CAB_NAME", "Кабинет 6"}, {"CAB_CODE", "106"}});
        InsertRow("TARIFFS", {{"TRF_NO", Tariff1}, {"TRF_NAME", "Основной"}, {"TRF_CODE", "T1"}});
        InsertRow("TARIFFS", {{"TRF_NO", Tariff2}, {"TRF_NAME", "ДМС"}, {"TRF_CODE", "T2"}});
        InsertRow("CURRENCY", {{"CURRENCY_NO", 102},
                               {"CUR_DENOTE", "EUR"},
                               {"CUR_NAME", "Евро"},
                               {"CUR_RATE_USD", 1.1}});
        InsertRow("JOBS", {{"JOB_NO", Service}, {"JOB_NAME", "Осмотр"}, {"JOB_DENOTE", "A01"}});
        // The service has two prices, and the one under the larger tariff key is stored first with
        // the smaller JPR_NO. A lookup without a tariff must still answer with the other row.
        InsertRow("JOBPRICES", {{"JPR_NO", 1},
                                {"JPR_JOB_NO", Service},
                                {"JPR_TRF_NO", Tariff2},
                                {"JPR_COST", 900},
                                {"JPR_CURRENCY_NO", 100}});
        InsertRow("JOBPRICES", {{"JPR_NO", 2},
                                {"JPR_JOB_NO", Service},
                                {"JPR_TRF_NO", Tariff1},
                                {"JPR_COST", 50},
                                {"JPR_CURRENCY_NO", 102}});
        InsertRow("OBJECTS",
                  {{"OBJ_NO", 2000}, {"OBJ_CODE", "ИМ"}, {"OBJ_NAME", "Импланты"}});
        // The child points to its parent through OBJ_OBJ_NO; the parent row above leaves that
        // column unset.
        InsertRow(
            "OBJECTS",
            {{"OBJ_NO", 2001}, {"OBJ_OBJ_NO", 2000}, {"OBJ_CODE", "И1"}, {"OBJ_NAME", "Имплант 1"}});
        // Two receptions of the doctor on one day, the later one stored first.
        const QDate day(2024, 3, 5);
        InsertRow("RECEPTIONS", {{"RCP_NO", 1},
                                 {"RCP_DOC_NO", Doctor},
                                 {"RCP_CAB_NO", 701},
                                 {"RCP_STA", QDateTime(day, QTime(14, 0))}});
        InsertRow("RECEPTIONS", {{"RCP_NO", 2},
                                 {"RCP_DOC_NO", Doctor},
                                 {"RCP_CAB_NO", 700},
                                 {"RCP_STA", QDateTime(day, QTime(9, 0))}});
        // The patient's name stored in the visit differs from PER_FULL_NAME, so the test can tell
        // which of the two GetVisPat returns.
        InsertRow("VISITS", {{"VIS_NO", 800},
                             {"VIS_PAT_NO", Client},
                             {"VIS_PAT_NAME", "Иванов И.И."},
                             {"VIS_DOC_NO", Doctor},
                             {"VIS_ORD_NO", 1234},
                             {"VIS_VTY_NO", 100}});
    }
};

TEST_P(LibLookups, PersonLookupsFillControlsAndOuts)
{
    QLineEdit address, city;
    QLabel phone1, phone2, phone3, phone4;
    QString name;
    // Starts at a value no cabinet has, so the 700 below can only come from the call.
    double cab = -1;
    Lib->GetPerAddress(&address, &city, name, cab, Client);
    EXPECT_EQ(name, QStringLiteral("Иванов Иван Иванович"));
    // The two address lines are joined by a space; the city control gets postcode, city and
    // country joined the same way.
    EXPECT_EQ(address.text(), QStringLiteral("ул. Ленина, 1 кв. 2"));
    EXPECT_EQ(city.text(), QStringLiteral("190000 Санкт-Петербург Россия"));
    EXPECT_EQ(cab, 700);
    Lib->GetPerPhones(&phone1, &phone2, &phone3, &phone4, name, Client);
    EXPECT_EQ(phone1.text(), QStringLiteral("111"));
    EXPECT_EQ(phone2.text(), QString());
    EXPECT_EQ(phone4.text(), QStringLiteral("444"));
    QString card;
    Lib->GetPerMedCard(card, Client);
    EXPECT_EQ(card, QStringLiteral("К-17"));

    // A missing key empties what it fills, also what an earlier call left.
    Lib->GetPerAddress(&address, &city, name, cab, 9999);
    EXPECT_EQ(name, QString());
    EXPECT_EQ(address.text(), QString());
    EXPECT_EQ(city.text(), QString());
    EXPECT_EQ(cab, 0);
}

TEST_P(LibLookups, InitialsOfFullAndPartialNames)
{
    // Each part after the last name adds a space, its first letter and a dot. A missing part adds
    // nothing, so no stray dot or space remains, and an unknown key gives an empty string.
    const std::pair<double, const char*> cases[] = {
        {Client, "Иванов И. И."}, {Doctor, "Петров П."}, {OnlyLast, "Сидоров"}, {9999, ""}};
    for (const auto& [key, expected] : cases)
        EXPECT_EQ(Lib->GetPerInitials(key), QString::fromUtf8(expected)) << key;
}

TEST_P(LibLookups, LookupsByKeyAndByCodeAndTheirMissingKeys)
{
    QLineEdit code, address, city;
    QString name, text, tariffCode;
    double key = -1;

    Lib->GetOrgByNo(&code, &address, name, &city, Org);
    EXPECT_EQ(code.text(), QStringLiteral("ROM"));
    EXPECT_EQ(name, QStringLiteral("ООО «Ромашка»"));
    EXPECT_EQ(address.text(), QStringLiteral("ул. Садовая, 5 офис 3"));
    Lib->GetOrgByCode(QStringLiteral("ROM"), key, text, &city, &address);
    EXPECT_EQ(key, Org);
    EXPECT_EQ(city.text(), QStringLiteral("101000 Москва Россия"));
    // The variables and controls still hold the data of "ROM" here, so this shows that an unknown
    // code clears them and not just that it fills nothing.
    Lib->GetOrgByCode(QStringLiteral("НЕТ"), key, text, &city, &address);
    EXPECT_EQ(key, 0);
    EXPECT_EQ(text, QString());
    EXPECT_EQ(city.text(), QString());

    Lib->GetCabByNo(&code, name, 701);
    EXPECT_EQ(code.text(), QStringLiteral("106"));
    EXPECT_EQ(name, QStringLiteral("Кабинет 6"));
    Lib->GetTrfByNo(tariffCode, name, Tariff2);
    EXPECT_EQ(tariffCode, QStringLiteral("T2"));
    EXPECT_EQ(name, QStringLiteral("ДМС"));
    QLabel curName, curDenote;
    // The function result is the rate, CUR_RATE_USD, while the name and the denotation go to the
    // labels. For an unknown currency the rate is 0 and the label is emptied.
    EXPECT_DOUBLE_EQ(Lib->GetCurByNo(&curName, &curDenote, 102), 1.1);
    EXPECT_EQ(curDenote.text(), QStringLiteral("EUR"));
    EXPECT_EQ(Lib->GetCurByNo(&curName, &curDenote, 999), 0);
    EXPECT_EQ(curName.text(), QString());

    Lib->GetJobByCode(QStringLiteral("A01"), key, name);
    EXPECT_EQ(key, Service);
    EXPECT_EQ(name, QStringLiteral("Осмотр"));
    Lib->GetObjByCode(QStringLiteral("И1"), key, name);
    EXPECT_EQ(key, 2001);
    // 2001 lies under 2000. An object without a parent and the key 0 both give 0, so a caller
    // cannot tell these cases apart by the result.
    EXPECT_EQ(Lib->GetObjParent(2001), 2000);
    EXPECT_EQ(Lib->GetObjParent(2000), 0);
    EXPECT_EQ(Lib->GetObjParent(0), 0);

    double doc = 0, ord = 0;
    // The patient's key is the result; name, doctor and order number come back through the
    // arguments.
    EXPECT_EQ(Lib->GetVisPat(name, doc, ord, 800), Client);
    EXPECT_EQ(name, QStringLiteral("Иванов И.И."));
    EXPECT_EQ(doc, Doctor);
    EXPECT_EQ(ord, 1234);
    // No such visit: the name and doctor left by the previous call must be reset too.
    EXPECT_EQ(Lib->GetVisPat(name, doc, ord, 801), 0);
    EXPECT_EQ(name, QString());
    EXPECT_EQ(doc, 0);
}

TEST_P(LibLookups, GetDocCabTakesTheDaysFirstReception)
{
    // The 9:00 reception in cabinet 700 has RCP_NO 2 and the 14:00 one in 701 has RCP_NO 1, so an
    // answer by key or by storage order would be 701.
    EXPECT_EQ(Lib->GetDocCab(Doctor, QDate(2024, 3, 5)), 700);
    // 0 stands both for a day without receptions and, in the next line, for a person who has none.
    EXPECT_EQ(Lib->GetDocCab(Doctor, QDate(2024, 3, 6)), 0);
    EXPECT_EQ(Lib->GetDocCab(Client, QDate(2024, 3, 5)), 0);
}

TEST_P(LibLookups, PricesByCodeAndByKey)
{
    double key = 0, rate = 0, price = 0;
    QString name;
    // Tariff 0: the first price row of the service in any tariff.
    Lib->GetJobPrcByCode(QStringLiteral("A01"), key, name, rate, price, 0);
    EXPECT_EQ(key, Service);
    // This is the row with JPR_NO 2, tariff 401, although the 900 row was stored earlier: "first"
    // is not the order of insertion. The rate belongs to the same row, 1.1 for currency 102.
    EXPECT_EQ(price, 50);
    EXPECT_DOUBLE_EQ(rate, 1.1);
    Lib->GetJobPrcByCode(QStringLiteral("A01"), key, name, rate, price, Tariff2);
    EXPECT_EQ(price, 900);
    // The 900 price is in currency 100, whose rate is 1.
    EXPECT_EQ(rate, 1);

    // The result is the key of the price's currency, here 102, not the price itself. Without a
    // price in the tariff the result is 0 and both outs are zeroed, so the 50 of the call before
    // does not survive.
    EXPECT_EQ(Lib->GetJobPrcByNo(price, rate, Service, Tariff1), 102);
    EXPECT_EQ(price, 50);
    EXPECT_EQ(Lib->GetJobPrcByNo(price, rate, Service, 999), 0);
    EXPECT_EQ(price, 0);
    EXPECT_EQ(rate, 0);
}

TEST_P(LibLookups, BalanceAndDuplicateQueries)
{
    // PSA_ORG_NO 0 marks the row as the client's own money, the same as the null in the next row.
    InsertRow("PATSALDO", {{"PSA_NO", 1},
                           {"PSA_PER_NO", Client},
                           {"PSA_SUM_DEB", 1000},
                           {"PSA_CUR_RATE_DEB", 1},
                           {"PSA_SUM_KRE", 0},
                           {"PSA_CUR_RATE_KRE", 1},
                           {"PSA_USD_RATE", 100},
                           {"PSA_ORG_NO", 0}});
    // PSA_ORG_NO is left out and so is null. If the query tested only for 0, this credit of 300
    // would be lost and the balance would be 1000.
    InsertRow("PATSALDO", {{"PSA_NO", 2},
                           {"PSA_PER_NO", Client},
                           {"PSA_SUM_DEB", 0},
                           {"PSA_CUR_RATE_DEB", 1},
                           {"PSA_SUM_KRE", 300},
                           {"PSA_CUR_RATE_KRE", 1},
                           {"PSA_USD_RATE", 100}});
    // This row belongs to an organisation and must stay out of the client's own balance; with it
    // the sum would be 1200.
    InsertRow("PATSALDO", {{"PSA_NO", 3},
                           {"PSA_PER_NO", Client},
                           {"PSA_SUM_DEB", 500},
                           {"PSA_CUR_RATE_DEB", 1},
                           {"PSA_SUM_KRE", 0},
                           {"PSA_CUR_RATE_KRE", 1},
                           {"PSA_USD_RATE", 100},
                           {"PSA_ORG_NO", Org}});
    TQuery& nal = Lib->PsaNalQuery();
    nal.SetParam(QStringLiteral("PerNo"), Client);
    nal.Open();
    // Rows 1 and 2 give 1000 - 300 = 700, and with PSA_USD_RATE 100 that is 7 in the other
    // currency.
    EXPECT_EQ(nal.FieldByName(QStringLiteral("SUM_SALDO_RUB")).AsFloat(), 700);
    EXPECT_EQ(nal.FieldByName(QStringLiteral("SUM_SALDO_USD")).AsFloat(), 7);
    nal.Close();
    // These two write the balances into PERSONS, so they are executed and not opened, and the
    // result is read back with separate selects.
    Lib->PerNalQuery().ExecSql();
    Lib->PerBnlQuery().ExecSql();
    EXPECT_EQ(SelectFloat(QStringLiteral("select PER_SALDO_RUB from PERSONS where PER_NO = 1000")),
              700);
    // Despite the column's name this is not a converted amount: it holds the organisation balance,
    // row 3's 500, not divided by its PSA_USD_RATE of 100.
    EXPECT_EQ(SelectFloat(QStringLiteral("select PER_SALDO_USD from PERSONS where PER_NO = 1000")),
              500);

    // Duplicates are found without regard to case, Cyrillic included.
    TQuery& dup = Lib->ExistPerQuery();
    dup.SetParam(QStringLiteral("APerLasName"), QStringLiteral("ИВАНОВ"));
    dup.SetParam(QStringLiteral("APerFirName"), QStringLiteral("ИВАН"));
    dup.SetParam(QStringLiteral("APerSecName"), QStringLiteral("ИВАНОВИЧ"));
    dup.Open();
    ASSERT_FALSE(dup.IsEmpty());
    EXPECT_EQ(dup.FieldByName(QStringLiteral("PER_NO")).AsFloat(), Client);
    dup.Close();
}

// --- pickers
// ---------------------------------------------------------------------------------------

class TFakePicker : public IPicker
{
public:
    // Answers at once without a window; an empty answer plays the user's cancel. The seen pointer
    // is not owned and has to outlive the picker, because Execute writes through it.
    explicit TFakePicker(std::optional<TPickResult> answer, TPickRequest* seen = nullptr)
        : FAnswer(std::move(answer)), FSeen(seen)
    {}
    bool Execute(const TPickRequest& request, TPickResult& result) override
    {
        // Recorded before the answer is looked at, so a cancelled call leaves its request too.
        if (FSeen)
            *FSeen = request;
        // On cancel the result is left as the caller passed it.
        if (!FAnswer)
            return false;
        result = *FAnswer;
        return true;
    }

private:
    std::optional<TPickResult> FAnswer;
    TPickRequest* FSeen;
};

// Installs a picker factory for the length of a scope. RegisterPicker returns the factory it
// replaces, and the destructor puts that one back. Without this a later test would get a fake, in
// some cases one whose factory refers to local variables that are gone, and the tests of the plain
// list would never reach it. Several scopes in one test unwind in reverse order, as locals do.
struct TPickerScope
{
    TPickerKind Kind;
    TPickerFactory Previous;
    TPickerScope(TPickerKind kind, TPickerFactory factory)
        : Kind(kind), Previous(RegisterPicker(kind, std::move(factory)))
    {}
    ~TPickerScope() { RegisterPicker(Kind, Previous); }
};

TEST_P(LibLookups, PickerWrappersReturnTheKeyOrLeaveTheControlOnCancel)
{
    TPickRequest seen;
    std::optional<TPickResult> answer =
        TPickResult{Client, QStringLiteral("Иванов Иван Иванович"), {}, {}};
    // The factory holds answer by reference and copies it each time a picker is made, so changing
    // the variable changes what the next call gets. Both locals are declared before the scope and
    // therefore outlive it.
    TPickerScope scope(TPickerKind::Pat,
                       [&] { return std::make_unique<TFakePicker>(answer, &seen); });

    QLineEdit edit(QStringLiteral("прежний"));
    EXPECT_EQ(Lib->SelectPat(&edit, Org), Client);
    EXPECT_EQ(edit.text(), QStringLiteral("Иванов Иван Иванович"));
    // The organisation passed to SelectPat has to reach the picker, or the window would offer
    // clients of all organisations.
    EXPECT_EQ(seen.OrgNo, Org);

    // From here on the registered picker cancels: the wrapper returns 0 and must not touch the
    // text.
    answer.reset();
    edit.setText(QStringLiteral("прежний"));
    EXPECT_EQ(Lib->SelectPat(&edit), 0);
    EXPECT_EQ(edit.text(), QStringLiteral("прежний"));

    // Country: name and code; the data-aware form reports the text as typed.
    TPickerScope country(TPickerKind::Country, [] {
        return std::make_unique<TFakePicker>(
            TPickResult{7, QStringLiteral("Россия"), QStringLiteral("RU"), {}});
    });
    QLineEdit name;
    QLabel code;
    // QLineEdit emits textEdited for the user's typing but not for setText, so the single signal
    // counted below shows that SelectCountryDB reports the change itself. A form that listens to
    // this signal would otherwise miss the choice.
    QSignalSpy typed(&name, &QLineEdit::textEdited);
    EXPECT_EQ(Lib->SelectCountryDB(&name, &code), 7);
    EXPECT_EQ(name.text(), QStringLiteral("Россия"));
    EXPECT_EQ(code.text(), QStringLiteral("RU"));
    EXPECT_EQ(typed.count(), 1);
}

TEST_P(LibLookups, RoutinesAskingTheSharedPickersOpenTheRegisteredWindow)
{
    // A subsystem registers its specialist or organisation window once; routines that ask the
    // shared pickers by field name get the same window's choice.
    std::optional<TPickResult> answer = TPickResult{Client, QStringLiteral("Петров П.П."), {}, {}};
    // The factory reads answer at each call, which lets the end of the test turn the same
    // registration into a cancel.
    TPickerScope doc(TPickerKind::Doc, [&] { return std::make_unique<TFakePicker>(answer); });
    TLibPickResult r = LibPickers().Pick({TLibPicker::Doc});
    ASSERT_TRUE(r.Ok);
    // The picked key and text come back under the field names of the kind: PER_NO and
    // PER_FULL_NAME here, ORG_NO and ORG_NAME for an organisation. The key is a client's, so the
    // window's choice is passed on without checking that it is a staff member.
    EXPECT_EQ(r.Number(QStringLiteral("PER_NO")), Client);
    EXPECT_EQ(r.Text(QStringLiteral("PER_FULL_NAME")), QStringLiteral("Петров П.П."));

    TPickerScope org(TPickerKind::Org, [] {
        return std::make_unique<TFakePicker>(TPickResult{Org, QStringLiteral("Страховая"), {}, {}});
    });
    r = LibPickers().Pick({TLibPicker::Org});
    ASSERT_TRUE(r.Ok);
    EXPECT_EQ(r.Number(QStringLiteral("ORG_NO")), Org);
    EXPECT_EQ(r.Text(QStringLiteral("ORG_NAME")), QStringLiteral("Страховая"));

    answer.reset(); // cancelled
    EXPECT_FALSE(LibPickers().Pick({TLibPicker::Doc}).Ok);
}

TEST_P(LibLookups, PlainPickerListsTheKindsRowsAndDisablesOkWhenEmpty)
{
    TScriptedModalRunner runner;
    QStringList listed;
    bool okEnabled = false;
    // Plays the user in the queued dialog: notes column 1 of each row, then presses OK if it is
    // enabled. It returns 2 in either case, so it is the click on OK that makes the choice, not
    // the returned number.
    const auto chooseFirst = [&](QDialog* d) {
        auto* grid = d->findChild<QTableView*>();
        // The lambda serves three dialogs, and each must report its own rows only.
        listed.clear();
        for (int r = 0; r < grid->model()->rowCount(); ++r)
            listed << grid->model()->index(r, 1).data().toString();
        auto* ok = d->findChild<QPushButton*>(QStringLiteral("OKBtn"));
        okEnabled = ok->isEnabled();
        if (okEnabled)
            ok->click();
        return 2;
    };

    // Clients of one organisation only.
    runner.Queue(chooseFirst);
    QLineEdit edit;
    // OnlyLast is a client as well but has no organisation, so one row remains.
    EXPECT_EQ(Lib->SelectPat(&edit, Org), Client);
    EXPECT_EQ(listed, QStringList{QStringLiteral("Иванов Иван Иванович")});
    EXPECT_EQ(edit.text(), QStringLiteral("Иванов Иван Иванович"));

    // Specialists are the staff.
    runner.Queue(chooseFirst);
    EXPECT_EQ(Lib->SelectDoc(&edit), Doctor);
    EXPECT_EQ(listed, QStringList{QStringLiteral("Петров Пётр")});

    // No country at all: OK is disabled, nothing is chosen.
    runner.Queue(chooseFirst);
    edit.setText(QStringLiteral("прежний"));
    // The code label may be null.
    EXPECT_EQ(Lib->SelectCountry(&edit, nullptr), 0);
    EXPECT_FALSE(okEnabled);
    EXPECT_EQ(edit.text(), QStringLiteral("прежний"));
    // The names come in the order of the calls, and each kind has a window name of its own.
    EXPECT_EQ(runner.ShownNames(),
              (QStringList{QStringLiteral("PatSelForm"), QStringLiteral("DocSelForm"),
                           QStringLiteral("CountrySelForm")}));
}

TEST_P(LibLookups, PlainPickerHidesPaymentMethod121WithoutTheRight)
{
    InsertRow("ORGANIZATIONS", {{"ORG_NO", 201}, {"ORG_NAME", "Скрытая"}, {"ORG_PMT_NO", 121}});
    TScriptedModalRunner runner;
    int rows = -1;
    // Counts the rows and leaves without pressing OK; only the length of the list matters here.
    const auto count = [&](QDialog* d) {
        rows = d->findChild<QTableView*>()->model()->rowCount();
        return 2;
    };
    runner.Queue(count);
    QLineEdit edit;
    Lib->SelectOrg(&edit);
    // The baseline is counted, not written as a number, so organisations that the schema or the
    // fixture adds do not affect the test. No checker has been set at this point, which counts as
    // not having the right.
    const int withoutRight = rows;
    SetUserFunctionChecker([](int right) { return right == 100000; });
    runner.Queue(count);
    Lib->SelectOrg(&edit);
    // The checker stays in force until it is replaced, so it is removed before other tests run.
    SetUserFunctionChecker(nullptr);
    EXPECT_EQ(rows, withoutRight + 1);
}

// --- the x-ray database ------------------------------------------------------------------------

TEST_P(LibLookups, RvgNameBindsTheKeyAndTakesOnlyNamesOfTheCatalogue)
{
    const TDialect& d = Db()->Dialect();
    // The columns are all text, the key and the birth date too, so the date is shown just as it is
    // stored.
    Db()->Exec(QStringLiteral(
                   "CREATE TABLE RVGPATS (PID %1, LNAME %1, FNAME %1, SNAME %1, BDATE %1, ADDR %1)")
                   .arg(d.TextType(60)));
    ExecSqlText(QStringLiteral("insert into RVGPATS values ('17', 'Иванов', 'Иван', 'Иванович', "
                               "'17.05.1980', 'Москва')"));
    ExecSqlText(
        QStringLiteral("insert into RVGPATS values ('18', 'Петров', 'Пётр', null, null, null)"));
    TRvgLink link{QStringLiteral("RVGPATS"), QStringLiteral("PID"),   QStringLiteral("LNAME"),
                  QStringLiteral("FNAME"),   QStringLiteral("SNAME"), QStringLiteral("BDATE"),
                  QStringLiteral("ADDR")};
    // Name parts are joined by spaces; the birth date and the address each follow after a comma.
    EXPECT_EQ(RvgClientName(*Db(), link, QStringLiteral("17")),
              QStringLiteral("Иванов Иван Иванович, 17.05.1980, Москва"));
    // A key that would end the quoted text finds nobody.
    EXPECT_EQ(RvgClientName(*Db(), link, QStringLiteral("17' or '1'='1")), QString());

    TRvgLink noBirth = link;
    // With this name the birth date drops out together with its comma, while the rest of the
    // answer stays.
    noBirth.BirName = QStringLiteral("date");
    EXPECT_EQ(RvgClientName(*Db(), noBirth, QStringLiteral("17")),
              QStringLiteral("Иванов Иван Иванович, Москва"));

    // Names that are not identifiers of that database are never put into the statement.
    const std::function<void(TRvgLink&)> bad[] = {
        [](TRvgLink& l) { l.Table = QStringLiteral("RVGPATS; drop table PERSONS"); },
        [](TRvgLink& l) { l.Table = QStringLiteral("NOSUCHTABLE"); },
        [](TRvgLink& l) { l.Key = QStringLiteral("PID) or (1=1"); },
        [](TRvgLink& l) { l.LasName = QStringLiteral("NOSUCHCOLUMN"); },
    };
    // Each change spoils one name in a fresh copy of a working link, and key 17 exists, so an
    // empty answer can only be due to that name. Table, key and last name are required: a bad one
    // gives no name at all.
    for (const auto& change : bad) {
        TRvgLink l = link;
        change(l);
        EXPECT_EQ(RvgClientName(*Db(), l, QStringLiteral("17")), QString())
            << l.Table.toStdString();
    }
    // An optional column that does not exist is left out.
    TRvgLink noAddr = link;
    noAddr.AddName = QStringLiteral("NOSUCH");
    // Person 18 also has no second name and no birth date; nulls leave neither extra spaces nor
    // commas behind.
    EXPECT_EQ(RvgClientName(*Db(), noAddr, QStringLiteral("18")), QStringLiteral("Петров Пётр"));
    // The table named in the spoiled link above is still there, so that text did not run as a
    // statement.
    EXPECT_TRUE(Db()->TableExists(QStringLiteral("PERSONS")));
}

KV_INSTANTIATE_ENGINES(LibLookups);

} // namespace
