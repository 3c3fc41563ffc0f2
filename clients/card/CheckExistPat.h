#pragma once

// "ВНИМАНИЕ !": the warning shown before a new person card is stored when persons with the same
// last, first and second name exist. It lists them; OK stores the new person anyway, Cancel does
// not.

#include <QDialog>

class QPushButton;
class QTableView;
class TDatabase;
class TQuery;

class TCheckExistPatForm : public QDialog
{
    Q_OBJECT
public:
    // `persons` is open on the namesakes (PER_NO, PER_FULL_NAME, PER_BIRTH, PER_ADDRESS1,
    // PER_PHONE1); it must outlive the dialog.
    explicit TCheckExistPatForm(TQuery& persons, QWidget* parent = nullptr);

    QTableView* PatG;
    QPushButton* NoBtn;  // Cancel
    QPushButton* YesBtn; // OK
};

// Counts the namesakes of the person and, when there are any, shows the warning: true when the new
// person is to be stored (no namesakes, or "Да").
bool ConfirmNewPerson(TDatabase* db, const QString& lastName, const QString& firstName,
                      const QString& secondName);
