#pragma once

// The library data module TLibDM: the lookups every window asks of the database and the two
// template engines that fill documents from the current records.
//
// Templates are rich texts (RTF files and BLOBs, read and written with RtfCodec.h) with
// placeholders in braces that name a column of a lookup query:
// - engine 1 (FillRVTemplate), for the document editor and stored documents:
//   "{PER.PER_FULL_NAME?}", "{ORD.ORD_PAID#D}", "{ORD.ORD_TOTAL_PRICE##}", "{DATE#D}";
// - engine 2 (FillRETemplate), for RTF files printed as they are and the KV editor:
//   "{PER_FULL_NAME?}", "{ORD_TOTAL_PRICE##}", "{ORD_PAID#D}", "{ORD_STRT#H}", "{DATE#D}".
// A placeholder's group and field are looked up among the columns of the lookup queries; they
// never become part of an SQL text.
//
// Result names of the lookups. A column name that occurs more than once in a lookup's result is
// aliased in its SQL with "_1", "_2", "_3" in result order, the names the placeholders have
// always used: in OrdQuery PER_FULL_NAME is the client and PER_FULL_NAME_1.._3 the three
// specialists. Tables selected whole ("P.*") share no column names, so every result name is
// unique and FieldByName finds the one column meant.

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTextCursor>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QTextDocument;
class QTextEdit;
class TDatabase;
class TField;
class TQuery;

// --- the records to print ------------------------------------------------------------------------

// Keys of the records a template is filled from; 0 means none. A window sets them from its current
// record just before it prints a template or opens the KV editor.
struct TTemplateContext
{
    double PerNo = 0;
    double OrgNo = 0;
    double VisNo = 0;
    double OrdNo = 0;
    double PsaNo = 0;
    double ConNo = 0;
};
extern TTemplateContext TemplateContext; // zeroed when TLibDM is created

// --- what the engines know of a column -----------------------------------------------------------

// The kind of a column as the templates treat it: texts, numbers (every number column, keys
// included, as the old driver read them as floats), dates with time, and the rest (long texts,
// binary data), which engine 2 does not fill.
enum class TTemplateFieldKind { Text, Float, DateTime, Other };

struct TTemplateColumn
{
    TTemplateFieldKind Kind = TTemplateFieldKind::Text;
    QString Caption; // the caption the windows show for the column, empty when none
};

// Describes a column of the schema by its name (upper case); nullopt when the column is unknown.
using TTemplateColumnCatalog = std::function<std::optional<TTemplateColumn>(const QString& name)>;

// By default the columns are those of the schema description that the program carries as
// resources (schema/def/*.tbl under :/schema/def/): the kind from the Oracle type, the caption from
// the column's comment. Another catalogue can be installed here (an empty function puts the
// default back). A result name with a "_1".."_3" suffix is described by its column. A column
// described nowhere takes its kind from its value (a NULL then counts as text) and shows its name
// where a caption would be.
void SetTemplateColumnCatalog(TTemplateColumnCatalog catalog);
TTemplateFieldKind TemplateFieldKind(const TField& field);

// --- engine 2's steps and the shared editing routines ------------------------------------------

// The values that engine 2 has put into a document, as ranges that follow the document's later
// edits. A placeholder found in one of them (a client named "{PER_LAS_NAME?}") is a value's text:
// it is never filled, so a value cannot pull other fields into the document.
class TFilledRanges
{
public:
    bool Overlaps(int start, int end) const;
    void Add(QTextDocument* doc, int start, int end);

private:
    std::vector<QTextCursor> FRanges;
};

// Replaces the first case-sensitive occurrence of `findText` by `replacement`; the replacement
// takes the character format of the found text's first character. False when there is none.
// With `filled`, occurrences inside the values already filled are passed over, and the
// replacement is added to them.
bool RichEditReplaceFirst(const QString& findText, const QString& replacement, QTextDocument* doc,
                          TFilledRanges* filled = nullptr);
bool RichEditReplaceFirst(const QString& findText, const QString& replacement, QTextEdit* edit);
// Empty selection at the start of the document.
void RichViewCaretToStart(QTextEdit* edit);

// Replaces the first occurrence of each of the field's placeholders ("{NAME?}" of a text or number,
// "{NAME##}" of a number, "{NAME#D}" and "{NAME#H}" of a date); true when anything was replaced.
bool FillFieldPlaceholder(const TField& field, QTextDocument* doc, TFilledRanges* filled = nullptr);
// Nothing when the key is 0; otherwise opens the query for the key and fills the placeholders of
// all its fields three times over (so up to three occurrences of each), then closes it. The text
// of the values filled is never searched for placeholders (`filled` carries them across calls).
void FillRichEditFromQuery(TQuery& query, const QString& paramName, QTextDocument* doc, double key,
                           TFilledRanges* filled = nullptr);

// --- the module ---------------------------------------------------------------------------------

class TLibDM : public QObject
{
    Q_OBJECT
public:
    // `db` null: the main database.
    explicit TLibDM(TDatabase* db = nullptr, QObject* parent = nullptr);
    ~TLibDM() override;

    TDatabase* Database() const { return FDb; }

    // --- lookups of the template engines (one row for one key) ---
    TQuery& PerQuery() { return *FPerQuery; } // :PerNo, the person with its dictionaries' names
    TQuery& OrdQuery() { return *FOrdQuery; } // :OrdNo, the course with client and specialists
    TQuery& PsaQuery() { return *FPsaQuery; } // :PsaNo, the payment operation
    TQuery& OrgQuery() { return *FOrgQuery; } // :OrgNo, the organisation
    TQuery& VisQuery() { return *FVisQuery; } // :VisNo, the visit or contact
    TQuery& ConQuery() { return *FConQuery; } // :ConNo, the contract
    TQuery& NotQuery() { return *FNotQuery; } // :NotNo, the note
    TQuery& DotQuery() { return *FDotQuery; } // :DotNo, the template document

    // The eight lookups by group code ("PER", "ORD", ...); null for any other code.
    TQuery* LookupByGroup(const QString& group);
    // The group codes in the order engine 1 searches a field without a group.
    static const QStringList& LookupGroups();

    // --- template filling ---
    // Engine 1: every placeholder of the document is replaced, an unknown one by empty text.
    void FillRVTemplate(QTextDocument* doc, double perNo, double ordNo, double psaNo, double orgNo,
                        double visNo, double conNo, double notNo, double dotNo);
    // The same in an editor, as one undo step; the caret ends at the start.
    void FillRVTemplate(QTextEdit* edit, double perNo, double ordNo, double psaNo, double orgNo,
                        double visNo, double conNo, double notNo, double dotNo);
    // Engine 2 over TemplateContext; placeholders of unknown fields stay as they are.
    void FillRETemplate(QTextDocument* doc);
    void FillRETemplate(QTextEdit* edit);
    // Sets the person, his paying organisation and the course (visit and payment none; the
    // contract stays), then engine 2.
    void FillRETemplateOrd(QTextDocument* doc, double perNo, double ordNo);
    void FillRETemplateOrd(QTextEdit* edit, double perNo, double ordNo);

    // --- the catalogue of placeholders TEMPGROUPS ---
    // Every group rebuilt from its lookup's fields, in one transaction.
    void BuildTmgCatalog();
    // The group's rows replaced by one row per field of the query (opened for its fields when it
    // is not open): "{CODE.NAME#D}" for dates, "{CODE.NAME?}" for the rest, with the field's label.
    void BuildTmgGroup(TQuery& query, const QString& code);
    void InsTmg(const QString& code, const QString& field, const QString& label);
    // The label of a lookup field in the catalogue: the group's own label of a joined or renamed
    // column, else the column's caption without its trailing colon, else the name.
    static QString FieldLabel(const QString& code, const QString& fieldName);

private:
    QString RVValue(const QString& placeholder);

    TDatabase* FDb;
    std::unique_ptr<TQuery> FPerQuery;
    std::unique_ptr<TQuery> FOrdQuery;
    std::unique_ptr<TQuery> FPsaQuery;
    std::unique_ptr<TQuery> FOrgQuery;
    std::unique_ptr<TQuery> FVisQuery;
    std::unique_ptr<TQuery> FConQuery;
    std::unique_ptr<TQuery> FNotQuery;
    std::unique_ptr<TQuery> FDotQuery;
    std::unique_ptr<TQuery> FInsTmgQuery;
};

// The one instance, created by the main window after login (not owned here).
TLibDM* LibDM();
void SetLibDM(TLibDM* module);
