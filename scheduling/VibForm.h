#pragma once

// "Вызов на плановый визит": creates or edits one call-list entry (a VISITS row of type 104): the
// date on which to call the client, his phones, the specialist he is to see, the person
// responsible for the call, the contacts made and the four results. The caller runs the edit
// protocol on the visits module's UdiQuery (Tag 1 insert, 2 update).

#include "scheduling/VisEditorForm.h"

#include <QDateTime>
#include <QVariant>

class QButtonGroup;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TQuery;

// The call date moved half a year ahead by "Перенести...".
constexpr int CallMoveDays = 182;

class TVibForm : public TVisEditorForm
{
    Q_OBJECT
public:
    explicit TVibForm(QWidget* parent = nullptr);
    ~TVibForm() override;

    QLineEdit* IdE;
    QDateEdit* DatePsE;
    QPushButton *DatePsBtn, *MoveBtn;
    QLabel* PatL;
    QLineEdit* PatE;
    QPushButton* PatSelBtn;
    QLineEdit *Phone1E, *Phone2E, *Phone3E, *Phone4E;
    QLineEdit* DocE;
    QPushButton* DocSelBtn;
    QComboBox* GoalCB;
    QComboBox* PmtDBC;
    QLineEdit* DateKouE;
    QPushButton *DateKouBtn, *NowKouBtn;
    QLineEdit* KmE;
    QPlainTextEdit* NotesE;
    QLineEdit* OpeE;
    QPushButton* OpeSelBtn;
    QLineEdit* OpeDateE;
    QButtonGroup *ObrRG, *ZapRG, *KonRG, *OrdRG;
    QLineEdit* VisNoE; // "Номер записи:"
    QPushButton *OKBtn, *CancelBtn;

    void InitNewCall();
    void ShowCall();
    int CheckRequired();
    void MoveBtnClick();
    void NowKouBtnClick();
    void DatePsBtnClick();
    void DateKouBtnClick();
    void PatSelBtnClick();
    void DocSelBtnClick();
    void OpeSelBtnClick();

protected:
    bool Validate() override;
    void AfterOk() override;
    void FirstShown() override;
    void Closing() override;

private:
    void ShowValues();
    void FormChange();

    bool FInitialised = false;
    bool FSyncing = false;
};
