#include "courses/dental/Dental.h"

#include "courses/data/OrdsData.h"
#include "courses/dental/OrdDia.h"
#include "courses/dental/OrtEst.h"
#include "courses/dental/PickTeeth.h"

void RegisterDentalWindows()
{
    AddDentalMessages();
    TOrdsDM::Editors().Dia = EditorOf<TOrdDiaForm>();
    TOrdsDM::Editors().Ore = EditorOf<TOrtEstForm>();
    InstallToothPickers();
}
