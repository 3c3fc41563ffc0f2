#pragma once

#include <QString>

#include <initializer_list>
#include <utility>

// Numbered messages of the program, from MESSAGES in the user's interface language. Until the
// localisation module is in place, messages come from MESSAGES (Russian column) when the database
// has them, else from the program's own Russian texts for the numbers it uses.
QString GetMes(int number);
// Each subsystem adds the Russian texts of the numbers it uses (a number already known keeps its
// text).
void AddBuiltInMessages(std::initializer_list<std::pair<int, const char*>> texts);
