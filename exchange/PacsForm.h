/*
 * Declares a window that owns its queries and shows them through models in three grids, and a
 * small editor it opens for one package row. The key from CurrentPackage ties the lists and the
 * package commands together.
 */
#pragma once

// The window "Обмен данными" (TPacsForm, registry slot 41): exchange package definitions and
// their tables, the text export and import of a package's tables, clearing them; and the package
// editor TPacForm.

#include "core/ui/DictForm.h"

#include <QWidget>

#include <memory>

class QCheckBox;
class QLabel;
class QPushButton;
class QTableView;
class TQuery;
class TQueryModel;

constexpr int PacsSlot = 41;

class TPacForm : public TDictEditor
{
    Q_OBJECT
public:
    explicit TPacForm(TQuery& udi, QWidget* parent = nullptr);
};

class TPacsForm : public QWidget
{
    Q_OBJECT
public:
    explicit TPacsForm(QWidget* parent = nullptr);
    ~TPacsForm() override;

    void RefreshAll();
    bool AddPackage();
    bool EditPackage();
    bool DeletePackage();
    void AddTables();
    void RemoveTables();
    void ExportToText();
    void ImportFromText();
    void ExportToDump();
    void ImportFromDump();
    void ClearTables();

    qint64 CurrentPackage() const;
    // These three accessors hand out the live queries behind the grids: the references die with
    // the window, and moving or closing a query also affects what CurrentPackage and SelectedKeys
    // return.
    TQuery& Packages() { return *FPacs; }
    TQuery& PackageTables() { return *FPacTabs; }
    TQuery& AvailableTables() { return *FTabs; }

    QLabel* PacsP;
    QLabel* PacTabsP;
    QLabel* TabsP;
    QTableView* PacsGrid;
    QTableView* PacTabsGrid;
    QTableView* TabsGrid;
    QPushButton* ExpTxtBtn;
    QPushButton* ExpDmpBtn;
    QPushButton* ImpTxtBtn;
    QPushButton* ImpDmpBtn;
    QCheckBox* UpdateCB;
    QCheckBox* AskCB;

protected:
    void changeEvent(QEvent* event) override;

private:
    void RefreshTables();
    QVector<qint64> SelectedKeys(QTableView* grid, TQuery& query, const QString& keyField) const;

    std::unique_ptr<TQuery> FPacs;
    std::unique_ptr<TQuery> FPacTabs;
    std::unique_ptr<TQuery> FTabs;
    // Used by the package editor alone; the other three queries feed the grids.
    std::unique_ptr<TQuery> FUdi;
    TQueryModel* FPacsModel = nullptr;
    TQueryModel* FPacTabsModel = nullptr;
    TQueryModel* FTabsModel = nullptr;
};

void RegisterPacsWindow();
