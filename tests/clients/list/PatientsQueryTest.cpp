// The clients list statement: every search mode, option and filter run against a small set of
// persons on both engines, with the values bound and the patterns escaped.
#include "PatientsFixture.h"

#include "clients/list/PatSel.h"
#include "clients/list/PatientsData.h"
#include "clients/list/PatientsQuery.h"
#include "schema/ProgramIndexes.h"

#include <algorithm>
#include <functional>

namespace {

using M = TPatSearchMode;

// One row of the table test below. Set changes a freshly built state, so a row names just the
// fields it departs from the defaults in, and rows cannot affect each other.
struct TCase
{
    const char* Name;
    std::function<void(TPatListState&)> Set;
    // Compared with the sorted result with duplicates kept, so a person whom a join lists twice
    // fails the row. The order of the list itself is checked in a separate test.
    QList<int> Expected; // sorted by PER_NO
    // The empty default is checked too: a row without a text here demands that the builder reports
    // nothing.
    const char* Said = ""; // what the list says of a number typed that is not one
};

// Builds the named values for AddPerson and ExecSqlText. Names are read as Latin-1, while a plain
// string given as a value becomes a QString from UTF-8, which is what lets Cyrillic literals stand
// here. A name given twice keeps its last value.
QVariantMap V(std::initializer_list<std::pair<const char*, QVariant>> values)
{
    QVariantMap m;
    for (const auto& [k, v] : values)
        m.insert(QLatin1String(k), v);
    return m;
}

} // namespace

// Each person below exists to fall on one side of some filter, so changing a name, date or amount
// here can alter the expected lists of several rows.
class PatientsQueryTest : public TPatientsTest
{
protected:
    void SetUp() override
    {
        TPatientsTest::SetUp();
        // A fatal assertion in the base SetUp returns from that function alone; without this check
        // the inserts would go on against a fixture that is not ready.
        if (HasFailure())
            return;
        Exec("insert into ORGANIZATIONS (ORG_NO, ORG_NAME) values (1, 'Альфа')");
        Exec("insert into ORGANIZATIONS (ORG_NO, ORG_NAME) values (2, 'Бета')");
        AddPerson(5, "N/A");
        // Person 11 differs in PER_ORG_NO (1) and PER_OWN_ORG_NO (2), so a filter or join that
        // reads the wrong one of the two gives a wrong result. The registration time of 15:45
        // tests that a period ending on that day reaches past midnight.
        AddPerson(11, "ИВАНОВ Иван",
                  V({{"PER_BIRTH", QDate(1980, 3, 15)},
                     {"PER_REG_DATE", QDateTime(QDate(2024, 5, 20), QTime(15, 45))},
                     {"PER_SEX", "М"},
                     {"PER_PHONE1", "+7 495 111-22-33"},
                     {"PER_ADDRESS1", "ул. Ленина 5"},
                     {"PER_ADDRESS2", "Ваня"},
                     {"PER_NO_MED_MAP", "A-100"},
                     {"PER_EMAIL", "ivan@mail.ru"},
                     {"PER_SALDO_RUB", -150.0},
                     {"PER_PMT_NO", 120},
                     {"PER_ORG_NO", 1},
                     {"PER_OWN_ORG_NO", 2},
                     {"PER_STATUS_NO", 5},
                     {"PER_DOC_NO_MAIN", 0}}));
        // Born on 28 December, with person 13 born on 3 January: together they cover a birthday
        // range that runs over the new year.
        AddPerson(12, "ИВАНОВА Мария",
                  V({{"PER_BIRTH", QDate(1990, 12, 28)},
                     {"PER_SEX", "Ж"},
                     {"PER_PHONE2", "8-900-111"},
                     {"PER_SALDO_RUB", 200.0},
                     {"PER_PMT_NO", 120},
                     {"PER_ADG_NO", 4},
                     {"PER_ADS_NO", 9},
                     {"PER_DOC_NO_MAIN", 50}}));
        // The lower-case "иванович" stands in the middle of the name, so "ива" finds this person
        // anywhere in the name but not from its start. The sex is in lower case as well, to test
        // the upper-cased comparison.
        AddPerson(13, "Петров Сергей иванович",
                  V({{"PER_BIRTH", QDate(1985, 1, 3)},
                     {"PER_SEX", "м"},
                     {"PER_NO_MED_MAP", "b-200"},
                     {"PER_SALDO_RUB", 0.0}}));
        // The name holds both LIKE wildcards as plain characters, and the address holds a quote.
        AddPerson(14, "Сидоров_% Олег",
                  V({{"PER_BIRTH", QDate(1970, 3, 20)},
                     {"PER_SALDO_RUB", 50.0},
                     {"PER_DOC_NO_MAIN", 50},
                     {"PER_ADDRESS1", "O'Brien street"}}));
        // Persons 15 and 16 begin with the same letters as 11 and 12 but in other case, which
        // separates the searches with and without regard to case.
        AddPerson(15, "иваненко петр");
        AddPerson(16, "Иванцов Глеб");
        // Payment method 121 keeps this person out of the list until ShowPayMethod121 is set,
        // hence the absence of 17 from the expected lists of the other rows.
        AddPerson(17, "Скрытый Клиент", V({{"PER_PMT_NO", 121}}));
        // Documents: two of one person match "77".
        Exec("insert into SERVICE_CARDS (SCS_NO, SCS_PER_NO, SCS_NUMBER) values (1, 13, '4507 "
             "771234')");
        Exec("insert into SERVICE_CARDS (SCS_NO, SCS_PER_NO, SCS_NUMBER) values (2, 13, 'ПС-77')");
        Exec("insert into SERVICE_CARDS (SCS_NO, SCS_PER_NO, SCS_NUMBER) values (3, 14, '123')");
        // Courses: 11 has three, one of them open; 12 has one closed long ago.
        const auto order = [this](int no, int pat, QDate start, QDate fini) {
            // An invalid finish date is bound as a null QVariant, so ORD_FINI is null for a course
            // still open.
            ExecSqlText(
                QStringLiteral("insert into ORDERS (ORD_NO, ORD_PAT_NO, ORD_STRT, ORD_FINI) "
                               "values (:N, :P, :S, :F)"),
                V({{"N", no},
                   {"P", pat},
                   {"S", start},
                   {"F", fini.isValid() ? QVariant(fini) : QVariant()}}));
        };
        order(501, 11, QDate(2023, 1, 10), QDate(2023, 2, 1));
        order(502, 11, QDate(2023, 6, 10), QDate(2023, 7, 1));
        order(503, 11, QDate(2024, 3, 1), QDate());
        order(504, 12, QDate(2023, 5, 1), QDate(2023, 5, 2));
        // Services are stored at 18:30, so a period compared with midnight of its last day would
        // miss those of that day.
        const auto job = [this](int no, int pat, QDate date) {
            ExecSqlText(QStringLiteral("insert into ORDJOB (OJB_NO, OJB_PAT_NO, OJB_DATE) values "
                                       "(:N, :P, :D)"),
                        V({{"N", no}, {"P", pat}, {"D", QDateTime(date, QTime(18, 30))}}));
        };
        job(1, 11, QDate(2024, 1, 5));
        job(2, 11, QDate(2024, 2, 10));
        job(3, 12, QDate(2024, 2, 29)); // the last day of the period, in the evening
        // Both persons have a visit but of different types: the call list row drops 11 (type 104)
        // and keeps 12 (type 101), so having any visit is not enough to be left out.
        Exec("insert into VISITS (VIS_NO, VIS_PAT_NO, VIS_VTY_NO) values (1, 11, 104)");
        Exec("insert into VISITS (VIS_NO, VIS_PAT_NO, VIS_VTY_NO) values (2, 12, 101)");
        Exec("insert into PERLIS (PIL_PLI_NO, PIL_PER_NO) values (7, 13)");
        Exec("insert into PERLIS (PIL_PLI_NO, PIL_PER_NO) values (7, 14)");
        // Another group with another person, so that a group filter ignoring the number would list
        // 11 as well.
        Exec("insert into PERLIS (PIL_PLI_NO, PIL_PER_NO) values (8, 11)");
    }

    // Runs the built statement as it stands and returns the keys in row order, duplicates
    // included. The order test relies on that order; the table test sorts first.
    QList<int> Run(const TPatListState& state)
    {
        const TPatSql sql = BuildPatientsSql(state, Db()->Engine());
        TQuery q(Db());
        q.SetSql(sql.Text);
        // Text and parameters must come from the same build, as the parameter names in the map are
        // those that the text refers to.
        for (auto it = sql.Params.begin(); it != sql.Params.end(); ++it)
            q.SetParam(it.key(), it.value());
        q.Open();
        return Keys(q);
    }
};

TEST_P(PatientsQueryTest, SearchModesOptionsAndFiltersSelectTheRightPersons)
{
    // Six of the eight persons: 5 needs IncludeSystem and 17 needs ShowPayMethod121.
    const QList<int> everyone = {11, 12, 13, 14, 15, 16};
    const auto search = [](M mode, const char* text) {
        // Mode and text are captured by value because the returned function outlives this call.
        // The text is a pointer, so callers must pass something that lives as long, as the string
        // literals below do.
        return [mode, text](TPatListState& s) {
            s.Mode = mode;
            s.SearchText = QString::fromUtf8(text);
        };
    };
    const std::vector<TCase> cases = {
        {"no search, default filters", [](TPatListState&) {}, everyone},
        {"name prefix, Cyrillic without regard to case", search(M::Name, "ива"), {11, 12, 15, 16}},
        {"name anywhere",
         [](TPatListState& s) {
             // Mode is left at its default here and in the rows below that set only SearchText;
             // that default searches the name.
             s.SearchText = QStringLiteral("ива");
             s.FromWordStart = false;
         },
         {11, 12, 13, 15, 16}},
        {"name prefix with regard to case",
         [](TPatListState& s) {
             // 11 and 12 begin with "ИВА" and 15 with "ива", so just "Иванцов" matches letter for
             // letter.
             s.SearchText = QStringLiteral("Ива");
             s.CaseSensitive = true;
         },
         {16}},
        {"name anywhere with regard to case",
         [](TPatListState& s) {
             // Matches "иванович" of 13 and "иваненко" of 15. The "Иван" of 11 and 16 has a
             // capital letter.
             s.SearchText = QStringLiteral("иван");
             s.CaseSensitive = true;
             s.FromWordStart = false;
         },
         {13, 15}},
        {"LIKE wildcards are searched as typed",
         [](TPatListState& s) {
             // Taken as wildcards, these two characters would match every name that is not empty;
             // escaped, they are found in the name of 14 alone.
             s.SearchText = QStringLiteral("_%");
             s.FromWordStart = false;
         },
         {14}},
        {"a quote is searched as typed", search(M::Address, "o'bri"), {14}},
        {"PIN", search(M::Pin, "12"), {12}},
        {"PIN not a number lists nothing and says so",
         search(M::Pin, "12a"),
         {},
         "\"12a\" не является целым числом."},
        {"PIN of a fraction lists nothing",
         search(M::Pin, "12.5"),
         {},
         "\"12.5\" не является целым числом."},
        {"smart card", search(M::SmartCard, " 13 "), {13}},
        {"smart card of a quote lists nothing",
         search(M::SmartCard, "1' or '1'='1"),
         {},
         "\"1' or '1'='1\" не является целым числом."},
        {"card number anywhere", search(M::MedCard, "B-2"), {13}},
        {"document number, listed once for two documents", search(M::Document, "77"), {13}},
        {"address", search(M::Address, "ЛЕНИНА"), {11}},
        {"alias", search(M::Alias, "ван"), {11}},
        {"phone 1", search(M::Phone1, "111"), {11}},
        {"phone 2", search(M::Phone2, "900"), {12}},
        {"phone mode without the phone right adds nothing",
         [](TPatListState& s) {
             // Person 11 has this number, yet the whole list comes back: with phones hidden the
             // search must not reveal who owns a number.
             s.Mode = M::Phone1;
             s.SearchText = QStringLiteral("111");
             s.PhonesHidden = true;
         },
         everyone},
        {"e-mail", search(M::Email, "MAIL.RU"), {11}},
        {"mode * ignores the text", search(M::All, "zzz"), everyone},
        {"an empty text adds no search line", search(M::Pin, "  "), everyone},
        {"system persons with Включая N/A",
         [](TPatListState& s) { s.IncludeSystem = true; },
         {5, 11, 12, 13, 14, 15, 16}},
        {"payment method 121 with the + box",
         [](TPatListState& s) { s.ShowPayMethod121 = true; },
         {11, 12, 13, 14, 15, 16, 17}},
        {"sex compared upper-cased",
         [](TPatListState& s) {
             s.SexOn = true;
             s.Sex = QStringLiteral("М");
         },
         {11, 13}},
        {"birthday day and month, any year",
         [](TPatListState& s) {
             // The year is ignored: 11 was born on 15 March 1980 and 14 on 20 March 1970. The
             // latter falls on the end day, so the range includes its end.
             s.DateOn = true;
             s.DateFrom = QDate(2024, 3, 10);
             s.DateTo = QDate(2024, 3, 20);
         },
         {11, 14}},
        {"birthday day and month over the new year",
         [](TPatListState& s) {
             // As day and month the start (25.12) is later than the end (05.01), so the range has
             // to be read as two pieces, up to 31 December and from 1 January. A plain "between"
             // would find nobody.
             s.DateOn = true;
             s.DateFrom = QDate(2024, 12, 25);
             s.DateTo = QDate(2025, 1, 5);
         },
         {12, 13}},
        {"birthday day and month, one day",
         [](TPatListState& s) {
             s.DateOn = true;
             s.DateFrom = s.DateTo = QDate(2000, 3, 15);
         },
         {11}},
        {"registration period includes the whole end day",
         [](TPatListState& s) {
             // With DayMonth off the full dates count. Start and end are the same day, and the
             // stored time is 15:45, so the end has to cover the day up to the next midnight.
             s.DateOn = true;
             s.DayMonth = false;
             s.DateColumn = TPatDateColumn::Registration;
             s.DateFrom = s.DateTo = QDate(2024, 5, 20);
         },
         {11}},
        {"date filter without dates adds nothing",
         [](TPatListState& s) {
             // The box is ticked but one end is missing. A half-filled period gives no condition,
             // rather than one open on that side.
             s.DateOn = true;
             s.DateFrom = QDate();
         },
         everyone},
        {"not in the call list",
         [](TPatListState& s) { s.NotInCallList = true; },
         {12, 13, 14, 15, 16}},
        {"open course, listed once", [](TPatListState& s) { s.AccStateOn = true; }, {11}},
        {"account number",
         [](TPatListState& s) {
             s.AccNumberOn = true;
             s.AccNumber = QStringLiteral("504");
         },
         {12}},
        {"account number not a number lists nothing",
         [](TPatListState& s) {
             s.AccNumberOn = true;
             s.AccNumber = QStringLiteral("5x");
         },
         {},
         "Номер счета: \"5x\" не является целым числом."},
        {"account number empty: only the join",
         [](TPatListState& s) {
             // A number of spaces counts as none, so no message is expected, but the ticked box
             // still joins the courses: the persons with a course remain, and 11 appears once in
             // spite of three.
             s.AccNumberOn = true;
             s.AccNumber = QStringLiteral("  ");
         },
         {11, 12}},
        {"course opened in a period",
         [](TPatListState& s) {
             // Course 504 opened on 1 May and 502 on 10 June, exactly on the two ends, so both
             // ends belong to the period.
             s.AccDatesOn = true;
             s.AccFrom = QDate(2023, 5, 1);
             s.AccTo = QDate(2023, 6, 10);
         },
         {11, 12}},
        {"course closed in a period",
         [](TPatListState& s) {
             // The same period fields now apply to the finish date: 504 ended on 2 May 2023. The
             // open course 503 has no finish date to compare.
             s.AccDatesOn = true;
             s.AccDatesByClose = true;
             s.AccFrom = QDate(2023, 5, 2);
             s.AccTo = QDate(2023, 5, 2);
         },
         {12}},
        {"not served since",
         [](TPatListState& s) {
             // Person 12 is expected although its ORDJOB row is dated 29 February 2024, after
             // StateFrom; its one course ended in May 2023, while 11 has a course still open.
             // Persons without a course, such as 13, are not expected. Today is set so that the
             // result does not depend on the day of the run.
             s.AccStateOn = true;
             s.AccState = TPatAccState::NotServedSince;
             s.StateFrom = QDate(2024, 1, 1);
             s.Today = QDate(2024, 6, 1);
         },
         {12}},
        {"first services in a period",
         [](TPatListState& s) {
             // Person 11 has a service on 10 February, inside the period, but its first was on 5
             // January, so it is left out. For 12 the first one is on the evening of the last day.
             s.AccStateOn = true;
             s.AccState = TPatAccState::FirstInPeriod;
             s.StateFrom = QDate(2024, 2, 1);
             s.StateTo = QDate(2024, 2, 29);
         },
         {12}},
        {"by group",
         [](TPatListState& s) {
             s.ByGroup = true;
             s.GroupNo = 7;
         },
         {13, 14}},
        {"paying organisation",
         [](TPatListState& s) {
             s.Org = {true, 1};
         },
         {11}},
        {"place of work",
         [](TPatListState& s) {
             s.WorkOrg = {true, 2};
         },
         {11}},
        {"category",
         [](TPatListState& s) {
             s.Category = {true, 5};
         },
         {11}},
        {"advertising group",
         [](TPatListState& s) {
             s.AdvGroup = {true, 4};
         },
         {12}},
        {"advertising source",
         [](TPatListState& s) {
             s.AdvSource = {true, 9};
         },
         {12}},
        {"a ticked box with key 0 filters on 0",
         [](TPatListState& s) {
             // The first member says whether the box is ticked, the second is the key. Zero must
             // not be taken for "nothing chosen", which would list everyone; no person here was
             // given a street, so the list is empty.
             s.Street = {true, 0};
         },
         {}},
        {"lead specialist not set", [](TPatListState& s) { s.LeadOn = true; }, {11, 13, 15, 16}},
        {"lead specialist defined",
         [](TPatListState& s) {
             // Person 11 stores 0 and is not expected here, but appears in the row above: 0 counts
             // as not set, like a missing value.
             s.LeadOn = true;
             s.LeadDefined = true;
         },
         {12, 14}},
        {"lead specialist chosen",
         [](TPatListState& s) {
             s.LeadOn = true;
             s.LeadKey = 50;
         },
         {12, 14}},
        {"saldo below minus the amount",
         [](TPatListState& s) {
             // The amount is typed without a sign and negated for this direction: -150 lies below
             // -100, while 0, 50 and 200 do not.
             s.SaldoOn = true;
             s.SaldoAmount = QStringLiteral("100");
         },
         {11}},
        {"saldo above the amount",
         [](TPatListState& s) {
             // The decimal comma must be accepted. Of the balances 200 and 50, the first alone is
             // above 100.
             s.SaldoOn = true;
             s.SaldoGreater = true;
             s.SaldoAmount = QStringLiteral("100,00");
         },
         {12}},
        {"saldo amount not a number adds nothing",
         [](TPatListState& s) {
             // An amount that is not a number drops the condition and leaves no message, unlike a
             // PIN or account number, where the list becomes empty. The count of persons after the
             // loop also shows that nothing was deleted.
             s.SaldoOn = true;
             s.SaldoAmount = QStringLiteral("0); delete from PERSONS; --");
         },
         everyone},
        {"saldo amount nan adds nothing",
         [](TPatListState& s) {
             // Usual text-to-number conversions accept "nan" and "inf", so testing that the text
             // parses is not enough; the value must be finite too.
             s.SaldoOn = true;
             s.SaldoAmount = QStringLiteral("nan");
         },
         everyone},
        {"saldo amount inf adds nothing",
         [](TPatListState& s) {
             s.SaldoOn = true;
             s.SaldoGreater = true;
             s.SaldoAmount = QStringLiteral("-inf");
         },
         everyone},
        {"filters combine",
         [](TPatListState& s) {
             // The name alone gives 11, 12, 15 and 16; the sex narrows that to 12. The filter
             // value is in lower case and the stored one in upper case, so both sides are compared
             // upper-cased.
             s.SearchText = QStringLiteral("ИВА");
             s.SexOn = true;
             s.Sex = QStringLiteral("ж");
         },
         {12}},
    };
    for (const TCase& c : cases) {
        TPatListState state;
        c.Set(state);
        QList<int> got;
        // An exception ends the whole test at this row, with its name printed; a wrong list is
        // recorded and the loop goes on.
        ASSERT_NO_THROW(got = Run(state)) << c.Name;
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, c.Expected) << c.Name;
        EXPECT_EQ(BuildPatientsSql(state, Db()->Engine()).NotANumber, QString::fromUtf8(c.Said))
            << c.Name;
    }
    // The five-line set-up of persons adds 5 and 11 to 17, eight in all, and no search text above
    // may have changed that.
    EXPECT_EQ(Count("select count(*) from PERSONS"), 8);
}

TEST_P(PatientsQueryTest, OrderColumnJoinAndPhonesFollowTheState)
{
    TPatListState s;
    s.Order = QStringLiteral("PER_NO");
    s.Direction = QStringLiteral("DESC");
    // No sorting here, unlike in the table test: the row order itself is under test.
    EXPECT_EQ(Run(s), (QList<int>{16, 15, 14, 13, 12, 11}));

    // An order that is not a column of the list falls back to the name.
    s.Order = QStringLiteral("PER_NO; drop table PERSONS");
    s.Direction = QStringLiteral("ASC");
    // Upper-cased, the names run ИВАНЕНКО, ИВАНОВ, ИВАНОВА, ИВАНЦОВ, ПЕТРОВ, СИДОРОВ. Ordered by
    // code point with case kept, the lower-case 15 would come last.
    EXPECT_EQ(Run(s), (QList<int>{15, 11, 12, 16, 13, 14})); // without regard to case

    // Returns an open query standing on person 11, for reading single fields. The caller owns it,
    // and assigning the next result to q destroys the one before.
    const auto row11 = [this](const TPatListState& st) {
        const TPatSql sql = BuildPatientsSql(st, Db()->Engine());
        auto q = std::make_unique<TQuery>(Db());
        q->SetSql(sql.Text);
        for (auto it = sql.Params.begin(); it != sql.Params.end(); ++it)
            q->SetParam(it.key(), it.value());
        q->Open();
        EXPECT_TRUE(q->Locate(QStringLiteral("PER_NO"), 11));
        return q;
    };
    TPatListState plain;
    auto q = row11(plain);
    EXPECT_EQ(q->FieldByName(QStringLiteral("ORG_NAME")).AsString(), QStringLiteral("Альфа"));
    EXPECT_EQ(q->FieldByName(QStringLiteral("PER_PHONE1")).AsString(),
              QStringLiteral("+7 495 111-22-33"));
    // Ties the statement to the field list: a column added to one and not the other fails here.
    EXPECT_EQ(q->FieldCount(), PatListFields().size());

    TPatListState work;
    // Switches the join for ORG_NAME from PER_ORG_NO (1, "Альфа") to PER_OWN_ORG_NO (2, "Бета").
    work.OrgIsWorkplace = true;
    work.PhonesHidden = true;
    q = row11(work);
    EXPECT_EQ(q->FieldByName(QStringLiteral("ORG_NAME")).AsString(), QStringLiteral("Бета"));
    // The column stays in the result, so reading it by name still works, but its value is null.
    // The next check sees that the statement does not select the stored number, instead of
    // fetching it and hiding it later.
    EXPECT_TRUE(q->FieldByName(QStringLiteral("PER_PHONE1")).IsNull());
    EXPECT_FALSE(
        BuildPatientsSql(work, Db()->Engine()).Text.contains(QStringLiteral(", PER_PHONE1,")));

    // Organisation 0 is the row that stands for none ("N/A"): a client paid by none, or working
    // for none, shows no organisation.
    Exec("insert into ORGANIZATIONS (ORG_NO, ORG_NAME) values (0, 'N/A')");
    // Both columns are set to 0 because the loop tries both joins. The row for 0 now exists, so an
    // ordinary join would show "N/A".
    Exec("update PERSONS set PER_ORG_NO = 0, PER_OWN_ORG_NO = 0 where PER_NO = 11");
    for (const TPatListState& st : {plain, work}) {
        q = row11(st);
        EXPECT_EQ(q->FieldByName(QStringLiteral("ORG_NAME")).AsString(), QString())
            << st.OrgIsWorkplace;
    }
}

// A search from the start of the name finds the client whatever the name's last letter, on a
// database with a Russian collation as on the embedded one: the range is compared in code point
// order, not bounded by "last letter + 1" in the database's collation.
TEST_P(PatientsQueryTest, NamePrefixesFindTheClientWhateverTheirLastLetter)
{
    // The endings are picked for their place in code point order: "Я" is followed by the
    // lower-case "а", "Ё" and "ё" lie outside the run from "А" to "я", and digits, "Z", "-", "%",
    // "_" and the backslash have neighbours that a collation may place elsewhere.
    const QStringList names = {
        QStringLiteral("Семья Я"), QStringLiteral("Гусев Ё"),   QStringLiteral("Ёлкин"),
        QStringLiteral("ДОМ 9"),   QStringLiteral("Кабинет 0"), QStringLiteral("100%"),
        QStringLiteral("Ъ\\"),     QStringLiteral("Smith"),     QStringLiteral("Zorro Z"),
        QStringLiteral("ivan"),    QStringLiteral("Юля_"),      QStringLiteral("Щука Ж"),
        QStringLiteral("Эмма э"),  QStringLiteral("Ясень"),     QStringLiteral("O'Hara"),
        QStringLiteral("Ян-"),     QStringLiteral("Ёж ё"),      QStringLiteral("Ыы"),
        QStringLiteral("Abc"),     QStringLiteral("Ёё")};
    // Incremented before use, so the names get 101 to 120 in the order of the list. The checks at
    // the end rely on this: "Семья Я" is 101 and "Abc" is 119. New names belong at the end.
    int no = 100;
    for (const QString& name : names)
        ExecSqlText(QStringLiteral("insert into PERSONS (PER_NO, PER_FULL_NAME, PER_CLIENT) values "
                                   "(:N, :F, :C)"),
                    V({{"N", ++no}, {"F", name}, {"C", ClientMark}}));
    const auto open = [this](const QString& text, const QVariantMap& params) {
        TQuery q(Db());
        q.SetSql(text);
        for (auto it = params.begin(); it != params.end(); ++it)
            q.SetParam(it.key(), it.value());
        q.Open();
        return Keys(q);
    };
    no = 100;
    for (const QString& name : names) {
        ++no;
        // The full name, a form in other case, and the name less its last character, which makes
        // the range end on a different letter. Short prefixes may match several persons, so the
        // check is for containing the number, not for equality.
        for (const QString& typed : {name, name.toLower(), name.left(name.size() - 1)}) {
            // An empty text adds no condition, so it would find the person without testing the
            // prefix range.
            if (typed.isEmpty())
                continue;
            TPatListState list;
            list.SearchText = typed;
            const TPatSql sql = BuildPatientsSql(list, Db()->Engine());
            EXPECT_TRUE(open(sql.Text, sql.Params).contains(no)) << typed.toStdString();
            // The selection dialog has its own statement builder, and the same prefixes must work
            // there.
            TPatSelState pick;
            pick.Text = typed;
            const TPatSelSql sel = BuildPatSelSql(pick, Db()->Engine());
            EXPECT_TRUE(open(sel.Text, sel.Params).contains(no)) << typed.toStdString();
        }
    }
    // A NUL, a noncharacter or half a surrogate pair in the text is no part of the search.
    TPatListState list;
    // With U+FFFF dropped the search is for "Ab". Left in, it would match no name.
    list.SearchText = QStringLiteral("Ab") + QChar(0xFFFF);
    TPatSql sql = BuildPatientsSql(list, Db()->Engine());
    EXPECT_EQ(open(sql.Text, sql.Params), (QList<int>{119}));
    // The pieces around the dropped NUL close up to "Семья", and the lone surrogate at the end
    // goes too. PostgreSQL cannot store or accept a NUL in text.
    list.SearchText = QStringLiteral("Сем") + QChar(0) + QStringLiteral("ья") + QChar(0xD800);
    sql = BuildPatientsSql(list, Db()->Engine());
    EXPECT_EQ(open(sql.Text, sql.Params), (QList<int>{101}));
}

// Once the module has made its indexes, the list's first page walks an index of its own order
// (on PostgreSQL the database's collation) and a search from the start of a name reads a range of
// an index in code point order, so neither sorts the whole table.
TEST_P(PatientsQueryTest, ListOrderAndNameSearchEachReadAnIndex)
{
    const bool pg = Db()->Engine() == TEngine::PostgreSQL;
    // Asserted because without the indexes the plans below would say nothing about the statement.
    ASSERT_TRUE(AddProgramIndexes(*Db()).isEmpty());
    // Enough persons that the engines prefer an index to reading and sorting them all.
    Exec(pg ? "insert into PERSONS (PER_NO, PER_FULL_NAME, PER_CLIENT) select 1000 + i, "
              "'Клиент ' || i, 'Пациент' from generate_series(1, 5000) as S(i)"
            : "insert into PERSONS (PER_NO, PER_FULL_NAME, PER_CLIENT) with recursive S(i) as "
              "(select 1 union all select i + 1 from S where i < 5000) select 1000 + i, "
              "'Клиент ' || i, 'Пациент' from S");
    // Gives the planner statistics on the rows just inserted; without them its choice of plan
    // would rest on guesses about the table's size and values.
    Exec("analyze PERSONS");
    const auto plan = [this, pg](const TPatSql& sql) {
        // EXPLAIN takes no parameters: the test's own values go into the text.
        QString text = sql.Text + QStringLiteral(" limit 50");
        QStringList names = sql.Params.keys();
        // Longest names first, as the replacement is plain text: with parameters N and N1,
        // replacing ":N" first would also eat the start of ":N1" and leave a stray "1" after the
        // value.
        std::sort(names.begin(), names.end(),
                  [](const QString& a, const QString& b) { return a.size() > b.size(); });
        for (const QString& name : names) {
            const QVariant v = sql.Params.value(name);
            // Strings are quoted with inner quotes doubled; other values go in as their text. This
            // serves the fixed values of this test and is no pattern for typed input.
            const QString literal =
                v.typeId() == QMetaType::QString
                    ? u'\'' + v.toString().replace(u'\'', QStringLiteral("''")) + u'\''
                    : v.toString();
            text.replace(u':' + name, literal);
        }
        TQuery q(Db());
        q.SetSql((pg ? QStringLiteral("explain ") : QStringLiteral("explain query plan ")) + text);
        q.Open();
        QStringList lines;
        // PostgreSQL returns each plan line in a single column. SQLite returns several, with the
        // description in the last.
        for (; !q.Eof(); q.Next())
            lines << q.Fields(pg ? 0 : q.FieldCount() - 1).AsString();
        return lines.join(u'\n');
    };
    TPatListState list;
    const QString listPlan = plan(BuildPatientsSql(list, Db()->Engine()));
    // The trailing " on" matters: without it the name would also match ind_per_full_name_upc, the
    // index for the prefix search, which cannot give the collation's order.
    EXPECT_TRUE(listPlan.contains(pg ? QStringLiteral("ind_per_full_name_up on")
                                     : QStringLiteral("INDEX IND_PER_FULL_NAME_UP")))
        << listPlan.toStdString();
    // These are the engines' own words for a sorting step. Their absence shows that the order
    // comes from the index, so the limit of 50 can stop the reading early.
    EXPECT_FALSE(listPlan.contains(pg ? QStringLiteral("Sort") : QStringLiteral("TEMP B-TREE")))
        << listPlan.toStdString();
    TPatListState search;
    // Matches 42, 420 to 429 and 4200 to 4299: 111 of the 5000 added persons, few enough for a
    // range of the index to cost less than the whole table.
    search.SearchText = QStringLiteral("Клиент 42");
    const QString searchPlan = plan(BuildPatientsSql(search, Db()->Engine()));
    EXPECT_TRUE(searchPlan.contains(pg ? QStringLiteral("ind_per_full_name_upc")
                                       : QStringLiteral("INDEX IND_PER_FULL_NAME_UP")))
        << searchPlan.toStdString();
}

// A search inside the card numbers lists the clients in the list's order on both engines; on
// SQLite it reads the card numbers' index, not every client's row.
TEST_P(PatientsQueryTest, CardNumberSearchReadsTheCardIndex)
{
    ASSERT_TRUE(AddProgramIndexes(*Db()).isEmpty());
    // 202 and 204 have the same name but for its case, so their expected order shows how a tie is
    // settled: by the smaller number. The digits stand at the end or inside the card numbers, so a
    // search from the start would miss them.
    Exec("insert into PERSONS (PER_NO, PER_FULL_NAME, PER_CLIENT, PER_NO_MED_MAP) values "
         "(201, 'Яковлев', 'Пациент', 'К-0012345'), (202, 'Андреев', 'Пациент', 'к-1234500'), "
         "(203, 'Борисов', 'Пациент', 'К-0099999'), (204, 'андреев', 'Пациент', 'Б-2012345')");
    for (const char* text : {"12345", "к-"}) {
        SCOPED_TRACE(text);
        TPatListState s;
        s.Mode = M::MedCard;
        s.SearchText = QString::fromUtf8(text);
        const TPatSql sql = BuildPatientsSql(s, Db()->Engine());
        // For "12345" the names give Андреев (202), андреев (204), Яковлев (201); for "к-",
        // Андреев, Борисов (203), Яковлев, with the letter found in either case.
        EXPECT_EQ(StatementColumn(Db(), sql.Text, sql.Params, QStringLiteral("PER_NO")),
                  text[0] == '1' ? (QStringList{"202", "204", "201"})
                                 : (QStringList{"202", "203", "201"}));
        if (Db()->Engine() != TEngine::SQLite)
            continue; // PostgreSQL reads its trigram index where the extension is installed
        TQuery q(Db());
        // Values can stay bound here, unlike in the plan check above, because this part runs on
        // SQLite alone.
        PrepareStatement(q, QStringLiteral("explain query plan ") + sql.Text, sql.Params);
        QStringList plan;
        for (q.Open(); !q.Eof(); q.Next())
            plan << q.FieldByName(QStringLiteral("detail")).AsString();
        // "Covering" is SQLite's word for an index that holds all the columns needed. A pattern
        // that begins with a wildcard cannot narrow the range, so the gain is in scanning the
        // small index instead of the table's rows.
        EXPECT_TRUE(plan.join(u'\n').contains(QStringLiteral("COVERING INDEX IND_PER_NO_MED_MAP")))
            << plan.join(u'\n').toStdString();
    }
}

// Needs no database: it checks the built text and the range bounds directly, so it is a plain TEST
// and runs once.
TEST(PatientsQuery, TypedTextNeverReachesTheStatement)
{
    TPatListState s;
    s.Mode = M::Address;
    s.SearchText = QStringLiteral("x' or 1=1 --");
    const TPatSql sql = BuildPatientsSql(s, TEngine::PostgreSQL);
    EXPECT_FALSE(sql.Text.contains(QStringLiteral("1=1 --")));
    // The typed text arrives whole as one bound value, upper-cased for the comparison and wrapped
    // in "%" for a search anywhere.
    EXPECT_TRUE(sql.Params.values().contains(QStringLiteral("%X' OR 1=1 --%")));
    // The bound is the smallest text above all those with the prefix: the last code point plus
    // one, "А" to "Б". For "Я" (U+042F) that is U+0430, the lower-case "а".
    EXPECT_EQ(PrefixUpperBound(QStringLiteral("ИВА")), QStringLiteral("ИВБ"));
    EXPECT_EQ(PrefixUpperBound(QStringLiteral("Я")), QString(QChar(0x0430)));
    // The step is by code point, not by UTF-16 unit: after U+FFFF comes U+10000, which takes two
    // units.
    EXPECT_EQ(PrefixUpperBound(QString(QChar(0xFFFF))), QString::fromUcs4(U"\U00010000"));
    // U+D800 to U+DFFF are surrogates and no characters, so the step jumps over them to U+E000.
    EXPECT_EQ(PrefixUpperBound(QString(QChar(0xD7FF))), QString(QChar(0xE000)));
    // U+10FFFF is the last code point and has no successor, so it is dropped and the character
    // before it is raised instead.
    EXPECT_EQ(PrefixUpperBound(QStringLiteral("A") + QString::fromUcs4(U"\U0010FFFF")),
              QStringLiteral("B"));
    // With nothing to raise there is no upper bound, and the result is an empty optional; a caller
    // must test it before use.
    EXPECT_FALSE(PrefixUpperBound(QString()).has_value());
}

// The TEST_P bodies above take their engine from this instantiation.
KV_INSTANTIATE_ENGINES(PatientsQueryTest);
