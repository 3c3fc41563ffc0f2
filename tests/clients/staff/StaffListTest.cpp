// The list statements of the staff window and the specialist picker, run on a small staff.

#include "StaffFixture.h"
#include "clients/staff/StaffSql.h"

#include <algorithm>

namespace {

// Builds the list statements from a search state, runs them on the fixture's staff and compares
// the person numbers that come back. Table-driven cases each adjust a default state, pass it to a
// builder and hand the text and parameters to one helper. That helper sorts the numbers, so the
// order of the statement does not matter, but keeps repeats: a member with two posts is expected
// twice. The schedule and position statements are run by hand on a single reused query, which must
// be closed and rid of old parameters between statements. The sort clauses are checked as plain
// text without a database.
QList<int> Rows(const TStaffSql& sql)
{
    TQuery q(&RequireMainDatabase());
    q.SetSql(sql.Text);
    for (auto it = sql.Params.begin(); it != sql.Params.end(); ++it)
        q.SetParam(it.key(), it.value());
    q.Open();
    QList<int> rows;
    for (q.First(); !q.Eof(); q.Next())
        rows << q.FieldByName(QStringLiteral("PER_NO")).AsInteger();
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Set receives a default state and changes just what the case is about; Name is printed when the
// case fails.
struct TStaffCase
{
    const char* Name;
    std::function<void(TStaffListState&)> Set;
    QList<int> Expected;
};

struct TPickerCase
{
    const char* Name;
    std::function<void(TDocSelState&)> Set;
    QList<int> Expected;
};

} // namespace

class StaffListTest : public TStaffTest
{
};

TEST_P(StaffListTest, StaffListFiltersAndSearches)
{
    using M = TStaffSearch;
    // Member 11 holds two posts and so appears twice, 15 holds one, and 12 and 13 have none. Any
    // filter on the post therefore drops 12 and 13 and may leave a single row of 11.
    const std::vector<TStaffCase> cases = {
        {"everybody, once per post, system rows and clients left out",
         [](auto&) {},
         {11, 11, 12, 13, 15}},
        {"name from the start, any case", [](auto& s) { s.SearchText = "ив"; }, {11, 11, 13}},
        {"name inside needs the start box cleared", [](auto& s) { s.SearchText = "ван"; }, {}},
        {"name anywhere",
         [](auto& s) {
             s.SearchText = "ван";
             // The same text found nobody in the case before, so searching from the start is the
             // default.
             s.FromStart = false;
         },
         {11, 11, 13}},
        {"a wildcard typed is a character", [](auto& s) { s.SearchText = "%"; }, {}},
        {"quote typed is a character", [](auto& s) { s.SearchText = "' or 1=1 --"; }, {}},
        {"PIN",
         [](auto& s) {
             s.SearchText = "12";
             s.Mode = M::Pin;
         },
         {12}},
        {"PIN not a number adds nothing",
         [](auto& s) {
             // Text that is not a number drops the PIN condition altogether, so the full list
             // comes back and not an empty one.
             s.SearchText = "12 or 1=1";
             s.Mode = M::Pin;
         },
         {11, 11, 12, 13, 15}},
        {"code compared upper-cased",
         [](auto& s) {
             s.SearchText = "a45";
             s.Mode = M::Code;
         },
         {11, 11}},
        {"code is a text, not a number",
         [](auto& s) {
             // Only 13 is found. Member 11, whom "A45" finds in Code mode, does not appear, and a
             // numeric comparison is not involved.
             s.SearchText = "45";
             s.Mode = M::TabNo;
         },
         {13}},
        {"code text cannot change the statement",
         [](auto& s) {
             // Pasted into the statement, this text could close a bracket and match everybody. The
             // empty result shows it is compared as a value.
             s.SearchText = "1) or (1=1";
             s.Mode = M::Code;
         },
         {}},
        {"mode * ignores the text",
         [](auto& s) {
             // No name matches this text, yet all five rows return because the mode switches the
             // search off.
             s.SearchText = "zzz";
             s.Mode = M::All;
         },
         {11, 11, 12, 13, 15}},
        {"salary group",
         [](auto& s) {
             s.ByGroup = true;
             s.GroupNo = 1;
         },
         {12}},
        {"receiving, null counts as yes",
         [](auto& s) { s.OnlyReceiving = true; },
         {11, 11, 12, 15}},
        {"division with sub-divisions hides members without a post",
         [](auto& s) { s.Div = DivFilter("PRP_DIV_NO", true, 7, true); },
         {11, 15}},
        {"division alone", [](auto& s) { s.Div = DivFilter("PRP_DIV_NO", true, 7, false); }, {11}},
    };
    for (const TStaffCase& c : cases) {
        // A fresh state for each case keeps one case's filters out of the next.
        TStaffListState state;
        c.Set(state);
        EXPECT_EQ(Rows(BuildStaffListSql(state)), c.Expected) << c.Name;
    }
}

TEST_P(StaffListTest, PickerListFiltersAndSearches)
{
    using M = TStaffSearch;
    // The same staff seen through the picker's own state type. Unlike the staff window it has no
    // choice of searching inside a name, and it can add the system row 5.
    const std::vector<TPickerCase> cases = {
        {"everybody", [](auto&) {}, {11, 11, 12, 13, 15}},
        {"with the system rows", [](auto& s) { s.IncludeSystem = true; }, {5, 11, 11, 12, 13, 15}},
        {"name always from the start", [](auto& s) { s.SearchText = "ВАН"; }, {}},
        {"name", [](auto& s) { s.SearchText = "иВ"; }, {11, 11, 13}},
        {"PIN",
         [](auto& s) {
             s.SearchText = "15";
             s.Mode = M::Pin;
         },
         {15}},
        {"code",
         [](auto& s) {
             s.SearchText = "77";
             s.Mode = M::Code;
         },
         {15}},
        {"receiving", [](auto& s) { s.OnlyReceiving = true; }, {11, 11, 12, 15}},
        {"division 7 and below",
         [](auto& s) {
             s.ByDiv = true;
             s.DivNo = 7;
         },
         {11, 15}},
        {"division 7 itself",
         [](auto& s) {
             s.ByDiv = true;
             s.DivNo = 7;
             // Switched off explicitly: the case before leaves it alone and gets 15 from a lower
             // division as well, so sub-divisions are included by default.
             s.WithChildren = false;
         },
         {11}},
        {"division 0 with sub-divisions: everybody with a post",
         [](auto& s) {
             s.ByDiv = true;
             // Zero is still a filter. Everybody with a post lies below it, but 12 and 13 have
             // none and disappear.
             s.DivNo = 0;
         },
         {11, 11, 15}},
        {"room",
         [](auto& s) {
             s.ByCab = true;
             // The room belongs to the post, so only one of the two rows of 11 remains.
             s.CabNo = 3;
         },
         {11}},
    };
    for (const TPickerCase& c : cases) {
        TDocSelState state;
        c.Set(state);
        EXPECT_EQ(Rows(BuildDocSelSql(state)), c.Expected) << c.Name;
    }
}

TEST_P(StaffListTest, ScheduleAndPositionsSearch)
{
    // Posts by the holder's personnel number anywhere in it; positions by code anywhere.
    TScheduleState s;
    // "4" stands in the middle of "A45", so a search from the start would find nothing. Member 13
    // cannot add a row, having no post.
    s.SearchText = QStringLiteral("4");
    s.Mode = TStaffSearch::Code;
    const TStaffSql sql = BuildScheduleSql(s);
    TQuery q(&RequireMainDatabase());
    q.SetSql(sql.Text);
    for (auto it = sql.Params.begin(); it != sql.Params.end(); ++it)
        q.SetParam(it.key(), it.value());
    q.Open();
    EXPECT_EQ(q.RecordCount(), 2); // the two posts of 11 ("A45")
    TScheduleState all;
    const TStaffSql everything = BuildScheduleSql(all);
    q.Close();
    q.SetSql(everything.Text);
    // Removes the search parameter of the previous statement. Nothing is bound afterwards, so the
    // unfiltered schedule must work without parameters.
    q.ClearParams();
    q.Open();
    EXPECT_EQ(q.RecordCount(), 4); // the vacant post too
    TScheduleState inDiv;
    inDiv.Div = DivFilter("PRP_DIV_NO", true, 7, true);
    const TStaffSql div = BuildScheduleSql(inDiv);
    q.Close();
    q.SetSql(div.Text);
    for (auto it = div.Params.begin(); it != div.Params.end(); ++it)
        q.SetParam(it.key(), it.value());
    q.Open();
    // One post of 11 and the one of 15 lie in division 7 or below it; the vacant post is
    // elsewhere.
    EXPECT_EQ(q.RecordCount(), 2);

    const TStaffSql pos =
        BuildPositionsSql(QStringLiteral("С"), TStaffSearch::Code, QStringLiteral("POS_CODE"));
    q.Close();
    q.SetSql(pos.Text);
    q.ClearParams();
    for (auto it = pos.Params.begin(); it != pos.Params.end(); ++it)
        q.SetParam(it.key(), it.value());
    q.Open();
    // Has to hold before the name is read, since an empty result has no current row.
    ASSERT_EQ(q.RecordCount(), 1);
    EXPECT_EQ(q.FieldByName(QStringLiteral("POS_NAME")).AsString(), QStringLiteral("Медсестра"));
}

TEST(StaffSortTest, TitleClicksSortOnlyByListedColumns)
{
    EXPECT_EQ(StaffSortClause(QStringLiteral("DIV_NAME")),
              QStringLiteral("DIV_NAME, PER_FULL_NAME"));
    EXPECT_EQ(StaffSortClause(QStringLiteral("PER_BIRTH")), QStringLiteral("PER_BIRTH"));
    // A name outside the list gives an empty clause, so text from a column title never reaches the
    // statement.
    EXPECT_EQ(StaffSortClause(QStringLiteral("PER_NO; drop table PERSONS")), QString());
    EXPECT_EQ(PositionsSortClause(QStringLiteral("POS_CODE")),
              QStringLiteral("POS_CODE, POS_SALARY"));
    EXPECT_EQ(ScheduleSortClause(QStringLiteral("ARM_NAME")), QString());
}

// Needed for the TEST_P cases alone; StaffSortTest is a plain TEST and runs regardless.
KV_INSTANTIATE_ENGINES(StaffListTest);
