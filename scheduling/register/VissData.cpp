/*
 * Feeds the visits register with its two row sets and carries out its writes. A refresh turns the
 * filters into a statement with BuildVissListSql() or BuildVissSvoSql() and reopens the matching
 * query by its key field; Counters() and SvoTotals() then walk the rows it holds. The detailed
 * query belongs to this class, the summary query to the visits module passed in as vis, which must
 * outlive this object. Inserts and deletes check the read-only right before they touch the
 * database and report their outcome as a bool.
 */
#include "scheduling/register/VissData.h"

#include "scheduling/VisData.h"
#include "scheduling/VisEditors.h"

#include "core/db/Database.h"
#include "core/db/DbError.h"
#include "core/db/Query.h"
#include "core/lib/BaseLib.h"
#include "core/lib/BaseLibEdit.h"
#include "core/lib/Messages.h"
#include "core/shell/UserRights.h"
#include "core/ui/Dialogs.h"

TVissRegDM::TVissRegDM(TVissDM* vis, QObject* parent)
    : QObject(parent), FVis(vis), FTabVV(std::make_unique<TQuery>(vis->Database()))
{
    FTabVV->setObjectName(QStringLiteral("TabVVQuery"));
    // Every join of the lists finds one row: the visit's key alone breaks the ties of a page.
    FTabVV->SetUniqueKey({QStringLiteral("VIS_NO")});
}

TVissRegDM::~TVissRegDM() = default;

TQuery& TVissRegDM::TabSvoQuery()
{
    return FVis->TabSvoQuery();
}

// A database error stops here: it is shown and becomes false, so the refresh methods need no try
// block of their own.
bool TVissRegDM::Reopen(TQuery& query, const TVissSql& sql, const QString& keyField)
{
    try {
        ReopenStatement(query, sql.Text, sql.Params, keyField);
    } catch (const EDatabaseError& e) {
        ShowError(e.Message);
        return false;
    }
    return true;
}

// The builder also gets FListNotANumber to fill, the note that NotANumber() hands to the window
// after the refresh.
bool TVissRegDM::RefreshList(TVissTab tab, const TVissFilters& f, const QString& order)
{
    const TVissSql sql =
        BuildVissListSql(FVis->Database()->Dialect(), tab, f, order, &FListNotANumber);
    return Reopen(*FTabVV, sql, QStringLiteral("VIS_NO"));
}

bool TVissRegDM::RefreshSvo(TVissSvoBy by, const TVissFilters& f, const QString& order)
{
    const TVissSql sql =
        BuildVissSvoSql(FVis->Database()->Dialect(), by, f, order, &FSvoNotANumber);
    return Reopen(TabSvoQuery(), sql, QStringLiteral("PER_NO"));
}

// Each refresh keeps its own note; the list's one is returned first, the summary's when the list
// has none.
QString TVissRegDM::NotANumber() const
{
    return FListNotANumber.isEmpty() ? FSvoNotANumber : FListNotANumber;
}

namespace {

QVariant Value(TQuery& q, const char* field)
{
    return q.FieldByName(QString::fromLatin1(field)).Value();
}

} // namespace

TVissCounters TVissRegDM::Counters()
{
    std::vector<TVissRow> rows;
    TQuery& q = *FTabVV;
    if (!q.Active())
        return {};
    // The walk below moves the current row, so its number is kept here and set back afterwards; 0
    // or less means there is no row to go back to.
    const int at = q.RecNo();
    q.RecordCount();
    for (q.First(); !q.Eof(); q.Next()) {
        TVissRow r;
        r.Obr = Value(q, "VIS_OBR");
        r.Zap = Value(q, "VIS_ZAP");
        r.Kon = Value(q, "VIS_KON");
        r.Ord = Value(q, "VIS_ORD");
        r.Km = Value(q, "VIS_KM");
        r.CardOut = !Value(q, "VIS_DATE_KOU").isNull();
        r.CardIn = !Value(q, "VIS_DATE_KIN").isNull();
        r.Minutes = Value(q, "VIS_MINUTES");
        r.TotalPay = Value(q, "ORD_TOTAL_PAY");
        r.CrnNo = Value(q, "ORD_CRN_NO");
        rows.push_back(r);
    }
    if (at > 0)
        q.SetRecNo(at);
    return CountVisits(rows);
}

TVissSvoTotals TVissRegDM::SvoTotals()
{
    TVissSvoTotals t;
    TQuery& q = TabSvoQuery();
    if (!q.Active())
        return t;
    const int at = q.RecNo();
    for (q.First(); !q.Eof(); q.Next()) {
        t.Count += q.FieldByName(QStringLiteral("VIS_COUNT")).AsFloat();
        t.Plan += q.FieldByName(QStringLiteral("HOURS_PLAN")).AsFloat();
        t.Fact += q.FieldByName(QStringLiteral("HOURS_FACT")).AsFloat();
    }
    if (at > 0)
        q.SetRecNo(at);
    return t;
}

bool TVissRegDM::MayWrite()
{
    return !HasUserFunction(VisReadOnlyRight);
}

// True means the write has to stop and the user has already been told why, so the callers just
// return false.
bool TVissRegDM::RefuseWrite() const
{
    if (MayWrite())
        return false;
    ShowWarning(QStringLiteral("Нет права на изменение записей приема (только чтение)."));
    return true;
}

bool TVissRegDM::InsertVisit(int vtyNo, double* newKey)
{
    if (RefuseWrite())
        return false;
    return InsertVisitOfType(vtyNo, FTabVV.get(), newKey);
}

bool TVissRegDM::EditVisit(double visNo)
{
    // A read-only user looks at the record: its editor opens with OK disabled and the visits
    // module stores nothing.
    if (visNo == 0)
        return false;
    return OpenVisit(visNo, FTabVV.get());
}

bool TVissRegDM::DeleteVisit(double visNo)
{
    if (visNo == 0 || RefuseWrite())
        return false;
    if (!AskYesNo(QStringLiteral("Удалить запись ?")))
        return false;
    if (!FVis->DeleteVisit(visNo))
        return false;
    // Reached only after the delete went through; a refused or failed one leaves the list as it
    // was.
    ReopenAfterDelete(FTabVV.get(), QStringLiteral("VIS_NO"));
    return true;
}

bool TVissRegDM::DeleteCalls(const std::vector<double>& keys)
{
    // An empty selection returns before the right is checked, so it brings up no warning.
    if (keys.empty() || RefuseWrite())
        return false;
    try {
        // Without one transaction a failure at the third of five keys would leave the first two
        // visits deleted.
        TTransactionScope tx(FVis->Database());
        // The call list's deletes write no log rows.
        for (double key : keys)
            if (!FVis->DeleteVisit(key, false))
                return false; // the scope rolls every row back
        tx.Commit();
    } catch (const EDatabaseError& e) {
        ShowError(e.Message);
        return false;
    }
    return true;
}

bool TVissRegDM::DeleteEmergency(double ordNo)
{
    if (ordNo == 0 || RefuseWrite())
        return false;
    if (HasUserFunction(CourseReadOnlyRight)) {
        ShowWarning(QStringLiteral("Нет права на изменение лечения (только чтение)."));
        return false;
    }
    // The second question comes only after a yes to the first, since || stops at the first
    // refusal.
    if (!AskYesNo(GetMes(1867)) || !AskYesNo(GetMes(1868)))
        return false;
    try {
        TQuery work(FVis->Database());
        // The two lists are matched by position: ORDDIA goes with ODI_ORD_NO, ORDJOB with
        // OJB_ORD_NO, and so on. ORDERS stands last, after the tables whose rows refer to it.
        CascadeDelete(work,
                      {QStringLiteral("ORDDIA"), QStringLiteral("ORDJOB"), QStringLiteral("ORDSTF"),
                       QStringLiteral("ORDEST"), QStringLiteral("ORDPAS"), QStringLiteral("VISITS"),
                       QStringLiteral("ORDERS")},
                      {QStringLiteral("ODI_ORD_NO"), QStringLiteral("OJB_ORD_NO"),
                       QStringLiteral("OSF_ORD_NO"), QStringLiteral("ORE_ORD_NO"),
                       QStringLiteral("OPA_ORD_NO"), QStringLiteral("VIS_ORD_NO"),
                       QStringLiteral("ORD_NO")},
                      ordNo, FVis->Database());
    } catch (const EDatabaseError& e) {
        ShowError(e.Message);
        return false;
    }
    // The call list is shown again only when it is open: a delete from elsewhere (the call card)
    // finds it never opened.
    if (FTabVV->Active())
        ReopenAndLocate(FTabVV.get(), QStringLiteral("VIS_NO"));
    return true;
}
