/*
 * Lets the user pick one of the workplaces linked to them through OPERATORS. The constructor runs
 * the query once for the logged-in user and shows it through a model, so MainState().UserNo must
 * be set before the dialog is made. After the dialog closes, the caller reads ChosenOpeNo, which
 * takes the answer from the still open query.
 */
#include "core/shell/ArmSelForU.h"

#include "core/db/Query.h"
#include "core/db/QueryModel.h"
#include "core/db/SharedQueries.h"
#include "core/lib/BaseLib.h"
#include "core/lib/Localization.h"
#include "core/shell/MainState.h"
#include "core/ui/DialogButtons.h"

#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

TArmSelForUForm::TArmSelForUForm(QWidget* parent)
    : QDialog(parent), FQuery(std::make_unique<TQuery>(&RequireMainDatabase()))
{
    setObjectName(QStringLiteral("ArmSelForUForm"));
    setWindowTitle(QStringLiteral("Выбор рабочего места"));
    FQuery->SetSql(QStringLiteral("Select ARM_NAME, ARM_NO, OPE_NO From ARMS "
                                  "inner join OPERATORS on OPE_ARM_NO = ARM_NO "
                                  "Where OPE_USE_NO = :UserNo Order by ARM_NAME"));
    FQuery->SetParam(QStringLiteral("UserNo"), MainState().UserNo);
    FQuery->Open();

    auto* layout = new QVBoxLayout(this);
    ArmsG = new QTableView(this);
    ArmsG->setObjectName(QStringLiteral("ArmsG"));
    ArmsG->setSelectionBehavior(QAbstractItemView::SelectRows);
    ArmsG->setSelectionMode(QAbstractItemView::SingleSelection);
    ArmsG->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FModel = new TQueryModel(FQuery.get(), this);
    FModel->SetColumnTitle(QStringLiteral("ARM_NAME"), QStringLiteral("Наименование"));
    FModel->SetColumnTitle(QStringLiteral("ARM_NO"), QStringLiteral("ID"));
    FModel->AttachView(ArmsG);
    // Column 2 is OPE_NO, following the order of the select list; it is fetched for ChosenOpeNo
    // and not meant for display.
    ArmsG->setColumnHidden(2, true);
    ArmsG->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    layout->addWidget(ArmsG);

    const TOkCancelButtons buttons = AddOkCancelRow(this, layout);
    // 1 equals QDialog::Accepted, but Cancel gives 2 while Escape gives Rejected, 0. Callers
    // should test for 1, not for a non-zero result.
    connect(buttons.Ok, &QPushButton::clicked, this, [this] { done(1); });
    connect(buttons.Cancel, &QPushButton::clicked, this, [this] { done(2); });
    connect(ArmsG, &QTableView::doubleClicked, this, [this] { done(1); });
    resize(420, 300);
    LocalizeForm(this);
}

// Defined here because the unique_ptr needs the complete TQuery to delete it, and the header only
// declares it.
TArmSelForUForm::~TArmSelForUForm() = default;

double TArmSelForUForm::ChosenOpeNo()
{
    // OK without a current row chooses nothing.
    if (!FQuery->Active() || FQuery->IsEmpty())
        return 0;
    return FQuery->FieldByName(QStringLiteral("OPE_NO")).AsFloat();
}
