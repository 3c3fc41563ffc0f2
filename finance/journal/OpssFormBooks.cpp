// The journal window's books: the tree, adding, editing, moving and deleting books, and their
// projects and divisions.
#include "finance/journal/OpssForm.h"
#include "finance/journal/OpssFormParts.h"

#include "clients/card/PatCard.h"
#include "clients/orgs/OrgsForms.h"

#include "core/report/Report.h"
#include "core/shell/ModuleNames.h"
#include "core/shell/PreData.h"
#include "finance/journal/OpsBookPrint.h"

#include "core/db/Database.h"
#include "core/db/Query.h"
#include "core/db/QueryModel.h"
#include "core/db/SharedQueries.h"
#include "core/lib/BaseLib.h"
#include "core/lib/CourseLock.h"
#include "core/lib/Lib.h"
#include "core/lib/Lookups.h"
#include "core/lib/UdiData.h"
#include "core/report/ExcelLib.h"
#include "core/shell/DivSel.h"
#include "core/shell/FormsRegistry.h"
#include "core/shell/Main.h"
#include "core/shell/MainState.h"
#include "core/shell/Navigator.h"
#include "core/shell/RecordOpeners.h"
#include "core/shell/UserRights.h"
#include "core/ui/BaseLibWindows.h"
#include "core/ui/Dialogs.h"
#include "core/ui/FlowLayout.h"
#include "core/ui/GridColumns.h"
#include "core/ui/LibWidgets.h"
#include "core/ui/ListExport.h"
#include "core/ui/ListTotals.h"
#include "core/ui/ModalRunner.h"
#include "core/ui/PickDate.h"
#include "finance/PsaData.h"
#include "finance/PsaForm.h"

#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QBoxLayout>
#include <QButtonGroup>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStandardItemModel>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <utility>

using namespace OpssFormParts;

namespace {

// The pane's caption counts the books the tree lists, at every level loaded: a caption that
// counted only the top level said "Книги операций - 1" over a book and the nested book just
// added or expanded under it.
void ShowBooksCount(QLabel* caption, QTreeWidget* tree)
{
    int books = 0;
    // Placeholder children carry no BookKeyRole, so the null test leaves them out: two collapsed
    // books with one placeholder each count as 2, not 4.
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if (!(*it)->data(0, BookKeyRole).isNull())
            ++books;
    caption->setText(QStringLiteral("Книги операций - ") + QString::number(books));
}

} // namespace

// --- books ---------------------------------------------------------------------------------------

double TOpssForm::SelectedBook() const
{
    // With no current item the answer is 0, and a placeholder row gives 0 too, since its missing
    // key converts to 0. Callers therefore test for book <= 0 before they act on the result.
    const QTreeWidgetItem* item = BooksTree->currentItem();
    return item ? item->data(0, BookKeyRole).toDouble() : 0;
}

// Reads one level of the tree: the children of the given item, or the top level (number 0) when
// parent is null. Rows are appended to what the tree already holds, so a caller that reloads a
// level has to empty it first, as InitRefreshAll does.
void TOpssForm::LoadBookLevel(QTreeWidgetItem* parent)
{
    const double level = parent ? parent->data(0, BookKeyRole).toDouble() : 0;
    // The earlier value is kept and put back at the end, not simply reset to false: InitRefreshAll
    // calls this with the flag already set and still needs it set on return.
    const bool wasRefreshing = FRefreshing;
    FRefreshing = true;
    TQuery q(&RequireMainDatabase());
    QString sql = QStringLiteral("select PAL_NO, PAL_PAL_NO, PAL_NAME, PAL_CHILDS from PAYLISTS");
    QVariantMap params{{QStringLiteral("Level"), level}};
    const TNavigatorState& nav = NavigatorState();
    // The navigator's filters apply to the top level only, and the project filter wins over the
    // division filter when both are on. Nested books are listed under their parent whatever
    // division they belong to.
    if (level == 0 && nav.ByCnt) {
        sql += QStringLiteral(", PALCNT where (PAL_PAL_NO = :Level) and (PCN_PAL_NO = PAL_NO) and "
                              "(PCN_CNT_NO = :Cnt)");
        params.insert(QStringLiteral("Cnt"), nav.CurCntNo);
    } else {
        sql += QStringLiteral(" where (PAL_PAL_NO = :Level)");
        if (level == 0 && nav.ByDiv) {
            sql += QStringLiteral(" and (PAL_DIV_NO = :Div)");
            params.insert(QStringLiteral("Div"), nav.CurDivNo);
        }
    }
    // PAL_NO breaks ties, so that books with the same PAL_CODE keep one order from one load to the
    // next.
    q.SetSql(sql + QStringLiteral(" order by PAL_CODE, PAL_NO"));
    for (auto it = params.begin(); it != params.end(); ++it)
        q.SetParam(it.key(), it.value());
    q.Open();
    for (; !q.Eof(); q.Next()) {
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(BooksTree);
        item->setText(0, q.Fields(2).AsString());
        item->setData(0, BookKeyRole, q.Fields(0).AsFloat());
        item->setData(0, BookParentRole, q.Fields(1).AsFloat());
        item->setFlags(item->flags() | Qt::ItemIsEditable);
        // A book with children gets one dummy child, which makes the tree draw the expand arrow
        // without reading the nested level yet.
        if (q.Fields(3).AsInteger() > 0)
            new QTreeWidgetItem(item, QStringList(Placeholder));
    }
    ShowBooksCount(BooksL, BooksTree);
    FRefreshing = wasRefreshing;
}

// Adds a book under the current one (lower) or beside it, first in the database and then in the
// tree, and offers to link it to the navigator's division and project. False means that no place
// was selected or the dialog was cancelled.
bool TOpssForm::AddBook(bool lower)
{
    // -1 stands for "no place chosen", because 0 is a valid parent, the top level. With book 12
    // under book 5 current, lower gives parent 12 and otherwise 5; an empty tree gives 0 without
    // any selection.
    double parent = -1;
    QTreeWidgetItem* item = BooksTree->currentItem();
    if (BooksTree->topLevelItemCount() == 0)
        parent = 0;
    else if (item)
        parent = lower ? item->data(0, BookKeyRole).toDouble()
                       : item->data(0, BookParentRole).toDouble();
    if (parent < 0) {
        ShowWarning(QStringLiteral("Сначала выделите любую запись на том уровне иерархии, куда вы "
                                   "хотите добавить новую книгу (статью доходов и расходов)."));
        return false;
    }
    TBookRow row;
    row.ParentNo = parent;
    row.DivNo = NavigatorState().CurDivNo;
    // The key is drawn first, so that "ID:" shows it while the book is typed.
    row.No = double(RequireMainDatabase().NextSequenceValue(QStringLiteral("PAL_NO_SEQ")));
    TPayListForm dlg(row, this, true);
    if (ShowModal(&dlg) != QDialog::Accepted)
        return false;
    row = dlg.Row();
    // The number InsertBook returns is the one that counts from here on: the tree node and the
    // links to the division and the project all use it.
    row.No = InsertBook(row);
    // While the flag is set InitRefreshPages returns at once, so signals sent by the half-built
    // node do not re-read the lists through it.
    FRefreshing = true;
    auto* node = new QTreeWidgetItem(QStringList(row.Name));
    node->setData(0, BookKeyRole, row.No);
    node->setData(0, BookParentRole, row.ParentNo);
    node->setFlags(node->flags() | Qt::ItemIsEditable);
    // Without a current item this point is reached only for an empty tree, so the node becomes its
    // first top-level row. Otherwise it goes in as the first child of the current book, or
    // directly before that book on the same level.
    if (!item)
        BooksTree->addTopLevelItem(node);
    else if (lower) {
        item->insertChild(0, node);
        item->setExpanded(true);
    } else if (item->parent())
        item->parent()->insertChild(item->parent()->indexOfChild(item), node);
    else
        BooksTree->insertTopLevelItem(BooksTree->indexOfTopLevelItem(item), node);
    FRefreshing = false;
    BooksTree->setCurrentItem(node);
    ShowBooksCount(BooksL, BooksTree);
    // The new book in the navigator's division and, at the top level, in its project, so that
    // the tree's filters keep showing it.
    const TNavigatorState& nav = NavigatorState();
    // AfterDivisionChange and AfterProjectChange can rebuild the tree and so destroy node. From
    // here on the book is known by row.No only, and it is looked up again after a refresh.
    bool refreshed = false;
    if (nav.CurDivNo > 0 &&
        AskYesNo(QStringLiteral("Прикрепить книгу (статью доходов и расходов) <") + row.Name +
                 QStringLiteral("> к подразделению <") +
                 SelectStr(QStringLiteral("select DIV_NAME from DIVISIONS where DIV_NO = :N"),
                           {{QStringLiteral("N"), nav.CurDivNo}}) +
                 QStringLiteral(">?"))) {
        SetBookDivision(row.No, nav.CurDivNo);
        AfterDivisionChange();
        refreshed = true;
    }
    // Only top-level books are linked to projects, hence the test on parent; a nested book is
    // never offered for one here.
    if (parent == 0 && nav.CurCntNo > 0 &&
        AskYesNo(QStringLiteral("Включить книгу (статью доходов и расходов) <") + row.Name +
                 QStringLiteral("> в проект <") + QString::number(nav.CurCntNo, 'f', 0) +
                 QStringLiteral(">?"))) {
        AddBookToProject(row.No, nav.CurCntNo);
        AfterProjectChange();
        refreshed = true;
    }
    if (refreshed)
        SelectBookNode(row.No);
    // The list follows the tree's current book, as after a click on it.
    if (BookCB->isChecked())
        InitRefreshPages();
    return true;
}

// Finds a book by number after the tree was rebuilt. Only loaded rows can be found: for a book on
// a level not yet expanded the current item stays as it was. The number must not be 0, which
// placeholder rows would match.
void TOpssForm::SelectBookNode(double palNo)
{
    for (QTreeWidgetItemIterator it(BooksTree); *it; ++it)
        if ((*it)->data(0, BookKeyRole).toDouble() == palNo) {
            BooksTree->setCurrentItem(*it);
            return;
        }
}

bool TOpssForm::EditBook()
{
    const double book = SelectedBook();
    if (book <= 0) {
        ShowWarning(QStringLiteral("Запись для редактирования не выделена."));
        return false;
    }
    TPayListForm dlg(ReadBook(book), this);
    if (ShowModal(&dlg) != QDialog::Accepted)
        return false;
    const TBookRow row = dlg.Row();
    // The dialog starts from the row read from the database, not from the tree, which holds only
    // the name and the two numbers. After saving only the caption is renewed; the node keeps its
    // place.
    UpdateBook(row);
    // Setting the text makes the tree emit itemChanged, just as typing in an editable row does.
    // The flag marks this change as the program's own.
    FRefreshing = true;
    BooksTree->currentItem()->setText(0, row.Name);
    FRefreshing = false;
    return true;
}

bool TOpssForm::DeleteSelectedBook()
{
    QTreeWidgetItem* item = BooksTree->currentItem();
    const double book = SelectedBook();
    if (book <= 0) {
        ShowWarning(QStringLiteral("Запись для удаления не выделена."));
        return false;
    }
    // Children are counted in the database and not in the tree, where a collapsed book shows only
    // its placeholder.
    if (SelectInt(QStringLiteral("select COUNT(*) from PAYLISTS where PAL_PAL_NO = :N"),
                  {{QStringLiteral("N"), book}}) > 0) {
        ShowWarning(QStringLiteral("Удаление невозможно. Книга операций содержит вложенные книги. "
                                   "Чтобы удалить книгу/группу операций сначала удалите все "
                                   "вложенные записи."));
        return false;
    }
    if (Dialogs().Question(
            QStringLiteral("При удалении книги операций будут удалены все ее связи с "
                           "платежными операциями, сами платежные операции из базы удалены не "
                           "будут. Удалить книгу операций?"),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return false;
    // The node is removed only after the database has accepted the deletion, so a refused book
    // stays visible in the tree.
    if (DeleteBook(book) != TBookRefusal::None)
        return false;
    // Deleting the item also takes it out of the tree and moves the current row. The count and the
    // list must follow this line, because the filter reads the selected book anew.
    delete item;
    ShowBooksCount(BooksL, BooksTree);
    InitRefreshOps();
    return true;
}

void TOpssForm::CutBook()
{
    // Only the number is remembered; nothing moves until PasteBook. Cutting with nothing selected
    // stores 0, which PasteBook refuses.
    FCutBook = SelectedBook();
}

bool TOpssForm::PasteBook(bool lower)
{
    QTreeWidgetItem* item = BooksTree->currentItem();
    if (FCutBook <= 0 || !item)
        return false;
    const QString moved = ReadBook(FCutBook).Name;
    // The new parent is the current book itself for lower, otherwise the parent of the current
    // book, which is 0 when that book is at the top level.
    const double target = lower ? SelectedBook() : item->data(0, BookParentRole).toDouble();
    // If book 7 lies under 3 and is pasted beside another child of 3, the target is 3 again and
    // there is nothing to move. Pasting a book into itself is left to MoveBook, whose Cycle answer
    // is reported below.
    if (GetParentPalNo(FCutBook) == target && target != FCutBook) {
        ShowMessage(QStringLiteral("Книга операций <") + moved +
                    QStringLiteral("> уже находится на этом уровне."));
        return false;
    }
    const QString question =
        lower ? QStringLiteral("Вы хотите перенести книгу операций <") + moved +
                    QStringLiteral("> НА УРОВЕНЬ НИЖЕ (как подуровень) группы <") + item->text(0) +
                    QStringLiteral("> ?")
              : QStringLiteral("Вы хотите перенести книгу операций <") + moved +
                    QStringLiteral("> НА ТОТ ЖЕ УРОВЕНЬ, что и группа <") + item->text(0) +
                    QStringLiteral("> ?");
    if (Dialogs().Question(question, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) !=
        QMessageBox::Yes)
        return false;
    const TBookRefusal r = MoveBook(FCutBook, target);
    if (r == TBookRefusal::Cycle) {
        ShowWarning(QStringLiteral("Книгу операций нельзя перенести в нее саму или в одну из ее "
                                   "вложенных книг."));
        return false;
    }
    if (r != TBookRefusal::None)
        return false;
    // The cut book is forgotten only after a successful move, so after a declined question or a
    // refusal the user can choose another place and paste again.
    FCutBook = 0;
    InitRefreshAll();
    return true;
}

// Shows the warning itself when nothing is selected or the book is nested, so callers just return
// false.
bool TOpssForm::TopLevelBookSelected()
{
    const QTreeWidgetItem* item = BooksTree->currentItem();
    if (item && item->data(0, BookParentRole).toDouble() == 0)
        return true;
    ShowWarning(QStringLiteral("Функции прикрепления, открепления или перемещения доступны только "
                               "для книг операций самого верхнего (нулевого) уровня."));
    return false;
}

void TOpssForm::AfterProjectChange()
{
    // A tree already filtered by project is rebuilt here, as it is when there is no main window to
    // ask. Otherwise the navigator's project filter is switched on instead, and no refresh is
    // called from here.
    if (NavigatorState().ByCnt || !MainForm())
        InitRefreshAll();
    else
        MainForm()->Navigator->SetByCnt(true);
}

void TOpssForm::AfterDivisionChange()
{
    // There is a third outcome here: with the division filter off and the automatic filter
    // unticked nothing is done, since the unfiltered tree does not depend on a book's division.
    if (NavigatorState().ByDiv || !MainForm())
        InitRefreshAll();
    else if (MainForm()->Navigator->AutoFilterItem->isChecked())
        MainForm()->Navigator->SetByDiv(true);
}

bool TOpssForm::CopyBook()
{
    const QTreeWidgetItem* item = BooksTree->currentItem();
    if (!item || SelectedBook() <= 0) {
        ShowWarning(QStringLiteral("Книга операций для копирования не выделена."));
        return false;
    }
    if (item->data(0, BookParentRole).toDouble() != 0) {
        ShowWarning(QStringLiteral("Функции прикрепления, открепления и перемещения доступны "
                                   "только для книг операций самого верхнего (нулевого) уровня."));
        return false;
    }
    // This is kept apart from FCutBook, which serves moves inside the tree. It is not cleared
    // after use, so one copied book can be put into several projects in turn.
    FCopiedBook = SelectedBook();
    return true;
}

bool TOpssForm::IncludeBookInProject()
{
    // The selected row only decides whether the command is open; the book that is added is
    // FCopiedBook, taken earlier by CopyBook or ExcludeBookFromProject.
    if (!TopLevelBookSelected())
        return false;
    if (FCopiedBook <= 0) {
        ShowWarning(QStringLiteral("Книга операций для включения в проект не выделена."));
        return false;
    }
    const TNavigatorState& nav = NavigatorState();
    switch (AddBookToProject(FCopiedBook, nav.CurCntNo)) {
    case TProjectResult::Added:
        AfterProjectChange();
        return true;
    case TProjectResult::NoProject:
        ShowWarning(QStringLiteral("Список проектов пуст."));
        return false;
    case TProjectResult::Duplicate:
        ShowWarning(QStringLiteral("Книга операций <") + ReadBook(FCopiedBook).Name +
                    QStringLiteral("> уже существует в проекте <") +
                    QString::number(nav.CurCntNo, 'f', 0) + u'>');
        return false;
    case TProjectResult::NotTopLevel:
        TopLevelBookSelected();
        return false;
    // This is the one listed result that leaves the switch, for the warning after it; the others
    // return from their own branch.
    case TProjectResult::NoBook:
        break;
    }
    ShowWarning(QStringLiteral("Книга операций для включения в проект не выделена."));
    return false;
}

bool TOpssForm::ExcludeBookFromProject()
{
    const double book = SelectedBook();
    if (book <= 0) {
        ShowWarning(QStringLiteral("Книга операций для исключения из проекта не выделена."));
        return false;
    }
    if (!TopLevelBookSelected())
        return false;
    const double project = NavigatorState().CurCntNo;
    if (project <= 0) {
        ShowWarning(QStringLiteral("Список проектов пуст."));
        return false;
    }
    if (Dialogs().Question(QStringLiteral("Исключить выделенную книгу операций из проекта / взять "
                                          "в буфер обмена для переноса в другой проект?"),
                           QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return false;
    // Works as a cut: the link is removed and the book is kept in FCopiedBook, ready for
    // IncludeBookInProject in another project. The number was read at the start because the
    // refresh may rebuild the tree and lose the selection.
    RemoveBookFromProject(book, project);
    FCopiedBook = book;
    AfterProjectChange();
    return true;
}

bool TOpssForm::AttachBookToDivision()
{
    if (!TopLevelBookSelected())
        return false;
    // The book taken by "Копировать", into the navigator's current division.
    if (FCopiedBook <= 0) {
        ShowWarning(QStringLiteral("Книга операций для копирования не выделена."));
        return false;
    }
    const double division = NavigatorState().CurDivNo;
    if (division <= 0) {
        ShowWarning(QStringLiteral("Не выбрано подразделение в навигаторе."));
        return false;
    }
    SetBookDivision(FCopiedBook, division);
    AfterDivisionChange();
    return true;
}

bool TOpssForm::DetachBookFromDivision()
{
    if (!TopLevelBookSelected())
        return false;
    // Unlike attaching, detaching works on the selected book and not on the copied one. The row
    // supplies its name and its present division for the question.
    const TBookRow row = ReadBook(SelectedBook());
    const QString division =
        SelectStr(QStringLiteral("select DIV_NAME from DIVISIONS where DIV_NO = :N"),
                  {{QStringLiteral("N"), row.DivNo}});
    if (Dialogs().Question(QStringLiteral("Открепить книгу (статью доходов и расходов) <") +
                               row.Name + QStringLiteral("> от подразделения <") + division +
                               QStringLiteral(">?"),
                           QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return false;
    // Division 0 stands for "no division".
    SetBookDivision(row.No, 0);
    AfterDivisionChange();
    return true;
}
