/*
 * A widget that keeps two queries, the models over them and the grids and buttons that show them.
 * The queries belong to the form through unique_ptr, while the controls and models are raw
 * pointers.
 */
#pragma once

// "SQL Монитор": the administrator's direct view of the database (rules in MonitorData).

#include <QWidget>

#include <memory>

class QComboBox;
class QLabel;
class QPushButton;
class QStandardItemModel;
class QTabWidget;
class QTableView;
class TQuery;
class TQueryModel;

class TMonitorForm : public QWidget
{
    Q_OBJECT
public:
    explicit TMonitorForm(QWidget* parent = nullptr);
    // TQuery is only forward-declared here, so the destructor has to be defined where the type is
    // complete; otherwise unique_ptr could not delete it.
    ~TMonitorForm() override;

    QLabel* TabP;
    QTableView* TabG;
    QLabel* DatP;
    QTabWidget* PageControl1;
    QWidget* DatTS;
    QTableView* DatG;
    QPushButton* EditBtn;
    QPushButton* DelBtn;
    QPushButton* ClearBtn;
    QWidget* SQLTS;
    QComboBox* SQLTextE;
    QPushButton* ExecBtn;
    QTableView* SQLG;
    QPushButton* RefreshBtn;
    QPushButton* ExportBtn;

    // The form keeps ownership, so a reference taken here must not outlive it.
    TQuery& TabQuery() { return *FTabQuery; }
    TQuery& TabDatQuery() { return *FTabDatQuery; }

    void RefreshAll();
    void ReloadRows();
    void ExecBtnClick();
    void ClearBtnClick();
    void EditCell(int row, int column);
    void DeleteRow();
    void RecreateSequences();
    void ShowNextKey();
    void ExportFields();

private:
    void OpenTables(double keepTabNo);
    double CurrentTabNo();
    QList<double> SelectedTabNos();

    std::unique_ptr<TQuery> FTabQuery;
    std::unique_ptr<TQuery> FTabDatQuery;
    TQueryModel* FTabModel;
    TQueryModel* FDatModel;
    QStandardItemModel* FSQLModel;
    QString FTabSort = QStringLiteral("TAB_NAME");
    QString FTabDir;
    QString FDatSort;
    QString FDatDir;
    QString FDatTable;
};
