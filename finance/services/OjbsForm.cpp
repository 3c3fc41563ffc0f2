/*
 * Shows the register of service lines as four summaries and one detailed list, under a filter
 * panel they share. The controls and the key texts beside them hold the filter, and Filter() turns
 * them into a plain value for the statement builders. A filter change goes through InitRefreshAll,
 * which marks the pages stale and rereads the shown one; a stale page is read when its tab is
 * opened. RefreshPage builds the page's statement, opens it in the page's query, lays the columns
 * out and has ShowTotals sum the statement. Inserting, editing, deleting and marking work on lines
 * of the detailed list and then reread it. FBuilding holds the reading back while Build makes the
 * controls and while ShiftDay moves both dates.
 */
#include "finance/services/OjbsForm.h"

#include "catalogue/objects/ObjSel.h"
#include "catalogue/pricelist/JobsForm.h"
#include "clients/card/PatCard.h"
#include "core/db/Query.h"
#include "core/db/QueryModel.h"
#include "core/db/SharedQueries.h"
#include "core/lib/BaseLib.h"
#include "core/lib/BaseLibEdit.h"
#include "core/lib/LibData.h"
#include "core/lib/Localization.h"
#include "core/lib/Lookups.h"
#include "core/lib/Messages.h"
#include "core/lib/Pickers.h"
#include "core/report/ExcelLib.h"
#include "core/report/PrintLib.h"
#include "core/report/QuickPrint.h"
#include "core/shell/FormsRegistry.h"
#include "core/shell/MainState.h"
#include "core/shell/ModuleNames.h"
#include "core/shell/Navigator.h"
#include "core/shell/RecordOpeners.h"
#include "core/shell/UserRights.h"
#include "core/ui/BaseLibWindows.h"
#include "core/ui/Dialogs.h"
#include "core/ui/FlowLayout.h"
#include "core/ui/GridColumns.h"
#include "core/ui/ListExport.h"
#include "core/ui/ListTotals.h"
#include "finance/PsaData.h"

#include <QAction>
#include <QBoxLayout>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>

namespace {
// User rights by number. The first shows the "+" box and lets its tick reach the filter, the
// second presets specialist 1 to the user, and the last two guard setting and removing the
// verification mark, so a user may hold one of these without the other.
constexpr int RightHidden = 100000;
constexpr int RightOwnData = 100024;
constexpr int RightVerify = 100050;
constexpr int RightUnverify = 100063;

// Tells "no number" from zero: an empty or non-numeric text gives nullopt, while "0" gives a real
// key of 0.
std::optional<double> KeyOf(const QString& text)
{
    bool ok = false;
    const double v = text.toDouble(&ok);
    return ok ? std::optional<double>(v) : std::nullopt;
}

// Grids select whole rows, one at a time; Build widens this for the detailed list, whose commands
// take several lines.
QTableView* NewGrid(QWidget* parent)
{
    auto* g = new QTableView(parent);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    g->horizontalHeader()->setSectionsClickable(true);
    g->horizontalHeader()->setStretchLastSection(false);
    g->verticalHeader()->setDefaultSectionSize(20);
    return g;
}

// Field names are plain Latin text, but the titles are Cyrillic literals and must be read as
// UTF-8, or they would come out garbled.
void Titles(TQueryModel* m, std::initializer_list<std::pair<const char*, const char*>> titles)
{
    for (const auto& [field, title] : titles)
        m->SetColumnTitle(QLatin1String(field), QString::fromUtf8(title));
}

// Shows the list's columns in the page's order; the others follow in the statement's order.
void Arrange(QTableView* grid, TQuery& q, std::initializer_list<const char*> order)
{
    // moveSection changes just the place where a column is seen. The logical index stays the
    // field's index in the statement, which is why RefreshPage can hide columns by number and
    // SortBy can turn a clicked section into a field after the columns were moved.
    QHeaderView* h = grid->horizontalHeader();
    int visual = 0;
    for (const char* field : order) {
        // A field the statement lacks is skipped without using up a place: if the second of three
        // names is missing, the first and third land at positions 0 and 1.
        const int logical = q.FindFieldIndex(QLatin1String(field));
        if (logical >= 0)
            h->moveSection(h->visualIndex(logical), visual++);
    }
}

} // namespace

TOjbsForm::TOjbsForm(QWidget* parent) : QWidget(parent)
{
    // The window destroys itself when closed, so whatever outside it holds a pointer to it must be
    // released in the destructor.
    setObjectName(QStringLiteral("OjbsForm"));
    setWindowTitle(QStringLiteral("Общий учет услуг"));
    setAttribute(Qt::WA_DeleteOnClose);
    AddBuiltInMessages({{678, "Для добавления услуги выберите тариф и валюту."},
                        {687, "С разбивкой по диагнозам"}});
    TDatabase* db = &RequireMainDatabase();
    FDm = std::make_unique<TOjbsDM>(db);
    FGroups = std::make_unique<TQuery>(db);
    FClients = std::make_unique<TQuery>(db);
    // The sort orders must be in place before the first refresh at the end of this constructor,
    // since RefreshPage hands the page's entry to the statement builder.
    for (int i = 0; i < 5; ++i)
        FSort[i].Column = OjbsDefaultSort(TOjbPage(i));
    // Build comes before LocalizeForm because the texts are translated by component name, and the
    // controls and their names are made in Build.
    Build();
    LocalizeForm(this);
    // Tells the printing code which person a template is about: the current specialist on the
    // specialists page, the line's client on the detailed page, and 0 there when no line is
    // current. On the other pages PerNo is left as it came.
    RegisterPrintContextProvider(OjbsFormSlot, [this](TTemplateContext& c) {
        if (Page() == TOjbPage::Specialists && FDm->Specialists().Active() &&
            !FDm->Specialists().IsEmpty())
            c.PerNo = FDm->Specialists().FieldByName(QStringLiteral("PER_NO")).AsFloat();
        else if (Page() == TOjbPage::Detail)
            c.PerNo = CurrentLine().OjbNo != 0
                          ? FDm->Detail().FieldByName(QStringLiteral("OJB_PAT_NO")).AsFloat()
                          : 0;
    });
    // Ticks and dates set in Build fire the same signals as the user's, and these were ignored so
    // far. From here on they read the database, and the call below does the first read once for
    // the whole window.
    FBuilding = false;
    InitRefreshAll();
}

TOjbsForm::~TOjbsForm()
{
    // The provider registered in the constructor captures this window. Without the reset, a print
    // request after closing would run it on a destroyed object.
    RegisterPrintContextProvider(OjbsFormSlot, nullptr);
}

// Makes the controls, pages, models and menus and connects them. The order matters in places:
// filter boxes are connected to InitRefreshAll before the tab widget exists, which works just
// because FBuilding stops the call before it asks for the current page.
void TOjbsForm::Build()
{
    // A narrow strip along the left edge: the mouse passing over it puts the keyboard on the
    // first day of the period.
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 2, 2, 2);
    outer->setSpacing(0);
    FocusStrip = new QWidget(this);
    FocusStrip->setObjectName(QStringLiteral("FocusStrip"));
    FocusStrip->setFixedWidth(4);
    // The strip has no handler of its own; eventFilter of this window sees the mouse enter it.
    FocusStrip->installEventFilter(this);
    outer->addWidget(FocusStrip);
    auto* root = new QVBoxLayout;
    outer->addLayout(root, 1);
    // The top bar.
    auto* top = new QHBoxLayout;
    root->addLayout(top);
    auto* refresh = new QPushButton(QStringLiteral("Обновить список   F10"), this);
    connect(refresh, &QPushButton::clicked, this, [this] { InitRefreshAll(); });
    top->addWidget(refresh);
    ByDateCB = new QCheckBox(this);
    ByDateCB->setChecked(true);
    ByDateTypeCB = new QComboBox(this);
    ByDateTypeCB->addItems({QStringLiteral("Выполненные с:"), QStringLiteral("Оплаченные с:")});
    FromE = new QDateEdit(QDate::currentDate(), this);
    ToE = new QDateEdit(QDate::currentDate(), this);
    // Gives one refresh per change. With the box ticked the list is reread here; with it clear,
    // ticking it fires its toggled signal, which does the rereading. Calling InitRefreshAll after
    // setChecked as well would read the page twice. The tariff box, the code fields and the key
    // filters follow the same pattern.
    const auto dateCommand = [this] {
        if (ByDateCB->isChecked())
            InitRefreshAll();
        else
            ByDateCB->setChecked(true);
    };
    for (QDateEdit* e : {FromE, ToE}) {
        e->setCalendarPopup(true);
        e->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
        connect(e, &QDateEdit::dateChanged, this, dateCommand);
    }
    connect(ByDateCB, &QCheckBox::toggled, this, [this] { InitRefreshAll(); });
    connect(ByDateTypeCB, &QComboBox::currentIndexChanged, this, dateCommand);
    top->addWidget(ByDateCB);
    top->addWidget(ByDateTypeCB);
    top->addWidget(FromE);
    top->addWidget(new QLabel(QStringLiteral("по:"), this));
    top->addWidget(ToE);
    // The handler is a template parameter so that differently typed lambdas fit. The button is
    // connected with this window as context, so the connection ends with the window.
    const auto tool = [&](const QString& text, const QString& tip, auto fn) {
        auto* b = new QToolButton(this);
        b->setText(text);
        b->setToolTip(tip);
        connect(b, &QToolButton::clicked, this, fn);
        top->addWidget(b);
        return b;
    };
    tool(QStringLiteral("<"), QStringLiteral("Листать на день назад"), [this] { ShiftDay(-1); });
    tool(QStringLiteral(">"), QStringLiteral("Листать на день вперед"), [this] { ShiftDay(1); });
    CardBtn = new QPushButton(QStringLiteral("Карта клиента"), this);
    CardBtn->setToolTip(QStringLiteral("Открыть карту клиента"));
    connect(CardBtn, &QPushButton::clicked, this, [this] { OpenClientCard(); });
    top->addWidget(CardBtn);
    auto* print = new QPushButton(QStringLiteral("Печать"), this);
    print->setToolTip(QStringLiteral("Печать..."));
    connect(print, &QPushButton::clicked, this, [this] { PrintPage(); });
    top->addWidget(print);
    HelpBtn = new QPushButton(QStringLiteral("Помощь"), this);
    connect(HelpBtn, &QPushButton::clicked, this,
            [] { ShowMessage(QStringLiteral("Справка в этой версии программы недоступна.")); });
    top->addWidget(HelpBtn);
    LiveCB = new QCheckBox(QStringLiteral("V"), this);
    LiveCB->setToolTip(QStringLiteral("Обновлять списки после редактирования карты"));
    top->addWidget(LiveCB);
    PrintFullCB = new QCheckBox(this);
    PrintFullCB->setChecked(true);
    PrintFullCB->setToolTip(
        QStringLiteral("Печатать содержимое полей полностью с переносом на другую строку"));
    top->addWidget(PrintFullCB);
    top->addWidget(new QLabel(QStringLiteral("Валюта:"), this));
    CurrencyDBC = new QComboBox(this);
    {
        TQuery q(&RequireMainDatabase());
        q.SetSql(
            QStringLiteral("select CURRENCY_NO, CUR_DENOTE from CURRENCY order by CURRENCY_NO"));
        for (q.Open(); !q.Eof(); q.Next())
            CurrencyDBC->addItem(q.Fields(1).AsString(), q.Fields(0).AsFloat());
    }
    // findData gives -1 when the base currency is not in the table; max then falls back to the
    // first entry. With an empty table the box stays without a choice, which InsertLine tests for.
    CurrencyDBC->setCurrentIndex(std::max(CurrencyDBC->findData(PsaBaseCurrencyNo()), 0));
    // The detailed statement is the one built with the currency, so that page is reread. The
    // activated signal answers the user's own choice, not a change made by code.
    connect(CurrencyDBC, &QComboBox::activated, this, [this] { RefreshPage(TOjbPage::Detail); });
    top->addWidget(CurrencyDBC);
    top->addStretch();

    // The filter panel.
    auto* panel = new QGroupBox(QStringLiteral("Фильтры"), this);
    auto* grid = new QGridLayout(panel);
    grid->setVerticalSpacing(1);
    root->addWidget(panel);
    // Makes one filter row: the tick box with its caption, the chosen name, the "..." button and,
    // when fromList is given, a button that takes the key from the current list row. It returns
    // the "..." button because two callers still need it, one to name it and one to disable it.
    const auto keyRow = [&](TKeyFilter& f, const QString& caption, int row, int col,
                            std::function<void()> pick, std::function<void()> fromList,
                            const QString& fromTip) {
        f.Box = new QCheckBox(caption, panel);
        f.Name = new QLineEdit(panel);
        // The name is for display and the statement uses f.Key. A name typed by hand would no
        // longer match the key, so the text changes along with a choice.
        f.Name->setReadOnly(true);
        // This signal covers the tick alone. Code that replaces the key of a box already ticked
        // gets no signal and has to call InitRefreshAll itself.
        connect(f.Box, &QCheckBox::toggled, this, [this] { InitRefreshAll(); });
        auto* h = new QHBoxLayout;
        h->addWidget(f.Box);
        h->addWidget(f.Name, 1);
        auto* p = new QToolButton(panel);
        p->setText(QStringLiteral("..."));
        connect(p, &QToolButton::clicked, this, pick);
        h->addWidget(p);
        if (fromList) {
            auto* l = new QToolButton(panel);
            l->setText(QStringLiteral("↓"));
            l->setToolTip(fromTip);
            connect(l, &QToolButton::clicked, this, fromList);
            h->addWidget(l);
        }
        grid->addLayout(h, row, col);
        return p;
    };
    // A picker's answer: ticked already means the page is rebuilt here.
    const auto picked = [this](bool wasTicked) {
        if (wasTicked)
            InitRefreshAll();
    };
    // Stores a picked key and puts it in force. The key must be stored before the box is ticked,
    // because the tick rereads the list at once with whatever key is there.
    const auto choose = [this](TKeyFilter& f, double key, const QString& name) {
        // Format 'f' with no decimals writes the key out in full: 1234567 becomes "1234567". The
        // default format keeps six significant digits and would give "1.23457e+06", which reads
        // back as another key.
        f.Key = QString::number(key, 'f', 0);
        f.Name->setText(name);
        if (f.Box->isChecked())
            InitRefreshAll();
        else
            f.Box->setChecked(true);
    };
    // The objects of the general profile; teeth everywhere else.
    QToolButton* objPick = keyRow(
        ObjF, QStringLiteral("Объект:"), 0, 0,
        [this, choose] {
            qint64 key = 0;
            QString name;
            // Under this profile the objects come from the object picker and the method ends here,
            // whether or not something was picked. Other profiles go on to the tooth picker.
            if (ProfileCode == QLatin1String("KARVELIN")) {
                if (PickObject(RequireMainDatabase(), this, key, name))
                    choose(ObjF, double(key), name);
                return;
            }
            double tooth = 0;
            // The tooth picker is a function that another module installs through
            // ServicesToothPicker(). Calling an empty std::function throws, so its absence is
            // answered with a message first.
            if (!ServicesToothPicker()) {
                ShowMessage(QStringLiteral("Выбор зуба в этой сборке программы недоступен."));
                return;
            }
            // A picker that reports success with tooth 0 changes nothing: a filter takes a
            // positive number here.
            if (ServicesToothPicker()(tooth, name) && tooth > 0)
                choose(ObjF, tooth, name);
        },
        {}, {});
    objPick->setObjectName(QStringLiteral("ObjSelBtn"));
    keyRow(
        DiaF, QStringLiteral("Диагноз:"), 0, 1,
        [this, picked] { picked(PickDiaFilter(DiaF.Key, DiaF.Name, DiaF.Box)); },
        [this] {
            FilterFromList(DiaF, QStringLiteral("OJB_DIA_NO"),
                           QStringLiteral("select DIA_TEXT from DIAGNOSES where DIA_NO = :N"));
        },
        QStringLiteral("Отфильтровать по диагнозу из списка"));
    // Static because the lambdas below read this array when a button is pressed, long after Build
    // has returned. Its order is that of the specialist roles, so index i belongs to "Специалист
    // i+1".
    static const char* const roleFields[] = {"OJB_DOC_NO", "OJB_MED_NO", "OJB_ME3_NO",
                                             "OJB_ME4_NO"};
    QToolButton* docPick = nullptr;
    // The four rows fill a two by two block: i = 2 gives row 1 + 2/2 = 2 and column 2 % 2 = 0, so
    // specialist 3 stands under specialist 1.
    for (int i = 0; i < 4; ++i) {
        QToolButton* p = keyRow(
            DocF[i], QStringLiteral("Специалист %1:").arg(i + 1), 1 + i / 2, i % 2,
            [this, i, picked] { picked(PickDocFilter(DocF[i].Key, DocF[i].Name, DocF[i].Box)); },
            [this, i] {
                FilterFromList(
                    DocF[i], QLatin1String(roleFields[i]),
                    QStringLiteral("select PER_FULL_NAME from PERSONS where PER_NO = :N"));
            },
            QStringLiteral("Отфильтровать по специалисту %1 из списка").arg(i + 1));
        // Kept for the user who is tied to his own data: his picker is switched off further down.
        if (i == 0)
            docPick = p;
    }
    keyRow(
        OrgF, QStringLiteral("Организация:"), 3, 0,
        [this, picked] { picked(PickOrgFilter(OrgF.Key, OrgF.Name, OrgF.Box)); },
        [this] {
            // The organisation of the current line's client, whatever the radio buttons say.
            if (Page() != TOjbPage::Detail || CurrentLine().OjbNo == 0)
                return;
            // The organisation number comes from a column that RefreshPage hides in the grid but
            // keeps in the statement for this use.
            const double org = FDm->Detail().FieldByName(QStringLiteral("PER_ORG_NO")).AsFloat();
            OrgF.Key = QString::number(org, 'f', 0);
            OrgF.Name->setText(
                SelectStr(QStringLiteral("select ORG_NAME from ORGANIZATIONS where ORG_NO = :N"),
                          {{QStringLiteral("N"), org}}));
            // The key and the name are already stored at this point, so either branch rereads the
            // lists with the new organisation.
            if (OrgF.Box->isChecked())
                InitRefreshAll();
            else
                OrgF.Box->setChecked(true);
        },
        QStringLiteral("Отфильтровать по организации из списка"));
    OrgF.Box->setToolTip(QStringLiteral("По оплачивающей организации или страховой компании"));
    auto* orgModes = new QHBoxLayout;
    OrgRG = new QButtonGroup(panel);
    const QString orgNames[] = {QStringLiteral("По организации в счете"),
                                QStringLiteral("По организации в карте клиента")};
    // The button ids are part of the filter: Filter() reads id 1 as "by the client's card" and id
    // 0 as "by the organisation in the course".
    for (int i = 0; i < 2; ++i) {
        auto* rb = new QRadioButton(orgNames[i], panel);
        OrgRG->addButton(rb, i);
        orgModes->addWidget(rb);
    }
    OrgRG->button(0)->setChecked(true);
    // idClicked reports the user's clicks, so the preset choice above causes no refresh.
    connect(OrgRG, &QButtonGroup::idClicked, this, [this] { InitRefreshAll(); });
    grid->addLayout(orgModes, 3, 1);
    keyRow(
        PatF, QStringLiteral("Клиент:"), 4, 0,
        [this, picked] { picked(PickPatFilter(PatF.Key, PatF.Name, PatF.Box)); },
        [this] {
            FilterFromList(PatF, QStringLiteral("OJB_PAT_NO"),
                           QStringLiteral("select PER_FULL_NAME from PERSONS where PER_NO = :N"));
        },
        QStringLiteral("Отфильтровать по клиенту из списка"));
    keyRow(
        JobF, QStringLiteral("Услуга:"), 4, 1,
        [this, choose] {
            TServicePick pick;
            // The picker is given the tariff shown in the box, whether or not filtering by tariff
            // is ticked. With no tariffs in the box the data is empty and 0 is passed.
            if (PickService(TrfBox->currentData().toDouble(), pick))
                choose(JobF, pick.JobNo, pick.Name);
        },
        [this] {
            JobF.Key = QStringLiteral("0");
            // The service can be taken from the detailed list or from the service summary in
            // either of its two forms. The other pages have no service column to take it from,
            // hence the null.
            TQuery* q = Page() == TOjbPage::Detail     ? &FDm->Detail()
                        : Page() == TOjbPage::Services ? &ServiceList()
                                                       : nullptr;
            if (!q || !q->Active() || q->IsEmpty())
                return;
            const double job = q->FieldByName(QStringLiteral("OJB_JOB_NO")).AsFloat();
            JobF.Key = QString::number(job, 'f', 0);
            JobF.Name->setText(
                SelectStr(QStringLiteral("select JOB_NAME from JOBS where JOB_NO = :N"),
                          {{QStringLiteral("N"), job}}));
            if (JobF.Box->isChecked())
                InitRefreshAll();
            else
                JobF.Box->setChecked(true);
        },
        QStringLiteral("Отфильтровать по услуге из списка"));
    keyRow(PmtF, QStringLiteral("ФО:"), 5, 0,
           [this, choose] {
               // The picker writes the name into a throwaway field. The filter's own name and key
               // change together in choose, and a key of 0 leaves both as they were.
               QLineEdit name;
               const double key = PickPayMethod(&name);
               if (key != 0)
                   choose(PmtF, key, name.text());
           },
           {}, {});
    keyRow(JliF, QStringLiteral("Группа У/Т:"), 5, 1,
           [this, choose] {
               qint64 key = 0;
               QString name;
               if (PickJobGroup(key, name, this))
                   choose(JliF, double(key), name);
           },
           {}, {});
    JliF.Box->setToolTip(QStringLiteral("По группе услуг / товаров"));

    auto* row6 = new TFlowLayout; // the long rows wrap beside the navigator
    grid->addLayout(row6, 6, 0, 1, 2);
    ByJopCB = new QCheckBox(QStringLiteral("Услуги"), panel);
    ByGodCB = new QCheckBox(QStringLiteral("Товары"), panel);
    ByJopCB->setChecked(true);
    ByGodCB->setChecked(true);
    BlackCB = new QCheckBox(QStringLiteral("+"), panel);
    // A user without the right neither sees the box nor has it ticked. Filter() asks for the right
    // again, so the tick alone does not bring the hidden lines in.
    const bool hidden = HasUserFunction(RightHidden);
    BlackCB->setVisible(hidden);
    BlackCB->setChecked(hidden);
    ByTrfCB = new QCheckBox(QStringLiteral("Тариф:"), panel);
    ByTrfCB->setToolTip(QStringLiteral("По тарифу"));
    TrfBox = new QComboBox(panel);
    {
        TQuery q(&RequireMainDatabase());
        q.SetSql(QStringLiteral("select TRF_NO, TRF_NAME from TARIFFS order by TRF_NAME"));
        for (q.Open(); !q.Eof(); q.Next())
            TrfBox->addItem(q.Fields(1).AsString(), q.Fields(0).AsFloat());
    }
    // Choosing a tariff puts the tariff filter in force, even if its box was clear. Exactly one of
    // the two branches leads to the refresh.
    connect(TrfBox, &QComboBox::activated, this, [this] {
        if (ByTrfCB->isChecked())
            InitRefreshAll();
        else
            ByTrfCB->setChecked(true);
    });
    ByCode1CB = new QCheckBox(QStringLiteral("Аналитический код:"), panel);
    ByCode2CB = new QCheckBox(QStringLiteral("Внешний код:"), panel);
    Code1E = new QLineEdit(panel);
    Code2E = new QLineEdit(panel);
    // The lists follow the typing. With the box clear, typing "12" ticks it at "1", which rereads
    // the list, and rereads it again at "2". The lambda copies cb, the box that belongs to this
    // field.
    for (auto [cb, e] : {std::pair{ByCode1CB, Code1E}, std::pair{ByCode2CB, Code2E}})
        connect(e, &QLineEdit::textChanged, this, [this, cb] {
            if (cb->isChecked())
                InitRefreshAll();
            else
                cb->setChecked(true);
        });
    PosPerCB = new QCheckBox(QStringLiteral("Только по штатным сотрудникам"), panel);
    // Connected after the initial ticks were set above, so those ticks fire nothing.
    for (QCheckBox* b : {ByJopCB, ByGodCB, BlackCB, ByTrfCB, ByCode1CB, ByCode2CB, PosPerCB})
        connect(b, &QCheckBox::toggled, this, [this] { InitRefreshAll(); });
    for (QWidget* w :
         std::initializer_list<QWidget*>{ByJopCB, ByGodCB, BlackCB, ByTrfCB, TrfBox, ByCode1CB,
                                         Code1E, ByCode2CB, Code2E, PosPerCB})
        row6->addWidget(w);
    auto* row7 = new TFlowLayout;
    grid->addLayout(row7, 7, 0, 1, 2);
    DivRG = new QButtonGroup(panel);
    const QString divNames[] = {QStringLiteral("По подразделению специалистов"),
                                QStringLiteral("По подразделению услуг"),
                                QStringLiteral("По подразделению счета")};
    // The ids 0, 1 and 2 are cast straight to TOjbDivMode in Filter() and index the captions in
    // BuildFilterCaption. Reordering the names here means reordering both of those.
    for (int i = 0; i < 3; ++i) {
        auto* rb = new QRadioButton(divNames[i], panel);
        DivRG->addButton(rb, i);
        row7->addWidget(rb);
    }
    DivRG->button(2)->setChecked(true);
    connect(DivRG, &QButtonGroup::idClicked, this, [this] { InitRefreshAll(); });
    const auto panelBtn = [&](const QString& text, const QString& tip, auto fn) {
        auto* b = new QPushButton(text, panel);
        b->setToolTip(tip);
        connect(b, &QPushButton::clicked, this, fn);
        row7->addWidget(b);
        return b;
    };
    panelBtn(QStringLiteral("Экспорт в текст"), QString(), [this] { ExportText(); });
    UnverifyBtn = panelBtn(QStringLiteral("Снять верификацию"),
                           QStringLiteral("Снять признак верификации у выделенных услуг"),
                           [this] { SetCheckMarks(0); });
    VerifyBtn = panelBtn(QStringLiteral("Верифицировать"),
                         QStringLiteral("Проставить признак верификации у выделенных услуг"),
                         [this] { SetCheckMarks(1); });
    panelBtn(QStringLiteral("Экспорт в MS Excel"), QString(), [this] { ExportExcel(); });

    // Right 100024: specialist 1 is the user himself.
    if (HasUserFunction(RightOwnData)) {
        // The user's own number and name are put in as if picked. The tick below fires toggled at
        // a moment when the tabs and models do not exist yet, and FBuilding keeps that from
        // turning into a read.
        const double own = MainState().UserPerNo;
        DocF[0].Key = QString::number(own, 'f', 0);
        DocF[0].Name->setText(
            SelectStr(QStringLiteral("select PER_FULL_NAME from PERSONS where PER_NO = :N"),
                      {{QStringLiteral("N"), own}}));
        DocF[0].Box->setChecked(true);
        DocF[0].Box->setEnabled(false);
        docPick->setEnabled(false);
    }

    // The pages.
    OjbsPC = new QTabWidget(this);
    OjbsPC->setTabPosition(QTabWidget::South);
    root->addWidget(OjbsPC, 1);
    // Adds one list page with its header line, grid and status line. Page() casts the tab index to
    // TOjbPage, so the pages must be added in the order of that enum; a page added out of turn
    // would be filled with another page's list.
    const auto page = [&](TOjbPage p, const QString& caption, QTableView*& pageGrid,
                          QLayout* extra) {
        auto* w = new QWidget(OjbsPC);
        auto* l = new QVBoxLayout(w);
        l->setContentsMargins(0, 0, 0, 0);
        FHeader[int(p)] = new QLabel(w);
        auto* h = new QHBoxLayout;
        h->addWidget(FHeader[int(p)]);
        if (extra)
            h->addLayout(extra);
        h->addStretch();
        l->addLayout(h);
        pageGrid = NewGrid(w);
        l->addWidget(pageGrid, 1);
        FStatus[int(p)] = new QLabel(w);
        FStatus[int(p)]->setTextInteractionFlags(Qt::TextSelectableByMouse);
        l->addWidget(FStatus[int(p)]);
        OjbsPC->addTab(w, caption);
        // The clicked section is a logical index, so it names the same field wherever Arrange has
        // put the column. p is copied, since the lambda outlives this call.
        connect(pageGrid->horizontalHeader(), &QHeaderView::sectionClicked, this,
                [this, p](int section) { SortBy(p, section); });
    };
    auto* svoExtra = new QHBoxLayout;
    SvoDiaCB = new QCheckBox(QStringLiteral("С разбивкой по диагнозам"), this);
    svoExtra->addWidget(SvoDiaCB);
    page(TOjbPage::Services, QStringLiteral("Сводка по услугам"), OjbSvoGrid, svoExtra);
    page(TOjbPage::Groups, QStringLiteral("Сводка по группам"), SvgGrid, nullptr);
    auto* roles = new QHBoxLayout;
    RoleRG = new QButtonGroup(this);
    for (int i = 0; i < 4; ++i) {
        auto* rb = new QRadioButton(QStringLiteral("По специалистам %1").arg(i + 1), this);
        // The ids start at 1 because they are the role numbers that the specialist statement
        // takes.
        RoleRG->addButton(rb, i + 1);
        roles->addWidget(rb);
    }
    RoleRG->button(1)->setChecked(true);
    connect(RoleRG, &QButtonGroup::idClicked, this, [this] { RefreshPage(TOjbPage::Specialists); });
    page(TOjbPage::Specialists, QStringLiteral("Сводка по специалистам"), SvvGrid, roles);
    page(TOjbPage::Clients, QStringLiteral("Сводка по клиентам"), SvcGrid, nullptr);
    auto* detExtra = new QHBoxLayout;
    detExtra->addWidget(new QLabel(QStringLiteral("Листать сводку -->"), this));
    auto* prevJob = new QPushButton(QStringLiteral("Предыдущая услуга"), this);
    auto* nextJob = new QPushButton(QStringLiteral("Следующая услуга"), this);
    connect(prevJob, &QPushButton::clicked, this, [this] { StepService(-1); });
    connect(nextJob, &QPushButton::clicked, this, [this] { StepService(1); });
    detExtra->addWidget(prevJob);
    detExtra->addWidget(nextJob);
    page(TOjbPage::Detail, QStringLiteral("Детальный перечень"), OjbGrid, detExtra);
    // Verification and deletion work on several lines at once, so this grid alone allows a
    // multiple selection.
    OjbGrid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Three pages this version neither shows nor fills.
    for (const auto& [name, caption] :
         {std::pair{"DaysTS", "Сводка по дням"}, std::pair{"ChartTS", "График по дням"},
          std::pair{"AdsTS", "Сводка по рекламным источникам"}}) {
        // These tabs come after the five real ones and so leave the indexes 0 to 4 to the enum.
        // OnListPage() rules them out wherever an index is used to pick a grid, a title or a file.
        auto* w = new QWidget(OjbsPC);
        w->setObjectName(QLatin1String(name));
        OjbsPC->setTabVisible(OjbsPC->addTab(w, QString::fromUtf8(caption)), false);
    }
    // Connected after the tabs were added, so the adding triggers no read. A page not touched
    // since its last read is shown as it is; a stale one is read now.
    connect(OjbsPC, &QTabWidget::currentChanged, this, [this] {
        if (!OnListPage())
            return;
        const TOjbPage p = Page();
        if (FStale[int(p)])
            RefreshPage(p);
        // The card button is for pages whose rows name a client; the other three pages group lines
        // from many clients.
        CardBtn->setEnabled(p == TOjbPage::Detail || p == TOjbPage::Clients);
    });
    connect(OjbGrid, &QTableView::doubleClicked, this, [this] {
        // A double click in an empty list offers a new line, since there is none to edit.
        if (CurrentLine().OjbNo == 0)
            InsertLine();
        else
            EditLine();
    });
    connect(SvcGrid, &QTableView::doubleClicked, this, [this] { OpenClientCard(); });

    // The models are bound to query objects that live as long as FDm and the two queries beside
    // it. A refresh reopens the same query instead of replacing it, so models and grids stay
    // connected.
    FDetailModel = new TQueryModel(&FDm->Detail(), this);
    FServiceModel = new TQueryModel(&FDm->Services(), this);
    FServiceDiaModel = new TQueryModel(&FDm->ServicesDia(), this);
    FSpecModel = new TQueryModel(&FDm->Specialists(), this);
    FGroupModel = new TQueryModel(FGroups.get(), this);
    FClientModel = new TQueryModel(FClients.get(), this);
    OjbGrid->setModel(FDetailModel);
    FDetailModel->AttachView(OjbGrid);
    // The service grid starts with the plain summary. The model with diagnoses has no view until
    // RefreshPage puts it into this same grid.
    OjbSvoGrid->setModel(FServiceModel);
    FServiceModel->AttachView(OjbSvoGrid);
    SvgGrid->setModel(FGroupModel);
    FGroupModel->AttachView(SvgGrid);
    SvvGrid->setModel(FSpecModel);
    FSpecModel->AttachView(SvvGrid);
    SvcGrid->setModel(FClientModel);
    FClientModel->AttachView(SvcGrid);
    // One column of each page's grid takes the free width: the service, the group, the
    // specialist, the client (the service summary's grid follows its list with or without
    // diagnoses).
    for (const auto& [list, field] :
         {std::pair{OjbGrid, "JOB_NAME"}, std::pair{OjbSvoGrid, "JOB_NAME"},
          std::pair{SvgGrid, "JLI_NAME"}, std::pair{SvvGrid, "PER_FULL_NAME"},
          std::pair{SvcGrid, "PER_FULL_NAME"}})
        KeepColumnFitted(list, QLatin1String(field), -1, FitAtLeastContent);
    // Both service lists get the same titles, matched by field name. The titles are given before
    // the first statement is opened, so they cannot rely on column positions.
    for (TQueryModel* m : {FServiceModel, FServiceDiaModel})
        Titles(m, {{"JOB_NAME", "Услуги"},
                   {"SUM_QNT", "Кол-во"},
                   {"JOB_DENOTE", "Код У"},
                   {"DIA_CODE", "Код Д"},
                   {"SUM_PRC", "Сумма, р."},
                   {"SUM_PRK", "Сумма с КО, р."},
                   {"JOB_UET", "УЕТ ед."},
                   {"SumUET", "УЕТ сум."}});
    Titles(FGroupModel, {{"JLI_CODE", "Код"},
                         {"JLI_NAME", "Группа"},
                         {"SUM_QNT", "К-во услуг"},
                         {"SUM_PRC", "Сумма, р."},
                         {"SUM_PRK", "Сумма с КО, р."},
                         {"SUM_UET", "УЕТ"}});
    Titles(FSpecModel, {{"PER_FULL_NAME", "Специалист"},
                        {"SUM_QNT", "К-во услуг"},
                        {"SUM_PRC", "Сумма, р."},
                        {"SUM_PRK", "Сумма с КО, р."},
                        {"SUM_UET", "Сумма УЕТ"},
                        {"Salary", "Зарплата"}});
    Titles(FClientModel, {{"PER_NO", "PIN"},
                          {"PER_FULL_NAME", "Клиент"},
                          {"ORG_NAME", "Организация"},
                          {"SUM_QNT", "К-во услуг"},
                          {"SUM_PRC", "Сумма, р."},
                          {"SUM_PRK", "Сумма с КО, р."},
                          {"SUM_UET", "УЕТ"}});
    // Some titles appear twice on purpose of the data: "Спец1" stands over both the specialist's
    // name (PER_FULL_NAME_1) and his number (OJB_DOC_NO). The titles with an apostrophe belong to
    // the columns recalculated into the currency chosen above.
    Titles(FDetailModel, {{"OJB_DATE", "Дата"},
                          {"DIA_CODE", "Код Д"},
                          {"DIA_TEXT", "Диагноз"},
                          {"OBJ_CODE", "Об."},
                          {"JOB_DENOTE", "Код У"},
                          {"JOB_NAME", "Услуга"},
                          {"OJB_JOB_QNT", "К-во"},
                          {"OJB_JOB_PRC", "Цена"},
                          {"CALC_TOT_PRC", "Всего"},
                          {"CALC_TOT_PRK", "С КО"},
                          {"CUR_DENOTE", "Вал"},
                          {"PER_FULL_NAME", "Клиент"},
                          {"PER_PASPORT_NUM", "Полис"},
                          {"PER_FULL_NAME_1", "Спец1"},
                          {"PER_FULL_NAME_2", "Спец2"},
                          {"PER_FULL_NAME_3", "Спец3"},
                          {"PER_FULL_NAME_4", "Спец4"},
                          {"CalcCheck", "#"},
                          {"CALC_JOBPRC_CUR", "Цена'"},
                          {"CALC_TOTPRC_CUR", "Всего'"},
                          {"CALC_TOTPRK_CUR", "С КО'"},
                          {"CURNAME", "Вал'"},
                          {"OJB_PAT_NO", "Кли"},
                          {"OJB_DOC_NO", "Спец1"},
                          {"OJB_MED_NO", "Спец2"},
                          {"OJB_ME3_NO", "Спец3"},
                          {"OJB_ME4_NO", "Спец4"},
                          {"OJB_ORD_NO", "Счет"},
                          {"OJB_USD_RATE", "R/$"},
                          {"OJB_JOB_NO", "ID У"},
                          {"OJB_NO", "ID"}});

    // The pop-up menus.
    auto* menu = new QMenu(this);
    // Returns the action so that the caller can name or disable it; most callers need neither.
    const auto item = [&](QMenu* m, const QString& text, auto fn) {
        QAction* a = m->addAction(text);
        connect(a, &QAction::triggered, this, fn);
        return a;
    };
    item(menu, QStringLiteral("&Вставить"), [this] { InsertLine(); });
    item(menu, QStringLiteral("&Изменить"), [this] { EditLine(); });
    item(menu, QStringLiteral("&Удалить"), [this] { DeleteLines(); });
    item(menu, QStringLiteral("Открыть &карту клиента"), [this] { OpenClientCard(); });
    QAction* verify = item(menu, QStringLiteral("Верифи&цировать"), [this] { SetCheckMarks(1); });
    QAction* unverify =
        item(menu, QStringLiteral("Снять в&ерификацию"), [this] { SetCheckMarks(0); });
    // Activate() finds these two actions by name to enable them by right, because the pointers
    // here are local. Renaming one without the other would leave the item untouched by the rights.
    verify->setObjectName(QStringLiteral("VerifyItem"));
    unverify->setObjectName(QStringLiteral("UnverifyItem"));
    item(menu, QStringLiteral("Экспорт в MS Excel..."), [this] { ExportExcel(); });
    item(menu, QStringLiteral("Экспорт в текстовый файл..."), [this] { ExportText(); });
    item(menu, QStringLiteral("&Печать..."), [this] { PrintPage(); });
    item(menu, QStringLiteral("Выде&лить все"), [this] { SelectAllRows(FDm->Detail(), OjbGrid); });
    item(menu, QStringLiteral("Установить &дату просмотра"), [this] {
        // If the last day already equals the first, setDate signals nothing, and the explicit call
        // below is what rereads the list.
        ToE->setDate(FromE->date());
        InitRefreshAll();
    });
    item(menu, QStringLiteral("Листать на день &назад"), [this] { ShiftDay(-1); });
    item(menu, QStringLiteral("Листать на день вп&еред"), [this] { ShiftDay(1); });
    item(menu, QStringLiteral("&Обновить список"), [this] { InitRefreshAll(); });
    menu->addAction(QStringLiteral("Списать материалы по выделенным услугам"))->setEnabled(false);
    OjbGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    // For a grid the position comes in coordinates of its viewport, not of the whole widget.
    // Mapping it from the grid itself would shift the menu by the size of the headers.
    connect(OjbGrid, &QWidget::customContextMenuRequested, this,
            [this, menu](const QPoint& p) { menu->popup(OjbGrid->viewport()->mapToGlobal(p)); });
    // Each summary grid owns its menu, so the pointers copied into the lambda stay valid as long
    // as the grid that sends the signal.
    for (QTableView* g : {OjbSvoGrid, SvgGrid, SvvGrid, SvcGrid}) {
        auto* m = new QMenu(g);
        item(m, QStringLiteral("&Печать..."), [this] { PrintPage(); });
        item(m, QStringLiteral("Экспорт в MS Excel..."), [this] { ExportExcel(); });
        item(m, QStringLiteral("Экспорт в текст..."), [this] { ExportText(); });
        g->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(g, &QWidget::customContextMenuRequested, this,
                [g, m](const QPoint& p) { m->popup(g->viewport()->mapToGlobal(p)); });
    }

    // Component names, under which the window's texts are translated.
    const auto name = [](QObject* o, const char* n) { o->setObjectName(QLatin1String(n)); };
    // Done after the widgets exist and before the constructor calls LocalizeForm. The specialist
    // boxes get their numbered names in the loop below.
    for (auto [o, n] : std::initializer_list<std::pair<QObject*, const char*>>{
             {ByDateCB, "ByDateCB"},       {ByDateTypeCB, "ByDateTypeCB"}, {LiveCB, "LiveCB"},
             {PrintFullCB, "PrintFullCB"}, {CurrencyDBC, "CurrencyDBC"},   {SvoDiaCB, "SvoDiaCB"},
             {ByJopCB, "ByJopCB"},         {ByGodCB, "ByGodCB"},           {BlackCB, "BlackCB"},
             {ByTrfCB, "ByTrfCB"},         {ByCode1CB, "ByCode1CB"},       {ByCode2CB, "ByCode2CB"},
             {PosPerCB, "PosPerCB"},       {ObjF.Box, "ByObjCB"},          {DiaF.Box, "ByDiaCB"},
             {OrgF.Box, "ByOrgCB"},        {PatF.Box, "ByPatCB"},          {JobF.Box, "ByJobCB"},
             {PmtF.Box, "ByPmtCB"},        {JliF.Box, "ByJliCB"},          {OjbsPC, "OjbsPC"},
             {OjbSvoGrid, "OjbSvoGrid"},   {SvgGrid, "SvgGrid"},           {SvvGrid, "SvvGrid"},
             {SvcGrid, "SvcGrid"},         {OjbGrid, "OjbGrid"},           {VerifyBtn, "VerifyBtn"},
             {UnverifyBtn, "UnverifyBtn"}, {CardBtn, "CardBtn"},           {HelpBtn, "HelpBtn"}})
        name(o, n);
    for (int i = 0; i < 4; ++i)
        DocF[i].Box->setObjectName(QStringLiteral("ByDocCB%1").arg(i + 1));
    // In the order in which the tabs were added, since widget(i) counts tabs; the three hidden
    // ones named themselves above.
    const char* const pages[] = {"SvoTS", "SvgTS", "SvvTS", "SvcTS", "DetTS"};
    for (int i = 0; i < 5; ++i)
        name(OjbsPC->widget(i), pages[i]);
    resize(1300, 760);
}

// Takes a snapshot of the panel, made afresh on each call. Nothing is validated here: what an
// incomplete choice means is left to the statement builders.
TOjbsFilter TOjbsForm::Filter() const
{
    TOjbsFilter f;
    f.Links = OjbsLinksFor(RequireMainDatabase().Engine());
    f.ByDate = ByDateCB->isChecked();
    // Index 1 is "Оплаченные с:". Any other index, including -1 for no choice, falls to the date
    // of performance.
    f.DateType = ByDateTypeCB->currentIndex() == 1 ? TOjbDateType::Paid : TOjbDateType::Done;
    f.From = FromE->date();
    f.To = ToE->date();
    // Carries the tick and the key separately. A box ticked with nothing chosen arrives as
    // switched on without a number, which is not the same as a key of 0 or as a box left clear.
    const auto key = [](const TKeyFilter& k) {
        return TOjbKey{k.Box->isChecked(), k.Key.isEmpty() ? std::nullopt : KeyOf(k.Key)};
    };
    f.Obj = key(ObjF);
    f.Dia = key(DiaF);
    f.Pat = key(PatF);
    f.Job = key(JobF);
    f.Pmt = key(PmtF);
    f.Jli = key(JliF);
    for (int i = 0; i < 4; ++i)
        f.Doc[i] = key(DocF[i]);
    f.Org = key(OrgF);
    f.OrgByCard = OrgRG->checkedId() == 1;
    // With no tariff to choose from the number is absent instead of 0, so the filter does not go
    // looking for a tariff numbered 0.
    f.Trf = {ByTrfCB->isChecked(), TrfBox->currentIndex() >= 0
                                       ? std::optional<double>(TrfBox->currentData().toDouble())
                                       : std::nullopt};
    f.Services = ByJopCB->isChecked();
    f.Goods = ByGodCB->isChecked();
    f.WithHidden = BlackCB->isChecked() && HasUserFunction(RightHidden);
    f.ByCode1 = ByCode1CB->isChecked();
    f.Code1 = Code1E->text();
    f.ByCode2 = ByCode2CB->isChecked();
    f.Code2 = Code2E->text();
    f.StaffOnly = PosPerCB->isChecked();
    // checkedId is -1 when no button is down; max turns that into mode 0 so that the cast stays
    // within the enum.
    f.DivMode = TOjbDivMode(std::max(DivRG->checkedId(), 0));
    // The division itself is not chosen in this window: the navigator supplies its number, whether
    // it applies and whether its child divisions count. The radio buttons say whose division is
    // compared.
    const TNavigatorState& nav = NavigatorState();
    f.DivOn = nav.ByDiv;
    f.DivNo = nav.CurDivNo;
    f.DivChildren = nav.ByChild;
    return f;
}

TOjbCurrency TOjbsForm::Currency() const
{
    // Gives the chosen currency together with the base one and the dollar, followed by its name.
    // With nothing chosen the first number is 0.
    return {CurrencyDBC->currentData().toDouble(), PsaBaseCurrencyNo(), PsaUsdCurrencyNo,
            CurrencyDBC->currentText()};
}

TOjbPage TOjbsForm::Page() const
{
    // Without tabs the index is -1 and is read as the first page. On one of the extra tabs the
    // value lies outside the five list pages, so code that indexes by page asks OnListPage()
    // first.
    return TOjbPage(std::max(OjbsPC->currentIndex(), 0));
}

bool TOjbsForm::OnListPage() const
{
    // Relies on Detail being the last of the list pages: tabs up to its index are lists, tabs
    // after it are not.
    return OjbsPC->currentIndex() <= int(TOjbPage::Detail);
}

bool TOjbsForm::eventFilter(QObject* watched, QEvent* event)
{
    // The event is watched and not consumed; it still goes to the base class and on to the strip.
    if (watched == FocusStrip && event->type() == QEvent::Enter)
        FromE->setFocus(Qt::MouseFocusReason);
    return QWidget::eventFilter(watched, event);
}

TQuery& TOjbsForm::ServiceList()
{
    // Goes by the model the grid holds now, not by the "by diagnoses" tick. The tick can change
    // before the page is reread, and until then the rows on screen belong to the earlier list.
    return OjbSvoGrid->model() == FServiceDiaModel ? FDm->ServicesDia() : FDm->Services();
}

QTableView* TOjbsForm::Grid(TOjbPage page) const
{
    switch (page) {
    case TOjbPage::Services:
        return OjbSvoGrid;
    case TOjbPage::Groups:
        return SvgGrid;
    case TOjbPage::Specialists:
        return SvvGrid;
    case TOjbPage::Clients:
        return SvcGrid;
    // Detail falls under the default, so the function returns a grid for any value.
    default:
        return OjbGrid;
    }
}

QString TOjbsForm::StatusText(TOjbPage page) const
{
    // The tab character keeps the parts apart for PrintReport, which splits the text again at the
    // same character. A part that contained a tab would be cut in two there.
    return FPanels[int(page)].join(u'\t');
}

void TOjbsForm::Stale()
{
    for (bool& s : FStale)
        s = true;
}

void TOjbsForm::InitRefreshAll()
{
    // Signals from controls that are still being made, or from dates that ShiftDay is moving, end
    // here.
    if (FBuilding)
        return;
    // Marking the pages costs nothing, while reading five statements for one tick would. The
    // hidden pages pay when their tab is opened.
    Stale();
    RefreshPage(Page());
}

void TOjbsForm::ShowPage(TOjbPage page)
{
    // A change of tab fires currentChanged, which reads the page if it is stale. Asking for the
    // page already shown fires nothing and so reads nothing.
    OjbsPC->setCurrentIndex(int(page));
}

void TOjbsForm::OpenInto(TQuery& q, const TOjbsSql& sql, const QString& keyField)
{
    ReopenStatement(q, sql.Sql, sql.Params, keyField);
}

void TOjbsForm::ShowTotals(TOjbPage page, const TOjbsSql& sql)
{
    // The sums and the row count are computed from the statement by a query of their own. They
    // cannot be added up from the grid, because the detailed list is read in pages and may hold
    // just its first rows.
    const TListTotals t =
        ListTotals(&RequireMainDatabase(), sql.Sql, sql.Params, OjbsTotalFields(page));
    TOjbTotals& tot = FTotals[int(page)];
    // The sums come in the order of OjbsTotalFields(page). value() gives 0 for a position that the
    // page has no field for, so a page with fewer totals needs no special case.
    tot = {t.Sums.value(0), t.Sums.value(1), t.Sums.value(2), t.Sums.value(3)};
    FHeader[int(page)]->setText(OjbsHeader(page, Filter(), t.Rows));
    // The label goes first in the stored parts. PrintReport counts on that and drops the first
    // part.
    QStringList texts{QStringLiteral("Итого:")};
    texts += OjbsStatusTexts(page, tot, CurrencyDBC->currentText());
    FPanels[int(page)] = texts;
    FStatus[int(page)]->setText(texts.join(QStringLiteral("   ")));
}

// Rereads one page from the current filter and that page's own sort order. Callers may name a page
// that is not shown, as the commands on lines do with the detailed list.
void TOjbsForm::RefreshPage(TOjbPage page)
{
    if (FBuilding)
        return;
    const TOjbsFilter f = Filter();
    const TOjbSort& sort = FSort[int(page)];
    TOjbsSql sql, totalRows;
    switch (page) {
    case TOjbPage::Detail:
        // The list and its totals use separate statements here, since the list needs the currency,
        // the sort order and many descriptive columns. Both take the same filter value f, so they
        // speak of the same lines.
        sql = BuildOjbsDetailSql(f, Currency(), sort);
        totalRows = BuildOjbsDetailTotalRowsSql(f, Currency());
        // Read in pages by the line's key, through its key-only driver where the order allows.
        FDm->Detail().SetUniqueKey({QStringLiteral("OJB_NO")});
        // The driver is built from the same filter and sort order as the statement, so it has to
        // be renewed with each refresh, and before the query is opened below.
        FDm->Detail().SetPageDriver(BuildOjbsDetailDriverSql(f, sort));
        OpenInto(FDm->Detail(), sql, QStringLiteral("OJB_NO"));
        // These columns stay in the statement because other code reads them, such as the diagnosis
        // and organisation numbers behind the "from the list" buttons. They are found by name
        // after opening, when the query's fields are known.
        for (const char* hidden :
             {"OJB_DIA_NO", "OJB_CHECK", "OJB_CUR_RATE", "PER_STAFF_CODE", "PER_ORG_NO"}) {
            const int c = FDm->Detail().FindFieldIndex(QLatin1String(hidden));
            if (c >= 0)
                OjbGrid->setColumnHidden(c, true);
        }
        Arrange(OjbGrid, FDm->Detail(),
                {"OJB_DATE",        "DIA_CODE",        "DIA_TEXT",        "OBJ_CODE",
                 "JOB_DENOTE",      "JOB_NAME",        "OJB_JOB_QNT",     "OJB_JOB_PRC",
                 "CALC_TOT_PRC",    "CALC_TOT_PRK",    "CUR_DENOTE",      "PER_FULL_NAME",
                 "PER_PASPORT_NUM", "PER_FULL_NAME_1", "PER_FULL_NAME_2", "PER_FULL_NAME_3",
                 "PER_FULL_NAME_4", "CalcCheck",       "CALC_JOBPRC_CUR", "CALC_TOTPRC_CUR",
                 "CALC_TOTPRK_CUR", "CURNAME",         "OJB_PAT_NO",      "OJB_DOC_NO",
                 "OJB_MED_NO",      "OJB_ME3_NO",      "OJB_ME4_NO",      "OJB_ORD_NO",
                 "OJB_USD_RATE",    "OJB_JOB_NO",      "OJB_NO"});
        break;
    case TOjbPage::Services: {
        const bool dia = SvoDiaCB->isChecked();
        // The summary with diagnoses and the one without have a query and a model each, and the
        // grid is switched between them.
        TQuery& q = dia ? FDm->ServicesDia() : FDm->Services();
        TQueryModel* m = dia ? FServiceDiaModel : FServiceModel;
        sql = BuildOjbsServiceSql(f, dia, sort);
        OpenInto(q, sql, QStringLiteral("OJB_JOB_NO"));
        // Setting a model resets the grid's header and selection, so it is done just when the tick
        // has changed since the last refresh. The hiding and ordering of columns must follow it,
        // or the reset would undo them.
        if (OjbSvoGrid->model() != m) {
            OjbSvoGrid->setModel(m);
            m->AttachView(OjbSvoGrid);
        }
        // Column 0 is counted in the statement's order, whatever order is on screen. A new first
        // column in the statement would be hidden in place of this one.
        OjbSvoGrid->setColumnHidden(0, true);
        Arrange(OjbSvoGrid, q,
                {"JOB_NAME", "SUM_QNT", "JOB_DENOTE", "DIA_CODE", "SUM_PRC", "SUM_PRK", "JOB_UET",
                 "SumUET"});
        break;
    }
    case TOjbPage::Groups:
        sql = BuildOjbsGroupSql(f, sort);
        OpenInto(*FGroups, sql, QStringLiteral("JLI_NO"));
        SvgGrid->setColumnHidden(0, true);
        Arrange(SvgGrid, *FGroups,
                {"JLI_CODE", "JLI_NAME", "SUM_QNT", "SUM_PRC", "SUM_PRK", "SUM_UET"});
        break;
    case TOjbPage::Specialists:
        sql = BuildOjbsSpecialistSql(f, std::max(RoleRG->checkedId(), 1), sort);
        OpenInto(FDm->Specialists(), sql, QStringLiteral("PER_NO"));
        // Both numbers are positions in the specialist statement, not on screen, and have to
        // follow any change in its column list.
        SvvGrid->setColumnHidden(0, true);
        SvvGrid->setColumnHidden(2, true);
        Arrange(SvvGrid, FDm->Specialists(),
                {"PER_FULL_NAME", "SUM_QNT", "SUM_PRC", "SUM_PRK", "SUM_UET", "Salary"});
        break;
    case TOjbPage::Clients:
        sql = BuildOjbsClientSql(f, sort);
        OpenInto(*FClients, sql, QStringLiteral("PER_NO"));
        break;
    }
    // A summary page is totalled over its own statement. If opening or summing throws, the next
    // line is not reached and the page's stale mark stays as it was, so a page marked stale is
    // read again at the next visit.
    ShowTotals(page, page == TOjbPage::Detail ? totalRows : sql);
    // The client summary is rebuilt every time its page is shown.
    FStale[int(page)] = page == TOjbPage::Clients;
    FitColumnsToContents(Grid(page));
}

void TOjbsForm::SortBy(TOjbPage page, int section)
{
    auto* model = qobject_cast<TQueryModel*>(Grid(page)->model());
    // The header can be clicked while the query is closed or has fewer fields than the header has
    // sections; there is then no field to sort by.
    if (!model || !model->Query()->Active() || section >= model->Query()->FieldCount())
        return;
    const QString field = model->Query()->Fields(section).FieldName();
    // Columns the statement does not sort by leave the order as it is.
    if (OjbsOrderOf(page, {field, QString()}, SvoDiaCB->isChecked()).isEmpty())
        return;
    // The order is made by the database and not in the grid, which may hold just part of the rows.
    // The new order concerns this page alone, so the others are not marked stale.
    FSort[int(page)].Toggle(field);
    RefreshPage(page);
}

// Takes the filter's key from a column of the current detailed line and its name from nameSql,
// which must have the parameter :N. On the other pages, or without a current line, nothing
// changes.
void TOjbsForm::FilterFromList(TKeyFilter& f, const QString& field, const QString& nameSql)
{
    if (Page() != TOjbPage::Detail || CurrentLine().OjbNo == 0)
        return;
    const double key = FDm->Detail().FieldByName(field).AsFloat();
    // Key and name are stored before the tick, because the tick rereads the lists at once. After
    // that the current line may be a different one.
    f.Key = QString::number(key, 'f', 0);
    f.Name->setText(SelectStr(nameSql, {{QStringLiteral("N"), key}}));
    if (f.Box->isChecked())
        InitRefreshAll();
    else
        f.Box->setChecked(true);
}

// The line the detailed query stands on, whichever page is shown. OjbNo 0 means there is none, and
// the commands test for that before they do anything.
TOjbLineRef TOjbsForm::CurrentLine() const
{
    TQuery& q = FDm->Detail();
    if (!q.Active() || q.IsEmpty())
        return {};
    return {q.FieldByName(QStringLiteral("OJB_NO")).AsFloat(),
            q.FieldByName(QStringLiteral("OJB_ORD_NO")).AsFloat()};
}

// Reads the numbers through the grid's model, row by row, so the query's current line is not
// moved. Without a selection the result is empty.
QList<TOjbLineRef> TOjbsForm::SelectedLines() const
{
    QList<TOjbLineRef> out;
    TQuery& q = FDm->Detail();
    const int noCol = q.FindFieldIndex(QStringLiteral("OJB_NO"));
    const int ordCol = q.FindFieldIndex(QStringLiteral("OJB_ORD_NO"));
    for (int row : SelectedRowsInOrder(OjbGrid))
        out.push_back({OjbGrid->model()->index(row, noCol).data().toDouble(),
                       OjbGrid->model()->index(row, ordCol).data().toDouble()});
    return out;
}

bool TOjbsForm::InsertLine()
{
    const TOjbsFilter f = Filter();
    // A new line needs a tariff even when the tariff filter is off, so the box is read directly;
    // the filter value f would carry it just as a switched-off key.
    const double trf = TrfBox->currentIndex() >= 0 ? TrfBox->currentData().toDouble() : 0;
    if (trf == 0 || CurrencyDBC->currentIndex() < 0) {
        ShowWarning(GetMes(678));
        return false;
    }
    TOjbsDM& d = *FDm;
    d.CurNo = CurrencyDBC->currentData().toDouble();
    d.CurDenote = CurrencyDBC->currentText();
    // A filter in force becomes the default for the new line; one that is off or has no key gives
    // 0, meaning no default.
    const auto value = [](const TOjbKey& k) { return k.Applies() ? *k.No : 0.0; };
    d.DocNo = value(f.Doc[0]);
    d.PatNo = value(f.Pat);
    d.JobNo = value(f.Job);
    d.DiaNo = value(f.Dia);
    if (f.Obj.Applies())
        d.ObjNo = *f.Obj.No;
    d.TrfNo = f.Trf.Applies() ? *f.Trf.No : trf;
    // The line editor is opened by record number and has no parameter for defaults, so they are
    // left where it looks for them. The number 0 below asks for a new line, and the defaults are
    // cleared once the editor returns.
    SetPendingOjbLine({d.CurNo, d.DocNo, d.PatNo, d.JobNo, d.DiaNo, d.ObjNo, d.TrfNo, d.CurDenote});
    const bool stored = OpenRecordWindow(RecordForm::OrdJob, 0);
    SetPendingOjbLine({});
    if (!stored)
        return false;
    RefreshPage(TOjbPage::Detail);
    return true;
}

bool TOjbsForm::EditLine()
{
    const TOjbLineRef line = CurrentLine();
    if (line.OjbNo == 0)
        return false;
    // A line of a course is edited from the course, and the message names that course. Just lines
    // with course number 0 go on to the editor.
    if (line.OrdNo != 0) {
        ShowWarning(TOjbsDM::EditRefusal(line));
        return false;
    }
    if (!OpenRecordWindow(RecordForm::OrdJob, line.OjbNo))
        return false;
    RefreshPage(TOjbPage::Detail);
    return true;
}

bool TOjbsForm::DeleteLines()
{
    if (CurrentLine().OjbNo == 0)
        return false;
    // "No" is the preset button, so pressing Enter by accident deletes nothing.
    if (Dialogs().Question(QStringLiteral("При удалении услуг будут также удалены все связанные "
                                          "с ними материалы. Удалить выделенные услуги ?"),
                           QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return false;
    // With no rows selected the command takes the current line, which the check at the top has
    // made certain to exist.
    QList<TOjbLineRef> lines = SelectedLines();
    if (lines.isEmpty())
        lines << CurrentLine();
    QStringList refusals;
    // The course numbers read by the list may be out of date, so DeleteFreeLines judges the lines
    // as stored. Refusals are collected and shown afterwards: a message box inside the call would
    // keep its transaction open until the user answered.
    const int n = FDm->DeleteFreeLines(lines, &refusals);
    for (const QString& r : refusals)
        ShowWarning(r);
    RefreshPage(TOjbPage::Detail);
    // The indexes 0 to 3 are the summaries, which counted the deleted lines. The detailed list,
    // index 4, was reread just above and is not marked again.
    if (n > 0)
        for (int i = 0; i < 4; ++i)
            FStale[i] = true;
    return n > 0;
}

bool TOjbsForm::SetCheckMarks(int value)
{
    // Setting and removing are separate rights: value 1 asks for 100050, value 0 for 100063. The
    // test stands here too, because disabled buttons are just a display of the same rule.
    if (!HasUserFunction(value ? RightVerify : RightUnverify))
        return false;
    // Unlike deletion, this command does not fall back on the current line: without a selection
    // nothing is marked.
    if (!HasSelectedRows(OjbGrid))
        return false;
    QList<double> keys;
    for (const TOjbLineRef& l : SelectedLines())
        keys << l.OjbNo;
    // The marks are committed line by line. If the third of five fails, the first two stay
    // written, so the list is reread to show them before the error is passed on.
    try {
        FDm->SetCheck(keys, value);
    } catch (...) {
        RefreshPage(TOjbPage::Detail);
        throw;
    }
    RefreshPage(TOjbPage::Detail);
    return true;
}

void TOjbsForm::OpenClientCard()
{
    // The card's start page and course are handed over for this card only: cleared however
    // this ends (a line without a client, an error), so the next card opened starts as usual.
    const struct TClearHandOver
    {
        // A destructor runs on each way out of the method, including the early return and an
        // exception from the card window.
        ~TClearHandOver()
        {
            CardStartPage.clear();
            CardStartOrderNo = 0;
        }
    } clearHandOver;
    double per = 0;
    // The client summary names the client itself; from elsewhere the client is that of the
    // detailed list's current line.
    if (Page() == TOjbPage::Clients) {
        if (FClients->Active() && !FClients->IsEmpty())
            per = FClients->FieldByName(QStringLiteral("PER_NO")).AsFloat();
    } else if (CurrentLine().OjbNo != 0) {
        per = FDm->Detail().FieldByName(QStringLiteral("OJB_PAT_NO")).AsFloat();
        // The card opens on the courses page, on the line's course.
        CardStartPage = QStringLiteral("PerOrdTS");
        // The course number goes with the start page set above. Both must be set before the card
        // window is opened, since the window takes them from these shared variables.
        CardStartOrderNo = FDm->Detail().FieldByName(QStringLiteral("OJB_ORD_NO")).AsFloat();
    }
    // No row, or a line without a client: there is no card to open.
    if (per == 0)
        return;
    const bool stored = OpenRecordWindow(RecordForm::Patient, per);
    // Rereading after a card was stored is the user's choice by the "V" box, since a long list
    // takes time. Without the tick the page keeps showing what it had read.
    if (stored && LiveCB->isChecked())
        RefreshPage(Page());
}

void TOjbsForm::ExportText()
{
    // In the order of TOjbPage, which indexes it. The check below keeps the index within the five
    // entries.
    static const char* const titles[] = {"СВОДКА ПО УСЛУГАМ", "УСЛУГИ И ТОВАРЫ - СВОДКА ПО ГРУППАМ",
                                         "УСЛУГИ - СВОДКА ПО СПЕЦИАЛИСТАМ",
                                         "УСЛУГИ - СВОДКА ПО КЛИЕНТАМ",
                                         "УСЛУГИ - ДЕТАЛЬНЫЙ ПЕРЕЧЕНЬ"};
    if (!OnListPage())
        return;
    const TOjbPage p = Page();
    // The heading is the page's title with its totals on the next line.
    ExportGridTextAsk(Grid(p), QString::fromUtf8(titles[int(p)]) + u'\n' + StatusText(p));
}

void TOjbsForm::ExportExcel()
{
    // The statistics workbook of each page; the group summary goes into the general report.
    static const char* const files[] = {"Статистика по услугам - сводка по услугам.xls",
                                        "Отчет Excel.xls",
                                        "Статистика по услугам - сводка по специалистам.xls",
                                        "Статистика по услугам - сводка по клиентам.xls",
                                        "Статистика по услугам - детальный перечень.xls"};
    if (!OnListPage())
        return;
    // The page is taken after the check, so it picks both the grid and the workbook name from the
    // same valid index.
    const TOjbPage p = Page();
    ExportGridToTemplate(*Grid(p), QString::fromUtf8(files[int(p)]), 5);
}

void TOjbsForm::PrintPage()
{
    if (!OnListPage())
        return;
    PrintReport(Page()).Build().ShowPreview(this);
}

// Puts together the report for a page without showing it; PrintPage does the showing. The page
// need not be the one on screen, but what is printed is the content its grid has at the moment.
TReport TOjbsForm::PrintReport(TOjbPage page)
{
    QTableView* grid = Grid(page);
    auto* model = qobject_cast<TQueryModel*>(grid->model());
    TQuery* q = model ? model->Query() : nullptr;
    // The grid loads rows as the user scrolls. Without this loop the report would end at the last
    // row he had happened to reach.
    if (q && q->Active()) // the model reads every row for the report
        while (model->canFetchMore({}))
            model->fetchMore({});
    TOjbsPrintText text;
    text.Enterprise = OwnOrganisationName();
    text.Filters = BuildFilterCaption();
    text.Totals = StatusText(page).split(u'\t');
    // split() gives one empty part for an empty text, so removing the first part works for a page
    // that has no totals yet.
    if (!text.Totals.isEmpty())
        text.Totals.removeFirst(); // "Итого:"
    text.Sum = Totals(TOjbPage::Detail).Sum;
    text.SumKo = Totals(TOjbPage::Detail).SumKo;
    text.ByDiagnoses = SvoDiaCB->isChecked();
    text.Stretch = PrintFullCB->isChecked();
    return OjbsPrintForm(
        page, grid->model(),
        [q](const QString& field) { return q && q->Active() ? q->FindFieldIndex(field) : -1; },
        text);
}

// Moves the first day and makes the period that single day: from the 10th to the 15th, a step of 1
// gives the 11th to the 11th.
void TOjbsForm::ShiftDay(int days)
{
    const QDate from = FromE->date().isValid() ? FromE->date() : QDate::currentDate();
    // Each setDate would otherwise reread the lists, the first time with the new first day and the
    // old last day. With FBuilding set both signals pass without a read, and one refresh follows
    // below.
    FBuilding = true;
    FromE->setDate(from.addDays(days));
    ToE->setDate(FromE->date());
    FBuilding = false;
    // If the date filter was off, the change of date above has already ticked its box, but its
    // refresh was held back. The box is then found ticked here, and this call does the reading.
    if (ByDateCB->isChecked())
        InitRefreshAll();
    else
        ByDateCB->setChecked(true);
}

void TOjbsForm::StepService(int delta)
{
    // The step is made in the form of the summary now in the grid. If that list is closed or
    // empty, the method ends before it touches the service filter.
    TQuery& q = ServiceList();
    if (!q.Active() || q.IsEmpty())
        return;
    if (delta < 0)
        q.Prior();
    else
        q.Next();
    // The summary's row moves; the filter keeps its key (ticking the box rebuilds the lists).
    JobF.Box->setChecked(true);
}

// Describes filters in force for the printed report, one line for each. It takes the names shown
// on the panel, not the keys, and the order of the lines here is their order on paper.
QStringList TOjbsForm::BuildFilterCaption() const
{
    QStringList lines;
    if (ByDateCB->isChecked())
        lines << ByDateTypeCB->currentText() + u' ' + FromE->text() + QStringLiteral(" по: ") +
                     ToE->text();
    // A filter counts by its tick alone; one ticked with nothing chosen gives the caption with an
    // empty name.
    const auto add = [&](const TKeyFilter& k, const QString& caption) {
        if (k.Box->isChecked())
            lines << caption + k.Name->text();
    };
    add(OrgF, QStringLiteral("По организации: "));
    for (int i = 0; i < 4; ++i)
        add(DocF[i], QStringLiteral("По специалисту %1: ").arg(i + 1));
    add(PatF, QStringLiteral("По клиенту: "));
    add(JobF, QStringLiteral("По услуге: "));
    add(DiaF, QStringLiteral("По диагнозу: "));
    add(PmtF, QStringLiteral("По форме оплаты: "));
    if (ByTrfCB->isChecked())
        lines << QStringLiteral("По тарифу: ") + TrfBox->currentText();
    add(ObjF, QStringLiteral("По объекту: "));
    if (ByCode1CB->isChecked())
        lines << QStringLiteral("По аналитическому коду: ") + Code1E->text();
    if (ByCode2CB->isChecked())
        lines << QStringLiteral("По внешнему коду: ") + Code2E->text();
    if (PosPerCB->isChecked())
        lines << QStringLiteral("Только по штатным сотрудникам");
    const TNavigatorState& nav = NavigatorState();
    if (nav.ByDiv) {
        static const char* const modes[] = {"По подразделению СПЕЦИАЛИСТОВ: ",
                                            "По подразделению УСЛУГ: ", "По подразделению СЧЕТА: "};
        // The array follows the ids of the division buttons. The division's name is read from the
        // database, because the navigator state is used here for its number.
        lines << QString::fromUtf8(modes[std::max(DivRG->checkedId(), 0)]) +
                     SelectStr(QStringLiteral("select DIV_NAME from DIVISIONS where DIV_NO = :N"),
                               {{QStringLiteral("N"), nav.CurDivNo}});
    }
    // The role matters to the specialist summary alone, so its line appears just when that page is
    // shown.
    if (Page() == TOjbPage::Specialists)
        lines << QStringLiteral("По специалистам %1").arg(std::max(RoleRG->checkedId(), 1));
    return lines;
}

// Two profiles speak of diagnoses and the rest of standards. The filter box and both column titles
// are changed together so that the panel and the list use the same word; the titles given in Build
// are the ones for diagnoses.
void TOjbsForm::ApplyEditionCaptions()
{
    const bool diagnoses =
        ProfileCode == QLatin1String("KARVELIN") || ProfileCode == QLatin1String("KARVDENT");
    DiaF.Box->setText(diagnoses ? QStringLiteral("Диагноз:") : QStringLiteral("Стандарт:"));
    FDetailModel->SetColumnTitle(QStringLiteral("DIA_CODE"),
                                 diagnoses ? QStringLiteral("Код Д") : QStringLiteral("Код С"));
    FDetailModel->SetColumnTitle(QStringLiteral("DIA_TEXT"), diagnoses
                                                                 ? QStringLiteral("Диагноз")
                                                                 : QStringLiteral("Стандарт"));
}

void TOjbsForm::Activate()
{
    // Runs whenever the window is shown or becomes active again, so the program knows which form
    // is in front, and rights changed in the meantime take effect on the buttons and menu items.
    MainState().ActiveFormCode = OjbsFormSlot;
    ApplyEditionCaptions();
    ShowNavigatorWhenHidden();
    const bool verify = HasUserFunction(RightVerify), unverify = HasUserFunction(RightUnverify);
    VerifyBtn->setEnabled(verify);
    UnverifyBtn->setEnabled(unverify);
    // The actions are found by the object names given in Build; a missing one is passed over.
    if (QAction* a = findChild<QAction*>(QStringLiteral("VerifyItem")))
        a->setEnabled(verify);
    if (QAction* a = findChild<QAction*>(QStringLiteral("UnverifyItem")))
        a->setEnabled(unverify);
}

void TOjbsForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    Activate();
}

void TOjbsForm::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Qt sends this event both when a window gains and when it loses activation. The second test
    // keeps the window from declaring itself active while it is being left.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        Activate();
}

void TOjbsForm::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F10) {
        InitRefreshAll();
        // Leaving without the base class keeps the event accepted, so F10 does not travel on to
        // the parent widget.
        return;
    }
    QWidget::keyPressEvent(event);
}

void RegisterServicesWindow()
{
    // The window deletes itself on closing, so the factory makes a new one for each request and
    // keeps no pointer.
    RegisterWindowFactory(OjbsFormSlot, [](QWidget* owner) { return new TOjbsForm(owner); });
}

TServicesToothPicker& ServicesToothPicker()
{
    // Made at the first call, so another module can install its picker even while static objects
    // are being initialised. It returns a reference for that reason: the caller assigns to it.
    // Until then it is empty, and the object filter tests for this.
    static TServicesToothPicker picker;
    return picker;
}
