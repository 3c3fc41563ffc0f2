#pragma once

// The inventory row editor "Остаток материала или оборудования" over the inventory row of the
// stock module (UdiWsfQuery): a counted balance in a store, with a specialist, in a room or at a
// workplace.

#include "core/ui/EditorForm.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class TQuery;

class TWsfForm : public TEditorForm
{
    Q_OBJECT
public:
    TWsfForm();

    QLineEdit* DateE;
    QPushButton* DateBtn;
    // The labels of the holders "Склад:", "Специалист:", "Кабинет:", "Место:".
    QLabel* HolderL[4];
    QRadioButton* KindRB[4]; // "На складе", "У персоны", "В кабинете", "На РМ"
    QGroupBox* WarGB;
    QLineEdit* WarE;
    QPushButton* WarBtn;
    QLineEdit* DebGivE;
    QGroupBox* GivGB;
    QLineEdit* DocE;
    QPushButton* DocBtn;
    QLineEdit* CabE;
    QPushButton* CabBtn;
    QLineEdit* PlaE;
    QLineEdit* GivKreE;
    QLineEdit* StfE;
    QPushButton* StfBtn;
    QLineEdit* PrcE;
    QComboBox* CurCB;
    QComboBox* PmtCB;
    QCheckBox* BlackCB;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

    // The kind chosen by a click on the radio group (0..3).
    void KindClick(int kind);

protected:
    void showEvent(QShowEvent* event) override;
    bool Validate() override;

private:
    void ApplyNewDefaults();
    void ShowNames();
    void ShowKind();
    TQuery& Q();
    bool FDefaultsApplied = false;
};
