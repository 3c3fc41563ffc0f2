/*
 * Runs a modal picker in which two lists, a search box and a scope switch together decide which
 * materials the grid shows. A change of any of them leads to RefreshStuffs, which queries again
 * and rebuilds FRows and the grid side by side; the choice is later read from FRows by grid row.
 * Subgroups depend on the current group, so groups are loaded first. The free functions at the end
 * open the window, take result code 1 as a choice and anything else as a cancel, and read the
 * chosen rows while the form still exists.
 */
#include "catalogue/materials/StuffSel.h"

#include "catalogue/ListParts.h"

#include "catalogue/CatalogueSql.h"
#include "core/db/Database.h"
#include "core/db/Query.h"
#include "core/db/SharedQueries.h"
#include "core/ui/BaseLibWindows.h"
#include "core/ui/Dialogs.h"
#include "core/ui/GridColumns.h"
#include "core/ui/ModalRunner.h"

#include <QKeySequence>

#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <utility>

namespace {

using CatalogueSql::Str;

// Fills a list of groups, keeping the current key when it is still listed.
void FillLists(QListWidget* list, TQuery& q)
{
    // Taken before clear(), which deletes the items and the key with them.
    const QVariant current =
        list->currentItem() ? list->currentItem()->data(Qt::UserRole) : QVariant();
    // Without the block, clearing and reselecting would fire currentRowChanged and start queries
    // halfway through the fill. The price is that a caller has to refresh whatever depends on this
    // list itself.
    const QSignalBlocker block(list);
    list->clear();
    for (; !q.Eof(); q.Next()) {
        auto* item = new QListWidgetItem(q.FieldByName(QStringLiteral("SLI_CODE")).AsString() +
                                         QStringLiteral("  ") +
                                         q.FieldByName(QStringLiteral("SLI_NAME")).AsString());
        item->setData(Qt::UserRole, q.FieldByName(QStringLiteral("SLI_NO")).AsLargeInt());
        list->addItem(item);
        if (item->data(Qt::UserRole) == current)
            list->setCurrentItem(item);
    }
    // The former key is gone or there was none: fall back to the first row, so a list that is not
    // empty has a current item.
    if (!list->currentItem() && list->count() > 0)
        list->setCurrentRow(0);
}

// Returns 0 when nothing is current, which InsStf reads as "no list to join".
qint64 CurrentKey(const QListWidget* list)
{
    return list->currentItem() ? list->currentItem()->data(Qt::UserRole).toLongLong() : 0;
}

} // namespace

TStfSelForm::TStfSelForm(TDatabase& db, QWidget* parent) : QDialog(parent), FDb(db)
{
    setObjectName(QStringLiteral("StfSelForm"));
    setWindowTitle(Str("Выбор материала или оборудования"));
    auto* layout = new QVBoxLayout(this);

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(Str("Поиск данных"), this));
    SearchE = new QLineEdit(this);
    SearchE->setObjectName(QStringLiteral("SearchE"));
    top->addWidget(SearchE, 1);
    ModeCB = new QComboBox(this);
    ModeCB->setObjectName(QStringLiteral("ModeCB"));
    ModeCB->addItem(Str("по коду"), int(TStuffSearchMode::ByCode));
    ModeCB->addItem(Str("по наименованию"), int(TStuffSearchMode::ByName));
    ModeCB->addItem(QStringLiteral("*"), int(TStuffSearchMode::All));
    // Set before the signals are connected, as is the scope button below, so building the window
    // runs no query for materials.
    SelectDefaultSearchMode(ModeCB, Str("МАТЕРИАЛЫ"), Str("по наименованию"));
    top->addWidget(ModeCB);
    auto* scope = new QButtonGroup(this);
    ByGroupRB = new QRadioButton(Str("По группам"), this);
    BySubRB = new QRadioButton(Str("По подгруппам"), this);
    AllRB = new QRadioButton(Str("Все"), this);
    AllRB->setChecked(true);
    for (QRadioButton* rb : {ByGroupRB, BySubRB, AllRB}) {
        scope->addButton(rb);
        top->addWidget(rb);
    }
    layout->addLayout(top);

    auto* middle = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    left->addWidget(new QLabel(Str("Группы"), this));
    GroupsList = new QListWidget(this);
    GroupsList->setObjectName(QStringLiteral("GroupsList"));
    left->addWidget(GroupsList);
    left->addWidget(new QLabel(Str("Подгруппы"), this));
    SubList = new QListWidget(this);
    SubList->setObjectName(QStringLiteral("SubList"));
    left->addWidget(SubList);
    middle->addLayout(left, 1);
    auto* right = new QVBoxLayout;
    StuffL = new QLabel(Str("Материалы и оборудование"), this);
    StuffL->setObjectName(QStringLiteral("StuffL"));
    right->addWidget(StuffL);
    auto* tools = new QHBoxLayout;
    InsBtn = new QPushButton(Str("Добавить новый материал в справочник...    Ins"), this);
    InsBtn->setObjectName(QStringLiteral("InsBtn"));
    InsBtn->setShortcut(QKeySequence(Qt::Key_Insert));
    UpdBtn = new QPushButton(Str("Редактировать материал"), this);
    UpdBtn->setObjectName(QStringLiteral("UpdBtn"));
    tools->addWidget(InsBtn);
    tools->addWidget(UpdBtn);
    tools->addStretch(1);
    right->addLayout(tools);
    StuffGrid = new QTableWidget(0, 6, this);
    StuffGrid->setObjectName(QStringLiteral("StuffGrid"));
    StuffGrid->setHorizontalHeaderLabels({QStringLiteral("ID"), Str("Наименование"), Str("Ед."),
                                          Str("СВЦ б/НДС"), Str("СВЦ с НДС"), Str("Вал")});
    StuffGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    StuffGrid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    StuffGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The name takes what the short columns leave.
    for (const auto& [column, width] :
         std::initializer_list<std::pair<int, int>>{{0, 60}, {2, 40}, {3, 80}, {4, 80}, {5, 45}})
        StuffGrid->setColumnWidth(column, width);
    KeepColumnFitted(StuffGrid, 1);
    right->addWidget(StuffGrid);
    middle->addLayout(right, 3);
    layout->addLayout(middle, 1);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    OKBtn = new QPushButton(Str("&OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setDefault(true);
    // Stays off until RefreshStuffs has found at least one row.
    OKBtn->setEnabled(false);
    CancelBtn = new QPushButton(Str("О&тмена"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    bottom->addWidget(OKBtn);
    bottom->addWidget(CancelBtn);
    layout->addLayout(bottom);

    // Code 1 is the only one the Pick functions accept. Cancel gives 2, and closing the window by
    // Escape gives QDialog's own 0; both count as a cancel.
    connect(OKBtn, &QPushButton::clicked, this, [this] {
        if (RowCount() > 0)
            done(1);
    });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { done(2); });
    connect(SearchE, &QLineEdit::textChanged, this, &TStfSelForm::RefreshStuffs);
    connect(ModeCB, &QComboBox::currentIndexChanged, this, &TStfSelForm::RefreshStuffs);
    // A switch of scope toggles two buttons, one off and one on. Reacting only to the one going on
    // keeps it to a single query.
    for (QRadioButton* rb : {ByGroupRB, BySubRB, AllRB})
        connect(rb, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                RefreshStuffs();
        });
    // The subgroups follow the group in any scope, since FillLists sends no signal of its own.
    connect(GroupsList, &QListWidget::currentRowChanged, this, [this] {
        RefreshSubgroups();
        if (ByGroupRB->isChecked())
            RefreshStuffs();
    });
    connect(SubList, &QListWidget::currentRowChanged, this, [this] {
        if (BySubRB->isChecked())
            RefreshStuffs();
    });
    // Clicking into a list also makes it the scope. If that scope is already on, setChecked
    // changes nothing, and the row change handled above has done the refresh.
    connect(GroupsList, &QListWidget::itemClicked, this, [this] { ByGroupRB->setChecked(true); });
    connect(SubList, &QListWidget::itemClicked, this, [this] { BySubRB->setChecked(true); });
    connect(StuffGrid, &QTableWidget::cellClicked, this, [this] {
        if (ClickChooses)
            done(1);
    });
    connect(InsBtn, &QPushButton::clicked, this, &TStfSelForm::InsStf);
    connect(UpdBtn, &QPushButton::clicked, this, &TStfSelForm::UpdStf);
    resize(900, 560);
}

// Only remembers the text; showEvent puts it into the search box, so this has to be called before
// the window is shown.
void TStfSelForm::SetStartText(const QString& text)
{
    FStartText = text;
}

// Loads the lists when the window appears. The subgroups are refreshed explicitly because
// RefreshGroups selects a group with signals blocked. Without a start text no materials are
// queried here, and the grid stays empty until the user searches or picks a list or scope.
void TStfSelForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    RefreshGroups();
    if (GroupsList->count() == 0)
        AllRB->setChecked(true);
    RefreshSubgroups();
    SearchE->setFocus();
    if (!FStartText.isEmpty()) {
        SearchE->setText(FStartText); // fills the list
        SearchE->setCursorPosition(int(FStartText.size()));
    }
}

TStuffScope TStfSelForm::Scope() const
{
    if (ByGroupRB->isChecked())
        return TStuffScope::ByGroup;
    if (BySubRB->isChecked())
        return TStuffScope::BySubgroup;
    return TStuffScope::All;
}

// Asks with mode All and an empty text, so the search box never narrows the groups.
void TStfSelForm::RefreshGroups()
{
    TQuery q(&FDb);
    OpenBuilt(q, BuildStuffGroupsSql(TStuffSearchMode::All, QString()));
    FillLists(GroupsList, q);
}

// Shows the subgroups of the current group; with no group current the key passed is 0.
void TStfSelForm::RefreshSubgroups()
{
    TQuery q(&FDb);
    OpenBuilt(q, BuildStuffSubgroupsSql(CurrentKey(GroupsList)));
    FillLists(SubList, q);
}

// Rebuilds FRows and the grid together. Grid row r must show FRows[r], because RowAt looks a
// choice up by row number; sorting the grid on its own would break that.
void TStfSelForm::RefreshStuffs()
{
    TStuffsFilter f;
    f.ForPicker = true;
    f.Mode = TStuffSearchMode(ModeCB->currentData().toInt());
    f.Text = SearchE->text();
    f.Scope = Scope();
    // A key is filled in whatever the scope, so ListNo alone does not tell that a list was chosen;
    // Scope has to be read with it.
    f.ListNo = CurrentKey(f.Scope == TStuffScope::ByGroup ? GroupsList : SubList);
    // Must come before FRows is cleared: Current() reads FRows, and would return key 0 afterwards.
    const qint64 current = Current().No;

    TQuery q(&FDb);
    OpenBuilt(q, BuildStuffsSql(f));
    FRows.clear();
    for (; !q.Eof(); q.Next()) {
        TStuffChoice c;
        c.No = q.FieldByName(QStringLiteral("STUFF_NO")).AsLargeInt();
        c.Code = q.FieldByName(QStringLiteral("STUFF_CODE")).AsString();
        c.Name = q.FieldByName(QStringLiteral("STUFF_NAME")).AsString();
        c.PriceWithoutVat = q.FieldByName(QStringLiteral("STUFF_PRC")).AsFloat();
        c.Price = q.FieldByName(QStringLiteral("STUFF_PRICE")).AsFloat();
        c.Currency = q.FieldByName(QStringLiteral("CUR_DENOTE")).AsString();
        c.Unit = q.FieldByName(QStringLiteral("UNIT_DENOTE")).AsString();
        c.CurrencyNo = q.FieldByName(QStringLiteral("STUFF_CUR_NO")).AsLargeInt();
        FRows << c;
    }
    const QSignalBlocker block(StuffGrid);
    StuffGrid->clearContents();
    StuffGrid->setRowCount(int(FRows.size()));
    // The row to make current again. If material 42 stood in row 5 and now stands in row 1, the
    // loop sets 1; if it is no longer listed, the first row is taken; -1 means there is nothing to
    // select.
    int again = FRows.isEmpty() ? -1 : 0;
    for (int r = 0; r < FRows.size(); ++r) {
        const TStuffChoice& c = FRows[r];
        // Prices are rounded to two decimals for display only; callers get the unrounded values
        // from FRows.
        const QStringList cells{QString::number(c.No),
                                c.Name,
                                c.Unit,
                                QString::number(c.PriceWithoutVat, 'f', 2),
                                QString::number(c.Price, 'f', 2),
                                c.Currency};
        for (int col = 0; col < cells.size(); ++col)
            StuffGrid->setItem(r, col, new QTableWidgetItem(cells[col]));
        if (c.No == current)
            again = r;
    }
    if (again >= 0)
        StuffGrid->setCurrentCell(again, 0);
    OKBtn->setEnabled(!FRows.isEmpty());
}

int TStfSelForm::RowCount() const
{
    return int(FRows.size());
}

// Any row outside the list, including the -1 of a grid with no current cell, gives an empty choice
// with No 0. Callers test that key instead of the row.
TStuffChoice TStfSelForm::RowAt(int row) const
{
    return row >= 0 && row < FRows.size() ? FRows[row] : TStuffChoice();
}

TStuffChoice TStfSelForm::Current() const
{
    return RowAt(StuffGrid->currentRow());
}

QList<TStuffChoice> TStfSelForm::Selected() const
{
    QList<TStuffChoice> out;
    QList<int> rows = SelectedRowsInOrder(StuffGrid);
    // Puts the rows in the order of the grid, so the result does not depend on the order in which
    // they were selected.
    std::sort(rows.begin(), rows.end());
    for (int r : rows)
        out << RowAt(r);
    if (out.isEmpty() && Current().No != 0)
        out << Current();
    return out;
}

// Opens the editor for a new record, adds the stored material to the list of the current scope,
// and then makes it the current row. In scope All there is no list to join and the key stays 0.
void TStfSelForm::InsStf()
{
    // The search text reaches the editor through the shared FMemory. It is cleared again after the
    // try block, also after an error, so that it does not carry over into a later UpdStf.
    FMemory.InitialName = SearchE->text();
    TStuffRecord r;
    bool stored = false;
    try {
        stored = EditStuff(FDb, this, r, FMemory);
        const TStuffScope s = Scope();
        const qint64 list = s == TStuffScope::ByGroup      ? CurrentKey(GroupsList)
                            : s == TStuffScope::BySubgroup ? CurrentKey(SubList)
                                                           : 0;
        if (stored) {
            // Recorded before the material joins the list. If joining throws, the error is shown,
            // but `stored` is already true: the caller still learns of the material and the grid
            // is still refreshed.
            Stored << TStoredStuff{r, true, list};
            if (list != 0)
                IncludeStuffsInList(FDb, list, QString(), {{r.No, r.Name}});
        }
    } catch (const std::exception& e) {
        ShowError(QString::fromStdString(e.what()));
    }
    FMemory.InitialName.clear();
    if (!stored)
        return;
    // The new material is listed whatever the search text was.
    if (SearchE->text() != r.Name) {
        // Blocks textChanged, which would otherwise run the query once here and again in the call
        // below.
        const QSignalBlocker block(SearchE);
        SearchE->setText(r.Name);
    }
    RefreshStuffs();
    // RefreshStuffs tries to keep the previously current material, so the new one is looked up by
    // key. If the search does not list it, the current row stays as it was set.
    for (int i = 0; i < FRows.size(); ++i)
        if (FRows[i].No == r.No)
            StuffGrid->setCurrentCell(i, 0);
    StuffGrid->setFocus();
}

// Edits the current material. The record is read again by key, because FRows holds only the
// columns of the picker. The entry added to Stored carries false and list 0, unlike that of a new
// material, and the refresh finds the row again by its key even if the edit moved it.
void TStfSelForm::UpdStf()
{
    const qint64 no = Current().No;
    if (no == 0)
        return;
    TStuffRecord r = ReadStuff(FDb, no);
    try {
        if (EditStuff(FDb, this, r, FMemory)) {
            Stored << TStoredStuff{r, false, 0};
            RefreshStuffs();
        }
    } catch (const std::exception& e) {
        ShowError(QString::fromStdString(e.what()));
    }
}

bool PickStuff(TDatabase& db, QWidget* parent, const QString& startText, TStuffChoice& choice,
               QList<TStoredStuff>* stored)
{
    TStfSelForm form(db, parent);
    form.SetStartText(startText);
    const int result = ShowModal(&form);
    // Handed over before the result is checked, as materials stored in the editor remain stored
    // when the picker is cancelled. They are appended; what the caller's list already held stays.
    if (stored)
        *stored << form.Stored;
    // Both conditions are needed: a result of 1 without a current row has no material to give, and
    // `choice` must then stay untouched.
    if (result != 1 || form.Current().No == 0)
        return false;
    choice = form.Current();
    return true;
}

// Uses the main database and no parent window. No start text is set, so the grid opens empty.
// Empty captions in the request leave the window's own ones in place, and on a cancel the result
// goes back as constructed, with no values.
TLibPickResult PickLibraryStuff(const TLibPickRequest& request)
{
    TLibPickResult result;
    TStfSelForm form(RequireMainDatabase());
    if (!request.Caption.isEmpty())
        form.setWindowTitle(request.Caption);
    if (!request.ListCaption.isEmpty())
        form.StuffL->setText(request.ListCaption);
    form.ClickChooses = request.ClickChooses;
    if (ShowModal(&form) != 1 || form.Current().No == 0)
        return result;
    const TStuffChoice current = form.Current();
    QStringList names;
    for (const TStuffChoice& row : form.Selected())
        names << row.Name;
    result.Ok = true;
    // The key travels as a double, which holds whole numbers exactly up to 2^53.
    result.Values.insert(QStringLiteral("STUFF_NO"), double(current.No));
    result.Values.insert(QStringLiteral("STUFF_NAME"), current.Name);
    result.Values.insert(QStringLiteral("UNIT_DENOTE"), current.Unit);
    result.Values.insert(QStringLiteral("STUFF_NAMES"), names);
    return result;
}

// Unlike PickStuff, this does not report materials added or edited in the picker; only the
// selected rows come back.
QList<TStuffChoice> PickStuffs(TDatabase& db, QWidget* parent, const QString& startText)
{
    TStfSelForm form(db, parent);
    form.SetStartText(startText);
    if (ShowModal(&form) != 1)
        return {};
    return form.Selected();
}
