#pragma once

// The documents window TDotsForm ("Документы", registry slot 13): the tree of folders, the list of
// templates and documents with its preview, and the folder dialog TDotListForm ("Папка").

#include "core/shell/Navigator.h"
#include "core/ui/EditorForm.h"

#include <QWidget>

#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableView;
class QTextEdit;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;
class TQuery;
class TQueryModel;

constexpr int DotsSlot = 13;

// A folder as a node of the tree carries it.
struct TDocumentFolderRecord
{
    double DTL_NO = 0;
    double DTL_DTL_NO = 0;
    QString DTL_CODE;
    QString DTL_NAME;
    int DTL_CHILDS = 0;
};

class TDotListForm : public TEditorForm
{
    Q_OBJECT
public:
    explicit TDotListForm(TQuery& udi, QWidget* parent = nullptr);

    double NewParent = 0;         // the parent of a new folder
    double NewDivNo = 0;          // the navigator's division, for a new folder
    TDocumentFolderRecord Result; // what the window takes back on close

    QLineEdit* IdE;
    QLineEdit* NameE;
    QLineEdit* CodeE;
    QLineEdit* DivE;
    QLineEdit* CabCodeE;
    QLineEdit* CabNameE;
    QPushButton* CabBtn;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

protected:
    void showEvent(QShowEvent* event) override;
    bool Validate() override;
    void done(int result) override;

private:
    TQuery& FUdi;
};

class TDotsForm : public QWidget, public INavigatorFollower
{
    Q_OBJECT
public:
    explicit TDotsForm(QWidget* parent = nullptr);
    ~TDotsForm() override;

    void InitRefreshAll();
    void InitRefreshDot();
    void NavigatorRefresh() override { InitRefreshAll(); }

    // Folders.
    bool AddFolder(bool lower);
    void EditFolder();
    bool DeleteFolder(double parent, double folder);
    void SelectFolder(QTreeWidgetItem* item);
    void RenameFolderNode(QTreeWidgetItem* item);
    void AttachToDivision(bool attach);
    void DetachFromProject();
    void CopyFromProject();
    void IncludeInProject();
    // Documents.
    bool AddDocument();
    bool EditCurrentDocument();
    bool DeleteCurrentDocument();
    void CutFromFolder();
    void CopyFromFolder();
    void PasteIntoFolder();
    void IncludeSelected();
    void ExcludeSelected();
    void OpenExternal();
    void OpenInternal();

    TQuery& TabQuery() { return *FTabQuery; }
    TQuery& TabDtlQuery() { return *FTabDtlQuery; }
    double CurrentFolder() const { return FCurrent.DTL_NO; }
    const TDocumentFolderRecord& CurrentFolderRecord() const { return FCurrent; }
    double DocumentClipboard() const { return FDocClipboard; }

    QTreeWidget* TreeView;
    QLabel* LisP;
    QLabel* ByE;
    QTableView* DotGrid;
    QLabel* DotP;
    QLineEdit* SchE;
    QComboBox* QTypeCB;
    QRadioButton* ComRB;
    QRadioButton* PriRB;
    QRadioButton* TemRB;
    QRadioButton* DocRB;
    QRadioButton* AllRB;
    QCheckBox* ByLisCB;
    QLineEdit* DotE;
    QCheckBox* ByDateCB;
    QLineEdit* DateSE;
    QLineEdit* DateFE;
    QCheckBox* ShowCB;
    QTextEdit* RichViewE;
    QPushButton* OpenDocBtn;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void LoadFolderLevel(QTreeWidgetItem* under);
    void ShowFolderView();
    void RowChanged();
    // A command of a view's pop-up; one with an icon stands on the tool bar too.
    QAction* AddAction(QWidget* on, QToolBar* bar, const char* name, const QString& text,
                       const QString& hint, const QKeySequence& key, const char* icon,
                       std::function<void()> run);
    QTreeWidgetItem* NewNode(const TDocumentFolderRecord& record);
    static TDocumentFolderRecord RecordOf(const QTreeWidgetItem* item);
    double CurrentDot();

    std::unique_ptr<TQuery> FTabQuery;
    std::unique_ptr<TQuery> FTabDtlQuery;
    std::unique_ptr<TQuery> FUdiDtlQuery;
    TQueryModel* FModel;
    TDocumentFolderRecord FCurrent;
    double FLevelParent = 0;
    double FFolderClipboard = 0;
    QString FFolderClipboardName;
    double FDocClipboard = 0;
    QString FOrderColumn;
    QString FDirection = QStringLiteral("DESC");
    bool FLoading = false;
};

// Registers the window factory of slot 13.
void RegisterDotsWindow();
