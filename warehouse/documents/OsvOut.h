#pragma once

// "Расход материала или оборудования" of the bills register: a consumption line of a course
// (ORDSTF with OSF_STF_KRE and OSF_ORD_NO) over the stock module's line row. A new line starts
// from the stock line defaults the register fills (StockState().LineDefaults).

#include "warehouse/documents/OsfLine.h"

constexpr int OsvOutTodayRight = 100084; // a new line is dated the server's today

class TOsvOutForm : public TOsfLineForm
{
    Q_OBJECT
public:
    TOsvOutForm();

    // "Всего:", the quantity consumed.
    QLineEdit*& KreE = QtyE;

protected:
    void ApplyNewDefaults() override;
    void FirstShown() override;
    bool RequiredFilled() override;
    // The line keeps the course's date: no back-dating lock here.
    bool LocksOldLines() const override { return false; }
};
