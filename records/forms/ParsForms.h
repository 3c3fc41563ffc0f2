#pragma once

// The editors of state parameters (TPasForm), template forms (TParListForm) and form rows
// (TPilForm), each on the single-record edit protocol.

#include "core/ui/EditorForm.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TQuery;
class TRichEditor;

// The kinds of parameter lists (PLITYPES) by their code, each as an item of the box with its key.
void AddListKinds(QComboBox* box);

class TPasForm : public TEditorForm
{
    Q_OBJECT
public:
    explicit TPasForm(QWidget* parent = nullptr);
    ~TPasForm() override;

    QPlainTextEdit* PasNameE;
    QCheckBox* ViewTextB;
    QCheckBox* ViewTableB;
    QCheckBox* PasTypeZB;
    QLineEdit* PasCodeE;
    QLineEdit* PasNoE;
    QComboBox* UnitC;
    QPushButton* ColorBtn;
    QLineEdit* ValMinE;
    QLineEdit* ValMaxE;
    QButtonGroup* TypeG;
    QCheckBox* UseDictB;
    QLineEdit* DictE;
    QPushButton* DictBtn;
    QLineEdit* ObjCodeE; // "Объект:": code for quick entry
    QLineEdit* ObjNameE;
    QPushButton* ObjBtn; // "Выбор объекта лечения"
    QLineEdit* DivE;
    QPushButton* DivBtn;
    QPushButton* DivClearBtn;
    QLineEdit* CabE;
    QPushButton* CabBtn;
    QPushButton* CabClearBtn;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

    // The dictionary chosen (its form's key); 0 unticks "Использовать справочник".
    void SetDictionary(double pliNo);
    // PAS_OBJ_NO from the objects picker (cancel keeps it), or from a typed code (an unknown code
    // clears it).
    void ObjBtnClick();
    void SetObjectByCode(const QString& code);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void done(int result) override;
    bool Validate() override;

private:
    TQuery& Udi();
    void InitNewParameter();
    void ShowFormatAndDictionary();
    void ShowLinks();
    void SetView();
    bool FInitialised = false;
    bool FShowing = false;
};

class TParListForm : public TEditorForm
{
    Q_OBJECT
public:
    explicit TParListForm(QWidget* parent = nullptr);
    ~TParListForm() override;

    QLineEdit* PliNameE;
    QLineEdit* PliCodeE;
    QLineEdit* PliNoE;
    QComboBox* KindC;
    QComboBox* ExcelC;
    QLineEdit* KeywordE;
    QCheckBox* ValidB;
    QCheckBox* ViewTextB;
    QCheckBox* ViewTableB;
    QCheckBox* PliTypeZB;
    QLineEdit* DivE;
    QPushButton* DivBtn;
    QPushButton* DivClearBtn;
    QLineEdit* CabE;
    QPushButton* CabBtn;
    QPushButton* CabClearBtn;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

protected:
    void showEvent(QShowEvent* event) override;
    bool Validate() override;

private:
    TQuery& Udi();
    void ShowLinks();
    bool FShowing = false;
};

class TPilForm : public TEditorForm
{
    Q_OBJECT
public:
    // On the shared single-record query of PARLIS unless another is given.
    explicit TPilForm(QWidget* parent = nullptr, TQuery* udi = nullptr);
    ~TPilForm() override;

    QLineEdit* PilNoE;
    QLineEdit* PilPasNoE;
    QLineEdit* PasNameE;
    QPushButton* PasBtn;
    QLineEdit* PilRowE;
    QLineEdit* PilC1E;
    QLineEdit* PilC2E;
    QLineEdit* PilCxE;
    QLineEdit* Word1E;
    QLineEdit* Word2E;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

protected:
    void showEvent(QShowEvent* event) override;
    bool Validate() override;

private:
    TQuery* FUdi;
};

// A template value or rich-text record of the window's current parameter; the parameter's type
// decides the one value group shown.
class TPrvForm : public TEditorForm
{
    Q_OBJECT
public:
    explicit TPrvForm(QWidget* parent = nullptr, TQuery* udi = nullptr);
    ~TPrvForm() override;

    int ParameterType() const { return FType; }
    QLineEdit* ParameterE;
    QLineEdit* PrvCodeE;
    QLabel* NoTypeL = nullptr;
    QPlainTextEdit* ValStrE = nullptr; // type 1
    QLineEdit* TitleE = nullptr;       // type 2
    TRichEditor* Editor = nullptr;     // type 2
    QPushButton* OpenBtn = nullptr;
    QPushButton* SaveAsBtn = nullptr;
    QLineEdit* NumberE = nullptr; // type 3
    QLineEdit* DateE = nullptr;   // type 4
    QPushButton* CalendarBtn = nullptr;
    QCheckBox* ViewTextB;
    QCheckBox* ViewTableB;
    QCheckBox* PrvTypeZB;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

    // "Открыть...": an RTF file replaces the body; an empty title takes the file's name.
    bool OpenRtfFile(const QString& fileName = {});

protected:
    void showEvent(QShowEvent* event) override;
    bool Validate() override;

private:
    TQuery* FUdi;
    double FPasNo = 0;
    int FType = 0;
    bool FShowing = false;
};

// An Excel form: its code, name, workbook in the templates folder and the start of a report.
class TEreForm : public TEditorForm
{
    Q_OBJECT
public:
    explicit TEreForm(QWidget* parent = nullptr, TQuery* udi = nullptr);
    ~TEreForm() override;

    QLineEdit* EreNoE;
    QLineEdit* EreCodeE;
    QLineEdit* EreNameE;
    QLineEdit* EreFileE;
    QLineEdit* RowStartE;
    QLineEdit* ColStartE;
    QWidget* StartPicture;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

protected:
    bool Validate() override;

private:
    TQuery* FUdi;
};

// One cell of an Excel form: the parameter whose value stands at (row, column).
class TEpaForm : public TEditorForm
{
    Q_OBJECT
public:
    explicit TEpaForm(QWidget* parent = nullptr, TQuery* udi = nullptr);
    ~TEpaForm() override;

    QLineEdit* EpaNoE;
    QLineEdit* EpaPasNoE;
    QLineEdit* PasNameE;
    QPushButton* PasBtn;
    QLineEdit* EpaRowE;
    QLineEdit* EpaColE;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

protected:
    void showEvent(QShowEvent* event) override;
    bool Validate() override;

private:
    TQuery* FUdi;
};
