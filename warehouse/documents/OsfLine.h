#pragma once

// The line window of a stock document, once for every document type: a window over the stock
// module's line row (UdiQuery), shown by the edit protocol with Tag 1 (new) or 2 (change).
//
// What every line window shares lives here: the date with its calendar, the store, the material
// and lot with their pickers, the packing ("Упаковок:", "по:", "объемом:") that gives the
// quantity, the price with its sums by the user's VAT mode (OPT_NAK_NDS_TYPE), the holder
// (specialist, room, workplace), the payment form, sub-account and VAT, the back-dating lock of
// right 100084, Cancel (and closing by the frame or Esc) without a question, and localisation.
// A document type builds its layout from these pieces and adds its defaults and its checks.

#include "core/ui/EditorForm.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QVariant>

#include <initializer_list>
#include <utility>

class QBoxLayout;
class QComboBox;
class QFormLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class TQuery;
struct TLineSums;
struct TLotPick;

// The width an edit takes to show `text` whole: the text and the edit's own frame and margins.
int EditWidthShowing(const QLineEdit* edit, const QString& text);

class TOsfLineForm : public TEditorForm
{
    Q_OBJECT
public:
    // The controls a window shows; those it does not build stay null.
    QLineEdit* DateE = nullptr;
    QPushButton* DateBtn = nullptr;
    QLineEdit* DivE = nullptr;
    QLineEdit* StfE = nullptr;
    QPushButton* StfBtn = nullptr;
    QLineEdit* ParE = nullptr;
    QPushButton* ParBtn = nullptr;
    QGroupBox* QtyBox = nullptr;
    QLineEdit* UpaE = nullptr;
    QLineEdit* FasE = nullptr;
    QLineEdit* FalE = nullptr;
    QComboBox* FasNoCB = nullptr;
    QLineEdit* QtyE = nullptr; // the line's quantity ("Всего:")
    QLabel* UnitL = nullptr;
    QPushButton* CalcBtn = nullptr;
    QLineEdit* PrcE = nullptr;
    QComboBox* CurCB = nullptr;
    QLineEdit* SumE = nullptr;
    QLineEdit* SumNdsE = nullptr;
    QLineEdit* TotalE = nullptr;
    QPushButton* DownBtn = nullptr;
    QPushButton* UpBtn = nullptr;
    QLineEdit* PerE = nullptr;
    QPushButton* PerBtn = nullptr;
    QLineEdit* CabE = nullptr;
    QPushButton* CabBtn = nullptr;
    QLineEdit* PlaE = nullptr;
    QComboBox* PmtCB = nullptr;
    QLineEdit* SubAccE = nullptr;
    QLineEdit* NdsE = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

    // "Справочник материалов": the material picker starting its search with `startText`; the
    // price follows the catalogue by the VAT mode, the lot is dropped.
    void PickMaterial(const QString& startText = QString());
    // "Выбор партии материала": a lot of the line's material at its store; the line takes the
    // lot's material, packing, price, currency and store.
    void ParBtnClick();
    // "Рассчитать количество всего": the quantity from the packing when all three are given;
    // false (the window's message) when they are no numbers.
    bool CalcQuantity();
    // Also a click into the quantity field computes it, in the windows that ask for it.
    void CalcQuantityOnClick(QLineEdit* edit);
    // "Пересчитать все сверху вниз" / "Пересчитать все снизу вверх".
    void RecalcDown();
    void RecalcUp();
    // "Справочник врачей" / "Справочник кабинетов": the line's holder.
    void PerBtnClick();
    void CabBtnClick();
    // The line of an earlier day, for a holder of right 100084: every control disabled.
    bool DateLocked() const { return FDateLocked; }

protected:
    // `quantityField`: the column "Всего:" is bound to (empty when the window keeps it itself);
    // `packingMessage`: the message number of a packing that is no number.
    TOsfLineForm(const QString& objectName, const QString& title, const QString& quantityField,
                 int packingMessage);

    TQuery& Q();
    const QString& QuantityField() const { return FQuantityField; }
    // The two place edits of a move ("from" and "to", each in its box, the boxes side by side)
    // take the width the longer name needs, within what the screen leaves each box; a name longer
    // still shows its beginning, the whole in its tip.
    void FitSidesWhole(QLineEdit* from, QLineEdit* to);
    // Writes fields of the line row.
    void SetFields(std::initializer_list<std::pair<const char*, QVariant>> values);
    // The line takes the lot, its material, packing, price and currency.
    void TakeLot(const TLotPick& lot);

    // The pieces of a layout.
    QFormLayout* AddTopRows(QVBoxLayout* layout, bool withStore = true);
    QGroupBox* AddMaterialBox(const QString& title, const QString& lotLabel);
    QGroupBox* AddPacking(const QString& totalLabel = QStringLiteral("Всего:"),
                          const char* totalName = "QtyE",
                          const QString& calcTip = QStringLiteral("Рассчитать количество всего"));
    QGroupBox* AddPrice(const QString& priceLabel);
    QGroupBox* AddHolderBox(const QString& title, const QString& personLabel);
    QFormLayout* AddBottomRows(QVBoxLayout* layout, bool paymentFirst = true);
    // The OK and "От&мена" row, the lists, the bindings of the controls built and their
    // commands, and the localisation: the last call of a window's constructor.
    void FinishForm(QVBoxLayout* layout);

    // What a type adds.
    virtual void StfBtnClick() { PickMaterial(); }
    virtual void ApplyNewDefaults() {}
    // After the first show (the names shown, the lock applied).
    virtual void FirstShown() {}
    virtual void ShowOwnNames() {}
    // After the quantity changed by typing or from the packing.
    virtual void QuantityEdited();
    // The quantity computed from the packing goes into the window.
    virtual void TakeQuantity(double quantity);
    // The type's required fields (after the numbers are stored); shows its own message.
    virtual bool RequiredFilled() { return true; }
    // Whether an old line is locked for a holder of right 100084.
    virtual bool LocksOldLines() const { return true; }

    // The date, material, store, payment form and quantity are filled.
    bool CommonFilled();
    // Specialist, room or workplace.
    bool HolderFilled();
    void ShowNames();
    // Writes the sums into the line and shows them; the window counts as changed.
    void ShowSums(const TLineSums& sums);
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool Validate() override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

    QDate FStoredDate;
    // The material is picked only while the line has no lot.
    bool FMaterialOnlyWithoutLot = true;

private:
    QString FQuantityField;
    int FPackingMessage;
    QList<QLineEdit*> FCalcOnClick;
    bool FFirstShow = true;
    bool FDateLocked = false;
};
