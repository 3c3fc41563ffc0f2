#pragma once

// Copying a period's contacts of the hidden payment method and its closed courses, with their
// lines and payments, from one database into another, and deleting them afterwards from the
// first. Rows keep their keys: a row missing in the target is inserted, a row present there is
// updated, asked about or left by the exchange options of its table.

#include "exchange/PackageImport.h"

#include <QDate>
#include <QVector>

#include <functional>

class TDatabase;

struct TTransferOptions
{
    QDate Start; // the period, its end day included; an invalid date leaves that bound open
    QDate End;
    bool OnlyMarked = true; // only courses marked "%" (ORD_MOVE = 1)
    bool Contacts = true;
    bool Courses = true;
    // Told the text of each step as it begins ("Перенос контактов...", "Перенос счетов...").
    std::function<void(const QString&)> Step;
};

struct TTransferResult
{
    int Contacts = 0; // contact rows inserted or updated
    int Courses = 0;  // course rows inserted or updated
    int Lines = 0;    // diagnosis, service, material and payment rows
};

// The right the transfer and the delete need: they move rows of payment method 121.
constexpr int TransferRight = 100000;

// The courses paid in the period (and marked, when asked), by ORD_PAID.
QVector<qint64> TransferCourseKeys(TDatabase& source, const TTransferOptions& options);
// The contacts of the period with payment method 121, by VIS_NO.
QVector<qint64> TransferContactKeys(TDatabase& source, const TTransferOptions& options);

// Copies in one transaction on the target; throws EPackageError or EDatabaseError, the target then
// unchanged. Refused without right 100000.
TTransferResult TransferData(TDatabase& source, TDatabase& target,
                             const TExchangeCatalogue& catalogue, const TTransferOptions& options);

// Deletes from `a` the period's contacts and the listed courses with their payments, those only
// that `b` holds, in one transaction on `a`; the courses' lines stay. Returns the contacts and
// courses deleted. Refused without right 100000.
TTransferResult DeleteTransferred(TDatabase& a, TDatabase& b, const TTransferOptions& options);
