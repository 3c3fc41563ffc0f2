// The client picker through its small API, as a calling window uses it.
#include "PatCardFixture.h"
#include "PatientsFixture.h"

#include "clients/dicts/Dictionaries.h"
#include "clients/list/PatSel.h"
#include "clients/list/Patients.h"
#include "clients/list/PatientsData.h"
#include "core/db/Query.h"
#include "core/lib/BaseLibEdit.h"
#include "core/lib/LibData.h"
#include "core/lib/LibPickers.h"
#include "core/lib/Messages.h"
#include "core/lib/Pickers.h"
#include "core/shell/FormsRegistry.h"
#include "core/ui/DictForm.h"
#include "core/ui/EditorForm.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

// Plays the user of the client picker: a test queues a lambda on Runner, then calls SelectPat or a
// library routine, and the lambda receives the dialog that call opens. The lambda must therefore
// be queued before the call. It searches and clicks while the dialog is open, and the values
// handed back are checked after the call returns. Returning 0 goes with a button clicked inside
// the lambda, while 2 ends the dialog without a pick. The four persons share the beginning "Ив"
// and differ in the fields the picker filters on, so the listed keys show which rule applied.
class PatSelTest : public TPatientsTest
{
protected:
    void SetUp() override
    {
        TPatientsTest::SetUp();
        if (HasFailure())
            return;
        Exec("insert into ORGANIZATIONS (ORG_NO, ORG_NAME) values (1, 'Альфа')");
        // The capitals let a search in small letters prove that case is ignored in Cyrillic too.
        // Organisation 1 is his place of work, and the date comes back from the picker as
        // ServiceTo.
        AddPerson(11, "ИВАНОВ Иван",
                  {{QStringLiteral("PER_OWN_ORG_NO"), 1},
                   {QStringLiteral("PER_PASPORT_DATE"), QDate(2026, 1, 31)}});
        // Payment method 121 alone keeps her out of the list, although her name fits the same
        // searches as client 11.
        AddPerson(12, "Иванова Мария", {{QStringLiteral("PER_PMT_NO"), 121}});
        // Here organisation 1 is the payer, not the place of work, so the two filter modes find
        // different people.
        AddPerson(13, "Ивлев Пётр", {{QStringLiteral("PER_ORG_NO"), 1}});
        // The null PER_CLIENT is what makes him no client; he is on the staff only.
        AddPerson(
            14, "Ивашов Сотрудник",
            {{QStringLiteral("PER_CLIENT"), QVariant()}, {QStringLiteral("PER_STAFF"), StaffMark}});
    }
    // The cast is unchecked, so call this only on a dialog known to be the client picker.
    static QList<int> Rows(QDialog* d) { return Keys(static_cast<TPatSelForm*>(d)->TabQuery()); }
};

TEST_P(PatSelTest, StartTextListsClientsOnlyAndOkHandsBackTheRow)
{
    TPatPick pick;
    Runner.Queue([](QDialog* d) {
        // Staff and payment method 121 (without right 100000) are never offered.
        EXPECT_EQ(Rows(d), (QList<int>{11, 13}));
        auto* f = static_cast<TPatSelForm*>(d);
        // Locate makes client 11 the current row, and OK hands back the current row.
        EXPECT_TRUE(f->TabQuery().Locate(QStringLiteral("PER_NO"), 11));
        // The number in the caption is the count of rows listed, here clients 11 and 13.
        EXPECT_EQ(f->CaptionL->text(), QStringLiteral("Пациенты - 2"));
        f->OKBtn->click();
        return 0;
    });
    ASSERT_TRUE(SelectPat(QStringLiteral("ив"), 0, pick));
    EXPECT_EQ(pick.PerNo, 11);
    EXPECT_EQ(pick.FullName, QStringLiteral("ИВАНОВ Иван"));
    EXPECT_EQ(pick.ServiceTo, QDate(2026, 1, 31));

    // Cancelled: the caller's values stay.
    Runner.Queue([](QDialog* d) {
        static_cast<TPatSelForm*>(d)->CancelBtn->click();
        return 0;
    });
    // The same pick is passed again, so it still holds client 11 from the first call and would
    // show any overwriting.
    EXPECT_FALSE(SelectPat(QStringLiteral("ив"), 0, pick));
    EXPECT_EQ(pick.PerNo, 11);
}

TEST_P(PatSelTest, OkIsDisabledOnAnEmptyListAndABadPinListsNothingAndSaysSo)
{
    TPatPick pick;
    Runner.Queue([](QDialog* d) {
        auto* f = static_cast<TPatSelForm*>(d);
        EXPECT_TRUE(Rows(d).isEmpty());
        EXPECT_FALSE(f->OKBtn->isEnabled());
        // A disabled button ignores click(), so the dialog's result stays 0 and it remains open
        // for the steps below.
        f->OKBtn->click(); // does nothing
        EXPECT_EQ(f->result(), 0);
        // The search kind is found by its enum value because the visible texts come from the
        // messages and can change.
        f->SearchTypeCB->setCurrentIndex(f->SearchTypeCB->findData(int(TPatSelSearch::Pin)));
        f->SearchE->setText(QStringLiteral("13"));
        EXPECT_EQ(Rows(d), (QList<int>{13}));
        EXPECT_TRUE(f->NoteL->isHidden());
        // The text begins with 13, a key that exists, but it must be an integer as a whole. It
        // therefore lists neither client 13 nor everybody.
        f->SearchE->setText(QStringLiteral("13' or 1=1"));
        EXPECT_TRUE(Rows(d).isEmpty());
        EXPECT_FALSE(f->OKBtn->isEnabled());
        EXPECT_FALSE(f->NoteL->isHidden());
        EXPECT_EQ(f->NoteL->text(), QStringLiteral("\"13' or 1=1\" не является целым числом."));
        EXPECT_EQ(f->CaptionL->text(), QStringLiteral("Пациенты - 0"));
        // A PIN again: the note goes.
        f->SearchE->setText(QStringLiteral("11"));
        EXPECT_EQ(Rows(d), (QList<int>{11}));
        EXPECT_TRUE(f->NoteL->isHidden());
        return 2;
    });
    // No name matches the start text, so the picker opens with an empty list.
    EXPECT_FALSE(SelectPat(QStringLiteral("нет такого"), 0, pick));
    EXPECT_EQ(pick.PerNo, 0);
}

// Passing organisation 1 opens the picker already filtered. By place of work (PER_OWN_ORG_NO) that
// gives client 11; switched to the payer (PER_ORG_NO) it gives client 13.
TEST_P(PatSelTest, OrganisationFilterByPlaceOfWorkOrPayer)
{
    TPatPick pick;
    Runner.Queue([](QDialog* d) {
        auto* f = static_cast<TPatSelForm*>(d);
        EXPECT_TRUE(f->CompanyCB->isChecked());
        EXPECT_EQ(f->windowTitle(), QStringLiteral("Выбор по организации: Альфа"));
        EXPECT_EQ(Rows(d), (QList<int>{11}));
        f->ByPayRB->click();
        EXPECT_EQ(Rows(d), (QList<int>{13}));
        // No Locate is needed: the only row left is the current one.
        f->OKBtn->click();
        return 0;
    });
    ASSERT_TRUE(SelectPat(QString(), 1, pick));
    EXPECT_EQ(pick.PerNo, 13);
}

TEST_P(PatSelTest, NewClientFromThePickerNeedsTheClientsListAndComesBackCurrent)
{
    TPatPick pick;
    // Without the clients list nothing is created.
    Runner.Queue([this](QDialog* d) {
        auto* f = static_cast<TPatSelForm*>(d);
        // With no clients list attached, NewClient returns false after showing a single message,
        // and no card is opened.
        EXPECT_FALSE(f->NewClient());
        EXPECT_EQ(Dialogs_.Shown().size(), 1u);
        return 2;
    });
    EXPECT_FALSE(SelectPat(QString(), 0, pick));

    auto list = std::make_unique<TPatientsForm>();
    // The picker reaches the clients list through this slot of the registry, so attaching a window
    // here is what lets NewClient work.
    FormsRegistry().AttachWindow(ClientsSlot, list.get());
    Runner.Queue([this](QDialog* d) {
        auto* f = static_cast<TPatSelForm*>(d);
        // Both replies must be in place before NewClient runs: it first asks a question and then
        // opens the client card as a second dialog on top of the picker.
        Dialogs_.QueueAnswer(QMessageBox::Yes);
        // Only the first name is typed. The surname comes from the picker's search text, which
        // together gives "Ивченко Лев".
        Runner.Queue(CardTypeAndOk({{QStringLiteral("PerFirstNameDBE"), QStringLiteral("Лев")}}));
        EXPECT_TRUE(f->NewClient());
        // The name passed on to the card must be empty again afterwards, or it would turn up in
        // the next new card.
        EXPECT_TRUE(PatsDM()->NewPersonName.isEmpty());
        EXPECT_EQ(f->SearchE->text(), QStringLiteral("Ивченко"));
        EXPECT_EQ(f->TabQuery().FieldByName(QStringLiteral("PER_FULL_NAME")).AsString(),
                  QStringLiteral("Ивченко Лев"));
        f->OKBtn->click();
        return 0;
    });
    ASSERT_TRUE(SelectPat(QStringLiteral("Ивченко"), 0, pick));
    EXPECT_EQ(pick.FullName, QStringLiteral("Ивченко Лев"));
    // Exactly one row, marked as a client: the card stored him once and the picker's OK did not
    // add another.
    EXPECT_EQ(Count("select count(*) from PERSONS where PER_LAS_NAME = 'Ивченко' and PER_CLIENT "
                    "= 'Пациент'"),
              1);
    list.reset();
}

// A client made with "Новый..." in the picker of an editor (a visit, a payment, a food order ...):
// the card's OK stores him, and the editor's Cancel, or its OK with nothing changed, leaves him
// stored while it undoes the editor's own record.
TEST_P(PatSelTest, ANewClientFromAnEditorsPickerStaysWhateverTheEditorDoes)
{
    auto list = std::make_unique<TPatientsForm>();
    FormsRegistry().AttachWindow(ClientsSlot, list.get());
    TQuery parent(Db());
    parent.SetSql(QStringLiteral("select * from ORGANIZATIONS where ORG_NO = :UdiNo"));
    // Each pass uses its own surname, so the counts by surname at the end cannot mix the two
    // clients up.
    for (const bool cancel : {true, false}) {
        SCOPED_TRACE(cancel ? "Cancel" : "OK unchanged");
        const QString name = cancel ? QStringLiteral("Отменов") : QStringLiteral("Неизменов");
        // Three dialogs are nested here: the editor, the picker opened from it and the client card
        // opened from the picker. Capturing by reference works because the lambda runs inside
        // InsertViaForm below, while the locals still exist.
        Runner.Queue([&](QDialog* d) {
            auto* editor = static_cast<TEditorForm*>(d);
            // Keys 5 and 6 are free, as the fixture uses only organisation 1. The draft is written
            // straight into the query, not typed into the editor's controls.
            parent.FieldByName(QStringLiteral("ORG_NO")).SetAsFloat(cancel ? 5 : 6);
            parent.FieldByName(QStringLiteral("ORG_NAME")).SetAsString(QStringLiteral("Черновик"));
            TPatPick pick;
            Runner.Queue([&](QDialog* picker) {
                auto* f = static_cast<TPatSelForm*>(picker);
                Dialogs_.QueueAnswer(QMessageBox::Yes);
                // Queued while the picker is already open, so this reply goes to the card, the
                // next dialog to be shown.
                Runner.Queue(
                    CardTypeAndOk({{QStringLiteral("PerFirstNameDBE"), QStringLiteral("Лев")}}));
                EXPECT_TRUE(f->NewClient());
                f->OKBtn->click();
                return 0;
            });
            EXPECT_TRUE(SelectPat(name, 0, pick));
            EXPECT_EQ(pick.FullName, name + QStringLiteral(" Лев"));
            if (cancel)
                editor->CancelBtnClick();
            else
                editor->OKBtnClick(); // nothing changed in the editor itself: 2
            return 0;
        });
        // False in both passes, since neither Cancel nor an unchanged OK stores the editor's
        // record.
        EXPECT_FALSE(InsertViaForm(parent, nullptr, QString(), QStringLiteral("ORG_NO"),
                                   EditorOf<TEditorForm>(), Db()));
        // The client must not be kept by leaving the editor's transaction open.
        EXPECT_FALSE(Db()->InTransaction());
        // This count and the next belong together: the client is still stored while the draft
        // organisation is gone, so undoing the editor's work must not reach the card's.
        EXPECT_EQ(Count("select count(*) from PERSONS where PER_LAS_NAME = :Name and PER_CLIENT "
                        "= 'Пациент'",
                        {{"Name", name}}),
                  1);
        EXPECT_EQ(Count("select count(*) from ORGANIZATIONS where ORG_NAME = 'Черновик'"), 0);
    }
    list.reset();
}

TEST_P(PatSelTest, LibraryRoutinesPickClientsThroughThisPicker)
{
    // Puts this picker behind the library's client pick. The test asks LibPickers directly and
    // never calls SelectPat.
    InstallClientPicker();
    Runner.Queue([](QDialog* d) {
        auto* f = static_cast<TPatSelForm*>(d);
        f->SearchE->setText(QStringLiteral("ивл"));
        // "ивл" leaves only client 13 in the list, so OK takes him without a Locate.
        f->OKBtn->click();
        return 0;
    });
    const TLibPickResult r = LibPickers().Pick({TLibPicker::Pat});
    ASSERT_TRUE(r.Ok);
    // The library's result is read by field name, unlike the fixed members of TPatPick.
    EXPECT_EQ(r.Number(QStringLiteral("PER_NO")), 13);
    EXPECT_EQ(r.Text(QStringLiteral("PER_FULL_NAME")), QStringLiteral("Ивлев Пётр"));
    // Other pickers stay with the provider before it.
    EXPECT_FALSE(LibPickers().Pick({TLibPicker::Cabinet}).Ok);
}

// The clients subsystem's own registration puts this picker, and the countries dictionary's,
// behind every caller of the shared routines: a search, "Новый...", the organisation filter by
// place of work.
TEST_P(PatSelTest, EveryCallerGetsThisPickerThroughTheSubsystemsRegistration)
{
    // RegisterPicker returns the factory it replaces. Registering null first empties the place, so
    // the picks below can succeed only through RegisterClientsWindows, and the old factories are
    // kept for the end of the test.
    const TPickerFactory pat = RegisterPicker(TPickerKind::Pat, nullptr);
    const TPickerFactory country = RegisterPicker(TPickerKind::Country, nullptr);
    RegisterClientsWindows();
    // The call list's message has a text of its own, not a bare number.
    EXPECT_FALSE(GetMes(1653).contains(QStringLiteral("Mes(")));
    Exec("insert into COUNTRY (CTRY_NO, CTRY_CODE, CTRY_NAME) values (7, 'RU', 'Россия')");
    TLibDM lib(Db());
    QLineEdit edit;

    // A contract editor's call: the organisation's clients by place of work, searchable.
    Runner.Queue([](QDialog* d) {
        // Which dialog opens is the very thing being tested, so the cast is a checked one and a
        // wrong dialog is closed with 2 before its members are touched.
        auto* f = qobject_cast<TPatSelForm*>(d);
        EXPECT_NE(f, nullptr);
        if (!f)
            return 2;
        EXPECT_EQ(f->FilterOrgNo, 1);
        EXPECT_TRUE(f->CompanyCB->isChecked());
        EXPECT_EQ(Rows(d), (QList<int>{11}));
        EXPECT_TRUE(f->NewBtn->isEnabled());
        // The click turns the organisation filter off. Client 13 does not work for organisation 1
        // and can be found only after that.
        f->CompanyCB->click();
        f->SearchE->setText(QStringLiteral("ивл"));
        EXPECT_EQ(Rows(d), (QList<int>{13}));
        f->OKBtn->click();
        return 0;
    });
    // The routine returns the client's key and writes his name into the caller's edit.
    EXPECT_EQ(lib.SelectPat(&edit, 1), 13);
    EXPECT_EQ(edit.text(), QStringLiteral("Ивлев Пётр"));

    // Cancelled: the caller's text stays.
    Runner.Queue([](QDialog* d) {
        static_cast<TPatSelForm*>(d)->CancelBtn->click();
        return 0;
    });
    // Cancel gives key 0, and the edit keeps the name from the previous pick.
    EXPECT_EQ(lib.SelectPat(&edit), 0);
    EXPECT_EQ(edit.text(), QStringLiteral("Ивлев Пётр"));

    // The library's picker routine reads the service period too.
    Runner.Queue([](QDialog* d) {
        auto* f = static_cast<TPatSelForm*>(d);
        // Client 12, "Иванова", also begins this way but is hidden by her payment method, so
        // client 11 is the row OK takes.
        f->SearchE->setText(QStringLiteral("иванов"));
        f->OKBtn->click();
        return 0;
    });
    const TLibPickResult r = LibPickers().Pick({TLibPicker::Pat});
    ASSERT_TRUE(r.Ok);
    EXPECT_EQ(r.Number(QStringLiteral("PER_NO")), 11);
    // The date is passed under its column name; SelectPat gives the same value as ServiceTo.
    EXPECT_EQ(r.Values.value(QStringLiteral("PER_PASPORT_DATE")).toDate(), QDate(2026, 1, 31));

    // Countries: the dictionary's picker, with the code into the code control.
    QLabel code;
    Runner.Queue([](QDialog* d) {
        auto* f = qobject_cast<TDictSelForm*>(d);
        EXPECT_NE(f, nullptr);
        if (!f)
            return 2;
        // The dictionaries share the class TDictSelForm, so the object name is what tells the
        // countries picker apart.
        EXPECT_EQ(f->objectName(), QStringLiteral("CountrySelForm"));
        EXPECT_TRUE(f->Panel->List().Locate(QStringLiteral("CTRY_NO"), 7));
        f->OKBtn->click();
        return 0;
    });
    // Three results from one call: the key is returned, the name goes into the edit and the code
    // into the label.
    EXPECT_EQ(lib.SelectCountry(&edit, &code), 7);
    EXPECT_EQ(edit.text(), QStringLiteral("Россия"));
    EXPECT_EQ(code.text(), QStringLiteral("RU"));
    // The checks inside a queued lambda count only if its dialog was opened, so this confirms that
    // none was left waiting.
    EXPECT_TRUE(Runner.AllUsed());

    // The registrations outlive the test, so both are put back for the tests that follow.
    RegisterPicker(TPickerKind::Pat, pat);
    RegisterPicker(TPickerKind::Country, country);
}

// Runs the tests above once for each database engine the macro supplies; without it the TEST_P
// bodies would not run.
KV_INSTANTIATE_ENGINES(PatSelTest);
