/*
 * Gives the course module its diagnosis and orthodontic estimate editors, and puts the dental
 * message texts, tooth pickers and course window in place.
 */
#include "courses/dental/Dental.h"

#include "courses/data/OrdsData.h"
#include "courses/dental/DentalCourse.h"
#include "courses/dental/OrdForm.h"
#include "courses/dental/OrdDia.h"
#include "courses/dental/OrtEst.h"
#include "courses/dental/PickTeeth.h"

void RegisterDentalWindows()
{
    AddDentalMessages();
    AddDentalCourseMessages();
    TOrdsDM::Editors().Dia = EditorOf<TOrdDiaForm>();
    TOrdsDM::Editors().Ore = EditorOf<TOrtEstForm>();
    InstallToothPickers();
    RegisterDentalCourseWindow();
}
