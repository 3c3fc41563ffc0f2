// Every module registered as the program registers them: each name a window is asked for by has
// its provider, and the windows that other subsystems open by name do open.
#include "TestDb.h"
#include "TestSql.h"

#include "RegisterModulesOnce.h"
#include "app/Modules.h"
#include "clients/card/PatCard.h"
#include "clients/list/PatientsData.h"
#include "contracts/Enclosure.h"
#include "core/lib/LibData.h"
#include "core/lib/LibPickers.h"
#include "core/lib/Pickers.h"
#include "core/lib/UdiData.h"
#include "core/report/PrintLib.h"
#include "core/shell/FormsRegistry.h"
#include "core/shell/ModuleNames.h"
#include "core/shell/RecordOpeners.h"
#include "core/shell/UserRights.h"
#include "core/ui/Dialogs.h"
#include "core/ui/ModalRunner.h"
#include "courses/data/OrdsData.h"
#include "courses/dental/OrdForm.h"
#include "courses/lines/OrdJob.h"
#include "courses/window/OrdWindow.h"
#include "scheduling/register/VissForm.h"
#include "schema/CreateDatabase.h"
#include "warehouse/documents/StockDocs.h"

#include <QObject>
#include <QPushButton>

namespace {

// True when the hook was set; the hook is put back as it was.
template <typename TSetter>
bool HookSet(TSetter set)
{
    // Passing an empty hook is how the current one is read: the setter hands back what it
    // replaced. The hook is empty from here until the restoring call, so nothing in between may
    // use it.
    auto previous = set({});
    // Taken before the move below, since the moved-from value no longer tells whether a hook was
    // there.
    const bool present = bool(previous);
    set(std::move(previous));
    return present;
}

} // namespace

// The loops run over the program's own lists, so a name added to a list without a provider fails
// here with no change to the test. EXPECT rather than ASSERT lets one run report each missing
// name.
TEST(WiringTest, EveryNameAWindowIsAskedByHasItsProvider)
{
    RegisterModulesOnce();
    for (const QString& form : RecordForm::All())
        EXPECT_TRUE(HasRecordOpener(form)) << "record window " << form.toStdString();
    for (TPickerKind kind : AllPickerKinds)
        EXPECT_TRUE(HasPicker(kind)) << "picker kind " << int(kind);
    for (TLibPicker picker : AllLibPickers)
        EXPECT_TRUE(HasLibPicker(picker)) << LibPickerTitle(picker).toStdString();
    EXPECT_TRUE(HasServiceSetPicker());
    EXPECT_TRUE(HasServicePicker());
    for (const QString& type : StockDocType::All())
        EXPECT_NE(StockDocEditor(type), nullptr) << "stock document " << type.toStdString();
    for (const QString& tab : CardTab::All())
        EXPECT_TRUE(HasClientCardTab(tab)) << "client card page " << tab.toStdString();
    for (const TRegistrySlotDef& def : RegistrySlotDefs()) {
        // Tests the first character of the action text: a slot with an empty text is passed over,
        // one with any text must have a factory. The pointer itself is not tested, so Action must
        // not be null.
        if (*def.Action) {
            EXPECT_TRUE(bool(WindowFactory(def.Slot)))
                << "slot " << def.Slot << " (" << def.Action << ")";
        }
    }
}

TEST(WiringTest, TheCoursesHooksOfOtherSubsystemsAreSet)
{
    RegisterModulesOnce();
    const TOrdEditors& editors = TOrdsDM::Editors();
    // The four editors share one expectation, so a failure says that at least one is missing but
    // not which.
    EXPECT_TRUE(editors.Dia && editors.Job && editors.Stf && editors.Ore);
    EXPECT_TRUE(bool(TOrdJobForm::ToothPicker()));
    EXPECT_TRUE(HasProgrammeServicesPicker());
    EXPECT_TRUE(HasDiagnosisListPrint());
    EXPECT_TRUE(HasDentalChartPrint());
    EXPECT_TRUE(HasCallCardPrint());
    // These two hooks are probed through their setters, which HookSet calls twice: once to take
    // the hook out and once to put it back.
    EXPECT_TRUE(HookSet(SetOrderPrinter));
    EXPECT_TRUE(HookSet(SetDotFileEditor));
}

// The windows that the grids, the contacts window, the client card, the stock overview and the
// accommodation windows open by name, on a database of the program's own.
class WiringDbTest : public TMainDbTest
{
protected:
    // The base class comes first because Db() is used from here on, and CreateDatabase precedes
    // the inserts because they need its tables. The tests open the rows by these keys: person 20,
    // organisation 30, programme 41 of contract 40.
    void SetUp() override
    {
        TMainDbTest::SetUp();
        RegisterModulesOnce();
        TCreateDatabaseOptions options;
        options.AdminPassword = QStringLiteral("wiring");
        CreateDatabase(*Db(), options);
        // Grants every function, so that no window is refused for lack of rights. The checker
        // outlives the fixture unless it is reset, which TearDown does.
        SetUserFunctionChecker([](int) { return true; });
        ExecSqlText(QStringLiteral("insert into PERSONS (PER_NO, PER_FULL_NAME, PER_LAS_NAME) values "
                                   "(20, 'Врачев Петр', 'Врачев')"));
        ExecSqlText(QStringLiteral("insert into ORGANIZATIONS (ORG_NO, ORG_NAME, ORG_TYPE) values "
                                   "(30, 'Клиника', 'ORG')"));
        ExecSqlText(QStringLiteral("insert into CONTRACTS (CNT_NO, CNT_NUMBER) values (40, 'Д-1')"));
        ExecSqlText(QStringLiteral("insert into ENCLOSURES (ENC_NO, ENC_CNT_NO, ENC_NUMBER) values "
                                   "(41, 40, 'П-1')"));
        // The fixture owns both data modules; SetUdiDM and SetLibDM are given plain pointers,
        // which must be withdrawn before the objects go.
        Udi = std::make_unique<TUdiDM>(Db(), nullptr);
        SetUdiDM(Udi.get());
        Lib = std::make_unique<TLibDM>(Db());
        SetLibDM(Lib.get());
    }
    // Undoes SetUp backwards: each global pointer is cleared before its object is destroyed, and
    // the base class goes last because both modules were built on Db().
    void TearDown() override
    {
        SetLibDM(nullptr);
        Lib.reset();
        SetUdiDM(nullptr);
        Udi.reset();
        SetUserFunctionChecker({});
        TMainDbTest::TearDown();
    }

    std::unique_ptr<TUdiDM> Udi;
    std::unique_ptr<TLibDM> Lib;
    TScriptedModalRunner Runner;
    TScriptedDialogs Dialogs_;
};

TEST_P(WiringDbTest, CardsOpenedByNameOpenTheirWindows)
{
    struct TCase
    {
        QString Form;
        double Key;
        const char* DialogClass;
    } cases[] = {{RecordForm::Doctor, 20, "TDoctorForm"},
                 {RecordForm::Org, 30, "TOrgForm"},
                 {RecordForm::Enclosure, 41, "TEnclosureForm"}};
    for (const TCase& c : cases) {
        QString shown;
        // The script runs inside OpenRecordWindow below, while the captured local is still alive.
        // Its 0 closes the window as cancelled, hence the expected false.
        Runner.Queue([&shown](QDialog* d) {
            shown = QString::fromLatin1(d->metaObject()->className());
            return 0;
        });
        Dialogs_.Clear();
        EXPECT_FALSE(OpenRecordWindow(c.Form, c.Key)) << "cancelled: nothing stored";
        // If no window opens, the name stays empty and this fails too.
        EXPECT_EQ(shown, QLatin1String(c.DialogClass)) << c.Form.toStdString();
        EXPECT_TRUE(Dialogs_.ShownTexts().isEmpty())
            << c.Form.toStdString() << ": " << Dialogs_.ShownTexts().join(u'|').toStdString();
    }
}

TEST_P(WiringDbTest, TheProgrammeFromTheClientCardIsOnlyShown)
{
    bool okEnabled = true;
    // The flag starts as true, so a window that never opens also fails the check below.
    Runner.Queue([&okEnabled](QDialog* d) {
        okEnabled = static_cast<TEnclosureForm*>(d)->OKBtn->isEnabled();
        return 0;
    });
    OpenRecordWindow(RecordForm::Enclosure, 41);
    EXPECT_FALSE(okEnabled);
    EXPECT_FALSE(EncViewOnly) << "the contracts browser edits programmes again afterwards";
}

TEST_P(WiringDbTest, TheClientCardNeedsTheClientsList)
{
    // This half has to come before EnsurePatsDM, after which the module exists and the refusal can
    // no longer be seen.
    EXPECT_FALSE(ClientModuleExists());
    Dialogs_.Clear();
    EXPECT_FALSE(OpenRecordWindow(RecordForm::Patient, 20));
    // ASSERT, because first() on an empty list is not allowed.
    ASSERT_EQ(Dialogs_.ShownTexts().size(), 1);
    EXPECT_EQ(Dialogs_.ShownTexts().first(), ClientsListClosedText());

    // Local to the test body, so it is destroyed before TearDown runs.
    QObject owner;
    EnsurePatsDM(&owner);
    EXPECT_TRUE(ClientModuleExists()) << "the clients list keeps the client data module";
    QString shown;
    Runner.Queue([&shown](QDialog* d) {
        shown = QString::fromLatin1(d->metaObject()->className());
        return 0;
    });
    OpenRecordWindow(RecordForm::Patient, 20);
    EXPECT_EQ(shown, QStringLiteral("TPatientForm"));
}

// Supplies the parameters; without it the TEST_P cases above would not run.
KV_INSTANTIATE_ENGINES(WiringDbTest);
