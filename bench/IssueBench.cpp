// The one-click issue from a lot as the requisition-invoice's window runs it, in a store of 5,000
// lots with 100 lines each (500,000 stock lines; KARVELIN_BENCH_ISSUE_LOTS and
// KARVELIN_BENCH_ISSUE_LINES set other counts): the window open on a document of the store, the
// user on a lot of its list, "Выдать из партии" with "Быстрый ввод (в один клик)" and "Контроль
// остатков" ticked, timed from the click until the window is ready again: the lot counted under
// its lock, the line stored, the document's lines and totals read and stored, the lot list read
// again and put back on the lot. Every issue is checked: the line stored with its quantity, the
// list on the same lot with that much less. The lines are removed afterwards. SQLite always,
// PostgreSQL too when KARVELIN_TEST_PG names a server (in a schema of its own); the data is made
// once (on SQLite in KARVELIN_BENCH_DIR when set) and reused. Mean, median and 95th percentile.
//
//   build/bench/bench_issue [--benchmark_filter=...]
#include "bench/BenchData.h"
#include "bench/BenchReport.h"
#include "core/db/Database.h"
#include "core/db/Dialect.h"
#include "core/db/Query.h"
#include "core/db/QueryWhole.h"
#include "core/db/SharedQueries.h"
#include "core/lib/BaseLib.h"
#include "core/lib/LibData.h"
#include "core/shell/MainState.h"
#include "core/shell/PreData.h"
#include "core/shell/UserRights.h"
#include "core/ui/Dialogs.h"
#include "core/ui/ModalRunner.h"
#include "finance/PsaData.h"
#include "finance/PsaForm.h"
#include "scheduling/VisData.h"
#include "scheduling/grids/VisGridData.h"
#include "schema/LotStock.h"
#include "schema/ProgramIndexes.h"
#include "warehouse/documents/OsbGiv.h"
#include "warehouse/documents/StockDocs.h"
#include "warehouse/ledger/OsfsData.h"
#include "warehouse/ledger/StockState.h"
#include "warehouse/overview/OsfsSql.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QThread>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <vector>

namespace {

const int LotCount = BenchCount("KARVELIN_BENCH_ISSUE_LOTS", 5000);
const int LinesPerLot = BenchCount("KARVELIN_BENCH_ISSUE_LINES", 100);
const int StuffCount = std::max(1, LotCount / 2); // two lots of each material, at one price
constexpr int LinesPerDocument = 100;
constexpr int Store = 1;
constexpr int Doc = 1;           // the document the window issues into
constexpr int Received = 100000; // each lot's receipt, so that no issue is ever refused
const char* const PgSchema = "kv_bench_issue";
const QDate Start(2024, 1, 1);

QString D(qint64 n)
{
    return TDialect::StorageText(Start.addDays(int(n % (3 * 365))));
}

const QStringList Tables = {"TABLESS",    "ORDSTF",   "PARTY",    "WARSTF",    "OSFSBILLS",
                            "STUFF",      "UNITS",    "CURRENCY", "DIVISIONS", "CABINETS",
                            "PAYMETHODS", "MESSAGES", "STFLIS",   "STFLISTS",  "ORGANIZATIONS",
                            "PERSONS",    "JOBSTF",   "ORDJOB",   "JOBS"};

void Generate(TDatabase& db)
{
    const qint64 lines = qint64(LotCount) * LinesPerLot;
    if (BenchTableHas(db, QStringLiteral("ORDSTF"), lines, QStringLiteral("OSF_OSB_NO <> 1")) &&
        BenchTableHas(db, QStringLiteral("PARTY"), LotCount))
        return;
    RemakeBenchTables(db, Tables, SchemaSequenceStart);
    db.StartTransaction();
    db.Exec(QStringLiteral("insert into TABLESS (TAB_NO, TAB_KEY1, TAB_NAME, TAB_SEQ_ORA) values "
                           "(143, 'OSF_NO', 'ORDSTF', 'OSF_NO_SEQ'), (147, 'OSB_NO', 'OSFSBILLS', "
                           "'OSB_NO_SEQ'), (153, 'PAR_NO', 'PARTY', 'PAR_NO_SEQ')"));
    InsertBenchCurrencies(db);
    InsertBenchUnit(db);
    InsertBenchPayMethods(db);
    db.Exec(QStringLiteral("insert into DIVISIONS (DIV_NO, DIV_NAME, DIV_CODE) values (1, "
                           "'Центральный склад', 'СК1'), (2, 'Аптека', 'СК2')"));
    db.Exec(QStringLiteral("insert into ORGANIZATIONS (ORG_NO, ORG_NAME) values (51, 'ООО "
                           "Клиника')"));
    db.Exec(QStringLiteral("insert into PERSONS (PER_NO, PER_FULL_NAME) values (61, 'Иванов Иван "
                           "Иванович'), (62, 'Петров Петр Петрович')"));
    db.Exec(QStringLiteral("insert into CABINETS (CAB_NO, CAB_NAME, CAB_CODE) values (31, "
                           "'Процедурная', '101')"));
    BenchBatched(db,
                 QStringLiteral("insert into STUFF (STUFF_NO, STUFF_CODE, STUFF_NAME, STUFF_PRICE, "
                                "STUFF_UNIT_NO, STUFF_CUR_NO)"),
                 6, StuffCount, [](QVariantList& v, int i) {
                     v = {i + 1,
                          QStringLiteral("М-%1").arg(i + 1),
                          QStringLiteral("Материал %1").arg(i + 1, 5, 10, QChar(u'0')),
                          1 + i % 97,
                          1,
                          100};
                 });
    BenchBatched(db,
                 QStringLiteral("insert into PARTY (PAR_NO, PAR_CODE, PAR_STF_NO, PAR_DIV_NO, "
                                "PAR_STF_PRC, PAR_CUR_NO, PAR_PMT_NO)"),
                 7, LotCount, [](QVariantList& v, int i) {
                     const int stuff = i % StuffCount;
                     v = {i + 1, QString::number(i + 1), stuff + 1, Store, 1 + stuff % 97, 100,
                          120};
                 });
    // The document issued into, then a receipt per 50 lots and the issues, 100 lines each.
    const int receipts = (LotCount + 49) / 50;
    const qint64 issues =
        (qint64(LotCount) * (LinesPerLot - 1) + LinesPerDocument - 1) / LinesPerDocument;
    BenchBatched(db,
                 QStringLiteral("insert into OSFSBILLS (OSB_NO, OSB_NUMBER, OSB_DATE, OSB_TYPE, "
                                "OSB_FR_ORG_NO, OSB_TO_ORG_NO, OSB_FR_DIV_NO, OSB_TO_DIV_NO, "
                                "OSB_TO_PER_NO, OSB_TO_PER_NAME, OSB_TO_CAB_NO, OSB_PMT_NO, "
                                "OSB_SUBACC)"),
                 13, int(1 + receipts + issues), [&](QVariantList& v, int i) {
                     const bool receipt = i >= 1 && i <= receipts;
                     v = {i + 1,
                          QString::number(i + 1),
                          i == 0 ? TDialect::StorageText(QDate::currentDate()) : D(i),
                          receipt ? QStringLiteral("INP") : QStringLiteral("GIV"),
                          51,
                          51,
                          receipt ? QVariant() : QVariant(Store),
                          receipt ? QVariant(Store) : QVariant(),
                          62,
                          QStringLiteral("Петров П.П."),
                          31,
                          120,
                          QStringLiteral("20.26")};
                 });
    db.Commit();
    // The lines in the order of their days: every lot's receipt first, then its issues.
    db.StartTransaction();
    BenchBatched(db,
                 QStringLiteral("insert into ORDSTF (OSF_NO, OSF_DATE, OSF_STF_NO, OSF_PAR_NO, "
                                "OSF_WAR_NO, OSF_CAB_NO, OSF_DOC_NO, OSF_STF_DEB, OSF_STF_GIV, "
                                "OSF_STF_PRC, OSF_STF_CUR_NO, OSF_PMT_NO, OSF_OSB_NO)"),
                 13, int(lines), [&](QVariantList& v, int k) {
                     const int lot = k % LotCount;
                     const int turn = k / LotCount;
                     const bool receipt = turn == 0;
                     const int stuff = lot % StuffCount;
                     const qint64 issue = qint64(k - LotCount);
                     const QVariant none;
                     v = {k + 1,
                          D(k / 500),
                          stuff + 1,
                          lot + 1,
                          Store,
                          receipt ? none : QVariant(31),
                          receipt ? none : QVariant(62),
                          receipt ? QVariant(Received) : none,
                          receipt ? none : QVariant(1),
                          1 + stuff % 97,
                          100,
                          120,
                          receipt ? QVariant(2 + lot / 50)
                                  : QVariant(qint64(2 + receipts + issue / LinesPerDocument))};
                 });
    db.Commit();
    IndexBenchTables(db, {"ORDSTF", "PARTY", "OSFSBILLS", "STUFF"});
    if (!AddProgramIndexes(db).isEmpty())
        qFatal("the stock indexes could not be created");
}

void Prepare(TDatabase& db)
{
    // The stored stock, computed once over the lines (and the lines of an interrupted run gone).
    EnsureLotStock(db);
    if (!LotStockKept(db))
        qFatal("the lots' stock could not be stored");
    db.Exec(QStringLiteral("delete from ORDSTF where OSF_OSB_NO = %1").arg(Doc));
    QSqlQuery q(db.Handle());
    if (q.exec(QStringLiteral("select max(OSF_NO) from ORDSTF")) && q.next()) {
        const qint64 next = q.value(0).toLongLong() + 1;
        q.finish();
        if (db.PeekSequenceValue(QStringLiteral("OSF_NO_SEQ")) < next)
            db.ResetSequence(QStringLiteral("OSF_NO_SEQ"), next);
    }
    q.finish();
    AnalyzeBenchTables(db, {"ORDSTF", "PARTY", "PARSTOCK", "OSFSBILLS", "STUFF"}, true);
}

TDatabase& Db(TBenchEngine engine)
{
    static const TBenchSource source{QStringLiteral("issue"), QStringLiteral("issue.db"),
                                     QLatin1String(PgSchema), Generate, Prepare};
    TDatabase& db = BenchDatabase(engine, source);
    UseBenchMainDatabase(engine, db);
    return db;
}

double Scalar(TDatabase& db, const QString& sql)
{
    QSqlQuery q(db.Handle());
    return q.exec(sql) && q.next() ? q.value(0).toDouble() : -1;
}

double Percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

// One click a lot, each a lot of its own spread over the list; timed from the click until the
// window is ready again (second argument 0), or the window's refresh of its lot list alone (1).
void OneClickIssue(benchmark::State& state)
{
    const TBenchEngine engine = BenchEngineOf(state);
    const bool listOnly = state.range(1) == 1;
    TDatabase& db = Db(engine);
    EnsureOsfsDM(nullptr);
    RegisterRequisitionInvoice();
    StockState() = TStockState();
    StockState().Options.OurOrgNo = 51;
    StockState().Options.PmtNo = 120;
    StockState().Options.CalcCurNo = 100;
    StockState().Options.NakNdsType = 1;
    MainState().UserPerNo = 61;
    SetUserFunctionChecker([](int) { return false; });
    TScriptedDialogs dialogs;
    TScriptedModalRunner runner;
    std::vector<double> times;
    double total = 0;
    runner.Queue([&](QDialog* d) {
        auto* f = static_cast<TOsbGivForm*>(d);
        f->QuickCB->setChecked(true);
        f->ControlCB->setChecked(true);
        if (f->Lots().RecordCount() != LotCount) {
            state.SkipWithError("the store's lot list is not whole");
            return 2;
        }
        int i = 0;
        if (listOnly) {
            for (auto _ : state) {
                const double lot = 1 + (qint64(i++) * 997) % LotCount;
                f->Lots().Locate(QStringLiteral("PAR_NO"), lot);
                const auto start = std::chrono::steady_clock::now();
                f->RefreshLots();
                const double ms = Since(start);
                total += ms;
                times.push_back(ms);
                if (f->Lots().FieldByName(QStringLiteral("PAR_NO")).AsFloat() != lot) {
                    state.SkipWithError("the list did not keep its lot");
                    break;
                }
            }
            return 2;
        }
        for (auto _ : state) {
            const double lot = 1 + (qint64(i) * 997) % LotCount;
            if (!f->Lots().Locate(QStringLiteral("PAR_NO"), lot)) {
                state.SkipWithError("a lot is missing from the list");
                break;
            }
            const double before = f->Lots().FieldByName(QStringLiteral("SUM_AVAIL")).AsFloat();
            f->QtyE->setText(QStringLiteral("1"));
            const auto start = std::chrono::steady_clock::now();
            const bool stored = f->IssueFromLot();
            const double ms = Since(start);
            total += ms;
            times.push_back(ms);
            // What was issued: the line, and the list on the lot with one less.
            const bool onLot = f->Lots().FieldByName(QStringLiteral("PAR_NO")).AsFloat() == lot;
            const double after = f->Lots().FieldByName(QStringLiteral("SUM_AVAIL")).AsFloat();
            const double issued =
                Scalar(db, QStringLiteral("select sum(OSF_STF_GIV) from ORDSTF where OSF_OSB_NO = "
                                          "%1 and OSF_PAR_NO = %2")
                               .arg(Doc)
                               .arg(qint64(lot)));
            if (!stored || !onLot || std::abs(before - after - 1) > 1e-9 || issued < 1 - 1e-9) {
                state.SkipWithError("the issue did not store its line or the list did not follow");
                break;
            }
            ++i;
        }
        return 2;
    });
    OpenStockDocument(Doc, nullptr);
    db.Exec(QStringLiteral("delete from ORDSTF where OSF_OSB_NO = %1").arg(Doc));
    SetUserFunctionChecker(nullptr);
    MainState().UserPerNo = 0;
    const char* what = listOnly ? "issue: the window's lot list refreshed"
                                : "issue: one click as the window runs it";
    std::fprintf(stderr, "%s, %s, %d lots x %d lines: median %.1f ms, p95 %.1f ms over %zu\n", what,
                 BenchEngineName(engine), LotCount, LinesPerLot, Percentile(times, 0.5),
                 Percentile(times, 0.95), times.size());
    RecordMillis(state, what, "layer", total);
}

// --- many workstations at once ------------------------------------------------------------------
//
// N processes of this program on one PostgreSQL server (KARVELIN_BENCH_WORKERS, default 20; each
// KARVELIN_BENCH_ROUNDS rounds, default 30), each a workstation doing in turn: a one-click issue
// from a lot of the store, a booking of its own specialist through the booking grid's store (busy
// check under its lock), a payment of a client's course through the payment editor's OK (the
// course locked, what is due counted under the lock), and the stock's month summary (the turnover
// sheet of the store); every fifth round the issue takes from one of a few lots that every
// workstation takes from (each holding less than all of them ask for, so that "Контроль
// остатков" refuses the rest), the booking wants one of a few times of a few specialists (a busy
// time is declined) and the payment pays into one of a few courses that all of them pay (each
// due less than all of them pay, so that the editor refuses a payment above what is due). Each
// kind's p95 is reported beside N, over the rounds that every workstation starts together after
// its first round (whose times, those of a new connection, are shown apart); afterwards no lot is
// below zero nor differs from its lines, no specialist has two visits at once and no course is
// paid more than it comes to.

constexpr int HotLots = 10;
constexpr int HotStock = 25;          // each hot lot's receipt
constexpr qint64 HotLotBase = 900000; // the hot lots' keys and the workstations' documents
constexpr int BookedDoctors = 5;
constexpr int BookedSlots = 20;
const QDate BookedDay(2027, 1, 11);
constexpr int HotCourses = 5;
constexpr double HotCourseDue = 100;     // what each of the courses every workstation pays comes to
constexpr double HotPayment = 30;        // what a workstation pays into one of them
constexpr qint64 OwnCourseBase = 910000; // a workstation's own course: OwnCourseBase + its number
constexpr double Client = 61;

int Workers()
{
    return BenchCount("KARVELIN_BENCH_WORKERS", 20);
}
int Rounds()
{
    return BenchCount("KARVELIN_BENCH_ROUNDS", 30);
}
// A person's pause before each operation (KARVELIN_BENCH_PAUSE_MS, a random half to one and a half
// of it; none by default): without it each workstation starts its next operation the moment the
// last one ends, as no one at a desk does.
int PauseMillis()
{
    return qEnvironmentVariableIntValue("KARVELIN_BENCH_PAUSE_MS");
}
// The kinds a workstation does (KARVELIN_BENCH_KINDS: any of "issue", "booking", "payment",
// "summary", separated by commas; all by default), so that one kind can be seen without the others.
bool Does(const char* kind)
{
    const QString kinds = qEnvironmentVariable("KARVELIN_BENCH_KINDS");
    return kinds.isEmpty() || kinds.split(u',').contains(QLatin1String(kind));
}

// Every question answered No (a busy time declined), every message kept quiet.
class TNoDialogs : public IDialogs
{
public:
    TNoDialogs() : FPrevious(SetDialogs(this)) {}
    ~TNoDialogs() override { SetDialogs(FPrevious); }
    TNoDialogs(const TNoDialogs&) = delete;
    TNoDialogs& operator=(const TNoDialogs&) = delete;
    void Message(const QString&, QMessageBox::Icon) override { ++Messages; }
    QMessageBox::StandardButton Question(const QString&, QMessageBox::StandardButtons,
                                         QMessageBox::StandardButton, QMessageBox::Icon) override
    {
        ++Questions;
        return QMessageBox::No;
    }
    QString OpenFileName(const QString&, const QString&, const QString&) override { return {}; }
    QString SaveFileName(const QString&, const QString&, const QString&) override { return {}; }
    QString ExistingDirectory(const QString&, const QString&) override { return {}; }
    void Beep() override {}
    int Messages = 0, Questions = 0;

private:
    IDialogs* FPrevious;
};

// The hot lots with their receipts, the workstations' documents (their lines gone), the visits of
// the booked day gone, and the booking's settings: checked by the same specialist.
void PrepareConcurrent(TDatabase& db, int workers)
{
    EnsureBenchTables(db,
                      {QStringLiteral("VISITS"), QStringLiteral("LOG"), QStringLiteral("OPTIONS"),
                       QStringLiteral("USERS"), QStringLiteral("PATSALDO"),
                       QStringLiteral("ORDERS"), QStringLiteral("PAYTYPES"),
                       QStringLiteral("POSPER"), QStringLiteral("POSITIONS"),
                       QStringLiteral("PREFERENCES")},
                      SchemaSequenceStart);
    db.StartTransaction();
    // The courses paid: a few that every workstation pays, and each workstation's own.
    db.Exec(QStringLiteral("delete from PATSALDO"));
    db.Exec(QStringLiteral("delete from ORDJOB where OJB_ORD_NO > %1").arg(HotLotBase));
    db.Exec(QStringLiteral("delete from ORDERS where ORD_NO > %1").arg(HotLotBase));
    db.Exec(QStringLiteral("delete from PAYTYPES"));
    db.Exec(QStringLiteral("insert into PAYTYPES (PTY_NO, PTY_CODE, PTY_NAME) values (1, 'P', "
                           "'Начислено и оплачено'), (2, 'K', 'Только начислено'), (3, 'D', "
                           "'Только оплачено')"));
    db.Exec(QStringLiteral("delete from ORGANIZATIONS where ORG_NO = 0"));
    db.Exec(QStringLiteral("insert into ORGANIZATIONS (ORG_NO, ORG_NAME) values (0, 'N/A')"));
    const auto addCourse = [&db](qint64 no, double due) {
        db.Exec(QStringLiteral("insert into ORDERS (ORD_NO, ORD_PAT_NO, ORD_STRT, ORD_TOTAL_PAY, "
                               "ORD_TOTAL_PRICE, ORD_TOTAL_PAY_ALL, ORD_TOTAL_PRC_ALL, ORD_CRN_NO) "
                               "values (%1, %2, '%3', %4, %4, %4, %4, 100)")
                    .arg(no)
                    .arg(Client)
                    .arg(TDialect::StorageText(QDate::currentDate()))
                    .arg(due));
        db.Exec(QStringLiteral("insert into ORDJOB (OJB_NO, OJB_ORD_NO, OJB_DATE, OJB_JOB_QNT, "
                               "OJB_JOB_PRC, OJB_JOB_KO) values (%1, %1, '%2', 1, %3, 1)")
                    .arg(no)
                    .arg(TDialect::StorageText(QDate::currentDate()))
                    .arg(due));
    };
    for (int i = 1; i <= HotCourses; ++i)
        addCourse(HotLotBase + i, HotCourseDue);
    for (int w = 1; w <= workers; ++w)
        addCourse(OwnCourseBase + w, 1000000);
    db.Exec(QStringLiteral("delete from ORDSTF where OSF_OSB_NO > %1 or OSF_PAR_NO > %1")
                .arg(HotLotBase));
    db.Exec(QStringLiteral("delete from PARTY where PAR_NO > %1").arg(HotLotBase));
    db.Exec(QStringLiteral("delete from OSFSBILLS where OSB_NO > %1").arg(HotLotBase));
    db.Exec(QStringLiteral("delete from VISITS"));
    db.Exec(QStringLiteral("delete from LOG"));
    db.Exec(QStringLiteral("delete from OPTIONS"));
    db.Exec(QStringLiteral("insert into OPTIONS (OPT_NO, OPT_USE_NO, OPT_VIS_TEST_BUSY) values "
                           "(1, 1, 1)"));
    for (int i = 1; i <= HotLots; ++i) {
        const qint64 lot = HotLotBase + i;
        db.Exec(QStringLiteral("insert into PARTY (PAR_NO, PAR_CODE, PAR_STF_NO, PAR_DIV_NO, "
                               "PAR_STF_PRC, PAR_CUR_NO, PAR_PMT_NO) values (%1, 'H%2', %2, %3, "
                               "5, 100, 120)")
                    .arg(lot)
                    .arg(i)
                    .arg(Store));
        db.Exec(QStringLiteral("insert into ORDSTF (OSF_NO, OSF_DATE, OSF_STF_NO, OSF_PAR_NO, "
                               "OSF_WAR_NO, OSF_STF_DEB, OSF_STF_PRC, OSF_STF_CUR_NO, OSF_PMT_NO, "
                               "OSF_OSB_NO) values (%1, '%2', %3, %1, %4, %5, 5, 100, 120, 2)")
                    .arg(lot)
                    .arg(TDialect::StorageText(QDate::currentDate().addDays(-1)))
                    .arg(i)
                    .arg(Store)
                    .arg(HotStock));
    }
    for (int w = 1; w <= workers; ++w)
        db.Exec(QStringLiteral("insert into OSFSBILLS (OSB_NO, OSB_NUMBER, OSB_DATE, OSB_TYPE, "
                               "OSB_FR_ORG_NO, OSB_TO_ORG_NO, OSB_FR_DIV_NO, OSB_TO_PER_NO, "
                               "OSB_TO_PER_NAME, OSB_TO_CAB_NO, OSB_PMT_NO, OSB_SUBACC) values "
                               "(%1, 'W%2', '%3', 'GIV', 51, 51, %4, 62, 'Петров П.П.', 31, 120, "
                               "'20.26')")
                    .arg(HotLotBase + w)
                    .arg(w)
                    .arg(TDialect::StorageText(QDate::currentDate()))
                    .arg(Store));
    db.Commit();
    QSqlQuery q(db.Handle());
    if (q.exec(QStringLiteral("select max(OSF_NO) from ORDSTF")) && q.next()) {
        const qint64 next = q.value(0).toLongLong() + 1;
        q.finish();
        db.ResetSequence(QStringLiteral("OSF_NO_SEQ"), next);
    }
    q.finish();
    if (q.exec(QStringLiteral("select max(VIS_NO) from VISITS")) && q.next()) {
        const qint64 next = q.value(0).toLongLong() + 1;
        q.finish();
        if (db.PeekSequenceValue(QStringLiteral("VIS_NO_SEQ")) < next)
            db.ResetSequence(QStringLiteral("VIS_NO_SEQ"), next);
    }
}

// One workstation: its rounds, a line "<kind> <ms>" for each operation on the standard output.
int RunWorker(int argc, char** argv)
{
    // As the program starts: the local zone read once, not at every date converted.
    InitProcessTimeZone();
    QApplication app(argc, argv);
    const int worker = qEnvironmentVariableIntValue("KARVELIN_BENCH_WORKER");
    const int rounds = Rounds();
    auto db = OpenBenchDatabase(TEngine::PostgreSQL, QStringLiteral("worker"), QString(),
                                QLatin1String(PgSchema));
    SetMainDatabase(db.get());
    bool failed = false;
    {
        TLibDM lib(db.get());
        SetLibDM(&lib);
        MainState().UserNo = 1;
        MainState().UserPerNo = 61;
        SetUserFunctionChecker([](int) { return false; });
        TNoDialogs dialogs;
        EnsureOsfsDM(nullptr);
        RegisterRequisitionInvoice();
        StockState().Options.OurOrgNo = 51;
        StockState().Options.PmtNo = 120;
        StockState().Options.CalcCurNo = 100;
        StockState().Options.NakNdsType = 1;
        TVissDM& vis = *EnsureVissDM();
        // The payment editor's settings: the clinic's currency, cash the payment form.
        TPreDM pre(db.get());
        pre.BnlPmtNo = 122;
        pre.BaseCurNo = 100;
        pre.CalcCurNo = 100;
        SetPreDM(&pre);
        RegisterPaymentEditor();
        QRandomGenerator random(quint32(worker * 7919));
        TOsfsFilter month;
        month.ByDate = true;
        month.DateSText = QDate::currentDate().addDays(-30).toString(QStringLiteral("dd.MM.yyyy"));
        month.DateFText = QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"));
        month.ByDiv = true;
        month.DivNo = Store;
        const TStockSql summary = BuildSvoSql(month, {}, {}, db->Dialect());
        const auto out = [](const std::string& kind, double ms) {
            std::printf("%s %.3f\n", kind.c_str(), ms);
            std::fflush(stdout);
        };
        TScriptedModalRunner runner;
        const int pauseMs = PauseMillis();
        const auto pause = [&random, pauseMs] {
            if (pauseMs > 0)
                QThread::msleep(ulong(pauseMs / 2 + int(random.bounded(quint32(pauseMs) + 1))));
        };
        // The stock document is a modal window with its transaction open while it is shown: the
        // workstation opens it for the issue and closes it before it books or pays, as a user
        // does (a booking or a payment made inside its transaction would hold their locks until
        // the document's next commit).
        // Round -1 is the workstation's first operation of each kind on its new connection (the
        // server's caches of its tables still empty, its own statements not yet prepared, and
        // the other workstations still starting): reported apart, under "first-" names. The
        // measured rounds start together, once every workstation has made its first round.
        bool started = true;
        for (int r = -1; r < rounds; ++r) {
            const bool first = r < 0;
            if (r == 0) {
                std::printf("ready\n");
                std::fflush(stdout);
                char go[16];
                if (!std::fgets(go, sizeof go, stdin)) {
                    started = false; // the bench is gone: no round is measured
                    break;
                }
            }
            const auto kindName = [first](const char* kind) {
                return first ? "first-" + std::string(kind) : std::string(kind);
            };
            // Every fifth round a workstation takes from the lots and books the times that the
            // others want too; otherwise from a lot of the store and for its own specialist, as
            // workstations mostly do.
            const bool contended = !first && r % 5 == 4;
            const double lot = contended ? double(HotLotBase + 1 + random.bounded(HotLots))
                                         : double(1 + random.bounded(LotCount));
            if (Does("issue")) {
                runner.Queue([&](QDialog* d) {
                    auto* f = static_cast<TOsbGivForm*>(d);
                    f->QuickCB->setChecked(true);
                    f->ControlCB->setChecked(true);
                    if (f->Lots().Locate(QStringLiteral("PAR_NO"), lot)) {
                        pause();
                        f->QtyE->setText(QStringLiteral("1"));
                        const auto start = std::chrono::steady_clock::now();
                        f->IssueFromLot();
                        out(kindName(contended ? "issue-same-lots" : "issue"), Since(start));
                    }
                    return 2; // closed: the line was stored by the issue itself
                });
                OpenStockDocument(double(HotLotBase + worker), nullptr);
            }
            TGridInsert in;
            in.PatNo = 61;
            in.PmtNo = 120;
            in.Start =
                QDateTime(BookedDay, QTime(9, 0))
                    .addSecs(qint64(contended ? random.bounded(BookedSlots)
                                    : first   ? BookedSlots // a time none of its rounds books
                                              : r % BookedSlots) *
                             20 * 60);
            in.Finish = in.Start.addSecs(20 * 60);
            in.Target.DocNo =
                contended ? 1 + random.bounded(BookedDoctors) : BookedDoctors + worker;
            in.Target.CabNo = 31;
            if (Does("booking")) {
                pause();
                const auto start = std::chrono::steady_clock::now();
                GridInsertVisit(db.get(), vis, in);
                out(kindName(contended ? "booking-same-times" : "booking"), Since(start));
            }
            // A payment of a course, as the cashier's OK stores it: into the workstation's own
            // course, or into one that every workstation pays (above what is due refused).
            if (Does("payment")) {
                pause();
                TPaymentDefaults& pay = PaymentDefaults();
                pay = TPaymentDefaults{};
                pay.PerNo = Client;
                pay.OrdNo = contended ? double(HotLotBase + 1 + random.bounded(HotCourses))
                                      : double(OwnCourseBase + worker);
                pay.PmtNo = 120;
                pay.DocNo = Client;
                pay.CurKreNo = pay.CurDebNo = 100;
                // The cashier types what is paid now (the editor proposes all that is due).
                const QString amount = MoneyText(contended ? HotPayment : 1);
                runner.Queue([amount](QDialog* editor) {
                    auto* form = static_cast<TPsaForm*>(editor);
                    form->SumKreE->setText(amount);
                    form->SumDebE->setText(amount);
                    editor->findChild<QPushButton*>(QStringLiteral("OKBtn"))->click();
                    return int(QDialog::Rejected); // a refused payment is given up
                });
                const auto start = std::chrono::steady_clock::now();
                RunPaymentEditor(0, nullptr);
                out(kindName(contended ? "payment-same-courses" : "payment"), Since(start));
            }
            // The month summary.
            if (Does("summary")) {
                pause();
                const auto start = std::chrono::steady_clock::now();
                TQuery q(db.get());
                SetReadWhole(q, true); // as the stock window reads it
                q.SetSql(summary.Sql);
                for (auto it = summary.Params.cbegin(); it != summary.Params.cend(); ++it)
                    q.SetParam(it.key(), it.value());
                int rows = 0;
                for (q.Open(); !q.Eof(); q.Next())
                    ++rows;
                benchmark::DoNotOptimize(rows);
                out(kindName("summary"), Since(start));
            }
        }
        SetPreDM(nullptr);
        FreeVissDM();
        SetUserFunctionChecker(nullptr);
        SetLibDM(nullptr);
        if (!started)
            failed = true;
    }
    SetMainDatabase(nullptr);
    db->Close();
    return failed ? 1 : 0;
}

std::string KindName(const QString& kind)
{
    if (kind == u"summary")
        return "at once: stock month summary";
    if (kind == u"payment")
        return "at once: payment of a course";
    return "at once: " + kind.toStdString();
}

void ManyWorkstations(benchmark::State& state)
{
    if (!qEnvironmentVariableIsSet("KARVELIN_TEST_PG")) {
        state.SkipWithError("no PostgreSQL server (KARVELIN_TEST_PG)");
        return;
    }
    TDatabase& db = Db(TBenchEngine::PostgreSQL);
    const int workers = Workers();
    PrepareConcurrent(db, workers);
    std::map<QString, std::vector<double>> times;
    for (auto _ : state) {
        std::vector<std::unique_ptr<QProcess>> processes;
        for (int w = 1; w <= workers; ++w) {
            auto p = std::make_unique<QProcess>();
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("KARVELIN_BENCH_WORKER"), QString::number(w));
            p->setProcessEnvironment(env);
            p->setProcessChannelMode(QProcess::SeparateChannels);
            p->start(QCoreApplication::applicationFilePath(), {});
            processes.push_back(std::move(p));
        }
        // Every workstation makes its first round, then all start the measured rounds at once.
        std::vector<QByteArray> outputs(processes.size());
        for (size_t i = 0; i < processes.size(); ++i) {
            QProcess& p = *processes[i];
            while (!outputs[i].contains("ready\n") && p.state() != QProcess::NotRunning &&
                   p.waitForReadyRead(10 * 60 * 1000))
                outputs[i] += p.readAllStandardOutput();
        }
        for (auto& p : processes) {
            p->write("go\n");
            p->waitForBytesWritten(60 * 1000); // no event loop here to send it later
        }
        for (size_t i = 0; i < processes.size(); ++i) {
            QProcess* p = processes[i].get();
            p->waitForFinished(30 * 60 * 1000);
            outputs[i] += p->readAllStandardOutput();
            const QStringList lines = QString::fromUtf8(outputs[i]).split(u'\n', Qt::SkipEmptyParts);
            for (const QString& line : lines) {
                const QStringList parts = line.split(u' ');
                if (parts.size() == 2)
                    times[parts[0]].push_back(parts[1].toDouble());
            }
            if (p->exitCode() != 0)
                std::fprintf(stderr, "a workstation failed: %s\n",
                             p->readAllStandardError().right(2000).constData());
        }
    }
    // What must hold whatever the timing.
    const double belowZero = Scalar(
        db, QStringLiteral("select count(*) from (select OSF_PAR_NO from ORDSTF where OSF_PAR_NO "
                           "> %1 group by OSF_PAR_NO having sum(coalesce(OSF_STF_DEB, 0)) - "
                           "sum(coalesce(OSF_STF_GIV, 0)) < -0.000001) L")
                .arg(HotLotBase));
    const double storedDiffers = Scalar(
        db, QStringLiteral("select count(*) from PARSTOCK left join (select OSF_PAR_NO, "
                           "sum(coalesce(OSF_STF_DEB, 0)) D, sum(coalesce(OSF_STF_GIV, 0)) G, "
                           "count(*) N from ORDSTF where OSF_PAR_NO > %1 group by OSF_PAR_NO) L "
                           "on (L.OSF_PAR_NO = PST_PAR_NO) where PST_PAR_NO > %1 and "
                           "(abs(PST_DEB - coalesce(D, 0)) > 0.000001 or abs(PST_GIV - "
                           "coalesce(G, 0)) > 0.000001 or PST_LINES <> coalesce(N, 0))")
                .arg(HotLotBase));
    const double issued = Scalar(
        db, QStringLiteral("select coalesce(sum(OSF_STF_GIV), 0) from ORDSTF where OSF_OSB_NO > %1 "
                           "and OSF_PAR_NO > %1")
                .arg(HotLotBase));
    const double doubleBooked = Scalar(
        db, QStringLiteral("select count(*) from VISITS A join VISITS B on (B.VIS_DOC_NO = "
                           "A.VIS_DOC_NO and B.VIS_NO > A.VIS_NO and B.VIS_DATE_PS < A.VIS_DATE_PF "
                           "and A.VIS_DATE_PS < B.VIS_DATE_PF)"));
    const double booked = Scalar(db, QStringLiteral("select count(*) from VISITS"));
    const double overPaid = Scalar(
        db, QStringLiteral("select count(*) from ORDERS where ORD_NO > %1 and (select "
                           "coalesce(sum(PSA_SUM_DEB), 0) from PATSALDO where PSA_ORD_NO = ORD_NO) "
                           "> ORD_TOTAL_PAY + 0.005")
                .arg(HotLotBase));
    const double paidHot = Scalar(
        db, QStringLiteral("select coalesce(sum(PSA_SUM_DEB), 0) from PATSALDO where PSA_ORD_NO > "
                           "%1 and PSA_ORD_NO <= %2")
                .arg(HotLotBase)
                .arg(HotLotBase + HotCourses));
    const double payments = Scalar(db, QStringLiteral("select count(*) from PATSALDO"));
    std::fprintf(stderr,
                 "%d workstations: issued %.0f of %d in the hot lots, lots below zero %.0f, "
                 "stored stock differing %.0f; %.0f visits booked, double-booked %.0f; %.0f "
                 "payments, %.2f of %.2f paid into the shared courses, courses over-paid %.0f\n",
                 workers, issued, HotLots * HotStock, belowZero, storedDiffers, booked,
                 doubleBooked, payments, paidHot, HotCourses * HotCourseDue, overPaid);
    if (belowZero != 0 || storedDiffers != 0 || doubleBooked != 0 || overPaid != 0 ||
        issued > HotLots * HotStock + 1e-9)
        state.SkipWithError("a lot went below zero, its stock differs, a time was double-booked "
                            "or a course over-paid");
    for (const auto& [kind, list] : times) {
        if (kind.startsWith(u"first-")) {
            // A workstation's first operation of the kind on its new connection: shown, not a
            // case of its own.
            std::fprintf(stderr,
                         "N = %d | %-8s | %4zu | median %7.1f ms | max %7.1f ms (first on a new "
                         "connection)\n",
                         workers, qPrintable(kind.mid(6)), list.size(), Percentile(list, 0.5),
                         *std::max_element(list.begin(), list.end()));
            continue;
        }
        std::fprintf(stderr,
                     "N = %d | %-8s | %4zu | median %7.1f ms | p95 %7.1f ms | max %7.1f ms\n",
                     workers, qPrintable(kind), list.size(), Percentile(list, 0.5),
                     Percentile(list, 0.95), *std::max_element(list.begin(), list.end()));
        const std::string paced =
            PauseMillis() > 0 ? ", pause " + std::to_string(PauseMillis()) + " ms" : std::string();
        RecordMillis(state, TBenchEngine::PostgreSQL,
                     KindName(kind) + ", p95 of " + std::to_string(workers) + paced, "layer",
                     Percentile(list, 0.95) * double(state.iterations()));
    }
}

} // namespace

BENCHMARK(OneClickIssue)->Apply(OnBenchEnginesWith<2>)->Iterations(60);
BENCHMARK(ManyWorkstations)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsSet("KARVELIN_BENCH_WORKER"))
        return RunWorker(argc, argv);
    return RunBenchMain(
        argc, argv, "engine | case", 50,
        [] {
            // Within a tenth of a second, as a keystroke of a search.
            SetBenchTargets({{"issue: one click as the window runs it", KeystrokeTarget},
                             {"issue: the window's lot list refreshed", KeystrokeTarget},
                             {"at once: *", SaveTarget}});
        },
        ReleaseBenchMainDatabase);
}
