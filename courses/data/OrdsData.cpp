/*
 * Keeps one course (an ORDERS row) open for editing next to lists of its diagnosis, service and
 * material lines, and carries out the work on those lines: rights checks, entry, deletion,
 * pricing, done marks, copies, change log and receipt. OpenCourse loads the row and puts it in
 * edit mode, then CourseOpened resets the shared state and fills the lists. Line changes go
 * straight to the database; CalcJobsSum and CalcStfsSum then read the sums again and CalcOrdTotals
 * puts the results into the open row's buffer. StoreOrdTotals does the same arithmetic without an
 * open row and writes ORDERS directly. Keys and amounts travel as doubles, with 0 standing for
 * "none".
 */
#include "courses/data/OrdsData.h"

#include "core/db/Database.h"
#include "core/db/DbError.h"
#include "core/db/OwnIndexes.h"
#include "core/db/Query.h"
#include "core/db/SharedQueries.h"
#include "core/db/TableKeys.h"
#include "core/lib/Amounts.h"
#include "core/lib/BaseData.h"
#include "core/lib/BaseLib.h"
#include "core/lib/BaseLibEdit.h"
#include "core/lib/IniFile.h"
#include "core/lib/LibData.h"
#include "core/lib/Messages.h"
#include "core/shell/MainState.h"
#include "core/shell/UserRights.h"
#include "core/ui/Dialogs.h"
#include "finance/fiscal/SparkUnit.h"
#include "finance/services/OjbsData.h"
#include "warehouse/ledger/StockRoutines.h"

#include <QPointer>

#include <algorithm>
#include <cmath>

namespace {

// Table numbers handed to the key service for new ORDDIA and ORDJOB keys. The number has to belong
// to the table being inserted into; the one for ORDSTF is written out at its two uses below.
constexpr int OrdDiaTable = 138;
constexpr int OrdJobTable = 141;
// Key of the CURRENCY row whose rate is stored in a line as OJB_USD_RATE. It is a double because
// it is compared with, and bound beside, keys that are carried as doubles.
constexpr double UsdCurrency = 101;

// The static lives inside the function so that it exists from the first call on, whatever the
// start-up order. Being a QPointer, it turns null when its object is destroyed, for instance by a
// parent.
QPointer<TOrdsDM>& Instance()
{
    static QPointer<TOrdsDM> dm;
    return dm;
}

QString L(const char* s)
{
    return QString::fromUtf8(s);
}

// A number as the notes write it: plain decimal text.
QString NumText(double v)
{
    return QString::number(v, 'g', 15);
}

// Under the default rounding mode a tie goes to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
// The result follows the floating-point environment, so changing the rounding mode changes prices.
qint64 RoundEven(double v)
{
    return qint64(std::nearbyint(v));
}

// Accepts Russian and English words and 1/0, regardless of case and surrounding blanks. A null
// file, a missing key or a word that is not recognised ends in def, so the default decides in each
// unclear case.
bool IniYes(const TIniFile* ini, const QString& key, bool def)
{
    if (!ini)
        return def;
    const QString v = ini->ReadString(QStringLiteral("ЛЕЧЕНИЯ"), key).trimmed().toUpper();
    if (v == QStringLiteral("ДА") || v == QStringLiteral("YES") || v == QStringLiteral("1") ||
        v == QStringLiteral("TRUE"))
        return true;
    if (v == QStringLiteral("НЕТ") || v == QStringLiteral("NO") || v == QStringLiteral("0") ||
        v == QStringLiteral("FALSE"))
        return false;
    return def;
}

// The designed order or a column of the list's own (a whitelist: never text from outside).
QString OrderBy(const QString& order, bool desc, const QStringList& allowed, const QString& def)
{
    // The name is compared in upper case and the upper-case form is what goes into the text:
    // "obj_code" with desc gives "order by OBJ_CODE desc". An empty or unlisted name falls back to
    // def, and desc is then ignored.
    if (!order.isEmpty() && allowed.contains(order.toUpper()))
        return QStringLiteral("order by %1%2")
            .arg(order.toUpper(), desc ? QStringLiteral(" desc") : QString());
    return def;
}

// The map keys are parameter names without the colon, as SetParam takes them here.
void Bind(TQuery& q, const QVariantMap& params)
{
    for (auto it = params.begin(); it != params.end(); ++it)
        q.SetParam(it.key(), it.value());
}

// Callers read the result as the number of rows changed; DoneOjbs adds it up over its batches.
int Exec(TDatabase* db, const QString& sql, const QVariantMap& params)
{
    TQuery q(db);
    q.SetSql(sql);
    Bind(q, params);
    return q.ExecSql();
}

// Inserts one row per selected row with a key of the table from the key service, row by row.
int InsertWithKeys(TDatabase* db, int tableNo, const QString& table, const QString& key,
                   const QStringList& columns, const QString& select, const QVariantMap& params)
{
    TQuery source(db);
    source.SetSql(select);
    Bind(source, params);
    // The whole selection is read into memory and the source closed before the first insert, so
    // the inserts cannot disturb the rows still to be read.
    std::vector<QVector<QVariant>> rows;
    for (source.Open(); !source.Eof(); source.Next()) {
        QVector<QVariant> row;
        // Values are taken by position, not by name: the select list must give them in the order
        // of columns, without the key. A column added to one has to be added to the other.
        for (int i = 0; i < columns.size(); ++i)
            row << source.Fields(i).Value();
        rows.push_back(row);
    }
    source.Close();
    // Nothing selected is a normal outcome, such as a service without norms, and no transaction is
    // opened for it.
    if (rows.empty())
        return 0;
    QStringList names;
    for (int i = 0; i < columns.size(); ++i)
        names << QStringLiteral(":V%1").arg(i);
    // The rows go in together: Commit is reached only after the last insert, and an exception on
    // the way leaves the scope uncommitted.
    TTransactionScope scope(db);
    TQuery insert(db);
    // For two columns A and B of table T with key N the text becomes "insert into T (N, A, B)
    // values (:K, :V0, :V1)". The names are pasted in as they are, so they must come from code and
    // not from input.
    insert.SetSql(
        QStringLiteral("insert into %1 (%2, %3) values (:K, %4)")
            .arg(table, key, columns.join(QStringLiteral(", ")), names.join(QStringLiteral(", "))));
    for (const auto& row : rows) {
        // The statement is set once and rebound for each row; the key has to be fetched inside the
        // loop, as two rows may not share one.
        insert.SetParam(QStringLiteral("K"), double(NewTableKeyOn(*db, tableNo)));
        for (int i = 0; i < row.size(); ++i)
            insert.SetParam(QStringLiteral("V%1").arg(i), row[i]);
        insert.ExecSql();
    }
    scope.Commit();
    return int(rows.size());
}

// The line break after the last column is part of the contract: Columns() takes the text before it
// as the select list. Putting a break earlier would cut names out of the sort whitelist.
const char* const DiaSelect =
    "select ODI_NO, ODI_ORD_NO, ODI_DATE, ODI_OBJ_NO, OBJ_CODE, ODI_DIA_NO, ODI_LOC, ODI_DIA_OD, "
    "ODI_DIA_OS, DIA_CODE, DIA_TEXT, DIA_PIC, DIA_COLOR, ODI_DOC_NO, PER_FULL_NAME, "
    "PER_STAFF_CODE, ODI_TEXT\n"
    "from ORDDIA left join DIAGNOSES on (ODI_DIA_NO = DIA_NO) left join PERSONS on (ODI_DOC_NO = "
    "PER_NO) left join OBJECTS on (ODI_OBJ_NO = OBJ_NO)";

// CALC_TOT_PRC is price by quantity and CALC_TOT_PRK the same with the factor: price 100, quantity
// 2 and factor 0.9 give 200 and 180. CALC_CHECK marks a verified line, CALC_DONE one that has a
// date. The join to JOBS is an inner one, so a line is listed only if its service exists; the
// other joins may find nothing. PERSONS is joined four times, hence the numbered aliases. The
// select list must stay on one line for Columns().
const char* const JobSelect =
    "select OJB_NO, OJB_ORD_NO, OJB_DATE, OJB_TRF_NO, OJB_CHECK, OJB_JOB_NO, OJB_DOC_NO, "
    "OJB_MED_NO, OJB_ME3_NO, OJB_ME4_NO, OJB_JOB_PRC, OJB_JOB_KO, OJB_JOB_QNT, OJB_ODI_NO, "
    "(OJB_JOB_PRC*OJB_JOB_QNT) CALC_TOT_PRC, (OJB_JOB_PRC*OJB_JOB_QNT*OJB_JOB_KO) CALC_TOT_PRK, "
    "(case when OJB_CHECK = 1 then '#' else '-' end) CALC_CHECK, "
    "(case when OJB_DATE is null then '' else '\u2714' end) CALC_DONE, "
    "OBJ_CODE, OBJ_NO, DIA_CODE, DIA_TEXT, JOB_DENOTE, JOB_NAME, JOB_PIC, JOB_NAME_SHORT, "
    "CUR_DENOTE, D.PER_FULL_NAME, M.PER_FULL_NAME PER_FULL_NAME_1, M3.PER_FULL_NAME "
    "PER_FULL_NAME_2, M4.PER_FULL_NAME PER_FULL_NAME_3\n"
    "from ORDJOB OJ join JOBS on (OJB_JOB_NO = JOB_NO) left join DIAGNOSES on (OJB_DIA_NO = "
    "DIA_NO) left join OBJECTS on (OJB_OBJ_NO = OBJ_NO) left join CURRENCY on (OJB_JOB_CUR_NO = "
    "CURRENCY_NO) left join PERSONS D on (OJB_DOC_NO = D.PER_NO) left join PERSONS M on "
    "(OJB_MED_NO = M.PER_NO) left join PERSONS M3 on (OJB_ME3_NO = M3.PER_NO) left join PERSONS "
    "M4 on (OJB_ME4_NO = M4.PER_NO)";

// The amount is the price by OSF_STF_KRE, the same product that ReadStfSums adds up. OSF_ORD_NO
// and OSF_PAT_NO are not among the columns, which is why LogOsf takes them from the course when a
// line is deleted.
const char* const StfSelect =
    "select OSF_NO, OSF_DATE, OSF_OJB_NO, OSF_STF_NO, OSF_DOC_NO, STUFF_NAME, OSF_STF_GIV, "
    "OSF_STF_KRE, OSF_STF_PRC, OSF_WAR_NO, (OSF_STF_PRC*OSF_STF_KRE) CALC_TOT_PRC, UNIT_DENOTE, "
    "CUR_DENOTE, CAB_CODE, PER_FULL_NAME, PER_STAFF_CODE, OSF_PLA_NUM\n"
    "from ORDSTF join STUFF on (OSF_STF_NO = STUFF_NO) left join UNITS on (STUFF_UNIT_NO = "
    "UNIT_NO) left join CURRENCY on (OSF_STF_CUR_NO = CURRENCY_NO) left join CABINETS on "
    "(OSF_CAB_NO = CAB_NO) left join PERSONS on (OSF_DOC_NO = PER_NO)";

// Splits the list at top-level commas and keeps the last word of each piece, without its table
// alias. "(OJB_JOB_PRC*OJB_JOB_QNT) CALC_TOT_PRC" yields CALC_TOT_PRC and "D.PER_FULL_NAME" yields
// PER_FULL_NAME. A calculated column therefore needs an alias to be sortable by name.
QStringList Columns(const char* select)
{
    // The result names of a select list, for the order whitelist.
    QString head = QString::fromUtf8(select).section(QLatin1Char('\n'), 0, 0);
    // Seven characters are the word "select" and the blank after it, so the constants must start
    // with exactly that.
    head.remove(0, 7);
    QStringList out;
    int depth = 0;
    QString cur;
    for (QChar c : head) {
        if (c == QLatin1Char('('))
            ++depth;
        if (c == QLatin1Char(')'))
            --depth;
        // A comma within parentheses belongs to an expression and does not end the column.
        if (c == QLatin1Char(',') && depth == 0) {
            out << cur.trimmed().section(QLatin1Char(' '), -1).section(QLatin1Char('.'), -1);
            cur.clear();
        } else {
            cur += c;
        }
    }
    // The last column has no comma behind it and is added after the loop.
    out << cur.trimmed().section(QLatin1Char(' '), -1).section(QLatin1Char('.'), -1);
    return out;
}

} // namespace

// --- settings
// -------------------------------------------------------------------------------------

TOrdsSettings TOrdsSettings::Read(const TIniFile* ini)
{
    // Without a file, or with an unreadable value, the defaults given here apply: the three tabs
    // are visible, and in a paid course diagnoses and materials may be changed while services and
    // attributes may not.
    TOrdsSettings s;
    s.AutoDiaJobs = IniYes(ini, L("Вставлять услуги по диагнозам автоматически"), true);
    s.ShowDiasTab = IniYes(ini, L("Видимость закладки Диагнозы"), true);
    s.ShowJobsTab = IniYes(ini, L("Видимость закладки Услуги"), true);
    s.ShowStfsTab = IniYes(ini, L("Видимость закладки Материалы"), true);
    s.PaidDias = IniYes(ini, L("Исправлять диагнозы в оплаченном"), true);
    s.PaidJobs = IniYes(ini, L("Исправлять услуги в оплаченном"), false);
    // Two blanks before "в", as the key has always been written.
    s.PaidStfs = IniYes(ini, L("Исправлять материалы  в оплаченном"), true);
    s.PaidAttributes = IniYes(ini, L("Исправлять атрибуты в оплаченном"), false);
    // With no file the three tab indexes keep the values the type starts with.
    if (ini) {
        const QString sec = QStringLiteral("ЛЕЧЕНИЯ");
        s.DiasTabIndex = ini->ReadInteger(sec, L("Порядковый индекс закладки Диагнозы"), 0);
        s.JobsTabIndex = ini->ReadInteger(sec, L("Порядковый индекс закладки Услуги"), 0);
        s.StfsTabIndex = ini->ReadInteger(sec, L("Порядковый индекс закладки Материалы"), 0);
    }
    return s;
}

// --- list statements
// ------------------------------------------------------------------------------

TOrdSql DiaListSql(double ordNo, const QString& order, bool desc)
{
    // Worked out once, on the first call, since the select text does not change while the program
    // runs. The same holds for the two lists below.
    static const QStringList cols = Columns(DiaSelect);
    TOrdSql s;
    s.Text = QString::fromLatin1(DiaSelect) + QStringLiteral("\nwhere (ODI_ORD_NO = :OrdNo)\n") +
             OrderBy(order, desc, cols, QStringLiteral("order by ODI_DATE, OBJ_CODE, ODI_NO"));
    s.Params.insert(QStringLiteral("OrdNo"), ordNo);
    return s;
}

TOrdSql JobListSql(double ordNo, double odiNo, const QString& order, bool desc)
{
    static const QStringList cols = Columns(JobSelect);
    TOrdSql s;
    // The select holds a check mark outside Latin-1, so it has to be read as UTF-8, unlike the
    // other two.
    s.Text = QString::fromUtf8(JobSelect) + QStringLiteral("\nwhere (OJB_ORD_NO = :OrdNo)");
    s.Params.insert(QStringLiteral("OrdNo"), ordNo);
    // A diagnosis line key of 0 means no narrowing: the list then shows the services of the whole
    // course. The parameter is added only together with its condition, so text and parameters stay
    // matched.
    if (odiNo != 0) {
        s.Text += QStringLiteral("\nand (OJB_ODI_NO = :OdiNo)");
        s.Params.insert(QStringLiteral("OdiNo"), odiNo);
    }
    s.Text += QLatin1Char('\n') +
              OrderBy(order, desc, cols, QStringLiteral("order by OJB_DATE, OBJ_CODE, OJB_NO"));
    return s;
}

TOrdSql StfListSql(double ordNo, double ojbNo, const QString& order, bool desc)
{
    static const QStringList cols = Columns(StfSelect);
    TOrdSql s;
    // The condition is shared with ReadStfSums and CourseStfKeys, so the list, the totals and the
    // key set cover the same lines. Its parameter is bound as OrdNo just below.
    s.Text = QString::fromLatin1(StfSelect) + QStringLiteral("\nwhere ") + CourseStfsWhere();
    s.Params.insert(QStringLiteral("OrdNo"), ordNo);
    // As with services, 0 stands for all the material lines of the course.
    if (ojbNo != 0) {
        s.Text += QStringLiteral("\nand (OSF_OJB_NO = :OjbNo)");
        s.Params.insert(QStringLiteral("OjbNo"), ojbNo);
    }
    s.Text += QLatin1Char('\n') +
              OrderBy(order, desc, cols, QStringLiteral("order by OSF_DATE, STUFF_NAME, OSF_NO"));
    return s;
}

// --- totals
// ---------------------------------------------------------------------------------------

void ApplyOrdTotals(TOrdTotals& t, const TJobSums& all, const TJobSums& done, bool incStfs)
{
    // t.StfsPrice is an input here and must be filled before the call. For example, with all = 500
    // and 450 with the factor, done = 300 and 270, and materials 40 included, TotalPrcAll is 540,
    // TotalPayAll 490, TotalPrice 340 and TotalPay 310. The factor does not touch the materials.
    // With incStfs off, StfsPrice stays in t but enters none of the four totals.
    const double m = incStfs ? t.StfsPrice : 0;
    // Price and count cover the done lines alone, and the count is the sum of quantities: two done
    // lines with quantities 1 and 3 give 4.
    t.JobsPrice = done.Prc;
    t.JobsCount = done.Qnt;
    t.TotalPrcAll = all.Prc + m;
    t.TotalPayAll = all.Prk + m;
    t.TotalPrice = done.Prc + m;
    t.TotalPay = done.Prk + m;
}

TJobSums ReadJobSums(TDatabase* db, double ordNo, bool doneOnly)
{
    TQuery q(db);
    // An aggregate without grouping returns one row even for a course without lines, so the fields
    // are read without an Eof test. CNT counts lines while SUM_JOB_QNT adds quantities. A line is
    // done when OJB_DATE is set, and doneOnly narrows the sums to those.
    q.SetSql(QStringLiteral("select COUNT(*) CNT, SUM(OJB_JOB_PRC*OJB_JOB_QNT) SUM_JOB_PRC, "
                            "SUM(OJB_JOB_PRC*OJB_JOB_QNT*OJB_JOB_KO) SUM_JOB_PRK, SUM(OJB_JOB_QNT) "
                            "SUM_JOB_QNT from ORDJOB where (OJB_ORD_NO = :OrdNo)%1")
                 .arg(doneOnly ? QStringLiteral(" and (OJB_DATE is not null)") : QString()));
    q.SetParam(QStringLiteral("OrdNo"), ordNo);
    q.Open();
    TJobSums s;
    s.Count = q.FieldByName(QStringLiteral("CNT")).AsInteger();
    s.Prc = q.FieldByName(QStringLiteral("SUM_JOB_PRC")).AsFloat();
    s.Prk = q.FieldByName(QStringLiteral("SUM_JOB_PRK")).AsFloat();
    s.Qnt = q.FieldByName(QStringLiteral("SUM_JOB_QNT")).AsFloat();
    return s;
}

// Gives back two results through the references: the material amount and the summed OSF_STF_KRE.
// Both are overwritten, whatever they held before.
void ReadStfSums(TDatabase* db, double ordNo, double& price, double& count)
{
    TQuery q(db);
    q.SetSql(QStringLiteral("select SUM(OSF_STF_PRC*OSF_STF_KRE) SUM_STF_PRC, SUM(OSF_STF_KRE) "
                            "SUM_STF_KRE from ORDSTF where ") +
             CourseStfsWhere());
    q.SetParam(QStringLiteral("OrdNo"), ordNo);
    q.Open();
    price = q.FieldByName(QStringLiteral("SUM_STF_PRC")).AsFloat();
    count = q.FieldByName(QStringLiteral("SUM_STF_KRE")).AsFloat();
}

QString CourseStfsWhere(const QString& param)
{
    // Lines with OSF_OSB_NO set are left out of the course's materials. The parameter name is
    // given without a colon: "X" yields "(OSF_ORD_NO = :X) and (OSF_OSB_NO is null)". A change
    // here moves the list, the totals and the key set at once.
    return QStringLiteral("(OSF_ORD_NO = :%1) and (OSF_OSB_NO is null)").arg(param);
}

// Fixes the set of lines at this moment, in the form that DeleteStfsByKeys takes. Lines added
// afterwards are not in it.
QList<double> CourseStfKeys(TDatabase* db, double ordNo)
{
    TQuery q(db);
    q.SetSql(QStringLiteral("select OSF_NO from ORDSTF where ") + CourseStfsWhere() +
             QStringLiteral(" order by OSF_NO"));
    q.SetParam(QStringLiteral("OrdNo"), ordNo);
    QList<double> keys;
    for (q.Open(); !q.Eof(); q.Next())
        keys << q.Fields(0).AsFloat();
    return keys;
}

// Deletes by key and not by course, so only the rows named go. The savepoint makes it one step
// within a transaction that may already be running: Commit comes after the last key, and an empty
// list does not touch the database.
void DeleteStfsByKeys(TDatabase* db, const QList<double>& keys)
{
    if (keys.isEmpty())
        return;
    TTransactionScope tx(db, TTransactionScope::TMode::Savepoint);
    TQuery q(db);
    q.SetSql(QStringLiteral("delete from ORDSTF where OSF_NO = :No"));
    for (const double key : keys) {
        q.SetParam(QStringLiteral("No"), key);
        q.ExecSql();
    }
    tx.Commit();
}

// True means refused, and the user has then already been told why, so the caller just stops. The
// factor is judged first: when both values are out of range, its text is the one shown.
bool LineValuesRefused(double ko, double quantity)
{
    if (PaymentFactorInRange(ko) && CourseQuantityInRange(quantity))
        return false;
    ShowWarning(!PaymentFactorInRange(ko)
                    ? PaymentFactorRangeText(QString::number(ko, 'g', 15))
                    : CourseQuantityRangeText(QString::number(quantity, 'g', 15)));
    return true;
}

TOrdTotals StoreOrdTotals(TDatabase* db, double ordNo)
{
    // A null database means the main one, as in the module's constructor.
    TDatabase* d = db ? db : &RequireMainDatabase();
    TOrdTotals t;
    // Has to come before ApplyOrdTotals, which reads the material amount out of t.
    ReadStfSums(d, ordNo, t.StfsPrice, t.MatsCount);
    TQuery inc(d);
    inc.SetSql(QStringLiteral("select ORD_INC_STFS from ORDERS where ORD_NO = :OrdNo"));
    inc.SetParam(QStringLiteral("OrdNo"), ordNo);
    inc.Open();
    // A course that is not found counts as one without materials in its totals.
    const bool incStfs = !inc.Eof() && inc.Fields(0).AsInteger() == 1;
    inc.Close();
    ApplyOrdTotals(t, ReadJobSums(d, ordNo, false), ReadJobSums(d, ordNo, true), incStfs);
    // Writes the ORDERS row itself, unlike CalcOrdTotals, which only fills the buffer of the open
    // row. The eight columns are the same ones that CalcStfsSum and CalcOrdTotals set between
    // them, so a new total has to be added in both places.
    Exec(d,
         QStringLiteral("update ORDERS set ORD_JOBS_PRICE = :JobsPrice, ORD_JOBS_COUNT = "
                        ":JobsCount, ORD_STFS_PRICE = :StfsPrice, ORD_MATS_COUNT = :MatsCount, "
                        "ORD_TOTAL_PRC_ALL = :PrcAll, ORD_TOTAL_PAY_ALL = :PayAll, "
                        "ORD_TOTAL_PRICE = :Price, ORD_TOTAL_PAY = :Pay where ORD_NO = :OrdNo"),
         {{QStringLiteral("JobsPrice"), t.JobsPrice},
          {QStringLiteral("JobsCount"), t.JobsCount},
          {QStringLiteral("StfsPrice"), t.StfsPrice},
          {QStringLiteral("MatsCount"), t.MatsCount},
          {QStringLiteral("PrcAll"), t.TotalPrcAll},
          {QStringLiteral("PayAll"), t.TotalPayAll},
          {QStringLiteral("Price"), t.TotalPrice},
          {QStringLiteral("Pay"), t.TotalPay},
          {QStringLiteral("OrdNo"), ordNo}});
    return t;
}

QString JoinLinesText(const QString& note, const QString& caption,
                      const QList<QPair<QString, QString>>& rows, bool groupByObject)
{
    // With note "N", caption "C: " and rows (11, A), (11, B), (12, D), grouping gives "N C:
    // #11,A,B#12,D", and without it the result is "N C: #11:A #11:B #12:D ". Without rows the
    // caption is left out too.
    QString text = note;
    if (!rows.isEmpty()) {
        if (!text.isEmpty())
            text += QLatin1Char(' ');
        text += caption;
    }
    // Grouping compares a row with the one before it, so it joins neighbours only. An object that
    // comes back after another one gets a new "#" group.
    QString prevObj;
    for (const auto& [obj, code] : rows) {
        if (!groupByObject)
            text += QLatin1Char('#') + obj + QLatin1Char(':') + code + QLatin1Char(' ');
        else if (obj != prevObj)
            text += QLatin1Char('#') + obj + QLatin1Char(',') + code;
        else
            text += QLatin1Char(',') + code;
        prevObj = obj;
    }
    // The cut applies to the whole text. As the note stands first, it is the last lines that fall
    // off, or the end of the note itself when that is longer than 128 characters.
    return text.left(128);
}

// The new price is the list cost by the rate of its currency, divided by the rate of the course's
// currency: cost 10 at rates 90 and 30 gives 30. If the tariff lists a service more than once, the
// row with the lowest JPR_NO counts; if it does not list it, the subquery is empty and the price
// becomes null. Tariff, currency and both rates are stored in the line along with the price.
// Verified lines (OJB_CHECK = 1) keep all their values. Needs OrdCurNo, OrdTrfNo, UsdNo and OrdNo
// bound.
QString RepriceLinesByTariffSql()
{
    return QStringLiteral(
        "update ORDJOB set OJB_JOB_PRC = (select P.JPR_COST * CP.CUR_RATE_USD / "
        "CI.CUR_RATE_USD from JOBPRICES P join CURRENCY CP on (CP.CURRENCY_NO = "
        "P.JPR_CURRENCY_NO) join CURRENCY CI on (CI.CURRENCY_NO = :OrdCurNo) where "
        "P.JPR_NO = (select MIN(P2.JPR_NO) from JOBPRICES P2 where (P2.JPR_JOB_NO = "
        "ORDJOB.OJB_JOB_NO) and (P2.JPR_TRF_NO = :OrdTrfNo))), OJB_TRF_NO = :OrdTrfNo, "
        "OJB_JOB_CUR_NO = :OrdCurNo, OJB_CUR_RATE = (select CUR_RATE_USD from CURRENCY "
        "where CURRENCY_NO = :OrdCurNo), OJB_USD_RATE = (select CUR_RATE_USD from "
        "CURRENCY where CURRENCY_NO = :UsdNo) where (OJB_ORD_NO = :OrdNo) and "
        "((OJB_CHECK is null) or (OJB_CHECK <> 1))");
}

double LinePriceFromList(double cost, double priceRate, double priceCurNo, double usdRate,
                         double lineRate, bool alwaysRound)
{
    // For a price in the UsdCurrency row the rate passed as usdRate goes before the currency's
    // own, unless it is 0, which means it is not known.
    const double rate = priceCurNo == UsdCurrency && usdRate != 0 ? usdRate : priceRate;
    // Without a line rate there is nothing to divide by, and the price is 0.
    if (lineRate == 0)
        return 0;
    // Cost 10 at rate 90 with line rate 40 gives 22.5. The two ways of rounding can differ on half
    // cents: with alwaysRound, 0.125 becomes 12.5 cents, then 12, so 0.12; otherwise RoundToCents
    // decides.
    const double v = cost * rate / lineRate;
    return alwaysRound ? double(RoundEven(v * 100)) / 100 : RoundToCents(v);
}

bool OjbChangeAllowed(int oldCheck, int newCheck, const QVariant& oldPrc, const QVariant& newPrc,
                      bool priceFromList)
{
    // Setting the mark to 1 and moving it to another value are separate rights. An unchanged mark
    // needs neither of them.
    if (newCheck != oldCheck) {
        const int right = newCheck == 1 ? CourseRights::Verify : CourseRights::Unverify;
        if (!HasUserFunction(right)) {
            ShowWarning(newCheck == 1 ? L("Нет права верификации услуги.")
                                      : L("Нет права снять верификацию услуги."));
            return false;
        }
    }
    // Two nulls are the same price, while null against a number is a change, even against 0. The
    // small tolerance keeps rounding noise of doubles from counting as a manual edit.
    const bool samePrice = (oldPrc.isNull() && newPrc.isNull()) ||
                           (!oldPrc.isNull() && !newPrc.isNull() &&
                            std::abs(oldPrc.toDouble() - newPrc.toDouble()) < 1e-9);
    // A price that came from the price list may change without the right to edit prices by hand.
    if (!samePrice && !priceFromList && !HasUserFunction(CourseRights::EditPrice)) {
        ShowWarning(L("Нет права исправлять стоимость услуги вручную."));
        return false;
    }
    return true;
}

bool EnsureCourseIndexes(TDatabase* db)
{
    // Each entry is index name, table and columns. They match the lookups made in this module:
    // lines by course, services by diagnosis line, materials by service line, norms by service and
    // standard services by diagnosis. IND_JPR_JOB_TRF serves the price subquery of
    // RepriceLinesByTariffSql.
    return EnsureOwnIndexes(db, QStringLiteral("courses.indexes"),
                            {{"IND_OJB_ORD_NO", "ORDJOB", "OJB_ORD_NO"},
                             {"IND_OJB_ODI_NO", "ORDJOB", "OJB_ODI_NO"},
                             {"IND_ODI_ORD_NO", "ORDDIA", "ODI_ORD_NO"},
                             {"IND_OSF_ORD_NO", "ORDSTF", "OSF_ORD_NO"},
                             {"IND_OSF_OJB_NO", "ORDSTF", "OSF_OJB_NO"},
                             {"IND_JPR_JOB_TRF", "JOBPRICES", "JPR_JOB_NO, JPR_TRF_NO"},
                             {"IND_JOBSTF_MAS_NO", "JOBSTF", "JOB_MAS_NO"},
                             {"IND_JDI_DIA_NO", "JOBDIA", "JDI_DIA_NO"},
                             {"IND_JOB_DENOTE", "JOBS", "JOB_DENOTE"},
                             {"IND_ORD_PAT_STRT", "ORDERS", "ORD_PAT_NO, ORD_STRT"},
                             {"IND_PSA_ORD_NO", "PATSALDO", "PSA_ORD_NO"}});
}

// --- the module
// -----------------------------------------------------------------------------------

TOrdEditors& TOrdsDM::Editors()
{
    // One table of line editors shared by the whole program, independent of the module instances.
    // An entry that was not set makes the matching insert or update method refuse.
    static TOrdEditors editors;
    return editors;
}

// Null arguments stand for the main database and the program's own ini file. The first object
// created becomes the one that OrdsDM() returns; later ones work on their own and leave that
// pointer alone.
TOrdsDM::TOrdsDM(TDatabase* db, const TIniFile* ini, QObject* parent)
    : QObject(parent), FDb(db ? db : &RequireMainDatabase())
{
    // Builds a query that loads one row by its key through the UdiNo parameter and can write it
    // back to that table. These hold the row being edited; the FTab queries hold the lists.
    auto udi = [this](const char* table, const char* key) {
        auto q = std::make_unique<TQuery>(FDb);
        q->SetSql(QStringLiteral("select * from %1 where %2 = :UdiNo")
                      .arg(QLatin1String(table), QLatin1String(key)));
        q->SetUpdateTable(QLatin1String(table), QLatin1String(key));
        return q;
    };
    FUdi = udi("ORDERS", "ORD_NO");
    FUdiDia = udi("ORDDIA", "ODI_NO");
    FUdiJob = udi("ORDJOB", "OJB_NO");
    FUdiStf = udi("ORDSTF", "OSF_NO");
    FUdiOre = udi("ORDEST", "ORE_NO");
    FTabDia = std::make_unique<TQuery>(FDb);
    FTabJob = std::make_unique<TQuery>(FDb);
    FTabStf = std::make_unique<TQuery>(FDb);
    FTabOre = std::make_unique<TQuery>(FDb);
    // This statement stays fixed and just gets a new course number, while the other three lists
    // have their text built at each refresh, because order and filter change.
    FTabOre->SetSql(QStringLiteral("select * from ORDEST where (ORE_ORD_NO = :OrdNo)"));
    FWork = std::make_unique<TQuery>(FDb);
    Settings = TOrdsSettings::Read(ini ? ini : &IniFile());
    LineDate = QDate::currentDate();
    AddCourseMessages();
    EnsureCourseIndexes(FDb);
    // The test keeps a second object from taking the place of the first.
    if (!Instance())
        Instance() = this;
}

TOrdsDM::~TOrdsDM()
{
    // Cleared here and not left to the QPointer, which lets go only in ~QObject, when the members
    // of this class are already gone. An object that was not the shared one must leave the pointer
    // as it is.
    if (Instance() == this)
        Instance() = nullptr;
}

// One scratch query serves the whole object. Each call closes it and drops its parameters, so a
// result must be read to its end before anything else calls Work(); DiaChanged and DelOdi pass it
// to CascadeDelete.
TQuery& TOrdsDM::Work()
{
    FWork->Close();
    FWork->ClearParams();
    return *FWork;
}

void TOrdsDM::OpenCourse(double ordNo)
{
    FUdi->Close();
    FUdi->SetParam(QStringLiteral("UdiNo"), ordNo);
    FUdi->Open();
    // The row goes into edit mode at once, since SetOrdValue writes only in that state. If the
    // course is not found, the rest still runs with an empty row, and OrdNumber then gives 0.
    if (!FUdi->IsEmpty())
        FUdi->Edit();
    CourseOpened();
}

void TOrdsDM::CourseOpened()
{
    // A permission for paid lines belongs to the course opened before and is dropped first.
    AllowPaidLines(0, {});
    // Kept as the tariff that ChgOrdTrf goes back to when repricing fails.
    PrevTrfNo = OrdNumber(QStringLiteral("ORD_TRF_NO"));
    LinePatNo = OrdNumber(QStringLiteral("ORD_PAT_NO"));
    LineDoc1No = OrdNumber(QStringLiteral("ORD_DOC1_NO"));
    LineDoc2No = OrdNumber(QStringLiteral("ORD_DOC3_NO"));
    LineDoc3No = OrdNumber(QStringLiteral("ORD_DOC2_NO"));
    LineDoc4No = OrdNumber(QStringLiteral("ORD_DOC4_NO"));
    // The material amount starts from the value stored in the row. The service sums stay at zero
    // until CalcJobsSum reads them, and CalcOrdTotals works from those sums.
    Totals = TOrdTotals();
    Totals.StfsPrice = OrdNumber(QStringLiteral("ORD_STFS_PRICE"));
    FAll = FDone = TJobSums();
    // The filters are switched off before the refresh, so that a newly opened course shows its
    // full lists.
    JobsByDiaMode = StfsByJobMode = false;
    RefreshLists();
}

void TOrdsDM::Reopen(TQuery& list, const TOrdSql& sql, const QString& key)
{
    ReopenStatement(list, sql.Text, sql.Params, key);
}

void TOrdsDM::RefreshDias()
{
    Reopen(*FTabDia, DiaListSql(OrdNo(), DiaOrder), QStringLiteral("ODI_NO"));
}

void TOrdsDM::RefreshJobs()
{
    double odi = 0;
    // The filter needs a current diagnosis line. When the mode is on but there is none, odi stays
    // 0 and the services of the whole course are shown.
    if (JobsByDiaMode && FTabDia->Active() && !FTabDia->IsEmpty())
        odi = FTabDia->FieldByName(QStringLiteral("ODI_NO")).AsFloat();
    Reopen(*FTabJob, JobListSql(OrdNo(), odi, JobOrder), QStringLiteral("OJB_NO"));
}

void TOrdsDM::RefreshStfs()
{
    double ojb = 0;
    // The same rule one level down: materials of the current service line, or of the whole course
    // when there is no such line.
    if (StfsByJobMode && FTabJob->Active() && !FTabJob->IsEmpty())
        ojb = FTabJob->FieldByName(QStringLiteral("OJB_NO")).AsFloat();
    Reopen(*FTabStf, StfListSql(OrdNo(), ojb, StfOrder), QStringLiteral("OSF_NO"));
}

void TOrdsDM::RefreshLists()
{
    // The order matters. RefreshJobs may filter by the current row of the diagnosis list and
    // RefreshStfs by that of the service list, so each has to be reopened before the one that
    // reads it.
    RefreshDias();
    RefreshJobs();
    RefreshStfs();
    SetParamAndReopen(FTabOre.get(), QStringLiteral("OrdNo"), OrdNo());
}

double TOrdsDM::OrdNumber(const QString& field)
{
    // Without an open row the answer is 0, which callers take as "no key" or "no amount". A caller
    // that must tell a null from a zero reads the field itself, as ChgOrdTrf does for the tariff.
    if (!FUdi->Active() || FUdi->IsEmpty())
        return 0;
    return FUdi->FieldByName(field).AsFloat();
}

void TOrdsDM::SetOrdValue(const QString& field, const QVariant& value)
{
    // Outside edit and insert state the value is dropped without a message. Inside, it goes into
    // the row's buffer; posting the row is not done here.
    if (FUdi->State() == TQuery::TState::Edit || FUdi->State() == TQuery::TState::Insert)
        FUdi->FieldByName(field).SetValue(value);
}

bool TOrdsDM::OrdClosed()
{
    // Closed means that ORD_PAID holds something, whatever the value. With no course open the
    // answer is false.
    return FUdi->Active() && !FUdi->IsEmpty() &&
           !FUdi->FieldByName(QStringLiteral("ORD_PAID")).IsNull();
}

bool TOrdsDM::LinesWritable(TOrdLineKind kind)
{
    // The read-only right is checked first and outweighs everything below it. After that, lines
    // may be written if the course is open, if they are materials and the user holds the right for
    // closed courses, or if the allowance for this course covers their kind. No message is shown,
    // so this form suits tests made on the side.
    if (HasUserFunction(CourseRights::ReadOnly))
        return false;
    return !OrdClosed() ||
           (kind == TOrdLineKind::Stfs && HasUserFunction(CourseRights::StfsInClosed)) ||
           PaidLinesAllowed().Allows(kind);
}

bool TOrdsDM::CanWriteLines(TOrdLineKind kind)
{
    // The speaking counterpart of LinesWritable. The read-only case is tested here again so that
    // it gets its own text and not the one about a closed course.
    if (HasUserFunction(CourseRights::ReadOnly)) {
        ShowWarning(L("Право доступа к счетам только для чтения."));
        return false;
    }
    if (!LinesWritable(kind)) {
        ShowWarning(L("Счет закрыт, его строки изменять нельзя."));
        return false;
    }
    return true;
}

bool TOrdsDM::CanDeleteLines(TOrdLineKind kind, const QList<double>& keys)
{
    if (!CanWriteLines(kind))
        return false;
    // Deleting a service line affects its materials, and deleting a diagnosis line affects its
    // services. The other kinds have no dependent lines to check.
    const bool jobs = kind == TOrdLineKind::Jobs;
    if (!jobs && kind != TOrdLineKind::Dias)
        return true;
    const TOrdLineKind dependent = jobs ? TOrdLineKind::Stfs : TOrdLineKind::Jobs;
    // If the dependent kind may be written as well, there is no need to count anything.
    if (LinesWritable(dependent))
        return true;
    // The dependent kind is locked, so deletion is refused only if one of the keys really has such
    // lines. In a paid course that allows changes to diagnoses alone, a diagnosis without services
    // can still go.
    TQuery q(FDb);
    q.SetSql(jobs ? QStringLiteral("select COUNT(*) from ORDSTF where OSF_OJB_NO = :No")
                  : QStringLiteral("select COUNT(*) from ORDJOB where OJB_ODI_NO = :No"));
    for (double key : keys) {
        q.Close();
        q.SetParam(QStringLiteral("No"), key);
        q.Open();
        // LinesWritable has already said no for this kind, so the call is made for its warning and
        // returns false.
        if (q.Fields(0).AsInteger() > 0)
            return CanWriteLines(dependent);
    }
    return true;
}

void TOrdsDM::AllowPaidLines(double ordNo, const TPaidLineAllowance& allowance)
{
    // The course number and the allowance are kept in step: an empty allowance or a course number
    // of 0 clears both. CourseOpened uses this to reset them.
    FPaidOrdNo = allowance.Any() ? ordNo : 0;
    FPaidLines = FPaidOrdNo != 0 ? allowance : TPaidLineAllowance();
}

TPaidLineAllowance TOrdsDM::PaidLinesAllowed()
{
    // Only for the course it was handed over for.
    return FPaidOrdNo != 0 && FPaidOrdNo == OrdNo() ? FPaidLines : TPaidLineAllowance();
}

// --- diagnosis lines
// ------------------------------------------------------------------------------

bool TOrdsDM::InsOdi()
{
    if (!CanWriteLines(TOrdLineKind::Dias))
        return false;
    // Editors come from a table that other code fills. If this one is not set, the user is told
    // and nothing is written; the other insert and update methods test their own entry likewise.
    if (!Editors().Dia) {
        ShowMessage(L("Окно \"Диагноз пациенту\" в этой версии недоступно."));
        return false;
    }
    // The services added below take diagnosis, line key and object from the current row of
    // FTabDia, so they rely on the list standing on the new line after the form closes.
    const bool stored = InsertViaForm(*FUdiDia, FTabDia.get(), QStringLiteral("ODI_NO_SEQ"),
                                      QStringLiteral("ODI_NO"), Editors().Dia, nullptr);
    // The standard's services follow only where services may be written (a paid course may
    // allow its diagnoses alone).
    if (stored && Settings.AutoDiaJobs && !FTabDia->IsEmpty() && LinesWritable(TOrdLineKind::Jobs))
        InsDiaJobs(FTabDia->FieldByName(QStringLiteral("ODI_DIA_NO")).AsFloat(), OrdNo(),
                   OrdNumber(QStringLiteral("ORD_PAT_NO")),
                   FTabDia->FieldByName(QStringLiteral("ODI_NO")).AsFloat(),
                   FTabDia->FieldByName(QStringLiteral("ODI_OBJ_NO")).AsFloat());
    return stored;
}

bool TOrdsDM::UpdOdi()
{
    if (FTabDia->IsEmpty() || !CanWriteLines(TOrdLineKind::Dias))
        return false;
    if (!Editors().Dia) {
        ShowMessage(L("Окно \"Диагноз пациенту\" в этой версии недоступно."));
        return false;
    }
    // Read before the form opens, because afterwards the list holds the new value and the change
    // could not be seen.
    const double oldDia = FTabDia->FieldByName(QStringLiteral("ODI_DIA_NO")).AsFloat();
    const bool stored = UpdateViaForm(*FUdiDia, *FTabDia, QStringLiteral("ODI_NO"),
                                      QStringLiteral("ODI_NO"), Editors().Dia, nullptr);
    if (!stored || FTabDia->IsEmpty())
        return stored;
    const double newDia = FTabDia->FieldByName(QStringLiteral("ODI_DIA_NO")).AsFloat();
    // Saving with the same diagnosis leaves the services alone; without this test each save would
    // add the standard's services once more.
    if (Settings.AutoDiaJobs && newDia != oldDia && LinesWritable(TOrdLineKind::Jobs))
        DiaChanged(FTabDia->FieldByName(QStringLiteral("ODI_NO")).AsFloat(), newDia,
                   FTabDia->FieldByName(QStringLiteral("ODI_OBJ_NO")).AsFloat());
    return stored;
}

void TOrdsDM::DiaChanged(double odiNo, double newDiaNo, double objNo)
{
    // The answer decides only about the old services; the new ones are added in both cases. The
    // delete goes by OJB_ODI_NO, so it also reaches services that were tied to this diagnosis line
    // by InsOjbLine.
    if (AskYesNo(L("Вы изменили стандарт. Список услуг будет автоматически дополнен новыми "
                   "услугами по выбранному стандарту. Удалить услуги по старому стандарту ?")))
        CascadeDelete(Work(), {QStringLiteral("ORDJOB")}, {QStringLiteral("OJB_ODI_NO")}, odiNo,
                      FDb, {FTabJob.get()});
    InsDiaJobs(newDiaNo, OrdNo(), OrdNumber(QStringLiteral("ORD_PAT_NO")), odiNo, objNo);
}

bool TOrdsDM::DelOdi()
{
    if (!FTabDia->Active() || FTabDia->IsEmpty())
        return false;
    if (!CanDeleteLines(TOrdLineKind::Dias,
                        {FTabDia->FieldByName(QStringLiteral("ODI_NO")).AsFloat()}))
        return false;
    // Cancel is the preset button, so a careless Enter deletes nothing.
    const QMessageBox::StandardButton answer =
        Dialogs().Question(GetMes(553), QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel,
                           QMessageBox::Question);
    if (answer != QMessageBox::Ok)
        return false;
    const double odiNo = FTabDia->FieldByName(QStringLiteral("ODI_NO")).AsFloat();
    // Log entry, services and diagnosis line are handled in one transaction. LogOdi comes first
    // because it reads the line from the list, which still stands on it; the services go before
    // the diagnosis line they point to.
    TTransactionScope scope(FDb);
    LogOdi(QStringLiteral("D"));
    CascadeDelete(Work(), {QStringLiteral("ORDJOB")}, {QStringLiteral("OJB_ODI_NO")}, odiNo, FDb,
                  {FTabJob.get()});
    CalcJobsSum();
    DeleteByKey(*FUdiDia, nullptr, QStringLiteral("ODI_NO"), odiNo, FDb);
    scope.Commit();
    // The list is reopened only after the commit. Until then it must keep its row for the log
    // entry.
    ReopenAfterDelete(FTabDia.get(), QStringLiteral("ODI_NO"));
    return true;
}

void TOrdsDM::InsDiaJobs(double diaNo, double ordNo, double patNo, double odiNo, double objNo)
{
    // The course's factor goes into the line's own factor and into the four staff factors alike.
    // It is read from the open row, so ordNo is expected to be the open course.
    const double ko = OrdNumber(QStringLiteral("ORD_ARGENCY_FACTOR"));
    // Copies the standard's services from JOBDIA in JDI_NO order, with the quantities given there.
    // No price is inserted: that is left to the repricing that follows.
    InsertWithKeys(
        FDb, OrdJobTable, QStringLiteral("ORDJOB"), QStringLiteral("OJB_NO"),
        {QStringLiteral("OJB_ORD_NO"), QStringLiteral("OJB_PAT_NO"), QStringLiteral("OJB_OBJ_NO"),
         QStringLiteral("OJB_ODI_NO"), QStringLiteral("OJB_DIA_NO"), QStringLiteral("OJB_JOB_NO"),
         QStringLiteral("OJB_JOB_QNT"), QStringLiteral("OJB_JOB_KO"), QStringLiteral("OJB_DOC_KO"),
         QStringLiteral("OJB_MED_KO"), QStringLiteral("OJB_ME3_KO"), QStringLiteral("OJB_ME4_KO")},
        QStringLiteral("select :OrdNo, :PatNo, :ObjNo, :OdiNo, JDI_DIA_NO, JDI_JOB_NO, "
                       "JDI_JOB_QNT, :Ko, :Ko, :Ko, :Ko, :Ko from JOBDIA where (JDI_DIA_NO = "
                       ":DiaNo) order by JDI_NO"),
        {{QStringLiteral("OrdNo"), ordNo},
         {QStringLiteral("PatNo"), patNo},
         {QStringLiteral("ObjNo"), objNo},
         {QStringLiteral("OdiNo"), odiNo},
         {QStringLiteral("Ko"), ko},
         {QStringLiteral("DiaNo"), diaNo}});
    // A variable is needed because ChgOrdTrf takes the tariff by reference and may put the
    // previous one into it. The call reprices the unverified lines of the whole course, not just
    // the new ones, and refreshes list and totals.
    double trf = OrdNumber(QStringLiteral("ORD_TRF_NO"));
    ChgOrdTrf(trf);
}

// --- service lines
// --------------------------------------------------------------------------------

double TOrdsDM::InsOjbLine(double jobNo, double quantity, double ko, const QDate& doneDate)
{
    // A result of 0 means that no line was added, and the refusing check has shown its warning.
    // The caller has to test for it before using the key.
    if (!CanWriteLines(TOrdLineKind::Jobs))
        return 0;
    if (LineValuesRefused(ko, quantity))
        return 0;
    // A service may be entered in a course without diagnosis lines; its object, diagnosis line and
    // diagnosis are then passed as 0.
    const bool dias = FTabDia->Active() && !FTabDia->IsEmpty();
    auto dia = [&](const char* f) {
        return dias ? FTabDia->FieldByName(QLatin1String(f)).AsFloat() : 0.0;
    };
    double key = 0;
    // The line, its done mark and its materials are committed together. InsOjb fills key, which
    // the two steps after it depend on. This method does not itself call RefreshJobs or
    // CalcJobsSum.
    TTransactionScope scope(FDb);
    LibDM()->InsOjb(key, OrdNo(), OrdNumber(QStringLiteral("ORD_PAT_NO")), dia("ODI_OBJ_NO"),
                    dia("ODI_NO"), dia("ODI_DIA_NO"), jobNo, quantity, ko,
                    OrdNumber(QStringLiteral("ORD_CNT_NO")));
    if (HasUserFunction(CourseRights::AutoDone))
        DoneOjb(doneDate, key);
    if (HasUserFunction(CourseRights::AutoNorms))
        InsJobStfs(OrdNo(), OrdNumber(QStringLiteral("ORD_PAT_NO")), key, jobNo, quantity);
    scope.Commit();
    return key;
}

bool TOrdsDM::UpdOjb()
{
    if (!FTabJob->Active() || FTabJob->IsEmpty() || !CanWriteLines(TOrdLineKind::Jobs))
        return false;
    if (!Editors().Job) {
        ShowMessage(L("Окно \"Услуга / товар клиенту\" в этой версии недоступно."));
        return false;
    }
    // Kept from before the form, to find the line again and to see whether service or quantity
    // changed.
    const double ojbNo = FTabJob->FieldByName(QStringLiteral("OJB_NO")).AsFloat();
    const double oldJob = FTabJob->FieldByName(QStringLiteral("OJB_JOB_NO")).AsFloat();
    const double oldQnt = FTabJob->FieldByName(QStringLiteral("OJB_JOB_QNT")).AsFloat();
    const bool stored = UpdateViaForm(*FUdiJob, *FTabJob, QStringLiteral("OJB_NO"),
                                      QStringLiteral("OJB_NO"), Editors().Job, FDb);
    if (!stored)
        return false;
    // The list may stand on another row after the form, so the edited line is looked up before its
    // new values are read.
    FTabJob->Locate(QStringLiteral("OJB_NO"), ojbNo);
    const double newJob = FTabJob->FieldByName(QStringLiteral("OJB_JOB_NO")).AsFloat();
    const double newQnt = FTabJob->FieldByName(QStringLiteral("OJB_JOB_QNT")).AsFloat();
    // Norm materials follow service and quantity. Those of the line are deleted and built again,
    // not adjusted: with a norm of 2, a change of quantity from 1 to 3 replaces a line of 2 by one
    // of 6. The delete goes by OSF_OJB_NO, so materials entered by hand for this service are
    // replaced too.
    if (HasUserFunction(CourseRights::AutoNorms) && (newJob != oldJob || newQnt != oldQnt)) {
        TTransactionScope scope(FDb);
        CascadeDelete(Work(), {QStringLiteral("ORDSTF")}, {QStringLiteral("OSF_OJB_NO")}, ojbNo,
                      FDb);
        InsJobStfs(OrdNo(), OrdNumber(QStringLiteral("ORD_PAT_NO")), ojbNo, newJob, newQnt);
        scope.Commit();
    }
    CalcJobsSum();
    return true;
}

bool TOrdsDM::InsertOjbViaForm()
{
    // A missing editor ends here without a message, unlike in UpdOjb; the caller sees just false.
    if (!CanWriteLines(TOrdLineKind::Jobs) || !Editors().Job)
        return false;
    const bool stored = InsertViaForm(*FUdiJob, FTabJob.get(), QStringLiteral("OJB_NO_SEQ"),
                                      QStringLiteral("OJB_NO"), Editors().Job, FDb);
    if (stored)
        CalcJobsSum();
    return stored;
}

bool TOrdsDM::DelOjb()
{
    if (!FTabJob->Active() || FTabJob->IsEmpty() ||
        !CanDeleteLines(TOrdLineKind::Jobs,
                        {FTabJob->FieldByName(QStringLiteral("OJB_NO")).AsFloat()}))
        return false;
    // A verified line has to lose its mark before it can be deleted, whatever rights the user has
    // for deleting.
    if (FTabJob->FieldByName(QStringLiteral("OJB_CHECK")).AsInteger() == 1) {
        ShowWarning(L("Услуга имеет признак верификации и ее удаление невозможно."));
        return false;
    }
    if (!AskYesNo(L("Удалить услугу из счета?")))
        return false;
    const double ojbNo = FTabJob->FieldByName(QStringLiteral("OJB_NO")).AsFloat();
    // The log entry is written before the delete because LogOjb takes its text from the list row,
    // and both share one transaction.
    TTransactionScope scope(FDb);
    LogOjb(QStringLiteral("D"));
    DeleteOjbLine(ojbNo, FDb);
    scope.Commit();
    ReopenAfterDelete(FTabJob.get(), QStringLiteral("OJB_NO"));
    // Follows the service list, whose current row may now be another one and may be the filter for
    // the materials. Both sums are then read again, as materials can depend on the deleted
    // service.
    RefreshStfs();
    CalcJobsSum();
    CalcStfsSum();
    return true;
}

// --- material lines
// -------------------------------------------------------------------------------

bool TOrdsDM::InsOsf()
{
    if (!CanWriteLines(TOrdLineKind::Stfs))
        return false;
    if (!Editors().Stf) {
        ShowMessage(L("Окно \"Расход материала\" в этой версии недоступно."));
        return false;
    }
    const bool stored = InsertViaForm(*FUdiStf, FTabStf.get(), QStringLiteral("OSF_NO_SEQ"),
                                      QStringLiteral("OSF_NO"), Editors().Stf, FDb);
    if (stored)
        CalcStfsSum();
    return stored;
}

bool TOrdsDM::UpdOsf()
{
    if (!FTabStf->Active() || FTabStf->IsEmpty() || !CanWriteLines(TOrdLineKind::Stfs))
        return false;
    if (!Editors().Stf) {
        ShowMessage(L("Окно \"Расход материала\" в этой версии недоступно."));
        return false;
    }
    const bool stored = UpdateViaForm(*FUdiStf, *FTabStf, QStringLiteral("OSF_NO"),
                                      QStringLiteral("OSF_NO"), Editors().Stf, FDb);
    if (stored)
        CalcStfsSum();
    return stored;
}

bool TOrdsDM::DelOsf()
{
    if (!FTabStf->Active() || FTabStf->IsEmpty() || !CanWriteLines(TOrdLineKind::Stfs))
        return false;
    if (!AskYesNo(L("Удалить материал из счета?")))
        return false;
    const double osfNo = FTabStf->FieldByName(QStringLiteral("OSF_NO")).AsFloat();
    // The same order as for services: log from the list row, delete, commit, and only then reopen
    // the list and read the sum.
    TTransactionScope scope(FDb);
    LogOsf(QStringLiteral("D"));
    DeleteByKey(*FUdiStf, nullptr, QStringLiteral("OSF_NO"), osfNo, FDb);
    scope.Commit();
    ReopenAfterDelete(FTabStf.get(), QStringLiteral("OSF_NO"));
    CalcStfsSum();
    return true;
}

bool TOrdsDM::InsOre()
{
    if (!CanWriteLines(TOrdLineKind::Other))
        return false;
    if (!Editors().Ore) {
        ShowMessage(L("Окно \"Определение степени трудности ортодонтического лечения\" в этой "
                      "версии недоступно."));
        return false;
    }
    // ORDEST rows enter none of the totals, so no sum is read again after an insert or an update.
    return InsertViaForm(*FUdiOre, FTabOre.get(), QStringLiteral("ORE_NO_SEQ"),
                         QStringLiteral("ORE_NO"), Editors().Ore, FDb);
}

bool TOrdsDM::UpdOre()
{
    if (!FTabOre->Active() || FTabOre->IsEmpty() || !CanWriteLines(TOrdLineKind::Other))
        return false;
    if (!Editors().Ore) {
        ShowMessage(L("Окно \"Определение степени трудности ортодонтического лечения\" в этой "
                      "версии недоступно."));
        return false;
    }
    return UpdateViaForm(*FUdiOre, *FTabOre, QStringLiteral("ORE_NO"), QStringLiteral("ORE_NO"),
                         Editors().Ore, FDb);
}

void TOrdsDM::InsJobStfs(double ordNo, double patNo, double ojbNo, double jobNo, double quantity)
{
    // Writes one material line per norm row of the service, in JOBSTF_NO order. The amount is
    // quantity by norm: quantity 2 and norm 0.5 give 1. The values of the select must keep the
    // order of the column list.
    InsertWithKeys(FDb, 143, QStringLiteral("ORDSTF"), QStringLiteral("OSF_NO"),
                   {QStringLiteral("OSF_ORD_NO"), QStringLiteral("OSF_PAT_NO"),
                    QStringLiteral("OSF_OJB_NO"), QStringLiteral("OSF_JOB_NO"),
                    QStringLiteral("OSF_STF_NO"), QStringLiteral("OSF_STF_KRE"),
                    QStringLiteral("OSF_PMT_NO")},
                   QStringLiteral("select :OrdNo, :PatNo, :OjbNo, JOB_MAS_NO, STF_DET_NO, "
                                  "(:JobQnt * STF_QNT), :PmtNo from JOBSTF where (JOB_MAS_NO = "
                                  ":JobNo) order by JOBSTF_NO"),
                   {{QStringLiteral("OrdNo"), ordNo},
                    {QStringLiteral("PatNo"), patNo},
                    {QStringLiteral("OjbNo"), ojbNo},
                    {QStringLiteral("JobQnt"), quantity},
                    {QStringLiteral("PmtNo"), OrdNumber(QStringLiteral("ORD_PMT_NO"))},
                    {QStringLiteral("JobNo"), jobNo}});
    // The lines go in without a price; this call prices them, refreshes the list and updates the
    // material sum.
    RecalcStfPrices();
}

void TOrdsDM::InsJobAllStfs()
{
    if (!CanWriteLines(TOrdLineKind::Stfs) || !FTabJob->Active())
        return;
    // The walk moves the visible list, so its position is noted and set again at the end.
    const int at = FTabJob->RecNo();
    // Covers the lines the list shows: with the filter by diagnosis on, just the services of that
    // diagnosis. Materials already present are neither checked nor replaced.
    for (FTabJob->First(); !FTabJob->Eof(); FTabJob->Next())
        InsertWithKeys(
            FDb, 143, QStringLiteral("ORDSTF"), QStringLiteral("OSF_NO"),
            {QStringLiteral("OSF_ORD_NO"), QStringLiteral("OSF_PAT_NO"),
             QStringLiteral("OSF_OJB_NO"), QStringLiteral("OSF_JOB_NO"),
             QStringLiteral("OSF_STF_NO"), QStringLiteral("OSF_STF_KRE"),
             QStringLiteral("OSF_PMT_NO")},
            QStringLiteral("select :OrdNo, :PatNo, :OjbNo, JOB_MAS_NO, STF_DET_NO, "
                           "(:JobQnt * STF_QNT), :PmtNo from JOBSTF where (JOB_MAS_NO "
                           "= :JobNo) order by JOBSTF_NO"),
            {{QStringLiteral("OrdNo"), OrdNo()},
             {QStringLiteral("PatNo"), OrdNumber(QStringLiteral("ORD_PAT_NO"))},
             {QStringLiteral("OjbNo"), FTabJob->FieldByName(QStringLiteral("OJB_NO")).Value()},
             {QStringLiteral("JobQnt"),
              FTabJob->FieldByName(QStringLiteral("OJB_JOB_QNT")).AsFloat()},
             {QStringLiteral("PmtNo"), OrdNumber(QStringLiteral("ORD_PMT_NO"))},
             {QStringLiteral("JobNo"),
              FTabJob->FieldByName(QStringLiteral("OJB_JOB_NO")).Value()}});
    if (at > 0)
        FTabJob->SetRecNo(at);
    // Prices are worked out once after the loop, not for each service, since the call covers the
    // whole course.
    RecalcStfPrices();
}

// --- pricing and totals
// ---------------------------------------------------------------------------

bool TOrdsDM::ChgOrdTrf(double& trfNo)
{
    const double ordNo = OrdNo();
    const double curNo = OrdNumber(QStringLiteral("ORD_CRN_NO"));
    // Taken as a variant so that a null tariff can be put back as null and not as 0.
    const QVariant oldTrf = FUdi->Active() && !FUdi->IsEmpty()
                                ? FUdi->FieldByName(QStringLiteral("ORD_TRF_NO")).Value()
                                : QVariant();
    // Copies for the way back: the steps inside the try change these members, and the savepoint
    // restores only the database.
    const TOrdTotals oldTotals = Totals;
    const int oldCount = JobLinesCount;
    int priced = 0;
    try {
        // A savepoint lets this step fail by itself, without giving up a transaction the caller
        // may have open.
        TTransactionScope scope(FDb, TTransactionScope::TMode::Savepoint);
        SetOrdValue(QStringLiteral("ORD_TRF_NO"), trfNo);
        Exec(FDb, RepriceLinesByTariffSql(),
             {{QStringLiteral("OrdCurNo"), curNo},
              {QStringLiteral("OrdTrfNo"), trfNo},
              {QStringLiteral("UsdNo"), UsdCurrency},
              {QStringLiteral("OrdNo"), ordNo}});
        // Runs after the new prices are stored and before the sums are read, so that what it does
        // to the lines is still counted.
        AfterLinesRepriced();
        CalcJobsSum();
        TQuery& chk = Work();
        // Counts the lines whose service has a price in this tariff, for comparison with the
        // number of lines. Verified lines count as well, although they were not repriced.
        chk.SetSql(QStringLiteral(
            "select COUNT(*) from ORDJOB where (OJB_ORD_NO = :OrdNo) and (OJB_JOB_NO in (select "
            "JPR_JOB_NO from JOBPRICES where JPR_TRF_NO = :OrdTrfNo))"));
        chk.SetParam(QStringLiteral("OrdNo"), ordNo);
        chk.SetParam(QStringLiteral("OrdTrfNo"), trfNo);
        chk.Open();
        priced = chk.Fields(0).AsInteger();
        chk.Close();
        scope.Commit();
    } catch (const EDatabaseError&) {
        // The savepoint took the lines back; the row and the totals follow them.
        ShowError(GetMes(557));
        // Gives the caller the previous tariff through the reference, so that its own field can
        // follow.
        trfNo = PrevTrfNo;
        // A previous tariff of 0 stands for "none"; the original value, possibly null, is then put
        // back.
        SetOrdValue(QStringLiteral("ORD_TRF_NO"), PrevTrfNo != 0 ? QVariant(PrevTrfNo) : oldTrf);
        Totals = oldTotals;
        JobLinesCount = oldCount;
        CalcOrdTotals();
        // A failure of this refresh is swallowed: the error has been reported and the result is
        // false in both cases.
        try {
            RefreshJobs();
        } catch (const EDatabaseError&) {
        }
        return false;
    }
    RefreshJobs();
    // With 5 lines of which 4 have a price, the user is told that prices are missing, but the
    // change stands and the result is true.
    if (priced != JobLinesCount)
        ShowMessage(GetMes(556));
    // From here on the new tariff is the one to fall back to at the next failure.
    PrevTrfNo = trfNo;
    return true;
}

bool TOrdsDM::RecalcStfPrices()
{
    // If pricing fails, the list and the sum are left as they were. The catch below covers the
    // refresh and the sum, not this call.
    if (!ChgStfPrice(OrdNo(), OrdNumber(QStringLiteral("ORD_CRN_NO"))))
        return false;
    try {
        RefreshStfs();
        CalcStfsSum();
    } catch (const EDatabaseError&) {
        ShowError(GetMes(558));
        return false;
    }
    return true;
}

void TOrdsDM::CalcJobsSum()
{
    // Both sums are kept as members, so that CalcStfsSum can work out the totals again without
    // reading the service lines. JobLinesCount counts all lines and is what ChgOrdTrf compares
    // with.
    FAll = ReadJobSums(FDb, OrdNo(), false);
    FDone = ReadJobSums(FDb, OrdNo(), true);
    JobLinesCount = FAll.Count;
    CalcOrdTotals();
}

void TOrdsDM::CalcStfsSum()
{
    // Puts the results straight into Totals, which must happen before CalcOrdTotals, since that
    // adds the material amount from there.
    ReadStfSums(FDb, OrdNo(), Totals.StfsPrice, Totals.MatsCount);
    SetOrdValue(QStringLiteral("ORD_STFS_PRICE"), Totals.StfsPrice);
    SetOrdValue(QStringLiteral("ORD_MATS_COUNT"), Totals.MatsCount);
    CalcOrdTotals();
}

void TOrdsDM::CalcOrdTotals()
{
    // Works from the sums already held and reads no lines. The rule for adding materials is the
    // one StoreOrdTotals uses, so the open row and a stored one agree on the same figures.
    ApplyOrdTotals(Totals, FAll, FDone, OrdNumber(QStringLiteral("ORD_INC_STFS")) == 1);
    SetOrdValue(QStringLiteral("ORD_JOBS_PRICE"), Totals.JobsPrice);
    SetOrdValue(QStringLiteral("ORD_JOBS_COUNT"), Totals.JobsCount);
    SetOrdValue(QStringLiteral("ORD_TOTAL_PRC_ALL"), Totals.TotalPrcAll);
    SetOrdValue(QStringLiteral("ORD_TOTAL_PAY_ALL"), Totals.TotalPayAll);
    SetOrdValue(QStringLiteral("ORD_TOTAL_PRICE"), Totals.TotalPrice);
    SetOrdValue(QStringLiteral("ORD_TOTAL_PAY"), Totals.TotalPay);
}

// --- done marks and stamps
// ------------------------------------------------------------------------

int TOrdsDM::DoneOjbs(const QDate& date, const QList<double>& ojbNos)
{
    // A statement for a batch of lines (the line keys bound), not one for each line.
    constexpr qsizetype Batch = 100;
    // A person number of 0 means nobody is set, and it is stored as null.
    auto doc = [](double v) { return v != 0 ? QVariant(v) : QVariant(); };
    int done = 0;
    // 250 keys make three statements with 100, 100 and 50 keys. An empty list runs none and gives
    // 0.
    for (qsizetype from = 0; from < ojbNos.size(); from += Batch) {
        // An invalid date is bound as null, which takes the done mark away, since a line counts as
        // done when OJB_DATE is set. The four persons are written in that case too.
        QVariantMap params{
            {QStringLiteral("OjbDate"), date.isValid() ? QVariant(date) : QVariant()},
            {QStringLiteral("OjbDocNo"), doc(LineDoc1No)},
            {QStringLiteral("OjbMedNo"), doc(LineDoc2No)},
            {QStringLiteral("OjbMe3No"), doc(LineDoc3No)},
            {QStringLiteral("OjbMe4No"), doc(LineDoc4No)}};
        QStringList keys;
        for (qsizetype i = from; i < std::min(from + Batch, ojbNos.size()); ++i) {
            // Numbering starts from 0 in each batch, so the names stay within OjbNo0 to OjbNo99.
            const QString name = QStringLiteral("OjbNo%1").arg(i - from);
            keys << u':' + name;
            params.insert(name, ojbNos[i]);
        }
        // Verified lines are skipped by the statement itself, so the sum can be lower than the
        // number of keys.
        done += Exec(FDb,
                     QStringLiteral("update ORDJOB set OJB_DATE = :OjbDate, OJB_DOC_NO = "
                                    ":OjbDocNo, OJB_MED_NO = :OjbMedNo, OJB_ME3_NO = :OjbMe3No, "
                                    "OJB_ME4_NO = :OjbMe4No where (OJB_NO in (%1)) and "
                                    "((OJB_CHECK is null) or (OJB_CHECK <> 1))")
                         .arg(keys.join(QStringLiteral(", "))),
                     params);
    }
    return done;
}

bool TOrdsDM::DoneOjb(const QDate& date, double ojbNo)
{
    // False means the line was not changed, because it is verified or no longer exists.
    return DoneOjbs(date, {ojbNo}) > 0;
}

void TOrdsDM::DoneAllOjbs(const QDate& date)
{
    if (!CanWriteLines(TOrdLineKind::Jobs) || !FTabJob->Active())
        return;
    // Remembered by key and not by position, because the list is reopened below and the new dates
    // can change its order.
    const double at =
        FTabJob->IsEmpty() ? 0 : FTabJob->FieldByName(QStringLiteral("OJB_NO")).AsFloat();
    QList<double> lines;
    for (FTabJob->First(); !FTabJob->Eof(); FTabJob->Next()) {
        // Each verified line gets its own warning and is left out; the rest are still marked. As
        // the walk goes over the list, a filter by diagnosis limits the lines marked.
        if (FTabJob->FieldByName(QStringLiteral("OJB_CHECK")).AsInteger() == 1)
            ShowWarning(QStringLiteral("Услуга <%1/%2> имеет признак верификации и ее изменение "
                                       "невозможно.")
                            .arg(FTabJob->FieldByName(QStringLiteral("JOB_NAME")).AsString(),
                                 FTabJob->FieldByName(QStringLiteral("JOB_DENOTE")).AsString()));
        else
            lines << FTabJob->FieldByName(QStringLiteral("OJB_NO")).AsFloat();
    }
    {
        // The scope is closed before the list is reopened, so the list is read from committed
        // lines.
        TTransactionScope scope(FDb);
        DoneOjbs(date, lines);
        scope.Commit();
    }
    ReopenAndLocateKey(FTabJob.get(), QStringLiteral("OJB_NO"), at);
    CalcJobsSum();
}

void TOrdsDM::GiveOsf(double warNo)
{
    if (!FTabStf->Active() || FTabStf->IsEmpty() || !CanWriteLines(TOrdLineKind::Stfs))
        return;
    // Records the full amount as handed out by copying OSF_STF_KRE into OSF_STF_GIV. It changes
    // the current line of the list only and does not reopen the list.
    Exec(FDb,
         QStringLiteral("update ORDSTF set OSF_PAT_NO = :PatNo, OSF_WAR_NO = :WarNo, OSF_STF_GIV "
                        "= OSF_STF_KRE where (OSF_NO = :OsfNo)"),
         {{QStringLiteral("PatNo"), OrdNumber(QStringLiteral("ORD_PAT_NO"))},
          {QStringLiteral("WarNo"), warNo},
          {QStringLiteral("OsfNo"), FTabStf->FieldByName(QStringLiteral("OSF_NO")).Value()}});
}

namespace {
QVariantMap DoneOsfParams(bool toDoc, bool toCab, const QDate& date, double pmtNo,
                          const QString& plaNum, double warNo, double cabNo, double docNo,
                          bool toPla)
{
    return {{QStringLiteral("OsfDate"), date.isValid() ? QVariant(date) : QVariant()},
            {QStringLiteral("OsfDocNo"), toDoc ? docNo : 0.0},
            {QStringLiteral("OsfCabNo"), toCab ? cabNo : 0.0},
            {QStringLiteral("OsfPlaNum"),
             toPla && !plaNum.isEmpty() ? QVariant(plaNum.left(10)) : QVariant()},
            {QStringLiteral("PmtNo"), pmtNo},
            {QStringLiteral("WarNo"), warNo}};
}
// The common head of two statements. Both callers must add their own where clause, or the update
// would reach every row of the table; the blank at the end separates the two parts.
const char* const DoneOsfSet =
    "update ORDSTF set OSF_DATE = :OsfDate, OSF_DOC_NO = :OsfDocNo, OSF_CAB_NO = :OsfCabNo, "
    "OSF_PLA_NUM = :OsfPlaNum, OSF_PMT_NO = :PmtNo, OSF_WAR_NO = :WarNo ";
} // namespace

void TOrdsDM::DoneOsf(bool toDoc, bool toCab, const QDate& date, double pmtNo,
                      const QString& plaNum, double warNo, double cabNo, double docNo, bool toPla)
{
    // Works on the current line of the material list, so it needs an open list with a row in it.
    if (!FTabStf->Active() || FTabStf->IsEmpty() || !CanWriteLines(TOrdLineKind::Stfs))
        return;
    QVariantMap p = DoneOsfParams(toDoc, toCab, date, pmtNo, plaNum, warNo, cabNo, docNo, toPla);
    p.insert(QStringLiteral("OsfNo"), FTabStf->FieldByName(QStringLiteral("OSF_NO")).Value());
    Exec(FDb, QLatin1String(DoneOsfSet) + QStringLiteral("where (OSF_NO = :OsfNo)"), p);
}

void TOrdsDM::DoneOjbOsfs(bool toDoc, bool toCab, const QDate& date, double pmtNo,
                          const QString& plaNum, double warNo, double cabNo, double docNo,
                          bool toPla, double ojbNo)
{
    // Works by service line key and does not look at the list: the materials of that service are
    // updated whether they are shown or not.
    if (!CanWriteLines(TOrdLineKind::Stfs))
        return;
    QVariantMap p = DoneOsfParams(toDoc, toCab, date, pmtNo, plaNum, warNo, cabNo, docNo, toPla);
    p.insert(QStringLiteral("OjbNo"), ojbNo);
    Exec(FDb, QLatin1String(DoneOsfSet) + QStringLiteral("where (OSF_OJB_NO = :OjbNo)"), p);
}

// --- texts, copies
// --------------------------------------------------------------------------------

namespace {
QList<QPair<QString, QString>> ListRows(TQuery& list, const char* obj, const char* code)
{
    // The rows come in the order the list shows, which decides how JoinLinesText groups them. A
    // closed list gives no rows, and the position of an open one is put back afterwards.
    QList<QPair<QString, QString>> rows;
    if (!list.Active())
        return rows;
    const int at = list.RecNo();
    for (list.First(); !list.Eof(); list.Next())
        rows << qMakePair(list.FieldByName(QLatin1String(obj)).AsString(),
                          list.FieldByName(QLatin1String(code)).AsString());
    if (at > 0)
        list.SetRecNo(at);
    return rows;
}
} // namespace

void TOrdsDM::JoinDiasText()
{
    // The existing note is kept and extended, so a second call adds the lines once more, within
    // the 128 characters JoinLinesText allows.
    const QString note = FUdi->FieldByName(QStringLiteral("ORD_NOTE")).AsString();
    SetOrdValue(
        QStringLiteral("ORD_NOTE"),
        JoinLinesText(note, GetMes(559), ListRows(*FTabDia, "OBJ_CODE", "DIA_CODE"), false));
}

void TOrdsDM::JoinJobsText()
{
    // Services are grouped by object, diagnoses are not. In its default order the list goes by
    // date first, so an object treated on two dates can appear in two groups.
    const QString note = FUdi->FieldByName(QStringLiteral("ORD_NOTE")).AsString();
    SetOrdValue(
        QStringLiteral("ORD_NOTE"),
        JoinLinesText(note, GetMes(560), ListRows(*FTabJob, "OBJ_CODE", "JOB_DENOTE"), true));
}

double TOrdsDM::CopyOdi(double odiNo, double objNo, const QString& object)
{
    if (!CanWriteLines(TOrdLineKind::Dias))
        return 0;
    // The key is fetched beforehand because it is also the result the caller gets; 0 is returned
    // when writing is refused.
    const double key = double(NewTableKeyOn(*FDb, OrdDiaTable));
    // The copy stays in the same course and keeps diagnosis, person, date and text, while the
    // object is the one given. The object's text is cut to 20 characters.
    Exec(FDb,
         QStringLiteral("insert into ORDDIA (ODI_NO, ODI_ORD_NO, ODI_DIA_NO, ODI_PAT_NO, "
                        "ODI_DOC_NO, ODI_DATE, ODI_TEXT, ODI_LOC, ODI_OBJECT, ODI_OBJ_NO) select "
                        ":NewNo, ODI_ORD_NO, ODI_DIA_NO, ODI_PAT_NO, ODI_DOC_NO, ODI_DATE, "
                        "ODI_TEXT, ODI_LOC, :OdiObject, :OdiObjNo from ORDDIA where ODI_NO = "
                        ":OdiNo"),
         {{QStringLiteral("NewNo"), key},
          {QStringLiteral("OdiObject"), object.left(20)},
          {QStringLiteral("OdiObjNo"), objNo},
          {QStringLiteral("OdiNo"), odiNo}});
    return key;
}

double TOrdsDM::CopyOjb(double ojbNo, double objNo, const QString& object)
{
    if (!CanWriteLines(TOrdLineKind::Jobs))
        return 0;
    const double key = double(NewTableKeyOn(*FDb, OrdJobTable));
    // Price, tariff and verification mark are not carried over to the copy. The factors come from
    // the open course, not from the source line, so a factor changed by hand in the source is not
    // repeated.
    Exec(FDb,
         QStringLiteral("insert into ORDJOB (OJB_NO, OJB_ORD_NO, OJB_DOC_NO, OJB_PAT_NO, "
                        "OJB_DATE, OJB_ODI_NO, OJB_DIA_NO, OJB_JOB_NO, OJB_JOB_QNT, OJB_OBJECT, "
                        "OJB_OBJ_NO, OJB_JOB_KO, OJB_DOC_KO, OJB_MED_KO, OJB_ME3_KO, OJB_ME4_KO) "
                        "select :NewNo, OJB_ORD_NO, OJB_DOC_NO, OJB_PAT_NO, OJB_DATE, OJB_ODI_NO, "
                        "OJB_DIA_NO, OJB_JOB_NO, OJB_JOB_QNT, :OjbObject, :OjbObjNo, :Ko, :Ko, "
                        ":Ko, :Ko, :Ko from ORDJOB where OJB_NO = :OjbNo"),
         {{QStringLiteral("NewNo"), key},
          {QStringLiteral("OjbObject"), object.left(20)},
          {QStringLiteral("OjbObjNo"), objNo},
          {QStringLiteral("Ko"), OrdNumber(QStringLiteral("ORD_ARGENCY_FACTOR"))},
          {QStringLiteral("OjbNo"), ojbNo}});
    return key;
}

// --- change log
// -----------------------------------------------------------------------------------

namespace {
// Turns the action letter into the function number that serves both as the right to check and as
// the code to log. 0 means that nothing is logged for this action.
int Switch(const QString& action, int insert, int update, int del)
{
    if (action == QLatin1String("I"))
        return insert;
    if (action == QLatin1String("U"))
        return update;
    if (action == QLatin1String("D"))
        return del;
    return 0;
}
} // namespace

bool TOrdsDM::LogOrderChange(const QString& action)
{
    // Deletion is passed as 0, so "D" leaves here without an entry.
    const int fun = Switch(action, CourseAudit::OrdInsert, CourseAudit::OrdUpdate, 0);
    if (fun == 0 || !HasUserFunction(fun))
        return false;
    // For an update the old and new texts are members, which the caller has to set before the
    // call.
    const QString note =
        action == QLatin1String("I")
            ? QStringLiteral("Стоимость: < %1 >")
                  .arg(NumText(OrdNumber(QStringLiteral("ORD_TOTAL_PRICE"))))
            : QStringLiteral("Стоимость 1: %1 на Стоимость 2: %2").arg(OldOrdText, NewOrdText);
    return LogIfRight(fun, L("КЛИЕНТ/ СЧЕТ"), action, OrdNo(), AuditNote(note),
                      OrdNumber(QStringLiteral("ORD_PAT_NO")),
                      OrdNumber(QStringLiteral("ORD_DOC1_NO")), OrdNo());
}

bool TOrdsDM::LogOdi(const QString& action)
{
    const int fun =
        Switch(action, CourseAudit::OdiInsert, CourseAudit::OdiUpdate, CourseAudit::OdiDelete);
    // Tested before any field is read: without the right, the queries below need not be open on a
    // row.
    if (fun == 0 || !HasUserFunction(fun))
        return false;
    const bool del = action == QLatin1String("D");
    // A deletion starts from the list, so its row is the source; insert and update take the edited
    // row. The two have different columns: DIA_TEXT exists only in the list.
    TQuery& q = del ? *FTabDia : *FUdiDia;
    auto n = [&](const char* f) { return q.FieldByName(QLatin1String(f)).AsFloat(); };
    QString note;
    if (action == QLatin1String("I"))
        note = QStringLiteral("Диагноз ID: <%1>").arg(NumText(n("ODI_DIA_NO")));
    else if (action == QLatin1String("U"))
        note = QStringLiteral("Диагноз ID1: <%1> на Диагноз ID2: <%2>").arg(OldOdiText, NewOdiText);
    else
        note = QStringLiteral("Диагноз ID: <%1/%2 >")
                   .arg(NumText(n("ODI_DIA_NO")),
                        q.FieldByName(QStringLiteral("DIA_TEXT")).AsString());
    // The diagnosis list has no ODI_PAT_NO, so on deletion the patient comes from the open course.
    const double pat = del ? OrdNumber(QStringLiteral("ORD_PAT_NO")) : n("ODI_PAT_NO");
    return LogIfRight(fun, L("ДИАГНОЗ В ЛЕЧЕНИИ"), action, n("ODI_NO"), AuditNote(note), pat,
                      n("ODI_DOC_NO"), n("ODI_ORD_NO"));
}

bool TOrdsDM::LogOjb(const QString& action)
{
    const int fun =
        Switch(action, CourseAudit::OjbInsert, CourseAudit::OjbUpdate, CourseAudit::OjbDelete);
    if (fun == 0 || !HasUserFunction(fun))
        return false;
    const bool del = action == QLatin1String("D");
    // As for diagnoses: the list row for a deletion, the edited row otherwise. JOB_NAME can be
    // read only from the list, and its select has no OJB_PAT_NO, so the patient then comes from
    // the course.
    TQuery& q = del ? *FTabJob : *FUdiJob;
    auto n = [&](const char* f) { return q.FieldByName(QLatin1String(f)).AsFloat(); };
    QString note;
    if (action == QLatin1String("I"))
        note = QStringLiteral("Услуга ID: <%1 >").arg(NumText(n("OJB_JOB_NO")));
    else if (action == QLatin1String("U"))
        note = QStringLiteral("Услуга ID1: <%1> на Услугу ID2: <%2").arg(OldOjbText, NewOjbText);
    else
        note = QStringLiteral("Услуга ID: <%1/%2 >")
                   .arg(NumText(n("OJB_JOB_NO")),
                        q.FieldByName(QStringLiteral("JOB_NAME")).AsString());
    const double pat = del ? OrdNumber(QStringLiteral("ORD_PAT_NO")) : n("OJB_PAT_NO");
    return LogIfRight(fun, L("УСЛУГА В СЧЕТЕ"), action, n("OJB_NO"), AuditNote(note), pat,
                      n("OJB_DOC_NO"), n("OJB_ORD_NO"));
}

bool TOrdsDM::LogOsf(const QString& action)
{
    const int fun =
        Switch(action, CourseAudit::OsfInsert, CourseAudit::OsfUpdate, CourseAudit::OsfDelete);
    if (fun == 0 || !HasUserFunction(fun))
        return false;
    const bool del = action == QLatin1String("D");
    // The same choice of source, with STUFF_NAME taken from the list row on deletion.
    TQuery& q = del ? *FTabStf : *FUdiStf;
    auto n = [&](const char* f) { return q.FieldByName(QLatin1String(f)).AsFloat(); };
    QString note;
    if (action == QLatin1String("I"))
        note = QStringLiteral("Материал ID: <%1 >").arg(NumText(n("OSF_STF_NO")));
    else if (action == QLatin1String("U"))
        note = QStringLiteral("Материал ID1: <%1 на Материал ID2: <%2").arg(OldOsfText, NewOsfText);
    else
        note = QStringLiteral("Материал ID: <%1/%2 >")
                   .arg(NumText(n("OSF_STF_NO")),
                        q.FieldByName(QStringLiteral("STUFF_NAME")).AsString());
    const double pat = del ? OrdNumber(QStringLiteral("ORD_PAT_NO")) : n("OSF_PAT_NO");
    // The material list carries neither patient nor course number, so on deletion both are taken
    // from the open course.
    const double ord = del ? OrdNo() : n("OSF_ORD_NO");
    return LogIfRight(fun, L("МАТЕРИАЛ В СЧЕТЕ"), action, n("OSF_NO"), AuditNote(note), pat,
                      n("OSF_DOC_NO"), ord);
}

// --- the receipt
// ----------------------------------------------------------------------------------

bool TOrdsDM::PrintOrdCheck()
{
    // The items are the done lines; the wrapper's correction brings their sum to the amount to
    // pay.
    TQuery& q = Work();
    // The items carry the price without the factor. Two done lines of 100 by 1 and 50 by 2 add up
    // to 200, while at factor 0.9 the amount to pay is 180 before materials; hence the separate
    // ToPay.
    q.SetSql(QStringLiteral("select OJB_JOB_QNT, OJB_JOB_PRC, JOB_NAME_SHORT from ORDJOB join "
                            "JOBS on (OJB_JOB_NO = JOB_NO) where (OJB_ORD_NO = :OrdNo) and "
                            "(OJB_DATE is not null) order by OJB_DATE, OJB_NO"));
    q.SetParam(QStringLiteral("OrdNo"), OrdNo());
    TSparkSale sale;
    sale.Number = qint64(OrdNo());
    for (q.Open(); !q.Eof(); q.Next())
        sale.Items << TSparkItem{q.Fields(0).AsFloat(), q.Fields(1).AsFloat(),
                                 q.Fields(2).AsString()};
    q.Close();
    // Read from the open row, so the totals have to be brought up to date with CalcJobsSum or
    // CalcStfsSum before printing.
    sale.ToPay = OrdNumber(QStringLiteral("ORD_TOTAL_PAY"));
    // The printing call reports success as 0.
    return SparkPrintSale(sale) == 0;
}

// --- the instance
// ---------------------------------------------------------------------------------

TOrdsDM* OrdsDM()
{
    return Instance();
}

bool OrdsDMExists()
{
    return !Instance().isNull();
}

TOrdsDM* EnsureOrdsDM(QObject* owner)
{
    // The result of new is not kept because the constructor enters the object in Instance()
    // itself. The owner becomes its QObject parent and deletes it; if a module already exists,
    // owner is not used.
    if (!Instance())
        new TOrdsDM(nullptr, nullptr, owner);
    return Instance();
}

void AddCourseMessages()
{
    // The numbers are what GetMes is called with, so they must stay in step with the calls: 553
    // when deleting a diagnosis, 556 to 558 when repricing, 559 and 560 as captions. The captions
    // end in a blank because JoinLinesText puts the first line right behind them. The constructor
    // calls this, so the texts are there before a method needs them.
    AddBuiltInMessages({
        {553, "Удалить диагноз и услуги, добавленные по нему?"},
        {556, "Не для всех услуг счета найдены цены в выбранном тарифе."},
        {557, "Ошибка при пересчете цен услуг по тарифу. Восстановлен прежний тариф."},
        {558, "Ошибка при пересчете цен материалов."},
        {559, "Диагнозы: "},
        {560, "Услуги: "},
        {541, " / Сумма: "},
        {542, "Не заполнены обязательные поля (услуга, количество)."},
        {543, " / Сумма: "},
        {589, " / Сумма: "},
        {590, "Не заполнены обязательные поля (материал, расход)."},
        {591, " / Сумма: "},
    });
}
