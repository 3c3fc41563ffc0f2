/*
 * Builds the payroll window and runs it: the filter controls, the line lists and summaries of four
 * specialist roles, and the general statement. Filter() turns the controls into one filter value,
 * which goes to the statement builders; their results fill the grids, captions and totals. FStale
 * marks the pages whose data no longer matches the controls, and a page is read only when it is
 * shown. While FBuilding is set, refresh requests are dropped, so several controls can change at
 * the cost of one reading. The payroll commands collect the keys of the selected lines, hand them
 * to the data functions in one call and then reread the list.
 */
#include "finance/payroll/OslsForm.h"

#include "clients/staff/StaffData.h"
#include "core/db/Query.h"
#include "core/db/QueryModel.h"
#include "core/db/SharedQueries.h"
#include "core/lib/BaseLib.h"
#include "core/lib/BaseLibEdit.h"
#include "core/lib/Lib.h"
#include "core/lib/Localization.h"
#include "core/lib/Lookups.h"
#include "core/report/ExcelLib.h"
#include "core/shell/FormsRegistry.h"
#include "core/shell/MainState.h"
#include "core/shell/ModuleNames.h"
#include "core/shell/RecordOpeners.h"
#include "core/shell/UserRights.h"
#include "core/ui/BaseLibWindows.h"
#include "core/ui/Dialogs.h"
#include "core/ui/GridColumns.h"
#include "core/ui/ListExport.h"
#include "core/ui/ModalRunner.h"
#include "core/ui/PickDate.h"
#include "core/ui/Process.h"
#include "finance/services/OjbsData.h"
#include "finance/services/OjbsPrint.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QDateEdit>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProxyStyle>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTextStream>
#include <QToolButton>

namespace {

// Tabs padded along their caption by a few pixels only.
class TCompactTabStyle : public QProxyStyle
{
public:
    // A tab bar does not take ownership of a style given to it, so the style is tied to an owner
    // that deletes it.
    explicit TCompactTabStyle(QObject* owner) { setParent(owner); }
    int pixelMetric(PixelMetric metric, const QStyleOption* option,
                    const QWidget* widget) const override
    {
        // Only the padding along the caption changes; every other metric goes to the base style,
        // so the tabs otherwise look like the rest of the window.
        if (metric == PM_TabBarTabHSpace)
            return 8;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

// Passed on in the filter as SeeHidden.
constexpr int RightHidden = 100000;
// Setting and removing the verification mark are two separate rights, so a user may hold one
// without the other. Each is checked for its button's state and again when the command runs.
constexpr int RightVerify = 100050;
constexpr int RightUnverify = 100063;
// Stored as the active form code when this window loses activation and no other window has put its
// own code there.
constexpr int DeactivatedCode = 72;

// With `multi`, several rows can be selected, which the role lists need because the payroll
// commands work on the selected lines. The summaries and statements take a single row.
QTableView* NewGrid(QWidget* parent, bool multi)
{
    auto* g = new QTableView(parent);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setSelectionMode(multi ? QAbstractItemView::ExtendedSelection
                              : QAbstractItemView::SingleSelection);
    g->verticalHeader()->setDefaultSectionSize(20);
    return g;
}

// Stacks a caption, the grid and a status line. The two labels are created here and handed back
// through the references, so the caller can change their text after each reading; the panel owns
// them and also becomes the grid's parent.
QWidget* Panel(QWidget* parent, QLabel*& caption, QTableView* grid, QLabel*& status)
{
    auto* w = new QWidget(parent);
    auto* l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    caption = new QLabel(w);
    status = new QLabel(w);
    // Lets the user select the totals with the mouse and copy them.
    status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    grid->setParent(w);
    l->addWidget(caption);
    l->addWidget(grid, 1);
    l->addWidget(status);
    return w;
}

// Writes the rows in a fixed column order that the header labels, the export field names and the
// report's column numbers all rely on. With `general` there are 14 columns: number, name, four
// outputs, four payments, hours, rate, hourly pay and total. Without it there are five: number,
// name, hours, rate and hourly pay. Moving a cell means moving it in all those places.
void FillModel(QStandardItemModel* m, const QList<TOslsRow>& rows, bool general)
{
    // Only the rows are removed; clearing the whole model would also drop the header labels and
    // the field names kept beside them.
    m->removeRows(0, m->rowCount());
    const auto money = [](double v) {
        auto* it = new QStandardItem(QString::number(v, 'f', 2));
        // The cell shows two decimals while this role keeps the full number: 10.12345 is shown as
        // 10.12 and stays 10.12345 underneath.
        it->setData(v, Qt::UserRole);
        it->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return it;
    };
    for (const TOslsRow& r : rows) {
        QList<QStandardItem*> items{new QStandardItem(QString::number(r.PerNo, 'f', 0)),
                                    new QStandardItem(r.Name)};
        if (general) {
            // A role the specialist did not act in gets an empty cell instead of 0.00. The empty
            // item still has to be added, or the later values would slide one column to the left.
            for (int i = 0; i < 4; ++i)
                items << (r.InRole[i] ? money(r.Job[i]) : new QStandardItem());
            for (int i = 0; i < 4; ++i)
                items << (r.InRole[i] ? money(r.Pay[i]) : new QStandardItem());
        }
        items << money(r.Hours) << money(r.HourPrc) << money(r.SumRcps);
        if (general)
            items << money(r.Total);
        // The model takes ownership of the items, so they are not deleted here.
        m->appendRow(items);
    }
}

} // namespace

TOslsForm::TOslsForm(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("OslsForm"));
    setWindowTitle(QStringLiteral("Расчет зарплаты"));
    // Closing the window deletes it together with its queries, so a pointer to it must not be kept
    // past that point.
    setAttribute(Qt::WA_DeleteOnClose);
    TDatabase* db = &RequireMainDatabase();
    // Each role has its own query for the list and for the summary, so rereading one role leaves
    // the results of the others open. The lists start sorted by date.
    for (int i = 0; i < 4; ++i) {
        FViews[i] = std::make_unique<TQuery>(db);
        FSums[i] = std::make_unique<TQuery>(db);
        FSort[i] = QStringLiteral("OJB_DATE");
    }
    // The order matters: Build creates the controls and gives them the object names that
    // translation looks up, then the texts are translated. Only after that is FBuilding cleared,
    // so that the first refresh is not dropped.
    Build();
    LocalizeForm(this);
    FBuilding = false;
    // Marks all three pages as out of date but reads only the page in front, the detailed lists.
    InitRefreshAll();
}

TOslsForm::~TOslsForm() = default;

// Creates the controls, models and connections once. The order in which pages are added to OslsPC
// is part of the logic: 0 is the detailed lists, 1 the summaries and 2 the general statement, and
// the refresh, print and export code tests these numbers.
void TOslsForm::Build()
{
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(2, 2, 2, 2);
    auto* filters = new QGroupBox(this);
    auto* fl = new QGridLayout(filters);
    fl->setVerticalSpacing(1);
    root->addWidget(filters);
    ByDateCB = new QCheckBox(QStringLiteral("За период с:"), filters);
    ByDateCB->setChecked(true);
    FromE = new QDateEdit(QDate::currentDate().addDays(-7), filters);
    ToE = new QDateEdit(QDate::currentDate(), filters);
    for (QDateEdit* e : {FromE, ToE}) {
        e->setCalendarPopup(true);
        e->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
        // Changing a date also switches the period filter on. When the box is not ticked, ticking
        // it sends the toggled signal, which does the refresh; refreshing here as well would read
        // everything twice.
        connect(e, &QDateEdit::dateChanged, this, [this] {
            if (ByDateCB->isChecked())
                InitRefreshAll();
            else
                ByDateCB->setChecked(true);
        });
    }
    auto* period = new QHBoxLayout;
    period->addWidget(ByDateCB);
    period->addWidget(FromE);
    period->addWidget(new QLabel(QStringLiteral("по:"), filters));
    period->addWidget(ToE);
    // Adds a small button to whichever row is passed in; it serves both the period row and the
    // four specialist rows.
    const auto tool = [&](QBoxLayout* l, const QString& text, const QString& tip, auto fn) {
        auto* b = new QToolButton(filters);
        b->setText(text);
        b->setToolTip(tip);
        connect(b, &QToolButton::clicked, this, fn);
        l->addWidget(b);
    };
    tool(period, QStringLiteral("<"), QStringLiteral("Листать на день назад"),
         [this] { ShiftDay(-1); });
    tool(period, QStringLiteral("Д"), QStringLiteral("Выбор даты просмотра"),
         [this] { PickViewDay(); });
    tool(period, QStringLiteral(">"), QStringLiteral("Листать на день вперед"),
         [this] { ShiftDay(1); });
    ByPaidCB = new QCheckBox(QStringLiteral("Только оплаченные счета"), filters);
    ByPaidCB->setToolTip(QStringLiteral("Учитывать услуги только по оплаченным (закрытым) счетам"));
    // Has no refresh of its own: the tick is looked at only after a client card has been opened
    // from a list.
    LiveCB = new QCheckBox(QStringLiteral("R"), filters);
    LiveCB->setToolTip(QStringLiteral("Обновлять списки после редактирования карты"));
    period->addWidget(ByPaidCB);
    period->addWidget(LiveCB);
    period->addStretch();
    fl->addLayout(period, 0, 0, 1, 4);
    connect(ByDateCB, &QCheckBox::toggled, this, [this] { InitRefreshAll(); });
    connect(ByPaidCB, &QCheckBox::toggled, this, [this] { InitRefreshAll(); });
    for (int i = 0; i < 4; ++i) {
        auto* h = new QHBoxLayout;
        ByDocCB[i] = new QCheckBox(QStringLiteral("Сп%1:").arg(i + 1), filters);
        DocE[i] = new QLineEdit(filters);
        DocE[i]->setReadOnly(true);
        h->addWidget(ByDocCB[i]);
        h->addWidget(DocE[i], 1);
        tool(h, QStringLiteral("..."), QStringLiteral("Выбор специалиста %1").arg(i + 1),
             [this, i] {
                 QString key;
                 // The key comes back as text. An empty or non-numeric text converts to 0, and
                 // then the specialist number chosen earlier is kept.
                 const bool ticked = PickDocFilter(key, DocE[i], ByDocCB[i]);
                 const double no = key.toDouble();
                 if (no != 0)
                     FDocNo[i] = no;
                 if (ticked)
                     InitRefreshAll();
             });
        connect(ByDocCB[i], &QCheckBox::toggled, this, [this] { InitRefreshAll(); });
        // Places the four choices two to a row, each two columns wide: i = 0 and 1 go to row 1 at
        // columns 0 and 2, i = 2 and 3 to row 2 at the same columns.
        fl->addLayout(h, 1 + i / 2, (i % 2) * 2, 1, 2);
    }
    auto* legend = new QLabel(QStringLiteral("Обозначения: ВРБ - выработка , ЗП - зарплата, Сп1 - "
                                             "Специалист 1, Сп2 - Специалист 2, ПЧС - почасовая, "
                                             "Цу - цена услуги, Оу - отчисление по услуге, Ксп - "
                                             "личный коэффициент, ЗГ - зарплатная группа"),
                              filters);
    legend->setWordWrap(true); // beside the navigator the line is wider than the window
    fl->addWidget(legend, 3, 0, 1, 4);

    // Commands, in two rows.
    auto* cmds = new QHBoxLayout;
    auto* cmds2 = new QHBoxLayout;
    root->addLayout(cmds);
    root->addLayout(cmds2);
    // Adds the button to the row `cmds` points to at the moment of the call. The pointer is
    // captured by reference, so reassigning it further down moves the later buttons to the second
    // row.
    const auto button = [&](const QString& text, auto fn) {
        auto* b = new QPushButton(text, this);
        connect(b, &QPushButton::clicked, this, fn);
        cmds->addWidget(b);
        return b;
    };
    button(QStringLiteral("Обновить список   F10"), [this] { InitRefreshAll(); });
    button(QStringLiteral("1) ЗП Сп = Цу * Оу   "), [this] { RunOperation(TSalOp::Price); });
    button(QStringLiteral("2) ЗП Сп = Цу * Ксп  "), [this] { RunOperation(TSalOp::Ko); });
    button(QStringLiteral("3) ЗП Сп = F (Цу,ЗГ)"), [this] { RunOperation(TSalOp::SalaryGroup); });
    // The tick is read when an operation runs and goes to clearing as well as to the three
    // formulas.
    OnlyZeroCB = new QCheckBox(QStringLiteral("Изменять только нулевые"), this);
    OnlyZeroCB->setChecked(true);
    cmds->addWidget(OnlyZeroCB);
    button(QStringLiteral("Обнулить Отч Сп..."), [this] { RunOperation(TSalOp::Clear); });
    button(QStringLiteral("Заполнить пустые цены..."), [this] { FillPrices(); });
    cmds->addStretch();
    // From here on `button` fills the second row.
    cmds = cmds2;
    // The two verification buttons are kept in fields because Activate enables or disables them by
    // the user's rights.
    VerifyBtn = button(QStringLiteral("Верификация..."), [this] { SetCheckMarks(1); });
    UnverifyBtn = button(QStringLiteral("Снять верификацию..."), [this] { SetCheckMarks(0); });
    button(QStringLiteral("Выделить все"), [this] {
        const int r = ActiveRole();
        SelectAllRows(*FViews[r - 1], RoleGrid[r - 1]);
    });
    button(QStringLiteral("Карта клиента"), [this] { OpenClientCard(); });
    button(QStringLiteral("Карта специалиста"), [this] { OpenSpecialistCard(); });
    button(QStringLiteral("Экспорт в Excel"), [this] { ExportExcel(); });
    button(QStringLiteral("Экспорт в текст..."), [this] { ExportText(); });
    PrintBtn = button(QStringLiteral("Печать..."), [this] { PrintStatement(); });
    cmds->addStretch();

    // Pages.
    OslsPC = new QTabWidget(this);
    root->addWidget(OslsPC, 1);
    DetailPC = new QTabWidget(OslsPC);
    DetailPC->setTabPosition(QTabWidget::West);
    // The four roles' captions are read whole down the page's side: the style's wide padding
    // along a tab would make them longer than the page at 1366x768, cutting "Специалисты 4".
    DetailPC->tabBar()->setStyle(new TCompactTabStyle(this));
    DetailPC->tabBar()->setElideMode(Qt::ElideNone);
    SumPC = new QTabWidget(OslsPC);
    // One menu serves all four role lists. Its items therefore do not remember which list they
    // were opened on, but find the role from the shown tab or the focused grid when they run.
    auto* menu = new QMenu(this);
    const auto item = [&](const QString& text, auto fn) {
        connect(menu->addAction(text), &QAction::triggered, this, fn);
    };
    item(QStringLiteral("&Обновить список..."), [this] { InitRefreshAll(); });
    item(QStringLiteral("Установить &дату просмотра"), [this] { PickViewDay(); });
    item(QStringLiteral("Рассчитать зарплату по алгоритму &1: ЗП Сп = Цу * Оу"),
         [this] { RunOperation(TSalOp::Price); });
    item(QStringLiteral("Рассчитать зарплату по алгоритму &2: ЗП Сп = Цу * Ксп  "),
         [this] { RunOperation(TSalOp::Ko); });
    item(QStringLiteral("Рассчитать зарплату по алгоритму &3: ЗП Сп = F (Цу,ЗГ)"),
         [this] { RunOperation(TSalOp::SalaryGroup); });
    // FocusedRoleGrid answers only for roles 1 and 2, so on the lists of roles 3 and 4 this item
    // does nothing.
    item(QStringLiteral("&Выделить все"), [this] {
        if (QTableView* g = FocusedRoleGrid())
            SelectAllRows(*FViews[ActiveRole() - 1], g);
    });
    item(QStringLiteral("Открыть &карту клиента"), [this] { OpenClientCard(); });
    item(QStringLiteral("Открыть &карту специалиста"), [this] { OpenSpecialistCard(); });
    item(QStringLiteral("Экпорт в MS Excel"), [this] { ExportExcel(); });
    item(QStringLiteral("&Экспорт в текст..."), [this] { ExportText(); });
    for (int i = 0; i < 4; ++i) {
        const int role = i + 1;
        RoleGrid[i] = NewGrid(DetailPC, true);
        DetailPC->addTab(Panel(DetailPC, RoleCaption[i], RoleGrid[i], RoleStatus[i]),
                         QStringLiteral("Специалисты %1").arg(role));
        // The model works on the query through a plain pointer; the query stays owned by the form.
        FViewModels[i] = new TQueryModel(FViews[i].get(), this);
        RoleGrid[i]->setModel(FViewModels[i]);
        FViewModels[i]->AttachView(RoleGrid[i]);
        RoleGrid[i]->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(RoleGrid[i], &QWidget::customContextMenuRequested, this,
                [this, i, menu](const QPoint& p) {
                    menu->popup(RoleGrid[i]->viewport()->mapToGlobal(p));
                });
        connect(RoleGrid[i]->horizontalHeader(), &QHeaderView::sectionClicked, this,
                [this, i, role](int section) {
                    // Before the first reading there are no fields to ask for, and a header
                    // section may lie beyond the last field; both clicks are ignored.
                    if (!FViews[i]->Active() || section >= FViews[i]->FieldCount())
                        return;
                    const QString field = FViews[i]->Fields(section).FieldName();
                    // An empty answer means the column has no sort order, so the click leaves the
                    // present sorting as it is.
                    if (OslsOrderOf(field).isEmpty())
                        return;
                    // The field is kept per role, so the sorting survives later refreshes. Only
                    // this role's list is read again.
                    FSort[i] = field;
                    RefreshView(role);
                });
        const QString n = QString::number(role);
        // Titles are found by field name, not by position. The CALC_ROLE_ fields and ROLE_KO have
        // the same name in each role's list, and the role number is added to the title: for role 2
        // CALC_ROLE_QNT_PRC reads "ЗП Сп2".
        const std::pair<const char*, QString> titles[] = {
            {"OJB_DATE", QStringLiteral("Дата")},
            {"JOB_DENOTE", QStringLiteral("Код У")},
            {"JOB_NAME", QStringLiteral("Услуга")},
            {"OJB_ORD_NO", QStringLiteral("Сч")},
            {"TRF_CODE", QStringLiteral("Тариф")},
            {"CALC_JOB_PRC", QStringLiteral("Цена")},
            {"OJB_JOB_QNT", QStringLiteral("К-во")},
            {"CALC_JOB_QNT_PRC", QStringLiteral("Всего")},
            {"CALC_JOB_QNT_PRK", QStringLiteral("Всего КО")},
            {"CalcCheck", QStringLiteral("#")},
            {"CALC_ROLE_PRC", QStringLiteral("Отч Сп") + n},
            {"CALC_ROLE_PRK", QStringLiteral("Отч Сп%1 КО").arg(n)},
            {"CALC_ROLE_QNT_PRC", QStringLiteral("ЗП Сп") + n},
            {"CALC_ROLE_QNT_PRK", QStringLiteral("ЗП Сп%1 КО").arg(n)},
            {"DOC_NAME", QStringLiteral("Сп 1")},
            {"MED_NAME", QStringLiteral("Сп 2")},
            {"ME3_NAME", QStringLiteral("Сп 3")},
            {"ME4_NAME", QStringLiteral("Сп 4")},
            {"PAT_NAME", QStringLiteral("Кли")},
            {"OJB_SAL_NUM", QStringLiteral("Алг")},
            {"ROLE_KO", QStringLiteral("КО Сп") + n}};
        for (const auto& [field, title] : titles)
            FViewModels[i]->SetColumnTitle(QLatin1String(field), title);

        SumGrid[i] = NewGrid(SumPC, false);
        SumPC->addTab(Panel(SumPC, SumCaption[i], SumGrid[i], SumStatus[i]),
                      QStringLiteral("Специалисты %1").arg(role));
        FSumModels[i] = new TQueryModel(FSums[i].get(), this);
        SumGrid[i]->setModel(FSumModels[i]);
        FSumModels[i]->AttachView(SumGrid[i]);
        const std::pair<const char*, QString> sums[] = {
            {"PER_NO", QStringLiteral("PIN")},
            {"PER_FULL_NAME", QStringLiteral("Специалист")},
            {"SUM_JOB", QStringLiteral("ВРБ")},
            {"SUM_JOB_KO", QStringLiteral("ВРБ КО")},
            {"SUM_UET", QStringLiteral("УЕТ")},
            {"SUM_PAY", QStringLiteral("ЗП Сп") + n},
            {"SUM_PAY_KO", QStringLiteral("ЗП Сп%1 КО").arg(n)}};
        for (const auto& [field, title] : sums)
            FSumModels[i]->SetColumnTitle(QLatin1String(field), title);
    }
    OslsPC->addTab(DetailPC, QStringLiteral("Детальный расчет"));
    OslsPC->addTab(SumPC, QStringLiteral("Сводки по специалистам"));
    auto* general = new QWidget(OslsPC);
    auto* gl = new QVBoxLayout(general);
    gl->setContentsMargins(0, 0, 0, 0);
    TavG = NewGrid(general, false);
    TacG = NewGrid(general, false);
    gl->addWidget(Panel(general, TavCaption, TavG, TavStatus), 3);
    gl->addWidget(Panel(general, TacCaption, TacG, TacStatus), 2);
    FTavModel = new QStandardItemModel(this);
    // These labels follow the cell order of FillModel with `general` set.
    FTavModel->setHorizontalHeaderLabels(
        {QStringLiteral("PIN"), QStringLiteral("Специалист"), QStringLiteral("ВРБ Сп1 КО"),
         QStringLiteral("ВРБ Сп2 КО"), QStringLiteral("ВРБ Сп3 КО"), QStringLiteral("ВРБ Сп4 КО"),
         QStringLiteral("ЗП Сп1 КО"), QStringLiteral("ЗП Сп2 КО"), QStringLiteral("ЗП Сп3 КО"),
         QStringLiteral("ЗП Сп4 КО"), QStringLiteral("Часов"), QStringLiteral("р./час"),
         QStringLiteral("ЗП ПЧС"), QStringLiteral("ВСЕГО")});
    FTacModel = new QStandardItemModel(this);
    // The shorter layout, in the cell order of FillModel without `general`.
    FTacModel->setHorizontalHeaderLabels({QStringLiteral("PIN"), QStringLiteral("Специалист"),
                                          QStringLiteral("Всего часов"), QStringLiteral("р./час."),
                                          QStringLiteral("ЗП ПЧС")});
    // The statements' field names, under which the Excel export writes their columns.
    const auto fields = [](QStandardItemModel* m, const QStringList& names) {
        for (int c = 0; c < names.size(); ++c)
            m->setHeaderData(c, Qt::Horizontal, names[c], Qt::UserRole);
    };
    // One name for each label above, in the same order; a missing or moved name would put an
    // export column under the wrong field.
    fields(FTavModel, QStringList{"PER_NO", "PER_FULL_NAME", "SumJobPrc1", "SumJobPrc2",
                                  "SumJobPrc3", "SumJobPrc4", "SumDocPrc", "SumMedPrc", "SumMe3Prc",
                                  "SumMe4Prc", "SumHours", "HourPrc", "SumRcps", "TotSum"});
    fields(FTacModel, QStringList{"PER_NO", "PER_FULL_NAME", "SumHours", "HourPrc", "SumRcps"});
    TavG->setModel(FTavModel);
    TacG->setModel(FTacModel);
    OslsPC->addTab(general, QStringLiteral("Общая ведомость"));
    // "Сводка по должностям" is neither shown nor filled in this version; it stays last so that
    // the shown pages keep their numbers.
    auto* positions = new QWidget(OslsPC);
    positions->setObjectName(QStringLiteral("PosTS"));
    OslsPC->setTabVisible(OslsPC->addTab(positions, QStringLiteral("Сводка по должностям")), false);
    // Component names, under which the window's texts are translated.
    static const char* const roleGrids[] = {"DocGrid", "MedGrid", "Me3Grid", "Me4Grid"};
    static const char* const sumGrids[] = {"TavDocGrid", "TavMedGrid", "TavMe3Grid", "TavMe4Grid"};
    static const char* const roleBoxes[] = {"ByDocCB", "ByMedCB", "ByMe3CB", "ByMe4CB"};
    for (int i = 0; i < 4; ++i) {
        RoleGrid[i]->setObjectName(QLatin1String(roleGrids[i]));
        SumGrid[i]->setObjectName(QLatin1String(sumGrids[i]));
        ByDocCB[i]->setObjectName(QLatin1String(roleBoxes[i]));
    }
    // The name column of each grid takes what the grid's other columns leave: the service in the
    // detailed lists, the specialist in the summaries and the statements; the others are as wide
    // as their values. A grid whose columns need more than its width scrolls sideways rather than
    // cut a name, a date or a sum.
    // Each value column is at most 360 pixels wide.
    const auto fit = [](QTableView* grid, const QString& field, int lastColumn) {
        KeepColumnsSizedAndFitted(grid, field, lastColumn, 360);
    };
    for (int i = 0; i < 4; ++i) {
        fit(RoleGrid[i], QStringLiteral("JOB_NAME"), 18);
        fit(SumGrid[i], QStringLiteral("PER_FULL_NAME"), 6);
    }
    fit(TavG, QStringLiteral("PER_FULL_NAME"), 16);
    fit(TacG, QStringLiteral("PER_FULL_NAME"), 4);
    for (auto [o, n] :
         std::initializer_list<std::pair<QObject*, const char*>>{{ByDateCB, "ByDateCB"},
                                                                 {ByPaidCB, "ByPaidCB"},
                                                                 {LiveCB, "LiveCB"},
                                                                 {OnlyZeroCB, "OnlyZeroCB"},
                                                                 {OslsPC, "OslsPC"},
                                                                 {DetailPC, "DetailPC"},
                                                                 {SumPC, "SumPC"},
                                                                 {TavG, "TavG"},
                                                                 {TacG, "TacG"}})
        o->setObjectName(QLatin1String(n));
    // Moving to another page rereads it only if it is marked out of date. Printing is offered for
    // the general statement alone.
    connect(OslsPC, &QTabWidget::currentChanged, this, [this] {
        PrintBtn->setEnabled(OslsPC->currentIndex() == 2);
        RefreshPage();
    });
    PrintBtn->setEnabled(false);
    resize(1300, 760);
}

// Takes one snapshot of the controls, so that everything built from it covers the same lines. A
// specialist's number is passed even when the box is not ticked; ByDoc tells whether it counts.
// The database engine and the presence of the date index go along for the statement builders.
TOslsFilter TOslsForm::Filter() const
{
    TOslsFilter f;
    f.ByDate = ByDateCB->isChecked();
    f.From = FromE->date();
    f.To = ToE->date();
    for (int i = 0; i < 4; ++i) {
        f.ByDoc[i] = ByDocCB[i]->isChecked();
        f.DocNo[i] = FDocNo[i];
    }
    f.PaidOnly = ByPaidCB->isChecked();
    f.SeeHidden = HasUserFunction(RightHidden);
    f.Engine = RequireMainDatabase().Engine();
    f.DateIndex = ServiceDateIndexPresent();
    return f;
}

int TOslsForm::ActiveRole() const
{
    // A tab widget without a current tab reports -1, which is raised to 0 and gives role 1; index
    // 2 gives role 3.
    return std::max(DetailPC->currentIndex(), 0) + 1;
}

// Called whenever a filter changes. Marking is cheap, so all pages are marked, but only the shown
// one is read now; the others follow when the user turns to them.
void TOslsForm::InitRefreshAll()
{
    if (FBuilding)
        return;
    for (bool& s : FStale)
        s = true;
    RefreshPage();
}

void TOslsForm::RefreshPage()
{
    if (FBuilding)
        return;
    const int page = OslsPC->currentIndex();
    // Only indexes 0 to 2 have a mark in FStale. No page at all (-1) and the hidden last page are
    // turned away before the array is read.
    if (page < 0 || page > 2 || !FStale[page])
        return;
    if (page == 0)
        RefreshViews();
    else if (page == 1)
        RefreshSummaries();
    else
        RefreshStatement();
}

namespace {
// `key` names the field that identifies a row: OJB_NO for service lines, PER_NO for the summaries
// by specialist.
void OpenKeeping(TQuery& q, const TOslsSql& sql, const QString& key)
{
    ReopenStatement(q, sql.Sql, sql.Params, key);
}
} // namespace

// Rereads the list of one role under the present filter and the role's own sorting, then renews
// its caption, totals and hidden columns. It does not touch FStale; the callers decide which pages
// count as fresh.
void TOslsForm::RefreshView(int role)
{
    const int i = role - 1;
    TQuery& q = *FViews[i];
    OpenKeeping(q, BuildOslsRoleSql(Filter(), role, FSort[i]), QStringLiteral("OJB_NO"));
    const int count = q.RecordCount();
    RoleCaption[i]->setText(
        QStringLiteral("СПЕЦИАЛИСТЫ %1 - детальный расчет - %2 записей").arg(role).arg(count));
    // The sums come back in the order of the names given here, and the status text below uses them
    // by position, so the two lists must change together.
    const QList<double> s =
        SumFields(q, {QStringLiteral("OJB_JOB_QNT"), QStringLiteral("CALC_JOB_QNT_PRC"),
                      QStringLiteral("CALC_JOB_QNT_PRK"), QStringLiteral("CALC_ROLE_QNT_PRC"),
                      QStringLiteral("CALC_ROLE_QNT_PRK")});
    // Each sum takes at least eight characters, which keeps the text steady between readings: 12.5
    // becomes "12.50" with three spaces before it.
    RoleStatus[i]->setText(QString::asprintf("Всего услуг (назначено): %8.2f   Выработка: %8.2f   "
                                             "Выработка КО: %8.2f   Зарплата: %8.2f   Зарплата "
                                             "КО: %8.2f",
                                             s[0], s[1], s[2], s[3], s[4]));
    // OJB_NO and every field after it are working data and are hidden. A new field that the user
    // should see must therefore stand before OJB_NO in the statement.
    for (int c = q.FindFieldIndex(QStringLiteral("OJB_NO")); c >= 0 && c < q.FieldCount(); ++c)
        RoleGrid[i]->setColumnHidden(c, true);
    // The keys of the line's people are read for the cards, not shown.
    for (const char* key : {"OJB_DOC_NO", "OJB_MED_NO", "OJB_ME3_NO", "OJB_ME4_NO", "OJB_PAT_NO"})
        if (const int c = q.FindFieldIndex(QLatin1String(key)); c >= 0)
            RoleGrid[i]->setColumnHidden(c, true);
}

void TOslsForm::RefreshViews()
{
    FStale[0] = false;
    // All four roles are read at once, although one tab is shown, because switching between the
    // role tabs starts no reading.
    for (int role = 1; role <= 4; ++role)
        RefreshView(role);
}

void TOslsForm::RefreshSummaries()
{
    FStale[1] = false;
    // One filter is taken for the four summaries, so they cannot differ in period or specialists.
    const TOslsFilter f = Filter();
    static const char* const captions[] = {
        "Сводка по специалистам 1 - ", "Зарплата: Сводка по специалистам 2 - ",
        "Сводка по специалистам 3 - ", "Сводка по специалистам 4 - "};
    for (int role = 1; role <= 4; ++role) {
        const int i = role - 1;
        TQuery& q = *FSums[i];
        OpenKeeping(q, BuildOslsSummarySql(f, role), QStringLiteral("PER_NO"));
        SumCaption[i]->setText(QString::fromUtf8(captions[i]) + QString::number(q.RecordCount()));
        // The positions in `s` follow this list; SUM_UET stands last here and last in the status
        // text.
        const QList<double> s =
            SumFields(q, {QStringLiteral("SUM_QNT"), QStringLiteral("SUM_JOB"),
                          QStringLiteral("SUM_JOB_KO"), QStringLiteral("SUM_PAY"),
                          QStringLiteral("SUM_PAY_KO"), QStringLiteral("SUM_UET")});
        SumStatus[i]->setText(QString::asprintf(
            "Всего услуг: %8.2f   Сумма: %8.2f   Сумма КО: %8.2f   Зарплата: %8.2f   Зарплата "
            "КО: %8.2f   УЕТ: %8.2f",
            s[0], s[1], s[2], s[3], s[4], s[5]));
        // The quantity is needed only for the total in the status line, so its column is hidden.
        SumGrid[i]->setColumnHidden(q.FindFieldIndex(QStringLiteral("SUM_QNT")), true);
    }
}

// Brings the summaries up to date first, so page 1 is fresh as well and needs no second reading
// when the user turns to it. The general statement and the hourly-only list are then taken under
// one and the same filter.
void TOslsForm::RefreshStatement()
{
    FStale[2] = false;
    RefreshSummaries();
    FStale[1] = false;
    TDatabase* db = &RequireMainDatabase();
    const TOslsFilter f = Filter();
    FStatement = OslsGeneralStatement(db, f);
    FillModel(FTavModel, FStatement, true);
    TavCaption->setText(QStringLiteral("Общая ведомость (cдельные и почасовые) - ") +
                        QString::number(FStatement.size()));
    TavStatus->setText(OslsStatementTexts(FStatement).join(QStringLiteral("   ")));
    FHourly = OslsHourlyOnly(db, f);
    FillModel(FTacModel, FHourly, false);
    TacCaption->setText(QStringLiteral("Только почасовые - ") + QString::number(FHourly.size()));
    TacStatus->setText(OslsHourlyTexts(FHourly).join(QStringLiteral("   ")));
}

// Runs a formula or the clearing on the selected lines of the shown role. It returns false with
// nothing written when another page is in front, when the role does not have this operation or
// when the selection step reports false. The buttons stay enabled in those cases, so the checks
// here are what holds the rule.
bool TOslsForm::RunOperation(TSalOp op)
{
    if (OslsPC->currentIndex() != 0)
        return false;
    const int role = ActiveRole();
    if (!SalOpAllowed(op, role))
        return false;
    const QString n = QString::number(role);
    QString question;
    // The role number replaces every %1 in the text, so for role 2 the first question names both
    // the specialists 2 and the fee СП2.
    switch (op) {
    case TSalOp::Price:
        question =
            QStringLiteral("Рассчитать отчисления СПЕЦИАЛИСТАМ %1 для выделенных записей по "
                           "формуле [ОТЧИСЛЕНИЕ = ЦЕНА УСЛУГИ * ОТЧИСЛЕНИЕ СП%1 ПО УСЛУГЕ] ?")
                .arg(n);
        break;
    case TSalOp::Ko:
        question =
            QStringLiteral("Рассчитать отчисления СПЕЦИАЛИСТАМ %1 для выделенных записей по "
                           "формуле [ОТЧИСЛЕНИЕ = ЦЕНА УСЛУГИ * КОЭФФИЦИЕНТ СПЕПИАЛИСТА %1] ?")
                .arg(n);
        break;
    case TSalOp::SalaryGroup:
        question = QStringLiteral("Рассчитать отчисления СПЕЦИАЛИСТАМ %1 для выделенных записей по "
                                  "комплексной формуле по ЗАРПЛАТНЫМ ГРУППАМ ?")
                       .arg(n);
        break;
    case TSalOp::Clear:
        question =
            QStringLiteral("Обнулить отчисления СПЕЦИАЛИСТАМ %1 для выделенных записей ?").arg(n);
        break;
    }
    TQuery& q = *FViews[role - 1];
    // The keys are gathered first and written afterwards, because RunSalOp takes the whole list as
    // one transaction; nothing is changed while the rows are being walked.
    QList<double> keys;
    if (!ForEachSelectedRow(q, RoleGrid[role - 1], QStringLiteral("OJB_NO"), question,
                            [&keys](const TField& key) { keys << key.AsFloat(); }))
        return false;
    RunSalOp(op, role, keys, OnlyZeroCB->isChecked());
    // New fees change the sums too, so every page is marked. The shown list is then reread and
    // page 0 is unmarked, which leaves the summaries and the statement to be read when they are
    // next opened.
    for (bool& s : FStale)
        s = true;
    RefreshView(role);
    FStale[0] = false;
    return true;
}

// Sets the mark when `value` is not 0 and removes it when it is 0. It works only from the detailed
// lists of roles 1 and 2. The right is checked here as well because the buttons' state is renewed
// only when the window is shown or activated.
bool TOslsForm::SetCheckMarks(int value)
{
    const int role = ActiveRole();
    if (OslsPC->currentIndex() != 0 || role > 2 ||
        !HasUserFunction(value ? RightVerify : RightUnverify))
        return false;
    QList<double> keys;
    if (!ForEachSelectedRow(*FViews[role - 1], RoleGrid[role - 1], QStringLiteral("OJB_NO"),
                            value ? QStringLiteral("Верифицировать выделенные записи?")
                                  : QStringLiteral("Снять верификацию для выделенных записей?"),
                            [&keys](const TField& key) { keys << key.AsFloat(); }))
        return false;
    SetSalCheck(keys, value);
    RefreshView(role);
    return true;
}

// Not bound to the selection or the filter: it covers the whole table, so it asks first, with
// Cancel as the default answer. Returns false when the user declines or the database reports an
// error; a run stopped by the user still returns true, since the lines filled so far are kept.
bool TOslsForm::FillPrices()
{
    if (Dialogs().Question(QStringLiteral("Вы хотите заполнить все пустые значения цен, взяв их "
                                          "текущие значения из справочника?"),
                           QMessageBox::Ok | QMessageBox::Cancel,
                           QMessageBox::Cancel) != QMessageBox::Ok)
        return false;
    // Batch by batch under the wait window, whose "Прервать" stops the run between two batches.
    ProcessRunning = true;
    ShowProcess(QStringLiteral("Заполнение пустых цен..."), aviCopyFiles, true);
    bool whole = false;
    QString error;
    try {
        whole = FillEmptyPrices([](qint64 done, qint64 total) {
            // The progress is given in thousandths: 50000 keys done of 200000 give 250 of 1000.
            // The multiplication is done in 64 bits, and only the small quotient is narrowed to
            // int. With a total of 0 both numbers are 0, which avoids a division by zero.
            SetProcessProgress(total > 0 ? int(done * 1000 / total) : 0, total > 0 ? 1000 : 0);
            // Asked before each batch; false ends the run there.
            return ProcessContinues();
        });
    } catch (const EDatabaseError& e) {
        // The text is kept and shown later, so that the wait window is closed before the message
        // appears.
        error = e.Message;
    }
    ProcessRunning = false;
    CloseProcess();
    if (!error.isEmpty())
        ShowError(error);
    else if (!whole)
        ShowMessage(QStringLiteral("Заполнение пустых цен прервано. Строки, заполненные до "
                                   "остановки, сохранены."));
    // Done after an error or a stop as well, because batches already committed have changed the
    // prices on screen.
    InitRefreshAll();
    return error.isEmpty();
}

// Finds the list that the card commands work on, for roles 1 and 2 only. With the list of role 3
// or 4 in front the result is null and those commands do nothing.
QTableView* TOslsForm::FocusedRoleGrid() const
{
    for (int i = 0; i < 2; ++i)
        if (RoleGrid[i]->hasFocus() || RoleGrid[i]->isAncestorOf(QApplication::focusWidget()))
            return RoleGrid[i];
    // Without a focused grid, the shown page of role 1 or 2.
    if (OslsPC->currentIndex() == 0 && ActiveRole() <= 2)
        return RoleGrid[ActiveRole() - 1];
    return nullptr;
}

void TOslsForm::OpenClientCard()
{
    QTableView* g = FocusedRoleGrid();
    if (!g)
        return;
    // The grid tells which query holds the current row, so both must come from the same role.
    TQuery& q = *FViews[g == RoleGrid[0] ? 0 : 1];
    if (!q.Active() || q.IsEmpty())
        return;
    // A number of 0 means the line has no client, and no card is opened.
    const double per = q.FieldByName(QStringLiteral("OJB_PAT_NO")).AsFloat();
    if (per == 0)
        return;
    // The list is reread only if the card call reports success and the "R" box is ticked.
    // Rereading loses the row, so the list is positioned by the client's number; as a client may
    // have several lines, this need not be the line left before.
    if (OpenRecordWindow(RecordForm::Patient, per) && LiveCB->isChecked()) {
        RefreshView(g == RoleGrid[0] ? 1 : 2);
        q.Locate(QStringLiteral("OJB_PAT_NO"), per);
    }
}

void TOslsForm::OpenSpecialistCard()
{
    QTableView* g = FocusedRoleGrid();
    if (!g)
        return;
    const bool first = g == RoleGrid[0];
    TQuery& q = *FViews[first ? 0 : 1];
    if (!q.Active() || q.IsEmpty())
        return;
    // The first list opens the line's specialist 1 and the second its specialist 2, which are kept
    // in different fields.
    const double doc =
        q.FieldByName(first ? QStringLiteral("OJB_DOC_NO") : QStringLiteral("OJB_MED_NO"))
            .AsFloat();
    // The view is not reread afterwards.
    if (doc != 0)
        UpdateSpecialistCard(doc, nullptr);
}

// Picks the grid from the page in front. The detailed lists and the summaries are exported for
// roles 1 and 2; in the other cases `grid` stays null and nothing happens.
void TOslsForm::ExportExcel()
{
    QTableView* grid = nullptr;
    QString file;
    const int page = OslsPC->currentIndex();
    if (page == 0 && ActiveRole() <= 2) {
        grid = RoleGrid[ActiveRole() - 1];
        file = QStringLiteral("Статистика по зарплате - детальный перечень по специалистам %1.xls")
                   .arg(ActiveRole());
    } else if (page == 1 && SumPC->currentIndex() <= 1) {
        grid = SumGrid[SumPC->currentIndex()];
        file = QStringLiteral("Статистика по зарплате - сводка по специалистам %1.xls")
                   .arg(SumPC->currentIndex() + 1);
    } else if (page == 2) {
        grid = TacG->hasFocus() ? TacG : TavG;
        file = QStringLiteral("Статистика по зарплате - общая ведомость.xls");
    }
    if (grid)
        ExportGridToTemplate(*grid, file, 5);
}

// Writes the grids of roles 1 and 2 of the shown page, both into one text file, whichever role is
// in front. The general statement has no text export.
void TOslsForm::ExportText()
{
    const int page = OslsPC->currentIndex();
    if (page > 1)
        return;
    const QString name =
        Dialogs().SaveFileName(QStringLiteral("Экспорт в текст"),
                               QStringLiteral("Расчет зарплаты.txt"), QStringLiteral("*.txt"));
    if (name.isEmpty())
        return;
    QString all;
    for (int i = 0; i < 2; ++i) {
        QTableView* grid = page == 0 ? RoleGrid[i] : SumGrid[i];
        const QString caption = (page == 0 ? RoleCaption[i] : SumCaption[i])->text();
        // Each grid is first written to a helper file beside the target, then read back, put under
        // its caption and removed, which frees the name for the second grid.
        const QString part = name + QStringLiteral(".part");
        QString error;
        if (!ExportGridText(grid, part, &error)) {
            ShowWarning(error);
            return;
        }
        QFile f(part);
        if (f.open(QIODevice::ReadOnly))
            all += QStringLiteral("РАСЧЕТ ЗАРПЛАТЫ - ") + caption + u'\n' +
                   QString::fromUtf8(f.readAll()) + u'\n';
        f.remove();
    }
    // The target is opened only after both grids were exported, so a failure before this point
    // leaves an older file of that name as it was.
    QFile out(name);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        ShowWarning(QStringLiteral("Не удалось записать файл ") + name);
        return;
    }
    out.write(all.toUtf8());
}

// Describes the filter for the printed statement, with one line for each condition listed here
// that is switched on. The division comes from the navigator's state, not from a control of this
// window.
QStringList TOslsForm::BuildFilterCaption() const
{
    QStringList lines;
    if (ByDateCB->isChecked())
        lines << QStringLiteral("За период с: ") + FromE->text() + QStringLiteral(" по: ") +
                     ToE->text();
    for (int i = 0; i < 4; ++i)
        if (ByDocCB[i]->isChecked())
            lines << QStringLiteral("По специалисту %1: ").arg(i + 1) + DocE[i]->text();
    const TNavigatorState& nav = NavigatorState();
    if (nav.ByDiv)
        lines << QStringLiteral("По подразделению: ") +
                     SelectStr(QStringLiteral("select DIV_NAME from DIVISIONS where DIV_NO = :N"),
                               {{QStringLiteral("N"), nav.CurDivNo}});
    return lines;
}

// Makes the general layout available outside this unit, where FillModel itself cannot be reached.
// The given model needs the same 14 columns.
void FillStatementModel(QStandardItemModel* model, const QList<TOslsRow>& rows)
{
    FillModel(model, rows, true);
}

// Lays the general statement out as a landscape report. The model must follow FillModel's general
// layout, because the columns are taken by number.
TReport OslSvoQRForm(QAbstractItemModel* model, const QStringList& filters,
                     const QStringList& totals, const QString& enterprise)
{
    TReport r;
    r.Page().Landscape();
    r.SetModel(model);
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(8);
    r.SetFont(font);
    const double w = r.Width();
    // Each filter line is 5 high and the title grows with them: three lines give 37, the lines end
    // at 31 and 6 remain below. Without filters the height is 22.
    auto& t = r.Title(22 + 5 * filters.size());
    t.Text(QRectF(0, 0, w, 7), QStringLiteral("ЗАРПЛАТА: ОБЩАЯ ВЕДОМОСТЬ"))
        .Bold()
        .Size(12)
        .Center();
    t.Text(QRectF(0, 8, w, 6), enterprise).Center();
    t.Line(0, 15, w, 15);
    double y = 16;
    for (const QString& line : filters) {
        t.Text(QRectF(0, y, w, 5), line);
        y += 5;
    }
    // The statement's columns without hours and rate.
    const struct
    {
        // The column's number in the model, not its place on paper: after 9 comes 12, as hours and
        // rate are left out.
        int Column;
        const char* Title;
        double Width;
    } cols[] = {{0, "PIN", 12},     {1, "Специалист", 50}, {2, "ВРБ Сп1", 20}, {3, "ВРБ Сп2", 20},
                {4, "ВРБ Сп3", 20}, {5, "ВРБ Сп4", 20},    {6, "ЗП Сп1", 20},  {7, "ЗП Сп2", 20},
                {8, "ЗП Сп3", 20},  {9, "ЗП Сп4", 20},     {12, "ЗП ПЧС", 20}, {13, "Всего", 22}};
    double total = 0;
    for (const auto& c : cols)
        total += c.Width;
    auto& head = r.ColumnHeader(6);
    auto& row = r.Detail(5);
    double x = 0;
    for (const auto& c : cols) {
        // The widths in the table are shares, not final sizes. They add up to 264, so on a page
        // 277 wide the first column gets 12 * 277 / 264, about 12.6, and the row always fills the
        // page exactly.
        const double cw = c.Width * w / total;
        head.Cell(x, cw, QString::fromUtf8(c.Title)).Frame().Bold().Center();
        auto& cell = row.Field(c.Column, x, cw).Frame();
        // From column 2 on the values are amounts and are aligned to the right; the number and the
        // name stay on the left.
        if (c.Column >= 2)
            cell.Right();
        x += cw;
    }
    QString line = QStringLiteral("ИТОГО: ");
    for (const QString& p : totals)
        line += p + QStringLiteral("       ");
    r.Summary(10).Cell(0, w, line).Bold().Wrap();
    r.PageFooter(5).Cell(0, w, TValue::PageNumber()).Right();
    return r;
}

// Prints what FTavModel holds. Turning to page 2 rereads the statement if it was out of date, so
// the model is filled by the time the button can be pressed.
void TOslsForm::PrintStatement()
{
    if (OslsPC->currentIndex() != 2)
        return;
    OslSvoQRForm(FTavModel, BuildFilterCaption(), StatementTexts(), OwnOrganisationName())
        .Build()
        .ShowPreview(this);
}

bool TOslsForm::PickViewDay()
{
    // The dialog starts from the beginning of the present period, or from today if that date is
    // not valid. Leaving it without accepting changes nothing.
    PickDateForm()->SetDate(FromE->date().isValid() ? FromE->date() : QDate::currentDate());
    if (ShowModal(PickDateForm()) != QDialog::Accepted)
        return false;
    ShowOneDay(PickDateForm()->GetDate());
    return true;
}

// Counts from the start of the period and always ends with a single day: from 10.03 to 17.03, one
// step forward shows 11.03 only.
void TOslsForm::ShiftDay(int days)
{
    const QDate from = FromE->date().isValid() ? FromE->date() : QDate::currentDate();
    ShowOneDay(from.addDays(days));
}

void TOslsForm::ShowOneDay(const QDate& day)
{
    // Each of the two date changes would start a reading, the first one with a period half
    // changed. FBuilding drops both requests, and one refresh follows below.
    FBuilding = true;
    FromE->setDate(day);
    ToE->setDate(day);
    FBuilding = false;
    // If a date really changed, its handler has already ticked the box, and the refresh dropped
    // meanwhile is made up for here. If both dates were already this day, no handler ran; an
    // unticked box is then ticked now, and its signal does the refresh.
    if (ByDateCB->isChecked())
        InitRefreshAll();
    else
        ByDateCB->setChecked(true);
}

// Runs both when the window is shown and when it becomes active, so the shared form code and the
// two verification buttons are renewed each time the user comes back.
void TOslsForm::Activate()
{
    MainState().ActiveFormCode = OslsFormSlot;
    VerifyBtn->setEnabled(HasUserFunction(RightVerify));
    UnverifyBtn->setEnabled(HasUserFunction(RightUnverify));
}

void TOslsForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    Activate();
}

void TOslsForm::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange) {
        if (isActiveWindow())
            Activate();
        else if (MainState().ActiveFormCode == OslsFormSlot)
            MainState().ActiveFormCode = DeactivatedCode;
    }
}

void TOslsForm::keyPressEvent(QKeyEvent* event)
{
    // F10 is used up here and not passed on; the other keys go to the base class.
    if (event->key() == Qt::Key_F10) {
        InitRefreshAll();
        return;
    }
    QWidget::keyPressEvent(event);
}

void RegisterPayrollWindow()
{
    // Ties the slot number to a factory, so that the window is created only when asked for. The
    // slot is the same one that Activate writes as the active form code.
    RegisterWindowFactory(OslsFormSlot, [](QWidget* owner) { return new TOslsForm(owner); });
}
