// The list pages of the organisation card: members, contracts, invoices and payments, events,
// documents, and the combined page that shows short grids of the same rows. Each list's commands
// are described once and laid out on every page that shows the list.
#include "clients/orgs/OrgCardParts.h"

#include "core/lib/CourseLock.h"
#include "core/shell/ModuleNames.h"
#include "core/shell/RecordOpeners.h"
#include "core/shell/UserRights.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QTextEdit>
#include <QVBoxLayout>

using namespace OrgCardParts;

namespace {

// The commands of the contracts, invoices and payments: the same on their own pages and on the
// combined one, under their own button names there.
std::vector<TListCommand> ContractCommands(TOrgForm* card, const char* newName,
                                           const char* editName, const char* deleteName)
{
    // Returns new, edit and delete in that order, and callers pick the buttons by index. The
    // button names are parameters because both pages live in one card and each button needs a name
    // of its own.
    return RowCommands(
        {newName, QStringLiteral("Новый договор"), editName, QStringLiteral("Изменить договор"),
         deleteName, QStringLiteral("Удалить договор")},
        [card] { card->NewContract(); }, [card] { card->EditContract(); },
        [card] { card->DeleteContract(); });
}

std::vector<TListCommand> InvoiceCommands(TOrgForm* card, const char* newName, const char* editName,
                                          const char* deleteName)
{
    // The last group gives a second, longer set of texts for the same three commands; the & in
    // them marks the access key.
    return RowCommands(
        {newName, QStringLiteral("Добавить"), editName, QStringLiteral("Открыть..."), deleteName,
         QStringLiteral("Удалить")},
        [card] { card->NewInvoice(); }, [card] { card->OpenInvoice(); },
        [card] { card->DeleteInvoice(); },
        {QStringLiteral("&Новый счет..."), QStringLiteral("&Изменить счет"),
         QStringLiteral("&Удалить счет")});
}

// The caption of the edit button is a parameter because it depends on the user's rights:
// BuildLists chooses it, and BuildCombined takes it over from the finished button.
std::vector<TListCommand> PaymentCommands(TOrgForm* card, const char* newName, const char* editName,
                                          const QString& editCaption, const char* deleteName)
{
    return RowCommands(
        {newName, QStringLiteral("Добавить"), editName, editCaption, deleteName,
         QStringLiteral("Удалить")},
        [card] { card->AddPayment(); }, [card] { card->ChangePayment(); },
        [card] { card->DeletePayment(); });
}

} // namespace

// Builds the full pages and fills the card's grid, label and filter members. Pages must already
// hold the general page at index 0. BuildCombined has to come afterwards, since it adds views to
// these grids and reads PsaUpdBtn. Some handlers use boxes created further down; that works
// because they read the member when the signal arrives, not when they are connected.
void TOrgForm::BuildLists()
{
    // Members ("Сотрудники") in the general page's lower area, beside the description.
    QWidget* general = Pages->widget(0);
    auto* membersPage = new QWidget(general);
    membersPage->setObjectName(QStringLiteral("MembersPanel"));
    auto* ml = new QVBoxLayout(membersPage);
    ml->setContentsMargins(0, 0, 0, 0);
    auto* mb = new QHBoxLayout;
    MembersL = new QLabel(QStringLiteral("Сотрудники - 0"), membersPage);
    MembersL->setObjectName(QStringLiteral("MembersL"));
    mb->addWidget(MembersL);
    std::vector<TListCommand> memberCommands = RowCommands(
        {"InclMemberBtn", QStringLiteral("Включить"), "OpenMemberBtn", QStringLiteral("Открыть"),
         "ExclMemberBtn", QStringLiteral("Исключить")},
        [this] { IncludeMemberPicked(); }, [this] { OpenMember(); }, [this] { ExcludeMember(); },
        {QStringLiteral("&Добавить"), QStringLiteral("&Открыть"), QStringLiteral("&Исключить")});
    // The indexes follow the order given to RowCommands: include, open, exclude. The tooltips must
    // be set before the vector is moved into TListCommands below.
    memberCommands[0].ToolTip = QStringLiteral("Включить сотрудника в список компании");
    memberCommands[1].ToolTip = QStringLiteral("Открыть карту персоны");
    memberCommands[2].ToolTip = QStringLiteral("Исключить сотрудника из списка компании");
    // The buttons are made first because they stand above the grid; the view they act on is handed
    // over by Serve once the grid exists.
    const TListCommands members(membersPage, mb, std::move(memberCommands));
    mb->addStretch();
    ml->addLayout(mb);
    Members = new TOrgGrid(membersPage, QStringLiteral("MembersGrid"), QStringLiteral("PER_NO"),
                           {{QStringLiteral("PER_FULL_NAME"), QStringLiteral("ФИО")},
                            {QStringLiteral("PER_NO"), QStringLiteral("PIN")},
                            {QStringLiteral("PER_STAFF_POS"), QStringLiteral("Должность")},
                            {QStringLiteral("PER_PHONE1"), QStringLiteral("Телефон 1")},
                            {QStringLiteral("PER_EMAIL"), QStringLiteral("E-mail")},
                            {QStringLiteral("PER_ICQ"), QStringLiteral("ICQ")},
                            {QStringLiteral("PER_ADDRESS1"), QStringLiteral("Адрес")}});
    Members->SetSortable(QStringLiteral("PER_FULL_NAME"), [this] { RefreshMembers(); });
    ml->addWidget(Members->View);
    // The panel goes to row 1, column 1 of the general page. With a layout other than a grid the
    // cast gives null, and the panel stays a child of the page without a place in its layout.
    if (auto* grid = qobject_cast<QGridLayout*>(general->layout()))
        grid->addWidget(membersPage, 1, 1);
    members.Serve(Members->View);

    // Contracts.
    const TListPage contracts =
        AddListPage(Pages, {QStringLiteral("Договоры"),
                            ContractCommands(this, "NewCntBtn", "UpdCntBtn", "DelCntBtn"),
                            QStringLiteral("ContractsGrid"),
                            QStringLiteral("CNT_NO"),
                            {{QStringLiteral("CNT_NAME"), QStringLiteral("Наименование")},
                             {QStringLiteral("CNT_DATE"), QStringLiteral("Дата")},
                             {QStringLiteral("CNT_CODE"), QStringLiteral("Код")},
                             {QStringLiteral("CNT_NUMBER"), QStringLiteral("Номер")}},
                            QStringLiteral("CNT_NUMBER DESC"),
                            [this] { RefreshContracts(); },
                            QStringLiteral("Содержание договора"),
                            "CntText2E"});
    // Kept as members because the commands, the filters and the combined page all work on this one
    // grid object.
    Contracts = contracts.Grid;
    CntText2E = contracts.Text;
    // Uses the view's click, not CurrentChanged, so a reload that moves the cursor does not switch
    // the filter on. If the box is already checked, setChecked emits nothing, and the invoices
    // follow through the CurrentChanged handler below.
    connect(Contracts->View, &QTableView::clicked, this,
            [this] { ByContractCB->setChecked(true); });

    // Invoices and payments.
    auto* payPage = new QWidget(Pages);
    auto* pl = new QVBoxLayout(payPage);
    auto* split = new QSplitter(Qt::Vertical, payPage);
    auto* inv = new QWidget(split);
    auto* il = new QVBoxLayout(inv);
    auto* ib = new QHBoxLayout;
    std::vector<TListCommand> invoiceCommands =
        InvoiceCommands(this, "InsOrdBtn", "UpdOrdBtn", "DelOrdBtn");
    // Only this page adds a fourth command, so it has index 3 below; the combined page's invoice
    // buttons end at index 2.
    invoiceCommands.push_back({"UnlockBtn", QStringLiteral("Снять занятость"),
                               [this] { ReleaseLock(); },
                               QStringLiteral("&Снять признак занятости у выделенного счета")});
    invoiceCommands.back().ToolTip = QStringLiteral("&Снять признак занятости у выделенного счета");
    const TListCommands invoices(inv, ib, std::move(invoiceCommands));
    // Without the right the button stays visible but disabled.
    invoices[3]->setEnabled(HasUserFunction(OrgRight::ReleaseLock));
    ByContractCB = new QCheckBox(QStringLiteral("По договору"), inv);
    FinishedCB = new QCheckBox(QStringLiteral("Выполненные"), inv);
    PaidCB = new QCheckBox(QStringLiteral("Оплаченные"), inv);
    PersonsCB = new QCheckBox(QStringLiteral("Включая счета персон"), inv);
    PersonsCB->setToolTip(
        QStringLiteral("Показывать счета клиентов - персон по данной организации"));
    auto* invColorCB = new QCheckBox(QStringLiteral("Цвет"), inv);
    invColorCB->setObjectName(QStringLiteral("InvColorCB"));
    invColorCB->setToolTip(QStringLiteral("Выделять цветом отделения"));
    // Checked before the loop below connects it, so the default does not start a reload while the
    // page is still being built.
    invColorCB->setChecked(true);
    // All five boxes reload the invoices, the colour box included, although it only changes how
    // rows are painted.
    for (QCheckBox* box : {ByContractCB, FinishedCB, PaidCB, PersonsCB, invColorCB}) {
        ib->addWidget(box);
        connect(box, &QCheckBox::toggled, this, Guard([this] { RefreshInvoices(); }));
    }
    auto* invRefresh = Button(inv, ib, "InvRefreshBtn", QStringLiteral("Обновить"));
    connect(invRefresh, &QPushButton::clicked, this, Guard([this] { RefreshInvoices(); }));
    ib->addStretch();
    il->addLayout(ib);
    InvCaptionL = new QLabel(QStringLiteral("Счета - 0"), inv);
    InvCaptionL->setObjectName(QStringLiteral("InvCaptionL"));
    il->addWidget(InvCaptionL);
    Invoices = new TOrgGrid(inv, QStringLiteral("InvoicesGrid"), QStringLiteral("ORD_NO"),
                            {{QStringLiteral("ORD_TITLE"), QStringLiteral("Титул")},
                             {QStringLiteral("ORD_NO"), QStringLiteral("Номер")},
                             {QStringLiteral("ORD_STRT"), QStringLiteral("Дата")},
                             {QStringLiteral("ORD_PAID"), QStringLiteral("Оплачен")},
                             {QStringLiteral("TRF_NAME"), QStringLiteral("Тариф")},
                             {QStringLiteral("PER_FULL_NAME"), QStringLiteral("Спец")},
                             {QStringLiteral("DIV_NAME"), QStringLiteral("Подразделение")},
                             {QStringLiteral("ORD_TOTAL_PRICE"), QStringLiteral("К оплате")},
                             {QStringLiteral("ORD_TOTAL_PAY"), QStringLiteral("К оплате КО")},
                             {QStringLiteral("CUR_DENOTE"), QStringLiteral("-")},
                             {QStringLiteral("ORD_TYPE"), QStringLiteral("Тип")}});
    // The lambda asks the box each time a colour is needed, so nothing has to be set again on a
    // toggle. The captured pointer stays valid because the box is a child of the same panel as the
    // grid's view.
    Invoices->SetRowColourField(QStringLiteral("DIV_COLOR"),
                                [invColorCB] { return invColorCB->isChecked(); });
    il->addWidget(Invoices->View);
    invoices.Serve(Invoices->View);
    auto* totals = new QHBoxLayout;
    InvDivL = new QLabel(inv);
    InvDivL->setObjectName(QStringLiteral("InvDivL"));
    totals->addWidget(InvDivL);
    InvTotalL = Total(inv, totals, "InvTotalL", QStringLiteral("Итого:"));
    InvTotalKoL = Total(inv, totals, "InvTotalKoL", QStringLiteral("Итого с КО:"));
    InvClosedL = Total(inv, totals, "InvClosedL", QStringLiteral("Закрыто:"));
    InvClosedKoL = Total(inv, totals, "InvClosedKoL", QStringLiteral("Закрыто с КО:"));
    InvOpenL = Total(inv, totals, "InvOpenL", QStringLiteral("Не закрыто:"));
    InvOpenKoL = Total(inv, totals, "InvOpenKoL", QStringLiteral("Не закрыто с КО:"));
    totals->addStretch();
    il->addLayout(totals);
    // Clicking an invoice narrows the payments to it. ByInvoiceCB is created further down, but the
    // lambda reads it only on a click.
    connect(Invoices->View, &QTableView::clicked, this, [this] { ByInvoiceCB->setChecked(true); });

    auto* pay = new QWidget(split);
    auto* pyl = new QVBoxLayout(pay);
    auto* pb = new QHBoxLayout;
    // With this right the user cannot add payments, and the edit button is worded as opening for
    // viewing; it stays in place because such users still open payments through it.
    const bool payReadOnly = HasUserFunction(OrgRight::PayReadOnly);
    const TListCommands payments(pay, pb,
                                 PaymentCommands(this, "PsaInsBtn", "PsaUpdBtn",
                                                 payReadOnly
                                                     ? QStringLiteral("Открыть для просмотра")
                                                     : QStringLiteral("Изменить"),
                                                 "PsaDelBtn"));
    // Same order as PaymentCommands: add, change, delete. They are kept as members because
    // BuildCombined copies the caption of the second and DeletePayment tests the state of the
    // third.
    PsaInsBtn = payments[0];
    PsaUpdBtn = payments[1];
    PsaDelBtn = payments[2];
    PsaInsBtn->setEnabled(!payReadOnly);
    ByInvoiceCB = new QCheckBox(QStringLiteral("По счету"), pay);
    pb->addWidget(ByInvoiceCB);
    pb->addWidget(new QLabel(QStringLiteral("Валюта итогов:"), pay));
    // Starts without items. Qt moves the index from -1 to 0 when the first one is added, so
    // filling the box after the connection below already fires the reload handler.
    TotalsCurCB = new QComboBox(pay);
    TotalsCurCB->setObjectName(QStringLiteral("TotalsCurCB"));
    pb->addWidget(TotalsCurCB);
    pb->addStretch();
    pyl->addLayout(pb);
    // Filters of the payments: a period and a payment method.
    auto* pf = new QHBoxLayout;
    PeriodCB = new QCheckBox(QStringLiteral("За период c:"), pay);
    PeriodCB->setObjectName(QStringLiteral("PeriodCB"));
    FromE = Edit(pay, "FromE");
    ToE = Edit(pay, "ToE");
    pf->addWidget(PeriodCB);
    // Builds both ends of the period alike, each with its own calendar button; the label before
    // the second field is added on the second pass.
    for (QLineEdit* e : {FromE, ToE}) {
        if (e == ToE)
            pf->addWidget(new QLabel(QStringLiteral("по:"), pay));
        e->setPlaceholderText(QStringLiteral("дд.мм.гггг"));
        e->setMaximumWidth(100);
        pf->addWidget(e);
        auto* b = new QPushButton(QStringLiteral("..."), pay);
        b->setObjectName(e == FromE ? QStringLiteral("FromBtn") : QStringLiteral("ToBtn"));
        b->setToolTip(QStringLiteral("Календарь"));
        b->setMaximumWidth(30);
        pf->addWidget(b);
        // The loop variable is captured by value, so each button keeps its own field: FromBtn
        // fills FromE and ToBtn fills ToE.
        connect(b, &QPushButton::clicked, this, Guard([this, e] { PickPeriodDate(e); }));
        // Fires on Enter or on leaving the field, not at each keystroke. While the period box is
        // off the dates do not count, so nothing is reloaded until it is checked.
        connect(e, &QLineEdit::editingFinished, this, Guard([this] {
                    if (PeriodCB->isChecked())
                        RefreshPayments();
                }));
    }
    PmtFilterCB = new QCheckBox(QStringLiteral("ФО:"), pay);
    PmtFilterCB->setObjectName(QStringLiteral("PmtFilterCB"));
    PmtFilterCB->setToolTip(QStringLiteral("По форме оплаты"));
    PmtFilterE = Edit(pay, "PmtFilterE", true);
    auto* pmtBtn = new QPushButton(QStringLiteral("..."), pay);
    pmtBtn->setObjectName(QStringLiteral("PmtFilterBtn"));
    pmtBtn->setToolTip(QStringLiteral("Выбор формы оплаты"));
    pmtBtn->setMaximumWidth(30);
    pf->addSpacing(12);
    pf->addWidget(PmtFilterCB);
    pf->addWidget(PmtFilterE);
    pf->addWidget(pmtBtn);
    pf->addStretch();
    pyl->addLayout(pf);
    // Switching a filter on or off reloads at once; the date and the payment method are chosen
    // separately and may be filled in beforehand.
    for (QCheckBox* box : {PeriodCB, PmtFilterCB})
        connect(box, &QCheckBox::toggled, this, Guard([this] { RefreshPayments(); }));
    connect(pmtBtn, &QPushButton::clicked, this, Guard([this] { PickPmtFilter(); }));
    PayCaptionL = new QLabel(QStringLiteral("Начисления и платежи - 0"), pay);
    PayCaptionL->setObjectName(QStringLiteral("PayCaptionL"));
    pyl->addWidget(PayCaptionL);
    // Some headers repeat or are blank (PMT_NAME and PSA_PMT_NO share one), so a column can be
    // told apart only by its field name.
    Payments = new TOrgGrid(pay, QStringLiteral("PaymentsGrid"), QStringLiteral("PSA_NO"),
                            {{QStringLiteral("PSA_PAYT_NAME"), QStringLiteral("Операция")},
                             {QStringLiteral("PSA_DATE"), QStringLiteral("Дата")},
                             {QStringLiteral("PSA_NO"), QStringLiteral("Номер")},
                             {QStringLiteral("PSA_ORD_NO"), QStringLiteral("Счет")},
                             {QStringLiteral("CHECK_MARK"), QStringLiteral("#")},
                             {QStringLiteral("PMT_NAME"), QStringLiteral("ФО")},
                             {QStringLiteral("PSA_SUM_KRE"), QStringLiteral("Начисл")},
                             {QStringLiteral("KRE_DENOTE"), QStringLiteral("")},
                             {QStringLiteral("PSA_SUM_DEB"), QStringLiteral("Оплач")},
                             {QStringLiteral("DEB_DENOTE"), QStringLiteral("")},
                             {QStringLiteral("PSA_USD_RATE"), QStringLiteral("р./$")},
                             {QStringLiteral("KRE_CALC"), QStringLiteral("Начисл'")},
                             {QStringLiteral("DEB_CALC"), QStringLiteral("Оплач'")},
                             {QStringLiteral("PSA_PMT_NO"), QStringLiteral("ФО")}});
    Payments->SetMoneyFields({QStringLiteral("KRE_CALC"), QStringLiteral("DEB_CALC")});
    // Newest payments first until the user sorts otherwise; the callback reloads the list in the
    // chosen order.
    Payments->SetSortable(QStringLiteral("PSA_DATE DESC"), [this] { RefreshPayments(); });
    pyl->addWidget(Payments->View);
    payments.Serve(Payments->View);
    auto* ptot = new QHBoxLayout;
    PayKreL = Total(pay, ptot, "PayKreL", QStringLiteral("Начислено:"));
    PayDebL = Total(pay, ptot, "PayDebL", QStringLiteral("Оплачено:"));
    PaySaldoL = Total(pay, ptot, "PaySaldoL", QStringLiteral("Сальдо:"));
    PaySaldoL->setToolTip(QStringLiteral("Сальдо по результатам запроса в указанной валюте"));
    ptot->addStretch();
    pyl->addLayout(ptot);
    // Both panels already belong to the splitter through their parent; adding them again fixes the
    // order, invoices above and payments below.
    split->addWidget(inv);
    split->addWidget(pay);
    pl->addWidget(split);
    Pages->addTab(payPage, QStringLiteral("Счета и оплата"));
    // The toggle itself reloads; while the box stays on, the handler on the invoices'
    // CurrentChanged below does it when another invoice becomes current.
    connect(ByInvoiceCB, &QCheckBox::toggled, this, Guard([this] { RefreshPayments(); }));
    // The two filters show what they filter by, on red while on.
    const auto caption = [](QCheckBox* box, const QString& text, double key) {
        // With the contract box on and contract 45 current, the caption is the text followed by
        // 45; switched off, it is the plain text again.
        box->setText(box->isChecked() ? text + QStringLiteral(" ") + KeyText(key) : text);
        box->setStyleSheet(box->isChecked() ? QStringLiteral("background: red; color: white;")
                                            : QStringLiteral("background: #fdfdfd;"));
    };
    // Renews both captions whichever signal came, which keeps one handler for all. The helper is
    // captured by value because it is a local of this method.
    const auto captions = [this, caption] {
        caption(ByContractCB, QStringLiteral("По договору"), Contracts->CurrentKey());
        caption(ByInvoiceCB, QStringLiteral("По счету"), Invoices->CurrentKey());
    };
    // The caption depends on the check and on the current row, so it is connected to the toggles
    // here and to both grids below.
    for (QCheckBox* box : {ByContractCB, ByInvoiceCB})
        connect(box, &QCheckBox::toggled, this, captions);
    connect(Contracts, &TOrgGrid::CurrentChanged, this, captions);
    connect(Invoices, &TOrgGrid::CurrentChanged, this, captions);
    // The payments are reloaded rather than just their totals, so rows and sums always come from
    // the same run.
    connect(TotalsCurCB, &QComboBox::currentIndexChanged, this,
            Guard([this] { RefreshPayments(); }));
    // Which payment commands are allowed can differ from row to row, so they are worked out again
    // at each move.
    connect(Payments, &TOrgGrid::CurrentChanged, this, [this] { UpdatePaymentCommands(); });
    // Together with the next handler this forms a chain: with both filters on, another contract
    // reloads its invoices, and if that changes the current invoice, the payments are reloaded for
    // the new one.
    connect(Invoices, &TOrgGrid::CurrentChanged, this, Guard([this] {
                if (ByInvoiceCB->isChecked())
                    RefreshPayments();
            }));
    // Connected after the caption handler on the same signal. Qt calls slots in the order of
    // connection, so the box already names the new contract when the invoices reload.
    connect(Contracts, &TOrgGrid::CurrentChanged, this, Guard([this] {
                if (ByContractCB->isChecked())
                    RefreshInvoices();
            }));

    // Events.
    const TListPage events = AddListPage(
        Pages, {QStringLiteral("События - Документы"),
                RowCommands(
                    {"NewEventBtn", QStringLiteral("Вставить"), "UpdEventBtn",
                     QStringLiteral("Изменить"), "DelEventBtn", QStringLiteral("Удалить")},
                    [this] { NewEvent(); }, [this] { EditEvent(); }, [this] { DeleteEvent(); }),
                QStringLiteral("EventsGrid"),
                QStringLiteral("VIS_NO"),
                {{QStringLiteral("VIS_DATE_PS"), QStringLiteral("Дата")},
                 {QStringLiteral("VIS_TIME_S"), QStringLiteral("c:")},
                 {QStringLiteral("VIS_TIME_F"), QStringLiteral("по:")},
                 {QStringLiteral("VTY_NAME"), QStringLiteral("Тип")},
                 {QStringLiteral("VIS_SOURCE"), QStringLiteral("Содержание")},
                 {QStringLiteral("PAT_NAME"), QStringLiteral("Персона")},
                 {QStringLiteral("STA_NAME"), QStringLiteral("Состояние")},
                 {QStringLiteral("DOC_NAME"), QStringLiteral("Исполнитель")}},
                QStringLiteral("VIS_DATE_PS DESC"),
                [this] {
                    // Both lists show rows of VISITS, so a refresh here renews the invoice's
                    // events too. Their grid, InvEvents, is created only in BuildCombined.
                    RefreshEvents();
                    RefreshInvoiceEvents();
                },
                QStringLiteral("Содержание"),
                "EventTextE",
                QStringLiteral("Дела - События - Контакты - Документы - 0"),
                "EventsL"});
    // This page also asked for a caption label, by the last two values of its description, so
    // Caption is taken along with the grid and the text box.
    Events = events.Grid;
    EventTextE = events.Text;
    EventsL = events.Caption;
    // "Дата" is the start's date, "c:" and "по:" the times of the start and the end; the text
    // takes the width left over.
    Events->SetStretchField(QStringLiteral("VIS_SOURCE"));
    // The format makes one date-time show as two columns' worth of detail: a start at 14 March
    // 2024, 09:05 gives 14.03.2024 here and 09:05 in a time column. In Qt's formats MM is the
    // month and mm the minutes.
    Events->SetDateFormat(QStringLiteral("VIS_DATE_PS"), QStringLiteral("dd.MM.yyyy"));
    Events->SetDateFormat(QStringLiteral("VIS_TIME_S"), QStringLiteral("HH:mm"));
    Events->SetDateFormat(QStringLiteral("VIS_TIME_F"), QStringLiteral("HH:mm"));
    // The text comes with the row as VIS_TEXT, so moving through the events needs no further
    // query.
    connect(Events, &TOrgGrid::CurrentChanged, this,
            [this] { ShowStoredText(EventTextE, Events->Current(QStringLiteral("VIS_TEXT"))); });

    // Documents, and the attaching of existing ones.
    std::vector<TListCommand> docCommands = RowCommands(
        {"NewDocBtn", QStringLiteral("Добавить новый"), "UpdDocBtn", QStringLiteral("Изменить"),
         "DelDocBtn", QStringLiteral("Удалить")},
        [this] { NewDocument(); }, [this] { EditDocument(); }, [this] { DeleteDocument(); });
    // The organisation's number is passed where the other windows take a record's key, because
    // this window chooses among documents for the organisation.
    docCommands.push_back({"AttachDocBtn", QStringLiteral("Прикрепить..."),
                           [this] { OpenRecordWindow(RecordForm::DotSel, OrgNo()); }});
    // back() means the command pushed last, so each tooltip has to be set before the next
    // push_back.
    docCommands.back().ToolTip =
        QStringLiteral("Прикрепить документ к организации из списка существующих...");
    docCommands.push_back(
        {"DetachDocBtn", QStringLiteral("Открепить"), [this] { DetachDocument(); }});
    docCommands.back().ToolTip = QStringLiteral("Открепить документ от организации");
    // The default order puts the newest documents first and sorts those of one date by number. The
    // commands are moved in, so docCommands must not be used after this.
    const TListPage docs =
        AddListPage(Pages, {QStringLiteral("Документы"),
                            std::move(docCommands),
                            QStringLiteral("DocsGrid"),
                            QStringLiteral("DOT_NO"),
                            {{QStringLiteral("DOT_NAME"), QStringLiteral("Наименование")},
                             {QStringLiteral("DOT_DATE"), QStringLiteral("Дата")},
                             {QStringLiteral("DOT_NUMBER"), QStringLiteral("Номер")},
                             {QStringLiteral("DOT_CODE"), QStringLiteral("Код")}},
                            QStringLiteral("DOT_DATE DESC, DOT_NUMBER"),
                            [this] { RefreshDocs(); },
                            QStringLiteral("Содержание документа"),
                            "DocTextE"});
    Docs = docs.Grid;
    DocTextE = docs.Text;
    // Unlike the events, the document's text is not taken from the row but selected for the
    // current one, so the list itself need not carry it. CurrentText's select names its key
    // parameter :K, not :Key as in StoredOwner.
    connect(Docs, &TOrgGrid::CurrentChanged, this, Guard([this] {
                ShowStoredText(DocTextE,
                               CurrentText(Docs, QStringLiteral("select DOT_TEXT from DOCTEMPLETS "
                                                                "where DOT_NO = :K")));
            }));
}

// Needs BuildLists to have run: it adds short views to the grids Contracts, Invoices and Payments,
// reuses their filter boxes and copies a caption from PsaUpdBtn. Only the events of the current
// invoice get a grid of their own here. The page is inserted into Pages last, when it is complete.
void TOrgForm::BuildCombined()
{
    CombinedPage = new QWidget(Pages);
    CombinedPage->setObjectName(QStringLiteral("CombinedPage"));
    auto* layout = new QVBoxLayout(CombinedPage);
    auto* split = new QSplitter(Qt::Vertical, CombinedPage);
    layout->addWidget(split);

    // Contracts, and the text of the current one.
    auto* cnt = new QWidget(split);
    auto* cl = new QVBoxLayout(cnt);
    auto* cb = new QHBoxLayout;
    cb->addWidget(new QLabel(QStringLiteral("Договоры"), cnt));
    // The same commands as on the contracts page, under names with a 2, so both buttons run the
    // same methods on the same grid.
    const TListCommands contracts(cnt, cb,
                                  ContractCommands(this, "NewCnt2Btn", "UpdCnt2Btn", "DelCnt2Btn"));
    cb->addStretch();
    cl->addLayout(cb);
    auto* ch = new QSplitter(Qt::Horizontal, cnt);
    // A second view of the grid object that BuildLists made, not a second list: RefreshContracts
    // serves both views, and the handlers on CurrentChanged need no copy for this page.
    QTableView* cntView =
        Contracts->AddView(ch, QStringLiteral("ContractsShortGrid"),
                           {{QStringLiteral("CNT_DATE"), QStringLiteral("Дата")},
                            {QStringLiteral("CNT_NUMBER"), QStringLiteral("Номер")},
                            {QStringLiteral("CNT_NAME"), QStringLiteral("Титул")}});
    // TextBox returns the framed box to be placed and sets the member CntTextE to the editor
    // inside it.
    auto* cntTextBox = TextBox(ch, QStringLiteral("Содержание договора"), "CntTextE", CntTextE);
    ch->addWidget(cntView);
    ch->addWidget(cntTextBox);
    cl->addWidget(ch);
    contracts.Serve(cntView);
    // Checks the box of the full page, which does the filtering; the twin on this page follows
    // through the connections at the end.
    connect(cntView, &QTableView::clicked, this, [this] { ByContractCB->setChecked(true); });
    // By now both text boxes for a contract exist: CntText2E on the contracts page and CntTextE
    // just above.
    connect(Contracts, &TOrgGrid::CurrentChanged, this, Guard([this] { ShowContractText(); }));

    // Invoices, and the events and documents of the current one.
    auto* inv = new QWidget(split);
    auto* il = new QVBoxLayout(inv);
    auto* ib = new QHBoxLayout;
    ib->addWidget(new QLabel(QStringLiteral("Счета"), inv));
    const TListCommands invoices(inv, ib,
                                 InvoiceCommands(this, "InsOrd2Btn", "UpdOrd2Btn", "DelOrd2Btn"));
    // Has no reload handler of its own. It acts only by checking ByContractCB, so a direct
    // connection to RefreshInvoices would load the invoices twice.
    ByContractCB2 = new QCheckBox(QStringLiteral("По договору"), inv);
    ByContractCB2->setObjectName(QStringLiteral("ByContractCB2"));
    ib->addWidget(ByContractCB2);
    ib->addStretch();
    il->addLayout(ib);
    auto* ih = new QSplitter(Qt::Horizontal, inv);
    QTableView* invView =
        Invoices->AddView(ih, QStringLiteral("InvoicesShortGrid"),
                          {{QStringLiteral("ORD_STRT"), QStringLiteral("Дата")},
                           {QStringLiteral("ORD_NO"), QStringLiteral("Номер")},
                           {QStringLiteral("ORD_TOTAL_PRICE"), QStringLiteral("Сумма")},
                           {QStringLiteral("ORD_TOTAL_PAY"), QStringLiteral("Сумма КО")},
                           {QStringLiteral("ORD_TITLE"), QStringLiteral("Титул")}});
    ih->addWidget(invView);
    auto* ev = new QWidget(ih);
    auto* evl = new QVBoxLayout(ev);
    evl->setContentsMargins(0, 0, 0, 0);
    auto* eb = new QHBoxLayout;
    InvEventsL = new QLabel(QStringLiteral("Документы и события по счету - 0"), ev);
    InvEventsL->setObjectName(QStringLiteral("InvEventsL"));
    eb->addWidget(InvEventsL);
    eb->addStretch();
    const TListCommands events(
        ev, eb,
        RowCommands(
            {"NewInvEventBtn", QStringLiteral("Добавить новый"), "UpdInvEventBtn",
             QStringLiteral("Изменить"), "DelInvEventBtn", QStringLiteral("Удалить")},
            [this] { NewInvoiceEvent(); }, [this] { EditInvoiceEvent(); },
            [this] { DeleteInvoiceEvent(); }));
    evl->addLayout(eb);
    auto* evSplit = new QSplitter(Qt::Horizontal, ev);
    // A grid of its own, because its rows are those of the current invoice while Events shows the
    // organisation's. The key field VIS_NO is the same in both.
    InvEvents = new TOrgGrid(evSplit, QStringLiteral("InvEventsGrid"), QStringLiteral("VIS_NO"),
                             {{QStringLiteral("VIS_DATE_PS"), QStringLiteral("Дата")},
                              {QStringLiteral("VTY_NAME"), QStringLiteral("Тип")},
                              {QStringLiteral("VIS_SOURCE"), QStringLiteral("Наименование")},
                              {QStringLiteral("PAT_NAME"), QStringLiteral("Персона")},
                              {QStringLiteral("STA_NAME"), QStringLiteral("Состояние")},
                              {QStringLiteral("DOC_NAME"), QStringLiteral("Исполнитель")}});
    InvEvents->SetDateFormat(QStringLiteral("VIS_DATE_PS"), QStringLiteral("dd.MM.yyyy"));
    evSplit->addWidget(InvEvents->View);
    evSplit->addWidget(
        TextBox(evSplit, QStringLiteral("Содержание"), "InvEventTextE", InvEventTextE));
    evl->addWidget(evSplit);
    ih->addWidget(ev);
    il->addWidget(ih);
    invoices.Serve(invView);
    events.Serve(InvEvents->View);
    connect(invView, &QTableView::clicked, this, [this] { ByInvoiceCB->setChecked(true); });
    // Runs at each change of the current invoice without asking a filter box, unlike the payments:
    // this list is always tied to one invoice.
    connect(Invoices, &TOrgGrid::CurrentChanged, this, Guard([this] { RefreshInvoiceEvents(); }));
    // As on the events page, the text is read from the row itself.
    connect(InvEvents, &TOrgGrid::CurrentChanged, this, [this] {
        ShowStoredText(InvEventTextE, InvEvents->Current(QStringLiteral("VIS_TEXT")));
    });

    // Payments.
    auto* pay = new QWidget(split);
    auto* pl = new QVBoxLayout(pay);
    auto* pb = new QHBoxLayout;
    pb->addWidget(new QLabel(QStringLiteral("Оплата"), pay));
    const bool payReadOnly = HasUserFunction(OrgRight::PayReadOnly);
    // Takes the caption from the finished button, so both pages word the edit command alike
    // without choosing it twice.
    const TListCommands payments(
        pay, pb,
        PaymentCommands(this, "PsaIns2Btn", "PsaUpd2Btn", PsaUpdBtn->text(), "PsaDel2Btn"));
    PsaIns2Btn = payments[0];
    PsaUpd2Btn = payments[1];
    PsaDel2Btn = payments[2];
    // The same limit as for PsaInsBtn; it has to be repeated because each page has its own button.
    PsaIns2Btn->setEnabled(!payReadOnly);
    ByInvoiceCB2 = new QCheckBox(QStringLiteral("По счету"), pay);
    ByInvoiceCB2->setObjectName(QStringLiteral("ByInvoiceCB2"));
    pb->addWidget(ByInvoiceCB2);
    pb->addStretch();
    pl->addLayout(pb);
    QTableView* payView =
        Payments->AddView(pay, QStringLiteral("PaymentsShortGrid"),
                          {{QStringLiteral("PSA_DATE"), QStringLiteral("Дата")},
                           {QStringLiteral("PSA_NO"), QStringLiteral("Ном")},
                           {QStringLiteral("PSA_ORD_NO"), QStringLiteral("Сч")},
                           {QStringLiteral("PSA_SUM_KRE"), QStringLiteral("Начисл")},
                           {QStringLiteral("PSA_SUM_DEB"), QStringLiteral("Оплач")}});
    pl->addWidget(payView);
    payments.Serve(payView);

    // The three lists share the height.
    for (int i = 0; i < 3; ++i)
        split->setStretchFactor(i, 1);

    // The filter twins: either box checks the other, and shows the same caption.
    const auto twin = [this](QCheckBox* own, QCheckBox* other) {
        // The two connections do not loop, since setChecked emits toggled only on a real change.
        // Checking the twin checks own, own calls setChecked on the twin again, the twin is
        // already checked, and it ends there.
        connect(other, &QCheckBox::toggled, own, [own](bool on) { own->setChecked(on); });
        connect(own, &QCheckBox::toggled, other, [other](bool on) { other->setChecked(on); });
        // Captures the two pointers by value: the connections below outlive this call of twin and
        // its parameters.
        const auto copy = [own, other] {
            other->setText(own->text());
            other->setStyleSheet(own->styleSheet());
        };
        // Connected after the caption handlers of BuildLists, so the text is already renewed when
        // it is copied. Connected earlier, the twin would show the previous key, for example 45
        // after a move to contract 46.
        connect(own, &QCheckBox::toggled, this, copy);
        // Both grids are needed because either pair may show a key; copying an unchanged caption
        // does no harm.
        connect(Contracts, &TOrgGrid::CurrentChanged, this, copy);
        connect(Invoices, &TOrgGrid::CurrentChanged, this, copy);
    };
    twin(ByContractCB, ByContractCB2);
    twin(ByInvoiceCB, ByInvoiceCB2);
    // Index 1 is right after the general page, so the pages from there on move up by one: a page
    // that was at 1 is now at 2. Code that selects a page by number has to count with that.
    Pages->insertTab(1, CombinedPage, QStringLiteral("Договоры - Счета - Оплата - Документы"));
}
