/*
 * Shows the payment methods of PAYMETHODS in a one-column list and closes as accepted when a row
 * is clicked or OK is pressed. The constructor puts the statement together once, according to the
 * user's rights, and ties the query to the grid through a model. The query is run at each showing,
 * so the rows are read anew while the statement stays the same.
 */
#include "core/ui/PmtSel.h"

#include "core/db/Query.h"
#include "core/db/QueryModel.h"
#include "core/db/SharedQueries.h"
#include "core/lib/Localization.h"
#include "core/shell/UserRights.h"
#include "core/ui/BaseLibWindows.h"
#include "core/ui/DialogButtons.h"
#include "core/ui/Dialogs.h"

#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <exception>

TPmtSelForm::TPmtSelForm(QWidget* parent)
    : QDialog(parent), FTabQuery(std::make_unique<TQuery>(&RequireMainDatabase()))
{
    setObjectName(QStringLiteral("PmtSelForm"));
    setWindowTitle(QStringLiteral("Выбор формы оплаты"));

    // The restriction is a fixed condition of the statement, never text from input.
    FTabQuery->AddSql(QStringLiteral("select * from PAYMETHODS"));
    // The right is looked up at construction, so a later change of rights does not reach an
    // existing form. The condition has to be added between the select and the order by; in SQL,
    // "<>" also leaves out rows whose PMT_NO is null.
    if (!HasUserFunction(AllMethodsRight)) {
        FTabQuery->AddSql(QStringLiteral("where PMT_NO <> :HiddenPmtNo"));
        FTabQuery->SetParam(QStringLiteral("HiddenPmtNo"), RestrictedMethod);
    }
    FTabQuery->AddSql(QStringLiteral("order by PMT_CODE"));

    PmtG = new QTableView(this);
    PmtG->setObjectName(QStringLiteral("PmtG"));
    PmtG->setSelectionBehavior(QAbstractItemView::SelectRows);
    PmtG->setSelectionMode(QAbstractItemView::SingleSelection);
    PmtG->setEditTriggers(QAbstractItemView::NoEditTriggers);
    PmtG->verticalHeader()->hide();
    PmtG->horizontalHeader()->setStretchLastSection(true);
    FModel = new TQueryModel(FTabQuery.get(), this);
    FModel->SetColumnTitle(QStringLiteral("PMT_NAME"), QStringLiteral("Наименование"));
    FModel->AttachView(PmtG);
    // Only the name column is shown; the others are found by name whatever their order.
    connect(FModel, &QAbstractItemModel::modelReset, this, [this] {
        // The columns are not known before the query is opened, so hiding waits for the reset.
        // Upper case makes the comparison work whichever case the database reports names in.
        for (int c = 0; c < FModel->columnCount(); ++c)
            PmtG->setColumnHidden(c,
                                  FTabQuery->FieldName(c).toUpper() != QStringLiteral("PMT_NAME"));
    });
    connect(PmtG, &QTableView::clicked, this, [this](const QModelIndex& index) {
        if (index.isValid())
            accept();
    });
    connect(PmtG, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid())
            accept();
    });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PmtG);
    const TOkCancelButtons buttons = AddOkCancelRow(this, layout, QStringLiteral("OK"));
    OKBtn = buttons.Ok;
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    CancelBtn = buttons.Cancel;
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    connect(OKBtn, &QPushButton::clicked, this, [this] {
        // Nothing to take from an empty list.
        if (FTabQuery->Active() && !FTabQuery->IsEmpty())
            accept();
    });
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    resize(300, 320);
    LocalizeForm(this);
}

// Defined here, where TQuery is a complete type, as deleting the owned query requires.
TPmtSelForm::~TPmtSelForm() = default;

void TPmtSelForm::showEvent(QShowEvent* event)
{
    ApplyGridFontStyle(this);
    // Closing first makes Open run the statement again on a repeated showing. An error is reported
    // here because exceptions must not pass through Qt's event handling; the dialog still appears
    // and can be cancelled.
    try {
        FTabQuery->Close();
        FTabQuery->Open();
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
    }
    QDialog::showEvent(event);
}
