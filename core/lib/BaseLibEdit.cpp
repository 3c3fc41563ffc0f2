#include "core/lib/BaseLibEdit.h"

#include "core/lib/RecordChanged.h"

#include "core/db/Database.h"
#include "core/db/Query.h"
#include "core/db/QueryWhole.h"
#include "core/db/SharedQueries.h"
#include "core/lib/BaseLib.h"
#include "core/lib/StoreRefusal.h"
#include "core/ui/Dialogs.h"
#include "core/ui/EditorForm.h"
#include "core/ui/EditorOkWrites.h"
#include "core/ui/ModalRunner.h"

#include <QHash>

#include <algorithm>
#include <exception>
#include <iterator>

QString RecordChangedMessage(const QString& reason, bool exists)
{
    return reason + QLatin1Char(' ') +
           (exists ? QStringLiteral("Ваши изменения не сохранены и остались в окне: нажмите OK, "
                                    "чтобы записать их поверх чужих, или Отмена.")
                   : QStringLiteral("Ваши изменения не сохранены и остались в окне; запись "
                                    "удалена, сохранить их нельзя."));
}

// The rows a step (or a watch) wrote, until it ends; see NoteWrittenRow.
struct TWriteJournal
{
    TDatabase* Db = nullptr;
    TWrittenRows Rows;
};

namespace {

// Open journals, oldest first: the innermost one of a connection is the last of it.
std::vector<std::shared_ptr<TWriteJournal>>& Journals()
{
    static std::vector<std::shared_ptr<TWriteJournal>> journals;
    return journals;
}

std::shared_ptr<TWriteJournal> OpenJournal(TDatabase* db)
{
    auto journal = std::make_shared<TWriteJournal>();
    journal->Db = db;
    Journals().push_back(journal);
    return journal;
}

bool SameRow(const TWrittenRow& a, const QString& table, double key)
{
    return a.Key == key && a.Table.compare(table, Qt::CaseInsensitive) == 0;
}

// A row noted again replaces its note in place.
void AddRow(TWrittenRows& rows, const TWrittenRow& row)
{
    for (TWrittenRow& r : rows)
        if (SameRow(r, row.Table, row.Key)) {
            r = row;
            return;
        }
    rows.append(row);
}

// Ends a journal: its rows pass to the journal that encloses it on the same connection.
void CloseJournal(const std::shared_ptr<TWriteJournal>& journal)
{
    if (!journal)
        return;
    auto& all = Journals();
    const auto it = std::find(all.begin(), all.end(), journal);
    if (it == all.end())
        return;
    for (auto outer = std::make_reverse_iterator(it); outer != all.rend(); ++outer)
        if ((*outer)->Db == journal->Db) {
            for (const TWrittenRow& row : std::as_const(journal->Rows))
                AddRow((*outer)->Rows, row);
            break;
        }
    all.erase(it);
}

TWriteJournal* InnermostJournal(TDatabase* db)
{
    auto& all = Journals();
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        if ((*it)->Db == db)
            return it->get();
    return nullptr;
}

void CheckName(const QString& name)
{
    if (!TDatabase::IsIdentifier(name))
        throw EDatabaseError(QStringLiteral("Недопустимое имя: %1").arg(name));
}

// The row as this transaction sees it; no values when it is gone.
TWrittenRow ReadRow(TDatabase& db, const QString& table, const QString& keyColumn, double key,
                    bool lock = false)
{
    CheckName(table);
    CheckName(keyColumn);
    TWrittenRow row{table, keyColumn, key, {}};
    TQuery q(&db);
    q.SetSql(QStringLiteral("select * from %1 where %2 = :Key%3")
                 .arg(table, keyColumn,
                      lock && db.Engine() == TEngine::PostgreSQL ? QStringLiteral(" for update")
                                                                 : QString()));
    q.SetParam(QStringLiteral("Key"), key);
    q.Open();
    if (!q.Eof())
        for (int i = 0; i < q.FieldCount(); ++i)
            row.Values.insert(q.FieldName(i).toUpper(), q.Fields(i).Value());
    return row;
}

bool SameValue(const QVariant& a, const QVariant& b)
{
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull();
    return a == b || a.toString() == b.toString();
}

bool SameValues(const QVariantMap& now, const QVariantMap& written)
{
    if (now.size() != written.size())
        return false;
    for (auto it = written.cbegin(); it != written.cend(); ++it)
        if (!now.contains(it.key()) || !SameValue(now.value(it.key()), it.value()))
            return false;
    return true;
}

// The transaction part that a Begin step took for a single-record query, until its Post or
// Cancel step ends it.
struct TEditScope
{
    TDatabase* Db = nullptr;
    bool Began = false;
    QString Savepoint;
    // The connection's commit count when the step began, and what its Cancel must do when a
    // child's commit came since.
    quint64 Commits = 0;
    TCancelRemoval Repair;
    // Set by SetCancelRepair on a step begun without a database: no transaction of its own.
    bool RepairOnly = false;
    std::shared_ptr<TWriteJournal> Journal;
};

QHash<const TQuery*, TEditScope>& Scopes()
{
    static QHash<const TQuery*, TEditScope> scopes;
    return scopes;
}

// Ends the step's part of the protocol: its notes pass to the step that encloses it.
TEditScope TakeScope(const TQuery& udi)
{
    TEditScope scope = Scopes().take(&udi);
    CloseJournal(scope.Journal);
    return scope;
}

void BeginScope(TQuery& udi, TDatabase* db)
{
    if (!db)
        return;
    if (const auto it = Scopes().constFind(&udi); it != Scopes().cend()) {
        if (!it->RepairOnly)
            return;
        TakeScope(udi); // left behind by a step that ended elsewhere
    }
    TEditScope scope;
    scope.Db = db;
    scope.Began = db->StartTransaction();
    if (!scope.Began)
        scope.Savepoint = db->Savepoint();
    scope.Commits = db->ContinuedCommits();
    scope.Journal = OpenJournal(db);
    Scopes().insert(&udi, scope);
}

void CommitScope(TQuery& udi)
{
    const TEditScope scope = TakeScope(udi);
    if (!scope.Db)
        return;
    if (scope.Began) {
        scope.Db->Commit();
    } else if (!scope.Savepoint.isEmpty() && scope.Db->InTransaction()) {
        // Opened with the database inside a caller's transaction: the OK commits, and the
        // caller's work so far with it; the caller goes on in a new transaction. A hook of the
        // commit that fails undoes the step's work under its savepoint (nothing of it is stored
        // later) and is told as the store's refusal.
        scope.Db->CommitAndContinue(scope.Savepoint);
    }
}

// `repair`: a Cancel; a refused store ends the step without its repair.
void RollbackScope(TQuery& udi, bool repair = true) noexcept
{
    const TEditScope scope = TakeScope(udi);
    if (!scope.Db)
        return;
    try {
        if (scope.Began)
            scope.Db->Rollback();
        else if (!scope.Savepoint.isEmpty() && scope.Db->InTransaction())
            scope.Db->RollbackToSavepoint(scope.Savepoint);
    } catch (const EDatabaseError&) {
        // Already failing; the caller reports the first error.
    }
    // A child's commit kept part of the step's work: the step's repair removes or mends it.
    if (repair && scope.Repair && scope.Db->ContinuedCommits() != scope.Commits) {
        const TCancelRemoval removal = scope.Repair;
        const TWrittenRows written = scope.Journal ? scope.Journal->Rows : TWrittenRows();
        try {
            RunCancelRepair(*scope.Db,
                            [removal, written](TDatabase& db) { removal(db, written); });
        } catch (...) {
            ShowError(QStringLiteral("Отмена не завершена: сохранённые части записи не удалены."));
        }
    }
}

// Notes the row a single-record query has just stored, on its own step or else on the innermost
// one of its connection.
void NoteStoredRow(TQuery& udi)
{
    TDatabase* db = udi.Database();
    if (!db || udi.UpdateTable().isEmpty() || udi.KeyField().isEmpty() ||
        !udi.HasField(udi.KeyField()))
        return;
    const auto it = Scopes().find(&udi);
    TWriteJournal* journal =
        it != Scopes().end() && it->Journal ? it->Journal.get() : InnermostJournal(db);
    if (!journal)
        return;
    const double key = udi.FieldByName(udi.KeyField()).AsFloat();
    if (key != 0)
        AddRow(journal->Rows, ReadRow(*db, udi.UpdateTable(), udi.KeyField(), key));
}

void CloseQuietly(TQuery& q) noexcept
{
    try {
        if (q.State() != TQuery::TState::Browse && q.Active())
            q.Cancel();
        q.Close();
    } catch (...) {
    }
}

enum class TPostResult { Stored, Refused, Conflict };

// Stores the record and ends the step's transaction part. When the database refuses, everything
// the step began is rolled back, the query is closed and the refusal is shown; Refused then.
// With `keepOnConflict`, a record that another user changed or deleted meanwhile is not stored
// and stays in edit state with the user's values, the step's transaction part still open, the
// record read again as stored now; the reason is shown and Conflict returned. With
// `keepDurable`, a step whose work a child's commit made durable is kept so on any refusal of its
// store. A refusal never runs the step's Cancel repair: only a Cancel removes.
TPostResult PostAndCommitEx(TQuery& udi, bool keepOnConflict, bool keepDurable = false)
{
    const bool durable = keepDurable && StepWorkCommitted(udi);
    try {
        udi.Post();
    } catch (const ERecordChanged& e) {
        // What the refused OK took for its store is given back before anyone waits on the user.
        RunStoreRefusedHooks(udi.Database());
        if (keepOnConflict || durable) {
            bool exists = false;
            bool kept = true;
            try {
                exists = udi.RefreshEditedRecord();
            } catch (const EDatabaseError&) {
                kept = false;
            }
            if (kept) {
                ShowError(RecordChangedMessage(e.Message, exists));
                return TPostResult::Conflict;
            }
        }
        RollbackScope(udi, false);
        CloseQuietly(udi);
        ShowError(QStringLiteral("Запись не сохранена: ") + e.Message);
        return TPostResult::Refused;
    } catch (const EDatabaseError& e) {
        RunStoreRefusedHooks(udi.Database());
        if (durable && udi.Active() && udi.State() != TQuery::TState::Browse) {
            ShowError(QStringLiteral("Запись не сохранена: ") + e.Message +
                      QStringLiteral("\n\nВаши изменения остались в окне."));
            return TPostResult::Conflict;
        }
        RollbackScope(udi, false);
        CloseQuietly(udi);
        ShowError(QStringLiteral("Запись не сохранена: ") + e.Message);
        return TPostResult::Refused;
    } catch (...) {
        RollbackScope(udi, false);
        CloseQuietly(udi);
        throw;
    }
    try {
        NoteStoredRow(udi);
        CommitScope(udi);
    } catch (const EDatabaseError& e) {
        RollbackScope(udi, false);
        CloseQuietly(udi);
        ShowError(QStringLiteral("Запись не сохранена: ") + e.Message);
        return TPostResult::Refused;
    } catch (...) {
        RollbackScope(udi, false);
        CloseQuietly(udi);
        throw;
    }
    udi.Close();
    return TPostResult::Stored;
}

bool PostAndCommit(TQuery& udi)
{
    return PostAndCommitEx(udi, false) == TPostResult::Stored;
}

void LocateKey(TQuery* query, const QString& keyFieldName, double key)
{
    if (query && query->Active() && key != 0)
        query->Locate(keyFieldName, key);
}

// Shows the editor; an exception from the editor's own code cancels the step like a Cancel.
// `again`: shown once more on values the user typed and that are not stored yet. `okSavepoint`
// receives the savepoint under which the editor's OK wrote its own rows before the store.
int ShowEditor(const TEditorFactory& editor, int tag, TQuery& udi, int* tagAfter = nullptr,
               bool again = false, QString* okSavepoint = nullptr)
{
    std::unique_ptr<TEditorForm> form = editor();
    form->Tag = tag;
    SetEditorStoreDatabase(form.get(), Scopes().value(&udi).Db);
    if (again)
        SetEditorShownAgain(form.get());
    const int result = ShowModal(form.get());
    if (tagAfter)
        *tagAfter = form->Tag;
    if (okSavepoint)
        *okSavepoint = EditorOkSavepoint(form.get());
    return result;
}

} // namespace

// --- steps ---------------------------------------------------------------------------------------

void BeginInsert(TQuery& udi, const QString& sequence, const QString& keyField, TDatabase* db)
{
    BeginScope(udi, db);
    try {
        udi.SetParam(QStringLiteral("UdiNo"), QVariant());
        udi.Close();
        udi.Open();
        udi.Append();
        if (!sequence.isEmpty()) {
            TDatabase* keys = db ? db : udi.Database();
            udi.FieldByName(keyField).SetAsFloat(double(keys->NextSequenceValue(sequence)));
        }
    } catch (...) {
        RollbackScope(udi);
        CloseQuietly(udi);
        throw;
    }
}

bool PostInsert(TQuery& udi, TQuery* list, TDatabase*)
{
    const bool stored = PostAndCommit(udi);
    ReopenQuery(list);
    return stored;
}

void CancelInsert(TQuery& udi, TDatabase*)
{
    CloseQuietly(udi);
    RollbackScope(udi, true);
}

void CancelEdit(TQuery& udi, TDatabase* db)
{
    CancelInsert(udi, db);
}

void BeginEditRecord(TQuery& udi, double key, TDatabase* db)
{
    BeginScope(udi, db);
    try {
        udi.Close();
        udi.SetParam(QStringLiteral("UdiNo"), key);
        udi.Open();
        if (udi.Eof())
            throw EDatabaseError(
                QStringLiteral("Запись не найдена: возможно, она удалена другим пользователем"));
        udi.Edit();
    } catch (...) {
        RollbackScope(udi);
        CloseQuietly(udi);
        throw;
    }
}

bool PostEdit(TQuery& udi, TQuery* list, TDatabase*)
{
    const bool stored = PostAndCommit(udi);
    ReopenQuery(list);
    return stored;
}

bool SaveAndContinueEdit(int mode, TQuery& udi, const QString& keyField)
{
    const double key = udi.FieldByName(keyField).AsFloat();
    TDatabase* db = Scopes().value(&udi).Db;
    const bool stored = mode == 1 ? PostInsert(udi, nullptr, db) : PostEdit(udi, nullptr, db);
    if (stored)
        BeginEditRecordKey(udi, db, key);
    return stored;
}

// --- through an editor
// -----------------------------------------------------------------------------

bool InsertViaFormKey(TQuery& udi, TQuery* list, const QString& sequence, const QString& keyField,
                      const TEditorFactory& editor, TDatabase* db, double& newKey)
{
    BeginInsert(udi, sequence, keyField, db);
    newKey = udi.FieldByName(keyField).AsFloat();
    // A refused OK of a record that a child's commit stored already shows the editor again with
    // what the user typed, until it is stored or the user leaves it.
    for (bool again = false;; again = true) {
        int result;
        QString okSavepoint;
        try {
            result = ShowEditor(editor, 1, udi, nullptr, again, &okSavepoint);
        } catch (...) {
            CancelInsert(udi, db);
            throw;
        }
        if (result != 1) {
            CancelInsert(udi, db);
            return false;
        }
        if (udi.Active() && udi.HasField(keyField))
            newKey = udi.FieldByName(keyField).AsFloat(); // the editor may have set it itself
        const TPostResult posted = PostAndCommitEx(udi, false, true);
        if (posted == TPostResult::Conflict) {
            if (!okSavepoint.isEmpty() && db && db->InTransaction())
                db->RollbackToSavepoint(okSavepoint);
            continue;
        }
        ReopenQuery(list);
        if (posted != TPostResult::Stored)
            return false;
        LocateKey(list, keyField, newKey);
        return true;
    }
}

bool InsertViaForm(TQuery& udi, TQuery* list, const QString& sequence, const QString& keyField,
                   const TEditorFactory& editor, TDatabase* db)
{
    double key = 0;
    return InsertViaFormKey(udi, list, sequence, keyField, editor, db, key);
}

bool UpdateViaFormKey(TQuery& udi, TQuery* list, TDatabase* db, const QString& keyFieldName,
                      const TEditorFactory& editor, double key)
{
    BeginEditRecord(udi, key, db);
    int tag = 2;
    bool stored = false;
    // A record that another user changed meanwhile is not stored: the editor comes back with
    // what the user typed, until it is stored or the user leaves it.
    for (bool again = false;; again = true) {
        int result;
        QString okSavepoint;
        try {
            result = ShowEditor(editor, 2, udi, &tag, again, &okSavepoint);
        } catch (...) {
            CancelEdit(udi, db);
            throw;
        }
        if (result != 1) {
            CancelEdit(udi, db);
            break;
        }
        const TPostResult posted = PostAndCommitEx(udi, true, true);
        if (posted == TPostResult::Conflict) {
            // The refused OK's own rows (its audit row) go; the next OK writes them anew.
            if (!okSavepoint.isEmpty() && db && db->InTransaction())
                db->RollbackToSavepoint(okSavepoint);
            continue;
        }
        stored = posted == TPostResult::Stored;
        ReopenQuery(list);
        break;
    }
    if (tag > 2)
        key = tag;
    LocateKey(list, keyFieldName, key);
    return stored;
}

bool UpdateViaForm(TQuery& udi, TQuery& list, const QString& listKeyField,
                   const QString& keyFieldName, const TEditorFactory& editor, TDatabase* db)
{
    const double key = list.FieldByName(listKeyField).AsFloat();
    return UpdateViaFormKey(udi, &list, db, keyFieldName, editor, key);
}

// --- Cancel after a child editor's commit ------------------------------------------------------

void SetCancelRepair(const TQuery& udi, TCancelRemoval repair)
{
    auto it = Scopes().find(&udi);
    if (it == Scopes().end()) {
        // A step begun without a database: the repair runs whenever the step ends unstored.
        TDatabase* db = udi.Database();
        if (!db)
            return;
        TEditScope scope;
        scope.Db = db;
        scope.RepairOnly = true;
        scope.Commits = db->ContinuedCommits();
        scope.Journal = OpenJournal(db);
        it = Scopes().insert(&udi, scope);
    }
    it->Repair = std::move(repair);
}

void SetCancelRepair(const TQuery& udi, TCancelRepair repair)
{
    if (!repair) {
        SetCancelRepair(udi, TCancelRemoval());
        return;
    }
    SetCancelRepair(udi, TCancelRemoval([repair = std::move(repair)](
                                            TDatabase& db, const TWrittenRows&) { repair(db); }));
}

bool StepWorkCommitted(const TQuery& udi)
{
    const auto it = Scopes().constFind(&udi);
    return it != Scopes().cend() && it->Db && it->Db->ContinuedCommits() != it->Commits;
}

void NoteWrittenRow(TDatabase* db, const QString& table, const QString& keyColumn, double key)
{
    if (!db || key == 0)
        return;
    if (TWriteJournal* journal = InnermostJournal(db))
        AddRow(journal->Rows, ReadRow(*db, table, keyColumn, key));
}

void NoteWrittenRowsOf(TDatabase* db, const QString& table, const QString& keyColumn,
                       const QString& parentColumn, double parent,
                       const std::function<bool(double key)>& own)
{
    if (!db || parent == 0)
        return;
    TWriteJournal* journal = InnermostJournal(db);
    if (!journal)
        return;
    CheckName(table);
    CheckName(keyColumn);
    CheckName(parentColumn);
    TQuery q(db);
    q.SetSql(QStringLiteral("select * from %1 where %2 = :Parent").arg(table, parentColumn));
    q.SetParam(QStringLiteral("Parent"), parent);
    SetReadWhole(q, true);
    q.Open();
    const int keyField = q.FindFieldIndex(keyColumn);
    if (keyField < 0)
        return;
    for (; !q.Eof(); q.Next()) {
        const double key = q.Fields(keyField).AsFloat();
        if (key == 0 || (own && !own(key)))
            continue;
        TWrittenRow row{table, keyColumn, key, {}};
        for (int i = 0; i < q.FieldCount(); ++i)
            row.Values.insert(q.FieldName(i).toUpper(), q.Fields(i).Value());
        AddRow(journal->Rows, row);
    }
}

TWrittenRows StepWrittenRows(const TQuery& udi)
{
    const auto it = Scopes().constFind(&udi);
    return it != Scopes().cend() && it->Journal ? it->Journal->Rows : TWrittenRows();
}

TChildCommitWatch::TChildCommitWatch(TDatabase* db) : FDb(db)
{
    if (db)
        FJournal = OpenJournal(db);
    Restart();
}

TChildCommitWatch::~TChildCommitWatch()
{
    CloseJournal(FJournal);
}

bool TChildCommitWatch::Committed() const
{
    return FDb && FDb->ContinuedCommits() != FCount;
}

void TChildCommitWatch::Restart()
{
    FCount = FDb ? FDb->ContinuedCommits() : 0;
}

TWrittenRows TChildCommitWatch::Written() const
{
    return FJournal ? FJournal->Rows : TWrittenRows();
}

bool RemoveWrittenRecord(TDatabase& db, const TWrittenRows& written, const TWrittenRecord& record)
{
    const bool pg = db.Engine() == TEngine::PostgreSQL;
    const auto noted = [&](const QString& table, double key) -> const TWrittenRow* {
        for (const TWrittenRow& r : written)
            if (SameRow(r, table, key))
                return &r;
        return nullptr;
    };
    // Every row of the record, locked, must be one the window wrote, as it wrote it.
    TWrittenRows removed;
    bool foreign = false;
    for (const TWrittenRecord::TPart& part : record.Parts) {
        CheckName(part.Table);
        CheckName(part.KeyColumn);
        QList<double> keys;
        {
            TQuery q(&db);
            q.SetSql(part.MembersSql + (pg ? QStringLiteral(" for update") : QString()));
            for (auto it = part.Params.cbegin(); it != part.Params.cend(); ++it)
                q.SetParam(it.key(), it.value());
            q.Open();
            for (; !q.Eof(); q.Next())
                keys << q.Fields(0).AsFloat();
        }
        for (double key : std::as_const(keys)) {
            const TWrittenRow* mine = noted(part.Table, key);
            if (!mine || !SameValues(ReadRow(db, part.Table, part.KeyColumn, key, true).Values,
                                     mine->Values)) {
                foreign = true;
                break;
            }
            removed << *mine;
        }
        if (foreign)
            break;
    }
    const QString kept =
        QStringLiteral("Отмена не удалила сохранённую запись (%1): ").arg(record.Caption);
    if (foreign) {
        ShowWarning(kept +
                    QStringLiteral("после того как её части были сохранены, другой пользователь "
                                   "добавил или изменил в ней данные. Запись осталась сохранённой "
                                   "целиком; если она не нужна, удалите её."));
        return false;
    }
    if (record.Check) {
        const QString refusal = record.Check(db, removed);
        if (!refusal.isEmpty()) {
            ShowWarning(kept + refusal +
                        QStringLiteral(" Запись осталась сохранённой целиком."));
            return false;
        }
    }
    for (const TWrittenRow& row : std::as_const(removed)) {
        TQuery q(&db);
        q.SetSql(QStringLiteral("delete from %1 where %2 = :Key").arg(row.Table, row.KeyColumn));
        q.SetParam(QStringLiteral("Key"), row.Key);
        q.ExecSql();
    }
    if (record.PutBack)
        record.PutBack(db, removed);
    return true;
}

bool RunCancelRepair(TDatabase& db, const TCancelRepair& repair)
{
    try {
        TTransactionScope tx(&db, TTransactionScope::TMode::Savepoint);
        repair(db);
        tx.Commit();
        // Inside a caller's transaction the repair stays in it: the caller's commit keeps it, and
        // its rollback (which would bring back what the repair removed) runs it again after.
        if (!tx.Began() && db.InTransaction())
            db.RedoAfterRollback([&db, repair] { RunCancelRepair(db, repair); });
        return true;
    } catch (const EDatabaseError& e) {
        ShowError(QStringLiteral("Отмена не завершена: ") + e.Message);
        return false;
    } catch (const std::exception& e) {
        ShowError(QStringLiteral("Отмена не завершена: ") + QString::fromLocal8Bit(e.what()));
        return false;
    } catch (...) {
        ShowError(QStringLiteral("Отмена не завершена: непредвиденная ошибка."));
        return false;
    }
}

// --- delete and details ------------------------------------------------------------------------

void DeleteByKey(TQuery& udi, TQuery* list, const QString& keyField, double key, TDatabase* db)
{
    {
        TTransactionScope scope(db, TTransactionScope::TMode::Savepoint);
        try {
            udi.Close();
            udi.SetParam(QStringLiteral("UdiNo"), key);
            udi.Open();
            if (!udi.Eof())
                udi.Delete();
            udi.Close();
        } catch (...) {
            CloseQuietly(udi);
            throw;
        }
        scope.Commit();
    }
    ReopenAfterDelete(list, keyField);
}

void ExecDetailQueries(const std::vector<TQuery*>& statements, const std::vector<TQuery*>& refresh,
                       TDatabase* db, double masterKey)
{
    TTransactionScope scope(db, TTransactionScope::TMode::Savepoint);
    for (TQuery* st : statements) {
        if (!st)
            continue;
        st->SetParam(QStringLiteral("MasNo"), masterKey);
        st->ExecSql();
    }
    scope.Commit();
    for (TQuery* q : refresh)
        ReopenQuery(q);
}

void CascadeDelete(TQuery& work, const QStringList& tables, const QStringList& keyFields,
                   double key, TDatabase* db, const std::vector<TQuery*>& refresh)
{
    if (tables.size() != keyFields.size())
        throw EDatabaseError(QStringLiteral("Списки таблиц и ключей не совпадают"));
    for (int i = 0; i < tables.size(); ++i)
        if (!TDatabase::IsIdentifier(tables[i]) || !TDatabase::IsIdentifier(keyFields[i]))
            throw EDatabaseError(
                QStringLiteral("Недопустимое имя: %1.%2").arg(tables[i], keyFields[i]));
    TTransactionScope scope(db, TTransactionScope::TMode::Savepoint);
    for (int i = 0; i < tables.size(); ++i) {
        work.Close();
        work.ClearParams();
        // A course's own material lines are those without a stock document: a move's arriving
        // line keeps a line's key in OSF_ORD_NO, and a course's delete must never take it.
        const bool courseStfs = tables[i].compare(u"ORDSTF", Qt::CaseInsensitive) == 0 &&
                                keyFields[i].compare(u"OSF_ORD_NO", Qt::CaseInsensitive) == 0;
        work.SetSql(QStringLiteral("delete from %1 where %2 = :KeyValue%3")
                        .arg(tables[i], keyFields[i],
                             courseStfs ? QStringLiteral(" and OSF_OSB_NO is null") : QString()));
        work.SetParam(QStringLiteral("KeyValue"), key);
        work.ExecSql();
    }
    scope.Commit();
    for (TQuery* q : refresh)
        ReopenQuery(q);
}

// --- reopen and locate ---------------------------------------------------------------------------

void ReopenQuery(TQuery* query)
{
    if (!query)
        return;
    query->Close();
    query->Open();
}

void SetParamAndReopen(TQuery* query, const QString& param, double value)
{
    if (!query)
        return;
    query->SetParam(param, value);
    ReopenQuery(query);
}

void ReopenAndLocateKey(TQuery* query, const QString& keyFieldName, double key)
{
    if (!query)
        return;
    ReopenQuery(query);
    LocateKey(query, keyFieldName, key);
}

void ReopenStatement(TQuery& query, const QString& sql, const QVariantMap& params,
                     const QString& keyFieldName)
{
    const QVariant key = !keyFieldName.isEmpty() && query.Active() && !query.IsEmpty() &&
                                 query.HasField(keyFieldName)
                             ? query.FieldByName(keyFieldName).Value()
                             : QVariant();
    query.Close();
    query.ClearParams();
    query.SetSql(sql);
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        query.SetParam(it.key(), it.value());
    query.Open();
    if (key.isValid() && !key.isNull())
        query.Locate(keyFieldName, key);
}

void ReopenAndLocateField(TQuery* query, const TField& keyField, const QString& keyFieldName)
{
    ReopenAndLocateKey(query, keyFieldName, keyField.AsFloat());
}

void ReopenAndLocate(TQuery* query, const QString& keyFieldName)
{
    if (!query)
        return;
    double key = 0;
    if (query->Active() && !query->IsEmpty())
        key = query->FieldByName(keyFieldName).AsFloat();
    ReopenAndLocateKey(query, keyFieldName, key);
}

void ReopenAfterDelete(TQuery* list, const QString& keyFieldName)
{
    if (!list)
        return;
    double key = 0;
    if (list->Active() && !list->IsEmpty()) {
        list->Prior();
        key = list->FieldByName(keyFieldName).AsFloat();
    }
    ReopenAndLocateKey(list, keyFieldName, key);
}

// --- editors
// ---------------------------------------------------------------------------------------

int OkModalResult(bool changed, bool ask)
{
    if (!changed)
        return 2;
    if (!ask)
        return 1;
    return AskYesNoCancel(QStringLiteral("Сохранить изменения?"), QMessageBox::Yes);
}

int CancelModalResult(bool changed)
{
    if (!changed)
        return 2;
    return AskYesNo(QStringLiteral("Выйти без сохранения изменений?")) ? 2 : 0;
}

bool FirstTime(bool& flag)
{
    if (flag)
        return false;
    flag = true;
    return true;
}

namespace {
// One entry per StartMainTransaction not yet matched by its commit: the transaction it began, if
// it began one.
struct TMainStart
{
    TDatabase* Db;
    bool Began;
    quint64 Serial;
};
std::vector<TMainStart>& MainStarts()
{
    static std::vector<TMainStart> starts;
    return starts;
}
} // namespace

void StartMainTransaction()
{
    TDatabase& db = RequireMainDatabase();
    const bool began = db.StartTransaction();
    MainStarts().push_back({&db, began, db.TransactionSerial()});
}

void CommitMainTransaction()
{
    auto& starts = MainStarts();
    if (starts.empty())
        return; // never ends a transaction that the pair did not begin
    const TMainStart start = starts.back();
    starts.pop_back();
    // Only the transaction this pair began, and only while it is still that one (its owner may
    // have rolled it back and somebody else begun another meanwhile).
    TDatabase* db = MainDatabase();
    if (start.Began && start.Db == db && db->InTransaction() &&
        db->TransactionSerial() == start.Serial)
        db->Commit();
}
