/*
 * Loads the divisions tree level by level and offers it in a modal picker. Each loaded node
 * carries its TDivRec in item data, and a node whose children are not loaded yet holds a
 * placeholder without a record. Expanding such a node makes ExpandNode swap the placeholder for
 * real rows. In the picker, each change of the current item updates Result, which in turn enables
 * OK. PickDivision runs the form and returns the chosen key, or 0.
 */
#include "core/shell/DivSel.h"

#include "core/db/Query.h"
#include "core/db/SharedQueries.h"
#include "core/shell/PreData.h"
#include "core/shell/UserRights.h"
#include "core/ui/ModalRunner.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
// Right 100022: every division of the enterprise, not only the user's own.
constexpr int AllDivisionsRight = 100022;
constexpr int RecRole = Qt::UserRole + 1;
} // namespace

// Lets QVariant hold a TDivRec, which Rec and SetRec depend on; the macro has to stand outside any
// namespace.
Q_DECLARE_METATYPE(TDivRec)

namespace DivTree {

// Gives a default record, with DivNo 0, for a null item and for one that carries no record.
TDivRec Rec(const QTreeWidgetItem* item)
{
    return item ? item->data(0, RecRole).value<TDivRec>() : TDivRec();
}

void SetRec(QTreeWidgetItem* item, const TDivRec& rec)
{
    item->setData(0, RecRole, QVariant::fromValue(rec));
    item->setText(0, rec.Name);
}

// The missing record is what tells them apart: a real division named "New Item" has one and is not
// taken for a placeholder.
bool IsPlaceholder(const QTreeWidgetItem* item)
{
    return item && !item->data(0, RecRole).isValid() && item->text(0) == Placeholder;
}

void LoadLevel(QTreeWidget* tree, QTreeWidgetItem* parent, const QString& where,
               const QVariantMap& params)
{
    TQuery q(&RequireMainDatabase());
    // The condition goes into the SQL text as it is, so values belong in `params`, where they are
    // bound.
    q.SetSql(QStringLiteral("select * from DIVISIONS"));
    q.AddSql(QStringLiteral("where ") + where);
    q.AddSql(QStringLiteral("order by DIV_CODE"));
    for (auto it = params.begin(); it != params.end(); ++it)
        q.SetParam(it.key(), it.value());
    q.Open();
    for (; !q.Eof(); q.Next()) {
        TDivRec r;
        r.DivNo = q.FieldByName(QStringLiteral("DIV_NO")).AsFloat();
        r.DivDivNo = q.FieldByName(QStringLiteral("DIV_DIV_NO")).AsFloat();
        r.Code = q.FieldByName(QStringLiteral("DIV_CODE")).AsString();
        r.Name = q.FieldByName(QStringLiteral("DIV_NAME")).AsString();
        r.Childs = q.FieldByName(QStringLiteral("DIV_CHILDS")).AsInteger();
        r.Color = q.FieldByName(QStringLiteral("DIV_COLOR")).AsInteger();
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
        SetRec(item, r);
        item->setFlags(item->flags() | Qt::ItemIsEditable);
        // The dummy child makes the node expandable without querying its children yet.
        if (r.Childs > 0)
            new QTreeWidgetItem(item, QStringList(Placeholder));
    }
}

// Clearing deletes the old nodes, so item pointers kept from before a reload must not be used
// afterwards.
void LoadRoot(QTreeWidget* tree, bool allDivisions, double ownDivNo)
{
    tree->clear();
    if (allDivisions)
        LoadLevel(tree, nullptr, QStringLiteral("(DIV_DIV_NO = 0)"), {});
    else
        LoadLevel(tree, nullptr, QStringLiteral("(DIV_NO = :DivNo)"),
                  {{QStringLiteral("DivNo"), ownDivNo}});
}

bool ExpandNode(QTreeWidgetItem* item)
{
    if (!item || item->childCount() == 0 || !IsPlaceholder(item->child(0)))
        return false;
    // takeChild hands ownership to the caller, hence the delete. Once the placeholder is gone, a
    // second call returns false and does not load the rows twice.
    delete item->takeChild(0);
    LoadLevel(item->treeWidget(), item, QStringLiteral("(DIV_DIV_NO = :DivNo)"),
              {{QStringLiteral("DivNo"), Rec(item).DivNo}});
    return true;
}

// Walks the loaded nodes without expanding any. Placeholders are skipped because their empty
// record would match a search for 0. Keys are whole numbers held as double, so == is exact up to
// 2^53.
QTreeWidgetItem* FindNode(QTreeWidget* tree, double divNo)
{
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if (!IsPlaceholder(*it) && Rec(*it).DivNo == divNo)
            return *it;
    return nullptr;
}

void PlaceByCode(QTreeWidgetItem* item)
{
    QTreeWidget* tree = item->treeWidget();
    QTreeWidgetItem* parent = item->parent();
    const auto count = [&] { return parent ? parent->childCount() : tree->topLevelItemCount(); };
    const auto at = [&](int i) { return parent ? parent->child(i) : tree->topLevelItem(i); };
    const int from = parent ? parent->indexOfChild(item) : tree->indexOfTopLevelItem(item);
    const QString code = Rec(item).Code;
    int to = 0;
    for (int i = 0; i < count(); ++i) {
        QTreeWidgetItem* other = at(i);
        if (other == item || IsPlaceholder(other))
            continue;
        // `to` is an index in the list without the item, so siblings after it count one less. With
        // codes 10, 30, 40 and the first changed to 35, sibling 30 at index 1 gives to = 1, and
        // the result is 30, 35, 40. Equal codes place the item after its equals.
        if (QString::localeAwareCompare(Rec(other).Code, code) <= 0)
            to = (i < from ? i + 1 : i);
    }
    if (to == from)
        return;
    // Taking the current item out moves the selection elsewhere, so it is noted here and restored
    // after the insert.
    const bool current = tree && tree->currentItem() == item;
    if (parent) {
        parent->takeChild(from);
        parent->insertChild(to, item);
    } else {
        tree->takeTopLevelItem(from);
        tree->insertTopLevelItem(to, item);
    }
    if (current)
        tree->setCurrentItem(item);
}

} // namespace DivTree

bool TDivSelForm::Exists = false;

TDivSelForm::TDivSelForm(QWidget* parent) : QDialog(parent)
{
    Exists = true;
    setObjectName(QStringLiteral("DivSelForm"));
    setWindowTitle(QStringLiteral("Выбор подразделения"));
    auto* layout = new QVBoxLayout(this);
    TreeView = new QTreeWidget(this);
    TreeView->setObjectName(QStringLiteral("TreeView"));
    TreeView->setHeaderHidden(true);
    TreeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TreeView->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* refresh = new QAction(QStringLiteral("&Обновить список"), TreeView);
    TreeView->addAction(refresh);
    layout->addWidget(TreeView);
    auto* buttons = new QHBoxLayout;
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("OKBtn"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Отмена"), this);
    cancel->setObjectName(QStringLiteral("CancelBtn"));
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    FOk = ok;
    ok->setEnabled(false);
    connect(ok, &QPushButton::clicked, this, [this] { done(1); });
    connect(cancel, &QPushButton::clicked, this, [this] { done(2); });
    connect(TreeView, &QTreeWidget::itemExpanded, this,
            [](QTreeWidgetItem* item) { DivTree::ExpandNode(item); });
    // The current item can be null; it then yields an empty record, which disables OK.
    connect(TreeView, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        Result = DivTree::IsPlaceholder(item) ? TDivRec() : DivTree::Rec(item);
        FOk->setEnabled(Result.DivNo != 0);
    });
    // Accepts on double click only for a node without children; one with children is left to
    // expand or collapse.
    connect(TreeView, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        if (item && item->childCount() == 0 && Result.DivNo != 0)
            done(1);
    });
    connect(refresh, &QAction::triggered, this, [this] { RefreshList(); });
    resize(360, 420);
}

TDivSelForm::~TDivSelForm()
{
    Exists = false;
}

void TDivSelForm::RefreshList()
{
    // The selection is remembered by key, since the reload deletes its node. Only the first level
    // is loaded again, so a deeper division is not found and has to be picked anew.
    const double current = Result.DivNo;
    DivTree::LoadRoot(TreeView, HasUserFunction(AllDivisionsRight), PreDM() ? PreDM()->DivNo : 0);
    if (QTreeWidgetItem* item = DivTree::FindNode(TreeView, current))
        TreeView->setCurrentItem(item);
}

void TDivSelForm::showEvent(QShowEvent* event)
{
    // Loads on the first show only; later shows keep the tree as the user left it.
    if (!FLoaded) {
        FLoaded = true;
        RefreshList();
    }
    QDialog::showEvent(event);
}

double PickDivision(QLineEdit* nameControl, int& ok)
{
    TDivSelForm form;
    // The Cancel button ends with 2 and Escape with 0, so only 1 together with a real key counts
    // as a choice.
    if (ShowModal(&form) == 1 && form.Result.DivNo != 0) {
        ok = 1;
        if (nameControl)
            nameControl->setText(form.Result.Name);
        return form.Result.DivNo;
    }
    ok = 0;
    return 0;
}
