#pragma once

// "Список персон": the editor of one person list (PERLISTS). Type 0 is a client group (code and
// name), type 1 a salary group of specialists, which carries the payroll deduction percents and
// the discount-loss coefficients. Opened through the edit protocol on the edit module's PERLISTS
// query; the editor itself never writes to the database.

#include "core/ui/EditorForm.h"

class QDoubleSpinBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class TQuery;

// The type of the next new list; the window that inserts sets it just before the insert.
int& NewPersonListType();

class TPatListForm : public TEditorForm
{
    Q_OBJECT
public:
    explicit TPatListForm(QWidget* parent = nullptr);
    QLineEdit* NameE;
    QLineEdit* CodeE;
    QLineEdit* IdE;
    QDoubleSpinBox* PercDocE;
    QDoubleSpinBox* PercMedE;
    QDoubleSpinBox* KsE;
    QDoubleSpinBox* KpE;
    QGroupBox* PercGB;
    QGroupBox* LossGB;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

protected:
    bool Validate() override;
    void showEvent(QShowEvent* event) override;
    void reject() override;
    void closeEvent(QCloseEvent* event) override;

private:
    TQuery& FUdi;
};
