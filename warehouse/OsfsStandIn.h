#pragma once

// The stock window of the main menu's "Общий учет материалов" until the stock overview is built:
// the stock module's lists of documents, lots and inventory rows, each with its commands.

#include <QWidget>

class QTabWidget;
class QTableView;
class TQuery;

class TOsfsStandInForm : public QWidget
{
    Q_OBJECT
public:
    explicit TOsfsStandInForm(QWidget* parent = nullptr);

    QTabWidget* Pages;
    QTableView* OsbGrid;
    QTableView* ParGrid;
    QTableView* WsfGrid;

    void NewReceipt();
    void OpenDocument();
    void DeleteDocument();
    // The selected inventory rows (or the current one) become lots.
    void ConvertInventory();

private:
    struct TPage
    {
        QTableView* Grid;
        class TQueryModel* Model;
        QList<QPair<QString, QString>> Columns;
    };
    QTableView* AddPage(const QString& title, TQuery& list,
                        const QList<QPair<QString, QString>>& columns,
                        const QList<QPair<QString, std::function<void()>>>& commands);
    void Reopen(TQuery& list);
    void ShowColumns();
    QList<QPair<TQuery*, TPage>> FPages;
};
