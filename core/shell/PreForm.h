/*
 * Declares a tabbed dialog on top of TEditorForm whose controls are public, so code outside the
 * class can read and wire them directly, while page building, picture handling and colour handling
 * stay private. It works against a TPreDM held by reference and three queries: FUdi through a
 * plain pointer, and FBases and FBands, which the form owns.
 */
#pragma once

// "Настройки общие": the editor of the general settings row (PREFERENCES, key 100) on the settings
// module's single-record query, shown by TPreDM::InsPre / UpdPre / EditPre.

#include "core/ui/EditorForm.h"

#include <memory>

class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTableView;
class TPmtCombo;
class TLookupCombo;
class TPreDM;
class TQuery;
class TQueryModel;

class TPreForm : public TEditorForm
{
    Q_OBJECT
public:
    explicit TPreForm(TPreDM& pre, QWidget* parent = nullptr);
    // TQuery is only forward-declared here, so the destructor body must sit where TQuery is
    // complete; otherwise the unique_ptr members could not delete their queries.
    ~TPreForm() override;

    QTabWidget* PageControl;
    // "Общие"
    QLineEdit* OrgE;
    QLineEdit* BosE;
    QLineEdit* NurE;
    QLabel* PictImage;
    QPushButton* LoadPictBtn;
    QPushButton* SavePictBtn;
    QPushButton* ClearPictBtn;
    TPmtCombo* PmtCB;
    TPmtCombo* BnlPmtCB;
    TLookupCombo* CalcCurCB;
    TLookupCombo* BaseCurCB;
    QLineEdit* UetPrcE;
    QLineEdit* NdsE;
    QLineEdit* BaseNameE;
    QLineEdit* UcodeE;
    // "Внешние данные" and "Снимки"
    QLineEdit* DirTemsE;
    QLineEdit* DirDocsE;
    QLineEdit* DirFlexE;
    QLineEdit* DirPicE;
    QLineEdit* DirBioE;
    QLineEdit* DirPic2E;
    // "Клиенты"
    QLineEdit* PolE;
    QLineEdit* PasE;
    QLineEdit* DisPliE;
    QTableView* DisG;
    // "Счета"
    QLabel* PaidColorP;
    QLabel* NpaidColorP;
    // "Обмены"
    QTableView* BasG;
    QPushButton* EditBasBtn;
    QLabel* ImpModeL;
    QRadioButton* LocalRB;
    QRadioButton* RemoteRB;
    QComboBox* HostStringCB;
    // "Служебные"
    QLineEdit* StopE;
    QPushButton* ClearStopBtn;

    QPushButton* OKBtn;
    QPushButton* CancelBtn;

    // Dereferences without a null check, so FUdi must be set before the first call. The const
    // covers only the form: callers still get a modifiable query.
    TQuery& Udi() const { return *FUdi; }
    TQuery& BasesQuery() const { return *FBases; }

    // The server group follows the host string.
    void SetServerRemote(bool remote);
    void EditBase();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void BuildGeneralPage();
    void BuildExternalPage();
    void BuildClientsPage();
    void BuildInvoicesPage();
    void BuildPicturesPage();
    void BuildExchangePage();
    void BuildServicePage();
    void Prepare();
    void ShowPicture();
    void LoadPicture();
    void SavePicture();
    void ClearPicture();
    void ReloadDiscountBands();
    void ShowColour(QLabel* panel, const QString& field);
    void ChooseColour(QLabel* panel, const QString& field);

    // Held by reference, so the TPreDM must outlive the form.
    TPreDM& FPre;
    TQuery* FUdi;
    std::unique_ptr<TQuery> FBases;
    std::unique_ptr<TQuery> FBands;
    TQueryModel* FBasesModel;
    TQueryModel* FBandsModel;
    bool FPreparing = false;
};
