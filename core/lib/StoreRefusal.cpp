/*
 * Keeps a list of callbacks shared by the whole program, registered and removed by number, and
 * calls them from the newest to the oldest.
 */
#include "core/lib/StoreRefusal.h"

#include <utility>
#include <vector>

namespace {

std::vector<std::pair<int, std::function<void(TDatabase*)>>>& Hooks()
{
    static std::vector<std::pair<int, std::function<void(TDatabase*)>>> hooks;
    return hooks;
}

} // namespace

int AddStoreRefusedHook(std::function<void(TDatabase* db)> hook)
{
    static int counter = 0;
    Hooks().emplace_back(++counter, std::move(hook));
    return counter;
}

void RemoveStoreRefusedHook(int id)
{
    std::erase_if(Hooks(), [id](const auto& hook) { return hook.first == id; });
}

void RunStoreRefusedHooks(TDatabase* db) noexcept
{
    // Running over a copy lets a hook add or remove hooks without breaking this loop.
    const auto hooks = Hooks();
    for (auto it = hooks.rbegin(); it != hooks.rend(); ++it) {
        try {
            it->second(db);
        } catch (...) {
            // The refusal is told whatever a hook met.
        }
    }
}
