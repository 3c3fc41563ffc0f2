#pragma once

class TDatabase;
class TUpgradeRun;

// The steps 102 to 463 that bring an older database up to version 463, in twelve batches.
//
// The tables, columns, indexes and sequences that the older steps added one by one are added here
// from the description of version 463 (whatever of it the database lacks, while its version is
// below 463), before the numbered steps run; the numbered steps then carry the conversions of
// existing data, the drops, and the work with a behaviour of its own. The last step brings the
// fixed rows of the description: those missing are inserted, and the system catalogues TABLESS,
// FUNCTIONS and FORMS take the described texts. After the steps the program's own indexes that
// the database lacks are made (ProgramIndexes.h).
void RunUpgradeSteps(TUpgradeRun& run);

// Only the structural part: adds what the database lacks of the description. Indexes that the
// deferred work creates itself (IND_PIL_NO, while the rows are not numbered yet) are left out
// when `version` is below 385.
void BringStructureTo463(TUpgradeRun& run, int version);
