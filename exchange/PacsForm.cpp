/*
 * Drives a window where packages of database tables are defined, exported, imported and emptied.
 * Three queries feed three grids: the packages, the tables of the current package and the table
 * catalogue; the current row of the first supplies the parameter of the second. A typical handler
 * takes the package from CurrentPackage, has the user confirm, works inside Guarded and then
 * reloads the lists. The data work is left to the free functions of PacsData and to the import and
 * dump services. RegisterPacsWindow has to run before the window can be opened through its slot.
 */
#include "exchange/PacsForm.h"

#include "core/db/Query.h"
#include "core/db/QueryModel.h"
#include "core/db/SharedQueries.h"
#include "core/lib/BaseLibEdit.h"
#include "core/lib/IniFile.h"
#include "core/lib/Localization.h"
#include "core/lib/Messages.h"
#include "core/lib/Paths.h"
#include "core/shell/FormsRegistry.h"
#include "core/shell/MainState.h"
#include "core/shell/ServiceFunctions.h"
#include "core/ui/BaseLibWindows.h"
#include "core/ui/Dialogs.h"
#include "core/ui/GridColumns.h"
#include "exchange/Dump.h"
#include "exchange/ExchangeUi.h"
#include "exchange/PackageExport.h"
#include "exchange/PackageFile.h"
#include "exchange/PackageImport.h"
#include "exchange/PacsData.h"

#include <QAction>
#include <QCheckBox>
#include <QDate>
#include <QDir>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

#include <exception>

namespace {

using K = TDictEditField::TKind;

// Runs the work and turns a failure into an error box. The caller carries on after it, so a
// handler's final refresh runs even when the work threw, and a result variable set inside the work
// keeps its starting value. A return inside the work leaves only the work, not the handler. Calls
// may nest: RefreshAll calls RefreshTables, which reports its own errors, and the outer call does
// not see them again.
template <typename F> void Guarded(F&& work)
{
    try {
        work();
    } catch (const EPackageError& e) {
        ShowError(e.Message);
    } catch (const EDatabaseError& e) {
        // The two program exceptions come before std::exception because the first matching handler
        // wins: a base class listed earlier would take its derived ones and lose their Message
        // text.
        ShowError(e.Message);
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
    }
}

// No is the default button, so pressing Enter by reflex does not start a deletion. Any answer
// other than Yes counts as a refusal.
bool Ask(const QString& text)
{
    return Dialogs().Question(text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
           QMessageBox::Yes;
}

// The definition from which TDictEditor builds the package editor. PAC_NAME is the one Text field;
// it is also the required one and the one that gets the focus.
TDictEditorDef PackageEditorDef()
{
    TDictEditorDef e;
    e.FormName = QStringLiteral("PacForm");
    e.Caption = QStringLiteral("Пакет обмена данными");
    e.Fields = {{QStringLiteral("ID:"), QStringLiteral("PAC_NO"), K::Key},
                {QStringLiteral("Наименование:"), QStringLiteral("PAC_NAME"), K::Text, 50},
                {QStringLiteral("База - откуда:"), QStringLiteral("PAC_BAS_NO_FR"), K::Key},
                {QStringLiteral("База - куда:"), QStringLiteral("PAC_BAS_NO_TO"), K::Key},
                {QStringLiteral("Создан:"), QStringLiteral("PAC_DATE_CRE"), K::Key},
                {QStringLiteral("Экспортирован:"), QStringLiteral("PAC_DATE_EXP"), K::Key},
                {QStringLiteral("Выслан:"), QStringLiteral("PAC_DATE_SEN"), K::Key},
                {QStringLiteral("Импортирован:"), QStringLiteral("PAC_DATE_IMP"), K::Key}};
    e.Required = {QStringLiteral("PAC_NAME")};
    e.RequiredMessage = QStringLiteral("Введите наименование пакета.");
    e.FocusField = QStringLiteral("PAC_NAME");
    return e;
}

// The export folder of the general settings, where the dialogs of the window open (not the
// program's working folder when the setting is empty or relative, nor a folder this machine
// cannot use).
QString ExportFolder(TDatabase* db)
{
    // Read from the database at each call, so a changed setting counts from the next dialog on. A
    // missing PREFERENCES row is treated like an empty setting.
    TQuery q(db);
    q.SetSql(QStringLiteral("SELECT PRE_EXP_DIR FROM PREFERENCES WHERE PRE_NO = 100"));
    q.Open();
    return ExchangeDialogFolder(q.Eof() ? QString() : q.Fields(0).AsString());
}

// The label starts without text: RefreshAll and RefreshTables write the title together with the
// record count.
QLabel* Caption(const char* name, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

QPushButton* Button(const char* name, const QString& text, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

} // namespace

// --- TPacForm ------------------------------------------------------------------------------------

TPacForm::TPacForm(TQuery& udi, QWidget* parent) : TDictEditor(PackageEditorDef(), udi, parent)
{
    // The base constructor has finished by now, so the localization works on the editor as built
    // from its definition.
    LocalizeForm(this);
}

// --- TPacsForm -----------------------------------------------------------------------------------

TPacsForm::TPacsForm(QWidget* parent)
    : QWidget(parent), FPacs(std::make_unique<TQuery>(&RequireMainDatabase())),
      FPacTabs(std::make_unique<TQuery>(&RequireMainDatabase())),
      FTabs(std::make_unique<TQuery>(&RequireMainDatabase())),
      FUdi(std::make_unique<TQuery>(&RequireMainDatabase()))
{
    setObjectName(QStringLiteral("PacsForm"));
    setWindowTitle(QStringLiteral("Обмен данными"));
    // Closing the window destroys it along with its queries, so it has to be created with new, as
    // the registered factory does, and pointers to it must not be kept past closing.
    setAttribute(Qt::WA_DeleteOnClose);
    FPacs->SetSql(QStringLiteral("select * from PACKAGES order by PAC_NO"));
    // PACTAB only pairs package and table numbers here; the names come from TABLESS. A PACTAB row
    // whose table number is not in the catalogue therefore does not appear in the grid.
    // RefreshTables supplies :PacNo.
    FPacTabs->SetSql(QStringLiteral("select TAB_NO, TAB_CODE, TAB_NAME, TAB_TEXT from PACTAB, "
                                    "TABLESS where (PCT_TAB_NO = TAB_NO) and (PCT_PAC_NO = :PacNo) "
                                    "order by TAB_NAME"));
    FTabs->SetSql(QStringLiteral("select TAB_NO, TAB_CODE, TAB_NAME, TAB_TEXT from TABLESS "
                                 "order by TAB_NAME"));
    // A separate single-row query for the editor, so that adding or changing a package does not go
    // through the query behind the package grid. PAC_NO is named as the key of its update table.
    FUdi->SetSql(QStringLiteral("select * from PACKAGES where PAC_NO = :UdiNo"));
    FUdi->SetUpdateTable(QStringLiteral("PACKAGES"), QStringLiteral("PAC_NO"));

    // Packages.
    auto* left = new QWidget(this);
    auto* ll = new QVBoxLayout(left);
    ll->setContentsMargins(0, 0, 0, 0);
    PacsP = Caption("PacsP", left);
    PacsGrid = ExchangeGrid("PacsGrid", left);
    auto* pacButtons = new QHBoxLayout;
    auto* addBtn = Button("AddPacBtn", QStringLiteral("Добавить"), left);
    auto* editBtn = Button("EditPacBtn", QStringLiteral("Изменить"), left);
    auto* delBtn = Button("DelPacBtn", QStringLiteral("Удалить"), left);
    auto* refreshBtn = Button("RefreshBtn", QStringLiteral("Обновить все   F10"), left);
    for (QPushButton* b : {addBtn, editBtn, delBtn, refreshBtn})
        pacButtons->addWidget(b);
    ll->addWidget(new QLabel(QStringLiteral("Пакеты данных"), left));
    ll->addWidget(PacsP);
    ll->addWidget(PacsGrid, 1);
    ll->addLayout(pacButtons);

    // Tables.
    auto* middle = new QWidget(this);
    auto* ml = new QVBoxLayout(middle);
    ml->setContentsMargins(0, 0, 0, 0);
    PacTabsP = Caption("PacTabsP", middle);
    PacTabsGrid = ExchangeGrid("PacTabsGrid", middle);
    // With this policy Qt builds the context menu from the grid's own actions, so adding
    // clearAction to the grid is all the menu needs.
    PacTabsGrid->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* clearAction = new QAction(QStringLiteral("&Очистить таблицы..."), PacTabsGrid);
    clearAction->setObjectName(QStringLiteral("ClearTablesAction"));
    PacTabsGrid->addAction(clearAction);
    TabsP = Caption("TabsP", middle);
    TabsGrid = ExchangeGrid("TabsGrid", middle);
    auto* tabButtons = new QHBoxLayout;
    auto* includeBtn = Button("IncludeBtn", QStringLiteral("Включить в пакет"), middle);
    auto* excludeBtn = Button("ExcludeBtn", QStringLiteral("Исключить из пакета"), middle);
    tabButtons->addWidget(includeBtn);
    tabButtons->addWidget(excludeBtn);
    tabButtons->addStretch();
    ml->addWidget(PacTabsP);
    ml->addWidget(PacTabsGrid, 1);
    ml->addLayout(tabButtons);
    ml->addWidget(TabsP);
    ml->addWidget(TabsGrid, 1);

    // Actions.
    auto* right = new QGroupBox(QStringLiteral("Действия"), this);
    auto* rl = new QVBoxLayout(right);
    ExpTxtBtn = Button("ExpTxtBtn", QStringLiteral("Экспорт в текст..."), right);
    ExpDmpBtn = Button("ExpDmpBtn", QStringLiteral("Экспорт в DMP..."), right);
    ImpTxtBtn = Button("ImpTxtBtn", QStringLiteral("Импорт из текста"), right);
    ImpDmpBtn = Button("ImpDmpBtn", QStringLiteral("Импорт из DMP..."), right);
    UpdateCB = new QCheckBox(QStringLiteral("Обновлять данные"), right);
    UpdateCB->setObjectName(QStringLiteral("UpdateCB"));
    UpdateCB->setChecked(true);
    AskCB = new QCheckBox(QStringLiteral("При обновлении спрашивать "), right);
    AskCB->setObjectName(QStringLiteral("AskCB"));
    for (QPushButton* b : {ExpTxtBtn, ExpDmpBtn, ImpTxtBtn, ImpDmpBtn})
        rl->addWidget(b);
    rl->addSpacing(12);
    rl->addWidget(new QLabel(QStringLiteral("При совпадении номеров\nзаписей:"), right));
    rl->addWidget(UpdateCB);
    rl->addWidget(AskCB);
    rl->addStretch();

    auto* split = new QSplitter(this);
    split->addWidget(left);
    split->addWidget(middle);
    split->addWidget(right);
    split->setStretchFactor(0, 2);
    split->setStretchFactor(1, 3);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(split);

    // The models borrow the queries that the window owns. They have to be attached before the
    // selection model is used below, since setting a model on a view gives the view a new
    // selection model.
    FPacsModel = new TQueryModel(FPacs.get(), this);
    FPacsModel->AttachView(PacsGrid);
    FPacTabsModel = new TQueryModel(FPacTabs.get(), this);
    FPacTabsModel->AttachView(PacTabsGrid);
    FTabsModel = new TQueryModel(FTabs.get(), this);
    FTabsModel->AttachView(TabsGrid);
    // Both table queries return the same four columns, so they share their titles.
    for (TQueryModel* m : {FPacTabsModel, FTabsModel}) {
        m->SetColumnTitle(QStringLiteral("TAB_NO"), QStringLiteral("ID"));
        m->SetColumnTitle(QStringLiteral("TAB_CODE"), QStringLiteral("Код"));
        m->SetColumnTitle(QStringLiteral("TAB_NAME"), QStringLiteral("Таблица"));
        m->SetColumnTitle(QStringLiteral("TAB_TEXT"), QStringLiteral("Наименование"));
    }
    FPacsModel->SetColumnTitle(QStringLiteral("PAC_NO"), QStringLiteral("ID"));
    FPacsModel->SetColumnTitle(QStringLiteral("PAC_NAME"), QStringLiteral("Наименование"));
    FPacsModel->SetColumnTitle(QStringLiteral("PAC_DATE_CRE"), QStringLiteral("Создан"));
    FPacsModel->SetColumnTitle(QStringLiteral("PAC_DATE_EXP"), QStringLiteral("Экспорт"));
    FPacsModel->SetColumnTitle(QStringLiteral("PAC_DATE_IMP"), QStringLiteral("Импорт"));

    connect(addBtn, &QPushButton::clicked, this, [this] { AddPackage(); });
    connect(editBtn, &QPushButton::clicked, this, [this] { EditPackage(); });
    connect(PacsGrid, &QTableView::doubleClicked, this, [this] { EditPackage(); });
    connect(delBtn, &QPushButton::clicked, this, [this] { DeletePackage(); });
    connect(refreshBtn, &QPushButton::clicked, this, [this] { RefreshAll(); });
    auto* f10 = new QAction(this);
    f10->setShortcut(Qt::Key_F10);
    // F10 acts while the focus is in this window or one of its children, so it does not refresh
    // from another window of the program.
    f10->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(f10);
    connect(f10, &QAction::triggered, this, [this] { RefreshAll(); });
    connect(includeBtn, &QPushButton::clicked, this, [this] { AddTables(); });
    connect(excludeBtn, &QPushButton::clicked, this, [this] { RemoveTables(); });
    connect(clearAction, &QAction::triggered, this, [this] { ClearTables(); });
    connect(ExpTxtBtn, &QPushButton::clicked, this, [this] { ExportToText(); });
    connect(ImpTxtBtn, &QPushButton::clicked, this, [this] { ImportFromText(); });
    connect(ExpDmpBtn, &QPushButton::clicked, this, [this] { ExportToDump(); });
    connect(ImpDmpBtn, &QPushButton::clicked, this, [this] { ImportFromDump(); });

    // The first load comes before the connection below, so opening the package list does not fire
    // the handler while the window is still being filled; RefreshAll loads the tables itself.
    RefreshAll();
    // From here on, moving to another package reloads its table list. A new model on PacsGrid
    // would bring a new selection model, and this connection would have to be made again.
    connect(PacsGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { RefreshTables(); });
    LocalizeForm(this);
}

// Defined here and not in the header because TQuery is only forward declared there, while deleting
// through unique_ptr needs the complete type.
TPacsForm::~TPacsForm() = default;

// Reloads the packages, the catalogue and then the current package's tables, keeping the user on
// the same package. An error in the first two stops the rest of the reload; the captions not yet
// reached keep their old counts.
void TPacsForm::RefreshAll()
{
    Guarded([&] {
        // The key is taken before Close because CurrentPackage answers 0 for a closed query. If
        // the user stood on package 205, the list is reopened and Locate looks for 205 again; on
        // the first load there is nothing to return to.
        const qint64 current = CurrentPackage();
        FPacs->Close();
        FPacs->Open();
        if (current != 0)
            FPacs->Locate(QStringLiteral("PAC_NO"), current);
        ArrangeGridColumns(PacsGrid, *FPacs,
                           {QStringLiteral("PAC_NAME"), QStringLiteral("PAC_NO"),
                            QStringLiteral("PAC_DATE_CRE"), QStringLiteral("PAC_DATE_EXP"),
                            QStringLiteral("PAC_DATE_IMP")},
                           200);
        PacsP->setText(QStringLiteral("Пакеты - %1").arg(FPacs->RecordCount()));
        FTabs->Close();
        FTabs->Open();
        ArrangeGridColumns(
            TabsGrid, *FTabs,
            {QStringLiteral("TAB_TEXT"), QStringLiteral("TAB_NAME"), QStringLiteral("TAB_CODE")},
            220);
        TabsP->setText(QStringLiteral("Таблицы доступные - %1").arg(FTabs->RecordCount()));
        // Called explicitly because the row-change signal does not fire when the current row stays
        // the same, though its tables may have changed.
        RefreshTables();
    });
}

// Reloads only the middle list. It runs on each change of the package row and after tables are
// added or removed, when the packages and the catalogue need no reload.
void TPacsForm::RefreshTables()
{
    Guarded([&] {
        FPacTabs->Close();
        // The parameter has to be set before Open, for the query reads it then. With no package it
        // is 0, the value this window uses for none.
        FPacTabs->SetParam(QStringLiteral("PacNo"), CurrentPackage());
        FPacTabs->Open();
        ArrangeGridColumns(
            PacTabsGrid, *FPacTabs,
            {QStringLiteral("TAB_TEXT"), QStringLiteral("TAB_NAME"), QStringLiteral("TAB_CODE")},
            220);
        PacTabsP->setText(QStringLiteral("Таблицы в пакете - %1").arg(FPacTabs->RecordCount()));
    });
}

// Returns 0 for a closed or empty list, so callers test for 0 before they use the key. A package
// numbered 0 could not be handled by this window.
qint64 TPacsForm::CurrentPackage() const
{
    if (!FPacs->Active() || FPacs->IsEmpty())
        return 0;
    return FPacs->FieldByName(QStringLiteral("PAC_NO")).AsLargeInt();
}

// Returns the keys of the selected rows, or the key of the current record when no row is selected.
// An empty result therefore means a closed or empty query, not a missing selection. The handlers
// for adding, removing and clearing tables all rely on this.
QVector<qint64> TPacsForm::SelectedKeys(QTableView* grid, TQuery& query,
                                        const QString& keyField) const
{
    QVector<qint64> keys;
    if (!query.Active() || query.IsEmpty())
        return keys;
    const int column = query.FindFieldIndex(keyField);
    // Grid row numbers are used directly as query row numbers. A sorting or filtering proxy
    // between the query model and the grid would break that match and yield the keys of other
    // tables.
    for (int row : SelectedRowsInOrder(grid))
        keys << query.Value(row, column).toLongLong();
    if (keys.isEmpty())
        keys << query.FieldByName(keyField).AsLargeInt();
    return keys;
}

// Returns true when the new package was stored. A failure is shown and leaves false.
bool TPacsForm::AddPackage()
{
    bool stored = false;
    Guarded([&] {
        TQuery& udi = *FUdi;
        // The key of the new row comes from the sequence PAC_NO_SEQ. The editor is made through a
        // callback, which hands ownership to the helper; FUdi is captured by reference and
        // outlives the call, being a member of the window.
        stored = InsertViaForm(
            udi, FPacs.get(), QStringLiteral("PAC_NO_SEQ"), QStringLiteral("PAC_NO"),
            [&udi] { return std::unique_ptr<TEditorForm>(new TPacForm(udi)); },
            &RequireMainDatabase());
    });
    RefreshAll();
    return stored;
}

// Also reached by a double click in the package grid. An empty list makes it return false without
// a message.
bool TPacsForm::EditPackage()
{
    if (CurrentPackage() == 0)
        return false;
    bool stored = false;
    Guarded([&] {
        TQuery& udi = *FUdi;
        stored = UpdateViaForm(
            udi, *FPacs, QStringLiteral("PAC_NO"), QStringLiteral("PAC_NO"),
            [&udi] { return std::unique_ptr<TEditorForm>(new TPacForm(udi)); },
            &RequireMainDatabase());
    });
    RefreshAll();
    return stored;
}

bool TPacsForm::DeletePackage()
{
    const qint64 key = CurrentPackage();
    if (key == 0)
        return false;
    // Tested before the question, so the user is told at once instead of confirming a deletion
    // that the free function would refuse anyway.
    if (key == ProtectedPackageNo) {
        ShowMessage(ProtectedPackageText);
        return false;
    }
    if (!Ask(QStringLiteral("Удалить пакет обмена данными ?")))
        return false;
    bool deleted = false;
    // The leading :: is needed: inside the class the plain name means this method, which takes no
    // arguments. The same holds for ::PackageTables below, hidden by the accessor of that name.
    Guarded([&] { deleted = ::DeletePackage(&RequireMainDatabase(), key); });
    RefreshAll();
    return deleted;
}

// Puts the selected catalogue rows into the current package. Without a selection the current
// catalogue row is taken, so the command works on one table straight away.
void TPacsForm::AddTables()
{
    const qint64 key = CurrentPackage();
    if (key == 0) {
        ShowMessage(QStringLiteral("Список пакетов обмена пуст."));
        return;
    }
    const QVector<qint64> tables = SelectedKeys(TabsGrid, *FTabs, QStringLiteral("TAB_NO"));
    if (tables.isEmpty() ||
        !Ask(QStringLiteral("Включить выделенные таблицы в пакет <%1> ?").arg(key)))
        return;
    Guarded([&] {
        // Refusals do not undo the rest: with three tables chosen and one already in the package,
        // two are added and one message is shown. Several refusals are joined into one box, a line
        // apiece.
        const QStringList refused =
            AddTablesToPackage(&RequireMainDatabase(), key,
                               FPacs->FieldByName(QStringLiteral("PAC_NAME")).AsString(), tables);
        if (!refused.isEmpty())
            ShowMessage(refused.join(u'\n'));
    });
    RefreshTables();
}

// Does nothing, without a message, when there is no package or its list is empty. The key and the
// tables are both read before the question.
void TPacsForm::RemoveTables()
{
    const qint64 key = CurrentPackage();
    const QVector<qint64> tables = SelectedKeys(PacTabsGrid, *FPacTabs, QStringLiteral("TAB_NO"));
    if (key == 0 || tables.isEmpty() ||
        !Ask(QStringLiteral("Исключить выделенные таблицы из пакета <%1> ?").arg(key)))
        return;
    Guarded([&] { RemoveTablesFromPackage(&RequireMainDatabase(), key, tables); });
    RefreshTables();
}

void TPacsForm::ExportToText()
{
    const qint64 key = CurrentPackage();
    TDatabase* db = &RequireMainDatabase();
    // The tables are read anew from the database and not from the grid, so a package whose rows
    // name no existing table counts as empty here even though the grid shows rows. Message 215 is
    // registered by RegisterPacsWindow.
    if (key == 0 || ::PackageTables(db, key).isEmpty()) {
        ShowMessage(GetMes(215));
        return;
    }
    const QString folder = ExportFolder(db);
    // The proposed name is the day in six digits, an underscore and the package number, so files
    // of package 100 end in _100.txt. Year first makes files of one package sort by day.
    const QString name = QStringLiteral("%1_%2.txt")
                             .arg(QDate::currentDate().toString(QStringLiteral("yyMMdd")))
                             .arg(key);
    const QString file =
        Dialogs().SaveFileName(QStringLiteral("Экспорт -> txt"), QDir(folder).filePath(name),
                               QStringLiteral("Текстовый файл (*.txt);;Все файлы (*)"));
    if (file.isEmpty())
        return;
    Guarded([&] {
        ExportPackageTables(db, key, file);
        ShowMessage(QStringLiteral("Экспорт в текстовый файл завершен."));
    });
}

// Needs no current package: the chosen file is the source, and the catalogue says how its tables
// are handled.
void TPacsForm::ImportFromText()
{
    TDatabase* db = &RequireMainDatabase();
    const QString file = Dialogs().OpenFileName(
        QStringLiteral("Импорт из текста"), ExportFolder(db),
        QStringLiteral("Текстовый файл (*.txt);;Пакет обмена (*.pkg);;Все файлы (*)"));
    if (file.isEmpty())
        return;
    Guarded([&] {
        // The built-in catalogue is made first and the settings from the ini file are then laid
        // over it, so the order of these two calls matters.
        TExchangeCatalogue catalogue = DefaultExchangeTables();
        LoadExchangeOptions(catalogue, IniFile());
        TImportOptions options;
        // The right to truncate tables is tied to an administrator being logged in; it is settled
        // here, before the import starts.
        options.MayTruncate = AdministratorLoggedIn();
        const TImportResult result = ImportExchangeFile(db, catalogue, QString(), file, options);
        // The plain message is kept for an import that skipped nothing. One that went through but
        // left something out is reported as a warning, with the same report text.
        if (result.Imported && result.Skipped.isEmpty())
            ShowMessage(ImportReportText(result));
        else
            ShowWarning(ImportReportText(result));
    });
    // The whole window is reloaded, even after an error, because the file may have brought rows
    // for the very tables shown here.
    RefreshAll();
}

void TPacsForm::ExportToDump()
{
    const qint64 key = CurrentPackage();
    TDatabase* db = &RequireMainDatabase();
    // No package gives an empty list without asking the database, so both cases end in the message
    // below.
    const QVector<TPackageTable> tables =
        key == 0 ? QVector<TPackageTable>() : ::PackageTables(db, key);
    if (tables.isEmpty()) {
        ShowMessage(QStringLiteral("Список таблиц для экспорта пуст"));
        return;
    }
    const QString folder = ExportFolder(db);
    const QString name = QStringLiteral("%1_%2%3")
                             .arg(QDate::currentDate().toString(QStringLiteral("yyMMdd")))
                             .arg(key)
                             .arg(DumpExtension(db->Engine()));
    const QString file = Dialogs().SaveFileName(
        QStringLiteral("Экспорт -> dmp"), QDir(folder).filePath(name),
        QStringLiteral("Дамп базы данных (*%1);;Все файлы (*)").arg(DumpExtension(db->Engine())));
    if (file.isEmpty())
        return;
    // One text built from the same table list that Export receives, so the question and the final
    // message name exactly the tables written.
    const QString list = PackageTableList(tables);
    if (!Ask(QStringLiteral("Экспортировать содержимое пакета %1: %2 ?").arg(key).arg(list)))
        return;
    Guarded([&] {
        DumpService(db->Engine()).Export(*db, tables, file);
        ShowMessage(QStringLiteral("Экспорт таблиц %1 в файл %2 завершен.").arg(list, file));
    });
}

// Replaces the contents of the package's tables from a dump. The steps run from harmless to final:
// a first question, the administrator check, a dump of the present state, the choice of file,
// reading it, a second question and only then the replacement. Stopping at any earlier step leaves
// the package's tables as they were.
void TPacsForm::ImportFromDump()
{
    const qint64 key = CurrentPackage();
    TDatabase* db = &RequireMainDatabase();
    const QVector<TPackageTable> tables =
        key == 0 ? QVector<TPackageTable>() : ::PackageTables(db, key);
    if (tables.isEmpty()) {
        ShowMessage(QStringLiteral("Список таблиц для импорта пуст"));
        return;
    }
    if (!Ask(QStringLiteral("Вы собираетесь полностью заменить данные в таблицах пакета %1. Перед "
                            "началом импорта рекомендуем сделать резервную копию базы данных с "
                            "помощью утилиты Backup). Продолжить работу?")
                 .arg(key)))
        return;
    // The order counts: || stops at the first refusal, so DumpBeforeClearing is not started for
    // someone who failed the administrator check, and no file is asked for if either step fails.
    if (!ConfirmAdministrator() || !DumpBeforeClearing(*db))
        return;
    const QString file = Dialogs().OpenFileName(
        QStringLiteral("Импорт из DMP"), ExportFolder(db),
        QStringLiteral("Дамп базы данных (*%1);;Все файлы (*)").arg(DumpExtension(db->Engine())));
    if (file.isEmpty())
        return;
    const QString list = PackageTableList(tables);
    Guarded([&] {
        // The whole file is read before anything changes.
        const TDumpData dump = DumpService(db->Engine()).Read(*db, file);
        if (!Ask(QStringLiteral("Все данные в таблицах %1 будут УДАЛЕНЫ и затем ВОССТАНОВЛЕНЫ из "
                                "файла %2. Выполнить операцию ?")
                     .arg(list, file)))
            return;
        // Reached only if Read did not throw and the second question was answered Yes. It gets the
        // table list taken at the start, the one the user was shown.
        const int rows = ReplaceTablesFromDump(*db, dump, tables);
        ShowMessage(QStringLiteral("Данные таблиц %1 восстановлены из файла %2: записей %3.")
                        .arg(list, file)
                        .arg(rows));
    });
    RefreshAll();
}

// Empties the selected tables of the package, not necessarily the whole package: the first
// question speaks of the package, the second lists the tables really chosen. With nothing selected
// in the grid that is the current row alone.
void TPacsForm::ClearTables()
{
    const qint64 key = CurrentPackage();
    TDatabase* db = &RequireMainDatabase();
    if (key == 0 || FPacTabs->IsEmpty()) {
        ShowMessage(QStringLiteral("Список таблиц для удаления данных пуст"));
        return;
    }
    if (!Ask(QStringLiteral("Вы собираетесь УДАЛИТЬ ВСЕ данные из таблиц пакета %1. Перед началом "
                            "удаления рекомендуем сделать резервную копию базы данных с помощью "
                            "утилиты Backup). Продолжить работу?")
                 .arg(key)))
        return;
    if (!ConfirmAdministrator() || !DumpBeforeClearing(*db))
        return;
    QVector<TPackageTable> chosen;
    const QVector<qint64> keys = SelectedKeys(PacTabsGrid, *FPacTabs, QStringLiteral("TAB_NO"));
    // Keeps the selected tables that PackageTables also returns. If three rows are selected and
    // the database lacks one of those names, two are listed in the question and cleared; if none
    // is left, the command ends without a message.
    for (const TPackageTable& t : ::PackageTables(db, key))
        if (keys.contains(t.TabNo))
            chosen << t;
    if (chosen.isEmpty())
        return;
    const QString list = PackageTableList(chosen);
    if (!Ask(QStringLiteral("Удалить ВСЕ данные из таблиц %1 ?").arg(list)))
        return;
    Guarded([&] {
        // One transaction covers the whole list. ClearPacTable throws for a login table, and then
        // neither Commit nor the message after it is reached, even if earlier tables in the list
        // had been processed.
        TTransactionScope scope(db);
        for (const TPackageTable& t : chosen)
            ClearPacTable(db, t.Name);
        scope.Commit();
        ShowMessage(QStringLiteral("Все данные из таблиц %1 УДАЛЕНЫ.").arg(list));
    });
}

void TPacsForm::changeEvent(QEvent* event)
{
    // Qt sends this event both when the window becomes active and when it stops being so; the
    // second test lets only the first case set the form code.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        MainState().ActiveFormCode = PacsSlot;
    QWidget::changeEvent(event);
}

// Run it before the window is opened or exported from: it supplies the text that ExportToText
// looks up as message 215 and the factory for the slot. The owner becomes the window's parent.
void RegisterPacsWindow()
{
    AddBuiltInMessages({{215, "В пакете нет таблиц для экспорта."}});
    RegisterWindowFactory(PacsSlot, [](QWidget* owner) { return new TPacsForm(owner); });
}
