#pragma once

// "Статистика по рекламе": persons and organisations by advertising group and source, with
// totals, sorting by a column title and text export.

#include "finance/statistics/AdvsData.h"

#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class TDatabase;
class TSlsGrid;

constexpr int AdvsSlot = 4;

class TAdvsForm : public QWidget
{
    Q_OBJECT
public:
    explicit TAdvsForm(QWidget* parent = nullptr, TDatabase* db = nullptr);

    // Rebuilds the two lists of the active page.
    void RefreshPage();
    // The active page's two lists with their titles and totals, as the export writes them.
    QString PageText() const;

    QCheckBox* ByDateCB = nullptr;
    QLineEdit* FromEdit = nullptr;
    QLineEdit* ToEdit = nullptr;
    QPushButton* RefreshBtn = nullptr;
    QPushButton* ExportBtn = nullptr;
    QTabWidget* Pages = nullptr;
    TSlsGrid* Grids[4] = {};
    QLabel* Captions[4] = {};
    QLabel* Totals[4] = {};

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void Build(int list);
    void Sort(int list, int column);
    void Export();
    TDatabase* FDb;
    QString FSort[4];
    bool FDesc[4] = {};
    bool FStale[2] = {true, true};
};

void RegisterAdvsWindow();
