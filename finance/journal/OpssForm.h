#pragma once

// "Общий учет начислений и платежей": the journal of the payment operations of all clients and
// organisations. The filter panel on top; the detailed list (income, expense, both) with the tree
// of books of operations beside it, the summaries by persons and by days, and the chart by days.
// Each page is requeried only when it is shown after a filter change. One instance (slot 36).

#include "core/report/Report.h"
#include "core/shell/Navigator.h"
#include "finance/journal/OpsBooks.h"
#include "finance/journal/OpsSql.h"

#include <QDialog>
#include <QWidget>

#include <memory>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QChartView;
class QComboBox;
class QDateEdit;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabBar;
class QTabWidget;
class QTableView;
class QTreeWidget;
class QTreeWidgetItem;
class TQuery;
class TQueryModel;

constexpr int OpssFormSlot = 36;

// "Книга операций (группа доходов и расходов)": code, name and the two report lines of a book.
class TPayListForm : public QDialog
{
    Q_OBJECT
public:
    // `inserting`: a new book, whose key the caller has drawn already and "ID:" shows.
    TPayListForm(const TBookRow& row, QWidget* parent = nullptr, bool inserting = false);
    TBookRow Row() const;
    // OK with an empty name stays; OK without a change closes as a cancel.
    void accept() override;
    // The book's division and its name in "Подразделение:" (0: none).
    void SetDivision(double divNo);
    QLineEdit *IdE, *CodeE, *NameE, *DivE, *Tot1E, *Tot2E;

private:
    TBookRow FRow;
    bool FInserting;
    double FDivNo = 0;
};

class TOpssForm : public QWidget, public INavigatorFollower
{
    Q_OBJECT
public:
    explicit TOpssForm(QWidget* parent = nullptr);
    ~TOpssForm() override;
    // A changed division or project of the navigator: the books and the lists again.
    void NavigatorRefresh() override { InitRefreshAll(); }

    TOpsFilter Filter() const;
    TOpsPage DetailPage() const;
    TOpsGroup Group() const;
    QTableView* DetailGrid() const { return OpsGrid; }
    TQuery& OpsQuery() { return *FOps; } // of the sub-page shown

    void InitRefreshAll();
    void InitRefreshPages();
    void InitRefreshOps();
    void InitRefreshSvo();
    void InitRefreshSvd();
    void InitRefreshChart();

    // Commands; each true when it changed something.
    bool PsaAddBtnClick();
    bool PsaUpdBtnClick();
    bool PsaDelBtnClick();
    bool SetCheckMark(int value);
    bool SetMoveMark(int value);
    void CopyOperation();
    bool CutOperation();
    bool PasteOperation();
    void FilterFromRow(const QString& column);
    // The picker beside a filter (PSA_PER_NO, PSA_ORG_NO, PSA_CAB_NO, PSA_DOC_NO, PSA_MED_NO,
    // PSA_ME3_NO, PSA_ME4_NO): a chosen key becomes the filter's and ticks it (or refreshes the
    // lists when it is ticked already); Cancel leaves the filter as it was.
    void PickFilter(const QString& column);
    // The cards of the current operation's client (on its payments page, on this operation) and
    // organisation; with "R" ticked the lists are reopened after the card. True when stored.
    bool PatCardClick();
    bool OrgCardClick();
    // One line per active filter, for the print forms.
    QStringList BuildFilterCaption() const;
    // The detailed list's income totals ("Начислено: ...", "Оплачено: ...", "Сальдо доход: ...")
    // whichever sub-page is shown.
    QStringList IncomeStatusTexts() const;
    // The closing line of the current page's text export ("ИТОГО: ...").
    QString ExportFooter() const;
    // The current page's grid into its statistics workbook (nothing on the chart page).
    void ExportExcel();
    // The print form of the current page (the chart on one landscape page).
    void PrintBtnClick();
    // The print form of the current list page (the days summary for the chart page).
    TReportDocument BuildPrint();
    void PrintBookClick();
    void ShiftDay(int days);
    // "Выбор даты просмотра": both dates to one chosen day. True when a day was chosen.
    bool PickViewDay();
    // Both dates to one day, the period ticked, the lists again.
    void ShowOneDay(const QDate& day);
    // The memo and the delete button follow the current operation.
    void OpsRowChanged();

    // Books.
    void LoadBookLevel(QTreeWidgetItem* parent);
    bool AddBook(bool lower);
    bool EditBook();
    bool DeleteSelectedBook();
    void CutBook();
    bool PasteBook(bool lower);
    double SelectedBook() const;
    // Projects and divisions of top-level books.
    bool CopyBook();
    bool IncludeBookInProject();
    bool ExcludeBookFromProject();
    bool AttachBookToDivision();
    bool DetachBookFromDivision();
    QTreeWidget* BooksTree;

    QCheckBox *PeriodCB, *PerCB, *OrgCB, *CabCB, *Sp1CB, *Sp2CB, *Sp3CB, *Sp4CB, *LiveCB, *PmtCB,
        *BlackCB, *MoveCB, *UnattachedCB, *BookCB, *SubBooksCB, *Chart3DCB, *KreSumCB, *DebSumCB;
    QDateEdit *FromE, *ToE;
    QLineEdit *PerE, *OrgE, *CabE, *Sp1E, *Sp2E, *Sp3E, *Sp4E;
    QComboBox *PmtBox, *CurBox, *SumCurBox;
    QDoubleSpinBox *KreLowE, *KreHighE, *DebLowE, *DebHighE;
    QTabWidget* Pages;
    // "Доходы", "Расходы", "Доходы и расходы": each its own grid, memo and status bar. OpsGrid,
    // OpsMemo and the two totals are those of the sub-page shown.
    QTabWidget* DetailTabs;
    QTableView *OpsGrid, *SvoGrid, *SvdGrid;
    QPlainTextEdit* OpsMemo;
    QPushButton* PsaDelBtn;
    QLabel *OpsCountL, *OpsTotalsL, *OpsTotals2L, *SvoTotalsL, *SvdTotalsL, *BooksL;
    struct TOpsSub
    {
        QTableView* Grid;
        QPlainTextEdit* Memo;
        QLabel *Totals, *Totals2;
        TQueryModel* Model = nullptr;
    };
    TOpsSub FOpsSubs[3];
    QButtonGroup* GroupRG;
    QChartView* Chart;

private:
    void Build();
    void PageChanged();
    void OpenInto(TQuery& q, const TOpsSql& sql);
    double CurrentKey() const;
    QList<double> SelectedKeys() const;
    // A filter of the panel: its column, box, name field and key.
    struct TKeyFilter
    {
        QString Column;
        QCheckBox* Box;
        QLineEdit* Name;
        double Key = 0;
    };
    TKeyFilter* KeyFilter(const QString& column);
    void ApplyKeyFilter(TKeyFilter& k, double key, const QString& name);
    bool TopLevelBookSelected();
    void SelectBookNode(double palNo); // among the loaded nodes
    void AfterProjectChange();
    void AfterDivisionChange();
    std::vector<TKeyFilter> FKeys;
    void DetailPageChanged();
    // The columns a detailed sub-page's grid shows.
    void ArrangeDetailColumns(TOpsPage page);
    // The income grid, its list read for the current filters when another sub-page is shown.
    QTableView* IncomeGrid();
    std::unique_ptr<TQuery> FOpsQueries[3]; // one per sub-page
    TQuery* FOps;                           // the sub-page's shown
    std::unique_ptr<TQuery> FSvo, FSvd;
    double FCarryPsa = 0; // current on the sub-page left
    TQueryModel *FOpsModel = nullptr, *FSvoModel = nullptr, *FSvdModel = nullptr;
    bool FStale[4] = {true, true, true, true};
    bool FRefreshing = false;
    double FCopiedPsa = 0;
    double FCutBook = 0;
    double FCopiedBook = 0;
    double FSvoSums[2] = {0, 0}, FSvdSums[2] = {0, 0}; // charged and paid in roubles
    TOpsSort FSort{QStringLiteral("PSA_DATE"), true};
};

void RegisterJournalWindow();
