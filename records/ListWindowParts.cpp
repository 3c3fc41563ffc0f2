#include "records/ListWindowParts.h"

#include "core/shell/FormsRegistry.h"
#include "core/ui/Dialogs.h"

bool ClientsListOpen()
{
    if (FormsRegistry().Created(ClientsSlot))
        return true;
    ShowMessage(QStringLiteral("Для работы этой функции список клиентов должен быть активирован. "
                               "Просто откройте список клиентов и снова вернитесь в эту форму."));
    return false;
}
