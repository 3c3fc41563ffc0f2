#pragma once

// Accommodation: the stay dialog (registered as the editor of visit type 105 and the record
// opener "TVihForm"), the accommodation grid and the accommodation statistics (the windows of
// their registry slots).

void RegisterAccommodationWindows();
