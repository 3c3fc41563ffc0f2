/*
 * Provides the editors for a contract's service programme and for a client's place in such a
 * programme. Each form works on a shared update query from UdiDM(): the constructor builds and
 * binds the controls, and showEvent completes the record and the read-only names. With Tag 1 the
 * record first gets its starting values, partly from the row current in the contracts browser, so
 * that row and the record's own key fields must be in place before the form is shown. Tariffs and
 * payment methods are kept as keys, with their names looked up for display.
 */
#include "contracts/Enclosure.h"

#include "contracts/Contracts.h"
#include "contracts/EditorParts.h"
#include "core/db/Query.h"
#include "core/lib/BaseLib.h"
#include "core/lib/LibData.h"
#include "core/lib/Localization.h"
#include "core/lib/Lookups.h"
#include "core/lib/UdiData.h"
#include "core/shell/PreData.h"
#include "core/ui/Dialogs.h"
#include "core/ui/FieldBinder.h"
#include "core/ui/RequiredFields.h"

#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

// Read only in the TEnclosureForm constructor, where it disables OK, so set it before creating the
// form; changing it later does not affect a form already built.
bool EncViewOnly = false;

namespace {

// Empty for key 0 or without LibDM(). The lookup also returns a code, which is not shown.
QString TariffName(double trfNo)
{
    QString code, name;
    if (trfNo != 0 && LibDM())
        LibDM()->GetTrfByNo(code, name, trfNo);
    return name;
}

QString PayMethodName(double pmtNo)
{
    QString code, name;
    if (pmtNo != 0 && LibDM())
        LibDM()->GetPmtByNo(code, name, pmtNo);
    return name;
}

QString DateText(const QDate& d)
{
    return d.isValid() ? d.toString(QStringLiteral("dd.MM.yyyy")) : QString();
}

// The browser's contract (and programme) in the read-only fields at the top.
void ShowBrowserRows(QLineEdit* cntNumber, QLineEdit* cntDate, QLineEdit* encNumber = nullptr,
                     QLineEdit* encDate = nullptr)
{
    TConsCurrent c;
    // Without a current browser row the fields keep what they had.
    if (!ContractsCurrent(c))
        return;
    cntNumber->setText(c.CntNumber);
    cntDate->setText(DateText(c.CntDate));
    // The programme fields are optional because the programme's own form shows only the contract
    // here.
    if (encNumber)
        encNumber->setText(c.EncNumber);
    if (encDate)
        encDate->setText(DateText(c.EncDate));
}

// Hands its argument back, so it can wrap AddEditRow within the assignment.
QLineEdit* ReadOnly(QLineEdit* e)
{
    e->setReadOnly(true);
    return e;
}

// Picks a tariff or payment method into its column and name field.
void PickInto(TEditorForm* form, TQuery* udi, const char* field, QLineEdit* name, bool tariff)
{
    // The picker writes into a temporary edit, so a cancelled pick leaves both the name on the
    // form and the record untouched. `tariff` chooses the list and has to agree with `field`,
    // since nothing here checks that the key suits the column.
    QLineEdit picked;
    const double key = tariff ? PickTariff(&picked) : PickPayMethod(&picked);
    if (key == 0)
        return;
    SetFieldValue(*udi, field, key);
    name->setText(picked.text());
    form->SetChanged(true);
}

} // namespace

// --- the programme -------------------------------------------------------------------------------

TEnclosureForm::TEnclosureForm() : FUdi(&UdiDM()->Query(QStringLiteral("UdiEncQuery")))
{
    setObjectName(QStringLiteral("EnclosureForm"));
    setWindowTitle(QStringLiteral("Программа обслуживания"));
    auto* root = new QVBoxLayout(this);
    auto* g = new QGridLayout;
    CntNumberE = ReadOnly(AddEditRow(this, g, 0, 0, QStringLiteral("Договор №:"), "CntNumberE"));
    CntDateE = ReadOnly(AddEditRow(this, g, 0, 2, QStringLiteral("от:"), "CntDateE"));
    IdE = ReadOnly(AddEditRow(this, g, 1, 0, QStringLiteral("ID:"), "IdE"));
    NumberE = AddEditRow(this, g, 2, 0, QStringLiteral("Номер:"), "NumberE", 20);
    // AddDateRow binds the three dates itself, which is why they are absent from the Binder()
    // chain below.
    DateE = AddDateRow(this, g, 2, 2, QStringLiteral("Дата:"), "DateE", FUdi,
                       QStringLiteral("ENC_DATE"));
    FromE = AddDateRow(this, g, 3, 0, QStringLiteral("Начало:"), "FromE", FUdi,
                       QStringLiteral("ENC_FROM_DATE"));
    ToE = AddDateRow(this, g, 3, 2, QStringLiteral("Окончание:"), "ToE", FUdi,
                     QStringLiteral("ENC_TO_DATE"));
    TrfE = AddPickRow(this, g, 4, 0, QStringLiteral("Тариф:"), "TrfE", "TrfSelBtn", &TrfSelBtn);
    PmtE =
        AddPickRow(this, g, 4, 2, QStringLiteral("Форма оплаты:"), "PmtE", "PmtSelBtn", &PmtSelBtn);
    root->addLayout(g);
    auto* memos = new QGridLayout;
    memos->addWidget(new QLabel(QStringLiteral("Комментарий 1 "), this), 0, 0);
    memos->addWidget(new QLabel(QStringLiteral("Комментарий 2"), this), 0, 1);
    ServiceM = Memo(this, "ServiceM");
    RestrictM = Memo(this, "RestrictM");
    memos->addWidget(ServiceM, 1, 0);
    memos->addWidget(RestrictM, 1, 1);
    root->addLayout(memos);
    root->addWidget(new QLabel(QStringLiteral("Условия программы обслуживания"), this));
    TextE = new QTextEdit(this);
    TextE->setObjectName(QStringLiteral("TextE"));
    root->addWidget(TextE, 1);
    AddOkCancelRow(this, root, OKBtn, CancelBtn);
    // Keep this list the same as the one in Validate: the warning there tells the user to fill in
    // the underlined fields. DateE is in neither.
    UnderlineCaptions({NumberE, FromE, ToE, TrfE, PmtE});
    // The contract, tariff and payment method edits are left unbound, because they show looked-up
    // text and not a column of this record; showEvent fills them.
    Binder()
        .Bind(IdE, FUdi, QStringLiteral("ENC_NO"))
        .Bind(NumberE, FUdi, QStringLiteral("ENC_NUMBER"))
        .Bind(ServiceM, FUdi, QStringLiteral("ENC_SERVICE"))
        .Bind(RestrictM, FUdi, QStringLiteral("ENC_RESTRICT"));
    BindRtf(this, TextE, FUdi, QStringLiteral("ENC_TEXT"));
    connect(TrfSelBtn, &QPushButton::clicked, this, [this] { TrfSelBtnClick(); });
    connect(PmtSelBtn, &QPushButton::clicked, this, [this] { PmtSelBtnClick(); });
    OKBtn->setEnabled(!EncViewOnly);
    resize(640, 560);
    LocalizeForm(this);
}

// The starting values go into the record before the base showEvent, and the looked-up texts are
// set after it. An existing programme skips the first part and keeps its stored values.
void TEnclosureForm::showEvent(QShowEvent* event)
{
    if (Tag == 1) {
        TConsCurrent c;
        ContractsCurrent(c);
        // The number starts out equal to the key, so ENC_NO must already be assigned. The cast to
        // qint64 keeps all the digits: 1234567 gives "1234567", whereas QString::number on the
        // double would give "1.23457e+06".
        SetFieldValue(*FUdi, "ENC_NUMBER", QString::number(qint64(FieldNumber(*FUdi, "ENC_NO"))));
        SetFieldValue(*FUdi, "ENC_CNT_NO", c.CntNo);
        // Without PreDM() the payment method is left as it is, and Validate then asks for one if
        // it has no name to show.
        if (PreDM())
            SetFieldValue(*FUdi, "ENC_PMT_NO", PreDM()->BnlPmtNo);
        // The day comes from the server's clock and not the workstation's, with the time set to
        // midnight so that only the date counts.
        SetFieldValue(*FUdi, "ENC_DATE", QDateTime(ServerNow().date(), QTime(0, 0)));
    }
    TEditorForm::showEvent(event);
    ShowBrowserRows(CntNumberE, CntDateE);
    TrfE->setText(TariffName(FieldNumber(*FUdi, "ENC_TRF_NO")));
    PmtE->setText(PayMethodName(FieldNumber(*FUdi, "ENC_PMT_NO")));
    // Has to stay last: filling in the form is not a change by the user.
    SetChanged(false);
}

// Tariff and payment method are tested by the name shown and not by the key, so a key whose name
// was not found is refused like a missing one. Blank also catches a date mask left unfilled.
bool TEnclosureForm::Validate()
{
    if (Blank(NumberE) || Blank(FromE) || Blank(ToE) || Blank(TrfE) || Blank(PmtE)) {
        ShowWarning(FillUnderlinedText);
        return false;
    }
    return true;
}

void TEnclosureForm::TrfSelBtnClick()
{
    PickInto(this, FUdi, "ENC_TRF_NO", TrfE, true);
}

void TEnclosureForm::PmtSelBtnClick()
{
    PickInto(this, FUdi, "ENC_PMT_NO", PmtE, false);
}

// --- the client in a programme -------------------------------------------------------------------

TAttachmentForm::TAttachmentForm() : FUdi(&UdiDM()->Query(QStringLiteral("UdiAttQuery")))
{
    setObjectName(QStringLiteral("AttachmentForm"));
    setWindowTitle(QStringLiteral("Клиент в программе обслуживания"));
    auto* root = new QVBoxLayout(this);
    auto* g = new QGridLayout;
    CntNumberE = ReadOnly(AddEditRow(this, g, 0, 0, QStringLiteral("Договор №:"), "CntNumberE"));
    CntDateE = ReadOnly(AddEditRow(this, g, 0, 2, QStringLiteral("от:"), "CntDateE"));
    EncNumberE = ReadOnly(AddEditRow(this, g, 1, 0, QStringLiteral("Программа №:"), "EncNumberE"));
    EncDateE = ReadOnly(AddEditRow(this, g, 1, 2, QStringLiteral("от:"), "EncDateE"));
    // There is no picker for the client: the name comes from ATT_PER_NO, which must be in the
    // record before the form is shown.
    PerE = ReadOnly(AddEditRow(this, g, 2, 0, QStringLiteral("Клиент:"), "PerE"));
    FromE = AddDateRow(this, g, 3, 0, QStringLiteral("Обслуживание с:"), "FromE", FUdi,
                       QStringLiteral("ATT_DATE_STA"));
    ToE = AddDateRow(this, g, 3, 2, QStringLiteral("по:"), "ToE", FUdi,
                     QStringLiteral("ATT_DATE_FIN"));
    PolicyE = AddEditRow(this, g, 4, 0, QStringLiteral("Номер полиса:"), "PolicyE", 64);
    g->addWidget(new QLabel(QStringLiteral("Лимит:"), this), 4, 2);
    // Built here and not with MoneyEdit, because a limit cannot be negative and carries the rouble
    // suffix.
    LimitE = new QDoubleSpinBox(this);
    LimitE->setObjectName(QStringLiteral("LimitE"));
    LimitE->setRange(0, 1e12);
    LimitE->setDecimals(2);
    LimitE->setButtonSymbols(QAbstractSpinBox::NoButtons);
    LimitE->setSuffix(QStringLiteral(" р."));
    g->addWidget(LimitE, 4, 3);
    TrfE = AddPickRow(this, g, 5, 0, QStringLiteral("Тариф:"), "TrfE", "TrfSelBtn", &TrfSelBtn);
    PmtE =
        AddPickRow(this, g, 5, 2, QStringLiteral("Форма оплаты:"), "PmtE", "PmtSelBtn", &PmtSelBtn);
    root->addLayout(g);
    auto* memos = new QGridLayout;
    memos->addWidget(new QLabel(QStringLiteral("Условия обслуживания:"), this), 0, 0);
    memos->addWidget(new QLabel(QStringLiteral("Ограничения по обслуживанию: "), this), 0, 1);
    ServiceM = Memo(this, "ServiceM");
    RestrictM = Memo(this, "RestrictM");
    memos->addWidget(ServiceM, 1, 0);
    memos->addWidget(RestrictM, 1, 1);
    root->addLayout(memos);
    AddOkCancelRow(this, root, OKBtn, CancelBtn);
    // The client is the one required field, matching Validate; dates, tariff and payment method
    // may stay empty.
    UnderlineCaptions({PerE});
    Binder()
        .Bind(PolicyE, FUdi, QStringLiteral("ATT_POLICY"))
        .Bind(LimitE, FUdi, QStringLiteral("ATT_LIMIT"))
        .Bind(ServiceM, FUdi, QStringLiteral("ATT_SERVICE"))
        .Bind(RestrictM, FUdi, QStringLiteral("ATT_RESTRICT"));
    connect(TrfSelBtn, &QPushButton::clicked, this, [this] { TrfSelBtnClick(); });
    connect(PmtSelBtn, &QPushButton::clicked, this, [this] { PmtSelBtnClick(); });
    LocalizeForm(this);
}

// Fills a new record from two sources: the programme from the browser's current row, the tariff
// and payment method from the client.
void TAttachmentForm::showEvent(QShowEvent* event)
{
    // Read for new and existing records alike, as both the defaults and the displayed name depend
    // on it.
    const double perNo = FieldNumber(*FUdi, "ATT_PER_NO");
    if (Tag == 1) {
        TConsCurrent c;
        ContractsCurrent(c);
        SetFieldValue(*FUdi, "ATT_ENC_NO", c.EncNo);
        const QVariantMap per = {{QStringLiteral("PerNo"), perNo}};
        // The client's own tariff and payment method from PERSONS are copied as a starting point.
        // Picking others on the form changes only this record, and an existing record is not
        // refreshed from PERSONS.
        SetFieldValue(*FUdi, "ATT_TRF_NO",
                      SelectFloat(QStringLiteral("select PER_TRF_NO from PERSONS where PER_NO = "
                                                 ":PerNo"),
                                  per));
        SetFieldValue(*FUdi, "ATT_PMT_NO",
                      SelectFloat(QStringLiteral("select PER_PMT_NO from PERSONS where PER_NO = "
                                                 ":PerNo"),
                                  per));
    }
    TEditorForm::showEvent(event);
    ShowBrowserRows(CntNumberE, CntDateE, EncNumberE, EncDateE);
    PerE->setText(PersonName(perNo));
    TrfE->setText(TariffName(FieldNumber(*FUdi, "ATT_TRF_NO")));
    PmtE->setText(PayMethodName(FieldNumber(*FUdi, "ATT_PMT_NO")));
    // As in the programme's form, this comes after all the filling, so that an untouched form does
    // not count as changed.
    SetChanged(false);
}

// Tests the displayed name, so both a zero ATT_PER_NO and a key without a name stop here.
bool TAttachmentForm::Validate()
{
    if (PerE->text().trimmed().isEmpty()) {
        ShowWarning(
            QStringLiteral("Укажите Клиента. Для отказа от ввода нажмите кнопку \"Отмена\""));
        return false;
    }
    return true;
}

void TAttachmentForm::TrfSelBtnClick()
{
    PickInto(this, FUdi, "ATT_TRF_NO", TrfE, true);
}

// Replaces the method taken from the client; a cancelled pick keeps it.
void TAttachmentForm::PmtSelBtnClick()
{
    PickInto(this, FUdi, "ATT_PMT_NO", PmtE, false);
}
