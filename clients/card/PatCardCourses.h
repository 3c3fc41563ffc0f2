#pragma once

// The upper half of the client card's page "Счета и платежи": the client's courses and invoices
// with their filters, colours and totals, the selection's sum, new courses (by edition, from a
// visit, by programme), opening a course in the window of its type, the refusals, delete, closing
// and unlocking, releasing a course held by a user, the prints, and the client's programmes.
// The course windows belong to the courses subsystem and open through the record openers.

#include "clients/card/PatCard.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <memory>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableView;
class TCardDotPrint;
class TQuery;
class TQueryModel;

// What the card hands to the course window of a new course; read once by the window's opener.
struct TCardCourseHandOver
{
    bool Set = false;
    double PerNo = 0;
    QDateTime Start;
    double DocNo = 0;
    double VisNo = 0;
    double CabNo = 0;
    double TrfNo = 0;
    double PmtNo = 0;
    double EncNo = 0;
};
TCardCourseHandOver& CardCourseHandOver();
// The key of the new course that the course window stored from the card's hand-over (0: none
// stored). The card clears it before it opens the window and reads it afterwards, so the new
// course is known by its own key whatever the courses list shows.
double& CardNewCourseNo();

// The automatic charge of a new course (a type K payment operation of its amount to pay), made by
// the payments part of the card's page that holds `courses`; set by the module that links them.
using TNewCourseCharge = std::function<void(QWidget* courses, double ordNo)>;
void SetNewCourseCharge(TNewCourseCharge charge);

// --- rules without widgets
// ------------------------------------------------------------------------
struct TCoursesFilter
{
    double PerNo = 0;
    bool Finished = false;   // "Выполненные"
    bool Paid = false;       // "Оплаченные"
    double TrfNo = 0;        // "Тариф:" ticked with a tariff
    double PmtNo = 0;        // "ФО:" ticked with a payment method
    bool ShowHidden = false; // "+": payment method 121 shown
    bool ByDivision = false; // right 100020
    double DivNo = 0;
};
struct TCoursesSql
{
    QString Text;
    QVariantMap Params;
};
TCoursesSql BuildCoursesSql(const TCoursesFilter& filter);

// The course window of a new course by the edition, and of a stored one by its type (types other
// than 101 to 105 keep the edition's window).
QString CourseFormByEdition(const QString& profileCode);
QString CourseFormByType(int ordType, const QString& profileCode);

// The six totals of a list: all, closed and open courses, without and with KO. `Mixed` when two
// consecutive rows differ in currency: every total then shows "0".
struct TCoursesTotals
{
    double All = 0, AllKo = 0, Closed = 0, ClosedKo = 0, Open = 0, OpenKo = 0;
    bool Mixed = false;
    QString Text(double v) const;
};
TCoursesTotals CoursesTotals(TQuery& list);

// The sum of ORD_TOTAL_PAY of the courses, in one statement.
double SelectedCoursesSum(const QList<double>& ordNos);

// Closes the courses (ORD_PAID := the server's time) in one transaction; refused (said, false) for
// a user whose courses are read-only.
bool CloseCourses(const QList<double>& ordNos);

// Whether the programme attachment is in force at `now` (its whole end day included).
bool ProgrammeInForce(const QDateTime& from, const QDateTime& to, const QDateTime& now);

class TPatCardCourses : public QWidget, public ICardHiddenRows
{
    Q_OBJECT
public:
    TPatCardCourses(double perNo, bool writable, QWidget* parent = nullptr);
    ~TPatCardCourses() override;

    // The card's "+" box changed: the list is read again.
    void HiddenRowsChanged() override { InitRefreshOrd(); }

    TQuery& TabQuery() { return *FList; }
    TQuery& TabEncQuery() { return *FEnc; }

    // Plain accessors for the lower half of the page.
    double CurrentCourse();
    QList<double> SelectedCourses();
    double SelectedCoursesTotal();
    // "Итого к оплате с КО:" of the listed courses (0 when their currencies mix).
    double ListedKoTotal() const { return FKoTotal; }
    // The "ФО:" filter's payment method, 0 when the filter is off.
    double PayMethodFilter() const;
    QString SelectedCoursesText();
    // Tells the page that the course list needs reading again (payments that closed courses).
    void InitRefreshOrd();

    // Commands.
    bool OrdInsertItemClick(bool byProgramme = false);
    // After a new course was stored by "Добавить" or "Счет по программе": with the private
    // setting "Создавать начисление по новому счету автоматически" the course `ordNo` (the key the
    // window stored, not the list's row) is charged, after the question when the setting asks.
    void ChargeNewCourse(double ordNo);
    // "Создать счет" of the contacts page: a course from the visit (0: none).
    bool NewCourseFromVisit(double visNo);
    bool OrdUpdateItemClick();
    bool OrdDeleteItemClick();
    bool OrdCloseSelItemClick();
    bool ClearPaidItemClick();
    bool ClearOrdUserBtnClick();
    void OrdsCellClick();
    void PrintA4BtnClick();
    void PrintA5BtnClick();
    void PrintContractClick(int form);
    void PrintClientCardClick();
    void EncDblClick();
    void EncRowChanged();
    void OrdTrfSelBtnClick();
    void PmtSelBtnClick();
    void RefreshInvoiceTotals();

    // Refusals; each shows its text.
    bool CanEditInvoice();
    bool CanDeleteInvoice();

    // Widgets.
    QTableView* OrdsDBG;
    QGroupBox* OrvsP;
    QCheckBox* ByOrdFinCB;
    QCheckBox* ByOrdPaidCB;
    QCheckBox* ByOrdTrfCB;
    QLineEdit* OrdTrfE;
    QPushButton* OrdTrfSelBtn;
    QCheckBox* ByPmtCB;
    QLineEdit* PmtE;
    QPushButton* PmtSelBtn;
    QCheckBox* ColorCB;
    QRadioButton* Color1RB;
    QRadioButton* Color2RB;
    QPushButton* RefreshBtn;
    QPushButton* InsOrdBtn;
    QPushButton* UpdOrdBtn;
    QPushButton* DelOrdBtn;
    QPushButton* CloseSelBtn;
    QPushButton* ClearPaidBtn;
    QPushButton* ClearOrdUserBtn;
    QPushButton* InsConBtn; // "Договор": a new contract of the client
    QPushButton* PrintA4Btn;
    QPushButton* PrintA5Btn;
    QPushButton* D1Btn;
    QPushButton* D2Btn;
    QPushButton* D3Btn;
    QPushButton* PrintCardBtn;
    TCardDotPrint* OrdPrint; // "Ш": the template print of the current course
    QLineEdit* OrdSumKoE;
    QLineEdit* OrzSumKoE;
    QLineEdit* OrnSumKoE;
    QLineEdit* OrdSumE;
    QLineEdit* OrzSumE;
    QLineEdit* OrnSumE;
    QLineEdit* SumSelKoE;
    QTableView* EncG;
    QPushButton* InsOrd2Btn;

    // Set by the payments half: the balance computation after a delete.
    std::function<void()> AfterCoursesChanged;

Q_SIGNALS:
    // The list's current course changed (0: the list is empty), also after a rebuild.
    void CurrentCourseChanged(double ordNo);
    // The user clicked a course in the list.
    void CourseClicked();

private:
    TCoursesFilter Filter() const;
    bool Writable(bool say = true);
    // Whether the user may change courses (the card writable, no right 100035).
    bool CoursesWritable(bool say = true);
    // Opens the course window on a new course; `newKey` receives the stored course's key.
    bool OpenNew(const TCardCourseHandOver& handOver, double* newKey = nullptr);
    QString ProfileCode() const;

    double FPerNo;
    bool FWritable;
    double FTrfNo = 0;
    double FPmtNo = 0;
    double FSelSum = 0;
    double FKoTotal = 0;
    QString FSelText;
    std::unique_ptr<TQuery> FList;
    std::unique_ptr<TQuery> FEnc;
    TQueryModel* FModel = nullptr;
    TQueryModel* FEncModel = nullptr;
};

// Registers the page with the client card.
void RegisterCoursesCardTab();
