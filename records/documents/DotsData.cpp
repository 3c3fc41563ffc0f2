/*
 * Builds the SELECT statements behind the folder tree and the document list, and runs the small
 * updates that change folders, documents and the links between them. The two builders touch no
 * database: they return text with named placeholders plus a map of values, so whoever runs the
 * query must bind both together. The change functions run their statements at once. Documents hang
 * on folders through DOTLIS and folders on projects through DLICNT, so including and excluding
 * write link rows, never the document or folder itself. DTL_CHILDS is a stored counter, which
 * adding and deleting folders must keep in step.
 */
#include "records/documents/DotsData.h"

#include "core/db/Database.h"
#include "core/db/SharedQueries.h"
#include "core/lib/BaseLib.h"
#include "core/lib/Lib.h"
#include "core/ui/Dialogs.h"
#include "core/ui/DictForm.h"

#include <QDateTime>

TDotsSql BuildFolderLevelSql(const TFolderLevelState& s)
{
    TDotsSql sql;
    const bool top = s.Parent == 0;
    QString from = QStringLiteral("from DOTLISTS");
    QStringList lines;
    // The project filter wins when both filters are set. Below the top neither applies, so opening
    // a folder lists all its subfolders.
    if (top && s.ByCnt) {
        from += QStringLiteral(", DLICNT");
        lines << QStringLiteral("and (DCN_DTL_NO = DTL_NO)")
              << QStringLiteral("and (DCN_CNT_NO = :CntNo)");
        sql.Params.insert(QStringLiteral("CntNo"), s.CntNo);
    } else if (top && s.ByDiv) {
        const TSqlFilter div = DivFilter(QStringLiteral("DTL_DIV_NO"), true, s.DivNo, s.ByChild);
        from += div.Tables;
        div.ApplyTo(lines, sql.Params);
    }
    sql.Text = QStringLiteral("select DOTLISTS.* ") + QLatin1Char('\n') + from +
               QStringLiteral("\nwhere (DTL_DTL_NO = :Parent)");
    sql.Params.insert(QStringLiteral("Parent"), s.Parent);
    // Each filter line begins with "and", so these can only follow the where clause written above.
    for (const QString& line : lines)
        sql.Text += QLatin1Char('\n') + line;
    sql.Text += QStringLiteral("\norder by DTL_CODE");
    return sql;
}

// The result is pasted into the SQL as text, since a column name can't be bound; hence the fixed
// list of columns. For example, "dot_name" with "desc" gives "DOT_NAME DESC". Any direction other
// than DESC sorts ascending, and an unknown column drops the given direction too.
QString DotListOrder(const QString& column, const QString& direction)
{
    static const QStringList columns{QStringLiteral("DOT_DATE"), QStringLiteral("DOT_NUMBER"),
                                     QStringLiteral("DOT_NAME"), QStringLiteral("DOT_CODE"),
                                     QStringLiteral("DOT_FILENAME")};
    const QString c = column.toUpper();
    if (!columns.contains(c))
        return QStringLiteral("DOT_DATE DESC, DOT_CODE ASC");
    return c + (direction.toUpper() == QLatin1String("DESC") ? QStringLiteral(" DESC")
                                                             : QStringLiteral(" ASC"));
}

TDotsSql BuildDotListSql(const TDotListState& s)
{
    TDotsSql sql;
    QString from = QStringLiteral("from DOCTEMPLETS");
    TSqlFilter div;
    // A folder's list ignores the division filter: div stays empty and DOTLIS is joined instead.
    if (s.ByFolder) {
        from += QStringLiteral(", DOTLIS");
    } else {
        div = DivFilter(QStringLiteral("DOT_DIV_NO"), s.ByDiv, s.DivNo, s.ByChild);
        from += div.Tables;
    }
    QStringList lines;
    if (s.Private) {
        lines << QStringLiteral("where (DOT_USE_NO = :UserPerNo)");
        sql.Params.insert(QStringLiteral("UserPerNo"), s.UserPerNo);
    } else {
        lines << QStringLiteral("where (DOT_USE_NO = 0)");
    }
    // Both dates must be valid, otherwise the period is dropped as a whole. With From and To both
    // 5 March, the bounds are 5 March 00:00 and 6 March 00:00, one full day.
    if (s.ByDate && s.From.isValid() && s.To.isValid()) {
        // The whole end day is listed: the end bound is the start of the following day. Ending
        // at the end date's midnight hid every document registered today from the default
        // period, which ends today (a mended fault).
        lines << QStringLiteral("and (DOT_DATE >= :DateFrom)")
              << QStringLiteral("and (DOT_DATE < :DateTo)");
        sql.Params.insert(QStringLiteral("DateFrom"), QDateTime(s.From, QTime(0, 0)));
        sql.Params.insert(QStringLiteral("DateTo"), QDateTime(s.To.addDays(1), QTime(0, 0)));
    }
    // In SQL a null DOT_TYPE fails "<> 0", so the null test keeps such rows among the documents.
    // All adds no condition.
    if (s.Kinds == TDotKinds::Templates)
        lines << QStringLiteral("and (DOT_TYPE = 0)");
    else if (s.Kinds == TDotKinds::Documents)
        lines << QStringLiteral("and ((DOT_TYPE <> 0) or (DOT_TYPE is null))");
    // The text may match anywhere in the column. A name is compared in upper case on both sides, a
    // code as typed. Blank text means no search.
    const QString text = s.SearchText.trimmed();
    if (!text.isEmpty()) {
        if (s.SearchKind == 0)
            lines << QStringLiteral("and (DOT_CODE like :SchText escape '\\')");
        else
            lines << QStringLiteral("and (UPPER(DOT_NAME) like :SchText escape '\\')");
        sql.Params.insert(QStringLiteral("SchText"),
                          QStringLiteral("%") +
                              EscapeLike(s.SearchKind == 0 ? text : text.toUpper()) +
                              QStringLiteral("%"));
    }
    if (s.ByFolder) {
        lines << QStringLiteral("and (DTIL_DOT_NO = DOT_NO)")
              << QStringLiteral("and (DTIL_DTL_NO = :Folder)");
        // With no current folder the key becomes -1 in place of 0, which keeps the list empty
        // instead of dropping the folder condition.
        sql.Params.insert(QStringLiteral("Folder"), s.Folder != 0 ? s.Folder : -1.0);
    } else {
        div.ApplyTo(lines, sql.Params);
    }
    sql.Text = QStringLiteral("select DOCTEMPLETS.*\n") + from + QLatin1Char('\n') +
               lines.join(QLatin1Char('\n')) + QStringLiteral("\norder by ") +
               (s.Order.isEmpty() ? QStringLiteral("DOT_DATE DESC, DOT_CODE ASC") : s.Order);
    return sql;
}

// --- changes -------------------------------------------------------------------------------------

namespace {

// Serves numeric keys only; RenameFolder builds its map by hand because it also binds a string.
QVariantMap Keys(std::initializer_list<std::pair<const char*, double>> keys)
{
    QVariantMap map;
    for (const auto& [name, value] : keys)
        map.insert(QString::fromLatin1(name), value);
    return map;
}

} // namespace

// Without coalesce a null counter would stay null after adding 1; with it, null becomes 1.
void AddFolderChild(double parent)
{
    ExecSqlText(
        QStringLiteral("update DOTLISTS set DTL_CHILDS = coalesce(DTL_CHILDS, 0) + 1 where DTL_NO "
                       "= :Parent"),
        Keys({{"Parent", parent}}));
}

// Counts the real child rows rather than relying on DTL_CHILDS.
bool CheckNoSubfolders(double folder)
{
    if (SelectInt(QStringLiteral("select count(*) from DOTLISTS where DTL_DTL_NO = :Folder"),
                  Keys({{"Folder", folder}})) == 0)
        return true;
    ShowWarning(QStringLiteral("Удаление невозможно. Папка содержит вложенные папки. Чтобы удалить "
                               "папку сначала удалите все ее вложенные папки."));
    return false;
}

// Does not look for subfolders itself, so call CheckNoSubfolders first. The documents survive, as
// only their links to this folder go. The counter is lowered only when above 0, so it can't turn
// negative and a null stays null.
void DeleteFolderRows(double parent, double folder)
{
    TTransactionScope scope(&RequireMainDatabase());
    ExecSqlText(QStringLiteral("delete from DOTLISTS where DTL_NO = :Folder"),
                Keys({{"Folder", folder}}));
    ExecSqlText(QStringLiteral("delete from DOTLIS where DTIL_DTL_NO = :Folder"),
                Keys({{"Folder", folder}}));
    ExecSqlText(QStringLiteral("update DOTLISTS set DTL_CHILDS = DTL_CHILDS - 1 where DTL_NO = "
                               ":Parent and DTL_CHILDS > 0"),
                Keys({{"Parent", parent}}));
    scope.Commit();
}

// A name longer than 128 characters is cut without notice.
void RenameFolder(double folder, const QString& name)
{
    ExecSqlText(QStringLiteral("update DOTLISTS set DTL_NAME = :Name where DTL_NO = :Folder"),
                {{QStringLiteral("Name"), name.left(128)}, {QStringLiteral("Folder"), folder}});
}

// Changes this one row; subfolders keep their own division.
void SetFolderDivision(double folder, double divNo)
{
    ExecSqlText(QStringLiteral("update DOTLISTS set DTL_DIV_NO = :DivNo where DTL_NO = :Folder"),
                Keys({{"DivNo", divNo}, {"Folder", folder}}));
}

// Looks for the pair first, so including a document twice adds no second link and the list join
// doesn't show it twice.
bool IncludeInFolder(double folder, double dotNo)
{
    const QVariantMap keys = Keys({{"Folder", folder}, {"DotNo", dotNo}});
    if (SelectInt(QStringLiteral("select count(*) from DOTLIS where DTIL_DTL_NO = :Folder and "
                                 "DTIL_DOT_NO = :DotNo"),
                  keys) > 0)
        return false;
    ExecSqlText(QStringLiteral("insert into DOTLIS (DTIL_DTL_NO, DTIL_DOT_NO) values (:Folder, "
                               ":DotNo)"),
                keys);
    return true;
}

// A missing link is no error: the delete then matches no rows.
void ExcludeFromFolder(double folder, double dotNo)
{
    ExecSqlText(QStringLiteral("delete from DOTLIS where DTIL_DTL_NO = :Folder and DTIL_DOT_NO = "
                               ":DotNo"),
                Keys({{"Folder", folder}, {"DotNo", dotNo}}));
}

// Returns false, writing nothing, when the pair is already linked. The new row is what makes a top
// folder appear under the project filter of BuildFolderLevelSql.
bool AttachFolderToProject(double project, double folder)
{
    const QVariantMap keys = Keys({{"Cnt", project}, {"Folder", folder}});
    if (SelectInt(QStringLiteral("select count(*) from DLICNT where DCN_CNT_NO = :Cnt and "
                                 "DCN_DTL_NO = :Folder"),
                  keys) > 0)
        return false;
    ExecSqlText(
        QStringLiteral("insert into DLICNT (DCN_CNT_NO, DCN_DTL_NO) values (:Cnt, :Folder)"), keys);
    return true;
}

void DetachFolderFromProject(double project, double folder)
{
    ExecSqlText(
        QStringLiteral("delete from DLICNT where DCN_DTL_NO = :Folder and DCN_CNT_NO = :Cnt"),
        Keys({{"Cnt", project}, {"Folder", folder}}));
}

// Removes the document from every folder that holds it, unlike ExcludeFromFolder, which drops one
// link. Folder counters need no change, since they count subfolders.
void DeleteDocumentRows(double dotNo)
{
    TTransactionScope scope(&RequireMainDatabase());
    ExecSqlText(QStringLiteral("delete from DOTLIS where DTIL_DOT_NO = :DotNo"),
                Keys({{"DotNo", dotNo}}));
    ExecSqlText(QStringLiteral("delete from DOCTEMPLETS where DOT_NO = :DotNo"),
                Keys({{"DotNo", dotNo}}));
    scope.Commit();
}
