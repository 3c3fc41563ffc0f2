#pragma once

// "Программа обслуживания" (a service programme of a contract) and "Клиент в программе
// обслуживания" (one client's membership of a programme): two small editors on the edit module's
// queries. Both show the contracts browser's current contract (and programme) while it is open.

#include "core/ui/EditorForm.h"

class QDoubleSpinBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTextEdit;
class TQuery;

// Set by the opener before the programme editor is created: true opens it to look only (OK
// disabled), as the client card does; the contracts browser clears it.
extern bool EncViewOnly;

class TEnclosureForm : public TEditorForm
{
    Q_OBJECT
public:
    TEnclosureForm();
    QLineEdit *CntNumberE, *CntDateE;
    QLineEdit *IdE, *NumberE, *DateE, *FromE, *ToE, *TrfE, *PmtE;
    QPushButton *TrfSelBtn, *PmtSelBtn;
    QPlainTextEdit *ServiceM, *RestrictM;
    QTextEdit* TextE;
    QPushButton *OKBtn, *CancelBtn;
    void TrfSelBtnClick();
    void PmtSelBtnClick();

protected:
    void showEvent(QShowEvent* event) override;
    bool Validate() override;

private:
    TQuery* FUdi;
};

class TAttachmentForm : public TEditorForm
{
    Q_OBJECT
public:
    TAttachmentForm();
    QLineEdit *CntNumberE, *CntDateE, *EncNumberE, *EncDateE;
    QLineEdit *PerE, *FromE, *ToE, *PolicyE, *TrfE, *PmtE;
    QDoubleSpinBox* LimitE;
    QPushButton *TrfSelBtn, *PmtSelBtn;
    QPlainTextEdit *ServiceM, *RestrictM;
    QPushButton *OKBtn, *CancelBtn;
    void TrfSelBtnClick();
    void PmtSelBtnClick();

protected:
    void showEvent(QShowEvent* event) override;
    bool Validate() override;

private:
    TQuery* FUdi;
};
