#pragma once

// The upgrade window: shown by the main window when the database is older than the program. The
// operator presses "Обновить..." and watches the log; the steps run in twelve batches; at the end
// a panel with "Выход" appears. The caller reads UpgradeDone after the modal loop.
//
// TCalcPliNoForm, "Дополнительное обновление, шаг 385": the deferred numbering of the template
// list rows (PARLIS.PIL_NO), run after the next connection.

#include <QDialog>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTableWidget;
class QWidget;
class TDatabase;
class TLibDM;

class TUpgForm : public QDialog
{
    Q_OBJECT
public:
    // `storedVersion`: PRE_VERSION as the main window read it.
    TUpgForm(QWidget* owner, TDatabase& db, int storedVersion);

    int UpgradeVersion = 0;
    bool UpgradeDone = false;

    QLineEdit* VerBaseE;
    QLineEdit* VerProgE;
    QPushButton* UpgBtn;
    QPlainTextEdit* Memo1;
    QWidget* CloseP;
    QLabel* Memo2;
    QPushButton* BitBtn1;

    // "Обновить...": runs the steps from the version in VerBaseE.
    void UpgBtnClick();

private:
    void AddLog(const QString& line);
    TDatabase& FDb;
    int FShownVersion;
};

class TCalcPliNoForm : public QDialog
{
    Q_OBJECT
public:
    TCalcPliNoForm(TDatabase& db, QWidget* parent = nullptr);

    QTableWidget* PliGrid;
    QProgressBar* ProgressBar;
    QPushButton* UpgBtn;
    QWidget* CloseP;
    QLabel* Memo1;
    QPushButton* BitBtn1;

    // Numbers the rows without a PIL_NO, each on its own; runs once (on the first showing).
    void UpgBtnClick();
    int Numbered() const { return FNumbered; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Fill();
    TDatabase& FDb;
    bool FStarted = false;
    int FNumbered = 0;
};
