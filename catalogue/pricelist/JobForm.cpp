/*
 * Three modal dialogs work over one open TJobEditSession: the item editor, and the price and norm
 * editors it opens for a single row. The item editor lists prices and norms with two queries of
 * its own, and its list commands end by reopening both and recalculating the cost labels. A row
 * editor hands its row to the session and closes as accepted only when no refusal text comes back.
 * The item's name, codes, kind, date and plain numbers stay in the widgets until OK copies them
 * into the session's Fields and calls Store. Every other way out of the item editor cancels the
 * session.
 */
#include "catalogue/pricelist/JobForm.h"

#include "catalogue/CatalogueSql.h"
#include "catalogue/EditorParts.h"
#include "catalogue/ListParts.h"
#include "catalogue/materials/StuffSel.h"
#include "core/db/ColumnWidths.h"
#include "core/db/DbError.h"
#include "core/db/Query.h"
#include "core/db/QueryModel.h"
#include "core/db/SharedQueries.h"
#include "core/lib/BaseLib.h"
#include "core/lib/BaseLibEdit.h"
#include "core/lib/Messages.h"
#include "core/shell/PreData.h"
#include "core/shell/UserRights.h"
#include "core/ui/DecimalsDelegate.h"
#include "core/ui/Dialogs.h"
#include "core/ui/ModalRunner.h"
#include "core/ui/PickDate.h"
#include "core/ui/RequiredFields.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

using CatalogueSql::Str;

// An empty optional means the text gives no number. A blank field gives none either, so the OK
// handlers also test the text itself to tell a blank from a typing error.
std::optional<double> Number(const QString& text)
{
    return TextToFloat(text);
}

// No value becomes an empty field, which keeps "not given" apart from 0. Fifteen significant
// digits hide binary rounding: 0.1 + 0.2 is shown as 0.3, not as 0.30000000000000004.
QString NumberText(const std::optional<double>& v)
{
    return v ? QString::number(*v, 'g', 15) : QString();
}

QTableView* Grid(QWidget* parent, const char* name)
{
    auto* g = new QTableView(parent);
    g->setObjectName(QLatin1String(name));
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Cells are not edited in place, since rows may change only through the session; this also
    // leaves the double click free to open the row's editor.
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
        // Own is the tariff handed in with the price: the stored row's, or for a new row the
        // remembered LastPriceTariff. Either is listed even when switched off.
        q.SetParam(QStringLiteral("Own"), price.Tariff);
        for (q.Open(); !q.Eof(); q.Next())
            TrfCB->addItem(q.Fields(1).AsString(), q.Fields(0).AsLargeInt());
        TQuery c(&db);
        c.SetSql(
            QStringLiteral("select CURRENCY_NO, CUR_DENOTE from CURRENCY order by CURRENCY_NO"));
        for (c.Open(); !c.Eof(); c.Next())
            CurCB->addItem(c.Fields(1).AsString(), c.Fields(0).AsLargeInt());
    }
    // findData gives -1 for a number that is not in the list, and index -1 leaves the box without
    // a choice. OKBtnClick then reads an invalid QVariant and passes 0 to the session.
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
    // The order Doc, Med, Me3, Me4 is repeated in OKBtnClick, which writes SumE[i] back by the
    // same index. The two arrays must change together, or sums would land in each other's columns.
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
        // A stored price shows its accruals as percents ("N/A" for a price of 0); a new one has
        // no accrual yet, and its percents stay empty until a sum or the price is given.
        if (price.No != 0)
            SumTyped(i);
        // textEdited comes only from the user's typing, not from setText. So a typed sum may
        // rewrite the percent and a typed percent the sum without the two handlers calling each
        // other in a loop, and filling the fields here does not set Changed.
        connect(SumE[i], &QLineEdit::textEdited, this, [this, i] {
            SumTyped(i);
            Changed = true;
        });
        connect(PercentE[i], &QLineEdit::textEdited, this, [this, i] {
            PercentTyped(i);
            Changed = true;
        });
    }
    connect(CostE, &QLineEdit::textEdited, this, [this] { Changed = true; });
    for (QComboBox* list : {TrfCB, CurCB})
        connect(list, &QComboBox::activated, this, [this] { Changed = true; });
    // The percents follow the price as last left.
    connect(CostE, &QLineEdit::editingFinished, this, [this] {
        // The sums stay and the percents are worked out again: an accrual of 50 is 10 percent of a
        // price of 500 but 5 percent of 1000. editingFinished comes on Enter or on leaving the
        // field, so half-typed prices do not make the percents jump.
        for (int i = 0; i < 4; ++i)
            SumTyped(i);
    });
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    OKBtn = buttons->button(QDialogButtonBox::Ok);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    form->addRow(buttons);
    // A store the database refuses is told, and the dialog stays open.
    connect(OKBtn, &QPushButton::clicked, this,
            [this] { RunShowingErrors([this] { OKBtnClick(); }); });
    // Cancel, like closing, asks before a change is lost.
    connect(buttons, &QDialogButtonBox::rejected, this, &TJobPrcForm::reject);
}

// The Cancel button, Esc and the window's close button all arrive here, because QDialog routes
// them to reject().
void TJobPrcForm::reject()
{
    // 0 means the user chose to stay, so the base reject() is not called and the dialog remains
    // open with its input.
    if (CancelModalResult(Changed) != 0)
        QDialog::reject();
}

double TJobPrcForm::Cost() const
{
    return Number(CostE->text()).value_or(0);
}

// Works out the percent from the sum and the current price. A blank or unreadable sum counts as 0.
// It serves typing in the sum, the end of editing the price and the first display of a stored row.
void TJobPrcForm::SumTyped(int i)
{
    const std::optional<double> p = AccrualPercent(Number(SumE[i]->text()).value_or(0), Cost());
    PercentE[i]->setText(p ? QString::number(*p, 'g', 15) : QStringLiteral("N/A"));
}

// The reverse of SumTyped: 10 percent of a price of 500 puts 50 into the sum. It writes only the
// sum, so the percent being typed is not reformatted under the cursor.
void TJobPrcForm::PercentTyped(int i)
{
    const std::optional<double> p = Number(PercentE[i]->text());
    // While the percent is blank or half typed there is nothing to calculate, and the last sum is
    // kept rather than wiped.
    if (!p)
        return;
    SumE[i]->setText(QString::number(AccrualFromPercent(*p, Cost()), 'g', 15));
}

// Checks the typed numbers and stores the row through the session. Only the sums are read; the
// percents are a view of them and are not stored as such.
void TJobPrcForm::OKBtnClick()
{
    // The work is done on a copy, so a wrong number or a refusal leaves Price as the dialog
    // received it.
    TJobPrice p = Price;
    p.Tariff = TrfCB->currentData().toLongLong();
    p.Currency = CurCB->currentData().toLongLong();
    p.Cost = Number(CostE->text());
    double* sums[4] = {&p.Doc, &p.Med, &p.Me3, &p.Me4};
    for (int i = 0; i < 4; ++i) {
        // A blank sum is stored as 0, while text that is not a number stops the store. This
        // differs from the price, where a blank stays "no value".
        const std::optional<double> v = Number(SumE[i]->text());
        if (!v && !SumE[i]->text().trimmed().isEmpty()) {
            ShowWarning(Str("Неверное число: ") + SumE[i]->text());
            return;
        }
        *sums[i] = v.value_or(0);
    }
    // p.Cost is empty both for a blank and for unreadable text. Only the second is an error here;
    // a blank price goes on to the session, which may still refuse it.
    if (!Number(CostE->text()) && !CostE->text().trimmed().isEmpty()) {
        ShowWarning(Str("Неверное число: ") + CostE->text());
        return;
    }
    const QString refusal = FSession.StorePrice(p);
    if (!refusal.isEmpty()) {
        ShowWarning(refusal);
        return;
    }
    // Price takes over the row only after the session has accepted it, together with anything
    // StorePrice changed in p, which it receives by reference.
    Price = p;
    accept();
}

// --- norm editor ---------------------------------------------------------------------------------

TJobStfForm::TJobStfForm(TJobEditSession& session, const QString& itemName, const TJobNorm& norm,
                         QWidget* parent)
    : QDialog(parent), Norm(norm), FSession(session)
{
    setObjectName(QStringLiteral("JobStfForm"));
    setWindowTitle(Str("Норматив расхода по услуге / товару"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    JobE = ReadOnlyEdit(this, "JobE");
    JobE->setText(itemName);
    form->addRow(Str("Услуга / товар:"), JobE);
    layout->addLayout(form);
    auto* box = new QGroupBox(Str("Расход материала: "), this);
    auto* bf = new QFormLayout(box);
    // The material can be changed only through the picker. That keeps the shown name and unit in
    // step with the number in Norm.Material, which is what gets stored.
    StuffE = ReadOnlyEdit(box, "StuffE");
    StuffE->setText(norm.MaterialName);
    StuffBtn = DialogButton(box, "StuffBtn", QStringLiteral("..."));
    StuffBtn->setToolTip(Str("Справочник материалов"));
    auto* stuff = new QHBoxLayout;
    stuff->addWidget(StuffE, 1);
    stuff->addWidget(StuffBtn);
    bf->addRow(Str("Материал:"), stuff);
    QntE = new QLineEdit(NumberText(norm.Quantity), box);
    QntE->setObjectName(QStringLiteral("STF_QNTE"));
    UnitE = ReadOnlyEdit(box, "UnitE");
    UnitE->setText(norm.Unit);
    UnitE->setMaximumWidth(80);
    auto* qnt = new QHBoxLayout;
    qnt->addWidget(QntE);
    qnt->addWidget(UnitE);
    qnt->addStretch(1);
    bf->addRow(Str("Кол-во:"), qnt);
    layout->addWidget(box);
    QPushButton* cancel = nullptr;
    // OkCancelRow hands back both buttons through its arguments, so the row has to be built before
    // OKBtn is named and the two are connected.
    layout->addLayout(OkCancelRow(this, OKBtn, cancel));
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    connect(QntE, &QLineEdit::textEdited, this, [this] { Changed = true; });
    connect(StuffBtn, &QPushButton::clicked, this, &TJobStfForm::PickMaterial);
    connect(OKBtn, &QPushButton::clicked, this,
            [this] { RunShowingErrors([this] { OKBtnClick(); }); });
    connect(cancel, &QPushButton::clicked, this, &TJobStfForm::reject);
    resize(460, sizeHint().height());
}

void TJobStfForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Qt sends a show event again when a hidden dialog is shown once more. The flag limits the
    // opening step to the first time, so the picker does not pop up again.
    if (FShown)
        return;
    FShown = true;
    // A new norm has no material yet, so the picker opens at once. The zero timer postpones it
    // until this event is handled; a modal picker started right here would hold up the dialog's
    // own showing.
    if (Norm.No == 0)
        QTimer::singleShot(0, this, &TJobStfForm::PickMaterial);
    else
        QntE->setFocus();
}

// Lets the user choose the material and copies its number, name and unit into Norm. Leaving the
// picker without a choice keeps the previous material.
void TJobStfForm::PickMaterial()
{
    TStuffChoice material;
    QList<TStoredStuff> stored;
    const bool chosen = PickStuff(RequireMainDatabase(), this, QString(), material, &stored);
    // This comes before the test for a choice: a material stored in the picker's own editors has
    // to be kept even when the user then closes the picker without choosing.
    FSession.KeepStuffs(stored);
    if (!chosen)
        return;
    Norm.Material = material.No;
    Norm.MaterialName = material.Name;
    Norm.Unit = material.Unit;
    StuffE->setText(material.Name);
    UnitE->setText(material.Unit);
    Changed = true;
    // An earlier quantity is left in place but selected, so it can be typed over; the unit beside
    // it may have just changed.
    QntE->setFocus();
    QntE->selectAll();
}

void TJobStfForm::OKBtnClick()
{
    const QString typed = QntE->text().trimmed();
    const std::optional<double> quantity = Number(typed);
    if (!typed.isEmpty() && !quantity) {
        ShowWarning(Str("Неверное число: ") + typed);
        return;
    }
    // A blank quantity passes the check above and is caught here, together with a missing
    // material. Only absence is tested, so a quantity of 0 goes on to the session.
    if (Norm.Material == 0 || StuffE->text().isEmpty() || !quantity) {
        ShowWarning(GetMes(1347));
        return;
    }
    // Code 2 is neither Accepted nor Rejected, so EditNorm does not mark the item as changed, and
    // done() closes without the question in reject(). Only a stored norm can get here: a new one
    // needs a picked material, and picking sets Changed.
    if (!Changed) {
        done(2);
        return;
    }
    // StoreNorm takes the number by reference. A local copy keeps Norm.No as it was on a refusal;
    // after success the number is what EditNorm uses to find the row in the list.
    qint64 no = Norm.No;
    const QString refusal = FSession.StoreNorm(no, Norm.Material, *quantity);
    if (!refusal.isEmpty()) {
        ShowWarning(refusal);
        return;
    }
    Norm.No = no;
    Norm.Quantity = quantity;
    accept();
}

void TJobStfForm::reject()
{
    // Changed covers both a typed quantity and a newly picked material. An answer of 0 keeps the
    // dialog open.
    if (CancelModalResult(Changed) != 0)
        QDialog::reject();
}

// --- item editor ---------------------------------------------------------------------------------

TJobForm::TJobForm(TJobEditSession& session, double uetUnitPrice, QWidget* parent)
    : QDialog(parent), FSession(session), FUetUnitPrice(uetUnitPrice)
{
    setObjectName(QStringLiteral("JobForm"));
    setWindowTitle(Str("Описание и состав услуги / товара"));
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    auto* form = new QFormLayout;
    auto* side = new QFormLayout;
    top->addLayout(form, 3);
    top->addLayout(side, 2);
    // Builds one text field and wires it to Changed. With a null `into` the field is not placed in
    // a form, and the caller puts it into a row of its own beside a button or a unit.
    const auto edit = [this](QFormLayout* into, const char* label, const char* name,
                             const QString& value) {
        auto* e = new QLineEdit(value, this);
        e->setObjectName(QLatin1String(name));
        // "JOB_DENOTEE" edits JOB_DENOTE: a text field holds no more than its column.
        const QString column = e->objectName().chopped(1);
        // setMaxLength cuts text that is already too long, so the limit is never below the present
        // value: with a width of 20 and a stored text of 25 characters it becomes 25. A width of 0
        // or less sets no limit.
        if (const int width = ColumnTextWidth(QStringLiteral("JOBS"), column); width > 0)
            e->setMaxLength(qMax(width, int(value.size())));
        if (into)
            into->addRow(Str(label), e);
        // textEdited ignores text set by code, so handlers that fill or clear a field, such as
        // those of the date buttons, have to set Changed themselves.
        connect(e, &QLineEdit::textEdited, this, [this] { Changed = true; });
        return e;
    };
    const TJobFields& f = session.Fields;
    NameE = edit(form, "Наименование: ", "JOB_NAMEE", f.Name);
    FullNameE = edit(form, "Полное наименование: ", "JOB_NAME_FULLE", f.FullName);
    NotesE = edit(form, "Описание ", "JOB_NOTESE", f.Notes);
    // "Тип": the seven kinds as radio buttons, the item's own chosen (a service when it has none).
    auto* types = new QGroupBox(Str("Тип"), this);
    types->setObjectName(QStringLiteral("JOB_TYPEE"));
    auto* tl = new QGridLayout(types);
    TypeRG = new QButtonGroup(this);
    const std::pair<QString, const char*> kinds[] = {
        {JobKind::Service, "Услуга"},      {JobKind::Goods, "Товар"},
        {JobKind::Work, "Работа"},         {JobKind::Header, "Заголовок"},
        {JobKind::Empty, "Пустая строка"}, {JobKind::Total, "Итог"},
        {JobKind::Comment, "Комментарий"}};
    const bool known = std::any_of(std::begin(kinds), std::end(kinds),
                                   [&f](const auto& k) { return k.first == f.Type; });
    int n = 0;
    for (const auto& [kind, caption] : kinds) {
        auto* rb = new QRadioButton(Str(caption), types);
        rb->setObjectName(QStringLiteral("TypeRB%1").arg(n + 1));
        // The button carries its kind, and OKBtnClick reads it back from there. The order and the
        // captions can therefore change without affecting what is stored.
        rb->setProperty("JobKind", kind);
        // A kind outside the list checks the first button instead. One button is thus checked from
        // the start, and OKBtnClick relies on that when it uses checkedButton() without a null
        // test.
        rb->setChecked(known ? kind == f.Type : n == 0);
        TypeRG->addButton(rb, n);
        // Four buttons to a row: the sixth, with n = 5, goes to row 1, column 1.
        tl->addWidget(rb, n / 4, n % 4);
        ++n;
    }
    connect(TypeRG, &QButtonGroup::idClicked, this, [this] { Changed = true; });
    form->addRow(types);
    ShortE = edit(form, "Краткое наименование на чеке:", "JOB_NAME_SHORTE", f.ShortName);

    auto* id = ReadOnlyEdit(this, "JOB_NOE");
    id->setText(QString::number(session.JobNo()));
    side->addRow(Str("ID:"), id);
    CodeE = edit(side, "Код:", "JOB_DENOTEE", f.Code);
    TimeE = edit(nullptr, "", "JOB_TIMEE", NumberText(f.Time));
    auto* time = new QHBoxLayout;
    time->addWidget(TimeE);
    time->addWidget(new QLabel(Str("мин."), this));
    side->addRow(Str("Продолжительность:"), time);
    Code1E = edit(side, "Аналитический код:", "JOB_CODE1E", f.Code1);
    Code2E = edit(side, "Срок исполнения:", "JOB_CODE2E", f.Code2);
    // An item without a date shows an empty field. OKBtnClick parses this text with the same
    // dd.MM.yyyy pattern, so the two patterns must stay equal.
    ValidE =
        edit(nullptr, "", "JOB_VALIDE",
             f.Valid.isValid() ? f.Valid.date().toString(QStringLiteral("dd.MM.yyyy")) : QString());
    ValidBtn = DialogButton(this, "ValidBtn", QStringLiteral("..."));
    ValidBtn->setToolTip(Str("Выбор даты"));
    ClearValidBtn = DialogButton(this, "ClearValidBtn", Str("Очистить"));
    auto* valid = new QHBoxLayout;
    valid->addWidget(ValidE);
    valid->addWidget(ValidBtn);
    valid->addWidget(ClearValidBtn);
    side->addRow(Str("Срок действия:"), valid);
    Pictogram = AddPictogramRow(side, this, 40);
    layout->addLayout(top);

    auto* panels = new QHBoxLayout;
    auto* costBox = new QGroupBox(Str("Себестоимость "), this);
    auto* cg = new QGridLayout(costBox);
    // Makes a framed label for a calculated amount. RefreshLists writes the cost amounts, so after
    // anything that alters the cost it has to run again.
    const auto label = [this](const char* name) {
        auto* l = new QLabel(this);
        l->setObjectName(QLatin1String(name));
        l->setFrameShape(QFrame::StyledPanel);
        l->setMinimumWidth(70);
        return l;
    };
    PriceL = label("JOB_PRICEL");
    StfsPriceL = label("JOB_STFS_PRICEL");
    TotalL = label("JOB_TOTAL_PRICEL");
    UetPrcL = label("PRE_UET_PRCL");
    UetE = edit(nullptr, "", "JOB_UETE", NumberText(f.Uet));
    cg->addWidget(new QLabel(Str("Расчетная стоимость работы:"), this), 0, 0);
    cg->addWidget(new QLabel(QStringLiteral("+"), this), 0, 1);
    cg->addWidget(new QLabel(Str("Стоимость материалов в услуге:"), this), 0, 2);
    cg->addWidget(new QLabel(QStringLiteral("="), this), 0, 3);
    cg->addWidget(new QLabel(Str("Расчетная себестоимость:"), this), 0, 4);
    cg->addWidget(PriceL, 1, 0);
    cg->addWidget(StfsPriceL, 1, 2);
    cg->addWidget(TotalL, 1, 4);
    auto* uet = new QHBoxLayout;
    uet->addWidget(new QLabel(Str("УЕТ:"), this));
    uet->addWidget(UetE);
    uet->addWidget(new QLabel(QStringLiteral("x"), this));
    uet->addWidget(new QLabel(Str("РС УЕТ:"), this));
    uet->addWidget(UetPrcL);
    uet->addStretch(1);
    cg->addLayout(uet, 2, 0, 1, 5);
    // The unit price is fixed while the dialog is open, and the figure shown is the one multiplied
    // in the UetE handler.
    UetPrcL->setText(QString::number(uetUnitPrice, 'g', 15));
    panels->addWidget(costBox, 3);
    auto* right = new QVBoxLayout;
    auto* salBox = new QGroupBox(Str("Стоимость материалов в зарплате (для алгоритма 3)"), this);
    auto* sf = new QFormLayout(salBox);
    StfsKE = edit(sf, "Коэффициент учета материалов в ЗП:", "JOB_STFS_KE", NumberText(f.StfsK));
    StfsCostE = edit(nullptr, "", "JOB_STFS_COSTE", NumberText(f.StfsCost));
    auto* stfsCost = new QHBoxLayout;
    stfsCost->addWidget(StfsCostE);
    stfsCost->addWidget(new QLabel(Str("р."), this));
    sf->addRow(Str("Расчетная цена материалов в ЗП:"), stfsCost);
    right->addWidget(salBox);
    auto* bindBox = new QGroupBox(Str("Привязка"), this);
    auto* bf = new QFormLayout(bindBox);
    // The binding rows are given the session's DivNo and CabNo and the Changed flag directly;
    // OKBtnClick copies nothing from them.
    Binding = AddBindingRows(bf, bindBox, RequireMainDatabase(), FSession.Fields.DivNo,
                             FSession.Fields.CabNo, Changed);
    right->addWidget(bindBox);
    panels->addLayout(right, 2);
    layout->addLayout(panels);

    // Runs when the field is left rather than on each key, because every run reopens both lists
    // and calculates the cost again.
    connect(UetE, &QLineEdit::editingFinished, this, [this] {
        const std::optional<double> units = Number(UetE->text());
        if (!units)
            return;
        // The labour units reach the session here; OKBtnClick does not read UetE. With a unit
        // price of 200, typing 1.5 makes the cost of work 300. It has to come before RefreshLists,
        // which shows the new Fields.Price.
        FSession.SetLabourUnits(*units, FUetUnitPrice);
        Changed = true;
        RefreshLists();
    });
    connect(ValidBtn, &QPushButton::clicked, this, [this] {
        if (PickEditDate(ValidE))
            Changed = true;
    });
    connect(ClearValidBtn, &QPushButton::clicked, this, [this] {
        // Clearing an empty date changes nothing, so Changed stays as it is and closing does not
        // ask needlessly.
        if (ValidE->text().isEmpty())
            return;
        ValidE->clear();
        Changed = true;
    });
    connect(Pictogram.LoadPicBtn, &QPushButton::clicked, this, [this] {
        const TPreDM* pre = PreDM();
        // The bitmap is loaded straight into the session's Fields, so OKBtnClick has nothing to
        // copy for it; like the other fields it is kept only by Store. Without a PreDM the folder
        // passed is empty.
        if (!LoadBitmapFile(FSession.Fields.Pic, pre ? pre->PicturesDir : QString()))
            return;
        Changed = true;
        Pictogram.Show(FSession.Fields.Pic);
    });
    connect(Pictogram.SavePicBtn, &QPushButton::clicked, this,
            [this] { SaveBitmapFile(FSession.Fields.Pic); });
    Pictogram.Show(FSession.Fields.Pic);

    auto* tabs = new QTabWidget(this);
    auto* pricesTab = new QWidget(tabs);
    auto* pl = new QVBoxLayout(pricesTab);
    auto* pb = new QHBoxLayout;
    // Makes a command's button and its shortcut on the grid, both running the same code.
    const auto button = [this](QHBoxLayout* bar, const char* name, const char* text,
                               void (TJobForm::*command)(), const QKeySequence& keys,
                               QWidget* grid) {
        auto* b = new QPushButton(Str(text), this);
        b->setObjectName(QLatin1String(name));
        bar->addWidget(b);
        // A database error is caught here and shown, because an exception must not travel out of a
        // slot through Qt's event loop. The dialog and its session stay open afterwards.
        const auto run = [this, command] {
            try {
                (this->*command)();
            } catch (const EDatabaseError& e) {
                ShowError(e.Message);
            }
        };
        connect(b, &QPushButton::clicked, this, run);
        // Both grids use the same keys. WidgetShortcut limits each to the grid that has the focus,
        // so the keys do not clash, and Delete still erases text in the edit fields.
        auto* key = new QShortcut(keys, grid, nullptr, nullptr, Qt::WidgetShortcut);
        connect(key, &QShortcut::activated, this, run);
    };
    PricesGrid = Grid(pricesTab, "PricesGrid");
    button(pb, "InsPrcBtn", "&Добавить", &TJobForm::InsertPrice,
           QKeySequence(Qt::CTRL | Qt::Key_Insert), PricesGrid);
    button(pb, "UpdPrcBtn", "&Изменить", &TJobForm::UpdatePrice,
           QKeySequence(Qt::CTRL | Qt::Key_Return), PricesGrid);
    button(pb, "DelPrcBtn", "&Удалить", &TJobForm::DeletePrice, QKeySequence(Qt::Key_Delete),
           PricesGrid);
    pb->addStretch(1);
    pl->addLayout(pb);
    pl->addWidget(new QLabel(Str("Тарифные цены"), pricesTab));
    pl->addWidget(PricesGrid);
    tabs->addTab(pricesTab, Str("Стоимость"));
    auto* normsTab = new QWidget(tabs);
    auto* nl = new QVBoxLayout(normsTab);
    auto* nb = new QHBoxLayout;
    NormsGrid = Grid(normsTab, "NormsGrid");
    button(nb, "InsStfBtn", "&Вставить", &TJobForm::InsertNorm,
           QKeySequence(Qt::CTRL | Qt::Key_Insert), NormsGrid);
    button(nb, "UpdStfBtn", "&Изменить", &TJobForm::UpdateNorm,
           QKeySequence(Qt::CTRL | Qt::Key_Return), NormsGrid);
    button(nb, "DelStfBtn", "&Удалить", &TJobForm::DeleteNorm, QKeySequence(Qt::Key_Delete),
           NormsGrid);
    nb->addStretch(1);
    nl->addLayout(nb);
    nl->addWidget(new QLabel(Str("Расход материалов"), normsTab));
    nl->addWidget(NormsGrid);
    auto* total = new QHBoxLayout;
    total->addStretch(1);
    total->addWidget(new QLabel(Str("  Всего стоимость материалов по услуге:"), normsTab));
    StfsTotalL = label("StfsTotalL");
    total->addWidget(StfsTotalL);
    nl->addLayout(total);
    tabs->addTab(normsTab, Str("Нормативы расхода"));
    layout->addWidget(tabs, 1);

    TDatabase* db = &RequireMainDatabase();
    TabJprQuery = new TQuery(db, this);
    // The percent columns have no else branch, so a price of 0 or null gives null instead of a
    // division by zero. With a price of 500 and JPR_COST_DOC 50, PRC_C1 is 10. The left joins keep
    // a price whose tariff or currency is not found.
    TabJprQuery->SetSql(QStringLiteral(
        "select P.JPR_NO, T.TRF_NAME, P.JPR_COST, C.CUR_DENOTE, P.JPR_COST_DOC, P.JPR_COST_MED, "
        "P.JPR_COST_ME3, P.JPR_COST_ME4, "
        "case when P.JPR_COST <> 0 then P.JPR_COST_DOC * 100.0 / P.JPR_COST end as PRC_C1, "
        "case when P.JPR_COST <> 0 then P.JPR_COST_MED * 100.0 / P.JPR_COST end as PRC_C2, "
        "case when P.JPR_COST <> 0 then P.JPR_COST_ME3 * 100.0 / P.JPR_COST end as PRC_C3, "
        "case when P.JPR_COST <> 0 then P.JPR_COST_ME4 * 100.0 / P.JPR_COST end as PRC_C4, "
        "P.JPR_TRF_NO, P.JPR_CURRENCY_NO from JOBPRICES P "
        "left join TARIFFS T on (T.TRF_NO = P.JPR_TRF_NO) left join CURRENCY C on "
        "(C.CURRENCY_NO = P.JPR_CURRENCY_NO) where P.JPR_JOB_NO = :JOB_NO order by T.TRF_NAME"));
    TabJsfQuery = new TQuery(db, this);
    // The inner join lists only norms whose material exists in STUFF, while a material without a
    // unit still appears. STF_TOTAL is quantity times material price: 0.5 at 120 gives 60.
    TabJsfQuery->SetSql(QStringLiteral(
        "select N.JOBSTF_NO, S.STUFF_NAME, N.STF_QNT, U.UNIT_DENOTE, S.STUFF_PRICE, "
        "N.STF_QNT * S.STUFF_PRICE as STF_TOTAL, N.STF_DET_NO from JOBSTF N "
        "join STUFF S on (S.STUFF_NO = N.STF_DET_NO) left join UNITS U on "
        "(U.UNIT_NO = S.STUFF_UNIT_NO) where N.JOB_MAS_NO = :JOB_NO order by S.STUFF_NAME"));
    auto* pm = new TQueryModel(TabJprQuery, this);
    pm->SetColumnTitle(QStringLiteral("TRF_NAME"), Str("Тариф"));
    pm->SetColumnTitle(QStringLiteral("JPR_COST"), Str("Цена"));
    pm->SetColumnTitle(QStringLiteral("CUR_DENOTE"), Str("Вал"));
    for (int i = 1; i <= 4; ++i)
        pm->SetColumnTitle(QStringLiteral("PRC_C%1").arg(i), Str("% С%1").arg(i));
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
    nm->SetColumnTitle(QStringLiteral("STF_TOTAL"), Str("Всего"));
    nm->AttachView(NormsGrid);
    connect(PricesGrid, &QTableView::doubleClicked, this, [this] { UpdatePrice(); });
    connect(NormsGrid, &QTableView::doubleClicked, this,
            [this] { RunShowingErrors([this] { UpdateNorm(); }); });

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    OKBtn = buttons->button(QDialogButtonBox::Ok);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    // This function works as a restriction: a user who has it can open the item but cannot store
    // it, and what was done in the lists goes away with the cancelled session.
    OKBtn->setEnabled(!HasUserFunction(100045));
    layout->addWidget(buttons);
    // A store the database refuses is told, and the dialog stays open.
    connect(OKBtn, &QPushButton::clicked, this,
            [this] { RunShowingErrors([this] { OKBtnClick(); }); });
    // Cancel discards without a question; closing the window (and Esc) asks when changed.
    connect(buttons->button(QDialogButtonBox::Cancel), &QPushButton::clicked, this, [this] {
        FSession.Cancel();
        // The base class is named on purpose: the form's own reject() would ask about the changes
        // and cancel the session a second time.
        QDialog::reject();
    });
    // The first filling comes last because it needs the queries, the grids with their models and
    // the cost labels.
    RefreshLists();
    // The name and the code are required (message 1309 refuses OK without them).
    UnderlineCaptions({NameE, CodeE});
    resize(900, 700);
}

// Brings the lists and the cost labels in line with the session. It is called after each price or
// norm command and after a change of the labour units.
void TJobForm::RefreshLists()
{
    // An open query does not show rows changed since it ran, so both are closed and run again for
    // the session's item.
    for (TQuery* q : {TabJprQuery, TabJsfQuery}) {
        q->Close();
        q->SetParam(QStringLiteral("JOB_NO"), FSession.JobNo());
        q->Open();
    }
    // These numbers stay in the queries because the edit and delete commands read them from the
    // current row; only the view hides them.
    for (const char* hidden : {"JPR_NO", "JPR_TRF_NO", "JPR_CURRENCY_NO"})
        PricesGrid->setColumnHidden(TabJprQuery->FindFieldIndex(QLatin1String(hidden)), true);
    for (const char* hidden : {"JOBSTF_NO", "STF_DET_NO"})
        NormsGrid->setColumnHidden(TabJsfQuery->FindFieldIndex(QLatin1String(hidden)), true);
    const int total = TabJsfQuery->FindFieldIndex(QStringLiteral("STF_TOTAL"));
    // A view does not take ownership of its delegate, so the grid is made its parent. The test
    // keeps each refresh from adding another one.
    if (!NormsGrid->itemDelegateForColumn(total))
        NormsGrid->setItemDelegateForColumn(total, new TDecimalsDelegate(2, NormsGrid));
    const TJobCost cost = FSession.Cost();
    const auto money = [](double v) { return QString::number(v, 'f', 2); };
    // A missing cost of work is shown as 0.00, whereas a missing material cost below leaves its
    // labels blank.
    PriceL->setText(money(FSession.Fields.Price.value_or(0)));
    StfsPriceL->setText(cost.StfsPrice ? money(*cost.StfsPrice) : QString());
    StfsTotalL->setText(StfsPriceL->text());
    TotalL->setText(money(cost.TotalPrice));
}
// Starts a new price with No 0, the remembered tariff and a cost of 0, and opens the editor on it.
void TJobForm::InsertPrice()
{
    TJobPrice p;
    p.Tariff = FSession.Memory().LastPriceTariff;
    p.Cost = 0;
    const TPreDM* pre = PreDM();
    // The calculation currency is used when PreDM exists and holds a positive number; otherwise
    // currency number 100 is preselected.
    p.Currency = pre && pre->CalcCurNo > 0 ? qint64(pre->CalcCurNo) : 100;
    TJobPrcForm form(FSession, p, this);
    if (ShowModal(&form) == QDialog::Accepted)
        Changed = true;
    RefreshLists();
}

void TJobForm::UpdatePrice()
{
    // With no open query or no rows there is no current row to read. The double click and the
    // shortcut can both arrive in that state.
    if (!TabJprQuery->Active() || TabJprQuery->IsEmpty())
        return;
    TJobPrice p;
    const auto f = [this](const char* n) { return TabJprQuery->FieldByName(QLatin1String(n)); };
    p.No = f("JPR_NO").AsLargeInt();
    p.Tariff = f("JPR_TRF_NO").AsLargeInt();
    // A null cost is kept apart from 0, so the editor shows an empty field for it and not "0".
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
    // Cancel is given as the default answer, so a stray Enter does not delete the row.
    if (Dialogs().Question(GetMes(1326), QMessageBox::Ok | QMessageBox::Cancel,
                           QMessageBox::Cancel) != QMessageBox::Ok)
        return;
    // The row goes within the session's transaction: it is gone for good only once the item is
    // stored, and cancelling the item brings it back.
    FSession.DeletePrice(TabJprQuery->FieldByName(QStringLiteral("JPR_NO")).AsLargeInt());
    Changed = true;
    RefreshLists();
}

void TJobForm::InsertNorm()
{
    // A default norm has No 0, which makes the editor open the material picker as soon as it is
    // shown.
    EditNorm(TJobNorm());
}

// Shared by adding and changing a norm. The editor shows the item name as now typed in NameE,
// which may not be stored yet.
void TJobForm::EditNorm(const TJobNorm& norm)
{
    TJobStfForm form(FSession, NameE->text(), norm, this);
    if (ShowModal(&form) == QDialog::Accepted)
        Changed = true;
    RefreshLists();
    // Reopening the query loses the place in the list, so the edited row is looked up again by its
    // number. For a new norm this is the number StoreNorm handed back.
    TabJsfQuery->Locate(QStringLiteral("JOBSTF_NO"), form.Norm.No);
}

void TJobForm::UpdateNorm()
{
    if (!TabJsfQuery->Active() || TabJsfQuery->IsEmpty())
        return;
    const auto f = [this](const char* n) { return TabJsfQuery->FieldByName(QLatin1String(n)); };
    TJobNorm norm;
    norm.No = f("JOBSTF_NO").AsLargeInt();
    norm.Material = f("STF_DET_NO").AsLargeInt();
    norm.MaterialName = f("STUFF_NAME").AsString();
    norm.Unit = f("UNIT_DENOTE").AsString();
    // A null quantity leaves the optional empty, so the editor opens with a blank field and asks
    // for a number before it can store.
    if (!f("STF_QNT").IsNull())
        norm.Quantity = f("STF_QNT").AsFloat();
    EditNorm(norm);
}

void TJobForm::DeleteNorm()
{
    if (!TabJsfQuery->Active() || TabJsfQuery->IsEmpty())
        return;
    // The question names the material of the current row, and No is the default answer. The query
    // must not be reopened before the deletion below, which reads the number from the same row.
    if (Dialogs().Question(Str("Исключить норматив расхода <") +
                               TabJsfQuery->FieldByName(QStringLiteral("STUFF_NAME")).AsString() +
                               Str("> из списка?"),
                           QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    FSession.DeleteNorm(TabJsfQuery->FieldByName(QStringLiteral("JOBSTF_NO")).AsLargeInt());
    Changed = true;
    RefreshLists();
}

// Copies the widgets into the session's Fields, then stores or, when nothing changed, cancels. A
// wrong number or date stops it midway with some fields already copied; the next OK copies them
// all again.
void TJobForm::OKBtnClick()
{
    TJobFields& f = FSession.Fields;
    f.Name = NameE->text();
    f.Code = CodeE->text();
    f.Type = TypeRG->checkedButton()->property("JobKind").toString();
    f.FullName = FullNameE->text();
    f.Notes = NotesE->text();
    f.ShortName = ShortE->text();
    f.Code1 = Code1E->text().trimmed();
    f.Code2 = Code2E->text().trimmed();
    // Labour units and the cost of work are left out here because they are set through
    // SetLabourUnits.
    const std::pair<QLineEdit*, std::optional<double>*> numbers[] = {
        {TimeE, &f.Time}, {StfsKE, &f.StfsK}, {StfsCostE, &f.StfsCost}};
    for (const auto& [e, value] : numbers) {
        const QString text = e->text().trimmed();
        const std::optional<double> v = Number(text);
        // A blank is allowed and stored as no value; only text that is not a number stops the
        // store, with the focus moved to that field.
        if (!text.isEmpty() && !v) {
            ShowWarning(Str("Неверное число: ") + text);
            e->setFocus();
            return;
        }
        *value = v;
    }
    const QString valid = ValidE->text().trimmed();
    if (valid.isEmpty()) {
        f.Valid = QDateTime();
    } else {
        // fromString checks the calendar as well as the pattern, so 31.02.2024 is refused like any
        // other wrong text. A blank date was handled above and means no date.
        const QDate d = QDate::fromString(valid, QStringLiteral("dd.MM.yyyy"));
        if (!d.isValid()) {
            ShowWarning(Str("Неверная дата: ") + valid);
            return;
        }
        f.Valid = QDateTime(d, QTime(0, 0));
    }
    // An untouched stored item needs no write, so its transaction is simply ended. A new item is
    // stored even when untouched, because its defaults and first price row do not exist outside
    // this session yet.
    if (!Changed && !FSession.IsNew()) {
        FSession.Cancel();
        done(2); // discard: nothing changed
        return;
    }
    // After a refusal the session and its transaction are still open, so the user can correct the
    // input and press OK again without losing changed prices or norms.
    const QString refusal = FSession.Store();
    if (!refusal.isEmpty()) {
        ShowWarning(refusal);
        return;
    }
    accept();
}

void TJobForm::reject()
{
    // Esc and the window's close button come here. If the user chooses to stay, the return comes
    // before Cancel, so the transaction goes on with the changes made so far.
    if (CancelModalResult(Changed) == 0)
        return;
    // Ends the transaction now instead of leaving it to the session's destructor, which runs only
    // when the caller lets the session go.
    FSession.Cancel();
    QDialog::reject();
}
