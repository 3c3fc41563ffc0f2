// The audit log: a row joins the transaction of the change it records (an editor's Cancel leaves
// none), the user's switch decides whether a row is written, administrative rows are written
// always, and the base data module's settings value removal.

#include "LibFixture.h"
#include "TestUi.h"

#include "core/lib/BaseData.h"
#include "core/lib/BaseLibEdit.h"
#include "core/shell/MainState.h"
#include "core/shell/UserRights.h"
#include "core/ui/Dialogs.h"
#include "core/ui/EditorForm.h"
#include "core/ui/FieldBinder.h"
#include "core/ui/ModalRunner.h"

#include <QLineEdit>
#include <QSettings>
#include <QTemporaryDir>
#include <QVBoxLayout>

namespace {

// The user and the client have different numbers, so a row that mixed up LOG_USER_NO and
// LOG_PAT_NO would be noticed. The value 1000 is also written out in SQL texts below.
constexpr double UserPerson = 1001;
constexpr double Client = 1000;

// The editor's constructor takes no arguments, so the query reaches it through this pointer. The
// fixture owns the query; the pointer is valid only between SetUp and TearDown.
TQuery* EditedQuery = nullptr;

// A client editor that journals the change while it is open, as the client card does.
class TClientEditor : public TEditorForm
{
public:
    TClientEditor()
    {
        setObjectName(QStringLiteral("PatientForm"));
        auto* layout = new QVBoxLayout(this);
        NameE = new QLineEdit(this);
        layout->addWidget(NameE);
        // The binding ties the line edit to the query's field, so that typed text becomes a change
        // of the client's row.
        Binder().Bind(NameE, EditedQuery, QStringLiteral("PER_FULL_NAME"));
    }
    QLineEdit* NameE;
};

class AuditLog : public TLibDbTest
{
protected:
    void SetUp() override
    {
        TLibDbTest::SetUp();
        InsertRow("PERSONS", {{"PER_NO", Client}, {"PER_FULL_NAME", "Иванов Иван"}});
        MainState().UserPerNo = UserPerson;
        // AuditNote puts this text behind the note and a " / ", which the test of the stored
        // editor checks in full.
        StatusUserText = QStringLiteral("Пользователь: РЕГИСТРАТОР");
        Udi = std::make_unique<TQuery>(Db());
        Udi->SetSql(QStringLiteral("Select * From PERSONS Where PER_NO= :UdiNo"));
        EditedQuery = Udi.get();
    }
    void TearDown() override
    {
        // The pointer is cleared before the query is destroyed, and the query goes before the base
        // class tears down the database it was opened on.
        EditedQuery = nullptr;
        Udi.reset();
        // The checker is global as well; a right granted by one test would otherwise still hold in
        // the next.
        SetUserFunctionChecker(nullptr);
        MainState().UserPerNo = 0;
        StatusUserText.clear();
        TLibDbTest::TearDown();
    }
    // Makes the user hold exactly one right: the checker says yes to that number and no to others.
    // With 0, none of the audit events used here is granted.
    static void GrantOnly(int right)
    {
        SetUserFunctionChecker([right](int asked) { return asked == right; });
    }

    std::unique_ptr<TQuery> Udi;
    TScriptedModalRunner Runner;
    TScriptedDialogs Dialogs_;
};

// The editor changes the client and journals it, then the user presses OK or Cancel.
TScriptedModalRunner::TScript ChangeAndJournal(bool ok)
{
    // The flag is captured by value because the script runs after this function has returned.
    return [ok](QDialog* d) {
        auto* form = static_cast<TClientEditor*>(d);
        TypeText(form->NameE, QStringLiteral(" Петрович"));
        // The result is checked while the editor is still open, so the row is known to be written
        // before OK or Cancel decides about it.
        EXPECT_TRUE(LogIfRight(AuditEvent::PatUpd, AuditLabel::Pat, AuditAction::Update, Client,
                               AuditNote(QStringLiteral("Изменена карта клиента")), Client));
        if (ok)
            form->OKBtnClick();
        else
            form->CancelBtnClick();
        // The value is 0 for OK too, yet the caller is expected to report success then: the
        // outcome comes from the button handler, not from the script.
        return 0;
    };
}

// The script has already confirmed that the row was written, so an empty LOG afterwards proves a
// rollback and not a missing call.
TEST_P(AuditLog, RowWrittenInsideACancelledEditorIsUndoneWithTheChange)
{
    GrantOnly(AuditEvent::PatUpd);
    Runner.Queue(ChangeAndJournal(false));
    Dialogs_.QueueAnswer(QMessageBox::Yes); // leave without saving
    EXPECT_FALSE(UpdateViaFormKey(*Udi, nullptr, Db(), QStringLiteral("PER_NO"),
                                  EditorOf<TClientEditor>(), Client));
    // Cancel must also end the transaction; if it stayed open, later statements would join it.
    EXPECT_FALSE(Db()->InTransaction());
    EXPECT_EQ(CountRows(QStringLiteral("LOG")), 0);
    EXPECT_EQ(SelectStr(QStringLiteral("select PER_FULL_NAME from PERSONS where PER_NO = 1000")),
              QStringLiteral("Иванов Иван"));
}

TEST_P(AuditLog, RowWrittenInsideAStoredEditorIsStoredWithTheChange)
{
    GrantOnly(AuditEvent::PatUpd);
    // The time is taken from the server, like the one compared with it below, so a difference
    // between two clocks cannot upset the check.
    const QDateTime before = ServerNow();
    Runner.Queue(ChangeAndJournal(true));
    EXPECT_TRUE(UpdateViaFormKey(*Udi, nullptr, Db(), QStringLiteral("PER_NO"),
                                 EditorOf<TClientEditor>(), Client));
    EXPECT_FALSE(Db()->InTransaction());
    TQuery q(Db());
    q.SetSql(QStringLiteral("select * from LOG"));
    q.Open();
    ASSERT_EQ(q.RecordCount(), 1);
    q.First();
    EXPECT_EQ(q.FieldByName(QStringLiteral("LOG_ACTION")).AsString(), QStringLiteral("U"));
    // The stored code is written as a number, which pins the value of AuditEvent::PatUpd in the
    // database and not just its name.
    EXPECT_EQ(q.FieldByName(QStringLiteral("LOG_FUN_NO")).AsInteger(), 105006);
    EXPECT_EQ(q.FieldByName(QStringLiteral("LOG_TABLE")).AsString(),
              QStringLiteral("КАРТА КЛИЕНТА"));
    // The client is both the changed record and the client concerned, so both columns hold the
    // same key.
    EXPECT_EQ(q.FieldByName(QStringLiteral("LOG_TAB_NO")).AsFloat(), Client);
    EXPECT_EQ(q.FieldByName(QStringLiteral("LOG_PAT_NO")).AsFloat(), Client);
    EXPECT_EQ(q.FieldByName(QStringLiteral("LOG_USER_NO")).AsFloat(), UserPerson);
    EXPECT_EQ(q.FieldByName(QStringLiteral("LOG_NOTE")).AsString(),
              QStringLiteral("Изменена карта клиента / Пользователь: РЕГИСТРАТОР"));
    EXPECT_GE(q.FieldByName(QStringLiteral("LOG_DATE")).AsDateTime(), before);
}

TEST_P(AuditLog, TheUsersSwitchDecidesWhetherARowIsWritten)
{
    // Held is the single right the user has, Event the one the row asks for, and Written whether a
    // row must result.
    struct TCase
    {
        int Held;
        int Event;
        bool Written;
    };
    const TCase cases[] = {
        {0, AuditEvent::PatUpd, false},                  // no rights at all
        {AuditEvent::PatIns, AuditEvent::PatUpd, false}, // another switch of the same kind
        {AuditEvent::PatUpd, AuditEvent::PatUpd, true},
        {AuditEvent::OrgDel, AuditEvent::OrgDel, true},
    };
    // Rows stay in LOG from case to case, so the count is a running total: 0, 0, 1 and 2 after the
    // four cases.
    int expected = 0;
    for (const TCase& c : cases) {
        GrantOnly(c.Held);
        EXPECT_EQ(LogIfRight(c.Event, AuditLabel::Pat, AuditAction::Update, Client), c.Written)
            << c.Held << " " << c.Event;
        expected += c.Written ? 1 : 0;
        EXPECT_EQ(CountRows(QStringLiteral("LOG")), expected);
    }
    EXPECT_FALSE(Db()->InTransaction());
}

TEST_P(AuditLog, ClientFreeEventRecordsUserAndTime)
{
    // A change of the general settings: no client, no right asked.
    const QDateTime before = ServerNow();
    // No right was granted beforehand, and the row must still appear, with 0 as its function and
    // its client.
    LogAlways(QStringLiteral("PREFERENCES"), AuditAction::Update, 100,
              AuditNote(QStringLiteral("Изменены общие настройки")));
    TQuery q(Db());
    q.SetSql(QStringLiteral("select * from LOG"));
    q.Open();
    ASSERT_EQ(q.RecordCount(), 1);
    q.First();
    EXPECT_EQ(q.FieldByName(QStringLiteral("LOG_USER_NO")).AsFloat(), UserPerson);
    EXPECT_EQ(q.FieldByName(QStringLiteral("LOG_FUN_NO")).AsInteger(), 0);
    EXPECT_EQ(q.FieldByName(QStringLiteral("LOG_PAT_NO")).AsFloat(), 0);
    EXPECT_EQ(q.FieldByName(QStringLiteral("LOG_TABLE")).AsString(), QStringLiteral("PREFERENCES"));
    // The stored time is held between two readings of the server's clock, one before and one after
    // the call.
    const QDateTime at = q.FieldByName(QStringLiteral("LOG_DATE")).AsDateTime();
    EXPECT_GE(at, before);
    EXPECT_LE(at, ServerNow());
}

TEST_P(AuditLog, OverlongNoteIsCutToItsColumnInsteadOfFailingTheChange)
{
    // The note ends in the user's status text, which can be long; the change it records must
    // not fail for it.
    StatusUserText = QString(300, u'Ж');
    // The test opens the transaction itself, to show that InsLog joins it and leaves the commit to
    // its caller.
    Db()->StartTransaction();
    ExecSqlText(QStringLiteral("update PERSONS set PER_FULL_NAME = 'Новое' where PER_NO = 1000"));
    Lib->InsLog(AuditLabel::Pat, AuditAction::Update, ServerNow(), Client, UserPerson, Client, 0, 0,
                0, AuditNote(QStringLiteral("Изменена карта")), AuditEvent::PatUpd);
    EXPECT_TRUE(Db()->InTransaction()); // the caller's transaction is not committed by the row
    Db()->Commit();
    EXPECT_EQ(SelectInt(QStringLiteral(
                  "select count(*) from LOG where LOG_NOTE like 'Изменена карта / ЖЖЖ%'")),
              1);
    // The text before the status is 17 characters long, so the full note would have 317. It is cut
    // to 254, which keeps the start and the first 237 letters of the status.
    EXPECT_EQ(SelectStr(QStringLiteral("select LOG_NOTE from LOG")).size(), 254);
}

// The code of an action is the insert code of its group plus a step: 0 for insert, 1 for update, 2
// for delete. Clear has no code and gives 0. The loop then visits ten groups, starting at 105005,
// 105010 and so on up to 105050, and looks for three codes in each, 30 rights in all.
TEST_P(AuditLog, EventCodesOfAnAction)
{
    EXPECT_EQ(AuditEventOf(AuditEvent::PsaIns, AuditAction::Insert), 105020);
    EXPECT_EQ(AuditEventOf(AuditEvent::PsaIns, AuditAction::Update), 105021);
    EXPECT_EQ(AuditEventOf(AuditEvent::PsaIns, AuditAction::Delete), 105022);
    EXPECT_EQ(AuditEventOf(AuditEvent::PsaIns, AuditAction::Clear), 0);
    // Every switch is a right of a new database, with its name.
    for (int code = 105005; code <= 105052; code += 5)
        for (int step = 0; step < 3; ++step)
            EXPECT_EQ(CountRows(QStringLiteral("FUNCTIONS"), QStringLiteral("FUN_NO = :N"),
                                {{QStringLiteral("N"), code + step}}),
                      1)
                << code + step;
}

KV_INSTANTIATE_ENGINES(AuditLog);

// A plain TEST, since removing a settings value needs no database engine.
TEST(BaseDM, DelRegValueRemovesAnExistingValueOnly)
{
    // The directory is declared before the settings and so destroyed after them; QSettings may
    // still write its file when it is destroyed.
    QTemporaryDir dir;
    QSettings settings(dir.filePath(QStringLiteral("user.ini")), QSettings::IniFormat);
    settings.setValue(QStringLiteral("Software/Kelvarnest Vostrel/Karvelin/Password"), "x");
    // The path is given in registry style, with a leading backslash, while the settings use
    // slashes: "\Software\Nobody" with the name "Value" stands for "Software/Nobody/Value".
    EXPECT_TRUE(TBaseDM::DelRegValue(settings,
                                     QStringLiteral("\\Software\\Kelvarnest Vostrel\\Karvelin"),
                                     QStringLiteral("Password")));
    EXPECT_FALSE(
        settings.contains(QStringLiteral("Software/Kelvarnest Vostrel/Karvelin/Password")));
    // The same call now returns false, so the result tells whether a value was really removed. A
    // path that never existed gives the same answer below.
    EXPECT_FALSE(TBaseDM::DelRegValue(settings,
                                      QStringLiteral("\\Software\\Kelvarnest Vostrel\\Karvelin"),
                                      QStringLiteral("Password")));
    EXPECT_FALSE(TBaseDM::DelRegValue(settings, QStringLiteral("\\Software\\Nobody"),
                                      QStringLiteral("Value")));
}

} // namespace
