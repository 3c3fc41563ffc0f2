/*
 * Sets up the course windows and registers the openers that show them. Each opener receives a
 * record key and passes OpenCourseWindow a factory, a course type and that key, so no window is
 * built until the factory runs. The parameters for types 102 and 103 start as a copy of those for
 * 101, so a change in TOrvForm::Params reaches them too.
 */
#include "courses/window/Orv.h"

#include "core/shell/ModuleNames.h"
#include "core/shell/RecordOpeners.h"

TOrdWindowParams TOrvForm::Params()
{
    TOrdWindowParams p;
    p.OrdType = 101;
    p.Caption = QStringLiteral("Курс лечения пациента - ");
    p.NewTitlePrefix = QStringLiteral("Курс лечения / Счет № ");
    p.ShowProfile = true;
    // Without an action in this window.
    p.HiddenActions = {QStringLiteral("PrintSchemeItem")};
    return p;
}

TOrvForm::TOrvForm(QWidget* parent) : TOrdWindowForm(Params(), parent)
{
    setObjectName(QStringLiteral("OrvForm"));
}

namespace {

// The invoice and dental courses keep the general layout until their own windows exist.
class TOrdGeneralForm : public TOrdWindowForm
{
public:
    explicit TOrdGeneralForm(const TOrdWindowParams& p) : TOrdWindowForm(p) {}
};

TOrdWindowParams ParamsOf(int type)
{
    TOrdWindowParams p = TOrvForm::Params();
    p.OrdType = type;
    p.ShowProfile = false;
    // Type 102 keeps the captions copied from the 101 window.
    if (type == 103) {
        p.Caption = QStringLiteral("Счет / Наряд - ");
        p.NewTitlePrefix = QStringLiteral("Счет № ");
    }
    return p;
}

} // namespace

void RegisterCourseWindows()
{
    RegisterRecordOpener(RecordForm::Orv, [](double key) {
        return OpenCourseWindow([] { return std::unique_ptr<TEditorForm>(new TOrvForm()); }, 101,
                                key);
    });
    for (const auto& [form, type] : {std::pair{"TOrdForm", 102}, std::pair{"TOrcForm", 103}}) {
        // The opener outlives the loop, so it captures this copy by value.
        const int t = type;
        RegisterRecordOpener(QLatin1String(form), [t](double key) {
            return OpenCourseWindow(
                [t] { return std::unique_ptr<TEditorForm>(new TOrdGeneralForm(ParamsOf(t))); }, t,
                key);
        });
    }
}
