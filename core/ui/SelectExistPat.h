#pragma once

#include <QDialog>

class QTableView;
class TQuery;
class TQueryModel;

// "ВНИМАНИЕ !": several person cards carry the surname, first name and patronymic of imported
// data. Shows the namesakes of an open query (CountSamePersons leaves it so) for the user to pick
// the one the data belong to.
class TSelectExistPatForm : public QDialog
{
    Q_OBJECT
public:
    explicit TSelectExistPatForm(TQuery& persons, QWidget* parent = nullptr);

    // The chosen person (the current row), 0 when there is none.
    double SelectedPerson() const;

    QTableView* PersGrid;

private:
    TQuery& FPersons;
    TQueryModel* FModel;
};

// Shows the window modally over the query; the chosen person, or 0 when the user closed it.
double SelectExistingPerson(TQuery& persons);
