#pragma once

#include <QDialog>
#include <QString>
#include <QVariantMap>

class QLineEdit;
class QTreeWidget;
class QTreeWidgetItem;

// One division as a tree node carries it.
struct TDivRec
{
    double DivNo = 0;
    double DivDivNo = 0;
    QString Code;
    QString Name;
    int Childs = 0;
    int Color = 0;
};

// The lazily loaded divisions tree that the navigator and the picker share: a level is loaded
// with "select * from DIVISIONS where <condition> order by DIV_CODE", one node per row captioned
// with its name; a row with children gets the placeholder child "New Item" until it is expanded.
namespace DivTree {
inline const QString Placeholder = QStringLiteral("New Item");
// Adds the rows of one level under `parent` (null: at the root). `where` is a condition on
// DIVISIONS with bound `params`.
void LoadLevel(QTreeWidget* tree, QTreeWidgetItem* parent, const QString& where,
               const QVariantMap& params);
// The first level: the top divisions with right 100022, else the user's own division.
void LoadRoot(QTreeWidget* tree, bool allDivisions, double ownDivNo);
// Replaces the placeholder of an expanded node with its children; nothing when loaded already.
// True when it loaded.
bool ExpandNode(QTreeWidgetItem* item);
bool IsPlaceholder(const QTreeWidgetItem* item);
TDivRec Rec(const QTreeWidgetItem* item);
void SetRec(QTreeWidgetItem* item, const TDivRec& rec);
QTreeWidgetItem* FindNode(QTreeWidget* tree, double divNo); // among the loaded nodes
// Moves a node among its loaded siblings to its place by code, as a reload would list it.
void PlaceByCode(QTreeWidgetItem* item);
} // namespace DivTree

// "Выбор подразделения": the modal picker of a division.
class TDivSelForm : public QDialog
{
    Q_OBJECT
public:
    explicit TDivSelForm(QWidget* parent = nullptr);
    ~TDivSelForm() override;

    QTreeWidget* TreeView;
    // The selected node (DIV_NO 0 when none).
    TDivRec Result;
    static bool Exists; // while a picker lives

    // "&Обновить список": reloads the first level.
    void RefreshList();

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool FLoaded = false;
    QWidget* FOk;
};

// Shows the picker: OK returns the chosen DIV_NO, writes its name into `nameControl` (when given)
// and sets `ok` to 1; Cancel returns 0, sets `ok` to 0 and leaves the control as it was.
double PickDivision(QLineEdit* nameControl, int& ok);
