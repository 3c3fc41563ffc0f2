/*
 * Puts a form's focusable widgets into reading order for Tab and drives an editor from showing to
 * its modal result. Showing loads the bound fields; OK writes them back to the query, checks them,
 * and only then decides the result, while Cancel, Escape and closing share one other decision. A
 * static table keyed by form holds the connection and savepoint of the last OK, so the connection
 * must be set before OK for a later undo to have anything to roll back.
 */
#include "core/ui/EditorForm.h"
#include "core/ui/EditorOkWrites.h"

#include "core/db/Database.h"
#include "core/lib/BaseLibEdit.h"
#include "core/ui/FieldBinder.h"

#include <QCloseEvent>
#include <QHash>
#include <QPointer>
#include <QPlainTextEdit>
#include <QTextEdit>

#include <algorithm>
#include <utility>
#include <vector>

void OrderTabsByLayout(QWidget* form)
{
    struct TPlace
    {
        QWidget* Widget;
        QPoint At;
    };
    std::vector<TPlace> places;
    // isVisibleTo goes by what would show once the form does, so the order can be set before the
    // form is on screen.
    for (QWidget* w : form->findChildren<QWidget*>()) {
        if (!(w->focusPolicy() & Qt::TabFocus) || !w->isVisibleTo(form) || w->focusProxy())
            continue;
        // A widget inside another focusable one (a viewport, a spin box's edit) is not a stop.
        bool inner = false;
        for (QWidget* up = w->parentWidget(); up && up != form; up = up->parentWidget())
            if (up->focusPolicy() & Qt::TabFocus)
                inner = true;
        if (inner)
            continue;
        if (auto* text = qobject_cast<QTextEdit*>(w))
            text->setTabChangesFocus(true);
        if (auto* text = qobject_cast<QPlainTextEdit*>(w))
            text->setTabChangesFocus(true);
        // Positions are mapped to the form because widgets in nested containers have coordinates
        // of their own parent.
        places.push_back({w, w->mapTo(form, QPoint(0, 0))});
    }
    std::stable_sort(places.begin(), places.end(),
                     [](const TPlace& a, const TPlace& b) { return a.At.y() < b.At.y(); });
    // Widgets whose tops lie within a few pixels of a row's first one share its row.
    constexpr int RowSlack = 8;
    // Each top is compared with the row's first one, not with its neighbour: tops 10, 14, 18 and
    // 19 give a row of 10 to 18, and 19 starts the next.
    for (size_t first = 0; first < places.size();) {
        size_t end = first + 1;
        while (end < places.size() && places[end].At.y() - places[first].At.y() <= RowSlack)
            ++end;
        std::stable_sort(places.begin() + qsizetype(first), places.begin() + qsizetype(end),
                         [](const TPlace& a, const TPlace& b) { return a.At.x() < b.At.x(); });
        first = end;
    }
    for (size_t i = 1; i < places.size(); ++i)
        QWidget::setTabOrder(places[i - 1].Widget, places[i].Widget);
}

// The binder is a QObject child of the form, which deletes it.
TEditorForm::TEditorForm(QWidget* parent) : QDialog(parent), FBinder(new TFieldBinder(this)) {}

TEditorForm::~TEditorForm() = default;

namespace {

// Set on an editor shown again after a refused store (see SetEditorShownAgain).
constexpr char ShownAgainProperty[] = "KvShownAgain";

} // namespace

bool TEditorForm::Changed() const
{
    return FExtraChanged || FBinder->Changed() || property(ShownAgainProperty).toBool();
}

// Clearing must reset both marks, since Changed() takes either; setting touches only the form's
// own flag.
void TEditorForm::SetChanged(bool changed)
{
    FExtraChanged = changed;
    if (!changed)
        FBinder->SetChanged(false);
}

void TEditorForm::showEvent(QShowEvent* event)
{
    FAnswered = false;
    FBinder->Load();
    QDialog::showEvent(event);
}

void TEditorForm::OKBtnClick()
{
    // Stored first, so that the checks and Changed() see what the widgets hold now.
    FBinder->Store();
    if (!FBinder->CheckTextWidths() || !Validate())
        return;
    const int result = OkModalResult(Changed(), AskOnOk);
    if (result == 0)
        return;
    // Set before done(), so that a reject or close from here on passes to QDialog without asking
    // again.
    FAnswered = true;
    if (result == 1) {
        // The savepoint must precede AfterOk, or an undo would miss what AfterOk writes.
        BeginEditorOkWrites(this);
        AfterOk();
    }
    done(result);
}

void TEditorForm::CancelBtnClick()
{
    const int result = CancelModalResult(Changed());
    if (result == 0)
        return;
    FAnswered = true;
    done(result);
}

void TEditorForm::reject()
{
    // Escape and the window's close button come here.
    if (FAnswered) {
        QDialog::reject();
        return;
    }
    CancelBtnClick();
}

void TEditorForm::closeEvent(QCloseEvent* event)
{
    if (FAnswered) {
        QDialog::closeEvent(event);
        return;
    }
    const int result = CancelModalResult(Changed());
    if (result == 0) {
        event->ignore();
        return;
    }
    FAnswered = true;
    done(result);
    event->accept();
}

// --- the OK's own writes
// -------------------------------------------------------------------------------

namespace {

struct TOkWrites
{
    QPointer<TDatabase> Db;
    QString Savepoint;
};

QHash<const TEditorForm*, TOkWrites>& OkWrites()
{
    static QHash<const TEditorForm*, TOkWrites> writes;
    return writes;
}

} // namespace

void SetEditorStoreDatabase(TEditorForm* form, TDatabase* db)
{
    if (!form)
        return;
    if (!db) {
        OkWrites().remove(form);
        return;
    }
    // The table does not own the form, so its entry goes with it; otherwise a new form at the same
    // address would find a stale one.
    if (!OkWrites().contains(form))
        QObject::connect(form, &QObject::destroyed, [form] { OkWrites().remove(form); });
    OkWrites()[form] = {db, QString()};
}

void BeginEditorOkWrites(TEditorForm* form)
{
    const auto it = OkWrites().find(form);
    if (it == OkWrites().end())
        return;
    // An OK outside a transaction must not keep the name from an earlier OK.
    it->Savepoint.clear();
    if (it->Db && it->Db->InTransaction())
        it->Savepoint = it->Db->Savepoint();
}

QString EditorOkSavepoint(const TEditorForm* form)
{
    return OkWrites().value(form).Savepoint;
}

void SetEditorShownAgain(TEditorForm* form)
{
    if (form)
        form->setProperty(ShownAgainProperty, true);
}

bool EditorShownAgain(const TEditorForm* form)
{
    return form && form->property(ShownAgainProperty).toBool();
}

void UndoEditorOkWrites(TEditorForm* form)
{
    const auto it = OkWrites().find(form);
    if (it == OkWrites().end())
        return;
    // The name is taken out as it is used, so a second undo does nothing.
    const QString savepoint = std::exchange(it->Savepoint, QString());
    if (!savepoint.isEmpty() && it->Db && it->Db->InTransaction())
        it->Db->RollbackToSavepoint(savepoint);
}
