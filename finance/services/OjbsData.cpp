#include "finance/services/OjbsData.h"

#include "core/db/Database.h"
#include "core/db/OwnIndexes.h"
#include "core/db/SharedQueries.h"
#include "core/lib/BaseLib.h"

namespace {
QString Key(double v)
{
    return QString::number(v, 'f', 0);
}
} // namespace

TOjbsDM::TOjbsDM(TDatabase* db)
    : FDb(db), FDetail(std::make_unique<TQuery>(db)), FServices(std::make_unique<TQuery>(db)),
      FServicesDia(std::make_unique<TQuery>(db)), FSpecialists(std::make_unique<TQuery>(db))
{}

int TOjbsDM::SetCheck(const QList<double>& ojbNos, int value)
{
    int n = 0;
    for (double no : ojbNos) {
        WriteOjbCheck(no, value, FDb);
        ++n;
    }
    return n;
}

QString TOjbsDM::EditRefusal(const TOjbLineRef& line)
{
    return QStringLiteral("Выбранная услуга ") + Key(line.OjbNo) +
           QStringLiteral(" входит в состав счета и влияет на его характеристики. ") +
           QStringLiteral("Изменение этой услуги возможно из счета ") + Key(line.OrdNo) +
           QStringLiteral(".");
}

QString TOjbsDM::DeleteRefusal(const TOjbLineRef& line)
{
    return QStringLiteral("Услуга ") + Key(line.OjbNo) +
           QStringLiteral(" входит в состав счета и влияет на его характеристики. ") +
           QStringLiteral("Удаление этой услуги возможно только из счета ") + Key(line.OrdNo) +
           QStringLiteral(".");
}

int TOjbsDM::DeleteFreeLines(const QList<TOjbLineRef>& lines, QStringList* refusals)
{
    int n = 0;
    TTransactionScope tx(FDb);
    TQuery stored(FDb);
    stored.SetSql(
        QStringLiteral("select coalesce(OJB_ORD_NO, 0) from ORDJOB where OJB_NO = :N"));
    for (const TOjbLineRef& l : lines) {
        // The line is judged as it is stored now, not as the list read it: a free line that joined
        // a course after the list was read is refused as a line of that course, under the
        // course's own number (the list's 0 named no course at all), and a line gone meanwhile
        // has nothing left to delete.
        stored.Close();
        stored.SetParam(QStringLiteral("N"), l.OjbNo);
        stored.Open();
        if (stored.Eof())
            continue;
        const double ordNo = stored.Fields(0).AsFloat();
        if (ordNo != 0) {
            if (refusals)
                *refusals << DeleteRefusal({l.OjbNo, ordNo});
            continue;
        }
        n += DeleteOjbLine(l.OjbNo, FDb);
    }
    tx.Commit();
    return n;
}

int WriteOjbCheck(double ojbNo, int value, TDatabase* db)
{
    return ExecSqlTextOn(QStringLiteral("update ORDJOB set OJB_CHECK = :V where OJB_NO = :N"), db,
                         {{QStringLiteral("V"), value ? 1 : 0}, {QStringLiteral("N"), ojbNo}});
}

int DeleteOjbLine(double ojbNo, TDatabase* db)
{
    const QVariantMap key{{QStringLiteral("N"), ojbNo}};
    TTransactionScope tx(db ? db : &RequireMainDatabase(), TTransactionScope::TMode::Savepoint);
    ExecSqlTextOn(QStringLiteral("delete from ORDSTF where OSF_OJB_NO = :N"), db, key);
    const int n = ExecSqlTextOn(QStringLiteral("delete from ORDJOB where OJB_NO = :N"), db, key);
    tx.Commit();
    return n;
}

namespace {
TOjbLineDefaults& Pending()
{
    static TOjbLineDefaults pending;
    return pending;
}
} // namespace

const TOjbLineDefaults& PendingOjbLine()
{
    return Pending();
}

void SetPendingOjbLine(const TOjbLineDefaults& defaults)
{
    Pending() = defaults;
}

bool ServiceDateIndexPresent()
{
    // The schema makes them (schema/ProgramIndexes.cpp): the one that holds every column a
    // period's summaries and the detailed list's totals read, and on SQLite the plain one by date
    // beside it.
    TDatabase* db = MainDatabase();
    if (!db)
        return false;
    return db->Engine() == TEngine::SQLite
               ? OwnIndexesPresent(db, {"IND_OJB_DATE", "IND_OJB_DATE_SUMS"})
               : OwnIndexesPresent(db, {"IND_OJB_DATE_SUMS"});
}
