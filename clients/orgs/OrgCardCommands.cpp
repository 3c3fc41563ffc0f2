// The commands of the organisation card's lists: members, contracts, invoices, payments, events
// and documents. Each list edited in a record window is described once (its grid, its window, the
// owners of a new row and what reloads), and its commands run on that description.
#include "clients/orgs/OrgCardParts.h"

#include "clients/orgs/OrgsData.h"
#include "core/db/Database.h"
#include "core/db/Query.h"
#include "core/db/SharedQueries.h"
#include "core/lib/BaseLib.h"
#include "core/lib/BaseLibEdit.h"
#include "core/lib/CourseLock.h"
#include "core/lib/Pickers.h"
#include "core/lib/UdiData.h"
#include "core/shell/ModuleNames.h"
#include "core/shell/RecordOpeners.h"
#include "core/shell/UserRights.h"

#include <QPushButton>

using namespace OrgCardParts;

namespace {

// Describes the contracts list for NewRecord and EditRecord. The description is built anew for
// each command, and its lambdas hold the bare card pointer, so it must not outlive the card.
TRecordList ContractList(TOrgForm* card)
{
    return {card->Contracts, RecordForm::Dog,
            [card] {
                UdiDM()->NewOrgNo = card->OrgNo();
                // The new-record fields of UdiDM() keep their values between commands, so a person
                // set by an earlier command has to be cleared here.
                UdiDM()->NewPerNo = 0;
            },
            [card] { card->RefreshContracts(); }};
}

TRecordList EventList(TOrgForm* card)
{
    return {card->Events, RecordForm::Contact,
            [card] {
                UdiDM()->NewOrgNo = card->OrgNo();
                // InvoiceEventList puts an invoice key in this same field. After an event added
                // for invoice 120, one added from the organisation's own list would still carry
                // 120 without this reset.
                UdiDM()->NewOrdNo = 0;
            },
            [card] { card->RefreshEvents(); }};
}

// The events of the current invoice; a change there shows in the organisation's events too.
TRecordList InvoiceEventList(TOrgForm* card)
{
    return {card->InvEvents, RecordForm::Contact,
            [card] {
                UdiDM()->NewOrgNo = card->OrgNo();
                UdiDM()->NewOrdNo = card->Invoices->CurrentKey();
            },
            [card] {
                card->RefreshInvoiceEvents();
                card->RefreshEvents();
            }};
}

TRecordList DocumentList(TOrgForm* card)
{
    return {card->Docs, RecordForm::Dot,
            [card] {
                UdiDM()->NewOrgNo = card->OrgNo();
                UdiDM()->NewPerNo = 0;
                UdiDM()->NewKind = 1;
            },
            [card] { card->RefreshDocs(); }};
}

// The organisation a row names before a command links it to this one (0 for no row), so that the
// card's Cancel can give the row back to it.
double StoredOwner(const QString& sql, double key)
{
    // The key is bound by name, so the select passed in must call its parameter :Key.
    return key == 0 ? 0 : SelectFloat(sql, {{QStringLiteral("Key"), key}});
}

} // namespace

// --- members -------------------------------------------------------------------------------------

bool TOrgForm::IncludeMember(double perNo)
{
    return TabCommand([&] {
        // Must be read before IncludeOrgMember runs: that call gives the person this organisation,
        // and the former one could then no longer be read.
        const double before = StoredOwner(QStringLiteral("select PER_OWN_ORG_NO from PERSONS "
                                                         "where PER_NO = :Key"),
                                          perNo);
        if (!IncludeOrgMember(OrgNo(), perNo))
            return false;
        // Reached only after a successful link, and filled only while Tag is 1. Person 51 taken
        // over from organisation 7 leaves the pair {51, 7}.
        if (Tag == 1)
            FWork->MembersBefore.append({perNo, before});
        RefreshMembers();
        return true;
    });
}

// The write check comes before the picker, so a refused user is not asked to choose. A cancelled
// picker or a key of 0 returns false with nothing changed; otherwise IncludeMember does the
// linking.
bool TOrgForm::IncludeMemberPicked()
{
    if (OrgWriteRefused())
        return false;
    TPickResult r;
    if (!RunPicker(TPickerKind::Pat, {}, r) || r.Key == 0)
        return false;
    return IncludeMember(r.Key);
}

bool TOrgForm::ExcludeMember()
{
    return TabCommand([&] {
        if (Members->IsEmpty() || !ExcludeOrgMember(Members->CurrentKey()))
            return false;
        RefreshMembers();
        return true;
    });
}

bool TOrgForm::OpenMember()
{
    if (Members->IsEmpty())
        return false;
    // The client card works on the client data module: create it when no window has yet.
    EnsureClientModule();
    const bool stored = OpenRecordWindow(RecordForm::Patient, Members->CurrentKey());
    // The grid shows the person's name, post, phone and address, which the window may have
    // changed; a window that stored nothing needs no reload.
    if (stored)
        RefreshMembers();
    return stored;
}

// --- contracts -----------------------------------------------------------------------------------

bool TOrgForm::NewContract()
{
    return TabCommand([&] { return NewRecord(ContractList(this)); });
}

bool TOrgForm::EditContract()
{
    return TabCommand([&] { return EditRecord(ContractList(this)); });
}

// Contracts have their own delete, DeleteOrgContract, so the reopening and reloading are done here
// by hand instead of through DeleteRecord.
bool TOrgForm::DeleteContract()
{
    return TabCommand([&] {
        if (Contracts->IsEmpty() || !DeleteOrgContract(Contracts->CurrentKey()))
            return false;
        ReopenAtPrior(&Contracts->Query(), QStringLiteral("CNT_NO"));
        RefreshContracts();
        return true;
    });
}

// --- invoices ------------------------------------------------------------------------------------

namespace {
// Copies the current row into a plain struct, which stays the same when the grid moves on. An
// empty grid gives a default row, so callers ask the grid itself whether there is an invoice.
TInvoiceRow InvoiceRow(TOrgGrid& g)
{
    TInvoiceRow r;
    if (g.IsEmpty())
        return r;
    r.OrdNo = g.CurrentKey();
    // Paid means that ORD_PAID holds a value at all: null gives false, and whatever is stored
    // there gives true.
    r.Paid = !g.Current(QStringLiteral("ORD_PAID")).isNull();
    r.Doc1No = g.Current(QStringLiteral("ORD_DOC1_NO")).toDouble();
    r.PatNo = g.Current(QStringLiteral("ORD_PAT_NO")).toDouble();
    r.TotalPrice = g.Current(QStringLiteral("ORD_TOTAL_PRICE")).toDouble();
    return r;
}
} // namespace

// The window learns the owners of the new invoice through the fields of UdiDM(), so they must be
// set before it opens. The contract is the current row of the contracts grid, whether or not the
// contract filter is on.
bool TOrgForm::NewInvoice()
{
    if (OrgWriteRefused())
        return false;
    if (UdiDM()) {
        UdiDM()->NewOrgNo = OrgNo();
        UdiDM()->NewCntNo = Contracts->CurrentKey();
        UdiDM()->NewPerNo = 0; // the organisation's own invoice
    }
    const bool stored = OpenRecordWindow(OrderFormByProfile(ProfileCode), 0);
    // Cleared after the window closes, stored or not, so that this organisation does not carry
    // over to an invoice created later from another place. The module is tested again because the
    // window has run in between.
    if (UdiDM())
        UdiDM()->NewOrgNo = 0;
    if (stored)
        RefreshInvoices();
    return stored;
}

bool TOrgForm::OpenInvoice()
{
    const TInvoiceRow row = InvoiceRow(*Invoices);
    // An empty list is passed as a null pointer, not as the default row, so the check can tell "no
    // invoice" from an invoice whose fields are 0.
    if (!CanEditOrgInvoice(Invoices->IsEmpty() ? nullptr : &row))
        return false;
    // An existing invoice opens in the window of its own ORD_TYPE; NewInvoice has no type yet and
    // goes by the profile alone.
    const bool stored = OpenRecordWindow(
        OrderFormByType(Invoices->Current(QStringLiteral("ORD_TYPE")).toInt(), ProfileCode),
        row.OrdNo);
    if (stored)
        RefreshInvoices();
    return stored;
}

bool TOrgForm::DeleteInvoice()
{
    if (Invoices->IsEmpty()) {
        ShowWarning(QStringLiteral("Список счетов пуст."));
        return false;
    }
    if (!DeleteOrgInvoice(InvoiceRow(*Invoices)))
        return false;
    // The payments come last because they can be filtered by the current invoice, and that row is
    // settled only once the invoices are reloaded.
    ReopenAtPrior(&Invoices->Query(), QStringLiteral("ORD_NO"));
    RefreshInvoices();
    RefreshPayments();
    return true;
}

bool TOrgForm::ReleaseLock()
{
    return !Invoices->IsEmpty() && ReleaseInvoiceLock(Invoices->CurrentKey());
}

// --- payments ------------------------------------------------------------------------------------

namespace {

// A static inside the function is created on first use, so registration works even from another
// file's static initialiser. Only this file gets the writable reference; others read through
// OrgPaymentOps().
TOrgPaymentOps& PaymentOps()
{
    static TOrgPaymentOps ops;
    return ops;
}

QString PaymentsNotAvailable()
{
    return QStringLiteral("Функция «Платежная операция» в этой версии программы еще не "
                          "доступна.");
}

// The payments subsystem's editor of a payment of the organisation, when it is registered; else
// says the function is not available.
TEditorFactory PaymentEditor(TQuery& udi, double orgNo)
{
    if (!OrgPaymentOps().Editor) {
        ShowMessage(PaymentsNotAvailable());
        return {};
    }
    // The factory holds the query by reference, so it must be used while that query lives. The
    // editor is looked up when the factory is called, not copied here.
    return [&udi, orgNo] { return OrgPaymentOps().Editor(udi, orgNo); };
}

// After the editor: a stored payment changes the balance stored with the card.
bool PaymentEdited(TOrgForm* card, bool stored)
{
    if (stored)
        card->SetChanged(true);
    // Reloads even when the editor stored nothing; only the changed mark depends on the result,
    // which is passed on unchanged.
    card->RefreshPayments();
    return stored;
}

} // namespace

// Replaces the whole set, Editor and Delete together, so a later registration leaves nothing of an
// earlier one.
void RegisterOrgPaymentOps(TOrgPaymentOps ops)
{
    PaymentOps() = std::move(ops);
}

const TOrgPaymentOps& OrgPaymentOps()
{
    return PaymentOps();
}

bool TOrgForm::AddPayment()
{
    return TabCommand([&] {
        // PayReadOnly is a right that restricts: a user who has it is refused here.
        if (HasUserFunction(OrgRight::PayReadOnly) || OrgWriteRefused())
            return false;
        TQuery& udi = *FPsaUdi;
        const TEditorFactory editor = PaymentEditor(udi, OrgNo());
        if (!editor)
            return false;
        // InsertViaForm is an argument, so the editor has finished before PaymentEdited marks the
        // card and reloads the grid.
        const bool stored = PaymentEdited(
            this, InsertViaForm(udi, &Payments->Query(), QStringLiteral("PSA_NO_SEQ"),
                                QStringLiteral("PSA_NO"), editor, &RequireMainDatabase()));
        // The flag only ever goes up: a stored payment followed by a cancelled one gives true ||
        // false, which is still true.
        FWork->PaymentsChanged = FWork->PaymentsChanged || stored;
        return stored;
    });
}

bool TOrgForm::ChangePayment()
{
    return TabCommand([&] {
        // PayReadOnly is not tested here, unlike in AddPayment: for such users the page labels
        // this button as opening for viewing, and CanEditPayment decides whether the payment
        // opens.
        if (Payments->IsEmpty() || !CanEditPayment(Payments->CurrentKey()))
            return false;
        TQuery& udi = *FPsaUdi;
        const TEditorFactory editor = PaymentEditor(udi, OrgNo());
        if (!editor)
            return false;
        const bool stored = PaymentEdited(
            this, UpdateViaFormKey(udi, &Payments->Query(), &RequireMainDatabase(),
                                   QStringLiteral("PSA_NO"), editor, Payments->CurrentKey()));
        FWork->PaymentsChanged = FWork->PaymentsChanged || stored;
        return stored;
    });
}

bool TOrgForm::DeletePayment()
{
    return TabCommand([&] {
        // The enabled state of PsaDelBtn is part of the rule, not just its look: the combined
        // page's delete button runs this same method and is stopped by it too.
        if (Payments->IsEmpty() || !PsaDelBtn->isEnabled() || OrgWriteRefused())
            return false;
        if (!OrgPaymentOps().Delete) {
            ShowMessage(PaymentsNotAvailable());
            return false;
        }
        // The payments subsystem's delete: checks, asks, and writes the audit row with the delete.
        if (!OrgPaymentOps().Delete(Payments->CurrentKey()))
            return false;
        FWork->PaymentsChanged = true;
        SetChanged(true);
        RefreshPayments();
        return true;
    });
}

// --- events and documents ------------------------------------------------------------------------

bool TOrgForm::NewEvent()
{
    return TabCommand([&] { return NewRecord(EventList(this)); });
}

bool TOrgForm::EditEvent()
{
    return TabCommand([&] { return EditRecord(EventList(this)); });
}

bool TOrgForm::DeleteEvent()
{
    return TabCommand([&] {
        // The organisation's events and the invoice's events are rows of the same table, VISITS;
        // the two deletes differ in the question and in what reloads.
        return DeleteRecord(EventList(this),
                            QStringLiteral("Удалить событие / контакт / документ?"),
                            QStringLiteral("VISITS"));
    });
}

bool TOrgForm::NewInvoiceEvent()
{
    return TabCommand([&] { return NewRecord(InvoiceEventList(this)); });
}

bool TOrgForm::EditInvoiceEvent()
{
    return TabCommand([&] { return EditRecord(InvoiceEventList(this)); });
}

bool TOrgForm::DeleteInvoiceEvent()
{
    return TabCommand([&] {
        return DeleteRecord(InvoiceEventList(this),
                            QStringLiteral("Удалить документ / событие по счету?"),
                            QStringLiteral("VISITS"));
    });
}

bool TOrgForm::NewDocument()
{
    return TabCommand([&] { return NewRecord(DocumentList(this)); });
}

bool TOrgForm::EditDocument()
{
    return TabCommand([&] { return EditRecord(DocumentList(this)); });
}

bool TOrgForm::DeleteDocument()
{
    return TabCommand([&] {
        // Read ahead of the delete, while the row is still current; the question names the
        // document twice.
        const QString name = Docs->Current(QStringLiteral("DOT_NAME")).toString();
        return DeleteRecord(
            DocumentList(this),
            QStringLiteral("Документ <") + name +
                QStringLiteral("> будет удален из базы данных БЕЗВОЗВРАТНО. Удалить документ <") +
                name + QStringLiteral("> ?"),
            QStringLiteral("DOCTEMPLETS"));
    });
}

bool TOrgForm::AttachDocument(double dotNo)
{
    return TabCommand([&] {
        // Same order as in IncludeMember: the former owner is read before AttachOrgDocument
        // changes it, and is noted only if the attaching succeeds while Tag is 1.
        const double before = StoredOwner(QStringLiteral("select DOT_ORG_NO from DOCTEMPLETS "
                                                         "where DOT_NO = :Key"),
                                          dotNo);
        if (!AttachOrgDocument(OrgNo(), dotNo))
            return false;
        if (Tag == 1)
            FWork->DocsBefore.append({dotNo, before});
        RefreshDocs();
        return true;
    });
}

bool TOrgForm::DetachDocument()
{
    return TabCommand([&] {
        // Detaching goes through its own function and asks for no delete on DOCTEMPLETS, unlike
        // DeleteDocument. The name is passed along with the key.
        if (Docs->IsEmpty() ||
            !DetachOrgDocument(Docs->CurrentKey(),
                               Docs->Current(QStringLiteral("DOT_NAME")).toString()))
            return false;
        RefreshDocs();
        return true;
    });
}
