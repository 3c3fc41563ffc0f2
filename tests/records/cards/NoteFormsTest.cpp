/*
 * Drives the card's note editors as a user would and checks what reaches the tables. Apart from
 * the course text transfer, a test queues a lambda on the scripted modal runner and then calls
 * OpenRecordWindow; the lambda receives the open dialog, types, clicks and checks it, and the test
 * reads the stored row afterwards. A dialog opened from inside a lambda needs its answer queued
 * before the click that opens it, because that click does not return until the inner dialog is
 * closed. Udi hands the client and the entry kind to a new entry, so it is cleared before it is
 * filled.
 */
#include "CardsFixture.h"

#include "core/lib/DotParams.h"
#include "core/lib/LibPickers.h"
#include "core/lib/Pickers.h"
#include "core/lib/UdiData.h"
#include "core/rtf/RtfCodec.h"
#include "core/shell/MainState.h"
#include "core/shell/ModuleNames.h"
#include "core/shell/RecordOpeners.h"
#include "core/shell/UserRights.h"
#include "core/ui/EnterStr.h"
#include "core/ui/PickDate.h"
#include "core/ui/RichEditor.h"
#include "courses/data/OrdsData.h"
#include "records/cards/NoteForms.h"

#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QCoreApplication>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

namespace {

// Adds two things to the card fixture: the user right checker is reset after a test, and the
// password prompt gets a scripted answer.
class NoteFormsTest : public TCardsTest
{
protected:
    // Runs after a failed ASSERT too, so a checker installed by a test that stopped halfway cannot
    // restrict the editors of the next test.
    void TearDown() override
    {
        SetUserFunctionChecker(nullptr);
        TCardsTest::TearDown();
    }
    // Answers the password dialog.
    static TScriptedModalRunner::TScript Password(const char* typed)
    {
        // The script keeps the bare pointer and reads it when the dialog opens, so the caller has
        // to pass text that lives that long, such as a string literal.
        return [typed](QDialog* d) {
            auto* f = qobject_cast<TEnterStrForm*>(d);
            // The prompt is a general text entry form; here it must hide what is typed.
            EXPECT_EQ(f->StrE->echoMode(), QLineEdit::Password);
            f->StrE->setText(QString::fromLatin1(typed));
            f->OKBtn->click();
            // The click on OK has already decided the dialog. Scripts return -1 in that case,
            // while a script that presses no button returns Accepted or Rejected itself.
            return -1;
        };
    }
};

// Encodes the text of a new journal entry inside the editor and stores it, then reopens the entry
// by its key and stores it decoded.
TEST_P(NoteFormsTest, JournalEntryWithEncodedContent)
{
    TScriptedDialogs dialogs;
    TScriptedModalRunner runner;
    // Clearing comes first, as it would otherwise wipe the client and kind set on the next lines.
    Udi->ClearHandOver();
    Udi->NewPerNo = 1;
    Udi->NewNoteKind = QStringLiteral("J");
    runner.Queue([&](QDialog* d) {
        auto* f = qobject_cast<TNoteForm*>(d);
        EXPECT_EQ(f->windowTitle(), QStringLiteral("Запись в журнале"));
        f->OKBtn->click(); // no content yet
        // A result of 0 means the form refused OK and is still open, so the same dialog can go on
        // with the script.
        EXPECT_EQ(f->result(), 0);
        TypeText(f->NoteM, QStringLiteral("Тайна"));
        // Queued while the outer script is running: the click on the next line opens the password
        // dialog, which takes this answer before the click returns.
        runner.Queue(Password("wrong"));
        f->EncodeBtn->click();
        // A wrong password leaves the text as it was typed.
        EXPECT_EQ(f->NoteM->toPlainText(), QStringLiteral("Тайна"));
        runner.Queue(Password("8k40962"));
        f->EncodeBtn->click();
        // The five cp1251 bytes of the text are D2 E0 E9 ED E0. The first three give 0uDp, the
        // other two give 7eA and one padding sign.
        EXPECT_EQ(f->NoteM->toPlainText(), QStringLiteral("0uDp7eA="));
        f->OKBtn->click();
        return -1;
    });
    EXPECT_TRUE(OpenRecordWindow(RecordForm::Note, 0));
    // These selects name no row, so they rely on NOTES holding just the entry stored above.
    EXPECT_EQ(Str("select NOTE_TYPE from NOTES"), QStringLiteral("J"));
    EXPECT_EQ(Number("select NOTE_PER_NO from NOTES"), 1);
    // The column receives what the editor shows at the moment of OK, here the encoded text.
    EXPECT_EQ(Str("select NOTE_NOTE from NOTES"), QStringLiteral("0uDp7eA="));
    // The refusal of the empty entry came before the password dialogs, so its message is the first
    // one.
    EXPECT_TRUE(dialogs.ShownTexts().first().contains(QStringLiteral("содержание")));

    // Decoding works on the note editor without the administrator's word; bad Base64 stays.
    const double key = Number("select NOTE_NO from NOTES");
    runner.Queue([&](QDialog* d) {
        auto* f = qobject_cast<TNoteForm*>(d);
        EXPECT_TRUE(f->DecodeBtn->isEnabled());
        runner.Queue(Password("8k40962"));
        f->DecodeBtn->click();
        EXPECT_EQ(f->NoteM->toPlainText(), QStringLiteral("Тайна"));
        // The text is already plain after the first decoding, so the right password alone is not
        // enough: the decoder itself has to reject this input.
        runner.Queue(Password("8k40962"));
        f->DecodeBtn->click(); // "Тайна" is no Base64
        EXPECT_EQ(f->NoteM->toPlainText(), QStringLiteral("Тайна"));
        f->OKBtn->click();
        return -1;
    });
    // A key opens the stored entry for editing, where 0 above made a new one.
    EXPECT_TRUE(OpenRecordWindow(RecordForm::Note, key));
    EXPECT_EQ(Str("select NOTE_NOTE from NOTES"), QStringLiteral("Тайна"));
    // This message belongs to the second decoding; it is the last one because the closing OK was
    // accepted without a message.
    EXPECT_TRUE(dialogs.ShownTexts().last().contains(QStringLiteral("не зашифрован")));
}

// Copies the rich text of course 40 into a card entry and checks the columns it fills, then the
// two cases in which nothing is transferred: a repeated call and a course without text.
TEST_P(NoteFormsTest, CourseTextBecomesOneEntry)
{
    // The source is kept as a document because the column holds formatted text as a blob. The
    // comparison below is on the plain text read back, not on the bytes.
    QTextDocument doc;
    doc.setPlainText(QStringLiteral("Текст курса"));
    // A course of an organisation: the entry is the client's own (organisation 0).
    Exec("insert into ORDERS (ORD_NO, ORD_PAT_NO, ORD_DOC1_NO, ORD_STRT, ORD_ORG_NO) values (40, "
         "1, 2, :D, 7)",
         {{"D", QDateTime(QDate(2025, 11, 3), {})}});
    ExecSqlText(QStringLiteral("update ORDERS set ORD_TEXT = :T where ORD_NO = 40"),
                {{QStringLiteral("T"), RichTextToBlob(&doc)}});
    // The bills register reaches it by its name.
    ASSERT_TRUE(OpenRecordWindow(RecordForm::CourseTextTransfer, 40));
    // The window call above has already made the entry, so a second transfer of the same course
    // returns 0 and adds no row, as the count on the next line confirms.
    EXPECT_EQ(TransferCourseText(40), 0); // once
    EXPECT_EQ(Count("select count(*) from NOTES"), 1);
    EXPECT_EQ(Str("select NOTE_TITLE from NOTES"), QStringLiteral("Запись в карте"));
    // The source course is recorded twice: in words in this comment and as a number in
    // NOTE_ORD_NO_FROM.
    EXPECT_EQ(Str("select NOTE_NOTE from NOTES"), QStringLiteral("Перенос из счета 40"));
    EXPECT_EQ(Number("select NOTE_ORD_NO_FROM from NOTES"), 40);
    // The client comes from ORD_PAT_NO, and the specialist checked next from ORD_DOC1_NO.
    EXPECT_EQ(Number("select NOTE_PER_NO from NOTES"), 1);
    EXPECT_EQ(Number("select NOTE_DOC_NO from NOTES"), 2);
    EXPECT_EQ(Number("select NOTE_ORG_NO from NOTES"), 0);
    TQuery q(Db());
    q.SetSql(QStringLiteral("select NOTE_TEXT, NOTE_DATE from NOTES"));
    q.Open();
    QTextDocument back;
    BlobToRichText(q.FieldByName(QStringLiteral("NOTE_TEXT")).AsBytes(), &back);
    EXPECT_EQ(back.toPlainText(), QStringLiteral("Текст курса"));
    // The entry is dated with the start of the course, ORD_STRT, and not with the day of the
    // transfer.
    EXPECT_EQ(q.FieldByName(QStringLiteral("NOTE_DATE")).AsDateTime().date(), QDate(2025, 11, 3));
    Exec("insert into ORDERS (ORD_NO, ORD_PAT_NO) values (41, 1)");
    EXPECT_EQ(TransferCourseText(41), 0); // no text
}

// Inserts a template file into a new plain entry, sees an entry without a title refused, and reads
// the stored body back.
TEST_P(NoteFormsTest, PlainEntryInsertsATemplateAndNeedsATitle)
{
    TScriptedDialogs dialogs;
    TScriptedModalRunner runner;
    QFile rtf(DocsPath(QStringLiteral("Осмотр.rtf")));
    ASSERT_TRUE(rtf.open(QIODevice::WriteOnly));
    rtf.write("{\\rtf1\\ansi Template body\\par}");
    // Closing writes the buffered text out, so the form finds the complete template when it opens
    // the file by name.
    rtf.close();
    Udi->ClearHandOver();
    Udi->NewPerNo = 1;
    runner.Queue([&](QDialog* d) {
        auto* f = qobject_cast<TOrdNoteForm*>(d);
        // In this editor decoding starts disabled, unlike in the journal entry's editor; the
        // administrator's word enables it.
        EXPECT_FALSE(f->DecodeBtn->isEnabled());
        EXPECT_TRUE(f->InsertTemplateFile(rtf.fileName()));
        EXPECT_TRUE(f->Body->Editor()->toPlainText().contains(QStringLiteral("Template body")));
        // The title takes the template's file name with its extension. It is cleared next so that
        // the refusal of an untitled entry can be seen.
        EXPECT_EQ(f->TitleE->text(), QStringLiteral("Осмотр.rtf"));
        f->TitleE->clear();
        f->OKBtn->click();
        EXPECT_EQ(f->result(), 0); // no title
        TypeText(f->TitleE, QStringLiteral("Осмотр"));
        f->OKBtn->click();
        return -1;
    });
    EXPECT_TRUE(OpenRecordWindow(RecordForm::OrdNote, 0));
    EXPECT_EQ(Str("select NOTE_TITLE from NOTES"), QStringLiteral("Осмотр"));
    TQuery q(Db());
    q.SetSql(QStringLiteral("select NOTE_TEXT from NOTES"));
    q.Open();
    QTextDocument back;
    BlobToRichText(q.Fields(0).AsBytes(), &back);
    // The check asks for the text to be contained, not equal, because the closing \par of the
    // template may leave an extra paragraph.
    EXPECT_TRUE(back.toPlainText().contains(QStringLiteral("Template body")));
}

// The plain entry's commands: its tool bar and menu under their own captions, "Заполнить:" never
// enabled, the materials chosen in "Препараты", a reference token of the body replaced by its
// value, a document template chosen once and inserted
// again by "Текст по шаблону" without its picker, and "Сохранить" that replaces an existing file
// only after Yes to message 672.
TEST_P(NoteFormsTest, PlainEntryCommandsInsertMaterialsTemplatesAndSaveTheBody)
{
    TScriptedDialogs dialogs;
    TScriptedModalRunner runner;
    // Takes the place of the library pickers for as long as the object lives: the constructor
    // installs it and remembers the one before, and the destructor puts that one back, even if an
    // ASSERT ends the test early.
    class TStuffPicker : public ILibPickers
    {
    public:
        TStuffPicker() : FPrevious(SetLibPickers(this)) {}
        ~TStuffPicker() override { SetLibPickers(FPrevious); }
        TLibPickResult Pick(const TLibPickRequest& request) override
        {
            // Recorded before the answer is chosen, so a request that is turned down is counted
            // too.
            Requests.push_back(request);
            TLibPickResult r;
            // Just the materials and parameter value pickers are answered with OK. Both get the
            // same set of values, and each caller reads its own entry, STUFF_NAMES or PRV_VALSTR.
            r.Ok = request.Picker == TLibPicker::Stuff || request.Picker == TLibPicker::ParValue;
            r.Values = {{QStringLiteral("STUFF_NAMES"),
                         QStringList{QStringLiteral("Анальгин"), QStringLiteral("Бинт")}},
                        {QStringLiteral("PRV_VALSTR"), QStringLiteral("слабость")}};
            return r;
        }
        std::vector<TLibPickRequest> Requests;

    private:
        // Kept only to be reinstalled; this class does not own it.
        ILibPickers* FPrevious;
    } stuff;
    QFile rtf(DocsPath(QStringLiteral("osmotr.rtf")));
    ASSERT_TRUE(rtf.open(QIODevice::WriteOnly));
    rtf.write("{\\rtf1\\ansi Dot body\\par}");
    rtf.close();
    // Counts how often the template picker opens, which tells a fresh choice from a repeated
    // insertion.
    int dotPicks = 0;
    // The lambda refers to local variables of this test, so the previous picker has to be back in
    // place before the test returns.
    const TDotPicker previousDot = SetDotPicker([&](TDotParams& params) {
        ++dotPicks;
        params.Key = 5;
        params.Path = rtf.fileName();
        params.Name = QStringLiteral("Осмотр у врача");
        params.PaperCode = 11;
        params.Orientation = 1;
        return 5.0;
    });
    const QString target = DocsPath(QStringLiteral("копия.rtf"));
    QFile old(target);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    // Known old content lets the test tell a refused overwrite from one that happened.
    old.write("old");
    old.close();
    Udi->ClearHandOver();
    Udi->NewPerNo = 1;
    runner.Queue([&](QDialog* d) {
        auto* f = qobject_cast<TOrdNoteForm*>(d);
        // A null Text or Hint means that this caption is not checked for the command.
        const struct
        {
            const char* Name;
            const char* Text;
            const char* Hint;
        } captions[] = {
            {"InsertFileItem", "Вставить из шаблонного файла (*.rtf)", nullptr},
            {"SaveItem", "Сохранить", nullptr},
            {"UndoItem", "&Отменить", "Отменить последнее действие"},
            {"CutItem", "&Вырезать", "Удалить в буфер"},
            {"SelectAllItem", "В&ыделить все", nullptr},
            {"FontBtn", "&Шрифт...", nullptr},
            {"LeftBtn", nullptr, "По левому краю"},
            {"RightBtn", nullptr, "По правому краю"},
            {"BoldBtn", nullptr, "Полужирный"},
            {"ItalicBtn", nullptr, "Курсив"},
        };
        for (const auto& c : captions) {
            SCOPED_TRACE(c.Name);
            const auto* action = f->findChild<QAction*>(QString::fromLatin1(c.Name));
            // EXPECT and an explicit test are used instead of ASSERT, since ASSERT returns no
            // value and cannot stand in a lambda that returns int.
            EXPECT_NE(action, nullptr);
            if (!action)
                continue;
            if (c.Text) {
                EXPECT_EQ(action->text(), QString::fromUtf8(c.Text));
            }
            if (c.Hint) {
                EXPECT_EQ(action->toolTip(), QString::fromUtf8(c.Hint));
            }
        }
        EXPECT_EQ(f->DotTextBtn->toolTip(), QStringLiteral("Вставить шаблонный текст"));
        EXPECT_EQ(f->StuffBtn->toolTip(), QStringLiteral("Вставить новый расход материала"));
        for (QPushButton* b : {f->FillExamBtn, f->FillDiaBtn, f->FillJobBtn, f->FillStfBtn})
            EXPECT_FALSE(b->isEnabled()) << b->text().toStdString();

        f->StuffBtn->click();
        // Each chosen name is followed by a comma and a space, the last one included, so two names
        // give this text with a trailing separator.
        EXPECT_EQ(f->Body->Editor()->toPlainText(), QStringLiteral("Анальгин, Бинт, "));
        EXPECT_EQ(stuff.Requests.size(), 1u);
        // The size check above does not stop the script, so the index is guarded here.
        if (!stuff.Requests.empty()) {
            EXPECT_EQ(stuff.Requests[0].Caption, QStringLiteral("Препараты"));
            EXPECT_EQ(stuff.Requests[0].ListCaption, QStringLiteral("Препараты и материалы"));
        }

        // A reference token selected in the body is replaced by the value chosen for it.
        f->Body->Editor()->setPlainText(QStringLiteral("Жалобы: PAS10."));
        QTextCursor token(f->Body->Editor()->document());
        // Counting from 0, the token starts at 8, after the seven characters of the word with its
        // colon and one space, and ends before 13, where the full stop stands. The selection
        // therefore covers PAS10 without the stop.
        token.setPosition(8);
        token.setPosition(13, QTextCursor::KeepAnchor);
        // Selecting the token is enough to start the replacement; no button is pressed. The
        // scripted picker answers at once, so the new text is in place when this call returns.
        f->Body->Editor()->setTextCursor(token);
        EXPECT_EQ(f->Body->Editor()->toPlainText(), QStringLiteral("Жалобы: слабость."));
        EXPECT_EQ(stuff.Requests.size(), 2u);
        if (stuff.Requests.size() == 2) {
            EXPECT_EQ(stuff.Requests[1].Picker, TLibPicker::ParValue);
            // The number after PAS travels as the restriction: PAS10 asks for the values of
            // parameter 10.
            EXPECT_EQ(stuff.Requests[1].Restrict, 10);
        }

        // Emptied so that the next check sees the template's text alone.
        f->Body->Editor()->clear();
        f->DotBtn->click();
        EXPECT_EQ(f->Body->Editor()->toPlainText().trimmed(), QStringLiteral("Dot body"));
        // A template chosen through the picker gives the title its name, not its file name.
        EXPECT_EQ(f->TitleE->text(), QStringLiteral("Осмотр у врача"));
        // Inserts the same template a second time. Two copies in the body and a pick count still
        // at 1 show that the earlier choice was reused.
        f->DotTextBtn->click();
        EXPECT_EQ(f->Body->Editor()->toPlainText().count(QStringLiteral("Dot body")), 2);
        EXPECT_EQ(dotPicks, 1);

        // "Сохранить" over a file that exists: No keeps it, Yes replaces it with the body.
        dialogs.QueueFileName(target);
        // The file name and the answer are queued ahead because SaveClick asks for both before it
        // returns.
        dialogs.QueueAnswer(QMessageBox::No);
        EXPECT_FALSE(f->SaveClick());
        EXPECT_EQ(dialogs.Shown().back().Text,
                  QStringLiteral("Файл ") + target + QStringLiteral(" уже существует. Заменить его?"));
        EXPECT_TRUE(dialogs.Shown().back().IsQuestion);
        QFile kept(target);
        EXPECT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), QByteArray("old"));
        // The same QFile object is opened again after the second save, and opening one that is
        // still open fails.
        kept.close();
        dialogs.QueueFileName(target);
        dialogs.QueueAnswer(QMessageBox::Yes);
        EXPECT_TRUE(f->SaveClick());
        QTextDocument written;
        EXPECT_TRUE(kept.open(QIODevice::ReadOnly));
        BlobToRichText(kept.readAll(), &written);
        // Both inserted copies of the template must be in the file, which shows that the whole
        // body replaced the old content.
        EXPECT_EQ(written.toPlainText().count(QStringLiteral("Dot body")), 2);
        f->CancelBtn->click();
        return -1;
    });
    // The form was left with Cancel, so no entry is stored, yet the template choice checked below
    // outlives it.
    EXPECT_FALSE(OpenRecordWindow(RecordForm::OrdNote, 0));
    // Put back before the ASSERT below, which could otherwise end the test with the local lambda
    // still installed.
    SetDotPicker(previousDot);
    // The course data module keeps the template for the next entry.
    ASSERT_NE(OrdsDM(), nullptr);
    EXPECT_EQ(OrdsDM()->LastDotFile, rtf.fileName());
    EXPECT_EQ(OrdsDM()->LastDotNo, 5);
    EXPECT_EQ(OrdsDM()->LastDotPaper, 11) << "A5";
    EXPECT_EQ(OrdsDM()->LastDotOrientation, 1) << "landscape";
}

// Edits a numeric value record, opens it again under the right that forbids back-dating, then
// stores an examination and sees one without a person refused.
TEST_P(NoteFormsTest, ValueRecordAndExamination)
{
    TScriptedDialogs dialogs;
    TScriptedModalRunner runner;
    // The date in 2020 makes the record back-dated, which matters only once right 100084 is
    // granted further down.
    Exec("insert into NOTES (NOTE_NO, NOTE_PER_NO, NOTE_PAS_NO, NOTE_TITLE, NOTE_DATE, "
         "NOTE_TYPE) values (60, 1, 12, '4', :D, 'Z')",
         {{"D", QDateTime(QDate(2020, 5, 1), {})}});
    runner.Queue([&](QDialog* d) {
        auto* f = qobject_cast<TNpaForm*>(d);
        // Type 3 is a number; parameter 12 has this type in the fixture's data.
        EXPECT_EQ(f->PasType(), 3);
        EXPECT_EQ(f->ValueE->text(), QStringLiteral("4"));
        f->ValueE->clear();
        TypeText(f->ValueE, QStringLiteral("6"));
        f->OKBtn->click();
        return -1;
    });
    EXPECT_TRUE(OpenRecordWindow(RecordForm::Npa, 60));
    EXPECT_EQ(Str("select NOTE_TITLE from NOTES where NOTE_NO = 60"), QStringLiteral("6"));

    // Right 100084: the back-dated value is only looked at.
    SetUserFunctionChecker([](int right) { return right == 100084; });
    // The record that was edited a moment ago now opens with OK disabled, as its date is past.
    // Cancel must still work, or the form could not be left.
    runner.Queue([&](QDialog* d) {
        auto* f = qobject_cast<TNpaForm*>(d);
        EXPECT_FALSE(f->OKBtn->isEnabled());
        EXPECT_TRUE(f->CancelBtn->isEnabled());
        f->CancelBtn->click();
        return -1;
    });
    EXPECT_FALSE(OpenRecordWindow(RecordForm::Npa, 60));
    // Withdrawn here so that the examination below is opened without the restriction.
    SetUserFunctionChecker(nullptr);

    Udi->ClearHandOver();
    Udi->NewPerNo = 1;
    runner.Queue([&](QDialog* d) {
        auto* f = qobject_cast<TLabForm*>(d);
        // The form shows the name of the client handed over by number.
        EXPECT_EQ(f->PerE->text(), QStringLiteral("Смирнов Иван"));
        TypeText(f->NameE, QStringLiteral("Диспансеризация"));
        f->OKBtn->click();
        return -1;
    });
    EXPECT_TRUE(OpenRecordWindow(RecordForm::Lab, 0));
    EXPECT_EQ(Str("select LAB_NAME from LABORATORY"), QStringLiteral("Диспансеризация"));
    EXPECT_EQ(Number("select LAB_PAT_NO from LABORATORY"), 1);
    // The handed-over client is used up by the opening. This is also why the next examination
    // starts without a person although nothing is cleared in between.
    EXPECT_EQ(Udi->NewPerNo, 0);

    // Without a person the examination is refused.
    runner.Queue([&](QDialog* d) {
        auto* f = qobject_cast<TLabForm*>(d);
        TypeText(f->NameE, QStringLiteral("Без персоны"));
        f->OKBtn->click();
        EXPECT_EQ(f->result(), 0);
        f->CancelBtn->click();
        return -1;
    });
    // The typed name counts as a change, so Cancel asks before it closes; the answer has to be
    // waiting before the window opens.
    dialogs.QueueAnswer(QMessageBox::Yes); // leave without storing
    EXPECT_FALSE(OpenRecordWindow(RecordForm::Lab, 0));
    // Still the one examination stored above.
    EXPECT_EQ(Count("select count(*) from LABORATORY"), 1);
}

// The value record's pickers: a string value from the parameter's values, the specialist and the
// client; a cancelled picker keeps the one shown. The examination editor has its calendar.
TEST_P(NoteFormsTest, ValueRecordPickersFillTheirFields)
{
    TScriptedDialogs dialogs;
    TScriptedModalRunner runner;
    TScriptedPickers pickers;
    Exec("insert into PERSONS (PER_NO, PER_FULL_NAME, PER_LAS_NAME, PER_CLIENT) values (3, "
         "'Доктор Пилюлькин', 'Пилюлькин', 'Персонал')");
    // Specialist 2 is stored at first, so a change to 3 can be seen after the picker.
    Exec("insert into NOTES (NOTE_NO, NOTE_PER_NO, NOTE_PAS_NO, NOTE_TITLE, NOTE_DATE, NOTE_TYPE, "
         "NOTE_DOC_NO) values (61, 1, 10, 'боль', :D, 'Z', 2)",
         {{"D", QDateTime(QDate::currentDate(), {})}});
    // A picker with a fixed answer. Key 0 plays a cancelled dialog: it returns false and leaves
    // the result untouched; another key is returned as the choice together with its name.
    class TChosen : public IPicker
    {
    public:
        TChosen(double key, const QString& name) : FKey(key), FName(name) {}
        bool Execute(const TPickRequest&, TPickResult& r) override
        {
            if (FKey == 0)
                return false;
            r.Key = FKey;
            r.Name = FName;
            return true;
        }

    private:
        double FKey;
        QString FName;
    };
    // RegisterPicker returns the factory it replaces. Both old factories are kept and registered
    // again once the window has closed.
    const TPickerFactory doc = RegisterPicker(TPickerKind::Doc, [] {
        return std::make_unique<TChosen>(3, QStringLiteral("Доктор Пилюлькин"));
    });
    const TPickerFactory pat =
        RegisterPicker(TPickerKind::Pat, [] { return std::make_unique<TChosen>(0, QString()); });
    pickers.QueueOk({{QStringLiteral("PRV_VALSTR"), QStringLiteral("слабость")}});
    runner.Queue([&](QDialog* d) {
        auto* f = qobject_cast<TNpaForm*>(d);
        // Asks whether the button would be visible if the form were shown, so the answer does not
        // depend on the form being on screen.
        EXPECT_TRUE(f->PickBtn->isVisibleTo(f));
        f->PickBtn->click();
        EXPECT_EQ(f->StrM->toPlainText(), QStringLiteral("слабость"));
        f->DocBtn->click();
        EXPECT_EQ(f->DocE->text(), QStringLiteral("Доктор Пилюлькин"));
        f->PerBtn->click(); // cancelled
        EXPECT_EQ(f->PerE->text(), QStringLiteral("Смирнов Иван"));
        EXPECT_TRUE(f->NoteDateBtn->isEnabled());
        f->OKBtn->click();
        return -1;
    });
    EXPECT_TRUE(OpenRecordWindow(RecordForm::Npa, 61));
    RegisterPicker(TPickerKind::Doc, doc);
    RegisterPicker(TPickerKind::Pat, pat);
    EXPECT_EQ(Str("select NOTE_TITLE from NOTES where NOTE_NO = 61"), QStringLiteral("слабость"));
    EXPECT_EQ(Number("select NOTE_DOC_NO from NOTES where NOTE_NO = 61"), 3);
    // The cancelled client picker must leave the stored number alone as well as the shown name.
    EXPECT_EQ(Number("select NOTE_PER_NO from NOTES where NOTE_NO = 61"), 1);

    Udi->ClearHandOver();
    Udi->NewPerNo = 1;
    runner.Queue([&](QDialog* d) {
        auto* f = qobject_cast<TLabForm*>(d);
        EXPECT_EQ(f->windowTitle(), QStringLiteral("Комплексное обследование"));
        EXPECT_TRUE(f->DateBtn->isEnabled());
        f->CancelBtn->click();
        return 2;
    });
    OpenRecordWindow(RecordForm::Lab, 0);
}

// The value editor shows one value panel, "Значение:" once, with the control of the parameter's
// type, and the focus starts in that control; a parameter of no known type shows no panel.
TEST_P(NoteFormsTest, ValueEditorShowsOnePanelAndFocusesTheValue)
{
    // One record is made for each kind of parameter: 10 is a string, 12 a number, 15 a date and 14
    // has no known type. The table below says what the editor must show for each.
    TScriptedDialogs dialogs;
    Exec("insert into NOTES (NOTE_NO, NOTE_PER_NO, NOTE_PAS_NO, NOTE_TITLE, NOTE_DATE, NOTE_TYPE) "
         "values (70, 1, 10, 'кашель', :D, 'Z'), (71, 1, 12, '4', :D, 'Z'), "
         "(72, 1, 15, '01.05.2020', :D, 'Z'), (73, 1, 14, '', :D, 'Z')",
         {{"D", QDateTime(ServerNow().date(), {})}});
    enum class Control { Memo, Edit, None };
    const struct
    {
        int NoteNo;
        Control Value;
        bool Calendar;
        const char* Kind;
    } cases[] = {{70, Control::Memo, false, "(строка до 256 символов)"},
                 {71, Control::Edit, false, "(число)"},
                 {72, Control::Edit, true, "(дата)"},
                 {73, Control::None, false, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.NoteNo);
        // A new runner for each record, so that the count after the window closes covers this
        // record alone.
        TScriptedModalRunner runner;
        runner.Queue([&](QDialog* d) {
            auto* f = qobject_cast<TNpaForm*>(d);
            // The form may hold several labels with this text; just those that would be visible
            // are counted.
            int valueLabels = 0;
            for (const QLabel* l : f->findChildren<QLabel*>())
                if (l->text() == QStringLiteral("Значение:") && l->isVisibleTo(f))
                    ++valueLabels;
            EXPECT_EQ(valueLabels, c.Value == Control::None ? 0 : 1);
            EXPECT_EQ(f->ValuePanel->isVisibleTo(f), c.Value != Control::None);
            EXPECT_EQ(f->StrM->isVisibleTo(f), c.Value == Control::Memo);
            EXPECT_EQ(f->PickBtn->isVisibleTo(f), c.Value == Control::Memo);
            EXPECT_EQ(f->ValueE->isVisibleTo(f), c.Value == Control::Edit);
            EXPECT_EQ(f->DateBtn->isVisibleTo(f), c.Calendar);
            EXPECT_EQ(f->KindL->text(), QString::fromUtf8(c.Kind));
            // The two controls are of different classes, so both are cast to QWidget to give the
            // conditional expression one type. Null means there is no control to check.
            QWidget* const focused = c.Value == Control::Memo   ? static_cast<QWidget*>(f->StrM)
                                     : c.Value == Control::Edit ? static_cast<QWidget*>(f->ValueE)
                                                                : nullptr;
            if (focused) {
                // The form's own focusWidget names the child that holds its focus, even when the
                // window is not the active one.
                EXPECT_EQ(f->focusWidget(), focused);
            }
            f->CancelBtn->click();
            return -1;
        });
        OpenRecordWindow(RecordForm::Npa, c.NoteNo);
        EXPECT_EQ(runner.Shown(), 1);
    }
    // The dialogs object spans the whole loop, so this exact list also proves that the three
    // records with a known type showed no message.
    EXPECT_EQ(dialogs.ShownTexts(), QStringList{QStringLiteral("Тип параметра не определен.")});
}

// The date calendars of the value record and the examination: the picker starts at the record's
// date and OK writes the chosen day, which is stored; a cancelled picker keeps the date. Under
// right 100084 a date already past is refused before the picker opens, and today's date may only
// be confirmed.
TEST_P(NoteFormsTest, DateCalendarsWriteTheDayPickedAndKeepTheBackDatingBan)
{
    TScriptedDialogs dialogs;
    TScriptedModalRunner runner;
    // Read once, so that the stored date, the picker's start and the expected text agree on the
    // day.
    const QDate today = ServerNow().date();
    Exec("insert into NOTES (NOTE_NO, NOTE_PER_NO, NOTE_PAS_NO, NOTE_TITLE, NOTE_DATE, NOTE_TYPE) "
         "values (60, 1, 12, '4', :D, 'Z'), (61, 1, 12, '5', :T, 'Z')",
         {{"D", QDateTime(QDate(2020, 5, 1), {})}, {"T", QDateTime(today, {})}});
    // Reads the first column of the first row as a day, without its time.
    const auto Date = [this](const char* sql) {
        TQuery q(Db());
        q.SetSql(QString::fromUtf8(sql));
        q.Open();
        return q.Fields(0).AsDateTime().date();
    };
    // Answers the date picker with a day, checking where it started.
    const auto pick = [&runner](const QDate& start, const QDate& day, bool ok = true) {
        // The values are captured by copy because the script runs later, when the picker opens and
        // this helper has already returned.
        runner.Queue([start, day, ok](QDialog* d) {
            auto* p = qobject_cast<TPickDateForm*>(d);
            EXPECT_NE(p, nullptr);
            if (!p)
                return 0;
            EXPECT_EQ(p->GetDate(), start);
            // The day is set even when the picker will be cancelled, so a form that took it
            // regardless would fail the check.
            p->SetDate(day);
            // No button is clicked here, so the script returns the dialog's result itself.
            return ok ? int(QDialog::Accepted) : int(QDialog::Rejected);
        });
    };
    runner.Queue([&](QDialog* d) {
        auto* f = qobject_cast<TNpaForm*>(d);
        pick(QDate(2020, 5, 1), QDate(2020, 5, 9), false);
        f->NoteDateBtn->click();
        // The first ten characters are the day; the comparison leaves out whatever may follow
        // them.
        EXPECT_EQ(f->NoteDateE->text().left(10), QStringLiteral("01.05.2020"));
        // The picker must start at 1 May again, which shows that the cancelled 9 May was not
        // remembered.
        pick(QDate(2020, 5, 1), QDate(2020, 5, 3));
        f->NoteDateBtn->click();
        EXPECT_EQ(f->NoteDateE->text(), QStringLiteral("03.05.2020"));
        f->OKBtn->click();
        return -1;
    });
    EXPECT_TRUE(OpenRecordWindow(RecordForm::Npa, 60));
    EXPECT_EQ(Date("select NOTE_DATE from NOTES where NOTE_NO = 60"), QDate(2020, 5, 3));

    SetUserFunctionChecker([](int right) { return right == 100084; });
    runner.Queue([&](QDialog* d) {
        auto* f = qobject_cast<TNpaForm*>(d);
        // Today's record: the picker offers only today.
        runner.Queue([&](QDialog* p) {
            auto* picker = qobject_cast<TPickDateForm*>(p);
            EXPECT_TRUE(picker && picker->TodayOnly);
            // This line alone would pass for a null picker; the check above it is the one that
            // catches that.
            EXPECT_FALSE(picker && picker->Calendar->isEnabled());
            return int(QDialog::Accepted);
        });
        f->NoteDateBtn->click();
        EXPECT_EQ(f->NoteDateE->text(), today.toString(QStringLiteral("dd.MM.yyyy")));
        // A date typed into the past: refused, the picker stays closed.
        f->NoteDateE->setText(QStringLiteral("01.01.2021"));
        // No answer is queued for this click. An unchanged count shows that no picker was opened.
        const int shown = runner.Shown();
        f->NoteDateBtn->click();
        EXPECT_EQ(runner.Shown(), shown);
        EXPECT_EQ(dialogs.ShownTexts().last(),
                  QStringLiteral("Запрет редактировать данные задним числом."));
        // Leaving with Cancel drops the typed past date; the stored date is checked after the
        // right is withdrawn.
        f->CancelBtn->click();
        return -1;
    });
    OpenRecordWindow(RecordForm::Npa, 61);
    // The calendar of a date value keeps the same ban: a value already past is refused before
    // the picker opens; an empty one may only take today.
    Exec("insert into NOTES (NOTE_NO, NOTE_PER_NO, NOTE_PAS_NO, NOTE_TITLE, NOTE_DATE, NOTE_TYPE) "
         "values (62, 1, 15, '01.01.2021', :T, 'Z')",
         {{"T", QDateTime(today, {})}});
    runner.Queue([&](QDialog* d) {
        auto* f = qobject_cast<TNpaForm*>(d);
        const int shown = runner.Shown();
        // Earlier refusals show the same text, so the list is emptied to prove that this click
        // gave one message and no other.
        dialogs.Clear();
        f->DateBtn->click();
        EXPECT_EQ(runner.Shown(), shown);
        EXPECT_EQ(dialogs.ShownTexts(),
                  QStringList{QStringLiteral("Запрет редактировать данные задним числом.")});
        // A refused calendar leaves the value as it was.
        EXPECT_EQ(f->ValueE->text(), QStringLiteral("01.01.2021"));
        f->ValueE->clear();
        runner.Queue([&](QDialog* p) {
            auto* picker = qobject_cast<TPickDateForm*>(p);
            EXPECT_TRUE(picker && picker->TodayOnly);
            return int(QDialog::Accepted);
        });
        f->DateBtn->click();
        EXPECT_EQ(f->ValueE->text(), today.toString(QStringLiteral("dd.MM.yyyy")));
        f->CancelBtn->click();
        return -1;
    });
    OpenRecordWindow(RecordForm::Npa, 62);
    // Lifted before the examination, whose dates below are not meant to meet the ban.
    SetUserFunctionChecker(nullptr);
    EXPECT_EQ(Date("select NOTE_DATE from NOTES where NOTE_NO = 61"), today);

    // The examination's "Дата начала:".
    Udi->ClearHandOver();
    Udi->NewPerNo = 1;
    runner.Queue([&](QDialog* d) {
        auto* f = qobject_cast<TLabForm*>(d);
        TypeText(f->NameE, QStringLiteral("Диспансеризация"));
        // With an empty date the picker starts at today, which is the start expected on the next
        // line.
        f->DateE->clear();
        pick(today, QDate(2026, 3, 2));
        f->DateBtn->click();
        EXPECT_EQ(f->DateE->text(), QStringLiteral("02.03.2026"));
        // The second picker starts at the day chosen by the first; cancelling it keeps that day,
        // which is then stored.
        pick(QDate(2026, 3, 2), QDate(2026, 4, 1), false);
        f->DateBtn->click();
        EXPECT_EQ(f->DateE->text(), QStringLiteral("02.03.2026"));
        f->OKBtn->click();
        return -1;
    });
    EXPECT_TRUE(OpenRecordWindow(RecordForm::Lab, 0));
    EXPECT_EQ(Date("select LAB_DATE from LABORATORY"), QDate(2026, 3, 2));
    // Every queued answer was taken, so no expected dialog failed to open.
    EXPECT_TRUE(runner.AllUsed());
}

// Sends the word key by key, first as an ordinary user and then as an administrator; the decoding
// button must follow the user's standing and not the word alone.
TEST_P(NoteFormsTest, OnlyTheAdministratorsWordEnablesDecoding)
{
    TScriptedDialogs dialogs;
    TScriptedModalRunner runner;
    Udi->ClearHandOver();
    // These two flags are global and outlast the test, so their values are saved here and put back
    // after the loop.
    const bool wasAdmin = IsAdmin;
    const bool wasLoggedIn = MainState().LoggedIn;
    MainState().LoggedIn = true;
    for (const bool admin : {false, true}) {
        IsAdmin = admin;
        runner.Queue([&](QDialog* d) {
            auto* f = qobject_cast<TOrdNoteForm*>(d);
            f->NoteE->setFocus();
            // QApplication::focusWidget returns a widget only for the active window. Without this
            // call the keys below could be sent to a null receiver.
            QApplication::setActiveWindow(f);
            for (const QChar ch : QStringLiteral("=VAREZURO")) {
                // The key code is 0 and the character travels as the event's text, so the form has
                // to recognise the word by text.
                QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
                QCoreApplication::sendEvent(QApplication::focusWidget(), &press);
            }
            EXPECT_EQ(f->DecodeBtn->isEnabled(), admin);
            f->CancelBtn->click();
            return -1;
        });
        EXPECT_FALSE(OpenRecordWindow(RecordForm::OrdNote, 0));
    }
    IsAdmin = wasAdmin;
    MainState().LoggedIn = wasLoggedIn;
}

// A TEST_P suite has no runs until it is instantiated; this supplies the engines it runs on.
KV_INSTANTIATE_ENGINES(NoteFormsTest);

} // namespace
