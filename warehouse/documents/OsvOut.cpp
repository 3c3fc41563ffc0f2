/*
 * Builds the window for one consumption line and supplies what differs from the shared line form.
 * The constructor assembles inherited layout pieces around the quantity column OSF_STF_KRE, a new
 * line is filled from the defaults in StockState(), and the required-field check adds a holder to
 * the common fields. A layout piece must be added before its controls are touched, because their
 * pointers are null until then.
 */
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

// A key of 0 means "none chosen", so the field is written as NULL and not as a reference to record
// 0.
QVariant KeyOrNull(double key)
{
    return key != 0 ? QVariant(key) : QVariant();
}

} // namespace

TOsvOutForm::TOsvOutForm()
    : TOsfLineForm(QStringLiteral("OsvOutForm"), QStringLiteral("Расход материала или оборудования"),
                   QStringLiteral("OSF_STF_KRE"), 1184)
{
    auto* layout = new QVBoxLayout(this);
    AddTopRows(layout);
    // The line keeps the course's date: the calendar is not offered.
    DateE->setReadOnly(true);
    DateBtn->hide();
    layout->addWidget(AddPacking(QStringLiteral("Всего:"), "KreE"));
    layout->addWidget(
        AddMaterialBox(QStringLiteral("Израсходовано / списано: "), QStringLiteral("Из партии:")));
    layout->addWidget(AddPrice(QStringLiteral("Цена без НДС:")));
    layout->addWidget(AddHolderBox(QStringLiteral("Куда израсходовано / списано"),
                                   QStringLiteral("Сотрудник:")));
    AddBottomRows(layout, false);
    FinishForm(layout);
    CalcQuantityOnClick(KreE);
}

void TOsvOutForm::ApplyNewDefaults()
{
    const TStockLineDefaults& d = StockState().LineDefaults;
    // With the right, the date is the server's day and not the workstation's; otherwise it is the
    // register's default. A valid date is stored at midnight, an invalid one as NULL.
    const QDate date = HasUserFunction(OsvOutTodayRight) ? ServerNow().date() : d.Date;
    SetFields({
        {"OSF_DATE", date.isValid() ? QVariant(QDateTime(date, QTime(0, 0))) : QVariant()},
        {"OSF_ORD_NO", KeyOrNull(d.OrdNo)},
        {"OSF_WAR_NO", KeyOrNull(d.CurrentStore)},
        {"OSF_DOC_NO", KeyOrNull(d.DocNo)},
        {"OSF_CAB_NO", KeyOrNull(d.CabNo)},
        {"OSF_PLA_NUM", d.PlaNum.isEmpty() ? QVariant() : QVariant(d.PlaNum)},
        {"OSF_PMT_NO", KeyOrNull(d.PmtNo)},
        {"OSF_STF_CUR_NO", KeyOrNull(d.CurNo)},
        {"OSF_STF_NDS", d.LineNdsPreset}});
}

void TOsvOutForm::FirstShown()
{
    // Values filled in before the user touches anything must not count as an edit.
    SetChanged(false);
}

bool TOsvOutForm::RequiredFilled()
{
    // One message serves both checks, so it names the underlined fields and the holder together.
    if (!CommonFilled() || !HolderFilled()) {
        ShowWarning(QStringLiteral(
            "Введите все подчеркнутые поля, а также привязку к персоне, кабинету или рабочему "
            "месту. Для отказа от ввода нажмите \"Отмена\""));
        return false;
    }
    return true;
}
