#pragma once

// The statements of the accommodation statistics, without a window: residents per day, rooms
// sold per day, the detailed list with its counters, and the stay days per person and per room.
// Every figure counts stays (type 105) of real clients (from 100 up: the keys below are the system
// rows, and a new database gives its first client 100); repairs and pseudonym records
// entered through the dialog carry client 10 and never count. The original counted clients above
// 100 only; the bound is ">= 100" on purpose, so that the first client's stays are not lost from
// every figure.

#include "scheduling/accommodation/StayGrid.h"

#include <QDate>
#include <QString>

class TDatabase;
class TDialect;

// The state filter of the radio buttons, in their order.
enum class TVhssState {
    All,
    Requests,
    Bookings,
    Stays,
    CheckedOut,
    StaysAndCheckedOut,
    Repairs,
    Unavailable
};

struct TVhssFilters
{
    bool PeriodOn = true;
    QDate Start, End;
    TVhssState State = TVhssState::All;
    double CabNo = 0;        // 0: no room filter
    double DivNo = 0;        // 0: no division filter
    bool WithHidden = false; // the "+" box: stays of payment method 121 included
    bool HasPeriod() const { return PeriodOn && Start.isValid() && End.isValid(); }
};

TStaySql ResidentsSql(const TDialect& d, const TVhssFilters& f);                      // TabSvpQuery
TStaySql RoomsSoldSql(const TDialect& d, const TVhssFilters& f);                      // TabSvnQuery
TStaySql StayListSql(const TDialect& d, const TVhssFilters& f, const QString& order); // TabVihQuery
TStaySql PersonDaysSql(const TDialect& d, const TVhssFilters& f,
                       const QString& order);                                         // TabVipQuery
TStaySql RoomDaysSql(const TDialect& d, const TVhssFilters& f, const QString& order); // TabVinQuery
// The counters over every row of the detailed list, in one statement.
TStaySql StayCountersSql(const TDialect& d, const TVhssFilters& f);

struct TStayCounters
{
    int Total = 0, Requests = 0, Bookings = 0, Stays = 0, CheckedOut = 0, Repairs = 0,
        Unavailable = 0;
    qint64 Days = 0; // the sum of DELTADAY
};

// The detailed list's order for a clicked column's field; the summaries' fields order themselves.
QString StayListOrderOf(const QString& field);
