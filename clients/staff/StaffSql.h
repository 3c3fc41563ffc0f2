#pragma once

// The list statements of the staff window and the specialist picker, as plain functions: the
// window's state in, SQL text and its bound values out. Every search text and key is a bound
// value; sort clauses come from the windows' own column names only.

#include "core/lib/Lib.h"

#include <QString>
#include <QVariantMap>

struct TStaffSql
{
    QString Text;
    QVariantMap Params;
};

// The search modes of the staff window and the picker, in the order of their combo boxes:
// "по имени", "по PIN", "по коду", "по Таб #", "*".
enum class TStaffSearch { Name = 0, Pin = 1, Code = 2, TabNo = 3, All = 4 };
QStringList StaffSearchCaptions();

// "Персонал": the tab of the staff window.
struct TStaffListState
{
    QString SearchText;
    TStaffSearch Mode = TStaffSearch::Name;
    bool FromStart = true;      // "Поиск от начала"
    bool ByGroup = false;       // "По зарплатной группе"
    double GroupNo = 0;         // the current salary group
    bool OnlyReceiving = false; // "Только ведущие прием"
    TSqlFilter Div;             // the navigator's division filter on PRP_DIV_NO
    QString Sort = QStringLiteral("DIV_NAME, PER_FULL_NAME");
};
TStaffSql BuildStaffListSql(const TStaffListState& state);

// "Выбор специалиста".
struct TDocSelState
{
    QString SearchText;
    TStaffSearch Mode = TStaffSearch::Name;
    bool OnlyReceiving = false; // "Только ведущие прием"
    bool IncludeSystem = false; // "Включая N/A"
    bool ByDiv = false;         // "По подразделению:"
    double DivNo = 0;
    bool WithChildren = true; // "включая все нижестоящие"
    bool ByCab = false;       // "По помещению:"
    double CabNo = 0;
    QString Sort = QStringLiteral("DIV_NAME, PER_FULL_NAME");
};
TStaffSql BuildDocSelSql(const TDocSelState& state);

// "Должности": the search text applies in the modes by name and by code only, anywhere in the
// value.
TStaffSql BuildPositionsSql(const QString& searchText, TStaffSearch mode, const QString& sort);
// "Штатное расписание".
struct TScheduleState
{
    QString SearchText;
    TStaffSearch Mode = TStaffSearch::Name;
    bool FromStart = true;
    TSqlFilter Div;
    QString Sort = QStringLiteral("PRP_CODE, PRP_SALARY");
};
TStaffSql BuildScheduleSql(const TScheduleState& state);

// The sort clause a title click gives: the column's field, with the second key the list adds
// ("DIV_NAME" sorts by name within the division); empty for a field the list does not sort by.
QString StaffSortClause(const QString& field);
QString PositionsSortClause(const QString& field);
QString ScheduleSortClause(const QString& field);
