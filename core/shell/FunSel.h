#pragma once

// "Выбор функции": the catalogue of rights and audit switches (FUNCTIONS) for other windows to
// pick from. Sorted by name at first; a click on a column title sorts by that column; F10 or the
// refresh button re-reads; a double click or OK closes with 1.

#include <QDialog>

class QTableWidget;

class TFunSelForm : public QDialog
{
    Q_OBJECT
public:
    explicit TFunSelForm(QWidget* parent = nullptr);

    // Re-reads the list, staying on the current function when it is still there.
    void Refresh();
    // Sorts by a column of the list: 0 FUN_NAME, 1 FUN_NO, 2 FUN_INDEX.
    void SortBy(int column);
    QString OrderColumn() const { return FOrder; }

    // The current row; 0 and empty when there is none.
    double FunNo() const;
    QString FunName() const;
    void SelectFunction(double funNo);

    QTableWidget* FunsG;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QString FOrder = QStringLiteral("FUN_NAME");
};
