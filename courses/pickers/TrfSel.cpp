/*
 * Shows the active tariffs in a modal grid and hands the chosen row to the library's pickers.
 * FTabQuery feeds the model and the model feeds the grid; the choice is simply the query's current
 * row, so it has to be read while the form still exists. Showing or reactivating the window
 * reopens the query and looks for the same TRF_NO again. PickLibraryTariff runs the dialog and
 * copies two fields out, once InstallTariffPicker has registered it.
 */
#include "courses/pickers/TrfSel.h"

#include "core/db/Query.h"
#include "core/db/QueryModel.h"
#include "core/db/SharedQueries.h"
#include "core/lib/LibPickers.h"
#include "core/lib/Localization.h"
#include "core/ui/BaseLibWindows.h"
#include "core/ui/DialogButtons.h"
#include "core/ui/Dialogs.h"
#include "core/ui/ModalRunner.h"

#include <QEvent>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <exception>

TTrfSelForm::TTrfSelForm(QWidget* parent)
    : QDialog(parent), FTabQuery(std::make_unique<TQuery>(&RequireMainDatabase()))
{
    setObjectName(QStringLiteral("TrfSelForm"));
    setWindowTitle(QStringLiteral("Выбор тарифа"));
    FTabQuery->SetSql(QStringLiteral(
        "select TRF_NAME, TRF_CODE, TRF_NO from TARIFFS where TRF_ON_OFF = '+' order by TRF_NAME"));

    TrfG = new QTableView(this);
    TrfG->setObjectName(QStringLiteral("TrfG"));
    TrfG->setSelectionBehavior(QAbstractItemView::SelectRows);
    TrfG->setSelectionMode(QAbstractItemView::SingleSelection);
    TrfG->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TrfG->verticalHeader()->hide();
    TrfG->horizontalHeader()->setStretchLastSection(true);
    FModel = new TQueryModel(FTabQuery.get(), this);
    FModel->SetColumnTitle(QStringLiteral("TRF_NAME"), QStringLiteral("Наименование"));
    FModel->SetColumnTitle(QStringLiteral("TRF_CODE"), QStringLiteral("Код"));
    FModel->AttachView(TrfG);
    // Field positions come from the query, so TRF_NO is hidden after each model reset. It stays in
    // the result because RefreshList and PickLibraryTariff read it by name.
    connect(FModel, &QAbstractItemModel::modelReset, this, [this] {
        for (int c = 0; c < FModel->columnCount(); ++c)
            TrfG->setColumnHidden(c, FTabQuery->FieldName(c).toUpper() == QStringLiteral("TRF_NO"));
        TrfG->setColumnWidth(0, 200);
    });
    // A single click on a valid row already accepts. The enabled state of OK doubles as the sign
    // that RefreshList found a row.
    auto choose = [this](const QModelIndex& index) {
        if (index.isValid() && OKBtn->isEnabled())
            accept();
    };
    connect(TrfG, &QTableView::clicked, this, choose);
    connect(TrfG, &QTableView::doubleClicked, this, choose);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(TrfG);
    const TOkCancelButtons buttons = AddOkCancelRow(this, layout, QStringLiteral("&OK"));
    OKBtn = buttons.Ok;
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    CancelBtn = buttons.Cancel;
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->setText(QStringLiteral("О&тмена"));
    connect(OKBtn, &QPushButton::clicked, this, [this] {
        if (FTabQuery->Active() && !FTabQuery->IsEmpty())
            accept();
    });
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    setFixedSize(340, 360);
    LocalizeForm(this);
}

// Defined here because the header only forward-declares TQuery, and unique_ptr needs the full type
// to delete it.
TTrfSelForm::~TTrfSelForm() = default;

void TTrfSelForm::RefreshList()
{
    try {
        // The key is taken before Close, while there is still a current row. An invalid QVariant
        // means there was none, and Locate is then skipped.
        const QVariant current = FTabQuery->Active() && !FTabQuery->IsEmpty()
                                     ? FTabQuery->FieldByName(QStringLiteral("TRF_NO")).Value()
                                     : QVariant();
        FTabQuery->Close();
        FTabQuery->Open();
        if (current.isValid())
            FTabQuery->Locate(QStringLiteral("TRF_NO"), current);
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
    }
    // Also runs after a caught error: a query left closed disables OK.
    OKBtn->setEnabled(FTabQuery->Active() && !FTabQuery->IsEmpty());
}

void TTrfSelForm::showEvent(QShowEvent* event)
{
    ApplyGridFontStyle(this);
    RefreshList();
    QDialog::showEvent(event);
}

bool TTrfSelForm::event(QEvent* e)
{
    // Reopened each time the window becomes active again.
    if (e->type() == QEvent::WindowActivate && isVisible())
        RefreshList();
    return QDialog::event(e);
}

namespace {

TLibPickResult PickLibraryTariff(const TLibPickRequest&)
{
    TLibPickResult result;
    TTrfSelForm picker;
    // A cancelled dialog or an empty list returns the result with no values inserted.
    if (ShowModal(&picker) != QDialog::Accepted || !picker.TabQuery().Active() ||
        picker.TabQuery().IsEmpty())
        return result;
    result.Ok = true;
    for (const char* field : {"TRF_NO", "TRF_NAME"})
        result.Values.insert(QLatin1String(field),
                             picker.TabQuery().FieldByName(QLatin1String(field)).Value());
    return result;
}

} // namespace

void InstallTariffPicker()
{
    RegisterLibPicker(TLibPicker::Tariff, PickLibraryTariff);
}
