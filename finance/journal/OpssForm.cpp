// The journal window: the book dialog, and the window with its pages, grids and commands laid
// out.
#include "finance/journal/OpssForm.h"
#include "finance/journal/OpssFormParts.h"

#include "clients/card/PatCard.h"
#include "clients/orgs/OrgsForms.h"

#include "core/report/Report.h"
#include "core/shell/ModuleNames.h"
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

using namespace OpssFormParts;

// --- the book dialog -----------------------------------------------------------------------------

TPayListForm::TPayListForm(const TBookRow& row, QWidget* parent, bool inserting)
    : QDialog(parent), FRow(row), FInserting(inserting)
{
    // The dialog writes nothing to the database. FRow keeps the book as it was passed in, Row()
    // lays the edited fields over it, and accept() compares the two.
    setWindowTitle(QStringLiteral("Книга операций (группа доходов и расходов)"));
    auto* form = new QFormLayout(this);
    // Format 'f' without decimals prints the whole key; the default format would turn 1234567 into
    // 1.23457e+06. A book without a key yet shows an empty field.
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
        // A cancelled choice leaves `ok` at 0 and the division as it was; key 0 alone could not
        // tell this apart from "no division".
        int ok = 0;
        const double div = PickDivision(nullptr, ok);
        if (ok)
            SetDivision(div);
    });
    auto* divRow = new QHBoxLayout;
    divRow->addWidget(DivE, 1);
    divRow->addWidget(divPick);
    form->addRow(QStringLiteral("Подразделение:"), divRow);
    // Called once DivE exists, as it writes the name there; it also gives FDivNo its starting
    // value.
    SetDivision(row.DivNo);
    form->addRow(QStringLiteral("Отчет строка 1:"), Tot1E);
    form->addRow(QStringLiteral("Отчет строка 2:"), Tot2E);
    auto* box = new QDialogButtonBox(this);
    box->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    box->addButton(QStringLiteral("&Отмена"), QDialogButtonBox::RejectRole);
    // Goes through the form's own accept(), which may keep the dialog open or close it as
    // rejected.
    connect(box, &QDialogButtonBox::accepted, this, &TPayListForm::accept);
    connect(box, &QDialogButtonBox::rejected, this, &TPayListForm::reject);
    form->addRow(box);
    resize(460, height());
}

TBookRow TPayListForm::Row() const
{
    // Starting from FRow carries No and ParentNo through unchanged, since the dialog has no
    // editable field for them.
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
    // The key is what Row() returns; the text field merely shows its name. Key 0 clears the name
    // without asking the database.
    FDivNo = divNo;
    DivE->setText(divNo != 0 ? SelectStr(QStringLiteral("select DIV_NAME from DIVISIONS where "
                                                        "DIV_NO = :N"),
                                         {{QStringLiteral("N"), divNo}})
                             : QString());
}

void TPayListForm::accept()
{
    // A name of spaces alone is refused and the dialog stays open. Trimming serves this test
    // alone: Row() returns the name as typed.
    if (NameE->text().trimmed().isEmpty()) {
        ShowWarning(QStringLiteral("Введите наименование. Для отказа от ввода нажмите <Отмена>"));
        return;
    }
    const TBookRow r = Row();
    // An existing book left untouched closes as rejected, so an accepted dialog means there is
    // something to write. A new book counts as changed in any case. The comparison is exact: one
    // space added to the name is a change.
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
    // Closing the window deletes it, so a pointer to it must not be used afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    TDatabase* db = &RequireMainDatabase();
    // Each detailed sub-page has a query of its own, joined by index to its grid and model in
    // Build().
    for (auto& q : FOpsQueries) {
        q = std::make_unique<TQuery>(db);
        // The joins add no rows: ties of the list's order are broken by the operation alone.
        q->SetUniqueKey({QStringLiteral("PSA_NO")});
        q->SetPaging(OpsFirstPageRows, OpsSummaryPageRows, 2 * OpsSummaryPageRows);
    }
    // A plain pointer to the shown sub-page's query, which FOpsQueries owns. It starts at the
    // first sub-page, as OpsGrid and its companions do in Build().
    FOps = FOpsQueries[0].get();
    FSvo = std::make_unique<TQuery>(db);
    FSvd = std::make_unique<TQuery>(db);
    // The summaries are read whole, in one page; their rows are keyed by the person or the day.
    FSvo->SetUniqueKey({QStringLiteral("PER_NO")});
    FSvd->SetUniqueKey({QStringLiteral("PSA_DAY")});
    for (TQuery* q : {FSvo.get(), FSvd.get()})
        q->SetPaging(OpsSummaryPageRows, OpsSummaryPageRows, OpsSummaryPageRows);
    // Needs the queries above, since it hangs the grids' models on them.
    Build();
    // Comes before the first load: with an empty closure, a filter on a book with its nested books
    // would have nothing to find them by.
    if (SelectInt(QStringLiteral("select COUNT(*) from PALINDEX")) == 0)
        RebuildPalIndex();
    // Last, because a refresh reads the filter controls and fills the grids that Build() has made.
    InitRefreshAll();
}

TOpssForm::~TOpssForm() = default;

// Lays out the filter panel, two rows of commands and the four pages. Starting values are set
// before the signal that refreshes is connected, under a signal blocker, or where the connected
// signal answers to the user alone, so no refresh starts while grids and models are still missing.
// Keep to this when adding a control.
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
    // The toggled signal also fires when code changes the box. Several handlers below rely on
    // that: they tick a box and leave the refresh to it.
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
        // With the period box off, the dates have no effect on the lists; ticking it later
        // refreshes through its own handler.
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
        // `cb` and `name` are references to the window's members, which are filled here. `column`
        // identifies the row everywhere else: in FKeys, in the picker's object name and in both
        // handlers.
        cb = new QCheckBox(caption, this);
        name = new QLineEdit(this);
        name->setReadOnly(true);
        auto* pick = new QToolButton(this);
        pick->setText(QStringLiteral("..."));
        pick->setToolTip(pickTip);
        // The lookup by name for the user's own data further down depends on this suffix.
        pick->setObjectName(column + QStringLiteral("_Pick"));
        // `column` is captured by value, because the argument is gone once keyRow returns.
        connect(pick, &QToolButton::clicked, this, [this, column] { PickFilter(column); });
        auto* h = new QHBoxLayout;
        h->addWidget(cb);
        h->addWidget(name, 1);
        h->addWidget(pick);
        // An empty tip means no button for taking the value from the current operation; the row
        // for the room passes one.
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
    // One place for each of the seven keyRow calls below, so that appending does not move the
    // entries already made.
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
    // The empty first entry carries key 0, which is what the filter compares with until a payment
    // form is chosen.
    PmtBox->addItem(QString(), 0.0);
    {
        // The block ends the query as soon as the box is filled.
        TQuery q(&RequireMainDatabase());
        q.SetSql(QStringLiteral("select PMT_NO, PMT_NAME from PAYMETHODS order by PMT_NAME"));
        q.Open();
        // The hidden payment method is offered only to a user with the SeeHidden right; the key
        // goes along as item data.
        for (; !q.Eof(); q.Next())
            if (q.Fields(0).AsFloat() != PsaHiddenPayMethod || HasUserFunction(PsaRight::SeeHidden))
                PmtBox->addItem(q.Fields(1).AsString(), q.Fields(0).AsFloat());
    }
    // The activated signal comes from the user's choice alone, so filling the box above does not
    // raise it. Either branch refreshes once: directly, or through the box that gets ticked.
    connect(PmtBox, &QComboBox::activated, this, [this] {
        if (PmtCB->isChecked())
            InitRefreshPages();
        else
            PmtCB->setChecked(true);
    });
    BlackCB = new QCheckBox(QStringLiteral("+"), this);
    // Set up before the handler is connected, so a starting value does not tick "ФО:" or refresh.
    InitBlackCB(BlackCB);
    // "+" ticks "ФО:" as well.
    connect(BlackCB, &QCheckBox::toggled, this, [this] {
        // One refresh in either case, because ticking PmtCB brings its own. This is why BlackCB is
        // not in the refreshOn loop below; there it would refresh twice.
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
    filters->addLayout(row3, 0, 2, 1, 2);
    // The division and book boxes beside "Помещение:", so that the panel fits beside the
    // navigator at 1366 pixels without scrolling sideways.
    auto* row4 = new QHBoxLayout;
    row4->addWidget(UnattachedCB);
    row4->addWidget(BookCB);
    row4->addWidget(SubBooksCB);
    row4->addStretch();
    filters->addLayout(row4, 4, 2, 1, 2);

    // Right 100024: specialist 1 is the user himself.
    if (HasUserFunction(RightOwnData)) {
        // KeyFilter finds the row that keyRow stored in FKeys, so this has to follow the keyRow
        // calls. The key, the name shown and the ticked box are set together, since the filter
        // applies only with both a tick and a key.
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
        // The user can no longer untick the box; the picker is switched off next.
        Sp1CB->setEnabled(false);
        if (auto* pick = findChild<QToolButton*>(QStringLiteral("PSA_DOC_NO_Pick")))
            pick->setEnabled(false);
    }

    // Measured after the last filter row has been added. The height of the horizontal scroll bar
    // is included so that the bar does not cover that row when it appears; the vertical bar is
    // off, so a row added after this point would be cut.
    filtersScroll->setFixedHeight(filtersPanel->minimumSizeHint().height() +
                                  filtersScroll->horizontalScrollBar()->sizeHint().height());

    // Commands; the first row wraps beside the navigator.
    auto* commands = new TFlowLayout;
    root->addLayout(commands);
    // The layout that Button() adds to; it is switched to the second row further down, so the
    // order of the calls is the order on screen.
    QLayout* cmds = commands;
    auto* add = Button(QStringLiteral("Добавить"), this, cmds);
    add->setToolTip(QStringLiteral("Добавить платежную операцию"));
    auto* open = Button(QStringLiteral("Открыть"), this, cmds);
    open->setToolTip(QStringLiteral("Открыть платежную операцию"));
    auto* del = Button(QStringLiteral("Удалить"), this, cmds);
    del->setToolTip(QStringLiteral("Удалить платежную операцию"));
    PsaDelBtn = del;
    // Takes away adding and deleting here; opening an operation stays enabled.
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
    // The rights are read once, while the window is built, so a right granted later shows on these
    // buttons in a newly opened window.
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
                // OpsGrid and FOps are read when the command runs, not when it is connected, so it
                // works on the sub-page shown at that moment. The lists are read again only if the
                // call reports true.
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
    // From here on Button() fills the second row.
    cmds = second;
    auto* client = Button(QStringLiteral("Карта клиента"), this, cmds);
    connect(client, &QPushButton::clicked, this, [this] { PatCardClick(); });
    auto* org = Button(QStringLiteral("Карта организации"), this, cmds);
    connect(org, &QPushButton::clicked, this, [this] { OrgCardClick(); });
    // Ticking it refreshes nothing by itself, which is why it has no handler here.
    LiveCB = new QCheckBox(QStringLiteral("R"), this);
    LiveCB->setToolTip(QStringLiteral("Обновлять списки после редактирования карты"));
    cmds->addWidget(LiveCB);
    auto* text = Button(QStringLiteral("Экспорт в текст"), this, cmds);
    connect(text, &QPushButton::clicked, this, [this] {
        // Titles and grids are both indexed by the page number, so their order must follow that of
        // the tabs: detailed list 0, persons 1, days 2. The chart is page 3 and has no grid; the
        // check below makes the button do nothing there.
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
    BooksL->setObjectName(QStringLiteral("BooksL"));
    bl->addWidget(BooksL);
    auto* bookBtns = new QGridLayout;
    bl->addLayout(bookBtns);
    // `fn` is generic because each button passes a lambda of its own type. The row and column
    // place the button in the grid above the tree.
    const auto bookBtn = [&](const QString& label, const QString& tip, int r, int c, auto fn) {
        auto* b = new QToolButton(booksPane);
        b->setText(label);
        b->setToolTip(tip);
        bookBtns->addWidget(b, r, c);
        connect(b, &QToolButton::clicked, this, fn);
    };
    // False creates the book beside the selected one, true below it; PasteBook takes its flag in
    // the same sense.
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
    // The closure is built anew first and everything is read again after it, because a filter with
    // nested books depends on it.
    bookBtn(QStringLiteral("ИНД"), QStringLiteral("Обновить &ИНДЕКС"), 1, 3, [this] {
        RebuildPalIndex();
        InitRefreshAll();
    });
    // Projects and divisions of the top-level books.
    auto* bookMore = new QToolButton(booksPane);
    bookMore->setText(QStringLiteral("Пр."));
    bookMore->setToolTip(QStringLiteral("Проекты и подразделения книги операций"));
    bookMore->setPopupMode(QToolButton::InstantPopup);
    // One menu serves both the button and the right click on the tree; the button owns it.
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
                // A scrolling view reports the click in the coordinates of its viewport, so the
                // viewport has to translate it; the tree's own coordinates would shift the menu by
                // the frame.
                bookMenu->popup(BooksTree->viewport()->mapToGlobal(p));
            });
    bl->addWidget(BooksTree, 1);
    connect(BooksTree, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) {
        if (item->childCount() == 1 && item->child(0)->text(0) == Placeholder &&
            item->child(0)->data(0, BookKeyRole).isNull()) {
            // takeChild hands the item over to the caller, so it must be deleted here.
            delete item->takeChild(0);
            LoadBookLevel(item);
        }
    });
    // The same pattern as for "ФО:": with the box ticked the lists are refreshed for the clicked
    // book, otherwise ticking it does so. Either way there is one refresh.
    connect(BooksTree, &QTreeWidget::itemClicked, this, [this] {
        if (BookCB->isChecked())
            InitRefreshPages();
        else
            BookCB->setChecked(true);
    });
    connect(BooksTree, &QTreeWidget::itemDoubleClicked, this, [this] { EditBook(); });
    // Saves a name edited in the tree itself. The signal also fires when code changes an item, so
    // FRefreshing must be set while items that have a key are filled in or altered; otherwise each
    // such change would be written back as a rename. Items without a key are skipped.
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
    // Created here to be filled in the same loop as CurBox, but placed on the persons page further
    // down.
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
    // findData gives -1 when the base currency is not in the list; the first currency is then
    // chosen. One index fits both boxes because they are filled in step.
    const int base = CurBox->findData(PsaBaseCurrencyNo());
    CurBox->setCurrentIndex(std::max(base, 0));
    SumCurBox->setCurrentIndex(std::max(base, 0));
    // Connected after the starting index is set, so choosing the base currency causes no refresh
    // during the build.
    connect(CurBox, &QComboBox::currentIndexChanged, this, [this] { InitRefreshOps(); });
    curRow->addWidget(CurBox);
    ol->addLayout(curRow);
    // The three sub-pages, each with its grid, the current operation's whole name (which the
    // grid's column cuts) and its status bar of totals ("Доходы и расходы": two).
    DetailTabs = new QTabWidget(opsPane);
    DetailTabs->setObjectName(QStringLiteral("OpsPC"));
    const char* const subPages[] = {"Доходы", "Расходы", "Доходы и расходы"};
    const char* const gridNames[] = {"OpsIncG", "OpsExpG", "OpsAllG"};
    // The index is the value of TOpsPage (0 income, 1 expense, 2 both) and joins tab, grid, query
    // and model. A change in the order has to be made in all of them.
    for (int i = 0; i < 3; ++i) {
        auto* sub = new QWidget(DetailTabs);
        auto* sl = new QVBoxLayout(sub);
        sl->setContentsMargins(0, 0, 0, 0);
        auto* grid = new QTableView(sub);
        grid->setObjectName(QLatin1String(gridNames[i]));
        grid->setSelectionBehavior(QAbstractItemView::SelectRows);
        // Several operations can be selected at once, for the commands that work on a selection.
        grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
        connect(grid, &QTableView::doubleClicked, this, [this] { PsaUpdBtnClick(); });
        grid->horizontalHeader()->setSectionsClickable(true);
        connect(grid->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
            // Takes the clicked section for the field of the same number in the query. With no
            // open query, or a section beyond its fields, the name stays empty and the click is
            // ignored below.
            const QString field = FOps->Active() && section < FOps->FieldCount()
                                      ? FOps->Fields(section).FieldName()
                                      : QString();
            if (OpsSortColumn(field).isEmpty())
                return;
            // Must read the old column before the next line replaces it. A first click on PSA_DATE
            // sorts ascending, a second descending, and a click on another column starts ascending
            // again. FSort is a single state for all three sub-pages.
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
        // The second bar is needed only where income and expense totals stand together.
        totals2->setVisible(i == static_cast<int>(TOpsPage::Both));
        sl->addWidget(totals);
        sl->addWidget(totals2);
        // The model is not given here; it is set near the end, when the grids are joined to their
        // queries.
        FOpsSubs[i] = {grid, memo, totals, totals2};
        DetailTabs->addTab(sub, QString::fromUtf8(subPages[i]));
    }
    // These four follow the shown sub-page together with FOps and start at the first. Commands use
    // them instead of choosing among the three.
    OpsGrid = FOpsSubs[0].Grid;
    OpsMemo = FOpsSubs[0].Memo;
    OpsTotalsL = FOpsSubs[0].Totals;
    OpsTotals2L = FOpsSubs[0].Totals2;
    // Connected after the tabs exist, because adding the first tab to an empty widget already
    // changes the current page.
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
        // The button's id is the value of TOpsGroup, from 0 for specialist 1 to 4 for clients, so
        // the names above must keep that order.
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
            // The range has to be widened before the value is set: a spin box starts with a
            // maximum of 99.99 and would cut the 100 below to that.
            e->setRange(-1e12, 1e12);
            e->setDecimals(2);
            // Fires on Enter or when the field loses focus, so the summary is not run again for
            // each typed digit. Setting a value from code does not raise it.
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
    // Gives the sum filter its currency; as OpsSumFilterText reads it, the calculation currency
    // selects the rouble columns and another one the dollar columns.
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
    // The box switches the colour theme of the chart and nothing else. The chart view is created a
    // few lines further down, before the user can toggle the box.
    connect(Chart3DCB, &QCheckBox::toggled, this, [this](bool on) {
        Chart->chart()->setTheme(on ? QChart::ChartThemeBlueCerulean : QChart::ChartThemeLight);
    });
    cl->addWidget(Chart3DCB);
    Chart = new QChartView(chartPage);
    cl->addWidget(Chart, 1);
    Pages->addTab(chartPage, QStringLiteral("График по дням"));
    // Connected after the last page has been added, so building the tabs does not count as turning
    // a page.
    connect(Pages, &QTabWidget::currentChanged, this, [this] { PageChanged(); });

    for (int i = 0; i < 3; ++i) {
        // The window is the model's parent and deletes it; the query stays with FOpsQueries.
        FOpsSubs[i].Model = new TQueryModel(FOpsQueries[i].get(), this);
        FOpsSubs[i].Grid->setModel(FOpsSubs[i].Model);
        FOpsSubs[i].Model->AttachView(FOpsSubs[i].Grid);
        // Must come after setModel, which gives the grid a new selection model; a connection made
        // earlier would stay on the old one and never fire.
        connect(FOpsSubs[i].Grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
                [this, i] {
                    // A grid on a hidden sub-page can change its current row too, for example when
                    // its rows are replaced; that must not overwrite what is shown for the visible
                    // one.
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
        // Titles are assigned by field name, so the order of columns in the statement can change
        // without touching them. They are UTF-8 text, hence the different conversion from that of
        // the field names.
        for (const auto& [field, title] : DetailColumns)
            sub.Model->SetColumnTitle(QLatin1String(field), QString::fromUtf8(title));
        // The operation's name is as wide as the names in sight; the list scrolls sideways.
        KeepColumnFitted(sub.Grid, QStringLiteral("PSA_PAYT_NAME"), -1, FitAtLeastContent);
    }
    // The person column starts with the title that fits the grouping ticked above, specialists 1.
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
    // DIFF1 is paid minus charged, as its title says: 80 paid against 100 charged shows -20.
    const std::pair<const char*, const char*> days[] = {
        {"PSA_DAY", "Дата"},     {"SUMKRE", "Нач. руб."}, {"SUMDEB", "Опл. руб."},
        {"SUMKRE1", "Нач. USD"}, {"SUMDEB1", "Опл. USD"}, {"DIFF1", "Опл. - Нач.  USD"}};
    for (const auto& [field, title] : days)
        FSvdModel->SetColumnTitle(QLatin1String(field), QString::fromUtf8(title));
    resize(1300, 720);
}
