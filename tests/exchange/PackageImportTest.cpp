// Importing a package: one transaction per file, tables and columns checked against the catalogue
// and the database, values converted by type and bound, rows that fail listed.
#include "exchange/PackageImport.h"
#include "OrphanRows.h"
#include "TestDb.h"
#include "core/db/Query.h"
#include "core/lib/IniFile.h"
#include "core/ui/Dialogs.h"
#include "exchange/PackageFile.h"
#include "schema/SchemaDef.h"
#include "schema/SchemaSql.h"

#include <QFile>
#include <QTemporaryDir>

namespace {

// A block as the file holds it: the table, its field names and the row lines.
struct TPkgBlock
{
    QString Table;
    QStringList Fields;
    QVector<QStringList> Rows;
    QString Options;
};

} // namespace

class PackageImportTest : public TDbTest
{
protected:
    void SetUp() override
    {
        TDbTest::SetUp();
        for (const char* t : {"NOTES", "PARLIS", "ORGANIZATIONS", "PERSONS"})
            Db()->Exec(CreateTableSql(*Schema463().Table(QString::fromLatin1(t)), Db()->Engine()));
        Exec("INSERT INTO ORGANIZATIONS (ORG_NO, ORG_NAME) VALUES (500, 'Старое имя')");
        Exec("INSERT INTO PERSONS (PER_NO, PER_FULL_NAME) VALUES (1, 'Администратор')");
        Exec("INSERT INTO PERSONS (PER_NO, PER_FULL_NAME) VALUES (700, 'Петров')");
    }

    void Exec(const char* sql)
    {
        TQuery q(Db());
        q.SetSql(QString::fromUtf8(sql));
        q.ExecSql();
    }

    QVariant Value(const QString& sql)
    {
        TQuery q(Db());
        q.SetSql(sql);
        q.Open();
        return q.Eof() ? QVariant() : q.Fields(0).Value();
    }

    QString WritePackage(const QVector<TPkgBlock>& blocks, const QString& section = QString())
    {
        const QString name = FDir.filePath(QStringLiteral("p%1.pkg").arg(++FFiles));
        QFile file(name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        TPackageWriter w(&file);
        if (!section.isEmpty())
            w.WriteSection(section);
        for (const TPkgBlock& b : blocks) {
            w.WriteLine(u'(' + b.Table + b.Options + u'(');
            w.WriteLine(b.Fields.join(u'\t'));
            for (const QStringList& row : b.Rows)
                w.WriteRow(row);
            w.WriteTableEnd();
        }
        if (!section.isEmpty())
            w.WriteSectionEnd(section);
        else
            w.WriteLine(QStringLiteral("=== END-OF-FILE ==="));
        return name;
    }

    static TPkgBlock Org(const QString& no, const QString& name)
    {
        return {QStringLiteral("ORGANIZATIONS"),
                {QStringLiteral("ORG_NO"), QStringLiteral("ORG_NAME")},
                {{no, name}},
                QString()};
    }

    QTemporaryDir FDir;
    int FFiles = 0;
};

TEST_P(PackageImportTest, ExistingRowsFollowTheUpdateAndAskFlags)
{
    struct TCase
    {
        const char* Name;
        bool Update;
        bool Ask;
        QMessageBox::StandardButton Answer; // NoButton: no question expected
        const char* NameAfter;
        int Skipped;
    };
    const TCase cases[] = {
        {"update without asking", true, false, QMessageBox::NoButton, "Новое имя", 0},
        {"update kept off", false, false, QMessageBox::NoButton, "Старое имя", 0},
        {"asked, yes", true, true, QMessageBox::Yes, "Новое имя", 0},
        {"asked, no: listed", true, true, QMessageBox::No, "Старое имя", 1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Exec("UPDATE ORGANIZATIONS SET ORG_NAME = 'Старое имя' WHERE ORG_NO = 500");
        Exec("DELETE FROM ORGANIZATIONS WHERE ORG_NO = 501");
        TExchangeCatalogue catalogue = DefaultExchangeTables();
        TExchangeTable& org =
            catalogue[FindExchangeTable(catalogue, QStringLiteral("ORGANIZATIONS")) - 1];
        org.Update = c.Update;
        org.Ask = c.Ask;
        TScriptedDialogs dialogs;
        if (c.Answer != QMessageBox::NoButton)
            dialogs.QueueAnswer(c.Answer);
        TPkgBlock block = Org(QStringLiteral("500"), QStringLiteral("Новое имя"));
        block.Rows << QStringList{QStringLiteral("501"), QStringLiteral("Новая")};
        const TImportResult r =
            ImportExchangeFile(Db(), catalogue, QString(), WritePackage({block}));
        ASSERT_TRUE(r.Imported) << r.Refusal.toStdString();
        EXPECT_TRUE(dialogs.AllAnswersUsed());
        EXPECT_EQ(Value(QStringLiteral("SELECT ORG_NAME FROM ORGANIZATIONS WHERE ORG_NO = 500")),
                  QString::fromUtf8(c.NameAfter));
        EXPECT_EQ(Value(QStringLiteral("SELECT ORG_NAME FROM ORGANIZATIONS WHERE ORG_NO = 501")),
                  QStringLiteral("Новая"));
        EXPECT_EQ(r.Skipped.size(), c.Skipped);
    }
}

TEST_P(PackageImportTest, TwoKeyRowsUnreadMarksAndValuesByType)
{
    Exec("INSERT INTO PARLIS (PIL_PLI_NO, PIL_PAS_NO, PIL_WORD1) VALUES (10, 20, 'старое')");
    Exec("INSERT INTO PARLIS (PIL_PLI_NO, PIL_PAS_NO, PIL_WORD1) VALUES (10, 21, 'другое')");
    const TPkgBlock parlis{
        QStringLiteral("PARLIS"),
        {QStringLiteral("PIL_PLI_NO"), QStringLiteral("PIL_PAS_NO"), QStringLiteral("PIL_WORD1")},
        {{QStringLiteral("10"), QStringLiteral("20"), QStringLiteral("новое")}},
        QString()};
    const TPkgBlock notes{
        QStringLiteral("NOTES"),
        {QStringLiteral("NOTE_NO"), QStringLiteral("NOTE_DATE"), QStringLiteral("NOTE_NOTE"),
         QStringLiteral("NOTE_UNREAD"), QStringLiteral("NOTE_TEXT")},
        {{QStringLiteral("900"), QStringLiteral("05.03.2026 9:07:03"),
          QStringLiteral("две\nстроки"), QStringLiteral("0"),
          QStringLiteral("<BLOB>7B5C727466317D</BLOB>")},
         {QStringLiteral("901,5"), QString(), QStringLiteral("дробный ключ"), QStringLiteral("0")},
         {QStringLiteral("902"), QStringLiteral("не дата"), QString(), QStringLiteral("0")},
         {QStringLiteral("903"), QString(), QStringLiteral("лишнее"), QStringLiteral("0"),
          QString(), QStringLiteral("x")}},
        QString()};
    const TImportResult r =
        ImportExchangeFile(Db(), DefaultExchangeTables(), QString(), WritePackage({parlis, notes}));
    ASSERT_TRUE(r.Imported) << r.Refusal.toStdString();
    EXPECT_EQ(r.RowsStored, 2);
    // The two-key row matched on both keys: only that one changed.
    EXPECT_EQ(Value(QStringLiteral("SELECT PIL_WORD1 FROM PARLIS WHERE PIL_PAS_NO = 20")),
              QStringLiteral("новое"));
    EXPECT_EQ(Value(QStringLiteral("SELECT PIL_WORD1 FROM PARLIS WHERE PIL_PAS_NO = 21")),
              QStringLiteral("другое"));
    EXPECT_EQ(Value(QStringLiteral("SELECT COUNT(*) FROM PARLIS")).toInt(), 2);
    // The note arrived unread, with its date and its bytes; the line break inside a value is read
    // back without it, as every installation reads a row that spans lines.
    EXPECT_EQ(Value(QStringLiteral("SELECT NOTE_UNREAD FROM NOTES WHERE NOTE_NO = 900")).toInt(),
              2);
    EXPECT_EQ(Value(QStringLiteral("SELECT NOTE_DATE FROM NOTES WHERE NOTE_NO = 900")).toDateTime(),
              QDateTime(QDate(2026, 3, 5), QTime(9, 7, 3)));
    EXPECT_EQ(Value(QStringLiteral("SELECT NOTE_NOTE FROM NOTES WHERE NOTE_NO = 900")),
              QStringLiteral("двестроки"));
    EXPECT_EQ(
        Value(QStringLiteral("SELECT NOTE_TEXT FROM NOTES WHERE NOTE_NO = 900")).toByteArray(),
        QByteArray("{\\rtf1}"));
    // A decimal key, a value that is no date and a row longer than its fields: listed, not stored.
    ASSERT_EQ(r.Skipped.size(), 3);
    EXPECT_TRUE(r.Skipped[0].contains(QStringLiteral("ключ")));
    EXPECT_TRUE(r.Skipped[1].contains(QStringLiteral("не дата")));
    EXPECT_TRUE(r.Skipped[2].contains(QStringLiteral("значений больше")));
    // Each listed row reads on a line or two: its tabs and empty fields are single spaces.
    EXPECT_TRUE(r.Skipped[2].contains(QStringLiteral("<903 лишнее 0 x")))
        << r.Skipped[2].toStdString();
    EXPECT_EQ(Value(QStringLiteral("SELECT COUNT(*) FROM NOTES")).toInt(), 1);
    EXPECT_TRUE(ImportReportText(r).contains(QStringLiteral("Не импортировано: 3")));
}

TEST_P(PackageImportTest, AFileNamingAnUnknownTableOrColumnWritesNothing)
{
    struct TCase
    {
        const char* Name;
        TPkgBlock Second;
        const char* Refusal;
    };
    const TCase cases[] = {
        {"a table outside the catalogue",
         {QStringLiteral("USERS"), {QStringLiteral("USR_NO")}, {{QStringLiteral("1")}}, QString()},
         "не внесена в список"},
        {"a column the table lacks",
         {QStringLiteral("ORGANIZATIONS"),
          {QStringLiteral("ORG_NO"), QStringLiteral("ORG_NAME; DROP TABLE PERSONS")},
          {{QStringLiteral("502"), QStringLiteral("x")}},
          QString()},
         "нет поля"},
        {"a catalogue table written in other case",
         {QStringLiteral("organizations"),
          {QStringLiteral("ORG_NO")},
          {{QStringLiteral("503")}},
          QString()},
         "не внесена в список"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const TImportResult r = ImportExchangeFile(
            Db(), DefaultExchangeTables(), QString(),
            WritePackage({Org(QStringLiteral("501"), QStringLiteral("Первый блок")), c.Second}));
        EXPECT_FALSE(r.Imported);
        EXPECT_TRUE(r.Refusal.contains(QString::fromUtf8(c.Refusal))) << r.Refusal.toStdString();
        EXPECT_EQ(r.RowsStored, 0);
        // The first block went back with the file.
        EXPECT_EQ(Value(QStringLiteral("SELECT COUNT(*) FROM ORGANIZATIONS")).toInt(), 1);
    }
    // A missing section writes nothing either.
    const TImportResult r =
        ImportExchangeFile(Db(), DefaultExchangeTables(), QStringLiteral("osfsbills"),
                           WritePackage({Org("501", "x")}, "OTHER"));
    EXPECT_FALSE(r.Imported);
    EXPECT_EQ(r.Refusal, QStringLiteral("Section OSFSBILLS not found"));
}

// A table packages do not carry (the premises) refuses the file with the reason in words: the
// table by its caption, the tables a package carries, and how the premises move instead.
TEST_P(PackageImportTest, ATableOutsideTheCatalogueIsRefusedWithItsCaptionAndWhatMovesIt)
{
    Db()->Exec(CreateTableSql(*Schema463().Table(QStringLiteral("TABLESS")), Db()->Engine()));
    Exec("INSERT INTO TABLESS (TAB_NO, TAB_CODE, TAB_NAME, TAB_TEXT) "
         "VALUES (21, 'CAB', 'CABINETS', 'Помещения')");
    const TPkgBlock premises{QStringLiteral("CABINETS"),
                             {QStringLiteral("CAB_NO"), QStringLiteral("CAB_NAME")},
                             {{QStringLiteral("100"), QStringLiteral("Кабинет терапевта")}},
                             QString()};
    const TImportResult r = ImportExchangeFile(
        Db(), DefaultExchangeTables(), QString(),
        WritePackage({Org(QStringLiteral("501"), QStringLiteral("Первый блок")), premises}));
    EXPECT_FALSE(r.Imported);
    const QString text = ImportReportText(r);
    for (const char* part :
         {"Файл не импортирован", "CABINETS («Помещения»)", "переносят пакеты обмена", "DIAGNOSES",
          "PERSONS", "VISTYPES", "Ничего не записано", "Импорт из DMP..."})
        EXPECT_TRUE(text.contains(QString::fromUtf8(part))) << part << '\n' << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Обратитесь к разработчикам")));
    EXPECT_EQ(Value(QStringLiteral("SELECT COUNT(*) FROM ORGANIZATIONS")).toInt(), 1);
}

TEST_P(PackageImportTest, TruncateOnlyByHandAfterTheQuestionAndPersonsBelow100Stay)
{
    TPkgBlock persons{QStringLiteral("PERSONS"),
                      {QStringLiteral("PER_NO"), QStringLiteral("PER_FULL_NAME")},
                      {{QStringLiteral("800"), QStringLiteral("Сидоров")}},
                      QStringLiteral("[truncate=yes]")};
    const QString file = WritePackage({persons});
    {
        // The unattended inbox: no question, nothing cleared.
        TScriptedDialogs dialogs;
        const TImportResult r = ImportExchangeFile(Db(), DefaultExchangeTables(), QString(), file);
        ASSERT_TRUE(r.Imported);
        EXPECT_TRUE(dialogs.Shown().empty());
        EXPECT_EQ(Value(QStringLiteral("SELECT COUNT(*) FROM PERSONS")).toInt(), 3);
    }
    {
        // By hand, answered No: nothing cleared either.
        TScriptedDialogs dialogs;
        dialogs.QueueAnswer(QMessageBox::No);
        ASSERT_TRUE(
            ImportExchangeFile(Db(), DefaultExchangeTables(), QString(), file, {true}).Imported);
        EXPECT_EQ(Value(QStringLiteral("SELECT COUNT(*) FROM PERSONS")).toInt(), 3);
    }
    {
        TScriptedDialogs dialogs;
        dialogs.QueueAnswer(QMessageBox::Yes);
        ASSERT_TRUE(
            ImportExchangeFile(Db(), DefaultExchangeTables(), QString(), file, {true}).Imported);
        EXPECT_TRUE(
            dialogs.ShownTexts().join(u' ').contains(QStringLiteral("TRUNCATE TABLE <PERSONS>")));
        EXPECT_EQ(Value(QStringLiteral("SELECT COUNT(*) FROM PERSONS")).toInt(), 2);
        EXPECT_EQ(
            Value(QStringLiteral("SELECT COUNT(*) FROM PERSONS WHERE PER_NO IN (1, 800)")).toInt(),
            2);
    }
}

TEST_P(PackageImportTest, AtMost33BlocksAreReadAndTheRestIsReported)
{
    QVector<TPkgBlock> blocks;
    for (int i = 0; i < 34; ++i)
        blocks << Org(QString::number(1000 + i), QStringLiteral("Орг %1").arg(i));
    const TImportResult r =
        ImportExchangeFile(Db(), DefaultExchangeTables(), QString(), WritePackage(blocks));
    ASSERT_TRUE(r.Imported);
    EXPECT_EQ(r.RowsStored, 33);
    EXPECT_EQ(
        Value(QStringLiteral("SELECT COUNT(*) FROM ORGANIZATIONS WHERE ORG_NO = 1033")).toInt(), 0);
    ASSERT_EQ(r.Skipped.size(), 1);
    EXPECT_TRUE(r.Skipped[0].contains(QStringLiteral("больше 33")));
}

TEST_P(PackageImportTest, DamagedAndForeignFilesAreRefusedWholeAndWriteNothing)
{
    // A whole package, then the ways it arrives spoiled.
    const QByteArray whole = [&] {
        QFile f(WritePackage({Org(QStringLiteral("501"), QStringLiteral("Первая")),
                              Org(QStringLiteral("502"), QStringLiteral("Вторая"))}));
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    const QByteArray end = "=== END-OF-FILE ===\r\n";
    const QByteArray terminator = ToPackageBytes(PackageRecordTerminator);
    ASSERT_TRUE(whole.endsWith(end));
    const QByteArray blocks = whole.left(whole.size() - end.size());
    QByteArray reencoded = QString::fromLatin1(whole).toUtf8(); // cp1251 read as Latin-1
    QByteArray random;
    for (int i = 0; i < 4096; ++i)
        random.append(char((i * 7919 + 13) % 251));
    struct TCase
    {
        const char* Name;
        QByteArray Bytes;
        const char* Refusal;
    };
    const TCase cases[] = {
        {"an empty file", QByteArray(), "нет ни одной таблицы"},
        {"random bytes", random, "нет ни одной таблицы"},
        {"only the closing line", end, "нет ни одной таблицы"},
        {"cut after a row of the second block",
         whole.left(whole.lastIndexOf(terminator) + terminator.size() + 2), "оборван в таблице"},
        {"cut after the last block's end", blocks, "не завершен"},
        {"re-encoded to UTF-8 on the way", reencoded, "признака конца записи"},
        {"a column named twice",
         ToPackageBytes(QStringLiteral("(ORGANIZATIONS(\r\nORG_NO\tORG_NAME\tORG_NAME\r\n503\tа\tб") +
                        PackageRecordTerminator + QStringLiteral("\r\n))\r\n")) +
             end,
         "дважды"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString name = FDir.filePath(QStringLiteral("damaged.pkg"));
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.Bytes);
        f.close();
        const TImportResult r = ImportExchangeFile(Db(), DefaultExchangeTables(), QString(), name);
        EXPECT_FALSE(r.Imported);
        EXPECT_TRUE(r.Refusal.contains(QString::fromUtf8(c.Refusal))) << r.Refusal.toStdString();
        EXPECT_EQ(Value(QStringLiteral("SELECT COUNT(*) FROM ORGANIZATIONS")).toInt(), 1);
        EXPECT_FALSE(Db()->InTransaction());
    }
    // The whole one imports.
    QFile f(FDir.filePath(QStringLiteral("whole.pkg")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(whole);
    f.close();
    EXPECT_TRUE(
        ImportExchangeFile(Db(), DefaultExchangeTables(), QString(), f.fileName()).Imported);
    EXPECT_EQ(Value(QStringLiteral("SELECT COUNT(*) FROM ORGANIZATIONS")).toInt(), 3);
}

TEST_P(PackageImportTest, AFourMegabyteFileOfRowsWithoutTheirEndIsRefused)
{
    // A package whose terminators were re-encoded: the reader meets no row's end before the file's.
    const QString name = FDir.filePath(QStringLiteral("big.pkg"));
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("(ORGANIZATIONS(\r\nORG_NO\tORG_NAME\r\n");
    const QByteArray row = QStringLiteral("%1\tОрганизация без конца строки</nÑ‹Ðª>\r\n")
                               .toUtf8();
    for (int i = 0; f.size() < 4 * 1024 * 1024; ++i)
        f.write(QByteArray::number(1000 + i) + row.mid(2));
    f.write("))\r\n=== END-OF-FILE ===\r\n");
    f.close();
    const TImportResult r = ImportExchangeFile(Db(), DefaultExchangeTables(), QString(), name);
    EXPECT_FALSE(r.Imported);
    EXPECT_TRUE(r.Refusal.contains(QStringLiteral("признака конца записи"))) << r.Refusal.toStdString();
    EXPECT_EQ(Value(QStringLiteral("SELECT COUNT(*) FROM ORGANIZATIONS")).toInt(), 1);
}

TEST_P(PackageImportTest, SystemRowsKeysBelowOneAndOverlongTextsAreListedNotWritten)
{
    Exec("INSERT INTO PERSONS (PER_NO, PER_FULL_NAME) VALUES (0, 'Не определен')");
    Exec("INSERT INTO PERSONS (PER_NO, PER_FULL_NAME) VALUES (10, 'ПРЕДЗАПИСЬ')");
    Exec("INSERT INTO ORGANIZATIONS (ORG_NO, ORG_NAME) VALUES (0, 'N/A')");
    const QString fits(128, u'Я'); // ORG_NAME holds 128 characters
    const TPkgBlock persons{QStringLiteral("PERSONS"),
                            {QStringLiteral("PER_NO"), QStringLiteral("PER_FULL_NAME")},
                            {{QStringLiteral("0"), QStringLiteral("Взлом")},
                             {QStringLiteral("5"), QStringLiteral("Взлом")},
                             {QStringLiteral("10"), QStringLiteral("Взлом")},
                             {QStringLiteral("-3"), QStringLiteral("Отрицательный")},
                             {QStringLiteral("800"), QStringLiteral("Сидоров")}},
                            QString()};
    TPkgBlock orgs = Org(QStringLiteral("0"), QStringLiteral("Взлом"));
    orgs.Rows << QStringList{QStringLiteral("504"), fits}
              << QStringList{QStringLiteral("505"), fits + u'Я'};
    const TImportResult r =
        ImportExchangeFile(Db(), DefaultExchangeTables(), QString(), WritePackage({persons, orgs}));
    ASSERT_TRUE(r.Imported) << r.Refusal.toStdString();
    EXPECT_EQ(r.RowsStored, 2);
    ASSERT_EQ(r.Skipped.size(), 6);
    for (int i : {0, 1, 2})
        EXPECT_TRUE(r.Skipped[i].contains(QStringLiteral("системная запись"))) << i;
    EXPECT_TRUE(r.Skipped[3].contains(QStringLiteral("ключ 0 или меньше")));
    EXPECT_TRUE(r.Skipped[4].contains(QStringLiteral("системная запись ORG_NO = 0")));
    EXPECT_TRUE(r.Skipped[5].contains(QStringLiteral("ORG_NAME"))) << r.Skipped[5].toStdString();
    EXPECT_EQ(Value(QStringLiteral("SELECT COUNT(*) FROM PERSONS WHERE PER_FULL_NAME = 'Взлом' OR "
                                   "PER_NO < 0"))
                  .toInt(),
              0);
    EXPECT_EQ(Value(QStringLiteral("SELECT ORG_NAME FROM ORGANIZATIONS WHERE ORG_NO = 0")),
              QStringLiteral("N/A"));
    EXPECT_EQ(Value(QStringLiteral("SELECT ORG_NAME FROM ORGANIZATIONS WHERE ORG_NO = 504")), fits);
    EXPECT_EQ(Value(QStringLiteral("SELECT COUNT(*) FROM ORGANIZATIONS WHERE ORG_NO = 505")).toInt(),
              0);
}

// A package's amounts, payment coefficients and quantities are held to what their editors and
// their columns let the program store: a row out of range is named and not stored, the others
// are, down to the values the program itself stores that a narrower check would lose (a negative
// service price, a currency rate of 0 or above a million).
TEST_P(PackageImportTest, AmountsAndCoefficientsOutOfTheirRangesAreListedNotWritten)
{
    for (const char* t : {"ORDERS", "ORDJOB", "PATSALDO"})
        Db()->Exec(CreateTableSql(*Schema463().Table(QString::fromLatin1(t)), Db()->Engine()));
    BreaksInvariant(TInvariant::Totals, "the package stores a course's total price alone, without "
                                        "the lines it would sum");
    const auto block = [](const char* table, const char* key, const char* column,
                          QVector<QStringList> rows) {
        return TPkgBlock{QString::fromLatin1(table),
                         {QString::fromLatin1(key), QString::fromLatin1(column)},
                         std::move(rows),
                         QString()};
    };
    const QVector<TPkgBlock> blocks{
        block("ORDERS", "ORD_NO", "ORD_TOTAL_PRICE",
              {{"101", "1e300"}, {"102", "-1e17"}, {"103", "9999999999999,99"}}),
        block("ORDERS", "ORD_NO", "ORD_ARGENCY_FACTOR",
              {{"104", "5"}, {"105", "-1"}, {"106", "0,9"}}),
        block("ORDERS", "ORD_NO", "ORD_CUR_RATE",
              {{"107", "0"}, {"108", "-1"}, {"109", "1e12"}, {"110", "1"}, {"111", "1e300"}}),
        block("ORDJOB", "OJB_NO", "OJB_JOB_KO", {{"201", "1,5"}, {"202", "1"}}),
        block("ORDJOB", "OJB_NO", "OJB_JOB_QNT", {{"203", "-2"}, {"204", "3"}}),
        // The four specialists' coefficients are the line's coefficient too.
        block("ORDJOB", "OJB_NO", "OJB_DOC_KO", {{"205", "5"}, {"206", "0,5"}}),
        block("ORDJOB", "OJB_NO", "OJB_MED_KO", {{"207", "-3"}}),
        block("ORDJOB", "OJB_NO", "OJB_ME4_KO", {{"208", "2"}}),
        block("ORDJOB", "OJB_NO", "OJB_JOB_PRC", {{"209", "-1500"}, {"210", "1500,5"}}),
        block("ORDJOB", "OJB_NO", "OJB_USD_RATE", {{"211", "0"}, {"212", "92,5"}}),
        block("PATSALDO", "PSA_NO", "PSA_SUM_DEB",
              {{"301", "1e308"}, {"302", "-1e308"}, {"303", "720"}}),
        block("PATSALDO", "PSA_NO", "PSA_CUR_RATE_DEB", {{"304", "0"}, {"305", "-5"}}),
        block("PATSALDO", "PSA_NO", "PSA_CUR_RATE_KRE", {{"306", "1e12"}, {"307", "1"}}),
    };
    const TImportResult r =
        ImportExchangeFile(Db(), DefaultExchangeTables(), QString(), WritePackage(blocks));
    ASSERT_TRUE(r.Imported) << r.Refusal.toStdString();
    const char* const range = "вне допустимого диапазона";
    const char* const rate = "Курс валюты";
    const struct
    {
        const char* Row;
        const char* Says;
    } refused[] = {{"101", range},       {"102", range},      {"104", "от 0 до 1"},
                   {"105", "от 0 до 1"}, {"108", rate},       {"111", range},
                   {"201", "от 0 до 1"}, {"203", "от 0 до 1 000 000"},
                   {"205", "от 0 до 1"}, {"207", "от 0 до 1"}, {"208", "от 0 до 1"},
                   {"301", range},       {"302", range},      {"305", rate}};
    ASSERT_EQ(r.Skipped.size(), std::size(refused)) << r.Skipped.join(u'\n').toStdString();
    for (size_t i = 0; i < std::size(refused); ++i) {
        EXPECT_TRUE(r.Skipped[int(i)].contains(QString::fromLatin1(refused[i].Row)))
            << r.Skipped[int(i)].toStdString();
        EXPECT_TRUE(r.Skipped[int(i)].contains(QString::fromUtf8(refused[i].Says)))
            << r.Skipped[int(i)].toStdString();
    }
    EXPECT_EQ(r.RowsStored, 16);
    // What the program itself stores arrives as it was sent.
    const struct
    {
        const char* Sql;
        double Value;
    } stored[] = {
        {"SELECT ORD_TOTAL_PRICE FROM ORDERS WHERE ORD_NO = 103", 9999999999999.99},
        {"SELECT ORD_CUR_RATE FROM ORDERS WHERE ORD_NO = 107", 0},
        {"SELECT ORD_CUR_RATE FROM ORDERS WHERE ORD_NO = 109", 1e12},
        {"SELECT OJB_JOB_PRC FROM ORDJOB WHERE OJB_NO = 209", -1500},
        {"SELECT OJB_JOB_PRC FROM ORDJOB WHERE OJB_NO = 210", 1500.5},
        {"SELECT OJB_USD_RATE FROM ORDJOB WHERE OJB_NO = 211", 0},
        {"SELECT PSA_CUR_RATE_DEB FROM PATSALDO WHERE PSA_NO = 304", 0},
        {"SELECT PSA_CUR_RATE_KRE FROM PATSALDO WHERE PSA_NO = 306", 1e12},
    };
    for (const auto& s : stored) {
        const QVariant v = Value(QString::fromLatin1(s.Sql));
        ASSERT_TRUE(v.isValid()) << s.Sql;
        EXPECT_DOUBLE_EQ(v.toDouble(), s.Value) << s.Sql;
    }
    EXPECT_EQ(Value(QStringLiteral("SELECT COUNT(*) FROM ORDERS")).toInt(), 5);
    EXPECT_EQ(Value(QStringLiteral("SELECT COUNT(*) FROM ORDJOB")).toInt(), 7);
    EXPECT_EQ(Value(QStringLiteral("SELECT COUNT(*) FROM PATSALDO")).toInt(), 4);
}

// A row refused takes with it the rows that exist only as its parts (a document's lines, an
// examination list's examinations and values), whichever comes first in the file, and the summary
// names only the tables that stored rows.
TEST_P(PackageImportTest, TheRowsOfARefusedRecordAreRefusedWithIt)
{
    for (const char* t : {"OSFSBILLS", "ORDSTF", "ORDERS", "ORDJOB", "LABLISTS", "LABORATORY"})
        Db()->Exec(CreateTableSql(*Schema463().Table(QString::fromLatin1(t)), Db()->Engine()));
    const auto block = [](const char* table, QStringList fields, QVector<QStringList> rows) {
        return TPkgBlock{QString::fromLatin1(table), std::move(fields), std::move(rows), QString()};
    };
    const TPkgBlock org = Org(QStringLiteral("501"), QStringLiteral("Поставщик"));
    // A receipt whose sum is out of range, with its two lines of 100.
    const TPkgBlock receipt = block("OSFSBILLS", {"OSB_NO", "OSB_TYPE", "OSB_SUM"},
                                    {{"7", "INP", "1e300"}});
    const TPkgBlock receiptLines =
        block("ORDSTF", {"OSF_NO", "OSF_OSB_NO", "OSF_STF_DEB", "OSF_STF_SUM"},
              {{"71", "7", "100", "500"}, {"72", "7", "100", "500"}});
    // A course refused (its payment coefficient out of range), and a receipt's line that holds
    // the course's key in OSF_ORD_NO as a move's arriving line holds a line's key: a line of a
    // stock document is no part of a course.
    const TPkgBlock course =
        block("ORDERS", {"ORD_NO", "ORD_ARGENCY_FACTOR"}, {{"5", "2"}});
    // A store move whose leaving line's key is the refused course's: its arriving line holds
    // that key in OSF_ORD_NO.
    const TPkgBlock otherReceipt = block("OSFSBILLS", {"OSB_NO", "OSB_TYPE", "OSB_SUM"},
                                         {{"8", "MOV", "500"}});
    const TPkgBlock otherLine = block(
        "ORDSTF", {"OSF_NO", "OSF_OSB_NO", "OSF_ORD_NO", "OSF_STF_DEB", "OSF_STF_PRC"},
        {{"5", "8", "", "-100", "5"}, {"81", "8", "5", "100", "5"}});
    // The same receipt listed twice, one copy sound and one out of range, in either order.
    const TPkgBlock soundThenBad = block("OSFSBILLS", {"OSB_NO", "OSB_TYPE", "OSB_SUM"},
                                         {{"7", "INP", "1000"}, {"7", "INP", "1e300"}});
    const TPkgBlock badThenSound = block("OSFSBILLS", {"OSB_NO", "OSB_TYPE", "OSB_SUM"},
                                         {{"7", "INP", "1e300"}, {"7", "INP", "1000"}});
    // An examination list whose date is none, its examination and values: one value of the
    // examination, one of the list itself, and one of another list that is whole.
    const TPkgBlock list =
        block("LABLISTS", {"LLI_NO", "LLI_DATE_S"}, {{"30", "31.02.2026"}, {"31", "01.03.2026"}});
    const TPkgBlock exam = block("LABORATORY", {"LAB_NO", "LAB_LLI_NO"}, {{"40", "30"}});
    const TPkgBlock values = block("NOTES", {"NOTE_NO", "NOTE_LAB_NO", "NOTE_LLI_NO"},
                                   {{"90", "40", ""}, {"91", "", "30"}, {"92", "", "31"}});
    // A record package's order: the value first, then its examination (refused here), then the
    // list.
    const TPkgBlock lateValues =
        block("NOTES", {"NOTE_NO", "NOTE_LAB_NO"}, {{"93", "41"}, {"94", "42"}});
    const TPkgBlock lateExams =
        block("LABORATORY", {"LAB_NO", "LAB_DATE"}, {{"41", "не дата"}, {"42", "01.03.2026"}});
    // The same order one level deeper: a value, its examination, then the examination's list,
    // refused. The examination is stored until the list is found refused, and its value must go
    // with it however many times the file is read.
    const TPkgBlock chainValues = block("NOTES", {"NOTE_NO", "NOTE_LAB_NO"}, {{"95", "43"}});
    const TPkgBlock chainExams = block("LABORATORY", {"LAB_NO", "LAB_LLI_NO"}, {{"43", "32"}});
    const TPkgBlock chainList = block("LABLISTS", {"LLI_NO", "LLI_DATE_S"}, {{"32", "31.02.2026"}});
    const auto part = [](const char* record) {
        return QStringLiteral("это часть записи таблицы %1, которая не импортирована")
            .arg(QString::fromLatin1(record));
    };
    const QString range = QStringLiteral("вне допустимого диапазона");
    const QString noDate = QStringLiteral("не дата");
    struct TRefused
    {
        QString Row;
        QString Says;
    };
    struct TCase
    {
        const char* Name;
        QVector<TPkgBlock> Blocks;
        QString Section;
        QStringList Tables; // named as imported
        QVector<TRefused> Refused;
        QStringList Stored; // "TABLE key"
        QStringList Before; // what the database holds before
    };
    const TCase cases[] = {
        {"a receipt refused with its lines",
         {receipt, receiptLines, org},
         QStringLiteral("OSFSBILLS"),
         {"ORGANIZATIONS"},
         {{"<7 ", range},
          {"<71 ", part("OSFSBILLS (OSF_OSB_NO = 7)")},
          {"<72 ", part("OSFSBILLS (OSF_OSB_NO = 7)")}},
         {"ORGANIZATIONS 501"},
         {}},
        {"a receipt held already keeps its lines as its total counts them",
         {receipt, receiptLines},
         QStringLiteral("OSFSBILLS"),
         {},
         {{"<7 ", range},
          {"<71 ", part("OSFSBILLS (OSF_OSB_NO = 7)")},
          {"<72 ", part("OSFSBILLS (OSF_OSB_NO = 7)")}},
         {"OSFSBILLS 7", "ORDSTF 71"},
         {"INSERT INTO OSFSBILLS (OSB_NO, OSB_SUM) VALUES (7, 300)",
          "INSERT INTO ORDSTF (OSF_NO, OSF_OSB_NO, OSF_STF_DEB, OSF_STF_SUM) VALUES (71, 7, 60, "
          "300)"}},
        {"a list refused with its examination and its values, through the examination too",
         {list, exam, values},
         QString(),
         {"LABLISTS", "NOTES"},
         {{"<30 ", noDate},
          {"<40 ", part("LABLISTS (LAB_LLI_NO = 30)")},
          {"<90 ", part("LABORATORY (NOTE_LAB_NO = 40)")},
          {"<91 ", part("LABLISTS (NOTE_LLI_NO = 30)")}},
         {"LABLISTS 31", "NOTES 92"},
         {}},
        // Each copy of a key listed twice is judged on its own: the record is imported by its
        // sound copy, so its lines are too, wherever they stand in the file.
        {"a receipt listed twice keeps its lines by its sound copy",
         {soundThenBad, receiptLines},
         QStringLiteral("OSFSBILLS"),
         {"OSFSBILLS", "ORDSTF"},
         {{"<7 ", range}},
         {"OSFSBILLS 7", "ORDSTF 71", "ORDSTF 72"},
         {}},
        {"a receipt listed twice, its refused copy first, keeps its lines",
         {badThenSound, receiptLines},
         QStringLiteral("OSFSBILLS"),
         {"OSFSBILLS", "ORDSTF"},
         {{"<7 ", range}},
         {"OSFSBILLS 7", "ORDSTF 71", "ORDSTF 72"},
         {}},
        {"lines before a receipt listed twice are kept by its sound copy",
         {receiptLines, badThenSound},
         QStringLiteral("OSFSBILLS"),
         {"ORDSTF", "OSFSBILLS"},
         {{"<7 ", range}},
         {"OSFSBILLS 7", "ORDSTF 71", "ORDSTF 72"},
         {}},
        {"a stock document's line holding a refused course's key is the document's alone",
         {course, otherReceipt, otherLine},
         QStringLiteral("OSFSBILLS"),
         {"OSFSBILLS", "ORDSTF"},
         {{"<5 ", QStringLiteral("Коэффициент оплаты")}},
         {"OSFSBILLS 8", "ORDSTF 5", "ORDSTF 81"},
         {}},
        {"a value stored before its examination is refused",
         {lateValues, lateExams, org},
         QString(),
         {"NOTES", "LABORATORY", "ORGANIZATIONS"},
         {{"<93 ", part("LABORATORY (NOTE_LAB_NO = 41)")}, {"<41 ", noDate}},
         {"NOTES 94", "LABORATORY 42", "ORGANIZATIONS 501"},
         {}},
        {"a value of an examination of a refused list, in the record package's order",
         {chainValues, chainExams, chainList},
         QString(),
         {},
         {{"<95 ", part("LABORATORY (NOTE_LAB_NO = 43)")},
          {"<43 ", part("LABLISTS (LAB_LLI_NO = 32)")},
          {"<32 ", noDate}},
         {},
         {}},
    };
    const QStringList keys{QStringLiteral("OSFSBILLS OSB_NO"), QStringLiteral("ORDSTF OSF_NO"),
                           QStringLiteral("LABLISTS LLI_NO"), QStringLiteral("LABORATORY LAB_NO"),
                           QStringLiteral("NOTES NOTE_NO")};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        for (const char* t : {"OSFSBILLS", "ORDSTF", "ORDERS", "LABLISTS", "LABORATORY", "NOTES"})
            Db()->Exec(QStringLiteral("DELETE FROM %1").arg(QString::fromLatin1(t)));
        Exec("DELETE FROM ORGANIZATIONS WHERE ORG_NO = 501");
        for (const QString& sql : c.Before)
            Db()->Exec(sql);
        TScriptedDialogs dialogs;
        const TImportResult r = ImportExchangeFile(Db(), DefaultExchangeTables(), c.Section,
                                                   WritePackage(c.Blocks, c.Section));
        ASSERT_TRUE(r.Imported) << r.Refusal.toStdString();
        EXPECT_EQ(r.Tables, c.Tables);
        // The summary the windows show: the tables that stored rows, then the rows refused.
        QString summary = QStringLiteral("Импортировано записей: %1").arg(c.Stored.size() -
                                                                          c.Before.size());
        if (!c.Tables.isEmpty())
            summary += QStringLiteral(" (%1)").arg(c.Tables.join(QStringLiteral(", ")));
        summary += QStringLiteral(".\n\nНе импортировано: %1\n").arg(c.Refused.size());
        EXPECT_TRUE(ImportReportText(r).startsWith(summary)) << ImportReportText(r).toStdString();
        ASSERT_EQ(r.Skipped.size(), c.Refused.size()) << r.Skipped.join(u'\n').toStdString();
        for (int i = 0; i < c.Refused.size(); ++i) {
            EXPECT_TRUE(r.Skipped[i].contains(c.Refused[i].Row)) << r.Skipped[i].toStdString();
            EXPECT_TRUE(r.Skipped[i].contains(c.Refused[i].Says)) << r.Skipped[i].toStdString();
        }
        QStringList stored;
        for (const QString& k : keys) {
            const QStringList tk = k.split(u' ');
            TQuery q(Db());
            q.SetSql(QStringLiteral("SELECT %1 FROM %2 ORDER BY %1").arg(tk[1], tk[0]));
            q.Open();
            for (; !q.Eof(); q.Next())
                stored << tk[0] + u' ' + q.Fields(0).AsString();
        }
        if (Value(QStringLiteral("SELECT COUNT(*) FROM ORGANIZATIONS WHERE ORG_NO = 501")).toInt())
            stored << QStringLiteral("ORGANIZATIONS 501");
        stored.sort();
        QStringList expected = c.Stored;
        expected.sort();
        EXPECT_EQ(stored, expected);
        EXPECT_EQ(r.RowsStored, c.Stored.size() - c.Before.size());
        EXPECT_EQ(OrphanRows(*Db()), QStringList());
    }
}

// A file read again for a refused record asks each question once, and the answer given stands.
TEST_P(PackageImportTest, AFileReadAgainAsksNothingTwice)
{
    Db()->Exec(CreateTableSql(*Schema463().Table(QStringLiteral("LABORATORY")), Db()->Engine()));
    TExchangeCatalogue catalogue = DefaultExchangeTables();
    catalogue[FindExchangeTable(catalogue, QStringLiteral("ORGANIZATIONS")) - 1].Ask = true;
    TScriptedDialogs dialogs;
    dialogs.QueueAnswer(QMessageBox::Yes);
    const TPkgBlock values{QStringLiteral("NOTES"),
                           {QStringLiteral("NOTE_NO"), QStringLiteral("NOTE_LAB_NO")},
                           {{QStringLiteral("93"), QStringLiteral("41")}},
                           QString()};
    const TPkgBlock exams{QStringLiteral("LABORATORY"),
                          {QStringLiteral("LAB_NO"), QStringLiteral("LAB_DATE")},
                          {{QStringLiteral("41"), QStringLiteral("не дата")}},
                          QString()};
    const TImportResult r = ImportExchangeFile(
        Db(), catalogue, QString(),
        WritePackage({Org(QStringLiteral("500"), QStringLiteral("Новое имя")), values, exams}));
    ASSERT_TRUE(r.Imported) << r.Refusal.toStdString();
    EXPECT_EQ(dialogs.ShownTexts().size(), 1);
    EXPECT_TRUE(dialogs.AllAnswersUsed());
    EXPECT_EQ(Value(QStringLiteral("SELECT ORG_NAME FROM ORGANIZATIONS WHERE ORG_NO = 500")),
              QStringLiteral("Новое имя"));
    EXPECT_EQ(Value(QStringLiteral("SELECT COUNT(*) FROM NOTES")).toInt(), 0);
    EXPECT_EQ(r.Tables, QStringList{QStringLiteral("ORGANIZATIONS")});
}

TEST_P(PackageImportTest, AnImportNeverJoinsATransactionItFindsOpen)
{
    const QString file = WritePackage({Org(QStringLiteral("501"), QStringLiteral("Новая"))});
    ASSERT_TRUE(Db()->StartTransaction()); // an editor shown
    const TImportResult r = ImportExchangeFile(Db(), DefaultExchangeTables(), QString(), file);
    EXPECT_FALSE(r.Imported);
    EXPECT_EQ(r.Refusal, OpenTransactionRefusal());
    Db()->Rollback(); // the editor's Cancel
    EXPECT_EQ(Value(QStringLiteral("SELECT COUNT(*) FROM ORGANIZATIONS")).toInt(), 1);
    EXPECT_TRUE(ImportExchangeFile(Db(), DefaultExchangeTables(), QString(), file).Imported);
    EXPECT_EQ(Value(QStringLiteral("SELECT COUNT(*) FROM ORGANIZATIONS")).toInt(), 2);
}

KV_INSTANTIATE_ENGINES(PackageImportTest);

TEST(PackageImportOptionsTest, SettingsFileFlagsOverTheDefaults)
{
    TIniFile ini;
    ini.Parse(QStringLiteral("[EXCHANGE]\nORGANIZATIONS_UPDATE=0\nNOTES_ASKUPD=1\n"
                             "JOBS_UPDATE=false\nUNITS_ASKUPD=garbage\n"));
    TExchangeCatalogue catalogue = DefaultExchangeTables();
    LoadExchangeOptions(catalogue, ini);
    const auto entry = [&](const char* t) {
        return catalogue[FindExchangeTable(catalogue, QString::fromLatin1(t)) - 1];
    };
    EXPECT_FALSE(entry("ORGANIZATIONS").Update);
    EXPECT_TRUE(entry("NOTES").Ask);
    EXPECT_TRUE(entry("NOTES").Update);
    EXPECT_FALSE(entry("JOBS").Update);
    EXPECT_FALSE(entry("UNITS").Ask);
    EXPECT_EQ(FindExchangeTable(catalogue, QStringLiteral("PARLIS")), 23);
    EXPECT_EQ(catalogue.size(), 32);
}
