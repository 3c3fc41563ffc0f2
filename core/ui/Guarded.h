#pragma once

// Runs a step of a window and shows the error of a step that throws, so that a failed read or
// write is told and the window carries on: the step's value, or an empty value after an error.

#include "core/ui/Dialogs.h"

#include <QString>

#include <exception>

template <typename F> auto Guarded(F&& work) -> decltype(work())
{
    try {
        return work();
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
        return {};
    }
}
