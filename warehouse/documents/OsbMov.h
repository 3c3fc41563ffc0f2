#pragma once

// The move between stores (OSB_TYPE "MOV"): materials carried lot by lot from store 1 to store 2.
// Its header window TOsbMovForm "Накладная перемещения СО СКЛАДА НА СКЛАД" shows the leaving lines
// (store 1) and their arriving partners (store 2) in two grids that follow each other; every line
// command writes, rewrites or deletes the leaving line and its partner together. Its line window
// TOsfMovForm "Перемещение со склада на склад" takes the moved quantity, the source lot and a
// destination lot of exactly the same price.

#include "warehouse/documents/MovePairs.h"
#include "warehouse/documents/OsbBase.h"
#include "warehouse/documents/OsfLine.h"

// What differs between the move between stores and the move between rooms: the places, their
// columns and the window's texts.
struct TMoveSides
{
    TMovePlace Place;
    QString Type, Caption, Banner, Quantity, PlaceColumn, PlaceJoin, CodeColumn, FrField, ToField,
        FrLabel, ToLabel, PickTip, OutTitle, InTitle, FrCode, ToCode, SameMessage,
        LeavingWithoutLot, ArrivingWithoutLot, FrQuestion, ToQuestion;
    const char* FrName; // the place edits' object names
    const char* ToName;
    static const TMoveSides& Of(TMovePlace place);
};

class TOsbMovForm : public TOsbBaseForm
{
    Q_OBJECT
public:
    explicit TOsbMovForm(TMovePlace place = TMovePlace::Store);
    ~TOsbMovForm() override;

    QLineEdit* FrOrgE;
    QPushButton* FrOrgBtn;
    // Store 1 or room 1 ("code name" for a room).
    QLineEdit* FrDivE;
    QPushButton* FrDivBtn;
    QLineEdit* FrPerE;
    QPushButton* FrPerBtn;
    QLineEdit* ToOrgE;
    QPushButton* ToOrgBtn;
    QLineEdit* ToDivE;
    QPushButton* ToDivBtn;
    QLineEdit* ToPerE;
    QPushButton* ToPerBtn;
    QLineEdit* SumE;
    QLineEdit* UsdRateE;
    QPushButton* UsdRateBtn;
    QGroupBox* OutPanel;
    QGroupBox* InPanel;
    QTableView* InGrid;

    // The arriving lines (store 2).
    TQuery& InLines() { return *FInLines; }

    bool InsertLine() override;
    bool UpdateLine() override;
    bool DeleteLine() override;
    // "Выбор склада отделения" ("Выбор помещения") of either side; the lines follow the place.
    bool ChangeSource(double placeNo, const QString& text);
    bool ChangeDestination(double placeNo, const QString& text);
    // The warnings about lines without lot; true when every line has one.
    bool WarnLinesWithoutLot();

protected:
    void ApplyTypeDefaults() override;
    bool PaymentFormCommitted() const override { return false; }
    void ShowHeaderNames() override;
    bool RequiredFilled() override;
    QString RequiredMessage() const override;
    void FillLinePresets() override;
    TEditorFactory LineEditor() override;
    QString LinesSql() const override;
    QString LinesCaption() const override;
    QList<QPair<QString, QString>> LineColumns() const override;
    void BindLinesParams(TQuery& lines) override;
    void LinesRefreshed() override;
    void LockHeaderControls() override;
    void WriteTotals(const TStockDocTotals& totals) override;
    QStringList TotalFields() const override { return {QStringLiteral("OSB_SUM")}; }
    bool DeleteQuestion() override;
    bool BeforeOk() override;
    void showEvent(QShowEvent* event) override;

    double CurrentLeavingKey();
    QString PlaceText(double placeNo) const;
    const TMoveSides& FSides;

private:
    bool PlacesDiffer();
    bool HasLines();
    // "Выбор склада отделения" ("Выбор помещения"): the question (when the lines follow), the
    // picker, the change.
    void PickPlace(bool source);
    // The place of a side changes and the lines follow it; `asked`: the user agreed already.
    bool ChangePlace(bool source, double placeNo, const QString& text, bool asked);
    void FollowLeaving();
    void FollowArriving();
    std::unique_ptr<TQuery> FInLines;
    TQueryModel* FInModel = nullptr;
    bool FFollowing = false;
    bool FShown = false;
};

// The line window over the stock module's line row: the user enters the leaving half.
class TOsfMovForm : public TOsfLineForm
{
    Q_OBJECT
public:
    struct TDefaults
    {
        double OsbNo = 0;
        double FrDivNo = 0;
        double ToDivNo = 0;
        double PmtNo = 0;
    };
    explicit TOsfMovForm(const TDefaults& defaults);

    // "Склад 1:" and "Склад 2:".
    QLineEdit*& FrDivE = DivE;
    QLineEdit* ToDivE;
    QLineEdit* ParToE;
    QPushButton* ParToBtn;

    // "В партию:": a destination lot of exactly the line's price; false when refused or cancelled.
    bool ParToBtnClick();

protected:
    // Another material drops both lots.
    void StfBtnClick() override;
    void ApplyNewDefaults() override;
    void ShowOwnNames() override;
    void FirstShown() override;
    void TakeQuantity(double quantity) override;
    bool Validate() override;

private:
    TDefaults FDefaults;
};

void RegisterStoreMove();
