/*
 * Builds and runs a window of three tabs: template forms with their parameters and prepared
 * values, Excel forms with their cells, and imports from pasted columns. Each list is a query
 * shown through a model in a grid, and a move in a master list rereads its detail: form to
 * parameters to value, Excel form to cells. The refresh methods turn the filter widgets into a
 * statement, reopen the query and arrange its columns; the commands check their input, ask, write
 * through an editor or a statement, and then refresh. FRefreshing is shared by the master lists
 * and mutes this cascade while one of them is being reopened. What an editor needs from the window
 * travels through ParsDefaults(), so it must be filled before the editor opens.
 */
#include "records/forms/ParsForm.h"

#include "core/db/Query.h"
#include "core/db/QueryModel.h"
#include "core/db/SharedQueries.h"
#include "core/db/TableKeys.h"
#include "core/lib/BaseLib.h"
#include "core/lib/BaseLibEdit.h"
#include "core/lib/Lib.h"
#include "core/lib/Localization.h"
#include "core/lib/Lookups.h"
#include "core/lib/Messages.h"
#include "core/lib/Paths.h"
#include "core/lib/UdiData.h"
#include "core/report/ExcelLib.h"
#include "core/report/PrintLib.h"
#include "core/rtf/RtfCodec.h"
#include "core/shell/FormsRegistry.h"
#include "core/shell/MainState.h"
#include "core/shell/MonitorData.h"
#include "core/shell/PreData.h"
#include "core/ui/BaseLibWindows.h"
#include "core/ui/Dialogs.h"
#include "core/ui/FlowLayout.h"
#include "core/ui/GridColumns.h"
#include "core/ui/GridCommands.h"
#include "core/ui/ListExport.h"
#include "core/ui/PdfView.h"
#include "records/cards/NotesData.h"
#include "records/forms/ColumnImport.h"
#include "records/forms/ExcelForms.h"
#include "records/forms/ParsData.h"
#include "records/forms/ParsForms.h"
#include "records/forms/ParsList.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableView>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {

// Database errors of a command reach the user as a message; the window stays.
template <typename F> void Guarded(F&& work)
{
    // Catches std::exception and its descendants; anything else thrown passes on. The work stops
    // at the throw, so the steps after it in the same lambda are skipped, and whatever must happen
    // in both cases has to stand after the Guarded call, as the resetting of FRefreshing does in
    // the refresh methods.
    try {
        work();
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
    }
}

// One set of hooks for the whole process, created empty at the first call and handed out by
// reference, so SetParsExchangeHooks can replace it at any time. The export and import commands
// test the single hook for emptiness before they call it.
TParsExchangeHooks& ExchangeHooks()
{
    static TParsExchangeHooks hooks;
    return hooks;
}

// Rows are selected whole because the commands work on records, not on cells. With multi the user
// may mark several rows for one command: forms, parameters and Excel cells have it, while values
// and Excel forms are handled one at a time.
QTableView* MakeGrid(const char* name, bool multi)
{
    auto* grid = new QTableView;
    grid->setObjectName(QString::fromLatin1(name));
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(multi ? QAbstractItemView::ExtendedSelection
                                 : QAbstractItemView::SingleSelection);
    grid->verticalHeader()->hide();
    return grid;
}

// The click runs under Guarded, so the callbacks may throw freely. The owner is the context of the
// connection: when it is destroyed the connection goes with it and the callback no longer reaches
// a dead window. The button has no parent here and gets one from the layout; it is returned for
// callers that change it later.
QPushButton* Command(QLayout* box, const char* name, const QString& text, const QString& hint,
                     QObject* owner, std::function<void()> run)
{
    auto* button = new QPushButton(text);
    button->setObjectName(QString::fromLatin1(name));
    button->setToolTip(hint);
    QObject::connect(button, &QPushButton::clicked, owner, [run] { Guarded([&] { run(); }); });
    box->addWidget(button);
    return button;
}

void OpenList(TQuery& query, const TParsSql& sql, const QString& keyField)
{
    ReopenStatement(query, sql.Text, sql.Params, keyField);
}

// The parameter's type as its letter, in red.
class TTypeLetterDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // A null or empty type is shown as nothing. Without the test toInt would turn it into 0, and
    // PasTypeCalc would be asked for the letter of a type the row does not have.
    QString displayText(const QVariant& value, const QLocale&) const override
    {
        return value.isNull() || value.toString().isEmpty() ? QString()
                                                            : PasTypeCalc(value.toInt());
    }

protected:
    // The base call comes first because it fills the option from the model; a colour set before it
    // could be overwritten.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        option->palette.setColor(QPalette::Text, Qt::red);
    }
};

// Forms of kind 3 (section headings) bold on light blue.
class TFormKindDelegate : public QStyledItemDelegate
{
public:
    // Keeps a reference to the column number, not a copy: the delegate is made before the first
    // query is open, and InitRefreshQueryPli writes the number again after each opening. The
    // argument must therefore be a variable that stays in place, never a temporary.
    TFormKindDelegate(const int& kindColumn, QObject* parent)
        : QStyledItemDelegate(parent), FKindColumn(kindColumn)
    {}

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // The kind stands in another, hidden column of the same row, so it is read through the
        // model by that row. A column below 0 means the query has no such field, and the row is
        // painted as usual; a null kind counts as 0 and is not marked either.
        if (FKindColumn < 0 ||
            index.model()->index(index.row(), FKindColumn).data(Qt::EditRole).toInt() != 3)
            return;
        option->font.setBold(true);
        option->backgroundBrush = QColor(0xD8, 0xEC, 0xFF);
    }

private:
    const int& FKindColumn;
};

// A menu item of a grid, with its key working while the grid has the focus.
void GridAction(QTableView* grid, const QString& text, const QKeySequence& key,
                std::function<void()> run)
{
    // The action belongs to the grid and appears in its context menu in the order of the calls. An
    // empty key gives a plain menu item without a shortcut.
    auto* action = new QAction(text, grid);
    if (!key.isEmpty()) {
        action->setShortcut(key);
        // Several grids of the window use the same Insert, Return and Delete keys. Limited to the
        // focused widget, each key reaches one grid; with the default window-wide context they
        // would be ambiguous and fire none of the actions.
        action->setShortcutContext(Qt::WidgetShortcut);
    }
    QObject::connect(action, &QAction::triggered, grid, [run] { Guarded([&] { run(); }); });
    grid->addAction(action);
    grid->setContextMenuPolicy(Qt::ActionsContextMenu);
}

// Shows the named fields of the grid's query in that order and hides the rest; the name field
// of a grid of a few columns fills what its code and key (as wide as their values) leave, of a
// wide grid takes a wider column.
void ShowFields(QTableView* grid, const TQuery& query, const QStringList& fields,
                const QString& nameField)
{
    // Expects the model's columns to be the query's fields in the same order, since one index is
    // used for both. It must run after each opening of the query, because a new statement may
    // bring other fields or another order.
    QHeaderView* header = grid->horizontalHeader();
    const bool shortList = fields.size() <= 3;
    for (int c = 0; c < grid->model()->columnCount(); ++c) {
        const QString f = query.FieldName(c);
        // A field left out of the list is hidden, not dropped, so the commands can still read it
        // from the query. PIL_NO of the parameter list and EPA_NO of the Excel cells are used as
        // keys in this way without being shown.
        grid->setColumnHidden(c, !fields.contains(f));
        const bool name = f == nameField;
        // Up to three fields the widths are computed: the name stretches and the others fit their
        // contents. From four on the user may drag the columns, so a width of the name above 220
        // pixels is kept and a smaller one is raised to 220.
        header->setSectionResizeMode(c, !shortList ? QHeaderView::Interactive
                                        : name     ? QHeaderView::Stretch
                                                   : QHeaderView::ResizeToContents);
        if (name && !shortList && grid->columnWidth(c) < 220)
            grid->setColumnWidth(c, 220);
    }
    // Each field is moved to its place from left to right, which leaves the places already filled
    // alone. With the query's order PLI_NO, PLI_CODE, PLI_NAME, the first step gives CODE, NO,
    // NAME, the second gives CODE, NAME, NO, and the third moves nothing. A field the query lacks
    // is skipped.
    for (int i = 0; i < fields.size(); ++i) {
        const int c = query.FindFieldIndex(fields[i]);
        if (c >= 0)
            header->moveSection(header->visualIndex(c), i);
    }
    // The current cell moves into the column now shown first, and the list is seen from there:
    // moving through the rows no longer scrolls sideways to a column that was first before.
    const int first = fields.isEmpty() ? -1 : query.FindFieldIndex(fields.first());
    const QModelIndex current = grid->currentIndex();
    // NoUpdate moves the current cell within its row without touching the selection, so rows the
    // user has marked stay marked. With no current cell or no selection model there is nothing to
    // move.
    if (first >= 0 && current.isValid() && current.column() != first && grid->selectionModel())
        grid->selectionModel()->setCurrentIndex(current.siblingAtColumn(first),
                                                QItemSelectionModel::NoUpdate);
    grid->horizontalScrollBar()->setValue(0);
}

// The mouse wheel over a list moves its current row, as the arrow keys do.
class TWheelRows : public QObject
{
public:
    // The filter sits on the viewport because a scroll area receives its wheel events there, not
    // on the grid itself. The object is a child of the grid, so callers create it and forget it.
    TWheelRows(QTableView* grid) : QObject(grid), FGrid(grid)
    {
        grid->viewport()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::Wheel)
            return false;
        // A positive delta is a turn away from the user and goes to the row above. A purely
        // sideways turn has 0 here, stays unhandled and scrolls the grid in the usual way; for the
        // rest the value left in handled decides whether the event stops here.
        const int delta = static_cast<QWheelEvent*>(event)->angleDelta().y();
        bool handled = false;
        if (delta > 0)
            GridPriorRecord(FGrid, handled);
        else if (delta < 0)
            GridNextRecord(FGrid, handled);
        return handled;
    }

private:
    QTableView* FGrid;
};

// The window's file filter, its entries in their order.
const char* const WindowFileFilter =
    "Файлы Excel (*.xls *.xlsx);;Файлы RTF (*.rtf);;Файлы PDF (*.pdf);;Все файлы (*)";

// "начиная с" and "Автокод c шагом": the first code and the step of the codes numbered in a form.
bool StartAndStep(const QLineEdit* startE, const QLineEdit* stepE, int& start, int& step)
{
    // The step is not looked at when the start is no number, so the user hears of one field at a
    // time. On false the callers return before writing, and the step may still hold its initial
    // value.
    return ParseParsNumber(startE->text(), QStringLiteral("начиная с"), start) &&
           ParseParsNumber(stepE->text(), QStringLiteral("Автокод c шагом"), step);
}

// Codes are numbered inside one form: true with the filter "По форме" on, else says so.
bool InsideOneForm(const QCheckBox* byForm, const QString& numbering)
{
    if (byForm->isChecked())
        return true;
    ShowMessage(QStringLiteral("Автоматическая %1 параметров выполняется только внутри одной "
                               "формы. Чтобы функция стала доступной, включите фильтр \"По "
                               "форме\"")
                    .arg(numbering));
    return false;
}

// A new row through its editor, under a key drawn from `sequence`: once stored, its list is read
// again and stands on it.
template <typename Editor>
void InsertRow(const char* udiQuery, const char* sequence, const char* keyField, TQuery& list,
               const std::function<void()>& refresh)
{
    double key = 0;
    if (InsertViaFormKey(UdiDM()->Query(QString::fromLatin1(udiQuery)), nullptr,
                         QString::fromLatin1(sequence), QString::fromLatin1(keyField),
                         EditorOf<Editor>(), MainDatabase(), key)) {
        // The list has to be read again before the search: the record just stored is not among the
        // rows read earlier, and Locate would not find it.
        refresh();
        list.Locate(QString::fromLatin1(keyField), key);
    }
}

// The row `key` through its editor: true when it was stored; false for no row (0).
template <typename Editor> bool EditRow(const char* udiQuery, const char* keyField, double key)
{
    return key != 0 &&
           UpdateViaFormKey(UdiDM()->Query(QString::fromLatin1(udiQuery)), nullptr, MainDatabase(),
                            QString::fromLatin1(keyField), EditorOf<Editor>(), key);
}

// Deletes the rows selected in a grid (or its current one) by their keys, after the question;
// `sql` deletes the row :Key.
void DeleteSelectedRows(TQuery& query, QTableView* grid, const QString& keyField,
                        const QString& question, const char* sql)
{
    ForEachSelectedRow(query, grid, keyField, question, [sql](const TField& key) {
        ExecSqlText(QString::fromUtf8(sql), {{QStringLiteral("Key"), key.AsFloat()}});
    });
}

// Runs an import of pasted columns: its error, or how many lines it read and the first of those
// it skipped.
// The pasted columns are checked line by line before anything is written and written in one
// transaction; the lines left out are told together at the end, each with its line number and
// reason, rather than in a message box per failing line that would stop the import as many times
// as there are bad lines.
template <typename F> void ImportColumns(F&& import)
{
    // The import gets the report and the error text by reference. When it returns false the error
    // is shown in place of the counts, and the report is not used.
    TColumnImportReport report;
    QString error;
    if (!import(report, &error)) {
        ShowError(error);
        return;
    }
    QString text = QStringLiteral("Обработано %1 записей").arg(report.Lines);
    const QStringList& skipped = report.Skipped;
    // The message names the full number of skipped lines but lists at most 20, so that it stays on
    // the screen. With 23 skipped lines it says 23, shows the first 20 and ends with dots; with
    // exactly 20 there are no dots.
    if (!skipped.isEmpty())
        text += QStringLiteral("\nПропущено: %1\n").arg(skipped.size()) +
                skipped.mid(0, 20).join(u'\n') +
                (skipped.size() > 20 ? QStringLiteral("\n...") : QString());
    ShowMessage(text);
}

} // namespace

// Replaces the whole set, so a hook left empty in the argument is empty from then on, and its
// command tells the user that the exchange is unavailable.
void SetParsExchangeHooks(TParsExchangeHooks hooks)
{
    ExchangeHooks() = std::move(hooks);
}

// The order of the steps matters: queries first, then widgets, models, connections, menus and the
// other two tabs, and the first reading last. Start values are set before the signals are
// connected, so no refresh runs on a half-built window.
TParsForm::TParsForm(QWidget* parent)
    : QWidget(parent), FDM(new TParsDM(this)), FPli(new TQuery(MainDatabase(), this)),
      FPas(new TQuery(MainDatabase(), this)), FPrv(new TQuery(MainDatabase(), this))
{
    setObjectName(QStringLiteral("ParsForm"));
    setWindowTitle(QStringLiteral("Шаблонные формы и параметры состояния"));
    AddParsListMessages();
    auto* main = new QVBoxLayout(this);

    auto* top = new QHBoxLayout;
    SearchKindC = new QComboBox;
    SearchKindC->setObjectName(QStringLiteral("SearchKindC"));
    SearchKindC->setToolTip(QStringLiteral("Условие поиска"));
    // The text of the chosen entry, not its index, goes to both statement builders. It also
    // decides which list is reread while the user types: one containing "формы" rereads the forms,
    // another the parameters. Choosing an entry rereads nothing by itself; typing or the search
    // button does.
    SearchKindC->addItems(ParsSearchKinds());
    SearchE = new QLineEdit;
    SearchE->setObjectName(QStringLiteral("SearchE"));
    top->addWidget(SearchKindC);
    top->addWidget(SearchE, 1);
    Command(top, "SearchBtn", QStringLiteral("Поиск"), QStringLiteral("Поиск данных"), this,
            [this] { InitRefreshAll(); });
    ByKindB = new QCheckBox(QStringLiteral("По типу:"));
    ByKindB->setObjectName(QStringLiteral("ByKindB"));
    KindC = new QComboBox;
    KindC->setObjectName(QStringLiteral("KindC"));
    top->addWidget(new QLabel(QStringLiteral("Двойной клик:")));
    DblEditRB = new QRadioButton(QStringLiteral("Изменить"));
    DblEditRB->setObjectName(QStringLiteral("DblEditRB"));
    DblEditRB->setChecked(true);
    DblSetupRB = new QRadioButton(QStringLiteral("Настроить"));
    DblSetupRB->setObjectName(QStringLiteral("DblSetupRB"));
    top->addWidget(DblEditRB);
    top->addWidget(DblSetupRB);
    top->addWidget(ByKindB);
    top->addWidget(KindC);
    main->addLayout(top);

    auto* tabs = new QTabWidget;
    tabs->setObjectName(QStringLiteral("PageControl"));
    auto* page = new QSplitter;
    page->setObjectName(QStringLiteral("KarvelinSheet"));
    // This tab has to stay the first one: SaveAsKarvItemClick brings the user back to it by index
    // 0.
    tabs->addTab(page, QStringLiteral("Формы Karvelin"));
    PageControl = tabs;
    // Created before BuildExcelTab is called, because that method puts both queries into their
    // models and connects to the first one.
    FEre = new TQuery(MainDatabase(), this);
    FEpa = new TQuery(MainDatabase(), this);
    main->addWidget(tabs, 1);

    // Forms.
    auto* forms = new QGroupBox(QStringLiteral("Формы и справочники"));
    forms->setObjectName(QStringLiteral("PliGroup"));
    PliGroup = forms;
    auto* formsBox = new QVBoxLayout(forms);
    ValidOnlyB = new QCheckBox(QStringLiteral("Только действующие"));
    ValidOnlyB->setObjectName(QStringLiteral("ValidOnlyB"));
    // Set before toggled is connected below, so the start value does not set off a reading.
    ValidOnlyB->setChecked(true);
    formsBox->addWidget(ValidOnlyB);
    // The three lists share the width: their command rows wrap rather than push the window
    // past the screen or cut the buttons' captions.
    auto* formCmds = new TFlowLayout;
    Command(formCmds, "PliInsBtn", QStringLiteral("Новая"), QStringLiteral("Добавить новую форму"),
            this, [this] {
                if (FDM->InsertForm(FPli))
                    InitRefreshQueryPli();
            });
    // No refresh of the window follows, unlike after a new or deleted form: EditForm receives the
    // list query itself by reference and works on its current form.
    Command(formCmds, "PliUpdBtn", QStringLiteral("Изменить"), QStringLiteral("Изменить форму"),
            this, [this] { FDM->EditForm(*FPli); });
    Command(formCmds, "PliDelBtn", QStringLiteral("Удалить"), QStringLiteral("Удалить форму"), this,
            [this] {
                if (FDM->DeleteForm(FPli, CurrentPliNo()))
                    InitRefreshQueryPli();
            });
    Command(formCmds, "AttachBtn", QStringLiteral("Прикрепить"),
            QStringLiteral("Прикрепить группу к подразделению"), this, [this] {
                if (AttachToDivision(PliG, *FPli, QStringLiteral("PARLISTS"),
                                     QStringLiteral("PLI_NO"), QStringLiteral("PLI_DIV_NO")))
                    InitRefreshQueryPli();
            });
    Command(formCmds, "DetachBtn", QStringLiteral("Открепить"),
            QStringLiteral("Открепить группу от подразделения"), this, [this] {
                if (DetachFromDivision(PliG, *FPli, QStringLiteral("PARLISTS"),
                                       QStringLiteral("PLI_NO"), QStringLiteral("PLI_DIV_NO")))
                    InitRefreshQueryPli();
            });
    formsBox->addLayout(formCmds);
    auto* formCmds2 = new TFlowLayout;
    Command(formCmds2, "DumpPliBtn", QStringLiteral("Экспорт..."),
            QStringLiteral("Экспорт формы в формате Karvelin..."), this,
            [this] { DumpPliItemClick(); });
    Command(formCmds2, "ImpPliBtn", QStringLiteral("Импорт..."),
            QStringLiteral("Импорт формы из формата Karvelin..."), this,
            [this] { ImpPliItemClick(); });
    formsBox->addLayout(formCmds2);
    PliG = MakeGrid("PliG", true);
    formsBox->addWidget(PliG, 1);
    // A notepad for the user: text selected in it is proposed as the name of the next new
    // parameter (see PasInsertItemClick).
    ScratchM = new QPlainTextEdit;
    ScratchM->setObjectName(QStringLiteral("ScratchM"));
    ScratchM->setMaximumHeight(80);
    formsBox->addWidget(ScratchM);
    page->addWidget(forms);

    // Parameters.
    auto* pars = new QGroupBox(QStringLiteral("Параметры"));
    pars->setObjectName(QStringLiteral("PasGroup"));
    PasGroup = pars;
    auto* parsBox = new QVBoxLayout(pars);
    auto* parsOptions = new QHBoxLayout;
    ByFormB = new QCheckBox(QStringLiteral("По форме"));
    ByFormB->setObjectName(QStringLiteral("ByFormB"));
    // Decides what the parameter list holds and what depends on it: whether a new parameter is put
    // into the form, whether the codes may be numbered, and which of the two buttons for adding to
    // and removing from a form is enabled.
    ByFormB->setChecked(true);
    AutoCodeB = new QCheckBox(QStringLiteral("Автокод c шагом"));
    AutoCodeB->setObjectName(QStringLiteral("AutoCodeB"));
    AutoCodeB->setChecked(true);
    // One step for two uses: the distance between the rows of a form and the distance between
    // codes. It is read as text at the moment of a command, so a wrong entry shows up then and not
    // while typing.
    StepE = new QLineEdit(QStringLiteral("5"));
    StepE->setObjectName(QStringLiteral("StepE"));
    StepE->setMaximumWidth(50);
    StartE = new QLineEdit(QStringLiteral("0"));
    StartE->setObjectName(QStringLiteral("StartE"));
    StartE->setMaximumWidth(50);
    parsOptions->addWidget(ByFormB);
    parsOptions->addWidget(AutoCodeB);
    parsOptions->addWidget(StepE);
    parsOptions->addWidget(new QLabel(QStringLiteral("начиная с")));
    parsOptions->addWidget(StartE);
    parsOptions->addStretch(1);
    parsBox->addLayout(parsOptions);
    auto* parCmds = new TFlowLayout;
    Command(parCmds, "PasInsBtn", QStringLiteral("Новый"),
            QStringLiteral("Добавить новый параметр"), this, [this] { PasInsertItemClick(); });
    Command(parCmds, "PasUpdBtn", QStringLiteral("Изменить"), QStringLiteral("Изменить параметр"),
            this, [this] { PasEditItemClick(); });
    Command(parCmds, "PasDelBtn", QStringLiteral("Удалить"),
            QStringLiteral("Удалить параметр из базы данных"), this,
            [this] { PasDeleteItemClick(); });
    Command(parCmds, "PilInsBtn", QStringLiteral("Включить"),
            QStringLiteral("Включить новый параметр из уже существующих"), this,
            [this] { PilInsertClick(); });
    Command(parCmds, "PilUpdBtn", QStringLiteral("Настроить"),
            QStringLiteral("Настроить параметр в ФОРМЕ"), this, [this] { PilEditClick(); });
    Command(parCmds, "PilDelBtn", QStringLiteral("Исключить"),
            QStringLiteral("Исключить параметр из формы, не удаляя его из базы данных"), this,
            [this] { PilExcludeClick(); });
    parsBox->addLayout(parCmds);
    auto* parCmds2 = new TFlowLayout;
    Command(parCmds2, "PliAddBtn", QStringLiteral("В форму"),
            QStringLiteral("Включить параметры в форму (группу)"), this,
            [this] { PliAddBtnClick(); });
    Command(parCmds2, "PliRemoveBtn", QStringLiteral("Из формы"),
            QStringLiteral("Исключить параметры из формы (группы)"), this,
            [this] { PliRemoveBtnClick(); });
    Command(parCmds2, "CutPasBtn", QStringLiteral("Вырезать"),
            QStringLiteral("Вырезать / исключить выделенные параметры из формы"), this,
            [this] { CutPasBtnClick(); });
    Command(parCmds2, "CopyPasBtn", QStringLiteral("Копировать"),
            QStringLiteral("Копировать выделенные параметры из формы в форму"), this,
            [this] { CopyPasBtnClick(); });
    Command(parCmds2, "PastePasBtn", QStringLiteral("Вставить"),
            QStringLiteral("Вставить выделенные параметры в форму"), this,
            [this] { PastePasBtnClick(); });
    Command(parCmds2, "AutoCodeBtn", QStringLiteral("Коды"),
            QStringLiteral("Проставить коды автоматически"), this, [this] { AutoCodeItemClick(); });
    Command(parCmds2, "ParCodeBtn", QStringLiteral("Перекодировать"),
            QStringLiteral("Перекодировать параметры (приравнять код параметра коду в форме)"),
            this, [this] { ParCodeItemClick(); });
    Command(parCmds2, "ExcelBtn", QStringLiteral("Excel"), QStringLiteral("Экспорт в Excel"), this,
            [this] { ExportParametersToExcel(); });
    // The pointer is kept because showEvent enables the button by the user's rights.
    PasDelAllBtn = Command(parCmds2, "PasDelAllBtn", QStringLiteral("Удалить везде"),
                           QStringLiteral("Удалить параметр с автоматическим исключением из всех "
                                          "форм"),
                           this, [this] { PasDelAllItemClick(); });
    parsBox->addLayout(parCmds2);
    PasG = MakeGrid("PasG", true);
    parsBox->addWidget(PasG, 1);
    page->addWidget(pars);

    // Values.
    auto* values = new QGroupBox(QStringLiteral("Значения"));
    values->setObjectName(QStringLiteral("PrvGroup"));
    auto* valuesBox = new QVBoxLayout(values);
    auto* valueCmds = new TFlowLayout;
    Command(valueCmds, "PrvInsBtn", QStringLiteral("Новое"),
            QStringLiteral("Добавить новое значение параметра"), this,
            [this] { PrvInsertClick(); });
    Command(valueCmds, "PrvUpdBtn", QStringLiteral("Изменить"),
            QStringLiteral("Редактировать значение параметра"), this, [this] { PrvEditClick(); });
    Command(valueCmds, "PrvDelBtn", QStringLiteral("Удалить"),
            QStringLiteral("Удалить значение параметра"), this, [this] { PrvDeleteClick(); });
    Command(valueCmds, "TakeBtn", QStringLiteral("Взять"),
            QStringLiteral("Взять / открепить выделенное значение параметра для переноса в другой "
                           "параметр"),
            this, [this] { TakeValueClick(); });
    valuesBox->addLayout(valueCmds);
    // The same variable now holds the second row of commands. The first layout already belongs to
    // the box, so reassigning the pointer loses nothing.
    valueCmds = new TFlowLayout;
    Command(valueCmds, "PutBtn", QStringLiteral("Прикрепить"),
            QStringLiteral("Вставить / прикрепить запомненное значение к выделенному параметру"),
            this, [this] { PutValueClick(); });
    valuesBox->addLayout(valueCmds);
    PrvG = MakeGrid("PrvG", false);
    valuesBox->addWidget(PrvG, 1);
    RtfView = new QTextEdit;
    RtfView->setObjectName(QStringLiteral("RtfView"));
    RtfView->setReadOnly(true);
    auto* views = new QTabWidget;
    views->setObjectName(QStringLiteral("ValueViews"));
    views->addTab(RtfView, QStringLiteral("RTF"));
    auto* pdfPage = new QWidget;
    auto* pdfBox = new QVBoxLayout(pdfPage);
    auto* pdfCmds = new TFlowLayout;
    Command(pdfCmds, "OpenPdfBtn", QStringLiteral("Открыть файл PDF"),
            QStringLiteral("Открыть файл PDF"), this, [this] { OpenPdfClick(); });
    pdfBox->addLayout(pdfCmds);
    PdfPanel = new QWidget;
    PdfPanel->setObjectName(QStringLiteral("PdfPanel"));
    // The parent argument installs the layout on the panel, so no variable is needed. The panel is
    // then passed to ShowPdfFile as the place for the PDF view.
    new QVBoxLayout(PdfPanel);
    pdfBox->addWidget(PdfPanel, 2);
    PdfTextM = new QTextEdit;
    PdfTextM->setObjectName(QStringLiteral("PdfTextM"));
    pdfBox->addWidget(PdfTextM, 1);
    views->addTab(pdfPage, QStringLiteral("PDF"));
    valuesBox->addWidget(views, 1);
    // One document object serves the window for its whole life; each opened file goes through it,
    // and its text is then taken from the same object.
    FPdf = new TPdfDocument(this);
    page->addWidget(values);
    page->setStretchFactor(1, 2);
    page->setSizes({300, 600, 300});

    FPliModel = new TQueryModel(FPli, this);
    FPasModel = new TQueryModel(FPas, this);
    FPrvModel = new TQueryModel(FPrv, this);
    FPliModel->SetColumnTitle(QStringLiteral("PLI_CODE"), QStringLiteral("Код"));
    FPliModel->SetColumnTitle(QStringLiteral("PLI_NAME"), QStringLiteral("Наименование"));
    FPliModel->SetColumnTitle(QStringLiteral("PLI_NO"), QStringLiteral("ID"));
    FPasModel->SetColumnTitle(QStringLiteral("PIL_ROW"), QStringLiteral("N"));
    FPasModel->SetColumnTitle(QStringLiteral("PAS_NAME"), QStringLiteral("Параметр"));
    FPasModel->SetColumnTitle(QStringLiteral("PAS_TYPE"), QStringLiteral("Тип"));
    FPasModel->SetColumnTitle(QStringLiteral("PAS_VALMIN"), QStringLiteral("Min"));
    FPasModel->SetColumnTitle(QStringLiteral("PAS_VALMAX"), QStringLiteral("Max"));
    FPasModel->SetColumnTitle(QStringLiteral("UNIT_DENOTE"), QStringLiteral("Ед."));
    FPasModel->SetColumnTitle(QStringLiteral("EPA_ROW"), QStringLiteral("Стр Ex"));
    FPasModel->SetColumnTitle(QStringLiteral("EPA_COL"), QStringLiteral("Ст Ex"));
    FPasModel->SetColumnTitle(QStringLiteral("OBJ_NAME"), QStringLiteral("Об"));
    FPasModel->SetColumnTitle(QStringLiteral("PAS_NO"), QStringLiteral("ID"));
    FPasModel->SetColumnTitle(QStringLiteral("PIL_WORD1"), QStringLiteral("Метка 1"));
    FPasModel->SetColumnTitle(QStringLiteral("PIL_WORD2"), QStringLiteral("Метка 2"));
    FPasModel->SetColumnTitle(QStringLiteral("PAS_CODE"), QStringLiteral("Код"));
    FPrvModel->SetColumnTitle(QStringLiteral("PRV_VALSTR"), QStringLiteral("Значение"));
    FPrvModel->SetColumnTitle(QStringLiteral("PRV_CODE"), QStringLiteral("Код"));
    FPrvModel->SetColumnTitle(QStringLiteral("PRV_NO"), QStringLiteral("ID"));
    // The models have to be set before the lists are opened: ShowFields asks the grid for its
    // model and its selection model, and a grid has no selection model until a model is set.
    PliG->setModel(FPliModel);
    PasG->setModel(FPasModel);
    PrvG->setModel(FPrvModel);
    FPliModel->AttachView(PliG);
    FPasModel->AttachView(PasG);
    FPrvModel->AttachView(PrvG);
    // The parameter's name fills what its first columns leave (the staff edition counts three).
    KeepColumnFitted(PasG, QStringLiteral("PAS_NAME"), ProfileCode == u"KARVSTAFF" ? 2 : 5, 220);

    // The first entry is blank and carries 0, so there is a choice that names no kind.
    KindC->addItem(QString(), 0.0);
    // A failure while the kinds are read is shown and the building goes on, so the window still
    // opens.
    Guarded([this] { AddListKinds(KindC); });
    // Follows the user's choice, not changes made by code. With the filter already on the lists
    // are reread directly; with it off, ticking the box fires its own toggled signal, which
    // rereads them. Either way there is one reading, and the kind must be stored before it.
    connect(KindC, &QComboBox::activated, this, [this] {
        FKindFilterNo = KindC->currentData().toDouble();
        if (ByKindB->isChecked())
            InitRefreshAll();
        else
            ByKindB->setChecked(true);
    });
    for (QCheckBox* box : {ByKindB, ValidOnlyB, AutoCodeB})
        connect(box, &QCheckBox::toggled, this, [this] { InitRefreshAll(); });
    connect(ByFormB, &QCheckBox::toggled, this, [this] { InitRefreshQueryPas(); });
    // Rereads at each keystroke, but just the list the condition is about.
    connect(SearchE, &QLineEdit::textChanged, this, [this] {
        if (SearchKindC->currentText().contains(QStringLiteral("формы")))
            InitRefreshQueryPli();
        else
            InitRefreshQueryPas();
    });
    // Without the filter by form the parameters do not depend on the current form and stay as they
    // are. Changes of the cursor during a reopening are ignored; InitRefreshAll and
    // SaveAsKarvItemClick then read the parameters themselves once the form list is in place.
    connect(FPli, &TQuery::CurrentChanged, this, [this] {
        if (!FRefreshing && ByFormB->isChecked())
            InitRefreshQueryPas();
    });
    // Muted while a master list is reopened; InitRefreshQueryPas reads the values itself at its
    // end.
    connect(FPas, &TQuery::CurrentChanged, this, [this] {
        if (!FRefreshing)
            InitRefreshQueryPrv();
    });
    connect(FPrv, &TQuery::CurrentChanged, this, [this] { ShowCurrentValue(); });
    // A mouse click on a form is taken as a wish to see its parameters, so it switches the filter
    // on, and the toggled signal reads them. Moving through the forms by keys or wheel leaves the
    // filter as it is.
    connect(PliG, &QTableView::clicked, this, [this] {
        if (!ByFormB->isChecked())
            ByFormB->setChecked(true);
    });
    connect(PliG, &QTableView::doubleClicked, this,
            [this] { Guarded([this] { FDM->EditForm(*FPli); }); });
    // The two radio buttons at the top choose the editor: the parameter's row in the form, or the
    // parameter itself, which is shared by the forms that contain it.
    connect(PasG, &QTableView::doubleClicked, this, [this] {
        Guarded([this] {
            if (DblSetupRB->isChecked())
                PilEditClick();
            else
                PasEditItemClick();
        });
    });
    connect(PrvG, &QTableView::doubleClicked, this,
            [this] { Guarded([this] { PrvEditClick(); }); });
    // Has to come before the first reading, because it creates the type delegate that
    // InitRefreshQueryPas sets on the grid.
    BuildFirstTabMenus();
    tabs->addTab(BuildExcelTab(), QStringLiteral("Формы Excel"));
    // Its three groups of pasted columns side by side are wider than a window beside the
    // navigator: the page scrolls sideways there.
    auto* import = new QScrollArea;
    import->setFrameShape(QFrame::NoFrame);
    import->setWidgetResizable(true);
    import->setWidget(BuildImportTab());
    tabs->addTab(import, QStringLiteral("Импорт форм и параметров"));
    LocalizeForm(this);
    // Comes last: it reads the filter widgets, fills grids on two tabs, and looks up buttons by
    // name, so every tab must exist by now.
    InitRefreshAll();
}

// The data module, queries, models and PDF document were created with the window as their parent,
// so Qt deletes them with it.
TParsForm::~TParsForm() = default;

// The key of the row the cursor stands on, not of the selection. The commands take 0 as the sign
// that there is no row; the methods below follow the same rule for their lists.
double TParsForm::CurrentPliNo() const
{
    return CurrentRowKey(*FPli, QStringLiteral("PLI_NO"));
}
double TParsForm::CurrentPasNo() const
{
    return CurrentRowKey(*FPas, QStringLiteral("PAS_NO"));
}
// Comes from the parameter list too, which carries two keys per row: PAS_NO for the parameter and
// PIL_NO for its place in a form. Deleting by the wrong one would hit another table's meaning of
// the number.
double TParsForm::CurrentPilNo() const
{
    return CurrentRowKey(*FPas, QStringLiteral("PIL_NO"));
}
double TParsForm::CurrentPrvNo() const
{
    return CurrentRowKey(*FPrv, QStringLiteral("PRV_NO"));
}

// The forms go first because the parameter statement takes the current form's key. The parameters
// read their values and the Excel forms their cells at the end, so these three calls renew five
// lists.
void TParsForm::InitRefreshAll()
{
    InitRefreshQueryPli();
    InitRefreshQueryPas();
    InitRefreshEre();
}

// Rereads the forms by the filters at the top of the window. The parameters are not read here: a
// caller that needs them to match the new current form must ask for them afterwards.
void TParsForm::InitRefreshQueryPli()
{
    Guarded([this] {
        // Reopening moves the cursor, and each move would reread the parameters from a list that
        // is not yet complete. The flag holds that back until the query is open.
        FRefreshing = true;
        TPliListState s;
        s.ByKind = ByKindB->isChecked();
        s.KindNo = FKindFilterNo;
        s.ValidOnly = ValidOnlyB->isChecked();
        s.SearchKind = SearchKindC->currentText();
        s.SearchText = SearchE->text();
        s.Order = FPliOrder;
        OpenList(*FPli, BuildPliListSql(s), QStringLiteral("PLI_NO"));
        FRefreshing = false;
        ShowFields(PliG, *FPli, {"PLI_CODE", "PLI_NAME", "PLI_NO"}, QStringLiteral("PLI_NAME"));
        // Looked up after each opening because its place depends on the statement; the form
        // delegate sees the new value through its reference.
        FKindColumn = FPli->FindFieldIndex(QStringLiteral("PLI_PLT_NO"));
        PliGroup->setTitle(QStringLiteral("Формы и справочники - %1").arg(FPli->RecordCount()));
    });
    // Repeats the reset for the case where the opening threw and the line inside was skipped. A
    // flag left standing would cut the lists off from each other for good.
    FRefreshing = false;
}

// Rereads the parameters, sets up their grid and then always goes on to the values, even when the
// statement failed, so the lower list does not keep rows of an earlier parameter.
void TParsForm::InitRefreshQueryPas()
{
    Guarded([this] {
        FRefreshing = true;
        TPasListState s;
        s.ByForm = ByFormB->isChecked();
        // The form's key is passed whether or not the filter is on; the ByForm flag tells the
        // builder whether it counts.
        s.PliNo = CurrentPliNo();
        s.SearchKind = SearchKindC->currentText();
        s.SearchText = SearchE->text();
        s.Order = FPasOrder;
        OpenList(*FPas, BuildPasListSql(s), QStringLiteral("PAS_NO"));
        FRefreshing = false;
        // The columns in the window's order, the type as its letter.
        static const QStringList shown{
            "PIL_ROW", "PAS_NAME", "PAS_TYPE", "PAS_VALMIN", "PAS_VALMAX", "UNIT_DENOTE", "EPA_ROW",
            "EPA_COL", "OBJ_NAME", "PAS_NO",   "PIL_WORD1",  "PIL_WORD2",  "PAS_CODE"};
        ShowFields(PasG, *FPas, shown, QStringLiteral("PAS_NAME"));
        // Goes over the whole width because a new statement may put PAS_TYPE into another column.
        // The null pointer takes the letter delegate off a column that had it before; otherwise
        // ordinary values there would be shown as type letters.
        for (int c = 0; c < FPasModel->columnCount(); ++c)
            PasG->setItemDelegateForColumn(
                c, FPas->FieldName(c) == QLatin1String("PAS_TYPE") ? FTypeDelegate : nullptr);
        PasGroup->setTitle(QStringLiteral("Параметры - %1").arg(FPas->RecordCount()));
    });
    FRefreshing = false;
    // The two buttons exclude each other: parameters are added from the general list and removed
    // from a form's own list. They are found by the object names given in the constructor, so a
    // name changed there has to be changed here.
    findChild<QPushButton*>(QStringLiteral("PliAddBtn"))->setEnabled(!ByFormB->isChecked());
    findChild<QPushButton*>(QStringLiteral("PliRemoveBtn"))->setEnabled(ByFormB->isChecked());
    InitRefreshQueryPrv();
}

void TParsForm::InitRefreshQueryPrv()
{
    Guarded([this] {
        TParsSql sql;
        // A field name cannot be bound as a parameter, so the order is joined into the text; it
        // comes from the query's own field names when a title is clicked. The parameter's key is
        // bound as usual.
        sql.Text = QStringLiteral("select * from PARVALS\nwhere (PRV_PAR_NO = :PasNo)\norder by ") +
                   FPrvOrder;
        sql.Params.insert(QStringLiteral("PasNo"), CurrentPasNo());
        OpenList(*FPrv, sql, QStringLiteral("PRV_NO"));
        ShowFields(PrvG, *FPrv, {"PRV_VALSTR", "PRV_CODE", "PRV_NO"}, QStringLiteral("PRV_VALSTR"));
    });
    // Called directly as well as from the cursor's signal, so the preview is also brought up to
    // date when the new list is empty or could not be read.
    ShowCurrentValue();
}

// Clears the view first, so no text of the previous value remains when there is no current value
// or its PRV_VALLONG is empty. The PDF page is not touched: it shows a file the user opened, not a
// field of the value.
void TParsForm::ShowCurrentValue()
{
    RtfView->clear();
    if (CurrentPrvNo() == 0)
        return;
    const QByteArray rtf = FPrv->FieldByName(QStringLiteral("PRV_VALLONG")).AsBytes();
    if (!rtf.isEmpty())
        RtfToDocument(rtf, RtfView->document());
}

// Returns the values of one field for the marked rows, in the order SelectedRowsInOrder gives
// them. With nothing marked the current record stands in, and an empty or closed list gives an
// empty result, which callers that need a choice must test. The keys are copied out, so they stay
// good after the list is refreshed.
QList<double> TParsForm::SelectedKeys(QTableView* grid, TQuery& query, const QString& field) const
{
    QList<double> keys;
    const QList<int> rows = SelectedRowsInOrder(grid);
    if (rows.isEmpty()) {
        if (query.Active() && !query.IsEmpty())
            keys << query.FieldByName(field).AsFloat();
        return keys;
    }
    // The fields can be read just from the current record, so the cursor walks over the marked
    // rows and is put back afterwards. Grid rows count from 0 and records from 1: grid row 4 is
    // record 5.
    const int current = query.RecNo();
    for (int row : rows) {
        query.SetRecNo(row + 1);
        keys << query.FieldByName(field).AsFloat();
    }
    if (current > 0)
        query.SetRecNo(current);
    return keys;
}

void TParsForm::BuildFirstTabMenus()
{
    FTypeDelegate = new TTypeLetterDelegate(PasG);
    // The delegate is bound to the member itself, which gets its real value when the forms are
    // first read.
    PliG->setItemDelegate(new TFormKindDelegate(FKindColumn, PliG));

    GridAction(PliG, QStringLiteral("&Новая форма"), QKeySequence(Qt::Key_Insert), [this] {
        if (FDM->InsertForm(FPli))
            InitRefreshQueryPli();
    });
    GridAction(PliG, QStringLiteral("&Изменить форму"), QKeySequence(Qt::Key_Return),
               [this] { FDM->EditForm(*FPli); });
    GridAction(PliG, QStringLiteral("&Удалить форму"), QKeySequence(Qt::Key_Delete), [this] {
        if (FDM->DeleteForm(FPli, CurrentPliNo()))
            InitRefreshQueryPli();
    });
    GridAction(PliG, QStringLiteral("&Экспорт в текст..."), {}, [this] {
        ExportGridTextAsk(PliG, QStringLiteral("ШАБЛОНЫ И ФОРМЫ (ГРУППЫ ПАРАМЕТРОВ)"));
    });

    GridAction(PasG, QStringLiteral("&Новый параметр"), QKeySequence(Qt::Key_Insert),
               [this] { PasInsertItemClick(); });
    GridAction(PasG, QStringLiteral("&Изменить параметр"), QKeySequence(Qt::Key_Return),
               [this] { PasEditItemClick(); });
    GridAction(PasG, QStringLiteral("&Удалить параметр"), QKeySequence(Qt::Key_Delete),
               [this] { PasDeleteItemClick(); });
    // Made by hand instead of through GridAction because its pointer is needed later: showEvent
    // enables it together with the button. It is added here to keep its place in the menu after
    // the ordinary deletion.
    PasDelAllItem = new QAction(
        QStringLiteral("Удалить параметр с &автоматическим исключением из всех форм"), PasG);
    connect(PasDelAllItem, &QAction::triggered, this,
            [this] { Guarded([this] { PasDelAllItemClick(); }); });
    PasG->addAction(PasDelAllItem);
    GridAction(PasG, QStringLiteral("&Включить параметр в форму"), {},
               [this] { PilInsertClick(); });
    GridAction(PasG, QStringLiteral("И&зменить параметр в форме"), {}, [this] { PilEditClick(); });
    GridAction(PasG, QStringLiteral("И&сключить параметр из формы"), {},
               [this] { PilExcludeClick(); });
    GridAction(PasG, QStringLiteral("&Включить параметры в форму (группу)"), {},
               [this] { PliAddBtnClick(); });
    GridAction(PasG, QStringLiteral("&Исключить параметры из формы (группы)"), {},
               [this] { PliRemoveBtnClick(); });
    GridAction(PasG, QStringLiteral("&Проставить коды автоматически"), {},
               [this] { AutoCodeItemClick(); });
    GridAction(PasG,
               QStringLiteral("Перекодировать параметры (приравнять код параметра коду в форме)"),
               {}, [this] { ParCodeItemClick(); });
    GridAction(PasG, QStringLiteral("&Экспорт в текст..."), {},
               [this] { ExportGridTextAsk(PasG, QStringLiteral("ПАРАМЕТРЫ СОСТОЯНИЯ")); });
    GridAction(PasG, QStringLiteral("Экспорт в &Excel"), {}, [this] { ExportParametersToExcel(); });
    GridAction(PasG, QStringLiteral("Выделить вс&е "), QKeySequence(Qt::CTRL | Qt::Key_A),
               [this] { SelectAllRows(*FPas, PasG); });

    GridAction(PrvG, QStringLiteral("&Вставить"), QKeySequence(Qt::Key_Insert),
               [this] { PrvInsertClick(); });
    GridAction(PrvG, QStringLiteral("&Изменить"), QKeySequence(Qt::Key_Return),
               [this] { PrvEditClick(); });
    GridAction(PrvG, QStringLiteral("&Удалить"), QKeySequence(Qt::Key_Delete),
               [this] { PrvDeleteClick(); });
    RtfView->setContextMenuPolicy(Qt::ActionsContextMenu);
    // The text view shares the action objects of the value grid, so its menu runs the same
    // commands. It takes over what the grid has at this moment; an action added to the grid later
    // would be missing here.
    RtfView->addActions(PrvG->actions());

    // Title clicks order the lists: forms and parameters toggle the direction.
    connect(PliG->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int c) {
        FPliOrder = FPli->FieldName(c);
        // Works on the order text and the remembered direction together, so both must be passed.
        // The new order is kept in a member and therefore survives later refreshes of the list.
        ToggleSortOrder(FPliOrder, FPliDirection);
        InitRefreshAll();
    });
    connect(PasG->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int c) {
        FPasOrder = FPas->FieldName(c);
        ToggleSortOrder(FPasOrder, FPasDirection);
        InitRefreshQueryPas();
    });
    // The values have no remembered direction: a click sets the field, and the list is always in
    // its ascending order.
    connect(PrvG->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int c) {
        FPrvOrder = FPrv->FieldName(c);
        InitRefreshQueryPrv();
    });
    for (QTableView* grid : {PliG, PasG, PrvG})
        new TWheelRows(grid);
    auto* f10 = new QShortcut(QKeySequence(Qt::Key_F10), this);
    // F10 works while the focus is in the window or one of its children, so it does not react in
    // other windows of the program.
    f10->setContext(Qt::WidgetWithChildrenShortcut);
    connect(f10, &QShortcut::activated, this, [this] { InitRefreshQueryPas(); });
}

void TParsForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The deletion without the guard is the administrator's.
    PasDelAllBtn->setEnabled(IsAdmin);
    PasDelAllItem->setEnabled(IsAdmin);
    SearchE->setFocus();
}

// A name given by the caller skips the dialog. Returns false when the user cancels or the file
// cannot be shown, and the text taken from an earlier file then stays.
bool TParsForm::OpenPdfClick(const QString& fileName)
{
    // The window's filter with its third entry (PDF) preset: the entry the dialog opens with is
    // its first.
    QStringList filters = QString::fromUtf8(WindowFileFilter).split(QStringLiteral(";;"));
    // Turns Excel, RTF, PDF, all files into PDF, Excel, RTF, all files. The index 2 counts on the
    // order of the entries in WindowFileFilter.
    filters.move(2, 0);
    const QString file =
        !fileName.isEmpty()
            ? fileName
            : Dialogs().OpenFileName(QStringLiteral("Открыть файл PDF"), ImportFolder(),
                                     filters.join(QStringLiteral(";;")));
    if (file.isEmpty() || !ShowPdfFile(file, FPdf, FPdfView, PdfPanel))
        return false;
    PdfTextM->clear();
    // The text is read from the document that ShowPdfFile was given, so it must follow a
    // successful showing.
    PdfTextToRichEdit(PdfTextM, FPdf);
    return true;
}

// --- parameters ----------------------------------------------------------------------------------

void TParsForm::PasInsertItemClick()
{
    // The defaults are filled before the editor opens, since it proposes name and code from them.
    // An empty parameter list gives an empty current code rather than a read from a query without
    // records.
    TParsDefaults& d = ParsDefaults();
    d.NewParameterPrefill = ScratchM->textCursor().selectedText();
    d.CurrentParameterCode = FPas->Active() && !FPas->IsEmpty()
                                 ? FPas->FieldByName(QStringLiteral("PAS_CODE")).AsString()
                                 : QString();
    d.AutoCode = AutoCodeB->isChecked();
    d.AutoCodeStep = StepE->text();
    double pasNo = 0;
    const bool stored =
        InsertViaFormKey(*FDM->UdiQuery, nullptr, QStringLiteral("PAS_NO_SEQ"),
                         QStringLiteral("PAS_NO"), EditorOf<TPasForm>(), MainDatabase(), pasNo);
    // The parameter itself is stored by now. It gets a row in the form just when the list shows
    // one form and there is a current form; otherwise it remains a parameter outside any form.
    if (!stored || !ByFormB->isChecked() || CurrentPliNo() == 0)
        return;
    int step = 0;
    if (!ParseParsNumber(StepE->text(), QStringLiteral("Автокод c шагом"), step))
        return;
    // The list has not been reread yet, so the cursor is still where the user stood, and the new
    // row goes one step behind it. With the current row 20 and step 5 it gets 25; in an empty form
    // it gets 5.
    const int row = FPas->Active() && !FPas->IsEmpty()
                        ? FPas->FieldByName(QStringLiteral("PIL_ROW")).AsInteger()
                        : 0;
    TParsDM::AddFormRow(MainDatabase(), NewTableKey(151), CurrentPliNo(), pasNo, row + step);
    // The row has to be written before this reading, and the reading done before the search;
    // otherwise the new parameter would not be in the list.
    InitRefreshQueryPas();
    FPas->Locate(QStringLiteral("PAS_NO"), pasNo);
}

void TParsForm::PasEditItemClick()
{
    // The null list means the query is not handed over; the window rereads it here with its own
    // filters when the editor has stored something.
    if (CurrentPasNo() != 0 && FDM->EditParameter(nullptr, CurrentPasNo()))
        InitRefreshQueryPas();
}

void TParsForm::PasDeleteItemClick()
{
    // The keys are collected before the question, and one answer covers them all. With nothing
    // marked this is the current parameter, so an unintended deletion is held back by the question
    // alone.
    const QList<double> keys = SelectedKeys(PasG, *FPas, QStringLiteral("PAS_NO"));
    if (keys.isEmpty() ||
        !AskYesNo(QStringLiteral("Выделенные параметры будут навсегда удалены из базы данных, а "
                                 "также ИЗ ВСЕХ ФОРМ, где они используются. Удалить выделенные "
                                 "параметры ?")))
        return;
    for (double key : keys)
        if (key != 0)
            DeleteParameterRow(key);
    InitRefreshQueryPas();
}

void TParsForm::PasDelAllItemClick()
{
    const double key = CurrentPasNo();
    // The right is tested here as well as on the button and the menu item, so the command stays
    // closed whichever way it is reached.
    if (key == 0 || !IsAdmin)
        return;
    // Two questions in a row; the second appears after a yes to the first, and a no to either ends
    // the command before anything is deleted. It concerns the current parameter, not the marked
    // ones.
    if (!AskYesNo(QStringLiteral("Удалить выделенный параметр И ВСЕ СВЯЗАННЫЕ С НИМ ДАННЫЕ?")) ||
        !AskYesNo(QStringLiteral(
            "Выделенный параметр будет удален из ВСЕХ форм данных БЕЗ ПРОВЕРКИ И "
            "ПРЕДУПРЕЖДЕНИЯ на существование ссылок на него. ВЫ УВЕРЕНЫ, что хотите безвозвратно "
            "удалить ВСЕ СВЯЗАННЫЕ С ЭТИМ ПАРАМЕТРОМ ДАННЫЕ?")))
        return;
    if (DeleteParameterUnguarded(key))
        InitRefreshQueryPas();
}

void TParsForm::PilInsertClick()
{
    // Tells the row editor which form the new row belongs to. It must be set right before each
    // insert, because the value is used up by one new row.
    ParsDefaults().NewFormRowPliNo = CurrentPliNo();
    TUdiDM* udi = UdiDM();
    if (InsertViaForm(udi->Query(QStringLiteral("UdiPilQuery")), nullptr,
                      QStringLiteral("PIL_NO_SEQ"), QStringLiteral("PIL_NO"), EditorOf<TPilForm>(),
                      MainDatabase()))
        InitRefreshQueryPas();
}

void TParsForm::PilEditClick()
{
    if (EditRow<TPilForm>("UdiPilQuery", "PIL_NO", CurrentPilNo()))
        InitRefreshQueryPas();
}

void TParsForm::PilExcludeClick()
{
    // Deletes by the key of the form row, so a parameter standing twice in a form loses just the
    // marked place. PliRemoveBtnClick works by form and parameter instead and takes out each of
    // its rows.
    DeleteSelectedRows(
        *FPas, PasG, QStringLiteral("PIL_NO"),
        QStringLiteral("Выделенные элементы будут исключены из формы Karvelin. Связанные с ними "
                       "параметры останутся в базе данных. Исключить выделенные параметры из "
                       "состава формы Karvelin ?"),
        "delete from PARLIS where PIL_NO = :Key");
    InitRefreshQueryPas();
}

void TParsForm::PliAddBtnClick()
{
    // Every condition is settled before the first write: a form, marked parameters, readable
    // numbers, and the user's consent. Unlike SelectedKeys, which falls back on the current
    // record, this command insists on marked rows.
    if (CurrentPliNo() == 0) {
        ShowWarning(GetMes(1109));
        return;
    }
    if (SelectedRowsInOrder(PasG).isEmpty()) {
        ShowWarning(GetMes(1110));
        return;
    }
    int start = 0;
    int step = 0;
    if (!StartAndStep(StartE, StepE, start, step))
        return;
    if (!AskYesNo(GetMes(1111) + GetParListName(CurrentPliNo()) + QStringLiteral("> ?")))
        return;
    // The form's key is read again after the question, and the parameter keys come from the
    // general list, which still stands unfiltered. They must be gathered before ShowFormParameters
    // replaces that list.
    AddParametersToForm(CurrentPliNo(), SelectedKeys(PasG, *FPas, QStringLiteral("PAS_NO")), start,
                        step, false);
    ShowFormParameters();
}

void TParsForm::ShowFormParameters()
{
    // Setting a box that is already ticked emits nothing, so in that case the list is reread
    // directly. Otherwise the tick itself starts the reading, and a direct call as well would do
    // it twice.
    if (ByFormB->isChecked())
        InitRefreshQueryPas();
    else
        ByFormB->setChecked(true);
}

void TParsForm::PliRemoveBtnClick()
{
    if (SelectedRowsInOrder(PasG).isEmpty()) {
        ShowWarning(GetMes(1114));
        return;
    }
    if (!AskYesNo(GetMes(1115) + GetParListName(CurrentPliNo()) + QStringLiteral("> ?")))
        return;
    // The form's key is taken once before the loop, so each removal concerns the form named in the
    // question.
    const double pliNo = CurrentPliNo();
    for (double key : SelectedKeys(PasG, *FPas, QStringLiteral("PAS_NO")))
        TParsDM::RemoveFormRow(MainDatabase(), pliNo, key);
    InitRefreshQueryPas();
}

void TParsForm::CopyPasBtnClick()
{
    // Keeps keys of parameters, not of form rows, so they can be pasted into another form even
    // after they were taken out of this one. With nothing marked the current parameter is kept.
    // Earlier contents are replaced, possibly by an empty list.
    ParameterClipboard = SelectedKeys(PasG, *FPas, QStringLiteral("PAS_NO"));
}

void TParsForm::CutPasBtnClick()
{
    // Copying comes first, so the parameters are remembered even if the user then declines the
    // removal; cutting has in that case done the work of copying.
    CopyPasBtnClick();
    const double pliNo = CurrentPliNo();
    if (pliNo == 0 || ParameterClipboard.isEmpty())
        return;
    if (!AskYesNo(QStringLiteral("Исключить выделенные параметры из формы <%1> ?")
                      .arg(GetParListName(pliNo))))
        return;
    for (double key : ParameterClipboard)
        TParsDM::RemoveFormRow(MainDatabase(), pliNo, key);
    ShowFormParameters();
}

void TParsForm::PastePasBtnClick()
{
    const double pliNo = CurrentPliNo();
    if (pliNo == 0 || ParameterClipboard.isEmpty())
        return;
    int start = 0;
    int step = 0;
    if (!StartAndStep(StartE, StepE, start, step))
        return;
    // The remembered keys are not cleared, so the same parameters can be pasted into several forms
    // one after another.
    AddParametersToForm(pliNo, ParameterClipboard, start, step, true);
    ShowFormParameters();
}

QList<double> TParsForm::SelectedOrAllPilNos()
{
    // Walks the whole list and takes the key of each form row; marked rows play no part. The keys
    // come in the order the list is sorted in now, so for AutoCodeFormRows a click on a column
    // title beforehand changes the sequence it receives. The cursor is put back at the end.
    QList<double> keys;
    const int current = FPas->RecNo();
    for (FPas->First(); !FPas->Eof(); FPas->Next())
        keys << FPas->FieldByName(QStringLiteral("PIL_NO")).AsFloat();
    if (current > 0)
        FPas->SetRecNo(current);
    return keys;
}

void TParsForm::AutoCodeItemClick()
{
    if (!InsideOneForm(ByFormB, QStringLiteral("кодировка")))
        return;
    // The question is asked before the numbers are read, but nothing is written until both have
    // been parsed.
    if (!AskYesNo(QStringLiteral(
            "Коды всех параметров в выделенной форме будут заменены на новые по формуле: Код "
            "параметра = Начальное значение + (Порядковый номер параметра в списке * Коэффициент "
            "кратности). Продолжить операцию?")))
        return;
    int start = 0;
    int step = 0;
    if (!StartAndStep(StartE, StepE, start, step))
        return;
    AutoCodeFormRows(SelectedOrAllPilNos(), start, step);
    InitRefreshQueryPas();
}

void TParsForm::ParCodeItemClick()
{
    if (!InsideOneForm(ByFormB, QStringLiteral("перекодировка")))
        return;
    if (!AskYesNo(QStringLiteral("Коды всех параметров будут изменены по формуле: Код параметра = "
                                 "Код параметра в форме. Продолжить операцию?")))
        return;
    // Takes the codes from the form into the parameters, the opposite way to AutoCodeItemClick,
    // which numbers the form's rows. Run one after the other, they give the parameters the freshly
    // numbered codes. Since parameters are shared, other forms that contain them see the new codes
    // too.
    RecodeParameterCodes(SelectedOrAllPilNos());
    InitRefreshQueryPas();
}

bool TParsForm::ExportParametersToExcel(const QString& fileName)
{
    // The folder is empty when the general settings module does not exist; the test keeps it from
    // being read through a null pointer. A caller can pass the file name, which the button leaves
    // empty.
    return ExportGridToExcel(*PasG, QStringLiteral("Отчет Excel.xls"), 5,
                             PreDM() ? PreDM()->DocsDir : QString(), fileName);
}

// --- values --------------------------------------------------------------------------------------

void TParsForm::PrvInsertClick()
{
    // The lines below read fields of the current parameter, so there must be one. Its type and
    // view become those of the new value.
    if (CurrentPasNo() == 0)
        return;
    ParsDefaults().CurrentParameterNo = CurrentPasNo();
    ParsDefaults().NewValueTypeZ = FPas->FieldByName(QStringLiteral("PAS_TYPEZ")).AsString();
    ParsDefaults().NewValueView = FPas->FieldByName(QStringLiteral("PAS_VIEW")).AsInteger();
    if (InsertViaForm(UdiDM()->Query(QStringLiteral("UdiPrvQuery")), nullptr,
                      QStringLiteral("PRV_NO_SEQ"), QStringLiteral("PRV_NO"), EditorOf<TPrvForm>(),
                      MainDatabase()))
        InitRefreshQueryPrv();
}

void TParsForm::PrvEditClick()
{
    if (CurrentPrvNo() == 0)
        return;
    // The value editor is told its parameter here too; the type and view are left alone because
    // they serve new values.
    ParsDefaults().CurrentParameterNo = CurrentPasNo();
    if (EditRow<TPrvForm>("UdiPrvQuery", "PRV_NO", CurrentPrvNo()))
        InitRefreshQueryPrv();
}

void TParsForm::PrvDeleteClick()
{
    const double key = CurrentPrvNo();
    // The test for a row comes first, so no question appears when there is nothing to delete.
    if (key == 0 || !AskYesNo(QStringLiteral("Удалить запись?")))
        return;
    ExecSqlText(QStringLiteral("delete from PARVALS where PRV_NO = :PrvNo"),
                {{QStringLiteral("PrvNo"), key}});
    InitRefreshQueryPrv();
}

void TParsForm::TakeValueClick()
{
    // Just remembers the key; nothing changes in the database until PutValueClick. Without a
    // current value 0 is stored, which also drops a value taken before.
    MovedValueNo = CurrentPrvNo();
}

void TParsForm::PutValueClick()
{
    if (MovedValueNo == 0) {
        ShowMessage(QStringLiteral("Параметр для переноса не выделен"));
        return;
    }
    if (CurrentPasNo() == 0)
        return;
    // The value is forgotten after the move, so a second click cannot move it again by accident.
    // If the move throws, the key is still remembered and the user can try once more; the same
    // holds when no parameter is current.
    MoveTemplateValue(MovedValueNo, CurrentPasNo());
    MovedValueNo = 0;
    InitRefreshQueryPrv();
}

// --- package exchange ----------------------------------------------------------------------------

void TParsForm::DumpPliItemClick()
{
    // An empty list and a missing hook are both settled before the dialog, so the user is not
    // asked for a file that could not be written.
    if (!FPli->Active() || FPli->IsEmpty()) {
        ShowMessage(QStringLiteral("Список форм пуст"));
        return;
    }
    if (!ExchangeHooks().ExportParList) {
        ShowMessage(QStringLiteral("Обмен формами в формате Karvelin недоступен."));
        return;
    }
    // In the general settings' export folder, under the form's key (a folder this machine cannot
    // use gives way to the data folder's exchange folder).
    const QString name = QString::number(qint64(CurrentPliNo())) + QStringLiteral("_PLI.pkg");
    const QString folder =
        ExchangeDialogFolder(GeneralSettingsFolder(QStringLiteral("PRE_EXP_DIR")));
    // The proposed name is built from the key as a whole number, 1234567 giving "1234567_PLI.pkg".
    // Formatted as a double it would come out in exponent form, as 1.23457e+06.
    const QString file = Dialogs().SaveFileName(
        QStringLiteral("Экспорт -> pkg"), QDir(folder).filePath(name),
        QStringLiteral("Database dump file (*.dmp *.pkg);;Text file (*.txt);;All files (*)"));
    if (!file.isEmpty())
        ExchangeHooks().ExportParList(CurrentPliNo(), file);
}

void TParsForm::ImpPliItemClick()
{
    if (!ExchangeHooks().ImportFile) {
        ShowMessage(QStringLiteral("Обмен формами в формате Karvelin недоступен."));
        return;
    }
    // The window's own open dialog: its folder and its filter.
    const QString file = Dialogs().OpenFileName(QStringLiteral("Импорт формы"), ImportFolder(),
                                                QString::fromUtf8(WindowFileFilter));
    // The hook's answer says whether to reread. All the lists are then renewed, not just the
    // forms, since parameters and values depend on them.
    if (!file.isEmpty() && ExchangeHooks().ImportFile(file))
        InitRefreshAll();
}

// --- Excel forms ---------------------------------------------------------------------------------

namespace {

// An ordinary text field without a validator, so it can hold anything. The columns, the row count
// and the start code are parsed when a command runs; the ID offsets are handed to the import as
// text.
QLineEdit* NumberField(const char* name, const QString& text)
{
    auto* edit = new QLineEdit(text);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setMaximumWidth(60);
    return edit;
}

bool ColumnNumber(QLineEdit* edit, const QString& field, int& value)
{
    return ParseParsNumber(edit->text(), field, value);
}

} // namespace

// Needs both Excel queries to exist and must run before the first refresh, which fills the grids
// made here. The page is returned without a parent; the tab widget takes it over.
QWidget* TParsForm::BuildExcelTab()
{
    auto* page = new QSplitter;
    page->setObjectName(QStringLiteral("ExcelSheet"));

    auto* forms = new QGroupBox(QStringLiteral("Форма Excel"));
    forms->setObjectName(QStringLiteral("EreGroup"));
    auto* formsBox = new QVBoxLayout(forms);
    auto* formCmds = new TFlowLayout;
    Command(formCmds, "EreInsBtn", QStringLiteral("Новый"),
            QStringLiteral("Зарегистрировать новый отчет"), this, [this] { EreInsBtnClick(); });
    Command(formCmds, "EreUpdBtn", QStringLiteral("Изменить"), QStringLiteral("Изменить отчет"),
            this, [this] { EreUpdBtnClick(); });
    Command(formCmds, "EreDelBtn", QStringLiteral("Удалить"), QStringLiteral("Удалить отчет"), this,
            [this] { EreDelBtnClick(); });
    formsBox->addLayout(formCmds);
    EreG = MakeGrid("EreG", false);
    formsBox->addWidget(EreG, 1);
    page->addWidget(forms);

    auto* cells = new QGroupBox(QStringLiteral("Состав формы Excel"));
    cells->setObjectName(QStringLiteral("EpaGroup"));
    auto* cellsBox = new QVBoxLayout(cells);
    auto* cellCmds = new TFlowLayout;
    Command(cellCmds, "EpaInsBtn", QStringLiteral("Включить..."),
            QStringLiteral("Добавить новый столбец"), this, [this] { EpaInsBtnClick(); });
    Command(cellCmds, "EpaUpdBtn", QStringLiteral("Заменить..."),
            QStringLiteral("Изменить элемент формы Excel..."), this, [this] { EpaUpdBtnClick(); });
    Command(cellCmds, "EpaDelBtn", QStringLiteral("Исключить..."),
            QStringLiteral("Удалить элемент формы Excel..."), this, [this] { EpaDelBtnClick(); });
    cellsBox->addLayout(cellCmds);
    EpaG = MakeGrid("EpaG", true);
    cellsBox->addWidget(EpaG, 1);
    auto* legend =
        new QLabel(QStringLiteral("Тип:   К - комментарий,   С - строка 256,   Т - текст,"
                                  "   Ч - число,   Д - Дата"));
    legend->setObjectName(QStringLiteral("TypeLegendL"));
    cellsBox->addWidget(legend);
    page->addWidget(cells);

    auto* functions = new QGroupBox(QStringLiteral("Функции"));
    functions->setObjectName(QStringLiteral("FunctionsGroup"));
    auto* functionsBox = new QVBoxLayout(functions);
    auto* import = new QGroupBox(QStringLiteral("Импорт из Excel "));
    import->setObjectName(QStringLiteral("ImportExcelGroup"));
    auto* importForm = new QFormLayout(import);
    // The start values expect name, value, unit and reference in the sheet's columns 1 to 4 and
    // look at 100 rows. The user changes them here to suit another layout, and ImportExcelForm
    // reads them at each import.
    ImpNameColE = NumberField("ImpNameColE", QStringLiteral("1"));
    ImpValueColE = NumberField("ImpValueColE", QStringLiteral("2"));
    ImpUnitColE = NumberField("ImpUnitColE", QStringLiteral("3"));
    ImpRefColE = NumberField("ImpRefColE", QStringLiteral("4"));
    ImpRowsE = NumberField("ImpRowsE", QStringLiteral("100"));
    importForm->addRow(QStringLiteral("Наименование параметра:"), ImpNameColE);
    importForm->addRow(QStringLiteral("Значение параметра:"), ImpValueColE);
    importForm->addRow(QStringLiteral("Единицы измерения:"), ImpUnitColE);
    importForm->addRow(QStringLiteral("Референтные значения:"), ImpRefColE);
    importForm->addRow(QStringLiteral("Обработать строк:"), ImpRowsE);
    CutColonB = new QCheckBox(QStringLiteral("Отбрасывать после двоеточия"));
    CutColonB->setObjectName(QStringLiteral("CutColonB"));
    CutColonB->setChecked(true);
    importForm->addRow(CutColonB);
    functionsBox->addWidget(import);
    auto* help = new QPlainTextEdit(QStringLiteral(
        "Справка: \nСтрока листа импортируется как параметр, если в наименовании параметра есть "
        "двоеточие или столбец единиц измерения не пуст. Добавьте в файле двоеточие после каждого "
        "заголовка или параметра, у которого нет единиц измерения."));
    help->setObjectName(QStringLiteral("ImportHelpM"));
    help->setReadOnly(true);
    functionsBox->addWidget(help, 1);
    auto* funcCmds = new QVBoxLayout;
    Command(funcCmds, "ImpExcelBtn", QStringLiteral("Импортировать форму Excel..."),
            QStringLiteral("Импортировать форму Excel..."), this, [this] { ImpExcelBtnClick(); });
    Command(funcCmds, "SaveAsKarvBtn", QStringLiteral("Сохранить как форму Karvelin..."),
            QStringLiteral("Создать новую форму Karvelin по образцу  формы Excel"), this,
            [this] { SaveAsKarvItemClick(); });
    functionsBox->addLayout(funcCmds);
    page->addWidget(functions);
    page->setStretchFactor(1, 2);
    page->setSizes({300, 600, 300});

    FEreModel = new TQueryModel(FEre, this);
    FEpaModel = new TQueryModel(FEpa, this);
    FEreModel->SetColumnTitle(QStringLiteral("ERE_NAME"), QStringLiteral("Наименование"));
    FEreModel->SetColumnTitle(QStringLiteral("ERE_CODE"), QStringLiteral("Код"));
    FEreModel->SetColumnTitle(QStringLiteral("ERE_NO"), QStringLiteral("ID"));
    FEpaModel->SetColumnTitle(QStringLiteral("EPA_ROW"), QStringLiteral("Строка"));
    FEpaModel->SetColumnTitle(QStringLiteral("EPA_COL"), QStringLiteral("Столбец"));
    FEpaModel->SetColumnTitle(QStringLiteral("PAS_NAME"), QStringLiteral("Параметр"));
    FEpaModel->SetColumnTitle(QStringLiteral("PAS_TYPE"), QStringLiteral("Тип"));
    FEpaModel->SetColumnTitle(QStringLiteral("PAS_VALMIN"), QStringLiteral("Min"));
    FEpaModel->SetColumnTitle(QStringLiteral("PAS_VALMAX"), QStringLiteral("Max"));
    FEpaModel->SetColumnTitle(QStringLiteral("UNIT_DENOTE"), QStringLiteral("Ед.изм."));
    FEpaModel->SetColumnTitle(QStringLiteral("PAS_NO"), QStringLiteral("ID пар"));
    EreG->setModel(FEreModel);
    EpaG->setModel(FEpaModel);
    FEreModel->AttachView(EreG);
    FEpaModel->AttachView(EpaG);
    // The number is the place of PAS_TYPE in the statement of InitRefreshEpa: EPA_ROW 0, EPA_COL
    // 1, PAS_NAME 2, PAS_TYPE 3. A field inserted before it there has to be followed by a change
    // here, or the letters appear in the wrong column.
    EpaG->setItemDelegateForColumn(3, new TTypeLetterDelegate(EpaG));
    new TWheelRows(EreG);
    new TWheelRows(EpaG);
    // The last column takes no spare width in either grid; the space is meant for the name
    // columns.
    EreG->horizontalHeader()->setStretchLastSection(false);
    EpaG->horizontalHeader()->setStretchLastSection(false);
    // The cell's parameter takes what the form's other columns leave.
    KeepColumnFitted(EpaG, QStringLiteral("PAS_NAME"), 7, 220);

    GridAction(EreG, QStringLiteral("&Добавить"), QKeySequence(Qt::Key_Insert),
               [this] { EreInsBtnClick(); });
    GridAction(EreG, QStringLiteral("&Изменить"), QKeySequence(Qt::Key_Return),
               [this] { EreUpdBtnClick(); });
    GridAction(EreG, QStringLiteral("&Удалить"), QKeySequence(Qt::Key_Delete),
               [this] { EreDelBtnClick(); });
    GridAction(EreG, QStringLiteral("Импортировать форму Excel..."), {},
               [this] { ImpExcelBtnClick(); });
    GridAction(EreG, QStringLiteral("Сохранить как форму Karvelin..."), {},
               [this] { SaveAsKarvItemClick(); });
    GridAction(EpaG, QStringLiteral("&Новый параметр"), QKeySequence(Qt::Key_Insert),
               [this] { EpaInsBtnClick(); });
    GridAction(EpaG, QStringLiteral("&Изменить параметр"), QKeySequence(Qt::Key_Return),
               [this] { EpaUpdBtnClick(); });
    GridAction(EpaG, QStringLiteral("&Удалить параметр"), QKeySequence(Qt::Key_Delete),
               [this] { EpaDelBtnClick(); });
    GridAction(EpaG, QStringLiteral("&Выделить все"), QKeySequence(Qt::CTRL | Qt::Key_A),
               [this] { SelectAllEpaItemClick(); });
    GridAction(EpaG, QStringLiteral("Сохранить как форму Karvelin..."), {},
               [this] { SaveAsKarvItemClick(); });

    // Muted while the form list is reopened, because InitRefreshEre reads the cells itself
    // afterwards.
    connect(FEre, &TQuery::CurrentChanged, this, [this] {
        if (!FRefreshing)
            InitRefreshEpa();
    });
    connect(EreG, &QTableView::doubleClicked, this,
            [this] { Guarded([this] { EreUpdBtnClick(); }); });
    // A plain click on a cell edits it; Ctrl and Shift clicks select.
    connect(EpaG, &QTableView::clicked, this, [this] {
        if (QApplication::keyboardModifiers() == Qt::NoModifier)
            Guarded([this] { EpaUpdBtnClick(); });
    });
    return page;
}

double TParsForm::CurrentEreNo() const
{
    return CurrentRowKey(*FEre, QStringLiteral("ERE_NO"));
}
double TParsForm::CurrentEpaNo() const
{
    return CurrentRowKey(*FEpa, QStringLiteral("EPA_NO"));
}

void TParsForm::InitRefreshEre()
{
    Guarded([this] {
        // The same flag the template forms use. It keeps the cells from being reread at each
        // cursor move of the reopening.
        FRefreshing = true;
        TParsSql sql;
        sql.Text = QStringLiteral("select ERE_NAME, ERE_CODE, ERE_NO\nfrom EXCELREPS\norder by "
                                  "ERE_CODE, ERE_NO");
        OpenList(*FEre, sql, QStringLiteral("ERE_NO"));
        FRefreshing = false;
        ShowFields(EreG, *FEre, {"ERE_NAME", "ERE_CODE", "ERE_NO"}, QStringLiteral("ERE_NAME"));
    });
    // Lowered again outside the guard in case the opening threw. The cells are then read once for
    // the form that is current now, or emptied of the old ones if there is none.
    FRefreshing = false;
    InitRefreshEpa();
}

void TParsForm::InitRefreshEpa()
{
    Guarded([this] {
        // The left join keeps cells whose parameter has no unit; an inner join there would hide
        // them. EPA_NO is selected as the key for editing and deleting, and as the second order it
        // gives cells of one row a fixed sequence.
        TParsSql sql;
        // Only cells whose parameter exists.
        sql.Text = QStringLiteral(
            "select EPA_ROW, EPA_COL, PAS_NAME, PAS_TYPE, PAS_VALMIN, PAS_VALMAX, UNIT_DENOTE, "
            "PAS_NO, EPA_NO\nfrom EREPAR\njoin PARAMETERS on EPA_PAS_NO = PAS_NO\n"
            "left join UNITS on PAS_UNIT_NO = UNIT_NO\nwhere (EPA_ERE_NO = :EreNo)\n"
            "order by EPA_ROW, EPA_NO");
        sql.Params.insert(QStringLiteral("EreNo"), CurrentEreNo());
        OpenList(*FEpa, sql, QStringLiteral("EPA_NO"));
        ShowFields(EpaG, *FEpa,
                   {"EPA_ROW", "EPA_COL", "PAS_NAME", "PAS_TYPE", "PAS_VALMIN", "PAS_VALMAX",
                    "UNIT_DENOTE", "PAS_NO"},
                   QStringLiteral("PAS_NAME"));
    });
}

void TParsForm::EreInsBtnClick()
{
    InsertRow<TEreForm>("UdiEreQuery", "ERE_NO_SEQ", "ERE_NO", *FEre, [this] { InitRefreshEre(); });
}

void TParsForm::EreUpdBtnClick()
{
    if (EditRow<TEreForm>("UdiEreQuery", "ERE_NO", CurrentEreNo()))
        InitRefreshEre();
}

void TParsForm::EreDelBtnClick()
{
    const double ereNo = CurrentEreNo();
    if (ereNo == 0 ||
        !AskYesNo(QStringLiteral("При удалении отчета из базы данных соответствующий ему "
                                 "Excel-файл удален не будет. При необходимости удалите его "
                                 "вручную. Удалить отчет Excel?")))
        return;
    // Deletes the registration in the database; the workbook on the disk stays, as the question
    // says.
    DeleteExcelForm(ereNo);
    InitRefreshEre();
}

void TParsForm::EpaInsBtnClick()
{
    if (CurrentEreNo() == 0) {
        ShowMessage(QStringLiteral("Список форм Excel пуст."));
        return;
    }
    // The cell editor learns from this which Excel form the new cell belongs to, so it has to be
    // set before the insert and needs a current form, tested above.
    ParsDefaults().CurrentExcelFormNo = CurrentEreNo();
    InsertRow<TEpaForm>("UdiEpaQuery", "EPA_NO_SEQ", "EPA_NO", *FEpa, [this] { InitRefreshEpa(); });
}

void TParsForm::EpaUpdBtnClick()
{
    if (EditRow<TEpaForm>("UdiEpaQuery", "EPA_NO", CurrentEpaNo()))
        InitRefreshEpa();
}

void TParsForm::EpaDelBtnClick()
{
    DeleteSelectedRows(
        *FEpa, EpaG, QStringLiteral("EPA_NO"),
        QStringLiteral("Выделенные элементы будут исключены из формы Excel. Связанные с ними "
                       "параметры останутся в базе данных. Исключить выделенные элементы из формы "
                       "Excel ?"),
        "delete from EREPAR where EPA_NO = :Key");
    InitRefreshEpa();
}

void TParsForm::SelectAllEpaItemClick()
{
    SelectAllRows(*FEpa, EpaG);
}

void TParsForm::ImpExcelBtnClick(const QString& fileName)
{
    if (CurrentEreNo() == 0) {
        ShowMessage(QStringLiteral("Список форм Excel пуст."));
        return;
    }
    // A name given by the caller skips the dialog; a cancelled dialog leaves it empty and ends the
    // command.
    const QString file =
        !fileName.isEmpty()
            ? fileName
            : Dialogs().OpenFileName(QStringLiteral("Импортировать форму Excel"), ImportFolder(),
                                     QString::fromUtf8(WindowFileFilter));
    if (file.isEmpty())
        return;
    // The result is not needed: the messages are shown inside, and the cells are reread in either
    // case.
    ImportExcelForm(CurrentEreNo(), file);
    InitRefreshEpa();
}

bool TParsForm::ImportExcelForm(double ereNo, const QString& fileName)
{
    TLayoutImportOptions o;
    // The chain stops at the first field that is no number, before the workbook or the database is
    // touched, and the field's caption is passed along to name it.
    if (!ColumnNumber(ImpNameColE, QStringLiteral("Наименование параметра:"), o.NameColumn) ||
        !ColumnNumber(ImpValueColE, QStringLiteral("Значение параметра:"), o.ValueColumn) ||
        !ColumnNumber(ImpUnitColE, QStringLiteral("Единицы измерения:"), o.UnitColumn) ||
        !ColumnNumber(ImpRefColE, QStringLiteral("Референтные значения:"), o.ReferenceColumn) ||
        !ColumnNumber(ImpRowsE, QStringLiteral("Обработать строк:"), o.Rows))
        return false;
    o.CutAfterColon = CutColonB->isChecked();
    TLayoutImportReport report;
    QString error;
    // The counts in the report are shown after a success alone; on failure the error text takes
    // their place and the workbook is not opened.
    if (!ImportExcelFormLayout(ereNo, fileName, o, report, &error)) {
        ShowError(error);
        return false;
    }
    ShowMessage(QStringLiteral("В форму Excel добавлено ячеек: %1, новых параметров: %2, новых "
                               "единиц измерения: %3.")
                    .arg(report.Cells)
                    .arg(report.NewParameters)
                    .arg(report.NewUnits));
    // The workbook the user chose is shown as it was read.
    OpenFileInShell(fileName, QString(), {QFileInfo(fileName).absolutePath()});
    return true;
}

void TParsForm::SaveAsKarvItemClick()
{
    const double ereNo = CurrentEreNo();
    if (ereNo == 0) {
        ShowMessage(QStringLiteral("Список форм Excel пуст."));
        return;
    }
    if (!AskYesNo(
            QStringLiteral("Создать новую форму Karvelin по образцу выделенной формы Excel?")))
        return;
    double pliNo = 0;
    // Has its own handler in place of the general one, so the message can say which operation
    // failed and the method ends before it looks for a form that was not created.
    try {
        pliNo = CreateFormFromExcelForm(ereNo);
    } catch (const std::exception& e) {
        ShowError(QStringLiteral("Ошибка при попытке создания новой формы\n") +
                  QString::fromUtf8(e.what()));
        return;
    }
    ShowMessage(QStringLiteral("Новая форма Karvelin создана по образцу выделенной формы Excel"));
    PageControl->setCurrentIndex(0);
    InitRefreshQueryPli();
    // Clearing the box emits toggled, which rereads the lists before setChecked returns, so the
    // second search already works on the wider list. If the box was clear before, nothing is
    // reread. The filter by kind and the search text stay as they are.
    if (!FPli->Locate(QStringLiteral("PLI_NO"), pliNo)) {
        // An inactive form or one of another kind is hidden by the filters.
        ValidOnlyB->setChecked(false);
        FPli->Locate(QStringLiteral("PLI_NO"), pliNo);
    }
    // Read after the search, so that the parameters belong to the form the cursor ended on.
    InitRefreshQueryPas();
}

// --- imports from columns ------------------------------------------------------------------------

namespace {

QPlainTextEdit* ColumnBox(QGridLayout* grid, int column, const char* name, const QString& caption,
                          const QString& field)
{
    auto* head = new QLabel(caption + QStringLiteral("\n") + field);
    grid->addWidget(head, 0, column);
    auto* box = new QPlainTextEdit;
    box->setObjectName(QString::fromLatin1(name));
    // Without wrapping one line on the screen is one record, so lines of neighbouring boxes can be
    // compared by eye. The import matches the columns by line as well.
    box->setLineWrapMode(QPlainTextEdit::NoWrap);
    grid->addWidget(box, 1, column);
    return box;
}

// The lines of a pasted column (a last empty line left by the paste does not count).
QStringList Lines(const QPlainTextEdit* box)
{
    QStringList lines = box->toPlainText().split(u'\n');
    for (QString& line : lines)
        if (line.endsWith(u'\r'))
            line.chop(1);
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

QWidget* TParsForm::BuildImportTab()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("ImportSheet"));
    auto* main = new QHBoxLayout(page);

    auto* forms = new QGroupBox(QStringLiteral("Формы"));
    forms->setObjectName(QStringLiteral("ImpPliGroup"));
    auto* formsBox = new QVBoxLayout(forms);
    Command(formsBox, "ImpPliBtn2", QStringLiteral("Импортировать формы"),
            QStringLiteral("Импортировать формы (группы параметров)"), this,
            [this] { ImpPliBtnClick(); })
        ->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* formsTop = new QHBoxLayout;
    formsTop->addWidget(new QLabel(QStringLiteral("Смещение ID:")));
    // Used by two imports: for the keys of the pasted forms, and for the form numbers in the
    // parameter columns. Both must get the same offset for the parameters to find their forms.
    PliOffsetE = NumberField("PliOffsetE", QStringLiteral("0"));
    formsTop->addWidget(PliOffsetE);
    formsBox->addLayout(formsTop);
    auto* formsGrid = new QGridLayout;
    ImpPliNoM =
        ColumnBox(formsGrid, 0, "ImpPliNoM", QStringLiteral("ID"), QStringLiteral("PLI_NO"));
    ImpPliCodeM =
        ColumnBox(formsGrid, 1, "ImpPliCodeM", QStringLiteral("Код"), QStringLiteral("PLI_CODE"));
    ImpPliNameM = ColumnBox(formsGrid, 2, "ImpPliNameM", QStringLiteral("Наименование"),
                            QStringLiteral("PLI_NAME"));
    formsGrid->setColumnStretch(2, 3);
    formsBox->addLayout(formsGrid, 1);
    main->addWidget(forms, 2);

    auto* pars = new QGroupBox(QStringLiteral("Параметры"));
    pars->setObjectName(QStringLiteral("ImpPasGroup"));
    auto* parsBox = new QVBoxLayout(pars);
    // The rows wrap rather than widen the window.
    auto* parsTop = new TFlowLayout;
    Command(parsTop, "ImpPasBtn", QStringLiteral("Импортировать параметры"),
            QStringLiteral("Импортировать параметры"), this, [this] { ImpPasBtnClick(); })
        ->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    parsTop->addWidget(new QLabel(QStringLiteral("Смещение ID:")));
    // Shared in the same way by the parameter import and the value import, whose parameter numbers
    // have to be shifted as the parameters were.
    PasOffsetE = NumberField("PasOffsetE", QStringLiteral("0"));
    parsTop->addWidget(PasOffsetE);
    AttachToFormB = new QCheckBox(QStringLiteral("Прикрепить к выделенной форме"));
    AttachToFormB->setObjectName(QStringLiteral("AttachToFormB"));
    AttachToFormB->setToolTip(QStringLiteral("Прикрепить к выделенной форме / группе"));
    AttachToFormB->setChecked(true);
    parsTop->addWidget(AttachToFormB);
    Command(parsTop, "SetCodeBtn", QStringLiteral("Проставить код от:"),
            QStringLiteral("Проставить код от:"), this, [this] { SetCodeBtnClick(); })
        ->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    CodeStartE = NumberField("CodeStartE", QStringLiteral("0"));
    parsTop->addWidget(CodeStartE);
    parsBox->addLayout(parsTop);
    auto* parsOptions = new TFlowLayout;
    // Radio buttons exclude each other among the children of one parent. The two group boxes keep
    // the check for existing parameters and the choice of type independent; in a common parent one
    // choice would clear the other.
    auto* check = new QGroupBox(QStringLiteral("Проверка на существование "));
    auto* checkBox = new QHBoxLayout(check);
    ByNameRB = new QRadioButton(QStringLiteral("По наименованию"));
    ByNameRB->setObjectName(QStringLiteral("ByNameRB"));
    ByNameRB->setChecked(true);
    ByCodeRB = new QRadioButton(QStringLiteral("По коду"));
    ByCodeRB->setObjectName(QStringLiteral("ByCodeRB"));
    checkBox->addWidget(ByNameRB);
    checkBox->addWidget(ByCodeRB);
    parsOptions->addWidget(check);
    auto* type = new QGroupBox(QStringLiteral("Тип "));
    auto* typeBox = new QHBoxLayout(type);
    TypeStrRB = new QRadioButton(QStringLiteral("Строка до 256 символов"));
    TypeStrRB->setObjectName(QStringLiteral("TypeStrRB"));
    TypeTextRB = new QRadioButton(QStringLiteral("Текст неограниченной длины"));
    TypeTextRB->setObjectName(QStringLiteral("TypeTextRB"));
    TypeNumRB = new QRadioButton(QStringLiteral("Число"));
    TypeNumRB->setObjectName(QStringLiteral("TypeNumRB"));
    TypeNumRB->setChecked(true);
    typeBox->addWidget(TypeStrRB);
    typeBox->addWidget(TypeTextRB);
    typeBox->addWidget(TypeNumRB);
    parsOptions->addWidget(type);
    parsBox->addLayout(parsOptions);
    auto* parsGrid = new QGridLayout;
    ImpPasFormM = ColumnBox(parsGrid, 0, "ImpPasFormM", QStringLiteral("Форма"),
                            QStringLiteral("PIL_PLI_NO"));
    ImpPasCodeM =
        ColumnBox(parsGrid, 1, "ImpPasCodeM", QStringLiteral("Код"), QStringLiteral("PAS_CODE"));
    ImpPasNameM = ColumnBox(parsGrid, 2, "ImpPasNameM", QStringLiteral("Наименование"),
                            QStringLiteral("PAS_NAME"));
    ImpPasNoM = ColumnBox(parsGrid, 3, "ImpPasNoM", QStringLiteral("PAS_NO"), QStringLiteral("ID"));
    ImpPasParentM = ColumnBox(parsGrid, 4, "ImpPasParentM", QStringLiteral("Родитель"),
                              QStringLiteral("PAS_PAS_NO"));
    ImpPasRangeM = ColumnBox(parsGrid, 5, "ImpPasRangeM", QStringLiteral("Min - Max"),
                             QStringLiteral("PAS_VALMIN - PAS_VALMAX"));
    ImpPasUnitM =
        ColumnBox(parsGrid, 6, "ImpPasUnitM", QStringLiteral("Ед."), QStringLiteral("PAS_UNIT_NO"));
    parsGrid->setColumnStretch(2, 3);
    parsBox->addLayout(parsGrid, 1);
    main->addWidget(pars, 5);

    auto* values = new QGroupBox(QStringLiteral("Значения"));
    values->setObjectName(QStringLiteral("ImpValGroup"));
    auto* valuesBox = new QVBoxLayout(values);
    auto* valuesTop = new QHBoxLayout;
    Command(valuesTop, "ImpValBtn", QStringLiteral("Импортировать значения"),
            QStringLiteral("Импортировать значения"), this, [this] { ImpValBtnClick(); });
    valuesBox->addLayout(valuesTop);
    auto* valuesGrid = new QGridLayout;
    ImpValParM = ColumnBox(valuesGrid, 0, "ImpValParM", QStringLiteral("Параметр"),
                           QStringLiteral("PRV_PAR_NO"));
    ImpValNumM = ColumnBox(valuesGrid, 1, "ImpValNumM", QStringLiteral("Знач. - число"),
                           QStringLiteral("PRV_VALNUM"));
    ImpValStrM = ColumnBox(valuesGrid, 2, "ImpValStrM", QStringLiteral("Знач. - строка"),
                           QStringLiteral("PRV_VALSTR"));
    valuesGrid->setColumnStretch(2, 2);
    valuesBox->addLayout(valuesGrid, 1);
    main->addWidget(values, 2);
    return page;
}

void TParsForm::ImpPliBtnClick()
{
    TFormColumns c;
    c.Keys = Lines(ImpPliNoM);
    c.Codes = Lines(ImpPliCodeM);
    c.Names = Lines(ImpPliNameM);
    // The filter of the first tab gives the imported forms their kind while it is switched on;
    // with it off 0 is passed, even if a kind is still chosen in the box.
    const double kind = ByKindB->isChecked() ? FKindFilterNo : 0;
    ImportColumns([&](TColumnImportReport& report, QString* error) {
        return ImportFormColumns(c, PliOffsetE->text(), kind, report, error);
    });
}

void TParsForm::ImpPasBtnClick()
{
    TParColumns c;
    c.Forms = Lines(ImpPasFormM);
    c.Codes = Lines(ImpPasCodeM);
    c.Names = Lines(ImpPasNameM);
    c.Keys = Lines(ImpPasNoM);
    c.Parents = Lines(ImpPasParentM);
    c.Ranges = Lines(ImpPasRangeM);
    c.Units = Lines(ImpPasUnitM);
    // Rows for the current form need one: without it they would belong to no form.
    if (AttachToFormB->isChecked() && CurrentPliNo() == 0) {
        ShowWarning(GetMes(1109));
        return;
    }
    // The options are gathered once and the whole import runs with them. The form's key goes along
    // even when attaching is off; AttachToForm tells whether it counts.
    TParImportOptions o;
    o.FormOffset = PliOffsetE->text();
    o.ParOffset = PasOffsetE->text();
    o.AttachToForm = AttachToFormB->isChecked();
    o.FormNo = CurrentPliNo();
    o.ByName = ByNameRB->isChecked();
    // String is 1, text is 2, and number is the remaining case with 3. The existence check works
    // alike: when it is not by name it is by code, so the second radio button is not read.
    o.Type = TypeStrRB->isChecked() ? 1 : TypeTextRB->isChecked() ? 2 : 3;
    ImportColumns([&](TColumnImportReport& report, QString* error) {
        return ImportParameterColumns(c, o, report, error);
    });
}

void TParsForm::ImpValBtnClick()
{
    TValueColumns c;
    c.Parameters = Lines(ImpValParM);
    c.Numbers = Lines(ImpValNumM);
    c.Texts = Lines(ImpValStrM);
    ImportColumns([&](TColumnImportReport& report, QString* error) {
        // Takes the offset from the parameter group, because the first column here holds parameter
        // numbers.
        return ImportValueColumns(c, PasOffsetE->text(), report, error);
    });
}

void TParsForm::SetCodeBtnClick()
{
    int start = 0;
    if (!ParseParsNumber(CodeStartE->text(), QStringLiteral("Проставить код от:"), start))
        return;
    // The code of the form current on the first tab is the base for the new codes; with no form it
    // is empty.
    const QString code = FPli->Active() && !FPli->IsEmpty()
                             ? FPli->FieldByName(QStringLiteral("PLI_CODE")).AsString()
                             : QString();
    QStringList lines = Lines(ImpPasCodeM);
    // One code is requested per line in the name column, and the codes go below the lines already
    // in the code box instead of replacing them. With 5 names and an empty code box the first code
    // falls on the first name.
    lines << NumberedCodes(code, start, int(Lines(ImpPasNameM).size()));
    ImpPasCodeM->setPlainText(lines.join(u'\n'));
}

void RegisterParsWindow()
{
    // Just registers a maker; the window is created when the slot is opened, with the given widget
    // as its parent.
    RegisterWindowFactory(ParsSlot, [](QWidget* owner) { return new TParsForm(owner); });
    // The SQL monitor's field lists show the template-form tables' fields by their labels.
    AddFieldLabelSource(ParsFieldLabel);
}
