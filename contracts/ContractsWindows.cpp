// The contracts subsystem's windows in the main window, the record openers and the navigator.
#include "clients/dicts/DictHelpers.h"
#include "clients/dicts/Dictionaries.h"
#include "contracts/ContractEditors.h"
#include "contracts/Contracts.h"
#include "contracts/Dog.h"
#include "core/lib/LibPickers.h"
#include "core/lib/Messages.h"
#include "core/lib/UdiData.h"
#include "core/shell/FormsRegistry.h"
#include "core/shell/NavData.h"
#include "core/shell/RecordOpeners.h"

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

// The tariff picker of the library's value pickers (the programme and client-in-programme
// editors pick their tariff through it): the tariffs dictionary's own picker. Every other picker
// is left to the provider installed before.
class TTariffPicker : public ILibPickers
{
public:
    TLibPickResult Pick(const TLibPickRequest& request) override
    {
        if (request.Picker != TLibPicker::Tariff)
            return (Previous ? *Previous : DefaultLibPickers()).Pick(request);
        TLibPickResult result;
        double key = 0;
        QString name;
        result.Ok = PickKeyName(TariffsDef(), QString(), key, name);
        if (result.Ok) {
            result.Values.insert(QStringLiteral("TRF_NO"), key);
            result.Values.insert(QStringLiteral("TRF_NAME"), name);
        }
        return result;
    }
    ILibPickers* Previous = nullptr;
};

void InstallTariffPicker()
{
    static TTariffPicker picker;
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    picker.Previous = SetLibPickers(&picker);
}

} // namespace

void RegisterContractsWindows()
{
    AddBuiltInMessages({
        {1499, "Договор с таким номером или кодом уже существует. Укажите другой номер или код."},
        {1507, "Окно \"Клиенты\" не открыто. Откройте список клиентов и повторите операцию."},
    });
    InstallTariffPicker();
    RegisterWindowFactory(ContractsSlot, [](QWidget* owner) { return new TContractsForm(owner); });
    // The organisation card and the client card open contracts by these names.
    RegisterRecordOpener(QStringLiteral("TDogForm"), ContractOpener(EditorOf<TDogForm>()));
    RegisterRecordOpener(QStringLiteral("TContractForm"),
                         ContractOpener(EditorOf<TContractForm>()));
    SetProjectEditor(EditorOf<TProForm>());
}
