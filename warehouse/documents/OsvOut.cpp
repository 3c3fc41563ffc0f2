#include "warehouse/documents/OsvOut.h"

#include "core/db/Query.h"
#include "core/lib/BaseLib.h"
#include "core/lib/Messages.h"
#include "core/shell/UserRights.h"
#include "core/ui/Dialogs.h"
#include "core/ui/FieldBinder.h"
#include "warehouse/StockUi.h"
#include "warehouse/ledger/OsfsData.h"
#include "warehouse/ledger/StockLine.h"
#include "warehouse/ledger/StockState.h"
#include "warehouse/lots/LotPick.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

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
    return key != 0 ? QVariant(key) : QVariant();
}

} // namespace

TOsvOutForm::TOsvOutForm()
{
    setObjectName(QStringLiteral("OsvOutForm"));
    setWindowTitle(QStringLiteral("Расход материала или оборудования"));
    auto* layout = new QVBoxLayout(this);
    auto edit = [this](const char* name, bool readOnly = false) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        e->setReadOnly(readOnly);
        return e;
    };
    auto* top = new QFormLayout;
    layout->addLayout(top);
    DateE = edit("DateE", true);
    DateBtn = new QPushButton(QStringLiteral("..."), this);
    DateBtn->setObjectName(QStringLiteral("DateBtn"));
    DateBtn->setToolTip(QStringLiteral("Календарь"));
    // The line keeps the course's date: the calendar is not offered.
    DateBtn->hide();
    top->addRow(QStringLiteral("Дата:"), DateE);
    DivE = edit("DivE", true);
    top->addRow(QStringLiteral("Склад:"), DivE);
    layout->addWidget(AddPackingBox(this, {UpaE, FasE, FalE, FasNoCB, KreE, UnitL, CalcBtn}, "KreE",
                                    QStringLiteral("Рассчитать количество всего")));
    auto* what = new QGroupBox(QStringLiteral("Израсходовано / списано: "), this);
    auto* wf = new QFormLayout(what);
    StfE = AddPickRow(wf, what, QStringLiteral("Материал:"), "StfE", "StfBtn",
                      QStringLiteral("Справочник материалов"), &StfBtn);
    ParE = AddPickRow(wf, what, QStringLiteral("Из партии:"), "ParE", "ParBtn",
                      QStringLiteral("Выбор партии материала"), &ParBtn);
    layout->addWidget(what);
    layout->addWidget(AddPriceBox(this, {PrcE, CurCB, SumE, SumNdsE, TotalE, DownBtn, UpBtn},
                                  QStringLiteral("Цена без НДС:")));
    auto* where = new QGroupBox(QStringLiteral("Куда израсходовано / списано"), this);
    auto* tf = new QFormLayout(where);
    PerE = AddPickRow(tf, where, QStringLiteral("Сотрудник:"), "PerE", "PerBtn",
                      QStringLiteral("Справочник врачей"), &PerBtn);
    CabE = AddPickRow(tf, where, QStringLiteral("Кабинет:"), "CabE", "CabBtn",
                      QStringLiteral("Справочник кабинетов"), &CabBtn);
    PlaE = edit("PlaE");
    PlaE->setMaxLength(10);
    PlaE->setToolTip(QStringLiteral("На рабочее место"));
    tf->addRow(QStringLiteral("Место:"), PlaE);
    layout->addWidget(where);
    auto* bottom = new QFormLayout;
    layout->addLayout(bottom);
    SubAccE = edit("SubAccE");
    SubAccE->setMaxLength(12);
    bottom->addRow(QStringLiteral("Субсчет:"), SubAccE);
    NdsE = edit("NdsE");
    bottom->addRow(QStringLiteral("НДС:"), NdsE);
    PmtCB = AddLinePaymentRow(bottom, this);
    const TOkCancelButtons buttons = AddLineOkCancelRow(this, layout);
    OKBtn = buttons.Ok;
    CancelBtn = buttons.Cancel;

    TDatabase* db = OsfsDM()->Database();
    FillCurrencyCombo(db, CurCB);
    FillUnitCombo(db, FasNoCB);
    // Payment method 121 only for a holder of right 100000.
    FillPaymentCombo(db, PmtCB, HasUserFunction(100000));
    TQuery* q = &Q();
    Binder()
        .BindDate(DateE, q, QStringLiteral("OSF_DATE"))
        .Bind(UpaE, q, QStringLiteral("OSF_UPA"))
        .Bind(FasE, q, QStringLiteral("OSF_FAS"))
        .Bind(FalE, q, QStringLiteral("OSF_FAL"))
        .Bind(FasNoCB, q, QStringLiteral("OSF_FAS_NO"))
        .Bind(KreE, q, QStringLiteral("OSF_STF_KRE"))
        .Bind(PrcE, q, QStringLiteral("OSF_STF_PRC"))
        .Bind(CurCB, q, QStringLiteral("OSF_STF_CUR_NO"))
        .Bind(TotalE, q, QStringLiteral("OSF_STF_TOTALSUM"))
        .Bind(PmtCB, q, QStringLiteral("OSF_PMT_NO"))
        .Bind(PlaE, q, QStringLiteral("OSF_PLA_NUM"))
        .Bind(SubAccE, q, QStringLiteral("OSF_SUBACC"))
        .Bind(NdsE, q, QStringLiteral("OSF_STF_NDS"));
    connect(StfBtn, &QPushButton::clicked, this, &TOsvOutForm::StfBtnClick);
    connect(ParBtn, &QPushButton::clicked, this, &TOsvOutForm::ParBtnClick);
    connect(PerBtn, &QPushButton::clicked, this, &TOsvOutForm::PerBtnClick);
    connect(CabBtn, &QPushButton::clicked, this, &TOsvOutForm::CabBtnClick);
    connect(CalcBtn, &QPushButton::clicked, this, [this] { CalcQuantity(); });
    connect(DownBtn, &QPushButton::clicked, this, &TOsvOutForm::RecalcDown);
    connect(UpBtn, &QPushButton::clicked, this, &TOsvOutForm::RecalcUp);
    connect(KreE, &QLineEdit::textEdited, this, &TOsvOutForm::QuantityEdited);
    connect(OKBtn, &QPushButton::clicked, this, &TOsvOutForm::OKBtnClick);
    // Cancel discards the edit without a question.
    connect(CancelBtn, &QPushButton::clicked, this, [this] {
        SetChanged(false);
        CancelBtnClick();
    });
}

TQuery& TOsvOutForm::Q()
{
    return OsfsDM()->UdiQuery();
}

void TOsvOutForm::ShowNames()
{
    TQuery& q = Q();
    DivE->setText(StockNames::DivisionName(q.FieldByName(QStringLiteral("OSF_WAR_NO")).AsFloat()));
    QString unit;
    StfE->setText(
        StockNames::StuffName(q.FieldByName(QStringLiteral("OSF_STF_NO")).AsFloat(), &unit));
    UnitL->setText(unit);
    const double par = q.FieldByName(QStringLiteral("OSF_PAR_NO")).AsFloat();
    ParE->setText(par != 0 ? QString::number(qint64(par)) : QString());
    // The material is picked only while the line has no lot.
    StfBtn->setEnabled(par == 0);
    PerE->setText(StockNames::PersonName(q.FieldByName(QStringLiteral("OSF_DOC_NO")).AsFloat()));
    CabE->setText(StockNames::CabinetCode(q.FieldByName(QStringLiteral("OSF_CAB_NO")).AsFloat()));
    SumE->setText(Money(q.FieldByName(QStringLiteral("OSF_STF_SUM")).AsFloat()));
    SumNdsE->setText(Money(q.FieldByName(QStringLiteral("OSF_STF_SUMNDS")).AsFloat()));
}

void TOsvOutForm::showEvent(QShowEvent* event)
{
    if (FFirstShow) {
        FFirstShow = false;
        if (Tag == 1) {
            const TStockLineDefaults& d = StockState().LineDefaults;
            const QDate date = HasUserFunction(OsvOutTodayRight) ? ServerNow().date() : d.Date;
            const std::pair<const char*, QVariant> values[] = {
                {"OSF_DATE", date.isValid() ? QVariant(QDateTime(date, QTime(0, 0))) : QVariant()},
                {"OSF_ORD_NO", KeyOrNull(d.OrdNo)},
                {"OSF_WAR_NO", KeyOrNull(d.CurrentStore)},
                {"OSF_DOC_NO", KeyOrNull(d.DocNo)},
                {"OSF_CAB_NO", KeyOrNull(d.CabNo)},
                {"OSF_PLA_NUM", d.PlaNum.isEmpty() ? QVariant() : QVariant(d.PlaNum)},
                {"OSF_PMT_NO", KeyOrNull(d.PmtNo)},
                {"OSF_STF_CUR_NO", KeyOrNull(d.CurNo)},
                {"OSF_STF_NDS", d.LineNdsPreset}};
            TQuery& q = Q();
            for (const auto& [field, value] : values)
                q.FieldByName(QLatin1String(field)).SetValue(value);
        }
        TEditorForm::showEvent(event);
        ShowNames();
        SetChanged(false);
        return;
    }
    TEditorForm::showEvent(event);
}

bool TOsvOutForm::CalcQuantity()
{
    try {
        const std::optional<double> q =
            QuantityFromPacking(UpaE->text(), FasE->text(), FalE->text());
        if (!q)
            return true;
        Q().FieldByName(QStringLiteral("OSF_STF_KRE")).SetValue(*q);
        KreE->setText(Number(*q));
        SetChanged(true);
        QuantityEdited();
        return true;
    } catch (const EConvertError&) {
        ShowWarning(GetMes(1184));
        return false;
    }
}

void TOsvOutForm::QuantityEdited()
{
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

void TOsvOutForm::RecalcDown()
{
    try {
        const TLineSums s = ComputeLineSumsTopDown(PrcE->text(), NdsE->text(), EditNumber(KreE),
                                                   RoundToCentsSetting);
        TQuery& q = Q();
        q.FieldByName(QStringLiteral("OSF_STF_PRC")).SetValue(s.Prc);
        q.FieldByName(QStringLiteral("OSF_STF_SUM")).SetValue(s.Sum);
        q.FieldByName(QStringLiteral("OSF_STF_SUMNDS")).SetValue(s.SumNds);
        q.FieldByName(QStringLiteral("OSF_STF_TOTALSUM")).SetValue(s.TotalSum);
        TotalE->setText(Money(s.TotalSum));
        SumE->setText(Money(s.Sum));
        SumNdsE->setText(Money(s.SumNds));
        SetChanged(true);
    } catch (const EConvertError& e) {
        ShowWarning(e.Message);
    }
}

void TOsvOutForm::RecalcUp()
{
    try {
        TQuery& q = Q();
        const TLineSums s = ComputeLineSumsBottomUp(
            TotalE->text(), NdsE->text(), EditNumber(KreE),
            q.FieldByName(QStringLiteral("OSF_STF_PRC")).AsFloat(), RoundToCentsSetting);
        q.FieldByName(QStringLiteral("OSF_STF_PRC")).SetValue(s.Prc);
        q.FieldByName(QStringLiteral("OSF_STF_SUM")).SetValue(s.Sum);
        q.FieldByName(QStringLiteral("OSF_STF_SUMNDS")).SetValue(s.SumNds);
        q.FieldByName(QStringLiteral("OSF_STF_TOTALSUM")).SetValue(s.TotalSum);
        PrcE->setText(Number(s.Prc));
        SumE->setText(Money(s.Sum));
        SumNdsE->setText(Money(s.SumNds));
        SetChanged(true);
    } catch (const EConvertError& e) {
        ShowWarning(e.Message);
    }
}

void TOsvOutForm::StfBtnClick()
{
    if (!KreE->text().trimmed().isEmpty() && !StoreNumberFields(Q(), {{KreE, "OSF_STF_KRE"}}))
        return;
    Binder().Store();
    TMaterialPick pick;
    if (!StockPickers().Material(this, QString(), pick))
        return;
    TQuery& q = Q();
    q.FieldByName(QStringLiteral("OSF_STF_NO")).SetValue(pick.StfNo);
    q.FieldByName(QStringLiteral("OSF_PAR_NO")).SetValue(0);
    q.FieldByName(QStringLiteral("OSF_STF_CUR_NO"))
        .SetValue(pick.CurNo != 0 ? pick.CurNo : StockState().Options.CalcCurNo);
    try {
        const TLineSums s = ApplyCataloguePrice(
            StockState().Options.NakNdsType, pick.Price, EditNumber(KreE), NdsE->text(),
            q.FieldByName(QStringLiteral("OSF_STF_PRC")).AsFloat(), RoundToCentsSetting);
        q.FieldByName(QStringLiteral("OSF_STF_PRC")).SetValue(s.Prc);
        q.FieldByName(QStringLiteral("OSF_STF_SUM")).SetValue(s.Sum);
        q.FieldByName(QStringLiteral("OSF_STF_SUMNDS")).SetValue(s.SumNds);
        q.FieldByName(QStringLiteral("OSF_STF_TOTALSUM")).SetValue(s.TotalSum);
    } catch (const EConvertError& e) {
        ShowWarning(e.Message);
    }
    Binder().Load();
    ShowNames();
    SetChanged(true);
    KreE->setFocus();
}

void TOsvOutForm::ParBtnClick()
{
    Binder().Store();
    TQuery& q = Q();
    TLotPick lot;
    if (!PickStoreLot({q.FieldByName(QStringLiteral("OSF_STF_NO")).AsFloat(),
                       q.FieldByName(QStringLiteral("OSF_WAR_NO")).AsFloat(), 0},
                      lot))
        return;
    // The lot's material, packing, price and store; the sums stay as they are.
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

void TOsvOutForm::PerBtnClick()
{
    TQuery& q = Q();
    double key = q.FieldByName(QStringLiteral("OSF_DOC_NO")).AsFloat();
    QString name;
    if (!StockPickers().Person(key, name))
        return;
    q.FieldByName(QStringLiteral("OSF_DOC_NO")).SetValue(KeyOrNull(key));
    PerE->setText(name);
    SetChanged(true);
}

void TOsvOutForm::CabBtnClick()
{
    TQuery& q = Q();
    double key = q.FieldByName(QStringLiteral("OSF_CAB_NO")).AsFloat();
    QString code, name;
    if (!StockPickers().Cabinet(key, code, name))
        return;
    q.FieldByName(QStringLiteral("OSF_CAB_NO")).SetValue(KeyOrNull(key));
    CabE->setText(code);
    SetChanged(true);
}

bool TOsvOutForm::Validate()
{
    if (!CalcQuantity())
        return false;
    Binder().Store();
    if (!StoreNumberFields(Q(), {{KreE, "OSF_STF_KRE"},
                                 {UpaE, "OSF_UPA"},
                                 {FasE, "OSF_FAS"},
                                 {FalE, "OSF_FAL"},
                                 {PrcE, "OSF_STF_PRC"},
                                 {TotalE, "OSF_STF_TOTALSUM"},
                                 {NdsE, "OSF_STF_NDS"}}))
        return false;
    TQuery& q = Q();
    const bool filled = !q.FieldByName(QStringLiteral("OSF_DATE")).IsNull() &&
                        q.FieldByName(QStringLiteral("OSF_STF_NO")).AsFloat() != 0 &&
                        q.FieldByName(QStringLiteral("OSF_WAR_NO")).AsFloat() != 0 &&
                        q.FieldByName(QStringLiteral("OSF_PMT_NO")).AsFloat() != 0 &&
                        !KreE->text().trimmed().isEmpty();
    const bool holder = q.FieldByName(QStringLiteral("OSF_DOC_NO")).AsFloat() != 0 ||
                        q.FieldByName(QStringLiteral("OSF_CAB_NO")).AsFloat() != 0 ||
                        !PlaE->text().trimmed().isEmpty();
    if (!filled || !holder) {
        ShowWarning(QStringLiteral(
            "Введите все подчеркнутые поля, а также привязку к персоне, кабинету или рабочему "
            "месту. Для отказа от ввода нажмите \"Отмена\""));
        return false;
    }
    return true;
}
