/*
 * Loads the rows and visits of the two booking grids, lays them out as cells and stores what the
 * user books, moves or deletes on them. The state structs are turned into SQL text with named
 * parameters, the books run it into receptions or dates and visits, and FillGrid builds the rows
 * before PlaceVisits puts the visits on them. For a command, CellRange and Target, which each book
 * overrides, turn a cell into times and a specialist, room or workplace, and the Grid write
 * functions store these in a transaction together with a log row. SelectCell has to run before
 * Cut, Copy, Paste or PrepareVisitDefaults, because they work on the selection it leaves. The row
 * lists are indexed by grid row, so entry 0 is kept for the header.
 */
#include "scheduling/grids/VisGridData.h"

#include "core/db/Database.h"
#include "core/db/DbError.h"
#include "core/db/Query.h"
#include "core/lib/BookingChecks.h"
#include "core/lib/Lookups.h"
#include "core/lib/Messages.h"
#include "core/ui/Dialogs.h"
#include "scheduling/VisData.h"

#include <QSet>

namespace {

constexpr int VisHiddenPayMethod = 121;

QString U(const char* text)
{
    return QString::fromUtf8(text);
}

// Keys are carried as doubles, and this gives them as whole digits for cell texts, map keys and
// the conflict check. The fixed format matters: 12345678 stays "12345678", while the default
// format of QString::number would give "1.23457e+07".
QString KeyText(double key)
{
    return QString::number(key, 'f', 0);
}

// Day bounds are built from this as half-open ranges, from midnight of the day up to but not
// including midnight of the next day.
QDateTime Midnight(const QDate& date)
{
    return QDateTime(date, QTime(0, 0));
}

// The visits filters of both grids.
void AddVisFilters(const TGridVisFilters& f, QStringList& lines, QVariantMap& params)
{
    // Visits with payment method 0 pass together with those of the chosen method. A null method
    // fails both comparisons, so such visits drop out while this filter is on.
    if (f.ByPmt) {
        lines << QStringLiteral("and ((VIS_PMT_NO = :PmtNo) or (VIS_PMT_NO = 0))");
        params.insert(QStringLiteral("PmtNo"), f.PmtNo);
    }
    // In SQL a comparison with null is not true, so the explicit null test is what keeps visits
    // without a payment method. The refused filter below does the same for visits without a
    // status.
    if (!f.WithHidden) {
        lines << QStringLiteral("and ((VIS_PMT_NO <> :HiddenPmt) or (VIS_PMT_NO is null))");
        params.insert(QStringLiteral("HiddenPmt"), VisHiddenPayMethod);
    }
    if (f.HideRefused)
        lines << QStringLiteral("and ((VIS_VST_NO <> :Refused) or (VIS_VST_NO is null))");
    if (f.HideRefused)
        params.insert(QStringLiteral("Refused"), VisRefusedStatus);
}

// ReadVisits takes these columns by position, from VIS_NO at 0 to ORG_NAME at 28, so a column
// added or moved here must be matched there. CAB_CODE and CAB_COLOR come from a CABINETS join that
// each query adds itself after this text. Both joins to PERSONS are inner, so a visit appears only
// if its specialist and its patient number each have a row there, placeholder persons included.
const QString VisColumns = QStringLiteral(
    "select VIS_NO, VIS_DOC_NO, VIS_PAT_NO, VIS_DATE_PS, VIS_DATE_PF, VIS_PAT_NAME, VIS_ORD,\n"
    "  VIS_CAB_NO, VIS_CAC_NO, VIS_NOTES, VIS_ORG_NO, D.PER_FULL_NAME as DOC_FULL_NAME,\n"
    "  D.PER_LAS_NAME as DOC_LAS_NAME, P.PER_FULL_NAME as PAT_FULL_NAME,\n"
    "  P.PER_LAS_NAME as PAT_LAS_NAME, P.PER_NO_MED_MAP, P.PER_ADDRESS1, P.PER_SALDO_RUB,\n"
    "  P.PER_PHONE1, P.PER_PHONE2, P.PER_NOTES, CAB_CODE, CAB_COLOR, JOB_NAME, VST_NAME,\n"
    "  VST_COLOR, VIS_SOURCE, VIS_PLACETO, ORG_NAME\n"
    "from VISITS\n"
    "join PERSONS D on (D.PER_NO = VIS_DOC_NO)\n"
    "join PERSONS P on (P.PER_NO = VIS_PAT_NO)\n");
// Outer joins, so a visit without a job, status or organization still comes back, with nulls in
// those columns.
const QString VisOuterJoins = QStringLiteral("left join JOBS on (JOB_NO = VIS_JOB_NO)\n"
                                             "left join VISSTATUS on (VST_NO = VIS_VST_NO)\n"
                                             "left join ORGANIZATIONS on (ORG_NO = VIS_ORG_NO)\n");

} // namespace

// The order decides more than the look of the grid: the first reception of a key makes its row, so
// with several entries the sort also picks which one gives the hours and the room.
QString DaySortClause(TDaySort sort)
{
    switch (sort) {
    case TDaySort::ByPosition:
        return QStringLiteral("POS_NAME, PER_FULL_NAME");
    case TDaySort::ByRoom:
        return QStringLiteral("CAB_CODE, DIV_NAME, PER_FULL_NAME");
    case TDaySort::ByName:
        return QStringLiteral("PER_FULL_NAME, CAB_CODE");
    case TDaySort::ByDivision:
        break;
    }
    return QStringLiteral("DIV_NAME, POS_NAME, PER_FULL_NAME");
}

// Builds the query for the working hours that become the rows of the day grid. One reception can
// come back several times if the specialist has several staffing rows; FillGrid then keeps the
// first row of each key.
TVissSql DayReceptionsSql(const TVisDayState& s)
{
    // An inner join drops specialists without a staffing row, and the outer one keeps them with
    // empty division and position.
    const QString staffJoin = s.OnlyStaff ? QStringLiteral("join") : QStringLiteral("left join");
    QStringList lines;
    QVariantMap params;
    lines << QStringLiteral(
                 "select RCP_NO, RCP_DOC_NO, RCP_CAB_NO, RCP_CAC_NO, RCP_STA, RCP_FIN, "
                 "RCP_STATUS,\n  PER_FULL_NAME, DIV_NAME, DIV_COLOR, POS_NAME, CAB_CODE, CAB_COLOR")
          << QStringLiteral("from RECEPTIONS R")
          << QStringLiteral("join PERSONS on (PER_NO = RCP_DOC_NO)")
          << (s.Mode == TDayRowMode::Workplaces
                  ? QStringLiteral("join CABINETS on (CAB_NO = RCP_CAC_NO)")
                  : QStringLiteral("join CABINETS on (CAB_NO = RCP_CAB_NO)"))
          << staffJoin + QStringLiteral(" POSPER on (PRP_PER_NO = PER_NO)")
          << staffJoin + QStringLiteral(" POSITIONS on (POS_NO = PRP_POS_NO)")
          << QStringLiteral("left join DIVISIONS on (DIV_NO = PRP_DIV_NO)") + s.Div.Tables
          << QStringLiteral("where (RCP_STA >= :DayS) and (RCP_STA < :DayF)");
    // For 10 March the range runs from 10 March 00:00 up to 11 March 00:00, so an entry starting
    // at 23:45 belongs to the day and one at the next midnight does not.
    params.insert(QStringLiteral("DayS"), Midnight(s.Date));
    params.insert(QStringLiteral("DayF"), Midnight(s.Date.addDays(1)));
    // A person whose flag is null counts as included; only other values than 1 are filtered out.
    if (s.OnlyLeading)
        lines << QStringLiteral("and ((PER_INCL_VIS = 1) or (PER_INCL_VIS is null))");
    s.Div.ApplyTo(lines, params);
    if (s.ByCab) {
        lines << QStringLiteral("and (RCP_CAB_NO = :CabNo)");
        params.insert(QStringLiteral("CabNo"), s.CabNo);
    }
    // The first entry of a row in time marks its hours.
    lines << QStringLiteral("order by ") + DaySortClause(s.Sort) +
                 QStringLiteral(", RCP_STA, RCP_NO");
    return {lines.join(u'\n'), params};
}

// Builds the visits query for the same day and filters as the receptions. It does not ask for
// working hours, so it can return visits that have no row; PlaceVisits passes over those.
TVissSql DayVisitsSql(const TVisDayState& s)
{
    QStringList lines;
    QVariantMap params;
    // The shared pieces end in a line break, which is trimmed because the lines are joined with
    // line breaks at the end.
    lines << VisColumns.trimmed();
    // The mode decides which cabinet supplies the code and colour of the visit. For specialists
    // the join is outer, so visits without a room stay; in the other two modes a visit without its
    // room or workplace could not be given a row and is left out.
    switch (s.Mode) {
    case TDayRowMode::Specialists:
        lines << QStringLiteral("left join CABINETS on (CAB_NO = VIS_CAB_NO)");
        break;
    case TDayRowMode::Rooms:
        lines << QStringLiteral("join CABINETS on (CAB_NO = VIS_CAB_NO)");
        break;
    case TDayRowMode::Workplaces:
        lines << QStringLiteral("join CABINETS on (CAB_NO = VIS_CAC_NO)");
        break;
    }
    lines << VisOuterJoins.trimmed();
    lines << QStringLiteral("where (VIS_VTY_NO <> 104) and (VIS_DATE_PS >= :DayS) and "
                            "(VIS_DATE_PS < :DayF)");
    params.insert(QStringLiteral("DayS"), Midnight(s.Date));
    params.insert(QStringLiteral("DayF"), Midnight(s.Date.addDays(1)));
    AddVisFilters(s.Vis, lines, params);
    // The specialist's staffing row: required by "Только штатные" and by the division filter.
    if (s.OnlyStaff || !s.Div.IsEmpty()) {
        // The staffing test is an exists subquery and not a join, so a specialist with two
        // staffing rows does not double his visits.
        QStringList sub;
        sub << QStringLiteral("and exists (select 1 from POSPER") + s.Div.Tables +
                   QStringLiteral(" where (PRP_PER_NO = VIS_DOC_NO)");
        QStringList divLines;
        // The division conditions are collected in their own list so that they land inside the
        // subquery, while their parameters go into the common map.
        s.Div.ApplyTo(divLines, params);
        for (const QString& l : divLines)
            sub << QStringLiteral("  ") + l;
        // Closes the exists after its last line, which is the where line itself when there are no
        // division conditions.
        sub.last() += u')';
        lines << sub;
    }
    if (s.ByCab) {
        lines << QStringLiteral("and (VIS_CAB_NO = :CabNo)");
        params.insert(QStringLiteral("CabNo"), s.CabNo);
    }
    lines << QStringLiteral("order by D.PER_FULL_NAME, VIS_DATE_PS, VIS_NO");
    return {lines.join(u'\n'), params};
}

// The rows of the days grid come from the DATES table, so a day of the period that is not in the
// table gets no row. Both ends are inclusive here because the values are compared as whole dates.
TVissSql DaysDatesSql(const TVisDaysState& s)
{
    return {QStringLiteral("select DAT_DATE from DATES\n"
                           "where (DAT_DATE >= :DateS) and (DAT_DATE <= :DateF)\n"
                           "order by DAT_DATE"),
            {{QStringLiteral("DateS"), Midnight(s.DateS)},
             {QStringLiteral("DateF"), Midnight(s.DateF)}}};
}

// Builds the visits query for the period. With no specialist or room chosen, the number is 0 and
// no condition is added, so the visits of everyone in the period are returned.
TVissSql DaysVisitsSql(const TVisDaysState& s)
{
    QStringList lines;
    QVariantMap params;
    lines << VisColumns.trimmed() << QStringLiteral("left join CABINETS on (CAB_NO = VIS_CAB_NO)")
          << VisOuterJoins.trimmed()
          << QStringLiteral("where (VIS_VTY_NO <> 104) and (VIS_DATE_PS >= :DateS) and "
                            "(VIS_DATE_PS < :DateF)");
    params.insert(QStringLiteral("DateS"), Midnight(s.DateS));
    // Visits carry a time, so the last day is included by going to the next midnight: with DateF
    // of 10 March, a visit on 10 March at 18:00 is before 11 March 00:00 and is read.
    params.insert(QStringLiteral("DateF"), Midnight(s.DateF.addDays(1)));
    AddVisFilters(s.Vis, lines, params);
    if (!s.ByCab && s.DocNo != 0) {
        lines << QStringLiteral("and (VIS_DOC_NO = :DocNo)");
        params.insert(QStringLiteral("DocNo"), s.DocNo);
    } else if (s.ByCab && s.RoomNo != 0) {
        lines << QStringLiteral("and (VIS_CAB_NO = :RoomNo)");
        params.insert(QStringLiteral("RoomNo"), s.RoomNo);
    }
    lines << QStringLiteral("order by VIS_DATE_PS, VIS_NO");
    return {lines.join(u'\n'), params};
}

// Qt numbers the days from 1 for Monday to 7 for Sunday, so Sunday takes names[6]. An invalid date
// gives an empty string, as its day number 0 would index before the array.
QString GridWeekdayName(const QDate& date)
{
    static const char* const names[] = {"Понедельник", "Вторник", "Среда",      "Четверг",
                                        "Пятница",     "Суббота", "Воскресенье"};
    return date.isValid() ? U(names[date.dayOfWeek() - 1]) : QString();
}

// --- the writes
// -----------------------------------------------------------------------------------

namespace {

// The change-log descriptions a dialog leaves behind do not belong to a grid's write.
struct TLogTextsCleared
{
    // Clears both texts once, on construction. There is no destructor that puts them back, so they
    // are still empty after the write unless something fills them in between.
    explicit TLogTextsCleared(TVissDM& vis) : Vis(vis)
    {
        Vis.LogOldText.clear();
        Vis.LogNewText.clear();
    }
    TVissDM& Vis;
};

} // namespace

// Returns the room of the specialist's earliest reception on the date, with the lower RCP_NO
// winning between equal start times, or 0 if he has no reception that day.
double SpecialistRoomOn(TDatabase* db, double docNo, const QDate& date)
{
    TQuery q(db);
    q.SetSql(QStringLiteral("select RCP_CAB_NO from RECEPTIONS\n"
                            "where (RCP_DOC_NO = :DocNo) and (RCP_STA >= :DayS) and "
                            "(RCP_STA < :DayF)\n"
                            "order by RCP_STA, RCP_NO"));
    q.SetParam(QStringLiteral("DocNo"), docNo);
    q.SetParam(QStringLiteral("DayS"), Midnight(date));
    q.SetParam(QStringLiteral("DayF"), Midnight(date.addDays(1)));
    q.Open();
    return q.Eof() ? 0 : q.Fields(0).AsFloat();
}

// Stores a new visit and returns its number. A result of 0 means nothing was booked: an invalid
// target, no right to write visits, a conflict, or a database error, which is also shown to the
// user.
double GridInsertVisit(TDatabase* db, TVissDM& vis, const TGridInsert& in)
{
    if (!in.Target.Valid || !TVissDM::MayWriteType(VisType::Visit))
        return 0;
    try {
        TLogTextsCleared cleared(vis);
        // The scope is opened before the conflict check and committed after the log row, so the
        // visit and its log entry are stored together.
        TTransactionScope tx(db);
        // The busy check and the insert are one step under the lock of what the check compares.
        if (!CheckVisitConflict(KeyText(in.Target.CabNo), KeyText(in.Target.DocNo), in.Start,
                                in.Finish, 0))
            return 0;
        const double key = double(db->NextSequenceValue(QStringLiteral("VIS_NO_SEQ")));
        TQuery q(db);
        q.SetSql(QStringLiteral(
            "insert into VISITS (VIS_NO, VIS_VTY_NO, VIS_DOC_NO, VIS_PAT_NO, VIS_CAB_NO, "
            "VIS_CAC_NO,\n  VIS_DATE_PS, VIS_DATE_PF, VIS_PMT_NO, VIS_PAT_NAME)\n"
            "values (:VisNo, :VtyNo, :DocNo, :PatNo, :CabNo, :CacNo, :DatePS, :DatePF, :PmtNo, "
            ":PatName)"));
        q.SetParam(QStringLiteral("VisNo"), key);
        q.SetParam(QStringLiteral("VtyNo"), VisType::Visit);
        q.SetParam(QStringLiteral("DocNo"), in.Target.DocNo);
        q.SetParam(QStringLiteral("PatNo"), in.PatNo);
        q.SetParam(QStringLiteral("CabNo"), in.Target.CabNo);
        q.SetParam(QStringLiteral("CacNo"), in.Target.CacNo);
        q.SetParam(QStringLiteral("DatePS"), in.Start);
        q.SetParam(QStringLiteral("DatePF"), in.Finish);
        q.SetParam(QStringLiteral("PmtNo"), in.PmtNo);
        // An empty name is bound as an empty variant, so the column gets no text instead of an
        // empty string.
        q.SetParam(QStringLiteral("PatName"),
                   in.PatName.isEmpty() ? QVariant() : QVariant(in.PatName));
        q.ExecSql();
        // The log row is made from the stored visit, so it has to come after the insert and before
        // the commit.
        vis.LogVis(QStringLiteral("I"), key);
        tx.Commit();
        return key;
    } catch (const EDatabaseError& e) {
        ShowError(e.Message);
        return 0;
    }
}

// Gives an existing visit new times and those parts of the target that the row stands for. Returns
// false, with nothing committed, if the target is invalid, the stored type may not be written, the
// visit no longer exists, the new place is taken or the database fails.
bool GridMoveVisit(TDatabase* db, TVissDM& vis, double visNo, const TBookingTarget& target,
                   const QDateTime& start, const QDateTime& finish)
{
    if (visNo == 0 || !target.Valid || !TVissDM::MayWriteType(vis.StoredType(visNo)))
        return false;
    double docNo = 0, cabNo = 0, cacNo = 0;
    {
        TQuery q(db);
        q.SetSql(QStringLiteral(
            "select VIS_DOC_NO, VIS_CAB_NO, VIS_CAC_NO from VISITS where VIS_NO = :VisNo"));
        q.SetParam(QStringLiteral("VisNo"), visNo);
        q.Open();
        if (q.Eof())
            return false;
        // Only the parts flagged in the target replace the stored ones. On a specialist's row just
        // SetsDoc is on, so the visit changes specialist but keeps its own room, even though the
        // target also names the row's room.
        docNo = target.SetsDoc ? target.DocNo : q.Fields(0).AsFloat();
        cabNo = target.SetsCab ? target.CabNo : q.Fields(1).AsFloat();
        cacNo = target.SetsCac ? target.CacNo : q.Fields(2).AsFloat();
    }
    try {
        TLogTextsCleared cleared(vis);
        TTransactionScope tx(db);
        // The check gets the specialist and room the visit will have after the move, not those of
        // the target alone. The visit's own number goes along, where the insert passes 0 for a
        // visit that has no number yet.
        if (!CheckVisitConflict(KeyText(cabNo), KeyText(docNo), start, finish, visNo))
            return false;
        TQuery q(db);
        q.SetSql(QStringLiteral("update VISITS set VIS_DOC_NO = :DocNo, VIS_CAB_NO = :CabNo, "
                                "VIS_CAC_NO = :CacNo,\n"
                                "  VIS_DATE_PS = :DatePS, VIS_DATE_PF = :DatePF\n"
                                "where VIS_NO = :VisNo"));
        q.SetParam(QStringLiteral("DocNo"), docNo);
        q.SetParam(QStringLiteral("CabNo"), cabNo);
        q.SetParam(QStringLiteral("CacNo"), cacNo);
        q.SetParam(QStringLiteral("DatePS"), start);
        q.SetParam(QStringLiteral("DatePF"), finish);
        q.SetParam(QStringLiteral("VisNo"), visNo);
        // No updated row means the visit was deleted since it was read above, so there is nothing
        // to log.
        if (q.ExecSql() == 0)
            return false;
        vis.LogVis(QStringLiteral("U"), visNo);
        tx.Commit();
        return true;
    } catch (const EDatabaseError& e) {
        ShowError(e.Message);
        return false;
    }
}

// Deletes the visit with this number and returns whether it was removed. The right is checked
// against the type stored in the database, and a number of 0 is refused at once.
bool GridDeleteReserve(TDatabase* db, TVissDM& vis, double visNo)
{
    if (visNo == 0 || !TVissDM::MayWriteType(vis.StoredType(visNo)))
        return false;
    try {
        TTransactionScope tx(db);
        // The log row reads the stored visit, so it is written first.
        vis.LogVis(QStringLiteral("D"), visNo);
        TQuery q(db);
        q.SetSql(QStringLiteral("delete from VISITS where VIS_NO = :VisNo"));
        q.SetParam(QStringLiteral("VisNo"), visNo);
        // With no row deleted the function leaves before the commit, so the log row written above
        // is not committed either.
        if (q.ExecSql() == 0)
            return false;
        tx.Commit();
        return true;
    } catch (const EDatabaseError& e) {
        ShowError(e.Message);
        return false;
    }
}

// --- the grid book
// --------------------------------------------------------------------------------

TVisGridBook::TVisGridBook(TDatabase* db) : FDb(db)
{
    RowKeys << QStringLiteral("0");
    RowColors.push_back(-1);
    RowHeaders.emplace_back();
}

TVisGridBook::~TVisGridBook() = default;

void TVisGridBook::Beep() const
{
    Dialogs().Beep();
}

// True for the cells that stand for time. Row 0, column 0 and the columns after the last slot are
// headers, and the row must also have a key, so a cell outside the filled rows is refused too.
bool TVisGridBook::IsTimeCell(int col, int row) const
{
    return row >= 1 && row <= Grid.RowCount() && row < RowKeys.size() && col >= 1 &&
           col <= Grid.Columns.SlotCount();
}

// Records the cell that the later commands act on. A header cell clears the selection to zeros,
// which Cut and Copy test for, but RowKey is still set, so a click on a row header tells which row
// it was. CellStart and CellEnd are written only for a time cell.
bool TVisGridBook::SelectCell(int col, int row)
{
    RowKey = row >= 0 && row < RowKeys.size() ? RowKeys[row] : QStringLiteral("0");
    if (!IsTimeCell(col, row)) {
        SelCol = SelRow = 0;
        SelVisNo = 0;
        return false;
    }
    SelCol = col;
    SelRow = row;
    SelVisNo = CellVisitNo(Grid.Cell(col, row));
    CellRange(col, row, CellStart, CellEnd);
    return true;
}

// The pointer goes into Visits and is valid only until the next ReadVisits refills it. A visit
// just added by DropVisitAtCell is not found here until the visits are reloaded.
const TGridVisit* TVisGridBook::VisitByNo(double visNo) const
{
    if (visNo == 0)
        return nullptr;
    for (const TGridVisit& v : Visits)
        if (v.VisNo == visNo)
            return &v;
    return nullptr;
}

TDayGridTexts ReadDayGridTexts()
{
    // The texts are registered before GetMes asks for them below, so the order of these two steps
    // matters.
    AddBuiltInMessages({{1837, "Фамилия"},
                        {1838, "Медкарта"},
                        {1839, "Фамилия"},
                        {1840, "Медкарта"},
                        {1841, "(ДЕЖ)"},
                        {1842, "(БОЛ)"},
                        {1843, "(ОТП)"},
                        {1844, "(КОМ)"}});
    return {GetMes(1837),
            GetMes(1838),
            GetMes(1839),
            GetMes(1840),
            {GetMes(1841), GetMes(1842), GetMes(1843), GetMes(1844)}};
}

TDayGridTexts ReadDaysGridTexts()
{
    AddBuiltInMessages(
        {{1833, "Фамилия"}, {1834, "Медкарта"}, {1835, "Фамилия"}, {1836, "Медкарта"}});
    // The status words stay empty, since the days grid does not mark off-hours.
    return {GetMes(1833), GetMes(1834), GetMes(1835), GetMes(1836), {}};
}

QString TVisGridBook::LabelOf(const TGridVisit& v) const
{
    return PatientLabel(LabelMode, v.PatNo, v.PatLasName, v.MedMap, v.PatName, SurnameWord,
                        CardWord);
}

// Replaces Visits with the result of the query. The fields are read by position and must follow
// the column order of VisColumns.
void TVisGridBook::ReadVisits(const TVissSql& sql)
{
    Visits.clear();
    TQuery q(FDb);
    q.SetSql(sql.Text);
    for (auto it = sql.Params.begin(); it != sql.Params.end(); ++it)
        q.SetParam(it.key(), it.value());
    q.Open();
    QSet<double> seen;
    for (; !q.Eof(); q.Next()) {
        TGridVisit v;
        v.VisNo = q.Fields(0).AsFloat();
        // A join can return the same visit more than once; the first row is kept, so a visit is
        // placed and counted once.
        if (seen.contains(v.VisNo))
            continue;
        seen.insert(v.VisNo);
        v.DocNo = q.Fields(1).AsFloat();
        v.PatNo = q.Fields(2).AsFloat();
        v.Start = q.Fields(3).AsDateTime();
        v.Finish = q.Fields(4).AsDateTime();
        v.PatName = q.Fields(5).AsString();
        v.VisOrd = q.Fields(6).AsString();
        v.CabNo = q.Fields(7).AsFloat();
        v.CacNo = q.Fields(8).AsFloat();
        v.Notes = q.Fields(9).AsString();
        v.OrgNo = q.Fields(10).AsFloat();
        v.DocFullName = q.Fields(11).AsString();
        v.DocLasName = q.Fields(12).AsString();
        v.PatFullName = q.Fields(13).AsString();
        v.PatLasName = q.Fields(14).AsString();
        v.MedMap = q.Fields(15).AsString();
        v.Address = q.Fields(16).AsString();
        v.Saldo = q.Fields(17).AsFloat();
        v.Phone1 = q.Fields(18).AsString();
        v.Phone2 = q.Fields(19).AsString();
        v.PerNotes = q.Fields(20).AsString();
        v.CabCode = q.Fields(21).AsString();
        v.CabColor = q.Fields(22).AsLargeInt();
        v.JobName = q.Fields(23).AsString();
        v.VstName = q.Fields(24).AsString();
        v.VstColor = q.Fields(25).AsLargeInt();
        v.Source = q.Fields(26).AsString();
        v.PlaceTo = q.Fields(27).AsString();
        v.OrgName = q.Fields(28).AsString();
        Visits.push_back(std::move(v));
    }
}

// Puts the loaded visits on the grid in query order. The caller supplies the row of a visit, with
// 0 for none, and the date that the time columns refer to. It has to run after Grid.Reset and the
// row setup.
void TVisGridBook::PlaceVisits(const std::function<int(const TGridVisit&)>& rowOf,
                               const std::function<QDate(const TGridVisit&)>& refDate)
{
    Grid.ColorCounter = 0;
    Grid.VisitCount = int(Visits.size());
    for (const TGridVisit& v : Visits) {
        const int row = rowOf(v);
        // The visit has no row in this grid, for example because its specialist has no working
        // hours that day. It is still included in VisitCount, which was set from the whole list.
        if (row <= 0)
            continue;
        TVisitCellInfo info;
        info.Job = v.JobName;
        info.RoomCode = v.CabCode;
        info.DocName = v.DocLasName;
        info.VisOrd = v.VisOrd;
        info.StatusColour = v.VstColor;
        info.RoomColour = v.CabColor;
        Grid.PlaceVisit(row, v.Start, v.Finish, refDate(v), KeyText(v.VisNo), LabelOf(v), info);
    }
}

// Books a person on a cell for exactly the time of that cell and writes the label into it without
// reloading the grid. Paste uses it for copied visits, so a copy of an hour-long visit on a
// 15-minute cell lasts 15 minutes.
bool TVisGridBook::DropVisitAtCell(int col, int row, const QString& pseudonym, double pmtNo,
                                   double patNo)
{
    QDateTime start, end;
    // A cell that already has text accepts only persons numbered above PreBooking; the
    // placeholders up to that number need an empty cell.
    if (!IsTimeCell(col, row) || !CellRange(col, row, start, end) ||
        (!Grid.Cell(col, row).isEmpty() && patNo <= VisPerson::PreBooking)) {
        Beep();
        return false;
    }
    TGridInsert in;
    in.PatNo = patNo;
    in.PatName = pseudonym;
    in.PmtNo = pmtNo;
    in.Start = start;
    in.Finish = end;
    in.Target = Target(row, start);
    if (!in.Target.Valid) {
        Beep();
        return false;
    }
    const double key = GridInsertVisit(FDb, *EnsureVissDM(), in);
    if (key == 0)
        return false;
    // The label of a visit that is not among the loaded ones.
    QString label;
    TQuery q(FDb);
    q.SetSql(QStringLiteral("select PER_LAS_NAME, PER_FIR_NAME, PER_SEC_NAME, PER_NO_MED_MAP "
                            "from PERSONS where PER_NO = :PerNo"));
    q.SetParam(QStringLiteral("PerNo"), patNo);
    q.Open();
    // Pre-booking, or a number not found in PERSONS, is labelled from the pseudonym alone. Of the
    // rest, numbers up to ColdReserve show as the bare number and real patients get their short
    // name and card number. The lookup is needed because the new visit is not in Visits.
    if (patNo == VisPerson::PreBooking || q.Eof())
        label =
            PatientLabel(LabelMode, patNo, QString(), QString(), pseudonym, SurnameWordById,
                         CardWordById);
    else if (patNo <= VisPerson::ColdReserve)
        label = KeyText(patNo);
    else
        label = PatientLabel(
            LabelMode, patNo,
            MakeShortName(q.Fields(0).AsString(), q.Fields(1).AsString(), q.Fields(2).AsString()),
            q.Fields(3).AsString(), pseudonym, SurnameWordById, CardWordById);
    // The extra cell information is left empty here; job, room and status appear with the next
    // RefreshVisits.
    Grid.PutVisitInCell(col, row, false, KeyText(key), label, TVisitCellInfo());
    return true;
}

// Takes the reserve number from the cell text, where 0 means there is none. After the delete only
// that part of the text is removed, so whatever else the cell holds stays, and nothing is
// reloaded.
bool TVisGridBook::DeleteReserve(int col, int row)
{
    const double key = IsTimeCell(col, row) ? CellReserveNo(Grid.Cell(col, row)) : 0;
    if (key == 0) {
        Beep();
        return false;
    }
    if (!GridDeleteReserve(FDb, *EnsureVissDM(), key))
        return false;
    Grid.SetCell(col, row, RemoveReserveFromCellText(Grid.Cell(col, row)));
    return true;
}

// Marks the selected visit for moving. Nothing changes in the database until Paste, which uses
// CutVisNo, so a reload of the grid in between does not lose the visit.
bool TVisGridBook::Cut()
{
    if (SelCol == 0 || !Grid.Cell(SelCol, SelRow).contains(u'[') ||
        !TVissDM::MayWriteType(VisType::Visit)) {
        Beep();
        return false;
    }
    // Has to come before the new values are set, because it resets them. It also strips the old
    // mark first, so cutting the same cell twice does not leave " Cut" in it twice.
    ClearCutMark();
    CopyPending = false;
    CutPending = true;
    CutCol = SelCol;
    CutRow = SelRow;
    CutVisNo = SelVisNo;
    CutText = Grid.Cell(SelCol, SelRow);
    Grid.SetCell(SelCol, SelRow, CutText + QStringLiteral(" Cut"));
    return true;
}

// Remembers the patient, name and payment method of the selected visit for Paste. They are read
// from the database because the loaded visits do not carry the payment method, and a visit added
// since the last load is not among them.
bool TVisGridBook::Copy()
{
    if (SelCol == 0 || !Grid.Cell(SelCol, SelRow).contains(u'[') ||
        !TVissDM::MayWriteType(VisType::Visit)) {
        Beep();
        return false;
    }
    ClearCutMark();
    TQuery q(FDb);
    q.SetSql(QStringLiteral(
        "select VIS_PAT_NO, VIS_PAT_NAME, VIS_PMT_NO from VISITS where VIS_NO = :VisNo"));
    q.SetParam(QStringLiteral("VisNo"), SelVisNo);
    q.Open();
    if (q.Eof()) {
        Beep();
        return false;
    }
    CopyPatNo = q.Fields(0).AsFloat();
    CopyPatName = q.Fields(1).AsString();
    CopyPmtNo = q.Fields(2).AsFloat();
    CopyPending = true;
    return true;
}

// A pending cut is served before a pending copy. A cut is used up by one successful paste, while a
// copy stays pending and can be pasted on further cells.
bool TVisGridBook::Paste()
{
    if (CutPending) {
        QDateTime start, end;
        // The cell gives both the new start and the new finish: a visit of 09:00 to 10:00 pasted
        // on a cell of 12:00 to 12:15 is stored as 12:00 to 12:15.
        if (!IsTimeCell(SelCol, SelRow) || !CellRange(SelCol, SelRow, start, end)) {
            Beep();
            return false;
        }
        // If the move is refused, the cut stays pending and the user can try another cell.
        if (!GridMoveVisit(FDb, *EnsureVissDM(), CutVisNo, Target(SelRow, start), start, end))
            return false;
        // The moved visit leaves its cells and takes the target's (with its new length).
        CutPending = false;
        RefreshVisits();
        // The grid has been filled again, so the number is read anew from the cell that is still
        // selected.
        SelVisNo = CellVisitNo(Grid.Cell(SelCol, SelRow));
        CutPending = false;
        CutText.clear();
        CutVisNo = 0;
        return true;
    }
    if (CopyPending) {
        if (!IsTimeCell(SelCol, SelRow)) {
            Beep();
            return false;
        }
        const bool stored = DropVisitAtCell(SelCol, SelRow, CopyPatName, CopyPmtNo, CopyPatNo);
        if (stored)
            SelVisNo = CellVisitNo(Grid.Cell(SelCol, SelRow));
        return stored;
    }
    Beep();
    return false;
}

// Forgets the pending cut and takes the mark off its cell. The mark is stripped from the present
// text, not replaced by CutText, because a reload may have put other text there. The row is
// checked since the grid may have fewer rows by now.
void TVisGridBook::ClearCutMark()
{
    if (CutPending && CutRow <= Grid.RowCount())
        Grid.SetCell(CutCol, CutRow, ClearCutMarkText(Grid.Cell(CutCol, CutRow)));
    CutPending = false;
    CutText.clear();
    CutVisNo = 0;
}

void TVisGridBook::ReleaseBuffers()
{
    ClearCutMark();
    CopyPending = false;
}

// Hands the selected cell to the visit editor as defaults. Specialist and room come from the same
// Target that Paste uses, so both ways of booking on a cell start from the same place.
void TVisGridBook::PrepareVisitDefaults(TVissDM& vis) const
{
    vis.DefOrdNo = 0;
    vis.DefDateS = CellStart;
    vis.DefDateF = CellEnd;
    const TBookingTarget t = Target(SelRow, CellStart);
    vis.DefDocNo = t.DocNo;
    vis.DefCabNo = t.CabNo;
    vis.DefCacNo = t.CacNo;
}

// --- the day grid
// -----------------------------------------------------------------------------------

void TVisDayBook::LoadReceptions()
{
    Receptions.clear();
    const TVissSql sql = DayReceptionsSql(State);
    TQuery q(FDb);
    q.SetSql(sql.Text);
    for (auto it = sql.Params.begin(); it != sql.Params.end(); ++it)
        q.SetParam(it.key(), it.value());
    for (q.Open(); !q.Eof(); q.Next()) {
        TReception r;
        r.DocNo = q.FieldByName(QStringLiteral("RCP_DOC_NO")).AsFloat();
        r.CabNo = q.FieldByName(QStringLiteral("RCP_CAB_NO")).AsFloat();
        r.CacNo = q.FieldByName(QStringLiteral("RCP_CAC_NO")).AsFloat();
        r.Start = q.FieldByName(QStringLiteral("RCP_STA")).AsDateTime();
        r.Finish = q.FieldByName(QStringLiteral("RCP_FIN")).AsDateTime();
        r.Status = q.FieldByName(QStringLiteral("RCP_STATUS")).AsString();
        r.DocName = q.FieldByName(QStringLiteral("PER_FULL_NAME")).AsString();
        r.DivName = q.FieldByName(QStringLiteral("DIV_NAME")).AsString();
        r.PosName = q.FieldByName(QStringLiteral("POS_NAME")).AsString();
        r.CabCode = q.FieldByName(QStringLiteral("CAB_CODE")).AsString();
        // A row without a colour of its own keeps the header's face.
        const TField div = q.FieldByName(QStringLiteral("DIV_COLOR"));
        const TField cab = q.FieldByName(QStringLiteral("CAB_COLOR"));
        // A null is turned into -1 here, since 0 is itself a valid colour value.
        r.DivColor = div.IsNull() ? -1 : div.AsLargeInt();
        r.CabColor = cab.IsNull() ? -1 : cab.AsLargeInt();
        Receptions.push_back(std::move(r));
    }
}

void TVisDayBook::LoadVisits()
{
    ReadVisits(DayVisitsSql(State));
}

// Rebuilds the rows and cells from Receptions and Visits without touching the database. The
// pointers in firsts go into Receptions, which must not change while this runs.
void TVisDayBook::FillGrid()
{
    // One row per key: the first entry of a specialist, room or workplace in the sort order
    // makes the row and marks its hours; his further entries add nothing.
    RowKeys = QStringList{QStringLiteral("0")};
    RowColors.assign(1, -1);
    RowHeaders.assign(1, QString());
    RowRooms.assign(1, 0);
    std::vector<const TReception*> firsts;
    QHash<QString, int> rowOfKey;
    for (const TReception& r : Receptions) {
        const double key = State.Mode == TDayRowMode::Specialists ? r.DocNo
                           : State.Mode == TDayRowMode::Rooms     ? r.CabNo
                                                                  : r.CacNo;
        const QString keyText = KeyText(key);
        if (rowOfKey.contains(keyText))
            continue;
        // The size before the append is the index of the new row. With receptions for specialists
        // 5, 7 and 5, number 5 gets row 1, 7 gets row 2 and the third entry is skipped.
        rowOfKey.insert(keyText, int(RowKeys.size()));
        RowKeys << keyText;
        RowColors.push_back(State.Mode == TDayRowMode::Specialists ? r.DivColor : r.CabColor);
        RowHeaders.push_back(QStringLiteral("D<") + r.DocName + QStringLiteral(">DR<") + r.CabCode +
                             QStringLiteral(">RP<") + r.PosName + QStringLiteral(">P"));
        RowRooms.push_back(r.CabNo);
        firsts.push_back(&r);
    }
    Grid.Reset(int(firsts.size()));
    for (size_t i = 0; i < firsts.size(); ++i) {
        const int row = int(i) + 1;
        // The same header is written to the first and the last column, so the row can be read from
        // both ends of the grid.
        Grid.SetCell(0, row, RowHeaders[size_t(row)]);
        Grid.SetCell(Grid.ColumnCount() - 1, row, RowHeaders[size_t(row)]);
        Grid.MarkOffHours(row, firsts[i]->Start, firsts[i]->Finish, firsts[i]->Status, State.Date);
    }
    const QDate date = State.Date;
    const TDayRowMode mode = State.Mode;
    PlaceVisits(
        [&rowOfKey, mode](const TGridVisit& v) {
            const double key = mode == TDayRowMode::Specialists ? v.DocNo
                               : mode == TDayRowMode::Rooms     ? v.CabNo
                                                                : v.CacNo;
            // A key without a row gives 0, which PlaceVisits takes as a sign to skip the visit.
            return rowOfKey.value(KeyText(key), 0);
        },
        [date](const TGridVisit&) { return date; });
}

void TVisDayBook::InitRefreshAll()
{
    LoadReceptions();
    LoadVisits();
    FillGrid();
}

// Reloads only the visits; the rows are rebuilt from the receptions already held. After a change
// of date, mode or any filter that affects the rows, InitRefreshAll is needed instead.
void TVisDayBook::RefreshVisits()
{
    LoadVisits();
    FillGrid();
}

bool TVisDayBook::CellRange(int col, int row, QDateTime& start, QDateTime& end) const
{
    if (!IsTimeCell(col, row))
        return false;
    return CellTimeRange(Grid.Columns, col, State.Date, start, end);
}

// Turns a row into what a booking on it is for. In the room and workplace modes the row does not
// name a specialist, so a new visit goes to PreBooking, while a moved one keeps its own since
// SetsDoc is not turned on. The time is not needed, as the room is taken from the row.
TBookingTarget TVisDayBook::Target(int row, const QDateTime&) const
{
    TBookingTarget t;
    if (row < 1 || row >= RowKeys.size()) {
        t.Valid = false;
        return t;
    }
    const double key = RowKeys[row].toDouble();
    switch (State.Mode) {
    case TDayRowMode::Specialists:
        t.DocNo = key;
        t.CabNo = RowRooms[size_t(row)];
        t.SetsDoc = true;
        break;
    case TDayRowMode::Rooms:
        t.DocNo = VisPerson::PreBooking;
        t.CabNo = key;
        t.SetsCab = true;
        break;
    case TDayRowMode::Workplaces:
        // The workplace is the row; its room is the room of the row's working hours.
        t.DocNo = VisPerson::PreBooking;
        t.CabNo = RowRooms[size_t(row)];
        t.CacNo = key;
        t.SetsCab = t.SetsCac = true;
        break;
    }
    return t;
}

// --- the days grid
// ----------------------------------------------------------------------------------

void TVisDaysBook::LoadDays()
{
    Dates.clear();
    const TVissSql sql = DaysDatesSql(State);
    TQuery q(FDb);
    q.SetSql(sql.Text);
    for (auto it = sql.Params.begin(); it != sql.Params.end(); ++it)
        q.SetParam(it.key(), it.value());
    for (q.Open(); !q.Eof(); q.Next())
        Dates.push_back(q.Fields(0).AsDateTime().date());
}

void TVisDaysBook::LoadVisits()
{
    ReadVisits(DaysVisitsSql(State));
}

void TVisDaysBook::FillGrid()
{
    RowKeys = QStringList{QStringLiteral("0")};
    RowColors.assign(1, -1);
    RowHeaders.assign(1, QString());
    QHash<QDate, int> rowOfDate;
    Grid.Reset(int(Dates.size()));
    // Rows follow the order of Dates, so row n stands for Dates[n - 1]; CellRange relies on this.
    for (const QDate& d : Dates) {
        const int row = int(RowKeys.size());
        rowOfDate.insert(d, row);
        RowKeys << d.toString(QStringLiteral("dd.MM.yyyy"));
        // Weekends on the button face, other days on the window colour.
        RowColors.push_back(d.dayOfWeek() >= 6 ? -2 : -1);
        RowHeaders.push_back(QStringLiteral("D<") + RowKeys.last() + QStringLiteral(">DW<") +
                             GridWeekdayName(d) + QStringLiteral(">W"));
        Grid.SetCell(0, row, RowHeaders.back());
        Grid.SetCell(Grid.ColumnCount() - 1, row, RowHeaders.back());
    }
    // Each row is its own day, so a visit is placed by its own start date, and one on a date
    // without a row is skipped.
    PlaceVisits([&rowOfDate](const TGridVisit& v) { return rowOfDate.value(v.Start.date(), 0); },
                [](const TGridVisit& v) { return v.Start.date(); });
}

void TVisDaysBook::InitRefreshAll()
{
    LoadDays();
    LoadVisits();
    FillGrid();
}

// Keeps the dates that are already loaded. A changed period needs InitRefreshAll, or the new
// visits would be laid on the old rows.
void TVisDaysBook::RefreshVisits()
{
    LoadVisits();
    FillGrid();
}

bool TVisDaysBook::CellRange(int col, int row, QDateTime& start, QDateTime& end) const
{
    if (!IsTimeCell(col, row) || size_t(row) > Dates.size())
        return false;
    return CellTimeRange(Grid.Columns, col, Dates[size_t(row) - 1], start, end);
}

// Here the booking depends on the chosen specialist or room and not on the row, which only gives
// the date through the start time. In the room mode a new visit goes to PreBooking, as no
// specialist is known.
TBookingTarget TVisDaysBook::Target(int, const QDateTime& start) const
{
    TBookingTarget t;
    if (!State.ByCab) {
        // A booking needs the specialist it is for.
        t.Valid = State.DocNo != 0;
        t.DocNo = State.DocNo;
        // The room can differ from day to day, so it is looked up in the database for the date of
        // the cell. It is 0 when the specialist has no reception on that date, and the booking is
        // still valid.
        t.CabNo = t.Valid ? SpecialistRoomOn(FDb, State.DocNo, start.date()) : 0;
        t.SetsDoc = true;
    } else {
        t.Valid = State.RoomNo != 0;
        t.DocNo = VisPerson::PreBooking;
        t.CabNo = State.RoomNo;
        t.SetsCab = true;
    }
    return t;
}
