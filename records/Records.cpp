/*
 * Registers the subsystem's message texts, pickers, record openers, windows and client card pages
 * with the rest of the program, in one pass that later calls skip.
 */
#include "records/Records.h"
#include "records/forms/ParsForm.h"

#include "core/lib/Messages.h"
#include "records/cards/CourseNotes.h"
#include "records/cards/LabPage.h"
#include "records/cards/NoteForms.h"
#include "records/cards/OrvNote.h"
#include "records/documents/DocPage.h"
#include "records/documents/Dot.h"
#include "records/documents/Dots.h"
#include "records/editor/KVEditor.h"
#include "records/exams/LabsForm.h"
#include "records/exams/LabsPrint.h"
#include "records/pickers/TemplatePickers.h"
#include "records/registry/NotsForm.h"
#include "records/standards/OdisForm.h"
#include "records/storage/FilsForm.h"

void RegisterRecordsWindows()
{
    static bool done = false;
    if (done)
        return;
    // Set before the registrations, so a nested call returns at once, and a pass broken off by an
    // exception is not started again, which would register its first entries twice.
    done = true;
    AddBuiltInMessages({{1369, "Книжная"}, {1372, "по коду"}, {1373, "по наименованию"}});
    InstallTemplatePickers();
    RegisterDocumentOpeners();
    RegisterDotsWindow();
    RegisterKVEditor();
    RegisterClientDocumentsPage();
    RegisterCardEntryOpeners();
    RegisterNoteFormOpeners();
    RegisterFilsWindow();
    RegisterClientRecordsPage();
    RegisterCourseNotesList();
    RegisterParsWindow();
    RegisterLabPrint();
    RegisterLabsWindow();
    RegisterNotsWindow();
    RegisterOdisWindow();
}
