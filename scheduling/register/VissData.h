#pragma once

// The data side of the visits register: its detailed list (TabVVQuery) and the visits module's
// summary (TabSvoQuery) reopened from the register's filters, the counters over the list, and the
// register's writes. Every write of the register checks right 100030 ("ДОСТУП / ПРИЕМЫ / Только
// чтение") here, whatever the window has disabled: appointments, call-list entries and home
// calls alike.

#include "scheduling/register/VissSql.h"

#include <QObject>

#include <memory>

class TDatabase;
class TQuery;
class TVissDM;

constexpr int CourseReadOnlyRight = 100035;

class TVissRegDM : public QObject
{
    Q_OBJECT
public:
    explicit TVissRegDM(TVissDM* vis, QObject* parent = nullptr);
    ~TVissRegDM() override;

    TVissDM& Vis() const { return *FVis; }
    TQuery& TabVVQuery() { return *FTabVV; }
    TQuery& TabSvoQuery();

    // Reopen a list keeping its current row (VIS_NO, PER_NO). False when the statement failed
    // (the error shown, the list closed).
    bool RefreshList(TVissTab tab, const TVissFilters& f, const QString& order);
    bool RefreshSvo(TVissSvoBy by, const TVissFilters& f, const QString& order);
    // Why the last refresh listed nothing: a number filter whose text is no number (else empty).
    QString NotANumber() const;

    // One pass over every row of the detailed list; the current row stays.
    TVissCounters Counters();
    TVissSvoTotals SvoTotals();

    // The register's writes; each refuses under right 100030 with a message.
    static bool MayWrite();
    // A new visit of the type through the editor of its type, from the module's defaults.
    bool InsertVisit(int vtyNo, double* newKey = nullptr);
    // The visit in the editor of its type; under right 100030 it is only shown (OK disabled).
    bool EditVisit(double visNo);
    // "Удалить запись ?", then the visit with its log row.
    bool DeleteVisit(double visNo);
    // The call-list rows, in one transaction, each logged by the delete switch.
    bool DeleteCalls(const std::vector<double>& keys);
    // An emergency call: its course with every row of it, after two questions (messages 1867
    // and 1868), in one transaction. Refused under 100030 and under 100035 ("ДОСТУП / ЛЕЧЕНИЕ /
    // Только чтение").
    bool DeleteEmergency(double ordNo);

private:
    bool RefuseWrite() const;
    bool Reopen(TQuery& query, const TVissSql& sql, const QString& keyField);

    TVissDM* FVis;
    std::unique_ptr<TQuery> FTabVV;
    QString FListNotANumber;
    QString FSvoNotANumber;
};
