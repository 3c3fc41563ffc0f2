#pragma once

// "Выбор услуги / товара": one service or item with its price row, as a grid ("Вид 1") or as
// cards ("Вид 2"). Callers reach it through PickService (core/lib/Pickers.h); the catalogue
// registers it.

#include "catalogue/pickers/JobsSelBase.h"

class QListWidget;
class QPlainTextEdit;
class QStackedWidget;
class QToolButton;

class TJobsSelForm : public TJobsPickForm
{
    Q_OBJECT
public:
    explicit TJobsSelForm(TDatabase& db, QWidget* parent = nullptr);

    void RefreshJobs() override;
    int CardsPerPage() const { return FCardsPerPage; }
    void SetCardsPerPage(int count);

    QCheckBox* ServicesChk;
    QCheckBox* GoodsChk;
    QCheckBox* WorksChk;
    QToolButton* View1Btn;
    QToolButton* View2Btn;
    QStackedWidget* Views;
    QListWidget* Cards;
    QLabel* RowsL;
    QPushButton* RowsUpBtn;
    QPushButton* RowsDownBtn;
    QPlainTextEdit* NotesMemo;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Choose();
    void ShowCards();
    int FCardsPerPage = 10;
};

// The registered picker: on a choice `pick` takes the current row; cancelled, it keeps its value.
bool RunServicePicker(double tariffNo, TServicePick& pick);
