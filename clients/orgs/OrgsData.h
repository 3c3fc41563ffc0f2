#pragma once

// What the organisations window, the organisation card, the payment operation editor and the
// organisation picker write and compute, apart from their widgets: the list statements (every
// search text bound), the organisation's balance in two currencies, the deletes (each in one
// transaction with its audit row), group memberships and project links, and the presets of a
// payment operation.
//
// Every write here first asks OrgWriteRefused(): a user holding the read-only right of
// organisations (100097) is told so and nothing is written.

#include "core/ui/DictForm.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <functional>

namespace OrgRight {
constexpr int ShowHidden = 100000; // rows of payment method 121 and the system rows
constexpr int OwnOnly = 100019; // "Видеть все записи, но редактировать только свои"
constexpr int NoInvoiceDelete = 100056;
constexpr int NoPaidInvoiceDelete = 100057;
constexpr int PayReadOnly = 100040; // "ДОСТУП / ОПЛАТА / Только чтение"
constexpr int Verify = 100051;
constexpr int Unverify = 100064;
constexpr int PrepayOnly = 100061;
constexpr int ReleaseLock = 100062;
constexpr int ReadOnly = 100097; // "ДОСТУП / ОРГАНИЗАЦИИ / Только чтение"
constexpr int CoursesReadOnly = 100035; // "ДОСТУП / СЧЕТА / Только чтение"
} // namespace OrgRight

constexpr double HiddenPayMethod = 121;

// True (after telling the user) when the logged-in user may only read organisations.
bool OrgWriteRefused();

// --- the organisations window's statement --------------------------------------------------------
enum class TOrgsMode { Name, Pin, Code, Phone1, Phone2 };
struct TOrgsFilter
{
    QString Text;
    TOrgsMode Mode = TOrgsMode::Name;
    bool Org = false, Ins = false, Fam = false; // none ticked: all kinds
    bool ShowHidden = false;                    // the "+" box
    bool FromWordStart = false; // "Контекстный поиск от начала слова"
    double GroupNo = -1;        // "По группе:" on that group; below 0: off
    QString Sort = QStringLiteral("ORG_NAME");
};
TDictSql BuildOrgsSql(const TOrgsFilter& filter);

// --- the organisation picker's statement ---------------------------------------------------------
enum class TOrgPickMode { Name, Pin, Code };
// Name: contains, any case; Code: starts with, case as typed; Pin: the text read as an integer
// (a text that is not one finds nothing). Every organisation is offered, the system row "N/A" and
// those of payment method 121 among them.
TDictSql BuildOrgPickerSql(TOrgPickMode mode, const QString& text, const QString& sort);

// --- balance -------------------------------------------------------------------------------------
struct TOrgBalance
{
    double Rub = 0; // paid - charged, in the base currency
    double Usd = 0; // the same in US dollars at each operation's own dollar rate
};
// Over all operations of the organisation; an operation without a dollar rate above zero adds
// nothing to the dollar balance.
TOrgBalance OrgBalance(double orgNo);
// A row's sums converted to the totals currency: "USD" by the operation's dollar rate, the base
// currency's denotation by the side rates; any other denotation (or a dollar rate not above zero)
// gives false and leaves both empty.
bool ConvertPaymentSums(const QString& totalsDenote, const QString& baseDenote, double sumKre,
                        double rateKre, double sumDeb, double rateDeb, double usdRate, double& kre,
                        double& deb);
// The same conversion as the select items "KRE_CALC" and "DEB_CALC" of a payments list over
// PATSALDO, so that each row shows its converted sums; both are NULL where the conversion gives
// none. The text is one of three fixed forms: nothing of the denotations goes into it.
QString PaymentCalcItems(const QString& totalsDenote, const QString& baseDenote);

// --- deletes -------------------------------------------------------------------------------------
// Refused (message of the first blocking reference) while persons pay through it, contracts,
// bills, operations, settings, contacts or service cards refer to it; then asked by kind; then
// its group memberships and accounts, the row and the audit row in one transaction.
bool DeleteOrganisation(double orgNo);
// Asked; then the clients and services of its programmes, the programmes, its course service
// lines and the contract in one transaction. Invoices that name it keep the number.
bool DeleteOrgContract(double cntNo);

struct TInvoiceRow
{
    double OrdNo = 0;
    bool Paid = false; // ORD_PAID set
    double Doc1No = 0;
    double PatNo = 0;
    double TotalPrice = 0;
    QDateTime Start; // ORD_STRT
};
// The texts of the refusals: the organisation card and the client card each have their own.
struct TInvoiceTexts
{
    QString OwnOnly;
    QString NoDelete;
    QString NoPaidDelete;
    int BackdatedRight = 0; // 0: not checked
    QString Backdated;
};
TInvoiceTexts OrgInvoiceTexts();
TInvoiceTexts CardInvoiceTexts();
// The refusals of a delete, in order; true when it may go on.
bool CanDeleteInvoice(const TInvoiceRow& row, const TInvoiceTexts& texts);
bool CanDeleteOrgInvoice(const TInvoiceRow& row);
bool CanEditOrgInvoice(const TInvoiceRow* row);
// Refused for a user whose courses are read-only; asked twice; then the audit row, the lines and
// the header in one transaction; then asked about the payment operations, deleted in one
// transaction of their own on Yes. `refused` tells (and says) whether the user may not write at
// all.
bool DeleteInvoice(const TInvoiceRow& row, const TInvoiceTexts& texts,
                   const std::function<bool()>& refused);
bool DeleteOrgInvoice(const TInvoiceRow& row);
// Clears the course mark of every user on the course.
bool ReleaseInvoiceLock(double ordNo);

// --- members, documents --------------------------------------------------------------------------
bool IncludeOrgMember(double orgNo, double perNo);
bool ExcludeOrgMember(double perNo); // asks
bool AttachOrgDocument(double orgNo, double dotNo);
bool DetachOrgDocument(double dotNo, const QString& dotName); // asks

// --- groups and projects -------------------------------------------------------------------------
struct TOrgRef
{
    double OrgNo = 0;
    QString Name;
};
// Each returns the number of pairs written; existing pairs are reported and skipped.
int IncludeOrgsInGroup(double oliNo, const QString& oliName, const QList<TOrgRef>& orgs);
int ExcludeOrgsFromGroup(double oliNo, const QString& oliName, const QList<double>& orgs,
                         bool ask = true);
int PasteOrgsIntoGroup(double oliNo, const QString& oliName, const QList<double>& clipboard);
bool DeleteOrgGroup(double oliNo); // asks; the group and its memberships together
int IncludeGroupsInProject(double cntNo, const QString& cntNumber, const QList<TOrgRef>& groups);
int ExcludeGroupsFromProject(double cntNo, const QString& cntNumber, const QList<double>& groups);

// --- payment operations --------------------------------------------------------------------------
// The audit of an organisation's payment operation ("I", "U" or "D") under its switch.
void LogOrgPaymentChange(const QString& kind, double orgNo, double psaNo, double ordNo,
                         double docNo, double perNo, const QString& text);

// Message texts of these windows.
void AddOrgMessages();
