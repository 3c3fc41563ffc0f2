#pragma once

#include <QString>

// Numbered messages of the program, from MESSAGES in the user's interface language. Until the
// localisation module is in place, messages come from MESSAGES (Russian column) when the database
// has them, else from the program's own Russian texts for the numbers it uses.
QString GetMes(int number);
