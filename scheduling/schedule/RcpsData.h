#pragma once

// Working-hours entries (RECEPTIONS): a specialist works in a room during a period of one day, or
// is on duty, on sick leave, on vacation or on a business trip that day. The data module holds the
// single-record query the dialog edits, the list of the work schedule with its calculated fields,
// and the entry template: the values a new entry takes, which the dialog's OK and the schedule's
// clicks keep up to date.

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class TDatabase;
class TQuery;

// --- rules -------------------------------------------------------------------------------------

// The statuses in the order of the dialog's items, with their stored codes.
const QStringList& ReceptionStatusItems(); // "Дежурный", "Больничный", "Отпуск", "Командировка"
const QStringList& ReceptionStatusCodes(); // "ДЕЖ", "БОЛ", "ОТП", "КОМ"
// Sick leave, vacation and business trip last 0 hours, from 00:00 of the entry's day; duty and
// ordinary hours keep their times.
bool StatusClearsHours(const QString& code);
void ApplyReceptionStatus(const QString& code, QDateTime& start, QDateTime& finish);
// A start moved past the finish moves the finish to start + 8 hours.
void MoveReceptionStart(QDateTime& start, QDateTime& finish, const QDateTime& newStart);
// A new date moves the start to that day at its time of day, and the finish by the same number
// of days: the entry keeps its length.
void MoveReceptionDate(QDateTime& start, QDateTime& finish, const QDate& newDay);
// A finish moved before the start makes the start equal to it.
void MoveReceptionFinish(QDateTime& start, QDateTime& finish, const QDateTime& newFinish);
// The length of an entry in days (0.375 is 9 hours).
double ReceptionDeltaDays(const QDateTime& start, const QDateTime& finish);

// --- the data module
// ------------------------------------------------------------------------------

class TRcpsDM : public QObject
{
    Q_OBJECT
public:
    explicit TRcpsDM(TDatabase* db = nullptr, QObject* parent = nullptr);
    ~TRcpsDM() override;

    TQuery& UdiQuery() { return *FUdi; }
    TQuery& TabQuery() { return *FTab; }
    TDatabase* Database() const { return FDb; }

    // The entry template.
    double DefDocNo = 0;
    double DefCabNo = 0; // 0: the specialist's own room
    QString DefCabCode;
    QString DefStaTime; // "hh:mm"
    QString DefFinTime;
    QDateTime DefSta; // invalid: now
    QDateTime DefFin;
    QString DefStatus;
    QString DefDocName;

    // A new entry through the dialog; true when stored.
    bool InsertReception(double* newKey = nullptr);
    // An entry changed through the dialog; true when stored.
    bool UpdateReception(double rcpNo);

private:
    TDatabase* FDb;
    std::unique_ptr<TQuery> FUdi;
    std::unique_ptr<TQuery> FTab;
};

// The one instance (the work schedule's); created on first use, kept until the program ends.
TRcpsDM* RcpsDM();
TRcpsDM* EnsureRcpsDM();
void FreeRcpsDM();
