// The client card: insert with the namesake warning, update and cancel, the composers, editions
// and rights, a page write on a new card, the contacts and contracts pages and the prints.
#include "PatCardFixture.h"
#include "PatientsFixture.h"

#include "clients/card/CheckExistPat.h"
#include "clients/card/DocPer.h"
#include "clients/card/PatCard.h"
#include "clients/card/PatCardContacts.h"
#include "clients/card/PatCardContracts.h"
#include "clients/card/PatCardPrint.h"
#include "clients/list/Patients.h"
#include "clients/list/PatientsData.h"
#include "core/shell/ModuleNames.h"
#include "core/db/ColumnWidths.h"
#include "core/lib/BaseLibEdit.h"
#include "core/lib/DotParams.h"
#include "core/lib/LibData.h"
#include "core/lib/Messages.h"
#include "core/lib/Pickers.h"
#include "core/lib/UdiData.h"
#include "core/report/QuickPrint.h"
#include "core/report/Report.h"
#include "core/shell/MainState.h"
#include "core/shell/RecordOpeners.h"
#include "core/ui/DictForm.h"
#include "core/ui/EnterStr.h"
#include "core/ui/PickDate.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>

namespace {

// Grants exactly the listed rights while the object lives, by installing a global checker. The
// destructor sets the checker to null and does not bring back an earlier one, so two of these must
// not overlap: the end of the inner one would also take away the rights of the outer one.
struct TRights
{
    explicit TRights(QList<int> rights)
    {
        // The list is captured by value because the checker goes on being called after the
        // constructor and its argument are gone.
        SetUserFunctionChecker([rights](int f) { return rights.contains(f); });
    }
    ~TRights() { SetUserFunctionChecker(nullptr); }
};

// Changes the global profile code for one scope. Unlike the rights guard it puts the former value
// back, so a second one may be declared while the first still lives: they are destroyed in reverse
// order and the code ends where it began.
struct TProfile
{
    // The old code is copied in the initializer list, which runs before the body overwrites the
    // global. Saving it in the body after the assignment would keep the new code instead.
    explicit TProfile(const char* code) : Saved(ProfileCode) { ProfileCode = QLatin1String(code); }
    ~TProfile() { ProfileCode = Saved; }
    QString Saved;
};

// Casts the window the runner hands over. A failed expectation is only recorded and the callers
// use the pointer straight away, so handlers must be queued in the order in which the windows
// open.
TPatientForm* Card(QDialog* d)
{
    auto* card = qobject_cast<TPatientForm*>(d);
    EXPECT_NE(card, nullptr);
    return card;
}

} // namespace

// --- composers
// ------------------------------------------------------------------------------------

TEST(PatCardComposers, NamesAddressesAndPhoto)
{
    struct TAddress
    {
        const char *City, *Street, *House, *Building, *Flat, *Expected;
    };
    // The fixed separators stay even around empty parts, and only the building brings its own
    // hyphen. With all parts empty, the comma and space after the city, the space before the house
    // and the hyphen before the flat remain, which gives ",  -". The stored addresses checked
    // further down follow from the same rule.
    for (const TAddress& a : std::initializer_list<TAddress>{
             {"Москва", "Тверская", "5", "", "10", "Москва, Тверская 5-10"},
             {"Москва", "Тверская", "5", "2", "10", "Москва, Тверская 5-2-10"},
             {"Москва", "Тверская", "5", "", "", "Москва, Тверская 5-"},
             {"", "", "", "", "", ",  -"}})
        EXPECT_EQ(ComposeAddress(QString::fromUtf8(a.City), QString::fromUtf8(a.Street),
                                 QString::fromUtf8(a.House), QString::fromUtf8(a.Building),
                                 QString::fromUtf8(a.Flat)),
                  QString::fromUtf8(a.Expected))
            << a.Expected;

    EXPECT_EQ(ComposeFullName(QStringLiteral("Иванов"), {}, {}), QStringLiteral("Иванов"));
    // A patronymic of a single space counts as empty, so no trailing blank gets into the full name
    // that the namesake search and the lists work with.
    EXPECT_EQ(ComposeFullName(QStringLiteral("Петров"), QStringLiteral("Иван"), QStringLiteral(" ")),
              QStringLiteral("Петров Иван"));
    EXPECT_EQ(ComposeFullName(QStringLiteral("Петров"), {}, QStringLiteral("Ильич")),
              QStringLiteral("Петров Ильич"));
    EXPECT_EQ(
        ComposeFullName(QStringLiteral("Иванов"), QStringLiteral("Иван"), QStringLiteral("Ильич")),
        QStringLiteral("Иванов Иван Ильич"));
    EXPECT_EQ(CapitalizeFirst(QStringLiteral("иванов")), QStringLiteral("Иванов"));
    // Empty input has no first letter to raise and comes back empty.
    EXPECT_EQ(CapitalizeFirst(QString()), QString());

    // A wide photo fills the panel's width, a tall one its height; both centred.
    EXPECT_EQ(FitPhotoRect(2.0, 210, 200), QRect(5, 50, 200, 100));
    // The first argument is width divided by height. For 0.5 in a panel of 200 by 210 the photo is
    // 200 high and 100 wide, placed at (200-100)/2 = 50 and (210-200)/2 = 5.
    EXPECT_EQ(FitPhotoRect(0.5, 200, 210), QRect(50, 5, 100, 200));
    // A ratio of zero gives a null rectangle, so no size is worked out by dividing by it.
    EXPECT_EQ(FitPhotoRect(0, 200, 200), QRect());
}

// Checks the table that turns a profile code into the card's look. A code outside the table still
// gets a usable edition, with the general client title and -1 for both optional tabs. For the
// tabs, 1 goes with a visible page and 0 with a hidden one, as the KARVHOME card opened further
// down shows.
TEST(PatCardEditions, EachEditionItsTitleTabsAndTexts)
{
    struct TCase
    {
        const char* Code;
        const char* Title;
        const char* OrdCaption;
        bool ContactGrid;
        int ConTab, DogTab;
    };
    for (const TCase& c : std::initializer_list<TCase>{
             {"KARVSTAFF", "Карта персоны:", "Счета и оплата", true, 0, 0},
             {"KARVSALE", "Карта клиента:", "Счета и оплата", true, 1, 0},
             {"KARVHOME", "Карта гостя:", "Счета и оплата", false, 1, 0},
             {"KARVELIN", "Карта пациента:", "Лечение и оплата", false, 0, 1},
             {"KARVSPORT", "Паспорт спортсмена:", "Обслуживание и оплата", false, 0, 0},
             {"OTHER", "Карта клиента:", "Счета и платежи", false, -1, -1}}) {
        const TCardEdition e = CardEditionOf(QLatin1String(c.Code));
        EXPECT_EQ(e.TitlePrefix, QString::fromUtf8(c.Title)) << c.Code;
        EXPECT_EQ(e.OrdTabCaption, QString::fromUtf8(c.OrdCaption)) << c.Code;
        EXPECT_EQ(e.ContactGrid, c.ContactGrid) << c.Code;
        EXPECT_EQ(e.ConTab, c.ConTab) << c.Code;
        EXPECT_EQ(e.DogTab, c.DogTab) << c.Code;
    }
    // PageOrder lists the pages that follow the general one. Its front is PerLabTS here, while the
    // opened staff card shows PerTS first and PerLabTS second.
    EXPECT_EQ(CardEditionOf(QStringLiteral("KARVSTAFF")).PageOrder.front(),
              QStringLiteral("PerLabTS"));
    EXPECT_EQ(CardEditionOf(QStringLiteral("KARVHOME")).VisColumns.last(),
              QStringLiteral("Оплата до"));
    EXPECT_EQ(ContactWindowOf(104), QStringLiteral("TVibForm"));
    EXPECT_EQ(ContactWindowOf(105), QStringLiteral("TVihForm"));
    // Only contact types with a window of their own are mapped. Other numbers such as 119, and 0
    // for no type at all, fall back to the common contact window.
    EXPECT_EQ(ContactWindowOf(119), QStringLiteral("TContactForm"));
    EXPECT_EQ(ContactWindowOf(0), QStringLiteral("TContactForm"));
}

// --- the card on a database
// ------------------------------------------------------------------------

class PatCardTest : public TPatCardTest
{
};

// Stores a namesake twice, first answering No and then Yes. The order matters: the refused pass
// leaves one person of that name, so the second warning again lists a single row. Were Yes first,
// the next warning would list two and the counts below would not fit.
TEST_P(PatCardTest, NamesakeWarningDecidesTheInsert)
{
    TRights rights({105005});
    TProfile profile("");
    for (const bool store : {false, true}) {
        Runner.Queue([](QDialog* d) {
            TPatientForm* card = Card(d);
            EXPECT_EQ(card->Tag, 1);
            // The names are typed in lower case, and the title is already capitalized and composed
            // before OK. This shows that the card normalizes and recomposes the name while it is
            // being filled in, not only on storing.
            CardType(d, {{QStringLiteral("PerLastNameDBE"), QStringLiteral("иванов")},
                         {QStringLiteral("PerFirstNameDBE"), QStringLiteral("иван")},
                         {QStringLiteral("PerSecNameDBE"), QStringLiteral("ильич")}});
            EXPECT_EQ(card->windowTitle(), QStringLiteral("Карта клиента: Иванов Иван Ильич"));
            card->OKBtn->click();
            return 0;
        });
        // The warning opens from inside the card's OK click, while NewCard is still running. Both
        // handlers therefore have to be queued before NewCard is called, the card's first.
        Runner.Queue([store](QDialog* d) {
            auto* warning = qobject_cast<TCheckExistPatForm*>(d);
            EXPECT_NE(warning, nullptr);
            if (!warning)
                return 2;
            // The one row is the client of the same full name who was in the table from the start.
            EXPECT_EQ(warning->PatG->model()->rowCount(), 1);
            (store ? warning->YesBtn : warning->NoBtn)->click();
            return 0;
        });
        double key = 0;
        EXPECT_EQ(NewCard(key), store);
        EXPECT_TRUE(Runner.AllUsed());
        EXPECT_EQ(Count("select count(*) from PERSONS where PER_FULL_NAME = 'Иванов Иван Ильич'"),
                  store ? 2 : 1);
        // The audit row of an insert exists only with the stored client.
        EXPECT_EQ(Count("select count(*) from LOG where LOG_ACTION = 'I' and LOG_PAT_NO = :K",
                        {{QStringLiteral("K"), key}}),
                  store ? 1 : 0);
        // Both ways out must have ended the transaction. One left open by the refused insert would
        // hold its locks and spill into the next pass.
        EXPECT_FALSE(Db()->InTransaction());
    }
    // The flag is down again once the last card has closed, while the full name of the last client
    // stays available to others.
    EXPECT_FALSE(ClientCardExists);
    EXPECT_EQ(LastCardFullName, QStringLiteral("Иванов Иван Ильич"));
}

// A new client is marked by the Russian texts of messages 1617 and 1618 (stored words the lists
// compare), whatever the interface language; without the messages, by the program's own words.
TEST_P(PatCardTest, ANewClientIsMarkedByTheRussianTextsOfItsMessages)
{
    // A fatal assertion inside a helper only leaves the helper. The wrapper turns it into an end
    // of this test, which could not go on without the table.
    ASSERT_NO_FATAL_FAILURE(CreateTables({"LOC"}));
    // The language settings are global, so a copy is put back by the scope guard on every way out,
    // a failed assertion included.
    const TMainState kept = MainState();
    const auto restore = qScopeGuard([&kept] { MainState() = kept; });
    // Stores a client with nothing but a last name and returns his two marks joined as
    // "staff/client", read back by the key the card reported, so it is the stored row that is
    // compared and not the screen.
    const auto store = [this](const char* name) {
        Runner.Queue([name](QDialog* d) {
            CardType(d, {{QStringLiteral("PerLastNameDBE"), QString::fromUtf8(name)}});
            Card(d)->OKBtn->click();
            return 0;
        });
        double key = 0;
        EXPECT_TRUE(NewCard(key));
        return Str("select PER_STAFF || '/' || PER_CLIENT from PERSONS where PER_NO = :K",
                   {{QStringLiteral("K"), key}});
    };
    // This must run before the messages are inserted: with no texts in the table the program's own
    // words are the only source.
    EXPECT_EQ(store("Первов"), QStringLiteral("Нет/Пациент"));
    Exec("insert into MESSAGES (MES_NO, MES_RUS, MES_ENG) values (1617, 'Не штат', 'No'), "
         "(1618, 'Пациент', 'Patient')");
    // The interface is switched to English with texts in both languages at hand. Marks taken by
    // interface language would read "No/Patient". The first mark also differs from the built-in
    // word, so the result can only come from the Russian column.
    MainState().Lang = QStringLiteral("English");
    MainState().LangOn = QStringLiteral("Yes");
    EXPECT_EQ(store("Вторая"), QStringLiteral("Не штат/Пациент"));
}

TEST_P(PatCardTest, RequiredFieldsAndAnUnchangedNewCard)
{
    // An empty last name keeps the window open; a new card closed unchanged stores nothing.
    Runner.Queue([this](QDialog* d) {
        TPatientForm* card = Card(d);
        // Nothing is typed yet, so the click returns with the card still open and the complaint as
        // the latest message shown. The handler can then go on in the same window.
        card->OKBtn->click();
        EXPECT_TRUE(card->isVisible());
        EXPECT_TRUE(
            Dialogs_.Shown().back().Text.startsWith(QStringLiteral("Введите все обязательные")));
        card->CancelBtn->click();
        return 0;
    });
    double key = 0;
    EXPECT_FALSE(NewCard(key));
    // The two persons are the ones the fixture put there, clients 10 and 11. Neither the refused
    // OK nor the Cancel added a row or an audit entry.
    EXPECT_EQ(Count("select count(*) from PERSONS"), 2);
    EXPECT_EQ(Count("select count(*) from LOG"), 0);

    // Other windows open a new client's card by the key 0.
    Runner.Queue(CardTypeAndOk({{QStringLiteral("PerLastNameDBE"), QStringLiteral("Орлов")}}));
    // Key 0 stands for a new client in the opener shared by the windows. The call reports true
    // only because the card stored one.
    EXPECT_TRUE(OpenRecordWindow(RecordForm::Patient, 0));
    EXPECT_EQ(Count("select count(*) from PERSONS where PER_LAS_NAME = 'Орлов'"), 1);
    EXPECT_TRUE(Runner.AllUsed());
}

TEST_P(PatCardTest, UpdateStoresCancelAsksAndDiscards)
{
    TRights rights({105006});
    // Cancel after a change asks; No keeps the window, Yes discards.
    Runner.Queue([this](QDialog* d) {
        TPatientForm* card = Card(d);
        // Tag tells how the card will store: 1 for a client to be inserted, 2 for one to be
        // updated. It also turns from 1 to 2 when a page makes a new card store its client early.
        EXPECT_EQ(card->Tag, 2);
        EXPECT_EQ(CardText(d, QStringLiteral("PerBirthDBE")), QStringLiteral("09.03.1980"));
        // The text is typed after what the field already holds, so "Ильич" becomes "Ильичович".
        // That makes a change the card has to ask about.
        CardType(d, {{QStringLiteral("PerSecNameDBE"), QStringLiteral("ович")}});
        // The question runs inside the click, so its answer has to be waiting beforehand. The
        // second answer is queued only after the window was seen to survive the first.
        Dialogs_.QueueAnswer(QMessageBox::No);
        card->CancelBtn->click();
        EXPECT_TRUE(card->isVisible());
        Dialogs_.QueueAnswer(QMessageBox::Yes);
        card->CancelBtn->click();
        return 0;
    });
    // False tells the caller that nothing was stored, so a list need not be read again. The name
    // in the table confirms it.
    EXPECT_FALSE(OpenClientCard(11));
    EXPECT_EQ(SelectStr(QStringLiteral("select PER_FULL_NAME from PERSONS where PER_NO = 11")),
              QStringLiteral("Иванов Иван Ильич"));

    Runner.Queue(CardTypeAndOk({{QStringLiteral("PerSecNameDBE"), QStringLiteral("ович")},
                                {QStringLiteral("PerHouseDBE"), QStringLiteral("5")}}));
    EXPECT_TRUE(OpenClientCard(11));
    EXPECT_EQ(SelectStr(QStringLiteral("select PER_FULL_NAME from PERSONS where PER_NO = 11")),
              QStringLiteral("Иванов Иван Ильичович"));
    // The composed address is rebuilt when a part of it changes. With city and street empty and
    // house 5, the separators leave a comma, two spaces, "5" and the hyphen of the empty flat.
    EXPECT_EQ(SelectStr(QStringLiteral("select PER_ADDRESS1 from PERSONS where PER_NO = 11")),
              QStringLiteral(",  5-"));
    EXPECT_EQ(Count("select count(*) from PERSONS where PER_NO = 11 and PER_CHANGE_DATE is not "
                    "null"),
              1);
    // One audit row for two opened cards: the cancelled one wrote none.
    EXPECT_EQ(Count("select count(*) from LOG where LOG_ACTION = 'U'"), 1);
    // An existing client never meets the namesake warning.
    EXPECT_EQ(Runner.ShownNames().filter(QStringLiteral("CheckExistPatForm")).size(), 0);
    EXPECT_TRUE(Runner.AllUsed());
}

namespace {
// "Создать счет" of the contacts page, which the page refuses while it is off.
bool CreateInvoiceOn(TPatientForm* card)
{
    // The page has to be shown first, as the card's Contacts part belongs to it and may still be
    // null before that.
    card->ShowPage(QStringLiteral("PerVisTS"));
    if (!card->Contacts)
        return false;
    const bool on = card->Contacts->InsOrd1Btn->isEnabled();
    // Clicking a disabled button does nothing in Qt and would prove little. The handler is called
    // directly, to see that it refuses by itself when reached another way, such as from a menu.
    if (!on) {
        EXPECT_FALSE(card->Contacts->InsOrd1BtnClick());
    }
    return on;
}
} // namespace

// Opens the card once per case with a single right granted and evaluates that case's condition
// inside the open card. The result leaves the handler through a captured flag. The last case
// grants none of these rights and expects the opposite state, so a control that is always off
// could not satisfy the others unnoticed.
TEST_P(PatCardTest, RightsAndSystemPersons)
{
    struct TCase
    {
        int Right;
        std::function<bool(TPatientForm*)> Holds;
        const char* What;
    };
    const std::vector<TCase> cases = {
        {ClientsReadOnlyRight,
         [](TPatientForm* c) {
             // StoreNewClient is called besides looking at the buttons: the right has to stop the
             // store itself, since pages ask for it without going through OK.
             return !c->OKBtn->isEnabled() && !c->DocInsBtn->isEnabled() &&
                    !c->JornInsBtn->isEnabled() && !c->StoreNewClient();
         },
         "read-only"},
        {PhonesHiddenRight, [](TPatientForm* c) { return c->TelsGB->isHidden(); }, "phones"},
        {100092, [](TPatientForm* c) { return !c->MainDocBtn->isEnabled(); }, "lead specialist"},
        {PayMethod121Right,
         [](TPatientForm* c) { return !c->BlackCB->isHidden() && c->BlackCB->isChecked(); },
         "method 121"},
        {CardRight::NewInvoiceOff, [](TPatientForm* c) { return !CreateInvoiceOn(c); },
         "create invoice"},
        {CardRight::CoursesReadOnly, [](TPatientForm* c) { return !CreateInvoiceOn(c); },
         "courses read-only"},
        {0,
         [](TPatientForm* c) {
             // isHidden tells whether the widget itself was hidden. Unlike isVisible, it does not
             // depend on its page being the current tab or on the window being on screen.
             return c->BlackCB->isHidden() && c->OKBtn->isEnabled() && CreateInvoiceOn(c);
         },
         "none"},
    };
    for (const TCase& c : cases) {
        TRights rights({c.Right});
        // Starts as false, so a card that never opened fails its case.
        bool holds = false;
        Runner.Queue([&](QDialog* d) {
            holds = c.Holds(Card(d));
            return 2;
        });
        OpenClientCard(11);
        EXPECT_TRUE(holds) << c.What;
    }
    // A system person opens with every control disabled; 11 opens normally.
    for (const int key : {10, 11}) {
        bool disabled = false;
        Runner.Queue([&](QDialog* d) {
            // The last name and OK are sampled for the whole form. The second key shows that the
            // disabling depends on the person and not on the rights, which are the same in both
            // passes.
            disabled = !Card(d)->PerLastNameDBE->isEnabled() && !Card(d)->OKBtn->isEnabled();
            return 2;
        });
        OpenClientCard(key);
        EXPECT_EQ(disabled, key == 10) << key;
    }
}

// Fits the card to a given screen rectangle instead of the real one, so the result does not depend
// on the machine. With a frame of 8 by 30 around it, the card itself may take at most 1358 by 738.
TEST_P(PatCardTest, OnA1366x768ScreenTheCardFitsWithItsButtonsInside)
{
    const QRect screen(0, 0, 1366, 768);
    Runner.Queue([&](QDialog* d) {
        FitDialogToScreen(d, screen, QSize(8, 30)); // a window frame of a usual desktop
        // The position of a top-level widget counts its frame while its size does not, so the
        // frame is added to the size to get the outer rectangle.
        const QRect frame(d->pos(), d->size() + QSize(8, 30));
        EXPECT_TRUE(screen.contains(frame)) << frame.width() << "x" << frame.height();
        for (const char* name : {"OKBtn", "CancelBtn"}) {
            auto* b = d->findChild<QPushButton*>(QLatin1String(name));
            EXPECT_NE(b, nullptr) << name;
            if (!b)
                continue;
            EXPECT_TRUE(b->isVisibleTo(d)) << name;
            // The button may sit several containers deep. Its corner is mapped to the dialog
            // first, and then the whole button must lie inside, not just its origin.
            EXPECT_TRUE(d->rect().contains(QRect(b->mapTo(d, QPoint(0, 0)), b->size()))) << name;
        }
        // The general page is there, scrolled where it must be.
        EXPECT_NE(d->findChild<QLineEdit*>(QStringLiteral("PerLastNameDBE")), nullptr);
        return 2;
    });
    OpenClientCard(11);
}

// A page another module makes, taller than the screen, scrolls inside the card: a card that fits
// the screen when it opens still fits once that page is shown.
TEST_P(PatCardTest, ATallPageOfAnotherModuleScrollsInsideTheCard)
{
    const QSize screen(1366, 768);
    // The factory receives the client's key, the right to write and the parent. The minimum height
    // of 1200 is what would push the dialog beyond 768 if the page were placed in the tab without
    // a scroll area.
    RegisterClientCardTab(CardTab::Records, [](double, bool, QWidget* parent) {
        auto* tall = new QWidget(parent);
        tall->setMinimumSize(600, 1200);
        return tall;
    });
    Runner.Queue([&](QDialog* d) {
        FitDialogToScreen(d, QRect(QPoint(0, 0), screen));
        d->show();
        Card(d)->ShowPage(CardTab::Records);
        QApplication::processEvents(); // the layouts take the new page in
        const QSize needed = d->minimumSizeHint();
        // expandedTo takes the larger value of each dimension, so the result equals the screen
        // only if neither needed dimension exceeds it. A need of 800 by 600 gives 1366 by 768 and
        // passes; 800 by 1200 gives 1366 by 1200 and fails.
        EXPECT_EQ(screen.expandedTo(needed), screen) << needed.width() << "x" << needed.height();
        return 2;
    });
    OpenClientCard(11);
    // Registrations are global and outlive the card. Left in place, this page would turn up in the
    // cards opened by later tests.
    RegisterClientCardTab(CardTab::Records, nullptr);
    EXPECT_TRUE(Runner.AllUsed());
}

TEST_P(PatCardTest, EditionShapesTheCardsTabs)
{
    TProfile profile("KARVHOME");
    Runner.Queue([](QDialog* d) {
        TPatientForm* card = Card(d);
        QTabWidget* tabs = card->PerPageControl;
        const auto visible = [&](const char* name) {
            // The tab is looked up by its page and not by a fixed index, because the order of the
            // tabs depends on the edition.
            return tabs->isTabVisible(tabs->indexOf(card->Page(QLatin1String(name))));
        };
        EXPECT_TRUE(card->windowTitle().startsWith(QStringLiteral("Карта гостя:")));
        EXPECT_TRUE(visible("PerConTS"));
        EXPECT_FALSE(visible("PerPicTS"));
        EXPECT_FALSE(visible("PerDogTS"));
        EXPECT_FALSE(visible("ExsTS"));
        // A page of a later subsystem without a factory says what will be there, once.
        card->ShowPage(QStringLiteral("PerDocTS"));
        EXPECT_NE(card->Page(QStringLiteral("PerDocTS"))->findChild<QLabel*>(), nullptr);
        return 2;
    });
    OpenClientCard(11);

    // A registered page is made once, for the client and with the card's right to write.
    int made = 0;
    double madeFor = 0;
    // The factory writes to local variables by reference, so it must be withdrawn before they go
    // out of scope. That happens right after the one card it is meant for.
    RegisterClientCardTab(CardTab::Documents,
                          [&](double perNo, bool writable, QWidget* parent) {
                              ++made;
                              madeFor = perNo;
                              EXPECT_TRUE(writable);
                              return new QLabel(QStringLiteral("документы"), parent);
                          });
    Runner.Queue([](QDialog* d) {
        TPatientForm* card = Card(d);
        // Shows the page, leaves it and comes back. The counter checked at the end must still be
        // 1, so the second showing reused the widget made by the first.
        card->ShowPage(QStringLiteral("PerDocTS"));
        card->ShowPage(QStringLiteral("PerTS"));
        card->ShowPage(QStringLiteral("PerDocTS"));
        return 2;
    });
    OpenClientCard(11);
    RegisterClientCardTab(CardTab::Documents, nullptr);

    // The payments are made under the courses on their page, with or without the courses page.
    for (bool courses : {false, true}) {
        // The courses page is registered only in the second pass and removed after the loop, so
        // the pass without it has to come first.
        if (courses)
            RegisterClientCardTab(CardTab::Courses, [](double, bool, QWidget* parent) {
                auto* l = new QLabel(QStringLiteral("курсы"), parent);
                l->setObjectName(QStringLiteral("CoursesL"));
                return l;
            });
        RegisterClientCardTab(CardTab::Payments, [](double, bool, QWidget* parent) {
            auto* l = new QLabel(QStringLiteral("платежи"), parent);
            l->setObjectName(QStringLiteral("PaymentsL"));
            return l;
        });
        Runner.Queue([courses](QDialog* d) {
            TPatientForm* card = Card(d);
            card->ShowPage(QStringLiteral("PerOrdTS"));
            QWidget* page = card->Page(QStringLiteral("PerOrdTS"));
            EXPECT_NE(page->findChild<QLabel*>(QStringLiteral("PaymentsL")), nullptr);
            EXPECT_EQ(page->findChild<QLabel*>(QStringLiteral("CoursesL")) != nullptr, courses);
            // The payments alone are enough to fill the page, so the note of a page still to come
            // must not appear beside them, whether or not the courses are registered.
            EXPECT_EQ(page->findChild<QLabel*>(QStringLiteral("PlaceholderL")), nullptr);
            return 2;
        });
        OpenClientCard(11);
    }
    RegisterClientCardTab(CardTab::Courses, nullptr);
    RegisterClientCardTab(CardTab::Payments, nullptr);

    // The staff edition puts records first after the general page, courses last.
    TProfile staff("KARVSTAFF");
    QStringList order;
    Runner.Queue([&order](QDialog* d) {
        QTabWidget* tabs = Card(d)->PerPageControl;
        // Collects the visible tabs from left to right by object name. Hidden pages keep their
        // place in the tab control, so they have to be skipped for the order the user sees.
        for (int i = 0; i < tabs->count(); ++i)
            if (tabs->isTabVisible(i))
                order << tabs->widget(i)->objectName();
        return 2;
    });
    OpenClientCard(11);
    EXPECT_EQ(order, (QStringList{QStringLiteral("PerTS"), QStringLiteral("PerLabTS"),
                                  QStringLiteral("PerVisTS"), QStringLiteral("PerOrdTS")}));
    // Checked last, so the cards opened after the factory was withdrawn are covered too.
    EXPECT_EQ(made, 1);
    EXPECT_EQ(madeFor, 11);
}

// Follows a note added from a card whose client does not exist yet. The page asks the card to
// store him, the card inserts and commits him with his audit row, and only then is the note
// written under his key. OK afterwards works on a stored client.
TEST_P(PatCardTest, PageWriteOnANewCardStoresTheClientFirst)
{
    TRights rights({105005});
    // The journal asks for the client to be stored: with no last name it is refused, nothing is
    // written; with one, the client is stored and the note keyed to him.
    double key = 0;
    Runner.Queue([this](QDialog* d) {
        TPatientForm* card = Card(d);
        card->ShowPage(QStringLiteral("PerDogTS"));
        card->JornInsBtn->click();
        // The refused attempt leaves the card as it was: still new, still open and free to try
        // again.
        EXPECT_FALSE(card->StoredEarly());
        EXPECT_EQ(Count("select count(*) from NOTES"), 0);
        CardType(d, {{QStringLiteral("PerLastNameDBE"), QStringLiteral("Новиков")}});
        // Queued only after the refused click. Had that attempt opened a note window, no handler
        // would have been waiting for it.
        Runner.Queue([](QDialog* note) {
            auto* form = qobject_cast<TEnterStrForm*>(note);
            EXPECT_NE(form, nullptr);
            if (form)
                form->StrE->setText(QStringLiteral("Позвонить в пятницу"));
            return int(QDialog::Accepted);
        });
        card->JornInsBtn->click();
        EXPECT_TRUE(card->StoredEarly());
        // From here on the card updates. Left at 1, the OK below would try to insert the same
        // client again.
        EXPECT_EQ(card->Tag, 2);
        // Stored and committed with its audit row; nothing is held while the card stays open.
        EXPECT_FALSE(Db()->InTransaction());
        EXPECT_EQ(Count("select count(*) from LOG where LOG_ACTION = 'I'"), 1);
        card->OKBtn->click();
        return 0;
    });
    EXPECT_TRUE(NewCard(key));
    EXPECT_TRUE(Runner.AllUsed());
    EXPECT_EQ(Count("select count(*) from PERSONS where PER_NO = :K and PER_LAS_NAME = 'Новиков'",
                    {{QStringLiteral("K"), key}}),
              1);
    EXPECT_EQ(Count("select count(*) from NOTES where NOTE_PER_NO = :K and NOTE_TYPE = 'J'",
                    {{QStringLiteral("K"), key}}),
              1);
    // Still one insert row after OK: finishing an early stored card does not record the insert a
    // second time.
    EXPECT_EQ(Count("select count(*) from LOG where LOG_ACTION = 'I'"), 1);
    // Nothing anywhere refers to a person who does not exist.
    EXPECT_EQ(Count("select count(*) from NOTES where NOTE_PER_NO not in (select PER_NO from "
                    "PERSONS)"),
              0);
    EXPECT_FALSE(Db()->InTransaction());
}

// "Удалить" of the journal asks message 1671 with OK and Cancel: Cancel keeps the note, OK
// deletes it.
TEST_P(PatCardTest, DeletingAJournalNoteAsksItsMessageWithOkAndCancel)
{
    // The text is worded for this test, so seeing it proves that the question was read from the
    // messages table under its number.
    Exec("insert into MESSAGES (MES_NO, MES_RUS) values (1671, 'Стереть заметку из журнала?')");
    Exec("insert into NOTES (NOTE_NO, NOTE_PER_NO, NOTE_TYPE, NOTE_NOTE) values (901, 11, 'J', "
         "'Позвонить')");
    Runner.Queue([this](QDialog* d) {
        TPatientForm* card = Card(d);
        card->ShowPage(QStringLiteral("PerDogTS"));
        // The button works on the selected row, so the note has to be selected first. The shown
        // texts are then cleared, to leave only this question to compare.
        card->JornG->selectRow(0);
        Dialogs_.Clear();
        Dialogs_.QueueAnswer(QMessageBox::Cancel);
        card->JornDelBtn->click();
        EXPECT_EQ(Dialogs_.ShownTexts(), QStringList{QStringLiteral("Стереть заметку из журнала?")});
        EXPECT_EQ(Count("select count(*) from NOTES where NOTE_NO = 901"), 1);
        Dialogs_.QueueAnswer(QMessageBox::Ok);
        card->JornDelBtn->click();
        EXPECT_EQ(Count("select count(*) from NOTES where NOTE_NO = 901"), 0);
        return 2;
    });
    OpenClientCard(11);
    // Both queued answers were taken, so the question came up on the second click too.
    EXPECT_TRUE(Dialogs_.AllAnswersUsed());
}

TEST_P(PatCardTest, PayingDocumentMarksOneAndFillsTheCard)
{
    Exec("insert into ORGANIZATIONS (ORG_NO, ORG_NAME) values (5, 'Страховая')");
    // Document 1 starts as the main one, without an organization. Document 2 has one and is not
    // main. After the switch the mark must have moved, not been added.
    Exec("insert into SERVICE_CARDS (SCS_NO, SCS_PER_NO, SCS_SER, SCS_NUMBER, SCS_ORG_NO, "
         "SCS_MAIN) values (1, 11, 'AB', '111', 0, 1)");
    Exec("insert into SERVICE_CARDS (SCS_NO, SCS_PER_NO, SCS_SER, SCS_NUMBER, SCS_ORG_NO) "
         "values (2, 11, 'CD', '222', 5)");
    // With this setting off, the document's number is not taken over as the medical card number,
    // which is why PER_NO_MED_MAP must stay null at the end.
    DM->MedCardFromDocNumber = false;
    Runner.Queue([this](QDialog* d) {
        TPatientForm* card = Card(d);
        // SetMainDocument acts on the current row of the documents query, so that query is moved
        // to document 2 first.
        EXPECT_TRUE(DM->DocTabQuery().Locate(QStringLiteral("SCS_NO"), 2));
        card->SetMainDocument();
        EXPECT_EQ(card->OrgE->text(), QStringLiteral("Страховая"));
        card->OKBtn->click();
        return 0;
    });
    EXPECT_TRUE(OpenClientCard(11));
    // Exactly one mark in all and one on document 2 together show that the old mark was removed.
    EXPECT_EQ(Count("select count(*) from SERVICE_CARDS where SCS_MAIN = 1"), 1);
    EXPECT_EQ(Count("select count(*) from SERVICE_CARDS where SCS_NO = 2 and SCS_MAIN = 1"), 1);
    // The card takes the document's organization and its series and number joined by a space, "CD"
    // and "222" giving "CD 222".
    EXPECT_EQ(Count("select count(*) from PERSONS where PER_NO = 11 and PER_ORG_NO = 5 and "
                    "PER_PASPORT_NUM = 'CD 222' and PER_NO_MED_MAP is null"),
              1);
}

TEST_P(PatCardTest, FieldRulesOfTheGeneralPage)
{
    Exec("insert into COUNTRY values (1, 'RU', 'Россия')");
    Exec("insert into TERRITORY (TERR_NO, TERR_NAME, TERR_CODE, TERR_CTRY_NO) values (10, "
         "'Московская область', 50, 1)");
    Exec("insert into DISTRICTS values (20, 7, 'Одинцовский', 10)");
    Exec("insert into SETTLEMENTS values (30, 'Одинцово', 1, 20, 10, 1)");
    // The client starts with a country and a district that contradict the settlement picked later.
    // If the picker filled only empty fields, these old values would survive and be noticed.
    Exec("update PERSONS set PER_DOC_NO_MAIN = 10, PER_COUNTRY = 'Франция', PER_DIST_NAME = "
         "'Старый', PER_SEX = 'М' where PER_NO = 11");
    Runner.Queue([this](QDialog* d) {
        TPatientForm* card = Card(d);
        // The birth date gives the year; clearing the date keeps it.
        card->PerBirthDBE->setText(QStringLiteral("14.07.1975"));
        // setText does not emit textEdited in Qt; only typing does. The signal is sent by hand so
        // that the card takes the text as the user's edit before the leave handler works out the
        // year.
        Q_EMIT card->PerBirthDBE->textEdited(card->PerBirthDBE->text());
        card->PerBirthDBEExit();
        EXPECT_EQ(card->FieldValue(QStringLiteral("PER_BIRTH_YEAR")).toInt(), 1975);
        card->ClearBirthItemClick();
        EXPECT_TRUE(card->FieldValue(QStringLiteral("PER_BIRTH")).isNull());
        EXPECT_EQ(card->FieldValue(QStringLiteral("PER_BIRTH_YEAR")).toInt(), 1975);
        // Space switches the sex both ways.
        QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        // The first press turns М into Ж and the second turns it back, so the store at the end
        // expects the original letter.
        QApplication::sendEvent(card->SexDBC, &space);
        EXPECT_EQ(card->FieldText(QStringLiteral("PER_SEX")), QStringLiteral("Ж"));
        QApplication::sendEvent(card->SexDBC, &space);
        EXPECT_EQ(card->FieldText(QStringLiteral("PER_SEX")), QStringLiteral("М"));
        // A settlement overwrites country, district and territory with its own.
        Runner.Queue([](QDialog* picker) {
            auto* form = static_cast<TDictSelForm*>(picker);
            // OK of the picker returns the current row, so the settlement is located before the
            // click. Through its links it leads to district 20, territory 10 and country 1.
            EXPECT_TRUE(form->Panel->List().Locate(QStringLiteral("SETT_NO"), 30));
            form->OKBtn->click();
            return 0;
        });
        card->CitySelBtnClick();
        EXPECT_EQ(card->FieldText(QStringLiteral("PER_COUNTRY")), QStringLiteral("Россия"));
        EXPECT_EQ(card->FieldText(QStringLiteral("PER_DIST_NAME")), QStringLiteral("Одинцовский"));
        EXPECT_EQ(card->FieldValue(QStringLiteral("PER_TERR_NO")).toInt(), 10);
        EXPECT_EQ(card->TerrE->text(), QStringLiteral("Московская область"));
        // The composed address follows the new city at once. Street, house and flat are still
        // empty, so only their separators stand after it.
        EXPECT_EQ(card->FieldText(QStringLiteral("PER_ADDRESS1")), QStringLiteral("Одинцово,  -"));
        // A cancelled lead-specialist picker leaves the field and its box.
        const QString lead = card->MainDocE->text();
        // The picker is closed with the given result and no handler, as if the user had cancelled
        // it.
        Runner.QueueResult(QDialog::Rejected);
        card->MainDocBtnClick();
        EXPECT_EQ(card->FieldValue(QStringLiteral("PER_DOC_NO_MAIN")).toInt(), 10);
        EXPECT_EQ(card->MainDocE->text(), lead);
        card->OKBtn->click();
        return 0;
    });
    EXPECT_TRUE(OpenClientCard(11)) << Dialogs_.ShownTexts().join(u'|').toStdString();
    // The keys of settlement, country and district are stored along with their names. The year
    // stays although the date itself is null.
    EXPECT_EQ(Count("select count(*) from PERSONS where PER_NO = 11 and PER_SETT_NO = 30 and "
                    "PER_COUNTRY_NO = 1 and PER_DIST_NO = 20 and PER_BIRTH is null and "
                    "PER_BIRTH_YEAR = 1975 and PER_SEX = 'М'"),
              1);
    EXPECT_TRUE(Runner.AllUsed());
}

namespace {
// An organization picker that opens no window and always answers with organization 5. The key and
// the name have to match the row the test inserts, because the card stores the key and shows the
// name.
class TFakeOrgPicker : public IPicker
{
public:
    bool Execute(const TPickRequest&, TPickResult& result) override
    {
        result.Key = 5;
        result.Name = QStringLiteral("Страховая");
        return true;
    }
};
} // namespace

// Walks through a registrar's whole job across modules: a client is started from the list, his
// settlement and organization are picked, a document forces him to be stored early, and then he is
// opened again from the same list and his card is printed.
TEST_P(PatCardTest, RegistrarCreatesAClientReopensAndPrintsHisCard)
{
    Exec("insert into COUNTRY values (1, 'RU', 'Россия')");
    Exec("insert into SETTLEMENTS values (30, 'Одинцово', 1, NULL, NULL, 1)");
    Exec("insert into ORGANIZATIONS (ORG_NO, ORG_NAME) values (5, 'Страховая')");
    Exec("insert into DOCTYPES (DTPS_NO, DTPS_CODE, DTPS_NAME) values (1, 21, 'Паспорт')");
    AddDocPerMessages();
    // Registering returns the factory that was there before, and it is put back once the client is
    // created.
    const TPickerFactory previous = RegisterPicker(
        TPickerKind::Org, [] { return std::unique_ptr<IPicker>(new TFakeOrgPicker); });
    TPatientsForm list;
    list.InitRefreshPats();
    Dialogs_.QueueAnswer(QMessageBox::Yes); // the reminder before a new person
    Runner.Queue([this](QDialog* d) {
        TPatientForm* card = Card(d);
        CardType(d, {{QStringLiteral("PerLastNameDBE"), QStringLiteral("Сидоров")},
                     {QStringLiteral("PerFirstNameDBE"), QStringLiteral("Олег")},
                     {QStringLiteral("PerHouseDBE"), QStringLiteral("7")}});
        // The windows are queued in the order in which they open: first the settlement picker,
        // later the document editor. The organization needs no handler, since its picker shows no
        // window.
        Runner.Queue([](QDialog* picker) {
            auto* form = static_cast<TDictSelForm*>(picker);
            EXPECT_TRUE(form->Panel->List().Locate(QStringLiteral("SETT_NO"), 30));
            form->OKBtn->click();
            return 0;
        });
        card->CitySelBtnClick();
        card->OrgSelBtnClick();
        Runner.Queue([](QDialog* editor) {
            auto* f = static_cast<TDocPerForm*>(editor);
            f->DtpsCodeE->setText(QStringLiteral("21"));
            // setText does not emit editingFinished, so it is sent by hand to let the editor react
            // to the document type's code as it would when the user leaves the field.
            Q_EMIT f->DtpsCodeE->editingFinished();
            for (auto [edit, text] : {std::pair{f->SerE, QStringLiteral("45")},
                                      std::pair{f->NumberE, QStringLiteral("123456")}}) {
                edit->setText(text);
                // Series and number need textEdited for the same reason: text set by the program
                // does not count as typed.
                Q_EMIT edit->textEdited(text);
            }
            f->OKBtn->click();
            return 0;
        });
        Dialogs_.QueueAnswer(QMessageBox::Yes);
        card->DocInsBtn->click();
        // A document needs its client's key, so adding one to a new card has to store the client
        // first.
        EXPECT_TRUE(card->StoredEarly());
        card->OKBtn->click();
        return 0;
    });
    ASSERT_TRUE(list.NewClient()) << Dialogs_.ShownTexts().join(u'|').toStdString();
    RegisterPicker(TPickerKind::Org, previous);
    // The key is read from the list's current row: after the insert the list must stand on the new
    // client, and OpenClient below relies on it too.
    const double key = list.Data().TabQuery().FieldByName(QStringLiteral("PER_NO")).AsFloat();
    EXPECT_EQ(Count("select count(*) from PERSONS where PER_NO = :K and PER_ORG_NO = 5 and "
                    "PER_SETT_NO = 30 and PER_ADDRESS1 = 'Одинцово,  7-'",
                    {{QStringLiteral("K"), key}}),
              1);
    EXPECT_EQ(Count("select count(*) from SERVICE_CARDS where SCS_PER_NO = :K",
                    {{QStringLiteral("K"), key}}),
              1);

    // Reopened from the list, his card prints.
    QString printed;
    // The sink receives the finished report in place of a preview or printer and keeps its text.
    // The former sink is returned and put back afterwards.
    TReportSink sink = SetReportSink([&](const TReportDocument& doc) { printed = doc.ToText(); });
    Runner.Queue([this](QDialog* d) {
        // The print click asks for the sections before it builds the report, so the answer has to
        // be queued ahead of the click.
        Runner.QueueResult(QDialog::Accepted); // the sections asked
        Card(d)->PatCardPrintBtn->click();
        return 2;
    });
    list.OpenClient();
    SetReportSink(sink);
    EXPECT_TRUE(printed.contains(QStringLiteral("Сидоров Олег")));
    EXPECT_TRUE(printed.contains(QStringLiteral("Паспорт 45 123456")));
    EXPECT_TRUE(Runner.AllUsed());
}

TEST_P(PatCardTest, ValuesTheListsDoNotOfferSurviveAStore)
{
    // Method 121 is not offered without right 100000, and "-" is no sex of the box: storing the
    // card keeps both.
    Exec("insert into PAYMETHODS (PMT_NO, PMT_NAME) values (121, 'Скрытая')");
    Exec("insert into PAYMETHODS (PMT_NO, PMT_NAME) values (1, 'Наличные')");
    Exec("update PERSONS set PER_PMT_NO = 121, PER_SEX = '-' where PER_NO = 11");
    Runner.Queue([](QDialog* d) {
        TPatientForm* card = Card(d);
        // The box has no entry for the stored method and so cannot show it. A card that wrote the
        // box's state back would lose the value.
        EXPECT_EQ(card->PerPmtDBC->findData(121.0), -1);
        // An unrelated field is edited to make the card store. The new postcode in the final query
        // proves that a write took place and that the two odd values came through it.
        CardType(d, {{QStringLiteral("PerZipDBE"), QStringLiteral("143000")}});
        card->OKBtn->click();
        return 0;
    });
    EXPECT_TRUE(OpenClientCard(11));
    EXPECT_EQ(Count("select count(*) from PERSONS where PER_NO = 11 and PER_PMT_NO = 121 and "
                    "PER_SEX = '-' and PER_ZIP = '143000'"),
              1);
}

// The contract page must choose one enclosure out of four by date and by the attachment's switch,
// and then show the texts of the contract, the enclosure and the attachment together.
TEST_P(PatCardTest, ContractPageShowsTheLatestConditionsInForce)
{
    Exec("insert into CONTRACTS (CNT_NO, CNT_NUMBER, CNT_DATE, CNT_SERVICE) values (1, 'Д-5', :D, "
         "'Поликлиника')",
         {{QStringLiteral("D"), QDate(2025, 1, 10)}});
    // Each row tests one rule. Enclosure 1 is in force but older than 2, enclosure 3 is later than
    // 2 but switched off, and 4 is on but starts in 30 days. The last date is counted from today
    // so that it stays in the future whenever the test runs.
    const struct
    {
        int No;
        const char* Number;
        QDate Date;
        const char* OnOff;
    } enclosures[] = {{1, "1", QDate(2025, 1, 10), "+"},
                      {2, "2", QDate(2025, 6, 1), "+"},
                      {3, "3", QDate(2025, 9, 1), "-"},
                      {4, "4", QDate::currentDate().addDays(30), "+"}};
    for (const auto& e : enclosures) {
        // The number is part of the text, so the memo itself tells which enclosure was chosen.
        Exec(
            "insert into ENCLOSURES (ENC_NO, ENC_CNT_NO, ENC_NUMBER, ENC_DATE, ENC_SERVICE) values "
            "(:No, 1, :Num, :D, :S)",
            {{QStringLiteral("No"), e.No},
             {QStringLiteral("Num"), QLatin1String(e.Number)},
             {QStringLiteral("D"), e.Date},
             {QStringLiteral("S"), QStringLiteral("Приложение ") + QLatin1String(e.Number)}});
        // Each attachment has the number of its enclosure and ties client 11 to it. The switch
        // stands here and not on the enclosure.
        Exec("insert into ATTACHMENTS (ATT_NO, ATT_ENC_NO, ATT_PER_NO, ATT_ON_OFF, ATT_SERVICE) "
             "values (:No, :No, 11, :O, 'Личные')",
             {{QStringLiteral("No"), e.No}, {QStringLiteral("O"), QLatin1String(e.OnOff)}});
    }
    Runner.Queue([](QDialog* d) {
        TPatientForm* card = Card(d);
        card->ShowPage(QStringLiteral("PerDogTS"));
        // Not the switched-off attachment, not the one of the future: enclosure 2.
        EXPECT_EQ(card->EncServiceM->toPlainText(), QStringLiteral("Приложение 2"));
        EXPECT_EQ(card->CntServiceM->toPlainText(), QStringLiteral("Поликлиника"));
        EXPECT_EQ(card->CntL->text(), QStringLiteral("Условия по Договору №: Д-5 от: 10.01.2025"));
        EXPECT_EQ(card->AttServiceM->toPlainText(), QStringLiteral("Личные"));
        return 2;
    });
    OpenClientCard(11);
    EXPECT_TRUE(Runner.AllUsed());
}

TEST_P(PatCardTest, PhotoLoadsStoresAndClears)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("face.bmp"));
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(file, "BMP"));
    Runner.Queue([this, &file](QDialog* d) {
        TPatientForm* card = Card(d);
        // The save button follows the presence of a photo: off at first, on after loading, off
        // again after clearing.
        EXPECT_FALSE(card->SavePicBtn->isEnabled());
        // The file dialog is answered with this name instead of being shown.
        Dialogs_.QueueFileName(file);
        card->LoadBtnClick();
        EXPECT_TRUE(card->SavePicBtn->isEnabled());
        card->OKBtn->click();
        return 0;
    });
    EXPECT_TRUE(OpenClientCard(11));
    Runner.Queue([](QDialog* d) {
        TPatientForm* card = Card(d);
        // The stored photo shows, fitted to its panel's width.
        EXPECT_TRUE(card->SavePicBtn->isEnabled());
        // The pixmap still has the 40 by 20 points of the file, so the photo came back from the
        // database at its own size.
        EXPECT_EQ(card->PhotoImage->pixmap().size(), QSize(40, 20));
        card->ClearBtnClick();
        EXPECT_FALSE(card->SavePicBtn->isEnabled());
        card->OKBtn->click();
        return 0;
    });
    EXPECT_TRUE(OpenClientCard(11));
    // Clearing stores a null and not an empty picture.
    EXPECT_EQ(Count("select count(*) from PERSONS where PER_NO = 11 and PER_PIC is null"), 1);
}

TEST_P(PatCardTest, NameDictionaryLookupIsBound)
{
    Exec("insert into FIR_NAME (FIRN_NO, FIRN_NAME) values (1, 'Ян')");
    // The doubled quote is SQL's way of writing one apostrophe, so the stored name contains a
    // single one. The lookup below has to find it with the apostrophe in the text.
    Exec("insert into SEC_NAME (SECN_NO, SECN_NAME) values (1, 'О''Нилович')");
    TQuery work(Db());
    // The flag chooses the dictionary: true for first names, false for patronymics. The stored
    // name has only its first letter in upper case, so the match must ignore case for Cyrillic
    // letters as well.
    EXPECT_TRUE(NameInDictionary(work, true, QStringLiteral("ЯН")));
    // Put into the statement as text, this value would close the string and make the condition
    // true for every row. Passed as a parameter, it is just a name that no row has.
    EXPECT_FALSE(NameInDictionary(work, true, QStringLiteral("Ян' or '1'='1")));
    EXPECT_TRUE(NameInDictionary(work, false, QStringLiteral("о'нилович")));
}

TEST_P(PatCardTest, ContractsListDeleteAndWindows)
{
    AddPerson(12, "Заказчик Пётр");
    // Contract 1 belongs to customer 12 and names client 11 in CNT_CLI_NO2. Contract 2 has no link
    // to client 11, so it must be neither listed nor deleted.
    Exec("insert into CONTRACTS (CNT_NO, CNT_NUMBER, CNT_PER_NO, CNT_CLI_NO2, CNT_DATE) values "
         "(1, 'Д-1', 12, 11, :D)",
         {{QStringLiteral("D"), QDate(2026, 1, 5)}});
    Exec("insert into CONTRACTS (CNT_NO, CNT_NUMBER, CNT_PER_NO) values (2, 'Д-2', 12)");
    // Hangs an enclosure, an attachment, a priced service and a service line on contract 1. The
    // first three go with the contract when it is deleted, while the service line forbids the
    // deletion.
    Exec("insert into ENCLOSURES (ENC_NO, ENC_CNT_NO) values (7, 1)");
    Exec("insert into ATTACHMENTS (ATT_NO, ATT_ENC_NO, ATT_PER_NO) values (1, 7, 11)");
    Exec("insert into JOBENC (JBE_ENC_NO, JBE_JOB_NO) values (7, 3)");
    Exec("insert into ORDJOB (OJB_NO, OJB_CNT_NO) values (1, 1)");
    TProfile profile("KARVSALE");
    QStringList opened;
    // Only records the keys it is asked to open. False reports that the window stored nothing.
    TRecordOpener previous = RegisterRecordOpener(RecordForm::Dog, [&](double key) {
        opened << QString::number(key);
        return false;
    });
    Runner.Queue([this, &opened](QDialog* d) {
        TPatientForm* card = Card(d);
        card->ShowPage(QStringLiteral("PerConTS"));
        TPatCardContracts* cons = card->Contracts;
        EXPECT_NE(cons, nullptr);
        if (!cons)
            return 2;
        // Listed as a further client, with the customer in "Заказчик".
        EXPECT_EQ(cons->TabConQuery().RecordCount(), 1);
        EXPECT_EQ(cons->TabConQuery().FieldByName(QStringLiteral("PER_FULL_NAME")).AsString(),
                  QStringLiteral("Заказчик Пётр"));
        cons->UpdConBtnClick();
        cons->InsConBtnClick();
        // Changing passes the key of the selected contract and adding passes 0, in the order of
        // the two calls.
        EXPECT_EQ(opened, (QStringList{QStringLiteral("1"), QStringLiteral("0")}));
        // Refused while the contract has service lines.
        Dialogs_.QueueAnswer(QMessageBox::Yes);
        // The user's Yes does not override the rule: the deletion is refused until the service
        // line is gone.
        EXPECT_FALSE(cons->DelConBtnClick());
        Exec("delete from ORDJOB");
        Dialogs_.QueueAnswer(QMessageBox::Yes);
        EXPECT_TRUE(cons->DelConBtnClick());
        EXPECT_EQ(cons->TabConQuery().RecordCount(), 0);
        // The page's writes are stored at once; OK stores the card.
        card->OKBtn->click();
        return 0;
    });
    EXPECT_TRUE(OpenClientCard(11));
    RegisterRecordOpener(RecordForm::Dog, previous);
    EXPECT_EQ(Count("select count(*) from CONTRACTS"), 1);
    // The three counts are added because all of them must be zero; these tables hold nothing but
    // the rows of contract 1.
    EXPECT_EQ(Count("select count(*) from ENCLOSURES") + Count("select count(*) from ATTACHMENTS") +
                  Count("select count(*) from JOBENC"),
              0);
}

// What a page stores in a window of its own is the user's confirmed work: no transaction of the
// card holds it, so Cancel of the card keeps it. A new client stored for it stays too, with his
// insert audit row; only the card's own unsaved edits go.
TEST_P(PatCardTest, ContractStoredFromAPageSurvivesCancelOfTheCard)
{
    TRights rights({105005, 105006});
    TProfile profile("KARVSALE");
    // Counts on across both passes, so the second contract does not collide with the key of the
    // first.
    int nextContract = 100;
    // Shared by the card's handler and the opener. The opener reads it when the contract is
    // stored, so the handler must set it before it presses the button.
    double perNo = 0; // the client of the card shown
    TRecordOpener previous = RegisterRecordOpener(RecordForm::Dog, [&](double key) {
        EXPECT_EQ(key, 0);
        // Checked inside the opener because that is when it matters: with a transaction of the
        // card open, the contract's commit would not be final and Cancel could take it back.
        EXPECT_FALSE(Db()->InTransaction()) << "the card holds a transaction";
        // As the contract editor stores it: its own transaction, committed on its OK.
        TTransactionScope scope(Db());
        Exec("insert into CONTRACTS (CNT_NO, CNT_NUMBER, CNT_PER_NO) values (:N, 'Д-7', :P)",
             {{QStringLiteral("N"), nextContract++}, {QStringLiteral("P"), perNo}});
        scope.Commit();
        return true;
    });
    struct TCase
    {
        double Key; // 0: a new client
        const char* Typed;
    };
    for (const TCase& c : {TCase{11, "ович"}, TCase{0, "Новиков"}}) {
        SCOPED_TRACE(c.Key);
        Runner.Queue([&](QDialog* d) {
            TPatientForm* card = Card(d);
            EXPECT_FALSE(Db()->InTransaction());
            // A new client needs a last name before he can be stored early. The existing one gets
            // a changed patronymic, which Cancel must drop.
            CardType(d, {{c.Key == 0 ? QStringLiteral("PerLastNameDBE")
                                     : QStringLiteral("PerSecNameDBE"),
                          QString::fromUtf8(c.Typed)}});
            card->ShowPage(QStringLiteral("PerConTS"));
            // A new card has its key before the client's row exists. The key returned at the end
            // is compared with this one, so the early store must have used it.
            perNo = card->PerNo();
            EXPECT_TRUE(card->Contracts && card->Contracts->InsConBtnClick());
            EXPECT_FALSE(Db()->InTransaction());
            Dialogs_.QueueAnswer(QMessageBox::Yes); // leave without storing the card's edits
            card->CancelBtn->click();
            return 0;
        });
        double newKey = 0;
        // Called directly because one call then serves both cases: key 11 opens the client and key
        // 0 starts a new one, whose key comes back through the last argument.
        const bool stored = RunClientCard(*DM, nullptr, c.Key, &newKey);
        EXPECT_TRUE(Runner.AllUsed());
        EXPECT_FALSE(Db()->InTransaction());
        const QVariantMap key{{QStringLiteral("K"), perNo}};
        EXPECT_EQ(Count("select count(*) from CONTRACTS where CNT_PER_NO = :K", key), 1);
        if (c.Key == 0) {
            // Stored early, kept by Cancel: the caller is told so and gets the key.
            EXPECT_TRUE(stored);
            EXPECT_EQ(newKey, perNo);
            EXPECT_EQ(Count("select count(*) from PERSONS where PER_NO = :K and PER_LAS_NAME = "
                            "'Новиков'",
                            key),
                      1);
            EXPECT_EQ(
                Count("select count(*) from LOG where LOG_ACTION = 'I' and LOG_PAT_NO = :K", key),
                1);
        } else {
            // The contract is stored, yet the card reports false: the result speaks of the
            // client's own record, which did not change.
            EXPECT_FALSE(stored);
            EXPECT_EQ(SelectStr(QStringLiteral("select PER_SEC_NAME from PERSONS where PER_NO = "
                                               "11")),
                      QStringLiteral("Ильич"));
            EXPECT_EQ(Count("select count(*) from LOG where LOG_ACTION = 'U'"), 0);
        }
    }
    RegisterRecordOpener(RecordForm::Dog, previous);
}

// The card keeps the edit protocol's check: a client changed by another user meanwhile is not
// overwritten unasked; the card comes back with the user's values and one audit row is written
// for the store that happens.
TEST_P(PatCardTest, ClientChangedMeanwhileIsRefusedWithItsMessage)
{
    TRights rights({105006});
    Runner.Queue([this](QDialog* d) {
        CardType(d, {{QStringLiteral("PerSecNameDBE"), QStringLiteral("ович")}});
        // A column a page stored itself is taken in; the check of the others stays.
        Exec("update PERSONS set PER_RVG_KEY = 'R-1' where PER_NO = 11");
        // Tells the card the value that now stands in the table. Otherwise the check on OK would
        // take the page's own write for a change by another user.
        Card(d)->FieldStored(QStringLiteral("PER_RVG_KEY"), QStringLiteral("R-1"));
        // Plays the other user by changing, behind the card's back, the same field that was edited
        // in it.
        Exec("update PERSONS set PER_SEC_NAME = 'Петрович' where PER_NO = 11");
        Card(d)->OKBtn->click();
        return 0;
    });
    Runner.Queue([this](QDialog* d) {
        EXPECT_TRUE(Dialogs_.ShownTexts().join(u'|').contains(
            QStringLiteral("изменена или удалена другим пользователем")));
        // The text typed before the refusal is still there, neither reset nor replaced by the
        // other user's value.
        EXPECT_EQ(CardText(d, QStringLiteral("PerSecNameDBE")), QStringLiteral("Ильичович"));
        EXPECT_FALSE(Db()->InTransaction());
        Card(d)->OKBtn->click(); // over the other change, as the message offers
        return 0;
    });
    EXPECT_TRUE(OpenClientCard(11));
    EXPECT_TRUE(Runner.AllUsed());
    EXPECT_EQ(SelectStr(QStringLiteral("select PER_SEC_NAME from PERSONS where PER_NO = 11")),
              QStringLiteral("Ильичович"));
    EXPECT_EQ(SelectStr(QStringLiteral("select PER_RVG_KEY from PERSONS where PER_NO = 11")),
              QStringLiteral("R-1"));
    // The refused attempt left no audit row: the only one belongs to the store that went through.
    EXPECT_EQ(Count("select count(*) from LOG where LOG_ACTION = 'U'"), 1);
    EXPECT_FALSE(Db()->InTransaction());
}

TEST_P(PatCardTest, ContactsFiltersAndWindowsOfLaterSubsystems)
{
    Exec("insert into VISTYPES (VTY_NO, VTY_NAME) values (100, 'Прием')");
    Exec("insert into VISTYPES (VTY_NO, VTY_NAME) values (104, 'Вызов')");
    AddPerson(20, "Врач Андрей");
    Exec("insert into VISITS (VIS_NO, VIS_PAT_NO, VIS_DOC_NO, VIS_VTY_NO, VIS_PMT_NO, VIS_DATE_PS) "
         "values (1, 11, 20, 100, 121, :D)",
         {{QStringLiteral("D"), QDateTime(QDate(2026, 2, 1), QTime(10, 0))}});
    // Gives no payment method, and still has to be listed. In SQL a comparison with null is not
    // true, so wherever the column holds null the condition on method 121 has to let the row
    // through separately.
    Exec("insert into VISITS (VIS_NO, VIS_PAT_NO, VIS_DOC_NO, VIS_VTY_NO, VIS_DATE_PS) values "
         "(2, 11, 20, 104, :D)",
         {{QStringLiteral("D"), QDateTime(QDate(2026, 3, 1), QTime(10, 0))}});
    TProfile profile("KARVELIN");
    QStringList opened;
    TRecordOpener previous = RegisterRecordOpener(RecordForm::Vib, [&](double key) {
        opened << QString::number(key);
        return false;
    });
    Runner.Queue([this](QDialog* d) {
        TPatientForm* card = Card(d);
        card->ShowPage(QStringLiteral("PerVisTS"));
        TPatCardContacts* vis = card->Contacts;
        EXPECT_NE(vis, nullptr);
        if (!vis)
            return 2;
        // Without right 100000 the rows of method 121 stay hidden.
        EXPECT_EQ(vis->TabVPQuery().RecordCount(), 1);
        EXPECT_TRUE(vis->ListSql().contains(QStringLiteral("VIS_PMT_NO <> 121")));
        // The course filter without a course adds nothing and keeps the caption.
        vis->ByOrdVisCB->setChecked(true);
        vis->InitRefreshVis();
        // With no course to filter by, the parameter must not appear in the statement at all, as
        // there would be no value to bind to it.
        EXPECT_FALSE(vis->ListSql().contains(QStringLiteral(":OrdNo")));
        EXPECT_EQ(card->PerPageControl->tabText(card->PerPageControl->currentIndex()),
                  QStringLiteral("Приемы и контакты"));
        // A type 104 contact opens in the call window.
        vis->VisUpdateItemClick();
        // "Запись на прием" is hidden while the system has no appointment window.
        const auto visit =
            std::find_if(vis->EventButtons.begin(), vis->EventButtons.end(),
                         [](QPushButton* b) { return b->objectName() == u"InsVisBtn"; });
        EXPECT_TRUE((*visit)->isHidden());
        // A new appointment says that its window is not available yet.
        Dialogs_.Clear();
        EXPECT_FALSE(vis->VisInsertItemClick());
        EXPECT_TRUE(Dialogs_.ShownTexts().join(u'|').contains(QStringLiteral("недоступно")));
        return 2;
    });
    OpenClientCard(11);
    RegisterRecordOpener(RecordForm::Vib, previous);
    EXPECT_EQ(opened, QStringList{QStringLiteral("2")});

    // An edition without new contacts of its own: "Добавить" does nothing, and says nothing.
    TProfile sport("KARVSPORT");
    Runner.Queue([this](QDialog* d) {
        TPatientForm* card = Card(d);
        card->ShowPage(QStringLiteral("PerVisTS"));
        Dialogs_.Clear();
        EXPECT_TRUE(card->Contacts && !card->Contacts->VisInsertItemClick());
        EXPECT_TRUE(Dialogs_.ShownTexts().isEmpty()) << Dialogs_.ShownTexts().join(u'|').toStdString();
        return 2;
    });
    OpenClientCard(11);
    EXPECT_TRUE(Runner.AllUsed());
}

TEST_P(PatCardTest, TemplatePrintAndTheClientCardReport)
{
    // The record of prints is global and may hold entries of earlier tests, while the checks below
    // count on exactly one.
    ClearLastRtfPrints();
    // Only the request is looked at: no printer runs.
    const TRtfFilePrinter printer = SetRtfFilePrinter({});
    Runner.Queue([](QDialog* d) {
        TPatientForm* card = Card(d);
        card->CopiesSE->setValue(2);
        card->PatPrintBtn->click();
        // Printing sets the client in the shared template context, from which the template's
        // fields are filled.
        EXPECT_EQ(TemplateContext.PerNo, 11);
        return 2;
    });
    OpenClientCard(11);
    SetRtfFilePrinter(printer);
    // Stops the test here, because front() on an empty list is undefined.
    ASSERT_EQ(LastRtfPrints().size(), 1);
    EXPECT_TRUE(LastRtfPrints().front().FileName.endsWith(QStringLiteral("Карта клиента.rtf")));
    EXPECT_EQ(LastRtfPrints().front().PaperCode, 11);
    EXPECT_EQ(LastRtfPrints().front().Copies, 2);

    // The card report: particulars with the birth date, the first document, totals of zero for a
    // client without courses.
    Exec("insert into DOCTYPES (DTPS_NO, DTPS_NAME) values (1, 'Паспорт')");
    Exec("insert into SERVICE_CARDS (SCS_NO, SCS_PER_NO, SCS_DTPS_NO, SCS_SER, SCS_NUMBER, "
         "SCS_DATE) values (1, 11, 1, '45 01', '123456', :D)",
         {{QStringLiteral("D"), QDate(2001, 5, 2)}});
    const TReportDocument doc = BuildClientCardReport(Db(), 11, TCardPrintChoice());
    const QString text = doc.ToText();
    EXPECT_TRUE(text.contains(QStringLiteral("Иванов Иван Ильич")));
    EXPECT_TRUE(text.contains(QStringLiteral("09.03.1980")));
    // Type, series, number and date are joined with fixed separators. The gap between the two
    // commas is a part for which this document has no value.
    EXPECT_TRUE(text.contains(QStringLiteral("Паспорт 45 01 123456, , выдан 02.05.2001")));
    // Each total is printed ten characters wide, six blanks and "0.00", so the search counts the
    // totals of zero and does not hit parts of larger numbers.
    EXPECT_EQ(text.count(QStringLiteral("      0.00")), 5);
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("card.pdf"));
    ASSERT_TRUE(doc.ExportPdf(pdf));
    // Only a lower bound: it tells a written document from an empty file without tying the test to
    // an exact size.
    EXPECT_GT(QFile(pdf).size(), 1000);

    // The question decides; closing it prints nothing.
    int printed = 0;
    TReportSink previous = SetReportSink([&](const TReportDocument&) { ++printed; });
    Runner.QueueResult(QDialog::Rejected);
    PrintClientCard(Db(), 11);
    Runner.Queue([](QDialog* d) {
        auto* q = qobject_cast<TKVCardQstForm*>(d);
        EXPECT_NE(q, nullptr);
        return int(QDialog::Accepted);
    });
    PrintClientCard(Db(), 11);
    SetReportSink(previous);
    // One print for two questions: the first was rejected, the second accepted.
    EXPECT_EQ(printed, 1);
}

TEST_P(PatCardTest, DeletingAContactAsksAndLeavesItsAuditRow)
{
    TRights rights({105012});
    Exec("insert into VISTYPES (VTY_NO, VTY_NAME) values (104, 'Вызов')");
    AddPerson(20, "Врач Андрей");
    Exec("insert into VISITS (VIS_NO, VIS_PAT_NO, VIS_DOC_NO, VIS_ORD_NO, VIS_VTY_NO, "
         "VIS_DATE_PS) values (2, 11, 20, 0, 104, :D)",
         {{QStringLiteral("D"), QDateTime(QDate(2026, 3, 1), QTime(10, 0))}});
    Runner.Queue([this](QDialog* d) {
        TPatientForm* card = Card(d);
        card->ShowPage(QStringLiteral("PerVisTS"));
        TPatCardContacts* vis = card->Contacts;
        if (!vis)
            return 2;
        Dialogs_.Clear();
        Dialogs_.QueueAnswer(QMessageBox::No);
        // No keeps the contact and writes no audit row. The same call then succeeds with Yes, so
        // it was the answer that decided.
        EXPECT_FALSE(vis->VisDeleteItemClick());
        EXPECT_EQ(Dialogs_.ShownTexts(), QStringList{GetMes(1800)});
        EXPECT_EQ(Count("select count(*) from LOG"), 0);
        Dialogs_.QueueAnswer(QMessageBox::Yes);
        EXPECT_TRUE(vis->VisDeleteItemClick());
        return 2;
    });
    OpenClientCard(11);
    EXPECT_EQ(Count("select count(*) from VISITS"), 0);
    // The audit row must be complete enough to trace the contact after it is gone: its key,
    // client, doctor and the right used for the deletion, the same number that is granted at the
    // start.
    EXPECT_EQ(Count("select count(*) from LOG where LOG_TABLE = 'ПРИЕМ / КОНТАКТ' and LOG_ACTION "
                    "= 'D' and LOG_TAB_NO = 2 and LOG_PAT_NO = 11 and LOG_DOC_NO = 20 and "
                    "LOG_FUN_NO = 105012"),
              1);
    // Makes sure that the message has a real text. With a mere marker for an unknown number, the
    // comparison above would hold on both sides and prove nothing.
    EXPECT_FALSE(GetMes(1800).contains(QStringLiteral("Mes(")));
}

TEST_P(PatCardTest, TextsStopAtTheirColumnsAndNothingTypedIsLost)
{
    // The ini's default country is longer than its column (15).
    TUdiDM udi(Db(), nullptr);
    udi.DefCountryName = QStringLiteral("Российская Федерация");
    // The global now points to a local object, so it is set back to null before the test ends.
    SetUdiDM(&udi);
    Runner.Queue([this](QDialog* d) {
        TPatientForm* card = Card(d);
        // Typing stops at the column's width: first name 15, phone 20, house 6.
        CardType(d, {{QStringLiteral("PerLastNameDBE"), QStringLiteral("Длинноименный")},
                     {QStringLiteral("PerFirstNameDBE"), QStringLiteral("Александрамарияанна")},
                     {QStringLiteral("Per1DBE"), QStringLiteral("+7 (495) 123-45-67 доб. 89")},
                     {QStringLiteral("PerHouseDBE"), QStringLiteral("12345678")}});
        // The typed name has 19 letters and the column takes 15, so the last four never enter the
        // field. Stopping at the keyboard lets the user see what will be stored.
        EXPECT_EQ(CardText(d, QStringLiteral("PerFirstNameDBE")),
                  QStringLiteral("Александрамария"));
        EXPECT_EQ(CardText(d, QStringLiteral("Per1DBE")).size(), 20);
        EXPECT_EQ(CardText(d, QStringLiteral("PerHouseDBE")), QStringLiteral("123456"));
        // A memo has no limit of its own: OK names the width and keeps everything typed.
        card->PerNotesDBM->setPlainText(QString(200, u'ж'));
        card->OKBtn->click();
        EXPECT_TRUE(card->isVisible());
        // value(0) gives an empty string if no message was shown, so the check fails cleanly
        // instead of reading past the list.
        EXPECT_EQ(Dialogs_.ShownTexts().value(0), TextTooLongMessage(128));
        EXPECT_EQ(CardText(d, QStringLiteral("PerFirstNameDBE")),
                  QStringLiteral("Александрамария"));
        // Exactly the full width is still accepted.
        card->PerNotesDBM->setPlainText(QString(128, u'ж'));
        card->OKBtn->click();
        return 0;
    });
    double key = 0;
    EXPECT_TRUE(NewCard(key)) << Dialogs_.ShownTexts().join(u'|').toStdString();
    SetUdiDM(nullptr);
    // One message in all: the second OK passed, and the default country was cut to its 15
    // characters without bothering the user about a text he had not typed.
    EXPECT_EQ(Dialogs_.ShownTexts().size(), 1);
    EXPECT_EQ(Count("select count(*) from PERSONS where PER_NO = :K and PER_FIR_NAME = "
                    "'Александрамария' and PER_HOUSE_NUM = '123456' and PER_COUNTRY = "
                    "'Российская Феде'",
                    {{QStringLiteral("K"), key}}),
              1);
}

TEST_P(PatCardTest, PassportValidToIsSetByEitherCalendar)
{
    for (const char* button : {"ExpDateSelBtn", "ExpDateSel2Btn"}) {
        // Each button gets its own date. With the same one, the second pass would succeed on what
        // the first had stored, even if its button did nothing.
        const QDate day =
            QString::fromLatin1(button).contains(u'2') ? QDate(2027, 6, 30) : QDate(2026, 12, 31);
        Runner.Queue([this, day, button](QDialog* d) {
            Runner.Queue([day](QDialog* picker) {
                auto* calendar = qobject_cast<TPickDateForm*>(picker);
                EXPECT_NE(calendar, nullptr);
                if (calendar)
                    calendar->Calendar->setSelectedDate(day);
                return int(QDialog::Accepted);
            });
            d->findChild<QPushButton*>(QLatin1String(button))->click();
            // Two boxes show the one stored date, so whichever calendar is used, both must change.
            EXPECT_EQ(CardText(d, QStringLiteral("PerPasportDateDBE")),
                      day.toString(QStringLiteral("dd.MM.yyyy")));
            EXPECT_EQ(CardText(d, QStringLiteral("PerPasportDate2DBE")),
                      day.toString(QStringLiteral("dd.MM.yyyy")));
            Card(d)->OKBtn->click();
            return 0;
        });
        EXPECT_TRUE(OpenClientCard(11));
        // The column holds a date with time, so the day is compared as midnight.
        EXPECT_EQ(Count("select count(*) from PERSONS where PER_NO = 11 and PER_PASPORT_DATE = :D",
                        {{QStringLiteral("D"), QDateTime(day, QTime(0, 0))}}),
                  1)
            << button;
    }
    // A cancelled calendar leaves the date.
    Runner.Queue([this](QDialog* d) {
        Runner.QueueResult(QDialog::Rejected);
        d->findChild<QPushButton*>(QStringLiteral("ExpDateSelBtn"))->click();
        // The date left by the second pass above, since the loop ends with that button.
        EXPECT_EQ(CardText(d, QStringLiteral("PerPasportDateDBE")), QStringLiteral("30.06.2027"));
        Card(d)->CancelBtn->click();
        return 0;
    });
    // A cancelled calendar is no edit, and the card closes with nothing stored.
    EXPECT_FALSE(OpenClientCard(11));
}

// Parameterized tests run only when their suite is instantiated, so without this line those of
// PatCardTest would not run. The plain tests at the top need no database and run on their own.
KV_INSTANTIATE_ENGINES(PatCardTest);
