/*
 * Edits one service or goods line of ORDJOB, whether it belongs to a course or stands alone.
 * showEvent sets the form up: a new line (Tag 1) first gets its defaults from the data module,
 * then keys are turned into codes and names, and for a stored line the old mark, price and
 * protocol text are kept for comparison. After that, pickers and typed text write straight into
 * the query's fields, and a change of service, tariff or rates prices the line again from the
 * list. FLoaded tells the user's typing from the form's own filling, so code that sets the service
 * code lowers it first. Validate checks the fields before storing and AfterOk writes the protocol
 * entry. OpenFreeJobLine runs the same form on a data module of its own for lines without a
 * course.
 */
#include "courses/lines/OrdJob.h"

#include "catalogue/objects/ObjSel.h"
#include "core/db/Query.h"
#include "core/db/SharedQueries.h"
#include "core/lib/Amounts.h"
#include "core/lib/BaseLib.h"
#include "core/lib/LibData.h"
#include "core/lib/LibPickers.h"
#include "core/lib/Localization.h"
#include "core/lib/Lookups.h"
#include "core/lib/Messages.h"
#include "core/lib/Pickers.h"
#include "core/shell/ModuleNames.h"
#include "core/shell/RecordOpeners.h"
#include "core/shell/UserRights.h"
#include "core/ui/Dialogs.h"
#include "core/ui/FieldBinder.h"
#include "core/ui/GridRows.h"
#include "core/ui/PickDate.h"
#include "courses/data/OrdsData.h"
#include "finance/services/OjbsData.h"

#include <QCheckBox>
#include <QFont>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Currency key whose current rate goes into OJB_USD_RATE, both on a new line and when RateBtn is
// pressed.
constexpr double UsdCurrency = 101;
// Four parallel arrays: index i means the same specialist in each of them and in DocE, DocBtn and
// SalaryL, so their order must stay in step.
const char* const DocFields[4] = {"OJB_DOC_NO", "OJB_MED_NO", "OJB_ME3_NO", "OJB_ME4_NO"};
const char* const PrcFields[4] = {"OJB_DOC_PRC", "OJB_MED_PRC", "OJB_ME3_PRC", "OJB_ME4_PRC"};
const char* const KoFields[4] = {"OJB_DOC_KO", "OJB_MED_KO", "OJB_ME3_KO", "OJB_ME4_KO"};
const char* const PrkFields[4] = {"OJB_DOC_PRK", "OJB_MED_PRK", "OJB_ME3_PRK", "OJB_ME4_PRK"};

// Null gives an empty text, not "0". Without decimals the number has up to 12 significant digits
// and no trailing zeros (1250.50 gives "1250.5"); with 2 decimals, 1 gives "1.00".
QString NumberText(const QVariant& v, int decimals = -1)
{
    if (v.isNull())
        return QString();
    return decimals < 0 ? QString::number(v.toDouble(), 'g', 12)
                        : QString::number(v.toDouble(), 'f', decimals);
}

} // namespace

// One picker shared by all instances of the form. It is returned by reference so that other code
// can install it by assignment; until then it is empty, and ToothBtn tests for that before calling
// it.
TOrdJobForm::TToothPicker& TOrdJobForm::ToothPicker()
{
    static TToothPicker picker;
    return picker;
}

// Lays out the controls and connects their signals. The line's values are put in by showEvent,
// because whether the line is new and which course it belongs to are looked at there.
TOrdJobForm::TOrdJobForm()
{
    setObjectName(QStringLiteral("OrdJobForm"));
    setWindowTitle(QStringLiteral("Услуга / товар клиенту"));
    auto* grid = new QGridLayout;

    DateE = OrdLineEdit(this, "DateE");
    DateE->setInputMask(QStringLiteral("99.99.9999;_"));
    DateBtn = OrdLineButton(this, "DateBtn", QStringLiteral("..."), QStringLiteral("Календарь"));
    TrfE = OrdLineEdit(this, "TrfE", true);
    TrfBtn = OrdLineButton(this, "TrfBtn", QStringLiteral("..."), QStringLiteral("Тариф:"));
    int row = PlaceGridRows(grid, {{"Дата:", DateE, DateBtn, "Тариф:", TrfE, TrfBtn}});

    auto* jobGB = new QGroupBox(QStringLiteral("Услуга / товар "), this);
    auto* jobL = new QGridLayout(jobGB);
    JobCodeE = OrdLineEdit(jobGB, "JobCodeE");
    JobNameE = OrdLineEdit(jobGB, "JobNameE", true);
    JobBtn = OrdLineButton(jobGB, "JobBtn", QStringLiteral("..."), QStringLiteral("Выбор услуги"));
    QntE = OrdLineEdit(jobGB, "QntE");
    QntUpBtn = OrdLineButton(jobGB, "QntUpBtn", QStringLiteral("+"));
    QntDownBtn = OrdLineButton(jobGB, "QntDownBtn", QStringLiteral("-"));
    DiaL = new QLabel(QStringLiteral("Диагноз:"), jobGB);
    DiaL->setObjectName(QStringLiteral("DiaL"));
    DiaCodeE = OrdLineEdit(jobGB, "DiaCodeE");
    DiaNameE = OrdLineEdit(jobGB, "DiaNameE", true);
    DiaBtn =
        OrdLineButton(jobGB, "DiaBtn", QStringLiteral("..."), QStringLiteral("Выбор диагноза"));
    ObjL = new QLabel(QStringLiteral("Объект:"), jobGB);
    ObjL->setObjectName(QStringLiteral("ObjL"));
    ObjCodeE = OrdLineEdit(jobGB, "ObjCodeE");
    ObjNameE = OrdLineEdit(jobGB, "ObjNameE");
    // The same limit of 20 characters that the other methods apply with left(20) to names from the
    // catalogue, so typed and looked-up names fit OJB_OBJECT alike.
    ObjNameE->setMaxLength(20);
    ObjBtn = OrdLineButton(jobGB, "ObjBtn", QStringLiteral("..."),
                           QStringLiteral("Выбор объекта лечения"));
    ToothBtn =
        OrdLineButton(jobGB, "ToothBtn", QStringLiteral("Зуб"), QStringLiteral("Выбор зуба"));
    NotesE = OrdLineEdit(jobGB, "NotesE");
    NotesE->setMaxLength(255);
    auto* qntBtns = new QHBoxLayout;
    qntBtns->addWidget(QntUpBtn);
    qntBtns->addWidget(QntDownBtn);
    qntBtns->addStretch();
    PlaceGridRows(jobL, {{"Код:", JobCodeE, "Наименование:", {JobNameE, 2}, JobBtn},
                         {"Кол-во:", QntE, qntBtns},
                         {DiaL, DiaCodeE, {DiaNameE, 3}, DiaBtn},
                         {ObjL, ObjCodeE, {ObjNameE, 2}, ToothBtn, ObjBtn},
                         {"Комментарий:", {NotesE, 5}}});
    grid->addWidget(jobGB, row++, 0, 1, 6);

    auto* prcGB = new QGroupBox(QStringLiteral("Цена "), this);
    auto* prcL = new QGridLayout(prcGB);
    // The right to edit prices is read once, while the form is built; without it PrcE gets the
    // same flag as name fields such as JobNameE.
    PrcE = OrdLineEdit(prcGB, "PrcE", !HasUserFunction(CourseRights::EditPrice));
    RefreshPrcBtn = OrdLineButton(prcGB, "RefreshPrcBtn", QStringLiteral("Пересчитать по прайсу"),
                                  QStringLiteral("Взять тарифную цену из справочника услуг"));
    KoE = OrdLineEdit(prcGB, "KoE");
    RefreshBtn = OrdLineButton(prcGB, "RefreshBtn", QStringLiteral("Обновить"),
                               QStringLiteral("Пересчитать цену всего"));
    TotalL = new QLabel(prcGB);
    TotalL->setObjectName(QStringLiteral("TotalL"));
    UsdRateE = OrdLineEdit(prcGB, "UsdRateE");
    RateBtn = OrdLineButton(prcGB, "RateBtn", QStringLiteral("..."),
                            QStringLiteral("Взять установленные в системе текущий курс валют"));
    PlaceGridRows(prcL, {{"Цена:", PrcE, RefreshPrcBtn, "по курсу:", UsdRateE, "р.", RateBtn},
                         {"КО:", KoE, RefreshBtn, "Всего:", TotalL}});
    grid->addWidget(prcGB, row++, 0, 1, 6);

    auto* docGB = new QGroupBox(QStringLiteral("Связи "), this);
    auto* docL = new QGridLayout(docGB);
    for (int i = 0; i < 4; ++i) {
        DocE[i] =
            OrdLineEdit(docGB, QStringLiteral("Doc%1E").arg(i + 1).toLatin1().constData(), true);
        DocBtn[i] =
            OrdLineButton(docGB, QStringLiteral("Doc%1Btn").arg(i + 1).toLatin1().constData(),
                          QStringLiteral("..."), QStringLiteral("Выбор специалиста %1").arg(i + 1));
        docL->addWidget(new QLabel(QStringLiteral("Специалист %1:").arg(i + 1), docGB), i, 0);
        docL->addWidget(DocE[i], i, 1);
        docL->addWidget(DocBtn[i], i, 2);
        // The index is captured by value, so each button keeps its own specialist; a reference to
        // i would be dangling by the time of the click.
        connect(DocBtn[i], &QPushButton::clicked, this, [this, i] { DocBtnClick(i); });
    }
    ExpandBtn = OrdLineButton(docGB, "ExpandBtn", QStringLiteral("»"));
    docL->addWidget(ExpandBtn, 3, 3);
    grid->addWidget(docGB, row++, 0, 1, 6);

    SalaryGB = new QGroupBox(QStringLiteral("Отчисления на зарплату"), this);
    SalaryGB->setObjectName(QStringLiteral("SalaryGB"));
    auto* salL = new QVBoxLayout(SalaryGB);
    // The loop variable is a reference to the array's pointer, so the new label ends up in
    // SalaryL, where ShowCommon later fills it.
    for (auto*& l : SalaryL) {
        l = new QLabel(SalaryGB);
        salL->addWidget(l);
    }
    SalaryGB->hide();
    grid->addWidget(SalaryGB, row++, 0, 1, 6);
    connect(ExpandBtn, &QPushButton::clicked, this,
            [this] { SalaryGB->setVisible(!SalaryGB->isVisible()); });

    CheckPanel = new QFrame(this);
    CheckPanel->setObjectName(QStringLiteral("CheckPanel"));
    CheckPanel->setAutoFillBackground(true);
    auto* checkL = new QHBoxLayout(CheckPanel);
    CheckCB = new QCheckBox(QStringLiteral("Верифицировано"), CheckPanel);
    CheckCB->setObjectName(QStringLiteral("CheckCB"));
    checkL->addWidget(CheckCB);
    LayOutWithOkCancel(grid, CheckPanel, OKBtn, CancelBtn);

    // Date, comment and object name go through the binder. The other edits are filled by
    // ShowCommon and written back by their own handlers with SetField.
    Binder().BindDate(DateE, &Q(), QStringLiteral("OJB_DATE"));
    Binder().Bind(NotesE, &Q(), QStringLiteral("OJB_NOTES"));
    Binder().Bind(ObjNameE, &Q(), QStringLiteral("OJB_OBJECT"));

    ConnectDateButton(DateBtn, DateE, "OJB_DATE");
    connect(DateE, &QLineEdit::editingFinished, this, [this] {
        // While the form is being filled or closed, FLoaded is false and the date must not reach
        // the module.
        if (!FLoaded || !ValidateDateEdit(DateE))
            return;
        const QDate d = QDate::fromString(DateE->text(), QStringLiteral("dd.MM.yyyy"));
        // Under the input mask an emptied field reads as "..", which is no date; LineDate then
        // keeps its former value. A valid date is remembered there because InitNewJobLine gives it
        // to the next new line of the same module.
        if (d.isValid())
            Dm().LineDate = d;
    });
    connect(TrfBtn, &QPushButton::clicked, this, [this] { TrfBtnClick(); });
    // textChanged also fires on setText, unlike the textEdited used for the number fields below.
    // Whoever sets the code from the program must therefore lower FLoaded around it, or the
    // service is looked up and priced again.
    connect(JobCodeE, &QLineEdit::textChanged, this, [this] { JobCodeChanged(); });
    connect(JobBtn, &QPushButton::clicked, this, [this] { JobBtnClick(); });
    connect(QntUpBtn, &QPushButton::clicked, this, [this] { QntStep(1); });
    connect(QntDownBtn, &QPushButton::clicked, this, [this] { QntStep(-1); });
    // textEdited fires for the user's typing alone, so QntStep and SetPrice can set the text of
    // these fields without coming back here.
    connect(QntE, &QLineEdit::textEdited, this, [this] { NumberEdited(QntE, "OJB_JOB_QNT"); });
    connect(KoE, &QLineEdit::textEdited, this, [this] { NumberEdited(KoE, "OJB_JOB_KO"); });
    connect(PrcE, &QLineEdit::textEdited, this, [this] {
        // A typed price no longer counts as a list price. Validate passes this flag to
        // OjbChangeAllowed; SetPrice raises it again.
        FPriceFromList = false;
        NumberEdited(PrcE, "OJB_JOB_PRC");
    });
    connect(UsdRateE, &QLineEdit::textEdited, this,
            [this] { NumberEdited(UsdRateE, "OJB_USD_RATE"); });
    connect(RefreshPrcBtn, &QPushButton::clicked, this, [this] { RefreshPrcBtnClick(); });
    connect(RefreshBtn, &QPushButton::clicked, this, [this] { RecalcTotal(); });
    connect(RateBtn, &QPushButton::clicked, this, [this] { RateBtnClick(); });
    connect(DiaBtn, &QPushButton::clicked, this, [this] {
        const TLibPickResult r = LibPickers().Pick({TLibPicker::Dia});
        if (!r.Ok)
            return;
        const double dia = r.Number(QStringLiteral("DIA_NO"));
        SetField("OJB_DIA_NO", dia);
        int color = 0;
        QString text;
        // The lookup serves to show the code in DiaCodeE. Its colour and text are not used, as the
        // name comes from the picked row.
        LibDM()->GetDiaByNo(DiaCodeE, color, text, dia);
        DiaNameE->setText(r.Text(QStringLiteral("DIA_TEXT")));
    });
    OnCodeTyped(DiaCodeE, &TLibDM::GetDiaByCode, [this](double key, const QString& text) {
        SetField("OJB_DIA_NO", key);
        DiaNameE->setText(text);
    });
    connect(ObjBtn, &QPushButton::clicked, this, [this] {
        // The picker starts with the line's present object. The name it returns is not used:
        // ShowObject looks it up again by key.
        qint64 key = qint64(Num("OJB_OBJ_NO"));
        QString name;
        if (PickObject(RequireMainDatabase(), this, key, name))
            ShowObject(double(key));
    });
    OnCodeTyped(ObjCodeE, &TLibDM::GetObjByCode,
                [this](double key, const QString&) { ShowObject(key); });
    connect(ToothBtn, &QPushButton::clicked, this, [this] {
        if (!ToothPicker()) {
            ShowMessage(QStringLiteral("Окно \"Выбор зуба\" в этой версии недоступно."));
            return;
        }
        double tooth = 0;
        // The picked tooth number is itself the object key, so a tooth takes the same path as any
        // other object.
        if (ToothPicker()(tooth))
            ShowObject(tooth);
    });
    connect(CheckCB, &QCheckBox::clicked, this, [this] { CheckCBClick(); });
    connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
    // Cancel discards at once, changed or not.
    connect(CancelBtn, &QPushButton::clicked, this, [this] {
        // Lowered before closing, so that a late editingFinished of DateE or a change of the
        // service code does not write any more.
        FLoaded = false;
        done(2);
    });
    LocalizeForm(this);
}

// The module given by SetDataModule if there is one, else the shared one. Everything here must go
// through Dm(), or a line without a course would read and write the open course's module.
TOrdsDM& TOrdJobForm::Dm() const
{
    return FDm ? *FDm : *OrdsDM();
}

TQuery& TOrdJobForm::Q() const
{
    return Dm().UdiJobQuery();
}

// Tariff for finding a service by code or picker: the course's own when there is a course, else
// the line's. RefreshPrcBtnClick differs: it prices by the line's OJB_TRF_NO, which TrfBtnClick
// can change.
double TOrdJobForm::TariffNo() const
{
    return Dm().OrdNo() != 0 ? Dm().OrdNumber(QStringLiteral("ORD_TRF_NO")) : Num("OJB_TRF_NO");
}

// Empty text is tested first and stores null. Text that cannot be read as a number leaves the
// field at its last good value, and RecalcTotal then leaves the shown total as well.
void TOrdJobForm::NumberEdited(QLineEdit* edit, const char* field)
{
    const QString text = edit->text().trimmed();
    const std::optional<double> v = TextToFloat(text);
    if (text.isEmpty())
        SetField(field, QVariant());
    else if (v)
        SetField(field, *v);
    RecalcTotal();
}

void TOrdJobForm::ApplyTypeCaptions(int ordType)
{
    switch (ordType) {
    case 101:
    case 102:
    case 105:
        TitlePrefix = QStringLiteral("Услуга | товар пациенту: ");
        DiaL->setText(QStringLiteral("По диагнозу:"));
        break;
    case 103:
        TitlePrefix = QStringLiteral("Услуга | товар клиенту: ");
        DiaL->setText(QStringLiteral("По стандарту:"));
        break;
    case 104:
        TitlePrefix = QStringLiteral("Услуга | товар клиенту: ");
        DiaL->setText(QStringLiteral("Стандарт:"));
        break;
    // For an unlisted type the window title is just the person's name, and DiaL keeps the caption
    // it already has.
    default:
        TitlePrefix.clear();
    }
    QFont f = ObjL->font();
    f.setBold(ordType >= 101 && ordType <= 105);
    ObjL->setFont(f);
    // Teeth can be picked for courses of type 102 alone; for other types an object is chosen by
    // code or with ObjBtn.
    ToothBtn->setVisible(ordType == 102);
}

// The order matters: defaults go into the fields before ShowCommon reads them, ShowJobLine needs
// the name and total ShowCommon has shown, and the old values are taken last, before the user can
// change anything.
void TOrdJobForm::showEvent(QShowEvent* event)
{
    FLoaded = false;
    ApplyTypeCaptions(int(Dm().OrdNumber(QStringLiteral("ORD_TYPE"))));
    if (Dm().OrdNo() == 0)
        TitlePrefix = QStringLiteral("Услуга | товар клиенту: ");
    // True when lines are entered by diagnosis and the diagnosis list is open with at least one
    // row. A new line then takes its diagnosis from the current row, and ShowCheck locks the
    // diagnosis field.
    FByDia = Dm().JobsByDiaMode && Dm().TabDiaQuery().Active() && !Dm().TabDiaQuery().IsEmpty();
    if (Tag == 1)
        InitNewJobLine();
    TEditorForm::showEvent(event);
    ShowCommon();
    if (Tag != 1)
        ShowJobLine();
    FOldCheck = int(Num("OJB_CHECK"));
    // Kept as a QVariant so that a null price stays distinct from a price of 0 when Validate
    // compares them.
    FOldPrc = Q().FieldByName(QStringLiteral("OJB_JOB_PRC")).Value();
    // Reset here because pricing a prepared service in InitNewJobLine may already have raised it.
    FPriceFromList = false;
    resize(width(), 511);
    // From here on typed codes and dates take effect and edits mark the form as changed.
    FLoaded = true;
    // A new line of no course whose service its opener prepared is stored by OK as it stands.
    SetChanged(Tag == 1 && Dm().OrdNo() == 0 && Num("OJB_JOB_NO") != 0);
}

// Fills the fields of a new line in order: course, object and specialists, then the diagnosis row
// over them, then tariff, currency and rates. Pricing comes at the very end, since it reads the
// tariff and both rates from the fields.
void TOrdJobForm::InitNewJobLine()
{
    TOrdsDM& dm = Dm();
    // A line of no course takes the values its opener left in the module.
    const bool freeLine = dm.OrdNo() == 0;
    SetField("OJB_ORD_NO", freeLine ? QVariant() : QVariant(dm.OrdNo()));
    SetField("OJB_DATE", dm.LineDate.isValid() ? QVariant(dm.LineDate) : QVariant());
    SetField("OJB_OBJ_NO", dm.LineObjNo);
    QString objName;
    LibDM()->GetObjByNo(nullptr, objName, dm.LineObjNo);
    SetField("OJB_OBJECT", objName.isEmpty() ? QVariant() : QVariant(objName.left(20)));
    // One coefficient from the module starts both the line and its four specialists.
    for (const char* f : {"OJB_JOB_KO", "OJB_DOC_KO", "OJB_MED_KO", "OJB_ME3_KO", "OJB_ME4_KO"})
        SetField(f, dm.LineKO);
    SetField("OJB_PAT_NO", dm.LinePatNo);
    const double docs[4] = {dm.LineDoc1No, dm.LineDoc2No, dm.LineDoc3No, dm.LineDoc4No};
    // A specialist key of 0 means none and is stored as null.
    for (int i = 0; i < 4; ++i)
        SetField(DocFields[i], docs[i] != 0 ? QVariant(docs[i]) : QVariant());
    if (FByDia) {
        TQuery& dia = dm.TabDiaQuery();
        SetField("OJB_ODI_NO", dia.FieldByName(QStringLiteral("ODI_NO")).Value());
        SetField("OJB_DIA_NO", dia.FieldByName(QStringLiteral("ODI_DIA_NO")).Value());
        // The object of the diagnosis row replaces the one taken from LineObjNo above, name
        // included.
        const double obj = dia.FieldByName(QStringLiteral("ODI_OBJ_NO")).AsFloat();
        SetField("OJB_OBJ_NO", obj);
        LibDM()->GetObjByNo(nullptr, objName, obj);
        SetField("OJB_OBJECT", objName.isEmpty() ? QVariant() : QVariant(objName.left(20)));
    }
    SetField("OJB_TRF_NO", freeLine ? dm.LineTrfNo : dm.OrdNumber(QStringLiteral("ORD_TRF_NO")));
    const double cur = freeLine ? dm.LineCurNo : dm.OrdNumber(QStringLiteral("ORD_CRN_NO"));
    SetField("OJB_JOB_CUR_NO", cur);
    SetField("OJB_CUR_RATE", LibDM()->GetCurByNo(nullptr, nullptr, cur));
    SetField("OJB_USD_RATE", LibDM()->GetCurByNo(nullptr, nullptr, UsdCurrency));
    SetField("OJB_JOB_PRC", 0.0);
    SetField("OJB_JOB_QNT", 1.0);
    SetField("OJB_CHECK", 0);
    if (freeLine) {
        SetField("OJB_DIA_NO", dm.LineDiaNo != 0 ? QVariant(dm.LineDiaNo) : QVariant());
        if (dm.LineJobNo != 0) {
            SetField("OJB_JOB_NO", dm.LineJobNo);
            // Runs before ShowCommon while FLoaded is false, so the price is set without marking
            // the form as changed; the total appears once ShowCommon has filled the quantity and
            // coefficient.
            RefreshPrcBtnClick();
        }
    }
}

void TOrdJobForm::ShowJobLine()
{
    QString name;
    LibDM()->GetObjByNo(nullptr, name, Num("OJB_OBJ_NO"));
    // When the key finds a name in the catalogue, it replaces the stored object text; otherwise
    // the stored text stays.
    if (!name.isEmpty()) {
        Q().FieldByName(QStringLiteral("OJB_OBJECT")).SetValue(name.left(20));
        ObjNameE->setText(name.left(20));
    }
    RecalcTotal(false);
    // The line as it was before editing, for the protocol. It is built from the shown name and
    // total, so it must follow ShowCommon; AfterOk builds the new text in the same shape.
    Dm().OldOjbText =
        QStringLiteral("< ") + JobNameE->text() + GetMes(541) + TotalText() + QStringLiteral(" >");
}

void TOrdJobForm::ShowCommon()
{
    // The texts beside the keys.
    QString name;
    const bool loaded = FLoaded;
    // The former value is restored at the end, not simply set to true, because showEvent calls
    // this while the form is still loading.
    FLoaded = false; // a shown code is not a typed one
    LibDM()->GetJobByNo(JobCodeE, name, Num("OJB_JOB_NO"));
    JobNameE->setText(name);
    int color = 0;
    LibDM()->GetDiaByNo(DiaCodeE, color, name, Num("OJB_DIA_NO"));
    DiaNameE->setText(name);
    LibDM()->GetObjByNo(ObjCodeE, name, Num("OJB_OBJ_NO"));
    QString code;
    LibDM()->GetTrfByNo(code, name, Num("OJB_TRF_NO"));
    TrfE->setText(name);
    QntE->setText(NumberText(Q().FieldByName(QStringLiteral("OJB_JOB_QNT")).Value(), 2));
    PrcE->setText(NumberText(Q().FieldByName(QStringLiteral("OJB_JOB_PRC")).Value()));
    KoE->setText(NumberText(Q().FieldByName(QStringLiteral("OJB_JOB_KO")).Value()));
    UsdRateE->setText(NumberText(Q().FieldByName(QStringLiteral("OJB_USD_RATE")).Value()));
    for (int i = 0; i < 4; ++i) {
        DocE[i]->setText(OrdPersonName(Num(DocFields[i])));
        SalaryL[i]->setText(
            QStringLiteral("Специалист %1: %2, КО: %3, Сумма: %4")
                .arg(i + 1)
                .arg(NumberText(Q().FieldByName(QLatin1String(PrcFields[i])).Value()),
                     NumberText(Q().FieldByName(QLatin1String(KoFields[i])).Value()),
                     NumberText(Q().FieldByName(QLatin1String(PrkFields[i])).Value())));
    }
    setWindowTitle(TitlePrefix + OrdPersonName(Num("OJB_PAT_NO")));
    RecalcTotal(false);
    ShowCheck();
    FLoaded = loaded;
}

QString TOrdJobForm::TotalText() const
{
    return TotalL->text();
}

void TOrdJobForm::RecalcTotal(bool change)
{
    const std::optional<double> p = TextToFloat(PrcE->text());
    const std::optional<double> q = TextToFloat(QntE->text());
    const std::optional<double> k = TextToFloat(KoE->text());
    if (p && q && k && !PrcE->text().trimmed().isEmpty() && !QntE->text().trimmed().isEmpty() &&
        !KoE->text().trimmed().isEmpty())
        TotalL->setText(QString::number(*p * *q * *k, 'f', 2));
    // Recalculation during loading, or with change false, must not make an untouched line look
    // edited.
    if (change && FLoaded)
        SetChanged(true);
}

// The edit is set before RecalcTotal, which reads the price from its text. Setting it does not
// fire textEdited, so the list-price flag survives.
void TOrdJobForm::SetPrice(double price)
{
    SetField("OJB_JOB_PRC", price);
    PrcE->setText(NumberText(price));
    FPriceFromList = true;
    RecalcTotal();
}

// Takes the list price for the service and tariff now in the fields and converts it with the
// line's two rates, so callers must store their new key or rate first. It replaces a typed price
// too. When the lookup returns 0 as the price currency, the price becomes 0.
void TOrdJobForm::RefreshPrcBtnClick()
{
    double cost = 0, rate = 0;
    const double priceCur =
        LibDM()->GetJobPrcByNo(cost, rate, Num("OJB_JOB_NO"), Num("OJB_TRF_NO"));
    SetPrice(priceCur == 0 ? 0.0
                           : LinePriceFromList(cost, rate, priceCur, Num("OJB_USD_RATE"),
                                               Num("OJB_CUR_RATE"), false));
}

// Runs on each change of the code, so a half-typed code may find no service; the key is then
// stored as null. The rate and price found here are not used: RefreshPrcBtnClick prices the line
// from the key just stored.
void TOrdJobForm::JobCodeChanged()
{
    if (!FLoaded)
        return;
    double key = 0, rate = 0, price = 0;
    QString name;
    LibDM()->GetJobPrcByCode(JobCodeE->text().trimmed(), key, name, rate, price, TariffNo());
    SetField("OJB_JOB_NO", key != 0 ? QVariant(key) : QVariant());
    JobNameE->setText(name);
    RefreshPrcBtnClick();
}

void TOrdJobForm::JobBtnClick()
{
    TServicePick pick;
    if (!PickService(TariffNo(), pick))
        return;
    const bool loaded = FLoaded;
    // Without this, setting the code would run JobCodeChanged, which looks the service up again
    // and sets the price from the list in its own way.
    FLoaded = false;
    JobCodeE->setText(pick.Denote);
    FLoaded = loaded;
    SetField("OJB_JOB_NO", pick.JobNo);
    JobNameE->setText(pick.Name);
    // The picked price is always rounded to whole cents.
    SetPrice(LinePriceFromList(pick.Cost, pick.CurRateUsd, 0, 0, Num("OJB_CUR_RATE"), true));
    // The pick also brings the prices for the first two specialists; those of the third and fourth
    // are left as they are.
    SetField("OJB_DOC_PRC", pick.CostDoc);
    SetField("OJB_MED_PRC", pick.CostMed);
    SetChanged(true);
}

void TOrdJobForm::TrfBtnClick()
{
    // A cancelled picker leaves the tariff and its name.
    const double trf = PickTariff(TrfE);
    if (trf == 0)
        return;
    // Stored before pricing, which reads the tariff from this field.
    SetField("OJB_TRF_NO", trf);
    RefreshPrcBtnClick();
}

// Replaces both rates of the line with the current ones and prices it again, since the conversion
// depends on both. A rate typed into UsdRateE is overwritten.
void TOrdJobForm::RateBtnClick()
{
    SetField("OJB_CUR_RATE", LibDM()->GetCurByNo(nullptr, nullptr, Num("OJB_JOB_CUR_NO")));
    const double usd = LibDM()->GetCurByNo(nullptr, nullptr, UsdCurrency);
    SetField("OJB_USD_RATE", usd);
    UsdRateE->setText(NumberText(usd));
    RefreshPrcBtnClick();
}

// An unreadable quantity counts as 0, so "+" on an empty field gives 1.00. There is no lower limit
// here: "-" on 0.00 gives -1.00, and the range is checked by Validate.
void TOrdJobForm::QntStep(int delta)
{
    const double q = TextToFloat(QntE->text()).value_or(0) + delta;
    QntE->setText(QString::number(q, 'f', 2));
    SetField("OJB_JOB_QNT", q);
    RecalcTotal();
}

// The role is the index 0-3 shared by DocE and DocFields.
void TOrdJobForm::DocBtnClick(int role)
{
    // A cancelled picker leaves the specialist and the name.
    const double doc = LibDM()->SelectDoc(DocE[role]);
    if (doc != 0)
        SetField(DocFields[role], doc);
}

// Common end of the object button, a typed object code and the tooth button: key, code and name
// are changed together. An object without a name stores null as its text.
void TOrdJobForm::ShowObject(double objNo)
{
    SetField("OJB_OBJ_NO", objNo);
    QString name;
    LibDM()->GetObjByNo(ObjCodeE, name, objNo);
    SetField("OJB_OBJECT", name.isEmpty() ? QVariant() : QVariant(name.left(20)));
    ObjNameE->setText(name.left(20));
    // Remembered in the module, so the next new line starts with the same object.
    Dm().LineObjNo = objNo;
}

// Shows the verification mark and locks a verified line. It reads OJB_CHECK, so the field must be
// set before the call.
void TOrdJobForm::ShowCheck()
{
    const bool verified = Num("OJB_CHECK") == 1;
    {
        const QSignalBlocker block(CheckCB);
        CheckCB->setChecked(verified);
    }
    QPalette pal = CheckPanel->palette();
    pal.setColor(QPalette::Window,
                 verified ? QColor(Qt::darkGreen) : palette().color(QPalette::Window));
    pal.setColor(QPalette::WindowText,
                 verified ? QColor(Qt::white) : palette().color(QPalette::WindowText));
    CheckPanel->setPalette(pal);
    CheckCB->setPalette(pal);
    const auto widgets = findChildren<QWidget*>();
    for (QWidget* w : widgets) {
        // Containers are skipped because disabling one disables what is inside it: with CheckPanel
        // disabled, the mark could not be removed. OK and Cancel stay usable on a verified line.
        if (w == OKBtn || w == CancelBtn || w == CheckPanel || w == CheckCB ||
            qobject_cast<QGroupBox*>(w) || qobject_cast<QLabel*>(w))
            continue;
        w->setEnabled(!verified);
    }
    // Must follow the loop, which has just enabled these two again.
    if (!verified && FByDia) {
        DiaCodeE->setEnabled(false);
        DiaBtn->setEnabled(false);
    }
    // Setting and removing the mark are separate rights. A user who may verify but not unverify
    // finds the box disabled as soon as it is ticked; Cancel still discards the tick.
    CheckCB->setEnabled(HasUserFunction(verified ? CourseRights::Unverify : CourseRights::Verify));
}

void TOrdJobForm::CheckCBClick()
{
    SetField("OJB_CHECK", CheckCB->isChecked() ? 1 : 0);
    SetChanged(true);
    ShowCheck();
}

// A service and a quantity are required, and under the KARVDENT profile an object name as well. A
// quantity of 0 passes here and is left to the range check in Validate.
bool TOrdJobForm::CheckRequired()
{
    const bool ok =
        Num("OJB_JOB_NO") != 0 && !Q().FieldByName(QStringLiteral("OJB_JOB_QNT")).IsNull() &&
        (ProfileCode != QStringLiteral("KARVDENT") || !ObjNameE->text().trimmed().isEmpty());
    if (!ok)
        ShowWarning(GetMes(542));
    return ok;
}

bool TOrdJobForm::Validate()
{
    if (!CheckRequired())
        return false;
    // The coefficient and the quantity are refused at their fields when out of range.
    const QVariant ko = Q().FieldByName(QStringLiteral("OJB_JOB_KO")).Value();
    const double qnt = Num("OJB_JOB_QNT");
    // A null coefficient is accepted; the range applies to a given one.
    if (!ko.isNull() && !PaymentFactorInRange(ko.toDouble())) {
        ShowWarning(PaymentFactorRangeText(KoE->text().trimmed()));
        KoE->setFocus();
        return false;
    }
    if (!CourseQuantityInRange(qnt)) {
        ShowWarning(CourseQuantityRangeText(QntE->text().trimmed()));
        QntE->setFocus();
        return false;
    }
    // A stored line: the module's rules for the mark and the price.
    if (Tag != 1 &&
        !OjbChangeAllowed(FOldCheck, int(Num("OJB_CHECK")), FOldPrc,
                          Q().FieldByName(QStringLiteral("OJB_JOB_PRC")).Value(), FPriceFromList))
        return false;
    // A new line has no stored state to compare, so ticking it is judged as a change of the mark
    // from 0 to 1 with no prices and the list-price flag set.
    if (Tag == 1 && Num("OJB_CHECK") == 1 && !OjbChangeAllowed(0, 1, QVariant(), QVariant(), true))
        return false;
    return true;
}

void TOrdJobForm::AfterOk()
{
    // Written with the stored change, in the protocol's transaction.
    if (Tag == 1) {
        Dm().LogOjb(QStringLiteral("I"));
    } else {
        // Brings the total up to date without marking the form as changed, because the text below
        // quotes it.
        RecalcTotal(false);
        Dm().NewOjbText = QStringLiteral("< ") + JobNameE->text() + GetMes(543) + TotalText() +
                          QStringLiteral(" >");
        Dm().LogOjb(QStringLiteral("U"));
    }
}

// A key of 0 adds a line, any other opens that stored line. The module is local, so the form made
// by the factory must not outlive this call.
bool OpenFreeJobLine(double key)
{
    TOrdsDM dm;
    const TEditorFactory editor = [&dm] {
        auto form = std::make_unique<TOrdJobForm>();
        // Given before the form is shown; otherwise Dm() would fall back to the shared module and
        // showEvent would read the wrong course.
        form->SetDataModule(&dm);
        return std::unique_ptr<TEditorForm>(std::move(form));
    };
    if (key != 0) {
        // coalesce turns a missing course into 0, which leaves a negative result to mean no such
        // row. So 0 goes on to editing, while a course number such as 57 is refused with the
        // module's message.
        const double ordNo = SelectSingleFloat(
            QStringLiteral("select coalesce(OJB_ORD_NO, 0) from ORDJOB where OJB_NO = :N"),
            {{QStringLiteral("N"), key}});
        if (ordNo < 0) { // deleted meanwhile
            ShowWarning(QStringLiteral("Услуга %1 не найдена.").arg(key, 0, 'f', 0));
            return false;
        }
        if (ordNo != 0) {
            ShowWarning(TOjbsDM::EditRefusal({key, ordNo}));
            return false;
        }
        return UpdateViaFormKey(dm.UdiJobQuery(), nullptr, dm.Database(), QStringLiteral("OJB_NO"),
                                editor, key);
    }
    // The opener's values are copied into the module before the form runs, as InitNewJobLine reads
    // them from there. A service among them is priced at once, and OK can then store the line
    // untouched.
    const TOjbLineDefaults& d = PendingOjbLine();
    dm.LinePatNo = d.PatNo;
    dm.LineDoc1No = d.DocNo;
    dm.LineObjNo = d.ObjNo;
    dm.LineTrfNo = d.TrfNo;
    dm.LineCurNo = d.CurNo;
    dm.LineJobNo = d.JobNo;
    dm.LineDiaNo = d.DiaNo;
    return InsertViaForm(dm.UdiJobQuery(), nullptr, QStringLiteral("OJB_NO_SEQ"),
                         QStringLiteral("OJB_NO"), editor, dm.Database());
}

// Lets other modules open such a line through the record opener registry without depending on this
// form.
void RegisterFreeJobLineOpener()
{
    RegisterRecordOpener(RecordForm::OrdJob, OpenFreeJobLine);
}
