/*
 * Edits one SERVICE_CARDS row and runs the insert, change and delete commands over the shared row
 * query of the client data module. The commands pass a form factory to the editing helpers; the
 * form prepares itself in showEvent. Plain fields travel through the binder, while the document
 * type and the organisation are looked up by code or picker and their keys are written straight
 * into the row. Validate applies a typed type code before it checks the row. FInitialised keeps
 * the code handlers quiet while the form loads, and Tag 1 marks a new row.
 */
#include "clients/card/DocPer.h"

#include "clients/dicts/DictHelpers.h"
#include "clients/dicts/DocTypes.h"
#include "clients/list/PatientsData.h"
#include "core/db/Query.h"
#include "core/lib/BaseLib.h"
#include "core/lib/BaseLibEdit.h"
#include "core/lib/Messages.h"
#include "core/lib/Pickers.h"
#include "core/shell/UserRights.h"
#include "core/ui/DialogButtons.h"
#include "core/ui/Dialogs.h"
#include "core/ui/FieldBinder.h"
#include "core/ui/ModalRunner.h"
#include "core/ui/PickDate.h"

#include <QCheckBox>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QString U(const char* text)
{
    return QString::fromUtf8(text);
}

} // namespace

void AddDocPerMessages()
{
    // The length messages come in halves with the number between them: 1056, the length and 1057
    // for the series, and 1058, the length and 1059 for the number.
    AddBuiltInMessages({
        {1056, "Число знаков в серии документа должно быть равно "},
        {1057, ". Исправьте серию."},
        {1058, "Число знаков в номере документа должно быть равно "},
        {1059, ". Исправьте номер."},
        {1060, "Укажите тип и номер документа."},
        {1061, "У персоны уже есть документ этого типа."},
    });
}

TDocPerForm::TDocPerForm(TQuery& udi, double perNo, QWidget* parent)
    : TEditorForm(parent), FUdi(udi), FPerNo(perNo)
{
    AddDocPerMessages();
    setObjectName(QStringLiteral("DocPerForm"));
    setWindowTitle(U("Документ"));
    auto* root = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    const auto edit = [this](const char* name) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        return e;
    };
    DtpsCodeE = edit("DtpsCodeE");
    DtpsNameE = edit("DtpsNameE");
    // The name follows from the type key, so it is shown but not typed; SetType fills it.
    DtpsNameE->setReadOnly(true);
    DocTypeBtn = new QPushButton(QStringLiteral("..."), this);
    DocTypeBtn->setObjectName(QStringLiteral("DocTypeBtn"));
    DocTypeBtn->setToolTip(U("Справочник типов документов"));
    auto* typeRow = new QHBoxLayout;
    typeRow->addWidget(DtpsCodeE, 1);
    typeRow->addWidget(DtpsNameE, 3);
    typeRow->addWidget(DocTypeBtn);
    form->addRow(U("Тип:"), typeRow);
    SerE = edit("SerE");
    SerE->setMaxLength(6);
    form->addRow(U("Серия:"), SerE);
    NumberE = edit("NumberE");
    NumberE->setMaxLength(40);
    form->addRow(U("Номер:"), NumberE);
    DateE = edit("DateE");
    ExpDateE = edit("ExpDateE");
    // Each date with its calendar.
    const auto dateRow = [this](QLineEdit* date, const char* name) {
        auto* btn = new QPushButton(QStringLiteral("..."), this);
        btn->setObjectName(QLatin1String(name));
        btn->setToolTip(U("Календарь"));
        btn->setMaximumWidth(30);
        connect(btn, &QPushButton::clicked, this, [this, date] { CalendarClick(date); });
        auto* row = new QHBoxLayout;
        row->addWidget(date, 1);
        row->addWidget(btn);
        return row;
    };
    form->addRow(U("Выдан:"), dateRow(DateE, "DateBtn"));
    form->addRow(U("Действителен до:"), dateRow(ExpDateE, "ExpDateBtn"));
    OrgCodeE = edit("OrgCodeE");
    OrgNameE = edit("OrgNameE");
    OrgBtn = new QPushButton(QStringLiteral("..."), this);
    OrgBtn->setObjectName(QStringLiteral("OrgBtn"));
    OrgBtn->setToolTip(U("Справочник организаций"));
    auto* orgRow = new QHBoxLayout;
    orgRow->addWidget(OrgCodeE, 1);
    orgRow->addWidget(OrgNameE, 3);
    orgRow->addWidget(OrgBtn);
    form->addRow(U("Кем выдан:"), orgRow);
    MainCB = new QCheckBox(U("Оплачивающая организация"), this);
    MainCB->setObjectName(QStringLiteral("MainCB"));
    // The mark needs an organisation, so the box stays off until SetOrganisation gets a non-zero
    // key.
    MainCB->setEnabled(false);
    form->addRow(QString(), MainCB);
    root->addLayout(form);
    auto* buttons = new QHBoxLayout;
    OKBtn = new QPushButton(U("&OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    CancelBtn = new QPushButton(U("О&тмена"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    root->addLayout(buttons);
    // A change is stored only when the user says so.
    AskOnOk = true;
    // A click on the type's name opens the type picker.
    DtpsNameE->installEventFilter(this);

    // The keys SCS_DTPS_NO and SCS_ORG_NO are missing here on purpose of the design below:
    // SetOrganisation, TypeByCode and the type picker write them to the row themselves, and their
    // code edits are not bound either.
    Binder()
        .Bind(SerE, &FUdi, QStringLiteral("SCS_SER"))
        .Bind(NumberE, &FUdi, QStringLiteral("SCS_NUMBER"))
        .BindDate(DateE, &FUdi, QStringLiteral("SCS_DATE"))
        .BindDate(ExpDateE, &FUdi, QStringLiteral("SCS_EXP_DATE"))
        .Bind(OrgNameE, &FUdi, QStringLiteral("SCS_ORG_NAME"))
        // The column is a number in this schema: 1 marks the paying document.
        .Bind(MainCB, &FUdi, QStringLiteral("SCS_MAIN"), 1, 0);

    connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { CancelBtnClick(); });
    connect(DtpsCodeE, &QLineEdit::editingFinished, this, [this] { TypeByCode(); });
    connect(DocTypeBtn, &QPushButton::clicked, this, [this] {
        // The picker starts from the type now in the row. A cancelled pick returns before anything
        // is written, so the row and the shown type stay as they were.
        double key = FUdi.FieldByName(QStringLiteral("SCS_DTPS_NO")).AsFloat();
        QString name = DtpsNameE->text();
        if (!SelectDocType(QString(), key, name))
            return;
        FUdi.FieldByName(QStringLiteral("SCS_DTPS_NO")).SetAsFloat(key);
        // SetType only shows the type and loads its lengths; the key has to be written separately,
        // as in the line above.
        SetType(key);
        SetChanged(true);
    });
    connect(OrgCodeE, &QLineEdit::editingFinished, this, [this] {
        // During loading, and for an empty edit, the organisation stays as it is. An unknown code
        // leaves it alone too, since only a found row reaches SetOrganisation.
        if (!FInitialised || OrgCodeE->text().trimmed().isEmpty())
            return;
        TQuery q(FUdi.Database());
        q.SetSql(QStringLiteral("select ORG_NO from ORGANIZATIONS where ORG_CODE = :Code"));
        q.SetParam(QStringLiteral("Code"), OrgCodeE->text().trimmed());
        q.Open();
        if (!q.Eof()) {
            SetOrganisation(q.Fields(0).AsFloat());
            SetChanged(true);
        }
    });
    connect(OrgBtn, &QPushButton::clicked, this, [this] {
        // The organisation picker of the organisations list (its search, "Новая...", and the
        // rows a user may see); a cancelled pick leaves the organisation as it was.
        TPickRequest request;
        request.CurrentNo = FUdi.FieldByName(QStringLiteral("SCS_ORG_NO")).AsFloat();
        TPickResult r;
        if (!RunPicker(TPickerKind::Org, request, r))
            return;
        const double key = r.Key;
        SetOrganisation(key);
        SetChanged(true);
    });
}

void TDocPerForm::CalendarClick(QLineEdit* date)
{
    TPickDateForm* picker = PickDateForm();
    // Text that does not parse as a date, the empty edit included, opens the calendar on today.
    const QDate shown = ParseDateText(date->text().trimmed());
    picker->SetDate(shown.isValid() ? shown : QDate::currentDate());
    if (ShowModal(picker) != QDialog::Accepted)
        return;
    date->setText(picker->GetDate().toString(QStringLiteral("dd.MM.yyyy")));
    SetChanged(true);
}

// Turns a mouse press on the read-only type name into a click on the type button. It is skipped
// while that button is disabled, so the name offers no way round a disabled picker. The press is
// consumed and does not reach the edit.
bool TDocPerForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == DtpsNameE && event->type() == QEvent::MouseButtonPress &&
        DocTypeBtn->isEnabled()) {
        DocTypeBtn->click();
        return true;
    }
    return TEditorForm::eventFilter(watched, event);
}

// Shows the type's code and name and loads its prescribed lengths, without touching the row. An
// unknown key, such as 0 for a row with no type yet, clears both edits and sets the lengths to 0,
// which turns the length checks in Validate off.
void TDocPerForm::SetType(double dtpsNo)
{
    TQuery q(FUdi.Database());
    q.SetSql(QStringLiteral("select DTPS_CODE, DTPS_NAME, DTPS_SERMAX, DTPS_NUMMAX from DOCTYPES "
                            "where DTPS_NO = :No"));
    q.SetParam(QStringLiteral("No"), dtpsNo);
    q.Open();
    if (q.Eof()) {
        DtpsCodeE->clear();
        DtpsNameE->clear();
        FSerMax = FNumMax = 0;
        return;
    }
    DtpsCodeE->setText(q.FieldByName(QStringLiteral("DTPS_CODE")).AsString());
    DtpsNameE->setText(q.FieldByName(QStringLiteral("DTPS_NAME")).AsString());
    FSerMax = q.FieldByName(QStringLiteral("DTPS_SERMAX")).AsInteger();
    FNumMax = q.FieldByName(QStringLiteral("DTPS_NUMMAX")).AsInteger();
}

// Looks the typed code up and makes its type the row's type. The result is true when a type was
// found; an empty, non-numeric or unknown code returns false before the row is written.
bool TDocPerForm::TypeByCode()
{
    if (!FInitialised || DtpsCodeE->text().trimmed().isEmpty())
        return false;
    const QVariant code = NumberOrNull(DtpsCodeE->text());
    if (code.isNull())
        return false;
    TQuery q(FUdi.Database());
    q.SetSql(QStringLiteral("select DTPS_NO from DOCTYPES where DTPS_CODE = :Code"));
    q.SetParam(QStringLiteral("Code"), code);
    q.Open();
    if (q.Eof())
        return false;
    const double key = q.Fields(0).AsFloat();
    // Leaving the edit with the same code must not mark the form as changed, so the key is
    // compared before it is written.
    if (key != FUdi.FieldByName(QStringLiteral("SCS_DTPS_NO")).AsFloat()) {
        FUdi.FieldByName(QStringLiteral("SCS_DTPS_NO")).SetAsFloat(key);
        SetChanged(true);
    }
    SetType(key);
    return true;
}

// Writes the organisation's key to the row and copies its current name into both the edit and
// SCS_ORG_NAME. When no organisation has this key, the code and name keep their former values, but
// the key is still written.
void TDocPerForm::SetOrganisation(double orgNo)
{
    FUdi.FieldByName(QStringLiteral("SCS_ORG_NO")).SetAsFloat(orgNo);
    TQuery q(FUdi.Database());
    q.SetSql(QStringLiteral("select ORG_CODE, ORG_NAME from ORGANIZATIONS where ORG_NO = :No"));
    q.SetParam(QStringLiteral("No"), orgNo);
    q.Open();
    if (!q.Eof()) {
        OrgCodeE->setText(q.Fields(0).AsString());
        OrgNameE->setText(q.Fields(1).AsString());
        FUdi.FieldByName(QStringLiteral("SCS_ORG_NAME")).SetAsString(q.Fields(1).AsString());
    }
    // With key 0 the issuer's name is free text; with an organisation chosen the name comes from
    // the directory and the edit is locked. The paying mark works the other way round.
    OrgNameE->setEnabled(orgNo == 0);
    MainCB->setEnabled(orgNo != 0);
}

void TDocPerForm::showEvent(QShowEvent* event)
{
    // The code edits are filled below by program, and their handlers must not take that for the
    // user's input, so they are held off until the end of this method.
    FInitialised = false;
    if (Tag == 1) {
        // A new row gets its owner here. A changed row already has one, so FPerNo is used for Tag
        // 1 alone.
        FUdi.FieldByName(QStringLiteral("SCS_PER_NO")).SetAsFloat(FPerNo);
        DtpsCodeE->clear();
        DtpsNameE->clear();
        FSerMax = FNumMax = 0;
    } else {
        SetType(FUdi.FieldByName(QStringLiteral("SCS_DTPS_NO")).AsFloat());
    }
    TEditorForm::showEvent(event); // loads the bound widgets
    const double orgNo = FUdi.FieldByName(QStringLiteral("SCS_ORG_NO")).AsFloat();
    if (orgNo != 0) {
        // The organisation's current name is shown; it is stored only with a change.
        SetOrganisation(orgNo);
        // SetOrganisation has written the name into the row after the base class loaded the
        // widgets, so they are loaded once more.
        Binder().Load();
    }
    // Comes last among the loading steps, because what they wrote to the row is not an edit by the
    // user.
    SetChanged(false);
    FInitialised = true;
}

bool TDocPerForm::Validate()
{
    // A code may still stand in the edit without having been applied; the type read next has to
    // reflect it.
    TypeByCode();
    const double type = FUdi.FieldByName(QStringLiteral("SCS_DTPS_NO")).AsFloat();
    if (type == 0 || NumberE->text().trimmed().isEmpty()) {
        ShowWarning(GetMes(1060));
        return false;
    }
    // Despite its name FSerMax is the exact length wanted, and 0 means no rule. With 4 prescribed,
    // a series of "123" has size 3 and is refused with 4 in the message. Blanks count, as the text
    // is not trimmed; the number is checked the same way.
    if (FSerMax > 0 && SerE->text().size() != FSerMax) {
        ShowWarning(GetMes(1056) + QString::number(FSerMax) + GetMes(1057));
        return false;
    }
    if (FNumMax > 0 && NumberE->text().size() != FNumMax) {
        ShowWarning(GetMes(1058) + QString::number(FNumMax) + GetMes(1059));
        return false;
    }
    // One document of a type per person is enforced for a new, changed row only. The row's own
    // SCS_NO is excluded from the search.
    if (Tag == 1 && Changed() &&
        RowsExist(QStringLiteral("select SCS_NO from SERVICE_CARDS where (SCS_PER_NO = :Per) "
                                 "and (SCS_DTPS_NO = :Type) and (SCS_NO <> :No)"),
                  {{QStringLiteral("Per"), FPerNo},
                   {QStringLiteral("Type"), type},
                   {QStringLiteral("No"), FUdi.FieldByName(QStringLiteral("SCS_NO")).AsFloat()}})) {
        ShowWarning(GetMes(1061));
        return false;
    }
    return true;
}

bool InsertClientDocument(TPatsDM& dm, double perNo)
{
    if (HasUserFunction(ClientsReadOnlyRight))
        return false;
    // The document queries are opened for this person before the row query is used for the insert.
    dm.OpenDocuments(perNo);
    double key = 0;
    const bool stored = InsertViaFormKey(
        dm.DocUdiQuery(), nullptr, QStringLiteral("SCS_NO_SEQ"), QStringLiteral("SCS_NO"),
        [&dm, perNo] {
            return std::unique_ptr<TEditorForm>(new TDocPerForm(dm.DocUdiQuery(), perNo));
        },
        dm.Database(), key);
    // Opened again so that the list includes the new row; Locate can find its key only after that.
    // The list is read again after a cancelled insert as well.
    dm.OpenDocuments(perNo);
    if (stored)
        dm.DocTabQuery().Locate(QStringLiteral("SCS_NO"), key);
    return stored;
}

bool UpdateClientDocument(TPatsDM& dm)
{
    TQuery& list = dm.DocTabQuery();
    if (!list.Active() || list.IsEmpty() || HasUserFunction(ClientsReadOnlyRight))
        return false;
    // The row is taken from the list's current SCS_NO. The form gets 0 as the person because it
    // uses that number for new rows alone.
    return UpdateViaForm(
        dm.DocUdiQuery(), list, QStringLiteral("SCS_NO"), QStringLiteral("SCS_NO"),
        [&dm] { return std::unique_ptr<TEditorForm>(new TDocPerForm(dm.DocUdiQuery(), 0)); },
        dm.Database());
}

bool DeleteClientDocument(TPatsDM& dm)
{
    TQuery& list = dm.DocTabQuery();
    if (!list.Active() || list.IsEmpty() || HasUserFunction(ClientsReadOnlyRight))
        return false;
    // Cancel is the default button, and any answer other than OK leaves the document in place.
    if (Dialogs().Question(GetMes(1667), QMessageBox::Ok | QMessageBox::Cancel,
                           QMessageBox::Cancel) != QMessageBox::Ok)
        return false;
    DeleteByKey(dm.DocUdiQuery(), &list, QStringLiteral("SCS_NO"),
                list.FieldByName(QStringLiteral("SCS_NO")).AsFloat(), dm.Database());
    return true;
}
