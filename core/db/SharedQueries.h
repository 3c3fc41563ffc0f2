#pragma once

class TDatabase;
class TQuery;

// The program's main connection and the shared queries that the helper routines reuse: the main
// window's one-value query and the base data module's query and server-time query. The main
// window installs its connection after login; until then every call fails with a clear error.
// The shared queries are not re-entrant: each call replaces their text, so never iterate one of
// them across a call of a helper.
void SetMainDatabase(TDatabase* db);
TDatabase* MainDatabase();        // null before login
TDatabase& RequireMainDatabase(); // throws EDatabaseError before login
TQuery& MainQuery();              // the main window's Query
TQuery& BaseQuery();              // the base data module's Query
TQuery& NowQuery();               // the base data module's NowQuery
