#pragma once

// "Выбор пациента": the dialog through which other windows pick a client. It lists the persons
// marked as clients, searches them as the user types, may be narrowed to one organisation, and
// can create a new client on the spot. Callers use SelectPat: a start text and an organisation
// in, the client's key and name out; a cancelled pick leaves the caller's values as they were.

#include <QDate>
#include <QDialog>
#include <QString>
#include <QVariantMap>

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
};
TPatSelSql BuildPatSelSql(const TPatSelState& state, TEngine engine);

class TPatSelForm : public QDialog
{
    Q_OBJECT
public:
    explicit TPatSelForm(QWidget* parent = nullptr);
    ~TPatSelForm() override;

    // Set between creating and showing.
    QString StartText;
    double FilterOrgNo = 0;

    TQuery& TabQuery() { return *FTab; }
    void InitRefreshQuery();
    bool NewClient(); // "Новый..."
    void SortByColumn(int column);

    QLineEdit* SearchE;
    QComboBox* SearchTypeCB;
    QCheckBox* CompanyCB;
    QLineEdit* OrgE;
    QPushButton* OrgBtn;
    QRadioButton* ByWorkRB;
    QRadioButton* ByPayRB;
    QCheckBox* IncludeNACB;
    QLabel* CaptionL;
    QTableView* PatG;
    QLabel* MedMapL;
    QLabel* SaldoUsdL;
    QLabel* SaldoRubL;
    QLabel* ServiceToL;
    QPushButton* NewBtn;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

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

// Puts the client picker behind the library's shared picker routines (the Pat picker); every
// other picker is left to the provider installed before. Called once when the clients windows
// are registered.
void InstallClientPicker();
