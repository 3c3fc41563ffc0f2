#pragma once

// The visits data module: everything the system places in time is one VISITS row, told apart by
// its type (100 an appointment, 104 a call-list entry, 105 a stay, 119 a contact, ...). The module
// holds the shared queries of the visit windows, the defaults a window hands to a visit editor,
// the creation of a new record by profile, insert, update and delete through the editors with
// the change log, and the rules of the calculated fields as plain functions.
//
// Transactions: an insert or update through an editor runs in one transaction; the editor's own
// side writes that belong to the store (the call-list entry marked as booked, the client's main
// specialist) and the audit row join it after the row is stored, and nothing of them stays when
// the store is refused or cancelled. Marks the dialog applies whatever its outcome (the call-list
// entry marked as come) are written in a transaction of their own when the dialog has closed.

#include "core/lib/BaseLibEdit.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <vector>

class TDatabase;
class TMainTimers;
class TQuery;

// --- rules of the visits, without a window ---------------------------------------------------

namespace VisType {
constexpr int Visit = 100;   // appointment, the booking grids
constexpr int Call = 104;    // call-list entry
constexpr int Stay = 105;    // accommodation record
constexpr int Food = 106;    // restaurant visit
constexpr int Contact = 119; // contact
} // namespace VisType

// System persons the grids treat specially.
namespace VisPerson {
constexpr double PreBooking = 10; // client of a pre-booking; specialist of a room-mode booking
constexpr double HotReserve = 5;
constexpr double WarmReserve = 6;
constexpr double ColdReserve = 7;
} // namespace VisPerson

constexpr int VisReadOnlyRight = 100030; // "ДОСТУП / ПРИЕМЫ / Только чтение"
constexpr int VisRefusedStatus = 102;    // "Отказался"
constexpr int VisCameStatus = 101;       // "Пришел"
inline const QString VisLogTable = QStringLiteral("ПРИЕМ / КОНТАКТ");

// A time as the visit windows show it; empty for a missing time.
QString VisTimeText(const QDateTime& time);
// "HH:MM" of the length between two times; empty when either is missing.
QString VisDeltaText(const QDateTime& start, const QDateTime& finish);
// The check mark of a one/zero code column: "✔" for 1, else empty.
QString VisCheckMark(const QVariant& value);

// The code columns of an appointment and the messages that name their values in the lists.
enum class TVisCode { Obr, Zap, Kon, Ord };
enum class TVisList { Register, Client }; // TabVVQuery, TabVPQuery
// The message number naming a value of a code column in a list; 0 when the value has no name
// there (VIS_OBR 25 "Повторное" included).
int VisCodeMessage(TVisList list, TVisCode code, int value);
QString VisCodeText(TVisList list, TVisCode code, const QVariant& value);

// The date a client's visits list shows: the planned start, for a stay the actual start, else
// the planned start, else the request start.
QDateTime VisListDate(int vtyNo, const QDateTime& plannedStart, const QDateTime& actualStart,
                      const QDateTime& requestStart);

// "< " start + first + card issued + second + card returned + " >", the descriptions of the old
// and new values a visit dialog gives the change log.
QString VisLogValues(const QDateTime& start, int firstMessage, const QDateTime& cardOut,
                     int secondMessage, const QDateTime& cardIn);

// The audit switch of a change-log action: "I" 105010, "U" 105011, "D" 105012, else 0.
int VisAuditSwitch(const QString& action);

// What a new record from a booking grid opens under a profile code.
// The automatic refresh of the visits register and of the booking grids: each window registers
// its timer; the visit dialog and the contact editor hold a pause while they are shown, which
// stops the running timers and starts them again when it ends.
void RegisterVisitRefreshTimer(QTimer* timer);
class TVisitRefreshPause
{
public:
    TVisitRefreshPause();
    ~TVisitRefreshPause();
    TVisitRefreshPause(const TVisitRefreshPause&) = delete;
    TVisitRefreshPause& operator=(const TVisitRefreshPause&) = delete;

private:
    std::vector<QPointer<QTimer>> FStopped;
};

struct TGridVisTarget
{
    enum TKind { Nothing, AskProfile, Contact, Visit } Kind = Nothing;
    int VtyNo = 0;
};
TGridVisTarget GridVisTarget(const QString& profileCode);

// The client's service-end warning when he is picked: empty when none is due. Past the end
// date: `endedText` + the date; within five days: `leftText` + the days left + `daysText`.
QString ServiceEndWarning(const QDate& serviceEnd, const QDate& today, const QString& endedText,
                          const QString& leftText, const QString& daysText);

// --- the data module ----------------------------------------------------------------------------

class TVissDM : public QObject
{
    Q_OBJECT
public:
    explicit TVissDM(TDatabase* db = nullptr, QObject* parent = nullptr);
    ~TVissDM() override;

    TQuery& UdiQuery() { return *FUdi; }
    TQuery& TabVPQuery() { return *FTabVP; }
    TQuery& TabSvoQuery() { return *FTabSvo; }
    TDatabase* Database() const { return FDb; }

    // From karvelin.ini, section "ПРИЕМЫ".
    QString PatLabelMode = QStringLiteral("PIN");
    bool WarnServiceEnd = true;

    // Defaults of a new visit (the hand-over to the visit editors): a window clears them, sets
    // what its insert needs, and the insert clears them again when its editor has closed.
    double DefPatNo = 0;
    double DefOrdNo = 0;
    double DefDocNo = 0;
    double DefCabNo = 0;
    double DefCacNo = 0;
    QDateTime DefDateS;
    QDateTime DefDateF;
    double DefVibNo = 0;
    QString DefOrigin;
    void ClearDefaults();
    double CurPatNo = 0;
    // The visit, client and room of the record the last stored dialog wrote.
    double LastVisNo = 0;
    double LastPatNo = 0;
    double LastCabNo = 0;
    double GridVisNo = 0;
    QString LogOldText;
    QString LogNewText;

    // The reminder timer paused while a visit is inserted or updated (none: the main window's).
    TMainTimers* ReminderTimers = nullptr;

    // A new record from a booking grid, by the user's profile code. True when stored.
    bool InsGridVis();
    // Insert and update through an editor on UdiQuery; `list` is reopened on the key. An insert
    // is refused under right 100030 for appointments and call-list entries, and under right
    // 100032 for stays (so is a stay's delete); under them an update only shows the record in its
    // editor and stores nothing, whatever the editor answers. True when stored.
    bool InsVis(const TEditorFactory& editor, TQuery* list, int vtyNo, double* newKey = nullptr);
    bool UpdVis(const TEditorFactory& editor, double key, TQuery* list,
                const QString& listKeyField = QStringLiteral("VIS_NO"));
    // Deletes of the client card's list, of a grid cell and of an event list.
    bool DelVis();
    bool DelGridVis();
    bool DelVisEvent(TQuery& list, const QString& keyField);
    // Deletes one visit with its "D" row (none with `withLog` false, as the call list deletes),
    // in one transaction; asks nothing.
    bool DeleteVisit(double visNo, bool withLog = true);
    // Writes the change-log row of an action on a stored visit when the user holds its switch, in
    // the caller's transaction. True when a row was written.
    bool LogVis(const QString& action, double key);

    void PrintTalon(double visNo);
    void PrintSvo();

    // Side writes an editor asks for. A store write runs after the row is stored, in the store's
    // transaction; a close write runs when the editor has closed, whatever its result, in a
    // transaction of its own.
    void QueueStoreWrite(const QString& sql, const QVariantMap& params);
    // An editor's OK that found nothing changed: its update stores nothing, but its "U" row is
    // written all the same (in a transaction of its own).
    void MarkUnchangedOk();
    void QueueCloseWrite(const QString& sql, const QVariantMap& params);

    // True when the user may write a visit of the type (100 and 104 need no right 100030).
    static bool MayWriteType(int vtyNo);
    int StoredType(double visNo);

private:
    struct TWrite
    {
        QString Sql;
        QVariantMap Params;
    };
    TMainTimers* Timers() const;
    bool RefuseType(int vtyNo);
    bool Store(const std::function<bool(double& key)>& protocol, const QString& action,
               bool view = false);
    void RunWrites(std::vector<TWrite>& writes);

    TDatabase* FDb;
    std::unique_ptr<TQuery> FUdi;
    std::unique_ptr<TQuery> FTabVP;
    std::unique_ptr<TQuery> FTabSvo;
    std::vector<TWrite> FStoreWrites;
    std::vector<TWrite> FCloseWrites;
    bool FUnchangedOk = false;
};

// The one instance: created by the first window that needs it and kept until the program ends,
// so no window's closing takes it from the others.
TVissDM* VissDM();
TVissDM* EnsureVissDM();
// Ends the instance (tests, the program's end).
void FreeVissDM();
