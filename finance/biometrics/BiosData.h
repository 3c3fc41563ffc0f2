#pragma once

// The rules of the working-time control, without a window: samples (PICTURES rows of type 1 with
// their templates in BIOTEMPLATES and their pictures in the fingerprints folder), the journal of
// arrivals and departures (INOUT) and its schedule difference, the persons list, and the
// registrations by finger and by password.

#include "finance/biometrics/FingerprintReader.h"

#include <QDateTime>
#include <QStringList>
#include <QVariantMap>

class TDatabase;

// Storing and deleting fingerprint samples (the administrator always may).
constexpr int BioSamplesRight = 100102;
// Arrival and departure (INOUT.IOU_TYPE) and how they were registered (IOU_TYPE_REG).
constexpr int IouArrival = 1;
constexpr int IouDeparture = 2;
inline const QString RegByReader = QStringLiteral("СК");
inline const QString RegByPassword = QStringLiteral("РР");

// Creates BIOTEMPLATES where it is missing (once per connection).
void EnsureBioTables(TDatabase& db);

// The fingerprints folder (the setting PRE_DIR_BIO, by default "_Отпечатки" under the user's data
// folder), ending in a separator, and a sample's picture in it: <PIC_NO>.bmp.
QString FingerprintsFolder();
QString SamplePictureFile(const QString& folder, qint64 picNo);

// A SQL statement with its bound values.
struct TBioSql
{
    QString Text;
    QVariantMap Params;
};

struct TBioJournalFilter
{
    bool Period = false;
    QDate From;
    QDate To; // excluded
    QString Order = QStringLiteral("IOU_DATE DESC");
};
TBioSql BioJournalSql(const TBioJournalFilter& filter);

// The calculated columns of a journal row.
struct TBioJournalCalc
{
    QString TypeText;       // "Приход" / "Уход"
    QDateTime Scheduled;    // invalid when the entry has no such time
    qint64 DiffSeconds = 0; // positive: early arrival, late departure
    bool HasDiff = false;
};
TBioJournalCalc CalcJournalRow(int type, const QDateTime& actual, const QDateTime& rcpStart,
                               const QDateTime& rcpFinish);
// "Разность" as a time of day ("00:10:00"; a minus before a negative one).
QString DiffText(qint64 seconds);

enum class TBioSearch { Name, Pin, Code, StaffNo, All };
TBioSql BioPersonsSql(TBioSearch search, const QString& text, const QString& order);

// What an identification established: the employee (0 for nobody), the memo's lines and whether
// it was refused because the finger matched samples of several employees.
struct TBioIdentity
{
    double PerNo = 0;
    QStringList Memo;
    bool Ambiguous = false;
};

class TBiosDM
{
public:
    explicit TBiosDM(TDatabase* db);

    TDatabase* Database() const { return FDb; }
    QString Folder() const;
    void SetFolder(const QString& folder) { FFolder = folder; }

    // The stored templates of the samples that still have their PICTURES row.
    TFingerprintGallery Gallery();
    // The employees behind the matched sample keys; a key without its PICTURES row is no match.
    TBioIdentity Resolve(const QList<qint64>& keys);

    // The working-hours entry of the employee that starts on the day of `when`; 0 when none.
    double DayEntry(double perNo, const QDateTime& when);
    struct TRegistration
    {
        double IouNo = 0;
        QDateTime When;
    };
    // Writes the arrival or departure at the server's time.
    TRegistration Register(double perNo, int type, const QString& how);

    // The person key of the user whose name and password these are (0 when wrong).
    double CheckPassword(const QString& userName, const QString& password);

    bool MayEditSamples() const;
    // Stores a sample for the employee: its row and template in one transaction, then its
    // picture; when the picture cannot be written nothing stays. Returns PIC_NO.
    qint64 StoreSample(double perNo, const TFingerprintSample& sample);
    // Deletes the sample's row and template, then its picture when it is there.
    void DeleteSample(qint64 picNo);

private:
    void CheckSamplesRight() const;
    TDatabase* FDb;
    QString FFolder;
};
