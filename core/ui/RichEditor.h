#pragma once

// The rich-text editor every window uses for the bodies of card entries, documents, template
// values and contacts: a QTextEdit with its tool bar and popup menu (fonts, colours, alignment,
// indents, bullets, backgrounds, find, RTF files, template fields, print and preview) and the table
// operations of the menu "Таблица". Bodies are kept as RTF (core/rtf); a body that is neither RTF
// nor text (the old rich-view format) is shown as unreadable and stored back unchanged until the
// user replaces it.

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QAction;
class QMenu;
class QTextEdit;
class QToolBar;
class TFieldBinder;
class TQuery;

// The operations of the table under the caret, by the Tag of the menu item:
// 1 row above, 2 row below, 3 column left, 4 column right, 5 delete rows, 6 delete columns,
// 7 merge cells, 8/9/10 undo merging of rows / columns / both, 11 split into columns,
// 12 split into rows. Each is one undo step. Deleting all rows (or all columns) deletes the table;
// deleting and merging remove rows and columns left without cells of their own. The splits ask
// for the number of cells (a number of at least 1). Returns true when the document changed.
bool RVTableOperation(QTextEdit* edit, int tag);

// The number asked by the splits; tests and callers may answer it themselves. Nullopt: cancelled.
using TSplitAsker =
    std::function<std::optional<QString>(const QString& caption, const QString& label)>;
TSplitAsker SetSplitAsker(TSplitAsker asker); // an empty function puts the real question back

// True for a stored body that is neither RTF nor plain text: an old rich-view document.
bool IsUnreadableRichBlob(const QByteArray& blob);

class TRichEditor : public QWidget
{
    Q_OBJECT
public:
    explicit TRichEditor(QWidget* parent = nullptr);

    QTextEdit* Editor() const { return FEdit; }
    QToolBar* ToolBar() const { return FToolBar; }
    QMenu* PopupMenu() const { return FPopup; }
    QMenu* TableMenu() const { return FTableMenu; }
    // A command by its object name ("BoldBtn", "IndentRightBtn", "TableRowAboveItem", ...).
    QAction* Command(const QString& objectName) const;

    // Binds the body to a long column of a live query: loads and stores RTF through the binder,
    // whose changed mark every edit sets.
    void Bind(TFieldBinder& binder, TQuery* query, const QString& field);

    // The body as the database keeps it (RTF), or the old value when it is unreadable and
    // unchanged.
    QByteArray Blob() const;
    void SetBlob(const QByteArray& blob);
    bool Unreadable() const { return FUnreadable; }

    bool LoadRtfFile(const QString& fileName); // false and a message when it cannot be read
    bool SaveRtfFile(const QString& fileName); // false and "Не могу сохранить файл ..." on failure

    void SetReadOnly(bool readOnly);
    // Title of print jobs.
    void SetPrintTitle(const QString& title) { FPrintTitle = title; }
    // The folder the open and save dialogs start in.
    void SetFileFolder(const QString& folder) { FFolder = folder; }

    // Commands (also reachable through the tool bar and popup menu).
    void SetBold(bool on);
    void SetItalic(bool on);
    void SetUnderline(bool on);
    void ChooseFont();
    void ChooseTextColor();
    void ChooseTextBackground();
    void ChooseParagraphBackground();
    void SetAlignment(Qt::Alignment alignment);
    void ChangeIndent(int delta); // the left indent of the selected paragraphs, kept in 0..200
    void SetBullets(bool on);
    void Find();
    bool FindNext(const QString& text); // from the caret on; selects the hit
    void OpenFile();
    void SaveAs();
    void InsertField();
    void Print();
    void Preview();
    // Paste is offered while the clipboard holds text, rich text or a picture.
    void UpdatePasteEnabled();

    // The colour and font choosers (tests answer them).
    std::function<std::optional<QColor>(const QColor& initial)> ColorChooser;
    std::function<std::optional<QFont>(const QFont& initial)> FontChooser;

Q_SIGNALS:
    // The body was replaced by the user (a file, a fill): an unreadable old body is given up.
    void Replaced();

private:
    QAction* AddCommand(const QString& name, const QString& text, const QString& icon,
                        std::function<void()> run, bool checkable = false);
    void ShowSelectionState();
    void MergeCharFormat(const class QTextCharFormat& format);
    void BuildTableMenu();

    QTextEdit* FEdit;
    class QFontComboBox* FontNameCB;
    class QSpinBox* FontSizeSE;
    QToolBar* FToolBar;
    QMenu* FPopup;
    QMenu* FTableMenu = nullptr;
    QString FPrintTitle;
    QString FFolder;
    QByteArray FOriginal;
    bool FUnreadable = false;
    bool FShowing = false;
};
