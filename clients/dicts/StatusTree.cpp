// The client categories tree: one level shown at a time, walked down into a category and back up
// through the ".." row; the list window and the picker share it.
#include "clients/dicts/StatusTree.h"

#include "clients/dicts/DictHelpers.h"
#include "clients/dicts/Dictionaries.h"

#include "core/db/Database.h"
#include "core/db/Query.h"
#include "core/db/SharedQueries.h"
#include "core/lib/BaseLib.h"
#include "core/ui/Dialogs.h"
#include "core/ui/ModalRunner.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSet>
#include <QVBoxLayout>

#include <functional>
#include <tuple>

namespace {
using K = TDictEditField::TKind;
// The same -1 is tested on two columns: Walk finds the ".." row by its parent, STS_STS_NO, while
// the other commands find it by its key, STS_NO.
constexpr double UpRow = -1; // the ".." row
} // namespace

// Describes the table and the captions for both windows. The editor is not set here: TStatusTree
// puts it into the panel's copy of the definition, because a new row's parent depends on the shown
// level.
TDictDef ClientCategoriesDef()
{
    TDictDef d;
    d.FormName = QStringLiteral("StatsForm");
    d.Caption = QStringLiteral("Категории клиентов");
    d.PickerName = QStringLiteral("StsSelForm");
    d.PickerCaption = QStringLiteral("Категории клиентов");
    d.Slot = 58;
    d.Table = QStringLiteral("STATUS");
    d.KeyField = QStringLiteral("STS_NO");
    d.NameField = QStringLiteral("STS_TEXT");
    d.Sequence = QStringLiteral("STS_NO_SEQ");
    // "+": a right triangle for a category with sub-categories, an up triangle for "..".
    d.Select = QStringLiteral(
        "select S.*, case when S.STS_NO = -1 then '▲' when S.STS_CHILDS <> 0 then '►' "
        "else ' ' end as PLUS_CALC from STATUS S");
    d.DefaultSort = QStringLiteral("STS_CODE, STS_TEXT");
    d.TitleSort = false;
    d.Columns = {{QStringLiteral("PLUS_CALC"), QStringLiteral("+")},
                 {QStringLiteral("STS_TEXT"), QStringLiteral("Наименование")},
                 {QStringLiteral("STS_CODE"), QStringLiteral("Код")}};
    d.CountText = [](int rows) {
        return QStringLiteral("Категории клиентов - ") + QString::number(rows);
    };
    return d;
}

// Takes over the panel by filling its hooks: refresh, double click, insert, update, delete and
// accept all come back to this object. The lambdas capture this, which works because the panel is
// the QObject parent and so owns the tree.
TStatusTree::TStatusTree(TDictPanel* panel) : QObject(panel), FPanel(panel)
{
    PathL = new QLabel(panel);
    PathL->setObjectName(QStringLiteral("PathL"));
    PathL->setFrameShape(QFrame::StyledPanel);
    // Index 1 puts the path right after the layout's first item. With another kind of layout the
    // label still exists, so ShowPath can use it, but it is not placed.
    if (auto* layout = qobject_cast<QVBoxLayout*>(panel->layout()))
        layout->insertWidget(1, PathL);
    panel->SetEditCommands(true); // the categories picker edits the tree too
    panel->InsBtn->setToolTip(QStringLiteral("Добавить новую категорию"));
    panel->UpdBtn->setToolTip(QStringLiteral("Изменить категорию"));
    panel->DelBtn->setToolTip(QStringLiteral("Удалить категорию"));

    TDictEditorDef e;
    e.FormName = QStringLiteral("StatForm");
    e.Caption = QStringLiteral("Категория клиента");
    TDictEditField parent{QStringLiteral("Вышестоящая:"), QStringLiteral("STS_STS_NO"), K::Lookup};
    parent.NameOf = [](const QVariant& key) {
        return NameByKey(QStringLiteral("STATUS"), QStringLiteral("STS_TEXT"),
                         QStringLiteral("STS_NO"), key);
    };
    e.Fields = {{QStringLiteral("Наименование:"), QStringLiteral("STS_TEXT"), K::Text, 200},
                {QStringLiteral("Код:"), QStringLiteral("STS_CODE"), K::Text, 6},
                {QStringLiteral("ID:"), QStringLiteral("STS_NO"), K::Key},
                parent};
    e.Required = {QStringLiteral("STS_TEXT"), QStringLiteral("STS_CODE")};
    e.RequiredMessage =
        QStringLiteral("Введите подчеркнутые поля. Для отказа от ввода нажмите <Отмена>");
    // A new category starts under the level being shown and without sub-categories. Insert raises
    // the counter of that same level, so the two must agree.
    e.InitNew = [this](TQuery& udi) {
        udi.FieldByName(QStringLiteral("STS_STS_NO")).SetAsFloat(Level);
        udi.FieldByName(QStringLiteral("STS_CHILDS")).SetAsInteger(0);
    };
    panel->Def().Editor = DictEditorOf(e);

    // Runs before the panel reads its rows and builds the filter from Level. Walk therefore only
    // has to change Level and call Refresh.
    panel->BeforeRefresh = [this] {
        TDictState& st = FPanel->State();
        st.ExtraParams.clear();
        st.ExtraParams.insert(QStringLiteral("Level"), Level);
        // Below the top the filter also lets in the ".." row, whose parent is -1. With Level 12 it
        // shows rows with parent 12 or -1; with Level 0 it shows only rows with parent 0, since
        // there is nothing to go up to.
        st.ExtraConditions = {Level != 0
                                  ? QStringLiteral("((STS_STS_NO = :Level) or (STS_STS_NO = -1))")
                                  : QStringLiteral("(STS_STS_NO = :Level)")};
    };
    panel->DoubleClickOverride = [this] { Walk(); };
    panel->InsertOverride = [this] { return Insert(); };
    panel->UpdateOverride = [this] {
        if (FPanel->IsEmpty() || FPanel->CurrentKey() == UpRow)
            return false;
        TQuery& udi = FPanel->Udi();
        const auto editor = FPanel->Def().Editor;
        return UpdateViaFormKey(
            udi, &FPanel->List(), &RequireMainDatabase(), QStringLiteral("STS_NO"),
            [editor, &udi] { return editor(udi); }, FPanel->CurrentKey());
    };
    panel->DeleteOverride = [this] { return Delete(); };
    // Keeps ".." from being accepted as a choice, because it is a row of the list but not a
    // category.
    panel->AcceptCheck = [this] {
        if (FPanel->CurrentKey() == UpRow) {
            ShowMessage(QStringLiteral("Выберите категорию."));
            return false;
        }
        return true;
    };
    // Moving is offered only in the list window; the picker gets the other edit commands but no
    // cut and paste.
    if (!panel->IsPicker()) {
        panel->PopupMenu->addSeparator();
        for (const auto& [text, key, command] :
             {std::tuple{QStringLiteral("&Вырезать"), QKeySequence(QKeySequence::Cut),
                         &TStatusTree::Cut},
              std::tuple{QStringLiteral("&Вставить"), QKeySequence(QKeySequence::Paste),
                         &TStatusTree::Paste}}) {
            QAction* a = panel->PopupMenu->addAction(text);
            a->setShortcut(key);
            // The shortcut works while the focus is in the panel or its children. It also needs
            // the action added to the panel itself, not just to the menu.
            a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
            panel->addAction(a);
            connect(a, &QAction::triggered, this, [this, command] {
                // MoveClientCategory lets database errors through, and an exception must not leave
                // a Qt slot, so it ends here as a message.
                try {
                    (this->*command)();
                } catch (const EDatabaseError& error) {
                    ShowError(error.Message);
                }
            });
        }
    }
    // The label shows both the walked path and the current row, so it is renewed on a row change
    // and also after a refresh.
    connect(&panel->List(), &TQuery::CurrentChanged, this, [this] { ShowPath(); });
    connect(panel, &TDictPanel::Refreshed, this, [this] { ShowPath(); });
}

// Joins the names walked through with the current row's name. With Path {A, B} and the row C it
// gives " > A > B > C"; with an empty list or a nameless row the end is "..".
QString TStatusTree::PathText()
{
    QString text = QStringLiteral(" > ");
    for (const QString& name : Path)
        text += name + QStringLiteral(" > ");
    const QString current = FPanel->IsEmpty()
                                ? QString()
                                : FPanel->List().FieldByName(QStringLiteral("STS_TEXT")).AsString();
    return text + (current.isEmpty() ? QStringLiteral("..") : current);
}

void TStatusTree::ShowPath()
{
    PathL->setText(PathText());
}

// Goes by the parent of the current row: -1 means up, another value means into the row, even if it
// has no sub-categories yet, which is how a first one can be added. From the top, entering 5 and
// then 12 gives Level 12 and PrevLevel 5; going up gives Level 5, and PrevLevel is looked up as 0.
void TStatusTree::Walk()
{
    if (FPanel->IsEmpty())
        return;
    const TField parent = FPanel->List().FieldByName(QStringLiteral("STS_STS_NO"));
    if (parent.IsNull())
        return;
    double left = 0;
    if (parent.AsFloat() != UpRow) {
        // The old level must be saved before Level changes, and the key and name must be read
        // before Refresh, while the list still stands on the chosen row.
        PrevLevel = Level;
        Level = FPanel->CurrentKey();
        Path << FPanel->List().FieldByName(QStringLiteral("STS_TEXT")).AsString();
    } else {
        left = Level;
        Level = PrevLevel;
        // Only one level above is remembered, so after a step up the next one is read from the
        // table. The top has no row to read, hence the plain 0.
        PrevLevel = Level == 0 ? 0
                               : SelectFloat(QStringLiteral("select STS_STS_NO from STATUS where "
                                                            "STS_NO = :Level"),
                                             {{QStringLiteral("Level"), Level}});
        if (!Path.isEmpty())
            Path.removeLast();
    }
    FPanel->Refresh();
    // Has to follow Refresh, since the category just left is a row of the level above. After a
    // step down left is still 0 and nothing is searched.
    if (left != 0) // back up: on the category just left
        FPanel->List().Locate(QStringLiteral("STS_NO"), left);
}

bool TStatusTree::Insert()
{
    TQuery& udi = FPanel->Udi();
    const auto editor = FPanel->Def().Editor;
    // The editor works in the transaction that stores the row with its parent's counter (opened
    // without the database, its OK does not commit by itself).
    return WriteCountingParent(+1, [&] {
        return InsertViaForm(
            udi, &FPanel->List(), QStringLiteral("STS_NO_SEQ"), QStringLiteral("STS_NO"),
            [editor, &udi] { return editor(udi); }, nullptr);
    });
}

bool TStatusTree::WriteCountingParent(int change, const std::function<bool()>& write)
{
    // The row and its parent's counter are stored together or not at all.
    try {
        TTransactionScope scope(&RequireMainDatabase());
        // A cancelled editor comes back as false and leaves the scope without Commit, so the
        // counter is not touched.
        if (!write())
            return false;
        // The top level is 0 and has no row of its own, so there is no counter to move.
        if (Level != 0)
            ExecSqlText(QStringLiteral("update STATUS set STS_CHILDS = STS_CHILDS + :Change "
                                       "where STS_NO = :Level"),
                        {{QStringLiteral("Change"), change}, {QStringLiteral("Level"), Level}});
        scope.Commit();
    } catch (const EDatabaseError& e) {
        // The scope has already been destroyed when the handler runs, so neither the message nor
        // the refresh happens inside the transaction.
        ShowError(e.Message);
        FPanel->Refresh();
        return false;
    }
    FPanel->Refresh();
    return true;
}

// Refuses in turn the ".." row, a category with sub-categories and one that clients refer to, and
// asks the user only when none of these applies.
bool TStatusTree::Delete()
{
    if (FPanel->IsEmpty() || FPanel->CurrentKey() == UpRow)
        return false;
    TQuery& list = FPanel->List();
    // The stored counter decides here, not a count of the rows. Every write that adds, removes or
    // moves a category has to keep STS_CHILDS in step, or this test answers wrongly.
    if (list.FieldByName(QStringLiteral("STS_CHILDS")).AsInteger() != 0) {
        ShowMessage(QStringLiteral("Категория содержит вложенные подкатегории. Чтобы удалить "
                                   "категорию, сначала удалите все вложенные в нее подкатегории."));
        return false;
    }
    const double key = FPanel->CurrentKey();
    TDatabase& db = RequireMainDatabase();
    TQuery check(&db);
    if (!CheckNoRefsOr(check, QStringLiteral("PERSONS"), {QStringLiteral("PER_STATUS_NO")},
                       QStringLiteral("Удаление невозможно. На указанную КАТЕГОРИЮ ссылаются "
                                      "КЛИЕНТЫ - ПЕРСОНЫ"),
                       {key}))
        return false;
    if (!AskYesNo(QStringLiteral("Удалить категорию?")))
        return false;
    // The lambda can return true outright: a failed delete arrives as an exception, which
    // WriteCountingParent reports and turns into false.
    return WriteCountingParent(-1, [&] {
        DeleteByKey(FPanel->Udi(), &list, QStringLiteral("STS_NO"), key, &db);
        return true;
    });
}

// Only remembers the key; the table changes in Paste. The mark survives walking to another level,
// which is how the target is chosen, and a later Cut replaces it.
bool TStatusTree::Cut()
{
    if (FPanel->IsEmpty() || FPanel->CurrentKey() == UpRow) {
        ShowMessage(QStringLiteral("Строку \"..\" переместить нельзя."));
        return false;
    }
    CutKey = FPanel->CurrentKey();
    return true;
}

bool TStatusTree::Paste()
{
    if (CutKey == 0)
        return false;
    // A refused move keeps CutKey, so the user can walk to another level and paste again.
    if (!MoveClientCategory(CutKey, Level))
        return false;
    // The key is kept aside because the mark is cleared before the moved row is searched for in
    // the refreshed list.
    const double moved = CutKey;
    CutKey = 0;
    FPanel->Refresh();
    FPanel->List().Locate(QStringLiteral("STS_NO"), moved);
    return true;
}

// Moves a category by writing its parent and both counters in one transaction. A newParent of 0 is
// the top level and is allowed. Refusals are shown here and give false, while database errors go
// to the caller.
bool MoveClientCategory(double category, double newParent)
{
    if (category == UpRow || category == 0 || newParent == UpRow) {
        ShowMessage(QStringLiteral("Строку \"..\" переместить нельзя."));
        return false;
    }
    // The new parent may not lie in the category's own subtree (nor be the category itself).
    QSet<double> seen;
    // Climbs from the new parent towards the top. If 12 lies under 5, moving 5 into 12 visits 12,
    // then 5, and is refused. The seen set ends the loop even if the stored parents form a circle.
    for (double node = newParent; node > 0 && !seen.contains(node);) {
        if (node == category) {
            ShowMessage(
                QStringLiteral("Категорию нельзя переместить в ее собственную подкатегорию."));
            return false;
        }
        seen.insert(node);
        node = SelectFloat(QStringLiteral("select STS_STS_NO from STATUS where STS_NO = :No"),
                           {{QStringLiteral("No"), node}});
    }
    const double oldParent =
        SelectFloat(QStringLiteral("select STS_STS_NO from STATUS where STS_NO = :No"),
                    {{QStringLiteral("No"), category}});
    // Already in place counts as success, so Paste still clears its mark and finds the row.
    if (oldParent == newParent)
        return true;
    TTransactionScope scope(&RequireMainDatabase());
    ExecSqlText(QStringLiteral("update STATUS set STS_STS_NO = :Parent where STS_NO = :No"),
                {{QStringLiteral("Parent"), newParent}, {QStringLiteral("No"), category}});
    // Only real categories have a counter. Moving 12 from 5 to the top lowers the counter of 5 and
    // raises none.
    if (oldParent > 0)
        ExecSqlText(
            QStringLiteral("update STATUS set STS_CHILDS = STS_CHILDS - 1 where STS_NO = :No"),
            {{QStringLiteral("No"), oldParent}});
    if (newParent > 0)
        ExecSqlText(
            QStringLiteral("update STATUS set STS_CHILDS = STS_CHILDS + 1 where STS_NO = :No"),
            {{QStringLiteral("No"), newParent}});
    scope.Commit();
    return true;
}

// --- windows -------------------------------------------------------------------------------------

TStatsForm::TStatsForm(QWidget* parent) : TDictForm(ClientCategoriesDef(), parent)
{
    Tree = new TStatusTree(Panel);
}

TStsSelForm::TStsSelForm(QWidget* parent) : TDictSelForm(ClientCategoriesDef(), parent)
{
    Tree = new TStatusTree(Panel);
    NewBtn->hide(); // the tree's own buttons add categories
}

// Writes key and name only when a category was accepted; on a cancel, an empty list or the ".."
// row the caller's values stay as they were.
bool SelectClientCategory(double& key, QString& name)
{
    TStsSelForm form;
    if (ShowModal(&form) != QDialog::Accepted || form.Panel->IsEmpty() ||
        form.Panel->CurrentKey() == UpRow)
        return false;
    key = form.Panel->CurrentKey();
    name = form.Panel->List().FieldByName(QStringLiteral("STS_TEXT")).AsString();
    return true;
}
