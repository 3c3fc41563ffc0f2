#pragma once

// "Договор": the editor of a contract with its RTF text (filled from templates, previewed and
// printed) and its services priced by the contract's tariff with a payment coefficient KO.
// Shown by the edit protocol on the edit module's contracts query; the service lines it adds or
// removes belong to the editor's transaction, so a Cancel undoes them with the contract. A child
// editor that commits (a new client or organisation from the pickers) stores the lines written
// before it; then Cancel on a new contract removes its lines itself, and an existing contract
// keeps "Сумма" stored equal to the lines stored with every such commit.

#include "core/lib/BaseLibEdit.h"
#include "core/ui/EditorForm.h"

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTextEdit;
class TOrgGrid;
class TQuery;
class TTariffCombo;

class TDogForm : public TEditorForm
{
    Q_OBJECT
public:
    TDogForm();
    ~TDogForm() override;

    QLineEdit *IdE, *NameE, *NumberE, *DateSE, *DateFE, *PerE, *OrgE, *ProE;
    QPushButton *PerSelBtn, *OrgSelBtn, *PreviewBtn, *PrintBtn;
    QTabWidget* PageC;
    QTextEdit* TextE;
    QPlainTextEdit *ServiceM, *RestrictM;
    QPushButton *FillTmgBtn, *OpenFile1Btn;
    TTariffCombo* TarDBC;
    QPushButton *InsSetBtn, *InsJobBtn, *DelJobBtn, *RefreshBtn;
    TOrgGrid* OjbG;
    QLineEdit* KoE;
    QDoubleSpinBox *SumPayE, *SumNdsE;
    QComboBox* CurDBC;
    QPushButton *OKBtn, *CancelBtn;

    TQuery& Udi() { return *FUdi; }
    double CntNo();

    void InitRefreshOjbs();
    // "Сумма" := the services' total with KO, when the contract has services.
    void SumFromLines();
    // "Добавить ...": the services set picker, then the lines, then the repricing. Returns the
    // lines added.
    int InsSetBtnClick();
    bool DelJobBtnClick();
    // Reprices the lines to the contract's tariff and currency and refreshes them.
    void TarDBCCloseUp();
    void FillTmgBtnClick();
    bool OpenFile1BtnClick();
    void PreviewBtnClick();
    bool PrintBtnClick();
    void PerSelBtnClick();
    void OrgSelBtnClick();

protected:
    void showEvent(QShowEvent* event) override;
    bool Validate() override;

private:
    // What a child's commit and this editor's Cancel do with the lines written meanwhile.
    void GuardAgainstChildCommits();
    void StoreSumWithChildCommit();
    void NoteStoredContract();
    TQuery* FUdi;
    bool FGuarded = false;
    // The lines changed in this showing, and "Сумма" follows them.
    bool FLinesChanged = false;
    int FContinueHook = 0;
};

// The contract editor a window opens for the user's profile: the accommodation contract under
// KARVHOME, else TDogForm.
TEditorFactory ContractEditorForProfile();
