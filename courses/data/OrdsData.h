#pragma once

// The course data module TOrdsDM: one treatment course (an ORDERS row) with its diagnosis lines
// (ORDDIA), service lines (ORDJOB), material lines (ORDSTF, which are stock lines of the warehouse)
// and estimates (ORDEST). It holds the single-record queries of the edit protocol, the list
// queries of the open course (built by the plain functions below), the statements that price,
// total, fill, mark and stamp lines, the values that openers, course windows and line editors
// hand over, the change log of courses and lines, and the course receipt.
//
// There is one instance (OrdsDM()); the first window that needs it creates it and owns it.
// The module knows no window: the line editors are installed by the courses subsystem.
//
// Every key and value of a statement is bound. A write joins the transaction that is open and
// starts and commits its own only when none is.

#include "core/lib/BaseLibEdit.h"

#include <QDate>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>

class TDatabase;
class TIniFile;
class TQuery;

namespace CourseRights {
constexpr int EditPrice = 100005; // "Право исправлять стоимость услуги вручную"
constexpr int ReadOnly = 100035;     // "СЧЕТА / Только чтение"
constexpr int Verify = 100050;       // "Право верификации"
constexpr int Unverify = 100063;     // "Право снять верификацию"
constexpr int AutoDone = 100089;     // new lines are marked done
constexpr int AutoNorms = 100090;    // new lines get their norm materials
constexpr int StfsInClosed = 100098; // material lines of a closed course may change
} // namespace CourseRights

namespace CourseAudit {
constexpr int OrdInsert = 105015, OrdUpdate = 105016;
constexpr int OdiInsert = 105025, OdiUpdate = 105026, OdiDelete = 105027;
constexpr int OjbInsert = 105030, OjbUpdate = 105031, OjbDelete = 105032;
constexpr int OsfInsert = 105035, OsfUpdate = 105036, OsfDelete = 105037;
} // namespace CourseAudit

// Settings of section [ЛЕЧЕНИЯ].
struct TOrdsSettings
{
    bool AutoDiaJobs = true;
    bool ShowDiasTab = true;
    bool ShowJobsTab = true;
    bool ShowStfsTab = true;
    int DiasTabIndex = 0;
    int JobsTabIndex = 0;
    int StfsTabIndex = 0;
    // What stays editable in a paid course: its diagnosis, service and material lines, and its
    // attributes (the head and the window's own fields).
    bool PaidDias = true;
    bool PaidJobs = false;
    bool PaidStfs = true;
    bool PaidAttributes = false;
    static TOrdsSettings Read(const TIniFile* ini);
};

// The kinds of a course's lines, as the write guards tell them apart.
enum class TOrdLineKind { Dias, Jobs, Stfs, Other };

// The line kinds a window lets the user write in its paid course (the [ЛЕЧЕНИЯ] switches of the
// call card); nothing by default.
struct TPaidLineAllowance
{
    bool Dias = false;
    bool Jobs = false;
    bool Stfs = false;
    bool Allows(TOrdLineKind kind) const
    {
        return (kind == TOrdLineKind::Dias && Dias) || (kind == TOrdLineKind::Jobs && Jobs) ||
               (kind == TOrdLineKind::Stfs && Stfs);
    }
    bool Any() const { return Dias || Jobs || Stfs; }
};

// The proposed values of the next new course. Every opener fills the whole struct (what it does
// not know stays 0), so nothing of an earlier opener reaches another course.
struct TNewOrderValues
{
    QDateTime Start;
    double PatNo = 0;
    double Doc1No = 0;
    double VisNo = 0;
    double CabNo = 0;
    double OrgNo = 0;
    double CntNo = 0;
    double TrfNo = 0;
    double PmtNo = 0;
    double EncNo = 0;
    double CurNo = 0;
    double DivNo = 0;
    double Ko = 1;     // the client's PER_RATE_PAY, else 1
    int Type = 0;      // ORD_TYPE (0: the course window's own)
    double PlaNo = 0;  // food orders: the place
    int PersCount = 0; // food orders: persons
    double Doc2No = 0; // food orders: the second specialist
};

// --- list statements ---------------------------------------------------------------------------
// A course's list: its SQL text and bound values. `order` names a column of the list's select
// (a title clicked); any other text gives the designed order.
struct TOrdSql
{
    QString Text;
    QVariantMap Params;
};
TOrdSql DiaListSql(double ordNo, const QString& order = QString(), bool desc = false);
// `odiNo` not 0: only the services of that diagnosis line (JobsByDiaMode).
TOrdSql JobListSql(double ordNo, double odiNo = 0, const QString& order = QString(),
                   bool desc = false);
// `ojbNo` not 0: only the materials of that service line (StfsByJobMode).
TOrdSql StfListSql(double ordNo, double ojbNo = 0, const QString& order = QString(),
                   bool desc = false);

// --- totals -------------------------------------------------------------------------------------
struct TJobSums
{
    int Count = 0;
    double Prc = 0; // price x quantity
    double Prk = 0; // price x quantity x KO
    double Qnt = 0;
};
struct TOrdTotals
{
    double JobsPrice = 0;
    double JobsCount = 0;
    double StfsPrice = 0;
    double MatsCount = 0;
    double TotalPrcAll = 0;
    double TotalPayAll = 0;
    double TotalPrice = 0;
    double TotalPay = 0;
};
// The four course totals from the sums of all and of done service lines and the material total
// (added, without coefficient, when `incStfs`).
void ApplyOrdTotals(TOrdTotals& t, const TJobSums& all, const TJobSums& done, bool incStfs);
// Sums of a course's service lines (done ones only with `doneOnly`) and its material lines.
TJobSums ReadJobSums(TDatabase* db, double ordNo, bool doneOnly);
void ReadStfSums(TDatabase* db, double ordNo, double& price, double& count);
// Computes the totals of the course from its lines and stores them in its row; returns them.
TOrdTotals StoreOrdTotals(TDatabase* db, double ordNo);

// --- a course's own material lines ---------------------------------------------------------------
// The condition that names the course's own material lines, the course's key bound as `param`:
// the lines of the course that belong to no stock document. A store move's arriving line keeps
// its leaving line's key in OSF_ORD_NO, and course keys and stock-line keys meet as a rule, so the
// course's key alone names lines of other documents too.
QString CourseStfsWhere(const QString& param = QStringLiteral("OrdNo"));
// The keys of the course's own material lines as they are stored now.
QList<double> CourseStfKeys(TDatabase* db, double ordNo);
// Deletes material lines, each by its own key; joins the open transaction (one of its own when
// none is open).
void DeleteStfsByKeys(TDatabase* db, const QList<double>& keys);
// A new service line's coefficient and quantity out of their ranges: says which and gives true.
bool LineValuesRefused(double ko, double quantity);

// Comment texts from the lines (the dental window): rows of (object code, code).
QString JoinLinesText(const QString& note, const QString& caption,
                      const QList<QPair<QString, QString>>& rows, bool groupByObject);

// The statement that prices a course's unverified service lines by a tariff (its first price of
// each service) in the course's currency, with the course's and the dollar's rates; parameters
// OrdCurNo, OrdTrfNo, UsdNo and OrdNo.
QString RepriceLinesByTariffSql();
// A price-list price in a line's currency: cost x the price currency's rate / the line's rate,
// where a price in US dollars (101) takes the line's own dollar rate when one is given. Rounded to
// cents by the user's option, or always (halves to even) with `alwaysRound`. 0 without a rate.
double LinePriceFromList(double cost, double priceRate, double priceCurNo, double usdRate,
                         double lineRate, bool alwaysRound);
// Whether a stored service line may take the new mark and price: the mark is set only with
// 100050 and cleared only with 100063; the price changes only with 100005 or as the price list
// gives it. Says why when refused.
bool OjbChangeAllowed(int oldCheck, int newCheck, const QVariant& oldPrc, const QVariant& newPrc,
                      bool priceFromList);

// Indexes of ours that the course lists and the pricing need; created when missing, once per
// connection. False when they could not be created.
bool EnsureCourseIndexes(TDatabase* db);

// The editors the module opens through the edit protocol; installed by the courses subsystem.
struct TOrdEditors
{
    TEditorFactory Dia; // TOrdDiaForm
    TEditorFactory Job; // TOrdJobForm
    TEditorFactory Stf; // TOrdStfForm
    TEditorFactory Ore; // TOrtEstForm
};

class TOrdsDM : public QObject
{
    Q_OBJECT
public:
    // `db` null: the main database; `ini` null: the program's karvelin.ini (defaults without one).
    explicit TOrdsDM(TDatabase* db = nullptr, const TIniFile* ini = nullptr,
                     QObject* parent = nullptr);
    ~TOrdsDM() override;

    TDatabase* Database() const { return FDb; }
    static TOrdEditors& Editors();

    // Single-record queries (parameter UdiNo).
    TQuery& UdiQuery() { return *FUdi; }
    TQuery& UdiDiaQuery() { return *FUdiDia; }
    TQuery& UdiJobQuery() { return *FUdiJob; }
    TQuery& UdiStfQuery() { return *FUdiStf; }
    TQuery& UdiOreQuery() { return *FUdiOre; }
    // Lists of the open course.
    TQuery& TabDiaQuery() { return *FTabDia; }
    TQuery& TabJobQuery() { return *FTabJob; }
    TQuery& TabStfQuery() { return *FTabStf; }
    TQuery& TabOreQuery() { return *FTabOre; }

    // Opens the course row for editing (outside any transaction of the module's own) and its
    // lists. A course window does this through the edit protocol; tests and the totals call it.
    void OpenCourse(double ordNo);
    // After a course window opened the row (new or existing): the context values of its lines
    // (client, specialists, tariff) and its lists.
    void CourseOpened();
    // Rebuilds and reopens the three lists with the modes and orders; the current rows stay.
    void RefreshLists();
    void RefreshJobs();
    void RefreshStfs();
    void RefreshDias();
    QString DiaOrder, JobOrder, StfOrder;

    // A value of the open course (the edited row); 0 / empty when no course is open.
    double OrdNumber(const QString& field);
    double OrdNo() { return OrdNumber(QStringLiteral("ORD_NO")); }
    void SetOrdValue(const QString& field, const QVariant& value);
    // Whether the course's guards lock its lines: closed (ORD_PAID set).
    bool OrdClosed();
    // Whether the user may write lines of the kind: not with 100035; in a closed course only
    // material lines under 100098, or the kinds the window allowed for this course. Says why
    // when refused.
    bool CanWriteLines(TOrdLineKind kind);
    // The same without the message.
    bool LinesWritable(TOrdLineKind kind);
    // Whether lines `keys` of the kind may be deleted with what goes with them: the material
    // lines of service lines, the service lines of diagnosis lines. Says why when refused.
    bool CanDeleteLines(TOrdLineKind kind, const QList<double>& keys);
    // Material lines, or any other (refused in a closed course unless 100098 for materials).
    bool CanWriteLines(bool materials)
    {
        return CanWriteLines(materials ? TOrdLineKind::Stfs : TOrdLineKind::Other);
    }
    // The kinds of lines the user may write in the paid course `ordNo` while it is open (the
    // window hands them over after its guards); opening a course clears them.
    void AllowPaidLines(double ordNo, const TPaidLineAllowance& allowance);
    TPaidLineAllowance PaidLinesAllowed();

    // --- context values -------------------------------------------------------------------------
    TOrdsSettings Settings;
    TNewOrderValues NewOrd;
    double LineDoc1No = 0, LineDoc2No = 0, LineDoc3No = 0, LineDoc4No = 0;
    double LinePatNo = 0;
    QDate LineDate;
    double LineObjNo = 0;
    double LineKO = 1;
    // A line of no course (the services register's free lines): its tariff, currency, service
    // and diagnosis.
    double LineTrfNo = 0, LineCurNo = 0, LineJobNo = 0, LineDiaNo = 0;
    bool JobsByDiaMode = false;
    bool StfsByJobMode = false;
    double PrevTrfNo = 0;
    int JobLinesCount = 0;
    // Store and specialist of the next new material line, handed over by the course window just
    // before it asks for the line (the call card hands no store) and cleared after it.
    double NewOsfWarNo = 0;
    double NewOsfDocNo = 0;
    QString OldOrdText, NewOrdText, OldOdiText, NewOdiText, OldOjbText, NewOjbText, OldOsfText,
        NewOsfText;
    // Kept for the food-service window and the card-entry editor.
    double FoodPlaNo = 0;
    int FoodOrdType = 0;
    double FoodDoc2No = 0;
    double LastDotNo = 0;
    QString LastDotFile;

    // The last totals worked out (also written into the edited row).
    TOrdTotals Totals;

    // --- diagnosis lines --------------------------------------------------------------------
    bool InsOdi();
    bool UpdOdi();
    bool DelOdi();
    // Inserts the services of the diagnosis's standard, then reprices the course.
    void InsDiaJobs(double diaNo, double ordNo, double patNo, double odiNo, double objNo);
    // After a stored change of a line's diagnosis: asks whether to delete the old standard's
    // services, then adds the new one's.
    void DiaChanged(double odiNo, double newDiaNo, double objNo);

    // --- service lines ----------------------------------------------------------------------
    // Returns the new OJB_NO (0 when refused). Not priced: the caller runs ChgOrdTrf.
    double InsOjbLine(double jobNo, double quantity, double ko, const QDate& doneDate);
    bool UpdOjb();
    bool InsertOjbViaForm(); // insert mode of the service editor (other subsystems' lists)
    // Deletes the current service line with its material lines (asks first).
    bool DelOjb();

    // --- material lines ---------------------------------------------------------------------
    bool InsOsf();
    bool UpdOsf();
    bool DelOsf();
    // --- orthodontic estimates -----------------------------------------------------------------
    bool InsOre();
    bool UpdOre();

    void InsJobStfs(double ordNo, double patNo, double ojbNo, double jobNo, double quantity);
    void InsJobAllStfs();

    // --- pricing and totals -----------------------------------------------------------------
    // Reprices the course's lines by tariff `trfNo` (written back: the previous tariff on an
    // error). One transaction, a savepoint inside a caller's: on an error the lines and the row
    // return to the previous tariff together. True when stored.
    bool ChgOrdTrf(double& trfNo);
    bool RecalcStfPrices();
    void CalcJobsSum();
    void CalcStfsSum();
    void CalcOrdTotals();

    // --- done marks and stamps --------------------------------------------------------------
    // False for a verified line (nothing changes).
    bool DoneOjb(const QDate& date, double ojbNo);
    // The same stamp on many lines, a statement for each batch of them; the lines stamped.
    int DoneOjbs(const QDate& date, const QList<double>& ojbNos);
    void DoneAllOjbs(const QDate& date);
    void GiveOsf(double warNo);
    void DoneOsf(bool toDoc, bool toCab, const QDate& date, double pmtNo, const QString& plaNum,
                 double warNo, double cabNo, double docNo, bool toPla);
    void DoneOjbOsfs(bool toDoc, bool toCab, const QDate& date, double pmtNo, const QString& plaNum,
                     double warNo, double cabNo, double docNo, bool toPla, double ojbNo);

    // --- texts, copies --------------------------------------------------------------------------
    void JoinDiasText();
    void JoinJobsText();
    double CopyOdi(double odiNo, double objNo, const QString& object);
    double CopyOjb(double ojbNo, double objNo, const QString& object);

    // --- change log: written only when the user holds the action's switch -----------------------
    bool LogOrderChange(const QString& action);
    bool LogOdi(const QString& action);
    bool LogOjb(const QString& action);
    bool LogOsf(const QString& action);

    // --- the receipt -------------------------------------------------------------------------
    // Done lines only, through the fiscal register's sale (finance/fiscal/SparkUnit.h); true
    // when the register took every call.
    bool PrintOrdCheck();

protected:
    // Runs inside ChgOrdTrf's transaction after the lines were repriced (a seam for tests of the
    // undo; nothing by default).
    virtual void AfterLinesRepriced() {}

private:
    void Reopen(TQuery& list, const TOrdSql& sql, const QString& key);
    TQuery& Work();
    TDatabase* FDb;
    std::unique_ptr<TQuery> FUdi, FUdiDia, FUdiJob, FUdiStf, FUdiOre;
    std::unique_ptr<TQuery> FTabDia, FTabJob, FTabStf, FTabOre;
    std::unique_ptr<TQuery> FWork;
    TJobSums FAll, FDone;
    double FPaidOrdNo = 0;
    TPaidLineAllowance FPaidLines;
};

// The one instance; null until a window created it.
TOrdsDM* OrdsDM();
bool OrdsDMExists();
// Creates the instance owned by `owner` when there is none.
TOrdsDM* EnsureOrdsDM(QObject* owner);

// The texts of the numbered messages the module shows.
void AddCourseMessages();
