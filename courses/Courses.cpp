#include "courses/Courses.h"

#include "clients/card/PatCardCourses.h"
#include "courses/data/OrdsData.h"
#include "courses/dental/Dental.h"
#include "courses/emergency/Ors.h"
#include "courses/lines/OrdJob.h"
#include "courses/lines/OrdStf.h"
#include "courses/pickers/TrfSel.h"
#include "courses/window/Orv.h"

void RegisterCoursesWindows()
{
    InstallTariffPicker();
    AddCourseMessages();
    TOrdsDM::Editors().Job = EditorOf<TOrdJobForm>();
    TOrdsDM::Editors().Stf = EditorOf<TOrdStfForm>();
    RegisterCourseWindows();
    RegisterCoursesCardTab();
    RegisterDentalWindows();
    RegisterEmergencyWindows();
}
