#include "catalogue/pricelist/JobForm.h"

#include "catalogue/CatalogueSql.h"
#include "catalogue/materials/StuffSel.h"
#include "core/db/DbError.h"
#include "core/lib/BaseLib.h"
#include "core/db/Query.h"
#include "core/db/QueryModel.h"
#include "core/db/SharedQueries.h"
#include "core/lib/Messages.h"
#include "core/shell/PreData.h"
#include "core/shell/UserRights.h"
#include "core/ui/Dialogs.h"
#include "core/ui/ModalRunner.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace {

using CatalogueSql::Str;

std::optional<double> Number(const QString& text)
{
    return TextToFloat(text);
}

QString NumberText(const std::optional<double>& v)
{
    return v ? QString::number(*v, 'g', 15) : QString();
}

QTableView* Grid(QWidget* parent, const char* name)
{
    auto* g = new QTableView(parent);
    g->setObjectName(QLatin1String(name));
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->verticalHeader()->hide();
    g->horizontalHeader()->setStretchLastSection(true);
    return g;
}

} // namespace

// --- price editor --------------------------------------------------------------------------------

TJobPrcForm::TJobPrcForm(TJobEditSession& session, const TJobPrice& price, QWidget* parent)
    : QDialog(parent), Price(price), FSession(session)
{
    setObjectName(QStringLiteral("JobPrcForm"));
    setWindowTitle(Str("Тарифная стоимость услуги"));
    auto* form = new QFormLayout(this);
    TrfCB = new QComboBox(this);
    TrfCB->setObjectName(QStringLiteral("JPR_TRF_NOE"));
    CurCB = new QComboBox(this);
    CurCB->setObjectName(QStringLiteral("JPR_CURRENCY_NOE"));
    TDatabase& db = RequireMainDatabase();
    {
        // Switched-off tariffs are not offered (the row's own tariff stays).
        TQuery q(&db);
        q.SetSql(QStringLiteral("select TRF_NO, TRF_NAME from TARIFFS where (TRF_ON_OFF is null) "
                                "or (TRF_ON_OFF <> '-') or (TRF_NO = :Own) order by TRF_NAME"));
        q.SetParam(QStringLiteral("Own"), price.Tariff);
        for (q.Open(); !q.Eof(); q.Next())
            TrfCB->addItem(q.Fields(1).AsString(), q.Fields(0).AsLargeInt());
        TQuery c(&db);
        c.SetSql(
            QStringLiteral("select CURRENCY_NO, CUR_DENOTE from CURRENCY order by CURRENCY_NO"));
        for (c.Open(); !c.Eof(); c.Next())
            CurCB->addItem(c.Fields(1).AsString(), c.Fields(0).AsLargeInt());
    }
    TrfCB->setCurrentIndex(TrfCB->findData(price.Tariff));
    CurCB->setCurrentIndex(CurCB->findData(price.Currency));
    CostE = new QLineEdit(NumberText(price.Cost), this);
    CostE->setObjectName(QStringLiteral("JPR_COSTE"));
    form->addRow(Str("Тариф :"), TrfCB);
    auto* cost = new QHBoxLayout;
    cost->addWidget(CostE);
    cost->addWidget(CurCB);
    form->addRow(Str("Цена по тарифу:"), cost);
    form->addRow(new QLabel(Str("Нормативы отчисления на зарплату:"), this));
    const double sums[4] = {price.Doc, price.Med, price.Me3, price.Me4};
    for (int i = 0; i < 4; ++i) {
        auto* row = new QHBoxLayout;
        SumE[i] = new QLineEdit(QString::number(sums[i], 'g', 15), this);
        SumE[i]->setObjectName(QStringLiteral("SumE%1").arg(i + 1));
        PercentE[i] = new QLineEdit(this);
        PercentE[i]->setObjectName(QStringLiteral("PercentE%1").arg(i + 1));
        row->addWidget(new QLabel(Str("Сумма:"), this));
        row->addWidget(SumE[i]);
        row->addWidget(new QLabel(Str("Процент:"), this));
        row->addWidget(PercentE[i]);
        row->addWidget(new QLabel(QStringLiteral("%"), this));
        form->addRow(Str("Специалисту %1:").arg(i + 1), row);
        SumTyped(i);
        connect(SumE[i], &QLineEdit::textEdited, this, [this, i] { SumTyped(i); });
        connect(PercentE[i], &QLineEdit::textEdited, this, [this, i] { PercentTyped(i); });
    }
    // The percents follow the price as last left.
    connect(CostE, &QLineEdit::editingFinished, this, [this] {
        for (int i = 0; i < 4; ++i)
            SumTyped(i);
    });
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    OKBtn = buttons->button(QDialogButtonBox::Ok);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    form->addRow(buttons);
    connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

double TJobPrcForm::Cost() const
{
    return Number(CostE->text()).value_or(0);
}

void TJobPrcForm::SumTyped(int i)
{
    const std::optional<double> p = AccrualPercent(Number(SumE[i]->text()).value_or(0), Cost());
    PercentE[i]->setText(p ? QString::number(*p, 'g', 15) : QStringLiteral("N/A"));
}

void TJobPrcForm::PercentTyped(int i)
{
    const std::optional<double> p = Number(PercentE[i]->text());
    if (!p)
        return;
    SumE[i]->setText(QString::number(AccrualFromPercent(*p, Cost()), 'g', 15));
}

void TJobPrcForm::OKBtnClick()
{
    TJobPrice p = Price;
    p.Tariff = TrfCB->currentData().toLongLong();
    p.Currency = CurCB->currentData().toLongLong();
    p.Cost = Number(CostE->text());
    double* sums[4] = {&p.Doc, &p.Med, &p.Me3, &p.Me4};
    for (int i = 0; i < 4; ++i) {
        const std::optional<double> v = Number(SumE[i]->text());
        if (!v && !SumE[i]->text().trimmed().isEmpty()) {
            ShowWarning(Str("Неверное число: ") + SumE[i]->text());
            return;
        }
        *sums[i] = v.value_or(0);
    }
    if (!Number(CostE->text()) && !CostE->text().trimmed().isEmpty()) {
        ShowWarning(Str("Неверное число: ") + CostE->text());
        return;
    }
    const QString refusal = FSession.StorePrice(p);
    if (!refusal.isEmpty()) {
        ShowWarning(refusal);
        return;
    }
    Price = p;
    accept();
}

// --- item editor ---------------------------------------------------------------------------------

TJobForm::TJobForm(TJobEditSession& session, double uetUnitPrice, QWidget* parent)
    : QDialog(parent), FSession(session), FUetUnitPrice(uetUnitPrice)
{
    setObjectName(QStringLiteral("JobForm"));
    setWindowTitle(Str("Описание и состав услуги / товара"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    const auto edit = [this, form](const char* label, const char* name, const QString& value) {
        auto* e = new QLineEdit(value, this);
        e->setObjectName(QLatin1String(name));
        form->addRow(Str(label), e);
        connect(e, &QLineEdit::textEdited, this, [this] { Changed = true; });
        return e;
    };
    const TJobFields& f = session.Fields;
    form->addRow(Str("ID:"), new QLabel(QString::number(session.JobNo()), this));
    NameE = edit("Наименование: ", "JOB_NAMEE", f.Name);
    CodeE = edit("Код:", "JOB_DENOTEE", f.Code);
    TypeCB = new QComboBox(this);
    TypeCB->setObjectName(QStringLiteral("JOB_TYPEE"));
    const std::pair<QString, const char*> kinds[] = {
        {JobKind::Service, "Услуга"},      {JobKind::Goods, "Товар"},
        {JobKind::Work, "Работа"},         {JobKind::Header, "Заголовок"},
        {JobKind::Empty, "Пустая строка"}, {JobKind::Total, "Итог"},
        {JobKind::Comment, "Комментарий"}};
    for (const auto& [kind, caption] : kinds)
        TypeCB->addItem(Str(caption), kind);
    TypeCB->setCurrentIndex(std::max(0, TypeCB->findData(f.Type)));
    connect(TypeCB, &QComboBox::activated, this, [this] { Changed = true; });
    form->addRow(Str("Тип"), TypeCB);
    FullNameE = edit("Полное наименование: ", "JOB_NAME_FULLE", f.FullName);
    NotesE = edit("Описание ", "JOB_NOTESE", f.Notes);
    ShortE = edit("Краткое наименование на чеке:", "JOB_NAME_SHORTE", f.ShortName);
    UetE = edit("УЕТ:", "JOB_UETE", NumberText(f.Uet));
    ValidE =
        edit("Срок действия:", "JOB_VALIDE",
             f.Valid.isValid() ? f.Valid.date().toString(QStringLiteral("dd.MM.yyyy")) : QString());
    CostL = new QLabel(this);
    CostL->setObjectName(QStringLiteral("CostL"));
    form->addRow(Str("Себестоимость "), CostL);
    layout->addLayout(form);
    connect(UetE, &QLineEdit::editingFinished, this, [this] {
        const std::optional<double> uet = Number(UetE->text());
        if (!uet)
            return;
        FSession.SetLabourUnits(*uet, FUetUnitPrice);
        Changed = true;
        RefreshLists();
    });

    auto* tabs = new QTabWidget(this);
    auto* pricesTab = new QWidget(tabs);
    auto* pl = new QVBoxLayout(pricesTab);
    auto* pb = new QHBoxLayout;
    const auto button = [this](QHBoxLayout* bar, const char* name, const char* text,
                               void (TJobForm::*command)()) {
        auto* b = new QPushButton(Str(text), this);
        b->setObjectName(QLatin1String(name));
        bar->addWidget(b);
        connect(b, &QPushButton::clicked, this, [this, command] {
            try {
                (this->*command)();
            } catch (const EDatabaseError& e) {
                ShowError(e.Message);
            }
        });
    };
    button(pb, "InsPrcBtn", "&Добавить", &TJobForm::InsertPrice);
    button(pb, "UpdPrcBtn", "&Изменить", &TJobForm::UpdatePrice);
    button(pb, "DelPrcBtn", "&Удалить", &TJobForm::DeletePrice);
    pb->addStretch(1);
    pl->addLayout(pb);
    PricesGrid = Grid(pricesTab, "PricesGrid");
    pl->addWidget(PricesGrid);
    tabs->addTab(pricesTab, Str("Стоимость"));
    auto* normsTab = new QWidget(tabs);
    auto* nl = new QVBoxLayout(normsTab);
    auto* nb = new QHBoxLayout;
    auto* insNorm = new QPushButton(Str("&Вставить"), normsTab);
    insNorm->setObjectName(QStringLiteral("InsStfBtn"));
    connect(insNorm, &QPushButton::clicked, this, &TJobForm::InsertNorm);
    nb->addWidget(insNorm);
    button(nb, "DelStfBtn", "&Удалить", &TJobForm::DeleteNorm);
    nb->addStretch(1);
    nl->addLayout(nb);
    NormsGrid = Grid(normsTab, "NormsGrid");
    nl->addWidget(NormsGrid);
    tabs->addTab(normsTab, Str("Нормативы расхода"));
    layout->addWidget(tabs, 1);

    TDatabase* db = &RequireMainDatabase();
    TabJprQuery = new TQuery(db, this);
    TabJprQuery->SetSql(QStringLiteral(
        "select P.JPR_NO, T.TRF_NAME, P.JPR_COST, C.CUR_DENOTE, P.JPR_COST_DOC, P.JPR_COST_MED, "
        "P.JPR_COST_ME3, P.JPR_COST_ME4, P.JPR_TRF_NO, P.JPR_CURRENCY_NO from JOBPRICES P "
        "left join TARIFFS T on (T.TRF_NO = P.JPR_TRF_NO) left join CURRENCY C on "
        "(C.CURRENCY_NO = P.JPR_CURRENCY_NO) where P.JPR_JOB_NO = :JOB_NO order by T.TRF_NAME"));
    TabJsfQuery = new TQuery(db, this);
    TabJsfQuery->SetSql(QStringLiteral(
        "select N.JOBSTF_NO, S.STUFF_NAME, N.STF_QNT, U.UNIT_DENOTE, S.STUFF_PRICE from JOBSTF N "
        "join STUFF S on (S.STUFF_NO = N.STF_DET_NO) left join UNITS U on "
        "(U.UNIT_NO = S.STUFF_UNIT_NO) where N.JOB_MAS_NO = :JOB_NO order by S.STUFF_NAME"));
    auto* pm = new TQueryModel(TabJprQuery, this);
    pm->SetColumnTitle(QStringLiteral("TRF_NAME"), Str("Тариф"));
    pm->SetColumnTitle(QStringLiteral("JPR_COST"), Str("Цена"));
    pm->SetColumnTitle(QStringLiteral("CUR_DENOTE"), Str("Вал"));
    pm->SetColumnTitle(QStringLiteral("JPR_COST_DOC"), Str("Отч С1"));
    pm->SetColumnTitle(QStringLiteral("JPR_COST_MED"), Str("Отч С2"));
    pm->SetColumnTitle(QStringLiteral("JPR_COST_ME3"), Str("Отч С3"));
    pm->SetColumnTitle(QStringLiteral("JPR_COST_ME4"), Str("Отч С4"));
    pm->AttachView(PricesGrid);
    auto* nm = new TQueryModel(TabJsfQuery, this);
    nm->SetColumnTitle(QStringLiteral("STUFF_NAME"), Str("Материал"));
    nm->SetColumnTitle(QStringLiteral("STF_QNT"), Str("К-во"));
    nm->SetColumnTitle(QStringLiteral("UNIT_DENOTE"), Str("Ед."));
    nm->SetColumnTitle(QStringLiteral("STUFF_PRICE"), Str("СВЦ"));
    nm->AttachView(NormsGrid);
    connect(PricesGrid, &QTableView::doubleClicked, this, [this] { UpdatePrice(); });

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    OKBtn = buttons->button(QDialogButtonBox::Ok);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setEnabled(!HasUserFunction(100045));
    layout->addWidget(buttons);
    connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &TJobForm::reject);
    RefreshLists();
    resize(760, 640);
}

void TJobForm::RefreshLists()
{
    for (TQuery* q : {TabJprQuery, TabJsfQuery}) {
        q->Close();
        q->SetParam(QStringLiteral("JOB_NO"), FSession.JobNo());
        q->Open();
    }
    PricesGrid->setColumnHidden(TabJprQuery->FindFieldIndex(QStringLiteral("JPR_NO")), true);
    PricesGrid->setColumnHidden(TabJprQuery->FindFieldIndex(QStringLiteral("JPR_TRF_NO")), true);
    PricesGrid->setColumnHidden(TabJprQuery->FindFieldIndex(QStringLiteral("JPR_CURRENCY_NO")),
                                true);
    NormsGrid->setColumnHidden(TabJsfQuery->FindFieldIndex(QStringLiteral("JOBSTF_NO")), true);
    const TJobCost cost = FSession.Cost();
    CostL->setText(Str("%1 + %2 = %3")
                       .arg(FSession.Fields.Price.value_or(0))
                       .arg(cost.StfsPrice.value_or(0))
                       .arg(cost.TotalPrice));
}

void TJobForm::InsertPrice()
{
    TJobPrice p;
    p.Tariff = FSession.Memory().LastPriceTariff;
    p.Cost = 0;
    const TPreDM* pre = PreDM();
    p.Currency = pre && pre->CalcCurNo > 0 ? qint64(pre->CalcCurNo) : 100;
    TJobPrcForm form(FSession, p, this);
    if (ShowModal(&form) == QDialog::Accepted)
        Changed = true;
    RefreshLists();
}

void TJobForm::UpdatePrice()
{
    if (!TabJprQuery->Active() || TabJprQuery->IsEmpty())
        return;
    TJobPrice p;
    const auto f = [this](const char* n) { return TabJprQuery->FieldByName(QLatin1String(n)); };
    p.No = f("JPR_NO").AsLargeInt();
    p.Tariff = f("JPR_TRF_NO").AsLargeInt();
    p.Cost = f("JPR_COST").IsNull() ? std::nullopt : std::optional<double>(f("JPR_COST").AsFloat());
    p.Currency = f("JPR_CURRENCY_NO").AsLargeInt();
    p.Doc = f("JPR_COST_DOC").AsFloat();
    p.Med = f("JPR_COST_MED").AsFloat();
    p.Me3 = f("JPR_COST_ME3").AsFloat();
    p.Me4 = f("JPR_COST_ME4").AsFloat();
    TJobPrcForm form(FSession, p, this);
    if (ShowModal(&form) == QDialog::Accepted)
        Changed = true;
    RefreshLists();
}

void TJobForm::DeletePrice()
{
    if (!TabJprQuery->Active() || TabJprQuery->IsEmpty())
        return;
    if (Dialogs().Question(GetMes(1326), QMessageBox::Ok | QMessageBox::Cancel,
                           QMessageBox::Cancel) != QMessageBox::Ok)
        return;
    FSession.DeletePrice(TabJprQuery->FieldByName(QStringLiteral("JPR_NO")).AsLargeInt());
    Changed = true;
    RefreshLists();
}

void TJobForm::InsertNorm()
{
    TStuffChoice material;
    if (!PickStuff(RequireMainDatabase(), this, QString(), material))
        return;
    qint64 normNo = 0;
    const QString refusal = FSession.StoreNorm(normNo, material.No, 1);
    if (!refusal.isEmpty()) {
        ShowMessage(refusal);
        return;
    }
    Changed = true;
    RefreshLists();
}

void TJobForm::DeleteNorm()
{
    if (!TabJsfQuery->Active() || TabJsfQuery->IsEmpty())
        return;
    if (Dialogs().Question(Str("Исключить норматив расхода <") +
                               TabJsfQuery->FieldByName(QStringLiteral("STUFF_NAME")).AsString() +
                               Str("> из списка?"),
                           QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    FSession.DeleteNorm(TabJsfQuery->FieldByName(QStringLiteral("JOBSTF_NO")).AsLargeInt());
    Changed = true;
    RefreshLists();
}

void TJobForm::OKBtnClick()
{
    TJobFields& f = FSession.Fields;
    f.Name = NameE->text();
    f.Code = CodeE->text();
    f.Type = TypeCB->currentData().toString();
    f.FullName = FullNameE->text();
    f.Notes = NotesE->text();
    f.ShortName = ShortE->text();
    const QString valid = ValidE->text().trimmed();
    if (valid.isEmpty()) {
        f.Valid = QDateTime();
    } else {
        const QDate d = QDate::fromString(valid, QStringLiteral("dd.MM.yyyy"));
        if (!d.isValid()) {
            ShowWarning(Str("Неверная дата: ") + valid);
            return;
        }
        f.Valid = QDateTime(d, QTime(0, 0));
    }
    if (!Changed && !FSession.IsNew()) {
        FSession.Cancel();
        done(2); // discard: nothing changed
        return;
    }
    const QString refusal = FSession.Store();
    if (!refusal.isEmpty()) {
        ShowWarning(refusal);
        return;
    }
    accept();
}

void TJobForm::reject()
{
    if (Changed &&
        Dialogs().Question(Str("Выйти без сохранения изменений?"),
                           QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    FSession.Cancel();
    QDialog::reject();
}
