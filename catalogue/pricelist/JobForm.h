#pragma once

// "Описание и состав услуги / товара" with its prices and norms, and "Тарифная стоимость услуги".

#include "catalogue/pricelist/JobEdit.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class TQuery;

class TJobPrcForm : public QDialog
{
    Q_OBJECT
public:
    TJobPrcForm(TJobEditSession& session, const TJobPrice& price, QWidget* parent = nullptr);
    TJobPrice Price;
    QComboBox* TrfCB;
    QLineEdit* CostE;
    QComboBox* CurCB;
    QLineEdit* SumE[4];
    QLineEdit* PercentE[4];
    QPushButton* OKBtn;
    // Percent shown for a sum ("N/A" when the price is 0) and the sum for a typed percent.
    void SumTyped(int i);
    void PercentTyped(int i);
    void OKBtnClick();

private:
    double Cost() const;
    TJobEditSession& FSession;
};

class TJobForm : public QDialog
{
    Q_OBJECT
public:
    TJobForm(TJobEditSession& session, double uetUnitPrice, QWidget* parent = nullptr);
    QLineEdit* NameE;
    QLineEdit* CodeE;
    QComboBox* TypeCB;
    QLineEdit* FullNameE;
    QLineEdit* NotesE;
    QLineEdit* ShortE;
    QLineEdit* UetE;
    QLineEdit* ValidE;
    QLabel* CostL;
    QTableView* PricesGrid;
    QTableView* NormsGrid;
    QPushButton* OKBtn;
    TQuery* TabJprQuery;
    TQuery* TabJsfQuery;
    bool Changed = false;

    void RefreshLists();
    void InsertPrice();
    void UpdatePrice();
    void DeletePrice();
    void InsertNorm();
    void DeleteNorm();
    void OKBtnClick();
    void reject() override;

private:
    TJobEditSession& FSession;
    double FUetUnitPrice;
};
