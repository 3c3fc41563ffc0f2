#pragma once

// Actions of the clients list on the current, the selected or all clients: the call list, the
// recalculations of the payment coefficient, income and balance, clearing lead specialists and a
// photo, printing (the list, the client card, documents from templates, the plastic card) and the
// exports to text and to a spreadsheet. The rules are free routines on the main database; the
// window part hooks them into the clients list's menu and filter panel.

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

class QAction;
class QDateEdit;
class QPushButton;
class QTableView;
class TPatGroupsPanel;
class TPatientsForm;
struct TDotParams;
class TReportDocument;

// --- rules
// -----------------------------------------------------------------------------------------

// One call-list entry (a visit of type 104, no specialist) per client on the day, with the
// payment method; keys from the key service. Returns the rows added.
int AddToCallList(const QList<double>& perNos, const QDate& day, double pmtNo);
// The default payment coefficient of each client from the accumulative discount scale; clients
// outside every band keep theirs. Returns the clients changed.
int RecalcPaymentCoefficients(const QList<double>& perNos);
// PER_SUM_DEB of every person: his own paid income (0 without any).
void RecalcIncomeSums();
// PER_SALDO_RUB (own operations) and PER_SALDO_USD (through organisations) of every person;
// null without such operations.
void RecalcBalances();
// Every person without an appointment (visit type 100) in the `days` before `now` loses his lead
// specialist. Returns the persons changed.
int ClearLeadSpecialists(int days, const QDateTime& now);
void ClearPhoto(double perNo);
// A prepared report goes to the report sink when one is set (tests), else to its preview.
void ShowReport(const TReportDocument& document);

// --- the window part
// -------------------------------------------------------------------------------

class TPatActions : public QObject
{
    Q_OBJECT
public:
    TPatActions(TPatientsForm* clients, TPatGroupsPanel* groups);

    // Each true when it did its work.
    bool CallList();
    bool RecalcKO();
    bool RecalcIncome();
    bool RecalcSaldo();
    bool ClearLeads();
    bool ClearPhotoOfCurrent();
    bool PrintList();
    bool PrintClientCard();
    bool PrintByTemplate();
    bool PrintByTemplateInEditor();
    bool PrintPlasticCard();
    bool ExportText();
    bool ExportExcel();

    // Right 100027: the commands that write are disabled (and refuse when called).
    void ApplyReadOnly(bool readOnly);

    // The private setting "Назначать нового ведущего специалиста через ... дней".
    static int LeadDays();

    QPushButton* CallBtn;
    QDateEdit* CallDateE;
    QPushButton* PrintListBtn;
    QPushButton* PrintCardBtn;
    QPushButton* TemplateBtn;
    QPushButton* TemplateEditBtn;
    QAction* CallItem;
    QAction* TemplateItem;
    QAction* PlasticItem;
    QAction* PrintListItem;
    QAction* ExcelItem;
    QAction* TextItem;
    QAction* RecalcKOItem;
    QAction* IncomeItem;
    QAction* SaldoItem;
    QAction* LeadsItem;
    QAction* SelectAllItem;
    QAction* PhotoItem;

private:
    double CurrentClient();
    // The template to print for the selected client, chosen by the user: 0 where there is no
    // client or the choice is cancelled.
    double ChooseClientTemplate(TDotParams& dot);
    // Asks the question, runs the recalculation over all clients and reads the list again.
    bool AskRecalcAll(const QString& question, void (*recalc)());
    QList<double> SelectedClients();

    TPatientsForm* FClients;
    TPatGroupsPanel* FGroups;
};

// Hooks the groups panel and the actions into a new clients list window.
void InstallPatientsExtras(TPatientsForm* clients);
