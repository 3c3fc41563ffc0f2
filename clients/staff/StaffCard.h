#pragma once

// "Специалист:": the card of one staff member, and "Запись в трудовой книжке", the editor of one
// employment record. Both are shown through the edit protocol. The card keeps its own list of the
// member's employment records, so it works whichever window opened it; employment changes made in
// the card join the card's transaction and are stored or discarded with it. A cleared photo is a
// change of the edited record like any other. A child editor that commits (a new settlement or
// country from the address pickers) stores the employment rows written before it; Cancel on a new
// member then removes them, while an existing member keeps them.

#include "core/ui/EditorForm.h"

#include <memory>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTableView;
class TQuery;

class TDoctorForm : public TEditorForm
{
    Q_OBJECT
public:
    explicit TDoctorForm(QWidget* parent = nullptr);
    ~TDoctorForm() override;

    TQuery& Udi() { return FUdi; }
    TQuery& WorkQuery() { return *FWorks; }

    QTabWidget* PageControl;
    QLineEdit* LasNameE;
    QLineEdit* FirNameE;
    QLineEdit* SecNameE;
    QComboBox* SexCB;
    QLineEdit* BirthE;
    QLineEdit* PinE;
    QLineEdit* ZipE;
    QLineEdit* CountryE;
    QLineEdit* CityE;
    QLineEdit* Address1E;
    QLineEdit* Address2E;
    QLineEdit* Phone1E;
    QLineEdit* Phone2E;
    QLineEdit* Phone3E;
    QLineEdit* Phone4E;
    QDoubleSpinBox* StaffTarifE;
    QDoubleSpinBox* DocKoE;
    QDoubleSpinBox* MedKoE;
    QCheckBox* InclStatCB;
    QCheckBox* InclStarCB;
    QCheckBox* InclVisCB;
    QLabel* PhotoImage;
    QPushButton* LoadPhotoBtn;
    QPushButton* ClearPhotoBtn;
    QLineEdit* StaffCodeE;
    QLineEdit* DirDotE;
    QLineEdit* DirDocE;
    QPlainTextEdit* NotesM;
    QLineEdit* PosNameE;
    QLineEdit* DivNameE;
    QLineEdit* CabNameE;
    QLineEdit* CabCodeE;
    QLineEdit* RegDateE;
    QLineEdit* RegNameE;
    QLineEdit* ChangeDateE;
    QTableView* WorkG;
    QPushButton* InsWorkBtn;
    QPushButton* DelWorkBtn;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

    // The photo commands.
    bool LoadPhoto(const QString& fileName);
    void ClearPhoto();
    // The employment commands of the card; each marks the card changed when it changed a row.
    bool InsertWorkClick();
    bool UpdateWorkClick();
    bool DeleteWorkClick();
    void ReopenWorks();

protected:
    bool Validate() override;
    void AfterOk() override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void NameEdited();
    void ShowPhoto();
    void ShowPosition();
    void NewMemberDefaults();
    void StoreWithFirstWork();
    TQuery& FUdi;
    std::unique_ptr<TQuery> FWorks;
    std::unique_ptr<TQuery> FPosition;
    bool FShown = false;
    bool FRepairSet = false;
    int FContinueHook = 0;
};

class TWorkPerForm : public TEditorForm
{
    Q_OBJECT
public:
    explicit TWorkPerForm(QWidget* parent = nullptr);
    // The person of a new record, set by the card before the insert.
    static double NewPerNo;
    QLineEdit* StrE;
    QLineEdit* FinE;
    QLineEdit* PlaceE;
    QLineEdit* PosE;
    QLineEdit* NotesE;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

protected:
    bool Validate() override;
    void showEvent(QShowEvent* event) override;

private:
    TQuery& FUdi;
    bool FShownOnce = false;
};
