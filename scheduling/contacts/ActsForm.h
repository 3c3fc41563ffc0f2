#pragma once

// "Контакты и поручения": contacts, events and tasks with their filters, named groups of them
// attached to projects, their money, time and distance totals, and their exports. New and changed
// rows open in the editor of their type; the small dialog TActListForm edits one group.

#include "core/lib/Pickers.h"
#include "core/shell/Navigator.h"
#include "core/ui/EditorForm.h"
#include "scheduling/contacts/ContactRules.h"

#include <QDateTime>
#include <QList>
#include <QWidget>

#include <memory>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QTabWidget;
class QStyledItemDelegate;
class QSpinBox;
class QTableView;
class QToolButton;
class TQuery;
class TQueryModel;

// --- the spreadsheet export, without a window ----------------------------------------------------

struct TContactsSheetRow
{
    QDateTime Start;
    QString Source;
    QString Result;
};
struct TSheetCell
{
    int Row = 0;
    int Column = 0;
    QVariant Value;
};
// From row 5: the filter lines, a blank row, two lines per contact, then the footer and the time.
QList<TSheetCell> ContactsSheetCells(const QStringList& filterLines,
                                     const QList<TContactsSheetRow>& rows, const QString& footer,
                                     const QDateTime& now);
// A new workbook with the cells; the rows above the first are copied from the template when it
// can be read. False with the reason when it cannot be written.
bool WriteContactsSheet(const QString& fileName, const QString& templateFile,
                        const QList<TSheetCell>& cells, QString* error = nullptr);
// "По состоянию: " with the labels of the ticked states, or empty.
QString ContactStatesLine(const QList<int>& states);

// --- the group dialog ----------------------------------------------------------------------------

class TActListForm : public TEditorForm
{
    Q_OBJECT
public:
    explicit TActListForm(QWidget* parent = nullptr);
    QLineEdit *NameE, *CodeE, *IdE;
    QPushButton *OKBtn, *CancelBtn;
    static QString LastName; // the name entered, for the caller's question

protected:
    bool Validate() override;
    void showEvent(QShowEvent* event) override;
};

// --- the window ----------------------------------------------------------------------------------

class TActsForm : public QWidget, public INavigatorFollower
{
    Q_OBJECT
public:
    explicit TActsForm(QWidget* parent = nullptr);
    ~TActsForm() override;

    // top bar
    QCheckBox* PeriodCB;
    QDateEdit *DateFromE, *DateToE;
    QPushButton *OneDayBtn, *PrevDayBtn, *NextDayBtn, *RefreshBtn;
    QLineEdit* SearchE;
    QComboBox* SearchModeCB;
    // groups
    QLabel* AliCaptionL;
    QTabWidget* AliTabs;
    QTableView* AliG;
    QPushButton *AliInsBtn, *AliUpdBtn, *AliDelBtn, *LinkBtn, *UnlinkBtn;
    QPushButton *IncludeBtn, *ExcludeBtn;
    // filters
    QList<std::pair<QCheckBox*, int>> StateBoxes;
    QCheckBox* PlusCB;
    QCheckBox *PatCB, *OrgCB, *AutCB, *CabCB, *DocCB, *TypeCB;
    QLineEdit *PatE, *OrgE, *AutE, *CabE, *DocE;
    QPushButton *PatSelBtn, *OrgSelBtn, *AutSelBtn, *CabSelBtn, *DocSelBtn;
    QToolButton *PatRowBtn, *OrgRowBtn, *DocRowBtn;
    QComboBox* TypeListCB;
    // contacts
    QLabel* ConCaptionL;
    QPushButton *InsConBtn, *UpdConBtn, *DelConBtn;
    QCheckBox* ByGroupCB;
    QTabWidget* ViewTabs;
    QListView* CardsV;
    QSpinBox* CardRowsSE; // "Кол-во строк:": the cards shown at once in "Вид 1"
    QPushButton* VertBtn; // "Упорядочить по вертикали"
    QTableView* ConG;
    QLabel *MinutesL, *KmL, *DebL, *KreL, *SaldoL;
    QPushButton *CutBtn, *CopyBtn, *PasteBtn, *ExportTextBtn, *ExportXlsBtn, *ExportXlsAsBtn;
    QPushButton *PatCardBtn, *OrgCardBtn, *AttachBtn;

    // window state
    double PatNo = 0, OrgNo = 0, AutNo = 0, CabNo = 0, DocNo = 0;
    QString ConOrder = QStringLiteral("VIS_DATE_PS");
    QString ConDirection;
    QString AliOrder = QStringLiteral("ALI_CODE, ALI_NAME");
    QString AliDirection;
    QList<double> Buffer; // copied or cut keys
    bool Linked = true;
    bool AutoByGroup = true;
    bool RememberDate = false, RememberOrg = false, RememberPerson = false;

    TQuery& TabConQuery() { return *FCon; }
    TQuery& TabAliQuery() { return *FAli; }
    TContactsFilter Filter() const;
    double CurrentGroup() const;
    QString CurrentGroupName() const;
    double CurrentKey() const;

    void InitRefreshAll();
    void InitRefreshAli();
    void InitRefreshActs();
    void ShowTotals();
    void NavigatorRefresh() override { InitRefreshAll(); }

    void InsConBtnClick();
    void UpdConBtnClick();
    void DelConBtnClick();
    void AliInsBtnClick();
    void AliUpdBtnClick();
    void AliDelBtnClick();
    void IncludeInProject();
    void ExcludeFromProject();
    void CopyClick();
    void CutClick();
    void PasteClick();
    void OneDay(const QDate& day);
    void PrevDay();
    void NextDay();
    void OpenAttachment();
    void OpenOrgCard();
    void OpenPatCard();
    // The cards' height: the cards area shared by the number of "Кол-во строк:".
    void ArrangeCards();
    void ArrangeVertically();
    bool ExportSpreadsheet(const QString& fileName, const QString& templateFile);
    void ExportXlsClick(bool chooseTemplate);
    QStringList FilterLines() const;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QList<double> SelectedKeys(bool asking);
    QList<std::pair<double, QString>> SelectedGroups();
    void PickFilter(TPickerKind kind, double& value, QLineEdit* name, QCheckBox* box);
    void RowToggle(QToolButton* button, const char* keyField, const char* nameField, double& value,
                   QLineEdit* name, QCheckBox* box);
    void ApplyRights();
    void RememberLast(double key);
    void LocateAli(double key);
    void LocateCon(double key);

    std::unique_ptr<TQuery> FCon;
    std::unique_ptr<TQuery> FAli;
    TQueryModel* FConModel = nullptr;
    TQueryModel* FAliModel = nullptr;
    QStyledItemDelegate* FDayDelegate = nullptr;
    QStyledItemDelegate* FTimeDelegate = nullptr;
    bool FShownOnce = false;
    bool FRefreshing = false;
    bool FTextIndex = false;
};

// The window and its action; the main window's slot 1.
void RegisterActsWindow();
