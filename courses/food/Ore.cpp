#include "courses/food/Ore.h"

#include "core/db/Database.h"
#include "core/db/Query.h"
#include "core/db/QueryModel.h"
#include "core/lib/BaseLib.h"
#include "core/lib/LibPickers.h"
#include "core/lib/Pickers.h"
#include "core/lib/UdiData.h"
#include "core/shell/MainState.h"
#include "core/shell/UserRights.h"
#include "core/ui/Dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace {

QString L(const char* text)
{
    return QString::fromUtf8(text);
}

// The presets of the next new order and the receipt asked with "&ЧЕК".
struct TFoodOpen
{
    double CabNo = 0;
    bool ReceiptAsked = false;
    double LastNew = 0;
};
TFoodOpen& FoodOpen()
{
    static TFoodOpen open;
    return open;
}

QString CabCode(TDatabase* db, double cabNo)
{
    if (cabNo == 0)
        return QString();
    TQuery q(db);
    q.SetSql(QStringLiteral("select CAB_CODE from CABINETS where CAB_NO = :No"));
    q.SetParam(QStringLiteral("No"), cabNo);
    q.Open();
    return q.Eof() ? QString() : q.Fields(0).AsString();
}

// The Wingdings check mark of the original is a plain check mark here.
const QString CheckMark = QStringLiteral("\u2714");

} // namespace

TOrdWindowParams TOreForm::Params()
{
    TOrdWindowParams p;
    p.OrdType = FoodOrder::HallType;
    p.Caption = L("Заказ - счет");
    p.LockedEnabled = {QStringLiteral("CheckBtn")};
    return p;
}

TOreForm::TOreForm(QWidget* parent) : TOrdWindowForm(Params(), parent)
{
    setObjectName(QStringLiteral("OreForm"));
    FMenu = std::make_unique<TQuery>(Dm().Database());
    if (auto* v = qobject_cast<QVBoxLayout*>(layout()))
        v->insertWidget(1, BuildFoodPanel());
    LeftPC->setTabText(LeftPC->indexOf(DiaJobTS), L("Блюда "));
    LeftPC->setTabText(LeftPC->indexOf(StfTS), L("Продукты"));
    LeftPC->removeTab(LeftPC->indexOf(NoteTS));
    LeftPC->removeTab(LeftPC->indexOf(TextTS));
    // An order has no diagnoses: its dishes take the page.
    if (auto* dias = findChild<QGroupBox*>(QStringLiteral("DiaP")))
        dias->hide();
    if (auto* jobs = findChild<QGroupBox*>(QStringLiteral("JobP")))
        jobs->setTitle(L("Блюда"));
    CheckBtn->setText(L("&ЧЕК"));
    CheckBtn->setToolTip(L("Сохранить заказ и напечатать чек"));
    disconnect(CheckBtn, nullptr, this, nullptr);
    connect(CheckBtn, &QPushButton::clicked, this, [this] { ReceiptBtnClick(); });
    // Dishes of a chosen set: the order's coefficient and waiter, one repricing.
    for (QPushButton* b : {JobAddBtn, JobsSetBtn}) {
        disconnect(b, nullptr, this, nullptr);
        connect(b, &QPushButton::clicked, this, [this] { InsSetBtnClick(); });
    }
    // A change of the coefficient is a change of the order.
    connect(KoE, &QLineEdit::textEdited, this, [this] { Modified(); });
    // The menu is priced in the order's tariff: a new tariff reloads it (after the repricing).
    connect(TrfCB, &QComboBox::activated, this, [this] { RefreshMenu(); });
}

TOreForm::~TOreForm() = default;

QWidget* TOreForm::BuildFoodPanel()
{
    auto* box = new QGroupBox(L("Заказ"), this);
    box->setObjectName(QStringLiteral("FoodP"));
    auto* g = new QGridLayout(box);
    auto edit = [box](const char* name) {
        auto* e = new QLineEdit(box);
        e->setObjectName(QLatin1String(name));
        e->setReadOnly(true);
        e->setMaximumWidth(90);
        return e;
    };
    auto label = [box](const char* name) {
        auto* l = new QLabel(box);
        l->setObjectName(QLatin1String(name));
        return l;
    };
    TableE = edit("TableE");
    PlaceE = edit("PlaceE");
    GuestsE = new QSpinBox(box);
    GuestsE->setObjectName(QStringLiteral("GuestsE"));
    GuestsE->setRange(0, 999);
    OpenL = label("OpenL");
    CloseL = label("CloseL");
    PaidL = label("PaidL");
    OrdCloseBtn = new QPushButton(L("Закрыть"), box);
    OrdCloseBtn->setObjectName(QStringLiteral("OrdCloseBtn"));
    OrdCloseBtn->setToolTip(L("Закрыть заказ: время закрытия - сейчас"));
    int c = 0;
    for (const auto& [text, w] :
         std::initializer_list<std::pair<const char*, QWidget*>>{{"СТОЛ:", TableE},
                                                                 {"МЕСТО:", PlaceE},
                                                                 {"ГОСТЕЙ:", GuestsE},
                                                                 {"ОТКРЫТ:", OpenL},
                                                                 {"ЗАКРЫТ:", CloseL},
                                                                 {"ОПЛАЧЕН:", PaidL}}) {
        g->addWidget(new QLabel(L(text), box), 0, c++);
        g->addWidget(w, 0, c++);
    }
    g->addWidget(OrdCloseBtn, 0, c++);

    GroupsL = new QLabel(L("Группы"), box);
    GroupsG = new QListWidget(box);
    GroupsG->setObjectName(QStringLiteral("GroupsG"));
    GroupsG->setMaximumHeight(140);
    ByGroupsCB = new QCheckBox(L("По группам"), box);
    ByGroupsCB->setObjectName(QStringLiteral("ByGroupsCB"));
    ByDiaCB = new QCheckBox(L("ИНДИВИДУАЛЬНОЕ МЕНЮ:"), box);
    ByDiaCB->setObjectName(QStringLiteral("ByDiaCB"));
    DiaE = edit("DiaE");
    DiaE->setMaximumWidth(QWIDGETSIZE_MAX);
    DiaSelBtn = new QPushButton(QStringLiteral("..."), box);
    DiaSelBtn->setObjectName(QStringLiteral("DiaSelBtn"));
    DiaSelBtn->setToolTip(L("Выбор диагнозов"));
    MenuG = new QTableView(box);
    MenuG->setObjectName(QStringLiteral("MenuG"));
    MenuG->setMaximumHeight(160);
    MenuG->setSelectionBehavior(QAbstractItemView::SelectRows);
    MenuG->setEditTriggers(QAbstractItemView::NoEditTriggers);
    MenuG->verticalHeader()->hide();
    MenuG->setToolTip(L("Щелчок по блюду добавляет его в заказ"));
    FMenuModel = new TQueryModel(FMenu.get(), this);
    FMenuModel->SetColumnTitle(QStringLiteral("JOB_NAME"), L("Наименование"));
    FMenuModel->SetColumnTitle(QStringLiteral("JPR_COST"), L("Цена"));
    FMenuModel->SetColumnTitle(QStringLiteral("JOB_DENOTE"), QStringLiteral("#"));
    MenuG->setModel(FMenuModel);

    auto* groupsCol = new QVBoxLayout;
    groupsCol->addWidget(GroupsL);
    groupsCol->addWidget(GroupsG);
    groupsCol->addWidget(ByGroupsCB);
    auto* menuCol = new QVBoxLayout;
    auto* diaRow = new QHBoxLayout;
    diaRow->addWidget(ByDiaCB);
    diaRow->addWidget(DiaE, 1);
    diaRow->addWidget(DiaSelBtn);
    menuCol->addWidget(new QLabel(L("Меню"), box));
    menuCol->addWidget(MenuG);
    menuCol->addLayout(diaRow);
    g->addLayout(groupsCol, 1, 0, 1, 4);
    g->addLayout(menuCol, 1, 4, 1, c - 4);

    connect(GuestsE, &QSpinBox::valueChanged, this, [this](int v) {
        if (Dm().OrdNumber(QStringLiteral("ORD_PERS_COUNT")) == v)
            return;
        Dm().SetOrdValue(QStringLiteral("ORD_PERS_COUNT"), v);
        Modified();
    });
    connect(OrdCloseBtn, &QPushButton::clicked, this, [this] { OrdCloseBtnClick(); });
    connect(ByGroupsCB, &QCheckBox::clicked, this, [this](bool on) { SetByGroups(on); });
    connect(ByDiaCB, &QCheckBox::clicked, this, [this](bool on) { SetByDiagnosis(on); });
    connect(DiaSelBtn, &QPushButton::clicked, this, [this] { DiaSelBtnClick(); });
    connect(GroupsG, &QListWidget::currentRowChanged, this, [this](int row) {
        FMode.GroupNo = row >= 0 ? GroupsG->item(row)->data(Qt::UserRole).toDouble() : 0;
        if (FMode.ByGroups)
            RefreshMenu();
    });
    connect(MenuG, &QTableView::clicked, this,
            [this](const QModelIndex& i) { MenuRowClick(i.row()); });
    return box;
}

void TOreForm::NewCourseTypeAndTitle()
{
    TOrdsDM& dm = Dm();
    TFoodOrderDefaults d;
    d.Start = dm.UdiQuery().FieldByName(QStringLiteral("ORD_STRT")).AsDateTime();
    d.PatNo = 0;
    d.Doc1No = dm.OrdNumber(QStringLiteral("ORD_DOC1_NO"));
    if (d.Doc1No == 0)
        d.Doc1No = MainState().UserPerNo;
    d.Doc2No = MainState().UserPerNo;
    d.CabNo = FoodOpen().CabNo;
    d.PlaNo = dm.FoodPlaNo;
    d.DivNo = dm.OrdNumber(QStringLiteral("ORD_DIV_NO"));
    d.Type = dm.FoodOrdType != 0 ? dm.FoodOrdType : FoodOrder::HallType;
    d.TrfNo = dm.OrdNumber(QStringLiteral("ORD_TRF_NO"));
    d.PmtNo = dm.OrdNumber(QStringLiteral("ORD_PMT_NO"));
    d.CurNo = dm.OrdNumber(QStringLiteral("ORD_CRN_NO"));
    InitNewFoodOrder(dm, d);
    // A new order is a change: OK stores it.
    Modified();
}

void TOreForm::CourseShown()
{
    TOrdsDM& dm = Dm();
    TableE->setText(CabCode(dm.Database(), dm.OrdNumber(QStringLiteral("ORD_CAB_NO"))));
    PlaceE->setText(CabCode(dm.Database(), dm.OrdNumber(QStringLiteral("ORD_PLA_NO"))));
    {
        const QSignalBlocker block(GuestsE);
        GuestsE->setValue(int(dm.OrdNumber(QStringLiteral("ORD_PERS_COUNT"))));
    }
    ShowOrderTimes();
    CheckBtn->setEnabled(!HasUserFunction(CourseRights::ReadOnly));
    const bool closed = !dm.UdiQuery().FieldByName(QStringLiteral("ORD_FINI")).IsNull() || Locked();
    for (QWidget* w : std::initializer_list<QWidget*>{GuestsE, OrdCloseBtn, GroupsG, MenuG,
                                                      ByGroupsCB, ByDiaCB, DiaSelBtn})
        w->setEnabled(!closed && !HasUserFunction(CourseRights::ReadOnly));
    RefreshGroups();
    RefreshMenu();
}

void TOreForm::ShowOrderTimes()
{
    TQuery& u = Dm().UdiQuery();
    auto time = [&u](const char* f) {
        const TField& x = u.FieldByName(QLatin1String(f));
        return x.IsNull() ? QString() : x.AsDateTime().toString(QStringLiteral("HH:mm"));
    };
    OpenL->setText(time("ORD_STRT"));
    CloseL->setText(time("ORD_FINI"));
    PaidL->setText(u.FieldByName(QStringLiteral("ORD_PAID")).IsNull() ? QString() : CheckMark);
}

void TOreForm::OrdCloseBtnClick()
{
    Dm().SetOrdValue(QStringLiteral("ORD_FINI"), ServerNow());
    ShowOrderTimes();
    Modified();
}

void TOreForm::SetByGroups(bool on)
{
    FMode.SetByGroups(on);
    ByGroupsCB->setChecked(FMode.ByGroups);
    ByDiaCB->setChecked(FMode.ByDiagnosis);
    RefreshMenu();
}

void TOreForm::SetByDiagnosis(bool on)
{
    if (on && FMode.DiaNo == 0) {
        DiaSelBtnClick();
        return;
    }
    FMode.SetByDiagnosis(on);
    ByGroupsCB->setChecked(FMode.ByGroups);
    ByDiaCB->setChecked(FMode.ByDiagnosis);
    RefreshMenu();
}

void TOreForm::ApplyDiagnosis(double diaNo, const QString& text)
{
    if (diaNo == 0)
        return;
    FMode.DiaNo = diaNo;
    DiaE->setText(text);
    Modified();
    SetByDiagnosis(true);
}

void TOreForm::DiaSelBtnClick()
{
    const TLibPickResult r = LibPickers().Pick({TLibPicker::Dia, 0});
    if (r.Ok)
        ApplyDiagnosis(r.Number(QStringLiteral("DIA_NO")), r.Text(QStringLiteral("DIA_TEXT")));
    else {
        ByDiaCB->setChecked(FMode.ByDiagnosis);
    }
}

void TOreForm::RefreshGroups()
{
    const QSignalBlocker block(GroupsG);
    GroupsG->clear();
    TQuery q(Dm().Database());
    q.SetSql(
        QStringLiteral("select JLI_NO, JLI_NAME, JLI_CODE from JOBLISTS where JLI_NO > 0 order by "
                       "JLI_CODE"));
    try {
        for (q.Open(); !q.Eof(); q.Next()) {
            auto* item = new QListWidgetItem(q.Fields(1).AsString(), GroupsG);
            item->setData(Qt::UserRole, q.Fields(0).AsFloat());
        }
    } catch (const std::exception&) {
        // No groups in this database: the menu is the whole price list.
    }
    GroupsL->setText(L("Группы - ") + QString::number(GroupsG->count()));
    if (GroupsG->count() > 0) {
        GroupsG->setCurrentRow(0);
        FMode.GroupNo = GroupsG->item(0)->data(Qt::UserRole).toDouble();
    }
}

void TOreForm::RefreshMenu()
{
    const TOrdSql s = FoodMenuSql(FMode, Dm().OrdNumber(QStringLiteral("ORD_TRF_NO")));
    FMenu->Close();
    FMenu->SetSql(s.Text);
    for (auto it = s.Params.begin(); it != s.Params.end(); ++it)
        FMenu->SetParam(it.key(), it.value());
    FMenu->Open();
    for (int i = 0; i < FMenuModel->columnCount(); ++i) {
        const QString f = FMenuModel->headerData(i, Qt::Horizontal).toString();
        MenuG->setColumnHidden(i, f != L("Наименование") && f != L("Цена") && f != u'#');
    }
    MenuG->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
}

void TOreForm::MenuRowClick(int row)
{
    if (!FMenu->Active() || row < 0)
        return;
    FMenu->First();
    for (int i = 0; i < row && !FMenu->Eof(); ++i)
        FMenu->Next();
    if (FMenu->Eof())
        return;
    if (AddMenuDish(Dm(), KoE->text(), FMenu->FieldByName(QStringLiteral("JOB_NO")).AsFloat()) == 0)
        return;
    RefreshJobs();
    ShowTotals();
    Modified();
}

void TOreForm::InsSetBtnClick()
{
    TOrdsDM& dm = Dm();
    if (!dm.CanWriteLines(false))
        return;
    if (dm.OrdNumber(QStringLiteral("ORD_TRF_NO")) == 0) {
        ShowWarning(L("Сначала укажите тариф оплаты."));
        return;
    }
    TServiceSetRequest req;
    req.TariffNo = dm.OrdNumber(QStringLiteral("ORD_TRF_NO"));
    req.TariffName = TrfCB->currentText();
    QList<TServiceSetRow> rows;
    if (!PickServiceSet(req, rows))
        return;
    QList<QPair<QString, QString>> set;
    for (const TServiceSetRow& r : std::as_const(rows))
        set.append({r.Code, QString::number(r.Quantity, 'g', 12)});
    if (AddSetDishes(dm, KoE->text(), set) == 0)
        return;
    RefreshJobs();
    ShowTotals();
    Modified();
}

void TOreForm::ReceiptBtnClick()
{
    if (HasUserFunction(CourseRights::ReadOnly)) {
        ShowWarning(L("Право доступа к счетам только для чтения."));
        return;
    }
    // A stored order without changes prints what is stored; otherwise it is stored first.
    if (Tag == 2 && !Changed()) {
        PrintFoodReceipt(Dm().Database(), Dm().OrdNo());
        return;
    }
    FoodOpen().ReceiptAsked = true;
    OKBtnClick();
    if (result() != 1)
        FoodOpen().ReceiptAsked = false;
}

double LastNewFoodOrderNo()
{
    return FoodOpen().LastNew;
}

bool OpenFoodOrder(double ordNo, double cabNo, double plaNo, int type)
{
    TOrdsDM* dm = EnsureOrdsDM(UdiDM() ? static_cast<QObject*>(UdiDM()) : qApp);
    dm->FoodPlaNo = plaNo;
    dm->FoodOrdType = type;
    FoodOpen().CabNo = cabNo;
    FoodOpen().ReceiptAsked = false;
    const bool stored =
        OpenCourseWindow([] { return std::unique_ptr<TEditorForm>(new TOreForm()); }, type, ordNo);
    const double key = ordNo != 0 ? ordNo : (stored ? LastNewCourseNo() : 0);
    if (ordNo == 0 && stored)
        FoodOpen().LastNew = key;
    // The receipt of what was stored, and only then.
    if (stored && FoodOpen().ReceiptAsked)
        PrintFoodReceipt(dm->Database(), key);
    FoodOpen().ReceiptAsked = false;
    return stored;
}
