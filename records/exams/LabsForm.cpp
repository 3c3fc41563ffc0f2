/*
 * Builds and runs a window of three linked grids, examination lists, the persons in them and their
 * value records, with a filter panel at the side. A refresh copies the filter boxes into a state
 * struct, gets a statement for it from LabsData and reopens that level's TQuery. A lower level
 * reads the current key of the level above, so refreshes run top down. CurrentChanged signals can
 * start the refresh of a lower level, and FRefreshing silences them while lists or persons reopen.
 * Deletions and template fills ask first, write through FDM inside Guarded and reread the grids
 * afterwards.
 */
#include "records/exams/LabsForm.h"

#include "clients/groups/PatGroups.h"
#include "clients/list/PatSel.h"
#include "core/db/Query.h"
#include "core/db/QueryModel.h"
#include "core/db/SharedQueries.h"
#include "core/lib/BaseLib.h"
#include "core/lib/BaseLibEdit.h"
#include "core/lib/Lib.h"
#include "core/lib/LibData.h"
#include "core/lib/Localization.h"
#include "core/lib/Lookups.h"
#include "core/lib/NoteExport.h"
#include "core/lib/Paths.h"
#include "core/lib/UdiData.h"
#include "core/report/ExcelLib.h"
#include "core/rtf/RtfCodec.h"
#include "core/shell/FormsRegistry.h"
#include "core/shell/Main.h"
#include "core/shell/MainState.h"
#include "core/shell/ModuleNames.h"
#include "core/shell/PreData.h"
#include "core/shell/RecordOpeners.h"
#include "core/shell/UserRights.h"
#include "core/ui/BaseLibWindows.h"
#include "core/ui/Dialogs.h"
#include "core/ui/FlowLayout.h"
#include "core/ui/GridColumns.h"
#include "core/ui/GridCommands.h"
#include "core/ui/LibWidgets.h"
#include "core/ui/ModalRunner.h"
#include "core/ui/PickDate.h"
#include "records/ListWindowParts.h"
#include "records/cards/NoteForms.h"
#include "records/exams/LabListForm.h"
#include "records/exams/LabsData.h"
#include "records/exams/LabsPrint.h"
#include "records/exams/RVMemo.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableView>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

// Runs a callable that returns bool and passes its answer on. A std::exception is shown as an
// error and becomes false, so a caller cannot tell "answered no" from "failed" by the result
// alone. A throw skips the rest of the callable, which is why steps that must happen either way,
// such as rereading a grid or clearing FRefreshing, stand after the call.
template <typename F> bool Guarded(F&& work)
{
    try {
        return work();
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
    }
    return false;
}

// The one set of exchange hooks shared by the windows of this class. As a function-local static it
// is made on first use, so SetLabsExchangeHooks may run before any window exists.
TLabsExchangeHooks& ExchangeHooks()
{
    static TLabsExchangeHooks hooks;
    return hooks;
}

// Said by the package commands when the hook they need has not been set. They test the hook before
// they open a file dialog or ask a question.
const QString NoExchangeText =
    QStringLiteral("Обмен пакетами недоступен: модуль обмена данными не установлен в этой версии.");

// Gives the three grids the same behaviour: read-only cells, whole rows selected, and several rows
// at a time through Ctrl or Shift, which the batch commands for selected rows rely on. The caller
// puts the grid into a layout, and that gives it its parent.
QTableView* MakeGrid(const char* name)
{
    auto* grid = new QTableView;
    grid->setObjectName(QString::fromLatin1(name));
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // With this policy Qt builds the context menu from the actions added to the widget, so an
    // AddGridAction call is enough to put a command into the grid's menu.
    grid->setContextMenuPolicy(Qt::ActionsContextMenu);
    grid->verticalHeader()->hide();
    grid->verticalHeader()->setDefaultSectionSize(20);
    return grid;
}

// Makes a button, adds it to the layout and ties its click to `run`. The result is returned so
// that the constructor can keep the buttons that ApplyRights enables or disables, or give one a
// fixed width.
QPushButton* Button(QLayout* box, const char* name, const QString& text, const QString& hint,
                    QObject* owner, std::function<void()> run)
{
    auto* button = new QPushButton(text);
    button->setObjectName(QString::fromLatin1(name));
    button->setToolTip(hint);
    // The levels share the width: a narrow one shortens its buttons rather than pushing the
    // window past the screen.
    button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    // The Ignored policy above disregards the width the text asks for; this floor keeps the button
    // from shrinking to nothing in a very narrow panel.
    button->setMinimumWidth(24);
    // `owner` is the context object of the connection: Qt drops the connection when it is
    // destroyed, so `run`, which usually captures the window, is not called on a dead one. The
    // lambda keeps its own copy of `run`.
    QObject::connect(button, &QPushButton::clicked, owner, [run] { run(); });
    box->addWidget(button);
    return button;
}

// Reopens one level from a built statement. `keyField` names the column that identifies a row of
// that level: LLI_NO, LAB_NO or NOTE_NO.
void OpenList(TQuery& query, const TLabsSql& sql, const QString& keyField)
{
    ReopenStatement(query, sql.Text, sql.Params, keyField);
}

// The widths of the named columns, set as the list opens.
void SizeColumns(QTableView* grid, TQuery& query,
                 std::initializer_list<std::pair<const char*, int>> widths)
{
    // Columns are looked up by name, and a name the result does not have is skipped, so the widths
    // do not depend on the field order of the statement.
    for (const auto& [field, width] : widths) {
        const int column = query.FindFieldIndex(QLatin1String(field));
        if (column >= 0)
            grid->setColumnWidth(column, width);
    }
}

// Reads a date box in the form dd.MM.yyyy, ignoring blanks around it. Empty or unreadable text
// gives an invalid QDate: the day buttons then start from today, and the list refreshes pass the
// invalid date on in their state.
QDate DateOf(const QLineEdit* edit)
{
    return QDate::fromString(edit->text().trimmed(), QStringLiteral("dd.MM.yyyy"));
}

// Value rows drawn by the parameter's type, unread ones on their own colours.
class TNotDelegate : public QStyledItemDelegate
{
public:
    // Keeps a plain pointer to the value query to read the type and the mark of a row while
    // painting. The query belongs to the form and the delegate to the grid, so the delegate must
    // not delete it.
    TNotDelegate(TQuery* query, QObject* parent) : QStyledItemDelegate(parent), FQuery(query) {}

protected:
    // Qt calls this for a cell before it is painted. The row number of the view is used directly
    // as the row number in the query, so the grid must show the query's rows unsorted and
    // unfiltered, without a proxy model between them.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        // The base call comes first because it fills the option from the model; done later it
        // would overwrite the text and the brush set below.
        QStyledItemDelegate::initStyleOption(option, index);
        const int type = FQuery->FindFieldIndex(QStringLiteral("PAS_TYPE"));
        const int unread = FQuery->FindFieldIndex(QStringLiteral("NOTE_UNREAD"));
        // Without both columns there is nothing to judge the row by, and the cell keeps the
        // standard look.
        if (type < 0 || unread < 0)
            return;
        // The look by type is applied before the unread colours, so for marks 2 and 1 the colour
        // set below replaces any background given here.
        DrawPasGridCell(FQuery->Value(index.row(), type).toInt(), *option);
        const int mark = FQuery->Value(index.row(), unread).toInt();
        // The mark column shows a sign instead of the stored number: 2 gives "!", while 1 and 0
        // give an empty cell. The other columns keep their text.
        if (index.column() == unread)
            option->text = mark == 2 ? QStringLiteral("!") : QString();
        // The whole row takes the colour, since this runs for its cells one by one: stronger green
        // for 2, paler for 1, none for 0. The number behind each colour is the same colour with
        // blue in the high byte: 0x95D098 is 9818264.
        if (mark == 2)
            option->backgroundBrush = QColor(0x98, 0xD0, 0x95); // 9818264
        else if (mark == 1)
            option->backgroundBrush = QColor(0xD8, 0xED, 0xD8); // 14216664
    }

private:
    // Not owned; it has to live as long as the grid can still paint.
    TQuery* FQuery;
};

} // namespace

// Replaces the whole set of hooks at once. The commands look the hooks up at the moment of the
// click, so windows that are already open use the new set too.
void SetLabsExchangeHooks(TLabsExchangeHooks hooks)
{
    ExchangeHooks() = std::move(hooks);
}

// Builds the widgets first, then the models, then the signal connections, and loads data in the
// last statement. This order matters: the default ticks set while building come before the
// connections, so they start no queries on half-built widgets. The three queries are children of
// the form; FDM is a plain pointer that the destructor frees.
TLabsForm::TLabsForm(QWidget* parent)
    : QWidget(parent), FDM(new TLabsDM(MainDatabase())), FLli(new TQuery(MainDatabase(), this)),
      FLab(new TQuery(MainDatabase(), this)), FNot(new TQuery(MainDatabase(), this))
{
    setObjectName(QStringLiteral("LabsForm"));
    setWindowTitle(QStringLiteral("Комплексные обследования"));
    auto* main = new QHBoxLayout(this);
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(0);
    LeftEdgePanel = new QWidget;
    LeftEdgePanel->setObjectName(QStringLiteral("LeftEdgePanel"));
    LeftEdgePanel->setFixedWidth(26);
    // Without tracking Qt sends mouse moves only while a button is held; eventFilter needs the
    // plain moves over this strip.
    LeftEdgePanel->setMouseTracking(true);
    LeftEdgePanel->installEventFilter(this);
    auto* edge = new QVBoxLayout(LeftEdgePanel);
    edge->setContentsMargins(1, 2, 1, 2);
    const auto edgeButton = [this](const char* name, const QString& text, const QString& hint) {
        auto* b = new QPushButton(text, LeftEdgePanel);
        b->setObjectName(QString::fromLatin1(name));
        b->setToolTip(hint);
        b->setFixedSize(24, 24);
        return b;
    };
    OpenFilterBtn =
        edgeButton("OpenFilterBtn", QStringLiteral(">"), QStringLiteral("Открыть панель фильтров"));
    CloseFilterBtn = edgeButton("CloseFilterBtn", QStringLiteral("<"),
                                QStringLiteral("Закрыть панель фильтров"));
    QPushButton* helpBtn = edgeButton("HelpBtn", QStringLiteral("?"), QString());
    helpBtn->setEnabled(false);
    edge->addWidget(OpenFilterBtn);
    edge->addWidget(CloseFilterBtn);
    edge->addWidget(helpBtn);
    edge->addStretch(1);
    main->addWidget(LeftEdgePanel);
    auto* split = new QSplitter;
    split->setObjectName(QStringLiteral("FilterSplitter"));
    split->setHandleWidth(4);
    // Kept for ShowFilterPanel and FilterPanelOpen, which rely on the order in which the parts are
    // added below: index 0 is the filter panel, index 1 the three levels.
    FFilterSplit = split;
    main->addWidget(split, 1);

    // --- the filter panel
    FilterPanel = new QWidget;
    FilterPanel->setObjectName(QStringLiteral("FilterPanel"));
    auto* filters = new QVBoxLayout(FilterPanel);
    auto* grid = new QGridLayout;
    auto edit = [](const char* name) {
        auto* e = new QLineEdit;
        e->setObjectName(QString::fromLatin1(name));
        return e;
    };
    auto box = [](const char* name, const QString& text) {
        auto* b = new QCheckBox(text);
        b->setObjectName(QString::fromLatin1(name));
        return b;
    };
    PeriodCB = box("PeriodCB", QStringLiteral("За период с:"));
    DateSE = edit("DateSE");
    DateFE = edit("DateFE");
    // Ten characters are exactly the length of dd.MM.yyyy.
    DateSE->setMaxLength(10);
    DateFE->setMaxLength(10);
    grid->addWidget(PeriodCB, 0, 0);
    grid->addWidget(DateSE, 0, 1);
    auto* dateSBtn = new QPushButton(QStringLiteral("..."));
    dateSBtn->setFixedWidth(28);
    dateSBtn->setObjectName(QStringLiteral("DateSBtn"));
    dateSBtn->setToolTip(QStringLiteral("Календарь"));
    grid->addWidget(dateSBtn, 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("по:")), 1, 0);
    grid->addWidget(DateFE, 1, 1);
    auto* dateFBtn = new QPushButton(QStringLiteral("..."));
    dateFBtn->setFixedWidth(28);
    dateFBtn->setObjectName(QStringLiteral("DateFBtn"));
    dateFBtn->setToolTip(QStringLiteral("Календарь"));
    grid->addWidget(dateFBtn, 1, 2);
    auto* steps = new QHBoxLayout;
    Button(steps, "PrevDayBtn", QStringLiteral("<"), QStringLiteral("Листать на день назад"), this,
           [this] {
               // Both boxes end on the same day, one before the start date, whatever the end date
               // was: 01.03.2024 to 31.03.2024 becomes 29.02.2024 alone. An unreadable start date
               // counts as today, so the result is yesterday.
               const QDate d = DateOf(DateSE).isValid() ? DateOf(DateSE) : QDate::currentDate();
               DateSE->setText(d.addDays(-1).toString(QStringLiteral("dd.MM.yyyy")));
               DateFE->setText(DateSE->text());
               PeriodChanged();
           });
    Button(steps, "DayBtn", QStringLiteral("День"), QStringLiteral("Выбор даты просмотра"), this,
           [this] {
               // A cancelled calendar leaves both boxes as they were. A chosen day is copied into
               // the end date too, so the period is that one day.
               if (!PickEditDate(DateSE))
                   return;
               DateFE->setText(DateSE->text());
               PeriodChanged();
           });
    Button(steps, "NextDayBtn", QStringLiteral(">"), QStringLiteral("Листать на день вперед"), this,
           [this] {
               // The mirror of the step back: 01.03.2024 to 31.03.2024 becomes 02.03.2024 alone,
               // again counted from the start date or from today.
               const QDate d = DateOf(DateSE).isValid() ? DateOf(DateSE) : QDate::currentDate();
               DateSE->setText(d.addDays(1).toString(QStringLiteral("dd.MM.yyyy")));
               DateFE->setText(DateSE->text());
               PeriodChanged();
           });
    grid->addLayout(steps, 2, 0, 1, 3);
    ProjectL = new QLabel;
    ProjectL->setObjectName(QStringLiteral("ProjectL"));
    ProjectL->setWordWrap(true);
    grid->addWidget(ProjectL, 3, 0, 1, 3);
    NameCB = box("NameCB", QStringLiteral("Наименование:"));
    NameE = edit("NameE");
    grid->addWidget(NameCB, 4, 0);
    grid->addWidget(NameE, 4, 1, 1, 2);
    IdCB = box("IdCB", QStringLiteral("ID:"));
    IdE = edit("IdE");
    IdNoteL = NumberNoteLabel(this);
    IdNoteL->setWordWrap(true);
    grid->addWidget(IdCB, 5, 0);
    auto* idBox = new QVBoxLayout;
    idBox->addWidget(IdE);
    idBox->addWidget(IdNoteL);
    grid->addLayout(idBox, 5, 1, 1, 2);
    // Builds one filter row with a box, a name line and two buttons, and stores the box and the
    // line in the members passed by reference. `pick` chooses from a directory, while `fromList`
    // takes the value from the current row of a grid. Both run on a click, long after the
    // constructor has ended, so the members they use are set by then.
    auto pickerRow = [&](int row, QCheckBox*& cb, QLineEdit*& e, const char* cbName,
                         const QString& label, const char* eName, const char* btnName,
                         const QString& hint, const char* fromName, const QString& fromHint,
                         std::function<void()> pick, std::function<void()> fromList) {
        cb = box(cbName, label);
        e = edit(eName);
        // The line is for display. The filter works with the key kept beside it, so typed text
        // would show a name the key does not stand for.
        e->setReadOnly(true);
        grid->addWidget(cb, row, 0);
        grid->addWidget(e, row, 1);
        auto* buttons = new QHBoxLayout;
        Button(buttons, btnName, QStringLiteral("..."), hint, this, std::move(pick))
            ->setFixedWidth(28);
        Button(buttons, fromName, QStringLiteral("="), fromHint, this, std::move(fromList))
            ->setFixedWidth(28);
        grid->addLayout(buttons, row, 2);
    };
    pickerRow(
        6, OrgCB, OrgE, "OrgCB", QStringLiteral("Организация:"), "OrgE", "OrgBtn",
        QStringLiteral("Выбор организации"), "OrgFromListBtn",
        QStringLiteral("Отфильтровать по организации из списка"),
        [this] {
            // The picker gets the key, the line and the box to work on, and the lists are reread
            // when it returns true.
            if (PickOrgFilter(OrgKey, OrgE, OrgCB))
                InitRefreshLli();
        },
        [this] {
            if (CurrentLliNo() == 0)
                return;
            // Keys are doubles and are kept here as text. Format 'f' with no decimals writes
            // 1234567 in full, where the default format would give 1.23457e+06 and lose digits.
            OrgKey = QString::number(FLli->FieldByName(QStringLiteral("ORG_NO")).AsFloat(), 'f', 0);
            OrgE->setText(FLli->FieldByName(QStringLiteral("ORG_NAME")).AsString());
            // Setting a box that is already ticked emits no toggled signal, so the refresh has to
            // be called here. An unticked box is ticked instead, and its toggled handler
            // refreshes; doing both would run the query twice.
            if (OrgCB->isChecked())
                InitRefreshLli();
            else
                OrgCB->setChecked(true);
        });
    pickerRow(
        7, ClientCB, ClientE, "ClientCB", QStringLiteral("Клиент:"), "ClientE", "ClientBtn",
        QStringLiteral("Выбор персоны клиента"), "ClientFromListBtn",
        QStringLiteral("Отфильтровать по клиенту из списка"),
        [this] {
            if (PickPatFilter(ClientKey, ClientE, ClientCB))
                InitRefreshLab();
        },
        [this] {
            // The client comes from the current value record, its NOTE_PER_NO and PER_FULL_NAME_1,
            // and not from the persons grid, so nothing happens while no value is current.
            if (CurrentNoteNo() == 0)
                return;
            ClientKey =
                QString::number(FNot->FieldByName(QStringLiteral("NOTE_PER_NO")).AsFloat(), 'f', 0);
            ClientE->setText(FNot->FieldByName(QStringLiteral("PER_FULL_NAME_1")).AsString());
            if (ClientCB->isChecked())
                InitRefreshLab();
            else
                ClientCB->setChecked(true);
        });
    pickerRow(
        8, DocCB, DocE, "DocCB", QStringLiteral("Специалист:"), "DocE", "DocBtn",
        QStringLiteral("Выбор специалиста"), "DocFromListBtn",
        QStringLiteral("Отфильтровать по специалисту 1 из списка"),
        [this] {
            if (PickDocFilter(DocKey, DocE, DocCB))
                InitRefreshNot();
        },
        [this] {
            // Takes the specialist of the current value record. In the values query PER_FULL_NAME
            // is the specialist and PER_FULL_NAME_1 the client, so the two must not be swapped.
            if (CurrentNoteNo() == 0)
                return;
            DocKey =
                QString::number(FNot->FieldByName(QStringLiteral("NOTE_DOC_NO")).AsFloat(), 'f', 0);
            DocE->setText(FNot->FieldByName(QStringLiteral("PER_FULL_NAME")).AsString());
            if (DocCB->isChecked())
                InitRefreshNot();
            else
                DocCB->setChecked(true);
        });
    filters->addLayout(grid);
    auto* commands = new QVBoxLayout;
    Button(commands, "SearchBtn", QStringLiteral("Поиск"), QStringLiteral("Поиск данных (F10)"),
           this, [this] { InitRefreshAll(); });
    auto* print = new QHBoxLayout;
    Button(print, "PrintBtn", QStringLiteral("Печать"), QStringLiteral("Печать"), this,
           [this] { PrintClick(); });
    PageCB = box("PageCB", QStringLiteral("Постранично"));
    PageCB->setChecked(true);
    print->addWidget(PageCB);
    commands->addLayout(print);
    // Buttons kept in members from here on have a twin in a grid menu, and ApplyRights switches
    // the two together.
    ExcelBtn =
        Button(commands, "ExcelBtn", QStringLiteral("  Экспорт в Excel"),
               QStringLiteral("Отчет по форме Excel"), this, [this] { ExportToExcelTemplate(); });
    ExportLliBtn = Button(commands, "ExportLliBtn", QStringLiteral("Экспорт ВСЕГО КО..."),
                          QStringLiteral("Экспорт ВСЕГО комплексного обследования..."), this,
                          [this] { ExportListPackage(); });
    ImportBtn = Button(commands, "ImportBtn", QStringLiteral("Импорт пакета..."),
                       QStringLiteral("Импорт пакета..."), this, [this] { ImportPackage(); });
    Button(commands, "CardBtn", QStringLiteral("Карта клиента"),
           QStringLiteral("Открыть карту клиента"), this, [this] { OpenClientCardClick(); });
    FioBtn = Button(commands, "FioBtn", QStringLiteral("ФИО"),
                    QStringLiteral("Записать ФИО персоны в значение параметра \"ФИО\""), this,
                    [this] { FioClick(); });
    Button(commands, "CollectBtn", QStringLiteral("Склеить"),
           QStringLiteral("\"Склеить\" значения параметров - собрать значения в один список"), this,
           [this] { CollectLinesClick(); });
    Button(commands, "RtfSelBtn", QStringLiteral("Выгрузить выд. в RTF...  "),
           QStringLiteral("Сохранить выделенные записи в формате RTF"), this,
           [this] { SaveSelectedRtf(false); });
    Button(commands, "RtfAllBtn", QStringLiteral("Выгрузить все в RTF...  "),
           QStringLiteral("Сохранить все записи в формате RTF"), this,
           [this] { SaveSelectedRtf(true); });
    Button(commands, "RtfOneBtn", QStringLiteral("Сохранить RTF в файл..."),
           QStringLiteral("Сохранить одну запись в формате RTF"), this, [this] { SaveOneRtf(); });
    ExportSelBtn = Button(commands, "ExportSelBtn", QStringLiteral("Экспорт выд. записей..."),
                          QStringLiteral("Экспортировать выделенные записи в формате PKG"), this,
                          [this] { ExportSelectedRecords(); });
    ExportOneBtn = Button(commands, "ExportOneBtn", QStringLiteral("Экспорт одной записи..."),
                          QStringLiteral("Экспортировать одну запись в формате PKG"), this,
                          [this] { ExportOneRecord(); });
    filters->addLayout(commands);
    filters->addStretch(1);
    auto* scroll = new QScrollArea;
    scroll->setWidget(FilterPanel);
    scroll->setWidgetResizable(true);
    // This minimum holds while the panel is open. Splitter parts are collapsible by default, so
    // ShowFilterPanel can still set the width to 0.
    scroll->setMinimumWidth(200);
    split->addWidget(scroll);

    // --- the three levels
    auto* levels = new QSplitter(Qt::Vertical);
    levels->setObjectName(QStringLiteral("LevelsSplitter"));
    split->addWidget(levels);
    // The levels take the extra width when the window grows, and the filter panel keeps its own.
    split->setStretchFactor(1, 1);
    split->setSizes({290, 1000});

    auto caption = [](const char* name) {
        auto* l = new QLabel;
        l->setObjectName(QString::fromLatin1(name));
        l->setStyleSheet(
            QStringLiteral("background: #29405a; color: white; font-weight: bold; padding: 2px"));
        return l;
    };
    auto* top = new QSplitter(Qt::Horizontal);
    levels->addWidget(top);

    auto* lliBox = new QWidget;
    auto* lliLayout = new QVBoxLayout(lliBox);
    lliLayout->setContentsMargins(0, 0, 0, 0);
    LliCaptionL = caption("LliCaptionL");
    lliLayout->addWidget(LliCaptionL);
    auto* lliCmds = new TFlowLayout; // the command rows wrap in a narrow panel
    Button(lliCmds, "LliInsBtn", QStringLiteral("Новый"), QStringLiteral("Вставить"), this,
           [this] { LliInsertClick(); });
    Button(lliCmds, "LliUpdBtn", QStringLiteral("Изменить"), QStringLiteral("Изменить"), this,
           [this] { LliEditClick(); });
    Button(lliCmds, "LliDelBtn", QStringLiteral("Удалить"), QStringLiteral("Удалить"), this,
           [this] { LliDeleteClick(); });
    Button(lliCmds, "LliFillBtn", QStringLiteral("Заполнить"),
           QStringLiteral("Заполнить параметрический состав дела / бизнес-процесса по шаблону"),
           this, [this] { FillListFromTemplate(); });
    Button(lliCmds, "LliClearBtn", QStringLiteral("Очистить"),
           QStringLiteral("Удалить параметрический состав дела / бизнес-процесса"), this,
           [this] { DeleteListValuesClick(); });
    lliLayout->addLayout(lliCmds);
    LliG = MakeGrid("LliG");
    lliLayout->addWidget(LliG, 1);
    top->addWidget(lliBox);

    auto* labBox = new QWidget;
    auto* labLayout = new QVBoxLayout(labBox);
    labLayout->setContentsMargins(0, 0, 0, 0);
    LabCaptionL = caption("LabCaptionL");
    labLayout->addWidget(LabCaptionL);
    auto* labCmds = new TFlowLayout;
    ByListCB = box("ByListCB", QStringLiteral("По КО"));
    // Ticked before its toggled signal is connected, so this starts no refresh.
    ByListCB->setChecked(true);
    labCmds->addWidget(ByListCB);
    Button(labCmds, "LabInsBtn", QStringLiteral("Добавить"),
           QStringLiteral("Добавить персоны в обследование"), this, [this] { LabInsertClick(); });
    Button(labCmds, "LabUpdBtn", QStringLiteral("Изменить"), QStringLiteral("Изменить"), this,
           [this] { LabEditClick(); });
    Button(labCmds, "LabDelBtn", QStringLiteral("Удалить"),
           QStringLiteral("Удалить выделенные персоны из обследования"), this,
           [this] { LabDeleteClick(); });
    Button(labCmds, "LabFillBtn", QStringLiteral("Заполнить"),
           QStringLiteral("Заполнить состав дела по шаблону для ВСЕХ выделенных ПЕРСОН"), this,
           [this] { FillPersonFromTemplate(); });
    DelPersonValuesBtn =
        Button(labCmds, "LabClearBtn", QStringLiteral("Очистить"),
               QStringLiteral("Удалить ВЕСЬ состав дела для ВСЕХ выделенных ПЕРСОН"), this,
               [this] { DeletePersonValuesClick(); });
    labLayout->addLayout(labCmds);
    LabG = MakeGrid("LabG");
    labLayout->addWidget(LabG, 1);
    top->addWidget(labBox);
    // The lists' names want more width than the persons' four columns.
    top->setStretchFactor(0, 11);
    top->setStretchFactor(1, 9);

    auto* notBox = new QWidget;
    auto* notLayout = new QVBoxLayout(notBox);
    notLayout->setContentsMargins(0, 0, 0, 0);
    NotCaptionL = caption("NotCaptionL");
    notLayout->addWidget(NotCaptionL);
    auto* notCmds = new QHBoxLayout;
    // The two radio buttons end up with the same parent widget, which makes them exclusive in Qt:
    // checking one unchecks the other. Person mode is the starting state.
    PersonRB = new QRadioButton(QStringLiteral("Персона"));
    PersonRB->setObjectName(QStringLiteral("PersonRB"));
    PersonRB->setChecked(true);
    ProcessRB = new QRadioButton(QStringLiteral("Процесс"));
    ProcessRB->setObjectName(QStringLiteral("ProcessRB"));
    UnreadCB = box("UnreadCB", QStringLiteral("Только непрочитанные"));
    notCmds->addWidget(PersonRB);
    notCmds->addWidget(ProcessRB);
    notCmds->addWidget(UnreadCB);
    Button(notCmds, "NotInsBtn", QStringLiteral("Новая"), QStringLiteral("Вставить"), this,
           [this] { NotInsertClick(); });
    Button(notCmds, "NotUpdBtn", QStringLiteral("Изменить"),
           QStringLiteral("Изменить параметр в обследовании"), this, [this] { NotEditClick(); });
    DelValueBtn = Button(notCmds, "NotDelBtn", QStringLiteral("Удалить"),
                         QStringLiteral("Удалить запись из обследования"), this,
                         [this] { NotDeleteClick(); });
    notLayout->addLayout(notCmds);
    auto* notSplit = new QSplitter(Qt::Vertical);
    NotG = MakeGrid("NotG");
    notSplit->addWidget(NotG);
    auto* details = new QWidget;
    auto* detailsLayout = new QVBoxLayout(details);
    detailsLayout->setContentsMargins(0, 0, 0, 0);
    auto* memos = new QHBoxLayout;
    ParamM = new QPlainTextEdit;
    ParamM->setObjectName(QStringLiteral("ParamM"));
    ParamM->setReadOnly(true);
    ParamM->setMaximumHeight(44);
    DocM = new QPlainTextEdit;
    DocM->setObjectName(QStringLiteral("DocM"));
    DocM->setReadOnly(true);
    DocM->setMaximumHeight(44);
    memos->addWidget(ParamM);
    memos->addWidget(DocM);
    detailsLayout->addLayout(memos);
    TextCaptionL = caption("TextCaptionL");
    detailsLayout->addWidget(TextCaptionL);
    TextView = new QTextEdit;
    TextView->setObjectName(QStringLiteral("TextView"));
    TextView->setReadOnly(true);
    TextView->setContextMenuPolicy(Qt::ActionsContextMenu);
    // Saves the document shown in this view, so it does the same as the button for one record.
    AddGridAction(TextView, "SaveTextItem", QStringLiteral("Сохранить в RTF..."), {},
                  [this] { SaveOneRtf(); });
    detailsLayout->addWidget(TextView, 1);
    notSplit->addWidget(details);
    notLayout->addWidget(notSplit, 1);
    levels->addWidget(notBox);
    levels->setSizes({300, 500});

    // --- menus of the grids
    AddGridAction(LliG, "LliInsItem", QStringLiteral("&Вставить"),
                  QKeySequence(Qt::ALT | Qt::Key_Insert), [this] { LliInsertClick(); });
    AddGridAction(LliG, "LliUpdItem", QStringLiteral("&Изменить"),
                  QKeySequence(Qt::ALT | Qt::Key_Return), [this] { LliEditClick(); });
    AddGridAction(LliG, "LliDelItem", QStringLiteral("&Удалить"),
                  QKeySequence(Qt::ALT | Qt::Key_Delete), [this] { LliDeleteClick(); });
    // The menu twins of the buttons limited by a right are kept in members as well, for
    // ApplyRights.
    ExportLliItem = AddGridAction(LliG, "ExportLliItem",
                                  QStringLiteral("Экспорт ВСЕГО комплексного обследования..."), {},
                                  [this] { ExportListPackage(); });
    ExcelItem = AddGridAction(LliG, "ExcelItem", QStringLiteral("Экспорт в &Excel... "), {},
                              [this] { ExportToExcelTemplate(); });
    ImportItem = AddGridAction(LliG, "ImportItem", QStringLiteral("Импорт пакета..."), {},
                               [this] { ImportPackage(); });
    AddGridAction(LliG, "CntIncItem", QStringLiteral("&Включить в проект"), {},
                  [this] { IncludeInProject(); });
    AddGridAction(LliG, "CntCutItem", QStringLiteral("Выр&езать из проекта"), {},
                  [this] { CutFromProject(); });
    AddGridAction(LliG, "CntCopyItem", QStringLiteral("&Копировать из проекта"), {},
                  [this] { CopyFromProject(); });
    AddGridAction(LliG, "CntPasteItem", QStringLiteral("Вставить в &проект"), {},
                  [this] { PasteIntoProject(); });
    AddGridAction(LliG, "PrintItem", QStringLiteral("Печать..."), {}, [this] { PrintClick(); });
    auto* openPanel = new QAction(QStringLiteral("Открыть панель фильтров"), this);
    openPanel->setObjectName(QStringLiteral("OpenFilterItem"));
    connect(openPanel, &QAction::triggered, this, [this] { ShowFilterPanel(true); });
    auto* closePanel = new QAction(QStringLiteral("Закрыть панель фильтров"), this);
    closePanel->setObjectName(QStringLiteral("CloseFilterItem"));
    connect(closePanel, &QAction::triggered, this, [this] { ShowFilterPanel(false); });
    // Added to the lists' grid, the two panel commands appear in its context menu, so the panel
    // can be brought back from there when it is closed.
    LliG->addAction(openPanel);
    LliG->addAction(closePanel);
    connect(OpenFilterBtn, &QPushButton::clicked, this, [this] { ShowFilterPanel(true); });
    connect(CloseFilterBtn, &QPushButton::clicked, this, [this] { ShowFilterPanel(false); });
    AddGridAction(LabG, "LabInsItem", QStringLiteral("&Вставить"), QKeySequence(Qt::Key_Insert),
                  [this] { LabInsertClick(); });
    AddGridAction(LabG, "LabUpdItem", QStringLiteral("&Изменить"), QKeySequence(Qt::Key_Return),
                  [this] { LabEditClick(); });
    AddGridAction(LabG, "LabDelItem", QStringLiteral("&Удалить"), QKeySequence(Qt::Key_Delete),
                  [this] { LabDeleteClick(); });
    AddGridAction(LabG, "CardItem", QStringLiteral("&Открыть карту клиента"),
                  QKeySequence(Qt::CTRL | Qt::Key_Return), [this] { OpenClientCardClick(); });
    AddGridAction(LabG, "LabFillItem",
                  QStringLiteral("&Заполнить состав обследований по шаблону для выделенных персон"),
                  {}, [this] { FillPersonFromTemplate(); });
    DelPersonValuesItem = AddGridAction(
        LabG, "LabClearItem", QStringLiteral("Удалить ВЕСЬ состав дела для ВСЕХ выделенных ПЕРСОН"),
        {}, [this] { DeletePersonValuesClick(); });
    // Selecting the whole level prepares the batch commands, such as filling from a template or
    // clearing, which work on selected rows and not on the current one.
    AddGridAction(LabG, "LabAllItem", QStringLiteral("Выделить вс&е"),
                  QKeySequence(Qt::CTRL | Qt::Key_A), [this] { SelectAllRows(*FLab, LabG); });

    AddGridAction(NotG, "NotInsItem", QStringLiteral("&Вставить"),
                  QKeySequence(Qt::ALT | Qt::Key_Insert), [this] { NotInsertClick(); });
    AddGridAction(NotG, "NotUpdItem", QStringLiteral("&Изменить"),
                  QKeySequence(Qt::ALT | Qt::Key_Return), [this] { NotEditClick(); });
    DelValueItem =
        AddGridAction(NotG, "NotDelItem", QStringLiteral("&Удалить"),
                      QKeySequence(Qt::ALT | Qt::Key_Delete), [this] { NotDeleteClick(); });
    AddGridAction(NotG, "NotAllItem", QStringLiteral("Выделить вс&е"),
                  QKeySequence(Qt::CTRL | Qt::Key_A), [this] { SelectAllRows(*FNot, NotG); });
    AddGridAction(NotG, "RtfSelItem",
                  QStringLiteral("&Сохранить выделенные записи в формате RTF..."), {},
                  [this] { SaveSelectedRtf(false); });
    AddGridAction(NotG, "RtfOneItem", QStringLiteral("Сохранить &одну запись в формате RTF..."), {},
                  [this] { SaveOneRtf(); });
    ExportSelItem = AddGridAction(NotG, "ExportSelItem",
                                  QStringLiteral("&Экспортировать выделенные записи в формате PKG"),
                                  {}, [this] { ExportSelectedRecords(); });
    ExportOneItem = AddGridAction(NotG, "ExportOneItem",
                                  QStringLiteral("Экспортировать &одну запись в формате PKG"), {},
                                  [this] { ExportOneRecord(); });
    auto* refresh = new QAction(this);
    refresh->setShortcut(QKeySequence(Qt::Key_F10));
    // The shortcut works while the focus is anywhere inside this window and leaves F10 to other
    // windows the rest of the time.
    refresh->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(refresh, &QAction::triggered, this, [this] { InitRefreshAll(); });
    // An action has no effect as a shortcut until a widget owns it; this one has no button or menu
    // item.
    addAction(refresh);

    // --- models
    FLliModel = new TQueryModel(FLli, this);
    FLabModel = new TQueryModel(FLab, this);
    FNotModel = new TQueryModel(FNot, this);
    FLliModel->SetColumnTitle(QStringLiteral("LLI_CODE"), QStringLiteral("Код"));
    FLliModel->SetColumnTitle(QStringLiteral("LLI_NO"), QStringLiteral("ID"));
    FLliModel->SetColumnTitle(QStringLiteral("LLI_NAME"), QStringLiteral("Наименование"));
    FLliModel->SetColumnTitle(QStringLiteral("ORG_NAME"), QStringLiteral("Организация"));
    FLliModel->SetColumnTitle(QStringLiteral("LLI_DATE_S"), QStringLiteral("Дата Н"));
    FLliModel->SetColumnTitle(QStringLiteral("LLI_DATE_F"), QStringLiteral("Дата К"));
    FLabModel->SetColumnTitle(QStringLiteral("PER_NO"), QStringLiteral("PIN"));
    FLabModel->SetColumnTitle(QStringLiteral("PER_FULL_NAME"), QStringLiteral("ФИО"));
    FLabModel->SetColumnTitle(QStringLiteral("LAB_NO"), QStringLiteral("ID ПО"));
    FLabModel->SetColumnTitle(QStringLiteral("LAB_LLI_NO"), QStringLiteral("ID КО"));
    FNotModel->SetColumnTitle(QStringLiteral("NOTE_UNREAD"), QStringLiteral("!"));
    FNotModel->SetColumnTitle(QStringLiteral("PAS_CODE"), QStringLiteral("N"));
    FNotModel->SetColumnTitle(QStringLiteral("PAS_NAME"), QStringLiteral("Параметр"));
    FNotModel->SetColumnTitle(QStringLiteral("NOTE_TITLE"), QStringLiteral("Значение"));
    FNotModel->SetColumnTitle(QStringLiteral("PER_FULL_NAME"), QStringLiteral("Специалист"));
    FNotModel->SetColumnTitle(QStringLiteral("NOTE_DATE"), QStringLiteral("Дата"));
    FNotModel->SetColumnTitle(QStringLiteral("NOTE_NO"), QStringLiteral("ID"));
    FNotModel->SetColumnTitle(QStringLiteral("PER_FULL_NAME_1"), QStringLiteral("Клиент"));
    FNotModel->SetColumnTitle(QStringLiteral("NOTE_LAB_NO"), QStringLiteral("ID ИО"));
    LliG->setModel(FLliModel);
    LabG->setModel(FLabModel);
    NotG->setModel(FNotModel);
    FLliModel->AttachView(LliG);
    FLabModel->AttachView(LabG);
    FNotModel->AttachView(NotG);
    // Set for the whole grid, since a row's colour has to cover all its cells. The grid is the
    // delegate's parent and frees it.
    NotG->setItemDelegate(new TNotDelegate(FNot, NotG));
    // The name columns take what the other columns leave, counted in the order shown: lists up to
    // the organisation, values up to the specialist (one column fewer in the human-resources
    // edition). A list's name is shown whole: a long one leaves the organisation to scrolling.
    const int fewer = LabsEditionCaptions(ProfileCode).ByProject ? 1 : 0;
    // Counted from 0 in the order ArrangeGridColumns gets in the refreshes, 3 is ORG_NAME here and
    // 4 is PER_FULL_NAME in the values. The edition that works by project passes one less, 2 and
    // 3, which are LLI_NAME and NOTE_TITLE. A change of the column order there must be followed
    // here.
    KeepColumnFitted(LliG, QStringLiteral("LLI_NAME"), 3 - fewer, FitAtLeastContent);
    KeepColumnFitted(NotG, QStringLiteral("PAS_NAME"), 4 - fewer);

    // --- the refresh chain
    const QString today = QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"));
    // The boxes start with the last 30 days. Setting or typing text refreshes nothing, as no text
    // signal is connected; typed filters take effect at the next refresh, for instance by F10, the
    // search button or a toggled box.
    DateSE->setText(QDate::currentDate().addDays(-30).toString(QStringLiteral("dd.MM.yyyy")));
    DateFE->setText(today);
    connect(FLli, &TQuery::CurrentChanged, this, [this] {
        // Reopening the lists moves their current row too. Without this test the lower levels
        // would be queried in the middle of that, and again by InitRefreshAll.
        if (FRefreshing)
            return;
        if (ByListCB->isChecked())
            InitRefreshLab();
        else if (ProcessRB->isChecked())
            InitRefreshNot();
    });
    connect(FLab, &TQuery::CurrentChanged, this, [this] {
        // In process mode the values belong to the list, so moving between persons does not change
        // them and needs no query.
        if (!FRefreshing && PersonRB->isChecked())
            InitRefreshNot();
    });
    connect(FNot, &TQuery::CurrentChanged, this, [this] { ShowCurrentValue(); });
    // A click on the lists means "show the list's own values", and a click on the persons, below,
    // "show this person's values". Checking the radio button does the rest through its toggled
    // handler; when the mode is already right, nothing is done here.
    connect(LliG, &QTableView::clicked, this, [this] {
        if (!ProcessRB->isChecked())
            ProcessRB->setChecked(true);
    });
    connect(LabG, &QTableView::clicked, this, [this] {
        if (!PersonRB->isChecked())
            PersonRB->setChecked(true);
    });
    connect(NotG, &QTableView::clicked, this, [this] { NotClicked(); });
    connect(LliG, &QTableView::doubleClicked, this, [this] { LliEditClick(); });
    connect(LabG, &QTableView::doubleClicked, this, [this] { OpenClientCardClick(); });
    connect(NotG, &QTableView::doubleClicked, this, [this] { NotEditClick(); });
    // Both radio buttons emit toggled on a switch, one with false and one with true. Acting on
    // true alone gives one query per switch.
    connect(PersonRB, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            InitRefreshNot();
    });
    connect(ProcessRB, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            InitRefreshNot();
    });
    // These boxes narrow the top level, and the period goes into the persons' statement as well,
    // so everything is reread from the top.
    for (QCheckBox* b : {PeriodCB, NameCB, IdCB})
        connect(b, &QCheckBox::toggled, this, [this] { InitRefreshAll(); });
    connect(OrgCB, &QCheckBox::toggled, this, [this] { InitRefreshLli(); });
    connect(ClientCB, &QCheckBox::toggled, this, [this] { InitRefreshLab(); });
    for (QCheckBox* b : {DocCB, UnreadCB})
        connect(b, &QCheckBox::toggled, this, [this] { InitRefreshNot(); });
    // This box decides whether the persons come from the current list or from the period, which
    // leaves the lists themselves unchanged.
    connect(ByListCB, &QCheckBox::toggled, this, [this] { InitRefreshLab(); });
    connect(dateSBtn, &QPushButton::clicked, this, [this] {
        if (PickEditDate(DateSE))
            PeriodChanged();
    });
    connect(dateFBtn, &QPushButton::clicked, this, [this] {
        if (PickEditDate(DateFE))
            PeriodChanged();
    });
    // Title clicks order a level and refresh it and the ones below.
    auto titles = [this](QTableView* view, TQuery* query, int level) {
        // One handler serves the three grids. The query and the level are captured by value
        // because the connection outlives this lambda's arguments.
        view->horizontalHeader()->setSectionsClickable(true);
        connect(view->horizontalHeader(), &QHeaderView::sectionClicked, this,
                [this, query, level](int column) {
                    // The header reports the logical section, so the field is found correctly even
                    // where the columns are shown in another order.
                    const QString order = TitleOrder(level, query->FieldName(column));
                    // An empty order means the column cannot sort this level, and the click leaves
                    // the present order and rows alone.
                    if (order.isEmpty())
                        return;
                    if (level == 0) {
                        LliOrder = order;
                        InitRefreshAll();
                    } else if (level == 1) {
                        LabOrder = order;
                        InitRefreshLab();
                    } else {
                        NotOrder = order;
                        InitRefreshNot();
                    }
                });
    };
    titles(LliG, FLli, 0);
    titles(LabG, FLab, 1);
    titles(NotG, FNot, 2);

    const TLabsCaptions words = LabsEditionCaptions(ProfileCode);
    // The toggled handler of this box is already connected, and it would query everything before
    // the captions and the translation are in place. Blocking the signals sets the edition's
    // default silently; the load at the end uses it.
    PeriodCB->blockSignals(true);
    PeriodCB->setChecked(words.PeriodTicked);
    PeriodCB->blockSignals(false);
    ApplyEditionCaptions();
    LocalizeForm(this);
    InitRefreshAll();
}

// FDM is not a QObject, so no parent frees it. The queries and models have this form as their
// parent and go with it.
TLabsForm::~TLabsForm()
{
    delete FDM;
}

// Applies captions and rights at each showing and not just once in the constructor, so that they
// match the present profile and user, and brings up the navigator that the lists depend on.
void TLabsForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    ApplyEditionCaptions();
    ApplyRights();
    ShowMainNavigator();
    // The human-resources edition works by project: the navigator shows its projects.
    TMainForm* main = MainForm();
    // The main window or its navigator may be absent, hence the tests. The box is ticked only when
    // it is not ticked yet, and the lists then follow the project chosen in the navigator.
    if (LabsEditionCaptions(ProfileCode).ByProject && main && main->Navigator) {
        main->Navigator->NavPC->setCurrentWidget(main->Navigator->ProjectsPage);
        if (!main->Navigator->ByCntCB->isChecked())
            main->Navigator->ByCntCB->setChecked(true);
    }
}

// Keeps the program's idea of the active form up to date and repeats the settings that may have
// changed while another window was in front: captions, rights and the grid font.
void TLabsForm::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // ActivationChange arrives both when a window gains and when it loses activation;
    // isActiveWindow lets only the gain through, so a window being left does not register itself
    // as the active one.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        MainState().ActiveFormCode = LabsSlot;
        ApplyEditionCaptions();
        ApplyRights();
        ApplyGridFontStyle(this);
        ShowMainNavigator();
    }
}

// Makes the navigator visible through the main window's own action, so that the action's tick
// stays in step with what is shown.
void TLabsForm::ShowMainNavigator()
{
    // The lists follow the navigator's division and project: it is shown when hidden.
    if (TMainForm* main = MainForm()) {
        // Triggering a checkable action flips it. The test for "not checked" keeps this from
        // hiding a navigator that is already shown.
        if (QAction* a = main->Action(QStringLiteral("ExplorerAction")); a && !a->isChecked())
            a->trigger();
    }
}

// Moving the mouse over the strip at the left edge puts the focus into the name filter, ready for
// typing. The event goes on to the base class afterwards and is not swallowed.
bool TLabsForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == LeftEdgePanel && event->type() == QEvent::MouseMove && NameE &&
        NameE->isEnabled())
        NameE->setFocus(Qt::MouseFocusReason);
    return QWidget::eventFilter(watched, event);
}

// Opens or closes the filter panel by dividing the splitter anew and remembers the width it had.
// With 290 and 1000, closing stores 290 and sets 0 and 1290; opening again gives 290 and 1000.
void TLabsForm::ShowFilterPanel(bool open)
{
    QList<int> sizes = FFilterSplit->sizes();
    // The width is stored only when an open panel is being closed. Closing one that is already
    // closed would otherwise store 0, and the panel could not be opened again.
    if (!open && sizes[0] > 0)
        FFilterWidth = sizes[0];
    // The sum is taken before the first part changes, so that the levels get exactly what the
    // panel gives up, or the reverse.
    const int total = sizes[0] + sizes[1];
    sizes[0] = open ? FFilterWidth : 0;
    sizes[1] = total - sizes[0];
    FFilterSplit->setSizes(sizes);
}

// Width is the sole record of the state, so a panel the user has dragged shut counts as closed
// too. value(0) gives 0 for an empty list instead of failing.
bool TLabsForm::FilterPanelOpen() const
{
    return FFilterSplit->sizes().value(0) > 0;
}

// Sets the words of the edition and the record counts in one go. The refreshes call it last, so
// the counts match the rows just read.
void TLabsForm::ApplyEditionCaptions()
{
    const TLabsCaptions w = LabsEditionCaptions(ProfileCode);
    setWindowTitle(w.Window);
    TextCaptionL->setText(w.TextCaption);
    // A query that has not been opened yet, as on the first call from the constructor, counts as 0
    // rows.
    const int lists = FLli->Active() ? FLli->RecordCount() : 0;
    const int persons = FLab->Active() ? FLab->RecordCount() : 0;
    const int values = FNot->Active() ? FNot->RecordCount() : 0;
    LliCaptionL->setText(w.Lists + QStringLiteral(" - ") + QString::number(lists));
    LabCaptionL->setText(w.Persons + QStringLiteral(" - ") + QString::number(persons));
    NotCaptionL->setText(w.Contents + QStringLiteral(" - ") + QString::number(values) +
                         QStringLiteral(" записей"));
}

// Switches the button and the menu item of a command together. This is for show: the handlers test
// the right again, since they can also be called directly.
void TLabsForm::ApplyRights()
{
    EnableByRight(DelValueBtn, DelValueItem, RightDeleteValue);
    EnableByRight(DelPersonValuesBtn, DelPersonValuesItem, RightDeletePersonValues);
    EnableByRight(ExportLliBtn, ExportLliItem, RightExportPackages);
    EnableByRight(ExportSelBtn, ExportSelItem, RightExportPackages);
    EnableByRight(ExportOneBtn, ExportOneItem, RightExportPackages);
    EnableByRight(ImportBtn, ImportItem, RightImportPackage);
    EnableByRight(ExcelBtn, ExcelItem, RightExcelReport);
}

// This and the two functions below give the key of the current row of their level. The commands
// treat 0 as "no current row" and stop, so a stored key must not be 0.
double TLabsForm::CurrentLliNo() const
{
    return CurrentRowKey(*FLli, QStringLiteral("LLI_NO"));
}
double TLabsForm::CurrentLabNo() const
{
    return CurrentRowKey(*FLab, QStringLiteral("LAB_NO"));
}
double TLabsForm::CurrentNoteNo() const
{
    return CurrentRowKey(*FNot, QStringLiteral("NOTE_NO"));
}

// Changing a date also turns the period filter on. A ticked box needs a direct refresh because its
// state does not change; otherwise ticking it sets off its toggled handler, which refreshes.
void TLabsForm::PeriodChanged()
{
    if (PeriodCB->isChecked())
        InitRefreshAll();
    else
        PeriodCB->setChecked(true);
}

// Goes from the top down because the persons need the current list and the values need the current
// list or person. In person mode the second call already rereads the values; the third is there
// for process mode, where InitRefreshLab leaves them alone.
void TLabsForm::InitRefreshAll()
{
    InitRefreshLli();
    InitRefreshLab();
    InitRefreshNot();
}

// Rereads the lists from the navigator and the filter panel. On an error the message is shown, and
// the lines after Guarded still run.
void TLabsForm::InitRefreshLli()
{
    Guarded([this] {
        // Set before the query is touched, so that the row moves caused by reopening do not reach
        // the lower levels.
        FRefreshing = true;
        const TNavigatorState& nav = NavigatorState();
        TLliListState s;
        // The project filter is not a box of this window: it comes from the shared navigator
        // state, which TickByProject also sets.
        s.ByProject = nav.ByCnt;
        s.CntNo = nav.CurCntNo;
        s.ByPeriod = PeriodCB->isChecked();
        s.From = DateOf(DateSE);
        s.To = DateOf(DateFE);
        s.ByName = NameCB->isChecked();
        s.Name = NameE->text();
        s.ById = IdCB->isChecked();
        s.Id = IdE->text();
        s.ByOrg = OrgCB->isChecked();
        // The key was stored as plain digits, so it comes back as the same number; an empty key
        // gives 0.
        s.OrgNo = OrgKey.toDouble();
        s.Order = LliOrder;
        const TLabsSql sql = BuildLliListSql(s);
        OpenList(*FLli, sql, QStringLiteral("LLI_NO"));
        // Called at each refresh, also when the ID is a valid number and the text is empty, so the
        // label is always told the outcome of the latest statement.
        ShowNumberNote(IdNoteL, sql.NotANumber);
        FRefreshing = false;
        ArrangeGridColumns(
            LliG, *FLli, {"LLI_CODE", "LLI_NO", "LLI_NAME", "ORG_NAME", "LLI_DATE_S", "LLI_DATE_F"},
            0);
        // LLI_NAME is left out on purpose: KeepColumnFitted in the constructor gives it the width
        // the other columns leave.
        SizeColumns(LliG, *FLli, {{"LLI_CODE", 60}, {"LLI_NO", 45}, {"ORG_NAME", 140}});
        ProjectL->setText(nav.ByCnt ? QStringLiteral("По проекту <") + nav.CurCntName +
                                          QStringLiteral(">")
                                    : QString());
        return true;
    });
    // Reached after an error as well. Were the flag left set by a throw, the CurrentChanged
    // handlers would stay silent and the levels would no longer follow the current row.
    FRefreshing = false;
    ApplyEditionCaptions();
}

// Rereads the persons for the current list, or for the period when the box is not ticked. It reads
// CurrentLliNo, so the lists have to be opened first.
void TLabsForm::InitRefreshLab()
{
    Guarded([this] {
        FRefreshing = true;
        TLabListState s;
        s.ByList = ByListCB->isChecked();
        s.LliNo = CurrentLliNo();
        s.ByPeriod = PeriodCB->isChecked();
        s.From = DateOf(DateSE);
        s.To = DateOf(DateFE);
        s.ByClient = ClientCB->isChecked();
        s.PatNo = ClientKey.toDouble();
        s.Order = LabOrder;
        OpenList(*FLab, BuildLabListSql(s), QStringLiteral("LAB_NO"));
        FRefreshing = false;
        ArrangeGridColumns(LabG, *FLab, {"PER_NO", "PER_FULL_NAME", "LAB_NO", "LAB_LLI_NO"}, 0);
        // The keys narrow, so that the stretched name has the width of the grid.
        SizeColumns(LabG, *FLab, {{"PER_NO", 50}, {"LAB_NO", 45}, {"LAB_LLI_NO", 45}});
        // The header setting belongs to a section and not to a field name, so the name column is
        // looked up and set after the query has been opened.
        LabG->horizontalHeader()->setSectionResizeMode(
            FLab->FindFieldIndex(QStringLiteral("PER_FULL_NAME")), QHeaderView::Stretch);
        return true;
    });
    FRefreshing = false;
    // The reopening above ran with FRefreshing set, so the persons' handler did not pass the new
    // current person on; this call does it. In process mode the values do not depend on the
    // person.
    if (PersonRB->isChecked())
        InitRefreshNot();
    ApplyEditionCaptions();
}

// Rereads the values of the current person or list, depending on the radio buttons. It does not
// use FRefreshing: the handler of this query only shows the current record and starts no further
// level.
void TLabsForm::InitRefreshNot()
{
    Guarded([this] {
        TNotListState s;
        s.ByPerson = PersonRB->isChecked();
        s.LabNo = CurrentLabNo();
        s.LliNo = CurrentLliNo();
        s.ByDoc = DocCB->isChecked();
        s.DocNo = DocKey.toDouble();
        s.ByClient = ClientCB->isChecked();
        s.PatNo = ClientKey.toDouble();
        s.UnreadOnly = UnreadCB->isChecked();
        s.Order = NotOrder;
        OpenList(*FNot, BuildNotListSql(s), QStringLiteral("NOTE_NO"));
        ArrangeGridColumns(NotG, *FNot,
                           {"NOTE_UNREAD", "PAS_CODE", "PAS_NAME", "NOTE_TITLE", "PER_FULL_NAME",
                            "NOTE_DATE", "NOTE_NO", "PER_FULL_NAME_1", "NOTE_LAB_NO"},
                           0);
        SizeColumns(NotG, *FNot,
                    {{"NOTE_UNREAD", 24},
                     {"PAS_CODE", 50},
                     {"NOTE_TITLE", 220},
                     {"PER_FULL_NAME", 150},
                     {"PER_FULL_NAME_1", 150}});
        return true;
    });
    // Called directly as well as through the signal, so that the text, the parameter and the
    // specialist are cleared when the new result is empty or the query failed.
    ShowCurrentValue();
    ApplyEditionCaptions();
}

// Fills the panel below the values from the current record. It clears first, so after an early
// return or a failed read nothing of the previous record is left beside the new row.
void TLabsForm::ShowCurrentValue()
{
    TextView->clear();
    ParamM->clear();
    DocM->clear();
    const double key = CurrentNoteNo();
    // The key is tested first, so no field is read without a current row. The button is enabled
    // for a value of the parameter named "ФИО" and no other, the same condition FioClick tests.
    FioBtn->setEnabled(key != 0 &&
                       FNot->FieldByName(QStringLiteral("PAS_NAME")).AsString() == u"ФИО");
    if (key == 0)
        return;
    ParamM->setPlainText(FNot->FieldByName(QStringLiteral("PAS_NAME")).AsString());
    DocM->setPlainText(FNot->FieldByName(QStringLiteral("PER_FULL_NAME")).AsString());
    Guarded([&] {
        TQuery text(MainDatabase());
        // The rich text is read by key for this one record whenever the current row changes, apart
        // from the statement that fills the grid.
        text.SetSql(QStringLiteral("select NOTE_TEXT from NOTES where NOTE_NO = :NOTE_NO"));
        text.SetParam(QStringLiteral("NOTE_NO"), key);
        text.Open();
        // The record may have been deleted since the grid was read; the view then stays empty.
        if (!text.Eof())
            BlobToRichText(text.Fields(0).AsBytes(), TextView->document());
        return true;
    });
}

// Collects one key per selected row, in the order SelectedRowsInOrder gives. The values are read
// by row number, so the current record does not move and no refresh is set off.
QList<double> TLabsForm::SelectedKeys(QTableView* grid, TQuery& query, const QString& field)
{
    QList<double> keys;
    const int column = query.FindFieldIndex(field);
    for (int row : SelectedRowsInOrder(grid))
        keys << query.Value(row, column).toDouble();
    return keys;
}

// --- lists -------------------------------------------------------------------------------------

bool TLabsForm::LliInsertClick()
{
    return Guarded([this] {
        double key = 0;
        TUdiDM* udi = UdiDM();
        // False here means that no list was stored, and nothing is reread. Otherwise `key` holds
        // the number of the new list, which the steps below need.
        if (!InsertViaFormKey(udi->Query(QStringLiteral("UdiLliQuery")), nullptr,
                              udi->Sequence(QStringLiteral("UdiLliQuery")),
                              QStringLiteral("LLI_NO"), EditorOf<TLabListForm>(), MainDatabase(),
                              key))
            return false;
        InitRefreshLli();
        // Makes the new list current. FRefreshing is off again by now, so this move is passed on
        // to the lower levels like one made by the user.
        FLli->Locate(QStringLiteral("LLI_NO"), key);
        const TNavigatorState& nav = NavigatorState();
        // Asked only when the navigator filters by a project: a list outside that project does not
        // belong to what the grid shows, so the user would not find the new one there.
        if (nav.ByCnt && nav.CurCntNo != 0) {
            const QString number = ProjectNumber(nav.CurCntNo);
            if (AskYesNo(QStringLiteral("Включить созданную группу в проект <") + number +
                         QStringLiteral("> ?"))) {
                QString message;
                // The list is already stored at this point. A "no" above or a refusal here leaves
                // it in place without the project link, and the command still returns true.
                if (!FDM->IncludeInProject(nav.CurCntNo, number, key, QString(), &message))
                    ShowMessage(message);
                // The project link has changed what the filter lets through, so the lists are read
                // again and the new one is looked up a second time.
                InitRefreshLli();
                FLli->Locate(QStringLiteral("LLI_NO"), key);
            }
        }
        return true;
    });
}

bool TLabsForm::LliEditClick()
{
    if (CurrentLliNo() == 0)
        return false;
    return Guarded([this] {
        TUdiDM* udi = UdiDM();
        const bool stored = UpdateViaForm(udi->Query(QStringLiteral("UdiLliQuery")), *FLli,
                                          QStringLiteral("LLI_NO"), QStringLiteral("LLI_NO"),
                                          EditorOf<TLabListForm>(), MainDatabase());
        // Rereads after a cancelled edit too. The result tells the caller whether anything was
        // stored.
        InitRefreshLli();
        return stored;
    });
}

bool TLabsForm::LliDeleteClick()
{
    // The key and the name are taken before the questions, so the list named in them is the one
    // deleted.
    const double key = CurrentLliNo();
    if (key == 0)
        return false;
    const QString name = FLli->FieldByName(QStringLiteral("LLI_NAME")).AsString();
    // Two confirmations, because the contents go with the list. The second is asked only after a
    // "yes" to the first.
    if (!AskYesNo(QStringLiteral("Удалить безвозвратно ") +
                  LabsEditionCaptions(ProfileCode).KindWord + QStringLiteral(" <") + name +
                  QStringLiteral("> и все его содержимое?")) ||
        !AskYesNo(QStringLiteral("ВЫ УВЕРЕНЫ?")))
        return false;
    const bool done = Guarded([&] {
        FDM->DeleteList(key);
        return true;
    });
    // Runs whether or not the deletion worked, so that the grids show what is really stored. A
    // failed DeleteList has removed nothing, as it works in one transaction.
    ReopenAfterDelete(FLli, QStringLiteral("LLI_NO"));
    InitRefreshAll();
    return done;
}

// Lets the user choose a template form. The fill commands take 0 as "nothing chosen" and stop.
double TLabsForm::AskTemplateForm()
{
    return PickParList(nullptr);
}

// Gives the selected lists the parameters of a template form as new value records: three lists and
// a form with five parameters make 15. A non-zero `pliNo` skips the choice of the form but not the
// confirmation.
bool TLabsForm::FillListFromTemplate(double pliNo)
{
    if (!HasSelectedRows(LliG))
        return false;
    if (CurrentLliNo() == 0) {
        ShowMessage(QStringLiteral("Список дел / процессов пуст."));
        return false;
    }
    if (pliNo == 0)
        pliNo = AskTemplateForm();
    // Tested a second time because the choice just made may have been cancelled.
    if (pliNo == 0)
        return false;
    const QString question = QStringLiteral("Заполнить состав параметров выделенных дел/процессов "
                                            "по шаблону <") +
                             GetParListName(pliNo).toUpper() + QStringLiteral(">?");
    if (!AskYesNo(question))
        return false;
    const bool done = Guarded([&] {
        // Works on the selected rows, which need not include the current one that the grid below
        // depends on.
        FDM->FillListsFromForm(SelectedKeys(LliG, *FLli, QStringLiteral("LLI_NO")), pliNo);
        return true;
    });
    // A failure halfway keeps the lists filled before it, since each has its own transaction, so
    // the values are reread even when `done` is false.
    InitRefreshNot();
    return done;
}

// Removes the list-level values of the selected lists. The selection is tested before the
// question, so the user is not asked about nothing. The deletion is one transaction for all of
// them, unlike filling.
bool TLabsForm::DeleteListValuesClick()
{
    if (!HasSelectedRows(LliG) ||
        !AskYesNo(QStringLiteral("Удалить весь состав параметров для выделенных дел/процессов?")))
        return false;
    const bool done = Guarded([&] {
        FDM->DeleteListValues(SelectedKeys(LliG, *FLli, QStringLiteral("LLI_NO")));
        return true;
    });
    InitRefreshNot();
    return done;
}

// Previews the report of the current list, not of the selected ones, and passes on whether it
// should be divided into pages.
bool TLabsForm::PrintClick()
{
    const double key = CurrentLliNo();
    if (key == 0)
        return false;
    return Guarded([&] { return PreviewLabsReport(key, PageCB->isChecked()); });
}

// --- persons -----------------------------------------------------------------------------------

TPatSelForm* TLabsForm::LabInsertClick()
{
    // Persons are attached to the current list, so without one the picker has nothing to add to
    // and is not opened.
    if (CurrentLliNo() == 0) {
        ShowMessage(QStringLiteral(
            "Список комплексных обследований пуст. Операция не может быть выполнена."));
        return nullptr;
    }
    // A picker that is still open is brought to the front; a second one would offer the same
    // command twice.
    if (FPicker) {
        FPicker->show();
        FPicker->raise();
        FPicker->activateWindow();
        return FPicker;
    }
    auto* picker = new TPatSelForm(this);
    picker->setAttribute(Qt::WA_DeleteOnClose);
    picker->setWindowFlag(Qt::WindowStaysOnTopHint);
    // The picker stays open beside this window, so the user can move to another list between two
    // additions. The callbacks below therefore ask for the list anew.
    picker->setModal(false);
    picker->PickMode = TPatPickMode::Examination;
    // The callbacks are stored in the picker. The guarded pointer turns null when this window is
    // destroyed, and they test it before use.
    QPointer<TLabsForm> self = this;
    // Tells the picker which list to attach to at the moment it asks. If it was opened on list 5
    // and the user has since moved to list 8, the person goes into 8. False means there is no
    // list, and the message has already been shown.
    picker->CurrentExam = [self](TPatSelExam& exam) {
        if (!self || self->CurrentLliNo() == 0) {
            ShowMessage(QStringLiteral(
                "Список комплексных обследований пуст. Операция не может быть выполнена."));
            return false;
        }
        exam.LliNo = self->CurrentLliNo();
        exam.LliName = self->FLli->FieldByName(QStringLiteral("LLI_NAME")).AsString();
        return true;
    };
    // Called after a person has been attached: the persons are reread and the new row, found by
    // its LAB_NO, becomes current.
    picker->Attached = [self](double, double labNo) {
        if (!self)
            return;
        self->InitRefreshLab();
        self->FLab->Locate(QStringLiteral("LAB_NO"), labNo);
    };
    FPicker = picker;
    picker->show();
    return picker;
}

// Opens the record of the current person in the examination. The grid is reread even when nothing
// was stored; the result still says which it was.
bool TLabsForm::LabEditClick()
{
    const double key = CurrentLabNo();
    if (key == 0)
        return false;
    const bool stored = Guarded([&] { return OpenRecordWindow(RecordForm::Lab, key); });
    InitRefreshLab();
    return stored;
}

bool TLabsForm::LabDeleteClick()
{
    // The persons are removed from the current list, whatever list the selected rows show.
    const double lliNo = CurrentLliNo();
    if (lliNo == 0) {
        ShowMessage(QStringLiteral("Список обследований пуст. Операция не может быть выполнена."));
        return false;
    }
    // Both keys are needed: LAB_NO finds the value records of the row and PER_NO the person in the
    // list.
    QList<std::pair<double, double>> rows;
    const int lab = FLab->FindFieldIndex(QStringLiteral("LAB_NO"));
    const int per = FLab->FindFieldIndex(QStringLiteral("PER_NO"));
    for (int row : SelectedRowsInOrder(LabG))
        rows.append({FLab->Value(row, lab).toDouble(), FLab->Value(row, per).toDouble()});
    if (rows.isEmpty()) {
        ShowMessage(QStringLiteral(
            "Не выделено ни одной записи для исключения из обследования. Чтобы выделить записи, "
            "используйте клавиши <Ctrl> + щелчок мыши или <Shift> + стрелки клавиатуры."));
        return false;
    }
    // The question names the current list, because that is where the persons are removed from.
    if (!AskYesNo(QStringLiteral("Удалить выделенные обследования персон из комплексного "
                                 "обследования <") +
                  FLli->FieldByName(QStringLiteral("LLI_NAME")).AsString() + QStringLiteral("> ?")))
        return false;
    const bool done = Guarded([&] {
        FDM->RemovePersons(lliNo, rows);
        return true;
    });
    // The rows just handled must not remain selected, so that the next batch command needs a
    // selection of its own.
    LabG->clearSelection();
    InitRefreshLab();
    return done;
}

bool TLabsForm::OpenClientCardClick()
{
    if (CurrentLabNo() == 0)
        return false;
    const double perNo = FLab->FieldByName(QStringLiteral("PER_NO")).AsFloat();
    // The client window is reached through the registered openers, not by a direct call, and it
    // may not be registered. Asking first allows a clear message.
    if (!HasRecordOpener(RecordForm::Patient)) {
        ShowMessage(
            QStringLiteral("Список клиентов недоступен. Обратитесь к администратору системы"));
        return false;
    }
    const bool stored =
        Guarded([&] { return OpenRecordWindow(RecordForm::Patient, perNo); });
    // Nothing in the persons' grid depends on a card that was merely looked at, so it is reread
    // only after a change.
    if (stored)
        InitRefreshLab();
    return stored;
}

// The counterpart of FillListFromTemplate for selected persons: one record per parameter and
// person, with the same meaning of `pliNo`. Filling the same persons again adds the records a
// second time.
bool TLabsForm::FillPersonFromTemplate(double pliNo)
{
    if (!HasSelectedRows(LabG))
        return false;
    if (CurrentLabNo() == 0) {
        ShowMessage(QStringLiteral("Список персон пуст."));
        return false;
    }
    if (pliNo == 0)
        pliNo = AskTemplateForm();
    if (pliNo == 0)
        return false;
    if (!AskYesNo(
            QStringLiteral("Заполнить состав параметров по шаблону для ВСЕХ выделенных персон?")))
        return false;
    // A value of a person is bound to the examination row and to the person, so the keys are
    // passed in pairs, one pair per selected row.
    QList<std::pair<double, double>> rows;
    const int lab = FLab->FindFieldIndex(QStringLiteral("LAB_NO"));
    const int per = FLab->FindFieldIndex(QStringLiteral("PER_NO"));
    for (int row : SelectedRowsInOrder(LabG))
        rows.append({FLab->Value(row, lab).toDouble(), FLab->Value(row, per).toDouble()});
    const bool done = Guarded([&] {
        FDM->FillPersonsFromForm(rows, pliNo);
        return true;
    });
    // Persons filled before a failure keep their records, so the grid is reread in either case.
    InitRefreshNot();
    return done;
}

// Deletes the values of the selected persons and leaves the persons in the list. The tests run
// from left to right: without the right or without a selection the question is not asked. FDM
// checks the right once more before it writes.
bool TLabsForm::DeletePersonValuesClick()
{
    if (!HasUserFunction(RightDeletePersonValues) || !HasSelectedRows(LabG) ||
        !AskYesNo(QStringLiteral("Удалить весь состав параметров для ВСЕХ выделенных персон?")))
        return false;
    const bool done = Guarded([&] {
        FDM->DeletePersonValues(SelectedKeys(LabG, *FLab, QStringLiteral("LAB_NO")));
        return true;
    });
    InitRefreshNot();
    return done;
}

// --- values ------------------------------------------------------------------------------------

bool TLabsForm::NotInsertClick()
{
    TUdiDM* udi = UdiDM();
    if (!udi)
        return false;
    // The new record's defaults travel to the editor through the shared UdiDM. Clearing comes
    // first, so that nothing left from an earlier hand-over gets into this record; the fields are
    // set after it. Opening with key 0 then asks for a new record.
    udi->ClearHandOver();
    udi->NewLabNo = CurrentLabNo();
    // The person is read only when a row is current; otherwise 0 is handed over.
    udi->NewPerNo = CurrentLabNo() != 0 ? FLab->FieldByName(QStringLiteral("PER_NO")).AsFloat() : 0;
    udi->NewOrgNo = 0;
    udi->NewOrdNo = 0;
    // The user is proposed as the specialist of the new value.
    udi->NewDocNo = MainState().UserPerNo;
    // The opener sends a stored record to the addressees.
    const bool stored = Guarded([] { return OpenRecordWindow(RecordForm::OrvNote, 0); });
    InitRefreshNot();
    return stored;
}

bool TLabsForm::NotEditClick()
{
    const double key = CurrentNoteNo();
    if (key == 0)
        return false;
    const int type =
        SelectInt(QStringLiteral("select PAS_TYPE from PARAMETERS where PAS_NO = :No"),
                  {{QStringLiteral("No"), FNot->FieldByName(QStringLiteral("PAS_NO")).AsFloat()}});
    // Read before the editor opens, while the query still stands on the record being edited.
    const int unread = FNot->FieldByName(QStringLiteral("NOTE_UNREAD")).AsInteger();
    const bool stored = Guarded([&] {
        // Type 2 is the type whose content is a rich text in NOTE_TEXT, as the Excel export also
        // assumes; it opens in the text editor window, and the other types open in TNpaForm.
        return OpenRecordWindow(
            type == 2 ? QStringLiteral("TOrvNoteForm") : QStringLiteral("TNpaForm"), key);
    });
    // Only a stored change is passed on to the other bases; a cancelled edit has nothing to send.
    if (stored)
        ExportNoteToBases(key);
    // Opening a value for editing marks it read, whatever the editor's outcome.
    if (unread != 0)
        Guarded([&] { return FDM->MarkRead(key); });
    InitRefreshNot();
    // Looked up again after rereading, so the user stays on the value just edited.
    FNot->Locate(QStringLiteral("NOTE_NO"), key);
    return stored;
}

// A first click takes a value from 2 to 1, which removes the "!" and makes the green paler.
// Opening it for editing takes it to 0 and the colour goes.
void TLabsForm::NotClicked()
{
    const double key = CurrentNoteNo();
    // Marks 1 and 0 end here, so further clicks on the same row cause neither a write nor a
    // refresh.
    if (key == 0 || FNot->FieldByName(QStringLiteral("NOTE_UNREAD")).AsInteger() != 2)
        return;
    Guarded([&] { return FDM->MarkSeen(key); });
    InitRefreshNot();
}

// Deletes the one current value, whatever is selected. The right is tested before the question,
// and FDM tests it again before it writes.
bool TLabsForm::NotDeleteClick()
{
    const double key = CurrentNoteNo();
    if (key == 0 || !HasUserFunction(RightDeleteValue) ||
        !AskYesNo(QStringLiteral("Удалить запись?")))
        return false;
    const bool done = Guarded([&] {
        FDM->DeleteValue(key);
        return true;
    });
    ReopenAfterDelete(FNot, QStringLiteral("NOTE_NO"));
    // The details below the grid are filled again, so they do not keep the text of the deleted
    // record.
    ShowCurrentValue();
    return done;
}

// Writes the name of the current person in the persons' grid into the current value. It needs a
// current row in both grids and a parameter named "ФИО", so that a name cannot land in another
// parameter.
bool TLabsForm::FioClick()
{
    const double key = CurrentNoteNo();
    if (key == 0 || FNot->FieldByName(QStringLiteral("PAS_NAME")).AsString() != u"ФИО" ||
        CurrentLabNo() == 0)
        return false;
    const bool done = Guarded([&] {
        FDM->WriteFullName(key, FLab->FieldByName(QStringLiteral("PER_FULL_NAME")).AsString());
        return true;
    });
    InitRefreshNot();
    return done;
}

// Joins the selected values into the shared line buffer, from which the card entry editor inserts
// them. A parameter "Рост" with the value "180" becomes the line "Рост 180", ended by CR LF.
void TLabsForm::CollectLinesClick()
{
    // Emptied before the rows are gathered, so the buffer cannot keep lines of an earlier run.
    LinesBuffer().clear();
    QList<std::pair<QString, QString>> lines;
    Guarded([&] {
        return ForEachSelectedRow(
            *FNot, NotG, QStringLiteral("NOTE_NO"), QString(), [&](const TField&) {
                // The walk makes each selected row current in turn, which is why the fields are
                // read from the query and not by row number.
                lines.append({FNot->FieldByName(QStringLiteral("PAS_NAME")).AsString(),
                              FNot->FieldByName(QStringLiteral("NOTE_TITLE")).AsString()});
            });
    });
    LinesBuffer() = CollectedLines(lines);
    InitRefreshNot();
}

// --- reports and exports -------------------------------------------------------------------------

QString TLabsForm::ExchangeDir(const char* column)
{
    // The column name is joined into the statement because a name cannot be bound as a parameter;
    // callers must pass fixed names, as they do with PRE_EXP_DIR and PRE_IMP_DIR.
    QString stored;
    // A failed read is treated like a folder that was never set: `stored` stays empty, and the
    // default folder below is used. A missing setting must not stop an export or import.
    try {
        stored = SelectStr(QStringLiteral("select ") + QLatin1String(column) +
                           QStringLiteral(" from PREFERENCES where PRE_NO = 100"));
    } catch (const std::exception&) {
    }
    // A folder named relative, or none, lies in the user's data folder (the packages' "_Обмены"),
    // never in the program's working folder; it is made, so that the dialog opens in it.
    return ExchangeDialogFolder(stored);
}

// Fills the Excel form with one row per person of the persons' grid, selected or not, and opens
// the result. A given `fileName` skips the file dialog.
bool TLabsForm::ExportToExcelTemplate(const QString& fileName)
{
    if (!HasUserFunction(RightExcelReport))
        return false;
    return Guarded([&] {
        RequireRight(RightExcelReport);
        TExamExcelForm form;
        QString workbook, error;
        // The form and its workbook are checked before the values are read, so a missing template
        // is reported at once.
        if (!LoadExamExcelForm(form, &workbook, &error)) {
            ShowWarning(error);
            return false;
        }
        TExcelSheet sheet;
        if (!sheet.Load(workbook, QStringLiteral("Sheet1"), &error)) {
            ShowWarning(error);
            return false;
        }
        // One row per person; with "Процесс" every row receives the list's values.
        QList<QList<TExamValue>> persons;
        // The loop moves the current row of the persons' grid to its end, so the starting row is
        // kept and restored afterwards.
        const double current = CurrentLabNo();
        for (FLab->First(); !FLab->Eof(); FLab->Next()) {
            // A fresh state leaves the specialist, client and unread filters off: the report holds
            // the values of a person in full even when the grid shows a part of them.
            TNotListState s;
            s.ByPerson = PersonRB->isChecked();
            s.LabNo = FLab->FieldByName(QStringLiteral("LAB_NO")).AsFloat();
            s.LliNo = CurrentLliNo();
            const TLabsSql sql = BuildNotListSql(s);
            // A query of its own for each person, so the walk does not depend on the rows of the
            // values grid.
            TQuery values(MainDatabase());
            values.SetSql(sql.Text);
            for (auto it = sql.Params.cbegin(); it != sql.Params.cend(); ++it)
                values.SetParam(it.key(), it.value());
            QList<TExamValue> row;
            for (values.Open(); !values.Eof(); values.Next()) {
                TExamValue v;
                v.PasNo = values.FieldByName(QStringLiteral("PAS_NO")).AsFloat();
                v.Type = values.FieldByName(QStringLiteral("PAS_TYPE")).AsInteger();
                v.Text = values.FieldByName(QStringLiteral("NOTE_TITLE")).AsString();
                // For type 2 the content is taken from NOTE_TEXT instead of NOTE_TITLE: the rich
                // text is loaded into a document and only its plain text goes into the cell. A
                // record without a row there gives an empty text.
                if (v.Type == 2) {
                    TQuery text(MainDatabase());
                    text.SetSql(QStringLiteral("select NOTE_TEXT from NOTES where NOTE_NO = :No"));
                    text.SetParam(QStringLiteral("No"),
                                  values.FieldByName(QStringLiteral("NOTE_NO")).AsFloat());
                    text.Open();
                    QTextDocument doc;
                    if (!text.Eof())
                        BlobToRichText(text.Fields(0).AsBytes(), &doc);
                    v.Text = doc.toPlainText().trimmed();
                }
                row << v;
            }
            // A person without values is added as well, with an empty row, so the report has as
            // many rows as the grid.
            persons << row;
        }
        // Puts the user back on the person who was current before the loop.
        if (current != 0)
            FLab->Locate(QStringLiteral("LAB_NO"), current);
        FillExamSheet(sheet, form, persons, QDateTime::currentDateTime());
        QString file = fileName;
        if (file.isEmpty())
            file = AskExcelFileName(form.File, PreDM() ? PreDM()->DocsDir : QString());
        // An empty name after the dialog means it was cancelled; nothing is saved.
        if (file.isEmpty())
            return false;
        return SaveAndOpenExcel(sheet, file);
    });
}

// Gathers value records in a viewer window, from which they are saved. With `all` the rows of the
// grid are selected first, so both commands share the path for selected rows.
bool TLabsForm::SaveSelectedRtf(bool all)
{
    if (all)
        SelectAllRows(*FNot, NotG);
    else if (SelectedRowsInOrder(NotG).isEmpty()) {
        ShowMessage(QStringLiteral(
            "Не выделено ни одной записи в составе обследования. Чтобы выделить записи, "
            "используйте клавиши <Ctrl> + щелчок мыши или <Shift> + стрелки клавиатуры."));
        return false;
    }
    TRVMemoForm viewer(this);
    // Proposes a file name from the list, the row and the person: LAB_LLI_NO 12 and LAB_NO 345
    // begin it with "12_345_", followed by the full name. The list number is taken from the
    // person's own row, since the grid can show persons of other lists than the current one.
    if (CurrentLabNo() != 0)
        viewer.FileStem =
            QString::number(FLab->FieldByName(QStringLiteral("LAB_LLI_NO")).AsFloat(), 'f', 0) +
            u'_' + QString::number(CurrentLabNo(), 'f', 0) + u'_' +
            FLab->FieldByName(QStringLiteral("PER_FULL_NAME")).AsString();
    // The viewer opens only when gathering succeeded; after an error it would show an incomplete
    // collection.
    if (!Guarded([&] { return viewer.Gather(*FNot, NotG); }))
        return false;
    ShowModal(&viewer);
    return true;
}

// Writes the text of the current record to a file, asking for the name when none is given.
bool TLabsForm::SaveOneRtf(const QString& fileName)
{
    const double key = CurrentNoteNo();
    if (key == 0)
        return false;
    QString file = fileName;
    if (file.isEmpty()) {
        const QString folder = PreDM() ? PreDM()->DocsDir : QString();
        // The proposed name is the record's key and a fixed ending: record 5012 gives 5012NOT.rtf.
        file = Dialogs().SaveFileName(
            QStringLiteral("Сохранить -> rtf"),
            QDir(folder).filePath(
                SafeBaseName(QString::number(key, 'f', 0) + QStringLiteral("NOT.rtf"))),
            QStringLiteral("Database dump file (*.dmp);;Text file (*.txt);;All files (*)"));
        if (file.isEmpty())
            return false;
    }
    QFile out(file);
    // What is written is the document shown in the view, which ShowCurrentValue has filled for the
    // current record. Opening for writing empties an existing file, and a negative count from
    // write means an error.
    if (!out.open(QIODevice::WriteOnly) || out.write(DocumentToRtf(TextView->document())) < 0) {
        ShowError(QStringLiteral("Не могу сохранить файл ") + file);
        return false;
    }
    return true;
}

// Exports the whole current list as one package. The right, the list and the hook are tested in
// this order before the file dialog, so the user does not choose a file in vain.
bool TLabsForm::ExportListPackage()
{
    if (!HasUserFunction(RightExportPackages))
        return false;
    const double key = CurrentLliNo();
    if (key == 0) {
        ShowMessage(QStringLiteral("Список комплексных обследований для экспорта пуст"));
        return false;
    }
    if (!ExchangeHooks().ExportLabList) {
        ShowMessage(NoExchangeText);
        return false;
    }
    // The name is proposed in the export folder: list 12 gives 12LLI.pkg.
    const QString file = Dialogs().SaveFileName(
        QStringLiteral("Экспорт -> pkg"),
        QDir(ExchangeDir("PRE_EXP_DIR"))
            .filePath(SafeBaseName(QString::number(key, 'f', 0) + QStringLiteral("LLI.pkg"))),
        QStringLiteral("Database dump file (*.dmp);;Text file (*.txt);;All files (*)"));
    if (file.isEmpty())
        return false;
    return Guarded([&] { return ExchangeHooks().ExportLabList(key, file); });
}

bool TLabsForm::ExportSelectedRecords()
{
    if (!HasUserFunction(RightExportPackages))
        return false;
    if (CurrentNoteNo() == 0) {
        ShowMessage(QStringLiteral("Список записей для экспорта пуст."));
        return false;
    }
    if (!ExchangeHooks().ExportNote) {
        ShowMessage(NoExchangeText);
        return false;
    }
    // False after a "no" to the question as well as after an exception; a single record that is
    // not exported does not make it false.
    const bool ran = Guarded([&] {
        return ForEachSelectedRow(
            *FNot, NotG, QStringLiteral("NOTE_NO"),
            QStringLiteral("Экспортировать выделенные записи?"), [&](const TField& field) {
                const double key = field.AsFloat();
                // A record that cannot be sent is reported by its number, and the walk goes on
                // with the next one.
                if (!ExchangeHooks().ExportNote(key))
                    ShowMessage(QStringLiteral("Запись ") + QString::number(key, 'f', 0) +
                                QStringLiteral(" не экспортирована, поскольку в комплексном "
                                               "обследовании НЕ УКАЗАН(Ы) АДРЕСАТ(Ы). "));
            });
    });
    // Said only when it ran: answered No, nothing was exported.
    if (ran)
        ShowMessage(QStringLiteral("Экспорт закончен."));
    return ran;
}

bool TLabsForm::ExportOneRecord()
{
    if (!HasUserFunction(RightExportPackages))
        return false;
    const double key = CurrentNoteNo();
    if (key == 0) {
        ShowMessage(QStringLiteral("Список записей для экспорта пуст."));
        return false;
    }
    if (!ExchangeHooks().ExportNote) {
        ShowMessage(NoExchangeText);
        return false;
    }
    // Sends the current record alone, regardless of the selection, and asks nothing beforehand.
    const bool sent = Guarded([&] { return ExchangeHooks().ExportNote(key); });
    ShowMessage(sent ? QStringLiteral("Запись экспортирована.")
                     : QStringLiteral("Запись ") + QString::number(key, 'f', 0) +
                           QStringLiteral(" не экспортирована, поскольку в комплексном "
                                          "обследовании не указаны адресаты."));
    return sent;
}

// Imports one package file and then moves it to the archive folder under the import folder, so
// that the import folder holds what is still to be done.
bool TLabsForm::ImportPackage()
{
    if (!HasUserFunction(RightImportPackage))
        return false;
    if (!ExchangeHooks().ImportFile) {
        ShowMessage(NoExchangeText);
        return false;
    }
    const QString folder = ExchangeDir("PRE_IMP_DIR");
    const QString file = Dialogs().OpenFileName(
        QStringLiteral("Импорт пакета"), folder,
        QStringLiteral("Package files (*.pkg);;Database dump files (*.dmp);;All files (*)"));
    if (file.isEmpty())
        return false;
    // A failed import ends here, and the file stays where it was for another attempt.
    if (!Guarded([&] { return ExchangeHooks().ImportFile(file); }))
        return false;
    // Archived under a unique name: an earlier package of the same name is never overwritten.
    const QString archive = QDir(folder.isEmpty() ? QFileInfo(file).absolutePath() : folder)
                                .filePath(QStringLiteral("Архив"));
    QDir().mkpath(archive);
    const QFileInfo info(file);
    QString target = QDir(archive).filePath(SafeBaseName(info.fileName()));
    // Looks for a free name by numbering: if data.pkg is taken, data_1.pkg and then data_2.pkg are
    // tried. completeBaseName keeps inner dots, so a.b.pkg becomes a.b_1.pkg. The loop also ends
    // when the target is the imported file itself, as when it was opened from the archive.
    for (int n = 1; QFileInfo::exists(target) && QFileInfo(target) != info; ++n)
        target = QDir(archive).filePath(
            SafeBaseName(info.completeBaseName() + QStringLiteral("_%1.").arg(n) + info.suffix()));
    // A file already lying in the archive under this name needs no move. The import itself has
    // succeeded by now, so a failed move gives a warning and does not undo anything.
    if (QFileInfo(target) != info && !QFile::rename(file, target))
        ShowWarning(QStringLiteral("Файл ") + info.fileName() +
                    QStringLiteral(" импортирован, но не перемещен в архив."));
    // A package may bring lists, persons and values, so the three levels are reread.
    InitRefreshAll();
    ShowMessage(QStringLiteral("Файл ") + info.fileName() +
                QStringLiteral(" импортирован и перемещен в архив."));
    return true;
}

// --- projects ----------------------------------------------------------------------------------

void TLabsForm::TickByProject()
{
    // Set directly in the shared state, so the project filter holds even when there is no
    // navigator to tick.
    NavigatorState().ByCnt = true;
    TMainForm* main = MainForm();
    // Ticking the box makes the navigator refresh this window. If it is ticked already, or absent,
    // no signal comes and the refresh is called here.
    if (main && main->Navigator && !main->Navigator->ByCntCB->isChecked())
        main->Navigator->ByCntCB->setChecked(true); // the navigator refreshes its followers
    else
        InitRefreshAll();
}

// Adds the remembered list to the navigator's current project; including and pasting both end
// here. ProjectClip must be filled before the call.
bool TLabsForm::ProjectInsertClip()
{
    const TNavigatorState& nav = NavigatorState();
    if (nav.CurCntNo == 0) {
        ShowMessage(QStringLiteral("Список проектов пуст."));
        return false;
    }
    const QString number = ProjectNumber(nav.CurCntNo);
    QString message;
    const bool added = Guarded([&] {
        return FDM->IncludeInProject(nav.CurCntNo, number, ProjectClip.LliNo, ProjectClip.Name,
                                     &message);
    });
    // A refusal, such as a list already in the project, comes back as false with a message. After
    // an exception Guarded has shown the error and the message is normally empty, so there is no
    // second window.
    if (!message.isEmpty())
        ShowMessage(message);
    // Switches the lists to the project view whatever the outcome, so the user sees what the
    // project contains.
    TickByProject();
    return added;
}

bool TLabsForm::IncludeInProject()
{
    if (CurrentLliNo() == 0)
        return false;
    // Including also remembers the list, so a later paste into another project uses the same one.
    ProjectClip = {CurrentLliNo(), FLli->FieldByName(QStringLiteral("LLI_NAME")).AsString()};
    return ProjectInsertClip();
}

// Remembers the key and the name, not the row. They survive the change of project that follows,
// when the grid no longer shows this list. Without a current list the previous choice is kept.
void TLabsForm::CopyFromProject()
{
    if (CurrentLliNo() != 0)
        ProjectClip = {CurrentLliNo(), FLli->FieldByName(QStringLiteral("LLI_NAME")).AsString()};
}

bool TLabsForm::CutFromProject()
{
    // Copied before it is taken out, so that the list can then be pasted into another project.
    CopyFromProject();
    const TNavigatorState& nav = NavigatorState();
    if (ProjectClip.LliNo == 0 || nav.CurCntNo == 0)
        return false;
    if (!AskYesNo(QStringLiteral("Исключить список <") + ProjectClip.Name +
                  QStringLiteral("> из проекта <") + ProjectNumber(nav.CurCntNo) +
                  QStringLiteral("> ?")))
        return false;
    const bool done = Guarded([&] {
        // Removes the link to the project; the list with its persons and values stays stored.
        FDM->ExcludeFromProject(nav.CurCntNo, ProjectClip.LliNo);
        return true;
    });
    TickByProject();
    return done;
}

bool TLabsForm::PasteIntoProject()
{
    // With nothing copied yet, the current list is taken. The choice is not cleared after pasting,
    // so one list can be put into several projects in turn.
    if (ProjectClip.LliNo == 0)
        CopyFromProject();
    if (ProjectClip.LliNo == 0)
        return false;
    return ProjectInsertClip();
}

// Tells the forms registry how to make this window. The window is created when the registry calls
// the factory, and the owner passed then becomes its parent.
void RegisterLabsWindow()
{
    RegisterWindowFactory(LabsSlot, [](QWidget* owner) { return new TLabsForm(owner); });
}
