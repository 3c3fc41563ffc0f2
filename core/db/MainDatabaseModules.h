#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

// Runs `release` once, when the program's main connection changes next (a new login, the
// program's end), unless `context` is gone by then.
void AtMainDatabaseChange(QObject* context, std::function<void()> release);

// A data module the program makes once on the main connection and shares through `instance`
// lives as long as that connection: when the main connection changes, `instance` lets go of it at
// once, so the next caller makes a new module on the new connection, and the old module (whose
// queries the closing connection lets go) is deleted when control returns to the event loop.
template <class TModule> void KeepWhileMainDatabase(QPointer<TModule>& instance)
{
    TModule* module = instance.data();
    if (!module)
        return;
    AtMainDatabaseChange(module, [&instance, module] {
        if (instance == module)
            instance.clear();
        module->deleteLater();
    });
}
