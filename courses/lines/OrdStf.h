#pragma once

// The material line editor "Расход материала" over the course module's material line
// (TOrdsDM::UdiStfQuery), in insert (Tag 1) and update mode: the date, the batch chosen in the
// store lot picker (store, batch, material, packing, price and currency come with it, and the
// batch's balances are shown), the consumed and issued quantities (typed together while the link
// box is ticked), the service line, specialist, room and place. It sets field values and the
// modal result; the edit protocol stores or discards; its change-log row is written with an
// accepted change.

#include "courses/lines/OrdLineForm.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TOrdStfForm : public TOrdLineForm
{
    Q_OBJECT
public:
    TOrdStfForm();

    QLineEdit* DateE;
    QPushButton* DateBtn;
    QPushButton* ParSelBtn;
    QLineEdit* ParE;
    QLineEdit* StfNameE;
    QLineEdit* UnitE;
    QLineEdit* KreE;
    QLineEdit* GivE;
    QPushButton* LinkBtn;
    QCheckBox* LinkCB;
    QLineEdit* PrcE;
    QLineEdit* CurE;
    QLabel* TotalL;
    QLineEdit* JobCodeE;
    QLineEdit* JobNameE;
    QPushButton* JobBtn;
    QLineEdit* WarE;
    QLineEdit* DocE;
    QPushButton* DocBtn;
    QLineEdit* CabE;
    QPushButton* CabBtn;
    QLineEdit* PlaE;
    QGroupBox* BalanceGB;
    QLabel* StoreBalanceL;
    QLabel* OnHandBalanceL;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

    void ParSelBtnClick();
    void LinkBtnClick();
    bool CheckRequired();

protected:
    void showEvent(QShowEvent* event) override;
    bool Validate() override;
    void AfterOk() override;

private:
    TQuery& Q() const override;
    void QuantityEdited(QLineEdit* edit, const char* field, QLineEdit* linked,
                        const char* linkedField);
    void InitNewMaterialLine();
    void ShowMaterialLine();
    void ShowNames();
    void RecalcTotal();
};
