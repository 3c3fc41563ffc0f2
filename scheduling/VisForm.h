#pragma once

// "Запись на прием": creates or edits one appointment (a VISITS row of type 100). The caller runs
// the edit protocol on the visits module's UdiQuery (Tag 1 insert, 2 update); the dialog fills
// a new row from the module's defaults, offers an ordinary booking of a client or a pre-booking
// under a pseudonym, checks the required fields and the statistics marks on OK, asks the busy
// check, and asks the module for its side writes: the call-list entry marked as booked (with the
// store) or as come ("Отметить", whatever the dialog's outcome), and the client's main specialist.

#include "scheduling/VisData.h"
#include "scheduling/VisEditorForm.h"

#include <QDateTime>
#include <QVariant>

#include <functional>

class QButtonGroup;
class QComboBox;
class QDateEdit;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class QTimeEdit;
class TQuery;

// --- rules -----------------------------------------------------------------------------------

// The clock of the visit dialogs (tests fix it); none: the local clock.
void SetVisClock(std::function<QDateTime()> clock);
QDateTime VisNow();

// A private setting of the logged-in user (OPTIONS), by a column name of the program's own.
QString UserOption(const char* column);
// The slot length of the booking dialogs: OPT_VISDAY_STE, 40 when empty.
int VisSlotMinutes();

// The planned (or actual) range after its start or its finish was moved: a finish earlier than
// the start moves to start + slot; a start later than the finish moves to finish − slot. An equal
// pair stays.
void MoveVisitStart(QDateTime& start, QDateTime& finish, const QDateTime& newStart,
                    int slotMinutes);
void MoveVisitFinish(QDateTime& start, QDateTime& finish, const QDateTime& newFinish,
                     int slotMinutes);

// What OK checks before the busy check.
struct TVisitCheck
{
    double PatNo = 0;
    QString PatName;       // the client's name shown
    QString Pseudonym;     // VIS_PAT_NAME
    bool Ordinary = false; // the ordinary-booking mark is lit
    QString DocName;
    QString CabCode;
    bool HasStart = false;
    bool HasFinish = false;
    bool HasPayMethod = false;
    QString Ozkl;                // OPT_VIS_OZKL: "1" one mark, "2" all four, else none
    QVariant Obr, Zap, Kon, Ord; // null: not chosen (0 counts as chosen)
};
bool VisitComplete(const TVisitCheck& check);

// Whether a stored appointment makes its specialist the client's main specialist.
bool SetsMainSpecialist(int mainDays, bool recentEmpty, double currentMain, double statusNo);

// --- the dialog --------------------------------------------------------------------------------

class TVisForm : public TVisEditorForm
{
    Q_OBJECT
public:
    explicit TVisForm(QWidget* parent = nullptr);
    ~TVisForm() override;

    QLineEdit* IdE;
    QDateEdit* DateDTP;
    QTimeEdit *TPickerPS, *TPickerPF, *TPickerFS, *TPickerFF;
    QLabel* PatL;
    QLineEdit* PatE;
    QPushButton* PatSelBtn;
    QLabel* PatNameL;
    QLineEdit* PatNameE;
    QLineEdit* DocE;
    QPushButton* DocSelBtn;
    QLineEdit* CabE;
    QPushButton* CabSelBtn;
    QLineEdit* CacE;
    QPushButton* CacSelBtn;
    QLineEdit* JobE;
    QPushButton* JobSelBtn;
    QComboBox* GoalCB;
    QPlainTextEdit* NotesE;
    QLineEdit* VibE;
    QLineEdit* OrdE;
    QComboBox* VtyCB;
    QComboBox* VstCB;
    QComboBox* PmtDBC;
    QLineEdit* OpeE;
    QLineEdit *DateKouE, *DocKouE, *DateKinE, *DocKinE;
    QPushButton *DateKouBtn, *NowKouBtn, *DocKouSelBtn, *DateKinBtn, *NowKinBtn, *DocKinSelBtn;
    QPushButton *VisRedBtn, *VisYelBtn, *VisGreBtn;
    QFrame *VisRedShape1, *VisRedShape2, *VisYelShape1, *VisYelShape2, *VisGreShape1, *VisGreShape2;
    QGroupBox *ObrGB, *ZapGB, *KonGB, *OrdGB;
    QButtonGroup *ObrRG, *ZapRG, *KonRG, *OrdRG;
    QTableWidget* VisNG;
    QPushButton* RefreshVisNBtn;
    QPushButton *OKBtn, *CancelBtn;

    bool PseudonymLit() const { return FPseudo; }
    bool OrdinaryLit() const { return FOrdinary; }
    bool DoneLit() const { return FDone; }

    void InitNewVisit();
    void ShowVisit();
    void SyncTimePickers();
    void SetPseudonymMode();
    void SetPatientMode();
    void ShowDoneMarks();
    int CheckVisit();
    void InitRefreshVisN();

    void VisRedBtnClick();
    void VisYelBtnClick();
    void VisGreBtnClick();
    void PatSelBtnClick();
    void DocSelBtnClick();
    void DocKouSelBtnClick();
    void DocKinSelBtnClick();
    void JobSelBtnClick();
    void NowKouBtnClick();
    void NowKinBtnClick();
    void DateKouBtnClick();
    void DateKinBtnClick();

private:
    // The dialog's steps, in the order it takes them: filled, checked on OK, its side writes
    // queued, closed.
    void FirstShown() override;
    bool Validate() override;
    void AfterOk() override;
    void Closing() override;
    void LoadLists();
    void LoadStatuses();
    void ShowNames();
    void ShowMarks();
    void ShowCodeGroups();
    void StoreCodeGroup(QButtonGroup* group, const char* field);
    QDateTime PickedTime(QTimeEdit* edit) const;
    // A time picked in one of the four pickers.
    void TimePicked(QTimeEdit* picker);

    bool FPseudo = false;
    bool FOrdinary = false;
    bool FDone = false;
    bool FSyncing = false;
    int FSlot = 40;
    int FMainDays = 0;
};
