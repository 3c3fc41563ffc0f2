#pragma once

#include <QDateTime>

class TDatabase;

// VISSTATEPROC: recomputes the states of the tasks (visits of type 118) whose planned start lies
// between `staDate` and `finDate` inclusive, over the rows whose state is above 5 or empty, in
// five updates in this order (the later ones win where several apply):
//   10 "Выполнено в срок"        finished no later than planned (VIS_DATE_FF <= VIS_DATE_PF);
//   15 "Выполнено с опозданием"  finished later than planned;
//   20 "В работе"                not finished, planned finish still ahead;
//   23 "В работе критическое"    not finished, planned finish within two days from now;
//   25 "Просрочено"              not finished, planned finish passed.
// States 0, 2, 3 and 5 are never changed; a task without a planned finish keeps its state.
// `now` stands for the server's SysDate; when not given, the server's clock is read. The updates
// run in one transaction (joined when the caller has one open).
void VisStateProc(TDatabase& db, const QDateTime& staDate, const QDateTime& finDate,
                  const QDateTime& now = QDateTime());
