/*
 * Builds and runs the window in which one line of a stock document is edited. A concrete window
 * assembles its layout from the Add... pieces and then calls FinishForm, which binds and connects
 * whatever edits exist. The line itself lives in the query of OsfsDM: pickers and sum calculations
 * write its fields, after which Load, ShowNames or ShowSums brings the edits up to date. On OK,
 * Validate runs the other way, from the edits into the fields, and refuses on the first thing that
 * fails. Cancel, the frame's close button and reject all drop the changed flag first.
 */
#include "warehouse/documents/OsfLine.h"

#include "core/db/Query.h"
#include "core/lib/BaseLib.h"
#include "core/lib/Localization.h"
#include "core/lib/Messages.h"
#include "core/shell/UserRights.h"
#include "core/ui/Dialogs.h"
#include "core/ui/FieldBinder.h"
#include "core/ui/RequiredFields.h"
#include "warehouse/StockUi.h"
#include "warehouse/documents/StockDocs.h"
#include "warehouse/ledger/OsfsData.h"
#include "warehouse/ledger/StockLine.h"
#include "warehouse/ledger/StockState.h"
#include "warehouse/lots/LotPick.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFontMetrics>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QString Money(double v)
{
    return QString::number(v, 'f', 2);
}

// Twelve significant digits without trailing zeros: 0.1 + 0.2 shows as 0.3 and 2.50 as 2.5, so
// binary noise doesn't reach the price and quantity edits.
QString Number(double v)
{
    return QString::number(v, 'g', 12);
}

// Key 0 stands for "nothing chosen" and becomes an empty QVariant, so a cleared person or cabinet
// isn't written as a reference to key 0.
QVariant KeyOrNull(double key)
{
    return key != 0 ? QVariant(key) : QVariant();
}

} // namespace

// The quantity field's name may be empty: FinishForm then leaves QtyE unbound, and TakeQuantity
// and Validate write no quantity field.
TOsfLineForm::TOsfLineForm(const QString& objectName, const QString& title,
                           const QString& quantityField, int packingMessage)
    : FQuantityField(quantityField), FPackingMessage(packingMessage)
{
    setObjectName(objectName);
    setWindowTitle(title);
}

// The row being edited belongs to the data module, not to the window, so a field set through this
// query is seen at once by every other method here.
TQuery& TOsfLineForm::Q()
{
    return OsfsDM()->UdiQuery();
}

// Writes the fields in the listed order and touches no edit; the caller has to refresh the window
// itself.
void TOsfLineForm::SetFields(std::initializer_list<std::pair<const char*, QVariant>> values)
{
    TQuery& q = Q();
    for (const auto& [field, value] : values)
        q.FieldByName(QLatin1String(field)).SetValue(value);
}

// --- the pieces of a layout
// ------------------------------------------------------------------------

QFormLayout* TOsfLineForm::AddTopRows(QVBoxLayout* layout, bool withStore)
{
    auto* top = new QFormLayout;
    layout->addLayout(top);
    AddLineDateRow(top, this, DateE, DateBtn);
    // A window that skips a row or a box lacks its edits, which is why the code further down tests
    // each pointer before using it.
    if (withStore) {
        DivE = NewNameEdit(this, "DivE");
        top->addRow(QStringLiteral("Склад:"), DivE);
    }
    return top;
}

QGroupBox* TOsfLineForm::AddMaterialBox(const QString& title, const QString& lotLabel)
{
    auto* box = new QGroupBox(title, this);
    auto* form = new QFormLayout(box);
    StfE = AddPickRow(form, box, QStringLiteral("Материал:"), "StfE", "StfBtn",
                      QStringLiteral("Справочник материалов"), &StfBtn);
    ParE = AddPickRow(form, box, lotLabel, "ParE", "ParBtn",
                      QStringLiteral("Выбор партии материала"), &ParBtn);
    return box;
}

QGroupBox* TOsfLineForm::AddPacking(const QString& totalLabel, const char* totalName,
                                    const QString& calcTip)
{
    QtyBox = AddPackingBox(this, {UpaE, FasE, FalE, FasNoCB, QtyE, UnitL, CalcBtn}, totalName,
                           calcTip, totalLabel);
    return QtyBox;
}

QGroupBox* TOsfLineForm::AddPrice(const QString& priceLabel)
{
    return AddPriceBox(this, {PrcE, CurCB, SumE, SumNdsE, TotalE, DownBtn, UpBtn}, priceLabel);
}

QGroupBox* TOsfLineForm::AddHolderBox(const QString& title, const QString& personLabel)
{
    auto* box = new QGroupBox(title, this);
    auto* form = new QFormLayout(box);
    PerE = AddPickRow(form, box, personLabel, "PerE", "PerBtn", QStringLiteral("Справочник врачей"),
                      &PerBtn);
    CabE = AddPickRow(form, box, QStringLiteral("Кабинет:"), "CabE", "CabBtn",
                      QStringLiteral("Справочник кабинетов"), &CabBtn);
    PlaE = new QLineEdit(box);
    PlaE->setObjectName(QStringLiteral("PlaE"));
    PlaE->setMaxLength(10);
    PlaE->setToolTip(QStringLiteral("На рабочее место"));
    form->addRow(QStringLiteral("Место:"), PlaE);
    return box;
}

QFormLayout* TOsfLineForm::AddBottomRows(QVBoxLayout* layout, bool paymentFirst)
{
    // The payment row is created at its place instead of being moved there later, so the Tab
    // order, which follows creation, matches what the user sees.
    auto* bottom = new QFormLayout;
    layout->addLayout(bottom);
    if (paymentFirst)
        PmtCB = AddLinePaymentRow(bottom, this);
    SubAccE = new QLineEdit(this);
    SubAccE->setObjectName(QStringLiteral("SubAccE"));
    SubAccE->setMaxLength(12);
    bottom->addRow(QStringLiteral("Субсчет:"), SubAccE);
    NdsE = new QLineEdit(this);
    NdsE->setObjectName(QStringLiteral("NdsE"));
    bottom->addRow(QStringLiteral("НДС:"), NdsE);
    if (!paymentFirst)
        PmtCB = AddLinePaymentRow(bottom, this);
    return bottom;
}

// Has to come after all the Add... calls of a window: an edit or button created later would be
// neither bound nor connected.
void TOsfLineForm::FinishForm(QVBoxLayout* layout)
{
    const TOkCancelButtons buttons = AddLineOkCancelRow(this, layout);
    OKBtn = buttons.Ok;
    CancelBtn = buttons.Cancel;
    // What every line requires; each line window underlines its own further fields.
    UnderlineCaptions({DateE, StfE, DivE, PmtCB, QtyE});

    // The combos are filled before they are bound below, so that a key loaded from the row has an
    // item to select.
    TDatabase* db = OsfsDM()->Database();
    if (CurCB)
        FillCurrencyCombo(db, CurCB);
    if (FasNoCB)
        FillUnitCombo(db, FasNoCB);
    // Payment form 121 only for a holder of right 100000.
    if (PmtCB)
        FillPaymentCombo(db, PmtCB, true);
    TQuery* q = &Q();
    TFieldBinder& b = Binder();
    // SumE and SumNdsE are deliberately absent: they only display, and their fields are written by
    // ShowSums.
    const std::pair<QLineEdit*, QString> edits[] = {
        {UpaE, QStringLiteral("OSF_UPA")},     {FasE, QStringLiteral("OSF_FAS")},
        {FalE, QStringLiteral("OSF_FAL")},     {QtyE, FQuantityField},
        {PrcE, QStringLiteral("OSF_STF_PRC")}, {TotalE, QStringLiteral("OSF_STF_TOTALSUM")},
        {PlaE, QStringLiteral("OSF_PLA_NUM")}, {SubAccE, QStringLiteral("OSF_SUBACC")},
        {NdsE, QStringLiteral("OSF_STF_NDS")}};
    if (DateE)
        b.BindDate(DateE, q, QStringLiteral("OSF_DATE"));
    for (const auto& [edit, field] : edits)
        if (edit && !field.isEmpty())
            b.Bind(edit, q, field);
    const std::pair<QComboBox*, QString> combos[] = {{FasNoCB, QStringLiteral("OSF_FAS_NO")},
                                                     {CurCB, QStringLiteral("OSF_STF_CUR_NO")},
                                                     {PmtCB, QStringLiteral("OSF_PMT_NO")}};
    for (const auto& [combo, field] : combos)
        if (combo)
            b.Bind(combo, q, field);

    if (StfBtn)
        connect(StfBtn, &QPushButton::clicked, this, [this] { StfBtnClick(); });
    if (ParBtn)
        connect(ParBtn, &QPushButton::clicked, this, &TOsfLineForm::ParBtnClick);
    if (CalcBtn)
        connect(CalcBtn, &QPushButton::clicked, this, [this] { CalcQuantity(); });
    if (DownBtn)
        connect(DownBtn, &QPushButton::clicked, this, &TOsfLineForm::RecalcDown);
    if (UpBtn)
        connect(UpBtn, &QPushButton::clicked, this, &TOsfLineForm::RecalcUp);
    // textEdited fires for the user's typing but not for setText, so a quantity set by code causes
    // no recalculation unless QuantityEdited is called, as TakeQuantity does.
    if (QtyE)
        connect(QtyE, &QLineEdit::textEdited, this, [this] { QuantityEdited(); });
    if (PerBtn)
        connect(PerBtn, &QPushButton::clicked, this, &TOsfLineForm::PerBtnClick);
    if (CabBtn)
        connect(CabBtn, &QPushButton::clicked, this, &TOsfLineForm::CabBtnClick);
    connect(OKBtn, &QPushButton::clicked, this, &TOsfLineForm::OKBtnClick);
    // A line's Cancel discards without a question.
    connect(CancelBtn, &QPushButton::clicked, this, [this] {
        SetChanged(false);
        CancelBtnClick();
    });
    // Comes last, when the captions, buttons and tooltips created above are all in place.
    LocalizeForm(this);
}

int EditWidthShowing(const QLineEdit* edit, const QString& text)
{
    // The edit's size hint holds 17 "x" besides its frame and margins.
    const QFontMetrics fm = edit->fontMetrics();
    // With an "x" 7 pixels wide and a hint of 130, the frame and margins take 130 - 119 = 11; a
    // text of 300 pixels then gives 300 + 11 + 2 = 313.
    const int chrome = edit->sizeHint().width() - fm.horizontalAdvance(QLatin1Char('x')) * 17;
    return fm.horizontalAdvance(text) + chrome + 2;
}

// Gives both edits one common width, enough for the longer text but limited by the screen. Only
// the box of the first edit is measured, so both boxes should be laid out alike.
void TOsfLineForm::FitSidesWhole(QLineEdit* from, QLineEdit* to)
{
    // The size hint is the lower bound, so two short names don't shrink the edits below their
    // usual width.
    int width = std::max({from->sizeHint().width(), EditWidthShowing(from, from->text()),
                          EditWidthShowing(to, to->text())});
    // The boxes stand side by side: each gets half of the screen less its caption and margins.
    const QWidget* box = from->parentWidget();
    const auto* form = qobject_cast<const QFormLayout*>(box->layout());
    const QScreen* s = screen();
    if (s && form && form->labelForField(from)) {
        const QMargins bm = box->contentsMargins();
        const QMargins fm = form->contentsMargins();
        const QMargins dm = layout()->contentsMargins();
        // The captions' column is as wide as the widest caption of the box.
        int caption = 0;
        for (int row = 0; row < form->rowCount(); ++row)
            if (QLayoutItem* label = form->itemAt(row, QFormLayout::LabelRole))
                caption = std::max(caption, label->sizeHint().width());
        // Everything in half of the window that isn't the edit. On a screen 1280 wide with 150
        // taken here, an edit gets at most 640 - 150 = 490, even if its text needs 600. Spacings
        // are clamped at 0 because Qt reports -1 when a layout has no single value.
        const int aside = caption + std::max(0, form->horizontalSpacing()) + bm.left() +
                          bm.right() + fm.left() + fm.right() +
                          (dm.left() + dm.right() + std::max(0, layout()->spacing())) / 2;
        width = std::min(width, s->availableGeometry().width() / 2 - aside);
    }
    // The same text set again leaves the caret at its end: a long name reads from its start.
    for (QLineEdit* e : {from, to}) {
        e->setCursorPosition(0);
        e->setToolTip(e->text());
    }
    // An unchanged width needs no new layout, so the window keeps the size the user may have given
    // it.
    if (width == from->minimumWidth())
        return;
    for (QLineEdit* e : {from, to})
        e->setMinimumWidth(width);
    if (isVisible())
        adjustSize();
}

// --- showing
// ---------------------------------------------------------------------------------------

void TOsfLineForm::ShowNames()
{
    // Names are looked up from the keys in the row, never from the edits, so a changed key must be
    // in its field before this is called.
    TQuery& q = Q();
    if (DivE)
        DivE->setText(
            StockNames::DivisionName(q.FieldByName(QStringLiteral("OSF_WAR_NO")).AsFloat()));
    QString unit;
    if (StfE)
        StfE->setText(
            StockNames::StuffName(q.FieldByName(QStringLiteral("OSF_STF_NO")).AsFloat(), &unit));
    if (UnitL)
        UnitL->setText(unit);
    // The lot goes through an integer because QString::number on a double keeps six digits: lot
    // 1234567 would read 1.23457e+06. Key 0 means no lot and shows empty.
    const double par = q.FieldByName(QStringLiteral("OSF_PAR_NO")).AsFloat();
    if (ParE)
        ParE->setText(par != 0 ? QString::number(qint64(par)) : QString());
    // Where the window asks for it, the material can be changed only while no lot is bound. The
    // date lock is tested so that a later refresh can't re-enable the button in a view-only
    // window.
    if (StfBtn && FMaterialOnlyWithoutLot && !FDateLocked)
        StfBtn->setEnabled(par == 0);
    if (PerE)
        PerE->setText(
            StockNames::PersonName(q.FieldByName(QStringLiteral("OSF_DOC_NO")).AsFloat()));
    if (CabE)
        CabE->setText(
            StockNames::CabinetCode(q.FieldByName(QStringLiteral("OSF_CAB_NO")).AsFloat()));
    if (SumE)
        SumE->setText(Money(q.FieldByName(QStringLiteral("OSF_STF_SUM")).AsFloat()));
    if (SumNdsE)
        SumNdsE->setText(Money(q.FieldByName(QStringLiteral("OSF_STF_SUMNDS")).AsFloat()));
    // Called last, so a derived window can replace texts set above.
    ShowOwnNames();
}

void TOsfLineForm::showEvent(QShowEvent* event)
{
    // The preparation below runs once; showing the window again, for instance after it was
    // minimized, must not overwrite what the user has entered.
    if (!FFirstShow) {
        TEditorForm::showEvent(event);
        return;
    }
    FFirstShow = false;
    // A line window shown again after its store was refused (changed by another user) comes back
    // without the lot its OK counted: no lot is held while the window waits for its user.
    ReleaseHeldLots(Q().Database());
    // Tag 1 marks a new line, whose defaults must be in the row before ShowNames reads the keys.
    // For an existing line the date is remembered before the user can edit it, because Validate
    // needs the old date beside the new one.
    if (Tag == 1)
        ApplyNewDefaults();
    else
        FStoredDate = Q().FieldByName(QStringLiteral("OSF_DATE")).AsDate();
    ShowNames();
    if (PmtCB)
        KeepComboKey(PmtCB, Q().FieldByName(QStringLiteral("OSF_PMT_NO")).AsFloat());
    TEditorForm::showEvent(event);
    // A line of an earlier day is only viewed by a holder of right 100084.
    if (Tag != 1 && LocksOldLines() && FStoredDate.isValid() && FStoredDate < ServerNow().date() &&
        HasUserFunction(StockRights::NoBackdatedLines)) {
        // The day comes from the server's clock, not the workstation's: a line dated yesterday is
        // locked, today's isn't. The flag is kept because ShowNames and eventFilter would
        // otherwise still act on a locked window.
        FDateLocked = true;
        for (QWidget* w : findChildren<QWidget*>())
            if (w != CancelBtn && !w->isWindow())
                w->setEnabled(false);
    }
    FirstShown();
}

// Puts one computed result into both the row and the edits, so they can't drift apart. Fields get
// the values as computed, while the money edits show two decimals.
void TOsfLineForm::ShowSums(const TLineSums& s)
{
    SetFields({{"OSF_STF_PRC", s.Prc},
               {"OSF_STF_NDS", s.Nds},
               {"OSF_STF_SUM", s.Sum},
               {"OSF_STF_SUMNDS", s.SumNds},
               {"OSF_STF_TOTALSUM", s.TotalSum}});
    if (PrcE)
        PrcE->setText(Number(s.Prc));
    if (NdsE)
        NdsE->setText(Number(s.Nds));
    if (SumE)
        SumE->setText(Money(s.Sum));
    if (SumNdsE)
        SumNdsE->setText(Money(s.SumNds));
    if (TotalE)
        TotalE->setText(Money(s.TotalSum));
    SetChanged(true);
}

// --- the quantity and the sums
// ---------------------------------------------------------------------

void TOsfLineForm::RecalcDown()
{
    // Works from the price to the total. A text that isn't a number throws before ShowSums is
    // reached, so row and edits keep their previous sums.
    try {
        ShowSums(ComputeLineSumsTopDown(PrcE->text(), NdsE->text(), EditNumber(QtyE),
                                        RoundToCentsSetting));
    } catch (const EConvertError& e) {
        ShowWarning(e.Message);
    }
}

void TOsfLineForm::RecalcUp()
{
    // The opposite direction: starts from the total the user entered. The current price goes along
    // as an input, and a conversion error again leaves everything as it was.
    try {
        ShowSums(ComputeLineSumsBottomUp(TotalE->text(), NdsE->text(), EditNumber(QtyE),
                                         EditNumber(PrcE), RoundToCentsSetting));
    } catch (const EConvertError& e) {
        ShowWarning(e.Message);
    }
}

void TOsfLineForm::QuantityEdited()
{
    SetChanged(true);
    // Without price, total and VAT edits there is nothing to recalculate, but the line still
    // counts as changed.
    if (!PrcE || !TotalE || !NdsE)
        return;
    try {
        // The NakNdsType option is passed to choose the recalculation; an empty result means the
        // sums stay as they are.
        const auto sums =
            RecalcOnQuantity(StockState().Options.NakNdsType, PrcE->text(), TotalE->text(),
                             NdsE->text(), EditNumber(QtyE), EditNumber(PrcE), RoundToCentsSetting);
        if (sums)
            ShowSums(*sums);
    } catch (const EConvertError&) {
        // A number still being typed: the sums follow once it is one.
    }
}

// Takes a quantity set by code rather than typed: field and edit are both written, then the sums
// follow as if the user had typed it.
void TOsfLineForm::TakeQuantity(double quantity)
{
    if (!FQuantityField.isEmpty())
        Q().FieldByName(FQuantityField).SetValue(quantity);
    QtyE->setText(Number(quantity));
    QuantityEdited();
}

// False means only that the packing could not be read. A window without packing, or packing that
// yields no quantity, returns true and keeps the quantity already entered, so Validate can call
// this unconditionally.
bool TOsfLineForm::CalcQuantity()
{
    if (!UpaE)
        return true;
    try {
        const std::optional<double> q =
            QuantityFromPacking(UpaE->text(), FasE->text(), FalE->text());
        if (!q)
            return true;
        TakeQuantity(*q);
        SetChanged(true);
        return true;
    } catch (const EConvertError&) {
        ShowWarning(GetMes(FPackingMessage));
        return false;
    }
}

void TOsfLineForm::CalcQuantityOnClick(QLineEdit* edit)
{
    FCalcOnClick << edit;
    edit->installEventFilter(this);
}

bool TOsfLineForm::eventFilter(QObject* watched, QEvent* event)
{
    // The click is only observed, not consumed: the edit still gets its focus and caret from the
    // base class's handling.
    if (event->type() == QEvent::MouseButtonPress && !FDateLocked &&
        FCalcOnClick.contains(qobject_cast<QLineEdit*>(watched)))
        CalcQuantity();
    return TEditorForm::eventFilter(watched, event);
}

// --- the pickers
// -----------------------------------------------------------------------------------

void TOsfLineForm::PickMaterial(const QString& startText)
{
    // Saves what the user has typed into the row first; the Load further down refills the edits
    // from the row and would otherwise discard it.
    Binder().Store();
    TMaterialPick pick;
    if (!StockPickers().Material(this, startText, pick))
        return;
    TQuery& q = Q();
    q.FieldByName(QStringLiteral("OSF_STF_NO")).SetValue(pick.StfNo);
    // A material change unbinds the lot.
    q.FieldByName(QStringLiteral("OSF_PAR_NO")).SetValue(0);
    // A material without its own currency (key 0) takes the calculation currency from the options.
    q.FieldByName(QStringLiteral("OSF_STF_CUR_NO"))
        .SetValue(pick.CurNo != 0 ? pick.CurNo : StockState().Options.CalcCurNo);
    // With a full price box the catalogue price goes through the sum calculation; without one only
    // the price field is set.
    if (PrcE && NdsE && TotalE) {
        try {
            ShowSums(ApplyCataloguePrice(StockState().Options.NakNdsType, pick.Price,
                                         EditNumber(QtyE), NdsE->text(), EditNumber(PrcE),
                                         RoundToCentsSetting));
        } catch (const EConvertError& e) {
            ShowWarning(e.Message);
        }
    } else {
        q.FieldByName(QStringLiteral("OSF_STF_PRC")).SetValue(pick.Price);
    }
    Binder().Load();
    ShowNames();
    // The picker's own name and unit override those ShowNames has just looked up.
    if (StfE)
        StfE->setText(pick.Name);
    if (UnitL)
        UnitL->setText(pick.Unit);
    SetChanged(true);
    if (QtyE)
        QtyE->setFocus();
}

void TOsfLineForm::ParBtnClick()
{
    Binder().Store();
    TQuery& q = Q();
    // A lot made inside the picker starts with the line's price, currency, packing and payment.
    TStockLineDefaults& d = StockState().LineDefaults;
    d.Prc = PrcE ? EditNumber(PrcE) : 0;
    d.CurNo = CurCB ? ComboKey(CurCB) : 0;
    d.Fas = FasE ? EditNumber(FasE) : 0;
    d.Fal = FalE ? EditNumber(FalE) : 0;
    d.FasNo = FasNoCB ? ComboKey(FasNoCB) : 0;
    d.PmtNo = q.FieldByName(QStringLiteral("OSF_PMT_NO")).AsFloat();
    TLotPick lot;
    const bool chosen = PickStoreLot({q.FieldByName(QStringLiteral("OSF_STF_NO")).AsFloat(),
                                      q.FieldByName(QStringLiteral("OSF_WAR_NO")).AsFloat(), 0},
                                     lot);
    // The defaults are shared state, so they are cleared before the cancel check: either way, the
    // next lot made elsewhere must not start with this line's values.
    d.ClearLotDefaults();
    if (!chosen)
        return;
    TakeLot(lot);
    // The line moves to the store the chosen lot lies in, which may differ from the one it had.
    SetFields({{"OSF_WAR_NO", lot.DivNo}});
    Binder().Load();
    ShowNames();
    SetChanged(true);
}

// Copies the lot's material, packing, price and currency into the row only. The store is left to
// the caller, which also has to reload the edits.
void TOsfLineForm::TakeLot(const TLotPick& lot)
{
    SetFields({{"OSF_PAR_NO", lot.ParNo},
               {"OSF_STF_NO", lot.StfNo},
               {"OSF_FAS", lot.Fas},
               {"OSF_FAL", lot.Fal},
               {"OSF_FAS_NO", lot.FasNo},
               {"OSF_STF_PRC", lot.Prc},
               {"OSF_STF_CUR_NO", lot.CurNo}});
}

void TOsfLineForm::PerBtnClick()
{
    if (!PerBtn->isEnabled())
        return;
    TQuery& q = Q();
    double key = q.FieldByName(QStringLiteral("OSF_DOC_NO")).AsFloat();
    // The key goes in as the current person and comes back as the chosen one; a cancelled picker
    // leaves row and edit untouched.
    QString name;
    if (!StockPickers().Person(key, name))
        return;
    q.FieldByName(QStringLiteral("OSF_DOC_NO")).SetValue(KeyOrNull(key));
    PerE->setText(name);
    SetChanged(true);
}

void TOsfLineForm::CabBtnClick()
{
    if (!CabBtn->isEnabled())
        return;
    TQuery& q = Q();
    double key = q.FieldByName(QStringLiteral("OSF_CAB_NO")).AsFloat();
    QString code, name;
    if (!StockPickers().Cabinet(key, code, name))
        return;
    q.FieldByName(QStringLiteral("OSF_CAB_NO")).SetValue(KeyOrNull(key));
    CabE->setText(code);
    SetChanged(true);
}

// --- OK and Cancel
// ---------------------------------------------------------------------------------

bool TOsfLineForm::CommonFilled()
{
    TQuery& q = Q();
    // The keys are read from the row, but the quantity is judged by its text: spaces alone count
    // as missing.
    return !q.FieldByName(QStringLiteral("OSF_DATE")).IsNull() &&
           q.FieldByName(QStringLiteral("OSF_STF_NO")).AsFloat() != 0 &&
           q.FieldByName(QStringLiteral("OSF_WAR_NO")).AsFloat() != 0 &&
           q.FieldByName(QStringLiteral("OSF_PMT_NO")).AsFloat() != 0 && QtyE &&
           !QtyE->text().trimmed().isEmpty();
}

bool TOsfLineForm::HolderFilled()
{
    TQuery& q = Q();
    // Any one of person, cabinet or workplace is enough; a workplace of spaces alone doesn't
    // count.
    return q.FieldByName(QStringLiteral("OSF_DOC_NO")).AsFloat() != 0 ||
           q.FieldByName(QStringLiteral("OSF_CAB_NO")).AsFloat() != 0 ||
           (PlaE && !PlaE->text().trimmed().isEmpty());
}

// The order matters: the packing may still change the quantity, so it is calculated before the
// edits are stored, and the required fields and dates are checked on the row only after that.
bool TOsfLineForm::Validate()
{
    if (!CalcQuantity())
        return false;
    Binder().Store();
    // Must stay a named variable: the table below keeps a raw pointer into it, which a temporary
    // would leave dangling.
    const QByteArray quantity = FQuantityField.toLatin1();
    const std::pair<QLineEdit*, const char*> numbers[] = {
        {UpaE, "OSF_UPA"},     {FasE, "OSF_FAS"},
        {FalE, "OSF_FAL"},     {FQuantityField.isEmpty() ? nullptr : QtyE, quantity.constData()},
        {PrcE, "OSF_STF_PRC"}, {TotalE, "OSF_STF_TOTALSUM"},
        {NdsE, "OSF_STF_NDS"}};
    for (const auto& [edit, field] : numbers)
        if (edit && !StoreNumberFields(Q(), {{edit, field}}))
            return false;
    if (!RequiredFilled())
        return false;
    // Both dates are passed, the stored one and the edited one, so changing the date alone doesn't
    // take an old line past the check.
    return !LocksOldLines() ||
           LineDatesWritable(FStoredDate, Q().FieldByName(QStringLiteral("OSF_DATE")).AsDate());
}

void TOsfLineForm::closeEvent(QCloseEvent* event)
{
    // Closing a line window by its frame is Cancel, without a question.
    SetChanged(false);
    TEditorForm::closeEvent(event);
}

// Qt dialogs send Escape to reject() rather than through the Cancel button, so the flag has to be
// dropped here as well.
void TOsfLineForm::reject()
{
    SetChanged(false);
    TEditorForm::reject();
}
