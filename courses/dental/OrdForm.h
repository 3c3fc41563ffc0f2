#pragma once

// "Стоматологическое лечение пациента: ": TOrdForm, the course window of the dental profile, on
// the course window base. Beside the base it has the tab "Зубная карта" (the chart and the
// per-tooth strips with their copy modes), the single-tooth view of the current diagnosis, the
// pickers by tooth on the jaw picture, the orthodontic estimate, the link of the course to its
// visit when stored and the chart print.

#include "courses/dental/ToothChart.h"
#include "courses/window/OrdWindow.h"

#include <QPointer>

#include <functional>

class QLabel;
class QRadioButton;
class QToolButton;
class QAbstractButton;

// What the dental chart print gets: the client, the course, whether pictograms are shown and
// the pictures of the chart tab (the strip of other objects is not printed).
struct TDentalChartPrintRequest
{
    double PatNo = 0;
    double OrdNo = 0;
    bool Pictograms = false;
    QImage DiaUp, Chart, DiaDn, JobUp, JobDn;
};
using TDentalChartPrint = std::function<void(const TDentalChartPrintRequest&)>;
void RegisterDentalChartPrint(TDentalChartPrint print);
bool HasDentalChartPrint();

class TOrdForm : public TOrdWindowForm
{
    Q_OBJECT
public:
    explicit TOrdForm(QWidget* parent = nullptr);
    static TOrdWindowParams Params();

    // Redraws the chart and the strips from the course's lines.
    void InitRefreshQueryPic();
    // Clicks on the chart and on the service row of teeth (picture coordinates).
    void ChartClick(int x, int y);
    void ServiceRowClick(int x, int y);
    // The copy toggles (both buttons of a pair follow).
    void SetDiaCopy(bool on, bool fromPanel);
    void SetJobCopy(bool on, bool fromPanel);
    // The single-tooth image of the current diagnosis line.
    void ShowCurrentTooth();
    void DelDentalJobsClick();
    // "Выполнить все": every service done on the done date by specialist 1, after the question.
    void DoneAllDentalClick();
    void InsSemBtnClick();
    void OrtEstClick();
    void ChartPrintClick();
    // A diagnosis row of this course's diagnosis picker (by tooth, or the catalogue's) dropped on
    // the diagnosis list marks the course modified and adds no line (the picker's click adds).
    // A drag from anywhere else, or onto a locked course, is refused. True when taken.
    bool DropDiagnosis(QObject* source);

    QWidget* ChartTS;
    QWidget* ChartLeftP;
    QWidget* ChartRightP;
    QLabel* ImageDiaUp;
    QLabel* ImageDia;
    QLabel* ImageDiaDn;
    QLabel* ImageJob;
    QLabel* ImageJobUp;
    QLabel* ImageJobDn;
    QLabel* ImageUpDn;
    QLabel* ToothImage;
    QRadioButton* DiaPicBtn;
    QRadioButton* DiaCodBtn;
    QRadioButton* JobPicBtn;
    QRadioButton* JobCodBtn;
    QToolButton* BrushDiaBtn1;
    QToolButton* BrushDiaBtn2;
    QToolButton* BrushJobBtn1;
    QToolButton* BrushJobBtn2;
    QLineEdit* TeethNameE;
    QPushButton* ChartPrintBtn;
    QPushButton* InsSemBtn;
    QPushButton* OreBtn;

protected:
    void NewCourseTypeAndTitle() override;
    void CourseShown() override;
    bool Validate() override;
    void AfterOk() override;
    void FitListColumns() override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    bool event(QEvent* e) override;

private:
    QWidget* BuildChartTab();
    void AddPanelControls();
    void ArrangeColumns();
    void FollowCopyToggles();
    void AfterCopy();
    QDate DoneDate() const;
    void ShowTeethName(int tooth);
    void Rebind(QAbstractButton* button, std::function<void()> slot);
    void Rebind(QAction* action, std::function<void()> slot);

    QImage FToothPicture;
    bool FChartDrawn = false;
    bool FDoc1Warned = false;
    QWidget* FChartView = nullptr; // the visible part of the pictures' area
};

// Registers the record opener "TOrdForm": the dental course window.
void RegisterDentalCourseWindow();
