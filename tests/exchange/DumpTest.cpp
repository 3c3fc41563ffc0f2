// Dumps of a package's tables: the COPY text of pg_restore decoded, a dump made and restored on
// both engines, and everything that must leave the tables as they were.
#include "exchange/Dump.h"
#include "TestSql.h"
#include "core/shell/ServiceFunctions.h"
#include "exchange/PackageFile.h"
#include "exchange/PacsData.h"
#include "schema/CreateDatabase.h"

#include <QFile>
#include <QTemporaryDir>

// The script is handed to ParseCopyText as bytes, so this test needs neither a database nor
// pg_restore and stands outside the DumpTest fixture.
TEST(DumpTextTest, CopyBlocksOfTheRestoreScriptAreDecoded)
{
    // Two layers of escapes meet here: C++ removes one, the parser the other. The second row
    // reaches the parser as a\tb\nc\\d\101\x42, and COPY rules turn that into a, tab, b, line
    // feed, c, backslash, d, then octal 101 = A and hex 42 = B. A real tab separates the fields,
    // and \. alone on a line ends a block. The SET line and the comments must be skipped.
    const QByteArray script = "--\n-- PostgreSQL database dump\n--\nSET statement_timeout = 0;\n"
                              "COPY s1.units (unit_no, unit_name, unit_pic) FROM stdin;\n"
                              "1\t\xD1\x88\xD1\x82\t\\N\n"
                              "2\ta\\tb\\nc\\\\d\\101\\x42\t\\\\x4142\n"
                              "\\.\n\nCOPY \"s1\".\"persons\" (per_no) FROM stdin;\n\\.\n";
    const TDumpData data = ParseCopyText(script);
    ASSERT_EQ(data.size(), 2);
    // The schema prefix is dropped and the name goes to upper case, whether the script quotes it
    // or not.
    EXPECT_EQ(data[0].Name, "UNITS");
    EXPECT_EQ(data[0].Columns, (QStringList{"UNIT_NO", "UNIT_NAME", "UNIT_PIC"}));
    ASSERT_EQ(data[0].Rows.size(), 2);
    EXPECT_EQ(data[0].Rows[0][1], QStringLiteral("шт"));
    // \N is a null, which must stay distinct from an empty string.
    EXPECT_TRUE(data[0].Rows[0][2].isNull());
    EXPECT_EQ(data[0].Rows[1][1], QStringLiteral("a\tb\nc\\dAB"));
    // A doubled backslash gives one backslash, so the binary value stays as the text \x4142 and is
    // not decoded to "AB".
    EXPECT_EQ(data[0].Rows[1][2], QStringLiteral("\\x4142"));
    EXPECT_EQ(data[1].Name, "PERSONS");
    // A block that ends at once still yields its table, with the columns and no rows.
    EXPECT_TRUE(data[1].Rows.isEmpty());

    // A row that does not match its fields, and a block without its end, are damage.
    EXPECT_THROW(ParseCopyText("COPY units (a, b) FROM stdin;\n1\n\\.\n"), EPackageError);
    EXPECT_THROW(ParseCopyText("COPY units (a) FROM stdin;\n1\n"), EPackageError);
}

class DumpTest : public TSqlDbTest
{
protected:
    void SetUp() override
    {
        TSqlDbTest::SetUp();
        TCreateDatabaseOptions options;
        options.AdminPassword = QStringLiteral("пароль администратора");
        CreateDatabase(*Db(), options);
        // 500 lies outside the numbers below 100 that the tests count as system persons, so this
        // row belongs to the package data.
        Exec("INSERT INTO PERSONS (PER_NO, PER_FULL_NAME, PER_BIRTH) VALUES (500, 'Иванов', :B)",
             {{QStringLiteral("B"), QDateTime(QDate(1980, 5, 17), QTime(0, 0))}});
        Tables = {{1, QStringLiteral("PERSONS")}, {2, QStringLiteral("UNITS")}};
        File = Dir.filePath(QStringLiteral("pack") + DumpExtension(Db()->Engine()));
    }
    void TearDown() override
    {
        // The program path is set through a free function and outlives the fixture, so a test that
        // points it at a missing file must not leave it to the next one.
        SetPgDumpProgram(QString());
        TSqlDbTest::TearDown();
    }
    IDumpService& Service() { return DumpService(Db()->Engine()); }

    QVector<TPackageTable> Tables;
    QTemporaryDir Dir;
    QString File;
};

TEST_P(DumpTest, ADumpRestoresThePackagesTablesAndKeepsSystemPersons)
{
    // Both counts are taken before the export, as the expected state after the restore.
    const int units = Count("SELECT COUNT(*) FROM UNITS");
    const int system = Count("SELECT COUNT(*) FROM PERSONS WHERE PER_NO < 100");
    Service().Export(*Db(), Tables, File);
    ASSERT_TRUE(QFile::exists(File));

    // The tables now differ from the dump in three ways: the units are gone, a dumped person is
    // gone and an extra person is present. The replacement has to repair each of them.
    Exec("DELETE FROM UNITS");
    Exec("DELETE FROM PERSONS WHERE PER_NO = 500");
    Exec("INSERT INTO PERSONS (PER_NO, PER_FULL_NAME) VALUES (700, 'Лишний')");
    const TDumpData data = Service().Read(*Db(), File);
    const int rows = ReplaceTablesFromDump(*Db(), data, Tables);
    // The result counts the units and person 500 but no system persons: with 30 units it would be
    // 31.
    EXPECT_EQ(rows, units + 1);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM UNITS"), units);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM PERSONS WHERE PER_NO = 700"), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM PERSONS WHERE PER_NO < 100"), system);
    EXPECT_EQ(Str("SELECT PER_FULL_NAME FROM PERSONS WHERE PER_NO = 500"),
              QStringLiteral("Иванов"));
    // The date is read through a typed field, which shows that it came back as a date and not
    // merely as similar text.
    TQuery q(Db());
    q.SetSql(QStringLiteral("SELECT PER_BIRTH FROM PERSONS WHERE PER_NO = 500"));
    q.Open();
    EXPECT_EQ(q.Fields(0).AsDate(), QDate(1980, 5, 17));
}

TEST_P(DumpTest, WhatFailsLeavesTheTablesAsTheyWere)
{
    const int units = Count("SELECT COUNT(*) FROM UNITS");
    // A damaged file is refused when it is read, before anything changes.
    {
        QFile f(File);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a dump at all");
    }
    EXPECT_THROW(Service().Read(*Db(), File), EPackageError);

    // A dump naming a table outside the package, a login table or an unknown column.
    const TDumpData outside{{QStringLiteral("CURRENCY"), {QStringLiteral("CURRENCY_NO")}, {{1}}}};
    const TDumpData login{{QStringLiteral("USERS"), {QStringLiteral("USE_NO")}, {{1}}}};
    const TDumpData column{{QStringLiteral("UNITS"),
                            {QStringLiteral("UNIT_NO"), QStringLiteral("NO_SUCH")},
                            {{1, 2}}}};
    // USERS is listed in the package here, so the refusal below can't come from the table being
    // outside it, only from its being a login table.
    QVector<TPackageTable> withUsers = Tables;
    withUsers.append({3, QStringLiteral("USERS")});
    EXPECT_THROW(ReplaceTablesFromDump(*Db(), outside, Tables), EPackageError);
    EXPECT_THROW(ReplaceTablesFromDump(*Db(), login, withUsers), EPackageError);
    EXPECT_THROW(ReplaceTablesFromDump(*Db(), column, Tables), EPackageError);
    // A value its column cannot take undoes the whole replacement.
    const TDumpData badValue{
        {QStringLiteral("UNITS"), {QStringLiteral("UNIT_NO")}, {{QStringLiteral("abc")}}}};
    // The text "abc" is meant for a numeric key. The counts below prove that neither the units nor
    // person 500 were lost on the way to the failure.
    EXPECT_THROW(ReplaceTablesFromDump(*Db(), badValue, Tables), EPackageError);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM UNITS"), units);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM PERSONS WHERE PER_NO = 500"), 1);

    if (Db()->Engine() == TEngine::PostgreSQL) {
        // A missing program: its own message, no file.
        SetPgDumpProgram(Dir.filePath(QStringLiteral("no/pg_dump")));
        // The damaged file written above has the same path; left in place, it would make the
        // closing check fail whatever Export does.
        QFile::remove(File);
        try {
            Service().Export(*Db(), Tables, File);
            // Reached only when Export returns normally. The try block replaces EXPECT_THROW
            // because the message is checked too.
            ADD_FAILURE() << "no exception";
        } catch (const EPackageError& e) {
            EXPECT_TRUE(e.Message.startsWith(QStringLiteral("Экспорт не выполнен.")))
                << e.Message.toStdString();
        }
        EXPECT_FALSE(QFile::exists(File));
    }
}

KV_INSTANTIATE_ENGINES(DumpTest);
