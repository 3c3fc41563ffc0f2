#pragma once

#include "core/db/Database.h"
#include "core/db/QueryFilter.h"
#include "core/db/QueryPager.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <memory>
#include <optional>
#include <vector>

class TQuery;

// A field of the current record of a query (a light handle: copy it freely while the query
// stays open). Reads of a float key give back the exact integer that was stored.
class TField
{
public:
    TField(TQuery* query, int index) : FQuery(query), FIndex(index) {}
    int Index() const { return FIndex; }
    QString FieldName() const;
    QVariant Value() const;
    bool IsNull() const;
    double AsFloat() const;
    int AsInteger() const;
    qint64 AsLargeInt() const;
    QString AsString() const;
    QDateTime AsDateTime() const;
    QDate AsDate() const;
    bool AsBoolean() const;
    QByteArray AsBytes() const;

    // Writes go to the record buffer of a query in edit or insert state.
    void SetValue(const QVariant& value) const;
    void SetAsFloat(double value) const { SetValue(value); }
    void SetAsInteger(qint64 value) const { SetValue(value); }
    void SetAsString(const QString& value) const { SetValue(value); }
    void SetAsDateTime(const QDateTime& value) const { SetValue(value); }
    void Clear() const { SetValue(QVariant()); }

private:
    TQuery* FQuery;
    int FIndex;
};

// A parameter handle: q.ParamByName("UdiNo").SetValue(12).
class TParam
{
public:
    TParam(TQuery* query, QString name) : FQuery(query), FName(std::move(name)) {}
    QString Name() const { return FName; }
    QVariant Value() const;
    void SetValue(const QVariant& value) const;
    void SetAsFloat(double value) const { SetValue(value); }
    void SetAsInteger(qint64 value) const { SetValue(value); }
    void SetAsString(const QString& value) const { SetValue(value); }
    void SetAsDateTime(const QDateTime& value) const { SetValue(value); }
    void SetAsDate(const QDate& value) const { SetValue(value); }
    void Clear() const { SetValue(QVariant()); }

private:
    TQuery* FQuery;
    QString FName;
};

// The query class of the system, where the original had TQuery: SQL text set line by line,
// named parameters (:Name), Open/Close/ExecSql, navigation over the current record, fields by
// name, and live editing of a one-table select for the single-record edit protocol.
//
// Rows are fetched as they are needed (navigation, Locate, the grid model scrolling), so a query
// over a large table opens at once. An ordered select is read in pages of its own statement
// (LIMIT/OFFSET): only a bounded number of rows stays in memory, the last row and the row count
// are asked of the server, and Locate of a key finds the row's place in the order by a query and
// reads the page around it. Values written are normalised the same way on both engines:
// an empty text is NULL, a whole float is bound as an integer, dates go in the canonical form.
class TQuery : public QObject
{
    Q_OBJECT
public:
    enum class TState { Inactive, Browse, Edit, Insert };
    enum TLocateOption { CaseInsensitive = 1, PartialKey = 2 };

    explicit TQuery(TDatabase* db = nullptr, QObject* parent = nullptr);
    ~TQuery() override;

    void SetDatabase(TDatabase* db);
    TDatabase* Database() const { return FDb; }

    // SQL text.
    QStringList& Sql() { return FSql; }
    const QStringList& Sql() const { return FSql; }
    void SetSql(const QString& text);
    void AddSql(const QString& line);
    void ClearSql();
    QString SqlText() const { return FSql.join(u'\n'); }

    // Parameters named in the text. A parameter not set is NULL.
    TParam ParamByName(const QString& name) { return TParam(this, name); }
    void SetParam(const QString& name, const QVariant& value);
    QVariant ParamValue(const QString& name) const;
    QStringList ParamNames() const;
    void ClearParams() { FParams.clear(); }

    // The client-side filter (see TQueryFilter for its form): while it is on and its text is not
    // empty, the query shows only the rows that pass it, to navigation, the record count, Locate
    // and the grid alike. A list read in pages is read through once at open to learn which rows
    // pass; its pages then hold those rows alone. A text with a mistake is refused when it is
    // set. Changing either of an open query opens it again.
    void SetFilter(const QString& text);
    QString Filter() const { return FFilterText; }
    void SetFiltered(bool on);
    bool Filtered() const { return FFiltered; }

    // Running.
    void Open();
    void Close();
    int ExecSql(); // returns the number of rows affected
    bool Active() const { return FState != TState::Inactive; }
    TState State() const { return FState; }

    // Navigation (BDE semantics: Eof after Next past the last row or on an empty result).
    void First();
    void Next();
    void Prior();
    void Last();
    bool Eof() const { return FEof; }
    bool Bof() const { return FBof; }
    bool IsEmpty();
    int RecNo() const; // 1-based; 0 when empty (counts the rows before an uncounted place)
    void SetRecNo(int recNo);
    int RecordCount(); // every row becomes known (counted by the server when read in pages)
    bool Locate(const QString& fieldName, const QVariant& value, int options = 0);

    // Fields.
    int FieldCount() const { return int(FFieldNames.size()); }
    QString FieldName(int index) const { return FFieldNames.value(index); }
    int FindFieldIndex(const QString& name) const; // -1 when absent
    TField FieldByName(const QString& name);
    TField Fields(int index);
    bool HasField(const QString& name) const { return FindFieldIndex(name) >= 0; }

    // Live editing of a one-table select. The table and key column are taken from the text
    // ("select ... from TABLE where KEY = :Param") unless set here.
    void SetUpdateTable(const QString& table, const QString& keyField);
    QString UpdateTable() const { return FUpdateTable; }
    QString KeyField() const { return FKeyField; }
    void Append();
    void Edit();
    // Post of an edited record stores the changed columns where the key and the values read of
    // those columns still hold; when another connection changed or deleted the record meanwhile
    // it throws ERecordChanged and the record stays in edit state with the values written.
    void Post();
    // After ERecordChanged: reads the record again as stored now, keeping the values written to
    // changed columns; the next Post then stores them over the other change. False when the
    // record is gone.
    bool RefreshEditedRecord();
    // A column that this program stored with a statement of its own while the record is open:
    // the value read and the value in the record both become `value`, so that Post neither
    // writes it back nor takes it for another user's change. In insert state it is written as
    // any other value.
    void AcceptStoredValue(const QString& field, const QVariant& value);
    void Cancel();
    void Delete();
    bool Modified() const { return FModified; }

    // Row buffer access for the grid model.
    int FetchedCount() const { return int(FRows.size()); }
    bool CanFetchMore() const;
    int FetchMore(int count);
    QVariant Value(int row, int column) const;
    int CurrentRow() const { return FRows.empty() ? -1 : FCur; }
    // The grid's row made current: as SetRecNo, but a row the grid shows is taken as it stands
    // while the place of the rows read last is not counted yet.
    void SetCurrentRow(int row);
    // Last and a Locate deep in a paged list read their rows by the list's order and show them
    // before the rows ahead of them are counted: the rows read stand right after the rows known
    // before, and the count moves them to their place (RowsShifted). It is taken once the events
    // waiting are handled (a grid paints the rows first), or before then when a row number is
    // asked for, the list is read past those rows or written, or by CountPlace.
    bool PlaceUncounted() const { return FUncounted.has_value(); }
    void CountPlace();
    bool event(QEvent* event) override;
    // Whether the rows are read in pages, and how many are in memory now.
    bool Paged() const { return FPager != nullptr; }
    qint64 RowsInMemory() const { return FRows.CachedRows(); }
    int PagesRead() const { return FPagesRead; } // since Open
    // Rows of a page read on a jump, the most read at once while reading in order, and the most
    // kept in memory (the defaults suit a grid; set before Open).
    void SetPaging(int pageRows, int maxPageRows, int rowsInMemory);
    // Output columns whose values together are unique in the list's rows (the key of the main
    // table of a list whose joins add no rows): a list read in pages orders its ties by them
    // alone instead of by every column, which the engines plan sooner and serve from an index of
    // the list's order. Set before Open; a name that is not one output column is ignored.
    void SetUniqueKey(const QStringList& fields) { FUniqueKey = fields; }
    // A select of the unique key's columns (in SetUniqueKey's order) over the list's rows, in the
    // list's order and with the list's parameters, made for a list whose joins cost more than
    // finding its rows: each page is then the driver's page of keys, and the list's rows of those
    // keys alone (looked up by the key), in the driver's order; the count is the driver's. It must
    // name the same rows in the same order as the list (its own ties run by the key); when it
    // cannot be read in pages, or the list does not name the key, the list is read without it.
    // SQLite reads a list from its top by stepping the statement itself. Set before Open; empty
    // for none.
    void SetPageDriver(const QString& sql) { FPageDriver = sql; }

    // Called by TDatabase.
    void DatabaseClosing();
    // The connection to the server was lost: the rows read stay, the statement behind them is
    // given up (the list reads no further).
    void ConnectionLost();

    // Conversions shared with the rest of the layer.
    static QVariant ToBindValue(const QVariant& value);
    QVariant FromDbValue(const QVariant& value) const;

Q_SIGNALS:
    void Opened();
    void Closed();
    void RowsFetched(int first, int last);
    void RowInserted(int row);
    void RowRemoved(int row);
    void RowChanged(int row);
    void CurrentChanged(int row);
    // Rows from `row` on moved `delta` rows down: that many rows became known before them.
    void RowsShifted(int row, int delta);
    // The list has fewer rows than it had (its statement was run again and ended sooner): rows
    // from FetchedCount() on are gone. Connected queued by the grid model, since it may be
    // learnt while a grid paints.
    void RowsCut();

private:
    friend class TField;
    friend class TParam;

    // Rows read by the order at a place not yet counted: they stand from statement row `First`
    // on, right after the rows known then; `Anchor` is the provisional place of the first row
    // whose order value is `Target`'s (a Locate), or -1 for the list's last rows (Last).
    struct TUncounted
    {
        qint64 First = 0;
        qint64 Anchor = -1;
        TRowCache::TRow Target;
        TPagedSelect::TOrderColumn Order;
    };
    struct TParsed
    {
        QString Text;
        QStringList Names; // one per positional placeholder
    };
    TParsed Parse() const;
    TParsed Parse(const QString& src) const;
    QVector<QVariant> Binds(const TParsed& parsed) const;
    void RequireDb() const;
    void RequireActive() const;
    [[noreturn]] void Fail(const QString& message) const;
    bool FetchOne();
    void FetchAll();
    TDatabase::TRun OpenPaged(const TParsed& parsed);
    void LoadAt(qint64 serverRow, qint64 want);
    int RevealPaged(int count);
    void RevealServer(qint64 rows);
    void RevealAll();
    void LoadTail();
    void RevealTo(int recNo);
    int LocatePaged(int column, const QVariant& key, bool knownRowsSeen);
    int LocateUncounted(int column, const QVariant& key,
                        const TPagedSelect::TOrderColumn& order, const TRowCache::TRow& target);
    bool LastUncounted();
    bool Recounted();
    void LeaveUncounted(TUncounted uncounted);
    bool FollowsKnownRows(const std::vector<TPagedSelect::TOrderColumn>& order,
                          const std::vector<TRowCache::TRow>& rows) const;
    void DeduceUpdateTable();
    bool FilterOn() const { return FFiltered && !FFilterText.trimmed().isEmpty(); }
    std::unique_ptr<TQueryFilter> BoundFilter(const QSqlRecord& record) const;
    void SetCurrent(int row);
    const QVector<QVariant>& CurrentValues() const;
    void SetFieldValue(int index, const QVariant& value);
    static void OriginalValueCondition(const QString& column, const QVariant& original,
                                       QStringList& where, QVector<QVariant>& values);

    QPointer<TDatabase> FDb;
    QStringList FSql;
    QHash<QString, QVariant> FParams; // keys upper-cased
    TDatabase::TRun FCursor;
    bool FCursorDone = true;
    QStringList FFieldNames;
    TRowCache FRows;
    std::unique_ptr<TQueryPager> FPager; // set while the rows are read in pages
    qint64 FLoadEnd = -1;                // where the last page ended, and its length
    qint64 FLoadLength = 0;
    int FPagesRead = 0;
    std::optional<TUncounted> FUncounted;
    qint64 FPageRows = 256;
    qint64 FMaxPageRows = 32768;
    qint64 FMemoryRows = 65536;
    QStringList FUniqueKey;
    QString FPageDriver;
    int FCur = 0;
    bool FEof = true;
    bool FBof = true;
    TState FState = TState::Inactive;
    QString FUpdateTable;
    QString FKeyField;
    bool FUpdateTableSet = false;
    QString FDeducedFrom; // the text the table and key were last deduced from
    QVector<QVariant> FEditBuffer;
    QVector<bool> FEditChanged;
    int FInsertRow = -1;
    bool FModified = false;
    QString FFilterText;
    TQueryFilter FFilter; // parsed from FFilterText
    bool FFiltered = false;
    std::unique_ptr<TQueryFilter> FRowFilter; // bound to the columns while open, when on
};
