#pragma once

// Dictionaries: a list window, an editor and a picker over one table, described by a table of
// columns, search modes, parent filters, delete refusals and editor fields. Each dictionary of the
// system is mostly its TDictDef; the behaviour they share lives here once:
// - the list SQL is built by BuildDictSql from the window's state: every search text and parent
//   key is a bound value, a LIKE pattern is escaped, the sort column comes from the description;
// - insert and update run the single-record edit protocol with the dictionary's editor;
// - a delete is refused while another table refers to the row, then asked, then done in one
//   transaction with the detail rows the description names;
// - a picker hands a key, a name and the chosen row back; a cancelled picker changes nothing.

#include "core/lib/BaseLibEdit.h"
#include "core/ui/EditorForm.h"

#include <QDialog>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTableView;
class TDictPanel;
class TQuery;
class TQueryModel;

// --- the description ---------------------------------------------------------------------------

struct TDictColumn
{
    QString Field; // a field of the list query
    QString Title;
};

// How a search text turns into a condition on a field.
enum class TSearchKind {
    Prefix,   // UPPER(field) like 'TEXT%'
    Contains, // UPPER(field) like '%TEXT%'
    Equal,    // UPPER(field) = 'TEXT'
    Number,   // field = the text read as an integer; an unparsable text adds nothing
    All,      // no condition
};
struct TDictSearchMode
{
    QString Caption; // the item of the mode list
    QString Field;
    TSearchKind Kind = TSearchKind::Prefix;
};

// A reference that refuses a delete: a row of Table whose Field holds the key.
struct TDictRef
{
    QString Table;
    QString Field;
    QString Message;
};

// A parent the list can be filtered by ("Страна:", "Район:"): a box, the chosen name and a button
// that runs the parent's picker. The condition "Field = key" applies while the box is ticked and a
// key other than 0 is chosen.
struct TDictPick;
struct TDictParentFilter
{
    QString Caption;
    QString Field;
    std::function<bool(TDictPick& pick)> Pick; // true when chosen
};

struct TDictDef
{
    QString FormName;       // objectName of the list window
    QString Caption;        // its title
    QString PickerName;     // objectName of the picker
    QString PickerCaption;  // its title
    int Slot = -1;          // forms registry slot of the list window, -1 none
    QString Table;          // the edited table
    QString KeyField;       // its key column
    QString NameField;      // what a picker hands back as the name
    QString Sequence;       // the key's sequence; empty: the editor or the database sets the key
    QString Select;         // the list statement without conditions and order ("select * from T")
    QStringList Conditions; // fixed conditions of the list
    QString DefaultSort;
    bool TitleSort = true;        // a column title click sorts by it
    bool ToggleDirection = false; // ... and each click toggles the direction (first: descending)
    std::vector<TDictColumn> Columns;
    std::vector<TDictSearchMode> Modes; // empty: no search box
    int DefaultMode = 0;
    bool EmptySearchFilters = false; // an empty text still adds its condition (non-empty values)
    std::vector<TDictParentFilter> Parents;
    std::vector<TDictRef> Refs;        // checked in order before a delete
    QString DeleteQuestion;            // empty: no question
    bool DeleteOkCancel = false;       // OK/Cancel box with Cancel preselected instead of Yes/No
    QStringList DeleteDetails;         // "TABLE.FIELD" rows deleted with the row, in this order
    bool UpdateOnEmptyInserts = false; // "&Изменить" on an empty list adds
    QString PickerInsertQuestion;      // asked before a new entry from the picker
    // A new entry from the picker is possible only while this slot's list window exists (-1:
    // always).
    int PickerInsertNeedsSlot = -1;
    std::function<QString(int rows)> CountText; // the caption bar's text, empty: none
    std::function<std::unique_ptr<TEditorForm>(TQuery& udi)> Editor;
    // A new entry is written in the transaction open on the connection, when there is one (an
    // editor's, when the list is used from inside an editor), and kept or undone with it; without
    // one, in a transaction of its own, stored when its editor stores. Otherwise a new entry's
    // editor stores it at its OK whatever its caller does next.
    bool InsertJoinsCaller = false;
    // The hints of the list's add, change and delete buttons.
    QString InsertHint = QStringLiteral("Добавить");
    QString UpdateHint = QStringLiteral("Изменить");
    QString DeleteHint = QStringLiteral("Удалить");
    // The picker's new-entry button: its text and its hint; without a text it shows the add icon
    // (its hint as the text where the icon theme has none).
    QString PickerNewText = QStringLiteral("Новый...");
    QString PickerNewHint;
};

// --- the list statement, as a plain function ----------------------------------------------------

struct TDictState
{
    QString SearchText;
    int Mode = 0;
    std::vector<double> ParentKeys; // per parent filter; 0 none
    std::vector<bool> ParentOn;
    QString Sort; // empty: the description's default
    QString Direction;
    QStringList ExtraConditions; // set by windows with state of their own (the categories tree)
    QVariantMap ExtraParams;
};
struct TDictSql
{
    QString Text;
    QVariantMap Params;
};
TDictSql BuildDictSql(const TDictDef& def, const TDictState& state);
// The text with LIKE's wildcards and the escape character escaped, for "like :P escape '\'".
QString EscapeLike(const QString& text);
// A typed search text as it is searched: trimmed, without the characters no name holds (NUL and
// the other control characters, the Unicode noncharacters such as U+FFFF, halves of a surrogate
// pair), which the engines would refuse or read otherwise.
QString SearchText(const QString& typed);

// --- the picker's answer -------------------------------------------------------------------------

struct TDictPick
{
    double Key = 0;
    QString Name;
    QVariantMap Row; // every field of the chosen row, by upper-case name
};

// --- the shared body of list windows and pickers
// --------------------------------------------------

class TDictPanel : public QWidget
{
    Q_OBJECT
public:
    TDictPanel(TDictDef def, bool picker, QWidget* parent = nullptr);
    ~TDictPanel() override;

    const TDictDef& Def() const { return FDef; }
    TDictDef& Def() { return FDef; }
    TDictState& State() { return FState; }
    bool IsPicker() const { return FPicker; }

    TQuery& List() { return *FList; }
    TQuery& Udi() { return *FUdi; }
    bool IsEmpty();
    double CurrentKey();
    TDictPick CurrentPick();

    // Rebuilds the statement from the state, reopens and stays on the current key.
    void Refresh();
    void SetSearchText(const QString& text);
    void SetMode(int mode);
    void SetSort(const QString& field);
    void SetParent(int index, double key, const QString& name);

    // The commands; each true when it changed the table.
    bool InsertRecord();
    bool UpdateRecord();
    bool DeleteRecord();
    // The picker's new entry ("Новый...", Ins).
    bool PickerInsert();
    // Shows or hides "Добавить", "Изменить" and "Удалить" (a picker starts without them).
    void SetEditCommands(bool on);

    // Hooks for windows with more state (the categories tree): replace a command, or add work to
    // the insert and delete inside their transaction.
    std::function<bool()> InsertOverride;
    std::function<bool()> UpdateOverride;
    std::function<bool()> DeleteOverride;
    std::function<void()> DoubleClickOverride;
    std::function<void()> BeforeRefresh;
    // A picker accepts the current row only when this allows it (when set).
    std::function<bool()> AcceptCheck;

    QLineEdit* SearchE = nullptr;
    QComboBox* ModeCB = nullptr;
    std::vector<QCheckBox*> ParentCB;
    std::vector<QLabel*> ParentL;
    std::vector<QPushButton*> ParentBtn;
    QLabel* CountL = nullptr;
    QTableView* Grid = nullptr;
    QPushButton* InsBtn = nullptr;
    QPushButton* UpdBtn = nullptr;
    QPushButton* DelBtn = nullptr;
    QPushButton* RefreshBtn = nullptr;
    QMenu* PopupMenu = nullptr;

Q_SIGNALS:
    void Chosen(); // a picker's row was clicked
    void Refreshed();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void BuildWidgets();
    void ApplyColumns();
    void ShowCount();
    bool ConfirmDelete();

    TDictDef FDef;
    bool FPicker;
    TDictState FState;
    std::unique_ptr<TQuery> FList;
    std::unique_ptr<TQuery> FUdi;
    TQueryModel* FModel = nullptr;
    QAction* FEditAction = nullptr;
    QAction* FDeleteAction = nullptr;
    bool FRefreshing = false;
};

// The MDI list window of a dictionary.
class TDictForm : public QWidget
{
    Q_OBJECT
public:
    explicit TDictForm(TDictDef def, QWidget* parent = nullptr);
    TDictPanel* Panel;

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool FShown = false;
};

// The modal picker of a dictionary. Accepted only on a row.
class TDictSelForm : public QDialog
{
    Q_OBJECT
public:
    explicit TDictSelForm(TDictDef def, QWidget* parent = nullptr);
    TDictPanel* Panel;
    QPushButton* NewBtn;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;
    QString StartText;
    void TryAccept();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void UpdateOk();
};

// Shows the dictionary's picker with the start text in its search box. On OK the pick is filled
// from the chosen row and true returned; a cancelled picker leaves the pick as it was.
bool PickFromDict(const TDictDef& def, const QString& startText, TDictPick& pick);

// --- the editor ----------------------------------------------------------------------------------

struct TDictEditField
{
    enum class TKind {
        Text,   // a line edit on a text column
        Number, // a line edit on a number column; empty is NULL
        Key,    // the record's key, shown disabled
        Choice, // a list of fixed texts stored as they stand
        Lookup, // a name shown beside a button that runs a picker
    };
    TDictEditField(QString caption, QString field, TKind kind = TKind::Text, int maxLength = 0,
                   QStringList items = {})
        : Caption(std::move(caption)), Field(std::move(field)), Kind(kind), MaxLength(maxLength),
          Items(std::move(items))
    {}
    QString Caption;
    QString Field;
    TKind Kind = TKind::Text;
    int MaxLength = 0;
    QStringList Items;  // Choice
    QString ObjectName; // the widget's name; default "<Field>E"
    QString Suffix;     // a word shown after the field (its unit), when not empty
    // Lookup: the name shown for the stored key, and the picker (it sets the fields itself
    // through the editor and returns true when something was chosen).
    std::function<QString(const QVariant& key)> NameOf;
    std::function<bool(class TDictEditor& editor)> Pick;
};

// How OK decides.
enum class TDictOkFlow {
    Store,          // checks, then store
    StoreIfChanged, // nothing changed: close without storing; otherwise checks, then store
    AskIfChanged, // "Сохранить изменения?" when changed (Yes store, No discard, Cancel stay);
                  // nothing changed: close without storing
};

class TDictEditor;
struct TDictEditorDef
{
    QString FormName;
    QString Caption;
    std::vector<TDictEditField> Fields;
    QStringList Required; // fields that must not be empty
    QString RequiredMessage;
    TDictOkFlow Flow = TDictOkFlow::Store;
    // Closing otherwise than by OK after an edit asks "Сохранить изменения?"; Yes stores (through
    // the same checks), No discards. Without it Cancel asks "Выйти без сохранения изменений?".
    bool CloseAsksSave = false;
    // After the required fields: 1 store, 2 discard, 0 stay open.
    std::function<int(TDictEditor& editor)> Check;
    std::function<void(TQuery& udi)> InitNew; // defaults of a new record
    QString FocusField;
};

class TDictEditor : public TEditorForm
{
    Q_OBJECT
public:
    TDictEditor(TDictEditorDef def, TQuery& udi, QWidget* parent = nullptr);

    TQuery& Udi() { return FUdi; }
    const TDictEditorDef& Def() const { return FDef; }
    QWidget* Widget(const QString& field) const;
    // The trimmed text of a field's widget.
    QString Text(const QString& field) const;
    // The record's value as it was when the editor was shown.
    QVariant Original(const QString& field) const { return FOriginal.value(field.toUpper()); }
    QVariant Value(const QString& field);
    // Sets a field (a picker's choice) and marks the record changed.
    void SetValue(const QString& field, const QVariant& value);
    void ShowLookup(const QString& field, const QString& name);
    bool TextChanged(const QString& field) const;

    QPushButton* OKBtn;
    QPushButton* CancelBtn;
    void OkClick();
    void CancelClick();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    bool RequiredFilled();
    int Finish(); // the required fields and the check, after the decision to store
    TDictEditorDef FDef;
    TQuery& FUdi;
    std::map<QString, QWidget*> FWidgets;
    QVariantMap FOriginal;
    bool FDone = false;
    bool FLoaded = false;
};

// Editor factory of a description.
inline std::function<std::unique_ptr<TEditorForm>(TQuery&)> DictEditorOf(TDictEditorDef def)
{
    return [def](TQuery& udi) { return std::unique_ptr<TEditorForm>(new TDictEditor(def, udi)); };
}

// A number typed into a code field: the value, or NULL for an empty or unparsable text.
QVariant NumberOrNull(const QString& text);
