#pragma once

// The accommodation contract "Договор проживания" (CNT_TYPE 0) and the project or stage of a
// project "Проект / этап" (CNT_TYPE 2): two editors of a CONTRACTS row that share their shape
// (code, dates, customer, tariff, conditions) and differ in the rest.

#include "core/ui/EditorForm.h"

class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTextEdit;
class TQuery;
class TTariffCombo;

class TCntEditorBase : public TEditorForm
{
    Q_OBJECT
public:
    QLineEdit *CodeE, *DateSE, *DateFE, *PerE, *OrgE;
    QLineEdit *Cli1E, *Cli2E, *Cli3E;
    QPushButton *PerSelBtn, *OrgSelBtn, *Cli1SelBtn, *Cli2SelBtn, *Cli3SelBtn;
    TTariffCombo* TarDBCB;
    QPlainTextEdit *ServiceM, *RestrictM;
    QPushButton *OKBtn, *CancelBtn;
    TQuery& Udi() { return *FUdi; }

    void OrgSelBtnClick();
    void PerSelBtnClick();
    // The three further persons: clients of an accommodation, managers of a project.
    void CliSelBtnClick(int which);

protected:
    explicit TCntEditorBase(bool project);
    // Insert-mode defaults common to both, then the type's own.
    void SetInsertDefaults(int type);
    void ShowNames();
    QLineEdit* CliEdit(int which) const;
    TQuery* FUdi;
    bool FProject;
    class QGridLayout* FGrid;
};

class TContractForm : public TCntEditorBase
{
    Q_OBJECT
public:
    TContractForm();
    QLineEdit* NumberE;
    QDoubleSpinBox *Sum1E, *SumPayE, *SumNdsE;
    QLabel* CabL;
    QLineEdit* CabE;
    QPushButton* CabSelBtn;
    void CabSelBtnClick();

protected:
    void showEvent(QShowEvent* event) override;
    bool Validate() override;
};

class TProForm : public TCntEditorBase
{
    Q_OBJECT
public:
    TProForm();
    QLineEdit *NameE, *IdE, *ParentE;
    QDoubleSpinBox* BudgetE;
    QTextEdit* TextE; // "Описание проекта"

protected:
    void showEvent(QShowEvent* event) override;
    bool Validate() override;
};
