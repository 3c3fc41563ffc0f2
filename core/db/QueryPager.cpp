#include "core/db/QueryPager.h"

#include "core/db/Database.h"
#include "core/db/Query.h"
#include "core/db/SummarySelect.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>

#include <algorithm>
#include <atomic>
#include <utility>

namespace {

// Rows read at once by a stream before a new segment begins, so that old rows can be dropped.
constexpr qint64 StreamSegmentRows = 4096;

struct TWord
{
    QString Upper;
    qsizetype Start;
    qsizetype End;
};

// The words outside brackets and quotes, and the commas that separate the top-level items of
// the text from `from` on. Returns false on a statement separator inside the text.
bool TopLevel(const QString& text, std::vector<TWord>* words, std::vector<qsizetype>* commas)
{
    int depth = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c == u'\'' || c == u'"') {
            ++i;
            while (i < n && text[i] != c)
                ++i;
            continue;
        }
        if (c == u'(') {
            ++depth;
        } else if (c == u')') {
            --depth;
        } else if (depth == 0 && c == u';') {
            return false;
        } else if (depth == 0 && c == u',') {
            if (commas)
                commas->push_back(i);
        } else if (depth == 0 && (c.isLetter() || c == u'_')) {
            qsizetype j = i;
            while (j < n && (text[j].isLetterOrNumber() || text[j] == u'_' || text[j] == u'$'))
                ++j;
            if (words)
                words->push_back({text.mid(i, j - i).toUpper(), i, j});
            i = j - 1;
        } else if (c.isDigit()) {
            while (i + 1 < n && (text[i + 1].isLetterOrNumber() || text[i + 1] == u'.'))
                ++i;
        }
    }
    return depth == 0;
}

bool HasPlaceholder(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\'' || c == u'"') {
            ++i;
            while (i < text.size() && text[i] != c)
                ++i;
        } else if (c == u'?') {
            return true;
        }
    }
    return false;
}

QString QuoteName(QString name)
{
    return u'"' + name.replace(u'"', QStringLiteral("\"\"")) + u'"';
}

// The cursor's count while an SQLite list waits to keep its rows (see TQueryPager::OpenCursor).
constexpr qint64 KeepAtFirstJump = -2;

} // namespace

// --- TPagedSelect ------------------------------------------------------------------------------

namespace {

// The text inside the parenthesis that opens at `open`, or an empty text when it does not close.
QString Parenthesised(const QString& text, qsizetype open)
{
    int depth = 0;
    const qsizetype n = text.size();
    for (qsizetype i = open; i < n; ++i) {
        const QChar c = text[i];
        if (c == u'\'' || c == u'"') {
            ++i;
            while (i < n && text[i] != c)
                ++i;
        } else if (c == u'(') {
            ++depth;
        } else if (c == u')' && --depth == 0) {
            return text.mid(open + 1, i - open - 1);
        }
    }
    return QString();
}

} // namespace

bool IsSummarySelect(const QString& text)
{
    std::vector<TWord> words;
    if (!TopLevel(text, &words, nullptr) || words.size() < 2 || words.front().Upper != u"SELECT")
        return false;
    if (words[1].Upper == u"DISTINCT")
        return true;
    for (size_t i = 0; i + 1 < words.size(); ++i) {
        const QString& w = words[i].Upper;
        const QString& next = words[i + 1].Upper;
        if ((w == u"GROUP" && next == u"BY") ||
            ((w == u"UNION" || w == u"INTERSECT" || w == u"EXCEPT") && next != u"ALL"))
            return true;
    }
    // The rows of a summary named first in the FROM, with what is joined to them (their names):
    // the groups are worked out whole before the first row as well.
    const auto from = std::find_if(words.begin(), words.end(),
                                   [](const TWord& w) { return w.Upper == u"FROM"; });
    if (from == words.end())
        return false;
    qsizetype open = from->End;
    while (open < text.size() && text[open].isSpace())
        ++open;
    if (open >= text.size() || text[open] != u'(')
        return false;
    return IsSummarySelect(Parenthesised(text, open).trimmed());
}

TPagedSelect TPagedSelect::Analyse(const QString& text)
{
    TPagedSelect s;
    QString t = text.trimmed();
    while (t.endsWith(u';'))
        t = t.chopped(1).trimmed();
    std::vector<TWord> words;
    if (!TopLevel(t, &words, nullptr) || words.empty() || words.front().Upper != u"SELECT" ||
        words.front().Start != 0)
        return s;
    // The last top-level ORDER BY, with nothing of its own after it that limits or locks rows.
    qsizetype order = -1;
    for (size_t i = 0; i + 1 < words.size(); ++i)
        if (words[i].Upper == u"ORDER" && words[i + 1].Upper == u"BY" &&
            t.mid(words[i].End, words[i + 1].Start - words[i].End).trimmed().isEmpty())
            order = qsizetype(i);
    if (order < 0)
        return s;
    static const QStringList refused = {QStringLiteral("LIMIT"),    QStringLiteral("OFFSET"),
                                        QStringLiteral("FETCH"),    QStringLiteral("FOR"),
                                        QStringLiteral("UNION"),    QStringLiteral("EXCEPT"),
                                        QStringLiteral("INTERSECT")};
    bool distinctOn = false;
    for (size_t i = 0; i < words.size(); ++i) {
        // SELECT ... INTO creates a table: never run it for a look at the columns.
        if (words[i].Upper == u"INTO")
            return s;
        if (qsizetype(i) > order + 1 && refused.contains(words[i].Upper))
            return s;
        if (words[i].Upper == u"DISTINCT" && i + 1 < words.size() && words[i + 1].Upper == u"ON")
            distinctOn = true;
    }
    const qsizetype listStart = words[size_t(order) + 1].End;
    const QString list = t.mid(listStart).trimmed();
    if (list.isEmpty())
        return s;
    std::vector<qsizetype> commas;
    TopLevel(list, nullptr, &commas);
    qsizetype from = 0;
    for (qsizetype comma : commas) {
        s.FOrderItems << list.mid(from, comma - from).trimmed();
        from = comma + 1;
    }
    s.FOrderItems << list.mid(from).trimmed();
    s.FText = t;
    // DISTINCT ON chooses its rows by the order, and a placeholder in the order would leave the
    // parameters out of step: count those with the order kept.
    s.FUnordered =
        distinctOn || HasPlaceholder(list) ? t : t.left(words[size_t(order)].Start).trimmed();
    s.FPageable = true;
    return s;
}

void TPagedSelect::SetTieColumns(std::vector<int> positions, bool descending)
{
    FTies = std::move(positions);
    FKeyOrdered = true;
    FTiesDescending = descending;
}

std::vector<int> TPagedSelect::TieColumns(int columns) const
{
    if (FKeyOrdered)
        return FTies;
    std::vector<int> all;
    for (int i = 1; i <= columns; ++i)
        all.push_back(i);
    return all;
}

QString TPagedSelect::Ordered(int columns) const
{
    QString sql = FText;
    for (int i : TieColumns(columns))
        sql += FTiesDescending ? QStringLiteral(", %1 DESC").arg(i) : QStringLiteral(", %1").arg(i);
    return sql;
}

QString TPagedSelect::Page(int columns, qint64 offset, qint64 limit) const
{
    return Ordered(columns) + QStringLiteral(" LIMIT %1 OFFSET %2").arg(limit).arg(offset);
}

QString TPagedSelect::Describe(TEngine engine) const
{
    if (engine == TEngine::PostgreSQL)
        return QStringLiteral("SELECT * FROM (%1) kv_s WHERE 1 = 0").arg(FText);
    return FText + QStringLiteral(" LIMIT 0");
}

bool TPagedSelect::OrderColumns(const QStringList& fieldNames, TEngine engine,
                                std::vector<TOrderColumn>* out) const
{
    static const QRegularExpression item(
        QStringLiteral("^(?:(?:[A-Za-z_][A-Za-z0-9_$]*|\"(?:[^\"]|\"\")+\")\\s*\\.\\s*)*"
                       "([A-Za-z_][A-Za-z0-9_$]*|\"(?:[^\"]|\"\")+\"|[0-9]+)"
                       "(?:\\s+(ASC|DESC))?(?:\\s+NULLS\\s+(FIRST|LAST))?$"),
        QRegularExpression::CaseInsensitiveOption);
    out->clear();
    if (!FPageable)
        return false;
    for (const QString& text : FOrderItems) {
        const auto m = item.match(text);
        if (!m.hasMatch())
            return false;
        TOrderColumn c;
        QString name = m.captured(1);
        if (name.at(0).isDigit()) {
            bool ok = false;
            c.Column = name.toInt(&ok) - 1;
            if (!ok || c.Column < 0 || c.Column >= fieldNames.size())
                return false;
        } else {
            if (name.startsWith(u'"'))
                name = name.mid(1, name.size() - 2)
                           .replace(QStringLiteral("\"\""), QStringLiteral("\""));
            name = name.toUpper();
            if (fieldNames.count(name) != 1)
                return false;
            c.Column = int(fieldNames.indexOf(name));
        }
        c.Descending = m.captured(2).compare(u"DESC", Qt::CaseInsensitive) == 0;
        if (m.capturedLength(3) > 0)
            c.NullsFirst = m.captured(3).compare(u"FIRST", Qt::CaseInsensitive) == 0;
        else // PostgreSQL sorts NULL above every value, SQLite below.
            c.NullsFirst = engine == TEngine::PostgreSQL ? c.Descending : !c.Descending;
        out->push_back(c);
    }
    return !out->empty();
}

// --- TRowCache ---------------------------------------------------------------------------------

void TRowCache::SetLoader(std::function<void(qint64)> loader, qint64 capacity)
{
    FLoader = std::move(loader);
    FCapacity = capacity;
}

void TRowCache::clear()
{
    FSegments.clear();
    FLocal.clear();
    FServerKnown = 0;
    FServerTotal = -1;
    FLoader = nullptr;
    FCapacity = 0;
    FCached = 0;
    FHeld = -1;
}

void TRowCache::Restart(qint64 total)
{
    FSegments.clear();
    FCached = 0;
    FHeld = -1;
    const qint64 known = std::min(FServerKnown, std::max<qint64>(0, total));
    // Rows added locally keep their order; those past the new end follow its last row.
    std::map<size_t, TRow> locals;
    size_t before = 0;
    for (auto& [r, value] : FLocal) {
        locals.emplace(std::min(r, size_t(known) + before), std::move(value));
        ++before;
    }
    FLocal = std::move(locals);
    FServerKnown = known;
    FServerTotal = std::max<qint64>(0, total);
}

void TRowCache::Shift(qint64 at, qint64 delta)
{
    if (delta == 0)
        return;
    std::map<qint64, TSegment> moved;
    for (auto& [first, seg] : FSegments)
        moved.emplace(first >= at ? first + delta : first, std::move(seg));
    FSegments = std::move(moved);
    const size_t listAt = ListRow(at);
    std::map<size_t, TRow> locals;
    for (auto& [r, value] : FLocal)
        locals.emplace(r >= listAt ? size_t(qint64(r) + delta) : r, std::move(value));
    FLocal = std::move(locals);
    if (FServerKnown >= at)
        FServerKnown += delta;
    if (FServerTotal >= at)
        FServerTotal += delta;
    if (FHeld >= at)
        FHeld += delta;
}

qint64 TRowCache::ServerRow(size_t row) const
{
    qint64 locals = 0;
    for (const auto& [at, value] : FLocal) {
        if (at == row)
            return -1;
        if (at > row)
            break;
        ++locals;
    }
    return qint64(row) - locals;
}

size_t TRowCache::ListRow(qint64 serverRow) const
{
    size_t row = size_t(serverRow);
    for (const auto& [at, value] : FLocal) {
        if (at > row)
            break;
        ++row;
    }
    return row;
}

TRowCache::TSegment* TRowCache::Find(qint64 serverRow) const
{
    auto it = FSegments.upper_bound(serverRow);
    if (it == FSegments.begin())
        return nullptr;
    --it;
    if (serverRow >= it->first + qint64(it->second.Rows.size()))
        return nullptr;
    return &it->second;
}

const TRowCache::TRow* TRowCache::Cached(qint64 serverRow) const
{
    auto it = FSegments.upper_bound(serverRow);
    if (it == FSegments.begin())
        return nullptr;
    --it;
    const qint64 at = serverRow - it->first;
    if (at >= qint64(it->second.Rows.size()))
        return nullptr;
    it->second.Used = ++FTick;
    return &it->second.Rows[size_t(at)];
}

bool TRowCache::AtHand(size_t row) const
{
    const qint64 s = ServerRow(row);
    return s < 0 || Find(s) != nullptr;
}

TRowCache::TRow& TRowCache::Get(size_t row) const
{
    const auto local = FLocal.find(row);
    if (local != FLocal.end())
        return local->second;
    const qint64 s = ServerRow(row);
    const TRow* found = Cached(s);
    if (!found && FLoader) {
        FLoader(s);
        found = Cached(s);
    }
    if (found)
        return const_cast<TRow&>(*found);
    // A row that is gone from the statement's result since the list was read.
    static TRow missing;
    missing.clear();
    return missing;
}

void TRowCache::push_back(const TRow& row)
{
    FLocal.emplace(size(), row);
}

void TRowCache::erase(TIter at)
{
    const size_t row = at.Pos;
    const auto local = FLocal.find(row);
    if (local != FLocal.end()) {
        FLocal.erase(local);
    } else {
        const qint64 s = ServerRow(row);
        std::map<qint64, TSegment> moved;
        for (auto& [first, seg] : FSegments) {
            if (first <= s && s < first + qint64(seg.Rows.size())) {
                seg.Rows.erase(seg.Rows.begin() + (s - first));
                --FCached;
                if (seg.Rows.empty())
                    continue;
            }
            moved.emplace(first > s ? first - 1 : first, std::move(seg));
        }
        FSegments = std::move(moved);
        --FServerKnown;
        if (FServerTotal > 0)
            --FServerTotal;
    }
    std::map<size_t, TRow> locals;
    for (auto& [r, value] : FLocal)
        locals.emplace(r > row ? r - 1 : r, std::move(value));
    FLocal = std::move(locals);
}

void TRowCache::Reveal(qint64 serverRows)
{
    FServerKnown = std::max(FServerKnown, serverRows);
}

void TRowCache::Store(qint64 first, std::vector<TRow>&& rows)
{
    if (rows.empty())
        return;
    const qint64 end = first + qint64(rows.size());
    for (auto it = FSegments.begin(); it != FSegments.end();) {
        const qint64 segEnd = it->first + qint64(it->second.Rows.size());
        if (it->first < end && segEnd > first) {
            FCached -= qint64(it->second.Rows.size());
            it = FSegments.erase(it);
        } else {
            ++it;
        }
    }
    FCached += qint64(rows.size());
    FSegments[first] = TSegment{std::move(rows), ++FTick};
    Evict(first);
}

void TRowCache::AddFetched(TRow&& row)
{
    const qint64 s = FServerKnown;
    if (TSegment* seg = Find(s)) {
        seg->Rows[size_t(s - (std::prev(FSegments.upper_bound(s))->first))] = std::move(row);
    } else {
        auto last = FSegments.empty() ? FSegments.end() : std::prev(FSegments.end());
        if (last != FSegments.end() && last->first + qint64(last->second.Rows.size()) == s &&
            (FCapacity == 0 ||
             qint64(last->second.Rows.size()) < std::min(StreamSegmentRows, FCapacity / 4 + 1))) {
            last->second.Rows.push_back(std::move(row));
            last->second.Used = ++FTick;
        } else {
            std::vector<TRow> rows;
            rows.push_back(std::move(row));
            FSegments[s] = TSegment{std::move(rows), ++FTick};
        }
        ++FCached;
    }
    ++FServerKnown;
    Evict(s);
}

void TRowCache::Evict(qint64 keep)
{
    if (FCapacity <= 0)
        return;
    while (FCached > FCapacity) {
        auto victim = FSegments.end();
        for (auto it = FSegments.begin(); it != FSegments.end(); ++it) {
            const bool holdsKeep =
                (it->first <= keep && keep < it->first + qint64(it->second.Rows.size())) ||
                (FHeld >= 0 && it->first >= FHeld);
            if (!holdsKeep && (victim == FSegments.end() || it->second.Used < victim->second.Used))
                victim = it;
        }
        if (victim == FSegments.end())
            return;
        FCached -= qint64(victim->second.Rows.size());
        FSegments.erase(victim);
    }
}

qint64 TRowCache::CachedRows() const
{
    return FCached + qint64(FLocal.size());
}

// --- TQueryPager -------------------------------------------------------------------------------

TQueryPager::TQueryPager(TDatabase* db, TPagedSelect select, QVector<QVariant> binds,
                         std::function<QVariant(const QVariant&)> convert, QStringList uniqueKey)
    : FDb(db), FSelect(std::move(select)), FBinds(std::move(binds)), FConvert(std::move(convert)),
      FUniqueKey(std::move(uniqueKey))
{}

TQueryPager::~TQueryPager()
{
    DropCursor();
}

TDatabase::TRun TQueryPager::Run(const QString& sql, const QVector<QVariant>& binds,
                                 bool forwardOnly)
{
    // Inside a PostgreSQL transaction the statement's failure undoes only itself; the query is
    // freed after that (the server refuses to free a prepared statement in a spoiled transaction).
    TDatabase::TStatement st(FDb);
    TDatabase::TRun q = FDb->Run(sql, binds, forwardOnly, st, sql);
    st.Done();
    return q;
}

// Runs `f`, whose statements each undo only themselves when they fail; a failure is answered
// with false and the caller goes its other way.
template <typename F> bool TQueryPager::Guarded(F&& f)
{
    try {
        f();
    } catch (const EDatabaseError&) {
        return false;
    }
    return true;
}

void TQueryPager::SetDriver(TPagedSelect driver, QVector<QVariant> binds)
{
    FDriver = std::move(driver);
    FDriverBinds = std::move(binds);
}

bool TQueryPager::Describe()
{
    const bool described = Guarded([this] {
        auto q = Run(FSelect.Describe(FDb->Engine()), FBinds, true);
        FRecord = q->record();
        // The order made total by every column must be one the engine can sort by (PostgreSQL
        // has no order for some types): ask for an empty page now rather than fail at the second
        // page. A key's columns are sortable, and the statement's own order has run above.
        if (!OrderByKey())
            Run(FSelect.Page(FRecord.count(), 0, 0), FBinds, true);
    });
    if (described && FDriver && !DescribeDriver())
        FDriver.reset();
    return described;
}

// The driver serves when the statement names its key, and the driver is a pageable select of the
// key's columns alone.
bool TQueryPager::DescribeDriver()
{
    if (!FDriver->Pageable() || !FSelect.KeyOrdered())
        return false;
    QStringList names;
    for (int i = 0; i < FRecord.count(); ++i)
        names << FRecord.fieldName(i).toUpper();
    FKeyIndexes.clear();
    for (const QString& key : FUniqueKey)
        FKeyIndexes.push_back(int(names.indexOf(key.trimmed().toUpper())));
    return Guarded([this] {
        auto q = Run(FDriver->Describe(FDb->Engine()), FDriverBinds, true);
        const QSqlRecord rec = q->record();
        if (rec.count() != FUniqueKey.size())
            throw EDatabaseError(QStringLiteral("Ведущий запрос списка должен выбирать его ключ"),
                                 FDriver->Describe(FDb->Engine()));
        // Its own ties are the key's columns that its order does not name already.
        QStringList keyNames;
        for (int i = 0; i < rec.count(); ++i)
            keyNames << rec.fieldName(i).toUpper();
        std::vector<TPagedSelect::TOrderColumn> own;
        FDriver->OrderColumns(keyNames, FDb->Engine(), &own);
        std::vector<int> ties;
        for (int i = 0; i < rec.count(); ++i)
            if (std::none_of(own.begin(), own.end(),
                             [i](const TPagedSelect::TOrderColumn& c) { return c.Column == i; }))
                ties.push_back(i + 1);
        FDriver->SetTieColumns(std::move(ties), FSelect.TiesDescending());
        Run(FDriver->Page(rec.count(), 0, 0), FDriverBinds, true);
    });
}

// A page read through the driver: its keys first, then the statement's rows of those keys (a
// list of values the engine looks up by the key's index, whatever the statement joins), put
// in the driver's order.
std::vector<TQueryPager::TRow> TQueryPager::LoadDriven(qint64 offset, qint64 limit)
{
    const int keyCount = int(FKeyIndexes.size());
    const auto keyText = [](const QVector<QVariant>& values) {
        QStringList parts;
        for (const QVariant& v : values)
            parts << v.toString();
        return parts.join(QChar(0x1f));
    };
    std::vector<QVector<QVariant>> keys;
    {
        auto q = Run(FDriver->Page(keyCount, offset, limit), FDriverBinds, true);
        while (q->next()) {
            QVector<QVariant> key;
            for (int i = 0; i < keyCount; ++i)
                key << q->value(i);
            keys.push_back(std::move(key));
        }
    }
    QStringList columns;
    for (int i : FKeyIndexes)
        columns << Column(i);
    const QString keyColumns =
        keyCount == 1 ? columns.front() : u'(' + columns.join(QStringLiteral(", ")) + u')';
    QStringList oneMarks;
    for (int i = 0; i < keyCount; ++i)
        oneMarks << QStringLiteral("?");
    const QString oneKey =
        keyCount == 1 ? oneMarks.front() : u'(' + oneMarks.join(QStringLiteral(", ")) + u')';
    // Within the engines' limits on placeholders.
    constexpr size_t Chunk = 500;
    QHash<QString, TRow> byKey;
    const int n = FRecord.count();
    for (size_t from = 0; from < keys.size(); from += Chunk) {
        const size_t to = std::min(keys.size(), from + Chunk);
        QStringList marks;
        QVector<QVariant> values = FBinds;
        for (size_t k = from; k < to; ++k) {
            marks << oneKey;
            for (const QVariant& v : keys[k])
                values << TQuery::ToBindValue(v);
        }
        auto q = Run(QStringLiteral("SELECT * FROM (%1) kv_s WHERE %2 IN (%3)")
                         .arg(FSelect.Unordered(), keyColumns, marks.join(QStringLiteral(", "))),
                     values, true);
        while (q->next()) {
            QVector<QVariant> key;
            for (int i : FKeyIndexes)
                key << q->value(i);
            TRow row(n);
            for (int i = 0; i < n; ++i)
                row[i] = FConvert(q->value(i));
            byKey.insert(keyText(key), std::move(row));
        }
        if (q->lastError().isValid() && q->lastError().type() != QSqlError::NoError)
            FDb->FailStatement(q->lastError(), q->lastQuery());
    }
    std::vector<TRow> rows;
    rows.reserve(keys.size());
    for (const QVector<QVariant>& key : keys) {
        auto it = byKey.find(keyText(key));
        if (it != byKey.end())
            rows.push_back(std::move(*it));
    }
    return rows;
}

// The list's unique key as the order's last columns, when each of its names is exactly one
// output column; false (the order made total by every column) otherwise.
bool TQueryPager::OrderByKey()
{
    if (FUniqueKey.isEmpty())
        return false;
    QStringList names;
    for (int i = 0; i < FRecord.count(); ++i)
        names << FRecord.fieldName(i).toUpper();
    std::vector<TPagedSelect::TOrderColumn> order;
    const bool plain = FSelect.OrderColumns(names, FDb->Engine(), &order);
    std::vector<int> ties;
    for (const QString& key : FUniqueKey) {
        const QString name = key.trimmed().toUpper();
        if (names.count(name) != 1)
            return false;
        const int column = int(names.indexOf(name));
        if (std::none_of(order.begin(), order.end(), [column](const TPagedSelect::TOrderColumn& c) {
                return c.Column == column;
            }))
            ties.push_back(column + 1);
    }
    FSelect.SetTieColumns(std::move(ties), plain && order.back().Descending);
    return true;
}

// The statement with its values written into the text, for the statements that the server
// cannot prepare (DECLARE, EXPLAIN). Each value goes in through the driver's own escaping as a
// quoted literal, whose type the server infers from where it stands, as it does for a parameter.
QString TQueryPager::Inlined(const QString& sql, const QVector<QVariant>& binds) const
{
    const QSqlDriver* driver = FDb->Handle().driver();
    QString out;
    out.reserve(sql.size());
    qsizetype next = 0;
    const qsizetype n = sql.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = sql[i];
        if (c == u'\'' || c == u'"') {
            const qsizetype start = i++;
            while (i < n && sql[i] != c)
                ++i;
            out += QStringView(sql).mid(start, i - start + (i < n ? 1 : 0));
            continue;
        }
        if (c != u'?') {
            out += c;
            continue;
        }
        if (next >= binds.size())
            throw EDatabaseError(QStringLiteral("Нет значения параметра"), sql);
        const QVariant& v = binds[next++];
        if (v.isNull()) {
            out += QStringLiteral("NULL");
            continue;
        }
        const bool bytes = v.typeId() == QMetaType::QByteArray;
        QSqlField field(QString(), QMetaType(bytes ? QMetaType::QByteArray : QMetaType::QString));
        field.setValue(bytes ? v : QVariant(v.toString()));
        out += driver->formatValue(field);
    }
    if (next != binds.size())
        throw EDatabaseError(QStringLiteral("Лишнее значение параметра"), sql);
    return out;
}

bool TQueryPager::SortsWholeSet(qint64 rows)
{
    bool sorts = false;
    const QString page = FSelect.Page(FRecord.count(), 0, rows);
    if (FDb->Engine() == TEngine::SQLite) {
        // The plan's steps at the top (parent 0): a temporary b-tree for the whole order, not
        // one of a subquery's, nor one for the order's last terms only. Asked of the statement
        // the list would step from the top: with a limit and the tie columns after an order an
        // index serves, the engine may choose to sort every row instead.
        Guarded([&] {
            auto q = Run(QStringLiteral("EXPLAIN QUERY PLAN ") + FSelect.Ordered(FRecord.count()),
                         FBinds, true);
            while (q->next())
                if (q->value(1).toLongLong() == 0 &&
                    q->value(3).toString() == u"USE TEMP B-TREE FOR ORDER BY")
                    sorts = true;
        });
        return sorts;
    }
    Guarded([&] {
        auto q = Run(QStringLiteral("EXPLAIN (FORMAT JSON) ") + Inlined(page, FBinds), {}, false);
        if (!q->next())
            return;
        // Under the limit (and what only passes rows on) stands either a sort of every row or
        // a plan that yields the rows in order.
        QJsonObject node = QJsonDocument::fromJson(q->value(0).toString().toUtf8())
                               .array()
                               .at(0)
                               .toObject()
                               .value(QStringLiteral("Plan"))
                               .toObject();
        static const QStringList passing = {
            QStringLiteral("Limit"),         QStringLiteral("Result"),
            QStringLiteral("Subquery Scan"), QStringLiteral("Gather Merge"),
            QStringLiteral("WindowAgg"),     QStringLiteral("Unique")};
        // The node's own input, not a subquery it works out apart (an InitPlan or a SubPlan).
        const auto input = [](const QJsonObject& parent) {
            for (const QJsonValue& child : parent.value(QStringLiteral("Plans")).toArray())
                if (child.toObject().value(QStringLiteral("Parent Relationship")).toString() ==
                    u"Outer")
                    return child.toObject();
            return QJsonObject();
        };
        while (passing.contains(node.value(QStringLiteral("Node Type")).toString()))
            node = input(node);
        sorts = node.value(QStringLiteral("Node Type")).toString() == u"Sort";
    });
    return sorts;
}

// The first call keeps the rows when they are first wanted otherwise than by the first page,
// which is read by itself (the engine keeps only the page's rows while it sorts, where a
// statement run to its end sorts and keeps every row, and SQLite spills them to a file past its
// cache): at a page out of order, the count, the last rows or a filter, which call it again; from
// then on those need no run of the statement. SQLite keeps them in a table of the connection's
// temporary database, filled in the list's order, whose row ids are their places.
bool TQueryPager::OpenCursor()
{
    if (FDriver || FDb->InTransaction() || OnCursor())
        return OnCursor();
    static std::atomic<quint64> counter{0};
    const QString name = QStringLiteral("kv_list_%1").arg(++counter);
    if (FCursorRows != KeepAtFirstJump) {
        FCursorRows = KeepAtFirstJump;
        return true;
    }
    FCursorRows = -1; // one attempt
    if (FDb->Engine() == TEngine::SQLite) {
        if (!Guarded([&] {
                Run(QStringLiteral("CREATE TEMP TABLE %1 AS %2")
                        .arg(name, FSelect.Ordered(FRecord.count())),
                    FBinds, true);
                FCursor = name;
                auto q =
                    Run(QStringLiteral("SELECT coalesce(max(rowid), 0) FROM temp.") + name, {}, true);
                FCursorRows = q->next() ? q->value(0).toLongLong() : -1;
            }) ||
            FCursorRows < 0) {
            DropCursor();
            return false;
        }
        return true;
    }
    // Outside a transaction the server runs the statement to its end when the cursor is
    // declared and keeps its rows (in memory, or in a temporary file past work_mem).
    if (!Guarded([&] {
            Run(QStringLiteral("DECLARE %1 SCROLL CURSOR WITH HOLD FOR %2")
                    .arg(name, Inlined(FSelect.Ordered(FRecord.count()), FBinds)),
                {}, false);
        }))
        return false;
    FCursor = name;
    FCursorRows = -1;
    return true;
}

bool TQueryPager::KeepsRows() const
{
    return OnCursor() || FCursorRows == KeepAtFirstJump;
}

void TQueryPager::DropCursor()
{
    if (FCursor.isEmpty())
        return;
    const QString name = std::exchange(FCursor, QString());
    FCursorRows = -1;
    // A lost connection took the cursor with it; a spoiled transaction refuses every statement
    // (the cursor then goes with the session).
    if (!FDb || !FDb->Connected() || FDb->ConnectionLost() || FDb->TransactionAborted())
        return;
    if (FDb->Engine() == TEngine::SQLite) {
        // SQLite drops no table while another statement of the connection is being read (another
        // list's): the rows go, and the empty table goes with the connection.
        if (!Guarded([&] { Run(QStringLiteral("DROP TABLE temp.") + name, {}, true); }))
            Guarded([&] { Run(QStringLiteral("DELETE FROM temp.") + name, {}, true); });
        return;
    }
    Guarded([&] { Run(QStringLiteral("CLOSE ") + name, {}, false); });
}

// Rows of the cursor from `offset` on. A cursor that is gone (the connection was made again)
// gives way to the statement's pages.
std::vector<TQueryPager::TRow> TQueryPager::LoadCursor(qint64 offset, qint64 limit)
{
    if (limit <= 0)
        return {};
    std::vector<TRow> rows;
    if (FDb->Engine() == TEngine::SQLite) {
        if (Guarded([&] {
                auto q = Run(QStringLiteral("SELECT * FROM temp.%1 WHERE rowid > ? ORDER BY rowid "
                                            "LIMIT ?")
                                 .arg(FCursor),
                             {offset, limit}, true);
                rows = ReadRows(*q);
            }))
            return rows;
        DropCursor();
        return LoadStatement(offset, limit);
    }
    const auto fetch = [&] {
        return Guarded([&] {
            Run(QStringLiteral("MOVE ABSOLUTE %1 IN %2").arg(offset).arg(FCursor), {}, false);
            auto q =
                Run(QStringLiteral("FETCH FORWARD %1 FROM %2").arg(limit).arg(FCursor), {}, false);
            rows = ReadRows(*q);
        });
    };
    if (fetch())
        return rows;
    // The cursor is gone (with a lost session): the statement runs once more into a new one,
    // rather than once for every page by its offset, and the list counts its rows again.
    DropCursor();
    FRerun = true;
    if (ReopenCursor() && fetch())
        return rows;
    DropCursor();
    return LoadStatement(offset, limit);
}

bool TQueryPager::ReopenCursor()
{
    if (FDriver || FDb->InTransaction())
        return false;
    FCursorRows = KeepAtFirstJump;
    return OpenCursor() && OnCursor();
}

TDatabase::TRun TQueryPager::OpenStream()
{
    if (OnCursor() && FDb->Engine() == TEngine::SQLite) {
        TDatabase::TRun q;
        if (Guarded([&] {
                q = Run(QStringLiteral("SELECT * FROM temp.%1 ORDER BY rowid").arg(FCursor), {},
                        true);
            }))
            return q;
        DropCursor();
    } else if (OnCursor()) {
        TDatabase::TRun q;
        if (Guarded([&] {
                Run(QStringLiteral("MOVE ABSOLUTE 0 IN ") + FCursor, {}, false);
                q = Run(QStringLiteral("FETCH ALL FROM ") + FCursor, {}, false);
            }))
            return q;
        DropCursor();
    }
    return Run(FSelect.Ordered(FRecord.count()), FBinds, true);
}

void TQueryPager::Filter(const std::function<bool(const TRow&)>& accept)
{
    if (FCursorRows == KeepAtFirstJump)
        OpenCursor();
    FPassed.clear();
    auto q = OpenStream();
    const int n = FRecord.count();
    qint64 position = 0;
    TRow row(n);
    while (q->next()) {
        for (int i = 0; i < n; ++i)
            row[i] = FConvert(q->value(i));
        if (accept(row))
            FPassed.push_back(position);
        ++position;
    }
    if (q->lastError().isValid() && q->lastError().type() != QSqlError::NoError)
        FDb->FailStatement(q->lastError(), q->lastQuery());
    q->finish();
    FPassed.shrink_to_fit();
    FFiltered = true;
}

void TQueryPager::RowDeleted(qint64 row)
{
    if (!FFiltered || row < 0 || row >= qint64(FPassed.size()))
        return;
    FPassed.erase(FPassed.begin() + row);
    for (size_t i = size_t(row); i < FPassed.size(); ++i)
        --FPassed[i];
}

std::vector<TQueryPager::TRow> TQueryPager::Load(qint64 offset, qint64 limit)
{
    if (!FFiltered)
        return LoadStatement(offset, limit);
    // The rows that passed from `offset` on: the stretch of the statement between the first and
    // the last of them is read in pieces, and only the rows that passed are kept.
    std::vector<TRow> rows;
    const qint64 passed = qint64(FPassed.size());
    if (offset < 0 || offset >= passed || limit <= 0)
        return rows;
    const qint64 end = std::min(passed, offset + limit);
    const qint64 last = FPassed[size_t(end - 1)];
    qint64 next = offset; // the next passed row wanted
    while (next < end) {
        const qint64 from = FPassed[size_t(next)];
        const qint64 piece = std::min(last - from + 1, StreamSegmentRows * 8);
        std::vector<TRow> read = LoadStatement(from, piece);
        for (qint64 k = 0; k < qint64(read.size()) && next < end; ++k) {
            if (from + k == FPassed[size_t(next)]) {
                rows.push_back(std::move(read[size_t(k)]));
                ++next;
            }
        }
        if (qint64(read.size()) < piece)
            break; // the statement has fewer rows now than when it was filtered
    }
    return rows;
}

std::vector<TQueryPager::TRow> TQueryPager::LoadStatement(qint64 offset, qint64 limit)
{
    if (offset > 0 && FCursorRows == KeepAtFirstJump)
        OpenCursor();
    if (OnCursor())
        return LoadCursor(offset, limit);
    if (FDriver)
        return LoadDriven(offset, limit);
    auto q =
        Run(FSelect.Page(FRecord.count(), offset, limit), FBinds, FDb->Engine() == TEngine::SQLite);
    return ReadRows(*q);
}

std::vector<TQueryPager::TRow> TQueryPager::ReadRows(QSqlQuery& q) const
{
    std::vector<TRow> rows;
    const int n = FRecord.count();
    while (q.next()) {
        TRow row(n);
        for (int i = 0; i < n; ++i)
            row[i] = FConvert(q.value(i));
        rows.push_back(std::move(row));
    }
    if (q.lastError().isValid() && q.lastError().type() != QSqlError::NoError)
        FDb->FailStatement(q.lastError(), q.lastQuery());
    return rows;
}

qint64 TQueryPager::Count()
{
    if (FFiltered)
        return qint64(FPassed.size());
    if (FCursorRows == KeepAtFirstJump)
        OpenCursor();
    if (OnCursor()) {
        if (FCursorRows < 0 && !Guarded([&] {
                Run(QStringLiteral("MOVE ABSOLUTE 0 IN ") + FCursor, {}, false);
                auto q = Run(QStringLiteral("MOVE FORWARD ALL IN ") + FCursor, {}, false);
                FCursorRows = q->numRowsAffected();
            }))
            DropCursor();
        if (OnCursor() && FCursorRows >= 0)
            return FCursorRows;
    }
    if (FDriver) {
        auto q = Run(QStringLiteral("SELECT count(*) FROM (%1) kv_s").arg(FDriver->Unordered()),
                     FDriverBinds, true);
        return q->next() ? q->value(0).toLongLong() : 0;
    }
    auto q = Run(QStringLiteral("SELECT count(*) FROM (%1) kv_s").arg(FSelect.Unordered()), FBinds,
                 true);
    return q->next() ? q->value(0).toLongLong() : 0;
}

QString TQueryPager::Column(int index) const
{
    return QStringLiteral("kv_s.") + QuoteName(FRecord.fieldName(index));
}

TQueryPager::TFound TQueryPager::FindFirst(int column, const QVariant& value, TRow* row)
{
    if (FFiltered)
        return TFound::Unknown;
    bool found = false;
    const bool ok = Guarded([&] {
        auto q = Run(QStringLiteral("SELECT * FROM (%1) kv_s WHERE %2 = ? LIMIT 1")
                         .arg(FSelect.Ordered(FRecord.count()), Column(column)),
                     FBinds + QVector<QVariant>{TQuery::ToBindValue(value)}, true);
        if (!q->next())
            return;
        found = true;
        row->resize(FRecord.count());
        for (int i = 0; i < FRecord.count(); ++i)
            (*row)[i] = FConvert(q->value(i));
    });
    if (!ok)
        return TFound::Unknown;
    return found ? TFound::Found : TFound::Absent;
}

bool TQueryPager::CountBefore(const std::vector<TPagedSelect::TOrderColumn>& order,
                              const TRow& target, qint64* before, qint64* ties)
{
    if (FFiltered)
        return false;
    // The rows before the target fall in parts that do not overlap: those before it on the first
    // column, those equal on the first and before on the second, and so on; NULLs, which sort
    // apart, are a part of their own. Each part is a plain condition the engine can answer from
    // an index, and the counts are added up in one statement.
    QStringList parts;
    QVector<QVariant> values;
    QStringList equal;
    QVector<QVariant> equalValues;
    const auto addPart = [&](const QString& condition, const QVector<QVariant>& conditionValues) {
        QStringList all = equal;
        all << condition;
        parts << QStringLiteral("(SELECT count(*) FROM (%1) kv_s WHERE %2)")
                     .arg(FSelect.Unordered(), all.join(QStringLiteral(" AND ")));
        values << FBinds << equalValues << conditionValues;
    };
    for (const TPagedSelect::TOrderColumn& c : order) {
        const QString col = Column(c.Column);
        const QVariant v = TQuery::ToBindValue(target.value(c.Column));
        if (v.isNull()) {
            if (!c.NullsFirst)
                addPart(col + QStringLiteral(" IS NOT NULL"), {});
            equal << col + QStringLiteral(" IS NULL");
        } else {
            if (c.NullsFirst)
                addPart(col + QStringLiteral(" IS NULL"), {});
            addPart(col + (c.Descending ? QStringLiteral(" > ?") : QStringLiteral(" < ?")), {v});
            equal << col + QStringLiteral(" = ?");
            equalValues << v;
        }
    }
    const QString tieCount = QStringLiteral("(SELECT count(*) FROM (%1) kv_s WHERE %2)")
                                 .arg(FSelect.Unordered(), equal.join(QStringLiteral(" AND ")));
    values << FBinds << equalValues;
    const QString sql =
        QStringLiteral("SELECT %1, %2")
            .arg(parts.isEmpty() ? QStringLiteral("0") : parts.join(QStringLiteral(" + ")),
                 tieCount);
    return Guarded([&] {
        auto q = Run(sql, values, true);
        if (!q->next())
            throw EDatabaseError(QStringLiteral("Нет строки счета"), sql);
        *before = q->value(0).toLongLong();
        *ties = q->value(1).toLongLong();
    });
}

bool TQueryPager::LoadByValue(const TPagedSelect::TOrderColumn& column, const QVariant& value,
                              bool forward, qint64 limit, std::vector<TRow>* rows)
{
    const QVariant v = TQuery::ToBindValue(value);
    // Backward, the rows before a value end in the NULLs when they sort first, and no index
    // answers "less or NULL": the rows read are those with a value, which still come just before
    // it (fewer than `limit` of them then need not be all the rows before it).
    if (FFiltered || OnCursor() || !FSelect.OrderStripped() || v.isNull())
        return false;
    const bool ascending = column.Descending != forward;         // the direction rows are read in
    const bool tieNullsFirst = FDb->Engine() == TEngine::SQLite; // of an ascending column
    QStringList orderBy{
        OrderItem(column.Column + 1, column.Descending, column.NullsFirst, !forward)};
    for (int i : FSelect.TieColumns(FRecord.count()))
        orderBy << OrderItem(i, FSelect.TiesDescending(), tieNullsFirst != FSelect.TiesDescending(),
                             !forward);
    const QString op = forward ? (ascending ? QStringLiteral(">=") : QStringLiteral("<="))
                               : (ascending ? QStringLiteral(">") : QStringLiteral("<"));
    const QString sql =
        QStringLiteral("SELECT * FROM (%1) kv_s WHERE %2 %3 ? ORDER BY %4 LIMIT %5")
            .arg(FSelect.Unordered(), Column(column.Column), op, orderBy.join(QStringLiteral(", ")))
            .arg(limit);
    return Guarded([&] {
        auto q = Run(sql, FBinds + QVector<QVariant>{v}, true);
        *rows = ReadRows(*q);
        if (!forward)
            std::reverse(rows->begin(), rows->end());
    });
}

QString TQueryPager::OrderItem(int position, bool descending, bool nullsFirst, bool reversed) const
{
    if (reversed) {
        descending = !descending;
        nullsFirst = !nullsFirst;
    }
    return QStringLiteral("%1 %2 NULLS %3")
        .arg(position)
        .arg(descending ? QStringLiteral("DESC") : QStringLiteral("ASC"),
             nullsFirst ? QStringLiteral("FIRST") : QStringLiteral("LAST"));
}

bool TQueryPager::LoadTail(const std::vector<TPagedSelect::TOrderColumn>& order, qint64 limit,
                           std::vector<TRow>* rows)
{
    if (FCursorRows == KeepAtFirstJump)
        OpenCursor();
    if (OnCursor()) {
        const qint64 total = Count();
        *rows = Load(std::max<qint64>(0, total - limit), std::min(total, limit));
        return true;
    }
    if (FFiltered || !FSelect.OrderStripped() || order.empty())
        return false;
    const bool tieNullsFirst = FDb->Engine() == TEngine::SQLite; // of an ascending column
    QStringList orderBy;
    for (const TPagedSelect::TOrderColumn& c : order)
        orderBy << OrderItem(c.Column + 1, c.Descending, c.NullsFirst, true);
    for (int i : FSelect.TieColumns(FRecord.count()))
        orderBy << OrderItem(i, FSelect.TiesDescending(), tieNullsFirst != FSelect.TiesDescending(),
                             true);
    const QString sql = QStringLiteral("SELECT * FROM (%1) kv_s ORDER BY %2 LIMIT %3")
                            .arg(FSelect.Unordered(), orderBy.join(QStringLiteral(", ")))
                            .arg(limit);
    return Guarded([&] {
        auto q = Run(sql, FBinds, true);
        *rows = ReadRows(*q);
        std::reverse(rows->begin(), rows->end());
    });
}
