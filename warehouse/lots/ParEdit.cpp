/*
 * Edits one lot in a window over the stock module's lot row, which the form reaches through Q()
 * and does not own. The binder ties the plain fields to the row; the material and the store are
 * kept there as keys, while their edits show names. On showing, a new lot first gets its defaults
 * from the shared stock state, and then the names are looked up from the row. OK marks a new lot
 * as changed and goes on to the inherited handler; Validate moves the numbers into the row before
 * it judges them.
 */
#include "warehouse/lots/ParEdit.h"

#include "core/db/Query.h"
#include "core/lib/Amounts.h"
#include "core/lib/BaseLib.h"
#include "core/lib/Localization.h"
#include "core/ui/DialogButtons.h"
#include "core/ui/Dialogs.h"
#include "core/ui/FieldBinder.h"
#include "core/ui/LibWidgets.h"
#include "core/ui/PickDate.h"
#include "core/ui/RequiredFields.h"
#include "warehouse/StockUi.h"
#include "warehouse/ledger/OsfsData.h"
#include "warehouse/ledger/StockState.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <tuple>

TParForm::TParForm()
{
    setObjectName(QStringLiteral("ParForm"));
    setWindowTitle(QStringLiteral("Партия материала"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    layout->addLayout(form);
    NoL = new QLabel(this);
    NoL->setObjectName(QStringLiteral("NoL"));
    form->addRow(QStringLiteral("Номер партии:"), NoL);
    CodeE = new QLineEdit(this);
    CodeE->setObjectName(QStringLiteral("CodeE"));
    CodeE->setMaxLength(12);
    form->addRow(QStringLiteral("Код:"), CodeE);
    // The material and store edits get no Bind below: the row holds their keys, so the button
    // handlers write the key to the row and the name to the edit.
    StfE = AddPickRow(form, this, QStringLiteral("Материал:"), "StfE", "StfBtn",
                      QStringLiteral("Справочник материалов"), &StfBtn);
    DivE = AddPickRow(form, this, QStringLiteral("Склад:"), "DivE", "DivBtn",
                      QStringLiteral("Выбор подразделений"), &DivBtn);
    AddPriceRow(form, this, QStringLiteral("Цена в партии за 1 ед.:"), PrcE, CurCB);
    TDatabase* db = OsfsDM()->Database();
    PmtCB = AddPaymentRowWithHidden(form, this, db, BlackCB);
    PmtCB->setToolTip(QStringLiteral("Форма оплаты"));
    FasE = new QLineEdit(this);
    FasE->setObjectName(QStringLiteral("FasE"));
    form->addRow(QStringLiteral("в 1 упаковке:"), FasE);
    auto* falRow = new QHBoxLayout;
    FalE = new QLineEdit(this);
    FalE->setObjectName(QStringLiteral("FalE"));
    FasNoCB = new QComboBox(this);
    FasNoCB->setObjectName(QStringLiteral("FasNoCB"));
    falRow->addWidget(FalE);
    falRow->addWidget(FasNoCB);
    falRow->addWidget(new QLabel(QStringLiteral("каждая"), this));
    form->addRow(QStringLiteral("по:"), falRow);
    const QString calendar = QStringLiteral("Календарь");
    DateLE = AddPickRow(form, this, QStringLiteral("Дата L:"), "DateLE", "DateLBtn", calendar,
                        &DateLBtn);
    DatePrE = AddPickRow(form, this, QStringLiteral("Произведено:"), "DatePrE", "DatePrBtn",
                         calendar, &DatePrBtn);
    // Turning read-only off lets this date be typed as well as picked from the calendar.
    DatePrE->setReadOnly(false);
    DateExE = AddPickRow(form, this, QStringLiteral("Годен до:"), "DateExE", "DateExBtn",
                         calendar, &DateExBtn);
    DateExE->setReadOnly(false);
    NoteE = new QPlainTextEdit(this);
    NoteE->setObjectName(QStringLiteral("NoteE"));
    NoteE->setMaximumHeight(60);
    form->addRow(QStringLiteral("Комментарий "), NoteE);
    // What Validate asks for (the currency shares the price's row).
    UnderlineCaptions({StfE, DivE, PrcE, PmtCB});
    const TOkCancelButtons buttons = AddOkCancelRow(this, layout);
    OKBtn = buttons.Ok;
    CancelBtn = buttons.Cancel;

    FillCurrencyCombo(db, CurCB);
    FillUnitCombo(db, FasNoCB);

    TQuery* q = &Q();
    Binder()
        .Bind(CodeE, q, QStringLiteral("PAR_CODE"))
        .Bind(PrcE, q, QStringLiteral("PAR_STF_PRC"))
        .Bind(CurCB, q, QStringLiteral("PAR_CUR_NO"))
        .Bind(PmtCB, q, QStringLiteral("PAR_PMT_NO"))
        .Bind(FasE, q, QStringLiteral("PAR_FAS"))
        .Bind(FalE, q, QStringLiteral("PAR_FAL"))
        .Bind(FasNoCB, q, QStringLiteral("PAR_FAS_NO"))
        .BindDate(DateLE, q, QStringLiteral("PAR_DATE_L"))
        .BindDate(DatePrE, q, QStringLiteral("PAR_DATE_PR"))
        .BindDate(DateExE, q, QStringLiteral("PAR_DATE_EX"))
        .Bind(NoteE, q, QStringLiteral("PAR_NOTE"));
    connect(StfBtn, &QPushButton::clicked, this, &TParForm::StfBtnClick);
    connect(DivBtn, &QPushButton::clicked, this, &TParForm::DivBtnClick);
    // OK stores a new lot as its defaults stand, untouched or not.
    connect(OKBtn, &QPushButton::clicked, this, [this] {
        if (Tag == 1)
            SetChanged(true);
        OKBtnClick();
    });
    connect(CancelBtn, &QPushButton::clicked, this, &TParForm::CancelBtnClick);
    // The calendar buttons of the three dates, without the back-dating ban.
    for (const auto& [button, edit, field] :
         {std::tuple{DateLBtn, DateLE, "PAR_DATE_L"}, std::tuple{DatePrBtn, DatePrE, "PAR_DATE_PR"},
          std::tuple{DateExBtn, DateExE, "PAR_DATE_EX"}})
        connect(button, &QPushButton::clicked, this, [this, edit, field] {
            // A cancelled calendar changes nothing in the row. A chosen date is read back from the
            // edit's text, so the row holds the date that the screen shows.
            if (!PickDBEditDate(edit, false))
                return;
            Q().FieldByName(QLatin1String(field)).SetValue(ParseDateText(edit->text()));
            SetChanged(true);
        });
    LocalizeForm(this);
}

TQuery& TParForm::Q()
{
    return OsfsDM()->UdiParQuery();
}

// Fills the new row from what the calling window left in StockState. The row must have its PAR_NO
// by now, since the lot's code is made from it.
void TParForm::ApplyNewDefaults()
{
    const TStockState& st = StockState();
    TQuery& q = Q();
    q.FieldByName(QStringLiteral("PAR_STF_NO")).SetValue(st.Context.PresetStfNo);
    q.FieldByName(QStringLiteral("PAR_DIV_NO")).SetValue(st.Context.PresetDivNo);
    // The key as whole-number text: lot 1523 gets the code "1523".
    q.FieldByName(QStringLiteral("PAR_CODE"))
        .SetValue(QString::number(q.FieldByName(QStringLiteral("PAR_NO")).AsLargeInt()));
    const TStockLineDefaults& d = st.LineDefaults;
    q.FieldByName(QStringLiteral("PAR_STF_PRC")).SetValue(d.Prc);
    // The line's currency wins over the preset one: with CurNo 0 and PresetCurNo 100 the lot gets
    // 100. The payment form below falls back in the same way, to the user's option.
    q.FieldByName(QStringLiteral("PAR_CUR_NO"))
        .SetValue(d.CurNo != 0 ? d.CurNo : st.Context.PresetCurNo);
    q.FieldByName(QStringLiteral("PAR_FAS")).SetValue(d.Fas);
    q.FieldByName(QStringLiteral("PAR_FAL")).SetValue(d.Fal);
    q.FieldByName(QStringLiteral("PAR_FAS_NO")).SetValue(d.FasNo);
    q.FieldByName(QStringLiteral("PAR_PMT_NO")).SetValue(d.PmtNo != 0 ? d.PmtNo : st.Options.PmtNo);
    setWindowTitle(QStringLiteral("Новая партия материала"));
}

// Turns the keys in the row into what the user reads. It takes them from the row, so it has to run
// after the defaults are written.
void TParForm::ShowNames()
{
    TQuery& q = Q();
    NoL->setText(q.FieldByName(QStringLiteral("PAR_NO")).AsString());
    StfE->setText(StockNames::StuffName(q.FieldByName(QStringLiteral("PAR_STF_NO")).AsFloat()));
    DivE->setText(StockNames::DivisionName(q.FieldByName(QStringLiteral("PAR_DIV_NO")).AsFloat()));
    SetComboKey(PmtCB, q.FieldByName(QStringLiteral("PAR_PMT_NO")).AsFloat());
}

void TParForm::showEvent(QShowEvent* event)
{
    // A window can be shown more than once; the flag keeps a second showing from writing the
    // defaults over what the user has entered since.
    if (Tag == 1 && !FDefaultsApplied) {
        FDefaultsApplied = true;
        ApplyNewDefaults();
    }
    ShowNames();
    TEditorForm::showEvent(event);
}

// Choosing a material also replaces the lot's price and currency with those of the material,
// whatever stood there before.
void TParForm::StfBtnClick()
{
    TMaterialPick pick;
    if (!StockPickers().Material(this, QString(), pick))
        return;
    TQuery& q = Q();
    q.FieldByName(QStringLiteral("PAR_STF_NO")).SetValue(pick.StfNo);
    StfE->setText(pick.Name);
    PrcE->setText(QString::number(pick.Price, 'f', 2));
    q.FieldByName(QStringLiteral("PAR_STF_PRC")).SetValue(pick.Price);
    // A material without a currency takes Options.CalcCurNo. The row then stores the key read back
    // from the combo, so that the two agree.
    SetComboKey(CurCB, pick.CurNo != 0 ? pick.CurNo : StockState().Options.CalcCurNo);
    q.FieldByName(QStringLiteral("PAR_CUR_NO")).SetValue(ComboKey(CurCB));
    SetChanged(true);
}

// Validate later takes an empty name for a store not chosen, so the name has to be set together
// with the key.
void TParForm::DivBtnClick()
{
    double divNo = 0;
    QString name;
    if (!StockPickers().Division(divNo, name))
        return;
    Q().FieldByName(QStringLiteral("PAR_DIV_NO")).SetValue(divNo);
    DivE->setText(name);
    SetChanged(true);
}

// The order matters: the money text is checked first, then the three numbers go from the edits
// into the row, and the sign test reads the price from there. A step that fails returns false
// before the later ones run.
bool TParForm::Validate()
{
    if (!ValidateMoneyEdit(PrcE) ||
        !StoreNumberFields(Q(), {{PrcE, "PAR_STF_PRC"}, {FasE, "PAR_FAS"}, {FalE, "PAR_FAL"}}))
        return false;
    // A lot's price is what a unit cost: never below zero.
    if (Q().FieldByName(QStringLiteral("PAR_STF_PRC")).AsFloat() < 0) {
        ShowWarning(QStringLiteral("Цена в партии не может быть отрицательной."));
        PrcE->setFocus();
        return false;
    }
    // A price of 0 is accepted but an empty box is not, so the text is tested rather than the
    // number. A combo key of 0 counts as nothing chosen.
    if (StfE->text().isEmpty() || DivE->text().isEmpty() || PrcE->text().trimmed().isEmpty() ||
        ComboKey(CurCB) == 0 || ComboKey(PmtCB) == 0) {
        ShowWarning(QStringLiteral(
            "Введите все обязательные поля. Для отказа от ввода нажмите \"Отмена\""));
        return false;
    }
    return true;
}
