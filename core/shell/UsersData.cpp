/*
 * Maintains accounts, their rights, their private settings and the workplaces they may open, as
 * rows of database tables. A change typically passes a permission check, then checks of its input,
 * then writes its rows and usually an audit row in one transaction; a refusal shows a warning or
 * quietly returns 0 or false. Nothing is cached here: each routine reads the tables again and
 * takes the current login from IsAdmin and MainState. Some calls build on others: CreateUser adds
 * the OPTIONS row that the division routines later update, and ConnectWorkplace returns the
 * OPERATORS number that DisconnectWorkplaces takes.
 */
#include "core/shell/UsersData.h"

#include "core/db/Database.h"
#include "core/db/Query.h"
#include "core/db/SharedQueries.h"
#include "core/db/TableKeys.h"
#include "core/lib/BaseData.h"
#include "core/lib/BaseLib.h"
#include "core/shell/MainState.h"
#include "core/shell/PasswordHash.h"
#include "core/shell/Rights.h"
#include "core/shell/UserRights.h"
#include "core/ui/Dialogs.h"

#include <QSet>
#include <QSqlRecord>

namespace {

// The table number handed to NewTableKey for USERS. NewUserKey, CreateUser and CopyUser must share
// it, so that a key drawn ahead and one drawn during the insert come from the same source.
constexpr int UsersTableNo = 196;
// The longest account name, in characters. CheckNewUserName enforces it for typed names, while
// CopyUser builds its names to fit, since it does not go through that check.
constexpr int UserNameLength = 10;

// Decodes the Cyrillic messages from UTF-8; plain ASCII text such as SQL uses QStringLiteral
// instead.
QString Q(const char* text)
{
    return QString::fromUtf8(text);
}

// The private settings that a copied account takes over; nothing else of the OPTIONS row.
const char* const CopiedOptions[] = {"OPT_DIV_NO",
                                     "OPT_CAB_NO",
                                     "OPT_DIV_PER_NO",
                                     "OPT_PMT_NO",
                                     "OPT_TRF_NO",
                                     "OPT_VISDAY_STA",
                                     "OPT_VISDAY_FIN",
                                     "OPT_VISDAY_STE",
                                     "OPT_DIR_PIC",
                                     "OPT_VISDAY_SME",
                                     "OPT_VIS_OZKL",
                                     "OPT_RVG_ALIAS_NAME",
                                     "OPT_RVG_PATS_TABLE",
                                     "OPT_RVG_KEY_NAME",
                                     "OPT_RVG_LAS_NAME",
                                     "OPT_RVG_FIR_NAME",
                                     "OPT_RVG_SEC_NAME",
                                     "OPT_RVG_ADD_NAME",
                                     "OPT_RVG_BIR_NAME",
                                     "OPT_RVG_DIR",
                                     "OPT_RVG_ON",
                                     "OPT_GRIDFONT_BOLD",
                                     "OPT_PAT_VISIBLE_RAI",
                                     "OPT_VIS_VISIBLE_O",
                                     "OPT_VIS_VISIBLE_Z",
                                     "OPT_VIS_VISIBLE_K",
                                     "OPT_VIS_VISIBLE_L",
                                     "OPT_VIS_VISIBLE_R",
                                     "OPT_VIS_TIMER",
                                     "OPT_DOT_NO1",
                                     "OPT_DOT_NO2",
                                     "OPT_DOT_NO3",
                                     "OPT_DOT_NO4",
                                     "OPT_DOT_COPIES1",
                                     "OPT_DOT_COPIES2",
                                     "OPT_DOT_COPIES3",
                                     "OPT_DOT_COPIES4",
                                     "OPT_DOV_NO1",
                                     "OPT_DOV_NO2",
                                     "OPT_DOV_NO3",
                                     "OPT_DOV_NO4",
                                     "OPT_DOV_COPIES1",
                                     "OPT_DOV_COPIES2",
                                     "OPT_DOV_COPIES3",
                                     "OPT_DOV_COPIES4",
                                     "OPT_LANF",
                                     "OPT_LANG",
                                     "OPT_DIR_DOCS",
                                     "OPT_DIR_EXCH",
                                     "OPT_DIR_PICS",
                                     "OPT_PROFILE",
                                     "OPT_VTY_NO",
                                     "OPT_DIR_TEMS",
                                     "OPT_DIS_NO",
                                     "OPT_DIP_NO",
                                     "OPT_DOC_BY_DIS",
                                     "OPT_DOC_BY_DIV",
                                     "OPT_DOC_BY_DIP",
                                     "OPT_JOB_BY_DIS",
                                     "OPT_JOB_BY_DIV",
                                     "OPT_JOB_BY_DIP",
                                     "OPT_DATE_STATS",
                                     "OPT_JOB_BY_CAB",
                                     "OPT_NAK_ORG_NO",
                                     "OPT_NAK_POD_NO",
                                     "OPT_NAK_DIV_NO",
                                     "OPT_NAK_NDS",
                                     "OPT_NAK_NDS_TYPE",
                                     "OPT_JOB_BY_GRP",
                                     "OPT_ORE_FONT_SIZE",
                                     "OPT_SHOW_NAV",
                                     "OPT_ROUND_TO_CENTS",
                                     "OPT_PAT_FILL_BIRTH",
                                     "OPT_SCHET_HEADER",
                                     "OPT_SCHET_FOOTER",
                                     "OPT_PAT_FILL_YEAR",
                                     "OPT_GET_ORD_DOC1",
                                     "OPT_VIS_TEST_BUSY",
                                     "OPT_KRE_AUTO_INS",
                                     "OPT_KRE_AUTO_ASK",
                                     "OPT_ORD_COLOR_SEL"};

// Reads the name afresh on each call, so a caller that needs the old name must ask before it
// updates or deletes the row.
QString UserName(double useNo)
{
    return SelectStr(QStringLiteral("select USE_NAME from USERS where USE_NO = :U"),
                     {{QStringLiteral("U"), useNo}});
}

// Lets the routines that write rows for an account stop quietly on a number that is no longer in
// USERS, for instance one still held by a list after the account was deleted.
bool UserExists(double useNo)
{
    return SelectInt(QStringLiteral("select count(*) from USERS where USE_NO = :U"),
                     {{QStringLiteral("U"), useNo}}) > 0;
}

QString ArmName(double armNo)
{
    // The name alone cannot tell a workplace with a blank name from one that is absent;
    // ConnectWorkplace counts the rows when it gets an empty string.
    return SelectStr(QStringLiteral("select ARM_NAME from ARMS where ARM_NO = :A"),
                     {{QStringLiteral("A"), armNo}});
}

// A name the accounts may take: trimmed, not empty, at most 10 characters, not taken.
bool CheckNewUserName(const QString& name, double exceptUseNo)
{
    // The name is taken as it comes, so callers trim it first; otherwise a name of blanks would
    // pass as filled and outer blanks would count towards the length.
    if (name.isEmpty()) {
        ShowWarning(Q("Введите имя пользователя и пароль. Для отказа от ввода нажмите <Отмена>"));
        return false;
    }
    if (name.size() > UserNameLength) {
        ShowWarning(Q("Имя пользователя не может быть длиннее %1 символов.").arg(UserNameLength));
        return false;
    }
    // On a rename `exceptUseNo` is the account itself, so keeping the name or changing only its
    // letter case is no duplicate. A new account passes 0, which leaves no existing account out.
    if (FindUserByName(name, exceptUseNo) != 0) {
        ShowWarning(Q("Пользователь с таким именем уже существует."));
        return false;
    }
    return true;
}

// Shared by creation and password change, so neither can store a blank password. A password made
// only of blanks counts as empty and gets the same message as a missing name.
bool CheckPasswordPair(const QString& password, const QString& repeated)
{
    if (password.trimmed().isEmpty()) {
        ShowWarning(Q("Введите имя пользователя и пароль. Для отказа от ввода нажмите <Отмена>"));
        return false;
    }
    if (password.trimmed() != repeated.trimmed()) {
        ShowWarning(Q("Пароль и его повтор не совпадают."));
        return false;
    }
    return true;
}

// The logged-in user's own rights follow a change at once.
void ReloadOwnRights(double useNo)
{
    // Only the account of this session has its rights loaded in memory, so a change to another
    // account needs no reload. Callers run this after the commit, so that the stored state is what
    // gets read.
    if (MainState().LoggedIn && MainState().UserNo == useNo)
        LoadUserRights(useNo);
}

// An administrative row of the audit log: the action letter ("I", "U" or "D") and what was done.
void Audit(const char* table, const char* action, double key, const QString& note)
{
    // The note keeps its first 254 characters. What `key` means depends on the caller: granting a
    // workplace logs the account's number, while disconnecting one logs the OPERATORS number.
    LogAlways(QLatin1String(table), QLatin1String(action), key, note.left(254));
}

// Decides by the stored name, not by a flag or a fixed key, which is why RenameUser refuses to
// give the system account another name.
bool IsAdminAccount(double useNo)
{
    return IsAdminName(UserName(useNo));
}

} // namespace

// Rights are granted and removed by the administrator and by a holder of right 100073; the
// administrator's own account is his alone.
static bool RequireRightsManager(double useNo)
{
    constexpr int ManageRightsRight = 100073;
    // The order of the tests matters for cost: the account's name is queried only when the caller
    // is not the administrator but does hold the right.
    const bool allowed = IsAdmin || (HasUserFunction(ManageRightsRight) && !IsAdminAccount(useNo));
    if (!allowed)
        ShowWarning(Q("В доступе отказано."));
    return allowed;
}

// Shows the refusal itself, so callers just return their own failure value. They call it before
// other checks, so a user without the right learns nothing about names or rows from later
// warnings.
bool RequireUsersAdmin()
{
    if (IsAdmin)
        return true;
    ShowWarning(Q("В доступе отказано."));
    return false;
}

// Returns the key of the account that has this name, or 0 when there is none. Both sides are
// compared in upper case and the argument is trimmed, so "Ivanov " finds an account stored as
// "IVANOV".
double FindUserByName(const QString& name, double exceptUseNo)
{
    return SelectFloat(
        QStringLiteral("select USE_NO from USERS where UPPER(USE_NAME) = :N "
                       "and USE_NO <> :U"),
        {{QStringLiteral("N"), name.trimmed().toUpper()}, {QStringLiteral("U"), exceptUseNo}});
}

// Draws a key before the account exists, so that a dialog can show it. Passing it on to CreateUser
// makes the insert use that same key; the 0 returned on refusal is also the value that makes
// CreateUser draw one itself.
double NewUserKey()
{
    return RequireUsersAdmin() ? NewTableKey(UsersTableNo) : 0;
}

// Returns the key of the new account, or 0 when permission, name or password is refused. The
// insert into USERS, the settings row and the audit row belong to one transaction, so an account
// is not committed without its settings.
double CreateUser(const QString& name, const QString& password, const QString& repeated,
                  double perNo, const QString& cliName, double useNo)
{
    if (!RequireUsersAdmin())
        return 0;
    const QString n = name.trimmed();
    // The name is checked first, and the password only if the name passes, so one attempt shows
    // one warning at most. The 0 means that no account is left out of the duplicate search.
    if (!CheckNewUserName(n, 0) || !CheckPasswordPair(password, repeated))
        return 0;
    TDatabase& db = RequireMainDatabase();
    // Hashed before the transaction opens, so the time the hashing takes does not keep the
    // transaction open. Only this value goes into USE_PASSWORD.
    const QString hash = HashPassword(password);
    TTransactionScope tx(&db);
    // A key drawn earlier by NewUserKey is used as it is; drawing another would give the account a
    // number different from the one already shown.
    if (useNo == 0)
        useNo = NewTableKey(UsersTableNo);
    // The zero in USE_OPE_NO_LAST means that no workplace is current yet; ConnectWorkplace fills
    // it with the first grant.
    ExecSqlText(QStringLiteral("insert into USERS (USE_NO, USE_NAME, USE_PASSWORD, USE_PER_NO, "
                               "USE_CLINAME, USE_OPE_NO_LAST, USE_ARM_BY) "
                               "values (:U, :N, :P, :PER, :CN, 0, 0)"),
                {{QStringLiteral("U"), useNo},
                 {QStringLiteral("N"), n},
                 {QStringLiteral("P"), hash},
                 {QStringLiteral("PER"), perNo},
                 {QStringLiteral("CN"), cliName}});
    // The row starts with its keys only. It has to exist from the start because attaching to a
    // division and SetDivisionByStaffing are updates of OPTIONS and would not add a missing row.
    ExecSqlText(QStringLiteral("insert into OPTIONS (OPT_NO, OPT_USE_NO) values (:O, :U)"),
                {{QStringLiteral("O"), double(db.NextSequenceValue(QStringLiteral("OPT_NO_SEQ")))},
                 {QStringLiteral("U"), useNo}});
    Audit("USERS", "I", useNo, Q("Новый пользователь") + QStringLiteral(": ") + n);
    tx.Commit();
    return useNo;
}

bool RenameUser(double useNo, const QString& name)
{
    if (!RequireUsersAdmin())
        return false;
    const QString n = name.trimmed();
    const QString old = UserName(useNo);
    // The system account is recognised by its name, so losing the name would also lose its
    // protection from deletion. A change of letter case alone still passes.
    if (IsAdminName(old) && n.compare(old, Qt::CaseInsensitive) != 0) {
        ShowWarning(Q("Имя системного пользователя %1 изменять нельзя.").arg(old));
        return false;
    }
    if (!CheckNewUserName(n, useNo))
        return false;
    TTransactionScope tx(&RequireMainDatabase());
    ExecSqlText(QStringLiteral("update USERS set USE_NAME = :N where USE_NO = :U"),
                {{QStringLiteral("N"), n}, {QStringLiteral("U"), useNo}});
    // `old` was read before the update, so the note can show both names in the form "old -> new".
    Audit("USERS", "U", useNo,
          Q("Изменение имени пользователя") + QStringLiteral(": ") + old + QStringLiteral(" -> ") +
              n);
    tx.Commit();
    return true;
}

bool SetUserPassword(double useNo, const QString& password, const QString& repeated)
{
    // Permission is tested before the pair, so someone without the right gets the refusal rather
    // than a remark about the password. A blank pair is refused too; a caller that wants to keep
    // the old password must not call this.
    if (!RequireUsersAdmin() || !CheckPasswordPair(password, repeated))
        return false;
    const QString hash = HashPassword(password);
    TTransactionScope tx(&RequireMainDatabase());
    ExecSqlText(QStringLiteral("update USERS set USE_PASSWORD = :P where USE_NO = :U"),
                {{QStringLiteral("P"), hash}, {QStringLiteral("U"), useNo}});
    // The note never holds the password or its hash.
    Audit("USERS", "U", useNo,
          Q("Смена пароля пользователя") + QStringLiteral(": ") + UserName(useNo));
    tx.Commit();
    return true;
}

// Copies the account row, its workplaces, its rights and the listed settings under a new name and
// new keys. Returns the new key, or 0 when access is refused, the source is absent or a database
// error was rolled back here.
double CopyUser(double useNo)
{
    if (!RequireUsersAdmin() || !UserExists(useNo))
        return 0;
    TDatabase& db = RequireMainDatabase();
    const QString old = UserName(useNo);
    // Eight characters of the old name and two asterisks make exactly ten, the longest name
    // allowed. "IVANOV" gives "*IVANOV*".
    const QString base = QStringLiteral("*") + old.left(8) + QStringLiteral("*");
    QString name = base;
    // Adds a number from 2 upwards until the name is free, cutting the base so that the result
    // still fits ten characters. "*IVANOV*" becomes "*IVANOV*2"; the full-length "*CONSTANT*"
    // becomes "*CONSTANT2", and at 10 two characters give way: "*CONSTAN10".
    for (int i = 2; FindUserByName(name) != 0; ++i)
        name = base.left(UserNameLength - QString::number(i).size()) + QString::number(i);

    // `began` tells whether this routine opened the transaction itself. If it did not, the commit
    // and the rollback are left to whoever did.
    const bool began = db.StartTransaction();
    try {
        const double newNo = NewTableKey(UsersTableNo);
        // The copy gets no password: the empty hash never verifies, so it cannot log in until
        // the administrator sets one.
        {
            TQuery src(&db);
            src.SetSql(QStringLiteral("select USE_PER_NO, USE_CLINAME, USE_ARM_BY from USERS "
                                      "where USE_NO = :U"));
            src.SetParam(QStringLiteral("U"), useNo);
            src.Open();
            // The field values are taken while the query is still open, as they belong to its
            // current row; the map then outlives the close.
            const QVariantMap values{{QStringLiteral("NEW"), newNo},
                                     {QStringLiteral("N"), name},
                                     {QStringLiteral("PER"), src.Fields(0).Value()},
                                     {QStringLiteral("CN"), src.Fields(1).Value()},
                                     {QStringLiteral("BY"), src.Fields(2).Value()}};
            src.Close();
            ExecSqlText(QStringLiteral("insert into USERS (USE_NO, USE_NAME, USE_PASSWORD, "
                                       "USE_PER_NO, USE_CLINAME, USE_OPE_NO_LAST, USE_ARM_BY) "
                                       "values (:NEW, :N, '', :PER, :CN, 0, :BY)"),
                        values);
        }

        // Becomes the new number of the source's current workplace. With source rows 40 and 41,
        // copies 90 and 91 and a last workplace of 41, it ends as 91. It stays 0 when the source
        // had no current workplace or its row is gone.
        double lastOpe = 0;
        const double oldLast =
            SelectFloat(QStringLiteral("select USE_OPE_NO_LAST from USERS where USE_NO = :U"),
                        {{QStringLiteral("U"), useNo}});
        {
            TQuery ope(&db);
            ope.SetSql(QStringLiteral("select OPE_NO, OPE_ARM_NO, OPE_RUN from OPERATORS "
                                      "where OPE_USE_NO = :U order by OPE_NO"));
            ope.SetParam(QStringLiteral("U"), useNo);
            ope.Open();
            struct TRow
            {
                double No, Arm;
                QVariant Run;
            };
            // The rows are gathered first and the query closed, so that no result set stays open
            // on OPERATORS while rows are inserted into it.
            QList<TRow> rows;
            for (; !ope.Eof(); ope.Next())
                rows.append(
                    {ope.Fields(0).AsFloat(), ope.Fields(1).AsFloat(), ope.Fields(2).Value()});
            ope.Close();
            for (const TRow& r : rows) {
                const double n = double(db.NextSequenceValue(QStringLiteral("OPE_NO_SEQ")));
                ExecSqlText(QStringLiteral("insert into OPERATORS (OPE_NO, OPE_USE_NO, "
                                           "OPE_ARM_NO, OPE_RUN) values (:O, :U, :A, :R)"),
                            {{QStringLiteral("O"), n},
                             {QStringLiteral("U"), newNo},
                             {QStringLiteral("A"), r.Arm},
                             {QStringLiteral("R"), r.Run}});
                // The old number must not be carried over: it names a row of the source account,
                // and disconnecting that row would then clear the copy's current workplace as
                // well.
                if (r.No == oldLast)
                    lastOpe = n;
            }
        }
        // The copy's current workplace is its own copy of the old one's.
        ExecSqlText(QStringLiteral("update USERS set USE_OPE_NO_LAST = :L where USE_NO = :U"),
                    {{QStringLiteral("L"), lastOpe}, {QStringLiteral("U"), newNo}});

        // Rights are copied by function number together with their USF_ACCESS value, each under a
        // new USF_NO. Reading in USF_NO order gives the copies the same order as the originals.
        QList<QPair<double, QVariant>> funs;
        {
            TQuery usf(&db);
            usf.SetSql(QStringLiteral("select USF_FUN_NO, USF_ACCESS from USEFUNS "
                                      "where USF_USE_NO = :U order by USF_NO"));
            usf.SetParam(QStringLiteral("U"), useNo);
            usf.Open();
            for (; !usf.Eof(); usf.Next())
                funs.append({usf.Fields(0).AsFloat(), usf.Fields(1).Value()});
            usf.Close();
        }
        for (const auto& f : funs)
            ExecSqlText(
                QStringLiteral("insert into USEFUNS (USF_NO, USF_USE_NO, USF_FUN_NO, "
                               "USF_ACCESS) values (:N, :U, :F, :A)"),
                {{QStringLiteral("N"), double(db.NextSequenceValue(QStringLiteral("USF_NO_SEQ")))},
                 {QStringLiteral("U"), newNo},
                 {QStringLiteral("F"), f.first},
                 {QStringLiteral("A"), f.second}});

        // The OPTIONS row: the listed columns that this database has.
        const QSqlRecord record =
            db.Handle().record(db.Engine() == TEngine::PostgreSQL ? QStringLiteral("options")
                                                                  : QStringLiteral("OPTIONS"));
        QStringList cols;
        // One missing column would make the whole select or insert fail, so only names found in
        // the table go on. The lower-case form is tried as well because PostgreSQL folds unquoted
        // names to lower case.
        for (const char* c : CopiedOptions) {
            const QString col = QLatin1String(c);
            if (record.indexOf(col) >= 0 || record.indexOf(col.toLower()) >= 0)
                cols << col;
        }
        // An account may have no OPTIONS row. The copy still gets one then, with just the two
        // keys, so that later updates of its division have a row to change.
        const int hasOptions =
            SelectInt(QStringLiteral("select count(*) from OPTIONS where OPT_USE_NO = :U"),
                      {{QStringLiteral("U"), useNo}});
        QVariantMap values{
            {QStringLiteral("O"), double(db.NextSequenceValue(QStringLiteral("OPT_NO_SEQ")))},
            {QStringLiteral("U"), newNo}};
        // Names and placeholders grow side by side and must stay in step. With OPT_DIV_NO and
        // OPT_CAB_NO as the only columns found, the insert reads (OPT_NO, OPT_USE_NO, OPT_DIV_NO,
        // OPT_CAB_NO) values (:O, :U, :C0, :C1).
        QStringList names{QStringLiteral("OPT_NO"), QStringLiteral("OPT_USE_NO")};
        QStringList params{QStringLiteral(":O"), QStringLiteral(":U")};
        if (hasOptions > 0 && !cols.isEmpty()) {
            TQuery src(&db);
            // Column names cannot be bound as parameters, so they are joined into the text; they
            // come from the fixed CopiedOptions list, not from input. If the source has several
            // rows, the one with the lowest OPT_NO is read.
            src.SetSql(QStringLiteral("select %1 from OPTIONS where OPT_USE_NO = :U "
                                      "order by OPT_NO")
                           .arg(cols.join(QStringLiteral(", "))));
            src.SetParam(QStringLiteral("U"), useNo);
            src.Open();
            // The index ties three things together: the column's place in the select, its
            // placeholder and its key in `values`. Changing the order of one alone would put
            // values into the wrong columns.
            for (int i = 0; i < cols.size(); ++i) {
                names << cols[i];
                params << QStringLiteral(":C%1").arg(i);
                values.insert(QStringLiteral("C%1").arg(i), src.Fields(i).Value());
            }
            src.Close();
        }
        ExecSqlText(QStringLiteral("insert into OPTIONS (%1) values (%2)")
                        .arg(names.join(QStringLiteral(", ")), params.join(QStringLiteral(", "))),
                    values);
        Audit("USERS", "I", newNo,
              Q("Копирование пользователя") + QStringLiteral(": ") + old + QStringLiteral(" -> ") +
                  name);
        // Inside a transaction opened by the caller nothing is committed here; the copy becomes
        // final with the caller's own commit.
        if (began)
            db.Commit();
        return newNo;
    } catch (const EDatabaseError&) {
        // The copy is all or nothing, and it fails without a message of its own.
        if (began)
            db.Rollback();
        else
            throw;
        return 0;
    }
}

// Refuses the system account and the account of the current session; for a number not in USERS it
// returns false without a message.
bool DeleteUser(double useNo)
{
    if (!RequireUsersAdmin() || !UserExists(useNo))
        return false;
    // Read before the deletion because the audit note needs it afterwards, when the row is gone.
    const QString name = UserName(useNo);
    if (IsAdminName(name)) {
        ShowWarning(Q("Удаление системного пользователя %1 запрещено").arg(name));
        return false;
    }
    if (MainState().LoggedIn && MainState().UserNo == useNo) {
        ShowWarning(Q("Нельзя удалить пользователя, под которым выполнен вход."));
        return false;
    }
    TTransactionScope tx(&RequireMainDatabase());
    const QVariantMap p{{QStringLiteral("U"), useNo}};
    // The rows that refer to the account go first and the account itself last, so that at no step
    // does a workplace, settings or rights row point to a missing account.
    ExecSqlText(QStringLiteral("delete from OPERATORS where OPE_USE_NO = :U"), p);
    ExecSqlText(QStringLiteral("delete from OPTIONS where OPT_USE_NO = :U"), p);
    ExecSqlText(QStringLiteral("delete from USEFUNS where USF_USE_NO = :U"), p);
    ExecSqlText(QStringLiteral("delete from USERS where USE_NO = :U"), p);
    Audit("USERS", "D", useNo, Q("Удаление пользователя") + QStringLiteral(": ") + name);
    tx.Commit();
    return true;
}

namespace {

// Does the work for both attaching and detaching; a `divNo` of 0 means no division. The whole list
// is handled in one transaction, and OPT_CAB_NO keeps its value.
bool SetUsersDivision(const QList<double>& useNos, double divNo, const QString& noneText)
{
    if (!RequireUsersAdmin())
        return false;
    if (useNos.isEmpty()) {
        ShowWarning(noneText);
        return false;
    }
    TTransactionScope tx(&RequireMainDatabase());
    for (const double useNo : useNos)
        ExecSqlText(QStringLiteral("update OPTIONS set OPT_DIV_NO = :D where OPT_USE_NO = :U"),
                    {{QStringLiteral("D"), divNo}, {QStringLiteral("U"), useNo}});
    tx.Commit();
    return true;
}

} // namespace

bool AttachUsersToDivision(const QList<double>& useNos, double divNo)
{
    // Only the text for an empty selection differs from detaching, so it is passed in with the
    // division.
    return SetUsersDivision(
        useNos, divNo,
        Q("Не выделено ни одной записи для включения в подразделение. Чтобы выделить записи, "
          "используйте клавиши <Ctrl> + щелчок мыши или <Shift> + стрелки клавиатуры."));
}

bool DetachUsersFromDivision(const QList<double>& useNos)
{
    return SetUsersDivision(useNos, 0,
                            Q("Не выделено ни одной записи. Чтобы выделить записи, используйте "
                              "клавиши <Ctrl> + щелчок мыши или <Shift> + стрелки клавиатуры."));
}

// Takes division and room from the person's position in POSPER and stores both in the account's
// settings, without asking whether a division was set before.
bool SetDivisionByStaffing(double useNo, double perNo)
{
    if (!RequireUsersAdmin())
        return false;
    TQuery q(&RequireMainDatabase());
    q.SetSql(QStringLiteral("select PRP_DIV_NO, PRP_CAB_NO from POSPER where PRP_PER_NO = :P "
                            "order by PRP_NO"));
    q.SetParam(QStringLiteral("P"), perNo);
    q.Open();
    // The position with the lowest PRP_NO decides. No position at all gives 0 and 0, the same as a
    // position without a division, and both cases end in the warning below.
    const double divNo = q.Eof() ? 0 : q.Fields(0).AsFloat();
    const double cabNo = q.Eof() ? 0 : q.Fields(1).AsFloat();
    q.Close();
    if (divNo == 0) {
        ShowWarning(Q("Позиция выбранного сотрудника в штатном расписании отсутствует или не "
                      "прикреплена к подразделению. Пожалуйста, проверьте позицию сотрудника в "
                      "штатном расписании и повторите операцию прикрепления пользователя к "
                      "подразделению."));
        return false;
    }
    TTransactionScope tx(&RequireMainDatabase());
    // Only the division is required. A position with division 12 and room 0 stores both values, so
    // a room set earlier is cleared rather than left over from another division.
    ExecSqlText(
        QStringLiteral("update OPTIONS set OPT_DIV_NO = :D, OPT_CAB_NO = :C "
                       "where OPT_USE_NO = :U"),
        {{QStringLiteral("D"), divNo}, {QStringLiteral("C"), cabNo}, {QStringLiteral("U"), useNo}});
    tx.Commit();
    return true;
}

// A row in USEFUNS is what counts as having the right; the USF_ACCESS value is not looked at here.
bool UserHasRight(double useNo, int funNo)
{
    return SelectInt(QStringLiteral("select count(*) from USEFUNS where USF_USE_NO = :U "
                                    "and USF_FUN_NO = :F"),
                     {{QStringLiteral("U"), useNo}, {QStringLiteral("F"), funNo}}) > 0;
}

// Adds one right to an account and, when it is the account of this session, makes it effective at
// once. `caption` serves only the warning and may be empty.
bool GrantRight(double useNo, int funNo, const QString& caption)
{
    if (!RequireRightsManager(useNo) || !UserExists(useNo))
        return false;
    TDatabase& db = RequireMainDatabase();
    TTransactionScope tx(&db);
    // Granting twice is refused, so that repeated calls do not pile up rows for the same right.
    // The function's name is looked up only when it is needed for this message.
    if (UserHasRight(useNo, funNo)) {
        const QString c = caption.isEmpty()
                              ? SelectStr(QStringLiteral("select FUN_NAME from FUNCTIONS "
                                                         "where FUN_NO = :F"),
                                          {{QStringLiteral("F"), funNo}})
                              : caption;
        ShowWarning(Q("Функция <%1> уже предоставлена пользователю <%2>").arg(c, UserName(useNo)));
        return false;
    }
    ExecSqlText(QStringLiteral("insert into USEFUNS (USF_NO, USF_USE_NO, USF_FUN_NO, USF_ACCESS) "
                               "values (:N, :U, :F, :A)"),
                {{QStringLiteral("N"), double(db.NextSequenceValue(QStringLiteral("USF_NO_SEQ")))},
                 {QStringLiteral("U"), useNo},
                 {QStringLiteral("F"), funNo},
                 {QStringLiteral("A"), Q("Да")}});
    // The audit key is the account's number, not the new USF_NO; the right itself appears as a
    // number in the note.
    Audit("USEFUNS", "I", useNo,
          Q("Предоставление права") + QStringLiteral(": ") + QString::number(funNo));
    tx.Commit();
    ReloadOwnRights(useNo);
    return true;
}

// Deletes by account and function number, so duplicate rows of the same right go together. It
// returns true once the deletion is committed, also when the account did not have the right.
bool RemoveRight(double useNo, int funNo)
{
    if (!RequireRightsManager(useNo))
        return false;
    // The administrator may take a right from his own account too: a restriction granted to him
    // by mistake would otherwise stay for good.
    TTransactionScope tx(&RequireMainDatabase());
    ExecSqlText(QStringLiteral("delete from USEFUNS where USF_USE_NO = :U and USF_FUN_NO = :F"),
                {{QStringLiteral("U"), useNo}, {QStringLiteral("F"), funNo}});
    Audit("USEFUNS", "D", useNo, Q("Отмена права") + QStringLiteral(": ") + QString::number(funNo));
    tx.Commit();
    ReloadOwnRights(useNo);
    return true;
}

// Grants a workplace and makes it the account's current one. Returns the new OPERATORS number, or
// 0 when refused, already granted, or when the account or workplace does not exist.
double ConnectWorkplace(double useNo, double armNo)
{
    if (!RequireUsersAdmin() || !UserExists(useNo))
        return 0;
    const QString armName = ArmName(armNo);
    // An empty name may belong to a workplace that does exist, so the rows are counted before
    // giving up. When the name is not empty the second query is skipped.
    if (armName.isEmpty() &&
        SelectInt(QStringLiteral("select count(*) from ARMS where ARM_NO = :A"),
                  {{QStringLiteral("A"), armNo}}) == 0)
        return 0;
    TDatabase& db = RequireMainDatabase();
    TTransactionScope tx(&db);
    if (SelectInt(QStringLiteral("select count(*) from OPERATORS where OPE_USE_NO = :U "
                                 "and OPE_ARM_NO = :A"),
                  {{QStringLiteral("U"), useNo}, {QStringLiteral("A"), armNo}}) > 0) {
        ShowWarning(Q("Рабочее место <%1> уже подключено к пользователю <%2>")
                        .arg(armName, UserName(useNo)));
        return 0;
    }
    const double opeNo = double(db.NextSequenceValue(QStringLiteral("OPE_NO_SEQ")));
    ExecSqlText(
        QStringLiteral("insert into OPERATORS (OPE_NO, OPE_USE_NO, OPE_ARM_NO) "
                       "values (:O, :U, :A)"),
        {{QStringLiteral("O"), opeNo}, {QStringLiteral("U"), useNo}, {QStringLiteral("A"), armNo}});
    // The newest grant replaces whatever was current before. It runs after the insert, so the
    // number stored here already has its row.
    ExecSqlText(QStringLiteral("update USERS set USE_OPE_NO_LAST = :O where USE_NO = :U"),
                {{QStringLiteral("O"), opeNo}, {QStringLiteral("U"), useNo}});
    Audit("OPERATORS", "I", useNo,
          Q("Подключение рабочего места") + QStringLiteral(": ") + armName);
    tx.Commit();
    return opeNo;
}

// Takes OPERATORS numbers, not workplace numbers, since each grant belongs to one account. An
// empty list returns false without a message.
bool DisconnectWorkplaces(const QList<double>& opeNos)
{
    if (opeNos.isEmpty() || !RequireUsersAdmin())
        return false;
    // The whole list is checked before anything is deleted. If 6 is the protected grant in the
    // list 5, 6, 7, the call fails and 5 stays connected too.
    for (const double opeNo : opeNos) {
        const double useNo =
            SelectFloat(QStringLiteral("select OPE_USE_NO from OPERATORS where OPE_NO = :O"),
                        {{QStringLiteral("O"), opeNo}});
        const QString arm = SelectStr(QStringLiteral("select ARM_NAME from ARMS, OPERATORS "
                                                     "where OPE_NO = :O and OPE_ARM_NO = ARM_NO"),
                                      {{QStringLiteral("O"), opeNo}});
        if (IsAdminAccount(useNo) && IsProtectedArmName(arm)) {
            ShowWarning(Q("Рабочее место <%1> нельзя отключить от пользователя <%2>")
                            .arg(arm, UserName(useNo)));
            return false;
        }
    }
    TTransactionScope tx(&RequireMainDatabase());
    for (const double opeNo : opeNos) {
        // Clears the current workplace before its grant is deleted, so that no account is left
        // pointing to a row that is gone. The account's other grants stay, but none of them is
        // made current.
        ExecSqlText(QStringLiteral("update USERS set USE_OPE_NO_LAST = 0 "
                                   "where USE_OPE_NO_LAST = :O"),
                    {{QStringLiteral("O"), opeNo}});
        ExecSqlText(QStringLiteral("delete from OPERATORS where OPE_NO = :O"),
                    {{QStringLiteral("O"), opeNo}});
        Audit("OPERATORS", "D", opeNo, Q("Отключение рабочего места"));
    }
    tx.Commit();
    return true;
}

// Knows the administrator's workplace by its Russian or English name, ignoring letter case and
// outer blanks. DisconnectWorkplaces, RenameArm and DeleteArm rely on it.
bool IsProtectedArmName(const QString& name)
{
    const QString n = name.trimmed();
    return n.compare(Q("Администратор системы"), Qt::CaseInsensitive) == 0 ||
           n.compare(QStringLiteral("Administrator of system"), Qt::CaseInsensitive) == 0;
}

// The stored name is compared as it is, without the upper-casing used for account names.
// `exceptArmNo` leaves out the workplace being edited, so its own name does not count as taken.
bool CheckArmName(const QString& name, double exceptArmNo)
{
    if (SelectInt(QStringLiteral("select count(*) from ARMS where ARM_NAME = :N and ARM_NO <> :A"),
                  {{QStringLiteral("N"), name.trimmed()}, {QStringLiteral("A"), exceptArmNo}}) >
        0) {
        ShowWarning(Q("АРМ с таким именем уже есть"));
        return false;
    }
    return true;
}

// The counterpart of NewUserKey for workplaces: the number can be shown first and then passed to
// AddArm. It is 0 on refusal.
double NewArmKey()
{
    return RequireUsersAdmin()
               ? double(RequireMainDatabase().NextSequenceValue(QStringLiteral("ARM_NO_SEQ")))
               : 0;
}

double AddArm(const QString& name, double armNo)
{
    if (!RequireUsersAdmin())
        return 0;
    const QString n = name.trimmed();
    if (n.isEmpty()) {
        ShowWarning(Q("Следует заполнить поле Наименование"));
        return 0;
    }
    if (n.size() > 60) {
        ShowWarning(Q("Наименование не может быть длиннее 60 символов."));
        return 0;
    }
    // Asked after the empty and length tests, so the database is queried only for a name that
    // could be stored.
    if (!CheckArmName(n))
        return 0;
    TDatabase& db = RequireMainDatabase();
    TTransactionScope tx(&db);
    // Zero means that no key was drawn beforehand; a number from NewArmKey is kept, so that the
    // row gets the number already shown.
    if (armNo == 0)
        armNo = double(db.NextSequenceValue(QStringLiteral("ARM_NO_SEQ")));
    ExecSqlText(QStringLiteral("insert into ARMS (ARM_NO, ARM_NAME) values (:A, :N)"),
                {{QStringLiteral("A"), armNo}, {QStringLiteral("N"), n}});
    Audit("ARMS", "I", armNo, Q("Новое рабочее место") + QStringLiteral(": ") + n);
    tx.Commit();
    return armNo;
}

bool RenameArm(double armNo, const QString& name)
{
    if (!RequireUsersAdmin())
        return false;
    // The test looks at the stored name, not the new one, so the protected workplace cannot even
    // be given a different spelling.
    if (IsProtectedArmName(ArmName(armNo))) {
        ShowWarning(Q("АРМ \"Администратор системы\" изменять нельзя"));
        return false;
    }
    const QString n = name.trimmed();
    if (n.isEmpty()) {
        ShowWarning(Q("Следует заполнить поле Наименование"));
        return false;
    }
    if (n.size() > 60) {
        ShowWarning(Q("Наименование не может быть длиннее 60 символов."));
        return false;
    }
    TTransactionScope tx(&RequireMainDatabase());
    ExecSqlText(QStringLiteral("update ARMS set ARM_NAME = :N where ARM_NO = :A"),
                {{QStringLiteral("N"), n}, {QStringLiteral("A"), armNo}});
    Audit("ARMS", "U", armNo, Q("Изменение рабочего места") + QStringLiteral(": ") + n);
    tx.Commit();
    return true;
}

bool DeleteArm(double armNo)
{
    if (!RequireUsersAdmin())
        return false;
    // Needed twice: for the protection test now, and for the audit note once the row no longer
    // exists.
    const QString name = ArmName(armNo);
    if (IsProtectedArmName(name)) {
        ShowWarning(Q("АРМ \"Администратор системы\" удалять нельзя"));
        return false;
    }
    TTransactionScope tx(&RequireMainDatabase());
    const QVariantMap p{{QStringLiteral("A"), armNo}};
    // The users' grants of the workplace (OPERATORS) and their last workplace stay: a grant of a
    // workplace that is gone opens no window.
    ExecSqlText(QStringLiteral("delete from ARMFORMS where ARF_ARM_NO = :A"), p);
    // The workplace goes after its form list, so that no ARMFORMS row refers to a missing
    // workplace in between.
    ExecSqlText(QStringLiteral("delete from ARMS where ARM_NO = :A"), p);
    Audit("ARMS", "D", armNo, Q("Удаление рабочего места") + QStringLiteral(": ") + name);
    tx.Commit();
    return true;
}

namespace {

// Translates a form's picture number into its key in FORMS, or 0 when the catalogue has no such
// form. `title` may be null and is left untouched when nothing is found.
double FormNoByInd(int formInd, QString* title)
{
    TQuery q(&RequireMainDatabase());
    q.SetSql(QStringLiteral("select FORM_NO, FORM_TITLE from FORMS where FORM_IND = :I "
                            "order by FORM_NO"));
    // The number is bound as text, for example "15" for 15. If several forms share it, the lowest
    // FORM_NO wins, so adding and removing resolve to the same form.
    q.SetParam(QStringLiteral("I"), QString::number(formInd));
    q.Open();
    if (q.Eof())
        return 0;
    if (title)
        *title = q.Fields(1).AsString();
    return q.Fields(0).AsFloat();
}

} // namespace

// Connects a form to a workplace by its picture number. An unknown form and one already connected
// are both refused with a warning.
bool AddArmForm(double armNo, int formInd)
{
    if (!RequireUsersAdmin())
        return false;
    QString title;
    const double formNo = FormNoByInd(formInd, &title);
    if (formNo == 0) {
        ShowWarning(Q("Форма с номером картинки %1 отсутствует в справочнике форм.").arg(formInd));
        return false;
    }
    TDatabase& db = RequireMainDatabase();
    TTransactionScope tx(&db);
    // The pair of workplace and form is looked up before the insert, so a second call for the same
    // form does not add another row.
    if (SelectInt(QStringLiteral("select count(*) from ARMFORMS where ARF_ARM_NO = :A "
                                 "and ARF_FORM_NO = :F"),
                  {{QStringLiteral("A"), armNo}, {QStringLiteral("F"), formNo}}) > 0) {
        ShowWarning(Q("Форма <%1 уже подключена к рабочему месту <%2>").arg(title, ArmName(armNo)));
        return false;
    }
    ExecSqlText(QStringLiteral("insert into ARMFORMS (ARF_NO, ARF_ARM_NO, ARF_FORM_NO) "
                               "values (:N, :A, :F)"),
                {{QStringLiteral("N"), double(db.NextSequenceValue(QStringLiteral("ARF_NO_SEQ")))},
                 {QStringLiteral("A"), armNo},
                 {QStringLiteral("F"), formNo}});
    tx.Commit();
    return true;
}

bool RemoveArmForm(double armNo, int formInd)
{
    if (!RequireUsersAdmin())
        return false;
    const double formNo = FormNoByInd(formInd, nullptr);
    if (formNo == 0)
        return false;
    TTransactionScope tx(&RequireMainDatabase());
    // The number of deleted rows becomes the result: false here means that the form was known but
    // not connected to this workplace.
    const int n = ExecSqlText(QStringLiteral("delete from ARMFORMS where ARF_ARM_NO = :A "
                                             "and ARF_FORM_NO = :F"),
                              {{QStringLiteral("A"), armNo}, {QStringLiteral("F"), formNo}});
    tx.Commit();
    return n > 0;
}
