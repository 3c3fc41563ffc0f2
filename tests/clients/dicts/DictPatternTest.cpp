// The shared dictionary pattern, once and thoroughly, on the countries: list, search, insert,
// edit, delete refused by a reference, picker returning a key and keeping the old value on cancel.
#include "DictFixture.h"

#include "clients/dicts/DocTypes.h"
#include "clients/orgs/Currencies.h"
#include "core/shell/FormsRegistry.h"
#include "core/shell/MainActions.h"
#include "core/ui/DictForm.h"

#include <QPushButton>
#include <QTableView>

namespace {

// Walks the list from its first row to Eof and returns one field as text in list order, so a
// single comparison checks both the order and the set of rows. It leaves the query at Eof: a test
// that needs a current row afterwards has to Locate it again.
QStringList ListColumn(TDictPanel* panel, const char* field)
{
    QStringList out;
    TQuery& q = panel->List();
    for (q.First(); !q.Eof(); q.Next())
        out << q.FieldByName(QLatin1String(field)).AsString();
    return out;
}

} // namespace

// A plain TEST, not TEST_P: BuildDictSql turns a definition and a state into text and parameters,
// so no database or engine is needed.
TEST(DictSql, ConditionsAreBoundEscapedAndWhitelisted)
{
    TDictDef def;
    def.Select = QStringLiteral("select * from T");
    def.DefaultSort = QStringLiteral("NAME");
    def.Columns = {{QStringLiteral("NAME"), QStringLiteral("Имя")},
                   {QStringLiteral("CODE"), QStringLiteral("Код")}};
    // The position in this list is what Case::mode refers to: 0 prefix, 1 contains, 2 equal, 3
    // number, 4 all. Inserting a mode in the middle would shift the cases below.
    def.Modes = {{QStringLiteral("name"), QStringLiteral("NAME"), TSearchKind::Prefix},
                 {QStringLiteral("any"), QStringLiteral("NAME"), TSearchKind::Contains},
                 {QStringLiteral("code"), QStringLiteral("CODE"), TSearchKind::Equal},
                 {QStringLiteral("no"), QStringLiteral("NO"), TSearchKind::Number},
                 {QStringLiteral("all"), QString(), TSearchKind::All}};
    // The single parent has index 0, and its key is bound under the name Parent0.
    def.Parents = {{QStringLiteral("P"), QStringLiteral("PAR_NO"), nullptr}};

    struct Case
    {
        const char* name;
        int mode;
        // The text reaches the SQL as a bound value, so "' or 1=1 --" stays one string compared
        // with UPPER(CODE). It is upper-cased to match that side of the comparison.
        QString text;
        bool parentOn;
        // Zero means that no parent is chosen. The condition needs both the tick and a key: the
        // tick with 7 binds Parent0 = 7, while the tick with 0, or 7 without the tick, adds
        // nothing.
        double parentKey;
        // A column name cannot be bound as a parameter, so it is checked against the definition
        // instead: CODE is one of the columns and is used, "NAME; drop table T" is not, and
        // DefaultSort takes its place.
        QString sort;
        QString direction;
        QString sql;
        QVariantMap params;
    };
    const QString head = QStringLiteral("select * from T");
    // Prefix and contains share this text and differ in the bound value alone. The doubled
    // backslash of the C++ literal is a single one in the SQL, where it names the escape
    // character.
    const QString likeName = QStringLiteral("\nwhere (UPPER(NAME) like :SchText escape '\\')");
    const std::vector<Case> cases = {
        {"prefix upper-cased",
         0,
         QStringLiteral("иван"),
         false,
         0,
         {},
         {},
         head + likeName + QStringLiteral("\norder by NAME"),
         {{QStringLiteral("SchText"), QStringLiteral("ИВАН%")}}},
        {"wildcards escaped",
         0,
         QStringLiteral("5%_a\\"),
         false,
         0,
         {},
         {},
         head + likeName + QStringLiteral("\norder by NAME"),
         {{QStringLiteral("SchText"), QStringLiteral("5\\%\\_A\\\\%")}}},
        {"contains",
         1,
         QStringLiteral("ов"),
         false,
         0,
         {},
         {},
         head + likeName + QStringLiteral("\norder by NAME"),
         {{QStringLiteral("SchText"), QStringLiteral("%ОВ%")}}},
        {"empty text adds nothing",
         0,
         QString(),
         false,
         0,
         {},
         {},
         head + QStringLiteral("\norder by NAME"),
         {}},
        {"equal",
         2,
         QStringLiteral("' or 1=1 --"),
         false,
         0,
         {},
         {},
         head + QStringLiteral("\nwhere (UPPER(CODE) = :SchText)\norder by NAME"),
         {{QStringLiteral("SchText"), QStringLiteral("' OR 1=1 --")}}},
        {"number",
         3,
         QStringLiteral(" 42 "),
         false,
         0,
         {},
         {},
         head + QStringLiteral("\nwhere (NO = :SchNo)\norder by NAME"),
         {{QStringLiteral("SchNo"), 42LL}}},
        {"unparsable number adds nothing",
         3,
         QStringLiteral("4x"),
         false,
         0,
         {},
         {},
         head + QStringLiteral("\norder by NAME"),
         {}},
        {"all",
         4,
         QStringLiteral("x"),
         false,
         0,
         {},
         {},
         head + QStringLiteral("\norder by NAME"),
         {}},
        {"parent ticked",
         4,
         {},
         true,
         7,
         {},
         {},
         head + QStringLiteral("\nwhere (PAR_NO = :Parent0)\norder by NAME"),
         {{QStringLiteral("Parent0"), 7.0}}},
        {"parent ticked without a key",
         4,
         {},
         true,
         0,
         {},
         {},
         head + QStringLiteral("\norder by NAME"),
         {}},
        {"parent chosen but not ticked",
         4,
         {},
         false,
         7,
         {},
         {},
         head + QStringLiteral("\norder by NAME"),
         {}},
        {"sort by a column, descending",
         4,
         {},
         false,
         0,
         QStringLiteral("CODE"),
         QStringLiteral("DESC"),
         head + QStringLiteral("\norder by CODE DESC"),
         {}},
        {"unknown sort falls back",
         4,
         {},
         false,
         0,
         QStringLiteral("NAME; drop table T"),
         QStringLiteral("x"),
         head + QStringLiteral("\norder by NAME"),
         {}},
    };
    for (const Case& c : cases) {
        TDictState st;
        st.Mode = c.mode;
        st.SearchText = c.text;
        // The parent settings are lists parallel to def.Parents, so one parent means one entry in
        // both.
        st.ParentOn = {c.parentOn};
        st.ParentKeys = {c.parentKey};
        st.Sort = c.sort;
        st.Direction = c.direction;
        const TDictSql sql = BuildDictSql(def, st);
        EXPECT_EQ(sql.Text, c.sql) << c.name;
        // Comparing the whole map also catches a parameter that is bound although the text has no
        // place for it.
        EXPECT_EQ(sql.Params, c.params) << c.name;
    }
    // A picker's empty text still asks for a non-empty value.
    def.EmptySearchFilters = true;
    // With the flag set, an empty prefix search binds a lone '%' where the earlier case with the
    // same empty text bound nothing. In SQL a NULL does not match LIKE, so the condition still
    // leaves out rows without a value.
    EXPECT_EQ(BuildDictSql(def, TDictState{}).Params.value(QStringLiteral("SchText")),
              QStringLiteral("%"));
}

// Holds a countries list over four seeded rows. The tests drive its panel directly, and the
// editors and questions it opens are answered through Runner and Dialogs_, which must be filled
// before the call that shows them.
class DictPatternTest : public TDictTest
{
protected:
    void SetUp() override
    {
        TDictTest::SetUp();
        // A fatal assertion in the base SetUp returns from that function alone, so this check is
        // what keeps the inserts from running on a database that was not set up.
        if (HasFailure())
            return;
        Exec("insert into COUNTRY values (1, 'RU', 'Россия')");
        Exec("insert into COUNTRY values (2, 'BY', 'Беларусь')");
        // This row has no code and a real % in its name, which lets the search test tell a typed %
        // from a wildcard.
        Exec("insert into COUNTRY values (3, NULL, '100% Земля')");
        Exec("insert into COUNTRY values (4, NULL, 'Армения')");
        // These two references decide the delete test: country 1 is held by a person and country 2
        // by an organization, while 3 and 4 are held by nothing.
        Exec("insert into PERSONS (PER_NO, PER_COUNTRY_NO) values (50, 1)");
        Exec("insert into ORGANIZATIONS (ORG_NO, ORG_COUNTRY_NO) values (60, 2)");
        Form = std::make_unique<TDictForm>(CountriesDef());
        Form->Panel->Refresh();
    }
    void TearDown() override
    {
        // The form goes first, because its panel keeps a query open on the database that the base
        // fixture is about to clean up.
        Form.reset();
        TDictTest::TearDown();
    }
    // The panel belongs to the form, so the pointer is valid until TearDown resets Form.
    TDictPanel* Panel() { return Form->Panel; }
    std::unique_ptr<TDictForm> Form;
};

TEST_P(DictPatternTest, ListSortsAndSearches)
{
    // The default order is by name, with the digit before the letters; by key this is 3, 4, 2, 1,
    // so the rows are visibly not in insertion order.
    EXPECT_EQ(ListColumn(Panel(), "CTRY_NAME"),
              (QStringList{QStringLiteral("100% Земля"), QStringLiteral("Армения"),
                           QStringLiteral("Беларусь"), QStringLiteral("Россия")}));
    // A title click sorts by that column.
    Panel()->SetSort(QStringLiteral("CTRY_NO"));
    // The first click on this title sorts ascending. The units dictionary starts descending
    // instead, as its own test shows.
    EXPECT_EQ(ListColumn(Panel(), "CTRY_NO"),
              (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                           QStringLiteral("4")}));
    // Lower-case Cyrillic finds the name; a '%' typed is a character, not a wildcard.
    Panel()->SetSearchText(QStringLiteral("ро"));
    EXPECT_EQ(ListColumn(Panel(), "CTRY_NAME"), QStringList{QStringLiteral("Россия")});
    Panel()->SetSearchText(QStringLiteral("100%"));
    EXPECT_EQ(ListColumn(Panel(), "CTRY_NAME"), QStringList{QStringLiteral("100% Земля")});
    // As a wildcard pattern "1%" would match "100% Земля"; taken literally, no name begins with
    // it, so the list must be empty.
    Panel()->SetSearchText(QStringLiteral("1%"));
    EXPECT_TRUE(Panel()->IsEmpty());
    Panel()->SetMode(1); // by code
    // The lower-case "b" finds code BY because both sides are upper-cased; the rows whose code is
    // NULL drop out.
    Panel()->SetSearchText(QStringLiteral("b"));
    EXPECT_EQ(ListColumn(Panel(), "CTRY_NAME"), QStringList{QStringLiteral("Беларусь")});
}

TEST_P(DictPatternTest, InsertEditAndTheDuplicateQuestion)
{
    // Insert: stored, and the list stands on the new row.
    Runner.Queue(EditAndOk({{QStringLiteral("CTRY_NAME"), QStringLiteral("Грузия")},
                            {QStringLiteral("CTRY_CODE"), QStringLiteral("GE")}}));
    ASSERT_TRUE(Panel()->InsertRecord());
    EXPECT_EQ(Count("select count(*) from COUNTRY where CTRY_NAME = 'Грузия' and CTRY_CODE = 'GE'"),
              1);
    // The list's current row is checked, not just the table: callers take the new key from
    // CurrentKey right after an insert.
    EXPECT_EQ(Panel()->List().FieldByName(QStringLiteral("CTRY_NAME")).AsString(),
              QStringLiteral("Грузия"));
    EXPECT_TRUE(Dialogs_.Shown().empty());
    // The editor ran in a transaction of its own, which must be finished by the time InsertRecord
    // returns.
    EXPECT_FALSE(Db()->InTransaction());

    // Another country without a code: an empty code matches no other empty code.
    Runner.Queue(EditAndOk({{QStringLiteral("CTRY_NAME"), QStringLiteral("Казахстан")}}));
    ASSERT_TRUE(Panel()->InsertRecord());
    EXPECT_TRUE(Dialogs_.Shown().empty());

    // A duplicate name asks; No closes the editor without storing.
    Runner.Queue(EditAndOk({{QStringLiteral("CTRY_NAME"), QStringLiteral("Россия")}}));
    Dialogs_.QueueAnswer(QMessageBox::No);
    EXPECT_FALSE(Panel()->InsertRecord());
    // Nothing was shown by the two inserts before, so the full list holds this one question.
    EXPECT_EQ(Dialogs_.ShownTexts(), QStringList{GetMes(149)});
    EXPECT_EQ(Count("select count(*) from COUNTRY where CTRY_NAME = 'Россия'"), 1);

    // Cancel keeps the editor open: the user corrects the name and stores.
    Runner.Queue([](QDialog* d) {
        // The script runs inside InsertRecord below, when the Cancel answer is already queued. The
        // first OK spends that answer on the duplicate question; the second asks nothing, because
        // the corrected name is new.
        SetFields(d, {{QStringLiteral("CTRY_NAME"), QStringLiteral("Россия")}});
        PressOk(d);
        EXPECT_TRUE(d->isVisible());
        SetFields(d, {{QStringLiteral("CTRY_NAME"), QStringLiteral("Россия-2")}});
        PressOk(d);
        return 0;
    });
    Dialogs_.QueueAnswer(QMessageBox::Cancel);
    EXPECT_TRUE(Panel()->InsertRecord());
    EXPECT_EQ(Count("select count(*) from COUNTRY where CTRY_NAME = 'Россия-2'"), 1);

    // Edit: the editor shows the row, the row keeps its key, its own name is no duplicate.
    Panel()->List().Locate(QStringLiteral("CTRY_NO"), 2);
    Runner.Queue([](QDialog* d) {
        EXPECT_EQ(FieldText(d, QStringLiteral("CTRY_NAME")), QStringLiteral("Беларусь"));
        EXPECT_EQ(FieldText(d, QStringLiteral("CTRY_NO")), QStringLiteral("2"));
        SetFields(d, {{QStringLiteral("CTRY_CODE"), QStringLiteral("BLR")}});
        PressOk(d);
        return 0;
    });
    // Drops the two duplicate questions shown so far, so that the emptiness check below speaks of
    // this edit alone.
    Dialogs_.Clear();
    EXPECT_TRUE(Panel()->UpdateRecord());
    EXPECT_TRUE(Dialogs_.Shown().empty());
    EXPECT_EQ(SelectStr(QStringLiteral("select CTRY_CODE from COUNTRY where CTRY_NO = 2")),
              QStringLiteral("BLR"));
    // The list is read again after the store and must return to the edited row, not to the first
    // one.
    EXPECT_EQ(Panel()->CurrentKey(), 2);

    // A missing name is refused and the editor stays open.
    Runner.Queue([](QDialog* d) {
        SetFields(d, {{QStringLiteral("CTRY_NAME"), QString()}});
        PressOk(d);
        EXPECT_TRUE(d->isVisible());
        // The editor is still open here, so the script supplies the result itself and UpdateRecord
        // reports false.
        return 2;
    });
    EXPECT_FALSE(Panel()->UpdateRecord());
    EXPECT_EQ(Dialogs_.ShownTexts(), QStringList{GetMes(148)});
    EXPECT_EQ(Count("select count(*) from COUNTRY where CTRY_NO = 2 and CTRY_NAME = 'Беларусь'"),
              1);
    // Scripts and answers left over would mean that an expected editor or question did not appear,
    // which the checks above could miss.
    EXPECT_TRUE(Runner.AllUsed());
    EXPECT_TRUE(Dialogs_.AllAnswersUsed());
}

TEST_P(DictPatternTest, DeleteIsRefusedByEachReferenceBeforeAnyQuestion)
{
    struct Case
    {
        double key;
        QString message;
    };
    // Country 1 is refused with message 146 because of person 50, country 2 with 147 because of
    // organization 60. No answer is queued, since a refusal must not ask.
    for (const Case& c : {Case{1, GetMes(146)}, Case{2, GetMes(147)}}) {
        Dialogs_.Clear();
        Panel()->List().Locate(QStringLiteral("CTRY_NO"), c.key);
        EXPECT_FALSE(Panel()->DeleteRecord());
        EXPECT_EQ(Dialogs_.ShownTexts(), QStringList{c.message});
        EXPECT_FALSE(Dialogs_.Shown().front().IsQuestion);
    }
    // An unused country: asked (OK/Cancel); Cancel keeps it, OK deletes it.
    Panel()->List().Locate(QStringLiteral("CTRY_NO"), 4);
    Dialogs_.Clear();
    Dialogs_.QueueAnswer(QMessageBox::Cancel);
    EXPECT_FALSE(Panel()->DeleteRecord());
    Dialogs_.QueueAnswer(QMessageBox::Ok);
    EXPECT_TRUE(Panel()->DeleteRecord());
    // The same question stands twice, once for the cancelled attempt and once for the confirmed
    // one, because the dialogs are not cleared between them.
    EXPECT_EQ(Dialogs_.ShownTexts(), (QStringList{GetMes(145), GetMes(145)}));
    EXPECT_EQ(Count("select count(*) from COUNTRY"), 3);
    EXPECT_FALSE(Db()->InTransaction());
    // The deleted row cannot stay current, so the list has to have moved to another one.
    EXPECT_NE(Panel()->CurrentKey(), 4);
}

TEST_P(DictPatternTest, PickerReturnsKeyAndNameAndCancelKeepsTheOldValue)
{
    // Recognizable old values: a picker that wrote to the caller's variables on cancel would
    // replace 77 or the name.
    double key = 77;
    QString name = QStringLiteral("прежняя");
    // Cancel: the caller's values stay.
    Runner.Queue([](QDialog* d) {
        // The runner passes a plain QDialog. The cast holds because SelectCountry opens a
        // TDictSelForm, so a script queued for another kind of dialog must not be reused here.
        auto* form = static_cast<TDictSelForm*>(d);
        // The text given to SelectCountry arrives in the search box and already filters: "бел"
        // leaves Беларусь alone.
        EXPECT_EQ(form->Panel->SearchE->text(), QStringLiteral("бел"));
        EXPECT_EQ(form->Panel->List().RecordCount(), 1);
        form->CancelBtn->click();
        return 0;
    });
    EXPECT_FALSE(SelectCountry(QStringLiteral("бел"), key, name));
    EXPECT_EQ(key, 77);
    EXPECT_EQ(name, QStringLiteral("прежняя"));

    // OK on an empty list is disabled and chooses nothing.
    Runner.Queue([](QDialog* d) {
        auto* form = static_cast<TDictSelForm*>(d);
        EXPECT_FALSE(form->OKBtn->isEnabled());
        // Clicking a disabled button does nothing in Qt, so the accept path is called directly to
        // show that it refuses by itself as well.
        form->TryAccept();
        EXPECT_TRUE(form->isVisible());
        return 0;
    });
    EXPECT_FALSE(SelectCountry(QStringLiteral("нет такой"), key, name));
    EXPECT_EQ(key, 77);

    // A click on a row chooses it.
    Runner.Queue([](QDialog* d) {
        auto* form = static_cast<TDictSelForm*>(d);
        form->Panel->List().Locate(QStringLiteral("CTRY_NO"), 1);
        // RecNo counts from 1 and model rows from 0, so the fourth record is model row 3.
        const QModelIndex index =
            form->Panel->Grid->model()->index(form->Panel->List().RecNo() - 1, 0);
        // Emitting the view's own signal stands in for the mouse and needs no visible window.
        Q_EMIT form->Panel->Grid->clicked(index);
        return 0;
    });
    EXPECT_TRUE(SelectCountry(QString(), key, name));
    EXPECT_EQ(key, 1);
    EXPECT_EQ(name, QStringLiteral("Россия"));
}

TEST_P(DictPatternTest, PickerNewEntryNeedsTheListWindowWhereTheDictionarySaysSo)
{
    // Countries: only while the countries window is open.
    Runner.Queue([](QDialog* d) {
        // The list that the fixture holds in Form does not count as the open countries window, so
        // the button must refuse with a message.
        static_cast<TDictSelForm*>(d)->NewBtn->click();
        return 2;
    });
    double key = 0;
    QString name;
    EXPECT_FALSE(SelectCountry(QString(), key, name));
    // The one dialog counted is the picker itself; an editor would have made it two.
    EXPECT_EQ(Runner.Shown(), 1); // no editor was opened
    EXPECT_EQ(Dialogs_.Shown().size(), 1u);
    EXPECT_EQ(Count("select count(*) from COUNTRY"), 4);
}

KV_INSTANTIATE_ENGINES(DictPatternTest);

// Every dictionary of the menu "Справочники" built here opens its own window from its action.
class DictWindowsTest : public TDictTest
{
};

TEST_P(DictWindowsTest, EachActionOpensItsDictionary)
{
    // The registry is filled first because the names compared below are read from it by slot.
    FormsRegistry().Fill();
    for (const char* action :
         {"CountriesAction", "TerrsAction", "DistrsAction", "SettlsAction", "StreetsAction",
          "StaffStatusAction", "PerStatusAction", "TrfsAction", "PaysAction", "UnitsAction",
          "HolidaysAction", "SecsAction"}) {
        const TMainActionDef* def = FindMainActionDef(QLatin1String(action));
        ASSERT_NE(def, nullptr) << action;
        const TWindowFactory factory = WindowFactory(def->Slot);
        ASSERT_TRUE(factory) << action;
        // The factory gets no parent, so the unique_ptr is the sole owner and destroys the window
        // at the end of each pass.
        std::unique_ptr<QWidget> window(factory(nullptr));
        EXPECT_EQ(window->objectName(), FormsRegistry().Name(def->Slot)) << action;
        // The attribute has to be set before show(): the show event still arrives and opens the
        // list, but no window appears on the desktop.
        window->setAttribute(Qt::WA_DontShowOnScreen);
        window->show(); // the list opens on show
        auto* panel = window->findChild<TDictPanel*>();
        ASSERT_NE(panel, nullptr) << action;
        EXPECT_TRUE(panel->List().Active()) << action;
    }
}

// The list's buttons and the picker's new-entry button, in each dictionary's own words.
TEST_P(DictWindowsTest, ButtonsSpeakOfTheirDictionary)
{
    const QString add = QStringLiteral("Добавить"), change = QStringLiteral("Изменить"),
                  remove = QStringLiteral("Удалить");
    struct TCase
    {
        const char* Name;
        TDictDef Def;
        // Ins, Upd and Del are the hints of the list's buttons. An empty NewText means that the
        // picker's button has no caption of its own, and then NewHint has to explain it.
        QString Ins, Upd, Del, NewText, NewHint;
    };
    const TCase cases[] = {
        {"countries", CountriesDef(), add, change, remove, QStringLiteral("Новый..."), {}},
        {"territories", TerritoriesDef(), add, change, remove, QStringLiteral("Новая..."), {}},
        {"districts",
         DistrictsDef(),
         add,
         change,
         remove,
         {},
         QStringLiteral("Вставить новый район")},
        {"settlements", SettlementsDef(true), add, change, remove, QStringLiteral("Новый..."), {}},
        {"streets", StreetsDef(true), add, change, remove, QStringLiteral("Новая"), {}},
        {"staff categories",
         StaffStatusDef(),
         QStringLiteral("Добавить новый тариф"),
         QStringLiteral("Изменить тариф"),
         QStringLiteral("Удалить тариф"),
         QStringLiteral("Новый..."),
         {}},
        {"currencies",
         CurrenciesDef(),
         QStringLiteral("Добавить новую валюту"),
         QStringLiteral("Изменить валюту"),
         QStringLiteral("Удалить валюту"),
         QStringLiteral("Новый..."),
         {}},
        {"document types",
         DocTypesDef(),
         QStringLiteral("Добавить новый тип документа"),
         QStringLiteral("Изменить тип документа"),
         QStringLiteral("Удалить тип документа"),
         {},
         QStringLiteral("Вставить новый тип документа")},
    };
    for (const TCase& c : cases) {
        // The expectations below carry no message of their own, so the trace tells which
        // dictionary failed.
        SCOPED_TRACE(c.Name);
        TDictPanel list(c.Def, false);
        EXPECT_EQ(list.InsBtn->toolTip(), c.Ins);
        EXPECT_EQ(list.UpdBtn->toolTip(), c.Upd);
        EXPECT_EQ(list.DelBtn->toolTip(), c.Del);
        // List and picker are built from the same definition, which shows that both take their
        // words from it.
        TDictSelForm picker(c.Def);
        EXPECT_EQ(picker.NewBtn->toolTip(), c.NewHint);
        if (c.NewText.isEmpty()) // the add icon, or the hint where the theme has none
            EXPECT_TRUE(picker.NewBtn->text().isEmpty() ? !picker.NewBtn->icon().isNull()
                                                        : picker.NewBtn->text() == c.NewHint);
        else
            EXPECT_EQ(picker.NewBtn->text(), c.NewText);
    }
}

KV_INSTANTIATE_ENGINES(DictWindowsTest);
