/*
 * Builds the SQL behind the lists of contracts, bills, payments, programmes, clients and services,
 * and carries out the writes that go straight to the tables: project links, service lines and
 * deletes. The Build functions run nothing: they return a statement with its named parameters, and
 * a parameter is added in the same branch as the condition that names it, so the two must change
 * together. Sort keys cannot be bound as parameters and go through OrderClause instead. The writes
 * work on the main database; those that ask the user do so before they change a row, and false
 * from them means that nothing was changed.
 */
#include "contracts/ContractsData.h"

#include "core/db/Database.h"
#include "core/db/Query.h"
#include "core/db/SharedQueries.h"
#include "core/lib/BaseLib.h"
#include "core/lib/LibData.h"
#include "core/lib/Pickers.h"
#include "core/ui/Dialogs.h"

#include <QStringList>

#include <optional>

// DeleteContract gives this reason when an ENCLOSURES row points to the contract, and the next one
// when an ORDJOB row does.
const QString ConHasProgrammesText =
    QStringLiteral("Удаление невозможно. На указанный ДОГОВОР ссылаются ПРОГРАММЫ ОБСЛУЖИВАНИЯ");
const QString ConHasServicesText =
    QStringLiteral("Удаление невозможно. На указанный ДОГОВОР ссылаются УСЛУГИ");
// RemoveFromProgramme shows this when the programme number is 0, that is, when there is no
// programme to remove from.
const QString NoProgrammesText =
    QStringLiteral("Список программ обслуживания пуст. Операция не может быть выполнена.");
const QString NoContractsText =
    QStringLiteral("Список договоров пуст. Необходимо сначала зарегистрировать договор.");

namespace {

// A sort clause from a window: only the listed sort keys pass, each mapped to its SQL; anything
// else gives the default.
QString OrderClause(const QString& order, const QList<std::pair<QString, QString>>& allowed,
                    const QString& fallback)
{
    // The result is spliced into the statement, so it is put together from the SQL in the allowed
    // list and never from the caller's text. With the contract keys, "cnt_number desc, cnt_date"
    // becomes "C.CNT_NUMBER DESC, C.CNT_DATE".
    QStringList parts;
    for (QString part : order.split(u',', Qt::SkipEmptyParts)) {
        // Upper case makes the comparison with the keys independent of case; the keys in the
        // allowed lists must therefore be written in capitals.
        part = part.trimmed().toUpper();
        QString direction;
        if (part.endsWith(QStringLiteral(" DESC"))) {
            direction = QStringLiteral(" DESC");
            part.chop(5);
        } else if (part.endsWith(QStringLiteral(" ASC"))) {
            // Ascending is the SQL default, so the word is dropped and direction stays empty.
            part.chop(4);
        }
        // A second trim is needed because more than one space may have stood before the direction:
        // "CNT_DATE  DESC" leaves "CNT_DATE " after the chop, which would match no key.
        part = part.trimmed();
        bool found = false;
        for (const auto& [key, sql] : allowed)
            if (key == part) {
                parts << sql + direction;
                found = true;
            }
        // One unknown key discards the whole clause, the parts already accepted included:
        // "CNT_DATE, FOO" gives the fallback and not a sort by date alone.
        if (!found)
            return fallback;
    }
    // No parts are left when the order is empty or holds only commas; "order by" still needs
    // something to follow it.
    return parts.isEmpty() ? fallback : parts.join(QStringLiteral(", "));
}

// An integer typed into a number filter; none when the text is empty or not a number.
std::optional<qlonglong> FilterNumber(const TConFilters& f)
{
    // Callers test whether there is a value, not whether it is nonzero, so a typed 0 does filter.
    // " 42 " gives 42, while "42a" gives none and the list is then shown without the number
    // condition.
    if (!f.NumberOn)
        return std::nullopt;
    bool ok = false;
    const qlonglong n = f.NumberText.trimmed().toLongLong(&ok);
    return ok ? std::optional<qlonglong>(n) : std::nullopt;
}

// Pairs each name with itself, for the queries where the sort key can stand in "order by" as it
// is, without a table alias.
QList<std::pair<QString, QString>> Same(const QStringList& names)
{
    QList<std::pair<QString, QString>> r;
    for (const QString& n : names)
        r << std::pair{n, n};
    return r;
}

} // namespace

// --- lists ---------------------------------------------------------------------------------------

TConsSql BuildConSql(const TConListState& s)
{
    TConsSql sql;
    // A project is a row of CONTRACTS too, reached through CNT_CNT_NO, hence the second alias P.
    // The left joins keep contracts that have no project or organisation, and the type condition
    // applies to the listed contract C only.
    QStringList lines = {
        QStringLiteral("select C.CNT_NO, C.CNT_NUMBER, C.CNT_DATE, C.CNT_ORG_NO, C.CNT_TARIFF_NO, "
                       "C.CNT_EXP_DATE, ORG_NAME, P.CNT_NAME as PRO_NAME"),
        QStringLiteral("from CONTRACTS C"),
        QStringLiteral("left join ORGANIZATIONS on (C.CNT_ORG_NO = ORG_NO)"),
        QStringLiteral("left join CONTRACTS P on (C.CNT_CNT_NO = P.CNT_NO)"),
        QStringLiteral("where (C.CNT_TYPE = 1)")};
    if (s.ByProject) {
        // A detached contract has null in this column, and null equals nothing, so it drops out as
        // soon as the list is limited to a project.
        lines << QStringLiteral("and (C.CNT_CNT_NO = :ProNo)");
        sql.Params.insert(QStringLiteral("ProNo"), s.ProjectNo);
    }
    const QString order =
        OrderClause(s.Order,
                    {{QStringLiteral("CNT_NUMBER"), QStringLiteral("C.CNT_NUMBER")},
                     {QStringLiteral("CNT_DATE"), QStringLiteral("C.CNT_DATE")},
                     {QStringLiteral("ORG_NAME"), QStringLiteral("ORG_NAME")},
                     {QStringLiteral("PRO_NAME"), QStringLiteral("P.CNT_NAME")},
                     {QStringLiteral("CNT_NO"), QStringLiteral("C.CNT_NO")}},
                    QStringLiteral("C.CNT_NUMBER, C.CNT_DATE"));
    // The contract number closes the sort, so that rows equal in the chosen keys, such as two
    // contracts with the same number and date, keep their order from one refresh to the next.
    lines << QStringLiteral("order by ") + order + QStringLiteral(", C.CNT_NO");
    sql.Text = lines.join(u'\n');
    return sql;
}

TConsSql BuildOrvSql(const TOrvListState& s)
{
    TConsSql sql;
    // Tariff, currency and payment method are inner joins: a bill without a matching row in one of
    // them is not listed. Doctor, patient, division and organisation may be absent and then leave
    // their columns empty.
    QStringList lines = {
        QStringLiteral(
            "select ORD_NO, ORD_STRT, ORD_PAID, ORD_TITLE, ORG_NAME, P.PER_FULL_NAME as "
            "PAT_NAME, PMT_NAME, ORD_TOTAL_PRC_ALL, ORD_TOTAL_PAY_ALL, ORD_TOTAL_PRICE, "
            "ORD_TOTAL_PAY, CUR_DENOTE, ORD_TYPE, D.PER_FULL_NAME as DOC_NAME, DIV_NAME, "
            "ORD_CNT_NO"),
        QStringLiteral("from ORDERS"),
        QStringLiteral("left join PERSONS D on (ORD_DOC1_NO = D.PER_NO)"),
        QStringLiteral("left join PERSONS P on (ORD_PAT_NO = P.PER_NO)"),
        QStringLiteral("join TARIFFS on (ORD_TRF_NO = TRF_NO)"),
        QStringLiteral("join CURRENCY on (ORD_CRN_NO = CURRENCY_NO)"),
        QStringLiteral("left join DIVISIONS on (ORD_DIV_NO = DIV_NO)"),
        // Organisation 0 is the row that stands for none: a bill of none shows no name.
        QStringLiteral("left join ORGANIZATIONS on (ORD_ORG_NO = ORG_NO) and (ORG_NO <> 0)"),
        QStringLiteral("join PAYMETHODS on (ORD_PMT_NO = PMT_NO)"),
        QStringLiteral("where (1 = 1)")};
    if (s.ByContract) {
        lines << QStringLiteral("and (ORD_CNT_NO = :CntNo)");
        // A contract number of 0 is bound as -1, so bills that carry 0 in ORD_CNT_NO are not shown
        // as if they belonged to a contract. The window's filters have no effect in this mode.
        sql.Params.insert(QStringLiteral("CntNo"), s.CntNo != 0 ? s.CntNo : -1.0);
    } else {
        // The filters add up: with number and patient both on, a bill must meet both conditions.
        // One that is off adds neither a condition nor a parameter.
        if (const auto n = FilterNumber(s.Filters)) {
            lines << QStringLiteral("and (ORD_NO = :Number)");
            sql.Params.insert(QStringLiteral("Number"), *n);
        }
        if (s.Filters.PerOn) {
            lines << QStringLiteral("and (ORD_PAT_NO = :PerNo)");
            sql.Params.insert(QStringLiteral("PerNo"), s.Filters.PerNo);
        }
        if (s.Filters.OrgOn) {
            lines << QStringLiteral("and (ORD_ORG_NO = :OrgNo)");
            sql.Params.insert(QStringLiteral("OrgNo"), s.Filters.OrgNo);
        }
    }
    // This condition stands outside the branches above and so holds for the bills of one contract
    // as well as for the filtered list.
    if (!s.ShowPayMethod121)
        lines << QStringLiteral("and (ORD_PMT_NO <> 121)");
    lines << QStringLiteral("order by ORD_STRT DESC, ORD_NO DESC");
    sql.Text = lines.join(u'\n');
    return sql;
}

TConsSql BuildPsaSql(const TPsaListState& s)
{
    TConsSql sql;
    // Debit and credit each have their own currency, so CURRENCY is joined twice under different
    // aliases. Both joins are left ones, which keeps an operation that has only one of the two.
    QStringList lines = {
        QStringLiteral("select S.PSA_NO, S.PSA_ORD_NO, S.PSA_DATE, S.PSA_PAYT_NAME, PMT_NAME, "
                       "S.PSA_SUM_KRE, K.CUR_DENOTE as KRE_DENOTE, S.PSA_SUM_DEB, D.CUR_DENOTE as "
                       "DEB_DENOTE, S.PSA_DOC_NO, S.PSA_MED_NO, S.PSA_USD_RATE"),
        QStringLiteral("from PATSALDO S"),
        QStringLiteral("join PAYMETHODS on (S.PSA_PMT_NO = PMT_NO)"),
        QStringLiteral("left join CURRENCY D on (S.PSA_CUR_NO_DEB = D.CURRENCY_NO)"),
        QStringLiteral("left join CURRENCY K on (S.PSA_CUR_NO_KRE = K.CURRENCY_NO)")};
    // In this query a payment reaches its contract only through its bill. ORDERS is joined just
    // for that case, and the same flag must guard both the join and the ORD_CNT_NO condition,
    // since that column does not exist in the query without the join.
    const bool byContract = s.Mode == TPsaMode::ByContract && s.CntNo != 0;
    if (byContract)
        lines << QStringLiteral("join ORDERS on (S.PSA_ORD_NO = ORD_NO)");
    // The condition that is always true lets each later one begin with "and", whichever of them
    // are added.
    lines << QStringLiteral("where (1 = 1)");
    switch (s.Mode) {
    case TPsaMode::ByOrder:
        lines << QStringLiteral("and (S.PSA_ORD_NO = :OrdNo)");
        // With no current bill, -1 stands in for 0, so payments stored with bill number 0 do not
        // turn up here.
        sql.Params.insert(QStringLiteral("OrdNo"), s.OrdNo != 0 ? s.OrdNo : -1.0);
        break;
    case TPsaMode::ByContract:
        if (byContract) {
            lines << QStringLiteral("and (ORD_CNT_NO = :CntNo)");
            sql.Params.insert(QStringLiteral("CntNo"), s.CntNo);
        } else {
            // Without a contract the list is to be empty. The -1 is written into the text because
            // this branch adds no parameter and ORDERS is not joined.
            lines << QStringLiteral("and (S.PSA_ORD_NO = -1)");
        }
        break;
    case TPsaMode::All:
        // Number here means that of the payment operation, PSA_NO, whereas in the bills list the
        // same filter field is compared with ORD_NO.
        if (const auto n = FilterNumber(s.Filters)) {
            lines << QStringLiteral("and (S.PSA_NO = :Number)");
            sql.Params.insert(QStringLiteral("Number"), *n);
        }
        if (s.Filters.PerOn) {
            lines << QStringLiteral("and (S.PSA_PER_NO = :PerNo)");
            sql.Params.insert(QStringLiteral("PerNo"), s.Filters.PerNo);
        }
        if (s.Filters.OrgOn) {
            lines << QStringLiteral("and (S.PSA_ORG_NO = :OrgNo)");
            sql.Params.insert(QStringLiteral("OrgNo"), s.Filters.OrgNo);
        }
        break;
    }
    if (!s.ShowPayMethod121)
        lines << QStringLiteral("and (S.PSA_PMT_NO <> 121)");
    lines << QStringLiteral("order by S.PSA_DATE DESC, S.PSA_NO DESC");
    sql.Text = lines.join(u'\n');
    return sql;
}

TConsSql BuildEncSql(const TEncListState& s)
{
    TConsSql sql;
    QStringList lines = {QStringLiteral("select ENC_NO, ENC_CNT_NO, ENC_NUMBER, ENC_DATE, "
                                        "ENC_FROM_DATE, ENC_TO_DATE"),
                         QStringLiteral("from ENCLOSURES"), QStringLiteral("where (1 = 1)")};
    // The contract number is bound as it stands, 0 included; without ByContract the programmes of
    // all contracts are listed.
    if (s.ByContract) {
        lines << QStringLiteral("and (ENC_CNT_NO = :CntNo)");
        sql.Params.insert(QStringLiteral("CntNo"), s.CntNo);
    }
    lines << QStringLiteral("order by ") +
                 OrderClause(s.Order,
                             Same({QStringLiteral("ENC_NUMBER"), QStringLiteral("ENC_FROM_DATE"),
                                   QStringLiteral("ENC_TO_DATE"), QStringLiteral("ENC_DATE"),
                                   QStringLiteral("ENC_NO")}),
                             QStringLiteral("ENC_NUMBER, ENC_FROM_DATE")) +
                 QStringLiteral(", ENC_NO");
    sql.Text = lines.join(u'\n');
    return sql;
}

// Lists attachments, not persons: a client attached to the programme twice gives two rows with
// their own dates, and ATT_NO keeps such rows in a fixed order.
TConsSql BuildAttSql(double encNo, const QString& order)
{
    TConsSql sql;
    sql.Text =
        QStringList{
            QStringLiteral("select ATT_NO, ATT_DATE_STA, ATT_DATE_FIN, PER_NO, "
                           "PER_FULL_NAME, PER_BIRTH, PER_ADDRESS1"),
            QStringLiteral("from PERSONS join ATTACHMENTS on (PER_NO = ATT_PER_NO)"),
            QStringLiteral("where (ATT_ENC_NO = :EncNo)"),
            QStringLiteral("order by ") +
                OrderClause(order,
                            Same({QStringLiteral("PER_FULL_NAME"), QStringLiteral("PER_NO"),
                                  QStringLiteral("ATT_DATE_STA"), QStringLiteral("ATT_DATE_FIN"),
                                  QStringLiteral("PER_BIRTH"), QStringLiteral("PER_ADDRESS1")}),
                            QStringLiteral("PER_FULL_NAME")) +
                QStringLiteral(", ATT_NO")}
            .join(u'\n');
    sql.Params.insert(QStringLiteral("EncNo"), encNo);
    return sql;
}

// The left join keeps service groups that have no division; their DIV_COLOR comes back null, so
// the reader of the list must allow for a missing colour.
TConsSql BuildJliSql(const QString& order)
{
    TConsSql sql;
    sql.Text =
        QStringList{QStringLiteral("select J.JLI_NO, J.JLI_CODE, J.JLI_NAME, DIV_COLOR"),
                    QStringLiteral("from JOBLISTS J"),
                    QStringLiteral("left join DIVISIONS on (J.JLI_DIV_NO = DIV_NO)"),
                    QStringLiteral("order by ") +
                        OrderClause(order,
                                    Same({QStringLiteral("JLI_CODE"), QStringLiteral("JLI_NAME"),
                                          QStringLiteral("JLI_NO")}),
                                    QStringLiteral("JLI_CODE")) +
                        QStringLiteral(", J.JLI_NO")}
            .join(u'\n');
    return sql;
}

TConsSql BuildJobSql(const TJobListState& s)
{
    TConsSql sql;
    QStringList lines = {QStringLiteral("select JOB_NO, JOB_NAME, JOB_DENOTE, JOB_VALID"),
                         QStringLiteral("from JOBS join JOBENC on (JOB_NO = JBE_JOB_NO)")};
    // JOBLIS links services to groups. It is joined only together with the group condition below,
    // because a service that is in three groups would otherwise appear three times.
    if (s.ByGroup)
        lines << QStringLiteral("join JOBLIS on (JIL_JOB_NO = JOB_NO)");
    lines << QStringLiteral("where (JBE_ENC_NO = :EncNo)");
    sql.Params.insert(QStringLiteral("EncNo"), s.EncNo);
    if (s.ValidOnly) {
        // A service is valid up to and including JOB_VALID, and null there means no end. The
        // moment compared with comes from the caller's state, not from the database clock.
        lines << QStringLiteral("and ((JOB_VALID >= :Now) or (JOB_VALID is null))");
        sql.Params.insert(QStringLiteral("Now"), s.Now);
    }
    if (s.ByGroup) {
        lines << QStringLiteral("and (JIL_JLI_NO = :JliNo)");
        sql.Params.insert(QStringLiteral("JliNo"), s.JliNo);
    }
    lines << QStringLiteral("order by ") +
                 OrderClause(s.Order,
                             Same({QStringLiteral("JOB_DENOTE"), QStringLiteral("JOB_NAME"),
                                   QStringLiteral("JOB_NO"), QStringLiteral("JOB_VALID")}),
                             QStringLiteral("JOB_DENOTE")) +
                 QStringLiteral(", JOB_NO");
    sql.Text = lines.join(u'\n');
    return sql;
}

// Gives the service lines of a contract with two computed sums, without and with the factor
// OJB_JOB_KO: price 100, quantity 2 and factor 0.9 give 200 and 180. ContractServicesTotal adds up
// the second product, so a change to the formula belongs in both places.
TConsSql BuildOjbSql(double cntNo)
{
    TConsSql sql;
    sql.Text =
        QStringList{QStringLiteral(
                        "select OJB_NO, OJB_CHECK, OJB_TRF_NO, TRF_NAME, OJB_JOB_PRC, OJB_JOB_QNT, "
                        "OJB_JOB_KO, CUR_DENOTE, JOB_DENOTE, JOB_NAME,"),
                    QStringLiteral("      (OJB_JOB_PRC*OJB_JOB_QNT) CALC_TOT_PRC, "
                                   "(OJB_JOB_PRC*OJB_JOB_QNT*OJB_JOB_KO) CALC_TOT_PRK"),
                    QStringLiteral("from ORDJOB join JOBS on (OJB_JOB_NO = JOB_NO)"),
                    QStringLiteral("left join CURRENCY on (OJB_JOB_CUR_NO = CURRENCY_NO)"),
                    QStringLiteral("left join TARIFFS on (OJB_TRF_NO = TRF_NO)"),
                    QStringLiteral("where (OJB_CNT_NO = :CntNo)"),
                    QStringLiteral("order by JOB_DENOTE, OJB_NO")}
            .join(u'\n');
    sql.Params.insert(QStringLiteral("CntNo"), cntNo);
    return sql;
}

// --- contracts -----------------------------------------------------------------------------------

bool DeleteContract(double cntNo)
{
    if (cntNo == 0)
        return false;
    TQuery q(&RequireMainDatabase());
    // The references are checked before the question, so the user is not asked to confirm a delete
    // that cannot go ahead. The second check runs only if the first one passes, so at most one
    // reason is given.
    if (!CheckNoRefsOr(q, QStringLiteral("ENCLOSURES"), {QStringLiteral("ENC_CNT_NO")},
                       ConHasProgrammesText, {cntNo}) ||
        !CheckNoRefsOr(q, QStringLiteral("ORDJOB"), {QStringLiteral("OJB_CNT_NO")},
                       ConHasServicesText, {cntNo}))
        return false;
    if (!AskYesNo(QStringLiteral("Удалить договор?")))
        return false;
    // The transaction is opened after the answer and is therefore not held while the dialog waits.
    TTransactionScope scope(&RequireMainDatabase());
    ExecSqlText(QStringLiteral("delete from CONTRACTS where CNT_NO = :CntNo"),
                {{QStringLiteral("CntNo"), cntNo}});
    scope.Commit();
    return true;
}

bool AttachContractToProject(double cntNo, const QString& cntNumber, double projectNo,
                             const QString& projectName)
{
    if (cntNo == 0)
        return false;
    if (!AskYesNo(QStringLiteral("Прикрепить договор <") + cntNumber +
                  QStringLiteral("> к проекту <") + projectName + QStringLiteral(">?")))
        return false;
    // A contract has a single project column, so attaching it to another project replaces the
    // earlier link without a separate detach.
    ExecSqlText(QStringLiteral("update CONTRACTS set CNT_CNT_NO = :ProNo where CNT_NO = :CntNo"),
                {{QStringLiteral("ProNo"), projectNo}, {QStringLiteral("CntNo"), cntNo}});
    return true;
}

bool DetachContractFromProject(double cntNo, const QString& cntNumber)
{
    if (cntNo == 0)
        return false;
    if (!AskYesNo(QStringLiteral("Открепить договор <") + cntNumber +
                  QStringLiteral("> от проекта?")))
        return false;
    // The link is cleared to null, not 0: the contracts list then finds no project row and leaves
    // PRO_NAME empty.
    ExecSqlText(QStringLiteral("update CONTRACTS set CNT_CNT_NO = null where CNT_NO = :CntNo"),
                {{QStringLiteral("CntNo"), cntNo}});
    return true;
}

int InsertContractServices(double cntNo, double perNo, double ko, const QList<TServiceSetRow>& rows)
{
    int inserted = 0;
    // One scope spans all the rows, so the lines of a set are committed together.
    TTransactionScope scope(&RequireMainDatabase());
    for (const TServiceSetRow& r : rows) {
        // Rows left at quantity 0 are not wanted, and a line needs a service. Quantities 2, 0 and
        // 1 store two lines, and 2 is returned.
        if (r.Quantity == 0 || r.JobNo == 0)
            continue;
        // The key starts from 0 again for each row, so nothing carries over from the line before.
        double key = 0;
        LibDM()->InsOjb(key, 0, perNo, 0, 0, 0, r.JobNo, r.Quantity, ko, cntNo);
        ++inserted;
    }
    scope.Commit();
    return inserted;
}

bool DeleteContractService(double ojbNo)
{
    // The zero test comes first, so with no line selected the function returns without a question.
    if (ojbNo == 0 || !AskYesNo(QStringLiteral("Удалить выделенную услугу / товар по договору?")))
        return false;
    // Joins the editor's transaction: a removal cancelled with the editor comes back. (Lines that
    // a child editor's commit stored before a new contract's Cancel are removed by the editor's
    // Cancel itself.)
    ExecSqlText(QStringLiteral("delete from ORDJOB where OJB_NO = :OjbNo"),
                {{QStringLiteral("OjbNo"), ojbNo}});
    return true;
}

std::optional<double> ContractServicesTotal(double cntNo)
{
    TQuery q(&RequireMainDatabase());
    // An aggregate without "group by" returns one row even when nothing matches, so the fields can
    // be read without a test for an empty result. The count is what tells a contract without lines
    // from one whose lines add up to 0.
    q.SetSql(QStringLiteral("select count(*), sum(OJB_JOB_PRC * OJB_JOB_QNT * OJB_JOB_KO) from "
                            "ORDJOB where OJB_CNT_NO = :CntNo"));
    q.SetParam(QStringLiteral("CntNo"), cntNo);
    q.Open();
    const int lines = q.Fields(0).AsInteger();
    const double total = q.Fields(1).AsFloat();
    q.Close();
    // No value means that there are no lines; the caller must not take it for a total of 0.
    if (lines == 0)
        return std::nullopt;
    // Rounding is done once, on the sum: three lines of 0.333 make 0.999 and so 1.00, where
    // rounding each line first would give 0.99.
    return RoundToCents(total);
}

// --- programmes ----------------------------------------------------------------------------------

bool DeleteProgramme(double encNo)
{
    if (encNo == 0)
        return false;
    if (!AskYesNo(QStringLiteral(
            "При удалении программы обслуживания удаляется только программа и ее связи с "
            "клиентами и услугами. Сами клиенты и услуги из базы УДАЛЕНЫ НЕ БУДУТ. Удалить "
            "программу обслуживания ?")))
        return false;
    const QVariantMap key = {{QStringLiteral("EncNo"), encNo}};
    TTransactionScope scope(&RequireMainDatabase());
    // The link rows go before the programme they refer to, so at no step is there an attachment or
    // service link without its programme. One transaction covers the three deletes.
    ExecSqlText(QStringLiteral("delete from ATTACHMENTS where ATT_ENC_NO = :EncNo"), key);
    ExecSqlText(QStringLiteral("delete from JOBENC where JBE_ENC_NO = :EncNo"), key);
    ExecSqlText(QStringLiteral("delete from ENCLOSURES where ENC_NO = :EncNo"), key);
    scope.Commit();
    return true;
}

int AddProgrammeServices(double encNo, const QString& encNumber, const QList<TServiceSetRow>& rows)
{
    int added = 0;
    TTransactionScope scope(&RequireMainDatabase());
    for (const TServiceSetRow& r : rows) {
        // Only the service number counts here. Unlike contract lines, a row with quantity 0 is
        // still added, as JOBENC stores just the pair of programme and service.
        if (r.JobNo == 0)
            continue; // a row without a service
        const QVariantMap key = {{QStringLiteral("EncNo"), encNo},
                                 {QStringLiteral("JobNo"), r.JobNo}};
        // An answer other than 1 is treated as the pair being present already. The check is made
        // for each row right before its insert, so a service given twice in the set is looked up
        // again after its first insert.
        if (AskIfRowsExist(QStringLiteral("select JBE_JOB_NO from JOBENC where (JBE_ENC_NO = "
                                          ":EncNo) and (JBE_JOB_NO = :JobNo)"),
                           QString(), key) != 1) {
            ShowMessage(QStringLiteral("Услуга <") + r.Name +
                        QStringLiteral("> в программе обслуживания <") + encNumber +
                        QStringLiteral("> уже существует."));
            // A duplicate skips only its own row; of three services with one already in the
            // programme, two are added and 2 is returned.
            continue;
        }
        ExecSqlText(
            QStringLiteral("insert into JOBENC (JBE_ENC_NO, JBE_JOB_NO) values (:EncNo, :JobNo)"),
            key);
        ++added;
    }
    scope.Commit();
    return added;
}

namespace {

// Common part of the two removals below. The question must end in an open "<", as the programme
// number and "> ?" are appended to it, and the statement must use exactly the parameters :EncNo
// and :No. It returns false when there is no programme, nothing is selected or the user declines.
bool RemoveFromProgramme(double encNo, const QString& encNumber, const QList<double>& keys,
                         const QString& emptyText, const QString& question,
                         const QString& statement)
{
    if (encNo == 0) {
        ShowMessage(NoProgrammesText);
        return false;
    }
    if (keys.isEmpty()) {
        ShowMessage(emptyText);
        return false;
    }
    if (!AskYesNo(question + encNumber + QStringLiteral("> ?")))
        return false;
    TTransactionScope scope(&RequireMainDatabase());
    // The statement runs once for each key, all within one transaction, so the selected rows are
    // removed together.
    for (double k : keys)
        ExecSqlText(statement, {{QStringLiteral("EncNo"), encNo}, {QStringLiteral("No"), k}});
    scope.Commit();
    return true;
}

} // namespace

bool RemoveProgrammeServices(double encNo, const QString& encNumber, const QList<double>& jobNos)
{
    // The keys are service numbers, JOB_NO; only the link in JOBENC is deleted, and the service
    // itself stays in JOBS.
    return RemoveFromProgramme(
        encNo, encNumber, jobNos,
        QStringLiteral("Не выделено ни одной услуги для исключения из программы. Чтобы выделить "
                       "записи, используйте клавиши <Ctrl> + щелчок мыши или <Shift> + стрелки "
                       "клавиатуры."),
        QStringLiteral("Исключить выделенные услуги из программы обслуживания <"),
        QStringLiteral("delete from JOBENC where (JBE_ENC_NO = :EncNo) and (JBE_JOB_NO = :No)"));
}

// The keys are person numbers, not ATT_NO. If a client is attached to the programme more than
// once, selecting one of the rows removes all of that client's attachments to it, while other
// programmes keep theirs.
bool RemoveProgrammeClients(double encNo, const QString& encNumber, const QList<double>& perNos)
{
    return RemoveFromProgramme(
        encNo, encNumber, perNos,
        QStringLiteral("Не выделено ни одной записи для исключения из программы. Чтобы выделить "
                       "записи, используйте клавиши <Ctrl> + щелчок мыши или <Shift> + стрелки "
                       "клавиатуры."),
        QStringLiteral("Исключить выделенных клиентов из программы обслуживания <"),
        QStringLiteral(
            "delete from ATTACHMENTS where (ATT_PER_NO = :No) and (ATT_ENC_NO = :EncNo)"));
}
