// TLibDM: the writers many windows share: material lines, course lines, repricing, material
// groups, stored files, contract attachment, task states, and the statements of the warehouse.

#include "core/lib/LibData.h"

#include "core/db/Database.h"
#include "core/db/Query.h"
#include "core/db/SharedQueries.h"
#include "core/db/TableKeys.h"
#include "core/lib/Amounts.h"
#include "core/lib/BaseData.h"
#include "core/lib/BaseLib.h"
#include "core/lib/Messages.h"
#include "core/ui/Dialogs.h"
#include "core/ui/Process.h"

#include <QFile>
#include <QFileInfo>

namespace {

// Table numbers given to NewTableKeyOn. Each must go with the table its insert writes: 141 with
// ORDJOB, 143 with ORDSTF, 135 with NOTES, 155 with PATSALDO and 198 with FILES. A wrong pairing
// would draw the key for another table.
constexpr int OrdJobTable = 141;
constexpr int OrdStfTable = 143;
constexpr int NotesTable = 135;
constexpr int PatSaldoTable = 155;
constexpr int FilesTable = 198;

// Widths of the FILES columns a stored name goes into.
constexpr int FilNameShortLength = 128;
// Compared with the whole name the caller passed, including its path; the shorter limit above is
// for the part after the last separator.
constexpr int FilNameLongLength = 254;
// The dot counts: SaveFileData builds ".DOCX", 5 characters, which fits, while ".SQLITE" has 7 and
// is refused.
constexpr int FilExtLength = 6;

// Holds the one procedure that SetVisStateProc installs and CalcVisStates runs. It is empty until
// something is installed.
TVisStateProc& VisStateProcHook()
{
    static TVisStateProc proc;
    return proc;
}

// Picks the database in order of preference: the caller's own, then the fallback (the module's FDb
// in the calls below), then the main database.
TDatabase& DbOr(TDatabase* db, TDatabase* fallback)
{
    if (db)
        return *db;
    if (fallback)
        return *fallback;
    return RequireMainDatabase();
}

// Reads every row of the select first, then inserts one row per selected row with a new key of
// the table number: the key column first, then the selected columns in order. Returns the rows
// inserted. Runs in the caller's transaction (or one of its own).
int InsertSelectedWithKeys(TDatabase& db, int tableNo, const QString& insertHead,
                           const QString& keyColumn, const QStringList& columns,
                           const QString& select, const QVariantMap& params)
{
    // The select must yield its fields in the order of the columns list, because values are
    // matched by position and not by name. The whole result is held in memory and the cursor
    // closed before the first key is drawn.
    TQuery source(&db);
    source.SetSql(select);
    for (auto it = params.begin(); it != params.end(); ++it)
        source.SetParam(it.key(), it.value());
    source.Open();
    std::vector<QVector<QVariant>> rows;
    for (source.First(); !source.Eof(); source.Next()) {
        QVector<QVariant> row;
        for (int i = 0; i < columns.size(); ++i)
            row << source.Fields(i).Value();
        rows.push_back(row);
    }
    source.Close();
    // With nothing selected the function ends before it opens a transaction or draws a key.
    if (rows.empty())
        return 0;

    // Placeholders are numbered by position. For key column K and columns A and B the statement
    // becomes "insert into T (K, A, B) values (:K, :V0, :V1)".
    QStringList names{QStringLiteral(":K")};
    for (int i = 0; i < columns.size(); ++i)
        names << QStringLiteral(":V%1").arg(i);
    // All rows go in or none: an exception in the loop leaves the scope before Commit, so the rows
    // already inserted are not kept.
    TTransactionScope scope(&db);
    TQuery insert(&db);
    insert.SetSql(QStringLiteral("insert into %1 (%2, %3) values (%4)")
                      .arg(insertHead, keyColumn, columns.join(QStringLiteral(", ")),
                           names.join(QStringLiteral(", "))));
    for (const QVector<QVariant>& row : rows) {
        // Each row gets its own key, drawn on the same database as the insert and in the order of
        // the select. The order by clauses of the callers therefore decide which row gets which
        // key.
        insert.SetParam(QStringLiteral("K"), double(NewTableKeyOn(db, tableNo)));
        for (int i = 0; i < row.size(); ++i)
            insert.SetParam(QStringLiteral("V%1").arg(i), row[i]);
        insert.ExecSql();
    }
    scope.Commit();
    return int(rows.size());
}

} // namespace

// Returns the former procedure so that a caller can put it back later. It has to be moved out
// before the new one is assigned, or it would be overwritten. An empty proc makes CalcVisStates
// throw.
TVisStateProc SetVisStateProc(TVisStateProc proc)
{
    TVisStateProc previous = std::move(VisStateProcHook());
    VisStateProcHook() = std::move(proc);
    return previous;
}

// --- material lines ------------------------------------------------------------------------------

int TLibDM::CopyOsfRows(const QString& quantityColumns, const QDateTime& date, double osbNo,
                        double warNo, double docNo, double cabNo, double pmtNo, double jobNo)
{
    // Shared body of InsOsfOut, InsOsfGio and InsOsfGiv, which differ only in the quantity columns
    // they name. It writes one ORDSTF row for each JOBSTF material of the service. The two lists
    // run in parallel: entry n of select supplies entry n of columns, so an addition to one needs
    // its partner at the same place in the other.
    QStringList columns{
        QStringLiteral("OSF_DATE"),   QStringLiteral("OSF_OSB_NO"), QStringLiteral("OSF_WAR_NO"),
        QStringLiteral("OSF_DOC_NO"), QStringLiteral("OSF_CAB_NO"), QStringLiteral("OSF_PMT_NO"),
        QStringLiteral("OSF_PAT_NO"), QStringLiteral("OSF_JOB_NO"), QStringLiteral("OSF_STF_NO")};
    QStringList select{
        QStringLiteral(":OsfDate"),  QStringLiteral(":OsfOsbNo"),  QStringLiteral(":OsfWarNo"),
        QStringLiteral(":OsfDocNo"), QStringLiteral(":OsfCabNo"),  QStringLiteral(":OsfPmtNo"),
        QStringLiteral("0"),         QStringLiteral("JOB_MAS_NO"), QStringLiteral("STF_DET_NO")};
    // Every named column receives the same STF_QNT. "OSF_STF_GIV,OSF_STF_KRE" adds two columns and
    // selects STF_QNT twice, which gives 9 + 2 + 2 = 13 columns with the price pair below.
    for (const QString& c : quantityColumns.split(u',')) {
        columns << c;
        select << QStringLiteral("STF_QNT");
    }
    // Price and currency come from the material's STUFF row at the time of the copy, so a later
    // change there does not reach these lines.
    columns << QStringLiteral("OSF_STF_PRC") << QStringLiteral("OSF_STF_CUR_NO");
    select << QStringLiteral("STUFF_PRICE") << QStringLiteral("STUFF_CUR_NO");
    // The inner join drops a JOBSTF line whose material has no STUFF row, and the returned count
    // then leaves it out too.
    const QString sql = QStringLiteral("select %1 from JOBSTF, STUFF where (JOB_MAS_NO = :JobNo) "
                                       "and (STF_DET_NO = STUFF_NO) order by JOBSTF_NO")
                            .arg(select.join(QStringLiteral(", ")));
    return InsertSelectedWithKeys(DbOr(nullptr, FDb), OrdStfTable, QStringLiteral("ORDSTF"),
                                  QStringLiteral("OSF_NO"), columns, sql,
                                  {{QStringLiteral("OsfDate"), date},
                                   {QStringLiteral("OsfOsbNo"), osbNo},
                                   {QStringLiteral("OsfWarNo"), warNo},
                                   {QStringLiteral("OsfDocNo"), docNo},
                                   {QStringLiteral("OsfCabNo"), cabNo},
                                   {QStringLiteral("OsfPmtNo"), pmtNo},
                                   {QStringLiteral("JobNo"), jobNo}});
}

// Fills OSF_STF_KRE and leaves OSF_STF_GIV out of the insert, so that column gets whatever default
// the table gives it.
int TLibDM::InsOsfOut(const QDateTime& date, double osbNo, double warNo, double docNo, double cabNo,
                      double pmtNo, double jobNo)
{
    return CopyOsfRows(QStringLiteral("OSF_STF_KRE"), date, osbNo, warNo, docNo, cabNo, pmtNo,
                       jobNo);
}

// Fills both quantity columns with the same amount in a single row per material, where InsOsfOut
// and InsOsfGiv fill one each.
int TLibDM::InsOsfGio(const QDateTime& date, double osbNo, double warNo, double docNo, double cabNo,
                      double pmtNo, double jobNo)
{
    return CopyOsfRows(QStringLiteral("OSF_STF_GIV,OSF_STF_KRE"), date, osbNo, warNo, docNo, cabNo,
                       pmtNo, jobNo);
}

// Counterpart of InsOsfOut: OSF_STF_GIV is filled and OSF_STF_KRE is left out of the insert.
int TLibDM::InsOsfGiv(const QDateTime& date, double osbNo, double warNo, double docNo, double cabNo,
                      double pmtNo, double jobNo)
{
    return CopyOsfRows(QStringLiteral("OSF_STF_GIV"), date, osbNo, warNo, docNo, cabNo, pmtNo,
                       jobNo);
}

// Writes the materials for all course lines of one order, one row for each pairing of an ORDJOB
// line with a JOBSTF material of its service. A line whose service has no materials adds nothing.
int TLibDM::AddOsf(double ordNo, double patNo, double pmtNo)
{
    const QStringList columns{QStringLiteral("OSF_ORD_NO"),  QStringLiteral("OSF_PAT_NO"),
                              QStringLiteral("OSF_DOC_NO"),  QStringLiteral("OSF_OJB_NO"),
                              QStringLiteral("OSF_JOB_NO"),  QStringLiteral("OSF_STF_NO"),
                              QStringLiteral("OSF_STF_KRE"), QStringLiteral("OSF_PMT_NO")};
    // The quantity is the line's count times the norm per service: a line with quantity 3 and a
    // material with STF_QNT 2 gives 6. The doctor comes from each course line, so rows of one
    // order may differ in it.
    const QString sql = QStringLiteral(
        "select :OrdNo, :PatNo, OJB_DOC_NO, OJB_NO, OJB_JOB_NO, STF_DET_NO, (OJB_JOB_QNT * "
        "STF_QNT), :PmtNo from JOBSTF, ORDJOB where (JOB_MAS_NO = OJB_JOB_NO) and "
        "(OJB_ORD_NO=:OrdNo) order by OJB_NO, JOBSTF_NO");
    return InsertSelectedWithKeys(*FDb, OrdStfTable, QStringLiteral("ORDSTF"),
                                  QStringLiteral("OSF_NO"), columns, sql,
                                  {{QStringLiteral("OrdNo"), ordNo},
                                   {QStringLiteral("PatNo"), patNo},
                                   {QStringLiteral("PmtNo"), pmtNo}});
}

// Duplicates one ORDSTF row inside the database under a key the caller has already drawn, with
// another party and quantity. CopyGio, CopyGiv and CopyOut choose the quantity columns. An osfNo
// that does not exist selects nothing, so no row is inserted and no error is raised.
void TLibDM::CopyOsf(const QString& quantityColumns, double osfNo, double osfNoNew, double parNo,
                     double quantity)
{
    // These names serve as both the insert columns and the select list, which keeps them paired. A
    // column that needs a new value must stay out of this list and go into the two lists below,
    // since an insert may name a column only once.
    static const QStringList copied{
        QStringLiteral("OSF_WAR_NO"),     QStringLiteral("OSF_ORD_NO"),
        QStringLiteral("OSF_CAB_NO"),     QStringLiteral("OSF_DOC_NO"),
        QStringLiteral("OSF_PLA_NUM"),    QStringLiteral("OSF_DATE"),
        QStringLiteral("OSF_OJB_NO"),     QStringLiteral("OSF_JOB_NO"),
        QStringLiteral("OSF_STF_NO"),     QStringLiteral("OSF_STF_DEB"),
        QStringLiteral("OSF_STF_CUR_NO"), QStringLiteral("OSF_PMT_NO"),
        QStringLiteral("OSF_OSB_NO"),     QStringLiteral("OSF_UPA"),
        QStringLiteral("OSF_FAS"),        QStringLiteral("OSF_FAL"),
        QStringLiteral("OSF_FAS_NO"),     QStringLiteral("OSF_DIV_NO_TO"),
        QStringLiteral("OSF_PAT_NO"),     QStringLiteral("OSF_STF_SUM"),
        QStringLiteral("OSF_STF_SUMNDS"), QStringLiteral("OSF_STF_TOTALSUM"),
        QStringLiteral("OSF_STF_NDS"),    QStringLiteral("OSF_SUBACC")};
    QStringList columns{QStringLiteral("OSF_NO"), QStringLiteral("OSF_PAR_NO"),
                        QStringLiteral("OSF_STF_PRC")};
    // The price is looked up in PARTY for the new party rather than taken from the source row; a
    // parNo without a PARTY row gives null.
    QStringList values{QStringLiteral(":OsfNoNew"), QStringLiteral(":OsfParNo"),
                       QStringLiteral("(select PAR_STF_PRC from PARTY where PAR_NO=:OsfParNo)")};
    // One parameter feeds every named column, so CopyGio writes the same quantity to both. A
    // quantity column that is not named is not carried over from the source row either.
    for (const QString& c : quantityColumns.split(u',')) {
        columns << c;
        values << QStringLiteral(":Quantity");
    }
    columns << copied;
    values << copied;
    TQuery q(FDb);
    q.SetSql(QStringLiteral("insert into ORDSTF (%1) select %2 from ORDSTF where OSF_NO=:OsfNo")
                 .arg(columns.join(QStringLiteral(", ")), values.join(QStringLiteral(", "))));
    q.SetParam(QStringLiteral("OsfNoNew"), osfNoNew);
    q.SetParam(QStringLiteral("OsfParNo"), parNo);
    q.SetParam(QStringLiteral("Quantity"), quantity);
    q.SetParam(QStringLiteral("OsfNo"), osfNo);
    q.ExecSql();
}

// Suits a row that holds both quantities; CopyGiv and CopyOut would each leave one of them out of
// the copy.
void TLibDM::CopyGio(double osfNo, double osfNoNew, double parNo, double quantity)
{
    CopyOsf(QStringLiteral("OSF_STF_GIV,OSF_STF_KRE"), osfNo, osfNoNew, parNo, quantity);
}

void TLibDM::CopyGiv(double osfNo, double osfNoNew, double parNo, double quantity)
{
    CopyOsf(QStringLiteral("OSF_STF_GIV"), osfNo, osfNoNew, parNo, quantity);
}

void TLibDM::CopyOut(double osfNo, double osfNoNew, double parNo, double quantity)
{
    CopyOsf(QStringLiteral("OSF_STF_KRE"), osfNo, osfNoNew, parNo, quantity);
}

// Creates one note for each parameter linked to list pliNo through PARLIS, copying code, title,
// type and view from PARAMETERS. The other arguments are the same in all the rows. A list without
// parameters returns 0.
int TLibDM::InsNots(double ordNo, double patNo, double docNo, double labNo, double lliNo,
                    double pliNo)
{
    const QStringList columns{QStringLiteral("NOTE_CODE"),   QStringLiteral("NOTE_TITLE"),
                              QStringLiteral("NOTE_ORD_NO"), QStringLiteral("NOTE_PER_NO"),
                              QStringLiteral("NOTE_DOC_NO"), QStringLiteral("NOTE_LAB_NO"),
                              QStringLiteral("NOTE_LLI_NO"), QStringLiteral("NOTE_PAS_NO"),
                              QStringLiteral("NOTE_TYPE"),   QStringLiteral("NOTE_VIEW")};
    // PAS_NO breaks ties between equal codes, so keys are drawn in a repeatable order.
    const QString sql = QStringLiteral(
        "select PAS_CODE, PAS_NAME, :OrdNo, :PatNo, :DocNo, :LabNo, :LliNo, PAS_NO, PAS_TYPEZ, "
        "PAS_VIEW from PARAMETERS, PARLIS where (PIL_PAS_NO = PAS_NO) and (PIL_PLI_NO = :PliNo) "
        "order by PAS_CODE, PAS_NO");
    return InsertSelectedWithKeys(*FDb, NotesTable, QStringLiteral("NOTES"),
                                  QStringLiteral("NOTE_NO"), columns, sql,
                                  {{QStringLiteral("OrdNo"), ordNo},
                                   {QStringLiteral("PatNo"), patNo},
                                   {QStringLiteral("DocNo"), docNo},
                                   {QStringLiteral("LabNo"), labNo},
                                   {QStringLiteral("LliNo"), lliNo},
                                   {QStringLiteral("PliNo"), pliNo}});
}

// Inserts one PATSALDO row for every person, zero balances included, with PER_SALDO_RUB as the
// debit and 0 as the credit. Each call adds a fresh set of rows.
int TLibDM::InsPsaSaldo()
{
    const QStringList columns{
        QStringLiteral("PSA_PER_NO"),       QStringLiteral("PSA_DATE"),
        QStringLiteral("PSA_PAYT_NAME"),    QStringLiteral("PSA_PAYT_TYPE"),
        QStringLiteral("PSA_SUM_DEB"),      QStringLiteral("PSA_CUR_NO_DEB"),
        QStringLiteral("PSA_CUR_RATE_DEB"), QStringLiteral("PSA_SUM_KRE"),
        QStringLiteral("PSA_CUR_NO_KRE"),   QStringLiteral("PSA_CUR_RATE_KRE"),
        QStringLiteral("PSA_PMT_NO"),       QStringLiteral("PSA_ORD_NO"),
        QStringLiteral("PSA_TEXT"),         QStringLiteral("PSA_USD_RATE"),
        QStringLiteral("PSA_DOC_NO"),       QStringLiteral("PSA_ORG_NO"),
        QStringLiteral("PSA_MED_NO")};
    // The literals are matched to the columns above purely by position, so adding or moving a
    // column means editing both lists together.
    const QString sql = QStringLiteral(
        "select PER_NO, :Now, :Text, 'P', PER_SALDO_RUB, 100, 1, 0, 100, 1, 120, 0, :Text, 30, "
        "0, 0, 0 from PERSONS order by PER_NO");
    // ServerNow() is read once and bound as a parameter, so all rows of one run carry the same
    // time.
    return InsertSelectedWithKeys(*FDb, PatSaldoTable, QStringLiteral("PATSALDO"),
                                  QStringLiteral("PSA_NO"), columns, sql,
                                  {{QStringLiteral("Now"), ServerNow()},
                                   {QStringLiteral("Text"), QStringLiteral("Перенос сальдо")}});
}

// --- course lines --------------------------------------------------------------------------------

void TLibDM::InsOjb(double& newKey, double ordNo, double patNo, double objNo, double odiNo,
                    double diaNo, double jobNo, double quantity, double ko, double cntNo)
{
    // Whoever inserts the line, it never takes a coefficient or a quantity out of range.
    if (!PaymentFactorInRange(ko))
        throw EDatabaseError(PaymentFactorRangeText(QString::number(ko, 'g', 15)));
    // Both checks come before the key is drawn, so a refused value uses up no key and leaves
    // newKey as the caller passed it.
    if (!CourseQuantityInRange(quantity))
        throw EDatabaseError(CourseQuantityRangeText(QString::number(quantity, 'g', 15)));
    // newKey is set before the insert runs. If ExecSql throws, the caller holds a number that has
    // no line behind it.
    newKey = double(NewTableKeyOn(*FDb, OrdJobTable));
    TQuery q(FDb);
    q.SetSql(QStringLiteral(
        "insert into ORDJOB (OJB_NO, OJB_ORD_NO, OJB_PAT_NO, OJB_OBJ_NO, OJB_ODI_NO, OJB_DIA_NO, "
        "OJB_JOB_NO, OJB_JOB_QNT, OJB_JOB_KO, OJB_DOC_KO, OJB_MED_KO, OJB_ME3_KO, OJB_ME4_KO, "
        "OJB_CNT_NO) values (:OjbNo, :OjbOrdNo, :OjbPatNo, :OjbObjNo, :OjbOdiNo, :OjbDiaNo, "
        ":OjbJobNo, :OjbJobQnt, :OjbJobKo, :OjbDocKo, :OjbMedKo, :OjbMe3Ko, :OjbMe4Ko, "
        ":OjbCntNo)"));
    q.SetParam(QStringLiteral("OjbNo"), newKey);
    q.SetParam(QStringLiteral("OjbOrdNo"), ordNo);
    q.SetParam(QStringLiteral("OjbPatNo"), patNo);
    q.SetParam(QStringLiteral("OjbObjNo"), objNo);
    q.SetParam(QStringLiteral("OjbOdiNo"), odiNo);
    q.SetParam(QStringLiteral("OjbDiaNo"), diaNo);
    q.SetParam(QStringLiteral("OjbJobNo"), jobNo);
    q.SetParam(QStringLiteral("OjbJobQnt"), quantity);
    // A new line starts with the same coefficient in all five columns; with ko 0.9 each of them
    // holds 0.9.
    for (const char* name : {"OjbJobKo", "OjbDocKo", "OjbMedKo", "OjbMe3Ko", "OjbMe4Ko"})
        q.SetParam(QLatin1String(name), ko);
    q.SetParam(QStringLiteral("OjbCntNo"), cntNo);
    q.ExecSql();
}

// Moves a contract's lines to another tariff and currency. Lines without a price there stay as
// they are and are listed in a warning, which still counts as success. False means an exception
// ended the work; in that case unpriced is not touched.
bool TLibDM::ChgDogPrice(double cntNo, double trfNo, double curNo, QList<double>* unpriced)
{
    // Lines repriced: the contract's unchecked lines whose service has a price in the tariff.
    const QString lines =
        QStringLiteral("(OJB_CNT_NO = :CntNo) and ((OJB_CHECK <> 1) or (OJB_CHECK is null))");
    // Used as it stands to choose the lines to update and negated to choose those to report, so
    // each line that meets the first condition falls into exactly one group. The null test in that
    // condition is needed because null <> 1 is not true in SQL.
    const QString priced =
        QStringLiteral("exists (select 1 from JOBPRICES where (JPR_JOB_NO = OJB_JOB_NO) and "
                       "(JPR_TRF_NO = :TrfNo))");
    QList<double> kept;
    QStringList keptNames;
    try {
        // Both statements run in one scope, so the report of skipped lines and the update succeed
        // or fail together.
        TTransactionScope scope(FDb, TTransactionScope::TMode::Savepoint);
        TQuery find(FDb);
        // The left join keeps a line whose service is missing from JOBS, so it still gets into the
        // list of lines left alone. Both conditions are passed in one arg() call, which replaces
        // %1 and %2 in a single pass.
        find.SetSql(QStringLiteral("select OJB_NO, JOB_NAME from ORDJOB left join JOBS on JOB_NO "
                                   "= OJB_JOB_NO where %1 and not %2 order by OJB_NO")
                        .arg(lines, priced));
        find.SetParam(QStringLiteral("CntNo"), cntNo);
        find.SetParam(QStringLiteral("TrfNo"), trfNo);
        find.Open();
        for (find.First(); !find.Eof(); find.Next()) {
            kept << find.FieldByName(QStringLiteral("OJB_NO")).AsFloat();
            keptNames << find.FieldByName(QStringLiteral("JOB_NAME")).AsString();
        }
        find.Close();

        TQuery q(FDb);
        // The new price is the tariff cost times the rate of its own currency, divided by the rate
        // of the target currency: cost 10 at rate 6 becomes 20 in a currency of rate 3. The rates
        // used are stored on the line along with the tariff and currency.
        q.SetSql(QStringLiteral(
                     "update ORDJOB set OJB_JOB_PRC =(select ((JPR_COST) * (CP.CUR_RATE_USD) / "
                     "(CI.CUR_RATE_USD)) from JOBPRICES, CURRENCY CP, CURRENCY CI where "
                     "((JPR_JOB_NO = OJB_JOB_NO) and (JPR_TRF_NO = :TrfNo) and (CP.CURRENCY_NO = "
                     "JPR_CURRENCY_NO) and (CI.CURRENCY_NO = :CurNo))), OJB_TRF_NO = :TrfNo, "
                     "OJB_JOB_CUR_NO = :CurNo, OJB_CUR_RATE = (select CUR_RATE_USD from CURRENCY "
                     "where CURRENCY_NO = :CurNo), OJB_USD_RATE = (select CUR_RATE_USD from "
                     "CURRENCY where CURRENCY_NO = 101) where %1 and %2")
                     .arg(lines, priced));
        q.SetParam(QStringLiteral("CntNo"), cntNo);
        q.SetParam(QStringLiteral("TrfNo"), trfNo);
        q.SetParam(QStringLiteral("CurNo"), curNo);
        q.ExecSql();
        scope.Commit();
    } catch (const std::exception&) {
        ShowError(QStringLiteral("Ошибка при пересчете стоимости услуг/товаров."));
        return false;
    }
    // Assigned only after the commit, replacing what the caller's list held before.
    if (unpriced)
        *unpriced = kept;
    if (!kept.isEmpty())
        ShowWarning(QStringLiteral("Нет цены в выбранном тарифе; прежняя цена оставлена:\n") +
                    keptNames.join(u'\n'));
    return true;
}

// --- material groups -----------------------------------------------------------------------------

void TLibDM::InsStfLis(TDatabase* db, double stfNo, double sliNo)
{
    // The scope and the statement must use the same database object, or the commit would not cover
    // the insert. DelStfLis follows the same pattern.
    TDatabase& database = DbOr(db, FDb);
    TTransactionScope scope(&database);
    ExecSqlTextOn(
        QStringLiteral("insert into STFLIS (SIL_SLI_NO, SIL_STF_NO) values (:SliNo, :StfNo)"),
        &database, {{QStringLiteral("SliNo"), sliNo}, {QStringLiteral("StfNo"), stfNo}});
    scope.Commit();
}

// Removes the link between material and group, not the material. A pair that is not linked deletes
// no rows and is not an error.
void TLibDM::DelStfLis(TDatabase* db, double stfNo, double sliNo)
{
    TDatabase& database = DbOr(db, FDb);
    TTransactionScope scope(&database);
    ExecSqlTextOn(
        QStringLiteral("delete from STFLIS where (SIL_SLI_NO=:SliNo) and (SIL_STF_NO=:StfNo)"),
        &database, {{QStringLiteral("SliNo"), sliNo}, {QStringLiteral("StfNo"), stfNo}});
    scope.Commit();
}

// --- stored files --------------------------------------------------------------------------------

bool TLibDM::StoreFileRow(const QString& fileName, double& key, bool drawKey, const QString& type,
                          const QString& extension, bool withData, bool ask, TDatabase* db)
{
    // Shared body of SaveFileData and SaveFileLink. With drawKey on, key is an output set just
    // before the insert; with it off, key is the caller's number and stays unchanged. False covers
    // a refusal, a duplicate and an error alike, and a duplicate with ask off shows no message.
    TDatabase& database = DbOr(db, FDb);
    const QFileInfo info(fileName);
    const QString shortName = info.fileName();
    // Checked before the file is read or the database touched. The caller's type string is not
    // measured here.
    if (fileName.size() > FilNameLongLength || shortName.size() > FilNameShortLength ||
        extension.size() > FilExtLength) {
        ShowError(QStringLiteral("Имя файла <%1> слишком длинное для хранения в базе данных.")
                      .arg(fileName));
        return false;
    }

    // The content is read before the savepoint opens, so an unreadable file ends the call without
    // any database work.
    QByteArray data;
    if (withData) {
        QFile file(fileName);
        if (!file.open(QIODevice::ReadOnly)) {
            ShowError(QStringLiteral("Не удалось прочитать файл <%1>: %2")
                          .arg(fileName, file.errorString()));
            return false;
        }
        data = file.readAll();
    }

    // One savepoint inside a caller's transaction: a failure undoes only this store.
    try {
        TTransactionScope scope(&database, TTransactionScope::TMode::Savepoint);
        TQuery exists(&database);
        // Looks for the name exactly as passed, path included, so the same file under another path
        // is not seen as a duplicate.
        exists.SetSql(QStringLiteral("select FIL_NO from FILES where (FIL_NAME_LONG = :Name)"));
        exists.SetParam(QStringLiteral("Name"), fileName);
        exists.Open();
        const bool found = !exists.IsEmpty();
        exists.Close();
        if (found) {
            // Without ask a name already stored is never doubled. With ask the user may add a
            // second row of that name; the existing row is not overwritten.
            if (!ask)
                return false;
            const QString question =
                QStringLiteral("Данные с именем <") + fileName +
                QStringLiteral("> уже существуют в базе данных KV Karvelin. Сохранить новую "
                               "запись с таким же именем?");
            // Only an answer of 1 goes on to the insert; any other result leaves the scope before
            // its Commit. No is the preselected button.
            if (AskYesNoCancel(question, QMessageBox::No) != 1)
                return false;
        }
        // Drawn after the duplicate check and the question, so a declined store uses up no key.
        if (drawKey)
            key = double(NewTableKeyOn(database, FilesTable));
        TQuery q(&database);
        q.SetSql(QStringLiteral(
            "insert into FILES (FIL_NO, FIL_NAME_SHORT, FIL_NAME_LONG, FIL_EXT, FIL_TYPE, "
            "FIL_DATA, FIL_DATE) values (:FilNo, :Short, :Long, :Ext, :Type, :Data, :Date)"));
        q.SetParam(QStringLiteral("FilNo"), key);
        q.SetParam(QStringLiteral("Short"), shortName);
        q.SetParam(QStringLiteral("Long"), fileName);
        q.SetParam(QStringLiteral("Ext"), extension);
        q.SetParam(QStringLiteral("Type"), type);
        // A link stores null here, which keeps it apart from an empty file saved with its content.
        q.SetParam(QStringLiteral("Data"), withData ? QVariant(data) : QVariant());
        // A link may name a file that is not there; its date is then null.
        q.SetParam(QStringLiteral("Date"),
                   info.exists() ? QVariant(info.lastModified().toLocalTime()) : QVariant());
        q.ExecSql();
        scope.Commit();
    } catch (const std::exception& e) {
        ShowError(QStringLiteral("Ошибка при сохранении файла <%1> в базе данных:\n%2")
                      .arg(fileName, QString::fromUtf8(e.what())));
        return false;
    }
    return true;
}

bool TLibDM::SaveFileData(const QString& fileName, double& key, bool ask, TDatabase* db)
{
    // suffix() is the part after the last dot, so "a.tar.gz" is stored as ".GZ". A name without a
    // suffix gets an empty extension instead of a lone dot.
    const QString suffix = QFileInfo(fileName).suffix();
    const QString extension = suffix.isEmpty() ? QString() : u'.' + suffix.toUpper();
    // The key is drawn only for a row that is written.
    double drawn = 0;
    if (!StoreFileRow(fileName, drawn, true, QStringLiteral("DATA"), extension, true, ask, db))
        return false;
    // Copied out only on success: StoreFileRow may already have drawn a number when its insert
    // fails, and the caller's key must not change then.
    key = drawn;
    return true;
}

bool TLibDM::SaveFileLink(const QString& fileName, const QString& type, bool ask, TDatabase* db,
                          double key, const QString& extension)
{
    // StoreFileRow takes the key by reference, so it needs a variable. Unlike in SaveFileData the
    // file is not opened, and type and extension are stored as the caller gives them.
    double linkKey = key;
    return StoreFileRow(fileName, linkKey, false, type, extension, false, ask, db);
}

// --- persons and tasks ---------------------------------------------------------------------------

bool TLibDM::SetPerOnOff(const QString& contract, double perNo, double orgNo, double trfNo,
                         const QDate& date)
{
    // Sets contract, organisation, tariff and date together, overwriting all four. An unknown
    // perNo updates no row and still returns true. Only EDatabaseError is turned into a message
    // and false; other exceptions reach the caller.
    try {
        TTransactionScope scope(FDb, TTransactionScope::TMode::Savepoint);
        TQuery q(FDb);
        q.SetSql(QStringLiteral("update PERSONS set PER_CONTRACT_NO=:PerContractNo, "
                                "PER_ORG_NO=:PerOrgNo, PER_TRF_NO=:PerTrfNo, "
                                "PER_PASPORT_DATE=:PerPasDate where PER_NO= :PerNo"));
        q.SetParam(QStringLiteral("PerContractNo"), contract);
        q.SetParam(QStringLiteral("PerNo"), perNo);
        q.SetParam(QStringLiteral("PerOrgNo"), orgNo);
        q.SetParam(QStringLiteral("PerTrfNo"), trfNo);
        // The column takes a date with time, so the day is stored as midnight. An invalid date
        // clears the column.
        q.SetParam(QStringLiteral("PerPasDate"),
                   date.isValid() ? QVariant(QDateTime(date, QTime(0, 0))) : QVariant());
        q.ExecSql();
        scope.Commit();
    } catch (const EDatabaseError&) {
        ShowError(GetMes(730));
        return false;
    }
    return true;
}

// Runs the installed procedure over the period from start to finish inside one transaction.
// Nothing is caught here, so errors from the procedure reach the caller and its changes are not
// committed.
void TLibDM::CalcVisStates(TDatabase* db, const QDateTime& start, const QDateTime& finish)
{
    TDatabase& database = DbOr(db, FDb);
    ShowProcess(QStringLiteral("Идет расчет состояния поручений..."), aviFindComputer);
    struct TClose
    {
        // Closes the progress window on every way out, including the exception below. Being
        // declared before the transaction scope, it is destroyed after it, so the window stays up
        // until the transaction has ended.
        ~TClose() { CloseProcess(); }
    } closeAtEnd;
    if (!VisStateProcHook())
        throw EDatabaseError(QStringLiteral("Процедура VISSTATEPROC недоступна"));
    TTransactionScope scope(&database);
    VisStateProcHook()(database, start, finish);
    scope.Commit();
}

// --- audit ---------------------------------------------------------------------------------------

void TLibDM::InsLog(const QString& table, const QString& action, const QDateTime& date,
                    double tabNo, double userNo, double patNo, double docNo, double ordNo,
                    double orgNo, const QString& note, int funNo)
{
    // Packs the arguments into one entry and passes it to the free function of the same name. The
    // leading :: is needed there, because inside this class a plain InsLog would find the member
    // and hide the free function.
    TLogEntry e;
    e.Table = table;
    e.Action = action;
    e.Date = date;
    e.TabNo = tabNo;
    e.UserNo = userNo;
    e.PatNo = patNo;
    e.DocNo = docNo;
    e.OrdNo = ordNo;
    e.OrgNo = orgNo;
    e.Note = note;
    e.FunNo = funNo;
    ::InsLog(e, FDb);
}
