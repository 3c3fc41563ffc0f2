#pragma once

// The service line editor "Услуга / товар клиенту" over the course module's service line
// (TOrdsDM::UdiJobQuery), in insert mode (Tag 1) and update mode (Tag 2): date, tariff, service by
// code or picker, quantity, diagnosis, object, price (typed only with 100005), coefficient,
// dollar rate, comment, four specialists and the verification mark. It sets field values and
// the modal result; the edit protocol stores or discards. Its change-log row is written with an
// accepted change, in the protocol's transaction.
//
// With no course open in its data module it edits a line that belongs to no course (the services
// register's free lines): a new one takes its tariff, currency, service and diagnosis from the
// module's line values and is priced by its own tariff.

#include "courses/lines/OrdLineForm.h"

#include <functional>

class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TOrdsDM;

class TOrdJobForm : public TOrdLineForm
{
    Q_OBJECT
public:
    TOrdJobForm();

    // The tooth picker of the dental course window: true with the tooth's object key.
    using TToothPicker = std::function<bool(double& objNo)>;
    static TToothPicker& ToothPicker();

    QLineEdit* DateE;
    QPushButton* DateBtn;
    QLineEdit* TrfE;
    QPushButton* TrfBtn;
    QLineEdit* JobCodeE;
    QLineEdit* JobNameE;
    QPushButton* JobBtn;
    QLineEdit* QntE;
    QPushButton* QntUpBtn;
    QPushButton* QntDownBtn;
    QLabel* DiaL;
    QLineEdit* DiaCodeE;
    QLineEdit* DiaNameE;
    QPushButton* DiaBtn;
    QLabel* ObjL;
    QLineEdit* ObjCodeE;
    QLineEdit* ObjNameE;
    QPushButton* ObjBtn;
    QPushButton* ToothBtn;
    QLineEdit* NotesE;
    QLineEdit* PrcE;
    QPushButton* RefreshPrcBtn;
    QLineEdit* KoE;
    QPushButton* RefreshBtn;
    QLabel* TotalL;
    QLineEdit* UsdRateE;
    QPushButton* RateBtn;
    QLineEdit* DocE[4];
    QPushButton* DocBtn[4];
    QPushButton* ExpandBtn;
    QGroupBox* SalaryGB;
    QLabel* SalaryL[4];
    QFrame* CheckPanel;
    QCheckBox* CheckCB;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

    QString TitlePrefix;

    // The data module the editor works on (by default the course module's one instance).
    void SetDataModule(TOrdsDM* dm) { FDm = dm; }

    // Algorithms of the window, callable by tests.
    void RefreshPrcBtnClick(); // price from the price list
    void JobCodeChanged();     // service by code
    void JobBtnClick();        // service by picker
    void TrfBtnClick();
    void RateBtnClick();
    void QntStep(int delta);
    void DocBtnClick(int role);
    void CheckCBClick();
    void ApplyTypeCaptions(int ordType);
    bool CheckRequired();
    QString TotalText() const;

protected:
    void showEvent(QShowEvent* event) override;
    bool Validate() override;
    void AfterOk() override;

private:
    TOrdsDM& Dm() const override;
    double TariffNo() const; // the course's tariff, or the line's own without a course
    TQuery& Q() const override;
    void NumberEdited(QLineEdit* edit, const char* field);
    void InitNewJobLine();
    void ShowJobLine();
    void ShowCommon();
    void ShowCheck();
    void RecalcTotal(bool change = true);
    void SetPrice(double price);
    void ShowObject(double objNo);
    TOrdsDM* FDm = nullptr;
    bool FByDia = false;
    bool FPriceFromList = false;
    int FOldCheck = 0;
    QVariant FOldPrc;
};

// Opens the editor on one line that belongs to no course: `key` 0 inserts a new line with the
// services register's pending defaults (its key from OJB_NO_SEQ), else edits line `key`. A line of
// a course is refused. True only when the line was stored.
bool OpenFreeJobLine(double key);
// Registers OpenFreeJobLine as the record opener "TOrdJobForm".
void RegisterFreeJobLineOpener();
