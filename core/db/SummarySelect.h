#pragma once

#include <QString>

// Whether a select's rows are groups or distinct rows of the whole statement: a top-level
// GROUP BY, SELECT DISTINCT, or a UNION, INTERSECT or EXCEPT without ALL; or such a summary named
// first in its FROM, with what is joined to it (names of its groups). The engine works such a
// statement out whole before its first row, so reading it a page at a time would run all of it
// again for each page: a list reads it in one run instead. `text` is the statement as sent to the
// engine (placeholders '?', no comments).
bool IsSummarySelect(const QString& text);
