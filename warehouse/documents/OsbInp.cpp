#include "warehouse/documents/OsbInp.h"

#include "core/db/Query.h"
#include "core/lib/BaseLib.h"
#include "core/lib/Messages.h"
#include "core/shell/MainState.h"
#include "core/shell/UserRights.h"
#include "core/ui/BaseLibWindows.h"
#include "core/ui/Dialogs.h"
#include "core/ui/FieldBinder.h"
#include "warehouse/StockUi.h"
#include "warehouse/documents/OsbInpPrint.h"
#include "warehouse/ledger/OsfsData.h"
#include "warehouse/ledger/StockRoutines.h"
#include "warehouse/ledger/StockState.h"
#include "warehouse/lots/LotPick.h"

#include <QAction>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace {

const QString UnboundMessage = QStringLiteral(
    "Обнаружены записи, не привязанные к партиям. Привязка приходных записей к партиям "
    "обязательна. Используйте функцию \"Разнести по партиям автоматически\" или укажите партию "
    "для каждой записи вручную.");

QString Money(double v)
{
    return QString::number(v, 'f', 2);
}

QString Number(const QVariant& v)
{
    return v.isNull() ? QString() : QString::number(v.toDouble(), 'g', 12);
}

} // namespace

// --- the header
// -------------------------------------------------------------------------------------

TOsbInpForm::TOsbInpForm() : TOsbBaseForm(QStringLiteral("INP"), QStringLiteral("OSF_STF_DEB"))
{
    setObjectName(QStringLiteral("OsbInpForm"));
    setWindowTitle(QStringLiteral("Приходный ордер"));
    auto* receiver = new QGroupBox(QStringLiteral("Получатель "), this);
    auto* rf = new QFormLayout(receiver);
    ToOrgE = AddPickRow(rf, receiver, QStringLiteral("Организация:"), "ToOrgE", "ToOrgBtn",
                        QStringLiteral("Выбор организации"), &ToOrgBtn);
    PodE = AddPickRow(rf, receiver, QStringLiteral("Подразделение:"), "PodE", "PodBtn",
                      QStringLiteral("Выбор организации"), &PodBtn);
    DivE = AddPickRow(rf, receiver, QStringLiteral("Склад:"), "DivE", "DivBtn",
                      QStringLiteral("Выбор склада"), &DivBtn);
    DivNoL = new QLabel(receiver);
    DivNoL->setObjectName(QStringLiteral("DivNoL"));
    rf->addRow(QString(), DivNoL);
    ToPerE = AddPickRow(rf, receiver, QStringLiteral("Принял:"), "ToPerE", "ToPerBtn",
                        QStringLiteral("Выбор специалиста"), &ToPerBtn);
    HeaderLayout()->addWidget(receiver);
    auto* supplier = new QGroupBox(QStringLiteral("Поставщик "), this);
    auto* sf = new QFormLayout(supplier);
    FrOrgE = AddPickRow(sf, supplier, QStringLiteral("Наименование:"), "FrOrgE", "FrOrgBtn",
                        QStringLiteral("Выбор организации"), &FrOrgBtn);
    SoproE = new QLineEdit(supplier);
    SoproE->setObjectName(QStringLiteral("SoproE"));
    SoproE->setMaxLength(128);
    sf->addRow(QStringLiteral("Док. сопроводит.:"), SoproE);
    PlateE = new QLineEdit(supplier);
    PlateE->setObjectName(QStringLiteral("PlateE"));
    PlateE->setMaxLength(128);
    sf->addRow(QStringLiteral("Док. платежный:"), PlateE);
    FrPerE = AddPickRow(sf, supplier, QStringLiteral("Сдал:"), "FrPerE", "FrPerBtn",
                        QStringLiteral("Выбор специалиста"), &FrPerBtn);
    HeaderLayout()->addWidget(supplier);
    auto* sums = new QHBoxLayout;
    sums->addWidget(new QLabel(QStringLiteral("НДС:"), this));
    NdsE = new QLineEdit(this);
    NdsE->setObjectName(QStringLiteral("NdsE"));
    sums->addWidget(NdsE);
    sums->addWidget(new QLabel(QStringLiteral("%   Итого:"), this));
    TotalE = new QLineEdit(this);
    TotalE->setObjectName(QStringLiteral("TotalE"));
    TotalE->setReadOnly(true);
    sums->addWidget(TotalE);
    sums->addWidget(new QLabel(QStringLiteral("Субсчет:"), this));
    SubAccE = new QLineEdit(this);
    SubAccE->setObjectName(QStringLiteral("SubAccE"));
    SubAccE->setMaxLength(12);
    sums->addWidget(SubAccE);
    DistributeBtn = new QPushButton(QStringLiteral("&Разнести по партиям"), this);
    DistributeBtn->setObjectName(QStringLiteral("DistributeBtn"));
    DistributeBtn->setToolTip(QStringLiteral("Разнести приход по партиям автоматически"));
    sums->addWidget(DistributeBtn);
    HeaderLayout()->addLayout(sums);
    LinePanel->setTitle(QStringLiteral("Приход материалов"));

    LineMenu->addSeparator();
    connect(LineMenu->addAction(QStringLiteral("&Разнести по партиям автоматически")),
            &QAction::triggered, this, [this] { DistributeLines(); });
    connect(LineMenu->addAction(QStringLiteral("&Открепить от партий все записи")),
            &QAction::triggered, this, [this] { DetachLines(); });
    connect(LineMenu->addAction(QStringLiteral("Заполнить склад по номеру партии")),
            &QAction::triggered, this, [this] { StoreFromLots(); });
    connect(LineMenu->addAction(QStringLiteral("Выделить все")), &QAction::triggered, this,
            [this] { SelectAllRows(Lines(), LinesGrid); });
    connect(DistributeBtn, &QPushButton::clicked, this, [this] { DistributeLines(); });
    connect(PrintBtn, &QPushButton::clicked, this, [this] { BuildPrint().ShowPreview(this); });

    TQuery* h = &Header();
    Binder()
        .Bind(SoproE, h, QStringLiteral("OSB_DOC_SOPRO"))
        .Bind(PlateE, h, QStringLiteral("OSB_DOC_PLATE"))
        .Bind(NdsE, h, QStringLiteral("OSB_NDS"))
        .Bind(SubAccE, h, QStringLiteral("OSB_SUBACC"));
    auto orgPick = [this](QLineEdit* edit, const char* field) {
        double key = HeaderNumber(field);
        QString name;
        if (!StockPickers().Org(key, name))
            return;
        SetHeader(field, key);
        edit->setText(name);
    };
    connect(ToOrgBtn, &QPushButton::clicked, this, [=, this] { orgPick(ToOrgE, "OSB_TO_ORG_NO"); });
    connect(PodBtn, &QPushButton::clicked, this, [=, this] { orgPick(PodE, "OSB_TO_POD_NO"); });
    connect(FrOrgBtn, &QPushButton::clicked, this, [=, this] { orgPick(FrOrgE, "OSB_FR_ORG_NO"); });
    auto perPick = [this](QLineEdit* edit, const char* keyField, const char* nameField) {
        double key = HeaderNumber(keyField);
        QString name;
        if (!StockPickers().Person(key, name))
            return;
        SetHeader(keyField, key);
        SetHeader(nameField, name.left(30));
        edit->setText(name.left(30));
    };
    connect(ToPerBtn, &QPushButton::clicked, this,
            [=, this] { perPick(ToPerE, "OSB_TO_PER_NO", "OSB_TO_PER_NAME"); });
    connect(FrPerBtn, &QPushButton::clicked, this,
            [=, this] { perPick(FrPerE, "OSB_FR_PER_NO", "OSB_FR_PER_NAME"); });
    connect(DivBtn, &QPushButton::clicked, this, [this] {
        double key = 0;
        QString name;
        if (StockPickers().Division(key, name))
            ChangeStore(key, name);
    });
}

void TOsbInpForm::ApplyTypeDefaults()
{
    const TStockOptions& o = StockState().Options;
    TQuery& h = Header();
    auto set = [&h](const char* field, const QVariant& v) {
        h.FieldByName(QLatin1String(field)).SetValue(v);
    };
    set("OSB_SUBACC", QStringLiteral("60.1"));
    set("OSB_TO_ORG_NO", o.NakOrgNo);
    set("OSB_TO_POD_NO", o.NakPodNo);
    set("OSB_TO_DIV_NO", o.NakDivNo);
    set("OSB_NDS", o.NakNds);
    const double per = MainState().UserPerNo;
    set("OSB_TO_PER_NO", per);
    set("OSB_TO_PER_NAME", per != 0 ? QVariant(StockNames::PersonName(per).left(30)) : QVariant());
}

void TOsbInpForm::ShowHeaderNames()
{
    ToOrgE->setText(StockNames::OrgName(HeaderNumber("OSB_TO_ORG_NO")));
    PodE->setText(StockNames::OrgName(HeaderNumber("OSB_TO_POD_NO")));
    FrOrgE->setText(StockNames::OrgName(HeaderNumber("OSB_FR_ORG_NO")));
    const double div = HeaderNumber("OSB_TO_DIV_NO");
    DivE->setText(StockNames::DivisionName(div));
    DivNoL->setText(div != 0 ? QString::number(qint64(div)) : QString());
    ToPerE->setText(Header().FieldByName(QStringLiteral("OSB_TO_PER_NAME")).AsString());
    FrPerE->setText(Header().FieldByName(QStringLiteral("OSB_FR_PER_NAME")).AsString());
}

bool TOsbInpForm::RequiredFilled()
{
    Binder().Store();
    return !NumberE->text().trimmed().isEmpty() && DocDate().isValid() &&
           HeaderNumber("OSB_TO_ORG_NO") != 0 && HeaderNumber("OSB_TO_DIV_NO") != 0 &&
           ComboKey(PmtCB) != 0 && !ToPerE->text().trimmed().isEmpty();
}

QString TOsbInpForm::RequiredMessage() const
{
    return QStringLiteral("Введите все обязательные поля. Для отказа от ввода нажмите \"Отмена\"");
}

void TOsbInpForm::FillLinePresets()
{
    TStockState& st = StockState();
    st.Context.DocDate = DocDate();
    st.LineDefaults.CurrentStore = HeaderNumber("OSB_TO_DIV_NO");
    const std::optional<double> nds = TextToFloat(NdsE->text().trimmed());
    if (nds)
        st.LineDefaults.LineNdsPreset = *nds;
}

TEditorFactory TOsbInpForm::LineEditor()
{
    TOsfInpForm::TDefaults d;
    d.OsbNo = Key();
    d.DivNo = HeaderNumber("OSB_TO_DIV_NO");
    d.PmtNo = HeaderNumber("OSB_PMT_NO");
    d.SubAcc = SubAccE->text();
    return [d] { return std::unique_ptr<TEditorForm>(new TOsfInpForm(d)); };
}

QString TOsbInpForm::LinesSql() const
{
    return QStringLiteral(
        "select OSF_NO, OSF_DATE, STUFF_NAME, OSF_PAR_NO, OSF_WAR_NO, OSF_UPA, OSF_FAS, OSF_FAL, "
        "OSF_STF_DEB, UNIT_DENOTE, OSF_STF_PRC, OSF_STF_SUM, OSF_STF_NDS, OSF_STF_SUMNDS, "
        "OSF_STF_TOTALSUM, CUR_DENOTE, STUFF_NO, STUFF_CODE, OSF_STF_NO, OSF_STF_CUR_NO, "
        "OSF_FAS_NO, OSF_PMT_NO, UNIT_NO, UNIT_CODE\n"
        "from ORDSTF\n"
        "left join STUFF on (STUFF_NO = OSF_STF_NO)\n"
        "left join UNITS on (UNIT_NO = STUFF_UNIT_NO)\n"
        "left join CURRENCY on (CURRENCY_NO = OSF_STF_CUR_NO)\n"
        "where (OSF_OSB_NO = :OsbNo)%MOVE%\n"
        "order by %ORDER%");
}

QString TOsbInpForm::LinesCaption() const
{
    return QStringLiteral("Приход материалов - ");
}

QList<QPair<QString, QString>> TOsbInpForm::LineColumns() const
{
    return {{QStringLiteral("OSF_DATE"), QStringLiteral("Дата")},
            {QStringLiteral("STUFF_NAME"), QStringLiteral("Материал")},
            {QStringLiteral("OSF_PAR_NO"), QStringLiteral("Партия")},
            {QStringLiteral("OSF_WAR_NO"), QStringLiteral("Скл")},
            {QStringLiteral("OSF_UPA"), QStringLiteral("Уп")},
            {QStringLiteral("OSF_FAS"), QStringLiteral("Фас")},
            {QStringLiteral("OSF_FAL"), QStringLiteral("Об")},
            {QStringLiteral("OSF_STF_DEB"), QStringLiteral("Приход")},
            {QStringLiteral("UNIT_DENOTE"), QStringLiteral("Ед")},
            {QStringLiteral("OSF_STF_PRC"), QStringLiteral("Цена ед.")},
            {QStringLiteral("OSF_STF_SUM"), QStringLiteral("Без НДС")},
            {QStringLiteral("OSF_STF_NDS"), QStringLiteral("НДС%")},
            {QStringLiteral("OSF_STF_SUMNDS"), QStringLiteral("НДС")},
            {QStringLiteral("OSF_STF_TOTALSUM"), QStringLiteral("Всего с НДС")},
            {QStringLiteral("CUR_DENOTE"), QStringLiteral("Вал")},
            {QStringLiteral("STUFF_NO"), QStringLiteral("ID")},
            {QStringLiteral("STUFF_CODE"), QStringLiteral("Код")}};
}

QString TOsbInpForm::MoveCaption() const
{
    return QStringLiteral("Накладная перемещения - часть \"ПРИХОД\"");
}

double TOsbInpForm::MoveStore()
{
    return HeaderNumber("OSB_TO_DIV_NO");
}

void TOsbInpForm::SetMoveMode()
{
    DivBtn->setEnabled(false);
}

void TOsbInpForm::LockHeaderControls()
{
    for (QWidget* w :
         std::initializer_list<QWidget*>{ToOrgBtn, PodBtn, DivBtn, ToPerBtn, FrOrgBtn, SoproE,
                                         PlateE, FrPerBtn, NdsE, SubAccE, DistributeBtn})
        w->setEnabled(false);
}

void TOsbInpForm::WriteTotals(const TStockDocTotals& totals)
{
    TOsbBaseForm::WriteTotals(totals);
    TotalE->setText(Money(totals.Total));
}

bool TOsbInpForm::DeleteQuestion()
{
    return Dialogs().Question(GetMes(1152), QMessageBox::Ok | QMessageBox::Cancel,
                              QMessageBox::Cancel) == QMessageBox::Ok;
}

bool TOsbInpForm::BeforeOk()
{
    // The last line in grid order that has no lot.
    TQuery& lines = Lines();
    double unbound = 0;
    for (lines.First(); !lines.Eof(); lines.Next())
        if (lines.FieldByName(QStringLiteral("OSF_PAR_NO")).AsFloat() == 0)
            unbound = lines.FieldByName(QStringLiteral("OSF_NO")).AsFloat();
    if (unbound == 0)
        return true;
    ShowWarning(UnboundMessage);
    lines.Locate(QStringLiteral("OSF_NO"), unbound);
    return false;
}

bool TOsbInpForm::DistributeLines()
{
    if (Locked())
        return false;
    SelectAllRows(Lines(), LinesGrid);
    if (!HasSelectedRows(LinesGrid))
        return false;
    if (!AskYesNo(QStringLiteral("Разнести приход материалов ПО ПАРТИЯМ склада <%1> ?")
                      .arg(DivE->text())))
        return false;
    struct TLine
    {
        double OsfNo, Prc, CurNo, StfNo;
        QDate Date;
    };
    QList<TLine> open;
    TQuery& lines = Lines();
    for (lines.First(); !lines.Eof(); lines.Next())
        if (lines.FieldByName(QStringLiteral("OSF_PAR_NO")).AsFloat() == 0)
            open << TLine{lines.FieldByName(QStringLiteral("OSF_NO")).AsFloat(),
                          lines.FieldByName(QStringLiteral("OSF_STF_PRC")).AsFloat(),
                          lines.FieldByName(QStringLiteral("OSF_STF_CUR_NO")).AsFloat(),
                          lines.FieldByName(QStringLiteral("OSF_STF_NO")).AsFloat(),
                          lines.FieldByName(QStringLiteral("OSF_DATE")).AsDate()};
    TDatabase* db = OsfsDM()->Database();
    for (const TLine& l : open)
        FindOrCreateReceiptLot(db, l.Date, HeaderNumber("OSB_PMT_NO"), l.CurNo, l.Prc, l.StfNo,
                               HeaderNumber("OSB_TO_DIV_NO"), l.OsfNo);
    SetChanged(true);
    RefreshLines();
    return true;
}

bool TOsbInpForm::DetachLines()
{
    if (Locked())
        return false;
    const bool ran = ForEachSelectedRow(
        Lines(), LinesGrid, QStringLiteral("OSF_NO"),
        QStringLiteral("Открепить приход материалов от партий?"), [](const TField& key) {
            ExecSqlText(QStringLiteral("update ORDSTF set OSF_PAR_NO = 0 where OSF_NO = :OsfNo"),
                        {{QStringLiteral("OsfNo"), key.AsFloat()}});
        });
    if (ran) {
        SetChanged(true);
        RefreshLines();
    }
    return ran;
}

void TOsbInpForm::ChangeStore(double divNo, const QString& name)
{
    const bool hasLines = Lines().Active() && !Lines().IsEmpty();
    if (hasLines &&
        !AskYesNo(QStringLiteral("При изменении склада ВСЕ уже внесенные в накладную материалы "
                                 "БУДУТ ПРИКРЕПЛЕНЫ К ДРУГОМУ СКЛАДУ и ЗАНОВО РАЗНЕСЕНЫ ПО "
                                 "ПАРТИЯМ. Продолжить операцию?")))
        return;
    SetHeader("OSB_TO_DIV_NO", divNo);
    DivE->setText(name);
    DivNoL->setText(QString::number(qint64(divNo)));
    if (!hasLines)
        return;
    ExecSqlText(QStringLiteral("update ORDSTF set OSF_WAR_NO = :DivNo where OSF_OSB_NO = :OsbNo"),
                {{QStringLiteral("DivNo"), divNo}, {QStringLiteral("OsbNo"), Key()}});
    RefreshLines();
    SelectAllRows(Lines(), LinesGrid);
    DetachLines();
    DistributeLines();
}

// --- the line window
// ---------------------------------------------------------------------------------

TOsfInpForm::TOsfInpForm(const TDefaults& defaults) : FDefaults(defaults)
{
    setObjectName(QStringLiteral("OsfInpForm"));
    setWindowTitle(QStringLiteral("Приход на склад"));
    auto* layout = new QVBoxLayout(this);
    auto* top = new QFormLayout;
    layout->addLayout(top);
    AddLineDateRow(top, this, DateE, DateBtn);
    DivE = new QLineEdit(this);
    DivE->setObjectName(QStringLiteral("DivE"));
    DivE->setReadOnly(true);
    top->addRow(QStringLiteral("Склад:"), DivE);
    auto* got = new QGroupBox(QStringLiteral("Получено: "), this);
    auto* gf = new QFormLayout(got);
    StfE = AddPickRow(gf, got, QStringLiteral("Материал:"), "StfE", "StfBtn",
                      QStringLiteral("Справочник материалов"), &StfBtn);
    ParE = AddPickRow(gf, got, QStringLiteral("В партию:"), "ParE", "ParBtn",
                      QStringLiteral("Выбор партии материала"), &ParBtn);
    layout->addWidget(got);
    auto edit = [this](const char* name) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        return e;
    };
    layout->addWidget(AddPackingBox(this, {UpaE, FasE, FalE, FasNoCB, DebE, UnitL, CalcBtn}, "DebE",
                                    QStringLiteral("Рассчитать количество всего")));
    layout->addWidget(AddPriceBox(this, {PrcE, CurCB, SumE, SumNdsE, TotalE, DownBtn, UpBtn},
                                  QStringLiteral("Цена за ед.:")));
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
    FillUnitCombo(db, FasNoCB);
    FillPaymentCombo(db, PmtCB, true);
    TQuery* q = &Q();
    Binder()
        .BindDate(DateE, q, QStringLiteral("OSF_DATE"))
        .Bind(UpaE, q, QStringLiteral("OSF_UPA"))
        .Bind(FasE, q, QStringLiteral("OSF_FAS"))
        .Bind(FalE, q, QStringLiteral("OSF_FAL"))
        .Bind(FasNoCB, q, QStringLiteral("OSF_FAS_NO"))
        .Bind(DebE, q, QStringLiteral("OSF_STF_DEB"))
        .Bind(PrcE, q, QStringLiteral("OSF_STF_PRC"))
        .Bind(CurCB, q, QStringLiteral("OSF_STF_CUR_NO"))
        .Bind(TotalE, q, QStringLiteral("OSF_STF_TOTALSUM"))
        .Bind(PmtCB, q, QStringLiteral("OSF_PMT_NO"))
        .Bind(SubAccE, q, QStringLiteral("OSF_SUBACC"))
        .Bind(NdsE, q, QStringLiteral("OSF_STF_NDS"));
    connect(StfBtn, &QPushButton::clicked, this, &TOsfInpForm::StfBtnClick);
    connect(ParBtn, &QPushButton::clicked, this, &TOsfInpForm::ParBtnClick);
    connect(CalcBtn, &QPushButton::clicked, this, [this] { CalcQuantity(); });
    connect(DownBtn, &QPushButton::clicked, this, &TOsfInpForm::RecalcDown);
    connect(UpBtn, &QPushButton::clicked, this, &TOsfInpForm::RecalcUp);
    connect(DebE, &QLineEdit::textEdited, this, &TOsfInpForm::QuantityEdited);
    connect(OKBtn, &QPushButton::clicked, this, &TOsfInpForm::OKBtnClick);
    // The line's Cancel discards without a question.
    connect(CancelBtn, &QPushButton::clicked, this, [this] {
        SetChanged(false);
        CancelBtnClick();
    });
}

TQuery& TOsfInpForm::Q()
{
    return OsfsDM()->UdiQuery();
}

void TOsfInpForm::ShowNames()
{
    TQuery& q = Q();
    DivE->setText(StockNames::DivisionName(q.FieldByName(QStringLiteral("OSF_WAR_NO")).AsFloat()));
    QString unit;
    StfE->setText(
        StockNames::StuffName(q.FieldByName(QStringLiteral("OSF_STF_NO")).AsFloat(), &unit));
    UnitL->setText(unit);
    const double par = q.FieldByName(QStringLiteral("OSF_PAR_NO")).AsFloat();
    ParE->setText(par != 0 ? QString::number(qint64(par)) : QString());
    SumE->setText(Number(q.FieldByName(QStringLiteral("OSF_STF_SUM")).Value()));
    SumNdsE->setText(Number(q.FieldByName(QStringLiteral("OSF_STF_SUMNDS")).Value()));
}

void TOsfInpForm::showEvent(QShowEvent* event)
{
    if (FFirstShow) {
        FFirstShow = false;
        TQuery& q = Q();
        if (Tag == 1) {
            const TStockState& st = StockState();
            auto set = [&q](const char* field, const QVariant& v) {
                q.FieldByName(QLatin1String(field)).SetValue(v);
            };
            set("OSF_DATE", NewLineDate(st.Context.DocDate));
            set("OSF_OSB_NO", FDefaults.OsbNo);
            set("OSF_WAR_NO", FDefaults.DivNo);
            set("OSF_PMT_NO", FDefaults.PmtNo);
            set("OSF_STF_CUR_NO", st.Options.CalcCurNo);
            set("OSF_STF_NO", st.Context.PresetStfNo);
            set("OSF_STF_DEB", 1);
            set("OSF_STF_NDS", st.LineDefaults.LineNdsPreset);
            set("OSF_SUBACC", FDefaults.SubAcc.isEmpty() ? QVariant() : QVariant(FDefaults.SubAcc));
        } else {
            FStoredDate = q.FieldByName(QStringLiteral("OSF_DATE")).AsDate();
        }
        ShowNames();
        TEditorForm::showEvent(event);
        if (Tag == 1) {
            StfE->installEventFilter(this);
            StfE->setFocus();
        }
        // A line of an earlier day is only viewed by a holder of right 100084.
        if (Tag != 1 && FStoredDate.isValid() && FStoredDate < ServerNow().date() &&
            HasUserFunction(StockRights::NoBackdatedLines))
            for (QWidget* w : findChildren<QWidget*>())
                if (w != CancelBtn && !w->isWindow())
                    w->setEnabled(false);
        return;
    }
    TEditorForm::showEvent(event);
}

void TOsfInpForm::ShowSums(const TLineSums& s)
{
    TQuery& q = Q();
    q.FieldByName(QStringLiteral("OSF_STF_PRC")).SetValue(s.Prc);
    q.FieldByName(QStringLiteral("OSF_STF_NDS")).SetValue(s.Nds);
    q.FieldByName(QStringLiteral("OSF_STF_SUM")).SetValue(s.Sum);
    q.FieldByName(QStringLiteral("OSF_STF_SUMNDS")).SetValue(s.SumNds);
    q.FieldByName(QStringLiteral("OSF_STF_TOTALSUM")).SetValue(s.TotalSum);
    PrcE->setText(QString::number(s.Prc, 'g', 12));
    NdsE->setText(QString::number(s.Nds, 'g', 12));
    SumE->setText(Money(s.Sum));
    SumNdsE->setText(Money(s.SumNds));
    TotalE->setText(Money(s.TotalSum));
    SetChanged(true);
}

void TOsfInpForm::RecalcDown()
{
    try {
        ShowSums(ComputeLineSumsTopDown(PrcE->text(), NdsE->text(), EditNumber(DebE),
                                        RoundToCentsSetting));
    } catch (const EConvertError& e) {
        ShowWarning(e.Message);
    }
}

void TOsfInpForm::RecalcUp()
{
    try {
        ShowSums(ComputeLineSumsBottomUp(TotalE->text(), NdsE->text(), EditNumber(DebE),
                                         EditNumber(PrcE), RoundToCentsSetting));
    } catch (const EConvertError& e) {
        ShowWarning(e.Message);
    }
}

void TOsfInpForm::QuantityEdited()
{
    if (!isVisible())
        return;
    try {
        const auto sums =
            RecalcOnQuantity(StockState().Options.NakNdsType, PrcE->text(), TotalE->text(),
                             NdsE->text(), EditNumber(DebE), EditNumber(PrcE), RoundToCentsSetting);
        if (sums)
            ShowSums(*sums);
    } catch (const EConvertError&) {
        // A number still being typed: the sums follow once it is one.
    }
}

bool TOsfInpForm::CalcQuantity()
{
    try {
        const std::optional<double> q =
            QuantityFromPacking(UpaE->text(), FasE->text(), FalE->text());
        if (!q)
            return true;
        Q().FieldByName(QStringLiteral("OSF_STF_DEB")).SetValue(*q);
        DebE->setText(QString::number(*q, 'g', 12));
        SetChanged(true);
        QuantityEdited();
        return true;
    } catch (const EConvertError&) {
        ShowWarning(GetMes(1180));
        return false;
    }
}

void TOsfInpForm::StfBtnClick()
{
    PickMaterial(QString());
}

bool TOsfInpForm::eventFilter(QObject* watched, QEvent* event)
{
    // On a new line the first key typed on the material opens the material picker with it.
    if (watched == StfE && event->type() == QEvent::KeyPress && Tag == 1) {
        const QString text = static_cast<QKeyEvent*>(event)->text();
        if (!text.isEmpty() && text.at(0).isPrint()) {
            PickMaterial(text);
            return true;
        }
    }
    return TEditorForm::eventFilter(watched, event);
}

void TOsfInpForm::PickMaterial(const QString& startText)
{
    Binder().Store();
    TMaterialPick pick;
    if (!StockPickers().Material(this, startText, pick))
        return;
    TQuery& q = Q();
    q.FieldByName(QStringLiteral("OSF_STF_NO")).SetValue(pick.StfNo);
    StfE->setText(pick.Name);
    UnitL->setText(pick.Unit);
    try {
        ShowSums(ApplyCataloguePrice(StockState().Options.NakNdsType, pick.Price, EditNumber(DebE),
                                     NdsE->text(), EditNumber(PrcE), RoundToCentsSetting));
    } catch (const EConvertError& e) {
        ShowWarning(e.Message);
    }
    // A material change unbinds the lot.
    q.FieldByName(QStringLiteral("OSF_PAR_NO")).SetValue(0);
    ParE->clear();
    SetComboKey(CurCB, pick.CurNo != 0 ? pick.CurNo : StockState().Options.CalcCurNo);
    q.FieldByName(QStringLiteral("OSF_STF_CUR_NO")).SetValue(ComboKey(CurCB));
    SetChanged(true);
    DebE->setFocus();
}

void TOsfInpForm::ParBtnClick()
{
    Binder().Store();
    TQuery& q = Q();
    TStockLineDefaults& d = StockState().LineDefaults;
    d.Prc = EditNumber(PrcE);
    d.CurNo = ComboKey(CurCB);
    d.Fas = EditNumber(FasE);
    d.Fal = EditNumber(FalE);
    d.FasNo = ComboKey(FasNoCB);
    d.PmtNo = q.FieldByName(QStringLiteral("OSF_PMT_NO")).AsFloat();
    TLotPick lot;
    const bool chosen = PickStoreLot({q.FieldByName(QStringLiteral("OSF_STF_NO")).AsFloat(),
                                      q.FieldByName(QStringLiteral("OSF_WAR_NO")).AsFloat(), 0},
                                     lot);
    d.ClearLotDefaults();
    if (!chosen)
        return;
    auto set = [&q](const char* field, const QVariant& v) {
        q.FieldByName(QLatin1String(field)).SetValue(v);
    };
    set("OSF_PAR_NO", lot.ParNo);
    set("OSF_STF_NO", lot.StfNo);
    set("OSF_FAS", lot.Fas);
    set("OSF_FAL", lot.Fal);
    set("OSF_FAS_NO", lot.FasNo);
    set("OSF_STF_PRC", lot.Prc);
    set("OSF_STF_CUR_NO", lot.CurNo);
    set("OSF_WAR_NO", lot.DivNo);
    Binder().Load();
    ShowNames();
    SetChanged(true);
}

bool TOsfInpForm::Validate()
{
    if (!CalcQuantity())
        return false;
    Binder().Store();
    if (!StoreNumberFields(Q(), {{UpaE, "OSF_UPA"},
                                 {FasE, "OSF_FAS"},
                                 {FalE, "OSF_FAL"},
                                 {DebE, "OSF_STF_DEB"},
                                 {PrcE, "OSF_STF_PRC"},
                                 {TotalE, "OSF_STF_TOTALSUM"},
                                 {NdsE, "OSF_STF_NDS"}}))
        return false;
    TQuery& q = Q();
    if (q.FieldByName(QStringLiteral("OSF_DATE")).IsNull() ||
        q.FieldByName(QStringLiteral("OSF_STF_NO")).AsFloat() == 0 ||
        q.FieldByName(QStringLiteral("OSF_WAR_NO")).AsFloat() == 0 ||
        q.FieldByName(QStringLiteral("OSF_PMT_NO")).AsFloat() == 0 ||
        DebE->text().trimmed().isEmpty() || ComboKey(CurCB) == 0) {
        ShowWarning(QStringLiteral(
            "Введите все подчеркнутые поля. Для отказа от ввода нажмите \"Отмена\""));
        return false;
    }
    return LineDatesWritable(FStoredDate, q.FieldByName(QStringLiteral("OSF_DATE")).AsDate());
}

void TOsfInpForm::AfterOk()
{
    // The lot's date of last receipt.
    TQuery& q = Q();
    const double lot = q.FieldByName(QStringLiteral("OSF_PAR_NO")).AsFloat();
    if (lot != 0)
        ExecSqlText(QStringLiteral("update PARTY set PAR_DATE_L = :DateL where PAR_NO = :ParNo"),
                    {{QStringLiteral("DateL"), q.FieldByName(QStringLiteral("OSF_DATE")).AsDate()},
                     {QStringLiteral("ParNo"), lot}});
}

TReportDocument TOsbInpForm::BuildPrint()
{
    Binder().Store();
    TReceiptPrintHeader p;
    p.OsbNo = Key();
    p.Number = NumberE->text();
    p.Date = DocDate();
    p.OrgName = ToOrgE->text();
    p.PodName = PodE->text();
    p.StoreName = DivE->text();
    p.SupplierName = FrOrgE->text();
    p.SubAcc = SubAccE->text();
    p.DocSopro = SoproE->text();
    p.DocPlate = PlateE->text();
    p.ToPerName = ToPerE->text();
    p.FrPerName = FrPerE->text();
    p.Okpo = StockState().Options.Okpo;
    p.Sum = HeaderNumber("OSB_SUM");
    p.SumNds = HeaderNumber("OSB_SUM_NDS");
    p.SumTot = HeaderNumber("OSB_SUM_TOT");
    p.GridKeys = GridKeys();
    return BuildReceiptPrint(OsfsDM()->Database(), p);
}

void RegisterReceiptOrder()
{
    RegisterStockDocEditor(QStringLiteral("INP"), QStringLiteral("Приходный ордер"),
                           EditorOf<TOsbInpForm>());
}
