/*
 * Holds the rules for visits and the module through which they are inserted, changed, deleted and
 * logged. Editors run inside TVissDM::Store, which puts the record, the writes queued by the
 * editor and the log row into one transaction. Callers leave defaults for a new record in the Def
 * fields, and find the key, client and room of the last stored one in the Last fields. Rights are
 * checked by visit type, which for an existing record is read from its row. The free functions at
 * the top turn dates, codes and profiles into texts and choices without touching the database. A
 * shared list of refresh timers lets windows stand still while a TVisitRefreshPause lives.
 */
#include "scheduling/VisData.h"
#include "scheduling/register/VissForm.h"
#include "scheduling/register/VissPrint.h"

#include "scheduling/VisEditors.h"

#include "core/shell/ModuleNames.h"
#include "core/db/Database.h"
#include "core/db/DbError.h"
#include "core/db/MainDatabaseModules.h"
#include "core/db/Query.h"
#include "core/db/SharedQueries.h"
#include "core/lib/BaseData.h"
#include "core/lib/BaseLib.h"
#include "core/lib/IniFile.h"
#include "core/lib/Messages.h"
#include "core/lib/UdiData.h"
#include "core/shell/Main.h"
#include "core/shell/MainState.h"
#include "core/shell/MainTimers.h"
#include "core/shell/RecordOpeners.h"
#include "core/shell/UserRights.h"
#include "core/ui/Dialogs.h"

#include <QCoreApplication>
#include <QPointer>

#include <cmath>

namespace {

QString U(const char* text)
{
    return QString::fromUtf8(text);
}

// The shared module. The QPointer turns null by itself when the module is destroyed, so VissDM()
// then returns null and EnsureVissDM() builds a new one.
QPointer<TVissDM> Instance;

// Registers the default texts by number. Numbers 1802 to 1810 and 1811 to 1819 are two parallel
// blocks that VisCodeMessage reaches by adding an offset to the first number, so their order must
// not change. Many texts carry their own spaces at the ends, because they are joined to values
// without a separator.
void AddVisMessages()
{
    AddBuiltInMessages({
        {1767, " / контакт "},
        {1768, " / "},
        {1770, " / контакт "},
        {1771, " / "},
        {1774, " дн."},
        {1786, " / выдана "},
        {1787, " / возвращена "},
        {1788, "Введите все подчеркнутые поля и признаки. Для отказа от ввода нажмите \"Отмена\""},
        {1789, " / выдана "},
        {1790, " / возвращена "},
        {1791, "Обслуживание клиента закончено "},
        {1792, "Обслуживание клиента заканчивается через "},
        {1793, " дн."},
        // The register's print forms: their titles, filter and statistics lines.
        {1779, "Всего вызовов: "},
        {1780, "Медицинская организация: "},
        {1781, "Плательщик: "},
        {1782, " за период с "},
        {1783, " по "},
        {1784, "Всего минут: "},
        {1785, "На сумму: "},
        {1882, "ОБЩИЙ УЧЕТ ПРИЕМОВ:"},
        {1883, "Факт"},
        {1884, "Включая предзапись"},
        {1885, "Без предзаписи"},
        {1886, "√"},
        {1887, "√"},
        {1888, "√"},
        {1889, "√"},
        {1890, "Первичные"},
        {1891, "По рекомендации"},
        {1892, "По рекламе"},
        {1893, "Первичные"},
        {1894, "Первичные"},
        {1895, "По рекомендации"},
        {1896, "По рекламе"},
        {1897, "Первичные"},
        {1898, "Повторные"},
        {1899, "ОБЩИЙ УЧЕТ ПРИЕМОВ: СВОДНЫЙ ОТЧЕТ"},
        {1900, "Факт"},
        {1901, "Включая предзапись"},
        {1902, "Без предзаписи"},
        {1903, "√"},
        {1904, "√"},
        {1905, "√"},
        {1906, "√"},
        {1907, "Первичные"},
        {1908, "По рекомендации"},
        {1909, "По рекламе"},
        {1910, "Первичные"},
        {1911, "Первичные"},
        {1912, "По рекомендации"},
        {1913, "По рекламе"},
        {1914, "Первичные"},
        {1915, "Повторные"},
        {1916, "СВОДКА ПО СПЕЦИАЛИСТАМ"},
        {1917, "СВОДКА ПО КЛИЕНТАМ"},
        {1918, "Специалист"},
        {1919, "Клиент"},
        {1797, "Предварительная запись"},
        {1798, "Запись на прием"},
        {1802, "Первичное"},
        {1803, "По рекомендации"},
        {1804, "По рекламе"},
        {1805, "Первичная"},
        {1806, "Первичная"},
        {1807, "Первичная по рекомендации"},
        {1808, "Первичная по рекламе"},
        {1809, "Повторное"},
        {1810, "Первичное"},
        {1811, "Первичное"},
        {1812, "По рекомендации"},
        {1813, "По рекламе"},
        {1814, "Первичная"},
        {1815, "Первичная"},
        {1816, "Первичная по рекомендации"},
        {1817, "Первичная по рекламе"},
        {1818, "Повторное"},
        {1819, "Первичное"},
        {1825, "Новая запись "},
        {1827, "Было "},
        {1828, " стало "},
        // The edit commands of the grids and of the register for a read-only user.
        {1832, "Просмотр"},
        {1845, "Выберите запись для удаления."},
        {1865, "Просмотр"},
        // The emergency calls of the register: the two questions before a call is deleted with
        // its course, and "Сумма:" over courses in more than one currency.
        {1867, "Удалить вызов скорой помощи вместе с его счетом (услугами, материалами и "
               "диагнозами)?"},
        {1868, "Вызов и его счет будут удалены безвозвратно. Вы уверены?"},
        {1879, "разные валюты"},
    });
}

// Visit and call-list writes under the read-only right of the appointments.
bool GuardedType(int vtyNo)
{
    return vtyNo == VisType::Visit || vtyNo == VisType::Call;
}

// Returns false and leaves the three results as they were if the visit has no row, so callers set
// them to 0 beforehand.
bool ReadVisPeople(TDatabase* db, double visNo, double& patNo, double& docNo, double& ordNo)
{
    TQuery q(db);
    q.SetSql(
        QStringLiteral("select VIS_PAT_NO, VIS_DOC_NO, VIS_ORD_NO from VISITS where VIS_NO = :No"));
    q.SetParam(QStringLiteral("No"), visNo);
    q.Open();
    if (q.Eof())
        return false;
    patNo = q.Fields(0).AsFloat();
    docNo = q.Fields(1).AsFloat();
    ordNo = q.Fields(2).AsFloat();
    return true;
}

} // namespace

// --- rules ------------------------------------------------------------------------------------

QString VisTimeText(const QDateTime& time)
{
    return time.isValid() ? time.toString(QStringLiteral("dd.MM.yyyy hh:mm")) : QString();
}

// Gives the length as hours and minutes: 10:00 to 11:35 is 95 minutes and reads "01:35", the same
// times reversed read "-01:35". Empty if either end is missing.
QString VisDeltaText(const QDateTime& start, const QDateTime& finish)
{
    if (!start.isValid() || !finish.isValid())
        return QString();
    // Whole minutes, cut towards zero, so a difference of 59 seconds in either direction reads
    // "00:00" without a sign. The sign is added separately below, as a negative remainder would
    // otherwise show up in the minutes too.
    const qint64 minutes = start.secsTo(finish) / 60;
    const qint64 m = std::llabs(minutes);
    return QStringLiteral("%1%2:%3")
        .arg(minutes < 0 ? QStringLiteral("-") : QString())
        .arg(m / 60, 2, 10, QLatin1Char('0'))
        .arg(m % 60, 2, 10, QLatin1Char('0'));
}

QString VisCheckMark(const QVariant& value)
{
    // Only a stored 1 is ticked; null, 0 and other codes leave the cell empty.
    return !value.isNull() && value.toInt() == 1 ? U("✔") : QString();
}

// Finds the text number of a code as the first number of the list's block plus an offset. In the
// register, Kon with 15 gives 1802 + 5 = 1807, "Первичная по рекомендации"; in the other list it
// gives 1811 + 5 = 1816 with the same text. 0 means that the code has no text.
int VisCodeMessage(TVisList list, TVisCode code, int value)
{
    const int base = list == TVisList::Register ? 1802 : 1811;
    switch (code) {
    case TVisCode::Obr:
        return value == 10 ? base : value == 15 ? base + 1 : value == 20 ? base + 2 : 0;
    case TVisCode::Zap:
        return value == 10 ? base + 3 : 0;
    case TVisCode::Kon:
        return value == 10 ? base + 4 : value == 15 ? base + 5 : value == 20 ? base + 6 : 0;
    case TVisCode::Ord:
        return value == 5 ? base + 7 : value == 10 ? base + 8 : 0;
    }
    return 0;
}

QString VisCodeText(TVisList list, TVisCode code, const QVariant& value)
{
    // Null has to be caught here, because toInt would turn it into 0 and it could no longer be
    // told from a stored code.
    if (value.isNull())
        return QString();
    const int number = VisCodeMessage(list, code, value.toInt());
    return number ? GetMes(number) : QString();
}

// The date under which a visit is listed. A stay goes by its actual start, then the planned one,
// then the requested one, taking the first that is valid; other types use the planned start, even
// when it is missing.
QDateTime VisListDate(int vtyNo, const QDateTime& plannedStart, const QDateTime& actualStart,
                      const QDateTime& requestStart)
{
    if (vtyNo != VisType::Stay)
        return plannedStart;
    if (actualStart.isValid())
        return actualStart;
    if (plannedStart.isValid())
        return plannedStart;
    return requestStart;
}

// Joins three times into one log text. With messages 1789 and 1790 it reads "< 05.03.2024 10:00 /
// выдана 04.03.2024 09:00 / возвращена 06.03.2024 12:00 >". A missing time leaves an empty place
// after its label.
QString VisLogValues(const QDateTime& start, int firstMessage, const QDateTime& cardOut,
                     int secondMessage, const QDateTime& cardIn)
{
    return QStringLiteral("< ") + VisTimeText(start) + GetMes(firstMessage) + VisTimeText(cardOut) +
           GetMes(secondMessage) + VisTimeText(cardIn) + QStringLiteral(" >");
}

// The number serves both as the log event and as the user function that switches this logging on.
// 0 stands for an unknown action, for which LogVis writes nothing.
int VisAuditSwitch(const QString& action)
{
    if (action == u"I")
        return 105010;
    if (action == u"U")
        return 105011;
    if (action == u"D")
        return 105012;
    return 0;
}

// Chooses what a new entry in the booking grid is, by the user's profile code. Spaces around the
// code are ignored, but its case counts: "KARVFOOD" leads to the contact window with the Food
// type, while an unlisted code gets the default target.
TGridVisTarget GridVisTarget(const QString& profileCode)
{
    const QString code = profileCode.trimmed();
    if (code.isEmpty())
        return {TGridVisTarget::AskProfile, 0};
    if (code == u"KARVSTAFF" || code == u"KARVSALE" || code == u"KARVHOME")
        return {TGridVisTarget::Contact, VisType::Contact};
    if (code == u"KARVWARE" || code == u"KARVFOOD")
        return {TGridVisTarget::Contact, VisType::Food};
    if (code == u"KARVELIN" || code == u"KARVDENT")
        return {TGridVisTarget::Visit, VisType::Visit};
    return {};
}

// Builds the warning about the end of a client's service, or an empty text if none is due. For an
// end on 10.03.2024 nothing is said on 04.03; on 05.03 five days are left, on 10.03 itself 0 days,
// and from 11.03 the service is reported as ended with its date. Without a valid end date there is
// no warning.
QString ServiceEndWarning(const QDate& serviceEnd, const QDate& today, const QString& endedText,
                          const QString& leftText, const QString& daysText)
{
    if (!serviceEnd.isValid() || !today.isValid())
        return QString();
    if (today > serviceEnd)
        return endedText + serviceEnd.toString(QStringLiteral("dd.MM.yyyy"));
    if (serviceEnd.addDays(-5) <= today)
        return leftText + QString::number(today.daysTo(serviceEnd)) + daysText;
    return QString();
}

// --- TVissDM ----------------------------------------------------------------------------------

TVissDM* VissDM()
{
    return Instance.data();
}

TVissDM* EnsureVissDM()
{
    if (!Instance) {
        // Owned by the application object, and handed to KeepWhileMainDatabase so that its life is
        // tied to the main database.
        Instance = new TVissDM(nullptr, QCoreApplication::instance());
        KeepWhileMainDatabase(Instance);
    }
    return Instance.data();
}

void FreeVissDM()
{
    // Deleting also clears Instance, and with no module the delete of a null pointer does nothing.
    delete Instance.data();
}

// Works on the given database or, with null, on the main one. The queries only get their SQL here;
// none of them is opened yet.
TVissDM::TVissDM(TDatabase* db, QObject* parent) : QObject(parent), FDb(db ? db : MainDatabase())
{
    setObjectName(QStringLiteral("VissDM"));
    AddVisMessages();
    FUdi = std::make_unique<TQuery>(FDb);
    // Holds the one record that InsVis and UpdVis hand to the edit protocol and the editors fill.
    FUdi->SetSql(QStringLiteral("select * from VISITS where VIS_NO = :UdiNo"));
    FTabVP = std::make_unique<TQuery>(FDb);
    FTabVP->SetSql(QStringLiteral("select VISITS.*, PER_FULL_NAME, CAB_CODE, VTY_NAME\n"
                                  "from VISITS\n"
                                  "left join PERSONS on (PER_NO = VIS_DOC_NO)\n"
                                  "left join CABINETS on (CAB_NO = VIS_CAB_NO)\n"
                                  "left join VISTYPES on (VTY_NO = VIS_VTY_NO)\n"
                                  "where (VIS_PAT_NO = :PerNo)\n"
                                  "order by VIS_DATE_PS"));
    // Totals per specialist, planned (_P) and actual (_F). DaysBetween gives days, hence the
    // factor 24: a visit of an hour and a half is 0.0625 days and counts as 1.5 hours. The text of
    // the day difference depends on the database dialect, so it is put in through %1 and %2.
    // Persons without visits have no group, so the averages do not divide by zero.
    FTabSvo = std::make_unique<TQuery>(FDb);
    FTabSvo->SetSql(
        QStringLiteral(
            "select PER_NO, PER_FULL_NAME, count(VIS_NO) as VIS_COUNT,\n"
            "  sum(%1) * 24.0 as HOURS_P, sum(%2) * 24.0 as HOURS_F,\n"
            "  sum(%1) * 24.0 / count(VIS_NO) as AVG_P, sum(%2) * 24.0 / count(VIS_NO) as AVG_F\n"
            "from VISITS\n"
            "join PERSONS on (PER_NO = VIS_DOC_NO)\n"
            "left join POSPER on (PRP_PER_NO = PER_NO)\n"
            "left join DIVISIONS on (DIV_NO = PRP_DIV_NO)\n"
            "group by PER_NO, PER_FULL_NAME\n"
            "order by PER_FULL_NAME")
            .arg(FDb->Dialect().DaysBetween(QStringLiteral("VIS_DATE_PF"),
                                            QStringLiteral("VIS_DATE_PS")),
                 FDb->Dialect().DaysBetween(QStringLiteral("VIS_DATE_FF"),
                                            QStringLiteral("VIS_DATE_FS"))));
    // Without an ini file the two settings keep the values they were declared with.
    if (!IniFileName.isEmpty()) {
        const TIniFile& ini = IniFile();
        PatLabelMode = ini.ReadString(U("ПРИЕМЫ"), U("Обозначение в сетке приемов на день"),
                                      QStringLiteral("PIN"));
        // The warning is on unless it is switched off: a missing or empty entry means yes, and
        // "false" in any case or "0" means no.
        const QString warn =
            ini.ReadString(U("ПРИЕМЫ"), U("Предупреждать об окончании обслуживания"));
        WarnServiceEnd =
            warn.isEmpty() ||
            (warn.compare(QStringLiteral("false"), Qt::CaseInsensitive) != 0 && warn != u"0");
    }
    // A module built directly, for example on another database, becomes the shared one if there is
    // none yet; an existing shared module is not replaced.
    if (!Instance)
        Instance = this;
}

TVissDM::~TVissDM() = default;

// Timers set in ReminderTimers take precedence over those of the main window. The result is null
// when there is neither, which TReminderPause accepts.
TMainTimers* TVissDM::Timers() const
{
    if (ReminderTimers)
        return ReminderTimers;
    TMainForm* main = MainForm();
    return main ? main->Timers() : nullptr;
}

// Stays have a read-only right of their own; visits and calls share another. Types outside these
// are not restricted here.
bool TVissDM::MayWriteType(int vtyNo)
{
    // Stays: "ДОСТУП / ИНФОРМАЦИЯ О ЗАСЕЛЕНИИ / Только чтение".
    if (vtyNo == VisType::Stay)
        return !HasUserFunction(100032);
    return !(GuardedType(vtyNo) && HasUserFunction(VisReadOnlyRight));
}

// Returns true when the write is refused, and has then already told the user why, so the caller
// only has to stop.
bool TVissDM::RefuseType(int vtyNo)
{
    if (MayWriteType(vtyNo))
        return false;
    if (vtyNo == VisType::Stay) {
        ShowWarning(U("Нет права на изменение информации о заселении (только чтение)."));
        return true;
    }
    ShowWarning(U("Нет права на изменение записей приема (только чтение)."));
    return true;
}

// Asks the row itself, so that the right is judged by what is stored and not by what a caller
// believes it to be. 0 means that there is no such row.
int TVissDM::StoredType(double visNo)
{
    TQuery q(FDb);
    q.SetSql(QStringLiteral("select VIS_VTY_NO from VISITS where VIS_NO = :No"));
    q.SetParam(QStringLiteral("No"), visNo);
    q.Open();
    return q.Eof() ? 0 : q.Fields(0).AsInteger();
}

// Tells Store that the editor was closed with OK although nothing had changed, so that the update
// can still be logged. Store resets the mark before and after each run, so it has to be set while
// the editor is running.
void TVissDM::MarkUnchangedOk()
{
    FUnchangedOk = true;
}

// For statements that belong to the visit itself: they run in its transaction after the record is
// written and before its log row, and are dropped if the visit is not stored.
void TVissDM::QueueStoreWrite(const QString& sql, const QVariantMap& params)
{
    FStoreWrites.push_back({sql, params});
}

// For statements that are due whether or not the visit is stored: they run in a transaction of
// their own after the editor has closed. Only a record opened for viewing drops them.
void TVissDM::QueueCloseWrite(const QString& sql, const QVariantMap& params)
{
    FCloseWrites.push_back({sql, params});
}

void TVissDM::RunWrites(std::vector<TWrite>& writes)
{
    // Taking the list over first leaves the queue empty even if a statement throws, so a failed
    // write is not repeated by a later run.
    std::vector<TWrite> run;
    run.swap(writes);
    for (const TWrite& w : run)
        ExecSqlTextOn(w.Sql, FDb, w.Params);
}

namespace {

// The timers belong to their windows. An entry turns null when its timer is destroyed, so users of
// the list have to test each one.
std::vector<QPointer<QTimer>>& VisitRefreshTimers()
{
    static std::vector<QPointer<QTimer>> timers;
    return timers;
}

// The reminder timer stands still while a visit editor is open; afterwards it runs exactly when
// the reminder control is on.
class TReminderPause
{
public:
    explicit TReminderPause(TMainTimers* timers) : FTimers(timers)
    {
        if (FTimers)
            FTimers->Timer1.stop();
    }
    ~TReminderPause()
    {
        if (!FTimers)
            return;
        if (FTimers->AlarmOn())
            FTimers->Timer1.start();
        else
            FTimers->Timer1.stop();
    }

private:
    // Guarded, because the timers can be destroyed while an editor is still open.
    QPointer<TMainTimers> FTimers;
};

} // namespace

// Runs an edit protocol and stores its result. The order is: protocol, queued store writes, log
// row, commit, then the log of an unchanged OK, and last the close writes. Returns true only if
// the record was stored; a database error is shown to the user and gives false.
bool TVissDM::Store(const std::function<bool(double& key)>& protocol, const QString& action,
                    bool view)
{
    TReminderPause pause(Timers());
    // Queues, log text and mark are module state shared with the editors, so whatever an earlier
    // run left must go before the protocol opens the next editor.
    FStoreWrites.clear();
    FCloseWrites.clear();
    LogNewText.clear();
    FUnchangedOk = false;
    bool stored = false;
    double key = 0;
    try {
        // The visit is stored in this transaction with its queued writes and its log row, or
        // not at all: its editor is opened without the database, so that its OK joins this
        // transaction instead of committing it.
        TTransactionScope tx(FDb);
        // A record only looked at is never stored, whatever its editor answered.
        stored = protocol(key) && !view;
        if (stored) {
            // The queued writes come before the log, which reads the row back and should describe
            // it in its final state.
            RunWrites(FStoreWrites);
            LogVis(action, key);
            tx.Commit();
            // The record just stored, for the windows that go on from it.
            LastVisNo = key;
            // The client and room are read back from the row, since the key is all that the
            // protocol returns.
            TQuery last(FDb);
            last.SetSql(QStringLiteral(
                "select VIS_PAT_NO, VIS_CAB_NO from VISITS where VIS_NO = :No"));
            last.SetParam(QStringLiteral("No"), key);
            last.Open();
            LastPatNo = last.Eof() ? 0 : last.Fields(0).AsFloat();
            LastCabNo = last.Eof() ? 0 : last.Fields(1).AsFloat();
        }
    } catch (const EDatabaseError& e) {
        // An error leaves the scope without the commit, so neither the record nor its log row
        // remains.
        stored = false;
        ShowError(e.Message);
    }
    FStoreWrites.clear();
    if (view)
        FCloseWrites.clear();
    // OK on an update that changed nothing stores nothing, but the update is logged all the same.
    if (!stored && !view && FUnchangedOk && action == u"U" && key != 0) {
        // A new transaction, because the one above ended without a commit. Only updates come here,
        // and the log row then shows the stored values as both old and new unless the editor
        // supplied its own text.
        try {
            TTransactionScope tx(FDb);
            LogVis(action, key);
            tx.Commit();
        } catch (const EDatabaseError& e) {
            ShowError(e.Message);
        }
    }
    FUnchangedOk = false;
    if (!FCloseWrites.empty()) {
        // Kept apart from the visit, so that a failure here neither undoes the stored record nor
        // changes the result returned below.
        try {
            TTransactionScope tx(FDb);
            RunWrites(FCloseWrites);
            tx.Commit();
        } catch (const EDatabaseError& e) {
            ShowError(e.Message);
        }
    }
    FCloseWrites.clear();
    return stored;
}

// The defaults stay in place until they are cleared, so without this call a later new record would
// start with the client, specialist or times of an earlier one.
void TVissDM::ClearDefaults()
{
    DefPatNo = DefOrdNo = DefDocNo = DefCabNo = DefCacNo = DefVibNo = 0;
    DefDateS = DefDateF = QDateTime();
    DefOrigin.clear();
}

// Refuses by type before the editor opens, so the user does not fill in a record he may not store.
// The key comes from the sequence VIS_NO_SEQ. Use newKey only when the result is true, as it is
// filled inside the transaction, before the commit.
bool TVissDM::InsVis(const TEditorFactory& editor, TQuery* list, int vtyNo, double* newKey)
{
    if (RefuseType(vtyNo))
        return false;
    return Store(
        [&](double& key) {
            const bool ok = InsertViaFormKey(*FUdi, list, QStringLiteral("VIS_NO_SEQ"),
                                             QStringLiteral("VIS_NO"), editor, nullptr, key);
            if (ok && newKey)
                *newKey = key;
            return ok;
        },
        QStringLiteral("I"));
}

bool TVissDM::UpdVis(const TEditorFactory& editor, double key, TQuery* list,
                     const QString& listKeyField)
{
    Q_UNUSED(listKeyField);
    if (key == 0)
        return false;
    // A read-only user sees the record in its editor (OK disabled there); nothing is stored.
    const bool view = !MayWriteType(StoredType(key));
    return Store(
        [&](double& stored) {
            // Set before the editor runs, so that Store knows the key even when the protocol
            // returns false; the log of an unchanged OK depends on it.
            stored = key;
            return UpdateViaFormKey(*FUdi, list, nullptr, QStringLiteral("VIS_NO"), editor, key);
        },
        QStringLiteral("U"), view);
}

// Creates a record for the free place chosen in the grid. A contact is opened in its own window,
// with the place handed over through the UDI module, while a visit goes through InsertVisitOfType.
// Without a profile nothing is created.
bool TVissDM::InsGridVis()
{
    const TGridVisTarget target = GridVisTarget(ProfileCode);
    switch (target.Kind) {
    case TGridVisTarget::Nothing:
        return false;
    case TGridVisTarget::AskProfile:
        AskYesNo(U("Профиль пользователя не задан. Пожалуйста, задайте свой профиль в частных "
                   "настройках пользователя."));
        return false;
    case TGridVisTarget::Contact:
        if (TUdiDM* udi = UdiDM()) {
            // Cleared first, so that values left from an earlier hand-over do not reach the new
            // contact beside the five set here.
            udi->ClearHandOver();
            udi->NewVtyNo = target.VtyNo;
            udi->NewDocNo = DefDocNo;
            udi->NewCabNo = DefCabNo;
            udi->NewStart = DefDateS;
            udi->NewFinish = DefDateF;
        }
        return OpenRecordWindow(RecordForm::Contact, 0);
    case TGridVisTarget::Visit:
        return InsertVisitOfType(target.VtyNo);
    }
    return false;
}

// Writes the log row of one action and returns false if none was written. The user must hold the
// function with the event's number. A deletion has to be logged while the row still exists,
// because its client, specialist and course are read from it.
bool TVissDM::LogVis(const QString& action, double key)
{
    const int event = VisAuditSwitch(action);
    if (event == 0 || !HasUserFunction(event))
        return false;
    double patNo = 0, docNo = 0, ordNo = 0;
    QString note;
    if (action == u"D") {
        if (!ReadVisPeople(FDb, key, patNo, docNo, ordNo))
            return false;
        note = GetMes(1830);
    } else {
        TQuery q(FDb);
        q.SetSql(QStringLiteral("select VIS_PAT_NO, VIS_DOC_NO, VIS_ORD_NO, VIS_DATE_PS, "
                                "VIS_DATE_KOU, VIS_DATE_KIN from VISITS where VIS_NO = :No"));
        q.SetParam(QStringLiteral("No"), key);
        q.Open();
        if (q.Eof())
            return false;
        patNo = q.Fields(0).AsFloat();
        docNo = q.Fields(1).AsFloat();
        ordNo = q.Fields(2).AsFloat();
        // The stored row's own values, unless its dialog described them already.
        const QString newText = !LogNewText.isEmpty() ? LogNewText
                                                      : VisLogValues(q.Fields(3).AsDateTime(), 1789,
                                                                     q.Fields(4).AsDateTime(), 1790,
                                                                     q.Fields(5).AsDateTime());
        // An insert reads "Новая запись < ... >", an update "Было < ... > стало < ... >". The old
        // half is whatever the editor put into LogOldText when it showed the record.
        note = action == u"I" ? GetMes(1825) + newText
                              : GetMes(1827) + LogOldText + GetMes(1828) + newText;
    }
    return LogIfRight(event, VisLogTable, action, key, AuditNote(note), patNo, docNo, ordNo, 0);
}

// Deletes one visit, with its log row in the same transaction. Returns false for key 0, for a type
// the user may not write, for a missing row and after a database error.
bool TVissDM::DeleteVisit(double visNo, bool withLog)
{
    if (visNo == 0 || RefuseType(StoredType(visNo)))
        return false;
    try {
        TTransactionScope tx(FDb);
        // The log row names the client, specialist and course of the row as it was stored.
        double patNo = 0, docNo = 0, ordNo = 0;
        // Has to come before the delete, after which these values can no longer be read.
        ReadVisPeople(FDb, visNo, patNo, docNo, ordNo);
        TQuery q(FDb);
        q.SetSql(QStringLiteral("delete from VISITS where VIS_NO = :No"));
        q.SetParam(QStringLiteral("No"), visNo);
        // No row was deleted, so nothing is logged, and the scope is left without a commit.
        if (q.ExecSql() == 0)
            return false;
        if (withLog) {
            const int event = VisAuditSwitch(QStringLiteral("D"));
            LogIfRight(event, VisLogTable, QStringLiteral("D"), visNo, AuditNote(GetMes(1830)),
                       patNo, docNo, ordNo, 0);
        }
        tx.Commit();
    } catch (const EDatabaseError& e) {
        ShowError(e.Message);
        return false;
    }
    return true;
}

bool TVissDM::DelVis()
{
    if (!FTabVP->Active() || FTabVP->IsEmpty())
        return false;
    // The key is taken from the current row before the question, so the answer applies to the row
    // the user had selected when he asked.
    const double key = FTabVP->FieldByName(QStringLiteral("VIS_NO")).AsFloat();
    if (!AskYesNo(GetMes(1800)))
        return false;
    if (!DeleteVisit(key))
        return false;
    ReopenAfterDelete(FTabVP.get(), QStringLiteral("VIS_NO"));
    return true;
}

// Deletes the visit that the grid left in GridVisNo; with 0 there DeleteVisit refuses. No list is
// reopened here, so on true the caller has to refresh its grid.
bool TVissDM::DelGridVis()
{
    if (!AskYesNo(U("Удалить запись?")))
        return false;
    return DeleteVisit(GridVisNo);
}

bool TVissDM::DelVisEvent(TQuery& list, const QString& keyField)
{
    if (!list.Active() || list.IsEmpty())
        return false;
    // Read as text, so that a row without a key can be told by its empty text before the user is
    // asked anything.
    const QString keyText = list.FieldByName(keyField).AsString();
    if (keyText.isEmpty())
        return false;
    if (!AskYesNo(U("Удалить запись ?")))
        return false;
    if (!DeleteVisit(keyText.toDouble()))
        return false;
    // Only after a successful delete; after a refusal the list stays as it is.
    ReopenAfterDelete(&list, keyField);
    return true;
}

void TVissDM::PrintTalon(double visNo)
{
    TKVTalonForm talon(FDb);
    // Without a visit, or if the report cannot be prepared for it, no preview opens.
    if (visNo == 0 || !talon.PrepareReport(visNo))
        return;
    PreviewReportDocument(talon.Document(), U("Талон на прием к врачу"));
}

void TVissDM::PrintSvo()
{
    // The summary is printed from the open register window, so without that window the user is
    // asked to open it. The underscore in the name is needed because register is a reserved word.
    if (TVissForm* register_ = VissFormInstance())
        PreviewVissReport(*register_, TVissReport::Svo);
    else
        ShowMessage(U("Откройте окно \"Общий учет приемов\"."));
}

void RegisterVisitRefreshTimer(QTimer* timer)
{
    auto& timers = VisitRefreshTimers();
    // Drops the entries of destroyed timers at each registration, so the list does not grow as
    // windows are opened and closed. A null timer only triggers this clean-up.
    std::erase_if(timers, [](const QPointer<QTimer>& t) { return t.isNull(); });
    if (timer)
        timers.emplace_back(timer);
}

// Stops the running refresh timers and remembers just those. A pause inside another finds them
// already stopped and records none, so its end does not restart them before the outer one is over.
// A timer registered twice is likewise recorded once.
TVisitRefreshPause::TVisitRefreshPause()
{
    for (const QPointer<QTimer>& t : VisitRefreshTimers())
        if (t && t->isActive()) {
            t->stop();
            FStopped.push_back(t);
        }
}

TVisitRefreshPause::~TVisitRefreshPause()
{
    // Timers destroyed in the meantime are skipped; the others begin a full interval again.
    for (const QPointer<QTimer>& t : FStopped)
        if (t)
            t->start();
}
