#include "finance/journal/OpssForm.h"

#include "clients/card/PatCard.h"
#include "clients/orgs/OrgsForms.h"

#include "core/shell/ModuleNames.h"
#include "core/report/Report.h"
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

namespace {
constexpr int RightReadOnly = 100040;
constexpr int RightVerify = 100051;
constexpr int RightUnverify = 100064;
constexpr int RightSetMove = 100087;
constexpr int RightClearMove = 100088;
constexpr int RightOwnData = 100024;
constexpr int BookKeyRole = Qt::UserRole;
constexpr int BookParentRole = Qt::UserRole + 1;
const QString Placeholder = QStringLiteral("New Item");

QPushButton* Button(const QString& text, QWidget* parent, QLayout* layout)
{
    auto* b = new QPushButton(text, parent);
    layout->addWidget(b);
    return b;
}

QString Money(double v)
{
    return QString::asprintf("%10.2f", v).trimmed();
}

// The detailed list's columns in the order they are shown, with their titles; the statement's
// other fields (rates, type, marks, payment form key) are not shown.
const std::pair<const char*, const char*> DetailColumns[] = {{"PSA_NO", "ID"},
                                                             {"PSA_DATE", "Дата"},
                                                             {"PSA_DOCUMENT", "Док"},
                                                             {"PSA_PAYT_NAME", "Операция"},
                                                             {"CalcCheck", "#"},
                                                             {"PSA_SUM_KRE", "Дох Нач"},
                                                             {"CUR_DENOTE", "Вал"},
                                                             {"PSA_SUM_DEB", "Дох Опл"},
                                                             {"CUR_DENOTE_1", "Вал"},
                                                             {"PSA_SUR_KRE", "Расх Нач"},
                                                             {"PSA_SUR_DEB", "Расх Опл"},
                                                             {"PMT_NAME", "ФО"},
                                                             {"CalcMove", "%"},
                                                             {"PSA_ORD_NO", "Счет"},
                                                             {"ORG_NAME", "Организация"},
                                                             {"PER_FULL_NAME", "Клиент"},
                                                             {"PSA_DOC_NO", "Сп1"},
                                                             {"PSA_MED_NO", "Сп2"},
                                                             {"PSA_ME3_NO", "Сп3"},
                                                             {"PSA_ME4_NO", "Сп4"},
                                                             {"PSA_TEXT", "Комментарий"},
                                                             {"KRE_CALC", "Нач'"},
                                                             {"DEB_CALC", "Опл'"},
                                                             {"KRE_CALR", "Расх Нач'"},
                                                             {"DEB_CALR", "Расх Опл'"},
                                                             {"PSA_USD_RATE", "Курс"},
                                                             {"PSA_PER_NO", "Кли"},
                                                             {"PSA_ORG_NO", "Орг"},
                                                             {"PSA_DIV_NO", "Подр"}};
} // namespace

// --- the book dialog -----------------------------------------------------------------------------

TPayListForm::TPayListForm(const TBookRow& row, QWidget* parent, bool inserting)
    : QDialog(parent), FRow(row), FInserting(inserting)
{
    setWindowTitle(QStringLiteral("Книга операций (группа доходов и расходов)"));
    auto* form = new QFormLayout(this);
    IdE = new QLineEdit(row.No != 0 ? QString::number(row.No, 'f', 0) : QString(), this);
    IdE->setObjectName(QStringLiteral("IdE"));
    IdE->setReadOnly(true);
    CodeE = new QLineEdit(row.Code, this);
    CodeE->setMaxLength(10);
    NameE = new QLineEdit(row.Name, this);
    NameE->setMaxLength(128);
    Tot1E = new QLineEdit(row.TotStr1, this);
    Tot1E->setMaxLength(255);
    Tot2E = new QLineEdit(row.TotStr2, this);
    Tot2E->setMaxLength(255);
    form->addRow(QStringLiteral("ID:"), IdE);
    form->addRow(QStringLiteral("Код:"), CodeE);
    form->addRow(QStringLiteral("Наименование:"), NameE);
    DivE = new QLineEdit(this);
    DivE->setReadOnly(true);
    auto* divPick = new QToolButton(this);
    divPick->setText(QStringLiteral("..."));
    divPick->setToolTip(QStringLiteral("Справочник отделений"));
    connect(divPick, &QToolButton::clicked, this, [this] {
        int ok = 0;
        const double div = PickDivision(nullptr, ok);
        if (ok)
            SetDivision(div);
    });
    auto* divRow = new QHBoxLayout;
    divRow->addWidget(DivE, 1);
    divRow->addWidget(divPick);
    form->addRow(QStringLiteral("Подразделение:"), divRow);
    SetDivision(row.DivNo);
    form->addRow(QStringLiteral("Отчет строка 1:"), Tot1E);
    form->addRow(QStringLiteral("Отчет строка 2:"), Tot2E);
    auto* box = new QDialogButtonBox(this);
    box->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    box->addButton(QStringLiteral("&Отмена"), QDialogButtonBox::RejectRole);
    connect(box, &QDialogButtonBox::accepted, this, &TPayListForm::accept);
    connect(box, &QDialogButtonBox::rejected, this, &TPayListForm::reject);
    form->addRow(box);
    resize(460, height());
}

TBookRow TPayListForm::Row() const
{
    TBookRow r = FRow;
    r.Code = CodeE->text();
    r.Name = NameE->text();
    r.TotStr1 = Tot1E->text();
    r.TotStr2 = Tot2E->text();
    r.DivNo = FDivNo;
    return r;
}

void TPayListForm::SetDivision(double divNo)
{
    FDivNo = divNo;
    DivE->setText(divNo != 0 ? SelectStr(QStringLiteral("select DIV_NAME from DIVISIONS where "
                                                        "DIV_NO = :N"),
                                         {{QStringLiteral("N"), divNo}})
                             : QString());
}

void TPayListForm::accept()
{
    if (NameE->text().trimmed().isEmpty()) {
        ShowWarning(QStringLiteral("Введите наименование. Для отказа от ввода нажмите <Отмена>"));
        return;
    }
    const TBookRow r = Row();
    const bool changed = FInserting || FRow.No == 0 || r.Code != FRow.Code || r.Name != FRow.Name ||
                         r.DivNo != FRow.DivNo || r.TotStr1 != FRow.TotStr1 ||
                         r.TotStr2 != FRow.TotStr2;
    if (changed)
        QDialog::accept();
    else
        reject();
}

// --- the journal ---------------------------------------------------------------------------------

TOpssForm::TOpssForm(QWidget* parent) : QWidget(parent)
{
    setWindowTitle(QStringLiteral("Общий учет начислений и платежей"));
    setAttribute(Qt::WA_DeleteOnClose);
    TDatabase* db = &RequireMainDatabase();
    EnsureJournalIndexes(db);
    for (auto& q : FOpsQueries) {
        q = std::make_unique<TQuery>(db);
        // The joins add no rows: ties of the list's order are broken by the operation alone.
        q->SetUniqueKey({QStringLiteral("PSA_NO")});
        q->SetPaging(OpsFirstPageRows, OpsSummaryPageRows, 2 * OpsSummaryPageRows);
    }
    FOps = FOpsQueries[0].get();
    FSvo = std::make_unique<TQuery>(db);
    FSvd = std::make_unique<TQuery>(db);
    // The summaries are read whole, in one page; their rows are keyed by the person or the day.
    FSvo->SetUniqueKey({QStringLiteral("PER_NO")});
    FSvd->SetUniqueKey({QStringLiteral("PSA_DAY")});
    for (TQuery* q : {FSvo.get(), FSvd.get()})
        q->SetPaging(OpsSummaryPageRows, OpsSummaryPageRows, OpsSummaryPageRows);
    Build();
    if (SelectInt(QStringLiteral("select COUNT(*) from PALINDEX")) == 0)
        RebuildPalIndex();
    InitRefreshAll();
}

TOpssForm::~TOpssForm() = default;

void TOpssForm::Build()
{
    auto* root = new QVBoxLayout(this);
    // The filter panel; beside the navigator it scrolls sideways rather than widen the window.
    auto* filtersPanel = new QWidget(this);
    auto* filters = new QGridLayout(filtersPanel);
    filters->setContentsMargins(0, 0, 0, 0);
    auto* filtersScroll = new QScrollArea(this);
    filtersScroll->setFrameShape(QFrame::NoFrame);
    filtersScroll->setWidgetResizable(true);
    filtersScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    filtersScroll->setWidget(filtersPanel);
    root->addWidget(filtersScroll);
    const auto refreshOn = [this](QCheckBox* b) {
        connect(b, &QCheckBox::toggled, this, [this] { InitRefreshPages(); });
    };
    PeriodCB = new QCheckBox(QStringLiteral("За период с:"), this);
    PeriodCB->setChecked(true);
    FromE = new QDateEdit(QDate::currentDate(), this);
    ToE = new QDateEdit(QDate::currentDate(), this);
    for (QDateEdit* e : {FromE, ToE}) {
        e->setCalendarPopup(true);
        e->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
        connect(e, &QDateEdit::dateChanged, this, [this] {
            if (PeriodCB->isChecked())
                InitRefreshPages();
        });
    }
    auto* period = new QHBoxLayout;
    period->addWidget(PeriodCB);
    period->addWidget(FromE);
    period->addWidget(new QLabel(QStringLiteral("по:"), this));
    period->addWidget(ToE);
    auto* back = new QToolButton(this);
    back->setText(QStringLiteral("<"));
    back->setToolTip(QStringLiteral("Листать на день назад"));
    auto* fwd = new QToolButton(this);
    fwd->setText(QStringLiteral(">"));
    fwd->setToolTip(QStringLiteral("Листать на день вперед"));
    connect(back, &QToolButton::clicked, this, [this] { ShiftDay(-1); });
    connect(fwd, &QToolButton::clicked, this, [this] { ShiftDay(1); });
    auto* day = new QToolButton(this);
    day->setObjectName(QStringLiteral("DayBtn"));
    day->setText(QStringLiteral("Д"));
    day->setToolTip(QStringLiteral("Выбор даты просмотра"));
    connect(day, &QToolButton::clicked, this, [this] { PickViewDay(); });
    period->addWidget(back);
    period->addWidget(day);
    period->addWidget(fwd);
    period->addStretch();
    filters->addLayout(period, 0, 0, 1, 2);
    refreshOn(PeriodCB);

    // Each key filter: its box, the name of its value, the picker and (for the operation's own
    // columns) the button that takes the value of the current operation.
    const auto keyRow = [&](int row, int col, const QString& caption, QCheckBox*& cb,
                            QLineEdit*& name, const QString& column, const QString& pickTip,
                            const QString& rowTip) {
        cb = new QCheckBox(caption, this);
        name = new QLineEdit(this);
        name->setReadOnly(true);
        auto* pick = new QToolButton(this);
        pick->setText(QStringLiteral("..."));
        pick->setToolTip(pickTip);
        pick->setObjectName(column + QStringLiteral("_Pick"));
        connect(pick, &QToolButton::clicked, this, [this, column] { PickFilter(column); });
        auto* h = new QHBoxLayout;
        h->addWidget(cb);
        h->addWidget(name, 1);
        h->addWidget(pick);
        if (!rowTip.isEmpty()) {
            auto* fromRow = new QToolButton(this);
            fromRow->setText(QStringLiteral("↓"));
            fromRow->setToolTip(rowTip);
            connect(fromRow, &QToolButton::clicked, this,
                    [this, column] { FilterFromRow(column); });
            h->addWidget(fromRow);
        }
        filters->addLayout(h, row, col, 1, 2);
        refreshOn(cb);
        FKeys.push_back({column, cb, name});
    };
    FKeys.reserve(7);
    keyRow(1, 0, QStringLiteral("Клиент:"), PerCB, PerE, QStringLiteral("PSA_PER_NO"),
           QStringLiteral("Выбор клиента"), QStringLiteral("Отфильтровать по клиенту из списка"));
    keyRow(1, 2, QStringLiteral("&Организация:"), OrgCB, OrgE, QStringLiteral("PSA_ORG_NO"),
           QStringLiteral("Выбор организации"),
           QStringLiteral("Отфильтровать по организации из списка"));
    keyRow(2, 0, QStringLiteral("Специалист 1:"), Sp1CB, Sp1E, QStringLiteral("PSA_DOC_NO"),
           QStringLiteral("Выбор специалиста 1"),
           QStringLiteral("Отфильтровать по специалисту 1 из списка"));
    keyRow(2, 2, QStringLiteral("Специалист 2:"), Sp2CB, Sp2E, QStringLiteral("PSA_MED_NO"),
           QStringLiteral("Выбор специалиста 2"),
           QStringLiteral("Отфильтровать по специалисту 2 из списка"));
    keyRow(3, 0, QStringLiteral("Специалист 3:"), Sp3CB, Sp3E, QStringLiteral("PSA_ME3_NO"),
           QStringLiteral("Выбор специалиста 3"),
           QStringLiteral("Отфильтровать по специалисту 3 из списка"));
    keyRow(3, 2, QStringLiteral("Специалист 4:"), Sp4CB, Sp4E, QStringLiteral("PSA_ME4_NO"),
           QStringLiteral("Выбор специалиста 4"),
           QStringLiteral("Отфильтровать по специалисту 4 из списка"));
    keyRow(4, 0, QStringLiteral("Помещение:"), CabCB, CabE, QStringLiteral("PSA_CAB_NO"),
           QStringLiteral("Выбор помещения"), QString());

    auto* row3 = new QHBoxLayout;
    PmtCB = new QCheckBox(QStringLiteral("ФО:"), this);
    PmtBox = new QComboBox(this);
    PmtBox->addItem(QString(), 0.0);
    {
        TQuery q(&RequireMainDatabase());
        q.SetSql(QStringLiteral("select PMT_NO, PMT_NAME from PAYMETHODS order by PMT_NAME"));
        q.Open();
        for (; !q.Eof(); q.Next())
            if (q.Fields(0).AsFloat() != PsaHiddenPayMethod || HasUserFunction(PsaRight::SeeHidden))
                PmtBox->addItem(q.Fields(1).AsString(), q.Fields(0).AsFloat());
    }
    connect(PmtBox, &QComboBox::activated, this, [this] {
        if (PmtCB->isChecked())
            InitRefreshPages();
        else
            PmtCB->setChecked(true);
    });
    BlackCB = new QCheckBox(QStringLiteral("+"), this);
    InitBlackCB(BlackCB);
    // "+" ticks "ФО:" as well.
    connect(BlackCB, &QCheckBox::toggled, this, [this] {
        if (!PmtCB->isChecked())
            PmtCB->setChecked(true);
        else
            InitRefreshPages();
    });
    MoveCB = new QCheckBox(QStringLiteral("%"), this);
    MoveCB->setToolTip(QStringLiteral("Отмеченные признаком %"));
    UnattachedCB = new QCheckBox(QStringLiteral("Не прикрепленные к подразделению"), this);
    BookCB = new QCheckBox(QStringLiteral("По книге (статье)"), this);
    SubBooksCB = new QCheckBox(QStringLiteral("(...)"), this);
    SubBooksCB->setToolTip(QStringLiteral("Включая вложенные книги"));
    for (QCheckBox* b : {PmtCB, MoveCB, UnattachedCB, BookCB, SubBooksCB})
        refreshOn(b);
    row3->addWidget(PmtCB);
    row3->addWidget(PmtBox, 1);
    row3->addWidget(BlackCB);
    row3->addWidget(MoveCB);
    row3->addWidget(UnattachedCB);
    row3->addWidget(BookCB);
    row3->addWidget(SubBooksCB);
    filters->addLayout(row3, 0, 2, 1, 2);

    // Right 100024: specialist 1 is the user himself.
    if (HasUserFunction(RightOwnData)) {
        TKeyFilter& own = *KeyFilter(QStringLiteral("PSA_DOC_NO"));
        own.Key = MainState().UserPerNo;
        Sp1E->setText(
            SelectStr(QStringLiteral("select PER_FULL_NAME from PERSONS where PER_NO = :N"),
                      {{QStringLiteral("N"), own.Key}}));
        {
            // The lists are not built yet: no refresh now.
            const QSignalBlocker block(Sp1CB);
            Sp1CB->setChecked(true);
        }
        Sp1CB->setEnabled(false);
        if (auto* pick = findChild<QToolButton*>(QStringLiteral("PSA_DOC_NO_Pick")))
            pick->setEnabled(false);
    }

    filtersScroll->setFixedHeight(filtersPanel->minimumSizeHint().height() +
                                  filtersScroll->horizontalScrollBar()->sizeHint().height());

    // Commands; the first row wraps beside the navigator.
    auto* commands = new TFlowLayout;
    root->addLayout(commands);
    QLayout* cmds = commands;
    auto* add = Button(QStringLiteral("Добавить"), this, cmds);
    add->setToolTip(QStringLiteral("Добавить платежную операцию"));
    auto* open = Button(QStringLiteral("Открыть"), this, cmds);
    open->setToolTip(QStringLiteral("Открыть платежную операцию"));
    auto* del = Button(QStringLiteral("Удалить"), this, cmds);
    del->setToolTip(QStringLiteral("Удалить платежную операцию"));
    PsaDelBtn = del;
    const bool readOnly = HasUserFunction(RightReadOnly);
    add->setEnabled(!readOnly);
    del->setEnabled(!readOnly);
    connect(add, &QPushButton::clicked, this, [this] { PsaAddBtnClick(); });
    connect(open, &QPushButton::clicked, this, [this] { PsaUpdBtnClick(); });
    connect(del, &QPushButton::clicked, this, [this] { PsaDelBtnClick(); });
    connect(Button(QStringLiteral("Вырезать"), this, cmds), &QPushButton::clicked, this,
            [this] { CutOperation(); });
    connect(Button(QStringLiteral("Копировать"), this, cmds), &QPushButton::clicked, this,
            [this] { CopyOperation(); });
    connect(Button(QStringLiteral("Вставить"), this, cmds), &QPushButton::clicked, this,
            [this] { PasteOperation(); });
    auto* verify = Button(QStringLiteral("Верифицировать"), this, cmds);
    auto* unverify = Button(QStringLiteral("Снять верификацию"), this, cmds);
    verify->setEnabled(HasUserFunction(RightVerify));
    unverify->setEnabled(HasUserFunction(RightUnverify));
    connect(verify, &QPushButton::clicked, this, [this] { SetCheckMark(1); });
    connect(unverify, &QPushButton::clicked, this, [this] { SetCheckMark(0); });
    auto* service = new QPushButton(QStringLiteral("Служебные функции"), this);
    cmds->addWidget(service);
    auto* menu = new QMenu(service);
    auto* setMove = menu->addAction(QStringLiteral("&Установить признак %"));
    auto* clearMove = menu->addAction(QStringLiteral("С&нять признак %"));
    setMove->setEnabled(HasUserFunction(RightSetMove));
    clearMove->setEnabled(HasUserFunction(RightClearMove));
    connect(setMove, &QAction::triggered, this, [this] { SetMoveMark(1); });
    connect(clearMove, &QAction::triggered, this, [this] { SetMoveMark(0); });
    connect(menu->addAction(QStringLiteral("&Прикрепить к выделенному подразделению")),
            &QAction::triggered, this, [this] {
                if (AttachToDivision(OpsGrid, *FOps, QStringLiteral("PATSALDO"),
                                     QStringLiteral("PSA_NO"), QStringLiteral("PSA_DIV_NO")))
                    InitRefreshPages();
            });
    connect(menu->addAction(QStringLiteral("&Открепить от подразделения")), &QAction::triggered,
            this, [this] {
                if (DetachFromDivision(OpsGrid, *FOps, QStringLiteral("PATSALDO"),
                                       QStringLiteral("PSA_NO"), QStringLiteral("PSA_DIV_NO")))
                    InitRefreshPages();
            });
    connect(menu->addAction(QStringLiteral("Выде&лить все")), &QAction::triggered, this,
            [this] { SelectAllRows(*FOps, OpsGrid); });
    service->setMenu(menu);
    // The cards, exports, prints and the refresh on a second row.
    auto* second = new QHBoxLayout;
    root->addLayout(second);
    cmds = second;
    auto* client = Button(QStringLiteral("Карта клиента"), this, cmds);
    connect(client, &QPushButton::clicked, this, [this] { PatCardClick(); });
    auto* org = Button(QStringLiteral("Карта организации"), this, cmds);
    connect(org, &QPushButton::clicked, this, [this] { OrgCardClick(); });
    LiveCB = new QCheckBox(QStringLiteral("R"), this);
    LiveCB->setToolTip(QStringLiteral("Обновлять списки после редактирования карты"));
    cmds->addWidget(LiveCB);
    auto* text = Button(QStringLiteral("Экспорт в текст"), this, cmds);
    connect(text, &QPushButton::clicked, this, [this] {
        static const QString titles[] = {
            QStringLiteral("НАЧИСЛЕНИЯ И ПЛАТЕЖИ - ДЕТАЛЬНЫЙ ПЕРЕЧЕНЬ"),
            QStringLiteral("НАЧИСЛЕНИЯ И ПЛАТЕЖИ - СВОДКА"),
            QStringLiteral("НАЧИСЛЕНИЯ И ПЛАТЕЖИ - СВОДКА ПО ДНЯМ")};
        // The detailed page exports its income grid, whichever sub-page is shown.
        const int page = Pages->currentIndex();
        QTableView* grids[] = {page == 0 ? IncomeGrid() : OpsGrid, SvoGrid, SvdGrid};
        if (page < 3)
            ExportGridTextAsk(grids[page], titles[page], ExportFooter());
    });
    auto* xlsx = Button(QStringLiteral("Экспорт в MS Excel"), this, cmds);
    connect(xlsx, &QPushButton::clicked, this, [this] { ExportExcel(); });
    connect(Button(QStringLiteral("Печать..."), this, cmds), &QPushButton::clicked, this,
            [this] { PrintBtnClick(); });
    connect(Button(QStringLiteral("&Обновить список"), this, cmds), &QPushButton::clicked, this,
            [this] { InitRefreshAll(); });
    second->addStretch();
    connect(Button(QStringLiteral("Помощь"), this, cmds), &QPushButton::clicked, this,
            [] { ShowMessage(QStringLiteral("Справочная система в этой версии недоступна.")); });

    // The pages.
    Pages = new QTabWidget(this);
    root->addWidget(Pages, 1);
    auto* detail = new QSplitter(Pages);
    auto* booksPane = new QWidget(detail);
    auto* bl = new QVBoxLayout(booksPane);
    BooksL = new QLabel(booksPane);
    bl->addWidget(BooksL);
    auto* bookBtns = new QGridLayout;
    bl->addLayout(bookBtns);
    const auto bookBtn = [&](const QString& label, const QString& tip, int r, int c, auto fn) {
        auto* b = new QToolButton(booksPane);
        b->setText(label);
        b->setToolTip(tip);
        bookBtns->addWidget(b, r, c);
        connect(b, &QToolButton::clicked, this, fn);
    };
    bookBtn(QStringLiteral("+="), QStringLiteral("&Создать новую запись на том же уровне"), 0, 0,
            [this] { AddBook(false); });
    bookBtn(QStringLiteral("+>"), QStringLiteral("Создать &новую запись на уровень ниже"), 0, 1,
            [this] { AddBook(true); });
    bookBtn(QStringLiteral("Изм."), QStringLiteral("&Изменить"), 0, 2, [this] { EditBook(); });
    bookBtn(QStringLiteral("Удл."), QStringLiteral("&Удалить"), 0, 3,
            [this] { DeleteSelectedBook(); });
    bookBtn(QStringLiteral("Выр."),
            QStringLiteral("Вырезать - взять в буфер обмена для переноса на другой уровень"), 1, 0,
            [this] { CutBook(); });
    bookBtn(QStringLiteral("Вст="),
            QStringLiteral("Вставить - перенести на тот же уровень, что и выделенный"), 1, 1,
            [this] { PasteBook(false); });
    bookBtn(QStringLiteral("Вст>"),
            QStringLiteral("Вставить - перенести на уровень ниже выделенного"), 1, 2,
            [this] { PasteBook(true); });
    bookBtn(QStringLiteral("Печ."),
            QStringLiteral("Печатать &книгу доходов и расходов (схема \"Доходы\")"), 2, 0,
            [this] { PrintBookClick(); });
    bookBtn(QStringLiteral("ИНД"), QStringLiteral("Обновить &ИНДЕКС"), 1, 3, [this] {
        RebuildPalIndex();
        InitRefreshAll();
    });
    // Projects and divisions of the top-level books.
    auto* bookMore = new QToolButton(booksPane);
    bookMore->setText(QStringLiteral("Пр."));
    bookMore->setToolTip(QStringLiteral("Проекты и подразделения книги операций"));
    bookMore->setPopupMode(QToolButton::InstantPopup);
    auto* bookMenu = new QMenu(bookMore);
    connect(bookMenu->addAction(QStringLiteral("&Копировать (взять в буфер обмена для "
                                               "прикрепления, открепления или перемещения)")),
            &QAction::triggered, this, [this] { CopyBook(); });
    connect(bookMenu->addAction(QStringLiteral("&Включить в проект")), &QAction::triggered, this,
            [this] { IncludeBookInProject(); });
    connect(bookMenu->addAction(QStringLiteral("&Исключить из проекта")), &QAction::triggered, this,
            [this] { ExcludeBookFromProject(); });
    bookMenu->addSeparator();
    connect(bookMenu->addAction(QStringLiteral("&Прикрепить книгу операций к подразделению")),
            &QAction::triggered, this, [this] { AttachBookToDivision(); });
    connect(bookMenu->addAction(QStringLiteral("Открепить книгу операций от подразделения")),
            &QAction::triggered, this, [this] { DetachBookFromDivision(); });
    bookMore->setMenu(bookMenu);
    bookBtns->addWidget(bookMore, 2, 1);
    BooksTree = new QTreeWidget(booksPane);
    BooksTree->setHeaderHidden(true);
    BooksTree->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(BooksTree, &QWidget::customContextMenuRequested, this,
            [this, bookMenu](const QPoint& p) {
                bookMenu->popup(BooksTree->viewport()->mapToGlobal(p));
            });
    bl->addWidget(BooksTree, 1);
    connect(BooksTree, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) {
        if (item->childCount() == 1 && item->child(0)->text(0) == Placeholder &&
            item->child(0)->data(0, BookKeyRole).isNull()) {
            delete item->takeChild(0);
            LoadBookLevel(item);
        }
    });
    connect(BooksTree, &QTreeWidget::itemClicked, this, [this] {
        if (BookCB->isChecked())
            InitRefreshPages();
        else
            BookCB->setChecked(true);
    });
    connect(BooksTree, &QTreeWidget::itemDoubleClicked, this, [this] { EditBook(); });
    connect(BooksTree, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item) {
        if (!FRefreshing && !item->data(0, BookKeyRole).isNull())
            RenameBook(item->data(0, BookKeyRole).toDouble(), item->text(0));
    });

    auto* opsPane = new QWidget(detail);
    auto* ol = new QVBoxLayout(opsPane);
    auto* curRow = new QHBoxLayout;
    OpsCountL = new QLabel(opsPane);
    curRow->addWidget(OpsCountL);
    curRow->addStretch();
    curRow->addWidget(new QLabel(QStringLiteral("Валюта для пересчета в единую валюту"), opsPane));
    CurBox = new QComboBox(opsPane);
    SumCurBox = new QComboBox(this);
    {
        TQuery q(&RequireMainDatabase());
        q.SetSql(
            QStringLiteral("select CURRENCY_NO, CUR_DENOTE from CURRENCY order by CURRENCY_NO"));
        q.Open();
        for (; !q.Eof(); q.Next()) {
            CurBox->addItem(q.Fields(1).AsString(), q.Fields(0).AsFloat());
            SumCurBox->addItem(q.Fields(1).AsString(), q.Fields(0).AsFloat());
        }
    }
    const int base = CurBox->findData(PsaBaseCurrencyNo());
    CurBox->setCurrentIndex(std::max(base, 0));
    SumCurBox->setCurrentIndex(std::max(base, 0));
    connect(CurBox, &QComboBox::currentIndexChanged, this, [this] { InitRefreshOps(); });
    curRow->addWidget(CurBox);
    ol->addLayout(curRow);
    // The three sub-pages, each with its grid, the current operation's whole name (which the
    // grid's column cuts) and its status bar of totals ("Доходы и расходы": two).
    DetailTabs = new QTabWidget(opsPane);
    DetailTabs->setObjectName(QStringLiteral("OpsPC"));
    const char* const subPages[] = {"Доходы", "Расходы", "Доходы и расходы"};
    const char* const gridNames[] = {"OpsIncG", "OpsExpG", "OpsAllG"};
    for (int i = 0; i < 3; ++i) {
        auto* sub = new QWidget(DetailTabs);
        auto* sl = new QVBoxLayout(sub);
        sl->setContentsMargins(0, 0, 0, 0);
        auto* grid = new QTableView(sub);
        grid->setObjectName(QLatin1String(gridNames[i]));
        grid->setSelectionBehavior(QAbstractItemView::SelectRows);
        grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
        connect(grid, &QTableView::doubleClicked, this, [this] { PsaUpdBtnClick(); });
        grid->horizontalHeader()->setSectionsClickable(true);
        connect(grid->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
            const QString field = FOps->Active() && section < FOps->FieldCount()
                                      ? FOps->Fields(section).FieldName()
                                      : QString();
            if (OpsSortColumn(field).isEmpty())
                return;
            FSort.Desc = FSort.Column == field ? !FSort.Desc : false;
            FSort.Column = field;
            InitRefreshOps();
        });
        sl->addWidget(grid, 1);
        auto* memo = new QPlainTextEdit(sub);
        memo->setObjectName(QStringLiteral("OpsMemo") + QString::number(i + 1));
        memo->setReadOnly(true);
        memo->setMaximumHeight(40);
        sl->addWidget(memo);
        auto* totals = new QLabel(sub);
        auto* totals2 = new QLabel(sub);
        totals->setFrameShape(QFrame::StyledPanel);
        totals2->setFrameShape(QFrame::StyledPanel);
        totals2->setVisible(i == static_cast<int>(TOpsPage::Both));
        sl->addWidget(totals);
        sl->addWidget(totals2);
        FOpsSubs[i] = {grid, memo, totals, totals2};
        DetailTabs->addTab(sub, QString::fromUtf8(subPages[i]));
    }
    OpsGrid = FOpsSubs[0].Grid;
    OpsMemo = FOpsSubs[0].Memo;
    OpsTotalsL = FOpsSubs[0].Totals;
    OpsTotals2L = FOpsSubs[0].Totals2;
    connect(DetailTabs, &QTabWidget::currentChanged, this, [this] { DetailPageChanged(); });
    ol->addWidget(DetailTabs, 1);
    detail->addWidget(booksPane);
    detail->addWidget(opsPane);
    detail->setStretchFactor(1, 4);
    Pages->addTab(detail, QStringLiteral("Детальный перечень"));

    // Persons.
    auto* svo = new QWidget(Pages);
    auto* sl = new QVBoxLayout(svo);
    auto* groups = new QHBoxLayout;
    GroupRG = new QButtonGroup(svo);
    const QString groupNames[] = {
        QStringLiteral("По специалистам 1"), QStringLiteral("По специалистам 2"),
        QStringLiteral("По специалистам 3"), QStringLiteral("По специалистам 4"),
        QStringLiteral("По клиентам")};
    for (int i = 0; i < 5; ++i) {
        auto* rb = new QRadioButton(groupNames[i], svo);
        GroupRG->addButton(rb, i);
        groups->addWidget(rb);
    }
    GroupRG->button(0)->setChecked(true);
    connect(GroupRG, &QButtonGroup::idClicked, this, [this] { InitRefreshSvo(); });
    groups->addStretch();
    sl->addLayout(groups);
    auto* sums = new QHBoxLayout;
    const auto range = [&](const QString& caption, QCheckBox*& cb, QDoubleSpinBox*& lo,
                           QDoubleSpinBox*& hi) {
        cb = new QCheckBox(caption, svo);
        lo = new QDoubleSpinBox(svo);
        hi = new QDoubleSpinBox(svo);
        for (QDoubleSpinBox* e : {lo, hi}) {
            e->setRange(-1e12, 1e12);
            e->setDecimals(2);
            connect(e, &QDoubleSpinBox::editingFinished, this, [this] { InitRefreshSvo(); });
        }
        hi->setValue(100);
        connect(cb, &QCheckBox::toggled, this, [this] { InitRefreshSvo(); });
        sums->addWidget(cb);
        sums->addWidget(lo);
        sums->addWidget(hi);
    };
    range(QStringLiteral("По сумме начислений:"), KreSumCB, KreLowE, KreHighE);
    range(QStringLiteral("По сумме оплаты:"), DebSumCB, DebLowE, DebHighE);
    sums->addWidget(SumCurBox);
    connect(SumCurBox, &QComboBox::currentIndexChanged, this, [this] { InitRefreshSvo(); });
    sums->addStretch();
    sl->addLayout(sums);
    SvoGrid = new QTableView(svo);
    SvoGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    sl->addWidget(SvoGrid, 1);
    SvoTotalsL = new QLabel(svo);
    sl->addWidget(SvoTotalsL);
    Pages->addTab(svo, QStringLiteral("Сводка по персонам"));

    auto* svd = new QWidget(Pages);
    auto* dl = new QVBoxLayout(svd);
    SvdGrid = new QTableView(svd);
    SvdGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    dl->addWidget(SvdGrid, 1);
    SvdTotalsL = new QLabel(svd);
    dl->addWidget(SvdTotalsL);
    Pages->addTab(svd, QStringLiteral("Сводка по дням"));

    auto* chartPage = new QWidget(Pages);
    auto* cl = new QVBoxLayout(chartPage);
    Chart3DCB = new QCheckBox(QStringLiteral("3D"), chartPage);
    connect(Chart3DCB, &QCheckBox::toggled, this, [this](bool on) {
        Chart->chart()->setTheme(on ? QChart::ChartThemeBlueCerulean : QChart::ChartThemeLight);
    });
    cl->addWidget(Chart3DCB);
    Chart = new QChartView(chartPage);
    cl->addWidget(Chart, 1);
    Pages->addTab(chartPage, QStringLiteral("График по дням"));
    connect(Pages, &QTabWidget::currentChanged, this, [this] { PageChanged(); });

    for (int i = 0; i < 3; ++i) {
        FOpsSubs[i].Model = new TQueryModel(FOpsQueries[i].get(), this);
        FOpsSubs[i].Grid->setModel(FOpsSubs[i].Model);
        FOpsSubs[i].Model->AttachView(FOpsSubs[i].Grid);
        connect(FOpsSubs[i].Grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
                [this, i] {
                    if (DetailTabs->currentIndex() == i)
                        OpsRowChanged();
                });
    }
    FOpsModel = FOpsSubs[0].Model;
    FSvoModel = new TQueryModel(FSvo.get(), this);
    SvoGrid->setModel(FSvoModel);
    FSvoModel->AttachView(SvoGrid);
    FSvdModel = new TQueryModel(FSvd.get(), this);
    SvdGrid->setModel(FSvdModel);
    FSvdModel->AttachView(SvdGrid);
    for (const TOpsSub& sub : FOpsSubs) {
        for (const auto& [field, title] : DetailColumns)
            sub.Model->SetColumnTitle(QLatin1String(field), QString::fromUtf8(title));
        // The operation's name is as wide as the names in sight; the list scrolls sideways.
        KeepColumnFitted(sub.Grid, QStringLiteral("PSA_PAYT_NAME"), -1, FitAtLeastContent);
    }
    const std::pair<const char*, const char*> sums2[] = {{"PER_FULL_NAME", "Специалисты 1"},
                                                         {"SUMKRE", "Нач. руб."},
                                                         {"SUMDEB", "Опл. руб."},
                                                         {"SUMKRE1", "Нач. USD"},
                                                         {"SUMDEB1", "Опл. USD"},
                                                         {"PER_STAFF_TARIF", "КЗ"},
                                                         {"SALARY", "Зарпл. руб."},
                                                         {"SALARY1", "Зарпл. USD"}};
    for (const auto& [field, title] : sums2)
        FSvoModel->SetColumnTitle(QLatin1String(field), QString::fromUtf8(title));
    const std::pair<const char*, const char*> days[] = {
        {"PSA_DAY", "Дата"},     {"SUMKRE", "Нач. руб."}, {"SUMDEB", "Опл. руб."},
        {"SUMKRE1", "Нач. USD"}, {"SUMDEB1", "Опл. USD"}, {"DIFF1", "Опл. - Нач.  USD"}};
    for (const auto& [field, title] : days)
        FSvdModel->SetColumnTitle(QLatin1String(field), QString::fromUtf8(title));
    resize(1300, 720);
}

TOpsFilter TOpssForm::Filter() const
{
    TOpsFilter f;
    f.ByPeriod = PeriodCB->isChecked();
    f.From = FromE->date();
    f.To = ToE->date();
    const auto key = [](QCheckBox* cb, double no) {
        return TOpsKeyFilter{cb->isChecked(), no != 0 ? std::optional<double>(no) : std::nullopt};
    };
    const std::vector<TKeyFilter>& k = FKeys;
    f.Per = key(PerCB, k[0].Key);
    f.Org = key(OrgCB, k[1].Key);
    for (int i = 0; i < 4; ++i)
        f.Sp[i] = key(k[size_t(2 + i)].Box, k[size_t(2 + i)].Key);
    f.Cab = key(CabCB, k[6].Key);
    f.Pmt = {PmtCB->isChecked(), PmtBox->currentData().toDouble()};
    f.WithHidden = BlackCB->isChecked() && HasUserFunction(PsaRight::SeeHidden);
    f.MovedOnly = MoveCB->isChecked();
    f.Unattached = UnattachedCB->isChecked();
    const double book = SelectedBook();
    f.ByBook = BookCB->isChecked() && book > 0;
    f.BookNo = book;
    f.WithSubBooks = SubBooksCB->isChecked();
    f.ManyInBook = f.ByBook && BookHoldsMany(book, f.WithSubBooks);
    f.Div = MainDivFilter(QStringLiteral("PSA_DIV_NO"));
    return f;
}

TOpsPage TOpssForm::DetailPage() const
{
    return TOpsPage(DetailTabs->currentIndex());
}

TOpsGroup TOpssForm::Group() const
{
    return TOpsGroup(std::max(GroupRG->checkedId(), 0));
}

void TOpssForm::OpenInto(TQuery& q, const TOpsSql& sql)
{
    q.Close();
    q.SetSql(sql.Sql);
    for (auto it = sql.Params.begin(); it != sql.Params.end(); ++it)
        q.SetParam(it.key(), it.value());
    q.Open();
}

void TOpssForm::InitRefreshAll()
{
    FRefreshing = true;
    BooksTree->clear();
    LoadBookLevel(nullptr);
    FRefreshing = false;
    InitRefreshPages();
}

void TOpssForm::InitRefreshPages()
{
    if (FRefreshing)
        return;
    for (bool& s : FStale)
        s = true;
    PageChanged();
}

void TOpssForm::PageChanged()
{
    const int page = Pages->currentIndex();
    if (page < 0 || page > 3 || !FStale[page])
        return;
    switch (page) {
    case 0:
        InitRefreshOps();
        break;
    case 1:
        InitRefreshSvo();
        break;
    case 2:
        InitRefreshSvd();
        break;
    default:
        InitRefreshChart();
        break;
    }
}

void TOpssForm::DetailPageChanged()
{
    const int i = std::clamp(DetailTabs->currentIndex(), 0, 2);
    // The operation current on the sub-page left stays current on the one shown.
    FCarryPsa = CurrentKey();
    FOps = FOpsQueries[i].get();
    FOpsModel = FOpsSubs[i].Model;
    OpsGrid = FOpsSubs[i].Grid;
    OpsMemo = FOpsSubs[i].Memo;
    OpsTotalsL = FOpsSubs[i].Totals;
    OpsTotals2L = FOpsSubs[i].Totals2;
    InitRefreshOps();
}

void TOpssForm::InitRefreshOps()
{
    FStale[0] = false;
    const double current = FCarryPsa != 0 ? std::exchange(FCarryPsa, 0) : CurrentKey();
    TOpsCurrencies cur;
    cur.UnifyCurNo = CurBox->currentData().toDouble();
    cur.BaseCurNo = PsaBaseCurrencyNo();
    const TOpsSql sql =
        BuildOpsSql(RequireMainDatabase().Dialect(), Filter(), DetailPage(), cur, FSort);
    OpenInto(*FOps, sql);
    if (current != 0)
        FOps->Locate(QStringLiteral("PSA_NO"), current);
    const TOpsPage page = DetailPage();
    const QString denote = CurBox->currentText();
    QStringList fields = OpsTotalFields(TOpsPage::Income);
    if (page == TOpsPage::Both)
        fields += OpsTotalFields(TOpsPage::Expense);
    else
        fields = OpsTotalFields(page);
    const TListTotals t = ListTotals(&RequireMainDatabase(), sql.Sql, sql.Params, fields);
    OpsCountL->setText(QStringLiteral("Платежные операции - ") + QString::number(t.Rows));
    const auto line = [&](TOpsPage p, int first) {
        return OpsStatusTexts(p, t.Sums.value(first), t.Sums.value(first + 1))
                   .join(QStringLiteral("  ")) +
               u' ' + denote;
    };
    OpsRowChanged();
    OpsTotalsL->setText(line(page == TOpsPage::Both ? TOpsPage::Income : page, 0));
    OpsTotals2L->setVisible(page == TOpsPage::Both);
    if (page == TOpsPage::Both)
        OpsTotals2L->setText(line(TOpsPage::Expense, 2));
    ArrangeDetailColumns(page);
}

void TOpssForm::ArrangeDetailColumns(TOpsPage page)
{
    static const QStringList incomeOnly = {"PSA_SUM_KRE",  "CUR_DENOTE", "PSA_SUM_DEB",
                                           "CUR_DENOTE_1", "KRE_CALC",   "DEB_CALC"};
    static const QStringList expenseOnly = {"PSA_SUR_KRE", "PSA_SUR_DEB", "KRE_CALR", "DEB_CALR"};
    QStringList shown;
    for (const auto& column : DetailColumns) {
        const QString n = QLatin1String(column.first);
        if (!(page == TOpsPage::Income && expenseOnly.contains(n)) &&
            !(page == TOpsPage::Expense && incomeOnly.contains(n)))
            shown << n;
    }
    const int i = static_cast<int>(page);
    ArrangeGridColumns(FOpsSubs[i].Grid, *FOpsQueries[i], shown, 0);
}

QTableView* TOpssForm::IncomeGrid()
{
    const int income = static_cast<int>(TOpsPage::Income);
    // Another sub-page shown: the income list is read for the filters as they stand.
    if (DetailPage() != TOpsPage::Income) {
        TOpsCurrencies cur;
        cur.UnifyCurNo = CurBox->currentData().toDouble();
        cur.BaseCurNo = PsaBaseCurrencyNo();
        OpenInto(*FOpsQueries[income], BuildOpsSql(RequireMainDatabase().Dialect(), Filter(),
                                                   TOpsPage::Income, cur, FSort));
        ArrangeDetailColumns(TOpsPage::Income);
    }
    return FOpsSubs[income].Grid;
}

void TOpssForm::InitRefreshSvo()
{
    FStale[1] = false;
    const TOpsSql sql = BuildSvoSql(RequireMainDatabase().Dialect(), Filter(), Group());
    TOpsSumFilter s;
    s.ByKre = KreSumCB->isChecked();
    s.ByDeb = DebSumCB->isChecked();
    s.KreLow = KreLowE->value();
    s.KreHigh = KreHighE->value();
    s.DebLow = DebLowE->value();
    s.DebHigh = DebHighE->value();
    s.CurNo = SumCurBox->currentData().toDouble();
    const QString text = OpsSumFilterText(s, PsaCalcCurrencyNo());
    FSvo->Close();
    FSvo->SetFilter(text);
    FSvo->SetFiltered(!text.isEmpty());
    OpenInto(*FSvo, sql);
    static const char* const firsts[] = {"Специалисты 1", "Специалисты 2", "Специалисты 3",
                                         "Специалисты 4", "Клиенты"};
    FSvoModel->SetColumnTitle(QStringLiteral("PER_FULL_NAME"),
                              QString::fromUtf8(firsts[static_cast<int>(Group())]));
    const QList<double> t = SumFields(*FSvo, {QStringLiteral("SUMKRE"), QStringLiteral("SUMDEB"),
                                              QStringLiteral("SUMKRE1"), QStringLiteral("SUMDEB1"),
                                              QStringLiteral("SALARY"), QStringLiteral("SALARY1")});
    const double saldo = t[0] - t[1], saldo1 = t[2] - t[3];
    FSvoSums[0] = t[0];
    FSvoSums[1] = t[1];
    SvoTotalsL->setText(QStringLiteral("Начислено: %1 р. (%2 у.е.)   Оплачено: %3 р. (%4 у.е.)   "
                                       "<span style='color:%5'>Сальдо: %6 р. (%7 у.е.)</span>   "
                                       "Зарплата: %8 р. (%9 у.е.)")
                            .arg(Money(t[0]), Money(t[2]), Money(t[1]), Money(t[3]),
                                 saldo >= 0 ? QStringLiteral("green") : QStringLiteral("red"),
                                 Money(saldo), Money(saldo1), Money(t[4]), Money(t[5])));
    SvoGrid->setColumnHidden(0, true);
}

void TOpssForm::InitRefreshSvd()
{
    FStale[2] = false;
    OpenInto(*FSvd, BuildSvdSql(RequireMainDatabase().Dialect(), Filter()));
    const QList<double> t = SumFields(*FSvd, {QStringLiteral("SUMKRE"), QStringLiteral("SUMDEB"),
                                              QStringLiteral("SUMKRE1"), QStringLiteral("SUMDEB1"),
                                              QStringLiteral("DIFF1")});
    const double saldo = t[0] - t[1];
    FSvdSums[0] = t[0];
    FSvdSums[1] = t[1];
    SvdTotalsL->setText(QStringLiteral("Начислено: %1 р. (%2 у.е.)   Оплачено: %3 р. (%4 у.е.)   "
                                       "<span style='color:%5'>Сальдо: %6 р.</span>   "
                                       "Опл. - Нач.: %7 у.е.")
                            .arg(Money(t[0]), Money(t[2]), Money(t[1]), Money(t[3]),
                                 saldo >= 0 ? QStringLiteral("green") : QStringLiteral("red"),
                                 Money(saldo), Money(t[4])));
}

void TOpssForm::InitRefreshChart()
{
    FStale[3] = false;
    TQuery q(&RequireMainDatabase());
    q.SetPaging(OpsSummaryPageRows, OpsSummaryPageRows, OpsSummaryPageRows);
    OpenInto(q, BuildSvdSql(RequireMainDatabase().Dialect(), Filter()));
    // The rouble sums, as the title says.
    auto* kre = new QBarSet(QStringLiteral("Доход (начислено), руб."));
    auto* deb = new QBarSet(QStringLiteral("Доход (оплачено), руб."));
    kre->setColor(Qt::red);
    deb->setColor(Qt::green);
    QStringList days;
    for (; !q.Eof(); q.Next()) {
        days << q.FieldByName(QStringLiteral("PSA_DAY")).AsDate().toString(QStringLiteral("dd.MM"));
        *kre << q.FieldByName(QStringLiteral("SUMKRE")).AsFloat();
        *deb << q.FieldByName(QStringLiteral("SUMDEB")).AsFloat();
    }
    auto* series = new QBarSeries;
    series->append(kre);
    series->append(deb);
    auto* chart = new QChart;
    chart->addSeries(series);
    chart->setTitle(QStringLiteral("Доход по дням, руб"));
    chart->createDefaultAxes();
    if (auto axes = chart->axes(Qt::Horizontal); !axes.isEmpty())
        chart->removeAxis(axes.first());
    auto* dayAxis = new QBarCategoryAxis;
    dayAxis->append(days);
    chart->addAxis(dayAxis, Qt::AlignBottom);
    series->attachAxis(dayAxis);
    chart->setTheme(Chart3DCB->isChecked() ? QChart::ChartThemeBlueCerulean
                                           : QChart::ChartThemeLight);
    kre->setColor(Qt::red);
    deb->setColor(Qt::green);
    QChart* old = Chart->chart();
    Chart->setChart(chart);
    delete old;
}

double TOpssForm::CurrentKey() const
{
    if (!FOps->Active() || FOps->IsEmpty())
        return 0;
    return FOps->FieldByName(QStringLiteral("PSA_NO")).AsFloat();
}

QList<double> TOpssForm::SelectedKeys() const
{
    QList<double> keys;
    const int col = FOps->FindFieldIndex(QStringLiteral("PSA_NO"));
    for (int row : SelectedRowsInOrder(OpsGrid))
        keys << OpsGrid->model()->index(row, col).data(Qt::DisplayRole).toString().toDouble();
    return keys;
}

bool TOpssForm::PsaAddBtnClick()
{
    if (HasUserFunction(RightReadOnly))
        return false;
    const TOpsFilter f = Filter();
    TPaymentDefaults& d = PaymentDefaults();
    const auto value = [](const TOpsKeyFilter& k) { return k.Applies() ? *k.No : 0.0; };
    d.PerNo = value(f.Per);
    d.OrgNo = value(f.Org);
    d.DocNo = value(f.Sp[0]);
    d.MedNo = value(f.Sp[1]);
    d.Me3No = value(f.Sp[2]);
    d.Me4No = value(f.Sp[3]);
    d.PmtNo = value(f.Pmt);
    d.OrdNo = 0;
    // The new operation is filed by its own key: a list filtered by a book cannot show it yet.
    double key = 0;
    if (!RunPaymentEditor(0, FOps, TPsaMode::Client, 0, &key))
        return false;
    if (f.ByBook && key > 0)
        FileOperation(f.BookNo, key);
    InitRefreshOps();
    FOps->Locate(QStringLiteral("PSA_NO"), key);
    return true;
}

bool TOpssForm::PsaUpdBtnClick()
{
    const double key = CurrentKey();
    if (key <= 0 || !CanEditPayment(key))
        return false;
    if (!RunPaymentEditor(key, FOps))
        return false;
    InitRefreshOps();
    return true;
}

bool TOpssForm::PsaDelBtnClick()
{
    const double key = CurrentKey();
    if (key <= 0 || !DeletePaymentOperation(key))
        return false;
    InitRefreshPages();
    return true;
}

bool TOpssForm::SetCheckMark(int value)
{
    if (!OpsGrid->hasFocus() && !OpsGrid->isAncestorOf(QApplication::focusWidget())) {
        ShowWarning(QStringLiteral("Выделите платежные операции в детальном перечне."));
        return false;
    }
    if (!HasSelectedRows(OpsGrid))
        return false;
    SetCheckMarks(SelectedKeys(), value);
    InitRefreshOps();
    return true;
}

bool TOpssForm::SetMoveMark(int value)
{
    if (!OpsGrid->hasFocus() && !OpsGrid->isAncestorOf(QApplication::focusWidget())) {
        ShowWarning(QStringLiteral("Выделите платежные операции в детальном перечне."));
        return false;
    }
    if (!HasSelectedRows(OpsGrid))
        return false;
    const QString question =
        value == 1 ? QStringLiteral("Признак переноса будет установлен у выделенных платежных "
                                    "операций и у всех связанных с ними счетов. Продолжить?")
                   : QStringLiteral("Признак переноса будет снят не только у выделенных платежных "
                                    "операций, но также у всех связанных с ними счетов и у ВСЕХ "
                                    "платежных операций, связанных с этими счетами. Продолжить?");
    if (Dialogs().Question(question, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) !=
        QMessageBox::Yes)
        return false;
    SetMoveMarks(SelectedKeys(), value);
    InitRefreshOps();
    return true;
}

void TOpssForm::CopyOperation()
{
    FCopiedPsa = CurrentKey();
}

bool TOpssForm::CutOperation()
{
    FCopiedPsa = CurrentKey();
    const double book = SelectedBook();
    if (book <= 0) {
        ShowWarning(QStringLiteral("Книга операций не выделена или список книг пуст."));
        return false;
    }
    const QString name = BooksTree->currentItem()->text(0);
    if (Dialogs().Question(QStringLiteral("Исключить выделенную запись из книги <") + name +
                               QStringLiteral("> ?"),
                           QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return false;
    const bool removed = UnfileOperation(book, FCopiedPsa);
    InitRefreshOps();
    return removed;
}

bool TOpssForm::PasteOperation()
{
    const double book = SelectedBook();
    if (book <= 0) {
        ShowWarning(QStringLiteral("Книга операций не выделена или список книг пуст."));
        return false;
    }
    if (FCopiedPsa <= 0)
        return false;
    if (FileOperation(book, FCopiedPsa) == TFileResult::Duplicate) {
        ShowWarning(QStringLiteral("Выбранная платежная операция  <") +
                    QString::number(FCopiedPsa, 'f', 0) +
                    QStringLiteral("> уже присутствует в книге (группе) <") +
                    BooksTree->currentItem()->text(0) + u'>');
        return false;
    }
    InitRefreshOps();
    return true;
}

TOpssForm::TKeyFilter* TOpssForm::KeyFilter(const QString& column)
{
    for (TKeyFilter& k : FKeys)
        if (k.Column == column)
            return &k;
    return nullptr;
}

void TOpssForm::ApplyKeyFilter(TKeyFilter& k, double key, const QString& name)
{
    k.Key = key;
    k.Name->setText(name);
    if (k.Box->isChecked())
        InitRefreshPages();
    else
        k.Box->setChecked(true);
}

void TOpssForm::FilterFromRow(const QString& column)
{
    TKeyFilter* k = KeyFilter(column);
    if (!k || column == QLatin1String("PSA_CAB_NO") || !k->Box->isEnabled() || !FOps->Active() ||
        FOps->IsEmpty())
        return;
    const double key = FOps->FieldByName(column).AsFloat();
    QString name;
    if (column == QLatin1String("PSA_PER_NO"))
        name = FOps->FieldByName(QStringLiteral("PER_FULL_NAME")).AsString();
    else if (column == QLatin1String("PSA_ORG_NO"))
        name = FOps->FieldByName(QStringLiteral("ORG_NAME")).AsString();
    else
        name = SelectStr(QStringLiteral("select PER_FULL_NAME from PERSONS where PER_NO = :N"),
                         {{QStringLiteral("N"), key}});
    ApplyKeyFilter(*k, key, name);
}

void TOpssForm::PickFilter(const QString& column)
{
    TKeyFilter* k = KeyFilter(column);
    if (!k || !k->Box->isEnabled())
        return;
    if (column == QLatin1String("PSA_CAB_NO")) {
        const double key = PickCabinet(k->Name, nullptr);
        if (key == 0)
            return;
        k->Key = key;
        if (k->Box->isChecked())
            InitRefreshPages();
        else
            k->Box->setChecked(true);
        return;
    }
    // The shared filter pickers tick the box themselves; the lists are refreshed once, after the
    // key is known.
    const bool before = k->Box->isChecked();
    QString text = QString::number(k->Key, 'f', 0);
    {
        const QSignalBlocker block(k->Box);
        if (column == QLatin1String("PSA_PER_NO"))
            PickPatFilter(text, k->Name, k->Box);
        else if (column == QLatin1String("PSA_ORG_NO"))
            PickOrgFilter(text, k->Name, k->Box);
        else
            PickDocFilter(text, k->Name, k->Box);
    }
    const double key = text.toDouble();
    const bool changed = key != k->Key || k->Box->isChecked() != before;
    k->Key = key;
    if (changed && k->Box->isChecked())
        InitRefreshPages();
}

bool TOpssForm::PatCardClick()
{
    const bool persons = Pages->currentIndex() == 1;
    double per = 0, psa = 0;
    if (persons && Group() == TOpsGroup::Client && FSvo->Active() && !FSvo->IsEmpty())
        per = FSvo->FieldByName(QStringLiteral("PER_NO")).AsFloat();
    else if (Pages->currentIndex() == 0 && FOps->Active() && !FOps->IsEmpty()) {
        per = FOps->FieldByName(QStringLiteral("PSA_PER_NO")).AsFloat();
        psa = FOps->FieldByName(QStringLiteral("PSA_NO")).AsFloat();
    }
    if (per <= 0 || !HasRecordOpener(RecordForm::Patient))
        return false;
    // The card shows its payments page on this operation.
    if (psa != 0) {
        CardStartPage = QStringLiteral("PerPsaTS");
        CardStartPaymentNo = psa;
    }
    bool stored = false;
    try {
        stored = OpenRecordWindow(RecordForm::Patient, per);
    } catch (...) {
        CardStartPage.clear();
        CardStartPaymentNo = 0;
        throw;
    }
    CardStartPage.clear();
    CardStartPaymentNo = 0;
    if (LiveCB->isChecked())
        persons ? InitRefreshSvo() : InitRefreshOps();
    return stored;
}

bool TOpssForm::OrgCardClick()
{
    if (Pages->currentIndex() != 0 || !FOps->Active() || FOps->IsEmpty())
        return false;
    const double org = FOps->FieldByName(QStringLiteral("PSA_ORG_NO")).AsFloat();
    if (org <= 0 || !UdiDM())
        return false;
    const bool stored = RunOrgCard(UdiDM()->Query(QStringLiteral("UdiOrgQuery")), nullptr, org);
    if (LiveCB->isChecked())
        InitRefreshOps();
    return stored;
}

void TOpssForm::OpsRowChanged()
{
    const bool any = FOps->Active() && !FOps->IsEmpty();
    OpsMemo->setPlainText(any ? FOps->FieldByName(QStringLiteral("PSA_PAYT_NAME")).AsString()
                              : QString());
    // A verified operation is not deleted.
    PsaDelBtn->setEnabled(!HasUserFunction(RightReadOnly) && any &&
                          FOps->FieldByName(QStringLiteral("PSA_CHECK")).AsInteger() != 1);
}

bool TOpssForm::PickViewDay()
{
    PickDateForm()->SetDate(FromE->date().isValid() ? FromE->date() : QDate::currentDate());
    if (ShowModal(PickDateForm()) != QDialog::Accepted)
        return false;
    ShowOneDay(PickDateForm()->GetDate());
    return true;
}

void TOpssForm::ShiftDay(int days)
{
    const QDate start = FromE->date().isValid() ? FromE->date() : QDate::currentDate();
    ShowOneDay(start.addDays(days));
}

void TOpssForm::ShowOneDay(const QDate& day)
{
    FRefreshing = true;
    FromE->setDate(day);
    ToE->setDate(day);
    PeriodCB->setChecked(true);
    FRefreshing = false;
    InitRefreshPages();
}

// --- books ---------------------------------------------------------------------------------------

double TOpssForm::SelectedBook() const
{
    const QTreeWidgetItem* item = BooksTree->currentItem();
    return item ? item->data(0, BookKeyRole).toDouble() : 0;
}

void TOpssForm::LoadBookLevel(QTreeWidgetItem* parent)
{
    const double level = parent ? parent->data(0, BookKeyRole).toDouble() : 0;
    const bool wasRefreshing = FRefreshing;
    FRefreshing = true;
    TQuery q(&RequireMainDatabase());
    QString sql = QStringLiteral("select PAL_NO, PAL_PAL_NO, PAL_NAME, PAL_CHILDS from PAYLISTS");
    QVariantMap params{{QStringLiteral("Level"), level}};
    const TNavigatorState& nav = NavigatorState();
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
    q.SetSql(sql + QStringLiteral(" order by PAL_CODE, PAL_NO"));
    for (auto it = params.begin(); it != params.end(); ++it)
        q.SetParam(it.key(), it.value());
    q.Open();
    int rows = 0;
    for (; !q.Eof(); q.Next(), ++rows) {
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(BooksTree);
        item->setText(0, q.Fields(2).AsString());
        item->setData(0, BookKeyRole, q.Fields(0).AsFloat());
        item->setData(0, BookParentRole, q.Fields(1).AsFloat());
        item->setFlags(item->flags() | Qt::ItemIsEditable);
        if (q.Fields(3).AsInteger() > 0)
            new QTreeWidgetItem(item, QStringList(Placeholder));
    }
    if (!parent)
        BooksL->setText(QStringLiteral("Книги операций - ") + QString::number(rows));
    FRefreshing = wasRefreshing;
}

bool TOpssForm::AddBook(bool lower)
{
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
    row.No = InsertBook(row);
    FRefreshing = true;
    auto* node = new QTreeWidgetItem(QStringList(row.Name));
    node->setData(0, BookKeyRole, row.No);
    node->setData(0, BookParentRole, row.ParentNo);
    node->setFlags(node->flags() | Qt::ItemIsEditable);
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
    BooksL->setText(QStringLiteral("Книги операций - ") +
                    QString::number(BooksTree->topLevelItemCount()));
    // The new book in the navigator's division and, at the top level, in its project, so that
    // the tree's filters keep showing it.
    const TNavigatorState& nav = NavigatorState();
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
    UpdateBook(row);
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
    if (DeleteBook(book) != TBookRefusal::None)
        return false;
    delete item;
    InitRefreshOps();
    return true;
}

void TOpssForm::CutBook()
{
    FCutBook = SelectedBook();
}

bool TOpssForm::PasteBook(bool lower)
{
    QTreeWidgetItem* item = BooksTree->currentItem();
    if (FCutBook <= 0 || !item)
        return false;
    const QString moved = ReadBook(FCutBook).Name;
    const double target = lower ? SelectedBook() : item->data(0, BookParentRole).toDouble();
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
    FCutBook = 0;
    InitRefreshAll();
    return true;
}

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
    if (NavigatorState().ByCnt || !MainForm())
        InitRefreshAll();
    else
        MainForm()->Navigator->SetByCnt(true);
}

void TOpssForm::AfterDivisionChange()
{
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
    FCopiedBook = SelectedBook();
    return true;
}

bool TOpssForm::IncludeBookInProject()
{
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
    const TBookRow row = ReadBook(SelectedBook());
    const QString division =
        SelectStr(QStringLiteral("select DIV_NAME from DIVISIONS where DIV_NO = :N"),
                  {{QStringLiteral("N"), row.DivNo}});
    if (Dialogs().Question(QStringLiteral("Открепить книгу (статью доходов и расходов) <") +
                               row.Name + QStringLiteral("> от подразделения <") + division +
                               QStringLiteral(">?"),
                           QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return false;
    SetBookDivision(row.No, 0);
    AfterDivisionChange();
    return true;
}

QStringList TOpssForm::IncomeStatusTexts() const
{
    TOpsCurrencies cur{CurBox->currentData().toDouble(), PsaBaseCurrencyNo(), PsaUsdCurrencyNo};
    const TOpsSql sql =
        BuildOpsSql(RequireMainDatabase().Dialect(), Filter(), TOpsPage::Income, cur, FSort);
    const TListTotals t =
        ListTotals(&RequireMainDatabase(), sql.Sql, sql.Params, OpsTotalFields(TOpsPage::Income));
    return OpsStatusTexts(TOpsPage::Income, t.Sums.value(0), t.Sums.value(1));
}

void TOpssForm::ExportExcel()
{
    static const char* const files[] = {"Статистика по оплате - детальный перечень.xls",
                                        "Статистика по оплате - сводка по персонам.xls",
                                        "Статистика по оплате - сводка по дням.xls"};
    const int page = Pages->currentIndex();
    QTableView* grids[] = {page == 0 ? IncomeGrid() : OpsGrid, SvoGrid, SvdGrid};
    if (page < 3)
        ExportGridToTemplate(*grids[page], QString::fromUtf8(files[page]), 5);
}

QString TOpssForm::ExportFooter() const
{
    const int page = Pages->currentIndex();
    if (page == 0)
        return QStringLiteral("ИТОГО: ") + IncomeStatusTexts().join(QStringLiteral("  "));
    if (page > 2)
        return {};
    const double* t = page == 1 ? FSvoSums : FSvdSums;
    return QStringLiteral("ИТОГО: Начислено: ") + Money(t[0]) + QStringLiteral(", Оплачено: ") +
           Money(t[1]) + QStringLiteral(", Сальдо: ") + Money(t[0] - t[1]);
}

QStringList TOpssForm::BuildFilterCaption() const
{
    QStringList lines;
    if (PeriodCB->isChecked())
        lines << QStringLiteral("За период с: ") + FromE->text() + QStringLiteral(" по: ") +
                     ToE->text();
    if (BookCB->isChecked() && BooksTree->currentItem())
        lines << QStringLiteral("По книге (статье) операций: ") + BooksTree->currentItem()->text(0);
    // The keyed filters in the order of the print's memo: organisation, specialists, client, then
    // the payment form, then the room.
    static const char* const captions[] = {
        "По клиенту: ",       "По организации: ",   "По специалисту 1: ", "По специалисту 2: ",
        "По специалисту 3: ", "По специалисту 4: ", "По помещению: "};
    const auto keyLine = [&](size_t i) {
        if (FKeys[i].Box->isChecked() && FKeys[i].Key != 0)
            lines << QString::fromUtf8(captions[i]) + FKeys[i].Name->text();
    };
    static constexpr size_t PrintOrder[] = {1, 2, 3, 4, 5, 0};
    for (size_t i : PrintOrder)
        keyLine(i);
    if (PmtCB->isChecked())
        lines << QStringLiteral("По форме оплаты: ") + PmtBox->currentText();
    keyLine(6);
    if (UnattachedCB->isChecked())
        lines << QStringLiteral("Не прикрепленные к подразделению");
    if (MoveCB->isChecked())
        lines << QStringLiteral("Отмеченные признаком %");
    const TNavigatorState& nav = NavigatorState();
    if (nav.ByDiv)
        lines << nav.CurDivName +
                     (nav.ByChild ? QStringLiteral(" - включая все нижестоящие") : QString());
    if (Pages->currentIndex() == 1) {
        if (KreSumCB->isChecked())
            lines << QStringLiteral("По сумме начислений от: ") + Money(KreLowE->value()) +
                         QStringLiteral(" до: ") + Money(KreHighE->value()) + u' ' +
                         SumCurBox->currentText();
        if (DebSumCB->isChecked())
            lines << QStringLiteral("По сумме оплаты от: ") + Money(DebLowE->value()) +
                         QStringLiteral(" до: ") + Money(DebHighE->value()) + u' ' +
                         SumCurBox->currentText();
    }
    return lines;
}

void TOpssForm::PrintBtnClick()
{
    if (Pages->currentIndex() == 3) {
        QPrinter printer;
        QPrintDialog dlg(&printer, this);
        if (dlg.exec() == QDialog::Accepted)
            PrintChart(Chart, printer, QPageLayout::Landscape);
        return;
    }
    BuildPrint().ShowPreview(this);
}

TReportDocument TOpssForm::BuildPrint()
{
    const int page = std::min(Pages->currentIndex(), 2);
    struct TCol
    {
        const char* Field;
        const char* Title;
        double Width;
        bool Money;
    };
    QAbstractItemModel* model = page == 0   ? static_cast<QAbstractItemModel*>(FOpsModel)
                                : page == 1 ? static_cast<QAbstractItemModel*>(FSvoModel)
                                            : static_cast<QAbstractItemModel*>(FSvdModel);
    TQuery& q = page == 0 ? *FOps : page == 1 ? *FSvo : *FSvd;
    static const char* const groups[] = {"Специалисты 1", "Специалисты 2", "Специалисты 3",
                                         "Специалисты 4", "Клиенты"};
    static const char* const groupTitles[] = {"СПЕЦИАЛИСТАМ 1", "СПЕЦИАЛИСТАМ 2", "СПЕЦИАЛИСТАМ 3",
                                              "СПЕЦИАЛИСТАМ 4", "КЛИЕНТАМ"};
    QList<TCol> cols;
    QStringList title{QStringLiteral("НАЧИСЛЕНИЯ И ПЛАТЕЖИ")};
    QString summary;
    if (page == 0) {
        title = {QStringLiteral("НАЧИСЛЕНИЯ И ПЛАТЕЖИ - ДЕТАЛЬНЫЙ ОТЧЕТ")};
        cols = {{"PSA_DATE", "Дата", 18, false},
                {"PSA_PAYT_NAME", "Назначение платежа", 34, false},
                {"CUR_DENOTE", "", 8, false},
                {"PSA_SUM_KRE", "Начислено", 16, true},
                {"PSA_SUM_DEB", "Оплачено", 16, true},
                {"CUR_DENOTE_1", "", 8, false},
                {"PER_FULL_NAME", "Клиент", 30, false},
                {"PSA_MED_NO", "Сп2", 10, false},
                {"PSA_DOC_NO", "Сп1", 10, false},
                {"ORG_NAME", "Организация", 24, false},
                {"PSA_TEXT", "Комментарий", 18, false},
                {"PSA_ORD_NO", "Счет", 10, false},
                {"PSA_NO", "Ном", 10, false}};
        // The income texts, whichever sub-page is shown.
        QStringList texts = IncomeStatusTexts();
        for (QString& s : texts)
            s += u' ' + CurBox->currentText();
        summary = QStringLiteral("Итого: ") + texts.join(QStringLiteral("  "));
    } else {
        title << QStringLiteral("СВОДНЫЙ ОТЧЕТ ПО ") +
                     (page == 1 ? QString::fromUtf8(groupTitles[static_cast<int>(Group())])
                                : QStringLiteral("ДНЯМ"));
        cols = {{page == 1 ? "PER_FULL_NAME" : "PSA_DAY",
                 page == 1 ? groups[static_cast<int>(Group())] : "Дата", 70, false},
                {"SUMKRE", "Начислено, руб", 28, true},
                {"SUMDEB", "Оплачено, руб", 28, true},
                {"SUMKRE1", "Начислено, у.е.", 28, true},
                {"SUMDEB1", "Оплачено, у.е.", 28, true}};
        summary = (page == 1 ? SvoTotalsL : SvdTotalsL)->text();
        summary.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
        summary = QStringLiteral("Итого: ") + summary;
    }
    TReport r;
    r.SetModel(model);
    const double w = r.Width();
    const QString enterprise = SelectStr(
        QStringLiteral("select ORG_NAME from PREFERENCES, ORGANIZATIONS where (PRE_NO = 100) and "
                       "(ORG_NO = PRE_OUR_ORG_NO)"));
    const QStringList filters = BuildFilterCaption();
    auto& t = r.Title(12 + 6 * (title.size() + filters.size()));
    double y = 0;
    t.Text(QRectF(0, y, w, 6), enterprise);
    y += 8;
    for (const QString& line : title) {
        t.Text(QRectF(0, y, w, 6), line).Bold().Center();
        y += 6;
    }
    for (const QString& line : filters) {
        t.Text(QRectF(0, y, w, 6), line).Size(8);
        y += 6;
    }
    auto& head = r.ColumnHeader(6);
    auto& row = r.Detail(5);
    double x = 0;
    const double scale = w / [&] {
        double total = 0;
        for (const TCol& c : cols)
            total += c.Width;
        return total;
    }();
    for (const TCol& c : cols) {
        const int column = q.FindFieldIndex(QLatin1String(c.Field));
        const double cw = c.Width * scale;
        head.Cell(x, cw, QString::fromUtf8(c.Title)).Frame().Bold().Size(8).Center();
        if (column >= 0) {
            auto& cell = row.Field(column, x, cw).Frame().Size(8);
            if (c.Money)
                cell.Money().Right();
        }
        x += cw;
    }
    r.Summary(8).Cell(0, w, summary).Bold().Wrap();
    return r.Build();
}

void TOpssForm::PrintBookClick()
{
    const double book = SelectedBook();
    if (book <= 0) {
        ShowWarning(QStringLiteral("Книга операций не выделена или список книг пуст."));
        return;
    }
    QStandardItemModel model;
    BookPrintReport(ReadBookPrint(book, Filter().WithHidden), model).Build().ShowPreview(this);
}

void RegisterJournalWindow()
{
    RegisterWindowFactory(OpssFormSlot, [](QWidget* owner) { return new TOpssForm(owner); });
}
