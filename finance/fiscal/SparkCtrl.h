#pragma once

// "Фискальный регистратор": TSparkForm, the modal control panel of the fiscal register. It
// prepares the device (access key of the chosen mode, port, options, clerk), opens and closes the
// register's session, prints the shift and accumulated reports, opens the cash drawer and prints
// test receipts, all on the driver that SparkInit made. The two access keys are settings
// ("Spark/NonFiscalKey", "Spark/FiscalKey"), never shown or written to the journal.

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class TSparkForm : public QDialog
{
    Q_OBJECT
public:
    explicit TSparkForm(QWidget* parent = nullptr);

    void RefreshState();
    void InitSparkBtnClick();
    void DeinitSparkBtnClick();
    void SetOptionsBtnClick();
    void StartSessionBtnClick();
    void EndSessionBtnClick();
    void OpenDrawerBtnClick();
    int LastError() const { return FLastError; }

    QRadioButton *FiscalRB, *NonFiscalRB;
    QLineEdit *PortE, *DeskE, *ClerkE, *PasswordE;
    QCheckBox *CacheCB, *BarcodeCB;
    QLabel* PasswordL;
    QPushButton *InitSparkBtn, *DeinitSparkBtn, *SetOptionsBtn, *StartSessionBtn, *EndSessionBtn,
        *X1Btn, *Z1Btn, *X2Btn, *Z2Btn, *Test1Btn, *Test2Btn, *FullTestBtn, *DrawerBtn, *ExitBtn;

protected:
    void showEvent(QShowEvent* event) override;

private:
    class IFiscalDriver* Driver();
    bool Told(int code, const QString& prefix);
    int FLastError = 0;
};

// The access key of a mode, from the settings (the register's configuration values by default).
QString SparkAccessKey(bool fiscal);

// Registers the panel (the main window's "Настройка фискального регистратора...") and the driver's
// creation after login, and after the settings are stored, when the private setting
// "Инициализировать драйвер ФР Spark" is on.
void RegisterSparkPanel();
