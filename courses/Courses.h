#pragma once

// The courses subsystem: puts the tariff picker among the library's pickers, gives the course
// module its line editors and registers the course windows with the record openers.
void RegisterCoursesWindows();
