#pragma once

#include <QDialog>

#include <memory>

class QTableView;
class TQuery;
class TQueryModel;

// "Выбор рабочего места": the workplaces granted to the logged-in user.
class TArmSelForUForm : public QDialog
{
    Q_OBJECT
public:
    explicit TArmSelForUForm(QWidget* parent = nullptr);
    ~TArmSelForUForm() override;

    TQuery& ArmsForUSelQuery() { return *FQuery; }
    QTableView* ArmsG;
    // OPE_NO of the chosen row; 0 when there is none.
    double ChosenOpeNo();

private:
    std::unique_ptr<TQuery> FQuery;
    TQueryModel* FModel;
};
