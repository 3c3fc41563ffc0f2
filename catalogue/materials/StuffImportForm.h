#pragma once

// "Импорт справочника материалов": the dialog of the workbook import of the materials window. It
// names the file, the sheet and the rows to read, and whether the new materials take the group's
// key before their code and join the group or subgroup current in the window.

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class TDatabase;

class TImpStfsForm : public QDialog
{
    Q_OBJECT
public:
    // `group` and `sub`: the group and subgroup current in the materials window (0: none).
    TImpStfsForm(TDatabase& db, qint64 group, qint64 sub, QWidget* parent = nullptr);

    // "Импорт...": asks, reads the rows and writes them; true when the import ran (its result and
    // the skipped rows are shown).
    bool Import();

    QLineEdit* FileE = nullptr;
    QPushButton* FileBtn = nullptr;
    QLineEdit* SheetE = nullptr;
    QLineEdit* FromE = nullptr;
    QLineEdit* ToE = nullptr;
    QLabel* RowL = nullptr;
    QCheckBox* CodePlusGroupChk = nullptr;
    QCheckBox* GroupChk = nullptr;
    QCheckBox* SubChk = nullptr;
    QProgressBar* Progress = nullptr;
    QPushButton* ImportBtn = nullptr;
    QPushButton* ExitBtn = nullptr;

private:
    void ChooseFile();

    TDatabase& FDb;
    qint64 FGroup;
    qint64 FSub;
};
