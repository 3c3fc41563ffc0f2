#pragma once

// Complex examinations: examination lists (LABLISTS), the persons examined in them (LABORATORY)
// and their value records (NOTES bound to a parameter), the lists' addressees (BASDIS) and
// projects (LLICNT). The statements of the examinations window and the rules of its commands, as
// plain functions: the windows call them and tests reach them without a screen.

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <stdexcept>
#include <utility>

class TDatabase;
class TExcelSheet;

// The rights of the examinations window.
constexpr int RightDeleteValue = 100074;        // a value record
constexpr int RightDeletePersonValues = 100075; // every value of the selected persons
constexpr int RightExportPackages = 100077;
constexpr int RightImportPackage = 100078;
constexpr int RightExcelReport = 100079;
constexpr int RightDefaultAddressee = 100100; // "ОБМЕНЫ / Адресат по умолчанию"

// A statement with its bound values.
struct TLabsSql
{
    QString Text;
    QVariantMap Params;
    // The typed ID is no number: the statement lists nothing, and the window shows this note.
    QString NotANumber;
};

// --- the three lists ----------------------------------------------------------------------------

struct TLliListState
{
    bool ByProject = false; // the navigator's "По проекту"
    double CntNo = 0;
    bool ByPeriod = false; // the period box, with both dates given
    QDate From, To;
    bool ByName = false;
    QString Name;
    bool ById = false;
    QString Id; // as typed: a whole number; empty adds no condition, another text lists nothing
    bool ByOrg = false;
    double OrgNo = 0;
    QString Order = QStringLiteral("LLI_CODE, LLI_DATE_S");
};
TLabsSql BuildLliListSql(const TLliListState& s);

struct TLabListState
{
    bool ByList = true; // "По КО": the persons of the current list, else those of the period
    double LliNo = 0;
    bool ByPeriod = false;
    QDate From, To;
    bool ByClient = false;
    double PatNo = 0;
    QString Order = QStringLiteral("PER_FULL_NAME");
};
TLabsSql BuildLabListSql(const TLabListState& s);

struct TNotListState
{
    bool ByPerson = true; // "Персона": the current person's values; "Процесс": the list's own
    double LabNo = 0;
    double LliNo = 0;
    bool ByDoc = false;
    double DocNo = 0;
    bool ByClient = false;
    double PatNo = 0;
    bool UnreadOnly = false;
    QString Order = QStringLiteral("PAS_CODE");
};
// The specialist's name comes as PER_FULL_NAME and the client's as PER_FULL_NAME_1.
TLabsSql BuildNotListSql(const TNotListState& s);

// The order a click on a column title of a level gives (0 lists, 1 persons, 2 values); empty
// when the column cannot order the level.
QString TitleOrder(int level, const QString& field);

// --- edition words ------------------------------------------------------------------------------

struct TLabsCaptions
{
    QString Window, Lists, Persons, Contents, KindWord;
    QString ListDialog;  // the caption of the list dialog
    QString NamePrefix;  // the name of a new list before its key
    QString TextCaption; // the caption over the record's rich text
    bool PeriodTicked = true;
    bool ByProject = false; // the navigator shows its projects, "По проекту" ticked
};
TLabsCaptions LabsEditionCaptions(const QString& profileCode);

// --- lines of values ----------------------------------------------------------------------------

// What "Склеить" gathers for the card entry editor's "Вставить из буфера строк".
QString& LinesBuffer();
// PAS_NAME + " " + NOTE_TITLE + CR LF for each pair.
QString CollectedLines(const QList<std::pair<QString, QString>>& nameAndValue);

// A file name made of stored values, reduced to a safe base name (no folders, no characters that
// file systems refuse); "record" when nothing is left.
QString SafeBaseName(const QString& name);

// --- the data module -----------------------------------------------------------------------------

// Every writer runs in one transaction of its own (joining an open one) and throws
// EDatabaseError on failure; a missing right throws ERightRefused before anything is written.
class TLabsDM
{
public:
    explicit TLabsDM(TDatabase* db);

    // Value records from a template form: one per parameter of the form for every list (list
    // level) or every person (person level, pairs of LAB_NO and PER_NO), each in its own
    // transaction. Returns the rows inserted. Filling twice inserts twice.
    int FillListsFromForm(const QList<double>& lliNos, double pliNo);
    int FillPersonsFromForm(const QList<std::pair<double, double>>& labAndPer, double pliNo);

    // The list with everything that is its part, in one transaction: the value records of its
    // persons (with their parameter values and attachment links), the parameter values bound to
    // its persons, its persons, its list-level value records, its addressees, the list and its
    // project links.
    void DeleteList(double lliNo);
    // For each selected row (LAB_NO and PER_NO): the value records of that row, then that
    // person's examination record in the list `lliNo` (the current list), in one transaction.
    void RemovePersons(double lliNo, const QList<std::pair<double, double>>& labAndPer);
    // Every value of the lists (list level), of the persons (person level, right 100075), or
    // one value record (right 100074); each call one transaction.
    void DeleteListValues(const QList<double>& lliNos);
    void DeletePersonValues(const QList<double>& labNos);
    void DeleteValue(double noteNo);

    // A click on an unread value: 2 becomes 1. Editing: anything not 0 becomes 0. True when a
    // row changed.
    bool MarkSeen(double noteNo);
    bool MarkRead(double noteNo);
    // "ФИО": the person's full name into the value.
    void WriteFullName(double noteNo, const QString& fullName);

    // Addressees of a list. Adding one already there says "Адресат <name> уже присутствует в
    // списке "Назначенные"" (in `message`) and writes nothing.
    bool AddAddressee(double lliNo, double basNo, const QString& basName, QString* message);
    void RemoveAddressee(double lliNo, double basNo);
    int AddresseeCount(double lliNo);

    // Projects. Including a list twice says "Список <name> уже существует в проекте N".
    bool IncludeInProject(double cntNo, const QString& cntNumber, double lliNo,
                          const QString& lliName, QString* message);
    void ExcludeFromProject(double cntNo, double lliNo);

private:
    TDatabase* FDb;
};

// The refusal of a command the user has no right to.
class ERightRefused : public std::runtime_error
{
public:
    explicit ERightRefused(int right);
    int Right;
};
// Throws ERightRefused unless the user holds the right.
void RequireRight(int right);

// --- the Excel report ----------------------------------------------------------------------------

// One value of a person's row: its parameter, type and text (a large text already as plain text).
struct TExamValue
{
    double PasNo = 0;
    int Type = 0;
    QString Text;
};
struct TExamExcelForm
{
    QString File;              // ERE_FILE
    int RowStart = 0;          // ERE_ROW_START
    QMap<double, int> Columns; // EPA_COL by EPA_PAS_NO, non-zero only
};
// The Excel form of the report (ERE_NO 100): false with the reason when it or its workbook is
// missing in the templates folder; `workbook` gets the workbook's path.
bool LoadExamExcelForm(TExamExcelForm& form, QString* workbook, QString* error);
// Fills the sheet: one inserted row per person from the form's first row, each value in its
// parameter's column (parameters without a column skipped), the template's sample row removed,
// then "Отчет подготовлен системой KV Karvelin" and the time in column 11 below.
void FillExamSheet(TExcelSheet& sheet, const TExamExcelForm& form,
                   const QList<QList<TExamValue>>& persons, const QDateTime& now);
