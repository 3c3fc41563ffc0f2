#pragma once

// The picker windows that the library's shared routines open belong to later subsystems
// (organisations, specialists, clients, templates, diagnoses, tariffs, materials, rooms, parameter
// values, template fields). The routines ask for them through this small interface, so that they
// depend on no window of those subsystems: each subsystem answers for its own pickers when it is
// built, and tests answer with a fake. A picker not yet provided says so and counts as cancelled.

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>

class QWidget;

enum class TLibPicker {
    Org,           // TOrgSelForm: ORG_NO, ORG_NAME
    Doc,           // TDocSelForm: PER_NO, PER_FULL_NAME
    Pat,           // TPatSelForm: PER_NO, PER_FULL_NAME
    Pli,           // TPliSelForm, list page: PLI_NO, PLI_NAME
    Pas,           // TPliSelForm, parameter page: PAS_NO, PAS_NAME
    Dia,           // TDiasSelForm, diagnosis page: DIA_NO, DIA_TEXT
    Dli,           // TDiasSelForm, standards page: DLI_NO, DLI_NAME
    Tariff,        // TTrfSelForm: TRF_NO, TRF_NAME
    PayMethod,     // TPmtSelForm: PMT_NO, PMT_NAME
    Stuff,         // TStfSelForm: STUFF_NO, STUFF_NAME, UNIT_DENOTE
    Cabinet,       // TCabSelForm, the room chosen: CAB_NO, CAB_NAME, CAB_CODE
    CabinetRow,    // TCabSelForm, the current row of its room list: CAB_NO, CAB_NAME, CAB_CODE
    ParList,       // TPliSelForm restricted to kind "PLI": PLI_NO, PLI_NAME
    TemplateTexts, // TPliSelForm restricted to template Restrict: TEXT (the chosen values joined
                   // with ", "), PAS_TYPE (of the parameter chosen), PRV_VALLONG
    ParValue,      // TPrvSelForm for parameter Restrict: PRV_VALSTR, PRV_VALLONG
    TemplateField, // TTmgSelForm: TMG_FIELD (the placeholder), TMG_FNAME
    Obj,           // TObjSelForm: OBJ_NO, OBJ_CODE, OBJ_NAME
};

struct TLibPickRequest
{
    TLibPicker Picker;
    double Restrict = 0; // the template or parameter the picker is restricted to
    // A caller's own captions of the picker window and of its list (empty: the picker's own),
    // and whether a click on a row chooses it at once (off: several rows may be selected).
    QString Caption = {};
    QString ListCaption = {};
    bool ClickChooses = true;
};

struct TLibPickResult
{
    bool Ok = false;    // the picker closed with OK
    QVariantMap Values; // the fields of the chosen row by name
    double Number(const QString& field) const { return Values.value(field).toDouble(); }
    QString Text(const QString& field) const { return Values.value(field).toString(); }
};

class ILibPickers
{
public:
    virtual ~ILibPickers() = default;
    // Shows the picker modally and returns the chosen row; Ok false on Cancel.
    virtual TLibPickResult Pick(const TLibPickRequest& request) = 0;
};

// The pickers in force; never null. By default: the window registered for the picker (below),
// the payment-method picker of core, the windows of the kinds registered with RegisterPicker, and
// for any other picker the message that its window is not available.
ILibPickers& LibPickers();

// The window of one picker, registered by the subsystem that owns it; an empty function removes
// it. A later registration replaces an earlier one.
using TLibPickerWindow = std::function<TLibPickResult(const TLibPickRequest& request)>;
void RegisterLibPicker(TLibPicker picker, TLibPickerWindow window);
// True when the default pickers open a window for the picker.
bool HasLibPicker(TLibPicker picker);
inline constexpr TLibPicker AllLibPickers[] = {
    TLibPicker::Org,        TLibPicker::Doc,      TLibPicker::Pat,           TLibPicker::Pli,
    TLibPicker::Pas,        TLibPicker::Dia,      TLibPicker::Dli,           TLibPicker::Tariff,
    TLibPicker::PayMethod,  TLibPicker::Stuff,    TLibPicker::Cabinet,       TLibPicker::CabinetRow,
    TLibPicker::ParList,    TLibPicker::TemplateTexts, TLibPicker::ParValue, TLibPicker::TemplateField,
    TLibPicker::Obj};
// The built-in pickers, for a provider that answers some pickers itself and passes the rest on.
ILibPickers& DefaultLibPickers();
// Replaces the pickers (a subsystem's provider, or a test's fake); null puts the default back.
// Returns the previous one.
ILibPickers* SetLibPickers(ILibPickers* pickers);
// Writes a picked text into a line edit, label or any widget with a "text" property; null is
// ignored.
void WritePickedText(QWidget* control, const QString& text);

// The window title of a picker, for messages.
QString LibPickerTitle(TLibPicker picker);

// A fake for tests: answers each request with the next queued function and records requests.
class TScriptedPickers : public ILibPickers
{
public:
    using TAnswer = std::function<TLibPickResult(const TLibPickRequest&)>;
    TScriptedPickers();           // installs itself
    ~TScriptedPickers() override; // puts the previous one back
    TScriptedPickers(const TScriptedPickers&) = delete;
    TScriptedPickers& operator=(const TScriptedPickers&) = delete;

    void Queue(TAnswer answer);
    void QueueOk(const QVariantMap& values);
    void QueueCancel();
    const QList<TLibPickRequest>& Requests() const { return FRequests; }
    bool AllUsed() const { return FAnswers.isEmpty(); }

    TLibPickResult Pick(const TLibPickRequest& request) override;

private:
    ILibPickers* FPrevious;
    QList<TAnswer> FAnswers;
    QList<TLibPickRequest> FRequests;
};
