/*
 * Builds the printed forms of a course and reads them back as text, page setup or placed items, so
 * no printer is needed. The first tests cover the tooth slots, the header and footer messages and
 * the question asked before printing; the others seed a course and build the order, the list of
 * diagnoses, the call card and the dental chart. Where PrintOrder is called, a counter takes the
 * place of the preview through SetReportPreview. That hook and ProfileCode are global and are put
 * back by the test that changed them.
 */
#include "CoursesFixture.h"

#include "core/rtf/RtfCodec.h"
#include "courses/invoice/OrderPrint.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QPushButton>
#include <QTextDocument>

TEST(OrderPrintRules, ToothSlotsTakeTheCodesOfObjectsOneToThirtyFour)
{
    // Object n goes to slot n - 1, and each code is followed by a comma and a space. Object 1
    // comes twice, so slot 0 collects K02 and then K03 in the order given; object 34 fills slot
    // 33.
    const QStringList slots = ToothSlots({{1, QStringLiteral("K02")},
                                          {51, QStringLiteral("K05")},
                                          {1, QStringLiteral("K03")},
                                          {34, QStringLiteral("K07")},
                                          {0, QStringLiteral("K08")},
                                          {35, QStringLiteral("K09")}});
    ASSERT_EQ(slots.size(), 34);
    EXPECT_EQ(slots[0], QStringLiteral("K02, K03, "));
    EXPECT_EQ(slots[33], QStringLiteral("K07, "));
    // Joining all slots shows that the rest are empty: the codes of objects 0, 35 and 51 were
    // dropped, not moved to another tooth.
    EXPECT_EQ(slots.join(QString()), QStringLiteral("K02, K03, K07, "));
    EXPECT_EQ(UpperTeeth().first(), QStringLiteral("18"));
    // The upper row runs from 18 down to 11 and goes on with 21, so index 8 is the first tooth of
    // the other side.
    EXPECT_EQ(UpperTeeth()[8], QStringLiteral("21"));
    EXPECT_EQ(LowerTeeth().first(), QStringLiteral("48"));
    EXPECT_EQ(LowerTeeth().last(), QStringLiteral("38"));
}

TEST(OrderPrintRules, HeaderFooterProblemsNameTheFiles)
{
    THeaderFooterDocs hf;
    // A name without a document stands for a file that could not be loaded, and the message quotes
    // that name.
    hf.HeaderName = QStringLiteral("шапка.rtf");
    hf.Footer = std::make_shared<QTextDocument>();
    EXPECT_TRUE(HeaderFooterProblem(hf).contains(QStringLiteral("\"шапка.rtf\"")));
    // With both documents there is no problem, although the footer still has no name: the document
    // decides, the name only serves the message.
    hf.Header = std::make_shared<QTextDocument>();
    EXPECT_TRUE(HeaderFooterProblem(hf).isEmpty());
    // Neither name nor document: the text now says that no footer file is set.
    hf.Footer.reset();
    EXPECT_TRUE(HeaderFooterProblem(hf).contains(QStringLiteral("Не задан файл подвала")));
}

TEST(OrderPrintRules, QuestionDialogClosedOtherThanWithOkCancelsThePrint)
{
    TScriptedModalRunner runner;
    const QString profile = ProfileCode;
    ProfileCode = QStringLiteral("KARVELIN");
    runner.Queue([](QDialog* d) {
        auto* f = static_cast<TKVOrderQstForm*>(d);
        // Wider than its check boxes: the title is not cut in the frame.
        QFont bold = f->font();
        bold.setBold(true);
        EXPECT_GT(f->minimumWidth(), QFontMetrics(bold).horizontalAdvance(f->windowTitle()));
        // isHidden() asks about the box itself, whether or not its window is on the screen.
        EXPECT_TRUE(f->ChartChk->isHidden());
        // A hidden box must not count even when it is checked, so the chart cannot be printed
        // under this profile.
        f->ChartChk->setChecked(true);
        EXPECT_FALSE(f->Options().Chart);
        return 0; // closed by the window's box
    });
    TOrderPrintOptions o;
    // Set to a value other than the default, so that a cancelled dialog writing its own options
    // back would be noticed.
    o.Services = false;
    EXPECT_FALSE(AskOrderPrintOptions(o));
    EXPECT_FALSE(o.Services); // untouched
    // The printer asks first: a closed dialog opens no preview.
    int previews = 0;
    // The lambda holds a reference to a local counter, so the hook has to be cleared before the
    // test ends.
    SetReportPreview([&previews](const TReportDocument&) { ++previews; });
    runner.Queue([](QDialog*) { return 0; });
    PrintOrder(61, 500, 0, false);
    EXPECT_EQ(previews, 0);
    SetReportPreview(nullptr);
    ProfileCode = QStringLiteral("KARVDENT");
    runner.Queue([](QDialog* d) {
        auto* f = static_cast<TKVOrderQstForm*>(d);
        EXPECT_FALSE(f->ChartChk->isHidden());
        f->ChartChk->setChecked(true);
        f->DiagnosesChk->setChecked(false);
        f->OKBtn->click();
        return 1;
    });
    // After OK the options come from the check boxes: Services went in as false and comes back as
    // true.
    EXPECT_TRUE(AskOrderPrintOptions(o));
    EXPECT_TRUE(o.Chart);
    EXPECT_FALSE(o.Diagnoses);
    EXPECT_TRUE(o.Services);
    ProfileCode = profile;
}

class OrderPrintTest : public TCourseTest
{
protected:
    void SetUp() override
    {
        TCourseTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(CreateTables({"NOTES"}));
        Exec("update DIAGNOSES set DIA_CODE = 'K04' where DIA_NO = 302");
        Exec("insert into DIAGNOSES (DIA_NO, DIA_CODE, DIA_TEXT) values (303, 'K03', 'Налет')");
        Exec("insert into OBJECTS (OBJ_NO, OBJ_CODE, OBJ_NAME) values (1, '18', 'Зуб 18'), "
             "(51, '55', 'Зуб 55')");
        Exec("insert into ORDDIA (ODI_NO, ODI_ORD_NO, ODI_DIA_NO, ODI_OBJ_NO, ODI_DATE, "
             "ODI_DOC_NO) values (1, 500, 301, 1, :D, 62), (2, 500, 303, 1, :D, 62), "
             "(3, 500, 302, 51, :D, 62), (4, 500, 999, 1, :D, 62)",
             {{"D", QDateTime(QDate(2026, 3, 2), QTime(10, 0))}});
        Exec("update ORDERS set ORD_NOTE = 'Комментарий курса' where ORD_NO = 500");
        Exec("insert into NOTES (NOTE_NO, NOTE_PER_NO, NOTE_DATE, NOTE_NOTE) values "
             "(1, 61, :D, 'Запись в карте')",
             {{"D", QDateTime(QDate(2026, 3, 1), QTime(0, 0))}});
        Hf.HeaderName = QStringLiteral("h.rtf");
        Hf.FooterName = QStringLiteral("f.rtf");
        // Made in memory, so the reports built here do not depend on template files.
        Hf.Header = std::make_shared<QTextDocument>(QStringLiteral("ШАПКА СЧЕТА"));
        Hf.Footer = std::make_shared<QTextDocument>(QStringLiteral("ПОДВАЛ СЧЕТА"));
    }
    // Builds the whole report anew for each call; a test that needs the page setup has to build
    // its own.
    QString Text(bool a5, const TOrderPrintOptions& o)
    {
        TOrderReport r(*Db(), 61, 500, a5, o, Hf);
        return r.Build().ToText();
    }
    THeaderFooterDocs Hf;
};

TEST_P(OrderPrintTest, A4WithEveryPart)
{
    TOrderPrintOptions o;
    o.Chart = o.CourseNotes = o.ClientNotes = true;
    const QString t = Text(false, o);
    for (const char* part :
         {"ШАПКА СЧЕТА", "18", "28", "48", "38", "K02, K03,",
          "Верхняя челюсть:", "Заметки (C):", "Комментарий курса", "Кариес", "Налет", "Пульпит",
          "Осмотр", "Пломба", "Всего КО", "ПОДВАЛ СЧЕТА", "Заметки (П):", "Запись в карте"})
        EXPECT_TRUE(t.contains(QString::fromUtf8(part))) << part << "\n" << t.toStdString();
    // The deciduous tooth's diagnosis is listed but has no slot; a line without a diagnosis row
    // is not listed.
    EXPECT_FALSE(t.contains(QStringLiteral("K04, "))) << t.toStdString();
    // Once in the list of diagnoses; a second hit would mean that the chart had shown it as well.
    EXPECT_EQ(t.count(QStringLiteral("K04")), 1) << t.toStdString();
    // Parts in order.
    EXPECT_LT(t.indexOf(QStringLiteral("ШАПКА")), t.indexOf(QStringLiteral("K02, K03")));
    // indexOf gives -1 for a missing text, which would pass as "before"; the loop above has
    // already made sure that the parts are there.
    EXPECT_LT(t.indexOf(QStringLiteral("Кариес")), t.indexOf(QStringLiteral("Осмотр")));
    EXPECT_LT(t.indexOf(QStringLiteral("Осмотр")), t.indexOf(QStringLiteral("ПОДВАЛ")));
    EXPECT_LT(t.indexOf(QStringLiteral("ПОДВАЛ")), t.indexOf(QStringLiteral("Заметки (П):")));
}

TEST_P(OrderPrintTest, PartsSwitchedOff)
{
    TOrderPrintOptions o;
    o.Diagnoses = o.Services = false;
    // The footer is missing too, although only the diagnoses and services were switched off: it is
    // not printed without the services.
    const QString only = Text(false, o).trimmed();
    EXPECT_EQ(only, QStringLiteral("ШАПКА СЧЕТА"));
    // Back to the defaults, which print the services but neither kind of notes. Only the payment
    // part is switched off, and the footer goes with it.
    o = TOrderPrintOptions();
    o.PaymentInfo = false;
    const QString t = Text(false, o);
    EXPECT_TRUE(t.contains(QStringLiteral("Осмотр")));
    EXPECT_FALSE(t.contains(QStringLiteral("ПОДВАЛ")));
    EXPECT_FALSE(t.contains(QStringLiteral("Заметки")));
    EXPECT_FALSE(t.contains(QStringLiteral("Верхняя челюсть:")));
}

TEST_P(OrderPrintTest, A5HasNoClientEntriesAndItsOwnColumns)
{
    TOrderPrintOptions o;
    // Asked for on purpose: the A5 form has to leave the client's entries out even then.
    o.ClientNotes = true;
    const QString t = Text(true, o);
    EXPECT_FALSE(t.contains(QStringLiteral("Заметки (П):")));
    EXPECT_TRUE(t.contains(QStringLiteral("К-во /КО")));
    EXPECT_TRUE(t.contains(QStringLiteral("Объект")));
    EXPECT_TRUE(t.contains(QStringLiteral("ПОДВАЛ СЧЕТА")));
    TOrderReport r(*Db(), 61, 500, true, o, Hf);
    EXPECT_EQ(r.Build().Setup().PaperKind(), TPaper::A5);
}

TEST_P(OrderPrintTest, DiagnosesListCountsAndNumbersPages)
{
    // Loads the course into the query that the list is built from, so it has to come before the
    // build.
    Dm->OpenCourse(500);
    TReportDocument doc = BuildDiagnosesList(*Db(), Dm->TabDiaQuery(), 61, 500);
    const QString t = doc.ToText();
    EXPECT_TRUE(t.contains(QStringLiteral("Пациент: Иванов Иван Иванович"))) << t.toStdString();
    // Counts the line with the unknown diagnosis 999 as well, which the order report leaves out.
    EXPECT_TRUE(t.contains(QStringLiteral("Всего диагнозов: 4"))) << t.toStdString();
    EXPECT_TRUE(t.contains(QStringLiteral("Стр. 1 из 1"))) << t.toStdString();
    EXPECT_EQ(doc.Setup().Title(), QStringLiteral("Список диагнозов")) << "the preview's title";
    Exec("delete from ORDDIA");
    // The query still holds the old lines after the delete, so the course is opened again. An
    // empty list gives a document with no pages at all.
    Dm->OpenCourse(500);
    EXPECT_EQ(BuildDiagnosesList(*Db(), Dm->TabDiaQuery(), 61, 500).PageCount(), 0);
}

TEST_P(OrderPrintTest, RichTextOnTheCallCardPage)
{
    QTextDocument text(QStringLiteral("Текст вызова"));
    Exec("update ORDERS set ORD_TEXT = :T where ORD_NO = 500", {{"T", DocumentToRtf(&text)}});
    TQuery q(Db());
    q.SetSql(QStringLiteral("select ORD_NO, ORD_TEXT from ORDERS where ORD_NO = 500"));
    q.Open();
    const TReportDocument doc = BuildRichFieldReport(CallCardPage(), q, QStringLiteral("ORD_TEXT"));
    // The page is wider than high by its size alone, 210 by 148 mm, so the landscape flag has to
    // stay off.
    EXPECT_EQ(doc.Setup().PaperSizeMm(), QSizeF(210, 148));
    EXPECT_EQ(doc.Setup().MarginsMm(), QMarginsF(10, 10, 10, 10));
    EXPECT_FALSE(doc.Setup().IsLandscape());
    EXPECT_TRUE(doc.ToText().contains(QStringLiteral("Текст вызова")));
}

TEST_P(OrderPrintTest, AMissingHeaderFileIsNamedAndNoPreviewOpens)
{
    Exec("insert into DIVISIONS (DIV_NO, DIV_NAME, DIV_SCHET_HEADER, DIV_SCHET_FOOTER) values "
         "(7, 'Терапия', 'нет шапки.rtf', '../../etc/passwd')");
    TScriptedModalRunner runner;
    // The question is answered with acceptance, so it is the header and footer files that keep the
    // preview from opening.
    runner.Queue([](QDialog*) { return 1; });
    int previews = 0;
    SetReportPreview([&previews](const TReportDocument&) { ++previews; });
    PrintOrder(61, 500, 7, false);
    SetReportPreview(nullptr);
    EXPECT_EQ(previews, 0);
    // Joined so that the checks hold whether the two names come in one message or in several.
    const QString shown = Dialogs_.ShownTexts().join(u'\n');
    EXPECT_TRUE(shown.contains(QStringLiteral("\"нет шапки.rtf\""))) << shown.toStdString();
    // A name leading out of the templates folder is refused, and named.
    EXPECT_TRUE(shown.contains(QStringLiteral("\"../../etc/passwd\""))) << shown.toStdString();
}

KV_INSTANTIATE_ENGINES(OrderPrintTest);

class DentalChartPrintTest : public TCourseTest
{
};

TEST_P(DentalChartPrintTest, ChartOfACourseWithTheClientAndThePictures)
{
    ASSERT_NO_FATAL_FAILURE(CreateTables({"SERVICE_CARDS", "DOCTYPES", "ORGANIZATIONS"}));
    Exec("update PERSONS set PER_GROUP_BLOOD = 'II+', PER_DISEASE = 'Аллергия' where PER_NO = 61");
    Exec("insert into DOCTYPES (DTPS_NO, DTPS_NAME) values (1, 'Паспорт')");
    Exec("insert into ORGANIZATIONS (ORG_NO, ORG_NAME) values (5, 'ОВД')");
    // Type 1 and organisation 5 refer to the rows inserted above; the report has to resolve them
    // to names and to put series and number together as "4501 123456".
    Exec("insert into SERVICE_CARDS (SCS_NO, SCS_PER_NO, SCS_SER, SCS_NUMBER, SCS_DTPS_NO, "
         "SCS_ORG_NO) values (1, 61, '4501', '123456', 1, 5)");
    TDentalChartPictures pics;
    pics.DiaUp = pics.Chart = pics.DiaDn = QImage(784, 146, QImage::Format_RGB32);
    pics.Chart.fill(Qt::white);
    const TReportDocument doc = BuildDentalChartReport(*Db(), 61, 500, pics);
    const QString t = doc.ToText();
    // The print date changes from day to day, so only its label is looked for.
    for (const char* part :
         {"ЗУБНАЯ КАРТА", "По лечению: 500", "Иванов Иван Иванович", "Группа крови: II+", "Паспорт",
          "4501 123456", "Выдан: ОВД", "Аллергия", "ДИАГНОЗЫ", "УСЛУГИ", "Отпечатано: "})
        EXPECT_TRUE(t.contains(QString::fromUtf8(part))) << part << "\n" << t.toStdString();
    int images = 0;
    // The text of a report says nothing about pictures, so the placed items are searched band by
    // band; one is expected for each of the three pictures passed in.
    for (const TReportPage& page : doc.Pages())
        for (const TPlacedBand& band : page.Bands)
            for (const TPlacedItem& item : band.Items)
                images += std::holds_alternative<TPlacedImage>(item) ? 1 : 0;
    EXPECT_EQ(images, 3);
    EXPECT_EQ(doc.Setup().Title(), QStringLiteral("Зубная карта")) << "the preview's title";
    // With course 0 the chart covers a range of dates, and the heading names the period. The empty
    // set of pictures must not prevent the build.
    EXPECT_TRUE(BuildDentalChartReport(*Db(), 61, 0, {}, QDate(2026, 1, 1), QDate(2026, 1, 31))
                    .ToText()
                    .contains(QStringLiteral("за период с: 01.01.2026 по: 31.01.2026")));
}

KV_INSTANTIATE_ENGINES(DentalChartPrintTest);
