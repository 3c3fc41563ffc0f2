#pragma once

// Contacts and tasks without a window: the reminder and time rules of the contact editor, its
// type list, the attachment names, the contacts list's SQL, and the group and project writes of
// the contacts window.

#include "core/lib/Lib.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <utility>
#include <vector>

class TDatabase;

namespace ContactState {
constexpr int Info = 0;      // "Для сведения"
constexpr int Done = 2;      // "Выполнено"
constexpr int NotDone = 3;   // "Не выполнено"
constexpr int Cancelled = 5; // "Отменено"
constexpr int Control = 7;   // "На контроле"
constexpr int InWork = 20;   // "В работе"
} // namespace ContactState

constexpr int ContactTaskType = 118;     // "Поручение"
constexpr int ContactsOwnRight = 100024; // the performer filter fixed to the user
constexpr int ContactsAllRight = 100026; // every performer's rows
constexpr int ContactsHiddenRight = 100000;
constexpr int ContactsFormCode = 1;

// --- the editor's rules ------------------------------------------------------------------------

// The reminder fields of a contact as the editor keeps them.
struct TReminder
{
    QDateTime Start;
    int Minutes = 0;
    bool Alarm = false;
    int State = 0;
    QDateTime Moment; // VIS_DATE_RE
};
enum class TReminderEvent { MinutesChosen, AlarmTicked, AlarmCleared, StateChosen, StartMoved };
// Applies one edit: minutes chosen tick the reminder (state 3); a ticked reminder sets state 3;
// states 2 and 5 clear it; the moment always follows start - minutes.
void ApplyReminder(TReminder& r, TReminderEvent event, const QVariant& value = {});
QDateTime ReminderMoment(const QDateTime& start, int minutes);

// The planned period after the start (or the finish) was moved: the other end follows when it
// would lie on the wrong side, `step` minutes away.
void MoveContactStart(QDateTime& start, QDateTime& finish, const QDateTime& newStart, int step);
void MoveContactFinish(QDateTime& start, QDateTime& finish, const QDateTime& newFinish, int step);

// The editor's type list: the sub-types of 119 by code, and the preset type when it is neither
// 119 nor one of them (so events of the other windows can be stored with their type).
std::vector<std::pair<int, QString>> ContactTypeList(TDatabase* db, int presetType);

// --- attachments -------------------------------------------------------------------------------

struct TAttachment
{
    QString Name;  // relative to the documents folder; empty on failure
    QString Path;  // the absolute path
    QString Error; // why it was refused
};
// A chosen file checked: refused when missing or a program; a file inside the documents folder
// gets its relative name; one outside gets no name yet and its own path (it is copied in when the
// contact is stored).
TAttachment CheckContactFile(const QString& chosen, const QString& docsDir);
// A chosen file as the stored name: a file inside the documents folder keeps its relative name,
// one outside is copied in under a unique name.
TAttachment AttachContactFile(const QString& chosen, const QString& docsDir);
// The file a stored name opens: refused for absolute names, "..", anything resolving outside the
// folder, and programs.
TAttachment ContactAttachmentPath(const QString& stored, const QString& docsDir);

// --- the contacts list -------------------------------------------------------------------------

struct TContactsFilter
{
    bool ByPeriod = true;
    QDate From, To;
    QString Search;
    bool SearchResult = false; // "по результату", else "по содержанию"
    bool ByGroup = false;
    double GroupNo = 0;
    bool ByType = false;
    int TypeNo = 0;
    bool ByOrg = false, ByPat = false, ByDoc = false, ByAut = false, ByCab = false;
    double OrgNo = 0, PatNo = 0, DocNo = 0, AutNo = 0, CabNo = 0;
    bool WithHidden = false;   // "+": rows of payment method 121
    QList<int> States;         // the ticked state boxes
    bool AllPerformers = true; // right 100026
    double UserPerNo = 0;
    TSqlFilter Div;         // the main window's division filter on PRP_DIV_NO
    bool TextIndex = false; // the embedded engine's trigram index of the texts exists
    QString Order = QStringLiteral("VIS_DATE_PS DESC");
};
struct TContactsSql
{
    QString Sql;
    QVariantMap Params;
};
TContactsSql BuildContactsSql(const TContactsFilter& f);
// The list's keys alone, in its order and with its parameters, for the pager to read the pages
// through (TQuery::SetPageDriver): a search that many old contacts match then sorts and cuts the
// contacts before their names are joined. Empty for an order by a joined column.
QString BuildContactsDriverSql(const TContactsFilter& f);
// Searches inside the contacts' texts are served by the schema: on SQLite by a trigram full-text
// table kept in step with VISITS by triggers, on PostgreSQL by trigram indexes of the upper-cased
// texts (where the pg_trgm extension is installed). True when the SQLite table and its triggers
// exist, so that the list may ask it; elsewhere the search reads the rows.
bool ContactsSearchTableExists(TDatabase* db);
// Whether the index should name the candidates of a search: only for a text that few rows hold
// (a common text is found sooner by reading the list in its order).
bool UseContactsSearchIndex(TDatabase* db, const TContactsFilter& filter);

// The sort clause of a list column's field (the day VIS_DAY sorts by the start, the two names by
// their table); empty for a field that cannot be sorted.
QString ContactsSortField(const QString& field);

// --- groups and projects -----------------------------------------------------------------------
// Each write is a statement of its own, committed at once. Refused (with the message) under the
// read-only right 100030. Batches return the messages of the duplicates they skipped.

bool ContactsReadOnly(); // says so when true
QStringList AddContactsToGroup(TDatabase* db, double groupNo, const QString& groupName,
                               const QList<double>& visKeys);
bool RemoveContactsFromGroup(TDatabase* db, double groupNo, const QList<double>& visKeys);
QStringList IncludeGroupsInProject(TDatabase* db, double projectNo,
                                   const QList<std::pair<double, QString>>& groups);
bool ExcludeGroupsFromProject(TDatabase* db, double projectNo, const QList<double>& groups);
// The group and its memberships; the contacts and the project links stay.
bool DeleteContactGroup(TDatabase* db, double groupNo);
// The contact with its "D" row; its memberships stay.
bool DeleteContact(double visNo);
