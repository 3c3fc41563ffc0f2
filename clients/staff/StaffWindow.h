#pragma once

// "Персонал и штатное расписание работы": the staff window. The tab "Персонал" lists the staff
// members with their salary groups and filters; the tab "Штатное расписание" keeps the positions
// and their posts. The window follows the navigator's division filter.

#include "clients/staff/StaffSql.h"
#include "core/shell/Navigator.h"

#include <QWidget>

#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTabWidget;
class QTableView;
class TDocsDM;
class TQuery;
class TReportDocument;

class TDocsForm : public QWidget, public INavigatorFollower
{
    Q_OBJECT
public:
    explicit TDocsForm(QWidget* parent = nullptr);
    ~TDocsForm() override;

    TDocsDM& DocsDM() { return *FDM; }
    TQuery& TabQuery();
    TQuery& PliQuery() { return *FPli; }
    TQuery& PosQuery() { return *FPos; }
    TQuery& PrpQuery() { return *FPrp; }

    // The state of the staff list, as the list builder takes it.
    TStaffListState StaffState() const;
    TScheduleState ScheduleState() const;

    void InitRefreshAll();
    void InitRefreshDocs();
    void InitRefreshPlis();
    void InitRefreshPoss();
    void InitRefreshPrps();
    void NavigatorRefresh() override { InitRefreshAll(); }

    // Commands of the staff tab; each true when it changed something.
    bool NewDoc();
    bool EditDoc();
    bool DeleteDoc();
    bool IncludeInGroup();
    bool ExcludeFromGroup();
    bool SetFlag(const QString& field, int value);
    bool ClearPhoto();
    bool NewGroup();
    bool EditGroup();
    bool DeleteGroup();
    bool ExportList(const QString& fileName = QString());
    void PrintList();
    // Commands of the schedule tab.
    // "Печать" of the schedule tab: the schedule grid titled "ШТАТНОЕ РАСПИСАНИЕ".
    void PrintSchedule();
    TReportDocument ScheduleReport() const;
    bool IncludePositions();
    bool ExcludePosts();
    bool AttachPosts();
    bool DetachPosts();
    void RememberPost();
    bool PastePost();
    bool EditPost();
    bool NewPosition();
    bool EditPosition();
    bool DeletePosition();
    double RememberedPost() const { return FRemembered; }

    // The refill of the RTF editor's template fields when the current member changes.
    static std::function<void()>& CurrentMemberChangedHook();

    QTabWidget* PageControl;
    QWidget* SchedulePage;
    QWidget* StaffPage;
    QLineEdit* SearchE;
    QComboBox* ModeCB;
    QCheckBox* FromStartCB;
    QPushButton* RefreshBtn;
    QTableView* DocG;
    QLabel* DocsL;
    QPushButton* InsBtn;
    QPushButton* UpdBtn;
    QPushButton* DelBtn;
    QTableView* PliG;
    QLabel* PliL;
    QPushButton* PliInsBtn;
    QPushButton* PliUpdBtn;
    QPushButton* PliDelBtn;
    QCheckBox* OnlyVisCB;
    QCheckBox* ByGroupCB;
    QCheckBox* ColorCB;
    QTableView* PosG;
    QLabel* PosL;
    QTableView* PrpG;
    QLabel* PrpL;
    QWidget* AttachPanel;
    QMenu* DocMenu;
    QAction* InsAction;
    QAction* UpdAction;
    QAction* DelAction;
    QList<QAction*> WriteActions; // disabled for read-only users

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void BuildStaffPage();
    void BuildSchedulePage();
    void ApplyRights();
    void PageChanged(int index);
    void Reopen(TQuery& query, const TStaffSql& sql, const QString& keyField);
    // Puts the selected specialists into the current salary group, or takes them out of any.
    bool MoveSelectedToGroup(bool include);
    std::unique_ptr<TDocsDM> FDM;
    std::unique_ptr<TQuery> FPli;
    std::unique_ptr<TQuery> FPos;
    std::unique_ptr<TQuery> FPrp;
    std::unique_ptr<TQuery> FPosUdi;
    std::unique_ptr<TQuery> FPrpUdi;
    QString FDocSort = QStringLiteral("DIV_NAME, PER_FULL_NAME");
    QString FDocDir;
    QString FPosSort = QStringLiteral("POS_CODE, POS_SALARY");
    QString FPosDir;
    QString FPrpSort = QStringLiteral("PRP_CODE, PRP_SALARY");
    QString FPrpDir;
    QString FPliSort = QStringLiteral("PLI_CODE, PLI_NAME");
    bool FStaffStale = true;
    bool FScheduleStale = true;
    bool FShown = false;
    double FRemembered = 0;
};
