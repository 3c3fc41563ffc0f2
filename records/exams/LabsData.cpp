/*
 * Builds the SQL for three linked lists (examination lists, the examinations of persons in them,
 * the recorded values), changes the records behind them and fills the Excel report. The builders
 * return text and named parameters together in a TLabsSql, adding one condition per filter that is
 * switched on. A clicked column goes through TitleOrder to become an order field, and SafeOrder
 * checks the clause before it joins the text. Deletes of values run through DeleteNotesWhere
 * inside a TTransactionScope of the calling method, while the addressee and project methods open
 * no transaction themselves. For the report, LoadExamExcelForm must succeed first, since
 * FillExamSheet takes its start row and columns from the form it fills.
 */
#include "records/exams/LabsData.h"

#include "core/db/Database.h"
#include "core/db/DbError.h"
#include "core/db/Query.h"
#include "core/db/SharedQueries.h"
#include "core/lib/BaseLib.h"
#include "core/lib/LibData.h"
#include "core/report/ExcelLib.h"
#include "core/shell/UserRights.h"
#include "core/ui/DictForm.h"
#include "records/ListWindowParts.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace {

// Gives midnight at the start of the day, so that a plain date can be compared with a date-time
// column. An invalid date gives an invalid value; the list builders test both dates before they
// get here.
QVariant DayStart(const QDate& date)
{
    return QDateTime(date, QTime(0, 0));
}

// An order clause made of the window's own field names only; anything else gives the default.
QString SafeOrder(const QString& order, const QString& fallback)
{
    // The order text is pasted into the SQL and can't be a parameter, so its shape is checked from
    // end to end. "LLI_DATE_S DESC, LLI_CODE" passes; an empty text, a lower-case "desc", a quote,
    // bracket or semicolon gives the fallback. Field names are not looked up here, TitleOrder does
    // that.
    static const QRegularExpression allowed(QStringLiteral("^[A-Za-z0-9_.]+( (ASC|DESC))?"
                                                           "(, *[A-Za-z0-9_.]+( (ASC|DESC))?)*$"));
    return allowed.match(order.trimmed()).hasMatch() ? order.trimmed() : fallback;
}

// Both ends are inclusive and both are midnight values. The parameter names are fixed, so one
// statement can carry one period: a second call would overwrite the dates of the first.
void AddPeriod(TLabsSql& sql, const QString& column, const QDate& from, const QDate& to)
{
    sql.Text += QStringLiteral("\nand (%1 >= :DateS)\nand (%1 <= :DateF)").arg(column);
    sql.Params.insert(QStringLiteral("DateS"), DayStart(from));
    sql.Params.insert(QStringLiteral("DateF"), DayStart(to));
}

// The parameter map for statements whose sole parameter is :No. DeleteNotesWhere relies on that
// name in every condition it is given.
QVariantMap Key(double value)
{
    return {{QStringLiteral("No"), value}};
}

// The value records chosen by the condition on NOTES (parameter :No), with their parameter
// values and attachment links.
void DeleteNotesWhere(const QString& where, double key)
{
    // The condition is pasted in as text, so it must be a literal from this code, with the
    // changing number left in :No. The same condition is used three times, as a subquery for the
    // two dependent tables and directly for NOTES.
    const QString notes = QStringLiteral("(select NOTE_NO from NOTES where ") + where + u')';
    // Dependent rows go before NOTES, because the subquery finds them through the notes. With
    // NOTES emptied first it would select nothing and these rows would stay behind.
    ExecSqlText(QStringLiteral("delete from ORDPAS where OPA_NOTE_NO in ") + notes, Key(key));
    // FILINN numbers are qualified by a table key; without the 'NOTE' test, links of another table
    // with the same number would be deleted too.
    ExecSqlText(QStringLiteral("delete from FILINN where FIN_TAB_KEY = 'NOTE' and FIN_TAB_NO in ") +
                    notes,
                Key(key));
    ExecSqlText(QStringLiteral("delete from NOTES where ") + where, Key(key));
}

} // namespace

// --- the three lists ----------------------------------------------------------------------------

TLabsSql BuildLliListSql(const TLliListState& s)
{
    TLabsSql sql;
    sql.Text = QStringLiteral("select LLI_NO, LLI_CODE, LLI_NAME, LLI_DATE_S, LLI_DATE_F, ORG_NO, "
                              "ORG_NAME\nfrom LABLISTS\nleft join ORGANIZATIONS on (LLI_ORG_NO = "
                              "ORG_NO)");
    // The join is added just for the project filter. Without it a list in no project would vanish
    // from the result, and a list in two projects would show twice.
    if (s.ByProject)
        sql.Text += QStringLiteral("\njoin LLICNT on (LCN_LLI_NO = LLI_NO)");
    // An always true condition, so that each filter below can start with "and" whether or not
    // another came before it.
    sql.Text += QStringLiteral("\nwhere (1 = 1)");
    if (s.ByProject) {
        sql.Text += QStringLiteral("\nand (LCN_CNT_NO = :CntNo)");
        sql.Params.insert(QStringLiteral("CntNo"), s.CntNo);
    }
    // A period with a missing or invalid date is left out, so the list then shows all dates
    // instead of nothing.
    if (s.ByPeriod && s.From.isValid() && s.To.isValid())
        AddPeriod(sql, QStringLiteral("LLI_DATE_S"), s.From, s.To);
    if (s.ByName && !s.Name.isEmpty()) {
        // Both sides are upper-cased, which makes the search ignore case. The escape character
        // named here has to agree with the one EscapeLike writes, so that a typed % or _ is
        // searched for as itself.
        sql.Text += QStringLiteral("\nand (UPPER(LLI_NAME) like :Name escape '\\')");
        sql.Params.insert(QStringLiteral("Name"), u'%' + EscapeLike(s.Name.toUpper()) + u'%');
    }
    if (s.ById) {
        // IdFilter puts its parameter into sql.Params itself. An empty Line adds no condition, and
        // NotANumber is passed on so that the caller can tell such input from a search without
        // hits.
        const TIdFilter id = IdFilter(s.Id, QStringLiteral("and (LLI_NO = :Id)"), sql.Params);
        if (!id.Line.isEmpty())
            sql.Text += u'\n' + id.Line;
        sql.NotANumber = id.NotANumber;
    }
    if (s.ByOrg) {
        sql.Text += QStringLiteral("\nand (LLI_ORG_NO = :OrgNo)");
        sql.Params.insert(QStringLiteral("OrgNo"), s.OrgNo);
    }
    // The key comes last in the order, so rows with equal code and date keep the same sequence at
    // each refresh.
    sql.Text += QStringLiteral("\norder by ") +
                SafeOrder(s.Order, QStringLiteral("LLI_CODE, LLI_DATE_S")) +
                QStringLiteral(", LLI_NO");
    return sql;
}

TLabsSql BuildLabListSql(const TLabListState& s)
{
    TLabsSql sql;
    sql.Text = QStringLiteral("select LAB_NO, LAB_DATE, LAB_CODE, LAB_NAME, LAB_LLI_NO, PER_NO, "
                              "PER_FULL_NAME\nfrom LABORATORY\njoin PERSONS on (LAB_PAT_NO = "
                              "PER_NO)\nwhere (1 = 1)");
    // A chosen list takes precedence over the period: with ByList on, the dates are ignored and
    // the whole list is shown. The client filter below combines with either.
    if (s.ByList) {
        sql.Text += QStringLiteral("\nand (LAB_LLI_NO = :LliNo)");
        sql.Params.insert(QStringLiteral("LliNo"), s.LliNo);
    } else if (s.ByPeriod && s.From.isValid() && s.To.isValid()) {
        AddPeriod(sql, QStringLiteral("LAB_DATE"), s.From, s.To);
    }
    if (s.ByClient) {
        sql.Text += QStringLiteral("\nand (LAB_PAT_NO = :PatNo)");
        sql.Params.insert(QStringLiteral("PatNo"), s.PatNo);
    }
    sql.Text += QStringLiteral("\norder by ") +
                SafeOrder(s.Order, QStringLiteral("PER_FULL_NAME")) + QStringLiteral(", LAB_NO");
    return sql;
}

TLabsSql BuildNotListSql(const TNotListState& s)
{
    TLabsSql sql;
    // PERSONS is joined twice, as D through NOTE_DOC_NO and as P through NOTE_PER_NO; the second
    // name is returned as PER_FULL_NAME_1. Both are left joins, so a value lacking either person
    // is still shown, whereas one without its PARAMETERS row is not.
    sql.Text = QStringLiteral(
        "select NOTE_NO, NOTE_CODE, NOTE_DATE, NOTE_TITLE, NOTE_LAB_NO, NOTE_LLI_NO, NOTE_PER_NO, "
        "NOTE_DOC_NO, NOTE_UNREAD, PAS_NO, PAS_CODE, PAS_NAME, PAS_COLOR, PAS_TYPE, "
        "D.PER_FULL_NAME as PER_FULL_NAME, P.PER_FULL_NAME as PER_FULL_NAME_1\nfrom NOTES\n"
        "join PARAMETERS on (NOTE_PAS_NO = PAS_NO)\nleft join PERSONS D on (NOTE_DOC_NO = "
        "D.PER_NO)\nleft join PERSONS P on (NOTE_PER_NO = P.PER_NO)\nwhere (1 = 1)");
    if (s.ByPerson) {
        // The test against 0 matters when no examination is current: LabNo 0 then gives an empty
        // list, not all the values stored with 0 there.
        sql.Text += QStringLiteral("\nand (NOTE_LAB_NO <> 0) and (NOTE_LAB_NO is not null)"
                                   "\nand (NOTE_LAB_NO = :LabNo)");
        sql.Params.insert(QStringLiteral("LabNo"), s.LabNo);
    } else {
        sql.Text += QStringLiteral("\nand (NOTE_LLI_NO = :LliNo)");
        sql.Params.insert(QStringLiteral("LliNo"), s.LliNo);
    }
    if (s.ByDoc) {
        sql.Text += QStringLiteral("\nand (NOTE_DOC_NO = :DocNo)");
        sql.Params.insert(QStringLiteral("DocNo"), s.DocNo);
    }
    if (s.ByClient) {
        sql.Text += QStringLiteral("\nand (NOTE_PER_NO = :PatNo)");
        sql.Params.insert(QStringLiteral("PatNo"), s.PatNo);
    }
    // Covers both unread states, 2 (not yet seen) and 1 (seen but not read); see MarkSeen and
    // MarkRead.
    if (s.UnreadOnly)
        sql.Text += QStringLiteral("\nand (NOTE_UNREAD > 0)");
    sql.Text += QStringLiteral("\norder by ") + SafeOrder(s.Order, QStringLiteral("PAS_CODE")) +
                QStringLiteral(", NOTE_NO");
    return sql;
}

// Turns a column title into an order field for the level: 0 for lists, 1 for persons, any other
// for values. An unknown field gives an empty string, which SafeOrder then replaces by the default
// order. A new sortable column has to be added here as well as to the select.
QString TitleOrder(int level, const QString& field)
{
    static const QStringList lists{"LLI_NO",     "LLI_CODE", "LLI_NAME", "LLI_DATE_S",
                                   "LLI_DATE_F", "ORG_NAME", "ORG_NO"};
    static const QStringList persons{"LAB_NO",     "LAB_DATE", "LAB_CODE",     "LAB_NAME",
                                     "LAB_LLI_NO", "PER_NO",   "PER_FULL_NAME"};
    static const QStringList values{"NOTE_NO",     "NOTE_CODE",   "NOTE_DATE",   "NOTE_TITLE",
                                    "NOTE_LAB_NO", "NOTE_PER_NO", "NOTE_DOC_NO", "NOTE_UNREAD",
                                    "PAS_CODE",    "PAS_NAME",    "PAS_NO"};
    if (level == 0)
        return lists.contains(field) ? field : QString();
    if (level == 1)
        return persons.contains(field) ? field : QString();
    // At the values level the name exists in both joins of PERSONS, so it must be qualified:
    // PER_FULL_NAME becomes D.PER_FULL_NAME and PER_FULL_NAME_1, which is just an alias, becomes
    // P.PER_FULL_NAME.
    if (field == u"PER_FULL_NAME")
        return QStringLiteral("D.PER_FULL_NAME");
    if (field == u"PER_FULL_NAME_1")
        return QStringLiteral("P.PER_FULL_NAME");
    return values.contains(field) ? field : QString();
}

// --- edition words ------------------------------------------------------------------------------

TLabsCaptions LabsEditionCaptions(const QString& profileCode)
{
    // The code is compared without regard to case or outer spaces. The general wording is set
    // first and the branches replace parts of it, so an unknown or empty code keeps the general
    // words.
    const QString code = profileCode.trimmed().toUpper();
    TLabsCaptions c;
    c.Window = c.Lists = QStringLiteral("Комплексные обследования");
    c.Persons = QStringLiteral("Обследования персон");
    c.Contents = QStringLiteral("Состав обследования");
    c.KindWord = QStringLiteral("комплексное обследование");
    c.ListDialog = QStringLiteral("Комплексное обследование");
    c.TextCaption = QStringLiteral("Содержание записи");
    if (code == u"KARVHOME" || code == u"KARVSALE" || code == u"KARVWARE") {
        c.Window = QStringLiteral("Управление делами");
        c.Lists = QStringLiteral("Наборы данных");
        c.Persons = QStringLiteral("Персоны");
        c.Contents = QStringLiteral("Состав дела");
        c.KindWord = QStringLiteral("список");
    } else if (code == u"KARVSTAFF") {
        c.Window = QStringLiteral("ДЕЛА ПО ОТБОРУ ПЕРСОНАЛА");
        c.Lists = QStringLiteral("Дела и бизнес-процессы");
        c.Persons = QStringLiteral("Соискатели");
        c.Contents = QStringLiteral("Состав дела");
        c.KindWord = QStringLiteral("список");
        c.ListDialog = QStringLiteral("Дело / бизнес процесс");
        c.NamePrefix = QStringLiteral("Дело / бизнес процесс ");
        c.TextCaption = QStringLiteral("Содержание документа");
        // This edition differs in behaviour too, not just in words: the period filter starts
        // unticked and the lists are filtered by project.
        c.PeriodTicked = false;
        c.ByProject = true;
    }
    // Stands apart from the branches above because these two editions keep all the general
    // captions and add just a name prefix.
    if (code == u"KARVELIN" || code == u"KARVDENT")
        c.NamePrefix = QStringLiteral("Обследование ");
    return c;
}

// --- lines
// ----------------------------------------------------------------------------------------

QString& LinesBuffer()
{
    // One buffer for the whole process, handed out by reference: what one caller writes, the next
    // one reads, until it is overwritten.
    static QString buffer;
    return buffer;
}

// One line per pair, each closed by CR LF, the last one too: ("Вес", "70") gives "Вес 70\r\n". An
// empty list gives an empty string.
QString CollectedLines(const QList<std::pair<QString, QString>>& nameAndValue)
{
    QString out;
    for (const auto& [name, value] : nameAndValue)
        out += name + u' ' + value + QStringLiteral("\r\n");
    return out;
}

QString SafeBaseName(const QString& name)
{
    // Backslashes become slashes first, so that the folder part is cut off on any platform.
    // "C:\tmp\a?b.txt" is reduced to "a?b.txt" and then becomes "a_b.txt".
    QString out = QFileInfo(QString(name).replace(u'\\', u'/')).fileName();
    static const QRegularExpression bad(QStringLiteral("[<>:\"/\\\\|?*\\x00-\\x1F]"));
    out.replace(bad, QStringLiteral("_"));
    out = out.trimmed();
    // Leading dots are removed, so ".." or a hidden-file name can't come out. If nothing is left,
    // as with "docs/", the name is "record".
    while (out.startsWith(u'.'))
        out.remove(0, 1);
    return out.isEmpty() ? QStringLiteral("record") : out;
}

// --- rights
// -----------------------------------------------------------------------------------------

ERightRefused::ERightRefused(int right)
    : std::runtime_error(QStringLiteral("Нет права на выполнение операции (функция %1).")
                             .arg(right)
                             .toStdString()),
      Right(right)
{}

// Throws instead of returning a flag, so a caller can't go on by ignoring the answer. The delete
// methods call it before opening their transaction, and a refusal leaves the data untouched.
void RequireRight(int right)
{
    if (!HasUserFunction(right))
        throw ERightRefused(right);
}

// --- the data module -----------------------------------------------------------------------------

TLabsDM::TLabsDM(TDatabase* db) : FDb(db) {}

int TLabsDM::FillListsFromForm(const QList<double>& lliNos, double pliNo)
{
    int rows = 0;
    for (double lliNo : lliNos) {
        // Each list has its own transaction: if a later one throws, the lists before it stay
        // filled. The result is the sum of what InsNots returned.
        TTransactionScope tx(FDb);
        rows += LibDM()->InsNots(0, 0, 0, 0, lliNo, pliNo);
        tx.Commit();
    }
    return rows;
}

int TLabsDM::FillPersonsFromForm(const QList<std::pair<double, double>>& labAndPer, double pliNo)
{
    int rows = 0;
    for (const auto& [labNo, perNo] : labAndPer) {
        TTransactionScope tx(FDb);
        // Here the values are tied to the person and the examination, with 0 in the place of the
        // list; FillListsFromForm does the reverse. That difference is what later separates the
        // two sorts of values in BuildNotListSql.
        rows += LibDM()->InsNots(0, perNo, 0, labNo, 0, pliNo);
        tx.Commit();
    }
    return rows;
}

// Removes a list with everything that hangs on it in one transaction, so a failure halfway commits
// no part of it. The order runs from the dependent rows up to the list.
void TLabsDM::DeleteList(double lliNo)
{
    TTransactionScope tx(FDb);
    // Must come before the delete from LABORATORY: the values of the persons are found through its
    // rows. The same goes for the orders in the next statement.
    DeleteNotesWhere(QStringLiteral("NOTE_LAB_NO in (select LAB_NO from LABORATORY where "
                                    "LAB_LLI_NO = :No)"),
                     lliNo);
    ExecSqlText(QStringLiteral("delete from ORDPAS where OPA_LAB_NO in (select LAB_NO from "
                               "LABORATORY where LAB_LLI_NO = :No)"),
                Key(lliNo));
    ExecSqlText(QStringLiteral("delete from LABORATORY where LAB_LLI_NO = :No"), Key(lliNo));
    // The list's own values and its addressees go with it too: left behind, they were rows
    // pointing at a list that no longer exists (orphan rows, a mended fault).
    DeleteNotesWhere(QStringLiteral("NOTE_LLI_NO = :No"), lliNo);
    // BASDIS is shared between tables, and BDI_TAB_KEY says whose number BDI_TAB_NO is. Without
    // it, addressees of another record with an equal number would be lost.
    ExecSqlText(QStringLiteral("delete from BASDIS where BDI_TAB_KEY = 'LLI_NO' and BDI_TAB_NO = "
                               ":No"),
                Key(lliNo));
    ExecSqlText(QStringLiteral("delete from LABLISTS where LLI_NO = :No"), Key(lliNo));
    ExecSqlText(QStringLiteral("delete from LLICNT where LCN_LLI_NO = :No"), Key(lliNo));
    tx.Commit();
}

// Each pair must come from one examination of this list: labNo picks the values to delete, while
// perNo together with lliNo picks the LABORATORY row. All pairs are committed together or not at
// all.
void TLabsDM::RemovePersons(double lliNo, const QList<std::pair<double, double>>& labAndPer)
{
    TTransactionScope tx(FDb);
    for (const auto& [labNo, perNo] : labAndPer) {
        DeleteNotesWhere(QStringLiteral("NOTE_LAB_NO = :No"), labNo);
        ExecSqlText(QStringLiteral("delete from LABORATORY where (LAB_PAT_NO = :PerNo) and "
                                   "(LAB_LLI_NO = :LliNo)"),
                    {{QStringLiteral("PerNo"), perNo}, {QStringLiteral("LliNo"), lliNo}});
    }
    tx.Commit();
}

// Deletes the values stored on the lists themselves; the lists, their examinations and the values
// of the persons stay.
void TLabsDM::DeleteListValues(const QList<double>& lliNos)
{
    TTransactionScope tx(FDb);
    for (double lliNo : lliNos)
        DeleteNotesWhere(QStringLiteral("NOTE_LLI_NO = :No"), lliNo);
    tx.Commit();
}

void TLabsDM::DeletePersonValues(const QList<double>& labNos)
{
    RequireRight(RightDeletePersonValues);
    TTransactionScope tx(FDb);
    for (double labNo : labNos)
        DeleteNotesWhere(QStringLiteral("NOTE_LAB_NO = :No"), labNo);
    tx.Commit();
}

void TLabsDM::DeleteValue(double noteNo)
{
    RequireRight(RightDeleteValue);
    TTransactionScope tx(FDb);
    DeleteNotesWhere(QStringLiteral("NOTE_NO = :No"), noteNo);
    tx.Commit();
}

// Moves a value from 2 to 1 and from no other state, so a value already read isn't made unread
// again. True means that a row really changed, so a repeated call gives false.
bool TLabsDM::MarkSeen(double noteNo)
{
    return ExecSqlText(QStringLiteral("update NOTES set NOTE_UNREAD = 1 where NOTE_NO = :No and "
                                      "NOTE_UNREAD = 2"),
                       Key(noteNo)) > 0;
}

// Clears either unread state, 2 or 1. False means there was nothing to clear, or no such value.
bool TLabsDM::MarkRead(double noteNo)
{
    return ExecSqlText(QStringLiteral("update NOTES set NOTE_UNREAD = 0 where NOTE_NO = :No and "
                                      "NOTE_UNREAD <> 0"),
                       Key(noteNo)) > 0;
}

void TLabsDM::WriteFullName(double noteNo, const QString& fullName)
{
    // The title is cut to its first 128 characters without notice to the caller.
    ExecSqlText(QStringLiteral("update NOTES set NOTE_TITLE = :Name where NOTE_NO = :No"),
                {{QStringLiteral("Name"), fullName.left(128)}, {QStringLiteral("No"), noteNo}});
}

// Returns false and writes nothing if the base is already assigned; the text for the user is set
// if message isn't null. It opens no transaction, so the row belongs to the one the editor holds
// and goes when that is rolled back.
bool TLabsDM::AddAddressee(double lliNo, double basNo, const QString& basName, QString* message)
{
    const QVariantMap keys{{QStringLiteral("Bas"), basNo}, {QStringLiteral("Tab"), lliNo}};
    if (SelectInt(QStringLiteral("select count(*) from BASDIS where BDI_TAB_KEY = 'LLI_NO' and "
                                 "BDI_BAS_NO = :Bas and BDI_TAB_NO = :Tab"),
                  keys) > 0) {
        if (message)
            *message = QStringLiteral("Адресат <") + basName +
                       QStringLiteral("> уже присутствует в списке \"Назначенные\"");
        return false;
    }
    ExecSqlText(QStringLiteral("insert into BASDIS (BDI_TAB_KEY, BDI_BAS_NO, BDI_TAB_NO) values "
                               "('LLI_NO', :Bas, :Tab)"),
                keys);
    return true;
}

// Removes the assignment, not the base. If there is no such assignment, nothing happens.
void TLabsDM::RemoveAddressee(double lliNo, double basNo)
{
    ExecSqlText(QStringLiteral("delete from BASDIS where BDI_TAB_KEY = 'LLI_NO' and BDI_BAS_NO = "
                               ":Bas and BDI_TAB_NO = :Tab"),
                {{QStringLiteral("Bas"), basNo}, {QStringLiteral("Tab"), lliNo}});
}

int TLabsDM::AddresseeCount(double lliNo)
{
    return SelectInt(QStringLiteral("select count(*) from BASDIS where BDI_TAB_KEY = 'LLI_NO' and "
                                    "BDI_TAB_NO = :No"),
                     Key(lliNo));
}

// Links a list to a project once: a second try returns false with a message. This also keeps a
// list from showing twice under the project filter, where the join gives one row per link.
bool TLabsDM::IncludeInProject(double cntNo, const QString& cntNumber, double lliNo,
                               const QString& lliName, QString* message)
{
    const QVariantMap keys{{QStringLiteral("Cnt"), cntNo}, {QStringLiteral("Lli"), lliNo}};
    if (SelectInt(QStringLiteral("select count(*) from LLICNT where LCN_CNT_NO = :Cnt and "
                                 "LCN_LLI_NO = :Lli"),
                  keys) > 0) {
        if (message)
            *message = QStringLiteral("Список <") + lliName +
                       QStringLiteral("> уже существует в проекте ") + cntNumber;
        return false;
    }
    ExecSqlText(QStringLiteral("insert into LLICNT (LCN_CNT_NO, LCN_LLI_NO) values (:Cnt, :Lli)"),
                keys);
    return true;
}

// Deletes the link alone; the list and its links to other projects stay.
void TLabsDM::ExcludeFromProject(double cntNo, double lliNo)
{
    ExecSqlText(QStringLiteral("delete from LLICNT where LCN_CNT_NO = :Cnt and LCN_LLI_NO = :Lli"),
                {{QStringLiteral("Cnt"), cntNo}, {QStringLiteral("Lli"), lliNo}});
}

// --- the Excel report ----------------------------------------------------------------------------

bool LoadExamExcelForm(TExamExcelForm& form, QString* workbook, QString* error)
{
    // Every refusal goes through here, so the text and the false result can't get apart. A null
    // error pointer is allowed.
    auto fail = [&](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    TQuery q(&RequireMainDatabase());
    q.SetSql(QStringLiteral("select ERE_FILE, ERE_ROW_START from EXCELREPS where ERE_NO = 100"));
    q.Open();
    if (q.Eof())
        return fail(QStringLiteral("Форма Excel 100 не найдена. Отчет не может быть построен."));
    form.File = q.Fields(0).AsString();
    form.RowStart = q.Fields(1).AsInteger();
    // Excel rows count from 1, so a zero or negative start row is raised to 1.
    if (form.RowStart < 1)
        form.RowStart = 1;
    // An empty file name skips the lookup and ends in the same refusal as a template that isn't
    // found. By then form.File and form.RowStart are already set, so the form is usable just after
    // a true result.
    const QString path = form.File.isEmpty() ? QString() : ExcelTemplatePath(form.File);
    if (path.isEmpty())
        return fail(QStringLiteral("Не найдена книга Excel формы 100: ") + form.File);
    if (workbook)
        *workbook = path;
    TQuery cols(&RequireMainDatabase());
    cols.SetSql(QStringLiteral("select EPA_PAS_NO, EPA_COL from EREPAR where EPA_ERE_NO = 100"));
    for (cols.Open(); !cols.Eof(); cols.Next()) {
        const int col = cols.Fields(1).AsInteger();
        // Parameters without a positive column are left out, and of two rows for one parameter the
        // first read wins. Entries already in the form's map win as well, so pass a fresh form.
        if (col > 0 && !form.Columns.contains(cols.Fields(0).AsFloat()))
            form.Columns.insert(cols.Fields(0).AsFloat(), col);
    }
    return true;
}

void FillExamSheet(TExcelSheet& sheet, const TExamExcelForm& form,
                   const QList<QList<TExamValue>>& persons, const QDateTime& now)
{
    int row = form.RowStart;
    for (const QList<TExamValue>& values : persons) {
        // A row is inserted for each person at the current position, which pushes the template row
        // down. With RowStart 5 and three persons, rows 5, 6 and 7 are filled and the template row
        // ends up at 8.
        InsertExcelRow(sheet, QStringLiteral("A%1").arg(row));
        for (const TExamValue& v : values) {
            // 0 stands for "no column", which is why LoadExamExcelForm admits positive columns
            // only. A value whose parameter isn't in the form is passed over.
            const int col = form.Columns.value(v.PasNo, 0);
            if (col != 0)
                SetExcelCell(sheet, row, col, v.Text);
        }
        ++row;
    }
    // After the loop row points at the template row, 8 in the example, which is now removed. With
    // no persons this is RowStart itself. The two closing lines then go to rows 9 and 10, column
    // 11 (K).
    DeleteExcelRow(sheet, QStringLiteral("A%1").arg(row));
    SetExcelCell(sheet, row + 1, 11, QStringLiteral("Отчет подготовлен системой KV Karvelin"));
    SetExcelCell(sheet, row + 2, 11, now.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")));
}
