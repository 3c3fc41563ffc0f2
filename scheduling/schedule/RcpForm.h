#pragma once

// "Часы работы": one working-hours entry of a specialist. The caller runs the edit protocol on the
// entries module's UdiQuery (Tag 1 a new entry from the template, 2 an existing one). OK refuses
// an entry without specialist or room (message 1034) and asks about an overlapping entry of the
// same specialist; a stored entry becomes the template of the next one.

#include "scheduling/VisEditorForm.h"

#include <QDateTime>
#include <QVariant>

class QButtonGroup;
class QDateEdit;
class QLineEdit;
class QPushButton;
class QTimeEdit;
class TQuery;

class TRcpForm : public TVisEditorForm
{
    Q_OBJECT
public:
    explicit TRcpForm(QWidget* parent = nullptr);
    ~TRcpForm() override;

    // The specialist, the room and the place, each with its picker's button.
    QLineEdit *DocE, *CabE, *CacE;
    QPushButton *DocSelBtn, *CabSelBtn, *CacSelBtn;
    QDateEdit* DateDTP;
    QTimeEdit *TPickerSta, *TPickerFin, *TPickerSta1, *TPickerFin1;
    QButtonGroup* StatusRG;
    QPushButton* ResetBtn;
    QPushButton *OKBtn, *CancelBtn;

    void DocSelBtnClick();
    void StatusClick(int item);
    void ResetBtnClick();

protected:
    bool Validate() override;
    void AfterOk() override;
    void FirstShown() override;

private:
    TQuery& Udi() override;
    void SyncPickers();
    // The times moved by `move`, shown, and the entry marked changed.
    void MoveTimes(const std::function<void(QDateTime&, QDateTime&)>& move);
    void StartChanged();
    void DateChanged();
    void FinishChanged();

    bool FSyncing = false;
};
