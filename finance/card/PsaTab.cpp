/*
 * Lists a client's payments and services, sums the balances and runs the payment commands. Filter
 * turns the controls into a TPsaListFilter, the SQL functions turn that into a statement with
 * named parameters, and SumBalances adds up the rows read; the boxes and several commands take
 * their amounts from that sum. A command fills the shared PaymentDefaults and then opens the
 * payment editor inside WithBalancesStored, which writes the client's balances in the same
 * transaction. Stale flags let a hidden list wait until its tab is shown.
 */
#include "finance/card/PsaTab.h"

#include "clients/card/CardDotPrint.h"
#include "clients/card/PatCard.h"
#include "clients/orgs/OrgsForms.h"
#include "finance/PsaForm.h"
#include "finance/card/CardCourses.h"

#include "core/db/Database.h"
#include "core/db/DbError.h"
#include "core/db/Query.h"
#include "core/db/QueryModel.h"
#include "core/db/SharedQueries.h"
#include "core/lib/AccumDiscount.h"
#include "core/lib/BaseLib.h"
#include "core/lib/CourseLock.h"
#include "core/lib/LibData.h"
#include "core/lib/Lookups.h"
#include "core/lib/UdiData.h"
#include "core/shell/ModuleNames.h"
#include "core/shell/PreData.h"
#include "core/shell/UserRights.h"
#include "core/ui/Dialogs.h"
#include "core/ui/FlowLayout.h"
#include "core/ui/GridColumns.h"
#include "core/ui/ModalRunner.h"
#include "core/ui/NamedWidgets.h"
#include "core/ui/PickDate.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <QItemSelectionModel>

#include <algorithm>
#include <utility>

namespace {

const QString Red = QStringLiteral("color: #c00000;");
const QString Green = QStringLiteral("color: #008000;");

// A function-local static is built on first use, so the link can be set or asked for however early
// in the program's start.
TCardCoursesLink& CoursesLink()
{
    static TCardCoursesLink link;
    return link;
}

// Sortable columns of the lists and what each sorts by.
const QMap<QString, QString>& PsaOrders()
{
    // CURRENCY is joined twice, so its two columns are told apart here: CUR_DENOTE sorts by K, the
    // currency of the charge, and CUR_DENOTE_1 by D, that of the payment.
    static const QMap<QString, QString> orders{
        {QStringLiteral("PSA_NO"), QStringLiteral("S.PSA_NO")},
        {QStringLiteral("PSA_DATE"), QStringLiteral("S.PSA_DATE")},
        {QStringLiteral("PSA_PAYT_NAME"), QStringLiteral("S.PSA_PAYT_NAME")},
        {QStringLiteral("CALC_CHECK"), QStringLiteral("S.PSA_CHECK")},
        {QStringLiteral("PMT_NAME"), QStringLiteral("PMT_NAME")},
        {QStringLiteral("PSA_SUM_KRE"), QStringLiteral("S.PSA_SUM_KRE")},
        {QStringLiteral("CUR_DENOTE"), QStringLiteral("K.CUR_DENOTE")},
        {QStringLiteral("PSA_SUM_DEB"), QStringLiteral("S.PSA_SUM_DEB")},
        {QStringLiteral("CUR_DENOTE_1"), QStringLiteral("D.CUR_DENOTE")},
        {QStringLiteral("PSA_ORD_NO"), QStringLiteral("S.PSA_ORD_NO")},
        {QStringLiteral("PSA_ORG_NO"), QStringLiteral("S.PSA_ORG_NO")},
        {QStringLiteral("KRE_CALC"), QStringLiteral("S.PSA_SUM_KRE")},
        {QStringLiteral("DEB_CALC"), QStringLiteral("S.PSA_SUM_DEB")},
        {QStringLiteral("PSA_USD_RATE"), QStringLiteral("S.PSA_USD_RATE")},
    };
    return orders;
}

const QMap<QString, QString>& JobOrders()
{
    static const QMap<QString, QString> orders{
        {QStringLiteral("OJB_DATE"), QStringLiteral("OJB_DATE")},
        {QStringLiteral("DIA_CODE"), QStringLiteral("DIA_CODE")},
        {QStringLiteral("JOB_DENOTE"), QStringLiteral("JOB_DENOTE")},
        {QStringLiteral("JOB_NAME"), QStringLiteral("JOB_NAME")},
        {QStringLiteral("OJB_JOB_QNT"), QStringLiteral("OJB_JOB_QNT")},
        {QStringLiteral("OJB_JOB_PRC"), QStringLiteral("OJB_JOB_PRC")},
        {QStringLiteral("PER_FULL_NAME"), QStringLiteral("D.PER_FULL_NAME")},
        {QStringLiteral("PER_FULL_NAME_1"), QStringLiteral("M.PER_FULL_NAME")},
        {QStringLiteral("OJB_ORD_NO"), QStringLiteral("OJB_ORD_NO")},
    };
    return orders;
}

// "COLUMN" or "COLUMN DESC" with a whitelisted column; anything else: the default.
QString OrderClause(const QMap<QString, QString>& orders, const QString& order,
                    const QString& fallback)
{
    // The result is pasted into the SQL text, so the column is taken from the map and not from the
    // input. "psa_no desc" gives "S.PSA_NO desc", "PSA_NO" or "PSA_NO up" gives "S.PSA_NO", and a
    // column outside the map, such as PSA_DOC_NO, gives the fallback.
    const QStringList parts = order.split(u' ', Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return fallback;
    const QString column = orders.value(parts[0].toUpper());
    if (column.isEmpty())
        return fallback;
    const bool desc = parts.size() > 1 && parts[1].toUpper() == u"DESC";
    return column + (desc ? QStringLiteral(" desc") : QString());
}

// The period takes the whole end day: the bound is the day after the end date at 00:00, excluded.
// An end bound at the end date's 00:00 left out every operation and service stamped later that
// day, so a period ending today did not list what was done today.
void AddPeriod(const TPsaListFilter& f, const QString& column, QString& sql, QVariantMap& params)
{
    // One missing or unreadable date turns the whole period off, not just its half, so the list
    // then shows every date.
    if (!f.ByPeriod || !f.From.isValid() || !f.To.isValid())
        return;
    // From 1 May to 3 May becomes >= 1 May 00:00 and < 4 May 00:00, so an operation of 3 May 18:30
    // is in. A start later than the end lists nothing.
    sql += QStringLiteral(" and (%1 >= :DateS) and (%1 < :DateF)").arg(column);
    params[QStringLiteral("DateS")] = QDateTime(f.From, QTime(0, 0));
    params[QStringLiteral("DateF")] = QDateTime(f.To.addDays(1), QTime(0, 0));
}

// Keys and sums of one course; 0 stands for a null column as well as for a course that was not
// found.
struct TCourseRow
{
    double OrdNo = 0, TotalPay = 0, OrgNo = 0, PmtNo = 0, DivNo = 0, CrnNo = 0;
    double Doc1 = 0, Doc2 = 0, Doc3 = 0, Doc4 = 0;
};

// Answers with zeros for a key of 0 or less and for a course that is not there. Callers rely on
// this and read the fields unchecked: a take-off with no current course, for instance, then gets a
// total of 0.
TCourseRow CourseRow(double ordNo)
{
    TCourseRow r;
    if (ordNo <= 0)
        return r;
    TQuery q(&RequireMainDatabase());
    q.SetSql(QStringLiteral("select ORD_NO, ORD_TOTAL_PAY, ORD_ORG_NO, ORD_PMT_NO, ORD_DIV_NO, "
                            "ORD_CRN_NO, ORD_DOC1_NO, ORD_DOC2_NO, ORD_DOC3_NO, ORD_DOC4_NO from "
                            "ORDERS where ORD_NO = :O"));
    q.SetParam(QStringLiteral("O"), ordNo);
    q.Open();
    if (q.Eof())
        return r;
    r.OrdNo = ordNo;
    r.TotalPay = q.Fields(1).AsFloat();
    r.OrgNo = q.Fields(2).AsFloat();
    r.PmtNo = q.Fields(3).AsFloat();
    r.DivNo = q.Fields(4).AsFloat();
    r.CrnNo = q.Fields(5).AsFloat();
    r.Doc1 = q.Fields(6).AsFloat();
    r.Doc2 = q.Fields(7).AsFloat();
    r.Doc3 = q.Fields(8).AsFloat();
    r.Doc4 = q.Fields(9).AsFloat();
    return r;
}

// Reads a list again with its statement and stands on the row `key` when it is there; false, the
// error shown, when the statement fails.
bool Reopen(TQuery& q, const QString& sql, const QVariantMap& params, const QString& keyField,
            double key)
{
    q.Close();
    // The filters decide which parameters a statement has, so those of the last run are dropped
    // first. Otherwise an :OrdNo from a list by course would remain when the list is read without
    // it.
    q.ClearParams();
    q.SetSql(sql);
    for (auto it = params.begin(); it != params.end(); ++it)
        q.SetParam(it.key(), it.value());
    // On failure the callers return before they clear their stale flag, so a list that was marked
    // stale stays so and is tried again when its tab is next shown.
    try {
        q.Open();
    } catch (const EDatabaseError& e) {
        ShowError(e.Message);
        return false;
    }
    // A key of 0 means that there is no row to go back to. A key that the filters now leave out is
    // simply not found, which is no failure.
    if (key != 0)
        q.Locate(keyField, key);
    return true;
}

// What a new payment on course `course` takes from it: its division, its documents and the sum
// it has to be paid.
void TakeCourseDefaults(TPaymentDefaults& d, double course, const TCourseRow& c)
{
    // The numbers do not run in parallel: the course's third document goes to MedNo and its second
    // to Me3No, as ChargeNewInvoice also puts the third into PSA_MED_NO. The payer and the payment
    // method are left to the caller, because they depend on the command.
    d.DivNo = c.DivNo;
    d.OrdNo = course;
    d.DocNo = c.Doc1;
    d.MedNo = c.Doc3;
    d.Me3No = c.Doc2;
    d.Me4No = c.Doc4;
    // Charge and payment are both proposed as the full total of the course.
    d.SumKre = d.SumDeb = c.TotalPay;
}

} // namespace

// --- the courses link
// ------------------------------------------------------------------------------

void SetCardCoursesLink(TCardCoursesLink link)
{
    CoursesLink() = std::move(link);
}

ICardCourses& CardCoursesOf(QWidget* page)
{
    static TNullCardCourses none;
    // Both a missing link and a link that answers null lead to the shared null object. It holds no
    // data, so one instance can serve all pages.
    if (CoursesLink())
        if (ICardCourses* c = CoursesLink()(page))
            return *c;
    return none;
}

void CardCoursesChanged(QWidget* page)
{
    if (!page)
        return;
    // The search goes down from the page through its whole tree, so the widget passed must be an
    // ancestor of the payments part; the part itself would not be found.
    for (TPatCardPayments* p : page->findChildren<TPatCardPayments*>())
        p->CourseChanged();
}

// --- statements
// ------------------------------------------------------------------------------------

QString PsaListSql(const TPsaListFilter& f, QVariantMap& params)
{
    // A row without a payment method or currency stays listed (outer joins).
    QString sql = QStringLiteral(
        "select S.PSA_NO, S.PSA_DATE, S.PSA_PAYT_NAME, case when S.PSA_CHECK = 1 then '#' else "
        "'-' end as CALC_CHECK, PMT_NAME, S.PSA_SUM_KRE, K.CUR_DENOTE as CUR_DENOTE, "
        "S.PSA_SUM_DEB, D.CUR_DENOTE as CUR_DENOTE_1, S.PSA_ORD_NO, S.PSA_ORG_NO, S.PSA_DOC_NO, "
        "S.PSA_MED_NO, S.PSA_ME3_NO, S.PSA_ME4_NO, S.PSA_USD_RATE, (S.PSA_SUM_KRE * "
        "S.PSA_CUR_RATE_KRE) as KRE_CALC, (S.PSA_SUM_DEB * S.PSA_CUR_RATE_DEB) as DEB_CALC, "
        "S.PSA_PAYT_TYPE, S.PSA_PMT_NO, S.PSA_CHECK, S.PSA_PER_NO from PATSALDO S left join "
        "PAYMETHODS on (S.PSA_PMT_NO = PMT_NO) left join CURRENCY D on (S.PSA_CUR_NO_DEB = "
        "D.CURRENCY_NO) left join CURRENCY K on (S.PSA_CUR_NO_KRE = K.CURRENCY_NO) where "
        "(S.PSA_PER_NO = :PerNo)");
    // The map is added to and not cleared here, so the caller passes an empty one. A parameter
    // goes in only together with the condition that names it.
    params[QStringLiteral("PerNo")] = f.PerNo;
    AddPeriod(f, QStringLiteral("S.PSA_DATE"), sql, params);
    // A key of 0 means no filter, here and for the method below, so a ticked course box without a
    // current course lists the client's operations of all courses.
    if (f.OrdNo > 0) {
        sql += QStringLiteral(" and (S.PSA_ORD_NO = :OrdNo)");
        params[QStringLiteral("OrdNo")] = f.OrdNo;
    }
    if (f.PmtNo > 0) {
        sql += QStringLiteral(" and (S.PSA_PMT_NO = :PmtNo)");
        params[QStringLiteral("PmtNo")] = f.PmtNo;
    }
    // The coalesce keeps operations without a method: a null compared with 121 is neither true nor
    // false in SQL, and the row would drop out.
    if (!f.ShowHidden)
        sql += QStringLiteral(" and (coalesce(S.PSA_PMT_NO, 0) <> 121)");
    // The operation's number as the last key gives rows of equal date or sum a fixed order, so
    // they do not change places from one refresh to the next.
    sql += QStringLiteral(" order by ") +
           OrderClause(PsaOrders(), f.Order, QStringLiteral("S.PSA_DATE")) +
           QStringLiteral(", S.PSA_NO");
    return sql;
}

QString JobListSql(const TPsaListFilter& f, QVariantMap& params)
{
    QString sql = QStringLiteral(
        "select OJB_NO, OJB_ORD_NO, OJB_JOB_NO, OJB_DATE, OBJ_CODE, DIA_CODE, DIA_TEXT, "
        "JOB_DENOTE, JOB_NAME, OJB_JOB_QNT, OJB_JOB_PRC, (OJB_JOB_PRC * OJB_JOB_QNT) as "
        "CALC_TOT_PRC, (OJB_JOB_PRC * OJB_JOB_QNT * OJB_JOB_KO) as CALC_TOT_PRK, CUR_DENOTE, "
        "OJB_CUR_RATE, OJB_DOC_NO, OJB_MED_NO, case when OJB_CHECK = 1 then '#' else '-' end as "
        "CALC_CHECK, D.PER_STAFF_CODE, D.PER_FULL_NAME as PER_FULL_NAME, M.PER_FULL_NAME as "
        "PER_FULL_NAME_1 from ORDJOB join JOBS on (OJB_JOB_NO = JOB_NO) left join DIAGNOSES on "
        "(OJB_DIA_NO = DIA_NO) left join OBJECTS on (OJB_OBJ_NO = OBJ_NO) left join CURRENCY on "
        "(OJB_JOB_CUR_NO = CURRENCY_NO) left join PERSONS D on (OJB_DOC_NO = D.PER_NO) left join "
        "PERSONS M on (OJB_MED_NO = M.PER_NO)");
    // ORDERS is joined just when hidden courses are to be left out, because the condition on
    // ORD_PMT_NO below needs it; the two tests must therefore stay the same. As an inner join it
    // also drops services whose course does not exist, and these appear only with ShowHidden.
    if (!f.ShowHidden)
        sql += QStringLiteral(" join ORDERS on (OJB_ORD_NO = ORD_NO)");
    sql += QStringLiteral(" where (OJB_PAT_NO = :PerNo)");
    params[QStringLiteral("PerNo")] = f.PerNo;
    if (!f.ShowHidden)
        sql += QStringLiteral(" and (coalesce(ORD_PMT_NO, 0) <> 121)");
    // The period and the course narrow this list as they do the payments, but f.PmtNo has no part
    // in it.
    AddPeriod(f, QStringLiteral("OJB_DATE"), sql, params);
    if (f.OrdNo > 0) {
        sql += QStringLiteral(" and (OJB_ORD_NO = :OrdNo)");
        params[QStringLiteral("OrdNo")] = f.OrdNo;
    }
    sql += QStringLiteral(" order by ") +
           OrderClause(JobOrders(), f.Order, QStringLiteral("OJB_DATE")) +
           QStringLiteral(", OJB_NO");
    return sql;
}

// Adds up the rows that the query holds now, so the result follows the filters it was read with.
// It walks the rows by index and leaves the current row where it is. Due is not set here;
// RecalcBalances does that.
TCardBalances SumBalances(TQuery& list)
{
    TCardBalances b;
    const int org = list.FindFieldIndex(QStringLiteral("PSA_ORG_NO"));
    const int kre = list.FindFieldIndex(QStringLiteral("KRE_CALC"));
    const int deb = list.FindFieldIndex(QStringLiteral("DEB_CALC"));
    const int type = list.FindFieldIndex(QStringLiteral("PSA_PAYT_TYPE"));
    const int rows = list.RecordCount();
    for (int r = 0; r < rows; ++r) {
        const double o = list.Value(r, org).toDouble();
        const double k = list.Value(r, kre).toDouble(), d = list.Value(r, deb).toDouble();
        const QString t = list.Value(r, type).toString();
        // A row with an organisation goes to the Org sums and one without to the Per sums, never
        // to both. With organisation 5, charge 1000 and payment 400, KreOrg grows by 1000 and
        // DebOrg by 400.
        const bool byOrg = o != 0;
        (byOrg ? b.KreOrg : b.KrePer) += k;
        (byOrg ? b.DebOrg : b.DebPer) += d;
        // Prepayments (R) and take-offs (S) have been added to the paid sum already and are shown
        // apart here as well. A prepayment of 300 by the client raises both DebPer and PrePer by
        // 300; InsStoBtnClick proposes a take-off as a negative sum, which lowers DebPer and
        // StoPer alike.
        if (t == u"R")
            (byOrg ? b.PreOrg : b.PrePer) += d;
        else if (t == u"S")
            (byOrg ? b.StoOrg : b.StoPer) += d;
        // Pledge rows are recognised by their organisation, and they count here on top of the sums
        // above.
        if (o == PsaDepositOrgNo)
            b.Pledge += d;
    }
    return b;
}

// Books a course's whole total as one operation of type K with nothing paid on it. Returns the key
// of the new operation, or 0 when the course does not exist, in which case nothing is written.
double ChargeNewInvoice(double ordNo)
{
    TQuery q(&RequireMainDatabase());
    q.SetSql(QStringLiteral("select ORD_PAT_NO, ORD_DOC1_NO, ORD_DOC3_NO, ORD_CRN_NO, "
                            "ORD_TOTAL_PAY, PER_PMT_NO, PER_ORG_NO from ORDERS left join PERSONS "
                            "on (ORD_PAT_NO = PER_NO) where ORD_NO = :O"));
    q.SetParam(QStringLiteral("O"), ordNo);
    q.Open();
    if (q.Eof())
        return 0;
    // The values are copied out before the query is closed, since the fields belong to its current
    // row.
    const double per = q.Fields(0).AsFloat(), doc1 = q.Fields(1).AsFloat();
    const double doc3 = q.Fields(2).AsFloat(), crn = q.Fields(3).AsFloat();
    const double total = q.Fields(4).AsFloat(), pmt = q.Fields(5).AsFloat();
    const double org = q.Fields(6).AsFloat();
    q.Close();
    TDatabase& db = RequireMainDatabase();
    TTransactionScope scope(&db);
    const double key = double(db.NextSequenceValue(QStringLiteral("PSA_NO_SEQ")));
    const double rate = CurrencyRateOf(crn);
    // :Cur and :Rate each stand in two places, so the charge and the payment side get the course's
    // currency and the same rate. The date is the server's day at 00:00, without the time.
    ExecSqlText(
        QStringLiteral("insert into PATSALDO (PSA_NO, PSA_DATE, PSA_PER_NO, PSA_DOC_NO, "
                       "PSA_MED_NO, PSA_ORD_NO, PSA_PMT_NO, PSA_ORG_NO, PSA_CUR_NO_KRE, "
                       "PSA_CUR_NO_DEB, PSA_CUR_RATE_KRE, PSA_CUR_RATE_DEB, PSA_USD_RATE, "
                       "PSA_SUM_KRE, PSA_SUM_DEB, PSA_PAYT_TYPE, PSA_PAYT_NAME, PSA_CHECK) values "
                       "(:N, :D, :Per, :Doc, :Med, :Ord, :Pmt, :Org, :Cur, :Cur, :Rate, :Rate, "
                       ":Usd, :Kre, 0, 'K', :Name, 0)"),
        {{QStringLiteral("N"), key},
         {QStringLiteral("D"), QDateTime(ServerNow().date(), QTime(0, 0))},
         {QStringLiteral("Per"), per},
         {QStringLiteral("Doc"), doc1},
         {QStringLiteral("Med"), doc3},
         {QStringLiteral("Ord"), ordNo},
         {QStringLiteral("Pmt"), pmt},
         {QStringLiteral("Org"), org},
         {QStringLiteral("Cur"), crn},
         {QStringLiteral("Rate"), rate},
         {QStringLiteral("Usd"), CurrencyRateOf(PsaUsdCurrencyNo)},
         {QStringLiteral("Kre"), RoundMoney(total)},
         {QStringLiteral("Name"), QStringLiteral("Нач. по счету ") + KeyText(ordNo)}});
    scope.Commit();
    // Shown after the commit, so the charge is stored whatever the user makes of the message. It
    // concerns a client whose method is the cashless one and who has no paying organisation; the
    // zero organisation puts the charge on the client's side in SumBalances.
    if (per != 0 && PreDM() && PreDM()->BnlPmtNo != 0 && pmt == PreDM()->BnlPmtNo && org == 0)
        ShowWarning(QStringLiteral(
            "Начисление сделано по безналичному расчету, но без прикрепления к организации, "
            "поскольку в карте клиента не определена оплачивающая организация."));
    return key;
}

// --- the part ------------------------------------------------------------------------------------

TPatCardPayments::TPatCardPayments(double perNo, bool writable, QWidget* parent)
    : QWidget(parent), FPerNo(perNo), FWritable(writable)
{
    setObjectName(QStringLiteral("PatCardPayments"));
    // The queries come before Build because the models made there take them, and UpdateCommands
    // comes after it because it works on the widgets. No list is read yet; RegisterCardPayments
    // does that once the part has its parent.
    FPsa = std::make_unique<TQuery>(&RequireMainDatabase());
    FJob = std::make_unique<TQuery>(&RequireMainDatabase());
    Build();
    UpdateCommands();
}

TPatCardPayments::~TPatCardPayments() = default;

ICardCourses& TPatCardPayments::Courses() const
{
    // The nearest of the part's holders that also holds the courses list: on the card each part
    // scrolls in a half of its own, so the courses sit beside this part's holder, not inside it.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (ICardCourses& courses = CardCoursesOf(w); courses.Available())
            return courses;
    // Asked without a page, so that the caller still gets an object: what the link answers for
    // null, or else the null implementation.
    return CardCoursesOf(nullptr);
}

TPatientForm* TPatCardPayments::Card() const
{
    // Null when the part stands outside a client card, so callers test the result before they use
    // it.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* card = qobject_cast<TPatientForm*>(w))
            return card;
    return nullptr;
}

double TPatCardPayments::ClientField(const char* field) const
{
    // The card's own value goes first, since it can hold an edit that is not in the database yet;
    // without a card the column is read from PERSONS. The name is pasted into the SQL text, so
    // pass constants and no user input.
    if (TPatientForm* card = Card())
        return card->FieldValue(QLatin1String(field)).toDouble();
    return SelectFloat(
        QStringLiteral("select %1 from PERSONS where PER_NO = :P").arg(QLatin1String(field)),
        {{QStringLiteral("P"), FPerNo}});
}

void TPatCardPayments::Build()
{
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    PsaNotPC = new QTabWidget(this);
    PsaNotPC->setObjectName(QStringLiteral("PsaNotPC"));
    const auto button = [this](const char* name, const QString& text, const QString& hint = {}) {
        return NamedButton(this, name, text, hint);
    };
    const auto grid = [this](const char* name, TQueryModel* model) {
        auto* g = new QTableView(this);
        g->setObjectName(QLatin1String(name));
        g->setSelectionBehavior(QAbstractItemView::SelectRows);
        g->setEditTriggers(QAbstractItemView::NoEditTriggers);
        g->verticalHeader()->hide();
        g->verticalHeader()->setDefaultSectionSize(20);
        g->setModel(model);
        // The model gets to know its view here, and the selection model that setModel creates is
        // the one the connections further down rely on; a later setModel would leave them on the
        // old one.
        model->AttachView(g);
        return g;
    };

    // "Оплата".
    auto* psaPage = new QWidget(this);
    psaPage->setObjectName(QStringLiteral("PerPsaTS"));
    auto* pl = new QHBoxLayout(psaPage);
    auto* left = new QVBoxLayout;
    FPsaModel = new TQueryModel(FPsa.get(), this);
    const std::pair<const char*, const char*> psaTitles[] = {
        {"PSA_NO", "Номер"},      {"PSA_DATE", "Дата"},     {"PSA_PAYT_NAME", "Операция"},
        {"CALC_CHECK", "#"},      {"PMT_NAME", "ФО"},       {"PSA_SUM_KRE", "Начисл"},
        {"CUR_DENOTE", ""},       {"PSA_SUM_DEB", "Оплач"}, {"CUR_DENOTE_1", ""},
        {"PSA_ORD_NO", "Счет"},   {"PSA_ORG_NO", "Орг"},    {"PSA_DOC_NO", "Сп1"},
        {"PSA_MED_NO", "Сп2"},    {"PSA_ME3_NO", "Сп3"},    {"PSA_ME4_NO", "Сп4"},
        {"PSA_USD_RATE", "р./$"}, {"KRE_CALC", "Начисл'"},  {"DEB_CALC", "Оплач'"}};
    for (const auto& [field, title] : psaTitles)
        FPsaModel->SetColumnTitle(QLatin1String(field), QString::fromUtf8(title));
    PsaDBG = grid("PsaDBG", FPsaModel);
    KeepColumnsSizedAndFitted(PsaDBG, QStringLiteral("PSA_PAYT_NAME"), 14, 200);
    left->addWidget(PsaDBG, 1);
    // The rows of commands wrap in a narrow card rather than widen the page past it.
    auto* cmds = new QVBoxLayout;
    InsPsaBtn = button("InsPsaBtn", QStringLiteral("&Добавить"));
    InsPsa1Btn = button("InsPsa1Btn", QStringLiteral("Оплатить счет"));
    PayAllBtn = button("PayAllBtn", QStringLiteral("Оплатить весь остаток"));
    PaySelBtn = button("PaySelBtn", QStringLiteral("Оплатить выделенные"));
    PreOrgBtn = button("InsPsaPreOrgBtn", QStringLiteral("Предоплата Орг"),
                       QStringLiteral("Предоплата от организации"));
    PreKliBtn = button("InsPsaPreKliBtn", QStringLiteral("Предоплата Кли"),
                       QStringLiteral("Предоплата от клиента"));
    StoOrgBtn = button("InsStoOrgBtn", QStringLiteral("Снять с депозита Орг"),
                       QStringLiteral("Снять с депозита организации"));
    StoKliBtn = button("InsStoKliBtn", QStringLiteral("Снять с депозита Кли"),
                       QStringLiteral("Снять с депозита клиента"));
    Psa2OrgBtn = button("InsPsa2OrgBtn", QStringLiteral("Опл. с депозита Oрг "),
                        QStringLiteral("Оплатить с депозита организации"));
    Psa2KliBtn = button("InsPsa2KliBtn", QStringLiteral("Опл. с депозита Кли"),
                        QStringLiteral("Оплатить с депозита клиента"));
    PsaUpdBtn = button("PsaUpdBtn", QStringLiteral("&Изменить"));
    PsaDelBtn = button("PsaDelBtn", QStringLiteral("&Удалить"));
    RefreshBtn = button("RefreshPsaBtn", QStringLiteral("Обновить список"));
    UpdOrgBtn = button("UpdOrgBtn", QStringLiteral("&Открыть карту организации"));
    // The function passed last reads the current row when it is called, not now, so a print
    // concerns the operation selected at that time. With an empty or closed list the three keys
    // are 0 and only the client is set.
    PsaPrint =
        new TCardDotPrint(this, "DotSelPsaBtn", "PrintQRPsaBtn", QStringLiteral("Печать"), [this] {
            // Whole: no key of an earlier print reaches this one.
            TemplateContext = TTemplateContext();
            TemplateContext.PerNo = FPerNo;
            TemplateContext.PsaNo = CurrentPsa();
            TemplateContext.OrdNo = FPsa->Active() && !FPsa->IsEmpty()
                                        ? FPsa->FieldByName(QStringLiteral("PSA_ORD_NO")).AsFloat()
                                        : 0;
            TemplateContext.OrgNo = FPsa->Active() && !FPsa->IsEmpty()
                                        ? FPsa->FieldByName(QStringLiteral("PSA_ORG_NO")).AsFloat()
                                        : 0;
        });
    const QList<QList<QWidget*>> rows{
        {InsPsaBtn, InsPsa1Btn, PayAllBtn, PaySelBtn, PsaUpdBtn, PsaDelBtn},
        {PreOrgBtn, PreKliBtn, StoOrgBtn, StoKliBtn, Psa2OrgBtn, Psa2KliBtn},
        {RefreshBtn, UpdOrgBtn, PsaPrint->Together(this)}};
    for (const QList<QWidget*>& row : rows) {
        auto* flow = new TFlowLayout;
        for (QWidget* w : row)
            flow->addWidget(w);
        cmds->addLayout(flow);
    }
    left->addLayout(cmds);
    pl->addLayout(left, 1);

    // The balance panel.
    auto* panel = new QGridLayout;
    const auto box = [this](const char* name) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        e->setReadOnly(true);
        e->setAlignment(Qt::AlignRight);
        e->setMaximumWidth(100);
        return e;
    };
    KreOrgE = box("KreOrgE");
    DebOrgE = box("DebOrgE");
    SalOrgE = box("SalOrgE");
    KrePerE = box("KrePerE");
    DebPerE = box("DebPerE");
    SalPerE = box("SalPerE");
    DebPerE1 = box("DebPerE1");
    KreTotE = box("KreTotE");
    DebTotE = box("DebTotE");
    PreSumKreE = box("PreSumKreE");
    PreSumDebE = box("PreSumDebE");
    PreTotOE = box("PreTotOE");
    PreTotKE = box("PreTotKE");
    StoTotOE = box("StoTotOE");
    StoTotKE = box("StoTotKE");
    ZalTotE = box("ZalTotE");
    SalRubE = box("SalRubE");
    SalUsdE = box("SalUsdE");
    CurrencyDBC = new QComboBox(this);
    CurrencyDBC->setObjectName(QStringLiteral("CurrencyDBC"));
    // The next free row of the panel. Both helpers below use it by reference and move it on by
    // one, so the order of the calls is the order on the screen.
    int r = 0;
    const auto head = [&](const QString& text) {
        auto* l = new QLabel(QStringLiteral("<b>") + text + QStringLiteral("</b>"), this);
        panel->addWidget(l, r++, 0, 1, 3);
    };
    const auto pair = [&](const QString& label, QWidget* a, QWidget* b = nullptr) {
        panel->addWidget(new QLabel(label, this), r, 0);
        panel->addWidget(a, r, 1);
        if (b)
            panel->addWidget(b, r, 2);
        ++r;
    };
    head(QStringLiteral("По организации"));
    pair(QStringLiteral("Начислено:"), KreOrgE);
    pair(QStringLiteral("Оплачено:"), DebOrgE);
    pair(QStringLiteral("Сальдо:"), SalOrgE);
    head(QStringLiteral("По клиенту"));
    pair(QStringLiteral("Начислено:"), KrePerE);
    pair(QStringLiteral("Оплачено:"), DebPerE);
    pair(QStringLiteral("Сальдо:"), SalPerE);
    pair(QStringLiteral("Доход:"), DebPerE1);
    head(QStringLiteral("Всего"));
    pair(QStringLiteral("Начислено:"), KreTotE);
    pair(QStringLiteral("Оплачено:"), DebTotE);
    pair(QStringLiteral("Недоначислено:"), PreSumKreE);
    pair(QStringLiteral("Остаток к опл:"), PreSumDebE);
    pair(QStringLiteral("Депозит O/K:"), PreTotOE, PreTotKE);
    pair(QStringLiteral("Снято с деп. O/K:"), StoTotOE, StoTotKE);
    pair(QStringLiteral("Залог:"), ZalTotE);
    head(QStringLiteral("Сальдо"));
    pair(QStringLiteral("Клиента:"), SalRubE);
    pair(QStringLiteral("Организации:"), SalUsdE);
    pair(QStringLiteral("Валюта:"), CurrencyDBC);
    // The row after the last one takes the spare height, which keeps the boxes together at the
    // top.
    panel->setRowStretch(r, 1);
    pl->addLayout(panel);
    PsaNotPC->addTab(psaPage, QStringLiteral("Оплата"));

    // "Записи": the records list of the records subsystem, when the program has it.
    if (QWidget* notes = MakeClientCardTab(CardTab::CourseRecords, FPerNo, FWritable, PsaNotPC)) {
        NotPage = notes;
        // Null when the tab does not offer the list interface. The tab is still shown then, and
        // InitRefreshNot leaves it alone.
        FNotes = dynamic_cast<ICardCourseList*>(notes);
        PsaNotPC->addTab(notes, QStringLiteral("Записи"));
    }

    // "Услуги".
    JobPage = new QWidget(this);
    JobPage->setObjectName(QStringLiteral("PerJobTS"));
    auto* jl = new QVBoxLayout(JobPage);
    FJobModel = new TQueryModel(FJob.get(), this);
    const std::pair<const char*, const char*> jobTitles[] = {
        {"OJB_DATE", "Дата"},        {"DIA_CODE", "Диагн"},         {"JOB_DENOTE", "Код"},
        {"JOB_NAME", "Услуга"},      {"OJB_JOB_QNT", "К-во"},       {"OJB_JOB_PRC", "Цена"},
        {"CALC_TOT_PRC", "Сумма"},   {"CALC_TOT_PRK", "С КО"},      {"CUR_DENOTE", "Вал"},
        {"PER_FULL_NAME", "Спец 1"}, {"PER_FULL_NAME_1", "Спец 2"}, {"OJB_ORD_NO", "Счет"},
        {"CALC_CHECK", "#"},         {"OBJ_CODE", "Об."},           {"OJB_DOC_NO", "Спец1"},
        {"OJB_MED_NO", "Спец2"}};
    for (const auto& [field, title] : jobTitles)
        FJobModel->SetColumnTitle(QLatin1String(field), QString::fromUtf8(title));
    JobsG = grid("JobsG", FJobModel);
    KeepColumnFitted(JobsG, QStringLiteral("JOB_NAME"), 13);
    jl->addWidget(JobsG);
    PsaNotPC->addTab(JobPage, QStringLiteral("Услуги"));
    root->addWidget(PsaNotPC, 1);

    // The shared filters.
    auto* filters = new TFlowLayout;
    ByOrdCB = new QCheckBox(QStringLiteral("По счету"), this);
    ByOrdCB->setObjectName(QStringLiteral("ByOrdCB"));
    ByDateCB = new QCheckBox(QStringLiteral("За период с:"), this);
    ByDateCB->setObjectName(QStringLiteral("ByDateCB"));
    DateSE = new QLineEdit(this);
    DateSE->setObjectName(QStringLiteral("DateSE"));
    DateSE->setMaximumWidth(90);
    DateFE = new QLineEdit(this);
    DateFE->setObjectName(QStringLiteral("DateFE"));
    DateFE->setMaximumWidth(90);
    auto* dateSBtn = button("DateSEBtn", QStringLiteral("..."));
    auto* dateFBtn = button("DateFEBtn", QStringLiteral("..."));
    dateSBtn->setMaximumWidth(30);
    dateFBtn->setMaximumWidth(30);
    // The box starts with the caption of the edition ("По лечению" in the clinics).
    const QString byCourse = CardEditionAt(this).ByCourseCaption;
    if (!byCourse.isEmpty())
        ByOrdCB->setText(byCourse);
    filters->addWidget(ByOrdCB);
    filters->addWidget(ByDateCB);
    filters->addWidget(DateSE);
    filters->addWidget(dateSBtn);
    filters->addWidget(new QLabel(QStringLiteral("по:"), this));
    filters->addWidget(DateFE);
    filters->addWidget(dateFBtn);
    root->addLayout(filters);

    // Currencies: the base one first chosen.
    {
        TQuery q(&RequireMainDatabase());
        q.SetSql(QStringLiteral("select CURRENCY_NO, CUR_DENOTE from CURRENCY order by "
                                "CURRENCY_NO"));
        // The currency's key is kept as item data, so the choice below is found by key and not by
        // its text.
        for (q.Open(); !q.Eof(); q.Next())
            CurrencyDBC->addItem(q.Fields(1).AsString(), q.Fields(0).AsFloat());
        // findData gives -1 when the base currency is not in the table; the maximum with 0 then
        // picks the first entry instead of an empty box.
        CurrencyDBC->setCurrentIndex(std::max(0, CurrencyDBC->findData(PsaBaseCurrencyNo())));
    }

    // toggled also fires when code changes the box, and the date picker and InsPsa2BtnClick rely
    // on that: their setChecked reads the lists again without a further call. The currency box
    // uses activated, which only a user's choice sends.
    connect(ByOrdCB, &QCheckBox::toggled, this, [this] { InitRefreshAll(); });
    connect(ByDateCB, &QCheckBox::toggled, this, [this] { InitRefreshAll(); });
    connect(CurrencyDBC, &QComboBox::activated, this, [this] { InitRefreshPsa(); });
    const auto pickDate = [this](QLineEdit* edit) {
        const QDate start = ParseDateText(edit->text());
        // Empty or unreadable text starts the picker at the server's date, not that of the
        // workstation.
        PickDateForm()->SetDate(start.isValid() ? start : ServerNow().date());
        if (ShowModal(PickDateForm()) != QDialog::Accepted)
            return;
        edit->setText(PickDateForm()->GetDate().toString(QStringLiteral("dd.MM.yyyy")));
        // With the period already on, the lists are read again directly. Otherwise ticking the box
        // does it through its signal, so either way the change leads to one refresh.
        if (ByDateCB->isChecked())
            InitRefreshAll();
        else
            ByDateCB->setChecked(true);
    };
    connect(dateSBtn, &QPushButton::clicked, this, [this, pickDate] { pickDate(DateSE); });
    connect(dateFBtn, &QPushButton::clicked, this, [this, pickDate] { pickDate(DateFE); });
    // Reads a list only when its tab comes up and its flag is set, so turning back and forth costs
    // no query. The payments page has no member of its own; it is taken to be the page that is
    // neither of the other two.
    connect(PsaNotPC, &QTabWidget::currentChanged, this, [this] {
        QWidget* page = PsaNotPC->currentWidget();
        if (page == JobPage && FJobStale)
            InitRefreshJob();
        else if (page == NotPage && NotPage && FNotStale)
            InitRefreshNot();
        else if (page != JobPage && page != NotPage && FPsaStale)
            InitRefreshPsa();
    });
    const auto sortBy = [](TQuery& q, QString& order, QString& dir, int section) {
        if (!q.Active() || section < 0 || section >= q.FieldCount())
            return false;
        // The header reports the logical section, which does not change when columns are moved on
        // the screen, so it can index the query's fields. A closed query has no fields, hence the
        // test above.
        order = q.Fields(section).FieldName();
        // Column and direction are kept per list in the members passed in. The refresh that
        // follows hands the order to OrderClause, so a click on a column outside the map falls
        // back to the date.
        ToggleSortOrder(order, dir);
        return true;
    };
    connect(PsaDBG->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this, sortBy](int section) {
                if (sortBy(*FPsa, FPsaOrder, FPsaDir, section))
                    InitRefreshPsa();
            });
    connect(JobsG->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this, sortBy](int section) {
                if (sortBy(*FJob, FJobOrder, FJobDir, section))
                    InitRefreshJob();
            });
    connect(PsaDBG, &QTableView::doubleClicked, this, [this] { PsaUpdateItemClick(); });
    // The list's pop-up menu: each item as its button, and enabled with it.
    PsaDBG->setContextMenuPolicy(Qt::ActionsContextMenu);
    const auto item = [this](const char* name, const QString& text, QPushButton* follows,
                             std::function<void()> slot) {
        auto* a = new QAction(text, PsaDBG);
        a->setObjectName(QLatin1String(name));
        PsaDBG->addAction(a);
        connect(a, &QAction::triggered, this, std::move(slot));
        // ApplyPaymentRowState goes through these pairs to give each action the state of its
        // button, so an item added here needs no code of its own there.
        FMenuFollows.append({a, follows});
        return a;
    };
    item("InsPsaItem", QStringLiteral("&Добавить"), InsPsaBtn, [this] { InsPsaItemClick(); });
    item("PsaUpdateItem", QStringLiteral("&Изменить"), PsaUpdBtn, [this] { PsaUpdateItemClick(); });
    item("PsaDeleteItem", QStringLiteral("&Удалить"), PsaDelBtn, [this] { PsaDeleteItemClick(); });
    item("InsPsa1Item", QStringLiteral("&Оплатить счет"), InsPsa1Btn,
         [this] { InsPsa1BtnClick(); });
    item("PayAllItem", QStringLiteral("Оплатить весь остаток"), PayAllBtn,
         [this] { PayAllBtnClick(false); });
    // Enabled with its button, and with no action of its own.
    item("PaySelItem", QStringLiteral("Оплатить выделенные счета"), PaySelBtn, [] {});
    item("UpdOrgItem", QStringLiteral("&Открыть карту организации"), UpdOrgBtn,
         [this] { UpdOrgItemClick(); });
    // Both signals are needed: a reset can leave the list empty or on another row, and a move to
    // another row changes whether it may be deleted and whether it has an organisation.
    connect(FPsaModel, &QAbstractItemModel::modelReset, this, [this] { ApplyPaymentRowState(); });
    connect(PsaDBG->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { ApplyPaymentRowState(); });
    connect(InsPsaBtn, &QPushButton::clicked, this, [this] { InsPsaItemClick(); });
    connect(InsPsa1Btn, &QPushButton::clicked, this, [this] { InsPsa1BtnClick(); });
    connect(PayAllBtn, &QPushButton::clicked, this, [this] { PayAllBtnClick(false); });
    connect(PaySelBtn, &QPushButton::clicked, this, [this] { PayAllBtnClick(true); });
    connect(PreOrgBtn, &QPushButton::clicked, this, [this] { InsPsaPreBtnClick(true); });
    connect(PreKliBtn, &QPushButton::clicked, this, [this] { InsPsaPreBtnClick(false); });
    connect(StoOrgBtn, &QPushButton::clicked, this, [this] { InsStoBtnClick(true); });
    connect(StoKliBtn, &QPushButton::clicked, this, [this] { InsStoBtnClick(false); });
    connect(Psa2OrgBtn, &QPushButton::clicked, this, [this] { InsPsa2BtnClick(true); });
    connect(Psa2KliBtn, &QPushButton::clicked, this, [this] { InsPsa2BtnClick(false); });
    connect(PsaUpdBtn, &QPushButton::clicked, this, [this] { PsaUpdateItemClick(); });
    connect(PsaDelBtn, &QPushButton::clicked, this, [this] { PsaDeleteItemClick(); });
    connect(RefreshBtn, &QPushButton::clicked, this, [this] { InitRefreshPsa(); });
    connect(UpdOrgBtn, &QPushButton::clicked, this, [this] { UpdOrgItemClick(); });
    // A user who may not see the payments gets the other sub-pages only.
    if (HasUserFunction(CardRight::PaymentsHidden)) {
        // The tab is hidden, not removed, so the indexes stay as they were: 1 is the records tab
        // when there is one and the services tab otherwise. The change of tab goes through the
        // connection above, which reads that list if it is stale.
        PsaNotPC->setTabVisible(PsaNotPC->indexOf(psaPage), false);
        PsaNotPC->setCurrentIndex(1);
    }
}

TPsaListFilter TPatCardPayments::Filter() const
{
    // Order is left at its default, since the payments and the services are sorted separately;
    // each refresh adds its own.
    TPsaListFilter f;
    f.PerNo = FPerNo;
    f.ByPeriod = ByDateCB->isChecked();
    f.From = ParseDateText(DateSE->text().trimmed());
    f.To = ParseDateText(DateFE->text().trimmed());
    if (ByOrdCB->isChecked())
        f.OrdNo = Courses().CurrentCourse();
    f.PmtNo = Courses().PayMethodFilter();
    f.ShowHidden = CardShowsHidden(this);
    return f;
}

// --- lists ---------------------------------------------------------------------------------------

void TPatCardPayments::InitRefreshAll()
{
    // With the box ticked but no current course the plain caption is shown, which agrees with
    // Filter: the course key is then 0 and the lists are not narrowed. Changing the text does not
    // send toggled, so this cannot call itself.
    const double course = Courses().CurrentCourse();
    if (ByOrdCB->isChecked() && course > 0) {
        ByOrdCB->setText(QStringLiteral("По счету ") + KeyText(course));
        ByOrdCB->setStyleSheet(QStringLiteral("background: maroon; color: white;"));
    } else {
        ByOrdCB->setText(QStringLiteral("По счету"));
        ByOrdCB->setStyleSheet(QString());
    }
    // The records page's twin box takes the same text.
    if (TPatientForm* card = Card())
        if (QWidget* records = card->Page(CardTab::Records))
            if (auto* twin = records->findChild<QCheckBox*>(QStringLiteral("ByOrdCB1")))
                twin->setText(ByOrdCB->text());
    RefreshLists();
}

void TPatCardPayments::RefreshLists()
{
    // Everything is marked first and then just the list on show is read, which clears its own
    // flag. The other two wait for the tab change handler.
    FPsaStale = FJobStale = FNotStale = true;
    if (PsaNotPC->currentWidget() == JobPage)
        InitRefreshJob();
    else if (NotPage && PsaNotPC->currentWidget() == NotPage)
        InitRefreshNot();
    else
        InitRefreshPsa();
}

void TPatCardPayments::InitRefreshNot()
{
    if (!FNotes)
        return;
    // Takes the course key alone from the filter: 0 lifts the restriction. The period and the
    // method do not go to the records list.
    FNotes->SetCourseFilter(Filter().OrdNo);
    FNotes->InitRefresh();
    FNotStale = false;
}

void TPatCardPayments::CourseChanged()
{
    // The courses' "ФО:" filters the payments too: a list read with another method than the one
    // now chosen is read again, so that the balances and the amounts "Оплатить весь остаток"
    // proposes weigh the listed courses against their own payments only.
    const bool otherMethod =
        !FPsaStale && FPsa->Active() &&
        FPsa->ParamValue(QStringLiteral("PmtNo")).toDouble() != Courses().PayMethodFilter();
    // A stale list needs no comparison, as it will be read with the new method anyway. Reopen
    // clears old parameters, so PmtNo is there only if the list on show was read with that filter:
    // read with method 3, and the filter now off, 3 against 0 leads to a new read.
    if (ByOrdCB->isChecked() || otherMethod)
        InitRefreshAll();
    else
        RecalcBalances(); // the due amount follows the courses list
    UpdateCommands();
}

double TPatCardPayments::CurrentPsa() const
{
    return FPsa->Active() && !FPsa->IsEmpty()
               ? FPsa->FieldByName(QStringLiteral("PSA_NO")).AsFloat()
               : 0;
}

void TPatCardPayments::InitRefreshPsa(double locate)
{
    // The key is taken before Reopen closes the query. An explicit `locate` wins over
    // CardStartPaymentNo, and that over the row the list stood on.
    double key = CurrentPsa();
    if (CardStartPaymentNo != 0)
        key = std::exchange(CardStartPaymentNo, 0);
    if (locate != 0)
        key = locate;
    TPsaListFilter f = Filter();
    f.Order = FPsaOrder;
    QVariantMap params;
    const QString sql = PsaListSql(f, params);
    if (!Reopen(*FPsa, sql, params, QStringLiteral("PSA_NO"), key))
        return;
    // The columns in their order on the card; the operation's name takes what the others leave
    // (KeepColumnsSizedAndFitted), so none is widened here.
    ArrangeGridColumns(
        PsaDBG, *FPsa,
        {QStringLiteral("PSA_NO"), QStringLiteral("PSA_DATE"), QStringLiteral("PSA_PAYT_NAME"),
         QStringLiteral("CALC_CHECK"), QStringLiteral("PMT_NAME"), QStringLiteral("PSA_SUM_KRE"),
         QStringLiteral("CUR_DENOTE"), QStringLiteral("PSA_SUM_DEB"),
         QStringLiteral("CUR_DENOTE_1"), QStringLiteral("PSA_ORD_NO"), QStringLiteral("PSA_ORG_NO"),
         QStringLiteral("PSA_DOC_NO"), QStringLiteral("PSA_MED_NO"), QStringLiteral("PSA_ME3_NO"),
         QStringLiteral("PSA_ME4_NO"), QStringLiteral("PSA_USD_RATE"), QStringLiteral("KRE_CALC"),
         QStringLiteral("DEB_CALC")},
        0);
    // The balances are summed from the rows just read and the commands are set last, because they
    // look at the current row. When the read fails, the earlier sums stay on the screen.
    RecalcBalances();
    FPsaStale = false;
    UpdateCommands();
}

void TPatCardPayments::InitRefreshJob()
{
    // Read before Reopen closes the query, so that the list comes back to the same service if the
    // filters still show it.
    const double key = FJob->Active() && !FJob->IsEmpty()
                           ? FJob->FieldByName(QStringLiteral("OJB_NO")).AsFloat()
                           : 0;
    TPsaListFilter f = Filter();
    f.Order = FJobOrder;
    QVariantMap params;
    const QString sql = JobListSql(f, params);
    if (!Reopen(*FJob, sql, params, QStringLiteral("OJB_NO"), key))
        return;
    // The columns in their order on the card, the specialists' keys last; the service's name
    // takes what the others leave (KeepColumnFitted), so the date first keeps its own width.
    ArrangeGridColumns(
        JobsG, *FJob,
        {QStringLiteral("OJB_DATE"), QStringLiteral("DIA_CODE"), QStringLiteral("JOB_DENOTE"),
         QStringLiteral("JOB_NAME"), QStringLiteral("OJB_JOB_QNT"), QStringLiteral("OJB_JOB_PRC"),
         QStringLiteral("CALC_TOT_PRC"), QStringLiteral("CALC_TOT_PRK"),
         QStringLiteral("CUR_DENOTE"), QStringLiteral("PER_FULL_NAME"),
         QStringLiteral("PER_FULL_NAME_1"), QStringLiteral("OJB_ORD_NO"),
         QStringLiteral("CALC_CHECK"), QStringLiteral("OBJ_CODE"), QStringLiteral("OJB_DOC_NO"),
         QStringLiteral("OJB_MED_NO")},
        0);
    FJobStale = false;
}

// Puts a recomputed balance into the card's field and not into the database; WriteStoredBalances
// does that part, inside a payment's transaction.
void TPatCardPayments::StoreBalance(const char* field, double value)
{
    TPatientForm* card = Card();
    // A card whose own data may not be stored (right 100027) has nothing to store them with.
    if (!card || !FWritable || !card->Writable())
        return;
    const QVariant now = card->FieldValue(QLatin1String(field));
    if (Kopecks(now.toDouble()) == Kopecks(value))
        return; // unchanged (an empty balance is 0): nothing for OK to store
    // Stored with the card on OK; closing the card without an edit neither asks nor stores it.
    card->SetField(QLatin1String(field), RoundMoney(value));
    card->MarkRecomputed();
}

void TPatCardPayments::WriteStoredBalances()
{
    TPatientForm* card = Card();
    // Writes only for a card that is editing an existing row and that this user may change. In any
    // other state the figures are left to the card's own storing.
    if (!card || !FWritable || !card->Writable() || !card->Udi().Active() ||
        card->Udi().State() != TQuery::TState::Edit)
        return;
    // Computed anew from the client's key. FBalances would not do, since it covers just the listed
    // rows, and a period or course filter leaves some of the operations out.
    std::vector<std::pair<QString, double>> balances{
        {QStringLiteral("PER_SALDO_RUB"), RoundMoney(ClientOwnSaldo(FPerNo))},
        {QStringLiteral("PER_SALDO_USD"), RoundMoney(ClientOrgSaldo(FPerNo))},
        {QStringLiteral("PER_SUM_DEB"), RoundMoney(GetClientDebitSum(FPerNo))}};
    if (card->DiscAutoCB && card->DiscAutoCB->isChecked()) {
        const double rateOfPay = CalcAccumDiscount(FPerNo);
        // A result of -1 or less means there is no rate to set, and the stored one stays; 0 is a
        // proper rate and is written.
        if (rateOfPay > -1)
            balances.emplace_back(QStringLiteral("PER_RATE_PAY"), RoundMoney(rateOfPay));
    }
    for (const auto& [field, value] : balances) {
        // The column name is pasted into the statement, which is possible because the names come
        // from the list above; the value and the key are bound.
        ExecSqlText(QStringLiteral("update PERSONS set %1 = :Value where PER_NO = :PerNo").arg(field),
                    {{QStringLiteral("Value"), value}, {QStringLiteral("PerNo"), FPerNo}});
        card->FieldStored(field, value);
    }
}

bool TPatCardPayments::WithBalancesStored(const std::function<bool()>& op)
{
    // The card holds no transaction of its own: the payment's editor then commits inside this
    // one, and the client's balances are written just before that commit, as the card's OK would
    // write them, so that a Cancel of the card leaves them agreeing with the stored payments.
    TDatabase& db = RequireMainDatabase();
    TTransactionScope tx(&db);
    // The hook runs inside this transaction just before the editor's commit, so the payment and
    // the balances are stored together.
    const int hook = db.AddBeforeContinue([this] { WriteStoredBalances(); });
    bool done = false;
    try {
        done = op();
    } catch (...) {
        // The hook holds `this`, so it has to go on both ways out. Left in place, it would write
        // balances at later commits that have nothing to do with this payment, even after the part
        // is gone.
        db.RemoveBeforeContinue(hook);
        throw;
    }
    db.RemoveBeforeContinue(hook);
    // What the operation left in this transaction (a delete, a receipt's mark) goes with them too.
    if (done && tx.Began() && db.InTransaction())
        WriteStoredBalances();
    // Reached when the operation returned false too; only an exception goes past it. The caller
    // gets the operation's own answer, which tells whether something was stored.
    tx.Commit();
    return done;
}

void TPatCardPayments::RecalcBalances()
{
    if (!FPsa->Active())
        return;
    // The whole struct is replaced, so Due has to be set after this line; set before, it would be
    // lost.
    FBalances = SumBalances(*FPsa);
    // Every box is in the base currency, as the computed columns are: "Валюта:" only refreshes.
    const double course = ByOrdCB->isChecked() ? Courses().CurrentCourse() : 0;
    // With a course chosen the sum due is the total of that course, read fresh from the database;
    // without one it is what the courses list gives for the courses it shows.
    FBalances.Due = course > 0 ? CourseRow(course).TotalPay : Courses().KoTotal();
    const TCardBalances& b = FBalances;
    const auto show = [](QLineEdit* e, double v, bool colour = false) {
        // Two decimals with a point, whatever the locale, and the padding trimmed off: 1234.5
        // shows as "1234.50".
        e->setText(QString::asprintf("%10.2f", RoundMoney(v)).trimmed());
        // Only the four balances are coloured, and 0 counts as green.
        if (colour)
            e->setStyleSheet(v >= 0 ? Green : Red);
    };
    show(KreOrgE, b.KreOrg);
    show(DebOrgE, b.DebOrg);
    show(SalOrgE, b.SalOrg(), true);
    show(KrePerE, b.KrePer);
    show(DebPerE, b.DebPer);
    show(SalPerE, b.SalPer(), true);
    show(KreTotE, b.KreTot());
    show(DebTotE, b.DebTot());
    show(PreSumKreE, b.Undercharged());
    show(PreSumDebE, b.RemainingToPay());
    show(PreTotOE, b.PreOrg);
    show(PreTotKE, b.PrePer);
    show(StoTotOE, b.StoOrg);
    show(StoTotKE, b.StoPer);
    show(ZalTotE, b.Pledge);
    // These two get the client's key alone, so unlike the boxes above they do not depend on the
    // period, course or method chosen for the list.
    const double own = ClientOwnSaldo(FPerNo), byOrg = ClientOrgSaldo(FPerNo);
    show(SalRubE, own, true);
    show(SalUsdE, byOrg, true);
    StoreBalance("PER_SALDO_RUB", own);
    StoreBalance("PER_SALDO_USD", byOrg);
    const double income = GetClientDebitSum(FPerNo);
    show(DebPerE1, income);
    StoreBalance("PER_SUM_DEB", income);
    if (TPatientForm* card = Card(); card && card->DiscAutoCB && card->DiscAutoCB->isChecked()) {
        const double rateOfPay = CalcAccumDiscount(FPerNo);
        if (rateOfPay > -1)
            StoreBalance("PER_RATE_PAY", rateOfPay);
    }
}

// --- commands ------------------------------------------------------------------------------------

void TPatCardPayments::UpdateCommands()
{
    // Called after a refresh and after a change of course, because the rights, the course box and
    // the courses list all play a part. The click handlers test the state of their buttons, so
    // what is set here also decides what a menu item or a call from code may do.
    const bool readOnly = !FWritable || HasUserFunction(PsaRight::ReadOnly);
    // Prepayments only: no other new operation, nor a take-off.
    const bool newOps = !readOnly && !HasUserFunction(CardRight::PrepaymentOnly);
    const bool courses = Courses().Available();
    const bool byOrd = ByOrdCB->isChecked();
    ByOrdCB->setEnabled(courses);
    // Prepayments need only the right to write; a user limited to them keeps these two buttons
    // while the other new operations go off.
    for (QPushButton* b : {PreOrgBtn, PreKliBtn})
        b->setEnabled(!readOnly);
    for (QPushButton* b : {InsPsaBtn, StoOrgBtn, StoKliBtn})
        b->setEnabled(newOps);
    InsPsa1Btn->setEnabled(newOps && courses && !HasUserFunction(CardRight::PayInvoiceOff));
    // The pay-all commands work on the listed courses only when no single course is chosen; they
    // close the courses they pay, which a reader of courses (right 100035) may not.
    const bool closing = !HasUserFunction(CardRight::CoursesReadOnly);
    PayAllBtn->setEnabled(!readOnly && courses && !byOrd && closing);
    PaySelBtn->setEnabled(!readOnly && courses && !byOrd && closing);
    // A payment from a deposit is a take-off and "Оплатить счет": with either refused, it is too
    // (it would otherwise do nothing).
    Psa2OrgBtn->setEnabled(StoOrgBtn->isEnabled() && InsPsa1Btn->isEnabled());
    Psa2KliBtn->setEnabled(StoKliBtn->isEnabled() && InsPsa1Btn->isEnabled());
    PsaUpdBtn->setText(HasUserFunction(PsaRight::ReadOnly) ? QStringLiteral("Открыть для просмотра")
                                                           : QStringLiteral("&Изменить"));
    // Has to come last: it copies the state of the buttons to the menu items, so a button changed
    // after it would leave its item behind.
    ApplyPaymentRowState();
}

void TPatCardPayments::ApplyPaymentRowState()
{
    const bool readOnly = !FWritable || HasUserFunction(PsaRight::ReadOnly);
    const bool any = FPsa->Active() && !FPsa->IsEmpty();
    const bool verified = any && FPsa->FieldByName(QStringLiteral("PSA_CHECK")).AsInteger() == 1;
    // A verified operation, PSA_CHECK = 1, cannot be deleted.
    PsaDelBtn->setEnabled(!readOnly && any && !verified);
    // Stays on for a reader and for a verified operation too: the editor can still show the row,
    // and CanEditPayment is asked on the click.
    PsaUpdBtn->setEnabled(any);
    UpdOrgBtn->setEnabled(any && FPsa->FieldByName(QStringLiteral("PSA_ORG_NO")).AsFloat() != 0);
    // Runs after the three buttons above have been set, so that their items take the new state and
    // not that of the previous row.
    for (const auto& [action, button] : FMenuFollows) {
        action->setEnabled(button->isEnabled());
        if (button == PsaUpdBtn) // "Открыть для просмотра" for a reader
            action->setText(button->text());
    }
}

// Fills the client's part of the shared defaults. With `fromCourse` it stops before the payer, the
// method and the course keys, and the caller must set these itself; otherwise values of an earlier
// payment could remain. The sums are left to the caller in both cases.
void TPatCardPayments::FillClientContext(bool fromCourse)
{
    TPaymentDefaults& d = PaymentDefaults();
    d.PerNo = FPerNo;
    d.Deposit = FBalances.Pledge;
    d.ClientSaldoRub = ClientOwnSaldo(FPerNo);
    if (fromCourse)
        return;
    d.OrgNo = ClientField("PER_ORG_NO");
    d.PmtNo = ClientField("PER_PMT_NO");
    // A payment that is not tied to a course starts without division, course and documents.
    // TakeCourseDefaults may fill them afterwards, so it has to be called after this function.
    d.DivNo = d.OrdNo = d.DocNo = d.MedNo = d.Me3No = d.Me4No = 0;
}

// The common end of the commands that add an operation; the shared defaults must be complete
// before the call. It returns true only if the editor stored the operation.
bool TPatCardPayments::InsertPayment()
{
    if (!EnsureClientStored(this)) {
        // No editor opens to use what the caller has filled in, so the defaults are reset here,
        // with the method handed on; they would otherwise turn up in the next payment.
        PaymentDefaults().ResetAfterEditor(PaymentDefaults().PmtNo);
        return false;
    }
    const bool stored = WithBalancesStored([this] { return RunPaymentEditor(0, FPsa.get()); });
    // The list is read again even if the editor was cancelled. The services are just marked and
    // wait until their tab is shown.
    InitRefreshPsa();
    FJobStale = true;
    return stored;
}

bool TPatCardPayments::InsPsaItemClick()
{
    // The menu item leads here as well, so the button's state is tested again; it carries the
    // rights worked out in UpdateCommands.
    if (!InsPsaBtn->isEnabled())
        return false;
    const double course = ByOrdCB->isChecked() ? Courses().CurrentCourse() : 0;
    if (course > 0) {
        // Asked before the defaults are touched, so a refusal leaves them as they were.
        if (!CanAddPayment(course))
            return false;
        const TCourseRow c = CourseRow(course);
        FillClientContext(true);
        TPaymentDefaults& d = PaymentDefaults();
        // A payment tied to a course takes the payer and the method from the course and not from
        // the client's card, where they may differ.
        d.OrgNo = c.OrgNo;
        d.PmtNo = c.PmtNo;
        TakeCourseDefaults(d, course, c);
    } else {
        FillClientContext(false);
        // Without a course there is no sum to propose; zeros also replace whatever an earlier
        // command left.
        PaymentDefaults().SumKre = PaymentDefaults().SumDeb = 0;
    }
    return InsertPayment();
}

bool TPatCardPayments::InsPsa1BtnClick()
{
    if (!InsPsa1Btn->isEnabled())
        return false;
    const double course = Courses().CurrentCourse();
    // Unlike InsPsaItemClick, this command needs a current course even when the course box is not
    // ticked, as the course is what it pays.
    if (course <= 0) {
        ShowMessage(QStringLiteral("Не выбран счет для оплаты."));
        return false;
    }
    if (!CanAddPayment(course))
        return false;
    const TCourseRow c = CourseRow(course);
    FillClientContext(false);
    TPaymentDefaults& d = PaymentDefaults();
    // The course's payer and method are used only when the lists are narrowed to it. Otherwise
    // those of the client's card, set by FillClientContext, stay.
    if (ByOrdCB->isChecked()) {
        d.OrgNo = c.OrgNo;
        d.PmtNo = c.PmtNo;
    }
    TakeCourseDefaults(d, course, c);
    // Both sides take the course's currency, the one its total is held in.
    d.CurKreNo = d.CurDebNo = c.CrnNo;
    const bool stored = InsertPayment();
    // The courses list shows what has been paid, so it is rebuilt, but only when something was
    // stored.
    if (stored)
        Courses().Rebuild();
    return stored;
}

bool TPatCardPayments::PayAllBtnClick(bool selected)
{
    // With the lists narrowed to one course there is nothing more to gather, so the call becomes a
    // payment of that course, with its own checks.
    if (ByOrdCB->isChecked())
        return InsPsa1BtnClick();
    // The payment is followed by closing the paid courses: a reader of courses is refused before
    // anything is stored, not left with a payment whose courses stay open.
    if (HasUserFunction(CardRight::CoursesReadOnly)) {
        ShowWarning(QStringLiteral("Право доступа к счетам только для чтения."));
        return false;
    }
    // Comes after the warning above on purpose: the same right also disables the buttons, and the
    // user would otherwise get no reason for the refusal.
    if (!(selected ? PaySelBtn : PayAllBtn)->isEnabled())
        return false;
    const QString question =
        selected ? QStringLiteral("Этот режим позволяет оплатить полную сумму всех выделенных "
                                  "счетов, однако осуществляется БЕЗ ПРИВЯЗКИ ОПЕРАЦИИ к "
                                  "конкретному счету и специалисту. Для ввода операций с "
                                  "привязкой к счетам используйте функцию \"Оплатить счет\". "
                                  "Продолжить операцию? ")
                 : QStringLiteral("Этот режим позволяет оплатить весь остаток, однако "
                                  "осуществляется БЕЗ ПРИВЯЗКИ ОПЕРАЦИИ к конкретному счету и "
                                  "специалисту. Для ввода операций с привязкой к счетам "
                                  "используйте функцию \"Оплатить счет\". Продолжить операцию? ");
    if (!AskYesNo(question))
        return false;
    FillClientContext(false);
    TPaymentDefaults& d = PaymentDefaults();
    // Not tied to a course: the client pays himself, whatever his paying organisation.
    d.OrgNo = 0;
    // An active method filter wins over the client's own method, since the sums were gathered from
    // courses and payments of that method; 0 leaves the client's.
    const double pmt = Courses().PayMethodFilter();
    if (pmt > 0)
        d.PmtNo = pmt;
    // The current course supplies just the currency. Without one, or with none set on it, the
    // currency defaults are left as they are.
    const TCourseRow c = CourseRow(Courses().CurrentCourse());
    if (c.CrnNo > 0)
        d.CurKreNo = d.CurDebNo = c.CrnNo;
    if (selected) {
        d.SumKre = d.SumDeb = Courses().SelectedTotal();
        d.PresetName = QStringLiteral("По счетам: ") + Courses().SelectedCoursesText();
    } else {
        // Both sums come from FBalances as last computed, so they follow the filters of the list
        // on the screen and the courses now listed.
        d.SumKre = FBalances.Undercharged();
        d.SumDeb = FBalances.RemainingToPay();
    }
    const bool stored = InsertPayment();
    if (stored) {
        Courses().CloseSelected();
        Courses().Rebuild();
        // InsertPayment has read the list already, but closing and rebuilding the courses can
        // change their total, and the sum due in the balances is taken from it.
        InitRefreshPsa();
    }
    return stored;
}

bool TPatCardPayments::InsPsaPreBtnClick(bool org)
{
    if (!(org ? PreOrgBtn : PreKliBtn)->isEnabled())
        return false;
    FillClientContext(false);
    TPaymentDefaults& d = PaymentDefaults();
    // SumBalances gathers operations of type R as deposits, and the organisation set below decides
    // on which side: 0 makes it the client's.
    d.PresetType = QStringLiteral("R");
    d.OrgNo = org ? ClientField("PER_ORG_NO") : 0;
    d.SumKre = d.SumDeb = 0;
    return InsertPayment();
}

bool TPatCardPayments::InsStoBtnClick(bool org)
{
    if (!(org ? StoOrgBtn : StoKliBtn)->isEnabled())
        return false;
    FillClientContext(false);
    TPaymentDefaults& d = PaymentDefaults();
    d.PresetType = QStringLiteral("S");
    d.OrgNo = org ? ClientField("PER_ORG_NO") : 0;
    // What may be taken is the deposit still held on that side.
    const double cap = std::max(0.0, FBalances.TakeOffCap(org));
    // Replaces the balance that FillClientContext has just put there, so it must follow that call:
    // for a take-off the limit is the deposit and not the client's balance.
    d.ClientSaldoRub = cap;
    d.SumKre = 0;
    // A take-off is a negative payment, and the smaller amount counts: a course total of 5000 with
    // 3000 on deposit proposes -3000, and a total of 2000 proposes -2000. With no current course
    // the proposal is 0.
    d.SumDeb = -std::min(CourseRow(Courses().CurrentCourse()).TotalPay, cap);
    return InsertPayment();
}

bool TPatCardPayments::InsPsa2BtnClick(bool org)
{
    // Tested before anything else, because the steps below change the course box and the shared
    // defaults.
    if (!(org ? Psa2OrgBtn : Psa2KliBtn)->isEnabled())
        return false;
    const double course = Courses().CurrentCourse();
    if (course <= 0) {
        ShowMessage(QStringLiteral("Не выбран счет для оплаты."));
        return false;
    }
    // Clearing a ticked box reads the payments again through its signal, so the deposit limit is
    // worked out from the operations of all courses and not of this one alone.
    ByOrdCB->setChecked(false);
    PaymentDefaults().WithdrawalName =
        QStringLiteral("Снято с предоплаты на счет ") + KeyText(course);
    // Two operations follow each other, each with its own editor and its own transaction, and the
    // payment starts only if the take-off was stored.
    const bool taken = InsStoBtnClick(org);
    // Cleared whether or not the take-off was stored, so that a later plain take-off does not
    // carry this course's name.
    PaymentDefaults().WithdrawalName.clear();
    if (!taken)
        return false;
    return InsPsa1BtnClick();
}

bool TPatCardPayments::PsaUpdateItemClick()
{
    const double key = CurrentPsa();
    // A key of 0 means that no row is selected; double-clicking comes here too, so neither case
    // may open the editor, which takes 0 as a new operation.
    if (key == 0 || !CanEditPayment(key))
        return false;
    // Of the shared defaults only the client's balance is set here, since the operation already
    // exists and is opened by its key.
    PaymentDefaults().ClientSaldoRub = ClientOwnSaldo(FPerNo);
    const bool stored =
        WithBalancesStored([this, key] { return RunPaymentEditor(key, FPsa.get()); });
    // Read again after a cancel as well. The refresh keeps to the current row, so the edited
    // operation stays selected if the filters still show it.
    InitRefreshPsa();
    return stored;
}

bool TPatCardPayments::PsaDeleteItemClick()
{
    if (!PsaDelBtn->isEnabled())
        return false;
    // The deletion goes through the same wrapper as the editor, so the client's balances are
    // written in the transaction that removes the operation. A refusal ends here with the list
    // untouched.
    if (!WithBalancesStored([this] { return DeletePaymentOperation(CurrentPsa()); }))
        return false;
    // InitRefreshPsa goes back to the row the query stands on, so the query has to leave the
    // deleted row first; its key would not be found again.
    ReopenAtPrior(FPsa.get(), QStringLiteral("PSA_NO"));
    InitRefreshPsa();
    FJobStale = true;
    return true;
}

bool TPatCardPayments::UpdOrgItemClick()
{
    if (!FPsa->Active() || FPsa->IsEmpty())
        return false;
    const double org = FPsa->FieldByName(QStringLiteral("PSA_ORG_NO")).AsFloat();
    // An operation on the client's own account has no organisation card to open.
    if (org == 0 || !UdiDM())
        return false;
    const double key = CurrentPsa();
    const bool stored = RunOrgCard(UdiDM()->Query(QStringLiteral("UdiOrgQuery")), nullptr, org);
    // The row's key is handed to the refresh through CardStartPaymentNo, which InitRefreshPsa
    // takes and clears, so the list returns to the operation the card was opened from.
    CardStartPaymentNo = key;
    InitRefreshPsa();
    return stored;
}

// --- registration --------------------------------------------------------------------------------

void RegisterCardPayments()
{
    RegisterClientCardTab(CardTab::Payments,
                          [](double perNo, bool writable, QWidget* parent) -> QWidget* {
                              // The parent goes in with the constructor because the refresh on the
                              // next line walks up from it to find the card and the courses list.
                              // Only the payments are read at once; the other tabs follow when
                              // they are shown.
                              auto* part = new TPatCardPayments(perNo, writable, parent);
                              part->InitRefreshPsa();
                              return part;
                          });
}
