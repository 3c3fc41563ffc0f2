#pragma once

// The objects of work (OBJECTS): a tree of teeth and other things that services, diagnoses and
// parameters are attached to. Reads of one level, the record writes, the delete rules and where
// an object's media file is looked for.

#include <QList>
#include <QString>
#include <QStringList>

class TDatabase;

constexpr int ObjectsTableNo = 136;

struct TObjNode
{
    qint64 No = 0;
    qint64 Parent = 0;
    QString Code;
    QString Name;
    QString FileName;
    // Whether child rows exist now (OBJ_CHILDS is not kept current by anyone, so the rows decide).
    bool HasChildren = false;
};

// The children of one parent (0: the top level, object 0 "=" included), by name.
QList<TObjNode> ObjChildren(TDatabase& db, qint64 parent);
TObjNode ReadObj(TDatabase& db, qint64 objNo);
// Inserts (No == 0: a new key is drawn into it) or updates code, name and file name.
void StoreObj(TDatabase& db, TObjNode& node);
// Another object with this name (exceptNo: the object being edited).
bool ObjNameTaken(TDatabase& db, const QString& name, qint64 exceptNo = 0);
// The refusal to delete (messages 1274 to 1279, first reference found), empty when free.
QString ObjReferenceMessage(TDatabase& db, qint64 objNo);
void DeleteObj(TDatabase& db, qint64 objNo);
QString ObjectNameOf(TDatabase& db, qint64 objNo);

// The local file a media name stands for: a bare name inside the graphics folder, a name with a
// folder as it is, but only when it lies inside the graphics folder. Empty when the name is
// empty, a URL, or points outside the folder (the player is never handed anything else).
QString ObjMediaPath(const QString& fileName, const QString& graphicsDir);

void AddObjMessages();
