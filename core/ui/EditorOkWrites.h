#pragma once

// What an editor's OK writes before its record is stored (its audit row and the like) is written
// under a savepoint of its own, so that a store refused afterwards takes it back: a refused
// store leaves no log row, and the next OK writes it anew.
//
// The edit protocol names the connection whose transaction holds the editor's record; an editor
// without one (or outside a transaction) takes no savepoint.

#include <QString>

class TDatabase;
class TEditorForm;

void SetEditorStoreDatabase(TEditorForm* form, TDatabase* db);
// Takes the savepoint for the writes of the OK now pressed (before its AfterOk).
void BeginEditorOkWrites(TEditorForm* form);
// The savepoint of the last OK's writes; empty when none was taken.
QString EditorOkSavepoint(const TEditorForm* form);
// Takes back what the last OK wrote before its store, when that store was refused.
void UndoEditorOkWrites(TEditorForm* form);
// Marks an editor shown again after a refused store with the values the user typed: they are not
// stored yet, so the editor stays changed whatever its own showing marks (many editors clear the
// mark as they are shown), and its OK stores them.
void SetEditorShownAgain(TEditorForm* form);
// Whether the editor is shown again so (a new record's editor then keeps the values it holds and
// sets no defaults over them).
bool EditorShownAgain(const TEditorForm* form);
