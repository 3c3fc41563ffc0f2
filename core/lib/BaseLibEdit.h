#pragma once

// The single-record edit protocol: every dictionary, list and card window changes the database
// this way. The record is loaded into a live single-record query ("select * from T where
// T_NO = :UdiNo"), a modal editor is shown on it, and the editor's answer decides whether the
// record and everything the editor wrote meanwhile is stored; then the list is reopened and
// positioned on the record.
//
// Transactions: a step given the database starts a transaction when none is active and then owns
// it. Inside a caller's transaction (an editor opened from another editor) it joins through a
// savepoint: the editor's Cancel undoes only the editor's work, and its OK commits, which stores
// the caller's work so far too; the caller goes on in a new transaction (TDatabase::
// CommitAndContinue), so that its own Cancel undoes only what came after. What the user confirmed
// in the inner editor is therefore kept whatever the caller does next. A database error rolls
// back what the step began and leaves the single-record query closed; a refused store is shown
// through the dialogs service and reported by a false result, other errors are thrown as
// EDatabaseError.
//
// `db` may be null everywhere: no transaction is then started, committed or rolled back, and the
// editor's writes join the caller's transaction, kept or undone with it. Every list query may be
// null.

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <vector>

class QWidget;
class TDatabase;
class TEditorForm;
class TField;
class TQuery;
struct TWriteJournal;

// Creates the editor for one modal showing ("editor class").
using TEditorFactory = std::function<std::unique_ptr<TEditorForm>()>;

template <typename TForm> TEditorFactory EditorOf()
{
    return [] { return std::unique_ptr<TEditorForm>(new TForm()); };
}

// --- insert and update through an editor -----------------------------------------------------
// `sequence` names the key's sequence (empty: the editor sets the key itself); `keyField` is the
// key column of the single-record query, also used to locate the new row in the list.
bool InsertViaForm(TQuery& udi, TQuery* list, const QString& sequence, const QString& keyField,
                   const TEditorFactory& editor, TDatabase* db);
// As InsertViaForm; the drawn key is returned even when the user cancels.
bool InsertViaFormKey(TQuery& udi, TQuery* list, const QString& sequence, const QString& keyField,
                      const TEditorFactory& editor, TDatabase* db, double& newKey);
// The key is the list's current `listKeyField`; the list is positioned by `keyFieldName`.
bool UpdateViaForm(TQuery& udi, TQuery& list, const QString& listKeyField,
                   const QString& keyFieldName, const TEditorFactory& editor, TDatabase* db);
bool UpdateViaFormKey(TQuery& udi, TQuery* list, TDatabase* db, const QString& keyFieldName,
                      const TEditorFactory& editor, double key);

// --- the steps, usable alone ------------------------------------------------------------------
void BeginInsert(TQuery& udi, const QString& sequence, const QString& keyField, TDatabase* db);
// Store the record; false (the error shown, everything the step began undone) when refused.
bool PostInsert(TQuery& udi, TQuery* list, TDatabase* db);
void CancelInsert(TQuery& udi, TDatabase* db);
void CancelEdit(TQuery& udi, TDatabase* db);
void BeginEditRecord(TQuery& udi, double key, TDatabase* db);
inline void BeginEditRecordKey(TQuery& udi, TDatabase* db, double key)
{
    BeginEditRecord(udi, key, db);
}
bool PostEdit(TQuery& udi, TQuery* list, TDatabase* db);
// Stores the record (mode 1 as an insert, else as an update) and opens it again for editing, so
// that the editor stays open on the stored record (an "apply" button).
bool SaveAndContinueEdit(int mode, TQuery& udi, const QString& keyField);

// --- Cancel after a child editor's commit ------------------------------------------------------
// A child editor opened with the database commits at its OK, and so stores whatever its caller
// wrote before it; the caller's rollback then undoes only what came after. What the caller's
// Cancel must do beyond that is its repair, run in a transaction of its own after the rollback and
// only when such a commit came between the step's begin and its Cancel:
// - a new record: remove the record and every row that exists only as its part, and put back
//   what the window wrote into rows that existed before it, as its own delete would; what stands
//   on its own and was confirmed in a child (a client, an organisation) stays;
// - an existing record: bring what it stores beside its lines (totals) in line with the lines
//   that are stored.
// The removal is no rollback: the rows were committed, other workstations may have seen them and
// built on them. It removes only the rows the window itself wrote (RemoveWrittenRecord), and only
// when nobody else wrote or changed a row of the record meanwhile. An OK the database refuses
// never runs it: the window stays open with its work.
using TCancelRepair = std::function<void(TDatabase& db)>;

// A row the window wrote: its table, its own key and its values as the window left them.
struct TWrittenRow
{
    QString Table;
    QString KeyColumn;
    double Key = 0;
    QVariantMap Values; // every column, as read back in the writing transaction
};
using TWrittenRows = QList<TWrittenRow>;
// The repair of a step that also gets the rows the step and its children wrote (a commit may have
// kept them), in the order first written.
using TCancelRemoval = std::function<void(TDatabase& db, const TWrittenRows& written)>;

// Registers the repair of the step begun on `udi` (BeginInsert / BeginEditRecord with a
// database); it is forgotten when the step ends. A step begun without a database gets one that
// runs whenever the step ends without a store: a window that posts its record for its own
// reasons registers the repair when it posts.
void SetCancelRepair(const TQuery& udi, TCancelRepair repair);
void SetCancelRepair(const TQuery& udi, TCancelRemoval repair);
// Whether a commit made part of the step's work durable since the step began.
bool StepWorkCommitted(const TQuery& udi);

// Notes a row the window wrote (inserted or changed) in the open transaction of `db`: its values
// are read back now. The note goes to the innermost step (or watch) open on the connection; when
// a step ends, stored or not, its notes pass to the step that encloses it. A row the protocol
// stores through a single-record query is noted by the protocol itself; a window notes what it
// writes with statements of its own (and notes a row again after it changed it).
void NoteWrittenRow(TDatabase* db, const QString& table, const QString& keyColumn, double key);
// Notes the same way every row of `table` whose `parentColumn` is `parent` and that `own` takes
// for the window's own (all of them without `own`), read back in one statement: a record's lines
// noted at each commit cost one reading, not one per line.
void NoteWrittenRowsOf(TDatabase* db, const QString& table, const QString& keyColumn,
                       const QString& parentColumn, double parent,
                       const std::function<bool(double key)>& own = {});
// The rows noted on the step begun on `udi` so far.
TWrittenRows StepWrittenRows(const TQuery& udi);

// The same for a window that keeps its transaction itself: remembers the commit count when made
// (or Restart()ed) and tells whether a child's commit came since; the rows noted meanwhile are
// its own (Written) until it is destroyed.
class TChildCommitWatch
{
public:
    explicit TChildCommitWatch(TDatabase* db);
    ~TChildCommitWatch();
    TChildCommitWatch(const TChildCommitWatch&) = delete;
    TChildCommitWatch& operator=(const TChildCommitWatch&) = delete;
    bool Committed() const;
    void Restart();
    TWrittenRows Written() const;

private:
    TDatabase* FDb;
    quint64 FCount = 0;
    std::shared_ptr<TWriteJournal> FJournal;
};

// A new record left by Cancel after a commit kept part of it: what RemoveWrittenRecord removes.
struct TWrittenRecord
{
    // How the record is worded in the message ("Документ № 12").
    QString Caption;
    // Its tables, in the order their rows go (parts first, the record's own row last), each with
    // a select of the key column that finds every row of the record now, whoever wrote it.
    struct TPart
    {
        QString Table;
        QString KeyColumn;
        QString MembersSql;
        QVariantMap Params;
    };
    QList<TPart> Parts;
    // Run after the rows are locked and found the window's own, before anything is removed: a
    // count of what the removal takes (a lot's stock, under the lot's lock); a text refuses the
    // removal and is told.
    std::function<QString(TDatabase& db, const TWrittenRows& removed)> Check;
    // Run after the removal: what the window wrote into rows that existed is put back.
    std::function<void(TDatabase& db, const TWrittenRows& removed)> PutBack;
};
// Removes the rows of the record that the window wrote, by their own keys, in the transaction
// open on `db`, each locked first (FOR UPDATE; an embedded file is under its write lock). Where
// the record has a row the window did not write, or one of its rows differs from what the
// window wrote, or the check refuses, nothing is removed: the record stays whole and stored, and
// the user is told once. True when removed.
bool RemoveWrittenRecord(TDatabase& db, const TWrittenRows& written, const TWrittenRecord& record);

// Runs a repair in a transaction of its own and keeps it. Inside a caller's transaction the
// repair joins it, so that nothing of the caller's open work is committed by it; the caller's
// commit keeps it, and a rollback of the caller runs it again after the rollback, so that no
// rollback brings back what it removed. A failure is shown and undone; false then.
bool RunCancelRepair(TDatabase& db, const TCancelRepair& repair);

// --- delete and detail maintenance --------------------------------------------------------------
// Never asks: callers ask first (AskYesNo) and check references first (CheckNoRefsOr).
void DeleteByKey(TQuery& udi, TQuery* list, const QString& keyField, double key, TDatabase* db);
// Runs each statement with its parameter MasNo set to the master key, in one transaction, then
// reopens the queries to refresh.
void ExecDetailQueries(const std::vector<TQuery*>& statements, const std::vector<TQuery*>& refresh,
                       TDatabase* db, double masterKey);
// "delete from <table i> where <key field i> = <key>" for each pair, in order, in one
// transaction. Names must be identifiers; the key is bound.
void CascadeDelete(TQuery& work, const QStringList& tables, const QStringList& keyFields,
                   double key, TDatabase* db, const std::vector<TQuery*>& refresh = {});

// --- reopen and locate (all ignore a null query) ------------------------------------------------
void ReopenQuery(TQuery* query);
inline void ReopenTable(TQuery* table)
{
    ReopenQuery(table);
}
void SetParamAndReopen(TQuery* query, const QString& param, double value);
void ReopenAndLocate(TQuery* query, const QString& keyFieldName);
void ReopenAndLocateKey(TQuery* query, const QString& keyFieldName, double key);
// Opens the query on a built statement with its bound values and, when a key field is named,
// stays on the row that was current before (if the new rows still hold it).
void ReopenStatement(TQuery& query, const QString& sql, const QVariantMap& params,
                     const QString& keyFieldName = QString());
// The key is taken from a field (of this or another query) before the reopen.
void ReopenAndLocateField(TQuery* query, const TField& keyField, const QString& keyFieldName);
// Steps to the prior row, remembers its key, reopens and locates it unless it is 0.
void ReopenAfterDelete(TQuery* list, const QString& keyFieldName);
inline void ReopenAtPrior(TQuery* query, const QString& keyFieldName)
{
    ReopenAfterDelete(query, keyFieldName);
}

// --- editors -------------------------------------------------------------------------------------
// OK: not changed 2; changed without asking 1; changed and asking "Сохранить изменения?" with
// Yes 1, No 2, Cancel 0.
int OkModalResult(bool changed, bool ask);
// Cancel or close: not changed 2; changed asks "Выйти без сохранения изменений?": Yes 2, No 0.
int CancelModalResult(bool changed);
// True once: sets the flag when it is still false.
bool FirstTime(bool& flag);
inline bool FirstActivation(QWidget*, bool& flag)
{
    return FirstTime(flag);
}
void StartMainTransaction();
void CommitMainTransaction();
