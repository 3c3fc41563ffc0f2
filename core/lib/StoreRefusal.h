#pragma once

// What a store refused as changed by another user gives back before the refusal is told: the
// locks its OK took for the store (a lot's stock) are released, so that no other workstation
// waits on them while the message, and then the editor shown again, wait for the user.

#include <functional>

class TDatabase;

int AddStoreRefusedHook(std::function<void(TDatabase* db)> hook);
void RemoveStoreRefusedHook(int id);
// Runs every hook, latest first; a hook that throws is passed over.
void RunStoreRefusedHooks(TDatabase* db) noexcept;
