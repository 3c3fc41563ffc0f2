#pragma once

// The navigator's work on the database, without widgets: divisions (insert and edit through the
// division editor, rename, delete with its reference checks, moves with the closure rebuild) and
// the projects list walked one level at a time (insert, edit, delete, cut and paste).
//
// Counters of the trees (DIV_CHILDS, CNT_CHILDS) change in the same transaction as the rows they
// count; a move into the moved node's own subtree is refused.

#include "core/lib/BaseLibEdit.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class TDatabase;
class TQuery;

// --- divisions -----------------------------------------------------------------------------------
// The division editor (TDivTwoForm unless a test puts another in its place).
TEditorFactory DivisionEditor();
void SetDivisionEditor(TEditorFactory editor); // empty: the division editor again

// Right 100042: the divisions may be looked at, not changed. Every write below refuses then, with
// ReadOnlyDivisionsText.
bool DivisionsReadOnly();
extern const QString ReadOnlyDivisionsText;

// Inserts a division below `parent` through the editor; on success the parent's counter grows by
// one and the closure rows of the new division are added, in the editor's transaction.
// `newKey` receives the new division's key.
bool InsDivRecord(double parent, double* newKey = nullptr);
bool UpdDivRecord(double key);
// Renames a division in place; an empty name is refused (false).
bool RenameDiv(double key, const QString& name);
// The reference checks in their order; the first that finds rows shows its message.
bool CanDelDiv(double key);
// Asks, then deletes the division with its rooms and closure rows and lowers the parent's
// counter. False when refused, not confirmed, or the key is 0.
bool DelDiv(double parent, double key, const QString& name);
// Moves a division below `newParent` (0: to the top), with both counters and the closure rebuilt
// in one transaction. Refused with a message when `newParent` is the division or lies below it.
bool MoveDiv(double divNo, double newParent);
extern const QString MoveIntoOwnSubtreeText;

// --- projects
// -------------------------------------------------------------------------------------- The
// project editor on the CONTRACTS row of type 2; the contracts subsystem registers its own.
TEditorFactory ProjectEditor();
void SetProjectEditor(TEditorFactory editor); // empty: the plain stand-in editor again

// The projects list of the navigator: one level of the projects tree at a time, with the ".."
// row (CNT_NO -1) below the top.
class TConList : public QObject
{
    Q_OBJECT
public:
    explicit TConList(TDatabase* db, QObject* parent = nullptr);
    ~TConList() override;

    TQuery& TabConQuery() { return *FQuery; }
    double ConLevel = 0; // 0: the top
    double ConPrevLevel = 0;
    QStringList ConPath;
    double CutConNo = 0;
    bool HasCut = false;

    // Reopens the level, keeping the current project.
    void RefreshCon();
    double CurrentNo();
    QString CurrentName();
    bool OnDotDotRow();
    // The path panel: " > " + each name + " > " + the current row's name ("..": the ".." row).
    QString PathText();

    // Into the current project's level; nothing on the ".." row or an empty level.
    void Down();
    // To the parent level; nothing at the top.
    void Up();
    // A double click: up on the ".." row, down elsewhere.
    void Step();

    // Through the project editor; the counters of the shown level's project follow.
    bool Insert();
    bool Edit();
    // Asks, then deletes the current project (refused when it has sub-projects or rows refer to
    // it).
    bool Delete();
    bool CanDelCon(double key);
    // Remembers the current project for a paste; false (with a message) without one.
    bool Cut();
    // Moves the cut project to the shown level; refused into its own subtree.
    bool Paste();

private:
    TDatabase* FDb;
    std::unique_ptr<TQuery> FQuery;
};
