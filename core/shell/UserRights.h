#pragma once

#include <functional>

// Rights of the logged-in user, by function number (FUNCTIONS). The login installs the checker
// that knows the user's rights; until then nobody holds any right.
bool HasUserFunction(int functionNo);

// Installs the checker asked by HasUserFunction; an empty function puts back "no rights".
void SetUserFunctionChecker(std::function<bool(int)> checker);
