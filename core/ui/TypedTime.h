#pragma once

// A date or time field that takes what the user types as he would type it: a single click puts
// the section under the pointer up for typing (its digits replace the section's, as a double click
// does), and typing over the whole selected text (Ctrl+A) starts at the first section. Without
// it, digits typed into a full section were refused one by one and the field changed nothing.

class QDateTimeEdit;

void TypeIntoSections(QDateTimeEdit* edit);

// Every date and time field of the program, as it is first shown.
void TypeIntoSectionsEverywhere();
