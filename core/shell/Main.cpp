/*
 * Builds the main window from tables of action, menu and tool bar definitions and runs a user's
 * session in it. FormShow is the centre: it repeats the login dialog until somebody is in or
 * cancels, and on each attempt drops the old windows and modules, connects, checks the schema,
 * creates the modules anew and checks the user. OpenWorkplace then grants registry slots and
 * OpenSlotWindow puts their windows in the MDI area. MainState() and FormsRegistry() carry the
 * session's state between these steps. Windows and modules have to go before the connection they
 * read from closes.
 */
#include "core/shell/Main.h"
#include "core/shell/ModuleNames.h"

#include "core/db/Query.h"
#include "core/db/SchemaHooks.h"
#include "core/db/SharedQueries.h"
#include "core/lib/BaseLib.h"
#include "core/lib/IniFile.h"
#include "core/lib/LibData.h"
#include "core/lib/Localization.h"
#include "core/lib/Messages.h"
#include "core/lib/Paths.h"
#include "core/lib/UdiData.h"
#include "core/report/PrintLib.h"
#include "core/report/QuickPrint.h"
#include "core/report/ShippedTemplates.h"
#include "core/shell/AdminWindows.h"
#include "core/shell/ArmSelForU.h"
#include "core/shell/ConnectionSettings.h"
#include "core/shell/FormsRegistry.h"
#include "core/shell/Login.h"
#include "core/shell/LoginData.h"
#include "core/shell/MainActions.h"
#include "core/shell/MainState.h"
#include "core/shell/MainTimers.h"
#include "core/shell/Navigator.h"
#include "core/shell/NewBase.h"
#include "core/shell/OptForm.h"
#include "core/shell/PreData.h"
#include "core/shell/PreForm.h"
#include "core/shell/ProfileWords.h"
#include "core/shell/RecordOpeners.h"
#include "core/shell/Rights.h"
#include "core/shell/ServiceFunctions.h"
#include "core/shell/Upg.h"
#include "core/shell/UpgData.h"
#include "core/shell/UserRights.h"
#include "core/ui/BaseLibWindows.h"
#include "core/ui/Dialogs.h"
#include "core/ui/ModalRunner.h"
#include "core/ui/StandInForm.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QDockWidget>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPalette>
#include <QProgressDialog>
#include <QProxyStyle>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// Set by the constructor and cleared by the destructor, so MainForm() returns null outside the
// window's lifetime.
TMainForm* Instance = nullptr;

const QString UpgradeFailedText = QStringLiteral(
    "Обновление не выполнено или выполнено не полностью. Работа новой версии программы без "
    "обновления невозможна. Для получения дополнительной информации обратитесь к разработчикам "
    "системы");

// Alt alone puts the menu bar in keyboard navigation, on every style.
class TAltMenuStyle : public QProxyStyle
{
public:
    using QProxyStyle::QProxyStyle;
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        // A nonzero answer switches the behaviour on; every other hint is left to the underlying
        // style.
        if (hint == QStyle::SH_MenuBar_AltKeyNavigation)
            return 1;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// Closing a registry window (its close box, Ctrl+F4, Ctrl+W) only minimises it: the window keeps
// its filters, its action shows the same instance again, and the workplace frees it.
class TMinimiseOnClose : public QObject
{
public:
    // The window is the filter's parent, so the filter lives exactly as long as the window it
    // guards and needs no freeing.
    TMinimiseOnClose(std::function<void(QMdiSubWindow*)> minimise, QMdiSubWindow* window)
        : QObject(window), FMinimise(std::move(minimise))
    {}
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Close)
            return false;
        // ignore() tells the sender that the close was refused, and returning true keeps the event
        // from the window itself. CloseWorkplaceForms therefore deletes windows instead of closing
        // them. The cast holds because OpenSlotWindow installs the filter on a QMdiSubWindow.
        event->ignore();
        FMinimise(static_cast<QMdiSubWindow*>(watched));
        return true;
    }

private:
    std::function<void(QMdiSubWindow*)> FMinimise;
};

} // namespace

TMainForm* MainForm()
{
    return Instance;
}

TMainForm::TMainForm(QWidget* parent) : QMainWindow(parent), Database(QStringLiteral("TALVERO_SQL"))
{
    // The order of the Create calls below matters: menus, tool bars and connections look actions
    // up by name, so CreateActions comes first, and ConnectActions needs the tool bars to exist
    // already.
    Instance = this;
    setObjectName(QStringLiteral("MainForm"));
    AppTitle = QStringLiteral("KV-Karvelin");
    TMainState& st = MainState();
    st.ProgramDir = QCoreApplication::applicationDirPath();
    OpenIniFile(QDir(st.ProgramDir).filePath(QStringLiteral("karvelin.ini")));
    // CheckBaseVersion compares the number stored in the database with this one and asks for an
    // upgrade when the stored one is lower.
    st.RequiredVersion = 463;
    st.ProgramDate = QFileInfo(QCoreApplication::applicationFilePath()).lastModified();
    st.ActiveFormCode = MainFormSlot;
    setWindowTitle(AppTitle);
    SetDialogsParent(this);
    RegisterAdminWindows();

    MdiArea = new QMdiArea(this);
    MdiArea->setObjectName(QStringLiteral("MdiArea"));
    setCentralWidget(MdiArea);
    // The signal also comes with null when no window is active any more; ActiveFormCode then keeps
    // its last value, as it does for a window that no registry slot holds.
    connect(MdiArea, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* w) {
        UpdateWindowActions();
        if (!w)
            return;
        ApplyGridFontStyle(w->widget());
        for (int slot = 0; slot < FormsRegistrySize; ++slot)
            if (FormsRegistry().Window(slot) == w)
                MainState().ActiveFormCode = slot;
    });

    CreateActions();
    CreateMenus();
    CreateToolBars();
    CreateStatusBar();
    CreateNavigator();
    ConnectActions();
    TMainTimerLinks timerLinks;
    // The timers reach the window only through these callbacks, which are filled in before the
    // object that receives them is made.
    timerLinks.CloseMain = [this] { close(); };
    timerLinks.SetInfo = [this](const QString& text) { InfoP->setText(text); };
    timerLinks.RefreshActive = [this] { RefreshActiveForm(); };
    FTimers = std::make_unique<TMainTimers>(&Database, timerLinks);
    FTimers->InstallAlarmControls(Action(QStringLiteral("AlarmAction")), statusBar());
    // The second hook ticks the action instead of showing the dock, so the check mark and the
    // panel change together through the action's toggled handler.
    SetNavigatorHooks({[this] { return NavigatorDock->isVisible(); },
                       [this] { Action(QStringLiteral("ExplorerAction"))->setChecked(true); }});
    FormsRegistry().OnWindowDestroyed = [this](int slot) {
        // A window the user closed stays offered by its action; one freed with its workplace not.
        if (QAction* a = Action(FormsRegistry().ActionName(slot)))
            a->setVisible(FormsRegistry().Granted(slot));
        // Queued because the handler runs while the window is still being destroyed and may still
        // be listed in the MDI area; the count is taken once control is back in the event loop.
        QMetaObject::invokeMethod(
            this, [this] { UpdateWindowActions(); }, Qt::QueuedConnection);
    };
    // No window is open yet, so this disables the arranging actions from the start.
    UpdateWindowActions();
    // The quick-print buttons and every other template print go through the report layer.
    FPreviousRtfPrinter = SetRtfFilePrinter(nullptr);
    // The folder is asked for at each use, since every login attempt that gets that far replaces
    // FPreDM; without one it is empty. The printer installed before was taken out just above, for
    // the destructor to put back.
    InstallTemplatePrinting([this] { return FPreDM ? FPreDM->TemplatesDir : QString(); });
    resize(1064, 720);
    LocalizeForm(this);
}

TMainForm::~TMainForm()
{
    // QWidget's own teardown closes the window and hides the workplace's windows after this
    // class's members are gone: the MDI area then reports the active window changing, the
    // navigator dock its visibility. Nothing of that reaches this object any more.
    for (QObject* child : findChildren<QObject*>())
        disconnect(child, nullptr, this, nullptr);
    // The hooks, the printer and the registry callback all capture this window. The callback has
    // to be cleared before FreeSharedModules, which deletes the clients window and would otherwise
    // set it off.
    SetNavigatorHooks({});
    // The installed printer refers to this window.
    SetRtfFilePrinter(std::move(FPreviousRtfPrinter));
    FormsRegistry().OnWindowDestroyed = nullptr;
    // The modules were built on &Database, so they are freed while it is still open; only then is
    // it withdrawn as the main database and closed.
    FreeSharedModules();
    SetMainDatabase(nullptr);
    Database.Close();
    SetDialogsParent(nullptr);
    // A window constructed later may have taken the pointer over; it is then left alone.
    if (Instance == this)
        Instance = nullptr;
}

// Unknown names give null. Callers that take names from the registry or the menu tables test for
// that; those with a literal name use the result directly, so such a name has to stay in
// MainActionDefs().
QAction* TMainForm::Action(const QString& name) const
{
    const auto it = FActions.find(name);
    return it == FActions.end() ? nullptr : it->second;
}

// --- building the window
// ---------------------------------------------------------------------------

namespace {

// The tool bars' icons come from the freedesktop icon theme that the setup installs (Tango); on a
// desktop whose own theme lacks them, and on a bare machine without one, Tango is taken.
void UseIconTheme()
{
    // The search paths are extended before the theme is tested, because hasThemeIcon looks only in
    // the paths known at that moment. A directory already listed is not added twice.
    QStringList paths = QIcon::themeSearchPaths();
    for (const QString& dir :
         {QStringLiteral("/usr/share/icons"), QStringLiteral("/usr/local/share/icons"),
          QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("icons"))})
        if (!paths.contains(dir))
            paths << dir;
    QIcon::setThemeSearchPaths(paths);
    QIcon::setFallbackThemeName(QStringLiteral("Tango"));
    // "hicolor" is the common fallback theme of the freedesktop standard, so having only that
    // counts as having none. The "system-users" icon serves as the probe for whether the desktop's
    // theme covers the icons wanted here.
    if (QIcon::themeName().isEmpty() || QIcon::themeName() == u"hicolor" ||
        !QIcon::hasThemeIcon(QStringLiteral("system-users")))
        QIcon::setThemeName(QStringLiteral("Tango"));
}

} // namespace

void TMainForm::CreateActions()
{
    UseIconTheme();
    for (const TMainActionDef& d : MainActionDefs()) {
        auto* a = new QAction(QString::fromUtf8(d.Caption), this);
        a->setObjectName(QLatin1String(d.Name));
        const QString hint = QString::fromUtf8(d.Hint);
        // Without a hint the caption serves, less its mnemonic mark: "&Print" would give the tool
        // tip "Print". The status tip then repeats the tool tip.
        a->setToolTip(hint.isEmpty() ? QString::fromUtf8(d.Caption).remove(u'&') : hint);
        a->setStatusTip(hint.isEmpty() ? a->toolTip() : hint);
        if (const char* icon = MainActionIcon(a->objectName()))
            a->setIcon(QIcon::fromTheme(QLatin1String(icon)));
        // The definition's Shortcut must be a valid string, empty for no shortcut, because its
        // first character is read without a null test.
        if (*d.Shortcut)
            a->setShortcut(QKeySequence(QLatin1String(d.Shortcut)));
        // Actions of registry windows show only while the open workplace grants them.
        if (d.Slot >= 0)
            a->setVisible(false);
        // emplace keeps the first entry, so a name repeated in the definitions would not replace
        // the action already stored under it.
        FActions.emplace(QLatin1String(d.Name), a);
    }
    // The toggled signals are connected later, in ConnectActions, so ticking ToolBar1Action below
    // runs no handler; it just records that the first bar is visible.
    for (const char* name :
         {"ToolBar1Action", "ToolBar2Action", "ExplorerAction", "AlarmAction", "ShowMesAction"})
        Action(QLatin1String(name))->setCheckable(true);
    Action(QStringLiteral("ToolBar1Action"))->setChecked(true);
    // Stays off until ApplyRights finds user function 100052 for the logged-in user.
    Action(QStringLiteral("OpenBaseAction"))->setEnabled(false);
    Action(QStringLiteral("WhatNewAction"))->setEnabled(false);
}

void TMainForm::CreateMenus()
{
    // QWidget::setStyle does not take ownership, so the menu bar is made the style's parent and
    // frees it.
    auto* altStyle = new TAltMenuStyle;
    altStyle->setParent(menuBar());
    menuBar()->setStyle(altStyle);
    for (const TMenuDef& m : MainMenuDefs()) {
        QMenu* menu = menuBar()->addMenu(QString::fromUtf8(m.Title));
        QMenu* target = menu;
        // Items form a small language: "-" is a separator, ">Name" opens a submenu titled after
        // that action, "<" goes back to the menu itself, and anything else names an action. A
        // submenu is always added to the top menu, so the nesting is one level deep.
        for (const char* item : m.Items) {
            const QString text = QString::fromUtf8(item);
            if (text == u"-") {
                target->addSeparator();
            } else if (text.startsWith(u'>')) {
                QAction* holder = Action(text.mid(1));
                target = menu->addMenu(holder ? holder->text() : text.mid(1));
                target->setObjectName(text.mid(1));
            } else if (text == u"<") {
                target = menu;
            } else {
                // "Name=Caption": the item shows another caption than the action.
                const QString name = text.section(u'=', 0, 0);
                QAction* a = Action(name);
                // A name without an action is skipped, leaving the rest of the menu intact.
                if (!a)
                    continue;
                if (text.contains(u'=')) {
                    QAction* alias = Mirror(a, text.section(u'=', 1));
                    target->addAction(alias);
                } else {
                    target->addAction(a);
                }
            }
        }
    }
}

// Makes a second action that stands for the source in one place, with a caption of its own or,
// when text is empty, the source's. Triggering it triggers the source, so handlers are connected
// to the source alone.
QAction* TMainForm::Mirror(QAction* source, const QString& text)
{
    auto* mirror = new QAction(text.isEmpty() ? source->text() : text, this);
    mirror->setIcon(source->icon());
    mirror->setStatusTip(source->statusTip());
    connect(mirror, &QAction::triggered, source, &QAction::trigger);
    // Copies the source's state whenever it changes. KvHiddenHere, set by SetProfileCaptions,
    // keeps a button hidden even while the source is visible; without it the next change of the
    // source would bring the button back.
    const auto follow = [source, mirror, ownText = !text.isEmpty()] {
        mirror->setVisible(source->isVisible() && !mirror->property("KvHiddenHere").toBool());
        mirror->setEnabled(source->isEnabled());
        if (!ownText) {
            mirror->setText(source->text());
            mirror->setToolTip(source->toolTip());
        }
    };
    // With the mirror as context object the connection ends when either action is destroyed. The
    // handler changes only the mirror, so it cannot set itself off again.
    connect(source, &QAction::changed, mirror, follow);
    // The first call gives the mirror the source's present state instead of waiting for a change.
    follow();
    return mirror;
}

void TMainForm::CreateToolBars()
{
    // Both keys are entered without a button, because fill recognises these names by count(). It
    // stores the mirror when it meets the name on ToolBar1; a name not among that bar's items
    // keeps null, which SetProfileCaptions tests for.
    FProfileButtons = {{QStringLiteral("DotsAction"), nullptr},
                       {QStringLiteral("OsfsAction"), nullptr}};
    const auto fill = [this](QToolBar* bar, const std::vector<const char*>& items) {
        bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
        for (const char* item : items) {
            if (QString::fromLatin1(item) == u"-")
                bar->addSeparator();
            else if (QAction* a = Action(QLatin1String(item)))
                // The profile may hide the buttons of these two on the tool bar alone.
                bar->addAction(bar == ToolBar1 && FProfileButtons.count(a->objectName())
                                   ? FProfileButtons[a->objectName()] = Mirror(a, QString())
                                   : a);
        }
    };
    ToolBar1 = addToolBar(QStringLiteral("Панель инструментов 1"));
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    fill(ToolBar1, ToolBar1Items());
    addToolBarBreak();
    ToolBar2 = addToolBar(QStringLiteral("Панель инструментов 2"));
    ToolBar2->setObjectName(QStringLiteral("ToolBar2"));
    fill(ToolBar2, ToolBar2Items());
    // Matches ToolBar2Action, which starts unticked.
    ToolBar2->hide();
}

void TMainForm::CreateStatusBar()
{
    VerP = new QLabel(this);
    VerP->setObjectName(QStringLiteral("VerP"));
    VerP->setText(QStringLiteral("KV Karvelin, версия 9.") +
                  QString::number(MainState().RequiredVersion));
    StatusLine = new QLabel(this);
    StatusLine->setObjectName(QStringLiteral("StatusLine"));
    StatusBarP = new QLabel(this);
    StatusBarP->setObjectName(QStringLiteral("StatusBar"));
    InfoP = new QLabel(this);
    InfoP->setObjectName(QStringLiteral("InfoP"));
    statusBar()->addWidget(VerP);
    // The two labels with stretch 1 share the spare width equally; the others take only what their
    // text needs.
    statusBar()->addWidget(StatusLine, 1);
    statusBar()->addWidget(StatusBarP, 1);
    statusBar()->addWidget(InfoP);
}

void TMainForm::CreateNavigator()
{
    NavigatorDock = new QDockWidget(QStringLiteral("Навигатор"), this);
    NavigatorDock->setObjectName(QStringLiteral("NavigatorDock"));
    Navigator = new TNavigator(NavigatorDock);
    NavigatorPC = Navigator->NavPC;
    Navigator->SetDatabase(&Database);
    // The navigator knows actions by name only and runs them through the same handlers as the
    // menu; an unknown name does nothing.
    Navigator->RunAction = [this](const QString& name) {
        if (QAction* a = Action(name))
            a->trigger();
    };
    Navigator->AllDivisions = [] { return HasUserFunction(100022); };
    // These callbacks read FPreDM when they are called. A value captured here would outlive the
    // module, which is replaced at login.
    Navigator->OwnDivNo = [this] { return FPreDM ? FPreDM->DivNo : 0.0; };
    Navigator->ActiveFormCode = [] { return MainState().ActiveFormCode; };
    // The registry is asked for a window only when the slot is marked as created; otherwise the
    // navigator gets null.
    Navigator->SlotWindow = [](int slot) -> QWidget* {
        return FormsRegistry().Created(slot) ? FormsRegistry().Window(slot) : nullptr;
    };
    // Unticking the action hides the dock through its toggled handler, so the close request does
    // not touch the dock itself.
    connect(Navigator, &TNavigator::CloseRequested, this,
            [this] { Action(QStringLiteral("ExplorerAction"))->setChecked(false); });
    QuickPrint = new TQuickPrintPanel(Navigator->PrintPage);
    Navigator->PrintPage->layout()->addWidget(QuickPrint);
    QuickPrint->SetPrintContext = [this] { SetPrintContext(); };
    QuickPrint->TemplatesDir = [this] { return FPreDM ? FPreDM->TemplatesDir : QString(); };
    NavigatorDock->setWidget(Navigator);
    addDockWidget(Qt::LeftDockWidgetArea, NavigatorDock);
    resizeDocks({NavigatorDock}, {NavWidth}, Qt::Horizontal);
    NavigatorDock->hide();
}

// The width is remembered only when a visible panel is being hidden, so hiding it twice does not
// overwrite the user's width with that of a hidden dock. Showing it applies the remembered width
// again.
void TMainForm::ShowNavigator(bool show)
{
    // The panel keeps its width while hidden.
    if (!show && NavigatorDock->isVisible())
        NavWidth = NavigatorDock->width();
    NavigatorDock->setVisible(show);
    if (show)
        resizeDocks({NavigatorDock}, {NavWidth}, Qt::Horizontal);
}

void TMainForm::RefreshActiveForm()
{
    Navigator->RefreshActiveForm();
}

void TMainForm::RefreshForProject()
{
    Navigator->RefreshForProject();
}

void TMainForm::ConnectActions()
{
    for (const TMainActionDef& d : MainActionDefs()) {
        QAction* a = Action(QLatin1String(d.Name));
        // Actions without a slot get their handlers one by one further down; the loop serves
        // registry windows only.
        if (d.Slot < 0)
            continue;
        const int slot = d.Slot;
        const int after = d.ActiveCodeAfter;
        if (slot == ClientsSlot) {
            // The persistent clients window is made with the workplace; closed by the user, its
            // action makes it again.
            connect(a, &QAction::triggered, this, [this] {
                // An existing window is brought up whatever its state. One that is gone is made
                // again only while the open workplace grants it.
                if (QWidget* w = FormsRegistry().Window(ClientsSlot)) {
                    w->showMaximized();
                    MdiArea->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(w));
                } else if (FormsRegistry().Granted(ClientsSlot)) {
                    OpenSlotWindow(ClientsSlot, true);
                }
            });
            continue;
        }
        if (d.Open == TMainActionDef::TOpen::Modal) {
            // The dialog lives on the stack and owns its content, so each trigger builds a new
            // window and frees it on return. Nothing is entered in the registry.
            connect(a, &QAction::triggered, this, [this, slot] {
                QDialog dialog(this);
                dialog.setWindowTitle(FormsRegistry().Title(slot));
                auto* layout = new QVBoxLayout(&dialog);
                QWidget* content = WindowFactory(slot)
                                       ? WindowFactory(slot)(&dialog)
                                       : new TStandInForm(FormsRegistry().Title(slot), &dialog);
                // The window keeps the size it chose for itself, not only its layout's minimum.
                const QSize own = content->size();
                layout->addWidget(content);
                const QMargins m = layout->contentsMargins();
                // Content of 600 by 400 with margins of 9 on every side asks for 618 by 418. The
                // larger of this and the layout's own hint is taken, separately for width and
                // height.
                dialog.resize(dialog.sizeHint().expandedTo(
                    own + QSize(m.left() + m.right(), m.top() + m.bottom())));
                ShowModal(&dialog);
            });
            continue;
        }
        const bool maximised = d.Open == TMainActionDef::TOpen::Mdi;
        connect(a, &QAction::triggered, this, [this, slot, maximised, after] {
            // Opening activates the window, and the activation handler may set ActiveFormCode to
            // its slot. The definition's own code, when it is not negative, is therefore written
            // afterwards.
            OpenSlotWindow(slot, maximised);
            if (after >= 0)
                MainState().ActiveFormCode = after;
        });
    }

    const auto on = [this](const char* name, auto handler) {
        connect(Action(QLatin1String(name)), &QAction::triggered, this, handler);
    };
    on("FileExitAction", [this] { FileExit(); });
    on("OpenBaseAction", [this] { OpenBase(); });
    on("OpenArmAction", [this] { OpenArm(); });
    on("AboutItemAction", [this] { ShowAbout(); });
    on("CascadeAction", [this] { MdiArea->cascadeSubWindows(); });
    // The orientation says how the tiles follow each other: Qt::Horizontal places them side by
    // side at full height, Qt::Vertical one below the other.
    on("TileVerAction", [this] { TileWindows(Qt::Horizontal); });
    on("TileHorAction", [this] { TileWindows(Qt::Vertical); });
    on("MinimizeAllAction", [this] { MinimizeAll(); });
    // The keys of MDI windows: Ctrl+F4 closes the active one, Ctrl+Tab and Ctrl+Shift+Tab walk
    // them.
    const auto key = [this](const char* name, QList<QKeySequence> keys, auto handler) {
        // These actions are added to the window alone, not to FActions, so Action() does not find
        // them and no menu shows them.
        auto* a = new QAction(this);
        a->setObjectName(QLatin1String(name));
        a->setShortcuts(keys);
        a->setShortcutContext(Qt::WindowShortcut);
        addAction(a);
        connect(a, &QAction::triggered, this, handler);
    };
    // The close request reaches TMinimiseOnClose, so a registry window in the MDI area is
    // minimised here and not destroyed.
    key("CloseWindowAction", {QKeySequence(Qt::CTRL | Qt::Key_F4)},
        [this] { MdiArea->closeActiveSubWindow(); });
    key("NextWindowAction", {QKeySequence(Qt::CTRL | Qt::Key_Tab)},
        [this] { MdiArea->activateNextSubWindow(); });
    // Shift turns Tab into Key_Backtab on many platforms, so both spellings of the combination are
    // registered.
    key("PrevWindowAction",
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab),
         QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab)},
        [this] { MdiArea->activatePreviousSubWindow(); });
    on("PrintSetupAction", [] { RichPrinterSetup(); });
    connect(Action(QStringLiteral("ToolBar1Action")), &QAction::toggled, ToolBar1,
            &QToolBar::setVisible);
    connect(Action(QStringLiteral("ToolBar2Action")), &QAction::toggled, ToolBar2,
            &QToolBar::setVisible);
    connect(Action(QStringLiteral("ExplorerAction")), &QAction::toggled, this,
            [this](bool shown) { ShowNavigator(shown); });
    connect(Action(QStringLiteral("ShowMesAction")), &QAction::toggled, this,
            &SetShowMessageNumbers);
    on("Action1", [this] { resize(1064, 894); });
    on("RollBackAction", [this] {
        // Rolls back only a transaction that is actually open; otherwise the action does nothing.
        if (Database.Connected() && Database.InTransaction())
            Database.Rollback();
    });
    for (const char* help : {"HelpContentsAction", "HelpSearchAction", "HelpHowToUseAction"})
        on(help,
           [] { ShowMessage(QStringLiteral("Справочная система в этой версии недоступна.")); });
    const auto notYet = [](QAction* a) {
        ShowMessage(QStringLiteral("Функция «%1» в этой версии программы еще не доступна.")
                        .arg(a->text().remove(u'&')));
    };
    // The fiscal register's panel belongs to the payments subsystem, which registers it.
    QAction* spark = Action(QStringLiteral("SparkAction"));
    // Whether an opener exists is asked at each trigger, not here, so a subsystem may register its
    // window after the main window was built.
    on("SparkAction", [spark, notYet] {
        if (HasRecordOpener(RecordForm::Spark))
            OpenRecordWindow(RecordForm::Spark, 0);
        else
            notYet(spark);
    });
    // The template field picker belongs to the records subsystem, which registers it.
    QAction* tmg = Action(QStringLiteral("TmgAction"));
    on("TmgAction", [tmg, notYet] {
        if (HasRecordOpener(RecordForm::TmgSel))
            OpenRecordWindow(RecordForm::TmgSel, 0);
        else
            notYet(tmg);
    });
    // The image processing settings belong to the pictures subsystem, which registers them.
    QAction* tools = Action(QStringLiteral("ToolsSetupAction"));
    on("ToolsSetupAction", [tools, notYet] {
        if (HasRecordOpener(RecordForm::Tools))
            OpenRecordWindow(RecordForm::Tools, 0);
        else
            notYet(tools);
    });
    on("PreAction", [this] { EditGeneralSettings(); });
    on("OptAction", [this] { EditPrivateSettings(); });
    // The leading :: selects the free functions with these names.
    on("FlexEditorAction", [] { ::FlexEditorAction(); });
    on("SaveBaseAction", [this] { ::SaveBaseAction(Database); });
    on("ClearBaseAction", [this] { ::ClearBaseAction(Database); });
    on("ClearBAction", [this] { ::ClearBAction(Database); });
    on("ImpTimerOnAction", [this] { FTimers->ImportTimerOn(); });
    on("ImpTimerOffAction", [this] { FTimers->ImportTimerOff(); });
    on("ImpAllAction", [this] { FTimers->ImportAll(); });
}

void TMainForm::EditGeneralSettings()
{
    // The preferences module exists only after a login has got as far as creating it.
    if (!FPreDM)
        return;
    try {
        TPreDM& pre = *FPreDM;
        // EditPre receives a factory, not a ready form, and decides itself when to make the
        // editor.
        pre.EditPre([&pre] { return std::unique_ptr<TEditorForm>(new TPreForm(pre)); });
        // Read again from the database, so that changed import settings take effect without a new
        // login.
        FTimers->ApplyImportSettingsFromDatabase(HasUserFunction(TPreDM::ImportRight));
    } catch (const EDatabaseError& e) {
        ShowError(e.Message);
    }
}

void TMainForm::EditPrivateSettings()
{
    if (!FPreDM)
        return;
    try {
        TPreDM& pre = *FPreDM;
        // Set before EditOpt, so that the options edited are those of the logged-in user.
        pre.OptUserNo = MainState().UserNo;
        pre.EditOpt([&pre] { return std::unique_ptr<TEditorForm>(new TOptForm(pre)); });
        // The grid font and the profile's captions are applied at once to the window that is
        // already open.
        SetGridFontStyle({.Bold = pre.GridFontBold});
        SetProfileCaptions();
    } catch (const EDatabaseError& e) {
        ShowError(e.Message);
    }
}

void TMainForm::TileWindows(Qt::Orientation orientation)
{
    // Only windows that are visible and not minimised are tiled. They are collected before
    // anything moves, bottom of the stack first.
    QList<QMdiSubWindow*> windows;
    for (QMdiSubWindow* w : MdiArea->subWindowList(QMdiArea::StackingOrder))
        if (w->isVisible() && !w->isMinimized())
            windows << w;
    // Minimised windows keep their row along the bottom, which the tiles leave free.
    ArrangeMinimized();
    // Tested after ArrangeMinimized, so the minimised row is put in order even when there is
    // nothing to tile.
    if (windows.isEmpty())
        return;
    QRect area = MdiArea->viewport()->rect();
    // The area ends one pixel above the highest minimised window: with its top at 576 the tiles
    // may reach down to 575.
    for (QMdiSubWindow* w : MdiArea->subWindowList())
        if (w->isMinimized())
            area.setBottom(std::min(area.bottom(), w->geometry().top() - 1));
    const int n = int(windows.size());
    for (int i = 0; i < n; ++i) {
        QMdiSubWindow* w = windows[i];
        // A maximised window goes back to normal first, so that it can take the geometry of its
        // tile.
        if (w->isMaximized())
            w->showNormal();
        QRect tile;
        if (orientation == Qt::Horizontal) {
            // Each edge is computed from the whole width, so rounding leaves no gap: three tiles
            // on 1000 pixels from 0 start at 0, 333 and 666 and are 333, 333 and 334 wide. The
            // vertical branch does the same with heights.
            const int left = area.left() + area.width() * i / n;
            tile = QRect(left, area.top(), area.left() + area.width() * (i + 1) / n - left,
                         area.height());
        } else {
            const int top = area.top() + area.height() * i / n;
            tile = QRect(area.left(), top, area.width(),
                         area.top() + area.height() * (i + 1) / n - top);
        }
        w->setGeometry(tile);
    }
}

void TMainForm::MinimizeAll()
{
    // Walks a copy of the list from the newest window to the oldest; the row is laid out once,
    // after the last has been minimised.
    const auto windows = MdiArea->subWindowList();
    for (auto it = windows.rbegin(); it != windows.rend(); ++it)
        (*it)->showMinimized();
    ArrangeMinimized();
}

void TMainForm::MinimiseSubWindow(QMdiSubWindow* window)
{
    // Minimised before the row is laid out, because ArrangeMinimized places only windows that are
    // already minimised.
    window->showMinimized();
    ArrangeMinimized();
    // The next window that is not minimised takes the keys, so Ctrl+W goes on to it.
    const auto windows = MdiArea->subWindowList(QMdiArea::ActivationHistoryOrder);
    // The history runs from the oldest activation to the latest, so it is read backwards to find
    // the window used most recently. When all the others are minimised or hidden, nothing is
    // activated.
    for (auto it = windows.rbegin(); it != windows.rend(); ++it)
        if (*it != window && !(*it)->isMinimized() && (*it)->isVisible()) {
            MdiArea->setActiveSubWindow(*it);
            return;
        }
}

void TMainForm::ArrangeMinimized()
{
    // Left to right along the bottom, a row further up when one is full.
    const QRect area = MdiArea->viewport()->rect();
    int x = area.left();
    // y is the lower edge of the current row, one past its last pixel, since QRect::bottom() is
    // the last row inside. On a 1000 by 600 area, windows of 300 by 24 go to x 0, 300 and 600 at y
    // 576; the fourth would end at 1200 and goes to 0, 552.
    int y = area.bottom() + 1;
    int rowHeight = 0;
    for (QMdiSubWindow* w : MdiArea->subWindowList()) {
        if (!w->isMinimized() || !w->isVisible())
            continue;
        const QSize size = w->size();
        // A window that is first in its row stays there even when it is wider than the area;
        // without the first test it would leave an empty row below it.
        if (x > area.left() && x + size.width() > area.right() + 1) {
            x = area.left();
            y -= rowHeight;
            rowHeight = 0;
        }
        // The row takes its height from its first window, and the next row is moved up by that
        // amount.
        if (rowHeight == 0)
            rowHeight = size.height();
        w->move(x, y - rowHeight);
        x += size.width();
    }
}

void TMainForm::UpdateWindowActions()
{
    // Minimised windows count too, so the actions go off only when the MDI area holds no window at
    // all.
    const bool any = !MdiArea->subWindowList().isEmpty();
    for (const char* name :
         {"CascadeAction", "TileVerAction", "TileHorAction", "MinimizeAllAction"})
        Action(QLatin1String(name))->setEnabled(any);
}

// --- opening windows
// --------------------------------------------------------------------------------

QWidget* TMainForm::OpenSlotWindow(int slot, bool maximised)
{
    TFormsRegistry& reg = FormsRegistry();
    QWidget* existing = reg.Window(slot);
    if (!existing) {
        QWidget* content = WindowFactory(slot) ? WindowFactory(slot)(this)
                                               : new TStandInForm(reg.Title(slot), this);
        if (reg.Window(slot) == content) {
            // A window of its own (the stay-on-top RTF editor) that took its slot itself.
            existing = content;
        } else {
            // The MDI area wraps the content, and the registry stores the wrapper. That lets the
            // activation handler compare windows directly, and it is why SaveState has to unwrap
            // them.
            QMdiSubWindow* sub = MdiArea->addSubWindow(content);
            sub->setWindowTitle(content->windowTitle().isEmpty() ? reg.Title(slot)
                                                                 : content->windowTitle());
            sub->installEventFilter(
                new TMinimiseOnClose([this](QMdiSubWindow* w) { MinimiseSubWindow(w); }, sub));
            // The main window's keys close it, wherever the focus is: its own menu's would clash.
            if (QMenu* menu = sub->systemMenu())
                for (QAction* a : menu->actions())
                    if (a->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::Key_F4)))
                        a->setShortcuts({});
            reg.AttachWindow(slot, sub);
            existing = sub;
        }
    }
    if (maximised)
        existing->showMaximized();
    else
        existing->showNormal();
    // The cast gives null for a window that is not an MDI sub-window, and
    // setActiveSubWindow(nullptr) leaves no sub-window active.
    MdiArea->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(existing));
    UpdateWindowActions();
    return existing;
}

// --- workplaces
// ------------------------------------------------------------------------------------

void TMainForm::CloseWorkplaceForms()
{
    TFormsRegistry& reg = FormsRegistry();
    for (int slot = 0; slot < FormsRegistrySize; ++slot) {
        // The grant is withdrawn before the window is deleted: OnWindowDestroyed sets the action's
        // visibility from it and would otherwise leave the action on show.
        reg.SetGranted(slot, false);
        if (QAction* a = Action(reg.ActionName(slot)))
            a->setVisible(false);
        // The objects slot and the main window's own slot are spared from deletion. The others are
        // deleted outright, because a close request would only minimise them.
        if (reg.Created(slot) && slot != ObjectsSlot && slot != MainFormSlot) {
            if (QWidget* w = reg.Window(slot))
                delete w;
        }
        reg.SetCreated(slot, false);
    }
    // The main window is still there, so its slot gets both flags back after the loop has cleared
    // them.
    reg.SetGranted(MainFormSlot, true);
    reg.SetCreated(MainFormSlot, true);
    UpdateWindowActions();
}

void TMainForm::OpenWorkplaceForms(double opeNo)
{
    TFormsRegistry& reg = FormsRegistry();
    // One row comes back for each form of the workplace, with the workplace's number and name
    // repeated in each. An unknown workplace, or one without forms, gives no row: nothing is
    // granted and the title stays as it was.
    TQuery q(&Database);
    q.SetSql(QStringLiteral("select ARM_NO, ARM_NAME, FORM_NAME from OPERATORS "
                            "inner join ARMS on OPE_ARM_NO = ARM_NO "
                            "inner join ARMFORMS on ARF_ARM_NO = ARM_NO "
                            "inner join FORMS on ARF_FORM_NO = FORM_NO "
                            "where OPE_NO = :OpeNo order by ARF_NO"));
    q.SetParam(QStringLiteral("OpeNo"), opeNo);
    q.Open();
    if (!q.Eof()) {
        TMainState& st = MainState();
        st.ArmNo = q.FieldByName(QStringLiteral("ARM_NO")).AsFloat();
        st.ArmName = q.FieldByName(QStringLiteral("ARM_NAME")).AsString();
        setWindowTitle(AppTitle + QStringLiteral(" : ") + st.ArmName);
        reg.ClearFlags();
        for (; !q.Eof(); q.Next()) {
            // Form names that the registry does not know give a negative slot and are passed over.
            const int slot = reg.FindByName(q.FieldByName(QStringLiteral("FORM_NAME")).AsString());
            if (slot >= 0)
                reg.SetGranted(slot, true);
        }
        // These two slots are granted in every workplace, whether or not its forms include them.
        reg.SetGranted(ServicesPickerSlot, true);
        reg.SetGranted(MainFormSlot, true);
        reg.SetCreated(MainFormSlot, true);
        for (int slot = 0; slot < FormsRegistrySize; ++slot) {
            if (!reg.Granted(slot))
                continue;
            if (QAction* a = Action(reg.ActionName(slot)))
                a->setVisible(true);
            if (slot == ServicesPickerSlot)
                reg.SetCreated(slot, false);
            if (slot == ClientsSlot) {
                // The persistent clients window, created with the workplace, shown minimised
                // until its action or the first window of the profile brings it up.
                OpenSlotWindow(ClientsSlot, true);
            }
        }
    }
    q.Close();
    // The user's option shows (1) or hides (2) the navigator; without either, a new login keeps
    // the panel as the user left it (hidden at the first login).
    const int navOption =
        FPreDM && FPreDM->TabOptQuery().Active() && !FPreDM->TabOptQuery().IsEmpty()
            ? FPreDM->TabOptQuery().FieldByName(QStringLiteral("OPT_SHOW_NAV")).AsInteger()
            : 0;
    // 1 shows and 2 hides whatever the check mark says; 0, the value without loaded options,
    // follows the mark.
    const bool showNav =
        navOption == 1 || (navOption != 2 && Action(QStringLiteral("ExplorerAction"))->isChecked());
    // Called directly as well as through the action: setChecked emits toggled only on a change, so
    // with the mark already right the dock would not be touched.
    ShowNavigator(showNav);
    Action(QStringLiteral("ExplorerAction"))->setChecked(showNav);
}

bool TMainForm::OpenWorkplace(double opeNo)
{
    // The old windows go first, then the preferences and options are loaded, and only then are new
    // windows made, so that these start with the current settings.
    CloseWorkplaceForms();
    if (FPreDM) {
        FPreDM->LoadPre();
        FPreDM->LoadOpt();
        SetGridFontStyle({.Bold = FPreDM->GridFontBold});
        // Files opened in the desktop's applications must lie in the program's folders.
        SetShellFolders(FPreDM->ShellFolders() << MainState().ProgramDir);
        // A new installation's templates folder is made with the templates that ship.
        PrepareTemplatesFolder(FPreDM->TemplatesDir);
    }
    // A reminder only: whatever the answer, the start goes on.
    if (ProfileCode.isEmpty())
        AskYesNo(QStringLiteral("Профиль пользователя не задан. Пожалуйста, задайте свой профиль в "
                                "частных настройках пользователя."));
    // Set before OpenWorkplaceForms, which appends the workplace's name: "KV-Karvelin : " and then
    // the name.
    AppTitle = ProfileCode == u"KARVSTAFF" ? QStringLiteral("KV-Karvelin HRM")
                                           : QStringLiteral("KV-Karvelin");
    setWindowTitle(AppTitle);
    // Without a workplace the old windows are closed and the settings loaded, but nothing is
    // granted. FormShow relies on this when the last workplace is not one of the user's.
    if (opeNo == 0)
        return false;
    OpenWorkplaceForms(opeNo);
    LoadUserRights(MainState().UserNo);
    return true;
}

void TMainForm::OpenArm()
{
    if (!MainState().LoggedIn)
        return;
    // Runs while OpeNo and the open windows still belong to the old workplace, so their choices
    // are stored before OpenWorkplace deletes them.
    SaveState();
    TArmSelForUForm picker(this);
    if (ShowModal(&picker) != 1)
        return;
    const double opeNo = picker.ChosenOpeNo();
    if (opeNo == 0)
        return;
    // Only the shared state changes here; the database learns the new workplace at the next
    // SaveState.
    MainState().OpeNo = opeNo;
    OpenWorkplace(opeNo);
}

void TMainForm::ApplyRights()
{
    // Runs at the end of FormShow and whenever the main window becomes active, so it has to work
    // with nobody logged in too. Hence the tests of FPreDM, the login and the connection further
    // down.
    Navigator->ByDivCB->setEnabled(HasUserFunction(100022));
    Action(QStringLiteral("OpenBaseAction"))->setEnabled(HasUserFunction(100052));
    Action(QStringLiteral("PreAction"))->setEnabled(HasUserFunction(100071));
    Action(QStringLiteral("OptAction"))->setEnabled(HasUserFunction(100072));
    const bool admin = AdministratorLoggedIn();
    Action(QStringLiteral("MonitorAction"))->setEnabled(admin);
    // The timer's switch follows the same right as the action that turns it on.
    if (FPreDM)
        FPreDM->ImportTimer.Enabled = HasUserFunction(TPreDM::ImportRight);
    Action(QStringLiteral("SaveBaseAction"))->setEnabled(admin);
    Action(QStringLiteral("ClearBaseAction"))->setEnabled(admin);
    Action(QStringLiteral("ClearBAction"))->setEnabled(admin);
    Action(QStringLiteral("ImpTimerOnAction"))->setEnabled(HasUserFunction(TPreDM::ImportRight));
    // Needs a live connection, because the import settings are read from the database.
    if (FTimers && MainState().LoggedIn && Database.Connected())
        FTimers->ApplyImportSettingsFromDatabase(HasUserFunction(TPreDM::ImportRight));
}

// --- after login
// -------------------------------------------------------------------------------------

void TMainForm::SetPrintContext()
{
    ::SetPrintContext(MainState().ActiveFormCode);
}

namespace {

std::vector<std::function<void()>>& AfterLoginSteps()
{
    // A function's static is built on first use, so steps can be added even while other files'
    // globals are still being initialised.
    static std::vector<std::function<void()>> steps;
    return steps;
}

} // namespace

void AddAfterLoginStep(std::function<void()> step)
{
    // A step is kept for the whole run: it is called at every successful login, in the order of
    // adding, and not just at the next one.
    AfterLoginSteps().push_back(std::move(step));
}

void TMainForm::InitAfterLogin()
{
    // Called only after CheckUser has succeeded and the workplace is open, since it reads the
    // user's state and the granted slots.
    ApplyLocalization(this); // the user's language is known now
    if (FPreDM)
        QuickPrint->Load(*FPreDM);
    QString baseName;
    if (FPreDM && FPreDM->TabPreQuery().Active() && !FPreDM->TabPreQuery().IsEmpty()) {
        baseName = FPreDM->TabPreQuery().FieldByName(QStringLiteral("PRE_BASE_NAME")).AsString();
        const int period =
            FPreDM->TabPreQuery().FieldByName(QStringLiteral("PRE_IMP_PERIOD")).AsInteger();
        // The period is stored in seconds: 60 becomes 60000 ms. Zero leaves the timer's interval
        // as it was.
        if (period != 0)
            FPreDM->ImportTimer.IntervalMs = period * 1000;
    }
    StatusBarP->setText(QStringLiteral(" База данных: ") + MainState().ServerUserName +
                        QStringLiteral(" - ") + baseName);
    for (const auto& step : AfterLoginSteps())
        step();

    // The first window of the profile, when the workplace grants it.
    const auto open = [this](const char* name) {
        // The Granted test keeps a profile from opening a window that the workplace does not
        // include; nothing opens in its place.
        const TMainActionDef* d = FindMainActionDef(QLatin1String(name));
        if (d && FormsRegistry().Granted(d->Slot))
            Action(QLatin1String(name))->trigger();
    };
    if (ProfileCode == u"KARVSALE")
        open("OrgsAction");
    else if (ProfileCode == u"KARVWARE")
        open("OsfsAction");
    else
        open("PatsAction");
    if (ProfileCode == u"KARVSTAFF") {
        // KARVSTAFF has already passed through the last branch above, so it opens PatsAction and
        // then LabsAction, each when granted. The second is opened last and so ends up in front.
        open("LabsAction");
        NavigatorPC->setCurrentIndex(1);
        Navigator->SetByCnt(true);
    }
}

void TMainForm::SetProfileCaptions()
{
    // Every login starts from the resource's words: a profile that has none of its own (an
    // unknown code) does not go on with the previous user's.
    for (const auto& [name, resource] : FResourceWords)
        if (QAction* a = Action(name)) {
            a->setText(resource.Text);
            a->setToolTip(resource.ToolTip);
            a->setStatusTip(resource.StatusTip);
        }
    const std::optional<TProfileWords> words = ProfileWords(ProfileCode);
    if (!words)
        return;
    const auto keep = [this](const QString& name, const QAction* a) {
        // try_emplace keeps the first words recorded for an action. Recording them again at a
        // later login cannot overwrite them with a profile's caption, so the loop at the top has
        // the right words to return to.
        FResourceWords.try_emplace(name, TActionWords{a->text(), a->toolTip(), a->statusTip()});
    };
    // Captions come before hints, and both pass over names that have no action. Each action's
    // words are kept just before they are changed for the first time.
    for (const auto& [name, caption] : words->Captions)
        if (QAction* a = Action(name)) {
            keep(name, a);
            a->setText(caption);
        }
    for (const auto& [name, hint] : words->Hints)
        if (QAction* a = Action(name)) {
            keep(name, a);
            a->setToolTip(hint);
            a->setStatusTip(hint);
        }
    const auto setButton = [this](const char* action, const std::optional<bool>& visible) {
        QAction* button = FProfileButtons[QLatin1String(action)];
        // No value means that the profile has no say, and the button is left as it is.
        if (!visible || !button)
            return;
        // The property is what the mirror's follow handler checks on later changes. The profile
        // can hide a button but not force it: "visible" still requires the action itself to be
        // visible.
        button->setProperty("KvHiddenHere", !*visible);
        button->setVisible(*visible && Action(QLatin1String(action))->isVisible());
    };
    setButton("DotsAction", words->DotsButtonVisible);
    setButton("OsfsAction", words->OsfsButtonVisible);
    if (words->ShortcutPanelsVisible)
        Navigator->SetButtonsVisible(*words->ShortcutPanelsVisible);
    // Works in one direction only: the flag clears the division tick and never sets it. The
    // project flag below likewise only sets its tick.
    if (words->ClearByDivision)
        Navigator->SetByDiv(false);
    if (words->TickByProject)
        Navigator->SetByCnt(true);
    // The page is found by its tab text; when none matches, the current page stays.
    for (int i = 0; i < NavigatorPC->count(); ++i)
        if (NavigatorPC->tabText(i) == words->NavigatorPage)
            NavigatorPC->setCurrentIndex(i);
}

// --- shared modules
// ----------------------------------------------------------------------------------

void TMainForm::FreeSharedModules()
{
    // The clients window goes with the module that owns it.
    if (QWidget* clients = FormsRegistry().Window(ClientsSlot))
        delete clients;
    // The global pointers are cleared before the objects go, so code running during the teardown
    // finds null and not a half-destroyed module. Every step also works when no modules exist, as
    // before the first login.
    SetPreDM(nullptr);
    SetUdiDM(nullptr);
    SetLoginDM(nullptr);
    SetLibDM(nullptr);
    FLoginDM.reset();
    FLibDM.reset();
    FBaseDM.reset();
    FUdiDM.reset();
    FLocDM.reset();
    FArmsDM.reset();
    FUsersDM.reset();
    FAppCreateDM.reset();
    FPreDM.reset();
}

void TMainForm::CreateSharedModules()
{
    // Makes a plain named QObject for a module that needs no class of its own here.
    const auto shell = [](const char* name) {
        auto o = std::make_unique<QObject>();
        o->setObjectName(QLatin1String(name));
        return o;
    };
    // TLoginDM's constructor clears the user fields of MainState(). FormShow therefore keeps the
    // typed name in a variable of its own.
    FLoginDM = std::make_unique<TLoginDM>(&Database);
    // Each module with a setter is published as soon as it exists; FreeSharedModules holds the
    // matching calls with null.
    SetLoginDM(FLoginDM.get());
    FLibDM = std::make_unique<TLibDM>(&Database);
    SetLibDM(FLibDM.get());
    FBaseDM = shell("BaseDM");
    FUdiDM = std::make_unique<TUdiDM>(&Database, &IniFile());
    SetUdiDM(FUdiDM.get());
    FLocDM = shell("LocDM");
    FArmsDM = shell("ArmsDM");
    FUsersDM = shell("UsersDM");
    FAppCreateDM = shell("AppCreateDM");
    TPreLinks links;
    // Resolves with the current server user and no password.
    links.ResolveAlias = [](const QString& alias) {
        return ResolveAlias(alias, MainState().ServerUserName, QString());
    };
    links.HasRight = [](int n) { return HasUserFunction(n); };
    FPreDM = std::make_unique<TPreDM>(&Database, links);
    SetPreDM(FPreDM.get());
}

// --- login loop
// --------------------------------------------------------------------------------------

bool TMainForm::CreateSchema(TDatabase& db, const QString& where)
{
    // Returns true only when the tables were made. A refusal or a cancelled dialog gives false,
    // while a database error leaves as an exception for the caller.
    if (!SchemaHooks().Create) {
        ShowError(QStringLiteral("Создание базы данных в этой сборке программы недоступно."));
        return false;
    }
    TNewBaseForm form(AdminName(), where, this);
    if (ShowModal(&form) != 1)
        return false;
    // The null cancel text leaves out the cancel button, so the creation cannot be stopped
    // half-way from here. The dialog appears only when the work is expected to take longer than
    // 300 ms.
    QProgressDialog progress(QStringLiteral("Создание базы данных..."), QString(), 0, 100, this);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(300);
    SchemaHooks().Create(
        db, AdminName(), form.Password(),
        [&progress](int done, int total, const QString& step) {
            // The maximum is set before the value, because reaching the maximum resets and hides
            // the dialog. processEvents lets it repaint, since the creation occupies this thread.
            progress.setMaximum(total);
            progress.setValue(done);
            progress.setLabelText(step);
            QCoreApplication::processEvents();
        },
        // The catalogue of template fields is built from the lookups of the new schema, in the
        // creation's transaction: a database is made whole or not at all.
        [&db] { TLibDM(&db).BuildTmgCatalog(); });
    MainState().UserName = AdminName();
    // Tells FormShow that the database is new; it clears the flag again and asks for another login
    // as the administrator.
    FSchemaCreated = true;
    return true;
}

bool TMainForm::CreateEmbeddedDatabase(const TConnectionParams& params)
{
    // The database holds the clinic's records: its folder, where this program makes it, is the
    // user's own (0700), and so is the file (0600; the engine gives its journals the same).
    if (!CreatePrivateFile(params.FileName)) {
        ShowError(QStringLiteral("База данных не создана: файл %1 не удалось создать.")
                      .arg(params.FileName));
        return false;
    }
    // A connection of its own, closed again before ConnectBase opens the same file as the main
    // database.
    TDatabase db(QStringLiteral("KV_NEW_BASE"));
    const auto removeFile = [&params] {
        // SQLite may keep a write-ahead log and a shared-memory file beside the database; they go
        // with it.
        for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
            QFile::remove(params.FileName + suffix);
    };
    // The file is removed again only while this program holds it: when another program took the
    // new file first, it is that program's now and stays.
    bool held = false;
    try {
        db.Open(params);
        // Set only once Open has returned: if Open throws, the file is left where it is.
        held = true;
        const bool created = CreateSchema(db, params.FileName);
        // When the user cancels, the empty file is removed, so the next start finds none and
        // offers the creation again instead of opening a database without tables.
        if (!created)
            removeFile();
        db.Close();
        return created;
    } catch (const EDatabaseError& e) {
        if (held)
            removeFile();
        db.Close();
        ShowError(QStringLiteral("База данных не создана: ") + e.Message);
        return false;
    }
}

bool TMainForm::ConnectBase()
{
    // Other code must not reach the connection through the global while it is being replaced. It
    // is published again only after Open has succeeded, so every false return leaves no main
    // database set.
    SetMainDatabase(nullptr);
    Database.Close();
    TMainState& st = MainState();
    const std::optional<TConnectionParams> params =
        ResolveAlias(st.ServerAliasName, st.ServerUserName, st.ServerPassword);
    // An empty result means that the alias is not described; there is nothing to connect to.
    if (!params) {
        ShowError(QStringLiteral("Псевдоним базы данных «%1» не описан.").arg(st.ServerAliasName));
        return false;
    }
    // Only for an SQLite alias whose file does not exist: opening it directly would give an empty
    // database, so the file is first created together with its tables.
    if (params->Engine == TEngine::SQLite && !QFileInfo::exists(params->FileName) &&
        !CreateEmbeddedDatabase(*params))
        return false;
    try {
        Database.Open(*params);
    } catch (const EDatabaseError& e) {
        ShowError(e.Message);
        return false;
    }
    SetMainDatabase(&Database);
    return true;
}

bool TMainForm::CheckBaseVersion(const QString& userName, const QString& password)
{
    if (!Database.TableExists(QStringLiteral("PREFERENCES"))) {
        ShowError(QStringLiteral("База данных не содержит таблиц системы."));
        return false;
    }
    TQuery cols(&Database);
    // The condition is never true, so no row is fetched; the open query still knows the table's
    // columns, and those are what HasField looks at.
    cols.SetSql(QStringLiteral("select * from PREFERENCES where 1 = 0"));
    cols.Open();
    if (!cols.HasField(QStringLiteral("PRE_VERSION"))) {
        cols.Close();
        // A database without the column gets it with the value 100. Being below the required 463,
        // that leads on to the upgrade below.
        ExecSqlText(QStringLiteral("alter table PREFERENCES add PRE_VERSION INTEGER"));
        ExecSqlText(QStringLiteral("update PREFERENCES set PRE_VERSION = 100"));
        ShowMessage(QStringLiteral("The database is ready for upgrade"));
    }
    const int version = StoredSchemaVersion(Database);
    // Equal or higher numbers pass: a stored 463 or 470 needs nothing, while 462 goes on to the
    // upgrade.
    if (version >= MainState().RequiredVersion)
        return true;
    // Checked with the name and password from the login dialog, because the login module is
    // created only after this function has accepted the database.
    if (!AdmitUpgradeAdministrator(Database, userName, password)) {
        ShowWarning(
            QStringLiteral("Версия базы данных (%1) не соответствует версии программы (%2). "
                           "Обновление базы данных может выполнить только администратор "
                           "системы %3: войдите под его именем.")
                .arg(version)
                .arg(MainState().RequiredVersion)
                .arg(AdminName()));
        return false;
    }
    TUpgForm form(this, Database, version);
    ShowModal(&form);
    // Closing the form without completing the upgrade gives false, and FormShow then ends the
    // program.
    return form.UpgradeDone;
}

void TMainForm::EnsureCalendar()
{
    // Does nothing unless both hooks are installed, since one supplies the date that the other
    // works up to.
    if (SchemaHooks().EnsureCalendar && SchemaHooks().CalendarHorizon)
        SchemaHooks().EnsureCalendar(Database, SchemaHooks().CalendarHorizon(QDate::currentDate()));
}

void TMainForm::FormShow()
{
    // The dialogs below run event loops of their own, in which this method could be entered again;
    // the flag turns such a call away. It also holds back ApplyRights in changeEvent.
    if (FInLoginLoop)
        return;
    FInLoginLoop = true;
    FTimers->Reset();
    TMainState& st = MainState();
    const TConnectionSettings settings = ReadConnectionSettings();
    st.ServerAliasName = settings.ServerAliasName;
    st.ServerUserName = settings.ServerUserName;
    st.ServerName = settings.ServerName;
    // The settings read here supply no password, so one from an earlier connection is not carried
    // over; it has to be typed again.
    st.ServerPassword.clear();
    // LoggedIn is still true when OpenBase starts a new login; the current user's name is then
    // offered instead of the stored one.
    if (!st.LoggedIn)
        st.UserName = settings.UserName;
    st.LoggedIn = false;

    // First start on the embedded database: create it before asking who logs in.
    if (const auto params = ResolveAlias(st.ServerAliasName, st.ServerUserName, QString());
        params && params->Engine == TEngine::SQLite && !QFileInfo::exists(params->FileName)) {
        // Cancelling or failing here ends the program before any login dialog. The loop flag is
        // reset by hand, because the normal end of the method is not reached.
        if (!CreateEmbeddedDatabase(*params)) {
            FInLoginLoop = false;
            close();
            return;
        }
        // Made before anybody typed a name: the login dialog that follows is the first.
        FSchemaCreated = false;
    }

    bool closing = false;
    // The name typed in the last attempt: the dialog shows it again after a refusal.
    QString typedName = st.UserName;
    for (;;) {
        // Each attempt gets a new dialog, which takes its connection fields from MainState(),
        // where OK stored those of the last attempt.
        TLoginForm login(this);
        // Replaces the name the constructor took from MainState(), which a refused login has
        // cleared.
        login.UserNameE->setText(typedName);
        if (ShowModal(&login) != 1) {
            closing = true; // Cancel ends the program
            break;
        }
        typedName = login.UserNameE->text();
        // The name and password are copied out first; the windows, modules and connection are then
        // rebuilt while the values stay at hand.
        const QString userName = login.UserNameE->text();
        const QString password = login.UserPasswordE->text();
        try {
            // The windows of the workplace go while the connection and the modules they read are
            // still there: their timers and queries stop with them before the connection closes.
            CloseWorkplaceForms();
            // The modules of the previous attempt are still there after a refusal too, so they are
            // freed on every pass and before ConnectBase closes the connection.
            FreeSharedModules();
            ClearUserRights();
            if (!ConnectBase())
                continue; // the error was shown; the dialog comes again
            if (!Database.TableExists(QStringLiteral("PREFERENCES"))) {
                // An empty database (a new PostgreSQL database of a clinic): the system's tables
                // may be created in it, with the administrator's password chosen now.
                if (!AskYesNo(
                        QStringLiteral("База данных «%1» не содержит таблиц системы. Создать их?")
                            .arg(st.ServerAliasName)) ||
                    !CreateSchema(Database, st.ServerAliasName))
                    continue;
            }
            // exchange reads the flag and clears it in one step, so the message comes once for
            // each new database. The tables may have been made just above or, for an embedded
            // database, inside ConnectBase.
            if (std::exchange(FSchemaCreated, false)) {
                // The database was made just now: the user logs in anew, since what he typed
                // before was meant for no account of it.
                typedName = AdminName();
                ShowMessage(QStringLiteral("База данных создана. Войдите как администратор %1 с "
                                           "паролем, заданным сейчас.")
                                .arg(AdminName()));
                continue;
            }
            if (!CheckBaseVersion(userName, password)) {
                Dialogs().Message(UpgradeFailedText, QMessageBox::Information);
                closing = true;
                break;
            }
            // Runs after the version check, so it meets a schema that is at least at the required
            // number, and before the modules that work on it are created.
            if (SchemaHooks().EnsureAdditions)
                SchemaHooks().EnsureAdditions(Database);
            FormsRegistry().Fill();
            CreateSharedModules();
            // The navigator outlives the connection: its lists are made anew on the new one (a
            // closed connection lets go of every query made on it).
            Navigator->SetDatabase(&Database);
            AfterUpgrade(*FLibDM);
            // A refusal goes back to the dialog with the modules in place; the next pass frees
            // them. CheckUser also loads the user's rights and fills the user fields read below.
            if (!FLoginDM->CheckUser(userName, password)) {
                ShowMessage(QStringLiteral("Нет доступа."));
                continue;
            }
            st.LoggedIn = true;
            StatusUserText = GetMes(101) + st.UserName + QStringLiteral(" / ") + st.UserCliName +
                             QStringLiteral("  ");
            StatusLine->setText(StatusUserText);
            // Judged by the name as the account holds it, which CheckUser put into st, not by the
            // typed text.
            IsAdmin = IsAdminName(st.UserName);
            // The program's own indexes reach a database made before them at the administrator's
            // login: no other login and no window makes one (a "create index" waits for every
            // open transaction on its table).
            if (IsAdmin && SchemaHooks().AddIndexes) {
                // Indexes that could not be made are reported, but the login goes on without them.
                const QStringList failed = SchemaHooks().AddIndexes(Database);
                if (!failed.isEmpty())
                    ShowWarning(QStringLiteral("Не удалось создать индексы базы данных: %1. Они "
                                               "будут созданы при следующем входе "
                                               "администратора.")
                                    .arg(failed.join(QStringLiteral(", "))));
            }
            EnsureCalendar();
            FPreDM->SetUserDirs();
            // The workplace's windows were deleted above; sub-windows still in the area are
            // minimised before the new workplace opens.
            for (QMdiSubWindow* w : MdiArea->subWindowList())
                w->showMinimized();
            // The last workplace opens only when it is one of this user's.
            const bool own =
                st.OpeNo != 0 &&
                SelectInt(QStringLiteral("select count(*) from OPERATORS "
                                         "where OPE_NO = :OpeNo and OPE_USE_NO = :UseNo"),
                          {{QStringLiteral("OpeNo"), st.OpeNo},
                           {QStringLiteral("UseNo"), st.UserNo}}) > 0;
            // A workplace since given to another user counts 0, so OpeNo becomes 0 and
            // OpenWorkplace opens no window.
            if (!own)
                st.OpeNo = 0;
            // Without a workplace none opens: the user chooses one ("Открыть рабочее место...").
            OpenWorkplace(st.OpeNo);
            // The order counts: the workplace must have granted its slots before the profile's
            // first window is opened, and the profile's captions are applied when the quick-print
            // buttons are already loaded.
            InitAfterLogin();
            SetProfileCaptions();
            Navigator->AfterLogin();
            break;
        } catch (const EDatabaseError& e) {
            // An error can come even after the login was marked as done, for instance while the
            // workplace is opening. The mark is taken back and the loop shows the dialog again.
            st.LoggedIn = false;
            ShowError(e.Message);
        }
    }
    FInLoginLoop = false;
    // Comes after the loop flag is cleared and covers both ends: a successful login and a
    // cancelled one.
    ApplyRights();
    if (st.LoggedIn)
        FTimers->StartStopTimer();
    if (closing) {
        // Without a login, closeEvent skips SaveState and the closing of the workplace.
        st.LoggedIn = false;
        close();
    }
}

void TMainForm::SaveState()
{
    // Called when the program closes, when the base is changed and when another workplace is
    // chosen. A database error leaves as an exception; closeEvent and OpenBase show it and carry
    // on.
    if (!MainState().LoggedIn)
        return;
    // The server password is not among the values handed over for storing.
    TConnectionSettings s;
    s.ServerAliasName = MainState().ServerAliasName;
    s.ServerUserName = MainState().ServerUserName;
    s.ServerName = MainState().ServerName;
    s.UserName = MainState().UserName;
    if (FPreDM)
        QuickPrint->Save(*FPreDM, MainState().UserNo);
    SaveConnectionSettings(s);
    if (FLoginDM)
        FLoginDM->SaveLastOpe();
    // The open windows of the workplace that keep choices of their own (the booking grids' print
    // buttons) store them now.
    if (MainState().OpeNo != 0) {
        const TFormsRegistry& reg = FormsRegistry();
        for (int slot = 0; slot < FormsRegistrySize; ++slot) {
            // Only slots marked as created are asked. An MDI window is unwrapped first, since the
            // content and not its frame implements the interface; dynamic_cast gives null for
            // contents that do not, and for no window at all.
            QWidget* w = reg.Created(slot) ? reg.Window(slot) : nullptr;
            if (auto* sub = qobject_cast<QMdiSubWindow*>(w))
                w = sub->widget();
            if (auto* saver = dynamic_cast<ISavesWithMainWindow*>(w))
                saver->SaveWithMainWindow();
        }
    }
}

void TMainForm::FileExit()
{
    // close() leads to closeEvent, where the state is saved.
    if (AskYesNo(QStringLiteral("Вы хотите выйти из программы?")))
        close();
}

void TMainForm::OpenBase()
{
    if (!AskYesNo(QStringLiteral("Вы хотите закрыть текущую базу?")))
        return;
    // A failure to save is shown but does not keep the user from changing the base.
    try {
        SaveState();
    } catch (const EDatabaseError& e) {
        ShowError(e.Message);
    }
    // The old workplace stays until OK is pressed in the login dialog, and cancelling that dialog
    // ends the program.
    FormShow();
}

void TMainForm::ShowAbout()
{
    QDialog about(this);
    about.setObjectName(QStringLiteral("AboutForm"));
    about.setWindowTitle(QStringLiteral("О системе KV Karvelin"));
    auto* layout = new QVBoxLayout(&about);
    // The texts and the picture lie on a white panel; the OK button below it.
    auto* panel = new QFrame(&about);
    panel->setObjectName(QStringLiteral("AboutP"));
    panel->setFrameShape(QFrame::StyledPanel);
    // A frame does not paint its own background by default; without this the white set in the
    // palette below would not show.
    panel->setAutoFillBackground(true);
    QPalette white = panel->palette();
    white.setColor(QPalette::Window, Qt::white);
    panel->setPalette(white);
    auto* body = new QHBoxLayout(panel);
    auto* picture = new QLabel(panel);
    picture->setObjectName(QStringLiteral("PictureI"));
    picture->setPixmap(QApplication::windowIcon().pixmap(64, 64));
    picture->setAlignment(Qt::AlignTop);
    body->addWidget(picture);
    auto* texts = new QVBoxLayout;
    body->addLayout(texts);
    auto* product =
        new QLabel(QStringLiteral("Система комплексной автоматизации KV Karvelin"), panel);
    product->setObjectName(QStringLiteral("ProductL"));
    QFont bold = product->font();
    bold.setBold(true);
    product->setFont(bold);
    texts->addWidget(product);
    auto* version = new QLabel(panel);
    version->setObjectName(QStringLiteral("Version"));
    texts->addWidget(version);
    auto* date = new QLabel(panel);
    date->setObjectName(QStringLiteral("DateL"));
    texts->addWidget(date);
    auto* maker = new QLabel(QCoreApplication::organizationName(), panel);
    maker->setObjectName(QStringLiteral("MakerL"));
    texts->addWidget(maker);
    texts->addStretch();
    layout->addWidget(panel);
    auto* ok = new QPushButton(QStringLiteral("OK"), &about);
    ok->setObjectName(QStringLiteral("OKBtn"));
    // The stack dialog owns everything made here, so it all goes when the method returns.
    connect(ok, &QPushButton::clicked, &about, &QDialog::accept);
    layout->addWidget(ok, 0, Qt::AlignHCenter);
    // A single border: the box keeps its size.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // Translated (and its texts registered by the key word) as every window is; the version and
    // the release date are written afterwards: the short date, then the time in the platform's
    // long format.
    LocalizeForm(&about);
    version->setText(QStringLiteral("Версия 8.") + QString::number(MainState().RequiredVersion));
    const QDateTime released = MainState().ProgramDate;
    date->setText(QStringLiteral("Дата выпуска: ") +
                  released.date().toString(QStringLiteral("dd.MM.yyyy")) + u' ' +
                  QLocale().toString(released.time(), QLocale::LongFormat));
    ShowModal(&about);
}

// --- events
// ------------------------------------------------------------------------------------------

void TMainForm::changeEvent(QEvent* event)
{
    // Rights are applied anew whenever the window becomes active, but not during the login loop,
    // when modules and connection are being replaced.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && !FInLoginLoop)
        ApplyRights();
    QMainWindow::changeEvent(event);
}

void TMainForm::closeEvent(QCloseEvent* event)
{
    // The timers stop first, so none of them works on windows or a connection that are going away.
    FTimers->StopAll();
    if (MainState().LoggedIn) {
        try {
            SaveState();
        } catch (const EDatabaseError& e) {
            ShowError(e.Message);
        }
        // Comes after SaveState, which still has to ask the open windows for their choices. Unlike
        // a registry window, the main window accepts its close even when saving has failed.
        CloseWorkplaceForms();
    }
    event->accept();
}
