#pragma once

// The rules of card entries (NOTES), their parameter values (ORDPAS) and attachments (FILINN
// links to FILES) that the editors, the client card's records page and the storage share. Plain
// functions: the windows call them, and tests reach them without a screen.

#include "core/lib/BaseLibEdit.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <optional>

class TDatabase;
class TSheetData;

// A statement with its bound values, as the list builders give it.
struct TSqlText
{
    QString Sql;
    QVariantMap Params;
    // A typed number of the filters that is none: the statement lists nothing, and the window
    // shows this note.
    QString NotANumber;
};

// --- new entries
// -----------------------------------------------------------------------------------

// What an opener hands the card entry editor (the hand-over of the edit module) and what the
// editor needs to know of the user.
struct TNewNoteInput
{
    double PerNo = 0;
    double OrgNo = 0;
    double OrdNo = 0;
    double DocNo = 0; // 0: the user's own person
    double LabNo = 0;
    QString Kind;     // "Txt", "Tab", "Txb"; anything else leaves the text view
    int OptPasNo = 0; // the user's "Тип шаблона"
    double UserPerNo = 0;
    bool NoCourseBan = false; // right 100070
    QDate Today;
};

// The first values of a new entry and what the editor must say or do about them.
struct TNewNoteValues
{
    QDate Date;
    QString Type = QStringLiteral("Z");
    int Unread = 0;
    int View = 1;
    double PerNo = 0, OrgNo = 0, OrdNo = 0, DocNo = 0, LabNo = 0, PasNo = 0;
    bool AskForTemplateType = false; // "Тип шаблона" is not set: the editor says so
    bool OnlyCancel = false;         // right 100070 without a course: only Cancel is left
};
TNewNoteValues NewNoteValues(const TNewNoteInput& in);

// A folder of the general settings (PRE_IMP_DIR, PRE_EXP_DIR) as the settings module last read
// it; empty when there is none.
QString GeneralSettingsFolder(const QString& column);
inline QString ImportFolder()
{
    return GeneralSettingsFolder(QStringLiteral("PRE_IMP_DIR"));
}

// "Показывать в записях": ticked for the kinds the records lists show ("Z" entries and "F"
// registered files). A tick gives back the entry's own shown kind (`shownKind`, "Z" or "F"); an
// untick gives "-".
bool ShownInRecords(const QString& kind);
QString KindOfShowBox(bool checked, const QString& shownKind);

// The view boxes from NOTE_VIEW (1 text, 2 table, 3 both; other values leave them) and back.
void ViewBoxes(int view, bool& text, bool& table);
int ViewOfBoxes(bool text, bool table, int previous);

// --- values --------------------------------------------------------------------------------------

// "З2", "З1", "С", "Т", "Ч", "Д" by PAS_TYPE; empty for another type.
QString PasTypeCalc(int type);
// The text a value shows in the tables by its parameter's type.
QString ValueText(int type, const QVariant& text, const QVariant& number, const QVariant& date);
// A number value outside its parameter's bounds (an empty bound is no bound).
bool ValueOutOfRange(int type, const QVariant& number, const QVariant& min, const QVariant& max);

// The value table of an entry (its ORDPAS rows with parameter, form row, unit and Excel cell).
TSqlText OpaListSql(double noteNo,
                    const QString& order = QStringLiteral("PAS_CODE, PIL_ROW, EPA_ROW"));

// A cell text as the value import cleans it: for a string the first "," becomes "."; the first
// two "*" become blanks; trimmed; then the form row's cut: the character at the first occurrence
// of `skip` is removed, and with c1 or c2 set the characters c1..c2 (1-based) are kept.
QString CleanImportedValue(int type, const QString& cell, int c1, int c2, const QString& skip);

struct TImportReport
{
    int Written = 0;
    int SkippedNoCell = 0; // rows whose form row names no Excel cell
    int SkippedEmpty = 0;  // empty cells
    QStringList Errors;    // cells that could not be taken, with their place
};
// Writes the values found in the sheet into the entry's value rows, all in one transaction (a
// number cell that is no number is reported, and the others are written).
TImportReport ImportValuesFromSheet(double noteNo, const TSheetData& sheet);

// --- texts of notes ------------------------------------------------------------------------------

// The password of the notes' encoding (a setting, "8k40962" unless configured).
QString NotePassword();
// Base64 of the text's cp1251 bytes, as old notes were written. False (with the reason) when the
// result would not fit NOTE_NOTE (255 characters); the text is then not to be changed.
bool EncodeNoteText(const QString& text, QString& encoded, QString* reason = nullptr);
// The cp1251 text of a Base64 note. False (with a warning text) when it is not Base64.
bool DecodeNoteText(const QString& text, QString& decoded, QString* reason = nullptr);

// --- deletes, each in one transaction
// --------------------------------------------------------------

// A stored file with every link of it; returns FIL_NAME_SHORT (empty when no row).
QString DeleteStoredFile(double filNo);
// An entry with its values and its attachment links.
void DeleteNote(double noteNo);
// An examination with its entries and their values and links.
void DeleteExamination(double labNo);
// What the Cancel of a new entry leaves when a child editor's commit (a value's OK, a new client
// from the picker) made the entry durable part-way: nothing of what the window wrote (`written`,
// the rows its edit step noted). The entry goes with its values and attachment links, the stored
// files that were its alone (made for it), and the scan archives of those files in `docsFolder`,
// removed when this work is stored. Where another workstation added or changed a value or an
// attachment link of the entry, or the entry itself, nothing goes: the entry stays whole and the
// user is told. Joins the caller's transaction.
void RemoveCancelledNote(TDatabase& db, double noteNo, const QString& docsFolder,
                         const TWrittenRows& written);

// Whether right 100084 forbids changing a record dated `date` (before the server's today).
bool BackdatedLocked(const QDateTime& date);

// The index of the stored files' paths is the schema's (on SQLite the trigram full-text table
// FIL_SEARCH kept in step with FILES by triggers, on PostgreSQL a trigram index where the
// extension is installed). Whether FIL_SEARCH is there with its triggers for the storage's "Имя:"
// search, asked of the catalogue once per connection.
bool FilesSearchIndexed(TDatabase* db);
