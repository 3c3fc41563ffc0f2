/*
 * Lets the user choose a salary group, edit one salary norm, or create and delete norms for many
 * price-list items at once. The norm editor and the bulk dialog both get their group through
 * PickSalaryGroup, which wraps the picker form and hands back the group with its default values.
 * The editor works on the caller's record by reference and closes as accepted only after the norm
 * has been stored. The bulk dialog takes the items from the price-list window that owns it, asks
 * before writing, and stays open for another run. Group number 0 and tariff number 0 stand for
 * "nothing chosen" throughout.
 */
#include "catalogue/pricelist/JobsSalary.h"

#include "catalogue/CatalogueSql.h"
#include "catalogue/pricelist/JobsForm.h"
#include "core/db/Database.h"
#include "core/db/DbError.h"
#include "core/db/Query.h"
#include "core/db/QueryModel.h"
#include "core/db/SharedQueries.h"
#include "core/lib/BaseLib.h"
#include "core/ui/Dialogs.h"
#include "core/ui/ModalRunner.h"
#include "core/ui/RequiredFields.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <optional>

namespace {

using CatalogueSql::Str;

// An empty result means the text is not a number, so callers must test it before reading the
// value.
std::optional<double> Number(const QString& text)
{
    return TextToFloat(text);
}

// Twelve significant digits hide binary rounding noise and add no trailing zeros: 0.1 + 0.2 shows
// as 0.3 and 12.50 as 12.5. From 1e12 upwards the format changes to exponent notation.
QString NumberText(double v)
{
    return QString::number(v, 'g', 12);
}

// No is passed as the default button, and any answer other than Yes counts as a refusal.
bool AskYes(const QString& text)
{
    return Dialogs().Question(text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
           QMessageBox::Yes;
}

// A number without a row gives an empty name, which the norm editor then treats as a group still
// to be chosen.
QString PerListName(qint64 pli)
{
    TQuery q(&RequireMainDatabase());
    q.SetSql(QStringLiteral("select PLI_NAME from PERLISTS where PLI_NO = :PliNo"));
    q.SetParam(QStringLiteral("PliNo"), pli);
    q.Open();
    return q.Eof() ? QString() : q.Fields(0).AsString();
}

QPushButton* PickerButton(QWidget* parent, const char* name, const char* hint)
{
    auto* b = new QPushButton(QStringLiteral("..."), parent);
    b->setObjectName(QLatin1String(name));
    b->setToolTip(Str(hint));
    b->setMaximumWidth(30);
    return b;
}

} // namespace

// --- salary group picker -------------------------------------------------------------------------

TPerListSelForm::TPerListSelForm(int kind, bool restrict, qint64 job, qint64 tariff,
                                 QWidget* parent)
    : QDialog(parent), FKind(kind), FRestrict(restrict), FJob(job), FTariff(tariff)
{
    setObjectName(QStringLiteral("PerListSelForm"));
    setWindowTitle(Str("Выбор группы специалистов"));
    auto* layout = new QVBoxLayout(this);
    auto* refresh = new QPushButton(Str("Обновить результаты поиска"), this);
    refresh->setObjectName(QStringLiteral("RefreshBtn"));
    layout->addWidget(refresh, 0, Qt::AlignLeft);
    Query = new TQuery(&RequireMainDatabase(), this);
    Grid = new QTableView(this);
    Grid->setObjectName(QStringLiteral("PliGrid"));
    Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid->setSelectionMode(QAbstractItemView::SingleSelection);
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid->verticalHeader()->hide();
    auto* model = new TQueryModel(Query, this);
    // The model must be on the grid before the first Refresh(), which takes it back from the grid
    // to set the column titles.
    model->AttachView(Grid);
    layout->addWidget(Grid, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    OKBtn = buttons->button(QDialogButtonBox::Ok);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(refresh, &QPushButton::clicked, this, &TPerListSelForm::Refresh);
    // The double click follows the state of the OK button, so an empty list cannot be accepted
    // this way.
    connect(Grid, &QTableView::doubleClicked, this, [this] {
        if (OKBtn->isEnabled())
            accept();
    });
    // Loading here, before the dialog is shown, lets PickSalaryGroup see an empty list and refuse
    // without opening the window.
    Refresh();
    resize(420, 460);
}

// Reruns the group query and sets up the grid columns again. The selected group is noted first,
// because reopening loses the current row; on the first call the query is not active yet and the
// noted number is 0.
void TPerListSelForm::Refresh()
{
    const qint64 keep = Current().PliNo;
    TBuiltSql b;
    if (FRestrict) {
        b = BuildFreeSalaryGroupsSql(FJob, FTariff);
        // The shared query has kind 1 written into its text, and this swaps it for the parameter.
        // The text searched for must match the builder's character by character: otherwise nothing
        // is replaced, the filter stays on kind 1 and the statement has no :Kind to bind.
        b.Sql.replace(QStringLiteral("(P.PLI_TYPE = 1)"), QStringLiteral("(P.PLI_TYPE = :Kind)"));
    } else {
        b.Sql = QStringLiteral(
            "select * from PERLISTS P where (P.PLI_TYPE = :Kind) order by P.PLI_CODE, P.PLI_NAME");
    }
    b.Params.insert(QStringLiteral("Kind"), FKind);
    ReopenBuilt(*Query, b, QStringLiteral("PLI_NO"), keep);
    auto* model = qobject_cast<TQueryModel*>(Grid->model());
    // Everything is hidden first and only the two wanted columns are shown again, so further
    // fields of the select * do not turn up in the grid.
    for (int i = 0; i < Query->FieldCount(); ++i)
        Grid->setColumnHidden(i, true);
    // Counts the places already filled from the left: the name moves to place 0 and the code to
    // place 1, whatever their order in the query. A field that is absent takes no place.
    int visual = 0;
    for (const auto& [field, title] :
         {std::pair{"PLI_NAME", "Наименование"}, std::pair{"PLI_CODE", "Код"}}) {
        const int c = Query->FindFieldIndex(QLatin1String(field));
        if (c < 0)
            continue;
        model->SetColumnTitle(QLatin1String(field), Str(title));
        Grid->setColumnHidden(c, false);
        Grid->horizontalHeader()->moveSection(Grid->horizontalHeader()->visualIndex(c), visual++);
    }
    OKBtn->setEnabled(!Query->IsEmpty());
}

// Returns the row the query stands on, or a pick with PliNo 0 when there is none, which callers
// read as no choice.
TSalaryGroupPick TPerListSelForm::Current() const
{
    TSalaryGroupPick p;
    if (!Query->Active() || Query->IsEmpty())
        return p;
    const auto f = [this](const char* name) { return Query->FieldByName(QLatin1String(name)); };
    p.PliNo = f("PLI_NO").AsLargeInt();
    p.Name = f("PLI_NAME").AsString();
    p.Defaults.PercDoc = f("PLI_PERC_DOC").AsFloat();
    p.Defaults.PercMed = f("PLI_PERC_MED").AsFloat();
    // An empty coefficient becomes 1, the same value the bulk dialog starts with, and not 0. The
    // percentages above have no such substitute.
    p.Defaults.Ks = f("PLI_KS").IsNull() ? 1 : f("PLI_KS").AsFloat();
    p.Defaults.Kp = f("PLI_KP").IsNull() ? 1 : f("PLI_KP").AsFloat();
    return p;
}

bool PickSalaryGroup(bool restrict, qint64 job, qint64 tariff, TSalaryGroupPick& pick,
                     QWidget* parent)
{
    TPerListSelForm form(1, restrict, job, tariff, parent);
    // Only the restricted list can be used up by existing norms, so only it gets this message. An
    // unrestricted empty list still opens, with OK disabled.
    if (restrict && form.Query->IsEmpty()) {
        ShowMessage(Str("Нормативы по всем зарплатным группам по выбранному тарифу для данной "
                        "услуги уже заданы. Список выбора зарплатных групп исчерпан."));
        return false;
    }
    if (ShowModal(&form) != QDialog::Accepted || form.Current().PliNo == 0)
        return false;
    pick = form.Current();
    return true;
}

// The first entry is blank and carries 0. It is chosen when the given tariff is 0 or no longer in
// the table, so the caller finds no tariff selected instead of a wrong one.
QComboBox* SalaryTariffBox(QWidget* parent, qint64 tariff)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(QStringLiteral("TrfCB"));
    box->setToolTip(Str("Выбор тарифа"));
    box->addItem(QString(), 0);
    TQuery q(&RequireMainDatabase());
    q.SetSql(QStringLiteral("select TRF_NO, TRF_NAME from TARIFFS order by TRF_NAME"));
    for (q.Open(); !q.Eof(); q.Next())
        box->addItem(q.Fields(1).AsString(), q.Fields(0).AsLargeInt());
    const int at = box->findData(tariff);
    box->setCurrentIndex(at >= 0 ? at : 0);
    return box;
}

// --- norm editor ---------------------------------------------------------------------------------

TJslForm::TJslForm(TJslRecord& norm, const QString& jobName, QWidget* parent)
    : QDialog(parent), FNorm(norm)
{
    setObjectName(QStringLiteral("JslForm"));
    setWindowTitle(Str("Норматив отчисления на зарплату"));
    auto* form = new QFormLayout(this);
    JobE = new QLineEdit(jobName, this);
    JobE->setObjectName(QStringLiteral("JobE"));
    JobE->setReadOnly(true);
    form->addRow(Str("Услуга:"), JobE);
    TrfCB = SalaryTariffBox(this, norm.TrfNo);
    form->addRow(Str("Тариф:"), TrfCB);
    auto* pliRow = new QHBoxLayout;
    PliE = new QLineEdit(PerListName(norm.PliNo), this);
    PliE->setObjectName(QStringLiteral("PliE"));
    PliE->setReadOnly(true);
    PliBtn = PickerButton(this, "PliBtn", "Выбор группы специалистов");
    pliRow->addWidget(PliE, 1);
    pliRow->addWidget(PliBtn);
    form->addRow(Str("З/пл. группа:"), pliRow);
    // These are the three fields that OKBtnClick requires to be filled, so the two lists must be
    // kept in step.
    UnderlineCaptions({JobE, TrfCB, PliE});
    const double percents[4] = {norm.PercDoc, norm.PercMed, norm.PercMe3, norm.PercMe4};
    for (int i = 0; i < 4; ++i) {
        PercE[i] = new QLineEdit(NumberText(percents[i]), this);
        PercE[i]->setObjectName(QStringLiteral("PercE%1").arg(i + 1));
        form->addRow(Str("Специалисту %1:").arg(i + 1), PercE[i]);
    }
    KsE = new QLineEdit(NumberText(norm.Ks), this);
    KsE->setObjectName(QStringLiteral("KsE"));
    KpE = new QLineEdit(NumberText(norm.Kp), this);
    KpE->setObjectName(QStringLiteral("KpE"));
    form->addRow(Str("КС:"), KsE);
    form->addRow(Str("КР:"), KpE);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    OKBtn = buttons->button(QDialogButtonBox::Ok);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    buttons->button(QDialogButtonBox::Cancel)->setText(Str("Отмена"));
    form->addRow(buttons);
    // OK goes to the handler and not straight to accept(), so that refused input leaves the dialog
    // open with what was typed.
    connect(OKBtn, &QPushButton::clicked, this, &TJslForm::OKBtnClick);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(PliBtn, &QPushButton::clicked, this, &TJslForm::PliBtnClick);
    // Both signals used here come only from the user's own actions, so filling the fields from
    // code does not count as a change. Code that alters the norm must set Changed itself, as
    // PliBtnClick does.
    connect(TrfCB, &QComboBox::activated, this, [this] { Changed = true; });
    for (QLineEdit* e : {PercE[0], PercE[1], PercE[2], PercE[3], KsE, KpE})
        connect(e, &QLineEdit::textEdited, this, [this] { Changed = true; });
    Changed = false;
}

// Offers only groups that have no norm yet for this item under the tariff now shown in the box, so
// the tariff should be chosen before the group.
void TJslForm::PliBtnClick()
{
    TSalaryGroupPick pick;
    if (!PickSalaryGroup(true, FNorm.JobNo, TrfCB->currentData().toLongLong(), pick, this))
        return;
    FNorm.PliNo = pick.PliNo;
    PliE->setText(pick.Name);
    Changed = true;
    // The group has defaults for the first two percentages and the two coefficients only;
    // percentages 3 and 4 keep what they held. After No, all fields stay as they are and just the
    // group changes.
    if (AskYes(Str("Присвоить нормативам значения по умолчанию из выбранной зарплатной группы?"))) {
        PercE[0]->setText(NumberText(pick.Defaults.PercDoc));
        PercE[1]->setText(NumberText(pick.Defaults.PercMed));
        KsE->setText(NumberText(pick.Defaults.Ks));
        KpE->setText(NumberText(pick.Defaults.Kp));
    }
}

// Checks, then stores, then closes. Each failed step returns with the dialog still open, so the
// user can correct the input and press OK again.
void TJslForm::OKBtnClick()
{
    if (JobE->text().isEmpty() || TrfCB->currentText().isEmpty() || PliE->text().isEmpty()) {
        ShowWarning(Str("Введите все подчеркнутые поля. Для отказа от ввода нажмите \"Отмена\""));
        return;
    }
    // With nothing changed the dialog closes as if cancelled, so nothing is written and the caller
    // is not told of an edit.
    if (!Changed) {
        reject();
        return;
    }
    // The typed values are gathered in a copy, so a bad number or a database error does not leave
    // the caller's record half updated with them.
    TJslRecord r = FNorm;
    r.TrfNo = TrfCB->currentData().toLongLong();
    std::optional<double> values[6];
    // The order here decides which value goes where: places 0 to 3 are the percentages, 4 is Ks
    // and 5 is Kp, as they are read back below.
    QLineEdit* edits[6] = {PercE[0], PercE[1], PercE[2], PercE[3], KsE, KpE};
    for (int i = 0; i < 6; ++i) {
        values[i] = Number(edits[i]->text());
        if (!values[i]) {
            ShowWarning(Str("Неверное число: ") + edits[i]->text());
            edits[i]->setFocus();
            return;
        }
    }
    r.PercDoc = *values[0];
    r.PercMed = *values[1];
    r.PercMe3 = *values[2];
    r.PercMe4 = *values[3];
    r.Ks = *values[4];
    r.Kp = *values[5];
    TDatabase& db = RequireMainDatabase();
    // The check for a refusal also uses the database, so it stands inside the try together with
    // the store.
    try {
        const QString refusal = SalaryNormRefusal(db, r);
        if (!refusal.isEmpty()) {
            ShowWarning(refusal);
            return;
        }
        StoreSalaryNorm(db, r);
    } catch (const EDatabaseError& e) {
        ShowError(e.Message);
        return;
    }
    // The caller's record takes the new values only once the store has gone through without an
    // exception.
    FNorm = r;
    accept();
}

// --- bulk dialogs --------------------------------------------------------------------------------

TCalcJslForm::TCalcJslForm(TJobsForm* owner, bool create)
    : QDialog(owner), FOwner(owner), FCreate(create)
{
    setObjectName(create ? QStringLiteral("CalcJslForm") : QStringLiteral("DelJslForm"));
    setWindowTitle(create ? Str("Создать отчисления по зарплатной группе")
                          : Str("Удалить отчисления по зарплатной группе"));
    auto* form = new QFormLayout(this);
    // Starts on the tariff chosen in the price-list window, or on the blank entry when there is no
    // owner.
    TrfCB = SalaryTariffBox(this, owner ? owner->TarCB->currentData().toLongLong() : 0);
    form->addRow(Str("Тариф:"), TrfCB);
    auto* pliRow = new QHBoxLayout;
    PliE = new QLineEdit(this);
    PliE->setObjectName(QStringLiteral("PliE"));
    PliE->setReadOnly(true);
    PliBtn = PickerButton(this, "PliBtn", "Выбор группы специалистов");
    pliRow->addWidget(PliE, 1);
    pliRow->addWidget(PliBtn);
    form->addRow(Str("З/пл. группа:"), pliRow);
    // The four value fields exist only in the create dialog and stay null in the delete dialog, so
    // the handlers must test FCreate before touching them.
    if (create) {
        const auto edit = [this](const char* name, const char* value) {
            auto* e = new QLineEdit(QString::fromUtf8(value), this);
            e->setObjectName(QLatin1String(name));
            return e;
        };
        auto* norms = new QGroupBox(Str("Нормативы отчисления на зарплату:"), this);
        auto* nl = new QFormLayout(norms);
        DocE = edit("DocE", "0");
        MedE = edit("MedE", "0");
        nl->addRow(Str("Специалисту 1:"), DocE);
        nl->addRow(Str("Специалисту 2:"), MedE);
        form->addRow(norms);
        auto* loss = new QGroupBox(Str("Коэф. потери от скидок:"), this);
        auto* ll = new QFormLayout(loss);
        KsE = edit("KsE", "1");
        KpE = edit("KpE", "1");
        ll->addRow(Str("КС:"), KsE);
        ll->addRow(Str("КР:"), KpE);
        form->addRow(loss);
    }
    RunBtn = new QPushButton(create ? Str("Создать отчисления") : Str("Удалить отчисления"), this);
    RunBtn->setObjectName(QStringLiteral("RunBtn"));
    auto* exitBtn = new QPushButton(Str("&Выход"), this);
    exitBtn->setObjectName(QStringLiteral("ExitBtn"));
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(RunBtn);
    row->addWidget(exitBtn);
    form->addRow(row);
    connect(PliBtn, &QPushButton::clicked, this, &TCalcJslForm::PliBtnClick);
    connect(RunBtn, &QPushButton::clicked, this, &TCalcJslForm::RunBtnClick);
    // Leaving closes the dialog as accepted whether or not anything was run, so its result does
    // not tell if norms were changed.
    connect(exitBtn, &QPushButton::clicked, this, &QDialog::accept);
}

// The list is not restricted, because the run covers many items and a group that one of them
// already has may be missing from another. Unlike the norm editor, the create dialog takes over
// the group's defaults without asking, replacing anything typed before.
void TCalcJslForm::PliBtnClick()
{
    if (!PickSalaryGroup(false, 0, 0, FGroup, this))
        return;
    PliE->setText(FGroup.Name);
    if (FCreate) {
        DocE->setText(NumberText(FGroup.Defaults.PercDoc));
        MedE->setText(NumberText(FGroup.Defaults.PercMed));
        KsE->setText(NumberText(FGroup.Defaults.Ks));
        KpE->setText(NumberText(FGroup.Defaults.Kp));
    }
}

// Validates the input, reads the selection, asks, and only then writes. Creating asks twice, the
// second time to say that existing norms are kept; deleting asks once.
void TCalcJslForm::RunBtnClick()
{
    const qint64 tariff = TrfCB->currentData().toLongLong();
    if (FGroup.PliNo == 0 || tariff == 0) {
        ShowWarning(Str("Пожалуйста, укажите зарплатную группу и тариф."));
        return;
    }
    const QString group = FGroup.Name;
    const QString trf = TrfCB->currentText();
    // The values shown in the fields are the ones written, typed or taken from the group.
    TSalaryNorm norm;
    if (FCreate) {
        const std::optional<double> doc = Number(DocE->text()), med = Number(MedE->text()),
                                    ks = Number(KsE->text()), kp = Number(KpE->text());
        if (!doc || !med || !ks || !kp) {
            ShowWarning(Str("Нормативы и коэффициенты должны быть числами."));
            return;
        }
        // The values are assigned by position, so their order must follow the order of the fields
        // in TSalaryNorm.
        norm = {*doc, *med, *ks, *kp};
        if (!AskYes(Str("Создать отчисления по зарплатной группе <") + group +
                    Str("> для выделенных услуг по тарифу <") + trf + Str(">?")))
            return;
    }
    // The selection is read at each run and not when the dialog opens, so a repeated run works on
    // the items selected at that time.
    const QList<qint64> jobs = FOwner->SelectedJobs();
    if (jobs.isEmpty()) {
        ShowMessage(Str("Список для выполнения действия пуст"));
        return;
    }
    const QString question =
        FCreate
            ? Str("При создании новых отчислений все уже существующие отчисления по "
                  "зарплатной группе <") +
                  group + Str("> и тарифу <") + trf + Str("> БУДУТ СОХРАНЕНЫ. Продолжить работу?")
            : Str("Удалить отчисления по зарплатной группе <") + group +
                  Str("> для выделенных услуг по тарифу <") + trf + Str(">?");
    if (!AskYes(question))
        return;
    TDatabase& db = RequireMainDatabase();
    try {
        if (FCreate)
            CreateSalaryNormsForGroup(db, jobs, tariff, FGroup.PliNo, norm);
        else
            DeleteSalaryNormsForGroup(db, jobs, tariff, FGroup.PliNo);
    } catch (const EDatabaseError& e) {
        ShowError(e.Message);
    }
    // Reached after a database error as well as after success. The dialog then stays open with its
    // group and tariff for the next run.
    FOwner->InitRefreshJsl();
}
