#pragma once

// The pieces the organisation card's files (OrgCard*.cpp) share; not for other code.

#include "clients/orgs/OrgsForms.h"
#include "core/db/DbError.h"
#include "core/shell/PreData.h"
#include "core/ui/Dialogs.h"

#include <QKeySequence>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <vector>

class QGroupBox;
class QLabel;
class QLayout;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableView;
class QTextEdit;

namespace OrgCardParts {

QString Money(double v);

double PreValue(double TPreDM::*member);

// Runs a command; a database failure is told, not thrown into the event loop.
template <typename F> auto Guard(F f)
{
    return [f] {
        try {
            f();
        } catch (const EDatabaseError& e) {
            ShowError(e.Message);
        }
    };
}

QPushButton* Button(QWidget* parent, QLayout* layout, const char* name, const QString& text);
QLineEdit* Edit(QWidget* parent, const char* name, bool readOnly = false);

// A read-only text under a caption: the box, with the text in `text`.
QGroupBox* TextBox(QWidget* parent, const QString& caption, const char* name, QTextEdit*& text);
// A stored rich text (RTF, or plain text of older rows) shown in a text box.
void ShowStoredText(QTextEdit* edit, const QVariant& value);

// A caption and its sum ("0.00" until counted) in a row of totals; the sum's label.
QLabel* Total(QWidget* parent, QLayout* row, const char* name, const QString& caption);

// A command of a list: its button, its item in the grid's pop-up menu (none without a menu text)
// with the key the grid answers with it, and whether a double click on a row runs it.
struct TListCommand
{
    const char* Name;
    QString Caption;
    std::function<void()> Run;
    QString MenuText = {};
    QKeySequence Key = {};
    bool OnDoubleClick = false;
    QString ToolTip = {};
};

// The usual three of a list: a new row (Insert), the current row's editor (Enter, or a double
// click) and its delete (Delete), under the menu texts given or "&Добавить", "&Изменить",
// "&Удалить".
struct TRowCommandNames
{
    const char* New;
    QString NewCaption;
    const char* Edit;
    QString EditCaption;
    const char* Delete;
    QString DeleteCaption;
};
std::vector<TListCommand> RowCommands(const TRowCommandNames& names, std::function<void()> onNew,
                                      std::function<void()> onEdit, std::function<void()> onDelete,
                                      const QStringList& menuTexts = {});

// The buttons of a list's commands, laid out in a row (after what it holds already), each running
// its command (a database failure told); Serve puts their pop-up menu and keys on a grid, which
// answers Enter there itself rather than pressing the card's OK.
class TListCommands
{
public:
    TListCommands(QWidget* parent, QLayout* row, std::vector<TListCommand> commands);
    QPushButton* operator[](int i) const { return FButtons[size_t(i)]; }
    void Serve(QTableView* view) const;

private:
    std::vector<TListCommand> FCommands;
    std::vector<QPushButton*> FButtons;
};

// A page of one list: an optional caption, the list's commands in a row, its grid (in the order
// `Sort` until a column title is clicked, reloaded by `Reload`) and a read-only text under it,
// added to the card's pages under `Tab`.
struct TListPageDescription
{
    QString Tab;
    std::vector<TListCommand> Commands;
    QString GridName;
    QString KeyField;
    std::vector<std::pair<QString, QString>> Columns;
    QString Sort;
    std::function<void()> Reload;
    QString TextCaption;
    const char* TextName;
    QString Caption = {};
    const char* CaptionName = nullptr;
};
struct TListPage
{
    TOrgGrid* Grid;
    QTextEdit* Text;
    QLabel* Caption; // null without one
};
TListPage AddListPage(QTabWidget* pages, TListPageDescription described);

// A list of the card whose rows are edited in a record window of `Form`: a new row after
// `Prepare` has set its owners in the edit data module, a current row by its key; `Reload` shows
// what the window stored.
struct TRecordList
{
    TOrgGrid* Grid;
    QString Form;
    std::function<void()> Prepare;
    std::function<void()> Reload;
};
bool NewRecord(const TRecordList& list);
bool EditRecord(const TRecordList& list);
// Asks `question`, deletes the current row from `table` (keyed by the grid's key field) and
// reloads, near the row that was deleted.
bool DeleteRecord(const TRecordList& list, const QString& question, const QString& table);

// The stored text `sql` selects (its first field) for the grid's current key (:K); null on an
// empty grid or when the row is gone.
QVariant CurrentText(TOrgGrid* grid, const QString& sql);

// Opens the grid on `select` (rows of the organisation :OrgNo, ending in "order by ") in its
// sort order.
void OpenOrgRows(TOrgGrid* grid, const QString& select, double orgNo);

} // namespace OrgCardParts
