/*
 * Fills document templates with values from database lookups and keeps the table of placeholders a
 * user can choose from. Engine 1 (FillRVTemplate) opens the eight lookups together, walks the
 * document once from brace to brace and asks RVValue for each value. Engine 2 (FillRETemplate)
 * goes the other way: it takes its keys from the shared TemplateContext, runs one lookup after
 * another and searches the document for the placeholder of each field. Both write through
 * ReplaceRange, within one edit block. Column descriptions decide a field's kind in engine 2 and
 * the marker and caption in the placeholder table, which BuildTmgCatalog rewrites group by group.
 */
#include "core/lib/LibData.h"

#include "core/db/Database.h"
#include "core/db/Query.h"
#include "core/db/SharedQueries.h"
#include "core/lib/BaseLib.h"
#include "core/rtf/RtfCodec.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QPointer>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include <cmath>

// The keys engine 2 works with, shared by the whole program. They stay set from one filling to the
// next, until a caller or a new TLibDM changes them.
TTemplateContext TemplateContext;

namespace {

// Does not own the module; a QPointer turns null by itself when the object is destroyed.
QPointer<TLibDM> Instance;
// When set, it replaces the built-in column description entirely instead of adding to it.
TTemplateColumnCatalog ColumnCatalog;

const QString DateFormat = QStringLiteral("dd.MM.yyyy");
const QString DateTimeFormat = QStringLiteral("dd.MM.yyyy HH:mm");
const QString ShortTimeFormat = QStringLiteral("HH:mm");
// The workstation's formats of the Russian desktop for the fixed fields DATETIME and TIME.
const QString LongDateTimeFormat = QStringLiteral("dd.MM.yyyy HH:mm:ss");
const QString LongTimeFormat = QStringLiteral("HH:mm:ss");

// --- lookup statements ---------------------------------------------------------------------------
// Each returns one row for its key. Repeated column names are aliased "_1", "_2", "_3" in result
// order (see LibData.h).

const char* const PerSql = R"(
select P.*, C.CTRY_NAME, O.ORG_NAME, W.ORG_NAME as ORG_NAME_1, M.PMT_NAME, S.STS_TEXT,
       T.TRF_NAME, Y.TERR_NAME, L.SETT_NAME, E.STRT_NAME
  from PERSONS P
  left join COUNTRY C on C.CTRY_NO = P.PER_COUNTRY_NO
  left join ORGANIZATIONS O on O.ORG_NO = P.PER_ORG_NO
  left join ORGANIZATIONS W on W.ORG_NO = P.PER_OWN_ORG_NO
  left join PAYMETHODS M on M.PMT_NO = P.PER_PMT_NO
  left join STATUS S on S.STS_NO = P.PER_STATUS_NO
  left join TARIFFS T on T.TRF_NO = P.PER_TRF_NO
  left join TERRITORY Y on Y.TERR_NO = P.PER_TERR_NO
  left join SETTLEMENTS L on L.SETT_NO = P.PER_SETT_NO
  left join STREETS E on E.STRT_NO = P.PER_STRT_NO
 where P.PER_NO = :PerNo)";

// The joins are left joins, so an order without a specialist, tariff or organisation still gives
// its row. The aliases _1 to _3 carry the three specialists and must match the labels in
// GroupLabels.
const char* const OrdSql = R"(
select O.*, P.PER_FULL_NAME, D1.PER_FULL_NAME as PER_FULL_NAME_1,
       D2.PER_FULL_NAME as PER_FULL_NAME_2, D3.PER_FULL_NAME as PER_FULL_NAME_3,
       T.TRF_NAME, C.CUR_DENOTE, M.PMT_NAME, R.ORG_NAME, D.DIV_NAME
  from ORDERS O
  left join PERSONS P on P.PER_NO = O.ORD_PAT_NO
  left join PERSONS D1 on D1.PER_NO = O.ORD_DOC1_NO
  left join PERSONS D2 on D2.PER_NO = O.ORD_DOC2_NO
  left join PERSONS D3 on D3.PER_NO = O.ORD_DOC3_NO
  left join TARIFFS T on T.TRF_NO = O.ORD_TRF_NO
  left join CURRENCY C on C.CURRENCY_NO = O.ORD_CRN_NO
  left join PAYMETHODS M on M.PMT_NO = O.ORD_PMT_NO
  left join ORGANIZATIONS R on R.ORG_NO = O.ORD_ORG_NO
  left join DIVISIONS D on D.DIV_NO = O.ORD_DIV_NO
 where O.ORD_NO = :OrdNo)";

// The payment method is an inner join: an operation without one has no row.
const char* const PsaSql = R"(
select PS.*, DE.CUR_DENOTE, KR.CUR_DENOTE as CUR_DENOTE_1, P.PER_FULL_NAME,
       D.PER_FULL_NAME as PER_FULL_NAME_1, M.PER_FULL_NAME as PER_FULL_NAME_2, O.*,
       PM.PMT_NAME, C.*
  from PATSALDO PS
  join PAYMETHODS PM on PM.PMT_NO = PS.PSA_PMT_NO
  left join CURRENCY DE on DE.CURRENCY_NO = PS.PSA_CUR_NO_DEB
  left join CURRENCY KR on KR.CURRENCY_NO = PS.PSA_CUR_NO_KRE
  left join PERSONS P on P.PER_NO = PS.PSA_PER_NO
  left join PERSONS D on D.PER_NO = PS.PSA_DOC_NO
  left join PERSONS M on M.PER_NO = PS.PSA_MED_NO
  left join ORGANIZATIONS O on O.ORG_NO = PS.PSA_ORG_NO
  left join CABINETS C on C.CAB_NO = PS.PSA_CAB_NO
 where PS.PSA_NO = :PsaNo)";

// ORG_KRE_CUR_NO supplies the currency, which is why the label of CUR_DENOTE in this group speaks
// of credit.
const char* const OrgSql = R"(
select O.*, T.TERR_NAME, P.PMT_NAME, C.CUR_DENOTE
  from ORGANIZATIONS O
  left join TERRITORY T on T.TERR_NO = O.ORG_TERR_NO
  left join PAYMETHODS P on P.PMT_NO = O.ORG_PMT_NO
  left join CURRENCY C on C.CURRENCY_NO = O.ORG_KRE_CUR_NO
 where O.ORG_NO = :OrgNo)";

// The contact type is an inner join.
const char* const VisSql = R"(
select V.*, CA.CAB_NO, CA.CAB_NAME, CA.CAB_CODE, VT.VTY_NAME, J.JOB_NAME, P.PER_FULL_NAME,
       D.PER_FULL_NAME as PER_FULL_NAME_1, A.PER_FULL_NAME as PER_FULL_NAME_2
  from VISITS V
  join VISTYPES VT on VT.VTY_NO = V.VIS_VTY_NO
  left join CABINETS CA on CA.CAB_NO = V.VIS_CAB_NO
  left join PERSONS P on P.PER_NO = V.VIS_PAT_NO
  left join PERSONS D on D.PER_NO = V.VIS_DOC_NO
  left join PERSONS A on A.PER_NO = V.VIS_AUT_NO
  left join JOBS J on J.JOB_NO = V.VIS_JOB_NO
 where V.VIS_NO = :VisNo)";

// Person, organisation and room are inner joins.
const char* const ConSql = R"(
select CN.*, P.*, O.*, CA.*, T.TRF_NAME
  from CONTRACTS CN
  join PERSONS P on P.PER_NO = CN.CNT_PER_NO
  join ORGANIZATIONS O on O.ORG_NO = CN.CNT_ORG_NO
  join CABINETS CA on CA.CAB_NO = CN.CNT_CAB_NO
  left join TARIFFS T on T.TRF_NO = CN.CNT_TARIFF_NO
 where CN.CNT_NO = :ConNo)";

const char* const NotSql = R"(
select N.*, D.PER_FULL_NAME
  from NOTES N
  left join PERSONS D on D.PER_NO = N.NOTE_DOC_NO
 where N.NOTE_NO = :NotNo)";

// PER_FULL_NAME, _1 and _2 follow DOT_PER1_NO, DOT_PER2_NO and DOT_PER3_NO; swapping the joins
// would put the names under the wrong labels.
const char* const DotSql = R"(
select T.*, D1.PER_FULL_NAME, D2.PER_FULL_NAME as PER_FULL_NAME_1,
       D3.PER_FULL_NAME as PER_FULL_NAME_2
  from DOCTEMPLETS T
  left join PERSONS D1 on D1.PER_NO = T.DOT_PER1_NO
  left join PERSONS D2 on D2.PER_NO = T.DOT_PER2_NO
  left join PERSONS D3 on D3.PER_NO = T.DOT_PER3_NO
 where T.DOT_NO = :DotNo)";

const char* const InsTmgSql = "insert into TEMPGROUPS (TMG_CODE, TMG_FIELD, TMG_FNAME) "
                              "values (:TmgCode, :TmgField, :TmgFName)";

// Labels of the catalogue that are the group's own: joined columns and the renamed ones. Every
// other field shows its column's caption.
const QHash<QString, QHash<QString, QString>>& GroupLabels()
{
    // Outer keys are the lookup group codes and inner keys are column names in upper case, because
    // FieldLabel converts the name before it looks here.
    static const QHash<QString, QHash<QString, QString>> labels{
        {QStringLiteral("PER"),
         {{QStringLiteral("PER_FULL_NAME"), QStringLiteral("Полное имя")},
          {QStringLiteral("PER_ADDRESS1"), QStringLiteral("Адрес, строка 1")},
          {QStringLiteral("PER_NO_MED_MAP"), QStringLiteral("Номер карты")},
          {QStringLiteral("CTRY_NAME"), QStringLiteral("Страна")},
          {QStringLiteral("ORG_NAME"), QStringLiteral("Оплачивающая организация")},
          {QStringLiteral("ORG_NAME_1"), QStringLiteral("Компания - место работы")},
          {QStringLiteral("PMT_NAME"), QStringLiteral("Форма оплаты")},
          {QStringLiteral("STS_TEXT"), QStringLiteral("Категория клиента")},
          {QStringLiteral("TRF_NAME"), QStringLiteral("Тариф")},
          {QStringLiteral("TERR_NAME"), QStringLiteral("Территория")},
          {QStringLiteral("SETT_NAME"), QStringLiteral("Населенный пункт")},
          {QStringLiteral("STRT_NAME"), QStringLiteral("Улица")}}},
        {QStringLiteral("ORD"),
         {{QStringLiteral("PER_FULL_NAME"), QStringLiteral("Клиент")},
          {QStringLiteral("PER_FULL_NAME_1"), QStringLiteral("Специалист 1")},
          {QStringLiteral("PER_FULL_NAME_2"), QStringLiteral("Специалист 2")},
          {QStringLiteral("PER_FULL_NAME_3"), QStringLiteral("Специалист 3")},
          {QStringLiteral("TRF_NAME"), QStringLiteral("Тариф")},
          {QStringLiteral("CUR_DENOTE"), QStringLiteral("Валюта")},
          {QStringLiteral("PMT_NAME"), QStringLiteral("Форма оплаты")},
          {QStringLiteral("ORG_NAME"), QStringLiteral("Организация")},
          {QStringLiteral("DIV_NAME"), QStringLiteral("Подразделение")}}},
        {QStringLiteral("PSA"),
         {{QStringLiteral("CUR_DENOTE"), QStringLiteral("Валюта оплаты")},
          {QStringLiteral("CUR_DENOTE_1"), QStringLiteral("Валюта начисления")},
          {QStringLiteral("PER_FULL_NAME"), QStringLiteral("Клиент")},
          {QStringLiteral("PER_FULL_NAME_1"), QStringLiteral("Сотрудник 1")},
          {QStringLiteral("PER_FULL_NAME_2"), QStringLiteral("Сотрудник 2")},
          {QStringLiteral("PMT_NAME"), QStringLiteral("Форма оплаты")}}},
        {QStringLiteral("ORG"),
         {{QStringLiteral("TERR_NAME"), QStringLiteral("Территория")},
          {QStringLiteral("PMT_NAME"), QStringLiteral("Форма оплаты")},
          {QStringLiteral("CUR_DENOTE"), QStringLiteral("Валюта кредита доверия")}}},
        {QStringLiteral("VIS"),
         {{QStringLiteral("CAB_NO"), QStringLiteral("Помещение (ID)")},
          {QStringLiteral("CAB_NAME"), QStringLiteral("Помещение")},
          {QStringLiteral("CAB_CODE"), QStringLiteral("Номер помещения")},
          {QStringLiteral("VTY_NAME"), QStringLiteral("Тип контакта")},
          {QStringLiteral("JOB_NAME"), QStringLiteral("Услуга")},
          {QStringLiteral("PER_FULL_NAME"), QStringLiteral("Клиент")},
          {QStringLiteral("PER_FULL_NAME_1"), QStringLiteral("Сотрудник")},
          {QStringLiteral("PER_FULL_NAME_2"), QStringLiteral("Автор")}}},
        {QStringLiteral("CON"),
         {{QStringLiteral("PER_FULL_NAME"), QStringLiteral("Полное имя")},
          {QStringLiteral("PER_ADDRESS1"), QStringLiteral("Адрес, строка 1")},
          {QStringLiteral("PER_NO_MED_MAP"), QStringLiteral("Номер карты")},
          {QStringLiteral("TRF_NAME"), QStringLiteral("Тариф")}}},
        {QStringLiteral("NOT"), {{QStringLiteral("PER_FULL_NAME"), QStringLiteral("Специалист")}}},
        {QStringLiteral("DOT"),
         {{QStringLiteral("PER_FULL_NAME"), QStringLiteral("Создал")},
          {QStringLiteral("PER_FULL_NAME_1"), QStringLiteral("Изменил")},
          {QStringLiteral("PER_FULL_NAME_2"), QStringLiteral("Утвердил")}}},
    };
    return labels;
}

// The columns of the schema description that the program carries as resources (schema/def/*.tbl
// under :/schema/def/, format in schema/README.md): the kind from the Oracle type, the caption from
// the quoted text of the comment. Empty when the program is built without the description.
const QHash<QString, TTemplateColumn>& DescriptionColumns()
{
    // Built at the first use and kept for the life of the program, so the resource files are read
    // once.
    static const QHash<QString, TTemplateColumn> columns = [] {
        QHash<QString, TTemplateColumn> result;
        // Takes the first two words of an indented line: "  PER_NO NUMBER(10)" gives PER_NO and
        // NUMBER, as the bracket ends the second group. A line that starts in the first column
        // does not match.
        static const QRegularExpression columnLine(
            QStringLiteral(R"(^\s+([A-Z_][A-Z0-9_]*)\s+([A-Z0-9]+))"));
        static const QRegularExpression caption(QStringLiteral(R"re("([^"]*)")re"));
        const QDir dir(QStringLiteral(":/schema/def"));
        for (const QString& name : dir.entryList({QStringLiteral("*.tbl")}, QDir::Files)) {
            QFile file(dir.filePath(name));
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
            for (const QString& line : lines) {
                // The comment is cut off before matching, so words inside it cannot be taken for a
                // column.
                const qsizetype comment = line.indexOf(QLatin1String("--"));
                const auto m = columnLine.match(comment < 0 ? line : line.left(comment));
                // A key clause has the shape of a column line and is left out by its first word. A
                // column name that occurs in several files keeps its first description.
                if (!m.hasMatch() || m.captured(1) == QLatin1String("PRIMARY") ||
                    result.contains(m.captured(1)))
                    continue;
                const QString type = m.captured(2);
                TTemplateColumn column;
                // Other types, such as VARCHAR2, leave the kind at the default of TTemplateColumn.
                if (type == QLatin1String("NUMBER") || type == QLatin1String("INTEGER"))
                    column.Kind = TTemplateFieldKind::Float;
                else if (type == QLatin1String("DATE"))
                    column.Kind = TTemplateFieldKind::DateTime;
                else if (type == QLatin1String("LONG")) // LONG and LONG RAW
                    column.Kind = TTemplateFieldKind::Other;
                if (comment >= 0) {
                    // Only the comment part is searched, so a quoted default value in the
                    // definition is not taken for a caption.
                    const auto c = caption.match(line.mid(comment));
                    if (c.hasMatch())
                        column.Caption = c.captured(1);
                }
                result.insert(m.captured(1), column);
            }
        }
        return result;
    }();
    return columns;
}

std::optional<TTemplateColumn> FindColumn(const QString& name)
{
    // An installed catalogue has the last word: if it does not know the name, the built-in
    // description is not asked.
    if (ColumnCatalog)
        return ColumnCatalog(name);
    const auto it = DescriptionColumns().constFind(name);
    if (it == DescriptionColumns().cend())
        return std::nullopt;
    return *it;
}

// A result name's column; "PER_FULL_NAME_2" is described by PER_FULL_NAME.
std::optional<TTemplateColumn> DescribeColumn(const QString& name)
{
    const QString upper = name.toUpper();
    // The full name goes first, so a real column that happens to end in "_1" keeps its own
    // description. CUR_DENOTE_1, an alias from the lookups, is found only after the suffix is
    // removed.
    if (auto column = FindColumn(upper))
        return column;
    static const QRegularExpression suffix(QStringLiteral("^(.+)_[1-3]$"));
    const auto m = suffix.match(upper);
    if (m.hasMatch())
        return FindColumn(m.captured(1));
    return std::nullopt;
}

TTemplateFieldKind KindOfValue(const QVariant& value)
{
    // The fallback for columns without a description. A value with no type at all ends in the
    // default branch and counts as text.
    switch (value.typeId()) {
    case QMetaType::QDateTime:
    case QMetaType::QDate:
        return TTemplateFieldKind::DateTime;
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return TTemplateFieldKind::Float;
    case QMetaType::QByteArray:
        return TTemplateFieldKind::Other;
    default:
        return TTemplateFieldKind::Text;
    }
}

// Closes a query when the scope ends, also when a statement fails.
class TCloseOnExit
{
public:
    // Keeps a reference, so the query must outlive this object.
    explicit TCloseOnExit(TQuery& query) : FQuery(query) {}
    ~TCloseOnExit() { FQuery.Close(); }
    TCloseOnExit(const TCloseOnExit&) = delete;
    TCloseOnExit& operator=(const TCloseOnExit&) = delete;

private:
    TQuery& FQuery;
};

// One undo step for the whole filling of a document.
class TEditBlock
{
public:
    // The same cursor opens and closes the block and therefore lives as a member. Copying is
    // forbidden because a copy would close the block a second time.
    explicit TEditBlock(QTextDocument* doc) : FCursor(doc) { FCursor.beginEditBlock(); }
    ~TEditBlock() { FCursor.endEditBlock(); }
    TEditBlock(const TEditBlock&) = delete;
    TEditBlock& operator=(const TEditBlock&) = delete;

private:
    QTextCursor FCursor;
};

// Replaces `length` characters at `position` by `text` in the character format of the first
// replaced character.
void ReplaceRange(QTextDocument* doc, int position, int length, const QString& text)
{
    QTextCursor cursor(doc);
    // A cursor reports the format of the character before it, so it has to stand one past the
    // start to give the format of the first replaced character. The range must hold at least one
    // character.
    cursor.setPosition(position + 1);
    const QTextCharFormat format = cursor.charFormat();
    cursor.setPosition(position);
    // With the range selected, inserting replaces it; an empty text only removes the selection.
    cursor.setPosition(position + length, QTextCursor::KeepAnchor);
    if (text.isEmpty())
        cursor.removeSelectedText();
    else
        cursor.insertText(text, format);
}

// The text of a field as a template shows it. Rich text kept in a BLOB gives its plain text, not
// the RTF source.
QString FieldText(const TField& field)
{
    const QVariant value = field.Value();
    if (value.typeId() == QMetaType::QByteArray) {
        // The rich text is loaded into a temporary document, whose plain text is then taken; the
        // template itself is not touched by the conversion.
        QTextDocument doc;
        BlobToRichText(value.toByteArray(), &doc);
        return doc.toPlainText();
    }
    return field.AsString();
}

// A field's value as a date; an invalid QDateTime stands for the empty date 0.
QDateTime FieldDate(const TField& field)
{
    return field.IsNull() ? QDateTime() : field.AsDateTime();
}

// A text that is not a number gives no amount (nullopt) instead of stopping the filling.
std::optional<double> FieldAmount(const TField& field)
{
    const QVariant value = field.Value();
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString().trimmed();
        // An empty text counts as the amount 0 and so still gets words, unlike a text that cannot
        // be read as a number.
        if (text.isEmpty())
            return 0.0;
        return TextToFloat(text);
    }
    const double d = field.AsFloat();
    // NaN and infinity also give no amount, as they cannot be put into words.
    return std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
}

} // namespace

// --- column catalogue ----------------------------------------------------------------------------

void SetTemplateColumnCatalog(TTemplateColumnCatalog catalog)
{
    // Passing an empty function brings the built-in description back into use.
    ColumnCatalog = std::move(catalog);
}

TTemplateFieldKind TemplateFieldKind(const TField& field)
{
    // The description goes before the value, because a value need not show the kind of its column:
    // a null has nothing to go by. The type of the value counts only for undescribed columns.
    if (auto column = DescribeColumn(field.FieldName()))
        return column->Kind;
    return KindOfValue(field.Value());
}

// --- engine 2's steps ----------------------------------------------------------------------------

bool TFilledRanges::Overlaps(int start, int end) const
{
    for (const QTextCursor& range : FRanges)
        if (start < range.selectionEnd() && range.selectionStart() < end)
            return true;
    return false;
}

void TFilledRanges::Add(QTextDocument* doc, int start, int end)
{
    // A placeholder replaced by an empty text leaves nothing to protect.
    if (end <= start)
        return;
    // The range is kept as a cursor and not as two numbers, because the document moves its cursors
    // along when text before them is inserted or removed. Plain positions would be wrong after the
    // next replacement.
    QTextCursor range(doc);
    range.setPosition(start);
    range.setPosition(end, QTextCursor::KeepAnchor);
    FRanges.push_back(range);
}

bool RichEditReplaceFirst(const QString& findText, const QString& replacement, QTextDocument* doc,
                          TFilledRanges* filled)
{
    if (findText.isEmpty())
        return false;
    // The search starts at the top of the document each time and respects case. It works within
    // paragraphs, so a placeholder broken over two of them is not found.
    QTextCursor found = doc->find(findText, 0, QTextDocument::FindCaseSensitively);
    // Matches that touch text filled earlier are passed over, so a value that itself looks like a
    // placeholder stays as it was inserted. The step of one character past the match start keeps
    // the loop moving.
    while (!found.isNull() && filled &&
           filled->Overlaps(found.selectionStart(), found.selectionEnd()))
        found = doc->find(findText, found.selectionStart() + 1, QTextDocument::FindCaseSensitively);
    if (found.isNull())
        return false;
    const int start = found.selectionStart();
    const int length = found.selectionEnd() - start;
    const int before = doc->characterCount();
    ReplaceRange(doc, start, length, replacement);
    // The new length comes from the change in the document's size, so it is what was really
    // inserted. With 11 characters at 20 replaced by 4, the count falls by 7 and the range is 20
    // to 24.
    if (filled)
        filled->Add(doc, start, start + length + doc->characterCount() - before);
    return true;
}

bool RichEditReplaceFirst(const QString& findText, const QString& replacement, QTextEdit* edit)
{
    // No ranges are passed here, so text filled by earlier calls can be matched again.
    return RichEditReplaceFirst(findText, replacement, edit->document());
}

void RichViewCaretToStart(QTextEdit* edit)
{
    QTextCursor cursor = edit->textCursor();
    cursor.movePosition(QTextCursor::Start);
    edit->setTextCursor(cursor);
}

// The field's kind decides which markers are looked for: "?" for text, "?" and "##" for numbers,
// "#D" and "#H" for dates. Each form is replaced at most once per call, and the result tells
// whether at least one was found.
bool FillFieldPlaceholder(const TField& field, QTextDocument* doc, TFilledRanges* filled)
{
    const QString name = field.FieldName();
    const auto placeholder = [&name](const char* marker) {
        // Uses the field name exactly as the query returns it, without a group prefix.
        return u'{' + name + QLatin1String(marker) + u'}';
    };
    switch (TemplateFieldKind(field)) {
    case TTemplateFieldKind::Text:
        return RichEditReplaceFirst(placeholder("?"), FieldText(field), doc, filled);
    case TTemplateFieldKind::Float: {
        const double value = field.AsFloat();
        // Two decimals, except for key columns: PER_NO 1543 becomes "1543.00" and loses its last
        // three characters, while an amount of 1543.5 stays "1543.50".
        QString text = QString::number(value, 'f', 2);
        if (name.endsWith(QLatin1String("_NO")))
            text.chop(3);
        const bool plain = RichEditReplaceFirst(placeholder("?"), text, doc, filled);
        // A number that is not finite (PostgreSQL's NaN) has no words.
        const QString inWords = std::isfinite(value) ? AmountInWords(value) : QString();
        // Both replacements run before the results are combined; joining the calls directly with
        // || would skip the words whenever the figure was found.
        const bool words = RichEditReplaceFirst(placeholder("##"), inWords, doc, filled);
        return plain || words;
    }
    case TTemplateFieldKind::DateTime: {
        const QDateTime value = FieldDate(field);
        // An empty date prints a dash in both forms, so the placeholder does not stay in the
        // document.
        const QString date = value.isValid() ? value.toString(DateFormat) : QStringLiteral("-");
        const QString time =
            value.isValid() ? value.toString(ShortTimeFormat) : QStringLiteral("-");
        const bool d = RichEditReplaceFirst(placeholder("#D"), date, doc, filled);
        const bool t = RichEditReplaceFirst(placeholder("#H"), time, doc, filled);
        return d || t;
    }
    // LONG columns and undescribed binary values are not filled by this engine; their placeholders
    // stay in the text.
    case TTemplateFieldKind::Other:
        break;
    }
    return false;
}

void FillRichEditFromQuery(TQuery& query, const QString& paramName, QTextDocument* doc, double key,
                           TFilledRanges* filled)
{
    // Key 0 means no such record is given: the lookup is not run and its placeholders are left for
    // a later one.
    if (key == 0)
        return;
    // Without ranges from the caller, the values are protected from each other within this one
    // call only.
    TFilledRanges own;
    if (!filled)
        filled = &own;
    query.Close();
    // The query is closed before the key is set and opened again, so a result left from another
    // record is not reused.
    query.SetParam(paramName, key);
    query.Open();
    TCloseOnExit closer(query);
    // One pass fills one occurrence of each placeholder per field, so three passes let the same
    // placeholder appear up to three times in a template.
    for (int pass = 0; pass < 3; ++pass)
        for (int i = 0; i < query.FieldCount(); ++i)
            FillFieldPlaceholder(query.Fields(i), doc, filled);
}

// --- the module ----------------------------------------------------------------------------------

TLibDM* LibDM()
{
    return Instance;
}

void SetLibDM(TLibDM* module)
{
    // The pointer is only registered; whoever created the module remains its owner.
    Instance = module;
}

// Prepares the statements without opening them; a null database means the main one.
TLibDM::TLibDM(TDatabase* db, QObject* parent) : QObject(parent), FDb(db ? db : MainDatabase())
{
    setObjectName(QStringLiteral("LibDM"));
    // A new module starts with no records chosen, so keys set before its construction are lost.
    TemplateContext = TTemplateContext{};
    const auto make = [this](const char* name, const char* sql) {
        auto query = std::make_unique<TQuery>(FDb);
        query->setObjectName(QLatin1String(name));
        // The statements begin with a line break because of the way they are written above, and
        // trimming removes it.
        query->SetSql(QString::fromUtf8(sql).trimmed());
        return query;
    };
    FPerQuery = make("PerQuery", PerSql);
    FOrdQuery = make("OrdQuery", OrdSql);
    FPsaQuery = make("PsaQuery", PsaSql);
    FOrgQuery = make("OrgQuery", OrgSql);
    FVisQuery = make("VisQuery", VisSql);
    FConQuery = make("ConQuery", ConSql);
    FNotQuery = make("NotQuery", NotSql);
    FDotQuery = make("DotQuery", DotSql);
    FInsTmgQuery = make("InsTmgQuery", InsTmgSql);
}

TLibDM::~TLibDM()
{
    // Only the registered module clears the registration; destroying another instance leaves it
    // alone.
    if (Instance == this)
        Instance = nullptr;
}

const QStringList& TLibDM::LookupGroups()
{
    // The order has two uses: LookupByGroup pairs it by position with its array of queries, and
    // RVValue searches it for names without a prefix. PER comes first and so wins names that
    // several lookups return, such as PMT_NAME.
    static const QStringList groups{
        QStringLiteral("PER"), QStringLiteral("ORD"), QStringLiteral("PSA"), QStringLiteral("ORG"),
        QStringLiteral("VIS"), QStringLiteral("CON"), QStringLiteral("NOT"), QStringLiteral("DOT")};
    return groups;
}

TQuery* TLibDM::LookupByGroup(const QString& group)
{
    // This order must match LookupGroups entry by entry; a code not listed there gives null.
    TQuery* const queries[] = {FPerQuery.get(), FOrdQuery.get(), FPsaQuery.get(), FOrgQuery.get(),
                               FVisQuery.get(), FConQuery.get(), FNotQuery.get(), FDotQuery.get()};
    const int i = int(LookupGroups().indexOf(group));
    return i >= 0 ? queries[i] : nullptr;
}

// --- engine 1 ------------------------------------------------------------------------------------

void TLibDM::FillRVTemplate(QTextDocument* doc, double perNo, double ordNo, double psaNo,
                            double orgNo, double visNo, double conNo, double notNo, double dotNo)
{
    // Pairs each lookup with its parameter and key. All eight are opened, even for key 0, because
    // RVValue looks for a field name across the open results.
    const struct
    {
        TQuery* Query;
        const char* Param;
        double Key;
    } lookups[] = {{FPerQuery.get(), "PerNo", perNo}, {FOrdQuery.get(), "OrdNo", ordNo},
                   {FPsaQuery.get(), "PsaNo", psaNo}, {FOrgQuery.get(), "OrgNo", orgNo},
                   {FVisQuery.get(), "VisNo", visNo}, {FConQuery.get(), "ConNo", conNo},
                   {FNotQuery.get(), "NotNo", notNo}, {FDotQuery.get(), "DotNo", dotNo}};
    struct TCloseAll
    {
        TLibDM* Module;
        // Runs also when a lookup or a replacement throws, so no result stays open after the call.
        ~TCloseAll()
        {
            for (const QString& group : LookupGroups())
                Module->LookupByGroup(group)->Close();
        }
    } closeAll{this};
    // A key without a record opens an empty result, whose fields are still there.
    for (const auto& lookup : lookups) {
        lookup.Query->Close();
        lookup.Query->SetParam(QLatin1String(lookup.Param), lookup.Key);
        lookup.Query->Open();
    }

    TEditBlock block(doc);
    // Only ever moves forward, which makes the walk end.
    int position = 0;
    for (;;) {
        const QTextCursor open =
            doc->find(QStringLiteral("{"), position, QTextDocument::FindCaseSensitively);
        if (open.isNull())
            break;
        // A placeholder lies within one paragraph and holds no "{" of its own: a lone brace of the
        // text does not swallow the text up to the next placeholder's end.
        const QTextBlock paragraph = open.block();
        const QString text = paragraph.text();
        // Brace positions are counted within the paragraph, while ReplaceRange needs document
        // positions; the paragraph's own position converts between the two.
        const int start = open.selectionStart() - paragraph.position();
        const int close = int(text.indexOf(u'}', start + 1));
        const int nextOpen = int(text.indexOf(u'{', start + 1));
        // In "{note {PER.PER_NO?}" the second brace comes before the closing one, so the first is
        // passed over as plain text and the walk goes on right after it.
        if (close < 0 || (nextOpen >= 0 && nextOpen < close)) {
            position = open.selectionEnd();
            continue;
        }
        const QString placeholder = text.mid(start, close - start + 1);
        const int at = paragraph.position() + start;
        // Five characters is the shortest form with a two-character marker, such as "{A#D}";
        // RVValue cuts by fixed offsets and relies on it. Shorter text in braces stays as it is.
        if (placeholder.size() < 5) {
            position = at + int(placeholder.size());
            continue;
        }
        const QString value = RVValue(placeholder);
        // The text in braces is replaced even when the name is unknown: RVValue then gives an
        // empty text and the placeholder disappears.
        ReplaceRange(doc, at, int(placeholder.size()), value);
        // Continues after the inserted value, so braces inside a value are not read as
        // placeholders.
        position = at + int(value.size());
    }
}

void TLibDM::FillRVTemplate(QTextEdit* edit, double perNo, double ordNo, double psaNo, double orgNo,
                            double visNo, double conNo, double notNo, double dotNo)
{
    // The caret is put at the start before the filling and again after it, so the user sees the
    // document from the top.
    RichViewCaretToStart(edit);
    FillRVTemplate(edit->document(), perNo, ordNo, psaNo, orgNo, visNo, conNo, notNo, dotNo);
    RichViewCaretToStart(edit);
}

// The value of one placeholder "{[GRP.]FIELD?}" or "{[GRP.]FIELD#x}" of engine 1.
QString TLibDM::RVValue(const QString& placeholder)
{
    // The marker is the character before the closing brace. "{PER.PER_NO?}" drops one marker
    // character and gives "PER.PER_NO"; "{ORD.ORD_DATE#D}" drops two and gives "ORD.ORD_DATE". The
    // lookups must be open when this is called.
    const QChar marker = placeholder.at(placeholder.size() - 2);
    const QString field = marker == u'?' ? placeholder.mid(1, placeholder.size() - 3)
                                         : placeholder.mid(1, placeholder.size() - 4);
    QString name = field;
    TQuery* query = nullptr;
    // A dot in fourth place marks a group prefix: "ORD.ORD_DATE" asks ORD for ORD_DATE. An unknown
    // prefix falls back to the person lookup.
    if (field.size() >= 4 && field.at(3) == u'.') {
        name = field.mid(4);
        query = LookupByGroup(field.left(3));
        if (!query)
            query = FPerQuery.get();
    } else {
        // Without a prefix, the first group whose result has the field supplies it, so
        // PER_FULL_NAME means the person and not the client of the order.
        for (const QString& group : LookupGroups()) {
            TQuery* candidate = LookupByGroup(group);
            if (candidate->HasField(name)) {
                query = candidate;
                break;
            }
        }
        if (!query)
            query = FPerQuery.get();
    }

    const int index = query->FindFieldIndex(name);
    // The fixed names are tried only when the chosen lookup has no such field. They return before
    // the marker is looked at, so "{DATE?}" and "{DATE#D}" give the same text. The date is the
    // workstation's, the other two use the server's time.
    if (index < 0) {
        if (name == QLatin1String("DATE"))
            return QDate::currentDate().toString(DateFormat);
        if (name == QLatin1String("DATETIME"))
            return ServerNow().toString(LongDateTimeFormat);
        if (name == QLatin1String("TIME"))
            return ServerNow().time().toString(LongTimeFormat);
        return QString();
    }

    const TField value = query->Fields(index);
    switch (marker.unicode()) {
    case u'?':
        return FieldText(value);
    case u'H': {
        const QDateTime dt = FieldDate(value);
        // An empty time prints as midnight, whereas the two date forms below print nothing.
        return dt.isValid() ? dt.toString(ShortTimeFormat) : QStringLiteral("00:00");
    }
    case u'D': {
        const QDateTime dt = FieldDate(value);
        return dt.isValid() ? dt.toString(DateFormat) : QString();
    }
    case u'T': {
        const QDateTime dt = FieldDate(value);
        return dt.isValid() ? dt.toString(DateTimeFormat) : QString();
    }
    case u'#': {
        // Reached by "##": "{PSA.PSA_NO##}" loses both signs when the name is cut out, and the
        // second one is the marker. A value that gives no amount prints nothing.
        const auto amount = FieldAmount(value);
        return amount ? AmountInWords(*amount) : QString();
    }
    default:
        return QString();
    }
}

// --- engine 2 ------------------------------------------------------------------------------------

namespace {

// Reads the organisation with a query of its own, so the person lookup is neither opened nor given
// another key. No person, or no row, gives 0.
double PersonOrgNo(TDatabase* db, double perNo)
{
    if (perNo == 0)
        return 0;
    TQuery query(db);
    query.SetSql(QStringLiteral("select PER_ORG_NO from PERSONS where PER_NO = :PerNo"));
    query.SetParam(QStringLiteral("PerNo"), perNo);
    query.Open();
    const double orgNo = query.Eof() ? 0 : query.Fields(0).AsFloat();
    query.Close();
    return orgNo;
}

} // namespace

void TLibDM::FillRETemplate(QTextDocument* doc)
{
    // A reference, so an organisation found here stays in the context for later fillings.
    TTemplateContext& c = TemplateContext;
    if (c.OrgNo == 0)
        c.OrgNo = PersonOrgNo(FDb, c.PerNo);

    TEditBlock block(doc);
    // What one lookup puts into the document is never filled by the next.
    TFilledRanges filled;
    // The placeholders carry no group, so this order decides who fills a shared name. With an
    // order and a person given, "{PER_FULL_NAME?}" gets the client of the order first, and the
    // person lookup finds only what is left over. The NOT and DOT lookups take no part.
    FillRichEditFromQuery(*FOrdQuery, QStringLiteral("OrdNo"), doc, c.OrdNo, &filled);
    FillRichEditFromQuery(*FPsaQuery, QStringLiteral("PsaNo"), doc, c.PsaNo, &filled);
    FillRichEditFromQuery(*FVisQuery, QStringLiteral("VisNo"), doc, c.VisNo, &filled);
    FillRichEditFromQuery(*FConQuery, QStringLiteral("ConNo"), doc, c.ConNo, &filled);
    FillRichEditFromQuery(*FPerQuery, QStringLiteral("PerNo"), doc, c.PerNo, &filled);
    FillRichEditFromQuery(*FOrgQuery, QStringLiteral("OrgNo"), doc, c.OrgNo, &filled);

    // Every date and time placeholder is filled: a third one left as literal text would print as
    // such.
    const QString today = QDate::currentDate().toString(DateFormat);
    // Ends because each round removes one placeholder, and the date put in its place does not
    // contain another.
    while (RichEditReplaceFirst(QStringLiteral("{DATE#D}"), today, doc, &filled)) {
    }
    const QString now = QTime::currentTime().toString(ShortTimeFormat);
    while (RichEditReplaceFirst(QStringLiteral("{TIME#H}"), now, doc, &filled)) {
    }
}

void TLibDM::FillRETemplate(QTextEdit* edit)
{
    FillRETemplate(edit->document());
}

void TLibDM::FillRETemplateOrd(QTextDocument* doc, double perNo, double ordNo)
{
    // Sets the context for an order and then fills as usual. Contact and payment are cleared so
    // that values of an earlier filling do not get in; the contract key stays as the context holds
    // it. The organisation is always taken from the person.
    TTemplateContext& c = TemplateContext;
    c.PerNo = perNo;
    c.OrgNo = PersonOrgNo(FDb, perNo);
    c.VisNo = 0;
    c.OrdNo = ordNo;
    c.PsaNo = 0;
    FillRETemplate(doc);
}

void TLibDM::FillRETemplateOrd(QTextEdit* edit, double perNo, double ordNo)
{
    FillRETemplateOrd(edit->document(), perNo, ordNo);
}

// --- the catalogue of placeholders ---------------------------------------------------------------

QString TLibDM::FieldLabel(const QString& code, const QString& fieldName)
{
    const QString name = fieldName.toUpper();
    const auto group = GroupLabels().constFind(code);
    // The group's own label goes first, then the caption of the column, and last the name itself,
    // so the result is empty only for an empty name.
    if (group != GroupLabels().cend()) {
        const auto label = group->constFind(name);
        if (label != group->cend())
            return *label;
    }
    if (auto column = DescribeColumn(name)) {
        // A caption written for a form, such as "Address: ", becomes "Address": outer blanks go
        // first, then the colons, then a blank that stood before them.
        QString caption = column->Caption.trimmed();
        while (caption.endsWith(u':'))
            caption.chop(1);
        caption = caption.trimmed();
        if (!caption.isEmpty())
            return caption;
    }
    return name;
}

void TLibDM::InsTmg(const QString& code, const QString& field, const QString& label)
{
    // Has a scope of its own so that it also works alone; BuildTmgGroup and BuildTmgCatalog call
    // it inside theirs.
    TTransactionScope scope(FDb);
    FInsTmgQuery->SetParam(QStringLiteral("TmgCode"), code);
    FInsTmgQuery->SetParam(QStringLiteral("TmgField"), field);
    FInsTmgQuery->SetParam(QStringLiteral("TmgFName"), label);
    FInsTmgQuery->ExecSql();
    scope.Commit();
}

void TLibDM::BuildTmgGroup(TQuery& query, const QString& code)
{
    // Only the fields are needed: a query that is not open is opened with whatever key it holds
    // (none gives an empty result with every field).
    const bool opened = !query.Active();
    if (opened)
        query.Open();
    struct TCloseIfOpened
    {
        TQuery& Query;
        bool Opened;
        ~TCloseIfOpened()
        {
            if (Opened)
                Query.Close();
        }
    } closer{query, opened};

    // The old rows go and the new ones come in one transaction: a failure keeps the old group.
    TTransactionScope scope(FDb);
    TQuery del(FDb);
    del.SetSql(QStringLiteral("delete from TEMPGROUPS where TMG_CODE = :TmgCode"));
    del.SetParam(QStringLiteral("TmgCode"), code);
    del.ExecSql();
    for (int i = 0; i < query.FieldCount(); ++i) {
        const TField field = query.Fields(i);
        const QString name = field.FieldName();
        // A date gets the "#D" marker and other kinds "?", for example "{ORD.ORD_NO?}". The group
        // prefix is the form that RVValue takes apart. The kind has to come from the column
        // description here, as the result may have no row.
        const bool date = TemplateFieldKind(field) == TTemplateFieldKind::DateTime;
        InsTmg(code,
               u'{' + code + u'.' + name + (date ? QStringLiteral("#D}") : QStringLiteral("?}")),
               FieldLabel(code, name));
    }
    scope.Commit();
}

void TLibDM::BuildTmgCatalog()
{
    TTransactionScope scope(FDb);
    // The codes must be among LookupGroups, because the pointer returned for each is used without
    // a test.
    for (const char* code : {"PER", "ORG", "VIS", "ORD", "PSA", "CON", "NOT", "DOT"}) {
        const QString group = QLatin1String(code);
        BuildTmgGroup(*LookupByGroup(group), group);
    }
    // Added after the loop on purpose: building the ORD group deletes the rows stored under its
    // code, and this one would go with them.
    InsTmg(QStringLiteral("ORD"), QStringLiteral("{ORD.ORD_ITEMS?}"),
           QStringLiteral("Содержание счета"));
    scope.Commit();
}
