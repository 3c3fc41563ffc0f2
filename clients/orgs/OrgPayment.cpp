// The organisation payment operation editor "Платежная операция".
#include "clients/orgs/Currencies.h"
#include "clients/orgs/OrgsForms.h"

#include "core/db/Query.h"
#include "core/db/SharedQueries.h"
#include "core/lib/BaseData.h"
#include "core/lib/BaseLib.h"
#include "core/lib/CourseLock.h"
#include "core/lib/Localization.h"
#include "core/lib/Messages.h"
#include "core/lib/Pickers.h"
#include "core/lib/UdiData.h"
#include "core/shell/PreData.h"
#include "core/shell/UserRights.h"
#include "core/ui/Dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Edits one payment operation of an organisation, held as the current row of a query that the
// caller passes in. The constructor only builds and wires the widgets; the first showEvent fills
// the lists, sets the defaults of a new row (Tag 1) and copies the row into the widgets with Load.
// From then on the widgets hold the edits, except that a person picked goes straight into the row.
// Validate checks the input and calls Store to write it back, and AfterOk sends the before and
// after texts to the audit log. FLoading keeps the form's own filling from counting as a user
// edit.
const QString DateFormat = QStringLiteral("dd.MM.yyyy hh:mm");

// Width 10 pads short numbers on the left and trimmed() removes the padding: 1234.5 is formatted
// as "   1234.50" and returned as "1234.50".
QString Money(double v)
{
    return QString::asprintf("%10.2f", v).trimmed();
}

// Each item carries its key as item data, so callers select a row with findData(key) and read it
// back with currentData(). Filling an empty combo makes its first item current, so a caller must
// set the index afterwards.
void FillCombo(QComboBox* combo, const QString& sql, const QString& keyField,
               const QString& textField)
{
    combo->clear();
    TQuery q(&RequireMainDatabase());
    q.SetSql(sql);
    q.Open();
    for (; !q.Eof(); q.Next())
        combo->addItem(q.FieldByName(textField).AsString(), q.FieldByName(keyField).Value());
    q.Close();
}

// Whatever the column name suggests, the form shows this figure as roubles for one unit of the
// currency; for the dollar it is the dollar's rouble price.
double CurrencyRate(double curNo)
{
    return SelectFloat(QStringLiteral("select CUR_RATE_USD from CURRENCY where CURRENCY_NO = :C"),
                       {{QStringLiteral("C"), curNo}});
}

// Sets ok afresh on every call, so a failure is lost if the same flag is passed on to the next
// field. Checking several fields takes one flag for each, as in Validate.
double Number(QLineEdit* e, bool& ok)
{
    ok = true;
    try {
        return StrToFloatZero(e->text().trimmed());
    } catch (const EConvertError&) {
        ok = false;
        return 0;
    }
}

} // namespace

// The query is kept by reference and must outlive the form. Tag is not read here but from
// showEvent on, so it may be set after construction.
TOsaForm::TOsaForm(TQuery& udi, double orgNo, QWidget* parent)
    : TEditorForm(parent), FUdi(udi), FOrgNo(orgNo)
{
    setObjectName(QStringLiteral("OsaForm"));
    setWindowTitle(QStringLiteral("Платежная операция"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    const auto edit = [this](const char* name) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        // textEdited fires for typing only, not for setText, so filling these fields from code
        // does not mark the operation as changed.
        connect(e, &QLineEdit::textEdited, this, [this] { Edited(); });
        return e;
    };
    const auto combo = [this](const char* name) {
        auto* c = new QComboBox(this);
        c->setObjectName(QLatin1String(name));
        return c;
    };
    NoE = edit("NoE");
    NoE->setReadOnly(true);
    DateE = edit("DateE");
    TypeCB = combo("TypeCB");
    DocumentE = edit("DocumentE");
    DocumentE->setToolTip(QStringLiteral("Номер первичного документа"));
    SumKreE = edit("SumKreE");
    CurKreCB = combo("CurKreCB");
    SumDebE = edit("SumDebE");
    CurDebCB = combo("CurDebCB");
    OrdE = edit("OrdE");
    PmtCB = combo("PmtCB");
    OrgE = edit("OrgE");
    OrgE->setReadOnly(true);
    RateKreE = edit("RateKreE");
    RateKreE->setReadOnly(true);
    RateDebE = edit("RateDebE");
    RateDebE->setReadOnly(true);
    UsdRateE = edit("UsdRateE");
    PaytNameE = edit("PaytNameE");
    TextE = new QPlainTextEdit(this);
    TextE->setObjectName(QStringLiteral("TextE"));
    TextE->setMaximumHeight(60);
    // Unlike textEdited, textChanged also fires for setPlainText in Load. The FLoading test in
    // Edited is what keeps that from counting as a change.
    connect(TextE, &QPlainTextEdit::textChanged, this, [this] { Edited(); });
    CheckCB = new QCheckBox(QStringLiteral("Верифицировано"), this);
    CheckCB->setObjectName(QStringLiteral("CheckCB"));
    RatesBtn = new QPushButton(QStringLiteral("Курсы"), this);
    RatesBtn->setToolTip(QStringLiteral("Взять текущие курсы валют из установок системы"));

    form->addRow(QStringLiteral("Номер:"), NoE);
    form->addRow(QStringLiteral("Дата:"), DateE);
    form->addRow(QStringLiteral("Тип операции:"), TypeCB);
    form->addRow(QStringLiteral("Первичный док:"), DocumentE);
    auto* kre = new QHBoxLayout;
    kre->addWidget(SumKreE);
    kre->addWidget(CurKreCB);
    form->addRow(QStringLiteral("Начислено:"), kre);
    auto* deb = new QHBoxLayout;
    deb->addWidget(SumDebE);
    deb->addWidget(CurDebCB);
    form->addRow(QStringLiteral("Оплачено:"), deb);
    // Specialists and the client, each chosen with its picker (the client among the
    // organisation's).
    const auto person = [this, form](const char* name, const QString& label, const char* field,
                                     TPickerKind kind) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        e->setReadOnly(true);
        auto* row = new QHBoxLayout;
        row->addWidget(e, 1);
        auto* b = new QPushButton(QStringLiteral("..."), this);
        b->setObjectName(QLatin1String(name) + QStringLiteral("Btn"));
        b->setMaximumWidth(30);
        row->addWidget(b);
        form->addRow(label, row);
        // The field name is captured as a bare pointer. That works because the calls below pass
        // string literals, which live as long as the program; a temporary string would dangle by
        // the time of the click.
        connect(b, &QPushButton::clicked, this, [this, e, field, kind] {
            TPickRequest request;
            // Only the client picker is narrowed to this organisation; specialists are looked up
            // without that limit.
            if (kind == TPickerKind::Pat)
                request.OrgNo = FOrgNo;
            TPickResult r;
            // A picker closed without a choice leaves both the row and the shown name as they
            // were.
            if (!RunPicker(kind, request, r))
                return;
            // The key goes into the row at once because the line edit holds only the name. Store
            // therefore has no person fields to write.
            FUdi.FieldByName(QLatin1String(field)).SetAsFloat(r.Key);
            e->setText(r.Name);
            Edited();
        });
        return e;
    };
    Doc1E = person("Doc1E", QStringLiteral("Специалист 1:"), "PSA_DOC_NO", TPickerKind::Doc);
    Doc2E = person("Doc2E", QStringLiteral("Специалист 2:"), "PSA_MED_NO", TPickerKind::Doc);
    PatE = person("PatE",
                  ProfileCode == QStringLiteral("KARVELIN") ||
                          ProfileCode == QStringLiteral("KARVDENT")
                      ? QStringLiteral("Пациент:")
                      : QStringLiteral("Клиент:"),
                  "PSA_PER_NO", TPickerKind::Pat);
    form->addRow(QStringLiteral("Счет:"), OrdE);
    form->addRow(QStringLiteral("ФО:"), PmtCB);
    form->addRow(QStringLiteral("Организация:"), OrgE);
    form->addRow(QStringLiteral("Курсы начисления (р.):"), RateKreE);
    form->addRow(QStringLiteral("Курсы оплаты (р.):"), RateDebE);
    auto* usd = new QHBoxLayout;
    usd->addWidget(UsdRateE);
    usd->addWidget(RatesBtn);
    form->addRow(QStringLiteral("Курс USD (р.):"), usd);
    form->addRow(QStringLiteral("Назначение платежа: "), PaytNameE);
    form->addRow(QStringLiteral("Комментарий: "), TextE);
    layout->addLayout(form);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(CheckCB);
    buttons->addStretch();
    OKBtn = new QPushButton(QStringLiteral("&OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("О&тмена"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    layout->addLayout(buttons);
    OKBtn->setEnabled(!HasUserFunction(OrgRight::PayReadOnly));

    connect(OKBtn, &QPushButton::clicked, this, &TEditorForm::OKBtnClick);
    // Cancel closes without storing and without a question.
    connect(CancelBtn, &QPushButton::clicked, this, [this] {
        SetChanged(false);
        CancelBtnClick();
    });
    // activated fires only on a choice by the user, so the setCurrentIndex call inside ApplyPreset
    // does not start this handler again.
    connect(TypeCB, &QComboBox::activated, this, [this] {
        ApplyPreset(TypeCB->currentData().toString());
        Edited();
    });
    connect(CurKreCB, &QComboBox::activated, this, [this] { CurrencyChosen(true); });
    connect(CurDebCB, &QComboBox::activated, this, [this] { CurrencyChosen(false); });
    connect(PmtCB, &QComboBox::activated, this, [this] { Edited(); });
    // Keeps the read-only rate fields in step with the typed dollar rate. With USD as the accrual
    // currency and roubles as the payment one, typing 90.5 puts 90.5 into RateKreE and leaves
    // RateDebE alone. The change flag is set by the other textEdited handler, connected in the
    // edit helper.
    connect(UsdRateE, &QLineEdit::textEdited, this, [this](const QString& t) {
        if (CurKreCB->currentData().toDouble() == UsdCurrencyNo)
            RateKreE->setText(t);
        if (CurDebCB->currentData().toDouble() == UsdCurrencyNo)
            RateDebE->setText(t);
    });
    // The rates are put in with setText, which emits no textEdited, so the change has to be marked
    // here.
    connect(RatesBtn, &QPushButton::clicked, this, [this] {
        TakeCurrentRates();
        Edited();
    });
    // clicked is not emitted by setChecked, so loading a verified row does not pass through here;
    // showEvent calls ApplyVerification itself.
    connect(CheckCB, &QCheckBox::clicked, this, [this] {
        ApplyVerification();
        Edited();
    });
    // Translated from LOC; the key word zorq stores its texts there.
    LocalizeForm(this);
}

// Signals that arrive while showEvent fills the form are ignored.
void TOsaForm::Edited()
{
    if (!FLoading)
        SetChanged(true);
}

// The lists must be filled before Load, which selects entries by key and would find nothing in an
// empty combo. The FLoaded flag limits all this to the first showing, so hiding and showing the
// form again does not overwrite what the user typed.
void TOsaForm::showEvent(QShowEvent* event)
{
    TEditorForm::showEvent(event);
    if (FLoaded)
        return;
    FLoaded = true;
    FLoading = true;
    FillCombo(TypeCB, QStringLiteral("select * from PAYTYPES order by PTY_NO"),
              QStringLiteral("PTY_CODE"), QStringLiteral("PTY_NAME"));
    const QString curSql = QStringLiteral("select * from CURRENCY order by CURRENCY_NO");
    FillCombo(CurKreCB, curSql, QStringLiteral("CURRENCY_NO"), QStringLiteral("CUR_DENOTE"));
    FillCombo(CurDebCB, curSql, QStringLiteral("CURRENCY_NO"), QStringLiteral("CUR_DENOTE"));
    // Payment method 121 is offered only to users who may see it (or when the row has it).
    const double stored = FUdi.FieldByName(QStringLiteral("PSA_PMT_NO")).AsFloat();
    // Without the exception for a row that already has 121, its method would not be found in the
    // list, the combo would stay empty and Validate would refuse the operation.
    FillCombo(PmtCB,
              HasUserFunction(OrgRight::ShowHidden) || stored == HiddenPayMethod
                  ? QStringLiteral("select * from PAYMETHODS order by PMT_NO")
                  : QStringLiteral("select * from PAYMETHODS where PMT_NO <> 121 order by PMT_NO"),
              QStringLiteral("PMT_NO"), QStringLiteral("PMT_NAME"));
    // Tag 1 stands for a new operation: the defaults go into the row first, so that Load can show
    // them like stored values.
    if (Tag == 1) {
        FUdi.FieldByName(QStringLiteral("PSA_DATE")).SetAsDateTime(ServerNow());
        for (const char* f : {"PSA_PER_NO", "PSA_DOC_NO", "PSA_MED_NO", "PSA_CHECK"})
            FUdi.FieldByName(QLatin1String(f)).SetAsFloat(0);
        FUdi.FieldByName(QStringLiteral("PSA_ORG_NO")).SetAsFloat(FOrgNo);
        // The calculation currency of the settings; the base currency when none is set.
        double calc = PreDM() ? PreDM()->CalcCurNo : 0;
        // A currency missing from the CURRENCY list could not be selected in the combo, so the
        // base currency replaces it.
        if (CurKreCB->findData(calc) < 0)
            calc = BaseCurrencyNo;
        FUdi.FieldByName(QStringLiteral("PSA_CUR_NO_KRE")).SetAsFloat(calc);
        FUdi.FieldByName(QStringLiteral("PSA_CUR_NO_DEB")).SetAsFloat(calc);
        FUdi.FieldByName(QStringLiteral("PSA_PMT_NO")).SetAsFloat(PreDM() ? PreDM()->BnlPmtNo : 0);
        // Load comes before the next two calls on purpose. It would overwrite the preset's sums
        // with those of the row, and TakeCurrentRates needs the currencies that Load selects.
        Load();
        ApplyPreset(QStringLiteral("P"));
        TakeCurrentRates();
        // Set directly because Edited does nothing while FLoading is on. A new operation thus
        // counts as changed even if the user types nothing.
        SetChanged(true);
    } else {
        Load();
        TypeCB->setEnabled(!HasUserFunction(OrgRight::PrepayOnly));
        // Taken from the widgets before the user can edit them; AfterOk puts it next to the new
        // values in the log.
        OldValues = QStringLiteral("< ") + DateE->text() + GetMes(1081) + SumKreE->text() +
                    GetMes(1082) + SumDebE->text() + QStringLiteral(" >");
        // Sums editable as the stored type allows.
        const TPsaPreset p = PaymentPreset(TypeCB->currentData().toString(), 0);
        // The amount of 0 passed to PaymentPreset does not matter here: only the two flags are
        // used, and the stored sums stay.
        SumKreE->setEnabled(p.KreOn);
        SumDebE->setEnabled(p.DebOn);
        // An existing operation counts as changed only when the user changes it.
        SetChanged(false);
    }
    const QString org =
        SelectStr(QStringLiteral("select ORG_NAME from ORGANIZATIONS where ORG_NO = :O"),
                  {{QStringLiteral("O"), FOrgNo}});
    OrgE->setText(org);
    setWindowTitle(QStringLiteral("Платежная операция по организации: ") + org);
    // Runs after the enabling above because a verified operation locks the inputs whatever its
    // type allows.
    ApplyVerification();
    FLoading = false;
}

// Copies the row into the widgets. A key that is not in its list gives index -1, which shows an
// empty combo instead of a wrong entry.
void TOsaForm::Load()
{
    const auto f = [this](const char* name) { return FUdi.FieldByName(QLatin1String(name)); };
    NoE->setText(KeyText(f("PSA_NO").AsFloat()));
    DateE->setText(f("PSA_DATE").AsDateTime().toString(DateFormat));
    TypeCB->setCurrentIndex(TypeCB->findData(f("PSA_PAYT_TYPE").AsString()));
    DocumentE->setText(f("PSA_DOCUMENT").AsString());
    // A NULL sum is shown as blank and a stored zero as "0.00". Validate tells the two apart,
    // since it only asks whether the text is empty.
    SumKreE->setText(f("PSA_SUM_KRE").IsNull() ? QString() : Money(f("PSA_SUM_KRE").AsFloat()));
    SumDebE->setText(f("PSA_SUM_DEB").IsNull() ? QString() : Money(f("PSA_SUM_DEB").AsFloat()));
    CurKreCB->setCurrentIndex(CurKreCB->findData(f("PSA_CUR_NO_KRE").AsFloat()));
    CurDebCB->setCurrentIndex(CurDebCB->findData(f("PSA_CUR_NO_DEB").AsFloat()));
    RateKreE->setText(f("PSA_CUR_RATE_KRE").AsString());
    RateDebE->setText(f("PSA_CUR_RATE_DEB").AsString());
    UsdRateE->setText(f("PSA_USD_RATE").AsString());
    // Order number 0 means no order, the same as NULL, and is shown as blank.
    OrdE->setText(f("PSA_ORD_NO").IsNull() || f("PSA_ORD_NO").AsFloat() == 0
                      ? QString()
                      : KeyText(f("PSA_ORD_NO").AsFloat()));
    PmtCB->setCurrentIndex(PmtCB->findData(f("PSA_PMT_NO").AsFloat()));
    PaytNameE->setText(f("PSA_PAYT_NAME").AsString());
    TextE->setPlainText(f("PSA_TEXT").AsString());
    CheckCB->setChecked(f("PSA_CHECK").AsInteger() == 1);
    // Key 0 means nobody was chosen, which saves a lookup in PERSONS.
    const auto personName = [](double key) {
        return key == 0 ? QString()
                        : SelectStr(QStringLiteral("select PER_FULL_NAME from PERSONS where "
                                                   "PER_NO = :P"),
                                    {{QStringLiteral("P"), key}});
    };
    Doc1E->setText(personName(f("PSA_DOC_NO").AsFloat()));
    Doc2E->setText(personName(f("PSA_MED_NO").AsFloat()));
    PatE->setText(personName(f("PSA_PER_NO").AsFloat()));
}

// Writes the widgets back into the row. Validate calls it only after its checks pass, so the date
// is already known to parse with the same format. The person keys are absent because the pickers
// have written them already.
void TOsaForm::Store()
{
    const auto f = [this](const char* name) { return FUdi.FieldByName(QLatin1String(name)); };
    f("PSA_DATE").SetAsDateTime(QDateTime::fromString(DateE->text().trimmed(), DateFormat));
    f("PSA_PAYT_TYPE").SetAsString(TypeCB->currentData().toString());
    f("PSA_DOCUMENT").SetAsString(DocumentE->text());
    bool ok = false;
    f("PSA_SUM_KRE").SetAsFloat(Number(SumKreE, ok));
    f("PSA_SUM_DEB").SetAsFloat(Number(SumDebE, ok));
    // With nothing selected, currentData is an invalid QVariant. Validate lets that through for
    // one of the two currencies, but not for both.
    f("PSA_CUR_NO_KRE").SetValue(CurKreCB->currentData());
    f("PSA_CUR_NO_DEB").SetValue(CurDebCB->currentData());
    f("PSA_CUR_RATE_KRE").SetAsFloat(Number(RateKreE, ok));
    f("PSA_CUR_RATE_DEB").SetAsFloat(Number(RateDebE, ok));
    f("PSA_USD_RATE").SetAsFloat(Number(UsdRateE, ok));
    f("PSA_ORD_NO").SetAsFloat(Number(OrdE, ok));
    f("PSA_PMT_NO").SetValue(PmtCB->currentData());
    f("PSA_PAYT_NAME").SetAsString(PaytNameE->text());
    f("PSA_TEXT").SetAsString(TextE->toPlainText());
    f("PSA_CHECK").SetAsInteger(CheckCB->isChecked() ? 1 : 0);
}

// Replaces both sums and the payment purpose with those of the type, so whatever was typed there
// is lost. Without UdiDM the suggested amount is 0.
void TOsaForm::ApplyPreset(const QString& type)
{
    const double amount = UdiDM() ? UdiDM()->NewSumPay : 0;
    const TPsaPreset p = PaymentPreset(type, amount);
    // Needed when showEvent passes "P" for a new operation; after a choice by the user the type is
    // already current.
    TypeCB->setCurrentIndex(TypeCB->findData(type));
    SumKreE->setText(Money(p.Kre));
    SumDebE->setText(Money(p.Deb));
    PaytNameE->setText(p.Name);
    SumKreE->setEnabled(p.KreOn);
    SumDebE->setEnabled(p.DebOn);
    SumKreE->setStyleSheet(p.KreOn ? QStringLiteral("background: #d8eeda;") : QString());
    SumDebE->setStyleSheet(p.DebOn ? QStringLiteral("background: #b6dfb9;") : QString());
    (p.KreOn ? SumKreE : SumDebE)->setFocus();
}

// Reads the rates of the two selected currencies and of the dollar. QString::number keeps six
// significant digits by default, so 92.123456 appears, and is later stored, as 92.1235.
void TOsaForm::TakeCurrentRates()
{
    RateKreE->setText(QString::number(CurrencyRate(CurKreCB->currentData().toDouble())));
    RateDebE->setText(QString::number(CurrencyRate(CurDebCB->currentData().toDouble())));
    UsdRateE->setText(QString::number(CurrencyRate(UsdCurrencyNo)));
}

void TOsaForm::CurrencyChosen(bool kre)
{
    QComboBox* combo = kre ? CurKreCB : CurDebCB;
    const double cur = combo->currentData().toDouble();
    const QString rate = QString::number(CurrencyRate(cur));
    (kre ? RateKreE : RateDebE)->setText(rate);
    // The dollar rate has a field of its own, by which the balance is divided, so choosing USD on
    // either side refreshes that field too.
    if (cur == UsdCurrencyNo)
        UsdRateE->setText(rate);
    Edited();
}

// Brings the controls in line with the verification box, after loading and after each click on it.
// A verified operation has its inputs and picker buttons locked.
void TOsaForm::ApplyVerification()
{
    const bool checked = CheckCB->isChecked();
    // OK, Cancel and the box itself are left out of the loop, so that a verified form can still be
    // closed and the mark taken off. Labels keep their state because only the listed input types
    // are touched.
    for (QWidget* w : findChildren<QWidget*>()) {
        if (w == OKBtn || w == CancelBtn || w == CheckCB || !w->isWidgetType() ||
            qobject_cast<QLayout*>(w))
            continue;
        if (qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w) ||
            qobject_cast<QPlainTextEdit*>(w) || qobject_cast<QPushButton*>(w))
            w->setEnabled(!checked);
    }
    // With the box cleared the loop has just enabled every input, so the limits of a stored
    // operation's type and of the PrepayOnly right must be applied again after it.
    if (!checked && Tag != 1) {
        const TPsaPreset p = PaymentPreset(TypeCB->currentData().toString(), 0);
        SumKreE->setEnabled(p.KreOn);
        SumDebE->setEnabled(p.DebOn);
        TypeCB->setEnabled(!HasUserFunction(OrgRight::PrepayOnly));
    }
    OKBtn->setEnabled(!HasUserFunction(OrgRight::PayReadOnly));
    CheckCB->setStyleSheet(checked ? QStringLiteral("background: green; color: white;")
                                   : QString());
    // Setting and clearing the mark need different rights. A user with Verify but not Unverify can
    // tick the box, after which it is disabled and they cannot untick it.
    CheckCB->setEnabled((!checked && HasUserFunction(OrgRight::Verify)) ||
                        (checked && HasUserFunction(OrgRight::Unverify)));
}

// Refuses incomplete input with one general warning and leaves the widgets as they are; otherwise
// hands them to Store.
bool TOsaForm::Validate()
{
    bool ok = true;
    const double usd = Number(UsdRateE, ok);
    // One sum may be blank, but not both, and a "0.00" counts as filled. The dollar rate must be
    // above zero because sums are divided by it when converted to dollars.
    const bool filled =
        !PaytNameE->text().trimmed().isEmpty() &&
        QDateTime::fromString(DateE->text().trimmed(), DateFormat).isValid() && ok && usd > 0 &&
        !(SumKreE->text().trimmed().isEmpty() && SumDebE->text().trimmed().isEmpty()) &&
        PmtCB->currentIndex() >= 0 &&
        (CurKreCB->currentIndex() >= 0 || CurDebCB->currentIndex() >= 0);
    // Each sum has its own flag because Number sets the flag to true at the start of every call.
    bool sumsOk = true;
    Number(SumKreE, sumsOk);
    bool debOk = true;
    Number(SumDebE, debOk);
    if (!filled || !sumsOk || !debOk) {
        ShowWarning(GetMes(1087));
        return false;
    }
    Store();
    return true;
}

// Describes the operation as it stands after editing and logs it. Keys come from the row, since
// the widgets show only the names of the people.
void TOsaForm::AfterOk()
{
    NewValues = QStringLiteral("< ") + DateE->text() + GetMes(1088) + SumKreE->text() +
                GetMes(1089) + SumDebE->text() + QStringLiteral(" >");
    const auto f = [this](const char* name) { return FUdi.FieldByName(QLatin1String(name)); };
    // With the built-in texts a new operation reads "Новая: < ... >" and a changed one "Изменена:
    // было < ... > стало < ... >".
    const QString text =
        Tag == 1 ? GetMes(1257) + NewValues : GetMes(1259) + OldValues + GetMes(1260) + NewValues;
    // The letters must match the AuditAction values that LogOrgPaymentChange compares with; it
    // logs nothing for any other kind.
    LogOrgPaymentChange(Tag == 1 ? QStringLiteral("I") : QStringLiteral("U"), FOrgNo,
                        f("PSA_NO").AsFloat(), f("PSA_ORD_NO").AsFloat(), f("PSA_DOC_NO").AsFloat(),
                        f("PSA_PER_NO").AsFloat(), text);
}
