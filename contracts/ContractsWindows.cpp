// The contracts subsystem's windows in the main window, the record openers and the navigator.
#include "contracts/ContractEditors.h"
#include "contracts/Contracts.h"
#include "contracts/Dog.h"
#include "contracts/Enclosure.h"
#include "core/lib/Messages.h"
#include "core/lib/UdiData.h"
#include "core/shell/FormsRegistry.h"
#include "core/shell/ModuleNames.h"
#include "core/shell/NavData.h"
#include "core/shell/RecordOpeners.h"

#include <QScopeGuard>

namespace {

constexpr int ContractsSlot = 6;

// Key 0: a new record with the hand-over values the opener left; else the record itself.
TRecordOpener ContractOpener(TEditorFactory editor)
{
    return [editor](double key) {
        TUdiDM* udi = UdiDM();
        if (!udi)
            return false;
        if (key == 0)
            return udi->Insert(QStringLiteral("UdiConQuery"), nullptr, editor);
        return udi->Update(QStringLiteral("UdiConQuery"), nullptr, QStringLiteral("CNT_NO"), editor,
                           key);
    };
}

} // namespace

void RegisterContractsWindows()
{
    AddBuiltInMessages({
        {1499, "Договор с таким номером или кодом уже существует. Укажите другой номер или код."},
        {1507, "Окно \"Клиенты\" не открыто. Откройте список клиентов и повторите операцию."},
    });
    RegisterWindowFactory(ContractsSlot, [](QWidget* owner) { return new TContractsForm(owner); });
    // The organisation card and the client card open contracts by these names.
    RegisterRecordOpener(RecordForm::Dog, ContractOpener(EditorOf<TDogForm>()));
    RegisterRecordOpener(RecordForm::Contract,
                         ContractOpener(EditorOf<TContractForm>()));
    SetProjectEditor(EditorOf<TProForm>());
    // The client card shows a programme to look at only.
    RegisterRecordOpener(RecordForm::Enclosure, [](double key) {
        TUdiDM* udi = UdiDM();
        if (!udi || key == 0)
            return false;
        EncViewOnly = true;
        const auto reset = qScopeGuard([] { EncViewOnly = false; });
        return udi->Update(QStringLiteral("UdiEncQuery"), nullptr, QStringLiteral("ENC_NO"),
                           EditorOf<TEnclosureForm>(), key);
    });
}
