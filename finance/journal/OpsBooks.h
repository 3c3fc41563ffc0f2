#pragma once

// Books of operations (PAYLISTS, a tree by PAL_PAL_NO with its closure PALINDEX), the operations
// filed into them (PAYLIS) and the journal's marks over many operations. Every change of the tree
// keeps PAYLISTS, PAL_CHILDS and the closure in step in one transaction.

#include <QList>
#include <QString>

class TDatabase;

// Whether the book (with its nested books) holds so many operations that the journal lists it
// best by walking its own order (TOpsFilter::ManyInBook); counts no further than it needs.
bool BookHoldsMany(double palNo, bool withSubBooks);

struct TBookRow
{
    double No = 0;
    double ParentNo = 0; // 0: a top-level book
    QString Code, Name;
    double DivNo = 0;
    QString TotStr1, TotStr2;
};

// A new book under `row.ParentNo` (its key `row.No`, or drawn from PAL_NO_SEQ when 0): the row,
// the parent's child count and the closure rows. The new key.
double InsertBook(const TBookRow& row);
// Code, name, division and the report lines of an existing book.
void UpdateBook(const TBookRow& row);
// The in-place rename, the name bound as typed.
void RenameBook(double palNo, const QString& name);
TBookRow ReadBook(double palNo);

enum class TBookRefusal { None, NoBook, HasChildren, Cycle, SameParent };
// Refused for key 0 and for a book with nested books; otherwise the book goes with its operation
// links, closure rows and project rows, and its parent counts one child less.
TBookRefusal DeleteBook(double palNo);
// Puts `palNo` under `newParent` (0: the top level): refused onto the book itself or below one of
// its own descendants; the child counts of both parents and the closure follow.
TBookRefusal MoveBook(double palNo, double newParent);
// Whether `node` is `ancestor` or lies below it.
bool IsPalInSubtree(double node, double ancestor);

// Books in projects (PALCNT) and books attached to divisions: only top-level books take part.
enum class TProjectResult { Added, Duplicate, NoBook, NoProject, NotTopLevel };
// Puts the book into the project; a pair already there is refused.
TProjectResult AddBookToProject(double palNo, double cntNo);
// Takes the book out of the project; true when a row was removed.
bool RemoveBookFromProject(double palNo, double cntNo);
// PAL_DIV_NO of the book (division 0: none).
void SetBookDivision(double palNo, double divNo);

enum class TFileResult { Filed, Duplicate, NoBook };
// Files an operation into a book; a pair already there is left alone.
TFileResult FileOperation(double palNo, double psaNo);
// Takes an operation out of a book; true when a link was removed.
bool UnfileOperation(double palNo, double psaNo);

// The rights of the transfer mark: setting it, clearing it.
constexpr int OpsSetMoveRight = 100087; // "ДОСТУП / ОПЛАТА / Право установить признак %"
constexpr int OpsClearMoveRight = 100088; // "ДОСТУП / ОПЛАТА / Право снять признак %"

// The verification mark (PSA_CHECK) of the operations, in one transaction. Setting it (1) needs
// right PsaRight::Verify, taking it off (0) PsaRight::Unverify: without it nothing is written and
// EDatabaseError says which right is missing.
void SetCheckMarks(const QList<double>& psaNos, int value);
// The transfer mark (PSA_MOVE) of the operations and, for one with an account, the account's
// ORD_MOVE and every operation of that account, in one transaction. Setting it (1) needs
// OpsSetMoveRight, clearing it (0) OpsClearMoveRight, refused as SetCheckMarks is.
void SetMoveMarks(const QList<double>& psaNos, int value);
