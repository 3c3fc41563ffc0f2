/*
 * Turns settings into time columns, maps times to those columns and back, and keeps what a booking
 * grid shows as one tagged text per cell. The free functions compute columns or edit a single
 * text, and TBookingGrid applies them to its table of rows. Columns must be set before Reset,
 * which sizes the rows by them; off-hours marks come next, because they overwrite the cell, and
 * visits are placed last. The colour counter that Reset clears carries the rainbow from one placed
 * visit to the next.
 */
#include "scheduling/grids/BookingGrid.h"

#include "core/ui/BaseLibWindows.h"

#include <algorithm>
#include <cfenv>
#include <cmath>

namespace {

// Tries the two-digit hour before the one-digit one, so both 09:30 and 9:30 are read. An invalid
// QTime means that the text is no time, and the column builders test for it.
QTime ParseTime(const QString& text)
{
    const QString t = text.trimmed();
    for (const char* format : {"hh:mm", "h:mm", "hh:mm:ss", "h:mm:ss"}) {
        const QTime time = QTime::fromString(t, QLatin1String(format));
        if (time.isValid())
            return time;
    }
    return QTime();
}

const char* const ReserveOpenings[] = {"(5R", "(6R", "(7R"};

// Deletes from the opening to the first "R)" after it, inclusive; false when either is missing.
bool CutMark(QString& text, const QString& opening)
{
    const int at = text.indexOf(opening);
    if (at < 0)
        return false;
    // The search starts behind the three characters of the opening, so the R of "(5R" is not taken
    // for part of the closing mark.
    const int end = text.indexOf(QStringLiteral("R)"), at + 3);
    if (end < 0)
        return false;
    text.remove(at, end + 2 - at);
    return true;
}

} // namespace

// --- columns ----------------------------------------------------------------------------------

TGridColumns BuildAutoColumns(const QString& start, const QString& end, int slotMinutes)
{
    TGridColumns c;
    c.Mode = TGridColumns::Auto;
    c.DayStartText = start;
    c.DayEndText = end;
    c.DayStart = ParseTime(start);
    c.DayEnd = ParseTime(end);
    c.SlotMinutes = slotMinutes;
    // A slot of zero or less, or an unreadable day limit, leaves Headers empty. SlotCount is then
    // 0 and VisitColumns refuses every visit.
    if (slotMinutes <= 0 || !c.DayStart.isValid() || !c.DayEnd.isValid())
        return c;
    // The integer division drops a remainder: 09:00 to 10:30 by 40 minutes is 5400 / 2400 = 2
    // columns, 09:00 and 09:40, and the last ten minutes get none.
    const int count = c.DayStart.secsTo(c.DayEnd) / (slotMinutes * 60);
    for (int k = 0; k < count; ++k)
        c.Headers << c.DayStart.addSecs(k * slotMinutes * 60).toString(QStringLiteral("hh:mm"));
    return c;
}

TGridColumns BuildManualColumns(const QString& list, int slotMinutes)
{
    TGridColumns c;
    c.Mode = TGridColumns::Manual;
    QString rest = list;
    c.DayStartText = rest.section(u',', 0, 0).trimmed();
    // Each pass takes the text before the next comma as a header and leaves the remainder in rest.
    // "09:00,09:40,10:20" gives two columns and leaves 10:20 as the end of the day.
    for (int comma = rest.indexOf(u','); comma >= 0; comma = rest.indexOf(u',')) {
        c.Headers << rest.left(comma).trimmed();
        rest.remove(0, comma + 1);
    }
    c.DayStart = ParseTime(c.DayStartText);
    const QTime tail = ParseTime(rest);
    if (tail.isValid()) {
        c.DayEnd = tail;
        c.DayEndText = rest.trimmed();
    } else if (!c.Headers.isEmpty()) {
        const QTime last = ParseTime(c.Headers.last());
        // With a list "09:00,09:40," and a slot of 30 the day ends at 10:10.
        c.DayEnd = last.isValid()
                       ? last.addSecs((slotMinutes > 0 ? slotMinutes : DefaultSlotMinutes) * 60)
                       : QTime();
        c.DayEndText = c.DayEnd.toString(QStringLiteral("hh:mm"));
    }
    return c;
}

TGridColumns ChooseColumns(const TGridColumns& current, const QString& filterDivList,
                           const QString& userDivList, const QString& start, const QString& end,
                           int slotMinutes)
{
    // The filter's list is tested first, so it overrides even a nonzero slot; the user's own list
    // counts for a slot of 0 alone.
    if (!filterDivList.trimmed().isEmpty())
        return BuildManualColumns(filterDivList, slotMinutes);
    if (slotMinutes == 0)
        return userDivList.trimmed().isEmpty() ? current
                                               : BuildManualColumns(userDivList, slotMinutes);
    return BuildAutoColumns(start, end, slotMinutes);
}

int ColumnOfTime(const TGridColumns& columns, const QDateTime& t, double toleranceDays,
                 const QDate& refDate)
{
    if (!t.isValid())
        return 0;
    const double tolSecs = toleranceDays * 86400.0;
    if (columns.Mode == TGridColumns::Auto) {
        if (columns.SlotMinutes <= 0)
            return 0;
        const QDateTime dayStart(refDate, columns.DayStart);
        const double secs = double(dayStart.secsTo(t)) + tolSecs;
        // With a day from 09:00 and slots of 40 minutes, a visit from 09:40 to 10:20 starts at
        // 2408.64 / 2400, column 2, and finishes at 4791.36 / 2400, also column 2. Without the
        // negative finish tolerance it would spill into column 3. Truncation goes towards zero, so
        // 08:50 still gives column 1.
        return int(std::trunc(secs / (columns.SlotMinutes * 60.0))) + 1;
    }
    if (columns.Mode == TGridColumns::Manual) {
        // Walks back from the last header to the latest one already reached. A finish exactly on a
        // header fails the test because of its negative tolerance and falls to the column before.
        // A time ahead of the first header gives column 1.
        for (int k = columns.SlotCount(); k >= 1; --k) {
            const QDateTime header(refDate, ParseTime(columns.Headers[k - 1]));
            if (double(header.secsTo(t)) + tolSecs > 0)
                return k;
        }
        return 1;
    }
    return 0;
}

bool CellTimeRange(const TGridColumns& columns, int column, const QDate& date, QDateTime& start,
                   QDateTime& end)
{
    if (column < 1 || column > columns.SlotCount())
        return false;
    QDateTime s, e;
    if (columns.Mode == TGridColumns::Auto) {
        s = QDateTime(date, columns.DayStart)
                .addSecs(qint64(column - 1) * columns.SlotMinutes * 60);
        e = s.addSecs(qint64(columns.SlotMinutes) * 60);
    } else if (columns.Mode == TGridColumns::Manual) {
        s = QDateTime(date, ParseTime(columns.Headers[column - 1]));
        e = column < columns.SlotCount() ? QDateTime(date, ParseTime(columns.Headers[column]))
                                         : QDateTime(date, columns.DayEnd);
    }
    // Columns never built leave both ends invalid, and headers out of order put the end before the
    // start; both are refused before the caller's variables are touched.
    if (!s.isValid() || !e.isValid() || e <= s)
        return false;
    start = s;
    end = e;
    return true;
}

TVisitSpan VisitColumns(const TGridColumns& columns, const QDateTime& start,
                        const QDateTime& finish, const QDate& refDate)
{
    const int n = columns.SlotCount();
    const int c = ColumnOfTime(columns, start, StartTolerance, refDate);
    if (c < 1 || c > n)
        return {};
    const int f = ColumnOfTime(columns, finish, FinishTolerance, refDate);
    // A finish beyond the last column is cut to n, and one that falls before the start column is
    // raised to it, so a placed visit takes at least one column.
    return {c, std::max(c, std::min(f, n))};
}

// --- cell text --------------------------------------------------------------------------------

char ReserveOfLabel(const QString& label)
{
    // Accepts the digit alone or doubled around an R, as "5" or "5R5"; a text such as "55" is an
    // ordinary label.
    for (char kind : {'5', '6', '7'}) {
        const QString one = QString(QLatin1Char(kind));
        if (label == one || label == one + u'R' + one)
            return kind;
    }
    return 0;
}

QString TagGroup(const TVisitCellInfo& info, qint64 colour)
{
    const auto tag = [](char letter, const QString& value) {
        const QChar l = QLatin1Char(letter);
        return QString(l) + u'<' + value + u'>' + l;
    };
    return tag('J', info.Job) + tag('K', info.RoomCode) + tag('D', info.DocName) +
           tag('V', info.VisOrd) + tag('S', QString::number(info.StatusColour)) +
           tag('C', QString::number(colour));
}

QString PutVisitInCellText(const QString& old, bool continuation, const QString& key,
                           const QString& label, const TVisitCellInfo& info, qint64 colour)
{
    QString text;
    // A reserve is appended behind the old text and gets no square brackets, so CellVisitNo does
    // not see it. Key 77 with label "5" adds " (5R77R)".
    if (const char kind = ReserveOfLabel(label)) {
        text = old + QStringLiteral(" (") + QLatin1Char(kind) + u'R' + key + QStringLiteral("R)");
    } else if (old.contains(u'[')) {
        // The new key goes in front of the first bracket, in the same order as the labels: visit
        // 15 with label B put over "A [12]" gives "B/A [15][12]". CellVisitNo reads the first
        // bracket and so finds the newest visit.
        text = label + u'/' + old;
        text.insert(text.indexOf(u'['), u'[' + key + u']');
    } else {
        text = label + CellSpacer + u'[' + key + u']' + u' ' + old;
    }
    if (continuation)
        text.prepend(QStringLiteral("->"));
    return text + TagGroup(info, colour);
}

double CellVisitNo(const QString& cell)
{
    const int open = cell.indexOf(u'[');
    const int close = cell.indexOf(u']');
    if (open < 0 || close <= open)
        return 0;
    return cell.mid(open + 1, close - open - 1).trimmed().toDouble();
}

double CellReserveNo(const QString& cell)
{
    double key = 0;
    for (const char* opening : ReserveOpenings) {
        const int at = cell.indexOf(QLatin1String(opening));
        if (at < 0)
            continue;
        const int end = cell.indexOf(QStringLiteral("R)"), at + 3);
        if (end >= 0)
            key = cell.mid(at + 3, end - at - 3).toDouble();
    }
    return key;
}

QString RemoveVisitFromCellText(const QString& cell)
{
    // Without a slash there is one visit at most, so the whole text goes, tags included, and just
    // the leftmost reserve mark is kept.
    if (!cell.contains(u'/')) {
        if (!cell.contains(QStringLiteral("R)")))
            return QString();
        int at = -1;
        for (const char* opening : ReserveOpenings) {
            const int p = cell.indexOf(QLatin1String(opening));
            if (p >= 0 && (at < 0 || p < at))
                at = p;
        }
        if (at < 0)
            return QString();
        const int end = cell.indexOf(QStringLiteral("R)"), at + 3);
        return end < 0 ? QString() : cell.mid(at, end + 2 - at);
    }
    // With several visits the label before the first slash and the first bracketed key belong to
    // the same, newest visit, so both go together: "B/A [15][12]" becomes "A [12]".
    QString text = cell;
    text.remove(0, text.indexOf(u'/') + 1);
    const int open = text.indexOf(u'[');
    const int close = text.indexOf(u']', open);
    if (open >= 0 && close > open)
        text.remove(open, close + 1 - open);
    return text;
}

QString RemoveReserveFromCellText(const QString& cell)
{
    QString text = cell;
    for (const char* opening : ReserveOpenings)
        CutMark(text, QLatin1String(opening));
    // With neither an opening bracket nor a visit left, what remains is tags and blanks, so the
    // cell becomes truly empty.
    if (!text.contains(u'(') && !text.contains(u'['))
        return QString();
    return text;
}

QString ClearCutMarkText(const QString& cell)
{
    QString text = cell;
    const int at = text.indexOf(QStringLiteral("Cut"));
    if (at >= 0)
        text.remove(at, 3);
    return text;
}

QString PatientLabel(const QString& mode, double patNo, const QString& lastName,
                     const QString& cardNo, const QString& pseudonym, const QString& surnameWord,
                     const QString& cardWord)
{
    if (patNo == 10)
        return QStringLiteral("# ") + pseudonym;
    if (mode == surnameWord)
        return lastName;
    if (mode == cardWord)
        return cardNo;
    // The fixed format with no decimals keeps a long number whole; the default one would print
    // 1234567 as 1.23457e+06.
    if (mode == u"PIN")
        return QString::number(patNo, 'f', 0);
    return QString();
}

int RainbowIndex(int counter, int visits)
{
    if (visits == 0)
        return 0;
    // lrint follows the thread's rounding mode, so the mode is set for this call and put back.
    // Counter 1 of 2 visits gives 127.5 and so 128. A negative step gives a negative index, which
    // the last line wraps: -1 of 10 gives -26 and so 230.
    const int saved = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const long index = std::lrint(double(counter) * 255.0 / double(visits));
    std::fesetround(saved);
    return int(((index % 256) + 256) % 256);
}

QString OffHoursMark(const QString& status)
{
    return status.trimmed().isEmpty() ? QStringLiteral("(*)") : u'(' + status.trimmed() + u')';
}

qint64 OffHoursColour(const QString& cell, const QStringList& texts)
{
    static const qint64 colours[] = {MakeColor(172, 255, 172), MakeColor(255, 255, 128),
                                     MakeColor(187, 221, 255), MakeColor(255, 157, 157)};
    qint64 colour = 0;
    for (qsizetype i = 0; i < std::min<qsizetype>(texts.size(), 4); ++i)
        if (!texts[i].isEmpty() && cell.contains(texts[i]))
            colour = colours[i];
    return colour;
}

// --- TBookingGrid -----------------------------------------------------------------------------

void TBookingGrid::Reset(int rows)
{
    // One row more than the data rows, for the header in row 0. Cell and SetCell check a column
    // against Columns but index the stored row, so a change of Columns needs a Reset before the
    // cells are used again.
    FCells.assign(std::size_t(rows + 1), QStringList());
    for (QStringList& row : FCells)
        for (int c = 0; c < ColumnCount(); ++c)
            row << QString();
    for (int k = 1; k <= Columns.SlotCount(); ++k)
        FCells[0][k] = Columns.Headers[k - 1];
    ColorCounter = 0;
}

QString TBookingGrid::Cell(int column, int row) const
{
    if (row < 0 || row >= int(FCells.size()) || column < 0 || column >= ColumnCount())
        return QString();
    return FCells[std::size_t(row)][column];
}

void TBookingGrid::SetCell(int column, int row, const QString& text)
{
    if (row < 0 || row >= int(FCells.size()) || column < 0 || column >= ColumnCount())
        return;
    FCells[std::size_t(row)][column] = text;
}

void TBookingGrid::PutVisitInCell(int column, int row, bool continuation, const QString& key,
                                  const QString& label, const TVisitCellInfo& info)
{
    if (row < 1 || row > RowCount() || column < 1 || column > Columns.SlotCount())
        return;
    // A continuation leaves the counter alone, so all columns of one visit share a rainbow colour.
    if (!continuation)
        ColorCounter += ColorStep;
    const qint64 colour =
        Rainbow ? qint64(RainbowPalette[std::size_t(RainbowIndex(ColorCounter, VisitCount))])
                : info.RoomColour;
    SetCell(column, row,
            PutVisitInCellText(Cell(column, row), continuation, key, label, info, colour));
}

bool TBookingGrid::PlaceVisit(int row, const QDateTime& start, const QDateTime& finish,
                              const QDate& refDate, const QString& key, const QString& label,
                              const TVisitCellInfo& info)
{
    if (row < 1 || row > RowCount())
        return false;
    const TVisitSpan span = VisitColumns(Columns, start, finish, refDate);
    if (span.First == 0)
        return false;
    PutVisitInCell(span.First, row, false, key, label, info);
    for (int k = span.First + 1; k <= span.Last; ++k)
        PutVisitInCell(k, row, true, key, label, info);
    return true;
}

void TBookingGrid::MarkOffHours(int row, const QDateTime& start, const QDateTime& finish,
                                const QString& status, const QDate& refDate)
{
    const int a = ColumnOfTime(Columns, start, StartTolerance, refDate);
    const int b = ColumnOfTime(Columns, finish, FinishTolerance, refDate);
    // SetCell replaces the whole text, so this has to run before visits are placed on the row.
    // With hourly columns from 09:00 to 14:00 and working hours 10:00 to 12:00, a is 2 and b is 3,
    // and columns 1, 4 and 5 are marked.
    for (int k = 1; k <= Columns.SlotCount(); ++k)
        if (k < a || k > b)
            SetCell(k, row, OffHoursMark(status));
}
