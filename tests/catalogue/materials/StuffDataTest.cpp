// The materials catalogue: list statements, deletes with their guards, groups and memberships,
// the read-only right and the VAT arithmetic.

#include "StuffFixture.h"

#include <cmath>

namespace {

// --- VAT arithmetic (no database) ----------------------------------------------------------------

struct TVatCase
{
    // Rate is a percentage of the price without VAT: 1000.5 at 20 gives 200.1 of VAT, so With is
    // 1200.6.
    double Without, Rate, With;
};

TEST(StuffVatTest, BothWaysAgreeOnRoundCases)
{
    // In each row the VAT comes to a whole number of cents, so rounding changes nothing and the
    // way back returns the starting price. A zero price and a zero rate are among them.
    const TVatCase cases[] = {
        {100, 20, 120}, {0, 20, 0}, {100, 0, 100}, {50, 10, 55}, {1000.5, 20, 1200.6},
    };
    for (const TVatCase& c : cases) {
        EXPECT_DOUBLE_EQ(StuffPriceWithVat(c.Without, c.Rate), c.With) << c.Without;
        // The way back divides by 100 plus the rate, which is not exact in doubles, hence the
        // small tolerance.
        EXPECT_NEAR(StuffPriceWithoutVat(c.With, c.Rate), c.Without, 1e-9) << c.With;
    }
}

TEST(StuffVatTest, RoundsTheVatAmountToCents)
{
    // 20% of 0.03 is 0.006: rounded to 0.01, so 0.04 with VAT.
    EXPECT_NEAR(StuffPriceWithVat(0.03, 20), 0.04, 1e-9);
    // 20% of 0.02 is 0.004: rounded away.
    EXPECT_NEAR(StuffPriceWithVat(0.02, 20), 0.02, 1e-9);
    // Downwards: 18/118 of 100 is 15.2542… → VAT 15.25, price without VAT 84.75.
    EXPECT_NEAR(StuffPriceWithoutVat(100, 18), 84.75, 1e-9);
    // 10/110 of 1 is 0.0909… → 0.09 VAT.
    EXPECT_NEAR(StuffPriceWithoutVat(1, 10), 0.91, 1e-9);
}

TEST(StuffVatTest, RoundingSwitchedOffKeepsTheExactAmount)
{
    // The third argument, 1, switches the rounding off: 0.03 * 1.2 stays 0.036 instead of becoming
    // 0.04.
    EXPECT_NEAR(StuffPriceWithVat(0.03, 20, 1), 0.036, 1e-12);
    // The exact VAT is 1800 / 118 = 15.2542…, which leaves 84.7457… where the rounded call above
    // gives 84.75.
    EXPECT_NEAR(StuffPriceWithoutVat(100, 18, 1), 100 - 1800.0 / 118, 1e-9);
}

TEST(StuffVatTest, MinusHundredPercentIsAConversionError)
{
    // Taking VAT out of a price divides by 100 plus the rate. At -100 that is zero, and the
    // function must throw rather than return an infinite price.
    EXPECT_THROW(StuffPriceWithoutVat(100, -100), EConvertError);
}

// --- on a database -------------------------------------------------------------------------------

class StuffDataTest : public TStuffTest
{
};

TEST_P(StuffDataTest, ListFiltersByModeScopeAndUnit)
{
    const qint64 a = AddStuff(QStringLiteral("Анальгин"), QStringLiteral("N02"));
    const qint64 b = AddStuff(QStringLiteral("Бинт"), QStringLiteral("X01"));
    AddStuff(QStringLiteral("Вата"), QStringLiteral("X02"));
    // No row in UNITS has the number 999, so a statement that demanded a matching unit would drop
    // this material from the list.
    AddStuff(QStringLiteral("Без единицы"), QStringLiteral("Z"), 999); // unit not in UNITS
    AddStuff(QStringLiteral("100%_спирт"), QStringLiteral("S"));
    const qint64 group = InsertStuffList(*Db(), 0, QStringLiteral("1"), QStringLiteral("Г"));
    // The group holds two of the five materials, which lets the ByGroup case be told from the
    // unrestricted ones.
    IncludeStuffsInList(*Db(), group, QStringLiteral("Г"),
                        {{a, QStringLiteral("Анальгин")}, {b, QStringLiteral("Бинт")}});

    struct TCase
    {
        TStuffSearchMode Mode;
        QString Text;
        TStuffScope Scope;
        QStringList Expected;
    };
    // Expected names are in list order, so sorting is checked together with filtering. "%_" is
    // found in the middle of a name, which shows that a name search is not tied to the beginning.
    // The text "zzz" matches no material, yet the All and ByGroupName modes still list rows,
    // because in those modes the text does not filter materials.
    const TCase cases[] = {
        // A material whose unit row is gone is listed too.
        {TStuffSearchMode::ByName,
         QString(),
         TStuffScope::All,
         {QStringLiteral("100%_спирт"), QStringLiteral("Анальгин"), QStringLiteral("Без единицы"),
          QStringLiteral("Бинт"), QStringLiteral("Вата")}},
        {TStuffSearchMode::ByName,
         QStringLiteral("ан"),
         TStuffScope::All,
         {QStringLiteral("Анальгин")}},
        {TStuffSearchMode::ByCode,
         QStringLiteral("X"),
         TStuffScope::All,
         {QStringLiteral("Бинт"), QStringLiteral("Вата")}},
        // LIKE wildcards in the text are literal characters.
        {TStuffSearchMode::ByName,
         QStringLiteral("%_"),
         TStuffScope::All,
         {QStringLiteral("100%_спирт")}},
        {TStuffSearchMode::ByName,
         QStringLiteral("'); delete from STUFF; --"),
         TStuffScope::All,
         {}},
        {TStuffSearchMode::All,
         QStringLiteral("zzz"),
         TStuffScope::ByGroup,
         {QStringLiteral("Анальгин"), QStringLiteral("Бинт")}},
        {TStuffSearchMode::ByGroupName,
         QStringLiteral("zzz"),
         TStuffScope::All,
         {QStringLiteral("100%_спирт"), QStringLiteral("Анальгин"), QStringLiteral("Без единицы"),
          QStringLiteral("Бинт"), QStringLiteral("Вата")}},
    };
    for (const TCase& c : cases) {
        TStuffsFilter f;
        f.Mode = c.Mode;
        f.Text = c.Text;
        f.Scope = c.Scope;
        // The group number is set in every case, also where the scope is All. Those cases show
        // that the number has no effect until the scope is ByGroup.
        f.ListNo = group;
        EXPECT_EQ(Names(BuildStuffsSql(f)), c.Expected) << c.Text.toStdString();
        // The picker's form of the statement has to give the same names in the same order.
        f.ForPicker = true;
        EXPECT_EQ(Names(BuildStuffsSql(f)), c.Expected) << "picker " << c.Text.toStdString();
    }
    // The search text that contains a delete statement was taken as plain text: all five materials
    // are still there.
    EXPECT_EQ(Count("select COUNT(*) from STUFF"), 5);
}

TEST_P(StuffDataTest, OrderIsAWhitelistedColumnWithDirection)
{
    // The code order is the reverse of the name order, so the result tells which column was really
    // sorted by.
    AddStuff(QStringLiteral("Б"), QStringLiteral("1"));
    AddStuff(QStringLiteral("А"), QStringLiteral("2"));
    TStuffsFilter f;
    f.Order = QStringLiteral("STUFF_CODE");
    f.Descending = true;
    EXPECT_EQ(Names(BuildStuffsSql(f)), (QStringList{QStringLiteral("А"), QStringLiteral("Б")}));
    f.Descending = false;
    EXPECT_EQ(Names(BuildStuffsSql(f)), (QStringList{QStringLiteral("Б"), QStringLiteral("А")}));
    // A text that is not a known column never reaches the statement as an order. The list falls
    // back to names, which gives А before Б, and the table is still there to be read.
    f.Order = QStringLiteral("STUFF_NAME; drop table STUFF");
    EXPECT_EQ(Names(BuildStuffsSql(f)), (QStringList{QStringLiteral("А"), QStringLiteral("Б")}));
}

TEST_P(StuffDataTest, GroupsAndSubgroupsAreListedByLevel)
{
    const qint64 g1 = InsertStuffList(*Db(), 0, QStringLiteral("2"), QStringLiteral("Шприцы"));
    const qint64 g2 = InsertStuffList(*Db(), 0, QStringLiteral("1"), QStringLiteral("Перевязка"));
    const qint64 sub =
        InsertStuffList(*Db(), g1, QStringLiteral("21"), QStringLiteral("Одноразовые"));
    EXPECT_GE(g1, 103); // the sequence leaves room for the built-in groups 100 to 102
    // Runs a built statement with its bound parameters and collects the keys in row order, so the
    // comparisons below check the order as well as the contents.
    auto keys = [this](const TBuiltSql& b) {
        TQuery q(Db());
        q.SetSql(b.Sql);
        for (auto it = b.Params.begin(); it != b.Params.end(); ++it)
            q.SetParam(it.key(), it.value());
        q.Open();
        QList<qint64> out;
        for (; !q.Eof(); q.Next())
            out << qint64(q.FieldByName(QStringLiteral("SLI_NO")).AsFloat());
        return out;
    };
    // ByName searches materials, so its text does not narrow the groups. Both top-level groups
    // come back, g2 first although it was made second, and the subgroup is left out.
    EXPECT_EQ(keys(BuildStuffGroupsSql(TStuffSearchMode::ByName, QStringLiteral("x"))),
              (QList<qint64>{g2, g1}));
    EXPECT_EQ(keys(BuildStuffGroupsSql(TStuffSearchMode::ByGroupName, QStringLiteral("шприц"))),
              (QList<qint64>{g1}));
    // The subgroup's code 21 also contains a 1, but subgroups do not appear in this list.
    EXPECT_EQ(keys(BuildStuffGroupsSql(TStuffSearchMode::ByGroupCode, QStringLiteral("1"))),
              (QList<qint64>{g2}));
    EXPECT_EQ(keys(BuildStuffSubgroupsSql(g1)), (QList<qint64>{sub}));
    // Top-level groups are inserted with parent 0, yet asking for the subgroups of 0 gives an
    // empty list and not those groups.
    EXPECT_EQ(keys(BuildStuffSubgroupsSql(0)), (QList<qint64>{}));
}

TEST_P(StuffDataTest, DeleteIsRefusedByStockRowsWarstfFirst)
{
    const qint64 stf = AddStuff(QStringLiteral("Бинт"));
    // The ORDSTF row goes in alone first, to show its own refusal. Once WARSTF has a row too, both
    // reasons hold and the WARSTF message is the one returned.
    Exec("insert into ORDSTF (OSF_NO, OSF_STF_NO) values (1, :S)", {{QStringLiteral("S"), stf}});
    EXPECT_EQ(DeleteStuff(*Db(), stf),
              QStringLiteral("Удаление невозможно. Указанный МАТЕРИАЛ используется в СЧЕТЕ"));
    Exec("insert into WARSTF (WSF_NO, WSF_STF_NO) values (1, :S)", {{QStringLiteral("S"), stf}});
    EXPECT_EQ(DeleteStuff(*Db(), stf),
              QStringLiteral("Удаление невозможно. Указанный МАТЕРИАЛ входит в состав НАКЛАДНОЙ"));
    // Neither refused call removed the material.
    EXPECT_EQ(Count("select COUNT(*) from STUFF"), 1);
}

TEST_P(StuffDataTest, DeleteTakesNormsAndMembershipsOnly)
{
    const qint64 stf = AddStuff(QStringLiteral("Бинт"));
    const qint64 other = AddStuff(QStringLiteral("Вата"));
    const qint64 group = InsertStuffList(*Db(), 0, QStringLiteral("1"), QStringLiteral("Г"));
    IncludeStuffsInList(*Db(), group, QStringLiteral("Г"),
                        {{stf, QStringLiteral("Бинт")}, {other, QStringLiteral("Вата")}});
    // Each material gets one norm row, so the counts below can tell a delete limited to one
    // material from one that empties the table.
    Exec("insert into JOBSTF (JOBSTF_NO, JOB_MAS_NO, STF_DET_NO, STF_QNT) values "
         "(1, 5, :S, 1), (2, 5, :O, 1)",
         {{QStringLiteral("S"), stf}, {QStringLiteral("O"), other}});

    // An empty string means that the delete went through; a refusal returns the text to show.
    EXPECT_EQ(DeleteStuff(*Db(), stf), QString());
    // The delete must not leave a transaction open behind it, on success here or on refusal in the
    // group test.
    EXPECT_FALSE(Db()->InTransaction());
    EXPECT_EQ(Count("select COUNT(*) from STUFF"), 1);
    EXPECT_EQ(
        Count("select COUNT(*) from JOBSTF where STF_DET_NO = :S", {{QStringLiteral("S"), stf}}),
        0);
    // The row that remains is the norm of the other material.
    EXPECT_EQ(Count("select COUNT(*) from JOBSTF"), 1);
    EXPECT_EQ(Members(group), 1);
}

TEST_P(StuffDataTest, AGroupWithSubgroupsIsNotDeletedAndAnEmptyOneGoesWithoutItsMaterials)
{
    const qint64 stf = AddStuff(QStringLiteral("Бинт"));
    const qint64 group = InsertStuffList(*Db(), 0, QStringLiteral("1"), QStringLiteral("Г"));
    const qint64 sub = InsertStuffList(*Db(), group, QStringLiteral("11"), QStringLiteral("П"));
    IncludeStuffsInList(*Db(), group, QStringLiteral("Г"), {{stf, QStringLiteral("Бинт")}});
    // The same material is put in both the group and its subgroup, so each membership can be
    // followed separately.
    IncludeStuffsInList(*Db(), sub, QStringLiteral("П"), {{stf, QStringLiteral("Бинт")}});

    // Its subgroup would be left under a parent that no list shows: refused, nothing deleted.
    const QString refusal = DeleteStuffList(*Db(), group);
    EXPECT_TRUE(refusal.contains(QStringLiteral("ПОДГРУППЫ"))) << refusal.toStdString();
    // StuffListRefusal gives the same text without deleting, so a caller can ask before trying.
    EXPECT_EQ(StuffListRefusal(*Db(), group), refusal);
    EXPECT_FALSE(Db()->InTransaction());
    EXPECT_EQ(Count("select COUNT(*) from STFLISTS"), 2);
    EXPECT_EQ(Members(group), 1);

    // The subgroup goes (a subgroup has none of its own), then the group.
    EXPECT_EQ(DeleteStuffList(*Db(), sub), QString());
    EXPECT_EQ(Members(sub), 0);
    // With the last subgroup gone nothing holds the group any more, and the answer turns empty.
    EXPECT_EQ(StuffListRefusal(*Db(), group), QString());
    EXPECT_EQ(DeleteStuffList(*Db(), group), QString());
    EXPECT_EQ(Members(group), 0);
    EXPECT_EQ(Count("select COUNT(*) from STFLISTS"), 0);
    // Deleting groups removes their memberships only; the material outlives both.
    EXPECT_EQ(Count("select COUNT(*) from STUFF"), 1);
}

TEST_P(StuffDataTest, IncludeSkipsMembersWithAWarningAndExcludeRemoves)
{
    const qint64 a = AddStuff(QStringLiteral("Бинт"));
    const qint64 b = AddStuff(QStringLiteral("Вата"));
    const qint64 group = InsertStuffList(*Db(), 0, QStringLiteral("1"), QStringLiteral("Г"));
    IncludeStuffsInList(*Db(), group, QStringLiteral("Г"), {{a, QStringLiteral("Бинт")}});
    // One of the two is already a member. It yields a warning and no second row, and it does not
    // stop the other from being added, so the group ends with 2 members.
    const QStringList warnings =
        IncludeStuffsInList(*Db(), group, QStringLiteral("Г"),
                            {{a, QStringLiteral("Бинт")}, {b, QStringLiteral("Вата")}});
    EXPECT_EQ(warnings, QStringList{QStringLiteral(
                            "Материал / оборудование <Бинт> в группе <Г> уже существует.")});
    EXPECT_EQ(Members(group), 2);
    ExcludeStuffsFromList(*Db(), group, {a});
    EXPECT_EQ(Members(group), 1);
}

TEST_P(StuffDataTest, DivisionBindingSetsAndClears)
{
    const qint64 g = InsertStuffList(*Db(), 0, QStringLiteral("1"), QStringLiteral("Г"));
    SetStuffListsDivision(*Db(), {g}, 7);
    EXPECT_EQ(
        Count("select SLI_DIV_NO from STFLISTS where SLI_NO = :G", {{QStringLiteral("G"), g}}), 7);
    // Division 0 means no division and is stored as null, not as 0, which is why the next query
    // tests for null.
    SetStuffListsDivision(*Db(), {g}, 0);
    EXPECT_EQ(Count("select COUNT(*) from STFLISTS where SLI_DIV_NO is null"), 1);
}

TEST_P(StuffDataTest, DuplicateTestIgnoresTheMaterialItselfAndAnEmptyCode)
{
    const qint64 a = AddStuff(QStringLiteral("Бинт"), QStringLiteral("B1"));
    AddStuff(QStringLiteral("Вата"));
    // A matching code is enough by itself, even with a new name.
    EXPECT_TRUE(StuffDuplicateExists(*Db(), QStringLiteral("B1"), QStringLiteral("Новое")));
    // The name is compared without its outer spaces, and with an empty code it is the only thing
    // compared.
    EXPECT_TRUE(StuffDuplicateExists(*Db(), QString(), QStringLiteral(" Вата ")));
    EXPECT_FALSE(StuffDuplicateExists(*Db(), QString(), QStringLiteral("Новое")));
    // The last argument leaves the material's own row out of the search. Without it, saving a
    // material unchanged would report it as a duplicate of itself.
    EXPECT_FALSE(StuffDuplicateExists(*Db(), QStringLiteral("B1"), QStringLiteral("Бинт"), a));
}

TEST_P(StuffDataTest, ReadOnlyRightRefusesEveryWrite)
{
    const qint64 stf = AddStuff(QStringLiteral("Бинт"));
    const qint64 g = InsertStuffList(*Db(), 0, QStringLiteral("1"), QStringLiteral("Г"));
    // The rows are made before this right is added, because InsertStuffList throws as soon as it
    // is present.
    Rights.insert(StuffReadOnlyRight);
    EXPECT_THROW(DeleteStuff(*Db(), stf), EStuffReadOnly);
    EXPECT_THROW(InsertStuffList(*Db(), 0, QStringLiteral("2"), QStringLiteral("Г2")),
                 EStuffReadOnly);
    EXPECT_THROW(UpdateStuffList(*Db(), g, QStringLiteral("2"), QStringLiteral("Г2")),
                 EStuffReadOnly);
    EXPECT_THROW(DeleteStuffList(*Db(), g), EStuffReadOnly);
    EXPECT_THROW(SetStuffListsDivision(*Db(), {g}, 1), EStuffReadOnly);
    EXPECT_THROW(
        IncludeStuffsInList(*Db(), g, QStringLiteral("Г"), {{stf, QStringLiteral("Бинт")}}),
        EStuffReadOnly);
    EXPECT_THROW(ExcludeStuffsFromList(*Db(), g, {stf}), EStuffReadOnly);
    // The counts show that the refused calls left the materials and the groups as they were.
    EXPECT_EQ(Count("select COUNT(*) from STUFF"), 1);
    EXPECT_EQ(Count("select COUNT(*) from STFLISTS"), 1);
}

TEST(StuffCaptionTest, NamesTheListOrTheCatalogue)
{
    // With the scope All the group's name is ignored, although one is passed.
    EXPECT_EQ(StuffsCaption(TStuffScope::All, QStringLiteral("Г"), 3),
              QStringLiteral("Материалы и препараты - 3"));
    EXPECT_EQ(StuffsCaption(TStuffScope::ByGroup, QStringLiteral("Г"), 2), QStringLiteral("Г - 2"));
    // "По группам" with no group listed.
    EXPECT_EQ(StuffsCaption(TStuffScope::ByGroup, QString(), 0),
              QStringLiteral("Материалы и препараты - 0"));
}

// TEST_P bodies run only after their suite is instantiated. The plain TEST cases for VAT and
// captions need no database and do not depend on this line.
KV_INSTANTIATE_ENGINES(StuffDataTest);

} // namespace
