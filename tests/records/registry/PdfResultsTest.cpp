#include "CardsFixture.h"

#include "core/db/TableKeys.h"
#include "core/lib/IniFile.h"
#include "core/ui/PdfView.h"
#include "PdfWait.h"
#include "records/registry/PdfResults.h"

#include <QBuffer>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>

namespace {

class PdfResultsTest : public TCardsTest
{
protected:
    void SetUp() override
    {
        TCardsTest::SetUp();
        ASSERT_TRUE(QDir(Docs.path()).mkpath(QStringLiteral("Input")));
        Inbox = PdfInboxFolder(Docs.path());
    }
    static void Write(const QString& path, const QByteArray& bytes)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    static QByteArray Read(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // A record with the rows of form 7, whose labels the test sets.
    double RecordWithRows()
    {
        Exec("insert into NOTES (NOTE_NO, NOTE_PER_NO, NOTE_DATE, NOTE_TYPE, NOTE_VIEW) values "
             "(500, 1, :D, 'Z', 4)",
             {{QStringLiteral("D"), QDateTime(QDate(2026, 1, 10), {})}});
        Exec("insert into PARLISTS (PLI_NO, PLI_NAME) values (7, 'ОАК')");
        const char* rows[] = {
            // PIL_NO, PAS_NO (10 string, 12 number, 15 date, 13 number, 11 large text)
            "(71, 7, 12, 1, 'Гемоглобин', 'г/л', 0, 0, null)",
            "(72, 7, 10, 2, 'Заключение:', 'Врач', 0, 0, null)",
            "(73, 7, 15, 3, 'Дата:', 'Пациент', 0, 0, null)",
            "(74, 7, 13, 4, 'Рост', 'см', 6, 8, null)",
            "(75, 7, 11, 5, 'Гемоглобин', 'г/л', 0, 0, null)",
        };
        for (const char* r : rows)
            ExecSqlText(QStringLiteral("insert into PARLIS (PIL_NO, PIL_PLI_NO, PIL_PAS_NO, "
                                       "PIL_ROW, PIL_WORD1, PIL_WORD2, PIL_C1, PIL_C2, PIL_CX) "
                                       "values ") +
                        QString::fromUtf8(r));
        Exec("insert into ORDPAS (OPA_NO, OPA_NOTE_NO, OPA_PIL_NO, OPA_PAS_NO) select PIL_NO + "
             "1000, 500, PIL_NO, PIL_PAS_NO from PARLIS where PIL_PLI_NO = 7");
        return 500;
    }
    QString Inbox;
};

TEST_P(PdfResultsTest, InboxMovesFilesUnderTheirKeysWithTheirJournals)
{
    Write(Inbox + QStringLiteral("b.pdf"), "%PDF-1 b");
    Write(Inbox + QStringLiteral("A.PDF"), "%PDF-1 a");
    Write(Inbox + QStringLiteral(".hidden.pdf"), "x");
    Write(Inbox + QStringLiteral("note.txt"), "x");
    ASSERT_TRUE(QDir(Inbox).mkdir(QStringLiteral("dir.pdf")));
    Write(Docs.path() + QStringLiteral("/outside.pdf"), "secret");
    ASSERT_TRUE(QFile::link(Docs.path() + QStringLiteral("/outside.pdf"),
                            Inbox + QStringLiteral("link.pdf")));
    // The journal that came with "b.pdf" keeps its sections.
    Write(Inbox + QStringLiteral("b.log"),
          QByteArray("[Передача]\r\nОтправитель=Лаборатория\r\n")
              .replace("Передача", "\xcf\xe5\xf0\xe5\xe4\xe0\xf7\xe0"));
    EXPECT_EQ(ListPdfInbox(Inbox), (QStringList{"A.PDF", "b.pdf"}));

    const QDateTime now(QDate(2026, 3, 1), QTime(14, 5, 6));
    QStringList statuses;
    const TPdfInboxReport first = ImportPdfInbox(Docs.path(), ListPdfInbox(Inbox), now,
                                                 [&](const QString& s) { statuses << s; });
    EXPECT_EQ(first.Imported, (QStringList{"A.PDF", "b.pdf"}));
    EXPECT_TRUE(first.Failed.isEmpty()) << first.Failed.join(u';').toStdString();
    EXPECT_EQ(statuses, (QStringList{"Импорт: 1 из 2", "Принято: 1 из 2", "Импорт: 2 из 2",
                                     "Принято: 2 из 2"}));
    ASSERT_EQ(first.Notes.size(), 2);
    const QString storedB = QString::number(qlonglong(first.Notes[1])) + QStringLiteral("_b.pdf");
    EXPECT_EQ(Str("select NOTE_FILE from NOTES where NOTE_NO = :N", {{"N", first.Notes[1]}}),
              storedB);
    EXPECT_EQ(Count("select count(*) from NOTES where NOTE_TITLE = 'A.PDF' and NOTE_EXT = '.PDF' "
                    "and NOTE_VIEW = 4 and NOTE_TYPE = 'Z' and NOTE_PER_NO = 0 and NOTE_NOTE = "
                    "'Импорт A.PDF'"),
              1);
    EXPECT_EQ(Read(DocsPath(storedB)), QByteArray("%PDF-1 b"));
    EXPECT_FALSE(QFileInfo::exists(Inbox + QStringLiteral("b.pdf")));
    EXPECT_FALSE(QFileInfo::exists(Inbox + QStringLiteral("b.log")));
    // The journal: cp1251 bytes, the sender's section kept, the import's line added.
    const QByteArray journal =
        Read(DocsPath(QString::number(qlonglong(first.Notes[1])) + QStringLiteral("_b.log")));
    EXPECT_TRUE(journal.contains("\xcf\xe5\xf0\xe5\xe4\xe0\xf7\xe0")) << journal.toStdString();
    EXPECT_TRUE(journal.contains("[\xc6\xf3\xf0\xed\xe0\xeb]\r\n"));
    EXPECT_TRUE(journal.contains("\xc8\xec\xef\xee\xf0\xf2\xe8\xf0\xee\xe2\xe0\xed\xee \xe8 "
                                 "\xef\xe5\xf0\xe5\xec\xe5\xf9\xe5\xed\xee ..\\Input= "
                                 "01.03.2026 14:05:06"))
        << journal.toStdString();
    const QByteArray newJournal =
        Read(DocsPath(QString::number(qlonglong(first.Notes[0])) + QStringLiteral("_A.log")));
    EXPECT_TRUE(newJournal.startsWith("[\xc6\xf3\xf0\xed\xe0\xeb]\r\n"))
        << newJournal.toStdString();
    // The link and what it points to are untouched.
    EXPECT_TRUE(QFileInfo(Inbox + QStringLiteral("link.pdf")).isSymLink());
    EXPECT_EQ(Read(Docs.path() + QStringLiteral("/outside.pdf")), QByteArray("secret"));

    // The same name again: a second file beside the first, which stays as it was.
    Write(Inbox + QStringLiteral("b.pdf"), "%PDF-1 b2");
    const TPdfInboxReport second = ImportPdfInbox(Docs.path(), {QStringLiteral("b.pdf")}, now);
    ASSERT_EQ(second.Notes.size(), 1);
    EXPECT_NE(second.Notes[0], first.Notes[1]);
    EXPECT_EQ(Read(DocsPath(storedB)), QByteArray("%PDF-1 b"));
    EXPECT_EQ(
        Read(DocsPath(QString::number(qlonglong(second.Notes[0])) + QStringLiteral("_b.pdf"))),
        QByteArray("%PDF-1 b2"));

    // A file whose place is taken is not moved: no record, the file waits in the inbox.
    Write(Inbox + QStringLiteral("c.pdf"), "%PDF-1 c");
    const double next = NewTableKey(135) + 1;
    Write(DocsPath(QString::number(qlonglong(next)) + QStringLiteral("_c.pdf")), "other");
    const int before = Count("select count(*) from NOTES");
    const TPdfInboxReport failed = ImportPdfInbox(
        Docs.path(), {QStringLiteral("c.pdf"), QStringLiteral("../outside.pdf")}, now);
    EXPECT_TRUE(failed.Imported.isEmpty());
    EXPECT_EQ(failed.Failed.size(), 2);
    EXPECT_EQ(Count("select count(*) from NOTES"), before);
    EXPECT_TRUE(QFileInfo::exists(Inbox + QStringLiteral("c.pdf")));
    EXPECT_EQ(Read(DocsPath(QString::number(qlonglong(next)) + QStringLiteral("_c.pdf"))),
              QByteArray("other"));
    EXPECT_TRUE(QFileInfo::exists(Docs.path() + QStringLiteral("/outside.pdf")));
}

TEST_P(PdfResultsTest, AJournalSaysImportedOnlyOfAStoredRecord)
{
    // The record's key is taken: the insert fails, file and journal go back as they came.
    Write(Inbox + QStringLiteral("d.pdf"), "%PDF-1 d");
    const QByteArray journal("[Journal]\r\nFrom=Lab\r\n");
    Write(Inbox + QStringLiteral("d.log"), journal);
    const double next = NewTableKey(135) + 1;
    Exec("insert into NOTES (NOTE_NO, NOTE_PER_NO, NOTE_TYPE) values (:N, 1, 'Z')",
         {{QStringLiteral("N"), next}});
    const TPdfInboxReport failed =
        ImportPdfInbox(Docs.path(), {QStringLiteral("d.pdf")}, QDateTime::currentDateTime());
    EXPECT_TRUE(failed.Imported.isEmpty());
    ASSERT_EQ(failed.Failed.size(), 1);
    EXPECT_TRUE(failed.Failed[0].startsWith(QStringLiteral("d.pdf: ")));
    EXPECT_EQ(Read(Inbox + QStringLiteral("d.pdf")), QByteArray("%PDF-1 d"));
    EXPECT_EQ(Read(Inbox + QStringLiteral("d.log")), journal);
    EXPECT_FALSE(QFileInfo::exists(DocsPath(QString::number(qlonglong(next)) + "_d.log")));

    // The next attempt stores it and says so.
    const TPdfInboxReport stored =
        ImportPdfInbox(Docs.path(), {QStringLiteral("d.pdf")}, QDateTime::currentDateTime());
    ASSERT_EQ(stored.Notes.size(), 1);
    EXPECT_TRUE(Read(DocsPath(QString::number(qlonglong(stored.Notes[0])) + "_d.log"))
                    .contains("..\\Input="));
}

// A name no record can keep (a backslash in it, or longer than any stored name) is said once: the
// file goes aside with its journal, so the next run neither lists nor refuses it again.
TEST_P(PdfResultsTest, ANameTheInboxCannotTakeIsSaidOnceAndMovedAside)
{
    const QString backslash = QStringLiteral("лаб\\анализ.pdf");
    const QString tooLong = QString(250, u'a') + QStringLiteral(".pdf"); // 254 of 255 bytes
    Write(Inbox + backslash, "%PDF-1 x");
    Write(Inbox + QStringLiteral("лаб\\анализ.log"), "[Journal]\r\n");
    Write(Inbox + QStringLiteral("e.pdf"), "%PDF-1 e");
    Write(Inbox + tooLong, "%PDF-1 long");
    const int before = Count("select count(*) from NOTES");
    ASSERT_EQ(ListPdfInbox(Inbox), (QStringList{tooLong, QStringLiteral("e.pdf"), backslash}));
    const TPdfInboxReport first =
        ImportPdfInbox(Docs.path(), ListPdfInbox(Inbox), QDateTime::currentDateTime());
    EXPECT_EQ(first.Imported, QStringList{QStringLiteral("e.pdf")});
    ASSERT_EQ(first.Failed.size(), 2) << first.Failed.join(u';').toStdString();
    EXPECT_TRUE(first.Failed[0].startsWith(tooLong + QStringLiteral(": слишком длинное имя")));
    EXPECT_TRUE(first.Failed[1].startsWith(backslash + QStringLiteral(": недопустимое имя")));
    for (const QString& failed : first.Failed)
        EXPECT_TRUE(failed.contains(QStringLiteral("перемещен в Input/Не приняты")))
            << failed.toStdString();
    EXPECT_EQ(Count("select count(*) from NOTES"), before + 1);
    const QString aside = Inbox + PdfInboxRejectedFolder + u'/';
    EXPECT_EQ(Read(aside + backslash), QByteArray("%PDF-1 x"));
    EXPECT_TRUE(QFileInfo::exists(aside + QStringLiteral("лаб\\анализ.log")));
    EXPECT_FALSE(QFileInfo::exists(Inbox + backslash));
    // The next run finds nothing more to say.
    EXPECT_TRUE(ListPdfInbox(Inbox).isEmpty());
    EXPECT_TRUE(
        ImportPdfInbox(Docs.path(), ListPdfInbox(Inbox), QDateTime::currentDateTime()).Failed.isEmpty());
}

TEST_P(PdfResultsTest, RecognitionByKeywordsInOrder)
{
    Exec("insert into PARLISTS (PLI_NO, PLI_NAME, PLI_KEYWORD) values (20, 'Общий анализ крови', "
         "'ОАК'), (21, 'Биохимия', 'АЛТ'), (22, 'Моча', 'ОАМ'), (23, 'Пустой', null)");
    const QList<TKeywordForm> forms = RecognizeForms(QStringLiteral("Бланк ОАК ... АЛТ 12 оак"));
    ASSERT_EQ(forms.size(), 2);
    EXPECT_EQ(forms[0].Name, QStringLiteral("Общий анализ крови"));
    EXPECT_EQ(forms[1].PliNo, 21);
    EXPECT_TRUE(RecognizeForms(QStringLiteral("оак алт")).isEmpty()); // case-sensitive
    EXPECT_EQ(RecognizeQuestion(QStringLiteral("Б"), false),
              QStringLiteral("Документ распознан как <Б>. Добавить табличную форму документа по "
                             "шаблону <Б>? "));
    EXPECT_TRUE(RecognizeQuestion(QStringLiteral("Б"), true)
                    .startsWith(QStringLiteral("(содержание таблицы будет полностью очищено")));
}

TEST(PdfFragmentsTest, LabelsAndPositions)
{
    struct TCase
    {
        const char* Text;
        const char* Word1;
        const char* Word2;
        int C1;
        const char* Fragment;
    };
    for (const TCase& c : std::initializer_list<TCase>{
             {"Hb 135 g/l", "Hb", "g/l", 0, " 135 "},
             {"Hb 135 g/l", "Hb", "g/l", 3, "Hb 135 g"},
             {"g/l first Hb 135 g/l", "Hb", "g/l", 0, ""},  // the second label only before
             {"Hb 1 Hb 2 g/l", "Hb", "g/l", 0, " 1 Hb 2 "}, // the first occurrence
             {"HbA g/l", "Hb", "g/l", 0, "A "},
             {"no labels", "Hb", "g/l", 0, ""},
             {"Hbg/l", "Hb", "g/l", 0, ""},
             {"Hb 1 g/l", "", "g/l", 0, ""},
         })
        EXPECT_EQ(LabelFragment(QString::fromUtf8(c.Text), QString::fromUtf8(c.Word1),
                                QString::fromUtf8(c.Word2), c.C1),
                  QString::fromUtf8(c.Fragment))
            << c.Text << " / " << c.C1;
}

TEST_P(PdfResultsTest, ExtractionByTypeInOneTransaction)
{
    const double note = RecordWithRows();
    Exec("update PARLIS set PIL_CX = 'x' where PIL_NO = 74");
    // "Рост 1x72 см": the fragment "Рост 1x72 с" loses its skip character, then characters 6..8
    // (counted from the start of the first label) are kept.
    const QString text = QStringLiteral("Бланк\nГемоглобин *135,5* г/л\nЗаключение: норма, "
                                        "всё хорошо Врач Иванов\nДата: 05/03/2026 Пациент "
                                        "Смирнов\nРост 1x72 см");
    TExtractReport report = ExtractValues(note, text);
    EXPECT_EQ(report.Written, 4);
    EXPECT_TRUE(report.NotConverted.isEmpty()) << report.NotConverted.join(u';').toStdString();
    EXPECT_EQ(report.Skipped, 1); // the large text is not filled
    EXPECT_DOUBLE_EQ(Number("select OPA_PAS_OD from ORDPAS where OPA_NO = 1071"), 135.5);
    EXPECT_EQ(Str("select OPA_PAS_TEXT from ORDPAS where OPA_NO = 1072"),
              QStringLiteral("норма. всё хорошо"));
    TQuery q(Db());
    q.SetSql(QStringLiteral("select OPA_VALDATE from ORDPAS where OPA_NO = 1073"));
    q.Open();
    EXPECT_EQ(q.FieldByName(QStringLiteral("OPA_VALDATE")).AsDate(), QDate(2026, 3, 5));
    EXPECT_DOUBLE_EQ(Number("select OPA_PAS_OD from ORDPAS where OPA_NO = 1074"), 172);

    // A number or a date that does not convert is reported; nothing of the other rows is lost.
    Exec("update ORDPAS set OPA_PAS_OD = null");
    report = ExtractValues(note, QStringLiteral("Гемоглобин 1,2,3 г/л Дата: 31.02.2026 Пациент "
                                                "Рост 180 см"));
    EXPECT_EQ(report.NotConverted.size(), 2);
    EXPECT_TRUE(report.NotConverted.join(u';').contains(QStringLiteral("Гемоглобин")));
    EXPECT_DOUBLE_EQ(Number("select OPA_PAS_OD from ORDPAS where OPA_NO = 1074"), 180);
    EXPECT_EQ(Count("select count(*) from ORDPAS where OPA_NO = 1071 and OPA_PAS_OD is null"), 1);
}

TEST_P(PdfResultsTest, TextOfAWrittenPdf)
{
    const double note = RecordWithRows();
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setResolution(150);
        QPainter painter(&writer);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPointSize(14);
        painter.setFont(font);
        painter.drawText(QPointF(100, 200), QStringLiteral("Общий анализ крови ОАК"));
        painter.drawText(QPointF(100, 300), QStringLiteral("Гемоглобин 141 г/л"));
    }
    const QString file = DocsPath(QStringLiteral("r.pdf"));
    Write(file, bytes);
    TPdfDocument document;
    document.Load(bytes);
    ASSERT_TRUE(WaitPdfLoaded(&document));
    const QString text = WaitPdfPageText(&document, 1).join(u'\n');
    Exec("update PARLISTS set PLI_KEYWORD = 'ОАК' where PLI_NO = 7");
    const QList<TKeywordForm> forms = RecognizeForms(text);
    ASSERT_EQ(forms.size(), 1) << text.toStdString();
    EXPECT_EQ(forms[0].PliNo, 7);
    ExtractValues(note, text);
    EXPECT_DOUBLE_EQ(Number("select OPA_PAS_OD from ORDPAS where OPA_NO = 1071"), 141);
}

KV_INSTANTIATE_ENGINES(PdfResultsTest);

} // namespace
