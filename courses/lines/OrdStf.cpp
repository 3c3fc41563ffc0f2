/*
 * Edits one material line of a course by writing its query's fields as the user works. On show, a
 * new line first gets defaults from the course module, then the keys in the fields are turned into
 * names, and only after that does FLoaded let edits count as changes. Picking a batch replaces
 * store, material, packing, price and currency together and refills the window the same way. The
 * total is the line's price times the consumed quantity, and it follows both the batch and the
 * typing. On acceptance the texts kept for the change log are completed and the log row is
 * written.
 */
#include "courses/lines/OrdStf.h"

#include "core/db/Query.h"
#include "core/db/SharedQueries.h"
#include "core/lib/BaseLib.h"
#include "core/lib/LibData.h"
#include "core/lib/Localization.h"
#include "core/lib/Lookups.h"
#include "core/lib/Messages.h"
#include "core/lib/Pickers.h"
#include "core/shell/PreData.h"
#include "core/ui/Dialogs.h"
#include "core/ui/FieldBinder.h"
#include "core/ui/GridRows.h"
#include "core/ui/PickDate.h"
#include "courses/data/OrdsData.h"
#include "warehouse/lots/LotPick.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Null gives an empty text, so a missing quantity looks different from zero. Otherwise up to 12
// significant digits without trailing zeros: 2.0 shows as 2, 0.5 as 0.5.
QString NumberText(const QVariant& v)
{
    return v.isNull() ? QString() : QString::number(v.toDouble(), 'g', 12);
}

} // namespace

TOrdStfForm::TOrdStfForm()
{
    setObjectName(QStringLiteral("OrdStfForm"));
    setWindowTitle(QStringLiteral("Расход материала"));
    auto* grid = new QGridLayout;
    DateE = OrdLineEdit(this, "DateE");
    DateE->setInputMask(QStringLiteral("99.99.9999;_"));
    DateBtn = OrdLineButton(this, "DateBtn", QStringLiteral("..."), QStringLiteral("Календарь"));
    ParSelBtn = OrdLineButton(this, "ParSelBtn", QStringLiteral("Партия..."),
                              QStringLiteral("Выбор партии и материала"));
    ParE = OrdLineEdit(this, "ParE", true);
    StfNameE = OrdLineEdit(this, "StfNameE", true);
    UnitE = OrdLineEdit(this, "UnitE", true);
    PlaceGridRows(grid, {{"Дата:", DateE, DateBtn, ParSelBtn},
                         {"Из партии:", ParE},
                         {"Материал:", {StfNameE, 2}, UnitE}});

    auto* qntGB = new QGroupBox(QStringLiteral("Количество"), this);
    auto* qntL = new QGridLayout(qntGB);
    KreE = OrdLineEdit(qntGB, "KreE");
    GivE = OrdLineEdit(qntGB, "GivE");
    LinkBtn = OrdLineButton(qntGB, "LinkBtn", QStringLiteral("="),
                            QStringLiteral("Одновременный ввод значений расхода и выдачи"));
    LinkCB = new QCheckBox(qntGB);
    LinkCB->setObjectName(QStringLiteral("LinkCB"));
    PlaceGridRows(qntL, {{"Расход:", KreE, LinkBtn, LinkCB}, {"Выдача:", GivE}});
    grid->addWidget(qntGB, 3, 0, 1, 2);

    auto* costGB = new QGroupBox(QStringLiteral("Стоимость"), this);
    auto* costL = new QGridLayout(costGB);
    PrcE = OrdLineEdit(costGB, "PrcE", true);
    PrcE->setToolTip(QStringLiteral("Средневзвешенная цена"));
    CurE = OrdLineEdit(costGB, "CurE", true);
    TotalL = new QLabel(costGB);
    TotalL->setObjectName(QStringLiteral("TotalL"));
    PlaceGridRows(costL, {{"По цене:", PrcE, CurE}, {"Всего:", TotalL}});
    grid->addWidget(costGB, 3, 2, 1, 2);

    auto* linkGB = new QGroupBox(QStringLiteral("Привязка"), this);
    auto* linkL = new QGridLayout(linkGB);
    JobCodeE = OrdLineEdit(linkGB, "JobCodeE");
    JobNameE = OrdLineEdit(linkGB, "JobNameE", true);
    JobBtn =
        OrdLineButton(linkGB, "JobBtn", QStringLiteral("..."), QStringLiteral("Справочник услуг"));
    WarE = OrdLineEdit(linkGB, "WarE", true);
    DocE = OrdLineEdit(linkGB, "DocE", true);
    DocBtn =
        OrdLineButton(linkGB, "DocBtn", QStringLiteral("..."), QStringLiteral("Справочник врачей"));
    CabE = OrdLineEdit(linkGB, "CabE", true);
    CabBtn = OrdLineButton(linkGB, "CabBtn", QStringLiteral("..."));
    PlaE = OrdLineEdit(linkGB, "PlaE");
    PlaE->setMaxLength(10);
    PlaceGridRows(linkL, {{"Услуга:", JobCodeE, JobNameE, JobBtn},
                          {"Склад:", {WarE, 2}},
                          {"Специалист:", {DocE, 2}, DocBtn},
                          {"Кабинет:", CabE, {}, CabBtn},
                          {"Место:", PlaE}});
    grid->addWidget(linkGB, 4, 0, 1, 4);

    BalanceGB = new QGroupBox(QStringLiteral("Остаток в партии: "), this);
    BalanceGB->setObjectName(QStringLiteral("BalanceGB"));
    auto* balL = new QGridLayout(BalanceGB);
    StoreBalanceL = new QLabel(BalanceGB);
    OnHandBalanceL = new QLabel(BalanceGB);
    PlaceGridRows(balL, {{"- на складе:", StoreBalanceL}, {"- на руках:", OnHandBalanceL}});
    BalanceGB->hide();
    grid->addWidget(BalanceGB, 5, 0, 1, 4);

    LayOutWithOkCancel(grid, nullptr, OKBtn, CancelBtn);

    // Date and place are the two edits bound to fields; the other values reach the line through
    // SetField in the handlers below.
    Binder().BindDate(DateE, &Q(), QStringLiteral("OSF_DATE"));
    Binder().Bind(PlaE, &Q(), QStringLiteral("OSF_PLA_NUM"));

    ConnectDateButton(DateBtn, DateE, "OSF_DATE");
    connect(ParSelBtn, &QPushButton::clicked, this, [this] { ParSelBtnClick(); });
    // textChanged also fires when the program sets the text, so QuantityEdited relies on FLoaded
    // to tell typing from filling.
    connect(KreE, &QLineEdit::textChanged, this,
            [this] { QuantityEdited(KreE, "OSF_STF_KRE", GivE, "OSF_STF_GIV"); });
    connect(GivE, &QLineEdit::textChanged, this,
            [this] { QuantityEdited(GivE, "OSF_STF_GIV", KreE, "OSF_STF_KRE"); });
    connect(LinkBtn, &QPushButton::clicked, this, [this] { LinkBtnClick(); });
    connect(JobBtn, &QPushButton::clicked, this, [this] {
        // The picker works with the course's tariff. Cancelling it returns before anything in the
        // line is touched.
        TServicePick pick;
        if (!PickService(Dm().OrdNumber(QStringLiteral("ORD_TRF_NO")), pick))
            return;
        SetField("OSF_JOB_NO", pick.JobNo);
        // The picked code is shown as the editor's own text, not a typed one; setText also clears
        // the modified flag, so leaving the edit does not look the code up again.
        const bool loaded = FLoaded;
        FLoaded = false;
        JobCodeE->setText(pick.Denote);
        FLoaded = loaded;
        JobNameE->setText(pick.Name);
    });
    OnCodeTyped(JobCodeE, &TLibDM::GetJobByCode, [this](double key, const QString& name) {
        // An unknown code stores null, not key 0, so the line then refers to no service.
        SetField("OSF_JOB_NO", key != 0 ? QVariant(key) : QVariant());
        JobNameE->setText(name);
    });
    connect(DocBtn, &QPushButton::clicked, this, [this] {
        const double doc = LibDM()->SelectDoc(DocE);
        // A zero key leaves the line's specialist as it was.
        if (doc != 0)
            SetField("OSF_DOC_NO", doc);
    });
    connect(CabBtn, &QPushButton::clicked, this, [this] {
        // A cancelled picker leaves the room and its code.
        const double cab = PickCabinet(nullptr, CabE);
        if (cab != 0)
            SetField("OSF_CAB_NO", cab);
    });
    connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { CancelBtnClick(); });
    LocalizeForm(this);
}

TQuery& TOrdStfForm::Q() const
{
    // The constructor already calls this for its bindings, so OrdsDM() must give a module before
    // the form is created.
    return OrdsDM()->UdiStfQuery();
}

void TOrdStfForm::showEvent(QShowEvent* event)
{
    // Down while defaults and texts are filled in, so that none of it counts as a user's edit.
    FLoaded = false;
    if (Tag == 1)
        InitNewMaterialLine();
    TEditorForm::showEvent(event);
    ShowNames();
    // Must follow ShowNames, since the old log text is taken from the name and total on display.
    if (Tag != 1)
        ShowMaterialLine();
    FLoaded = true;
    SetChanged(false);
}

void TOrdStfForm::InitNewMaterialLine()
{
    TOrdsDM& dm = Dm();
    SetField("OSF_WAR_NO", dm.NewOsfWarNo);
    SetField("OSF_ORD_NO", dm.OrdNo());
    SetField("OSF_PAT_NO", dm.OrdNumber(QStringLiteral("ORD_PAT_NO")));
    SetField("OSF_PMT_NO", dm.OrdNumber(QStringLiteral("ORD_PMT_NO")));
    // Without a valid date from an earlier line the field stays null.
    SetField("OSF_DATE", dm.LineDate.isValid() ? QVariant(dm.LineDate) : QVariant());
    SetField("OSF_DOC_NO", dm.NewOsfDocNo);
    SetField("OSF_CAB_NO", PreDM() ? PreDM()->CabNo : 0.0);
    // When materials are kept by service, the new line is tied to the service row the module's
    // table stands on, and takes that row's service.
    if (dm.StfsByJobMode && dm.TabJobQuery().Active() && !dm.TabJobQuery().IsEmpty()) {
        SetField("OSF_OJB_NO", dm.TabJobQuery().FieldByName(QStringLiteral("OJB_NO")).Value());
        SetField("OSF_JOB_NO", dm.TabJobQuery().FieldByName(QStringLiteral("OJB_JOB_NO")).Value());
    }
    // Currency and price are starting values; choosing a batch overwrites both. Until then the
    // price is 0 and so is any total.
    SetField("OSF_STF_CUR_NO", dm.OrdNumber(QStringLiteral("ORD_CRN_NO")));
    SetField("OSF_STF_PRC", 0.0);
}

void TOrdStfForm::ShowNames()
{
    // A material tied to a service line keeps that line's service, so the code and its picker are
    // disabled.
    const bool byJob =
        Dm().StfsByJobMode && Q().FieldByName(QStringLiteral("OSF_OJB_NO")).AsFloat() != 0;
    JobCodeE->setEnabled(!byJob);
    JobBtn->setEnabled(!byJob);
    QString name;
    LibDM()->GetJobByNo(JobCodeE, name, Num("OSF_JOB_NO"));
    JobNameE->setText(name);
    DocE->setText(OrdPersonName(Num("OSF_DOC_NO")));
    LibDM()->GetCabByNo(CabE, name, Num("OSF_CAB_NO"));
    QString sch;
    LibDM()->GetDivByNo(nullptr, sch, name, Num("OSF_WAR_NO"));
    WarE->setText(name);
    LibDM()->GetStfByNo(UnitE, name, Num("OSF_STF_NO"));
    StfNameE->setText(name);
    ParE->setText(NumberText(Q().FieldByName(QStringLiteral("OSF_PAR_NO")).Value()));
    PrcE->setText(NumberText(Q().FieldByName(QStringLiteral("OSF_STF_PRC")).Value()));
    // The course's currency beside the price.
    LibDM()->GetCurByNo(CurE, nullptr, Dm().OrdNumber(QStringLiteral("ORD_CRN_NO")));
    // Setting these two texts fires QuantityEdited. Call this method with FLoaded down, or the
    // display would write the fields back and mark the line changed.
    KreE->setText(NumberText(Q().FieldByName(QStringLiteral("OSF_STF_KRE")).Value()));
    GivE->setText(NumberText(Q().FieldByName(QStringLiteral("OSF_STF_GIV")).Value()));
    RecalcTotal();
}

void TOrdStfForm::ShowMaterialLine()
{
    // The line's state before editing; AfterOk builds the matching text after it.
    Dm().OldOsfText = QStringLiteral("< ") + StfNameE->text() + GetMes(589) + TotalL->text() +
                      QStringLiteral(" >");
}

void TOrdStfForm::RecalcTotal()
{
    if (KreE->text().trimmed().isEmpty())
        return;
    const std::optional<double> kre = TextToFloat(KreE->text());
    // Takes the price from the field and the quantity from the consumed edit; the issued quantity
    // plays no part. Price 12.5 and quantity 3 show 37.50.
    if (kre)
        TotalL->setText(QString::number(Num("OSF_STF_PRC") * *kre, 'f', 2));
}

void TOrdStfForm::QuantityEdited(QLineEdit* edit, const char* field, QLineEdit* linked,
                                 const char* linkedField)
{
    if (!FLoaded)
        return;
    const QString text = edit->text().trimmed();
    const std::optional<double> v = TextToFloat(text);
    // Empty or unreadable text becomes null, which CheckRequired refuses for the consumed
    // quantity.
    SetField(field, text.isEmpty() || !v ? QVariant() : QVariant(*v));
    if (LinkCB->isChecked() && linked->text() != edit->text()) {
        // The blocker keeps the linked edit from calling back here, which is why its field has to
        // be set by hand. With the box ticked, typing 2 as issued puts 2 into both fields.
        const QSignalBlocker block(linked);
        linked->setText(edit->text());
        SetField(linkedField, text.isEmpty() || !v ? QVariant() : QVariant(*v));
    }
    // Comes after the link step, because typing the issued quantity may just have changed the
    // consumed one.
    RecalcTotal();
    SetChanged(true);
}

void TOrdStfForm::LinkBtnClick()
{
    // Ticking copies nothing by itself; the quantities meet at the next edit of either.
    LinkCB->setChecked(!LinkCB->isChecked());
    KreE->setFocus();
}

void TOrdStfForm::ParSelBtnClick()
{
    TLotPickRequest request;
    // The search starts from the line's present material and store; a new line has its default
    // store.
    request.StfNo = Num("OSF_STF_NO");
    request.DivNo = Num("OSF_WAR_NO");
    TLotPick lot;
    if (!PickStoreLot(request, lot))
        return;
    // These fields describe one batch and must change together, or price and currency would no
    // longer belong to the batch stored.
    SetField("OSF_WAR_NO", lot.DivNo);
    SetField("OSF_PAR_NO", lot.ParNo);
    SetField("OSF_STF_NO", lot.StfNo);
    SetField("OSF_FAS", lot.Fas);
    SetField("OSF_FAL", lot.Fal);
    SetField("OSF_FAS_NO", lot.FasNo);
    SetField("OSF_STF_PRC", lot.Prc);
    SetField("OSF_STF_CUR_NO", lot.CurNo);
    const bool loaded = FLoaded;
    // ShowNames rewrites the quantity edits, so FLoaded goes down around it and then returns to
    // its former state. The refill also recalculates the total at the new price.
    FLoaded = false;
    ShowNames();
    FLoaded = loaded;
    // Fixed format without decimals prints the whole number; the default format would turn 1234567
    // into 1.23457e+06.
    BalanceGB->setTitle(QStringLiteral("Остаток в партии ") + QString::number(lot.ParNo, 'f', 0));
    StoreBalanceL->setText(QString::number(lot.StoreBalance, 'g', 12));
    OnHandBalanceL->setText(QString::number(lot.OnHandBalance, 'g', 12));
    BalanceGB->show();
    SetChanged(true);
    KreE->setFocus();
}

bool TOrdStfForm::CheckRequired()
{
    // The material is judged by its displayed name, the consumed quantity by its field. A typed
    // zero passes, and the issued quantity may stay empty.
    const bool ok = !StfNameE->text().trimmed().isEmpty() &&
                    !Q().FieldByName(QStringLiteral("OSF_STF_KRE")).IsNull();
    if (!ok)
        ShowWarning(GetMes(590));
    return ok;
}

bool TOrdStfForm::Validate()
{
    return CheckRequired();
}

void TOrdStfForm::AfterOk()
{
    if (Tag == 1) {
        Dm().LogOsf(QStringLiteral("I"));
    } else {
        // Built from the widgets as they stand on acceptance, and set before LogOsf is called. An
        // insert has no earlier state, so no pair of texts is prepared for it.
        Dm().NewOsfText = QStringLiteral("< ") + StfNameE->text() + GetMes(591) + TotalL->text() +
                          QStringLiteral(" >");
        Dm().LogOsf(QStringLiteral("U"));
    }
}
