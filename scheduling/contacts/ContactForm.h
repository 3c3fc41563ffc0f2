#pragma once

// "Событие / Документ": the editor of one contact, event, document or task (a VISITS row of a
// contact type): who does what for whom and when, the short text and the result, the full
// document, money and time figures, an attachment and a reminder. The caller runs the edit
// protocol on the visits module's UdiQuery (Tag 1 insert, 2 update).
//
// The document is the shared rich-text editor stored as RTF, with its tool bar and its popup
// menu (table operations, template fields, preview and print), to which the editor adds the
// template filling.

#include "scheduling/VisData.h"
#include "scheduling/VisEditorForm.h"
#include "scheduling/contacts/ContactRules.h"

#include <QDateTime>
#include <QVariant>

#include <memory>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTextEdit;
class QTimeEdit;
class TQuery;
class TRichEditor;

class TContactForm : public TVisEditorForm
{
    Q_OBJECT
public:
    explicit TContactForm(QWidget* parent = nullptr);
    ~TContactForm() override;

    QLineEdit* IdE;
    QComboBox* TypeCB;
    QComboBox* StateCB;
    QDateEdit *StartDateE, *FinishDateE;
    QTimeEdit *StartTimeE, *FinishTimeE;
    QPushButton *StartNowBtn, *FinishNowBtn;
    QCheckBox* AlarmCB;
    QComboBox* MinutesCB;
    QPlainTextEdit *SourceE, *PlaceToE;
    TRichEditor* TextRE;
    QTextEdit* TextE; // the editor's text edit
    QLineEdit *PatE, *OrgE, *DocE, *AutE, *CabE, *OpeE, *DateKouE;
    QPushButton *PatBtn, *OrgBtn, *DocBtn, *AutBtn, *CabBtn, *DateKouBtn;
    QLineEdit *OrdE, *PsaE, *CntE, *MinutesE, *DebE, *KreE, *KmE, *NotesE, *FileE;
    QComboBox* PmtCB;
    QPushButton *FileBtn, *OpenFileBtn, *TemplateBtn, *OKBtn, *CancelBtn;

    void InitNewEvent();
    void InitEditEvent();
    void SyncTimePickers();
    void StartChanged();
    void FinishChanged();
    void MinutesChosen(int minutes);
    void AlarmToggled(bool on);
    void StateChosen();
    void TypeChosen();
    void PatBtnClick();
    void OrgBtnClick();
    void DocBtnClick();
    void AutBtnClick();
    void CabBtnClick();
    void DateKouBtnClick();
    void FileBtnClick();
    void OpenFileBtnClick();
    void FillByTemplate();
    void FillTemplateFields();
    bool SaveDocumentAs(const QString& fileName);
    void SaveAsClick();
    bool CheckRequired();

protected:
    bool Validate() override;
    void FirstShown() override;
    void keyPressEvent(QKeyEvent* event) override;
    void Closing() override;

private:
    void ShowNames();
    void ShowReminder(const TReminder& r);
    TReminder Reminder();
    void FillTypes(int preset);
    void AddDocumentCommands();
    void Changed_();
    // The start (or, with `finish`, the finish) moved to `at` as the contact rules say, shown.
    void MoveTimes(bool finish, const QDateTime& at);

    bool FSyncing = false;
    bool FClosing = false;
    // An attachment chosen from outside the documents folder, copied in when the contact is
    // stored (FCopied: the copy made by an earlier store that was refused; made again when that
    // store's rollback removed it).
    QString FPendingFile;
    QString FCopied;
};

// When the editor may be shown for a visit type (every type but the appointment, the call-list
// entry and the stay).
bool IsContactEditorType(int vtyNo);
