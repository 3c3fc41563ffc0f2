// The template engines of the library data module on a real database: the eight lookups, engine 1
// (document editor, "{GRP.FIELD?}") and engine 2 (RTF files, "{FIELD?}"), the catalogue of
// placeholders, and a filled RTF template written and read again.

#include "OrphanRows.h"
#include "TestDb.h"

#include "core/db/Query.h"
#include "core/db/SharedQueries.h"
#include "core/lib/BaseLib.h"
#include "core/lib/DotParams.h"
#include "core/lib/LibData.h"
#include "core/rtf/RtfCodec.h"
#include "core/ui/Dialogs.h"
#include "schema/CreateDatabase.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

namespace {

// Keys of the records below.
constexpr double Client = 1000; // the person printed
// A different person stands in each role, so a name taken from the wrong join shows up as a wrong
// value.
constexpr double Specialist1 = 1001;
constexpr double Specialist2 = 1002;
constexpr double Specialist3 = 1003;
constexpr double CourseClient = 1004; // the client of the course, another person
constexpr double Org = 200;
// The client's second organisation, seen as ORG_NAME_1. It is stored without ORG_INN, so a printed
// 7701234567 can only come from Org.
constexpr double OwnOrg = 201;
constexpr double Course = 1234;
constexpr double Payment = 600;
// Differs from Payment only by its key and the missing payment method, which is enough for the
// lookup to return no row.
constexpr double PaymentNoMethod = 601;
constexpr double Visit = 800;
// Differs from Visit only by its key and the missing contact type.
constexpr double VisitNoType = 801;
constexpr double Contract = 1100;
constexpr double ContractNoRoom = 1101;
constexpr double Note = 1200;
constexpr double DocTemplate = 1300;

const QString ClientName = QStringLiteral("Иванов Иван Иванович");
// Written out again in the staff list of AddRecords; the two texts must stay equal.
const QString CourseClientName = QStringLiteral("Смирнова Мария Петровна");
// The course gets this date but no ORD_PAID, which serves the cases where a date is missing.
const QDateTime CourseStart(QDate(2024, 3, 5), QTime(14, 30));

// The map's keys give the column list and the parameter names at once, so a misspelt key fails in
// the database as an unknown column and does not pass unnoticed.
void Insert(const QString& table, const QVariantMap& values)
{
    const QStringList columns = values.keys();
    ExecSqlText(
        QStringLiteral("insert into %1 (%2) values (:%3)")
            .arg(table, columns.join(QStringLiteral(", ")), columns.join(QStringLiteral(", :"))),
        values);
}

// Reads the clock at each call and gives the day.month.year form that both engines print for
// "{DATE#D}".
QString Today()
{
    return QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"));
}

// Gives each test a newly built set of linked records and its own TLibDM. FillRV and FillRE run
// the two engines from plain text to plain text, so that a case can be written as a pair of
// strings.
class TemplateFill : public TMainDbTest
{
protected:
    void SetUp() override
    {
        TMainDbTest::SetUp();
        TCreateDatabaseOptions options;
        options.AdminPassword = QStringLiteral("пароль администратора");
        // The whole database is created because the records below point to rows that AddRecords
        // does not insert: currencies 100 and 101, payment methods 120 and 121, and contact type
        // 100. The lookups print their names, such as "руб." and "USD".
        CreateDatabase(*Db(), options);
        BreaksInvariant(TInvariant::Totals, "the course is stored with the total its template "
                                            "prints and no lines: only the filling is under test");
        AddRecords();
        // Constructing the module also empties TemplateContext, so keys set by an earlier test do
        // not reach this one.
        Lib = std::make_unique<TLibDM>(Db());
    }

    void TearDown() override
    {
        // The module was built on Db(), so it is destroyed before the base class takes the
        // database down.
        Lib.reset();
        TMainDbTest::TearDown();
    }

    static void AddRecords()
    {
        // Rows that others refer to are inserted first, so a reference already has its target when
        // it is stored.
        Insert("TERRITORY", {{"TERR_NO", 300}, {"TERR_NAME", "Московская область"}});
        Insert("TARIFFS", {{"TRF_NO", 400}, {"TRF_NAME", "Основной"}});
        Insert("DIVISIONS", {{"DIV_NO", 500}, {"DIV_NAME", "Терапия"}});
        Insert("CABINETS", {{"CAB_NO", 700}, {"CAB_NAME", "Кабинет 5"}, {"CAB_CODE", "105"}});
        Insert("JOBS", {{"JOB_NO", 900}, {"JOB_NAME", "Осмотр"}});
        Insert("ORGANIZATIONS", {{"ORG_NO", Org},
                                 {"ORG_NAME", "ООО «Ромашка»"},
                                 {"ORG_INN", "7701234567"},
                                 {"ORG_TERR_NO", 300},
                                 {"ORG_PMT_NO", 120},
                                 {"ORG_KRE_CUR_NO", 101}});
        Insert("ORGANIZATIONS", {{"ORG_NO", OwnOrg}, {"ORG_NAME", "ЗАО «Работа»"}});
        // PER_ORG_NO and PER_OWN_ORG_NO name different organisations. The person's lookup joins
        // both, which gives ORG_NAME for the first and ORG_NAME_1 for the second.
        Insert("PERSONS", {{"PER_NO", Client},
                           {"PER_FULL_NAME", ClientName},
                           {"PER_LAS_NAME", "Иванов"},
                           {"PER_BIRTH", QDateTime(QDate(1980, 5, 17), QTime(0, 0))},
                           {"PER_ADDRESS1", "ул. Ленина, 1"},
                           {"PER_NO_MED_MAP", "К-17"},
                           {"PER_ORG_NO", Org},
                           {"PER_OWN_ORG_NO", OwnOrg},
                           {"PER_PMT_NO", 121}});
        const std::pair<double, const char*> staff[] = {{Specialist1, "Петров Пётр Петрович"},
                                                        {Specialist2, "Сидорова Анна Олеговна"},
                                                        {Specialist3, "Кузнецов Олег Ильич"},
                                                        {CourseClient, "Смирнова Мария Петровна"}};
        for (const auto& [no, name] : staff)
            Insert("PERSONS", {{"PER_NO", no}, {"PER_FULL_NAME", QString::fromUtf8(name)}});

        // Stored as a rich text BLOB in ORD_TEXT. Engine 1 prints its text, while engine 2 leaves
        // the placeholder of this field as it stands.
        QTextDocument text;
        text.setPlainText(QStringLiteral("Лечение завершено"));
        // The course belongs to CourseClient and not to Client, so a printed name tells whether
        // the course or the person supplied it. The client is PER_FULL_NAME, and the three
        // specialists follow as PER_FULL_NAME_1 to PER_FULL_NAME_3.
        Insert("ORDERS", {{"ORD_NO", Course},
                          {"ORD_PAT_NO", CourseClient},
                          {"ORD_DOC1_NO", Specialist1},
                          {"ORD_DOC2_NO", Specialist2},
                          {"ORD_DOC3_NO", Specialist3},
                          {"ORD_TOTAL_PRICE", 1234.5},
                          {"ORD_STRT", CourseStart},
                          {"ORD_CRN_NO", 100},
                          {"ORD_PMT_NO", 120},
                          {"ORD_TRF_NO", 400},
                          {"ORD_ORG_NO", Org},
                          {"ORD_DIV_NO", 500},
                          {"ORD_TEXT", RichTextToBlob(&text)}});
        // Values common to both payments. Each row is a copy with its own key, and only the first
        // copy gets PSA_PMT_NO, so the method is the one thing that can make their lookups differ.
        const QVariantMap payment{{"PSA_PER_NO", Client},      {"PSA_DOC_NO", Specialist1},
                                  {"PSA_MED_NO", Specialist2}, {"PSA_CUR_NO_DEB", 100},
                                  {"PSA_CUR_NO_KRE", 101},     {"PSA_SUM_DEB", 500},
                                  {"PSA_ORG_NO", Org},         {"PSA_CAB_NO", 700}};
        QVariantMap withMethod = payment;
        withMethod.insert("PSA_NO", Payment);
        withMethod.insert("PSA_PMT_NO", 120);
        Insert("PATSALDO", withMethod);
        QVariantMap noMethod = payment;
        noMethod.insert("PSA_NO", PaymentNoMethod);
        Insert("PATSALDO", noMethod);

        // Shared in the same way by the two visits. The client gives PER_FULL_NAME, and VIS_AUT_NO
        // gives PER_FULL_NAME_2.
        const QVariantMap visit{{"VIS_PAT_NO", Client},
                                {"VIS_DOC_NO", Specialist1},
                                {"VIS_AUT_NO", Specialist3},
                                {"VIS_CAB_NO", 700},
                                {"VIS_JOB_NO", 900}};
        QVariantMap typed = visit;
        typed.insert("VIS_NO", Visit);
        typed.insert("VIS_VTY_NO", 100);
        Insert("VISITS", typed);
        QVariantMap untyped = visit;
        untyped.insert("VIS_NO", VisitNoType);
        Insert("VISITS", untyped);

        Insert("CONTRACTS", {{"CNT_NO", Contract},
                             {"CNT_NUMBER", "Д-15"},
                             {"CNT_PER_NO", Client},
                             {"CNT_ORG_NO", Org},
                             {"CNT_CAB_NO", 700},
                             {"CNT_TARIFF_NO", 400}});
        // Has neither a room nor a tariff. Its person and organisation are set, so those two joins
        // cannot be what drops the row.
        Insert("CONTRACTS", {{"CNT_NO", ContractNoRoom},
                             {"CNT_NUMBER", "Д-16"},
                             {"CNT_PER_NO", Client},
                             {"CNT_ORG_NO", Org}});
        Insert("NOTES",
               {{"NOTE_NO", Note}, {"NOTE_NOTE", "Заметка"}, {"NOTE_DOC_NO", Specialist2}});
        // No client comes first here, so the suffix is one lower than the number in the column:
        // DOT_PER2_NO gives PER_FULL_NAME_1 and DOT_PER3_NO gives PER_FULL_NAME_2.
        Insert("DOCTEMPLETS", {{"DOT_NO", DocTemplate},
                               {"DOT_NAME", "Справка"},
                               {"DOT_PER1_NO", Specialist1},
                               {"DOT_PER2_NO", Specialist2},
                               {"DOT_PER3_NO", Specialist3}});
    }

    // Engine 1 with every record set.
    QString FillRV(const QString& text)
    {
        QTextDocument doc;
        doc.setPlainText(text);
        // The order of the keys is person, course, payment, organisation, visit, contract, note,
        // document template. They have the same type, so the compiler does not notice two that are
        // swapped. Other tests pass 0 for a record that is not set.
        Lib->FillRVTemplate(&doc, Client, Course, Payment, Org, Visit, Contract, Note, DocTemplate);
        return doc.toPlainText();
    }

    // Engine 2 with the person and the course as the client card sets them.
    QString FillRE(const QString& text)
    {
        // FillRETemplate reads its keys from this shared context and writes the organisation it
        // finds back to it. Without the reset, the keys of one case would carry over into the
        // next.
        TemplateContext = TTemplateContext{};
        TemplateContext.PerNo = Client;
        TemplateContext.OrdNo = Course;
        QTextDocument doc;
        doc.setPlainText(text);
        Lib->FillRETemplate(&doc);
        return doc.toPlainText();
    }

    std::unique_ptr<TLibDM> Lib;
};

KV_INSTANTIATE_ENGINES(TemplateFill);

struct TCase
{
    QString Template;
    QString Expected;
};

// Goes on after a failed case. The template is added to the message because the cases share one
// source line, which would not tell them apart.
void ExpectCases(const std::vector<TCase>& cases, const std::function<QString(QString)>& fill)
{
    for (const TCase& c : cases)
        EXPECT_EQ(fill(c.Template), c.Expected) << c.Template.toStdString();
}

TEST_P(TemplateFill, LookupsNameRepeatedColumnsWithSuffixesAndKeepTheirInnerJoins)
{
    // One check: Key is bound to the parameter Param of the group's query, and the column Field of
    // its first row must read as Expected.
    struct TLookupCase
    {
        const char* Group;
        const char* Param;
        double Key;
        const char* Field;
        QString Expected;
    };
    // Where several joined tables bring the same column name, the first keeps it and the following
    // ones get _1, _2 and so on. In ORD the client is PER_FULL_NAME and the second specialist
    // PER_FULL_NAME_2.
    const std::vector<TLookupCase> cases{
        {"PER", "PerNo", Client, "ORG_NAME", "ООО «Ромашка»"},
        {"PER", "PerNo", Client, "ORG_NAME_1", "ЗАО «Работа»"},
        {"PER", "PerNo", Client, "PMT_NAME", "Форма оплаты \"+\""},
        {"ORD", "OrdNo", Course, "PER_FULL_NAME", CourseClientName},
        {"ORD", "OrdNo", Course, "PER_FULL_NAME_1", "Петров Пётр Петрович"},
        {"ORD", "OrdNo", Course, "PER_FULL_NAME_2", "Сидорова Анна Олеговна"},
        {"ORD", "OrdNo", Course, "PER_FULL_NAME_3", "Кузнецов Олег Ильич"},
        {"ORD", "OrdNo", Course, "DIV_NAME", "Терапия"},
        {"PSA", "PsaNo", Payment, "CUR_DENOTE", "руб."},
        {"PSA", "PsaNo", Payment, "CUR_DENOTE_1", "USD"},
        {"PSA", "PsaNo", Payment, "PER_FULL_NAME_2", "Сидорова Анна Олеговна"},
        {"PSA", "PsaNo", Payment, "ORG_INN", "7701234567"},
        {"PSA", "PsaNo", Payment, "CAB_CODE", "105"},
        {"ORG", "OrgNo", Org, "TERR_NAME", "Московская область"},
        {"ORG", "OrgNo", Org, "CUR_DENOTE", "USD"},
        {"VIS", "VisNo", Visit, "VTY_NAME", "Прием у врача"},
        {"VIS", "VisNo", Visit, "JOB_NAME", "Осмотр"},
        {"VIS", "VisNo", Visit, "PER_FULL_NAME", ClientName},
        {"VIS", "VisNo", Visit, "PER_FULL_NAME_2", "Кузнецов Олег Ильич"},
        {"CON", "ConNo", Contract, "PER_NO_MED_MAP", "К-17"},
        {"CON", "ConNo", Contract, "ORG_NAME", "ООО «Ромашка»"},
        {"CON", "ConNo", Contract, "CAB_NAME", "Кабинет 5"},
        {"CON", "ConNo", Contract, "TRF_NAME", "Основной"},
        {"NOT", "NotNo", Note, "PER_FULL_NAME", "Сидорова Анна Олеговна"},
        {"DOT", "DotNo", DocTemplate, "PER_FULL_NAME_1", "Сидорова Анна Олеговна"},
    };
    for (const auto& c : cases) {
        TQuery& q = *Lib->LookupByGroup(QLatin1String(c.Group));
        q.SetParam(QLatin1String(c.Param), c.Key);
        q.Open();
        // Stops at a lookup without a row, since the field check below needs one to read from.
        ASSERT_FALSE(q.Eof()) << c.Group;
        EXPECT_EQ(q.FieldByName(QLatin1String(c.Field)).AsString(), c.Expected)
            << c.Group << "." << c.Field;
        // Closed so that the next case of the same group opens the query again with its own key.
        q.Close();
    }

    // Every result name is unique, so a placeholder names one column.
    for (const QString& group : TLibDM::LookupGroups()) {
        TQuery& q = *Lib->LookupByGroup(group);
        q.Open(); // no key: no row, every field
        QSet<QString> names;
        for (int i = 0; i < q.FieldCount(); ++i) {
            EXPECT_FALSE(names.contains(q.FieldName(i)))
                << group.toStdString() << " " << q.FieldName(i).toStdString();
            names.insert(q.FieldName(i));
        }
        q.Close();
    }

    // Payment method, contact type, and the contract's person, organisation and room are inner
    // joins: without them there is no row.
    const std::vector<std::tuple<const char*, const char*, double>> missing{
        {"PSA", "PsaNo", PaymentNoMethod},
        {"VIS", "VisNo", VisitNoType},
        {"CON", "ConNo", ContractNoRoom}};
    for (const auto& [group, param, key] : missing) {
        TQuery& q = *Lib->LookupByGroup(QLatin1String(group));
        q.SetParam(QLatin1String(param), key);
        q.Open();
        // The record itself is stored in its table, so the empty result comes from a join that
        // finds no partner.
        EXPECT_TRUE(q.Eof()) << group;
        q.Close();
    }
}

TEST_P(TemplateFill, Engine1SearchesPersonFirstAndAppliesItsMarkers)
{
    const QString birth = QStringLiteral("17.05.1980");
    // The end of a placeholder selects the form: "?" the plain value, "#D" the date, "#T" date and
    // time, "#H" the time, "##" the amount in words. So "{ORD.ORD_STRT#T}" prints 05.03.2024 14:30
    // and "{ORD.ORD_STRT#H}" only 14:30. The plain price keeps its short form 1234.5, unlike in
    // engine 2.
    ExpectCases(
        {
            // Without a group the first lookup that has the field: the person before the course.
            {"{PER_FULL_NAME?}", ClientName},
            {"{ORD.PER_FULL_NAME?}", CourseClientName},
            {"{ORD.PER_FULL_NAME_3?}", "Кузнецов Олег Ильич"},
            {"{PSA.CUR_DENOTE_1?}", "USD"},
            {"{CAB_NAME?}", "Кабинет 5"}, // first in the payment's room
            {"{ORD_NO?}", "1234"},
            {"{ORD.ORD_TOTAL_PRICE?}", "1234.5"},
            {"{NOT.NOTE_NOTE?}", "Заметка"},
            {"{DOT.PER_FULL_NAME_2?}", "Кузнецов Олег Ильич"},
            {"{PER.PER_BIRTH?}", birth},
            // An unknown group reads the person.
            {"{ZZZ.PER_FULL_NAME?}", ClientName},
            // Dates: empty when there is none, the time "00:00".
            {"{ORD.ORD_STRT#D}", "05.03.2024"},
            {"{ORD.ORD_STRT#T}", "05.03.2024 14:30"},
            {"{ORD.ORD_STRT#H}", "14:30"},
            {"{ORD.ORD_PAID#D}", ""},
            {"{ORD.ORD_PAID#T}", ""},
            {"{ORD.ORD_PAID#H}", "00:00"},
            {"{ORD.ORD_TOTAL_PRICE##}", AmountInWords(1234.5)},
            // A marker of no meaning gives nothing.
            {"{ORD.ORD_STRT#X}", ""},
            // Unknown fields are removed; "{XYZ}" is field "X" with marker "Z".
            {"{XYZ}", ""},
            {"{PER.NO_SUCH?}", ""},
            {"до {ORD.ORD_NOTE?}после", "до после"},
            // Shorter than five characters: not a placeholder.
            {"{AB}", "{AB}"},
            {"{PER.PER_FULL_NAME?}, {ORD.PER_FULL_NAME_1?} и {DATE#D}",
             ClientName + ", Петров Пётр Петрович и " + Today()},
            // Rich text of a BLOB gives its text, and a text is no amount.
            {"{ORD.ORD_TEXT?}", "Лечение завершено"},
            {"{PER.PER_FULL_NAME##}", ""},
            // A lone brace of the text is no part of the placeholder that follows it, and a
            // placeholder never spans paragraphs.
            {"Скобка { и {PER.PER_FULL_NAME?}", "Скобка { и " + ClientName},
            {"Начало {PER.PER_FULL_NAME?\nконец}", "Начало {PER.PER_FULL_NAME?\nконец}"},
        },
        [this](const QString& text) { return FillRV(text); });
}

TEST_P(TemplateFill, Engine1FixedFieldsAndKeysWithoutRecords)
{
    QTextDocument doc;
    doc.setPlainText(QStringLiteral("{DATE#D}|{DATETIME#T}|{TIME#H}|{PER_FULL_NAME?}|"
                                    "{ORD.PER_FULL_NAME?}"));
    // A person key without a record: the person's lookup still has the field, so it is the one
    // taken, and it is empty.
    constexpr double NoSuchPerson = 9999;
    Lib->FillRVTemplate(&doc, NoSuchPerson, Course, 0, 0, 0, 0, 0, 0);
    const QStringList parts = doc.toPlainText().split(u'|');
    // Each part is read by index below, so a wrong count has to end the test here.
    ASSERT_EQ(parts.size(), 5);
    EXPECT_EQ(parts[0], Today());
    // The clock's value cannot be foretold, so only its form is checked. The current time comes
    // with seconds here, while "#T" on a stored field stops at the minutes.
    EXPECT_TRUE(QDateTime::fromString(parts[1], QStringLiteral("dd.MM.yyyy HH:mm:ss")).isValid())
        << parts[1].toStdString();
    EXPECT_TRUE(QTime::fromString(parts[2], QStringLiteral("HH:mm:ss")).isValid())
        << parts[2].toStdString();
    EXPECT_EQ(parts[3], QString());
    // The prefix names the course's lookup directly, so the missing person does not matter for
    // this placeholder.
    EXPECT_EQ(parts[4], CourseClientName);
    // The lookups must be closed again after a filling, also when a key has led to no row.
    for (const QString& group : TLibDM::LookupGroups())
        EXPECT_FALSE(Lib->LookupByGroup(group)->Active()) << group.toStdString();
}

TEST_P(TemplateFill, Engine2FillsTheCourseFirstAndLeavesUnknownPlaceholders)
{
    // Engine 2 knows no group prefix. The lookups take their turns on the document, so for a name
    // they share their order decides whose value is printed. It also differs from engine 1 in its
    // results: an unknown field stays in the text, the price has two decimals (1234.50), and a
    // missing date or time prints as a dash.
    ExpectCases(
        {
            // The course is filled before the person.
            {"{PER_FULL_NAME?}", CourseClientName},
            {"{PER_NO_MED_MAP?}", "К-17"},
            {"{ORD_NO?}", "1234"},
            {"{ORD_TOTAL_PRICE?}", "1234.50"},
            {"{ORD_TOTAL_PRICE##}", AmountInWords(1234.5)},
            {"{ORD_STRT#D} {ORD_STRT#H}", "05.03.2024 14:30"},
            {"{ORD_PAID#D} {ORD_PAID#H}", "- -"},
            {"{PER_BIRTH#D}", "17.05.1980"},
            // The organisation comes from the person when none is set.
            {"{ORG_INN?}", "7701234567"},
            // Unknown fields, group prefixes and binary fields stay.
            {"{NO_SUCH?}", "{NO_SUCH?}"},
            {"{ORD.ORD_NO?}", "{ORD.ORD_NO?}"},
            {"{ORD_TEXT?}", "{ORD_TEXT?}"},
            {"{PER_FULL_NAME#D}", "{PER_FULL_NAME#D}"},
            // Up to three of each field per lookup; a fourth is left to the next lookup that has
            // the field (the person), or stays.
            {"{ORD_NO?}{ORD_NO?}{ORD_NO?}{ORD_NO?}", "123412341234{ORD_NO?}"},
            {"{PER_FULL_NAME?}|{PER_FULL_NAME?}|{PER_FULL_NAME?}|{PER_FULL_NAME?}",
             QStringList{CourseClientName, CourseClientName, CourseClientName, ClientName}.join(
                 u'|')},
            // Every date and every time.
            {"{DATE#D} {DATE#D} {DATE#D} {DATE#D}",
             QStringList(4, Today()).join(u' ')},
        },
        [this](const QString& text) { return FillRE(text); });

    FillRE(QStringLiteral("{TIME#H}"));
    // FillRE sets only the person and the course, so this key was found during the filling.
    EXPECT_EQ(TemplateContext.OrgNo, Org); // kept in the context
    QTextDocument doc;
    doc.setPlainText(QStringLiteral("{TIME#H}|{TIME#H}|{TIME#H}"));
    // Runs on the context that FillRE left behind, with the organisation already set.
    Lib->FillRETemplate(&doc);
    const QStringList times = doc.toPlainText().split(u'|');
    ASSERT_EQ(times.size(), 3);
    // Checks the form only, as the time moves on. Engine 2 prints hours and minutes, without the
    // seconds engine 1 gives for the same placeholder.
    for (const QString& time : times)
        EXPECT_TRUE(QTime::fromString(time, QStringLiteral("HH:mm")).isValid()) << time.toStdString();
}

// A value put into the document is never scanned for placeholders again: a client whose name
// reads like placeholders prints his name, not other fields.
TEST_P(TemplateFill, Engine2NeverFillsPlaceholdersInsideFilledValues)
{
    // Made of placeholders that engine 2 can fill from the person, the organisation, the clock and
    // the course. If a later step looked into the inserted name, a part of it would turn into a
    // value.
    const QString name = QStringLiteral("{PER_NO_MED_MAP?}{ORG_INN?}{DATE#D}{ORD_NO?}");
    // Both persons get the name, because "{PER_FULL_NAME?}" is filled from the course's client
    // before the person. The parameter :Name occurs twice in the statement and is bound once.
    ExecSqlText(QStringLiteral("update PERSONS set PER_FULL_NAME = :Name, PER_LAS_NAME = :Name "
                               "where PER_NO in (:A, :B)"),
                {{QStringLiteral("Name"), name},
                 {QStringLiteral("A"), Client},
                 {QStringLiteral("B"), CourseClient}});
    ExpectCases(
        {
            {"{PER_FULL_NAME?}", name},
            {"{PER_LAS_NAME?} {PER_NO_MED_MAP?}", name + " К-17"},
            {"{PER_FULL_NAME?}|{ORG_INN?}|{DATE#D}", name + "|7701234567|" + Today()},
        },
        [this](const QString& text) { return FillRE(text); });
    // The same holds for one lookup filled on its own.
    QTextDocument doc;
    doc.setPlainText(QStringLiteral("{PER_FULL_NAME?} {PER_FULL_NAME?}"));
    // The inserted name contains "{PER_NO_MED_MAP?}", a field of this very query, so scanning it
    // again would put К-17 into the result.
    FillRichEditFromQuery(*Lib->LookupByGroup(QStringLiteral("PER")), QStringLiteral("PerNo"), &doc,
                          Client);
    EXPECT_EQ(doc.toPlainText(), name + u' ' + name);
}

// A text that the conversion would read as "nan" or "inf" gives no amount in words.
TEST_P(TemplateFill, NonFiniteTextGivesNoAmountInWords)
{
    // The texts go into a character column and reach the amount through the "##" marker, which has
    // to turn them into a number first.
    for (const char* text : {"nan", "inf", "-inf"}) {
        ExecSqlText(
            QStringLiteral("update PERSONS set PER_NO_MED_MAP = :T where PER_NO = :P"),
            {{QStringLiteral("T"), QString::fromLatin1(text)}, {QStringLiteral("P"), Client}});
        // The brackets show that the placeholder was removed and the text around it kept.
        EXPECT_EQ(FillRV(QStringLiteral("[{PER_NO_MED_MAP##}]")), QStringLiteral("[]")) << text;
    }
}

// A template's file name comes from a stored row: a link inside the templates folder that leads
// out of it is refused like a name that does.
TEST_P(TemplateFill, TemplateLinkLeadingOutOfTheFolderIsRefused)
{
    QTemporaryDir root;
    // The folder "tems" holds dog.rtf and both links, while secret.rtf lies beside it. So own.rtf
    // leads to a file within the folder and link.rtf to one outside.
    const QString tems = root.filePath(QStringLiteral("tems"));
    QDir().mkpath(tems);
    for (const QString& file :
         {root.filePath(QStringLiteral("secret.rtf")), tems + QStringLiteral("/dog.rtf")}) {
        // Opening for writing creates an empty file, which is enough here: the files have to
        // exist, and their contents are not read.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // The link's own name lies inside the folder, so only its resolved target shows that it leads
    // out.
    QFile::link(root.filePath(QStringLiteral("secret.rtf")), tems + QStringLiteral("/link.rtf"));
    QFile::link(tems + QStringLiteral("/dog.rtf"), tems + QStringLiteral("/own.rtf"));
    const struct
    {
        const char* File;
        bool Taken;
    } cases[] = {{"dog.rtf", true}, {"own.rtf", true}, {"link.rtf", false}};
    // Raised before each insert, so the rows get 9001 to 9003, clear of DocTemplate with its 1300.
    double key = 9000;
    for (const auto& c : cases) {
        // A new object for each case, so that the count of messages below belongs to this case
        // alone.
        TScriptedDialogs dialogs;
        Insert("DOCTEMPLETS",
               {{"DOT_NO", ++key}, {"DOT_NAME", "Шаблон"}, {"DOT_FILENAME", c.File}});
        TDotParams params;
        // The three results go together: a file that is taken gives true, a path and no message; a
        // refused one gives false, an empty path and one message.
        EXPECT_EQ(GetDotParams(params, key, tems), c.Taken) << c.File;
        EXPECT_EQ(params.Path.isEmpty(), !c.Taken) << c.File;
        EXPECT_EQ(dialogs.ShownTexts().size(), c.Taken ? 0 : 1) << c.File;
    }
}

TEST_P(TemplateFill, Engine2ForACourseKeepsTheContractOfTheContext)
{
    TemplateContext = TTemplateContext{};
    TemplateContext.ConNo = Contract;
    TemplateContext.VisNo = Visit;
    TemplateContext.PsaNo = Payment;
    // Deliberately not the organisation expected at the end, so that the check of OrgNo shows a
    // replaced key and not one left alone.
    TemplateContext.OrgNo = OwnOrg;
    QTextDocument doc;
    doc.setPlainText(
        QStringLiteral("{CNT_NUMBER?}|{VIS_NO?}|{PSA_NO?}|{ORG_INN?}|{PER_FULL_NAME?}"));
    // Person and course come from the arguments. Of the keys set above only the contract survives:
    // visit and payment are cleared, and the organisation becomes Org, to which both the client
    // and the course belong.
    Lib->FillRETemplateOrd(&doc, Client, Course);
    // Visit 800 and payment 600 exist in the database. Their placeholders stay because the keys
    // were cleared before the filling.
    EXPECT_EQ(doc.toPlainText(),
              QStringLiteral("Д-15|{VIS_NO?}|{PSA_NO?}|7701234567|") + CourseClientName);
    EXPECT_EQ(TemplateContext.PerNo, Client);
    EXPECT_EQ(TemplateContext.OrdNo, Course);
    EXPECT_EQ(TemplateContext.OrgNo, Org);
    EXPECT_EQ(TemplateContext.ConNo, Contract);
    EXPECT_EQ(TemplateContext.VisNo, 0);
    EXPECT_EQ(TemplateContext.PsaNo, 0);

    // A new module starts with an empty context.
    TLibDM other(Db());
    // The context is emptied by the constructor even though Lib is still alive. A caller therefore
    // has to create the module first and set the keys afterwards, or they are lost.
    EXPECT_EQ(TemplateContext.ConNo, 0);
    EXPECT_EQ(TemplateContext.PerNo, 0);
}

TEST_P(TemplateFill, ValuesTakeTheFormatOfTheirPlaceholder)
{
    QTextCharFormat plain;
    QTextCharFormat marked;
    marked.setFontWeight(QFont::Bold);
    marked.setForeground(Qt::red);
    QTextCharFormat markedItalic = marked;
    markedItalic.setFontItalic(true);

    // The placeholder is split by formatting: engine 1 still finds its text.
    const auto build = [&](QTextDocument& doc, const QString& head, const QString& tail) {
        // The two parts of the placeholder differ only in italics, which is enough for the
        // document to keep them as separate fragments.
        QTextCursor c(&doc);
        c.insertText(QStringLiteral("Клиент: "), plain);
        c.insertText(head, marked);
        c.insertText(tail, markedItalic);
        c.insertText(QStringLiteral(", конец"), plain);
    };
    const auto check = [&](QTextDocument& doc, const QString& name) {
        // A failed ASSERT leaves only this lambda, so the test still goes on with the other
        // engine.
        ASSERT_EQ(doc.toPlainText(), QStringLiteral("Клиент: ") + name + QStringLiteral(", конец"));
        const auto formatOf = [&doc](int index) {
            QTextCursor c(&doc);
            // charFormat describes the character before the cursor, so the one at index is read
            // from position index + 1.
            c.setPosition(index + 1);
            return c.charFormat();
        };
        const int at = int(QStringLiteral("Клиент: ").size());
        // The first and the last character of the value must be bold, red and upright. That is the
        // format of the placeholder's head, so the whole value follows the place where the
        // placeholder starts and not its italic tail.
        for (const int i : {at, at + int(name.size()) - 1}) {
            EXPECT_EQ(formatOf(i).fontWeight(), QFont::Bold);
            EXPECT_EQ(formatOf(i).foreground().color(), QColor(Qt::red));
            EXPECT_FALSE(formatOf(i).fontItalic());
        }
        // The neighbours on both sides, the comma after the value and the space before it, must
        // not take over its format.
        EXPECT_NE(formatOf(at + int(name.size())).fontWeight(), QFont::Bold);
        EXPECT_NE(formatOf(at - 1).fontWeight(), QFont::Bold);
    };

    QTextDocument rv;
    build(rv, QStringLiteral("{PER.PER_"), QStringLiteral("FULL_NAME?}"));
    Lib->FillRVTemplate(&rv, Client, Course, 0, 0, 0, 0, 0, 0);
    check(rv, ClientName);

    QTextDocument re;
    build(re, QStringLiteral("{PER_FULL_"), QStringLiteral("NAME?}"));
    // The course is left unset because it would be filled first and would print its own client's
    // name.
    TemplateContext = TTemplateContext{};
    TemplateContext.PerNo = Client;
    Lib->FillRETemplate(&re);
    check(re, ClientName);
}

TEST_P(TemplateFill, EditorFillingIsOneUndoStepWithTheCaretAtTheStart)
{
    QTextEdit edit;
    const QString text = QStringLiteral("Договор {CON.CNT_NUMBER?} с {PER.PER_FULL_NAME?}");
    edit.setPlainText(text);
    // The caret is moved away from the start, so that position 0 below is the work of the filling.
    edit.moveCursor(QTextCursor::End);
    // Only the person and the contract are set, one for each placeholder of the text.
    Lib->FillRVTemplate(&edit, Client, 0, 0, 0, 0, Contract, 0, 0);
    EXPECT_EQ(edit.toPlainText(), QStringLiteral("Договор Д-15 с ") + ClientName);
    EXPECT_EQ(edit.textCursor().position(), 0);
    EXPECT_FALSE(edit.textCursor().hasSelection());
    // A single undo has to bring back both placeholders, so the two replacements must form one
    // edit block. Setting the text has reset the history, so the undo cannot go back beyond the
    // template.
    edit.undo();
    EXPECT_EQ(edit.toPlainText(), text);
}

TEST_P(TemplateFill, CatalogueOfPlaceholdersIsRebuiltWithLabels)
{
    // An outdated row of a group that the rebuild covers, followed by a row under a code that is
    // no lookup group. The first must vanish and the second must stay.
    Lib->InsTmg(QStringLiteral("PER"), QStringLiteral("{PER.OLD_FIELD?}"),
                QStringLiteral("Старое"));
    Lib->InsTmg(QStringLiteral("XYZ"), QStringLiteral("{XYZ.OTHER?}"), QStringLiteral("Чужое"));
    const auto count = [](const QString& code) {
        return SelectInt(QStringLiteral("select count(*) from TEMPGROUPS where TMG_CODE = :Code"),
                         {{QStringLiteral("Code"), code}});
    };
    // Gives an empty string when no row has the placeholder, which the check for the outdated row
    // relies on.
    const auto label = [](const QString& field) {
        return SelectStr(QStringLiteral("select TMG_FNAME from TEMPGROUPS where TMG_FIELD = :F"),
                         {{QStringLiteral("F"), field}});
    };

    // The second round shows that a rebuild replaces the rows: if it added to them, the counts
    // would double.
    for (int round = 0; round < 2; ++round) {
        Lib->BuildTmgCatalog();
        for (const QString& group : TLibDM::LookupGroups()) {
            TQuery& q = *Lib->LookupByGroup(group);
            // The rebuild needs the fields of each lookup and has to leave the query closed, as it
            // found it.
            EXPECT_FALSE(q.Active());
            q.Open();
            const int fields = q.FieldCount();
            q.Close();
            // One catalogue row for each field of the lookup. ORD has one more,
            // "{ORD.ORD_ITEMS?}", which is no column of the query.
            EXPECT_EQ(count(group), fields + (group == QLatin1String("ORD") ? 1 : 0))
                << group.toStdString();
        }
    }
    EXPECT_EQ(label(QStringLiteral("{PER.OLD_FIELD?}")), QString());
    EXPECT_EQ(count(QStringLiteral("XYZ")), 1);

    // The placeholders are compared with their markers, so the table also checks that date fields
    // are offered with "#D" and the others with "?".
    const std::vector<std::pair<QString, QString>> labels{
        {"{PER.PER_FULL_NAME?}", "Полное имя"},
        {"{PER.PER_ADDRESS1?}", "Адрес, строка 1"},
        {"{PER.PER_NO_MED_MAP?}", "Номер карты"},
        {"{PER.PER_BIRTH#D}", "Дата рождения"},
        {"{PER.ORG_NAME_1?}", "Компания - место работы"},
        {"{PER.PER_DATE_IMP#D}", "PER_DATE_IMP"}, // no caption
        {"{ORD.ORD_PAID#D}", "Дата - оплачено"},
        {"{ORD.ORD_NO?}", "Уникальный номер счета (ID)"},
        {"{ORD.PER_FULL_NAME_1?}", "Специалист 1"},
        {"{ORD.ORD_ITEMS?}", "Содержание счета"},
        {"{PSA.CUR_DENOTE_1?}", "Валюта начисления"},
        {"{VIS.VTY_NAME?}", "Тип контакта"},
        {"{CON.CNT_DATE#D}", "Дата нач."},
        {"{DOT.PER_FULL_NAME_2?}", "Утвердил"},
    };
    for (const auto& [field, text] : labels)
        EXPECT_EQ(label(field), text) << field.toStdString();

    // Every placeholder the catalogue offers is one that engine 1 fills.
    TQuery all(Db());
    // Leaves out the foreign row inserted at the start of this test and the one ORD entry that has
    // no column behind it.
    all.SetSql(QStringLiteral("select TMG_FIELD from TEMPGROUPS where TMG_CODE <> 'XYZ' and "
                              "TMG_FIELD <> '{ORD.ORD_ITEMS?}'"));
    all.Open();
    QStringList placeholders;
    for (; !all.Eof(); all.Next())
        placeholders << all.Fields(0).AsString();
    all.Close();
    // Each placeholder gets a paragraph of its own. One that the engine did not recognise would
    // keep its opening brace.
    const QString filled = FillRV(placeholders.join(u'\n'));
    // The text has a line for each catalogue entry, so a failure shows only its beginning.
    EXPECT_FALSE(filled.contains(u'{')) << filled.left(200).toStdString();
}

TEST_P(TemplateFill, CatalogueGroupKeepsItsRowsWhenTheRebuildFails)
{
    // A table whose check refuses one placeholder, so that the rebuild fails half-way.
    Db()->Exec(QStringLiteral("drop table TEMPGROUPS"));
    // The check refuses exactly the placeholder that a column named BOOM gives in group PER, and
    // lets the others through.
    Db()->Exec(QStringLiteral("create table TEMPGROUPS (TMG_CODE varchar(12), "
                              "TMG_FIELD varchar(32) check (TMG_FIELD <> '{PER.BOOM?}'), "
                              "TMG_FNAME varchar(128))"));
    Lib->InsTmg(QStringLiteral("PER"), QStringLiteral("{PER.OLD_FIELD?}"),
                QStringLiteral("Старое"));
    TQuery fields(Db());
    // The order of the columns matters: GOOD is accepted first and BOOM is refused after it, so
    // the error comes when the group has already been changed.
    fields.SetSql(QStringLiteral("select 1 as GOOD, 2 as BOOM"));
    // The error is passed on to the caller, but only after cleaning up: the transaction is ended,
    // the query closed and the old row restored.
    EXPECT_THROW(Lib->BuildTmgGroup(fields, QStringLiteral("PER")), EDatabaseError);
    EXPECT_FALSE(Db()->InTransaction());
    EXPECT_FALSE(fields.Active());
    EXPECT_EQ(SelectStr(QStringLiteral("select TMG_FIELD from TEMPGROUPS")),
              QStringLiteral("{PER.OLD_FIELD?}"));
    // A count of one shows that the row already written for GOOD was taken back as well.
    EXPECT_EQ(SelectInt(QStringLiteral("select count(*) from TEMPGROUPS")), 1);
}

TEST_P(TemplateFill, FilledRtfTemplateSurvivesTheCodec)
{
    // As Word writes it: cp1251 text, braces of the text escaped, the placeholder bold.
    const QByteArray rtf =
        "{\\rtf1\\ansi\\ansicpg1251\\deff0{\\fonttbl{\\f0\\froman\\fcharset204 Times New Roman;}}"
        "\\pard\\f0\\fs24 \\'c4\\'ee\\'e3\\'ee\\'e2\\'ee\\'f0 \\'f1 {\\b \\{PER.PER_FULL_NAME?\\}}"
        ".\\par \\'d1\\'f3\\'ec\\'ec\\'e0: \\{ORD.ORD_TOTAL_PRICE##\\}\\par}";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString templateFile = dir.filePath(QStringLiteral("Договор.rtf"));
    {
        // Each file object lives in a block of its own. Its destructor closes the file, so the
        // contents are on disk before the next block reads them.
        QFile f(templateFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(rtf);
    }

    QTextDocument doc;
    {
        QFile f(templateFile);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        ASSERT_TRUE(RtfToDocument(f.readAll(), &doc));
    }
    // The escaped braces of the RTF source are ordinary characters once it is read, so the engine
    // finds "{PER.PER_FULL_NAME?}" as in a typed text.
    Lib->FillRVTemplate(&doc, Client, Course, 0, 0, 0, 0, 0, 0);
    // The first paragraph mark becomes the line break between the two sentences. What the last one
    // leaves at the end is removed by trimmed().
    const QString expected = QStringLiteral("Договор с ") + ClientName +
                             QStringLiteral(".\nСумма: ") + AmountInWords(1234.5);
    EXPECT_EQ(doc.toPlainText().trimmed(), expected);

    const QString filledFile = dir.filePath(QStringLiteral("Договор заполненный.rtf"));
    {
        QFile f(filledFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(DocumentToRtf(&doc));
    }
    QTextDocument back;
    {
        QFile f(filledFile);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        ASSERT_TRUE(RtfToDocument(f.readAll(), &back));
    }
    // The same text is expected after writing and reading, so the Cyrillic letters and the
    // paragraph break have to come through the codec in both directions.
    EXPECT_EQ(back.toPlainText().trimmed(), expected);
    const QTextCursor name = back.find(ClientName);
    // A search without a result gives a null cursor, whose position would say nothing about the
    // format of the name.
    ASSERT_FALSE(name.isNull());
    QTextCursor probe(&back);
    // One past the start of the name reads its first character. It is bold only if the filling
    // kept the placeholder's format and the codec both wrote it and read it back.
    probe.setPosition(name.selectionStart() + 1);
    EXPECT_EQ(probe.charFormat().fontWeight(), QFont::Bold);
    // Reads the last letter of the first word, which stood outside the bold group, so the bold
    // must not have spread over the paragraph.
    probe.setPosition(back.find(QStringLiteral("Договор")).selectionEnd());
    EXPECT_NE(probe.charFormat().fontWeight(), QFont::Bold);
}

} // namespace
