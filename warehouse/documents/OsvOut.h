#pragma once

// "Расход материала или оборудования" of the bills register: a consumption line of a course
// (ORDSTF with OSF_STF_KRE and OSF_ORD_NO) over the stock module's line row. A new line starts
// from the stock line defaults the register fills (StockState().LineDefaults).

#include "core/ui/EditorForm.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TQuery;

constexpr int OsvOutTodayRight = 100084; // a new line is dated the server's today

class TOsvOutForm : public TEditorForm
{
    Q_OBJECT
public:
    TOsvOutForm();

    QLineEdit* DateE;
    QPushButton* DateBtn; // "Календарь": not offered here
    QLineEdit* DivE;
    QLineEdit *UpaE, *FasE, *FalE;
    QComboBox* FasNoCB;
    QLineEdit* KreE;
    QLabel* UnitL;
    QPushButton* CalcBtn;
    QLineEdit* StfE;
    QPushButton* StfBtn;
    QLineEdit* ParE;
    QPushButton* ParBtn;
    QLineEdit* PrcE;
    QComboBox* CurCB;
    QLineEdit *SumE, *SumNdsE, *TotalE;
    QPushButton *DownBtn, *UpBtn;
    QLineEdit* PerE;
    QPushButton* PerBtn;
    QLineEdit* CabE;
    QPushButton* CabBtn;
    QLineEdit* PlaE;
    QLineEdit* SubAccE;
    QLineEdit* NdsE;
    QComboBox* PmtCB;
    QPushButton *OKBtn, *CancelBtn;

    void StfBtnClick();
    void ParBtnClick();
    void PerBtnClick();
    void CabBtnClick();
    bool CalcQuantity(); // false (message 1184) when the packing is no number
    void RecalcDown();
    void RecalcUp();
    void QuantityEdited();

protected:
    void showEvent(QShowEvent* event) override;
    bool Validate() override;

private:
    TQuery& Q();
    void ShowNames();
    bool FFirstShow = true;
};
