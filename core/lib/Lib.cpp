/*
 * Maintains the ancestor tables of divisions and books, and builds the SQL conditions that narrow
 * a list to a division, a book or a ticked value. A subtree filter joins the ancestor table and
 * asks for one master, so it finds what the closure routines have stored there and not the live
 * parent columns. The filter builders return text and values separately; the Add... routines apply
 * them to a caller's query, with the table part added by a separate call that must be given the
 * same switches. The navigator's shared state supplies the current division for the main filter
 * and for attaching rows. The Init... routines preset a window's numbers, boxes and name fields
 * from the user's options.
 */
#include "core/lib/Lib.h"

#include "core/db/Database.h"
#include "core/db/DbError.h"
#include "core/db/Query.h"
#include "core/db/SharedQueries.h"
#include "core/lib/BaseLib.h"
#include "core/shell/PreData.h"
#include "core/shell/UserRights.h"
#include "core/ui/BaseLibWindows.h"
#include "core/ui/Dialogs.h"

#include <QCheckBox>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QSet>
#include <QTableView>

#include <algorithm>

namespace {

// Right 100020: the division filters of lists stay as the settings preset them.
constexpr int FixedDivFilterRight = 100020;

QString CheckedColumn(const QString& column)
{
    // A column or table name cannot be bound as a parameter and is joined into the SQL text, so it
    // has to pass as a plain identifier first.
    if (!TDatabase::IsIdentifier(column))
        throw EDatabaseError(QStringLiteral("Недопустимое имя столбца в фильтре: ") + column);
    return column;
}

// A parameter name of its own for each column, so that several filters can share a query.
QString ParamFor(const QString& column)
{
    // "DOC_DIV_NO" gives "FltDOCDIVNO".
    return QStringLiteral("Flt") + QString(column).remove(u'_');
}

double ParentOf(const QString& statement, double node)
{
    return SelectFloat(statement, {{QStringLiteral("No"), node}});
}

// The closure rows of one node: itself, every ancestor up to the first parent not above 0, and
// the whole (0). A node met twice ends the walk.
template <typename TParent, typename TInsert>
void AddIndexRows(double node, TParent parentOf, TInsert insert)
{
    // For a chain 7 -> 3 -> 1 -> 0 the rows are (7,7), (3,7), (1,7) and (0,7).
    insert(node, node);
    // The node itself counts as met, so a chain that leads back to it ends there and no pair is
    // inserted twice. Keys are whole numbers held in doubles, hence the conversion for the set.
    QSet<qint64> seen{qint64(node)};
    for (double a = parentOf(node); a > 0 && !seen.contains(qint64(a)); a = parentOf(a)) {
        seen.insert(qint64(a));
        insert(a, node);
    }
    // For node 0 the first insert has already written (0,0).
    if (node != 0)
        insert(0, node);
}

bool InSubtree(double node, double ancestor, const QString& parentStatement)
{
    QSet<qint64> seen;
    // Costs one select for each level climbed. The walk ends before 0, so an ancestor of 0 is
    // never found here, although the closure rows do treat 0 as the master of the whole.
    for (double a = node; a > 0 && !seen.contains(qint64(a)); a = ParentOf(parentStatement, a)) {
        if (a == ancestor)
            return true;
        seen.insert(qint64(a));
    }
    return false;
}

const QString DivParentSql = QStringLiteral("select DIV_DIV_NO from DIVISIONS where DIV_NO = :No");
const QString PalParentSql = QStringLiteral("select PAL_PAL_NO from PAYLISTS where PAL_NO = :No");
const QString ConParentSql = QStringLiteral("select CNT_CNT_NO from CONTRACTS where CNT_NO = :No");

QString NameOf(const QString& statement, double key)
{
    // Key 0 means nothing is chosen: the name is empty and no statement is run.
    return key == 0 ? QString() : SelectStr(statement, {{QStringLiteral("No"), key}});
}
QString DivName(double divNo)
{
    return NameOf(QStringLiteral("select DIV_NAME from DIVISIONS where DIV_NO = :No"), divNo);
}
QString CabName(double cabNo)
{
    return NameOf(QStringLiteral("select CAB_NAME from CABINETS where CAB_NO = :No"), cabNo);
}
void ShowName(QLineEdit* edit, const QString& name)
{
    if (edit)
        edit->setText(name);
}

// Checks first, then asks, then collects the keys, and only then updates. The names are checked
// before anything else because they are joined into the update statement below.
bool ChangeDivision(QTableView* grid, TQuery& query, const QString& table, const QString& keyColumn,
                    const QString& divColumn, bool attach)
{
    CheckedColumn(table);
    CheckedColumn(keyColumn);
    CheckedColumn(divColumn);
    if (!query.Active() || query.IsEmpty()) {
        ShowMessage(QStringLiteral("Список для выполнения действия пуст"));
        return false;
    }
    // Attaching to no division would only detach: the user is told what is missing.
    if (attach && NavigatorState().CurDivNo == 0) {
        ShowMessage(QStringLiteral("Подразделение для прикрепления не выбрано. Выберите "
                                   "подразделение в навигаторе."));
        return false;
    }
    const QString divName = NavigatorState().CurDivName;
    const QString question =
        attach ? QStringLiteral("Прикрепить выделенные записи к подразделению <") + divName +
                     QStringLiteral(">?")
               : QStringLiteral("Открепить выделенные записи от подразделения <") + divName +
                     QStringLiteral(">?");
    if (!AskYesNo(question))
        return false;

    // The selected rows in the order they were selected; the current row alone when none is.
    QList<int> rows = SelectedRowsInOrder(grid);
    // Record numbers count from 1 and grid rows from 0, so the third record is row 2. The position
    // is remembered because reading the keys moves the query.
    const int current = query.RecNo() - 1;
    if (rows.isEmpty())
        rows.append(current);

    // The keys are gathered before the first update, so the updates no longer depend on the
    // position of the list's query.
    QList<QVariant> keys;
    const int keyIndex = query.FindFieldIndex(keyColumn);
    if (keyIndex < 0)
        throw EDatabaseError(QStringLiteral("Нет поля ") + keyColumn);
    for (int row : rows) {
        query.SetRecNo(row + 1);
        keys.append(query.Fields(keyIndex).Value());
    }
    // Puts the list back on the record the user was on.
    query.SetRecNo(current + 1);

    TDatabase& db = RequireMainDatabase();
    TTransactionScope scope(&db);
    // Detaching writes 0 to the selected rows; the navigator's division then serves only for the
    // wording of the question.
    const double divNo = attach ? NavigatorState().CurDivNo : 0;
    for (const QVariant& key : keys)
        ExecSqlText(QStringLiteral("update ") + table + QStringLiteral(" set ") + divColumn +
                        QStringLiteral(" = :DivNo where ") + keyColumn + QStringLiteral(" = :Key"),
                    {{QStringLiteral("DivNo"), divNo}, {QStringLiteral("Key"), key}});
    scope.Commit();
    return true;
}

} // namespace

TNavigatorState& NavigatorState()
{
    // Created at the first call and shared by reference, so a change made through one caller is
    // seen by the others.
    static TNavigatorState state;
    return state;
}

// --- closure rows
// ----------------------------------------------------------------------------------

double GetParentDivNo(double divNo)
{
    return ParentOf(DivParentSql, divNo);
}

double GetParentPalNo(double palNo)
{
    return ParentOf(PalParentSql, palNo);
}

double GetPersonDivNo(double perNo)
{
    return SelectFloat(QStringLiteral("select PRP_DIV_NO from POSPER where PRP_PER_NO = :No"),
                       {{QStringLiteral("No"), perNo}});
}

void InsertDivIndexRow(double master, double detail)
{
    ExecSqlText(QStringLiteral("insert into DIVINDEX (DVI_MAS_NO, DVI_DET_NO) values (:Mas, :Det)"),
                {{QStringLiteral("Mas"), master}, {QStringLiteral("Det"), detail}});
}

void InsertPalIndexRow(double master, double detail)
{
    ExecSqlText(QStringLiteral("insert into PALINDEX (PAI_MAS_NO, PAI_DET_NO) values (:Mas, :Det)"),
                {{QStringLiteral("Mas"), master}, {QStringLiteral("Det"), detail}});
}

void AddDivIndex(double divNo)
{
    AddIndexRows(divNo, GetParentDivNo, InsertDivIndexRow);
}

void AddPalIndex(double palNo)
{
    AddIndexRows(palNo, GetParentPalNo, InsertPalIndexRow);
}

namespace {
// Deletes the old rows and writes the new ones within one transaction scope, committed after the
// last node. The table and the tree are chosen by the statements and the function passed in, which
// have to belong together.
void RebuildIndex(const QString& clear, const QString& keys, void (*add)(double))
{
    TDatabase& db = RequireMainDatabase();
    TTransactionScope scope(&db);
    ExecSqlText(clear);
    TQuery q(&db);
    q.SetSql(keys);
    q.Open();
    // The node list is read completely and its query closed first, because adding a node runs
    // selects and inserts of its own.
    QList<double> nodes;
    for (; !q.Eof(); q.Next())
        nodes.append(q.Fields(0).AsFloat());
    q.Close();
    for (double node : nodes)
        add(node);
    scope.Commit();
}
} // namespace

void RebuildDivIndex()
{
    RebuildIndex(QStringLiteral("delete from DIVINDEX"),
                 QStringLiteral("select DIV_NO from DIVISIONS order by DIV_NO"), AddDivIndex);
}

void RebuildPalIndex()
{
    RebuildIndex(QStringLiteral("delete from PALINDEX"),
                 QStringLiteral("select PAL_NO from PAYLISTS order by PAL_NO"), AddPalIndex);
}

bool IsDivInSubtree(double node, double ancestor)
{
    return InSubtree(node, ancestor, DivParentSql);
}

bool IsConInSubtree(double node, double ancestor)
{
    return InSubtree(node, ancestor, ConParentSql);
}

// --- list filters
// ----------------------------------------------------------------------------------

void TSqlFilter::ApplyTo(TQuery& query) const
{
    // Only conditions and values are applied. The Tables part has to be in the caller's FROM
    // clause already; without it the DVI_ or PAI_ columns of a subtree condition would have no
    // table.
    for (const QString& line : Lines)
        query.AddSql(line);
    for (auto it = Params.begin(); it != Params.end(); ++it)
        query.SetParam(it.key(), it.value());
}

void TSqlFilter::ApplyTo(QStringList& lines, QVariantMap& params) const
{
    lines += Lines;
    for (auto it = Params.begin(); it != Params.end(); ++it)
        params.insert(it.key(), it.value());
}

TSqlFilter DivFilter(const QString& column, bool byDiv, double divNo, bool withChildren)
{
    TSqlFilter f;
    // With the filter off nothing is added, and the column name is not checked either.
    if (!byDiv)
        return f;
    const QString col = CheckedColumn(column);
    // Without children, division 0 selects the records whose column holds 0, which is what
    // detaching writes.
    if (!withChildren) {
        const QString p = ParamFor(col);
        f.Lines << QStringLiteral("and (") + col + QStringLiteral(" = :") + p + u')';
        f.Params.insert(p, divNo);
        return f;
    }
    // The closure table joins on the record's division as the detail and the chosen division as
    // the master. With the chain 7 -> 3 -> 1, choosing 3 finds records of 3 and 7. Table and
    // parameter names are fixed, so a query can take one such condition.
    f.Tables = QStringLiteral(", DIVINDEX");
    f.Lines << QStringLiteral("and (DVI_MAS_NO = :FltDviMasNo)")
            << QStringLiteral("and (DVI_DET_NO = ") + col + u')';
    f.Params.insert(QStringLiteral("FltDviMasNo"), divNo);
    return f;
}

TSqlFilter MainDivFilter(const QString& column)
{
    // The state is read at this moment, so the table part and the conditions of one query must be
    // built without a navigator change between them.
    const TNavigatorState& s = NavigatorState();
    return DivFilter(column, s.ByDiv, s.CurDivNo, s.ByChild);
}

TSqlFilter PalFilter(bool withSubBooks, double palNo, const QString& bookColumn)
{
    TSqlFilter f;
    const QString col = CheckedColumn(bookColumn);
    // The same join as for divisions, over the closure of the books. There is no switched-off
    // case: book 0 alone selects rows whose column holds 0.
    if (withSubBooks) {
        f.Tables = QStringLiteral(", PALINDEX");
        f.Lines << QStringLiteral("and (PAI_DET_NO = ") + col + u')'
                << QStringLiteral("and (PAI_MAS_NO = :FltPaiMasNo)");
        f.Params.insert(QStringLiteral("FltPaiMasNo"), palNo);
    } else {
        const QString p = ParamFor(col);
        f.Lines << QStringLiteral("and (") + col + QStringLiteral(" = :") + p + u')';
        f.Params.insert(p, palNo);
    }
    return f;
}

TSqlFilter CheckedFilter(const QString& column, bool checked, const QVariant& value)
{
    TSqlFilter f;
    if (!checked)
        return f;
    const QString col = CheckedColumn(column);
    const QString p = ParamFor(col);
    f.Lines << QStringLiteral("  and (") + col + QStringLiteral(" = :") + p + u')';
    f.Params.insert(p, value);
    return f;
}

void AddMainDivTable(QString& tables)
{
    // Only the table part is used, and it does not depend on the column; DIV_NO is there to pass
    // the identifier check.
    tables += MainDivFilter(QStringLiteral("DIV_NO")).Tables;
}

void AddMainDivFilter(TQuery& query, const QString& column)
{
    MainDivFilter(column).ApplyTo(query);
}

void AddMainDivFilterList(QStringList& lines, QVariantMap& params, const QString& column)
{
    MainDivFilter(column).ApplyTo(lines, params);
}

void AddDivTable(QString& tables, bool byDiv, bool withChildren)
{
    // Must stay the same condition as the one under which DivFilter uses DIVINDEX. A table joined
    // without its conditions would multiply the rows of the list.
    if (byDiv && withChildren)
        tables += QStringLiteral(", DIVINDEX");
}

void AddDivFilter(TQuery& query, const QString& column, bool byDiv, double divNo, bool withChildren)
{
    DivFilter(column, byDiv, divNo, withChildren).ApplyTo(query);
}

void AddCheckedFilter(TQuery& query, const QString& column, bool checked, const QVariant& value)
{
    CheckedFilter(column, checked, value).ApplyTo(query);
}

void AddPalTable(QString& tables, bool withSubBooks)
{
    // Has to be called with the same switch as AddPalFilter, whose conditions name this table.
    if (withSubBooks)
        tables += QStringLiteral(", PALINDEX");
}

void AddPalFilter(TQuery& query, bool withSubBooks, double palNo)
{
    PalFilter(withSubBooks, palNo).ApplyTo(query);
}

// --- presets -------------------------------------------------------------------------------------

TFilterOptions TFilterOptions::FromSettings()
{
    TFilterOptions o;
    TPreDM* pre = PreDM();
    // Without loaded settings the zeros stand: no box is preset and no default division or room is
    // given.
    if (!pre || !pre->TabOptQuery().Active() || pre->TabOptQuery().IsEmpty())
        return o;
    TQuery& q = pre->TabOptQuery();
    o.DocByDiv = q.FieldByName(QStringLiteral("OPT_DOC_BY_DIV")).AsInteger();
    o.JobByDiv = q.FieldByName(QStringLiteral("OPT_JOB_BY_DIV")).AsInteger();
    o.JobByCab = q.FieldByName(QStringLiteral("OPT_JOB_BY_CAB")).AsInteger();
    o.DivNo = q.FieldByName(QStringLiteral("OPT_DIV_NO")).AsFloat();
    o.CabNo = q.FieldByName(QStringLiteral("OPT_CAB_NO")).AsFloat();
    return o;
}

void InitDocDivFilter(double& divNo, QCheckBox* box, QLineEdit* divName, const TFilterOptions& opt)
{
    // A division given by the caller wins; the user's own one is taken only when the option is 1.
    if (divNo == 0 && opt.DocByDiv == 1)
        divNo = opt.DivNo;
    if (box) {
        // The order matters: the option 0 clears the box even when a division was given. With
        // division 12 and option 0 the box ends up clear, while the number and the name still show
        // 12.
        if (divNo != 0)
            box->setChecked(true);
        if (opt.DocByDiv == 0)
            box->setChecked(false);
        if (HasUserFunction(FixedDivFilterRight))
            box->setEnabled(false);
    }
    ShowName(divName, DivName(divNo));
}

void InitJobDivCabFilter(double& divNo, double& cabNo, QCheckBox* divBox, QLineEdit* cabName,
                         QLineEdit* divName, QCheckBox* cabBox, const TFilterOptions& opt)
{
    // Here the user's defaults are taken whatever the options say; the options decide only whether
    // the boxes are ticked.
    if (divNo == 0)
        divNo = opt.DivNo;
    if (cabNo == 0)
        cabNo = opt.CabNo;
    ShowName(divName, DivName(divNo));
    ShowName(cabName, CabName(cabNo));
    if (divBox) {
        divBox->setChecked(opt.JobByDiv == 1);
        // The right overrides the option: the box is ticked and locked, even when the option has
        // just cleared it.
        if (HasUserFunction(FixedDivFilterRight)) {
            divBox->setChecked(true);
            divBox->setEnabled(false);
        }
    }
    if (cabBox)
        cabBox->setChecked(opt.JobByCab == 1);
}

void InitJobCabFilter(double& cabNo, QCheckBox* cabBox, QLineEdit* cabName,
                      const TFilterOptions& opt)
{
    // The room default depends on its option here, unlike in the combined preset above. The box is
    // only ever ticked, never cleared, so with no room it keeps the state the window gave it.
    if (cabNo == 0 && opt.JobByCab == 1)
        cabNo = opt.CabNo;
    if (cabBox && cabNo != 0)
        cabBox->setChecked(true);
    ShowName(cabName, CabName(cabNo));
}

void InitJobDivFilter(double& divNo, QCheckBox* divBox, QLineEdit* divName,
                      const TFilterOptions& opt)
{
    // The same rule as for the room: a given division stays, and the default needs option 1.
    if (divNo == 0 && opt.JobByDiv == 1)
        divNo = opt.DivNo;
    if (divBox && divNo != 0)
        divBox->setChecked(true);
    ShowName(divName, DivName(divNo));
}

// --- attach and detach
// -----------------------------------------------------------------------------

bool AttachToDivision(QTableView* grid, TQuery& query, const QString& table,
                      const QString& keyColumn, const QString& divColumn)
{
    return ChangeDivision(grid, query, table, keyColumn, divColumn, true);
}

bool DetachFromDivision(QTableView* grid, TQuery& query, const QString& table,
                        const QString& keyColumn, const QString& divColumn)
{
    return ChangeDivision(grid, query, table, keyColumn, divColumn, false);
}
