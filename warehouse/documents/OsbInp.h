#pragma once

// The receipt order (OSB_TYPE "INP"): materials received into one store from a supplier. Its header
// window TOsbInpForm "Приходный ордер" with the lot commands and the lot check at OK, its line
// window TOsfInpForm "Приход на склад", and its print, the standard form M-4. The header also shows
// the arriving half of a move between stores (move mode).

#include "warehouse/documents/OsbBase.h"
#include "warehouse/documents/OsfLine.h"

#include "core/report/Report.h"
#include "warehouse/ledger/StockLine.h"

class QCheckBox;

class TOsbInpForm : public TOsbBaseForm
{
    Q_OBJECT
public:
    TOsbInpForm();

    QLineEdit* ToOrgE;
    QPushButton* ToOrgBtn;
    QLineEdit* PodE;
    QPushButton* PodBtn;
    QLineEdit* DivE;
    QPushButton* DivBtn;
    QLabel* DivNoL;
    QLineEdit* ToPerE;
    QPushButton* ToPerBtn;
    QLineEdit* FrOrgE;
    QPushButton* FrOrgBtn;
    QLineEdit* SoproE;
    QLineEdit* PlateE;
    QLineEdit* FrPerE;
    QPushButton* FrPerBtn;
    QLineEdit* NdsE;
    QLineEdit* TotalE;
    QLineEdit* SubAccE;
    QPushButton* DistributeBtn;

    // "&Разнести по партиям автоматически": every line without a lot into a lot of the store.
    bool DistributeLines();
    // "&Открепить от партий все записи": the selected lines (or the current one) lose their lot.
    bool DetachLines();
    // "Склад:": a new receiving store; lines move to it and are distributed again (`asked`: the
    // user agreed already).
    void ChangeStore(double divNo, const QString& name, bool asked = false) override;
    // "Печать...": the M-4 of the document as it stands.
    TReportDocument BuildPrint();

protected:
    void ApplyTypeDefaults() override;
    void ShowHeaderNames() override;
    bool RequiredFilled() override;
    QString RequiredMessage() const override;
    void FillLinePresets() override;
    TEditorFactory LineEditor() override;
    QString LinesSql() const override;
    QString LinesCaption() const override;
    QList<QPair<QString, QString>> LineColumns() const override;
    TMoveHalf MoveHalf() override;
    void LockHeaderControls() override;
    void WriteTotals(const TStockDocTotals& totals) override;
    bool InsertWhenEmpty() const override { return true; }
    // The lines' new payment form shares the header's fate: it is written in the header's
    // transaction and goes back with the header's Cancel.
    bool PaymentFormCommitted() const override { return false; }
    bool DeleteQuestion() override;
    bool BeforeOk() override;
    bool ChangedFromStart() const override { return true; }
};

// The line window of the receipt "Приход на склад" over the stock module's line row.
class TOsfInpForm : public TOsfLineForm
{
    Q_OBJECT
public:
    // What the header hands to a new line.
    struct TDefaults
    {
        double OsbNo = 0;
        double DivNo = 0;
        double PmtNo = 0;
        QString SubAcc;
    };
    explicit TOsfInpForm(const TDefaults& defaults);

    // "Всего:", the quantity received.
    QLineEdit*& DebE = QtyE;

protected:
    void ApplyNewDefaults() override;
    void FirstShown() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool RequiredFilled() override;
    void AfterOk() override;

private:
    TDefaults FDefaults;
};

void RegisterReceiptOrder();
