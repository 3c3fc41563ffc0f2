/*
 * Keeps one shared rights check for the whole program; while none is installed, every question is
 * answered with no.
 */
#include "core/shell/UserRights.h"

#include <utility>

namespace {

std::function<bool(int)>& Checker()
{
    static std::function<bool(int)> checker;
    return checker;
}

} // namespace

bool HasUserFunction(int functionNo)
{
    const auto& checker = Checker();
    return checker ? checker(functionNo) : false;
}

void SetUserFunctionChecker(std::function<bool(int)> checker)
{
    Checker() = std::move(checker);
}
