#pragma once

// The two lot pickers. TParSelForm "Выбор материала из партии на складе" lists lots with their
// store and on-hand balances, limited by store, material, lot number, group and a search, and
// makes new lots; TParCabSelForm "Выбор материала в помещении / кабинете" lists the lots present
// in one room with the room's balance. Both are shown modally by PickStoreLot and PickRoomLot
// (LotPick.h); the chosen row is read from the list query after OK.

#include "warehouse/lots/LotPick.h"
#include "warehouse/lots/ParSelSql.h"

#include <QDialog>

#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTableView;
class TQuery;
class TQueryModel;

// What both pickers share: the list query with its grid, the refresh that keeps the current lot,
// the sort by a column title, OK only on a row.
class TLotSelBase : public QDialog
{
    Q_OBJECT
public:
    explicit TLotSelBase(QWidget* parent);
    ~TLotSelBase() override;

    TQuery& TabQuery() { return *FTab; }
    QTableView* Grid;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

    // Rebuilds the statement, reopens the list and finds the previous lot again.
    void RefreshList();
    int RowCount() const { return FRows; }
    // The current row as a lot (the fields the list has).
    TLotPick CurrentLot();
    // OK, a click (store picker) or a double click (room picker) on a row.
    void OKBtnClick();

protected:
    virtual TStockSql BuildSql() = 0;
    virtual QString CaptionFor(int rows) = 0;
    virtual void SortBy(const QString& field) = 0;
    // What the picker keeps of the chosen row before it closes.
    virtual void TakeChoice() {}
    // The grid's columns: field, title.
    void ShowColumns(const QList<QPair<QString, QString>>& columns);
    std::unique_ptr<TQuery> FTab;
    TQueryModel* FModel = nullptr;

private:
    int FRows = 0;
    QList<QPair<QString, QString>> FColumns;
};

class TParSelForm : public TLotSelBase
{
    Q_OBJECT
public:
    explicit TParSelForm(QWidget* parent = nullptr);

    // Inputs before showing: the material and the store ("0": none).
    QString StfNoText = QStringLiteral("0");
    QString DivNoText = QStringLiteral("0");

    QCheckBox* DivCB;
    QLineEdit* DivE;
    QPushButton* DivBtn;
    QCheckBox* StfCB;
    QLineEdit* StfE;
    QPushButton* StfBtn;
    QLineEdit* ParNoE;
    QCheckBox* BlackCB;
    QLineEdit* SearchE;
    QComboBox* ModeCB;
    QRadioButton* GroupRB;
    QRadioButton* SubRB;
    QRadioButton* AllRB;
    QListWidget* GroupList;
    QListWidget* SubList;
    QComboBox* ExpiryCB;
    QPushButton* NewBtn;
    QPushButton* RefreshBtn;

    TParSelFilter Filter() const;
    // "Новая партия...": the lot editor with the filters as defaults; the new lot is found.
    void NewBtnClick();
    int ExpiryDays() const;

protected:
    void showEvent(QShowEvent* event) override;
    TStockSql BuildSql() override;
    QString CaptionFor(int rows) override;
    void SortBy(const QString& field) override;

private:
    void LoadGroups();
    void LoadSubGroups();
    double FDivNo = 0;
    double FStfNo = 0;
    QString FSort = QStringLiteral("STUFF_NAME");
    bool FDesc = false;
    bool FShown = false;
};

class TParCabSelForm : public TLotSelBase
{
    Q_OBJECT
public:
    explicit TParCabSelForm(QWidget* parent = nullptr);

    QString CabNoText = QStringLiteral("0"); // input
    double SumGivKre = 0;                    // output: the lot's quantity in the room

    QLabel* CabL;
    QLineEdit* SearchE;
    QComboBox* ModeCB;
    QCheckBox* GroupCB;
    QListWidget* GroupList;
    QCheckBox* PositiveCB;
    QCheckBox* BlackCB;

    TParCabSelFilter Filter() const;

protected:
    void showEvent(QShowEvent* event) override;
    TStockSql BuildSql() override;
    QString CaptionFor(int rows) override;
    void SortBy(const QString& field) override;
    void TakeChoice() override;

private:
    QString FCabCode;
    QString FSort = QStringLiteral("STUFF_NAME");
    bool FDesc = false;
};
