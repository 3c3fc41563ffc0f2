/*
 * Holds the one set of hooks, created empty on first use.
 */
#include "core/db/SchemaHooks.h"

TSchemaHooks& SchemaHooks()
{
    static TSchemaHooks hooks;
    return hooks;
}
