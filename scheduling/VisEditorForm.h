#pragma once

// The base of the dialogs that edit one row of a scheduling data module's live query (the booking,
// call, stay and contact dialogs on the visits module, the working-hours dialog on its own): the
// query, its fields read and written by name, and the client picker on its client's edit.

#include "core/ui/EditorForm.h"

#include <QVariant>

#include <functional>

class QLineEdit;
class TQuery;

class TVisEditorForm : public TEditorForm
{
public:
    using TEditorForm::TEditorForm;

protected:
    // The edited row's query: the visits module's, unless the dialog edits another module's.
    virtual TQuery& Udi();
    QVariant Value(const char* field);
    void Set(const char* field, const QVariant& value);
    // The change log's text of the row's times and card dates (VisLogValues), under the two
    // messages given.
    QString LogValues(int startMessage, int cardMessage);
    // A room (or, with `places`, a place) picked into the field and its code shown in the edit;
    // the dialog is marked changed. A cancelled picker leaves the room as it was.
    void PickRoom(bool places, const char* field, QLineEdit* edit);

    // The client's edit of the dialog: a click on it, or Ctrl+Enter anywhere in the dialog, runs
    // the client picker.
    void SetClientPicker(QLineEdit* edit, std::function<void()> pick);
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QLineEdit* FClientEdit = nullptr;
    std::function<void()> FPickClient;
};
