#pragma once

// The contracts' work on the database, without widgets: the lists of the contracts browser (each
// a plain builder: window state in, SQL text and bound values out), the deletes with their
// refusals, the links of contracts to projects, and the services and clients of the service
// programmes.

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

struct TServiceSetRow;

struct TConsSql
{
    QString Text;
    QVariantMap Params;
};

// --- the browser's lists
// --------------------------------------------------------------------------

// Contracts of type 1, optionally of one project.
struct TConListState
{
    bool ByProject = false; // the navigator's "По проекту"
    double ProjectNo = 0;
    QString Order = QStringLiteral("CNT_NUMBER, CNT_DATE");
};
TConsSql BuildConSql(const TConListState& state);

// The filters of the panel "Фильтры".
struct TConFilters
{
    bool NumberOn = false; // "Номер:"
    QString NumberText;
    bool OrgOn = false; // "Организация:"
    double OrgNo = 0;
    bool PerOn = false; // "Персона:"
    double PerNo = 0;
};

struct TOrvListState
{
    bool ByContract = true; // "По договору", else "Все"
    double CntNo = 0;
    TConFilters Filters;
    bool ShowPayMethod121 = false; // right 100000
};
TConsSql BuildOrvSql(const TOrvListState& state);

enum class TPsaMode { ByOrder, ByContract, All };
struct TPsaListState
{
    TPsaMode Mode = TPsaMode::ByOrder;
    double OrdNo = 0;
    double CntNo = 0;
    TConFilters Filters;
    bool ShowPayMethod121 = false;
};
TConsSql BuildPsaSql(const TPsaListState& state);

// Programmes, optionally of one contract.
struct TEncListState
{
    bool ByContract = true;
    double CntNo = 0;
    QString Order = QStringLiteral("ENC_NUMBER, ENC_FROM_DATE");
};
TConsSql BuildEncSql(const TEncListState& state);
TConsSql BuildAttSql(double encNo, const QString& order);
TConsSql BuildJliSql(const QString& order);

struct TJobListState
{
    double EncNo = 0;
    bool ByGroup = false; // "По группе"
    double JliNo = 0;
    bool ValidOnly = true; // "Только действующие"
    QDateTime Now;         // the server's time, for the validity
    QString Order = QStringLiteral("JOB_DENOTE");
};
TConsSql BuildJobSql(const TJobListState& state);

// The contract's service lines (order lines without an order).
TConsSql BuildOjbSql(double cntNo);

// --- contracts -----------------------------------------------------------------------------------
extern const QString ConHasProgrammesText;
extern const QString ConHasServicesText;

// The reference checks in their order (programmes, then services); then the question; then the
// delete. True when deleted.
bool DeleteContract(double cntNo);
// "Прикрепить договор <N> к проекту <P>?" then the link. True when linked.
bool AttachContractToProject(double cntNo, const QString& cntNumber, double projectNo,
                             const QString& projectName);
bool DetachContractFromProject(double cntNo, const QString& cntNumber);

// Inserts the service lines of a set picked for a contract, in the caller's transaction: rows with
// a quantity or a service of 0 are skipped. Returns the lines inserted.
int InsertContractServices(double cntNo, double perNo, double ko,
                           const QList<TServiceSetRow>& rows);
// "Удалить выделенную услугу / товар по договору?" then the line is removed, inside the open
// transaction when there is one.
bool DeleteContractService(double ojbNo);
// The total with KO of the contract's services, rounded to cents; none when it has no services.
std::optional<double> ContractServicesTotal(double cntNo);

// --- service programmes --------------------------------------------------------------------------
extern const QString NoProgrammesText;
extern const QString NoContractsText;

// Asks, then removes the programme with its client and service links, in one transaction.
bool DeleteProgramme(double encNo);
// Adds the services of the set to the programme; each one already there is reported and skipped.
// Returns the services added.
int AddProgrammeServices(double encNo, const QString& encNumber, const QList<TServiceSetRow>& rows);
// Asks, then removes the services (or the clients) from the programme, in one transaction. An
// empty list is refused with its message.
bool RemoveProgrammeServices(double encNo, const QString& encNumber, const QList<double>& jobNos);
bool RemoveProgrammeClients(double encNo, const QString& encNumber, const QList<double>& perNos);
