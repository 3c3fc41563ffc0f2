// The description of schema 463 itself: that it reads, that it holds what the system lists, and
// that the parser refuses a faulty description with the file and line of the fault.

#include "schema/SchemaDef.h"
#include "schema/SchemaSql.h"

#include <gtest/gtest.h>

#include <QSet>

#include <algorithm>

namespace {

// Gives the catalogue tests the one real description; the last three tests parse small
// descriptions of their own through ParseSchema and do not depend on it. Each call has to give the
// same object: the index test takes begin() and end() from two separate calls, and iterators of
// two different lists could not be compared.
const TSchemaDef& Schema()
{
    return Schema463();
}

// Looks a cell up by the row's key and the column's name. A key with no row gives a visible text
// instead of a null string, so a test that expects a null cell fails when the row itself is gone,
// and a failed comparison prints the key that was sought.
QString Cell(const TRowSetDef& set, const QString& key, const QString& column)
{
    const QStringList* row = set.FindRow(key);
    if (!row)
        return QStringLiteral("<no row %1>").arg(key);
    // value() answers a position outside the row with a null string where operator[] would assert,
    // so such a position reads here like an empty cell.
    return row->value(set.ColumnIndex(column));
}

} // namespace

// The sequences are compared in both directions, as whole sets. The tables are checked by their
// number and by the names the catalogue rows give, so a new table needs the number changed here.
TEST(SchemaDescription, HoldsEveryTableAndSequenceOfTheCatalogue)
{
    const TSchemaDef& s = Schema();
    EXPECT_EQ(s.Tables.size(), 132); // 131 of version 463 and our LOGINFAILS

    // Every table the table catalogue names exists, and its key column where it names a real one.
    const TRowSetDef* tabless = s.RowSet(QStringLiteral("TABLESS"));
    // An ASSERT, since the pointer is followed in both loops of this test; the EXPECTs inside the
    // loops let one run name every missing table or sequence.
    ASSERT_NE(tabless, nullptr);
    for (const QStringList& row : tabless->Rows) {
        const QString name = row[tabless->ColumnIndex(QStringLiteral("TAB_NAME"))];
        EXPECT_NE(s.Table(name), nullptr) << name.toStdString();
    }

    // The 51 sequences of the older tables and the 37 of the upgrade, and no other.
    const QStringList sequences = QStringLiteral("ATT CAB CNT CTRY CUR DIA DIST DIV DTPS ENC FIRN "
                                                 "HOL JDI JPR JOB JOBSTF NOTE OBJ ODI ORD OJB "
                                                 "OSF ORG PSA PMT PER PIC SDC SEC SECN SCS SETT "
                                                 "SIL SST STS STRT STF TRF TERR UNIT VIS WSF WRK "
                                                 "USE PRE OPT USF OPE ARM ARF FORM ADG ADS OSB DLI "
                                                 "ORE RCP PAR PAS OPA PLI DOT BRI LOC MES LAB "
                                                 "DCT JLI SLI POS PRP EXS DTL PRV PELI OLI ALI VST "
                                                 "PLT JSL LLI PAL ERE IOU PAC EPA PIL FIL")
                                      .split(u' ');
    // Guards the list above, whose pieces are joined by the compiler and then split at single
    // spaces. Without the space that ends the first piece, FIRN and HOL would become one prefix
    // FIRNHOL and the size would be 87.
    ASSERT_EQ(sequences.size(), 88);
    QSet<QString> described;
    for (const TSequenceDef& seq : s.Sequences)
        described.insert(seq.Name);
    QSet<QString> expected;
    // The prefixes stand for whole names, ATT for ATT_NO_SEQ. A sequence named in another way
    // cannot be put in the list and would need its own insert.
    for (const QString& prefix : sequences)
        expected.insert(prefix + QStringLiteral("_NO_SEQ"));
    // Sets, so the order of the description does not matter, while a sequence too many fails as
    // surely as one too few.
    EXPECT_EQ(described, expected);

    // Every sequence a catalogue row names exists, except the two the system knows are missing.
    for (const QStringList& row : tabless->Rows) {
        const QString seq = row[tabless->ColumnIndex(QStringLiteral("TAB_SEQ_ORA"))];
        // A null cell is a catalogue row that names no sequence, so there is nothing to look up.
        if (seq.isNull() || seq == u"ZON_NO_SEQ" || seq == u"LOG_NO_SEQ")
            continue;
        EXPECT_NE(s.Sequence(seq), nullptr) << seq.toStdString();
    }
}

// Checks the starts in two ways: some against exact numbers, then the start of every sequence that
// can be matched to a row set against the rows of that set. A fixed row added at or above a start
// fails the second part even when its sequence is not in the list.
TEST(SchemaDescription, SequencesStartAfterTheFixedRows)
{
    // Where a table gets fixed rows from 100 up, its sequence starts after them; RCP starts at
    // 10000.
    const QList<QPair<QString, qint64>> starts{
        {QStringLiteral("DCT_NO_SEQ"), 105},   {QStringLiteral("SLI_NO_SEQ"), 103},
        {QStringLiteral("VST_NO_SEQ"), 103},   {QStringLiteral("PLT_NO_SEQ"), 106},
        {QStringLiteral("PAC_NO_SEQ"), 101},   {QStringLiteral("EPA_NO_SEQ"), 200},
        {QStringLiteral("RCP_NO_SEQ"), 10000}, {QStringLiteral("CUR_NO_SEQ"), 102},
        {QStringLiteral("PMT_NO_SEQ"), 122},   {QStringLiteral("OBJ_NO_SEQ"), 1402},
        {QStringLiteral("FORM_NO_SEQ"), 1032}, {QStringLiteral("PRE_NO_SEQ"), 100},
        {QStringLiteral("STF_NO_SEQ"), 100},   {QStringLiteral("PIL_NO_SEQ"), 100}};
    for (const auto& [name, start] : starts) {
        const TSequenceDef* seq = Schema().Sequence(name);
        ASSERT_NE(seq, nullptr) << name.toStdString();
        EXPECT_EQ(seq->Start, start) << name.toStdString();
    }
    // And no fixed row sits at or above where the key sequence of its table starts, so the first
    // key drawn never meets a fixed row.
    for (const TRowSetDef& set : Schema().RowSets) {
        // The first column of a row set is taken as its key, and the numbers compared below are
        // read from the same place, so a row set must keep its key column first.
        const QString key = set.Columns.first();
        for (const TSequenceDef& seq : Schema().Sequences) {
            // Either match is enough: the name built from the key column, or the table the
            // sequence belongs to. The name alone would miss some: the catalogue gives STUFF_NO as
            // a key with the sequence STF_NO_SEQ, while the built name would be STUFF_NO_SEQ.
            if (seq.Name != key + QStringLiteral("_SEQ") && seq.Table != set.Table)
                continue;
            for (const QStringList& row : set.Rows)
                EXPECT_LT(row.first().toLongLong(), seq.Start)
                    << set.Table.toStdString() << " row " << row.first().toStdString() << " and "
                    << seq.Name.toStdString();
        }
    }
}

// Samples columns whose declarations differ in spelling, size, default or null rule, then the
// primary keys of ten tables. What is compared is the declaration in Oracle's terms; the types
// made from it for the two engines are tested in TypeOfEachColumnOnEachEngine.
TEST(SchemaDescription, ColumnsAsTheSystemDeclaresThem)
{
    struct TCase
    {
        const char* Table;
        const char* Column;
        // The text OracleType() gives back. VARCHAR and VARCHAR2 stay apart, and a type declared
        // without a size comes back without one, as NUMBER or VARCHAR2.
        const char* Type;
        // The default as text, so 0.0 is not the same as 0. Empty means the column has none:
        // QString compares a null and an empty string as equal, so either form in the description
        // passes.
        const char* Default;
        bool NotNull;
    };
    const TCase cases[] = {
        {"PREFERENCES", "PRE_VERSION", "NUMBER(5)", "", false},
        {"PREFERENCES", "PRE_PICT", "LONG RAW", "", false},
        {"PREFERENCES", "PRE_UCODE", "NUMBER(3)", "", false},
        {"PREFERENCES", "PRE_SERVICE", "INTEGER", "", false},
        {"USERS", "USE_PASSWORD", "VARCHAR2", "", false},
        {"FORMS", "FORM_CODE", "VARCHAR(5)", "", false},
        {"FORMS", "FORM_IND", "VARCHAR(3)", "", false},
        {"TABLESS", "TAB_NO", "NUMBER(12)", "", true},
        {"JOBPRICES", "JPR_COST_DOC", "NUMBER", "0.0", false},
        {"JOBSALS", "JSL_PERC_ME4", "NUMBER", "0.0", false},
        {"OSFSBILLS", "OSB_NO", "NUMBER(12)", "", true},
        {"PICTURES", "PIC_NOTES", "LONG", "", false},
        {"DIVISIONS", "DIV_SCHSTR", "LONG", "", false},
        {"PERSONS", "PER_IMG", "VARCHAR(3)", "", false},
        {"PERSONS", "PER_SUM_DEB", "NUMBER", "", false},
        {"PACKAGES", "PAC_NAME", "VARCHAR(50)", "", false},
        {"DIVCAB", "DCT_NOTES", "VARCHAR2(255)", "", false},
        {"DOCTEMPLETS", "DOT_ORIENTION", "VARCHAR2(128)", "", false},
        {"ORDEST", "ORE_UET", "NUMBER", "", false},
        {"PARLIS", "PIL_NO", "NUMBER(12)", "", false},
        {"EREPAR", "EPA_NO", "NUMBER(12)", "", false},
    };
    for (const TCase& c : cases) {
        const TTableDef* table = Schema().Table(QString::fromLatin1(c.Table));
        ASSERT_NE(table, nullptr) << c.Table;
        const TColumnDef* col = table->Column(QString::fromLatin1(c.Column));
        ASSERT_NE(col, nullptr) << c.Table << "." << c.Column;
        EXPECT_EQ(col->OracleType(), QString::fromLatin1(c.Type)) << c.Column;
        EXPECT_EQ(col->Default, QString::fromLatin1(c.Default)) << c.Column;
        EXPECT_EQ(col->NotNull, c.NotNull) << c.Column;
    }
    // Keys: declared where the system declares them, on the key column of the older tables, on
    // the pairs of FILINN and BASDIS, and nowhere on the link tables.
    const QList<QPair<QString, QStringList>> keys{
        {QStringLiteral("PERSONS"), {QStringLiteral("PER_NO")}},
        {QStringLiteral("CURRENCY"), {QStringLiteral("CURRENCY_NO")}},
        {QStringLiteral("ZONES"), {QStringLiteral("ZON_ID")}},
        {QStringLiteral("FILINN"), {QStringLiteral("FIN_FIL_NO"), QStringLiteral("FIN_TAB_NO")}},
        {QStringLiteral("BASDIS"),
         {QStringLiteral("BDI_TAB_KEY"), QStringLiteral("BDI_BAS_NO"),
          QStringLiteral("BDI_TAB_NO")}},
        {QStringLiteral("PARLIS"), {}},
        {QStringLiteral("TEMPGROUPS"), {}},
        {QStringLiteral("DIVINDEX"), {}},
        {QStringLiteral("LOG"), {}},
        {QStringLiteral("JOBLIS"), {}}};
    // The lists are compared in order, so the three columns of BASDIS must come as written here.
    // An empty list demands that no key is declared: PARLIS has none, though the next test finds a
    // unique index on its PIL_NO.
    for (const auto& [table, key] : keys)
        EXPECT_EQ(Schema().Table(table)->PrimaryKey, key) << table.toStdString();
}

TEST(SchemaDescription, IndexesAsTheSystemNamesThem)
{
    struct TCase
    {
        const char* Name;
        const char* Table;
        // The column names joined by commas without spaces, in index order. The order is part of
        // the check, because an index serves searches by its leading column.
        const char* Columns;
        bool Unique;
    };
    const TCase cases[] = {
        {"IND_FORM_NO", "FORMS", "FORM_NAME", false},
        {"IND_DVI_MAS_NO", "DIVINDEX", "DVI_MAS_NO,DVI_DET_NO", true},
        {"IND_PIL_NO", "PARLIS", "PIL_NO", true},
        {"IND_PIL_ROW", "PARLIS", "PIL_PLI_NO,PIL_ROW", false},
        {"IND_EPA_NO", "EREPAR", "EPA_NO", true},
        {"VISITS_IND8", "VISITS", "VIS_OPE_NO", false},
        {"PER_OPE_NO_IND", "PERSONS", "PER_OPE_NO", false},
        {"IND_PCS_NO", "PACSET", "PCS_PAC_NO,PCS_TAB_NO", false},
        {"I_SLS_SLS_RAT_USDB", "SALSTA", "SLS_RAT_USDB", false},
        {"IND_PROVTY", "PROVTY", "PVT_PRO_NO,PVT_VTY_NO", true},
    };
    for (const TCase& c : cases) {
        // Searches the list by name. The ASSERT that follows must stay before the first use of the
        // iterator, which may not be dereferenced when it equals end().
        const auto it =
            std::find_if(Schema().Indexes.begin(), Schema().Indexes.end(),
                         [&](const TIndexDef& i) { return i.Name == QLatin1String(c.Name); });
        ASSERT_NE(it, Schema().Indexes.end()) << c.Name;
        EXPECT_EQ(it->Table, QString::fromLatin1(c.Table)) << c.Name;
        EXPECT_EQ(it->Columns.join(u','), QString::fromLatin1(c.Columns)) << c.Name;
        EXPECT_EQ(it->Unique, c.Unique) << c.Name;
    }
    // The two indexes on columns that no table has are left out.
    for (const TIndexDef& i : Schema().Indexes)
        EXPECT_TRUE(i.Name != u"ORD_USE_NO_IND" && i.Name != u"IND_PAR_PAR_NO");
}

// Checks the number of rows in three catalogue tables and then single cells, most of them through
// Cell. A row added to one of these sets needs its number changed here too.
TEST(SchemaDescription, CatalogueRowsAsTheSystemListsThem)
{
    const TSchemaDef& s = Schema();
    const TRowSetDef& tabless = *s.RowSet(QStringLiteral("TABLESS"));
    const TRowSetDef& functions = *s.RowSet(QStringLiteral("FUNCTIONS"));
    const TRowSetDef& forms = *s.RowSet(QStringLiteral("FORMS"));
    EXPECT_EQ(tabless.Rows.size(), 100);
    EXPECT_EQ(functions.Rows.size(), 117); // 115, the older right 100000 and the samples right
    EXPECT_EQ(forms.Rows.size(), 62);

    EXPECT_EQ(Cell(tabless, QStringLiteral("183"), QStringLiteral("TAB_KEY1")),
              QStringLiteral("STUFF_NO"));
    EXPECT_EQ(Cell(tabless, QStringLiteral("183"), QStringLiteral("TAB_SEQ_ORA")),
              QStringLiteral("STF_NO_SEQ"));
    EXPECT_EQ(Cell(tabless, QStringLiteral("106"), QStringLiteral("TAB_SEQ_ORA")),
              QStringLiteral("CUR_NO_SEQ"));
    EXPECT_EQ(Cell(tabless, QStringLiteral("119"), QStringLiteral("TAB_KEY2")),
              QStringLiteral("EPA_PAS_NO"));
    // An empty cell is read as null, while the N/A of row 100 below is ordinary text and is kept.
    // Row 151 must exist as well, since Cell gives a text that is not null for a missing key.
    EXPECT_TRUE(Cell(tabless, QStringLiteral("151"), QStringLiteral("TAB_KEY2")).isNull());
    EXPECT_TRUE(Cell(tabless, QStringLiteral("199"), QStringLiteral("TAB_KEY2")).isNull());
    EXPECT_EQ(Cell(tabless, QStringLiteral("100"), QStringLiteral("TAB_KEY2")),
              QStringLiteral("N/A"));
    EXPECT_EQ(Cell(tabless, QStringLiteral("143"), QStringLiteral("TAB_TEXT")),
              QStringLiteral("Движение материалов (приход / выдача / расход"));
    // Row 196 is the one exception: its TAB_MONITOR is 0 and that of every other row is 1. A new
    // catalogue row must therefore carry 1.
    for (const QStringList& row : tabless.Rows)
        EXPECT_EQ(row[tabless.ColumnIndex(QStringLiteral("TAB_MONITOR"))],
                  row.first() == u"196" ? QStringLiteral("0") : QStringLiteral("1"));

    EXPECT_EQ(Cell(functions, QStringLiteral("100000"), QStringLiteral("FUN_FORM_NO")),
              QStringLiteral("110"));
    EXPECT_EQ(Cell(functions, QStringLiteral("100016"), QStringLiteral("FUN_FORM_NO")),
              QStringLiteral("100"));
    EXPECT_EQ(Cell(functions, QStringLiteral("100003"), QStringLiteral("FUN_NAME")),
              QStringLiteral("ДОСТУП / Право редактировать \"Предоплату\" и \"Залог\""));
    EXPECT_EQ(Cell(functions, QStringLiteral("105052"), QStringLiteral("FUN_NAME")),
              QStringLiteral("АУДИТ / ОРГАНИЗАЦИИ / Протоколировать удаления"));

    // Form numbers are unique; the older ones stay below 1010; codes keep their leading zeros.
    QSet<QString> numbers;
    for (const QStringList& row : forms.Rows) {
        EXPECT_FALSE(numbers.contains(row.first())) << row.first().toStdString();
        numbers.insert(row.first());
    }
    // Finds a form by its name, where Cell needs the key. The row is returned as a copy, and an
    // unknown name gives an empty list, on which value() still works and yields null strings.
    auto formRow = [&](const char* name) {
        for (const QStringList& row : forms.Rows)
            if (row[forms.ColumnIndex(QStringLiteral("FORM_NAME"))] == QLatin1String(name))
                return row;
        return QStringList();
    };
    // For a name that is not found the null string converts to 0, which is also below 1010; it is
    // the comparison with 052 on the next line that proves the row was there.
    EXPECT_LT(formRow("DotsForm").value(0).toInt(), 1010);
    // This and the following lines read cells by position, so moving a column in the rows of FORMS
    // changes what they compare. The code is compared as text: read as a number, 052 would have
    // become 52.
    EXPECT_EQ(formRow("DotsForm").value(3), QStringLiteral("052"));
    EXPECT_EQ(formRow("DotsForm").value(4), QStringLiteral("68"));
    EXPECT_EQ(formRow("MainForm").value(3), QStringLiteral("010"));
    // The number just below 1032, where FORM_NO_SEQ starts. A further fixed form numbered 1032
    // would need that start raised in the description and in SequencesStartAfterTheFixedRows.
    EXPECT_EQ(formRow("FlexEditorForm").value(0), QStringLiteral("1031"));
    EXPECT_EQ(formRow("MonitorForm").value(2), QStringLiteral("SQL Монитор"));
}

// Row counts for thirteen tables first, then single cells. The row sets are dereferenced without a
// check, so a table in this list must have its row set.
TEST(SchemaDescription, FixedRowsOfTheSmallDictionaries)
{
    const TSchemaDef& s = Schema();
    const QList<QPair<QString, int>> counts{
        {QStringLiteral("VISTYPES"), 38}, {QStringLiteral("PROVTY"), 44},
        {QStringLiteral("STATES"), 10},   {QStringLiteral("PAYTYPES"), 7},
        {QStringLiteral("PLITYPES"), 3},  {QStringLiteral("ADVGROUPS"), 5},
        {QStringLiteral("DCATYPES"), 5},  {QStringLiteral("STFLISTS"), 3},
        {QStringLiteral("ZONES"), 6},     {QStringLiteral("PACTAB"), 25},
        {QStringLiteral("VISSTATUS"), 3}, {QStringLiteral("PERSONS"), 5},
        {QStringLiteral("OBJECTS"), 57}};
    for (const auto& [table, count] : counts)
        EXPECT_EQ(s.RowSet(table)->Rows.size(), count) << table.toStdString();

    const TRowSetDef& vistypes = *s.RowSet(QStringLiteral("VISTYPES"));
    EXPECT_EQ(Cell(vistypes, QStringLiteral("113"), QStringLiteral("VTY_NAME")),
              QStringLiteral("Обращение в службу эксплуатации"));
    EXPECT_EQ(Cell(vistypes, QStringLiteral("113"), QStringLiteral("VTY_FLEX_ICON")),
              QStringLiteral("Обращение в СЭ"));
    EXPECT_EQ(Cell(vistypes, QStringLiteral("118"), QStringLiteral("VTY_CODE")),
              QStringLiteral("18"));
    EXPECT_EQ(Cell(vistypes, QStringLiteral("105"), QStringLiteral("VTY_FLEX_DY")),
              QStringLiteral("-1"));
    EXPECT_EQ(Cell(vistypes, QStringLiteral("137"), QStringLiteral("VTY_VTY_NO")),
              QStringLiteral("119"));
    // Proves two things at once: row 999 exists, and it has no value in this column, unlike row
    // 137 above.
    EXPECT_TRUE(Cell(vistypes, QStringLiteral("999"), QStringLiteral("VTY_VTY_NO")).isNull());

    // The code of material group 100 mixes alphabets: Latin O and A among Cyrillic letters.
    const QString code = Cell(*s.RowSet(QStringLiteral("STFLISTS")), QStringLiteral("100"),
                              QStringLiteral("SLI_CODE"));
    // Written partly as bytes because the Latin and Cyrillic letters look alike in source. The
    // literal is broken before the A because A is also a hexadecimal digit: in one piece the
    // compiler would read it as part of the escape before it.
    EXPECT_EQ(code, QString::fromUtf8("O\xd0\xb1\xd0\xbe\xd1\x80"
                                      "A\xd0\xbc"));

    const TRowSetDef& objects = *s.RowSet(QStringLiteral("OBJECTS"));
    EXPECT_EQ(Cell(objects, QStringLiteral("61"), QStringLiteral("OBJ_CODE")),
              QStringLiteral("85"));
    EXPECT_EQ(Cell(objects, QStringLiteral("70"), QStringLiteral("OBJ_OBJ_NO")),
              QStringLiteral("1401"));
    // The permanent teeth as the tooth picker numbers them: 1-16 the upper row, 17-32 the lower.
    for (const auto& [no, toothCode] : {std::pair{"1", "18"}, std::pair{"16", "28"},
                                        std::pair{"17", "48"}, std::pair{"30", "36"},
                                        std::pair{"32", "38"}}) {
        // The picks are both ends of each row and one tooth inside. In the lower row 32 has code
        // 38, so two places before it 30 has code 36. A row stored in the opposite direction would
        // fail at its ends.
        EXPECT_EQ(Cell(objects, QString::fromLatin1(no), QStringLiteral("OBJ_CODE")),
                  QString::fromLatin1(toothCode));
        EXPECT_EQ(Cell(objects, QString::fromLatin1(no), QStringLiteral("OBJ_OBJ_NO")),
                  QStringLiteral("1400"));
    }
    EXPECT_EQ(Cell(*s.RowSet(QStringLiteral("PERSONS")), QStringLiteral("10"),
                   QStringLiteral("PER_NO_MED_MAP")),
              QStringLiteral("ПЗ"));
    // A key may be negative. It is passed as text like the others, and such a row lies below any
    // sequence start.
    EXPECT_EQ(Cell(*s.RowSet(QStringLiteral("CONTRACTS")), QStringLiteral("-1"),
                   QStringLiteral("CNT_TYPE")),
              QStringLiteral("2"));
    EXPECT_EQ(Cell(*s.RowSet(QStringLiteral("PAYTYPES")), QStringLiteral("7"),
                   QStringLiteral("PTY_NAME")),
              QStringLiteral("Снято с предоплаты (сторно)"));
}

// Parses a table of one column for each declaration and asks for its type on both engines, so the
// reading of the declaration and the choice of the SQL type are tested together.
TEST(SchemaDescription, TypeOfEachColumnOnEachEngine)
{
    struct TCase
    {
        // The whole column line, with its name X, as it would stand in a table description.
        const char* Declared;
        const char* Pg;
        const char* Lite;
    };
    // The limit between the whole number types on PostgreSQL lies between nine and ten digits:
    // INTEGER ends at 2147483647, so 999999999 fits and 9999999999 does not. A DATE becomes
    // TIMESTAMP(0) because in Oracle it also holds the time to the second. VARCHAR2 without a size
    // gets 255, and LONG, unlike the sized texts, gets no Russian collation on SQLite.
    const TCase cases[] = {
        {"X NUMBER(12)", "BIGINT", "INTEGER"},  {"X NUMBER(10)", "BIGINT", "INTEGER"},
        {"X INTEGER", "BIGINT", "INTEGER"},     {"X NUMBER(9)", "INTEGER", "INTEGER"},
        {"X NUMBER(1)", "INTEGER", "INTEGER"},  {"X NUMBER", "NUMERIC", "REAL"},
        {"X NUMBER(12,2)", "NUMERIC", "REAL"},
        // Texts sort as Russian is sorted on SQLite too.
        {"X VARCHAR2(48)", "VARCHAR(48)", "TEXT COLLATE RU_RU"},
        {"X VARCHAR2", "VARCHAR(255)", "TEXT COLLATE RU_RU"},
        {"X VARCHAR(3)", "VARCHAR(3)", "TEXT COLLATE RU_RU"},
        {"X CHAR(1)", "VARCHAR(1)", "TEXT COLLATE RU_RU"},
        {"X DATE", "TIMESTAMP(0)", "TEXT"},
        {"X LONG RAW", "BYTEA", "BLOB"},        {"X LONG", "TEXT", "TEXT"},
    };
    for (const TCase& c : cases) {
        const TSchemaDef s =
            ParseSchema({{QStringLiteral("t.tbl"),
                          QStringLiteral("TABLE T\n  %1\n").arg(QLatin1String(c.Declared))}},
                        {}, {});
        // A reference into s, which lives until the end of the pass through the loop, so both
        // calls below may use it.
        const TColumnDef& col = s.Tables.first().Columns.first();
        EXPECT_EQ(SqlColumnType(col, TEngine::PostgreSQL), QLatin1String(c.Pg)) << c.Declared;
        EXPECT_EQ(SqlColumnType(col, TEngine::SQLite), QLatin1String(c.Lite)) << c.Declared;
    }
}

// Each case holds one fault, and ParseSchema must throw ESchemaError for it. An exception of
// another type is not caught here and fails the test.
TEST(SchemaDescription, FaultsAreReportedWithFileAndLine)
{
    struct TCase
    {
        const char* Tbl;
        const char* Rows; // rows of table T in T.rows, or empty
        const char* Order;
        const char* Fault;
    };
    // The limits are crossed by one where there is a size: 1000 has four digits for NUMBER(3) and
    // xyz three letters for VARCHAR2(2). VARCHAR without a size is refused, though the test above
    // accepts VARCHAR2 without one. The last two cases need agreement both ways: a row file must
    // be in the order, and a name in the order must have a row file.
    const TCase cases[] = {
        {"TABLE T\n  A NUMBER(12)\n  A DATE\n", "", "", "t.tbl:3: column A twice"},
        {"TABLE T\n  A NUMBER(12)\n  B VARCHAR2(x)\n", "", "", "t.tbl:3: not a column"},
        {"TABLE T\n  A VARCHAR\n", "", "", "t.tbl:2: wrong size"},
        {"TABLE T\n  A DATE(3)\n", "", "", "t.tbl:2: wrong size"},
        {"  A NUMBER\n", "", "", "t.tbl:1: a column outside a table"},
        {"TABLE T\n  A NUMBER\nINDEX I ON T (B)\n", "", "",
         "t.tbl:3: index on an unknown column B"},
        {"TABLE T\n  A NUMBER\nINDEX I ON U (A)\n", "", "", "t.tbl:3: index on an unknown table U"},
        {"TABLE T\n  A NUMBER\nINDEX I ON T (A)\nUNIQUE INDEX I ON T (A)\n", "", "",
         "t.tbl:4: index I twice"},
        {"TABLE T\n  A NUMBER PRIMARY KEY\n  B NUMBER PRIMARY KEY\n", "", "",
         "t.tbl:3: a second primary key"},
        {"TABLE T\n  A NUMBER\nSEQUENCE S START 1\nSEQUENCE S START 2\n", "", "",
         "t.tbl:4: sequence S twice"},
        {"TABLE T\n  A NUMBER\nVIEW V\n", "", "", "t.tbl:3: not a statement"},
        {"TABLE T\n  A NUMBER(3)\n  B VARCHAR2(2)\n", "| A | B |\n| 1 | xy | z |\n", "T",
         "T.rows:2: 3 cells"},
        {"TABLE T\n  A NUMBER(3)\n  B VARCHAR2(2)\n", "| A | C |\n", "T",
         "T.rows:1: T has no column C"},
        {"TABLE T\n  A NUMBER(3)\n  B VARCHAR2(2)\n", "# c\n| A | B |\n| 1 | xyz |\n", "T",
         "T.rows:3: the text of B"},
        {"TABLE T\n  A NUMBER(3)\n  B VARCHAR2(2)\n", "| A | B |\n| 1x | x |\n", "T",
         "T.rows:2: 1x is not a number"},
        {"TABLE T\n  A NUMBER(3)\n  B VARCHAR2(2)\n", "| A | B |\n| 1000 | x |\n", "T",
         "T.rows:2: 1000 is too long"},
        {"TABLE T\n  A NUMBER(3) PRIMARY KEY\n", "| A |\n| 1 |\n| 1 |\n", "T",
         "T.rows:3: key 1 twice"},
        {"TABLE T\n  A NUMBER(3)\n", "| A |\n| 1 |\n", "", "row files not in the order: T"},
        {"TABLE T\n  A NUMBER(3)\n", "| A |\n| 1 |\n", "T\nU\n", "order.txt:2: no row file for U"},
    };
    for (const TCase& c : cases) {
        QMap<QString, QString> rows;
        // Looks at the first character, so an empty text means there is no T.rows at all, not a
        // file without lines. The last case shares its row file and has its fault in U, the second
        // line of the order.
        if (*c.Rows)
            rows.insert(QStringLiteral("T.rows"), QString::fromLatin1(c.Rows));
        try {
            ParseSchema({{QStringLiteral("t.tbl"), QString::fromLatin1(c.Tbl)}}, rows,
                        QString::fromLatin1(c.Order));
            // Reached only when ParseSchema returns normally. The inputs are printed because the
            // cases have no names.
            ADD_FAILURE() << "no fault found in: " << c.Tbl << c.Rows;
        } catch (const ESchemaError& e) {
            EXPECT_TRUE(e.Message.contains(QLatin1String(c.Fault))) << e.Message.toStdString();
        }
    }
}

// The counterpart of the faults above: one small description with comments in all three kinds of
// input, uneven padding and empty cells, which must be read without an exception.
TEST(SchemaDescription, ReadsCommentsNullsAndPadding)
{
    const TSchemaDef s = ParseSchema(
        {{QStringLiteral("t.tbl"),
          QStringLiteral(
              "-- T: a table\nTABLE T\n  A NUMBER(12) NOT NULL PRIMARY KEY -- \"Ключ\"\n"
              "  B VARCHAR2(10) -- -> U\n  C NUMBER DEFAULT 0.0\n\nSEQUENCE A_SEQ START 105\n")}},
        {{QStringLiteral("T.rows"),
          QStringLiteral("# note\n| A | B  | C |\n|  7 |  | 1.5 |\n| 8 | Да Нет |  |\n")}},
        QStringLiteral("# order\nT\n"));
    const TTableDef& t = s.Tables.first();
    EXPECT_TRUE(t.Columns[0].NotNull);
    EXPECT_EQ(t.PrimaryKey, QStringList{QStringLiteral("A")});
    EXPECT_EQ(t.Columns[2].Default, QStringLiteral("0.0"));
    EXPECT_EQ(s.Sequences.first().Start, 105);
    // The SEQUENCE line itself names no table. The check of fixed rows against sequence starts
    // relies on this link where the sequence is not named after the key column.
    EXPECT_EQ(s.Sequences.first().Table, QStringLiteral("T"));
    const TRowSetDef& rows = s.RowSets.first();
    // An ASSERT, since the rows are indexed below. The comment and the heading of the row file are
    // not counted as rows.
    ASSERT_EQ(rows.Rows.size(), 2);
    EXPECT_EQ(rows.Rows[0][0], QStringLiteral("7"));
    // Null and not merely empty, which isEmpty() would not tell apart. The last check asks the
    // same of a number column at the end of a row.
    EXPECT_TRUE(rows.Rows[0][1].isNull());
    // Only the padding around a cell is dropped; the space between the words is part of the value.
    EXPECT_EQ(rows.Rows[1][1], QStringLiteral("Да Нет"));
    EXPECT_TRUE(rows.Rows[1][2].isNull());
}
