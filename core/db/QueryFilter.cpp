/*
 * Turns the text of a filter into a tree of conditions and tests rows against that tree in memory.
 * The parser works one token ahead and descends through OR, AND, NOT and single comparisons; a
 * field it meets goes into a name list, and the tree keeps only the position in that list. Bind
 * turns those positions into column numbers, so it has to run after Parse and before Accept, and
 * again when the columns change. Accept then walks the tree for one row and leaves it as parsed.
 */
#include "core/db/QueryFilter.h"

#include "core/db/DbError.h"

#include <QDateTime>
#include <QRegularExpression>

#include <cmath>
#include <vector>

namespace {

// The order of the values matters: the mirrored table in ParsePrimary is indexed by it.
enum class TOp { Eq, Ne, Lt, Gt, Le, Ge };

struct TOperand
{
    bool IsField = false;
    // A position in the parser's name list, and after Bind in FColumns too; not itself a column
    // number.
    int Ref = -1;   // the field reference, when a field
    QVariant Value; // the literal otherwise (a NULL literal is an invalid QVariant)
    bool IsText = false;
    bool IsNullLiteral = false;
};

enum class TTok { End, Name, Text, Number, Op, LParen, RParen };

struct TToken
{
    TTok Kind = TTok::End;
    QString Text; // names upper-cased; texts unquoted; operators as written
    qsizetype Pos = 0;
};

bool IsNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c == u'$' || c == u'#';
}

// Each format has to fit the whole trimmed text. A date without a time becomes midnight, and a
// text that fits no format gives an invalid QDateTime, which CompareValues reports as not
// comparable.
QDateTime ParseDateText(const QString& text)
{
    static const char* const formats[] = {
        "dd.MM.yyyy HH:mm:ss", "dd.MM.yyyy HH:mm", "dd.MM.yyyy", "yyyy-MM-dd HH:mm:ss",
        "yyyy-MM-ddTHH:mm:ss", "yyyy-MM-dd HH:mm", "yyyy-MM-dd"};
    const QString t = text.trimmed();
    for (const char* f : formats) {
        const QDateTime dt = QDateTime::fromString(t, QString::fromLatin1(f));
        if (dt.isValid())
            return dt;
        const QDate d = QDate::fromString(t, QString::fromLatin1(f));
        if (d.isValid())
            return QDateTime(d, QTime(0, 0));
    }
    return {};
}

bool IsNumeric(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

// Returns false for a text that is no number, so that the caller can compare in another way
// instead of taking it for 0. A comma counts as a decimal point: "12,5" gives 12.5.
bool ToNumber(const QVariant& v, double* out)
{
    if (IsNumeric(v)) {
        *out = v.toDouble();
        return true;
    }
    if (v.typeId() != QMetaType::QString)
        return false;
    bool ok = false;
    *out = v.toString().trimmed().replace(u',', u'.').toDouble(&ok);
    return ok;
}

template <typename T> int Order(const T& a, const T& b)
{
    // Gives only -1, 0 or 1, so a result cannot be mistaken for the -2 of CompareValues.
    return a < b ? -1 : (b < a ? 1 : 0);
}

bool Holds(TOp op, int cmp)
{
    switch (op) {
    case TOp::Eq:
        return cmp == 0;
    case TOp::Ne:
        return cmp != 0;
    case TOp::Lt:
        return cmp < 0;
    case TOp::Gt:
        return cmp > 0;
    case TOp::Le:
        return cmp <= 0;
    case TOp::Ge:
        return cmp >= 0;
    }
    return false;
}

// A text with '*' in it, as a whole-text pattern.
QRegularExpression WildcardPattern(const QString& text)
{
    // The anchors make the pattern cover the whole value, and the pieces between the stars are
    // escaped so that a point or a bracket stands for itself: 'a.*b' becomes \Aa\..*b\z.
    QString re = QStringLiteral("\\A");
    const QStringList parts = text.split(u'*');
    for (qsizetype i = 0; i < parts.size(); ++i) {
        // A star at either end leaves an empty piece there: 'Страх*' splits into "Страх" and an
        // empty text, which gives \AСтрах.*\z.
        if (i > 0)
            re += QStringLiteral(".*");
        re += QRegularExpression::escape(parts[i]);
    }
    re += QStringLiteral("\\z");
    // Without this option a star would stop at a line break inside a value.
    return QRegularExpression(re, QRegularExpression::DotMatchesEverythingOption);
}

} // namespace

struct TQueryFilter::TNode
{
    enum class TKind { And, Or, Not, Compare, IsNull } Kind = TKind::Compare;
    std::shared_ptr<TNode> Left, Right; // Not uses Left
    TOp Op = TOp::Eq;
    TOperand A, B; // Compare: A op B; IsNull: A (Op Ne for IS NOT NULL)
    // Built once while parsing, so that testing a row does not compile the expression again.
    std::shared_ptr<QRegularExpression> Pattern; // when B is a text with '*' and Op is = or <>
};

namespace {

// Brackets and NOTs inside each other, and ANDs and ORs in one condition, beyond which a filter is
// refused: the parser and the evaluation descend once per level.
constexpr int MaxFilterDepth = 64;
constexpr int MaxFilterJoins = 1000;

class TParser
{
public:
    // Reads the first token at once. From then on each parsing method starts with FTok on its
    // first token and leaves it on the first one it did not use.
    TParser(const QString& text, QStringList* names) : FText(text), FNames(names) { Advance(); }

    std::shared_ptr<TQueryFilter::TNode> ParseAll()
    {
        auto node = ParseOr();
        // ParseOr stops at a token it cannot use, so a second condition without a joining word is
        // caught here: A=1 B=2 is refused at B.
        if (FTok.Kind != TTok::End)
            Fail(QStringLiteral("лишний текст"));
        return node;
    }

private:
    using TNode = TQueryFilter::TNode;

    [[noreturn]] void Fail(const QString& what) const
    {
        throw EDatabaseError(QStringLiteral("Ошибка в условии фильтра \"%1\" (позиция %2): %3")
                                 .arg(FText)
                                 .arg(FTok.Pos + 1)
                                 .arg(what));
    }

    // A name in brackets or double quotes is not taken for a word of the language: [OR] is a field
    // called OR.
    bool IsWord(const char* word) const
    {
        return FTok.Kind == TTok::Name && !FQuotedName && FTok.Text == QLatin1String(word);
    }

    void Advance()
    {
        const qsizetype n = FText.size();
        while (FPos < n && FText[FPos].isSpace())
            ++FPos;
        FTok = TToken();
        // Set before the token is read, so that a mistake inside it, such as an unclosed text, is
        // reported at its start.
        FTok.Pos = FPos;
        FQuotedName = false;
        if (FPos >= n)
            return;
        const QChar c = FText[FPos];
        if (c == u'\'') {
            QString value;
            ++FPos;
            for (;;) {
                if (FPos >= n)
                    Fail(QStringLiteral("текст не закрыт кавычкой"));
                if (FText[FPos] == u'\'') {
                    // Looks one character ahead to tell a quote inside the text from the closing
                    // one: 'a''b' is read as a'b.
                    if (FPos + 1 < n && FText[FPos + 1] == u'\'') {
                        value += u'\'';
                        FPos += 2;
                        continue;
                    }
                    ++FPos;
                    break;
                }
                value += FText[FPos++];
            }
            FTok.Kind = TTok::Text;
            FTok.Text = value;
            FPrevAllowsSign = false;
            return;
        }
        if (c == u'[' || c == u'"') {
            const QChar close = c == u'[' ? u']' : u'"';
            const qsizetype end = FText.indexOf(close, FPos + 1);
            if (end < 0 || end == FPos + 1)
                Fail(QStringLiteral("имя поля не закрыто"));
            FTok.Kind = TTok::Name;
            FTok.Text = FText.mid(FPos + 1, end - FPos - 1).trimmed().toUpper();
            FQuotedName = true;
            FPos = end + 1;
            return;
        }
        // A minus or a leading point begins a number only where the token before allows it. In
        // A>-5 the operator does; in A-5 the name does not, and the minus is refused as an unknown
        // sign.
        if (c.isDigit() || ((c == u'-' || c == u'.') && FPos + 1 < n && FText[FPos + 1].isDigit() &&
                            FPrevAllowsSign)) {
            qsizetype j = FPos + 1;
            bool point = c == u'.';
            // Takes at most one separator, and only with a digit after it. For .5 the point is
            // already counted, so a second one ends the number.
            while (j < n) {
                const QChar d = FText[j];
                if (d.isDigit()) {
                    ++j;
                } else if ((d == u'.' || d == u',') && !point && j + 1 < n &&
                           FText[j + 1].isDigit()) {
                    point = true;
                    ++j;
                } else {
                    break;
                }
            }
            // Refuses 12AB as a whole instead of splitting it into a number and a name.
            if (j < n && IsNameChar(FText[j]))
                Fail(QStringLiteral("неверное число"));
            FTok.Kind = TTok::Number;
            FTok.Text = FText.mid(FPos, j - FPos).replace(u',', u'.');
            FPos = j;
            FPrevAllowsSign = false;
            return;
        }
        if (c.isLetter() || c == u'_') {
            qsizetype j = FPos;
            while (j < n && IsNameChar(FText[j]))
                ++j;
            FTok.Kind = TTok::Name;
            FTok.Text = FText.mid(FPos, j - FPos).toUpper();
            FPos = j;
            // After AND, OR, NOT a sign begins a number.
            FPrevAllowsSign = FTok.Text == u"AND" || FTok.Text == u"OR" || FTok.Text == u"NOT";
            return;
        }
        if (c == u'(' || c == u')') {
            FTok.Kind = c == u'(' ? TTok::LParen : TTok::RParen;
            FTok.Text = c;
            ++FPos;
            FPrevAllowsSign = c == u'(';
            return;
        }
        // The first match wins, so the two-character signs come first; otherwise <= would be read
        // as < followed by =.
        static const char* const ops[] = {"<>", "!=", "<=", ">=", "=", "<", ">"};
        for (const char* op : ops) {
            const QLatin1String s(op);
            if (QStringView(FText).mid(FPos).startsWith(s)) {
                FTok.Kind = TTok::Op;
                FTok.Text = s;
                FPos += s.size();
                FPrevAllowsSign = true;
                return;
            }
        }
        Fail(QStringLiteral("непонятный знак '%1'").arg(c));
    }

    // One level deeper for a bracket or a NOT; refused past the limit.
    class TLevel
    {
    public:
        // The level lasts as long as the object, so the count goes down on every return from the
        // method that holds it. With the limit at 64, the 65th open bracket or NOT is refused.
        explicit TLevel(TParser* parser) : FParser(parser)
        {
            if (++FParser->FDepth > MaxFilterDepth)
                FParser->Fail(QStringLiteral("вложенность больше %1 уровней").arg(MaxFilterDepth));
        }
        ~TLevel() { --FParser->FDepth; }
        TLevel(const TLevel&) = delete;
        TLevel& operator=(const TLevel&) = delete;

    private:
        TParser* FParser;
    };

    // Counts over the whole text and does not go down when a bracket closes. A flat chain deepens
    // the tree as well, since each join puts everything before it under its Left.
    void CountJoin()
    {
        if (++FJoins > MaxFilterJoins)
            Fail(QStringLiteral("больше %1 условий AND и OR").arg(MaxFilterJoins));
    }

    // Both sides come from ParseAnd, so AND binds tighter: A=1 or B=2 and C=3 is read as A=1 or
    // (B=2 and C=3).
    std::shared_ptr<TNode> ParseOr()
    {
        auto left = ParseAnd();
        while (IsWord("OR")) {
            CountJoin();
            Advance();
            auto node = std::make_shared<TNode>();
            node->Kind = TNode::TKind::Or;
            node->Left = left;
            node->Right = ParseAnd();
            left = node;
        }
        return left;
    }

    std::shared_ptr<TNode> ParseAnd()
    {
        auto left = ParseNot();
        while (IsWord("AND")) {
            CountJoin();
            Advance();
            auto node = std::make_shared<TNode>();
            node->Kind = TNode::TKind::And;
            node->Left = left;
            node->Right = ParseNot();
            left = node;
        }
        return left;
    }

    // NOT covers only the next condition: not A=1 and B=2 is read as (not A=1) and B=2. The call
    // to itself allows several NOTs in a row, each one counted as a level.
    std::shared_ptr<TNode> ParseNot()
    {
        if (IsWord("NOT")) {
            const TLevel level(this);
            Advance();
            auto node = std::make_shared<TNode>();
            node->Kind = TNode::TKind::Not;
            node->Left = ParseNot();
            return node;
        }
        return ParsePrimary();
    }

    // A bracket opens a condition unless what it holds is a value compared after it.
    std::shared_ptr<TNode> ParsePrimary()
    {
        if (FTok.Kind == TTok::LParen) {
            const TLevel level(this);
            Advance();
            auto inner = ParseOr();
            if (FTok.Kind != TTok::RParen)
                Fail(QStringLiteral("нет закрывающей скобки"));
            Advance();
            return inner;
        }
        auto node = std::make_shared<TNode>();
        node->A = ParseOperand();
        if (IsWord("IS")) {
            Advance();
            node->Kind = TNode::TKind::IsNull;
            node->Op = TOp::Eq;
            if (IsWord("NOT")) {
                node->Op = TOp::Ne;
                Advance();
            }
            if (!IsWord("NULL"))
                Fail(QStringLiteral("ожидается NULL"));
            Advance();
            return node;
        }
        if (FTok.Kind != TTok::Op)
            Fail(QStringLiteral("ожидается сравнение"));
        const QString op = FTok.Text;
        node->Op = op == u"="                     ? TOp::Eq
                   : (op == u"<>" || op == u"!=") ? TOp::Ne
                   : op == u"<"                   ? TOp::Lt
                   : op == u">"                   ? TOp::Gt
                   : op == u"<="                  ? TOp::Le
                                                  : TOp::Ge;
        Advance();
        node->B = ParseOperand();
        // Puts NULL on the right so that one test below serves both orders. The sign needs no
        // mirroring: = and <> read the same either way, and the others are refused.
        if (node->A.IsNullLiteral && !node->B.IsNullLiteral)
            std::swap(node->A, node->B);
        if (node->B.IsNullLiteral) {
            if (node->Op != TOp::Eq && node->Op != TOp::Ne)
                Fail(QStringLiteral("NULL сравнивается только знаками = и <>"));
            node->Kind = TNode::TKind::IsNull;
            return node;
        }
        if (!node->A.IsField && node->B.IsField) {
            // Literal first: turn it round so that the pattern is always on the right.
            std::swap(node->A, node->B);
            // Indexed by TOp in its declared order. For 5 < X the sign is Lt, index 2, which gives
            // Gt, so the node holds X > 5.
            static const TOp mirrored[] = {TOp::Eq, TOp::Ne, TOp::Gt, TOp::Lt, TOp::Ge, TOp::Le};
            node->Op = mirrored[int(node->Op)];
        }
        // Only a text literal becomes a pattern. With < or >, or in the value of a field on the
        // right, a star is an ordinary character.
        if (node->B.IsText && (node->Op == TOp::Eq || node->Op == TOp::Ne) &&
            node->B.Value.toString().contains(u'*'))
            node->Pattern =
                std::make_shared<QRegularExpression>(WildcardPattern(node->B.Value.toString()));
        return node;
    }

    TOperand ParseOperand()
    {
        TOperand o;
        switch (FTok.Kind) {
        case TTok::Text:
            o.Value = FTok.Text;
            o.IsText = true;
            break;
        case TTok::Number: {
            bool ok = false;
            const double d = FTok.Text.toDouble(&ok);
            if (!ok)
                Fail(QStringLiteral("неверное число"));
            o.Value = d;
            break;
        }
        case TTok::Name:
            if (!FQuotedName && FTok.Text == u"NULL") {
                o.IsNullLiteral = true;
                break;
            }
            // A bare word of the language cannot stand for a value, so A = and B = 2 is refused at
            // the word. A field with such a name has to be written in brackets or quotes.
            if (!FQuotedName && (FTok.Text == u"AND" || FTok.Text == u"OR" || FTok.Text == u"NOT" ||
                                 FTok.Text == u"IS"))
                Fail(QStringLiteral("ожидается поле или значение"));
            o.IsField = true;
            // A name used twice gets two entries: A>1 and A<5 gives references 0 and 1, both to A.
            o.Ref = int(FNames->size());
            *FNames << FTok.Text;
            break;
        default:
            Fail(QStringLiteral("ожидается поле или значение"));
        }
        Advance();
        return o;
    }

    // Held by reference, so the text must outlive the parser; in Parse it does.
    const QString& FText;
    QStringList* FNames;
    qsizetype FPos = 0;
    TToken FTok;
    bool FQuotedName = false;
    bool FPrevAllowsSign = true;
    int FDepth = 0;
    int FJoins = 0;
};

} // namespace

// Copies share the tree, which is not changed after Parse, but each has its own FColumns. Binding
// a copy to another result leaves the first filter as it was.
TQueryFilter::TQueryFilter() = default;
TQueryFilter::TQueryFilter(const TQueryFilter&) = default;
TQueryFilter& TQueryFilter::operator=(const TQueryFilter&) = default;
TQueryFilter::TQueryFilter(TQueryFilter&&) noexcept = default;
TQueryFilter& TQueryFilter::operator=(TQueryFilter&&) noexcept = default;
TQueryFilter::~TQueryFilter() = default;

TQueryFilter TQueryFilter::Parse(const QString& text)
{
    TQueryFilter f;
    f.FText = text;
    // A blank text is an error here; a filter without a condition is the default-constructed
    // object, which passes every row.
    if (text.trimmed().isEmpty())
        throw EDatabaseError(QStringLiteral("Пустое условие фильтра"));
    TParser parser(text, &f.FNames);
    f.FRoot = parser.ParseAll();
    return f;
}

// Repeats are dropped here only; FNames itself keeps them, because the references in the tree
// count on its positions.
QStringList TQueryFilter::FieldNames() const
{
    QStringList names;
    for (const QString& n : FNames)
        if (!names.contains(n))
            names << n;
    return names;
}

void TQueryFilter::Bind(const QStringList& fieldNames)
{
    FColumns.clear();
    for (const QString& name : std::as_const(FNames)) {
        // The search regards case and the names of the condition are upper-cased, so the caller
        // has to pass upper-case column names.
        const qsizetype at = fieldNames.indexOf(name);
        if (at < 0)
            throw EDatabaseError(QStringLiteral("Поле %1 из условия фильтра не найдено").arg(name),
                                 FText);
        FColumns << int(at);
    }
}

namespace {

QVariant OperandValue(const TOperand& o, const QVector<QVariant>& row, const QVector<int>& columns)
{
    if (!o.IsField)
        return o.Value;
    // A reference with no column, as before Bind, and a row too short for its column both give an
    // invalid QVariant, which the conditions treat as NULL.
    const int col = columns.value(o.Ref, -1);
    return col >= 0 ? row.value(col) : QVariant();
}

// -2 when the two cannot be compared (a text that is no date against a date).
int CompareValues(const QVariant& a, const QVariant& b)
{
    double x = 0, y = 0;
    // One side must be a number by type and the other readable as one. Two texts do not come this
    // way: '10' sorts before '9', while a numeric 10 is greater than '9'.
    if ((IsNumeric(a) || IsNumeric(b)) && ToNumber(a, &x) && ToNumber(b, &y))
        return Order(x, y);
    const bool dateA = a.typeId() == QMetaType::QDateTime || a.typeId() == QMetaType::QDate;
    const bool dateB = b.typeId() == QMetaType::QDateTime || b.typeId() == QMetaType::QDate;
    // Reached by a date against a number as well, since ToNumber refuses dates. A date alone
    // stands for its midnight, so a field at 14:30 is greater than the same day written without a
    // time, not equal to it.
    if (dateA || dateB) {
        const QDateTime da = dateA ? a.toDateTime() : ParseDateText(a.toString());
        const QDateTime db = dateB ? b.toDateTime() : ParseDateText(b.toString());
        if (!da.isValid() || !db.isValid())
            return -2;
        return Order(da, db);
    }
    const int c = a.toString().compare(b.toString(), Qt::CaseSensitive);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

bool Evaluate(const TQueryFilter::TNode& node, const QVector<QVariant>& row,
              const QVector<int>& columns)
{
    using TKind = TQueryFilter::TNode::TKind;
    switch (node.Kind) {
    case TKind::And:
        return Evaluate(*node.Left, row, columns) && Evaluate(*node.Right, row, columns);
    case TKind::Or:
        return Evaluate(*node.Left, row, columns) || Evaluate(*node.Right, row, columns);
    case TKind::Not:
        // Also turns the false of a comparison with NULL into true: not (A = 1) passes a row where
        // A is NULL, while A <> 1 does not.
        return !Evaluate(*node.Left, row, columns);
    case TKind::IsNull: {
        const bool isNull = OperandValue(node.A, row, columns).isNull();
        return node.Op == TOp::Eq ? isNull : !isNull;
    }
    case TKind::Compare:
        break;
    }
    const QVariant a = OperandValue(node.A, row, columns);
    const QVariant b = OperandValue(node.B, row, columns);
    // Comes before the pattern, so that <> with a star is false for NULL too.
    if (a.isNull() || b.isNull())
        return false;
    if (node.Pattern) {
        // Matches the value's text whatever its type, so a numeric column is matched by its
        // digits.
        const bool match = node.Pattern->match(a.toString()).hasMatch();
        return node.Op == TOp::Eq ? match : !match;
    }
    const int cmp = CompareValues(a, b);
    // The -2 has to be ruled out first, because Holds would take it for "less" and accept it for
    // <, <= and <>.
    return cmp != -2 && Holds(node.Op, cmp);
}

} // namespace

bool TQueryFilter::Accept(const QVector<QVariant>& row) const
{
    return !FRoot || Evaluate(*FRoot, row, FColumns);
}
