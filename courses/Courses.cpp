#include "courses/Courses.h"

#include "clients/card/PatCardCourses.h"
#include "courses/CardCoursesLink.h"
#include "courses/data/OrdsData.h"
#include "courses/dental/Dental.h"
#include "courses/invoice/Orc.h"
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
    RegisterInvoiceWindow();
    RegisterCoursesCardTab();
    RegisterDentalWindows();
    InstallCardCoursesLink();
}
