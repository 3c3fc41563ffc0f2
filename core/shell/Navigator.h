#pragma once

#include "core/shell/DivSel.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <set>

class QAction;
class QCheckBox;
class QLabel;
class QMenu;
class QPushButton;
class QTableView;
class QTabWidget;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class TConList;
class TDatabase;
class TQueryModel;

// A list window that follows the navigator: it reloads its list with the navigator's division
// and project filters when asked (each window knows which of its lists that concerns).
class INavigatorFollower
{
public:
    virtual ~INavigatorFollower() = default;
    virtual void NavigatorRefresh() = 0;
};

// Registry slots whose windows reload for a changed division filter, and for a changed project.
const std::set<int>& DivRefreshSlots();
const std::set<int>& ProjectRefreshSlots();

// The navigator: the panel on the left of the main window with the pages "Структура" (the
// divisions tree), "Проекты" (the projects list, one level at a time) and "Печать" (the quick
// print panel, placed there by the main window), and the caption panels below that act as
// buttons. Its boxes and current division and project are the filters of the list windows.
class TNavigator : public QWidget
{
    Q_OBJECT
public:
    explicit TNavigator(QWidget* parent = nullptr);
    ~TNavigator() override;

    // Works on this connection (the main window's).
    void SetDatabase(TDatabase* db);

    QTabWidget* NavPC;
    QWidget* StructurePage;
    QWidget* ProjectsPage;
    QWidget* PrintPage;
    QWidget* ButtonsPanel; // the caption panels below the pages

    // Division page.
    QCheckBox* ByDivCB;
    QCheckBox* ByChildCB;
    QCheckBox* ByTreeColorCB;
    QToolButton* DtlInsBtn;
    QToolButton* SubDtlInsBtn;
    QToolButton* DtlUpdBtn;
    QToolButton* DtlDelBtn;
    QTreeWidget* TreeView;
    QMenu* DivMenu;
    QAction* AutoFilterItem; // sets "По подразделению" by a click on a division

    // Projects page.
    QCheckBox* ByCntCB;
    QLabel* CntDirP;
    QTableView* ConG;
    QMenu* ConMenu;
    QAction* ConDownItem;
    QAction* ConUpItem;
    TConList& Projects() { return *FCon; }

    // Runs a main-window action by name (the caption panels).
    std::function<void(const QString& actionName)> RunAction;
    // Whether the user sees every division (right 100022); asked at each tree load.
    std::function<bool()> AllDivisions;
    // The user's own division (the settings' OPT_DIV_NO).
    std::function<double()> OwnDivNo;
    // The active list window's registry slot, and its window when it exists.
    std::function<int()> ActiveFormCode;
    std::function<QWidget*(int slot)> SlotWindow;

    // --- the lists ----------------------------------------------------------------------------
    void RefreshDivTree();
    void RefreshCon();
    // After login: both lists reloaded, the projects at their top level; the first load shows a
    // user without right 100022 his own division alone.
    void AfterLogin();

    // --- filters ------------------------------------------------------------------------------
    // Ask the active list window to reload (only when it exists and follows this change). Inside
    // one user step every window is asked at most once.
    void RefreshActiveForm();
    void RefreshForProject();
    // The boxes as a click sets them (with what follows a click).
    void SetByDiv(bool checked);
    void SetByChild(bool checked);
    void SetByCnt(bool checked);
    void ByDivCBClick();
    void ByChildCBClick();
    void ByCntCBClick();
    // A division node becomes current: by the user's click (the auto-filter may tick "По
    // подразделению"), or otherwise (keys, the program, the tree shown or reloaded: no filter
    // is ticked).
    void DivNodeClick(QTreeWidgetItem* item, bool byUser = true);

    // --- divisions ----------------------------------------------------------------------------
    void InsDiv(bool below);
    void UpdDiv();
    void DelDivNode();
    void CutDiv();
    void PasteDiv(bool below);
    void RebuildIndex();
    double CutDivNo = 0;
    QString CutDivName;

    // --- projects -----------------------------------------------------------------------------
    void ConStep();
    void ConDown();
    void ConUp();
    void ConInsert();
    void ConEdit();
    void ConDelete();
    void ConCut();
    void ConPaste();

    // Caption panels visible (some profiles).
    void SetButtonsVisible(bool visible);

Q_SIGNALS:
    // A close button of a page: hide the navigator.
    void CloseRequested();

private:
    void BuildStructurePage();
    void BuildProjectsPage();
    void BuildButtons();
    void SetCurrentDiv(const TDivRec& rec);
    void PaintColors();
    void ConRowChanged();
    void Refresh(bool division, bool project);
    void SetBox(QCheckBox* box, bool checked, void (TNavigator::*click)());
    QTreeWidgetItem* SelectedNode() const;
    template <typename F> void Guarded(F&& step);

    TDatabase* FDb = nullptr;
    std::unique_ptr<TConList> FCon;
    TQueryModel* FConModel = nullptr;
    bool FFirstLoad = true;
    bool FLoading = false;
    int FBatch = 0;
    bool FPendingDiv = false;
    bool FPendingProject = false;
};
