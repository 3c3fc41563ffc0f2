#include "FullDbFixture.h"

#include "core/lib/EditorFill.h"
#include "core/shell/MainState.h"
#include "core/ui/RichEditor.h"
#include "records/editor/KVEditor.h"

#include <QCheckBox>
#include <QFile>
#include <QTemporaryDir>
#include <QTextEdit>

namespace {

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

KV_INSTANTIATE_ENGINES(KVEditorTest);

} // namespace
