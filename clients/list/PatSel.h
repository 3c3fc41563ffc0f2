#pragma once

// "Выбор пациента": the dialog through which other windows pick a client. It lists the persons
// marked as clients, searches them as the user types, may be narrowed to one organisation, and
// can create a new client on the spot. Callers use SelectPat: a start text and an organisation
// in, the client's key and name out; a cancelled pick leaves the caller's values as they were.

#include <QDate>
#include <QDialog>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>

#include "core/db/Dialect.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableView;
class TQuery;
class TQueryModel;

// The search types of the picker, in box order.
enum class TPatSelSearch { Name, Alias, MedCard, Address, Pin };

struct TPatSelState
{
    QString Text;
    TPatSelSearch Search = TPatSelSearch::Name;
    bool ByOrg = false; // "Компания:"
    bool ByWorkplace = true; // "По месту работы" (else "По оплачивающей. организ.")
    double OrgNo = 0;
    bool IncludeSystem = false;    // "Включая N/A"
    bool ShowPayMethod121 = false; // right 100000
    QString Order = QStringLiteral("PER_FULL_NAME");
};
struct TPatSelSql
{
    QString Text;
    QVariantMap Params;
    // Said to the user when the PIN typed is not a number (the list is then empty).
    QString NotANumber;
};
TPatSelSql BuildPatSelSql(const TPatSelState& state, TEngine engine);

// Modes of the picker: a modal choice, or (shown non-modally) every click adds the clicked client
// to the owner's current service programme or complex examination.
enum class TPatPickMode { Choose = 0, Programme = 1, Examination = 2 };

// The service programme clients are added to, and its contract (mode 1).
struct TPatSelProgramme
{
    double EncNo = 0;
    QString EncNumber;
    QString CntNumber;
    QDate CntExpDate;
    double CntTariffNo = 0;
    double CntOrgNo = 0;
};
// The complex examination clients are added to (mode 2).
struct TPatSelExam
{
    double LliNo = 0;
    QString LliName;
};

// The client clicked in the picker.
struct TPatSelRow
{
    double PerNo = 0;
    QString FullName;
    double TrfNo = 0; // PER_TRF_NO
    double PmtNo = 0; // PER_PMT_NO
};
// Adds the client to the programme (a new ATTACHMENTS row with the client's tariff and payment
// method) and writes the contract onto the client, in one transaction. A client already in the
// programme is reported and nothing is written. The new key goes to `attNo`.
bool AttachToProgramme(const TPatSelProgramme& programme, const TPatSelRow& row,
                       double* attNo = nullptr);
// Adds the client to the complex examination (a new LABORATORY row); a client already there is
// reported and nothing is written. The new key goes to `labNo`.
bool AttachToExam(const TPatSelExam& exam, const TPatSelRow& row, double* labNo = nullptr);

class TPatSelForm : public QDialog
{
    Q_OBJECT
public:
    explicit TPatSelForm(QWidget* parent = nullptr);
    ~TPatSelForm() override;

    // Set between creating and showing.
    QString StartText;
    double FilterOrgNo = 0;
    TPatPickMode PickMode = TPatPickMode::Choose;
    // Modes 1 and 2: the owner's current programme or examination at the moment of the click
    // (false: none), and what the owner does after a client was added (reopen its list on the
    // new row's key).
    std::function<bool(TPatSelProgramme&)> CurrentProgramme;
    std::function<bool(TPatSelExam&)> CurrentExam;
    std::function<void(double perNo, double newKey)> Attached;

    TQuery& TabQuery() { return *FTab; }
    void InitRefreshQuery();
    bool NewClient(); // "Новый..."
    void SortByColumn(int column);
    // A click on the current row: chooses it (mode 0, or any mode shown modally), else adds it to
    // the owner's programme or examination. True when chosen or added.
    bool RowClicked();

    QLineEdit* SearchE;
    QComboBox* SearchTypeCB;
    QCheckBox* CompanyCB;
    QLineEdit* OrgE;
    QPushButton* OrgBtn;
    QRadioButton* ByWorkRB;
    QRadioButton* ByPayRB;
    QCheckBox* IncludeNACB;
    QLabel* CaptionL;
    QLabel* NoteL; // what is wrong with the search text, when something is
    QTableView* PatG;
    QLabel* MedMapL;
    QLabel* SaldoUsdL;
    QLabel* SaldoRubL;
    QLabel* ServiceToL;
    QPushButton* NewBtn;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;
    QPushButton* ExitBtn; // "&Выход", mode 2

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void UpdateDetails();
    void UpdateOk();
    std::unique_ptr<TQuery> FTab;
    TQueryModel* FModel = nullptr;
    TPatSelState FState;
    QString FPrefix;
    bool FRefreshing = false;
};

struct TPatPick
{
    double PerNo = 0;
    QString FullName;
    QDate ServiceTo; // PER_PASPORT_DATE, "Обслуживание до:"
};
// Shows the picker modally; on OK fills the pick and returns true. Cancelled, the pick is left
// as it was.
bool SelectPat(const QString& startText, double filterOrgNo, TPatPick& pick);

// Registers the client picker as the one window of the Pat picker kind, which every caller
// (TLibDM.SelectPat, the editors of other subsystems) opens through RunPicker.
void InstallClientPicker();
