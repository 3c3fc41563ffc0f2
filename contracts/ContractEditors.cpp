/*
 * Builds and runs the editors of contracts and projects over one shared update query. The base
 * constructor lays out and binds the common fields but leaves grid cells free and the two closing
 * buttons unplaced; the derived constructors add their own rows and put the buttons last. On show,
 * a form whose Tag is 1 first writes the defaults of a new record, and then the names are looked
 * up from the keys in that record. The record holds keys while the edits show names or codes, so a
 * pick has to update both.
 */
#include "contracts/ContractEditors.h"

#include "contracts/Dog.h"
#include "contracts/EditorParts.h"
#include "core/db/Query.h"
#include "core/lib/BaseLib.h"
#include "core/lib/Lib.h"
#include "core/lib/LibData.h"
#include "core/lib/Localization.h"
#include "core/lib/Lookups.h"
#include "core/lib/Messages.h"
#include "core/lib/UdiData.h"
#include "core/shell/PreData.h"
#include "core/ui/Dialogs.h"
#include "core/ui/FieldBinder.h"
#include "core/ui/RequiredFields.h"

#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {} // namespace

TEditorFactory ContractEditorForProfile()
{
    // Only this profile code gets TContractForm; any other value falls through to TDogForm.
    if (ProfileCode == u"KARVHOME")
        return EditorOf<TContractForm>();
    return EditorOf<TDogForm>();
}

// --- the shared shape ----------------------------------------------------------------------------

TCntEditorBase::TCntEditorBase(bool project)
    : FUdi(&UdiDM()->Query(QStringLiteral("UdiConQuery"))), FProject(project)
{
    // The derived constructors rely on this being a QVBoxLayout and cast layout() back to it. Row
    // 0 of FGrid stays free for them, as do columns 2 and 3 of row 1.
    auto* root = new QVBoxLayout(this);
    FGrid = new QGridLayout;
    root->addLayout(FGrid);
    CodeE = AddEditRow(this, FGrid, 1, 0, QStringLiteral("Код:"), "CodeE", 20);
    // The date rows take the query and field name right here, which is why the Binder chain below
    // does not list them.
    DateSE = AddDateRow(this, FGrid, 2, 0, QStringLiteral("Дата начала:"), "DateSE", FUdi,
                        QStringLiteral("CNT_DATE"));
    DateFE = AddDateRow(this, FGrid, 2, 2, QStringLiteral("Дата окончания:"), "DateFE", FUdi,
                        QStringLiteral("CNT_EXP_DATE"));

    auto* customer = new QGroupBox(QStringLiteral("Заказчик: "), this);
    auto* cg = new QGridLayout(customer);
    // PerE and OrgE are not bound to a field: they show names, while the record keeps CNT_PER_NO
    // and CNT_ORG_NO. ShowNames fills them.
    PerE = AddPickRow(customer, cg, 0, 0, QStringLiteral("Частное лицо:"), "PerE", "PerSelBtn",
                      &PerSelBtn);
    OrgE = AddPickRow(customer, cg, 1, 0, QStringLiteral("Организация:"), "OrgE", "OrgSelBtn",
                      &OrgSelBtn, QStringLiteral("Выбор организации"));
    root->addWidget(customer);

    QWidget* cliParent = this;
    QGridLayout* cli = FGrid;
    int cliRow = 3;
    // The three client rows are built by the same code in two places. A project puts them in a
    // group box of its own, at rows 0 to 2; a contract continues FGrid at rows 3 to 5, below the
    // code and the dates.
    if (project) {
        auto* managers = new QGroupBox(QStringLiteral("Менеджеры: "), this);
        cli = new QGridLayout(managers);
        cliParent = managers;
        cliRow = 0;
        root->addWidget(managers);
    }
    const QString cliCaption =
        project ? QStringLiteral("Менеджер %1:") : QStringLiteral("Клиент - %1:");
    Cli1E = AddPickRow(cliParent, cli, cliRow, 0, cliCaption.arg(1), "Cli1E", "Cli1SelBtn",
                       &Cli1SelBtn);
    Cli2E = AddPickRow(cliParent, cli, cliRow + 1, 0, cliCaption.arg(2), "Cli2E", "Cli2SelBtn",
                       &Cli2SelBtn);
    Cli3E = AddPickRow(cliParent, cli, cliRow + 2, 0, cliCaption.arg(3), "Cli3E", "Cli3SelBtn",
                       &Cli3SelBtn);

    auto* tariffRow = new QHBoxLayout;
    tariffRow->addWidget(new QLabel(QStringLiteral("Тариф:"), this));
    // The combo gets no tariffs here; showEvent of the derived forms calls Fill.
    TarDBCB = new TTariffCombo(this);
    TarDBCB->setObjectName(QStringLiteral("TarDBCB"));
    TarDBCB->setMinimumWidth(220);
    tariffRow->addWidget(TarDBCB);
    tariffRow->addStretch();
    root->addLayout(tariffRow);
    FGrid->setColumnStretch(1, 1);
    FGrid->setColumnStretch(3, 1);

    auto* memos = new QGridLayout;
    memos->addWidget(new QLabel(project ? QStringLiteral("Краткое описание:")
                                        : QStringLiteral("Условия обслуживания:"),
                                this),
                     0, 0);
    memos->addWidget(new QLabel(project ? QStringLiteral("Другие условия: ")
                                        : QStringLiteral("Ограничения по обслуживанию: "),
                                this),
                     0, 1);
    ServiceM = Memo(this, "ServiceM");
    RestrictM = Memo(this, "RestrictM");
    memos->addWidget(ServiceM, 1, 0);
    memos->addWidget(RestrictM, 1, 1);
    root->addLayout(memos);

    Binder()
        .Bind(CodeE, FUdi, QStringLiteral("CNT_CODE"))
        .Bind(TarDBCB, FUdi, QStringLiteral("CNT_TARIFF_NO"))
        .Bind(ServiceM, FUdi, QStringLiteral("CNT_SERVICE"))
        .Bind(RestrictM, FUdi, QStringLiteral("CNT_RESTRICT"));

    connect(PerSelBtn, &QPushButton::clicked, this, [this] { PerSelBtnClick(); });
    connect(OrgSelBtn, &QPushButton::clicked, this, [this] { OrgSelBtnClick(); });
    connect(Cli1SelBtn, &QPushButton::clicked, this, [this] { CliSelBtnClick(1); });
    connect(Cli2SelBtn, &QPushButton::clicked, this, [this] { CliSelBtnClick(2); });
    connect(Cli3SelBtn, &QPushButton::clicked, this, [this] { CliSelBtnClick(3); });

    // The buttons are left for the derived constructors to place, because their extra rows must
    // come above them.
    MakeOkCancel(this, OKBtn, CancelBtn);
}

QLineEdit* TCntEditorBase::CliEdit(int which) const
{
    // Any value other than 1 and 2 gives the third edit, while CliSelBtnClick puts the same number
    // into a field name, so callers must stay within 1 to 3.
    return which == 1 ? Cli1E : which == 2 ? Cli2E : Cli3E;
}

// Fills a new record. CNT_NO must already have its value, since the number is derived from it, and
// NewPerNo, NewCabNo and NewSumPay must be set on UdiDM before the form is shown. The same person
// becomes both the customer and the first client; the other two clients and the organization start
// as 0. Without PreDM the tariff is not touched.
void TCntEditorBase::SetInsertDefaults(int type)
{
    TUdiDM* udi = UdiDM();
    SetFieldValue(*FUdi, "CNT_TYPE", type);
    // The day comes from the server and the time is cut to midnight, so CNT_DATE carries a plain
    // date.
    SetFieldValue(*FUdi, "CNT_DATE", QDateTime(ServerNow().date(), QTime(0, 0)));
    if (PreDM())
        SetFieldValue(*FUdi, "CNT_TARIFF_NO", PreDM()->TrfNo);
    // The cast to qint64 gives plain digits. QString::number on a double keeps six significant
    // digits, so 1234567 would turn into 1.23457e+06.
    SetFieldValue(*FUdi, "CNT_NUMBER", QString::number(qint64(FieldNumber(*FUdi, "CNT_NO"))));
    SetFieldValue(*FUdi, "CNT_PER_NO", udi->NewPerNo);
    SetFieldValue(*FUdi, "CNT_CLI_NO1", udi->NewPerNo);
    SetFieldValue(*FUdi, "CNT_CLI_NO2", 0);
    SetFieldValue(*FUdi, "CNT_CLI_NO3", 0);
    SetFieldValue(*FUdi, "CNT_ORG_NO", 0);
    SetFieldValue(*FUdi, "CNT_CAB_NO", udi->NewCabNo);
    SetFieldValue(*FUdi, "CNT_SUMPAY", udi->NewSumPay);
}

// Turns the keys of the record into texts. It reads the record, not the form, so it has to run
// after SetInsertDefaults.
void TCntEditorBase::ShowNames()
{
    PerE->setText(PersonName(FieldNumber(*FUdi, "CNT_PER_NO")));
    OrgE->setText(OrgName(FieldNumber(*FUdi, "CNT_ORG_NO")));
    Cli1E->setText(PersonName(FieldNumber(*FUdi, "CNT_CLI_NO1")));
    Cli2E->setText(PersonName(FieldNumber(*FUdi, "CNT_CLI_NO2")));
    Cli3E->setText(PersonName(FieldNumber(*FUdi, "CNT_CLI_NO3")));
}

void TCntEditorBase::OrgSelBtnClick()
{
    PickContractOrg(this, *FUdi, OrgE);
}

void TCntEditorBase::PerSelBtnClick()
{
    PickContractPerson(this, *FUdi, PerE);
}

void TCntEditorBase::CliSelBtnClick(int which)
{
    if (!LibDM())
        return;
    QLineEdit* edit = CliEdit(which);
    // A project picks its managers with SelectDoc; a contract uses SelectPat and passes the
    // record's current organization along. Both receive the edit, as no text is set here. A key of
    // 0 leaves the record and the changed mark as they were.
    const double key = FProject ? LibDM()->SelectDoc(edit)
                                : LibDM()->SelectPat(edit, FieldNumber(*FUdi, "CNT_ORG_NO"));
    if (key == 0)
        return;
    // The field follows the button: which = 2 writes CNT_CLI_NO2.
    FUdi->FieldByName(QStringLiteral("CNT_CLI_NO%1").arg(which)).SetValue(key);
    SetChanged(true);
}

// --- the accommodation contract ------------------------------------------------------------------

TContractForm::TContractForm() : TCntEditorBase(false)
{
    setObjectName(QStringLiteral("ContractForm"));
    setWindowTitle(QStringLiteral("Договор проживания"));
    NumberE = AddEditRow(this, FGrid, 0, 0, QStringLiteral("Номер договора:"), "NumberE", 40);
    CabE = AddPickRow(this, FGrid, 0, 2, QStringLiteral("Помещение:"), "CabE", "CabSelBtn",
                      &CabSelBtn);
    // The caption is fetched by its cell so that showEvent can reword it for the profile. It must
    // stay at row 0, column 2.
    CabL = qobject_cast<QLabel*>(FGrid->itemAtPosition(0, 2)->widget());
    CabE->setText(QStringLiteral("N/A"));
    auto* sums = new QGridLayout;
    // One sum takes three columns, for caption, box and currency, hence the starting columns 0, 3
    // and 6.
    const auto sum = [this, sums](int column, const QString& caption, const char* name) {
        sums->addWidget(new QLabel(caption, this), 0, column);
        QDoubleSpinBox* e = MoneyEdit(this, name);
        sums->addWidget(e, 0, column + 1);
        sums->addWidget(new QLabel(QStringLiteral("р."), this), 0, column + 2);
        return e;
    };
    Sum1E = sum(0, QStringLiteral("Взнос за 1 чел.:"), "Sum1E");
    SumPayE = sum(3, QStringLiteral("Сумма оплаты:"), "SumPayE");
    SumNdsE = sum(6, QStringLiteral("в т.ч. НДС:"), "SumNdsE");
    auto* root = static_cast<QVBoxLayout*>(layout());
    // Inserts before the last item, the memos. The base adds the grid, the customer box, the
    // tariff row and the memos, so with a count of 4 the sums go to index 3. This must happen
    // before the buttons are added.
    root->insertLayout(root->count() - 1, sums);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    root->addLayout(buttons);
    // These are the edits that Validate requires, and its warning speaks of underlined fields, so
    // both lists must change together.
    UnderlineCaptions({NumberE, PerE, Cli1E, CabE});
    Binder()
        .Bind(NumberE, FUdi, QStringLiteral("CNT_NUMBER"))
        .Bind(Sum1E, FUdi, QStringLiteral("CNT_SUM1"))
        .Bind(SumPayE, FUdi, QStringLiteral("CNT_SUMPAY"))
        .Bind(SumNdsE, FUdi, QStringLiteral("CNT_SUMNDS"));
    connect(CabSelBtn, &QPushButton::clicked, this, [this] { CabSelBtnClick(); });
    LocalizeForm(this);
}

// The defaults go into the record before ShowNames and CabinetCode read it, so a new contract
// opens with the names of its default keys. A profile code not listed here keeps the title and
// caption from the constructor.
void TContractForm::showEvent(QShowEvent* event)
{
    if (ProfileCode == u"KARVHOME") {
        setWindowTitle(QStringLiteral("Договор проживания"));
        if (CabL)
            CabL->setText(QStringLiteral("Номер комнаты:"));
    } else if (ProfileCode == u"KARVWARE" || ProfileCode == u"KARVSALE" ||
               ProfileCode == u"KARVELIN" || ProfileCode == u"KARVDENT") {
        setWindowTitle(QStringLiteral("Договор"));
        if (CabL)
            CabL->setText(QStringLiteral("Помещение"));
    }
    TarDBCB->Fill();
    if (Tag == 1)
        SetInsertDefaults(0);
    TEditorForm::showEvent(event);
    ShowNames();
    CabE->setText(CabinetCode(FieldNumber(*FUdi, "CNT_CAB_NO")));
    OrderTabsByLayout(this);
    NumberE->setFocus();
    // The form counts as changed from the moment it opens, even if the user edits nothing.
    SetChanged(true);
}

void TContractForm::CabSelBtnClick()
{
    QLineEdit name;
    QLineEdit code;
    // The picker fills two temporary edits. Only the code is shown, matching what showEvent puts
    // into CabE; the name is dropped.
    const double key = PickCabinet(&name, &code);
    if (key == 0)
        return;
    SetFieldValue(*FUdi, "CNT_CAB_NO", key);
    CabE->setText(code.text());
    SetChanged(true);
}

bool TContractForm::Validate()
{
    if (Blank(NumberE) || Blank(PerE) || Blank(Cli1E) || Blank(CabE)) {
        ShowWarning(FillUnderlinedText);
        return false;
    }
    // Uniqueness is checked for new records only, since a stored contract would match its own row.
    // One match is enough: a fresh number with a code already in use is refused. The query does
    // not filter by CNT_TYPE, so rows of other types count too.
    if (Tag == 1) {
        // An empty number or code is no value (stored as null): it matches nothing.
        TQuery q(FUdi->Database());
        q.SetSql(QStringLiteral("Select CNT_NO From CONTRACTS Where (CNT_NUMBER = :ParStr1) or "
                                "(CNT_CODE = :ParStr2)"));
        if (!CheckUniqueStr2(q, NumberE->text().trimmed(), CodeE->text().trimmed(), GetMes(1499)))
            return false;
    }
    return true;
}

// --- the project ---------------------------------------------------------------------------------

TProForm::TProForm() : TCntEditorBase(true)
{
    setObjectName(QStringLiteral("ProForm"));
    setWindowTitle(QStringLiteral("Проект / этап"));
    NameE = AddEditRow(this, FGrid, 0, 0, QStringLiteral("Наименование:"), "NameE", 128);
    IdE = AddEditRow(this, FGrid, 0, 2, QStringLiteral("ID:"), "IdE");
    IdE->setReadOnly(true);
    // Uses the free cells beside the code. ParentE is not bound; showEvent fills it from
    // CNT_CNT_NO.
    ParentE = AddEditRow(this, FGrid, 1, 2, QStringLiteral("Входит в проект:"), "ParentE");
    ParentE->setReadOnly(true);
    auto* budgetRow = new QHBoxLayout;
    budgetRow->addWidget(new QLabel(QStringLiteral("Бюджет:"), this));
    BudgetE = MoneyEdit(this, "BudgetE");
    budgetRow->addWidget(BudgetE);
    budgetRow->addWidget(new QLabel(QStringLiteral("р."), this));
    budgetRow->addStretch();
    auto* root = static_cast<QVBoxLayout*>(layout());
    // The project has the managers box as a fifth item, so the budget goes to index 4, again just
    // above the memos.
    root->insertLayout(root->count() - 1, budgetRow);
    root->addWidget(new QLabel(QStringLiteral("Описание проекта"), this));
    TextE = new QTextEdit(this);
    TextE->setObjectName(QStringLiteral("TextE"));
    root->addWidget(TextE, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    root->addLayout(buttons);
    UnderlineCaptions({NameE});
    // The budget shares CNT_SUMPAY with the payment sum of the contract form, so a new project
    // starts with NewSumPay as its budget.
    Binder()
        .Bind(NameE, FUdi, QStringLiteral("CNT_NAME"))
        .Bind(IdE, FUdi, QStringLiteral("CNT_NO"))
        .Bind(BudgetE, FUdi, QStringLiteral("CNT_SUMPAY"));
    BindRtf(this, TextE, FUdi, QStringLiteral("CNT_TEXT"));
    resize(640, 680);
    LocalizeForm(this);
}

void TProForm::showEvent(QShowEvent* event)
{
    TarDBCB->Fill();
    if (Tag == 1) {
        // Type 2 marks a project, where the contract form writes 0. The parent key comes from the
        // navigator's ConLevel and must be set before ParentE looks up its name below.
        SetInsertDefaults(2);
        SetFieldValue(*FUdi, "CNT_CNT_NO", NavigatorState().ConLevel);
        SetFieldValue(*FUdi, "CNT_CHILDS", 0);
    }
    TEditorForm::showEvent(event);
    ShowNames();
    ParentE->setText(GetContractName(FieldNumber(*FUdi, "CNT_CNT_NO")));
    OrderTabsByLayout(this);
    NameE->setFocus();
    SetChanged(true);
}

// Only the name is required; unlike the contract form, number and code are not compared with other
// records.
bool TProForm::Validate()
{
    if (Blank(NameE)) {
        ShowWarning(FillUnderlinedText);
        return false;
    }
    return true;
}
