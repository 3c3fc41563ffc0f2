#pragma once

// The statistics windows over SALSTA: by registrars, by specialists and for the enterprise.
// Each has the same top bar (refresh, print, the period, the month, "Расчет", "+", "3D") over
// pages of grids and charts; they read SALSTA and write nothing.

#include "finance/statistics/SlsPrints.h"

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
    // `heightOfRows`: the grid is as high as its titles and rows, with no room below them and no
    // scroll bars (the period's totals row over the specialists).
    explicit TSlsGrid(QWidget* parent, bool heightOfRows = false);
    void Show(const QList<TSlsRow>& rows, const QList<TSlsColumn>& columns);
    // The column of `field` takes what the columns 0..last (-1: all) leave, the others stay as
    // wide as their content.
    void FitColumn(const QString& field, int last = -1);
    QTableView* View = nullptr;
    QStandardItemModel* Model = nullptr;
    QList<TSlsColumn> Columns;
    QList<TSlsRow> Rows; // as shown, for the print

private:
    QString FFitted;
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
    // A page of sub-pages, one per title, each holding charts (made here) side by side with a
    // print button under each; the charts are returned in order.
    QList<QChartView*> AddChartTabs(QTabWidget* pages, const QString& title,
                                    const QList<QStringList>& subPages);
    void Print();
    void PrintChartView(QChartView* chart);
    // What the current page prints: its chart (the first one shown), or its grid as a print form.
    virtual QChartView* CurrentChart() const;
    virtual std::optional<TSlsPrintJob> CurrentPrint() const = 0;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override; // the first showing reads the rows

    QList<QChartView*> FCharts;
    bool FPassShown = false; // the "+" state the shown rows were read with

    // "3D" on the charts (Refresh makes new ones).
    void ApplyTheme();

private:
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
    QList<QChartView*> PieCharts; // "Диаграммы": two on each of four sub-pages
    QList<QChartView*> BarCharts; // "Тренды": one on each of four sub-pages
    QChartView* PatientsChart = nullptr;
    QChartView* VisitsChart = nullptr;
    QLineEdit* OpeEdit = nullptr;

protected:
    std::optional<TSlsPrintJob> CurrentPrint() const override;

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
    QList<QChartView*> PieCharts; // "Диаграммы": one on each of five sub-pages
    QList<QChartView*> BarCharts; // "Тренды": the same five figures
    QChartView* VisitsChart = nullptr;
    QChartView* RatingChart = nullptr;
    QChartView* IncomeChart = nullptr;
    QLineEdit* DocEdit = nullptr;

protected:
    std::optional<TSlsPrintJob> CurrentPrint() const override;

private:
    void SortBy(const TSlsGrid* grid, int column);
    QString FSort;
    qint64 FDocNo = 0;
    QString FDocName;
    TSlsRow FTotals; // of the shown rows, for the print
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
    QChartView* IncomeChart = nullptr;    // "Доход", "Рубли"
    QChartView* IncomeUsdChart = nullptr; // "Доход", "USD"
    TSlsGrid* VisitGrid = nullptr;
    TSlsGrid* IncomeGrid = nullptr;

protected:
    std::optional<TSlsPrintJob> CurrentPrint() const override;
};

void RegisterStatisticsWindows();
