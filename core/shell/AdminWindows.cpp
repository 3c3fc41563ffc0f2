/*
 * Fills the forms registry with five window factories, one per numbered slot. Registering builds
 * no window: each factory is a lambda without captures that creates its form when it is run and
 * passes the owner on as the Qt parent. The slot numbers are the keys, so each must stay distinct.
 */
#include "core/shell/AdminWindows.h"

#include "core/shell/Arms.h"
#include "core/shell/Auds.h"
#include "core/shell/FormsRegistry.h"
#include "core/shell/Locs.h"
#include "core/shell/Monitor.h"
#include "core/shell/Users.h"

namespace {
constexpr int AudsSlot = 3;
constexpr int LocsSlot = 25;
constexpr int MonitorSlot = 28;
constexpr int UsersSlot = 71;
constexpr int ArmsSlot = 2;
} // namespace

void RegisterAdminWindows()
{
    RegisterWindowFactory(AudsSlot,
                          [](QWidget* owner) -> QWidget* { return new TAudsForm(owner); });
    RegisterWindowFactory(LocsSlot,
                          [](QWidget* owner) -> QWidget* { return new TLocsForm(owner); });
    RegisterWindowFactory(MonitorSlot,
                          [](QWidget* owner) -> QWidget* { return new TMonitorForm(owner); });
    RegisterWindowFactory(UsersSlot,
                          [](QWidget* owner) -> QWidget* { return new TUsersForm(owner); });
    RegisterWindowFactory(ArmsSlot,
                          [](QWidget* owner) -> QWidget* { return new TArmsForm(owner); });
}
