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

#include <QDateTime>
#include <QHash>
#include <QList>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

class QLineEdit;
class QTextDocument;
class QTextEdit;
class QWidget;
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

    // --- lookups by key (LibLookups.cpp) ---
    // Each opens its query for the key, copies and closes; a key without a row gives empty texts
    // and zeros. A "control" is any text control (SetControlText, Pickers.h); null is ignored.
    void GetPerAddress(QWidget* address, QWidget* city, QString& fullName, double& cabNo,
                       double perNo);
    void GetPerPhones(QWidget* phone1, QWidget* phone2, QWidget* phone3, QWidget* phone4,
                      QString& fullName, double perNo);
    // Last name, then " F." and " S." for a first and second name that are not empty.
    void GetPerInitials(QString& text, double perNo);
    QString GetPerInitials(double perNo);
    void GetPerMedCard(QString& text, double perNo);
    // The client's name, birth date and address in the x-ray database, by its key there. The
    // table and column names come from the settings (RvgPatsTable, ...) and are used only when
    // they exist in that database; the key is bound. Empty when the link is off or not found.
    void GetPerRVGName(const QString& externalKey, QString& text);
    void GetOrgByNo(QWidget* code, QWidget* address, QString& name, QWidget* city, double orgNo);
    void GetTerByNo(QWidget* code, QString& name, double terrNo);
    void GetStsByNo(QWidget* code, QString& text, double stsNo);
    void GetDocTypeByNo(QWidget* code, int& serMax, QString& name, int& numMax, double dtpsNo);
    void GetDiaByNo(QWidget* code, int& color, QString& text, double diaNo);
    void GetPasByNo(QWidget* code, int& color, QString& name, QString& type, double pasNo);
    void GetJobByNo(QWidget* code, QString& name, double jobNo);
    void GetTrfByNo(QString& code, QString& name, double trfNo);
    void GetPmtByNo(QString& code, QString& name, double pmtNo);
    double GetCurByNo(QWidget* name, QWidget* denote, double curNo); // returns CUR_RATE_USD
    void GetCabByNo(QWidget* code, QString& name, double cabNo);
    void GetDivByNo(QWidget* code, QString& schStr, QString& name, double divNo);
    void GetStfByNo(QWidget* unit, QString& name, double stfNo);
    void GetObjByNo(QWidget* code, QString& name, double objNo);
    void GetDisByNo(QWidget* code, QString& name, double disNo);
    // Returns the client key; the client's name, the specialist and the course through the outs.
    double GetVisPat(QString& patName, double& docNo, double& ordNo, double visNo);
    // The room of the specialist's first reception that day (by start); 0 when none.
    double GetDocCab(double docNo, const QDate& date);
    // The parent object; 0 for a key below 0.001 (without a query).
    double GetObjParent(double objNo);

    // --- lookups by code: the key goes to `key` (0 when the code is unknown) ---
    void GetOrgByCode(const QString& code, double& key, QString& name, QWidget* city,
                      QWidget* address);
    void GetDocTypeByCode(const QString& code, double& key, QString& name, int& numMax,
                          int& serMax);
    void GetJobByCode(const QString& code, double& key, QString& name);
    void GetJobNoByCode(const QString& code, double& key, QString& name);
    void GetDiaByCode(const QString& code, double& key, QString& text);
    void GetObjByCode(const QString& code, double& key, QString& name);
    // The first price row of the service in the tariff (any tariff when trfNo is 0).
    void GetJobPrcByCode(const QString& code, double& key, QString& name, double& rate,
                         double& price, double trfNo);
    // Returns the price's currency; 0 (and price and rate 0) when the service has no price there.
    double GetJobPrcByNo(double& price, double& rate, double jobNo, double trfNo);

    // --- pickers (Pickers.h): the chosen key, or 0 with the control unchanged on cancel ---
    double SelectPat(QWidget* edit, double orgNo = 0);
    double SelectDoc(QWidget* edit);
    // The data-aware forms: the text is set as if typed, so the field binder stores it.
    double SelectDocDB(QLineEdit* edit);
    double SelectOrg(QWidget* edit);
    double SelectCountry(QWidget* nameEdit, QWidget* codeControl);
    double SelectCountryDB(QLineEdit* nameEdit, QWidget* codeControl);

    // --- queries other windows use directly (one per name; parameters as named in the text) ---
    TQuery& ExistQuery();     // empty: the caller sets the text
    TQuery& PsaNalQuery();    // :PerNo, SUM_SALDO_USD, SUM_SALDO_RUB of cash operations
    TQuery& PsaBnlQuery();    // :PerNo, the same of operations through organisations
    TQuery& PsaSumNalQuery(); // :PerNo, SUM_USD, SUM_RUB of the cash debits
    TQuery& TabDiscQuery();   // :PliNo, the discount bands of a parameter list
    TQuery& PerNalQuery();    // recalculates PER_SALDO_RUB of every person
    TQuery& PerBnlQuery();    // recalculates PER_SALDO_USD (paid through organisations)
    // Possible duplicates: :APerLasName, :APerFirName, :APerSecName (upper case).
    TQuery& ExistPerQuery();
    TQuery& ExistFamQuery();    // :APerLasName
    TQuery& ExistBdiQuery();    // :ATabKey, :ABasNo, :ATabNo
    TQuery& InsParQuery();      // a new batch (PARTY): :ParNo, :ParDateL, ... :ParNote
    TQuery& ChgStfPriceQuery(); // :OrdCurNo, :OrdNo
    // Rows of a course's examinations from a parameter list; returns the rows inserted.
    int InsNots(double ordNo, double patNo, double docNo, double labNo, double lliNo, double pliNo);
    // Opening balances: one "Перенос сальдо" operation per person; returns the rows inserted.
    int InsPsaSaldo();
    // The consumption of all material norms of a course's lines; returns the rows inserted.
    int AddOsf(double ordNo, double patNo, double pmtNo);
    // Copies a movement into a new row for a batch with the batch's price; the quantity goes into
    // issue and consumption (Gio), issue (Giv) or consumption (Out).
    void CopyGio(double osfNo, double osfNoNew, double parNo, double quantity);
    void CopyGiv(double osfNo, double osfNoNew, double parNo, double quantity);
    void CopyOut(double osfNo, double osfNoNew, double parNo, double quantity);

    // --- writers (LibWriters.cpp) ---
    // One material line per norm of the service (JOBSTF), in the caller's transaction; the
    // quantity goes into consumption (Out), issue and consumption (Gio) or issue (Giv). Returns
    // the rows inserted.
    int InsOsfOut(const QDateTime& date, double osbNo, double warNo, double docNo, double cabNo,
                  double pmtNo, double jobNo);
    int InsOsfGio(const QDateTime& date, double osbNo, double warNo, double docNo, double cabNo,
                  double pmtNo, double jobNo);
    int InsOsfGiv(const QDateTime& date, double osbNo, double warNo, double docNo, double cabNo,
                  double pmtNo, double jobNo);
    // A course line with a new key (returned through newKey); the coefficient goes into all five
    // coefficient columns. In the caller's transaction.
    void InsOjb(double& newKey, double ordNo, double patNo, double objNo, double odiNo,
                double diaNo, double jobNo, double quantity, double ko, double cntNo);
    // Reprices the contract's lines that are not checked to the tariff's price in the currency.
    // Lines whose service has no price in the tariff keep their price, tariff and currency; their
    // keys go to `unpriced` and a warning names them. False (with the message) on an error, which
    // undoes the repricing alone.
    bool ChgDogPrice(double cntNo, double trfNo, double curNo, QList<double>* unpriced = nullptr);
    // Group membership of a material; each in its own transaction unless one is open.
    void InsStfLis(TDatabase* db, double stfNo, double sliNo);
    void DelStfLis(TDatabase* db, double stfNo, double sliNo);
    // Stores a file's content in FILES. A name stored already is stored again only when `ask` is
    // set and the user says Yes. An unreadable file, a name longer than its column and any
    // database error are reported (message) and give false, with nothing written.
    bool SaveFileData(const QString& fileName, double& key, bool ask, TDatabase* db = nullptr);
    // Registers a file without content under the given key ("FIZI" pictures, "FILE" files).
    bool SaveFileLink(const QString& fileName, const QString& type, bool ask, TDatabase* db,
                      double key, const QString& extension);
    // A person's contract attachment; date invalid: none. False (message 730) on a database
    // error, which undoes the change alone.
    bool SetPerOnOff(const QString& contract, double perNo, double orgNo, double trfNo,
                     const QDate& date);
    // Recalculates the task states of a period (VISSTATEPROC), with the wait window.
    void CalcVisStates(TDatabase* db, const QDateTime& start, const QDateTime& finish);

    // --- document templates (DotParams.h), with the templates folder of the settings ---
    // False when the template has no file (or a refused one); the outputs then stay as they were.
    bool GetDotParams(QString& path, QString& name, int& orientation, int& paperCode, double dotNo);
    double SelectDot(QString& path, QString& name, int& orientation, int& paperCode);
    void PrintRtfFile(const QString& fileName, int paperCode, int copies, int orientation);
    // Opens the file in the KV editor filled from TemplateContext (a record key above 100);
    // otherwise message 743.
    void EditDotFile(const QString& fileName, double recordKey);

    // --- audit (BaseData.h) ---
    void InsLog(const QString& table, const QString& action, const QDateTime& date, double tabNo,
                double userNo, double patNo, double docNo, double ordNo, double orgNo,
                const QString& note, int funNo);

private:
    TQuery& Named(const QString& name);
    int CopyOsfRows(const QString& quantityColumns, const QDateTime& date, double osbNo,
                    double warNo, double docNo, double cabNo, double pmtNo, double jobNo);
    void CopyOsf(const QString& quantityColumns, double osfNo, double osfNoNew, double parNo,
                 double quantity);
    bool StoreFileRow(const QString& fileName, double& key, bool drawKey, const QString& type,
                      const QString& extension, bool withData, bool ask, TDatabase* db);
    std::unordered_map<std::string, std::unique_ptr<TQuery>> FNamed;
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

// Recalculates the task states of a period (the stored procedure VISSTATEPROC), installed by the
// schema module, which holds it.
using TVisStateProc =
    std::function<void(TDatabase& db, const QDateTime& start, const QDateTime& finish)>;
TVisStateProc SetVisStateProc(TVisStateProc proc);

// The KV editor of the documents subsystem, which installs it: opens a template file and fills
// its placeholders from TemplateContext.
using TDotFileEditor = std::function<void(const QString& fileName)>;
TDotFileEditor SetDotFileEditor(TDotFileEditor editor);

// The client table of the x-ray database and its columns, as the settings name them.
struct TRvgLink
{
    QString Table;
    QString Key;
    QString LasName;
    QString FirName;
    QString SecName; // optional
    QString BirName; // optional; "DATE" (any case) means none
    QString AddName; // optional
};
// "Last First [Second][, birth][, address]" of the client with the key; empty when the table or
// a required column does not exist there (an optional column that does not exist is left out),
// or when no row has the key, which is bound.
QString RvgClientName(TDatabase& db, const TRvgLink& link, const QString& externalKey);

// The one instance, created by the main window after login (not owned here).
TLibDM* LibDM();
void SetLibDM(TLibDM* module);
