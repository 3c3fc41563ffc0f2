#pragma once

// The editors of the diagnoses window: "Диагноз", "Группа диагнозов" and "Услуга по стандарту".
// Each works on a record (DiasData.h) and stores it when OK gives 1; a refusal keeps the editor
// open with the record as typed.

#include "catalogue/diagnoses/DiasData.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;

// What a new record is bound to when the window's filters are on (0: nothing).
struct TDiaPresets
{
    qint64 DivNo = 0;
    qint64 CabNo = 0;
};

class TDiaForm : public QDialog
{
    Q_OBJECT
public:
    TDiaForm(TDatabase& db, TDiaRecord& record, QWidget* parent = nullptr);

    QPlainTextEdit* NameE;
    QLineEdit* CodeE;
    QLineEdit* IdE;
    QLabel* ColorL;
    QPushButton* ColorBtn;
    QLabel* PicL;
    QPushButton* LoadPicBtn;
    QPushButton* SavePicBtn;
    QLineEdit* ObjE;
    QPushButton* ObjBtn;
    QLineEdit* DivE;
    QPushButton* DivBtn;
    QLineEdit* CabCodeE;
    QLineEdit* CabE;
    QPushButton* CabBtn;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

    void OKBtnClick();
    void LoadPicture();
    void SavePicture();
    bool Changed() const { return FChanged; }

private:
    void ShowPicture();
    void ShowColor();
    TDatabase& FDb;
    TDiaRecord& FRecord;
    bool FChanged = false;
};

class TDiaListForm : public QDialog
{
    Q_OBJECT
public:
    TDiaListForm(TDatabase& db, TDliRecord& record, QWidget* parent = nullptr);

    QLineEdit* NameE;
    QLineEdit* CodeE;
    QLineEdit* DivE;
    QPushButton* DivBtn;
    QLineEdit* CabCodeE;
    QLineEdit* CabE;
    QPushButton* CabBtn;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;
    void OKBtnClick();

private:
    TDatabase& FDb;
    TDliRecord& FRecord;
    bool FChanged = false;
};

class TJobDiaForm : public QDialog
{
    Q_OBJECT
public:
    TJobDiaForm(TDatabase& db, TJdiRecord& record, const QString& diaText,
                QWidget* parent = nullptr);

    QLineEdit* NameE;
    QPushButton* JobsBtn;
    QSpinBox* QntE;
    QLineEdit* DiaE;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;
    void OKBtnClick();
    void CancelBtnClick();
    void PickJob();

protected:
    void showEvent(QShowEvent* event) override;
    void reject() override;

private:
    TDatabase& FDb;
    TJdiRecord& FRecord;
    bool FChanged = false;
    bool FShown = false;
};

// Insert (record.No == 0) or edit through the editor; true when stored.
bool EditDia(TDatabase& db, QWidget* parent, TDiaRecord& record, const TDiaPresets& presets = {});
bool EditDli(TDatabase& db, QWidget* parent, TDliRecord& record, const TDiaPresets& presets = {});
bool EditJdi(TDatabase& db, QWidget* parent, TJdiRecord& record, const QString& diaText);

// Profile captions of the three editors.
QStringList DiaEditorCaptions(const QString& profileCode);
