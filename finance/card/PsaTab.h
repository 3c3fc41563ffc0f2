#pragma once

// The payments part of the client card's page "Счета и платежи": the sub-pages "Оплата" (the
// client's payment operations with the balance panel and the commands that start an operation)
// and "Услуги" (the services of all his courses), the shared filters "По счету" and "За период с:"
// ... "по:", the automatic charge of a new course, and the template print of the payments list.
// The course above comes through ICardCourses (CardCourses.h).

#include "clients/card/PatCard.h"
#include "finance/PsaData.h"

#include <QWidget>

#include <functional>
#include <memory>

class ICardCourses;
class ICardCourseList;
class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QTabWidget;
class TCardDotPrint;
class TQuery;
class TQueryModel;

// The filters of the lists, as they stand.
struct TPsaListFilter
{
    double PerNo = 0;
    bool ByPeriod = false;
    QDate From, To;          // the end day is included whole
    double OrdNo = 0;        // "По счету": 0 off
    double PmtNo = 0;        // "ФО:": 0 off
    bool ShowHidden = false; // "+": rows of payment method 121
    QString Order = QStringLiteral("PSA_DATE");
};
// The payments list statement with its bound values; the order is a whitelisted column.
QString PsaListSql(const TPsaListFilter& f, QVariantMap& params);
QString JobListSql(const TPsaListFilter& f, QVariantMap& params);

// The balance panel over the listed operations.
struct TCardBalances
{
    double KreOrg = 0, DebOrg = 0, KrePer = 0, DebPer = 0;
    double PreOrg = 0, PrePer = 0; // deposits ("R")
    double StoOrg = 0, StoPer = 0; // taken off the deposits ("S", negative)
    double Pledge = 0;             // organisation 10
    double Due = 0;
    double SalOrg() const { return DebOrg - KreOrg; }
    double SalPer() const { return DebPer - KrePer; }
    double KreTot() const { return KreOrg + KrePer; }
    double DebTot() const { return DebOrg + DebPer; }
    double Undercharged() const { return Due - KreTot(); }
    double RemainingToPay() const { return Due - DebTot(); }
    // The deposit still held on a side: the deposits plus the (negative) take-offs.
    double TakeOffCap(bool org) const { return org ? PreOrg + StoOrg : PrePer + StoPer; }
};
TCardBalances SumBalances(TQuery& list);

// The automatic charge of a new course: a type K row of its amount to pay, written directly in the
// caller's transaction (or one of its own). Warns about a cashless charge without a paying
// organisation. Returns the new key, 0 when nothing was written.
double ChargeNewInvoice(double ordNo);

class TPatCardPayments : public QWidget, public ICardHiddenRows
{
    Q_OBJECT
public:
    TPatCardPayments(double perNo, bool writable, QWidget* parent = nullptr);
    ~TPatCardPayments() override;

    // The card's "+" box changed: every list is read again (the visible one now).
    void HiddenRowsChanged() override { RefreshLists(); }

    ICardCourses& Courses() const;
    TQuery& TabPsaQuery() { return *FPsa; }
    TQuery& TabJobQuery() { return *FJob; }
    const TCardBalances& Balances() const { return FBalances; }
    TPsaListFilter Filter() const;

    // --- handlers ---
    void InitRefreshAll();
    // Marks the three lists stale and reads the visible one now.
    void RefreshLists();
    // Reopens the payments list on `locate` (0: the current operation).
    void InitRefreshPsa(double locate = 0);
    void InitRefreshJob();
    // "Записи": the records list under the courses, by the shared "По счету".
    void InitRefreshNot();
    void RecalcBalances();
    void ApplyPaymentRowState();
    void CourseChanged();
    bool InsPsaItemClick();
    bool InsPsa1BtnClick();
    bool PayAllBtnClick(bool selected);
    bool InsPsaPreBtnClick(bool org);
    bool InsStoBtnClick(bool org);
    bool InsPsa2BtnClick(bool org);
    bool PsaUpdateItemClick();
    bool PsaDeleteItemClick();
    bool UpdOrgItemClick();

    QTabWidget* PsaNotPC;
    QWidget* NotPage = nullptr; // "Записи" (PerNotTS); none when the program has no records
    QWidget* JobPage;           // "Услуги"
    QCheckBox *ByOrdCB, *ByDateCB;
    QLineEdit *DateSE, *DateFE;
    QTableView *PsaDBG, *JobsG;
    QComboBox* CurrencyDBC;
    QLineEdit *KreOrgE, *DebOrgE, *SalOrgE, *KrePerE, *DebPerE, *SalPerE, *DebPerE1, *KreTotE,
        *DebTotE, *PreSumKreE, *PreSumDebE, *PreTotOE, *PreTotKE, *StoTotOE, *StoTotKE, *ZalTotE,
        *SalRubE, *SalUsdE;
    QPushButton *InsPsaBtn, *InsPsa1Btn, *PayAllBtn, *PaySelBtn, *PreOrgBtn, *PreKliBtn, *StoOrgBtn,
        *StoKliBtn, *Psa2OrgBtn, *Psa2KliBtn, *PsaUpdBtn, *PsaDelBtn, *RefreshBtn, *UpdOrgBtn;
    TCardDotPrint* PsaPrint;

private:
    void Build();
    void UpdateCommands();
    bool InsertPayment();
    void FillClientContext(bool fromCourse);
    double ClientField(const char* field) const;
    void StoreBalance(const char* field, double value);
    // Runs a payment operation (`op` true when it stored something); whatever of it is committed
    // takes the client's balances with it into the client's row.
    bool WithBalancesStored(const std::function<bool()>& op);
    void WriteStoredBalances();
    TPatientForm* Card() const;
    double CurrentPsa() const;
    double FPerNo;
    bool FWritable;
    std::unique_ptr<TQuery> FPsa, FJob;
    TQueryModel *FPsaModel, *FJobModel;
    TCardBalances FBalances;
    bool FPsaStale = true, FJobStale = true, FNotStale = true;
    ICardCourseList* FNotes = nullptr;
    QString FPsaOrder = QStringLiteral("PSA_DATE"), FPsaDir;
    QString FJobOrder = QStringLiteral("OJB_DATE"), FJobDir;
    // The pop-up menu's items and the buttons whose state they follow.
    QList<QPair<QAction*, QPushButton*>> FMenuFollows;
};

// Registers the payments part under the courses of the client card.
void RegisterCardPayments();
