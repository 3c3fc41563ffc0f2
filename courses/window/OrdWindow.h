#pragma once

// The course window base: what every course window shares (the general, dental and invoice
// windows and the emergency call card). It edits the course row of the course module under the
// single-record edit protocol and holds the head (specialists, organisation, division, room,
// dates, tariff, payment method, currency, coefficient), the diagnosis, service and material
// lists with their modes and following, the card entries, the rich text, the write-off settings,
// the rights and edit guards, the course lock and OK, Cancel and closing. What differs between the
// windows is a parameter (TOrdWindowParams) or a virtual hook.
//
// A new course's row stays in the edit buffer of the protocol's query until OK stores it, so that
// no other workstation sees a course nobody confirmed and a crash before OK leaves none; its lines
// are written under its number meanwhile, inside the protocol's transaction. What the window
// writes itself stays in that transaction until the course is stored; a child editor's OK (a card
// entry, a line's editor) and a confirmed card-entry delete commit it, the course's row posted
// first when it is new and its totals counted from its stored lines with it, and the window goes
// on in a new transaction. A new course that ends discarded then loses, in a transaction of its
// own, its lines and its row, unless card entries keep the row; an existing course's Cancel
// undoes only what came after the last such commit.

#include "core/lib/Pickers.h"
#include "core/ui/EditorForm.h"
#include "courses/data/OrdsData.h"

#include <QDate>
#include <QPointer>

#include <array>

#include <functional>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSplitter;
class QStackedWidget;
class QTabWidget;
class QTableView;
class QTableWidget;
class QTextEdit;
class TQuery;
class TQueryModel;
class TRichEditor;

namespace CourseWindowRight {
constexpr int Unlock = 100018; // "Право снимать признак "Закрыт" у счета"
constexpr int OwnOnly = 100019;    // only the user's own data
constexpr int ReadOnly = 100035;   // "ДОСТУП / ЛЕЧЕНИЕ / Только чтение"
constexpr int NoNotes = 100055;    // card entries not available
constexpr int NoText = 100058;     // the conclusion text not available
constexpr int Doc1Anyway = 100059; // specialist 1 may change despite 100019 and 100093
constexpr int NoDone = 100060;     // "Выполнить" not available
constexpr int NoBackdatedNew = 100065;
constexpr int NoBackdatedEdit = 100066;
constexpr int AutoStamp = 100091; // material lines of new or edited services stamped at once
constexpr int NoDoc1 = 100093, NoDoc2 = 100094, NoDoc3 = 100095, NoDoc4 = 100096;
constexpr int StfsInLocked = 100098; // the material commands stay usable in a locked course
constexpr int NoOsfDoc = 100101;     // the write-off specialist may not change
} // namespace CourseWindowRight

// What one course window differs in.
struct TOrdWindowParams
{
    int OrdType = 101;         // ORD_TYPE of new courses
    QString Caption;           // window title before " - " and the client's name
    QString NewTitlePrefix;    // ORD_TITLE of a new course: this + ORD_NO
    bool ShowProfile = false;  // the "Профиль:" choice of ORD_TYPE
    QStringList HiddenActions; // object names of menu items the window hides
    QStringList LockedEnabled; // object names that stay enabled in a locked course
    // Wording that differs between windows; empty: the general window's.
    QString JobsByDiaOff;       // the services' mode box while unticked
    QString JobsByDiaOn;        // ... ticked: %1 the diagnosis code, %2 its text
    QString StfsByJobOff;       // the materials' mode box while unticked
    QString StfsByJobOn;        // ... ticked: %1 the service's code, %2 its name
    QString JobsDeleteQuestion; // "Удалить" of the services
    QString JobVerifiedRefusal; // a verified service line: %1 its name, %2 its code
    QString JobsDoneAllQuestion;
    QString JobsExportTitle;    // the services' text export
    QString Doc1Warning;        // the specialist-1 option warning
    bool WarnDoc1Option = true; // ... shown at all (a food order names its waiter itself)
    // The columns (field, title) of the services and materials lists; empty: the general
    // window's.
    QList<QPair<const char*, const char*>> JobColumns;
    QList<QPair<const char*, const char*>> StfColumns;
    QString JobsTabCaption;          // the services' page
    QString StfsTabCaption;          // the materials' page
    bool ChangeLogWithoutKo = false; // the change log shows the total alone
    QString NoTariffText;     // "Добавить по стандарту..." without a tariff
    QString StandardQuestion; // asked before adding a standard's services: %1 its text
    // The store material lines are issued from: the course's division instead of the write-off
    // store, for "Выдать на пациента" and for "Выдать и списать".
    bool GiveFromCourseDivision = false;
    bool GiveWriteFromCourseDivision = false;
    // What right 100091 stamps the material lines of an added or edited service line with: the
    // write-off page's store and room, the course's division and room, or nothing at all.
    enum class TStamp { WriteOff, Course, None };
    TStamp Stamp = TStamp::WriteOff;
    // A paid course keeps its attributes (head, the window's own fields, the text and OK)
    // editable; its diagnosis, service and material lines stay locked but for the kinds the
    // window allows (PaidLineAllowance).
    bool PaidAttributesEditable = false;
    // A finished course (ORD_FINI set) opens locked as a paid one does.
    bool FinishedLocks = false;
    // The close box leaves as Cancel does (the question when anything changed), instead of
    // storing an existing course.
    bool CloseBoxCancels = false;
    // A new material line gets no store from the window (the call card): its batch brings one.
    bool NewStfWithoutStore = false;
    // "Изменить" of the materials on an empty list does nothing, instead of adding a line.
    bool NoStfInsertOnEmptyEdit = false;
    // Messages of the line deletes: no diagnosis line selected, the questions before deleting
    // diagnosis and material lines; whether each deleted material line writes its "D" row.
    int DiaNoneMessage = 654;
    int DiaDeleteMessage = 655;
    int StfsDeleteMessage = 658;
    QString StfsDeleteQuestion; // asked instead of message StfsDeleteMessage when given
    bool StfsDeleteLogged = false;
    // The services, materials and card-entry tabs are always shown: no tab setting, and right
    // 100055 hides nothing (the dental window).
    bool FixedTabs = false;
    // The comment field ("Комментарий:", ORD_NOTE) below the text.
    bool CommentField = true;
    // The course columns the four totals of the bottom row show, in their order.
    std::array<const char*, 4> TotalFields{"ORD_TOTAL_PRC_ALL", "ORD_TOTAL_PAY_ALL",
                                           "ORD_TOTAL_PRICE", "ORD_TOTAL_PAY"};
    // The text page edits with the shared rich-text editor, showing these of its commands (by
    // object name, "TableItem" its table menu); empty: the window's own row of buttons.
    QStringList RichCommands;
    // The code entry and "Добавить по стандарту..." follow "По диагнозу" (the call card).
    bool CodeEntryByDia = false;
    // The messages that title the code entry's code and quantity columns.
    int CodeTitleMessage = 645;
    int QntTitleMessage = 646;
    // The code entry without a tariff; empty: the general window's message.
    QString CodeNoTariffText;
    // "Удалить" of the services with no line selected: this message (or text, when given) and
    // nothing deleted (0 and no text: the current line is deleted).
    int JobsNoneMessage = 0;
    QString JobsNoneText;
    // "Удалить" of the services asks with OK and Cancel and deletes the selected lines only (the
    // food order), where the others ask Yes or No over the selection or the current line.
    bool JobsDeleteOkCancel = false;
    // "Удалить" of the services refuses verified lines; off, every selected line goes (the call
    // card, the food order). No deletion writes a change-log row.
    bool JobsDeleteGuarded = true;
    // A service programme's course keeps the service line editor ("Изменить", double click,
    // Enter) (the dental window).
    bool ProgrammeJobEdit = false;
    // "Добавить по договору..." hands the picker no programme (the dental window), and its
    // message without a tariff; empty: the code entry's.
    bool ProgrammeWithoutEnc = false;
    QString ProgrammeNoTariffText;
    // "Списать" writes off from the course's division instead of the write-off store, and the
    // write-off room of a write-off specialist is the person's own room (PER_CAB_NO) (the call
    // card).
    bool WriteOffFromCourseDivision = false;
    bool WriteOffRoomOfPerson = false;
};

// Where "Списать" writes the selected material lines off.
struct TOsfWriteOff
{
    QDate Date;
    double PmtNo = 0;
    double WarNo = 0; // the store
    double CabNo = 0;
    double DocNo = 0;
    QString PlaNum;
    bool ToDoc = false, ToCab = false, ToPla = false;
};

// How the opener hands a course to the window.
struct TOrdOpenContext
{
    double PresetKey = 0;     // a new course: the key the opener drew (and locked)
    bool LockRefused = false; // another user took the lock meanwhile: open locked
};
TOrdOpenContext& CourseOpenContext();

// --- hooks filled by later windows
// ---------------------------------------------------------------- "Добавить по договору...": the
// programme services picker.
struct TProgrammeServicesRequest
{
    double EncNo = 0;
    double PerNo = 0;
    double TariffNo = 0;
    QString TariffName;
    double DiagnosisNo = 0;
};
using TProgrammeServicesPicker =
    std::function<bool(const TProgrammeServicesRequest& request, QList<TServiceSetRow>& rows)>;
void RegisterProgrammeServicesPicker(TProgrammeServicesPicker picker);
bool HasProgrammeServicesPicker();
// "Печать списка диагнозов / стандартов": the diagnosis list print for the client and course.
using TDiagnosisListPrint = std::function<void(double perNo, double ordNo)>;
void RegisterDiagnosisListPrint(TDiagnosisListPrint print);
bool HasDiagnosisListPrint();

// --- rules without widgets ----------------------------------------------------------------------
// Specialists 1 and 4 of a new course by OPT_GET_ORD_DOC1 ("0" the opener's, "1" the user's, "2"
// the client's lead specialist, "3" the opener's with the lead specialist as specialist 4; not
// chosen: the opener's when it proposes one). `set` is false otherwise: nothing is filled.
struct TNewCourseDocs
{
    bool Set = false;
    double Doc1 = 0;
    double Doc4 = 0;
    bool SetDoc4 = false;
};
TNewCourseDocs NewCourseDocs(const QString& option, double proposed, double userPerNo,
                             double clientLead);
// The edit guards at showing: whether the course opens locked and the restriction text.
struct TOrdGuards
{
    bool Locked = false;
    bool PaidOnly = false; // locked for being paid (or finished) alone
    QString Restriction; // shown as "Ограничение доступа: " + text when not empty
    bool DatesDisabled = false;
    bool StartToNow = false; // a new backdated course starts now (100065)
    bool OkDisabled = false;
};
TOrdGuards OrdEditGuards(bool newCourse, const QDateTime& start, bool paid,
                         const QDate& serverToday, const std::function<bool(int)>& hasRight);
// A course window's title: its caption and the name after it (the client's or the
// organisation's), joined by one " - ". A caption that ends with a dash of its own takes no
// second one, and an empty part is left out, so that no empty part shows between two dashes
// ("Курс лечения пациента - Иванов", not "Курс лечения пациента -  - Иванов").
QString CourseWindowTitle(const QString& caption, const QString& name);

// --- the window
// -----------------------------------------------------------------------------------
class TOrdWindowForm : public TEditorForm
{
    Q_OBJECT
public:
    explicit TOrdWindowForm(const TOrdWindowParams& params, QWidget* parent = nullptr);
    ~TOrdWindowForm() override;

    TOrdsDM& Dm() const;
    const TOrdWindowParams& Params() const { return FParams; }
    bool Locked() const { return FLocked; }
    // The course's lines may not be changed: the whole course is locked, or a paid course keeps
    // only its attributes editable.
    bool LinesLocked() const { return FLocked || FLinesLocked; }
    bool Posted() const { return FPosted; }
    // Card entries may be added, changed and deleted: not in a course shown for viewing because
    // another workstation holds it.
    bool NotesWritable() const { return !FOpen.LockRefused; }

    // --- head ---
    void Doc1BtnClick();
    void DocBtnClick(int which); // 2, 3, 4
    void OrgSelBtnClick();
    void DivSelBtnClick();
    void CabSelBtnClick();
    void StrtBtnClick();
    void FiniBtnClick();
    void PaidBtnClick();
    void UnlockItemClick();
    void TariffChosen(double trfNo);
    void CurrencyChosen(double curNo);
    void PmtChosen();
    // Applies a start date chosen by the user, with the back-dating rule.
    void SetStartDate(const QDateTime& start);
    void SetDoneDate(const QDate& date);
    void SetWriteOffDate(const QDate& date);
    void SetWriteOffDoc(double perNo);
    void SetWriteOffStore(double divNo);
    void OsfDocBtnClick();
    void OsfWarBtnClick();
    // The results of pickers; 0 (cancelled) leaves the column and the shown name as they were.
    void ApplyDoc(int which, double perNo);
    void ApplyOrg(double orgNo);
    void ApplyDivision(double divNo);
    void ApplyCabinet(double cabNo);

    // --- lists ---
    void RefreshDias();
    void RefreshJobs();
    void RefreshStfs();
    void RefreshNotes();
    // The current card entry's text beside the list.
    void ShowNoteText();
    void SetJobsByDia(bool on);
    void SetStfsByJob(bool on);
    void MoveDia(int step);
    void MoveJob(int step);
    void LeftTabChanged(int index);

    // --- diagnosis lines ---
    void InsDiaClick(); // "&Вставить": the diagnosis editor
    void UpdDiaClick();
    void DelDiaClick();
    void DelDiaJobsClick();
    void AddDiasClick(); // "Добавить": the diagnosis picker, without waiting
    void PrintDiasClick();

    // --- service lines ---
    bool AddByCodesClick();
    // The services picker's rows (empty quantity or service count as 0 and add nothing).
    void AddJobRows(const QList<TServiceSetRow>& rows, bool stamp);
    void AddJobsSetClick();
    void AddJobsByProgrammeClick();
    void AddJobsByStandardClick();
    void UpdJobClick();
    void DelJobsClick();
    void DoneJobsClick();
    void DoneAllJobsClick();
    void RefreshPricesClick();
    void ExportJobsTextClick();
    void ExportJobsExcelClick();

    // --- material lines ---
    void InsStfClick();
    void UpdStfClick();
    void DelStfsClick();
    void InsNormsOneClick();
    void InsNormsAllClick();
    void WriteOffClick();
    void WriteOffAllClick();
    void GiveAndWriteOffClick();

    // --- card entries ---
    void InsNoteClick();
    void UpdNoteClick();
    void DelNoteClick();

    // --- rich text ---
    bool OpenTemplateFile(const QString& fileName);
    void OpenTemplateClick();
    void FillTemplateClick();
    void PreviewTextClick();
    void PrintTextClick();
    void InsertDiasText();
    void InsertJobsText();
    void InsertStfsText();
    void AlignText(Qt::Alignment alignment);
    void IndentText(int delta);
    void ParagraphBackgroundClick();

    void ShowTotals();
    // Marks the course modified (the commands that say so).
    void Modified() { SetChanged(true); }
    // A new course ending with any result but 1 is deleted with all its lines.
    void done(int result) override;

    // --- widgets by their names ---
    QLineEdit* TitleE;
    QLineEdit* NumberE;
    QLineEdit* PatE;
    QLineEdit* OrgE;
    QPushButton* OrgSelBtn;
    QLineEdit* DocE[4];
    QPushButton* DocBtn[4];
    QLineEdit* DivE;
    QPushButton* DivSelBtn;
    QLineEdit* CabE;
    QPushButton* CabSelBtn;
    QLineEdit* CntE;
    QLineEdit* StrtE;
    QPushButton* StrtBtn;
    QLineEdit* FiniE;
    QPushButton* FiniBtn;
    QLineEdit* PaidE;
    QPushButton* PaidBtn;
    QLineEdit* KoE;
    QComboBox* TrfCB;
    QComboBox* PmtCB;
    QComboBox* CurCB;
    QComboBox* WarrantyCB;
    QPushButton* CheckBtn;
    QLabel* TotalPrcAllL;
    QLabel* TotalPayAllL;
    QLabel* TotalPriceL;
    QLabel* TotalPayL;
    QLabel* StfsPriceL;
    QWidget* ProfileP;
    QComboBox* ProfileCB;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

    QTabWidget* LeftPC;
    QWidget* DiaJobTS;
    QWidget* StfTS;
    QWidget* NoteTS;
    QWidget* TextTS;
    QStackedWidget* RightPC;
    QWidget* JobsPage;
    QWidget* StfsPage;
    QWidget* TextPage;

    QTableView* DiaG;
    QTableView* JobG;
    QTableView* StfG;
    QTableView* NoteG;
    QTextEdit* NoteTextM;
    QCheckBox* JobsByDiaCB;
    QCheckBox* StfsByJobCB;
    QPushButton* DiaAddBtn;
    QPushButton* DiaUpdBtn;
    QPushButton* DiaDelBtn;
    QPushButton* DiaPrintBtn;
    QPushButton* DiaPrevBtn;
    QPushButton* DiaNextBtn;
    QPushButton* JobAddBtn;
    QPushButton* JobUpdBtn;
    QPushButton* JobDelBtn;
    QPushButton* StfAddBtn;
    QPushButton* StfUpdBtn;
    QPushButton* StfDelBtn;
    QPushButton* JobPrevBtn;
    QPushButton* JobNextBtn;
    QPushButton* NoteAddBtn;
    QPushButton* NoteUpdBtn;
    QPushButton* NoteDelBtn;
    QPushButton* NoteSearchBtn;

    // "Услуги и товары" page.
    QTableWidget* CodeG;
    QPushButton* CodeInsBtn;
    QPushButton* CodeAddRowBtn;
    QPushButton* CodeDelRowBtn;
    QPushButton* StdBtn;
    QPushButton* DoneBtn;
    QPushButton* DoneAllBtn;
    QPushButton* JobsSetBtn;
    QPushButton* EncJobsBtn;
    QPushButton* ExcelBtn;
    QLineEdit* DoneDateE;
    QPushButton* DoneDateBtn;
    // "Списание" page.
    QPushButton* WriteAllBtn;
    QPushButton* WriteBtn;
    QPushButton* NormsOneBtn;
    QPushButton* NormsAllBtn;
    QPushButton* GiveWriteBtn;
    QLineEdit* OsfDateE;
    QPushButton* OsfDateBtn;
    QLineEdit* OsfWarE;
    QPushButton* OsfWarBtn;
    QCheckBox* OsfDocCB;
    QCheckBox* OsfCabCB;
    QCheckBox* OsfPlaCB;
    QLineEdit* OsfPlaE;
    QLineEdit* OsfDocE;
    QPushButton* OsfDocBtn;
    QLineEdit* OsfCabE;
    // "Текст" page and tab.
    QTextEdit* TextM;
    TRichEditor* Rich = nullptr; // with RichCommands: the editor that holds TextM
    QLineEdit* NoteE;
    QPushButton* OpenTextBtn;
    QPushButton* PreviewTextBtn;
    QPushButton* PrintTextBtn;
    QPushButton* FillDiasBtn;
    QPushButton* FillJobsBtn;
    QPushButton* FillStfsBtn;
    QPushButton* FillFieldsBtn;

    // Menu items, by name (the same action behind a button and a menu item).
    QAction* Action(const QString& name) const;

    // The write-off values.
    double WriteOffStore = 0;
    double WriteOffDoc = 0;
    double WriteOffCab = 0;

protected:
    // The coefficient field's number, ok only for a number from 0 to 1.
    double KoValue(bool* ok) const;
    // The coefficient field holds no number from 0 to 1: told, focused, true.
    bool KoRefused();
    // Hooks of the windows built on this base.
    // The type and title of a new course (the general window: its type and "prefix + number").
    virtual void NewCourseTypeAndTitle();
    // After the course was shown and guarded.
    virtual void CourseShown() {}
    // Whether the widget stays enabled in a locked course (beyond the grids, tabs and panels).
    virtual bool KeepEnabledWhenLocked(QWidget* w) const;
    // The line kinds whose commands stay in a paid course (its grid's menu, and OK to store
    // them), handed to the course module for this course; none by default.
    virtual TPaidLineAllowance PaidLineAllowance() const { return {}; }
    // Where "Списать" and "Выдать + списать" write off: the write-off page's date, store, room,
    // specialist and place, with the course's payment method.
    virtual TOsfWriteOff WriteOffTarget() const;
    // A list resized after the window was shown widens its name column to fill the grid:
    // "Диагноз", "Услуга", "Материал" and "Титул" over the first 7, 15, 12 and 4 columns.
    virtual void FitListColumns();
    // The column of `field` takes what the grid leaves over its shown columns 0..lastColumn.
    static void FitListColumn(QTableView* grid, int lastColumn, const char* field);
    // Whether a double click or Enter on a service line opens its editor.
    bool JobLineEditable() const;

    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;
    bool Validate() override;
    void AfterOk() override;

private:
    void BuildHead(QWidget* head);
    QWidget* BuildDiaJobTab();
    QWidget* BuildStfTab();
    QWidget* BuildNoteTab();
    QWidget* BuildTextTab();
    QWidget* BuildJobsPage();
    QWidget* BuildStfsPage();
    QWidget* BuildTextPage();
    void BuildMenus();
    void ApplyCreationRights();
    // The commands by the course's kind (a programme's course) and the user's rights.
    void ApplyCommandStates();
    void NewCourseDefaults();
    void ShowNames();
    void ApplyGuards();
    void Lock(const QString& restriction);
    void LockLines();
    // Whether the commands of the kind's lines may run (the grids' double click).
    bool LinesEditable(TOrdLineKind kind) const;
    bool FJobEditOff = false; // a programme's course: no service line editor
    void FillLookups();
    void SelectCombo(QComboBox* combo, double key);
    // Selects the course's payment method, adding it to the list when the list leaves it out.
    void ShowPayMethod(double key);
    void AfterJobsChanged();
    void AfterStfsChanged();
    QList<double> SelectedKeys(QTableView* grid, TQuery& list, const QString& keyField);
    void ForSelectedStfs(const std::function<void()>& action);
    // The required (underlined) fields of the head are filled.
    bool RequiredFieldsFilled() const;
    // The fields a new course's row needs before a card entry: start, specialist 1, tariff,
    // currency and payment method.
    bool CardEntryFieldsFilled() const;
    QDate LineDate() const;
    QDate OsfDateLine() const;
    QAction* AddAction(QWidget* owner, const char* name, const QString& text,
                       const QKeySequence& key, std::function<void()> slot);

    TOrdWindowParams FParams;
    TOrdOpenContext FOpen;
    bool FLocked = false;
    bool FLinesLocked = false;
    // The course's row was posted in this window as the user sees it: a stored course, or a new
    // one before its first card entry.
    bool FPosted = false;
    bool FClosedByButton = false;
    // An existing course is stored while its window is still open (OK, the close box), so that a
    // course changed or held on another workstation meanwhile keeps this one window with the
    // user's values. Once a store was refused, the close box and Escape ask instead of storing.
    bool FStoreRefused = false;
    // Stores an existing course (done with 1 calls it); false, with the reason shown, keeps the
    // window open.
    bool StoreBeforeClosing();
    bool FStfsStale = true;
    bool FNotesStale = true;
    bool FShown = false;
    QString ChangeLogText(double total, double totalKo) const;
    // Right 100091: the material lines of a service line added or edited, stamped as written off.
    // False when the window stamps nothing.
    bool StampJobStfs(double doc, double ojbNo);
    bool FDoc1Warned = false; // the specialist-1 option warning, once per opening
    double FCurNo = 0;
    TQueryModel* FDiaModel = nullptr;
    TQueryModel* FJobModel = nullptr;
    TQueryModel* FStfModel = nullptr;
    TQueryModel* FNoteModel = nullptr;
    std::unique_ptr<TQuery> FNotes;
    QPointer<QDialog> FDiasSel;
    QHash<QString, QAction*> FActions;
};

// The values of a new course: what the opener handed over (the client card's context, else the
// shared edit module's), the client's tariff and payment method, else the organisation's, else
// the settings'. Filled whole, so nothing of an earlier opener reaches this course.
TNewOrderValues NewOrderFromCardHandOver(int ordType);
// The key of the last new course stored through OpenCourseWindow.
double& LastNewCourseNo();

// Opens a course in the window `make` builds: a new one (key 0) through the edit protocol with
// its key drawn and locked first, or a stored one (locked first; when another user took it
// meanwhile, it opens locked). The lock is released afterwards. True when stored.
bool OpenCourseWindow(const std::function<std::unique_ptr<TEditorForm>()>& make, int ordType,
                      double ordNo);
