#include "warehouse/documents/OsbGiv.h"

#include "core/db/Database.h"
#include "core/db/DbError.h"
#include "core/db/Query.h"
#include "core/db/QueryModel.h"
#include "core/db/TableKeys.h"
#include "core/lib/BaseLib.h"
#include "core/lib/LibData.h"
#include "core/lib/Messages.h"
#include "core/lib/Pickers.h"
#include "core/shell/MainState.h"
#include "core/shell/UserRights.h"
#include "core/ui/BaseLibWindows.h"
#include "core/ui/Dialogs.h"
#include "core/ui/FieldBinder.h"
#include "warehouse/StockUi.h"
#include "warehouse/documents/OsbActPrint.h"
#include "warehouse/documents/OsbGivPrint.h"
#include "warehouse/ledger/OsfsData.h"
#include "warehouse/ledger/StockLine.h"
#include "warehouse/ledger/StockState.h"
#include "warehouse/lots/LotPick.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QTableView>
#include <QVBoxLayout>

namespace {

constexpr int OrdStfTable = 143;

const QString StoreChangeQuestion =
    QStringLiteral("При изменении склада ВСЕ уже внесенные в накладную материалы будут "
                   "прикреплены к другому складу, а прикрепление к партиям будет обнулено. "
                   "Потребуется новое разнесение по партиям. Продолжить операцию?");

QString Money(double v)
{
    return QString::number(v, 'f', 2);
}

QString Number(double v)
{
    return QString::number(v, 'g', 12);
}

QVariant KeyOrNull(double key)
{
    return key == 0 ? QVariant() : QVariant(key);
}

QCheckBox* Check(QWidget* parent, const QString& text, const char* name, bool checked)
{
    auto* c = new QCheckBox(text, parent);
    c->setObjectName(QLatin1String(name));
    c->setChecked(checked);
    return c;
}

QString TypeOf(TDistributionKind kind)
{
    switch (kind) {
    case TDistributionKind::Consumption:
        return QStringLiteral("OUT");
    case TDistributionKind::WriteOff:
        return QStringLiteral("GIO");
    default:
        return QStringLiteral("GIV");
    }
}

QString QuantityOf(TDistributionKind kind)
{
    return kind == TDistributionKind::Consumption ? QStringLiteral("OSF_STF_KRE")
                                                  : QStringLiteral("OSF_STF_GIV");
}

QString TitleOf(TDistributionKind kind)
{
    switch (kind) {
    case TDistributionKind::Consumption:
        return QStringLiteral("Расходная накладная");
    case TDistributionKind::WriteOff:
        return QStringLiteral("Акт списания (выдача + расход)");
    default:
        return QStringLiteral("Требование - накладная (выдача)");
    }
}

} // namespace

double InsertIssueLine(TDatabase* db, const TIssueLineDefaults& d)
{
    TTransactionScope tx(db, TTransactionScope::TMode::Savepoint);
    const double key = double(NewTableKeyOn(*db, OrdStfTable));
    const TLineSums s = ApplyCataloguePrice(StockState().Options.NakNdsType, d.Prc, d.Quantity,
                                            Number(d.Nds), d.Prc, RoundToCentsSetting);
    TQuery q(db);
    q.SetSql(QStringLiteral(
        "insert into ORDSTF (OSF_NO, OSF_DATE, OSF_OSB_NO, OSF_WAR_NO, OSF_CAB_NO, OSF_DOC_NO, "
        "OSF_PLA_NUM, OSF_PMT_NO, OSF_STF_NO, OSF_STF_GIV, OSF_STF_KRE, OSF_STF_PRC, "
        "OSF_STF_CUR_NO, "
        "OSF_PAR_NO, OSF_STF_NDS, OSF_STF_SUM, OSF_STF_SUMNDS, OSF_STF_TOTALSUM, OSF_SUBACC) "
        "values (:No, :Date, :Osb, :War, :Cab, :Doc, :Pla, :Pmt, :Stf, :Giv, :Kre, :Prc, :Cur, "
        ":Par, "
        ":Nds, :Sum, :SumNds, :Total, :SubAcc)"));
    q.SetParam(QStringLiteral("No"), key);
    q.SetParam(QStringLiteral("Date"), d.Date);
    q.SetParam(QStringLiteral("Osb"), d.OsbNo);
    q.SetParam(QStringLiteral("War"), KeyOrNull(d.WarNo));
    q.SetParam(QStringLiteral("Cab"), KeyOrNull(d.CabNo));
    q.SetParam(QStringLiteral("Doc"), KeyOrNull(d.DocNo));
    q.SetParam(QStringLiteral("Pla"), d.PlaNum.isEmpty() ? QVariant() : QVariant(d.PlaNum));
    q.SetParam(QStringLiteral("Pmt"), KeyOrNull(d.PmtNo));
    q.SetParam(QStringLiteral("Stf"), d.StfNo);
    const bool issued = d.Kind != TDistributionKind::Consumption;
    const bool consumed = d.Kind != TDistributionKind::Issue;
    q.SetParam(QStringLiteral("Giv"), issued ? QVariant(d.Quantity) : QVariant());
    q.SetParam(QStringLiteral("Kre"), consumed ? QVariant(d.Quantity) : QVariant());
    q.SetParam(QStringLiteral("Prc"), s.Prc);
    q.SetParam(QStringLiteral("Cur"), KeyOrNull(d.CurNo));
    q.SetParam(QStringLiteral("Par"), KeyOrNull(d.ParNo));
    q.SetParam(QStringLiteral("Nds"), d.Nds);
    q.SetParam(QStringLiteral("Sum"), s.Sum);
    q.SetParam(QStringLiteral("SumNds"), s.SumNds);
    q.SetParam(QStringLiteral("Total"), s.TotalSum);
    q.SetParam(QStringLiteral("SubAcc"), d.SubAcc.isEmpty() ? QVariant() : QVariant(d.SubAcc));
    q.ExecSql();
    tx.Commit();
    return key;
}

// --- the header
// -------------------------------------------------------------------------------------

TOsbGivForm::TOsbGivForm() : TOsbGivForm(TDistributionKind::Issue) {}

TOsbGivForm::TOsbGivForm(TDistributionKind kind)
    : TOsbBaseForm(TypeOf(kind), QuantityOf(kind)), FKind(kind)
{
    const bool issue = kind == TDistributionKind::Issue;
    const bool out = kind == TDistributionKind::Consumption;
    setObjectName(QStringLiteral("Osb") + TypeOf(kind).at(0) + TypeOf(kind).mid(1).toLower() +
                  QStringLiteral("Form"));
    setWindowTitle(TitleOf(kind));
    if (QScreen* screen = this->screen(); screen && screen->geometry().width() > 1024)
        resize(screen->geometry().width() * 8 / 10, height());
    auto* groups = new QHBoxLayout;
    auto* from = new QGroupBox(issue ? QStringLiteral("Откуда ")
                               : out ? QString()
                                     : QStringLiteral("Поставщик "),
                               this);
    auto* ff = new QFormLayout(from);
    FrOrgE = AddPickRow(ff, from, QStringLiteral("Организация:"), "FrOrgE", "FrOrgBtn",
                        QStringLiteral("Выбор организации"), &FrOrgBtn);
    DivE = AddPickRow(ff, from, QStringLiteral("Склад:"), "DivE", "DivBtn",
                      QStringLiteral("Выбор склада отделения"), &DivBtn);
    DivNoL = new QLabel(from);
    DivNoL->setObjectName(QStringLiteral("DivNoL"));
    ff->addRow(QString(), DivNoL);
    FrPerE = AddPickRow(ff, from, out ? QStringLiteral("МОЛ:") : QStringLiteral("Отпустил:"),
                        "FrPerE", "FrPerBtn", QStringLiteral("Выбор персоны"), &FrPerBtn);
    if (out)
        FrPerE->setToolTip(QStringLiteral("Материально-ответственное лицо"));
    // In the requisition-invoice the one who issued is the one who marks the issue.
    FrPerBtn->setVisible(!issue);
    groups->addWidget(from);
    auto* to = new QGroupBox(issue ? QStringLiteral("Куда ")
                             : out ? QStringLiteral("Кем и где израсходовано:")
                                   : QStringLiteral("Получатель "),
                             this);
    FToGroup = to;
    auto* tf = new QFormLayout(to);
    ToOrgE = AddPickRow(tf, to, QStringLiteral("Организация:"), "ToOrgE", "ToOrgBtn",
                        QStringLiteral("Выбор организации"), &ToOrgBtn);
    ToPerE = AddPickRow(tf, to, QStringLiteral("Специалист:"), "ToPerE", "ToPerBtn",
                        QStringLiteral("Выбор персоны"), &ToPerBtn);
    CabE = AddPickRow(tf, to, QStringLiteral("Помещение:"), "CabE", "CabBtn",
                      QStringLiteral("Выбор номерного помещения"), &CabBtn);
    CabCodeL = new QLabel(to);
    CabCodeL->setObjectName(QStringLiteral("CabCodeL"));
    tf->addRow(QString(), CabCodeL);
    groups->addWidget(to);
    auto* who = new QGroupBox(this);
    FWhoGroup = who;
    who->setVisible(issue);
    auto* wf = new QFormLayout(who);
    Per1E = AddPickRow(wf, who, QStringLiteral("Через кого:"), "Per1E", "Per1Btn",
                       QStringLiteral("Выбор персоны"), &Per1Btn);
    Per2E = AddPickRow(wf, who, QStringLiteral("Затребовал:"), "Per2E", "Per2Btn",
                       QStringLiteral("Выбор персоны"), &Per2Btn);
    Per3E = AddPickRow(wf, who, QStringLiteral("Разрешил:"), "Per3E", "Per3Btn",
                       QStringLiteral("Выбор персоны"), &Per3Btn);
    PermitBtn = new QPushButton(QStringLiteral("Разрешить"), who);
    PermitBtn->setObjectName(QStringLiteral("PermitBtn"));
    PermitBtn->setToolTip(QStringLiteral("Электронное разрешение выдачи материалов"));
    wf->addRow(PermitBtn);
    groups->addWidget(who);
    HeaderLayout()->addLayout(groups);

    auto* run = new QHBoxLayout;
    FifoRB = new QRadioButton(QStringLiteral("FIFO"), this);
    FifoRB->setObjectName(QStringLiteral("FifoRB"));
    FifoRB->setToolTip(QStringLiteral("Первый пришел - первый ушел (First In - First Out)"));
    FifoRB->setChecked(true);
    LifoRB = new QRadioButton(QStringLiteral("LIFO"), this);
    LifoRB->setObjectName(QStringLiteral("LifoRB"));
    LifoRB->setToolTip(QStringLiteral("Последний пришел - первый ушел (Last In - First Out)"));
    auto* orderGroup = new QButtonGroup(this);
    orderGroup->addButton(FifoRB);
    orderGroup->addButton(LifoRB);
    DistributeBtn = new QPushButton(QStringLiteral("&Разнести по партиям"), this);
    DistributeBtn->setObjectName(QStringLiteral("DistributeBtn"));
    DistributeBtn->setToolTip(QStringLiteral("Разнести выдачу и расход по партиям"));
    NormBtn = new QPushButton(issue ? QStringLiteral("Добавить по нормативу")
                                    : QStringLiteral("Добавить по нормативу..."),
                              this);
    NormBtn->setObjectName(QStringLiteral("NormBtn"));
    NormBtn->setToolTip(QStringLiteral("Вставить нормативную группу материалов по услуге"));
    run->addWidget(FifoRB);
    run->addWidget(LifoRB);
    run->addWidget(DistributeBtn);
    run->addWidget(NormBtn);
    run->addWidget(new QLabel(QStringLiteral("Итого:"), this));
    TotalE = new QLineEdit(this);
    TotalE->setObjectName(QStringLiteral("TotalE"));
    TotalE->setReadOnly(true);
    run->addWidget(TotalE);
    auto* ndsL = new QLabel(QStringLiteral("НДС:"), this);
    run->addWidget(ndsL);
    NdsE = new QLineEdit(this);
    NdsE->setObjectName(QStringLiteral("NdsE"));
    run->addWidget(NdsE);
    run->addWidget(new QLabel(QStringLiteral("Субсчет:"), this));
    NewSubAccE = new QLineEdit(QStringLiteral("10.9"), this);
    NewSubAccE->setObjectName(QStringLiteral("NewSubAccE"));
    NewSubAccE->setMaxLength(12);
    run->addWidget(NewSubAccE);
    run->addStretch(1);
    HeaderLayout()->addLayout(run);
    // The consumption act carries no VAT of its own.
    ndsL->setVisible(!out);
    NdsE->setVisible(!out);
    LinePanel->setTitle(issue ? QStringLiteral("Выдача материалов ")
                        : out ? QStringLiteral("Расход (списание) материалов ")
                              : QStringLiteral("Выдача и списание материалов "));

    // The store's lots and the issue panel.
    auto* lots = new QGroupBox(this);
    lots->setObjectName(QStringLiteral("LotsPanel"));
    auto* ll = new QVBoxLayout(lots);
    auto* search = new QHBoxLayout;
    ByGroupCB = Check(lots, QStringLiteral("По группам"), "ByGroupCB", false);
    search->addWidget(ByGroupCB);
    SearchE = new QLineEdit(lots);
    SearchE->setMaxLength(25);
    SearchE->setObjectName(QStringLiteral("SearchE"));
    SearchKindCB = new QComboBox(lots);
    SearchKindCB->setObjectName(QStringLiteral("SearchKindCB"));
    SearchKindCB->addItems({QStringLiteral("по наименованию материала"),
                            QStringLiteral("по номеру партии"), QStringLiteral("по коду партии"),
                            QStringLiteral("*")});
    search->addWidget(SearchE, 1);
    search->addWidget(SearchKindCB);
    if (out) {
        AtSpecRB = new QRadioButton(QStringLiteral("У специалиста"), lots);
        AtSpecRB->setObjectName(QStringLiteral("AtSpecRB"));
        AtSpecRB->setChecked(true);
        AtCabRB = new QRadioButton(QStringLiteral("В кабинете"), lots);
        AtCabRB->setObjectName(QStringLiteral("AtCabRB"));
        auto* holderGroup = new QButtonGroup(this);
        holderGroup->addButton(AtSpecRB);
        holderGroup->addButton(AtCabRB);
        search->addWidget(AtSpecRB);
        search->addWidget(AtCabRB);
        connect(AtCabRB, &QRadioButton::toggled, this, [this] { RefreshLots(); });
    }
    ll->addLayout(search);
    FLots = std::make_unique<TQuery>(OsfsDM()->Database());
    LotsGrid = NewQueryGrid(lots, "LotsGrid", FLots.get(), this, &FLotsModel);
    // The material groups beside the lots.
    auto* lists = new QHBoxLayout;
    auto* groupsBox = new QGroupBox(QStringLiteral("Группы"), lots);
    auto* gl = new QVBoxLayout(groupsBox);
    ByDivCB = Check(groupsBox, QStringLiteral("По складу"), "ByDivCB", false);
    gl->addWidget(ByDivCB);
    FGroups = std::make_unique<TQuery>(OsfsDM()->Database());
    GroupsGrid = NewQueryGrid(groupsBox, "SliGrid", FGroups.get(), this, &FGroupsModel);
    gl->addWidget(GroupsGrid, 1);
    lists->addWidget(groupsBox, 1);
    lists->addWidget(LotsGrid, 3);
    ll->addLayout(lists, 1);
    auto* panel = new QGroupBox(out ? QStringLiteral("Списать") : QStringLiteral("Выдать"), lots);
    FIssueGroup = panel;
    auto* il = new QHBoxLayout(panel);
    il->addWidget(new QLabel(QStringLiteral("Кол-во:"), panel));
    QtyE = new QLineEdit(QStringLiteral("1"), panel);
    QtyE->setObjectName(QStringLiteral("QtyE"));
    il->addWidget(QtyE);
    il->addWidget(new QLabel(QStringLiteral("ед."), panel));
    ToCabCB = Check(panel, QStringLiteral("На кабинет"), "ToCabCB", true);
    ToSpecCB = Check(panel, QStringLiteral("На специалиста"), "ToSpecCB", true);
    ToPlaCB = Check(panel, QStringLiteral("На РМ:"), "ToPlaCB", false);
    PlaE = new QLineEdit(panel);
    PlaE->setObjectName(QStringLiteral("PlaE"));
    ControlCB = Check(panel, QStringLiteral("Контроль остатков"), "ControlCB", true);
    QuickCB = Check(panel, QStringLiteral("Быстрый ввод (в один клик)"), "QuickCB", true);
    IssueBtn = new QPushButton(QString(), panel);
    IssueBtn->setObjectName(QStringLiteral("IssueBtn"));
    for (QWidget* w : std::initializer_list<QWidget*>{ToCabCB, ToSpecCB, ToPlaCB, PlaE, ControlCB,
                                                      QuickCB, IssueBtn})
        il->addWidget(w);
    ll->addWidget(panel);
    // The lines and the lots share the height; neither asks for more than it is given.
    for (QTableView* grid : {LotsGrid, GroupsGrid}) {
        grid->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
        grid->setMinimumHeight(80);
    }
    LinesGrid->setMinimumHeight(90);
    static_cast<QVBoxLayout*>(LinePanel->layout())->addWidget(lots, 1);

    LineMenu->addSeparator();
    connect(LineMenu->addAction(QStringLiteral("Добавить из &партии")), &QAction::triggered, this,
            [this] { IssueFromLot(); });
    connect(LineMenu->addAction(out ? QStringLiteral("Разнести все по партиям")
                                    : QStringLiteral("&Разнести по партиям")),
            &QAction::triggered, this, [this] { DistributeLines(); });
    if (out) {
        FDistributeSelectedAct =
            LineMenu->addAction(QStringLiteral("Разнести выделенные по партиям"));
        connect(FDistributeSelectedAct, &QAction::triggered, this,
                [this] { DistributeLines(true); });
    }
    connect(LineMenu->addAction(QStringLiteral("&Открепить от партий")), &QAction::triggered, this,
            [this] { DetachLines(); });
    MarkAct = LineMenu->addAction(QStringLiteral("Отметить выдачу по &всем записям"));
    MarkAct->setObjectName(QStringLiteral("MarkAct"));
    MarkAct->setEnabled(false);
    MarkAct->setVisible(!out);
    connect(MarkAct, &QAction::triggered, this, [this] { MarkIssue(); });
    connect(LineMenu->addAction(QStringLiteral("Заполнить склад по номеру партии")),
            &QAction::triggered, this, [this] {
                if (StoreFromLots())
                    RefreshLots();
            });
    connect(LineMenu->addAction(QStringLiteral("Выделить вс&е")), &QAction::triggered, this,
            [this] { SelectAllRows(Lines(), LinesGrid); });
    // "Добавить..." and Insert prepare the line from the lot list first.
    disconnect(InsBtn, &QPushButton::clicked, nullptr, nullptr);
    connect(InsBtn, &QPushButton::clicked, this, [this] { InsertPreparedLine(false); });
    for (QAction* a : LinesGrid->actions())
        if (a->shortcut() == QKeySequence(Qt::Key_Insert)) {
            disconnect(a, &QAction::triggered, nullptr, nullptr);
            connect(a, &QAction::triggered, this, [this] { InsertPreparedLine(false); });
        }
    connect(DistributeBtn, &QPushButton::clicked, this, [this] { DistributeLines(); });
    connect(NormBtn, &QPushButton::clicked, this, [this] { AddNorms(); });
    connect(ByDivCB, &QCheckBox::toggled, this, [this] { RefreshGroups(); });
    connect(ByGroupCB, &QCheckBox::toggled, this, [this] { RefreshLots(); });
    // A click in the groups ticks "По группам"; another group reloads the lots while ticked.
    connect(GroupsGrid, &QTableView::clicked, this, [this] {
        if (!ByGroupCB->isChecked())
            ByGroupCB->setChecked(true);
    });
    connect(FGroups.get(), &TQuery::CurrentChanged, this, [this] {
        if (ByGroupCB->isChecked() && FLots->Active())
            RefreshLots();
    });
    connect(IssueBtn, &QPushButton::clicked, this, [this] { IssueFromLot(); });
    connect(PermitBtn, &QPushButton::clicked, this, [this] { Permit(); });
    connect(PrintBtn, &QPushButton::clicked, this, [this] { BuildPrint().ShowPreview(this); });
    connect(FLots.get(), &TQuery::CurrentChanged, this, [this] { LotMoved(); });
    connect(ControlCB, &QCheckBox::toggled, this, [this] { LotMoved(); });
    connect(SearchE, &QLineEdit::returnPressed, this, [this] { RefreshLots(); });
    connect(SearchKindCB, &QComboBox::activated, this, [this] { RefreshLots(); });
    // A click on a line shows its lot, or the first lot of its material.
    connect(LinesGrid, &QTableView::clicked, this, [this] {
        if (Lines().IsEmpty())
            return;
        const double lot = Lines().FieldByName(QStringLiteral("OSF_PAR_NO")).AsFloat();
        if (lot == 0 || !Lots().Locate(QStringLiteral("PAR_NO"), lot))
            Lots().Locate(QStringLiteral("STUFF_NO"),
                          Lines().FieldByName(QStringLiteral("OSF_STF_NO")).AsFloat());
    });
    connect(LotsGrid, &QTableView::clicked, this, [this] {
        Lines().Locate(QStringLiteral("OSF_STF_NO"),
                       Lots().FieldByName(QStringLiteral("STUFF_NO")).AsFloat());
        QtyE->setFocus();
    });

    TQuery* h = &Header();
    Binder().Bind(NdsE, h, QStringLiteral("OSB_NDS"));
    auto orgPick = [this](QLineEdit* edit, const char* field) {
        double key = HeaderNumber(field);
        QString name;
        if (!StockPickers().Org(key, name))
            return;
        SetHeader(field, key);
        edit->setText(name);
    };
    connect(FrOrgBtn, &QPushButton::clicked, this, [=, this] { orgPick(FrOrgE, "OSB_FR_ORG_NO"); });
    connect(ToOrgBtn, &QPushButton::clicked, this, [=, this] { orgPick(ToOrgE, "OSB_TO_ORG_NO"); });
    auto perPick = [this](QLineEdit* edit, const char* keyField, const char* nameField) {
        double key = HeaderNumber(keyField);
        QString name;
        if (!StockPickers().Person(key, name))
            return false;
        SetHeader(keyField, key);
        if (nameField)
            SetHeader(nameField, name.left(30));
        edit->setText(name);
        return true;
    };
    connect(ToPerBtn, &QPushButton::clicked, this, [=, this] {
        const bool hasLines = Lines().Active() && !Lines().IsEmpty();
        if (hasLines && !AskYesNo(QStringLiteral(
                            "При изменении специалиста ВСЕ уже внесенные в накладную материалы "
                            "будут прикреплены к другому специалисту. Продолжить операцию?")))
            return;
        if (!perPick(ToPerE, "OSB_TO_PER_NO", "OSB_TO_PER_NAME"))
            return;
        if (!hasLines) {
            RefreshLots();
            return;
        }
        ExecSqlText(QStringLiteral("update ORDSTF set OSF_DOC_NO = :Doc where OSF_OSB_NO = :Osb"),
                    {{QStringLiteral("Doc"), HeaderNumber("OSB_TO_PER_NO")},
                     {QStringLiteral("Osb"), Key()}});
        RefreshLines();
        RefreshLots();
    });
    connect(FrPerBtn, &QPushButton::clicked, this,
            [=, this] { perPick(FrPerE, "OSB_FR_PER_NO", "OSB_FR_PER_NAME"); });
    connect(Per1Btn, &QPushButton::clicked, this,
            [=, this] { perPick(Per1E, "OSB_PER_NO1", nullptr); });
    connect(Per2Btn, &QPushButton::clicked, this,
            [=, this] { perPick(Per2E, "OSB_PER_NO2", nullptr); });
    connect(Per3Btn, &QPushButton::clicked, this, [=, this] {
        if (!HasUserFunction(IssueRights::PermitAnyone))
            return;
        if (perPick(Per3E, "OSB_PER_NO3", nullptr))
            UpdateIssueRights();
    });
    connect(CabBtn, &QPushButton::clicked, this, [this] {
        const bool hasLines = Lines().Active() && !Lines().IsEmpty();
        if (hasLines && !AskYesNo(QStringLiteral(
                            "При изменении кабинета ВСЕ уже внесенные в накладную материалы "
                            "будут прикреплены к другому помещению. Продолжить операцию?")))
            return;
        double key = HeaderNumber("OSB_TO_CAB_NO");
        QString code, name;
        if (!StockPickers().Cabinet(key, code, name))
            return;
        SetHeader("OSB_TO_CAB_NO", key);
        CabE->setText(name);
        CabCodeL->setText(code);
        if (hasLines) {
            ExecSqlText(
                QStringLiteral("update ORDSTF set OSF_CAB_NO = :Cab where OSF_OSB_NO = :Osb"),
                {{QStringLiteral("Cab"), key}, {QStringLiteral("Osb"), Key()}});
            RefreshLines();
        }
        RefreshLots();
    });
    // With lines the user agrees first that they move (and lose their lots), then picks.
    connect(DivBtn, &QPushButton::clicked, this, [this] {
        const bool asked = StoreChangeMovesLines();
        if (asked && !AskYesNo(StoreChangeQuestion)) {
            RefreshGroups();
            RefreshLots();
            return;
        }
        double key = 0;
        QString name;
        if (StockPickers().Division(key, name))
            ChangeStore(key, name, asked);
    });
}

TOsbGivForm::~TOsbGivForm() = default;

void TOsbGivForm::showEvent(QShowEvent* event)
{
    const bool first = !FLots->Active();
    TOsbBaseForm::showEvent(event);
    if (!first)
        return;
    RefreshGroups();
    RefreshLots();
    UpdateIssueRights();
    Per3Btn->setEnabled(HasUserFunction(IssueRights::PermitAnyone));
    PermitBtn->setEnabled(HasUserFunction(IssueRights::Permit));
    // A holder of right 100083 edits no existing document by double-click or the lines' menu,
    // whatever its date; the buttons stay for a document of today.
    if (Tag == 2 && HasUserFunction(StockRights::NoBackdatedDocuments)) {
        disconnect(LinesGrid, &QTableView::doubleClicked, this, nullptr);
        LinesGrid->setContextMenuPolicy(Qt::NoContextMenu);
    }
}

void TOsbGivForm::RefreshGroups()
{
    TQuery& g = *FGroups;
    const double keep =
        g.Active() && !g.IsEmpty() ? g.FieldByName(QStringLiteral("SLI_NO")).AsFloat() : 0;
    g.Close();
    g.ClearParams();
    const bool byDiv = ByDivCB->isChecked();
    g.SetSql(QStringLiteral("select SLI_NO, SLI_CODE, SLI_NAME from STFLISTS\n"
                            "where (SLI_SLI_NO = 0)%1\n"
                            "order by SLI_CODE, SLI_NAME")
                 .arg(byDiv ? QStringLiteral(" and (SLI_DIV_NO = :DivNo)") : QString()));
    if (byDiv)
        g.SetParam(QStringLiteral("DivNo"), HeaderNumber("OSB_FR_DIV_NO"));
    g.Open();
    if (keep != 0)
        g.Locate(QStringLiteral("SLI_NO"), keep);
    ShowGridColumns(GroupsGrid, FGroupsModel, g,
                    {{QStringLiteral("SLI_CODE"), QStringLiteral("Код")},
                     {QStringLiteral("SLI_NAME"), QStringLiteral("Наименование")}});
    if (ByGroupCB->isChecked() && FLots->Active())
        RefreshLots();
}

bool TOsbGivForm::AddNorms()
{
    if (Locked())
        return false;
    if ((HeaderNumber("OSB_TO_CAB_NO") == 0 || HeaderNumber("OSB_TO_PER_NO") == 0) &&
        !AskYesNo(
            QStringLiteral("Не указаны кабинет или специалист (куда списывать). Продолжить ввод?")))
        return false;
    TServicePick service;
    if (!PickService(StockState().Options.TrfNo, service) || service.JobNo == 0)
        return false;
    TLibDM* lib = LibDM();
    if (!lib)
        return false;
    Binder().Store();
    const QDateTime date(DocDate(), QTime());
    const double osb = Key(), war = HeaderNumber("OSB_FR_DIV_NO"),
                 doc = HeaderNumber("OSB_TO_PER_NO"), cab = HeaderNumber("OSB_TO_CAB_NO"),
                 pmt = HeaderNumber("OSB_PMT_NO");
    try {
        TTransactionScope scope(OsfsDM()->Database(), TTransactionScope::TMode::Savepoint);
        switch (FKind) {
        case TDistributionKind::Consumption:
            lib->InsOsfOut(date, osb, war, doc, cab, pmt, service.JobNo);
            break;
        case TDistributionKind::WriteOff:
            lib->InsOsfGio(date, osb, war, doc, cab, pmt, service.JobNo);
            break;
        default:
            lib->InsOsfGiv(date, osb, war, doc, cab, pmt, service.JobNo);
            break;
        }
        scope.Commit();
    } catch (const EDatabaseError& e) {
        ShowError(e.Message);
        return false;
    }
    SetChanged(true);
    RefreshLines();
    RefreshLots();
    return true;
}

void TOsbGivForm::ApplyTypeDefaults()
{
    const TStockOptions& o = StockState().Options;
    const TStockContext& c = StockState().Context;
    TQuery& h = Header();
    auto set = [&h](const char* field, const QVariant& v) {
        h.FieldByName(QLatin1String(field)).SetValue(v);
    };
    if (FKind == TDistributionKind::Issue) {
        set("OSB_SUBACC", QStringLiteral("20.26"));
        set("OSB_NDS", o.NakNds);
        set("OSB_TO_POD_NO", o.NakPodNo);
        set("OSB_PER_NO2", MainState().UserPerNo);
    } else {
        // The act's store keeper is the user.
        const double per = MainState().UserPerNo;
        set("OSB_FR_PER_NO", per);
        set("OSB_FR_PER_NAME",
            per != 0 ? QVariant(StockNames::PersonName(per).left(30)) : QVariant());
    }
    set("OSB_FR_ORG_NO", o.NakOrgNo);
    if (FKind != TDistributionKind::Consumption)
        set("OSB_TO_ORG_NO", o.NakOrgNo);
    set("OSB_FR_DIV_NO", StockState().LineDefaults.CurrentStore != 0
                             ? StockState().LineDefaults.CurrentStore
                             : o.NakDivNo);
    set("OSB_TO_PER_NO", c.PresetDocNo);
    set("OSB_TO_PER_NAME",
        c.PresetDocNo != 0 ? QVariant(StockNames::PersonName(c.PresetDocNo).left(30)) : QVariant());
}

void TOsbGivForm::ShowHeaderNames()
{
    FrOrgE->setText(StockNames::OrgName(HeaderNumber("OSB_FR_ORG_NO")));
    ToOrgE->setText(StockNames::OrgName(HeaderNumber("OSB_TO_ORG_NO")));
    const double div = HeaderNumber("OSB_FR_DIV_NO");
    DivE->setText(StockNames::DivisionName(div));
    DivNoL->setText(div != 0 ? QString::number(qint64(div)) : QString());
    FrPerE->setText(Header().FieldByName(QStringLiteral("OSB_FR_PER_NAME")).AsString());
    ToPerE->setText(Header().FieldByName(QStringLiteral("OSB_TO_PER_NAME")).AsString());
    QString cabName;
    CabCodeL->setText(StockNames::CabinetCode(HeaderNumber("OSB_TO_CAB_NO"), &cabName));
    CabE->setText(cabName);
    Per1E->setText(StockNames::PersonName(HeaderNumber("OSB_PER_NO1")));
    Per2E->setText(StockNames::PersonName(HeaderNumber("OSB_PER_NO2")));
    Per3E->setText(StockNames::PersonName(HeaderNumber("OSB_PER_NO3")));
}

bool TOsbGivForm::RequiredFilled()
{
    Binder().Store();
    const bool common =
        !NumberE->text().trimmed().isEmpty() && DocDate().isValid() && ComboKey(PmtCB) != 0;
    if (FKind == TDistributionKind::Consumption)
        return common && HeaderNumber("OSB_FR_ORG_NO") != 0 && !FrPerE->text().trimmed().isEmpty();
    if (FKind == TDistributionKind::WriteOff)
        return common && !FrOrgE->text().trimmed().isEmpty() && !DivE->text().trimmed().isEmpty() &&
               !FrPerE->text().trimmed().isEmpty() && !ToOrgE->text().trimmed().isEmpty() &&
               !ToPerE->text().trimmed().isEmpty();
    return !NumberE->text().trimmed().isEmpty() && DocDate().isValid() &&
           HeaderNumber("OSB_FR_ORG_NO") != 0 && HeaderNumber("OSB_FR_DIV_NO") != 0 &&
           HeaderNumber("OSB_TO_ORG_NO") != 0 && !ToPerE->text().trimmed().isEmpty() &&
           ComboKey(PmtCB) != 0;
}

QString TOsbGivForm::RequiredMessage() const
{
    return GetMes(FKind == TDistributionKind::Consumption ? 1165
                  : FKind == TDistributionKind::WriteOff  ? 1129
                                                          : 1137);
}

void TOsbGivForm::UpdateIssueRights()
{
    const bool permitted = HeaderNumber("OSB_PER_NO3") != 0;
    // Only the requisition-invoice marks an issue.
    MarkAct->setEnabled(FKind == TDistributionKind::Issue && !Locked() &&
                        (HasUserFunction(IssueRights::IssueUnpermitted) ||
                         (HasUserFunction(IssueRights::Issue) && permitted)));
}

bool TOsbGivForm::Permit()
{
    if (FKind != TDistributionKind::Issue || Locked() || !HasUserFunction(IssueRights::Permit))
        return false;
    const double per = MainState().UserPerNo;
    if (per == 0)
        return false;
    SetHeader("OSB_PER_NO3", per);
    Per3E->setText(StockNames::PersonName(per));
    UpdateIssueRights();
    return true;
}

bool TOsbGivForm::MarkIssue()
{
    // The menu item follows the rights; the check here holds for every way of calling it.
    const bool permitted = HeaderNumber("OSB_PER_NO3") != 0;
    if (FKind != TDistributionKind::Issue || Locked() ||
        !(HasUserFunction(IssueRights::IssueUnpermitted) ||
          (HasUserFunction(IssueRights::Issue) && permitted)))
        return false;
    const double per = MainState().UserPerNo;
    SetHeader("OSB_FR_PER_NO", per);
    SetHeader("OSB_FR_PER_NAME", StockNames::PersonName(per).left(30));
    FrPerE->setText(StockNames::PersonName(per));
    const bool toPla = ToPlaCB->isChecked() && !PlaE->text().trimmed().isEmpty();
    const bool dated = ToCabCB->isChecked() || ToSpecCB->isChecked() || toPla;
    const QVariantMap params{
        {QStringLiteral("Osb"), Key()},
        {QStringLiteral("Date"), dated ? QVariant(DocDate()) : QVariant()},
        {QStringLiteral("Cab"),
         ToCabCB->isChecked() ? KeyOrNull(HeaderNumber("OSB_TO_CAB_NO")) : QVariant()},
        {QStringLiteral("Doc"),
         ToSpecCB->isChecked() ? KeyOrNull(HeaderNumber("OSB_TO_PER_NO")) : QVariant()},
        {QStringLiteral("Pla"), toPla ? QVariant(PlaE->text().trimmed()) : QVariant()}};
    ExecSqlText(QStringLiteral("update ORDSTF set OSF_DATE = :Date, OSF_CAB_NO = :Cab, "
                               "OSF_DOC_NO = :Doc, OSF_PLA_NUM = :Pla where OSF_OSB_NO = :Osb"),
                params);
    SetChanged(true);
    RefreshLines();
    return true;
}

void TOsbGivForm::RefreshLots()
{
    TQuery& l = Lots();
    const double keep =
        l.Active() && !l.IsEmpty() ? l.FieldByName(QStringLiteral("PAR_NO")).AsFloat() : 0;
    l.Close();
    l.ClearParams();
    QString filter;
    const QString text = SearchE->text().trimmed();
    if (!text.isEmpty()) {
        switch (SearchKindCB->currentIndex()) {
        case 0:
            filter = QStringLiteral("  and (UPPER(STUFF_NAME) like :Search)\n");
            break;
        case 1:
            filter = QStringLiteral("  and (PAR_NO = :Search)\n");
            break;
        case 2:
            filter = QStringLiteral("  and (UPPER(PAR_CODE) like :Search)\n");
            break;
        default:
            break;
        }
    }
    const bool byGroup = ByGroupCB->isChecked() && FGroups->Active() && !FGroups->IsEmpty();
    if (byGroup)
        filter += QStringLiteral(
            "  and (STUFF_NO in (select SIL_STF_NO from STFLIS where SIL_SLI_NO = :SliNo))\n");
    const QString columns = QStringLiteral(
        "PAR_NO, PAR_CODE, PAR_DIV_NO, PAR_STF_NO, PAR_STF_PRC, STUFF_NO, STUFF_NAME, UNIT_DENOTE, "
        "CURRENCY_NO, CUR_DENOTE");
    const bool onHand = FKind == TDistributionKind::Consumption;
    const bool atCab = onHand && AtCabRB->isChecked();
    if (onHand)
        // What the specialist (or the room) holds, lot by lot; what is held without lot makes a
        // row of its own per material.
        l.SetSql(QStringLiteral("select %1, %2 SUM_GIV, %3 SUM_KRE, %4 SUM_AVAIL\n"
                                "from ORDSTF\n"
                                "left join PARTY on (PAR_NO = OSF_PAR_NO)\n"
                                "join STUFF on (STUFF_NO = OSF_STF_NO)\n"
                                "join UNITS on (UNIT_NO = STUFF_UNIT_NO)\n"
                                "join CURRENCY on (CURRENCY_NO = OSF_STF_CUR_NO)\n"
                                "where (%5 = :Holder)\n%6"
                                "group by %1\n"
                                "order by %7")
                     .arg(columns, StockBalance::Giv(), StockBalance::Kre(), StockBalance::OnHand(),
                          atCab ? QStringLiteral("OSF_CAB_NO") : QStringLiteral("OSF_DOC_NO"),
                          filter, FLotOrder));
    else
        l.SetSql(
            QStringLiteral("select %1, %2 SUM_DEB, %3 SUM_GIV, %4 SUM_AVAIL\n"
                           "from PARTY, ORDSTF, STUFF, UNITS, CURRENCY\n"
                           "where (PAR_NO = OSF_PAR_NO)\n  and (PAR_STF_NO = STUFF_NO)\n"
                           "  and (PAR_CUR_NO = CURRENCY_NO)\n  and (STUFF_UNIT_NO = UNIT_NO)\n"
                           "  and (PAR_DIV_NO = :DivNo)\n%5"
                           "group by %1\n"
                           "order by %6")
                .arg(columns, StockBalance::Deb(), StockBalance::Giv(), StockBalance::Store(),
                     filter, FLotOrder));
    if (onHand)
        l.SetParam(QStringLiteral("Holder"),
                   HeaderNumber(atCab ? "OSB_TO_CAB_NO" : "OSB_TO_PER_NO"));
    else
        l.SetParam(QStringLiteral("DivNo"), HeaderNumber("OSB_FR_DIV_NO"));
    if (byGroup)
        l.SetParam(QStringLiteral("SliNo"),
                   FGroups->FieldByName(QStringLiteral("SLI_NO")).AsFloat());
    if (filter.contains(QLatin1String(":Search"))) {
        if (SearchKindCB->currentIndex() == 1) {
            const std::optional<double> n = TextToFloat(text);
            l.SetParam(QStringLiteral("Search"), n ? *n : -1.0);
        } else {
            l.SetParam(QStringLiteral("Search"),
                       QStringLiteral("%") + text.toUpper() + QStringLiteral("%"));
        }
    }
    l.Open();
    if (keep != 0)
        l.Locate(QStringLiteral("PAR_NO"), keep);
    ShowGridColumns(LotsGrid, FLotsModel, l,
                    {{QStringLiteral("PAR_DIV_NO"), QStringLiteral("Скл")},
                     {QStringLiteral("PAR_NO"), QStringLiteral("Партия")},
                     {QStringLiteral("STUFF_NAME"), QStringLiteral("Материал")},
                     {QStringLiteral("PAR_STF_PRC"), QStringLiteral("Цена")},
                     {QStringLiteral("CUR_DENOTE"), QStringLiteral("Вал")},
                     {onHand ? QStringLiteral("SUM_GIV") : QStringLiteral("SUM_DEB"),
                      onHand ? QStringLiteral("Выд") : QStringLiteral("Прих")},
                     {onHand ? QStringLiteral("SUM_KRE") : QStringLiteral("SUM_GIV"),
                      onHand ? QStringLiteral("Расх") : QStringLiteral("Выд")},
                     {QStringLiteral("SUM_AVAIL"), QStringLiteral("Остаток")},
                     {QStringLiteral("UNIT_DENOTE"), QStringLiteral("Ед.")}});
    qobject_cast<QGroupBox*>(LotsGrid->parentWidget())
        ->setTitle(!onHand ? QStringLiteral("Материалы на складе <") + DivE->text() +
                                 QStringLiteral(">")
                   : atCab ? QStringLiteral("Материалы в кабинете - ") + CabE->text()
                           : QStringLiteral("Материалы у специалиста - ") + ToPerE->text());
    LotMoved();
}

void TOsbGivForm::LotMoved()
{
    TQuery& l = Lots();
    const bool onLot = l.Active() && !l.IsEmpty();
    const double available = onLot ? l.FieldByName(QStringLiteral("SUM_AVAIL")).AsFloat() : 0;
    const bool blocked = !onLot || (ControlCB->isChecked() && available <= 0);
    IssueBtn->setEnabled(!blocked && !Locked());
    InsBtn->setEnabled(!blocked && !Locked());
    QtyE->setReadOnly(blocked);
    QtyE->setText(blocked ? QStringLiteral("0") : Number(available));
    const QString caption = FKind == TDistributionKind::Consumption
                                ? QStringLiteral("Списать из партии")
                                : QStringLiteral("Выдать из партии");
    const double lot = onLot ? l.FieldByName(QStringLiteral("PAR_NO")).AsFloat() : 0;
    IssueBtn->setText(lot != 0 ? caption + u' ' + QString::number(qint64(lot)) : caption);
}

bool TOsbGivForm::PrepareLine(TIssueLineDefaults& d)
{
    if (Locked())
        return false;
    if (!RequiredFilled()) {
        ShowWarning(RequiredMessage());
        return false;
    }
    if (ToSpecCB->isChecked() && HeaderNumber("OSB_TO_PER_NO") == 0) {
        ShowWarning(QStringLiteral(
            "Специалист не определен, хотя отмечена опция \"На специалиста\". Заполните поле "
            "\"Специалист\" или снимите опцию \"На специалиста\""));
        return false;
    }
    if (ToCabCB->isChecked() && HeaderNumber("OSB_TO_CAB_NO") == 0) {
        ShowWarning(QStringLiteral(
            "Кабинет не определен, хотя отмечена опция \"На кабинет\". Заполните поле "
            "\"Кабинет\" или снимите опцию \"На кабинет\""));
        return false;
    }
    TQuery& l = Lots();
    if (!l.Active() || l.IsEmpty())
        return false;
    const std::optional<double> qty = TextToFloat(QtyE->text().trimmed());
    if (!qty) {
        ShowWarning(QStringLiteral("\"%1\" не является числом.").arg(QtyE->text()));
        return false;
    }
    const QDate docDate =
        HasUserFunction(StockRights::NoBackdatedDocuments) ? ServerNow().date() : DocDate();
    d = TIssueLineDefaults();
    d.Kind = FKind;
    d.Date = NewLineDate(docDate);
    d.OsbNo = Key();
    d.WarNo = HeaderNumber("OSB_FR_DIV_NO");
    d.CabNo = ToCabCB->isChecked() ? HeaderNumber("OSB_TO_CAB_NO") : 0;
    d.DocNo = ToSpecCB->isChecked() ? HeaderNumber("OSB_TO_PER_NO") : 0;
    d.PlaNum = ToPlaCB->isChecked() ? PlaE->text().trimmed() : QString();
    d.PmtNo = HeaderNumber("OSB_PMT_NO");
    d.StfNo = l.FieldByName(QStringLiteral("STUFF_NO")).AsFloat();
    d.Quantity = *qty;
    d.Prc = l.FieldByName(QStringLiteral("PAR_STF_PRC")).AsFloat();
    d.CurNo = l.FieldByName(QStringLiteral("CURRENCY_NO")).AsFloat();
    d.ParNo = l.FieldByName(QStringLiteral("PAR_NO")).AsFloat();
    d.Nds = HeaderNumber("OSB_NDS");
    d.SubAcc = NewSubAccE->text().trimmed();
    return true;
}

bool TOsbGivForm::IssueFromLot()
{
    return InsertPreparedLine(QuickCB->isChecked());
}

bool TOsbGivForm::InsertPreparedLine(bool quick)
{
    if (!PrepareLine(FPending))
        return false;
    if (!quick) {
        const bool stored = InsertLine();
        RefreshLots();
        return stored;
    }
    // One click: the line is written with the defaults the line window would show.
    const double key = InsertIssueLine(OsfsDM()->Database(), FPending);
    SetChanged(true);
    RefreshLines(key);
    RefreshLots();
    return true;
}

QString TOsbGivForm::QuantityColumn() const
{
    return QuantityOf(FKind);
}

bool TOsbGivForm::DistributeLines(bool selectedOnly)
{
    if (Locked())
        return false;
    const bool out = FKind == TDistributionKind::Consumption;
    if (out && !AskYesNo(QStringLiteral("Разнести операции ПО ПАРТИЯМ ?")))
        return false;
    TQuery& lines = Lines();
    // The lines to walk, by key, before the lot list is rebuilt.
    QList<double> chosen;
    if (selectedOnly) {
        for (int row : SelectedRowsInOrder(LinesGrid)) {
            lines.SetRecNo(row + 1);
            chosen << lines.FieldByName(QStringLiteral("OSF_NO")).AsFloat();
        }
        if (chosen.isEmpty())
            return false;
    }
    FLotOrder = FifoRB->isChecked() ? QStringLiteral("STUFF_NAME ASC, PAR_NO ASC")
                                    : QStringLiteral("STUFF_NAME ASC, PAR_NO DESC");
    SearchE->clear();
    {
        const QSignalBlocker quiet(ByGroupCB);
        ByGroupCB->setChecked(false);
    }
    RefreshLots();
    Lots().First();
    if (!selectedOnly)
        SelectAllRows(Lines(), LinesGrid);
    if (!out &&
        !AskYesNo(QStringLiteral("Разнести операции ПО ПАРТИЯМ склада <%1> ?").arg(DivE->text())))
        return false;
    QList<TDistLine> open;
    const QString quantity = QuantityColumn();
    for (lines.First(); !lines.Eof(); lines.Next()) {
        const double key = lines.FieldByName(QStringLiteral("OSF_NO")).AsFloat();
        if (lines.FieldByName(QStringLiteral("OSF_PAR_NO")).AsFloat() == 0 &&
            (!selectedOnly || chosen.contains(key)))
            open << TDistLine{key, lines.FieldByName(QStringLiteral("OSF_STF_NO")).AsFloat(),
                              lines.FieldByName(quantity).AsFloat(),
                              lines.FieldByName(QStringLiteral("OSF_STF_PRC")).AsFloat(),
                              lines.FieldByName(QStringLiteral("OSF_STF_CUR_NO")).AsFloat()};
    }
    // The availability is read once, as the list shows it now.
    QList<TDistLot> rows;
    TQuery& l = Lots();
    for (l.First(); !l.Eof(); l.Next())
        rows << TDistLot{l.FieldByName(QStringLiteral("PAR_NO")).AsFloat(),
                         l.FieldByName(QStringLiteral("STUFF_NO")).AsFloat(),
                         l.FieldByName(QStringLiteral("SUM_AVAIL")).AsFloat(),
                         l.FieldByName(QStringLiteral("PAR_STF_PRC")).AsFloat(),
                         l.FieldByName(QStringLiteral("CURRENCY_NO")).AsFloat(),
                         l.FieldByName(QStringLiteral("PAR_DIV_NO")).AsFloat()};
    const TLotOrder order = FifoRB->isChecked() ? TLotOrder::Fifo : TLotOrder::Lifo;
    try {
        ApplyDistribution(OsfsDM()->Database(), PlanDistribution(open, rows, order, FKind), FKind,
                          RoundToCentsSetting);
    } catch (const EDatabaseError& e) {
        ShowError(e.Message);
    }
    SetChanged(true);
    RefreshLines();
    RefreshLots();
    return true;
}

bool TOsbGivForm::DetachLines()
{
    if (Locked())
        return false;
    // The consumption act's parts take their store from their lot: unbound, they have none.
    const bool out = FKind == TDistributionKind::Consumption;
    const bool ran = ForEachSelectedRow(
        Lines(), LinesGrid, QStringLiteral("OSF_NO"),
        out ? QStringLiteral("Открепить выделенные записи от партий и склада - очистить поля "
                             "<Партия> и <Склад> ?")
            : QStringLiteral("Открепить выделенные записи от партий - очистить поле <Партия> ?"),
        [out](const TField& key) {
            ExecSqlText(
                out ? QStringLiteral("update ORDSTF set OSF_PAR_NO = NULL, OSF_WAR_NO = "
                                     "NULL where OSF_NO = :No")
                    : QStringLiteral("update ORDSTF set OSF_PAR_NO = NULL where OSF_NO = :No"),
                {{QStringLiteral("No"), key.AsFloat()}});
        });
    if (ran) {
        SetChanged(true);
        RefreshLines();
        RefreshLots();
    }
    return ran;
}

bool TOsbGivForm::StoreChangeMovesLines()
{
    // The consumption act's store does not touch its lines.
    return FKind != TDistributionKind::Consumption && Lines().Active() && !Lines().IsEmpty();
}

void TOsbGivForm::ChangeStore(double divNo, const QString& name, bool asked)
{
    const bool hasLines = StoreChangeMovesLines();
    if (hasLines && !asked && !AskYesNo(StoreChangeQuestion)) {
        RefreshGroups();
        RefreshLots();
        return;
    }
    SetHeader("OSB_FR_DIV_NO", divNo);
    DivE->setText(name);
    DivNoL->setText(QString::number(qint64(divNo)));
    if (ByDivCB->isChecked())
        RefreshGroups();
    if (hasLines) {
        ExecSqlText(QStringLiteral("update ORDSTF set OSF_WAR_NO = :Div, OSF_PAR_NO = 0 where "
                                   "OSF_OSB_NO = :Osb"),
                    {{QStringLiteral("Div"), divNo}, {QStringLiteral("Osb"), Key()}});
        RefreshLines();
    }
    RefreshLots();
}

TEditorFactory TOsbGivForm::LineEditor()
{
    const TIssueLineDefaults d = FPending;
    return [d] { return std::unique_ptr<TEditorForm>(new TOsfGivForm(d)); };
}

QString TOsbGivForm::LinesSql() const
{
    return QStringLiteral(
               "select OSF_NO, OSF_DATE, OSF_WAR_NO, OSF_STF_NO, OSF_DOC_NO, OSF_OSB_NO, CAB_CODE, "
               "OSF_PLA_NUM, OSF_PAR_NO, STUFF_NAME, STUFF_CODE, OSF_STF_DEB, OSF_STF_GIV, "
               "OSF_STF_KRE, "
               "OSF_STF_PRC, OSF_STF_CUR_NO, OSF_UPA, OSF_FAS, OSF_STF_SUM, OSF_STF_TOTALSUM, "
               "OSF_SUBACC, UF.UNIT_DENOTE FAS_DENOTE, OSF_FAL, US.UNIT_CODE, US.UNIT_DENOTE, "
               "US.UNIT_NO, CUR_DENOTE, case when OSF_STF_GIV <> 0 then OSF_STF_TOTALSUM / "
               "OSF_STF_GIV "
               "end PRC_NDS, (OSF_STF_PRC * %QTY%) CALC_TOT_PRC\n"
               "from ORDSTF\n"
               "left join STUFF on (STUFF_NO = OSF_STF_NO)\n"
               "left join UNITS US on (US.UNIT_NO = STUFF_UNIT_NO)\n"
               "left join UNITS UF on (UF.UNIT_NO = OSF_FAS_NO)\n"
               "left join CURRENCY on (CURRENCY_NO = OSF_STF_CUR_NO)\n"
               "left join CABINETS on (CAB_NO = OSF_CAB_NO)\n"
               "where (OSF_OSB_NO = :OsbNo)%MOVE%\n"
               "order by %ORDER%")
        .replace(QStringLiteral("%QTY%"), QuantityColumn());
}

QString TOsbGivForm::LinesCaption() const
{
    return FKind == TDistributionKind::Consumption ? QStringLiteral("Расход материалов - ")
           : FKind == TDistributionKind::WriteOff ? QStringLiteral("Списание материалов - ")
                                                  : QStringLiteral("Выдача материалов - ");
}

QList<QPair<QString, QString>> TOsbGivForm::LineColumns() const
{
    return {{QStringLiteral("OSF_DATE"), QStringLiteral("Дата")},
            {QStringLiteral("STUFF_NAME"), QStringLiteral("Материал")},
            {QStringLiteral("OSF_PAR_NO"), QStringLiteral("Партия")},
            {QStringLiteral("OSF_WAR_NO"), QStringLiteral("Скл")},
            {QStringLiteral("OSF_UPA"), QStringLiteral("Уп")},
            {QStringLiteral("OSF_FAS"), QStringLiteral("Фас")},
            {QStringLiteral("OSF_FAL"), QStringLiteral("Об")},
            {QuantityColumn(), FKind == TDistributionKind::Consumption ? QStringLiteral("Расх")
                               : FKind == TDistributionKind::WriteOff ? QStringLiteral("Списано")
                                                                      : QStringLiteral("Выдано")},
            {QStringLiteral("UNIT_DENOTE"), QStringLiteral("Ед")},
            {QStringLiteral("OSF_STF_PRC"), QStringLiteral("Цена ед.")},
            {QStringLiteral("PRC_NDS"), QStringLiteral("Цена с НДС")},
            {FKind == TDistributionKind::Issue ? QStringLiteral("OSF_STF_TOTALSUM")
                                               : QStringLiteral("CALC_TOT_PRC"),
             FKind == TDistributionKind::Issue ? QStringLiteral("Сумма с НДС")
                                               : QStringLiteral("Сумма")},
            {QStringLiteral("CUR_DENOTE"), QStringLiteral("Вал")},
            {QStringLiteral("CAB_CODE"), QStringLiteral("Каб")},
            {QStringLiteral("OSF_DOC_NO"), QStringLiteral("Спец")},
            {QStringLiteral("OSF_PLA_NUM"), QStringLiteral("РМ")},
            {QStringLiteral("OSF_STF_NO"), QStringLiteral("ID")},
            {QStringLiteral("STUFF_CODE"), QStringLiteral("Код")}};
}

QString TOsbGivForm::MoveCaption() const
{
    return QStringLiteral("Накладная перемещения - часть \"РАСХОД\"");
}

double TOsbGivForm::MoveStore()
{
    return HeaderNumber("OSB_FR_DIV_NO");
}

void TOsbGivForm::SetMoveMode()
{
    DivBtn->setEnabled(false);
}

void TOsbGivForm::LockHeaderControls()
{
    for (QWidget* w : std::initializer_list<QWidget*>{FrOrgBtn, DivBtn, ToOrgBtn, ToPerBtn, CabBtn,
                                                      Per1Btn, Per2Btn, Per3Btn, PermitBtn,
                                                      DistributeBtn, NormBtn, NdsE, IssueBtn})
        w->setEnabled(false);
    MarkAct->setEnabled(false);
}

void TOsbGivForm::WriteTotals(const TStockDocTotals& totals)
{
    if (FKind == TDistributionKind::Issue) {
        TOsbBaseForm::WriteTotals(totals);
        TotalE->setText(Money(totals.Total));
        return;
    }
    // The acts count price x quantity of every line, whatever the lines' stored sums.
    TQuery q(OsfsDM()->Database());
    q.SetSql(QStringLiteral("select SUM(OSF_STF_PRC * %1) from ORDSTF where OSF_OSB_NO = :Osb")
                 .arg(QuantityColumn()));
    q.SetParam(QStringLiteral("Osb"), Key());
    q.Open();
    const double sum = RoundToCents(q.Eof() ? 0 : q.Fields(0).AsFloat());
    q.Close();
    Header().FieldByName(QStringLiteral("OSB_SUM")).SetValue(sum);
    TotalE->setText(Money(sum));
}

bool TOsbGivForm::DeleteQuestion()
{
    return AskYesNo(FKind == TDistributionKind::Consumption
                        ? QStringLiteral("Удалить запись о списании материала ?")
                    : FKind == TDistributionKind::WriteOff
                        ? QStringLiteral("Удалить запись о выдаче и расходе материала ?")
                        : QStringLiteral("Удалить запись о выдаче материала?"));
}

TReportDocument TOsbGivForm::BuildPrint()
{
    Binder().Store();
    if (FKind != TDistributionKind::Issue) {
        TActPrintHeader p;
        p.WriteOff = FKind == TDistributionKind::WriteOff;
        p.OsbNo = Key();
        p.Number = NumberE->text();
        p.Date = DocDate();
        p.OrgName = FrOrgE->text();
        p.ToPerName = ToPerE->text();
        p.RoomName = CabE->text();
        p.StoreName = DivE->text();
        p.SubAcc = Header().FieldByName(QStringLiteral("OSB_SUBACC")).AsString();
        p.FrPerName = FrPerE->text();
        p.Sum = HeaderNumber("OSB_SUM");
        p.GridKeys = GridKeys();
        return BuildActPrint(OsfsDM()->Database(), p);
    }
    TIssuePrintHeader p;
    p.OsbNo = Key();
    p.Number = NumberE->text();
    p.Date = DocDate();
    p.OrgName = FrOrgE->text();
    p.StoreName = DivE->text();
    p.RoomName = CabE->text();
    p.SubAcc = Header().FieldByName(QStringLiteral("OSB_SUBACC")).AsString();
    p.Per1Name = Per1E->text();
    p.Per2Name = Per2E->text();
    p.Per3Name = Per3E->text();
    p.FrPerName = FrPerE->text();
    p.ToPerName = ToPerE->text();
    p.Okpo = StockState().Options.Okpo;
    p.SumTot = HeaderNumber("OSB_SUM_TOT");
    p.GridKeys = GridKeys();
    return BuildIssuePrint(OsfsDM()->Database(), p);
}

// --- the line window
// ---------------------------------------------------------------------------------

TOsfGivForm::TOsfGivForm(const TIssueLineDefaults& defaults) : FDefaults(defaults)
{
    const TDistributionKind kind = defaults.Kind;
    const bool out = kind == TDistributionKind::Consumption;
    const bool gio = kind == TDistributionKind::WriteOff;
    setObjectName(QStringLiteral("Osf") + TypeOf(kind).at(0) + TypeOf(kind).mid(1).toLower() +
                  QStringLiteral("Form"));
    setWindowTitle(out ? QStringLiteral("Расход материала или оборудования")
                   : kind == TDistributionKind::WriteOff
                       ? QStringLiteral("Списание (выдача и расход)")
                       : QStringLiteral("Требование и выдача со склада"));
    auto* layout = new QVBoxLayout(this);
    auto edit = [this](const char* name, bool readOnly = false) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        e->setReadOnly(readOnly);
        return e;
    };
    auto* top = new QFormLayout;
    layout->addLayout(top);
    DateE = edit("DateE");
    top->addRow(QStringLiteral("Дата:"), DateE);
    DivE = edit("DivE", true);
    top->addRow(QStringLiteral("Склад:"), DivE);
    auto* what = new QGroupBox(out ? QStringLiteral("Израсходовано / списано: ")
                               : kind == TDistributionKind::WriteOff
                                   ? QStringLiteral("Выдано и израсходовано / списано: ")
                                   : QStringLiteral("Выдано / затребовано: "),
                               this);
    auto* wf = new QFormLayout(what);
    StfE = AddPickRow(wf, what, QStringLiteral("Материал:"), "StfE", "StfBtn",
                      QStringLiteral("Справочник материалов"), &StfBtn);
    ParE = AddPickRow(wf, what, QStringLiteral("Из партии:"), "ParE", "ParBtn",
                      QStringLiteral("Выбор партии материала"), &ParBtn);
    layout->addWidget(what);
    auto* qty = new QGroupBox(QStringLiteral("Количество: "), this);
    auto* qf = new QFormLayout(qty);
    GivE = edit("GivE");
    qf->addRow(gio ? QStringLiteral("Выдано:") : QStringLiteral("Всего:"), GivE);
    if (gio) {
        KreE = edit("KreE");
        qf->addRow(QStringLiteral("Списано:"), KreE);
        EqualBtn = new QPushButton(QStringLiteral("Списано = Выдано"), qty);
        EqualBtn->setObjectName(QStringLiteral("EqualBtn"));
        qf->addRow(EqualBtn);
    }
    layout->addWidget(qty);
    auto* where = new QGroupBox(out ? QStringLiteral("Куда израсходовано / списано")
                                : gio ? QStringLiteral("Куда выдано и списано")
                                      : QStringLiteral("Куда затребовано / выдано "),
                                this);
    auto* tf = new QFormLayout(where);
    PerE = AddPickRow(tf, where, out ? QStringLiteral("Сотрудник:") : QStringLiteral("Персона:"),
                      "PerE", "PerBtn", QStringLiteral("Справочник врачей"), &PerBtn);
    CabE = AddPickRow(tf, where, QStringLiteral("Кабинет:"), "CabE", "CabBtn",
                      QStringLiteral("Справочник кабинетов"), &CabBtn);
    // The requisition-invoice's line goes where the header says.
    PerBtn->setEnabled(kind != TDistributionKind::Issue);
    CabBtn->setEnabled(kind != TDistributionKind::Issue);
    // The consumption act names its holder on the line; the others take the header's.
    PlaE = edit("PlaE", !out);
    PlaE->setMaxLength(10);
    tf->addRow(QStringLiteral("Место:"), PlaE);
    layout->addWidget(where);
    layout->addWidget(AddPriceBox(this, {PrcE, CurCB, SumE, SumNdsE, TotalE, DownBtn, UpBtn},
                                  QStringLiteral("Цена без НДС:")));
    auto* bottom = new QFormLayout;
    layout->addLayout(bottom);
    PmtCB = AddLinePaymentRow(bottom, this);
    SubAccE = edit("SubAccE");
    SubAccE->setMaxLength(12);
    bottom->addRow(QStringLiteral("Субсчет:"), SubAccE);
    NdsE = edit("NdsE");
    bottom->addRow(QStringLiteral("НДС:"), NdsE);
    const TOkCancelButtons buttons = AddLineOkCancelRow(this, layout);
    OKBtn = buttons.Ok;
    CancelBtn = buttons.Cancel;

    TDatabase* db = OsfsDM()->Database();
    FillCurrencyCombo(db, CurCB);
    FillPaymentCombo(db, PmtCB, true);
    TQuery* q = &Q();
    Binder()
        .BindDate(DateE, q, QStringLiteral("OSF_DATE"))
        .Bind(GivE, q, QuantityOf(kind))
        .Bind(PrcE, q, QStringLiteral("OSF_STF_PRC"))
        .Bind(CurCB, q, QStringLiteral("OSF_STF_CUR_NO"))
        .Bind(TotalE, q, QStringLiteral("OSF_STF_TOTALSUM"))
        .Bind(PmtCB, q, QStringLiteral("OSF_PMT_NO"))
        .Bind(SubAccE, q, QStringLiteral("OSF_SUBACC"))
        .Bind(NdsE, q, QStringLiteral("OSF_STF_NDS"));
    if (out)
        Binder().Bind(PlaE, q, QStringLiteral("OSF_PLA_NUM"));
    connect(ParBtn, &QPushButton::clicked, this, &TOsfGivForm::ParBtnClick);
    connect(DownBtn, &QPushButton::clicked, this, &TOsfGivForm::RecalcDown);
    connect(UpBtn, &QPushButton::clicked, this, &TOsfGivForm::RecalcUp);
    connect(PerBtn, &QPushButton::clicked, this, &TOsfGivForm::PerBtnClick);
    connect(CabBtn, &QPushButton::clicked, this, &TOsfGivForm::CabBtnClick);
    if (gio) {
        Binder().Bind(KreE, q, QStringLiteral("OSF_STF_KRE"));
        connect(GivE, &QLineEdit::textEdited, this, [this] { MirrorQuantity(GivE, KreE); });
        connect(KreE, &QLineEdit::textEdited, this, [this] { MirrorQuantity(KreE, GivE); });
        connect(EqualBtn, &QPushButton::clicked, this, [this] { MirrorQuantity(GivE, KreE); });
    }
    connect(StfBtn, &QPushButton::clicked, this, [this] {
        Binder().Store();
        TMaterialPick pick;
        if (!StockPickers().Material(this, QString(), pick))
            return;
        TQuery& q = Q();
        q.FieldByName(QStringLiteral("OSF_STF_NO")).SetValue(pick.StfNo);
        q.FieldByName(QStringLiteral("OSF_PAR_NO")).SetValue(QVariant());
        q.FieldByName(QStringLiteral("OSF_STF_CUR_NO"))
            .SetValue(pick.CurNo != 0 ? pick.CurNo : StockState().Options.CalcCurNo);
        Binder().Load();
        StfE->setText(pick.Name);
        PrcE->setText(Number(pick.Price));
        RecalcDown();
    });
    connect(OKBtn, &QPushButton::clicked, this, &TOsfGivForm::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, [this] {
        SetChanged(false);
        CancelBtnClick();
    });
}

TQuery& TOsfGivForm::Q()
{
    return OsfsDM()->UdiQuery();
}

void TOsfGivForm::ShowNames()
{
    TQuery& q = Q();
    DivE->setText(StockNames::DivisionName(q.FieldByName(QStringLiteral("OSF_WAR_NO")).AsFloat()));
    StfE->setText(StockNames::StuffName(q.FieldByName(QStringLiteral("OSF_STF_NO")).AsFloat()));
    const double par = q.FieldByName(QStringLiteral("OSF_PAR_NO")).AsFloat();
    ParE->setText(par != 0 ? QString::number(qint64(par)) : QString());
    // The material is picked only while the line has no lot.
    StfBtn->setEnabled(par == 0);
    PerE->setText(StockNames::PersonName(q.FieldByName(QStringLiteral("OSF_DOC_NO")).AsFloat()));
    CabE->setText(StockNames::CabinetCode(q.FieldByName(QStringLiteral("OSF_CAB_NO")).AsFloat()));
    PlaE->setText(q.FieldByName(QStringLiteral("OSF_PLA_NUM")).AsString());
    SumE->setText(Money(q.FieldByName(QStringLiteral("OSF_STF_SUM")).AsFloat()));
    SumNdsE->setText(Money(q.FieldByName(QStringLiteral("OSF_STF_SUMNDS")).AsFloat()));
}

void TOsfGivForm::showEvent(QShowEvent* event)
{
    if (FFirstShow) {
        FFirstShow = false;
        TQuery& q = Q();
        if (Tag == 1) {
            const TIssueLineDefaults& d = FDefaults;
            const TLineSums s =
                ApplyCataloguePrice(StockState().Options.NakNdsType, d.Prc, d.Quantity,
                                    Number(d.Nds), d.Prc, RoundToCentsSetting);
            const std::pair<const char*, QVariant> values[] = {
                {"OSF_DATE", d.Date},
                {"OSF_OSB_NO", d.OsbNo},
                {"OSF_WAR_NO", KeyOrNull(d.WarNo)},
                {"OSF_CAB_NO", KeyOrNull(d.CabNo)},
                {"OSF_DOC_NO", KeyOrNull(d.DocNo)},
                {"OSF_PLA_NUM", d.PlaNum.isEmpty() ? QVariant() : QVariant(d.PlaNum)},
                {"OSF_PMT_NO", KeyOrNull(d.PmtNo)},
                {"OSF_STF_NO", d.StfNo},
                {"OSF_STF_GIV",
                 d.Kind != TDistributionKind::Consumption ? QVariant(d.Quantity) : QVariant()},
                {"OSF_STF_KRE",
                 d.Kind != TDistributionKind::Issue ? QVariant(d.Quantity) : QVariant()},
                {"OSF_STF_PRC", s.Prc},
                {"OSF_STF_CUR_NO", KeyOrNull(d.CurNo)},
                {"OSF_PAR_NO", KeyOrNull(d.ParNo)},
                {"OSF_STF_NDS", d.Nds},
                {"OSF_STF_SUM", s.Sum},
                {"OSF_STF_SUMNDS", s.SumNds},
                {"OSF_STF_TOTALSUM", s.TotalSum},
                {"OSF_SUBACC", d.SubAcc.isEmpty() ? QVariant() : QVariant(d.SubAcc)}};
            for (const auto& [field, value] : values)
                q.FieldByName(QLatin1String(field)).SetValue(value);
        } else {
            FStoredDate = q.FieldByName(QStringLiteral("OSF_DATE")).AsDate();
        }
        ShowNames();
        TEditorForm::showEvent(event);
        // A new line comes filled from the lot: OK stores it as it stands.
        if (Tag == 1)
            SetChanged(true);
        return;
    }
    TEditorForm::showEvent(event);
}

void TOsfGivForm::RecalcDown()
{
    try {
        const TLineSums s = ComputeLineSumsTopDown(PrcE->text(), NdsE->text(), EditNumber(GivE),
                                                   RoundToCentsSetting);
        TQuery& q = Q();
        q.FieldByName(QStringLiteral("OSF_STF_PRC")).SetValue(s.Prc);
        q.FieldByName(QStringLiteral("OSF_STF_SUM")).SetValue(s.Sum);
        q.FieldByName(QStringLiteral("OSF_STF_SUMNDS")).SetValue(s.SumNds);
        q.FieldByName(QStringLiteral("OSF_STF_TOTALSUM")).SetValue(s.TotalSum);
        TotalE->setText(Money(s.TotalSum));
        ShowNames();
        SetChanged(true);
    } catch (const EConvertError& e) {
        ShowWarning(e.Message);
    }
}

void TOsfGivForm::MirrorQuantity(QLineEdit* from, QLineEdit* to)
{
    to->setText(from->text());
    SetChanged(true);
    switch (StockState().Options.NakNdsType) {
    case 1:
        RecalcDown();
        break;
    case 2:
        RecalcUp();
        break;
    default:
        break;
    }
}

void TOsfGivForm::RecalcUp()
{
    try {
        TQuery& q = Q();
        const TLineSums s = ComputeLineSumsBottomUp(
            TotalE->text(), NdsE->text(), EditNumber(GivE),
            q.FieldByName(QStringLiteral("OSF_STF_PRC")).AsFloat(), RoundToCentsSetting);
        q.FieldByName(QStringLiteral("OSF_STF_PRC")).SetValue(s.Prc);
        q.FieldByName(QStringLiteral("OSF_STF_SUM")).SetValue(s.Sum);
        q.FieldByName(QStringLiteral("OSF_STF_SUMNDS")).SetValue(s.SumNds);
        q.FieldByName(QStringLiteral("OSF_STF_TOTALSUM")).SetValue(s.TotalSum);
        PrcE->setText(Number(s.Prc));
        ShowNames();
        SetChanged(true);
    } catch (const EConvertError& e) {
        ShowWarning(e.Message);
    }
}

void TOsfGivForm::PerBtnClick()
{
    if (FDefaults.Kind == TDistributionKind::Issue)
        return;
    TQuery& q = Q();
    double key = q.FieldByName(QStringLiteral("OSF_DOC_NO")).AsFloat();
    QString name;
    if (!StockPickers().Person(key, name))
        return;
    q.FieldByName(QStringLiteral("OSF_DOC_NO")).SetValue(KeyOrNull(key));
    PerE->setText(name);
    SetChanged(true);
}

void TOsfGivForm::CabBtnClick()
{
    if (FDefaults.Kind == TDistributionKind::Issue)
        return;
    TQuery& q = Q();
    double key = q.FieldByName(QStringLiteral("OSF_CAB_NO")).AsFloat();
    QString code, name;
    if (!StockPickers().Cabinet(key, code, name))
        return;
    q.FieldByName(QStringLiteral("OSF_CAB_NO")).SetValue(KeyOrNull(key));
    CabE->setText(code);
    SetChanged(true);
}

void TOsfGivForm::ParBtnClick()
{
    Binder().Store();
    TQuery& q = Q();
    TLotPick lot;
    if (!PickStoreLot({q.FieldByName(QStringLiteral("OSF_STF_NO")).AsFloat(),
                       q.FieldByName(QStringLiteral("OSF_WAR_NO")).AsFloat(), 0},
                      lot))
        return;
    const std::pair<const char*, QVariant> values[] = {
        {"OSF_PAR_NO", lot.ParNo},     {"OSF_STF_NO", lot.StfNo}, {"OSF_FAS", lot.Fas},
        {"OSF_FAL", lot.Fal},          {"OSF_FAS_NO", lot.FasNo}, {"OSF_STF_PRC", lot.Prc},
        {"OSF_STF_CUR_NO", lot.CurNo}, {"OSF_WAR_NO", lot.DivNo}};
    for (const auto& [field, value] : values)
        q.FieldByName(QLatin1String(field)).SetValue(value);
    Binder().Load();
    ShowNames();
    SetChanged(true);
}

bool TOsfGivForm::Validate()
{
    Binder().Store();
    const bool out = FDefaults.Kind == TDistributionKind::Consumption;
    if (!StoreNumberFields(Q(), {{GivE, out ? "OSF_STF_KRE" : "OSF_STF_GIV"},
                                 {PrcE, "OSF_STF_PRC"},
                                 {TotalE, "OSF_STF_TOTALSUM"},
                                 {NdsE, "OSF_STF_NDS"}}))
        return false;
    TQuery& q = Q();
    if (KreE) {
        if (!StoreNumberFields(q, {{KreE, "OSF_STF_KRE"}}))
            return false;
        if (KreE->text().trimmed().isEmpty()) {
            ShowWarning(GetMes(1177));
            return false;
        }
    }
    const bool filled = !q.FieldByName(QStringLiteral("OSF_DATE")).IsNull() &&
                        q.FieldByName(QStringLiteral("OSF_STF_NO")).AsFloat() != 0 &&
                        q.FieldByName(QStringLiteral("OSF_WAR_NO")).AsFloat() != 0 &&
                        q.FieldByName(QStringLiteral("OSF_PMT_NO")).AsFloat() != 0 &&
                        !GivE->text().trimmed().isEmpty();
    if (out) {
        const bool holder = !PerE->text().trimmed().isEmpty() ||
                            !CabE->text().trimmed().isEmpty() || !PlaE->text().trimmed().isEmpty();
        if (!filled || !holder) {
            ShowWarning(QStringLiteral(
                "Введите все подчеркнутые поля, а также привязку к персоне, кабинету или рабочему "
                "месту. Для отказа от ввода нажмите \"Отмена\""));
            return false;
        }
    } else if (!filled || PerE->text().trimmed().isEmpty()) {
        ShowWarning(GetMes(1177));
        return false;
    }
    return LineDatesWritable(FStoredDate, q.FieldByName(QStringLiteral("OSF_DATE")).AsDate());
}

void RegisterRequisitionInvoice()
{
    RegisterStockDocEditor(QStringLiteral("GIV"), TitleOf(TDistributionKind::Issue),
                           EditorOf<TOsbGivForm>());
}

void RegisterConsumptionAct()
{
    RegisterStockDocEditor(QStringLiteral("OUT"), TitleOf(TDistributionKind::Consumption),
                           EditorOf<TOsbOutForm>());
}

void RegisterWriteOffAct()
{
    RegisterStockDocEditor(QStringLiteral("GIO"), TitleOf(TDistributionKind::WriteOff),
                           EditorOf<TOsbGioForm>());
}
