#pragma once

// "Вызов скорой и экстренной медицинской помощи": TOrsForm, the emergency call card. A call is a
// course of type 105 (crew, tariff, lines, protocol) and its own visit of type 101 (timeline,
// crew number, mileage, caller, outcome), edited together in the course protocol's transaction:
// the visit row is stored with the course on OK and goes with it on Cancel. The card is a course
// window on the base and takes the course lock as the others do.

#include "courses/window/OrdWindow.h"

#include <QDateTime>

#include <optional>

#include <array>
#include <memory>

class QDateEdit;
class QDoubleSpinBox;
class QSpinBox;

namespace EmergencyCall {
constexpr int OrdType = 105;
constexpr int VisType = 101; // "Вызов скорой"
} // namespace EmergencyCall

// The timeline's stages in their order.
enum class TCallStage { Received, Passed, Arrived, CalledBack, Returned };
constexpr int CallStageCount = 5;
// The VISITS column of a stage.
QString CallStageField(TCallStage stage);

// Minutes to pay at the call-back: whole minutes between the hand-over to the crew and the
// call-back, fraction dropped. Empty (no value) when either time is missing.
std::optional<int> CallMinutes(const QDateTime& passed, const QDateTime& calledBack);

// The call's own visit: VIS_ORD_NO = the course, type 101; 0 when there is none.
double CallVisitNo(TDatabase* db, double ordNo);

// The outcome choices of "Результат:".
QStringList CallResults();

class TOrsForm : public TOrdWindowForm
{
    Q_OBJECT
public:
    explicit TOrsForm(QWidget* parent = nullptr);
    ~TOrsForm() override;
    static TOrdWindowParams Params();

    // The visit row being edited.
    TQuery& Visit() { return *FVis; }
    double VisitNo() const { return FVisNo; }

    // Timeline.
    void StageBtnClick(TCallStage stage);
    // A time typed into a stage's picker: the day of "Дата:" plus this time; an empty text
    // empties the column.
    void StageTimeEdited(TCallStage stage, const QString& text);
    // The day of "Дата:" changed: only the received time moves to it.
    void CallDateChanged(const QDate& day);
    // A double click on a picker (not the hand-over's, which no command changes).
    void ClearStage(TCallStage stage);

    // Pickers of the call.
    void PatSelBtnClick();
    void ApplyPatient(double perNo, const QDate& serviceTo = QDate());
    void OpeBtnClick();
    void ApplyOperator(double perNo);
    void ApplyCallDiagnosis(double diaNo);

    // The protocol's templates: a file pasted at the caret (filled for the patient and the
    // course when asked), and the protocol saved to a file (an existing one after a Yes).
    bool InsertTemplateAtCaret(const QString& fileName, bool fill);
    bool InsertTitleSheetClick();
    bool InsertInlaySheetClick();
    bool InsertTemplateFileClick();
    bool SaveProtocolClick(const QString& fileName = QString());
    // "Печать записи в медицинской карте": the protocol stored into the course row, posted,
    // printed on the call card's page in the preview; the row returns to editing.
    void PrintRecordClick();
    // The protocol editor's state: paste while the clipboard holds what it can paste, cut and
    // copy with a selection, and the caret's line and column (both from 1) in the status line.
    void ShowEditorState();

    QLineEdit* VisNoE;
    QPushButton* PatSelBtn;
    QLineEdit* AddressE;
    QLineEdit* OpeE;
    QPushButton* OpeBtn;
    QDateEdit* CallDateE;
    std::array<QPushButton*, CallStageCount> StageBtn;
    std::array<QLineEdit*, CallStageCount> StageE;
    std::array<QLabel*, CallStageCount> StageMark;
    QSpinBox* MinutesE;
    QDoubleSpinBox* KmE;
    QDoubleSpinBox* KmMkadE;
    QSpinBox* BriE;
    QComboBox* ZapCB;
    QLineEdit* SourceE;
    QLineEdit* PlaceToE;
    QLineEdit* VisNotesE;
    QComboBox* ResultCB;
    QLineEdit* CallDiaCodeE;
    QLineEdit* CallDiaTextE;
    QLabel* CaretL;
    QWidget* DiasTS; // "Диагнозы ": the diagnosis lines on a page of their own

    // The first page shown: the diagnoses, unless the services come before them, and the
    // materials when they come before the services ([ЛЕЧЕНИЯ] tab indexes).
    QWidget* FirstPage() const;

protected:
    void NewCourseTypeAndTitle() override;
    void CourseShown() override;
    // The [ЛЕЧЕНИЯ] switches: the kinds of lines a paid call keeps writable.
    TPaidLineAllowance PaidLineAllowance() const override;
    bool Validate() override;
    void AfterOk() override;
    bool eventFilter(QObject* watched, QEvent* e) override;

public:
    void done(int result) override;

private:
    QWidget* BuildCallPanel();
    // The pages "Диагнозы ", "Оказанная помощь", "Препараты" in the order of the [ЛЕЧЕНИЯ]
    // settings, then the protocol; no card entries.
    void BuildPages();
    // The totals panel: "Услуги:", "Материалы:", "ИТОГО:", "КО:" (the total with KO follows it as
    // typed), "ИТОГО с КО:"; "Оплачено:" with its calendar.
    void BuildTotals();
    void OpenVisit();
    // Posts the visit row (true when stored or nothing to store).
    bool StoreVisit();
    void ShowTimeline();
    void PaintMark(TCallStage stage);
    void SetVisValue(const QString& field, const QVariant& value);
    QDateTime StageTime(TCallStage stage);
    void ShowPatient();

    std::unique_ptr<TQuery> FVis;
    double FVisNo = 0;
    bool FVisNew = false;
};

// Registers the record opener "TOrsForm" (the key is the course).
void RegisterEmergencyWindows();
