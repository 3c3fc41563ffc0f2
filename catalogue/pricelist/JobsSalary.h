#pragma once

// The dialogs of the salary deduction norms of the price list: the salary group picker
// "Выбор группы специалистов", the norm editor "Норматив отчисления на зарплату" and the two bulk
// dialogs "Создать отчисления по зарплатной группе" and "Удалить отчисления по зарплатной группе".

#include "catalogue/pricelist/JobSals.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class TJobsForm;
class TQuery;

// A salary group with its default norm.
struct TSalaryGroupPick
{
    qint64 PliNo = 0;
    QString Name;
    TSalaryNorm Defaults;
};

class TPerListSelForm : public QDialog
{
    Q_OBJECT
public:
    // Groups of the kind; with `restrict`, only those without a norm for the item and tariff.
    TPerListSelForm(int kind, bool restrict, qint64 job, qint64 tariff, QWidget* parent = nullptr);
    TQuery* Query;
    QTableView* Grid;
    QPushButton* OKBtn;
    void Refresh();
    TSalaryGroupPick Current() const;

private:
    int FKind;
    bool FRestrict;
    qint64 FJob, FTariff;
};

// Opens the picker for salary groups (kind 1); on OK `pick` takes the chosen group, cancelled it
// keeps what it held. With `restrict` and no group left, says that the list is exhausted and
// opens nothing.
bool PickSalaryGroup(bool restrict, qint64 job, qint64 tariff, TSalaryGroupPick& pick,
                     QWidget* parent = nullptr);

// The tariff box of the salary dialogs: every tariff, the given one chosen.
QComboBox* SalaryTariffBox(QWidget* parent, qint64 tariff);

class TJslForm : public QDialog
{
    Q_OBJECT
public:
    // Edits `norm` (a new one when its No is 0); OK stores it when something was changed.
    TJslForm(TJslRecord& norm, const QString& jobName, QWidget* parent = nullptr);
    QLineEdit* JobE;
    QComboBox* TrfCB;
    QLineEdit* PliE;
    QPushButton* PliBtn;
    QLineEdit* PercE[4];
    QLineEdit* KsE;
    QLineEdit* KpE;
    QPushButton* OKBtn;
    bool Changed = false;
    void PliBtnClick();
    void OKBtnClick();

private:
    TJslRecord& FNorm;
};

// "Создать отчисления по зарплатной группе" (create) and "Удалить отчисления по зарплатной
// группе" (delete) for the items selected in the price-list window.
class TCalcJslForm : public QDialog
{
    Q_OBJECT
public:
    TCalcJslForm(TJobsForm* owner, bool create);
    QComboBox* TrfCB;
    QLineEdit* PliE;
    QPushButton* PliBtn;
    QLineEdit* DocE = nullptr;
    QLineEdit* MedE = nullptr;
    QLineEdit* KsE = nullptr;
    QLineEdit* KpE = nullptr;
    QPushButton* RunBtn;
    void PliBtnClick();
    void RunBtnClick();

private:
    TJobsForm* FOwner;
    bool FCreate;
    TSalaryGroupPick FGroup;
};
