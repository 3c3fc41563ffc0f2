#pragma once

// The page "Договоры" of the client card: the contracts in which the client is the customer or
// one of three further clients; new, open and delete. The contract windows ("TDogForm", and
// "TContractForm" in the accommodation edition) open through the record openers.

#include <QWidget>

#include <memory>

class QPushButton;
class QTableView;
class TDatabase;
class TPatientForm;
class TQuery;
class TQueryModel;

// Deletes a contract with its programmes, their client attachments and service links, in one
// transaction; refused (with a message, false) while service lines of the contract exist.
bool DeleteClientContract(TDatabase* db, double cntNo);

// A new contract of the client of the card that `inside` sits in, in the contract window of the
// edition: the customer is the client, the room the one of the contact selected on the contacts
// page, the sum the one to pay of the course selected on the courses page (0 where that page was
// never shown or lists nothing). The card's contracts page, when made, lists it. True when stored.
bool NewClientContract(QWidget* inside);

class TPatCardContracts : public QWidget
{
    Q_OBJECT
public:
    TPatCardContracts(TPatientForm& card, QWidget* parent = nullptr);
    ~TPatCardContracts() override;

    TQuery& TabConQuery() { return *FList; }
    void InitRefreshCon();
    bool InsConBtnClick();
    bool UpdConBtnClick();
    bool DelConBtnClick();
    // The window of the edition: "TContractForm" in KARVHOME, "TDogForm" otherwise.
    static QString ContractWindow();

    QPushButton* RefreshConBtn;
    QPushButton* InsConBtn;
    QPushButton* UpdConBtn;
    QPushButton* DelConBtn;
    class QSpinBox* ConCopiesSE;
    class TCardDotPrint* ConPrint;
    QTableView* ConsG;

private:
    TPatientForm& FCard;
    std::unique_ptr<TQuery> FList;
    TQueryModel* FModel;
};
