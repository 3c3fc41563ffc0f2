#include "core/ui/EditorForm.h"

#include "core/lib/BaseLibEdit.h"
#include "core/ui/FieldBinder.h"

#include <QCloseEvent>

TEditorForm::TEditorForm(QWidget* parent) : QDialog(parent), FBinder(new TFieldBinder(this)) {}

TEditorForm::~TEditorForm() = default;

bool TEditorForm::Changed() const
{
    return FExtraChanged || FBinder->Changed();
}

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
    FBinder->Store();
    if (!FBinder->CheckTextWidths() || !Validate())
        return;
    const int result = OkModalResult(Changed(), AskOnOk);
    if (result == 0)
        return;
    FAnswered = true;
    if (result == 1)
        AfterOk();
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
