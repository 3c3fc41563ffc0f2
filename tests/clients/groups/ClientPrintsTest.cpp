// The client print forms: the contract (filled header and footer templates around the services of
// the course, or header and footer only), the notes and one complex examination.
#include "OrphanRows.h"
#include "PatientsFixture.h"

#include "clients/groups/PatPrint.h"
#include "core/lib/LibData.h"
#include "core/report/QuickPrint.h"
#include "core/rtf/RtfCodec.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextDocument>

// Seeds one client with two courses, 70 with services and 99 without, then checks the printed
// forms as plain text. The contract goes through the global template context and a report sink
// that Print installs for one call, while the notes and examination reports are built directly and
// converted to text. The library module is global too, so it is set after the tables exist and
// withdrawn before the database goes.
class ClientPrintsTest : public TPatientsTest
{
protected:
    void SetUp() override
    {
        TPatientsTest::SetUp();
        if (HasFailure())
            return;
        // Tables the base fixture has already created are skipped, so only the rest of the schema
        // is added.
        const TSchemaDef& schema = Schema463();
        // The placeholders are looked up over the course's and the client's related tables.
        for (const TTableDef& table : schema.Tables)
            if (!Db()->TableExists(table.Name))
                Db()->Exec(CreateTableSql(table, Db()->Engine()));
        AddPerson(21, "Алексеев Андрей");
        BreaksInvariant(TInvariant::Totals, "a course with lines and no totals: the prints read "
                                            "the lines");
        BreaksInvariant(TInvariant::Parents, "a line of a course not stored, which no print of "
                                             "course 70 may take");
        // Course 71 is deliberately not stored here, although a service line below refers to it.
        Exec("insert into ORDERS (ORD_NO, ORD_PAT_NO) values (70, 21), (99, 21)");
        Exec("insert into CURRENCY (CURRENCY_NO, CUR_DENOTE) values (100, 'руб')");
        Exec("insert into OBJECTS (OBJ_NO, OBJ_CODE) values (1, '11'), (2, '36')");
        Exec("insert into JOBS (JOB_NO, JOB_DENOTE, JOB_NAME) values (1, 'A16', 'Пломба'), "
             "(2, 'B01', 'Осмотр')");
        Exec("insert into ORDJOB (OJB_NO, OJB_ORD_NO, OJB_OBJ_NO, OJB_JOB_NO, OJB_JOB_PRC, "
             "OJB_JOB_QNT, OJB_JOB_CUR_NO) values (1, 70, 2, 1, 1500, 2, 100), "
             "(2, 70, 1, 2, 400.5, 1, 100), (3, 71, 1, 2, 1, 1, 100)");
        Write(QStringLiteral("Д1 шапка.rtf"), QStringLiteral("ДОГОВОР с {PER_FULL_NAME?}"));
        Write(QStringLiteral("Д1 подвал.rtf"), QStringLiteral("Подписи сторон"));
        Lib = std::make_unique<TLibDM>(Db());
        // Only a raw pointer is handed over; the fixture keeps ownership through Lib.
        SetLibDM(Lib.get());
    }
    void TearDown() override
    {
        // The global pointer is cleared before its object is destroyed, and the object goes before
        // the base tear-down because it was built on Db(). After an early return from SetUp, Lib
        // is empty and the reset does nothing.
        SetLibDM(nullptr);
        Lib.reset();
        TPatientsTest::TearDown();
    }
    // Stores plain text as an RTF template in the temporary folder. The file is closed, and its
    // data flushed, when f goes out of scope, so the template is complete once this returns. A
    // failed open ends only this helper, not its caller.
    void Write(const QString& name, const QString& text)
    {
        QTextDocument doc;
        doc.setPlainText(text);
        QFile f(Templates.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(DocumentToRtf(&doc));
    }
    // Prints the course and returns the text of the report.
    QString Print(double ordNo)
    {
        // The context is global, so it is rebuilt from defaults to keep values of an earlier print
        // out of this one.
        TemplateContext = TTemplateContext{};
        TemplateContext.PerNo = 21;
        TemplateContext.OrdNo = ordNo;
        QString text;
        // The sink receives the finished report in place of the previous one and copies its text
        // out. It captures locals by reference, so it must not stay installed after this function.
        // If no report arrives, text stays empty and the callers' checks for expected text fail.
        const TReportSink previous = SetReportSink([&](const TReportDocument& doc) {
            const QString pdf = Templates.filePath(QStringLiteral("contract.pdf"));
            EXPECT_TRUE(doc.ExportPdf(pdf));
            // A size floor that tells a real PDF from an empty or barely started file.
            EXPECT_GT(QFileInfo(pdf).size(), 1000);
            text = doc.ToText();
        });
        PrintContract(Templates.path(), QStringLiteral("Д1 шапка.rtf"),
                      QStringLiteral("Д1 подвал.rtf"));
        SetReportSink(previous);
        return text;
    }
    QTemporaryDir Templates;
    std::unique_ptr<TLibDM> Lib;
};

TEST_P(ClientPrintsTest, ServicesBetweenTheFilledHeaderAndFooter)
{
    const QString text = Print(70);
    const QStringList lines = text.split(u'\n');
    // Index of the first line containing the part, or -1 when there is none; comparing indexes
    // checks the vertical order of the printout.
    const auto at = [&lines](const QString& part) {
        for (int i = 0; i < lines.size(); ++i)
            if (lines[i].contains(part))
                return i;
        return -1;
    };
    EXPECT_GE(at(QStringLiteral("ДОГОВОР с Алексеев Андрей")), 0) << text.toStdString();
    EXPECT_LT(at(QStringLiteral("ДОГОВОР")), at(QStringLiteral("Наименование услуги")));
    // Ordered by object code: 11 before 36.
    const int osmotr = at(QStringLiteral("Осмотр"));
    const int plomba = at(QStringLiteral("Пломба"));
    EXPECT_LT(osmotr, plomba);
    // Runs of spaces between columns are collapsed first. The row reads object code, job code,
    // name, quantity, price, sum and currency: 2 × 1500 = 3000.00.
    EXPECT_TRUE(lines.value(plomba).simplified().contains(
        QStringLiteral("36 A16 Пломба 2 1500.00 3000.00 руб")))
        << lines.value(plomba).toStdString();
    // Quantity 1 makes price and sum equal, and 400.5 is padded to two decimals.
    EXPECT_TRUE(lines.value(osmotr).simplified().contains(QStringLiteral("400.50 400.50")));
    EXPECT_GT(at(QStringLiteral("Подписи сторон")), plomba);
}

TEST_P(ClientPrintsTest, CourseWithoutServicesPrintsHeaderAndFooterOnly)
{
    const QString text = Print(99);
    EXPECT_TRUE(text.contains(QStringLiteral("ДОГОВОР с Алексеев Андрей")));
    EXPECT_TRUE(text.contains(QStringLiteral("Подписи сторон")));
    // Without service lines even the column heading of the table is left out.
    EXPECT_FALSE(text.contains(QStringLiteral("Наименование услуги")));
}

TEST_P(ClientPrintsTest, NotesOfTheClientByDate)
{
    // The later note is inserted first, so order of insertion or of number would fail the checks
    // below. Note 3 belongs to another person and shares the date of note 2, so only the person's
    // number can keep it out.
    Exec("insert into NOTES (NOTE_NO, NOTE_PER_NO, NOTE_DATE, NOTE_NOTE) values "
         "(1, 21, :D2, 'Повторный прием'), (2, 21, :D1, 'Первичный осмотр'), "
         "(3, 99, :D1, 'Чужая запись')",
         {{QStringLiteral("D1"), QDateTime(QDate(2026, 3, 1), QTime(9, 0))},
          {QStringLiteral("D2"), QDateTime(QDate(2026, 3, 9), QTime(9, 0))}});
    const QString text = BuildNotesReport(21).ToText();
    EXPECT_TRUE(text.contains(QStringLiteral("ЗАПИСИ В КАРТЕ")));
    EXPECT_TRUE(text.contains(QStringLiteral("Клиент: Алексеев Андрей")));
    EXPECT_LT(text.indexOf(QStringLiteral("01.03.2026")),
              text.indexOf(QStringLiteral("Повторный прием")));
    EXPECT_LT(text.indexOf(QStringLiteral("Первичный осмотр")),
              text.indexOf(QStringLiteral("Повторный прием")));
    EXPECT_FALSE(text.contains(QStringLiteral("Чужая запись")));
}

TEST_P(ClientPrintsTest, ExaminationTitleAndValuesByParameterType)
{
    AddPerson(31, "Врачев Павел");
    // Examination 5 has no name and gets the general title; 6 has its own name, which replaces
    // that title.
    Exec("insert into LABORATORY (LAB_NO, LAB_NAME, LAB_PAT_NO, LAB_DOC1_NO, LAB_DATE) values "
         "(5, NULL, 21, 31, :D), (6, 'Анализ крови', 21, 0, :D)",
         {{QStringLiteral("D"), QDateTime(QDate(2026, 4, 2), QTime(10, 0))}});
    // The type decides which value column of ORDPAS is printed: 1 the text, 2 the long text, 3 the
    // OD and OS pair, 4 the date. Type 9 stands for one the report does not know.
    Exec("insert into PARAMETERS (PAS_NO, PAS_CODE, PAS_NAME, PAS_TYPE) values "
         "(1, '03', 'Острота зрения', 3), (2, '01', 'Жалобы', 1), (3, '02', 'Дата контроля', 4), "
         "(4, '04', 'Без типа', 9), (5, '05', 'Описание', 2)");
    // Some rows also fill columns their type must ignore: row 1 carries the text 'x' beside its
    // number pair, and row 4 has text and numbers that must not appear at all. The long text is
    // bound as UTF-8 bytes.
    ExecSqlText(
        QStringLiteral("insert into ORDPAS (OPA_NO, OPA_LAB_NO, OPA_PAS_NO, OPA_PAS_TEXT, "
                       "OPA_PAS_OD, OPA_PAS_OS, OPA_VALDATE, OPA_VALLONG) values "
                       "(1, 5, 1, 'x', 1.5, 2, NULL, NULL), (2, 5, 2, 'нет', NULL, NULL, NULL, "
                       "NULL), (3, 5, 3, NULL, NULL, NULL, :D, NULL), (4, 5, 4, 'скрыто', 7, 8, "
                       "NULL, NULL), (5, 5, 5, NULL, NULL, NULL, NULL, :Long)"),
        {{QStringLiteral("D"), QDateTime(QDate(2026, 5, 20), QTime(0, 0))},
         {QStringLiteral("Long"), QStringLiteral("без особенностей").toUtf8()}});
    const QString text = BuildLabReport(5).ToText();
    const QStringList lines = text.split(u'\n');
    // First matching line with its spaces collapsed, or an empty string when nothing matches,
    // which is why the checks below test for emptiness.
    const auto line = [&lines](const QString& part) {
        for (const QString& l : lines)
            if (l.contains(part))
                return l.simplified();
        return QString();
    };
    EXPECT_FALSE(line(QStringLiteral("ОБСЛЕДОВАНИЕ № 5")).isEmpty()) << text.toStdString();
    // 1.5 and 2 are joined with a slash, and the whole number gets no decimals.
    EXPECT_EQ(line(QStringLiteral("Острота")), QStringLiteral("03 Острота зрения 1.5 / 2"));
    EXPECT_EQ(line(QStringLiteral("Жалобы")), QStringLiteral("01 Жалобы нет"));
    EXPECT_EQ(line(QStringLiteral("Дата контроля")), QStringLiteral("02 Дата контроля 20.05.2026"));
    // Exact equality shows that an unknown type still prints its code and name, but no value.
    EXPECT_EQ(line(QStringLiteral("Без типа")), QStringLiteral("04 Без типа"));
    EXPECT_EQ(line(QStringLiteral("Описание")), QStringLiteral("05 Описание без особенностей"));
    // Parameters follow their code, not the order of their rows: 01 comes before 03 although the
    // 03 value was stored first.
    EXPECT_LT(text.indexOf(QStringLiteral("Жалобы")), text.indexOf(QStringLiteral("Острота")));
    EXPECT_FALSE(line(QStringLiteral("Клиент: Алексеев Андрей")).isEmpty());
    EXPECT_FALSE(line(QStringLiteral("Специалист 1: Врачев Павел")).isEmpty());
    EXPECT_FALSE(line(QStringLiteral("Дата: 02.04.2026")).isEmpty());

    const QString named = BuildLabReport(6).ToText();
    EXPECT_TRUE(named.contains(QStringLiteral("Анализ крови № 6")));
    EXPECT_FALSE(named.contains(QStringLiteral("ОБСЛЕДОВАНИЕ")));
}

KV_INSTANTIATE_ENGINES(ClientPrintsTest);
