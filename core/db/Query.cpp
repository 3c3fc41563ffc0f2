#include "core/db/Query.h"
#include "core/db/QueryWhole.h"

#include "core/db/ColumnWidths.h"
#include "core/db/Database.h"
#include "core/db/NumberText.h"
#include "core/db/SummarySelect.h"

#include <QCoreApplication>
#include <QEvent>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>

#include <algorithm>
#include <cmath>

namespace {

[[maybe_unused]] QString ErrorText(const QSqlError& e)
{
    QString t = e.databaseText().trimmed();
    return t.isEmpty() ? e.text().trimmed() : t;
}

bool IsIdentStart(QChar c)
{
    return c.isLetter() || c == u'_';
}

bool IsIdentChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_';
}

// Values compare as the system compares keys: numbers by value, everything else as text.
bool SameValue(const QVariant& a, const QVariant& b, int options)
{
    if (a.isNull() || b.isNull())
        return a.isNull() && b.isNull();
    bool okA = false, okB = false;
    const auto numeric = [](const QVariant& v) {
        const int id = v.typeId();
        return id == QMetaType::Int || id == QMetaType::LongLong || id == QMetaType::Double ||
               id == QMetaType::UInt || id == QMetaType::ULongLong || id == QMetaType::Float;
    };
    if (numeric(a) || numeric(b)) {
        const double x = a.toDouble(&okA), y = b.toDouble(&okB);
        if (okA && okB)
            return x == y;
    }
    if (a.typeId() == QMetaType::QDateTime || b.typeId() == QMetaType::QDateTime)
        return a.toDateTime() == b.toDateTime();
    QString s = a.toString(), t = b.toString();
    const Qt::CaseSensitivity cs =
        (options & TQuery::CaseInsensitive) ? Qt::CaseInsensitive : Qt::CaseSensitive;
    if (options & TQuery::PartialKey)
        return s.startsWith(t, cs);
    return s.compare(t, cs) == 0;
}

} // namespace

// --- TField / TParam ---------------------------------------------------------------------------

QString TField::FieldName() const
{
    return FQuery->FieldName(FIndex);
}

QVariant TField::Value() const
{
    const auto& row = FQuery->CurrentValues();
    return FIndex < row.size() ? row[FIndex] : QVariant();
}

bool TField::IsNull() const
{
    return Value().isNull();
}

double TField::AsFloat() const
{
    const QVariant v = Value();
    if (v.isNull())
        return 0;
    bool ok = false;
    const double d = v.toDouble(&ok);
    if (!ok && v.typeId() == QMetaType::QString) {
        // A number kept as text (an embedded database takes "4,5" into a numeric column) reads
        // by the one number parser, comma or point.
        const QString s = v.toString().trimmed();
        if (s.isEmpty())
            return 0;
        if (const std::optional<double> parsed = TextToFloat(s))
            return *parsed;
        throw EDatabaseError(QStringLiteral("'%1' не является числом").arg(s));
    }
    return d;
}

qint64 TField::AsLargeInt() const
{
    const QVariant v = Value();
    if (v.isNull())
        return 0;
    if (v.typeId() == QMetaType::Double)
        return qint64(std::llround(v.toDouble()));
    bool ok = false;
    const qint64 n = v.toLongLong(&ok);
    return ok ? n : qint64(std::llround(AsFloat()));
}

int TField::AsInteger() const
{
    return int(AsLargeInt());
}

QString TField::AsString() const
{
    const QVariant v = Value();
    if (v.isNull())
        return QString();
    switch (v.typeId()) {
    case QMetaType::Double: {
        // As the general float-to-text conversion: no decimals for whole numbers.
        const double d = v.toDouble();
        if (d == std::floor(d) && std::fabs(d) < 1e15)
            return QString::number(qint64(d));
        return QString::number(d, 'g', 15);
    }
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        if (dt.time() == QTime(0, 0))
            return dt.toString(QStringLiteral("dd.MM.yyyy"));
        return dt.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    }
    default:
        return v.toString();
    }
}

QDateTime TField::AsDateTime() const
{
    const QVariant v = Value();
    if (v.isNull())
        return {};
    if (v.typeId() == QMetaType::QDate)
        return QDateTime(v.toDate(), QTime(0, 0));
    if (v.typeId() == QMetaType::QString)
        return TDialect::FromStorageText(v.toString());
    return v.toDateTime();
}

QDate TField::AsDate() const
{
    return AsDateTime().date();
}

bool TField::AsBoolean() const
{
    const QVariant v = Value();
    if (v.typeId() == QMetaType::QString)
        return v.toString() == u"1" || v.toString().compare(u"true", Qt::CaseInsensitive) == 0;
    return v.toBool();
}

QByteArray TField::AsBytes() const
{
    return Value().toByteArray();
}

void TField::SetValue(const QVariant& value) const
{
    FQuery->SetFieldValue(FIndex, value);
}

QVariant TParam::Value() const
{
    return FQuery->ParamValue(FName);
}

void TParam::SetValue(const QVariant& value) const
{
    FQuery->SetParam(FName, value);
}

// --- TQuery ------------------------------------------------------------------------------------

TQuery::TQuery(TDatabase* db, QObject* parent) : QObject(parent), FDb(db) {}

TQuery::~TQuery()
{
    FCursor.reset(); // a statement kept prepared goes back to the connection
    if (FDb)
        FDb->UnregisterQuery(this);
}

void TQuery::SetDatabase(TDatabase* db)
{
    Close();
    FDb = db;
}

void TQuery::SetSql(const QString& text)
{
    Close();
    FSql = text.split(u'\n');
}

void TQuery::AddSql(const QString& line)
{
    FSql << line;
}

void TQuery::ClearSql()
{
    Close();
    FSql.clear();
}

void TQuery::SetParam(const QString& name, const QVariant& value)
{
    FParams.insert(name.toUpper(), value);
}

QVariant TQuery::ParamValue(const QString& name) const
{
    return FParams.value(name.toUpper());
}

QStringList TQuery::ParamNames() const
{
    QStringList names;
    for (const QString& n : Parse().Names)
        if (!names.contains(n, Qt::CaseInsensitive))
            names << n;
    return names;
}

void TQuery::SetFilter(const QString& text)
{
    if (text == FFilterText)
        return;
    TQueryFilter parsed;
    if (!text.trimmed().isEmpty())
        parsed = TQueryFilter::Parse(text);
    const bool reopen = Active() && FFiltered;
    if (reopen)
        Close();
    FFilterText = text;
    FFilter = std::move(parsed);
    if (reopen)
        Open();
}

void TQuery::SetFiltered(bool on)
{
    if (on == FFiltered)
        return;
    const bool reopen = Active() && !FFilterText.trimmed().isEmpty();
    if (reopen)
        Close();
    FFiltered = on;
    if (reopen)
        Open();
}

std::unique_ptr<TQueryFilter> TQuery::BoundFilter(const QSqlRecord& record) const
{
    if (!FilterOn())
        return nullptr;
    QStringList names;
    for (int i = 0; i < record.count(); ++i)
        names << record.fieldName(i).toUpper();
    auto filter = std::make_unique<TQueryFilter>(FFilter);
    filter->Bind(names);
    return filter;
}

void TQuery::RequireDb() const
{
    if (!FDb || !FDb->Connected())
        throw EDatabaseError(QStringLiteral("Нет соединения с базой данных"), SqlText());
}

void TQuery::RequireActive() const
{
    if (FState == TState::Inactive)
        throw EDatabaseError(QStringLiteral("Набор данных закрыт"), SqlText());
}

void TQuery::Fail(const QString& message) const
{
    throw EDatabaseError(message, SqlText());
}

TQuery::TParsed TQuery::Parse() const
{
    return Parse(SqlText());
}

TQuery::TParsed TQuery::Parse(const QString& src) const
{
    // Named parameters become positional placeholders; quoted text, quoted identifiers and
    // PostgreSQL's "::" casts are left alone.
    TParsed out;
    out.Text.reserve(src.size());
    const qsizetype n = src.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = src[i];
        if (c == u'\'' || c == u'"') {
            const qsizetype start = i++;
            while (i < n && src[i] != c)
                ++i;
            out.Text += QStringView(src).mid(start, i - start + (i < n ? 1 : 0));
            continue;
        }
        if (c == u'-' && i + 1 < n && src[i + 1] == u'-') {
            // Comments are dropped: they mean nothing to the engine and drivers mishandle them.
            while (i < n && src[i] != u'\n')
                ++i;
            if (i < n)
                out.Text += src[i];
            continue;
        }
        if (c == u'/' && i + 1 < n && src[i + 1] == u'*') {
            const qsizetype end = src.indexOf(QStringLiteral("*/"), i + 2);
            i = (end < 0 ? n : end + 2) - 1;
            out.Text += u' ';
            continue;
        }
        if (c == u':') {
            if (i + 1 < n && src[i + 1] == u':') {
                out.Text += QStringLiteral("::");
                ++i;
                continue;
            }
            if (i + 1 < n && IsIdentStart(src[i + 1])) {
                qsizetype j = i + 1;
                while (j < n && IsIdentChar(src[j]))
                    ++j;
                out.Names << src.mid(i + 1, j - i - 1);
                out.Text += u'?';
                i = j - 1;
                continue;
            }
        }
        out.Text += c;
    }
    return out;
}

QVariant TQuery::ToBindValue(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return QVariant();
    switch (value.typeId()) {
    case QMetaType::QString: {
        // Oracle keeps '' as NULL and the system's rules depend on it. A NUL character, which
        // no text column of the server can hold, is dropped.
        QString text = value.toString();
        if (text.contains(QChar(0)))
            text.remove(QChar(0));
        return text.isEmpty() ? QVariant() : QVariant(text);
    }
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9007199254740992.0)
            return QVariant(qint64(d));
        return QVariant(d);
    }
    case QMetaType::Bool:
        return QVariant(value.toBool() ? 1 : 0);
    case QMetaType::QDate:
        return TDialect::StorageText(value.toDate());
    case QMetaType::QDateTime:
        return TDialect::StorageText(value.toDateTime());
    case QMetaType::QByteArray:
        return value.toByteArray().isEmpty() ? QVariant() : value;
    default:
        return value;
    }
}

QVariant TQuery::FromDbValue(const QVariant& value) const
{
    if (value.isNull())
        return QVariant();
    switch (value.typeId()) {
    case QMetaType::QString:
        if (TDialect::IsStorageText(value.toString())) {
            const QDateTime dt = TDialect::FromStorageText(value.toString());
            if (dt.isValid())
                return dt;
        }
        return value;
    case QMetaType::QDate:
        return QDateTime(value.toDate(), QTime(0, 0));
    case QMetaType::QDateTime: {
        // Stored without a zone: keep the wall-clock time as written.
        const QDateTime dt = value.toDateTime();
        return QDateTime(dt.date(), dt.time());
    }
    default:
        return value;
    }
}

QVector<QVariant> TQuery::Binds(const TParsed& parsed) const
{
    QVector<QVariant> binds;
    binds.reserve(parsed.Names.size());
    for (const QString& name : parsed.Names)
        binds << ToBindValue(FParams.value(name.toUpper()));
    return binds;
}

void TQuery::Open()
{
    RequireDb();
    Close();
    const TParsed parsed = Parse();
    TDatabase::TRun cursor = OpenPaged(parsed);
    if (!FPager) {
        TDatabase::TStatement st(FDb);
        // SQLite steps its statement as rows are asked for. PostgreSQL's driver streams
        // forward-only results row by row but loses them when another statement runs on the
        // connection, so there a statement that cannot be read in pages is taken at once by libpq
        // and only converted as rows are asked for.
        cursor = FDb->Run(parsed.Text, Binds(parsed), FDb->Engine() == TEngine::SQLite, st,
                          SqlText());
        st.Done();
        if (!cursor->isSelect())
            Fail(QStringLiteral("Запрос не возвращает строк"));
        FRowFilter = BoundFilter(cursor->record());
    }
    FFieldNames.clear();
    const QSqlRecord rec = FPager ? FPager->Record() : cursor->record();
    for (int i = 0; i < rec.count(); ++i)
        FFieldNames << rec.fieldName(i).toUpper();
    FCursor = std::move(cursor);
    FCursorDone = false;
    FState = TState::Browse;
    FDb->RegisterQuery(this);
    DeduceUpdateTable();
    FCur = 0;
    FBof = true;
    FEof = !FetchOne();
    Q_EMIT Opened();
    Q_EMIT CurrentChanged(CurrentRow());
}

void TQuery::Close()
{
    if (FState == TState::Inactive)
        return;
    if (FCursor) {
        FCursor->finish();
        FCursor.reset();
    }
    FCursorDone = true;
    FRows.clear();
    FRows.shrink_to_fit();
    FPager.reset();
    FUncounted.reset();
    FRowFilter.reset();
    FLoadEnd = -1;
    FPagesRead = 0;
    FFieldNames.clear();
    FEditBuffer.clear();
    FEditChanged.clear();
    FInsertRow = -1;
    FModified = false;
    FState = TState::Inactive;
    FEof = FBof = true;
    FCur = 0;
    if (FDb)
        FDb->UnregisterQuery(this);
    Q_EMIT Closed();
}

int TQuery::ExecSql()
{
    RequireDb();
    Close();
    const TParsed parsed = Parse();
    TDatabase::TStatement st(FDb);
    TDatabase::TRun q = FDb->Run(parsed.Text, Binds(parsed), false, st, SqlText());
    const int affected = q->numRowsAffected();
    q->finish();
    st.Done();
    return affected;
}

bool TQuery::FetchOne()
{
    if (FCursorDone)
        return false;
    if (!FCursor)
        return FPager && RevealPaged(1) == 1;
    const int n = int(FFieldNames.size());
    for (;;) {
        if (!FCursor->next()) {
            const QSqlError err = FCursor->lastError();
            FCursor->finish();
            FCursor.reset();
            FCursorDone = true;
            if (FPager)
                FRows.SetServerTotal(FRows.ServerKnown());
            if (err.isValid() && err.type() != QSqlError::NoError && FDb)
                FDb->FailStatement(err, SqlText());
            return false;
        }
        QVector<QVariant> row(n);
        for (int i = 0; i < n; ++i)
            row[i] = FromDbValue(FCursor->value(i));
        // A paged list that is filtered is read by its pages, never by this cursor.
        if (FRowFilter && !FPager && !FRowFilter->Accept(row))
            continue;
        FRows.AddFetched(std::move(row));
        return true;
    }
}

bool TQuery::CanFetchMore() const
{
    return FState != TState::Inactive && !FCursorDone;
}

int TQuery::FetchMore(int count)
{
    // Rows past those read at an uncounted place are read by their places, which the count gives.
    if (FUncounted && !FCursorDone && !FRows.Cached(FRows.ServerKnown()))
        CountPlace();
    const int first = int(FRows.size());
    int got = 0;
    if (FPager && !FCursor)
        got = FCursorDone ? 0 : RevealPaged(count);
    else
        while (got < count && FetchOne())
            ++got;
    if (got > 0)
        Q_EMIT RowsFetched(first, first + got - 1);
    return got;
}

void TQuery::FetchAll()
{
    FetchMore(std::numeric_limits<int>::max());
}

// --- reading in pages --------------------------------------------------------------------------

namespace {
// The switch of a list read whole, kept with the query object itself.
const char* const ReadWholeProperty = "kvReadWhole";
} // namespace

void SetReadWhole(TQuery& query, bool on)
{
    query.setProperty(ReadWholeProperty, on);
}

bool ReadsWhole(const TQuery& query)
{
    return query.property(ReadWholeProperty).toBool();
}

void TQuery::SetPaging(int pageRows, int maxPageRows, int rowsInMemory)
{
    FPageRows = std::max(1, pageRows);
    FMaxPageRows = std::max(FPageRows, qint64(maxPageRows));
    FMemoryRows = std::max(FMaxPageRows, qint64(rowsInMemory));
}

TDatabase::TRun TQuery::OpenPaged(const TParsed& parsed)
{
    TPagedSelect select = TPagedSelect::Analyse(parsed.Text);
    // A summary is worked out whole before its first row, so each page would run all of it
    // again: it runs once per Open, and its rows are read as they are asked for (SQLite steps
    // it; PostgreSQL's driver has taken them at once).
    if (ReadsWhole(*this) || !select.Pageable() || IsSummarySelect(parsed.Text))
        return nullptr;
    auto pager = std::make_unique<TQueryPager>(
        FDb, std::move(select), Binds(parsed),
        [this](const QVariant& v) { return FromDbValue(v); }, FUniqueKey);
    if (!FPageDriver.trimmed().isEmpty() && !FUniqueKey.isEmpty()) {
        const TParsed driver = Parse(FPageDriver);
        pager->SetDriver(TPagedSelect::Analyse(driver.Text), Binds(driver));
    }
    if (!pager->Describe())
        return nullptr; // read as a whole; its own error, if any, comes from there
    // A list whose order no index serves is sorted whole before its first row, so each page read
    // by an offset would sort it all again: its first page is read by itself, and the next read
    // runs it once into a cursor on the server (SQLite: a temporary table) that the rest is read
    // from (outside a transaction; inside one it is read by pages as before; see
    // TQueryPager::OpenCursor). On SQLite a list read through its driver reads each page of keys
    // by itself.
    const bool sqlite = FDb->Engine() == TEngine::SQLite;
    const bool sortsWhole = (sqlite || !pager->Driven()) && !FDb->InTransaction() &&
                            pager->SortsWholeSet(FPageRows);
    if (sortsWhole)
        pager->OpenCursor();
    TDatabase::TRun stream;
    if (auto filter = BoundFilter(pager->Record())) {
        // The rows that pass are learnt now; the list is read by its pages from the start.
        pager->Filter([&filter](const TRowCache::TRow& row) { return filter->Accept(row); });
        FRowFilter = std::move(filter);
    } else if (sqlite && !sortsWhole) {
        // SQLite steps the ordered statement while the list is read from the top; pages are
        // read only for a row dropped from memory or a jump. PostgreSQL reads pages from the
        // start.
        stream = pager->OpenStream();
    }
    FPager = std::move(pager);
    FRows.SetLoader([this](qint64 serverRow) { LoadAt(serverRow, 1); }, FMemoryRows);
    if (FPager->Filtered())
        FRows.SetServerTotal(FPager->Count());
    return stream;
}

void TQuery::LoadAt(qint64 serverRow, qint64 want)
{
    // Nothing is read past the statement's end once it is known.
    if (!FPager || (FRows.ServerTotal() >= 0 && serverRow >= FRows.ServerTotal()))
        return;
    qint64 start = serverRow;
    if (serverRow == FLoadEnd) {
        // Read in order: each page twice the last, so that reading a long list takes few queries.
        FLoadLength = std::min(FLoadLength * 2, FMaxPageRows);
    } else {
        FLoadLength = FPageRows;
        start = serverRow - serverRow % FPageRows;
    }
    qint64 limit = std::max(FLoadLength, std::min(want, FMaxPageRows) + (serverRow - start));
    // Rows known before an uncounted place are read by their places up to it, never past it;
    // the rows held there are never read by a place.
    const bool clipped = FUncounted && start + limit > FUncounted->First;
    if (clipped) {
        if (start >= FUncounted->First)
            return;
        limit = FUncounted->First - start;
    }
    std::vector<TRowCache::TRow> rows = FPager->Load(start, limit);
    ++FPagesRead;
    const qint64 got = qint64(rows.size());
    if (Recounted()) {
        // The rows read are the new run's, at their places in it.
        if (start < FRows.ServerTotal())
            FRows.Store(start, std::move(rows));
        FLoadEnd = start + got;
        return;
    }
    if (!clipped && got < limit && (got > 0 || start <= FRows.ServerKnown()))
        FRows.SetServerTotal(start + got);
    FRows.Store(start, std::move(rows));
    FLoadEnd = start + got;
}

int TQuery::RevealPaged(int count)
{
    int got = 0;
    while (got < count) {
        const qint64 s = FRows.ServerKnown();
        const qint64 total = FRows.ServerTotal();
        if (total >= 0 && s >= total)
            break;
        if (!FRows.Cached(s)) {
            LoadAt(s, qint64(count) - got);
            if (!FRows.Cached(s))
                break;
        }
        FRows.Reveal(s + 1);
        ++got;
    }
    if (FRows.ServerTotal() >= 0 && FRows.ServerKnown() >= FRows.ServerTotal())
        FCursorDone = true;
    return got;
}

// Makes the first `rows` rows of the statement known at once (a jump past what was read).
void TQuery::RevealServer(qint64 rows)
{
    if (FCursor && rows > FRows.ServerKnown()) {
        // The stepped statement stays behind: pages read the rest.
        FCursor->finish();
        FCursor.reset();
    }
    const int first = int(FRows.size());
    FRows.Reveal(rows);
    if (FRows.ServerTotal() >= 0 && FRows.ServerKnown() >= FRows.ServerTotal())
        FCursorDone = true;
    if (int(FRows.size()) > first)
        Q_EMIT RowsFetched(first, int(FRows.size()) - 1);
}

void TQuery::RevealAll()
{
    if (FCursorDone)
        return;
    if (FRows.ServerTotal() < 0)
        FRows.SetServerTotal(std::max(FPager->Count(), FRows.ServerKnown()));
    RevealServer(FRows.ServerTotal());
    if (FCursor) {
        // Every row is known: no statement stays pending on the connection.
        FCursor->finish();
        FCursor.reset();
    }
}

// The last page of the list read in the reverse order, where an offset would read every row.
void TQuery::LoadTail()
{
    const qint64 total = FRows.ServerTotal();
    std::vector<TPagedSelect::TOrderColumn> order;
    if (total <= 0 || FRows.Cached(total - 1) ||
        (!FPager->OnCursor() && !FPager->Select().OrderColumns(FFieldNames, FDb->Engine(), &order)))
        return;
    std::vector<TRowCache::TRow> rows;
    const bool loaded = FPager->LoadTail(order, std::min(total, FPageRows), &rows);
    if (Recounted()) {
        LoadTail(); // by the new count
        return;
    }
    if (!loaded || rows.empty() || qint64(rows.size()) > total)
        return;
    ++FPagesRead;
    const qint64 first = total - qint64(rows.size());
    FRows.Store(first, std::move(rows));
}

// After the pager ran its statement again (its cursor was lost with its session): the rows read
// before are of the old run, so they are forgotten and read anew when asked for, and the list
// takes the new count; rows it knew past the new end are gone. Once per run, however the list
// is read on, where pages read by their offsets would each run the statement again and read
// vanished rows as empty ones.
bool TQuery::Recounted()
{
    if (!FPager || !FPager->TakeRerun())
        return false;
    const int before = int(FRows.size());
    FUncounted.reset();
    FRows.Restart(FPager->Count());
    FLoadEnd = -1;
    if (FRows.ServerKnown() >= FRows.ServerTotal()) {
        FCursorDone = true;
        if (FCursor) {
            FCursor->finish();
            FCursor.reset();
        }
    }
    if (int(FRows.size()) < before) {
        if (FCur >= int(FRows.size()))
            FCur = std::max(0, int(FRows.size()) - 1);
        Q_EMIT RowsCut();
    }
    return true;
}

void TQuery::RevealTo(int recNo)
{
    if (recNo <= int(FRows.size()) || FCursorDone)
        return;
    const qint64 s = FRows.ServerKnown() + (recNo - qint64(FRows.size())) - 1;
    if (!FRows.Cached(s))
        LoadAt(s, 1);
    if (FRows.Cached(s))
        RevealServer(s + 1);
    else if (FRows.ServerTotal() >= 0)
        RevealServer(FRows.ServerTotal());
}

// The row of `key` found by its place in the list's order: the first row with the key, the rows
// before it in the order counted by the server, and the rows that tie with it in the order read
// to find it among them. Answers the list row, -1 when no row has the key, or -2 when the order
// does not allow it (an expression, a name that is not one column of the result, a failure),
// and the caller reads the list in order instead.
int TQuery::LocatePaged(int column, const QVariant& key, bool knownRowsSeen)
{
    std::vector<TPagedSelect::TOrderColumn> order;
    if (FFieldNames.count(FFieldNames[column]) != 1 ||
        !FPager->Select().OrderColumns(FFieldNames, FDb->Engine(), &order))
        return -2;
    TRowCache::TRow target;
    switch (FPager->FindFirst(column, key, &target)) {
    case TQueryPager::TFound::Absent:
        return -1;
    case TQueryPager::TFound::Unknown:
        return -2;
    case TQueryPager::TFound::Found:
        break;
    }
    if (order.size() == 1 && knownRowsSeen) {
        const int row = LocateUncounted(column, key, order[0], target);
        if (row >= 0)
            return row;
    }
    qint64 before = 0, ties = 0;
    if (!FPager->CountBefore(order, target, &before, &ties) || ties < 1)
        return -2;
    if (order.size() == 1 && !FRows.Cached(before)) {
        // The page from the key's place on and a half page before it (what a grid shows around
        // the row), read by the order's value rather than by an offset.
        std::vector<TRowCache::TRow> rows;
        if (FPager->LoadByValue(order[0], target.value(order[0].Column), true, FPageRows, &rows) &&
            !rows.empty()) {
            ++FPagesRead;
            FLoadEnd = before + qint64(rows.size());
            FLoadLength = qint64(rows.size());
            FRows.Store(before, std::move(rows));
            if (before > 0 && !FRows.Cached(before - 1) &&
                FPager->LoadByValue(order[0], target.value(order[0].Column), false,
                                    std::min(before, std::max<qint64>(1, FPageRows / 2)), &rows) &&
                qint64(rows.size()) <= before) {
                ++FPagesRead;
                const qint64 first = before - qint64(rows.size());
                FRows.Store(first, std::move(rows));
            }
        }
    }
    for (qint64 s = before; s < before + ties; ++s) {
        if (!FRows.Cached(s))
            LoadAt(s, 1);
        const TRowCache::TRow* row = FRows.Cached(s);
        if (!row)
            break;
        if (SameValue(row->value(column), key, 0)) {
            RevealServer(s + 1);
            return int(FRows.ListRow(s));
        }
    }
    return -2;
}

// The page of `key`'s value read by the order (from the first row of the value on, and half a page
// of the rows just before it) and shown right after the rows known so far, before the rows
// between are counted; -2 when that cannot be sure to hold (the caller counts first). It holds
// when every known row was seen (none has the key), the last of them does not share the order
// value of the key (so every row of that value comes after it) and is not among the rows read
// before the value (so those too come after it).
int TQuery::LocateUncounted(int column, const QVariant& key,
                            const TPagedSelect::TOrderColumn& order,
                            const TRowCache::TRow& target)
{
    const qint64 known = FRows.ServerKnown();
    if (FUncounted || qint64(FRows.size()) != known || FPager->KeepsRows() || FPager->Filtered())
        return -2;
    const QVariant value = target.value(order.Column);
    if (known > 0) {
        const TRowCache::TRow* last = FRows.Cached(known - 1);
        if (!last || SameValue(last->value(order.Column), value, 0))
            return -2;
    }
    std::vector<TRowCache::TRow> rows;
    if (!FPager->LoadByValue(order, value, true, FPageRows, &rows))
        return -2;
    ++FPagesRead;
    const auto found = std::find_if(rows.begin(), rows.end(), [&](const TRowCache::TRow& row) {
        return SameValue(row.value(column), key, 0);
    });
    if (found == rows.end())
        return -2; // more rows share the value than a page holds
    const qint64 at = qint64(found - rows.begin());
    const qint64 forward = qint64(rows.size());
    const qint64 half = std::max<qint64>(1, FPageRows / 2);
    std::vector<TRowCache::TRow> before;
    if (!FPager->LoadByValue(order, value, false, half, &before))
        return -2;
    ++FPagesRead;
    if (qint64(before.size()) < half && !order.NullsFirst) {
        // Fewer rows than asked stand before the value: they are all of them, and the place is
        // known without a count.
        const qint64 place = qint64(before.size());
        if (place < known)
            return -2;
        FRows.Store(0, std::move(before));
        FRows.Store(place, std::move(rows));
        FLoadEnd = place + forward;
        FLoadLength = forward;
        RevealServer(place + at + 1);
        return int(FRows.ListRow(place + at));
    }
    if (!FollowsKnownRows({order}, before))
        return -2;
    const qint64 anchor = known + qint64(before.size());
    for (TRowCache::TRow& row : rows)
        before.push_back(std::move(row));
    FRows.Store(known, std::move(before));
    LeaveUncounted(TUncounted{known, anchor, target, order});
    FLoadEnd = anchor + forward;
    FLoadLength = forward;
    RevealServer(anchor + at + 1);
    return int(anchor + at);
}

// The list's last page read by the reverse order and shown right after the rows known so far,
// before the rows between are counted (see LocateUncounted); false when the list keeps its rows
// (its count is cheap), its order is not plain columns, or the page could hold the last known
// row.
bool TQuery::LastUncounted()
{
    if (FUncounted)
        return true; // the last rows are read already (Last counts a located place first)
    const qint64 known = FRows.ServerKnown();
    std::vector<TPagedSelect::TOrderColumn> order;
    if (FCursorDone || FRows.ServerTotal() >= 0 || qint64(FRows.size()) != known ||
        FPager->KeepsRows() || FPager->Filtered() ||
        !FPager->Select().OrderColumns(FFieldNames, FDb->Engine(), &order))
        return false;
    std::vector<TRowCache::TRow> rows;
    if (!FPager->LoadTail(order, FPageRows, &rows) || rows.empty())
        return false;
    ++FPagesRead;
    const qint64 count = qint64(rows.size());
    if (count < FPageRows) {
        // The whole list is this page.
        if (count < known)
            return false;
        FRows.Store(0, std::move(rows));
        FRows.SetServerTotal(count);
        RevealServer(count);
        return true;
    }
    if (!FollowsKnownRows(order, rows))
        return false;
    FRows.Store(known, std::move(rows));
    LeaveUncounted(TUncounted{known, -1, {}, {}});
    FRows.SetServerTotal(known + count);
    RevealServer(known + count);
    return true;
}

namespace {

const QEvent::Type CountPlaceEvent = QEvent::Type(QEvent::registerEventType());

} // namespace

void TQuery::LeaveUncounted(TUncounted uncounted)
{
    FRows.Hold(uncounted.First);
    FUncounted = std::move(uncounted);
    // After the events already waiting, a grid's paint among them (of low priority itself).
    QCoreApplication::postEvent(this, new QEvent(CountPlaceEvent), Qt::LowEventPriority - 1);
}

bool TQuery::event(QEvent* event)
{
    if (event->type() != CountPlaceEvent)
        return QObject::event(event);
    CountPlace();
    return true;
}

// Whether none of `rows` is the last known row (no row of them matches it on every order column),
// so that all of them come after it in the list.
bool TQuery::FollowsKnownRows(const std::vector<TPagedSelect::TOrderColumn>& order,
                              const std::vector<TRowCache::TRow>& rows) const
{
    const qint64 known = FRows.ServerKnown();
    if (known == 0)
        return true;
    const TRowCache::TRow* last = FRows.Cached(known - 1);
    if (!last)
        return false;
    return std::none_of(rows.begin(), rows.end(), [&](const TRowCache::TRow& row) {
        return std::all_of(order.begin(), order.end(), [&](const TPagedSelect::TOrderColumn& c) {
            return SameValue(row.value(c.Column), last->value(c.Column), 0);
        });
    });
}

void TQuery::CountPlace()
{
    if (!FUncounted)
        return;
    const TUncounted u = std::move(*FUncounted);
    FUncounted.reset();
    FRows.Hold(-1);
    if (!FPager)
        return;
    qint64 delta = 0;
    try {
        if (u.Anchor < 0) {
            delta = FPager->Count() - FRows.ServerTotal();
        } else {
            qint64 before = 0, ties = 0;
            if (FPager->CountBefore({u.Order}, u.Target, &before, &ties))
                delta = before - u.Anchor;
        }
    } catch (const EDatabaseError&) {
        // The rows keep the places they were shown at; the list's next statement meets the fault.
        delta = 0;
    }
    // Fewer rows than were known before them means the list changed meanwhile: they stay.
    if (delta <= 0)
        return;
    FRows.Shift(u.First, delta);
    FLoadEnd = -1;
    const int first = int(FRows.ListRow(u.First));
    const bool moved = FCur >= first;
    if (moved)
        FCur += int(delta);
    Q_EMIT RowsShifted(first, int(delta));
    if (moved)
        Q_EMIT CurrentChanged(FCur);
}

void TQuery::SetCurrentRow(int row)
{
    RequireActive();
    // Every row a grid shows is either known before the uncounted place or held there.
    if (FUncounted && row >= 0 && row < int(FRows.size())) {
        SetCurrent(row);
        FBof = FEof = false;
        return;
    }
    SetRecNo(row + 1);
}

void TQuery::DatabaseClosing()
{
    Close();
    FDb = nullptr;
}

void TQuery::ConnectionLost()
{
    if (!FCursor)
        return;
    FCursor->finish();
    FCursor.reset();
    FCursorDone = true;
}

const QVector<QVariant>& TQuery::CurrentValues() const
{
    static const QVector<QVariant> empty;
    if (FState == TState::Edit || FState == TState::Insert)
        return FEditBuffer;
    if (FRows.empty() || FCur < 0 || FCur >= int(FRows.size()))
        return empty;
    return FRows[size_t(FCur)];
}

QVariant TQuery::Value(int row, int column) const
{
    if (row < 0 || row >= int(FRows.size()))
        return QVariant();
    if ((FState == TState::Edit || FState == TState::Insert) && row == FCur)
        return FEditBuffer.value(column);
    return FRows[size_t(row)].value(column);
}

void TQuery::SetCurrent(int row)
{
    if (row == FCur)
        return;
    FCur = row;
    Q_EMIT CurrentChanged(FCur);
}

void TQuery::First()
{
    RequireActive();
    if (FState != TState::Browse)
        Post();
    SetCurrent(0);
    FBof = true;
    FEof = FRows.empty();
}

void TQuery::Next()
{
    RequireActive();
    if (FState != TState::Browse)
        Post();
    if (FUncounted && FCur + 1 == FUncounted->First)
        CountPlace();
    // The next row is read before the step: a list whose statement ran again may end before it.
    if (FPager && FCur + 1 < int(FRows.size()) && !FRows.AtHand(size_t(FCur + 1)))
        (void)FRows[size_t(FCur + 1)];
    if (FCur + 1 < int(FRows.size()) || (FetchMore(1) == 1)) {
        SetCurrent(FCur + 1);
        FBof = false;
        FEof = false;
    } else {
        FEof = true;
    }
}

void TQuery::Prior()
{
    RequireActive();
    if (FState != TState::Browse)
        Post();
    if (FUncounted && FCur == FUncounted->First)
        CountPlace();
    if (FCur > 0) {
        SetCurrent(FCur - 1);
        FEof = false;
        FBof = false;
    } else {
        FBof = true;
    }
}

void TQuery::Last()
{
    RequireActive();
    if (FState != TState::Browse)
        Post();
    if (FPager) {
        if (FUncounted && FUncounted->Anchor >= 0)
            CountPlace();
        if (!LastUncounted()) {
            RevealAll();
            LoadTail();
        }
    } else {
        FetchAll();
    }
    SetCurrent(std::max(0, int(FRows.size()) - 1));
    FEof = true;
    FBof = FRows.empty();
}

bool TQuery::IsEmpty()
{
    RequireActive();
    return FRows.empty() && !FetchMore(1);
}

int TQuery::RecNo() const
{
    if (FUncounted)
        const_cast<TQuery*>(this)->CountPlace();
    return FRows.empty() ? 0 : FCur + 1;
}

void TQuery::SetRecNo(int recNo)
{
    RequireActive();
    CountPlace();
    if (FPager)
        RevealTo(recNo);
    while (recNo > int(FRows.size()) && FetchMore(256) > 0) {
    }
    if (recNo < 1 || recNo > int(FRows.size()))
        return;
    SetCurrent(recNo - 1);
    FBof = FEof = false;
}

int TQuery::RecordCount()
{
    RequireActive();
    CountPlace();
    if (FPager)
        RevealAll();
    else
        FetchAll();
    return int(FRows.size());
}

bool TQuery::Locate(const QString& fieldName, const QVariant& value, int options)
{
    RequireActive();
    const int col = FindFieldIndex(fieldName);
    if (col < 0)
        Fail(QStringLiteral("Поле %1 не найдено").arg(fieldName));
    if (FState != TState::Browse)
        Post();
    CountPlace();
    const QVariant key = FromDbValue(ToBindValue(value));
    int row = 0;
    // The rows at hand first: a short list, or a key near the top, needs no query.
    for (; row < int(FRows.size()) && FRows.AtHand(size_t(row)); ++row) {
        if (SameValue(FRows[size_t(row)][col], key, options)) {
            SetCurrent(row);
            FBof = FEof = false;
            return true;
        }
    }
    if (FPager && options == 0 && !key.isNull() && (row < int(FRows.size()) || CanFetchMore())) {
        const int found = LocatePaged(col, key, row == int(FRows.size()));
        if (found >= 0) {
            SetCurrent(found);
            FBof = FEof = false;
            return true;
        }
        if (found == -1)
            return false;
    }
    for (;; ++row) {
        if (row >= int(FRows.size()) && FetchMore(256) == 0)
            return false;
        if (SameValue(FRows[size_t(row)][col], key, options)) {
            SetCurrent(row);
            FBof = FEof = false;
            return true;
        }
    }
}

int TQuery::FindFieldIndex(const QString& name) const
{
    const QString upper = name.toUpper();
    for (int i = 0; i < FFieldNames.size(); ++i)
        if (FFieldNames[i] == upper)
            return i;
    return -1;
}

TField TQuery::FieldByName(const QString& name)
{
    RequireActive();
    const int i = FindFieldIndex(name);
    if (i < 0)
        Fail(QStringLiteral("Поле %1 не найдено").arg(name));
    return TField(this, i);
}

TField TQuery::Fields(int index)
{
    RequireActive();
    if (index < 0 || index >= FieldCount())
        Fail(QStringLiteral("Поле номер %1 не найдено").arg(index));
    return TField(this, index);
}

// --- live editing ------------------------------------------------------------------------------

void TQuery::SetUpdateTable(const QString& table, const QString& keyField)
{
    FUpdateTable = table.toUpper();
    FKeyField = keyField.toUpper();
    FUpdateTableSet = true;
}

void TQuery::DeduceUpdateTable()
{
    if (FUpdateTableSet)
        return;
    // "select <anything> from TABLE [where KEY = :Param ...]" with one table only.
    static const QRegularExpression re(
        QStringLiteral("^\\s*select\\s+.*?\\s+from\\s+([A-Za-z_][A-Za-z0-9_]*)"
                       "(?:\\s+where\\s+\\(?\\s*([A-Za-z_][A-Za-z0-9_]*)\\s*=\\s*:)?"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression joined(QStringLiteral("\\bjoin\\b"),
                                           QRegularExpression::CaseInsensitiveOption);
    // A list opened again with its text unchanged keeps what was deduced from it.
    const QString text = SqlText();
    if (text == FDeducedFrom && !text.isEmpty())
        return;
    FDeducedFrom = text;
    FUpdateTable.clear();
    FKeyField.clear();
    const auto m = re.match(text);
    if (!m.hasMatch())
        return;
    const QString rest = text.mid(m.capturedEnd(1)).trimmed();
    if (rest.startsWith(u',') || rest.contains(joined))
        return;
    FUpdateTable = m.captured(1).toUpper();
    FKeyField = m.captured(2).toUpper();
}

void TQuery::SetFieldValue(int index, const QVariant& value)
{
    if (FState != TState::Edit && FState != TState::Insert)
        Fail(QStringLiteral("Набор данных не в режиме редактирования или вставки"));
    if (index < 0 || index >= FEditBuffer.size())
        Fail(QStringLiteral("Поле номер %1 не найдено").arg(index));
    FEditBuffer[index] = FromDbValue(ToBindValue(value));
    FEditChanged[index] = true;
    FModified = true;
    Q_EMIT RowChanged(FCur);
}

void TQuery::Append()
{
    RequireActive();
    if (FState != TState::Browse)
        Post();
    CountPlace();
    FEditBuffer = QVector<QVariant>(FieldCount());
    FEditChanged = QVector<bool>(FieldCount(), false);
    FRows.push_back(FEditBuffer);
    FInsertRow = int(FRows.size()) - 1;
    FState = TState::Insert;
    FModified = false;
    FCur = FInsertRow;
    FBof = FEof = false;
    Q_EMIT RowInserted(FInsertRow);
    Q_EMIT CurrentChanged(FCur);
}

void TQuery::Edit()
{
    RequireActive();
    if (FState == TState::Edit || FState == TState::Insert)
        return;
    CountPlace();
    if (FRows.empty())
        Fail(QStringLiteral("Нет записи для редактирования"));
    FEditBuffer = FRows[size_t(FCur)];
    FEditChanged = QVector<bool>(FieldCount(), false);
    FState = TState::Edit;
    FModified = false;
}

void TQuery::Post()
{
    if (FState != TState::Edit && FState != TState::Insert)
        return;
    RequireDb();
    if (FUpdateTable.isEmpty())
        Fail(QStringLiteral("Запрос не допускает изменения записей"));
    // A text longer than its column is refused before anything is written, alike on both
    // engines (an embedded database would keep it whole).
    for (int i = 0; i < FieldCount() && i < FEditBuffer.size(); ++i) {
        const QVariant& v = FEditBuffer[i];
        if (v.typeId() != QMetaType::QString || (FState == TState::Edit && !FEditChanged[i]))
            continue;
        // A numeric column is written only as a number: a text put into one is parsed (comma or
        // point) or refused, alike on both engines (an embedded database would keep the text).
        if (const TColumnNumber kind = NumericColumn(FUpdateTable, FFieldNames[i]);
            kind != TColumnNumber::None) {
            const std::optional<double> number =
                ColumnNumberOfText(v.toString(), kind == TColumnNumber::Whole);
            if (!number)
                Fail(QStringLiteral("Значение поля %1 не является числом: '%2'")
                         .arg(FFieldNames[i], v.toString()));
            FEditBuffer[i] = FromDbValue(ToBindValue(*number));
            continue;
        }
        const int width = ColumnTextWidth(FUpdateTable, FFieldNames[i]);
        if (width > 0 && v.toString().size() > width)
            Fail(QStringLiteral("Значение поля %1 длиннее %2 знаков")
                     .arg(FFieldNames[i])
                     .arg(width));
    }
    QStringList cols, holders;
    QVector<QVariant> values;
    QString sql;
    if (FState == TState::Insert) {
        for (int i = 0; i < FieldCount(); ++i) {
            const QVariant v = ToBindValue(FEditBuffer[i]);
            if (v.isNull())
                continue;
            cols << FFieldNames[i];
            holders << QStringLiteral("?");
            values << v;
        }
        if (cols.isEmpty())
            Fail(QStringLiteral("Пустая запись не может быть сохранена"));
        sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                  .arg(FUpdateTable, cols.join(QStringLiteral(", ")),
                       holders.join(QStringLiteral(", ")));
    } else {
        const int keyCol = FindFieldIndex(FKeyField);
        if (keyCol < 0)
            Fail(QStringLiteral("Не определен ключ таблицы %1").arg(FUpdateTable));
        // The row is updated only where the key and the values read of the changed columns still
        // hold, so that a change or delete by another connection meanwhile is never overwritten.
        const QVector<QVariant>& original = FRows[size_t(FCur)];
        QStringList where{FKeyField + QStringLiteral(" = ?")};
        QVector<QVariant> whereValues{ToBindValue(original[keyCol])};
        for (int i = 0; i < FieldCount(); ++i) {
            if (!FEditChanged[i])
                continue;
            cols << FFieldNames[i] + QStringLiteral(" = ?");
            values << ToBindValue(FEditBuffer[i]);
            if (i != keyCol)
                OriginalValueCondition(FFieldNames[i], original[i], where, whereValues);
        }
        if (cols.isEmpty()) {
            FState = TState::Browse;
            FModified = false;
            return;
        }
        sql = QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                  .arg(FUpdateTable, cols.join(QStringLiteral(", ")),
                       where.join(QStringLiteral(" AND ")));
        values += whereValues;
    }
    TDatabase::TStatement st(FDb);
    QSqlQuery q(FDb->Handle());
    if (!q.prepare(sql))
        st.Fail(q.lastError(), sql);
    for (const QVariant& v : values)
        q.addBindValue(v);
    if (!q.exec())
        st.Fail(q.lastError(), sql);
    const int affected = q.numRowsAffected();
    q.finish();
    st.Done();
    if (FState == TState::Edit && affected == 0)
        throw ERecordChanged(QStringLiteral("Запись изменена или удалена другим пользователем."),
                             sql);
    if (FPager)
        FPager->RowsWritten();
    FRows[size_t(FCur)] = FEditBuffer;
    FState = TState::Browse;
    FInsertRow = -1;
    FModified = false;
    Q_EMIT RowChanged(FCur);
}

void TQuery::OriginalValueCondition(const QString& column, const QVariant& original,
                                    QStringList& where, QVector<QVariant>& values)
{
    if (original.isNull()) {
        where << column + QStringLiteral(" IS NULL");
        return;
    }
    switch (original.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float: {
        // A float read back may differ from the stored one in its last digits (a numeric column
        // of PostgreSQL read as a double).
        const double d = original.toDouble();
        where << QStringLiteral("ABS(%1 - ?) <= ?").arg(column);
        values << ToBindValue(original) << std::max(1e-9, std::fabs(d) * 1e-12);
        return;
    }
    case QMetaType::QDateTime: {
        // Read to the second; a value stored with a fraction of a second still matches.
        const QDateTime dt = original.toDateTime();
        where << QStringLiteral("(%1 >= ? AND %1 < ?)").arg(column);
        values << ToBindValue(dt) << ToBindValue(dt.addSecs(1));
        return;
    }
    default:
        break;
    }
    const QVariant bound = ToBindValue(original);
    if (bound.isNull()) {
        // An empty text or blob that was stored past the layer.
        where << QStringLiteral("(%1 IS NULL OR %1 = ?)").arg(column);
        values << original;
        return;
    }
    where << column + QStringLiteral(" = ?");
    values << bound;
}

bool TQuery::RefreshEditedRecord()
{
    if (FState != TState::Edit)
        return false;
    RequireDb();
    const int keyCol = FindFieldIndex(FKeyField);
    if (FUpdateTable.isEmpty() || keyCol < 0)
        Fail(QStringLiteral("Не определен ключ таблицы %1").arg(FUpdateTable));
    for (const QString& name : std::as_const(FFieldNames))
        if (!TDatabase::IsIdentifier(name))
            Fail(QStringLiteral("Запрос не допускает изменения записей"));
    const QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?")
                            .arg(FFieldNames.join(QStringLiteral(", ")), FUpdateTable, FKeyField);
    TDatabase::TStatement st(FDb);
    QSqlQuery q(FDb->Handle());
    if (!q.prepare(sql))
        st.Fail(q.lastError(), sql);
    q.addBindValue(ToBindValue(FRows[size_t(FCur)][keyCol]));
    if (!q.exec())
        st.Fail(q.lastError(), sql);
    const bool found = q.next();
    QVector<QVariant> stored(FieldCount());
    if (found)
        for (int i = 0; i < FieldCount(); ++i)
            stored[i] = FromDbValue(q.value(i));
    q.finish();
    st.Done();
    if (!found)
        return false;
    FRows[size_t(FCur)] = stored;
    for (int i = 0; i < FieldCount(); ++i)
        if (!FEditChanged[i])
            FEditBuffer[i] = stored[i];
    Q_EMIT RowChanged(FCur);
    return true;
}

void TQuery::AcceptStoredValue(const QString& field, const QVariant& value)
{
    RequireActive();
    const int index = FindFieldIndex(field);
    if (index < 0)
        Fail(QStringLiteral("Поле %1 не найдено").arg(field));
    if (FState == TState::Insert) {
        SetFieldValue(index, value);
        return;
    }
    if (FRows.empty() || FCur < 0)
        return;
    const QVariant stored = FromDbValue(ToBindValue(value));
    FRows[size_t(FCur)][index] = stored;
    if (FState == TState::Edit) {
        FEditBuffer[index] = stored;
        FEditChanged[index] = false;
    }
    Q_EMIT RowChanged(FCur);
}

void TQuery::Cancel()
{
    if (FState == TState::Insert) {
        const int row = FInsertRow;
        FRows.erase(FRows.begin() + row);
        FState = TState::Browse;
        FInsertRow = -1;
        FModified = false;
        Q_EMIT RowRemoved(row);
        FCur = std::clamp(row - 1, 0, std::max(0, int(FRows.size()) - 1));
        FEof = FRows.empty();
        Q_EMIT CurrentChanged(CurrentRow());
    } else if (FState == TState::Edit) {
        FState = TState::Browse;
        FModified = false;
        Q_EMIT RowChanged(FCur);
    }
}

void TQuery::Delete()
{
    RequireActive();
    RequireDb();
    if (FState == TState::Insert) {
        Cancel();
        return;
    }
    FState = TState::Browse;
    CountPlace();
    if (FRows.empty())
        Fail(QStringLiteral("Нет записи для удаления"));
    const int keyCol = FindFieldIndex(FKeyField);
    if (FUpdateTable.isEmpty() || keyCol < 0)
        Fail(QStringLiteral("Запрос не допускает удаления записей"));
    const QString sql = QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(FUpdateTable, FKeyField);
    TDatabase::TStatement st(FDb);
    QSqlQuery q(FDb->Handle());
    q.prepare(sql);
    q.addBindValue(ToBindValue(FRows[size_t(FCur)][keyCol]));
    if (!q.exec())
        st.Fail(q.lastError(), sql);
    q.finish();
    st.Done();
    const int row = FCur;
    if (FPager) {
        FPager->RowsWritten();
        FPager->RowDeleted(FRows.ServerRow(size_t(row)));
    }
    FRows.erase(FRows.begin() + row);
    Q_EMIT RowRemoved(row);
    if (FCur >= int(FRows.size()) && FetchMore(1) == 0)
        FCur = std::max(0, int(FRows.size()) - 1);
    FEof = FRows.empty();
    Q_EMIT CurrentChanged(CurrentRow());
}
