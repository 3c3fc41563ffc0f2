/*
 * Implements the two booking windows, one day with a row per specialist, room or workplace, and a
 * period with a row per date, on a shared base form. The book owns the cells, the loaded visits
 * and the selection; the table model and the delegate show them, and the form passes filters in
 * and clicks on. A refresh runs from the settings to the columns, from ReadState to the book's
 * load, and through Refreshed to the view. Edits run with the timer paused and reload the grid
 * when something was stored. The first load waits for the first show, when the derived window is
 * complete.
 */
#include "scheduling/grids/VisDayForm.h"

#include "core/db/Database.h"
#include "core/db/DbError.h"
#include "core/db/Query.h"
#include "core/db/SharedQueries.h"
#include "core/lib/BaseLib.h"
#include "core/lib/DotParams.h"
#include "core/lib/EditorFill.h"
#include "core/lib/Lib.h"
#include "core/lib/LibData.h"
#include "core/lib/LibPickers.h"
#include "core/lib/Messages.h"
#include "core/report/QuickPrint.h"
#include "core/shell/FormsRegistry.h"
#include "core/shell/MainState.h"
#include "core/shell/ModuleNames.h"
#include "core/shell/Navigator.h"
#include "core/shell/PreData.h"
#include "core/shell/RecordOpeners.h"
#include "core/shell/UserRights.h"
#include "core/ui/BaseLibWindows.h"
#include "core/ui/Dialogs.h"
#include "core/ui/FlowLayout.h"
#include "core/ui/LibWidgets.h"
#include "core/ui/ModalRunner.h"
#include "core/ui/PickDate.h"
#include "scheduling/VisData.h"
#include "scheduling/VisEditors.h"
#include "scheduling/VisForm.h"
#include "scheduling/VisWidgets.h"
#include "scheduling/grids/BookingCellDelegate.h"
#include "scheduling/register/VissForm.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QSpinBox>
#include <QSplitter>
#include <QStackedWidget>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QString U(const char* text)
{
    return QString::fromUtf8(text);
}

bool IsClinicProfile()
{
    return ProfileCode == u"KARVELIN" || ProfileCode == u"KARVDENT";
}

// The slot length of the settings: 40 when empty, 0 for the Manual columns.
int SlotSetting()
{
    // Text that is no number also gives 40. A written 0 passes through and makes ChooseColumns
    // look for the user division's list.
    const QString text = UserOption("OPT_VISDAY_STE").trimmed();
    bool ok = false;
    const int minutes = text.toInt(&ok);
    return text.isEmpty() || !ok ? 40 : minutes;
}

// The fallback replaces an empty setting, not a malformed one; a text that is no time reaches
// BuildAutoColumns, which then builds no columns.
QString TimeSetting(const char* column, const char* fallback)
{
    const QString text = UserOption(column).trimmed();
    return text.isEmpty() ? QString::fromLatin1(fallback) : text;
}

// Both a division number of 0 and a missing row give an empty text, which ChooseColumns takes as
// "no list".
QString DivSchedule(TDatabase* db, double divNo)
{
    if (divNo == 0)
        return {};
    TQuery q(db);
    q.SetSql(QStringLiteral("select DIV_SCHSTR from DIVISIONS where DIV_NO = :DivNo"));
    q.SetParam(QStringLiteral("DivNo"), divNo);
    q.Open();
    return q.Eof() ? QString() : q.Fields(0).AsString();
}

} // namespace

// --- the model
// --------------------------------------------------------------------------------------

TBookingGridModel::TBookingGridModel(TVisGridBook& book, QObject* parent)
    : QAbstractTableModel(parent), FBook(book)
{}

int TBookingGridModel::rowCount(const QModelIndex& parent) const
{
    // The grid's header row is counted in. Before the first Reset the grid's RowCount is -1, so
    // the view starts with no rows at all.
    return parent.isValid() ? 0 : FBook.Grid.RowCount() + 1;
}

int TBookingGridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : FBook.Grid.ColumnCount();
}

QVariant TBookingGridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole))
        return {};
    const int col = index.column(), row = index.row();
    if (role == Qt::ToolTipRole) {
        // The tooltip goes by the number in the cell, so with several visits in one cell it
        // describes the newest.
        const TGridVisit* v = FBook.VisitByNo(CellVisitNo(FBook.Grid.Cell(col, row)));
        if (!v || row == 0)
            return {};
        return v->PatFullName + QStringLiteral(", ") + v->Start.toString(QStringLiteral("HH:mm")) +
               u'-' + v->Finish.toString(QStringLiteral("HH:mm"));
    }
    // Both top corners show the caption, because the row header is repeated at the right edge.
    if (row == 0 && (col == 0 || col == columnCount() - 1))
        return HeaderCaption;
    return FBook.Grid.Cell(col, row);
}

// Announces a full change of the cells, which the book has already made. The reset also drops the
// view's current cell and its section sizes, so callers go on to Reselect or set the widths again.
void TBookingGridModel::Reload()
{
    beginResetModel();
    endResetModel();
}

// Takes column before row, like the book and the grid, while index wants the row first.
void TBookingGridModel::CellChanged(int col, int row)
{
    const QModelIndex i = index(row, col);
    Q_EMIT dataChanged(i, i);
}

// --- the common window ---------------------------------------------------------------------------

TVisGridForm::TVisGridForm(std::unique_ptr<TVisGridBook> book, int slot, QWidget* parent)
    : QWidget(parent), FBook(std::move(book)), FSlot(slot)
{
    // The window frees itself when closed, so nothing may keep a pointer to it; the destructor
    // takes back the print provider for that reason.
    setAttribute(Qt::WA_DeleteOnClose);
    TVissDM* vis = EnsureVissDM();
    FBook->LabelMode = vis->PatLabelMode;
    BuildCommon();
    // The provider holds this form's pointer under its slot number.
    RegisterPrintContextProvider(slot, [this](TTemplateContext& c) { SetPrintContext(c); });
}

TVisGridForm::~TVisGridForm()
{
    // Replaces the provider with an empty one, or a later print would call into a deleted form.
    RegisterPrintContextProvider(FSlot, nullptr);
}

// Runs inside the base constructor, when the derived window does not exist yet, so nothing here
// may call ReadState, CellRowMode, Title or EditRowHeader directly. They are reached through the
// connected handlers, once the window is in use. Starting values are set before the signals are
// connected, so that they trigger no load.
void TVisGridForm::BuildCommon()
{
    auto* main = new QVBoxLayout(this);
    main->setContentsMargins(2, 2, 2, 2);
    CaptionP = VisNamed(new QLabel(this), "CaptionP");
    QFont f = CaptionP->font();
    f.setBold(true);
    CaptionP->setFont(f);
    main->addWidget(CaptionP);
    TopP = VisNamed(new QWidget(this), "TopP");
    main->addWidget(TopP);

    auto* tools = new QWidget(this);
    auto* tl = new QHBoxLayout(tools);
    tl->setContentsMargins(0, 0, 0, 0);
    InsBtn = VisBarButton(tools, "InsBtn", U("Добавить"), U("Добавить новую запись"));
    PreBtn = VisBarButton(tools, "PreBtn", U("Предзапись"), U("Новая предварительная запись"));
    UpdBtn = VisBarButton(tools, "UpdBtn", U("Изменить"), U("Открыть запись для редактирования"));
    DelBtn = VisBarButton(tools, "DelBtn", U("Удалить"), U("Удалить запись из расписания"));
    CutBtn = VisBarButton(tools, "CutBtn", U("Вырезать"),
                          U("Взять в буфер обмена для переноса на другое время или специалиста"));
    CopyBtn =
        VisBarButton(tools, "CopyBtn", U("Копировать"), U("Взять в буфер обмена для копирования"));
    PasteBtn =
        VisBarButton(tools, "PasteBtn", U("Вставить"), U("Вставить новую запись из буфера обмена"));
    CutBtn->setCheckable(true);
    CopyBtn->setCheckable(true);
    Res5Btn =
        VisBarButton(tools, "Res5Btn", U("Гор."), U("Отметить резервное время (горячий резерв)"));
    Res6Btn =
        VisBarButton(tools, "Res6Btn", U("Тепл."), U("Отметить резервное время (теплый резерв)"));
    Res7Btn =
        VisBarButton(tools, "Res7Btn", U("Хол."), U("Отметить резервное время (холодный резерв)"));
    ResDelBtn = VisBarButton(tools, "ResDelBtn", U("Снять"), U("Удалить резервное время врача"));
    Talon1Btn =
        VisBarButton(tools, "Talon1Btn", U("Талон 1"), U("Печать талона стандартной формы"));
    Talon2Btn =
        VisBarButton(tools, "Talon2Btn", U("Талон 2"), U("Печать по шаблону <Талон пациента.rtf>"));
    PatBtn = VisBarButton(tools, "PatBtn", U("Карта пациента"), U("Открыть карту пациента"));
    OrgBtn = VisBarButton(tools, "OrgBtn", U("Организация"), U("Открыть карту организации"));
    for (QPushButton* b : {InsBtn, PreBtn, UpdBtn, DelBtn, CutBtn, CopyBtn, PasteBtn, Res5Btn,
                           Res6Btn, Res7Btn, ResDelBtn})
        tl->addWidget(b);
    tl->addStretch();
    main->addWidget(tools);
    // The second line: tickets, cards and the view.
    tools = new QWidget(this);
    tl = new QHBoxLayout(tools);
    tl->setContentsMargins(0, 0, 0, 0);
    for (QPushButton* b : {Talon1Btn, Talon2Btn, PatBtn, OrgBtn}) {
        // These four buttons were created on the first line, so they change their parent before
        // this line's layout takes them.
        b->setParent(tools);
        tl->addWidget(b);
    }
    tl->addStretch();
    RefreshBtn = VisBarButton(tools, "RefreshBtn", U("Обновить"), U("Обновить список"));
    WiderBtn = VisBarButton(tools, "WiderBtn", QStringLiteral("<->"), U("Расширить клетки"));
    NarrowerBtn = VisBarButton(tools, "NarrowerBtn", QStringLiteral(">-<"), U("Сузить клетки"));
    TallerBtn =
        VisBarButton(tools, "TallerBtn", QStringLiteral("↕"), U("Расширить клетки по вертикали"));
    LowerBtn =
        VisBarButton(tools, "LowerBtn", QStringLiteral("⇕"), U("Сузить клетки по вертикали"));
    EvenBtn = VisBarButton(tools, "EvenBtn", QStringLiteral("|=|"),
                           U("Упорядочить равномерно по ширине"));
    HelpBtn = VisBarButton(tools, "HelpBtn", QStringLiteral("?"), U("Помощь"));
    PanelBtn = VisBarButton(tools, "PanelBtn", U("Панель ->"), U("Панель ->"));
    for (QPushButton* b :
         {RefreshBtn, WiderBtn, NarrowerBtn, TallerBtn, LowerBtn, EvenBtn, HelpBtn, PanelBtn}) {
        b->setMaximumWidth(b == PanelBtn || b == RefreshBtn ? 90 : 36);
        tl->addWidget(b);
    }
    main->addWidget(tools);
    for (QPushButton* b : {Res5Btn, Res6Btn, Res7Btn, ResDelBtn}) {
        // The reserve buttons stay down as a mode: while one is pressed, each time cell the user
        // selects is reserved or freed in SelectCell.
        b->setCheckable(true);
        connect(b, &QPushButton::toggled, this, [this, b](bool down) { ReserveToggled(b, down); });
    }

    FiltersP = VisNamed(new QWidget(this), "FiltersP");
    auto* fl = new QHBoxLayout(FiltersP);
    fl->setContentsMargins(0, 0, 0, 0);
    HideRefusedCB =
        VisNamed(new QCheckBox(U("Не показывать отказавшихся"), FiltersP), "HideRefusedCB");
    HideRefusedCB->setChecked(true);
    PmtCB = VisNamed(new QCheckBox(U("ФО:"), FiltersP), "PmtCB");
    PmtDBC = VisNamed(new QComboBox(FiltersP), "PmtDBC");
    PmtDBC->setMinimumWidth(120);
    HiddenPmtCB = VisNamed(new QCheckBox(QStringLiteral("+"), FiltersP), "HiddenPmtCB");
    RoomColoursCB =
        VisNamed(new QCheckBox(U("Выделять цветом помещения"), FiltersP), "RoomColoursCB");
    RainbowCB = VisNamed(new QCheckBox(U("Радуга:"), FiltersP), "RainbowCB");
    DeltaColE = VisNamed(new QSpinBox(FiltersP), "DeltaColE");
    DeltaColE->setRange(-255, 255);
    DeltaColE->setValue(1);
    WhiteFontCB = VisNamed(new QCheckBox(U("Белый шрифт"), FiltersP), "WhiteFontCB");
    for (QCheckBox* c : {RoomColoursCB, RainbowCB, WhiteFontCB})
        c->setChecked(true);
    PaletteImg = VisNamed(new QLabel(FiltersP), "PaletteImg");
    DrawRainbowPalette(RainbowCB->isChecked());
    for (QWidget* w :
         std::initializer_list<QWidget*>{HideRefusedCB, PmtCB, PmtDBC, HiddenPmtCB, RoomColoursCB,
                                         RainbowCB, DeltaColE, WhiteFontCB, PaletteImg})
        fl->addWidget(w);
    fl->addStretch();
    main->addWidget(FiltersP);

    auto* split = new QSplitter(this);
    VisG = VisNamed(new QTableView(split), "VisG");
    Model = new TBookingGridModel(*FBook, this);
    VisG->setModel(Model);
    Delegate = new TBookingCellDelegate(this);
    Delegate->RowColour = [this](int row) -> qint64 {
        // A row without a stored colour yields -1, which the delegate takes as "leave the button
        // face".
        if (row < 0 || size_t(row) >= FBook->RowColors.size())
            return -1;
        const qint64 c = FBook->RowColors[size_t(row)];
        return c == -2 ? 0xC8D0D4 : c; // weekend rows on the button face
    };
    VisG->setItemDelegate(Delegate);
    // The view's own headers stay hidden, because row 0 and the first and last columns of the
    // model play that part.
    VisG->horizontalHeader()->hide();
    VisG->verticalHeader()->hide();
    VisG->setSelectionMode(QAbstractItemView::SingleSelection);
    VisG->setEditTriggers(QAbstractItemView::NoEditTriggers);
    VisG->horizontalHeader()->setDefaultSectionSize(64);
    VisG->verticalHeader()->setDefaultSectionSize(44);
    // The context menu is made of the actions attached to the table, so an action added to VisG
    // later, as both derived windows do, appears in it by itself.
    VisG->setContextMenuPolicy(Qt::ActionsContextMenu);
    RightP = VisNamed(new QWidget(split), "RightP");
    auto* rl = new QVBoxLayout(RightP);
    DetailsPC = VisNamed(new QStackedWidget(RightP), "DetailsPC");
    PatDetailsL = VisNamed(new QLabel(DetailsPC), "PatDetailsL");
    ConDetailsL = VisNamed(new QLabel(DetailsPC), "ConDetailsL");
    for (QLabel* l : {PatDetailsL, ConDetailsL}) {
        l->setWordWrap(true);
        l->setAlignment(Qt::AlignTop | Qt::AlignLeft);
        DetailsPC->addWidget(l);
    }
    rl->addWidget(DetailsPC, 1);
    QuickPrint =
        VisNamed(new TQuickPrintPanel(RightP, TQuickPrintPanel::TColumns::Grids), "QuickPrint");
    QuickPrint->SetPrintContext = [this] {
        // SetPrintContext fills some of the fields, so the context is made anew first and nothing
        // from an earlier print is left in the others.
        TemplateContext = TTemplateContext();
        SetPrintContext(TemplateContext);
    };
    QuickPrint->TemplatesDir = [] { return PreDM() ? PreDM()->TemplatesDir : QString(); };
    rl->addWidget(QuickPrint);
    split->addWidget(VisG);
    split->addWidget(RightP);
    split->setStretchFactor(0, 1);
    split->setHandleWidth(4);
    main->addWidget(split, 1);

    const auto action = [this](const QString& text, const QKeySequence& key,
                               const std::function<void()>& slot) {
        return VisGridAction(this, VisG, text, key, slot);
    };
    InsItem = action(U("&Добавить"), QKeySequence(Qt::Key_Insert), [this] { InsertItemClick(); });
    UpdItem = action(U("&Изменить"), QKeySequence(Qt::Key_Return), [this] { UpdateItemClick(); });
    DelItem = action(U("&Удалить"), QKeySequence(Qt::Key_Delete), [this] { DeleteItemClick(); });
    CutItem = action(U("&Вырезать"), QKeySequence(Qt::CTRL | Qt::Key_X), [this] { CutClick(); });
    CopyItem =
        action(U("&Копировать"), QKeySequence(Qt::CTRL | Qt::Key_C), [this] { CopyClick(); });
    PasteItem =
        action(U("Встав&ить"), QKeySequence(Qt::CTRL | Qt::Key_V), [this] { PasteClick(); });
    AutoItem = action(U("Обновлять &автоматически"), QKeySequence(), [this] { AutoItemClick(); });
    AutoItem->setCheckable(true);
    AutoItem->setChecked(true);

    Timer = new QTimer(this);
    // This interval holds until the first tick, which then takes the length from the user's
    // setting.
    Timer->setInterval(5000);
    connect(Timer, &QTimer::timeout, this, &TVisGridForm::TimerTimer);
    Timer->start();
    RegisterVisitRefreshTimer(Timer);

    connect(InsBtn, &QPushButton::clicked, this, [this] { InsertItemClick(); });
    connect(PreBtn, &QPushButton::clicked, this, [this] { PreBookingClick(); });
    connect(UpdBtn, &QPushButton::clicked, this, [this] { UpdateItemClick(); });
    connect(DelBtn, &QPushButton::clicked, this, [this] { DeleteItemClick(); });
    connect(CutBtn, &QPushButton::clicked, this, [this] { CutClick(); });
    connect(CopyBtn, &QPushButton::clicked, this, [this] { CopyClick(); });
    connect(PasteBtn, &QPushButton::clicked, this, [this] { PasteClick(); });
    connect(Talon1Btn, &QPushButton::clicked, this, [this] { Talon1Click(); });
    connect(Talon2Btn, &QPushButton::clicked, this, [this] { Talon2Click(); });
    connect(PatBtn, &QPushButton::clicked, this, [this] { PatCardClick(); });
    connect(OrgBtn, &QPushButton::clicked, this, [this] { OrgCardClick(); });
    connect(RefreshBtn, &QPushButton::clicked, this, [this] { InitRefreshCells(); });
    connect(HelpBtn, &QPushButton::clicked, this,
            [] { ShowMessage(U("Справка в этой версии программы недоступна.")); });
    connect(PanelBtn, &QPushButton::clicked, this,
            [this] { RightP->setVisible(!RightP->isVisible()); });
    // The delegate gets the new width too, since it stacks hours over minutes below 30 pixels.
    // Narrowing from 64 in steps of 2 gets there at the 18th click, with 28.
    auto resizeColumns = [this](int delta) {
        QHeaderView* h = VisG->horizontalHeader();
        h->setDefaultSectionSize(std::max(8, h->defaultSectionSize() + delta));
        Delegate->DefaultColumnWidth = h->defaultSectionSize();
        Refreshed();
    };
    connect(WiderBtn, &QPushButton::clicked, this, [resizeColumns] { resizeColumns(2); });
    connect(NarrowerBtn, &QPushButton::clicked, this, [resizeColumns] { resizeColumns(-2); });
    connect(TallerBtn, &QPushButton::clicked, this, [this] {
        VisG->verticalHeader()->setDefaultSectionSize(VisG->verticalHeader()->defaultSectionSize() +
                                                      1);
        Refreshed();
    });
    connect(LowerBtn, &QPushButton::clicked, this, [this] {
        QHeaderView* v = VisG->verticalHeader();
        v->setDefaultSectionSize(std::max(16, v->defaultSectionSize() - 1));
        Refreshed();
    });
    connect(EvenBtn, &QPushButton::clicked, this, [this] {
        if (FSlot == VisDaysFormSlot) {
            // The days grid evens its rows: the dates fill the grid's height.
            const int rows = Model->rowCount();
            if (rows > 1) {
                // For a view 700 pixels high, a header row of 44 and 31 dates this gives 656 / 31,
                // rounded to 21. Below 16 the rows stop shrinking and the grid scrolls.
                const int h =
                    qRound(double(VisG->viewport()->height() - VisG->rowHeight(0)) / (rows - 1));
                const int first = VisG->rowHeight(0);
                VisG->verticalHeader()->setDefaultSectionSize(std::max(16, h));
                Refreshed();
                // The header row's height comes back last, because both the new default size and
                // the model reset inside Refreshed change it.
                VisG->setRowHeight(0, first);
            }
            return;
        }
        // The other columns share what the row headers leave: column 0 keeps the width its
        // names gave it.
        const int cols = Model->columnCount();
        if (cols > 1) {
            const int w =
                qRound(double(VisG->viewport()->width() - VisG->columnWidth(0)) / (cols - 1));
            // The floor of 8 pixels is the same as for the narrowing button.
            VisG->horizontalHeader()->setDefaultSectionSize(std::max(8, w));
            Delegate->DefaultColumnWidth = VisG->horizontalHeader()->defaultSectionSize();
            Refreshed();
        }
    });
    // The view gets its selection model from setModel, so this connection has to come after it and
    // would be lost if another model were set.
    connect(VisG->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& cur) {
                if (cur.isValid())
                    SelectCell(cur.column(), cur.row());
            });
    connect(VisG, &QTableView::doubleClicked, this, [this] { UpdateItemClick(); });
    for (QCheckBox* c : {HideRefusedCB, PmtCB})
        connect(c, &QCheckBox::clicked, this, [this] { InitRefreshAll(); });
    // The signal comes from a choice by the user, not from FillPmtCombo. With the filter off,
    // click ticks the box and sends its clicked signal, so the load happens once on either path.
    connect(PmtDBC, &QComboBox::activated, this, [this] {
        if (PmtCB->isChecked())
            InitRefreshAll();
        else
            PmtCB->click();
    });
    connect(RoomColoursCB, &QCheckBox::clicked, this, [this](bool on) {
        // Setting a box from code sends no clicked signal, so the white font follows the colours
        // without a second load.
        WhiteFontCB->setChecked(on);
        InitRefreshAll();
    });
    connect(RainbowCB, &QCheckBox::clicked, this, [this] {
        // The delegate fills a cell from its colour tag when room colours are on, and the rainbow
        // is written into the same tag, so it would stay invisible without this box.
        if (!RoomColoursCB->isChecked())
            RoomColoursCB->setChecked(true);
        DrawRainbowPalette(RainbowCB->isChecked());
        InitRefreshAll();
    });
    connect(DeltaColE, &QSpinBox::valueChanged, this, [this] {
        if (!RainbowCB->isChecked())
            RainbowCB->setChecked(true);
        InitRefreshAll();
    });
    connect(WhiteFontCB, &QCheckBox::clicked, this, [this] { InitRefreshAll(); });
    // The grid takes the "+" box at its next refresh; the "ФО:" list follows it at once.
    connect(HiddenPmtCB, &QCheckBox::toggled, this, [this] {
        // ApplyRights changes this box while the window is being built; until the first show the
        // list is left alone, and showEvent fills it.
        if (FShown)
            FillPmtCombo();
    });
    // The day's limits, the slot and the division come from the settings, so a change rebuilds the
    // columns and not just the visits.
    if (auto* pre = PreDM())
        connect(pre, &TPreDM::SettingsChanged, this, [this] { InitRefreshCells(); });
    ApplyRights();
}

// Rebuilds the list of payment methods and keeps the user's choice by its number, since its
// position may change with the "+" box.
void TVisGridForm::FillPmtCombo()
{
    const QVariant kept = PmtDBC->currentData();
    PmtDBC->clear();
    // Payment method 121 is named only to a user whose "+" box lists its rows.
    const bool with121 = HiddenPmtCB->isVisibleTo(this) && HiddenPmtCB->isChecked();
    TQuery q(FBook->Database());
    q.SetSql(QStringLiteral("select PMT_NO, PMT_NAME from PAYMETHODS order by PMT_NAME"));
    try {
        for (q.Open(); !q.Eof(); q.Next())
            if (q.Fields(0).AsFloat() != 121 || with121)
                PmtDBC->addItem(q.Fields(1).AsString(), q.Fields(0).AsFloat());
    } catch (const EDatabaseError&) {
        return;
    }
    // No method is chosen until the user picks one.
    PmtDBC->setCurrentIndex(PmtDBC->findData(kept));
}

// Turns the user's functions into enabled and disabled controls. UpdBtn and UpdItem stay enabled
// for a read-only user, and UpdateItemClick itself keeps such a user from adding a visit in an
// empty cell.
void TVisGridForm::ApplyRights()
{
    const bool readOnly = HasUserFunction(VisGridsReadOnlyRight);
    for (QWidget* w :
         std::initializer_list<QWidget*>{InsBtn, PreBtn, DelBtn, CutBtn, CopyBtn, PasteBtn, Res5Btn,
                                         Res6Btn, Res7Btn, ResDelBtn})
        w->setEnabled(!readOnly);
    for (QAction* a : {InsItem, DelItem, CutItem, CopyItem, PasteItem})
        a->setEnabled(!readOnly);
    // A read-only user still opens the visit, to look at it.
    UpdItem->setText(readOnly ? QStringLiteral("&") + GetMes(1832) : U("&Изменить"));
    // This function takes pre-booking away rather than granting it. The test has to follow the
    // loop above, which would enable the button again.
    if (HasUserFunction(VisPreBookingRight))
        PreBtn->setEnabled(false);
    const bool hidden = HasUserFunction(VisHiddenPmtRight);
    // The box is ticked from the start for a user who may see it, so that user's first load
    // already includes the hidden rows.
    HiddenPmtCB->setVisible(hidden);
    HiddenPmtCB->setChecked(hidden);
}

// Reads the profile afresh at each call and picks the wording, the details page and the corner
// caption to match. The days grid has no caption for its corners.
void TVisGridForm::ApplyProfileCaptions()
{
    const bool clinic = IsClinicProfile();
    PatBtn->setText(clinic ? U("Карта пациента") : U("Карта клиента"));
    PatBtn->setToolTip(clinic ? U("Открыть карту пациента") : U("Открыть карту клиента"));
    DetailsPC->setCurrentWidget(clinic ? PatDetailsL : ConDetailsL);
    Model->HeaderCaption =
        FSlot == VisDayFormSlot ? (clinic ? U("Врачи") : U("Специалисты")) : QString();
}

// The widest of three refreshes: it rebuilds the columns from the settings and then loads
// everything. InitRefreshAll keeps the columns and takes the filters again, while RefreshVisits
// followed by Refreshed leaves the filters as last read.
void TVisGridForm::InitRefreshCells()
{
    TDatabase* db = FBook->Database();
    const QString start = TimeSetting("OPT_VISDAY_STA", "09:00");
    const QString end = TimeSetting("OPT_VISDAY_FIN", "23:00");
    const TNavigatorState& nav = NavigatorState();
    // The navigator's division counts when its filter is switched on and a division is chosen;
    // otherwise the empty text sends ChooseColumns on to the next source.
    const QString filterList =
        nav.ByDiv && nav.CurDivNo != 0 ? DivSchedule(db, nav.CurDivNo) : QString();
    const QString userList = DivSchedule(db, UserOption("OPT_DIV_NO").toDouble());
    // The present columns go in as well, because they are what stays when the slot is 0 and no
    // list is found.
    FBook->Grid.Columns =
        ChooseColumns(FBook->Grid.Columns, filterList, userList, start, end, SlotSetting());
    ApplyProfileCaptions();
    InitRefreshAll();
}

void TVisGridForm::InitRefreshAll()
{
    // The book loads by its State and not by the widgets, so the filters are copied before the
    // load.
    ReadState();
    // The rainbow and its step are set before the load, as the colour is written into the cell's
    // text when a visit is placed; changing them later would not recolour a cell.
    FBook->Grid.Rainbow = RainbowCB->isChecked();
    FBook->Grid.ColorStep = DeltaColE->value();
    try {
        FBook->InitRefreshAll();
    } catch (const EDatabaseError& e) {
        ShowError(e.Message);
    }
    // Runs after a failed load too, so that the view matches whatever the book holds then.
    Refreshed();
}

// Brings the view in line with the book without a load of its own. The order matters: the
// delegate's settings come before the reset that repaints, and the widths and the selection after
// it, because the reset loses them.
void TVisGridForm::Refreshed()
{
    Delegate->RowMode = CellRowMode();
    Delegate->RoomColours = RoomColoursCB->isChecked();
    Delegate->WhiteFont = WhiteFontCB->isChecked();
    Model->Reload();
    // The row headers as wide as their longest line (a specialist's name, a room, a position, a
    // day), at least the grid's own width for them and at most 400: the names show whole. They
    // are measured bold, the heaviest way a grid style may draw them.
    int header = HeaderWidth();
    QFont bold = VisG->viewport()->font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    for (int row = 1; row < Model->rowCount(); ++row) {
        const QString cell = Model->index(row, 0).data().toString();
        // The four letters cover the header lines the delegate draws in its three row modes. The 6
        // pixels leave room for the text's offset of 2 and a margin on the right.
        for (const QChar tag : {u'D', u'R', u'P', u'W'})
            header = std::max(header, metrics.horizontalAdvance(CellTagText(
                                          cell, QString(tag) + u'<', QString(u'>') + tag)) +
                                          6);
    }
    header = std::min(header, 400);
    // The first and the last column repeat the same header, so both get the same width.
    VisG->setColumnWidth(0, header);
    VisG->setColumnWidth(Model->columnCount() - 1, header);
    // Without data rows there is nothing to select or print, so the grid and the side panel are
    // disabled together.
    const bool rows = FBook->Grid.RowCount() > 0;
    VisG->setEnabled(rows);
    RightP->setEnabled(rows);
    CaptionP->setText(Title() + QStringLiteral(" - ") + QString::number(FBook->Visits.size()));
    Reselect();
}

void TVisGridForm::Reselect()
{
    // A reload may bring fewer rows than before, so a selection below the last row is not
    // restored.
    if (FBook->SelCol > 0 && FBook->SelRow > 0 && FBook->SelRow < Model->rowCount()) {
        // The cell is selected again as it was: no reserve is set or deleted by a reload.
        FReselecting = true;
        const QModelIndex i = Model->index(FBook->SelRow, FBook->SelCol);
        VisG->selectionModel()->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect);
        FReselecting = false;
        // Called directly as well, since currentChanged stays silent when the index is current
        // already, and the book should read the visit number from the new text.
        FBook->SelectCell(FBook->SelCol, FBook->SelRow);
    }
    ShowDetails();
}

// Handles a newly selected cell, whether the user chose it or Reselect restored it. FReselecting
// tells the two apart: a restored cell updates the book and the details but changes no data.
void TVisGridForm::SelectCell(int col, int row)
{
    const bool time = FBook->SelectCell(col, row);
    if (time) {
        const QString cell = FBook->Grid.Cell(col, row);
        // The # sign stands in the label of a pre-booking, whose client has no card to open.
        PatBtn->setEnabled(cell.contains(u'[') && !cell.contains(u'#'));
    }
    if (time && !FReselecting) {
        if (Res5Btn->isChecked() || Res6Btn->isChecked() || Res7Btn->isChecked()) {
            const double client = Res5Btn->isChecked()   ? VisPerson::HotReserve
                                  : Res6Btn->isChecked() ? VisPerson::WarmReserve
                                                         : VisPerson::ColdReserve;
            // A reserve is booked like a visit, with a special client number for its kind. One
            // changed cell is announced here, so the view keeps its widths and scroll position.
            if (FBook->DropVisitAtCell(col, row, QString(), 0, client))
                Model->CellChanged(col, row);
        } else if (ResDelBtn->isChecked()) {
            if (FBook->DeleteReserve(col, row))
                Model->CellChanged(col, row);
        }
    }
    // The document editor follows the cell the user selects (not the one a refresh selects
    // again).
    if (!FReselecting) {
        // A separate context is filled here, so TemplateContext keeps the values of the last
        // print.
        TTemplateContext keys;
        SetPrintContext(keys);
        RefillTemplateEditor(keys);
    }
    ShowDetails();
}

// Fills both detail pages at once, because ApplyProfileCaptions may switch between them without
// asking for the details again.
void TVisGridForm::ShowDetails()
{
    const TGridVisit* v = FBook->SelectedVisit();
    if (!v) {
        PatDetailsL->clear();
        ConDetailsL->clear();
        VisG->setToolTip(QString());
        return;
    }
    PatDetailsL->setText(v->PatFullName + u'\n' + v->Address + U("\nТел.1: ") + v->Phone1 +
                         U("\nТел.2: ") + v->Phone2 + U("\nБаланс: ") +
                         QString::number(v->Saldo, 'f', 2) + U("\nСтатус: ") + v->VstName +
                         U("\nКомментарий по приему:\n") + v->Notes +
                         U("\nКомментарий по клиенту:\n") + v->PerNotes);
    // A status colour of 0 means none; the empty style then takes back the colour of the visit
    // shown before.
    PatDetailsL->setStyleSheet(v->VstColor != 0
                                   ? QStringLiteral("QLabel { color: %1 }")
                                         .arg(ColorRefToQColor(TColorRef(v->VstColor)).name())
                                   : QString());
    ConDetailsL->setText(v->PatFullName + u'\n' + v->OrgName + U("\nТел.1: ") + v->Phone1 +
                         U("\nТел.2: ") + v->Phone2 + U("\nСодержание ") + v->Source +
                         U("\nРезультат ") + v->PlaceTo);
}

void TVisGridForm::ReserveToggled(QPushButton* button, bool down)
{
    // Releasing the other buttons below calls this method again for each one that was down, and
    // this test ends those calls. At most one button stays down, and all of them may be up.
    if (!down)
        return;
    for (QPushButton* b : {Res5Btn, Res6Btn, Res7Btn, ResDelBtn})
        if (b != button)
            b->setChecked(false);
}

// Stops the timer while a dialog runs its own event loop, because a tick would reload the grid
// beneath the dialog. Afterwards it starts again, with a full interval, if automatic refresh is
// still on.
void TVisGridForm::Paused(const std::function<void()>& work)
{
    Timer->stop();
    work();
    if (AutoItem->isChecked())
        Timer->start();
}

// Books a visit in the selected cell. The data module is shared, so its defaults are filled just
// before the call that opens the editor. The result tells whether a visit was stored, and the grid
// reloads in that case alone.
bool TVisGridForm::InsertItemClick()
{
    if (!TVissDM::MayWriteType(VisType::Visit)) {
        Dialogs().Beep();
        return false;
    }
    TVissDM& vis = *EnsureVissDM();
    // A call-list entry handed over by the register keeps its client for the booking.
    if (vis.DefVibNo == 0)
        vis.DefPatNo = 0;
    // The origin separates this path from PreBookingClick, which passes "Pse".
    vis.DefOrigin = QStringLiteral("Pat");
    FBook->PrepareVisitDefaults(vis);
    bool stored = false;
    Paused([&] { stored = vis.InsGridVis(); });
    if (stored) {
        FBook->RefreshVisits();
        Refreshed();
    }
    return stored;
}

bool TVisGridForm::PreBookingClick()
{
    // Repeats the test made in ApplyRights, so a call from elsewhere is refused as well as the
    // button.
    if (!TVissDM::MayWriteType(VisType::Visit) || HasUserFunction(VisPreBookingRight)) {
        Dialogs().Beep();
        return false;
    }
    TVissDM& vis = *EnsureVissDM();
    // Unlike InsertItemClick, this drops a client handed over by the register in every case.
    vis.DefPatNo = 0;
    vis.DefOrigin = QStringLiteral("Pse");
    FBook->PrepareVisitDefaults(vis);
    bool stored = false;
    Paused([&] { stored = vis.InsGridVis(); });
    // The module outlives this call, so the pre-booking origin is cleared and does not carry over
    // into a later insertion.
    vis.DefOrigin.clear();
    if (stored) {
        FBook->RefreshVisits();
        Refreshed();
    }
    return stored;
}

// By default no record stands behind a row header; the day grid overrides this for specialists and
// rooms.
bool TVisGridForm::EditRowHeader(int)
{
    return false;
}

// Serves the button, the Return key and a double click, and decides by the current cell. A row
// header opens the record behind it, a cell with a visit opens the visit, and an empty time cell
// starts a new booking unless the user is read-only.
bool TVisGridForm::UpdateItemClick()
{
    TVissDM& vis = *EnsureVissDM();
    const QModelIndex cur = VisG->currentIndex();
    const int col = cur.isValid() ? cur.column() : 0;
    const int row = cur.isValid() ? cur.row() : 0;
    const int last = Model->columnCount() - 1;
    if (row >= 1 && (col == 0 || col == last)) {
        bool stored = false;
        Paused([&] { stored = EditRowHeader(row); });
        // Editing the specialist or the room may change the rows themselves, so everything is
        // rebuilt here and not just the visits.
        if (stored)
            InitRefreshCells();
        return stored;
    }
    // Column 0 in the book's selection means that no time cell has been chosen yet.
    if (FBook->SelCol == 0)
        return false;
    FBook->PrepareVisitDefaults(vis);
    vis.GridVisNo = FBook->SelVisNo;
    bool stored = false;
    // InsertItemClick pauses the timer and reloads by itself, so its result is returned at once
    // and not followed by a second reload.
    if (FBook->SelVisNo != 0)
        Paused([&] { stored = OpenVisit(FBook->SelVisNo); });
    else if (!HasUserFunction(VisGridsReadOnlyRight))
        return InsertItemClick();
    if (stored) {
        FBook->RefreshVisits();
        Refreshed();
    }
    return stored;
}

bool TVisGridForm::DeleteItemClick()
{
    TVissDM& vis = *EnsureVissDM();
    // Without a visit in the cell the user gets a message, while the insertions answer a refusal
    // with a beep.
    if (FBook->SelVisNo == 0) {
        ShowMessage(GetMes(1845));
        return false;
    }
    // Names the visit for DelGridVis, which takes no argument.
    vis.GridVisNo = FBook->SelVisNo;
    bool deleted = false;
    Paused([&] { deleted = vis.DelGridVis(); });
    if (deleted) {
        FBook->RefreshVisits();
        Refreshed();
    }
    return deleted;
}

// Works as a switch: a second click lets go of the visit held for moving.
void TVisGridForm::CutClick()
{
    if (FBook->CutPending) {
        FBook->ClearCutMark();
    } else if (FBook->Cut()) {
        Model->CellChanged(FBook->CutCol, FBook->CutRow);
    }
    Model->Reload();
    // A checkable button flips by itself when clicked, whether or not the cut succeeded. Both
    // buttons are therefore set from the book, so a refused cut pops up again and a copy that has
    // ended shows as ended.
    CutBtn->setChecked(FBook->CutPending);
    CopyBtn->setChecked(FBook->CopyPending);
    Reselect();
}

void TVisGridForm::CopyClick()
{
    // Like the cut, a second click gives up the held copy.
    if (FBook->CopyPending)
        FBook->ReleaseBuffers();
    else
        FBook->Copy();
    Model->Reload();
    CutBtn->setChecked(FBook->CutPending);
    CopyBtn->setChecked(FBook->CopyPending);
    Reselect();
}

void TVisGridForm::PasteClick()
{
    FBook->Paste();
    Model->Reload();
    // The book decides whether the buffer stays held after a paste, and the buttons show what it
    // decided.
    CutBtn->setChecked(FBook->CutPending);
    CopyBtn->setChecked(FBook->CopyPending);
    Reselect();
}

void TVisGridForm::Talon1Click()
{
    // Printing is tied to a visit number, so an empty cell or a row header prints nothing.
    if (FBook->SelVisNo != 0)
        Paused([this] { EnsureVissDM()->PrintTalon(FBook->SelVisNo); });
}

void TVisGridForm::Talon2Click()
{
    if (FBook->SelVisNo == 0)
        return;
    Paused([this] {
        // The template takes its values from TemplateContext, so it is filled from the selected
        // cell before the file is printed.
        TemplateContext = TTemplateContext();
        SetPrintContext(TemplateContext);
        const QString dir = PreDM() ? PreDM()->TemplatesDir : QString();
        PrintRtfFile(dir + U("Талон пациента.rtf"), 11, 1, 0);
    });
}

// Passes the keys of the selected cell to templates and to the document editor. The keys this
// window cannot supply are set to 0, so that no value from another window remains.
void TVisGridForm::SetPrintContext(TTemplateContext& c) const
{
    const TGridVisit* v = FBook->SelectedVisit();
    c.PerNo = v ? v->PatNo : 0;
    // The cell may name a visit that is not among the loaded ones; its client is then read from
    // the database. If the row is gone as well, the client stays 0.
    if (!v && FBook->SelVisNo != 0) {
        TQuery q(FBook->Database());
        q.SetSql(QStringLiteral("select VIS_PAT_NO from VISITS where VIS_NO = :VisNo"));
        q.SetParam(QStringLiteral("VisNo"), FBook->SelVisNo);
        q.Open();
        c.PerNo = q.Eof() ? 0 : q.Fields(0).AsFloat();
    }
    c.OrgNo = 0;
    c.VisNo = FBook->SelVisNo;
    c.OrdNo = 0;
    c.PsaNo = 0;
}

void TVisGridForm::PatCardClick()
{
    const TGridVisit* v = FBook->SelectedVisit();
    // Client numbers up to and including PreBooking have no card of their own, so nothing opens
    // for them.
    if (!v || v->PatNo <= VisPerson::PreBooking)
        return;
    bool stored = false;
    Paused([&] { stored = OpenRecordWindow(RecordForm::Patient, v->PatNo); });
    if (stored)
        InitRefreshCells();
}

void TVisGridForm::OrgCardClick()
{
    const TGridVisit* v = FBook->SelectedVisit();
    // A visit without an organisation has 0 here, and there is nothing to open.
    if (!v || v->OrgNo == 0)
        return;
    bool stored = false;
    Paused([&] { stored = OpenRecordWindow(RecordForm::Org, v->OrgNo); });
    if (stored) {
        FBook->RefreshVisits();
        Refreshed();
    }
}

// Reloads the visits if automatic refresh is on and this window is the active one. While a visit
// is held for moving or copying the grid is left as it is, so the held cell does not change under
// the user.
void TVisGridForm::TimerTimer()
{
    if (AutoItem->isChecked() && MainState().ActiveFormCode == FSlot && !FBook->CutPending &&
        !FBook->CopyPending) {
        // Refreshed resets the model and selects the cell again, and either can scroll the view,
        // so both scroll positions are kept and put back.
        const int top = VisG->verticalScrollBar()->value();
        const int left = VisG->horizontalScrollBar()->value();
        try {
            FBook->RefreshVisits();
        } catch (const EDatabaseError&) {
            // the next tick tries again
        }
        Refreshed();
        VisG->verticalScrollBar()->setValue(top);
        VisG->horizontalScrollBar()->setValue(left);
    }
    // The setting is read at each tick, so a new value takes effect without reopening the window:
    // "30" gives 30000 milliseconds. An empty text, 0 or a text that is no number stops the timer
    // until something starts it again.
    const int seconds = UserOption("OPT_VIS_TIMER").trimmed().toInt();
    if (seconds <= 0) {
        Timer->stop();
        return;
    }
    Timer->setInterval(seconds * 1000);
}

void TVisGridForm::DrawRainbowPalette(bool on)
{
    // Every second colour of the scale as a line of one pixel, from x 40.
    QPixmap image(40 + 128, 10);
    // A new pixmap holds undefined pixels, so it is cleared before the lines are drawn.
    image.fill(Qt::transparent);
    QPainter p(&image);
    // The last index, 254, is drawn at x 167, the final column of the 168 pixels. With the rainbow
    // off the lines are white and the scale disappears.
    for (int i = 0; i < 256; i += 2) {
        p.setPen(on ? ColorRefToQColor(RainbowPalette[size_t(i)]) : QColor(Qt::white));
        p.drawLine(40 + i / 2, 3, 40 + i / 2, 8);
    }
    // The painter has to finish before the pixmap is handed to the label.
    p.end();
    PaletteImg->setPixmap(image);
}

// Switching on starts a whole new interval, so the first reload does not come at once.
void TVisGridForm::AutoItemClick()
{
    if (AutoItem->isChecked())
        Timer->start();
    else
        Timer->stop();
}

void TVisGridForm::SaveQuickPrint()
{
    // The panel's choices are stored per user; without the settings module there is nowhere to
    // keep them.
    if (TPreDM* pre = PreDM())
        QuickPrint->Save(*pre, MainState().UserNo);
}

void TVisGridForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A window is shown again after being minimised or hidden, so the first load is guarded by
    // this flag.
    if (FShown)
        return;
    FShown = true;
    if (TPreDM* pre = PreDM())
        QuickPrint->Load(*pre);
    // The payment methods have to be listed before the load, because ReadState takes the chosen
    // method from the list.
    FillPmtCombo();
    InitRefreshCells();
}

void TVisGridForm::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The main window sets the active form code when this window's frame is activated.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        ApplyProfileCaptions();
}

void TVisGridForm::closeEvent(QCloseEvent* event)
{
    // Saved while the panel still exists: an accepted close deletes the window.
    SaveQuickPrint();
    QWidget::closeEvent(event);
}

// --- the day grid
// --------------------------------------------------------------------------------------

TVisDayForm::TVisDayForm(QWidget* parent, TDatabase* db)
    : TVisGridForm(std::make_unique<TVisDayBook>(db ? db : MainDatabase()), VisDayFormSlot, parent)
{
    // The base constructor has already built the tools, the filters and the grid, so just the row
    // of controls in TopP and a few menu items are added here.
    setObjectName(QStringLiteral("VisDayForm"));
    setWindowTitle(U("Запись к специалистам"));
    // The label modes' words and the off-hours status texts, read once for the window's life.
    const TDayGridTexts texts = ReadDayGridTexts();
    Book().SurnameWord = texts.SurnameWord;
    Book().CardWord = texts.CardWord;
    Book().SurnameWordById = texts.SurnameWordById;
    Book().CardWordById = texts.CardWordById;
    Delegate->OffHoursTexts = texts.OffHours;
    // The filter row wraps beside the navigator rather than push its last filters out of sight.
    auto* l = new TFlowLayout(TopP);
    const auto move = [this](int days) { MoveDate(days); };
    VisPagingPair(TopP, false, WeekBackBtn, DayBackBtn, move);
    // Created before WeekdayBtn, whose caption is made from this date.
    DateE = VisNamed(new QDateEdit(QDate::currentDate(), TopP), "DateE");
    DateE->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    VisPagingPair(TopP, true, WeekFwdBtn, DayFwdBtn, move);
    WeekdayBtn = VisBarButton(TopP, "WeekdayBtn", GridWeekdayName(DateE->date()), U("Календарь"));
    DocsRB = VisNamed(new QRadioButton(U("По специалистам"), TopP), "DocsRB");
    CabsRB = VisNamed(new QRadioButton(U("По помещениям"), TopP), "CabsRB");
    CacsRB = VisNamed(new QRadioButton(U("По рабочим местам"), TopP), "CacsRB");
    DocsRB->setChecked(true);
    OnlyLeadingCB = VisNamed(new QCheckBox(U("Только ведущие прием"), TopP), "OnlyLeadingCB");
    OnlyLeadingCB->setChecked(true);
    OnlyStaffCB = VisNamed(new QCheckBox(U("Только штатные"), TopP), "OnlyStaffCB");
    CabCB = VisNamed(new QCheckBox(U("По кабинету:"), TopP), "CabCB");
    VisRoomFilter(TopP, CabCodeE, CabSelBtn);
    for (QWidget* w : std::initializer_list<QWidget*>{
             WeekBackBtn, DayBackBtn, DateE, DayFwdBtn, WeekFwdBtn, WeekdayBtn, DocsRB, CabsRB,
             CacsRB, OnlyLeadingCB, OnlyStaffCB, CabCB, CabCodeE, CabSelBtn})
        l->addWidget(w);

    auto* sortMenu = new QMenu(U("Сортировать"), this);
    const std::pair<const char*, TDaySort> sorts[] = {{" По подразделениям", TDaySort::ByDivision},
                                                      {" По должностям", TDaySort::ByPosition},
                                                      {" По кабинетам", TDaySort::ByRoom},
                                                      {" По фамилии", TDaySort::ByName}};
    for (const auto& [text, sort] : sorts) {
        // A copy is needed because a lambda cannot capture a structured binding before C++20.
        const TDaySort s = sort;
        sortMenu->addAction(U(text), this, [this, s] {
            // The sort order has no widget to read it back from, so it is kept in a field until
            // ReadState passes it on.
            Sort = s;
            InitRefreshAll();
        });
    }
    VisG->addAction(sortMenu->menuAction());
    auto* staffCard = new QAction(U("Открыть карту персоны"), this);
    connect(staffCard, &QAction::triggered, this, [this] { PatCardClick(); });
    VisG->addAction(staffCard);

    // Fires at each step of typing or scrolling, so it updates the weekday button alone. The load
    // waits for editingFinished, which spares a query for every half-typed date.
    connect(DateE, &QDateEdit::dateChanged, this, [this](const QDate& d) {
        WeekdayBtn->setText(GridWeekdayName(d));
        WeekdayBtn->setStyleSheet(d.dayOfWeek() >= 6 ? QStringLiteral("color: red") : QString());
    });
    connect(DateE, &QDateEdit::editingFinished, this, [this] { InitRefreshAll(); });
    connect(WeekdayBtn, &QPushButton::clicked, this, [this] {
        PickDateForm()->SetDate(DateE->date());
        // A cancelled calendar leaves the date and the grid as they were.
        if (ShowModal(PickDateForm()) == QDialog::Accepted)
            SetDate(PickDateForm()->GetDate());
    });
    // Changing the kind of row also rebuilds the columns, while the filter boxes below keep them.
    for (QRadioButton* r : {DocsRB, CabsRB, CacsRB})
        connect(r, &QRadioButton::clicked, this, [this] { InitRefreshCells(); });
    for (QCheckBox* c : {OnlyLeadingCB, OnlyStaffCB, CabCB})
        connect(c, &QCheckBox::clicked, this, [this] { InitRefreshAll(); });
    ConnectVisRoomFilter(this, CabSelBtn, RoomFilterNo, CabCodeE, CabCB,
                         [this] { InitRefreshAll(); });
    InitJobCabFilter(RoomFilterNo, CabCB, CabCodeE);
}

// Loads explicitly, because a date set from code does not send editingFinished. An invalid date
// stands for today.
void TVisDayForm::SetDate(const QDate& date)
{
    DateE->setDate(date.isValid() ? date : QDate::currentDate());
    InitRefreshAll();
}

void TVisDayForm::MoveDate(int days)
{
    SetDate(DateE->date().addDays(days));
}

// Copies every filter into the book's state in one go, so the book needs no access to the widgets
// and a load works on one consistent set.
void TVisDayForm::ReadState()
{
    TVisDayState& s = DayBook().State;
    s.Date = DateE->date();
    // The three buttons exclude one another, so workplaces are what remains when neither of the
    // first two is checked.
    s.Mode = DocsRB->isChecked()   ? TDayRowMode::Specialists
             : CabsRB->isChecked() ? TDayRowMode::Rooms
                                   : TDayRowMode::Workplaces;
    s.OnlyLeading = OnlyLeadingCB->isChecked();
    s.OnlyStaff = OnlyStaffCB->isChecked();
    s.ByCab = CabCB->isChecked();
    // The room is passed even when its box is off; ByCab next to it tells whether it counts.
    s.CabNo = RoomFilterNo;
    s.Vis.HideRefused = HideRefusedCB->isChecked();
    s.Vis.ByPmt = PmtCB->isChecked();
    s.Vis.PmtNo = PmtDBC->currentIndex() >= 0 ? PmtDBC->currentData().toDouble() : 0;
    // isVisibleTo asks whether the box would show along with the window. A plain isVisible would
    // be false while the window itself is not on screen, and the hidden rows would drop out of
    // such a load.
    s.Vis.WithHidden = HiddenPmtCB->isVisibleTo(this) && HiddenPmtCB->isChecked();
    s.Sort = Sort;
    s.Div = MainDivFilter(QStringLiteral("PRP_DIV_NO"));
}

TBookingCellDelegate::TRowMode TVisDayForm::CellRowMode() const
{
    // Workplaces are drawn like rooms: one line in the row header, and the specialist on a visit's
    // third line.
    return DocsRB->isChecked() ? TBookingCellDelegate::TRowMode::Specialists
                               : TBookingCellDelegate::TRowMode::Rooms;
}

// An empty profile code gets the clinic's title here, although IsClinicProfile is false for it.
QString TVisDayForm::Title() const
{
    return IsClinicProfile() || ProfileCode.isEmpty() ? U("График приемов") : U("Ежедневник");
}

bool TVisDayForm::EditRowHeader(int row)
{
    // Keys are looked up by grid row, so row 0, the column headers, has no record, and a row past
    // the list is refused before it is read.
    if (row < 1 || row >= Book().RowKeys.size())
        return false;
    // The same key is a specialist's or a room's number, depending on the kind of row shown.
    // Workplaces fall through to false, as no record window is tied to them.
    const double key = Book().RowKeys[row].toDouble();
    if (DocsRB->isChecked())
        return OpenRecordWindow(RecordForm::Doctor, key);
    if (CabsRB->isChecked())
        return OpenRecordWindow(RecordForm::HieCab, key);
    return false;
}

// --- the days grid
// ---------------------------------------------------------------------------------------

TVisDaysForm::TVisDaysForm(QWidget* parent, TDatabase* db)
    : TVisGridForm(std::make_unique<TVisDaysBook>(db ? db : MainDatabase()), VisDaysFormSlot,
                   parent)
{
    // As in the day grid, the base has built the shared part. The status texts for off-hours cells
    // are not handed to the delegate here, so it colours no cell by status.
    setObjectName(QStringLiteral("VisDaysForm"));
    setWindowTitle(U("Запись по дням"));
    // The label modes' words, read once for the window's life.
    const TDayGridTexts texts = ReadDaysGridTexts();
    Book().SurnameWord = texts.SurnameWord;
    Book().CardWord = texts.CardWord;
    Book().SurnameWordById = texts.SurnameWordById;
    Book().CardWordById = texts.CardWordById;
    EvenBtn->setToolTip(U("Упорядочить равномерно по высоте"));
    // The filter row wraps beside the navigator rather than push its last filters out of sight.
    auto* l = new TFlowLayout(TopP);
    ByDocRB = VisNamed(new QRadioButton(U("Специалист:"), TopP), "ByDocRB");
    ByDocRB->setChecked(true);
    DocE = VisNamed(new QLineEdit(TopP), "DocE");
    DocE->setReadOnly(true);
    DocSelBtn = VisBarButton(TopP, "DocSelBtn", QStringLiteral("..."), U("Выбор врача"));
    ByCabRB = VisNamed(new QRadioButton(U("Помещение:"), TopP), "ByCabRB");
    VisRoomFilter(TopP, CabCodeE, CabSelBtn);
    const auto move = [this](int days) { MovePeriod(days); };
    VisPagingPair(TopP, false, WeekBackBtn, DayBackBtn, move);
    DateSE = VisNamed(new QDateEdit(QDate::currentDate(), TopP), "DateSE");
    // The period runs from today to 30 days later, 31 dates with both ends counted.
    DateFE = VisNamed(new QDateEdit(QDate::currentDate().addDays(30), TopP), "DateFE");
    for (QDateEdit* e : {DateSE, DateFE}) {
        e->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
        e->setCalendarPopup(true);
    }
    VisPagingPair(TopP, true, WeekFwdBtn, DayFwdBtn, move);
    DateBtn = VisBarButton(TopP, "DateBtn", U("Дата"), U("Выбор даты"));
    DocSelBtn->setMaximumWidth(32);
    for (QWidget* w : std::initializer_list<QWidget*>{ByDocRB, DocE, DocSelBtn, ByCabRB, CabCodeE,
                                                      CabSelBtn, WeekBackBtn, DayBackBtn, DateSE,
                                                      DateFE, DayFwdBtn, WeekFwdBtn, DateBtn})
        l->addWidget(w);

    // The day grid's sort menu: the rows here are dates, so each item only refreshes.
    auto* sortMenu = new QMenu(U("Сортировать"), this);
    for (const char* text :
         {" По подразделениям", " По должностям", " По кабинетам", " По фамилии"})
        sortMenu->addAction(U(text), this, [this] { InitRefreshAll(); });
    VisG->addAction(sortMenu->menuAction());

    // The logged-in user's person and his room of the day.
    DocFilterNo = MainState().UserPerNo;
    // The fields are filled directly and not through SetDoc and SetRoom. Those would load the grid
    // inside the constructor, and SetRoom would also switch the window to rooms. A user with no
    // person linked starts with an empty filter.
    if (DocFilterNo != 0) {
        TQuery q(Book().Database());
        q.SetSql(QStringLiteral("select PER_FULL_NAME from PERSONS where PER_NO = :PerNo"));
        q.SetParam(QStringLiteral("PerNo"), DocFilterNo);
        q.Open();
        DocE->setText(q.Eof() ? QString() : q.Fields(0).AsString());
        DocE->setCursorPosition(0); // a long name reads from its start
        // The room is looked up for the first date of the period, which is today at this point.
        RoomFilterNo = SpecialistRoomOn(Book().Database(), DocFilterNo, DateSE->date());
        // The room is just prepared for a later switch to "by room"; the specialist's button stays
        // checked.
        if (RoomFilterNo != 0) {
            TQuery c(Book().Database());
            c.SetSql(QStringLiteral("select CAB_CODE from CABINETS where CAB_NO = :CabNo"));
            c.SetParam(QStringLiteral("CabNo"), RoomFilterNo);
            c.Open();
            CabCodeE->setText(c.Eof() ? QString() : c.Fields(0).AsString());
        }
    }

    for (QDateEdit* e : {DateSE, DateFE})
        connect(e, &QDateEdit::editingFinished, this, [this] { InitRefreshCells(); });
    connect(DateBtn, &QPushButton::clicked, this, [this] {
        PickDateForm()->SetDate(DateSE->date());
        if (ShowModal(PickDateForm()) != QDialog::Accepted)
            return;
        const QDate d = PickDateForm()->GetDate();
        // Picking one date moves the whole period: 01.03 as the start gives 31.03 as the end.
        // Neither call loads anything, so the refresh below is the single one.
        DateSE->setDate(d);
        DateFE->setDate(d.addDays(30));
        InitRefreshAll();
    });
    for (QRadioButton* r : {ByDocRB, ByCabRB})
        connect(r, &QRadioButton::clicked, this, [this] { InitRefreshCells(); });
    connect(DocSelBtn, &QPushButton::clicked, this, [this] {
        const TLibPickResult r = LibPickers().Pick({TLibPicker::Doc, 0});
        // A cancelled choice and a row without a number are both ignored, so the present
        // specialist stays.
        if (!r.Ok || r.Number(QStringLiteral("PER_NO")) == 0)
            return;
        SetDoc(r.Number(QStringLiteral("PER_NO")), r.Text(QStringLiteral("PER_FULL_NAME")));
    });
    connect(CabSelBtn, &QPushButton::clicked, this, [this] {
        const TLibPickResult r = LibPickers().Pick({TLibPicker::Cabinet, 0});
        if (!r.Ok || r.Number(QStringLiteral("CAB_NO")) == 0)
            return;
        SetRoom(r.Number(QStringLiteral("CAB_NO")), r.Text(QStringLiteral("CAB_CODE")));
    });
}

// Switches the window to a specialist and shows the rows for him. The number is stored before the
// refresh, since ReadState takes it from the field and not from the edit's text.
void TVisDaysForm::SetDoc(double docNo, const QString& name)
{
    DocFilterNo = docNo;
    DocE->setText(name);
    DocE->setCursorPosition(0); // a long name reads from its start
    DocE->setToolTip(name);
    // The edit is as wide as the name (within a third of the screen's width), so that the filter
    // row shows the specialist whole; the row wraps beside the navigator instead.
    QStyleOptionFrame frame;
    frame.initFrom(DocE);
    // Two average characters of slack keep the last letters clear of the edge and leave room for
    // the cursor.
    const int text =
        DocE->fontMetrics().horizontalAdvance(name) + 2 * DocE->fontMetrics().averageCharWidth();
    // The style adds its own frame and margins to the width of the text, so the result suits
    // whichever style is active.
    const int wanted =
        DocE->style()->sizeFromContents(QStyle::CT_LineEdit, &frame, QSize(text, 0), DocE).width();
    const int cap = screen() ? screen()->availableGeometry().width() / 3 : 450;
    // The width lies between the edit's usual size and the cap. On a screen 1920 pixels wide the
    // cap is 640, so a name that wants 700 gets 640 and the tooltip shows the rest.
    DocE->setMinimumWidth(std::max(DocE->sizeHint().width(), std::min(wanted, cap)));
    DocE->updateGeometry();
    // Checking the button from code sends no clicked signal, so the refresh below is the only
    // load.
    ByDocRB->setChecked(true);
    InitRefreshCells();
}

// The counterpart of SetDoc for a room. The specialist's number is kept, so going back to his
// button shows the same person again.
void TVisDaysForm::SetRoom(double cabNo, const QString& code)
{
    RoomFilterNo = cabNo;
    CabCodeE->setText(code);
    ByCabRB->setChecked(true);
    InitRefreshCells();
}

// Both ends move by the same number of days, so the length of the period stays as it was; a
// negative number moves it back.
void TVisDaysForm::MovePeriod(int days)
{
    DateSE->setDate(DateSE->date().addDays(days));
    DateFE->setDate(DateFE->date().addDays(days));
    InitRefreshAll();
}

// Hands over both the specialist and the room, and ByCab tells the book which of them selects the
// visits. Unlike the day grid, no sort order or division is passed.
void TVisDaysForm::ReadState()
{
    TVisDaysState& s = DaysBook().State;
    s.DateS = DateSE->date();
    s.DateF = DateFE->date();
    s.ByCab = ByCabRB->isChecked();
    s.DocNo = DocFilterNo;
    s.RoomNo = RoomFilterNo;
    s.Vis.HideRefused = HideRefusedCB->isChecked();
    s.Vis.ByPmt = PmtCB->isChecked();
    s.Vis.PmtNo = PmtDBC->currentIndex() >= 0 ? PmtDBC->currentData().toDouble() : 0;
    s.Vis.WithHidden = HiddenPmtCB->isVisibleTo(this) && HiddenPmtCB->isChecked();
}

TBookingCellDelegate::TRowMode TVisDaysForm::CellRowMode() const
{
    // Makes the delegate draw two header lines, from the D and W tags, and the specialist on a
    // visit's third line.
    return TBookingCellDelegate::TRowMode::Days;
}

QString TVisDaysForm::Title() const
{
    return IsClinicProfile() || ProfileCode.isEmpty() ? U("Запись по дням") : U("Ежедневник");
}

void RegisterVisGridWindows()
{
    // The factories run when a window is asked for, not at registration, so the database and the
    // user's state are read at that moment. No pointer is kept here, as the form deletes itself on
    // closing.
    RegisterWindowFactory(VisDayFormSlot, [](QWidget* owner) { return new TVisDayForm(owner); });
    RegisterWindowFactory(VisDaysFormSlot, [](QWidget* owner) { return new TVisDaysForm(owner); });
}
