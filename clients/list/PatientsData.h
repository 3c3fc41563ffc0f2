#pragma once

// The client data module TPatsDM: the queries of the clients list, of the client being edited
// and of his documents, the settings of section "ПАЦИЕНТЫ" of karvelin.ini, the hand-over values
// of the clients list, the client card and the client picker, and the rules that change clients:
// deleting a client with everything that hangs on him, the reference checks that refuse it, and
// the audit rows of clients and payment operations.

#include "core/lib/DotParams.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <memory>

class TDatabase;
class TIniFile;
class TQuery;

// The names the client card stored last (the lists locate the client by them), and whether a
// client card window is open.
extern QString LastCardFullName;
extern QString LastCardLastName;
extern bool ClientCardExists;

// What marks a person as a client or as staff, stored as they stand whatever the interface
// language.
inline const QString ClientMark = QStringLiteral("Пациент");
inline const QString StaffMark = QStringLiteral("Персонал");

// Rights of the clients area.
constexpr int ClientsReadOnlyRight = 100027;
constexpr int PhonesHiddenRight = 100031;
constexpr int PayMethod121Right = 100000;

// Right 100027 in the data layer: every routine that writes clients' data (the list's actions,
// group changes) starts with it; it throws EDatabaseError with the refusal for a read-only user.
void RequireClientsWritable();
// The same for a window command: shows the refusal and returns true for a read-only user.
bool RefuseClientsReadOnly();

class TPatsDM : public QObject
{
    Q_OBJECT
public:
    // `db` null: the main database.
    explicit TPatsDM(TDatabase* db = nullptr, QObject* parent = nullptr);
    ~TPatsDM() override;

    TDatabase* Database() const { return FDb; }

    // The templates chosen for the template prints of the card's lists, by the list's choose
    // button: kept while the module lives, so a card opened again prints the same template.
    QHash<QString, TDotParams> DotChoices;

    // --- settings of section "ПАЦИЕНТЫ" ---
    bool ShowCountInCaption = true;
    bool MedCardFromDocNumber = false;
    bool ChangeRegistrarName = true;
    bool AlwaysRefresh = false;
    QString ListPrintForm = QStringLiteral("KVList");
    QString VisitPrintForm = QStringLiteral("KVTalon");
    QString OrgGroupCaption = QStringLiteral("Оплачивающая организация");
    bool DocsGroupVisible = true;
    bool ServiceGroupVisible = true;
    bool ContractGroupVisible = true;
    bool ContractTabVisible = true;
    bool VisitsTabVisible = true;
    bool CoursesTabVisible = true;
    bool HistoryTabVisible = false;
    bool AnalysesTabVisible = true;
    bool NotesTabVisible = true;
    bool PicturesTabVisible = true;
    QString VisitPrintCaption = QStringLiteral("Посещения/Печать1");
    void ReadSettings(const TIniFile& ini);

    // --- hand-over values ---
    double LastCurNoKre = 0;
    double LastCurNoDeb = 0;
    QString NewPersonName; // the search text when a new person is asked for
    QString OldPsaText;    // the payment operation before and after its editor
    QString NewPsaText;

    // --- queries ---
    TQuery& TabQuery() { return *FTab; }       // the clients list (its text set by the window)
    TQuery& UdiQuery() { return *FUdi; }       // the PERSONS row being edited
    TQuery& DocTabQuery() { return *FDocTab; } // the documents of one person (:PerNo)
    TQuery& DocUdiQuery() { return *FDocUdi; } // the SERVICE_CARDS row being edited
    TQuery& UdiPsaQuery() { return *FUdiPsa; } // the PATSALDO row being edited

    // --- clients ---
    // Deletes the client under the current row of the list: nothing on an empty list; refused
    // for a user without the right to write, and while anything that must survive refers to him;
    // asked twice; then the audit row, his pictures, notes, documents and group memberships and
    // the person go in one transaction, and the list reopens on the row before him.
    bool DeleteClient();
    // True when nothing that must survive refers to the person; else its message is shown.
    bool CheckClientReferences(double perNo);
    // The client audit row ("I" and "U" of the record being edited, "D" of the list's row), when
    // the user holds the action's audit switch.
    void LogClientChange(const QString& action);
    // The audit row of a contact's deletion (audit switch 105012), with the client, specialist
    // and course read from the stored visit: written before the visit is deleted.
    void LogContactDelete(double visNo);
    // The payment operation audit row for "I" and "U".
    void LogPaymentChange(const QString& action);

    // --- documents of a person ---
    void OpenDocuments(double perNo);

private:
    TDatabase* FDb;
    std::unique_ptr<TQuery> FTab;
    std::unique_ptr<TQuery> FUdi;
    std::unique_ptr<TQuery> FDocTab;
    std::unique_ptr<TQuery> FDocUdi;
    std::unique_ptr<TQuery> FUdiPsa;
    double FDocPerNo = 0;
};

// The one instance while it exists (created by the clients list or the bills register).
TPatsDM* PatsDM();
// Creates the module owned by `owner` unless it exists; returns it.
TPatsDM* EnsurePatsDM(QObject* owner);

// The status text that ends every audit note: message 101, the user, " / ", his name and two
// blanks.
QString LoginStatusText();

// Adds the texts of the numbered messages of clients.
void AddPatientsMessages();
