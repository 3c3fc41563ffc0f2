#pragma once

// The statistics windows over SALSTA: by registrars, by specialists and for the enterprise.
// Each has the same top bar (refresh, print, the period, the month, "Расчет", "+", "3D") over
// pages of grids and charts; they read SALSTA and write nothing.

#include "finance/statistics/SlsViews.h"

#include <QWidget>

class QChart;
class QChartView;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStandardItemModel;
class QTabWidget;
class QTableView;
class TDatabase;

constexpr int SlsDocsSlot = 51;
constexpr int SlsOpesSlot = 52;
constexpr int SlsTotSlot = 53;
constexpr int SlsInactiveCode = 72;

// A grid showing rows through columns; a title click on a stored column asks for a new order.
class TSlsGrid
{
public:
    explicit TSlsGrid(QWidget* parent);
    void Show(const QList<TSlsRow>& rows, const QList<TSlsColumn>& columns);
    QTableView* View = nullptr;
    QStandardItemModel* Model = nullptr;
    QList<TSlsColumn> Columns;
};

class TSlsBaseForm : public QWidget
{
    Q_OBJECT
public:
    TSlsBaseForm(int slot, const QString& caption, QWidget* parent, TDatabase* db);

    TSlsPeriod Period() const;
    void SetPeriod(const QDate& first, const QDate& last);
    virtual void Refresh() = 0;

    QPushButton* RefreshBtn = nullptr;
    QPushButton* PrintBtn = nullptr;
    QLineEdit* FirstEdit = nullptr;
    QLineEdit* LastEdit = nullptr;
    QPushButton* FirstCalBtn = nullptr;
    QPushButton* LastCalBtn = nullptr;
    QPushButton* MonthBtn = nullptr;
    QPushButton* CalcBtn = nullptr;
    QCheckBox* BlackCB = nullptr;
    QCheckBox* ThreeDCB = nullptr;
    QTabWidget* Pages = nullptr;
    QLabel* Legend = nullptr;

protected:
    TDatabase* Db() const { return FDb; }
    // Charts live in chart views made here, so that "3D" and printing reach them all.
    QChartView* NewChart(QWidget* parent);
    void Print();
    // What the current page prints: its chart, or its grid as a print form.
    virtual QChartView* CurrentChart() const = 0;
    virtual TSlsGrid* CurrentGrid(QString& title) const = 0;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override; // the first showing reads the rows

    QList<QChartView*> FCharts;
    bool FPassShown = false; // the "+" state the shown rows were read with

private:
    void ApplyTheme();
    void Calc();
    int FSlot;
    TDatabase* FDb;
    bool FActivated = false;
};

class TSlsOpesForm : public TSlsBaseForm
{
    Q_OBJECT
public:
    explicit TSlsOpesForm(QWidget* parent = nullptr, TDatabase* db = nullptr);
    void Refresh() override;
    void ChooseRegistrar(qint64 key, const QString& name);

    TSlsGrid* SvoGrid = nullptr;
    TSlsGrid* TabGrid = nullptr;
    QChartView* PieChart = nullptr;
    QChartView* BarChart = nullptr;
    QChartView* VisitsChart = nullptr;
    QLineEdit* OpeEdit = nullptr;

protected:
    QChartView* CurrentChart() const override;
    TSlsGrid* CurrentGrid(QString& title) const override;

private:
    QString FSort;
    qint64 FOpeNo = 0;
};

class TSlsDocsForm : public TSlsBaseForm
{
    Q_OBJECT
public:
    explicit TSlsDocsForm(QWidget* parent = nullptr, TDatabase* db = nullptr);
    void Refresh() override;
    void ChooseSpecialist(qint64 key, const QString& name);

    TSlsGrid* TotGrid = nullptr;
    TSlsGrid* SvoGrid = nullptr;
    TSlsGrid* RatGrid = nullptr;
    TSlsGrid* TabGrid = nullptr;
    QChartView* PieChart = nullptr;
    QChartView* BarChart = nullptr;
    QChartView* VisitsChart = nullptr;
    QChartView* RatingChart = nullptr;
    QLineEdit* DocEdit = nullptr;

protected:
    QChartView* CurrentChart() const override;
    TSlsGrid* CurrentGrid(QString& title) const override;

private:
    void SortBy(const TSlsGrid* grid, int column);
    QString FSort;
    qint64 FDocNo = 0;
    QString FDocName;
};

class TSlsTotForm : public TSlsBaseForm
{
    Q_OBJECT
public:
    explicit TSlsTotForm(QWidget* parent = nullptr, TDatabase* db = nullptr);
    void Refresh() override;

    QChartView* MarksChart = nullptr;
    QChartView* VisitsChart = nullptr;
    QChartView* PatientsChart = nullptr;
    QChartView* IncomeChart = nullptr;
    TSlsGrid* VisitGrid = nullptr;
    TSlsGrid* IncomeGrid = nullptr;

protected:
    QChartView* CurrentChart() const override;
    TSlsGrid* CurrentGrid(QString& title) const override;
};

void RegisterStatisticsWindows();
