/*
 * Connects the course windows, pickers, messages and prints with the places that use them, through
 * a single call that runs their registrations one after another. It also joins parts that keep
 * separate types, by handing one of them a function that converts and calls the other.
 */
#include "courses/Courses.h"

#include "clients/card/PatCardCourses.h"
#include "courses/CardCoursesLink.h"
#include "courses/data/OrdsData.h"
#include "courses/dental/Dental.h"
#include "courses/dental/OrdForm.h"
#include "courses/emergency/KVOrder1.h"
#include "courses/emergency/Ors.h"
#include "courses/food/Rsts.h"
#include "courses/invoice/Orc.h"
#include "courses/invoice/OrderPrint.h"
#include "courses/lines/OrdJob.h"
#include "courses/lines/OrdStf.h"
#include "courses/pickers/TrfSel.h"
#include "courses/register/OrvsForm.h"
#include "courses/window/Orv.h"
#include "scheduling/register/VissForm.h"

void RegisterCoursesWindows()
{
    InstallTariffPicker();
    AddCourseMessages();
    TOrdsDM::Editors().Job = EditorOf<TOrdJobForm>();
    TOrdsDM::Editors().Stf = EditorOf<TOrdStfForm>();
    RegisterFreeJobLineOpener();
    RegisterCourseWindows();
    RegisterInvoiceWindow();
    RegisterCoursesCardTab();
    RegisterDentalWindows();
    // No card page is needed yet: the link object of a page is made inside the installed function,
    // when it is first asked for.
    InstallCardCoursesLink();
    // The dental window prints its chart with the invoice prints' chart form.
    RegisterDentalChartPrint([](const TDentalChartPrintRequest& r) {
        // The request and the print form use different structures, so the five pictures are
        // carried over one by one.
        TDentalChartPictures pictures;
        pictures.DiaUp = r.DiaUp;
        pictures.Chart = r.Chart;
        pictures.DiaDn = r.DiaDn;
        pictures.JobUp = r.JobUp;
        pictures.JobDn = r.JobDn;
        PrintDentalChart(r.PatNo, r.OrdNo, pictures);
    });
    RegisterEmergencyWindows();
    RegisterOrvsForm();
    SetCallCardPrint(PrintCallCard);
    RegisterFoodWindows();
}
