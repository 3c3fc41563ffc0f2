/*
 * Loads the working-hours entries of a period from RECEPTIONS into a grid of texts and keeps the
 * grid in step with the table while cells are edited. Refresh runs the query built from State and
 * fills Cells, Side and RowDocs, which share one row index, so it has to run first and again after
 * State changes. The cells also serve as storage: an entry's key, times and status sit in tagged
 * fields that the edits, the copying and the prints read back through RcpsTag. The brush and the
 * delete commit to the database and then patch one cell and its row's totals, while Paste changes
 * only the database and needs a Refresh to show. The prints and the timesheet use the loaded grid
 * and run no query.
 */
#include "scheduling/schedule/RcpsGrid.h"

#include "core/db/Database.h"
#include "core/db/DbError.h"
#include "core/db/Query.h"
#include "core/lib/BookingChecks.h"
#include "core/lib/Lookups.h"
#include "core/lib/SheetReader.h"
#include "core/report/ExcelLib.h"
#include "core/shell/UserRights.h"
#include "core/ui/Dialogs.h"
#include "core/ui/LibWidgets.h"
#include "scheduling/schedule/RcpsData.h"

#include <QFileInfo>
#include <QLocale>
#include <QSet>

#include <cmath>
#include <map>

namespace {

// The Russian literals are narrow strings, so they are decoded explicitly as UTF-8.
QString U(const char* text)
{
    return QString::fromUtf8(text);
}

// Period bounds are built from this: the first day's midnight is included and the midnight after
// the last day is excluded.
QDateTime Midnight(const QDate& date)
{
    return QDateTime(date, QTime(0, 0));
}

QString Fixed(double value)
{
    return QString::asprintf("%10.2f", value);
}

// Cuts as well as pads, so a long name cannot push the later columns of a printed line out of
// place.
QString Fit(const QString& text, int width)
{
    return text.left(width).leftJustified(width, u' ');
}

// True means that the caller must stop. The beep is the only sign the user gets, so callers return
// without a message of their own.
bool Refused()
{
    if (!HasUserFunction(RcpsReadOnlyRight))
        return false;
    Dialogs().Beep();
    return true;
}

// The side column's text of a row: its hours, hourly rate, pay and colour.
QString SideText(double hours, double rate, const QString& colour)
{
    // The pay is derived here and not passed in, so it follows the hours and rate: 12.5 hours at
    // 200 give a pay field of 2500.00.
    return QStringLiteral(" S<") + Fixed(hours) + QStringLiteral(">S E<") + Fixed(rate) +
           QStringLiteral(">E P<") + Fixed(hours * rate) + QStringLiteral(">P C<") + colour +
           QStringLiteral(">C");
}

// A stroke of the brush or of one-click delete moves its row's hours and pay at once.
void AddSideHours(QStringList& side, int row, double hours)
{
    // Row 0 is the title and has no totals. A zero change, such as an entry rewritten with the
    // same length, leaves the text alone.
    if (row < 1 || row >= side.size() || hours == 0)
        return;
    const QString& was = side[row];
    // The text itself is the running total: hours and rate are read back from it and the pay is
    // worked out anew. With 8.00 hours at 100, a change of +2 gives 10.00 hours and 1000.00 pay.
    // The total read back has two decimals; Refresh sums again from the stored times.
    side[row] = SideText(RcpsTag(was, 'S').trimmed().toDouble() + hours,
                         RcpsTag(was, 'E').trimmed().toDouble(), RcpsTag(was, 'C'));
}

// The hours of a stored entry (0 when there is none).
double StoredHours(TDatabase* db, double rcpNo)
{
    // Key 0 stands for an entry not yet stored, which adds its full length to the row's hours.
    if (rcpNo == 0)
        return 0;
    TQuery q(db);
    q.SetSql(QStringLiteral("select RCP_STA, RCP_FIN from RECEPTIONS where RCP_NO = :RcpNo"));
    q.SetParam(QStringLiteral("RcpNo"), rcpNo);
    q.Open();
    // The difference is in days, hence the factor 24: a third of a day is 8 hours.
    return q.Eof() ? 0
                   : ReceptionDeltaDays(q.Fields(0).AsDateTime(), q.Fields(1).AsDateTime()) * 24.0;
}

QDateTime AtTime(const QDate& day, const QString& time)
{
    // The two-digit hour is tried first, then the one-digit form such as "8:30". A text that fits
    // neither gives 00:00, so the result still has a valid time.
    QTime t = QTime::fromString(time.trimmed(), QStringLiteral("HH:mm"));
    if (!t.isValid())
        t = QTime::fromString(time.trimmed(), QStringLiteral("H:mm"));
    return QDateTime(day, t.isValid() ? t : QTime(0, 0));
}

} // namespace

TVissSql RcpsListSql(const TRcpsState& s)
{
    // With plain joins an entry whose specialist has no staffing row drops out of the list. With
    // left joins it stays, and its position, rate and division fields are null.
    const QString staffJoin = s.OnlyStaff ? QStringLiteral("join") : QStringLiteral("left join");
    QStringList lines;
    QVariantMap params;
    lines << QStringLiteral("select R.RCP_NO, R.RCP_DOC_NO, R.RCP_CAB_NO, R.RCP_STA, R.RCP_FIN, "
                            "R.RCP_STATUS,\n  PER_LAS_NAME, PER_FIR_NAME, PER_SEC_NAME, "
                            "PER_FULL_NAME, CAB_CODE, DIV_NAME, DIV_CODE,\n  DIV_COLOR, POS_CODE, "
                            "POS_NAME, PRP_CODE, PRP_SALARY, PRP_PRC_HOUR")
          << QStringLiteral("from RECEPTIONS R")
          << QStringLiteral("join PERSONS on (PER_NO = R.RCP_DOC_NO)")
          << QStringLiteral("join CABINETS on (CAB_NO = R.RCP_CAB_NO)")
          << staffJoin + QStringLiteral(" POSPER on (PRP_PER_NO = PER_NO)")
          << staffJoin + QStringLiteral(" POSITIONS on (POS_NO = PRP_POS_NO)")
          << QStringLiteral("left join DIVISIONS on (DIV_NO = PRP_DIV_NO)") + s.Div.Tables
          // The period ends before 00:00 of the day after its last day: bounded by "<=", a shift
          // starting at that midnight was counted in this period's hours and pay and again in the
          // next period's.
          << QStringLiteral("where (R.RCP_STA >= :First) and (R.RCP_STA < :Last)");
    params.insert(QStringLiteral("First"), Midnight(s.First));
    // The end bound is the midnight after the last day: 14 days from 1 March give "before 15 March
    // 00:00", so a shift starting late on 14 March still counts.
    params.insert(QStringLiteral("Last"), Midnight(s.First.addDays(s.Days)));
    s.Div.ApplyTo(lines, params);
    if (s.ByCab) {
        // The line starts with "and", so it has to follow the "where" line. It tests the staffing
        // row's room, not the entry's, and a null there fails the test, so entries without a
        // staffing row are dropped even under left joins.
        lines << QStringLiteral("and (PRP_CAB_NO = :CabNo)");
        params.insert(QStringLiteral("CabNo"), s.CabNo);
    }
    QString order;
    // Each order holds both the specialist's name and the room code, because Refresh starts a new
    // grid row whenever that pair changes. An order without one of them would scatter a
    // specialist's entries over several rows.
    switch (s.Sort) {
    case TRcpsSort::ByDivision:
        order = QStringLiteral("DIV_NAME, PER_FULL_NAME, CAB_CODE");
        break;
    case TRcpsSort::ByName:
        order = QStringLiteral("PER_FULL_NAME, CAB_CODE");
        break;
    case TRcpsSort::ByRoom:
        order = QStringLiteral("CAB_CODE, PER_FULL_NAME");
        break;
    }
    // Within a row the entries come by start time, then by key, so of two entries on one day the
    // later one is what the cell ends up showing.
    lines << QStringLiteral("order by ") + order + QStringLiteral(", R.RCP_STA, R.RCP_NO");
    return {lines.join(u'\n'), params};
}

QString RcpsTag(const QString& cell, char letter)
{
    // Letter 'S' looks for the text between "S<" and ">S". The letter is repeated at the close, so
    // a lone ">" inside a value does not end the field.
    const QChar l = QLatin1Char(letter);
    return CellTagText(cell, QString(l) + u'<', QString(u'>') + l);
}

QString RcpsDayTitle(const QDate& date)
{
    // The locale is fixed so that the day names stay Russian whatever the workstation's settings.
    const QLocale ru(QLocale::Russian, QLocale::Russia);
    QString title = date.toString(QStringLiteral("dd.MM ")) +
                    ru.dayName(date.dayOfWeek(), QLocale::ShortFormat);
    // Qt counts days from Monday = 1, so 6 and 7 are the weekend.
    if (date.dayOfWeek() >= 6)
        title += QStringLiteral(" *");
    return title;
}

QString RcpsDuration(double days, bool hoursMinutes)
{
    // Rounds to whole minutes before splitting, since a length held as a fraction of a day is
    // rarely exact and truncation could lose a minute. 8.5 hours is about 0.35417 days, which
    // gives 510 minutes, then 8 and 30. Hours do not wrap at 24: 1.25 days gives 30:00.
    const int minutes = int(std::lround(days * 1440));
    const int h = minutes / 60, m = minutes % 60;
    if (hoursMinutes)
        return U("%1 ч %2 м").arg(h, 2, 10, QLatin1Char('0')).arg(m, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(h, 2, 10, QLatin1Char('0')).arg(m, 2, 10, QLatin1Char('0'));
}

QString RcpsDayCell(const QDateTime& start, const QDateTime& finish, const QString& status,
                    const QString& roomCode, double rcpNo, bool hoursMinutes)
{
    // The key is written in plain digits without an exponent or decimals, because CellReceptionNo
    // turns this field back into the key used for updates and deletes. The H field is derived from
    // the two times, so the cell must be built anew when either changes.
    return QString(64, u' ') + QStringLiteral(" T<") + start.toString(QStringLiteral("HH:mm")) +
           u'-' + finish.toString(QStringLiteral("HH:mm")) + QStringLiteral(">T U<") + status +
           QStringLiteral(">U A<") + roomCode + QStringLiteral(">A R<") +
           QString::number(rcpNo, 'f', 0) + QStringLiteral(">R H<") +
           RcpsDuration(ReceptionDeltaDays(start, finish), hoursMinutes) + QStringLiteral(">H");
}

// --- the book ------------------------------------------------------------------------------------

TRcpsBook::TRcpsBook(TDatabase* db) : FDb(db)
{
    // No query runs here: the grid has no rows at all until Refresh.
    State.First = QDate::currentDate();
}

QString TRcpsBook::Cell(int col, int row) const
{
    // Out-of-range positions read as an empty text, so callers may ask for a cell without checking
    // bounds, and the key of such a cell comes out as 0.
    if (row < 0 || row >= RowCount() || col < 0 || col >= Cells[size_t(row)].size())
        return {};
    return Cells[size_t(row)][col];
}

int TRcpsBook::DayColumn(const QDateTime& start) const
{
    // Floor is used because a cast would round towards zero and put a start shortly before the
    // period into its first day: -0.5 becomes -1 and column 1, which is no day column. The 0.001
    // of a day, about 86 seconds, absorbs small errors just below midnight. With the first day 1
    // March, a start on 3 March at 08:00 is 2.33 days on, so column 4.
    const double days = double(Midnight(State.First).secsTo(start)) / 86400.0;
    return int(std::floor(days + 0.001)) + 2;
}

double TRcpsBook::CellReceptionNo(int col, int row) const
{
    // An empty cell has no such field and converts to 0, which callers take as "no entry".
    return RcpsTag(Cell(col, row), 'R').toDouble();
}

void TRcpsBook::Refresh()
{
    const int columns = ColumnCount();
    Cells.clear();
    Side.clear();
    // The title row takes index 0 in all three arrays, so each row added below has to be pushed to
    // Cells, Side and RowDocs together.
    RowDocs.assign(1, 0);
    QStringList title;
    title << U("Код") << U("Специалисты");
    for (int d = 0; d < State.Days; ++d)
        title << RcpsDayTitle(State.First.addDays(d));
    Cells.push_back(title);
    Side << QString();

    const TVissSql sql = RcpsListSql(State);
    TQuery q(FDb);
    q.SetSql(sql.Text);
    for (auto it = sql.Params.begin(); it != sql.Params.end(); ++it)
        q.SetParam(it.key(), it.value());
    q.Open();
    QString previous;
    double hours = 0, rate = 0;
    QString colour;
    // A row's hours are known only once all its entries are read, so its side text is written when
    // the next row starts, and after the loop for the last row.
    auto writeSide = [&] { Side.back() = SideText(hours, rate, colour); };
    for (; !q.Eof(); q.Next()) {
        const QString shortName =
            MakeShortName(q.FieldByName(QStringLiteral("PER_LAS_NAME")).AsString(),
                          q.FieldByName(QStringLiteral("PER_FIR_NAME")).AsString(),
                          q.FieldByName(QStringLiteral("PER_SEC_NAME")).AsString());
        const QString roomCode = q.FieldByName(QStringLiteral("CAB_CODE")).AsString();
        // A row is one short name plus room code. The RowCount test opens the first row even if
        // that text is empty and so equals the initial value of "previous".
        if (RowCount() == 1 || shortName + roomCode != previous) {
            // This has to come before colour, hours and rate are overwritten below: the lambda
            // reads them by reference, and they still belong to the finished row.
            if (RowCount() > 1)
                writeSide();
            previous = shortName + roomCode;
            colour = QString::number(q.FieldByName(QStringLiteral("DIV_COLOR")).AsLargeInt());
            const QString label =
                QStringLiteral("N<") + shortName + QStringLiteral(">N D<") +
                q.FieldByName(QStringLiteral("DIV_NAME")).AsString() + QStringLiteral(">D C<") +
                colour + QStringLiteral(">C P<") +
                q.FieldByName(QStringLiteral("POS_NAME")).AsString() + QStringLiteral(">P K<") +
                q.FieldByName(QStringLiteral("PRP_CODE")).AsString() + QStringLiteral(">K S<") +
                q.FieldByName(QStringLiteral("PRP_SALARY")).AsString() + QStringLiteral(">S R<") +
                roomCode + QStringLiteral(">R");
            QStringList row;
            // Both fixed columns carry the full label. The day columns are then padded with empty
            // texts so that a cell can be assigned by its index.
            row << label << label;
            while (row.size() < columns)
                row << QString();
            Cells.push_back(row);
            Side << QString();
            RowDocs.push_back(q.FieldByName(QStringLiteral("RCP_DOC_NO")).AsFloat());
            hours = 0;
            rate = q.FieldByName(QStringLiteral("PRP_PRC_HOUR")).AsFloat();
        }
        const QDateTime start = q.FieldByName(QStringLiteral("RCP_STA")).AsDateTime();
        const QDateTime finish = q.FieldByName(QStringLiteral("RCP_FIN")).AsDateTime();
        const int col = DayColumn(start);
        // A second entry of the row on a day replaces the first in the cell; both count.
        if (col >= 2 && col < columns)
            Cells.back()[col] = RcpsDayCell(
                start, finish, q.FieldByName(QStringLiteral("RCP_STATUS")).AsString(), roomCode,
                q.FieldByName(QStringLiteral("RCP_NO")).AsFloat(), State.HoursMinutes);
        // Added outside the column test, so the total follows the list and not what the cells can
        // show.
        hours += ReceptionDeltaDays(start, finish) * 24.0;
    }
    if (RowCount() > 1) {
        writeSide();
    } else {
        // With no entries found, one blank row is added under the title. Its specialist is 0,
        // which makes WriteCell refuse it and the timesheet skip it.
        QStringList empty;
        while (empty.size() < columns)
            empty << QString();
        Cells.push_back(empty);
        Side << QString();
        RowDocs.push_back(0);
    }
}

bool TRcpsBook::WriteCell(int col, int row, TRcpsDM& dm, double rcpNo)
{
    // Key 0 inserts a new entry and any other key rewrites that one. The right is checked first,
    // then the position and the template, and only then is the database touched.
    if (Refused())
        return false;
    if (col < 2 || col >= ColumnCount() || row < 1 || row >= RowCount() ||
        RowDocs[size_t(row)] == 0 || dm.DefCabNo == 0) {
        // No specialist, or no room to brush with yet: nothing written.
        Dialogs().Beep();
        return false;
    }
    const QDate day = DayOfColumn(col);
    const QDateTime start = AtTime(day, dm.DefStaTime);
    const QDateTime finish = AtTime(day, dm.DefFinTime);
    const double doc = RowDocs[size_t(row)];
    try {
        // The scope must be open before the conflict check and end only after the write. Returning
        // on a conflict leaves it without a commit, so nothing is stored.
        TTransactionScope tx(FDb);
        // The busy check and the write are one step under the lock of the specialist's day.
        if (!CheckReceptionConflict(start, finish, rcpNo, doc))
            return false;
        // Read before the update overwrites the old times; afterwards the row's change in hours
        // could no longer be worked out.
        const double was = StoredHours(FDb, rcpNo);
        TQuery q(FDb);
        double key = rcpNo;
        if (rcpNo == 0) {
            key = double(FDb->NextSequenceValue(QStringLiteral("RCP_NO_SEQ")));
            q.SetSql(QStringLiteral(
                "insert into RECEPTIONS (RCP_NO, RCP_DOC_NO, RCP_CAB_NO, RCP_STA, RCP_FIN, "
                "RCP_STATUS)\nvalues (:RcpNo, :RcpDocNo, :RcpCabNo, :RcpSta, :RcpFin, "
                ":RcpStatus)"));
        } else {
            q.SetSql(QStringLiteral("update RECEPTIONS set RCP_DOC_NO = :RcpDocNo, RCP_CAB_NO = "
                                    ":RcpCabNo,\n  RCP_STA = :RcpSta, RCP_FIN = :RcpFin, "
                                    "RCP_STATUS = :RcpStatus\nwhere RCP_NO = :RcpNo"));
        }
        q.SetParam(QStringLiteral("RcpNo"), key);
        q.SetParam(QStringLiteral("RcpDocNo"), doc);
        q.SetParam(QStringLiteral("RcpCabNo"), dm.DefCabNo);
        q.SetParam(QStringLiteral("RcpSta"), start);
        q.SetParam(QStringLiteral("RcpFin"), finish);
        // An empty status is stored as null rather than as an empty text.
        q.SetParam(QStringLiteral("RcpStatus"),
                   dm.DefStatus.isEmpty() ? QVariant() : QVariant(dm.DefStatus));
        q.ExecSql();
        tx.Commit();
        // The grid is patched only after the commit, so a failed write leaves the cell and totals
        // as they were. The cell shows the template's room, which may differ from the room in the
        // row's label; Refresh then lists the entry under its own room.
        Cells[size_t(row)][col] =
            RcpsDayCell(start, finish, dm.DefStatus, dm.DefCabCode, key, State.HoursMinutes);
        // Only the difference is added: an entry rewritten from 8 to 10 hours adds 2, and a new
        // one adds all 10.
        AddSideHours(Side, row, ReceptionDeltaDays(start, finish) * 24.0 - was);
        return true;
    } catch (const EDatabaseError& e) {
        // The stroke is rolled back and the cell keeps its text; the error is said all the same,
        // so that a stroke that stored nothing does not pass for one that did.
        ShowError(e.Message);
        return false;
    }
}

bool TRcpsBook::InsertReceptionAtCell(int col, int row, TRcpsDM& dm)
{
    // Key 0 is passed whatever the cell shows, so choosing between insert and update is up to the
    // caller.
    return WriteCell(col, row, dm, 0);
}

bool TRcpsBook::UpdateReceptionAtCell(int col, int row, TRcpsDM& dm)
{
    // The entry is found through the key in the cell's text, so a cell without one returns false
    // with no beep.
    const double key = CellReceptionNo(col, row);
    return key != 0 && WriteCell(col, row, dm, key);
}

bool TRcpsBook::DeleteReceptionAtCell(int col, int row)
{
    const double key = CellReceptionNo(col, row);
    // The key is tested first, so a read-only user hears the beep only where there was an entry to
    // delete.
    if (key == 0 || Refused())
        return false;
    try {
        TTransactionScope tx(FDb);
        // The length has to be taken while the entry still exists, as it is subtracted from the
        // row after the commit.
        const double was = StoredHours(FDb, key);
        TQuery q(FDb);
        q.SetSql(QStringLiteral("delete from RECEPTIONS where RCP_NO = :RcpNo"));
        q.SetParam(QStringLiteral("RcpNo"), key);
        q.ExecSql();
        tx.Commit();
        // Direct indexing is within bounds here: a nonzero key can only have come from an existing
        // cell.
        Cells[size_t(row)][col].clear();
        AddSideHours(Side, row, -was);
        return true;
    } catch (const EDatabaseError& e) {
        // Rolled back, the entry stays; said, as the brush's failures are.
        ShowError(e.Message);
        return false;
    }
}

void TRcpsBook::CopyRange(int left, int top, int right, int bottom)
{
    // Columns 0 and 1 are cut off because their label also has an R field, holding the room code,
    // which would be read as an entry's key.
    left = std::max(left, 2);
    right = std::min(right, ColumnCount() - 1);
    CopyKeys.clear();
    if (left > right) {
        // A selection without day columns leaves invalid dates, and Paste refuses on those.
        CopyFirst = CopyLast = QDate();
        return;
    }
    // The selected days are kept even where they are empty, since Paste clears as many days as
    // were selected and not just those with entries.
    CopyFirst = DayOfColumn(left);
    CopyLast = DayOfColumn(right);
    // Only keys are kept. Paste reads the entries when it runs, so changes made after the copy are
    // carried over.
    for (int r = std::max(top, 1); r <= std::min(bottom, RowCount() - 1); ++r)
        for (int c = left; c <= right; ++c)
            if (const double key = CellReceptionNo(c, r); key != 0)
                CopyKeys.push_back(key);
}

bool TRcpsBook::Paste(const QDate& target)
{
    if (Refused() || !CopyFirst.isValid() || !target.isValid())
        return false;
    // With 3 to 9 March copied and 10 March as the target, the shift is 7 days and the span 6, so
    // the cleared range runs from 10 March up to, but not including, 17 March.
    const int delta = int(CopyFirst.daysTo(target));
    const int span = int(CopyFirst.daysTo(CopyLast));
    struct TEntry
    {
        double Doc, Cab;
        QDateTime Sta, Fin;
        QVariant Status;
    };
    try {
        TTransactionScope tx(FDb);
        // The copied entries are read before anything of the target days goes, so that copies
        // of days that lie in the target range are not lost.
        std::vector<TEntry> entries;
        TQuery read(FDb);
        read.SetSql(QStringLiteral("select RCP_DOC_NO, RCP_CAB_NO, RCP_STA, RCP_FIN, RCP_STATUS "
                                   "from RECEPTIONS where RCP_NO = :RcpNo"));
        for (double key : CopyKeys) {
            read.Close();
            read.SetParam(QStringLiteral("RcpNo"), key);
            read.Open();
            // An entry deleted since it was copied is passed over, and the rest are still pasted.
            if (!read.Eof())
                entries.push_back(
                    {read.Fields(0).AsFloat(), read.Fields(1).AsFloat(),
                     read.Fields(2).AsDateTime(), read.Fields(3).AsDateTime(),
                     read.Fields(4).IsNull() ? QVariant() : QVariant(read.Fields(4).AsString())});
        }
        // Only the target days' entries of the copied specialists in the copied rooms go.
        std::map<std::pair<double, double>, bool> pairs;
        // The map serves as a set: several entries of one specialist in one room lead to one
        // delete. With no entries left there are no pairs, so nothing is deleted.
        for (const TEntry& e : entries)
            pairs[{e.Doc, e.Cab}] = true;
        TQuery del(FDb);
        del.SetSql(QStringLiteral("delete from RECEPTIONS where (RCP_DOC_NO = :Doc) and "
                                  "(RCP_CAB_NO = :Cab)\n  and (RCP_STA >= :DateSta) and "
                                  "(RCP_STA < :DateFin)"));
        for (const auto& [pair, unused] : pairs) {
            del.SetParam(QStringLiteral("Doc"), pair.first);
            del.SetParam(QStringLiteral("Cab"), pair.second);
            del.SetParam(QStringLiteral("DateSta"), Midnight(target));
            del.SetParam(QStringLiteral("DateFin"), Midnight(target.addDays(span + 1)));
            del.ExecSql();
        }
        TQuery ins(FDb);
        ins.SetSql(QStringLiteral(
            "insert into RECEPTIONS (RCP_NO, RCP_DOC_NO, RCP_CAB_NO, RCP_STA, RCP_FIN, "
            "RCP_STATUS)\nvalues (:RcpNo, :Doc, :Cab, :Sta, :Fin, :Status)"));
        for (const TEntry& e : entries) {
            // Each copy gets a key of its own from the sequence, as a brushed entry does.
            ins.SetParam(QStringLiteral("RcpNo"),
                         double(FDb->NextSequenceValue(QStringLiteral("RCP_NO_SEQ"))));
            ins.SetParam(QStringLiteral("Doc"), e.Doc);
            ins.SetParam(QStringLiteral("Cab"), e.Cab);
            // Start and finish move by the same number of whole days, so the clock times stay and
            // a shift that runs past midnight still ends on the following day.
            ins.SetParam(QStringLiteral("Sta"), e.Sta.addDays(delta));
            ins.SetParam(QStringLiteral("Fin"), e.Fin.addDays(delta));
            ins.SetParam(QStringLiteral("Status"), e.Status);
            ins.ExecSql();
        }
        tx.Commit();
        // True says only that the transaction was committed; Cells and Side still hold the state
        // before the paste.
        return true;
    } catch (const EDatabaseError& e) {
        // The whole paste is rolled back; said, as the brush's failures are.
        ShowError(e.Message);
        return false;
    }
}

// --- prints
// -------------------------------------------------------------------------------------------

namespace {

QString DayField(const QString& cell)
{
    const QString status = RcpsTag(cell, 'U');
    const QString times = RcpsTag(cell, 'T');
    if (times.isEmpty())
        return {};
    // A status takes the place of the times and room. Without one the text is like "08:00-16:30
    // 101", which with a three-character room code just fills the 15 characters of a week column.
    return status.isEmpty() ? times + u' ' + RcpsTag(cell, 'A') : status;
}

} // namespace

QStringList TRcpsBook::WeekLines() const
{
    QStringList lines;
    // A period shorter than a week prints only its own days.
    const int days = std::min(7, State.Days);
    for (int r = 0; r < RowCount(); ++r) {
        // The title row has no tagged fields, so its heading is taken as it stands, while the
        // other rows give the name from their label.
        QString line = Fit(r == 0 ? Cell(1, 0) : RcpsTag(Cell(0, r), 'N'), 18);
        for (int d = 0; d < days; ++d) {
            const QString cell = Cell(d + 2, r);
            QString field = r == 0 ? cell : DayField(cell);
            // Dashes mark a day without an entry.
            if (r > 0 && field.isEmpty())
                field = QString(15, u'-');
            line += u'|' + Fit(field, 15);
        }
        lines << line;
    }
    return lines;
}

QStringList TRcpsBook::MonthLines() const
{
    QStringList lines;
    for (int r = 0; r < RowCount(); ++r) {
        QString line = Fit(r == 0 ? Cell(1, 0) : RcpsTag(Cell(0, r), 'N'), 18);
        for (int d = 0; d < State.Days; ++d) {
            const QString cell = Cell(d + 2, r);
            QString field;
            if (r == 0) {
                // The grid's day titles are too long for two characters, so the day number is
                // formatted from the date.
                field = State.First.addDays(d).toString(QStringLiteral("dd"));
            } else if (!RcpsTag(cell, 'T').isEmpty()) {
                const QString status = RcpsTag(cell, 'U');
                // Two characters hold either the start of the status or the whole hours: "08:30"
                // prints as "08", without its minutes.
                field = !status.isEmpty() ? status.left(2) : RcpsTag(cell, 'H').left(2);
            }
            line += u'|' + Fit(field, 2);
        }
        lines << line;
    }
    return lines;
}

bool TRcpsBook::WriteTimesheet(const QString& fileName, const QString& templateFile,
                               QString* error) const
{
    TExcelSheet sheet;
    // The template's own rows above the period line.
    if (!templateFile.isEmpty() && QFileInfo::exists(templateFile)) {
        // A missing or unreadable template does not stop the export; the sheet then starts with
        // the period line. At most four rows are taken, so they cannot run into row 5.
        TSheetData data;
        if (ReadSheet(templateFile, QStringLiteral("Sheet1"), data))
            for (int r = 1; r <= std::min(4, data.RowCount()); ++r)
                for (int c = 1; c <= data.ColumnCount(); ++c)
                    if (const QString v = data.Cell(r, c); !v.isEmpty())
                        sheet.SetCell(r, c, v);
    }
    const int n = State.Days;
    const QString fmt = QStringLiteral("dd.MM.yyyy");
    // The last day is First plus n - 1, as the first day counts: 14 days from 1 March end on 14
    // March.
    sheet.SetCell(5, 1,
                  U("На период с ") + State.First.toString(fmt) + U(" по ") +
                      State.First.addDays(n - 1).toString(fmt) + QStringLiteral(" (") +
                      QString::number(n) + U(" дней)"),
                  true);
    sheet.SetCell(7, 1, U("Код"), true);
    sheet.SetCell(7, 2, U("Сотрудник"), true);
    sheet.SetCell(7, 3, U("Должность"), true);
    // Three columns precede the days, so grid column d + 2 goes to sheet column d + 4. For 14 days
    // these are columns 4 to 17, with hours, rate and pay in 18 to 20.
    for (int d = 0; d < n; ++d)
        sheet.SetCell(7, d + 4, Cell(d + 2, 0), true);
    sheet.SetCell(7, n + 4, U("Часов"), true);
    sheet.SetCell(7, n + 5, U("Ставка, руб/час"), true);
    sheet.SetCell(7, n + 6, U("Зарплата"), true);
    for (int r = 1; r < RowCount(); ++r) {
        if (RowDocs[size_t(r)] == 0)
            continue;
        // Grid row 1 lands on sheet row 9, leaving row 8 blank under the titles.
        const int row = 8 + r;
        const QString label = Cell(0, r);
        sheet.SetCell(row, 1, RcpsTag(label, 'K'));
        sheet.SetCell(row, 2,
                      RcpsTag(label, 'N') + QStringLiteral(" (") + RcpsTag(label, 'R') + u')');
        sheet.SetCell(row, 3, RcpsTag(label, 'P'));
        for (int d = 0; d < n; ++d) {
            const QString cell = Cell(d + 2, r);
            QString v = RcpsTag(cell, 'H');
            // A cell containing one of these codes shows the code instead of its length, and the
            // first match in this order wins. The row's hours and pay still include that entry.
            for (const char* code : {"БОЛ", "ОТП", "КОМ", "ДЕЖ"})
                if (cell.contains(U(code))) {
                    v = U(code);
                    break;
                }
            sheet.SetCell(row, d + 4, v);
        }
        const QString side = Side.value(r);
        // The totals are converted back to numbers so that the sheet gets numeric cells rather
        // than padded texts.
        sheet.SetCell(row, n + 4, RcpsTag(side, 'S').trimmed().toDouble());
        sheet.SetCell(row, n + 5, RcpsTag(side, 'E').trimmed().toDouble());
        sheet.SetCell(row, n + 6, RcpsTag(side, 'P').trimmed().toDouble());
    }
    return sheet.Save(fileName, QStringLiteral("Sheet1"), error);
}
