#pragma once

#include "core/db/Database.h"
#include "core/lib/DotParams.h"

#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <map>
#include <memory>

class QAction;
class QDockWidget;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QTabWidget;
class QToolBar;
class TLibDM;
class TLoginDM;
class TMainTimers;
class TNavigator;
class TQuickPrintPanel;
class TPreDM;
class TUdiDM;

// The program's MDI main window: the one connection to the main database, the login loop, the
// shared data modules, the workplace with its actions and rights, and the orderly end.
class TMainForm : public QMainWindow
{
    Q_OBJECT
public:
    explicit TMainForm(QWidget* parent = nullptr);
    ~TMainForm() override;

    TDatabase Database; // "TALVERO_SQL"

    QMdiArea* MdiArea;
    QLabel* VerP;
    QLabel* StatusLine;
    QLabel* StatusBarP; // the "StatusBar" panel: the database
    QLabel* InfoP;
    QToolBar* ToolBar1;
    QToolBar* ToolBar2;
    QDockWidget* NavigatorDock;
    TNavigator* Navigator;   // the divisions tree, the projects list, the list filters
    QTabWidget* NavigatorPC; // its pages "Структура", "Проекты", "Печать"
    int NavWidth = 209;
    TQuickPrintPanel* QuickPrint; // on the "Печать" page

    QAction* Action(const QString& name) const;

    // --- start-up and login -------------------------------------------------------------------
    // The login loop; runs once the window is first shown, and again by "Открыть базу...".
    void FormShow();
    bool ConnectBase();
    // Compares the database's schema version with the program's; an older database is brought up
    // through the upgrade window, which only the administrator (`userName`, `password` as typed
    // at the login) may start. False when the program cannot work with the database.
    bool CheckBaseVersion(const QString& userName = QString(), const QString& password = QString());
    void SaveState();
    // First start on the embedded database: asks for the administrator's password (twice) and
    // creates the database. False when the user cancels or the creation fails.
    bool CreateEmbeddedDatabase(const TConnectionParams& params);
    // Creates the system's tables in an empty database; false when the user cancels.
    bool CreateSchema(TDatabase& db, const QString& where);
    bool LoginLoopRunning() const { return FInLoginLoop; }

    // --- workplaces and rights -----------------------------------------------------------------
    bool OpenWorkplace(double opeNo);
    void OpenWorkplaceForms(double opeNo);
    void CloseWorkplaceForms();
    void ApplyRights();
    void OpenArm();

    // --- actions -------------------------------------------------------------------------------
    // The open rule of list windows: created once (owned by the main window), maximised, shown.
    QWidget* OpenSlotWindow(int slot, bool maximised = true);
    void InitAfterLogin();
    void SetProfileCaptions();
    // Fills the template context from the active list window.
    void SetPrintContext();
    // The navigator: shown or hidden with its width kept; the refresh of the active list window
    // for a changed division or project filter.
    void ShowNavigator(bool show);
    void RefreshActiveForm();
    void RefreshForProject();

    // The shared modules, alive from a successful connection to the next attempt.
    TLoginDM* LoginModule() const { return FLoginDM.get(); }
    TUdiDM* UdiModule() const { return FUdiDM.get(); }
    TPreDM* PreModule() const { return FPreDM.get(); }

    // --- settings and timers -------------------------------------------------------------------
    // "Настройки общие" and "Настройки частные" through the settings editors.
    void EditGeneralSettings();
    void EditPrivateSettings();
    TMainTimers* Timers() const { return FTimers.get(); }

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // The template printer that was in place before this window installed its own.
    TRtfFilePrinter FPreviousRtfPrinter;
    void CreateActions();
    void CreateMenus();
    void CreateToolBars();
    void CreateStatusBar();
    void CreateNavigator();
    void ConnectActions();
    void FreeSharedModules();
    void CreateSharedModules();
    void UpdateWindowActions();
    // "Мозаика вертикальная" (Qt::Horizontal): side by side; "Мозаика горизонтальная"
    // (Qt::Vertical): one above the other.
    void TileWindows(Qt::Orientation orientation);
    void MinimizeAll();
    // Minimised windows in a row along the bottom of the MDI area.
    void ArrangeMinimized();
    // What closing a registry window does: minimises it, and the next open window is active.
    void MinimiseSubWindow(class QMdiSubWindow* window);
    // An action standing for another in one place (a menu item with its own caption, a tool-bar
    // button the profile may hide): it runs the other and follows its state.
    QAction* Mirror(QAction* source, const QString& text);
    void FileExit();
    void OpenBase();
    void ShowAbout();
    void EnsureCalendar();

    std::map<QString, QAction*> FActions;
    std::map<QString, QAction*> FProfileButtons; // tool-bar stand-ins of DotsAction, OsfsAction
    // The caption, hint and status text an action had before a profile first changed them.
    struct TActionWords
    {
        QString Text, ToolTip, StatusTip;
    };
    std::map<QString, TActionWords> FResourceWords;
    std::unique_ptr<TLoginDM> FLoginDM;
    std::unique_ptr<TLibDM> FLibDM;
    std::unique_ptr<QObject> FBaseDM;
    std::unique_ptr<TUdiDM> FUdiDM;
    std::unique_ptr<QObject> FLocDM;
    std::unique_ptr<QObject> FArmsDM;
    std::unique_ptr<QObject> FUsersDM;
    std::unique_ptr<QObject> FAppCreateDM; // owns the persistent clients window
    std::unique_ptr<TPreDM> FPreDM;
    bool FInLoginLoop = false;
    std::unique_ptr<TMainTimers> FTimers; // before the modules and the database go
    bool FSchemaCreated = false;          // CreateSchema made a database since the loop last looked
};

TMainForm* MainForm();

// Work of other subsystems that runs after each login, once the user's settings are loaded (the
// fiscal register's driver, for instance).
void AddAfterLoginStep(std::function<void()> step);
