/*
 * Shows the work schedule as a grid of specialists by days with a side grid of row totals, and
 * lets the user edit, paint, erase, copy, print and export it. Both grids are views of one book,
 * FBook: the controls are copied into its State, Refresh loads it, the models hand out its tagged
 * cell texts and the delegate draws them. Choosing a cell goes through SelectCell, which remembers
 * it, takes its entry as the template for the next one, or applies the brush or the eraser. Most
 * other changes end in InitRefreshAll, which reloads everything and selects the remembered cell
 * again.
 */
#include "scheduling/schedule/RcpsForm.h"
#include "core/report/ExcelLib.h"

#include "core/db/Database.h"
#include "core/db/DbError.h"
#include "core/db/Query.h"
#include "core/db/SharedQueries.h"
#include "core/lib/BaseLib.h"
#include "core/lib/Lib.h"
#include "core/lib/LibPickers.h"
#include "core/lib/Messages.h"
#include "core/report/PrintLib.h"
#include "core/report/Report.h"
#include "core/shell/FormsRegistry.h"
#include "core/shell/MainState.h"
#include "core/shell/ModuleNames.h"
#include "core/shell/PreData.h"
#include "core/shell/RecordOpeners.h"
#include "core/shell/UserRights.h"
#include "core/ui/BaseLibWindows.h"
#include "core/ui/Dialogs.h"
#include "core/ui/FlowLayout.h"
#include "core/ui/ModalRunner.h"
#include "core/ui/PickDate.h"
#include "scheduling/VisForm.h"
#include "scheduling/VisWidgets.h"
#include "scheduling/register/VissPrint.h"
#include "scheduling/schedule/RcpsData.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {

QString U(const char* text)
{
    return QString::fromUtf8(text);
}

// The texts of messages 1043 to 1046, read once when the window is created: a status colour
// applies only where its text occurs in the cell.
struct TStatusTexts
{
    QString Duty, Sick, Leave, Trip;
};

// The fill of a day cell by its status: "ДЕЖ" in the duty colour when the cell holds the duty
// text, else in the bar's silver; another status in the colour of the last of the sick, leave and
// trip texts found in the cell, nothing when none is found; no status fills nothing.
QColor StatusFill(const QString& status, const QString& cell, const TStatusTexts& texts)
{
    if (status.isEmpty())
        return {};
    // The search runs over the whole tagged text of the cell, not just its status tag.
    if (status == U("ДЕЖ"))
        return cell.contains(texts.Duty) ? QColor(255, 157, 157) : QColor(192, 192, 192);
    QColor fill;
    if (cell.contains(texts.Sick))
        fill = QColor(172, 255, 172);
    if (cell.contains(texts.Leave))
        fill = QColor(255, 255, 128);
    if (cell.contains(texts.Trip))
        fill = QColor(187, 221, 255);
    // A colour left unset is invalid, which tells the painter to keep the fill already drawn.
    return fill;
}

// An empty setting and one that does not parse as a time both give the fallback, so the fallback
// itself must be in HH:mm form.
QTime SettingTime(const char* column, const char* fallback)
{
    const QString text = UserOption(column).trimmed();
    const QTime t = QTime::fromString(text.isEmpty() ? QString::fromLatin1(fallback) : text,
                                      QStringLiteral("HH:mm"));
    return t.isValid() ? t
                       : QTime::fromString(QString::fromLatin1(fallback), QStringLiteral("HH:mm"));
}

// drawText places the baseline, so the ascent is added to make dy the distance to the top of the
// text. The clip keeps a long text from running into the next cell, and restore removes it for the
// following drawing.
void TextAt(QPainter* p, const QRect& r, int dx, int dy, const QString& text)
{
    p->save();
    p->setClipRect(r);
    p->drawText(QPoint(r.left() + dx, r.top() + dy + p->fontMetrics().ascent()), text);
    p->restore();
}

// The specialists' column as wide as its longest name, position or room (at least 120 pixels, at
// most 300), so that the names show whole.
int NamesWidth(const TRcpsBook& book, const QFontMetrics& metrics)
{
    int width = 120;
    // Row 0 is the header and is skipped. The three tags are the lines the delegate draws in
    // column 1, so a change there must be matched here.
    for (int row = 1; row < book.RowCount(); ++row) {
        const QString cell = book.Cell(1, row);
        for (char tag : {'N', 'P', 'R'})
            width = std::max(width, metrics.horizontalAdvance(RcpsTag(cell, tag)) + 6);
    }
    return std::min(width, 300);
}

// Draws the cells of both grids; FSide tells which one. It reads the book directly and holds a
// reference to it, so the book must outlive it; both belong to the window.
class TRcpsDelegate : public QStyledItemDelegate
{
public:
    TRcpsDelegate(TRcpsBook& book, bool side, QCheckBox* colour, QObject* parent)
        : QStyledItemDelegate(parent), FBook(book), FSide(side), FColour(colour)
    {}

    void paint(QPainter* p, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override
    {
        const int col = index.column(), row = index.row();
        const QRect r = option.rect;
        const QPalette& pal = QApplication::palette();
        p->save();
        // The header row has no tags: the main grid shows its plain text, the side grid just the
        // background.
        if (row == 0) {
            p->fillRect(r, pal.color(QPalette::Button));
            if (!FSide)
                TextAt(p, r, 2, 2, index.data().toString());
            p->restore();
            return;
        }
        // The row's colour is carried in tag 'C'. A missing tag, text that is no number and 0 all
        // give white, as does the unticked colour box.
        const QString rowColour = RcpsTag(FSide ? FBook.Side.value(row) : FBook.Cell(0, row), 'C');
        const QColor back = FColour->isChecked() && rowColour.toLongLong() != 0
                                ? ColorRefToQColor(TColorRef(rowColour.toLongLong()))
                                : QColor(Qt::white);
        p->setPen(Qt::black);
        if (FSide) {
            p->fillRect(r, back);
            const QString side = FBook.Side.value(row);
            TextAt(p, r, 2, 2, RcpsTag(side, 'S'));
            TextAt(p, r, 2, 15, RcpsTag(side, 'E'));
            TextAt(p, r, 2, 28, RcpsTag(side, 'P'));
            p->restore();
            return;
        }
        const QString cell = FBook.Cell(col, row);
        if (col <= 1) {
            p->fillRect(r, back);
            if (col == 0) {
                TextAt(p, r, 2, 2, RcpsTag(cell, 'K'));
            } else {
                TextAt(p, r, 2, 2, RcpsTag(cell, 'N'));
                TextAt(p, r, 2, 15, RcpsTag(cell, 'P'));
                TextAt(p, r, 2, 28, RcpsTag(cell, 'R'));
            }
            p->restore();
            return;
        }
        // The layers of a day cell go from back to front: background, selection, time bar, status
        // colour, texts, frame. A status colour therefore covers the time bar, and moving the
        // texts up would hide them.
        p->fillRect(r, FBook.Cell(col, 0).contains(u'*') ? pal.color(QPalette::Button)
                                                         : QColor(Qt::white));
        if (option.state & QStyle::State_Selected)
            p->fillRect(r, pal.color(QPalette::Highlight).lighter(170));
        // A day without an entry gets a grey frame and nothing more; the selection under it stays
        // visible.
        if (cell.trimmed().isEmpty()) {
            p->setPen(pal.color(QPalette::Mid));
            p->drawRect(r.adjusted(0, 0, -1, -1));
            p->restore();
            return;
        }
        // The time bar of the working hours between the day's start and end.
        const QString times = RcpsTag(cell, 'T');
        const QString status = RcpsTag(cell, 'U');
        // The text needs two five-character times with one separator, as in "09:00-18:00": the
        // first is taken from position 0, the second from position 6. Anything shorter draws no
        // bar.
        if (times.size() >= 11 && times.at(2) == u':') {
            const QTime s = QTime::fromString(times.mid(0, 5), QStringLiteral("HH:mm"));
            const QTime f = QTime::fromString(times.mid(6, 5), QStringLiteral("HH:mm"));
            const double ds = FDayStart.msecsSinceStartOfDay(), de = FDayEnd.msecsSinceStartOfDay();
            // Maps a time to a pixel in proportion to the displayed day. For a day of 09:00 to
            // 23:00 and a cell 90 pixels wide, 18:00 is 9/14 of the width, so the bar ends 58
            // pixels from the left. A day of zero length would divide by zero, hence the test.
            auto x = [&](const QTime& t) {
                return de == ds ? r.left()
                                : int(std::lround(r.left() + (t.msecsSinceStartOfDay() - ds) /
                                                                 (de - ds) * r.width()));
            };
            p->fillRect(QRect(QPoint(x(s), r.top()), QPoint(x(f), r.bottom())),
                        QColor(192, 192, 192));
        }
        const QColor statusColour = StatusFill(status, cell, FStatusTexts);
        if (statusColour.isValid())
            p->fillRect(r, statusColour);
        TextAt(p, r, 2, 2, times);
        TextAt(p, r, 2, 15, RcpsTag(cell, 'H'));
        // The third line has room for one thing: the status when there is one, otherwise the
        // room's code.
        TextAt(p, r, 2, 28, status.isEmpty() ? U("каб. ") + RcpsTag(cell, 'A') : status);
        p->setPen(Qt::red);
        p->drawRect(r.adjusted(0, 0, -1, -1));
        p->restore();
    }

    QTime FDayStart = QTime(9, 0), FDayEnd = QTime(23, 0);
    TStatusTexts FStatusTexts;

private:
    TRcpsBook& FBook;
    bool FSide;
    QCheckBox* FColour;
};

} // namespace

// --- the models
// --------------------------------------------------------------------------------------

TRcpsModel::TRcpsModel(TRcpsBook& book, bool side, QObject* parent)
    : QAbstractTableModel(parent), FBook(book), FSide(side)
{}

// Both models take their row count from the same book, so a row of the side grid belongs to the
// same specialist as that row of the main grid. The table is flat: a valid parent has no children.
int TRcpsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : FBook.RowCount();
}

int TRcpsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : FSide ? 1 : FBook.ColumnCount();
}

QVariant TRcpsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || role != Qt::DisplayRole)
        return {};
    // The book takes the column first and the row second, the reverse of a model index. The text
    // still holds its tags, which the delegate takes apart.
    return FSide ? FBook.Side.value(index.row()) : FBook.Cell(index.column(), index.row());
}

// A reset drops the current cell and the section sizes set by hand, so the callers set the widths
// again afterwards.
void TRcpsModel::Reload()
{
    beginResetModel();
    endResetModel();
}

// --- the window
// ----------------------------------------------------------------------------------------

TRcpsForm::TRcpsForm(QWidget* parent, TDatabase* db)
    : QWidget(parent), FBook(db ? db : MainDatabase()), FDM(EnsureRcpsDM())
{
    setObjectName(QStringLiteral("RcpsForm"));
    setWindowTitle(U("Расписание работы"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto* main = new QVBoxLayout(this);
    main->setContentsMargins(2, 2, 2, 2);

    RcpP = VisNamed(new QWidget(this), "RcpP");
    auto* tl = new QHBoxLayout(RcpP);
    tl->setContentsMargins(0, 0, 0, 0);
    DelBtn = VisBarButton(RcpP, "DelBtn", U("Удалить"), U("Удалить запись из расписания"));
    UpdBtn = VisBarButton(RcpP, "UpdBtn", U("Изменить"), U("Открыть запись для редактирования"));
    InsBtn = VisBarButton(RcpP, "InsBtn", U("Добавить"), U("Добавить новую запись"));
    OneClickDelBtn = VisBarButton(RcpP, "OneClickDelBtn", U("Ластик"), U("Удаление одним кликом"));
    BrushBtn =
        VisBarButton(RcpP, "BrushBtn", U("Кисть"), U("Копировать выделенный день на другие даты"));
    OneClickDelBtn->setCheckable(true);
    BrushBtn->setCheckable(true);
    CopyWeekBtn = VisBarButton(RcpP, "CopyWeekBtn", U("Копировать"),
                               U("Выделить неделю и взять в буфер обмена для копирования"));
    PasteWeekBtn =
        VisBarButton(RcpP, "PasteWeekBtn", U("Вставить"), U("Скопировать неделю из буфера обмена"));
    PrintBtn = VisBarButton(RcpP, "PrintBtn", U("Печать"), U("Печать расписания"));
    Print7Btn = VisBarButton(RcpP, "Print7Btn", U("Неделя"), U("Печать расписания на неделю"));
    ExcelBtn = VisBarButton(RcpP, "ExcelBtn", U("Табель"), U("Экспорт в Excel"));
    for (QPushButton* b : {DelBtn, UpdBtn, InsBtn, OneClickDelBtn, BrushBtn, CopyWeekBtn,
                           PasteWeekBtn, PrintBtn, Print7Btn, ExcelBtn})
        tl->addWidget(b);
    tl->addStretch();
    // The zoom of the grid, beside the tool panel (available also to a read-only user).
    auto* top = new QHBoxLayout;
    top->addWidget(RcpP, 1);
    WiderBtn = VisBarButton(this, "WiderBtn", QStringLiteral("<->"), U("Расширить клетки"));
    NarrowerBtn = VisBarButton(this, "NarrowerBtn", QStringLiteral(">-<"), U("Сузить клетки"));
    TallerBtn =
        VisBarButton(this, "TallerBtn", QStringLiteral("↕"), U("Расширить клетки по вертикали"));
    LowerBtn = VisBarButton(this, "LowerBtn", QStringLiteral("⇕"), U("Сузить клетки по вертикали"));
    EvenBtn =
        VisBarButton(this, "EvenBtn", QStringLiteral("|=|"), U("Упорядочить равномерно по ширине"));
    for (QPushButton* b : {WiderBtn, NarrowerBtn, TallerBtn, LowerBtn, EvenBtn}) {
        b->setMaximumWidth(36);
        top->addWidget(b);
    }
    main->addLayout(top);

    auto* nav = new QWidget(this);
    auto* nl = new TFlowLayout(nav); // wraps rather than widen the window
    DateBtn = VisBarButton(nav, "DateBtn", U("Календарь"), U("Календарь"));
    const auto move = [this](int days) { MoveFirstDay(days); };
    VisPagingPair(nav, false, WeekBackBtn, DayBackBtn, move);
    DateE = VisNamed(new QDateEdit(QDate::currentDate(), nav), "DateE");
    DateE->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    VisPagingPair(nav, true, WeekFwdBtn, DayFwdBtn, move);
    NColE = VisNamed(new QLineEdit(QStringLiteral("14"), nav), "NColE");
    NColE->setToolTip(U("Количество отображаемых дней"));
    NColE->setMaximumWidth(40);
    DaysUpBtn = VisBarButton(nav, "DaysUpBtn", QStringLiteral("+"), U("дн."));
    DaysDnBtn = VisBarButton(nav, "DaysDnBtn", QStringLiteral("-"), U("дн."));
    auto* fmt = new QLabel(U("Формат времени: "), nav);
    HoursMinutesRB = VisNamed(new QRadioButton(U("8 ч 30 м"), nav), "HoursMinutesRB");
    ColonRB = VisNamed(new QRadioButton(QStringLiteral("8:30"), nav), "ColonRB");
    ColonRB->setChecked(true);
    OnlyStaffCB = VisNamed(new QCheckBox(U("Только штатные"), nav), "OnlyStaffCB");
    ColourCB = VisNamed(new QCheckBox(U("Цвет"), nav), "ColourCB");
    ColourCB->setToolTip(U("Выделять цветом отделения"));
    ColourCB->setChecked(true);
    CabCB = VisNamed(new QCheckBox(U("По кабинету:"), nav), "CabCB");
    VisRoomFilter(nav, CabCodeE, CabSelBtn);
    RefreshBtn = VisBarButton(nav, "RefreshBtn", U("Обновить"), U("Обновить список"));
    HelpBtn = VisBarButton(nav, "HelpBtn", QStringLiteral("?"), U("Помощь"));
    for (QPushButton* b : {DaysUpBtn, DaysDnBtn, HelpBtn})
        b->setMaximumWidth(32);
    for (QWidget* w : std::initializer_list<QWidget*>{
             DateBtn, WeekBackBtn, DayBackBtn, DateE, DayFwdBtn, WeekFwdBtn, NColE, DaysUpBtn,
             DaysDnBtn, fmt, HoursMinutesRB, ColonRB, OnlyStaffCB, ColourCB, CabCB, CabCodeE,
             CabSelBtn, RefreshBtn, HelpBtn})
        nl->addWidget(w);
    main->addWidget(nav);

    auto* grids = new QHBoxLayout;
    RcpG = VisNamed(new QTableView(this), "RcpG");
    SalG = VisNamed(new QTableView(this), "SalG");
    RcpModel = new TRcpsModel(FBook, false, this);
    SalModel = new TRcpsModel(FBook, true, this);
    RcpG->setModel(RcpModel);
    SalG->setModel(SalModel);
    auto* rcpDelegate = new TRcpsDelegate(FBook, false, ColourCB, this);
    rcpDelegate->FDayStart = SettingTime("OPT_VISDAY_STA", "09:00");
    rcpDelegate->FDayEnd = SettingTime("OPT_VISDAY_FIN", "23:00");
    // The built-in texts of these messages are registered by the entries module's constructor, so
    // EnsureRcpsDM in the initialiser list has to run before this line.
    rcpDelegate->FStatusTexts = {GetMes(1043), GetMes(1044), GetMes(1045), GetMes(1046)};
    RcpG->setItemDelegate(rcpDelegate);
    SalG->setItemDelegate(new TRcpsDelegate(FBook, true, ColourCB, this));
    for (QTableView* g : {RcpG, SalG}) {
        g->horizontalHeader()->hide();
        g->verticalHeader()->hide();
        g->verticalHeader()->setDefaultSectionSize(44);
        g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    }
    RcpG->horizontalHeader()->setDefaultSectionSize(90);
    SalG->setFixedWidth(110);
    SalG->horizontalHeader()->setDefaultSectionSize(100);
    SalG->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    SalG->setSelectionMode(QAbstractItemView::NoSelection);
    grids->addWidget(RcpG, 1);
    grids->addWidget(SalG);
    main->addLayout(grids, 1);
    // Either grid scrolled vertically scrolls the other to the same top row.
    connect(RcpG->verticalScrollBar(), &QScrollBar::valueChanged, SalG->verticalScrollBar(),
            &QScrollBar::setValue);
    // The two connections do not chase each other: setting a scroll bar to the value it already
    // has emits nothing.
    connect(SalG->verticalScrollBar(), &QScrollBar::valueChanged, RcpG->verticalScrollBar(),
            &QScrollBar::setValue);

    RcpG->setContextMenuPolicy(Qt::ActionsContextMenu);
    const auto action = [this](const QString& text, const QKeySequence& key,
                               const std::function<void()>& slot) {
        return VisGridAction(this, RcpG, text, key, slot);
    };
    InsItem = action(U("&Добавить"), QKeySequence(Qt::Key_Insert), [this] { InsertItemClick(); });
    UpdItem = action(U("&Изменить"), QKeySequence(Qt::Key_Return), [this] { UpdateItemClick(); });
    DelItem = action(U("&Удалить"), QKeySequence(Qt::Key_Delete), [this] { DeleteItemClick(); });
    DocItem = action(U("Открыть карту сотрудника"), QKeySequence(Qt::CTRL | Qt::Key_Return),
                     [this] { DocUpdItemClick(); });
    auto* sortMenu = new QMenu(U("Сортировать"), this);
    auto* sortGroup = new QActionGroup(this);
    const std::pair<const char*, TRcpsSort> sorts[] = {{"По подразделению", TRcpsSort::ByDivision},
                                                       {"По имени", TRcpsSort::ByName},
                                                       {"По кабинету", TRcpsSort::ByRoom}};
    for (const auto& [text, sort] : sorts) {
        // A plain copy, because a C++17 lambda cannot capture a name from a structured binding.
        const TRcpsSort s = sort;
        QAction* a = sortMenu->addAction(U(text), this, [this, s] {
            FBook.State.Sort = s;
            InitRefreshAll();
        });
        a->setCheckable(true);
        a->setChecked(s == TRcpsSort::ByDivision);
        sortGroup->addAction(a);
    }
    RcpG->addAction(sortMenu->menuAction());

    connect(InsBtn, &QPushButton::clicked, this, [this] { InsertItemClick(); });
    connect(UpdBtn, &QPushButton::clicked, this, [this] { UpdateItemClick(); });
    connect(DelBtn, &QPushButton::clicked, this, [this] { DeleteItemClick(); });
    connect(CopyWeekBtn, &QPushButton::clicked, this, [this] { CopyWeekBtnClick(); });
    connect(PasteWeekBtn, &QPushButton::clicked, this, [this] { PastWeekBtnClick(); });
    connect(PrintBtn, &QPushButton::clicked, this, [this] { Print31BtnClick(); });
    connect(Print7Btn, &QPushButton::clicked, this, [this] { Print7BtnClick(); });
    connect(ExcelBtn, &QPushButton::clicked, this, [this] { PrintExcelBtnClick(); });
    // The brush and the eraser exclude each other. Switching one off fires its toggled signal too,
    // but both handlers do nothing for off, so the exchange stops there.
    connect(OneClickDelBtn, &QPushButton::toggled, this, [this](bool on) {
        if (on)
            BrushBtn->setChecked(false);
    });
    connect(BrushBtn, &QPushButton::toggled, this, [this](bool on) {
        if (!on)
            return;
        OneClickDelBtn->setChecked(false);
        // The brush paints with the template's room; without one it would paint nothing useful.
        if (FDM->DefCabNo == 0) {
            ShowWarning(U("Выберите образец: щелкните по записи расписания или сохраните запись "
                          "в диалоге, затем включите кисть."));
            BrushBtn->setChecked(false);
        }
    });
    connect(DateBtn, &QPushButton::clicked, this, [this] {
        PickDateForm()->SetDate(DateE->date());
        if (ShowModal(PickDateForm()) == QDialog::Accepted) {
            // Setting the date in code does not fire editingFinished, so the refresh is called
            // explicitly.
            DateE->setDate(PickDateForm()->GetDate());
            InitRefreshAll();
        }
    });
    // editingFinished waits for Enter or the loss of focus, so typing a date loads the schedule
    // once rather than at each digit.
    connect(DateE, &QDateEdit::editingFinished, this, [this] { InitRefreshAll(); });
    // The buttons only change the text, and its textChanged signal does the refresh. Text that is
    // no number counts as 0, so plus gives 1, and minus stops at 1.
    connect(DaysUpBtn, &QPushButton::clicked, this,
            [this] { NColE->setText(QString::number(NColE->text().toInt() + 1)); });
    connect(DaysDnBtn, &QPushButton::clicked, this,
            [this] { NColE->setText(QString::number(std::max(1, NColE->text().toInt() - 1))); });
    connect(NColE, &QLineEdit::textChanged, this, [this] { InitRefreshAll(); });
    for (QRadioButton* r : {HoursMinutesRB, ColonRB})
        connect(r, &QRadioButton::clicked, this, [this] { InitRefreshAll(); });
    for (QCheckBox* c : {OnlyStaffCB, CabCB})
        connect(c, &QCheckBox::clicked, this, [this] { InitRefreshAll(); });
    // The colour is decided while painting, so a repaint is enough and the database is not read.
    connect(ColourCB, &QCheckBox::clicked, this, [this] {
        RcpG->viewport()->update();
        SalG->viewport()->update();
    });
    connect(RefreshBtn, &QPushButton::clicked, this, [this] { InitRefreshAll(); });
    auto fixedColumns = [this] {
        RcpG->setColumnWidth(0, 20);
        RcpG->setColumnWidth(1, NamesWidth(FBook, RcpG->fontMetrics()));
        RcpG->setRowHeight(0, 32);
        SalG->setRowHeight(0, 32);
    };
    // The new default size applies to all sections, including the number and name columns and the
    // header row, so fixedColumns must come last to give those their own sizes. Cells stop
    // shrinking at 8 pixels wide and 16 high.
    auto zoom = [this, fixedColumns](int dx, int dy) {
        QHeaderView* h = RcpG->horizontalHeader();
        h->setDefaultSectionSize(std::max(8, h->defaultSectionSize() + dx));
        for (QTableView* g : {RcpG, SalG})
            g->verticalHeader()->setDefaultSectionSize(
                std::max(16, g->verticalHeader()->defaultSectionSize() + dy));
        RcpModel->Reload();
        SalModel->Reload();
        fixedColumns();
    };
    connect(WiderBtn, &QPushButton::clicked, this, [zoom] { zoom(2, 0); });
    connect(NarrowerBtn, &QPushButton::clicked, this, [zoom] { zoom(-2, 0); });
    connect(TallerBtn, &QPushButton::clicked, this, [zoom] { zoom(0, 1); });
    connect(LowerBtn, &QPushButton::clicked, this, [zoom] { zoom(0, -1); });
    // Shares the visible width among the days. With a viewport of 1120 pixels and 14 days, each
    // day gets (1120 - 140) / 14 = 70 pixels, and the name column gets 1120 - 71 * 14 - 25 = 101.
    // The name column is set after fixedColumns because that call sizes it by the longest name.
    connect(EvenBtn, &QPushButton::clicked, this, [this, fixedColumns] {
        const int n = std::max(1, FBook.State.Days);
        const int width = RcpG->viewport()->width();
        RcpG->horizontalHeader()->setDefaultSectionSize(
            std::max(8, int(std::lround(double(width - 140) / n))));
        RcpModel->Reload();
        fixedColumns();
        const int def = RcpG->horizontalHeader()->defaultSectionSize();
        RcpG->setColumnWidth(1, std::max(40, width - (def + 1) * n - 25));
    });
    connect(HelpBtn, &QPushButton::clicked, this,
            [] { ShowMessage(U("Справка в этой версии программы недоступна.")); });
    ConnectVisRoomFilter(this, CabSelBtn, RoomFilterNo, CabCodeE, CabCB,
                         [this] { InitRefreshAll(); });
    // This has to follow setModel, which gives the view a new selection model. The signal comes
    // for the keyboard as well as the mouse, and also when InitRefreshAll selects the old cell
    // again.
    connect(RcpG->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& cur) {
                if (cur.isValid())
                    SelectCell(cur.column(), cur.row());
            });
    connect(RcpG, &QTableView::doubleClicked, this, [this] {
        if (!HasUserFunction(RcpsReadOnlyRight))
            UpdateItemClick();
    });
    InitJobCabFilter(RoomFilterNo, CabCB, CabCodeE);
    // A scroll area gets its wheel events through the viewport, so a filter on the view itself
    // would miss them.
    RcpG->viewport()->installEventFilter(this);
    ApplyRights();
}

TRcpsForm::~TRcpsForm() = default;

// A read-only user loses the tool panel, printing included, and the three editing actions with
// their shortcuts. The specialist's card, the zoom and the filters stay available.
void TRcpsForm::ApplyRights()
{
    const bool readOnly = HasUserFunction(RcpsReadOnlyRight);
    RcpP->setEnabled(!readOnly);
    for (QAction* a : {InsItem, UpdItem, DelItem})
        a->setEnabled(!readOnly);
}

void TRcpsForm::ReadState()
{
    TRcpsState& s = FBook.State;
    s.First = DateE->date();
    bool ok = false;
    const int days = NColE->text().trimmed().toInt(&ok);
    // A count that is no positive whole number leaves the previous number of days in force.
    if (ok && days >= 1)
        s.Days = days;
    s.OnlyStaff = OnlyStaffCB->isChecked();
    s.ByCab = CabCB->isChecked();
    s.CabNo = RoomFilterNo;
    s.HoursMinutes = HoursMinutesRB->isChecked();
    s.Div = MainDivFilter(QStringLiteral("PRP_DIV_NO"));
}

void TRcpsForm::InitRefreshAll()
{
    // A days count that is not a positive whole number refreshes nothing.
    bool ok = false;
    const int days = NColE->text().trimmed().toInt(&ok);
    if (!ok || days < 1) {
        Dialogs().Beep();
        return;
    }
    // Refresh takes no arguments, so the state must be filled from the controls first.
    ReadState();
    try {
        FBook.Refresh();
    } catch (const EDatabaseError& e) {
        // After an error the code goes on, because the views must still match whatever rows and
        // columns the book now holds.
        ShowError(e.Message);
    }
    RcpModel->Reload();
    SalModel->Reload();
    // The reset has put the sections back to the default size, so the narrow number column, the
    // name column and the header row are sized again.
    RcpG->setColumnWidth(0, 30);
    RcpG->setColumnWidth(1, NamesWidth(FBook, RcpG->fontMetrics()));
    RcpG->setRowHeight(0, 32);
    SalG->setRowHeight(0, 32);
    // The new period or filter may have fewer days or rows, so the old position is checked before
    // it is selected. Selecting it runs SelectCell again.
    if (SelRow > 0 && SelRow < RcpModel->rowCount() && SelCol < RcpModel->columnCount())
        RcpG->selectionModel()->setCurrentIndex(RcpModel->index(SelRow, SelCol),
                                                QItemSelectionModel::ClearAndSelect);
}

void TRcpsForm::MoveFirstDay(int days)
{
    DateE->setDate(DateE->date().addDays(days));
    InitRefreshAll();
}

// Works in three steps: remember the cell, take its entry as the template, then apply the active
// tool. Column 0 and the header row end after the first step, column 1 after the second, and only
// columns from 2 on hold days. The position is stored first because the editing commands use it
// whatever happens later.
void TRcpsForm::SelectCell(int col, int row)
{
    SelCol = col;
    SelRow = row;
    if (col == 0 || row == 0)
        return;
    const double key = FBook.CellReceptionNo(col, row);
    // While the brush is on, the template stays fixed; otherwise each filled cell it passes would
    // replace the sample being painted.
    if (!BrushBtn->isChecked() && key != 0) {
        // The clicked entry becomes the template of the next one.
        const QString cell = FBook.Cell(col, row);
        const QString times = RcpsTag(cell, 'T');
        // The room's number is read from the record itself. If the entry has gone in the meantime,
        // the number becomes 0, which the dialog takes as the specialist's own room.
        TQuery q(FBook.Database());
        q.SetSql(QStringLiteral("select RCP_CAB_NO from RECEPTIONS where RCP_NO = :RcpNo"));
        q.SetParam(QStringLiteral("RcpNo"), key);
        q.Open();
        FDM->DefCabNo = q.Eof() ? 0 : q.Fields(0).AsFloat();
        FDM->DefCabCode = RcpsTag(cell, 'A');
        FDM->DefStatus = RcpsTag(cell, 'U');
        // For "09:00-18:00" these two give "09:00" and "18:00". A cell without times leaves both
        // empty.
        FDM->DefStaTime = times.mid(0, 5);
        FDM->DefFinTime = times.mid(6, 5);
        FDM->DefDocName = RcpsTag(FBook.Cell(0, row), 'N');
    }
    if (col < 2)
        return;
    bool changed = false;
    // The brush fills an empty cell or overwrites a filled one from the template. The eraser acts
    // on filled cells only and asks nothing, unlike the delete command.
    if (BrushBtn->isChecked())
        changed = key == 0 ? FBook.InsertReceptionAtCell(col, row, *FDM)
                           : FBook.UpdateReceptionAtCell(col, row, *FDM);
    else if (OneClickDelBtn->isChecked() && key != 0)
        changed = FBook.DeleteReceptionAtCell(col, row);
    if (changed) {
        // A stroke repaints its own cell and the row's totals instead of reloading the schedule,
        // which keeps painting over many days quick.
        const QModelIndex i = RcpModel->index(row, col);
        Q_EMIT RcpModel->dataChanged(i, i);
        // The row's hours and pay beside it follow the stroke.
        const QModelIndex side = SalModel->index(row, 0);
        Q_EMIT SalModel->dataChanged(side, side);
    }
}

void TRcpsForm::ReleaseModes()
{
    BrushBtn->setChecked(false);
    OneClickDelBtn->setChecked(false);
}

// Completes the template with what only the grid knows: the specialist of the selected row and the
// day of the selected column, or the first day shown when the selection is on the left columns. A
// row outside the list gives specialist 0. An empty or unreadable time becomes 00:00, since a
// valid date with an invalid time is taken as midnight.
void TRcpsForm::PrepareTemplate()
{
    FDM->DefDocNo =
        SelRow > 0 && size_t(SelRow) < FBook.RowDocs.size() ? FBook.RowDocs[size_t(SelRow)] : 0;
    const QDate day = SelCol >= 2 ? FBook.DayOfColumn(SelCol) : FBook.State.First;
    FDM->DefSta = QDateTime(day, QTime::fromString(FDM->DefStaTime, QStringLiteral("HH:mm")));
    FDM->DefFin = QDateTime(day, QTime::fromString(FDM->DefFinTime, QStringLiteral("HH:mm")));
}

bool TRcpsForm::InsertItemClick()
{
    // The right is tested again here, so the command refuses by itself and does not depend on the
    // disabled buttons.
    if (HasUserFunction(RcpsReadOnlyRight)) {
        Dialogs().Beep();
        return false;
    }
    // The dialog reads the template when it is first shown, so it must be complete before the
    // insert starts.
    PrepareTemplate();
    const bool stored = FDM->InsertReception();
    if (stored)
        InitRefreshAll();
    return stored;
}

bool TRcpsForm::UpdateItemClick()
{
    // The modes go off first because the refresh after a store selects the cell again, and an
    // active brush or eraser would then act on it.
    ReleaseModes();
    PrepareTemplate();
    if (HasUserFunction(RcpsReadOnlyRight))
        return false;
    bool stored = false;
    // The column decides what is opened: on a day it is the entry, and an empty day opens nothing;
    // on the left columns it is the specialist's card, with the number PrepareTemplate has just
    // set.
    if (SelCol >= 2) {
        const double key = FBook.CellReceptionNo(SelCol, SelRow);
        if (key == 0)
            return false;
        stored = FDM->UpdateReception(key);
    } else if (SelRow > 0 && FDM->DefDocNo != 0) {
        stored = OpenRecordWindow(RecordForm::Doctor, FDM->DefDocNo);
    }
    if (stored)
        InitRefreshAll();
    return stored;
}

// Opens the specialist's card from whichever column is selected, day cells included, and leaves
// the template alone.
bool TRcpsForm::DocUpdItemClick()
{
    const double doc =
        SelRow > 0 && size_t(SelRow) < FBook.RowDocs.size() ? FBook.RowDocs[size_t(SelRow)] : 0;
    if (doc == 0)
        return false;
    const bool stored = OpenRecordWindow(RecordForm::Doctor, doc);
    if (stored)
        InitRefreshAll();
    return stored;
}

bool TRcpsForm::DeleteItemClick()
{
    // The left columns hold no entry, so they give key 0 and nothing is asked or deleted.
    const double key = SelCol >= 2 ? FBook.CellReceptionNo(SelCol, SelRow) : 0;
    if (key == 0 || HasUserFunction(RcpsReadOnlyRight))
        return false;
    if (!AskYesNo(U("Удалить запись из расписания ?")))
        return false;
    try {
        TTransactionScope tx(FBook.Database());
        TQuery q(FBook.Database());
        q.SetSql(QStringLiteral("delete from RECEPTIONS where RCP_NO = :RcpNo"));
        q.SetParam(QStringLiteral("RcpNo"), key);
        q.ExecSql();
        // The commit is the last step of the block: an error in the statement jumps to the handler
        // before reaching it, and the grid is not reloaded.
        tx.Commit();
    } catch (const EDatabaseError& e) {
        ShowError(e.Message);
        return false;
    }
    InitRefreshAll();
    return true;
}

void TRcpsForm::CopyWeekBtnClick()
{
    const QModelIndexList sel = RcpG->selectionModel()->selectedIndexes();
    if (sel.isEmpty()) {
        FBook.CopyRange(SelCol, SelRow, SelCol, SelRow);
        return;
    }
    // The starting values are beyond any real index, so the first cell sets all four bounds. The
    // copy is the rectangle around the selection: cells at column 3, row 2 and column 6, row 4
    // give columns 3 to 6 and rows 2 to 4, gaps included. With nothing selected, the remembered
    // cell is copied alone.
    int left = INT_MAX, top = INT_MAX, right = -1, bottom = -1;
    for (const QModelIndex& i : sel) {
        left = std::min(left, i.column());
        right = std::max(right, i.column());
        top = std::min(top, i.row());
        bottom = std::max(bottom, i.row());
    }
    FBook.CopyRange(left, top, right, bottom);
}

// Only the day of the selected column is passed on, not the row, so the selection sets where the
// copy begins in time. The left columns have no day and are refused.
bool TRcpsForm::PastWeekBtnClick()
{
    if (SelCol < 2)
        return false;
    const bool pasted = FBook.Paste(FBook.DayOfColumn(SelCol));
    if (pasted)
        InitRefreshAll();
    return pasted;
}

namespace {

// Prints ready-made text lines, one model row for each, under a title with the organization, the
// division and the period. The fixed-width font keeps characters at the same position of different
// lines under one another.
void PreviewLines(const QStringList& lines, const QString& periodText)
{
    QStandardItemModel model;
    for (const QString& l : lines)
        model.appendRow(new QStandardItem(l));
    TReport r;
    r.Page().Landscape();
    r.SetModel(&model);
    QFont mono(QStringLiteral("Monospace"));
    mono.setStyleHint(QFont::TypeWriter);
    mono.setPointSize(8);
    r.SetFont(mono);
    QString org;
    // The organization's line stays empty when the module does not exist or holds no organization
    // number.
    if (TPreDM* pre = PreDM(); pre && pre->OurOrgNo != 0)
        org = SelectStr(QStringLiteral("select ORG_NAME from ORGANIZATIONS where ORG_NO = :OrgNo"),
                        {{QStringLiteral("OrgNo"), pre->OurOrgNo}});
    const TNavigatorState& nav = NavigatorState();
    // The division is named only while the main window filters by one; otherwise a dash is
    // printed.
    const QString div = nav.ByDiv && nav.CurDivNo != 0
                            ? SelectStr(QStringLiteral("select DIV_NAME from DIVISIONS where "
                                                       "DIV_NO = :DivNo"),
                                        {{QStringLiteral("DivNo"), nav.CurDivNo}})
                            : QStringLiteral("-");
    auto& title = r.Title(24);
    title.Text(QRectF(0, 0, r.Width(), 8), U("РАСПИСАНИЕ РАБОТЫ")).Bold().Center().Size(12);
    title.Text(QRectF(0, 8, r.Width(), 5), org);
    title.Text(QRectF(0, 13, r.Width(), 5), U("По подразделению: ") + div);
    title.Text(QRectF(0, 18, r.Width(), 5), periodText);
    r.Detail(4).Field(0, 0, r.Width());
    r.PageFooter(5).Cell(0, r.Width(), TValue::PageNumber()).Right();
    PreviewReportDocument(r.Build(), U("Расписание работы"));
}

} // namespace

void TRcpsForm::Print7BtnClick()
{
    const QString fmt = QStringLiteral("dd.MM.yyyy");
    // Both ends count, so six days are added for a week: from the 1st to the 7th.
    PreviewLines(FBook.WeekLines(), U("На неделю с: ") + FBook.State.First.toString(fmt) +
                                        U(" по: ") + FBook.State.First.addDays(6).toString(fmt));
}

void TRcpsForm::Print31BtnClick()
{
    PreviewLines(FBook.MonthLines(),
                 GetMes(1048) + FBook.State.First.toString(QStringLiteral("dd.MM.yyyy")));
}

// With a file name the timesheet is just written there. Without one it goes to the temporary
// folder and is opened afterwards; the time in its name, down to the second, keeps it apart from
// earlier exports that may still be open.
bool TRcpsForm::PrintExcelBtnClick(const QString& fileName)
{
    QString target = fileName;
    if (target.isEmpty()) {
        const QString dir = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
        target = QDir(dir).filePath(
            U("Табель ") +
            QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")) +
            QStringLiteral(".xlsx"));
    }
    QString error;
    if (!FBook.WriteTimesheet(target, ExcelTemplatePath(U("Табель.xls")), &error)) {
        ShowError(U("Табель не записан: ") + error);
        return false;
    }
    if (fileName.isEmpty()) {
        // The workbook is the program's own, written just now: its folder is allowed.
        const QString folder = QFileInfo(target).absolutePath();
        OpenFileInShell(target, folder, {folder});
    }
    return true;
}

// The schedule is loaded at the first showing, not in the constructor. Later showings, such as
// after a restore, keep the rows and the selection as they were.
void TRcpsForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (FShown)
        return;
    FShown = true;
    InitRefreshAll();
}

void TRcpsForm::changeEvent(QEvent* event)
{
    // The main window sets the active form code when this window's frame is activated.
    QWidget::changeEvent(event);
    // The rights are read again at each activation, since the check depends on which form is the
    // active one.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        ApplyRights();
}

bool TRcpsForm::eventFilter(QObject* watched, QEvent* event)
{
    // A turn of the mouse wheel over the grid ends the brush and one-click delete.
    if (event->type() == QEvent::Wheel)
        ReleaseModes();
    // The event is passed on, so the wheel still scrolls the grid.
    return QWidget::eventFilter(watched, event);
}

// Gives the window registry a way to create this window on demand. No database is passed, so the
// window works on the main one.
void RegisterRcpsForm()
{
    RegisterWindowFactory(RcpsFormSlot, [](QWidget* owner) { return new TRcpsForm(owner); });
}
