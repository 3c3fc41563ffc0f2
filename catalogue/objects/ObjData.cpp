/*
 * Reads, stores and deletes the rows of the OBJECTS tree, in which OBJ_OBJ_NO points to the
 * parent, and resolves the media file named by an object. Key 0 plays a double part: it is the
 * parent of the top level and also a row of its own, and in a node to be stored it means "new".
 * The checks stand apart from the writes: StoreObj does not look for a duplicate name and
 * DeleteObj does not look for references, so a caller has to ask ObjNameTaken and
 * ObjReferenceMessage first.
 */
#include "catalogue/objects/ObjData.h"

#include "core/db/Database.h"
#include "core/db/Query.h"
#include "core/db/TableKeys.h"
#include "core/lib/Messages.h"
#include "core/lib/Paths.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>
#include <QVariantMap>

namespace {

void Bind(TQuery& q, const QVariantMap& params)
{
    for (auto it = params.begin(); it != params.end(); ++it)
        q.SetParam(it.key(), it.value());
}

// The statement must name its key :ObjNo. It is set once even where the text uses it twice, as the
// ORDJOB check does.
bool Exists(TDatabase& db, const QString& sql, qint64 key)
{
    TQuery q(&db);
    q.SetSql(sql);
    q.SetParam(QStringLiteral("ObjNo"), key);
    q.Open();
    return !q.Eof();
}

// Needs the five OBJ_ columns in the open query and reads its current row. HasChildren is not
// filled here; ObjChildren sets it, ReadObj does not.
TObjNode NodeOf(TQuery& q)
{
    TObjNode n;
    n.No = q.FieldByName(QStringLiteral("OBJ_NO")).AsLargeInt();
    n.Parent = q.FieldByName(QStringLiteral("OBJ_OBJ_NO")).AsLargeInt();
    n.Code = q.FieldByName(QStringLiteral("OBJ_CODE")).AsString();
    n.Name = q.FieldByName(QStringLiteral("OBJ_NAME")).AsString();
    n.FileName = q.FieldByName(QStringLiteral("OBJ_FILENAME")).AsString();
    return n;
}

} // namespace

QList<TObjNode> ObjChildren(TDatabase& db, qint64 parent)
{
    // Object 0 is its own parent: it stands at the top level and has no children of its own.
    TQuery q(&db);
    // Self-references are kept out in both places. For parent 7, a row 7 pointing to itself is not
    // listed as its own child, nor counted in CHILD_ROWS. For parent 0 the exception "OBJ_NO = 0"
    // lets object 0 appear among the top-level rows.
    q.SetSql(QStringLiteral(
        "select O.OBJ_NO, O.OBJ_OBJ_NO, O.OBJ_CODE, O.OBJ_NAME, O.OBJ_FILENAME, "
        "(select COUNT(*) from OBJECTS C where (C.OBJ_OBJ_NO = O.OBJ_NO) and (C.OBJ_NO <> "
        "O.OBJ_NO)) as CHILD_ROWS "
        "from OBJECTS O where (O.OBJ_OBJ_NO = :ParentNo) and ((O.OBJ_NO <> :ParentNo) or "
        "(O.OBJ_NO = 0)) order by O.OBJ_NAME, O.OBJ_NO"));
    q.SetParam(QStringLiteral("ParentNo"), parent);
    QList<TObjNode> out;
    for (q.Open(); !q.Eof(); q.Next()) {
        TObjNode n = NodeOf(q);
        // The count for object 0 covers the whole top level, whose parent is 0 too. Without the
        // test a tree would offer the top level again beneath that object.
        n.HasChildren = n.No != 0 && q.FieldByName(QStringLiteral("CHILD_ROWS")).AsInteger() > 0;
        out << n;
    }
    return out;
}

TObjNode ReadObj(TDatabase& db, qint64 objNo)
{
    TQuery q(&db);
    q.SetSql(QStringLiteral("select * from OBJECTS where OBJ_NO = :UdiNo"));
    q.SetParam(QStringLiteral("UdiNo"), objNo);
    q.Open();
    return q.Eof() ? TObjNode() : NodeOf(q);
}

// Inserts when No is 0 and writes the new key back into the caller's node; otherwise updates. An
// update leaves the parent alone, so n.Parent matters only for a new object. Texts are trimmed on
// their way to the database, while the node keeps them as given.
void StoreObj(TDatabase& db, TObjNode& n)
{
    const bool insert = n.No == 0;
    if (insert)
        n.No = NewTableKeyOn(db, ObjectsTableNo);
    TQuery q(&db);
    q.SetSql(insert ? QStringLiteral("insert into OBJECTS (OBJ_NO, OBJ_OBJ_NO, OBJ_CODE, OBJ_NAME, "
                                     "OBJ_FILENAME, OBJ_CHILDS) values (:No, :Parent, :Code, "
                                     ":Name, :File, 0)")
                    : QStringLiteral("update OBJECTS set OBJ_CODE = :Code, OBJ_NAME = :Name, "
                                     "OBJ_FILENAME = :File where OBJ_NO = :No"));
    Bind(q, {{QStringLiteral("No"), n.No},
             {QStringLiteral("Parent"), n.Parent},
             {QStringLiteral("Code"), n.Code.trimmed()},
             {QStringLiteral("Name"), n.Name.trimmed()},
             {QStringLiteral("File"), n.FileName.trimmed()}});
    q.ExecSql();
}

// The name is trimmed as StoreObj trims it, so the comparison is with the stored form. Passing the
// object's own key keeps it from matching itself.
bool ObjNameTaken(TDatabase& db, const QString& name, qint64 exceptNo)
{
    TQuery q(&db);
    q.SetSql(QStringLiteral(
        "select OBJ_NO from OBJECTS where (OBJ_NAME = :Name) and (OBJ_NO <> :ExceptNo)"));
    Bind(q, {{QStringLiteral("Name"), name.trimmed()}, {QStringLiteral("ExceptNo"), exceptNo}});
    q.Open();
    return !q.Eof();
}

// Runs the checks in order and returns the message of the first that finds a row; empty means none
// did. A new check also needs its text in AddObjMessages. The last one skips an object that is its
// own parent, which would otherwise count as its own child.
QString ObjReferenceMessage(TDatabase& db, qint64 objNo)
{
    static const QList<std::pair<const char*, int>> checks{
        {"select ODI_NO from ORDDIA where ODI_OBJ_NO = :ObjNo", 1274},
        {"select OJB_NO from ORDJOB where (OJB_OBJ_NO = :ObjNo) or (OJB_OBJ_NO1 = :ObjNo)", 1275},
        {"select DIA_NO from DIAGNOSES where DIA_OBJ_NO = :ObjNo", 1276},
        {"select PAS_NO from PARAMETERS where PAS_OBJ_NO = :ObjNo", 1277},
        {"select OPA_NO from ORDPAS where OPA_OBJ_NO = :ObjNo", 1278},
        {"select OBJ_NO from OBJECTS where (OBJ_OBJ_NO = :ObjNo) and (OBJ_NO <> :ObjNo)", 1279},
    };
    for (const auto& [sql, message] : checks)
        if (Exists(db, QLatin1String(sql), objNo))
            return GetMes(message);
    return {};
}

void DeleteObj(TDatabase& db, qint64 objNo)
{
    TQuery q(&db);
    q.SetSql(QStringLiteral("delete from OBJECTS where OBJ_NO = :ObjNo"));
    q.SetParam(QStringLiteral("ObjNo"), objNo);
    q.ExecSql();
}

QString ObjectNameOf(TDatabase& db, qint64 objNo)
{
    // Here 0 means "no object". Without this test the name of the real row 0 would be returned.
    if (objNo == 0)
        return {};
    return ReadObj(db, objNo).Name;
}

// Gives an absolute path, or an empty string when the name is refused. A bare name such as
// "knee.png" is looked for in the graphics folder; a name with a slash or backslash is taken as a
// path in itself. Either way the path has to pass PathInsideFolders.
QString ObjMediaPath(const QString& fileName, const QString& graphicsDir)
{
    const QString name = fileName.trimmed();
    if (name.isEmpty() || graphicsDir.isEmpty())
        return {};
    const QUrl url(name);
    if (url.scheme().size() > 1) // "http:", "file:"; a drive letter "C:" has one character
        return {};
    const bool bare = !name.contains(u'/') && !name.contains(u'\\');
    const QString path = bare ? QDir(graphicsDir).filePath(name) : QDir::fromNativeSeparators(name);
    if (!PathInsideFolders(path, {graphicsDir}))
        return {};
    return QFileInfo(path).absoluteFilePath();
}

// Has to run before these numbers are looked up. 1269 with 1270, and 1271 with 1272, are two
// halves of one question, with the object's name between them.
void AddObjMessages()
{
    AddBuiltInMessages({
        {1268, "Укажите наименование объекта."},
        {1269, "Объект с наименованием <"},
        {1270, "> уже есть в справочнике. Сохранить еще один?"},
        {1271, "Другой объект с наименованием <"},
        {1272, "> уже есть в справочнике. Сохранить изменения?"},
        {1273, "Удалить объект?"},
        {1274, "Удаление невозможно: объект указан в диагнозах курсов лечения."},
        {1275, "Удаление невозможно: объект указан в услугах курсов лечения."},
        {1276, "Удаление невозможно: объект указан в справочнике диагнозов."},
        {1277, "Удаление невозможно: объект указан в справочнике параметров."},
        {1278, "Удаление невозможно: объект указан в параметрах курсов лечения."},
        {1279, "Удаление невозможно: у объекта есть подобъекты."},
        {1280, "Выберите объект, рядом с которым или в который добавляется новый."},
        {1281, "Выберите объект для изменения."},
        {1282, "Выберите объект для удаления."},
    });
}
