#pragma once

// The statements and the selection list behind the two services pickers ("Выбор услуг" and
// "Выбор услуги / товара"): the group list of one level of the tree and the services list with
// its filters. Every value (the search text, keys, the date of "Только действующие") is bound;
// only column names from fixed lists are written into the text.

#include "catalogue/pricelist/JobsData.h"
#include "core/lib/Pickers.h"

#include <QDateTime>
#include <QList>
#include <QString>

class TDatabase;

enum class TPickSearchMode { ByCode, ByName, All };

// The filters both pickers share, plus what only one of them uses.
struct TPickJobsFilter
{
    bool Single = false; // the single picker: its select list, kinds and room rules
    bool ByGroup = false;
    qint64 GroupNo = 0;
    bool OnlyValid = true;
    QDateTime Now; // the server's time for "Только действующие"
    TPickSearchMode Mode = TPickSearchMode::ByCode;
    QString Text;
    qint64 TariffNo = 0; // 0: every tariff (a service is then listed once per distinct price)
    bool ByDiv = false;
    qint64 DivNo = 0;
    bool WithChildren = true;
    bool ByRoom = false;
    qint64 RoomNo = 0;
    // The set picker only: the services of a diagnosis's treatment standard.
    bool ByStandard = false;
    qint64 DiagnosisNo = 0;
    // The single picker only: the kind boxes (headers always pass when one is ticked).
    bool Services = false, Goods = false, Works = false;
    QString Order = QStringLiteral("JOB_DENOTE");
};

TBuiltSql BuildPickJobsSql(const TPickJobsFilter& filter);

// The group list of one level: at the top the groups with parent 0 (division and room filters
// apply), inside a group its children and the "[..]" row.
struct TPickGroupsFilter
{
    qint64 Level = 0;
    bool ByDiv = false;
    qint64 DivNo = 0;
    bool WithChildren = true;
    bool ByRoom = false;
    qint64 RoomNo = 0;
    QString Order = QStringLiteral("JLI_CODE");
};
TBuiltSql BuildPickGroupsSql(const TPickGroupsFilter& filter);

// The parent of a group (0 when it has none or is unknown).
qint64 ParentJobGroup(TDatabase& db, qint64 group);

// "Услуги - Товары - " ... for the ticked kind boxes, "Услуги / товары - " when none is.
QString PickKindsCaption(bool services, bool goods, bool works);

// One row of a services list, as read from the statement above.
TServicePick ReadServicePick(class TQuery& query);

// The selection list of the set picker: rows of code, name, quantity (as typed) and key. The last
// row is reused while its name is empty; the list never has fewer than one row.
class TJobSelection
{
public:
    struct TRow
    {
        QString Code;
        QString Name;
        QString Quantity;
        qint64 JobNo = 0;
    };
    TJobSelection() { FRows.append(TRow()); }
    const QList<TRow>& Rows() const { return FRows; }
    TRow& Row(int index) { return FRows[index]; }
    int Count() const { return int(FRows.size()); }
    // Adds a service with quantity "1".
    void Add(const QString& code, const QString& name, qint64 jobNo);
    // Removes a row; the only row left is cleared instead.
    void Remove(int index);
    // The rows that name a service, converted: false with the row number (from 1) in `badRow`
    // when a quantity is not a number or is negative.
    bool ToResult(QList<TServiceSetRow>& out, int& badRow) const;

private:
    QList<TRow> FRows;
};

// Built-in texts of the pickers (search modes, selection column titles).
void AddJobsPickMessages();
