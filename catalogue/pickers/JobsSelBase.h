#pragma once

// What the two services pickers share: the search bar, the tariff, "Только действующие", the
// group tree on the left with its path bar, the services grid and the division and room filters
// under "Адресация". The set picker (JobsSet.h) and the single picker (JobsSel.h) add their own
// parts and build the services statement from Filter().

#include "catalogue/pricelist/JobsForm.h"
#include "catalogue/pickers/JobsSelData.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QVBoxLayout;
class QHBoxLayout;

class TJobsPickForm : public QDialog
{
    Q_OBJECT
public:
    TJobsPickForm(TDatabase& db, bool single, QWidget* parent = nullptr);

    // The input tariff (0: every tariff); shows its name.
    void SetTariff(qint64 tariffNo);
    qint64 Tariff() const { return FTariff; }

    // "InitRefreshAll": both lists.
    void InitRefreshAll();
    void RefreshGroups();
    virtual void RefreshJobs() = 0;

    // Double click on a group: into it, or one level up from "[..]".
    void WalkGroup(int row);
    qint64 CurrentGroup() const;
    // The filter of the services list as the boxes stand.
    TPickJobsFilter Filter() const;

    const QList<TServicePick>& Jobs() const { return FJobs; }
    // The current service row (an empty pick when there is none).
    TServicePick CurrentJob() const;

    QPushButton* SearchBtn;
    QLineEdit* SearchE;
    QComboBox* ModeCB;
    QCheckBox* ByGroupChk;
    QLineEdit* TrfE;
    QPushButton* TrfBtn;
    QPushButton* TrfClearBtn;
    QCheckBox* ValidChk;
    QLabel* PathL;
    QLabel* GroupsCaptionL;
    QTableWidget* GroupsGrid;
    QLabel* JobsCaptionL;
    QTableWidget* JobsGrid;
    QCheckBox* ByDivChk;
    QLineEdit* DivE;
    QPushButton* DivBtn;
    QCheckBox* ChildChk;
    QCheckBox* ByCabChk;
    QLineEdit* CabE;
    QLineEdit* CabCodeE;
    QPushButton* CabBtn;

    qint64 DivNo = 0;
    qint64 CabNo = 0;
    TJobsNav Nav;
    QString GroupsOrder = QStringLiteral("JLI_CODE");
    QString JobsOrder = QStringLiteral("JOB_DENOTE");

protected:
    void showEvent(QShowEvent* event) override;
    // Last set-up of the first showing, before both lists are filled.
    virtual void BeforeFirstRefresh() {}
    // Reads the statement into the services rows, keeping the current service when it is still
    // listed; the caller fills its grid from Jobs() and gets the row to make current.
    int LoadJobs(const TBuiltSql& sql);
    // Runs a refresh, showing a database error as a message.
    void Guarded(const std::function<void()>& work);
    // Lays the picker out: the top bar, `middle` (the lists) and a bottom row of the address box,
    // the OK button captioned `okText` and "О&тмена".
    void PlaceParts(QWidget* middle, const QString& okText, QPushButton*& okBtn,
                    QPushButton*& cancelBtn);

    // The layout parts the pickers place: the top bar, the left (groups) and the address box.
    QHBoxLayout* TopBar;
    QWidget* GroupsPanel;
    QWidget* AddressBox;
    TDatabase& FDb;
    bool FSingle;
    bool FShown = false;
    bool FRefreshing = false;

private:
    struct TGroupRow
    {
        qint64 No = 0;
        QString Code;
        QString Name;
        int Childs = 0;
        int Color = 0;
    };
    void ShowPath();
    void PickTariffClick();
    void PickDivClick();
    void PickCabClick();
    qint64 FTariff = 0;
    QList<TGroupRow> FGroups;
    QList<TServicePick> FJobs;
};

// The name of a tariff ("" for 0 or an unknown key).
QString TariffNameOf(TDatabase& db, qint64 tariffNo);
