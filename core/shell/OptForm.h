#pragma once

// "Настройки частные ": the editor of one user's private settings row (OPTIONS) on the settings
// module's single-record query, shown by TPreDM::InsOpt / UpdOpt / EditOpt.

#include "core/ui/EditorForm.h"

class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class TLookupCombo;
class TPmtCombo;
class TPreDM;
class TQuery;

class TOptForm : public TEditorForm
{
    Q_OBJECT
public:
    explicit TOptForm(TPreDM& pre, QWidget* parent = nullptr);

    QTabWidget* PageControl;
    QLabel* UserL;
    QButtonGroup* ProfileRG;
    QWidget* ProfileBox;
    QLineEdit* DivE; // "Подразделение:", through the division picker (right 100022)
    QLineEdit* CabE;
    QPushButton* SetByStaffBtn;
    TPmtCombo* PmtCB;
    TLookupCombo* TrfCB;
    QLineEdit* PasE;
    QLineEdit* DivPerE;
    QComboBox* GridFontCB;
    QComboBox* LanfCB;
    QComboBox* LangCB;
    QLineEdit* NakOrgE;
    QLineEdit* NakPodE;
    QLineEdit* NakDivE; // "Склад:", the same picker
    QPushButton* OKBtn;
    QPushButton* CancelBtn;
    // The fiscal register's driver of this workstation (kept in this computer's per-user
    // settings; written, when changed, by the logged-in user's own settings window, and left
    // alone when an administrator edits another user's settings).
    QComboBox* SparkDriverCB;

    // The profile codes in the order of the radio group's items.
    static const QStringList& ProfileCodes();

    TQuery& Udi() const { return *FUdi; }
    // "Установить по штатному расписанию".
    void SetByStaff();

protected:
    void showEvent(QShowEvent* event) override;
    void AfterOk() override;

private:
    void BuildGeneralPage();
    void BuildOptionsPage();
    void BuildInvoicesPage();
    void BuildVisitsPage();
    void BuildStockPage();
    void BuildExternalPage();
    void BuildPicturesPage();
    void Prepare();
    void ShowNames();

    TPreDM& FPre;
    TQuery* FUdi;
    // The fiscal register's settings as this computer had them when the window was shown, and
    // whether the window edits the logged-in user's own row (only then are they this computer's
    // to change).
    QString FShownDriver;
    bool FOwnSettings = false;
};
