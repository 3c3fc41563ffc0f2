#pragma once

// "Определение степени трудности ортодонтического лечения": the points of an orthodontic
// treatment, their total, and the months, visits and labour units the total stands for. One
// ORDEST row per course, edited through the course module's single-record estimate query.

#include "core/ui/EditorForm.h"

#include <QHash>
#include <QVariant>

class QButtonGroup;
class QCheckBox;
class QLineEdit;
class QPushButton;
class QTabWidget;
class TOrdsDM;

// The table row of a total of points (0 to 75); false outside it.
struct TOrtDuration
{
    int Months = 0, Visits = 0, Units = 0;
};
bool OrtDuration(int total, TOrtDuration& row);

// The calculation over the row's values by column (ORE_11 ... ORE_UET; an empty value counts as
// 0): the jaw totals, the sum (without ORE_6S and ORE_11S), and the three results from the table
// when the total has a row; otherwise the results keep their values.
void CalcOrtEstimate(QHash<QString, QVariant>& values);

class TOrtEstForm : public TEditorForm
{
    Q_OBJECT
public:
    TOrtEstForm();

    QTabWidget* Pages;
    // Number fields by column; choice groups by column (a choice's id is its stored value);
    // the check boxes of section 3 by column.
    QHash<QString, QLineEdit*> Fields;
    QHash<QString, QButtonGroup*> Choices;
    QHash<QString, QCheckBox*> Checks;
    QPushButton* CalcAllBtn;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

    void Choose(const QString& column, int value);
    void Tick(const QString& column, bool on);
    void CalcAllBtnClick();
    void InitNewEstimate();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TOrdsDM& Dm() const;
    void SetValue(const QString& column, const QVariant& value);
    void ShowValues();
    bool FLoading = false;
};

// The course's estimate: edits the row of the course when there is one, else inserts it.
bool OpenOrtEstimate(TOrdsDM& dm);
