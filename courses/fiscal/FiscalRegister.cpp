/*
 * Routes receipt calls to whichever register is current: one installed through a process-wide
 * pointer, or a built-in journal when that pointer is null. The journal driver turns each call
 * into strings and appends them to a text file. The recording fake formats the same calls into a
 * list in memory and can fail one on demand; it installs itself for its own lifetime and then puts
 * back the register it displaced.
 */
#include "courses/fiscal/FiscalRegister.h"

#include "core/lib/Paths.h"
#include "core/ui/Dialogs.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTextStream>

namespace {

// Returns a reference to the pointer itself, so SetFiscalRegister can assign through it.
IFiscalRegister*& Installed()
{
    static IFiscalRegister* reg = nullptr;
    return reg;
}

QString Num(qint64 v)
{
    return QString::number(v);
}

} // namespace

IFiscalRegister& FiscalRegister()
{
    // Constructing the journal touches no file, so it costs nothing when another register is
    // installed.
    static TJournalFiscalRegister journal;
    return Installed() ? *Installed() : journal;
}

// Ownership stays with the caller: an installed register must outlive its use here or be replaced
// before it is destroyed.
IFiscalRegister* SetFiscalRegister(IFiscalRegister* reg)
{
    IFiscalRegister* previous = Installed();
    Installed() = reg;
    return previous;
}

// --- journal driver
// -------------------------------------------------------------------------------

TJournalFiscalRegister::TJournalFiscalRegister(const QString& fileName) : FFileName(fileName) {}

bool TJournalFiscalRegister::Write(const QString& call, const QStringList& args)
{
    // The default path is settled on the first write and then kept; until then FileName() returns
    // an empty string.
    if (FFileName.isEmpty())
        FFileName = QDir(UserDataFolder()).filePath(QStringLiteral("fiscal-journal.txt"));
    QDir().mkpath(QFileInfo(FFileName).absolutePath());
    QFile f(FFileName);
    if (!f.open(QIODevice::Append | QIODevice::Text)) {
        ShowError(QStringLiteral("Фискальный регистратор: не удалось записать журнал %1.")
                      .arg(QDir::toNativeSeparators(FFileName)));
        return false;
    }
    QTextStream out(&f);
    out << QDateTime::currentDateTime().toString(Qt::ISODate) << '\t' << call << '\t'
        << args.join(QLatin1Char('\t')) << '\n';
    // The stream buffers its text, so without this flush a failed write would not yet show in
    // f.error().
    out.flush();
    return f.error() == QFileDevice::NoError;
}

bool TJournalFiscalRegister::SparkStartDocument(int docType, int copies, qint64 number)
{
    return Write(QStringLiteral("SparkStartDocument"), {Num(docType), Num(copies), Num(number)});
}
bool TJournalFiscalRegister::TextLine(const QString& text)
{
    return Write(QStringLiteral("TextLine"), {text});
}
bool TJournalFiscalRegister::SparkAddItem(qint64 quantity, qint64 price, int section,
                                          const QString& name)
{
    // Values are logged as raw integers: 1.5 units at 2.50 appear as 1500 and 250.
    return Write(QStringLiteral("SparkAddItem"), {Num(quantity), Num(price), Num(section), name});
}
bool TJournalFiscalRegister::AbsoluteCorrectionText(qint64 amount, const QString& text)
{
    return Write(QStringLiteral("AbsoluteCorrectionText"), {Num(amount), text});
}
bool TJournalFiscalRegister::SparkTender(qint64 amount, int tenderType)
{
    return Write(QStringLiteral("SparkTender"), {Num(amount), Num(tenderType)});
}
bool TJournalFiscalRegister::SparkEndDocument()
{
    // With no arguments the line still ends in a tab after the call name.
    return Write(QStringLiteral("SparkEndDocument"), {});
}

// --- recording fake
// ---------------------------------------------------------------------------------

TRecordingFiscalRegister::TRecordingFiscalRegister() : FPrevious(SetFiscalRegister(this)) {}
// Nested fakes must be destroyed in reverse order of creation, or a stale FPrevious is
// reinstalled.
TRecordingFiscalRegister::~TRecordingFiscalRegister()
{
    SetFiscalRegister(FPrevious);
}

bool TRecordingFiscalRegister::Record(const QString& call)
{
    // Compared before the append, so indexes count from 0: FailAt = 2 fails the third call, and -1
    // fails none. The failed call is recorded too, so the next one has index 3 and succeeds.
    const bool ok = Calls.size() != FailAt;
    Calls << call;
    if (!ok)
        ShowError(QStringLiteral("Ошибка фискального регистратора: %1").arg(call));
    return ok;
}

bool TRecordingFiscalRegister::SparkStartDocument(int docType, int copies, qint64 number)
{
    return Record(
        QStringLiteral("SparkStartDocument(%1, %2, %3)").arg(docType).arg(copies).arg(number));
}
bool TRecordingFiscalRegister::TextLine(const QString& text)
{
    return Record(QStringLiteral("TextLine(%1)").arg(text));
}
bool TRecordingFiscalRegister::SparkAddItem(qint64 quantity, qint64 price, int section,
                                            const QString& name)
{
    // The name is substituted last, because a "%1" inside it would otherwise be filled by a later
    // arg().
    return Record(QStringLiteral("SparkAddItem(%1, %2, %3, %4)")
                      .arg(quantity)
                      .arg(price)
                      .arg(section)
                      .arg(name));
}
bool TRecordingFiscalRegister::AbsoluteCorrectionText(qint64 amount, const QString& text)
{
    return Record(QStringLiteral("AbsoluteCorrectionText(%1, %2)").arg(amount).arg(text));
}
bool TRecordingFiscalRegister::SparkTender(qint64 amount, int tenderType)
{
    return Record(QStringLiteral("SparkTender(%1, %2)").arg(amount).arg(tenderType));
}
bool TRecordingFiscalRegister::SparkEndDocument()
{
    return Record(QStringLiteral("SparkEndDocument()"));
}
