#pragma once

// "Выбор специалиста": the modal specialist picker. A caller may preset the division of the
// division filter, shows the dialog modally and, on result 1, reads the chosen member's key and
// names. OK is disabled while the list is empty; a cancelled picker changes nothing.

#include "clients/staff/StaffSql.h"

#include <QDialog>

#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class TQuery;

class TDocSelForm : public QDialog
{
    Q_OBJECT
public:
    explicit TDocSelForm(QWidget* parent = nullptr);
    ~TDocSelForm() override;

    // The division of the division filter; set before showing (0: the user's options decide).
    double DivNo = 0;
    double CabNo = 0;
    // The user's options that preset the division filter when the dialog is shown.
    TFilterOptions Options = TFilterOptions::FromSettings();

    TQuery& TabQuery() { return *FTab; }
    TDocSelState State() const;
    void InitRefreshQuery();
    // The chosen row (valid after result 1).
    double PerNo();
    QString FullName();

    QLineEdit* SearchE;
    QPushButton* SearchBtn;
    QComboBox* ModeCB;
    QCheckBox* ColorCB;
    QCheckBox* OnlyVisCB;
    QCheckBox* WithNaCB;
    QPushButton* NewBtn;
    QLabel* CaptionL;
    QCheckBox* DivCB;
    QLineEdit* DivNameE;
    QCheckBox* ChildCB;
    QCheckBox* CabCB;
    QLineEdit* CabNameE;
    QLineEdit* CabCodeE;
    QPushButton* CabBtn;
    QTableView* DocG;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

    bool NewClick();
    bool CabClick();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void UpdateOk();
    std::unique_ptr<TQuery> FTab;
    QString FSort = QStringLiteral("DIV_NAME, PER_FULL_NAME");
    bool FShown = false;
};

// The picker as other windows call it: the division preset in, the key and full name out. False
// (the values untouched) when cancelled.
struct TDocChoice
{
    double PerNo = 0;
    QString FullName;
    QString LasName;
    QString FirName;
    QString SecName;
};
bool SelectSpecialist(double divNo, TDocChoice& choice);
bool SelectSpecialist(double divNo, TDocChoice& choice, const TFilterOptions& options);

// Serves the specialist requests of the library (SelectDoc and the shared pickers) with this
// dialog.
void RegisterSpecialistPicker();
