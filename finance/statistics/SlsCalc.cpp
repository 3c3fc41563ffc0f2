/*
 * Calculates weekly statistics from visits, payments and client registrations and stores them in
 * SALSTA. CalcSls walks the period in seven-day steps and calls CalcSlsWeek, which reads grouped
 * figures into hashes keyed by person, sums them for the enterprise, and then replaces the week's
 * rows in one transaction. Figures are held in two passes, without and with the hidden payment
 * method, and each pass becomes a row of its own. A stop travels as an exception from the step
 * callback out of the week, so it must be raised before the transaction opens. The remaining
 * functions delete results and align dates to weeks.
 */
#include "finance/statistics/SlsCalc.h"

#include "core/db/Database.h"
#include "core/db/Query.h"
#include "core/lib/BaseLib.h"
#include "core/lib/Messages.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QtDebug>

#include <array>
#include <exception>

namespace {

// The eleven visit figures in the order of their columns; the conditions are those of the
// statistics marks (a NULL mark meets none of them).
const char* const MarkColumns[] = {"SLS_POB", "SLS_POR", "SLS_TOB", "SLS_PZA", "SLS_TZA", "SLS_PKO",
                                   "SLS_PKR", "SLS_TKO", "SLS_PLE", "SLS_TLE", "SLS_VIS"};
// Entry i fills column i of MarkColumns, so the two arrays must keep the same order. A visit with
// VIS_OBR 10 counts in SLS_POB and SLS_TOB but not in SLS_POR; with 15 it counts in all three. The
// null entry at the end sets no condition and counts visits of any mark.
const char* const MarkConditions[] = {"VIS_OBR in (10,15)", "VIS_OBR = 15",  "VIS_OBR <= 15",
                                      "VIS_ZAP = 10",       "VIS_ZAP <= 10", "VIS_KON in (10,15)",
                                      "VIS_KON = 15",       "VIS_KON <= 15", "VIS_ORD = 10",
                                      "VIS_ORD <= 10",      nullptr};
constexpr int MarkCount = 11;
// The position of SLS_PLE in MarkColumns, used as the divisor of the ratings; it has to move with
// that column.
constexpr int PleIndex = 8;

// One pass's figures of one row.
struct TFigures
{
    // Zero-initialised, so a person missing from a hash reads as a full set of zeros.
    std::array<qint64, MarkCount> Marks{};
    qint64 Patients = 0;
    double KreRub = 0, KreUsd = 0, DebRub = 0, DebUsd = 0;
};
// Both passes: [0] without method 121, [1] with everything.
using TPair = std::array<TFigures, 2>;

QDateTime Midnight(const QDate& d)
{
    return QDateTime(d, QTime(0, 0));
}

// Visit counts of the week grouped by `keyColumn`, both passes in one statement.
QHash<qint64, TPair> CountVisits(TDatabase* db, const char* keyColumn, const QDate& w)
{
    QStringList cols;
    for (int pass = 0; pass < 2; ++pass)
        for (int i = 0; i < MarkCount; ++i) {
            // For the last figure pass 0 yields a sum over the hidden-method condition alone and
            // pass 1 a plain count(*); the other figures add their mark condition to that.
            QStringList conds;
            if (pass == 0)
                conds << QStringLiteral("VIS_PMT_NO <> %1").arg(SlsHiddenPmtNo);
            if (MarkConditions[i])
                conds << QString::fromLatin1(MarkConditions[i]);
            cols << (conds.isEmpty() ? QStringLiteral("count(*)")
                                     : QStringLiteral("sum(case when %1 then 1 else 0 end)")
                                           .arg(conds.join(QStringLiteral(" and "))));
        }
    TQuery q(db);
    q.SetSql(QStringLiteral("select %1, %2 from VISITS"
                            " where VIS_DATE_PS >= :S and VIS_DATE_PS < :E and VIS_PAT_NO >= 100"
                            " group by %1")
                 .arg(QString::fromLatin1(keyColumn), cols.join(QStringLiteral(", "))));
    // The week is half-open, from midnight of its first day up to but not including midnight seven
    // days later, so a visit late on the last day counts and none falls into two weeks.
    q.SetParam(QStringLiteral("S"), Midnight(w));
    q.SetParam(QStringLiteral("E"), Midnight(w.addDays(7)));
    q.Open();
    QHash<qint64, TPair> out;
    for (; !q.Eof(); q.Next()) {
        TPair& p = out[q.Fields(0).AsLargeInt()];
        // Field 0 is the key, 1 to 11 are pass 0 and 12 to 22 are pass 1; SLS_PLE of pass 1, for
        // example, is 1 + 11 + 8 = 20. Values are added rather than assigned, so groups whose keys
        // read as the same number share one entry.
        for (int pass = 0; pass < 2; ++pass)
            for (int i = 0; i < MarkCount; ++i)
                p[pass].Marks[i] += q.Fields(1 + pass * MarkCount + i).AsLargeInt();
    }
    return out;
}

// Income of the week grouped by specialist, both passes. A rate of 0 leaves its operation out of
// the dollar sums instead of failing the week.
QHash<qint64, TPair> SumPayments(TDatabase* db, const QDate& w)
{
    // The order is credit in roubles, credit in dollars, debit in roubles, debit in dollars; the
    // reading loop below relies on it. The factor 1.0 keeps the division from being done in
    // integers.
    const QString sums[] = {
        QStringLiteral("PSA_SUM_KRE*PSA_CUR_RATE_KRE"),
        QStringLiteral("PSA_SUM_KRE*PSA_CUR_RATE_KRE*1.0/nullif(PSA_USD_RATE,0)"),
        QStringLiteral("PSA_SUM_DEB*PSA_CUR_RATE_DEB"),
        QStringLiteral("PSA_SUM_DEB*PSA_CUR_RATE_DEB*1.0/nullif(PSA_USD_RATE,0)")};
    QStringList cols;
    for (int pass = 0; pass < 2; ++pass)
        for (const QString& s : sums)
            cols << (pass == 0 ? QStringLiteral("sum(case when PSA_PMT_NO <> %1 then %2 end)")
                                     .arg(SlsHiddenPmtNo)
                                     .arg(s)
                               : QStringLiteral("sum(%1)").arg(s));
    TQuery q(db);
    q.SetSql(QStringLiteral("select PSA_DOC_NO, %1 from PATSALDO"
                            " where PSA_DATE >= :S and PSA_DATE < :E group by PSA_DOC_NO")
                 .arg(cols.join(QStringLiteral(", "))));
    q.SetParam(QStringLiteral("S"), Midnight(w));
    q.SetParam(QStringLiteral("E"), Midnight(w.addDays(7)));
    q.Open();
    QHash<qint64, TPair> out;
    for (; !q.Eof(); q.Next()) {
        TPair& p = out[q.Fields(0).AsLargeInt()];
        for (int pass = 0; pass < 2; ++pass) {
            // Four sums per pass after the key: pass 0 starts at field 1, pass 1 at field 5.
            const int b = 1 + pass * 4;
            p[pass].KreRub += q.Fields(b).AsFloat();
            p[pass].KreUsd += q.Fields(b + 1).AsFloat();
            p[pass].DebRub += q.Fields(b + 2).AsFloat();
            p[pass].DebUsd += q.Fields(b + 3).AsFloat();
        }
    }
    return out;
}

// Clients registered in the week grouped by the person who registered them, both passes.
QHash<qint64, TPair> CountNewPatients(TDatabase* db, const QDate& w)
{
    // One statement gives both passes: field 1 leaves out clients with the hidden payment method,
    // field 2 counts everyone registered.
    TQuery q(db);
    q.SetSql(QStringLiteral("select PER_REG_NO, sum(case when PER_PMT_NO <> %1 then 1 else 0 end),"
                            " count(*) from PERSONS"
                            " where PER_CLIENT = :C and PER_REG_DATE >= :S and PER_REG_DATE < :E"
                            " group by PER_REG_NO")
                 .arg(SlsHiddenPmtNo));
    q.SetParam(QStringLiteral("C"), QStringLiteral("Пациент"));
    q.SetParam(QStringLiteral("S"), Midnight(w));
    q.SetParam(QStringLiteral("E"), Midnight(w.addDays(7)));
    q.Open();
    QHash<qint64, TPair> out;
    for (; !q.Eof(); q.Next()) {
        TPair& p = out[q.Fields(0).AsLargeInt()];
        p[0].Patients += q.Fields(1).AsLargeInt();
        p[1].Patients += q.Fields(2).AsLargeInt();
    }
    return out;
}

// The enterprise's figures: the sum of every group (a NULL key included).
TPair Total(const QHash<qint64, TPair>& groups)
{
    // Groups of people who get no row of their own are included too, so the enterprise's figures
    // can be larger than the sum of the specialists' rows.
    TPair t;
    for (const TPair& p : groups)
        for (int pass = 0; pass < 2; ++pass) {
            for (int i = 0; i < MarkCount; ++i)
                t[pass].Marks[i] += p[pass].Marks[i];
            t[pass].Patients += p[pass].Patients;
            t[pass].KreRub += p[pass].KreRub;
            t[pass].KreUsd += p[pass].KreUsd;
            t[pass].DebRub += p[pass].DebRub;
            t[pass].DebUsd += p[pass].DebUsd;
        }
    return t;
}

// Zero is dropped because in SALSTA a zero person number means that the row is not about a
// specialist or a registrar. Repeats are dropped because each key later becomes inserted rows; the
// order of the query is kept.
QList<qint64> Keys(TDatabase* db, const QString& sql)
{
    TQuery q(db);
    q.SetSql(sql);
    q.Open();
    QList<qint64> out;
    for (; !q.Eof(); q.Next())
        if (const qint64 k = q.Fields(0).AsLargeInt(); k != 0 && !out.contains(k))
            out << k;
    return out;
}

// Thrown out of a week when the user stops the run inside it: the week's transaction is undone.
struct TSlsStopped
{
};

// A specialist's share of the enterprise's charges divided by his share of its first treatments;
// 0 when a divisor is 0.
double Rating(double sum, double entSum, qint64 ple, qint64 entPle)
{
    if (entSum == 0 || ple == 0 || entPle == 0)
        return 0;
    // A specialist with 300 of 1000 in charges and 2 of 10 first treatments gets 0.3 / 0.2 = 1.5:
    // above 1 means a larger share of the money than of the treatments.
    return (sum / entSum) / (double(ple) / double(entPle));
}

// Inserts the rows of one week through a single statement whose parameters are set anew for each
// row. It opens no transaction itself; the caller's has to be open around the writes.
class TSlsWriter
{
public:
    TSlsWriter(TDatabase* db, const QDate& w) : FQuery(db), FWeek(w)
    {
        // The column order here is the order in which Write sets its values: five keys, the eleven
        // marks, then nine figures, 25 in all. A column added in one place needs its value at the
        // same position in the other.
        QStringList cols = {QStringLiteral("SLS_DOC_NO"), QStringLiteral("SLS_OPE_NO"),
                            QStringLiteral("SLS_PMT_NO"), QStringLiteral("SLS_DATE_WS"),
                            QStringLiteral("SLS_DATE_WF")};
        for (const char* c : MarkColumns)
            cols << QString::fromLatin1(c);
        cols << QStringLiteral("SLS_PAT") << QStringLiteral("SLS_KRE_RUB")
             << QStringLiteral("SLS_KRE_USD") << QStringLiteral("SLS_DEB_RUB")
             << QStringLiteral("SLS_DEB_USD") << QStringLiteral("SLS_RAT_RUBW")
             << QStringLiteral("SLS_RAT_USDW") << QStringLiteral("SLS_RAT_RUBB")
             << QStringLiteral("SLS_RAT_USDB");
        QStringList params;
        for (const QString& c : cols)
            params << u':' + c;
        FColumns = cols;
        FQuery.SetSql(QStringLiteral("insert into SALSTA (%1) values (%2)")
                          .arg(cols.join(u','), params.join(u',')));
    }

    // `doc` and `ope` tell whose row it is: both 0 for the enterprise, otherwise one of them is
    // the person's number. The pass shows in SLS_PMT_NO, 0 or the hidden method's number, and
    // decides which pair of rating columns gets the ratings: the W pair in pass 0, the B pair in
    // pass 1, with zeros in the other.
    void Write(qint64 doc, qint64 ope, int pass, const TFigures& f, double rub, double usd)
    {
        int i = 0;
        auto set = [&](const QVariant& v) { FQuery.SetParam(FColumns[i++], v); };
        set(doc);
        set(ope);
        set(pass == 0 ? 0 : SlsHiddenPmtNo);
        set(Midnight(FWeek));
        set(Midnight(FWeek.addDays(6)));
        for (qint64 m : f.Marks)
            set(m);
        set(f.Patients);
        set(f.KreRub);
        set(f.KreUsd);
        set(f.DebRub);
        set(f.DebUsd);
        set(pass == 0 ? rub : 0.0);
        set(pass == 0 ? usd : 0.0);
        set(pass == 1 ? rub : 0.0);
        set(pass == 1 ? usd : 0.0);
        FQuery.ExecSql();
    }

private:
    TQuery FQuery;
    QDate FWeek;
    QStringList FColumns;
};

void ExecBound(TDatabase* db, const QString& sql, const QVariantMap& params)
{
    TQuery q(db);
    q.SetSql(sql);
    for (auto it = params.begin(); it != params.end(); ++it)
        q.SetParam(it.key(), it.value());
    q.ExecSql();
}

} // namespace

int SlsWeekCount(const QDate& first, const QDate& last)
{
    // Counts a week that has only begun: 14 days have a distance of 13 and give 13 / 7 + 1 = 2,
    // while 15 days give 3. One day gives 1, and an invalid or reversed period 0. CalcSls goes
    // through its loop the same number of times if nothing stops it.
    if (!first.isValid() || !last.isValid() || last < first)
        return 0;
    return int(first.daysTo(last) / 7) + 1;
}

// Does all its reading first and opens the transaction only for the deletes and inserts. A refusal
// from `step` leaves as TSlsStopped and a database failure as its own exception; the caller has to
// catch both. Running the same week again replaces its rows instead of doubling them.
void CalcSlsWeek(TDatabase* db, const QDate& w, const TSlsCalcOptions& options,
                 const TSlsStepFn& step)
{
    AddSlsMessages();
    // Shows a label and is also the point where a stop is heard. Without a step function the week
    // runs through.
    const auto say = [&step](const QString& text) {
        if (step && !step(text))
            throw TSlsStopped{};
    };

    // An option that is off gives an empty list, and the loops over that list further down then
    // write nothing.
    const QList<qint64> specialists =
        options.BySpecialists ? Keys(db, QStringLiteral("select PER_NO from PERSONS"
                                                        " where PER_STAFF = 'Персонал'"
                                                        " and PER_INCL_STAT <> 0 order by PER_NO"))
                              : QList<qint64>();
    const QList<qint64> registrars =
        options.ByRegistrars
            ? Keys(db, QStringLiteral("select distinct USE_PER_NO from USERS, PERSONS"
                                      " where USE_PER_NO = PER_NO and PER_INCL_STAR <> 0"
                                      " order by USE_PER_NO"))
            : QList<qint64>();

    say(options.BySpecialists ? QStringLiteral("Расчет по предприятию и по специалистам...")
                              : QStringLiteral("Расчет по предприятию..."));
    const QHash<qint64, TPair> byDoc = CountVisits(db, "VIS_DOC_NO", w);
    // Without registrars the second reading of VISITS is skipped, as nobody would use its groups.
    if (!registrars.isEmpty())
        say(GetMes(1003));
    const QHash<qint64, TPair> byOpe =
        registrars.isEmpty() ? QHash<qint64, TPair>() : CountVisits(db, "VIS_OPE_NO", w);
    // Each registrar by name (his rows are counted with the others' above).
    if (!registrars.isEmpty()) {
        // This loop calculates nothing: it names each registrar in the progress and gives the user
        // a chance to stop at each. A number without a person shows an empty name.
        TQuery name(db);
        name.SetSql(QStringLiteral("select PER_FULL_NAME from PERSONS where PER_NO = :N"));
        for (qint64 ope : registrars) {
            name.Close();
            name.SetParam(QStringLiteral("N"), double(ope));
            name.Open();
            say(GetMes(1004) + (name.Eof() ? QString() : name.Fields(0).AsString()));
        }
    }
    const QHash<qint64, TPair> pays = SumPayments(db, w);
    const QHash<qint64, TPair> patients = CountNewPatients(db, w);

    // Visits, payments and registrations are grouped by different keys, so each is totalled on its
    // own and the parts are then put together. The visit groups carry no clients or money, so the
    // assignments below overwrite zeros only.
    TPair ent = Total(byDoc);
    const TPair entPays = Total(pays);
    const TPair entPats = Total(patients);
    for (int pass = 0; pass < 2; ++pass) {
        ent[pass].Patients = entPats[pass].Patients;
        ent[pass].KreRub = entPays[pass].KreRub;
        ent[pass].KreUsd = entPays[pass].KreUsd;
        ent[pass].DebRub = entPays[pass].DebRub;
        ent[pass].DebUsd = entPays[pass].DebUsd;
    }

    // The labels are shown (and a stop heard) before the transaction: while it is open no
    // event is let through that might write on the same connection.
    say(options.ByRegistrars ? GetMes(998)
                             : QStringLiteral("Удаление старых данных по персоналу..."));
    // The deletes and inserts below share this transaction, so a failure between them cannot leave
    // the week with its old rows gone and the new ones half written.
    TTransactionScope tx(db);
    const QVariantMap week{{QStringLiteral("W"), Midnight(w)}};
    // The enterprise's rows, with both numbers 0, are replaced whatever the options.
    ExecBound(db,
              QStringLiteral("delete from SALSTA where SLS_DATE_WS = :W"
                             " and SLS_DOC_NO = 0 and SLS_OPE_NO = 0"),
              week);
    // Goes by the zero registrar, not by the current list, so rows of specialists who have since
    // left the list disappear too. When an option is off, the rows of that kind stay from the
    // earlier run.
    if (options.BySpecialists)
        ExecBound(db,
                  QStringLiteral("delete from SALSTA where SLS_DATE_WS = :W and SLS_OPE_NO = 0"),
                  week);
    if (options.ByRegistrars)
        ExecBound(db,
                  QStringLiteral("delete from SALSTA where SLS_DATE_WS = :W and SLS_DOC_NO = 0"),
                  week);

    TSlsWriter writer(db, w);
    for (int pass = 0; pass < 2; ++pass)
        writer.Write(0, 0, pass, ent[pass], 0, 0);
    for (qint64 doc : specialists)
        for (int pass = 0; pass < 2; ++pass) {
            // A specialist without visits, clients or payments in the week still gets two rows,
            // filled with zeros.
            TFigures f = byDoc.value(doc)[pass];
            // These are the clients this specialist registered, since the hash is keyed by the
            // registering person, not by the one who treats.
            f.Patients = patients.value(doc)[pass].Patients;
            const TFigures p = pays.value(doc)[pass];
            f.KreRub = p.KreRub;
            f.KreUsd = p.KreUsd;
            f.DebRub = p.DebRub;
            f.DebUsd = p.DebUsd;
            // Each pass is rated against the enterprise's figures of the same pass; mixing them
            // would compare sums with and without the hidden method.
            const qint64 ple = f.Marks[PleIndex], entPle = ent[pass].Marks[PleIndex];
            writer.Write(doc, 0, pass, f, Rating(f.KreRub, ent[pass].KreRub, ple, entPle),
                         Rating(f.KreUsd, ent[pass].KreUsd, ple, entPle));
        }
    // A registrar's row carries the enterprise's income: the operations name no registrar.
    for (qint64 ope : registrars)
        for (int pass = 0; pass < 2; ++pass) {
            // Visits come from the grouping by registrar, clients from the registrations made by
            // the same person.
            TFigures f = byOpe.value(ope)[pass];
            f.Patients = patients.value(ope)[pass].Patients;
            f.KreRub = ent[pass].KreRub;
            f.KreUsd = ent[pass].KreUsd;
            f.DebRub = ent[pass].DebRub;
            f.DebUsd = ent[pass].DebUsd;
            writer.Write(0, ope, pass, f, 0, 0);
        }
    tx.Commit();
}

// Called by the dialog and again by each week's calculation, so the labels are there even when the
// calculation runs without the dialog.
void AddSlsMessages()
{
    AddBuiltInMessages({
        {991, "Рассчитать статистические данные за указанный период?"},
        {992, "Неделя "},
        {993, " из "},
        {994, "Расчет завершен"},
        {995, "Прервать расчет?"},
        {996, "Статистические данные будут удалены. "},
        {997, "Продолжить?"},
        {998, "Удаление старых данных по регистраторам..."},
        {1003, "Расчет по регистраторам..."},
        {1004, "Расчет по регистратору: "},
        // The statistics windows: the specialist's charts, the period's totals row, the
        // registrar's charts (the name between 1025 and 1026, and between 1027 and 1028).
        {1018, "Работа специалиста: "},
        {1019, "Рейтинг специалиста: "},
        {1020, "Всего за период"},
        {1025, "Регистрация приемов: "},
        {1026, ""},
        {1027, "Регистрация клиентов: "},
        {1028, ""},
    });
}

// Each week stands alone: finished weeks stay committed when a later one fails or the user stops.
// The result tells how many were done and failed, with one line of text per failure. The progress
// function may be empty, and then nothing can stop the run.
TSlsCalcResult CalcSls(TDatabase* db, const QDate& first, const QDate& last,
                       const TSlsCalcOptions& options, const TSlsProgressFn& progress)
{
    TSlsCalcResult result;
    TSlsProgress p;
    p.Weeks = SlsWeekCount(first, last);
    // Each week counts as two steps, one on starting and one on ending, so the bar also moves
    // inside a week: 4 weeks make 8, and during the second week 3 are done.
    p.Total = p.Weeks * 2;
    // The weeks are counted from `first`, whatever weekday it is. The last one is calculated
    // whole, even if it reaches up to six days past `last`. The check of the week count keeps an
    // invalid or reversed period out of the loop.
    for (QDate w = first; p.Weeks > 0 && w <= last; w = w.addDays(7)) {
        ++p.Week;
        p.WeekStart = w;
        p.Step = QStringLiteral("...");
        if (progress && !progress(p)) {
            result.Stopped = true;
            break;
        }
        ++p.Done;
        try {
            // The labels of the week's steps; a stop at one of them leaves the week as it was.
            CalcSlsWeek(db, w, options, [&](const QString& text) {
                p.Step = text;
                return !progress || progress(p);
            });
            ++result.WeeksDone;
        } catch (const TSlsStopped&) {
            // TSlsStopped does not derive from std::exception, so it needs a handler of its own.
            // The interrupted week counts neither as done nor as failed.
            result.Stopped = true;
            break;
        } catch (const std::exception& e) {
            // A failed week does not end the run: its dates and message are kept and the next week
            // is tried.
            ++result.WeeksFailed;
            const QString line = QStringLiteral("%1 - %2: %3")
                                     .arg(w.toString(QStringLiteral("dd.MM.yyyy")),
                                          w.addDays(6).toString(QStringLiteral("dd.MM.yyyy")),
                                          QString::fromUtf8(e.what()));
            result.Errors << line;
            qWarning().noquote() << "statistics: week failed:" << line;
        }
        ++p.Done;
        p.Step = QStringLiteral("...");
        if (progress && !progress(p)) {
            // A stop heard after a finished week counts as one only if another week would have
            // followed; after the last week the run is simply complete.
            result.Stopped = w.addDays(7) <= last;
            break;
        }
    }
    return result;
}

// Compares the weeks' first days, which are stored as midnights, so both bounds are included. With
// a period from the 5th, the week that began on the 3rd stays. Returns the result of the
// statement, which the dialog shows as the number of deleted rows.
int DeleteSlsPeriod(TDatabase* db, const QDate& first, const QDate& last)
{
    TQuery q(db);
    q.SetSql(QStringLiteral("delete from SALSTA where SLS_DATE_WS >= :F and SLS_DATE_WS <= :L"));
    q.SetParam(QStringLiteral("F"), Midnight(first));
    q.SetParam(QStringLiteral("L"), Midnight(last));
    return q.ExecSql();
}

void ClearSls(TDatabase* db)
{
    db->Exec(QStringLiteral("delete from SALSTA"));
}

QDate SlsWeekStart(const QDate& date)
{
    return PrevWeekDay(1, Midnight(date)).date();
}

QDate SlsWeekEnd(const QDate& date)
{
    return NextWeekDay(7, Midnight(date)).date();
}

QPair<QDate, QDate> SlsMonthPeriod(const QDate& date)
{
    // The first and last days of the month are each widened to their week, so days of the
    // neighbouring months can be included. In a leap-year February the last day is 1 + 28 = 29.
    const QDate first(date.year(), date.month(), 1);
    return {SlsWeekStart(first), SlsWeekEnd(first.addDays(first.daysInMonth() - 1))};
}
