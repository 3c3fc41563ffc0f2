/*
 * Builds the administrator's SQL monitor: a list of catalogue tables on the left, and on the right
 * the rows of the current table and a page for free SQL. Moving to another table runs ReloadRows,
 * which looks the table up in the catalogue, builds its select and records its name in FDatTable.
 * The editing commands act on that table and reload it afterwards, while the key and export
 * commands work from the table list. Each command that changes or exports something starts with
 * RequireMonitorAdmin, so it does not depend on the buttons being disabled.
 */
#include "core/shell/Monitor.h"

#include "core/db/Query.h"
#include "core/db/QueryModel.h"
#include "core/db/SharedQueries.h"
#include "core/lib/BaseLib.h"
#include "core/lib/Localization.h"
#include "core/report/PrintLib.h"
#include "core/shell/MainState.h"
#include "core/shell/MonitorData.h"
#include "core/ui/BaseLibWindows.h"
#include "core/ui/Dialogs.h"
#include "core/ui/EnterStr.h"
#include "core/ui/ModalRunner.h"

#include <QAction>
#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace {
// The grids are never edited in place: a change goes through EditCell and its dialog. Header
// sections are clickable because the form sorts by reopening the query, not by sorting the view.
QTableView* MakeGrid(QWidget* parent, const char* name, bool multi)
{
    auto* g = new QTableView(parent);
    g->setObjectName(QLatin1String(name));
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setSelectionMode(multi ? QAbstractItemView::ExtendedSelection
                              : QAbstractItemView::SingleSelection);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->verticalHeader()->setDefaultSectionSize(20);
    g->horizontalHeader()->setSectionsClickable(true);
    return g;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& text,
                        const QString& hint = QString())
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    b->setToolTip(hint);
    return b;
}
} // namespace

TMonitorForm::TMonitorForm(QWidget* parent)
    : QWidget(parent), FTabQuery(std::make_unique<TQuery>(&RequireMainDatabase())),
      FTabDatQuery(std::make_unique<TQuery>(&RequireMainDatabase()))
{
    setObjectName(QStringLiteral("MonitorForm"));
    setWindowTitle(QStringLiteral("SQL Монитор"));

    auto* top = new QHBoxLayout;
    RefreshBtn = MakeButton(this, "RefreshBtn", QStringLiteral("Обновить"),
                            QStringLiteral("Обновить все   F10"));
    RefreshBtn->setShortcut(Qt::Key_F10);
    ExportBtn = MakeButton(this, "ExportBtn", QStringLiteral("Выгрузить описание..."));
    top->addWidget(RefreshBtn);
    top->addWidget(ExportBtn);
    top->addStretch();

    auto* splitter = new QSplitter(this);
    auto* left = new QWidget(splitter);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    TabP = new QLabel(left);
    TabP->setObjectName(QStringLiteral("TabP"));
    TabG = MakeGrid(left, "TabG", true);
    leftLayout->addWidget(TabP);
    leftLayout->addWidget(TabG);

    PageControl1 = new QTabWidget(splitter);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    DatTS = new QWidget;
    DatTS->setObjectName(QStringLiteral("DatTS"));
    auto* datLayout = new QVBoxLayout(DatTS);
    DatP = new QLabel(DatTS);
    DatP->setObjectName(QStringLiteral("DatP"));
    DatG = MakeGrid(DatTS, "DatG", true);
    auto* datButtons = new QHBoxLayout;
    EditBtn = MakeButton(DatTS, "EditBtn", QStringLiteral("Изменить значение..."));
    DelBtn = MakeButton(DatTS, "DelBtn", QStringLiteral("Удалить запись..."));
    ClearBtn = MakeButton(DatTS, "ClearBtn", QStringLiteral("Очистить таблицу..."));
    datButtons->addWidget(EditBtn);
    datButtons->addWidget(DelBtn);
    datButtons->addStretch();
    datButtons->addWidget(ClearBtn);
    datLayout->addWidget(DatP);
    datLayout->addWidget(DatG);
    datLayout->addLayout(datButtons);
    PageControl1->addTab(DatTS, QStringLiteral("Данные"));

    SQLTS = new QWidget;
    SQLTS->setObjectName(QStringLiteral("SQLTS"));
    auto* sqlLayout = new QVBoxLayout(SQLTS);
    auto* sqlRow = new QHBoxLayout;
    SQLTextE = new QComboBox(SQLTS);
    SQLTextE->setObjectName(QStringLiteral("SQLTextE"));
    SQLTextE->setEditable(true);
    SQLTextE->addItems({QStringLiteral("select * from ..."), QStringLiteral("update ... set ..."),
                        QStringLiteral("delete from ... where ..."),
                        QStringLiteral("truncate table ...")});
    // Leaves the edit line empty, so none of the sample statements stands ready to be executed.
    SQLTextE->setCurrentIndex(-1);
    SQLTextE->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    ExecBtn = MakeButton(SQLTS, "ExecBtn", QStringLiteral("Выполнить..."));
    sqlRow->addWidget(SQLTextE);
    sqlRow->addWidget(ExecBtn);
    SQLG = MakeGrid(SQLTS, "SQLG", false);
    // Free SQL comes back as finished rows and column names, not as an open query, so this grid
    // has an item model where the other two have a TQueryModel.
    FSQLModel = new QStandardItemModel(this);
    SQLG->setModel(FSQLModel);
    sqlLayout->addLayout(sqlRow);
    sqlLayout->addWidget(SQLG);
    PageControl1->addTab(SQLTS, QStringLiteral("SQL"));
    splitter->setSizes({460, 740});

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(splitter);

    FTabModel = new TQueryModel(FTabQuery.get(), this);
    FTabModel->SetColumnTitle(QStringLiteral("TAB_NO"), QStringLiteral("ID"));
    FTabModel->SetColumnTitle(QStringLiteral("TAB_NAME"), QStringLiteral("Таблица"));
    FTabModel->SetColumnTitle(QStringLiteral("TAB_TEXT"), QStringLiteral("Наименование"));
    FTabModel->SetColumnTitle(QStringLiteral("TAB_CODE"), QStringLiteral("Код"));
    FTabModel->AttachView(TabG);
    FDatModel = new TQueryModel(FTabDatQuery.get(), this);
    FDatModel->AttachView(DatG);

    // The table list's popup menu.
    TabG->setContextMenuPolicy(Qt::ActionsContextMenu);
    // The menu consists of the actions added to the grid, in the order of these calls. The slot
    // parameter is generic so that both member functions and the lambda for selecting all rows
    // fit.
    const auto item = [this](const char* name, const QString& text, auto slot) {
        auto* a = new QAction(text, this);
        a->setObjectName(QLatin1String(name));
        TabG->addAction(a);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    item("SeqItem", QStringLiteral("Пересоздать генераторы ключей для выбранных таблиц"),
         &TMonitorForm::RecreateSequences);
    item("NextKeyItem",
         QStringLiteral("Получить следующее значение уникального ключа для выбранной таблицы"),
         &TMonitorForm::ShowNextKey);
    item("ExportItem", QStringLiteral("Выгрузить описания выделенных таблиц"),
         &TMonitorForm::ExportFields);
    item("SelectAllItem", QStringLiteral("Выделить все"),
         [this] { SelectAllRows(*FTabQuery, TabG); });

    connect(RefreshBtn, &QPushButton::clicked, this, &TMonitorForm::RefreshAll);
    connect(ExportBtn, &QPushButton::clicked, this, &TMonitorForm::ExportFields);
    connect(ExecBtn, &QPushButton::clicked, this, &TMonitorForm::ExecBtnClick);
    connect(ClearBtn, &QPushButton::clicked, this, &TMonitorForm::ClearBtnClick);
    connect(DelBtn, &QPushButton::clicked, this, &TMonitorForm::DeleteRow);
    // The button works on the current cell and does nothing when there is none; a double click
    // brings its own cell.
    connect(EditBtn, &QPushButton::clicked, this, [this] {
        const QModelIndex i = DatG->currentIndex();
        if (i.isValid())
            EditCell(i.row(), i.column());
    });
    connect(DatG, &QTableView::doubleClicked, this,
            [this](const QModelIndex& i) { EditCell(i.row(), i.column()); });
    connect(TabG->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
        // The sort field belongs to the table just left and may not exist in the next one, where
        // the order by would fail.
        FDatSort.clear();
        FDatDir.clear();
        ReloadRows();
    });
    connect(TabG->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
        const QString field = FTabQuery->FieldName(column);
        // The name goes into the SQL text of OpenTables unquoted, so anything but a plain
        // identifier is refused.
        if (!TDatabase::IsIdentifier(field))
            return;
        // Another column starts with no remembered direction; a repeated click on the same one
        // keeps it, so ToggleSortOrder can switch it.
        if (field != FTabSort)
            FTabDir.clear();
        FTabSort = field;
        // A copy is passed, so that FTabSort stays the bare field name whatever ToggleSortOrder
        // writes into its argument. The direction is taken from FTabDir.
        QString clause = field;
        ToggleSortOrder(clause, FTabDir);
        // The argument is evaluated before OpenTables closes the query, so the current table is
        // remembered and found again in the new order.
        OpenTables(CurrentTabNo());
    });
    connect(DatG->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
        const QString field = FTabDatQuery->FieldName(column);
        if (!TDatabase::IsIdentifier(field))
            return;
        // The same rule as in the table list, but only the rows are reopened, since the current
        // table does not change.
        if (field != FDatSort)
            FDatDir.clear();
        FDatSort = field;
        QString clause = field;
        ToggleSortOrder(clause, FDatDir);
        ReloadRows();
    });

    LocalizeForm(this);
    // The window is the administrator's: everyone else sees it disabled and empty, and every
    // command checks again.
    if (!IsAdmin) {
        TabP->setText(QStringLiteral("Нет доступа."));
        DisableFormExcept(this, {});
        return;
    }
    RefreshAll();
}

TMonitorForm::~TMonitorForm() = default;

// 0 stands for no current table, both when the query is closed and when the list is empty.
// OpenTables, ReloadRows and ShowNextKey all rely on this value.
double TMonitorForm::CurrentTabNo()
{
    if (!FTabQuery->Active() || FTabQuery->IsEmpty())
        return 0;
    return FTabQuery->FieldByName(QStringLiteral("TAB_NO")).AsFloat();
}

// Rereads the list in the chosen order and returns to the table keepTabNo; 0 skips the search.
// Only tables with a nonzero TAB_MONITOR are listed. FTabSort must hold a field name, as it is
// always placed after order by.
void TMonitorForm::OpenTables(double keepTabNo)
{
    FTabQuery->Close();
    FTabQuery->SetSql(QStringLiteral("select TAB_NO, TAB_NAME, TAB_TEXT, TAB_CODE, TAB_SEQ_ORA\n"
                                     "from TABLESS\nwhere (TAB_MONITOR <> 0)\norder by ") +
                      FTabSort + (FTabDir.isEmpty() ? QString() : u' ' + FTabDir));
    FTabQuery->Open();
    if (keepTabNo != 0)
        FTabQuery->Locate(QStringLiteral("TAB_NO"), keepTabNo);
    const int count = FTabQuery->RecordCount();
    TabP->setText(QStringLiteral("Таблицы Karvelin - %1").arg(count));
    TabG->setColumnHidden(FTabQuery->FindFieldIndex(QStringLiteral("TAB_SEQ_ORA")), true);
    // Widths go by position in the select list above: 0 is TAB_NO, 1 is TAB_NAME and 2 is
    // TAB_TEXT. A change in the order of the fields must be followed here.
    TabG->setColumnWidth(0, 50);
    TabG->setColumnWidth(1, 120);
    TabG->setColumnWidth(2, 200);
}

void TMonitorForm::RefreshAll()
{
    OpenTables(CurrentTabNo());
    ReloadRows();
}

// Shows the rows of the current table, or the reason why they can't be shown, in the label DatP.
// It is also the common last step of the editing commands, so the grid shows what the database
// really holds, even after a failed change.
void TMonitorForm::ReloadRows()
{
    FTabDatQuery->Close();
    // Emptied first: if no table is current or the catalogue gives none, EditCell, DeleteRow and
    // ClearBtnClick find it empty and stop.
    FDatTable.clear();
    const double tabNo = CurrentTabNo();
    if (tabNo == 0) {
        DatP->clear();
        return;
    }
    QString why;
    const std::optional<TCatalogTable> t = CatalogTable(tabNo, &why);
    if (!t) {
        DatP->setText(why);
        return;
    }
    TDatabase& db = RequireMainDatabase();
    FDatTable = t->Name;
    // The names are quoted as identifiers for this database, both the table here and the sort
    // column below, since they become part of the SQL text.
    QString sql = QStringLiteral("select *\nfrom ") + QuoteIdent(db, t->Name);
    if (!FDatSort.isEmpty())
        sql += QStringLiteral("\norder by ") + QuoteIdent(db, FDatSort) + u' ' + FDatDir;
    FTabDatQuery->SetSql(sql);
    // The key field is what lets the query write a single row back. Without one the table can be
    // viewed, but the edit and delete buttons are disabled.
    if (!t->KeyField.isEmpty())
        FTabDatQuery->SetUpdateTable(t->Name, t->KeyField);
    try {
        // A table listed in the catalogue may still fail to open in the database; the error then
        // takes the place of the row count.
        FTabDatQuery->Open();
    } catch (const EDatabaseError& e) {
        DatP->setText(e.Message);
        return;
    }
    DatP->setText(QStringLiteral("Таблица ") + t->Name + QStringLiteral(" - ") +
                  QString::number(FTabDatQuery->RecordCount()) + QStringLiteral(" записей"));
    const bool editable = !t->KeyField.isEmpty() && IsAdmin;
    EditBtn->setEnabled(editable);
    DelBtn->setEnabled(editable);
}

// Asks for the new value of one cell in a dialog and writes it through the query. Leaving the
// dialog without accepting changes nothing and skips the reload.
void TMonitorForm::EditCell(int row, int column)
{
    if (!RequireMonitorAdmin() || FDatTable.isEmpty() || row < 0 || column < 0)
        return;
    if (FTabDatQuery->KeyField().isEmpty()) {
        ShowWarning(QStringLiteral("У таблицы нет ключа: изменение невозможно."));
        return;
    }
    // Grid rows count from 0 and records from 1, so grid row 4 is record 5. The column number is
    // used as the field index unchanged.
    FTabDatQuery->SetRecNo(row + 1);
    TField field = FTabDatQuery->Fields(column);
    TEnterStrForm entry(this);
    entry.setWindowTitle(FDatTable);
    entry.StrL->setText(field.FieldName());
    entry.StrE->setText(field.AsString());
    if (ShowModal(&entry) != QDialog::Accepted)
        return;
    try {
        FTabDatQuery->Edit();
        // The value is handed over as the typed text, whatever the type of the column. A database
        // error raised on the way is shown to the user.
        field.SetValue(entry.StrE->text());
        FTabDatQuery->Post();
    } catch (const EDatabaseError& e) {
        // Drops the unfinished edit, so the query is out of edit state before ReloadRows closes
        // and reopens it.
        FTabDatQuery->Cancel();
        ShowError(e.Message);
    }
    ReloadRows();
}

// Deletes one record, the query's current one, however many rows are selected in the grid.
void TMonitorForm::DeleteRow()
{
    if (!RequireMonitorAdmin() || FDatTable.isEmpty() || FTabDatQuery->IsEmpty())
        return;
    if (FTabDatQuery->KeyField().isEmpty() || !AskYesNo(QStringLiteral("Удалить запись?")))
        return;
    try {
        FTabDatQuery->Delete();
    } catch (const EDatabaseError& e) {
        ShowError(e.Message);
    }
    ReloadRows();
}

void TMonitorForm::ExecBtnClick()
{
    if (!RequireMonitorAdmin())
        return;
    // The question is passed in as a function, so RunFreeSql decides when to ask and this form
    // only supplies the dialog. A No from the user comes back as an outcome of its own.
    const TFreeSqlResult r =
        RunFreeSql(SQLTextE->currentText(), [](const QString& q) { return AskYesNo(q); });
    using O = TFreeSqlResult::TOutcome;
    switch (r.Outcome) {
    case O::Refused:
        ShowWarning(r.Message);
        return;
    case O::Failed:
        ShowError(r.Message);
        return;
    case O::Rows: {
        // Removes the headers along with the rows, so the columns of the previous result don't
        // remain when the new one has fewer.
        FSQLModel->clear();
        FSQLModel->setHorizontalHeaderLabels(r.Columns);
        for (const QVector<QVariant>& row : r.Rows) {
            QList<QStandardItem*> items;
            // Values are turned into text in the same way as in the reminder view. The model takes
            // ownership of the items with appendRow.
            for (const QVariant& v : row)
                items << new QStandardItem(TQueryModel::DisplayText(v));
            FSQLModel->appendRow(items);
        }
        return;
    }
    case O::Command:
        // The command may have changed the very table shown on the data page.
        ReloadRows();
        return;
    case O::Declined:
        return;
    }
}

// Asks twice, because clearing removes every row of the table, and a No to either question leaves
// it untouched. The upper-case name is only for the questions; the table to clear is given by its
// catalogue number.
void TMonitorForm::ClearBtnClick()
{
    if (!RequireMonitorAdmin() || FDatTable.isEmpty())
        return;
    const QString t = FDatTable.toUpper();
    if (!AskYesNo(QStringLiteral("Вы собираетесь УДАЛИТЬ ВСЕ ДАННЫЕ из таблицы ") + t +
                  QStringLiteral(". Продолжайте работу только в том случае, если Вы уверены в "
                                 "своих действиях. Перед началом удаления рекомендуем сделать "
                                 "резервную копию базы данных с помощью утилиты Backup. "
                                 "Продолжить работу?")))
        return;
    if (!AskYesNo(QStringLiteral("Ваши действия будут запротоколированы. Удалить ВСЕ ДАННЫЕ из "
                                 "таблицы ") +
                  t + QStringLiteral(" ?")))
        return;
    ClearCatalogTable(CurrentTabNo());
    ReloadRows();
}

// Gathers the numbers into a list first, so RecreateSequences and ExportTableFields work from a
// fixed set and not from the live selection. With nothing selected the list is empty.
QList<double> TMonitorForm::SelectedTabNos()
{
    QList<double> result;
    ForEachSelectedRow(*FTabQuery, TabG, QStringLiteral("TAB_NO"), QString(),
                       [&](const TField& key) { result << key.AsFloat(); });
    return result;
}

void TMonitorForm::RecreateSequences()
{
    if (!RequireMonitorAdmin())
        return;
    if (!AskYesNo(QStringLiteral("Генераторы уникальных ключей выбранных таблиц будут удалены и "
                                 "созданы заново. Пересоздать генераторы ключей для выбранных "
                                 "таблиц?")))
        return;
    QStringList skipped;
    // Each table is handled on its own: a refusal or database error is noted and the loop goes on.
    // With three tables and one failing, the other two are still processed and one warning at the
    // end gives the reason.
    for (double tabNo : SelectedTabNos()) {
        QString why;
        try {
            // A negative result means the sequence was not reset, and why then holds the reason.
            if (ResetTableSequence(tabNo, &why) < 0)
                skipped << why;
        } catch (const EDatabaseError& e) {
            skipped << e.Message;
        }
    }
    if (!skipped.isEmpty())
        ShowWarning(skipped.join(u'\n'));
}

// Works on the current table, not on the selection, and does nothing when the list is empty.
void TMonitorForm::ShowNextKey()
{
    if (!RequireMonitorAdmin() || CurrentTabNo() == 0)
        return;
    QString why;
    const qint64 next = NextTableSequenceValue(CurrentTabNo(), &why);
    // Negative values are kept for failure, so 0 and above are shown as the key.
    if (next < 0) {
        ShowWarning(why);
        return;
    }
    ShowMessage(QStringLiteral("Таблица ") +
                FTabQuery->FieldByName(QStringLiteral("TAB_NAME")).AsString() +
                QStringLiteral(": следующий ключ - ") + QString::number(next));
}

void TMonitorForm::ExportFields()
{
    if (!RequireMonitorAdmin())
        return;
    if (!AskYesNo(QStringLiteral("Выгрузить описания выделенных таблиц в файл формата MS Excel ?")))
        return;
    const QString file = Dialogs().SaveFileName(QStringLiteral("Выгрузить описание"),
                                                QStringLiteral("Отчет Excel 1.xlsx"),
                                                QStringLiteral("Книга Excel (*.xlsx)"));
    // An empty name means the user left the file dialog without choosing, so nothing is written.
    if (file.isEmpty())
        return;
    QString error;
    // The finished file is announced and opened only after success; on failure the user sees the
    // error text and the command ends.
    if (!ExportTableFields(SelectedTabNos(), file, &error)) {
        ShowError(error);
        return;
    }
    ShowMessage(QStringLiteral("Выгрузка описания выделенных таблиц в файл формата MS Excel "
                               "завершена. Файл: ") +
                file);
    OpenFileInShell(file, QString(), {QFileInfo(file).absolutePath()});
}
