// The shared helper routines: money in words and rounding, one-value reads, checks before a
// store or a delete, sort toggling, key words and card codes.
#include "core/lib/BaseLib.h"
#include "TestDb.h"
#include "core/db/Query.h"
#include "core/db/SharedQueries.h"
#include "core/db/TableKeys.h"
#include "core/lib/Amounts.h"
#include "core/ui/DictForm.h"
#include "core/ui/Dialogs.h"

#include <QLineEdit>

#include <cmath>
#include <limits>

namespace {

// Compares complete strings, so the capital letter, the blanks between groups and the two-digit
// kopecks are all held at once. The rows cover the three rouble forms (21 рубль, 1234 рубля, 5
// рублей), a zero amount, which gets no number word, and a negative one, where the lower-case
// "минус" stands before the capitalised number.
TEST(AmountInWords, WritesRoublesAndKopecks)
{
    struct Case
    {
        double amount;
        const char* text;
    };
    // The same digit changes gender with its group: 1001001 splits into 001, 001, 001 and reads
    // "Один миллион", "одна тысяча", "один рубль". In 2000000 the thousands group is 000 and
    // leaves no word at all.
    const Case cases[] = {
        {1234.5, "Одна тысяча двести тридцать четыре рубля 50 коп."},
        {0, "Рублей 00 коп."},
        {21, "Двадцать один рубль 00 коп."},
        {2000000, "Два миллиона рублей 00 коп."},
        {11000, "Одиннадцать тысяч рублей 00 коп."},
        {2000, "Две тысячи рублей 00 коп."},
        {-5, "минус Пять рублей 00 коп."},
        {5.01, "Пять рублей 01 коп."},
        {112, "Сто двенадцать рублей 00 коп."},
        {1001001, "Один миллион одна тысяча один рубль 00 коп."},
        {3000000000.99, "Три миллиарда рублей 99 коп."},
        {0.999, "Один рубль 00 коп."}, // two decimals first: 1.00
    };
    for (const Case& c : cases)
        EXPECT_EQ(AmountInWords(c.amount), QString::fromUtf8(c.text)) << c.amount;
}

// TriadInWords takes its digits by reference and pads them to three in place, so the caller's
// string changes. The flag picks the feminine numeral, and the last argument picks the group word:
// 1 for thousands, 2 for millions.
TEST(AmountInWords, TriadPadsAndChoosesGroupForm)
{
    QString digits = QStringLiteral("2");
    EXPECT_EQ(TriadInWords(digits, true, 1), QStringLiteral("две тысячи "));
    EXPECT_EQ(digits, QStringLiteral("002"));
    // A triad of zeros still yields its group word here. AmountInWords prints no "тысяч" for
    // 2000000, so leaving out an empty group is not the work of this routine.
    digits = QStringLiteral("000");
    EXPECT_EQ(TriadInWords(digits, false, 1), QStringLiteral("тысяч "));
    // The last two digits decide together: 14 is one word and takes "миллионов", although a lone 4
    // would take "миллиона".
    digits = QStringLiteral("014");
    EXPECT_EQ(TriadInWords(digits, false, 2), QStringLiteral("четырнадцать миллионов "));
    // Group 7 has no name, so only the numeral comes back, with its trailing blank.
    digits = QStringLiteral("5");
    EXPECT_EQ(TriadInWords(digits, false, 7), QStringLiteral("пять "));
}

// Text that the conversion reads as a number but that is none ("nan", "inf") is refused by the
// parsing, and money in words refuses what is not an amount instead of reading outside its tables.
TEST(AmountInWords, NonFiniteNumbersAreRefused)
{
    // One refusal, two ways of telling it: StrToFloatZero throws, while TextToFloat returns an
    // empty optional. Case, sign and surrounding blanks must not let such a word through.
    for (const char* text : {"nan", "NaN", "inf", "-inf", "+INF", "infinity", " nan "}) {
        EXPECT_THROW(StrToFloatZero(QString::fromLatin1(text)), EConvertError) << text;
        EXPECT_FALSE(TextToFloat(QString::fromLatin1(text)).has_value()) << text;
    }
    // Blanks around a number and a decimal comma are accepted, so the refusals above are not
    // caused by the blanks in " nan ".
    EXPECT_EQ(TextToFloat(QStringLiteral(" 12,5 ")), 12.5);
    // These values arrive as doubles and pass no text parser, so AmountInWords needs a check of
    // its own.
    for (const double amount :
         {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
          -std::numeric_limits<double>::infinity()})
        EXPECT_THROW(AmountInWords(amount), EConvertError) << amount;
    // Amounts of a trillion and more keep their first three digits, as before.
    EXPECT_TRUE(AmountInWords(1e300).startsWith(QStringLiteral("Сто миллиардов")));
    // Each text breaks the rule of at most three characters, all digits: by letters, by length, by
    // a sign or by a blank.
    for (const char* digits : {"nan", "12a", "1234", "-12", " 12"}) {
        // A named string is needed because TriadInWords changes its argument through the
        // reference.
        QString d = QString::fromLatin1(digits);
        EXPECT_THROW(TriadInWords(d, false, 0), EConvertError) << digits;
    }
}

// Every number a user types goes through the one parser: the dictionaries' number fields as well.
TEST(NumberParser, TypedNumbersAreFiniteOrNothing)
{
    // An invalid QVariant in Expected means that the text gives no number; zero would be a valid
    // value.
    struct TCase
    {
        const char* Typed;
        QVariant Expected;
    };
    // The last row is made only of number characters but lies beyond the range of a double, so it
    // would become infinity and is refused like "inf". "1,2,3" fails because a number has room for
    // one decimal separator.
    for (const TCase& c : std::initializer_list<TCase>{{"12,5", 12.5},
                                                       {" 12.5 ", 12.5},
                                                       {"-3", -3.0},
                                                       {"1e3", 1000.0},
                                                       {"", QVariant()},
                                                       {"abc", QVariant()},
                                                       {"1,2,3", QVariant()},
                                                       {"nan", QVariant()},
                                                       {"NAN", QVariant()},
                                                       {"inf", QVariant()},
                                                       {"-Infinity", QVariant()},
                                                       {"1e999", QVariant()}}) {
        const QString typed = QString::fromLatin1(c.Typed);
        EXPECT_EQ(NumberOrNull(typed), c.Expected) << c.Typed;
        // Both helpers must agree on what counts as a number. If they drifted apart, a text could
        // pass one check and be stored as empty by the other.
        EXPECT_EQ(TextToFloat(typed).has_value(), c.Expected.isValid()) << c.Typed;
    }
}

// Setting 0 rounds to two decimals, and setting 1 gives the amount back as it is: 2.345 stays
// 2.345.
TEST(RoundToCents, RoundsHalfUpTowardZeroForNegatives)
{
    struct Case
    {
        double amount;
        int setting;
        double expected;
    };
    // The results match adding half a cent and cutting the rest toward zero. For 2.345 that is
    // 234.5 + 0.5 = 235, so 2.35; for -1.237 it is -123.7 + 0.5 = -123.2, cut to -123, so -1.23
    // and not -1.24.
    const Case cases[] = {
        {2.345, 0, 2.35},   {2.345, 1, 2.345}, {2.344, 0, 2.34},
        {-1.237, 0, -1.23}, {10, 0, 10},       {0.005, 0, 0.01},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(RoundToCents(c.amount, c.setting), c.expected) << c.amount;
}

// Money is checked against what its columns hold before it is rounded, whatever the setting; the
// course line's coefficient and quantity have their own ranges.
TEST(AmountRanges, OutOfRangeIsRefusedNeverWrappedRound)
{
    // Each amount carries one expected answer for each of the three range checks, so a row shows
    // where their limits part.
    struct Case
    {
        double amount;
        bool money, factor, quantity;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // The coefficient accepts 0, 0.8 and 1 but refuses -1 and 5. The quantity accepts 1e6 itself
    // and refuses one more. Money may be negative and ends at thirteen digits before the point, so
    // 9999999999999.99 passes and 1e13 does not. Infinity and NaN fail all three checks.
    const Case cases[] = {
        {0, true, true, true},
        {1, true, true, true},
        {0.8, true, true, true},
        {-1, true, false, false},
        {5, true, false, true},
        {1e6, true, false, true},
        {1e6 + 1, true, false, false},
        {9999999999999.99, true, false, false},
        {-9999999999999.99, true, false, false},
        {1e13, false, false, false},
        {1e17, false, false, false},
        {-1e300, false, false, false},
        {inf, false, false, false},
        {std::nan(""), false, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MoneyInRange(c.amount), c.money) << c.amount;
        EXPECT_EQ(PaymentFactorInRange(c.amount), c.factor) << c.amount;
        EXPECT_EQ(CourseQuantityInRange(c.amount), c.quantity) << c.amount;
        // Setting 1 does no rounding, yet an amount out of range must throw there too, so both
        // settings are tried on each row.
        for (int setting : {0, 1}) {
            if (c.money)
                EXPECT_NO_THROW(RoundToCents(c.amount, setting)) << c.amount;
            else
                EXPECT_THROW(RoundToCents(c.amount, setting), EConvertError) << c.amount;
        }
    }
    // The rounding itself stays exact to the kopeck at the top of the range.
    EXPECT_DOUBLE_EQ(RoundToCents(9999999999999.99, 0), 9999999999999.99);
}

// The field check refuses only a number that is out of range. Empty text and "abc" pass, so a
// caller cannot take true to mean that the field holds a number.
TEST(AmountRanges, MoneyEditRefusesAtTheField)
{
    TScriptedDialogs dialogs;
    QLineEdit edit;
    for (const char* text : {"", "abc", "12,50", "-9999999999999.99"}) {
        edit.setText(QString::fromUtf8(text));
        EXPECT_TRUE(ValidateMoneyEdit(&edit)) << text;
    }
    // Checked before the refused text is entered, so that a message from any accepted text would
    // show up here.
    EXPECT_TRUE(dialogs.ShownTexts().isEmpty());
    // 1e17 lies far above the money limit of 1e13. The message is built from the text as typed,
    // not from the number read out of it.
    edit.setText(QStringLiteral("1e17"));
    EXPECT_FALSE(ValidateMoneyEdit(&edit));
    EXPECT_EQ(dialogs.ShownTexts(), QStringList{MoneyRangeText(QStringLiteral("1e17"))});
}

TEST(SqlText, LiteralsAndNumbers)
{
    // The main database is a program-wide setting that another test may have left set. Clearing it
    // makes the expected date literals those used without a connection.
    SetMainDatabase(nullptr);
    EXPECT_EQ(OraDate(QDate(2024, 12, 31)), QStringLiteral("'2024-12-31 00:00:00'"));
    // Seconds are cut off, not rounded: 14:05:59 gives 14:05:00 and not 14:06:00.
    EXPECT_EQ(OraDateTime(QDateTime(QDate(2024, 12, 31), QTime(14, 5, 59))),
              QStringLiteral("'2024-12-31 14:05:00'"));
    // The text is padded on the left to 15 characters with five decimals: seven blanks and the
    // eight characters of 12.50000.
    EXPECT_EQ(FloatToSqlStr(12.5), QStringLiteral("       12.50000"));
    // Only the first comma becomes a point; a second one stays in the text.
    EXPECT_EQ(CommaToPoint(QStringLiteral("1,5,6")), QStringLiteral("1.5,6"));
    // Empty text counts as zero here, unlike TextToFloat, which reports no value for it. Text with
    // a stray letter still throws, so zero does not hide a typing error.
    EXPECT_DOUBLE_EQ(StrToFloatZero(QString()), 0);
    EXPECT_DOUBLE_EQ(StrToFloatZero(QStringLiteral("12,5")), 12.5);
    EXPECT_DOUBLE_EQ(StrToFloatZero(QStringLiteral("12.5")), 12.5);
    EXPECT_THROW(StrToFloatZero(QStringLiteral("12x")), EConvertError);
}

// The direction string is the memory between calls: empty at first, it gives DESC, and each call
// then turns it round. The order text is built anew on each pass, so only the direction carries
// over.
TEST(ToggleSortOrder, AlternatesFromDescending)
{
    QString direction;
    QStringList seen;
    for (int i = 0; i < 3; ++i) {
        QString order = QStringLiteral("order by PER_LAS_NAME");
        ToggleSortOrder(order, direction);
        seen << order.section(u' ', -1);
    }
    EXPECT_EQ(seen,
              (QStringList{QStringLiteral("DESC"), QStringLiteral("ASC"), QStringLiteral("DESC")}));
}

// KeyWordTyped gathers characters in the global KeyWordBuffer, so each step below starts from what
// the previous one left there. Moving a step changes the results of those after it.
TEST(KeyWordTyped, MatchesOnceAfterEquals)
{
    const QString word = QStringLiteral("zorq");
    // Returns the answer for the last character only, so a true result means that the word was
    // completed exactly there.
    const auto type = [&](const QString& text) {
        bool matched = false;
        for (QChar c : text)
            matched = KeyWordTyped(c, word);
        return matched;
    };
    EXPECT_TRUE(type(QStringLiteral("=zorq")));
    // A match resets the buffer, so the same typing cannot match twice. The next text "zorq" then
    // lacks its "=" and fails.
    EXPECT_EQ(KeyWordBuffer, QStringLiteral("xxx"));
    EXPECT_FALSE(type(QStringLiteral("zorq"))); // "xxxzorq"
    EXPECT_FALSE(type(QStringLiteral("=zor")));
    // The buffer still ends in "=zor" from the line above, so this single letter completes the
    // word. Typing may therefore be spread over many calls.
    EXPECT_TRUE(type(QStringLiteral("q")));
    EXPECT_FALSE(type(QStringLiteral("=") + QString(30, u'a'))); // capped at 24 characters
    EXPECT_EQ(KeyWordBuffer.size(), 24);
    EXPECT_FALSE(KeyWordTyped(u'=', QStringLiteral("a=b")));
}

// The letter "ж" starts a code and drops what the buffer held ("old"), digits are added, and the
// comma ends it with true. Neither framing character gets into the code, so the buffer is ready to
// use as soon as true comes back.
TEST(CollectCardCode, FramedByZheAndComma)
{
    QString buffer = QStringLiteral("old");
    QList<bool> results;
    for (QChar c : QStringLiteral("ж123,"))
        results << CollectCardCode(c, buffer);
    EXPECT_EQ(results, (QList<bool>{false, false, false, false, true}));
    EXPECT_EQ(buffer, QStringLiteral("123"));
}

// Weekdays are numbered from 1 for Sunday to 7 for Saturday, unlike Qt's own numbering from
// Monday. The time of day is kept: from Wednesday the 25th, Monday is two days back and Sunday
// four days ahead, both at 9:30.
TEST(WeekDays, NearestEarlierAndLater)
{
    const QDateTime wed(QDate(2024, 12, 25), QTime(9, 30));                       // a Wednesday
    EXPECT_EQ(PrevWeekDay(2, wed), QDateTime(QDate(2024, 12, 23), QTime(9, 30))); // Monday
    EXPECT_EQ(NextWeekDay(1, wed), QDateTime(QDate(2024, 12, 29), QTime(9, 30))); // Sunday
    // 4 is Wednesday, so a date that already falls on the wanted weekday is returned unchanged.
    EXPECT_EQ(NextWeekDay(4, wed), wed);
    // A weekday outside 1..7 or an invalid date gives no date (it used to search for ever).
    for (const int weekday : {0, 8, -1, 1000})
        EXPECT_FALSE(PrevWeekDay(weekday, wed).isValid() || NextWeekDay(weekday, wed).isValid())
            << weekday;
    EXPECT_FALSE(PrevWeekDay(2, QDateTime()).isValid());
    EXPECT_FALSE(NextWeekDay(2, QDateTime()).isValid());
}

// Two-digit years are put into a century: 24 becomes 2024 and 51 becomes 1951. Two invalid QDate
// values compare equal, which lets the refused texts share the table with the accepted ones.
TEST(DateEdits, YearsOutsideOneToNineThousandNineHundredNinetyNineAreNoDates)
{
    const struct
    {
        const char* Text;
        QDate Date; // invalid: refused
    } cases[] = {
        {"31.12.9999", QDate(9999, 12, 31)},
        {"01.01.0001", QDate(1, 1, 1)},
        {"01.01.0000", QDate()},
        {"1.1.-1", QDate()},
        {"01.01.-001", QDate()},
        {"01.01.10000", QDate()},
        {"15.06.24", QDate(2024, 6, 15)},
        {"15.06.51", QDate(1951, 6, 15)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseDateText(QString::fromLatin1(c.Text)), c.Date) << c.Text;
    // The field check must refuse what the parser refuses, here with the year 0000, and tell the
    // user.
    TScriptedDialogs dialogs;
    QLineEdit edit;
    edit.setText(QStringLiteral("01.01.0000"));
    EXPECT_FALSE(ValidateDateEdit(&edit));
    EXPECT_EQ(dialogs.ShownTexts(), QStringList{QStringLiteral("Неверный формат даты")});
}

TEST(DateEdits, ValidateAndCapitalize)
{
    TScriptedDialogs dialogs;
    QLineEdit edit;
    edit.setText(QStringLiteral("31.02.2024"));
    // February has no 31st day. A refusal does three things: it empties the field, shows the
    // message and beeps once.
    EXPECT_FALSE(ValidateDateEdit(&edit));
    EXPECT_TRUE(edit.text().isEmpty());
    EXPECT_EQ(dialogs.ShownTexts(), QStringList{QStringLiteral("Неверный формат даты")});
    EXPECT_EQ(dialogs.Beeps(), 1);
    // 2024 is a leap year, so the 29th of February is a real date and passes.
    edit.setText(QStringLiteral("29.02.2024"));
    EXPECT_TRUE(ValidateDateEdit(&edit));
    // Dots and blanks alone are what an input mask leaves in an untouched field. They count as no
    // date, which is allowed.
    edit.setText(QStringLiteral("  .  .    "));
    EXPECT_TRUE(ValidateDateEdit(&edit));

    edit.setText(QStringLiteral("иванов"));
    // Replacing the text of a QLineEdit moves its cursor to the end, so CapitalizeEdit has to put
    // it back, or typing in the middle of a name would jump.
    edit.setCursorPosition(3);
    CapitalizeEdit(&edit);
    EXPECT_EQ(edit.text(), QStringLiteral("Иванов"));
    EXPECT_EQ(edit.cursorPosition(), 3);
}

TEST(AskYesNo, EmptyTextAsksNothing)
{
    TScriptedDialogs dialogs;
    // No answer is queued yet, because an empty question counts as yes without any dialog. The
    // list of shown texts below proves it by holding only the second question.
    EXPECT_TRUE(AskYesNo(QString()));
    dialogs.QueueAnswer(QMessageBox::No);
    EXPECT_FALSE(AskYesNo(QStringLiteral("Удалить?")));
    EXPECT_EQ(dialogs.ShownTexts(), QStringList{QStringLiteral("Удалить?")});
}

// Each field gets its own parameter numbered by position, so values must be given in the order of
// the fields. The connecting word follows the closing bracket directly, which is still valid SQL.
TEST(NoRefsStatement, JoinsPairsWithoutBlank)
{
    EXPECT_EQ(NoRefsStatement(QStringLiteral("T"), {QStringLiteral("A"), QStringLiteral("B")},
                              QStringLiteral("or")),
              QStringLiteral("select count(*) from T where (A = :V0)or (B = :V1)"));
    // A table name cannot be bound as a parameter and becomes part of the statement, so one that
    // is not a plain name is refused.
    EXPECT_THROW(NoRefsStatement(QStringLiteral("T; drop table X"), {QStringLiteral("A")},
                                 QStringLiteral("or")),
                 EDatabaseError);
}

// --- on a database -----------------------------------------------------------------------------

class BaseLibDbTest : public TMainDbTest
{
protected:
    // The base SetUp comes first because Db() and its dialect are used right after it.
    // Organization 101 has 100 as its parent, and the tests on references and children rest on
    // that link.
    void SetUp() override
    {
        TMainDbTest::SetUp();
        const TDialect& d = Db()->Dialect();
        Db()->Exec(
            QStringLiteral("CREATE TABLE ORGANIZATIONS (ORG_NO %1, ORG_CODE %2, ORG_PARENT %1)")
                .arg(d.BigIntType(), d.TextType(20)));
        // The catalogue of tables stays empty here; only the test of table keys fills it.
        Db()->Exec(QStringLiteral(
                       "CREATE TABLE TABLESS (TAB_NO %1, TAB_KEY1 %2, TAB_NAME %2, TAB_SEQ_ORA %2)")
                       .arg(d.BigIntType(), d.TextType(24)));
        ExecSqlText(QStringLiteral("insert into ORGANIZATIONS values (100, 'A1', 0)"));
        ExecSqlText(QStringLiteral("insert into ORGANIZATIONS values (101, 'B2', 100)"));
    }
};

TEST_P(BaseLibDbTest, OneValueReads)
{
    // This query returns two rows on purpose. SelectFloat takes the first, while SelectSingleFloat
    // reports -2 for more than one row and -1 for none, so a caller must tell these codes from
    // real values.
    const QString all = QStringLiteral("select ORG_NO from ORGANIZATIONS order by ORG_NO");
    EXPECT_DOUBLE_EQ(SelectFloat(all), 100);
    EXPECT_EQ(SelectInt(QStringLiteral("select count(*) from ORGANIZATIONS")), 2);
    EXPECT_EQ(SelectStr(QStringLiteral("select ORG_CODE from ORGANIZATIONS where ORG_NO = :No"),
                        {{QStringLiteral("No"), 101}}),
              QStringLiteral("B2"));
    EXPECT_EQ(SelectChar(QStringLiteral("select ORG_CODE from ORGANIZATIONS where ORG_NO = 101")),
              u'B');
    // No row reads as an empty string, so the caller cannot tell a missing row from an empty
    // value.
    EXPECT_EQ(SelectStr(QStringLiteral("select ORG_CODE from ORGANIZATIONS where ORG_NO = 1")),
              QString());
    EXPECT_DOUBLE_EQ(SelectSingleFloat(all), -2);
    EXPECT_DOUBLE_EQ(
        SelectSingleFloat(QStringLiteral("select ORG_NO from ORGANIZATIONS where ORG_NO = 1")), -1);
    EXPECT_DOUBLE_EQ(
        SelectSingleFloat(QStringLiteral("select ORG_NO from ORGANIZATIONS where ORG_NO = 101")),
        101);
    // The quotes inside the value stay part of the value compared. No code equals that text, so
    // the row is missing; if the text became SQL, the condition would hold for the rows and the
    // answer would change.
    EXPECT_TRUE(RowMissing(QStringLiteral("ORGANIZATIONS"), QStringLiteral("ORG_NO"),
                           QStringLiteral("ORG_CODE"), QStringLiteral("X' or '1'='1")));
    EXPECT_FALSE(RowMissing(QStringLiteral("ORGANIZATIONS"), QStringLiteral("ORG_NO, ORG_CODE"),
                            QStringLiteral("ORG_NO"), 100.0));
    // Two minutes of difference are allowed, since the server's clock need not agree exactly with
    // this machine's.
    EXPECT_LT(std::abs(ServerNow().secsTo(QDateTime::currentDateTime())), 120);
}

// The statement behaves differently inside and outside a transaction. Inside one, the caller alone
// decides: the rollback must bring back 'A1' even after the successful update.
TEST_P(BaseLibDbTest, ExecSqlTextJoinsTheCallersTransaction)
{
    Db()->StartTransaction();
    ExecSqlText(QStringLiteral("update ORGANIZATIONS set ORG_CODE = :C where ORG_NO = 100"),
                {{QStringLiteral("C"), QStringLiteral("Z9")}});
    EXPECT_TRUE(Db()->InTransaction()); // not committed behind the caller's back
    EXPECT_THROW(ExecSqlText(QStringLiteral("update NO_SUCH_TABLE set X = 1")), EDatabaseError);
    EXPECT_TRUE(Db()->InTransaction()); // and a failed statement left it usable
    Db()->Rollback();
    EXPECT_EQ(SelectStr(QStringLiteral("select ORG_CODE from ORGANIZATIONS where ORG_NO = 100")),
              QStringLiteral("A1"));

    // On its own it commits, and after a failure no transaction stays open.
    ExecSqlText(QStringLiteral("update ORGANIZATIONS set ORG_CODE = 'Z9' where ORG_NO = 100"));
    EXPECT_FALSE(Db()->InTransaction());
    EXPECT_THROW(ExecSqlText(QStringLiteral("insert into NO_SUCH_TABLE values (1)")),
                 EDatabaseError);
    EXPECT_FALSE(Db()->InTransaction());
}

TEST_P(BaseLibDbTest, ChecksWarnOnConflict)
{
    TScriptedDialogs dialogs;
    TQuery q(Db());
    // The caller supplies the statement and the check fills in :ParStr. Any row found means that
    // the value is taken.
    q.SetSql(QStringLiteral("select ORG_NO from ORGANIZATIONS where ORG_CODE = :ParStr"));
    // The blanks around A1 are trimmed before the search; otherwise the existing code would not be
    // found.
    EXPECT_FALSE(CheckUniqueStr(q, QStringLiteral("  A1 "), QStringLiteral("Код уже есть")));
    EXPECT_TRUE(CheckUniqueStr(q, QStringLiteral("C3"), QStringLiteral("Код уже есть")));
    EXPECT_FALSE(q.Active());

    q.SetSql(QStringLiteral(
        "select ORG_NO from ORGANIZATIONS where ORG_CODE = :ParStr and ORG_NO <> :ParFloat"));
    // :ParFloat leaves out the record being edited. Organization 100 may keep its own code A1, but
    // for 101 the row of 100 is a conflict.
    EXPECT_TRUE(CheckUniqueFloatStr(q, QStringLiteral("A1"), QString(), 100));
    EXPECT_FALSE(CheckUniqueFloatStr(q, QStringLiteral("A1"), QString(), 101));

    // The statement ends with a field name and the check completes the condition with the value.
    // 100 is the parent of 101 and is refused; 101 has no children and passes.
    EXPECT_FALSE(
        CheckUniqueWhere(q, QStringLiteral("select ORG_NO from ORGANIZATIONS where ORG_PARENT"),
                         QStringLiteral("Есть дочерние"), 100));
    EXPECT_TRUE(CheckUniqueWhere(
        q, QStringLiteral("select ORG_NO from ORGANIZATIONS where ORG_PARENT"), QString(), 101));

    // With "or", one matching field is enough: no row has parent 7, but 101 exists.
    EXPECT_FALSE(CheckNoRefsOr(q, QStringLiteral("ORGANIZATIONS"),
                               {QStringLiteral("ORG_PARENT"), QStringLiteral("ORG_NO")},
                               QStringLiteral("Есть ссылки в ORGANIZATIONS"), {7, 101}));
    EXPECT_TRUE(CheckNoRefsOr(q, QStringLiteral("ORGANIZATIONS"),
                              {QStringLiteral("ORG_PARENT"), QStringLiteral("ORG_NO")},
                              QStringLiteral("Есть ссылки"), {7, 8}));
    // With "and", both values must meet in one row. Row 101 has parent 100, which is a conflict;
    // no row has both parent 100 and number 100, so the next call passes.
    EXPECT_FALSE(CheckNoRefsAnd(q, QStringLiteral("ORGANIZATIONS"),
                                {QStringLiteral("ORG_PARENT"), QStringLiteral("ORG_NO")}, QString(),
                                {100, 101}));
    EXPECT_TRUE(CheckNoRefsAnd(q, QStringLiteral("ORGANIZATIONS"),
                               {QStringLiteral("ORG_PARENT"), QStringLiteral("ORG_NO")}, QString(),
                               {100, 100}));
    // Five checks failed but only three texts appear: an empty message refuses silently, and the
    // caller must then tell the user itself.
    EXPECT_EQ(dialogs.ShownTexts(),
              (QStringList{QStringLiteral("Код уже есть"), QStringLiteral("Есть дочерние"),
                           QStringLiteral("Есть ссылки в ORGANIZATIONS")}));
}

// The result has three values: 1 to go on, 2 for No, 0 for Cancel. Without rows it is 1 with no
// question asked, and with rows but an empty question it is 0.
TEST_P(BaseLibDbTest, AskIfRowsExistAnswers)
{
    TScriptedDialogs dialogs;
    const QString some = QStringLiteral("select ORG_NO from ORGANIZATIONS");
    const QString none = QStringLiteral("select ORG_NO from ORGANIZATIONS where ORG_NO = 0");
    EXPECT_EQ(AskIfRowsExist(none, QStringLiteral("?")), 1);
    EXPECT_EQ(AskIfRowsExist(some, QString()), 0);
    dialogs.QueueAnswer(QMessageBox::Yes);
    dialogs.QueueAnswer(QMessageBox::No);
    dialogs.QueueAnswer(QMessageBox::Cancel);
    EXPECT_EQ(AskIfRowsExist(some, QStringLiteral("Продолжить?")), 1);
    EXPECT_EQ(AskIfRowsExist(some, QStringLiteral("Продолжить?")), 2);
    EXPECT_EQ(AskIfRowsExist(some, QStringLiteral("Продолжить?")), 0);
}

TEST_P(BaseLibDbTest, TableKeysFollowTheCatalogue)
{
    ExecSqlText(
        QStringLiteral("insert into TABLESS values (187, 'VIS_NO', 'VISITS', 'VIS_NO_SEQ')"));
    ExecSqlText(
        QStringLiteral("insert into TABLESS values (183, 'STUFF_NO', 'STUFF', 'STF_NO_SEQ')"));
    ExecSqlText(QStringLiteral("insert into TABLESS values (194, 'LOG_NO', 'LOG', 'LOG_NO_SEQ')"));
    // Both sequences start at 100. The one named for LOG is left out on purpose, for the failure
    // tested at the end.
    Db()->CreateSequence(QStringLiteral("VIS_NO_SEQ"), 100);
    Db()->CreateSequence(QStringLiteral("STF_NO_SEQ"), 100);

    // Both forms of the call draw from the same sequence, so the number and the text come out one
    // after the other, 100 and "101".
    const double a = NewTableKey(187);
    const QString b = NewTableKeyStr(187);
    EXPECT_EQ(a, 100);
    EXPECT_EQ(b, QStringLiteral("101"));
    Db()->StartTransaction();
    const double c = TableSeqNextVal(187);
    Db()->Rollback();
    // A number drawn in a transaction that was rolled back is not handed out again. Keys may
    // therefore have gaps, and the test asks only for a greater value.
    EXPECT_GT(TableSeqNextVal(187), c);

    EXPECT_EQ(TableKeySequence(*Db(), 183), QStringLiteral("STF_NO_SEQ")); // STUFF_NO_SEQ absent
    EXPECT_EQ(NewTableKey(183), 100);
    try {
        // The catalogue knows 194 but its sequence does not exist. The error must name the table,
        // or nobody could tell which entry is wrong.
        NewTableKey(194);
        FAIL() << "LOG has no sequence";
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.Message.contains(QStringLiteral("LOG"))) << e.Message.toStdString();
    }
    // A number missing from the catalogue is an error too, not a key of zero.
    EXPECT_THROW(NewTableKey(999), EDatabaseError);
}

// Tests written with TEST_P run only when their suite is instantiated, so a new database suite
// needs such a line as well.
KV_INSTANTIATE_ENGINES(BaseLibDbTest);

} // namespace
