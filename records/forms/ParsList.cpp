/*
 * Builds the statements behind a forms list and a parameters list, and carries out the changes
 * made to form rows, parameters and template values. A list state goes in and a TParsSql comes
 * out, its text and bound values filled side by side, so a condition and its parameter have to be
 * added together. Changes that take several statements run in one transaction scope on the main
 * database and take effect at Commit. Warnings are shown outside those transactions, before one
 * opens or after it is committed.
 */
#include "records/forms/ParsList.h"

#include "core/db/Database.h"
#include "core/db/Query.h"
#include "core/db/SharedQueries.h"
#include "core/db/TableKeys.h"
#include "core/lib/BaseLib.h"
#include "core/lib/BaseLibEdit.h"
#include "core/lib/Lib.h"
#include "core/lib/Lookups.h"
#include "core/lib/Messages.h"
#include "core/shell/MainState.h"
#include "core/ui/Dialogs.h"
#include "core/ui/DictForm.h"
#include "records/forms/ParsData.h"

namespace {

// Picks the comparison from a word inside the search kind, so the same code serves forms and
// parameters with different columns. Blank text, a kind with none of the three words (such as
// "---") or an ID that is no whole number adds nothing, and the list stays unfiltered.
void AddSearch(TParsSql& sql, const QString& kind, const QString& text, const QString& codeColumn,
               const QString& nameColumn, const QString& idColumn)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return;
    if (kind.contains(QStringLiteral("коду"))) {
        sql.Text += QStringLiteral("\nand (%1 like :Code escape '\\')").arg(codeColumn);
        sql.Params.insert(QStringLiteral("Code"),
                          QStringLiteral("%") + EscapeLike(t) + QStringLiteral("%"));
    } else if (kind.contains(QStringLiteral("наименованию"))) {
        // Both sides are raised to upper case, so the case typed does not matter here; the code
        // search above compares the text as typed.
        sql.Text += QStringLiteral("\nand (UPPER(%1) like :Name escape '\\')").arg(nameColumn);
        sql.Params.insert(QStringLiteral("Name"),
                          QStringLiteral("%") + EscapeLike(t.toUpper()) + QStringLiteral("%"));
    } else if (kind.contains(QStringLiteral("ID"))) {
        bool ok = false;
        const qint64 id = t.toLongLong(&ok);
        if (!ok)
            return;
        sql.Text += QStringLiteral("\nand (%1 = :Id)").arg(idColumn);
        sql.Params.insert(QStringLiteral("Id"), double(id));
    }
}

void AddDivision(TParsSql& sql, const QString& column)
{
    // The helper gives the condition lines and puts their values straight into sql.Params, so the
    // lines must go into the same statement.
    QStringList lines;
    AddMainDivFilterList(lines, sql.Params, column);
    for (const QString& line : lines)
        sql.Text += u'\n' + line;
}

int Exists(const QString& statement, const QVariantMap& params)
{
    return SelectInt(statement, params);
}

} // namespace

QStringList ParsSearchKinds()
{
    // These words steer the builders: "формы" or "параметра" decides which list the search applies
    // to, and "коду", "наименованию" or "ID" which column. Rewording an entry without changing
    // those checks would make its search do nothing.
    return {QStringLiteral("по наименованию параметра"),
            QStringLiteral("по коду параметра"),
            QStringLiteral("по ID параметра"),
            QStringLiteral("---"),
            QStringLiteral("по наименованию формы"),
            QStringLiteral("по коду формы"),
            QStringLiteral("по ID формы")};
}

TParsSql BuildPliListSql(const TPliListState& s)
{
    TParsSql sql;
    QString tables = QStringLiteral("PARLISTS");
    AddMainDivTable(tables);
    // The condition that is true for every row lets each later filter start with "and", whichever
    // of them are present.
    sql.Text = QStringLiteral("select *\nfrom %1\nwhere (1=1)").arg(tables);
    if (s.ByKind) {
        sql.Text += QStringLiteral("\nand (PLI_PLT_NO = :KindNo)");
        sql.Params.insert(QStringLiteral("KindNo"), s.KindNo);
    }
    if (s.ValidOnly)
        sql.Text += QStringLiteral("\nand (PLI_VALID = 1)");
    AddDivision(sql, QStringLiteral("PLI_DIV_NO"));
    if (s.SearchKind.contains(QStringLiteral("формы")))
        AddSearch(sql, s.SearchKind, s.SearchText, QStringLiteral("PLI_CODE"),
                  QStringLiteral("PLI_NAME"), QStringLiteral("PLI_NO"));
    // Order is statement text and not a bound value, so it must hold valid sort columns; an empty
    // one would leave "order by" with nothing after it.
    sql.Text += QStringLiteral("\norder by ") + s.Order;
    return sql;
}

TParsSql BuildPasListSql(const TPasListState& s)
{
    TParsSql sql;
    QString tables = QStringLiteral("PARAMETERS P\nleft join OBJECTS on PAS_OBJ_NO = OBJ_NO\n"
                                    "left join UNITS on PAS_UNIT_NO = UNIT_NO\n");
    // With a form chosen, the inner join keeps just that form's parameters. Without one, the left
    // join below also keeps parameters that are in no form, and a parameter held by two forms
    // comes out twice, once for each form row.
    if (s.ByForm) {
        tables += QStringLiteral("join PARLIS on PAS_NO = PIL_PAS_NO and PIL_PLI_NO = :PliNo\n");
        sql.Params.insert(QStringLiteral("PliNo"), s.PliNo);
    } else {
        tables += QStringLiteral("left join PARLIS on PAS_NO = PIL_PAS_NO\n");
    }
    tables += QStringLiteral("left join EREPAR on PIL_EPA_NO = EPA_NO");
    // The division table and the division condition further down depend on the same ByForm test;
    // change them together, as the condition may need that table. A chosen form shows its
    // parameters whatever their division.
    if (!s.ByForm)
        AddMainDivTable(tables);
    sql.Text = QStringLiteral("select P.*, OBJ_NAME, UNIT_DENOTE, EPA_ROW, EPA_COL, PIL_NO, "
                              "PIL_ROW, PIL_WORD1, PIL_WORD2\nfrom %1\nwhere (1=1)")
                   .arg(tables);
    if (s.SearchKind.contains(QStringLiteral("параметра")))
        AddSearch(sql, s.SearchKind, s.SearchText, QStringLiteral("PAS_CODE"),
                  QStringLiteral("PAS_NAME"), QStringLiteral("PAS_NO"));
    if (!s.ByForm)
        AddDivision(sql, QStringLiteral("PAS_DIV_NO"));
    sql.Text += QStringLiteral("\norder by ") + s.Order;
    return sql;
}

bool ParseParsNumber(const QString& text, const QString& field, int& value)
{
    bool ok = false;
    // On failure toInt leaves 0 in value, so callers must go by the result: " 10 " gives 10 and
    // true, "1.5" gives 0, a warning and false.
    value = text.trimmed().toInt(&ok);
    if (!ok)
        ShowWarning(
            QStringLiteral("\"%1\" не является целым числом (поле \"%2\").").arg(text, field));
    return ok;
}

// Three is the least width, not a limit: 7 becomes "007", while 1234 stays "1234".
QString ParsCode(qint64 value)
{
    return QStringLiteral("%1").arg(value, 3, 10, QLatin1Char('0'));
}

QString ParameterDeleteRefusal(double pasNo)
{
    struct TRef
    {
        const char* Table;
        const char* Column;
        const char* What;
    };
    // Checked from top to bottom, and the first table with a reference gives the reason, so the
    // order decides what the user is told when several refer to the parameter.
    const TRef refs[] = {{"PARLIS", "PIL_PAS_NO", "ФОРМА KARVELIN"},
                         {"EREPAR", "EPA_PAS_NO", "ФОРМА EXCEL"},
                         {"ORDPAS", "OPA_PAS_NO", "ЗАПИСЬ или СЧЕТ - НАРЯД"},
                         {"NOTES", "NOTE_PAS_NO", "ЗАПИСЬ В КАРТЕ"}};
    for (const TRef& r : refs)
        if (Exists(QStringLiteral("select count(*) from %1 where %2 = :PasNo")
                       .arg(QLatin1String(r.Table), QLatin1String(r.Column)),
                   {{QStringLiteral("PasNo"), pasNo}}) > 0)
            return QStringLiteral("Удаление параметра %1 невозможно. На указанный ПАРАМЕТР "
                                  "ссылается %2")
                .arg(QString::number(qint64(pasNo)), QString::fromUtf8(r.What));
    return {};
}

bool DeleteParameterRow(double pasNo)
{
    // Key 0 stands for no parameter and is turned down without a message.
    if (pasNo == 0)
        return false;
    const QString refusal = ParameterDeleteRefusal(pasNo);
    if (!refusal.isEmpty()) {
        ShowWarning(refusal);
        return false;
    }
    // Opened after the check and its warning, so no transaction waits on a dialog. Rows pointing
    // at the parameter go before the parameter, and an exception on the way skips Commit.
    TTransactionScope scope(MainDatabase());
    const QVariantMap key{{QStringLiteral("PasNo"), pasNo}};
    ExecSqlText(QStringLiteral("delete from PARLIS where PIL_PAS_NO = :PasNo"), key);
    ExecSqlText(QStringLiteral("delete from EREPAR where EPA_PAS_NO = :PasNo"), key);
    ExecSqlText(QStringLiteral("delete from PARAMETERS where PAS_NO = :PasNo"), key);
    scope.Commit();
    return true;
}

bool DeleteParameterUnguarded(double pasNo)
{
    if (!IsAdmin) {
        ShowWarning(QStringLiteral("Удаление без проверки ссылок доступно только администратору."));
        return false;
    }
    if (pasNo == 0)
        return false;
    TTransactionScope scope(MainDatabase());
    const QVariantMap key{{QStringLiteral("PasNo"), pasNo}};
    ExecSqlText(QStringLiteral("delete from PARLIS where PIL_PAS_NO = :PasNo"), key);
    ExecSqlText(QStringLiteral("delete from EREPAR where EPA_PAS_NO = :PasNo"), key);
    // Removes this parameter's values from whatever entry they are in. The next statement goes by
    // entry instead, and so also takes values of other parameters recorded in this parameter's
    // entries.
    ExecSqlText(QStringLiteral("delete from ORDPAS where OPA_PAS_NO = :PasNo"), key);
    // The card entries made for the parameter go with their values and file links.
    ExecSqlText(QStringLiteral("delete from ORDPAS where OPA_NOTE_NO in "
                               "(select NOTE_NO from NOTES where NOTE_PAS_NO = :PasNo)"),
                key);
    // Matches the key word as well as the number, so links filed under another key with the same
    // number stay. Like the statement above it finds the entries through NOTES, so both must run
    // before NOTES is cleared.
    ExecSqlText(QStringLiteral("delete from FILINN where FIN_TAB_KEY = 'NOTE' and FIN_TAB_NO in "
                               "(select NOTE_NO from NOTES where NOTE_PAS_NO = :PasNo)"),
                key);
    ExecSqlText(QStringLiteral("delete from NOTES where NOTE_PAS_NO = :PasNo"), key);
    ExecSqlText(QStringLiteral("delete from PARAMETERS where PAS_NO = :PasNo"), key);
    scope.Commit();
    return true;
}

QStringList AddParametersToForm(double pliNo, const QList<double>& pasNos, int start, int step,
                                bool pasteWarning)
{
    QStringList warnings;
    const QString form = GetParListName(pliNo);
    TTransactionScope scope(MainDatabase());
    for (int i = 0; i < pasNos.size(); ++i) {
        const double pasNo = pasNos[i];
        if (Exists(QStringLiteral("select count(*) from PARLIS where PIL_PAS_NO = :PasNo and "
                                  "PIL_PLI_NO = :PliNo"),
                   {{QStringLiteral("PasNo"), pasNo}, {QStringLiteral("PliNo"), pliNo}}) > 0) {
            // The paste wording names the parameter by its key; the other is joined from messages
            // 1112 and 1113, registered by AddParsListMessages, around the parameter's name.
            warnings << (pasteWarning
                             ? QStringLiteral("Параметр <%1> в форме <%2> уже существует")
                                   .arg(QString::number(qint64(pasNo)), form)
                             : GetMes(1112) + GetParameterName(pasNo) + GetMes(1113) + form);
            continue;
        }
        // A skipped parameter still uses up its number: with start 10, step 10 and the second of
        // three already in the form, the new rows are 10 and 30.
        TParsDM::AddFormRow(MainDatabase(), NewTableKey(151), pliNo, pasNo, start + step * i);
    }
    scope.Commit();
    // Shown after the commit, so the transaction is not held open while the user reads.
    for (const QString& w : warnings)
        ShowWarning(w);
    return warnings;
}

// PIL_ROW is stored as a number: start 10 and step 5 give the third row "020", which goes in as
// 20. The padding comes back when RecodeParameterCodes makes a code of it. The product is taken in
// 64 bits, and a result beyond int is stored as 0.
void AutoCodeFormRows(const QList<double>& pilNos, int start, int step)
{
    TTransactionScope scope(MainDatabase());
    for (int k = 0; k < pilNos.size(); ++k)
        ExecSqlText(QStringLiteral("update PARLIS set PIL_ROW = :Row where PIL_NO = :PilNo"),
                    {{QStringLiteral("Row"), ParsCode(start + qint64(k) * step).toInt()},
                     {QStringLiteral("PilNo"), pilNos[k]}});
    scope.Commit();
}

// Reads each form row's parameter and number and writes the padded code, so row 7 gives "007". The
// code belongs to the parameter and not to the form row: when two of the given rows hold the same
// parameter, the later one wins.
void RecodeParameterCodes(const QList<double>& pilNos)
{
    TTransactionScope scope(MainDatabase());
    for (double pilNo : pilNos) {
        const QVariantMap key{{QStringLiteral("PilNo"), pilNo}};
        const double pasNo =
            SelectFloat(QStringLiteral("select PIL_PAS_NO from PARLIS where PIL_NO = :PilNo"), key);
        const int row =
            SelectInt(QStringLiteral("select PIL_ROW from PARLIS where PIL_NO = :PilNo"), key);
        ExecSqlText(QStringLiteral("update PARAMETERS set PAS_CODE = :Code where PAS_NO = :PasNo"),
                    {{QStringLiteral("Code"), ParsCode(row)}, {QStringLiteral("PasNo"), pasNo}});
    }
    scope.Commit();
}

// Changes just the owner; the value keeps its own key PRV_NO.
void MoveTemplateValue(double prvNo, double pasNo)
{
    ExecSqlText(QStringLiteral("update PARVALS set PRV_PAR_NO = :PasNo where PRV_NO = :PrvNo"),
                {{QStringLiteral("PasNo"), pasNo}, {QStringLiteral("PrvNo"), prvNo}});
}

// Several texts are fragments: 1111, 1112 and 1115 end in "<" and 1113 begins with ">", so that a
// name can be put between them. AddParametersToForm relies on that shape.
void AddParsListMessages()
{
    AddBuiltInMessages({{1109, "Не выбрана форма Karvelin."},
                        {1110, "Не выделены параметры для включения в форму."},
                        {1111, "Включить выделенные параметры в форму <"},
                        {1112, "Параметр <"},
                        {1113, "> уже включен в форму "},
                        {1114, "Не выделены параметры для исключения из формы."},
                        {1115, "Исключить выделенные параметры из формы <"}});
}
