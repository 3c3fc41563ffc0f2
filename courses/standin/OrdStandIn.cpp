/*
 * Builds the editor window of one bill, a course of treatment with its service and material lines,
 * and the functions that open it for a new or an existing record. The form works on the queries
 * and totals of the shared TOrdsDM, which must exist before the form is constructed, because the
 * grids and bindings attach to its queries there. An opener prepares NewOrd for a new bill and
 * hands the form to the insert or update helper. Showing the form loads the row and its sums,
 * stored line changes pass through AfterLines, and AfterOk writes the log entry.
 */
#include "courses/standin/OrdStandIn.h"

#include "core/db/Query.h"
#include "core/db/QueryModel.h"
#include "core/db/SharedQueries.h"
#include "core/lib/BaseLib.h"
#include "core/lib/LibData.h"
#include "core/lib/Localization.h"
#include "core/lib/UdiData.h"
#include "core/shell/MainState.h"
#include "core/shell/PreData.h"
#include "core/shell/RecordOpeners.h"
#include "core/shell/UserRights.h"
#include "core/ui/Dialogs.h"
#include "core/ui/FieldBinder.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace {

QPushButton* Button(QWidget* parent, const char* name, const QString& text)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    // In a dialog an auto-default button answers Enter pressed in another field. Enter in CodeE
    // has its own handler, AddByCode, and must not press some button as well.
    b->setAutoDefault(false);
    return b;
}

QTableView* Grid(QWidget* parent, const char* name)
{
    auto* g = new QTableView(parent);
    g->setObjectName(QLatin1String(name));
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->verticalHeader()->hide();
    return g;
}

// Shows only the listed columns under their titles.
TQueryModel* Attach(QTableView* view, TQuery& query,
                    const QList<QPair<const char*, const char*>>& columns)
{
    // The view is the model's parent, so the model goes with the grid. The query is only referred
    // to, here and in the lambda below, and has to outlive both.
    auto* model = new TQueryModel(&query, view);
    QStringList shown;
    for (const auto& [field, title] : columns) {
        model->SetColumnTitle(QLatin1String(field), QString::fromUtf8(title));
        shown << QLatin1String(field);
    }
    model->AttachView(view);
    // Runs again after each model reset, since the model's columns come from the query and may
    // then differ. Field names are compared in upper case, so the names in `columns` must be
    // written in upper case or their columns stay hidden.
    auto hide = [view, &query, model, shown] {
        for (int c = 0; c < model->columnCount(); ++c)
            view->setColumnHidden(c, !shown.contains(query.FieldName(c).toUpper()));
        // In the order listed, whatever the order of the select.
        QHeaderView* header = view->horizontalHeader();
        // Places are filled from the left: the first listed field moves to place 0, the second to
        // place 1, and a later move does not disturb the places already filled. Sections move by
        // visual index, while the query knows the logical one, hence the conversion. A field the
        // select does not return is skipped.
        for (int i = 0; i < shown.size(); ++i) {
            const int logical = query.FindFieldIndex(shown[i]);
            if (logical >= 0)
                header->moveSection(header->visualIndex(logical), i);
        }
    };
    QObject::connect(model, &QAbstractItemModel::modelReset, view, hide);
    // The connection covers later resets only; the columns present now need this first call.
    hide();
    return model;
}

// Expects a select with the key first and the shown text second. The key is stored as a number, so
// that findData with a number read from the bill's row can match it. The box is emptied first
// because the form fills it at every show.
void Fill(QComboBox* combo, const QString& sql)
{
    combo->clear();
    TQuery q(&RequireMainDatabase());
    q.SetSql(sql);
    for (q.Open(); !q.Eof(); q.Next())
        combo->addItem(q.Fields(1).AsString(), q.Fields(0).AsFloat());
}

// Two decimals with a point whatever the locale: 1234.5 gives "1234.50".
QString Money(double v)
{
    return QString::number(v, 'f', 2);
}

// TOrvForm has no test of its own: it gets 101, as does any unlisted name.
int OrdTypeOf(const QString& form)
{
    if (form == QLatin1String("TOrdForm"))
        return 102;
    if (form == QLatin1String("TOrcForm"))
        return 103;
    return 101;
}

} // namespace

// Creates the widgets, then attaches the grids and bindings to the module's queries, then connects
// the handlers. No values of the bill are read into the boxes here; showEvent does that, so one
// form object can be shown again.
TOrdStandInForm::TOrdStandInForm()
{
    setObjectName(QStringLiteral("OrdStandInForm"));
    setWindowTitle(QStringLiteral("Счет / курс лечения"));
    TOrdsDM& dm = Dm();

    auto* head = new QGridLayout;
    NumberL = new QLabel(this);
    NumberL->setObjectName(QStringLiteral("NumberL"));
    StartE = new QLineEdit(this);
    StartE->setObjectName(QStringLiteral("StartE"));
    StartE->setInputMask(QStringLiteral("99.99.9999;_"));
    TitleE = new QLineEdit(this);
    TitleE->setObjectName(QStringLiteral("TitleE"));
    TitleE->setMaxLength(128);
    NoteE = new QLineEdit(this);
    NoteE->setObjectName(QStringLiteral("NoteE"));
    NoteE->setMaxLength(128);
    TrfCB = new QComboBox(this);
    TrfCB->setObjectName(QStringLiteral("TrfCB"));
    CurCB = new QComboBox(this);
    CurCB->setObjectName(QStringLiteral("CurCB"));
    KoE = new QLineEdit(this);
    KoE->setObjectName(QStringLiteral("KoE"));
    head->addWidget(new QLabel(QStringLiteral("Номер:"), this), 0, 0);
    head->addWidget(NumberL, 0, 1);
    head->addWidget(new QLabel(QStringLiteral("Дата нач."), this), 0, 2);
    head->addWidget(StartE, 0, 3);
    head->addWidget(new QLabel(QStringLiteral("Титул:"), this), 1, 0);
    head->addWidget(TitleE, 1, 1, 1, 3);
    head->addWidget(new QLabel(QStringLiteral("Комментарий:"), this), 2, 0);
    head->addWidget(NoteE, 2, 1, 1, 3);
    head->addWidget(new QLabel(QStringLiteral("Тариф:"), this), 3, 0);
    head->addWidget(TrfCB, 3, 1);
    head->addWidget(new QLabel(QStringLiteral("Валюта:"), this), 3, 2);
    head->addWidget(CurCB, 3, 3);
    head->addWidget(new QLabel(QStringLiteral("КО:"), this), 4, 0);
    head->addWidget(KoE, 4, 1);

    auto* jobsGB = new QGroupBox(QStringLiteral("Услуги"), this);
    auto* jobsL = new QVBoxLayout(jobsGB);
    auto* entry = new QHBoxLayout;
    CodeE = new QLineEdit(jobsGB);
    CodeE->setObjectName(QStringLiteral("CodeE"));
    CodeE->setPlaceholderText(QStringLiteral("Код услуги"));
    QntE = new QLineEdit(QStringLiteral("1"), jobsGB);
    QntE->setObjectName(QStringLiteral("QntE"));
    QntE->setMaximumWidth(60);
    AddJobBtn = Button(jobsGB, "AddJobBtn", QStringLiteral("&Добавить"));
    UpdJobBtn = Button(jobsGB, "UpdJobBtn", QStringLiteral("&Изменить..."));
    DelJobBtn = Button(jobsGB, "DelJobBtn", QStringLiteral("&Удалить"));
    DoneAllBtn = Button(jobsGB, "DoneAllBtn", QStringLiteral("В&ыполнено все"));
    entry->addWidget(new QLabel(QStringLiteral("Код:"), jobsGB));
    entry->addWidget(CodeE);
    entry->addWidget(new QLabel(QStringLiteral("Кол-во:"), jobsGB));
    entry->addWidget(QntE);
    entry->addWidget(AddJobBtn);
    entry->addStretch();
    entry->addWidget(UpdJobBtn);
    entry->addWidget(DelJobBtn);
    entry->addWidget(DoneAllBtn);
    JobsGrid = Grid(jobsGB, "JobsGrid");
    jobsL->addLayout(entry);
    jobsL->addWidget(JobsGrid);

    auto* stfsGB = new QGroupBox(QStringLiteral("Материалы"), this);
    auto* stfsL = new QVBoxLayout(stfsGB);
    auto* stfBtns = new QHBoxLayout;
    InsStfBtn = Button(stfsGB, "InsStfBtn", QStringLiteral("Д&обавить материал..."));
    UpdStfBtn = Button(stfsGB, "UpdStfBtn", QStringLiteral("Изм&енить..."));
    DelStfBtn = Button(stfsGB, "DelStfBtn", QStringLiteral("Уд&алить"));
    stfBtns->addWidget(InsStfBtn);
    stfBtns->addWidget(UpdStfBtn);
    stfBtns->addWidget(DelStfBtn);
    stfBtns->addStretch();
    StfsGrid = Grid(stfsGB, "StfsGrid");
    stfsL->addLayout(stfBtns);
    stfsL->addWidget(StfsGrid);

    auto* totals = new QGridLayout;
    TotalPrcAllL = new QLabel(this);
    TotalPayAllL = new QLabel(this);
    TotalPriceL = new QLabel(this);
    TotalPayL = new QLabel(this);
    TotalPrcAllL->setObjectName(QStringLiteral("TotalPrcAllL"));
    TotalPayAllL->setObjectName(QStringLiteral("TotalPayAllL"));
    TotalPriceL->setObjectName(QStringLiteral("TotalPriceL"));
    TotalPayL->setObjectName(QStringLiteral("TotalPayL"));
    totals->addWidget(new QLabel(QStringLiteral("Сумма всего:"), this), 0, 0);
    totals->addWidget(TotalPrcAllL, 0, 1);
    totals->addWidget(new QLabel(QStringLiteral("Сумма всего с КО:"), this), 0, 2);
    totals->addWidget(TotalPayAllL, 0, 3);
    totals->addWidget(new QLabel(QStringLiteral("Итого выполненные:"), this), 1, 0);
    totals->addWidget(TotalPriceL, 1, 1);
    totals->addWidget(new QLabel(QStringLiteral("Итого выполненные с КО  -> к оплате:"), this), 1,
                      2);
    totals->addWidget(TotalPayL, 1, 3);

    OKBtn = Button(this, "OKBtn", QStringLiteral("&OK"));
    CancelBtn = Button(this, "CancelBtn", QStringLiteral("От&мена"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(head);
    layout->addWidget(jobsGB, 3);
    layout->addWidget(stfsGB, 2);
    layout->addLayout(totals);
    layout->addLayout(buttons);

    // The list fixes both which columns are seen and their order from left to right; a new column
    // has to be returned by the module's query under the same name.
    FJobs = Attach(JobsGrid, dm.TabJobQuery(),
                   {{"CALC_CHECK", "В"},
                    {"OJB_DATE", "Выполнено"},
                    {"JOB_DENOTE", "Код"},
                    {"JOB_NAME", "Услуга / товар"},
                    {"OJB_JOB_QNT", "Кол-во"},
                    {"OJB_JOB_PRC", "Цена"},
                    {"CUR_DENOTE", "Вал."},
                    {"OJB_JOB_KO", "КО"},
                    {"CALC_TOT_PRC", "Сумма"},
                    {"CALC_TOT_PRK", "Сумма с КО"},
                    {"PER_FULL_NAME", "Специалист 1"}});
    FStfs = Attach(StfsGrid, dm.TabStfQuery(),
                   {{"OSF_DATE", "Дата"},
                    {"STUFF_NAME", "Материал"},
                    {"OSF_STF_KRE", "Расход"},
                    {"OSF_STF_GIV", "Выдача"},
                    {"UNIT_DENOTE", "Ед."},
                    {"OSF_STF_PRC", "Цена"},
                    {"CALC_TOT_PRC", "Сумма"},
                    {"CUR_DENOTE", "Вал."}});

    // Only these three fields are bound. Tariff, currency and KO are filled by showEvent and
    // written by their own handlers below.
    Binder().BindDate(StartE, &dm.UdiQuery(), QStringLiteral("ORD_STRT"));
    Binder().Bind(TitleE, &dm.UdiQuery(), QStringLiteral("ORD_TITLE"));
    Binder().Bind(NoteE, &dm.UdiQuery(), QStringLiteral("ORD_NOTE"));

    connect(AddJobBtn, &QPushButton::clicked, this, [this] { AddByCode(); });
    connect(CodeE, &QLineEdit::returnPressed, this, [this] { AddByCode(); });
    // `activated` fires on the user's choice only, not on setCurrentIndex, so filling the boxes in
    // showEvent does not set off a change of tariff or currency.
    connect(TrfCB, &QComboBox::activated, this, [this] { TariffChosen(); });
    connect(CurCB, &QComboBox::activated, this, [this] { CurrencyChosen(); });
    // textEdited likewise ignores the setText of showEvent. Text that does not parse, such as a
    // half-typed number, leaves the last good factor in the row. The factor is written to the bill
    // only; AddByCode passes it on to lines added afterwards.
    connect(KoE, &QLineEdit::textEdited, this, [this] {
        if (const std::optional<double> ko = TextToFloat(KoE->text())) {
            Dm().SetOrdValue(QStringLiteral("ORD_ARGENCY_FACTOR"), *ko);
            SetChanged(true);
        }
    });
    // The module's editing calls return whether something was stored, and AfterLines refreshes
    // only then, so a cancelled edit leaves the bill unmarked.
    connect(UpdJobBtn, &QPushButton::clicked, this, [this] { AfterLines(Dm().UpdOjb()); });
    connect(JobsGrid, &QTableView::doubleClicked, this, [this] { AfterLines(Dm().UpdOjb()); });
    connect(DelJobBtn, &QPushButton::clicked, this, [this] { AfterLines(Dm().DelOjb()); });
    connect(DoneAllBtn, &QPushButton::clicked, this, [this] {
        Dm().DoneAllOjbs(Dm().LineDate);
        AfterLines(true);
    });
    connect(InsStfBtn, &QPushButton::clicked, this, [this] { AfterLines(Dm().InsOsf()); });
    connect(UpdStfBtn, &QPushButton::clicked, this, [this] { AfterLines(Dm().UpdOsf()); });
    connect(StfsGrid, &QTableView::doubleClicked, this, [this] { AfterLines(Dm().UpdOsf()); });
    connect(DelStfBtn, &QPushButton::clicked, this, [this] { AfterLines(Dm().DelOsf()); });
    connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { CancelBtnClick(); });

    // A reader without the right to write sees the course, changes nothing.
    const bool readOnly = HasUserFunction(CourseRights::ReadOnly);
    for (QWidget* w : std::initializer_list<QWidget*>{AddJobBtn, UpdJobBtn, DelJobBtn, DoneAllBtn,
                                                      InsStfBtn, UpdStfBtn, DelStfBtn, CodeE})
        w->setEnabled(!readOnly);
    resize(1000, 680);
    LocalizeForm(this);
}

// Looks the module up at each call instead of keeping a pointer, as it may be replaced with a new
// login. There is no null check: OpenCourseStandIn makes sure of the module before the form is
// created.
TOrdsDM& TOrdStandInForm::Dm() const
{
    return *OrdsDM();
}

// Copies NewOrd into the row being inserted, so the row must already be open for writing. Zeros
// are replaced where a default exists: type 101, the logged-in user as specialist 1, currency 100,
// the server's time as the start. Client and tariff are written as they are, 0 included.
void TOrdStandInForm::ApplyNewCourseDefaults()
{
    TOrdsDM& dm = Dm();
    const TNewOrderValues& v = dm.NewOrd;
    TQuery& q = dm.UdiQuery();
    auto set = [&q](const char* field, const QVariant& value) {
        q.FieldByName(QLatin1String(field)).SetValue(value);
    };
    // In NewOrd 0 means "none", and the row stores that as NULL: organisation 0 becomes NULL,
    // organisation 57 stays 57.
    auto key = [](double k) { return k != 0 ? QVariant(k) : QVariant(); };
    set("ORD_STRT", v.Start.isValid() ? v.Start : ServerNow());
    set("ORD_TYPE", v.Type != 0 ? v.Type : 101);
    set("ORD_PAT_NO", v.PatNo);
    set("ORD_DOC1_NO", v.Doc1No != 0 ? v.Doc1No : MainState().UserPerNo);
    set("ORD_ORG_NO", key(v.OrgNo));
    set("ORD_CNT_NO", key(v.CntNo));
    set("ORD_VIS_NO", key(v.VisNo));
    set("ORD_CAB_NO", key(v.CabNo));
    set("ORD_ENC_NO", key(v.EncNo));
    set("ORD_PLA_NO", key(v.PlaNo));
    set("ORD_PERS_COUNT", v.PersCount != 0 ? QVariant(v.PersCount) : QVariant());
    set("ORD_TRF_NO", v.TrfNo);
    set("ORD_PMT_NO", key(v.PmtNo));
    set("ORD_CRN_NO", v.CurNo != 0 ? v.CurNo : 100.0);
    set("ORD_DIV_NO", key(v.DivNo));
    set("ORD_ARGENCY_FACTOR", v.Ko);
    set("ORD_INC_STFS", 0);
}

// Tag 1 marks a new bill. Its defaults go into the row first, because the boxes, the title and the
// sums below are all read back from the row.
void TOrdStandInForm::showEvent(QShowEvent* event)
{
    FLoaded = false;
    TOrdsDM& dm = Dm();
    if (Tag == 1)
        ApplyNewCourseDefaults();
    TEditorForm::showEvent(event);
    // Tariffs switched off with '-' are left out. NULL needs its own test, since in SQL a
    // comparison of NULL with '-' is not true and would drop those rows.
    Fill(TrfCB, QStringLiteral("select TRF_NO, TRF_NAME from TARIFFS where (TRF_ON_OFF <> '-') "
                               "or (TRF_ON_OFF is null) order by TRF_NAME"));
    Fill(CurCB, QStringLiteral("select CURRENCY_NO, CUR_NAME from CURRENCY order by CURRENCY_NO"));
    // findData gives -1 for a tariff missing from the list, for instance one switched off since;
    // the box is then blank while the row keeps its tariff until the user picks another.
    TrfCB->setCurrentIndex(TrfCB->findData(dm.OrdNumber(QStringLiteral("ORD_TRF_NO"))));
    CurCB->setCurrentIndex(CurCB->findData(dm.OrdNumber(QStringLiteral("ORD_CRN_NO"))));
    // Up to 12 significant digits without trailing zeros: 0.85 is shown as "0.85", not "0.850000".
    KoE->setText(QString::number(dm.OrdNumber(QStringLiteral("ORD_ARGENCY_FACTOR")), 'g', 12));
    // The key is a double; format 'f' with no decimals shows 1234567 in full, where the default
    // format would give "1.23457e+06".
    NumberL->setText(QString::number(dm.OrdNo(), 'f', 0));
    dm.CourseOpened();
    dm.CalcJobsSum();
    dm.CalcStfsSum();
    // The sums before any editing, for example "< 1500.00 / с КО: 1350.00 >". It has to follow
    // both Calc calls, which bring Totals up to date, and precede the user's first change. AfterOk
    // builds NewOrdText in the same form.
    dm.OldOrdText = QStringLiteral("< %1 / с КО: %2 >")
                        .arg(Money(dm.Totals.TotalPrice), Money(dm.Totals.TotalPay));
    const QString type = Tag == 1 ? QStringLiteral("Новый счет") : QStringLiteral("Счет");
    QString client;
    if (const double pat = dm.OrdNumber(QStringLiteral("ORD_PAT_NO")))
        client = SelectStr(QStringLiteral("select PER_FULL_NAME from PERSONS where PER_NO = :No"),
                           {{QStringLiteral("No"), pat}});
    setWindowTitle(type + QStringLiteral(" / курс лечения: ") + client);
    ShowTotals();
    FLoaded = true;
    // Set last, so that whatever the loading did to the mark is overwritten: a new bill starts as
    // changed, an existing one as unchanged.
    SetChanged(Tag == 1);
}

// Only copies Totals to the labels; the caller must have run CalcJobsSum and CalcStfsSum before.
void TOrdStandInForm::ShowTotals()
{
    const TOrdTotals& t = Dm().Totals;
    TotalPrcAllL->setText(Money(t.TotalPrcAll));
    TotalPayAllL->setText(Money(t.TotalPayAll));
    TotalPriceL->setText(Money(t.TotalPrice));
    TotalPayL->setText(Money(t.TotalPay));
}

// The common end of every change to the lines. Both lists are re-read before the sums are
// calculated, and the labels come after the sums, or they would show the old amounts. Services and
// materials are refreshed together whichever of them changed. With `stored` false nothing is
// touched.
void TOrdStandInForm::AfterLines(bool stored)
{
    if (!stored)
        return;
    Dm().RefreshJobs();
    Dm().RefreshStfs();
    Dm().CalcJobsSum();
    Dm().CalcStfsSum();
    ShowTotals();
    SetChanged(true);
}

// Adds a service line by the typed code, from the button or from Enter in CodeE. Returns true only
// when a line was inserted; an empty code ends quietly, an unknown one with a warning.
bool TOrdStandInForm::AddByCode()
{
    const QString code = CodeE->text().trimmed();
    if (code.isEmpty())
        return false;
    TOrdsDM& dm = Dm();
    double trf = dm.OrdNumber(QStringLiteral("ORD_TRF_NO"));
    double job = 0, rate = 0, price = 0;
    QString name;
    // `job` starts at 0 and is still 0 after the call when the code was not found, which is what
    // the test below relies on.
    LibDM()->GetJobPrcByCode(code, job, name, rate, price, trf);
    if (job == 0) {
        ShowWarning(QStringLiteral("Услуга с кодом \"%1\" не найдена в тарифе счета.").arg(code));
        return false;
    }
    // A quantity that does not parse counts as 1.
    const double qnt = TextToFloat(QntE->text()).value_or(1);
    // A result of 0 means no line was inserted. The code then stays in the box for another try and
    // the bill's tariff is left alone.
    if (dm.InsOjbLine(job, qnt, dm.OrdNumber(QStringLiteral("ORD_ARGENCY_FACTOR")), dm.LineDate) ==
        0)
        return false;
    // Reached only once the line is in. The code is cleared for the next entry, while QntE keeps
    // its quantity.
    dm.ChgOrdTrf(trf);
    CodeE->clear();
    AfterLines(true);
    return true;
}

// The box is set again from `trf` after ChgOrdTrf, so it shows the tariff that variable holds
// after the call rather than just the row clicked.
void TOrdStandInForm::TariffChosen()
{
    double trf = TrfCB->currentData().toDouble();
    Dm().ChgOrdTrf(trf);
    TrfCB->setCurrentIndex(TrfCB->findData(trf));
    AfterLines(true);
}

// The new currency goes into the row first, so that the two calls after it work on a bill already
// in that currency. The tariff is not being changed: the bill's own number is handed back to
// ChgOrdTrf.
void TOrdStandInForm::CurrencyChosen()
{
    Dm().SetOrdValue(QStringLiteral("ORD_CRN_NO"), CurCB->currentData().toDouble());
    double trf = Dm().OrdNumber(QStringLiteral("ORD_TRF_NO"));
    Dm().ChgOrdTrf(trf);
    Dm().RecalcStfPrices();
    AfterLines(true);
}

// Calculates the sums afresh so that the log entry matches the final lines. A new bill is logged
// as "I"; for an existing one NewOrdText must be set before the "U" entry is written.
void TOrdStandInForm::AfterOk()
{
    TOrdsDM& dm = Dm();
    dm.CalcJobsSum();
    dm.CalcStfsSum();
    if (Tag == 1) {
        dm.LogOrderChange(QStringLiteral("I"));
    } else {
        dm.NewOrdText = QStringLiteral("< %1 / с КО: %2 >")
                            .arg(Money(dm.Totals.TotalPrice), Money(dm.Totals.TotalPay));
        dm.LogOrderChange(QStringLiteral("U"));
    }
}

// --- openers
// ---------------------------------------------------------------------------------------

TNewOrderValues NewOrderFromHandOver(int ordType)
{
    // Collects the starting values of a new bill, the more specific source first: what the UdiDM
    // module hands over, then the client's record, the organisation's, and last the settings in
    // PreDM. A module that does not exist is skipped and its values keep their defaults.
    TNewOrderValues v;
    v.Type = ordType;
    v.Start = ServerNow();
    if (TUdiDM* udi = UdiDM()) {
        v.PatNo = udi->NewPerNo;
        v.OrgNo = udi->NewOrgNo;
        v.CntNo = udi->NewCntNo;
        v.CabNo = udi->NewCabNo;
        v.Doc1No = udi->NewDocNo;
        v.DivNo = udi->NewDivNo;
    }
    // The tariff and payment method of the client, else of the organisation, else the settings'.
    auto pick = [](const char* sql, double key, double& trf, double& pmt) {
        // The search ends with the first tariff found, but a payment method found earlier is kept.
        // A client with tariff 0 and method 7 and an organisation with tariff 12 and method 3 give
        // tariff 12, method 7. If the client has a tariff but no method, the organisation is not
        // asked and the method comes from the settings.
        if (key == 0 || trf != 0)
            return;
        TQuery q(&RequireMainDatabase());
        q.SetSql(QString::fromLatin1(sql));
        q.SetParam(QStringLiteral("No"), key);
        q.Open();
        if (q.Eof())
            return;
        trf = q.Fields(0).AsFloat();
        if (pmt == 0)
            pmt = q.Fields(1).AsFloat();
    };
    pick("select PER_TRF_NO, PER_PMT_NO from PERSONS where PER_NO = :No", v.PatNo, v.TrfNo,
         v.PmtNo);
    pick("select ORG_TRF_NO, ORG_PMT_NO from ORGANIZATIONS where ORG_NO = :No", v.OrgNo, v.TrfNo,
         v.PmtNo);
    if (v.PatNo != 0) {
        const double ko =
            SelectFloat(QStringLiteral("select PER_RATE_PAY from PERSONS where PER_NO = :No"),
                        {{QStringLiteral("No"), v.PatNo}});
        // A rate of 0 or less counts as not set and leaves the default factor in place.
        if (ko > 0)
            v.Ko = ko;
    }
    if (TPreDM* pre = PreDM()) {
        if (v.TrfNo == 0)
            v.TrfNo = pre->TrfNo;
        if (v.PmtNo == 0)
            v.PmtNo = pre->PmtNo;
        if (v.DivNo == 0)
            v.DivNo = pre->DivNo;
        // Taken without a test, unlike the values above; a 0 here becomes currency 100 in
        // ApplyNewCourseDefaults.
        v.CurNo = pre->CalcCurNo;
    }
    return v;
}

// Opens the editor for bill `ordNo`, or for a new bill when it is 0. `ordType` matters for a new
// bill only; an existing one keeps the type in its row.
bool OpenCourseStandIn(int ordType, double ordNo)
{
    // Owned by the login's shared modules: a new login, which may open another database, takes
    // it away with them.
    TOrdsDM* dm = EnsureOrdsDM(UdiDM() ? static_cast<QObject*>(UdiDM()) : qApp);
    // Without the module there are no queries for the form to attach to, so the form must not be
    // created.
    if (!dm)
        return false;
    if (ordNo == 0) {
        // Filled whole: nothing of an earlier opener reaches this course.
        dm->NewOrd = NewOrderFromHandOver(ordType);
        // NewOrd has to be complete by now, as the form reads it while being shown. The key of the
        // new bill comes from the sequence ORD_NO_SEQ.
        return InsertViaForm(dm->UdiQuery(), nullptr, QStringLiteral("ORD_NO_SEQ"),
                             QStringLiteral("ORD_NO"), EditorOf<TOrdStandInForm>(), dm->Database());
    }
    return UpdateViaFormKey(dm->UdiQuery(), nullptr, dm->Database(), QStringLiteral("ORD_NO"),
                            EditorOf<TOrdStandInForm>(), ordNo);
}

// Registers one opener under each of three form names. They share the same editor and differ only
// in the type a new bill gets.
void RegisterCourseStandIns()
{
    for (const char* form : {"TOrvForm", "TOrdForm", "TOrcForm"}) {
        const int type = OrdTypeOf(QLatin1String(form));
        // The type is captured by value, since the opener is called long after this loop has
        // ended. A key of 0 passed to it starts a new bill.
        RegisterRecordOpener(QLatin1String(form),
                             [type](double key) { return OpenCourseStandIn(type, key); });
    }
}
