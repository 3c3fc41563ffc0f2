#pragma once

// "Расчет статистических данных": the weekly statistics of a period, with progress and a stop.
// The statistics windows open it with their period.

#include "finance/statistics/SlsCalc.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class TDatabase;

class TCalcSlsForm : public QDialog
{
    Q_OBJECT
public:
    explicit TCalcSlsForm(TDatabase* db, QWidget* parent = nullptr);

    void SetPeriod(const QDate& first, const QDate& last);
    QDate FirstDay() const;
    QDate LastDay() const;

    // "Рассчитать ": asks, then computes week by week; the result of the last run.
    void Run();
    const TSlsCalcResult& LastResult() const { return FResult; }
    bool Running() const { return FRunning; }

Q_SIGNALS:
    // The statistics tables changed: a calculation ended (finished, stopped or with errors) or
    // rows were deleted. The windows that show them read them again.
    void TablesChanged();

public:

    QLineEdit* FirstEdit = nullptr;
    QLineEdit* LastEdit = nullptr;
    QPushButton* FirstCalBtn = nullptr;
    QPushButton* LastCalBtn = nullptr;
    QPushButton* MonthBtn = nullptr;
    QPushButton* RunBtn = nullptr;
    QPushButton* StopBtn = nullptr;
    QPushButton* DeletePeriodBtn = nullptr;
    QPushButton* ClearAllBtn = nullptr;
    QPushButton* ExitBtn = nullptr;
    QCheckBox* DocsCheck = nullptr;
    QCheckBox* OpesCheck = nullptr;
    QCheckBox* TotalCheck = nullptr;
    QLabel* StepLabel = nullptr;
    QLabel* WeekLabel = nullptr;
    QLabel* DatesLabel = nullptr;
    QLabel* PercentLabel = nullptr;
    QProgressBar* Bar = nullptr;

private:
    void Stop();
    void DeletePeriod();
    void ClearAll();
    bool ReadPeriod(QDate& first, QDate& last);
    bool ShowProgress(const TSlsProgress& p);
    void UpdateButtons();
    void reject() override;

    TDatabase* FDb;
    TSlsCalcResult FResult;
    bool FRunning = false;
};
