#pragma once

// The statement of the clients list, built from the window's state as a plain function: the
// list window fills a TPatListState from its search bar and filter panel, and BuildPatientsSql
// gives back the SQL text and its bound values. Every typed or chosen value is bound; a LIKE
// pattern is escaped; an empty search text adds nothing; a number (the PIN and smart-card modes,
// "Номер счета:") reads an integer, and a text that is not one lists nothing and says why.

#include "core/db/Dialect.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// The items of the search-mode box, in box order.
enum class TPatSearchMode {
    Name,      // "По имени"
    Pin,       // "По PIN"
    SmartCard, // "По смарт-карте (магнитному коду)"
    MedCard,   // "По номеру карты"
    Document,  // "По номеру документа"
    Address,   // "По адресу"
    Alias,     // "По псевдониму"
    Phone1,    // "По телефону 1"
    Phone2,    // "По телефону 2"
    Email,     // "По E-mail"
    All,       // "*"
};
const QStringList& PatSearchModeCaptions();
bool IsPhoneMode(TPatSearchMode mode);

// The column of the date filter ("рождения:", "регистрации:", "снятия с учета:", "изменения
// данных:").
enum class TPatDateColumn { Birth, Registration, Cancel, Change };
const QStringList& PatDateColumnCaptions();
QString PatDateColumnField(TPatDateColumn column);

// The account-state modes: "с открытым счетом", "не обслуживался после:", "первичные за период".
// The first two are named by messages 1651 and 1652, so that a text changed in the messages
// table names them; the mode goes by the item, not by its text.
enum class TPatAccState { Open, NotServedSince, FirstInPeriod };
QStringList PatAccStateCaptions();

// A filter by a chosen key (a box and the key of its picker).
struct TPatKeyFilter
{
    bool On = false;
    double Key = 0;
};

struct TPatListState
{
    // The search bar.
    QString SearchText;
    TPatSearchMode Mode = TPatSearchMode::Name;
    bool FromWordStart = true; // "Контекстный поиск от начала слова"
    bool CaseSensitive = false; // "Контекстный поиск с учетом регистра"

    // The rights of the user: 100031 hides the phones, 100000 shows payment method 121 when the
    // "+" box is ticked.
    bool PhonesHidden = false;
    bool ShowPayMethod121 = false; // the "+" box

    bool IncludeSystem = false;  // "Включая N/A"
    bool OrgIsWorkplace = false; // the "Организация" column shows the place of work
    bool ByGroup = false;        // "По группе:"
    double GroupNo = 0;

    bool SexOn = false;
    QString Sex = QStringLiteral("М");

    bool DateOn = false; // "Дата:"
    TPatDateColumn DateColumn = TPatDateColumn::Birth;
    bool DayMonth = true; // "Д-М" (else "Д-М-Г")
    QDate DateFrom, DateTo;

    bool NotInCallList = false; // "Не включенные в список вызовов"

    bool AccNumberOn = false; // "Номер счета:"
    QString AccNumber;
    bool AccDatesOn = false; // the account dates row
    bool AccDatesByClose = false; // "дата закрытия счета:" (else "дата открытия счета:")
    QDate AccFrom, AccTo;
    bool AccStateOn = false; // the account state row
    TPatAccState AccState = TPatAccState::Open;
    QDate StateFrom, StateTo;
    QDate Today; // "until today" of "не обслуживался после:"; invalid: the current date

    TPatKeyFilter Org, WorkOrg, Category, Street, City, District, Territory, Country, Operator,
        AdvGroup, AdvSource, PayMethod;

    bool LeadOn = false;      // "Ведущий:"
    bool LeadDefined = false; // "Определен"
    double LeadKey = 0;

    bool SaldoOn = false;
    bool SaldoGreater = false; // "больше, чем" (else "меньше, чем")
    QString SaldoAmount = QStringLiteral("0");

    // The list order: a field of the list and a direction ("", "ASC" or "DESC").
    QString Order = QStringLiteral("PER_FULL_NAME");
    QString Direction;

    bool AnyAccountFilter() const { return AccNumberOn || AccDatesOn || AccStateOn; }
};

struct TPatSql
{
    QString Text;
    QVariantMap Params;
    // Said to the user when a number was typed that is not one (the list is then empty).
    QString NotANumber;
};

// The columns of the list, in their order.
const QStringList& PatListFields();

TPatSql BuildPatientsSql(const TPatListState& state, TEngine engine);

// The month×100+day of a date column, on each engine.
QString MonthDayExpr(const QString& column, TEngine engine);
