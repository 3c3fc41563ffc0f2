#pragma once

// "Биоконтроль и учет рабочего времени": registration of arrivals and departures by fingerprint
// or by the employee's password, the journal of arrivals and departures with the difference from
// the working hours, and the fingerprint samples of the staff. "Результат идентификации" shows
// whom a registration was written for.

#include "finance/biometrics/BiosData.h"

#include <QDialog>
#include <QWidget>

#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTableWidget;

class TBioInfoForm : public QDialog
{
    Q_OBJECT
public:
    TBioInfoForm(TDatabase* db, double perNo, const QDateTime& when, int type,
                 QWidget* parent = nullptr);

    QLabel* HeadL;
    QLabel* PhotoL;
    QLabel* LastNameL;
    QLabel* FirstNameL;
    QLabel* MiddleNameL;
    QLabel* DateL;
    QLabel* TimeL;
    QLabel* TypeL;
    QPushButton* OKBtn;
};

class TBiosForm : public QWidget
{
    Q_OBJECT
public:
    explicit TBiosForm(QWidget* parent = nullptr, TDatabase* db = nullptr);
    ~TBiosForm() override;

    TBiosDM& Data() { return *FDm; }

    // "Регистрация"
    QLineEdit* UserNameE;
    QPushButton* PasswordBtn;
    QLineEdit* PasswordE;
    QPushButton* ManInBtn;
    QPushButton* ManOutBtn;
    QPushButton* ScanInBtn;
    QPushButton* ScanOutBtn;
    QRadioButton* SplitRB;
    QRadioButton* JointRB;
    QRadioButton* TypeBmpRB;
    QRadioButton* TypeWsqRB;
    QRadioButton* TypeDatRB;
    // "Биосканер"
    QLabel* ScannerNameL;
    QPushButton* InitBtn;
    QLabel* ImageL;
    QLabel* QualityL;
    QLabel* StageL;
    QPushButton* ScanBtn;
    QPushButton* SaveSampleBtn;
    QPushButton* IdentifyBtn;
    QPushButton* CancelWaitBtn;
    QPlainTextEdit* ResultM;
    // Pages
    QTabWidget* PageC;
    // "Журнал"
    QCheckBox* PeriodCB;
    QLineEdit* DateFromE;
    QLineEdit* DateToE;
    QPushButton* CalFromBtn;
    QPushButton* CalToBtn;
    QPushButton* PickDayBtn;
    QPushButton* PrevDayBtn;
    QPushButton* NextDayBtn;
    QPushButton* SearchBtn;
    QCheckBox* ColorCB;
    QLabel* JournalL;
    QTableWidget* JournalG;
    // "Образцы"
    QLineEdit* SearchE;
    QComboBox* SearchTypeCB;
    QPushButton* RefreshBtn;
    QLabel* PersonsL;
    QTableWidget* PersonsG;
    QCheckBox* ByPersonCB;
    QLabel* SamplesL;
    QTableWidget* SamplesG;
    QPushButton* NewSampleBtn;
    QPushButton* DeleteSampleBtn;
    QLabel* SampleImageL;

    // Commands.
    void InitBtnClick();
    void ScanBtnClick();
    void IdentifyBtnClick();
    void ScanRegister(int type);
    void PasswordBtnClick();
    void ManRegister(int type);
    void SaveSampleBtnClick();
    void DeleteSampleBtnClick();
    void RebuildJournal();
    void RebuildPersons();
    void RebuildSamples();
    void JournalTitleClick(int column);
    void PersonsTitleClick(int column);

    // The result of the last identification or password check.
    bool Found() const { return FFound; }
    double IdentifiedPerNo() const { return FPerNo; }
    double PasswordPerNo() const { return FPasswordPerNo; }
    QString JournalOrder() const { return FJournalOrder; }
    double CurrentPerNo() const;
    qint64 CurrentPicNo() const;

    static inline const QString NotIdentifiedIn =
        QStringLiteral("ИДЕНТИФИКАЦИЯ НЕ ВЫПОЛНЕНА. ПРИХОД НЕ ЗАРЕГИСТРИРОВАН.");
    static inline const QString NotIdentifiedOut =
        QStringLiteral("ИДЕНТИФИКАЦИЯ НЕ ВЫПОЛНЕНА. УХОД НЕ ЗАРЕГИСТРИРОВАН.");
    static inline const QString WrongPasswordText =
        QStringLiteral("Неверный пароль. Повторите ввод или обратитесь к администратору системы.");
    static inline const QString NoAuthText =
        QStringLiteral("Неверный пароль. Аутентификация не выполнена.");

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // Runs a reader command: the commands wait while a finger is awaited, and a failure of the
    // reader ends the command with its message. False when it failed.
    bool Reader(const std::function<void()>& command);
    void SetWaiting(bool waiting);
    void ShowImage(const QImage& image);
    void PageChanged(int index);
    void UpdateButtons();
    void WriteRegistration(double perNo, int type, const QString& how);
    void ShowSamplePicture();

    std::unique_ptr<TBiosDM> FDm;
    std::unique_ptr<IFingerprintReader> FReader;
    bool FWaiting = false;
    bool FFound = false;
    double FPerNo = 0;
    double FPasswordPerNo = 0;
    QString FJournalOrder = QStringLiteral("IOU_DATE DESC");
    bool FJournalDesc = false;
    QString FPersonsOrder = QStringLiteral("PER_FULL_NAME");
    bool FPersonsBuilt = false;
};

// Registers the window in the forms registry (slot 5, BiosAction).
void RegisterBiosWindow();
