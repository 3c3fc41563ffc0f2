#pragma once

// The booking grids without widgets: the statements of the day grid (one date, a row per
// specialist, room or workplace with working hours that day) and of the days grid (a row per
// date of one specialist or room), their filling into the grid engine, and every operation on a
// cell: selection, a visit dropped into a cell (reserve marks, copies), a reserve deleted, cut,
// copy and paste. Each write goes through the visits module: the user's right to change
// appointments (100030) is checked before anything is written, the busy check is asked, and the
// change-log rows of an insert, a move and a delete are written in the write's own transaction.
// Every key, number and date is a bound value; the sort orders are a fixed list.

#include "core/lib/Lib.h"
#include "scheduling/grids/BookingGrid.h"
#include "scheduling/register/VissSql.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

#include <vector>

class TDatabase;
class TVissDM;

// --- the statements -----------------------------------------------------------------------------

enum class TDayRowMode { Specialists, Rooms, Workplaces };
// The menu "Сортировать": " По подразделениям", " По должностям", " По кабинетам", " По фамилии".
enum class TDaySort { ByDivision, ByPosition, ByRoom, ByName };
QString DaySortClause(TDaySort sort);

// The visits filters both grids share.
struct TGridVisFilters
{
    bool HideRefused = true; // "Не показывать отказавшихся"
    bool ByPmt = false;      // "ФО:"
    double PmtNo = 0;        // the method chosen; 0 until one is: only method 0 then
    bool WithHidden = false; // the "+" box: payment method 121 included
};

struct TVisDayState
{
    QDate Date;
    TDayRowMode Mode = TDayRowMode::Specialists;
    bool OnlyLeading = true; // "Только ведущие прием"
    bool OnlyStaff = false;  // "Только штатные"
    bool ByCab = false;      // "По кабинету:"
    double CabNo = 0;
    TGridVisFilters Vis;
    TDaySort Sort = TDaySort::ByDivision;
    TSqlFilter Div; // the main window's division filter on PRP_DIV_NO
};

// The working-hours entries of the date (the rows) and the visits of the date.
TVissSql DayReceptionsSql(const TVisDayState& state);
TVissSql DayVisitsSql(const TVisDayState& state);

struct TVisDaysState
{
    QDate DateS, DateF;
    bool ByCab = false; // "Помещение:" (else "Специалист:")
    double DocNo = 0;
    double RoomNo = 0;
    TGridVisFilters Vis;
};

TVissSql DaysDatesSql(const TVisDaysState& state);
TVissSql DaysVisitsSql(const TVisDaysState& state);

// The weekday name the grids show ("Воскресенье", "Понедельник", ...).
QString GridWeekdayName(const QDate& date);

// --- a loaded visit -----------------------------------------------------------------------------

struct TGridVisit
{
    double VisNo = 0, DocNo = 0, PatNo = 0, CabNo = 0, CacNo = 0, OrgNo = 0;
    QDateTime Start, Finish;
    QString PatName, VisOrd, Notes;
    QString DocFullName, DocLasName, PatFullName, PatLasName, MedMap, Address, Phone1, Phone2,
        PerNotes;
    double Saldo = 0;
    QString CabCode, JobName, VstName, Source, PlaceTo, OrgName;
    qint64 CabColor = 0, VstColor = 0;
};

// --- where a booking on a cell goes
// ---------------------------------------------------------------

// The specialist, room and workplace a new visit in a row takes, and which of them a visit moved
// into the row changes. Invalid: the row books nothing (the days grid with nobody chosen).
struct TBookingTarget
{
    bool Valid = true;
    double DocNo = 0, CabNo = 0, CacNo = 0;
    bool SetsDoc = false, SetsCab = false, SetsCac = false;
};

// A new appointment written by a grid: in one transaction the busy check (under the lock of what
// it compares), the row of type 100 and its "I" log row. Key of the new visit; 0 when refused
// (right 100030, busy declined) or on a database error (rolled back and shown).
struct TGridInsert
{
    double PatNo = 0;
    QString PatName;
    double PmtNo = 0;
    QDateTime Start, Finish;
    TBookingTarget Target;
};
double GridInsertVisit(TDatabase* db, TVissDM& vis, const TGridInsert& insert);
// A visit moved to a new time and row: in one transaction the busy check for the specialist and
// room it will have (itself excluded, under the lock of what it compares), the update and its "U"
// log row. A database error is rolled back and shown.
bool GridMoveVisit(TDatabase* db, TVissDM& vis, double visNo, const TBookingTarget& target,
                   const QDateTime& start, const QDateTime& finish);
// A reserve mark deleted with its "D" log row, without a question; a database error is rolled
// back and shown.
bool GridDeleteReserve(TDatabase* db, TVissDM& vis, double visNo);
// The room of a specialist's first working-hours entry of a date, 0 when none.
double SpecialistRoomOn(TDatabase* db, double docNo, const QDate& date);

// --- one grid's cells and commands
// ----------------------------------------------------------------

// The day grid's texts, read once when its window is created from messages 1837-1844 (the
// program's own texts where the messages table has none): the words of the label modes for the
// loaded visits (1837, 1838) and for a visit labelled by its key (1839, 1840), and the texts that
// give an off-hours cell its status colour (1841-1844).
struct TDayGridTexts
{
    QString SurnameWord, CardWord, SurnameWordById, CardWordById;
    QStringList OffHours;
};
TDayGridTexts ReadDayGridTexts();
// The days grid's words of the label modes, read once when its window is created from messages
// 1833-1836 (the same words where the messages table has none): those of the loaded visits
// (1833, 1834) and of a visit labelled by its key (1835, 1836). It marks no off-hours.
TDayGridTexts ReadDaysGridTexts();

class TVisGridBook
{
public:
    explicit TVisGridBook(TDatabase* db);
    virtual ~TVisGridBook();

    TDatabase* Database() const { return FDb; }

    TBookingGrid Grid;
    QStringList RowKeys;             // entry 0 "0"
    std::vector<qint64> RowColors;   // stored colour values; -1 none
    std::vector<QString> RowHeaders; // the header text of each row (entry 0 empty)
    std::vector<TGridVisit> Visits;  // as loaded
    QString LabelMode = QStringLiteral("PIN");
    // The words of the label modes: those of the loaded visits' labels and those of a visit
    // labelled by its key (one booked in a cell); the day grid takes them from its messages.
    QString SurnameWord = QStringLiteral("Фамилия");
    QString CardWord = QStringLiteral("Медкарта");
    QString SurnameWordById = QStringLiteral("Фамилия");
    QString CardWordById = QStringLiteral("Медкарта");

    // The selected cell.
    int SelCol = 0, SelRow = 0;
    double SelVisNo = 0;
    QString RowKey;
    QDateTime CellStart, CellEnd;

    // The cut and copy buffers ("button down" while pending).
    bool CutPending = false;
    int CutCol = 0, CutRow = 0;
    double CutVisNo = 0;
    QString CutText;
    bool CopyPending = false;
    double CopyPatNo = 0, CopyPmtNo = 0;
    QString CopyPatName;

    // Rows, visits and cells again; visits and cells again (the rows stay).
    virtual void InitRefreshAll() = 0;
    virtual void RefreshVisits() = 0;

    // The time range of a cell; false outside the time cells.
    virtual bool CellRange(int col, int row, QDateTime& start, QDateTime& end) const = 0;
    // Where a booking on a row goes.
    virtual TBookingTarget Target(int row, const QDateTime& start) const = 0;

    bool IsTimeCell(int col, int row) const;
    // Selects a cell: the row key, the visit, the cell's time range. False for a header cell.
    bool SelectCell(int col, int row);
    const TGridVisit* VisitByNo(double visNo) const;
    const TGridVisit* SelectedVisit() const { return VisitByNo(SelVisNo); }

    // A visit of client `patNo` into a cell: refused (a beep) unless the cell is empty or the
    // client is above 10, or when the write is refused. True when stored and written into the cell.
    bool DropVisitAtCell(int col, int row, const QString& pseudonym, double pmtNo, double patNo);
    // The reserve of a cell deleted; a beep when it has none.
    bool DeleteReserve(int col, int row);
    // Cut and copy of the selected cell's visit; paste onto the selected cell.
    bool Cut();
    bool Copy();
    bool Paste();
    void ClearCutMark();
    // Releases both buffers (the buttons up).
    void ReleaseBuffers();

    // The defaults of a new visit from the selected cell.
    void PrepareVisitDefaults(TVissDM& vis) const;

protected:
    // Puts the loaded visits into the rows found by `rowOf` (0: not shown), on the reference date
    // that `refDate` gives for a visit.
    void PlaceVisits(const std::function<int(const TGridVisit&)>& rowOf,
                     const std::function<QDate(const TGridVisit&)>& refDate);
    void ReadVisits(const TVissSql& sql);
    QString LabelOf(const TGridVisit& v) const;
    void Beep() const;

    TDatabase* FDb;
};

class TVisDayBook : public TVisGridBook
{
public:
    explicit TVisDayBook(TDatabase* db) : TVisGridBook(db) {}

    TVisDayState State;
    std::vector<double> RowRooms; // the room of each row's first entry

    void LoadReceptions();
    void LoadVisits();
    void FillGrid();
    void InitRefreshAll() override;
    void RefreshVisits() override;
    bool CellRange(int col, int row, QDateTime& start, QDateTime& end) const override;
    TBookingTarget Target(int row, const QDateTime& start) const override;

    struct TReception
    {
        double DocNo = 0, CabNo = 0, CacNo = 0;
        QDateTime Start, Finish;
        QString Status, DocName, DivName, PosName, CabCode;
        qint64 DivColor = 0, CabColor = 0;
    };
    std::vector<TReception> Receptions;
};

class TVisDaysBook : public TVisGridBook
{
public:
    explicit TVisDaysBook(TDatabase* db) : TVisGridBook(db) {}

    TVisDaysState State;
    std::vector<QDate> Dates;

    void LoadDays();
    void LoadVisits();
    void FillGrid();
    void InitRefreshAll() override;
    void RefreshVisits() override;
    bool CellRange(int col, int row, QDateTime& start, QDateTime& end) const override;
    TBookingTarget Target(int row, const QDateTime& start) const override;
};
