/*
 * Keeps the tree of books, the links that file operations in books and books under projects, and
 * two marks on operations. A change to the tree touches several tables, so the book's row, the
 * child count of its parent and the PALINDEX rows are written inside one transaction and committed
 * together. Expected refusals come back as enum values before anything is written, while a missing
 * right for a mark throws. Operations themselves are never created or deleted here; filing only
 * adds or removes a link.
 */
#include "finance/journal/OpsBooks.h"

#include "core/db/Database.h"
#include "core/db/DbError.h"
#include "core/db/Query.h"
#include "core/db/SharedQueries.h"
#include "core/lib/BaseLib.h"
#include "core/lib/Lib.h"
#include "core/shell/UserRights.h"
#include "finance/PsaData.h"

namespace {
// A key of 0 means "none" and is stored as null.
QVariant NullableKey(double key)
{
    return key != 0 ? QVariant(key) : QVariant();
}

// A mark is written only by a holder of its right, whatever the caller checked.
void RequireMarkRight(int right, const char* name)
{
    if (!HasUserFunction(right))
        throw EDatabaseError(QStringLiteral("Ограничение доступа: #%1 ").arg(right) +
                             QString::fromUtf8(name));
}

// Keeps PAL_CHILDS in step when a book appears under a parent or leaves it. A parent of 0 is the
// top level, which has no row to update. The coalesce matters because null plus 1 would stay null.
void AddChildCount(double palNo, int delta)
{
    if (palNo <= 0)
        return;
    ExecSqlText(QStringLiteral("update PAYLISTS set PAL_CHILDS = coalesce(PAL_CHILDS, 0) + :D "
                               "where PAL_NO = :N"),
                {{QStringLiteral("D"), delta}, {QStringLiteral("N"), palNo}});
}
} // namespace

bool BookHoldsMany(double palNo, bool withSubBooks)
{
    // Beyond this many operations a walk of the list's order meets the book's rows soon enough.
    constexpr int Many = 5000;
    if (palNo <= 0)
        return false;
    const TSqlFilter pal = PalFilter(withSubBooks, palNo);
    // The always true condition gives the filter's lines a where clause to continue, however many
    // there are.
    QString sql = QStringLiteral("select COUNT(*) from (select 1 as ONE from PAYLIS") + pal.Tables +
                  QStringLiteral(" where (1 = 1)");
    for (const QString& line : pal.Lines)
        sql += u' ' + line;
    // The limit sits inside the subquery, so counting stops at 5000 rows however large the book
    // is. A book of 4999 gives false, one of 5000 or more counts exactly 5000 and gives true.
    sql += QStringLiteral(" limit %1) LINKS").arg(Many);
    return SelectInt(sql, pal.Params) >= Many;
}

double InsertBook(const TBookRow& row)
{
    TDatabase& db = RequireMainDatabase();
    TTransactionScope scope(&db);
    // A number given by the caller is used as the key; 0 takes the next one from the sequence.
    const double key =
        row.No != 0 ? row.No
                    : static_cast<double>(db.NextSequenceValue(QStringLiteral("PAL_NO_SEQ")));
    // The new book starts with no children of its own. The parent is stored as given, so a
    // top-level book holds 0 here and not null, unlike the division.
    ExecSqlText(QStringLiteral("insert into PAYLISTS (PAL_NO, PAL_PAL_NO, PAL_CODE, PAL_NAME, "
                               "PAL_CHILDS, PAL_DIV_NO, PAL_TOTSTR1, PAL_TOTSTR2) values (:N, :P, "
                               ":C, :Name, 0, :Div, :T1, :T2)"),
                {{QStringLiteral("N"), key},
                 {QStringLiteral("P"), row.ParentNo},
                 {QStringLiteral("C"), row.Code},
                 {QStringLiteral("Name"), row.Name},
                 {QStringLiteral("Div"), NullableKey(row.DivNo)},
                 {QStringLiteral("T1"), row.TotStr1},
                 {QStringLiteral("T2"), row.TotStr2}});
    AddChildCount(row.ParentNo, 1);
    AddPalIndex(key);
    scope.Commit();
    return key;
}

// Leaves the parent alone: moving a book also changes child counts and the index, which is
// MoveBook's work.
void UpdateBook(const TBookRow& row)
{
    ExecSqlText(QStringLiteral("update PAYLISTS set PAL_CODE = :C, PAL_NAME = :Name, PAL_DIV_NO = "
                               ":Div, PAL_TOTSTR1 = :T1, PAL_TOTSTR2 = :T2 where PAL_NO = :N"),
                {{QStringLiteral("N"), row.No},
                 {QStringLiteral("C"), row.Code},
                 {QStringLiteral("Name"), row.Name},
                 {QStringLiteral("Div"), NullableKey(row.DivNo)},
                 {QStringLiteral("T1"), row.TotStr1},
                 {QStringLiteral("T2"), row.TotStr2}});
}

void RenameBook(double palNo, const QString& name)
{
    ExecSqlText(QStringLiteral("update PAYLISTS set PAL_NAME = :Name where PAL_NO = :N"),
                {{QStringLiteral("Name"), name}, {QStringLiteral("N"), palNo}});
}

TBookRow ReadBook(double palNo)
{
    TBookRow r;
    TQuery q(&RequireMainDatabase());
    q.SetSql(QStringLiteral("select PAL_NO, PAL_PAL_NO, PAL_CODE, PAL_NAME, PAL_DIV_NO, "
                            "PAL_TOTSTR1, PAL_TOTSTR2 from PAYLISTS where PAL_NO = :N"));
    q.SetParam(QStringLiteral("N"), palNo);
    q.Open();
    // An unknown number gives a default row, not an error.
    if (q.Eof())
        return r;
    r.No = q.Fields(0).AsFloat();
    r.ParentNo = q.Fields(1).AsFloat();
    r.Code = q.Fields(2).AsString();
    r.Name = q.Fields(3).AsString();
    r.DivNo = q.Fields(4).AsFloat();
    r.TotStr1 = q.Fields(5).AsString();
    r.TotStr2 = q.Fields(6).AsString();
    return r;
}

// Deletes only a book without child books, so no subtree is left hanging. Its links to operations
// and projects go with it, while the operations stay in PATSALDO.
TBookRefusal DeleteBook(double palNo)
{
    if (palNo <= 0)
        return TBookRefusal::NoBook;
    const QVariantMap key{{QStringLiteral("N"), palNo}};
    if (SelectInt(QStringLiteral("select COUNT(*) from PAYLISTS where PAL_PAL_NO = :N"), key) > 0)
        return TBookRefusal::HasChildren;
    // Read before the delete, since the book's own row holds its parent.
    const double parent = GetParentPalNo(palNo);
    TDatabase& db = RequireMainDatabase();
    TTransactionScope scope(&db);
    ExecSqlText(QStringLiteral("delete from PAYLIS where PAIL_PAL_NO = :N"), key);
    ExecSqlText(QStringLiteral("delete from PALINDEX where PAI_DET_NO = :N"), key);
    ExecSqlText(QStringLiteral("delete from PALCNT where PCN_PAL_NO = :N"), key);
    ExecSqlText(QStringLiteral("delete from PAYLISTS where PAL_NO = :N"), key);
    AddChildCount(parent, -1);
    scope.Commit();
    return TBookRefusal::None;
}

// Climbs from the node towards the top, and a book counts as part of its own subtree. With 7 under
// 3 and 3 under 1, asking for 7 in 3 is true at the second step; asking for 3 in 7 passes 3 and 1,
// reaches 0 and is false.
bool IsPalInSubtree(double node, double ancestor)
{
    // The walk stops at the top and at a book met twice (a damaged chain).
    QList<double> seen;
    for (double cur = node; cur > 0 && !seen.contains(cur); cur = GetParentPalNo(cur)) {
        if (cur == ancestor)
            return true;
        seen << cur;
    }
    return false;
}

TBookRefusal MoveBook(double palNo, double newParent)
{
    if (palNo <= 0)
        return TBookRefusal::NoBook;
    // Refuses the book itself and any book below it as the new parent, since either would cut the
    // branch off in a loop. A new parent of 0 passes, as the climb then has no step, and the book
    // moves to the top level.
    if (IsPalInSubtree(newParent, palNo))
        return TBookRefusal::Cycle;
    const double oldParent = GetParentPalNo(palNo);
    if (oldParent == newParent)
        return TBookRefusal::SameParent;
    TDatabase& db = RequireMainDatabase();
    TTransactionScope scope(&db);
    ExecSqlText(QStringLiteral("update PAYLISTS set PAL_PAL_NO = :P where PAL_NO = :N"),
                {{QStringLiteral("P"), newParent}, {QStringLiteral("N"), palNo}});
    // Either side may be the top level; AddChildCount then does nothing for it.
    AddChildCount(oldParent, -1);
    AddChildCount(newParent, 1);
    // A move changes the chain of ancestors for the books below as well, so the index is rebuilt
    // and not just extended for one book as in InsertBook.
    RebuildPalIndex();
    scope.Commit();
    return TBookRefusal::None;
}

// Only a top-level book can be linked to a project. The checks run in a fixed order and the first
// that fails names the result, so a child book gives NotTopLevel even when the link exists.
TProjectResult AddBookToProject(double palNo, double cntNo)
{
    if (palNo <= 0)
        return TProjectResult::NoBook;
    if (cntNo <= 0)
        return TProjectResult::NoProject;
    if (GetParentPalNo(palNo) != 0)
        return TProjectResult::NotTopLevel;
    const QVariantMap pair{{QStringLiteral("Cnt"), cntNo}, {QStringLiteral("Pal"), palNo}};
    TDatabase& db = RequireMainDatabase();
    TTransactionScope scope(&db);
    if (SelectInt(QStringLiteral("select COUNT(*) from PALCNT where PCN_CNT_NO = :Cnt and "
                                 "PCN_PAL_NO = :Pal"),
                  pair) > 0)
        return TProjectResult::Duplicate;
    ExecSqlText(QStringLiteral("insert into PALCNT (PCN_CNT_NO, PCN_PAL_NO) values (:Cnt, :Pal)"),
                pair);
    scope.Commit();
    return TProjectResult::Added;
}

// True when a link was really removed, false when there was none.
bool RemoveBookFromProject(double palNo, double cntNo)
{
    return ExecSqlText(QStringLiteral("delete from PALCNT where PCN_PAL_NO = :Pal and "
                                      "PCN_CNT_NO = :Cnt"),
                       {{QStringLiteral("Pal"), palNo}, {QStringLiteral("Cnt"), cntNo}}) > 0;
}

// A division of 0 clears the field to null.
void SetBookDivision(double palNo, double divNo)
{
    ExecSqlText(QStringLiteral("update PAYLISTS set PAL_DIV_NO = :Div where PAL_NO = :N"),
                {{QStringLiteral("Div"), NullableKey(divNo)}, {QStringLiteral("N"), palNo}});
}

// The duplicate check is on the pair, so one operation may be filed in several books but only once
// in each.
TFileResult FileOperation(double palNo, double psaNo)
{
    if (palNo <= 0)
        return TFileResult::NoBook;
    const QVariantMap pair{{QStringLiteral("Pal"), palNo}, {QStringLiteral("Psa"), psaNo}};
    TDatabase& db = RequireMainDatabase();
    TTransactionScope scope(&db);
    if (SelectInt(QStringLiteral("select COUNT(*) from PAYLIS where PAIL_PAL_NO = :Pal and "
                                 "PAIL_PSA_NO = :Psa"),
                  pair) > 0)
        return TFileResult::Duplicate;
    ExecSqlText(QStringLiteral("insert into PAYLIS (PAIL_PAL_NO, PAIL_PSA_NO) values (:Pal, :Psa)"),
                pair);
    scope.Commit();
    return TFileResult::Filed;
}

// Removes the link from this book alone; links to other books stay. False means the operation was
// not filed here.
bool UnfileOperation(double palNo, double psaNo)
{
    TQuery q(&RequireMainDatabase());
    q.SetSql(QStringLiteral("delete from PAYLIS where PAIL_PAL_NO = :Pal and PAIL_PSA_NO = :Psa"));
    q.SetParam(QStringLiteral("Pal"), palNo);
    q.SetParam(QStringLiteral("Psa"), psaNo);
    return q.ExecSql() > 0;
}

void SetCheckMarks(const QList<double>& psaNos, int value)
{
    // Setting and clearing need different rights, chosen by whether the value is 0. The check
    // comes before the transaction and applies to an empty list too.
    RequireMarkRight(value ? PsaRight::Verify : PsaRight::Unverify,
                     value ? "Право верификации" : "Право снять верификацию");
    TDatabase& db = RequireMainDatabase();
    // One transaction covers the whole list, so the marks are committed together.
    TTransactionScope scope(&db);
    for (double no : psaNos)
        ExecSqlText(QStringLiteral("update PATSALDO set PSA_CHECK = :V where PSA_NO = :N"),
                    {{QStringLiteral("V"), value}, {QStringLiteral("N"), no}});
    scope.Commit();
}

// The mark belongs to the account as much as to the operation, so it spreads. If operations 10 and
// 11 share account 5, marking 10 alone also marks account 5 and operation 11, and clearing spreads
// the same way.
void SetMoveMarks(const QList<double>& psaNos, int value)
{
    RequireMarkRight(value ? OpsSetMoveRight : OpsClearMoveRight,
                     value ? "Право установить признак %" : "Право снять признак %");
    TDatabase& db = RequireMainDatabase();
    TTransactionScope scope(&db);
    for (double no : psaNos) {
        const QVariantMap v{{QStringLiteral("V"), value}, {QStringLiteral("N"), no}};
        ExecSqlText(QStringLiteral("update PATSALDO set PSA_MOVE = :V where PSA_NO = :N"), v);
        const double account =
            SelectFloat(QStringLiteral("select PSA_ORD_NO from PATSALDO where PSA_NO = :N"),
                        {{QStringLiteral("N"), no}});
        // An operation without an account keeps its own mark and has nothing to spread to; the
        // loop goes on with the next one.
        if (account == 0)
            continue;
        const QVariantMap a{{QStringLiteral("V"), value}, {QStringLiteral("A"), account}};
        ExecSqlText(QStringLiteral("update ORDERS set ORD_MOVE = :V where ORD_NO = :A"), a);
        ExecSqlText(QStringLiteral("update PATSALDO set PSA_MOVE = :V where PSA_ORD_NO = :A"), a);
    }
    scope.Commit();
}
