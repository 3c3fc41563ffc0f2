#pragma once

// The windows that write before their OK and can open a child editor that commits: each is walked
// by the nested editors' table test as {new record, existing record} x {child OK} x {window OK,
// window Cancel}, and after every case no row may point at a missing parent and no stored total
// may differ from its lines (OrphanRows).
//
// A walk file under nested/ registers its windows with KV_NESTED_WALK. The walks run inside the
// NestedEditorsTest fixture: the full schema, the shared modules, client 61 "Иванов Иван", staff
// member 62 "Петров Петр" (the logged-in user's person), tariff 1, service 201 (code "A", 1000)
// and stored course 500 of client 61.

#include "core/ui/Dialogs.h"
#include "core/ui/ModalRunner.h"

#include <QString>

#include <functional>
#include <vector>

struct TNestedWalkContext
{
    TScriptedModalRunner& Runner;
    TScriptedDialogs& Dialogs;
    QString DocsDir; // the documents folder, with a trailing '/'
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
};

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
