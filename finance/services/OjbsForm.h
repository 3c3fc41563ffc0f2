#pragma once

// "Общий учет услуг": the performed service and goods lines of all courses, filtered and summed by
// service, service group, specialist and client, with the detailed list of the lines. Each page is
// requeried only when it is shown after a filter change. One instance (slot 33).

#include "finance/services/OjbsData.h"
#include "finance/services/OjbsPrint.h"
#include "finance/services/OjbsSql.h"

#include <QWidget>

#include <functional>
#include <memory>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTableView;
class TQuery;
class TQueryModel;

constexpr int OjbsFormSlot = 33;

// The tooth picker of the "Объект:" filter (every profile but the general one): true on OK with
// the tooth's object number and name. The dental courses put theirs here.
using TServicesToothPicker = std::function<bool(double& objNo, QString& name)>;
TServicesToothPicker& ServicesToothPicker();

class TOjbsForm : public QWidget
{
    Q_OBJECT
public:
    explicit TOjbsForm(QWidget* parent = nullptr);
    ~TOjbsForm() override;

    TOjbsFilter Filter() const;
    TOjbCurrency Currency() const;
    TOjbPage Page() const;
    TOjbsDM& Dm() { return *FDm; }
    TQuery& Groups() { return *FGroups; }
    TQuery& Clients() { return *FClients; }
    TQuery& ServiceList(); // the summary with or without diagnoses, as shown
    QTableView* Grid(TOjbPage page) const;
    QString StatusText(TOjbPage page) const; // the status panels joined by tabs
    TOjbTotals Totals(TOjbPage page) const { return FTotals[static_cast<int>(page)]; }

    void InitRefreshAll();
    void RefreshPage(TOjbPage page);
    void ShowPage(TOjbPage page);

    // Commands of the detailed list; each true when it changed something.
    bool InsertLine();
    bool EditLine();
    bool DeleteLines();
    bool SetCheckMarks(int value);
    void OpenClientCard();
    void ExportText();
    void ExportExcel();
    void PrintPage();
    // The print form of a page, filled from its list, the filters and the status texts.
    TReport PrintReport(TOjbPage page);
    void ShiftDay(int days);
    void StepService(int delta);
    // One line per active filter, for the print forms.
    QStringList BuildFilterCaption() const;
    void ApplyEditionCaptions();

    QCheckBox *ByDateCB, *LiveCB, *PrintFullCB, *SvoDiaCB, *ByJopCB, *ByGodCB, *BlackCB, *PosPerCB,
        *ByCode1CB, *ByCode2CB, *ByTrfCB;
    QComboBox *ByDateTypeCB, *CurrencyDBC, *TrfBox;
    QDateEdit *FromE, *ToE;
    QLineEdit *Code1E, *Code2E;
    QTabWidget* OjbsPC;
    QTableView *OjbSvoGrid, *SvgGrid, *SvvGrid, *SvcGrid, *OjbGrid;
    QButtonGroup *RoleRG, *OrgRG, *DivRG;
    QPushButton *VerifyBtn, *UnverifyBtn, *CardBtn, *HelpBtn;
    QWidget* FocusStrip; // the left edge that moves the focus to the first day

    // The key filters of the panel: box, name, key text.
    struct TKeyFilter
    {
        QCheckBox* Box = nullptr;
        QLineEdit* Name = nullptr;
        QString Key;
    };
    TKeyFilter ObjF, DiaF, DocF[4], OrgF, PatF, JobF, PmtF, JliF;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Build();
    bool OnListPage() const; // false on the pages that are never shown
    void Activate();
    void Stale();
    void OpenInto(TQuery& q, const TOjbsSql& sql, const QString& keyField);
    void ShowTotals(TOjbPage page, const TOjbsSql& sql);
    void FilterFromList(TKeyFilter& f, const QString& field, const QString& nameSql);
    void SortBy(TOjbPage page, int section);
    QList<TOjbLineRef> SelectedLines() const;
    TOjbLineRef CurrentLine() const;
    std::unique_ptr<TOjbsDM> FDm;
    std::unique_ptr<TQuery> FGroups, FClients;
    TQueryModel *FDetailModel, *FServiceModel, *FServiceDiaModel, *FGroupModel, *FSpecModel,
        *FClientModel;
    QLabel* FHeader[5];
    QLabel* FStatus[5];
    QStringList FPanels[5];
    TOjbTotals FTotals[5];
    TOjbSort FSort[5];
    bool FStale[5] = {true, true, true, true, true};
    bool FBuilding = true;
};

void RegisterServicesWindow();
