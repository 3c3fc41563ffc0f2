#pragma once

// "Описание и состав услуги / товара" with its prices and norms, and "Тарифная стоимость услуги".

#include "catalogue/EditorParts.h"
#include "catalogue/pricelist/JobEdit.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QShowEvent;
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
    bool Changed = false;
    // Percent shown for a sum ("N/A" when the price is 0) and the sum for a typed percent.
    void SumTyped(int i);
    void PercentTyped(int i);
    void OKBtnClick();
    // Cancel and closing: asks "Выйти без сохранения изменений?" when changed.
    void reject() override;

private:
    double Cost() const;
    TJobEditSession& FSession;
};

// "Норматив расхода по услуге / товару": one consumption norm of the item being edited. A new norm
// opens the materials picker at once.
class TJobStfForm : public QDialog
{
    Q_OBJECT
public:
    TJobStfForm(TJobEditSession& session, const QString& itemName, const TJobNorm& norm,
                QWidget* parent = nullptr);
    TJobNorm Norm;
    QLineEdit* JobE;
    QLineEdit* StuffE;
    QLineEdit* UnitE;
    QPushButton* StuffBtn;
    QLineEdit* QntE;
    QPushButton* OKBtn;
    bool Changed = false;
    // "Справочник материалов".
    void PickMaterial();
    void OKBtnClick();
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    TJobEditSession& FSession;
    bool FShown = false;
};

class TJobForm : public QDialog
{
    Q_OBJECT
public:
    TJobForm(TJobEditSession& session, double uetUnitPrice, QWidget* parent = nullptr);
    QLineEdit* NameE;
    QLineEdit* CodeE;
    class QButtonGroup* TypeRG; // "Тип": the radio buttons carry their kind ("JobKind")
    QLineEdit* FullNameE;
    QLineEdit* NotesE;
    QLineEdit* ShortE;
    QLineEdit* TimeE;
    QLineEdit* Code1E;
    QLineEdit* Code2E;
    QLineEdit* UetE;
    QLineEdit* ValidE;
    QPushButton* ValidBtn;
    QPushButton* ClearValidBtn;
    TPictogramRow Pictogram;
    QLabel* PriceL;     // "Расчетная стоимость работы:"
    QLabel* StfsPriceL; // "Стоимость материалов в услуге:"
    QLabel* TotalL;     // "Расчетная себестоимость:"
    QLabel* UetPrcL;    // "РС УЕТ:"
    QLabel* StfsTotalL; // under the norms
    QLineEdit* StfsKE;
    QLineEdit* StfsCostE;
    TBindingRows Binding; // "Привязка"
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
    void UpdateNorm();
    void DeleteNorm();
    void OKBtnClick();
    void reject() override;

private:
    // The norm editor on a new (No 0) or existing norm; the grids follow what it stored.
    void EditNorm(const TJobNorm& norm);
    TJobEditSession& FSession;
    double FUetUnitPrice;
};
