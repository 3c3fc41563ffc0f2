#pragma once

// Links the client card's payments to the courses list above them on the same page: the current
// course, the selection and the listed total that the payments read.
void InstallCardCoursesLink();
