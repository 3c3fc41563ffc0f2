#pragma once

// The plain course editor that opens courses and invoices ("TOrvForm", "TOrdForm", "TOrcForm")
// until the course windows are built: the head (start, title, comment, tariff, currency, KO),
// services entered by code, the service and material lists with their editors, the done marks
// and the totals. It works on the course module's course row under the edit protocol: lines are
// written at once inside the protocol's transaction, so Cancel of a new course takes them back
// with it.

#include "core/ui/EditorForm.h"
#include "courses/data/OrdsData.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class TQueryModel;

class TOrdStandInForm : public TEditorForm
{
    Q_OBJECT
public:
    TOrdStandInForm();

    QLabel* NumberL;
    QLineEdit* StartE;
    QLineEdit* TitleE;
    QLineEdit* NoteE;
    QComboBox* TrfCB;
    QComboBox* CurCB;
    QLineEdit* KoE;
    QLineEdit* CodeE;
    QLineEdit* QntE;
    QPushButton* AddJobBtn;
    QTableView* JobsGrid;
    QPushButton* UpdJobBtn;
    QPushButton* DelJobBtn;
    QPushButton* DoneAllBtn;
    QTableView* StfsGrid;
    QPushButton* InsStfBtn;
    QPushButton* UpdStfBtn;
    QPushButton* DelStfBtn;
    QLabel* TotalPrcAllL;
    QLabel* TotalPayAllL;
    QLabel* TotalPriceL;
    QLabel* TotalPayL;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

    // A service by its code in the course's tariff, with the typed quantity; false when the code
    // has no price there (said so).
    bool AddByCode();
    void TariffChosen();
    void CurrencyChosen();
    void ShowTotals();

protected:
    void showEvent(QShowEvent* event) override;
    void AfterOk() override;

private:
    TOrdsDM& Dm() const;
    void ApplyNewCourseDefaults();
    void AfterLines(bool stored);
    TQueryModel* FJobs = nullptr;
    TQueryModel* FStfs = nullptr;
    bool FLoaded = false;
};

// The new-course values an opener hands over through the shared edit module, filled whole.
TNewOrderValues NewOrderFromHandOver(int ordType);
// Opens a new (key 0) or stored course in the plain course editor; true when stored.
bool OpenCourseStandIn(int ordType, double ordNo);
// Registers the editor for "TOrvForm" (101), "TOrdForm" (102) and "TOrcForm" (103).
void RegisterCourseStandIns();
