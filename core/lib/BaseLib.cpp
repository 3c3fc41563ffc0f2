/*
 * Runs single SQL statements, turns numbers and dates into text and back, rounds money, spells
 * amounts in words and checks what the user types. The SQL helpers work on a few long-lived shared
 * queries: those that read take their result out and close the query before returning, and the
 * next helper on the same query replaces its statement. Checks that take a query or an edit return
 * true when the input may stand and can show the warning themselves. Conversions throw
 * EConvertError on input they cannot take. KeyWordBuffer and RoundToCentsSetting are globals that
 * carry state between calls.
 */
#include "core/lib/BaseLib.h"

#include "core/db/Database.h"
#include "core/db/Query.h"
#include "core/db/SharedQueries.h"
#include "core/lib/Amounts.h"
#include "core/ui/Dialogs.h"

#include <QLineEdit>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

QString AppTitle = QStringLiteral("KV Karvelin");
QString ProfileCode;
// The keys collected by KeyWordTyped since the last "=", kept between key presses.
QString KeyWordBuffer;
// Any value but 0 makes the one-argument RoundToCents return amounts unrounded.
int RoundToCentsSetting = 0;

namespace {

// Replaces a shared query's statement and parameters.
void SetStatement(TQuery& q, const QString& statement, const QVariantMap& params)
{
    // The query may still be open with the previous caller's parameters. Both are cleared before
    // the new text goes in, so no old value stays bound to a name that both statements use.
    q.Close();
    q.ClearParams();
    q.SetSql(statement);
    for (auto it = params.begin(); it != params.end(); ++it)
        q.SetParam(it.key(), it.value());
}

TQuery& OpenShared(TQuery& q, const QString& statement, const QVariantMap& params)
{
    SetStatement(q, statement, params);
    q.Open();
    return q;
}

// Opens the main shared query on a statement and hands it to `read` on its first row.
template <typename T, typename Read>
T SelectFirst(const QString& statement, const QVariantMap& params, T empty, Read read)
{
    // `read` must take its value from the field at once, since the query is closed right after it.
    // It must not run another helper on the main query, which would replace the statement it is
    // reading from.
    TQuery& q = OpenShared(MainQuery(), statement, params);
    T result = q.Eof() || q.FieldCount() == 0 ? empty : read(q.Fields(0));
    q.Close();
    return result;
}

int ExecOn(TQuery& q, TDatabase* db, const QString& statement, const QVariantMap& params)
{
    SetStatement(q, statement, params);
    // Inside a caller's transaction the statement undoes only itself when it fails (the layer
    // guards every statement), so joining is enough.
    TTransactionScope scope(db);
    const int affected = q.ExecSql();
    // Reached only when ExecSql did not throw, so a failed statement is never committed here.
    scope.Commit();
    return affected;
}

// Table and column names cannot be bound as parameters and are joined into the SQL text, so each
// must pass the identifier check first. Names are trimmed for the check, which lets a list such as
// "A, B" be split at its commas.
void CheckNames(const QStringList& names)
{
    for (const QString& n : names)
        if (!TDatabase::IsIdentifier(n.trimmed()))
            throw EDatabaseError(QStringLiteral("Недопустимое имя: \"%1\"").arg(n));
}

// Opens the caller's query and closes it; warns with the message when rows were found.
bool NoRowsOrWarn(TQuery& query, const QString& message)
{
    // The query is closed before the warning appears, so no cursor stays open while the dialog
    // waits for the user. An empty message makes the check silent, with the same result.
    query.Open();
    const bool found = !query.Eof();
    query.Close();
    if (found && !message.isEmpty())
        ShowWarning(message);
    return !found;
}

// Before a main database exists the SQLite dialect stands in, so that date literals can still be
// built. The database is looked up on each call, because it may be set or replaced later.
const TDialect& MainDialect()
{
    static const TDialect sqlite(TEngine::SQLite);
    TDatabase* db = MainDatabase();
    return db ? db->Dialect() : sqlite;
}

bool CheckNoRefs(TQuery& query, const QString& table, const QStringList& fields,
                 const QString& message, const QList<double>& values, const QString& joiner)
{
    query.Close();
    query.ClearParams();
    query.SetSql(NoRefsStatement(table, fields, joiner));
    // Values are matched to fields by position as V0, V1 and so on. If `values` is shorter than
    // `fields`, the remaining parameters get 0; surplus values are ignored.
    for (int i = 0; i < fields.size(); ++i)
        query.SetParam(QStringLiteral("V%1").arg(i), values.value(i));
    query.Open();
    const qint64 count = query.Eof() ? 0 : query.Fields(0).AsLargeInt();
    query.Close();
    if (count != 0 && !message.isEmpty())
        ShowWarning(message);
    return count == 0;
}

const char* const Hundreds[10] = {"",         "сто ",      "двести ",  "триста ",    "четыреста ",
                                  "пятьсот ", "шестьсот ", "семьсот ", "восемьсот ", "девятьсот "};
// Indexed by the tens digit. Entries 0 and 1 are empty because 0 to 19 are whole words in Units.
const char* const Tens[10] = {"",
                              "",
                              "двадцать ",
                              "тридцать ",
                              "сорок ",
                              "пятьдесят ",
                              "шестьдесят ",
                              "семьдесят ",
                              "восемьдесят ",
                              "девяносто "};
const char* const Units[20] = {"",
                               "один ",
                               "два ",
                               "три ",
                               "четыре ",
                               "пять ",
                               "шесть ",
                               "семь ",
                               "восемь ",
                               "девять ",
                               "десять ",
                               "одиннадцать ",
                               "двенадцать ",
                               "тринадцать ",
                               "четырнадцать ",
                               "пятнадцать ",
                               "шестнадцать ",
                               "семнадцать ",
                               "восемнадцать ",
                               "девятнадцать "};
// The first index is the group (0 roubles, 1 thousands, 2 millions, 3 milliards), the second the
// grammatical form that TriadInWords picks. The rouble words have no trailing space because the
// kopeck text that follows starts with one.
const char* const GroupWords[4][4] = {
    {"рублей", "рубль", "рубля", "рублей"},
    {"тысяч ", "тысяча ", "тысячи ", "тысяч "},
    {"миллионов ", "миллион ", "миллиона ", "миллионов "},
    {"миллиардов ", "миллиард ", "миллиарда ", "миллиардов "},
};

// Only 1 and 2 differ in the feminine, which thousands need: "одна тысяча", "две тысячи". `u` must
// lie in 0 to 19, the size of Units.
QString UnitWord(int u, bool feminine)
{
    if (feminine && u == 1)
        return QStringLiteral("одна ");
    if (feminine && u == 2)
        return QStringLiteral("две ");
    return QString::fromUtf8(Units[u]);
}

// Delphi numbers weekdays 1..7 from Sunday; Qt from Monday.
int DelphiDayOfWeek(const QDate& d)
{
    // Sunday is 7 in Qt and gives 7 % 7 + 1 = 1; Monday gives 2 and Saturday 7.
    return d.dayOfWeek() % 7 + 1;
}

} // namespace

// --- one statement or one value ----------------------------------------------------------------

int ExecSqlText(const QString& statement, const QVariantMap& params)
{
    return ExecOn(MainQuery(), &RequireMainDatabase(), statement, params);
}

int ExecSqlTextOn(const QString& statement, TDatabase* database, const QVariantMap& params)
{
    // Without a database the shared main query is used and the transaction scope receives null;
    // otherwise a local query leaves the shared ones untouched.
    if (!database)
        return ExecOn(MainQuery(), nullptr, statement, params);
    // The statement runs on the database whose transaction it takes part in.
    TQuery q(database);
    return ExecOn(q, database, statement, params);
}

double SelectFloat(const QString& statement, const QVariantMap& params)
{
    return SelectFirst<double>(statement, params, 0.0, [](const TField& f) { return f.AsFloat(); });
}

int SelectInt(const QString& statement, const QVariantMap& params)
{
    return SelectFirst<int>(statement, params, 0, [](const TField& f) { return f.AsInteger(); });
}

QString SelectStr(const QString& statement, const QVariantMap& params)
{
    return SelectFirst<QString>(statement, params, QString(),
                                [](const TField& f) { return f.AsString(); });
}

QChar SelectChar(const QString& statement, const QVariantMap& params)
{
    // A null QChar stands for no row as well as for an empty text.
    const QString s = SelectStr(statement, params);
    return s.isEmpty() ? QChar() : s.at(0);
}

double SelectSingleFloat(const QString& statement, const QVariantMap& params)
{
    // Insists on exactly one row: -1 means none and -2 more than one. A stored -1 or -2 looks the
    // same to the caller, so this suits values that are not negative, such as keys.
    TQuery& q = OpenShared(MainQuery(), statement, params);
    double result;
    if (q.Eof()) {
        result = -1;
    } else {
        // Taken before Next, which moves the query off the first row.
        const double first = q.Fields(0).AsFloat();
        q.Next();
        result = q.Eof() ? first : -2;
    }
    q.Close();
    return result;
}

bool RowMissing(const QString& table, const QString& selectList, const QString& keyField,
                const QVariant& value)
{
    // All names end up in the statement text, so each item of the select list must be a plain
    // identifier; only the key value is bound.
    CheckNames({table, keyField});
    CheckNames(selectList.split(u','));
    TQuery& q = MainQuery();
    q.Close();
    q.ClearParams();
    q.SetSql(QStringLiteral("select ") + selectList);
    q.AddSql(QStringLiteral("from ") + table);
    q.AddSql(QStringLiteral("where ") + keyField + QStringLiteral("= :KeyValue"));
    q.SetParam(QStringLiteral("KeyValue"), value);
    q.Open();
    const bool missing = q.Eof();
    q.Close();
    return missing;
}

// The answer 1 means go on: no rows were found, or the user chose Yes. With rows and no question
// the answer is 0, the same as Cancel, and 2 is No. No is the default button, so pressing Enter
// does not confirm.
int AskIfRowsExist(const QString& statement, const QString& question, const QVariantMap& params)
{
    TQuery& q = OpenShared(BaseQuery(), statement, params);
    const bool rows = !q.Eof();
    q.Close();
    if (!rows)
        return 1;
    if (question.isEmpty())
        return 0;
    return AskYesNoCancel(question, QMessageBox::No);
}

QDateTime ServerNow()
{
    // Uses a query of its own, so asking for the time does not disturb a statement on the main
    // query.
    TQuery& q = NowQuery();
    q.Close();
    q.SetSql(QStringLiteral("SELECT %1 AS SYSDATE").arg(RequireMainDatabase().Dialect().Now()));
    q.Open();
    const QDateTime now = q.FieldByName(QStringLiteral("SYSDATE")).AsDateTime();
    q.Close();
    return now;
}

// --- SQL literals and number text -------------------------------------------------------------

QString OraDate(const QDate& date)
{
    return MainDialect().DateLiteral(date);
}

QString OraDateTime(const QDateTime& dateTime)
{
    const QTime t = dateTime.time();
    // Seconds are dropped: 14:35:50 becomes 14:35:00.
    return MainDialect().DateTimeLiteral(QDateTime(dateTime.date(), QTime(t.hour(), t.minute())));
}

QString FloatToSqlStr(double value)
{
    // Five decimals, padded with blanks on the left to 15 characters: 12.5 gives seven blanks and
    // "12.50000". Whichever separator the text holds is then replaced by the one the main database
    // expects, or by a point when there is no database.
    QString text = QString::asprintf("%15.5f", value);
    const QChar dec = MainDatabase() ? MainDatabase()->DecimalChar() : QChar(u'.');
    const qsizetype comma = text.indexOf(u',');
    if (comma >= 0)
        text[comma] = dec;
    const qsizetype point = text.indexOf(u'.');
    if (point >= 0)
        text[point] = dec;
    return text;
}

double StrToFloatZero(const QString& text)
{
    // Only an empty text counts as zero; a text that is no number throws, so a typing error is not
    // taken for 0.
    if (text.isEmpty())
        return 0;
    const std::optional<double> d = TextToFloat(text);
    if (!d)
        throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(text));
    return *d;
}

// --- money -------------------------------------------------------------------------------------

QString TriadInWords(QString& digits, bool feminine, int group)
{
    // Works on one group of up to three digits, padding the caller's string in place: "5" becomes
    // "005". An empty string passes and is read as "000".
    if (digits.size() > 3 ||
        std::any_of(digits.cbegin(), digits.cend(), [](QChar c) { return c < u'0' || c > u'9'; }))
        throw EConvertError(QStringLiteral("'%1' is not a group of three digits").arg(digits));
    while (digits.size() < 3)
        digits.prepend(u'0');
    const int h = digits.at(0).digitValue();
    const int t = digits.at(1).digitValue();
    int u = digits.at(2).digitValue();
    const QString hundredsWord = QString::fromUtf8(Hundreds[h]);
    QString tensWord, unitsWord;
    if (t > 1) {
        tensWord = QString::fromUtf8(Tens[t]);
        unitsWord = QString::fromUtf8(Units[u]);
    } else {
        // 10 to 19 are single words, so the ten moves into the units: "012" gives u = 12 and
        // "двенадцать ". From 20 on, tens and units stay two words.
        if (t == 1)
            u += 10;
        unitsWord = QString::fromUtf8(Units[u]);
    }
    if (feminine)
        unitsWord = UnitWord(u, true);
    QString groupWord;
    if (group >= 0 && group <= 3) {
        // The form follows `u` after the teens were folded in: 21 has u = 1 and takes "рубль",
        // while 11 has u = 11 and takes "рублей". 2 to 4 take "рубля", and a round 20 has u = 0
        // and takes "рублей".
        const int form = u == 0 ? 0 : u == 1 ? 1 : u <= 4 ? 2 : 3;
        groupWord = QString::fromUtf8(GroupWords[group][form]);
    }
    const QString words = hundredsWord + tensWord + unitsWord;
    return words.isEmpty() ? groupWord : words + groupWord;
}

QString AmountInWords(double amount)
{
    // Infinity and NaN have no decimal point in their text, and the split below depends on one.
    if (!std::isfinite(amount))
        throw EConvertError(QStringLiteral("'%1' is not an amount").arg(amount));
    // Exactly two decimals.
    const QString fixed = QString::number(std::fabs(amount), 'f', 2);
    const qsizetype dot = fixed.indexOf(u'.');
    const QString whole = fixed.left(dot);
    // Roubles and kopecks come from the same rounded text, so a carry reaches both: 1.999 is
    // "2.00", two roubles and no kopecks.
    const int kop = fixed.mid(dot + 1).toInt();
    const QString kopText = kop == 0 ? QStringLiteral(" 00 коп.")
                                     : QStringLiteral(" %1 коп.").arg(kop, 2, 10, QChar(u'0'));

    QString rest = whole;
    QString text;
    // Cuts off the leading digits and leaves the last `keep` in `rest`: with "1234567" and keep 6
    // it returns "1" and leaves "234567".
    const auto takeGroup = [&rest](int keep) {
        QString g = rest.left(rest.size() - keep);
        rest = rest.right(keep);
        return g;
    };
    struct TGroup
    {
        int Keep;
        int Number;
    };
    // Goes from milliards down to thousands. 1234567.50 skips milliards, gives "1" to the millions
    // and "234" to the thousands, and leaves "567" for the roubles.
    for (const TGroup g : {TGroup{9, 3}, TGroup{6, 2}, TGroup{3, 1}}) {
        if (rest.size() > g.Keep) {
            QString digits = takeGroup(g.Keep);
            if (digits.size() > 3) // amounts of a trillion and more: the first three digits
                digits = digits.left(3);
            // A group of zeros is left out together with its word: 1000005 has no "тысяч".
            if (digits.toLongLong() != 0)
                text += TriadInWords(digits, g.Number == 1, g.Number);
        }
    }
    // The last group is spelled even when it is zero, because it brings the word for roubles: 1000
    // gives "Одна тысяча рублей 00 коп.".
    text += TriadInWords(rest, false, 0);
    if (!text.isEmpty())
        text[0] = text.at(0).toUpper();
    text += kopText;
    // The sign is tested against the rounded figures, so -0.004 reads as zero without "минус".
    if (amount < 0 && (whole.toLongLong() != 0 || kop != 0))
        text.prepend(QStringLiteral("минус "));
    return text;
}

bool MoneyInRange(double amount)
{
    // The limit itself is out of range, for both signs, and so are infinity and NaN.
    return std::isfinite(amount) && std::fabs(amount) < MoneyLimit;
}

QString MoneyRangeText(const QString& typed)
{
    return QStringLiteral("Сумма %1 вне допустимого диапазона: сумма должна быть меньше "
                          "10 000 000 000 000 по абсолютной величине.")
        .arg(typed);
}

double RoundToCents(double amount, int roundToCentsSetting)
{
    // The range is checked before the setting, so an amount out of range throws even when rounding
    // is off.
    if (!MoneyInRange(amount))
        throw EConvertError(MoneyRangeText(QString::number(amount, 'g', 17)));
    if (roundToCentsSetting != 0)
        return amount;
    const double x = amount * 100;
    const double whole = std::trunc(x);
    const double frac = x - whole;
    // The threshold lies just under one half because products in binary may fall short of it:
    // 1.005 * 100 is 100.49999999999999, which still rounds up to 1.01.
    return (frac >= 0.499999999 ? whole + 1 : whole) / 100;
}

double RoundToCents(double amount)
{
    return RoundToCents(amount, RoundToCentsSetting);
}

bool PaymentFactorInRange(double ko)
{
    // Both ends are allowed: 0 and 1 are valid coefficients.
    return std::isfinite(ko) && ko >= 0 && ko <= 1;
}

QString PaymentFactorRangeText(const QString& typed)
{
    return QStringLiteral("Коэффициент оплаты (КО) %1 недопустим: укажите значение от 0 до 1.")
        .arg(typed);
}

bool CourseQuantityInRange(double quantity)
{
    return std::isfinite(quantity) && quantity >= 0 && quantity <= CourseQuantityLimit;
}

QString CourseQuantityRangeText(const QString& typed)
{
    return QStringLiteral("Количество %1 недопустимо: укажите значение от 0 до 1 000 000.")
        .arg(typed);
}

// --- checks ------------------------------------------------------------------------------------

bool CheckUniqueStr(TQuery& query, const QString& value, const QString& message)
{
    // The caller's query must already hold a statement with :ParStr that selects the clashing
    // rows. True means none was found. The value is trimmed, so surrounding blanks do not make it
    // look different.
    query.Close();
    query.SetParam(QStringLiteral("ParStr"), value.trimmed());
    return NoRowsOrWarn(query, message);
}

bool CheckUniqueFloatStr(TQuery& query, const QString& valueText, const QString& message,
                         double number)
{
    query.Close();
    query.SetParam(QStringLiteral("ParFloat"), number);
    query.SetParam(QStringLiteral("ParStr"), valueText.trimmed());
    return NoRowsOrWarn(query, message);
}

bool CheckUniqueStr2(TQuery& query, const QString& text1, const QString& text2,
                     const QString& message)
{
    query.Close();
    query.SetParam(QStringLiteral("ParStr1"), text1.trimmed());
    query.SetParam(QStringLiteral("ParStr2"), text2.trimmed());
    return NoRowsOrWarn(query, message);
}

bool CheckUniqueFloat2(TQuery& query, const QString& message, double number1, double number2)
{
    query.Close();
    query.SetParam(QStringLiteral("ParFloat1"), number1);
    query.SetParam(QStringLiteral("ParFloat2"), number2);
    return NoRowsOrWarn(query, message);
}

bool CheckUniqueWhere(TQuery& query, const QString& head, const QString& message, double value)
{
    // Unlike the checks above, this one replaces the query's statement. `head` must end with the
    // column to compare: "select A from T where B" becomes "select A from T where B = :ParValue".
    query.Close();
    query.ClearParams();
    query.SetSql(head + QStringLiteral(" = :ParValue"));
    query.SetParam(QStringLiteral("ParValue"), value);
    return NoRowsOrWarn(query, message);
}

QString NoRefsStatement(const QString& table, const QStringList& fields, const QString& joiner)
{
    CheckNames(QStringList(fields) << table);
    // At least one field is needed, since the first condition is built from fields[0].
    if (fields.isEmpty())
        throw EDatabaseError(QStringLiteral("Не заданы поля ссылок на %1").arg(table));
    QString sql = QStringLiteral("select count(*) from %1 where (%2 = :V0)").arg(table, fields[0]);
    // Fields A and B of table T with "or" give "select count(*) from T where (A = :V0)or (B =
    // :V1)". CheckNoRefs binds values under the same V numbers, so the two must change together.
    for (int i = 1; i < fields.size(); ++i)
        sql += QStringLiteral("%1 (%2 = :V%3)").arg(joiner, fields[i]).arg(i);
    return sql;
}

bool CheckNoRefsOr(TQuery& query, const QString& table, const QStringList& fields,
                   const QString& message, const QList<double>& values)
{
    return CheckNoRefs(query, table, fields, message, values, QStringLiteral("or"));
}

bool CheckNoRefsAnd(TQuery& query, const QString& table, const QStringList& fields,
                    const QString& message, const QList<double>& values)
{
    return CheckNoRefs(query, table, fields, message, values, QStringLiteral("and"));
}

// --- dialog and input --------------------------------------------------------------------------

int AskYesNoCancel(const QString& text, QMessageBox::StandardButton defaultButton)
{
    switch (Dialogs().Question(text, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                               defaultButton)) {
    case QMessageBox::Yes:
        return 1;
    case QMessageBox::No:
        return 2;
    // Cancel and any other outcome of the dialog give 0.
    default:
        return 0;
    }
}

bool AskYesNo(const QString& text)
{
    // No question means consent, and no dialog is shown.
    if (text.isEmpty())
        return true;
    return Dialogs().Question(text, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) ==
           QMessageBox::Yes;
}

QDate ParseDateText(const QString& text)
{
    const QString t = text.trimmed();
    for (const QString& format :
         {QStringLiteral("dd.MM.yyyy"), QStringLiteral("d.M.yyyy"), QStringLiteral("dd.MM.yy")}) {
        QDate d = QDate::fromString(t, format);
        if (d.isValid()) {
            // Qt reads a two-digit year as 19yy. Years below 1950 move a century on: "05.03.24"
            // becomes 2024, while "05.03.75" stays 1975. Four-digit years keep what was typed.
            if (format.endsWith(QStringLiteral(".yy")) && d.year() < 1950)
                d = d.addYears(100);
            // The databases hold years 1 to 9999 only: anything else would be stored and read
            // back as another date.
            return d.year() >= 1 && d.year() <= 9999 ? d : QDate();
        }
    }
    return {};
}

bool ValidateDateEdit(QLineEdit* edit)
{
    if (!edit)
        return true;
    // An empty masked edit shows only its separators and blanks.
    QString bare = edit->text();
    bare.remove(u'.').remove(u' ').remove(u'_');
    // An empty field passes; a caller that requires a date has to test for that itself.
    if (bare.isEmpty() || ParseDateText(edit->text()).isValid())
        return true;
    Dialogs().Beep();
    ShowWarning(QStringLiteral("Неверный формат даты"));
    edit->clear();
    edit->setFocus();
    return false;
}

bool ValidateMoneyEdit(QLineEdit* edit)
{
    if (!edit)
        return true;
    const std::optional<double> v = TextToFloat(edit->text());
    // Only a real number out of range is refused. The text is then kept and selected, so the user
    // can correct it or type over it.
    if (!v || MoneyInRange(*v))
        return true;
    Dialogs().Beep();
    ShowWarning(MoneyRangeText(edit->text().trimmed()));
    edit->setFocus();
    edit->selectAll();
    return false;
}

void CapitalizeEdit(QLineEdit* edit)
{
    if (!edit || edit->text().isEmpty())
        return;
    const QString text = edit->text();
    const QChar first = text.at(0).toUpper();
    // Leaving early avoids a needless setText, which would reset the edit's undo history.
    if (first == text.at(0))
        return;
    // setText puts the cursor at the end, so its position is saved first; otherwise typing in the
    // middle of the text would jump.
    const int pos = edit->cursorPosition();
    edit->setText(first + text.mid(1));
    edit->setCursorPosition(pos);
}

namespace {
// The day of `date` that falls on `weekday`, stepping by `step` (-1 or 1) at most six days; an
// invalid date or weekday gives no date.
QDateTime StepToWeekDay(int weekday, const QDateTime& date, int step)
{
    if (weekday < 1 || weekday > 7 || !date.isValid())
        return QDateTime();
    // The search begins with the date itself, so a date already on the weekday comes back
    // unchanged. The time of day is kept. From a Wednesday, weekday 1 (Sunday) with step -1 lands
    // three days earlier.
    QDateTime d = date;
    for (int i = 0; i < 7 && d.isValid(); ++i, d = d.addDays(step))
        if (DelphiDayOfWeek(d.date()) == weekday)
            return d;
    return QDateTime();
}
} // namespace

QDateTime PrevWeekDay(int weekday, const QDateTime& date)
{
    return StepToWeekDay(weekday, date, -1);
}

QDateTime NextWeekDay(int weekday, const QDateTime& date)
{
    return StepToWeekDay(weekday, date, 1);
}

void ToggleSortOrder(QString& orderClause, QString& direction)
{
    // An empty direction counts as ascending and is flipped as well, so the first call sorts
    // "DESC". The new direction is appended to the clause, which must therefore arrive without
    // one.
    if (direction.isEmpty())
        direction = QStringLiteral("ASC");
    direction = direction == u"ASC" ? QStringLiteral("DESC") : QStringLiteral("ASC");
    orderClause += u' ' + direction;
}

bool KeyWordTyped(QChar typed, const QString& word)
{
    // "=" starts a new word, and the whole buffer must equal `word`, so the word has to follow "="
    // without other keys between.
    if (typed == u'=') {
        KeyWordBuffer.clear();
        return false;
    }
    // Further keys are dropped once 24 are held, so a longer word can never match.
    if (KeyWordBuffer.size() < 24)
        KeyWordBuffer += typed;
    if (KeyWordBuffer == word) {
        // The filler ends this attempt: keys typed afterwards are added to it until "=" clears the
        // buffer.
        KeyWordBuffer = QStringLiteral("xxx");
        return true;
    }
    return false;
}

bool CollectCardCode(QChar typed, QString& buffer)
{
    // The reader's start character is code 230 of cp1251 ("ж"); it may also arrive as U+00E6.
    if (typed == QChar(0x0436) || typed == QChar(0x00E6)) {
        buffer.clear();
        return false;
    }
    // The comma ends the code and is not stored. `buffer` keeps the finished code for the caller
    // until the next start character clears it.
    if (typed == u',')
        return true;
    // Characters beyond 254 are dropped, while the comma is still recognised.
    if (buffer.size() < 254)
        buffer += typed;
    return false;
}
