#pragma once

// The organisation windows: the list "Организации" with its groups, the group editor, the
// organisation card with its tabs, the payment operation editor and the organisation picker.

#include "clients/orgs/OrgsData.h"
#include "core/shell/RecordOpeners.h"
#include "core/ui/EditorForm.h"

#include <QColor>
#include <QDialog>
#include <QHash>
#include <QList>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <memory>

class QAbstractItemModel;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTextEdit;
class QTableView;
class TQuery;
class TQueryModel;

// --- windows of other subsystems ---------------------------------------------------------------
// The card opens course windows, the client card and the contract, event and document editors of
// other subsystems by their form name through the record openers.
// The course window of an invoice: for a new one by profile, for an existing one by type.
QString OrderFormByProfile(const QString& profileCode);
QString OrderFormByType(int ordType, const QString& profileCode);

// Names handed between the windows: the name proposed for the next new organisation, and the
// name last stored by the card.
QString& NewOrgName();
QString& LastOrgName();

// --- a grid over a query -------------------------------------------------------------------------
class TOrgGrid : public QObject
{
    Q_OBJECT
public:
    TOrgGrid(QWidget* parent, const QString& name, const QString& keyField,
             std::vector<std::pair<QString, QString>> columns);
    ~TOrgGrid() override;
    TQuery& Query() { return *FQuery; }
    QTableView* View;
    QString KeyField;
    // Reopens with the statement and stays on the current key.
    void Open(const QString& sql, const QVariantMap& params = {});
    double CurrentKey();
    QVariant Current(const QString& field);
    bool IsEmpty();
    int Count();
    // A further view of the same rows with its own columns (a short grid on another page); its
    // current row and the grid's are one.
    QTableView* AddView(QWidget* parent, const QString& name,
                        std::vector<std::pair<QString, QString>> columns);
    // A click on a column title orders the list by that column (a second click on the same one
    // turns the direction) and calls `reload`, which builds the statement with Sort().
    void SetSortable(const QString& initialSort, std::function<void()> reload);
    QString Sort() const { return FSort; }
    // Fields shown as sums of money ("%.2f") in every view of the grid, fields in red letters,
    // and the field whose non-zero value (a stored colour) paints its row while `when` says so.
    void SetMoneyFields(const QStringList& fields);
    void SetRedFields(const QStringList& fields);
    // A date and time field shown in a format of its own ("dd.MM.yyyy", "HH:mm").
    void SetDateFormat(const QString& field, const QString& format);
    void SetRowColourField(const QString& field, std::function<bool()> when);
    // The column that takes the width left over (else the first one, or the last of a further
    // view).
    void SetStretchField(const QString& field) { FStretchField = field; }
    // What the grids show in a cell: its text (`shown` unless the field is a sum of money), its
    // letters' colour (invalid: the default) and the row's colour (invalid: none).
    QString CellText(int row, int column, const QString& shown) const;
    QColor CellTextColour(int column) const;
    QColor RowColour(int row) const;
    // Keys of the selected rows, or the current row when none is selected.
    QList<double> SelectedKeys(bool currentWhenNone = true);
    QList<TOrgRef> SelectedRefs(const QString& nameField, bool currentWhenNone = true);

Q_SIGNALS:
    void CurrentChanged();

private:
    struct TExtraView
    {
        QTableView* View;
        QAbstractItemModel* Model; // the rows under the view's own column titles
        std::vector<std::pair<QString, QString>> Columns;
    };
    void LayOut(QTableView* view, const std::vector<std::pair<QString, QString>>& columns,
                bool stretchLast);
    void FollowQuery(int row);
    std::unique_ptr<TQuery> FQuery;
    TQueryModel* FModel;
    std::vector<std::pair<QString, QString>> FColumns;
    std::vector<TExtraView> FExtra;
    bool FFollowing = false;
    struct TLook
    {
        QStringList Money, Red;
        QHash<QString, QString> DateFormats;
        QString RowColour;
        std::function<bool()> RowColourOn;
    };
    TLook FLook;
    QString FSort;
    QString FStretchField;
};

// --- the organisations window (slot 32) ----------------------------------------------------------
class TOrgsForm : public QWidget
{
    Q_OBJECT
public:
    explicit TOrgsForm(QWidget* parent = nullptr);
    ~TOrgsForm() override;

    QLineEdit* SearchE;
    QComboBox* ModeCB;
    QCheckBox *OrgCB, *InsCB, *FamCB, *BlackCB, *GroupCB, *AutoGroupCB, *WordStartCB;
    // "Выделять цветом": rows painted in the organisation's colour.
    QCheckBox* ColorCB;
    QLabel* GroupL;
    QLabel* CaptionL;
    QLabel* GroupsCaptionL;
    TOrgGrid* Orgs;
    TOrgGrid* Groups;
    QPushButton *InsBtn, *UpdBtn, *DelBtn, *CutBtn, *CopyBtn, *PasteBtn;
    QPushButton *InsGroupBtn, *UpdGroupBtn, *DelGroupBtn;
    QList<double> Clipboard;
    // The navigator's current project (0: none).
    double ProjectNo = 0;
    QString ProjectNumber;

    TOrgsFilter Filter() const;
    void RefreshOrgs();
    void RefreshGroups();
    bool InsertOrg();
    bool UpdateOrg();
    bool DeleteOrg();
    void CopyOrgs();
    void CutOrgs();
    void PasteOrgs();
    int IncludeInGroup();
    int ExcludeFromGroup();
    bool InsertGroup();
    bool UpdateGroup();
    bool DeleteGroup();
    int IncludeGroupsInProject();
    int ExcludeGroupsFromProject();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void CheckGroupFilter();
    QString FSort = QStringLiteral("ORG_NAME");
    std::unique_ptr<TQuery> FUdiOrg;
    std::unique_ptr<TQuery> FUdiOli;
    bool FShown = false;
};

// The group editor "Список организаций".
std::unique_ptr<TEditorForm> MakeOrgListForm(TQuery& udi);

// --- the organisation picker ---------------------------------------------------------------------
class TOrgSelForm : public QDialog
{
    Q_OBJECT
public:
    explicit TOrgSelForm(QWidget* parent = nullptr);
    ~TOrgSelForm() override;
    QLineEdit* SearchE;
    QComboBox* ModeCB;
    QPushButton *NewBtn, *OKBtn, *CancelBtn;
    TOrgGrid* Grid;
    QString StartText;
    QString Sort = QStringLiteral("ORG_NAME");
    void Refresh();
    bool NewOrg();
    double CurrentNo();
    QString CurrentName();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::unique_ptr<TQuery> FUdi;
    bool FShown = false;
};
// Start text in; key and name out on OK. A cancel keeps the caller's values.
bool SelectOrganisation(const QString& startText, double& key, QString& name);

// --- the payment operation editor ----------------------------------------------------------------
// The editor of an organisation's payment operation and its delete belong to the payments
// subsystem, which registers them here. Without them the card says the function is not available.
struct TOrgPaymentOps
{
    std::function<std::unique_ptr<TEditorForm>(TQuery& udi, double orgNo)> Editor;
    // Asks, writes the audit row and deletes in one transaction; true when deleted.
    std::function<bool(double psaNo)> Delete;
};
void RegisterOrgPaymentOps(TOrgPaymentOps ops);
const TOrgPaymentOps& OrgPaymentOps();

// --- the organisation card -----------------------------------------------------------------------
// What an organisation card's tabs did, kept for its Cancel across the showings of one edit (a
// card shown again after a refused OK goes on with it).
struct TOrgCardWork
{
    // Whether the card was first shown inside a caller's transaction, and the connection's count
    // of a child's commits then: the tabs' work is kept by a commit at once outside a
    // transaction (each command commits its own), inside a caller's only when a child's commit
    // comes.
    bool Opened = false;
    bool OpenedInTransaction = false;
    quint64 CommitsWhenOpened = 0;
    // The tabs' commands write at once. What a new card wrote into rows that existed before it
    // (a member's organisation, a document's organisation; key and former value) is put back by
    // its Cancel, so that nothing points at an organisation that was never stored.
    QList<std::pair<double, double>> MembersBefore;
    QList<std::pair<double, double>> DocsBefore;
    // A payment stored or deleted: Cancel on a stored organisation then writes the balance of
    // the stored payments, which its OK would have stored with the record.
    bool PaymentsChanged = false;
};

class TOrgForm : public TEditorForm
{
    Q_OBJECT
public:
    explicit TOrgForm(TQuery& udi, QWidget* parent = nullptr);
    ~TOrgForm() override;

    double OrgNo();
    QTabWidget* Pages;
    QLineEdit *TerrE, *NameE, *Name1E, *Name2E, *CodeE, *NoE, *UpOrgE, *CityE, *CountryE, *ZipE,
        *Address1E, *Address2E, *Address3E, *Phone1E, *Phone2E, *FaxE, *EmailE, *WwwE, *PmtE, *TrfE,
        *ColorE, *SaldoRubE, *SaldoUsdE;
    QRadioButton *TypeOrgRB, *TypeInsRB, *TypeFamRB;
    QPlainTextEdit* NotesE;
    QCheckBox* BlackCB;
    QPushButton *OKBtn, *CancelBtn;
    // Members, contracts, invoices, payments, events, documents.
    TOrgGrid *Members, *Contracts, *Invoices, *Payments, *Events, *Docs;
    QCheckBox *ByContractCB, *FinishedCB, *PaidCB, *PersonsCB, *ByInvoiceCB;
    // Captions "Счета - N" and "Начисления и платежи - N", and the division of the invoices
    // totals for users who see their own division only.
    QLabel *InvCaptionL, *PayCaptionL, *InvDivL;
    // The payments filters "За период c:" ... "по:" and "ФО:" with the method chosen.
    QCheckBox *PeriodCB, *PmtFilterCB;
    QLineEdit *FromE, *ToE, *PmtFilterE;
    double PmtFilterNo = 0;
    // The date picker on a period edit, and the payment method of the filter; true when chosen.
    bool PickPeriodDate(QLineEdit* edit);
    bool PickPmtFilter();
    QComboBox* TotalsCurCB;
    // "Рекламный источник": the advertising group, and the sources of the chosen group.
    QComboBox* AdgCB;
    QComboBox* AdsCB;
    void FillAdvSources(const QVariant& adgNo);
    QLabel *InvTotalL, *InvTotalKoL, *InvClosedL, *InvClosedKoL, *InvOpenL, *InvOpenKoL;
    QLabel *PayKreL, *PayDebL, *PaySaldoL;
    QPushButton *PsaInsBtn, *PsaUpdBtn, *PsaDelBtn;
    // The combined page "Договоры - Счета - Оплата - Документы": short grids of the contracts,
    // invoices and payments above (the same rows as on their own pages), the twins of the two
    // filters, and the events and documents of the current invoice.
    QWidget* CombinedPage;
    QPushButton *PsaIns2Btn, *PsaUpd2Btn, *PsaDel2Btn;
    QCheckBox *ByContractCB2, *ByInvoiceCB2;
    TOrgGrid* InvEvents;
    QLabel* InvEventsL;
    // Read-only texts of the current contract (on the combined page and on "Договоры"), and of
    // the current event of the invoice.
    QTextEdit *CntTextE, *CntText2E, *InvEventTextE;
    // Read-only texts of the current event and document on their own pages.
    QTextEdit *EventTextE, *DocTextE;
    // "Дела - События - Контакты - Документы - N" above the events.
    QLabel* EventsL;
    // The rich-text description "Описание" (ORG_TEXT).
    QTextEdit* DescriptionE;
    QPushButton *ColorBtn, *MailerBtn;
    // "Сотрудники - N" above the members on the general page.
    QLabel* MembersL;
    QLineEdit* MailerE;

    void RefreshAll();
    void RefreshMembers();
    void RefreshContracts();
    void RefreshInvoices();
    void RefreshPayments();
    void RefreshEvents();
    void RefreshDocs();
    void RefreshInvoiceEvents();
    void ShowContractText();
    // The colour dialog on ORG_COLOR and the date picker on ORG_DATE_MAILER; true when chosen.
    bool PickColor();
    bool PickMailerDate();

    bool IncludeMember(double perNo);
    bool IncludeMemberPicked();
    bool ExcludeMember();
    bool OpenMember();
    bool NewContract();
    bool EditContract();
    bool DeleteContract();
    bool NewInvoice();
    bool OpenInvoice();
    bool DeleteInvoice();
    bool ReleaseLock();
    bool AddPayment();
    bool ChangePayment();
    bool DeletePayment();
    bool NewEvent();
    bool EditEvent();
    bool DeleteEvent();
    bool NewInvoiceEvent();
    bool EditInvoiceEvent();
    bool DeleteInvoiceEvent();
    bool NewDocument();
    bool EditDocument();
    bool DeleteDocument();
    bool AttachDocument(double dotNo);
    bool DetachDocument();
    // The balance of all operations, written into the record.
    TOrgBalance WriteBalance();
    // Called when OK has decided to store, before the audit row (RunOrgCard opens the
    // transaction of the row and its audit here).
    std::function<void()> BeforeStore;
    // The work of the edit this showing belongs to (RunOrgCard shares it between showings).
    void ShareWork(std::shared_ptr<TOrgCardWork> work) { FWork = std::move(work); }

protected:
    bool Validate() override;
    void AfterOk() override;
    void showEvent(QShowEvent* event) override;
    // Cancel: see TOrgCardWork.
    void done(int result) override;

private:
    void BuildGeneral(QWidget* page);
    void BuildRequisites(QWidget* page);
    void BuildLists();
    void BuildCombined();
    QString EventsSql(bool ofInvoice) const;
    void PaintColor(qint64 colour);
    void UpdatePaymentCommands();
    // Runs a command of the tabs that writes (see the definition).
    bool TabCommand(const std::function<bool()>& command);
    // What a commit made while the card is open stores with it (see the definition).
    void StoreWithTabCommit();
    TQuery& FUdi;
    int FContinueHook = 0;
    std::unique_ptr<TQuery> FPsaUdi;
    QString FNameWhenOpened;
    bool FLoaded = false;
    // What the tabs did while the card is shown, once or again after a refused OK (RunOrgCard
    // hands the same to each showing).
    std::shared_ptr<TOrgCardWork> FWork;
};

// Shows the organisation card for a new organisation (key 0; its key comes back in newKey) or an
// existing one. Changes made from the card's tabs are written at once, each on its own, whatever
// the card's answer; a new organisation is stored with the first of them that names it, as a
// record of its own (name, type, currency, payment method, balance), and the rest of the row
// waits for OK, stored in one transaction with its audit row. True when the row was stored.
bool RunOrgCard(TQuery& udi, TQuery* list, double key, double* newKey = nullptr);

// Registers the organisation windows, the picker and the currencies window.
void RegisterOrgWindows();
