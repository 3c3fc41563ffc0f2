#pragma once

// "Общий учет и контроль соблюдения стандартов": per standard (diagnosis) how often it was set,
// for how many clients and by how many specialists, the planned against the done quantity of its
// services (rows behind the plan painted); diagnoses per specialist; the diagnoses one by one.

#include "records/standards/OdisData.h"

#include <QWidget>

#include <array>
#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QTabWidget;
class TQuery;
class TQueryModel;

constexpr int OdisSlot = 40;

class TOdisForm : public QWidget
{
    Q_OBJECT
public:
    explicit TOdisForm(QWidget* parent = nullptr);
    ~TOdisForm() override;

    TOdisFilter Filter() const;
    void RefreshAll();
    void InitRefreshSvo();
    void InitRefreshSvd();
    void InitRefreshDet();
    void InitRefreshDoc();
    void ApplyEditionCaptions();
    bool CardClick();
    bool Stale(int tab) const { return FStale[size_t(tab)]; }
    double CurrentDocNo();
    TQuery& SvoQuery() { return *FSvo; }
    TQuery& SvdQuery() { return *FSvd; }
    TQuery& DetQuery() { return *FDet; }
    TQuery& PrpQuery() { return *FPrp; }

    QWidget* LeftPanel;
    QCheckBox* PeriodCB;
    QLineEdit* FromE;
    QLineEdit* ToE;
    QPushButton* SchBtn;
    QCheckBox* OrgCB;
    QLineEdit* OrgE;
    QCheckBox* GroupCB;
    QLineEdit* GroupE;
    QCheckBox* PatCB;
    QLineEdit* PatE;
    QCheckBox* DiaCB;
    QLineEdit* DiaE;
    QCheckBox* BlackCB;
    QTabWidget* PagesPC;
    QLabel* SvoL;
    QCheckBox* ByDocSvoCB;
    QTableView* SvoG;
    QLabel* SvdL;
    QTableView* SvdG;
    QLabel* DetL;
    QCheckBox* ByDocDetCB;
    QTableView* DetG;
    QPushButton* CardBtn;
    QCheckBox* RCB;
    QLabel* PrpL;
    QCheckBox* StaffOnlyCB;
    QCheckBox* ColorCB;
    QTableView* PrpGrid;
    QPushButton* ExpTxtBtn;
    QPushButton* ExpXlsBtn;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void RefreshActive();
    QTableView* ActiveGrid() const;
    QLabel* ActiveCaption() const;

    std::unique_ptr<TQuery> FSvo, FSvd, FDet, FPrp;
    TQueryModel* FSvoModel;
    TQueryModel* FSvdModel;
    TQueryModel* FDetModel;
    TQueryModel* FPrpModel;
    QString FOrgKey = QStringLiteral("0"), FGroupKey = QStringLiteral("0"),
            FPatKey = QStringLiteral("0"), FDiaKey = QStringLiteral("0");
    QString FDetOrder = QStringLiteral("ODI_DATE, DIA_TEXT");
    QString FPrpOrder = QStringLiteral("PER_FULL_NAME");
    QString FPrpDirection;
    bool FPrpReopening = false; // the specialists' list is being reopened
    std::array<bool, 3> FStale{true, true, true};
    TOdisCaptions FCaptions;
};

void RegisterOdisWindow();
