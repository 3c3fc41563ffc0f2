#include "scheduling/contacts/Contacts.h"

#include "core/lib/BaseLibEdit.h"
#include "core/shell/MainTimers.h"
#include "scheduling/VisEditors.h"
#include "scheduling/contacts/ActsForm.h"
#include "scheduling/contacts/ContactForm.h"

void RegisterContactWindows()
{
    RegisterVisitEditor(QStringLiteral("TContactForm"), EditorOf<TContactForm>());
    // A due reminder opens its row for editing; a row left unchanged comes back at the next tick.
    RegisterActsWindow();
    SetReminderViewer([](double visNo) { OpenVisit(visNo); });
}
