#pragma once

#include <QDialog>

class TFieldBinder;
class TQuery;

// The common shape of an editor that the single-record edit protocol shows: `Tag` carries the
// mode (1 insert, 2 update; an update editor may leave a key above 2 to position the list on),
// data-aware widgets are bound to the single-record query through Binder(), and OK and Cancel
// work out the modal result from the "changed" mark:
// - OK validates (a failed check keeps the window open), then OkModalResult(changed, AskOnOk);
// - Cancel and closing the window give CancelModalResult(changed).
// Sets the tab order of the form's focusable widgets as the layout shows them: row by row from
// the top, left to right in a row. Text editors inside move the focus on with Tab too.
void OrderTabsByLayout(QWidget* form);

class TEditorForm : public QDialog
{
    Q_OBJECT
public:
    explicit TEditorForm(QWidget* parent = nullptr);
    ~TEditorForm() override;

    int Tag = 0;
    // Whether OK asks "Сохранить изменения?" before storing a changed record.
    bool AskOnOk = false;

    TFieldBinder& Binder() { return *FBinder; }
    bool Changed() const;
    void SetChanged(bool changed);

    // Buttons call these.
    void OKBtnClick();
    void CancelBtnClick();

protected:
    // Checks the record before it is stored; show the reason through the dialogs service.
    virtual bool Validate() { return true; }
    // Mode-specific work after OK gave 1 (Tag 1 insert, above 1 update).
    virtual void AfterOk() {}
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    TFieldBinder* FBinder;
    bool FExtraChanged = false;
    bool FAnswered = false;
};
