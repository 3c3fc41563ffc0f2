/*
 * Provides a rich-text editor widget with its toolbar and context menu, plus the table commands
 * and the format test that it relies on. The constructor registers commands through AddCommand,
 * and later code finds them again by object name. Content enters through SetBlob or LoadRtfFile
 * and leaves through Blob or SaveRtfFile; a blob in the old unreadable format is kept byte for
 * byte and handed back until a file replaces it. ShowSelectionState carries the caret's format to
 * the controls, while the controls' handlers carry changes to the text, and FShowing keeps the two
 * directions from feeding each other.
 */
#include "core/ui/RichEditor.h"

#include "core/db/Query.h"
#include "core/lib/TemplateFields.h"
#include "core/report/PrintLib.h"
#include "core/rtf/RtfCodec.h"
#include "core/ui/Dialogs.h"
#include "core/ui/DialogsParent.h"
#include "core/ui/EnterStr.h"
#include "core/ui/FieldBinder.h"
#include "core/ui/ModalRunner.h"

#include <QAction>
#include <QClipboard>
#include <QColorDialog>
#include <QContextMenuEvent>
#include <QFile>
#include <QFileInfo>
#include <QFontComboBox>
#include <QFontDialog>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextList>
#include <QTextTable>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <set>

// --- table operations
// ------------------------------------------------------------------------------

namespace {

// Holds the replaceable question for split counts. While it is empty, AskSplit opens its own
// dialog; SetSplitAsker puts a function here.
TSplitAsker& SplitAsker()
{
    static TSplitAsker asker;
    return asker;
}

// Returns the raw text of the answer, or nullopt when the dialog is cancelled. Checking that the
// text is a number is left to AskSplitCount.
std::optional<QString> AskSplit(const QString& caption, const QString& label)
{
    if (SplitAsker())
        return SplitAsker()(caption, label);
    TEnterStrForm form;
    form.setWindowTitle(caption);
    form.StrL->setText(label);
    form.StrE->setText(QStringLiteral("2"));
    if (ShowModal(&form) != QDialog::Accepted)
        return std::nullopt;
    return form.StrE->text();
}

// The cells a command works on: the selected block of cells, else the cell of the caret.
struct TCellRange
{
    int Row = 0;
    int Rows = 0;
    int Column = 0;
    int Columns = 0;
};

TCellRange SelectedRange(const QTextCursor& cursor, QTextTable* table)
{
    TCellRange r;
    cursor.selectedTableCells(&r.Row, &r.Rows, &r.Column, &r.Columns);
    // Without a block of selected cells Qt reports no positive counts, so the cell at the caret is
    // taken with its full spans. A caret in a cell merged over 2 rows and 3 columns gives Rows 2
    // and Columns 3.
    if (r.Rows <= 0 || r.Columns <= 0) {
        const QTextTableCell cell = table->cellAt(cursor);
        r = {cell.row(), cell.rowSpan(), cell.column(), cell.columnSpan()};
    }
    return r;
}

// The distinct cells (by their first row and column) that cover the range.
std::vector<QTextTableCell> CellsOf(QTextTable* table, const TCellRange& r)
{
    std::vector<QTextTableCell> cells;
    // cellAt returns the same merged cell for each grid position it covers. Keying by its first
    // row and column keeps one entry: a cell merged over 2 by 2 is met four times and stored once.
    std::set<std::pair<int, int>> seen;
    for (int row = r.Row; row < r.Row + r.Rows; ++row)
        for (int col = r.Column; col < r.Column + r.Columns; ++col) {
            const QTextTableCell cell = table->cellAt(row, col);
            if (cell.isValid() && seen.insert({cell.row(), cell.column()}).second)
                cells.push_back(cell);
        }
    return cells;
}

// One direction of a table, so that each rule is written once for rows and columns: a "line" is
// a row (Columns false) or a column, "across" the other direction.
struct TAxis
{
    QTextTable* Table;
    bool Columns;

    int Lines() const { return Columns ? Table->columns() : Table->rows(); }
    int Across() const { return Columns ? Table->rows() : Table->columns(); }
    QTextTableCell At(int line, int across) const
    {
        return Columns ? Table->cellAt(across, line) : Table->cellAt(line, across);
    }
    // For a merged cell this is the first line it covers, which may lie before the line it was
    // looked up by. RemoveEmptyLines relies on that difference to tell covered lines from lines
    // where a cell starts.
    int Start(const QTextTableCell& c) const { return Columns ? c.column() : c.row(); }
    int Span(const QTextTableCell& c) const { return Columns ? c.columnSpan() : c.rowSpan(); }
    int StartAcross(const QTextTableCell& c) const { return Columns ? c.row() : c.column(); }
    int SpanAcross(const QTextTableCell& c) const { return Columns ? c.rowSpan() : c.columnSpan(); }
    // A cell's spans set by line and across.
    void Merge(int line, int across, int span, int spanAcross) const
    {
        if (Columns)
            Table->mergeCells(across, line, spanAcross, span);
        else
            Table->mergeCells(line, across, span, spanAcross);
    }
    // splitCell takes the size the original cell keeps, not a number of pieces. The span across is
    // passed unchanged, so only the extent along the axis shrinks; span must not exceed the
    // present one.
    void Split(const QTextTableCell& c, int span) const
    {
        if (Columns)
            Table->splitCell(c.row(), c.column(), c.rowSpan(), span);
        else
            Table->splitCell(c.row(), c.column(), span, c.columnSpan());
    }
    void Insert(int line, int count) const
    {
        if (Columns)
            Table->insertColumns(line, count);
        else
            Table->insertRows(line, count);
    }
    void Remove(int line) const
    {
        if (Columns)
            Table->removeColumns(line, 1);
        else
            Table->removeRows(line, 1);
    }
};

// Lines in which no cell starts (all covered by spans of others) are removed. The spans that cover
// such a line are first shortened by their last line, which then holds only new empty cells and
// can go (the table cannot drop a line that only spans cross).
void RemoveEmptyLines(const TAxis& a)
{
    for (int line = a.Lines() - 1; line > 0; --line) {
        std::vector<QTextTableCell> covering;
        bool empty = true;
        for (int across = 0; across < a.Across() && empty; ++across) {
            const QTextTableCell cell = a.At(line, across);
            empty = a.Start(cell) != line;
            // A cell that is wide across turns up at several neighbouring positions; comparing
            // with the last one stored keeps it once, so it is not split twice.
            if (empty &&
                (covering.empty() || a.StartAcross(covering.back()) != a.StartAcross(cell)))
                covering.push_back(cell);
        }
        if (!empty)
            continue;
        // The line can go only if the spans over it end together. In a table of two columns whose
        // cells both span rows 0 and 1, row 1 has no cell start and last is 0 + 2 - 1 = 1; both
        // cells are cut to span 1 and row 1 is removed. If the ends differ, the line stays.
        const int last = a.Start(covering.front()) + a.Span(covering.front()) - 1;
        if (!std::all_of(covering.begin(), covering.end(), [&a, last](const QTextTableCell& c) {
                return a.Start(c) + a.Span(c) - 1 == last;
            }))
            continue;
        for (const QTextTableCell& c : covering)
            a.Split(c, a.Span(c) - 1);
        a.Remove(last);
    }
}

void RemoveEmptyRowsAndColumns(QTextTable* table)
{
    RemoveEmptyLines({table, false});
    RemoveEmptyLines({table, true});
}

// Splits a cell into `parts` along the axis: new lines after it, which the cells of the other
// lines across span over.
void SplitCell(const TAxis& a, const QTextTableCell& cell, int parts)
{
    const int start = a.Start(cell);
    const int span = a.Span(cell);
    const int across = a.StartAcross(cell);
    const int spanAcross = a.SpanAcross(cell);
    const int extra = parts - 1;
    // Cells elsewhere across that end where the split cell ends grow over the new lines.
    std::vector<QTextTableCell> grow;
    for (int other = 0; other < a.Across(); ++other) {
        if (other >= across && other < across + spanAcross)
            continue;
        // Looks at the last line the split cell covers. The StartAcross test takes a merged
        // neighbour once, at its first position, and the end test leaves out neighbours that reach
        // beyond the insertion point, since the table stretches those itself when lines are
        // inserted.
        const QTextTableCell c = a.At(start + span - 1, other);
        if (a.StartAcross(c) == other && a.Start(c) + a.Span(c) == start + span)
            grow.push_back(c);
    }
    // The cells to grow were collected before this insertion, because afterwards the line
    // boundaries they were chosen by have moved.
    a.Insert(start + span, extra);
    for (const QTextTableCell& c : grow)
        a.Merge(a.Start(c), a.StartAcross(c), a.Span(c) + extra, a.SpanAcross(c));
    // The inserted cells are one position wide across. If the split cell was wider, each new line
    // is merged to the same width, so a cell two rows high yields parts that are also two rows
    // high.
    if (spanAcross > 1)
        for (int line = start + span; line < start + span + extra; ++line)
            a.Merge(line, across, 1, spanAcross);
}

// The number of a split; 0 (nothing) when cancelled, and a message for a number below 1.
int AskSplitCount(int tag)
{
    const auto answer = tag == 11
                            ? AskSplit(QStringLiteral("Разделить по вертикали на"),
                                       QStringLiteral("столбцов (в каждой выбранной клетке):"))
                            : AskSplit(QStringLiteral("Разделить по горизонтали"),
                                       QStringLiteral("строк (в каждой выбранной клетке):"));
    if (!answer)
        return 0;
    bool ok = false;
    const int n = answer->trimmed().toInt(&ok);
    if (!ok || n < 1) {
        ShowWarning(QStringLiteral("Введите число ячеек не меньше 1."));
        return 0;
    }
    // Caps the count at 50, so an entry of 200 makes 50 parts. Text that is not a whole number was
    // already refused above with the same message as a number below 1.
    return std::min(n, 50);
}

// Changes the format of each paragraph the selection touches, as one step of undo.
void ChangeSelectedParagraphs(QTextEdit* edit, const std::function<void(QTextBlockFormat&)>& change)
{
    // The edit block is opened on one cursor and the changes are made through others; the block
    // belongs to the document, so they still form one undo step. Without a selection start and end
    // are equal, and just the caret's paragraph changes.
    QTextCursor c = edit->textCursor();
    c.beginEditBlock();
    QTextBlock block = edit->document()->findBlock(c.selectionStart());
    const QTextBlock last = edit->document()->findBlock(c.selectionEnd());
    while (block.isValid()) {
        QTextCursor bc(block);
        QTextBlockFormat bf = block.blockFormat();
        change(bf);
        bc.setBlockFormat(bf);
        // Compared after the change, so the last paragraph is included, and before moving on, so
        // the walk does not run past the selection.
        if (block == last)
            break;
        block = block.next();
    }
    c.endEditBlock();
}

} // namespace

// Swaps the new asker in and returns the previous one, so a caller can put it back later. Passing
// an empty function restores the built-in dialog.
TSplitAsker SetSplitAsker(TSplitAsker asker)
{
    std::swap(SplitAsker(), asker);
    return asker;
}

// Runs one table command chosen by tag, the number that BuildTableMenu stores with each item.
// Returns false with the document untouched when there is no editor, it is read-only, the caret is
// outside a table, the tag is outside 1 to 12, or a split is cancelled or asks for one part.
// Otherwise the whole command is one undo step and the document is marked modified.
bool RVTableOperation(QTextEdit* edit, int tag)
{
    if (edit == nullptr || edit->isReadOnly())
        return false;
    QTextCursor cursor = edit->textCursor();
    QTextTable* table = cursor.currentTable();
    if (table == nullptr || tag < 1 || tag > 12)
        return false;
    // The question is asked before the edit block opens, so a cancelled dialog returns without
    // leaving a block open on the document.
    int splitCount = 1;
    if (tag == 11 || tag == 12) {
        splitCount = AskSplitCount(tag);
        if (splitCount < 1)
            return false;
        if (splitCount == 1)
            return false; // one cell is the cell itself
    }
    const TCellRange range = SelectedRange(cursor, table);
    cursor.beginEditBlock();
    switch (tag) {
    case 1:
        table->insertRows(range.Row, 1);
        break;
    case 2:
        table->insertRows(range.Row + range.Rows, 1);
        break;
    case 3:
        table->insertColumns(range.Column, 1);
        break;
    case 4:
        table->insertColumns(range.Column + range.Columns, 1);
        break;
    case 5:
        // Removing all rows deletes the table object itself, so the pointer is dropped and the
        // cleanup, which would use it, is skipped. The branch for columns follows the same rule.
        if (range.Row == 0 && range.Rows >= table->rows()) {
            table->removeRows(0, table->rows()); // the whole table goes
            table = nullptr;
        } else {
            // After a partial removal some lines may be covered only by spans that start
            // elsewhere; the cleanup goes over rows and then columns to drop them.
            table->removeRows(range.Row, range.Rows);
            RemoveEmptyRowsAndColumns(table);
        }
        break;
    case 6:
        if (range.Column == 0 && range.Columns >= table->columns()) {
            table->removeColumns(0, table->columns());
            table = nullptr;
        } else {
            table->removeColumns(range.Column, range.Columns);
            RemoveEmptyRowsAndColumns(table);
        }
        break;
    case 7:
        // Merging whole rows leaves rows in which no cell starts. Joining rows 0 and 1 completely
        // in a table of 3 rows and 2 columns leaves row 1 empty, and the cleanup reduces the table
        // to 2 rows.
        table->mergeCells(range.Row, range.Column, range.Rows, range.Columns);
        RemoveEmptyRowsAndColumns(table);
        break;
    case 8:
    case 9:
    case 10:
        // The arguments are the spans the original cell keeps. For a cell merged over 2 rows and 3
        // columns, tag 8 keeps 1 by 3, tag 9 keeps 2 by 1 and tag 10 keeps 1 by 1; the freed
        // positions become separate cells. A cell that is not merged stays as it is.
        for (const QTextTableCell& cell : CellsOf(table, range))
            table->splitCell(cell.row(), cell.column(), tag == 9 ? cell.rowSpan() : 1,
                             tag == 8 ? cell.columnSpan() : 1);
        break;
    case 11: {
        auto cells = CellsOf(table, range);
        // Right to left, so that the columns of the cells still to split stay where they were.
        std::sort(cells.begin(), cells.end(), [](const auto& a, const auto& b) {
            return a.column() != b.column() ? a.column() > b.column() : a.row() > b.row();
        });
        // The cell is looked up afresh before each split, because earlier splits in this loop have
        // changed the table.
        for (const QTextTableCell& cell : cells)
            SplitCell({table, true}, table->cellAt(cell.row(), cell.column()), splitCount);
        break;
    }
    case 12: {
        auto cells = CellsOf(table, range);
        // Bottom to top, for the same reason: new rows go in below the split cell, so cells in
        // higher rows keep their row numbers.
        std::sort(cells.begin(), cells.end(), [](const auto& a, const auto& b) {
            return a.row() != b.row() ? a.row() > b.row() : a.column() > b.column();
        });
        for (const QTextTableCell& cell : cells)
            SplitCell({table, false}, table->cellAt(cell.row(), cell.column()), splitCount);
        break;
    }
    default:
        break;
    }
    cursor.endEditBlock();
    edit->document()->setModified(true);
    return true;
}

// Decides whether SetBlob may show the content. Empty content and RTF are readable; other content
// is unreadable if it holds a control byte other than tab, CR or LF, or if its first line has the
// numeric header form. Remaining content passes as readable.
bool IsUnreadableRichBlob(const QByteArray& blob)
{
    if (blob.isEmpty() || LooksLikeRtf(blob))
        return false;
    // The old rich-view document: binary, or its text form whose first line is a row of numbers
    // ("-8 1 0").
    for (const char c : blob) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 && c != '\t' && c != '\r' && c != '\n')
            return true;
    }
    // The first number must be negative: "-8 1 0" matches, while plain text that begins with "8 1
    // 0" does not and stays readable.
    static const QRegularExpression header(QStringLiteral("^-\\d+ -?\\d+ -?\\d+\\s*$"));
    const QString first = QString::fromLatin1(blob.left(blob.indexOf('\n')).trimmed());
    return header.match(first).hasMatch();
}

// --- the editor
// ------------------------------------------------------------------------------------

namespace {

class TRichTextEdit : public QTextEdit
{
public:
    // Takes the menu pointer by reference, so each click reads the owner's current value. The
    // referenced pointer must therefore outlive this widget; here it is a member of the
    // TRichEditor that is its parent.
    TRichTextEdit(QMenu*& popup, QWidget* parent) : QTextEdit(parent), FPopup(popup) {}

protected:
    // Replaces the standard menu of QTextEdit with the editor's own. With a null pointer no menu
    // appears.
    void contextMenuEvent(QContextMenuEvent* event) override
    {
        if (FPopup)
            FPopup->exec(event->globalPos());
    }

private:
    QMenu*& FPopup;
};

// Works on a copy of the cursor, so selecting the word does not change the selection the user
// sees.
QTextCursor WordOrSelection(QTextEdit* edit)
{
    QTextCursor c = edit->textCursor();
    if (!c.hasSelection())
        c.select(QTextCursor::WordUnderCursor);
    return c;
}

} // namespace

TRichEditor::TRichEditor(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("RichEditor"));
    FPopup = new QMenu(this);
    FPopup->setObjectName(QStringLiteral("RichPM"));
    FEdit = new TRichTextEdit(FPopup, this);
    FEdit->setObjectName(QStringLiteral("RichViewE"));
    FEdit->setAcceptRichText(true);
    FToolBar = new QToolBar(this);
    FToolBar->setObjectName(QStringLiteral("RichTB"));
    FToolBar->setIconSize(QSize(16, 16));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(FToolBar);
    layout->addWidget(FEdit, 1);

    // The choosers are function members, so the code that applies a colour or font does not depend
    // on the dialog that asks for it. Both return nullopt on cancel; for colours Qt signals that
    // by an invalid QColor.
    ColorChooser = [this](const QColor& initial) -> std::optional<QColor> {
        const QColor c = QColorDialog::getColor(initial, this);
        return c.isValid() ? std::optional<QColor>(c) : std::nullopt;
    };
    FontChooser = [this](const QFont& initial) -> std::optional<QFont> {
        bool ok = false;
        const QFont f = QFontDialog::getFont(&ok, initial, this);
        return ok ? std::optional<QFont>(f) : std::nullopt;
    };

    // The order of the AddCommand calls from here on is the order of the items in the popup menu
    // and on the toolbar, with the separators placed between them.
    auto* undo = AddCommand(QStringLiteral("UndoItem"), QStringLiteral("&Отменить"),
                            QStringLiteral("edit-undo"), [this] { FEdit->undo(); });
    undo->setShortcut(QKeySequence::Undo);
    auto* redo = AddCommand(QStringLiteral("RedoItem"), QStringLiteral("Восс&тановить"),
                            QStringLiteral("edit-redo"), [this] { FEdit->redo(); });
    redo->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+Z")));
    AddCommand(QStringLiteral("CutItem"), QStringLiteral("&Вырезать"), QStringLiteral("edit-cut"),
               [this] { FEdit->cut(); })
        ->setToolTip(QStringLiteral("Удалить в буфер"));
    AddCommand(QStringLiteral("CopyItem"), QStringLiteral("&Копировать"),
               QStringLiteral("edit-copy"), [this] { FEdit->copy(); })
        ->setToolTip(QStringLiteral("Копировать в буфер"));
    AddCommand(QStringLiteral("PasteItem"), QStringLiteral("Вст&авить"),
               QStringLiteral("edit-paste"), [this] { FEdit->paste(); })
        ->setToolTip(QStringLiteral("Вставить из буфера"));
    AddCommand(QStringLiteral("SelectAllItem"), QStringLiteral("Выделить все"), QString(),
               [this] { FEdit->selectAll(); });
    FPopup->addSeparator();
    FToolBar->addSeparator();

    // The font name and size of the selection (applied to it, or to the typing when none).
    FontNameCB = new QFontComboBox(this);
    FontNameCB->setObjectName(QStringLiteral("FontNameCB"));
    FontNameCB->setMaximumWidth(180);
    FontSizeSE = new QSpinBox(this);
    FontSizeSE->setObjectName(QStringLiteral("FontSizeSE"));
    FontSizeSE->setRange(4, 96);
    FontSizeSE->setValue(8);
    FToolBar->addWidget(FontNameCB);
    FToolBar->addWidget(FontSizeSE);
    connect(FontNameCB, &QFontComboBox::currentFontChanged, this, [this](const QFont& font) {
        // ShowSelectionState also changes this box when the caret moves. Without the test, merely
        // moving the caret would write the displayed font back into the text; the size box below
        // needs the same guard.
        if (FShowing)
            return;
        QTextCharFormat f;
        f.setFontFamilies({font.family()});
        MergeCharFormat(f);
    });
    connect(FontSizeSE, &QSpinBox::valueChanged, this, [this](int size) {
        if (FShowing)
            return;
        QTextCharFormat f;
        f.setFontPointSize(size);
        MergeCharFormat(f);
    });
    AddCommand(QStringLiteral("FontBtn"), QStringLiteral("Шрифт"),
               QStringLiteral("preferences-desktop-font"), [this] { ChooseFont(); });
    // A checkable action has already flipped its state when triggered is emitted, so isChecked
    // here is the state the user wants, not the old one.
    AddCommand(
        QStringLiteral("BoldBtn"), QStringLiteral("Жирный"), QStringLiteral("format-text-bold"),
        [this] { SetBold(Command("BoldBtn")->isChecked()); }, true);
    AddCommand(
        QStringLiteral("ItalicBtn"), QStringLiteral("Наклонный"),
        QStringLiteral("format-text-italic"),
        [this] { SetItalic(Command("ItalicBtn")->isChecked()); }, true);
    AddCommand(
        QStringLiteral("UnderlineBtn"), QStringLiteral("Подчеркнутый"),
        QStringLiteral("format-text-underline"),
        [this] { SetUnderline(Command("UnderlineBtn")->isChecked()); }, true);
    AddCommand(QStringLiteral("ColorBtn"), QStringLiteral("Цвет текста"),
               QStringLiteral("format-text-color"), [this] { ChooseTextColor(); });
    AddCommand(QStringLiteral("TextBackBtn"), QStringLiteral("Фон текста"),
               QStringLiteral("format-fill-color"), [this] { ChooseTextBackground(); });
    AddCommand(QStringLiteral("ParaBackBtn"), QStringLiteral("Фон параграфа"),
               QStringLiteral("format-stroke-color"), [this] { ChooseParagraphBackground(); });
    FToolBar->addSeparator();
    // The four alignment buttons are independent toggles, not an exclusive group. SetAlignment
    // ends with ShowSelectionState, which sets them from the text again, so clicking the button
    // that is already down does not leave it up.
    AddCommand(
        QStringLiteral("LeftBtn"), QStringLiteral("Влево"), QStringLiteral("format-justify-left"),
        [this] { SetAlignment(Qt::AlignLeft); }, true);
    AddCommand(
        QStringLiteral("CenterBtn"), QStringLiteral("По центру"),
        QStringLiteral("format-justify-center"), [this] { SetAlignment(Qt::AlignHCenter); }, true);
    AddCommand(
        QStringLiteral("RightBtn"), QStringLiteral("Вправо"),
        QStringLiteral("format-justify-right"), [this] { SetAlignment(Qt::AlignRight); }, true);
    AddCommand(
        QStringLiteral("JustifyBtn"), QStringLiteral("Упорядочить равномерно по ширине"),
        QStringLiteral("format-justify-fill"), [this] { SetAlignment(Qt::AlignJustify); }, true);
    AddCommand(QStringLiteral("IndentRightBtn"), QStringLiteral("Отступ вправо"),
               QStringLiteral("format-indent-more"), [this] { ChangeIndent(20); });
    AddCommand(QStringLiteral("IndentLeftBtn"), QStringLiteral("Отступ влево"),
               QStringLiteral("format-indent-less"), [this] { ChangeIndent(-20); });
    AddCommand(
        QStringLiteral("BulletBtn"), QStringLiteral("Маркированный список"),
        QStringLiteral("format-list-unordered"),
        [this] { SetBullets(Command("BulletBtn")->isChecked()); }, true);
    FToolBar->addSeparator();
    FPopup->addSeparator();

    // Called here so that the table submenu takes its place in the popup between the formatting
    // and the file commands.
    BuildTableMenu();
    AddCommand(QStringLiteral("FindItem"), QStringLiteral("&Найти..."), QStringLiteral("edit-find"),
               [this] { Find(); })
        ->setToolTip(QStringLiteral("Поиск по контексту..."));
    AddCommand(QStringLiteral("OpenFileItem"), QStringLiteral("Открыть из файла..."),
               QStringLiteral("document-open"), [this] { OpenFile(); });
    AddCommand(QStringLiteral("SaveAsItem"), QStringLiteral("Сохранить как..."),
               QStringLiteral("document-save-as"), [this] { SaveAs(); })
        ->setToolTip(QStringLiteral("Сохранить файл под другим именем"));
    AddCommand(QStringLiteral("FieldItem"), QStringLiteral("Вставить шаблонное поле..."),
               QStringLiteral("insert-text"), [this] { InsertField(); });
    AddCommand(QStringLiteral("PreviewItem"), QStringLiteral("Просмотр..."),
               QStringLiteral("document-print-preview"), [this] { Preview(); })
        ->setToolTip(QStringLiteral("Предварительный просмотр"));
    AddCommand(QStringLiteral("PrintItem"), QStringLiteral("Печать..."),
               QStringLiteral("document-print"), [this] { Print(); })
        ->setToolTip(QStringLiteral("Быстрая печать"));

    // keys and names run in parallel by index. Command must find each name, since its result is
    // used without a null test, so this has to follow the AddCommand calls above.
    const QKeySequence keys[] = {QKeySequence::Cut, QKeySequence::Copy, QKeySequence::Paste,
                                 QKeySequence::SelectAll, QKeySequence::Find};
    const char* names[] = {"CutItem", "CopyItem", "PasteItem", "SelectAllItem", "FindItem"};
    for (int i = 0; i < 5; ++i) {
        Command(QString::fromLatin1(names[i]))->setShortcut(keys[i]);
        Command(QString::fromLatin1(names[i]))->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    }

    // Undo while there is something to undo, cut and copy while text is selected, paste while
    // the clipboard holds what the editor takes.
    QAction* undoItem = Command(QStringLiteral("UndoItem"));
    QAction* redoItem = Command(QStringLiteral("RedoItem"));
    QAction* cutItem = Command(QStringLiteral("CutItem"));
    QAction* copyItem = Command(QStringLiteral("CopyItem"));
    // The signals connected below report changes only, so the state of a fresh, empty editor is
    // set by hand.
    undoItem->setEnabled(false);
    redoItem->setEnabled(false);
    cutItem->setEnabled(false);
    copyItem->setEnabled(false);
    connect(FEdit, &QTextEdit::undoAvailable, undoItem, &QAction::setEnabled);
    connect(FEdit, &QTextEdit::redoAvailable, redoItem, &QAction::setEnabled);
    connect(FEdit, &QTextEdit::copyAvailable, copyItem, &QAction::setEnabled);
    // Cut changes the text, so it also needs an editable field; copy does not and is connected
    // directly.
    connect(FEdit, &QTextEdit::copyAvailable, this,
            [this, cutItem](bool on) { cutItem->setEnabled(on && !FEdit->isReadOnly()); });
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        connect(clipboard, &QClipboard::dataChanged, this, &TRichEditor::UpdatePasteEnabled);
    UpdatePasteEnabled();
    // Both signals are needed: moving the caret can change the alignment and the list without
    // changing the character format, and the character format can change while the caret stays in
    // place.
    connect(FEdit, &QTextEdit::cursorPositionChanged, this, &TRichEditor::ShowSelectionState);
    connect(FEdit, &QTextEdit::currentCharFormatChanged, this, &TRichEditor::ShowSelectionState);
    ShowSelectionState();
}

// Creates an action, names it for Command and puts it in the popup menu; only a command with an
// icon name also gets a toolbar button. The action is returned so that the caller can add a
// shortcut or tooltip.
QAction* TRichEditor::AddCommand(const QString& name, const QString& text, const QString& icon,
                                 std::function<void()> run, bool checkable)
{
    auto* action = new QAction(text, this);
    action->setObjectName(name);
    action->setCheckable(checkable);
    // Limits the shortcut to focus within this editor, so that two editors in one window do not
    // compete for the same keys.
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    if (!icon.isEmpty())
        action->setIcon(QIcon::fromTheme(icon));
    connect(action, &QAction::triggered, this, [run = std::move(run)] { run(); });
    // Adding the action to the widget itself is what gives the shortcut its focus context; the
    // menu need not be open for it to work.
    addAction(action);
    FPopup->addAction(action);
    if (!icon.isEmpty())
        FToolBar->addAction(action);
    return action;
}

// Searches by object name through all levels of children, so names must be unique within the
// editor. Returns null for an unknown name.
QAction* TRichEditor::Command(const QString& objectName) const
{
    return findChild<QAction*>(objectName);
}

void TRichEditor::BuildTableMenu()
{
    FTableMenu = FPopup->addMenu(QStringLiteral("Таблица"));
    FTableMenu->setObjectName(QStringLiteral("TableItem"));
    // Ties a menu item to a tag of RVTableOperation. The tag is captured for the handler and also
    // stored as the action's data.
    auto add = [this](QMenu* menu, const char* name, const QString& text, int tag) {
        auto* action = menu->addAction(text);
        action->setObjectName(QString::fromLatin1(name));
        action->setData(tag);
        connect(action, &QAction::triggered, this, [this, tag] { RVTableOperation(FEdit, tag); });
    };
    add(FTableMenu, "TableRowAboveItem", QStringLiteral("Строку сверху"), 1);
    add(FTableMenu, "TableRowBelowItem", QStringLiteral("Строку снизу"), 2);
    QMenu* del = FTableMenu->addMenu(QStringLiteral("Удалить"));
    add(del, "TableDelRowsItem", QStringLiteral("Строки"), 5);
    add(del, "TableDelColsItem", QStringLiteral("Столбцы"), 6);
    add(FTableMenu, "TableMergeItem", QStringLiteral("Объединить ячейки"), 7);
    QMenu* unmerge = FTableMenu->addMenu(QStringLiteral("Отменить объединение"));
    add(unmerge, "TableUnmergeRowsItem", QStringLiteral("Строк"), 8);
    add(unmerge, "TableUnmergeColsItem", QStringLiteral("Столбцов"), 9);
    add(unmerge, "TableUnmergeBothItem", QStringLiteral("Строк и столбцов"), 10);
    QMenu* split = FTableMenu->addMenu(QStringLiteral("Разделить на ячейки"));
    add(split, "TableSplitVertItem", QStringLiteral("Вертикально"), 11);
    add(split, "TableSplitHorzItem", QStringLiteral("Горизонтально"), 12);
    // Whether the caret is in a table is checked when the menu opens, so it need not be followed
    // on each caret move. findChildren is recursive and so reaches the items of the nested menus
    // too.
    connect(FTableMenu, &QMenu::aboutToShow, this, [this] {
        const bool inTable = FEdit->textCursor().currentTable() != nullptr && !FEdit->isReadOnly();
        for (QAction* a : FTableMenu->findChildren<QAction*>())
            a->setEnabled(inTable);
    });
}

// Connects the editor to a query field through SetBlob for showing and Blob for reading. An empty
// document is passed on as a null QVariant, not as an empty byte array. The functions capture this
// editor, so they must not be called after it is destroyed.
void TRichEditor::Bind(TFieldBinder& binder, TQuery* query, const QString& field)
{
    binder.Bind(
        FEdit, query, field,
        [this](const QVariant& value, QTextEdit*) { SetBlob(value.toByteArray()); },
        [this](const QTextEdit*) -> QVariant {
            const QByteArray blob = Blob();
            return blob.isEmpty() ? QVariant() : QVariant(blob);
        });
}

QByteArray TRichEditor::Blob() const
{
    // The field then shows only a notice, so the stored bytes are returned instead; otherwise
    // saving the record would replace its content with the notice.
    if (FUnreadable)
        return FOriginal;
    if (FEdit->document()->isEmpty())
        return {};
    return RichTextToBlob(FEdit->document());
}

// Shows stored content as a fresh starting point. The original bytes are kept only when they
// cannot be shown, and the field is then locked so that the notice cannot be edited.
void TRichEditor::SetBlob(const QByteArray& blob)
{
    FUnreadable = IsUnreadableRichBlob(blob);
    FOriginal = FUnreadable ? blob : QByteArray();
    const QSignalBlocker block(FEdit); // showing a value is no edit
    if (FUnreadable) {
        FEdit->setPlainText(QStringLiteral(
            "Содержание сохранено в старом формате и не может быть показано. Оно останется "
            "без изменений, пока не будет заменено."));
    } else {
        FEdit->clear();
        BlobToRichText(blob, FEdit->document());
    }
    FEdit->setReadOnly(FUnreadable);
    // Filling the document marks it changed and may record undo steps. Both are reset, so that
    // undo cannot bring back what was shown before this value.
    FEdit->document()->setModified(false);
    FEdit->document()->clearUndoRedoStacks();
}

// Replaces the content with that of a file, either RTF or text decoded by DecodeLegacyText. This
// is also the way out of the unreadable state.
bool TRichEditor::LoadRtfFile(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        ShowError(QStringLiteral("Не могу открыть файл ") + fileName);
        return false;
    }
    const QByteArray bytes = file.readAll();
    // The kept bytes are given up only after the file has been opened, so a failed open leaves the
    // old content in place. From here Blob reads the document again.
    FUnreadable = false;
    FOriginal.clear();
    FEdit->setReadOnly(false);
    FEdit->clear();
    if (LooksLikeRtf(bytes))
        RtfToDocument(bytes, FEdit->document());
    else
        FEdit->setPlainText(DecodeLegacyText(bytes));
    // Unlike SetBlob, loading a file counts as an edit, so the document is marked modified and
    // Replaced is emitted.
    FEdit->document()->setModified(true);
    Q_EMIT Replaced();
    return true;
}

bool TRichEditor::SaveRtfFile(const QString& fileName)
{
    QFile file(fileName);
    // Unreadable content is written out as its original bytes, not as RTF of the notice.
    const QByteArray bytes = FUnreadable ? FOriginal : DocumentToRtf(FEdit->document());
    // A write that stores fewer bytes than given counts as a failure, just like a failed open.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(bytes) != bytes.size()) {
        ShowError(QStringLiteral("Не могу сохранить файл ") + fileName);
        return false;
    }
    return true;
}

// Unreadable content keeps the text field locked even when the caller passes false. The commands
// named below leave the text unchanged, so their enabled state is not touched here.
void TRichEditor::SetReadOnly(bool readOnly)
{
    FEdit->setReadOnly(readOnly || FUnreadable);
    for (QAction* a : findChildren<QAction*>()) {
        const QString n = a->objectName();
        if (n != QLatin1String("CopyItem") && n != QLatin1String("SelectAllItem") &&
            n != QLatin1String("FindItem") && n != QLatin1String("PreviewItem") &&
            n != QLatin1String("PrintItem") && n != QLatin1String("SaveAsItem"))
            a->setEnabled(!readOnly);
    }
}

// Common path of the character commands. Merging changes just the properties set in format, so
// making mixed text bold keeps its fonts and colours. The first merge covers the selection or the
// word at the caret; the second also sets the format for text typed next.
void TRichEditor::MergeCharFormat(const QTextCharFormat& format)
{
    QTextCursor c = WordOrSelection(FEdit);
    c.mergeCharFormat(format);
    FEdit->mergeCurrentCharFormat(format);
}

void TRichEditor::SetBold(bool on)
{
    QTextCharFormat f;
    f.setFontWeight(on ? QFont::Bold : QFont::Normal);
    MergeCharFormat(f);
}

void TRichEditor::SetItalic(bool on)
{
    QTextCharFormat f;
    f.setFontItalic(on);
    MergeCharFormat(f);
}

void TRichEditor::SetUnderline(bool on)
{
    QTextCharFormat f;
    f.setFontUnderline(on);
    MergeCharFormat(f);
}

void TRichEditor::ChooseFont()
{
    const auto font = FontChooser(FEdit->currentCharFormat().font());
    if (!font)
        return;
    QTextCharFormat f;
    // setFont carries the complete font, so family, size, weight, slant and underline of the
    // selected text are all overwritten, unlike the single-property commands above.
    f.setFont(*font);
    MergeCharFormat(f);
}

void TRichEditor::ChooseTextColor()
{
    const auto color = ColorChooser(FEdit->currentCharFormat().foreground().color());
    if (!color)
        return;
    QTextCharFormat f;
    f.setForeground(*color);
    MergeCharFormat(f);
}

// The question has three outcomes: Yes removes the background, No asks for a colour and merges it,
// and Cancel falls through both branches without a change.
void TRichEditor::ChooseTextBackground()
{
    const auto answer = Dialogs().Question(
        QStringLiteral("Сделать фон выбранного текста прозрачным?\r(ДА - сделать прозрачным; Нет "
                       "- выбрать цвет)"),
        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
    if (answer == QMessageBox::Yes) {
        // mergeCharFormat cannot remove a property: each fragment of the selection loses its own.
        const QTextCursor c = WordOrSelection(FEdit);
        const int start = c.selectionStart();
        const int end = c.selectionEnd();
        // The pieces are collected first: changing a format changes the fragments.
        std::vector<std::pair<int, int>> pieces;
        for (QTextBlock b = FEdit->document()->findBlock(start); b.isValid() && b.position() < end;
             b = b.next())
            for (auto it = b.begin(); !it.atEnd(); ++it) {
                const QTextFragment fr = it.fragment();
                // Clips each fragment to the selection. With 5 to 12 selected and fragments at 0
                // to 8 and 8 to 20, the pieces are 5 to 8 and 8 to 12; fragments outside give from
                // >= to and are dropped.
                const int from = std::max(start, fr.position());
                const int to = std::min(end, fr.position() + fr.length());
                if (from < to)
                    pieces.emplace_back(from, to);
            }
        QTextCursor edit(FEdit->document());
        edit.beginEditBlock();
        for (const auto& [from, to] : pieces) {
            QTextCursor piece(FEdit->document());
            piece.setPosition(from);
            piece.setPosition(to, QTextCursor::KeepAnchor);
            QTextCharFormat pf = piece.charFormat();
            // QTextCursor::charFormat describes the character before the position, so the cursor
            // is set one past the start to read the piece's own first character.
            if (from + 1 <= to) {
                QTextCursor first(FEdit->document());
                first.setPosition(from + 1);
                pf = first.charFormat(); // the format of the piece's first character
            }
            pf.clearBackground();
            // setCharFormat replaces the whole format, which is how the background disappears.
            // That is why pf starts as a full copy: font, colour and the rest survive.
            piece.setCharFormat(pf);
        }
        edit.endEditBlock();
        // The typing format is cleaned as well, or text typed next would carry the old background.
        QTextCharFormat typing = FEdit->currentCharFormat();
        typing.clearBackground();
        FEdit->setCurrentCharFormat(typing);
    } else if (answer == QMessageBox::No) {
        const QBrush current = FEdit->currentCharFormat().background();
        // A brush without a style still reports a colour, black by default, so white is offered
        // when no background is set.
        const auto color =
            ColorChooser(current.style() == Qt::NoBrush ? QColor(Qt::white) : current.color());
        if (!color)
            return;
        QTextCharFormat f;
        f.setBackground(*color);
        MergeCharFormat(f);
    }
}

void TRichEditor::ChooseParagraphBackground()
{
    QMessageBox::StandardButton answer;
    {
        const TDialogsTitle title(QStringLiteral("Фон параграфа")); // the question's own title
        answer = Dialogs().Question(
            QStringLiteral("Сделать фон выбранного параграфа прозрачным??\r(ДА - сделать "
                           "прозрачным; Нет - выбрать цвет)"),
            QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
    }
    if (answer == QMessageBox::Cancel)
        return;
    // Past this branch an empty colour can only mean the transparent answer, because cancelling
    // the colour dialog returns early. The change below relies on that.
    std::optional<QColor> color;
    if (answer == QMessageBox::No) {
        const QBrush current = FEdit->textCursor().blockFormat().background();
        color = ColorChooser(current.style() == Qt::NoBrush ? QColor(Qt::white) : current.color());
        if (!color)
            return;
    }
    ChangeSelectedParagraphs(FEdit, [&color](QTextBlockFormat& bf) {
        if (color)
            bf.setBackground(*color);
        else
            bf.clearBackground();
    });
}

void TRichEditor::SetAlignment(Qt::Alignment alignment)
{
    FEdit->setAlignment(alignment);
    ShowSelectionState();
}

void TRichEditor::ChangeIndent(int delta)
{
    ChangeSelectedParagraphs(FEdit, [delta](QTextBlockFormat& bf) {
        // Keeps the margin within 0 to 200: from 190 a step of 20 gives 200, and from 10 a step of
        // -20 gives 0.
        bf.setLeftMargin(std::clamp(bf.leftMargin() + delta, 0.0, 200.0));
    });
}

// Whether there is a list is judged at the caret. Turning bullets on inside an existing list
// changes nothing, and turning them off works on each paragraph the selection touches, as one undo
// step.
void TRichEditor::SetBullets(bool on)
{
    QTextCursor c = FEdit->textCursor();
    c.beginEditBlock();
    if (on) {
        if (c.currentList() == nullptr)
            c.createList(QTextListFormat::ListDisc);
    } else if (c.currentList() != nullptr) {
        QTextBlock block = FEdit->document()->findBlock(c.selectionStart());
        const QTextBlock last = FEdit->document()->findBlock(c.selectionEnd());
        while (block.isValid()) {
            if (QTextList* l = block.textList())
                l->remove(block);
            QTextCursor bc(block);
            // Read after the removal, so it no longer ties the paragraph to the list. Removal
            // leaves the list's indent on the paragraph, hence the reset to 0.
            QTextBlockFormat bf = block.blockFormat();
            bf.setIndent(0);
            bc.setBlockFormat(bf);
            if (block == last)
                break;
            block = block.next();
        }
    }
    c.endEditBlock();
    ShowSelectionState();
}

// Starts with the selected text as the suggestion. Cancelling or an empty search text ends
// quietly; only a failed search shows the message.
void TRichEditor::Find()
{
    TEnterStrForm form(this);
    form.setWindowTitle(QStringLiteral("Поиск по контексту..."));
    form.StrL->setText(QStringLiteral("Найти:"));
    form.StrE->setText(FEdit->textCursor().selectedText());
    if (ShowModal(&form) != QDialog::Accepted || form.StrE->text().isEmpty())
        return;
    if (!FindNext(form.StrE->text())) {
        const TDialogsTitle title(QStringLiteral("Поиск закончен."));
        ShowWarning(QStringLiteral("Не найдено"));
    }
}

bool TRichEditor::FindNext(const QString& text)
{
    // The search starts after the current selection. A hit becomes the selection, so repeating the
    // call moves on to the next one. It does not wrap round at the end of the document.
    const QTextCursor hit = FEdit->document()->find(text, FEdit->textCursor());
    if (hit.isNull())
        return false;
    FEdit->setTextCursor(hit);
    FEdit->setFocus();
    return true;
}

void TRichEditor::OpenFile()
{
    const QString name = Dialogs().OpenFileName(
        QStringLiteral("Открыть из файла"), FFolder,
        QStringLiteral("Rich Text Files (*.rtf *.RTF);;Text Files (*.txt *.TXT);;Все файлы (*)"));
    // An empty name means the file dialog was cancelled; SaveAs uses the same test.
    if (!name.isEmpty())
        LoadRtfFile(name);
}

void TRichEditor::SaveAs()
{
    const QString name =
        Dialogs().SaveFileName(QStringLiteral("Сохранить как"), FFolder,
                               QStringLiteral("Rich Text Format Files (*.rtf);;RichView Format "
                                              "Files (*.rvf)"));
    if (!name.isEmpty())
        SaveRtfFile(name);
}

void TRichEditor::InsertField()
{
    if (!FEdit->isReadOnly())
        InsertTemplateField(FEdit);
}

void TRichEditor::Print()
{
    PrintRichEdit(FEdit, FPrintTitle);
}

void TRichEditor::Preview()
{
    PreviewRichEdit(FEdit);
}

// Runs on each clipboard change and once from the constructor, after PasteItem has been created. A
// missing clipboard or missing data simply disables pasting.
void TRichEditor::UpdatePasteEnabled()
{
    const QClipboard* clipboard = QGuiApplication::clipboard();
    const QMimeData* mime = clipboard ? clipboard->mimeData() : nullptr;
    const bool can = mime && FEdit->canPaste() && !FEdit->isReadOnly() &&
                     (mime->hasText() || mime->hasHtml() || mime->hasImage());
    Command(QStringLiteral("PasteItem"))->setEnabled(can);
}

// Sets the controls from the text at the caret. FShowing stops the font and size handlers from
// applying these values and stops the function from entering itself. setChecked does not emit
// triggered, so the commands behind the buttons do not run.
void TRichEditor::ShowSelectionState()
{
    if (FShowing)
        return;
    FShowing = true;
    const QTextCharFormat f = FEdit->currentCharFormat();
    auto check = [this](const char* name, bool on) {
        if (QAction* a = Command(QString::fromLatin1(name)))
            a->setChecked(on);
    };
    check("BoldBtn", f.fontWeight() >= QFont::Bold);
    check("ItalicBtn", f.fontItalic());
    check("UnderlineBtn", f.fontUnderline());
    const Qt::Alignment a = FEdit->alignment() & Qt::AlignHorizontal_Mask;
    check("LeftBtn", a == Qt::AlignLeft || a == Qt::AlignLeading);
    check("CenterBtn", a == Qt::AlignHCenter);
    check("RightBtn", a == Qt::AlignRight || a == Qt::AlignTrailing);
    check("JustifyBtn", a == Qt::AlignJustify);
    check("BulletBtn", FEdit->textCursor().currentList() != nullptr);
    FontNameCB->setCurrentFont(f.font());
    // A font without a point size gives no positive number, and the box then keeps its value.
    // Sizes are rounded for display only: 10.5 shows as 11 while the text keeps 10.5. The box's
    // own range also applies, so size 3 shows as 4.
    if (const int size = qRound(f.font().pointSizeF()); size > 0)
        FontSizeSE->setValue(size);
    FShowing = false;
}
