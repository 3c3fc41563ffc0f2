#pragma once

// The windows that write before their OK and can open a child editor that commits: each is walked
// by the nested editors' table test on a new and on an existing record, its child confirmed, and
// the window then ended as the case says:
// - OK, or Cancel;
// - Cancel after another workstation (a second connection) took from a lot the window made or
//   added a line to the record, between the child's commit and the Cancel: the Cancel removes
//   nothing of that record, keeps it whole and stored, and says so in one message. On SQLite the
//   open window holds the file's write lock, so the other workstation's write is refused there
//   and the case is a plain Cancel;
// - an OK the database refuses (a constraint of the record's table), then OK again once it no
//   longer refuses: the window stays open with its work (one that closes for its store is shown
//   again with it) and removes nothing, and its second OK stores what a plain OK stores.
// In every case what the child committed is read through the second connection (so that it is
// truly committed) before the window ends; after every case no row may point at a missing parent
// and no stored total may differ from its lines (OrphanRows).
//
// A walk file under nested/ registers its windows with KV_NESTED_WALK. The walks run inside the
// NestedEditorsTest fixture: the full schema, the shared modules, client 61 "Иванов Иван", staff
// member 62 "Петров Петр" (the logged-in user's person), tariff 1, service 201 (code "A", 1000)
// and stored course 500 of client 61.

#include "core/ui/Dialogs.h"
#include "core/ui/ModalRunner.h"

#include <QAbstractButton>
#include <QDialog>
#include <QString>

#include <functional>
#include <vector>

class TDatabase;
struct TNestedWalk;

// How a case ends its window.
enum class TWalkEnd {
    Ok,
    Cancel,
    CancelAfterOtherWrote, // Cancel after the second connection's write (TNestedWalk::OtherWrite)
    OkRefusedFirst,        // an OK the database refuses, then OK again
};

struct TNestedWalkContext
{
    TScriptedModalRunner& Runner;
    TScriptedDialogs& Dialogs;
    QString DocsDir; // the documents folder, with a trailing '/'
    // Set by the table test for each case.
    TDatabase* Other = nullptr; // the second connection ("another workstation")
    const TNestedWalk* Walk = nullptr;
    bool WasNew = false;
    TWalkEnd End = TWalkEnd::Ok;
    bool Ended = false;      // EndWalkWindow ran
    bool OtherWrote = false; // the second connection's write went through
    // The messages shown before that Cancel: its message may come once the window has closed
    // (a window that closes for its store is ended by the edit protocol after it closes).
    int MessagesBeforeCancel = 0;
    // A window that closes for its store (the edit protocol) is shown again by a refused store.
    bool AwaitShownAgain = false;
    bool ShownAgain = false;
};

struct TNestedWalk
{
    const char* Window;
    // Stores the record that the "existing" cases open; its key.
    std::function<double(TNestedWalkContext&)> MakeExisting;
    // Opens the window on `key` (0: a new record), writes what the window writes before its OK,
    // opens a child editor that commits and confirms it, then ends the window with OK (`ok`) or
    // Cancel, answering its questions. Returns the record's key as the window knew it.
    std::function<double(TNestedWalkContext&, double key, bool ok)> Walk;
    // What must hold after the walk beside the orphan check: the record with its parts after OK;
    // after Cancel nothing of a new record, and an existing one as its children left it.
    std::function<void(TNestedWalkContext&, double key, bool wasNew, bool ok)> Check;
    // The table whose row the window's OK writes (a refusing constraint is put on it).
    const char* Table = nullptr;
    // What the child committed, as another workstation reads it through `other`, between the
    // child's commit and the window's end.
    std::function<void(TDatabase& other, double key, bool wasNew)> Committed;
    // Another workstation's write into the record between the child's commit and the window's
    // Cancel: a take from a lot the window made, or a line added to the record (none for a
    // window without lines).
    std::function<void(TDatabase& other, double key)> OtherWrite = {};
    // What must hold after that Cancel when the write went through: the record stored whole, the
    // child's work and the other workstation's with it.
    std::function<void(TNestedWalkContext&, double key, bool wasNew)> KeptWithOther = {};
};

// Ends the walk's window as the case asks (ctx.End), after reading what the child committed
// through the second connection. `beforeCancel` queues the answers the window's Cancel asks for.
// Returns whether the window closed.
bool EndWalkWindow(TNestedWalkContext& ctx, QDialog* window, double key, QAbstractButton* ok,
                   QAbstractButton* cancel, const std::function<void()>& beforeCancel = {});

std::vector<TNestedWalk>& NestedWalks();

inline bool RegisterNestedWalk(TNestedWalk walk)
{
    NestedWalks().push_back(std::move(walk));
    return true;
}

#define KV_NESTED_WALK_CAT2(a, b) a##b
#define KV_NESTED_WALK_CAT(a, b) KV_NESTED_WALK_CAT2(a, b)
#define KV_NESTED_WALK(...)                                                                        \
    static const bool KV_NESTED_WALK_CAT(NestedWalkRegistered, __LINE__) =                         \
        RegisterNestedWalk(TNestedWalk{__VA_ARGS__})
