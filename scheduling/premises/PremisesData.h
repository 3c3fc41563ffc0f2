#pragma once

// The premises tree (CABINETS): floors or zones (level 0, parent -1), rooms (level 1, parent the
// floor) and places (level 2, parent the room); the links of rooms to divisions (DIVCAB, one row
// per pair); the plan files of the plans folder; the deletes, copies and text imports of the
// premises plan window. Every write here refuses a user who holds the read-only right of the
// premises plan.

#include <QString>
#include <QStringList>

#include <functional>
#include <stdexcept>

class TDatabase;

// Rights.
constexpr int PremisesReadOnlyRight = 100043; // "ДОСТУП / ПЛАН ПОМЕЩЕНИЙ / Только чтение"
constexpr int AllServicesRight = 100022; // "ДОСТУП / Доступ руководителя ко всем службам"

// Levels and kinds of rows.
constexpr int FloorLevel = 0;
constexpr int RoomLevel = 1;
constexpr int PlaceLevel = 2;

// A write refused by the read-only right.
class EPremisesReadOnly : public std::runtime_error
{
public:
    EPremisesReadOnly();
};
// True when the user may change the premises.
bool PremisesWritable();
// Throws EPremisesReadOnly when the user may not.
void RequirePremisesWrite();

// --- plan files ---------------------------------------------------------------------------------
// The plans folder (the general setting, else "_Графика" under the user's data folder), ending in
// a separator.
QString PlansFolder();
// True for the kinds of file the plans folder holds: .svg, .bmp, .jpg, .jpeg, .png, .avi.
bool PlanFileKindAllowed(const QString& fileName);
// The full path of a stored file name inside the folder; an old ".fxd" plan name is read as the
// ".svg" of the same name. Empty when the name leaves the folder, names a folder, or is of
// another kind.
QString PlanFilePath(const QString& folder, const QString& storedName);
// A file chosen by the user: inside the folder its name relative to it is returned; elsewhere it
// is copied in (an existing file of the same name is kept and the copy gets a free name). Empty,
// with `error` set, when the kind is not allowed or the copy failed.
QString AdoptPlanFile(const QString& folder, const QString& chosenPath, QString* error = nullptr);

// --- the tree -----------------------------------------------------------------------------------
struct TNewRoomPreset
{
    int Level = FloorLevel;
    double Parent = -1;
};
// A new row of the level: a floor under -1, a room under the current floor, a place under the
// current room.
TNewRoomPreset NewRoomPreset(int level, double floorNo, double roomNo);

// The columns that refer to a row of the tree, other than the tree's own parent column and the
// division links, which go with the row.
struct TCabReference
{
    QString Table;
    QString Column;
    QString Message;
};
const QList<TCabReference>& CabinetReferences();
// The message of the first table that refers to the row (tables this database lacks are
// skipped); empty when nothing refers.
QString RoomReferenceMessage(TDatabase* db, double cabNo);
// Deletes the row and its division links in one transaction after checking every reference;
// false with the refusal's text when something refers to it.
bool DeleteRoom(TDatabase* db, double cabNo, QString* refusal);

// Division links. Attach returns false when the pair exists already.
bool AttachRoomToDivision(TDatabase* db, double divNo, double cabNo);
void DetachRoomFromDivision(TDatabase* db, double divNo, double cabNo);

// A copy of a room with its places under the floor, named "Копия " + the copied room's name; code,
// division, type, level and colour are copied, the plan binding and descriptions are not. One
// transaction; returns the new room's key.
double PasteRoom(TDatabase* db, double copiedNo, double floorNo);

// --- text imports -------------------------------------------------------------------------------
// The code of an imported room: the number and a letter А, Б, В, Г directly, any other letter after
// ".".
QString ImportRoomCode(const QString& number, const QString& letter);

struct TImportReport
{
    int Processed = 0;   // lines looked at, skipped ones included
    int Written = 0;     // rows written
    QStringList Skipped; // one text per refused line
};
// The answer for a room whose name exists already: 1 add, 2 skip, 0 skip (cancel).
using TDuplicateQuestion = std::function<int(const QString& name)>;

// Line i of each box goes with line i of the others; a missing line is empty. Each import reads
// every line first and writes in one transaction (nothing is written when a statement fails).
TImportReport ImportRooms(TDatabase* db, const QStringList& names, const QStringList& numbers,
                          const QStringList& letters, double floorNo,
                          const TDuplicateQuestion& askDuplicate);
// Materials by full name (created once, in the group when one is given) and issues of the
// quantity to the room from store 100; a quantity that is no number refuses its line.
TImportReport ImportEquipment(TDatabase* db, const QStringList& names,
                              const QStringList& quantities, double groupNo, double roomNo);
TImportReport ImportNotes(TDatabase* db, const QStringList& lines, double roomNo);
// "Обработано N записей", with the refused lines after it.
QString ImportReportText(const TImportReport& report);

// --- visit icons of a date ----------------------------------------------------------------------
class TQuery;
class QDate;
// The visits of a room shown as icons on the date, ordered by visit type code: bookings (planned
// stay covering the date or starting the next day, no fact start) when `booking`, stays (fact stay
// covering the date) when `stay`, every visit of the room when neither.
void PrepareVisitIconsQuery(TQuery& query, const QDate& date, bool booking, bool stay,
                            double cabNo);
// The icon name of a visit: "Информация по заселению" becomes "Женщина" or "Мужчина" by the
// person's sex; any other name stays.
QString VisitIconName(const QString& typeIcon, const QString& personSex);
