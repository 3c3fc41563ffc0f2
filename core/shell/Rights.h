#pragma once

// The logged-in user's rights: the USEFUNS rows of the user, loaded once per login and kept as a
// set; HasUserFunction (UserRights.h) asks it. Before any login nobody holds any right.
void LoadUserRights(double userNo);
void ClearUserRights();
