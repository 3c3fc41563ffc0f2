#pragma once

// The base of the dialogs that edit one row of a scheduling data module's live query (the booking,
// call, stay and contact dialogs on the visits module, the working-hours dialog on its own): the
// query, its fields read and written by name, the client picker on its client's edit, and what
// the visit dialogs do alike on the first show, on OK and as they close.

#include "core/lib/Pickers.h"
#include "core/ui/EditorForm.h"

#include <QDateTime>
#include <QVariant>

#include <functional>
#include <memory>

class QLineEdit;
class QPushButton;
class TQuery;
class TVisitRefreshPause;

class TVisEditorForm : public TEditorForm
{
public:
    explicit TVisEditorForm(QWidget* parent = nullptr);
    ~TVisEditorForm() override;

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
    // The picker of `kind` run for a key field, positioned on the field's key when `positioned`
    // and opened on `startText`; the key chosen is written to the field and to `key`. False when
    // the picker was cancelled, which leaves the field as it was.
    bool PickKey(TPickerKind kind, const char* field, double& key, bool positioned = true,
                 const QString& startText = QString());
    // The button runs PickRoom on the field and its edit.
    void PickRoomOn(QPushButton* button, bool places, const char* field, QLineEdit* edit);
    // The range of the two date-time fields read, moved by `move` and written back.
    void MoveRange(const char* startField, const char* finishField,
                   const std::function<void(QDateTime& start, QDateTime& finish)>& move);

    // OK runs the edit protocol's OK; Отмена discards the changes without asking.
    void ConnectOkCancel(QPushButton* ok, QPushButton* cancel);
    // Whether OK may store: it is enabled and the user has more than the right to read.
    bool MayStore(const QPushButton* ok) const;
    // The visit row accepted by OK: the change log's new text under the two messages; OK on an
    // unchanged row stores nothing and still logs the update. Always true.
    bool LogAcceptedVisit(int startMessage, int cardMessage);

    // The dialog's own filling, once, when it is first shown.
    virtual void FirstShown() {}
    // What the dialog does as it closes, before it is closed.
    virtual void Closing() {}
    // The register's and the grids' refresh stands still from the first show until the dialog
    // is closed.
    void PauseRefreshWhileOpen() { FPauseRefresh = true; }
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

    // The client's edit of the dialog: a click on it, or Ctrl+Enter anywhere in the dialog, runs
    // the client picker.
    void SetClientPicker(QLineEdit* edit, std::function<void()> pick);
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QLineEdit* FClientEdit = nullptr;
    std::function<void()> FPickClient;
    bool FShownOnce = false;
    bool FPauseRefresh = false;
    std::unique_ptr<TVisitRefreshPause> FRefreshPause;
};
