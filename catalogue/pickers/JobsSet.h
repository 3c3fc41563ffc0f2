#pragma once

// "Выбор услуг": builds a set of services with quantities from the price list, optionally
// narrowed to the treatment standard of a diagnosis. Callers reach it through PickServiceSet
// (core/lib/Pickers.h); the catalogue registers it.

#include "catalogue/pickers/JobsSelBase.h"

class QPlainTextEdit;

class TJobsSetForm : public TJobsPickForm
{
    Q_OBJECT
public:
    explicit TJobsSetForm(TDatabase& db, QWidget* parent = nullptr);

    // The standard's diagnosis (0: none); shows its name.
    void SetDiagnosis(qint64 diaNo);
    qint64 Diagnosis() const { return FDiaNo; }

    void RefreshJobs() override;
    // "Выбрать услугу в список": the selected services (in selection order) join the list.
    void AddSelected();
    // "Удалить услугу из списка": the current row of the list.
    void RemoveCurrent();
    TJobSelection& Selection() { return FSelection; }
    // "&Добавить": the rows naming a service, or a message and false for a bad quantity.
    bool TakeResult(QList<TServiceSetRow>& rows);

    QCheckBox* ByStdChk;
    QLineEdit* DiaE;
    QLabel* SelCaptionL;
    QPushButton* AddBtn;
    QPushButton* DelBtn;
    QTableWidget* SelGrid;
    QPlainTextEdit* CellMemo;
    QPlainTextEdit* NameMemo;
    QPlainTextEdit* NotesMemo;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

protected:
    void BeforeFirstRefresh() override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void ShowSelection();
    void ApplyProfileCaptions();
    qint64 FDiaNo = 0;
    TJobSelection FSelection;
    QList<TServiceSetRow> FResult;
};

// The registered picker: shows the dialog with the request; on "Добавить" `rows` takes the list.
bool RunServiceSetPicker(const TServiceSetRequest& request, QList<TServiceSetRow>& rows);
