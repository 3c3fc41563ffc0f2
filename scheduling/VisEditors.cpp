/*
 * Keeps editor factories by form name and leads each visit to the editor of its type. Registration
 * also adds a record opener, which updates on a nonzero key and inserts on zero. Both routes turn
 * the type into a form name, look up its factory and pass it to the visits module, or fall back to
 * the general record window. The presets they use are cleared on the way out.
 */
#include "scheduling/VisEditors.h"

#include "core/db/Query.h"
#include "core/lib/BaseLib.h"
#include "core/lib/UdiData.h"
#include "core/shell/RecordOpeners.h"
#include "scheduling/VisData.h"

#include <map>

namespace {

std::map<QString, TEditorFactory>& Editors()
{
    // Built on the first call, so editors can register during static initialisation in any order.
    static std::map<QString, TEditorFactory> editors;
    return editors;
}

const TEditorFactory* EditorOfForm(const QString& formName)
{
    const auto it = Editors().find(formName);
    // The pointer stays valid while other forms register, but not once this form's entry is
    // erased.
    return it == Editors().end() ? nullptr : &it->second;
}

// The type a form inserts when the hand-over names none.
int DefaultTypeOf(const QString& formName)
{
    if (formName == u"TVisForm")
        return VisType::Visit;
    if (formName == u"TVibForm")
        return VisType::Call;
    if (formName == u"TVihForm")
        return VisType::Stay;
    return VisType::Contact;
}

} // namespace

void RegisterVisitEditor(const QString& formName, TEditorFactory editor)
{
    if (!editor) {
        Editors().erase(formName);
        RegisterRecordOpener(formName, {});
        return;
    }
    Editors()[formName] = std::move(editor);
    RegisterRecordOpener(formName, [formName](double key) {
        TVissDM* vis = EnsureVissDM();
        if (key != 0)
            return OpenVisit(key);
        int vty = DefaultTypeOf(formName);
        if (TUdiDM* udi = UdiDM()) {
            ApplyVisitHandOver(*vis, *udi);
            // A handed-over type counts only if its window is this form; otherwise the TVisForm
            // opener, for example, still inserts 100.
            if (udi->NewVtyNo != 0 && ContactWindowOf(int(udi->NewVtyNo)) == formName)
                vty = int(udi->NewVtyNo);
        }
        return InsertVisitOfType(vty);
    });
}

bool HasVisitEditor(const QString& formName)
{
    return EditorOfForm(formName) != nullptr;
}

namespace {

// A hand-over serves one editor: whatever the editor's result, its presets are gone when it
// closes, so the next caller starts from nothing it did not set itself.
class THandOverUse
{
public:
    explicit THandOverUse(TVissDM* vis) : FVis(vis) {}
    ~THandOverUse()
    {
        FVis->ClearDefaults();
        if (TUdiDM* udi = UdiDM())
            udi->ClearHandOver();
    }
    THandOverUse(const THandOverUse&) = delete;
    THandOverUse& operator=(const THandOverUse&) = delete;

private:
    TVissDM* FVis;
};

} // namespace

bool OpenVisit(double visNo, TQuery* list)
{
    TVissDM* vis = EnsureVissDM();
    // Declared before the lookup so that both returns clear the presets, and only after the editor
    // has finished with them.
    const THandOverUse used(vis);
    const QString form = ContactWindowOf(vis->StoredType(visNo));
    const TEditorFactory* editor = EditorOfForm(form);
    if (!editor)
        return OpenRecordWindow(form, visNo); // says that it is not available
    return vis->UpdVis(*editor, visNo, list);
}

bool InsertVisitOfType(int vtyNo, TQuery* list, double* newKey)
{
    TVissDM* vis = EnsureVissDM();
    const THandOverUse used(vis);
    const QString form = ContactWindowOf(vtyNo);
    const TEditorFactory* editor = EditorOfForm(form);
    if (!editor)
        return OpenRecordWindow(form, 0);
    if (TUdiDM* udi = UdiDM())
        udi->NewVtyNo = vtyNo;
    return vis->InsVis(*editor, list, vtyNo, newKey);
}

void ApplyVisitHandOver(TVissDM& vis, const TUdiDM& udi)
{
    vis.DefPatNo = udi.NewPerNo;
    vis.DefOrdNo = udi.NewOrdNo;
    vis.DefDocNo = udi.NewDocNo;
    vis.DefCabNo = udi.NewCabNo;
    // A room handed over wins. With room 0 and specialist 42, person 42's PER_CAB_NO is used; with
    // neither, the room stays 0 and no query runs.
    if (vis.DefCabNo == 0 && vis.DefDocNo != 0)
        vis.DefCabNo =
            SelectFloat(QStringLiteral("select PER_CAB_NO from PERSONS where PER_NO = :No"),
                        {{QStringLiteral("No"), vis.DefDocNo}});
    vis.DefDateS = udi.NewStart;
    vis.DefDateF = udi.NewFinish;
    vis.DefOrigin = udi.NewCaption;
}
