#pragma once

// "Расчет зарплаты": the piece-rate payroll of specialists. The lines of each role with their fees
// (the allocation formulas run on the selected ones), the sums per specialist of each role, and
// the general statement that adds hourly pay from the working hours. One instance (slot 37).

#include "finance/payroll/OslsData.h"
#include "finance/payroll/OslsSql.h"

#include "core/report/Report.h"

#include <QWidget>

#include <memory>

class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QAbstractItemModel;
class QStandardItemModel;
class QTabWidget;
class QTableView;
class TQuery;
class TQueryModel;

constexpr int OslsFormSlot = 37;

class TOslsForm : public QWidget
{
    Q_OBJECT
public:
    explicit TOslsForm(QWidget* parent = nullptr);
    ~TOslsForm() override;

    TOslsFilter Filter() const;
    int ActiveRole() const; // the detailed page's role, 1..4
    TQuery& RoleView(int role) { return *FViews[role - 1]; }
    TQuery& Summary(int role) { return *FSums[role - 1]; }
    const QList<TOslsRow>& Statement() const { return FStatement; }
    const QList<TOslsRow>& Hourly() const { return FHourly; }
    QStringList StatementTexts() const { return OslsStatementTexts(FStatement); }

    void InitRefreshAll();
    void RefreshPage();
    // The commands of the active detailed page; each true when it changed something.
    bool RunOperation(TSalOp op);
    bool SetCheckMarks(int value);
    bool FillPrices();
    void OpenClientCard();
    void OpenSpecialistCard();
    void ExportExcel();
    void ExportText();
    void PrintStatement();
    QStringList BuildFilterCaption() const;
    void ShiftDay(int days);
    // "Выбор даты просмотра": one chosen day into both dates. True when a day was chosen.
    bool PickViewDay();
    // Both dates to one day, ticking the period (which rebuilds) or rebuilding.
    void ShowOneDay(const QDate& day);

    QCheckBox *ByDateCB, *ByPaidCB, *LiveCB, *OnlyZeroCB;
    QCheckBox* ByDocCB[4];
    QLineEdit* DocE[4];
    QDateEdit *FromE, *ToE;
    QTabWidget *OslsPC, *DetailPC, *SumPC;
    QTableView* RoleGrid[4];
    QTableView* SumGrid[4];
    QTableView *TavG, *TacG;
    QLabel *RoleCaption[4], *RoleStatus[4], *SumCaption[4], *SumStatus[4], *TavCaption, *TavStatus,
        *TacCaption, *TacStatus;
    QPushButton *VerifyBtn, *UnverifyBtn, *PrintBtn;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void Build();
    void Activate();
    void RefreshViews();
    void RefreshView(int role);
    void RefreshSummaries();
    void RefreshStatement();
    QTableView* FocusedRoleGrid() const;
    std::unique_ptr<TQuery> FViews[4], FSums[4];
    TQueryModel *FViewModels[4], *FSumModels[4];
    QStandardItemModel *FTavModel, *FTacModel;
    QList<TOslsRow> FStatement, FHourly;
    QString FSort[4];
    double FDocNo[4] = {0, 0, 0, 0};
    bool FStale[3] = {true, true, true};
    bool FBuilding = true;
};

// The general statement's rows in the columns of its grid (PIN, name, output 1..4, pay 1..4,
// hours, rate, hourly pay, total).
void FillStatementModel(QStandardItemModel* model, const QList<TOslsRow>& rows);
// "ЗАРПЛАТА: ОБЩАЯ ВЕДОМОСТЬ" over a model filled by FillStatementModel, which must live until the
// report is built.
TReport OslSvoQRForm(QAbstractItemModel* model, const QStringList& filters,
                     const QStringList& totals, const QString& enterprise);

void RegisterPayrollWindow();
