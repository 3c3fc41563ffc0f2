#pragma once

// "Услуги": the price-list window (groups on the left, the items with their prices in a chosen
// tariff on the right), its group editor and the import dialog.

#include "catalogue/EditorParts.h"
#include "catalogue/pricelist/JobsData.h"
#include "core/db/Query.h"
#include "core/db/QueryModel.h"

#include <QDialog>
#include <QList>
#include <QStringList>
#include <QWidget>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListView;
class QMenu;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTableView;

// The walk through the group tree: the shown level, its parent and the names entered.
struct TJobsNav
{
    qint64 Level = 0;
    qint64 Parent = 0;
    QStringList Path;
    // Into a group row (its key, name); "[..]" goes up, to `upParent` (the new level's parent).
    void Enter(qint64 group, const QString& name);
    void Up(qint64 upParent);
    // " > " (or " " + the division's name + " > " under the main window's division filter) + each
    // name of the path + " > " + the current row's name (".." when there is none).
    QString PathText(const QString& currentName, const QString& divisionName = {}) const;
};

// The item grid's model: rows drawn by their kind (headers red bold on grey, comments grey,
// totals bold grey, empty lines blank).
class TJobsModel : public TQueryModel
{
    Q_OBJECT
public:
    using TQueryModel::TQueryModel;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
};

class TJobsForm : public QWidget
{
    Q_OBJECT
public:
    explicit TJobsForm(QWidget* parent = nullptr);
    ~TJobsForm() override;

    // Filters and state read by the tools.
    TJobsFilter Filter() const;
    qint64 CurrentJob() const;
    qint64 CurrentGroup() const;
    QString CurrentGroupName() const;
    QList<qint64> SelectedJobs() const;
    // JPR_NO of the rows selected in the grid (none when no row is selected).
    QList<qint64> SelectedPriceRows() const;
    // The group price dialog in one of its modes.
    void CalcPrices(const QString& mode);
    TJobsNav Nav;
    TJobsMemory Memory;
    QList<qint64> JobCopyList;
    qint64 MoveGroup = 0;

    void InitRefreshAll();
    void InitRefreshJob();
    void InitRefreshJli();
    void InitRefreshJsl();
    void InitRefreshJsf();
    void CreateSalaryAllGroups();
    void DeleteSalaryAllGroups();
    // The single norm of the salary tab and the dialogs for one salary group.
    void InsertJsl();
    void UpdateJsl();
    void DeleteJsl();
    void CreateSalaryForGroup();
    void DeleteSalaryForGroup();
    void WalkGroup();

    // Norms copy: "Взять материалы по услуге..." remembers the current item while pressed;
    // "Копировать материалы в услугу..." copies its norms to the current item.
    void TakeNorms();
    void CopyNorms();
    qint64 NormsSourceNo = 0;
    QString NormsSourceName;

    // "&Экспорт...": the item grid as text under the title "УСЛУГИ".
    void ExportJobs();
    // The selected group rows (the current one when none is selected) bound to the navigator's
    // current division, or detached from it.
    void SetGroupsDivision(bool attach);
    // A click on a title: the items (or groups) ordered by that column.
    void SortJobsBy(const QString& field);
    void SortGroupsBy(const QString& field);
    QString JobOrder = QStringLiteral("JOB_DENOTE");
    QString GroupOrder = QStringLiteral("JLI_CODE, JLI_NAME");
    // Cards per page of "Вид 2".
    void SetCardRows(int rows);
    int CardRows = 0;
    // The two lines of the card of a list row: kind, code, ID, price, currency and valid-until
    // date, then the name.
    QStringList CardLines(int row) const;

    // Commands.
    void NewJob();
    void UpdateJob();
    void DeleteJob();
    void CutJobs();
    void CopyJobs();
    void IncludeJobs();
    // What a new item or group is bound to under the filters.
    TJobBinding BindingPreset() const;
    void NewGroup();
    void UpdateGroup();
    void DeleteGroup();
    void TakeGroup();
    void PasteGroup();
    void Import();
    // Builds the print as the list stands and shows its preview.
    void Print(bool converted);
    void AutoCodes();
    void ClearCodes();
    void AlignCodes();
    void RoundPrices();
    void SetValidUntil();
    void GroupToHeader();
    // Every row of the list, in its order.
    QList<qint64> AllJobs() const;

    QLineEdit* SearchE;
    QComboBox* SearchModeCB;
    QCheckBox* TarChk;
    QComboBox* TarCB;
    QComboBox* CurCB;
    QCheckBox* ByGroupChk;
    QCheckBox* NotInGroupChk;
    QCheckBox* ValidChk;
    QCheckBox* NormsChk;
    // "Помещение:" and the room it filters by.
    QCheckBox* RoomChk;
    QLineEdit* RoomE;
    double RoomNo = 0;
    void PickRoom();
    QCheckBox* ServicesChk;
    QCheckBox* GoodsChk;
    QCheckBox* WorksChk;
    QCheckBox* HeadersChk;
    QLineEdit* ValidE;
    QCheckBox* WithNormsChk;
    QCheckBox* SmallFontChk;
    QCheckBox* MatsChk;
    QCheckBox* TotalChk;
    QCheckBox* UetChk;
    QLabel* PathL;
    QLabel* JliCaptionL;
    QLabel* JobsCaptionL;
    QLabel* NameL;
    QTableView* JobsGrid;
    QTableView* JliGrid;
    QTableView* JblGrid;
    QMenu* JobsMenu = nullptr;
    QMenu* JliMenu = nullptr;
    QWidget* GroupBar;
    QWidget* ItemBar;
    TQuery* TabQuery;
    TQuery* TabJliQuery;
    TQuery* TabJblQuery;
    TQuery* TabJslQuery;
    TQuery* TabJsfQuery;
    QTableView* JslGrid;
    QTableView* JsfGrid;
    QLabel* JslCaptionL;
    QWidget* JslBar;
    QMenu* JslMenu = nullptr;
    QPushButton* TakeNormsBtn;
    QPushButton* CopyNormsBtn;
    QTabWidget* ViewTabs;
    QTabWidget* BottomTabs;
    QListView* CardsView;
    QWidget* CardBar;
    QLabel* CardRowsL;
    QAction* DivColourAct = nullptr;
    QAction* AutoByGroupAct = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // The mouse wheel over the group grid, the item grid and the cards moves to the previous
    // (wheel up) or next (wheel down) row.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowPath();
    // The kind prefix of the item caption by the user's profile.
    void ApplyProfileCaptions();
    QString FKindPrefix;
    void RefreshMemberships();
    void Run(const std::function<void()>& command);
    bool FShown = false;
    bool FRefreshing = false;
};

// "Группа услуг": code and name of a group.
// "Выравнивание кодов": length, character and position.
class TRangeCodesForm : public QDialog
{
    Q_OBJECT
public:
    explicit TRangeCodesForm(QWidget* parent = nullptr);
    QLineEdit* LengthE;
    QLineEdit* CharE;
    QLineEdit* PosE;
    QPushButton* OKBtn;
};

// A group of the price list as its editor shows it.
struct TJobGroupRecord
{
    qint64 No = 0; // 0 for a new group
    qint64 Parent = 0;
    int Childs = 0;
    QString Code;
    QString Name;
    TJobBinding Binding;
};

// "Группа услуг". OK answers Accepted when the group was changed (then Record holds it), 2 when
// it was not.
class TJobListForm : public QDialog
{
    Q_OBJECT
public:
    explicit TJobListForm(const TJobGroupRecord& record, QWidget* parent = nullptr);
    TJobGroupRecord Record;
    QLineEdit* CodeE;
    QLineEdit* NameE;
    QLineEdit* IdE;
    QLineEdit* ParentE;
    QLineEdit* ChildsE;
    TBindingRows Binding; // "Привязка"
    QPushButton* OKBtn;
    bool Changed = false;
};

// "Групповое редактирование цен на услуги" in the modes "Create", "Delete", "CreateSelected",
// "UpdateSelected" and "DeleteSelected".
class TCalcJobsForm : public QDialog
{
    Q_OBJECT
public:
    TCalcJobsForm(TJobsForm* owner, const QString& mode);
    QString Mode;
    QComboBox* Trf1CB;
    QComboBox* Trf2CB;
    QLineEdit* KE;
    QCheckBox* PrcChk;
    QCheckBox* DocChk;
    QCheckBox* MedChk;
    QLineEdit* PrcKE;
    QLineEdit* DocKE;
    QLineEdit* MedKE;
    QPushButton* RunBtn;
    void RunBtnClick();

private:
    TJobsForm* FOwner;
};

// "Выбор группы товаров и услуг": walks the group tree; OK takes a group row, never "[..]".
class TJliSelForm : public QDialog
{
    Q_OBJECT
public:
    explicit TJliSelForm(QWidget* parent = nullptr);
    TJobsNav Nav;
    TQuery* Query;
    QTableView* Grid;
    QLabel* PathL;
    QLabel* CaptionL;
    QPushButton* SearchBtn; // "Поиск данных"
    QCheckBox* ColourCB;    // "Цвет"
    QPushButton* OKBtn;
    void Refresh();
    void Walk();
    void TryAccept();
    qint64 CurrentKey() const;
    QString CurrentName() const;
};

// The group picker for other windows: on OK `key` and `name` take the chosen group; cancelled,
// both keep what they held.
bool PickJobGroup(qint64& key, QString& name, QWidget* parent = nullptr);

// "Импорт справочника услуг и товаров из файла MS Excel".
class TImpJobsForm : public QDialog
{
    Q_OBJECT
public:
    explicit TImpJobsForm(qint64 selectedGroup, QWidget* parent = nullptr);
    QLineEdit* FileE;
    QLineEdit* SheetE;
    QLineEdit* FirstE;
    QLineEdit* LastE;
    QComboBox* TarCB;
    QCheckBox* CodeGroupChk;
    QCheckBox* AttachChk;
    QLabel* RowL; // the row in work, then the closing count
    QProgressBar* Progress;
    QPushButton* ImportBtn;
    void ImportBtnClick();

private:
    qint64 FSelectedGroup;
};
