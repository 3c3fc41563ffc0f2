#pragma once

// The requisition-invoice (OSB_TYPE "GIV"): materials issued from one store to a room, a
// specialist or a workplace. Its header window TOsbGivForm "Требование - накладная (выдача)" with
// the store's lot list, the issue panel, the distribution over lots and the electronic permission
// of the issue; its line window TOsfGivForm "Требование и выдача со склада".
//
// Its twins share the window: the consumption act (OUT, TOsbOutForm) takes what a specialist or a
// room holds, lot by lot, and the write-off act (GIO, TOsbGioForm) issues and writes off in one
// line. The kind of distribution tells them apart.

#include "warehouse/documents/LotDistribution.h"
#include "warehouse/documents/OsbBase.h"
#include "warehouse/documents/OsfLine.h"

#include "core/report/Report.h"

class QCheckBox;
class QRadioButton;

// Rights of the issue.
namespace IssueRights {
constexpr int Permit = 100016;           // may give the electronic permission
constexpr int PermitAnyone = 100017;     // may name anyone as the one who permitted
constexpr int Issue = 100081;            // may mark the issue once it is permitted
constexpr int IssueUnpermitted = 100082; // may mark the issue without a permission
} // namespace IssueRights

// What a new issue line starts with, from the header and the issue panel: the line window and
// the one-click insert write the same values.
struct TIssueLineDefaults
{
    TDistributionKind Kind = TDistributionKind::Issue; // which quantities the line carries
    QDate Date;
    double OsbNo = 0;
    double WarNo = 0;
    double CabNo = 0;
    double DocNo = 0;
    QString PlaNum;
    double PmtNo = 0;
    double StfNo = 0;
    double Quantity = 0;
    double Prc = 0;
    double CurNo = 0;
    double ParNo = 0;
    double Nds = 0;
    QString SubAcc;
    // "Контроль остатков": an issue from a lot stays within the lot's stock, a consumption within
    // what its holder has on hand of it.
    bool ControlStock = false;
    // The consumption act's holder whose stock is counted: the room ("В кабинете") or the
    // specialist.
    bool AtRoom = false;
};

// The requisition-invoice's list of the sending store's lots that have lines (:DivNo), with the
// store's code (DIV_CODE) and their received and issued sums and what lies in the store
// (SUM_DEB, SUM_GIV, SUM_AVAIL) as the database keeps them (StoredStock.h); `filter` adds
// conditions ("  and (...)\n" lines) on the lot and its material; `order` is made unique by the
// lot's key.
QString StoreLotsSql(const QString& filter, const QString& order);

class TOsbGivForm : public TOsbBaseForm
{
    Q_OBJECT
public:
    TOsbGivForm();
    ~TOsbGivForm() override;
    TDistributionKind Kind() const { return FKind; }

    QLineEdit* FrOrgE;
    QPushButton* FrOrgBtn;
    QLineEdit* DivE;
    QPushButton* DivBtn;
    QLabel* DivNoL;
    QLineEdit* FrPerE;
    QPushButton* FrPerBtn;
    QLineEdit* ToOrgE;
    QPushButton* ToOrgBtn;
    QLineEdit* ToPerE;
    QPushButton* ToPerBtn;
    QLineEdit* CabE;
    QPushButton* CabBtn;
    QLabel* CabCodeL;
    QLineEdit* Per1E;
    QPushButton* Per1Btn;
    QLineEdit* Per2E;
    QPushButton* Per2Btn;
    QLineEdit* Per3E;
    QPushButton* Per3Btn;
    QPushButton* PermitBtn;
    QRadioButton* FifoRB;
    QRadioButton* LifoRB;
    QPushButton* DistributeBtn;
    QPushButton* NormBtn;
    QLineEdit* TotalE;
    // The consumption act's "Курс у.е.:" and its rate button (null elsewhere).
    QLineEdit* UsdRateE = nullptr;
    QPushButton* RateBtn = nullptr;
    QLineEdit* NdsE;
    QLineEdit* NewSubAccE;
    QTableView* GroupsGrid;
    QCheckBox* ByDivCB;
    QTableView* LotsGrid;
    QCheckBox* ByGroupCB;
    QLineEdit* SearchE;
    QComboBox* SearchKindCB;
    QLineEdit* QtyE;
    QCheckBox* ToCabCB;
    QCheckBox* ToSpecCB;
    QCheckBox* ToPlaCB;
    QLineEdit* PlaE;
    QCheckBox* ControlCB;
    QCheckBox* QuickCB;
    QPushButton* IssueBtn;
    QAction* MarkAct;
    // The consumption act's choice of holder: "У специалиста" or "В кабинете" (null elsewhere).
    QRadioButton* AtSpecRB = nullptr;
    QRadioButton* AtCabRB = nullptr;

    TQuery& Lots() { return *FLots; }
    TQuery& Groups() { return *FGroups; }
    // Rebuilds the store's lot list (search, group, order), keeping the current lot.
    void RefreshLots();
    // Rebuilds the material groups (those of the store with "По складу" ticked).
    void RefreshGroups();
    // "Добавить по нормативу": one line per consumption norm of a picked service.
    bool AddNorms();
    // The issue panel after a move in the lot list.
    void LotMoved();
    // "Выдать из партии": one line of the current lot, stored at once with "Быстрый ввод" ticked.
    bool IssueFromLot();
    // "&Разнести по партиям": the lines without lot over the list's lots (all lines, or the
    // selected ones only; none selected then does nothing).
    bool DistributeLines(bool selectedOnly = false);
    // "&Открепить от партий": the selected lines (or the current one) lose their lot (and, in the
    // consumption act, their store).
    bool DetachLines();
    // The header's specialist (or room, `room`) changed with lines: every line goes to `holder`;
    // false when "Контроль остатков" refused it (said), and then no line changed.
    bool MoveLinesToHolder(bool room, double holder);
    // "Удалить...": the write-off deletes the selected lines (or the current one).
    // "Изменить...": the lot list follows the changed line.
    bool UpdateLine() override;
    bool DeleteLine() override;
    // "Взять установленные в системе текущие курсы валют": OSB_USD_RATE := the rate of 101.
    void TakeUsdRate();
    // "Отметить выдачу по &всем записям".
    bool MarkIssue();
    // "Разрешить": the user's person permits the issue.
    bool Permit();
    // "Склад:": lines move to the new store unbound (`asked`: the user agreed already).
    void ChangeStore(double divNo, const QString& name, bool asked = false) override;
    // The issue rights after the window opened or the permission changed.
    void UpdateIssueRights();
    // The print of the document as it stands: the M-11, or the act.
    TReportDocument BuildPrint();

protected:
    explicit TOsbGivForm(TDistributionKind kind);
    void ApplyTypeDefaults() override;
    void ShowHeaderNames() override;
    bool RequiredFilled() override;
    QString RequiredMessage() const override;
    TEditorFactory LineEditor() override;
    QString LinesSql() const override;
    QString LinesCaption() const override;
    QList<QPair<QString, QString>> LineColumns() const override;
    TMoveHalf MoveHalf() override;
    void LockHeaderControls() override;
    void WriteTotals(const TStockDocTotals& totals) override;
    QStringList TotalFields() const override;
    bool DeleteQuestion() override;
    void showEvent(QShowEvent* event) override;

private:
    QString QuantityColumn() const;
    bool StoreChangeMovesLines();
    // Runs the statement (its key :No) on the selected lines (or the current one) after the
    // question; the lines and lots are refreshed and the header counts as changed. With
    // `checkDates` a line of an earlier day is left for a holder of right 100084.
    bool RunOnSelectedLines(const QString& question, const QString& sql, bool checkDates = false);
    // The checks and presets before a line insert; false when something is missing.
    bool PrepareLine(TIssueLineDefaults& d);
    bool InsertPreparedLine(bool quick);
    // "Контроль остатков" with the current lot out of stock (or no lot at all): no insert.
    bool InsertBlocked();
    // The distribution's lots of the `lines`' materials locked (in key order, to the store of the
    // run) and their availability read again from the stored lines.
    void RecountUnderLocks(TDatabase* db, const QList<TDistLine>& lines, QList<TDistLot>& rows);
    std::unique_ptr<TQuery> FLots;
    TQueryModel* FLotsModel = nullptr;
    std::unique_ptr<TQuery> FGroups;
    TQueryModel* FGroupsModel = nullptr;
    QString FLotOrder = QStringLiteral("STUFF_NAME, PAR_STF_PRC");
    QString FLotDirection; // of a title's order
    TIssueLineDefaults FPending;
    TDistributionKind FKind;
    QLabel* FrPerL = nullptr;
    QGroupBox* FToGroup = nullptr;
    QGroupBox* FWhoGroup = nullptr;
    QGroupBox* FIssueGroup = nullptr;
    QAction* FDistributeSelectedAct = nullptr;
    // "Добавить из &партии" and the Insert key, which follow the issue button.
    QList<QAction*> FInsertActs;
};

// The consumption act (OSB_TYPE "OUT") "Расходная накладная".
class TOsbOutForm : public TOsbGivForm
{
    Q_OBJECT
public:
    TOsbOutForm() : TOsbGivForm(TDistributionKind::Consumption) {}
};

// The write-off act (OSB_TYPE "GIO") "Акт списания (выдача + расход)".
class TOsbGioForm : public TOsbGivForm
{
    Q_OBJECT
public:
    TOsbGioForm() : TOsbGivForm(TDistributionKind::WriteOff) {}
};

// The line window of the requisition-invoice ("Требование и выдача со склада"), the consumption
// act ("Расход материала или оборудования") and the write-off act ("Списание (выдача и расход)")
// over the stock module's line row; the kind of the defaults chooses.
class TOsfGivForm : public TOsfLineForm
{
    Q_OBJECT
public:
    explicit TOsfGivForm(const TIssueLineDefaults& defaults);

    // "Всего:" (the write-off's "Выдано:"): the issued quantity, or the consumed one in the
    // consumption act.
    QLineEdit*& GivE = QtyE;
    // The write-off's "Списано:" and "Списано = Выдано" (null elsewhere).
    QLineEdit* KreE = nullptr;
    QPushButton* EqualBtn = nullptr;

protected:
    void ApplyNewDefaults() override;
    void FirstShown() override;
    void QuantityEdited() override;
    bool RequiredFilled() override;
    bool Validate() override;

private:
    // "Контроль остатков": the lot still holds what the line takes (said when not). Counted under
    // the lot's lock, which the line's store keeps to its commit.
    bool StockCovers();
    TIssueLineDefaults FDefaults;
};

// What a line of the kind takes from its lot under "Контроль остатков": the store's stock, or
// for a consumption what its holder (the room with `atRoom`, else the specialist) has on hand; a
// consumption line without that holder takes from nobody's count (no lot then).
TLotTake LineTake(const TIssueLineDefaults& d);
// Every take a line counts under "Контроль остатков", whatever side the lot list shows: the
// store's stock of the lot, or for a consumption each holder the line names (the specialist and
// the room are both counted from the same lines, so a line that names both takes from both).
// Empty without a lot or a quantity.
QList<TLotTake> LineTakes(const TIssueLineDefaults& d);

// Writes a new issue line with the defaults; returns its key. Joins the open transaction. Under
// ControlStock what the line takes is counted under the lot's lock, held to the commit of the
// transaction (the caller stores the change at once; with no transaction open the line is
// committed here); a take beyond the stock writes nothing: 0, and `refusal` says why.
double InsertIssueLine(TDatabase* db, const TIssueLineDefaults& d, QString* refusal = nullptr);

void RegisterRequisitionInvoice();
void RegisterConsumptionAct();
void RegisterWriteOffAct();
