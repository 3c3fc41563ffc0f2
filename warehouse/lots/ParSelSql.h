#pragma once

// The statements of the two lot pickers and of the lot list, built from the picker's state: a
// fixed select of the lot columns and balances, one condition per filter, the group-by and the
// order. Every value is bound; a LIKE pattern is escaped; a lot number is parsed (text that is no
// whole number adds no condition); the order comes from a fixed list of columns. Lots of the
// hidden payment form 121 are left out unless the user holds right 100000 and asked for them.

#include <QDate>
#include <QString>
#include <QVariantMap>

struct TStockSql
{
    QString Sql;
    QVariantMap Params;
};

enum class TLotGroupMode { All, Group, SubGroup };
enum class TLotSearchMode { Code, Name, Any }; // "по коду", "по наименованию", "*"

// The store lot picker TParSelForm (and the lot list of the stock module, unfiltered).
struct TParSelFilter
{
    bool ByDiv = false; // "Склад:"
    double DivNo = 0;
    bool ByStf = false; // "Материал:"
    double StfNo = 0;
    QString ParNoText;       // "Номер  партии:"
    bool ShowHidden = false; // the "+" box
    TLotSearchMode SearchMode = TLotSearchMode::Name;
    QString SearchText;
    TLotGroupMode GroupMode = TLotGroupMode::All;
    double SliNo = 0; // the current group or subgroup
    QString Sort = QStringLiteral("STUFF_NAME");
    bool Descending = false;
};
TStockSql BuildParSelSql(const TParSelFilter& filter);

enum class TCabSearchMode { Name, ParNo, Any }; // "по наименованию", "по номеру партии", "*"

// The room lot picker TParCabSelForm. Its "+" box takes no part: lines of the hidden payment
// form are listed exactly to the holders of right 100000.
struct TParCabSelFilter
{
    double CabNo = 0;
    TCabSearchMode SearchMode = TCabSearchMode::Name;
    QString SearchText;
    bool ByGroup = false;
    double SliNo = 0;
    bool PositiveOnly = true; // "Только с положительным остатком"
    QString Sort = QStringLiteral("STUFF_NAME");
    bool Descending = false;
};
TStockSql BuildParCabSelSql(const TParCabSelFilter& filter);

// Whether the expiry cell of a lot is highlighted: it expires within `days` days of today.
bool ExpiryHighlighted(const QDate& expiry, const QDate& today, int days);
