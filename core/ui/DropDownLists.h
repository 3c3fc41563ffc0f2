#pragma once

// The list of a choice box drops down below the box, its current entry marked. The default style
// laid the list over the box with the current entry on it: a box with nothing chosen yet and one
// entry to choose from then looked like a disabled field showing that entry, and a user who saw
// it took the entry for chosen.
void DropListsBelowTheirBoxes();
