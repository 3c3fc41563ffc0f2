#pragma once

// The lot editor "Партия материала" over the lot row of the stock module (UdiParQuery), shown by
// the edit protocol with Tag 1 (new) or 2 (change).

#include "core/ui/EditorForm.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TQuery;

class TParForm : public TEditorForm
{
    Q_OBJECT
public:
    TParForm();

    QLabel* NoL;
    QLineEdit* CodeE;
    QLineEdit* StfE;
    QPushButton* StfBtn;
    QLineEdit* DivE;
    QPushButton* DivBtn;
    QLineEdit* PrcE;
    QComboBox* CurCB;
    QComboBox* PmtCB;
    QCheckBox* BlackCB;
    QLineEdit* FasE;
    QLineEdit* FalE;
    QComboBox* FasNoCB;
    QLineEdit* DateLE;
    QPushButton* DateLBtn;
    QLineEdit* DatePrE;
    QPushButton* DatePrBtn;
    QLineEdit* DateExE;
    QPushButton* DateExBtn;
    QPlainTextEdit* NoteE;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

protected:
    void showEvent(QShowEvent* event) override;
    bool Validate() override;

private:
    void ApplyNewDefaults();
    void ShowNames();
    void StfBtnClick();
    void DivBtnClick();
    TQuery& Q();
    bool FDefaultsApplied = false;
};
