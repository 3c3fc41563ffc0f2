#pragma once

// "Платежная операция": TPsaForm, the one editor of a PATSALDO row. It is shown by the
// single-record edit protocol (Tag 1 a new row, 2 an existing one) over the row's query, in one of
// two modes:
// - client: the opener's context (PaymentDefaults) fills a new row; the account panel shows what
//   is charged and paid on the operation's course; OK may close a fully paid course; "Печать чека"
//   stores the row and then prints its fiscal receipt;
// - organisation: the organisation card's operation, its organisation fixed, without the account
//   panel and the receipt.
// The checks of the store path all run before anything is written; the audit row and the closing
// of the course then go into the protocol's transaction with the row itself.

#include "core/ui/EditorForm.h"

#include "finance/PsaData.h"

#include <QString>

#include <memory>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTableWidget;
class TQuery;

enum class TPsaMode { Client, Organisation };

// What the editor asks its runner to do after the row is stored.
struct TPsaAfterStore
{
    bool PrintReceipt = false;
    int CheType = 1;
    qint64 ChePsaNu = 0;
    double CheSum = 0;
    double CashIn = 0;
    QString CheText;
};

class TPsaForm : public TEditorForm
{
    Q_OBJECT
public:
    TPsaForm(TQuery& udi, TPsaMode mode, double orgNo = 0, QWidget* parent = nullptr);
    ~TPsaForm() override;

    TPsaMode Mode() const { return FMode; }
    const TAccountState& Account() const { return FState; }
    const TPsaAfterStore& AfterStore() const { return FAfter; }

    // --- handlers ---
    void PsaPayRGChange(); // a type chosen
    void ApplyType(const QString& type, bool propose);
    void InitRefreshOps(); // the account panel: its state and its operations
    void ShowAccountPaidState();
    void SetDebKre();
    void OrdPaidBtnClick();         // "Закрыть счет"
    void CheckCBClick();            // the verification state
    void CheTypeRGChange(int type); // the receipt type
    void PrintCheckBtnClick();      // "Печать чека"
    void RefreshRateBtnClick();
    void ApplyEnabling();
    void PmtSelBtnClick(); // "Выбор формы оплаты"
    void PmtChosen();
    bool UpdOrgBtnClick(); // the organisation's card, from a click on its name
    // The text of an organisation's operation: a template's text with its fields filled, the
    // fields filled again, its preview and print.
    void TemplateBtnClick();
    void FillBtnClick();
    void PreviewBtnClick();
    void PrintBtnClick();

    QLineEdit *NoE, *DateE, *DocumentE, *SumKreE, *SumDebE, *SurKreE, *SurDebE, *RateKreE,
        *RateDebE, *UsdRateE, *OrdE, *PaytNameE, *OrgE, *Doc1E, *Doc2E, *Doc3E, *Doc4E, *PatE,
        *DivE, *CabE, *PayInnE, *ChangeE, *SaldoE;
    QComboBox *TypeCB, *CurKreCB, *CurDebCB, *PmtCB, *SurCurKreCB, *SurCurDebCB;
    class QTextEdit* LongE = nullptr; // the organisation's operation text
    QPlainTextEdit* TextE;
    QCheckBox *CheckCB, *SimultCB;
    QRadioButton *IncomeRB, *ExpenseRB;
    QPushButton *OKBtn, *CancelBtn, *RatesBtn, *OrdPaidBtn, *RefreshOpsBtn, *CheckBtn,
        *PrintCheckBtn, *LinkBtn, *LinkSurBtn;
    QLabel *OrgL, *StateL, *TotalL, *ChargedL, *PaidL, *UnderL, *RemainL, *DiffL, *DiffCapL;
    QGroupBox *AccountGB, *IncomeGB, *ExpenseGB, *CheckPanel;
    QTableWidget* OpssDBG;
    QButtonGroup* CheTypeRG;
    QLineEdit *CheDivNuE, *ChePsaNuE, *CheTextE, *CheSumE;
    QString OldValues, NewValues;

protected:
    bool Validate() override;
    bool CheckAndLock(); // the checks of OK, the account locked for a payment
    void ReadAccountState(); // the state alone; the operations are listed again if the editor stays
    void FillOps();
    void ShowAccountState();
    void AfterOk() override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Build();
    QWidget* BuildTextTab();
    void InitNewOperation();
    void RememberOldValues();
    void Load();
    void Store();
    void ShowNames();
    void CurrencyChosen(bool kre);
    void Edited();
    bool ReadOnlyUser() const;
    double Amount(QLineEdit* e, bool* ok = nullptr) const;
    QDateTime DateValue() const;
    double AccountNo() const;
    TQuery& FUdi;
    TPsaMode FMode;
    double FOrgNo;
    TPsaEdition FEdition;
    TAccountState FState;
    bool FOpsStale = false; // the state was read again since the operations were listed
    TPsaAfterStore FAfter;
    bool FReceiptPressed = false;
    bool FCloseAccount = false;
    bool FClosedByHand = false; // "Закрыть счет" pressed: closed with the store
    bool FLoaded = false;
    bool FLoading = false;
};

// Runs the editor over the PATSALDO single-record query: `key` 0 inserts a new row (the context
// in PaymentDefaults), otherwise updates that row; `list` is reopened on the row. After a stored
// row whose receipt was asked for, prints it: PSA_CHECK becomes 1 only when the register took the
// receipt. True when the row was stored; `storedKey`, when given, receives the row's key.
bool RunPaymentEditor(double key, TQuery* list, TPsaMode mode = TPsaMode::Client, double orgNo = 0,
                      double* storedKey = nullptr);

// Registers the editor with the organisation card, the register's messages, and the indexes.
void RegisterPaymentEditor();
