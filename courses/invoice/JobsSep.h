#pragma once

// "Выбор услуг и товаров по программам обслуживания": the services picker behind "Добавить по
// договору..." of the course windows. It is the services set picker with the client's service
// programmes beside the groups: the services are those the current programme lists, priced in
// the course's tariff.

#include "catalogue/pickers/JobsSet.h"
#include "courses/window/OrdWindow.h"

#include <QSize>

// The client's programmes (ENC_NO, ENC_CNT_NO, ENC_NUMBER, ENC_DATE, ENC_FROM_DATE); with a
// course's programme (not 0) that programme only.
TBuiltSql BuildProgrammesSql(double perNo, double encNo, const QString& order);
// The services statement of the set picker narrowed to a programme (`byProgramme`); the division
// and room filters apply only when neither the programme nor the group box is ticked.
TBuiltSql BuildProgrammeJobsSql(TPickJobsFilter filter, bool byProgramme, qint64 encNo);
// The picker's size on a screen: 750 high up to 768, else 0.8 of it; 1020 wide up to 1024, else
// 0.8 of it.
QSize JobsSepSize(const QSize& screen);

class TJobsSepForm : public TJobsSetForm
{
    Q_OBJECT
public:
    explicit TJobsSepForm(TDatabase& db, QWidget* parent = nullptr);

    // The inputs of the course window, before showing.
    void SetRequest(const TProgrammeServicesRequest& request);
    void RefreshProgrammes();
    void RefreshJobs() override;
    qint64 CurrentProgramme() const;

    QCheckBox* ByEncChk;
    QLabel* EncCaptionL;
    QTableWidget* EncGrid;

protected:
    void BeforeFirstRefresh() override;

private:
    struct TProgramme
    {
        qint64 No = 0;
        QString Number;
        QDate From;
    };
    double FPerNo = 0;
    double FEncNo = 0;
    QString FEncOrder = QStringLiteral("ENC_NUMBER, ENC_FROM_DATE");
    QList<TProgramme> FProgrammes;
};

// The registered picker of the course windows.
bool RunProgrammeServicesPicker(const TProgrammeServicesRequest& request,
                                QList<TServiceSetRow>& rows);
void RegisterProgrammeServices();
