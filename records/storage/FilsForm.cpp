/*
 * Shows the stored files with their links in a filtered list, previews the current row's content,
 * and runs the commands that add, delete, import, register, classify and export them. One query
 * feeds the grid: the filter widgets are gathered into a TFilsFilter, FilsListSql turns that into
 * a statement, and the reopened query drives the model, the row count and the preview. Moving the
 * current row refreshes the preview too, through the query's CurrentChanged signal. The commands
 * read their keys from the query or the grid selection first, do their work inside Guarded, and
 * those that change the storage then reload the list. Handlers that take a path accept it as an
 * argument as well, which skips the file or folder dialog, and they return their outcome to the
 * caller.
 */
#include "records/storage/FilsForm.h"

#include "core/db/Database.h"
#include "core/db/Query.h"
#include "core/db/QueryModel.h"
#include "core/db/SharedQueries.h"
#include "core/lib/BaseLib.h"
#include "core/lib/BaseLibEdit.h"
#include "core/lib/FileStorage.h"
#include "core/lib/LibData.h"
#include "core/lib/Localization.h"
#include "core/rtf/RtfCodec.h"
#include "core/shell/FormsRegistry.h"
#include "core/shell/ModuleNames.h"
#include "core/shell/RecordOpeners.h"
#include "core/ui/BaseLibWindows.h"
#include "core/ui/Dialogs.h"
#include "core/ui/GridCommands.h"
#include "core/ui/GridRows.h"
#include "core/ui/Guarded.h"
#include "core/ui/NamedWidgets.h"
#include "core/ui/PdfView.h"
#include "core/ui/PickDate.h"
#include "records/ListWindowParts.h"
#include "records/cards/NotesData.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>

namespace {

// Text that does not fit dd.MM.yyyy, an empty field included, gives an invalid QDate rather than
// an error. Filter() hands it on as it is.
QDate DateOf(const QLineEdit* edit)
{
    return QDate::fromString(edit->text().trimmed(), QStringLiteral("dd.MM.yyyy"));
}

} // namespace

// The order here matters: widgets first, then the connections, and the first load last, because
// InitRefreshFil touches the filter fields, the list label, the note label and the content stack.
TFilsForm::TFilsForm(QWidget* parent)
    : QWidget(parent), FQuery(std::make_unique<TQuery>(&RequireMainDatabase()))
{
    setObjectName(QStringLiteral("FilsForm"));
    setWindowTitle(QStringLiteral("Хранилище данных"));
    // Closing the window destroys it, so filters and selection do not survive, and a pointer to
    // the form must not be kept past its closing.
    setAttribute(Qt::WA_DeleteOnClose);

    PeriodCB = NamedCheckBox(this, "PeriodCB", QStringLiteral("За период:"), true);
    // The list opens on the last week with both end days included: on 15.03 the fields read 08.03
    // and 15.03, which makes eight days.
    const QDate today = QDate::currentDate();
    FromE = NamedLineEdit(this, "FromE", today.addDays(-7).toString(QStringLiteral("dd.MM.yyyy")));
    ToE = NamedLineEdit(this, "ToE", today.toString(QStringLiteral("dd.MM.yyyy")));
    for (QLineEdit* e : {FromE, ToE})
        e->setMaximumWidth(100);
    FromCalBtn = NamedButton(this, "FromCalBtn", QString(), QStringLiteral("Календарь"),
                             "x-office-calendar");
    ToCalBtn =
        NamedButton(this, "ToCalBtn", QString(), QStringLiteral("Календарь"), "x-office-calendar");
    PrevDayBtn = NamedButton(this, "PrevDayBtn", QString(), QStringLiteral("Листать на день назад"),
                             "go-previous");
    DayBtn = NamedButton(this, "DayBtn", QString(), QStringLiteral("Выбор даты просмотра"));
    // Not every icon theme has the day view: the button must never stand blank.
    DayBtn->setIcon(QIcon::fromTheme(QStringLiteral("view-calendar-day"),
                                     QIcon::fromTheme(QStringLiteral("appointment-soon"))));
    NextDayBtn = NamedButton(this, "NextDayBtn", QString(),
                             QStringLiteral("Листать на день вперед"), "go-next");
    RefreshBtn = NamedButton(this, "RefreshBtn", QString(), QStringLiteral("Обновить список   F10"),
                             "view-refresh");
    RefreshBtn->setShortcut(Qt::Key_F10);
    auto* period = new QHBoxLayout;
    // The element type is spelled out because the list mixes check boxes, line edits and buttons,
    // from which the compiler could not deduce a common type.
    for (QWidget* w : std::initializer_list<QWidget*>{PeriodCB, FromE, FromCalBtn, ToE, ToCalBtn,
                                                      PrevDayBtn, DayBtn, NextDayBtn, RefreshBtn})
        period->addWidget(w);
    period->addStretch(1);

    PagesPC = new QTabWidget(this);
    PagesPC->setObjectName(QStringLiteral("PagesPC"));
    auto* filters = new QWidget(PagesPC);
    IdCB = NamedCheckBox(filters, "IdCB", QStringLiteral("ID:"));
    IdE = NamedLineEdit(filters, "IdE");
    IdNoteL = NumberNoteLabel(filters);
    IdNoteL->setWordWrap(true);
    TypeCB = NamedCheckBox(filters, "TypeCB", QStringLiteral("Тип:"));
    TypeCmb = new QComboBox(filters);
    TypeCmb->setObjectName(QStringLiteral("TypeCmb"));
    // Filling the empty box makes the first item, .RTF, the current one. The change handler is
    // connected further down, so this starts no query.
    TypeCmb->addItems({QStringLiteral(".RTF"), QStringLiteral(".PDF"), QStringLiteral(".DOC"),
                       QStringLiteral(".XLS"), QStringLiteral("*.*")});
    NameCB = NamedCheckBox(filters, "NameCB", QStringLiteral("Имя:"));
    NameE = NamedLineEdit(filters, "NameE");
    ShowPdfCB = NamedCheckBox(filters, "ShowPdfCB", QStringLiteral("Показывать PDF"), true);
    auto* fl = new QGridLayout(filters);
    // The row number returned by PlaceGridRows takes all the vertical stretch, which keeps the
    // rows of controls together at the top of the page.
    fl->setRowStretch(
        PlaceGridRows(fl,
                      {{IdCB, IdE}, {{IdNoteL, 2}}, {TypeCB, TypeCmb}, {NameCB, NameE},
                       {{ShowPdfCB, 2}}}),
        1);
    PagesPC->addTab(filters, QStringLiteral("Фильтры"));

    auto* functions = new QWidget(PagesPC);
    // Offered ticked, as it always was; the classification reads no date of the file.
    FileDateCB = NamedCheckBox(functions, "FileDateCB", QStringLiteral("По дате файла"), true);
    KindCB = NamedCheckBox(functions, "KindCB", QStringLiteral("По виду"), true);
    // Levels are typed counting from one, and the tooltip preview further down subtracts one
    // before asking for the path part. The position is passed on as typed.
    KindLevelE = NamedLineEdit(functions, "KindLevelE", QStringLiteral("0"));
    KindPosE = NamedLineEdit(functions, "KindPosE", QStringLiteral("8"));
    PersonCB = NamedCheckBox(functions, "PersonCB", QStringLiteral("По персоне"), true);
    PersonLevelE = NamedLineEdit(functions, "PersonLevelE", QStringLiteral("0"));
    TestCB = NamedCheckBox(functions, "TestCB", QStringLiteral("Режим ТЕСТА"), true);
    ImportBtn =
        NamedButton(functions, "ImportBtn", QStringLiteral("Загрузить содержание директории..."));
    RegisterBtn =
        NamedButton(functions, "RegisterBtn", QStringLiteral("Зарегистрировать в картотеке..."));
    ClassifyBtn = NamedButton(functions, "ClassifyBtn", QStringLiteral("Классифицировать..."));
    auto* gl = new QGridLayout(functions);
    gl->setRowStretch(PlaceGridRows(gl, {{{ImportBtn, 4}},
                                         {{RegisterBtn, 4}},
                                         {{"Параметры автоматической классификации", 4}},
                                         {FileDateCB},
                                         {KindCB, "уровень:", KindLevelE},
                                         {{}, "поз:", KindPosE},
                                         {PersonCB, "уровень:", PersonLevelE},
                                         {TestCB},
                                         {{ClassifyBtn, 4}}}),
                      1);
    // This is tab 1. The tooltip handler of the grid tests for that number, so a tab inserted
    // before it must be matched there.
    PagesPC->addTab(functions, QStringLiteral("Функции"));
    PagesPC->setMaximumWidth(360);

    FilsL = new QLabel(QStringLiteral("Хранилище данных"), this);
    FilG = new QTableView(this);
    FilG->setObjectName(QStringLiteral("FilG"));
    FilG->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Several rows may be marked at once. Delete, register, classify and export work on the
    // selection, while editing, the client card and the preview use the query's current row.
    FilG->setSelectionMode(QAbstractItemView::ExtendedSelection);
    FilG->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FilG->verticalHeader()->hide();
    FModel = new TQueryModel(FQuery.get(), this);
    TitleColumns(FModel, {{"FIL_NO", "ID"},
                          {"FIL_DATE", "Дата"},
                          {"FIL_NAME_LONG", "Путь"},
                          {"FIL_NAME_SHORT", "Имя"},
                          {"FIL_EXT", "Тип"},
                          {"FIL_TYPE", "Чт"},
                          {"FIN_TAB_NO", "ID карты"},
                          {"FIN_TAB_KEY", "Тип связи"}});
    FModel->AttachView(FilG);
    // Files without a linked record stand out.
    FilG->setItemDelegate(new TCellColourDelegate(
        [this](const QModelIndex& index, const QStyleOptionViewItem&) {
            // Column 6, counted from zero, is FIN_TAB_NO in the order of the titles above. It is
            // null for a file without a link, and that row gets the pale red. The number depends
            // on the column order of the list statement, so the two must change together.
            const QVariant link = FModel->data(FModel->index(index.row(), 6), Qt::EditRole);
            return link.isNull() ? QColor(255, 242, 242) : QColor();
        },
        FilG));

    AddBtn = NamedButton(this, "AddBtn", QStringLiteral("&Добавить"),
                         QStringLiteral("Добавить новые данные из файла"), "list-add");
    EditBtn = NamedButton(this, "EditBtn", QStringLiteral("&Изменить"),
                          QStringLiteral("Изменить данные из файла"), "document-edit");
    DelBtn = NamedButton(this, "DelBtn", QStringLiteral("&Удалить"),
                         QStringLiteral("Удалить файловые данные"), "edit-delete");
    CardBtn = NamedButton(this, "CardBtn", QStringLiteral("Карта"),
                          QStringLiteral("Открыть карту клиента"));
    ExportBtn = NamedButton(this, "ExportBtn", QStringLiteral("Выгрузить в виде файлов..."));
    QHBoxLayout* commands = LeftRow({AddBtn, EditBtn, DelBtn, CardBtn, ExportBtn});

    ContentStack = new QStackedWidget(this);
    ContentStack->setObjectName(QStringLiteral("ContentStack"));
    RtfView = new QTextEdit(ContentStack);
    RtfView->setReadOnly(true);
    auto* pdfPage = new QWidget(ContentStack);
    FPdf = new TPdfDocument(this);
    PdfBar = new TPdfControlBar(FPdf, pdfPage);
    PdfPanel = new QWidget(pdfPage);
    auto* pl = new QVBoxLayout(pdfPage);
    pl->setContentsMargins(0, 0, 0, 0);
    pl->addWidget(PdfBar);
    pl->addWidget(PdfPanel, 1);
    // The order of these three calls fixes the page numbers that ShowContent uses: 0 for the plain
    // label, 1 for PDF, 2 for RTF.
    ContentStack->addWidget(new QLabel(QStringLiteral("Содержание документа"), ContentStack));
    ContentStack->addWidget(pdfPage);
    ContentStack->addWidget(RtfView);

    auto* left = new QWidget(this);
    auto* ll = new QVBoxLayout(left);
    ll->setContentsMargins(0, 0, 0, 0);
    ll->addWidget(FilsL);
    ll->addLayout(commands);
    ll->addWidget(FilG, 1);
    auto* split = new QSplitter(Qt::Horizontal, this);
    split->addWidget(PagesPC);
    split->addWidget(left);
    split->addWidget(ContentStack);
    // Extra width goes to the list and the content in the ratio two to one. The filter panel has
    // no stretch of its own and is capped at 360 pixels.
    split->setStretchFactor(1, 2);
    split->setStretchFactor(2, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(period);
    layout->addWidget(split, 1);

    // Each start() on a running timer begins the wait again, so a burst of typing ends in one
    // query. Keys pressed at 0, 100 and 200 ms give a single refresh at about 450 ms.
    FNameTimer = new QTimer(this);
    FNameTimer->setSingleShot(true);
    FNameTimer->setInterval(250);
    connect(FNameTimer, &QTimer::timeout, this, &TFilsForm::InitRefreshFil);
    connect(RefreshBtn, &QPushButton::clicked, this, &TFilsForm::InitRefreshFil);
    // The signal is clicked and not toggled: it comes from the user and from click(), which
    // PeriodChanged relies on, but not from setChecked().
    for (QCheckBox* b : {PeriodCB, IdCB, TypeCB, NameCB})
        connect(b, &QCheckBox::clicked, this, &TFilsForm::InitRefreshFil);
    // With the type box unticked the chosen type adds no condition, so reloading would only repeat
    // the same list.
    connect(TypeCmb, &QComboBox::currentIndexChanged, this, [this] {
        if (TypeCB->isChecked())
            InitRefreshFil();
    });
    connect(IdE, &QLineEdit::returnPressed, this, &TFilsForm::InitRefreshFil);
    connect(NameE, &QLineEdit::textEdited, this, [this] {
        // A refresh ends in ShowContent, which may read a whole PDF from the storage. While the
        // PDF preview is on, typing therefore starts nothing and the name is applied by Enter.
        if (NameCB->isChecked() && !ShowPdfCB->isChecked())
            FNameTimer->start();
    });
    connect(NameE, &QLineEdit::returnPressed, this, &TFilsForm::InitRefreshFil);
    // Text set from code does not raise editingFinished, so the buttons that shift or pick dates
    // have to call PeriodChanged themselves.
    connect(PrevDayBtn, &QPushButton::clicked, this, [this] {
        PrevDayRange(FromE, ToE);
        PeriodChanged();
    });
    connect(NextDayBtn, &QPushButton::clicked, this, [this] {
        NextDayRange(FromE, ToE);
        PeriodChanged();
    });
    connect(DayBtn, &QPushButton::clicked, this, [this] {
        if (PickDayRange(FromE, ToE))
            PeriodChanged();
    });
    // The init capture gives each lambda its own copy of the edit pointer. A reference to the
    // loop's binding would dangle once the constructor is over, and a plain capture of a
    // structured binding is not allowed before C++20.
    for (auto [button, edit] : {std::pair{FromCalBtn, FromE}, std::pair{ToCalBtn, ToE}})
        connect(button, &QPushButton::clicked, this, [this, edit = edit] {
            if (PickEditDate(edit))
                PeriodChanged();
        });
    // editingFinished comes on Enter or when the focus leaves the field, so a half-typed date does
    // not start a query.
    connect(FromE, &QLineEdit::editingFinished, this, &TFilsForm::PeriodChanged);
    connect(ToE, &QLineEdit::editingFinished, this, &TFilsForm::PeriodChanged);
    // The lambdas swallow the bool that clicked carries and let the default arguments of the
    // handlers apply. It would not convert to the path that some of them take.
    connect(AddBtn, &QPushButton::clicked, this, [this] { AddClick(); });
    connect(EditBtn, &QPushButton::clicked, this, [this] { EditClick(); });
    connect(FilG, &QTableView::doubleClicked, this, [this] { EditClick(); });
    connect(DelBtn, &QPushButton::clicked, this, [this] { DeleteClick(); });
    connect(CardBtn, &QPushButton::clicked, this, [this] { CardClick(); });
    connect(ExportBtn, &QPushButton::clicked, this, [this] { ExportClick(); });
    connect(ImportBtn, &QPushButton::clicked, this, [this] { ImportFolderClick(); });
    connect(RegisterBtn, &QPushButton::clicked, this, [this] { RegisterClick(); });
    connect(ClassifyBtn, &QPushButton::clicked, this, [this] { ClassifyClick(); });
    // The preview follows the query's current record, not the grid's selection, so a move made in
    // code, such as Locate after adding a file, is followed too.
    connect(FQuery.get(), &TQuery::CurrentChanged, this, &TFilsForm::ShowContent);
    // The list's popup menu, with the keys of its commands.
    FilG->setContextMenuPolicy(Qt::ActionsContextMenu);
    AddGridAction(FilG, "AddItem", QStringLiteral("&Добавить"), QKeySequence(Qt::Key_Insert),
                  [this] { AddClick(); });
    AddGridAction(FilG, "UpdItem", QStringLiteral("&Изменить"), {}, [this] {
        EditClick();
    })->setEnabled(false);
    AddGridAction(FilG, "DelItem", QStringLiteral("&Удалить"), QKeySequence(Qt::Key_Delete),
                  [this] { DeleteClick(); });
    AddGridAction(FilG, "ImportItem", QStringLiteral("Загрузить содержание директории..."), {},
                  [this] { ImportFolderClick(); });
    AddGridAction(FilG, "RegisterItem", QStringLiteral("Зарегистрировать в картотеке..."), {},
                  [this] { RegisterClick(); });
    AddGridAction(FilG, "ClassifyItem", QStringLiteral("Классифицировать..."), {},
                  [this] { ClassifyClick(); });
    AddGridAction(FilG, "ExportItem", QStringLiteral("Выгрузить в виде файлов..."), {},
                  [this] { ExportClick(); });
    AddGridAction(FilG, "SelectAllItem", QStringLiteral("Выделить вс&е "),
                  QKeySequence(Qt::CTRL | Qt::Key_A), [this] { SelectAllRows(*FQuery, FilG); });
    // The tooltip is worked out on a click and only with the functions tab in front, since it
    // shows what the level and position fields there would pick from the path.
    connect(FilG, &QTableView::clicked, this, [this] {
        // The classification preview of the current row.
        if (PagesPC->currentIndex() != 1 || FQuery->IsEmpty())
            return;
        const QString path = FQuery->FieldByName(QStringLiteral("FIL_NAME_LONG")).AsString();
        // With kind level 2 and position 8 the kind is asked for as part 1, position 8. The person
        // is always taken from position 0 of its level. Text that is no number counts as 0 here,
        // whereas ClassifyStoredFile refuses it.
        FilG->setToolTip(
            QStringLiteral("Вид спорта: ") +
            GetPathPart(path, KindLevelE->text().toInt() - 1, KindPosE->text().toInt()) +
            QStringLiteral(", Персона: ") + GetPathPart(path, PersonLevelE->text().toInt() - 1, 0));
    });
    LocalizeForm(this);
    InitRefreshFil();
}

// Deleting FQuery needs the complete TQuery type, which Query.h provides here.
TFilsForm::~TFilsForm() = default;

// Either branch leads to exactly one refresh. If the period is off, click() ticks the box and
// emits clicked, which is connected to InitRefreshFil. Calling the refresh as well would run the
// query twice, and setChecked() would not run it at all.
void TFilsForm::PeriodChanged()
{
    if (PeriodCB->isChecked())
        InitRefreshFil();
    else
        PeriodCB->click();
}

// Takes a snapshot of the widgets without checking it. The ID stays text, so that FilsListSql can
// tell an empty field from one that is no number.
TFilsFilter TFilsForm::Filter() const
{
    TFilsFilter f;
    f.ByPeriod = PeriodCB->isChecked();
    f.From = DateOf(FromE);
    f.To = DateOf(ToE);
    f.ByName = NameCB->isChecked();
    f.Name = NameE->text();
    f.ById = IdCB->isChecked();
    f.IdText = IdE->text();
    f.ByType = TypeCB->isChecked();
    f.Type = TypeCmb->currentText();
    return f;
}

// The single way to reload the list: the filter is read afresh each time, so callers need only
// change the widgets. ShowContent is called after the guarded block, whatever that returned, to
// bring the preview in line with the list.
void TFilsForm::InitRefreshFil()
{
    Guarded([this] {
        const TSqlText t = FilsListSql(Filter());
        ReopenStatement(*FQuery, t.Sql, t.Params, QStringLiteral("FIL_NO"));
        ShowNumberNote(IdNoteL, t.NotANumber);
        // The number counts rows, and a file has one row per link: a file linked to three entries
        // adds three.
        FilsL->setText(QStringLiteral("Хранилище данных - ") +
                       QString::number(FQuery->RecordCount()));
        return true;
    });
    ShowContent();
}

// Returns the FILES keys of the selected rows, or an empty list when the query is closed or has no
// rows.
QList<double> TFilsForm::SelectedKeys()
{
    QList<double> keys;
    if (!FQuery->Active() || FQuery->IsEmpty())
        return keys;
    ForEachSelectedRow(*FQuery, FilG, QStringLiteral("FIL_NO"), QString(), [&](const TField& key) {
        // A file with two links can be selected through both of its rows. Its key is kept once, so
        // that a command does not handle the same file twice.
        if (!keys.contains(key.AsFloat()))
            keys << key.AsFloat();
    });
    return keys;
}

// Returns the new FILES key, or 0 when the dialog was cancelled or nothing was stored. `key` is
// filled in by SaveFileData through the reference.
double TFilsForm::AddClick(const QString& given)
{
    const QString fileName =
        !given.isEmpty()
            ? given
            : Dialogs().OpenFileName(QStringLiteral("Добавить новые данные из файла"),
                                     DocumentsFolder(),
                                     QStringLiteral("Документы в формате PDF (*.pdf);;Текстовые "
                                                    "файлы (*.txt);;Текст в формате RTF "
                                                    "(*.rtf);;Документы Excel (*.xls);;Документы "
                                                    "Word (*.doc);;Все файлы (*)"));
    if (fileName.isEmpty())
        return 0;
    std::unique_ptr<TLibDM> own;
    // The existing library module is used when there is one. Otherwise a temporary one on the main
    // database is made, and `own` frees it on leaving the method; `lib` itself owns nothing.
    TLibDM* lib = LibDM();
    if (!lib) {
        own = std::make_unique<TLibDM>(&RequireMainDatabase());
        lib = own.get();
    }
    double key = 0;
    const bool stored = Guarded([&] { return lib->SaveFileData(fileName, key, true); });
    // The reload has to come before Locate, as the new row is not in the old result. If the filter
    // hides the new file, for instance a .DOC under the type .PDF, there is no row to find, but
    // the key is returned all the same.
    InitRefreshFil();
    if (stored)
        FQuery->Locate(QStringLiteral("FIL_NO"), key);
    return stored ? key : 0;
}

// Opens the card entry the file is linked to, not the file itself. Rows without a link, or with a
// link of another kind than "NOTE", are left alone and give false.
bool TFilsForm::EditClick()
{
    if (!FQuery->Active() || FQuery->IsEmpty())
        return false;
    const double noteNo = FQuery->FieldByName(QStringLiteral("FIN_TAB_NO")).AsFloat();
    if (noteNo == 0 ||
        FQuery->FieldByName(QStringLiteral("FIN_TAB_KEY")).AsString() != QLatin1String("NOTE"))
        return false;
    const bool stored = OpenRecordWindow(RecordForm::OrvNote, noteNo);
    // The list is reloaded whether or not the entry was saved, which moves on from the row read
    // above; `noteNo` was therefore taken beforehand.
    InitRefreshFil();
    return stored;
}

bool TFilsForm::DeleteClick()
{
    if (!FQuery->Active() || FQuery->IsEmpty())
        return false;
    if (!AskYesNo(QStringLiteral(
            "Выделенные данные будут навсегда удалены из базы данных системы KV Karvelin. "
            "Исходные файлы, на которые ссылаются выделенные записи, удалены не будут. Удалить "
            "выделенные данные из хранилища KV Karvelin?")))
        return false;
    // The keys are copied out before anything is deleted, so the loop does not depend on the grid
    // or the query while the rows disappear.
    const QList<double> keys = SelectedKeys();
    const bool done = Guarded([&] {
        // All the selected files share one transaction, and Commit is reached only after the last
        // deletion. An exception at the third of five files leaves the block without committing
        // the first two.
        TTransactionScope tx(&RequireMainDatabase());
        for (double key : keys)
            DeleteStoredFile(key);
        tx.Commit();
        return true;
    });
    InitRefreshFil();
    return done;
}

// Goes from the file to the client in two steps: the link names a NOTES row, and its NOTE_PER_NO
// names the client. A link to entry 120 whose NOTE_PER_NO is 45 opens client 45. Nothing happens
// unless the clients list is open.
bool TFilsForm::CardClick()
{
    if (!ClientsListOpen())
        return false;
    if (FQuery->IsEmpty() ||
        FQuery->FieldByName(QStringLiteral("FIN_TAB_KEY")).AsString() != QLatin1String("NOTE"))
        return false;
    const double perNo = SelectFloat(
        QStringLiteral("select NOTE_PER_NO from NOTES where NOTE_NO = :No"),
        {{QStringLiteral("No"), FQuery->FieldByName(QStringLiteral("FIN_TAB_NO")).AsFloat()}});
    // An entry without a client gives no positive key, and then no window is opened.
    return perNo > 0 && OpenRecordWindow(RecordForm::Patient, perNo);
}

// Without a folder or without consent the result is empty and nothing is imported. The message
// shows only numbers, while the returned result also holds the list of skipped files.
TImportResult TFilsForm::ImportFolderClick(const QString& given)
{
    const QString folder =
        !given.isEmpty()
            ? given
            : Dialogs().ExistingDirectory(QStringLiteral("Выбор папки"), DocumentsFolder());
    if (folder.isEmpty() ||
        !AskYesNo(QStringLiteral("ВСЕ данные из директории <") + QDir::toNativeSeparators(folder) +
                  QStringLiteral("> со всеми файлами и поддиректориями БУДУТ ИМПОРТИРОВАНЫ в "
                                 "хранилище данных системы KV Karvelin. Продолжить?")))
        return {};
    const TImportResult result = Guarded([&] { return ImportFolderToStorage(folder); });
    QString text = QStringLiteral("Импорт данных из директории <") +
                   QDir::toNativeSeparators(folder) +
                   QStringLiteral("> со всеми файлами и поддиректориями в хранилище данных "
                                  "системы KV Karvelin завершен.");
    // The count is filled into its own piece before it is joined to the text, so a folder name
    // that happens to contain %1 is left as it is.
    text += QStringLiteral("\nСохранено файлов: %1.").arg(result.Stored);
    if (!result.Skipped.isEmpty())
        text += QStringLiteral("\nПропущено (уже в хранилище или не прочитаны): %1.")
                    .arg(result.Skipped.size());
    ShowMessage(text);
    InitRefreshFil();
    return result;
}

// Returns how many records were made, not how many files were selected. Of three files, one of
// them linked to an entry already, two are counted.
int TFilsForm::RegisterClick()
{
    if (!FQuery->Active() || FQuery->IsEmpty() ||
        !AskYesNo(QStringLiteral("Все выделенные файловые данные будут зарегистрированы в "
                                 "картотеке (реестре записей) системы KV Karvelin. Продолжить?")))
        return 0;
    int made = 0;
    // Each file is guarded and registered on its own, so one that yields no record does not end
    // the loop, and the records made before it remain.
    for (double key : SelectedKeys())
        made += Guarded([&] { return RegisterFileAsNote(key); }) ? 1 : 0;
    ShowMessage(
        QStringLiteral("Регистрация выделенных данных в картотеке системы KV Karvelin завершена."));
    InitRefreshFil();
    return made;
}

// Returns the number of files classified, without those skipped for a missing level. Parameters
// are read from the widgets once, so the whole run uses the same settings.
int TFilsForm::ClassifyClick()
{
    if (!FQuery->Active() || FQuery->IsEmpty() ||
        !AskYesNo(QStringLiteral("Выделенные записи будут классифицированы в соответствии с "
                                 "указанными параметрами классификации. Продолжить?")))
        return 0;
    TClassifyParams p;
    p.ByKind = KindCB->isChecked();
    p.KindLevel = KindLevelE->text();
    p.KindPosition = KindPosE->text();
    p.ByPerson = PersonCB->isChecked();
    p.PersonLevel = PersonLevelE->text();
    p.TestMode = TestCB->isChecked();
    // The map keeps one path per key, which folds the several rows of a linked file into one, and
    // the files are then handled in ascending key order.
    QMap<double, QString> paths;
    // The path is read from the query inside the callback, while it stands on the row whose key
    // was passed. All paths are collected before the first write.
    ForEachSelectedRow(*FQuery, FilG, QStringLiteral("FIL_NO"), QString(), [&](const TField& key) {
        paths.insert(key.AsFloat(),
                     FQuery->FieldByName(QStringLiteral("FIL_NAME_LONG")).AsString());
    });
    int done = 0;
    for (auto it = paths.begin(); it != paths.end(); ++it) {
        TClassifyResult r;
        QString error;
        const bool ok =
            Guarded([&] { return ClassifyStoredFile(it.key(), it.value(), p, {}, r, &error); });
        // A level or position that is no integer would fail for the remaining files just as well,
        // so the run ends at the first refusal. Files classified before it stay as they are and
        // are still counted.
        if (!ok) {
            if (!error.isEmpty())
                ShowError(error);
            break;
        }
        done += r.Skipped ? 0 : 1;
    }
    ShowMessage(QStringLiteral("Классификация выделенных записей завершена."));
    InitRefreshFil();
    return done;
}

// Returns the full report, or an empty one when there is no folder, no row or no consent.
TExportReport TFilsForm::ExportClick(const QString& given)
{
    const QString folder =
        !given.isEmpty() ? given
                         : Dialogs().ExistingDirectory(QStringLiteral("Выгрузить в виде файлов"),
                                                       DocumentsFolder());
    if (folder.isEmpty() || !FQuery->Active() || FQuery->IsEmpty() ||
        !AskYesNo(QStringLiteral("Выгрузить выделенные данные в директорию <") +
                  QDir::toNativeSeparators(folder) + QStringLiteral("> ?")))
        return {};
    // SelectedKeys gives each file once, so a file with several links is not written again over
    // its own copy.
    const TExportReport report = Guarded([&] { return ExportStoredFiles(SelectedKeys(), folder); });
    QString text = QStringLiteral("Выгрузка выделенных данных в директорию <") +
                   QDir::toNativeSeparators(folder) + QStringLiteral("> завершена.");
    // Files left out are listed one per line, each with its reason from the report.
    if (!report.Skipped.isEmpty())
        text += QStringLiteral("\nНе выгружены:\n") + report.Skipped.join(u'\n');
    ShowMessage(text);
    return report;
}

// Chooses the page by the extension of the current row and loads the content where needed. It runs
// on each move of the current record and after each reload, so whatever is added here is paid for
// at every step through the list.
void TFilsForm::ShowContent()
{
    if (!FQuery->Active() || FQuery->IsEmpty()) {
        ContentStack->setCurrentIndex(0);
        return;
    }
    const double key = FQuery->FieldByName(QStringLiteral("FIL_NO")).AsFloat();
    // Upper case makes .pdf and .PDF the same type for the comparisons below.
    const QString ext = FQuery->FieldByName(QStringLiteral("FIL_EXT")).AsString().toUpper();
    if (ext == QLatin1String(".PDF")) {
        ContentStack->setCurrentIndex(1);
        // The conditions run from cheap to costly: the bytes are read only when the preview is on
        // and another PDF was loaded last. Going from PDF 7 to RTF 8 and back to 7 does not read 7
        // again. The key is remembered only after a successful load, so a failed one is tried
        // again next time.
        if (ShowPdfCB->isChecked() && key != FShownPdf &&
            ShowPdfFromBlob(StoredFileBytes(key), FPdf, FPdfView, PdfPanel)) {
            PdfBar->SetViewer(FPdfView);
            FShownPdf = key;
        }
    } else if (ext == QLatin1String(".RTF")) {
        ContentStack->setCurrentIndex(2);
        // Unlike a PDF, the text is loaded anew at each call. Clearing first keeps the previous
        // row's text from staying under this one.
        RtfView->clear();
        BlobToRichText(StoredFileBytes(key), RtfView->document());
    } else {
        ContentStack->setCurrentIndex(0);
    }
}

// Must run before the window is first asked for by its slot. The factory makes a new form at each
// call, which suits a window that deletes itself on closing.
void RegisterFilsWindow()
{
    RegisterWindowFactory(FilsSlot, [](QWidget* owner) { return new TFilsForm(owner); });
}
