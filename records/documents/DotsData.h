#pragma once

// The rules of the documents window TDotsForm that need no window: the statements of its folder
// levels and document list, and the changes of folders, folder links and documents. Every change
// that touches several rows is one transaction.

#include <QDate>
#include <QString>
#include <QVariantMap>

class TDatabase;

struct TDotsSql
{
    QString Text;
    QVariantMap Params;
};

// One level of the folder tree below `parent` (0: the top). The project and division filters
// apply to the top level only.
struct TFolderLevelState
{
    double Parent = 0;
    bool ByCnt = false;
    double CntNo = 0;
    bool ByDiv = false;
    bool ByChild = false;
    double DivNo = 0;
};
TDotsSql BuildFolderLevelSql(const TFolderLevelState& state);

// Which rows the document list shows.
enum class TDotKinds { Templates, Documents, All };
struct TDotListState
{
    bool Private = false; // "Частные": the user's rows, else "Общие" (owner 0)
    double UserPerNo = 0;
    bool ByDate = false;
    QDate From;
    QDate To;
    TDotKinds Kinds = TDotKinds::All;
    int SearchKind = 1; // 0 by code, 1 by name (the combo's items)
    QString SearchText;
    bool ByFolder = false; // "Папка:"
    double Folder = 0;     // 0: none current, the list is empty
    // The main window's division filter, used without a folder.
    bool ByDiv = false;
    bool ByChild = false;
    double DivNo = 0;
    QString Order = QStringLiteral("DOT_DATE DESC, DOT_CODE ASC");
};
TDotsSql BuildDotListSql(const TDotListState& state);
// A column of the grid as the order, with the direction ("ASC"/"DESC"); another name gives the
// default order.
QString DotListOrder(const QString& column, const QString& direction);

// --- changes (the main database) -----------------------------------------------------------------

// The parent's counter of child folders goes up by one (in the caller's transaction).
void AddFolderChild(double parent);
// False with the warning "Удаление невозможно. ..." when the folder has sub-folders.
bool CheckNoSubfolders(double folder);
// The folder, its document links and one off its parent's counter, in one transaction. The
// folder's projects stay linked.
void DeleteFolderRows(double parent, double folder);
void RenameFolder(double folder, const QString& name);
void SetFolderDivision(double folder, double divNo);
// False when the link exists already.
bool IncludeInFolder(double folder, double dotNo);
void ExcludeFromFolder(double folder, double dotNo);
bool AttachFolderToProject(double project, double folder);
void DetachFolderFromProject(double project, double folder);
// The row and its folder links, in one transaction.
void DeleteDocumentRows(double dotNo);
