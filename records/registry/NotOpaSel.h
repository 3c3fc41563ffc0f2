#pragma once

// "Выбор запроса состояния": a record chosen as a state vector, whose value table the registry
// then shows beside the current record's.

#include "records/registry/NotsData.h"

#include <QDialog>

#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QTableView;
class TQuery;
class TQueryModel;

class TNotOpaSelForm : public QDialog
{
    Q_OBJECT
public:
    explicit TNotOpaSelForm(QWidget* parent = nullptr);
    ~TNotOpaSelForm() override;

    TNotsFilter Filter() const;
    void InitRefreshNot();
    void InitRefreshOpa();
    double NoteNo();
    QString NoteTitle();
    TQuery& NotQuery() { return *FNot; }
    TQuery& OpaQuery() { return *FOpa; }

    QCheckBox* PeriodCB;
    QLineEdit* FromE;
    QLineEdit* ToE;
    QCheckBox* IdCB;
    QComboBox* IdKindCmb;
    QLineEdit* IdE;
    QLabel* IdNoteL; // why the list is empty when the ID is no number
    QCheckBox* ZCB;
    QCheckBox* FCB;
    QLabel* NotL;
    QTableView* NotG;
    QLabel* OpaL;
    QTableView* OpaG;

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::unique_ptr<TQuery> FNot;
    std::unique_ptr<TQuery> FOpa;
    TQueryModel* FNotModel;
    TQueryModel* FOpaModel;
    QString FOrder = QStringLiteral("NOTE_NO");
    QString FDirection;
};
