#include "courses/food/FoodData.h"

#include "clients/list/PatientsData.h"
#include "core/db/Database.h"
#include "core/db/DbError.h"
#include "core/db/Query.h"
#include "core/lib/Amounts.h"
#include "core/lib/BaseData.h"
#include "core/lib/BaseLib.h"
#include "core/lib/BaseLibEdit.h"
#include "core/lib/LibData.h"
#include "core/shell/MainState.h"
#include "core/shell/UserRights.h"
#include "core/ui/Dialogs.h"

#include <QSet>

namespace {

QString L(const char* text)
{
    return QString::fromUtf8(text);
}

bool ReadOnlyRefused()
{
    if (!HasUserFunction(CourseRights::ReadOnly))
        return false;
    ShowWarning(L("Право доступа к счетам только для чтения."));
    return true;
}

QSet<double>& PrintedReceipts()
{
    static QSet<double> printed;
    return printed;
}

} // namespace

void InitNewFoodOrder(TOrdsDM& dm, const TFoodOrderDefaults& d)
{
    auto key = [](double v) { return v != 0 ? QVariant(v) : QVariant(); };
    dm.SetOrdValue(QStringLiteral("ORD_STRT"),
                   d.Start.isValid() ? d.Start : QDateTime::currentDateTime());
    dm.SetOrdValue(QStringLiteral("ORD_PERS_COUNT"), 1);
    dm.SetOrdValue(QStringLiteral("ORD_PAT_NO"), d.PatNo);
    dm.SetOrdValue(QStringLiteral("ORD_DOC1_NO"), key(d.Doc1No));
    dm.SetOrdValue(QStringLiteral("ORD_DOC2_NO"), key(d.Doc2No));
    dm.SetOrdValue(QStringLiteral("ORD_CAB_NO"), key(d.CabNo));
    dm.SetOrdValue(QStringLiteral("ORD_PLA_NO"), key(d.PlaNo));
    dm.SetOrdValue(QStringLiteral("ORD_DIV_NO"), key(d.DivNo));
    dm.SetOrdValue(QStringLiteral("ORD_TYPE"), d.Type);
    dm.SetOrdValue(QStringLiteral("ORD_TRF_NO"), key(d.TrfNo));
    dm.SetOrdValue(QStringLiteral("ORD_PMT_NO"), key(d.PmtNo));
    dm.SetOrdValue(QStringLiteral("ORD_ARGENCY_FACTOR"), 1);
    dm.SetOrdValue(QStringLiteral("ORD_CRN_NO"), key(d.CurNo));
    dm.SetOrdValue(QStringLiteral("ORD_INC_STFS"), 0);
}

bool ParseFoodKo(const QString& text, double& ko)
{
    QString t = text.trimmed();
    t.replace(u',', u'.');
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok || !(v > 0)) {
        ShowWarning(L("\"") + text +
                    L("\" - не число. Коэффициент оплаты должен быть "
                      "положительным числом, например 0.9."));
        return false;
    }
    ko = v;
    return true;
}

TOrdSql FoodMenuSql(const TFoodMenuMode& mode, double trfNo)
{
    TOrdSql s;
    QString from = QStringLiteral("from JOBS join JOBPRICES on (JPR_JOB_NO = JOB_NO) join CURRENCY "
                                  "on (JPR_CURRENCY_NO = CURRENCY_NO)");
    QString where = QStringLiteral(" where (JPR_TRF_NO = :TrfNo)");
    s.Params.insert(QStringLiteral("TrfNo"), trfNo);
    if (mode.ByDiagnosis) {
        from += QStringLiteral(" join JOBDIA on (JDI_JOB_NO = JOB_NO)");
        where += QStringLiteral(" and (JDI_DIA_NO = :DiaNo)");
        s.Params.insert(QStringLiteral("DiaNo"), mode.DiaNo);
    } else if (mode.ByGroups) {
        from += QStringLiteral(" join JOBLIS on (JIL_JOB_NO = JOB_NO)");
        where += QStringLiteral(" and (JIL_JLI_NO = :JliNo)");
        s.Params.insert(QStringLiteral("JliNo"), mode.GroupNo);
    } else {
        const TSqlFilter div =
            DivFilter(QStringLiteral("JOB_DIV_NO"), mode.ByDiv, mode.DivNo, mode.WithChildren);
        from += div.Tables;
        for (const QString& line : div.Lines)
            where += u' ' + line;
        for (auto it = div.Params.begin(); it != div.Params.end(); ++it)
            s.Params.insert(it.key(), it.value());
    }
    // A title click sorts by a column of the list; anything else keeps the designed order.
    static const QStringList sortable = {QStringLiteral("JOB_NAME"), QStringLiteral("JPR_COST"),
                                         QStringLiteral("JOB_DENOTE")};
    const QString order =
        sortable.contains(mode.MenuOrder) ? mode.MenuOrder : QStringLiteral("JOB_DENOTE");
    s.Text = QStringLiteral("select distinct JOB_NO, JOB_NAME, JOB_DENOTE, JOB_UET, JOB_NOTES, "
                            "JPR_COST, CURRENCY_NO, CUR_DENOTE ") +
             from + where + QStringLiteral(" order by ") + order +
             (order == u"JOB_DENOTE" ? QString() : QStringLiteral(", JOB_DENOTE"));
    return s;
}

TOrdSql FoodGroupsSql(const TFoodMenuMode& mode)
{
    TOrdSql s;
    const TSqlFilter div =
        DivFilter(QStringLiteral("JLI_DIV_NO"), mode.ByDiv, mode.DivNo, mode.WithChildren);
    static const QStringList sortable = {QStringLiteral("JLI_NAME"), QStringLiteral("JLI_CODE")};
    const QString order =
        sortable.contains(mode.GroupOrder) ? mode.GroupOrder : QStringLiteral("JLI_CODE");
    s.Text = QStringLiteral("select JLI_NO, JLI_NAME, JLI_CODE from JOBLISTS") + div.Tables +
             QStringLiteral(" where (JLI_NO > 0)");
    for (const QString& line : div.Lines)
        s.Text += u' ' + line;
    s.Text += QStringLiteral(" order by ") + order + QStringLiteral(", JLI_NO");
    for (auto it = div.Params.begin(); it != div.Params.end(); ++it)
        s.Params.insert(it.key(), it.value());
    return s;
}

double InsDishLine(TOrdsDM& dm, double ko, double quantity, double jobNo)
{
    if (dm.OrdNumber(QStringLiteral("ORD_TRF_NO")) == 0) {
        ShowWarning(L("Сначала укажите тариф оплаты."));
        return 0;
    }
    if (!dm.CanWriteLines(TOrdLineKind::Jobs))
        return 0;
    if (LineValuesRefused(ko, quantity))
        return 0;
    // The dish line alone: not the course module's insert, which marks a line done under the
    // right that does so automatically and adds its norm products under the other. A dish is
    // marked done by "Выполнить" and gets its products by "Вст. П1Б" / "Вст. ПВБ".
    TTransactionScope tx(dm.Database());
    double key = 0;
    LibDM()->InsOjb(key, dm.OrdNo(), dm.OrdNumber(QStringLiteral("ORD_PAT_NO")), 0, 0, 0, jobNo,
                    quantity, ko, dm.OrdNumber(QStringLiteral("ORD_CNT_NO")));
    if (key == 0)
        return 0;
    const double waiter = dm.OrdNumber(QStringLiteral("ORD_DOC1_NO"));
    ExecSqlTextOn(QStringLiteral("update ORDJOB set OJB_DOC_NO = :DocNo where OJB_NO = :OjbNo"),
                  dm.Database(),
                  {{QStringLiteral("DocNo"), waiter != 0 ? QVariant(waiter) : QVariant()},
                   {QStringLiteral("OjbNo"), key}});
    tx.Commit();
    return key;
}

namespace {

// Reprices the order once with its tariff (the lists and totals are reloaded by the module).
void Reprice(TOrdsDM& dm)
{
    double trf = dm.OrdNumber(QStringLiteral("ORD_TRF_NO"));
    dm.ChgOrdTrf(trf);
}

} // namespace

double AddMenuDish(TOrdsDM& dm, const QString& koText, double jobNo)
{
    if (dm.OrdNumber(QStringLiteral("ORD_TRF_NO")) == 0) {
        ShowWarning(L("Сначала укажите тариф оплаты."));
        return 0;
    }
    double ko = 1;
    if (!ParseFoodKo(koText, ko))
        return 0;
    const double key = InsDishLine(dm, ko, 1, jobNo);
    if (key != 0)
        Reprice(dm);
    return key;
}

int AddSetDishes(TOrdsDM& dm, const QString& koText, const QList<QPair<QString, QString>>& rows)
{
    if (dm.OrdNumber(QStringLiteral("ORD_TRF_NO")) == 0) {
        ShowWarning(L("Сначала укажите тариф оплаты."));
        return 0;
    }
    double ko = 1;
    if (!ParseFoodKo(koText, ko))
        return 0;
    int added = 0;
    {
        TTransactionScope tx(dm.Database(), TTransactionScope::TMode::Savepoint);
        for (const auto& row : rows) {
            bool ok = false;
            QString q = row.second.trimmed();
            q.replace(u',', u'.');
            const double quantity = q.toDouble(&ok);
            if (!ok || quantity == 0)
                continue;
            double jobNo = 0;
            QString name;
            LibDM()->GetJobNoByCode(row.first.trimmed(), jobNo, name);
            if (jobNo == 0)
                continue;
            if (InsDishLine(dm, ko, quantity, jobNo) == 0)
                break;
            ++added;
        }
        tx.Commit();
    }
    if (added > 0)
        Reprice(dm);
    return added;
}

namespace {

// Marks one dish line done: the order's opening date and time, as "ДАТА:" shows it, and the
// specialists the course module holds; a verified line is left alone.
bool DoneDish(TOrdsDM& dm, const QDateTime& start, double ojbNo)
{
    const auto doc = [](double v) { return v != 0 ? QVariant(v) : QVariant(); };
    TQuery q(dm.Database());
    q.SetSql(QStringLiteral("update ORDJOB set OJB_DATE = :OjbDate, OJB_DOC_NO = :OjbDocNo, "
                            "OJB_MED_NO = :OjbMedNo, OJB_ME3_NO = :OjbMe3No, OJB_ME4_NO = "
                            ":OjbMe4No where (OJB_NO = :OjbNo) and ((OJB_CHECK is null) or "
                            "(OJB_CHECK <> 1))"));
    q.SetParam(QStringLiteral("OjbDate"), start.isValid() ? QVariant(start) : QVariant());
    q.SetParam(QStringLiteral("OjbDocNo"), doc(dm.LineDoc1No));
    q.SetParam(QStringLiteral("OjbMedNo"), doc(dm.LineDoc2No));
    q.SetParam(QStringLiteral("OjbMe3No"), doc(dm.LineDoc3No));
    q.SetParam(QStringLiteral("OjbMe4No"), doc(dm.LineDoc4No));
    q.SetParam(QStringLiteral("OjbNo"), ojbNo);
    return q.ExecSql() > 0;
}

// The lines marked done inside a savepoint of the order's transaction; the list and the totals
// follow.
int DoneDishes(TOrdsDM& dm, const QList<double>& ojbNos)
{
    const QDateTime start = dm.UdiQuery().FieldByName(QStringLiteral("ORD_STRT")).AsDateTime();
    int done = 0;
    {
        TTransactionScope tx(dm.Database(), TTransactionScope::TMode::Savepoint);
        for (double k : ojbNos)
            if (DoneDish(dm, start, k))
                ++done;
        tx.Commit();
    }
    dm.RefreshJobs();
    dm.CalcJobsSum();
    return done;
}

} // namespace

int DoneSelectedDishes(TOrdsDM& dm, const QList<double>& ojbNos)
{
    if (!dm.CanWriteLines(TOrdLineKind::Jobs))
        return 0;
    // The marks are committed at once, with everything the order wrote before them: they stay
    // whatever the order's window does next, and the window goes on in a new transaction. Without
    // an open transaction the marks take one of their own.
    TDatabase* db = dm.Database();
    TTransactionScope tx(db);
    const int done = DoneDishes(dm, ojbNos);
    tx.Commit();
    if (db && db->InTransaction())
        db->CommitAndContinue();
    return done;
}

int DoneAllDishes(TOrdsDM& dm)
{
    if (!dm.CanWriteLines(TOrdLineKind::Jobs))
        return 0;
    TQuery& jobs = dm.TabJobQuery();
    if (!jobs.Active())
        return 0;
    QList<double> lines;
    for (jobs.First(); !jobs.Eof(); jobs.Next()) {
        if (jobs.FieldByName(QStringLiteral("OJB_CHECK")).AsInteger() == 1)
            ShowWarning(L("Услуга <%1/%2> имеет признак верификации и ее изменение невозможно.")
                            .arg(jobs.FieldByName(QStringLiteral("JOB_NAME")).AsString(),
                                 jobs.FieldByName(QStringLiteral("JOB_DENOTE")).AsString()));
        else
            lines << jobs.FieldByName(QStringLiteral("OJB_NO")).AsFloat();
    }
    return DoneDishes(dm, lines);
}

TSparkSale FoodOrderSale(TDatabase* db, double ordNo)
{
    TSparkSale sale;
    sale.Number = qint64(ordNo);
    sale.CorrectionText = QStringLiteral("/СКИДКА");
    TQuery q(db);
    q.SetSql(QStringLiteral("select OJB_JOB_QNT, OJB_JOB_PRC, OJB_JOB_KO, JOB_NAME_SHORT from "
                            "ORDJOB join JOBS on (OJB_JOB_NO = JOB_NO) where (OJB_ORD_NO = "
                            ":OrdNo) and (OJB_DATE is not null) order by JOB_DENOTE, OJB_NO"));
    q.SetParam(QStringLiteral("OrdNo"), ordNo);
    double toPay = 0;
    for (q.Open(); !q.Eof(); q.Next()) {
        const double qnt = q.Fields(0).AsFloat(), prc = q.Fields(1).AsFloat();
        sale.Items << TSparkItem{qnt, prc, q.Fields(3).AsString()};
        // Each line's amount to pay in whole hundredths, so the tender is the sum of the lines.
        toPay += double(SparkCents(prc * qnt * q.Fields(2).AsFloat()));
    }
    sale.ToPay = toPay / 100.0;
    return sale;
}

void ClearPrintedFoodReceipts()
{
    PrintedReceipts().clear();
}

bool PrintFoodReceipt(TDatabase* db, double ordNo)
{
    if (ReadOnlyRefused())
        return false;
    TQuery q(db);
    q.SetSql(QStringLiteral("select ORD_DOC1_NO, ORD_TRF_NO, ORD_CRN_NO, ORD_PMT_NO from ORDERS "
                            "where ORD_NO = :OrdNo"));
    q.SetParam(QStringLiteral("OrdNo"), ordNo);
    q.Open();
    bool complete = !q.Eof();
    for (int i = 0; complete && i < 4; ++i)
        complete = !q.Fields(i).IsNull() && q.Fields(i).AsFloat() != 0;
    q.Close();
    if (!complete) {
        ShowWarning(L("Чек не напечатан: заказ не сохранен или в нем не заполнены обязательные "
                      "поля (официант, тариф, валюта, форма оплаты)."));
        return false;
    }
    if (PrintedReceipts().contains(ordNo) &&
        !AskYesNo(L("Чек по этому заказу уже напечатан. Напечатать его еще раз?")))
        return false;
    SparkInitByOption();
    const bool ok = SparkPrintSale(FoodOrderSale(db, ordNo)) == 0;
    if (ok)
        PrintedReceipts().insert(ordNo);
    return ok;
}

TOrdSql FoodListSql(const TFoodListFilter& f)
{
    TOrdSql s;
    // The shown columns first, in the list's order; the keys and dates the window reads after.
    // Every join is a left join, so that the day's orders are all listed whatever they lack: the
    // waiter (O) of an order stored before one was required; the client (P), 0 for a guest who
    // gave no name; the table (T) and the place (M) of an order outside the hall, which has
    // neither; the currency of an order whose currency was never set.
    QString sql = QStringLiteral(
        "select ORD_NO, ORD_STRT, COALESCE(T.CAB_CODE, '') || '/' || COALESCE(M.CAB_CODE, '') "
        "CAB_CODE, O.PER_FULL_NAME DOC_NAME, P.PER_FULL_NAME PAT_NAME, ORD_TOTAL_PAY, CUR_DENOTE, "
        "case when (ORD_FINI is not null) and (ORD_PAID is null) then :Mark else '' end ORD_MARK, "
        "ORD_FINI, ORD_PAID, ORD_PAT_NO, ORD_DOC1_NO, ORD_CAB_NO, ORD_PLA_NO, ORD_TOTAL_PRICE, "
        "T.CAB_CODE T_CAB_CODE, M.CAB_CODE M_CAB_CODE "
        "from ORDERS left join PERSONS O on (ORD_DOC1_NO = O.PER_NO) left join PERSONS P on "
        "(ORD_PAT_NO = P.PER_NO) left join CABINETS T on (ORD_CAB_NO = T.CAB_NO) left join "
        "CABINETS M on (ORD_PLA_NO = M.CAB_NO) left join CURRENCY on (ORD_CRN_NO = CURRENCY_NO)");
    sql += f.Div.Tables;
    sql += QStringLiteral(" where (ORD_STRT >= :DayFrom) and (ORD_STRT <= :DayTo)");
    s.Params.insert(QStringLiteral("Mark"), QStringLiteral("\u2714"));
    const QDate day = f.Day.isValid() ? f.Day : QDate::currentDate();
    s.Params.insert(QStringLiteral("DayFrom"), QDateTime(day, QTime(0, 0)));
    s.Params.insert(QStringLiteral("DayTo"), QDateTime(day.addDays(1), QTime(0, 0)));
    if (f.Type == FoodOrder::HallType || f.Type == FoodOrder::OutsideType) {
        sql += QStringLiteral(" and (ORD_TYPE = :OrdType)");
        s.Params.insert(QStringLiteral("OrdType"), f.Type);
    } else {
        sql += QStringLiteral(" and ((ORD_TYPE = 106) or (ORD_TYPE = 112))");
    }
    auto byKey = [&](bool on, const char* cond, const char* name, double value) {
        if (!on)
            return;
        sql += QLatin1String(cond);
        s.Params.insert(QLatin1String(name), value);
    };
    byKey(f.ByTable, " and (ORD_CAB_NO = :TableNo)", "TableNo", f.TableNo);
    byKey(f.ByPlace, " and (ORD_PLA_NO = :PlaceNo)", "PlaceNo", f.PlaceNo);
    byKey(f.ByRoom, " and (ORD_CAB_NO = :RoomNo)", "RoomNo", f.RoomNo);
    for (const QString& line : f.Div.Lines)
        sql += u' ' + line.trimmed();
    for (auto it = f.Div.Params.begin(); it != f.Div.Params.end(); ++it)
        s.Params.insert(it.key(), it.value());
    if (f.Done)
        sql += QStringLiteral(" and (ORD_FINI is not null)");
    if (f.Paid)
        sql += QStringLiteral(" and (ORD_PAID is not null)");
    if (!f.Plus)
        sql += QStringLiteral(" and ((ORD_PMT_NO is null) or (ORD_PMT_NO <> 121))");
    // The sort column comes from a fixed list (a title clicked), never from the text itself.
    static const QList<QPair<QString, QString>> orders{
        {QStringLiteral("ORD_NO"), QStringLiteral("ORD_NO")},
        {QStringLiteral("ORD_STRT"), QStringLiteral("ORD_STRT")},
        {QStringLiteral("ORD_PAID"), QStringLiteral("ORD_PAID")},
        {QStringLiteral("ORD_TOTAL_PAY"), QStringLiteral("ORD_TOTAL_PAY")},
        {QStringLiteral("CUR_DENOTE"), QStringLiteral("CUR_DENOTE")},
        {QStringLiteral("CAB_CODE"), QStringLiteral("T.CAB_CODE DESC, M.CAB_CODE")},
        {QStringLiteral("PAT_NAME"), QStringLiteral("P.PER_FULL_NAME")},
        {QStringLiteral("DOC_NAME"), QStringLiteral("O.PER_FULL_NAME")},
    };
    QString order = QStringLiteral("ORD_STRT");
    for (const auto& o : orders)
        if (o.first.compare(f.Order, Qt::CaseInsensitive) == 0)
            order = o.second;
    s.Text = sql + QStringLiteral(" order by ") + order + QStringLiteral(" DESC, ORD_NO DESC");
    return s;
}

TFoodSpot FoodSpotOfCode(TDatabase* db, const QString& code, const QStringList& planCodes)
{
    TFoodSpot spot;
    if (code.isEmpty())
        return spot;
    TQuery q(db);
    // A left join: a table stands in no other room, so it has no parent (P); a place has its
    // table as parent.
    q.SetSql(QStringLiteral("select R.CAB_NO, R.CAB_CODE, P.CAB_NO, P.CAB_CODE from CABINETS R "
                            "left join CABINETS P on (P.CAB_NO = R.CAB_CAB_NO) where R.CAB_CODE = "
                            ":Code order by R.CAB_NO"));
    q.SetParam(QStringLiteral("Code"), code);
    q.Open();
    if (q.Eof())
        return spot;
    const QString parentCode = q.Fields(3).AsString();
    if (!q.Fields(2).IsNull() && !parentCode.isEmpty() && planCodes.contains(parentCode)) {
        spot.TableNo = q.Fields(2).AsFloat();
        spot.TableCode = parentCode;
        spot.PlaceNo = q.Fields(0).AsFloat();
        spot.PlaceCode = q.Fields(1).AsString();
    } else {
        spot.TableNo = q.Fields(0).AsFloat();
        spot.TableCode = q.Fields(1).AsString();
    }
    return spot;
}

bool DeleteFoodOrder(TDatabase* db, double ordNo)
{
    // Read-only access to courses keeps its holder from every write of an order (the editor's OK
    // is disabled for him), so it refuses the delete too; a paid order is deleted as any other
    // once both questions are answered.
    if (ReadOnlyRefused())
        return false;
    TQuery q(db);
    q.SetSql(QStringLiteral("select ORD_TOTAL_PRICE, ORD_PAT_NO, ORD_DOC1_NO from ORDERS where "
                            "ORD_NO = :OrdNo"));
    q.SetParam(QStringLiteral("OrdNo"), ordNo);
    q.Open();
    if (q.Eof())
        return false;
    const QString total = q.Fields(0).AsString();
    const double patNo = q.Fields(1).AsFloat(), docNo = q.Fields(2).AsFloat();
    q.Close();
    if (!AskYesNo(L("При удалении ЧЕКА-ЗАКАЗА будет удалена ВСЯ СВЯЗАННАЯ С НИМ ИНФОРМАЦИЯ О "
                    "ЗАКАЗАННЫХ БЛЮДАХ И РАСХОДЕ ПРОДУКТОВ. Удалить ЧЕК-ЗАКАЗ ?")) ||
        !AskYesNo(L("ВЫ УВЕРЕНЫ ?")))
        return false;
    TTransactionScope tx(db);
    if (HasUserFunction(FoodOrder::DeleteAudit)) {
        InsLog(AuditEntry(FoodOrder::DeleteAudit, AuditLabel::OrdDeleted, AuditAction::Delete,
                          ordNo,
                          L("Стоимость: < ") + total + L(" >") + L(" / ") + LoginStatusText(),
                          patNo, docNo, ordNo, 0),
               db);
    }
    // The products by their own keys: the order's key in OSF_ORD_NO names a store move's
    // arriving lines as well.
    DeleteStfsByKeys(db, CourseStfKeys(db, ordNo));
    TQuery work(db);
    CascadeDelete(work, {QStringLiteral("ORDJOB"), QStringLiteral("ORDERS")},
                  {QStringLiteral("OJB_ORD_NO"), QStringLiteral("ORD_NO")}, ordNo, db);
    tx.Commit();
    return true;
}

bool EnsureFoodIndexes(TDatabase* db)
{
    if (!db || !db->Connected() || !db->TableExists(QStringLiteral("ORDERS")))
        return false;
    const QString cacheKey = QStringLiteral("food.indexes");
    if (db->Cache().contains(cacheKey))
        return db->Cache().value(cacheKey).toBool();
    bool ok = true;
    try {
        TTransactionScope tx(db, TTransactionScope::TMode::Savepoint);
        db->Exec(QStringLiteral("create index if not exists IND_ORD_STRT on ORDERS (ORD_STRT)"));
        tx.Commit();
    } catch (const EDatabaseError&) {
        ok = false;
    }
    db->Cache().insert(cacheKey, ok);
    return ok;
}
