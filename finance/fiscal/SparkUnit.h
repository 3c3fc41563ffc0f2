#pragma once

// The fiscal register. Every receipt of the system (the payment editor's, the course receipt, the
// food order receipt, the register panel's test receipt) goes through the operations of this unit
// over one driver object per run, behind IFiscalDriver: the calls, arguments and results of the
// register's driver. Quantities are sent in thousandths and amounts in kopecks (a decimal amount
// times 1000 or 100, a half to the even neighbour); tender type 8 is the only one used.
//
// No driver for a real register exists on this platform. The journal driver stands in: it takes
// every call, keeps the session state, answers 0 and appends each call with its arguments to a
// text journal in the user's data folder; the journal has no fiscal meaning. The recording fake
// serves the tests.

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class IFiscalDriver
{
public:
    virtual ~IFiscalDriver() = default;
    // 4: a session is open; 101: the device is ready for receipts.
    virtual int GetDeviceInfo(int info) = 0;
    virtual int StartDocument(int docType, int department, qint64 number, const QString& clerk) = 0;
    virtual int Item(qint64 quantity, qint64 price, const QString& name, int department) = 0;
    virtual void TextLine(const QString& text) = 0;
    virtual void AbsoluteCorrectionText(double amount, const QString& text) = 0;
    virtual int Tender2(qint64 amount, int tenderType, const QString& text1,
                        const QString& text2) = 0;
    virtual void EndDocument() = 0;
    virtual QString GetErrorComment(int code) = 0;
    // The panel's calls.
    virtual int SetAccessKey(const QString& key) = 0;
    virtual int SetDeviceOpt(int option, int value) = 0;
    virtual int InitDevice() = 0;
    virtual int SetClerk(const QString& clerk) = 0;
    virtual int StartSession(const QString& clerk, int deskNo) = 0;
    virtual int EndSession() = 0;
    virtual int OpenDrawer() = 0;
    virtual int PrintReport(int report) = 0;
    virtual int TestPrinter(int test) = 0;
    virtual int DeinitDevice() = 0;
};

// --- the unit's state
// ----------------------------------------------------------------------------- The driver object
// (null until SparkInit creates it), the clerk passed with every document (set by the panel's
// device initialisation) and the ready flag (GetDeviceInfo 101).
IFiscalDriver* SparkDriver();
QString& SparkClerk();
bool& SparkReady();
// Releases the driver (the panel's deinitialisation; program end).
void SparkRelease();

// Which driver SparkInit creates: the workstation's setting "Spark/Driver" ("journal" or empty),
// chosen in the private settings window. Tests install a factory of their own; an empty one puts
// the setting back in charge.
using TFiscalDriverFactory = std::function<std::unique_ptr<IFiscalDriver>()>;
void SetFiscalDriverFactory(TFiscalDriverFactory factory);
QString FiscalDriverSetting();
void SetFiscalDriverSetting(const QString& name);
// The clerk the panel's device initialisation names: the short name (last name and initials) of
// the person linked to the logged-in user; empty when there is none.
QString SparkUserClerk();

// Creates the driver once (a second call keeps it); without one says "Драйвер Spark не
// установлен..." and leaves the ready flag as it was. Then sets the ready flag.
void SparkInit();
// SparkInit when the user's private setting "Инициализировать драйвер ФР Spark" (OPT_SPARK) is
// ticked, with the driver of the settings (a driver of another choice is let go first); nothing,
// and no word about a driver, when it is not. The clerk waits for the device's initialisation on
// the register's panel (SparkUserClerk then).
void SparkInitByOption();
// After the settings were stored: SparkInitByOption again when the option or the driver changed
// since it last ran, so that the choice works without a new login.
void SparkFollowSettings();
// The login's step: no clerk until the device is initialised, SparkInitByOption, and
// SparkFollowSettings whenever the settings module of this login stores the settings.
void SparkStartByLogin();

// --- operations
// ------------------------------------------------------------------------------------ A decimal
// amount in kopecks and a quantity in thousandths (a half to the even neighbour).
qint64 SparkCents(double amount);
qint64 SparkThousandths(double quantity);

// Each returns the driver's code (0 success); a code other than 0 of StartDocument, Item and
// Tender2 (the register refused the payment) is told with the driver's comment. Without a driver,
// -1 and a message.
int SparkStartDocument(int docType, int department, qint64 number);
int SparkAddItem(qint64 quantity, qint64 price, int department, const QString& name);
int SparkTender(qint64 amount, int tenderType);
void SparkEndDocument();

// The payment editor's receipt: type 1 a sale of one item of `amount`, tendered with the cash
// handed in (the amount when none was typed); types 4, 5, 6 a tender of `amount`; types 2 and 3
// an empty document. A failed start ends the sequence; a failure inside the open document still
// ends it, and so does a driver call that throws (told, -1). The clerk goes with the document as
// it stands, empty before the device's initialisation: a register that needs one refuses the
// document with its own code, which is told. Returns the first code other than 0, else 0. The
// same holds for the receipts below.
int SparkPrintCheck(int docType, int department, qint64 number, double amount, double cashIn,
                    const QString& text);

// A sale of several lines (the course receipt and the food order receipt): an empty text line,
// the items, the correction that brings their sum to the amount to pay, the tender of that amount.
struct TSparkItem
{
    double Quantity = 1;
    double Price = 0;
    QString Name;
};
struct TSparkSale
{
    qint64 Number = 0;
    QList<TSparkItem> Items;
    double ToPay = 0;
    QString CorrectionText = QStringLiteral("/*СКИДКА"); // the food order's: "/СКИДКА"
};
int SparkPrintSale(const TSparkSale& sale);
// The panel's test receipt: one item "Товар 1" of 1.00, 10.00 tendered in cash.
int SparkPrintTestCheck();

// --- drivers -------------------------------------------------------------------------------------
// Appends "time<TAB>call<TAB>arguments" lines to a journal; access keys are never written.
class TJournalFiscalDriver : public IFiscalDriver
{
public:
    // Empty: "fiscal-journal.txt" in the user's data folder.
    explicit TJournalFiscalDriver(const QString& fileName = QString());
    QString FileName() const { return FFileName; }

    int GetDeviceInfo(int info) override;
    int StartDocument(int docType, int department, qint64 number, const QString& clerk) override;
    int Item(qint64 quantity, qint64 price, const QString& name, int department) override;
    void TextLine(const QString& text) override;
    void AbsoluteCorrectionText(double amount, const QString& text) override;
    int Tender2(qint64 amount, int tenderType, const QString& text1, const QString& text2) override;
    void EndDocument() override;
    QString GetErrorComment(int code) override;
    int SetAccessKey(const QString& key) override;
    int SetDeviceOpt(int option, int value) override;
    int InitDevice() override;
    int SetClerk(const QString& clerk) override;
    int StartSession(const QString& clerk, int deskNo) override;
    int EndSession() override;
    int OpenDrawer() override;
    int PrintReport(int report) override;
    int TestPrinter(int test) override;
    int DeinitDevice() override;

private:
    int Write(const QString& call, const QStringList& args = {});
    QString FFileName;
    bool FSession = false;
};

// For tests: records each call as "Call(arg, arg)"; a call named in Results answers that code.
class TRecordingFiscalDriver : public IFiscalDriver
{
public:
    QStringList Calls;
    QMap<QString, int> Results; // by call name, e.g. "Tender2" -> 5
    QMap<int, int> DeviceInfo{{4, 0}, {101, 1}};

    int GetDeviceInfo(int info) override;
    int StartDocument(int docType, int department, qint64 number, const QString& clerk) override;
    int Item(qint64 quantity, qint64 price, const QString& name, int department) override;
    void TextLine(const QString& text) override;
    void AbsoluteCorrectionText(double amount, const QString& text) override;
    int Tender2(qint64 amount, int tenderType, const QString& text1, const QString& text2) override;
    void EndDocument() override;
    QString GetErrorComment(int code) override;
    int SetAccessKey(const QString& key) override;
    int SetDeviceOpt(int option, int value) override;
    int InitDevice() override;
    int SetClerk(const QString& clerk) override;
    int StartSession(const QString& clerk, int deskNo) override;
    int EndSession() override;
    int OpenDrawer() override;
    int PrintReport(int report) override;
    int TestPrinter(int test) override;
    int DeinitDevice() override;

private:
    int Record(const QString& name, const QStringList& args = {});
};
