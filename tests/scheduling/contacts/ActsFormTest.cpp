/*
 * Checks the contacts list from its SQL up to the window that shows it. A filter is turned into
 * SQL, opened on the test's database and compared with the keys of rows made for that purpose,
 * with and without a page driver or a search index. Further tests follow contacts into groups and
 * projects, write the list to a workbook and read it back, and drive the window through its own
 * controls. The TEST_P cases run on each engine the closing macro names, while the sheet test
 * needs no database.
 */
#include "ContactFixture.h"
#include "catalogue/XlsxWriter.h"

#include "core/db/Query.h"
#include "core/db/SharedQueries.h"
#include "core/lib/Lib.h"
#include "core/lib/SheetReader.h"
#include "scheduling/contacts/ActsForm.h"
#include "schema/ProgramIndexes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>

#include <cmath>
#include <functional>
#include <memory>

namespace {

// The day defaults to 10 March, the day on which the fixture's clock stands still at 9:00, so
// At(9, 0) is "now" for the code under test.
QDateTime At(int h, int m, int day = 10)
{
    return QDateTime(QDate(2023, 3, day), QTime(h, m));
}

} // namespace

// Adds to the contact fixture two ways of running a filter: List keeps the order and the columns,
// Run gives only the keys.
class ActsTest : public TContactTest
{
protected:
    // The contacts list of a filter, open.
    std::unique_ptr<TQuery> List(const TContactsFilter& f)
    {
        // The builder returns the text together with its parameters, so both have to come from the
        // same call: a filter changed in between would leave names in the text without a value.
        const TContactsSql sql = BuildContactsSql(f);
        auto q = std::make_unique<TQuery>(Db());
        q->SetSql(sql.Sql);
        for (auto it = sql.Params.begin(); it != sql.Params.end(); ++it)
            q->SetParam(it.key(), it.value());
        q->Open();
        return q;
    }
    // The keys come back sorted, so a comparison says which rows a filter lets through and nothing
    // of their order. An expected list must therefore be written in ascending key order, which is
    // the order the rows were added in.
    QList<double> Run(const TContactsFilter& f)
    {
        const std::unique_ptr<TQuery> q = List(f);
        QList<double> keys;
        for (; !q->Eof(); q->Next())
            keys << q->FieldByName(QStringLiteral("VIS_NO")).AsFloat();
        std::sort(keys.begin(), keys.end());
        return keys;
    }
};

// Each combination of order and search is read twice, once plainly and once with the page driver,
// and the two key lists must agree position by position.
TEST_P(ActsTest, ListReadThroughItsDriverIsTheListInEveryOfferedOrder)
{
    // Starts and sums that tie, a text some rows hold, a row without a state and one of a
    // performer who is no person: the list's pages read through the driver give the rows the
    // list gives without it, in the same order, for each contact column the grid sorts by.
    for (int i = 0; i < 37; ++i) {
        // Hours repeat every 5 rows and days every 3, so a start comes back every 15 rows: rows 0,
        // 15 and 30 all begin at 9:00 on the 10th. A row whose number divides by 4 gets no text,
        // which the fixture stores as null.
        const double key = AddContact(121 + i % 2, At(9 + i % 5, 0, 10 + i % 3), i % 2 ? 0 : 2,
                                      i % 4 ? QStringLiteral("Встреча %1").arg(i % 7) : QString());
        // The sum is null for each third row and a real zero for others: row 3 has null, row 4 has
        // 100 * (4 % 4) = 0. An order by VIS_DEB thus has to place nulls, zeros and ties alike in
        // both readings.
        Exec("update VISITS set VIS_DEB = :Deb, VIS_PLACETO = :To where VIS_NO = :No",
             {{"Deb", i % 3 ? QVariant(100.0 * (i % 4)) : QVariant()},
              {"To", QStringLiteral("Итог %1").arg(i % 6)},
              {"No", key}});
    }
    // This row and the one of performer 999 match the search text but belong to neither expected
    // count: 39 rows are stored and 37 are listed. A driver that let either in would shift the
    // pages against the plain list.
    const double noState = AddContact(121, At(9, 0), 0, QStringLiteral("Встреча 1"));
    Exec("update VISITS set VIS_STA_NO = null where VIS_NO = :No", {{"No", noState}});
    AddContact(121, At(9, 0), 0, QStringLiteral("Встреча 1"), 999);

    const auto read = [this](const TContactsFilter& f, bool driven, int* count) {
        const TContactsSql sql = BuildContactsSql(f);
        TQuery q(Db());
        // Rows that tie in the sort column can be told apart only by their key, so the query is
        // told which column that is.
        q.SetUniqueKey({QStringLiteral("VIS_NO")});
        q.SetSql(sql.Sql);
        if (driven)
            q.SetPageDriver(BuildContactsDriverSql(f));
        for (auto it = sql.Params.begin(); it != sql.Params.end(); ++it)
            q.SetParam(it.key(), it.value());
        q.SetPaging(4, 8, 16);
        q.Open();
        *count = q.RecordCount();
        // One list collects the forward pass and then up to five keys read backwards from the end,
        // so a single comparison covers both directions. A full list of 37 rows gives 42 entries.
        QList<double> keys;
        for (q.First(); !q.Eof(); q.Next())
            keys << q.FieldByName(QStringLiteral("VIS_NO")).AsFloat();
        // A jump from the end reads the pages backwards (on either engine).
        q.Last();
        for (int i = 0; i < 5 && !q.Bof(); ++i, q.Prior())
            keys << q.FieldByName(QStringLiteral("VIS_NO")).AsFloat();
        return keys;
    };
    // Five columns, two directions and two searches make 20 combinations, each read with and
    // without the driver.
    for (const char* field : {"VIS_DAY", "VIS_DATE_PF", "VIS_SOURCE", "VIS_PLACETO", "VIS_DEB"})
        for (const char* direction : {"", " DESC"})
            for (const char* search : {"", "встреча 1"}) {
                SCOPED_TRACE(std::string(field) + direction + " / " + search);
                TContactsFilter f;
                // The rows are spread over three days, so the period is switched off to keep them
                // all in reach.
                f.ByPeriod = false;
                f.Search = QString::fromUtf8(search);
                // The direction is appended to the mapped sort field, so the mapping must yield
                // something to which " DESC" can be added directly.
                f.Order = ContactsSortField(QLatin1String(field)) + QLatin1String(direction);
                // Without this check an empty driver would go unnoticed, as the test would merely
                // compare the plain reading with another one.
                ASSERT_FALSE(BuildContactsDriverSql(f).isEmpty());
                int plainCount = 0, drivenCount = 0;
                const QList<double> plain = read(f, false, &plainCount);
                EXPECT_EQ(read(f, true, &drivenCount), plain);
                EXPECT_EQ(drivenCount, plainCount);
                // Text number 1 falls to rows 1, 8, 15, 22, 29 and 36. Rows 8 and 36 divide by 4
                // and have no text, which leaves 4 matches. The search is typed in lower case and
                // still has to find the capitalised text.
                EXPECT_EQ(plainCount, *search ? 4 : 37);
            }
    // Orders by a joined column have no driver: the list is read as before.
    TContactsFilter byName;
    byName.Order = ContactsSortField(QStringLiteral("PER_FULL_NAME"));
    EXPECT_TRUE(BuildContactsDriverSql(byName).isEmpty());
}

// The rows come in near pairs that differ in one respect, so a condition that is slightly too wide
// or too narrow changes the keys of at least one case. The table is run first as it is and then
// again after the program's indexes are added.
TEST_P(ActsTest, BuilderAsATable)
{
    // The text with "50%" has a partner, "50 процентов", which a percent sign taken as a wildcard
    // would also match.
    const double control = AddContact(121, At(9, 0), 7, QStringLiteral("Скидка 50% клиенту"));
    const double inWork = AddContact(122, At(10, 0), 20, QStringLiteral("план_продаж"));
    const double info = AddContact(122, At(11, 0), 0, QStringLiteral("Письмо O'Брайену"));
    const double done = AddContact(121, At(12, 0), 2, QStringLiteral("Скидка 50 процентов"));
    // This row and the next lie on both sides of the period's end: 23:30 on the 11th belongs to
    // it, 0:00 on the 12th does not. The text is also the counterpart of "план_продаж": an
    // underscore read as "one character" would find "ноп" here.
    const double lastDay = AddContact(121, At(23, 30, 11), 0, QStringLiteral("планопродаж"));
    const double later = AddContact(121, At(0, 0, 12), 0);
    // Both this row and the next have performer 11. Only this one gets person 20 as its assigner
    // below, so the two part when the list is narrowed to person 20.
    const double assigned = AddContact(121, At(9, 30), 0, {}, 11);
    const double foreign = AddContact(121, At(9, 40), 0, {}, 11);
    const double hidden = AddContact(121, At(9, 50), 0);
    const double noState = AddContact(121, At(9, 55), 0);
    Exec("update VISITS set VIS_AUT_NO = 20 where VIS_NO = :No", {{"No", assigned}});
    Exec("update VISITS set VIS_PMT_NO = 121 where VIS_NO = :No", {{"No", hidden}});
    // A row whose state is null is in no expected list, not even in that of the case that ticks no
    // state at all.
    Exec("update VISITS set VIS_STA_NO = null where VIS_NO = :No", {{"No", noState}});

    TContactsFilter base;
    base.From = QDate(2023, 3, 10);
    base.To = QDate(2023, 3, 11);
    struct TCase
    {
        const char* Name;
        // Changes a copy of the base filter, so a case names only what it is about and leaves
        // nothing behind for the next one.
        std::function<void(TContactsFilter&)> Set;
        QList<double> Expected;
    };
    const TCase cases[] = {
        {"no state box: every state",
         [](TContactsFilter&) {},
         {control, inWork, info, done, lastDay, assigned, foreign}},
        {"В работе gives 7 and 20", [](TContactsFilter& f) { f.States = {20}; }, {control, inWork}},
        {"without 100026 only his own",
         [](TContactsFilter& f) {
             // With AllPerformers off the list keeps to the contacts of UserPerNo, here the two
             // rows of person 11.
             f.AllPerformers = false;
             f.UserPerNo = 11;
         },
         {assigned, foreign}},
        {"assigner counts too",
         [](TContactsFilter& f) {
             // Person 20 sees his own rows and the one he assigned to person 11, but not the other
             // row of that person. The box for state 0 also lets the row in state 7 through, just
             // as the box for state 20 does.
             f.AllPerformers = false;
             f.UserPerNo = 20;
             f.States = {0};
         },
         {control, info, lastDay, assigned}},
        {"a percent is a percent",
         [](TContactsFilter& f) { f.Search = QStringLiteral("50%"); },
         {control}},
        {"an underscore is an underscore",
         [](TContactsFilter& f) { f.Search = QStringLiteral("н_п"); },
         {inWork}},
        {"a quote, in lower case",
         [](TContactsFilter& f) { f.Search = QStringLiteral("o'брай"); },
         {info}},
        {"the period's last day to its end",
         [](TContactsFilter& f) { f.From = f.To = QDate(2023, 3, 11); },
         {lastDay}},
        {"the + box lets payment method 121 in",
         [](TContactsFilter& f) {
             // The performer condition keeps out the two rows of person 11, and state 0 again
             // brings the row in state 7 along. What the + box adds is the row with payment method
             // 121.
             f.WithHidden = true;
             f.ByDoc = true;
             f.DocNo = 20;
             f.States = {0};
         },
         {control, info, lastDay, hidden}},
        {"no period",
         [](TContactsFilter& f) {
             // From and To still hold the base dates here; ByPeriod alone decides whether they
             // count.
             f.ByPeriod = false;
             f.ByType = true;
             f.TypeNo = 122;
         },
         {inWork, info}},
    };
    for (const TCase& c : cases) {
        TContactsFilter f = base;
        c.Set(f);
        EXPECT_EQ(Run(f), c.Expected) << c.Name;
    }
    Q_UNUSED(later);

    // With the search index the same rows come, and it follows the rows' changes.
    ASSERT_TRUE(AddProgramIndexes(*Db()).isEmpty());
    // The search table is expected on SQLite only. On another engine the flag stays false and the
    // second round repeats the plain search with the other indexes in place.
    const bool indexed = ContactsSearchTableExists(Db());
    EXPECT_EQ(indexed, GetParam() == TEngine::SQLite);
    for (const TCase& c : cases) {
        TContactsFilter f = base;
        c.Set(f);
        f.TextIndex = indexed;
        EXPECT_EQ(Run(f), c.Expected) << c.Name << " (indexed)";
    }
    // This row is added after the index was made, so it can be found only if the index follows
    // inserts. Its text contains quotation marks, which the search below types as well and which
    // have to count as ordinary characters.
    const double added = AddContact(121, At(15, 0), 0, QStringLiteral("Заказ \"Север\" 777"));
    Exec("update VISITS set VIS_SOURCE = 'Письмо Петрову' where VIS_NO = :No", {{"No", info}});
    TContactsFilter f = base;
    f.TextIndex = indexed;
    f.Search = QStringLiteral("\"север\"");
    EXPECT_EQ(Run(f), QList<double>{added});
    f.Search = QStringLiteral("о'брай");
    EXPECT_EQ(Run(f), QList<double>{});
    // The row's text was replaced after the index was built, so finding it by the new name shows
    // that an update reaches the index.
    f.Search = QStringLiteral("петров");
    EXPECT_EQ(Run(f), QList<double>{info});
    // The search stays the same while the row goes: its key must disappear from the result
    // together with it.
    Exec("delete from VISITS where VIS_NO = :No", {{"No", info}});
    EXPECT_EQ(Run(f), QList<double>{});
}

// Organisation 0 is the row that stands for none ("N/A"): a task without a company shows an empty
// company, in the list and in the company order alike, and keeps its key for the row filters.
TEST_P(ActsTest, ContactWithoutCompanyShowsNoCompany)
{
    // With this row in place, a join on organisation 0 finds the name "N/A", so an empty name in
    // the list has to be the doing of the list's SQL.
    Exec("insert into ORGANIZATIONS (ORG_NO, ORG_NAME) values (0, 'N/A')");
    const double none = AddContact(118, At(9, 0));
    const double firm = AddContact(121, At(10, 0));
    Exec("update VISITS set VIS_ORG_NO = 0 where VIS_NO = :No", {{"No", none}});
    Exec("update VISITS set VIS_ORG_NO = 40 where VIS_NO = :No", {{"No", firm}});
    for (const char* direction : {"", " DESC"}) {
        TContactsFilter f;
        f.ByPeriod = false;
        f.Order = ContactsSortField(QStringLiteral("ORG_NAME")) + QLatin1String(direction);
        const std::unique_ptr<TQuery> q = List(f);
        // Keyed by contact, because the two directions deliver the rows in opposite order while
        // the expected values stay the same.
        QMap<double, std::pair<QString, double>> rows;
        for (; !q->Eof(); q->Next())
            rows.insert(q->FieldByName(QStringLiteral("VIS_NO")).AsFloat(),
                        {q->FieldByName(QStringLiteral("ORG_NAME")).AsString(),
                         q->FieldByName(QStringLiteral("ORG_NO")).AsFloat()});
        SCOPED_TRACE(direction);
        // QMap::value gives an empty name and 0.0 for a key it lacks, which is just what the row
        // without a company should show. The size has to be checked first, or a lost row would
        // pass as a correct one.
        ASSERT_EQ(rows.size(), 2);
        EXPECT_EQ(rows.value(none), std::make_pair(QString(), 0.0));
        EXPECT_EQ(rows.value(firm), std::make_pair(QStringLiteral("ООО Ромашка"), 40.0));
    }
}

// Follows two contacts and two groups through the tables: ACTLIS ties contacts to groups and
// ALICNT ties groups to projects. After each step the counts show which ties went and which
// stayed.
TEST_P(ActsTest, GroupsPasteTwiceDeleteKeepsContactsAndProjects)
{
    const double a = AddContact(121, At(9, 0));
    const double b = AddContact(122, At(10, 0));
    Exec("insert into ACTLISTS (ALI_NO, ALI_NAME) values (100, 'Неделя')");
    Exec("insert into ALICNT (ACN_CNT_NO, ACN_ALI_NO) values (7, 100)");

    // An empty list of messages means that each contact was added.
    EXPECT_TRUE(AddContactsToGroup(Db(), 100, QStringLiteral("Неделя"), {a, b}).isEmpty());
    // The second paste gives one message per contact in the order they were passed, and the count
    // of 2 below shows that no membership was doubled.
    const QStringList again = AddContactsToGroup(Db(), 100, QStringLiteral("Неделя"), {a, b});
    EXPECT_EQ(again, (QStringList{QStringLiteral("Контакт / Задача <%1> в группе <Неделя> уже "
                                                 "существует")
                                      .arg(a),
                                  QStringLiteral("Контакт / Задача <%1> в группе <Неделя> уже "
                                                 "существует")
                                      .arg(b)}));
    EXPECT_EQ(Count("select count(*) from ACTLIS"), 2);

    // The project batch reports its duplicate and goes on.
    Exec("insert into ACTLISTS (ALI_NO, ALI_NAME) values (101, 'Звонки')");
    // Group 100 is in project 7 already and group 101 is not. The first yields the message, the
    // second is still added, and so the links grow from 1 to 2.
    const QStringList dup = IncludeGroupsInProject(Db(), 7, {{100, "Неделя"}, {101, "Звонки"}});
    EXPECT_EQ(dup, QStringList{QStringLiteral("Группа Неделя уже существует в проекте 7")});
    EXPECT_EQ(Count("select count(*) from ALICNT"), 2);

    // A deleted contact keeps its memberships; a deleted group keeps its contacts and projects.
    EXPECT_TRUE(DeleteContact(b));
    EXPECT_EQ(Count("select count(*) from ACTLIS where AIL_VIS_NO = :B", {{"B", b}}), 1);
    EXPECT_TRUE(DeleteContactGroup(Db(), 100));
    // The membership of the deleted contact had outlived it; deleting the group removes that one
    // along with the other.
    EXPECT_EQ(Count("select count(*) from ACTLIS"), 0);
    // The one contact left is the first, since the second was deleted above and the group's
    // removal takes none.
    EXPECT_EQ(Count("select count(*) from VISITS"), 1);
    EXPECT_EQ(Count("select count(*) from ALICNT where ACN_ALI_NO = 100"), 1);

    // Read only: nothing is written.
    GrantRights({100030});
    AddContactsToGroup(Db(), 101, QStringLiteral("Звонки"), {a});
    EXPECT_FALSE(DeleteContact(a));
    EXPECT_FALSE(ExcludeGroupsFromProject(Db(), 7, {101}));
    EXPECT_EQ(Count("select count(*) from ACTLIS"), 0);
    EXPECT_EQ(Count("select count(*) from VISITS"), 1);
    EXPECT_EQ(Count("select count(*) from ALICNT"), 2);
}

TEST(ContactsSheet, WrittenAndReadBack)
{
    QTemporaryDir tmp;
    const QString file = tmp.path() + QStringLiteral("/contacts.xlsx");
    const QStringList filters = {QStringLiteral("За период с: 10.03.2023 по: 11.03.2023"),
                                 ContactStatesLine({20, 0, 5})};
    // The states were given as 20, 0, 5, yet the line names 0 before 20 and has no text for 5:
    // neither the order nor the length of the input carries over. The space before the comma is
    // part of the expected text.
    EXPECT_EQ(filters[1], QStringLiteral("По состоянию: Для сведения ,В работе"));
    const QList<TContactsSheetRow> rows = {
        {At(9, 0), QStringLiteral("Позвонить"), QStringLiteral("Договорились")},
        {At(10, 0), QStringLiteral("Встретиться"), QString()}};
    ASSERT_TRUE(WriteContactsSheet(
        file, QString(),
        ContactsSheetCells(filters, rows, QStringLiteral("Отчет подготовлен системой KV Karvelin"),
                           At(18, 0))));
    TSheetData data;
    ASSERT_TRUE(ReadSheet(file, QStringLiteral("Sheet1"), data));
    EXPECT_EQ(data.Cell(5, 1), filters[0]);
    EXPECT_EQ(data.Cell(6, 1), filters[1]);
    // Contacts start in row 9 with the moment in column 1 and the text in column 2, and the result
    // goes one row below. The first contact fills rows 9 and 10, so the second begins in row 11.
    EXPECT_EQ(data.Cell(9, 1), QStringLiteral("10.03.2023 09:00"));
    EXPECT_EQ(data.Cell(9, 2), QStringLiteral("Позвонить"));
    EXPECT_EQ(data.Cell(10, 2), QStringLiteral("Договорились"));
    EXPECT_EQ(data.Cell(11, 2), QStringLiteral("Встретиться"));
    EXPECT_EQ(data.Cell(14, 2), QStringLiteral("Отчет подготовлен системой KV Karvelin"));
    // The closing moment is written with seconds, unlike the starts of the contacts above.
    EXPECT_EQ(data.Cell(15, 2), QStringLiteral("10.03.2023 18:00:00"));

    // A template's head rows come along.
    const QString second = tmp.path() + QStringLiteral("/second.xlsx");
    // The workbook just written serves as the template here. It has the period line in row 5, and
    // the new cell must take that place.
    ASSERT_TRUE(WriteContactsSheet(second, file, {{5, 1, QStringLiteral("x")}}));
    ASSERT_TRUE(ReadSheet(second, QStringLiteral("Sheet1"), data));
    EXPECT_EQ(data.Cell(5, 1), QStringLiteral("x"));

    // The head comes from the sheet "Sheet1", wherever it stands in the workbook.
    const QString twoSheets = tmp.path() + QStringLiteral("/two.xlsx");
    // "Sheet1" stands second on purpose: code that took the first sheet would bring "ТИТУЛ" into
    // the head.
    ASSERT_TRUE(
        WriteTitledSheets(twoSheets, {{QStringLiteral("Титул"), QStringLiteral("ТИТУЛ")},
                                      {QStringLiteral("Sheet1"), QStringLiteral("КОНТАКТЫ")}}));
    ASSERT_TRUE(WriteContactsSheet(second, twoSheets, {{5, 1, QStringLiteral("x")}}));
    ASSERT_TRUE(ReadSheet(second, QStringLiteral("Sheet1"), data));
    EXPECT_EQ(data.Cell(1, 1), QStringLiteral("КОНТАКТЫ"));
}

// --- the window ----------------------------------------------------------------------------------

TEST_P(ActsTest, WindowTotalsAndANewContactJoinsTheGroup)
{
    GrantRights({100026});
    // The window is made without a database argument, so the main database has to be set before it
    // is constructed. It is global and is therefore reset at the end of the test.
    SetMainDatabase(Db());
    const double a = AddContact(121, At(9, 0));
    // The balance is debit less credit: 100 - 250.5 = -150.50, which is negative and so is shown
    // in red.
    Exec("update VISITS set VIS_DEB = 100, VIS_KRE = 250.5, VIS_MINUTES = 30, VIS_KM = 12 "
         "where VIS_NO = :No",
         {{"No", a}});
    Exec("insert into ACTLISTS (ALI_NO, ALI_CODE, ALI_NAME) values (100, '1', 'Неделя')");
    TActsForm form;
    form.show();
    EXPECT_EQ(form.ConCaptionL->text(), QStringLiteral("Контакты и поручения - 1"));
    EXPECT_EQ(form.AliCaptionL->text(), QStringLiteral("Группы - 1"));
    EXPECT_EQ(form.SaldoL->text(), QStringLiteral("-150.50"));
    EXPECT_TRUE(form.SaldoL->styleSheet().contains(QStringLiteral("red")));
    EXPECT_EQ(form.KmL->text(), QStringLiteral("12.00"));

    // Under "По группе" the new contact joins the current group.
    form.ByGroupCB->setChecked(true);
    // The group exists but has no members yet, so ticking the box empties the list although one
    // contact is stored.
    EXPECT_EQ(form.ConCaptionL->text(), QStringLiteral("Контакты и поручения - 0"));
    form.TypeListCB->setCurrentIndex(form.TypeListCB->findData(122));
    form.TypeCB->setChecked(true);
    // The editor is modal and the click below returns only once it is closed, so the answer must
    // be queued beforehand. The handler also sees that the list's type filter, 122, became the
    // preset of the new contact.
    Runner.Queue([](QDialog* d) {
        TContactForm* f = Form(d);
        EXPECT_EQ(f->TypeCB->currentData().toInt(), 122);
        f->SourceE->setPlainText(QStringLiteral("Новое"));
        PressOk(d);
        return 0;
    });
    form.InsConBtnClick();
    EXPECT_EQ(Count("select count(*) from ACTLIS where AIL_ALI_NO = 100"), 1);
    // The one contact shown is the new one; the earlier contact never joined the group.
    EXPECT_EQ(form.ConCaptionL->text(), QStringLiteral("Контакты и поручения - 1"));

    // Copy it and paste it again: reported, not doubled.
    form.CopyClick();
    EXPECT_EQ(form.Buffer.size(), 1);
    form.PasteClick();
    EXPECT_EQ(Count("select count(*) from ACTLIS"), 1);
    EXPECT_TRUE(Dialogs_.ShownTexts().join(u'|').contains(QStringLiteral("уже существует")));

    // One day: the 10th and the 11th.
    form.ByGroupCB->setChecked(false);
    form.OneDay(QDate(2023, 3, 10));
    // The second date is set one day after the day asked for.
    EXPECT_EQ(form.DateToE->date(), QDate(2023, 3, 11));
    EXPECT_TRUE(form.PeriodCB->isChecked());
    SetMainDatabase(nullptr);
}

// Compares card heights with the height of the viewport, measured at run time, so that the test
// does not depend on fonts or on the platform's frame sizes.
TEST_P(ActsTest, CardsShareTheirAreaByTheRowCount)
{
    GrantRights({100026});
    SetMainDatabase(Db());
    AddContact(121, At(9, 0));
    AddContact(122, At(10, 0));
    TActsForm form;
    form.resize(1200, 800);
    form.show();
    form.ViewTabs->setCurrentIndex(0);
    // The resize and the change of tab take effect through events; without handling them the
    // viewport could still have its earlier height.
    QCoreApplication::processEvents();
    const int area = form.CardsV->viewport()->height();
    ASSERT_GT(area, 200);
    EXPECT_EQ(form.CardRowsSE->value(), 8);
    // The division is a whole-number one: an area of 600 gives 75 for 8 rows and 200 for 3.
    EXPECT_EQ(form.CardsV->sizeHintForRow(0), area / 8);
    form.CardRowsSE->setValue(3);
    EXPECT_EQ(form.CardsV->sizeHintForRow(1), area / 3);
    // "Упорядочить по вертикали": a card of about 87 points each.
    form.VertBtn->click();
    // The row count is rounded to the nearest: for an area of 600, 600 / 87 is about 6.9, which
    // gives 7 rows of 600 / 7 = 85 points.
    EXPECT_EQ(form.CardRowsSE->value(), int(std::lround(area / 87.0)));
    EXPECT_EQ(form.CardsV->sizeHintForRow(0), area / form.CardRowsSE->value());
    // The cards follow the area when the window grows.
    form.resize(1200, 1000);
    QCoreApplication::processEvents();
    // The viewport is measured again, because the area taken before the window grew no longer
    // holds.
    EXPECT_EQ(form.CardsV->sizeHintForRow(0),
              form.CardsV->viewport()->height() / form.CardRowsSE->value());
    SetMainDatabase(nullptr);
}

// The TEST_P cases above run only through this line, once for each engine it supplies as their
// parameter.
KV_INSTANTIATE_ENGINES(ActsTest);
