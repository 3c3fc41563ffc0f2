#pragma once

// The shared vocabulary of free routines that every window uses: one statement or one value
// through the shared queries, SQL literals and number text, money in words and rounding, checks
// before a store or a delete, yes/no questions, sort toggling and typed key words.

#include "core/db/NumberText.h"

#include <QDateTime>
#include <QList>
#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>
#include <stdexcept>

class QLineEdit;
class TDatabase;
class TQuery;

// --- shared variables -----------------------------------------------------------------------
extern QString AppTitle;      // title of every message box and base of the main caption
extern QString ProfileCode;   // the user's profile code, set at login
extern QString KeyWordBuffer; // characters typed since the last "=" (at most 24)
// The user's OPT_ROUND_TO_CENTS: 0 ("Да") rounds amounts to kopecks, anything else does not.
// The settings module sets it at login.
extern int RoundToCentsSetting;

// A malformed number or date typed by the user.
class EConvertError : public std::runtime_error
{
public:
    explicit EConvertError(const QString& message)
        : std::runtime_error(message.toStdString()), Message(message)
    {}
    QString Message;
};

// --- one statement or one value ----------------------------------------------------------------
// Values from users, files and other rows go in `params` (named :Name in the text), never into
// the text. Each routine joins a transaction that is already open (a failure then undoes only
// its own statement) and starts and commits its own only when none is.
int ExecSqlText(const QString& statement, const QVariantMap& params = {});
// As ExecSqlText on another database (null: the main database without transaction handling).
int ExecSqlTextOn(const QString& statement, TDatabase* database, const QVariantMap& params = {});
double SelectFloat(const QString& statement, const QVariantMap& params = {});
int SelectInt(const QString& statement, const QVariantMap& params = {});
QString SelectStr(const QString& statement, const QVariantMap& params = {});
QChar SelectChar(const QString& statement, const QVariantMap& params = {});
// As SelectFloat, but -1 when there is no row and -2 when there are two rows or more.
double SelectSingleFloat(const QString& statement, const QVariantMap& params = {});
// True when "select <selectList> from <table> where <keyField> = <value>" returns no row. The
// names must be plain identifiers (or a comma list of them); the value is bound.
bool RowMissing(const QString& table, const QString& selectList, const QString& keyField,
                const QVariant& value);
// 1 when the statement returns no row; rows and an empty question give 0; rows and a question
// ask it with Yes, No (preselected) and Cancel: Yes 1, No 2, Cancel 0.
int AskIfRowsExist(const QString& statement, const QString& question,
                   const QVariantMap& params = {});
// The database server's date and time.
QDateTime ServerNow();

// --- SQL literals and number text -------------------------------------------------------------
// Literals for the few places where the text itself is required; bind values everywhere else.
// They are written for the main database's engine (SQLite when there is none yet).
QString OraDate(const QDate& date);
QString OraDateTime(const QDateTime& dateTime); // to the minute, as the system writes it
// "%15.5f" with the database's decimal character.
QString FloatToSqlStr(double value);
// An empty text gives 0; "12,5" and "12.5" both give 12.5; anything else throws EConvertError.
// "nan" and "inf" are not numbers here.
double StrToFloatZero(const QString& text);
// CommaToPoint and TextToFloat, the one number parser, come from core/db/NumberText.h.

// --- money -------------------------------------------------------------------------------------
// Throws EConvertError for an amount that is not finite.
QString AmountInWords(double amount);
// Writes a group of up to three digits (padded on the left with "0"; `digits` is changed) with the
// group word of group 0 (roubles), 1 (thousands), 2 (millions) or 3 (billions). Throws
// EConvertError when `digits` holds anything but up to three digits.
QString TriadInWords(QString& digits, bool feminine, int group);
double RoundToCents(double amount);
double RoundToCents(double amount, int roundToCentsSetting);

// --- checks before a store or a delete --------------------------------------------------------
// Each binds the query's parameters, opens it, closes it, and shows the message (when not
// empty) as a warning when the check fails.
bool CheckUniqueStr(TQuery& query, const QString& value, const QString& message);
bool CheckUniqueFloatStr(TQuery& query, const QString& valueText, const QString& message,
                         double number);
bool CheckUniqueStr2(TQuery& query, const QString& text1, const QString& text2,
                     const QString& message);
bool CheckUniqueFloat2(TQuery& query, const QString& message, double number1, double number2);
// The query becomes "<head> = :ParValue", the head ending in the compared column.
bool CheckUniqueWhere(TQuery& query, const QString& head, const QString& message, double value);
// "select count(*) from T where (A = :V0)or (B = :V1)..." (and "and" for CheckNoRefsAnd); true
// when nothing refers. Table and field names must be identifiers; values are bound.
bool CheckNoRefsOr(TQuery& query, const QString& table, const QStringList& fields,
                   const QString& message, const QList<double>& values);
bool CheckNoRefsAnd(TQuery& query, const QString& table, const QStringList& fields,
                    const QString& message, const QList<double>& values);
QString NoRefsStatement(const QString& table, const QStringList& fields, const QString& joiner);

// --- dialog and input --------------------------------------------------------------------------
// An empty text returns true without asking; otherwise a Yes/No question, true on Yes.
bool AskYesNo(const QString& text);
// A Yes/No/Cancel question: Yes 1, No 2, Cancel 0.
int AskYesNoCancel(const QString& text, QMessageBox::StandardButton defaultButton);
// A text that is not empty and not a date "dd.MM.yyyy": beep, warn "Неверный формат даты",
// clear the edit and give it the focus back. Returns whether the text was acceptable.
bool ValidateDateEdit(QLineEdit* edit);
QDate ParseDateText(const QString& text); // invalid when the text is not a date
void CapitalizeEdit(QLineEdit* edit);
// weekday 1..7 with 1 Sunday; the date itself when it falls on that weekday, else the nearest
// earlier (later) one; the time of day is kept. A weekday outside 1..7 or an invalid date gives
// an invalid date.
QDateTime PrevWeekDay(int weekday, const QDateTime& date);
QDateTime NextWeekDay(int weekday, const QDateTime& date);
// An empty direction first becomes "ASC"; then "ASC" becomes "DESC" and anything else "ASC";
// the order clause gets " " + direction appended.
void ToggleSortOrder(QString& orderClause, QString& direction);
// Collects typed characters in KeyWordBuffer; true when the buffer equals the word.
bool KeyWordTyped(QChar typed, const QString& word);
// Collects a magnetic card's code framed by "ж" and ","; true on the closing ",".
bool CollectCardCode(QChar typed, QString& buffer);
