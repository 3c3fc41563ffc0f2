#pragma once

// "Договоры": the contracts of the clinic with their text, the invoices and payment operations
// tied to a contract, and the service programmes of the contracts with their services and
// clients. Contracts, programmes and clients in programmes are edited in modal editors through
// the edit protocol; the window itself writes only the links and the deletes.

#include "contracts/ContractsData.h"
#include "core/shell/Navigator.h"

#include <QDate>
#include <QPointer>
#include <QString>
#include <QWidget>

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QSplitter;
class QTabWidget;
class QTextEdit;
class TOrgGrid;
class TPatSelForm;

// The rows current in the browser, which the programme editors and the attaching picker read.
struct TConsCurrent
{
    double CntNo = 0;
    QString CntNumber;
    QDate CntDate;
    QDate CntExpDate;
    double CntTariffNo = 0;
    double CntOrgNo = 0;
    double EncNo = 0;
    QString EncNumber;
    QDate EncDate;
};
// False (and the rows left as they are) when the browser is not open.
bool ContractsCurrent(TConsCurrent& current);

class TContractsForm : public QWidget, public INavigatorFollower
{
    Q_OBJECT
public:
    explicit TContractsForm(QWidget* parent = nullptr);
    ~TContractsForm() override;

    // --- contracts ---
    QLabel* ConCaptionL;
    TOrgGrid* ConG;
    QPushButton *InsConBtn, *UpdConBtn, *DelConBtn;
    QMenu* ConPM;
    QAction *AddProItem, *RemProItem;
    QCheckBox *NumberCB, *OrgCB, *PerCB;
    QLineEdit *IdE, *OrgE, *PerE;
    QPushButton *OrgSelBtn, *PatSelBtn;
    QTabWidget* TabPC;
    QTextEdit* TextE;
    // --- invoices and payments ---
    QLabel *OrvCaptionL, *PsaCaptionL;
    TOrgGrid* OrvG;
    TOrgGrid* PsaG;
    QRadioButton *OrvByConRB, *OrvAllRB;
    QRadioButton *PsaByOrvRB, *PsaByConRB, *PsaAllRB;
    // --- programmes ---
    QLabel *EncCaptionL, *JliCaptionL, *JobCaptionL, *AttCaptionL;
    TOrgGrid* EncG;
    QCheckBox* EncByConCB;
    QMenu* EncPM;
    QAction* AutoByConItem; // ticks "По договору" on a click in the contracts
    TOrgGrid* JliGrid;
    QCheckBox* JliColorCB;
    QTabWidget* RightPC;
    QSplitter* EncSplitter;
    TOrgGrid* JobG;
    QCheckBox *JobByGroupCB, *JobValidCB;
    QPushButton *InsJobBtn, *JobDelBtn;
    TOrgGrid* AttG;
    QPushButton *UpdatePatientBtn, *InsPatBtn, *UpdPatBtn, *DelPatBtn;
    QPointer<TPatSelForm> PatPicker; // the attaching picker while it is open

    // The sort keys of the lists (a column title click sets them).
    QString ConOrder = QStringLiteral("CNT_NUMBER, CNT_DATE");
    QString EncOrder = QStringLiteral("ENC_NUMBER, ENC_FROM_DATE");
    QString AttOrder = QStringLiteral("PER_FULL_NAME");
    QString JobOrder = QStringLiteral("JOB_DENOTE");
    QString JliOrder = QStringLiteral("JLI_CODE");
    double FilterOrgNo = 0;
    double FilterPerNo = 0;

    void RefreshAll();
    void RefreshCon();
    void RefreshOrv();
    void RefreshPsa();
    void RefreshEnc();
    void RefreshAtt();
    void RefreshJli();
    void RefreshJob();
    void NavigatorRefresh() override { RefreshAll(); }

    TConsCurrent Current();

    bool InsConBtnClick();
    bool UpdConBtnClick();
    bool DelConBtnClick();
    bool AddProItemClick();
    bool RemProItemClick();
    void OrgSelBtnClick();
    void PatSelBtnClick();
    // A click in the contracts grid (ticks "По договору" of the programmes when so set).
    void ConGCellClick();

    bool InsEncBtnClick();
    bool UpdEncBtnClick();
    bool DelEncBtnClick();
    int InsJobBtnClick();
    bool JobDelBtnClick();
    // Opens the attaching picker (non-modal); null when there is no programme.
    TPatSelForm* InsPatBtnClick();
    bool UpdPatBtnClick();
    bool DelPatBtnClick();
    bool UpdatePatientBtnClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void ConChanged();
    void OrvChanged();
    void EncChanged();
    void JliChanged();
    void LoadText();
    void RightPCChange();
    TConFilters Filters() const;
    int FBatch = 0;
    bool FShown = false;
    QList<int> FJliSizes;
};

// Registers the browser (slot 6), the record opener "TDogForm", the project editor of the
// navigator and the contract windows' pickers.
void RegisterContractsWindows();
