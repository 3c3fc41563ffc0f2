#pragma once

#include "core/db/Database.h"
#include "core/db/Dialect.h"

#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QSqlQuery;


// How a select can be read a page at a time: its own text, with its own top-level ORDER BY made
// total (so that rows that tie come in the same order on every page) by the columns of a key the
// list names as unique, or else by every output column after the statement's own order, and
// LIMIT/OFFSET after it. A key keeps the order short: the engine plans it sooner and can take it
// from an index of the statement's own order. A statement that is not a select,
// has no top-level ORDER BY, or has a LIMIT, OFFSET, FETCH or FOR UPDATE of its own, is read as
// a whole, as it always was.
class TPagedSelect
{
public:
    struct TOrderColumn
    {
        int Column = 0; // output column, 0-based
        bool Descending = false;
        bool NullsFirst = false;
    };

    // `text` is the statement as sent to the engine (placeholders '?', no comments).
    static TPagedSelect Analyse(const QString& text);
    bool Pageable() const { return FPageable; }

    // The output columns (1-based) that make the order total in place of every column: those of
    // a unique key that the statement's own order does not name already (none when it names them
    // all).
    // They run in the direction of the statement's last order item (`descending`), so that an
    // index of the order with the key last serves the whole order.
    void SetTieColumns(std::vector<int> positions, bool descending = false);
    bool KeyOrdered() const { return FKeyOrdered; }
    bool TiesDescending() const { return FTiesDescending; }
    // The columns that make the order total after the statement's own order.
    std::vector<int> TieColumns(int columns) const;
    // The statement with its order made total over `columns` output columns.
    QString Ordered(int columns) const;
    QString Page(int columns, qint64 offset, qint64 limit) const;
    // The statement that returns no rows (to learn its columns). PostgreSQL is given it inside a
    // condition that is false, which its planner answers at once, where a LIMIT 0 costs the
    // planning of every join.
    QString Describe(TEngine engine = TEngine::SQLite) const;
    // The rows of the statement in no particular order, for counting; the same placeholders.
    QString Unordered() const { return FUnordered; }
    bool OrderStripped() const { return FUnordered != FText; }
    // The top-level order as output columns; false when an item is an expression, a collation or
    // a name that is not exactly one output column.
    bool OrderColumns(const QStringList& fieldNames, TEngine engine,
                      std::vector<TOrderColumn>* out) const;

private:
    bool FPageable = false;
    QString FText;      // the whole statement, without a trailing ';'
    QString FUnordered; // the statement without its order, or the whole one when the order matters
    QStringList FOrderItems;
    bool FKeyOrdered = false;
    bool FTiesDescending = false;
    std::vector<int> FTies;
};

// The rows of an open query. Rows read are kept in segments; when the statement can be read a
// page at a time, only a bounded number of rows stays in memory and a row dropped is read again
// by its page when it is asked for. Row numbers are those of the list as the user sees it: the
// rows of the statement in order, with rows added locally (Append) where they were added.
//
// The vector-like part (size, operator[], push_back, erase) is what the editing code uses.
class TRowCache
{
public:
    using TRow = QVector<QVariant>;
    struct TIter
    {
        size_t Pos;
        TIter operator+(qsizetype n) const { return {size_t(qsizetype(Pos) + n)}; }
    };

    size_t size() const { return size_t(FServerKnown) + FLocal.size(); }
    bool empty() const { return size() == 0; }
    TIter begin() const { return {0}; }
    TRow& operator[](size_t row) { return Get(row); }
    const TRow& operator[](size_t row) const { return Get(row); }
    void push_back(const TRow& row);
    void erase(TIter at);
    void clear();
    void shrink_to_fit() {}

    // Loads the page that holds a statement row that is not in memory; 0 capacity keeps every
    // row read.
    void SetLoader(std::function<void(qint64)> loader, qint64 capacity);
    // Rows of the statement known to the list (the rest is still to be read).
    qint64 ServerKnown() const { return FServerKnown; }
    void Reveal(qint64 serverRows);
    // Rows of the statement in all; -1 while unknown.
    qint64 ServerTotal() const { return FServerTotal; }
    void SetServerTotal(qint64 total) { FServerTotal = total; }
    // Keeps rows read by a page query starting at statement row `first`.
    void Store(qint64 first, std::vector<TRow>&& rows);
    // Appends the next row of the statement read in order and makes it known.
    void AddFetched(TRow&& row);
    // The row in memory or nullptr.
    const TRow* Cached(qint64 serverRow) const;
    bool AtHand(size_t row) const;
    // Statement row of a list row (-1 for a row added locally) and back.
    qint64 ServerRow(size_t row) const;
    size_t ListRow(qint64 serverRow) const;
    qint64 CachedRows() const;
    // The statement was run again and has `total` rows now: the rows in memory are forgotten
    // (read anew when asked for), and those known past the new end are gone.
    void Restart(qint64 total);
    // Rows from statement row `from` on stay in memory (-1: none held): rows read at a place not
    // yet counted, which no page by offset could read again.
    void Hold(qint64 from) { FHeld = from; }
    // Moves the rows from statement row `at` on `delta` places down: rows counted before them
    // that were not known.
    void Shift(qint64 at, qint64 delta);

private:
    struct TSegment
    {
        std::vector<TRow> Rows;
        quint64 Used = 0;
    };
    TRow& Get(size_t row) const;
    TSegment* Find(qint64 serverRow) const;
    void Evict(qint64 keep);

    mutable std::map<qint64, TSegment> FSegments; // by first statement row; never overlapping
    mutable std::map<size_t, TRow> FLocal;        // rows added locally, by list row
    qint64 FServerKnown = 0;
    qint64 FServerTotal = -1;
    std::function<void(qint64)> FLoader;
    qint64 FCapacity = 0;
    qint64 FCached = 0; // rows of the statement in memory
    mutable quint64 FTick = 0;
    qint64 FHeld = -1;
};

// The queries of a paged list: its pages, its count, and where a row stands in its order.
// Values bound at open are kept so that every page reads the same rows.
class TQueryPager
{
public:
    using TRow = TRowCache::TRow;
    // `uniqueKey`: output columns whose values together are unique in the statement's rows
    // (empty when the list names none).
    TQueryPager(TDatabase* db, TPagedSelect select, QVector<QVariant> binds,
                std::function<QVariant(const QVariant&)> convert, QStringList uniqueKey = {});
    ~TQueryPager();

    const TPagedSelect& Select() const { return FSelect; }
    // The statement of the list's keys that pages and counts are read through (see
    // TQuery::SetPageDriver); set before Describe, which keeps it only when it can serve.
    void SetDriver(TPagedSelect driver, QVector<QVariant> binds);
    bool Driven() const { return FDriver.has_value(); }
    // Learns the columns; false (and nothing changed in the transaction) when the statement
    // cannot be read in pages after all.
    bool Describe();
    const QSqlRecord& Record() const { return FRecord; }
    // Whether PostgreSQL's plan of the first `rows` rows sorts every row of the statement (no
    // index serves its order): each page read by an offset would then run the whole statement
    // again. False when it cannot tell, and on SQLite.
    bool SortsWholeSet(qint64 rows);
    // PostgreSQL: runs the statement once into a cursor kept on the server (WITH HOLD, so it
    // outlives the transactions of the connection) and reads its pages, the count and the last
    // rows from there. Only outside a transaction: a cursor held from inside one would run the
    // statement again when that transaction commits, and vanish when it rolls back. False (the
    // list read by its pages) when the cursor cannot be had.
    bool OpenCursor();
    bool OnCursor() const { return !FCursor.isEmpty(); }
    // A row of the list was written through it: the cursor keeps the rows as they were, so the
    // pages are read from the statement again from now on.
    void RowsWritten() { DropCursor(); }
    // Whether the statement was run again since the list learnt its rows (the cursor was lost
    // with its session and is opened anew): the rows read before are of the old run and the
    // count may differ. Answered once.
    bool TakeRerun() { return std::exchange(FRerun, false); }
    // Whether the rows are kept on the server once a page out of order is wanted (a list sorted
    // whole): its count then costs no run of the statement.
    bool KeepsRows() const;
    // The whole ordered statement read in order (SQLite reads it row by row).
    TDatabase::TRun OpenStream();
    // Reads the whole statement once and keeps the places of the rows that `accept` passes; from
    // then on the list is those rows alone: pages and the count are of them, in the same order,
    // and the searches by value answer that they cannot tell (the caller reads the list instead).
    void Filter(const std::function<bool(const TRow&)>& accept);
    bool Filtered() const { return FFiltered; }
    // A row of the filtered list deleted from the table: the rows after it move up one place.
    void RowDeleted(qint64 row);
    std::vector<TRow> Load(qint64 offset, qint64 limit);
    qint64 Count();

    enum class TFound { Found, Absent, Unknown };
    // The first row in the list's order whose `column` equals `value`.
    TFound FindFirst(int column, const QVariant& value, TRow* row);
    // Rows before `target` in the order and rows that tie with it; false when it cannot tell.
    bool CountBefore(const std::vector<TPagedSelect::TOrderColumn>& order, const TRow& target,
                     qint64* before, qint64* ties);
    // Rows of a list ordered by one column, read by the column's value instead of their place
    // (an index answers it at once, where an offset reads every row before): from the first row
    // whose value is `value` on (`forward`), or the rows just before it, in the list's order.
    // False when it cannot tell; the rows may end early where NULLs begin (forward) or start late
    // where they end (backward, when NULLs sort first).
    // The last `limit` rows of the list, in its order, read in the reverse order (no offset);
    // false when it cannot tell.
    bool LoadTail(const std::vector<TPagedSelect::TOrderColumn>& order, qint64 limit,
                  std::vector<TRow>* rows);
    bool LoadByValue(const TPagedSelect::TOrderColumn& column, const QVariant& value, bool forward,
                     qint64 limit, std::vector<TRow>* rows);

private:
    TDatabase::TRun Run(const QString& sql, const QVector<QVariant>& binds, bool forwardOnly);
    template <typename F> bool Guarded(F&& f);
    QString Column(int index) const;
    std::vector<TRow> ReadRows(QSqlQuery& q) const;
    QString OrderItem(int position, bool descending, bool nullsFirst, bool reversed) const;
    std::vector<TRow> LoadStatement(qint64 offset, qint64 limit);
    bool OrderByKey();
    bool DescribeDriver();
    std::vector<TRow> LoadDriven(qint64 offset, qint64 limit);
    QString Inlined(const QString& sql, const QVector<QVariant>& binds) const;
    std::vector<TRow> LoadCursor(qint64 offset, qint64 limit);
    void DropCursor();
    bool ReopenCursor();

    TDatabase* FDb;
    TPagedSelect FSelect;
    QVector<QVariant> FBinds;
    std::function<QVariant(const QVariant&)> FConvert;
    QSqlRecord FRecord;
    QStringList FUniqueKey;
    bool FFiltered = false;
    std::vector<qint64> FPassed; // statement rows that pass the filter, in order
    std::optional<TPagedSelect> FDriver;
    QVector<QVariant> FDriverBinds;
    std::vector<int> FKeyIndexes; // the key's output columns
    QString FCursor;              // the server cursor of the rows, while it serves
    qint64 FCursorRows = -1;      // its rows, once counted
    bool FRerun = false;          // see TakeRerun
};
