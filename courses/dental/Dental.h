#pragma once

// The dental profile's pieces: the diagnosis editor and the orthodontic estimate as the course
// module's editors, and the tooth picker where the line and picture editors ask for a tooth.
void RegisterDentalWindows();
