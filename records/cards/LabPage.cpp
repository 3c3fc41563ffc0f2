/*
 * Builds the client card's records page and runs its commands. State collects the filters,
 * NotesListSql turns them into a statement, and InitRefreshNot reopens the one notes query that
 * feeds both notes grids; a change of its current row refreshes the body and the parameter table.
 * The examinations query works one level above: on the examinations tab its current row selects
 * the notes. InsertCardNote, EditCardNote and DeleteCardNote take what they need as arguments, so
 * other lists can use them, and leave reloading to the caller.
 */
#include "records/cards/LabPage.h"

#include "clients/card/PatCard.h"
#include "clients/list/PatientsData.h"
#include "core/db/Database.h"
#include "core/db/Query.h"
#include "core/db/QueryModel.h"
#include "core/db/SharedQueries.h"
#include "core/lib/BaseLib.h"
#include "core/lib/BaseLibEdit.h"
#include "core/lib/LibPickers.h"
#include "core/lib/NoteExport.h"
#include "core/lib/Pickers.h"
#include "core/lib/SheetReader.h"
#include "core/lib/TemplateFields.h"
#include "core/lib/UdiData.h"
#include "core/report/PrintLib.h"
#include "core/rtf/RtfCodec.h"
#include "core/shell/MainState.h"
#include "core/shell/ModuleNames.h"
#include "core/shell/RecordOpeners.h"
#include "core/shell/UserRights.h"
#include "core/ui/Dialogs.h"
#include "core/ui/FlowLayout.h"
#include "core/ui/GridCommands.h"
#include "core/ui/GridColumns.h"
#include "core/ui/Guarded.h"
#include "core/ui/NamedWidgets.h"
#include "core/ui/RichEditor.h"
#include "records/cards/NotesPrint.h"
#include "records/cards/OrvNote.h"

#include <QAction>
#include <QCheckBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QTextEdit>
#include <QVBoxLayout>

#include <exception>

namespace {

QTableView* Grid(QWidget* parent, const char* name)
{
    auto* g = new QTableView(parent);
    g->setObjectName(QString::fromLatin1(name));
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->verticalHeader()->hide();
    g->horizontalHeader()->setStretchLastSection(true);
    return g;
}

void OpenList(TQuery& q, const TSqlText& t, const QString& keyField)
{
    ReopenStatement(q, t.Sql, t.Params, keyField);
}

// Serves as the list of columns that may order the notes: NotesListSql checks the order against
// it, and a title click on a field outside it is ignored. A new sortable column must be added here
// as well as to the statement.
const QStringList& NoteColumns()
{
    static const QStringList columns{QStringLiteral("NOTE_NO"),    QStringLiteral("NOTE_DATE"),
                                     QStringLiteral("NOTE_TITLE"), QStringLiteral("PER_FULL_NAME"),
                                     QStringLiteral("PAS_NAME"),   QStringLiteral("PAS_CODE"),
                                     QStringLiteral("NOTE_CODE")};
    return columns;
}

// The columns of the records grid, and of the examination's records grid, in their order.
const QStringList& CardNoteColumns()
{
    static const QStringList columns{QStringLiteral("NOTE_NO"), QStringLiteral("NOTE_DATE"),
                                     QStringLiteral("NOTE_TITLE"), QStringLiteral("PER_FULL_NAME")};
    return columns;
}

const QStringList& ExamNoteColumns()
{
    static const QStringList columns{QStringLiteral("PAS_NAME"),      QStringLiteral("NOTE_TITLE"),
                                     QStringLiteral("PER_FULL_NAME"), QStringLiteral("NOTE_DATE"),
                                     QStringLiteral("NOTE_NO"),       QStringLiteral("PAS_CODE")};
    return columns;
}

// Names the columns that may order the examinations, for LabListSql and the title clicks alike;
// the order text goes into the SQL as it stands, so it has to be checked against a fixed list.
const QStringList& LabColumns()
{
    static const QStringList columns{QStringLiteral("LAB_NO"), QStringLiteral("LAB_DATE"),
                                     QStringLiteral("LLI_NAME"), QStringLiteral("LAB_NAME"),
                                     QStringLiteral("LAB_LLI_NO")};
    return columns;
}

// A title click orders by the column, and a second click on it turns the order round.
QString ToggledOrder(const QString& order, const QString& field)
{
    // "LAB_DATE" becomes "LAB_DATE DESC", and a third click gives "LAB_DATE" again because the two
    // texts differ. A click on another column starts ascending.
    return order == field ? field + QStringLiteral(" DESC") : field;
}

} // namespace

// --- statements
// ------------------------------------------------------------------------------------

TSqlText NotesListSql(const TNotesListState& s)
{
    // Keys are bound as parameters. The order cannot be bound, so it is the one part taken from
    // the state as text, and it is checked below.
    TSqlText t;
    // The joins are left joins so that a note without a parameter or a specialist stays in the
    // list, with those fields null. EditCardNote relies on that when it reads PAS_TYPE.
    QStringList lines{
        QStringLiteral("select NOTE_NO, NOTE_DATE, NOTE_TITLE, PER_FULL_NAME, PAS_NAME, PAS_CODE, "
                       "NOTE_CODE, NOTE_DOC_NO, NOTE_VIEW, NOTE_TYPE, PAS_NO, PAS_COLOR, PAS_TYPE"),
        QStringLiteral("from NOTES"),
        QStringLiteral("left join PARAMETERS on NOTE_PAS_NO = PAS_NO"),
        QStringLiteral("left join PERSONS on NOTE_DOC_NO = PER_NO"),
        QStringLiteral("where (NOTE_PER_NO = :PerNo)")};
    t.Params.insert(QStringLiteral("PerNo"), s.PerNo);
    // The examination condition stays even when no examination is current and LabNo is 0; dropping
    // it would show all the client's notes under an empty examinations list. The filter on note
    // types is not applied here, whatever OnlyZ says.
    if (s.ExamsPage) {
        lines << QStringLiteral("and (NOTE_LAB_NO = :LabNo)");
        t.Params.insert(QStringLiteral("LabNo"), s.LabNo);
    } else if (s.OnlyZ) {
        lines << QStringLiteral("and (NOTE_TYPE in ('Z', 'F'))");
    }
    if (s.ByDoc) {
        lines << QStringLiteral("and (NOTE_DOC_NO = :DocNo)");
        t.Params.insert(QStringLiteral("DocNo"), s.DocNo);
    }
    // With the course filter on but no course chosen, no condition is added and the notes of all
    // courses are listed.
    if (s.ByOrd && s.OrdNo != 0) {
        lines << QStringLiteral("and (NOTE_ORD_NO = :OrdNo)");
        t.Params.insert(QStringLiteral("OrdNo"), s.OrdNo);
    }
    // Only the page's own columns order the list (the title click names one of them).
    static const QStringList orders{QStringLiteral("NOTE_CODE, NOTE_DATE")};
    QString order = s.Order;
    const QString bare =
        QString(order).remove(QStringLiteral(" DESC")).remove(QStringLiteral(" ASC"));
    // "NOTE_TITLE DESC" is checked as "NOTE_TITLE" and then used with its direction. An order that
    // names something else falls back to the default.
    if (!orders.contains(bare) && !NoteColumns().contains(bare))
        order = orders.first();
    // NOTE_NO settles ties, so notes with equal values keep the same places from one reload to the
    // next.
    lines << QStringLiteral("order by ") + order + QStringLiteral(", NOTE_NO");
    t.Sql = lines.join(u'\n');
    return t;
}

TSqlText LabListSql(double perNo, const QString& order)
{
    TSqlText t;
    // Only the list's own columns order it, either way (the title click names one of them).
    const QString bare = QString(order).remove(QStringLiteral(" DESC"));
    // The name and the direction are both checked: "LAB_NAME DESC DESC" reduces to a known column
    // but equals neither accepted form, so the list falls back to the newest examination first.
    const bool known =
        LabColumns().contains(bare) && (order == bare || order == bare + QStringLiteral(" DESC"));
    t.Sql = QStringLiteral("select LAB_NO, LAB_DATE, LLI_NAME, LAB_NAME, LAB_LLI_NO\n"
                           "from LABORATORY left join LABLISTS on LAB_LLI_NO = LLI_NO\n"
                           "where LAB_PAT_NO = :PerNo\n"
                           "order by ") +
            (known ? order : QStringLiteral("LAB_DATE DESC")) + QStringLiteral(", LAB_NO");
    t.Params.insert(QStringLiteral("PerNo"), perNo);
    return t;
}

// --- the page
// --------------------------------------------------------------------------------------

TPerLabPage::TPerLabPage(double perNo, bool writable, QWidget* parent)
    : QWidget(parent), FPerNo(perNo), FWritable(writable),
      FNot(std::make_unique<TQuery>(&RequireMainDatabase())),
      FLab(std::make_unique<TQuery>(&RequireMainDatabase())),
      FOpa(std::make_unique<TQuery>(&RequireMainDatabase()))
{
    setObjectName(QStringLiteral("PerLabTS"));
    // The words, the order and the first sub-page of the edition.
    const TCardEdition edition = CardEditionAt(this);
    FRecordsCaption = edition.RecordsCaption;
    FExamsCaption = edition.ExamsCaption;

    NotsPC = new QTabWidget(this);
    NotsPC->setObjectName(QStringLiteral("NotsPC"));
    auto* notPage = new QWidget(NotsPC);
    notPage->setObjectName(QStringLiteral("NotsTS1"));
    NotsL = new QLabel(FRecordsCaption, notPage);
    NotsG1 = Grid(notPage, "NotsG1");
    auto* nl = new QVBoxLayout(notPage);
    nl->addWidget(NotsL);
    nl->addWidget(NotsG1, 1);
    NotsPC->addTab(notPage, edition.NotsTS1Caption);
    auto* labPage = new QWidget(NotsPC);
    labPage->setObjectName(QStringLiteral("NotsTS2"));
    FLabPage = labPage;
    LabsL = new QLabel(FExamsCaption, labPage);
    LabsG = Grid(labPage, "LabsG");
    NotsG2 = Grid(labPage, "NotsG2");
    ByDocCB2 = new QCheckBox(QStringLiteral("По специалисту:"), labPage);
    ByDocCB2->setObjectName(QStringLiteral("ByDocCB2"));
    LabInsBtn = NamedButton(labPage, "LabInsBtn", QStringLiteral("Добавить"), {}, "list-add");
    LabUpdBtn = NamedButton(labPage, "LabUpdBtn", QStringLiteral("Изменить"), {}, "document-edit");
    LabDelBtn = NamedButton(labPage, "LabDelBtn", QStringLiteral("Удалить"), {}, "edit-delete");
    PrintLabBtn = NamedButton(labPage, "PrintLabBtn", QStringLiteral("Печать обследования"), {},
                              "document-print");
    // The rows of buttons and filters wrap in a narrow card rather than widen the page past it.
    auto* labBtns = new TFlowLayout;
    for (QWidget* w :
         std::initializer_list<QWidget*>{LabInsBtn, LabUpdBtn, LabDelBtn, PrintLabBtn, ByDocCB2})
        labBtns->addWidget(w);
    auto* ll = new QVBoxLayout(labPage);
    ll->addWidget(LabsL);
    ll->addLayout(labBtns);
    ll->addWidget(LabsG, 1);
    ll->addWidget(NotsG2, 1);
    // Editions differ in which tab stands first, so code that needs to know the current tab
    // compares the widget with FLabPage, not the tab's index.
    if (edition.ExamsFirst)
        NotsPC->insertTab(0, labPage, edition.NotsTS2Caption);
    else
        NotsPC->addTab(labPage, edition.NotsTS2Caption);
    if (edition.ExamsActive)
        NotsPC->setCurrentWidget(labPage);

    // The one records list in two grids, each with its own columns.
    FNotModel = new TQueryModel(FNot.get(), this);
    TitleColumns(FNotModel, {{"NOTE_NO", "ID"},
                             {"NOTE_DATE", "Дата"},
                             {"NOTE_TITLE", "Титул записи"},
                             {"PER_FULL_NAME", "Специалист"}});
    FNotModel->AttachView(NotsG1);
    FNot2Model = new TQueryModel(FNot.get(), this);
    TitleColumns(FNot2Model, {{"PAS_NAME", "Параметр"},
                              {"NOTE_TITLE", "Значение"},
                              {"PER_FULL_NAME", "Специалист"},
                              {"NOTE_DATE", "Дата"},
                              {"NOTE_NO", "ID"},
                              {"PAS_CODE", "Код"}});
    FNot2Model->AttachView(NotsG2);
    FLabModel = new TQueryModel(FLab.get(), this);
    FLabModel->SetColumnTitle(QStringLiteral("LAB_NO"), QStringLiteral("ID"));
    FLabModel->SetColumnTitle(QStringLiteral("LAB_DATE"), QStringLiteral("Дата"));
    FLabModel->SetColumnTitle(QStringLiteral("LLI_NAME"), QStringLiteral("Дело"));
    FLabModel->SetColumnTitle(QStringLiteral("LAB_NAME"), QStringLiteral("Наименование"));
    FLabModel->SetColumnTitle(QStringLiteral("LAB_LLI_NO"), QStringLiteral("ID КО"));
    FLabModel->AttachView(LabsG);
    // A record's title and an examination's case take what the columns before them leave.
    for (QTableView* g : {NotsG1, NotsG2, LabsG})
        g->horizontalHeader()->setStretchLastSection(false);
    KeepColumnFitted(NotsG1, QStringLiteral("NOTE_TITLE"), 3);
    KeepColumnFitted(NotsG2, QStringLiteral("NOTE_TITLE"), 4);
    KeepColumnFitted(LabsG, QStringLiteral("LLI_NAME"), 2);

    ByDocCB = new QCheckBox(QStringLiteral("По специалисту:"), this);
    ByDocCB->setObjectName(QStringLiteral("ByDocCB"));
    NotDocE = new QLineEdit(this);
    NotDocE->setObjectName(QStringLiteral("NotDocE"));
    NotDocE->setReadOnly(true);
    NotDocSelBtn = NamedButton(this, "NotDocSelBtn", QStringLiteral("..."),
                               QStringLiteral("Выбор специалиста"));
    ByDocListBtn =
        NamedButton(this, "ByDocListBtn", QString(),
                    QStringLiteral("Отфильтровать по специалисту из списка"), "edit-find-user");
    ByOrdCB1 = new QCheckBox(
        edition.ByCourseCaption.isEmpty() ? QStringLiteral("По счету") : edition.ByCourseCaption,
        this);
    ByOrdCB1->setObjectName(QStringLiteral("ByOrdCB1"));
    TxtBtn = NamedButton(this, "TxtBtn", QStringLiteral("Текст"), {}, "document-new");
    TabBtn = NamedButton(this, "TabBtn", QStringLiteral("Таблица"), {}, "x-office-spreadsheet");
    TxbBtn = NamedButton(this, "TxbBtn", QStringLiteral("Текст + Таб"), {}, "document-new");
    NotUpdBtn = NamedButton(this, "NotUpdBtn", QStringLiteral("Изменить"), {}, "document-edit");
    NotDelBtn = NamedButton(this, "NotDelBtn", QStringLiteral("Удалить"), {}, "edit-delete");
    RefreshBtn = NamedButton(this, "RefreshBtn", QString(), QStringLiteral("Обновить список"),
                             "view-refresh");
    PrintNotesBtn = NamedButton(this, "PrintNotesBtn", QStringLiteral("Печать списка..."), {},
                                "document-print");
    auto* notBtns = new TFlowLayout;
    for (QWidget* w : std::initializer_list<QWidget*>{TxtBtn, TabBtn, TxbBtn, NotUpdBtn, NotDelBtn,
                                                      RefreshBtn, PrintNotesBtn})
        notBtns->addWidget(w);
    auto* filters = new TFlowLayout;
    for (QWidget* w :
         std::initializer_list<QWidget*>{ByDocCB, NotDocE, NotDocSelBtn, ByDocListBtn, ByOrdCB1})
        filters->addWidget(w);

    DocCB = new QCheckBox(QStringLiteral("Документ"), this);
    DocCB->setObjectName(QStringLiteral("DocCB"));
    TableCB = new QCheckBox(QStringLiteral("Таблица"), this);
    TableCB->setObjectName(QStringLiteral("TableCB"));
    BodyView = new QTextEdit(this);
    BodyView->setObjectName(QStringLiteral("BodyView"));
    BodyView->setReadOnly(true);
    OpaL = new QLabel(QStringLiteral("Параметрическая форма"), this);
    OpaG = Grid(this, "OpaG");
    FOpaModel = new TQueryModel(FOpa.get(), this);
    FOpaModel->SetColumnTitle(QStringLiteral("PIL_ROW"), QStringLiteral("N"));
    FOpaModel->SetColumnTitle(QStringLiteral("PAS_NAME"), QStringLiteral("Параметр"));
    FOpaModel->SetColumnTitle(QStringLiteral("OPA_PAS_TEXT"), QStringLiteral("Знач"));
    FOpaModel->SetColumnTitle(QStringLiteral("PAS_VALMIN"), QStringLiteral("Min"));
    FOpaModel->SetColumnTitle(QStringLiteral("PAS_VALMAX"), QStringLiteral("Max"));
    FOpaModel->SetColumnTitle(QStringLiteral("UNIT_DENOTE"), QStringLiteral("Ед."));
    FOpaModel->SetColumnTitle(QStringLiteral("PAS_NO"), QStringLiteral("ID"));
    FOpaModel->SetColumnTitle(QStringLiteral("PAS_TYPE"), QStringLiteral("Тип"));
    FOpaProxy = AttachValueGrid(OpaG, FOpaModel);
    // The parameter's name fills what the columns leave (hidden ones lie between them); a
    // stretched last column would take its room.
    OpaG->horizontalHeader()->setStretchLastSection(false);
    KeepColumnFitted(OpaG, QStringLiteral("PAS_NAME"), -1, FitAtLeastContent);
    OpaInsBtn = NamedButton(this, "OpaInsBtn", QStringLiteral("Добавить..."), {}, "list-add");
    OpaUpdBtn = NamedButton(this, "OpaUpdBtn", QStringLiteral("Изменить..."), {}, "document-edit");
    OpaDelBtn = NamedButton(this, "OpaDelBtn", QStringLiteral("Удалить..."), {}, "list-remove");
    PliSelBtn = NamedButton(this, "PliSelBtn", QStringLiteral("Заполнить по шаблону..."));
    ImpExcelBtn = NamedButton(this, "ImpExcelBtn", QStringLiteral("Импорт..."),
                              QStringLiteral("Импортировать значения из Excel"));
    PreviewBtn =
        NamedButton(this, "PreviewBtn", QStringLiteral("Просмотр..."),
                    QStringLiteral("Предварительный просмотр..."), "document-print-preview");
    PrintBtn = NamedButton(this, "PrintBtn", QStringLiteral("Печать..."), {}, "document-print");
    auto* opaBtns = new TFlowLayout;
    for (QWidget* w :
         std::initializer_list<QWidget*>{DocCB, TableCB, OpaInsBtn, OpaUpdBtn, OpaDelBtn, PliSelBtn,
                                         ImpExcelBtn, PreviewBtn, PrintBtn})
        opaBtns->addWidget(w);
    auto* right = new QWidget(this);
    auto* rl = new QVBoxLayout(right);
    rl->setContentsMargins(0, 0, 0, 0);
    rl->addLayout(opaBtns);
    rl->addWidget(BodyView, 1);
    rl->addWidget(OpaL);
    rl->addWidget(OpaG, 1);

    auto* left = new QWidget(this);
    auto* lv = new QVBoxLayout(left);
    lv->setContentsMargins(0, 0, 0, 0);
    lv->addLayout(notBtns);
    lv->addLayout(filters);
    lv->addWidget(NotsPC, 1);
    auto* split = new QSplitter(Qt::Horizontal, this);
    split->addWidget(left);
    split->addWidget(right);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(split, 1);

    // The buttons for changing a note, an examination or a value are not disabled here.
    // LabUpdClick and OpaUpdClick test the right to write themselves, while NotUpdClick opens the
    // note without that test.
    for (QPushButton* b : {TxtBtn, TabBtn, TxbBtn, NotDelBtn, LabInsBtn, LabDelBtn, OpaInsBtn,
                           OpaDelBtn, PliSelBtn})
        b->setEnabled(CanWrite());
    // The import waits for a table filled from a template form.
    ImpExcelBtn->setEnabled(false);
    // Has to follow the creation of the buttons, since the menu items are made from them, and come
    // before the first refresh, since State reads OnlyZItem, which is created there.
    BuildMenus();

    // The three buttons differ just in the kind they pass; InsertCardNote remembers it for the
    // menu's add command.
    connect(TxtBtn, &QPushButton::clicked, this, [this] { NotInsClick(QStringLiteral("Txt")); });
    connect(TabBtn, &QPushButton::clicked, this, [this] { NotInsClick(QStringLiteral("Tab")); });
    connect(TxbBtn, &QPushButton::clicked, this, [this] { NotInsClick(QStringLiteral("Txb")); });
    connect(NotUpdBtn, &QPushButton::clicked, this, [this] { NotUpdClick(); });
    connect(NotsG1, &QTableView::doubleClicked, this, [this] { NotUpdClick(); });
    connect(NotsG2, &QTableView::doubleClicked, this, [this] { NotUpdClick(); });
    connect(NotDelBtn, &QPushButton::clicked, this, [this] { NotDelClick(); });
    connect(RefreshBtn, &QPushButton::clicked, this, &TPerLabPage::InitRefreshNot);
    connect(PrintNotesBtn, &QPushButton::clicked, this, [this] { PrintNotesClick(); });
    connect(LabInsBtn, &QPushButton::clicked, this, [this] { LabInsClick(); });
    connect(LabUpdBtn, &QPushButton::clicked, this, [this] { LabUpdClick(); });
    connect(LabsG, &QTableView::doubleClicked, this, [this] { LabUpdClick(); });
    connect(LabDelBtn, &QPushButton::clicked, this, [this] { LabDelClick(); });
    connect(PrintLabBtn, &QPushButton::clicked, this, [this] {
        if (CurrentLab() != 0)
            OpenRecordWindow(RecordForm::LabQR, CurrentLab());
    });
    connect(OpaInsBtn, &QPushButton::clicked, this, [this] { OpaInsClick(); });
    connect(OpaUpdBtn, &QPushButton::clicked, this, [this] { OpaUpdClick(); });
    // A single click opens the value here, while the notes and examinations grids wait for a
    // double click.
    connect(OpaG, &QTableView::clicked, this, [this] { OpaUpdClick(); });
    connect(OpaDelBtn, &QPushButton::clicked, this, [this] { OpaDelClick(); });
    connect(PliSelBtn, &QPushButton::clicked, this, [this] { PliSelClick(); });
    connect(PreviewBtn, &QPushButton::clicked, this, [this] {
        if (CurrentNote() != 0)
            PreviewRichView(BodyView->document());
    });
    connect(PrintBtn, &QPushButton::clicked, this, [this] {
        if (CurrentNote() != 0)
            PrintRichView(BodyView->document(),
                          FNot->FieldByName(QStringLiteral("NOTE_TITLE")).AsString());
    });
    connect(ImpExcelBtn, &QPushButton::clicked, this, [this] { ImpExcelClick(); });
    // The signal is `clicked`, which setChecked does not emit. FilterBySpecialist can therefore
    // tick both boxes and reload the list once instead of three times.
    for (QCheckBox* b : {ByDocCB, ByDocCB2, ByOrdCB1})
        connect(b, &QCheckBox::clicked, this, &TPerLabPage::InitRefreshNot);
    connect(NotDocSelBtn, &QPushButton::clicked, this, [this] {
        TPickResult r;
        if (RunPicker(TPickerKind::Doc, {}, r))
            FilterBySpecialist(r.Key, r.Name);
    });
    connect(ByDocListBtn, &QPushButton::clicked, this, [this] { ByDocFromListClick(); });
    connect(LabsG->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
        // The header reports the logical index, which stays the same when a column is moved on the
        // screen, so it can be used as the field's index.
        const QString field = FLab->FieldName(section).toUpper();
        if (!LabColumns().contains(field))
            return;
        FLabOrder = ToggledOrder(FLabOrder, field);
        InitRefreshLab();
    });
    // Connected this late on purpose: adding and choosing tabs above also changes the current tab,
    // and a refresh at that moment would read filter boxes and a menu item that did not exist yet.
    connect(NotsPC, &QTabWidget::currentChanged, this, &TPerLabPage::InitRefreshNot);
    // Another examination changes the notes only on the examinations tab, because NotesListSql
    // uses LabNo there alone; on the other tab the reload would fetch the same list.
    connect(FLab.get(), &TQuery::CurrentChanged, this, [this] {
        if (NotsPC->currentWidget() == FLabPage)
            InitRefreshNot();
    });
    connect(FNot.get(), &TQuery::CurrentChanged, this, [this] {
        ShowBody();
        InitRefreshOpa();
    });
    connect(DocCB, &QCheckBox::clicked, this, &TPerLabPage::ViewChanged);
    connect(TableCB, &QCheckBox::clicked, this, &TPerLabPage::ViewChanged);
    // Both grids show the same query and share FOrder, so a title click in one also reorders the
    // other.
    for (QTableView* g : {NotsG1, NotsG2})
        connect(g->horizontalHeader(), &QHeaderView::sectionClicked, this, [this, g](int section) {
            const QString field = FNot->FieldName(section).toUpper();
            if (!NoteColumns().contains(field))
                return;
            FOrder = ToggledOrder(FOrder, field);
            InitRefreshNot();
            (void)g;
        });
}

TPerLabPage::~TPerLabPage() = default;

void TPerLabPage::BuildMenus()
{
    // The records lists: "&Добавить..." makes a record of the view last chosen.
    for (QTableView* g : {NotsG1, NotsG2, LabsG, OpaG})
        g->setContextMenuPolicy(Qt::ActionsContextMenu);
    QAction* add = AddGridAction(NotsG1, "NotInsItem", QStringLiteral("&Добавить..."), {},
                                 [this] { NotInsClick({}); });
    add->setEnabled(CanWrite());
    AddButtonItem(NotsG1, "NotUpdItem", QStringLiteral("&Изменить"), NotUpdBtn);
    AddButtonItem(NotsG1, "NotDelItem", QStringLiteral("&Удалить"), NotDelBtn);
    AddGridSeparator(NotsG1);
    // Taken before "Только Z-записи" is added, so the copy for the examinations grid holds the
    // three commands and the separator but not that item. An item placed above this line appears
    // in both menus.
    const QList<QAction*> shared = NotsG1->actions();
    OnlyZItem = AddGridAction(NotsG1, "OnlyZItem", QStringLiteral("Только Z-записи"), {},
                              [this] { InitRefreshNot(); });
    OnlyZItem->setCheckable(true);
    // Checked from the start, so the first list on the records tab holds just the types Z and F.
    OnlyZItem->setChecked(true);
    const QList<QAction*> more{
        AddButtonItem(NotsG1, "ByDocListItem",
                      QStringLiteral("Отфильтровать по специалисту из списка"), ByDocListBtn),
        AddButtonItem(NotsG1, "RefreshNotItem", QStringLiteral("Обновить список"), RefreshBtn),
        AddButtonItem(NotsG1, "PrintNotesItem", QStringLiteral("Печать списка заметок"),
                      PrintNotesBtn),
        AddButtonItem(NotsG1, "PreviewItem", QStringLiteral("Предварительный просмотр..."),
                      PreviewBtn),
        AddButtonItem(NotsG1, "PrintNoteItem", QStringLiteral("Печать..."), PrintBtn)};
    // The examination's records: the same commands; "Только Z-записи" does not concern them.
    NotsG2->addActions(shared);
    NotsG2->addActions(more);

    AddButtonItem(LabsG, "LabInsItem", QStringLiteral("&Добавить"), LabInsBtn);
    AddButtonItem(LabsG, "LabUpdItem", QStringLiteral("&Изменить"), LabUpdBtn);
    AddButtonItem(LabsG, "LabDelItem", QStringLiteral("&Удалить"), LabDelBtn);
    AddGridSeparator(LabsG);
    AddButtonItem(LabsG, "PrintLabItem", QStringLiteral("Печать обследования"), PrintLabBtn);

    AddButtonItem(OpaG, "OpaInsItem", QStringLiteral("Добавить..."), OpaInsBtn);
    AddButtonItem(OpaG, "OpaUpdItem", QStringLiteral("Изменить..."), OpaUpdBtn);
    AddButtonItem(OpaG, "OpaDelItem", QStringLiteral("Удалить..."), OpaDelBtn);
    AddGridSeparator(OpaG);
    AddButtonItem(OpaG, "PliSelItem", QStringLiteral("Заполнить по шаблону..."), PliSelBtn);
    AddButtonItem(OpaG, "ImpExcelItem", QStringLiteral("Импортировать значения из Excel"),
                  ImpExcelBtn);
}

void TPerLabPage::showEvent(QShowEvent* event)
{
    // The page loads its lists when it is first shown, not when it is built, so a card whose
    // records are not looked at runs none of these statements. Examinations come first, because on
    // their tab the notes are chosen by the current examination.
    QWidget::showEvent(event);
    if (!FNot->Active()) {
        InitRefreshLab();
        InitRefreshNot();
    } else if (ByOrdCB1->isChecked() && (CurrentCourse ? CurrentCourse() : 0) != FListedCourse) {
        // Another course was chosen on the courses page while this page was away.
        InitRefreshNot();
    }
}

void TPerLabPage::FilterBySpecialist(double docNo, const QString& name)
{
    // Stored before the reload below, which reads it through State.
    FDocNo = docNo;
    NotDocE->setText(name);
    // A box already ticked rebuilds the list; otherwise both are ticked.
    if (ByDocCB->isChecked() || ByDocCB2->isChecked()) {
        InitRefreshNot();
        return;
    }
    // setChecked sends no `clicked` signal, so the reload has to be called by hand.
    ByDocCB->setChecked(true);
    ByDocCB2->setChecked(true);
    InitRefreshNot();
}

// Takes the specialist of the current note as the filter. With no current note it returns false
// and leaves the filter as it was.
bool TPerLabPage::ByDocFromListClick()
{
    if (CurrentNote() == 0)
        return false;
    FilterBySpecialist(FNot->FieldByName(QStringLiteral("NOTE_DOC_NO")).AsFloat(),
                       FNot->FieldByName(QStringLiteral("PER_FULL_NAME")).AsString());
    return true;
}

// Before the first opening there is nothing to rebuild: showEvent loads the list then, with the
// course chosen by that time.
void TPerLabPage::CourseChanged()
{
    if (ByOrdCB1->isChecked() && FNot->Active())
        InitRefreshNot();
}

// The user's right is asked for at each call, so a command follows a right changed while the card
// is open, although the buttons keep the state set when the page was built.
bool TPerLabPage::CanWrite() const
{
    return FWritable && !HasUserFunction(ClientsReadOnlyRight);
}

// Gathers the filters afresh from the widgets for each reload, so no second copy of them has to be
// kept in step.
TNotesListState TPerLabPage::State() const
{
    TNotesListState s;
    s.PerNo = FPerNo;
    s.ExamsPage = NotsPC->currentWidget() == FLabPage;
    s.LabNo = FLab->Active() && !FLab->IsEmpty()
                  ? FLab->FieldByName(QStringLiteral("LAB_NO")).AsFloat()
                  : 0;
    s.OnlyZ = OnlyZItem->isChecked();
    // Either box turns the filter on, whichever tab is in front.
    s.ByDoc = ByDocCB->isChecked() || ByDocCB2->isChecked();
    s.DocNo = FDocNo;
    s.ByOrd = ByOrdCB1->isChecked();
    // The function is assigned after the page is built and may be empty, which counts as no course
    // chosen.
    s.OrdNo = CurrentCourse ? CurrentCourse() : 0;
    s.Order = FOrder;
    return s;
}

void TPerLabPage::InitRefreshLab()
{
    Guarded([this] {
        OpenList(*FLab, LabListSql(FPerNo, FLabOrder), QStringLiteral("LAB_NO"));
        LabsL->setText(FExamsCaption + QStringLiteral(" - ") + QString::number(FLab->RecordCount()));
        return true;
    });
}

void TPerLabPage::InitRefreshNot()
{
    Guarded([this] {
        // Read once, so that the course remembered in the next line is the one the statement was
        // built with.
        const TNotesListState state = State();
        // showEvent compares this with the course chosen now and reloads if they differ. It must
        // be set at each reload, or the page would go on showing the old course or reload each
        // time it is shown.
        FListedCourse = state.ByOrd ? state.OrdNo : 0;
        OpenList(*FNot, NotesListSql(state), QStringLiteral("NOTE_NO"));
        NotsL->setText(FRecordsCaption + QStringLiteral(" - ") +
                       QString::number(FNot->RecordCount()));
        // Done after each opening because the statement returns more fields than either grid
        // shows, and the two grids want them in different orders.
        ArrangeGridColumns(NotsG1, *FNot, CardNoteColumns(), 0);
        ArrangeGridColumns(NotsG2, *FNot, ExamNoteColumns(), 0);
        return true;
    });
    // The body and the parameter table belong to the current note, so they are brought in line
    // after the list is reopened, also when it has become empty.
    ShowBody();
    InitRefreshOpa();
}

// Zero stands for "no current note": the query is closed or has no rows. The commands test for it
// before they read fields of the list; CurrentLab follows the same rule.
double TPerLabPage::CurrentNote()
{
    return FNot->Active() && !FNot->IsEmpty()
               ? FNot->FieldByName(QStringLiteral("NOTE_NO")).AsFloat()
               : 0;
}

double TPerLabPage::CurrentLab()
{
    return FLab->Active() && !FLab->IsEmpty()
               ? FLab->FieldByName(QStringLiteral("LAB_NO")).AsFloat()
               : 0;
}

void TPerLabPage::ShowBody()
{
    // Cleared before the tests below, so a note without a body, or the lack of a note, does not
    // leave the previous text on the screen.
    BodyView->clear();
    const double key = CurrentNote();
    if (key == 0)
        return;
    // The present ticks go into ViewBoxes as starting values, and what comes out, with NOTE_VIEW
    // taken into account, goes back to the boxes.
    bool text = DocCB->isChecked(), table = TableCB->isChecked();
    ViewBoxes(FNot->FieldByName(QStringLiteral("NOTE_VIEW")).AsInteger(), text, table);
    DocCB->setChecked(text);
    TableCB->setChecked(table);
    // setChecked does not emit `clicked`, to which ViewChanged is connected, so the panes are
    // switched by a direct call.
    ViewChanged();
    Guarded([&] {
        // The list's statement leaves out NOTE_TEXT; the body is read here for the current note
        // alone, so reloading a long list does not fetch the bodies of its notes.
        TQuery q(FNot->Database());
        q.SetSql(QStringLiteral("select NOTE_TEXT, NOTE_EXT from NOTES where NOTE_NO = :NOTE_NO"));
        q.SetParam(QStringLiteral("NOTE_NO"), key);
        q.Open();
        // The note may have been deleted since the list was read; the view then stays empty.
        if (q.IsEmpty())
            return true;
        const QByteArray blob = q.FieldByName(QStringLiteral("NOTE_TEXT")).AsBytes();
        // A PDF body is never shown as rich text.
        if (q.FieldByName(QStringLiteral("NOTE_EXT")).AsString().toUpper() == QLatin1String(".PDF"))
            BodyView->setPlainText(QStringLiteral("Содержание записи - документ PDF."));
        else if (!blob.isEmpty())
            BlobToRichText(blob, BodyView->document());
        return true;
    });
}

void TPerLabPage::ViewChanged()
{
    const bool text = DocCB->isChecked(), table = TableCB->isChecked();
    // With both boxes cleared the panes stay as they were, instead of leaving the right side with
    // nothing to show.
    if (!text && !table)
        return;
    BodyView->setVisible(text);
    OpaL->setVisible(table);
    OpaG->setVisible(table);
}

void TPerLabPage::InitRefreshOpa()
{
    Guarded([this] {
        OpenList(*FOpa, OpaListSql(CurrentNote(), QStringLiteral("PIL_ROW, PAS_CODE")),
                 QStringLiteral("OPA_NO"));
        // Fields hidden by name, so the statement may change their order without a change here. A
        // field added to the statement is visible until it is named in this array.
        static const char* const hidden[] = {
            "OPA_NO",      "OPA_CODE",  "OPA_EPA_NO", "OPA_PAS_OD", "OPA_PAS_OS",
            "OPA_VALDATE", "PAS_COLOR", "PIL_NO",     "PIL_C1",     "PIL_C2",
            "PIL_CX",      "EPA_ROW",   "EPA_COL",    "PAS_CODE"};
        for (int i = 0; i < FOpa->FieldCount(); ++i) {
            bool hide = false;
            for (const char* h : hidden)
                hide =
                    hide || FOpa->FieldName(i).compare(QLatin1String(h), Qt::CaseInsensitive) == 0;
            // Set for shown and hidden columns alike, so a column hidden earlier comes back if its
            // position now holds another field.
            OpaG->setColumnHidden(i, hide);
        }
        SizeColumnsToContent(OpaG, FOpa->FindFieldIndex(QStringLiteral("PAS_NAME")), 150);
        OpaL->setText(QStringLiteral("Параметрическая форма - ") +
                      QString::number(FOpa->RecordCount()));
        return true;
    });
}

// Reads the date from the current row of the notes list, so callers first make sure that a note,
// or one of its values, is current.
bool TPerLabPage::BackdatedNote()
{
    return BackdatedLocked(FNot->FieldByName(QStringLiteral("NOTE_DATE")).AsDateTime());
}

namespace {
// One variable for the whole program: the kind chosen on one client's card is the one repeated on
// the next, and in the list of notes under the courses too.
QString LastNoteKind = QStringLiteral("Txt"); // the kind "&Добавить..." repeats
} // namespace

// Opens the editor for a new note, with 0 as the key. The right to write is not tested here, so a
// caller must do that first, as NotInsClick does on both pages. An `ordNo` or `labNo` of 0 means a
// note outside any course or examination.
bool InsertCardNote(QWidget* inside, double perNo, double ordNo, double labNo, const QString& kind)
{
    if (!EnsureClientStored(inside) || !UdiDM())
        return false;
    if (!kind.isEmpty())
        LastNoteKind = kind;
    TUdiDM* dm = UdiDM();
    // The New fields carry the note's links to the window opened below. They are cleared before
    // being filled, so that nothing left from another command gets into this note; clearing after
    // the assignments would lose them.
    dm->ClearHandOver();
    dm->NewLabNo = labNo;
    dm->NewPerNo = perNo;
    dm->NewDocNo = MainState().UserPerNo;
    dm->NewOrdNo = ordNo;
    dm->NewNoteKind = LastNoteKind;
    // The opener sends a stored entry to the exchange addressees.
    return Guarded([] { return OpenRecordWindow(RecordForm::OrvNote, 0); });
}

// Opens the editor that suits the list's current note. The list must supply NOTE_NO and PAS_TYPE,
// as the statement of NotesListSql does.
bool EditCardNote(TQuery& list)
{
    if (!list.Active() || list.IsEmpty())
        return false;
    const double key = list.FieldByName(QStringLiteral("NOTE_NO")).AsFloat();
    const QVariant type = list.FieldByName(QStringLiteral("PAS_TYPE")).Value();
    // PAS_TYPE chooses the window: null (a note without a parameter), 0 and 2 open TOrvNoteForm,
    // while another value, such as 1 or 3, opens TNpaForm.
    const bool valueRecord = !type.isNull() && type.toInt() != 0 && type.toInt() != 2;
    const bool stored = Guarded([&] {
        return OpenRecordWindow(
            valueRecord ? QStringLiteral("TNpaForm") : QStringLiteral("TOrvNoteForm"), key);
    });
    // The export follows a stored change alone; a cancelled window sends nothing.
    if (stored)
        ExportNoteToBases(key);
    return stored;
}

// Deletes the list's current note after the date check and the question. Like InsertCardNote it
// leaves the test of the right to write to the caller, and the list still holds the deleted row
// until the caller reloads it.
bool DeleteCardNote(TQuery& list)
{
    if (!list.Active() || list.IsEmpty())
        return false;
    // Checked before the question, so the user is not asked to confirm a deletion that would then
    // be refused.
    if (BackdatedLocked(list.FieldByName(QStringLiteral("NOTE_DATE")).AsDateTime())) {
        ShowWarning(QStringLiteral("Запрет редактировать данные задним числом."));
        return false;
    }
    if (!AskYesNo(QStringLiteral("Удалить запись?")))
        return false;
    const double key = list.FieldByName(QStringLiteral("NOTE_NO")).AsFloat();
    return Guarded([&] {
        DeleteNote(key);
        return true;
    });
}

bool TPerLabPage::NotInsClick(const QString& kind)
{
    if (!CanWrite())
        return false;
    double labNo = 0;
    // Asked only on the examinations tab with an examination current. "No" does not cancel the
    // command: the note is still made, with labNo 0 and so outside the examination.
    if (NotsPC->currentWidget() == FLabPage && CurrentLab() != 0 &&
        AskYesNo(QStringLiteral("Включить новую запись в группу (комплексное обследование) <") +
                 QString::number(qint64(CurrentLab())) + QStringLiteral(">?")))
        labNo = CurrentLab();
    // The new note gets the chosen course only while the course filter is on; otherwise it is
    // stored with none, even if a course is selected on the courses page.
    const bool stored = InsertCardNote(
        this, FPerNo, ByOrdCB1->isChecked() && CurrentCourse ? CurrentCourse() : 0, labNo, kind);
    InitRefreshNot();
    if (stored)
        FNot->Last();
    return stored;
}

bool TPerLabPage::NotUpdClick()
{
    if (CurrentNote() == 0)
        return false;
    // The list is reloaded whatever the result, so changes made elsewhere in the meantime appear
    // too.
    const bool stored = EditCardNote(*FNot);
    InitRefreshNot();
    return stored;
}

bool TPerLabPage::NotDelClick()
{
    if (CurrentNote() == 0 || !CanWrite())
        return false;
    const bool done = DeleteCardNote(*FNot);
    InitRefreshNot();
    return done;
}

// A new card has to be stored first, because the examination refers to the client by its key.
bool TPerLabPage::LabInsClick()
{
    if (!CanWrite() || !EnsureClientStored(this) || !UdiDM())
        return false;
    UdiDM()->ClearHandOver();
    UdiDM()->NewPerNo = FPerNo;
    const bool stored = Guarded([] { return OpenRecordWindow(RecordForm::Lab, 0); });
    InitRefreshLab();
    return stored;
}

bool TPerLabPage::LabUpdClick()
{
    // The key is read before the window opens. Unlike a note, an examination is not opened at all
    // without the right to write, so a double click then does nothing.
    const double key = CurrentLab();
    if (key == 0 || !CanWrite())
        return false;
    const bool stored = Guarded([&] { return OpenRecordWindow(RecordForm::Lab, key); });
    InitRefreshLab();
    return stored;
}

bool TPerLabPage::LabDelClick()
{
    const double key = CurrentLab();
    if (key == 0 || !CanWrite())
        return false;
    if (!AskYesNo(QStringLiteral("При удалении комплексного обследования будут также ПОЛНОСТЬЮ "
                                 "УДАЛЕНЫ ВСЕ СВЯЗАННЫЕ С НИМ ЗАПИСИ В КАРТАХ. Удалить "
                                 "обследование ?")))
        return false;
    const bool done = Guarded([&] {
        DeleteExamination(key);
        return true;
    });
    // Both lists are reloaded because the examination's notes are deleted with it. The reload
    // through the examinations query works on its own tab only, and the records tab may be showing
    // some of those notes.
    InitRefreshLab();
    InitRefreshNot();
    return done;
}

bool TPerLabPage::OpaInsClick()
{
    const double noteNo = CurrentNote();
    if (noteNo == 0 || !CanWrite() || !UdiDM())
        return false;
    // The date that counts is that of the note, not of the value: values cannot be added to a note
    // closed by its date.
    if (BackdatedNote()) {
        ShowWarning(QStringLiteral("Запрет редактировать данные задним числом."));
        return false;
    }
    const TLibPickResult r = LibPickers().Pick({TLibPicker::Pas});
    if (!r.Ok)
        return false;
    // The picked parameter and the note reach the value's window through these fields, since the
    // opener itself takes just a key, which is 0 for a new value.
    UdiDM()->NewPasNo = r.Number(QStringLiteral("PAS_NO"));
    UdiDM()->NewOpaNoteNo = noteNo;
    const bool stored = Guarded([] { return OpenRecordWindow(RecordForm::Opa, 0); });
    InitRefreshOpa();
    return stored;
}

bool TPerLabPage::OpaUpdClick()
{
    if (!FOpa->Active() || FOpa->IsEmpty() || !CanWrite())
        return false;
    // The values of a back-dated record are as closed to a change under right 100084 as to an
    // addition, a delete, a fill or an import (the record's own editor is read-only then).
    if (BackdatedNote()) {
        ShowWarning(QStringLiteral("Запрет редактировать данные задним числом."));
        return false;
    }
    const double key = FOpa->FieldByName(QStringLiteral("OPA_NO")).AsFloat();
    const bool stored = Guarded([&] { return OpenRecordWindow(RecordForm::Opa, key); });
    InitRefreshOpa();
    return stored;
}

bool TPerLabPage::OpaDelClick()
{
    if (!FOpa->Active() || FOpa->IsEmpty() || !CanWrite())
        return false;
    if (BackdatedNote()) {
        ShowWarning(QStringLiteral("Запрет редактировать данные задним числом."));
        return false;
    }
    if (!AskYesNo(QStringLiteral("Удалить параметр?")))
        return false;
    // Read before the delete, while the row is still current; the table is reloaded only after the
    // statement has run.
    const double key = FOpa->FieldByName(QStringLiteral("OPA_NO")).AsFloat();
    const bool done = Guarded([&] {
        ExecSqlText(QStringLiteral("delete from ORDPAS where OPA_NO = :No"),
                    {{QStringLiteral("No"), key}});
        return true;
    });
    InitRefreshOpa();
    return done;
}

bool TPerLabPage::PliSelClick()
{
    const double noteNo = CurrentNote();
    if (noteNo == 0 || !CanWrite())
        return false;
    if (BackdatedNote()) {
        ShowWarning(QStringLiteral("Запрет редактировать данные задним числом."));
        return false;
    }
    const TLibPickResult r = LibPickers().Pick({TLibPicker::Pli});
    if (!r.Ok)
        return false;
    // Kept from before the filling, because the closing message needs it as well and the table
    // will have rows by then in either case.
    const bool hadRows = FOpa->Active() && !FOpa->IsEmpty();
    const QString replaced = hadRows ? QStringLiteral("Содержание таблицы будет ПОЛНОСТЬЮ "
                                                      "ОЧИЩЕНО И ЗАМЕНЕНО на новое. ")
                                     : QString();
    if (!AskYesNo(replaced + QStringLiteral("Добавить в таблицу поля по образцу выбранной "
                                            "шаблонной формы ?")))
        return false;
    // The values are filled for the note's own specialist, who need not be the current user, and
    // with the server's date, so a wrong clock on the workstation has no effect.
    const bool done = FillOrdPasFromTemplate(
        false, r.Number(QStringLiteral("PLI_NO")), noteNo, FPerNo,
        FNot->FieldByName(QStringLiteral("NOTE_DOC_NO")).AsFloat(), ServerNow().date());
    InitRefreshOpa();
    // The page opens the import here and nowhere else, after a successful filling, and does not
    // close it again when another note becomes current.
    if (done)
        ImpExcelBtn->setEnabled(true);
    if (done)
        ShowMessage((hadRows ? QStringLiteral("Содержание таблицы было полностью заменено на "
                                              "новое. ")
                             : QString()) +
                    QStringLiteral("В таблицу добавлены поля по образцу выбранной шаблонной "
                                   "формы Karvelin."));
    return done;
}

bool TPerLabPage::ImpExcelClick(const QString& given)
{
    const double noteNo = CurrentNote();
    // A direct call is held to the button's state too, so the import cannot run before a template
    // has filled the table. A note closed by its date is refused here without the warning that the
    // other commands show.
    if (noteNo == 0 || !ImpExcelBtn->isEnabled() || !CanWrite() || BackdatedNote())
        return false;
    // A name passed in skips the file dialog but not the question that follows.
    const QString fileName =
        !given.isEmpty()
            ? given
            : Dialogs().OpenFileName(QStringLiteral("Импорт из MS Excel"), ImportFolder(),
                                     QStringLiteral("Книги Excel (*.xlsx *.xls);;Все "
                                                    "файлы (*)"));
    if (fileName.isEmpty() ||
        !AskYesNo(QStringLiteral("Импортировать значения параметров из файла ") + fileName + u'?'))
        return false;
    TSheetData sheet;
    QString error;
    // The sheet is read completely before the import begins, so an unreadable file leaves the
    // note's values as they were.
    if (!ReadSheet(fileName, QStringLiteral("Sheet1"), sheet, &error)) {
        ShowError(error);
        return false;
    }
    const TImportReport report = Guarded([&] { return ImportValuesFromSheet(noteNo, sheet); });
    InitRefreshOpa();
    if (!report.Errors.isEmpty())
        ShowWarning(QStringLiteral("Не импортированы:\n") + report.Errors.join(u'\n'));
    // An import may succeed in part: with 3 values written and 2 refused, the warning lists the 2
    // and the result is still true.
    return report.Written > 0;
}

// Hands over the list's own query, so the printed list follows the filters and order now on the
// page; the title takes the client's name from PERSONS.
bool TPerLabPage::PrintNotesClick()
{
    return PrintNotesList(*FNot, QStringLiteral("Записи - ") +
                                     SelectStr(QStringLiteral("select PER_FULL_NAME from PERSONS "
                                                              "where PER_NO = :No"),
                                               {{QStringLiteral("No"), FPerNo}}));
}

void RegisterClientRecordsPage()
{
    RegisterClientCardTab(CardTab::Records,
                          [](double perNo, bool writable, QWidget* parent) -> QWidget* {
                              // The course source is attached after construction, which works
                              // because the constructor does not load the lists. The function
                              // holds a bare pointer to the page, but it is a member of that page
                              // and so is gone when the page is.
                              auto* page = new TPerLabPage(perNo, writable, parent);
                              // "По счету": the course selected on the card's courses page.
                              page->CurrentCourse = [page] { return CardCurrentCourse(page); };
                              return page;
                          });
}
