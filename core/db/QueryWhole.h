#pragma once

// A short list (a store's lots) read by one run of its statement at Open, never in pages: Locate
// and the grid go through the rows it gives, which no other statement reads again. Set before
// Open; a query is read in pages where it can be unless this is set.

class TQuery;

void SetReadWhole(TQuery& query, bool on);
bool ReadsWhole(const TQuery& query);
