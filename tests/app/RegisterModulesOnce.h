#pragma once

// Every module registered as the program registers them, once per test program (as the program
// does at its start).

#include "app/Modules.h"

inline void RegisterModulesOnce()
{
    static const bool registered = [] {
        RegisterAllModules();
        return true;
    }();
    (void)registered;
}
