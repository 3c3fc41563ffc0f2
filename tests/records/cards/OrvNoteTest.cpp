#include "CardsFixture.h"

#include "core/lib/LibPickers.h"
#include "core/lib/NoteExport.h"
#include "core/lib/Pickers.h"
#include "core/lib/SheetReader.h"
#include "core/lib/UdiData.h"
#include "core/report/PrintLib.h"
#include "core/shell/RecordOpeners.h"
#include "core/shell/UserRights.h"
#include "core/ui/RichEditor.h"
#include "records/cards/OrvNote.h"

#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTextEdit>
#include <QUrl>

#include <deque>

namespace {

// Answers the library pickers from a queue.
class TQueuedLibPickers : public ILibPickers
{
public:
    TQueuedLibPickers() { FPrevious = SetLibPickers(this); }
    ~TQueuedLibPickers() override { SetLibPickers(FPrevious); }
    TLibPickResult Pick(const TLibPickRequest&) override
    {
        if (Results.empty())
            return {};
        TLibPickResult r = Results.front();
        Results.pop_front();
        return r;
    }
    std::deque<TLibPickResult> Results;

private:
    ILibPickers* FPrevious;
};

class OrvNoteTest : public TCardsTest
{
protected:
    void TearDown() override
    {
        SetUserFunctionChecker(nullptr);
        TCardsTest::TearDown();
    }
    void HandOver(const char* kind, double ordNo = 0)
    {
        Udi->ClearHandOver();
        Udi->NewPerNo = 1;
        Udi->NewOrdNo = ordNo;
        Udi->NewNoteKind = QString::fromLatin1(kind);
    }
    QString WriteDocsFile(const char* name, const QByteArray& data)
    {
        QFile f(DocsPath(QString::fromLatin1(name)));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
        return f.fileName();
    }
    // Fills the table from the template form, attaches a file and stores a scan.
    void FillEverything(TOrvNoteForm* f, TScriptedDialogs& dialogs, TQueuedLibPickers& pickers,
                        QString& archive)
    {
        TLibPickResult form;
        form.Ok = true;
        form.Values = {{QStringLiteral("PLI_NO"), 1},
                       {QStringLiteral("PLI_NAME"), QStringLiteral("Анализ крови")}};
        pickers.Results.push_back(form);
        dialogs.QueueAnswer(QMessageBox::Yes);
        f->OpaFillBtn->click();
        EXPECT_EQ(f->OpaQuery().RecordCount(), 5);
        EXPECT_NE(f->AddDataClick(WriteDocsFile("result.pdf", "%PDF-1.4 fixture")), 0);
        QImage scan(20, 20, QImage::Format_RGB32);
        scan.fill(Qt::green);
        f->SetScanPicture(scan);
        EXPECT_NE(f->SaveScanClick(), 0);
        ASSERT_EQ(f->NewArchives().size(), 1);
        archive = f->NewArchives().first();
        EXPECT_TRUE(QFileInfo::exists(archive));
        EXPECT_EQ(f->FilsQuery().RecordCount(), 2);
    }
};

TEST_P(OrvNoteTest, CancelAfterValuesAndAttachmentsLeavesNothing)
{
    TScriptedDialogs dialogs;
    TScriptedModalRunner runner;
    TQueuedLibPickers pickers;
    HandOver("Tab");
    QString archive;
    runner.Queue([&](QDialog* d) {
        auto* f = qobject_cast<TOrvNoteForm*>(d);
        EXPECT_FALSE(f->TextCB->isChecked());
        EXPECT_TRUE(f->TableCB->isChecked());
        FillEverything(f, dialogs, pickers, archive);
        f->CancelBtn->click();
        return -1;
    });
    EXPECT_FALSE(OpenRecordWindow(QStringLiteral("TOrvNoteForm"), 0));
    EXPECT_EQ(Count("select count(*) from NOTES"), 0);
    EXPECT_EQ(Count("select count(*) from ORDPAS"), 0);
    EXPECT_EQ(Count("select count(*) from FILES"), 0);
    EXPECT_EQ(Count("select count(*) from FILINN"), 0);
    EXPECT_FALSE(QFileInfo::exists(archive));
    EXPECT_EQ(Udi->NewPerNo, 0);
    EXPECT_TRUE(Udi->NewNoteKind.isEmpty());
    EXPECT_FALSE(Db()->InTransaction());
}

TEST_P(OrvNoteTest, OkStoresTheEntryOnceWithEverythingItGathered)
{
    TScriptedDialogs dialogs;
    TScriptedModalRunner runner;
    TQueuedLibPickers pickers;
    HandOver("Txb");
    QString archive;
    double exported = 0;
    const TNoteExporter previous = SetNoteExporter([&](double key) { exported = key; });
    runner.Queue([&](QDialog* d) {
        auto* f = qobject_cast<TOrvNoteForm*>(d);
        EXPECT_TRUE(f->TextCB->isChecked() && f->TableCB->isChecked());
        EXPECT_EQ(f->PerE->text(), QStringLiteral("Смирнов Иван"));
        EXPECT_EQ(f->DocE->text(), QStringLiteral("Доктор Айболит")); // the user's person
        FillEverything(f, dialogs, pickers, archive);
        EXPECT_TRUE(f->StoredOnce());
        EXPECT_EQ(f->TitleE->text(), QStringLiteral("Анализ крови"));
        f->Body->Editor()->setPlainText(QStringLiteral("Тело записи"));
        f->OKBtn->click();
        return -1;
    });
    EXPECT_TRUE(OpenRecordWindow(QStringLiteral("TOrvNoteForm"), 0));
    SetNoteExporter(previous);
    ASSERT_EQ(Count("select count(*) from NOTES"), 1);
    const double key = Number("select NOTE_NO from NOTES");
    EXPECT_EQ(exported, key);
    EXPECT_EQ(Number("select NOTE_VIEW from NOTES"), 3);
    EXPECT_EQ(Number("select NOTE_PLI_NO from NOTES"), 1);
    EXPECT_EQ(Str("select NOTE_TYPE from NOTES"), QStringLiteral("Z"));
    EXPECT_EQ(Number("select NOTE_DOC_NO from NOTES"), 2);
    EXPECT_EQ(Count("select count(*) from ORDPAS where OPA_NOTE_NO = :K", {{"K", key}}), 5);
    EXPECT_EQ(Count("select count(*) from FILINN where FIN_TAB_NO = :K", {{"K", key}}), 2);
    EXPECT_TRUE(QFileInfo::exists(archive));
    EXPECT_FALSE(Db()->InTransaction());
    // The message about the missing template type was shown once.
    EXPECT_TRUE(dialogs.ShownTexts().first().contains(QStringLiteral("Тип шаблона")));
}

TEST_P(OrvNoteTest, WithoutCourseUnderRight100070OnlyCancelIsLeft)
{
    TScriptedDialogs dialogs;
    TScriptedModalRunner runner;
    SetUserFunctionChecker([](int right) { return right == 100070; });
    HandOver("Txt");
    runner.Queue([&](QDialog* d) {
        auto* f = qobject_cast<TOrvNoteForm*>(d);
        EXPECT_FALSE(f->OKBtn->isEnabled());
        EXPECT_FALSE(f->TitleE->isEnabled());
        EXPECT_TRUE(f->CancelBtn->isEnabled());
        f->CancelBtn->click();
        return -1;
    });
    EXPECT_FALSE(OpenRecordWindow(QStringLiteral("TOrvNoteForm"), 0));
    EXPECT_TRUE(dialogs.ShownTexts().join(u'\n').contains(
        QStringLiteral("Вам запрещено создавать записи, не связанные со счетом")));

    // With a course the same user writes.
    HandOver("Txt", 40);
    runner.Queue([&](QDialog* d) {
        auto* f = qobject_cast<TOrvNoteForm*>(d);
        EXPECT_TRUE(f->OKBtn->isEnabled());
        f->OKBtn->click();
        return -1;
    });
    EXPECT_TRUE(OpenRecordWindow(QStringLiteral("TOrvNoteForm"), 0));
    EXPECT_EQ(Number("select NOTE_ORD_NO from NOTES"), 40);
}

TEST_P(OrvNoteTest, ExistingEntryUnchangedOkStoresNothingAndBackdatedIsOnlyLookedAt)
{
    TScriptedDialogs dialogs;
    TScriptedModalRunner runner;
    AddNote(50, "2020-01-10");
    AddValues(50);
    Exec("update ORDPAS set OPA_PAS_OD = 7 where OPA_NOTE_NO = 50 and OPA_PAS_NO = 12");
    Exec("update ORDPAS set OPA_PAS_OD = 3 where OPA_NOTE_NO = 50 and OPA_PAS_NO = 13");
    runner.Queue([&](QDialog* d) {
        auto* f = qobject_cast<TOrvNoteForm*>(d);
        EXPECT_TRUE(f->OKBtn->isEnabled());
        // 7 within 1..5 and 3 without a maximum are out of range, and so painted.
        auto* model = qobject_cast<TValueTableModel*>(f->OpaG->model());
        EXPECT_NE(model, nullptr);
        int red = 0;
        for (int row = 0; model && row < model->rowCount(); ++row)
            red += model->OutOfRange(row) ? 1 : 0;
        EXPECT_EQ(red, 2);
        // The grid's current row is the record the value commands work on.
        for (int row = 0; model && row < model->rowCount(); ++row) {
            f->OpaG->setCurrentIndex(model->index(row, 1));
            EXPECT_EQ(f->OpaQuery().FieldByName(QStringLiteral("PAS_NAME")).AsString(),
                      model->index(row, 1).data().toString());
        }
        f->OKBtn->click();
        EXPECT_EQ(f->result(), 2);
        return -1;
    });
    EXPECT_FALSE(OpenRecordWindow(QStringLiteral("TOrvNoteForm"), 50));

    SetUserFunctionChecker([](int right) { return right == 100084; });
    runner.Queue([&](QDialog* d) {
        auto* f = qobject_cast<TOrvNoteForm*>(d);
        EXPECT_FALSE(f->OKBtn->isEnabled());
        EXPECT_FALSE(f->OpaDelBtn->isEnabled());
        EXPECT_TRUE(f->CancelBtn->isEnabled());
        EXPECT_FALSE(f->OpaDelClick());
        f->CancelBtn->click();
        return -1;
    });
    EXPECT_FALSE(OpenRecordWindow(QStringLiteral("TOrvNoteForm"), 50));
    EXPECT_EQ(Count("select count(*) from ORDPAS where OPA_NOTE_NO = 50"), 5);
}

TEST_P(OrvNoteTest, APdfFromFileBecomesAnAttachmentNotTheBody)
{
    TScriptedDialogs dialogs;
    TScriptedModalRunner runner;
    HandOver("Txt");
    const QString pdf = WriteDocsFile("result.pdf", "%PDF-1.4 fixture");
    runner.Queue([&](QDialog* d) {
        auto* f = qobject_cast<TOrvNoteForm*>(d);
        f->OpenFromFileClick(pdf);
        EXPECT_EQ(f->FilsQuery().RecordCount(), 1);
        EXPECT_TRUE(f->TableCB->isChecked());
        EXPECT_TRUE(f->Body->Editor()->toPlainText().trimmed().isEmpty());
        f->OpenFromFileClick(WriteDocsFile("notes.txt", "plain"));
        EXPECT_TRUE(dialogs.ShownTexts().last().contains(QStringLiteral("не является")));
        TypeText(f->TitleE, QStringLiteral("Результат"));
        f->OKBtn->click();
        return -1;
    });
    EXPECT_TRUE(OpenRecordWindow(QStringLiteral("TOrvNoteForm"), 0));
    EXPECT_EQ(Count("select count(*) from NOTES where NOTE_EXT = '.PDF'"), 0);
    EXPECT_EQ(Count("select count(*) from FILINN"), 1);
    EXPECT_EQ(Number("select NOTE_VIEW from NOTES"), 3);
}

TEST_P(OrvNoteTest, ACancelledPickerKeepsTheSpecialist)
{
    TScriptedDialogs dialogs;
    TScriptedModalRunner runner;
    AddNote(50);
    class TCancelled : public IPicker
    {
    public:
        bool Execute(const TPickRequest&, TPickResult&) override { return false; }
    };
    const TPickerFactory previous =
        RegisterPicker(TPickerKind::Doc, [] { return std::make_unique<TCancelled>(); });
    runner.Queue([&](QDialog* d) {
        auto* f = qobject_cast<TOrvNoteForm*>(d);
        f->DocBtn->click();
        EXPECT_EQ(f->DocE->text(), QStringLiteral("Доктор Айболит"));
        f->OKBtn->click();
        return -1;
    });
    OpenRecordWindow(QStringLiteral("TOrvNoteForm"), 50);
    RegisterPicker(TPickerKind::Doc, previous);
    EXPECT_EQ(Number("select NOTE_DOC_NO from NOTES where NOTE_NO = 50"), 2);
}

TEST_P(OrvNoteTest, ValueEditorWritesByType)
{
    TScriptedDialogs dialogs;
    TScriptedModalRunner runner;
    AddNote(50);
    Udi->NewPasNo = 12;
    Udi->NewOpaNoteNo = 50;
    runner.Queue([&](QDialog* d) {
        auto* f = qobject_cast<TOpaForm*>(d);
        EXPECT_EQ(f->PasType(), 3);
        EXPECT_EQ(f->PasE->text(), QStringLiteral("Гемоглобин"));
        TypeText(f->OdE, QStringLiteral("много"));
        f->OKBtn->click(); // not a number: stays open
        EXPECT_EQ(f->result(), 0);
        f->OdE->clear();
        TypeText(f->OdE, QStringLiteral("4.5"));
        f->OKBtn->click();
        return -1;
    });
    EXPECT_TRUE(OpenRecordWindow(QStringLiteral("TOpaForm"), 0));
    EXPECT_DOUBLE_EQ(Number("select OPA_PAS_OD from ORDPAS where OPA_NOTE_NO = 50"), 4.5);
    EXPECT_EQ(Str("select OPA_PAS_TEXT from ORDPAS where OPA_NOTE_NO = 50"), QStringLiteral("4.5"));
    EXPECT_EQ(Udi->NewPasNo, 0);
    EXPECT_EQ(Udi->NewOpaNoteNo, 0);
}

KV_INSTANTIATE_ENGINES(OrvNoteTest);

} // namespace

TEST_P(OrvNoteTest, ValuesExportGoesOnTheReportSheetAndOpens)
{
    TScriptedDialogs dialogs;
    TScriptedModalRunner runner;
    AddNote(50, "2020-01-10");
    AddValues(50);
    QList<QUrl> opened;
    const TShellOpener previous = SetShellOpener([&](const QUrl& url) {
        opened << url;
        return true;
    });
    const QString file = DocsPath(QStringLiteral("Отчет Excel.xlsx"));
    runner.Queue([&](QDialog* d) {
        auto* f = qobject_cast<TOrvNoteForm*>(d);
        dialogs.QueueFileName(file);
        f->ExpExcelBtn->click();
        f->CancelBtn->click();
        return -1;
    });
    OpenRecordWindow(QStringLiteral("TOrvNoteForm"), 50);
    SetShellOpener(previous);
    ASSERT_EQ(opened.size(), 1);
    TSheetData data;
    ASSERT_TRUE(ReadSheet(file, QStringLiteral("Sheet1"), data));
    // Captions on row 5, field names on row 6, a blank row, the five values from row 8.
    const QStringList names = [&] {
        QStringList list;
        for (int c = 1; c <= data.ColumnCount(); ++c)
            list << data.Cell(6, c);
        return list;
    }();
    EXPECT_TRUE(names.contains(QStringLiteral("PAS_NAME")));
    const int nameColumn = int(names.indexOf(QStringLiteral("PAS_NAME"))) + 1;
    EXPECT_FALSE(data.Cell(8, nameColumn).isEmpty());
    EXPECT_FALSE(data.Cell(12, nameColumn).isEmpty());
    EXPECT_EQ(data.Cell(15, 1), QStringLiteral("Отчет подготовлен системой KV Karvelin"));
}
