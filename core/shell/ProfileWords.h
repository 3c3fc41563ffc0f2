#pragma once

#include <QString>

#include <map>
#include <optional>

// The words of the main window by the user's profile code: captions and hints of some actions,
// two tool-bar buttons, the navigator's shortcut panels and the page it shows first. An entry
// that a profile leaves out stays as it was (the resource's words, or the previous profile's).
struct TProfileWords
{
    std::map<QString, QString> Captions; // action name -> caption
    std::map<QString, QString> Hints;    // action name -> hint
    std::optional<bool> ShortcutPanelsVisible;
    std::optional<bool> DotsButtonVisible;
    std::optional<bool> OsfsButtonVisible;
    bool ClearByDivision = false; // the "По подразделению" box is cleared
    bool TickByProject = false;   // the "По проекту" box is ticked
    QString NavigatorPage;        // "Структура" or "Проекты"
};

// The words of a profile code; nothing for a code that is not one of the system's.
std::optional<TProfileWords> ProfileWords(const QString& profileCode);
