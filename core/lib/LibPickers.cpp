/*
 * Answers requests for a modal picker window through whichever ILibPickers object is current.
 * LibPickers() hands out the installed object or falls back to the built-in one, whose Pick tries
 * the window map first, then the payment-method form, then the three registered kinds, and
 * otherwise shows a message and returns a cancelled result. RegisterLibPicker fills that map, and
 * HasLibPicker repeats the same tests without opening a window. TScriptedPickers swaps itself in
 * through SetLibPickers for its lifetime and replays queued answers.
 */
#include "core/lib/LibPickers.h"

#include "core/db/Query.h"
#include "core/lib/Pickers.h"
#include "core/ui/Dialogs.h"
#include "core/ui/ModalRunner.h"
#include "core/ui/PmtSel.h"

#include <QWidget>

#include <map>
#include <optional>
#include <stdexcept>

namespace {

// Pickers without a TPickerKind give nullopt, which Pick takes as the cue for its "not available"
// message.
std::optional<TPickerKind> RegisteredKind(TLibPicker picker)
{
    switch (picker) {
    case TLibPicker::Org:
        return TPickerKind::Org;
    case TLibPicker::Doc:
        return TPickerKind::Doc;
    case TLibPicker::Pat:
        return TPickerKind::Pat;
    default:
        return std::nullopt;
    }
}

// The map is built on the first call, so registration from another source file's static
// initialiser does not depend on initialisation order.
std::map<TLibPicker, TLibPickerWindow>& Windows()
{
    static std::map<TLibPicker, TLibPickerWindow> windows;
    return windows;
}

class TDefaultPickers : public ILibPickers
{
public:
    TLibPickResult Pick(const TLibPickRequest& request) override
    {
        // A registered window wins over the built-in handling below, even for PayMethod or Org,
        // and its result goes back unchanged.
        if (const auto window = Windows().find(request.Picker); window != Windows().end())
            return window->second(request);
        TLibPickResult result;
        if (request.Picker == TLibPicker::PayMethod) {
            TPmtSelForm picker;
            // OK on an empty list has no row to return, so it counts as a cancel. The fields are
            // read while the form, and with it the query, still exists.
            if (ShowModal(&picker) != 1 || picker.TabQuery().Eof())
                return result;
            result.Ok = true;
            for (const char* field : {"PMT_NO", "PMT_NAME"})
                result.Values.insert(QLatin1String(field),
                                     picker.TabQuery().FieldByName(QLatin1String(field)).Value());
            return result;
        }
        // Clients, specialists and organisations have one registry of their picker windows
        // (RegisterPicker): a subsystem registers its window there once and both interfaces open
        // it.
        if (const auto kind = RegisteredKind(request.Picker)) {
            TPickResult picked;
            if (!RunPicker(*kind, {}, picked))
                return result;
            result.Ok = true;
            const bool org = *kind == TPickerKind::Org;
            result.Values.insert(org ? QStringLiteral("ORG_NO") : QStringLiteral("PER_NO"),
                                 picked.Key);
            result.Values.insert(org ? QStringLiteral("ORG_NAME") : QStringLiteral("PER_FULL_NAME"),
                                 picked.Name);
            // The client picker alone returns a third field, taken from ServiceTo.
            if (*kind == TPickerKind::Pat)
                result.Values.insert(QStringLiteral("PER_PASPORT_DATE"), picked.ServiceTo);
            return result;
        }
        ShowMessage(QStringLiteral("Окно \"") + LibPickerTitle(request.Picker) +
                    QStringLiteral("\" пока недоступно."));
        return result;
    }
};

TDefaultPickers DefaultPickers;
ILibPickers* CurrentPickers = nullptr;

} // namespace

void RegisterLibPicker(TLibPicker picker, TLibPickerWindow window)
{
    if (window)
        Windows()[picker] = std::move(window);
    else
        Windows().erase(picker);
}

// Has to accept the same pickers as TDefaultPickers::Pick; a new branch there needs its
// counterpart here.
bool HasLibPicker(TLibPicker picker)
{
    if (Windows().count(picker) || picker == TLibPicker::PayMethod)
        return true;
    const auto kind = RegisteredKind(picker);
    return kind && HasPicker(*kind);
}

ILibPickers& DefaultLibPickers()
{
    return DefaultPickers;
}

ILibPickers& LibPickers()
{
    return CurrentPickers ? *CurrentPickers : DefaultPickers;
}

// The pointer is stored without taking ownership, so the object must stay alive until another call
// replaces it.
ILibPickers* SetLibPickers(ILibPickers* pickers)
{
    ILibPickers* previous = CurrentPickers;
    CurrentPickers = pickers;
    return previous;
}

void WritePickedText(QWidget* control, const QString& text)
{
    // Qt accepts any property name here: a widget that declares no "text" merely gains a dynamic
    // property and shows nothing.
    if (control)
        control->setProperty("text", text);
}

QString LibPickerTitle(TLibPicker picker)
{
    switch (picker) {
    case TLibPicker::Org:
        return QStringLiteral("Выбор организации");
    case TLibPicker::Doc:
        return QStringLiteral("Выбор специалиста");
    case TLibPicker::Pat:
        return QStringLiteral("Выбор клиента");
    case TLibPicker::Pli:
    case TLibPicker::Pas:
    case TLibPicker::ParList:
    case TLibPicker::TemplateTexts:
        return QStringLiteral("Выбор шаблона");
    case TLibPicker::Dia:
    case TLibPicker::Dli:
        return QStringLiteral("Выбор диагноза");
    case TLibPicker::Tariff:
        return QStringLiteral("Выбор тарифа");
    case TLibPicker::PayMethod:
        return QStringLiteral("Выбор формы оплаты");
    case TLibPicker::Stuff:
        return QStringLiteral("Выбор материала или оборудования");
    case TLibPicker::Cabinet:
    case TLibPicker::CabinetRow:
        return QStringLiteral("Выбор подразделения или помещения");
    case TLibPicker::ParValue:
        return QStringLiteral("Выбор значения параметра / шаблона");
    case TLibPicker::TemplateField:
        return QStringLiteral("Шаблонные поля документа");
    case TLibPicker::Obj:
        return QStringLiteral("Выбор объекта лечения");
    }
    // The switch names every enumerator and has no default, so a compiler can warn when a new
    // picker lacks a title.
    return {};
}

TScriptedPickers::TScriptedPickers() : FPrevious(SetLibPickers(this)) {}

// Nested fakes must end in reverse order of creation: with A and then B, B puts A back, and A puts
// back what was there before it.
TScriptedPickers::~TScriptedPickers()
{
    SetLibPickers(FPrevious);
}

void TScriptedPickers::Queue(TAnswer answer)
{
    FAnswers.append(std::move(answer));
}

void TScriptedPickers::QueueOk(const QVariantMap& values)
{
    Queue([values](const TLibPickRequest&) { return TLibPickResult{true, values}; });
}

void TScriptedPickers::QueueCancel()
{
    Queue([](const TLibPickRequest&) { return TLibPickResult{}; });
}

TLibPickResult TScriptedPickers::Pick(const TLibPickRequest& request)
{
    // Recorded before the check below, so Requests() also holds a request that found no answer.
    FRequests.append(request);
    if (FAnswers.isEmpty())
        throw std::logic_error("no answer queued for a picker");
    // The answer leaves the queue before it runs, so one that calls Pick itself gets the next
    // answer.
    TAnswer answer = FAnswers.takeFirst();
    return answer(request);
}
