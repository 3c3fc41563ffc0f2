#pragma once

// The registry of records and examination results: its statements (records of a period with
// their classes and filters, a record's value table, the state vectors of the query dialog) built
// from the window's state as plain functions, and the rules of one value row.

#include "records/cards/NotesData.h"

#include <QDate>
#include <QString>

struct TNotsFilter
{
    bool ClassZ = false; // "Z": card entries
    bool ClassF = false; // "F": registered files
    bool ByPeriod = false;
    // "По форме": the value table shows the current record's rows. Unticked, the registry's
    // period applies to the records whatever "За период:" says.
    bool ByForm = true;
    QDate From, To; // both at midnight: the end day after midnight is not included
    bool ById = false;
    int IdKind = 0; // 0 "ID клиента:", 1 "ID записи:"
    QString IdText; // an integer; empty adds no condition, another text lists nothing
    bool ByType = false;
    double PliNo = 0;
    bool ByClient = false;
    double PerNo = 0;
    bool ByDoc = false;
    double DocNo = 0;
    bool ByParameter = false;
    double PasNo = 0;
    QString Order = QStringLiteral("NOTE_DATE DESC");
    QString OpaOrder = QStringLiteral("PIL_ROW, PAS_CODE");
};

// The records ("Данные обследований: "): NOTE_NO, NOTE_DATE, NOTE_PER_NO, NOTE_DOC_NO,
// NOTE_TITLE, NOTE_FILE, NOTE_EXT, NOTE_VIEW, NOTE_TYPE, NOTE_PLI_NO, NOTE_PAS_NO, PAT_NAME,
// DOC_NAME.
TSqlText NotsListSql(const TNotsFilter& filter);
// The value table: the current record's rows ("По форме"), else the rows of every record by the
// period, client and specialist; the parameter filter in both cases.
TSqlText NotsOpaSql(const TNotsFilter& filter, double noteNo);
// The value rows of the record chosen as a state vector, ordered like the value table.
TSqlText StateQuerySql(double noteNo, const QString& order = QStringLiteral("PIL_ROW, PAS_CODE"));
// "Векторы состояния" of the query dialog: the registry's classes, period and ID; its own order.
TSqlText NotOpaSelListSql(const TNotsFilter& filter,
                          const QString& order = QStringLiteral("NOTE_NO"));
// The values of one state vector, as the dialog lists them.
TSqlText NotOpaSelValuesSql(double noteNo);

// An order clause taken from a column title: column names (with a table alias), commas and
// ASC/DESC only; anything else gives `fallback`.
QString SafeOrderClause(const QString& order, const QString& fallback);

// The delete question of a record.
QString DeleteRecordQuestion(const QString& client, const QDateTime& date, const QString& title);
