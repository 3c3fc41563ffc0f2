#pragma once

#include <QString>

#include <vector>

// The main window's actions, held as one table: name, caption, hint, shortcut, the forms registry
// slot whose window the action opens (-1: none) and how that window is shown. Menus and tool bars
// are lists of action names ("-" a separator).
struct TMainActionDef
{
    enum class TOpen {
        None,      // the action does something else (handled by the main window)
        Mdi,       // the slot's list window: created once, maximised, shown
        MdiNormal, // as Mdi, but shown in normal size
        Modal,     // a modal dialog created, shown and freed
    };
    const char* Name;
    const char* Caption;
    const char* Hint;
    const char* Shortcut;
    int Slot;
    TOpen Open;
    int ActiveCodeAfter = -1; // ActiveFormCode set after showing the window
};

const std::vector<TMainActionDef>& MainActionDefs();
const TMainActionDef* FindMainActionDef(const QString& name);

struct TMenuDef
{
    const char* Title;
    std::vector<const char*>
        Items; // action names, "-" separators, ">Title" opens a submenu, "<" ends it
};
const std::vector<TMenuDef>& MainMenuDefs();
const std::vector<const char*>& ToolBar1Items();
const std::vector<const char*>& ToolBar2Items();

// The action's icon by its standard freedesktop name; null for an action without one.
const char* MainActionIcon(const QString& name);
