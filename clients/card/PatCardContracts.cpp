/*
 * Shows the contracts of one client in a grid on the client card and creates, opens, prints and
 * deletes them. The page's query is the shared state: the handlers read the contract key from its
 * current row, pass the work to a record window or to DeleteClientContract, and then reload the
 * list. New contracts go through the free function NewClientContract, which finds the card from a
 * widget inside it, so another page can offer the same command. The constructor sets the statement
 * without opening it, so the grid has no rows until InitRefreshCon has run.
 */
#include "clients/card/PatCardContracts.h"

#include "clients/card/CardDotPrint.h"
#include "clients/card/PatCard.h"
#include "clients/card/PatCardContacts.h"
#include "clients/card/PatCardCourses.h"
#include "clients/list/PatientsData.h"
#include "core/db/Database.h"
#include "core/db/Query.h"
#include "core/db/QueryModel.h"
#include "core/lib/BaseLib.h"
#include "core/lib/BaseLibEdit.h"
#include "core/lib/LibData.h"
#include "core/lib/UdiData.h"
#include "core/shell/MainState.h"
#include "core/shell/RecordOpeners.h"
#include "core/shell/UserRights.h"
#include "core/ui/Dialogs.h"
#include "core/ui/GridCommands.h"
#include "core/ui/GridColumns.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QVBoxLayout>

namespace {
QString U(const char* text)
{
    return QString::fromUtf8(text);
}
} // namespace

// The check on ORDJOB comes before the transaction, so a refused contract has had none of its rows
// touched.
bool DeleteClientContract(TDatabase* db, double cntNo)
{
    TQuery work(db);
    if (!CheckNoRefsOr(work, QStringLiteral("ORDJOB"), {QStringLiteral("OJB_CNT_NO")},
                       U("Удаление невозможно. В договоре есть услуги."), {cntNo}))
        return false;
    TTransactionScope tx(db);
    // Children go before parents. ATTACHMENTS and JOBENC are reached through a subselect on
    // ENCLOSURES, so if the ENCLOSURES rows went first these two statements would match nothing
    // and leave their rows behind.
    for (const char* sql :
         {"delete from ATTACHMENTS where ATT_ENC_NO in (select ENC_NO from ENCLOSURES where "
          "ENC_CNT_NO = :CntNo)",
          "delete from JOBENC where JBE_ENC_NO in (select ENC_NO from ENCLOSURES where ENC_CNT_NO "
          "= :CntNo)",
          "delete from ENCLOSURES where ENC_CNT_NO = :CntNo",
          "delete from CONTRACTS where CNT_NO = :CntNo"}) {
        work.SetSql(QLatin1String(sql));
        work.ClearParams();
        work.SetParam(QStringLiteral("CntNo"), cntNo);
        work.ExecSql();
    }
    tx.Commit();
    return true;
}

TPatCardContracts::TPatCardContracts(TPatientForm& card, QWidget* parent)
    : QWidget(parent), FCard(card)
{
    setObjectName(QStringLiteral("PatCardContracts"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    auto* tools = new QHBoxLayout;
    RefreshConBtn = new QPushButton(U("Обновить список"), this);
    RefreshConBtn->setObjectName(QStringLiteral("RefreshConBtn"));
    InsConBtn = new QPushButton(U("Новый договор"), this);
    InsConBtn->setObjectName(QStringLiteral("InsConBtn"));
    UpdConBtn = new QPushButton(U("Изменить договор"), this);
    UpdConBtn->setObjectName(QStringLiteral("UpdConBtn"));
    DelConBtn = new QPushButton(U("Удалить договор"), this);
    DelConBtn->setObjectName(QStringLiteral("DelConBtn"));
    for (QPushButton* b : {RefreshConBtn, InsConBtn, UpdConBtn, DelConBtn})
        tools->addWidget(b);
    tools->addStretch();
    // The template print of the current contract.
    ConCopiesSE = new QSpinBox(this);
    ConCopiesSE->setObjectName(QStringLiteral("ConCopiesSE"));
    ConCopiesSE->setRange(1, 99);
    // The first callback fills the shared TemplateContext from the row that is current when it
    // runs: the client's part first, then the contract, with 0 when the list is closed or empty.
    // The second one supplies the number of copies, 1 to 99.
    ConPrint = new TCardDotPrint(
        this, "DotSelConBtn", "PrintQRConBtn", U("Печать"),
        [this] {
            FCard.SetPrintContextClient();
            TemplateContext.ConNo = FList->Active() && !FList->IsEmpty()
                                        ? FList->FieldByName(QStringLiteral("CNT_NO")).AsFloat()
                                        : 0;
        },
        [this] { return ConCopiesSE->value(); });
    tools->addWidget(ConCopiesSE);
    tools->addWidget(ConPrint->ChooseBtn);
    tools->addWidget(ConPrint->PrintBtn);
    root->addLayout(tools);

    FList = std::make_unique<TQuery>(card.Data().Database());
    // One value of PER_NO serves all four conditions. The left joins keep a contract whose
    // customer or room row is missing, and CNT_NO settles the order of contracts with the same
    // date.
    FList->SetSql(QStringLiteral(
        "select CNT_NO, CNT_NUMBER, CNT_DATE, CNT_EXP_DATE, PER_FULL_NAME, CNT_SUMPAY, CAB_CODE, "
        "CNT_SUMNDS\n"
        "from CONTRACTS\n"
        "left join PERSONS on (CNT_PER_NO = PER_NO)\n"
        "left join CABINETS on (CNT_CAB_NO = CAB_NO)\n"
        "where ((CNT_PER_NO = :PER_NO) or (CNT_CLI_NO1 = :PER_NO) or (CNT_CLI_NO2 = :PER_NO) or "
        "(CNT_CLI_NO3 = :PER_NO))\n"
        "order by CNT_DATE desc, CNT_NO desc"));
    FModel = new TQueryModel(FList.get(), this);
    const std::pair<const char*, const char*> titles[] = {{"CNT_NO", "ID"},
                                                          {"CNT_NUMBER", "Номер"},
                                                          {"CNT_DATE", "Дата нач."},
                                                          {"CNT_EXP_DATE", "Дата оконч."},
                                                          {"PER_FULL_NAME", "Заказчик"},
                                                          {"CNT_SUMPAY", "Сумма, р."},
                                                          {"CAB_CODE", "Номер"}};
    for (const auto& [field, title] : titles)
        FModel->SetColumnTitle(QLatin1String(field), U(title));
    ConsG = new QTableView(this);
    ConsG->setObjectName(QStringLiteral("ConsG"));
    ConsG->setSelectionBehavior(QAbstractItemView::SelectRows);
    ConsG->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ConsG->verticalHeader()->hide();
    ConsG->setModel(FModel);
    FModel->AttachView(ConsG);
    KeepColumnFitted(ConsG, QStringLiteral("PER_FULL_NAME"), 6);
    root->addWidget(ConsG, 1);

    // The button for opening a contract is left enabled, so a read-only user can still look at
    // one.
    const bool writable = card.Writable() && !HasUserFunction(ClientsReadOnlyRight);
    InsConBtn->setEnabled(writable);
    DelConBtn->setEnabled(writable);

    connect(RefreshConBtn, &QPushButton::clicked, this, [this] { InitRefreshCon(); });
    connect(InsConBtn, &QPushButton::clicked, this, [this] { InsConBtnClick(); });
    connect(UpdConBtn, &QPushButton::clicked, this, [this] { UpdConBtnClick(); });
    connect(ConsG, &QTableView::doubleClicked, this, [this] { UpdConBtnClick(); });
    connect(DelConBtn, &QPushButton::clicked, this, [this] { DelConBtnClick(); });
}

TPatCardContracts::~TPatCardContracts() = default;

QString TPatCardContracts::ContractWindow()
{
    return ProfileCode == u"KARVHOME" ? QStringLiteral("TContractForm")
                                      : QStringLiteral("TDogForm");
}

void TPatCardContracts::InitRefreshCon()
{
    // The key has to be read before Close, while there is still a current row. Zero means there
    // was none, and then the reopened list stays where Open put it.
    const double key = FList->Active() && !FList->IsEmpty()
                           ? FList->FieldByName(QStringLiteral("CNT_NO")).AsFloat()
                           : 0;
    FList->Close();
    FList->SetParam(QStringLiteral("PER_NO"), FCard.PerNo());
    FList->Open();
    if (key != 0)
        FList->Locate(QStringLiteral("CNT_NO"), key);
    ArrangeGridColumns(ConsG, *FList,
                       {QStringLiteral("CNT_NO"), QStringLiteral("CNT_NUMBER"),
                        QStringLiteral("CNT_DATE"), QStringLiteral("CNT_EXP_DATE"),
                        QStringLiteral("PER_FULL_NAME"), QStringLiteral("CNT_SUMPAY"),
                        QStringLiteral("CAB_CODE")});
}

bool NewClientContract(QWidget* inside)
{
    TPatientForm* card = nullptr;
    // The search starts at the widget itself and climbs through its parents; outside a card it
    // ends with null and the function returns false.
    for (QWidget* w = inside; w && !card; w = w->parentWidget())
        card = qobject_cast<TPatientForm*>(w);
    // EnsureClientStored stands last on purpose: short-circuit evaluation keeps a user without the
    // right to write from causing the client to be stored. It also has to precede the reading of
    // PerNo below.
    if (!card || !card->Writable() || HasUserFunction(ClientsReadOnlyRight) ||
        !EnsureClientStored(inside))
        return false;
    if (TUdiDM* udi = UdiDM()) {
        // Clearing comes first, so that values from an earlier hand-over do not reach this
        // contract when the contacts or courses page is absent.
        udi->ClearHandOver();
        udi->NewPerNo = card->PerNo();
        udi->NewOrgNo = 0;
        if (card->Contacts) {
            TQuery& contacts = card->Contacts->TabVPQuery();
            udi->NewCabNo = CurrentRowKey(contacts, QStringLiteral("VIS_CAB_NO"));
        }
        // The courses page is not made for it: a card whose courses were never shown has no
        // course selected.
        QWidget* page = card->Page(QStringLiteral("PerOrdTS"));
        if (auto* courses = page ? page->findChild<TPatCardCourses*>() : nullptr)
            udi->NewSumPay = CurrentRowKey(courses->TabQuery(), QStringLiteral("ORD_TOTAL_PAY"));
    }
    // Key 0 asks for a new record. The list is reloaded afterwards whether or not the window
    // stored anything, while the card is marked as changed only after a store.
    const bool stored = OpenRecordWindow(TPatCardContracts::ContractWindow(), 0);
    if (stored)
        card->SetChanged(true);
    if (card->Contracts)
        card->Contracts->InitRefreshCon();
    return stored;
}

bool TPatCardContracts::InsConBtnClick()
{
    // The button's enabled state, set once in the constructor, doubles as the permission check for
    // direct calls.
    return InsConBtn->isEnabled() && NewClientContract(this);
}

bool TPatCardContracts::UpdConBtnClick()
{
    if (!FList->Active() || FList->IsEmpty())
        return false;
    // The key is taken from the current row before the window opens; the reload that follows finds
    // the same contract again by its key.
    const bool stored =
        OpenRecordWindow(ContractWindow(), FList->FieldByName(QStringLiteral("CNT_NO")).AsFloat());
    if (stored)
        FCard.SetChanged(true);
    InitRefreshCon();
    return stored;
}

bool TPatCardContracts::DelConBtnClick()
{
    // The right is asked again here besides the button's state, and an empty list stops the method
    // before the question appears.
    if (!DelConBtn->isEnabled() || HasUserFunction(ClientsReadOnlyRight) || !FList->Active() ||
        FList->IsEmpty())
        return false;
    if (!AskYesNo(U("Удалить договор?")))
        return false;
    if (!DeleteClientContract(FCard.Data().Database(),
                              FList->FieldByName(QStringLiteral("CNT_NO")).AsFloat()))
        return false;
    FCard.SetChanged(true);
    // Runs while the query still holds the rows from before the deletion, so the list has not been
    // reloaded by this method yet.
    ReopenAfterDelete(FList.get(), QStringLiteral("CNT_NO"));
    return true;
}
