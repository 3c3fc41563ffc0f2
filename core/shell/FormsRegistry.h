#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <array>
#include <functional>

// The forms registry: 73 window slots (0..72). Each ties a FORMS.FORM_NAME to a main-window action
// and carries two flags: granted (the open workplace offers the window) and created (the window,
// or the data module that uses the slot as its exists flag, exists now).
constexpr int FormsRegistrySize = 73;
constexpr int MainFormSlot = 27;
constexpr int ClientsSlot = 42;
constexpr int ServicesPickerSlot = 22;
constexpr int ObjectsSlot = 31;

struct TRegistrySlotDef
{
    int Slot;
    const char* FormName; // empty: no workplace grants it
    const char* Action;   // the main-window action shown when granted; empty: none
    const char* Title;    // what the window is, for its stand-in until it is built
    int TitleMessage = 0; // the numbered message that gives the title instead, when not 0
};
const std::vector<TRegistrySlotDef>& RegistrySlotDefs();

class TFormsRegistry
{
public:
    // FillFormsRegistry: names of every slot (texts longer than 80 characters are cut).
    void Fill();
    QString Name(int slot) const;
    QString ActionName(int slot) const;
    QString Title(int slot) const;
    // The first slot whose name equals the form name exactly (case included); -1 when none.
    int FindByName(const QString& formName) const;

    bool Granted(int slot) const { return Valid(slot) && FGranted[size_t(slot)]; }
    void SetGranted(int slot, bool granted);
    bool Created(int slot) const { return Valid(slot) && FCreated[size_t(slot)]; }
    void SetCreated(int slot, bool created);

    // The window living in a slot: marks it created and clears the mark when it is destroyed.
    void AttachWindow(int slot, QWidget* window);
    QWidget* Window(int slot) const
    {
        return Valid(slot) ? FWindows[size_t(slot)].data() : nullptr;
    }
    // Called when a slot's window goes away (the main window hides its action then).
    std::function<void(int slot)> OnWindowDestroyed;

    void ClearFlags();

    static bool Valid(int slot) { return slot >= 0 && slot < FormsRegistrySize; }

private:
    std::array<QString, FormsRegistrySize> FNames;
    std::array<bool, FormsRegistrySize> FGranted{};
    std::array<bool, FormsRegistrySize> FCreated{};
    std::array<QPointer<QWidget>, FormsRegistrySize> FWindows;
};

TFormsRegistry& FormsRegistry();

// A registry window with choices of its own that the main window's save step stores (on closing
// the program, before another login and before a change of workplace): a registry window is
// never closed by its user (its close box minimises it), and the workplace frees it without a
// close event.
class ISavesWithMainWindow
{
public:
    virtual ~ISavesWithMainWindow() = default;
    virtual void SaveWithMainWindow() = 0;
};

// How the window of a slot is made. Each subsystem registers its list windows here; a slot
// without a factory opens a stand-in window that names what will be there.
using TWindowFactory = std::function<QWidget*(QWidget* owner)>;
void RegisterWindowFactory(int slot, TWindowFactory factory);
TWindowFactory WindowFactory(int slot);
