/*
 * Runs the client card: one tabbed form over the data module's person row, with pages made on
 * first showing by this form or by factories that other modules register. RunClientCard gives the
 * form a TClientCardStore, which keeps the person row and its audit row in one transaction or
 * savepoint. OK checks the required fields, begins that store and closes with a result.
 * StoreNewClient does the same without closing, because pages keyed to the client need him stored
 * first. Helpers outside the form find their card by climbing the parent widgets.
 */
#include "clients/card/PatCard.h"

#include "clients/card/CheckExistPat.h"
#include "clients/card/PatCardContacts.h"
#include "clients/card/PatCardContracts.h"
#include "clients/card/PatCardCourses.h"
#include "clients/list/PatientsData.h"
#include "core/shell/ModuleNames.h"
#include "core/db/ColumnWidths.h"
#include "core/db/Database.h"
#include "core/db/Query.h"
#include "core/lib/BaseLib.h"
#include "core/lib/BaseLibEdit.h"
#include "core/lib/LibData.h"
#include "core/lib/Localization.h"
#include "core/lib/Messages.h"
#include "core/lib/UdiData.h"
#include "core/shell/MainState.h"
#include "core/shell/PreData.h"
#include "core/shell/RecordOpeners.h"
#include "core/shell/UserRights.h"
#include "core/ui/BaseLibWindows.h"
#include "core/ui/Dialogs.h"
#include "core/ui/FieldBinder.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

// Read when a card is shown: "PerOrdTS" and "PerPsaTS" both open it on the courses page, and other
// values leave the first page in front.
QString CardStartPage;
double CardStartOrderNo = 0;
double CardStartPaymentNo = 0;

namespace {

// The map is a local static, so it exists from the first call on, even if a module registers its
// page during static initialisation.
std::map<QString, TClientCardTabFactory>& TabFactories()
{
    static std::map<QString, TClientCardTabFactory> factories;
    return factories;
}

// The pages of the card: name, caption, and for the pages of later subsystems what they will show.
struct TCardTab
{
    const char* Name;
    const char* Caption;
    const char* Placeholder; // empty: a page of the card itself
};
// The order is the starting order of the tabs. The names become the pages' object names and are
// also the keys of the factories, of FLoadedPages and of the editions' page order, so a renamed
// page has to be renamed in all of them.
const std::vector<TCardTab>& CardTabs()
{
    static const std::vector<TCardTab> tabs = {
        {"PerTS", "Общие сведения", ""},
        {"PerDogTS", "Договор", ""},
        {"PerVisTS", "Контакты", ""},
        {"PerOrdTS", "Счета и платежи",
         "Здесь будут курсы лечения и счета клиента, его платежи, записи и услуги."},
        {"PerLabTS", "Медицинские записи",
         "Здесь будут медицинские записи и комплексные обследования клиента."},
        {"PerDocTS", "Документы", "Здесь будут документы клиента, составленные по шаблонам."},
        {"PerPicTS", "Снимки", "Здесь будут снимки клиента и снимки RVG."},
        {"PerConTS", "Договоры", ""},
        {"ExsTS", "Смарт-карты", "Смарт-карты клиента."},
    };
    return tabs;
}

} // namespace

// Gives 0 when the settings module, its open query or the column is absent, so callers can't tell
// a missing option from one set to 0.
int CardOptionInt(const char* field)
{
    TPreDM* pre = PreDM();
    if (!pre || !pre->TabOptQuery().Active() || !pre->TabOptQuery().HasField(QLatin1String(field)))
        return 0;
    return pre->TabOptQuery().FieldByName(QLatin1String(field)).AsInteger();
}

// The text form of the same lookup; an absent option reads as an empty string.
QString CardOptionText(const char* field)
{
    TPreDM* pre = PreDM();
    if (!pre || !pre->TabOptQuery().Active() || !pre->TabOptQuery().HasField(QLatin1String(field)))
        return {};
    return pre->TabOptQuery().FieldByName(QLatin1String(field)).AsString();
}

// Reads the preferences query instead of the options query, with the same fallback to 0.
int CardPreferenceInt(const char* field)
{
    TPreDM* pre = PreDM();
    if (!pre || !pre->TabPreQuery().Active() || !pre->TabPreQuery().HasField(QLatin1String(field)))
        return 0;
    return pre->TabPreQuery().FieldByName(QLatin1String(field)).AsInteger();
}

namespace {
// What a masked date edit holds when nothing has been typed; CheckRequired compares against it.
const QString EmptyDateMask = QStringLiteral("  .  .    ");
// The object name marks a page that waits for a new client to be stored. LoadPage and
// StoreNewClient look for it to tell such a page from one with real content.
const QString WaitingNoteName = QStringLiteral("WaitingForClientP");
} // namespace

// --- composers ----------------------------------------------------------------------------------

QString ComposeFullName(const QString& last, const QString& first, const QString& second)
{
    // The parts that are given, one blank apart: a name without a patronymic has no trailing
    // blank to be stored, searched past or printed.
    QStringList parts;
    // Each part is trimmed before joining: "Иванов ", "" and "Петрович" give "Иванов Петрович".
    for (const QString& part : {last, first, second})
        if (!part.trimmed().isEmpty())
            parts << part.trimmed();
    return parts.join(u' ');
}

QString ComposeAddress(const QString& city, const QString& street, const QString& house,
                       const QString& building, const QString& flat)
{
    // The building goes between house and flat with its own hyphen. City "Тула", street "Ленина",
    // house 5, building 2 and flat 7 give "Тула, Ленина 5-2-7"; without the building it is "Тула,
    // Ленина 5-7".
    QString text = city + QStringLiteral(", ") + street + u' ' + house;
    if (!building.isEmpty())
        text += u'-';
    return text + building + u'-' + flat;
}

// Only the first character is raised and the rest is kept, so "иванов-петров" becomes
// "Иванов-петров".
QString CapitalizeFirst(const QString& text)
{
    if (text.isEmpty() || text.at(0).isUpper())
        return text;
    return text.at(0).toUpper() + text.mid(1);
}

// Places a photo in the middle of the panel, where ratio is width divided by height. A zero or
// negative ratio gives an empty rectangle.
QRect FitPhotoRect(double ratio, int panelWidth, int panelHeight)
{
    if (ratio <= 0)
        return {};
    if (ratio >= 1) {
        // A wide or square photo takes the panel's width less 10. In a panel of 210 by 160, ratio
        // 2 gives a width of 200 and a height of 100, placed at x 5 and y 30.
        const int w = panelWidth - 10;
        const int h = qRound(w / ratio);
        return QRect((panelWidth - w) / 2, qRound((panelHeight - h) / 2.0), w, h);
    }
    // A tall photo takes the height less 10. In the same panel, ratio 0.5 gives a height of 150
    // and a width of 75, placed at x 68 (67.5 rounded) and y 5.
    const int h = panelHeight - 10;
    const int w = qRound(ratio * h);
    return QRect(qRound((panelWidth - w) / 2.0), (panelHeight - h) / 2, w, h);
}

// Looks a first or second name up without regard to case. The caller's work query is taken over:
// whatever it had open, its parameters and its text are replaced, and it is left closed.
bool NameInDictionary(TQuery& work, bool first, const QString& name)
{
    work.Close();
    work.ClearParams();
    work.SetSql(first ? QStringLiteral("select FIRN_NO from FIR_NAME where UPPER(FIRN_NAME) = "
                                       "UPPER(:Name)")
                      : QStringLiteral("select SECN_NO from SEC_NAME where UPPER(SECN_NAME) = "
                                       "UPPER(:Name)"));
    work.SetParam(QStringLiteral("Name"), name);
    work.Open();
    const bool found = !work.Eof();
    work.Close();
    return found;
}

// --- editions -----------------------------------------------------------------------------------

TCardEdition CardEditionOf(const QString& code)
{
    TCardEdition e;
    const auto counts = [&](const char* prefix, const char* ord, const char* courses,
                            const char* byCourse) {
        e.TitlePrefix = QString::fromUtf8(prefix);
        e.OrdTabCaption = QString::fromUtf8(ord);
        e.CoursesCaption = QString::fromUtf8(courses);
        e.ByCourseCaption = QString::fromUtf8(byCourse);
    };
    if (code == u"KARVSTAFF") {
        counts("Карта персоны:", "Счета и оплата", "Счета", "По счету");
        e.ByDocCaption = QStringLiteral("По специалисту:");
        e.ByOrdCaption = QStringLiteral("По счету:");
        e.LabTabCaption = QStringLiteral("Дела и документы");
        e.NotsTS1Caption = QStringLiteral("Документы");
        e.NotsTS2Caption = QStringLiteral("Дела");
        e.ExamsFirst = e.ExamsActive = true;
        e.ExamsCaption = QStringLiteral("Дела");
        e.ContactsSuffix = QStringLiteral(" по счету ");
        e.ContactGrid = true;
        e.SignalPanel = false;
        // The general page is not listed, because it keeps the first place and these follow from
        // the second on. Pages left out come after them.
        e.PageOrder = {QStringLiteral("PerLabTS"), QStringLiteral("PerVisTS"),
                       QStringLiteral("PerDocTS"), QStringLiteral("PerConTS"),
                       QStringLiteral("PerOrdTS")};
        e.ConTab = e.PicTab = e.DogTab = e.DocTab = 0;
    } else if (code == u"KARVSALE" || code == u"KARVFOOD" || code == u"KARVWARE") {
        counts("Карта клиента:", "Счета и оплата", "Счета", "По счету");
        e.DocumentsCaption = QStringLiteral("Документы");
        e.ByDocCaption = QStringLiteral("По специалисту:");
        e.ByOrdCaption = QStringLiteral("По счету:");
        e.LabTabCaption = QStringLiteral("Свойства");
        e.ExamsFirst = true;
        e.NotsTS1Caption = QStringLiteral("Записи");
        e.NotsTS2Caption = QStringLiteral("Формы");
        e.ExamsCaption = QStringLiteral("Формы");
        e.RecordsCaption = QStringLiteral("Свойства");
        e.ContactsSuffix = QStringLiteral(" по счету ");
        e.ContactGrid = true;
        e.SignalPanel = false;
        e.PageOrder = {QStringLiteral("PerVisTS"), QStringLiteral("PerLabTS"),
                       QStringLiteral("PerDocTS"), QStringLiteral("PerConTS"),
                       QStringLiteral("PerOrdTS")};
        e.ConTab = 1;
        e.PicTab = e.DogTab = 0;
    } else if (code == u"KARVHOME") {
        counts("Карта гостя:", "Счета и оплата", "Счета", "По счету");
        e.DocumentsCaption = QStringLiteral("Документы");
        e.ByDocCaption = QStringLiteral("По специалисту:");
        e.ByOrdCaption = QStringLiteral("По счету:");
        e.VisColumns = {QStringLiteral("Ном"), QStringLiteral("Спец"), QStringLiteral("Счет"),
                        QStringLiteral("Оплата до")};
        e.LabTabCaption = QStringLiteral("Свойства");
        e.ExamsCaption = QStringLiteral("Формы и параметры");
        e.RecordsCaption = QStringLiteral("Личное дело");
        e.ContactsSuffix = QStringLiteral(" по счету ");
        e.ConTab = 1;
        e.PicTab = e.DogTab = 0;
    } else if (code == u"KARVELIN" || code == u"KARVDENT") {
        counts("Карта пациента:", "Лечение и оплата", "Курсы лечения и счета", "По лечению");
        e.DocumentsCaption = QStringLiteral("Документы");
        e.VisTabCaption = QStringLiteral("Приемы и контакты");
        e.VisColumns = {QStringLiteral("Каб"), QStringLiteral("Врач"), QStringLiteral("Леч"),
                        QStringLiteral("Оплата")};
        e.ExamsCaption = QStringLiteral("Комплексные обследования");
        e.RecordsCaption = QStringLiteral("Записи и обследования");
        e.ConTab = 0;
        e.PicTab = 2;
        e.DogTab = 1;
    } else if (code == u"KARVSPORT") {
        counts("Паспорт спортсмена:", "Обслуживание и оплата", "Счета за обследование", "По счету");
        e.DocumentsCaption = QStringLiteral("Документы");
        e.ByDocCaption = QStringLiteral("По специалисту:");
        e.ByOrdCaption = QStringLiteral("По :");
        e.VisColumns = {QStringLiteral("Каб"), QStringLiteral("Спец"), QStringLiteral("Счет"),
                        QStringLiteral("Оплата")};
        e.LabTabCaption = QStringLiteral("Карта спортсмена");
        e.ExamsCaption = QStringLiteral("Комплексные обследования");
        e.RecordsCaption = QStringLiteral("Записи и обследования");
        e.ContactsSuffix = QStringLiteral(" по счету ");
        e.ConTab = e.DogTab = 0;
        e.PicTab = 2;
    }
    return e;
}

// Gives a panel the edition of the card it sits in. Outside a card the edition is worked out from
// the current profile code.
TCardEdition CardEditionAt(const QWidget* inside)
{
    for (const QWidget* w = inside; w; w = w->parentWidget())
        if (const auto* card = qobject_cast<const TPatientForm*>(w))
            return card->Edition();
    return CardEditionOf(ProfileCode);
}

// Tells whether the rows behind the "+" box are to be shown. Without the right the answer is no
// wherever the widget sits; with it, the box of the enclosing card decides, and outside a card the
// right alone is enough.
bool CardShowsHidden(const QWidget* inside)
{
    if (!HasUserFunction(PayMethod121Right))
        return false;
    for (const QWidget* w = inside; w; w = w->parentWidget())
        if (const auto* card = qobject_cast<const TPatientForm*>(w))
            return card->BlackCB->isChecked();
    return true;
}

// A second registration under the same name replaces the first, and an empty factory removes the
// page. A card that has already made the page keeps it.
void RegisterClientCardTab(const QString& tabName, TClientCardTabFactory factory)
{
    if (factory)
        TabFactories()[tabName] = std::move(factory);
    else
        TabFactories().erase(tabName);
}

bool HasClientCardTab(const QString& tabName)
{
    return TabFactories().count(tabName) > 0;
}

// Returns null when nobody has registered the page; otherwise the factory decides what it returns.
QWidget* MakeClientCardTab(const QString& tabName, double perNo, bool writable, QWidget* parent)
{
    const auto factory = TabFactories().find(tabName);
    return factory != TabFactories().end() ? factory->second(perNo, writable, parent) : nullptr;
}

// To be asked before a row keyed to the client is written: false means that he is not stored, or
// that the card may not be written to.
bool EnsureClientStored(QWidget* inside)
{
    for (QWidget* w = inside; w; w = w->parentWidget())
        if (auto* card = qobject_cast<TPatientForm*>(w))
            return card->StoreNewClient();
    return true; // not inside a card: the client exists
}

// Passes a value on to the nearest enclosing card so that its open row agrees with it. Outside a
// card there is nothing to update.
void ClientFieldStored(QWidget* inside, const QString& field, const QVariant& value)
{
    for (QWidget* w = inside; w; w = w->parentWidget())
        if (auto* card = qobject_cast<TPatientForm*>(w)) {
            card->FieldStored(field, value);
            return;
        }
}

// Opens the unit of work for the person row and its audit row. A call while one is open does
// nothing, so both confirm methods can call it freely.
void TClientCardStore::Begin()
{
    if (!Db || Began || !Savepoint.isEmpty())
        return;
    Began = Db->StartTransaction();
    // When no transaction could be started, the caller's is taken to be running already. A
    // savepoint inside it lets the card undo its own part alone.
    if (!Began)
        Savepoint = Db->Savepoint();
}

void TClientCardStore::Commit()
{
    if (Began) {
        // The state is cleared before the database call, so a later Commit or Rollback finds
        // nothing left to do.
        Began = false;
        Db->Commit();
        return;
    }
    if (Savepoint.isEmpty())
        return;
    const QString savepoint = Savepoint;
    Savepoint.clear();
    // The savepoint has gone with the caller's transaction if that has ended in the meantime.
    if (!Db->InTransaction())
        return;
    // The caller's work so far is stored with the client; the caller goes on in a new
    // transaction, whose Cancel undoes only what comes after.
    Db->ReleaseSavepoint(savepoint);
    Db->CommitAndContinue();
}

// Undoes what Begin opened: the whole transaction if it was started here, otherwise the work since
// the savepoint. With nothing open it does nothing, which lets RunClientCard call it before each
// form is made and on every failed path.
void TClientCardStore::Rollback() noexcept
{
    const QString savepoint = Savepoint;
    const bool began = Began;
    Savepoint.clear();
    Began = false;
    try {
        if (began)
            Db->Rollback();
        else if (!savepoint.isEmpty() && Db->InTransaction())
            Db->RollbackToSavepoint(savepoint);
    } catch (const std::exception&) {
        // Already failing; the first error is the one told.
    }
}

// --- the card
// -------------------------------------------------------------------------------------

TPatientForm::TPatientForm(TPatsDM& dm, QWidget* parent) : TEditorForm(parent), FDM(dm)
{
    setObjectName(QStringLiteral("PatientForm"));
    setWindowTitle(QStringLiteral("Карта клиента:"));
    // OpenClientCard tests this flag to refuse a second card; the destructor clears it.
    ClientCardExists = true;
    MedCardFromDocument = FDM.MedCardFromDocNumber;
    // Right 100027 ("Только чтение") is about the client's own record: OK cannot store it, so its
    // pages (general data, documents, the journal, addresses, photo) take no edits that would be
    // lost at the close. The courses, the payments and the contacts shown in the card are rows of
    // their own, written at once by their own editors and governed by their own rights (100035,
    // 100061, 100030 ...): this right leaves them working.
    FWritable = !HasUserFunction(ClientsReadOnlyRight);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(4, 4, 4, 4);
    PerPageControl = new QTabWidget(this);
    PerPageControl->setObjectName(QStringLiteral("PerPageControl"));
    root->addWidget(PerPageControl, 1);
    // The pages come first, because the code below uses widgets that they create, such as OrgTS.
    BuildTabs();

    auto* buttons = new QHBoxLayout;
    BlackCB = new QCheckBox(QStringLiteral("+"), this);
    BlackCB->setObjectName(QStringLiteral("BlackCB"));
    buttons->addWidget(BlackCB);
    buttons->addStretch();
    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("Отмена"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    root->addLayout(buttons);
    connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] {
        ClosedByButton = true;
        CancelBtnClick();
    });
    connect(BlackCB, &QCheckBox::clicked, this, [this] { BlackCBClick(); });
    connect(PerPageControl, &QTabWidget::currentChanged, this, [this] { PerPageControlChange(); });

    // Settings of the client data module.
    OrgTS->setTitle(FDM.OrgGroupCaption);
    PerPageControl->setTabVisible(PerPageControl->indexOf(Page(QStringLiteral("PerDogTS"))),
                                  FDM.ContractTabVisible);
    PerPageControl->setTabVisible(PerPageControl->indexOf(Page(QStringLiteral("PerVisTS"))),
                                  FDM.VisitsTabVisible);
    PerPageControl->setTabVisible(PerPageControl->indexOf(Page(QStringLiteral("PerOrdTS"))),
                                  FDM.CoursesTabVisible);
    const QString rai = CardOptionText("OPT_PAT_VISIBLE_RAI");
    // An empty option leaves the panel as it was built. "1", "true" in either case and "+" show
    // it, and other text hides it.
    if (!rai.isEmpty())
        RaiPanel->setVisible(rai == u"1" || rai.compare(u"true", Qt::CaseInsensitive) == 0 ||
                             rai == u"+");
    resize(qMin(ScaledFormWidth(0.97), 1200), qMin(ScaledFormHeight(0.9), 860));
    // Runs after the visibility settings above, so an edition's rule for a page, such as 0 for
    // PerDogTS, overrides ContractTabVisible. Localization follows, when the edition's captions
    // are in place.
    ApplyEditionCaptions();
    LocalizeForm(this);
}

TPatientForm::~TPatientForm()
{
    ClientCardExists = false;
}

TQuery& TPatientForm::Udi()
{
    return FDM.UdiQuery();
}

// The key of the person in the row query, or 0 while that query is closed.
double TPatientForm::PerNo()
{
    return Udi().Active() ? Udi().FieldByName(QStringLiteral("PER_NO")).AsFloat() : 0;
}

QVariant TPatientForm::FieldValue(const QString& field)
{
    return Udi().Active() ? Udi().FieldByName(field).Value() : QVariant();
}

QString TPatientForm::FieldText(const QString& field)
{
    return Udi().Active() ? Udi().FieldByName(field).AsString() : QString();
}

// Writes one value into the open row and shows the result. In browse state nothing is written, as
// the row is not being edited. The changed mark is put back as it was, so a caller whose write
// counts as an edit has to set it, for instance through UpdateFromWrite.
void TPatientForm::SetField(const QString& field, const QVariant& value)
{
    if (!Udi().Active() || Udi().State() == TQuery::TState::Browse)
        return;
    // Picked and composed names are cut to their columns.
    Udi().FieldByName(field).SetValue(
        value.typeId() == QMetaType::QString
            ? QVariant(FitColumnText(Udi().UpdateTable(), field, value.toString()))
            : value);
    ReloadShown();
}

void TPatientForm::ReloadShown()
{
    // Shows the record again without losing the changed mark.
    const bool changed = Changed();
    Binder().Load();
    SetChanged(changed);
}

void TPatientForm::BuildTabs()
{
    for (const TCardTab& tab : CardTabs()) {
        QWidget* page = nullptr;
        const QString name = QLatin1String(tab.Name);
        if (name == u"PerTS")
            page = BuildGeneralPage();
        else if (name == u"PerDogTS")
            page = BuildDogPage();
        else
            page = new QWidget; // filled the first time it is shown
        // Page() finds pages by this object name, and LoadPage reads it to decide what to make.
        page->setObjectName(name);
        // LoadPage adds its content through page->layout(), so a page without a layout of its own
        // has to get one here.
        if (!page->layout()) {
            auto* l = new QVBoxLayout(page);
            l->setContentsMargins(2, 2, 2, 2);
        }
        PerPageControl->addTab(page, QString::fromUtf8(tab.Caption));
    }
    PerPageControl->setTabVisible(PerPageControl->indexOf(Page(QStringLiteral("ExsTS"))), false);
}

// Gives null for a name that has no tab. "PerPsaTS" is such a name: it exists as a factory key,
// and its content goes onto the PerOrdTS page.
QWidget* TPatientForm::Page(const QString& tabName) const
{
    return PerPageControl->findChild<QWidget*>(tabName);
}

void TPatientForm::ShowPage(const QString& tabName)
{
    if (QWidget* page = Page(tabName))
        PerPageControl->setCurrentWidget(page);
}

void TPatientForm::ApplyEditionCaptions()
{
    FEdition = CardEditionOf(ProfileCode);
    const auto tab = [this](const char* name) {
        return PerPageControl->indexOf(Page(QLatin1String(name)));
    };
    const auto show = [this, &tab](const char* name, int rule) {
        // A negative rule keeps the visibility that the constructor took from the data module.
        if (rule < 0)
            return;
        bool visible = rule == 1;
        if (rule == 2)
            visible = FDM.PicturesTabVisible;
        PerPageControl->setTabVisible(tab(name), visible);
    };
    PerPageControl->setTabText(tab("PerOrdTS"), FEdition.OrdTabCaption);
    PerPageControl->setTabText(tab("PerVisTS"), FEdition.VisTabCaption);
    PerPageControl->setTabText(tab("PerLabTS"), FEdition.LabTabCaption);
    if (!FEdition.DocumentsCaption.isEmpty())
        PerPageControl->setTabText(tab("PerDocTS"), FEdition.DocumentsCaption);
    show("PerConTS", FEdition.ConTab);
    show("PerPicTS", FEdition.PicTab);
    show("PerDogTS", FEdition.DogTab);
    show("PerDocTS", FEdition.DocTab);
    // Moves the listed pages to places 1, 2 and so on, after the general page. The position is
    // looked up anew in each round because a move shifts the others: for KARVSTAFF, PerLabTS goes
    // from 4 to 1, which pushes PerVisTS from 2 to 3, and the next round brings it back to 2.
    for (int i = 0; i < FEdition.PageOrder.size(); ++i) {
        const int from = tab(FEdition.PageOrder[i].toLatin1().constData());
        if (from >= 0 && from != i + 1)
            PerPageControl->tabBar()->moveTab(from, i + 1);
    }
    PerPageControl->setTabVisible(tab("ExsTS"), false);
    setWindowTitle(FEdition.TitlePrefix);
}

// Applies the user's rights to the finished widgets. It runs once, on the first show, and mostly
// takes away: pages are hidden and buttons disabled, and nothing disabled elsewhere is enabled
// again.
void TPatientForm::ApplyRights()
{
    const bool all = HasUserFunction(PayMethod121Right);
    BlackCB->setVisible(all);
    // A user with the right starts with the hidden rows shown; the box lets him hide them.
    BlackCB->setChecked(all);
    if (!FWritable)
        OKBtn->setEnabled(false);
    TelsGB->setVisible(!HasUserFunction(PhonesHiddenRight));
    if (HasUserFunction(100055))
        PerPageControl->setTabVisible(PerPageControl->indexOf(Page(QStringLiteral("PerLabTS"))),
                                      false);
    if (HasUserFunction(100092))
        MainDocBtn->setEnabled(false);
    // These buttons change the client's own record, his documents or the journal, all of which
    // depend on FWritable.
    for (QWidget* w : std::initializer_list<QWidget*>{
             DocInsBtn,  DocUpdBtn,    DocDelBtn,  DocMainBtn,    JornInsBtn,
             JornDelBtn, LoadBtn,      ClearBtn,   CountryBtn,    CitySelBtn,
             StrtSelBtn, TerrSelBtn,   DistSelBtn, OrgSelBtn,     OwnSelBtn,
             StatusBtn,  BirthDateBtn, SetAdr2Btn, ExpDateSelBtn, ExpDateSel2Btn})
        if (!FWritable)
            w->setEnabled(false);
    QFont bold = BirthL->font();
    bold.setBold(true);
    bold.setUnderline(true);
    if (CardOptionInt("OPT_PAT_FILL_BIRTH") == 1)
        BirthL->setFont(bold);
    // For the year, 1 merely highlights the label, while CheckRequired insists on a value from 2
    // up. For the birth date, 1 does both.
    if (CardOptionInt("OPT_PAT_FILL_YEAR") > 0)
        YearL->setFont(bold);
}

void TPatientForm::showEvent(QShowEvent* event)
{
    // Shown again on values not stored yet (a store refused as changed by another user): OK
    // must still store them.
    const bool changed = Changed();
    if (FFirstShow) {
        // The preparation runs once, because InitInsert would otherwise write its defaults over
        // the user's values when the form is shown again. Lookups are loaded before the base class
        // shows the record, so the lists are there when the widgets get their values.
        FFirstShow = false;
        ApplyGridFontStyle(this);
        LoadLookups();
        ApplyRights();
        if (Tag == 1)
            InitInsert();
        else
            InitUpdate();
    }
    TEditorForm::showEvent(event); // shows the record
    SetChanged(changed);
    // LoadPage ignores requests until this is set, so no page is made before the record is in
    // place.
    Loaded = true;
    ShowPhoto();
    if (PerPageControl->currentWidget() == Page(QStringLiteral("PerTS")))
        PerLastNameDBE->setFocus();
    if (CardStartPage == u"PerOrdTS" || CardStartPage == u"PerPsaTS")
        ShowPage(QStringLiteral("PerOrdTS"));
    // Page changes before this point may have been ignored, so the current page is loaded
    // explicitly. If ShowPage has just loaded it, the FirstTime flag stops a second load.
    PerPageControlChange();
    // A system person is shown, never changed: only the close box closes the window.
    if (PerNo() <= 10 && Tag != 1) {
        // The flag is cleared along with the widgets because OKBtnClick and StoreNewClient test
        // it. The page loaded a moment ago was made before this, which is why LoadPage checks the
        // number against 10 itself.
        FWritable = false;
        DisableFormExcept(this, {});
    }
}

// Fills the new row with defaults: sex, staff and client marks, place, payment method, tariff and
// who registers the person. Defaults from a module that does not exist are skipped, and those
// fields stay as they were.
void TPatientForm::InitInsert()
{
    TQuery& q = Udi();
    // Defaults come from the settings and the ini file: a text is cut to its column.
    const auto set = [&q](const char* field, const QVariant& value) {
        const QString name = QLatin1String(field);
        q.FieldByName(name).SetValue(
            value.typeId() == QMetaType::QString
                ? QVariant(FitColumnText(q.UpdateTable(), name, value.toString()))
                : value);
    };
    set("PER_SEX", QStringLiteral("-"));
    set("PER_STAFF", GetMesRus(1617));
    set("PER_CLIENT", GetMesRus(1618));
    set("PER_LAS_NAME", FDM.NewPersonName);
    if (TUdiDM* udi = UdiDM()) {
        set("PER_COUNTRY", udi->DefCountryName);
        set("PER_COUNTRY_NO", udi->DefCountryNo.toDouble());
        set("PER_SETT_NAME", udi->DefCityName);
        set("PER_CITY", udi->DefCityName);
        set("PER_SETT_NO", udi->DefCityNo.toDouble());
    }
    if (TPreDM* pre = PreDM()) {
        set("PER_PMT_NO", pre->PmtNo);
        set("PER_TRF_NO", pre->TrfNo);
    }
    set("PER_REG_DATE", QDate::currentDate());
    set("PER_REG_NO", MainState().UserPerNo);
    // User number 0 belongs to no person whose name could be looked up. Otherwise the name is
    // copied into the row beside the number.
    if (MainState().UserPerNo != 0) {
        TQuery name(FDM.Database());
        name.SetSql(QStringLiteral("select PER_FULL_NAME from PERSONS where PER_NO = :No"));
        name.SetParam(QStringLiteral("No"), MainState().UserPerNo);
        name.Open();
        if (!name.Eof())
            set("PER_REG_NAME", name.Fields(0).AsString());
    }
    FDM.OpenDocuments(PerNo());
    ArrangeDocuments();
    // The defaults are not the user's edits, so the card starts out unchanged.
    SetChanged(false);
}

void TPatientForm::InitUpdate()
{
    SetCaption();
    // The first three characters of PER_SERVICE are the three boxes, with "1" for checked: "101"
    // checks the first and third. A shorter text leaves the remaining boxes empty, as mid() past
    // the end gives an empty string.
    const QString service = FieldText(QStringLiteral("PER_SERVICE"));
    CheckBox1->setChecked(service.mid(0, 1) == u"1");
    CheckBox2->setChecked(service.mid(1, 1) == u"1");
    CheckBox3->setChecked(service.mid(2, 1) == u"1");
    ShowNames();
    FDM.OpenDocuments(PerNo());
    ArrangeDocuments();
    SetChanged(false);
}

void TPatientForm::SetCaption()
{
    setWindowTitle(FEdition.TitlePrefix + u' ' + FieldText(QStringLiteral("PER_FULL_NAME")));
}

// Returns 1 when the required fields are filled, and 0 after a warning. The last name is required
// whatever the options say; the birth date and the year depend on theirs. A date counts as missing
// if it equals the empty mask or holds nothing but dots and blanks.
int TPatientForm::CheckRequired()
{
    const bool noBirth = CardOptionInt("OPT_PAT_FILL_BIRTH") == 1 &&
                         (PerBirthDBE->text() == EmptyDateMask ||
                          PerBirthDBE->text().trimmed().remove(u'.').isEmpty());
    const bool noYear = CardOptionInt("OPT_PAT_FILL_YEAR") > 1 &&
                        FieldText(QStringLiteral("PER_BIRTH_YEAR")).isEmpty();
    const bool noName = FieldText(QStringLiteral("PER_LAS_NAME")).trimmed().isEmpty();
    if (noBirth || noYear || noName) {
        ShowWarning(QStringLiteral("Введите все обязательные (подчеркнутые) поля. Для отказа от "
                                   "ввода нажмите \"Отмена\""));
        return 0;
    }
    return 1;
}

// The last step before a new person is stored. It returns 1 to store, or 2 when the user declines
// because of namesakes; OKBtnClick then closes the card with that 2.
int TPatientForm::ConfirmInsert()
{
    Udi().FieldByName(QStringLiteral("PER_CHANGE_DATE")).SetValue(QDate::currentDate());
    // Asked before Begin, so that no transaction is held open while the warning waits for an
    // answer.
    if (!ConfirmNewPerson(FDM.Database(), FieldText(QStringLiteral("PER_LAS_NAME")),
                          FieldText(QStringLiteral("PER_FIR_NAME")),
                          FieldText(QStringLiteral("PER_SEC_NAME"))))
        return 2;
    // The audit row goes with the stored person (same transaction as the store).
    if (Store)
        Store->Begin();
    FDM.LogClientChange(QStringLiteral("I"));
    return 1;
}

// The counterpart for an existing person: there is no question to ask, so the result is 1, with
// the change date set and the audit row written inside the store's unit of work.
int TPatientForm::ConfirmUpdate()
{
    Udi().FieldByName(QStringLiteral("PER_CHANGE_DATE")).SetValue(QDate::currentDate());
    if (Store)
        Store->Begin();
    FDM.LogClientChange(QStringLiteral("U"));
    return 1;
}

// Checks the card and closes it with a result: 0 keeps it open, 1 asks the caller to store the row
// and 2 closes without storing. The row itself is stored by the helper that runs the form, after
// this method has begun the transaction and written the audit row.
void TPatientForm::OKBtnClick()
{
    ClosedByButton = true;
    if (!FWritable || HasUserFunction(ClientsReadOnlyRight))
        return;
    // Every edit is in the record already. The record is not written from the widgets as a whole:
    // a combo box that does not offer the stored value (payment method 121 for a user who may not
    // see it, a sex of "-") would otherwise clear the field.
    if (!Binder().CheckTextWidths())
        return;
    int result = CheckRequired();
    // FRecomputed counts as a change here, beside the mark set by the user's edits.
    if (result == 1)
        result = OkModalResult(Changed() || FRecomputed, false);
    if (result == 1) {
        // The full name may be longer than its own column, so it is cut before the row is stored.
        Udi()
            .FieldByName(QStringLiteral("PER_FULL_NAME"))
            .SetValue(FitColumnText(Udi().UpdateTable(), QStringLiteral("PER_FULL_NAME"),
                                    FieldText(QStringLiteral("PER_FULL_NAME"))));
        result = Tag == 1 ? ConfirmInsert() : ConfirmUpdate();
        LastCardFullName = FieldText(QStringLiteral("PER_FULL_NAME"));
        LastCardLastName = FieldText(QStringLiteral("PER_LAS_NAME"));
    }
    if (result != 0)
        done(result);
}

// Stores a new client while the card stays open, so that pages with rows keyed to him can be used.
// For a client already stored it just reports whether the card may be written to. It makes the
// same checks as OK, and false means that nothing was stored.
bool TPatientForm::StoreNewClient()
{
    if (Tag != 1)
        return FWritable;
    if (!FWritable || HasUserFunction(ClientsReadOnlyRight))
        return false;
    if (!Binder().CheckTextWidths() || CheckRequired() != 1)
        return false;
    if (ConfirmInsert() != 1)
        return false;
    bool stored = false;
    try {
        // Writes the row and opens it again for editing. The audit row is already waiting in the
        // same unit of work, so an exception has to undo that before it goes on.
        stored = SaveAndContinueEdit(1, Udi(), QStringLiteral("PER_NO"));
    } catch (...) {
        if (Store)
            Store->Rollback();
        throw;
    }
    if (!stored) {
        // The record could not be stored (the reason is shown): its audit row goes with it, and
        // nothing of the card is left to edit.
        if (Store)
            Store->Rollback();
        done(2);
        return false;
    }
    // The client and his insert audit row are kept from now on, whatever the card's answer.
    if (Store) {
        // StoredEarly tells RunClientCard that the client exists even if the card is cancelled
        // afterwards.
        Store->Commit();
        Store->StoredEarly = true;
    }
    FStoredEarly = true;
    // From here on the card edits an existing client: OK goes through ConfirmUpdate, and LoadPage
    // no longer puts up the waiting note.
    Tag = 2;
    LastCardFullName = FieldText(QStringLiteral("PER_FULL_NAME"));
    LastCardLastName = FieldText(QStringLiteral("PER_LAS_NAME"));
    ReloadShown();
    SetChanged(true); // OK stores what the pages write next
    // Pages of later subsystems waiting for the stored client are made now.
    for (auto& [name, loaded] : FLoadedPages)
        if (QWidget* page = Page(name); page && page->findChild<QWidget*>(WaitingNoteName))
            loaded = false;
    // The current page is made at once; the other pages reset above follow when they are shown.
    PerPageControlChange();
    return true;
}

// Takes a value reported through ClientFieldStored into the open row and refreshes the widgets,
// keeping the changed mark as it was. Columns that the row does not have are ignored.
void TPatientForm::FieldStored(const QString& field, const QVariant& value)
{
    if (!Udi().Active() || !Udi().HasField(field))
        return;
    Udi().AcceptStoredValue(field, value);
    ReloadShown();
}

void TPatientForm::closeEvent(QCloseEvent* event)
{
    // No page is to be loaded while the form closes. If the close is refused, the card goes on and
    // loading is switched on again.
    Loaded = false;
    TEditorForm::closeEvent(event);
    if (!event->isAccepted())
        Loaded = true;
}

bool TPatientForm::eventFilter(QObject* watched, QEvent* event)
{
    // The space key goes to SexDBCKeyPress instead of opening the combo box's list, which is what
    // Qt would do with it.
    if (watched == SexDBC && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space) {
        SexDBCKeyPress();
        return true;
    }
    return TEditorForm::eventFilter(watched, event);
}

void TPatientForm::keyPressEvent(QKeyEvent* event)
{
    if (!event->text().isEmpty() && KeyWordTyped(event->text().at(0), QStringLiteral("zorq")))
        RegisterFormTexts(this);
    TEditorForm::keyPressEvent(event);
}

// A write that changed nothing leaves the mark alone, so an earlier change is not forgotten.
void TPatientForm::UpdateFromWrite(bool changed)
{
    if (changed)
        SetChanged(true);
}

// --- pages
// ----------------------------------------------------------------------------------------

void TPatientForm::PerPageControlChange()
{
    LoadPage(PerPageControl->currentWidget());
}

// Makes or refreshes a page when its entry in FLoadedPages is false, and otherwise returns at
// once. The contacts and contracts panels are created once and then refreshed; other pages come
// from the registered factories, or get a placeholder label. Setting the entry back to false, as
// BlackCBClick does, has the page read again at its next showing.
void TPatientForm::LoadPage(QWidget* page)
{
    if (!page || !Loaded)
        return;
    const QString name = page->objectName();
    // A page not seen before gets a false entry here. It is taken by reference so that FirstTime
    // can work on the stored flag itself.
    bool& loaded = FLoadedPages[name];
    if (!FirstTime(loaded))
        return;
    // Person numbers up to 10 are system persons, and their cards write nothing.
    const bool writable = FWritable && PerNo() > 10;
    // Right 100027 keeps the client's own data from being stored (OK is off). The courses and the
    // payments under them are rows of their own, written at once under their own rights (100035,
    // 100040, 100061 ...): the right leaves them open; only a system person's card writes nothing.
    const bool ownRows = PerNo() > 10;
    if (name == u"PerDogTS") {
        RefreshJournal();
        ShowContractConditions();
    } else if (name == u"PerVisTS") {
        if (!Contacts) {
            Contacts = new TPatCardContacts(*this, page);
            page->layout()->addWidget(Contacts);
            // "По лечению:" and the moves through the courses follow the courses page.
            if (TabFactories().count(QStringLiteral("PerOrdTS"))) {
                // The contacts panel gets functions rather than a pointer to the list, so the
                // courses page is made only when one of them is called.
                Contacts->CurrentCourse = [this] { return CurrentCourse(); };
                Contacts->CurrentCourseDoc = [this] { return CurrentCourseDoc(); };
                Contacts->MoveCourse = [this](int step) { MoveCourse(step); };
                Contacts->OrdVisUpBtn->setVisible(true);
                Contacts->OrdVisDnBtn->setVisible(true);
            }
        }
        Contacts->InitRefreshVis();
    } else if (name == u"PerConTS") {
        if (!Contracts) {
            Contracts = new TPatCardContracts(*this, page);
            page->layout()->addWidget(Contracts);
        }
        Contracts->InitRefreshCon();
    } else if (name != u"PerTS") {
        if (page->layout()->count() > 0 && !page->findChild<QWidget*>(WaitingNoteName)) {
            // Made before: its lists are read again with the "+" box as it stands now.
            for (QWidget* w : page->findChildren<QWidget*>())
                if (auto* part = dynamic_cast<ICardHiddenRows*>(w))
                    part->HiddenRowsChanged();
            return;
        }
        const auto factory = TabFactories().find(name);
        // The payments sit under the courses on their page (the payments subsystem makes them).
        const auto payments = name == u"PerOrdTS" ? TabFactories().find(QStringLiteral("PerPsaTS"))
                                                  : TabFactories().end();
        // One of the two factories is enough to make the page; the payments can stand there
        // without the courses.
        const bool made = factory != TabFactories().end() || payments != TabFactories().end();
        const bool pageWritable = name == u"PerOrdTS" ? ownRows : writable;
        if (made && Tag == 1 && pageWritable) {
            // Its rows are keyed to the client: it is made once he is stored.
            ShowWaitingNote(page);
        } else if (made) {
            if (QWidget* note = page->findChild<QWidget*>(WaitingNoteName))
                delete note;
            // What the other modules put on the page scrolls inside it, so that the card keeps
            // to the screen however tall their panels are. Two parts (the courses above the
            // payments) share the page's height, each scrolling in its own part, so that a
            // tall payments panel leaves the course list its rows. The courses take three fifths:
            // their rows of filters, commands and totals wrap in the card's width, and the
            // payments' list shows its rows in the rest.
            auto* halves = new QSplitter(Qt::Vertical, page);
            halves->setObjectName(QStringLiteral("PageHalves"));
            halves->setChildrenCollapsible(false);
            page->layout()->addWidget(halves);
            // Wraps one factory's content in its own scroll area. A factory that returns null
            // leaves its part empty, but the part keeps its place in the splitter.
            const auto addPart = [&](const auto& maker, int share) {
                auto* scroll = new QScrollArea(halves);
                scroll->setObjectName(QStringLiteral("PageScroll"));
                scroll->setFrameShape(QFrame::NoFrame);
                scroll->setWidgetResizable(true);
                auto* inner = new QWidget(scroll);
                auto* parts = new QVBoxLayout(inner);
                parts->setContentsMargins(0, 0, 0, 0);
                scroll->setWidget(inner);
                halves->addWidget(scroll);
                halves->setStretchFactor(halves->count() - 1, share);
                if (QWidget* content = maker(PerNo(), pageWritable, inner))
                    parts->addWidget(content);
            };
            // The shares are 3 to 2 when both parts exist; a part on its own takes the whole
            // height.
            if (factory != TabFactories().end())
                addPart(factory->second, payments != TabFactories().end() ? 3 : 1);
            if (payments != TabFactories().end())
                addPart(payments->second, 2);
            if (halves->count() == 2)
                halves->setSizes({3000, 2000});
        } else {
            // No module supplies this page, so its text from CardTabs is shown instead.
            const auto tab =
                std::find_if(CardTabs().begin(), CardTabs().end(),
                             [&name](const TCardTab& t) { return name == QLatin1String(t.Name); });
            auto* note = new QLabel(
                tab != CardTabs().end() ? QString::fromUtf8(tab->Placeholder) : QString(), page);
            note->setObjectName(QStringLiteral("PlaceholderL"));
            note->setAlignment(Qt::AlignCenter);
            note->setWordWrap(true);
            page->layout()->addWidget(note);
        }
    }
}

// Gives the course list, loading its page first if need be, so the contacts page can ask for the
// current course before the courses have been shown. The result is null when the page holds no
// such list, for example while it waits for a new client to be stored.
TPatCardCourses* TPatientForm::CoursesList()
{
    QWidget* page = Page(QStringLiteral("PerOrdTS"));
    if (!page)
        return nullptr;
    LoadPage(page);
    return page->findChild<TPatCardCourses*>();
}

double TPatientForm::CurrentCourse()
{
    TPatCardCourses* courses = CoursesList();
    return courses ? courses->CurrentCourse() : 0;
}

double TPatientForm::CurrentCourseDoc()
{
    TPatCardCourses* courses = CoursesList();
    // Course 0 means that the list has no current row, so there is no doctor field to read.
    if (!courses || courses->CurrentCourse() == 0)
        return 0;
    return courses->TabQuery().FieldByName(QStringLiteral("ORD_DOC1_NO")).AsFloat();
}

// Only the sign of step counts: any negative value goes back one course, any positive one forward,
// and 0 stays.
void TPatientForm::MoveCourse(int step)
{
    TPatCardCourses* courses = CoursesList();
    if (!courses || courses->CurrentCourse() == 0)
        return;
    // Past either end the list stays on its first or last course.
    if (step < 0)
        courses->TabQuery().Prior();
    else if (step > 0)
        courses->TabQuery().Next();
}

// Lets a panel ask for the course selected in its card; 0 stands for no course or no enclosing
// card.
double CardCurrentCourse(QWidget* inside)
{
    for (QWidget* w = inside; w; w = w->parentWidget())
        if (auto* card = qobject_cast<TPatientForm*>(w))
            return card->CurrentCourse();
    return 0;
}

void TPatientForm::ShowWaitingNote(QWidget* page)
{
    // The page may be loaded again while it waits, for instance after a click on the "+" box, and
    // must not get a second note.
    if (page->findChild<QWidget*>(WaitingNoteName))
        return;
    auto* note = new QWidget(page);
    note->setObjectName(WaitingNoteName);
    auto* l = new QVBoxLayout(note);
    l->addStretch();
    auto* text = new QLabel(QStringLiteral("Страница станет доступна, когда клиент будет "
                                           "сохранен."),
                            note);
    text->setAlignment(Qt::AlignCenter);
    l->addWidget(text);
    auto* store = new QPushButton(QStringLiteral("Сохранить клиента"), note);
    store->setObjectName(QStringLiteral("StoreClientBtn"));
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(store);
    row->addStretch();
    l->addLayout(row);
    l->addStretch();
    connect(store, &QPushButton::clicked, this, [this] { StoreNewClient(); });
    page->layout()->addWidget(note);
}

void TPatientForm::BlackCBClick()
{
    // These pages are only marked for reading again. The current one is read at once, and the
    // others when they are next shown.
    for (const char* name : {"PerDogTS", "PerVisTS", "PerOrdTS", "PerPicTS", "PerConTS"})
        FLoadedPages[QLatin1String(name)] = false;
    PerPageControlChange();
}

void TPatientForm::SetPrintContextClient()
{
    TemplateContext.PerNo = PerNo();
    TemplateContext.OrgNo = FieldValue(QStringLiteral("PER_ORG_NO")).toDouble();
    // Visit, course and payment are set to 0 so that a template printed for the client does not
    // pick up rows left by an earlier print.
    TemplateContext.VisNo = 0;
    TemplateContext.OrdNo = 0;
    TemplateContext.PsaNo = 0;
}

// --- opening -------------------------------------------------------------------------------------

bool RunClientCard(TPatsDM& dm, TQuery* list, double perNo, double* newKey)
{
    // The protocol runs without a transaction of its own (no database handed to it); the card
    // begins the one of the row and its audit row when it has decided to store.
    TClientCardStore store;
    store.Db = dm.Database();
    const TEditorFactory card = [&dm, &store] {
        // Shown again after a store refused as changed by another user: the audit row of that
        // attempt is undone, OK writes a new one.
        store.Rollback();
        auto form = std::make_unique<TPatientForm>(dm);
        form->Store = &store;
        return std::unique_ptr<TEditorForm>(form.release());
    };
    bool stored = false;
    try {
        if (perNo == 0) {
            // Number 0 asks for a new client, whose key is drawn from the sequence by the insert
            // helper.
            double drawn = 0;
            stored = InsertViaFormKey(dm.UdiQuery(), list, QStringLiteral("PER_NO_SEQ"),
                                      QStringLiteral("PER_NO"), card, nullptr, drawn);
            // The caller gets the drawn key whether or not the row was stored, so the return value
            // has to be checked before it is used.
            if (newKey)
                *newKey = drawn;
        } else {
            stored = UpdateViaFormKey(dm.UdiQuery(), list, nullptr, QStringLiteral("PER_NO"), card,
                                      perNo);
        }
    } catch (...) {
        store.Rollback();
        throw;
    }
    // A normal OK commits the person row together with the audit row; a refused or cancelled card
    // undoes the audit row if one was written.
    if (stored)
        store.Commit();
    else
        store.Rollback();
    // The client was stored from inside the card, which was then cancelled. The helper saw no
    // store, so the list is read again here and placed on him.
    if (!stored && store.StoredEarly && list)
        ReopenAndLocateKey(list, QStringLiteral("PER_NO"), newKey ? *newKey : perNo);
    // An early store counts as success, because the client exists even though the card was
    // cancelled.
    return stored || store.StoredEarly;
}

// Opens a card by number from anywhere in the program, with 0 for a new client. It refuses
// negative numbers and a second card, and returns true when something was stored. Exceptions end
// here as a message, so the caller sees false.
bool OpenClientCard(double perNo)
{
    if (perNo < 0)
        return false;
    // The cards would share the data module's one person query, so a second card would take the
    // row away from the first.
    if (ClientCardExists) {
        ShowMessage(QStringLiteral("Рекурсивный вызов карты клиента невозможен. Одна карта клиента "
                                   "уже открыта."));
        return false;
    }
    TPatsDM* dm = PatsDM();
    if (!dm) {
        // The data module may not exist yet when the card is opened from elsewhere. It is asked
        // for once, and if it is still missing the user is told.
        EnsureClientModule();
        dm = PatsDM();
    }
    if (!dm) {
        ShowMessage(ClientsListClosedText());
        return false;
    }
    try {
        // A user who may only read has no use for an empty new card.
        if (perNo == 0 && HasUserFunction(ClientsReadOnlyRight))
            return false;
        return RunClientCard(*dm, nullptr, perNo);
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
        return false;
    }
}

// Has to run before a record opener for patients is used. It adds the card's message texts and
// ties that kind of record to OpenClientCard, so other modules can open a card by key without
// knowing this form.
void RegisterPatientCard()
{
    AddBuiltInMessages({
        {1633, "Адрес проживания совпадает с адресом регистрации"},
        {1635, "Имени нет в словаре имен. Исправить?"},
        {1636, "Отчества нет в словаре отчеств. Исправить?"},
    });
    RegisterRecordOpener(RecordForm::Patient,
                         [](double key) { return OpenClientCard(key); });
}
