#pragma once

// "Карта клиента": the client card TPatientForm, the one modal editor of a PERSONS row. It is
// opened through the single-record edit protocol over the client data module's UdiQuery (Tag 1
// insert, 2 update); its pages are the general data, the contract conditions, the contacts, the
// contracts, and the pages of later subsystems (courses, records, documents, pictures), which are
// made through RegisterClientCardTab. Every page is built the first time it is shown.
//
// A new client is stored before any page writes a row keyed to him: a page asks
// EnsureClientStored first, which runs the required-field check and the namesake warning and
// stores the person with his insert audit row, committed at once; the card then goes on as an
// update.
//
// No transaction stays open while the card is shown (RunClientCard): the pages' commands commit
// their own work, so Cancel of the card never undoes what the user confirmed in other windows,
// and the client's row and its audit row share one transaction begun when OK has decided.

#include "core/ui/EditorForm.h"

#include <QRect>
#include <QString>
#include <QVariant>

#include <functional>
#include <map>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class TPatsDM;
class TQuery;
class TPatCardContacts;
class TPatCardContracts;

// --- hand-over values of the card's callers -----------------------------------------------------
extern QString CardStartPage;     // "PerOrdTS" or "PerPsaTS": the courses page first
extern double CardStartOrderNo;   // located once in the courses list
extern double CardStartPaymentNo; // located once in the payments list

// --- pages of later subsystems -------------------------------------------------------------------
// A page made for the client `perNo`; `writable` is false for a read-only user or a system person.
using TClientCardTabFactory = std::function<QWidget*(double perNo, bool writable, QWidget* parent)>;
// Tab names: "PerOrdTS", "PerLabTS", "PerDocTS", "PerPicTS", and "PerPsaTS" (the payments, made
// under the courses on "PerOrdTS") with "PerNotTS" (the records made by the payments among their
// sub-pages). An empty factory removes it.
void RegisterClientCardTab(const QString& tabName, TClientCardTabFactory factory);
bool HasClientCardTab(const QString& tabName);
// The registered page `tabName` made for the client, or null when none is registered (a page that
// holds another one, as the payments hold the records under the courses).
QWidget* MakeClientCardTab(const QString& tabName, double perNo, bool writable, QWidget* parent);
// A list made under the courses beside the payments ("Записи"): the payments part tells it the
// shared filter "По счету" (the course, 0 when off) and rebuilds it when it is shown.
class ICardCourseList
{
public:
    virtual ~ICardCourseList() = default;
    virtual void SetCourseFilter(double ordNo) = 0;
    virtual void InitRefresh() = 0;
};
// A page inside a card asks this before it writes a row keyed to the client: true when the client
// is stored (a new one is stored now, after the required fields and the namesake warning).
bool EnsureClientStored(QWidget* inside);
// The course selected on the courses page of the card a page sits in (TPatientForm::
// CurrentCourse); 0 outside a card.
double CardCurrentCourse(QWidget* inside);
// A page inside a card that stored a column of the client's row with a statement of its own tells
// the card so: the card's record takes the value and OK does not write it back.
void ClientFieldStored(QWidget* inside, const QString& field, const QVariant& value);

// The transaction of the client's row and its audit row: begun when the card has decided to store
// (OK, or a new client stored early), ended by whoever began it. Inside a caller's transaction (the
// card opened from an editor, a picker's "Новый..." among them) it is a savepoint there, and the
// card's store commits as an inner editor's OK does: what the user confirmed in the card is kept
// whatever the caller does next. Without a database, nothing.
struct TClientCardStore
{
    class TDatabase* Db = nullptr;
    bool Began = false;
    QString Savepoint;        // set inside a caller's transaction
    bool StoredEarly = false; // a new client was stored (and committed) before OK or Cancel
    void Begin();
    void Commit();
    void Rollback() noexcept;
};

// --- field composers -----------------------------------------------------------------------------
// The full name: the given parts of last, first and second name, one blank apart.
QString ComposeFullName(const QString& last, const QString& first, const QString& second);
// The address line: city + ", " + street + " " + house, "-" + building when there is one, then
// "-" + flat (the flat separator is always written).
QString ComposeAddress(const QString& city, const QString& street, const QString& house,
                       const QString& building, const QString& flat);
// The first character upper-cased.
QString CapitalizeFirst(const QString& text);
// Size and place of a photo of `ratio` (width / height) inside a panel.
QRect FitPhotoRect(double ratio, int panelWidth, int panelHeight);
// Whether the name is in its dictionary (FIR_NAME when `first`, else SEC_NAME), compared without
// regard to case; the name is bound.
bool NameInDictionary(TQuery& work, bool first, const QString& name);

// Rights the card and its pages read.
namespace CardRight {
constexpr int PaymentsHidden = 100006;  // the payments sub-page "Оплата" hidden
constexpr int PayInvoiceOff = 100007;   // "Оплатить счет" disabled
constexpr int CoursesReadOnly = 100035; // "ДОСТУП / СЧЕТА / Только чтение"
constexpr int NewInvoiceOff = 100053;   // "Создать счет" of the contacts page disabled
constexpr int PrepaymentOnly = 100061;  // no new payment operations but prepayments
} // namespace CardRight

// Whether the lists of the card that `inside` sits in show the rows of payment method 121: only
// for a holder of right 100000, and while the card's "+" box is ticked (outside a card, for a
// holder, as the box stands when a card opens).
bool CardShowsHidden(const QWidget* inside);

// A part of a page of the card that lists what the "+" box governs: when the box changes, the
// card rebuilds the part the next time its page is shown (at once when it is shown).
class ICardHiddenRows
{
public:
    virtual ~ICardHiddenRows() = default;
    virtual void HiddenRowsChanged() = 0;
};

// The logged-in user's private settings and the general settings, 0 or empty when absent.
int CardOptionInt(const char* field);
QString CardOptionText(const char* field);
int CardPreferenceInt(const char* field);

// What one edition changes in the card.
struct TCardEdition
{
    QString TitlePrefix = QStringLiteral("Карта клиента:");
    QString OrdTabCaption = QStringLiteral("Счета и платежи");
    QString CoursesCaption;
    QString ByCourseCaption;
    QString DocumentsCaption;
    QString ExamsCaption = QStringLiteral("Обследования");
    QString RecordsCaption = QStringLiteral("Записи");
    QString VisTabCaption = QStringLiteral("Контакты");
    QString LabTabCaption = QStringLiteral("Медицинские записи");
    // The records page: its two sub-pages ("NotsTS1", "NotsTS2"), whether the examinations come
    // first and are made active, and the captions of its lists' panels.
    QString NotsTS1Caption = QStringLiteral("Записи и обследования");
    QString NotsTS2Caption = QStringLiteral("Комплексные обследования");
    bool ExamsFirst = false;
    bool ExamsActive = false;
    QString ByDocCaption = QStringLiteral("По врачу:");
    QString ByOrdCaption = QStringLiteral("По лечению:");
    QString ContactsSuffix = QStringLiteral(" по лечению ");
    QStringList VisColumns;   // titles of contact grid columns 6-9, empty: as designed
    bool ContactGrid = false; // ConG instead of VisG
    bool SignalPanel = true;
    // Tab visibility: 1 shown, 0 hidden, -1 unchanged, 2 by "Видимость закладки Снимки".
    int ConTab = -1, PicTab = -1, DogTab = -1, DocTab = -1;
    QStringList PageOrder; // tab names from the second position on, empty: as designed
};
TCardEdition CardEditionOf(const QString& profileCode);
// The edition of the card that `inside` sits in; outside a card, the logged-in user's.
TCardEdition CardEditionAt(const QWidget* inside);

class TPatientForm : public TEditorForm
{
    Q_OBJECT
public:
    // `udi` is the PERSONS row in insert or edit state.
    explicit TPatientForm(TPatsDM& dm, QWidget* parent = nullptr);
    ~TPatientForm() override;

    TQuery& Udi();
    TPatsDM& Data() { return FDM; }
    double PerNo();
    bool Writable() const { return FWritable; }
    const TCardEdition& Edition() const { return FEdition; }

    // --- the protocol ---
    void InitInsert();
    void InitUpdate();
    int CheckRequired();
    int ConfirmInsert();
    int ConfirmUpdate();
    void ApplyEditionCaptions();
    void OKBtnClick();
    // Stores a new client now (see EnsureClientStored).
    bool StoreNewClient();
    bool StoredEarly() const { return FStoredEarly; }
    // A column stored by a page (see ClientFieldStored).
    void FieldStored(const QString& field, const QVariant& value);
    // A page wrote values it computed into the record (the client's balances): OK stores them
    // with the record, but they are no edit of the user's, so a card closed without one neither
    // asks nor stores.
    void MarkRecomputed() { FRecomputed = true; }
    bool Recomputed() const { return FRecomputed; }
    // Set by RunClientCard: where the row and its audit row are stored together.
    TClientCardStore* Store = nullptr;

    // --- pages ---
    void PerPageControlChange();
    void ShowPage(const QString& tabName);
    QWidget* Page(const QString& tabName) const;
    void BlackCBClick();
    // The course selected on the courses page, which is built when it was never shown (0 when
    // the client has no course, is not stored yet, or no courses page exists); its lead
    // specialist (ORD_DOC1_NO); and a move to the prior (-1) or next (1) course of the list,
    // which stays on the first or last one.
    double CurrentCourse();
    double CurrentCourseDoc();
    void MoveCourse(int step);

    // --- general page ---
    void PerLastNameDBEChange(QLineEdit* edit);
    bool CheckNameDictionary(bool first);
    void AddressChange();
    void CountryBtnClick();
    void CitySelBtnClick();
    void StrtSelBtnClick();
    void TerrSelBtnClick();
    void DistSelBtnClick();
    void OrgSelBtnClick();
    void OwnSelBtnClick();
    void OrgOpenBtnClick();
    void MainDocBtnClick();
    void StatusBtnClick();
    void BirthDateBtnClick();
    // "Снят с учета:": the date picker on the field's date (today when empty), written as text.
    void PerCanDateBtnClick();
    // Both "До:" calendars of PER_PASPORT_DATE (the end of the service period).
    void ExpDateSelClick();
    void ClearBirthItemClick();
    void PerBirthDBEExit();
    void PerYearDBEExit();
    void SexDBCKeyPress();
    void CheckBox3Click();
    void SetAdr2BtnClick();
    void LoadBtnClick();
    void ClearBtnClick();
    void SavePicBtnClick();
    void FitPhoto();
    void DocInsertItemClick();
    void DocUpdateItemClick();
    void DocDeleteItemClick();
    void SetMainDocument();
    void PatPrintBtnClick();
    void PatCardPrintBtnClick();
    // "Договор" page.
    void ShowContractConditions();
    void RefreshJournal();
    void JornInsertItemClick();
    void JornUpdateItemClick();
    void JornDeleteItemClick();

    // Print context of the client (template printing).
    void SetPrintContextClient();

    // Field access for the composers and pickers: writes the record and shows it.
    void SetField(const QString& field, const QVariant& value);
    QVariant FieldValue(const QString& field);
    QString FieldText(const QString& field);

    // --- widgets, by their names ---
    QTabWidget* PerPageControl;
    QLineEdit* PerLastNameDBE;
    QLineEdit* PerFirstNameDBE;
    QLineEdit* PerSecNameDBE;
    QLineEdit* PerNoDBE;
    QLineEdit* PerMedMapDBE;
    QComboBox* SexDBC;
    QLineEdit* StatusE;
    QPushButton* StatusBtn;
    QLineEdit* PerAddress1DBE;
    QLineEdit* PerAddress2DBE;
    QLabel* BirthL;
    QLabel* YearL;
    QLineEdit* PerBirthDBE;
    QPushButton* BirthDateBtn;
    QLineEdit* PerYearDBE;
    QGroupBox* TelsGB;
    QLineEdit* PerCountryDBE;
    QPushButton* CountryBtn;
    QLineEdit* PerCityDBE;
    QPushButton* CitySelBtn;
    QLineEdit* PerStrtDBE;
    QPushButton* StrtSelBtn;
    QLineEdit* PerHouseDBE;
    QLineEdit* PerBuildDBE;
    QLineEdit* PerFlatDBE;
    QLineEdit* PerZipDBE;
    QLineEdit* PerAdr2DBE;
    QPushButton* SetAdr2Btn;
    QWidget* RaiPanel;
    QLineEdit* TerrE;
    QPushButton* TerrSelBtn;
    QLineEdit* PerDistDBE;
    QPushButton* DistSelBtn;
    QLineEdit* MainDocE;
    QPushButton* MainDocBtn;
    QLineEdit* OwnOrgE;
    QPushButton* OwnSelBtn;
    QLineEdit* PerStaffPosDBE;
    QLineEdit* PerStaffCodeDBE;
    QComboBox* PerTrfDBC;
    QComboBox* PerPmtDBC;
    QLineEdit* PerRatePayDBE;
    QGroupBox* OrgTS;
    QLineEdit* OrgE;
    QPushButton* OrgSelBtn;
    QPushButton* OrgOpenBtn;
    QLineEdit* PerPasportNumDBE;
    QLineEdit* PerPasportDateDBE;
    QPushButton* ExpDateSelBtn;
    QLineEdit* PerPasportDate2DBE; // the same date on the contract page
    QPushButton* ExpDateSel2Btn;
    QComboBox* AdgDBC;
    QComboBox* AdsDBC;
    QLabel* PhotoImage;
    QWidget* PicP;
    QPushButton* LoadBtn;
    QPushButton* ClearBtn;
    QPushButton* SavePicBtn;
    QPlainTextEdit* PerNotesDBM;
    QComboBox* BloodDBC;
    QComboBox* HbsDBC;
    QComboBox* AidsDBC;
    QComboBox* RwDBC;
    QPlainTextEdit* PerDiseaseDBM;
    QLineEdit* PerRegNameDBE;
    QLineEdit* PerRegDateDBE;
    QLineEdit* PerChangeDateDBE;
    QCheckBox* DiscAutoCB;
    class QTableView* DocG;
    QPushButton* DocInsBtn;
    QPushButton* DocUpdBtn;
    QPushButton* DocDelBtn;
    QPushButton* DocMainBtn;
    QPushButton* PatPrintBtn;
    QPushButton* PatPrintPreviewBtn; // "Просмотр и печать..."
    QPushButton* PatCardPrintBtn;
    QSpinBox* CopiesSE;
    QCheckBox* BlackCB;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;
    // "Договор" page.
    QLineEdit* PerCanDateDBE;
    QPushButton* PerCanDateBtn;
    QLineEdit* PerCanNoteDBE;
    QCheckBox* CheckBox1;
    QCheckBox* CheckBox2;
    QCheckBox* CheckBox3;
    QLineEdit* PerHospitalDBE;
    QComboBox* PerSecDBC;
    QLabel* CntL;
    QPlainTextEdit* CntServiceM;
    QPlainTextEdit* CntRestrictM;
    QLabel* EncL;
    QPlainTextEdit* EncServiceM;
    QPlainTextEdit* EncRestrictM;
    QPlainTextEdit* AttServiceM;
    QPlainTextEdit* AttRestrictM;
    class QTableView* JornG;
    QPushButton* JornInsBtn;
    QPushButton* JornUpdBtn;
    QPushButton* JornDelBtn;
    TPatCardContacts* Contacts = nullptr;
    TPatCardContracts* Contracts = nullptr;

    bool Loaded = false;
    bool ClosedByButton = false;
    bool MedCardFromDocument = false;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QWidget* BuildGeneralPage();
    QWidget* BuildDogPage();
    void BuildTabs();
    void ApplyRights();
    void LoadLookups();
    void ShowNames();
    void ShowPhoto();
    void ReloadShown();
    void SetCaption();
    void ArrangeDocuments();
    void UpdateFromWrite(bool changed);
    void ShowWaitingNote(QWidget* page);
    void LoadPage(QWidget* page);
    class TPatCardCourses* CoursesList();

    TPatsDM& FDM;
    TCardEdition FEdition;
    bool FWritable = true;
    bool FStoredEarly = false;
    bool FFirstShow = true;
    bool FRecomputed = false;
    std::map<QString, bool> FLoadedPages;
    std::unique_ptr<TQuery> FJournal;
    std::unique_ptr<TQuery> FConditions;
    class TQueryModel* FDocModel = nullptr;
    class TQueryModel* FJornModel = nullptr;
};

// Shows the card of the client `perNo`, or of a new one for 0 (its key comes back in newKey),
// through the edit protocol on the client data module's UdiQuery, without a transaction held
// while the card is shown (see above). `list` is reopened and positioned when the row is stored.
// True when the client's row was stored: on OK, or for a new client stored early whatever the
// card's answer.
bool RunClientCard(TPatsDM& dm, TQuery* list, double perNo, double* newKey = nullptr);
// Opens the card of a stored client through the protocol ("TPatientForm"), or of a new one for
// key 0 (its last name preset from the client data module); true when stored.
bool OpenClientCard(double perNo);
// Registers the record opener "TPatientForm" and the card's messages.
void RegisterPatientCard();
