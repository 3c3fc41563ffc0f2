#pragma once

// "Запись о проживании": creates or edits one stay (a VISITS row of type 105) on the visits
// module's single-record query: the room, the resident or a pseudonym, the purpose and payment
// method, the six state marks with their ranges, the card issued and taken back, the comments,
// and the print of "Талон поселения.rtf". The caller runs the edit protocol (Tag 1 insert,
// 2 update) after leaving the room, the default days and the state command in the visits module.

#include "scheduling/VisEditorForm.h"
#include "scheduling/accommodation/StayState.h"

#include <QDate>
#include <QVariant>

#include <array>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TQuery;

class TVihForm : public TVisEditorForm
{
    Q_OBJECT
public:
    explicit TVihForm(QWidget* parent = nullptr);
    ~TVihForm() override;

    const TStayState& State() const { return FState; }

    QLineEdit *CabE, *PatE, *PatNameE, *IdE, *OpeE;
    QLabel *PatL, *PatNameL;
    QPushButton *CabSelBtn, *PatSelBtn, *SetPreBtn;
    QComboBox *GoalCB, *PmtDBC;
    QGroupBox* StateGB;
    QPushButton *PreBtn, *BroBtn, *ProBtn, *DonBtn, *RemBtn, *NedBtn, *ClearAllBtn;
    std::array<QLabel*, StaySlotCount> Marks{}; // the round marks beside the state buttons
    // The date edits by column: request, booking, stay ranges, paid up to, repair and unavailable
    // ranges (the request columns), card issued and taken back.
    QLineEdit *DateRSE, *DateRFE, *DatePSE, *DatePFE, *DateFSE, *DateFFE, *DatePayE, *DateKsE,
        *DateKfE, *DateNsE, *DateNfE, *DateKouE, *DateKinE;
    QPushButton *DateRSBtn, *DateRFBtn, *DatePSBtn, *DatePFBtn, *DateFSBtn, *DateFFBtn, *DatePayBtn,
        *DateKsBtn, *DateKfBtn, *DateNsBtn, *DateNfBtn, *DateKouBtn, *DateKinBtn;
    QPushButton *NowKouBtn, *NowKinBtn;
    QLineEdit *DocKouE, *DocKinE;
    QPushButton *DocKouSelBtn, *DocKinSelBtn;
    QPlainTextEdit* NotesE;
    QPushButton *RichPrintBtn, *OKBtn, *CancelBtn;

    void InitNewStay();
    void ShowStay();
    bool CheckRequired();
    void ApplyEditionCaptions();
    void PatSelBtnClick();
    void SetPreBtnClick();
    void CabSelBtnClick();
    void StateBtnClick(TStayCommand command); // the five state buttons and "Выписка"
    void ClearAllBtnClick();
    void DateBtnClick(const char* field);
    void NowBtnClick(const char* field);
    void DocSelBtnClick(const char* field);
    void RichPrintBtnClick();

protected:
    bool Validate() override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void ReadState();
    void WriteState();
    void ShowValues();
    void PaintMarks();
    void FillPayMethods();

    TStayState FState;
    bool FShownOnce = false;
    bool FSyncing = false;
};
