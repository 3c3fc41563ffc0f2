/*
 * Drives the rich text editor, its table operations and its dialogs through real Qt widgets, and
 * compares the resulting documents with short text pictures or with the stored RTF. The table
 * tests start from one fixture table, run RVTableOperation on a caret or a block of cells, and
 * check the shape, the return value and undo. The format tests select a word, apply a command and
 * read the editor's blob into a second document, so editor and codec are tested together.
 * Questions, choosers and modal forms are answered by scripted objects, which have to be filled
 * before the call that asks.
 */
#include "core/ui/RichEditor.h"
#include "TitledDialogs.h"
#include "core/lib/BaseLib.h"
#include "core/rtf/RtfCodec.h"
#include "core/ui/Dialogs.h"
#include "core/ui/DialogsParent.h"
#include "core/ui/EnterStr.h"
#include "core/ui/ModalRunner.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextList>
#include <QTextTable>

#include <gtest/gtest.h>

namespace {

// Walks the frame inside the cell; a nested frame yields an invalid block and is passed over.
// Paragraphs are joined with '+', so "d e f" above "g h i" reads "d e f+g h i". An empty cell
// becomes "_" so that it stays visible between the '|' signs.
QString CellText(const QTextTableCell& cell)
{
    QStringList parts;
    for (auto it = cell.begin(); !it.atEnd(); ++it)
        if (it.currentBlock().isValid())
            parts << it.currentBlock().text();
    QString text = parts.join(QLatin1Char('+'));
    return text.isEmpty() ? QStringLiteral("_") : text;
}

// "a:1x2|c / d|e|f / g|h|i": the cells of each row that start there, with their spans.
QString Shape(QTextTable* table)
{
    if (table == nullptr)
        return QStringLiteral("(no table)");
    QStringList rows;
    for (int r = 0; r < table->rows(); ++r) {
        QStringList cells;
        for (int c = 0; c < table->columns(); ++c) {
            const QTextTableCell cell = table->cellAt(r, c);
            // cellAt gives the same cell for each grid position a merged cell covers, while row()
            // and column() name its top left corner. Skipping the other positions lists a 1x2 cell
            // once, at column 0, and not again at column 1.
            if (cell.row() != r || cell.column() != c)
                continue;
            QString t = CellText(cell);
            if (cell.rowSpan() > 1 || cell.columnSpan() > 1)
                t += QStringLiteral(":%1x%2").arg(cell.rowSpan()).arg(cell.columnSpan());
            cells << t;
        }
        rows << cells.join(QLatin1Char('|'));
    }
    return rows.join(QStringLiteral(" / "));
}

// Looks at the direct children of the root frame, so a table nested in a cell is not found. Null
// when no table is left.
QTextTable* FirstTable(QTextDocument* doc)
{
    for (QTextFrame* f : doc->rootFrame()->childFrames())
        if (auto* t = qobject_cast<QTextTable*>(f))
            return t;
    return nullptr;
}

// A 3x3 table "a b c / d e f / g h i" with a and b merged (b left empty).
class TTableFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QTextCursor c(Edit.document());
        c.insertText(QStringLiteral("до таблицы"));
        QTextTable* t = c.insertTable(3, 3);
        // The index gives the place: i = 5 is 'f', row 5 / 3 = 1, column 5 % 3 = 2. The dot leaves
        // cell (0, 1) empty, so the merge below has no second text to join to a.
        const char* texts = "a.cdefghi";
        for (int i = 0; i < 9; ++i)
            if (texts[i] != '.')
                t->cellAt(i / 3, i % 3).firstCursorPosition().insertText(QString(QChar(texts[i])));
        t->mergeCells(0, 0, 1, 2);
        // Building the table fills the undo stack. Emptying it makes this state the floor, which
        // lets a test prove that an operation was one step: after one undo, nothing is left to
        // undo.
        Edit.document()->clearUndoRedoStacks();
        ASSERT_EQ(Shape(t).toStdString(), "a:1x2|c / d|e|f / g|h|i");
    }
    // Looked up anew on each call, since an operation may delete the table and leave an old
    // pointer dangling.
    QTextTable* Table() { return FirstTable(Edit.document()); }
    // Caret in one cell, or a block of cells selected from (r0, c0) to (r1, c1).
    void Select(int r0, int c0, int r1 = -1, int c1 = -1)
    {
        // Both ends are the first position inside a cell. Qt treats a selection whose ends lie in
        // different cells of one table as a block of cells, so the far cell belongs to it although
        // none of its characters is covered. The table has to exist.
        QTextCursor c = Table()->cellAt(r0, c0).firstCursorPosition();
        if (r1 >= 0)
            c.setPosition(Table()->cellAt(r1, c1).firstCursorPosition().position(),
                          QTextCursor::KeepAnchor);
        Edit.setTextCursor(c);
    }
    QTextEdit Edit;
};

// One operation to run: where the caret or block is, the tag, the answer to the split question and
// the shape expected afterwards. Coordinates are grid positions in the 3x3 starting table, counted
// from 0.
struct TTableCase
{
    const char* Name;
    int Tag;
    int R0, C0, R1, C1; // R1 < 0: caret only
    const char* Answer; // the split question's answer; null when cancelled
    const char* Shape;
};

// A column inserted inside a span widens it, one at its edge does not: a covers columns 0 and 1,
// so a column left of column 1 turns it into 1x3, while one right of column 1 lands at index 2 and
// shows as an empty cell after a. Splitting e into three adds two columns, hence a grows from 1x2
// to 1x4 and h from 1x1 to 1x3. Merging joins texts of one row with a space and those of different
// rows as paragraphs.
const TTableCase kTableCases[] = {
    {"row above", 1, 1, 1, -1, -1, nullptr, "a:1x2|c / _|_|_ / d|e|f / g|h|i"},
    {"row below", 2, 1, 1, -1, -1, nullptr, "a:1x2|c / d|e|f / _|_|_ / g|h|i"},
    {"row below the merged cell", 2, 0, 0, -1, -1, nullptr, "a:1x2|c / _|_|_ / d|e|f / g|h|i"},
    {"column left widens the merged cell", 3, 1, 1, -1, -1, nullptr, "a:1x3|c / d|_|e|f / g|_|h|i"},
    {"column right", 4, 1, 1, -1, -1, nullptr, "a:1x2|_|c / d|e|_|f / g|h|_|i"},
    {"delete the caret's row", 5, 1, 1, -1, -1, nullptr, "a:1x2|c / g|h|i"},
    {"delete two selected rows leaves no empty column", 5, 1, 0, 2, 2, nullptr, "a|c"},
    {"delete every row deletes the table", 5, 0, 0, 2, 2, nullptr, "(no table)"},
    {"delete a column narrows the merged cell", 6, 1, 1, -1, -1, nullptr, "a|c / d|f / g|i"},
    {"delete every column deletes the table", 6, 1, 0, 1, 2, nullptr, "(no table)"},
    {"merge two cells", 7, 1, 1, 1, 2, nullptr, "a:1x2|c / d|e f:1x2 / g|h|i"},
    {"merge whole rows removes the row left empty", 7, 1, 0, 2, 2, nullptr,
     "a:1x2|c / d e f+g h i:1x3"},
    {"merge whole columns removes the column left empty", 7, 0, 0, 2, 1, nullptr,
     "a+d e+g h:3x1|c / f / i"},
    {"undo merging of rows leaves a row-wide cell", 8, 0, 0, -1, -1, nullptr,
     "a:1x2|c / d|e|f / g|h|i"},
    {"undo merging of columns", 9, 0, 0, -1, -1, nullptr, "a|_|c / d|e|f / g|h|i"},
    {"undo merging of both", 10, 0, 0, -1, -1, nullptr, "a|_|c / d|e|f / g|h|i"},
    {"split into three columns", 11, 1, 1, -1, -1, "3", "a:1x4|c / d|e|_|_|f / g|h:1x3|i"},
    {"split the merged cell into two columns", 11, 0, 0, -1, -1, "2",
     "a:1x2|_|c / d|e:1x2|f / g|h:1x2|i"},
    {"split into two rows", 12, 1, 1, -1, -1, "2", "a:1x2|c / d:2x1|e|f:2x1 / _ / g|h|i"},
    {"split by 0 is refused", 11, 1, 1, -1, -1, "0", "a:1x2|c / d|e|f / g|h|i"},
    {"split by a text that is no number is refused", 12, 1, 1, -1, -1, "два",
     "a:1x2|c / d|e|f / g|h|i"},
    {"split cancelled", 11, 1, 1, -1, -1, nullptr, "a:1x2|c / d|e|f / g|h|i"},
};

class TTableOperationTest : public TTableFixture, public ::testing::WithParamInterface<TTableCase>
{
};

TEST_P(TTableOperationTest, ShapesTheTableAsOneUndoStep)
{
    const TTableCase& k = GetParam();
    TScriptedDialogs dialogs;
    // SetSplitAsker hands back the asker it replaces. The lambda holds a reference to the case, so
    // the former asker is put back right after the call, before anything is checked.
    const TSplitAsker previous =
        SetSplitAsker([&k](const QString&, const QString&) -> std::optional<QString> {
            if (k.Answer == nullptr)
                return std::nullopt;
            return QString::fromUtf8(k.Answer);
        });
    Select(k.R0, k.C0, k.R1, k.C1);
    const bool changed = RVTableOperation(&Edit, k.Tag);
    SetSplitAsker(previous);
    EXPECT_EQ(Shape(Table()).toStdString(), k.Shape);
    // An unchanged shape must come with false, so that a refused split is not reported as a
    // change. Tag 8 is the exception: the fixture's merged cell is one row high, so the shape
    // stays the same, yet the call reports a change and the undo check below applies to it.
    const bool expectChange = std::string(k.Shape) != "a:1x2|c / d|e|f / g|h|i" || k.Tag == 8;
    EXPECT_EQ(changed, expectChange);
    // Both "0" and "два" get this one message. The cancelled case has a null answer and is left
    // out here.
    if ((k.Tag == 11 || k.Tag == 12) && k.Answer != nullptr && !expectChange) {
        EXPECT_EQ(dialogs.ShownTexts(),
                  QStringList{QStringLiteral("Введите число ячеек не меньше 1.")});
    }
    // One undo restores the table.
    if (changed) {
        Edit.document()->undo();
        EXPECT_EQ(Shape(Table()).toStdString(), "a:1x2|c / d|e|f / g|h|i");
        EXPECT_FALSE(Edit.document()->isUndoAvailable());
    }
}

// Test names may hold letters, digits and underscores and have to differ within the suite: "split
// by 0 is refused" becomes "split_by_0_is_refused". The cast matters because isalnum is undefined
// for negative char values.
INSTANTIATE_TEST_SUITE_P(Tags, TTableOperationTest, ::testing::ValuesIn(kTableCases),
                         [](const ::testing::TestParamInfo<TTableCase>& p) {
                             std::string n = p.param.Name;
                             for (char& ch : n)
                                 if (!isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return n;
                         });

TEST_F(TTableFixture, NothingHappensOutsideATableOrInAReadOnlyEditor)
{
    QTextCursor c(Edit.document());
    // Position 2 lies in the paragraph before the table, so there is no current table to work on.
    c.setPosition(2);
    Edit.setTextCursor(c);
    EXPECT_FALSE(RVTableOperation(&Edit, 1));
    Select(1, 1);
    Edit.setReadOnly(true);
    EXPECT_FALSE(RVTableOperation(&Edit, 1));
    EXPECT_EQ(Shape(Table()).toStdString(), "a:1x2|c / d|e|f / g|h|i");
}

TEST_F(TTableFixture, TheTableMenuCarriesTheTags)
{
    TRichEditor editor;
    QStringList tags;
    for (QAction* a : editor.TableMenu()->findChildren<QAction*>())
        if (a->data().isValid())
            tags << QString::number(a->data().toInt());
    // Sorted as text, which is why "10" comes before "2" in the expected string.
    tags.sort();
    EXPECT_EQ(tags.join(QLatin1Char(',')).toStdString(), "1,10,11,12,2,5,6,7,8,9");
}

// --- formats survive the RTF the body is stored in ---------------------------------------------

struct TFormatCase
{
    const char* Name;
    // Gets the editor with "world" selected, and the scripted dialogs so that answers can be
    // queued before the command asks.
    std::function<void(TRichEditor&, TScriptedDialogs&)> Apply;
    std::function<bool(const QTextCursor&)> Check; // on the re-read document, inside "world"
};

std::vector<TFormatCase> FormatCases()
{
    // Captured by value in the checks, because they are called after this function has returned.
    auto ch = [](const QTextCursor& c) { return c.charFormat(); };
    return {
        {"bold", [](TRichEditor& e, auto&) { e.SetBold(true); },
         [ch](const QTextCursor& c) { return ch(c).fontWeight() >= QFont::Bold; }},
        {"italic", [](TRichEditor& e, auto&) { e.SetItalic(true); },
         [ch](const QTextCursor& c) { return ch(c).fontItalic(); }},
        {"underline", [](TRichEditor& e, auto&) { e.SetUnderline(true); },
         [ch](const QTextCursor& c) { return ch(c).fontUnderline(); }},
        {"font",
         [](TRichEditor& e, auto&) {
             e.FontChooser = [](const QFont&) {
                 QFont f(QStringLiteral("Courier New"));
                 f.setPointSize(18);
                 return std::optional<QFont>(f);
             };
             e.ChooseFont();
         },
         [ch](const QTextCursor& c) {
             return ch(c).font().family() == QLatin1String("Courier New") &&
                    qRound(ch(c).fontPointSize()) == 18;
         }},
        {"text colour",
         [](TRichEditor& e, auto&) {
             e.ColorChooser = [](const QColor&) {
                 return std::optional<QColor>(QColor(200, 0, 0));
             };
             e.ChooseTextColor();
         },
         [ch](const QTextCursor& c) { return ch(c).foreground().color() == QColor(200, 0, 0); }},
        {"text background",
         [](TRichEditor& e, TScriptedDialogs& d) {
             // The command first asks a question: No leads on to the colour chooser, Yes makes the
             // background transparent, Cancel leaves it as it is. The answer has to be queued
             // before the call.
             d.QueueAnswer(QMessageBox::No);
             e.ColorChooser = [](const QColor& initial) {
                 EXPECT_EQ(initial, QColor(Qt::white)); // transparent starts at white
                 return std::optional<QColor>(QColor(255, 255, 0));
             };
             e.ChooseTextBackground();
         },
         [ch](const QTextCursor& c) { return ch(c).background().color() == QColor(255, 255, 0); }},
        {"text background made transparent",
         [](TRichEditor& e, TScriptedDialogs& d) {
             d.QueueAnswer(QMessageBox::No);
             e.ColorChooser = [](const QColor&) {
                 return std::optional<QColor>(QColor(0, 255, 0));
             };
             e.ChooseTextBackground();
             // The first pass gives the text a green background, so the second has something to
             // take away; otherwise the check for no brush would pass on untouched text.
             d.QueueAnswer(QMessageBox::Yes);
             e.ChooseTextBackground();
         },
         [ch](const QTextCursor& c) { return ch(c).background().style() == Qt::NoBrush; }},
        {"paragraph background",
         [](TRichEditor& e, TScriptedDialogs& d) {
             d.QueueAnswer(QMessageBox::No);
             e.ColorChooser = [](const QColor&) {
                 return std::optional<QColor>(QColor(0, 0, 255));
             };
             e.ChooseParagraphBackground();
         },
         [](const QTextCursor& c) {
             return c.blockFormat().background().color() == QColor(0, 0, 255);
         }},
        {"centre", [](TRichEditor& e, auto&) { e.SetAlignment(Qt::AlignHCenter); },
         [](const QTextCursor& c) { return c.blockFormat().alignment() & Qt::AlignHCenter; }},
        {"right", [](TRichEditor& e, auto&) { e.SetAlignment(Qt::AlignRight); },
         [](const QTextCursor& c) { return c.blockFormat().alignment() & Qt::AlignRight; }},
        {"justify", [](TRichEditor& e, auto&) { e.SetAlignment(Qt::AlignJustify); },
         [](const QTextCursor& c) { return c.blockFormat().alignment() & Qt::AlignJustify; }},
        {"indent twice",
         [](TRichEditor& e, auto&) {
             e.ChangeIndent(20);
             e.ChangeIndent(20);
         },
         [](const QTextCursor& c) { return qRound(c.blockFormat().leftMargin()) == 40; }},
        {"font size box",
         [](TRichEditor& e, auto&) {
             e.findChild<QSpinBox*>(QStringLiteral("FontSizeSE"))->setValue(14);
         },
         [ch](const QTextCursor& c) { return qRound(ch(c).fontPointSize()) == 14; }},
        {"bullets", [](TRichEditor& e, auto&) { e.SetBullets(true); },
         [](const QTextCursor& c) { return c.currentList() != nullptr; }},
    };
}

TEST(RichEditorTest, EveryToolbarFormatSurvivesTheStoredRtf)
{
    for (const TFormatCase& k : FormatCases()) {
        SCOPED_TRACE(k.Name);
        TScriptedDialogs dialogs;
        TRichEditor editor;
        editor.Editor()->setPlainText(QStringLiteral("Привет world\nвторая строка"));
        QTextCursor c(editor.Editor()->document());
        // Six letters and a space come before "world", so it covers positions 7 to 12.
        c.setPosition(7);
        c.setPosition(12, QTextCursor::KeepAnchor);
        editor.Editor()->setTextCursor(c);
        k.Apply(editor, dialogs);
        // A leftover answer would mean that the command did not ask its question.
        EXPECT_TRUE(dialogs.AllAnswersUsed());

        QTextDocument back;
        ASSERT_TRUE(BlobToRichText(editor.Blob(), &back));
        QTextCursor at(&back);
        // A cursor's character format is that of the character before it; 9 is inside "world", so
        // the check sees the formatted run.
        at.setPosition(9);
        EXPECT_TRUE(k.Check(at));
        // The second line keeps the plain look.
        at.setPosition(back.toPlainText().indexOf(QStringLiteral("вторая")) + 2);
        EXPECT_FALSE(at.charFormat().fontWeight() >= QFont::Bold);
    }
}

TEST(RichEditorTest, IndentStaysWithinZeroAndTwoHundred)
{
    TRichEditor editor;
    editor.Editor()->setPlainText(QStringLiteral("текст"));
    // From 0, a step of -20 is cut off at 0. Twelve steps of 20 would make 240; the tenth reaches
    // 200 and the last two change nothing.
    editor.ChangeIndent(-20);
    EXPECT_EQ(editor.Editor()->textCursor().blockFormat().leftMargin(), 0);
    for (int i = 0; i < 12; ++i)
        editor.ChangeIndent(20);
    EXPECT_EQ(editor.Editor()->textCursor().blockFormat().leftMargin(), 200);
}

TEST(RichEditorTest, CancelledBackgroundQuestionChangesNothing)
{
    // The paragraph's question asks under its own title, the text's under the program's; the
    // program's title is back afterwards.
    const QString appTitle = AppTitle;
    TTitledDialogs dialogs;
    TRichEditor editor;
    editor.Editor()->setPlainText(QStringLiteral("текст"));
    editor.Editor()->selectAll();
    bool asked = false;
    editor.ColorChooser = [&asked](const QColor&) {
        asked = true;
        return std::optional<QColor>(Qt::red);
    };
    dialogs.QueueAnswer(QMessageBox::Cancel);
    editor.ChooseParagraphBackground();
    dialogs.QueueAnswer(QMessageBox::Cancel);
    editor.ChooseTextBackground();
    EXPECT_FALSE(asked);
    // setPlainText leaves the document unmodified, so a set flag could come only from what
    // followed it.
    EXPECT_FALSE(editor.Editor()->document()->isModified());
    EXPECT_EQ(dialogs.Titles, (QStringList{QStringLiteral("Фон параграфа"), appTitle}));
    EXPECT_EQ(AppTitle, appTitle);
}

TEST(RichEditorTest, AnOldRichViewBodyStaysUntilReplaced)
{
    // The text form of an old body is known by its first line; the last check below has the same
    // line in second place and counts as plain text.
    const QByteArray rvf("-8 1 0\r\n0 1\r\nold body\r\n");
    // The length is given because the data holds a zero byte, at which a plain C string would end.
    const QByteArray binary("RV\x01\x02\x00\x05", 6);
    EXPECT_TRUE(IsUnreadableRichBlob(rvf));
    EXPECT_TRUE(IsUnreadableRichBlob(binary));
    EXPECT_FALSE(IsUnreadableRichBlob("{\\rtf1 x}"));
    EXPECT_FALSE(IsUnreadableRichBlob("простой текст\r\n-8 1 0"));

    TRichEditor editor;
    editor.SetBlob(rvf);
    EXPECT_TRUE(editor.Unreadable());
    EXPECT_TRUE(editor.Editor()->isReadOnly());
    // The bytes come back exactly as they were set, so storing an unreadable body again does not
    // destroy it.
    EXPECT_EQ(editor.Blob(), rvf);

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("new.rtf"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("{\\rtf1\\ansi new {\\b body}\\par}");
    // Closed first so that the buffered bytes are in the file when LoadRtfFile opens it.
    f.close();
    ASSERT_TRUE(editor.LoadRtfFile(file));
    EXPECT_FALSE(editor.Unreadable());
    EXPECT_FALSE(editor.Editor()->isReadOnly());
    EXPECT_TRUE(LooksLikeRtf(editor.Blob()));
    EXPECT_EQ(editor.Editor()->toPlainText(), QStringLiteral("new body"));
}

TEST(RichEditorTest, FindSelectsTheNextHitAndSaysWhenThereIsNone)
{
    TRichEditor editor;
    editor.Editor()->setPlainText(QStringLiteral("один два один"));
    // The search runs on from the cursor: the hits start at 0 and, after "один два ", at 9. The
    // third call finds nothing, since the search does not wrap around to the start.
    EXPECT_TRUE(editor.FindNext(QStringLiteral("один")));
    EXPECT_EQ(editor.Editor()->textCursor().selectionStart(), 0);
    EXPECT_TRUE(editor.FindNext(QStringLiteral("один")));
    EXPECT_EQ(editor.Editor()->textCursor().selectionStart(), 9);
    EXPECT_FALSE(editor.FindNext(QStringLiteral("один")));
}

// Keeps the title each message was shown under.
class TTitledDialogs : public TScriptedDialogs
{
public:
    void Message(const QString& text, QMessageBox::Icon icon) override
    {
        // Noted before the message is passed on, while the title set for it is still in force.
        Titles << DialogsTitle();
        TScriptedDialogs::Message(text, icon);
    }
    QStringList Titles;
};

TEST(RichEditorTest, AMissIsSaidUnderItsOwnTitle)
{
    TTitledDialogs dialogs;
    TScriptedModalRunner runner;
    TRichEditor editor;
    editor.Editor()->setPlainText(QStringLiteral("один два"));
    // Queued before the command is triggered, because the form is modal: the handler fills it in
    // and accepts it while trigger() is still running.
    runner.Queue([](QDialog* d) {
        auto* f = qobject_cast<TEnterStrForm*>(d);
        // A lambda that returns a value cannot use ASSERT_NE, hence the expectation followed by a
        // plain test.
        EXPECT_NE(f, nullptr);
        if (f)
            f->StrE->setText(QStringLiteral("три"));
        return QDialog::Accepted;
    });
    editor.Command(QStringLiteral("FindItem"))->trigger();
    EXPECT_EQ(dialogs.ShownTexts(), QStringList{QStringLiteral("Не найдено")});
    EXPECT_EQ(dialogs.Titles, QStringList{QStringLiteral("Поиск закончен.")});
    EXPECT_EQ(dialogs.Shown().front().Icon, QMessageBox::Warning);
    // Other messages keep the program's title.
    ShowMessage(QStringLiteral("x"));
    EXPECT_EQ(dialogs.Titles.last(), DialogsTitle());
    EXPECT_NE(dialogs.Titles.last(), QStringLiteral("Поиск закончен."));
}

} // namespace

namespace {

TEST(RichEditorTest, EditCommandsFollowTheSelectionUndoAndClipboard)
{
    TRichEditor editor;
    QAction* undo = editor.Command(QStringLiteral("UndoItem"));
    QAction* cut = editor.Command(QStringLiteral("CutItem"));
    QAction* paste = editor.Command(QStringLiteral("PasteItem"));
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_FALSE(cut->isEnabled());
    editor.Editor()->textCursor().insertText(QStringLiteral("текст"));
    EXPECT_TRUE(undo->isEnabled());
    editor.Editor()->selectAll();
    EXPECT_TRUE(cut->isEnabled());
    QGuiApplication::clipboard()->setText(QStringLiteral("из буфера"));
    EXPECT_TRUE(paste->isEnabled());
    QGuiApplication::clipboard()->clear();
    // After setText the command is enabled without further help; after clear the state is
    // recomputed by hand, so this checks what UpdatePasteEnabled decides for an empty clipboard.
    editor.UpdatePasteEnabled();
    EXPECT_FALSE(paste->isEnabled());
}

} // namespace
