#pragma once

// "Комплексные обследования": the examination lists, the persons of the current list and the
// value records of the current person or list, with every command on them: editing at each
// level, filling values from a template form, deletes, the print, the Excel report, RTF exports,
// exchange packages and the grouping of lists into projects.

#include "core/shell/Navigator.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTableView;
class QTextEdit;
class TLabsDM;
class TPatSelForm;
class TQuery;
class TQueryModel;

constexpr int LabsSlot = 26;

// The exchange of lists and records, installed by the exchange module; unset, the commands say
// they are not available.
struct TLabsExchangeHooks
{
    // The list package into the file; false (reported) when it failed.
    std::function<bool(double lliNo, const QString& fileName)> ExportLabList;
    // The record to the addressees of its list; true when a package was written.
    std::function<bool(double noteNo)> ExportNote;
    // Imports the package; true when it was stored.
    std::function<bool(const QString& fileName)> ImportFile;
};
void SetLabsExchangeHooks(TLabsExchangeHooks hooks);

class QSplitter;
class QPushButton;

class TLabsForm : public QWidget, public INavigatorFollower
{
    Q_OBJECT
public:
    explicit TLabsForm(QWidget* parent = nullptr);
    ~TLabsForm() override;

    void NavigatorRefresh() override { InitRefreshAll(); }

    void InitRefreshAll();
    void InitRefreshLli();
    void InitRefreshLab();
    void InitRefreshNot();
    void ApplyEditionCaptions();
    void ApplyRights();

    double CurrentLliNo() const;
    double CurrentLabNo() const;
    double CurrentNoteNo() const;
    TQuery& LliQuery() { return *FLli; }
    TQuery& LabQuery() { return *FLab; }
    TQuery& NotQuery() { return *FNot; }

    // Lists.
    bool LliInsertClick();
    bool LliEditClick();
    bool LliDeleteClick();
    bool FillListFromTemplate(double pliNo = 0);
    bool DeleteListValuesClick();
    bool PrintClick();
    // Persons.
    TPatSelForm* LabInsertClick();
    bool LabEditClick();
    bool LabDeleteClick();
    bool OpenClientCardClick();
    bool FillPersonFromTemplate(double pliNo = 0);
    bool DeletePersonValuesClick();
    // Values.
    bool NotInsertClick();
    bool NotEditClick();
    bool NotDeleteClick();
    void NotClicked();
    bool FioClick();
    void CollectLinesClick();
    // Reports and exports.
    bool ExportToExcelTemplate(const QString& fileName = {});
    bool SaveSelectedRtf(bool all);
    bool SaveOneRtf(const QString& fileName = {});
    bool ExportListPackage();
    bool ExportSelectedRecords();
    bool ExportOneRecord();
    bool ImportPackage();
    // Projects.
    bool IncludeInProject();
    bool CutFromProject();
    void CopyFromProject();
    bool PasteIntoProject();

    // The list remembered by cut and copy.
    struct TProjectClip
    {
        double LliNo = 0;
        QString Name;
    } ProjectClip;

    // "Открыть панель фильтров" / "Закрыть панель фильтров": the panel comes back at the width
    // it had when closed.
    void ShowFilterPanel(bool open);
    bool FilterPanelOpen() const;
    // The name columns take what their grids leave over.

    // The narrow panel on the left edge: the mouse over it puts the focus into the name filter.
    QWidget* LeftEdgePanel;
    QPushButton* OpenFilterBtn;
    QPushButton* CloseFilterBtn;
    // The filter panel.
    QWidget* FilterPanel;
    QCheckBox* PeriodCB;
    QLineEdit* DateSE;
    QLineEdit* DateFE;
    QLabel* ProjectL;
    QCheckBox* NameCB;
    QLineEdit* NameE = nullptr;
    QCheckBox* IdCB;
    QLineEdit* IdE;
    QLabel* IdNoteL; // why the list is empty when the ID is no number
    QCheckBox* OrgCB;
    QLineEdit* OrgE;
    QCheckBox* ClientCB;
    QLineEdit* ClientE;
    QCheckBox* DocCB;
    QLineEdit* DocE;
    QCheckBox* PageCB; // "Постранично"
    QPushButton* FioBtn;
    QPushButton* ExcelBtn;
    QPushButton* ExportLliBtn;
    QPushButton* ImportBtn;
    QPushButton* ExportSelBtn;
    QPushButton* ExportOneBtn;
    // The three levels.
    QLabel* LliCaptionL;
    QLabel* LabCaptionL;
    QLabel* NotCaptionL;
    QTableView* LliG = nullptr;
    QTableView* LabG;
    QTableView* NotG = nullptr;
    QCheckBox* ByListCB; // "По КО"
    QRadioButton* PersonRB;
    QRadioButton* ProcessRB;
    QCheckBox* UnreadCB;
    QPushButton* DelPersonValuesBtn;
    QPushButton* DelValueBtn;
    QAction* DelPersonValuesItem;
    QAction* DelValueItem;
    QAction* ExcelItem;
    QAction* ExportLliItem;
    QAction* ImportItem;
    QAction* ExportSelItem;
    QAction* ExportOneItem;
    QPlainTextEdit* ParamM;
    QPlainTextEdit* DocM;
    QLabel* TextCaptionL;
    QTextEdit* TextView;

    // Filter keys as text ("0" at start).
    QString OrgKey = QStringLiteral("0");
    QString ClientKey = QStringLiteral("0");
    QString DocKey = QStringLiteral("0");
    QString LliOrder = QStringLiteral("LLI_CODE, LLI_DATE_S");
    QString LabOrder = QStringLiteral("PER_FULL_NAME");
    QString NotOrder = QStringLiteral("PAS_CODE");

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowMainNavigator();
    void ShowCurrentValue();
    void PeriodChanged();
    QList<double> SelectedKeys(QTableView* grid, TQuery& query, const QString& field);
    double AskTemplateForm();
    bool ProjectInsertClip();
    void TickByProject();
    // The exchange folder a setting names, where the package dialogs open.
    QString ExchangeDir(const char* column);
    TLabsDM* FDM;
    TQuery* FLli;
    TQuery* FLab;
    TQuery* FNot;
    TQueryModel* FLliModel;
    TQueryModel* FLabModel;
    TQueryModel* FNotModel;
    bool FRefreshing = false;
    QPointer<TPatSelForm> FPicker;
    QSplitter* FFilterSplit;
    int FFilterWidth = 290;
};

void RegisterLabsWindow();
