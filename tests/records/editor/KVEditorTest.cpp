#include "FullDbFixture.h"

#include "clients/list/Patients.h"
#include "clients/list/PatientsData.h"

#include "core/lib/EditorFill.h"
#include "core/report/PrintLib.h"
#include "core/shell/MainState.h"
#include "core/ui/Dialogs.h"
#include "core/ui/DialogsParent.h"
#include "core/ui/RichEditor.h"
#include "records/editor/IndentRuler.h"
#include "records/editor/KVEditor.h"

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>

namespace {

// The ruler's markers stand where the paragraph's indents put them, and a marker dropped sets
// only the indents it stands for.
TEST(IndentRulerTest, MarkersFollowTheIndentsBothWays)
{
    struct TCase
    {
        TRulerIndents Indents; // pixels
        TRulerMarks Marks;     // on a ruler 400 pixels wide
    };
    const TCase cases[] = {
        {{0, 0, 0}, {2, 2, 388}},
        {{40, -20, 16}, {22, 42, 372}}, // a hanging first line
        {{20, 20, 0}, {42, 22, 388}},   // an indented first line
    };
    for (const TCase& c : cases) {
        const TRulerMarks m = RulerMarks(c.Indents, 400);
        EXPECT_EQ(m.First, c.Marks.First) << c.Indents.LeftMargin;
        EXPECT_EQ(m.Left, c.Marks.Left) << c.Indents.LeftMargin;
        EXPECT_EQ(m.Right, c.Marks.Right) << c.Indents.LeftMargin;
        // Markers left where they are give the left indents back.
        const TRulerIndents back = RulerIndents(m, 400, TIndentRuler::MarkerWidth / 2);
        EXPECT_NEAR(back.LeftMargin, c.Indents.LeftMargin, 1.5) << c.Indents.LeftMargin;
        EXPECT_NEAR(back.TextIndent, c.Indents.TextIndent, 1.5) << c.Indents.LeftMargin;
    }

    QTextEdit edit;
    edit.setPlainText(QStringLiteral("Абзац"));
    QTextBlockFormat f;
    f.setLeftMargin(40);
    f.setTextIndent(-20);
    f.setRightMargin(16);
    edit.textCursor().setBlockFormat(f);
    TIndentRuler ruler(&edit);
    ruler.resize(400, 22);
    ruler.ShowParagraph();
    EXPECT_EQ(ruler.Marks().First, 22);
    // The first line's marker dragged 40 pixels right: the first line moves, the others stay.
    ruler.DropMarker(0, 62);
    const QTextBlockFormat after = edit.textCursor().blockFormat();
    EXPECT_NEAR(after.leftMargin(), 40, 0.5);
    EXPECT_NEAR(after.leftMargin() + after.textIndent(), 60, 0.5);
    EXPECT_NEAR(after.rightMargin(), 16, 0.01); // untouched
    EXPECT_EQ(ruler.Marks().First, 62);
    ruler.DropMarker(2, 300);
    EXPECT_GT(edit.textCursor().blockFormat().rightMargin(), 16);
    EXPECT_NEAR(edit.textCursor().blockFormat().leftMargin(), 40, 0.5);
    // A read-only text keeps its indents.
    edit.setReadOnly(true);
    ruler.DropMarker(1, 100);
    EXPECT_NEAR(edit.textCursor().blockFormat().leftMargin(), 40, 0.5);
}

class KVEditorTest : public TFullDbTest
{
protected:
    void SetUp() override
    {
        TFullDbTest::SetUp();
        Exec("insert into PERSONS (PER_NO, PER_LAS_NAME, PER_FULL_NAME) values "
             "(21, 'Иванова', 'Иванова Анна'), (22, 'Петров', 'Петров Пётр')");
        Exec("insert into ORGANIZATIONS (ORG_NO, ORG_NAME) values (5, 'ООО Ромашка')");
        TemplateContext = TTemplateContext();
    }
    void TearDown() override
    {
        TemplateContext = TTemplateContext();
        TFullDbTest::TearDown();
    }
    QString WriteTemplate(const char* name, const QByteArray& rtf)
    {
        const QString path = Dir.filePath(QString::fromUtf8(name));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(rtf);
        return path;
    }
    QTemporaryDir Dir;
};

const QByteArray kTemplate("{\\rtf1\\ansi \\{PER_FULL_NAME?\\}: \\{PER_FULL_NAME?\\}\\par}");

// The placeholders are replaced in the text itself: a second filling finds none of them.
TEST_P(KVEditorTest, FillingTwiceFillsOnlyWhatIsStillAPlaceholder)
{
    TKVEditorForm editor;
    ASSERT_TRUE(editor.OpenFile(WriteTemplate("t.rtf", kTemplate)));
    TemplateContext.PerNo = 21;
    editor.LoadBtnClick();
    EXPECT_EQ(editor.Editor->Editor()->toPlainText(), QStringLiteral("Иванова Анна: Иванова Анна"));
    TemplateContext.PerNo = 22;
    TemplateContext.OrgNo = 5;
    editor.LoadBtnClick();
    EXPECT_EQ(editor.Editor->Editor()->toPlainText(), QStringLiteral("Иванова Анна: Иванова Анна"));
}

TEST_P(KVEditorTest, ListsRefillOnlyWhileTheEditorFollows)
{
    RegisterRecordsWindows();
    TKVEditorForm* editor = ShowKVEditor();
    ASSERT_TRUE(editor->OpenFile(WriteTemplate("t.rtf", kTemplate)));
    EXPECT_TRUE(editor->AutoTempBtn->isChecked()); // showing ticks it
    editor->AutoTempBtn->setChecked(false);
    TTemplateContext keys;
    keys.PerNo = 21;
    RefillTemplateEditor(keys);
    EXPECT_EQ(editor->Editor->Editor()->toPlainText(),
              QStringLiteral("{PER_FULL_NAME?}: {PER_FULL_NAME?}"));
    editor->AutoTempBtn->setChecked(true);
    RefillTemplateEditor(keys);
    EXPECT_EQ(editor->Editor->Editor()->toPlainText(),
              QStringLiteral("Иванова Анна: Иванова Анна"));
    editor->close(); // closing unticks: the lists stop filling
    EXPECT_FALSE(editor->AutoTempBtn->isChecked());
    delete editor;
}

TEST_P(KVEditorTest, StepsWithoutAListDoNothing)
{
    TKVEditorForm editor;
    ASSERT_TRUE(editor.OpenFile(WriteTemplate("t.rtf", kTemplate)));
    MainState().ActiveFormCode = 64; // no window registered a stepper
    editor.StepRecord(1);
    EXPECT_EQ(editor.Editor->Editor()->toPlainText(),
              QStringLiteral("{PER_FULL_NAME?}: {PER_FULL_NAME?}"));
    bool stepped = false;
    RegisterRecordStepper(64, [&stepped](int delta) {
        stepped = delta == 1;
        TemplateContext.PerNo = 22;
        return true;
    });
    editor.StepRecord(1);
    RegisterRecordStepper(64, nullptr);
    MainState().ActiveFormCode = 27;
    EXPECT_TRUE(stepped);
    EXPECT_EQ(editor.Editor->Editor()->toPlainText(), QStringLiteral("Петров Пётр: Петров Пётр"));
}

TEST_P(KVEditorTest, UnsavedTextIsNotDiscardedWithoutAsking)
{
    TScriptedDialogs dialogs;
    TKVEditorForm editor;
    const QString path = WriteTemplate("t.rtf", kTemplate);
    ASSERT_TRUE(editor.OpenFile(path));
    editor.Editor->Editor()->textCursor().insertText(QStringLiteral("правка "));
    dialogs.QueueAnswer(QMessageBox::No);
    EXPECT_FALSE(editor.NewDocument());
    dialogs.QueueAnswer(QMessageBox::No);
    EXPECT_FALSE(editor.OpenFile(path));
    EXPECT_TRUE(editor.Editor->Editor()->toPlainText().contains(QStringLiteral("правка ")));
    dialogs.QueueAnswer(QMessageBox::Yes);
    EXPECT_TRUE(editor.NewDocument());
    EXPECT_EQ(editor.FileName(), TKVEditorForm::Untitled);
    EXPECT_TRUE(editor.Editor->Editor()->toPlainText().isEmpty());
    EXPECT_TRUE(dialogs.AllAnswersUsed());
}

// The menu carries the document's and the editing commands in this editor's words, with their
// keys; the style buttons read as this editor names them; the filling mode follows the box.
TEST_P(KVEditorTest, MenuCommandsAndStyleButtonsInTheEditorsWords)
{
    TKVEditorForm editor;
    auto* menu = editor.findChild<QMenuBar*>(QStringLiteral("KVMenu"));
    ASSERT_NE(menu, nullptr);
    QStringList items;
    for (QAction* top : menu->actions())
        for (QAction* a : top->menu()->actions())
            if (!a->isSeparator())
                items << a->text() + u'|' + a->shortcut().toString(QKeySequence::PortableText);
    const QStringList expected = {
        "&Новый|Ctrl+N",        "&Открыть файл...|Ctrl+O",
        "&Сохранить|Ctrl+S",    "Сохранить &как...|",
        "&Печать|Ctrl+P",       "&Выход|Alt+X",
        "&Отменить|Ctrl+Z",     "&Вырезать|Ctrl+X",
        "&Копировать|Ctrl+C",   "Вст&авить|Ctrl+V",
        "В&ыделить все|Ctrl+A", "&Найти...|Ctrl+F",
        "&Шрифт...|",           "Автоматическое заполнение шаблонных полей данными|"};
    EXPECT_EQ(items, expected);
    const std::pair<const char*, const char*> styles[] = {{"BoldBtn", "Полужирный"},
                                                          {"ItalicBtn", "Курсив"},
                                                          {"UnderlineBtn", "Подчеркнутый"},
                                                          {"LeftBtn", "По левому краю"},
                                                          {"CenterBtn", "По центру"},
                                                          {"RightBtn", "По правому краю"},
                                                          {"BulletBtn", "Маркированный список"}};
    for (const auto& [name, text] : styles)
        EXPECT_EQ(editor.Editor->Command(QString::fromLatin1(name))->text(),
                  QString::fromUtf8(text))
            << name;
    // The document's buttons read as their commands are named, "..." included.
    for (const char* name : {"FieldBtn", "OpenBtn", "SaveAsBtn"}) {
        auto* action = editor.findChild<QAction*>(QLatin1String(name));
        ASSERT_NE(action, nullptr) << name;
        QToolButton* button = nullptr;
        for (QToolBar* bar : editor.findChildren<QToolBar*>())
            if (auto* b = qobject_cast<QToolButton*>(bar->widgetForAction(action)))
                button = b;
        ASSERT_NE(button, nullptr) << name;
        EXPECT_EQ(button->text(), action->text()) << name;
        EXPECT_TRUE(button->text().endsWith(QLatin1String("..."))) << name;
    }
    auto* autoFill = editor.findChild<QAction*>(QStringLiteral("AutoFillItem"));
    ASSERT_NE(autoFill, nullptr);
    autoFill->trigger();
    EXPECT_TRUE(editor.AutoTempBtn->isChecked());
    editor.AutoTempBtn->setChecked(false);
    EXPECT_FALSE(autoFill->isChecked());
}

TEST_P(KVEditorTest, OnlyRtfAndTextFilesOpenAndTheUntitledNameIsRefused)
{
    TScriptedDialogs dialogs;
    TKVEditorForm editor;
    EXPECT_FALSE(editor.OpenFile(TKVEditorForm::Untitled));
    EXPECT_FALSE(editor.OpenFile(WriteTemplate("scan.pdf", QByteArray("%PDF-1.4 binary\0", 16))));
    EXPECT_TRUE(editor.OpenFile(WriteTemplate("note.txt", "Просто текст")));
    EXPECT_EQ(editor.Editor->Editor()->toPlainText(), QStringLiteral("Просто текст"));
    EXPECT_EQ(dialogs.Shown().size(), 2u);
}

TEST_P(KVEditorTest, SaveAsAsksBeforeOverwriting)
{
    TScriptedDialogs dialogs;
    TKVEditorForm editor;
    editor.Editor->Editor()->setPlainText(QStringLiteral("Новый текст"));
    const QString existing = WriteTemplate("old.rtf", "{\\rtf1 old\\par}");
    dialogs.QueueFileName(existing);
    dialogs.QueueAnswer(QMessageBox::No);
    EXPECT_FALSE(editor.Save()); // untitled: as "Сохранить как..."
    QFile f(existing);
    f.open(QIODevice::ReadOnly);
    EXPECT_EQ(f.readAll(), QByteArray("{\\rtf1 old\\par}"));
    f.close();
    dialogs.QueueFileName(existing);
    dialogs.QueueAnswer(QMessageBox::Yes);
    EXPECT_TRUE(editor.SaveAs());
    EXPECT_EQ(editor.FileName(), existing);
    EXPECT_FALSE(editor.Modified());
}

// "Открыть шаблон из файла..." with the box "Только для чтения" ticked opens the file for reading:
// typing changes nothing and neither "Сохранить" nor "Сохранить как..." writes; the placeholders
// still fill for printing. The next file opened without the box, or a new document, is editable.
TEST_P(KVEditorTest, AFileOpenedForReadingIsNeitherChangedNorWritten)
{
    TScriptedDialogs dialogs;
    TKVEditorForm editor;
    editor.show();
    const QString path = WriteTemplate("t.rtf", kTemplate);
    QTextEdit* text = editor.Editor->Editor();
    const auto fileBytes = [&path] {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const auto command = [&editor](const char* name) {
        return editor.findChild<QAction*>(QString::fromLatin1(name));
    };
    bool tickReadOnly = true;
    editor.OpenChooser = [&](bool& readOnly) {
        readOnly = tickReadOnly;
        return path;
    };

    ASSERT_TRUE(editor.OpenFileClick());
    EXPECT_TRUE(editor.ReadOnly());
    EXPECT_EQ(editor.FileName(), path);
    text->setFocus();
    QTest::keyClicks(text, QStringLiteral("edit"));
    QTest::keyClick(text, Qt::Key_Delete);
    EXPECT_EQ(text->toPlainText(), QStringLiteral("{PER_FULL_NAME?}: {PER_FULL_NAME?}"));
    for (const char* name : {"SaveBtn", "SaveAsBtn", "FieldBtn"})
        EXPECT_FALSE(command(name)->isEnabled()) << name;
    EXPECT_FALSE(editor.Editor->Command(QStringLiteral("PasteItem"))->isEnabled());
    EXPECT_FALSE(editor.Editor->Command(QStringLiteral("SaveAsItem"))->isEnabled());
    EXPECT_TRUE(command("PrintBtn")->isEnabled());
    TemplateContext.PerNo = 21;
    editor.LoadBtnClick();
    EXPECT_EQ(text->toPlainText(), QStringLiteral("Иванова Анна: Иванова Анна"));
    EXPECT_FALSE(editor.Save());
    EXPECT_FALSE(editor.SaveAs());
    EXPECT_EQ(fileBytes(), kTemplate);

    // Without the box the same file opens for editing (the filled text is given up first).
    tickReadOnly = false;
    dialogs.QueueAnswer(QMessageBox::Yes);
    ASSERT_TRUE(editor.OpenFileClick());
    EXPECT_FALSE(editor.ReadOnly());
    EXPECT_TRUE(command("SaveBtn")->isEnabled());
    text->moveCursor(QTextCursor::Start);
    QTest::keyClicks(text, QStringLiteral("Template "));
    EXPECT_TRUE(editor.Save());
    {
        TKVEditorForm reader;
        ASSERT_TRUE(reader.OpenFile(path));
        EXPECT_TRUE(
            reader.Editor->Editor()->toPlainText().startsWith(QStringLiteral("Template {")));
    }

    tickReadOnly = true;
    ASSERT_TRUE(editor.OpenFileClick());
    EXPECT_TRUE(editor.ReadOnly());
    EXPECT_TRUE(editor.NewDocument());
    EXPECT_FALSE(editor.ReadOnly());
    EXPECT_FALSE(text->isReadOnly());
    EXPECT_TRUE(command("SaveAsBtn")->isEnabled());
    EXPECT_TRUE(dialogs.AllAnswersUsed());
}

// The editor stays on top: its "Сохранить как" and "Печать" dialogs are shown over it.
TEST_P(KVEditorTest, ItsOwnChoosersAreShownOverTheEditor)
{
    struct TParentsSeen : TScriptedDialogs
    {
        QList<QWidget*> Parents;
        QString SaveFileName(const QString& caption, const QString& dir,
                             const QString& filter) override
        {
            Parents << DialogsParent();
            return TScriptedDialogs::SaveFileName(caption, dir, filter);
        }
    } dialogs;
    TKVEditorForm editor;
    // (The open chooser is the editor's own file dialog, made as its child.)
    dialogs.QueueFileName(QString()); // cancelled
    editor.findChild<QAction*>(QStringLiteral("SaveAsBtn"))->trigger();
    QWidget* printParent = nullptr;
    const TPrintSetupHook previous = SetPrintSetupHook([&](QPrinter&) {
        printParent = DialogsParent();
        return false;
    });
    editor.findChild<QAction*>(QStringLiteral("PrintBtn"))->trigger();
    SetPrintSetupHook(previous);
    EXPECT_EQ(dialogs.Parents, QList<QWidget*>{&editor});
    EXPECT_EQ(printParent, &editor);
    EXPECT_NE(DialogsParent(), &editor); // only while its own dialogs are shown
}

// The editor stays on top of the other windows: its question about unsaved text and its messages
// while opening a file are shown over it, not hidden under it.
TEST_P(KVEditorTest, ItsQuestionsAndMessagesAreShownOverTheEditor)
{
    struct TParentsSeen : TScriptedDialogs
    {
        QList<QWidget*> Parents;
        void Message(const QString& text, QMessageBox::Icon icon) override
        {
            Parents << DialogsParent();
            TScriptedDialogs::Message(text, icon);
        }
        QMessageBox::StandardButton Question(const QString& text,
                                             QMessageBox::StandardButtons buttons,
                                             QMessageBox::StandardButton defaultButton,
                                             QMessageBox::Icon icon) override
        {
            Parents << DialogsParent();
            return TScriptedDialogs::Question(text, buttons, defaultButton, icon);
        }
    } dialogs;
    TKVEditorForm editor;
    const QString path = WriteTemplate("t.rtf", kTemplate);
    ASSERT_TRUE(editor.OpenFile(path));
    editor.Editor->Editor()->textCursor().insertText(QStringLiteral("правка "));
    dialogs.QueueAnswer(QMessageBox::No);
    EXPECT_FALSE(editor.OpenFile(path));
    dialogs.QueueAnswer(QMessageBox::No);
    EXPECT_FALSE(editor.NewDocument());
    EXPECT_FALSE(editor.OpenFile(TKVEditorForm::Untitled));
    EXPECT_EQ(dialogs.Parents, (QList<QWidget*>{&editor, &editor, &editor}));
}

// The clients list drives the editor as a registrar does: with "Карта клиента" open and the
// filling box ticked, a click on a client fills its placeholders; the text filled stays, as a
// second filling finds no placeholder left.
TEST_P(KVEditorTest, AClickOnAClientFillsTheOpenTemplate)
{
    Exec("update PERSONS set PER_CLIENT = 'Пациент' where PER_NO in (21, 22)");
    TScriptedDialogs dialogs;
    TPatientsForm clients;
    clients.InitRefreshPats();
    clients.show();
    TKVEditorForm* editor = ShowKVEditor();
    QTextEdit* text = editor->Editor->Editor();
    ASSERT_TRUE(editor->OpenFile(WriteTemplate("Карта клиента.rtf", kTemplate)));
    ASSERT_TRUE(editor->AutoTempBtn->isChecked());
    EXPECT_EQ(text->toPlainText(), QStringLiteral("{PER_FULL_NAME?}: {PER_FULL_NAME?}"));
    const auto clickClient = [&](const QString& name) {
        QAbstractItemModel* model = clients.PatG->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            const QModelIndex cell = model->index(row, 1); // the name after the hidden key
            if (cell.data().toString() != name)
                continue;
            QTest::mouseClick(clients.PatG->viewport(), Qt::LeftButton, {},
                              clients.PatG->visualRect(cell).center());
            return;
        }
        ADD_FAILURE() << "no client " << name.toStdString();
    };
    // The list opens on one of the two; a click on the other fills the template with it.
    const bool onPetrov =
        clients.Data().TabQuery().FieldByName(QStringLiteral("PER_NO")).AsFloat() == 22;
    const QString other = onPetrov ? QStringLiteral("Иванова Анна") : QStringLiteral("Петров Пётр");
    clickClient(other);
    EXPECT_EQ(text->toPlainText(), other + QStringLiteral(": ") + other);
    clickClient(onPetrov ? QStringLiteral("Петров Пётр") : QStringLiteral("Иванова Анна"));
    EXPECT_EQ(text->toPlainText(), other + QStringLiteral(": ") + other);
    delete editor;
}

KV_INSTANTIATE_ENGINES(KVEditorTest);

} // namespace
