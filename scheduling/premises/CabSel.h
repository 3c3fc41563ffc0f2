#pragma once

// The division and room picker "Выбор подразделения или помещения". Its left half lists services,
// divisions and departments; its right half floors and zones, the rooms of the current floor and
// the places of the current room. After OK the caller reads the row last clicked in the premises
// lists (SelCabNo, SelCabName, SelCabCode) or the current rows of any list. Nothing is written.

#include <QDialog>

#include <memory>

class QPushButton;
class QRadioButton;
class QTableView;
class TQuery;
class TQueryModel;

class TCabSelForm : public QDialog
{
    Q_OBJECT
public:
    explicit TCabSelForm(QWidget* parent = nullptr);
    ~TCabSelForm() override;

    // The lists: services, divisions, departments, floors, rooms, places.
    TQuery& TabDis() const { return *FDis; }
    TQuery& TabDio() const { return *FDio; }
    TQuery& TabDip() const { return *FDip; }
    TQuery& TabCat() const { return *FCat; }
    TQuery& TabCan() const { return *FCan; }
    TQuery& TabCac() const { return *FCac; }

    // The row last clicked in any of the premises lists; 0 until one is clicked.
    double SelCabNo = 0;
    QString SelCabName;
    QString SelCabCode;

    QTableView* DisGrid;
    QTableView* DioGrid;
    QTableView* DipGrid;
    QTableView* CatGrid;
    QTableView* CanGrid;
    QTableView* CacGrid;
    QRadioButton* ByDepRB; // "По департаментам"
    QRadioButton* ByCabRB; // the divisions of the current room (caption by edition)
    QRadioButton* AllRB;   // "Все"
    QPushButton* RefreshBtn;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

    void InitRefreshAll();
    void InitRefreshDis();
    void InitRefreshDio();
    void InitRefreshDip();
    void InitRefreshCat();
    void InitRefreshCan();
    void InitRefreshCac();
    void ApplyEditionCaptions();
    // Makes the current row of a premises list the picked room.
    void CatGridCellClick();
    void CanGridCellClick();
    void CacGridCellClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Reload(TQuery& query, const QString& keyField);
    void PickRow(TQuery& query);

    std::unique_ptr<TQuery> FDis, FDio, FDip, FCat, FCan, FCac;
    bool FChained = false;
};

// Answers the library's room pickers with this form (installed once).
void InstallCabinetPicker();
