#include "CardsFixture.h"
#include "OrphanRows.h"
#include "PdfWait.h"

#include "core/db/Query.h"
#include "core/lib/LibPickers.h"
#include "core/lib/NoteExport.h"
#include "core/lib/Pickers.h"
#include "core/lib/SheetReader.h"
#include "core/lib/UdiData.h"
#include "core/report/PrintLib.h"
#include "core/rtf/RtfCodec.h"
#include "core/shell/ModuleNames.h"
#include "core/shell/RecordOpeners.h"
#include "core/shell/UserRights.h"
#include "core/ui/Process.h"
#include "core/ui/RichEditor.h"
#include "pictures/StylerForm.h"
#include "records/cards/OrvNote.h"
#include "records/cards/ScannerForm.h"
#include "records/exams/LabsData.h"
#include "records/storage/FilsData.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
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
    TLibPickResult Pick(const TLibPickRequest& request) override
    {
        Requests.push_back(request);
        if (Results.empty())
            return {};
        TLibPickResult r = Results.front();
        Results.pop_front();
        return r;
    }
    std::deque<TLibPickResult> Results;
    std::vector<TLibPickRequest> Requests;

private:
    ILibPickers* FPrevious;
};

// Keeps the name a save dialog proposed.
class TSaveDialogs : public TScriptedDialogs
{
public:
    QString SaveFileName(const QString& caption, const QString& dir, const QString& filter) override
    {
        Proposed = dir;
        return TScriptedDialogs::SaveFileName(caption, dir, filter);
    }
    QString Proposed;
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
    // "Добавить..." a string value typed in the value editor, whose OK commits: with it whatever
    // the entry holds so far.
    void AddValueInItsEditor(TOrvNoteForm* f, TScriptedModalRunner& runner,
                             TQueuedLibPickers& pickers, const QString& text)
    {
        TLibPickResult parameter;
        parameter.Ok = true;
        parameter.Values = {{QStringLiteral("PAS_NO"), 10}};
        pickers.Results.push_back(parameter);
        runner.Queue([text](QDialog* d) {
            auto* opa = qobject_cast<TOpaForm*>(d);
            EXPECT_NE(opa, nullptr);
            if (opa) {
                TypeText(opa->StrM, text);
                opa->OKBtn->click();
            }
            return -1;
        });
        const quint64 commits = Db()->ContinuedCommits();
        EXPECT_TRUE(f->OpaInsClick());
        EXPECT_GT(Db()->ContinuedCommits(), commits);
    }
};

// A new entry that a child editor's commit stored part-way (a value's OK, a new client confirmed in
// the "Клиент:" picker) and that is then cancelled leaves nothing of itself: no entry, value,
// attachment, stored file or scan archive; the new client stands on its own and stays. Nothing
// is sent to the exchange bases. OK after such a commit stores the entry once, with what was
// typed after it, and sends it once.
TEST_P(OrvNoteTest, ANewEntryStoredPartWayByAChildIsGoneAfterCancelAndWholeAfterOk)
{
    // The client card's "Новый..." in the picker: a client stored by its own editor, whose OK
    // commits the open transaction.
    class TNewClientPicker : public IPicker
    {
    public:
        explicit TNewClientPicker(TDatabase* db) : FDb(db) {}
        bool Execute(const TPickRequest&, TPickResult& result) override
        {
            TQuery q(FDb);
            q.SetSql(QStringLiteral("insert into PERSONS (PER_NO, PER_FULL_NAME, PER_LAS_NAME, "
                                    "PER_CLIENT) values (3, 'Новиков Петр', 'Новиков', "
                                    "'Пациент')"));
            q.ExecSql();
            FDb->CommitAndContinue();
            result.Key = 3;
            result.Name = QStringLiteral("Новиков Петр");
            return true;
        }

    private:
        TDatabase* FDb;
    };
    TDatabase* db = Db();
    const TPickerFactory previous = RegisterPicker(
        TPickerKind::Pat, [db] { return std::unique_ptr<IPicker>(new TNewClientPicker(db)); });
    struct TCase
    {
        const char* Name;
        bool FillFirst; // the template form's values, an attachment and a scan before the child
        bool NewClient; // the child: a new client from the picker, else a value's editor
        bool Ok;
    };
    const TCase cases[] = {
        {"a value added to an empty entry, Cancel", false, false, false},
        {"a value after the template, an attachment and a scan, Cancel", true, false, false},
        {"a new client after the template, an attachment and a scan, Cancel", true, true, false},
        {"a value after the template, an attachment and a scan, OK", true, false, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Exec("delete from FILINN");
        Exec("delete from FILES");
        Exec("delete from ORDPAS");
        Exec("delete from NOTES");
        Exec("delete from PERSONS where PER_NO = 3");
        TScriptedDialogs dialogs;
        TScriptedModalRunner runner;
        TQueuedLibPickers pickers;
        HandOver("Txb");
        QList<double> exported;
        const TNoteExporter exporter = SetNoteExporter([&](double key) { exported << key; });
        QString archive;
        double key = 0;
        runner.Queue([&](QDialog* d) {
            auto* f = qobject_cast<TOrvNoteForm*>(d);
            key = f->NoteNo();
            if (c.FillFirst)
                FillEverything(f, dialogs, pickers, archive);
            if (c.NewClient)
                f->PerBtn->click();
            else
                AddValueInItsEditor(f, runner, pickers, QStringLiteral("Кашель"));
            EXPECT_GT(Count("select count(*) from NOTES where NOTE_NO = :K", {{"K", key}}), 0)
                << "the child's commit stored the entry";
            f->TitleE->clear();
            TypeText(f->TitleE, QStringLiteral("После"));
            (c.Ok ? f->OKBtn : f->CancelBtn)->click();
            return -1;
        });
        EXPECT_EQ(OpenRecordWindow(RecordForm::OrvNote, 0), c.Ok)
            << dialogs.ShownTexts().join(u'|').toStdString();
        SetNoteExporter(exporter);
        EXPECT_FALSE(Db()->InTransaction());
        ASSERT_NE(key, 0);
        EXPECT_TRUE(OrphanRows(*Db()).isEmpty()) << OrphanRows(*Db()).join(u'\n').toStdString();
        if (c.Ok) {
            EXPECT_EQ(Count("select count(*) from NOTES"), 1);
            EXPECT_EQ(Str("select NOTE_TITLE from NOTES where NOTE_NO = :K", {{"K", key}}),
                      QStringLiteral("После"));
            EXPECT_EQ(Count("select count(*) from ORDPAS where OPA_NOTE_NO = :K", {{"K", key}}), 6);
            EXPECT_EQ(Count("select count(*) from FILINN where FIN_TAB_NO = :K", {{"K", key}}), 2);
            EXPECT_TRUE(QFileInfo::exists(archive));
            EXPECT_EQ(exported, QList<double>{key});
            continue;
        }
        EXPECT_EQ(Count("select count(*) from NOTES"), 0);
        EXPECT_EQ(Count("select count(*) from ORDPAS"), 0);
        EXPECT_EQ(Count("select count(*) from FILINN"), 0);
        EXPECT_EQ(Count("select count(*) from FILES"), 0);
        if (c.FillFirst) {
            EXPECT_FALSE(QFileInfo::exists(archive));
        }
        EXPECT_EQ(Count("select count(*) from PERSONS where PER_NO = 3"), c.NewClient ? 1 : 0);
        EXPECT_TRUE(exported.isEmpty());
    }
    RegisterPicker(TPickerKind::Pat, previous);
}

// A new entry whose stored part holds a row this program did not write (another workstation's: a
// value whose key was drawn elsewhere, an attachment of a file it did not store) is not removed
// by its Cancel: the entry stays whole and stored, with the value its child's commit kept and the
// other row, and the user is told once. The other row is written here before the child's commit,
// with a key no sequence of this connection drew.
TEST_P(OrvNoteTest, ANewEntrysCancelKeepsItWholeWhereAnotherWroteIntoIt)
{
    struct TCase
    {
        const char* Name;
        const char* Insert; // the other row(s), the entry's key :K
        const char* Stays;  // counts what must stay of it
    };
    const TCase cases[] = {
        {"a value", "insert into ORDPAS (OPA_NO, OPA_NOTE_NO, OPA_PAT_NO) values (9900, :K, 1)",
         "select count(*) from ORDPAS where OPA_NO = 9900"},
        {"an attachment",
         "insert into FILINN (FIN_TAB_KEY, FIN_FIL_NO, FIN_TAB_NO) values "
         "('NOTE', 9900, :K)",
         "select count(*) from FILINN where FIN_FIL_NO = 9900"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Exec("delete from FILINN");
        Exec("delete from FILES");
        Exec("delete from ORDPAS");
        Exec("delete from NOTES");
        Exec("insert into FILES (FIL_NO, FIL_NAME_SHORT, FIL_TYPE) values (9900, 'x.pdf', 'FILE')");
        TScriptedDialogs dialogs;
        TScriptedModalRunner runner;
        TQueuedLibPickers pickers;
        HandOver("Txb");
        double key = 0;
        runner.Queue([&](QDialog* d) {
            auto* f = qobject_cast<TOrvNoteForm*>(d);
            key = f->NoteNo();
            EXPECT_TRUE(f->StoreAndContinue());
            Exec(c.Insert, {{"K", key}});
            AddValueInItsEditor(f, runner, pickers, QStringLiteral("Кашель"));
            f->CancelBtn->click();
            return -1;
        });
        EXPECT_FALSE(OpenRecordWindow(RecordForm::OrvNote, 0));
        EXPECT_FALSE(Db()->InTransaction());
        ASSERT_NE(key, 0);
        EXPECT_EQ(Count("select count(*) from NOTES where NOTE_NO = :K", {{"K", key}}), 1);
        EXPECT_EQ(Count("select count(*) from ORDPAS where OPA_NOTE_NO = :K and OPA_PAS_TEXT = "
                        "'Кашель'",
                        {{"K", key}}),
                  1);
        EXPECT_EQ(Count(c.Stays), 1);
        EXPECT_EQ(dialogs.ShownTexts().filter(QStringLiteral("Отмена не удалила")).size(), 1)
            << dialogs.ShownTexts().join(u'|').toStdString();
    }
}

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
    EXPECT_FALSE(OpenRecordWindow(RecordForm::OrvNote, 0));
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
    EXPECT_TRUE(OpenRecordWindow(RecordForm::OrvNote, 0));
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

// A store refused after the OK (another user changed the entry meanwhile) takes no file with it:
// the editor comes back, and the store the user then makes, or leaves, decides whether the
// deleted attachment's file and the new scan's archive go with their rows.
TEST_P(OrvNoteTest, FilesFollowTheirRowsWhenTheStoreIsRefused)
{
    // Another workstation's change: a second connection on PostgreSQL; on SQLite the editor's
    // transaction holds the file's only write lock, so it comes through this connection.
    std::unique_ptr<TDatabase> other;
    if (GetParam() == TEngine::PostgreSQL)
        other = TestDb().OpenSecond(QStringLiteral("note_other"));
    const auto otherWrites = [&other, this](const char* sql) {
        if (!other) {
            Exec(sql);
            return;
        }
        TQuery q(other.get());
        q.SetSql(QString::fromUtf8(sql));
        q.ExecSql();
    };
    for (const bool storedAfterwards : {false, true}) {
        SCOPED_TRACE(storedAfterwards ? "stored at the second OK" : "left with Cancel");
        Exec("delete from FILINN");
        Exec("delete from FILES");
        Exec("delete from NOTES");
        AddNote(50);
        const QString attached = WriteDocsFile("old.pdf", "%PDF-1.4 old");
        AddFile(300, "old.pdf", "FILE", 50);
        TScriptedDialogs dialogs;
        TScriptedModalRunner runner;
        QString archive;
        runner.Queue([&](QDialog* d) {
            auto* f = qobject_cast<TOrvNoteForm*>(d);
            dialogs.QueueAnswer(QMessageBox::Yes); // delete the attachment
            dialogs.QueueAnswer(QMessageBox::Yes); // and its file
            EXPECT_TRUE(f->DelFilClick());
            QImage scan(20, 20, QImage::Format_RGB32);
            scan.fill(Qt::green);
            f->SetScanPicture(scan);
            EXPECT_NE(f->SaveScanClick(), 0);
            archive = f->NewArchives().value(0);
            // The title changed here and on the other workstation meanwhile: the store is
            // refused.
            f->TitleE->clear();
            TypeText(f->TitleE, QStringLiteral("Моё"));
            otherWrites("update NOTES set NOTE_TITLE = 'Чужой' where NOTE_NO = 50");
            f->OKBtn->click();
            return -1;
        });
        runner.Queue([&](QDialog* d) {
            // Refused: nothing of the files has moved yet.
            EXPECT_TRUE(QFileInfo::exists(attached));
            EXPECT_TRUE(QFileInfo::exists(archive));
            auto* f = qobject_cast<TOrvNoteForm*>(d);
            (storedAfterwards ? f->OKBtn : f->CancelBtn)->click();
            return -1;
        });
        EXPECT_EQ(OpenRecordWindow(RecordForm::OrvNote, 50), storedAfterwards)
            << dialogs.ShownTexts().join(u'|').toStdString();
        EXPECT_EQ(runner.Shown(), 2);
        EXPECT_TRUE(dialogs.ShownTexts().join(u'|').contains(
            QStringLiteral("Запись изменена или удалена другим пользователем")));
        EXPECT_FALSE(Db()->InTransaction());
        // The deleted attachment: its rows and its file go together or stay together.
        EXPECT_EQ(Count("select count(*) from FILES where FIL_NO = 300"), storedAfterwards ? 0 : 1);
        EXPECT_EQ(QFileInfo::exists(attached), !storedAfterwards);
        // The scan: its archive stays exactly while its row does.
        EXPECT_EQ(Count("select count(*) from FILES where FIL_NO <> 300"), storedAfterwards ? 1 : 0);
        EXPECT_EQ(QFileInfo::exists(archive), storedAfterwards);
    }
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
    EXPECT_FALSE(OpenRecordWindow(RecordForm::OrvNote, 0));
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
    EXPECT_TRUE(OpenRecordWindow(RecordForm::OrvNote, 0));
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
        // 7 against 1..5 is out of range, and so painted; 3 without bounds is not (an empty
        // bound is no bound).
        auto* model = qobject_cast<TValueTableModel*>(f->OpaG->model());
        EXPECT_NE(model, nullptr);
        int red = 0;
        for (int row = 0; model && row < model->rowCount(); ++row)
            red += model->OutOfRange(row) ? 1 : 0;
        EXPECT_EQ(red, 1);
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
    EXPECT_FALSE(OpenRecordWindow(RecordForm::OrvNote, 50));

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
    EXPECT_FALSE(OpenRecordWindow(RecordForm::OrvNote, 50));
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
        // Shown on the attachments page beside the text; the table stays as it was.
        EXPECT_EQ(f->TextPC->currentWidget(), f->FilsPage);
        EXPECT_TRUE(f->FilsPage->isVisible());
        EXPECT_FALSE(f->TableCB->isChecked());
        EXPECT_TRUE(f->Body->Editor()->toPlainText().trimmed().isEmpty());
        f->OpenFromFileClick(WriteDocsFile("notes.txt", "plain"));
        EXPECT_TRUE(dialogs.ShownTexts().last().contains(QStringLiteral("не является")));
        TypeText(f->TitleE, QStringLiteral("Результат"));
        f->OKBtn->click();
        return -1;
    });
    EXPECT_TRUE(OpenRecordWindow(RecordForm::OrvNote, 0));
    EXPECT_EQ(Count("select count(*) from NOTES where NOTE_EXT = '.PDF'"), 0);
    EXPECT_EQ(Count("select count(*) from FILINN"), 1);
    EXPECT_EQ(Number("select NOTE_VIEW from NOTES"), 1);
}

// "Приложения" is a page of the text panel: a text entry reaches its attachments without
// ticking "Таблица". The list under the pages is a line high while empty and 136 pixels with an
// attachment; a click on an attachment shows its page.
TEST_P(OrvNoteTest, TheAttachmentsPageStandsBesideTheText)
{
    TScriptedDialogs dialogs;
    TScriptedModalRunner runner;
    HandOver("Txt");
    runner.Queue([&](QDialog* d) {
        auto* f = qobject_cast<TOrvNoteForm*>(d);
        EXPECT_TRUE(f->TextCB->isChecked());
        EXPECT_FALSE(f->TableCB->isChecked());
        QStringList pages;
        for (int i = 0; i < f->TextPC->count(); ++i)
            pages << f->TextPC->tabText(i);
        EXPECT_EQ(pages, (QStringList{QStringLiteral("Текст"), QStringLiteral("Приложения")}));
        EXPECT_TRUE(f->TextPC->isVisible());
        EXPECT_TRUE(f->AddDataBtn->isVisible());
        EXPECT_EQ(f->FilsG->height(), 1);
        EXPECT_NE(f->AddDataClick(WriteDocsFile("result.pdf", "%PDF-1.4 fixture")), 0);
        QApplication::processEvents();
        EXPECT_EQ(f->FilsG->height(), 136);
        EXPECT_EQ(f->TextPC->currentIndex(), 0);
        f->FilsG->clicked(f->FilsG->model()->index(0, 1));
        EXPECT_EQ(f->TextPC->currentWidget(), f->FilsPage);
        EXPECT_TRUE(f->FilsPage->isVisible());
        f->CancelBtn->click();
        return -1;
    });
    EXPECT_FALSE(OpenRecordWindow(RecordForm::OrvNote, 0));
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
    OpenRecordWindow(RecordForm::OrvNote, 50);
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
    EXPECT_TRUE(OpenRecordWindow(RecordForm::Opa, 0));
    EXPECT_DOUBLE_EQ(Number("select OPA_PAS_OD from ORDPAS where OPA_NOTE_NO = 50"), 4.5);
    EXPECT_EQ(Str("select OPA_PAS_TEXT from ORDPAS where OPA_NOTE_NO = 50"), QStringLiteral("4.5"));
    EXPECT_EQ(Udi->NewPasNo, 0);
    EXPECT_EQ(Udi->NewOpaNoteNo, 0);

    // A value added by hand carries no date of its own; under right 100084 a value dated before
    // today is edited like any other.
    EXPECT_EQ(Count("select count(*) from ORDPAS where OPA_NOTE_NO = 50 and OPA_DATE is null"), 1);
    Exec("update ORDPAS set OPA_DATE = :D where OPA_NOTE_NO = 50",
         {{"D", QDateTime(QDate(2020, 1, 10), QTime(0, 0))}});
    SetUserFunctionChecker([](int right) { return right == 100084; });
    runner.Queue([&](QDialog* d) {
        auto* f = qobject_cast<TOpaForm*>(d);
        EXPECT_TRUE(f->OKBtn->isEnabled());
        EXPECT_TRUE(f->OdE->isEnabled());
        f->OdE->clear();
        TypeText(f->OdE, QStringLiteral("5"));
        f->OKBtn->click();
        return -1;
    });
    EXPECT_TRUE(OpenRecordWindow(RecordForm::Opa,
                                 Number("select OPA_NO from ORDPAS where OPA_NOTE_NO = 50")));
    EXPECT_DOUBLE_EQ(Number("select OPA_PAS_OD from ORDPAS where OPA_NOTE_NO = 50"), 5);
}

// An entry keeps its kind through an edit: a file registered from the data storage ("F") stays in
// the records lists after its title is changed; only a click on "Показывать в записях" changes the
// kind, and a tick gives the entry back its own shown kind.
TEST_P(OrvNoteTest, AnEntryKeepsItsKindUnlessTheBoxIsClicked)
{
    struct TCase
    {
        const char* Kind;
        bool Ticked;
        int Clicks;        // on "Показывать в записях"
        const char* Saved; // NOTE_TYPE after OK
    };
    const TCase cases[] = {{"F", true, 0, "F"}, {"Z", true, 0, "Z"}, {"-", false, 0, "-"},
                           {"F", true, 1, "-"}, {"F", true, 2, "F"}, {"-", false, 1, "Z"},
                           {"Z", true, 1, "-"}};
    for (const TCase& c : cases) {
        const std::string trace = std::string(c.Kind) + " " + std::to_string(c.Clicks);
        TScriptedDialogs dialogs;
        TScriptedModalRunner runner;
        Exec("delete from NOTES");
        AddNote(50);
        Exec("update NOTES set NOTE_TYPE = :Kind, NOTE_VIEW = 4 where NOTE_NO = 50",
             {{QStringLiteral("Kind"), QString::fromLatin1(c.Kind)}});
        runner.Queue([&](QDialog* d) {
            auto* f = qobject_cast<TOrvNoteForm*>(d);
            EXPECT_EQ(f->ShowCB->isChecked(), c.Ticked) << trace;
            TypeText(f->TitleE, QStringLiteral(" - скан"));
            for (int i = 0; i < c.Clicks; ++i)
                f->ShowCB->click();
            f->OKBtn->click();
            return -1;
        });
        EXPECT_TRUE(OpenRecordWindow(RecordForm::OrvNote, 50)) << trace;
        EXPECT_EQ(Str("select NOTE_TITLE from NOTES where NOTE_NO = 50"),
                  QStringLiteral("Анализ - скан"))
            << trace;
        EXPECT_EQ(Str("select NOTE_TYPE from NOTES where NOTE_NO = 50"),
                  QString::fromLatin1(c.Saved))
            << trace;
    }
}

// A rich text as the database keeps it.
QByteArray Rtf(const QString& text)
{
    QTextDocument doc;
    doc.setPlainText(text);
    return RichTextToBlob(&doc);
}

// "Заполнить по шаблону..." with a large-text parameter: the title always, and after the question
// the body replaced by the template (its fields filled), "Текст" and, as the template asks,
// "Таблица" ticked, and an entry kept out of the records lists given the template's own kind.
TEST_P(OrvNoteTest, ALargeTextTemplateFillsTheEntry)
{
    struct TCase
    {
        QMessageBox::StandardButton Answer;
        const char* Kind; // of the entry before
        const char* Body; // after
        int View;
        const char* KindAfter;
    };
    const TCase cases[] = {
        {QMessageBox::Yes, "-", "Пациент Смирнов Иван здоров", 3, "Z"},
        {QMessageBox::Yes, "F", "Пациент Смирнов Иван здоров", 3, "F"},
        {QMessageBox::No, "-", "Старый текст", 1, "-"},
    };
    for (const TCase& c : cases) {
        const std::string trace =
            std::string(c.Kind) + (c.Answer == QMessageBox::Yes ? " Yes" : " No");
        TScriptedDialogs dialogs;
        TScriptedModalRunner runner;
        TQueuedLibPickers pickers;
        Exec("delete from NOTES");
        AddNote(50);
        Exec("update NOTES set NOTE_PAS_NO = 11, NOTE_VIEW = 1, NOTE_TYPE = :Kind where NOTE_NO = "
             "50",
             {{QStringLiteral("Kind"), QString::fromLatin1(c.Kind)}});
        ExecSqlText(QStringLiteral("update NOTES set NOTE_TEXT = :T where NOTE_NO = 50"),
                    {{QStringLiteral("T"), Rtf(QStringLiteral("Старый текст"))}});
        TLibPickResult value;
        value.Ok = true;
        value.Values = {{QStringLiteral("PRV_VALSTR"), QStringLiteral("Норма")},
                        {QStringLiteral("PRV_VALLONG"),
                         Rtf(QStringLiteral("Пациент {PER.PER_FULL_NAME?} здоров"))},
                        {QStringLiteral("PRV_VIEW"), 3},
                        {QStringLiteral("PRV_TYPEZ"), QStringLiteral("Z")}};
        pickers.Results.push_back(value);
        dialogs.QueueAnswer(c.Answer);
        runner.Queue([&](QDialog* d) {
            auto* f = qobject_cast<TOrvNoteForm*>(d);
            EXPECT_EQ(f->PasType(), 2) << trace;
            f->FillBtn->click();
            EXPECT_EQ(f->TitleE->text(), QStringLiteral("Норма")) << trace;
            f->OKBtn->click();
            return -1;
        });
        EXPECT_TRUE(OpenRecordWindow(RecordForm::OrvNote, 50)) << trace;
        EXPECT_EQ(Str("select NOTE_TITLE from NOTES"), QStringLiteral("Норма")) << trace;
        EXPECT_EQ(Number("select NOTE_VIEW from NOTES"), c.View) << trace;
        EXPECT_EQ(Str("select NOTE_TYPE from NOTES"), QString::fromLatin1(c.KindAfter)) << trace;
        TQuery q(Db());
        q.SetSql(QStringLiteral("select NOTE_TEXT from NOTES"));
        q.Open();
        QTextDocument body;
        BlobToRichText(q.FieldByName(QStringLiteral("NOTE_TEXT")).AsBytes(), &body);
        EXPECT_EQ(body.toPlainText().trimmed(), QString::fromUtf8(c.Body)) << trace;
    }
}

// The parameter's own choice of a large text gives the entry the parameter's kind and view.
TEST_P(OrvNoteTest, ALargeTextParameterGivesItsKindAndView)
{
    TScriptedDialogs dialogs;
    TScriptedModalRunner runner;
    TQueuedLibPickers pickers;
    AddNote(50);
    Exec("update NOTES set NOTE_TYPE = '-', NOTE_VIEW = 1 where NOTE_NO = 50");
    TLibPickResult parameter;
    parameter.Ok = true;
    parameter.Values = {{QStringLiteral("PAS_NO"), 11},
                        {QStringLiteral("PAS_TYPEZ"), QStringLiteral("Z")},
                        {QStringLiteral("PAS_VIEW"), 2},
                        {QStringLiteral("PRV_VALSTR"), QStringLiteral("Заключение")},
                        {QStringLiteral("PRV_VALLONG"), QByteArray("{\\rtf1\\ansi Вывод\\par}")}};
    pickers.Results.push_back(parameter);
    dialogs.QueueAnswer(QMessageBox::Yes);
    runner.Queue([&](QDialog* d) {
        auto* f = qobject_cast<TOrvNoteForm*>(d);
        f->PasBtn->click();
        EXPECT_TRUE(f->ShowCB->isChecked());
        EXPECT_TRUE(f->TableCB->isChecked());
        EXPECT_FALSE(f->TextCB->isChecked());
        f->OKBtn->click();
        return -1;
    });
    EXPECT_TRUE(OpenRecordWindow(RecordForm::OrvNote, 50));
    EXPECT_EQ(Str("select NOTE_TYPE from NOTES"), QStringLiteral("Z"));
    EXPECT_EQ(Number("select NOTE_VIEW from NOTES"), 2);
    EXPECT_EQ(Number("select NOTE_PAS_NO from NOTES"), 11);
}

// The body's commands: materials and the lines collected by the examinations window at the
// caret, the device from the material picker, a template appended without filling, a copy
// proposed under the title.
// A large-text value: " Открыть файл..." takes an RTF file only (an empty title becomes the
// file's name), " Сохранить как" proposes a copy under the parameter's name, "Открыть шаблон..."
// takes the chosen value's title and text (a cancelled picker keeps both), the text prints under
// the parameter's name, and OK stores what was taken.
TEST_P(OrvNoteTest, ALargeTextValueTakesAValueAndPrintsUnderTheParameter)
{
    TSaveDialogs dialogs;
    TScriptedModalRunner runner;
    TQueuedLibPickers pickers;
    AddNote(50);
    Udi->NewPasNo = 11;
    Udi->NewOpaNoteNo = 50;
    const QString rtf = WriteDocsFile("osmotr.rtf", Rtf(QStringLiteral("Шаблон осмотра")));
    const QString txt = WriteDocsFile("osmotr.txt", "plain");
    const QString out = DocsPath(QStringLiteral("value.pdf"));
    const TPrintSetupHook previous = SetPrintSetupHook([&](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(out);
        return true;
    });
    runner.Queue([&](QDialog* d) {
        auto* f = qobject_cast<TOpaForm*>(d);
        EXPECT_EQ(f->PasType(), 2);
        EXPECT_EQ(f->PasE->text(), QStringLiteral("Заключение"));
        EXPECT_TRUE(f->TemplateBtn->isVisibleTo(f));
        EXPECT_FALSE(f->OpenFileClick(txt));
        EXPECT_EQ(dialogs.ShownTexts().last(),
                  QStringLiteral("Выбранный файл не является файлом формата RTF."));
        f->LongE->Editor()->setPlainText(QStringLiteral("Старое"));
        EXPECT_TRUE(f->OpenFileClick(rtf));
        EXPECT_EQ(f->LongE->Editor()->toPlainText().trimmed(), QStringLiteral("Шаблон осмотра"));
        EXPECT_EQ(f->TitleE->text(), QStringLiteral("osmotr"));
        dialogs.QueueFileName(QString());
        EXPECT_FALSE(f->SaveAsClick());
        EXPECT_TRUE(dialogs.Proposed.endsWith(QStringLiteral("Заключение - копия.rtf")))
            << dialogs.Proposed.toStdString();
        f->TitleE->clear();
        TypeText(f->TitleE, QStringLiteral("Свой титул"));
        f->LongE->Editor()->setPlainText(QStringLiteral("Свой текст"));
        EXPECT_FALSE(f->OpenTemplateClick()); // the picker cancelled: both stay
        EXPECT_EQ(f->TitleE->text(), QStringLiteral("Свой титул"));
        EXPECT_EQ(f->LongE->Editor()->toPlainText(), QStringLiteral("Свой текст"));
        TLibPickResult value;
        value.Ok = true;
        value.Values = {
            {QStringLiteral("PRV_VALSTR"), QStringLiteral("Норма")},
            {QStringLiteral("PRV_VALLONG"), Rtf(QStringLiteral("Патологии не выявлено"))}};
        pickers.Results.push_back(value);
        f->TemplateBtn->click();
        EXPECT_EQ(f->TitleE->text(), QStringLiteral("Норма"));
        EXPECT_EQ(f->LongE->Editor()->toPlainText().trimmed(),
                  QStringLiteral("Патологии не выявлено"));
        QAction* print = f->LongE->Command(QStringLiteral("PrintItem"));
        EXPECT_NE(print, nullptr);
        if (print)
            print->trigger();
        EXPECT_EQ(RichPrinter().docName(), QStringLiteral("Заключение"));
        EXPECT_GT(QFileInfo(out).size(), 0);
        f->OKBtn->click();
        return -1;
    });
    EXPECT_TRUE(OpenRecordWindow(RecordForm::Opa, 0));
    SetPrintSetupHook(previous);
    EXPECT_EQ(Str("select OPA_PAS_TEXT from ORDPAS where OPA_NOTE_NO = 50"),
              QStringLiteral("Норма"));
    TQuery q(Db());
    q.SetSql(QStringLiteral("select OPA_VALLONG from ORDPAS where OPA_NOTE_NO = 50"));
    q.Open();
    QTextDocument body;
    BlobToRichText(q.FieldByName(QStringLiteral("OPA_VALLONG")).AsBytes(), &body);
    EXPECT_EQ(body.toPlainText().trimmed(), QStringLiteral("Патологии не выявлено"));
}

TEST_P(OrvNoteTest, TheBodyCommandsInsertMaterialsLinesDevicesAndTemplates)
{
    TSaveDialogs dialogs;
    TScriptedModalRunner runner;
    TQueuedLibPickers pickers;
    AddNote(50);
    const QString rtf =
        WriteDocsFile("osmotr.rtf", Rtf(QStringLiteral("Шаблон {PER.PER_FULL_NAME?}")));
    const QString txt = WriteDocsFile("osmotr.txt", "plain");
    LinesBuffer() = QStringLiteral("Гемоглобин 7\r\nРост 180\r\n");
    runner.Queue([&](QDialog* d) {
        auto* f = qobject_cast<TOrvNoteForm*>(d);
        QTextEdit* body = f->Body->Editor();
        body->clear();
        // Every selected material, each followed by ", ".
        TLibPickResult stuff;
        stuff.Ok = true;
        stuff.Values = {{QStringLiteral("STUFF_NO"), 5},
                        {QStringLiteral("STUFF_NAME"), QStringLiteral("Лидокаин")},
                        {QStringLiteral("STUFF_NAMES"),
                         QStringList{QStringLiteral("Лидокаин"), QStringLiteral("Бинт")}}};
        pickers.Results.push_back(stuff);
        EXPECT_TRUE(f->InsertStuffClick());
        EXPECT_EQ(body->toPlainText(), QStringLiteral("Лидокаин, Бинт, "));
        // The picker opens as "Препараты" over "Препараты и материалы", several rows selectable.
        EXPECT_EQ(pickers.Requests.back().Caption, QStringLiteral("Препараты"));
        EXPECT_EQ(pickers.Requests.back().ListCaption, QStringLiteral("Препараты и материалы"));
        EXPECT_FALSE(pickers.Requests.back().ClickChooses);
        EXPECT_FALSE(f->InsertStuffClick()); // cancelled: nothing
        EXPECT_TRUE(f->InsertLinesBufferClick());
        EXPECT_TRUE(body->toPlainText().endsWith(QStringLiteral("Рост 180\n")))
            << body->toPlainText().toStdString();
        // "Прибор:": the material chosen; a cancelled picker keeps it.
        pickers.Results.push_back(stuff);
        f->StfBtn->click();
        EXPECT_EQ(f->StfE->text(), QStringLiteral("Лидокаин"));
        EXPECT_TRUE(pickers.Requests.back().Caption.isEmpty()); // the device: the picker's own
        EXPECT_TRUE(pickers.Requests.back().ClickChooses);
        f->StfBtn->click();
        EXPECT_EQ(f->StfE->text(), QStringLiteral("Лидокаин"));
        // Only an RTF template, appended, its fields left; the title is kept.
        EXPECT_FALSE(f->OpenTemplateClick(txt));
        EXPECT_EQ(dialogs.ShownTexts().last(),
                  QStringLiteral("Выбранный файл не является файлом формата RTF."));
        EXPECT_TRUE(f->OpenTemplateClick(rtf));
        EXPECT_TRUE(body->toPlainText().startsWith(QStringLiteral("Лидокаин, Бинт, ")));
        EXPECT_TRUE(body->toPlainText().contains(QStringLiteral("Шаблон {PER.PER_FULL_NAME?}")));
        EXPECT_EQ(f->TitleE->text(), QStringLiteral("Анализ"));
        f->TitleE->clear();
        EXPECT_TRUE(f->OpenTemplateClick(rtf));
        EXPECT_EQ(f->TitleE->text(), QStringLiteral("osmotr"));
        // "Заполнить шаблонные поля значениями из базы данных".
        f->FillTemplateFieldsClick();
        EXPECT_TRUE(body->toPlainText().contains(QStringLiteral("Шаблон Смирнов Иван")));
        // "Сохранить как..." proposes the title + " - копия.rtf".
        dialogs.QueueFileName(QString());
        EXPECT_FALSE(f->SaveAsClick());
        EXPECT_TRUE(dialogs.Proposed.endsWith(QStringLiteral("osmotr - копия.rtf")))
            << dialogs.Proposed.toStdString();
        const QString copy = DocsPath(QStringLiteral("osmotr - копия.rtf"));
        EXPECT_TRUE(f->SaveAsClick(copy));
        EXPECT_TRUE(QFileInfo::exists(copy));
        f->OKBtn->click();
        return -1;
    });
    EXPECT_TRUE(OpenRecordWindow(RecordForm::OrvNote, 50));
    EXPECT_EQ(Number("select NOTE_STF_NO from NOTES"), 5);
    EXPECT_EQ(Str("select NOTE_TITLE from NOTES"), QStringLiteral("osmotr"));
    LinesBuffer().clear();
}

// "Печать..." prints what the page shows: on the attachments page the PDF shown there, under its
// name; otherwise the body under the entry's title.
TEST_P(OrvNoteTest, PrintingFollowsThePageShown)
{
    TScriptedDialogs dialogs;
    TScriptedModalRunner runner;
    AddNote(50);
    Exec("update NOTES set NOTE_VIEW = 3 where NOTE_NO = 50");
    const QString out = DocsPath(QStringLiteral("print.pdf"));
    QString title;
    const TPrintSetupHook previous = SetPrintSetupHook([&](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(out);
        return true;
    });
    // A one-page PDF of our own, as an attachment.
    QString attachment;
    {
        QPrinter printer(QPrinter::ScreenResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        attachment = DocsPath(QStringLiteral("result.pdf"));
        printer.setOutputFileName(attachment);
        QTextDocument doc;
        doc.setPlainText(QStringLiteral("Результат анализа"));
        doc.print(&printer);
    }
    runner.Queue([&](QDialog* d) {
        auto* f = qobject_cast<TOrvNoteForm*>(d);
        f->Body->Editor()->setPlainText(QStringLiteral("Текст записи"));
        EXPECT_TRUE(f->PrintClick());
        EXPECT_EQ(RichPrinter().docName(), QStringLiteral("Анализ"));
        EXPECT_NE(f->AddDataClick(attachment), 0);
        f->TextPC->setCurrentWidget(f->FilsPage);
        f->ShowAttachment();
        // The PDF is printed once the helper has loaded it, page by page as it renders them.
        EXPECT_TRUE(WaitPdfLoaded(f->PdfDocument()));
        QFile::remove(out);
        EXPECT_TRUE(f->PrintClick());
        EXPECT_EQ(RichPrinter().docName(), QStringLiteral("result.pdf"));
        WaitPdfPrinted(f->PdfDocument());
        EXPECT_GT(QFileInfo(out).size(), 0);
        f->CancelBtn->click();
        return -1;
    });
    OpenRecordWindow(RecordForm::OrvNote, 50);
    SetPrintSetupHook(previous);
    (void)title;
}

// A registered file missing from the documents folder is said so where it would be shown; an
// entry typed by a single value stands only as high as its fields.
TEST_P(OrvNoteTest, AMissingFileIsSaidAndASingleValueWindowIsLow)
{
    TScriptedDialogs dialogs;
    TScriptedModalRunner runner;
    AddNote(50);
    AddFile(70, "missing.pdf", "FILE", 50);
    runner.Queue([&](QDialog* d) {
        auto* f = qobject_cast<TOrvNoteForm*>(d);
        f->TextPC->setCurrentWidget(f->FilsPage);
        f->ShowAttachment();
        EXPECT_TRUE(dialogs.ShownTexts().join(u'\n').contains(QStringLiteral(
            "missing.pdf не найден. Проверьте путь к директории для хранения данных")))
            << dialogs.ShownTexts().join(u'\n').toStdString();
        f->CancelBtn->click();
        return -1;
    });
    OpenRecordWindow(RecordForm::OrvNote, 50);

    Exec("update NOTES set NOTE_PAS_NO = 12, NOTE_VIEW = 1 where NOTE_NO = 50");
    runner.Queue([&](QDialog* d) {
        auto* f = qobject_cast<TOrvNoteForm*>(d);
        EXPECT_EQ(f->TitleL->text(), QStringLiteral("Значение:"));
        EXPECT_FALSE(f->Split->isVisibleTo(f));
        EXPECT_LT(f->height(), 300);
        f->CancelBtn->click();
        return -1;
    });
    OpenRecordWindow(RecordForm::OrvNote, 50);
}

// A picture kept as DATA cannot be shown: its message wraps inside the view instead of widening
// the entry window past the screen.
TEST_P(OrvNoteTest, ThePictureKeptAsDataSaysSoWithinTheWindow)
{
    TScriptedDialogs dialogs;
    TScriptedModalRunner runner;
    AddNote(51);
    Exec("insert into FILES (FIL_NO, FIL_NAME_SHORT, FIL_NAME_LONG, FIL_EXT, FIL_TYPE, FIL_DATE) "
         "values (71, 'photo.png', 'photo.png', '.PNG', 'DATA', :D)",
         {{QStringLiteral("D"), QDateTime(QDate(2026, 1, 5), QTime(10, 0))}});
    Exec("insert into FILINN (FIN_FIL_NO, FIN_TAB_NO, FIN_TAB_KEY) values (71, 51, 'NOTE')");
    runner.Queue([&](QDialog* d) {
        auto* f = qobject_cast<TOrvNoteForm*>(d);
        f->TextPC->setCurrentWidget(f->FilsPage);
        EXPECT_TRUE(f->PictureL->text().contains(QStringLiteral("в формате DATA")));
        EXPECT_LT(f->PictureL->minimumSizeHint().width(), 400);
        EXPECT_LE(f->minimumSizeHint().width(), 1366);
        return 2;
    });
    EXPECT_FALSE(OpenRecordWindow(RecordForm::OrvNote, 51));
    EXPECT_TRUE(runner.AllUsed());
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
    OpenRecordWindow(RecordForm::OrvNote, 50);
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

// The value table's popup menu carries the table's commands, Ins, Enter and Del work on the grid,
// and a single click on a cell opens that value.
TEST_P(OrvNoteTest, TheValueTableHasItsPopupAndKeysAndOpensAValueOnAClick)
{
    TScriptedDialogs dialogs;
    TScriptedModalRunner runner;
    TQueuedLibPickers pickers;
    AddNote(50);
    AddValues(50);
    QList<double> opened; // OPA_NO of each value editor shown
    const auto editor = [&] {
        runner.Queue([&](QDialog* d) {
            auto* f = qobject_cast<TOpaForm*>(d);
            EXPECT_NE(f, nullptr);
            if (f)
                opened << f->Udi().FieldByName(QStringLiteral("OPA_NO")).AsFloat();
            return 2;
        });
    };
    runner.Queue([&](QDialog* d) {
        auto* f = qobject_cast<TOrvNoteForm*>(d);
        EXPECT_EQ(f->OpaG->contextMenuPolicy(), Qt::ActionsContextMenu);
        const struct
        {
            const char* Name;
            const char* Text;
            QKeySequence Key;
        } items[] = {{"OpaFillItem", "Заполнить по шаблону...", {}},
                     {"OpaInsItem", "Добавить...", QKeySequence(Qt::Key_Insert)},
                     {"OpaUpdItem", "Изменить...", QKeySequence(Qt::Key_Return)},
                     {"OpaDelItem", "Удалить...", QKeySequence(Qt::Key_Delete)},
                     {"OpaImpItem", "Импортировать значения из Excel", {}}};
        for (const auto& item : items) {
            QAction* a = f->OpaG->findChild<QAction*>(QString::fromLatin1(item.Name));
            if (!a) {
                ADD_FAILURE() << item.Name;
                continue;
            }
            EXPECT_TRUE(f->OpaG->actions().contains(a)) << item.Name;
            EXPECT_EQ(a->text(), QString::fromUtf8(item.Text));
            EXPECT_EQ(a->shortcut(), item.Key) << item.Name;
        }
        EXPECT_TRUE(f->OpaImpItem->isEnabled()); // the entry has its template form

        // A click on a cell opens that row's value.
        auto* model = f->OpaG->model();
        const QModelIndex third = model->index(2, 1);
        editor();
        QTest::mouseClick(f->OpaG->viewport(), Qt::LeftButton, {},
                          f->OpaG->visualRect(third).center());
        EXPECT_EQ(opened.size(), 1);
        const double thirdNo = f->OpaQuery().FieldByName(QStringLiteral("OPA_NO")).AsFloat();
        EXPECT_EQ(opened.value(0), thirdNo);

        // The keys on the grid: Enter opens the current value, Ins the parameter picker and a
        // new value, Del asks and deletes the current row.
        QApplication::setActiveWindow(f);
        f->OpaG->setFocus();
        editor();
        QTest::keyClick(f->OpaG, Qt::Key_Return);
        EXPECT_EQ(opened.size(), 2);
        EXPECT_EQ(opened.value(1), thirdNo);
        TLibPickResult parameter;
        parameter.Ok = true;
        parameter.Values = {{QStringLiteral("PAS_NO"), 10}};
        pickers.Results.push_back(parameter);
        editor();
        QTest::keyClick(f->OpaG, Qt::Key_Insert);
        EXPECT_TRUE(pickers.Results.empty());
        EXPECT_EQ(opened.size(), 3);
        dialogs.QueueAnswer(QMessageBox::Yes);
        QTest::keyClick(f->OpaG, Qt::Key_Delete);
        EXPECT_EQ(dialogs.ShownTexts().last(), QStringLiteral("Удалить запись?"));
        EXPECT_EQ(f->OpaQuery().RecordCount(), 4);
        f->CancelBtn->click();
        return -1;
    });
    OpenRecordWindow(RecordForm::OrvNote, 50);
    EXPECT_TRUE(runner.AllUsed());
    EXPECT_TRUE(dialogs.AllAnswersUsed());
}

namespace {

// SANE's own test backend as the scanner: a page of 40 x 30 mm. The configuration lives as long
// as the run, since SANE reads it once.
void UseSaneTestDevice()
{
    static QTemporaryDir dir;
    static bool written = false;
    if (!written) {
        QFile conf(dir.filePath(QStringLiteral("dll.conf")));
        EXPECT_TRUE(conf.open(QIODevice::WriteOnly));
        conf.write("test\n");
        conf.close();
        QFile test(dir.filePath(QStringLiteral("test.conf")));
        EXPECT_TRUE(test.open(QIODevice::WriteOnly));
        test.write("resolution 50\ntl_x 0.0\ntl_y 0.0\nbr_x 40.0\nbr_y 30.0\n");
        test.close();
        written = true;
    }
    qputenv("SANE_CONFIG_DIR", dir.path().toLocal8Bit());
}

bool SamePixels(const QImage& a, const QImage& b)
{
    return a.size() == b.size() &&
           a.convertToFormat(QImage::Format_RGB32) == b.convertToFormat(QImage::Format_RGB32);
}

} // namespace

// The picture menu on an attachment: "&Обработать..." (and a double click) opens a copy in
// "Снимок", which hands nothing back, "Сохранить как..." writes the picture to a file,
// "Сканировать..." scans from the test device, and "Сохранить в приложении..." stores the scan as
// the entry's "FIZI" attachment, which is then shown from its archive; a later "Снимок" of the
// scan leaves the scan as it was.
TEST_P(OrvNoteTest, ThePictureMenuProcessesSavesScansAndStoresAPicture)
{
    UseSaneTestDevice();
    TSaveDialogs dialogs;
    TScriptedModalRunner runner;
    AddNote(50);
    QImage photo(40, 30, QImage::Format_RGB32);
    for (int y = 0; y < photo.height(); ++y)
        for (int x = 0; x < photo.width(); ++x)
            photo.setPixel(x, y, qRgb(x * 6, y * 8, 90));
    ASSERT_TRUE(photo.save(DocsPath(QStringLiteral("photo.bmp")), "BMP"));
    Exec("insert into FILES (FIL_NO, FIL_NAME_SHORT, FIL_NAME_LONG, FIL_EXT, FIL_TYPE, FIL_DATE) "
         "values (70, 'photo.bmp', 'photo.bmp', '.BMP', 'FILE', :D)",
         {{QStringLiteral("D"), QDateTime(QDate(2026, 1, 5), QTime(10, 0))}});
    Exec("insert into FILINN (FIN_FIL_NO, FIN_TAB_NO, FIN_TAB_KEY) values (70, 50, 'NOTE')");
    const QString saved = DocsPath(QStringLiteral("снимок"));
    QImage scanned;
    double key = 0;
    QString archive;
    runner.Queue([&](QDialog* d) {
        auto* f = qobject_cast<TOrvNoteForm*>(d);
        f->TextPC->setCurrentWidget(f->FilsPage);
        EXPECT_TRUE(SamePixels(f->ShownPicture(), photo));
        f->PreparePictureMenu(false);
        QStringList texts;
        for (QAction* a : f->PictureMenu->actions())
            texts << a->text();
        EXPECT_EQ(texts,
                  (QStringList{QStringLiteral("&Обработать..."), QStringLiteral("Сканировать..."),
                               QStringLiteral("Сохранить в приложении..."),
                               QStringLiteral("Сохранить как...")}));
        EXPECT_TRUE(f->ProcessItem->isEnabled());
        EXPECT_FALSE(f->SaveScanItem->isEnabled()); // nothing scanned yet

        // A double click opens a copy of the picture in "Снимок"; processed there, it comes
        // back neither as the attachment nor as the scan.
        const auto process = [&runner] {
            runner.Queue([](QDialog* s) {
                auto* styler = qobject_cast<TStylerForm*>(s);
                EXPECT_NE(styler, nullptr);
                if (!styler)
                    return 0;
                EXPECT_EQ(styler->windowTitle(), QStringLiteral("Снимок"));
                styler->InvertImage();
                EXPECT_EQ(styler->findChild<QPushButton*>(QStringLiteral("ReturnBtn")), nullptr);
                return 0;
            });
        };
        process();
        QTest::mouseDClick(f->PictureL, Qt::LeftButton);
        EXPECT_EQ(runner.ShownNames().value(1), QStringLiteral("StylerForm"));
        EXPECT_TRUE(SamePixels(f->ShownPicture(), photo));
        EXPECT_TRUE(f->ScanPicture().isNull());
        EXPECT_FALSE(f->SaveScanBtn->isEnabled());

        // "Сохранить как..." proposes the entry's number in the documents folder.
        f->PreparePictureMenu(false);
        dialogs.QueueFileName(saved);
        f->SavePictureItem->trigger();
        EXPECT_EQ(QFileInfo(dialogs.Proposed).fileName(), QStringLiteral("50.bmp"));
        EXPECT_EQ(QFileInfo(QFileInfo(dialogs.Proposed).absolutePath()).canonicalFilePath(),
                  QFileInfo(Docs.path()).canonicalFilePath());

        // "Сканировать..." on the scanner page's picture: the test device's page.
        f->PreparePictureMenu(true);
        runner.Queue([&](QDialog* s) {
            auto* scanner = qobject_cast<TScannerForm*>(s);
            EXPECT_NE(scanner, nullptr);
            if (!scanner)
                return 0;
            scanner->SourceCB->setCurrentText(QStringLiteral("test:0"));
            scanner->ResolutionE->setText(QStringLiteral("50"));
            EXPECT_TRUE(scanner->ScanBtnClick());
            scanner->OKBtn->click();
            return 0;
        });
        f->ScanItem->trigger();
        EXPECT_EQ(f->TablePC->currentWidget(), f->ScanPage);
        scanned = f->ScanPicture();
        EXPECT_EQ(scanned.size(), QSize(78, 59));
        // "&Обработать..." on the scan not yet stored leaves the scan as it was.
        f->PreparePictureMenu(true);
        process();
        f->ProcessItem->trigger();
        EXPECT_TRUE(SamePixels(f->ScanPicture(), scanned));

        // "Сохранить в приложении...": stored, listed, current, and the progress window gone.
        f->PreparePictureMenu(true);
        EXPECT_TRUE(f->SaveScanItem->isEnabled());
        f->SaveScanItem->trigger();
        EXPECT_EQ(ProcessForm(), nullptr);
        EXPECT_EQ(f->FilsQuery().RecordCount(), 2);
        key = f->FilsQuery().FieldByName(QStringLiteral("FIL_NO")).AsFloat();
        EXPECT_NE(key, 70);
        archive = f->NewArchives().value(0);
        // The stored picture is shown from its archive.
        f->TextPC->setCurrentWidget(f->FilsPage);
        f->ShowAttachment();
        EXPECT_TRUE(SamePixels(f->ShownPicture(), scanned));
        f->OKBtn->click();
        return -1;
    });
    EXPECT_TRUE(OpenRecordWindow(RecordForm::OrvNote, 50));
    EXPECT_TRUE(runner.AllUsed());

    // The file written by "Сохранить как..." is the attachment's picture.
    const QImage back(saved + QStringLiteral(".bmp"));
    EXPECT_TRUE(SamePixels(back, photo));
    // The scan is the entry's "FIZI" attachment <key>.zip, and reads back as scanned.
    EXPECT_EQ(Str("select FIL_TYPE from FILES where FIL_NO = :No", {{"No", key}}),
              QStringLiteral("FIZI"));
    EXPECT_EQ(Str("select FIL_NAME_SHORT from FILES where FIL_NO = :No", {{"No", key}}),
              QString::number(qint64(key)) + QStringLiteral(".zip"));
    EXPECT_EQ(Count("select count(*) from FILINN where FIN_FIL_NO = :No and FIN_TAB_NO = 50",
                    {{"No", key}}),
              1);
    EXPECT_EQ(QFileInfo(archive).fileName(), QString::number(qint64(key)) + QStringLiteral(".zip"));
    EXPECT_TRUE(SamePixels(LoadFiziPicture(archive, key), scanned));
}
