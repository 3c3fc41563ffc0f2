/*
 * Stores fingerprint samples and working-time marks, and builds the SQL and calculated values that
 * the window shows. Identification runs in steps: Gallery supplies the stored templates, the
 * reader matches them, Resolve turns the matched sample keys into one employee, and Register
 * writes the INOUT row. The password path joins at Register with the person key from
 * CheckPassword. A sample is a PICTURES row, a BIOTEMPLATES row and an optional picture file, tied
 * together by PIC_NO. Changes to samples pass CheckSamplesRight first, and errors leave as
 * exceptions for the caller to show.
 */
#include "finance/biometrics/BiosData.h"

#include "core/db/Database.h"
#include "core/db/DbError.h"
#include "core/db/Query.h"
#include "core/db/TableKeys.h"
#include "core/lib/BaseLib.h"
#include "core/lib/Paths.h"
#include "core/shell/LoginData.h"
#include "core/shell/MainState.h"
#include "core/shell/PreData.h"
#include "core/shell/UserRights.h"
#include "core/ui/DictForm.h"

#include <QDir>
#include <QFile>
#include <QImageWriter>

namespace {

constexpr int PicturesTableNo = 164;
constexpr int InoutTableNo = 124;
const QString NoRightText = QStringLiteral("В доступе отказано.");

// Keys travel through this code as double; the cast binds them as whole numbers and drops any
// fraction.
QVariant Key(double value)
{
    return qint64(value);
}

} // namespace

// The key enters the connection's cache only after the table is known to exist. If the creation
// throws, nothing is cached and the next call checks again.
void EnsureBioTables(TDatabase& db)
{
    const QString cacheKey = QStringLiteral("finance.biotemplates");
    if (db.Cache().contains(cacheKey))
        return;
    if (!db.TableExists(QStringLiteral("BIOTEMPLATES"))) {
        TTransactionScope scope(&db, TTransactionScope::TMode::Savepoint);
        db.Exec(QStringLiteral("create table BIOTEMPLATES (BTP_PIC_NO %1 primary key, "
                               "BTP_DATA %2 not null)")
                    .arg(db.Dialect().BigIntType(), db.Dialect().BlobType()));
        scope.Commit();
    }
    db.Cache().insert(cacheKey, true);
}

// Callers may rely on the trailing separator: a setting of "D:/bio" comes back as "D:/bio/", while
// one already ending in a slash or backslash is left as it is. An empty setting or an absent PreDM
// leads to the default folder.
QString FingerprintsFolder()
{
    QString dir = PreDM() ? PreDM()->FingerprintsDir : QString();
    if (dir.isEmpty())
        dir = DataFolder(QString(), QStringLiteral("_Отпечатки"));
    if (!dir.endsWith(u'/') && !dir.endsWith(u'\\'))
        dir += u'/';
    return dir;
}

// StoreSample, DeleteSample and the window's preview all take the name from here, so they agree on
// the file: sample 57 is 57.bmp in the folder.
QString SamplePictureFile(const QString& folder, qint64 picNo)
{
    // Built from the integer key only: nothing from outside names a file here.
    return QDir(folder).filePath(QString::number(picNo) + QStringLiteral(".bmp"));
}

// PERSONS is joined inner, so a mark whose person has no row is not listed. RECEPTIONS is joined
// left, so a mark without a working-hours entry stays, with RCP_STA and RCP_FIN null.
TBioSql BioJournalSql(const TBioJournalFilter& filter)
{
    TBioSql sql;
    sql.Text = QStringLiteral(
        "select I.IOU_NO, I.IOU_DATE, I.IOU_TYPE, I.IOU_PER_NO, I.IOU_TYPE_REG, I.IOU_PER_NO_REG, "
        "I.IOU_RCP_NO, P.PER_FULL_NAME, R.RCP_STA, R.RCP_FIN from INOUT I "
        "join PERSONS P on P.PER_NO = I.IOU_PER_NO "
        "left join RECEPTIONS R on R.RCP_NO = I.IOU_RCP_NO");
    // Both dates must be valid for the period to apply; with either one unreadable the statement
    // has no date condition.
    if (filter.Period && filter.From.isValid() && filter.To.isValid()) {
        sql.Text += QStringLiteral(" where I.IOU_DATE >= :DateFrom and I.IOU_DATE < :DateTo");
        sql.Params.insert(QStringLiteral("DateFrom"), filter.From.startOfDay());
        // The end date's whole day is listed: bounded at its midnight, a one-day period (and the
        // default one, ending today) showed nothing of that day.
        sql.Params.insert(QStringLiteral("DateTo"), filter.To.addDays(1).startOfDay());
    }
    // The order comes from the window's own column table; anything else falls back to the default.
    static const QStringList fields{QStringLiteral("IOU_DATE"), QStringLiteral("IOU_TYPE"),
                                    QStringLiteral("RCP_STA"), QStringLiteral("PER_FULL_NAME"),
                                    QStringLiteral("IOU_NO")};
    const QStringList parts = filter.Order.split(u' ', Qt::SkipEmptyParts);
    // The order becomes part of the SQL text and cannot be bound, so it has to be one listed field
    // with an optional ASC or DESC in capitals. "PER_FULL_NAME ASC" passes; "PER_FULL_NAME asc" or
    // three words give the default.
    const bool known = parts.size() >= 1 && parts.size() <= 2 && fields.contains(parts[0]) &&
                       (parts.size() == 1 || parts[1] == u"ASC" || parts[1] == u"DESC");
    const QString order = known ? parts.join(u' ') : QStringLiteral("IOU_DATE DESC");
    sql.Text += QStringLiteral(" order by ") + order + QStringLiteral(", I.IOU_NO");
    return sql;
}

// The sign is turned round between the two types so that positive means time beyond the schedule.
// Arriving at 08:50 for 09:00 gives +600 seconds, and leaving at 18:05 after 18:00 gives +300.
// Without a scheduled time HasDiff stays false, which tells a missing difference from a zero one.
// Another type leaves the result empty.
TBioJournalCalc CalcJournalRow(int type, const QDateTime& actual, const QDateTime& rcpStart,
                               const QDateTime& rcpFinish)
{
    TBioJournalCalc calc;
    if (type == IouArrival) {
        calc.TypeText = QStringLiteral("Приход");
        if (rcpStart.isValid()) {
            calc.Scheduled = rcpStart;
            calc.DiffSeconds = actual.secsTo(rcpStart);
            calc.HasDiff = true;
        }
    } else if (type == IouDeparture) {
        calc.TypeText = QStringLiteral("Уход");
        if (rcpFinish.isValid()) {
            calc.Scheduled = rcpFinish;
            calc.DiffSeconds = rcpFinish.secsTo(actual);
            calc.HasDiff = true;
        }
    }
    return calc;
}

// The sign is taken off first so that the divisions work on a positive number: -3725 gives
// "-01:02:05". Hours are not wrapped at a day, so 90000 seconds read "25:00:00".
QString DiffText(qint64 seconds)
{
    const qint64 a = std::abs(seconds);
    return (seconds < 0 ? QStringLiteral("-") : QString()) +
           QStringLiteral("%1:%2:%3")
               .arg(a / 3600, 2, 10, QChar(u'0'))
               .arg(a / 60 % 60, 2, 10, QChar(u'0'))
               .arg(a % 60, 2, 10, QChar(u'0'));
}

// The left joins keep an employee who has no position, and list one with several POSPER rows once
// for each of them. An empty search text adds no condition, whatever the search kind.
TBioSql BioPersonsSql(TBioSearch search, const QString& text, const QString& order)
{
    TBioSql sql;
    sql.Text = QStringLiteral(
        "select P.PER_NO, P.PER_FULL_NAME, P.PER_LAS_NAME, P.PER_FIR_NAME, P.PER_SEC_NAME, "
        "P.PER_STAFF_CODE, D.DIV_NAME, D.DIV_COLOR, S.POS_NAME from PERSONS P "
        "left join POSPER PP on PP.PRP_PER_NO = P.PER_NO "
        "left join POSITIONS S on S.POS_NO = PP.PRP_POS_NO "
        "left join DIVISIONS D on D.DIV_NO = PP.PRP_DIV_NO "
        "where P.PER_STAFF = 'Персонал' and P.PER_NO <> 0");
    const QString t = text.trimmed();
    if (!t.isEmpty()) {
        switch (search) {
        case TBioSearch::Name:
            // A search by the beginning of the name: "ива" is bound as "ИВА%". EscapeLike goes
            // with the escape clause, so a percent sign or underscore typed by the user is meant
            // to match itself.
            sql.Text += QStringLiteral(" and UPPER(P.PER_FULL_NAME) like :Text escape '\\'");
            sql.Params.insert(QStringLiteral("Text"),
                              EscapeLike(t.toUpper()) + QStringLiteral("%"));
            break;
        case TBioSearch::Pin: {
            bool ok = false;
            const qint64 pin = t.toLongLong(&ok);
            // Text that is not a whole number adds no condition, so the list stays unfiltered.
            if (ok) {
                sql.Text += QStringLiteral(" and P.PER_NO = :Pin");
                sql.Params.insert(QStringLiteral("Pin"), pin);
            }
            break;
        }
        case TBioSearch::Code:
        case TBioSearch::StaffNo:
            sql.Text += QStringLiteral(" and UPPER(P.PER_STAFF_CODE) = :Text");
            sql.Params.insert(QStringLiteral("Text"), t.toUpper());
            break;
        case TBioSearch::All:
            break;
        }
    }
    static const QStringList orders{
        QStringLiteral("PER_FULL_NAME"), QStringLiteral("DIV_NAME, PER_FULL_NAME"),
        QStringLiteral("POS_NAME"), QStringLiteral("PER_STAFF_CODE"), QStringLiteral("PER_NO")};
    // As in the journal, the order is spliced into the text, so only an exact entry of the list is
    // accepted and anything else sorts by name. A new sortable column has to be added here as well
    // as in the window.
    sql.Text += QStringLiteral(" order by ") + (orders.contains(order) ? order : orders[0]);
    return sql;
}

TBiosDM::TBiosDM(TDatabase* db) : FDb(db)
{
    if (FDb)
        EnsureBioTables(*FDb);
}

QString TBiosDM::Folder() const
{
    return FFolder.isEmpty() ? FingerprintsFolder() : FFolder;
}

// The inner join leaves out templates whose PICTURES row is gone or is not of type 1, so they are
// never offered for matching. Each entry carries PIC_NO, which is the key Resolve expects back.
TFingerprintGallery TBiosDM::Gallery()
{
    TQuery q(FDb);
    q.SetSql(QStringLiteral("select T.BTP_PIC_NO, T.BTP_DATA from BIOTEMPLATES T "
                            "join PICTURES P on P.PIC_NO = T.BTP_PIC_NO "
                            "where P.PIC_TYPE = 1 order by T.BTP_PIC_NO"));
    q.Open();
    TFingerprintGallery gallery;
    for (; !q.Eof(); q.Next())
        gallery.emplace_back(q.FieldByName(QStringLiteral("BTP_PIC_NO")).AsLargeInt(),
                             q.FieldByName(QStringLiteral("BTP_DATA")).AsBytes());
    return gallery;
}

// Matches are counted by employee, not by sample. Samples 11 and 12 of employee 7 give PerNo 7;
// samples 11 of employee 7 and 20 of employee 9 set Ambiguous and leave PerNo at 0, with both
// names in the memo.
TBioIdentity TBiosDM::Resolve(const QList<qint64>& keys)
{
    TBioIdentity identity;
    QList<double> employees;
    for (const qint64 key : keys) {
        TQuery q(FDb);
        q.SetSql(QStringLiteral("select P.PIC_PER_NO, R.PER_FULL_NAME from PICTURES P "
                                "left join PERSONS R on R.PER_NO = P.PIC_PER_NO "
                                "where P.PIC_NO = :PicNo and P.PIC_TYPE = 1"));
        q.SetParam(QStringLiteral("PicNo"), key);
        q.Open();
        // A template whose sample row is gone identifies nobody: taken as employee 0 it would
        // register a mark for a person who does not exist. Two samples of one employee name him
        // once, and one mark is written.
        if (q.Eof())
            continue;
        const double perNo = q.FieldByName(QStringLiteral("PIC_PER_NO")).AsFloat();
        if (perNo <= 0 || employees.contains(perNo))
            continue;
        employees.append(perNo);
        identity.Memo.append(q.FieldByName(QStringLiteral("PER_FULL_NAME")).AsString());
    }
    if (employees.size() == 1) {
        identity.PerNo = employees.first();
    } else if (employees.size() > 1) {
        identity.Ambiguous = true;
        identity.Memo.append(
            QStringLiteral("Отпечаток совпал с образцами нескольких сотрудников."));
    }
    return identity;
}

// The day runs from its midnight up to, but not including, the next one. With several entries the
// earliest start wins, and RCP_NO settles equal starts so that the choice is repeatable.
double TBiosDM::DayEntry(double perNo, const QDateTime& when)
{
    TQuery q(FDb);
    q.SetSql(QStringLiteral("select RCP_NO from RECEPTIONS where RCP_STA >= :DayStart and "
                            "RCP_STA < :NextDay and RCP_DOC_NO = :PerNo order by RCP_STA, RCP_NO"));
    q.SetParam(QStringLiteral("DayStart"), when.date().startOfDay());
    q.SetParam(QStringLiteral("NextDay"), when.date().addDays(1).startOfDay());
    q.SetParam(QStringLiteral("PerNo"), Key(perNo));
    q.Open();
    return q.Eof() ? 0 : q.FieldByName(QStringLiteral("RCP_NO")).AsFloat();
}

// The server's time is read once and serves for choosing the day's entry, for the stored row and
// for the returned value, so all three agree even around midnight. A day without an entry stores 0
// in IOU_RCP_NO.
TBiosDM::TRegistration TBiosDM::Register(double perNo, int type, const QString& how)
{
    TRegistration reg;
    reg.When = ServerNow();
    TTransactionScope scope(FDb);
    const double rcpNo = DayEntry(perNo, reg.When);
    reg.IouNo = NewTableKey(InoutTableNo);
    TQuery q(FDb);
    q.SetSql(
        QStringLiteral("insert into INOUT (IOU_NO, IOU_DATE, IOU_TYPE, IOU_PER_NO, IOU_TYPE_REG, "
                       "IOU_PER_NO_REG, IOU_RCP_NO) values (:IouNo, :IouDate, :IouType, :PerNo, "
                       ":How, 0, :RcpNo)"));
    q.SetParam(QStringLiteral("IouNo"), Key(reg.IouNo));
    q.SetParam(QStringLiteral("IouDate"), reg.When);
    q.SetParam(QStringLiteral("IouType"), type);
    q.SetParam(QStringLiteral("PerNo"), Key(perNo));
    q.SetParam(QStringLiteral("How"), how);
    q.SetParam(QStringLiteral("RcpNo"), Key(rcpNo));
    q.ExecSql();
    scope.Commit();
    return reg;
}

// An empty name is answered with 0 before any check. The session's LoginDM is used when there is
// one; otherwise a temporary one is made over this connection.
double TBiosDM::CheckPassword(const QString& userName, const QString& password)
{
    if (userName.trimmed().isEmpty())
        return 0;
    if (LoginDM())
        return LoginDM()->VerifyUser(userName, password);
    TLoginDM login(FDb);
    return login.VerifyUser(userName, password);
}

bool TBiosDM::MayEditSamples() const
{
    return IsAdmin || HasUserFunction(BioSamplesRight);
}

// The text is thrown as UTF-8, which is how the window decodes exception messages.
void TBiosDM::CheckSamplesRight() const
{
    if (!MayEditSamples())
        throw std::runtime_error(NoRightText.toStdString());
}

// The right is checked here as well as in the window, so a caller without the buttons is held to
// it too. The template is the essential part: without it nothing is written.
qint64 TBiosDM::StoreSample(double perNo, const TFingerprintSample& sample)
{
    CheckSamplesRight();
    if (sample.Template.isEmpty())
        throw std::runtime_error("Образец отпечатка не получен.");
    qint64 picNo = 0;
    {
        TTransactionScope scope(FDb);
        picNo = qint64(NewTableKey(PicturesTableNo));
        TQuery q(FDb);
        q.SetSql(QStringLiteral("insert into PICTURES (PIC_NO, PIC_PER_NO, PIC_DATE, PIC_TYPE, "
                                "PIC_PATH) values (:PicNo, :PerNo, :PicDate, 1, :PicPath)"));
        q.SetParam(QStringLiteral("PicNo"), picNo);
        q.SetParam(QStringLiteral("PerNo"), Key(perNo));
        q.SetParam(QStringLiteral("PicDate"), ServerNow().date().startOfDay());
        q.SetParam(QStringLiteral("PicPath"), QString::number(picNo));
        q.ExecSql();
        TQuery t(FDb);
        t.SetSql(QStringLiteral(
            "insert into BIOTEMPLATES (BTP_PIC_NO, BTP_DATA) values (:PicNo, :Data)"));
        t.SetParam(QStringLiteral("PicNo"), picNo);
        t.SetParam(QStringLiteral("Data"), sample.Template);
        t.ExecSql();
        scope.Commit();
    }
    // The rows are committed by now and are enough for identification; a reader that gives no
    // picture simply leaves the sample without a file.
    if (sample.Image.isNull())
        return picNo;
    const QString file = SamplePictureFile(Folder(), picNo);
    const bool written = QDir().mkpath(Folder()) && sample.Image.save(file, "BMP");
    // The transaction has already ended, so a failed picture is undone by hand: the partial file
    // goes first, then both rows in a new transaction, and the caller gets an exception instead of
    // a key.
    if (!written) {
        QFile::remove(file);
        TTransactionScope scope(FDb);
        const QVariantMap key{{QStringLiteral("PicNo"), picNo}};
        ExecSqlText(QStringLiteral("delete from BIOTEMPLATES where BTP_PIC_NO = :PicNo"), key);
        ExecSqlText(QStringLiteral("delete from PICTURES where PIC_NO = :PicNo"), key);
        scope.Commit();
        throw std::runtime_error(
            QStringLiteral("Не удалось записать изображение образца в папку %1.")
                .arg(QDir::toNativeSeparators(Folder()))
                .toStdString());
    }
    return picNo;
}

void TBiosDM::DeleteSample(qint64 picNo)
{
    CheckSamplesRight();
    {
        TTransactionScope scope(FDb);
        const QVariantMap key{{QStringLiteral("PicNo"), picNo}};
        ExecSqlText(QStringLiteral("delete from BIOTEMPLATES where BTP_PIC_NO = :PicNo"), key);
        ExecSqlText(QStringLiteral("delete from PICTURES where PIC_NO = :PicNo and PIC_TYPE = 1"),
                    key);
        scope.Commit();
    }
    // The file goes only after the commit, so a deletion that fails in the database leaves the
    // sample with its picture.
    const QString file = SamplePictureFile(Folder(), picNo);
    if (QFile::exists(file))
        QFile::remove(file);
}
