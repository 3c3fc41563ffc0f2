#pragma once

// "Статистика по заселению": figures over the stays of a period. Per day the residents, their
// average stay and the rooms sold, drawn as two charts; the stay days per person and per room;
// and the detailed list of stays with its counters, its print (TVihsQRForm) and its text export.
// One instance (registry slot 68).

#include "scheduling/accommodation/VhssSql.h"

#include <QDate>
#include <QPageLayout>
#include <QWidget>

#include <memory>
#include <vector>

class QButtonGroup;
class QChart;
class QChartView;
class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPrinter;
class QPushButton;
class QTabWidget;
class QTableView;
class TQuery;
class TQueryModel;
class TReportDocument;

constexpr int VhssFormSlot = 68;
constexpr int OwnDivisionRight = 100020; // "ДОСТУП / Доступ к данным только своего отделения"

// One day of the day figures.
struct TDayFigure
{
    QDate Day;
    double Count = 0;
    double StayLength = 0;
};

// The residents chart: green bars of the residents by day and a red stepped line of the average
// stay on the right axis; the days "dd.MM.yy" turned 90 degrees under the bars.
void FillResidentsChart(QChart* chart, const std::vector<TDayFigure>& residents);
// The rooms chart: bars of the rooms sold and the same stepped line of the average stay.
void FillRoomsChart(QChart* chart, const std::vector<TDayFigure>& rooms,
                    const std::vector<TDayFigure>& residents);
// Both charts on one landscape page: the residents chart in the upper half, the rooms chart in
// the lower one.
void PrintStayCharts(QChartView* residents, QChartView* rooms, QPrinter& printer);

class TVhssForm : public QWidget
{
    Q_OBJECT
public:
    explicit TVhssForm(QWidget* parent = nullptr);
    ~TVhssForm() override;

    TQuery& TabSvpQuery() const { return *FSvp; }
    TQuery& TabSvnQuery() const { return *FSvn; }
    TQuery& TabVihQuery() const { return *FVih; }
    TQuery& TabVipQuery() const { return *FVip; }
    TQuery& TabVinQuery() const { return *FVin; }
    TQueryModel& VihModel() const { return *FVihModel; }
    TVhssFilters Filters() const;
    const TStayCounters& Counters() const { return FCounters; }
    QString ListOrder() const { return FVihOrder; }

    QTabWidget *VhssPC, *DaysPC;
    QCheckBox* PeriodCB;
    QDateEdit *DateSE, *DateFE;
    QPushButton *DateSEBtn, *DateFEBtn, *DateBtn, *DayLeftBtn, *DayRightBtn, *RefreshBtn,
        *ExtVihBtn;
    QButtonGroup* StateRG;
    QCheckBox *DivCB, *CabCB, *BlackCB;
    QLineEdit *DivE, *CabE;
    QPushButton *DivSelBtn, *CanSelBtn;
    QTableView *VipGrid, *VinGrid, *VihGrid, *SvpGrid, *SvnGrid, *SvpDayGrid, *SvnDayGrid;
    QLabel *VipTitle, *VinTitle, *TitleP;
    QLabel* CountersL;
    QPushButton *UpdatePatVihBtn, *UpdCabVihBtn, *UpdatePatBtn2, *UpdCabBtn2, *UpdVihBtn, *PrintBtn;
    QPushButton *PrintSvdBtn, *PrintSvnBtn;
    QChartView *SvpChart, *SvnChart;

    void InitRefreshAll();
    void InitRefreshSvp();
    void InitRefreshSvn();
    void InitRefreshVih();
    void SizeVihColumns();
    void InitRefreshVip();
    void InitRefreshVin();
    void ShowStayCounters();
    void ApplyEditionCaptions();
    void VihGridTitleClick(int section);
    void VipGridTitleClick(int section);
    void VinGridTitleClick(int section);
    void DateBtnClick(const QDate& day); // "Выбор даты": the day and the next one
    void MoveDays(int days);             // the day buttons beside the period
    void DivSelBtnClick();
    void CanSelBtnClick();
    bool UpdVihBtnClick();
    void UpdatePatVihBtnClick(double perNo);
    void UpdCabVihBtnClick(double cabNo);
    // Chart printing, after its question: both charts, the residents chart, the rooms chart.
    bool PrintSvdnItemClick(QPrinter* printer = nullptr);
    bool PrintSvdBtnClick(QPrinter* printer = nullptr);
    bool PrintSvnBtnClick(QPrinter* printer = nullptr);
    void PrintBtnClick();
    bool ExtVihBtnClick(const QString& fileName = QString());
    // The day figures the charts were drawn from.
    std::vector<TDayFigure> Residents() const;
    std::vector<TDayFigure> RoomsSold() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void Open(TQuery& query, const TStaySql& sql, const QString& keyField);
    void RedrawCharts();
    bool PrintOneChart(QChartView* chart, const QString& question, QPrinter* printer);

    std::unique_ptr<TQuery> FSvp, FSvn, FVih, FVip, FVin, FCount;
    TQueryModel *FVihModel, *FVipModel, *FVinModel, *FSvpModel, *FSvnModel;
    TStayCounters FCounters;
    QString FVihOrder = QStringLiteral("CAB_CODE, VIS_DATE_FS, VIS_DATE_PS, VIS_DATE_RS");
    QString FVihDir, FVipOrder = QStringLiteral("PER_FULL_NAME"), FVipDir,
                     FVinOrder = QStringLiteral("CAB_CODE"), FVinDir;
    double FDivNo = 0;
    double FCabNo = 0;
    bool FRefreshing = false;
};

// The print of the detailed list, in its current filter and order.
TReportDocument BuildVihsReport(TVhssForm& form);

TVhssForm* VhssFormInstance();
void RegisterVhssForm();
