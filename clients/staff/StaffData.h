#pragma once

// The staff data module: the staff list of the staff window and the operations on staff members,
// their salary groups, flags and employment records. Every operation that writes is refused for a
// user with the read-only right of the staff area, whichever window asks for it.

#include <QList>
#include <QObject>
#include <QString>

#include <functional>

#include <memory>

class TQuery;

// Right: staff data read only.
constexpr int StaffReadOnlyRight = 100028;
// Right: the staffing schedule tab.
constexpr int StaffScheduleRight = 100023;
// Forms registry slot of the staff window.
constexpr int StaffWindowSlot = 9;

// Whether the user may only look at staff data: he holds the read-only right and is not the
// administrator (a new database grants its administrator every right, this one included).
bool StaffReadOnly();
// True (and said so) when the user may only look at staff data.
bool StaffWriteRefused();
// Runs the work in one transaction (a savepoint inside a caller's); a database error undoes it
// and is shown. True when the work was done.
bool RunStaffTransaction(const std::function<void()>& work);

// --- staff members
// --------------------------------------------------------------------------------- Opens the staff
// member card on a new member through the edit protocol; `list` (may be null) is reopened on him.
// Returns the new key, 0 when the card was cancelled or the write refused.
double InsertSpecialistCard(TQuery* list);
// Opens the card on the member `key`; true when stored. Works with the staff window closed.
bool UpdateSpecialistCard(double key, TQuery* list);
// True when no row of a course, payment, diagnosis, service, material, visit, working hours,
// attachment or sick list refers to the person; otherwise the message of the first such table is
// shown.
bool CheckSpecialistReferences(double perNo);
// After the reference check and two questions: removes the person with his pictures, notes,
// identity documents, employment records and list memberships and frees his posts, in one
// transaction. A failure undoes all of it and is shown. True when deleted.
bool DeleteSpecialist(double perNo);

// --- flags, salary groups, photo
// --------------------------------------------------------------------- PER_INCL_STAT,
// PER_INCL_STAR or PER_INCL_VIS := value for the person.
bool SetSpecialistFlag(const QString& field, double perNo, int value);
// PER_PLI_NO := group (0: out of any group) for each person, in one transaction.
bool SetSpecialistsGroup(const QList<double>& perNos, double pliNo);
// PER_PIC := NULL after the question.
bool ClearSpecialistPhoto(double perNo);
// The salary group through the person-list editor; the new key, 0 when cancelled.
double InsertSalaryGroup(TQuery* list);
bool UpdateSalaryGroup(double pliNo, TQuery* list);
// After the question: the members leave the group and the group goes, in one transaction.
bool DeleteSalaryGroup(double pliNo, TQuery* list);

// --- employment records (inside the card's transaction) ------------------------------------------
bool InsertWork(double perNo, TQuery* list);
bool UpdateWork(double wrkNo, TQuery* list);
bool DeleteWork(double wrkNo, TQuery* list);

// The module of the staff window: it lives as long as the window and holds the staff list.
class TDocsDM : public QObject
{
    Q_OBJECT
public:
    explicit TDocsDM(QObject* parent = nullptr);
    ~TDocsDM() override;
    TQuery& TabQuery() { return *FTab; }
    double CurrentKey();
    bool InsertSpecialist(); // with the reminder asked by the window
    bool UpdateSpecialist();
    bool DeleteSpecialist();

private:
    std::unique_ptr<TQuery> FTab;
};

// Registers the staff window, the specialist picker and the message texts of the staff area.
void RegisterStaffWindows();
