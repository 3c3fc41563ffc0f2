#pragma once

// The editors of the staffing schedule: "Должность" (a position), "Позиция штатного расписания"
// (one post of a position) and "Выбор рабочего места" (the workplace of a position). Each works on
// a live single-record query of the staff window through the edit protocol.

#include "core/ui/EditorForm.h"

#include <memory>

class QLineEdit;
class QDoubleSpinBox;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class TQuery;

class TPosForm : public TEditorForm
{
    Q_OBJECT
public:
    // `listName` is the name of the position as the list shows it (update mode).
    TPosForm(TQuery& udi, QString listName, QWidget* parent = nullptr);
    QPlainTextEdit* NameM;
    QLineEdit* CodeE;
    QDoubleSpinBox* SalaryE;
    QLineEdit* ArmNameE;
    QPushButton* ArmBtn;
    QLineEdit* DirDotE;
    QLineEdit* DirDocE;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;
    void OkClick();
    void CancelClick();
    bool ArmClick();

protected:
    void showEvent(QShowEvent* event) override;
    void reject() override;
    void closeEvent(QCloseEvent* event) override;

private:
    int OkResult();
    TQuery& FUdi;
    QString FListName;
    bool FClosing = false;
};

class TPrpForm : public TEditorForm
{
    Q_OBJECT
public:
    explicit TPrpForm(TQuery& udi, QWidget* parent = nullptr);
    QPushButton* PerBtn;
    QLineEdit* PosNameE;
    QLineEdit* PerNameE;
    QDoubleSpinBox* SalaryE;
    QDoubleSpinBox* PrcHourE;
    QLineEdit* CodeE;
    QLineEdit* IdE;
    QPlainTextEdit* NoteM;
    QLineEdit* CabCodeE;
    QLineEdit* CabNameE;
    QPushButton* CabBtn;
    QLineEdit* DivNameE;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;
    bool PerClick();
    bool CabClick();

protected:
    void showEvent(QShowEvent* event) override;
    // Escape and the close box run the Cancel step, as the Cancel button does.
    void reject() override;
    void closeEvent(QCloseEvent* event) override;

private:
    // OK: a changed post is stored (1), an unchanged one closes with 2.
    void StoreStep();
    // Cancel, Escape and the close box: a changed post asks "Сохранить изменения?" as the
    // position editor does; Yes stores it as OK, No and Cancel close without storing.
    void CancelStep();
    TQuery& FUdi;
};

// "Выбор рабочего места": every workplace.
class TArmSelForm : public QDialog
{
    Q_OBJECT
public:
    explicit TArmSelForm(QWidget* parent = nullptr);
    ~TArmSelForm() override;
    TQuery& ArmQuery() { return *FQuery; }
    QTableView* ArmG;

private:
    std::unique_ptr<TQuery> FQuery;
};
