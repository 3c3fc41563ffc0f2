// Diagnoses, groups and standards: the list statements on both engines and the writes.

#include "catalogue/diagnoses/DiasData.h"
#include "DiasFixture.h"

namespace {

// Checks the data functions of the diagnoses catalogue directly, with no window involved. SetUp
// stores two diagnoses with a code, one without, and two services; each test adds the groups,
// memberships and standard rows it needs. List filters are tested by building the statement,
// running it with its parameters and comparing the texts it returns. Writes are tested by counting
// rows or reading records back, so the expected counts depend on what SetUp has stored.
class DiasDataTest : public TDiasTest
{
protected:
    void SetUp() override
    {
        TDiasTest::SetUp();
        if (HasFatalFailure())
            return;
        AddDiasMessages();
        // The 11 is the object number that the "by object" case filters on.
        Caries = AddDia(QStringLiteral("K02"), QStringLiteral("Кариес дентина"), 11);
        Pulp = AddDia(QStringLiteral("K04"), QStringLiteral("Пульпит"));
        // Inserted directly to leave the code NULL. Such a diagnosis is missing from a search by
        // code but present when all are listed.
        Exec("insert into DIAGNOSES (DIA_NO, DIA_TEXT) values (90, 'Без кода')");
        Crown = AddJob(QStringLiteral("A01"), QStringLiteral("Коронка"));
        Fill = AddJob(QStringLiteral("A02"), QStringLiteral("Пломба"));
    }

    // Returns the texts of the diagnoses found, in the order of the statement, so the expected
    // lists check the sorting too.
    QStringList Codes(const TDiaFilter& f)
    {
        const TBuiltSql b = BuildDiaSql(f);
        return StatementColumn(Db(), b.Sql, b.Params, QStringLiteral("DIA_TEXT"));
    }

    qint64 Caries = 0, Pulp = 0, Crown = 0, Fill = 0;
};

TEST_P(DiasDataTest, DiagnosisListFilters)
{
    const qint64 group = AddDli(QStringLiteral("G"), QStringLiteral("Терапия"));
    Join(group, Pulp);
    // Two rows for one diagnosis: a plain join to the standard would list it twice, which the
    // "once each" case would catch.
    AddJdi(Caries, Crown);
    AddJdi(Caries, Fill);
    struct TCase
    {
        const char* Name;
        // Changes only the fields a case is about; the rest keep the defaults of a new filter, as
        // the mode does in the search by name.
        std::function<void(TDiaFilter&)> Set;
        QStringList Expected;
    };
    const QList<TCase> cases{
        {"by code, empty text: every diagnosis with a code",
         [](TDiaFilter& f) { f.Mode = TDiaSearchMode::ByCode; },
         {"Кариес дентина", "Пульпит"}},
        {"by name, either case",
         [](TDiaFilter& f) { f.Text = QStringLiteral("ДЕНТ"); },
         {"Кариес дентина"}},
        {"a quote is only text",
         [](TDiaFilter& f) { f.Text = QStringLiteral("') or ('1'='1"); },
         {}},
        {"mode * lists all",
         [](TDiaFilter& f) {
             f.Mode = TDiaSearchMode::All;
             // Matches no diagnosis, so a full list shows that this mode ignores the text.
             f.Text = QStringLiteral("zzz");
             f.Order = QStringLiteral("DIA_NO");
         },
         {"Без кода", "Кариес дентина", "Пульпит"}},
        {"by group",
         [&](TDiaFilter& f) {
             f.ByGroup = true;
             f.GroupNo = group;
         },
         {"Пульпит"}},
        {"by group without a group lists nothing", [](TDiaFilter& f) { f.ByGroup = true; }, {}},
        {"only those with a standard, once each",
         [](TDiaFilter& f) { f.WithStandard = true; },
         {"Кариес дентина"}},
        {"by object",
         [](TDiaFilter& f) {
             f.ByObject = true;
             f.ObjectNo = 11;
         },
         {"Кариес дентина"}},
        {"an unknown sort column falls back to the code",
         [](TDiaFilter& f) { f.Order = QStringLiteral("DIA_CODE; drop table JOBS"); },
         {"Без кода", "Кариес дентина", "Пульпит"}},
    };
    for (const TCase& c : cases) {
        // A new filter for every case, so that no setting leaks into the next.
        TDiaFilter f;
        c.Set(f);
        QStringList got = Codes(f);
        // The expected texts of that case are written in sorted order, so only the set of rows is
        // compared there.
        if (QLatin1String(c.Name).startsWith(QLatin1String("an unknown")))
            got.sort(); // NULL codes sort differently on the two engines
        EXPECT_EQ(got, c.Expected) << c.Name;
    }
}

TEST_P(DiasDataTest, DivisionFilterWithAndWithoutSubDivisions)
{
    // Division 1 with its sub-division 2; Pulp belongs to 2, its group to 1.
    Exec("insert into DIVINDEX (DVI_MAS_NO, DVI_DET_NO) values (1, 1), (1, 2), (2, 2), (0, 1), "
         "(0, 2)");
    Exec("update DIAGNOSES set DIA_DIV_NO = 2 where DIA_NO = :D", {{QStringLiteral("D"), Pulp}});
    const qint64 group = AddDli(QStringLiteral("G"), QStringLiteral("Терапия"));
    // No condition is needed, as the group just added is the only one.
    Exec("update DIALISTS set DLI_DIV_NO = 1");
    Join(group, Pulp);
    const auto dias = [&](qint64 div, bool children) {
        TDiaFilter f;
        f.Mode = TDiaSearchMode::All;
        f.ByDiv = true;
        f.DivNo = div;
        f.WithChildren = children;
        return Codes(f);
    };
    EXPECT_EQ(dias(1, true), QStringList{"Пульпит"});
    // The diagnosis belongs to 2, so division 1 finds it through its sub-division and not by its
    // own number.
    EXPECT_EQ(dias(1, false), QStringList{});
    EXPECT_EQ(dias(2, false), QStringList{"Пульпит"});
    const auto groups = [&](qint64 div, bool children) {
        TDliFilter f;
        f.ByDiv = true;
        f.DivNo = div;
        f.WithChildren = children;
        const TBuiltSql b = BuildDliSql(f);
        return int(StatementColumn(Db(), b.Sql, b.Params, QStringLiteral("DLI_NO")).size());
    };
    EXPECT_EQ(groups(0, true), 1);
    // The filter looks downwards only: the group belongs to 1, and 2 covers nothing but itself.
    EXPECT_EQ(groups(2, true), 0);
    // Inside a group the division filter gives way to the group.
    TDiaFilter f;
    // Division 1 without its sub-divisions gave an empty list above, so finding the diagnosis here
    // shows that the group alone decided.
    f.Mode = TDiaSearchMode::All;
    f.ByGroup = true;
    f.GroupNo = group;
    f.ByDiv = true;
    f.DivNo = 1;
    f.WithChildren = false;
    EXPECT_EQ(Codes(f), QStringList{"Пульпит"});
}

TEST_P(DiasDataTest, DeletingADiagnosisChecksCoursesAndTakesItsRowsAlong)
{
    const qint64 group = AddDli(QStringLiteral("G"), QStringLiteral("Терапия"));
    Join(group, Caries);
    Join(group, Pulp);
    AddJdi(Caries, Crown);
    AddJdi(Pulp, Crown);

    Exec("insert into ORDDIA (ODI_NO, ODI_DIA_NO) values (1, :D)", {{QStringLiteral("D"), Pulp}});
    EXPECT_TRUE(
        DiaReferenceMessage(*Db(), Pulp).contains(QStringLiteral("ORDDIA/поле ODI_DIA_NO")));
    // Emptied first, so that the next message can only come from the other table.
    Exec("delete from ORDDIA");
    Exec("insert into ORDJOB (OJB_NO, OJB_DIA_NO) values (1, :D)", {{QStringLiteral("D"), Pulp}});
    EXPECT_TRUE(
        DiaReferenceMessage(*Db(), Pulp).contains(QStringLiteral("ORDJOB/поле OJB_DIA_NO")));
    // This one is in a group and has a standard row, but neither counts as a reference that blocks
    // the delete.
    EXPECT_TRUE(DiaReferenceMessage(*Db(), Caries).isEmpty());

    // Both diagnoses have one membership and one standard row, so each table must drop from two
    // rows to one.
    DeleteDia(*Db(), Caries);
    EXPECT_EQ(
        Count("select COUNT(*) from DIAGNOSES where DIA_NO = :D", {{QStringLiteral("D"), Caries}}),
        0);
    EXPECT_EQ(Count("select COUNT(*) from JOBDIA"), 1); // Pulp's row stays
    EXPECT_EQ(Count("select COUNT(*) from DIALIS"), 1);
}

TEST_P(DiasDataTest, DeletingAGroupKeepsItsDiagnosesAndOtherMemberships)
{
    const qint64 a = AddDli(QStringLiteral("A"), QStringLiteral("Первая"));
    const qint64 b = AddDli(QStringLiteral("B"), QStringLiteral("Вторая"));
    Join(a, Caries);
    Join(b, Caries);
    DeleteDli(*Db(), a);
    EXPECT_EQ(Count("select COUNT(*) from DIALISTS"), 1);
    // The three from SetUp: deleting a group removes its memberships, not the diagnoses in them.
    EXPECT_EQ(Count("select COUNT(*) from DIAGNOSES"), 3);
    EXPECT_TRUE(IsInDiaList(*Db(), b, Caries));
    EXPECT_FALSE(IsInDiaList(*Db(), a, Caries));
}

TEST_P(DiasDataTest, IncludeSkipsMembersWithAWarning)
{
    const qint64 g = AddDli(QStringLiteral("G"), QStringLiteral("Терапия"));
    Join(g, Caries);
    // One of the two is already a member. It costs a warning and does not stop the other from
    // being added.
    const QStringList warnings = IncludeDiasInGroup(
        *Db(), g, QStringLiteral("Терапия"),
        {{Caries, QStringLiteral("Кариес дентина")}, {Pulp, QStringLiteral("Пульпит")}});
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].contains(QStringLiteral("Кариес дентина")));
    EXPECT_TRUE(warnings[0].endsWith(QStringLiteral("Терапия")));
    EXPECT_TRUE(IsInDiaList(*Db(), g, Pulp));
    // The old membership and the new one; the skipped diagnosis did not get a second row.
    EXPECT_EQ(Count("select COUNT(*) from DIALIS"), 2);
    DelDiaLis(*Db(), g, Pulp);
    EXPECT_FALSE(IsInDiaList(*Db(), g, Pulp));
}

TEST_P(DiasDataTest, StandardRowsFromThePickerKeepTheTypedQuantityAndSkipPresentServices)
{
    // Traced in order: the first row is added with 2.5, the second repeats its service and is
    // reported, the third and fourth are passed over silently, and the fifth is added with its
    // quantity cut to MaxJdiQuantity. That makes two. The third must not count its service as
    // present, or the fifth would be refused.
    const QList<TServiceSetRow> rows{
        {QStringLiteral("A01"), QStringLiteral("Коронка"), 2.5, double(Crown)},
        {QStringLiteral("A01"), QStringLiteral("Коронка"), 1, double(Crown)},
        {QStringLiteral("A02"), QStringLiteral("Пломба"), 0, double(Fill)},   // no quantity
        {QStringLiteral("X"), QStringLiteral("ручная"), 3, 0},                // no service
        {QStringLiteral("A02"), QStringLiteral("Пломба"), 5e9, double(Fill)}, // too many
    };
    QStringList present;
    EXPECT_EQ(AddStandardRows(*Db(), Caries, rows, &present), 2);
    EXPECT_EQ(present, QStringList{QStringLiteral("Коронка")});
    TQuery q(Db());
    const TBuiltSql b = BuildJdiSql(Caries);
    q.SetSql(b.Sql);
    q.SetParam(QStringLiteral("DIA_NO"), Caries);
    QList<double> quantities;
    for (q.Open(); !q.Eof(); q.Next())
        quantities << q.FieldByName(QStringLiteral("JDI_JOB_QNT")).AsFloat();
    // The same service a second time is not added, as the row editor refuses it; the order is by
    // service code.
    EXPECT_EQ(quantities, (QList<double>{2.5, MaxJdiQuantity}));
    EXPECT_TRUE(JdiExists(*Db(), Caries, Crown));
    EXPECT_FALSE(JdiExists(*Db(), Pulp, Crown));
    // Picked again later: nothing is added.
    present.clear();
    // The service now comes from the stored standard and not from an earlier row of the same call,
    // and it is reported in the same way.
    EXPECT_EQ(AddStandardRows(*Db(), Caries, {rows[0]}, &present), 0);
    EXPECT_EQ(present, QStringList{QStringLiteral("Коронка")});
}

TEST_P(DiasDataTest, RecordsRoundTripAndTheUniquenessTest)
{
    TDiaRecord r;
    // The spaces are there to be trimmed: the code is read back as "K05".
    r.Code = QStringLiteral(" K05 ");
    r.Text = QStringLiteral("Гингивит");
    r.Color = 0x0000FF;
    // The length is given explicitly, so the array does not depend on a terminator.
    r.Pic = QByteArray("BM\x01\x02", 4);
    StoreDia(*Db(), r);
    // Storing a new record writes its number back into it; the read below relies on that.
    ASSERT_NE(r.No, 0);
    const TDiaRecord back = ReadDia(*Db(), r.No);
    EXPECT_EQ(back.Code, QStringLiteral("K05"));
    EXPECT_EQ(back.Pic, r.Pic);
    EXPECT_EQ(back.Color, 0x0000FF);
    // Either match is enough: here only the code repeats, in the next line only the name.
    EXPECT_TRUE(DiaCodeOrNameTaken(*Db(), QStringLiteral("K05"), QStringLiteral("новый")));
    EXPECT_TRUE(DiaCodeOrNameTaken(*Db(), QStringLiteral("Z"), QStringLiteral("Пульпит")));
    // With its own number passed, a record does not collide with itself, which is what lets an
    // edit keep its code and name.
    EXPECT_FALSE(
        DiaCodeOrNameTaken(*Db(), QStringLiteral("K05"), QStringLiteral("Гингивит"), r.No));
}

} // namespace

KV_INSTANTIATE_ENGINES(DiasDataTest);
