/*
 * Holds the contact rules that need no window: reminder and period arithmetic, the type list,
 * attachment names, the SQL of the contacts list and the writes to groups and projects. One filter
 * feeds two statements, the full list and a keys-only one, through the same condition and order
 * builders, so both describe the same rows in the same sequence. Attachment functions report
 * failure in the returned Error. Writes ask the read-only right first and then run parameterised
 * statements through two small helpers.
 */
#include "scheduling/contacts/ContactRules.h"

#include "core/db/Database.h"
#include "core/db/DbError.h"
#include "core/db/OwnIndexes.h"
#include "core/db/Query.h"
#include "core/shell/UserRights.h"
#include "core/ui/Dialogs.h"
#include "core/ui/DictForm.h"
#include "scheduling/VisData.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// The messages hold Cyrillic text, so the literals are decoded as UTF-8.
QString U(const char* text)
{
    return QString::fromUtf8(text);
}

} // namespace

// --- the editor's rules ------------------------------------------------------------------------

QDateTime ReminderMoment(const QDateTime& start, int minutes)
{
    // An unset start gives an unset moment. The cast comes before the multiplication, so a large
    // number of minutes cannot overflow an int. A start of 10:00 with 15 minutes gives 09:45.
    return start.isValid() ? start.addSecs(-qint64(minutes) * 60) : QDateTime();
}

// Every event changes only the fields it concerns and then falls out of the switch to the common
// last line, so the moment is renewed whichever edit was made. The value is read as minutes, a
// state or a start time depending on the event; ticking and clearing ignore it.
void ApplyReminder(TReminder& r, TReminderEvent event, const QVariant& value)
{
    switch (event) {
    case TReminderEvent::MinutesChosen:
        r.Minutes = value.toInt();
        r.Alarm = true;
        r.State = ContactState::NotDone;
        break;
    case TReminderEvent::AlarmTicked:
        r.Alarm = true;
        r.State = ContactState::NotDone;
        break;
    // Clearing the tick leaves the state and the minutes as they are, so ticking again brings back
    // the same moment.
    case TReminderEvent::AlarmCleared:
        r.Alarm = false;
        break;
    case TReminderEvent::StateChosen:
        r.State = value.toInt();
        // Only these two states drop the reminder. Choosing another one leaves the tick as it was,
        // even when it differs from the state that ticking sets.
        if (r.State == ContactState::Done || r.State == ContactState::Cancelled)
            r.Alarm = false;
        break;
    case TReminderEvent::StartMoved:
        r.Start = value.toDateTime();
        break;
    }
    // Computed even when Alarm is false, so a valid Moment does not by itself mean that a reminder
    // is wanted.
    r.Moment = ReminderMoment(r.Start, r.Minutes);
}

// The length of the period is not preserved: the finish moves only when it is unset or earlier
// than the new start. With 10:00 to 10:30 and a step of 15, a start moved to 10:20 keeps the
// finish at 10:30, while one moved to 11:00 sets it to 11:15. A finish equal to the start is kept.
void MoveContactStart(QDateTime& start, QDateTime& finish, const QDateTime& newStart, int step)
{
    start = newStart;
    if (!finish.isValid() || finish < start)
        finish = start.addSecs(qint64(step) * 60);
}

// Mirror of MoveContactStart: with 10:00 to 10:30 and a step of 15, a finish moved to 09:00 pulls
// the start back to 08:45.
void MoveContactFinish(QDateTime& start, QDateTime& finish, const QDateTime& newFinish, int step)
{
    finish = newFinish;
    if (!start.isValid() || finish < start)
        start = finish.addSecs(-qint64(step) * 60);
}

std::vector<std::pair<int, QString>> ContactTypeList(TDatabase* db, int presetType)
{
    std::vector<std::pair<int, QString>> list;
    TQuery q(db);
    q.SetSql(QStringLiteral("select VTY_NO, VTY_NAME from VISTYPES where VTY_VTY_NO = :Parent "
                            "order by VTY_CODE, VTY_NO"));
    q.SetParam(QStringLiteral("Parent"), VisType::Contact);
    q.Open();
    // No preset, or the parent type itself, counts as already listed, so neither adds an entry of
    // its own.
    bool presetListed = presetType == 0 || presetType == VisType::Contact;
    for (; !q.Eof(); q.Next()) {
        const int no = q.Fields(0).AsInteger();
        presetListed = presetListed || no == presetType;
        list.emplace_back(no, q.Fields(1).AsString());
    }
    // The preset was not among the sub-types, so its name is looked up separately and put at the
    // head of the list. A type without a row in VISTYPES still gets an entry, named by its number,
    // so that the contact's type can be shown.
    if (!presetListed) {
        TQuery t(db);
        t.SetSql(QStringLiteral("select VTY_NAME from VISTYPES where VTY_NO = :No"));
        t.SetParam(QStringLiteral("No"), presetType);
        t.Open();
        const QString name = t.Eof() ? QString::number(presetType) : t.Fields(0).AsString();
        list.emplace(list.begin(), presetType, name);
    }
    return list;
}

// --- attachments -------------------------------------------------------------------------------

namespace {

// The suffix is tested first and needs no existing file. Only the last suffix counts, so
// "report.pdf.exe" is a program. A file with another suffix is also refused when the system
// reports it as executable, which on Unix depends on its permission bits.
bool IsProgramFile(const QFileInfo& info)
{
    static const QStringList programs = {
        QStringLiteral("exe"), QStringLiteral("com"),      QStringLiteral("bat"),
        QStringLiteral("cmd"), QStringLiteral("msi"),      QStringLiteral("scr"),
        QStringLiteral("pif"), QStringLiteral("vbs"),      QStringLiteral("js"),
        QStringLiteral("jar"), QStringLiteral("ps1"),      QStringLiteral("sh"),
        QStringLiteral("py"),  QStringLiteral("pl"),       QStringLiteral("desktop"),
        QStringLiteral("lnk"), QStringLiteral("appimage"), QStringLiteral("run")};
    if (programs.contains(info.suffix(), Qt::CaseInsensitive))
        return true;
    return info.exists() && info.isFile() && info.isExecutable();
}

QString CleanDir(const QString& docsDir)
{
    // Gives an absolute path without a trailing slash, the form to which the callers and Inside
    // append their own.
    return QDir::cleanPath(QDir(docsDir).absolutePath());
}

bool Inside(const QString& path, const QString& dir)
{
    // The slash is part of the comparison: without it "/docs2/a.pdf" would pass as lying in
    // "/docs". The comparison is plain text, so both paths must be canonical for the answer to
    // hold. The folder itself is not inside itself.
    return path.startsWith(dir + u'/');
}

} // namespace

// There are three outcomes: Error set; Name and Path set for a file already in the folder; or Path
// alone for a file that still has to be copied in. Nothing is written to disk here, so it can be
// called before the contact is stored.
TAttachment CheckContactFile(const QString& chosen, const QString& docsDir)
{
    TAttachment a;
    const QFileInfo info(chosen);
    if (!info.exists() || !info.isFile()) {
        a.Error = U("Файл не найден: ") + chosen;
        return a;
    }
    if (IsProgramFile(info)) {
        a.Error = U("Программы и сценарии не прикрепляются: ") + chosen;
        return a;
    }
    const QString dir = CleanDir(docsDir);
    // Links are resolved before the comparison, so a link in the documents folder that points
    // elsewhere counts as a file from outside.
    const QString canonical = info.canonicalFilePath();
    // This is empty while the documents folder does not exist yet; the chosen file is then treated
    // as coming from outside.
    const QString canonicalDir = QFileInfo(dir).canonicalFilePath();
    // The extra one skips the slash: "/docs" has 5 characters, so "/docs/a/b.pdf" is cut from
    // position 6 and gives "a/b.pdf".
    if (!canonicalDir.isEmpty() && Inside(canonical, canonicalDir))
        a.Name = canonical.mid(canonicalDir.size() + 1);
    a.Path = canonical;
    return a;
}

// Runs the same checks as CheckContactFile and does the copying that it leaves open. A refusal, or
// a file already in the folder, returns at once without touching the disk.
TAttachment AttachContactFile(const QString& chosen, const QString& docsDir)
{
    TAttachment a = CheckContactFile(chosen, docsDir);
    if (!a.Error.isEmpty() || !a.Name.isEmpty())
        return a;
    const QFileInfo info(a.Path);
    const QString canonical = a.Path;
    const QString dir = CleanDir(docsDir);
    // An existing folder also counts as success, so this fails only when the folder cannot be
    // made.
    if (!QDir().mkpath(dir)) {
        a.Error = U("Не могу создать папку документов ") + dir;
        return a;
    }
    // A file from elsewhere is copied in, under a name that no stored file has.
    const QString base = info.completeBaseName();
    // The dot belongs to the suffix, so a file without one gets no trailing dot when it is
    // numbered.
    const QString suffix = info.suffix().isEmpty() ? QString() : u'.' + info.suffix();
    QString name = info.fileName();
    // The original name is tried first, then "act_1.pdf", "act_2.pdf" and so on until one is free.
    // For "a.tar.gz" the number goes before the last suffix: "a.tar_1.gz".
    for (int n = 1; QFileInfo::exists(dir + u'/' + name); ++n)
        name = QStringLiteral("%1_%2%3").arg(base).arg(n).arg(suffix);
    // QFile::copy does not overwrite, so a file that appeared under this name since the check
    // above makes the copy fail rather than being replaced.
    if (!QFile::copy(canonical, dir + u'/' + name)) {
        a.Error = U("Не могу скопировать файл ") + chosen + U(" в папку документов");
        return a;
    }
    a.Name = name;
    a.Path = dir + u'/' + name;
    return a;
}

// The stored text is judged first as text, then as a file on disk, then by where its links lead,
// and last by its kind. Only a name that passes all of these gets a Path; each refusal returns
// with Name and Path empty.
TAttachment ContactAttachmentPath(const QString& stored, const QString& docsDir)
{
    TAttachment a;
    QString name = stored.trimmed();
    // Backslashes become slashes before the split, so names stored in the Windows style work
    // elsewhere and a ".." between backslashes is seen as a part.
    name.replace(u'\\', u'/');
    const QStringList parts = name.split(u'/');
    // The colon excludes drive letters, which QDir takes as absolute only on Windows. ".." is
    // refused only as a whole part of the path, so a name such as "a..b.pdf" is accepted.
    if (name.isEmpty() || QDir::isAbsolutePath(name) || name.contains(u':') ||
        parts.contains(QStringLiteral(".."))) {
        a.Error =
            U("Вложение не открыто: имя файла должно указывать в папку документов.\n") + stored;
        return a;
    }
    const QString dir = CleanDir(docsDir);
    const QString path = QDir::cleanPath(dir + u'/' + name);
    const QFileInfo info(path);
    // Must come before the canonical comparison: a missing file has an empty canonical path and
    // would be reported as lying outside the folder.
    if (!info.exists()) {
        a.Error = U("Файл не найден: ") + path;
        return a;
    }
    const QString canonicalDir = QFileInfo(dir).canonicalFilePath();
    if (canonicalDir.isEmpty() || !Inside(info.canonicalFilePath(), canonicalDir)) {
        a.Error = U("Вложение не открыто: файл находится вне папки документов.\n") + stored;
        return a;
    }
    // Both the stored name and the file it resolves to are tested, since a link named "x.pdf" may
    // lead to a script.
    if (IsProgramFile(info) || IsProgramFile(QFileInfo(info.canonicalFilePath()))) {
        a.Error = U("Файлы этого типа программа не открывает.\n") + stored;
        return a;
    }
    a.Name = name;
    a.Path = path;
    return a;
}

// --- the contacts list -------------------------------------------------------------------------

namespace {

// The list's conditions on VISITS (with the parameters they bind) and its order.
QStringList ContactsConditions(const TContactsFilter& f, QVariantMap& params)
{
    QStringList s;
    // Both dates must be valid; with one missing the period is not applied at all.
    if (f.ByPeriod && f.From.isValid() && f.To.isValid()) {
        s << QStringLiteral("  and (VIS_DATE_PS >= :DateFrom)")
          << QStringLiteral("  and (VIS_DATE_PS < :DateTo)");
        params.insert(QStringLiteral("DateFrom"), QDateTime(f.From, QTime(0, 0)));
        // The upper bound is midnight after the last day and is compared with "<". A period from 1
        // to 31 March binds 1 March 00:00 and 1 April 00:00, so a contact at 23:59:30 on the 31st
        // is included.
        params.insert(QStringLiteral("DateTo"), QDateTime(f.To.addDays(1), QTime(0, 0)));
    }
    if (!f.Search.isEmpty()) {
        s << (f.SearchResult
                  ? QStringLiteral("  and (UPPER(VIS_PLACETO) like :Search escape '\\')")
                  : QStringLiteral("  and (UPPER(VIS_SOURCE) like :Search escape '\\')"));
        params.insert(QStringLiteral("Search"), u'%' + EscapeLike(f.Search.toUpper()) + u'%');
        // Three letters and more: the trigram index names the candidates first.
        if (f.TextIndex && f.Search.size() >= 3) {
            // This is added to the LIKE condition and does not replace it: the index narrows the
            // candidates and LIKE still decides. Shorter texts skip it because a trigram index
            // works on groups of three characters.
            s << (f.SearchResult ? QStringLiteral("  and (VIS_NO in (select rowid from VIS_SEARCH "
                                                  "where VIS_PLACETO match :Phrase))")
                                 : QStringLiteral("  and (VIS_NO in (select rowid from VIS_SEARCH "
                                                  "where VIS_SOURCE match :Phrase))"));
            QString phrase = f.Search;
            // The text is passed as one quoted phrase, so that its spaces and operators are not
            // read as query syntax. A quote inside it is doubled: 5" pipe becomes "5"" pipe".
            phrase.replace(u'"', QStringLiteral("\"\""));
            params.insert(QStringLiteral("Phrase"), u'"' + phrase + u'"');
        }
    }
    if (f.ByGroup) {
        // An exists test, unlike a join, cannot repeat a contact's row in the list.
        s << QStringLiteral("  and exists (select 1 from ACTLIS where (AIL_ALI_NO = :GroupNo) "
                            "and (AIL_VIS_NO = VIS_NO))");
        params.insert(QStringLiteral("GroupNo"), f.GroupNo);
    }
    // Column and parameter names become part of the SQL text, so they are fixed literals below;
    // the value itself is bound.
    const auto filter = [&](bool on, const char* column, const char* param, const QVariant& v) {
        if (!on)
            return;
        s << QStringLiteral("  and (%1 = :%2)").arg(QLatin1String(column), QLatin1String(param));
        params.insert(QLatin1String(param), v);
    };
    filter(f.ByType, "VIS_VTY_NO", "TypeNo", f.TypeNo);
    filter(f.ByOrg, "VIS_ORG_NO", "OrgNo", f.OrgNo);
    filter(f.ByPat, "VIS_PAT_NO", "PatNo", f.PatNo);
    filter(f.ByDoc, "VIS_DOC_NO", "DocNo", f.DocNo);
    filter(f.ByAut, "VIS_AUT_NO", "AutNo", f.AutNo);
    filter(f.ByCab, "VIS_CAB_NO", "CabNo", f.CabNo);
    // Without coalesce a contact with no payment method would vanish too, because comparing null
    // with 121 is not true in SQL.
    if (!f.WithHidden)
        s << QStringLiteral("  and (coalesce(VIS_PMT_NO, 0) <> 121)");
    if (!f.States.isEmpty()) {
        // "На контроле" is always with the ticked states.
        QStringList states{QString::number(ContactState::Control)};
        // Ticking states 0 and 3 gives "in (7, 0, 3)". A state repeated in the list changes
        // nothing, and no ticked box at all means no condition on the state.
        for (int st : f.States)
            states << QString::number(st);
        s << QStringLiteral("  and (VIS_STA_NO in (%1))").arg(states.join(QStringLiteral(", ")));
    }
    if (!f.AllPerformers) {
        // One parameter serves both places, so the user sees contacts where they stand in either
        // of the two person columns.
        s << QStringLiteral("  and ((VIS_DOC_NO = :UserPer) or (VIS_AUT_NO = :UserPer))");
        params.insert(QStringLiteral("UserPer"), f.UserPerNo);
    }
    if (!f.Div.IsEmpty()) {
        // The performer's staffing rows, tested without multiplying the contact's row.
        QString sub = QStringLiteral("  and exists (select 1 from POSPER") + f.Div.Tables +
                      QStringLiteral(" where (PRP_PER_NO = VIS_DOC_NO)");
        // The lines continue the subquery's where clause, so each has to be a condition that can
        // follow the one on PRP_PER_NO.
        for (const QString& line : f.Div.Lines)
            sub += u' ' + line;
        s << sub + u')';
        // The division's parameters share one map with those above, so a name used in both would
        // overwrite the earlier value.
        for (auto it = f.Div.Params.begin(); it != f.Div.Params.end(); ++it)
            params.insert(it.key(), it.value());
    }
    return s;
}

QString ContactsOrder(const TContactsFilter& f)
{
    // The key breaks ties in the direction of the sort, so that an index of the sort column
    // gives the whole order (the list is read from its top without sorting every row).
    const QString order = f.Order.isEmpty() ? QStringLiteral("VIS_DATE_PS DESC") : f.Order;
    // Only the end of the text is examined: "VIS_KM DESC" gets ", VIS_NO DESC", and an order
    // without DESC gets the ascending key.
    return QStringLiteral("order by ") + order +
           (order.endsWith(QStringLiteral(" DESC"), Qt::CaseInsensitive)
                ? QStringLiteral(", VIS_NO DESC")
                : QStringLiteral(", VIS_NO"));
}

} // namespace

TContactsSql BuildContactsSql(const TContactsFilter& f)
{
    TContactsSql t;
    QStringList s;
    // PERSONS is joined twice, P for VIS_PAT_NO and D for VIS_DOC_NO, which is why the second pair
    // of columns carries the suffix _1. The joins to D and STATES are inner ones and drop a
    // contact without a match; the left joins keep it with nulls. The closing "1 = 1" lets every
    // condition begin with "and", even when there is only one or none.
    s << QStringLiteral("select VIS_DATE_PS as VIS_DAY, VIS_NO, VIS_DATE_PS, VIS_DATE_PF, "
                        "VIS_DATE_FS, VIS_DATE_FF, "
                        "VIS_SOURCE, VIS_PLACETO, VIS_KRE, VIS_DEB, VIS_MINUTES, VIS_KM, "
                        "VIS_VTY_NO, VIS_FILENAME, VIS_STA_NO,")
      << QStringLiteral("  VTY_NAME, P.PER_NO, P.PER_FULL_NAME, D.PER_NO as PER_NO_1, "
                        "D.PER_FULL_NAME as PER_FULL_NAME_1, ORG_NO, "
                        // Organisation 0 is the row that stands for none: no company.
                        "case when ORG_NO = 0 then null else ORG_NAME end as ORG_NAME, "
                        "STA_NAME, SETT_NAME, CAB_CODE")
      << QStringLiteral("from VISITS")
      << QStringLiteral("  join PERSONS D on (D.PER_NO = VIS_DOC_NO)")
      << QStringLiteral("  join STATES on (STA_NO = VIS_STA_NO)")
      << QStringLiteral("  left join VISTYPES on (VTY_NO = VIS_VTY_NO)")
      << QStringLiteral("  left join PERSONS P on (P.PER_NO = VIS_PAT_NO)")
      << QStringLiteral("  left join ORGANIZATIONS on (ORG_NO = VIS_ORG_NO)")
      << QStringLiteral("  left join SETTLEMENTS on (SETT_NO = ORG_CIT_NO)")
      << QStringLiteral("  left join CABINETS on (CAB_NO = VIS_CAB_NO)")
      << QStringLiteral("where (1 = 1)");
    s << ContactsConditions(f, t.Params) << ContactsOrder(f);
    t.Sql = s.join(u'\n');
    return t;
}

QString BuildContactsDriverSql(const TContactsFilter& f)
{
    // Only an order of the contact's own columns can be had without the joins.
    const QString order = f.Order.isEmpty() ? QStringLiteral("VIS_DATE_PS DESC") : f.Order;
    // An order such as "P.PER_FULL_NAME" or "VTY_NAME" needs a joined table, and the empty result
    // tells the caller that there is no keys-only statement for it.
    if (!order.startsWith(QStringLiteral("VIS_"), Qt::CaseInsensitive))
        return {};
    // The two joins that may leave a contact out are asked as conditions; the others add
    // nothing but columns.
    QStringList s;
    // These conditions have to match the inner joins of BuildContactsSql. An inner join added
    // there without its condition here would make the keys name contacts that the full list does
    // not show.
    s << QStringLiteral("select VIS_NO from VISITS")
      << QStringLiteral("where exists (select 1 from PERSONS D where (D.PER_NO = VIS_DOC_NO))")
      << QStringLiteral("  and exists (select 1 from STATES where (STA_NO = VIS_STA_NO))");
    // Filled and then dropped: the same filter gives BuildContactsSql the same names and values,
    // and the caller binds those.
    QVariantMap params;
    s << ContactsConditions(f, params) << ContactsOrder(f);
    return s.join(u'\n');
}

// A null database or another engine answers false before any object name is looked up.
bool ContactsSearchTableExists(TDatabase* db)
{
    // Made by the schema with its triggers (schema/ProgramIndexes.cpp): a table without them
    // would miss what changed since, so the list asks it only when all four are there.
    return db && db->Engine() == TEngine::SQLite &&
           OwnIndexesPresent(db, {"VIS_SEARCH", "VIS_SEARCH_AI", "VIS_SEARCH_AD", "VIS_SEARCH_AU"});
}

// VIS_SEARCH is queried here without testing that it exists, so ContactsSearchTableExists has to
// be true beforehand.
bool UseContactsSearchIndex(TDatabase* db, const TContactsFilter& filter)
{
    // Each candidate the index names costs a read of its row and its place in the sort (about
    // 3.5 microseconds with the list's joins), whatever the period. Reading the list in its
    // order instead stops at the first page's rows, but it reads every row of the order until
    // then: within a period that is at most the period's rows, over the whole base it may be the
    // whole table when the text's rows are all old. So the whole base asks the index for a text
    // that up to 20,000 rows hold (some 70 ms), a period only for a rare one.
    const int RareRows = filter.ByPeriod ? 2000 : 20000;
    if (filter.Search.size() < 3)
        return false;
    QString phrase = filter.Search;
    phrase.replace(u'"', QStringLiteral("\"\""));
    TQuery q(db);
    // The limit sits inside the count, so a very common text stops being counted at RareRows and
    // the probe stays cheap. A result equal to the limit therefore means "this many or more".
    q.SetSql(
        QStringLiteral("select count(*) from (select rowid from VIS_SEARCH where %1 match "
                       ":Phrase limit %2) R")
            .arg(filter.SearchResult ? QStringLiteral("VIS_PLACETO") : QStringLiteral("VIS_SOURCE"))
            .arg(RareRows));
    q.SetParam(QStringLiteral("Phrase"), u'"' + phrase + u'"');
    q.Open();
    // Strictly less: within a period 1999 matches choose the index and 2000 do not.
    return !q.Eof() && q.Fields(0).AsInteger() < RareRows;
}

// The result goes into the order by text, where nothing can be bound, so only names known here are
// let through. The two person names get their table prefix because PER_FULL_NAME alone would be
// ambiguous between P and D.
QString ContactsSortField(const QString& field)
{
    if (field == u"Date" || field == u"VIS_DAY")
        return QStringLiteral("VIS_DATE_PS");
    if (field == u"PER_FULL_NAME")
        return QStringLiteral("P.PER_FULL_NAME");
    if (field == u"PER_FULL_NAME_1")
        return QStringLiteral("D.PER_FULL_NAME");
    static const QStringList plain = {
        QStringLiteral("VIS_DATE_PS"), QStringLiteral("VIS_DATE_PF"), QStringLiteral("VTY_NAME"),
        QStringLiteral("STA_NAME"),    QStringLiteral("VIS_SOURCE"),  QStringLiteral("ORG_NAME"),
        QStringLiteral("VIS_PLACETO"), QStringLiteral("VIS_DEB"),     QStringLiteral("VIS_KRE"),
        QStringLiteral("VIS_MINUTES"), QStringLiteral("VIS_KM"),      QStringLiteral("CAB_CODE")};
    return plain.contains(field) ? field : QString();
}

// --- groups and projects -----------------------------------------------------------------------

namespace {

// The statement has to return a count and name its parameters :A and :B, as the callers'
// statements do.
bool PairExists(TDatabase* db, const char* sql, double a, double b)
{
    TQuery q(db);
    q.SetSql(QLatin1String(sql));
    q.SetParam(QStringLiteral("A"), a);
    q.SetParam(QStringLiteral("B"), b);
    q.Open();
    return !q.Eof() && q.Fields(0).AsInteger() > 0;
}

int Exec(TDatabase* db, const char* sql, double a, double b = 0)
{
    TQuery q(db);
    q.SetSql(QLatin1String(sql));
    q.SetParam(QStringLiteral("A"), a);
    // Statements with a single key have no :B, and the second value is then not bound.
    if (QLatin1String(sql).contains(QLatin1String(":B")))
        q.SetParam(QStringLiteral("B"), b);
    return q.ExecSql();
}

} // namespace

// Holding this right takes a permission away, so true means that the write must stop. The warning
// appears at every refusal, which is why the batch functions ask once before their loop and not
// for each key.
bool ContactsReadOnly()
{
    if (!HasUserFunction(VisReadOnlyRight))
        return false;
    ShowWarning(U("Нет права на изменение контактов и групп (только чтение)."));
    return true;
}

// Keys are handled one by one, and a duplicate is reported and passed over while the rest go on. A
// key given twice in one call is found on its second turn, because the first has already been
// inserted. An empty result comes back both when everything was added and when the right refused
// the call.
QStringList AddContactsToGroup(TDatabase* db, double groupNo, const QString& groupName,
                               const QList<double>& visKeys)
{
    QStringList skipped;
    if (ContactsReadOnly())
        return skipped;
    for (double key : visKeys) {
        if (PairExists(db, "select count(*) from ACTLIS where AIL_ALI_NO = :A and AIL_VIS_NO = :B",
                       groupNo, key)) {
            // Format 'f' with no decimals prints the whole key; the default would turn 1234567
            // into "1.23457e+06".
            const QString text = U("Контакт / Задача <") + QString::number(key, 'f', 0) +
                                 U("> в группе <") + groupName + U("> уже существует");
            ShowMessage(text);
            skipped << text;
            continue;
        }
        Exec(db, "insert into ACTLIS (AIL_ALI_NO, AIL_VIS_NO) values (:A, :B)", groupNo, key);
    }
    return skipped;
}

// True means that the right allowed the call. A contact that is not in the group deletes no row
// and is not reported.
bool RemoveContactsFromGroup(TDatabase* db, double groupNo, const QList<double>& visKeys)
{
    if (ContactsReadOnly())
        return false;
    for (double key : visKeys)
        Exec(db, "delete from ACTLIS where (AIL_ALI_NO = :A) and (AIL_VIS_NO = :B)", groupNo, key);
    return true;
}

// Works like AddContactsToGroup, but here the project is :A and the group :B, in the check and in
// the insert alike. The name in each pair serves only the message.
QStringList IncludeGroupsInProject(TDatabase* db, double projectNo,
                                   const QList<std::pair<double, QString>>& groups)
{
    QStringList skipped;
    if (ContactsReadOnly())
        return skipped;
    for (const auto& [group, name] : groups) {
        if (PairExists(db, "select count(*) from ALICNT where ACN_CNT_NO = :A and ACN_ALI_NO = :B",
                       projectNo, group)) {
            const QString text = U("Группа ") + name + U(" уже существует в проекте ") +
                                 QString::number(projectNo, 'f', 0);
            ShowMessage(text);
            skipped << text;
            continue;
        }
        Exec(db, "insert into ALICNT (ACN_CNT_NO, ACN_ALI_NO) values (:A, :B)", projectNo, group);
    }
    return skipped;
}

bool ExcludeGroupsFromProject(TDatabase* db, double projectNo, const QList<double>& groups)
{
    if (ContactsReadOnly())
        return false;
    for (double group : groups)
        Exec(db, "delete from ALICNT where (ACN_CNT_NO = :A) and (ACN_ALI_NO = :B)", projectNo,
             group);
    return true;
}

// Group number 0 is refused silently, before the right is asked. Unlike the batch writes, which
// let a database error reach the caller, this one shows it and returns false.
bool DeleteContactGroup(TDatabase* db, double groupNo)
{
    if (groupNo == 0 || ContactsReadOnly())
        return false;
    try {
        // Both deletes belong to one transaction, committed only after the second, so a failure
        // does not leave a group stripped of its memberships.
        TTransactionScope tx(db);
        Exec(db, "delete from ACTLIS where AIL_ALI_NO = :A", groupNo);
        Exec(db, "delete from ACTLISTS where ALI_NO = :A", groupNo);
        tx.Commit();
    } catch (const EDatabaseError& e) {
        ShowError(e.Message);
        return false;
    }
    return true;
}

bool DeleteContact(double visNo)
{
    if (ContactsReadOnly())
        return false;
    // The deletion itself is left to the visits module, whose result is passed on unchanged.
    return EnsureVissDM()->DeleteVisit(visNo);
}
