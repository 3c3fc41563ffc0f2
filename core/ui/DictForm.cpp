/*
 * Drives a list of records from a description (TDictDef): the same panel serves a list window and
 * a modal picker, and a second description builds the record editor. Search box, mode, parent
 * filters and title clicks write into one state, FState; Refresh turns it into a statement with
 * BuildDictSql, reopens the list query and signals Refreshed. Inserts and updates go through a
 * separate one-row query that the editor fills, so the list query is not edited directly. The
 * editor closes itself with a result code, where 0 means stay open.
 */
#include "core/ui/DictForm.h"
#include "core/ui/RequiredFields.h"

#include "core/db/Database.h"
#include "core/db/Query.h"
#include "core/db/QueryModel.h"
#include "core/db/SharedQueries.h"
#include "core/lib/BaseLib.h"
#include "core/shell/FormsRegistry.h"
#include "core/ui/BaseLibWindows.h"
#include "core/ui/DialogButtons.h"
#include "core/ui/Dialogs.h"
#include "core/ui/FieldBinder.h"
#include "core/ui/ModalRunner.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <exception>
#include <optional>

// --- the list statement --------------------------------------------------------------------------

QString SearchText(const QString& typed)
{
    // Walks the text by code point, not by UTF-16 unit, so a character outside the basic plane is
    // judged whole. Dropped characters are not replaced: "ab", a tab and "cd" come out as "abcd".
    // Trimming comes last, so spaces bared by a dropped character at either end go too.
    QString out;
    out.reserve(typed.size());
    for (qsizetype i = 0; i < typed.size(); ++i) {
        char32_t c = typed[i].unicode();
        qsizetype units = 1;
        // A valid pair is joined into one code point of 0x10000 or more, so a surrogate value
        // still left in c further down is a half without its partner.
        if (typed[i].isHighSurrogate() && i + 1 < typed.size() && typed[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(typed[i], typed[i + 1]);
            units = 2;
        }
        const bool control = c < 0x20 || (c >= 0x7F && c < 0xA0);
        // The mask catches the last two code points of each plane: for 0x1FFFE and 0x1FFFF alike,
        // c & 0xFFFE gives 0xFFFE.
        const bool nonCharacter = (c & 0xFFFE) == 0xFFFE || (c >= 0xFDD0 && c <= 0xFDEF);
        const bool halfPair = QChar::isSurrogate(c);
        if (!control && !nonCharacter && !halfPair)
            out += typed.mid(i, units);
        // The loop's own ++i steps over one unit, so a pair needs one more: a pair at 0 and 1 sets
        // i to 1 here, and the next round starts at 2.
        i += units - 1;
    }
    return out.trimmed();
}

// Puts a backslash before the two LIKE wildcards and before the backslash itself, so that typed
// text matches literally: "50%_a" becomes "50\%\_a". The result is right only in a condition that
// says escape '\', as BuildDictSql writes it.
QString EscapeLike(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == u'\\' || c == u'%' || c == u'_')
            out += u'\\';
        out += c;
    }
    return out;
}

namespace {

// A command run from a button, key or menu: a failure is told, never thrown into the event loop.
template <typename F> auto Guarded(F command)
{
    // The command is captured by value because the returned lambda is stored in a connection and
    // runs long after the function that built it has returned. A database error is shown from its
    // Message, other standard exceptions from what().
    return [command] {
        try {
            command();
        } catch (const EDatabaseError& e) {
            ShowError(e.Message);
        } catch (const std::exception& e) {
            ShowError(QString::fromUtf8(e.what()));
        }
    };
}

// Tells whether a field may be named in "order by": the default sort or a described column, letter
// case ignored. The default sort is tested apart because it need not be among the shown columns.
bool IsDictField(const TDictDef& def, const QString& field)
{
    if (field.compare(def.DefaultSort, Qt::CaseInsensitive) == 0)
        return true;
    for (const TDictColumn& c : def.Columns)
        if (c.Field.compare(field, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace

// Collects conditions in a fixed order (description, search, parents, caller's extras), joins them
// with "and", then adds the sort. Values travel as parameters; field names go into the text and so
// must come from the description. Since "where" is appended to Select, that text must not already
// end in a where or order by clause of its own.
TDictSql BuildDictSql(const TDictDef& def, const TDictState& state)
{
    TDictSql sql;
    QStringList conditions = def.Conditions;
    // A mode out of range, such as -1 from a combo box with no current item, gives no search
    // condition instead of a read past the list.
    if (!def.Modes.empty() && state.Mode >= 0 && state.Mode < int(def.Modes.size())) {
        const TDictSearchMode& mode = def.Modes[size_t(state.Mode)];
        const QString text = state.SearchText.trimmed();
        // With EmptySearchFilters an empty box still adds a condition, like '%'. That is not the
        // same as no condition: rows whose field is null do not match it and leave the list.
        const bool any = !text.isEmpty() || def.EmptySearchFilters;
        switch (mode.Kind) {
        case TSearchKind::Prefix:
        case TSearchKind::Contains:
            if (any) {
                conditions
                    << QStringLiteral("(UPPER(%1) like :SchText escape '\\')").arg(mode.Field);
                // Text is put in upper case to match UPPER(field), then escaped, and the real
                // wildcards are added last so that they stay wildcards. Typing "ab_" gives "AB\_%"
                // for Prefix and "%AB\_%" for Contains.
                sql.Params.insert(
                    QStringLiteral("SchText"),
                    (mode.Kind == TSearchKind::Contains ? QStringLiteral("%") : QString()) +
                        EscapeLike(text.toUpper()) + QStringLiteral("%"));
            }
            break;
        case TSearchKind::Equal:
            if (!text.isEmpty()) {
                conditions << QStringLiteral("(UPPER(%1) = :SchText)").arg(mode.Field);
                sql.Params.insert(QStringLiteral("SchText"), text.toUpper());
            }
            break;
        case TSearchKind::Number: {
            bool ok = false;
            const qlonglong number = text.toLongLong(&ok);
            // Text that is not a whole number, such as "12a" or an empty box, adds no condition,
            // so the list shows unfiltered rather than empty.
            if (ok) {
                conditions << QStringLiteral("(%1 = :SchNo)").arg(mode.Field);
                sql.Params.insert(QStringLiteral("SchNo"), number);
            }
            break;
        }
        case TSearchKind::All:
            break;
        }
    }
    for (size_t i = 0; i < def.Parents.size(); ++i) {
        // State vectors shorter than Parents count as off and zero. A ticked box whose parent has
        // not been picked yet has key 0 and filters nothing.
        const bool on = i < state.ParentOn.size() && state.ParentOn[i];
        const double key = i < state.ParentKeys.size() ? state.ParentKeys[i] : 0;
        if (on && key != 0) {
            const QString param = QStringLiteral("Parent%1").arg(i);
            conditions << QStringLiteral("(%1 = :%2)").arg(def.Parents[i].Field, param);
            sql.Params.insert(param, key);
        }
    }
    conditions << state.ExtraConditions;
    // Extra parameters share one name space with those above, so a caller must not reuse SchText,
    // SchNo or Parent0, Parent1 and so on.
    for (auto it = state.ExtraParams.begin(); it != state.ExtraParams.end(); ++it)
        sql.Params.insert(it.key(), it.value());

    sql.Text = def.Select;
    if (!conditions.isEmpty())
        sql.Text += QStringLiteral("\nwhere ") + conditions.join(QStringLiteral("\n  and "));
    // The sort column comes from the description only.
    QString sort = state.Sort;
    // A column name cannot be passed as a parameter, so an unknown one is replaced by the default.
    // Likewise a direction other than ASC or DESC is left out of the text.
    if (sort.isEmpty() || !IsDictField(def, sort))
        sort = def.DefaultSort;
    if (!sort.isEmpty()) {
        sql.Text += QStringLiteral("\norder by ") + sort;
        const QString dir = state.Direction.toUpper();
        if (dir == QStringLiteral("DESC") || dir == QStringLiteral("ASC"))
            sql.Text += u' ' + dir;
    }
    return sql;
}

// Text that TextToFloat cannot read becomes a null value, not 0, so clearing a number box clears
// the field.
QVariant NumberOrNull(const QString& text)
{
    const std::optional<double> value = TextToFloat(text);
    return value ? QVariant(*value) : QVariant();
}

// --- the panel -----------------------------------------------------------------------------------

TDictPanel::TDictPanel(TDictDef def, bool picker, QWidget* parent)
    : QWidget(parent), FDef(std::move(def)), FPicker(picker),
      FList(std::make_unique<TQuery>(&RequireMainDatabase())),
      FUdi(std::make_unique<TQuery>(&RequireMainDatabase()))
{
    setObjectName(QStringLiteral("DictPanel"));
    // The state must be complete before BuildWidgets: the handlers connected there index ParentOn
    // by parent number, and both parent vectors need one entry for each described parent.
    FState.Sort = FDef.DefaultSort;
    FState.Mode = FDef.DefaultMode;
    FState.ParentKeys.assign(FDef.Parents.size(), 0);
    FState.ParentOn.assign(FDef.Parents.size(), false);
    // Reads one whole row of the table by its key. The editor works on this query, so it can reach
    // fields that the list's Select does not return.
    FUdi->SetSql(
        QStringLiteral("select * from %1 where %2 = :UdiNo").arg(FDef.Table, FDef.KeyField));
    BuildWidgets();
}

TDictPanel::~TDictPanel() = default;

void TDictPanel::BuildWidgets()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);

    auto* bar = new QHBoxLayout;
    const auto button = [this, bar](const char* name, const QString& icon, const QString& hint) {
        auto* b = new QPushButton(QIcon::fromTheme(icon), QString(), this);
        b->setObjectName(QLatin1String(name));
        b->setToolTip(hint);
        // Without focus of their own the buttons leave it where it was, so after a click the
        // keyboard still works in the grid or the search box.
        b->setFocusPolicy(Qt::NoFocus);
        bar->addWidget(b);
        return b;
    };
    InsBtn = button("InsBtn", QStringLiteral("list-add"), FDef.InsertHint);
    UpdBtn = button("UpdBtn", QStringLiteral("document-edit"), FDef.UpdateHint);
    DelBtn = button("DelBtn", QStringLiteral("list-remove"), FDef.DeleteHint);
    RefreshBtn = button("RefreshBtn", QStringLiteral("view-refresh"),
                        QStringLiteral("Обновить список   F10"));
    for (QPushButton* b : {InsBtn, UpdBtn, DelBtn, RefreshBtn})
        if (b->icon().isNull())
            b->setText(b->toolTip());
    // Without search modes SearchE and ModeCB are not created; code that uses them tests the
    // pointers first.
    if (!FDef.Modes.empty()) {
        bar->addSpacing(12);
        SearchE = new QLineEdit(this);
        SearchE->setObjectName(QStringLiteral("SearchE"));
        SearchE->setPlaceholderText(QStringLiteral("Поиск"));
        SearchE->setClearButtonEnabled(true);
        SearchE->setMinimumWidth(160);
        ModeCB = new QComboBox(this);
        ModeCB->setObjectName(QStringLiteral("ModeCB"));
        for (const TDictSearchMode& m : FDef.Modes)
            ModeCB->addItem(m.Caption);
        // The index is set before the signal is connected. Otherwise this line could start a
        // Refresh while the grid and the count label do not exist yet.
        ModeCB->setCurrentIndex(FDef.DefaultMode);
        bar->addWidget(SearchE, 1);
        bar->addWidget(ModeCB);
        connect(SearchE, &QLineEdit::textChanged, this, [this](const QString& text) {
            FState.SearchText = text;
            Refresh();
        });
        connect(ModeCB, &QComboBox::currentIndexChanged, this, [this](int index) {
            FState.Mode = index;
            Refresh();
        });
    } else {
        bar->addStretch(1);
    }
    CountL = new QLabel(this);
    CountL->setObjectName(QStringLiteral("CountL"));
    bar->addWidget(CountL);
    layout->addLayout(bar);

    if (!FDef.Parents.empty()) {
        auto* parents = new QHBoxLayout;
        for (size_t i = 0; i < FDef.Parents.size(); ++i) {
            auto* box = new QCheckBox(FDef.Parents[i].Caption, this);
            box->setObjectName(QStringLiteral("ParentCB%1").arg(i));
            auto* name = new QLabel(this);
            name->setObjectName(QStringLiteral("ParentL%1").arg(i));
            name->setMinimumWidth(90);
            name->setFrameShape(QFrame::StyledPanel);
            auto* pick = new QPushButton(QStringLiteral("..."), this);
            pick->setObjectName(QStringLiteral("ParentBtn%1").arg(i));
            pick->setMaximumWidth(28);
            parents->addWidget(box);
            parents->addWidget(name, 1);
            parents->addWidget(pick);
            ParentCB.push_back(box);
            ParentL.push_back(name);
            ParentBtn.push_back(pick);
            connect(box, &QCheckBox::toggled, this, [this, i](bool on) {
                FState.ParentOn[i] = on;
                Refresh();
            });
            // Pick returns false when nothing was chosen, and then the filter stays as it is. A
            // choice goes through SetParent, which also ticks the box.
            connect(pick, &QPushButton::clicked, this, Guarded([this, i] {
                        TDictPick chosen;
                        if (FDef.Parents[i].Pick && FDef.Parents[i].Pick(chosen))
                            SetParent(int(i), chosen.Key, chosen.Name);
                    }));
        }
        layout->addLayout(parents);
    }

    Grid = new QTableView(this);
    Grid->setObjectName(QStringLiteral("TabG"));
    Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid->setSelectionMode(QAbstractItemView::SingleSelection);
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid->verticalHeader()->setDefaultSectionSize(Grid->fontMetrics().height() + 6);
    Grid->verticalHeader()->hide();
    Grid->horizontalHeader()->setSectionsClickable(true);
    Grid->horizontalHeader()->setMinimumSectionSize(48);
    FModel = new TQueryModel(FList.get(), this);
    for (const TDictColumn& c : FDef.Columns)
        FModel->SetColumnTitle(c.Field, c.Title);
    FModel->AttachView(Grid);
    // A model reset makes the header lose its column set-up, so hiding, order and widths are
    // applied again after each one.
    connect(FModel, &QAbstractItemModel::modelReset, this, &TDictPanel::ApplyColumns);
    layout->addWidget(Grid, 1);

    // The section number is the logical one, equal to the field index of the query, so it stays
    // right although ApplyColumns moves columns about.
    connect(Grid->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
        if (!FDef.TitleSort || !FList->Active())
            return;
        SetSort(FList->FieldName(section));
    });
    connect(Grid, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        if (!index.isValid())
            return;
        // An override wins in both uses of the panel. Without one a double click chooses in a
        // picker and edits in a list window.
        if (DoubleClickOverride)
            Guarded([this] { DoubleClickOverride(); })();
        else if (FPicker)
            Q_EMIT Chosen();
        else
            Guarded([this] { UpdateRecord(); })();
    });
    // In a picker a single click on a row already chooses it. An override for the double click
    // turns this off, since the first click would otherwise close the picker before the second
    // arrived.
    if (FPicker)
        connect(Grid, &QTableView::clicked, this, [this](const QModelIndex& index) {
            if (index.isValid() && !DoubleClickOverride)
                Q_EMIT Chosen();
        });

    PopupMenu = new QMenu(this);
    const auto item = [this](const QString& text, const QKeySequence& key, auto slot) {
        QAction* a = PopupMenu->addAction(text);
        a->setShortcut(key);
        // The shortcut works while the focus is in the panel or a child of it. For that the action
        // must belong to the panel as well, hence the addAction below: the popup menu alone does
        // not have the focus.
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(a);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    item(QStringLiteral("&Добавить"), QKeySequence(Qt::Key_Insert),
         Guarded([this] { FPicker ? PickerInsert() : InsertRecord(); }));
    // In a picker Enter belongs to OK.
    FEditAction =
        item(QStringLiteral("&Изменить"), FPicker ? QKeySequence() : QKeySequence(Qt::Key_Return),
             Guarded([this] { UpdateRecord(); }));
    FDeleteAction = item(QStringLiteral("&Удалить"), QKeySequence(Qt::Key_Delete),
                         Guarded([this] { DeleteRecord(); }));
    item(QStringLiteral("Обновить список"), QKeySequence(Qt::Key_F10), [this] { Refresh(); });
    Grid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Grid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { PopupMenu->popup(Grid->viewport()->mapToGlobal(pos)); });
    connect(InsBtn, &QPushButton::clicked, this,
            Guarded([this] { FPicker ? PickerInsert() : InsertRecord(); }));
    connect(UpdBtn, &QPushButton::clicked, this, Guarded([this] { UpdateRecord(); }));
    connect(DelBtn, &QPushButton::clicked, this, Guarded([this] { DeleteRecord(); }));
    // Refresh catches its own errors, so it needs no Guarded here.
    connect(RefreshBtn, &QPushButton::clicked, this, [this] { Refresh(); });
    // A picker chooses and adds ("Новый..."); changing and deleting belong to the list window.
    SetEditCommands(!FPicker);
}

// Hides the three buttons and disables the edit and delete actions, which UpdateRecord and
// DeleteRecord test. The insert action is left enabled, so a picker can still add through the
// Insert key and the menu.
void TDictPanel::SetEditCommands(bool on)
{
    for (QPushButton* b : {InsBtn, UpdBtn, DelBtn})
        b->setVisible(on);
    FEditAction->setEnabled(on);
    FDeleteAction->setEnabled(on);
}

void TDictPanel::keyPressEvent(QKeyEvent* event)
{
    // Qt tells the keypad Enter from Return, and the edit action's shortcut covers Return alone.
    // In a picker the key is passed on so that it can reach the dialog's default button.
    if (event->key() == Qt::Key_Enter && !FPicker) {
        Guarded([this] { UpdateRecord(); })();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TDictPanel::ApplyColumns()
{
    if (!FList->Active())
        return;
    QHeaderView* header = Grid->horizontalHeader();
    // Only the described columns, in the described order.
    for (int c = 0; c < FModel->columnCount(); ++c)
        Grid->setColumnHidden(c, true);
    int visual = 0;
    for (const TDictColumn& col : FDef.Columns) {
        // A described column that the statement does not return is skipped without using up a
        // position. With query fields A, B, C and a description of C, A, first C moves to place 0,
        // then A to place 1, and B stays hidden.
        const int logical = FList->FindFieldIndex(col.Field);
        if (logical < 0)
            continue;
        Grid->setColumnHidden(logical, false);
        header->moveSection(header->visualIndex(logical), visual++);
        // The name takes what the grid's width leaves; the others fit their contents.
        header->setSectionResizeMode(logical,
                                     col.Field.compare(FDef.NameField, Qt::CaseInsensitive) == 0
                                         ? QHeaderView::Stretch
                                         : QHeaderView::ResizeToContents);
    }
}

bool TDictPanel::IsEmpty()
{
    return !FList->Active() || FList->IsEmpty();
}

// Returns 0 for "no record", and Refresh and the parent filters read 0 the same way, so a real key
// must not be 0.
double TDictPanel::CurrentKey()
{
    if (IsEmpty() || !FList->HasField(FDef.KeyField))
        return 0;
    return FList->FieldByName(FDef.KeyField).AsFloat();
}

TDictPick TDictPanel::CurrentPick()
{
    TDictPick pick;
    if (IsEmpty())
        return pick;
    pick.Key = CurrentKey();
    if (FList->HasField(FDef.NameField))
        pick.Name = FList->FieldByName(FDef.NameField).AsString();
    // Row holds each field of the current record under its name in upper case; a caller must look
    // values up by upper-case names.
    for (int i = 0; i < FList->FieldCount(); ++i)
        pick.Row.insert(FList->FieldName(i).toUpper(), FList->Fields(i).Value());
    return pick;
}

void TDictPanel::Refresh()
{
    // BeforeRefresh may change the search text, mode or a parent filter, and their handlers call
    // Refresh again. The inner call returns here, yet its change is not lost: it is already in
    // FState, and the statement is built after the hook.
    if (FRefreshing)
        return;
    FRefreshing = true;
    try {
        if (BeforeRefresh)
            BeforeRefresh();
        // The key must be read before Close, while the list still has a current record. After
        // reopening, Locate goes back to it; on the first opening the key is 0 and the step is
        // skipped.
        const double key = CurrentKey();
        const TDictSql sql = BuildDictSql(FDef, FState);
        FList->Close();
        FList->ClearParams();
        FList->SetSql(sql.Text);
        for (auto it = sql.Params.begin(); it != sql.Params.end(); ++it)
            FList->SetParam(it.key(), it.value());
        FList->Open();
        if (key != 0)
            FList->Locate(FDef.KeyField, key);
    } catch (const std::exception& e) {
        // The flag must be cleared on this path too, or later refreshes would all return at once.
        // Neither the count nor the Refreshed signal follows a failure.
        FRefreshing = false;
        ShowError(QString::fromUtf8(e.what()));
        return;
    }
    FRefreshing = false;
    ShowCount();
    Q_EMIT Refreshed();
}

void TDictPanel::ShowCount()
{
    if (FDef.CountText)
        CountL->setText(FDef.CountText(FList->Active() ? FList->RecordCount() : 0));
}

// The line edit signals textChanged only for a different text, so setting the text it already
// shows does not refresh. A caller that needs the list loaded must then call Refresh itself.
void TDictPanel::SetSearchText(const QString& text)
{
    if (SearchE)
        SearchE->setText(text); // refreshes
    else {
        FState.SearchText = text;
        Refresh();
    }
}

void TDictPanel::SetMode(int mode)
{
    if (ModeCB && ModeCB->currentIndex() != mode)
        ModeCB->setCurrentIndex(mode); // refreshes
}

void TDictPanel::SetSort(const QString& field)
{
    if (!IsDictField(FDef, field))
        return;
    // With ToggleDirection a repeated click on the same column carries its direction on, while
    // another column starts from an empty one. The local clause is thrown away: only Direction is
    // kept, and BuildDictSql appends it to the column.
    if (FDef.ToggleDirection) {
        if (field.compare(FState.Sort, Qt::CaseInsensitive) != 0)
            FState.Direction.clear();
        FState.Sort = field;
        QString clause = field;
        ToggleSortOrder(clause, FState.Direction);
    } else {
        FState.Sort = field;
        FState.Direction.clear();
    }
    Refresh();
}

void TDictPanel::SetParent(int index, double key, const QString& name)
{
    if (index < 0 || index >= int(FDef.Parents.size()))
        return;
    // The key is stored first because ticking the box runs its handler at once, and that refresh
    // already reads the key. If the box is ticked already no signal comes, so the list is
    // refreshed directly.
    FState.ParentKeys[size_t(index)] = key;
    ParentL[size_t(index)]->setText(name);
    if (!ParentCB[size_t(index)]->isChecked())
        ParentCB[size_t(index)]->setChecked(true); // refreshes
    else
        Refresh();
}

bool TDictPanel::InsertRecord()
{
    if (InsertOverride)
        return InsertOverride();
    // Unlike UpdateRecord and DeleteRecord this does not test whether editing is enabled, as
    // PickerInsert relies on it. No editor means nothing is inserted.
    if (!FDef.Editor)
        return false;
    TQuery& udi = *FUdi;
    const auto editor = FDef.Editor;
    TDatabase& db = RequireMainDatabase();
    std::optional<TTransactionScope> joined;
    // With InsertJoinsCaller the transaction scope is opened here, around the whole form, and
    // InsertViaForm gets no database. The commit is then made below, and only when the form stored
    // the record.
    if (FDef.InsertJoinsCaller)
        joined.emplace(&db);
    const bool stored = InsertViaForm(
        udi, FList.get(), FDef.Sequence, FDef.KeyField, [editor, &udi] { return editor(udi); },
        joined ? nullptr : &db);
    if (joined && stored)
        joined->Commit();
    ShowCount();
    return stored;
}

bool TDictPanel::UpdateRecord()
{
    // Enter and the double click call this directly, past the action, so the action's state is
    // tested here. The override comes before the check for an empty list and must cope with that
    // case itself.
    if (!FEditAction->isEnabled())
        return false;
    if (UpdateOverride)
        return UpdateOverride();
    if (IsEmpty()) {
        if (FDef.UpdateOnEmptyInserts && !FPicker)
            return InsertRecord();
        return false;
    }
    if (!FDef.Editor)
        return false;
    TQuery& udi = *FUdi;
    const auto editor = FDef.Editor;
    return UpdateViaFormKey(
        udi, FList.get(), &RequireMainDatabase(), FDef.KeyField,
        [editor, &udi] { return editor(udi); }, CurrentKey());
}

bool TDictPanel::ConfirmDelete()
{
    // An empty question means delete without asking. In the OK and Cancel form Cancel is the
    // default button, so a stray Enter does not delete.
    if (FDef.DeleteQuestion.isEmpty())
        return true;
    if (FDef.DeleteOkCancel)
        return Dialogs().Question(FDef.DeleteQuestion, QMessageBox::Ok | QMessageBox::Cancel,
                                  QMessageBox::Cancel) == QMessageBox::Ok;
    return AskYesNo(FDef.DeleteQuestion);
}

bool TDictPanel::DeleteRecord()
{
    if (!FDeleteAction->isEnabled())
        return false;
    if (DeleteOverride)
        return DeleteOverride();
    if (IsEmpty())
        return false;
    // The key is kept for all the steps below. References are checked before the question, so the
    // user is not asked to confirm a deletion that is then refused.
    const double key = CurrentKey();
    TQuery check(&RequireMainDatabase());
    for (const TDictRef& ref : FDef.Refs)
        if (!CheckNoRefsOr(check, ref.Table, {ref.Field}, ref.Message, {key}))
            return false;
    if (!ConfirmDelete())
        return false;
    TDatabase& db = RequireMainDatabase();
    try {
        // Details and record go in one transaction, details first because they refer to the
        // record. Each entry is "TABLE.FIELD": "LINES.DOC_NO" clears the rows of LINES whose
        // DOC_NO is the key.
        TTransactionScope scope(&db);
        for (const QString& detail : FDef.DeleteDetails) {
            const QStringList parts = detail.split(u'.');
            CascadeDelete(check, {parts.value(0)}, {parts.value(1)}, key, &db);
        }
        DeleteByKey(*FUdi, FList.get(), FDef.KeyField, key, &db);
        scope.Commit();
    } catch (const EDatabaseError& e) {
        ShowError(e.Message);
        // The list is read again after a failure, so that it shows what the database holds and not
        // a half-done deletion.
        ReopenQuery(FList.get());
        return false;
    }
    ShowCount();
    return true;
}

bool TDictPanel::PickerInsert()
{
    // A negative slot means that no window is needed. Otherwise the window must be open before a
    // record can be added, and this is tested before the question is asked.
    if (FDef.PickerInsertNeedsSlot >= 0 && !FormsRegistry().Window(FDef.PickerInsertNeedsSlot)) {
        ShowMessage(QStringLiteral("Новая запись вводится при открытом окне \"%1\".")
                        .arg(FormsRegistry().Title(FDef.PickerInsertNeedsSlot)));
        return false;
    }
    if (!FDef.PickerInsertQuestion.isEmpty() && !AskYesNo(FDef.PickerInsertQuestion))
        return false;
    return InsertRecord();
}

// --- list window ---------------------------------------------------------------------------------

TDictForm::TDictForm(TDictDef def, QWidget* parent) : QWidget(parent)
{
    // The names are read from def before it is moved into the panel.
    setObjectName(def.FormName);
    setWindowTitle(def.Caption);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    Panel = new TDictPanel(std::move(def), false, this);
    layout->addWidget(Panel);
    resize(640, 420);
}

void TDictForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    ApplyGridFontStyle(this);
    // The list is loaded at the first show, not in the constructor, so the owner can set the
    // panel's hooks and state in between. Later shows keep the rows and the current record.
    if (!FShown) {
        FShown = true;
        Panel->Refresh();
        Panel->Grid->setFocus();
    }
}

// --- picker --------------------------------------------------------------------------------------

TDictSelForm::TDictSelForm(TDictDef def, QWidget* parent) : QDialog(parent)
{
    setObjectName(def.PickerName);
    setWindowTitle(def.PickerCaption);
    auto* layout = new QVBoxLayout(this);
    Panel = new TDictPanel(std::move(def), true, this);
    layout->addWidget(Panel, 1);
    auto* row = new QHBoxLayout;
    // def has been moved from by now, so the texts are read from the panel's own copy.
    const TDictDef& d = Panel->Def();
    NewBtn = new QPushButton(d.PickerNewText, this);
    NewBtn->setObjectName(QStringLiteral("NewBtn"));
    NewBtn->setToolTip(d.PickerNewHint);
    if (d.PickerNewText.isEmpty()) {
        NewBtn->setIcon(QIcon::fromTheme(QStringLiteral("list-add")));
        if (NewBtn->icon().isNull())
            NewBtn->setText(d.PickerNewHint);
    }
    row->addWidget(NewBtn);
    layout->addLayout(row);
    const TOkCancelButtons buttons = AddOkCancelRow(this, row, QStringLiteral("&OK"));
    OKBtn = buttons.Ok;
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    CancelBtn = buttons.Cancel;
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    connect(NewBtn, &QPushButton::clicked, this, Guarded([this] { Panel->PickerInsert(); }));
    connect(OKBtn, &QPushButton::clicked, this, &TDictSelForm::TryAccept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    // A click in the grid takes the same path as the OK button, so AcceptCheck cannot be bypassed.
    connect(Panel, &TDictPanel::Chosen, this, &TDictSelForm::TryAccept);
    connect(Panel, &TDictPanel::Refreshed, this, &TDictSelForm::UpdateOk);
    resize(560, 460);
}

void TDictSelForm::TryAccept()
{
    // A choice can also come from the grid, so an empty list is tested here and not left to the
    // disabled button.
    if (Panel->IsEmpty())
        return;
    if (Panel->AcceptCheck && !Panel->AcceptCheck())
        return;
    accept();
}

void TDictSelForm::UpdateOk()
{
    OKBtn->setEnabled(!Panel->IsEmpty());
}

void TDictSelForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    ApplyGridFontStyle(this);
    if (Panel->SearchE) {
        Panel->SearchE->setFocus();
        // Setting a different text refreshes by itself, so the return avoids a second query. With
        // an equal or empty StartText no signal would come, and the Refresh at the end loads the
        // list.
        if (!StartText.isEmpty() && Panel->SearchE->text() != StartText) {
            Panel->SetSearchText(StartText);
            return;
        }
    }
    Panel->Refresh();
}

// Runs the picker modally on a copy of the description. pick is written only when the result is
// true, so a caller's value survives a cancelled choice.
bool PickFromDict(const TDictDef& def, const QString& startText, TDictPick& pick)
{
    TDictSelForm form(def);
    form.StartText = startText;
    if (ShowModal(&form) != QDialog::Accepted || form.Panel->IsEmpty())
        return false;
    pick = form.Panel->CurrentPick();
    return true;
}

// --- editor --------------------------------------------------------------------------------------

TDictEditor::TDictEditor(TDictEditorDef def, TQuery& udi, QWidget* parent)
    : TEditorForm(parent), FDef(std::move(def)), FUdi(udi)
{
    setObjectName(FDef.FormName);
    setWindowTitle(FDef.Caption);
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    layout->addLayout(form);
    for (const TDictEditField& f : FDef.Fields) {
        // The default object name is the field name plus "E": field CODE gives "CODEE".
        const QString name = f.ObjectName.isEmpty() ? f.Field + QStringLiteral("E") : f.ObjectName;
        QWidget* widget = nullptr;
        switch (f.Kind) {
        case TDictEditField::TKind::Text: {
            auto* edit = new QLineEdit(this);
            if (f.MaxLength > 0)
                edit->setMaxLength(f.MaxLength);
            Binder().Bind(edit, &FUdi, f.Field);
            widget = edit;
            break;
        }
        case TDictEditField::TKind::Number: {
            auto* edit = new QLineEdit(this);
            edit->setMaxLength(15);
            const QString field = f.Field;
            // textEdited comes from typing and not from setText, so filling the box in showEvent
            // does not mark the record as changed. Number boxes are not bound; each keystroke
            // writes the field directly.
            connect(edit, &QLineEdit::textEdited, this,
                    [this, field](const QString& text) { SetValue(field, NumberOrNull(text)); });
            widget = edit;
            break;
        }
        case TDictEditField::TKind::Key: {
            auto* edit = new QLineEdit(this);
            edit->setEnabled(false);
            widget = edit;
            break;
        }
        case TDictEditField::TKind::Choice: {
            auto* combo = new QComboBox(this);
            combo->addItems(f.Items);
            Binder().Bind(combo, &FUdi, f.Field, true);
            widget = combo;
            break;
        }
        case TDictEditField::TKind::Lookup: {
            auto* box = new QWidget(this);
            auto* row = new QHBoxLayout(box);
            row->setContentsMargins(0, 0, 0, 0);
            auto* shown = new QLineEdit(box);
            shown->setReadOnly(true);
            shown->setObjectName(name);
            auto* pick = new QPushButton(QStringLiteral("..."), box);
            pick->setObjectName(name + QStringLiteral("Btn"));
            pick->setMaximumWidth(28);
            row->addWidget(shown, 1);
            row->addWidget(pick);
            const auto picker = f.Pick;
            connect(pick, &QPushButton::clicked, this, Guarded([this, picker] {
                        if (picker)
                            picker(*this);
                    }));
            // The map gets the inner line edit, not the box around it, so that Text, ShowLookup
            // and the focus calls work as for other fields. The continue below belongs to the
            // field loop and skips the common row code.
            FWidgets[f.Field.toUpper()] = shown;
            form->addRow(f.Caption, box);
            continue;
        }
        }
        widget->setObjectName(name);
        FWidgets[f.Field.toUpper()] = widget;
        if (f.Suffix.isEmpty()) {
            form->addRow(f.Caption, widget);
            continue;
        }
        auto* row = new QHBoxLayout;
        row->addWidget(widget, 1);
        auto* unit = new QLabel(f.Suffix, this);
        unit->setObjectName(name + QStringLiteral("UnitL"));
        row->addWidget(unit);
        form->addRow(f.Caption, row);
    }
    // Captions can be underlined only once the rows that hold them exist, hence after the loop.
    for (const QString& field : FDef.Required)
        UnderlineCaptions({Widget(field)});
    const TOkCancelButtons buttons = AddOkCancelRow(this, layout, QStringLiteral("&OK"));
    OKBtn = buttons.Ok;
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    CancelBtn = buttons.Cancel;
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    connect(OKBtn, &QPushButton::clicked, this, &TDictEditor::OkClick);
    connect(CancelBtn, &QPushButton::clicked, this, &TDictEditor::CancelClick);
    setMinimumWidth(420);
}

QWidget* TDictEditor::Widget(const QString& field) const
{
    const auto it = FWidgets.find(field.toUpper());
    return it == FWidgets.end() ? nullptr : it->second;
}

QString TDictEditor::Text(const QString& field) const
{
    QWidget* w = Widget(field);
    if (auto* edit = qobject_cast<QLineEdit*>(w))
        return edit->text().trimmed();
    if (auto* combo = qobject_cast<QComboBox*>(w))
        return combo->currentText().trimmed();
    return QString();
}

QVariant TDictEditor::Value(const QString& field)
{
    return FUdi.FieldByName(field).Value();
}

// Writes to the record at once and marks the form changed, even if the value is the same as
// before.
void TDictEditor::SetValue(const QString& field, const QVariant& value)
{
    FUdi.FieldByName(field).SetValue(value);
    SetChanged(true);
}

void TDictEditor::ShowLookup(const QString& field, const QString& name)
{
    if (auto* edit = qobject_cast<QLineEdit*>(Widget(field)))
        edit->setText(name);
}

bool TDictEditor::TextChanged(const QString& field) const
{
    // Compares what is shown with the first value as it would be shown, both trimmed, so a
    // trailing space alone is not a change.
    return Text(field) != TQueryModel::DisplayText(Original(field)).trimmed();
}

void TDictEditor::showEvent(QShowEvent* event)
{
    if (!FLoaded) {
        FLoaded = true;
        FDone = false;
        // Starting values for a new record must be set before the originals are copied: then they
        // count as original and TextChanged reports only what differs from them.
        if (Tag == 1 && FDef.InitNew)
            FDef.InitNew(FUdi);
        for (int i = 0; i < FUdi.FieldCount(); ++i)
            FOriginal.insert(FUdi.FieldName(i).toUpper(), FUdi.Fields(i).Value());
        for (const TDictEditField& f : FDef.Fields) {
            const QVariant v =
                FUdi.HasField(f.Field) ? FUdi.FieldByName(f.Field).Value() : QVariant();
            auto* edit = qobject_cast<QLineEdit*>(Widget(f.Field));
            if (!edit)
                continue;
            // Text and choice fields belong to the binder; the unbound kinds are filled here. A
            // lookup field holds a key, so NameOf turns it into the name to show, and a null key
            // shows as empty.
            if (f.Kind == TDictEditField::TKind::Number || f.Kind == TDictEditField::TKind::Key)
                edit->setText(TQueryModel::DisplayText(v));
            else if (f.Kind == TDictEditField::TKind::Lookup)
                edit->setText(f.NameOf && !v.isNull() ? f.NameOf(v) : QString());
        }
    }
    TEditorForm::showEvent(event);
    if (QWidget* focus = Widget(FDef.FocusField))
        focus->setFocus();
}

bool TDictEditor::RequiredFilled()
{
    for (const QString& field : FDef.Required) {
        // Tests the text on the form, which Text has trimmed, so spaces alone count as empty. It
        // stops at the first empty field and puts the focus there.
        if (Text(field).isEmpty()) {
            ShowWarning(FDef.RequiredMessage);
            if (QWidget* w = Widget(field))
                w->setFocus();
            return false;
        }
    }
    return true;
}

// Gives the result to close with: 0 keeps the form open, 1 accepts, and a Check may return its own
// code.
int TDictEditor::Finish()
{
    if (!RequiredFilled())
        return 0;
    return FDef.Check ? FDef.Check(*this) : 1;
}

void TDictEditor::OkClick()
{
    // Bound widgets are stored first, because the width test and Check look at the record after it
    // has taken the typed text.
    Binder().Store();
    if (!Binder().CheckTextWidths())
        return;
    int result = 1;
    switch (FDef.Flow) {
    case TDictOkFlow::Store:
        result = Finish();
        break;
    case TDictOkFlow::StoreIfChanged:
        // Here required fields are tested even if nothing was changed; in AskIfChanged they are
        // tested only after the answer is 1, so leaving without storing is not held up by an empty
        // field.
        if (!RequiredFilled())
            return;
        result = OkModalResult(Changed(), false);
        if (result == 1 && FDef.Check)
            result = FDef.Check(*this);
        break;
    case TDictOkFlow::AskIfChanged:
        result = OkModalResult(Changed(), true);
        if (result == 1)
            result = Finish();
        break;
    }
    if (result == 0)
        return;
    FDone = true;
    done(result);
}

void TDictEditor::CancelClick()
{
    int result;
    if (FDef.CloseAsksSave) {
        // Result 2 closes without storing. If the user answers Yes, the outcome is that of Finish,
        // so an empty required field returns 0 and the form stays open.
        result = 2;
        if (Changed() && Dialogs().Question(QStringLiteral("Сохранить изменения?"),
                                            QMessageBox::Yes | QMessageBox::No,
                                            QMessageBox::No) == QMessageBox::Yes) {
            Binder().Store();
            result = Finish();
        }
    } else {
        result = CancelModalResult(Changed());
    }
    if (result == 0)
        return;
    // Set before done(), so that a reject or close event arriving while the dialog closes goes
    // straight to QDialog and does not ask again.
    FDone = true;
    done(result);
}

// Esc arrives here. Until a result is settled it is treated as the Cancel button, with the same
// questions.
void TDictEditor::reject()
{
    if (FDone) {
        QDialog::reject();
        return;
    }
    CancelClick();
}

void TDictEditor::closeEvent(QCloseEvent* event)
{
    if (FDone) {
        QDialog::closeEvent(event);
        return;
    }
    // The event is refused first, as the user may decide to stay; if not, CancelClick closes the
    // form through done().
    event->ignore();
    CancelClick();
}
