/*
 * Owns the program's single fiscal driver and prints receipts through it. At login, and when the
 * relevant settings change, the driver is created from a test's factory or from the setting, and
 * the choice is remembered so that a different one replaces it. Receipt functions convert amounts
 * to whole cents and thousandths, open a document, run its lines and payment inside InDocument,
 * and close it whatever happens. They return 0 on success, the driver's code on a refusal, and -1
 * when there is no driver or it threw. Two drivers follow: one appends each call to a text file,
 * the other records calls in memory with results set beforehand.
 */
#include "finance/fiscal/SparkUnit.h"

#include "core/db/Query.h"
#include "core/db/SharedQueries.h"
#include "core/lib/Lookups.h"
#include "core/lib/Paths.h"
#include "core/shell/FiscalSettings.h"
#include "core/shell/MainState.h"
#include "core/shell/PreData.h"
#include "core/ui/Dialogs.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QSettings>
#include <QTextStream>

#include <cmath>
#include <functional>

namespace {

// The only owner of the driver; the pointers given out by SparkDriver() are valid until this is
// reset or assigned.
std::unique_ptr<IFiscalDriver>& Driver()
{
    static std::unique_ptr<IFiscalDriver> driver;
    return driver;
}

TFiscalDriverFactory& Factory()
{
    static TFiscalDriverFactory factory;
    return factory;
}

// What the driver was made by ("*" a test's factory, else the setting), and the settings that
// SparkInitByOption last ran with.
QString& DriverChoice()
{
    static QString choice;
    return choice;
}

QString& AppliedSettings()
{
    static QString applied;
    return applied;
}

// A factory outranks the setting, and all factories share the mark "*", so exchanging one factory
// for another does not count as a new choice.
QString CurrentDriverChoice()
{
    return Factory() ? QStringLiteral("*") : FiscalDriverSetting();
}

// Counts as off while the settings are not loaded, have no row or lack the field, so no driver is
// created before the option can really be read.
bool SparkOptionOn()
{
    TPreDM* pre = PreDM();
    return pre && pre->TabOptQuery().Active() && !pre->TabOptQuery().IsEmpty() &&
           pre->TabOptQuery().HasField(QStringLiteral("OPT_SPARK")) &&
           pre->TabOptQuery().FieldByName(QStringLiteral("OPT_SPARK")).AsInteger() == 1;
}

// Joins everything that decides whether and how the driver starts. With the option on, a test's
// factory and user 12 it is "1|*|12"; a change in any of the three parts makes SparkFollowSettings
// act.
QString SettingsSignature()
{
    return (SparkOptionOn() ? QStringLiteral("1|") : QStringLiteral("0|")) + CurrentDriverChoice() +
           u'|' + QString::number(MainState().UserNo, 'f', 0);
}

// A half to the even neighbour, on the decimal value the amount was typed as.
qint64 RoundScaled(double value, double scale)
{
    // Binary fractions can put a typed half slightly off: 1.015 * 100 comes out just below 101.5,
    // and plain rounding would give 101. The tolerance recognises the half, the lower neighbour
    // 101 is odd, and the result is 102.
    const double scaled = value * scale;
    const double frac = std::fabs(scaled - std::trunc(scaled));
    if (std::fabs(frac - 0.5) < 1e-7) {
        // floor() keeps the rule valid below zero: -2.5 has the lower neighbour -3, which is odd,
        // so the result is -2.
        const double lower = std::floor(scaled);
        return qint64(std::fmod(lower, 2.0) == 0 ? lower : lower + 1);
    }
    return qint64(std::nearbyint(scaled));
}

// Returns true when the caller must stop, having already shown the message.
bool NoDriver()
{
    if (Driver())
        return false;
    ShowError(QStringLiteral("Karvelin - Spark: Драйвер фискального регистратора не "
                             "инициализирован."));
    return true;
}

// Needs an existing driver, as the explanation comes from it; callers pass a code the driver has
// just returned.
void TellCode(const QString& prefix, int code)
{
    ShowError(prefix + QString::number(code) + QStringLiteral(": ") +
              Driver()->GetErrorComment(code));
}

} // namespace

IFiscalDriver* SparkDriver()
{
    return Driver().get();
}

QString& SparkClerk()
{
    static QString clerk;
    return clerk;
}

// Holds the last known answer to query 101. Whoever releases the driver must clear it separately,
// because SparkRelease does not.
bool& SparkReady()
{
    static bool ready = false;
    return ready;
}

void SparkRelease()
{
    Driver().reset();
}

// Only stores the factory; it is used the next time SparkInit finds no driver, and an existing
// driver stays until then.
void SetFiscalDriverFactory(TFiscalDriverFactory factory)
{
    Factory() = std::move(factory);
}

// Trimmed and lower-cased, so the comparison in SparkInit does not depend on how the setting was
// typed.
QString FiscalDriverSetting()
{
    return QSettings().value(FiscalSettings::DriverKey).toString().trimmed().toLower();
}

void SetFiscalDriverSetting(const QString& name)
{
    QSettings().setValue(FiscalSettings::DriverKey, name);
}

// Builds the short name of the logged-in user's person record. An empty result means that there is
// no person number, no database or no such record, and the panel then treats the clerk as unnamed.
QString SparkUserClerk()
{
    const double per = MainState().UserPerNo;
    if (per <= 0 || !MainDatabase())
        return QString();
    TQuery q(&RequireMainDatabase());
    q.SetSql(QStringLiteral("select PER_LAS_NAME, PER_FIR_NAME, PER_SEC_NAME from PERSONS where "
                            "PER_NO = :P"));
    q.SetParam(QStringLiteral("P"), per);
    q.Open();
    if (q.Eof())
        return QString();
    return MakeShortName(q.Fields(0).AsString(), q.Fields(1).AsString(), q.Fields(2).AsString())
        .trimmed();
}

// Creates the driver only if there is none, so repeated calls keep the existing object and just
// read its readiness again. An unknown driver name creates nothing and ends with the message.
void SparkInit()
{
    if (!Driver()) {
        // Remembered at creation, so SparkInitByOption can later tell whether this driver still
        // matches the settings.
        DriverChoice() = CurrentDriverChoice();
        if (Factory())
            Driver() = Factory()();
        else if (FiscalDriverSetting() == FiscalSettings::JournalDriver)
            Driver() = std::make_unique<TJournalFiscalDriver>();
        if (!Driver()) {
            ShowError(QStringLiteral("Драйвер Spark не установлен. Установите драйвер или снимите "
                                     "опцию \"Настройки частные / Инициализировать драйвер ФР "
                                     "Spark\""));
            return;
        }
    }
    SparkReady() = Driver()->GetDeviceInfo(101) != 0;
}

void SparkInitByOption()
{
    // Recorded before any outcome is known: a failed start is not retried, and its message not
    // repeated, each time the settings are stored unchanged.
    AppliedSettings() = SettingsSignature();
    if (!SparkOptionOn())
        return;
    // SparkInit keeps an existing driver, so one made by another choice has to be released first
    // or the new choice would have no effect.
    if (Driver() && DriverChoice() != CurrentDriverChoice()) {
        SparkRelease();
        SparkReady() = false;
    }
    SparkInit();
}

// Storing settings that have nothing to do with the register leaves the signature equal, and the
// working driver is not disturbed.
void SparkFollowSettings()
{
    if (SettingsSignature() != AppliedSettings())
        SparkInitByOption();
}

void SparkStartByLogin()
{
    // Becomes null by itself when the settings module is destroyed, so a new module is connected
    // after a later login, while the same one is not connected twice.
    static QPointer<TPreDM> followed;
    // The clerk is named by the device's initialisation on the register's panel; the one the last
    // login initialised is not this user's.
    SparkClerk().clear();
    SparkInitByOption();
    TPreDM* pre = PreDM();
    if (pre && pre != followed) {
        QObject::connect(pre, &TPreDM::SettingsChanged, pre, &SparkFollowSettings);
        followed = pre;
    }
}

qint64 SparkCents(double amount)
{
    return RoundScaled(amount, 100);
}

qint64 SparkThousandths(double quantity)
{
    return RoundScaled(quantity, 1000);
}

// Opens a document with the shared clerk. A code other than 0 has already been shown and means
// that no document is open, so callers return without closing one.
int SparkStartDocument(int docType, int department, qint64 number)
{
    if (NoDriver())
        return -1;
    const int code = Driver()->StartDocument(docType, department, number, SparkClerk());
    if (code != 0)
        TellCode(QStringLiteral("Karvelin - Spark: Открытие документа не прошло. Ошибка "), code);
    return code;
}

// Quantity is in thousandths and price in cents: one piece at 2.50 is 1000 and 250. The driver's
// Item takes the name before the department, the reverse of the order here.
int SparkAddItem(qint64 quantity, qint64 price, int department, const QString& name)
{
    if (NoDriver())
        return -1;
    const int code = Driver()->Item(quantity, price, name, department);
    if (code != 0)
        TellCode(QStringLiteral("Karvelin - Spark: Добавление позиции чека не прошло. Ошибка "),
                 code);
    return code;
}

// The amount is in cents, like the prices. The two text arguments of the driver's call are left
// empty.
int SparkTender(qint64 amount, int tenderType)
{
    if (NoDriver())
        return -1;
    const int code = Driver()->Tender2(amount, tenderType, QString(), QString());
    if (code != 0)
        TellCode(QStringLiteral("Karvelin - Spark: Оплата по чеку не прошла. Ошибка "), code);
    return code;
}

void SparkEndDocument()
{
    if (Driver())
        Driver()->EndDocument();
}

namespace {

// The receipt may go out: a driver. The clerk is the register's to judge: it goes with the
// document as it stands, and a register that needs one answers with its own code. Refused here
// before the device's initialisation, a cash payment whose course its store closed would never
// get its receipt.
bool ReceiptAllowed()
{
    return !NoDriver();
}

// Runs the calls of an open document and ends it whatever happens: a driver that throws is told
// and counts as a failure, and the register's document is closed all the same.
int InDocument(const std::function<int()>& calls)
{
    // Starts as a failure, so a throw inside calls() leaves -1 without any assignment in the
    // handlers.
    int code = -1;
    try {
        code = calls();
    } catch (const std::exception& e) {
        ShowError(QStringLiteral("Karvelin - Spark: Ошибка драйвера фискального регистратора: ") +
                  QString::fromUtf8(e.what()));
    } catch (...) {
        ShowError(QStringLiteral("Karvelin - Spark: Ошибка драйвера фискального регистратора."));
    }
    // Closing has its own try, because it must run after a failed call too and may itself throw.
    // An earlier error code is kept, and only a success is turned into -1.
    try {
        SparkEndDocument();
    } catch (...) {
        ShowError(QStringLiteral("Karvelin - Spark: Закрытие документа не прошло."));
        if (code == 0)
            code = -1;
    }
    return code;
}

} // namespace

// Type 1 prints one item for the whole amount and then takes the payment; types 4 to 6 carry only
// an amount; other types open and close an empty document. Returning before InDocument is right
// when the opening failed, as there is nothing to close.
int SparkPrintCheck(int docType, int department, qint64 number, double amount, double cashIn,
                    const QString& text)
{
    if (!ReceiptAllowed())
        return -1;
    const int started = SparkStartDocument(docType, department, number);
    if (started != 0)
        return started;
    return InDocument([&] {
        int code = 0;
        if (docType == 1) {
            // Quantity 1000 is one piece, so the price is the full amount. For 250.50 paid with
            // 300, the item is 25050 and the payment 30000; a cashIn of 0 means that the exact
            // amount was given.
            code = SparkAddItem(1000, SparkCents(amount), 0, text);
            if (code == 0)
                code = SparkTender(SparkCents(cashIn != 0 ? cashIn : amount), 8);
        } else if (docType >= 4 && docType <= 6) {
            code = SparkTender(SparkCents(amount), 8);
        }
        return code;
    });
}

// Prints the items one by one, then a correction and a payment of exactly ToPay. The first refused
// item stops the rest, so neither the correction nor the payment is sent, but InDocument still
// closes the document.
int SparkPrintSale(const TSparkSale& sale)
{
    if (!ReceiptAllowed())
        return -1;
    const int started = SparkStartDocument(1, 1, sale.Number);
    if (started != 0)
        return started;
    return InDocument([&] {
        int code = 0;
        Driver()->TextLine(QString());
        // The correction brings the items' own sum (each line as the register computes it) to
        // the amount to pay.
        qint64 itemsSum = 0;
        for (const TSparkItem& it : sale.Items) {
            const qint64 qnt = SparkThousandths(it.Quantity), prc = SparkCents(it.Price);
            code = SparkAddItem(qnt, prc, 0, it.Name);
            if (code != 0)
                break;
            // Each line is rounded to whole cents before adding, since rounding only the total
            // could differ. For 1.5 at 10.01, 1500 * 1001 / 1000 is 1501.5, which becomes 1502.
            itemsSum += RoundScaled(double(qnt) * double(prc) / 1000.0, 1);
        }
        if (code == 0) {
            const qint64 toPay = SparkCents(sale.ToPay);
            // The difference is in cents and signed: items of 1502 with 1500 to pay give -2. It is
            // sent even when it is 0.
            Driver()->AbsoluteCorrectionText(double(toPay - itemsSum), sale.CorrectionText);
            code = SparkTender(toPay, 8);
        }
        return code;
    });
}

// A sale of one piece at 1.00 paid with 10.00, so the test also covers a payment larger than the
// sum.
int SparkPrintTestCheck()
{
    if (!ReceiptAllowed())
        return -1;
    const int started = SparkStartDocument(1, 1, 0);
    if (started != 0)
        return started;
    return InDocument([] {
        int code = SparkAddItem(1000, 100, 0, QStringLiteral("Товар 1"));
        if (code == 0)
            code = SparkTender(1000, 8);
        return code;
    });
}

// --- the journal driver --------------------------------------------------------------------------

TJournalFiscalDriver::TJournalFiscalDriver(const QString& fileName) : FFileName(fileName)
{
    if (FFileName.isEmpty())
        FFileName = QDir(UserDataFolder()).filePath(QStringLiteral("fiscal-journal.txt"));
}

// Appends one line per call: time, call name and arguments, separated by tabs. The file is opened
// and closed each time, so no handle is held between calls. Returns 1 if it cannot be opened or
// written, which the receipt functions treat like a register's error code.
int TJournalFiscalDriver::Write(const QString& call, const QStringList& args)
{
    QDir().mkpath(QFileInfo(FFileName).absolutePath());
    QFile f(FFileName);
    if (!f.open(QIODevice::Append | QIODevice::Text))
        return 1;
    QTextStream out(&f);
    out << QDateTime::currentDateTime().toString(Qt::ISODate) << '\t' << call;
    // Line breaks inside names or texts become spaces, so that one call stays on one line.
    for (const QString& a : args)
        out << '\t' << QString(a).replace(QLatin1Char('\n'), QLatin1Char(' '));
    out << '\n';
    // Without the flush, text could still sit in the stream's buffer and a write error would not
    // yet show in f.error().
    out.flush();
    return f.error() == QFileDevice::NoError ? 0 : 1;
}

// Query 101 always answers 1, so SparkReady() becomes true as soon as this driver is created.
// Query 4 reports the session kept in memory, which a new driver object does not inherit from the
// file.
int TJournalFiscalDriver::GetDeviceInfo(int info)
{
    if (info == 4)
        return FSession ? 1 : 0;
    return info == 101 ? 1 : 0;
}

int TJournalFiscalDriver::StartDocument(int docType, int department, qint64 number,
                                        const QString& clerk)
{
    return Write(
        QStringLiteral("StartDocument"),
        {QString::number(docType), QString::number(department), QString::number(number), clerk});
}

int TJournalFiscalDriver::Item(qint64 quantity, qint64 price, const QString& name, int department)
{
    return Write(QStringLiteral("Item"), {QString::number(quantity), QString::number(price), name,
                                          QString::number(department)});
}

void TJournalFiscalDriver::TextLine(const QString& text)
{
    Write(QStringLiteral("TextLine"), {text});
}

void TJournalFiscalDriver::AbsoluteCorrectionText(double amount, const QString& text)
{
    // Written as a whole number of cents without an exponent, so large amounts stay readable.
    Write(QStringLiteral("AbsoluteCorrectionText"), {QString::number(amount, 'f', 0), text});
}

int TJournalFiscalDriver::Tender2(qint64 amount, int tenderType, const QString& text1,
                                  const QString& text2)
{
    return Write(QStringLiteral("Tender2"),
                 {QString::number(amount), QString::number(tenderType), text1, text2});
}

void TJournalFiscalDriver::EndDocument()
{
    Write(QStringLiteral("EndDocument"));
}

QString TJournalFiscalDriver::GetErrorComment(int code)
{
    return code == 0 ? QString() : QStringLiteral("журнал недоступен для записи");
}

// The key is replaced by a fixed mask, which keeps it out of the file while still showing that the
// call was made.
int TJournalFiscalDriver::SetAccessKey(const QString&)
{
    return Write(QStringLiteral("SetAccessKey"), {QStringLiteral("***")});
}

int TJournalFiscalDriver::SetDeviceOpt(int option, int value)
{
    return Write(QStringLiteral("SetDeviceOpt"), {QString::number(option), QString::number(value)});
}

int TJournalFiscalDriver::InitDevice()
{
    return Write(QStringLiteral("InitDevice"));
}

int TJournalFiscalDriver::SetClerk(const QString& clerk)
{
    return Write(QStringLiteral("SetClerk"), {clerk});
}

int TJournalFiscalDriver::StartSession(const QString& clerk, int deskNo)
{
    const int code = Write(QStringLiteral("StartSession"), {clerk, QString::number(deskNo)});
    // The session counts as open only once its line is written, whereas EndSession and
    // DeinitDevice clear the flag whatever the write returns.
    if (code == 0)
        FSession = true;
    return code;
}

int TJournalFiscalDriver::EndSession()
{
    FSession = false;
    return Write(QStringLiteral("EndSession"));
}

int TJournalFiscalDriver::OpenDrawer()
{
    return Write(QStringLiteral("OpenDrawer"));
}

int TJournalFiscalDriver::PrintReport(int report)
{
    return Write(QStringLiteral("PrintReport"), {QString::number(report)});
}

int TJournalFiscalDriver::TestPrinter(int test)
{
    return Write(QStringLiteral("TestPrinter"), {QString::number(test)});
}

int TJournalFiscalDriver::DeinitDevice()
{
    FSession = false;
    return Write(QStringLiteral("DeinitDevice"));
}

// --- the recording fake --------------------------------------------------------------------------

int TRecordingFiscalDriver::Record(const QString& name, const QStringList& args)
{
    // Saves the call as text for later comparison; the test receipt's first item reads "Item(1000,
    // 100, Товар 1, 0)".
    Calls << name + u'(' + args.join(QStringLiteral(", ")) + u')';
    // A failure is simulated by putting a code under the call's name; names without an entry
    // succeed with 0. The call is recorded in both cases.
    return Results.value(name, 0);
}

int TRecordingFiscalDriver::GetDeviceInfo(int info)
{
    // Unset queries answer 0, so SparkReady() stays false with this driver unless entry 101 is
    // filled in beforehand.
    return DeviceInfo.value(info, 0);
}

int TRecordingFiscalDriver::StartDocument(int docType, int department, qint64 number,
                                          const QString& clerk)
{
    return Record(
        QStringLiteral("StartDocument"),
        {QString::number(docType), QString::number(department), QString::number(number), clerk});
}

int TRecordingFiscalDriver::Item(qint64 quantity, qint64 price, const QString& name, int department)
{
    return Record(QStringLiteral("Item"), {QString::number(quantity), QString::number(price), name,
                                           QString::number(department)});
}

void TRecordingFiscalDriver::TextLine(const QString& text)
{
    Record(QStringLiteral("TextLine"), {text});
}

void TRecordingFiscalDriver::AbsoluteCorrectionText(double amount, const QString& text)
{
    Record(QStringLiteral("AbsoluteCorrectionText"), {QString::number(amount, 'f', 0), text});
}

int TRecordingFiscalDriver::Tender2(qint64 amount, int tenderType, const QString& text1,
                                    const QString& text2)
{
    return Record(QStringLiteral("Tender2"),
                  {QString::number(amount), QString::number(tenderType), text1, text2});
}

void TRecordingFiscalDriver::EndDocument()
{
    Record(QStringLiteral("EndDocument"));
}

QString TRecordingFiscalDriver::GetErrorComment(int code)
{
    return QStringLiteral("ошибка %1").arg(code);
}

int TRecordingFiscalDriver::SetAccessKey(const QString& key)
{
    return Record(QStringLiteral("SetAccessKey"), {key});
}

int TRecordingFiscalDriver::SetDeviceOpt(int option, int value)
{
    return Record(QStringLiteral("SetDeviceOpt"),
                  {QString::number(option), QString::number(value)});
}

int TRecordingFiscalDriver::InitDevice()
{
    return Record(QStringLiteral("InitDevice"));
}

int TRecordingFiscalDriver::SetClerk(const QString& clerk)
{
    return Record(QStringLiteral("SetClerk"), {clerk});
}

int TRecordingFiscalDriver::StartSession(const QString& clerk, int deskNo)
{
    const int code = Record(QStringLiteral("StartSession"), {clerk, QString::number(deskNo)});
    // Updates the same map that GetDeviceInfo reads, so the panel's session buttons change as with
    // a device. A simulated failure leaves the session state alone.
    if (code == 0)
        DeviceInfo[4] = 1;
    return code;
}

int TRecordingFiscalDriver::EndSession()
{
    DeviceInfo[4] = 0;
    return Record(QStringLiteral("EndSession"));
}

int TRecordingFiscalDriver::OpenDrawer()
{
    return Record(QStringLiteral("OpenDrawer"));
}

int TRecordingFiscalDriver::PrintReport(int report)
{
    return Record(QStringLiteral("PrintReport"), {QString::number(report)});
}

int TRecordingFiscalDriver::TestPrinter(int test)
{
    return Record(QStringLiteral("TestPrinter"), {QString::number(test)});
}

int TRecordingFiscalDriver::DeinitDevice()
{
    return Record(QStringLiteral("DeinitDevice"));
}
