#include "CardsFixture.h"
#include "OrphanRows.h"
#include "PdfSamples.h"
#include "PdfWait.h"
#include "TestUi.h"

#include "core/report/ExcelLib.h"
#include "core/report/PrintLib.h"
#include "core/shell/UserRights.h"
#include "core/ui/PdfView.h"
#include "records/registry/NotOpaSel.h"
#include "records/registry/NotsForm.h"
#include "records/standards/OdisForm.h"

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPdfWriter>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTableView>
#include <QTextEdit>
#include <QTimer>

namespace {

QByteArray SmallPdf(const QStringList& lines)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(150);
    QPainter painter(&writer);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSize(14);
    painter.setFont(font);
    int y = 200;
    for (const QString& line : lines) {
        painter.drawText(QPointF(100, y), line);
        y += 100;
    }
    painter.end();
    return bytes;
}

class NotsFormTest : public TCardsTest
{
protected:
    void SetUp() override
    {
        TCardsTest::SetUp();
        const QDateTime today(QDate::currentDate(), QTime(9, 0));
        Exec("insert into NOTES (NOTE_NO, NOTE_PER_NO, NOTE_DOC_NO, NOTE_DATE, NOTE_TYPE, "
             "NOTE_VIEW, NOTE_TITLE) values (1101, 1, 2, :D, 'Z', 2, 'Анализ'), (1102, 1, 2, :D, "
             "'Z', 2, 'Вектор')",
             {{"D", today}});
        AddValues(1101);
        AddValues(1102);
        Exec("update ORDPAS set OPA_PAS_OD = 7 where OPA_NO = 11013"); // above 5: painted
        Exec("update ORDPAS set OPA_PAS_OD = 3 where OPA_NO = 11023"); // inside its bounds
        Exec("insert into FILINN (FIN_FIL_NO, FIN_TAB_NO, FIN_TAB_KEY) values (9, 1101, 'NOTE')");
        BreaksInvariant(TInvariant::Parents, "the first record's link names file 9, which the "
                                             "fixture never stored: only the link is looked at");
    }
};

TEST_P(NotsFormTest, RecordsTableStateQueryAndDelete)
{
    TScriptedDialogs dialogs;
    TScriptedModalRunner runner;
    TNotsForm form;
    EXPECT_EQ(form.NotsL->text(), QStringLiteral("Данные обследований: 2"));
    // The registry's ID: a text that is no number lists nothing and says so.
    form.IdE->setText(QStringLiteral("1101;"));
    form.IdCB->setChecked(true);
    EXPECT_EQ(form.NotsL->text(), QStringLiteral("Данные обследований: 0"));
    EXPECT_FALSE(form.IdNoteL->isHidden());
    form.IdE->clear();
    form.IdCB->setChecked(false);
    EXPECT_TRUE(form.IdNoteL->isHidden());
    EXPECT_EQ(form.NotsL->text(), QStringLiteral("Данные обследований: 2"));
    ASSERT_TRUE(form.NotQuery().Locate(QStringLiteral("NOTE_NO"), 1101));
    EXPECT_EQ(form.OpaL->text(), QStringLiteral("Табличная форма - 5 записей"));
    // NOTE_VIEW 2: the table alone.
    EXPECT_TRUE(form.TabViewCB->isChecked());
    EXPECT_FALSE(form.DocViewCB->isChecked());
    // The number above its maximum is painted; the value column shows the number, the type its
    // letter.
    QAbstractItemModel* table = form.OpaG->model();
    ASSERT_TRUE(form.OpaQuery().Locate(QStringLiteral("OPA_NO"), 11013));
    const int row = form.OpaQuery().RecNo() - 1;
    const int valueColumn = form.OpaQuery().FindFieldIndex(QStringLiteral("OPA_PAS_TEXT"));
    const int typeColumn = form.OpaQuery().FindFieldIndex(QStringLiteral("PAS_TYPE"));
    EXPECT_EQ(table->data(table->index(row, valueColumn)).toString(), QStringLiteral("7"));
    EXPECT_EQ(table->data(table->index(row, typeColumn)).toString(), QStringLiteral("Ч"));
    EXPECT_EQ(table->data(table->index(row, 0), Qt::BackgroundRole).value<QColor>(),
              QColor(255, 191, 191));

    // The state vector: record 102 chosen in the dialog.
    runner.Queue([](QDialog* d) {
        auto* sel = qobject_cast<TNotOpaSelForm*>(d);
        EXPECT_NE(sel, nullptr);
        if (!sel)
            return int(QDialog::Rejected);
        EXPECT_TRUE(sel->NotL->text().startsWith(QStringLiteral("Запросы состояния: ")));
        sel->IdCB->setChecked(true);
        sel->IdKindCmb->setCurrentIndex(1);
        // A text that is no number lists nothing and is said; a number lists its record.
        sel->IdE->setText(QStringLiteral("11o2"));
        EXPECT_EQ(sel->NotQuery().RecordCount(), 0);
        EXPECT_FALSE(sel->IdNoteL->isHidden());
        EXPECT_EQ(sel->IdNoteL->text(), QStringLiteral("ID: \"11o2\" не является целым числом."));
        sel->IdE->setText(QStringLiteral("1102"));
        EXPECT_TRUE(sel->IdNoteL->isHidden());
        EXPECT_EQ(sel->NotQuery().RecordCount(), 1);
        EXPECT_EQ(sel->OpaL->text(), QStringLiteral("Параметры состояния:  - 5"));
        return int(QDialog::Accepted);
    });
    ASSERT_TRUE(form.SelectQueryClick());
    EXPECT_EQ(form.QueryE->text(), QStringLiteral("Вектор"));
    EXPECT_TRUE(form.QueryViewCB->isChecked());
    EXPECT_EQ(form.QueryQuery().RecordCount(), 5);
    // "Запрос по шаблону" lists the same vector as the dialog does, with the value text and the
    // type letter of the registry's table.
    form.DocPC->setCurrentWidget(form.TplQueryG->parentWidget());
    EXPECT_EQ(form.DocCaptionL->text(), QStringLiteral("Содержание запроса"));
    EXPECT_EQ(form.TplQueryE->text(), QStringLiteral("Вектор"));
    EXPECT_EQ(form.TplQueryL->text(), QStringLiteral("Параметры состояния:  - 5"));
    {
        QAbstractItemModel* vector = form.TplQueryG->model();
        ASSERT_TRUE(form.VectorQuery().Locate(QStringLiteral("OPA_NO"), 11023));
        const int r = form.VectorQuery().RecNo() - 1;
        const auto cell = [&](const char* field, int role = Qt::DisplayRole) {
            return vector->data(
                vector->index(r, form.VectorQuery().FindFieldIndex(QString::fromLatin1(field))),
                role);
        };
        EXPECT_EQ(cell("OPA_PAS_TEXT").toString(), QStringLiteral("3"));
        EXPECT_EQ(cell("PAS_TYPE").toString(), QStringLiteral("Ч"));
        EXPECT_EQ(vector
                      ->headerData(form.VectorQuery().FindFieldIndex(QStringLiteral("EPA_ROW")),
                                   Qt::Horizontal)
                      .toString(),
                  QStringLiteral("Стр Ex"));
    }

    // The current record's client becomes the filter; then the table row's parameter.
    Exec("insert into NOTES (NOTE_NO, NOTE_PER_NO, NOTE_DATE, NOTE_TYPE) values (1103, 2, :D, "
         "'Z')",
         {{"D", QDateTime(QDate::currentDate(), QTime(12, 0))}});
    form.InitRefreshAll();
    EXPECT_EQ(form.NotsL->text(), QStringLiteral("Данные обследований: 3"));
    ASSERT_TRUE(form.NotQuery().Locate(QStringLiteral("NOTE_NO"), 1101));
    ASSERT_TRUE(form.FilterFromRow(TNotsForm::TRowFilter::Client));
    EXPECT_TRUE(form.PatCB->isChecked());
    EXPECT_EQ(form.PatE->text(), QStringLiteral("Смирнов Иван"));
    EXPECT_EQ(form.NotsL->text(), QStringLiteral("Данные обследований: 2"));
    form.PatCB->setChecked(false);
    ASSERT_TRUE(form.NotQuery().Locate(QStringLiteral("NOTE_NO"), 1101));
    ASSERT_TRUE(form.OpaQuery().Locate(QStringLiteral("OPA_NO"), 11013));
    ASSERT_TRUE(form.FilterFromRow(TNotsForm::TRowFilter::Parameter));
    EXPECT_EQ(form.OpaQuery().RecordCount(), 1);
    form.ParCB->setChecked(false);
    Exec("delete from NOTES where NOTE_NO = 1103");
    form.InitRefreshAll();

    // The ID filter with a text that is no number lists nothing, without failing.
    form.IdE->setText(QStringLiteral("12a"));
    form.IdCB->setChecked(true);
    EXPECT_EQ(form.NotsL->text(), QStringLiteral("Данные обследований: 0"));
    EXPECT_TRUE(dialogs.ShownTexts().isEmpty()) << dialogs.ShownTexts().join(u';').toStdString();
    form.IdCB->setChecked(false);

    // Editing opens the card entry editor over the record (here it is closed without storing).
    runner.QueueResult(QDialog::Rejected);
    EXPECT_FALSE(form.EditClick());
    ASSERT_EQ(runner.Shown(), 2);
    EXPECT_EQ(runner.ShownNames().last(), QStringLiteral("OrvNoteForm"));

    // Delete: the record with its values and its file links.
    ASSERT_TRUE(form.NotQuery().Locate(QStringLiteral("NOTE_NO"), 1101));
    dialogs.QueueAnswer(QMessageBox::Yes);
    ASSERT_TRUE(form.DeleteClick());
    EXPECT_TRUE(dialogs.ShownTexts().join(u' ').contains(
        QStringLiteral("Вы хотите удалить полностью запись Смирнов Иван/")));
    EXPECT_EQ(Count("select count(*) from NOTES where NOTE_NO = 1101"), 0);
    EXPECT_EQ(Count("select count(*) from ORDPAS where OPA_NOTE_NO = 1101"), 0);
    EXPECT_EQ(Count("select count(*) from FILINN where FIN_TAB_NO = 1101"), 0);
    EXPECT_EQ(form.NotsL->text(), QStringLiteral("Данные обследований: 1"));
}

TEST_P(NotsFormTest, PdfInboxRecognitionAndExtraction)
{
    Exec("insert into PARLISTS (PLI_NO, PLI_NAME, PLI_KEYWORD) values (30, 'Общий анализ "
         "крови', 'ОАК')");
    Exec("insert into PARLIS (PIL_NO, PIL_PLI_NO, PIL_PAS_NO, PIL_ROW, PIL_WORD1, PIL_WORD2, "
         "PIL_C1, PIL_C2) values (31, 30, 12, 1, 'Гемоглобин', 'г/л', 0, 0)");
    ASSERT_TRUE(QDir(Docs.path()).mkpath(QStringLiteral("Input")));
    const auto write = [&](const char* name, const QStringList& lines) {
        QFile f(DocsPath(QStringLiteral("Input/") + QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(SmallPdf(lines));
    };
    write("blood.pdf", {QStringLiteral("Бланк ОАК"), QStringLiteral("Гемоглобин 4,5 г/л")});
    write("urine.pdf", {QStringLiteral("Моча")});
    TScriptedDialogs dialogs;
    TScriptedModalRunner runner;
    TNotsForm form;
    dialogs.QueueAnswer(QMessageBox::Yes);
    EXPECT_EQ(form.ImpPdfBtnClick(), 2);
    EXPECT_EQ(Count("select count(*) from NOTES where NOTE_VIEW = 4 and NOTE_EXT = '.PDF'"), 2);
    ASSERT_TRUE(form.NotQuery().Locate(QStringLiteral("NOTE_TITLE"), QStringLiteral("blood.pdf")));
    // The record's PDF is shown with its first page's text.
    EXPECT_EQ(form.DocPC->currentIndex(), 1);
    auto* pdf = form.findChild<TPdfDocument*>();
    ASSERT_TRUE(pdf);
    EXPECT_TRUE(WaitPdfLoaded(pdf));
    WaitPdfHelper([&] { return !form.PdfTextE->toPlainText().isEmpty(); });
    EXPECT_TRUE(form.PdfTextE->toPlainText().contains(QStringLiteral("ОАК")))
        << form.PdfTextE->toPlainText().toStdString();
    // The hidden "Текст" refills the pane from the first page; "Тест" lists its text elements.
    EXPECT_TRUE(form.PdfTextBtn->isHidden());
    EXPECT_TRUE(form.PdfTestBtn->isHidden());
    const QString paneText = form.PdfTextE->toPlainText();
    form.PdfTextE->setPlainText(QStringLiteral("мусор"));
    form.PdfTextBtn->click();
    EXPECT_EQ(form.PdfTextE->toPlainText(), paneText);
    form.PdfTestBtn->click();
    WaitPdfHelper([&] { return !form.PdfTestMemo->toPlainText().isEmpty(); });
    EXPECT_TRUE(form.PdfTestMemo->toPlainText().contains(QStringLiteral("Гемоглобин")));
    // The viewer's "Print": the shown PDF, titled by its file.
    const QString printed = DocsPath(QStringLiteral("printed.pdf"));
    const TPrintSetupHook previous = SetPrintSetupHook([&](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(printed);
        return true;
    });
    EXPECT_TRUE(form.PdfPrintBtn->isEnabled());
    form.PdfPrintBtn->click();
    WaitPdfPrinted(pdf);
    SetPrintSetupHook(previous);
    EXPECT_GT(QFileInfo(printed).size(), 0);
    EXPECT_TRUE(RichPrinter().docName().endsWith(QStringLiteral("blood.pdf")))
        << RichPrinter().docName().toStdString();
    dialogs.QueueAnswer(QMessageBox::Yes);
    EXPECT_EQ(form.RecognizePDFBtnClick(), 1);
    EXPECT_TRUE(dialogs.ShownTexts().join(u' ').contains(
        QStringLiteral("Документ распознан как <Общий анализ крови>")));
    EXPECT_EQ(form.OpaQuery().RecordCount(), 1);
    const TExtractReport report = form.ExtractValsBtnClick();
    EXPECT_EQ(report.Written, 1);
    EXPECT_DOUBLE_EQ(Number("select OPA_PAS_OD from ORDPAS join NOTES on OPA_NOTE_NO = NOTE_NO "
                            "where NOTE_TITLE = 'blood.pdf'"),
                     4.5);
}

// A record's PDF whose first page holds millions of text operators cannot be shown: the registry
// says so in the PDF's place and keeps painting while the helper reads it, and the next record's
// PDF is shown with its text as before.
TEST_P(NotsFormTest, ARecordPdfOfHugePageTextCannotBeShownAndTheWindowGoesOn)
{
    const auto write = [&](const char* name, const QByteArray& bytes) {
        QFile f(DocsPath(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    write("huge.pdf", PdfOfHugePageText());
    write("blood.pdf", SmallPdf({QStringLiteral("Гемоглобин 130 г/л")}));
    Exec("update NOTES set NOTE_FILE = 'huge.pdf', NOTE_EXT = '.PDF', NOTE_VIEW = 4 where NOTE_NO "
         "= 1101");
    Exec("update NOTES set NOTE_FILE = 'blood.pdf', NOTE_EXT = '.pdf', NOTE_VIEW = 4 where NOTE_NO "
         "= 1102");
    const auto restore = qScopeGuard([limit = PdfLoadTimeLimit()] { SetPdfLoadTimeLimit(limit); });
    SetPdfLoadTimeLimit(1500);
    TScriptedDialogs dialogs;
    TNotsForm form;
    form.resize(1100, 700);
    form.show();
    const auto failed = [&] { return form.findChild<QLabel*>(QStringLiteral("PdfFailedL")); };
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        ASSERT_TRUE(form.NotQuery().Locate(QStringLiteral("NOTE_NO"), 1102));
        EXPECT_EQ(form.DocPC->currentIndex(), 1);
        WaitPdfHelper([&] { return !form.PdfTextE->toPlainText().isEmpty(); });
        EXPECT_TRUE(form.PdfTextE->toPlainText().contains(QStringLiteral("Гемоглобин")));
        EXPECT_TRUE(!failed() || failed()->isHidden());

        // A window that waited for the helper would stand still for about the whole load limit.
        const qint64 longestStill = LongestStill([&] {
            EXPECT_TRUE(form.NotQuery().Locate(QStringLiteral("NOTE_NO"), 1101));
            EXPECT_FALSE(WaitPdfLoaded(form.findChild<TPdfDocument*>()));
        });
        EXPECT_LT(longestStill, 1000) << "the window waited without painting";
        EXPECT_EQ(form.DocPC->currentIndex(), 1);
        ASSERT_TRUE(failed());
        EXPECT_FALSE(failed()->isHidden());
        EXPECT_EQ(failed()->text(), PdfCannotBeShownText);
        EXPECT_TRUE(form.PdfTextE->toPlainText().isEmpty());
        EXPECT_TRUE(dialogs.ShownTexts().isEmpty())
            << dialogs.ShownTexts().join(u' ').toStdString();
        if (pass == 0)
            SaveShot(form, "registry-pdf-of-huge-text");
    }
}

TEST_P(NotsFormTest, WorkbookOfThreePatientsFromTheImportTab)
{
    const QString file = DocsPath(QStringLiteral("lab.xlsx"));
    {
        TExcelSheet book;
        const char* people[][2] = {
            {"Белов", "Ян"}, {"Жукова", "Ольга"}, {"Белов", "Ян"}, {"Ким", "Юрий"}};
        for (int r = 0; r < 4; ++r) {
            // The import tab names the columns: the name in column 2, the value in 3, the
            // surname in 4, the first name in 5, the date in 6; the data start on row 1.
            book.SetCell(r + 1, 2, QStringLiteral("Гемоглобин"));
            book.SetCell(r + 1, 3, QString::number(120 + r));
            book.SetCell(r + 1, 4, QString::fromUtf8(people[r][0]));
            book.SetCell(r + 1, 5, QString::fromUtf8(people[r][1]));
            book.SetCell(r + 1, 6, QStringLiteral("01.02.2026"));
        }
        ASSERT_TRUE(book.Save(file, QStringLiteral("Sheet1")));
    }
    TScriptedDialogs dialogs;
    TScriptedModalRunner runner;
    TNotsForm form;
    // The settings stand in the group "Импорт данных в формате XLS " of the tab.
    const auto* group = form.findChild<QGroupBox*>(QStringLiteral("XlsGB"));
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->title(), QStringLiteral("Импорт данных в формате XLS "));
    EXPECT_TRUE(group->isAncestorOf(form.XlsNameE));
    form.XlsNameE->setText(QStringLiteral("2"));
    form.XlsValueE->setText(QStringLiteral("3"));
    form.XlsLastE->setText(QStringLiteral("4"));
    form.XlsFirstE->setText(QStringLiteral("5"));
    form.XlsDateE->setText(QStringLiteral("6"));
    form.XlsHistE->setText(QStringLiteral("20"));
    form.XlsSecondE->setText(QStringLiteral("21"));
    form.XlsUnitE->setText(QStringLiteral("22"));
    form.XlsRangeE->setText(QStringLiteral("23"));
    form.XlsRowE->setText(QStringLiteral("1"));
    dialogs.QueueAnswer(QMessageBox::Yes);
    ASSERT_TRUE(form.ImportXlsClick(file));
    EXPECT_EQ(Count("select count(*) from NOTES where NOTE_VIEW = 2 and NOTE_NOTE = 'Импорт "
                    "lab.xlsx'"),
              4);
    EXPECT_EQ(Count("select count(*) from PERSONS where PER_LAS_NAME in ('Белов', 'Жукова', "
                    "'Ким')"),
              3);
    EXPECT_TRUE(
        dialogs.ShownTexts().join(u' ').contains(QStringLiteral("Обработаны строки с: 1 по: 5")))
        << dialogs.ShownTexts().join(u'|').toStdString();
}

TEST_P(NotsFormTest, StandardsWindowPaintsRowsBehindPlan)
{
    SetUserFunctionChecker(nullptr);
    Exec("insert into DIAGNOSES (DIA_NO, DIA_CODE, DIA_TEXT) values (1, 'K02', 'Кариес'), (2, "
         "'K04', 'Пульпит')");
    Exec("insert into JOBDIA (JDI_NO, JDI_DIA_NO, JDI_JOB_QNT) values (1, 1, 2)");
    Exec("insert into ORDERS (ORD_NO, ORD_PMT_NO) values (100, 120)");
    const QDateTime now(QDate::currentDate(), QTime(10, 0));
    Exec("insert into ORDDIA (ODI_NO, ODI_DIA_NO, ODI_PAT_NO, ODI_DOC_NO, ODI_ORD_NO, ODI_DATE) "
         "values (1, 1, 1, 2, 100, :D), (2, 2, 1, 2, 100, :D)",
         {{"D", now}});
    Exec("update PERSONS set PER_STAFF = 'Персонал' where PER_NO = 2");
    TScriptedDialogs dialogs;
    TOdisForm form;
    // The specialists grid shows the rows its caption counts, also after a reopening.
    form.StaffOnlyCB->setChecked(false);
    for (int pass = 0; pass < 2; ++pass) {
        form.InitRefreshDoc();
        const int rows = form.PrpGrid->model()->rowCount();
        EXPECT_GT(rows, 0) << pass;
        EXPECT_EQ(form.PrpL->text(), QStringLiteral("Специалисты - ") + QString::number(rows));
    }
    EXPECT_EQ(form.SvoQuery().RecordCount(), 2);
    EXPECT_TRUE(form.SvoL->text().endsWith(QStringLiteral(" - 2")));
    EXPECT_FALSE(form.BlackCB->isVisible() && form.BlackCB->isChecked());
    QAbstractItemModel* m = form.SvoG->model();
    ASSERT_TRUE(form.SvoQuery().Locate(QStringLiteral("DIA_NO"), 1));
    const int behind = form.SvoQuery().RecNo() - 1;
    EXPECT_EQ(m->data(m->index(behind, 0), Qt::BackgroundRole).value<QColor>(),
              QColor(255, 230, 230));
    EXPECT_FALSE(m->data(m->index(1 - behind, 0), Qt::BackgroundRole).isValid());
    // A mouse move over the thin left panel focuses the period's start.
    form.ToE->setFocus();
    QMouseEvent move(QEvent::MouseMove, QPointF(3, 30), QPointF(3, 30), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(form.LeftPanel, &move);
    EXPECT_EQ(form.focusWidget(), form.FromE);
    // Other tabs are refreshed when shown.
    EXPECT_TRUE(form.Stale(1));
    form.PagesPC->setCurrentIndex(1);
    EXPECT_FALSE(form.Stale(1));
    EXPECT_EQ(form.SvdQuery().RecordCount(), 1);
    form.PagesPC->setCurrentIndex(2);
    EXPECT_EQ(form.DetQuery().RecordCount(), 2);
    form.RefreshAll();
    EXPECT_TRUE(form.Stale(0));
    EXPECT_FALSE(form.Stale(2));
    // The client card needs the clients list.
    EXPECT_FALSE(form.CardClick());
    EXPECT_TRUE(dialogs.ShownTexts().join(u' ').contains(QStringLiteral("список клиентов")));
}

KV_INSTANTIATE_ENGINES(NotsFormTest);

} // namespace
