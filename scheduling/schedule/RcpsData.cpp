/*
 * Holds the rules that keep an entry's start and finish consistent, and the data module with the
 * entry template and the queries on RECEPTIONS. The rules change the two times in place and touch
 * no database, so the dialog can apply them at each edit. One shared module serves both the
 * schedule and the dialog: the schedule prepares the template, InsertReception or UpdateReception
 * opens the dialog on FUdi, and the dialog reads the template back from the same instance.
 */
#include "scheduling/schedule/RcpsData.h"

#include "core/db/Database.h"
#include "core/db/MainDatabaseModules.h"
#include "core/db/Query.h"
#include "core/db/SharedQueries.h"
#include "core/lib/BaseLibEdit.h"
#include "core/lib/Messages.h"
#include "scheduling/VisForm.h"
#include "scheduling/schedule/RcpForm.h"

#include <QCoreApplication>
#include <QPointer>

namespace {

// The pointer becomes null by itself when the module is deleted, so EnsureRcpsDM then creates a
// new one instead of using a dead object.
QPointer<TRcpsDM> Instance;

QString Setting(const char* column, const char* fallback)
{
    const QString value = UserOption(column).trimmed();
    return value.isEmpty() ? QString::fromLatin1(fallback) : value;
}

} // namespace

const QStringList& ReceptionStatusItems()
{
    static const QStringList items = {QStringLiteral("Дежурный"), QStringLiteral("Больничный"),
                                      QStringLiteral("Отпуск"), QStringLiteral("Командировка")};
    return items;
}

const QStringList& ReceptionStatusCodes()
{
    static const QStringList codes = {QStringLiteral("ДЕЖ"), QStringLiteral("БОЛ"),
                                      QStringLiteral("ОТП"), QStringLiteral("КОМ")};
    return codes;
}

bool StatusClearsHours(const QString& code)
{
    return code == u"БОЛ" || code == u"ОТП" || code == u"КОМ";
}

void ApplyReceptionStatus(const QString& code, QDateTime& start, QDateTime& finish)
{
    if (!StatusClearsHours(code) || !start.isValid())
        return;
    start = QDateTime(start.date(), QTime(0, 0));
    finish = start;
}

// A finish that still lies at or after the new start stays: 09:00-18:00 moved to 10:00 gives
// 10:00-18:00, while 19:00 gives a finish of 03:00 the next day.
void MoveReceptionStart(QDateTime& start, QDateTime& finish, const QDateTime& newStart)
{
    start = newStart;
    if (!finish.isValid() || finish < start)
        finish = start.addSecs(8 * 3600);
}

void MoveReceptionDate(QDateTime& start, QDateTime& finish, const QDate& newDay)
{
    // The finish moves by the days the start moves: moving only the start would stretch an
    // entry shown as "09:00-18:00" over the days between (and pay them), or cut it to the
    // 8 hours of the rule above.
    const qint64 days = start.isValid() ? start.date().daysTo(newDay) : 0;
    const QTime at = start.isValid() ? start.time() : QTime(0, 0);
    start = QDateTime(newDay, at);
    if (finish.isValid())
        finish = finish.addDays(days);
    // This catches an entry without a usable finish. If the start was missing too, it has just
    // become 00:00, so the finish becomes 08:00.
    if (!finish.isValid() || finish < start)
        finish = start.addSecs(8 * 3600);
}

void MoveReceptionFinish(QDateTime& start, QDateTime& finish, const QDateTime& newFinish)
{
    finish = newFinish;
    if (!start.isValid() || finish < start)
        start = finish;
}

// A missing end counts as no time at all, and a finish before the start would give a negative
// length.
double ReceptionDeltaDays(const QDateTime& start, const QDateTime& finish)
{
    if (!start.isValid() || !finish.isValid())
        return 0;
    return double(start.secsTo(finish)) / 86400.0;
}

TRcpsDM* RcpsDM()
{
    return Instance.data();
}

TRcpsDM* EnsureRcpsDM()
{
    if (!Instance) {
        Instance = new TRcpsDM(nullptr, QCoreApplication::instance());
        KeepWhileMainDatabase(Instance);
    }
    return Instance.data();
}

void FreeRcpsDM()
{
    delete Instance.data();
}

TRcpsDM::TRcpsDM(TDatabase* db, QObject* parent) : QObject(parent), FDb(db ? db : MainDatabase())
{
    setObjectName(QStringLiteral("RcpsDM"));
    AddBuiltInMessages({{1034, "Необходимо указать специалиста и кабинет."},
                        {1043, "ДЕЖ"},
                        {1044, "БОЛ"},
                        {1045, "ОТП"},
                        {1046, "КОМ"},
                        {1048, "На месяц с: "}});
    FUdi = std::make_unique<TQuery>(FDb);
    FUdi->SetSql(QStringLiteral("select * from RECEPTIONS where RCP_NO = :UdiNo"));
    FTab = std::make_unique<TQuery>(FDb);
    // The inner joins leave out an entry whose person or room has no record, while the left joins
    // keep a specialist without a position. A specialist with two rows in POSPER gets each entry
    // twice.
    FTab->SetSql(QStringLiteral(
        "select RECEPTIONS.*, PER_LAS_NAME, PER_FIR_NAME, PER_SEC_NAME, PER_FULL_NAME, CAB_CODE,\n"
        "  PRP_CODE, PRP_SALARY, PRP_PRC_HOUR, POS_CODE, POS_NAME, DIV_NAME, DIV_CODE, DIV_COLOR\n"
        "from RECEPTIONS\n"
        "join PERSONS on (PER_NO = RCP_DOC_NO)\n"
        "join CABINETS on (CAB_NO = RCP_CAB_NO)\n"
        "left join POSPER on (PRP_PER_NO = PER_NO)\n"
        "left join POSITIONS on (POS_NO = PRP_POS_NO)\n"
        "left join DIVISIONS on (DIV_NO = PRP_DIV_NO)\n"
        "order by RCP_STA"));
    DefStaTime = Setting("OPT_VISDAY_STA", "09:00");
    DefFinTime = Setting("OPT_VISDAY_FIN", "23:00");
    // The first module created becomes the shared one, even when made directly; a later one does
    // not replace it.
    if (!Instance)
        Instance = this;
}

TRcpsDM::~TRcpsDM() = default;

// The new key is handed out only after a successful store; otherwise the caller's variable keeps
// its value.
bool TRcpsDM::InsertReception(double* newKey)
{
    double key = 0;
    const bool stored = InsertViaFormKey(*FUdi, nullptr, QStringLiteral("RCP_NO_SEQ"),
                                         QStringLiteral("RCP_NO"), EditorOf<TRcpForm>(), FDb, key);
    if (stored && newKey)
        *newKey = key;
    return stored;
}

bool TRcpsDM::UpdateReception(double rcpNo)
{
    return UpdateViaFormKey(*FUdi, nullptr, FDb, QStringLiteral("RCP_NO"), EditorOf<TRcpForm>(),
                            rcpNo);
}
