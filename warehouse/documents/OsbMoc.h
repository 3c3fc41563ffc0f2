#pragma once

// The move between rooms (OSB_TYPE "MOC"): materials that specialists hold in room 1 (issued, not
// yet consumed) passed to room 2. Its header window TOsbMocForm "Накладная перемещения С КАБИНЕТА
// НА КАБИНЕТ" is the move between stores with rooms in place of stores: every leaving line (issued
// quantity negative in room 1) lives with its arriving partner (the same quantity positive in room
// 2, on the same lot), so the stores and the lot's stock do not change. Its line window TOsfMocForm
// "Перемещение из кабинета в кабинет" picks a lot held in room 1 and caps the quantity by the
// lot's balance there; a stored line is only looked at.

#include "warehouse/documents/OsbMov.h"

class TOsbMocForm : public TOsbMovForm
{
    Q_OBJECT
public:
    TOsbMocForm();

    // The room edits ("code name").
    QLineEdit*& FrCabE = FrDivE;
    QLineEdit*& ToCabE = ToDivE;

    // "Просмотр...": the current leaving line in its window, every control disabled; nothing is
    // stored and the partner is not touched.
    bool UpdateLine() override;

protected:
    TEditorFactory LineEditor() override;
};

class TOsfMocForm : public TOsfLineForm
{
    Q_OBJECT
public:
    struct TDefaults
    {
        double OsbNo = 0;
        double FrCabNo = 0;
        double ToCabNo = 0;
        double PmtNo = 0;
    };
    explicit TOsfMocForm(const TDefaults& defaults);

    QLineEdit* FrCabE;
    QLineEdit* ToCabE;
    QGroupBox* LimitPanel;
    QLineEdit* LimitE;

    // The picked lot's balance in room 1 (0 until a lot is picked).
    double RoomBalanceLimit() const { return FLimit; }
    // "Выбор материала": a lot held in room 1, through the room lot picker.
    void StfBtnClick() override;

protected:
    void ApplyNewDefaults() override;
    void ShowOwnNames() override;
    void FirstShown() override;
    void TakeQuantity(double quantity) override;
    bool Validate() override;

private:
    void QuantityChanged();
    void PaintLimit(bool exceeded);
    TDefaults FDefaults;
    double FLimit = 0;
    bool FCapping = false;
};

void RegisterRoomMove();
