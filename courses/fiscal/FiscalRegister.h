#pragma once

// The fiscal register behind a small interface of the calls a course receipt makes. Each call
// returns true when the device took it; a failed call has said why through the dialogs service.
// The program uses the journal driver (calls appended to a text file in the user's data folder)
// until a device driver is installed; tests use the recording fake.

#include <QString>
#include <QStringList>

class IFiscalRegister
{
public:
    virtual ~IFiscalRegister() = default;
    virtual bool SparkStartDocument(int docType, int copies, qint64 number) = 0;
    virtual bool TextLine(const QString& text) = 0;
    // Quantity in thousandths, price in cents.
    virtual bool SparkAddItem(qint64 quantity, qint64 price, int section, const QString& name) = 0;
    // An amount in cents (may be negative) with its caption.
    virtual bool AbsoluteCorrectionText(qint64 amount, const QString& text) = 0;
    virtual bool SparkTender(qint64 amount, int tenderType) = 0;
    virtual bool SparkEndDocument() = 0;
};

// The register in force; never null (the journal driver by default).
IFiscalRegister& FiscalRegister();
// Replaces it (null puts the journal driver back); returns the previous one.
IFiscalRegister* SetFiscalRegister(IFiscalRegister* reg);

// Writes each call as one line "time<TAB>call<TAB>arguments" to a journal file.
class TJournalFiscalRegister : public IFiscalRegister
{
public:
    // Empty: "fiscal-journal.txt" in the user's data folder.
    explicit TJournalFiscalRegister(const QString& fileName = QString());
    QString FileName() const { return FFileName; }

    bool SparkStartDocument(int docType, int copies, qint64 number) override;
    bool TextLine(const QString& text) override;
    bool SparkAddItem(qint64 quantity, qint64 price, int section, const QString& name) override;
    bool AbsoluteCorrectionText(qint64 amount, const QString& text) override;
    bool SparkTender(qint64 amount, int tenderType) override;
    bool SparkEndDocument() override;

private:
    bool Write(const QString& call, const QStringList& args);
    QString FFileName;
};

// For tests: records every call as "Call(arg, arg)" and fails the call whose index is FailAt.
class TRecordingFiscalRegister : public IFiscalRegister
{
public:
    TRecordingFiscalRegister(); // installs itself
    ~TRecordingFiscalRegister() override;
    TRecordingFiscalRegister(const TRecordingFiscalRegister&) = delete;
    TRecordingFiscalRegister& operator=(const TRecordingFiscalRegister&) = delete;

    QStringList Calls;
    int FailAt = -1;

    bool SparkStartDocument(int docType, int copies, qint64 number) override;
    bool TextLine(const QString& text) override;
    bool SparkAddItem(qint64 quantity, qint64 price, int section, const QString& name) override;
    bool AbsoluteCorrectionText(qint64 amount, const QString& text) override;
    bool SparkTender(qint64 amount, int tenderType) override;
    bool SparkEndDocument() override;

private:
    bool Record(const QString& call);
    IFiscalRegister* FPrevious;
};
