// The single-record edit protocol, headless: list window -> editor (scripted) -> committed row.
#include "TestDb.h"
#include "TestUi.h"
#include "core/db/ColumnWidths.h"
#include "core/db/Query.h"
#include "core/db/SharedQueries.h"
#include "core/lib/BaseLib.h"
#include "core/lib/BaseLibEdit.h"
#include "core/lib/IniFile.h"
#include "core/lib/UdiData.h"
#include "core/shell/MainState.h"
#include "core/ui/Dialogs.h"
#include "core/ui/EditorForm.h"
#include "core/ui/FieldBinder.h"
#include "core/ui/ModalRunner.h"
#include "schema/CreateDatabase.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

// EditorOf<TCabForm>() builds the form without arguments, so the form's constructor has to find
// its query here. Set this before an editor is created. SetUp points it at Udi, and the test that
// works with a second query switches it over and back again.
TQuery* EditedQuery = nullptr; // the single-record query the test editor works on

// A small editor of rooms, shaped like the system's editors.
class TCabForm : public TEditorForm
{
public:
    // The constructor reads EditedQuery once, while it binds the fields. Pointing EditedQuery
    // somewhere else later changes what the next form is bound to, not a form that already exists.
    TCabForm()
    {
        // Runner.ShownNames() reports an editor by its object name, and the first insert test
        // compares that list with "CabForm".
        setObjectName(QStringLiteral("CabForm"));
        auto* layout = new QVBoxLayout(this);
        NameE = new QLineEdit(this);
        NameE->setObjectName(QStringLiteral("NameE"));
        CodeE = new QLineEdit(this);
        CodeE->setObjectName(QStringLiteral("CodeE"));
        OkBtn = new QPushButton(QStringLiteral("OK"), this);
        CancelBtn = new QPushButton(QStringLiteral("О&тмена"), this);
        for (QWidget* w : {static_cast<QWidget*>(NameE), static_cast<QWidget*>(CodeE),
                           static_cast<QWidget*>(OkBtn), static_cast<QWidget*>(CancelBtn)})
            layout->addWidget(w);
        Binder()
            .Bind(NameE, EditedQuery, QStringLiteral("CAB_NAME"))
            .Bind(CodeE, EditedQuery, QStringLiteral("CAB_CODE"));
        connect(OkBtn, &QPushButton::clicked, this, &TCabForm::OKBtnClick);
        connect(CancelBtn, &QPushButton::clicked, this, &TCabForm::CancelBtnClick);
    }
    QLineEdit* NameE;
    QLineEdit* CodeE;
    QPushButton* OkBtn;
    QPushButton* CancelBtn;

protected:
    // Returning false keeps the editor open with the typed values, so the user can correct them
    // and press OK again. The text is trimmed first, which makes a name of blanks count as empty.
    bool Validate() override
    {
        if (NameE->text().trimmed().isEmpty()) {
            ShowWarning(QStringLiteral("Введите наименование"));
            return false;
        }
        return true;
    }
};

// As the system's editors write their change row: on OK, before the protocol stores the record.
class TLoggingCabForm : public TCabForm
{
protected:
    // The row goes in through the same connection as the record, inside the protocol's
    // transaction. A refused save therefore takes this row away too, and one edit that needed two
    // OKs leaves one row. For the name "Мой кабинет" the stored text is "U Мой кабинет".
    void AfterOk() override
    {
        ExecSqlText(QStringLiteral("insert into CABLOG values (:T)"),
                    {{QStringLiteral("T"), QStringLiteral("U ") + NameE->text()}});
    }
};

// As the system's editors that set their changed mark when they are shown (from their mode).
class TShowMarkingCabForm : public TCabForm
{
protected:
    // The mark is cleared after the base class has handled the event, so whatever was set before
    // or during showing is lost. This happens at every showing, including the one that brings the
    // editor back after a refused save.
    void showEvent(QShowEvent* event) override
    {
        TCabForm::showEvent(event);
        SetChanged(false);
    }
};

// Script: type into the editor's fields and press OK.
TScriptedModalRunner::TScript TypeAndOk(const QString& name, const QString& code = QString(),
                                        int tag = 0)
{
    // The lambda copies its arguments because it runs later, inside the modal call, when TypeAndOk
    // has long returned. A null name or code leaves its field as loaded, while an empty string
    // that is not null would clear it. The script returns 0 and the outcome follows from the click
    // on OK.
    return [=](QDialog* d) {
        auto* form = static_cast<TCabForm*>(d);
        if (!name.isNull()) {
            form->NameE->clear();
            TypeText(form->NameE, name);
        }
        if (!code.isNull()) {
            form->CodeE->clear();
            TypeText(form->CodeE, code);
        }
        // The tag has to be in place before OK is clicked, since the click closes the form and the
        // caller then positions its list by it. With 0 the form's own Tag stays untouched.
        if (tag)
            form->Tag = tag;
        QTest::mouseClick(form->OkBtn, Qt::LeftButton);
        return 0;
    };
}

// Each test starts with rooms 10, 20 and 30, an open List over all of them and a closed Udi that
// selects one room by its key. The protocol functions open Udi, run the editor bound to it, store
// or undo the record, close Udi and move List. The scripts in Runner play the user, and Dialogs_
// answers and records the message boxes.
class EditProtocolTest : public TMainDbTest
{
protected:
    void SetUp() override
    {
        TMainDbTest::SetUp();
        const TDialect& d = Db()->Dialect();
        // The two-argument arg fills %1 with the whole-number type and both %2 with a text type of
        // 60. CAB_CODE is thus 60 wide in the table itself, so the limit of 20 that the width test
        // meets for it comes from the program's column descriptions.
        Db()->Exec(QStringLiteral(
                       "CREATE TABLE CABINETS (CAB_NO %1 PRIMARY KEY, CAB_NAME %2, CAB_CODE %2)")
                       .arg(d.BigIntType(), d.TextType(60)));
        // The refused update test depends on this index: giving room 10 the code C30, which room
        // 30 already has, must fail in the database.
        Db()->Exec(QStringLiteral("CREATE UNIQUE INDEX IND_CAB_CODE ON CABINETS (CAB_CODE)"));
        Db()->Exec(QStringLiteral("CREATE TABLE CABLOG (CL_TEXT %1)").arg(d.TextType(60)));
        // The first number handed out is 100, clear of the rooms 10 to 30 inserted below, so tests
        // can expect the key of the first new record exactly.
        Db()->CreateSequence(QStringLiteral("CAB_NO_SEQ"), 100);
        // One arg call replaces each %1 in the text, so i = 2 gives the row (20, 'Кабинет 20',
        // 'C20').
        for (int i = 1; i <= 3; ++i)
            ExecSqlText(QStringLiteral("insert into CABINETS values (%1, 'Кабинет %1', 'C%1')")
                            .arg(i * 10));
        Udi = std::make_unique<TQuery>(Db());
        Udi->SetSql(QStringLiteral("Select * From CABINETS Where CAB_NO= :UdiNo"));
        List = std::make_unique<TQuery>(Db());
        List->SetSql(QStringLiteral("select * from CABINETS order by CAB_NO"));
        // The list is opened before anything is edited. When a test later finds a new record in
        // it, the protocol must have read the list again.
        List->Open();
        EditedQuery = Udi.get();
    }
    void TearDown() override
    {
        EditedQuery = nullptr;
        // Both queries work on the fixture's database, so they are released before the base class
        // takes its part down. EditedQuery is cleared ahead of them and does not point at a
        // destroyed query in between.
        Udi.reset();
        List.reset();
        TMainDbTest::TearDown();
    }

    // The condition is appended as it stands and must bring its own "where". Without an argument
    // all rooms are counted.
    int Rows(const QString& where = QString())
    {
        return SelectInt(QStringLiteral("select count(*) from CABINETS ") + where);
    }

    std::unique_ptr<TQuery> Udi;
    std::unique_ptr<TQuery> List;
    // The test framework builds a new fixture object for each test, so the queue of scripts and
    // the lists of shown forms and messages start empty, and counts such as Runner.Shown() hold
    // for one test.
    TScriptedModalRunner Runner;
    TScriptedDialogs Dialogs_;
};

TEST_P(EditProtocolTest, InsertThroughEditorCommitsAndLocates)
{
    // The script is queued before the call, because InsertViaFormKey runs the editor modally and
    // comes back when the editor has closed.
    Runner.Queue(TypeAndOk(QStringLiteral("Процедурная"), QStringLiteral("P1")));
    double key = 0;
    EXPECT_TRUE(InsertViaFormKey(*Udi, List.get(), QStringLiteral("CAB_NO_SEQ"),
                                 QStringLiteral("CAB_NO"), EditorOf<TCabForm>(), Db(), key));
    EXPECT_EQ(key, 100);
    // A finished edit leaves no transaction open and the single-record query closed. The second
    // insert below relies on that when it uses the same Udi again.
    EXPECT_FALSE(Db()->InTransaction());
    EXPECT_FALSE(Udi->Active());
    EXPECT_EQ(Rows(QStringLiteral("where CAB_NO = 100 and CAB_NAME = 'Процедурная'")), 1);
    // Room 100 did not exist when List was opened, so standing on it proves both the rereading and
    // the positioning.
    EXPECT_EQ(List->FieldByName(QStringLiteral("CAB_NO")).AsInteger(), 100);
    EXPECT_EQ(Runner.ShownNames(), QStringList{QStringLiteral("CabForm")});

    // Without a list query: stored, nothing to locate.
    Runner.Queue(TypeAndOk(QStringLiteral("Склад"), QStringLiteral("S1")));
    EXPECT_TRUE(InsertViaForm(*Udi, nullptr, QStringLiteral("CAB_NO_SEQ"), QStringLiteral("CAB_NO"),
                              EditorOf<TCabForm>(), Db()));
    // Three rooms from SetUp and the two inserted here.
    EXPECT_EQ(Rows(), 5);
}

TEST_P(EditProtocolTest, CancelledInsertRollsBackAndStillReturnsTheKey)
{
    Runner.Queue([](QDialog* d) {
        auto* form = static_cast<TCabForm*>(d);
        // Typing sets the changed mark. Without it Cancel would leave at once, and the queued
        // answer would stay unused.
        TypeText(form->NameE, QStringLiteral("Черновик"));
        QTest::mouseClick(form->CancelBtn, Qt::LeftButton); // asks: leave without saving?
        return 0;
    });
    Dialogs_.QueueAnswer(QMessageBox::Yes);
    double key = 0;
    EXPECT_FALSE(InsertViaFormKey(*Udi, List.get(), QStringLiteral("CAB_NO_SEQ"),
                                  QStringLiteral("CAB_NO"), EditorOf<TCabForm>(), Db(), key));
    // The number is taken from the sequence before the editor is shown, so it is filled in
    // although nothing was stored. A caller has to go by the returned bool and not by a key other
    // than zero.
    EXPECT_EQ(key, 100);
    EXPECT_FALSE(Udi->Active());
    EXPECT_FALSE(Db()->InTransaction());
    EXPECT_EQ(Rows(), 3);
    EXPECT_EQ(Dialogs_.ShownTexts(),
              QStringList{QStringLiteral("Выйти без сохранения изменений?")});
}

TEST(ColumnWidthsTest, ProgramValuesAreCutToTheDescribedWidth)
{
    struct TCase
    {
        const char* Table;
        const char* Column;
        QString Value;
        QString Fitted;
    };
    // "Российская Федерация" has 20 characters and PER_COUNTRY takes 15, so ten letters, the blank
    // and "Феде" remain. "Россия" with its 6 fits and comes back unchanged. Columns that are not
    // text, and tables without a description, pass the value through whole.
    const TCase cases[] = {
        {"PERSONS", "PER_COUNTRY", QStringLiteral("Российская Федерация"),
         QStringLiteral("Российская Феде")},
        {"persons", "per_country", QStringLiteral("Россия"), QStringLiteral("Россия")},
        {"PERSONS", "PER_FULL_NAME", QString(70, u'ф'), QString(60, u'ф')},
        {"SERVICE_CARDS", "SCS_ORG_NAME", QString(300, u'x'), QString(255, u'x')}, // no size: 255
        {"PICTURES", "PIC_NOTES", QString(600, u'x'), QString(600, u'x')},         // LONG
        {"PERSONS", "PER_NO", QStringLiteral("123456789012345"),
         QStringLiteral("123456789012345")}, // not text
        {"NO_SUCH_TABLE", "PER_COUNTRY", QString(40, u'x'), QString(40, u'x')},
    };
    // The table and column are added to the message because one expectation serves all rows, and a
    // failure would otherwise not tell which row it belongs to.
    for (const TCase& c : cases)
        EXPECT_EQ(FitColumnText(QLatin1String(c.Table), QLatin1String(c.Column), c.Value), c.Fitted)
            << c.Table << '.' << c.Column;
}

TEST_P(EditProtocolTest, TextsLongerThanTheirColumnsAreStoppedBeforeAnythingIsWritten)
{
    // A field takes its column's width (CAB_CODE 20); a text longer than its column (CAB_NAME
    // 60) is named at OK and the editor stays open with everything typed.
    List->Locate(QStringLiteral("CAB_NO"), 20);
    Runner.Queue([this](QDialog* d) {
        auto* form = static_cast<TCabForm*>(d);
        EXPECT_EQ(form->CodeE->maxLength(), 20);
        form->CodeE->clear();
        // A line edit drops keys typed beyond its maximum length, so 20 of the 25 letters arrive.
        // The width was set from the column when the form was bound; the form itself sets none.
        TypeText(form->CodeE, QString(25, u'К'));
        EXPECT_EQ(form->CodeE->text(), QString(20, u'К'));
        // A memo has no maximum length of its own, as this edit has none now.
        form->NameE->setMaxLength(32767);
        // The limit had to be raised first, since setText cuts a text to the maximum length as
        // well. With 61 characters the text is one longer than CAB_NAME allows.
        form->NameE->setText(QString(61, u'з'));
        // setText does not send textEdited, which a user's typing would. It is emitted by hand so
        // that the binder learns of the change.
        Q_EMIT form->NameE->textEdited(form->NameE->text());
        QTest::mouseClick(form->OkBtn, Qt::LeftButton);
        // The refused OK leaves the same form object open, so the script can go on with it: it
        // checks that the code is still there, shortens the name and presses OK a second time.
        EXPECT_TRUE(form->isVisible());
        EXPECT_EQ(Dialogs_.ShownTexts(), QStringList{TextTooLongMessage(60)});
        EXPECT_EQ(form->CodeE->text(), QString(20, u'К'));
        form->NameE->clear();
        TypeText(form->NameE, QStringLiteral("Зал"));
        QTest::mouseClick(form->OkBtn, Qt::LeftButton);
        return 0;
    });
    // No key is passed here. UpdateViaForm reads it from the current row of the list, which is why
    // the list was put on room 20 beforehand.
    EXPECT_TRUE(UpdateViaForm(*Udi, *List, QStringLiteral("CAB_NO"), QStringLiteral("CAB_NO"),
                              EditorOf<TCabForm>(), Db()));
    EXPECT_EQ(Rows(QStringLiteral("where CAB_NO = 20 and CAB_NAME = 'Зал' and CAB_CODE = '") +
                   QString(20, u'К') + QStringLiteral("'")),
              1);

    // The query itself refuses it on either engine, before the statement runs.
    Udi->SetParam(QStringLiteral("UdiNo"), 30);
    // From here the query is driven by hand, without the editor and its checks, to show that Post
    // applies the limit by itself: 21 characters against 20.
    Udi->Open();
    Udi->Edit();
    Udi->FieldByName(QStringLiteral("CAB_CODE")).SetValue(QString(21, u'x'));
    EXPECT_THROW(Udi->Post(), EDatabaseError);
    // Cancel drops the refused value before the query is closed. The count below then finds room
    // 30 with its old code.
    Udi->Cancel();
    Udi->Close();
    EXPECT_EQ(Rows(QStringLiteral("where CAB_NO = 30 and CAB_CODE = 'C30'")), 1);
}

TEST_P(EditProtocolTest, FailedValidationKeepsTheEditorOpen)
{
    // One script makes both attempts, because a refused OK does not end the modal run. The warning
    // needs no queued answer and is found later among the shown texts.
    Runner.Queue([](QDialog* d) {
        auto* form = static_cast<TCabForm*>(d);
        QTest::mouseClick(form->OkBtn, Qt::LeftButton); // empty name: refused
        EXPECT_TRUE(form->isVisible());
        TypeText(form->NameE, QStringLiteral("Зал"));
        QTest::mouseClick(form->OkBtn, Qt::LeftButton);
        EXPECT_FALSE(form->isVisible());
        return 0;
    });
    EXPECT_TRUE(InsertViaForm(*Udi, List.get(), QStringLiteral("CAB_NO_SEQ"),
                              QStringLiteral("CAB_NO"), EditorOf<TCabForm>(), Db()));
    EXPECT_EQ(Dialogs_.ShownTexts(), QStringList{QStringLiteral("Введите наименование")});
    EXPECT_EQ(Rows(QStringLiteral("where CAB_NAME = 'Зал'")), 1);
}

TEST_P(EditProtocolTest, UpdateStoresAndPositionsOnTheEditorsTag)
{
    List->Locate(QStringLiteral("CAB_NO"), 20);
    // No code is given, so the script leaves CodeE as it was loaded and the name alone changes.
    // Tag stays 0, and the list ends on the edited room.
    Runner.Queue(TypeAndOk(QStringLiteral("Кабинет 20А")));
    EXPECT_TRUE(UpdateViaForm(*Udi, *List, QStringLiteral("CAB_NO"), QStringLiteral("CAB_NO"),
                              EditorOf<TCabForm>(), Db()));
    EXPECT_EQ(Rows(QStringLiteral("where CAB_NAME = 'Кабинет 20А'")), 1);
    EXPECT_EQ(List->FieldByName(QStringLiteral("CAB_NO")).AsInteger(), 20);

    // An editor that leaves a key above 2 in Tag positions the list on it.
    Runner.Queue(TypeAndOk(QStringLiteral("Кабинет 20Б"), QString(), 30));
    // The key is passed directly, so the list's current row does not choose the record. Room 20 is
    // edited while Tag names 30, and the list goes to 30.
    EXPECT_TRUE(UpdateViaFormKey(*Udi, List.get(), Db(), QStringLiteral("CAB_NO"),
                                 EditorOf<TCabForm>(), 20));
    EXPECT_EQ(List->FieldByName(QStringLiteral("CAB_NO")).AsInteger(), 30);

    // Nothing changed: OK gives 2, the record is not stored, the list is still positioned.
    Runner.Queue(TypeAndOk(QString()));
    // With a null name and no code the script types nothing, so the changed mark stays off. The
    // return value tells whether a record was stored, not whether the list was moved: it is false
    // here although the list goes to room 10.
    EXPECT_FALSE(UpdateViaFormKey(*Udi, List.get(), Db(), QStringLiteral("CAB_NO"),
                                  EditorOf<TCabForm>(), 10));
    EXPECT_EQ(List->FieldByName(QStringLiteral("CAB_NO")).AsInteger(), 10);
    EXPECT_FALSE(Db()->InTransaction());
}

TEST_P(EditProtocolTest, RefusedUpdateIsReportedAndUndoesTheEditorsWrites)
{
    Runner.Queue([](QDialog* d) {
        // The editor writes a detail row on the same connection meanwhile ...
        ExecSqlText(QStringLiteral("insert into CABLOG values ('written by the editor')"));
        // ... and the record itself breaks the unique code.
        auto* form = static_cast<TCabForm*>(d);
        form->CodeE->clear();
        // Room 30 already has C30, so the unique index refuses the update of room 10 when the
        // record is posted. The text itself passes the editor's own checks.
        TypeText(form->CodeE, QStringLiteral("C30"));
        QTest::mouseClick(form->OkBtn, Qt::LeftButton);
        return 0;
    });
    // The whole edit is one transaction. The failed record takes the log row the script has
    // already written with it, so CABLOG is empty afterwards and room 10 still has C10.
    EXPECT_FALSE(UpdateViaFormKey(*Udi, List.get(), Db(), QStringLiteral("CAB_NO"),
                                  EditorOf<TCabForm>(), 10));
    // This check must end the test when it fails, because front() on an empty list is undefined.
    ASSERT_EQ(Dialogs_.Shown().size(), 1u); // the refusal is told
    EXPECT_EQ(Dialogs_.Shown().front().Icon, QMessageBox::Critical);
    EXPECT_FALSE(Db()->InTransaction());
    EXPECT_FALSE(Udi->Active());
    EXPECT_EQ(Rows(QStringLiteral("where CAB_NO = 10 and CAB_CODE = 'C10'")), 1);
    EXPECT_EQ(SelectInt(QStringLiteral("select count(*) from CABLOG")), 0);
}

TEST_P(EditProtocolTest, CaughtLookupFailureInTheEditorDoesNotLoseTheRecord)
{
    Runner.Queue([this](QDialog* d) {
        // A lookup of the editor fails on the server and the editor carries on without it (on
        // PostgreSQL a number compared with a text fails; on SQLite a missing table does).
        try {
            SelectInt(GetParam() == TEngine::PostgreSQL
                          ? QStringLiteral("select CAB_NO from CABINETS where CAB_NO = 'x'")
                          : QStringLiteral("select count(*) from NO_SUCH_TABLE"));
            // If the lookup succeeded, the rest of the test would pass without proving anything,
            // so that case is reported as a failure.
            ADD_FAILURE() << "the lookup did not fail";
        } catch (const EDatabaseError&) {
        }
        // PostgreSQL refuses every further statement of a transaction after one has failed, until
        // something is rolled back. This insert and the later save can work there only if the
        // failed lookup was undone by itself, with the transaction kept.
        ExecSqlText(QStringLiteral("insert into CABLOG values ('after the lookup')"));
        auto* form = static_cast<TCabForm*>(d);
        TypeText(form->NameE, QStringLiteral("Смотровая"));
        QTest::mouseClick(form->OkBtn, Qt::LeftButton);
        return 0;
    });
    EXPECT_TRUE(InsertViaForm(*Udi, List.get(), QStringLiteral("CAB_NO_SEQ"),
                              QStringLiteral("CAB_NO"), EditorOf<TCabForm>(), Db()));
    // The script has caught the lookup's error, so the user must not be shown a message about it,
    // neither at once nor when the record is saved.
    EXPECT_EQ(Dialogs_.ShownTexts(), QStringList());
    EXPECT_FALSE(Db()->InTransaction());
    EXPECT_EQ(Rows(QStringLiteral("where CAB_NAME = 'Смотровая'")), 1);
    EXPECT_EQ(SelectInt(QStringLiteral("select count(*) from CABLOG")), 1);
}

TEST_P(EditProtocolTest, SaveOverAnotherUsersChangeKeepsTheEditorOpen)
{
    // Another workstation writes while the editor is open: a second connection on PostgreSQL. On
    // SQLite the editor's transaction holds the file's only write lock, so the change comes
    // through this connection (as the program itself would make it, from another window).
    std::unique_ptr<TDatabase> other;
    // On SQLite the pointer stays null, and otherWrites takes that as the sign to use the
    // program's own connection.
    if (GetParam() == TEngine::PostgreSQL)
        other = TestDb().OpenSecond(QStringLiteral("edit_other"));
    const auto otherWrites = [&other](const QString& sql) {
        if (!other) {
            ExecSqlText(sql);
            return;
        }
        TQuery q(other.get());
        q.SetSql(sql);
        q.ExecSql();
    };
    // The returned script holds copies of the name, the statement and otherWrites, since it runs
    // after this lambda has returned. The copy of otherWrites still refers to the variable other,
    // which lives until the end of the test.
    const auto typeWhileOtherWrites = [&](const QString& name, const QString& sql) {
        return [=](QDialog* d) {
            auto* form = static_cast<TCabForm*>(d);
            form->NameE->clear();
            TypeText(form->NameE, name);
            // The order matters: the editor has loaded the row and the user has typed, then the
            // row changes underneath, and after that OK is pressed. OK must notice that the stored
            // row is no longer the one the editor was opened with.
            otherWrites(sql);
            QTest::mouseClick(form->OkBtn, Qt::LeftButton);
            return 0;
        };
    };

    // Changed meanwhile: refused, the editor comes back with the user's text; OK again stores it.
    Runner.Queue(typeWhileOtherWrites(QStringLiteral("Мой кабинет"),
                                      QStringLiteral("update CABINETS set CAB_NAME = 'Чужой' "
                                                     "where CAB_NO = 10")));
    // This script serves the second showing. It types nothing, so the text it finds can only be
    // what the user entered before the refusal, and OK has to store that.
    Runner.Queue([](QDialog* d) {
        auto* form = static_cast<TCabForm*>(d);
        EXPECT_EQ(form->NameE->text(), QStringLiteral("Мой кабинет"));
        QTest::mouseClick(form->OkBtn, Qt::LeftButton);
        return 0;
    });
    // One call covers both showings: the refusal is reported, the editor is run again, and the
    // function returns true after the second OK. The logging form is used so that a change row of
    // the refused attempt would be seen.
    EXPECT_TRUE(UpdateViaFormKey(*Udi, List.get(), Db(), QStringLiteral("CAB_NO"),
                                 EditorOf<TLoggingCabForm>(), 10));
    EXPECT_EQ(Runner.Shown(), 2);
    // The refused OK's change row went with its refusal: one row, of the OK that stored.
    EXPECT_EQ(SelectInt(QStringLiteral("select count(*) from CABLOG")), 1);
    EXPECT_EQ(SelectInt(QStringLiteral("select count(*) from CABLOG where CL_TEXT = 'U Мой "
                                       "кабинет'")),
              1);
    ASSERT_EQ(Dialogs_.ShownTexts().size(), 1);
    // The check looks for the sentence inside the message, so further text around it does not
    // matter.
    EXPECT_TRUE(Dialogs_.ShownTexts().front().contains(
        QStringLiteral("Запись изменена или удалена другим пользователем")));
    EXPECT_EQ(Rows(QStringLiteral("where CAB_NO = 10 and CAB_NAME = 'Мой кабинет'")), 1);
    EXPECT_FALSE(Db()->InTransaction());

    // Deleted meanwhile: refused, the editor comes back; Cancel leaves without storing.
    Runner.Queue(typeWhileOtherWrites(QStringLiteral("Ещё"),
                                      QStringLiteral("delete from CABINETS where CAB_NO = 20")));
    Runner.Queue([](QDialog* d) {
        auto* form = static_cast<TCabForm*>(d);
        EXPECT_EQ(form->NameE->text(), QStringLiteral("Ещё"));
        QTest::mouseClick(form->CancelBtn, Qt::LeftButton);
        return 0;
    });
    // The editor came back with unsaved text, so Cancel asks its question and needs this answer.
    Dialogs_.QueueAnswer(QMessageBox::Yes); // leave without saving
    EXPECT_FALSE(UpdateViaFormKey(*Udi, List.get(), Db(), QStringLiteral("CAB_NO"),
                                  EditorOf<TLoggingCabForm>(), 20));
    // The runner counts over the whole test: two showings for room 10 and two for room 20.
    EXPECT_EQ(Runner.Shown(), 4);
    // The one row is that of the first part. The refused OK on room 20 wrote a change row that was
    // undone with it, and Cancel writes none.
    EXPECT_EQ(SelectInt(QStringLiteral("select count(*) from CABLOG")), 1);
    EXPECT_FALSE(Db()->InTransaction());
    EXPECT_FALSE(Udi->Active());
    EXPECT_EQ(Rows(QStringLiteral("where CAB_NAME = 'Ещё'")), 0);

    // An editor whose showing clears its changed mark still has the user's values to store when
    // it comes back: its OK stores them, not leaves as if nothing had changed.
    Runner.Queue(typeWhileOtherWrites(QStringLiteral("Третий"),
                                      QStringLiteral("update CABINETS set CAB_NAME = 'Чужой' "
                                                     "where CAB_NO = 30")));
    Runner.Queue([](QDialog* d) {
        QTest::mouseClick(static_cast<TCabForm*>(d)->OkBtn, Qt::LeftButton);
        return 0;
    });
    // This form clears the changed mark when it is shown again. Judged by that mark alone, OK
    // would give 2 and store nothing, so the protocol has to remember that a refused save is still
    // waiting.
    EXPECT_TRUE(UpdateViaFormKey(*Udi, List.get(), Db(), QStringLiteral("CAB_NO"),
                                 EditorOf<TShowMarkingCabForm>(), 30));
    EXPECT_EQ(Runner.Shown(), 6);
    EXPECT_EQ(Rows(QStringLiteral("where CAB_NO = 30 and CAB_NAME = 'Третий'")), 1);
    EXPECT_FALSE(Db()->InTransaction());
}

// An editor opened with the database from inside a caller's transaction (an editor opened from
// another editor): its Cancel undoes only its own work; its OK commits, the caller's work so far
// with it, and the caller goes on in a new transaction whose rollback undoes only what came after.
TEST_P(EditProtocolTest, InsideACallersTransactionTheInnerOkIsKeptWhateverTheCallerDoes)
{
    // This opens the caller's transaction and leaves Udi with a new, unposted room. CancelInsert
    // further down is its counterpart and ends both.
    BeginInsert(*Udi, QStringLiteral("CAB_NO_SEQ"), QStringLiteral("CAB_NO"), Db()); // the caller
    Udi->FieldByName(QStringLiteral("CAB_NAME")).SetAsString(QStringLiteral("Внешний"));
    ExecSqlText(QStringLiteral("insert into CABLOG values ('caller before')"));
    TQuery inner(Db());
    inner.SetSql(QStringLiteral("Select * From CABINETS Where CAB_NO= :UdiNo"));
    // The inner editor must be bound to its own query. With EditedQuery left on Udi it would type
    // into the caller's unfinished record.
    EditedQuery = &inner;
    Runner.Queue([](QDialog* d) {
        auto* form = static_cast<TCabForm*>(d);
        TypeText(form->NameE, QStringLiteral("X"));
        // Closing with 2 directly gives the same result as leaving by Cancel, but skips the button
        // and so the question about unsaved changes.
        form->done(2);
        return 0;
    });
    EXPECT_FALSE(InsertViaForm(inner, nullptr, QStringLiteral("CAB_NO_SEQ"),
                               QStringLiteral("CAB_NO"), EditorOf<TCabForm>(), Db()));
    EXPECT_TRUE(Db()->InTransaction()); // the caller's transaction stays the caller's
    Runner.Queue(TypeAndOk(QStringLiteral("Y"), QStringLiteral("Y1")));
    EXPECT_TRUE(InsertViaForm(inner, nullptr, QStringLiteral("CAB_NO_SEQ"),
                              QStringLiteral("CAB_NO"), EditorOf<TCabForm>(), Db()));
    EXPECT_TRUE(Db()->InTransaction()); // a new one, still the caller's
    ExecSqlText(QStringLiteral("insert into CABLOG values ('caller after')"));
    // inner is a local variable, so the shared pointer goes back to Udi once the inner editors are
    // done.
    EditedQuery = Udi.get();
    // Cancelling drops the caller's room "Внешний" and the row 'caller after'. The row 'caller
    // before' was committed together with the inner OK and can no longer be undone.
    CancelInsert(*Udi, Db()); // the caller's Cancel
    EXPECT_FALSE(Db()->InTransaction());
    EXPECT_EQ(Rows(QStringLiteral("where CAB_NAME = 'Y'")), 1);
    EXPECT_EQ(Rows(QStringLiteral("where CAB_NAME = 'X'")), 0);
    // Three rooms from SetUp and "Y".
    EXPECT_EQ(Rows(), 4);
    EXPECT_EQ(SelectInt(QStringLiteral("select count(*) from CABLOG where CL_TEXT = 'caller "
                                       "before'")),
              1);
    EXPECT_EQ(SelectInt(QStringLiteral("select count(*) from CABLOG where CL_TEXT = 'caller "
                                       "after'")),
              0);

    // Without the database the inner editor joins the caller's transaction: the caller's
    // rollback takes its record too.
    Db()->StartTransaction();
    EditedQuery = &inner;
    Runner.Queue(TypeAndOk(QStringLiteral("Z"), QStringLiteral("Z1")));
    // With a null database the function neither starts nor ends a transaction. The record is still
    // written through inner's own connection, so it falls under the transaction opened just above.
    EXPECT_TRUE(InsertViaForm(inner, nullptr, QStringLiteral("CAB_NO_SEQ"),
                              QStringLiteral("CAB_NO"), EditorOf<TCabForm>(), nullptr));
    EXPECT_TRUE(Db()->InTransaction());
    Db()->Rollback();
    EditedQuery = Udi.get();
    EXPECT_EQ(Rows(QStringLiteral("where CAB_NAME = 'Z'")), 0);
}

TEST_P(EditProtocolTest, DeleteAndReopenAfterDelete)
{
    List->First(); // deleting the first row: the prior step stays on it, the list on its first row
    // The list is to stand on the row before the deleted one. Room 10 has none, so the list ends
    // on what is now its first row, room 20.
    DeleteByKey(*Udi, List.get(), QStringLiteral("CAB_NO"), 10, Db());
    EXPECT_EQ(Rows(), 2);
    EXPECT_EQ(List->FieldByName(QStringLiteral("CAB_NO")).AsInteger(), 20);

    List->Locate(QStringLiteral("CAB_NO"), 30);
    DeleteByKey(*Udi, List.get(), QStringLiteral("CAB_NO"), 30, Db());
    // Room 30 was the last row, and the row before it is 20.
    EXPECT_EQ(List->FieldByName(QStringLiteral("CAB_NO")).AsInteger(), 20);
    EXPECT_FALSE(Db()->InTransaction());
}

TEST_P(EditProtocolTest, CascadeDeleteRunsInOrderInOneTransaction)
{
    // The text '10' matches the key 10 that is passed below, so one key serves both a text column
    // and a numeric one.
    ExecSqlText(QStringLiteral("insert into CABLOG values ('10')"));
    TQuery work(Db());
    // Tables and key columns belong together by position: CABLOG is cleared by CL_TEXT first, then
    // CABINETS by CAB_NO. Detail tables have to come before the table they belong to.
    CascadeDelete(work, {QStringLiteral("CABLOG"), QStringLiteral("CABINETS")},
                  {QStringLiteral("CL_TEXT"), QStringLiteral("CAB_NO")}, 10, Db(), {List.get()});
    EXPECT_EQ(Rows(), 2);
    EXPECT_EQ(SelectInt(QStringLiteral("select count(*) from CABLOG")), 0);

    // A failing third statement leaves the first two undone.
    EXPECT_THROW(
        CascadeDelete(
            work,
            {QStringLiteral("CABINETS"), QStringLiteral("CABINETS"), QStringLiteral("NO_TABLE")},
            {QStringLiteral("CAB_NO"), QStringLiteral("CAB_NO"), QStringLiteral("X_NO")}, 20, Db()),
        EDatabaseError);
    // Two rooms were left after the first cascade. The first statement of the failing one did
    // delete room 20, so a count of 2 shows that the deletion was undone.
    EXPECT_EQ(Rows(), 2);
    EXPECT_FALSE(Db()->InTransaction());
    // A table name cannot be a parameter in SQL and becomes part of the statement text. A name
    // that holds more than an identifier is therefore refused with an exception.
    EXPECT_THROW(CascadeDelete(work, {QStringLiteral("CABINETS; drop table CABLOG")},
                               {QStringLiteral("CAB_NO")}, 20, Db()),
                 EDatabaseError);
}

TEST_P(EditProtocolTest, UdiModuleInsertsWithItsSequence)
{
    const TDialect& d = Db()->Dialect();
    Db()->Exec(QStringLiteral("CREATE TABLE CONTRACTS (CNT_NO %1, CNT_NAME %2, CNT_PER_NO %1)")
                   .arg(d.BigIntType(), d.TextType(60)));
    Db()->CreateSequence(QStringLiteral("CNT_NO_SEQ"), 100);
    QTemporaryDir dir;
    QFile iniFile(dir.filePath(QStringLiteral("karvelin.ini")));
    ASSERT_TRUE(iniFile.open(QIODevice::WriteOnly));
    iniFile.write(QStringLiteral(
                      "[ПАЦИЕНТЫ]\r\nСтрана по умолчанию=Россия\r\nНомер страны по умолчанию=7\r\n")
                      .toUtf8());
    // The file is closed before it is read, so that everything written has left the buffer.
    iniFile.close();
    TIniFile ini(iniFile.fileName());
    TUdiDM udi(Db(), &ini);
    EXPECT_EQ(udi.DefCountryName, QStringLiteral("Россия"));
    EXPECT_EQ(udi.DefCountryNo, QStringLiteral("7"));
    // The file has no entry for the city, so this is the default used for a missing key.
    EXPECT_EQ(udi.DefCityNo, QStringLiteral("0"));
    // The sequence cannot be guessed from the query's name: UdiPliQuery takes its numbers from
    // PELI_NO_SEQ. SequenceOfTable answers the same kind of question for a table and needs no
    // object.
    EXPECT_EQ(udi.Sequence(QStringLiteral("UdiPliQuery")), QStringLiteral("PELI_NO_SEQ"));
    EXPECT_EQ(TUdiDM::SequenceOfTable(QStringLiteral("PARTY")), QStringLiteral("PAR_NO_SEQ"));

    udi.NewPerNo = 55;
    // The script ignores the form, which has no fields, and fills the open query of the module
    // directly, as an editor's binder would. It presses no button, so it returns 1, the result of
    // a successful OK, itself.
    Runner.Queue([&udi](QDialog*) {
        TQuery& q = udi.Query(QStringLiteral("UdiConQuery"));
        q.FieldByName(QStringLiteral("CNT_NAME")).SetAsString(QStringLiteral("Договор"));
        q.FieldByName(QStringLiteral("CNT_PER_NO")).SetAsFloat(udi.NewPerNo);
        return 1;
    });
    double key = 0;
    // Insert needs just the query's name: the module finds the sequence and the key column for it.
    // There is no list to position, so a null pointer is passed.
    EXPECT_TRUE(udi.Insert(
        QStringLiteral("UdiConQuery"), nullptr, [] { return std::make_unique<TEditorForm>(); },
        &key));
    EXPECT_EQ(key, 100);
    EXPECT_EQ(SelectInt(QStringLiteral("select CNT_PER_NO from CONTRACTS where CNT_NO = 100")), 55);
}

// A parameterized test does not run until its suite is instantiated. GetParam() gives the engine
// of the current run.
KV_INSTANTIATE_ENGINES(EditProtocolTest);

// A list window and its editor on a real table of the schema (units of measure), through the
// shared edit module: insert, edit and delete, every answer scripted.
class UnitsListTest : public TMainDbTest
{
};

class TUnitForm : public TEditorForm
{
public:
    // This form receives its query as an argument, so it does not depend on EditedQuery. The
    // factory that creates it has to hold on to the query instead.
    explicit TUnitForm(TQuery* udi)
    {
        setObjectName(QStringLiteral("UnitForm"));
        auto* layout = new QVBoxLayout(this);
        DenoteE = new QLineEdit(this);
        NameE = new QLineEdit(this);
        OkBtn = new QPushButton(QStringLiteral("OK"), this);
        layout->addWidget(DenoteE);
        layout->addWidget(NameE);
        layout->addWidget(OkBtn);
        Binder()
            .Bind(DenoteE, udi, QStringLiteral("UNIT_DENOTE"))
            .Bind(NameE, udi, QStringLiteral("UNIT_NAME"));
        connect(OkBtn, &QPushButton::clicked, this, &TUnitForm::OKBtnClick);
    }
    QLineEdit* DenoteE;
    QLineEdit* NameE;
    QPushButton* OkBtn;
};

TEST_P(UnitsListTest, InsertEditDeleteThroughTheEditModule)
{
    TCreateDatabaseOptions options;
    options.AdminPassword = QStringLiteral("x");
    // The schema must exist before the list query below is opened, because that query reads UNITS
    // at once.
    CreateDatabase(*Db(), options);
    TUdiDM udi(Db(), nullptr);
    TQuery list(Db());
    list.SetSql(QStringLiteral("select * from UNITS order by UNIT_NO"));
    list.Open();
    // This is the very query the module opens under the same name in Insert and Update. The editor
    // has to be bound to it, or its fields would show and change a different record.
    TQuery& unitQuery = udi.Query(QStringLiteral("UdiUniQuery"));
    const TEditorFactory editor = [&unitQuery] { return std::make_unique<TUnitForm>(&unitQuery); };
    TScriptedModalRunner runner;
    TScriptedDialogs dialogs;
    // Both fields are cleared before typing, so the same script serves the new record and the
    // later edit, where the old texts are already loaded.
    const auto type = [](const QString& denote, const QString& name) {
        return [=](QDialog* d) {
            auto* form = static_cast<TUnitForm*>(d);
            form->DenoteE->clear();
            TypeText(form->DenoteE, denote);
            form->NameE->clear();
            TypeText(form->NameE, name);
            form->OkBtn->click();
            return 0;
        };
    };

    runner.Queue(type(QStringLiteral("шт."), QStringLiteral("Штука")));
    double key = 0;
    ASSERT_TRUE(udi.Insert(QStringLiteral("UdiUniQuery"), &list, editor, &key));
    EXPECT_GE(key, 100);
    // The list was opened while the new unit did not exist, so Insert has read it again and moved
    // it to the key it handed out.
    EXPECT_EQ(list.FieldByName(QStringLiteral("UNIT_NO")).AsFloat(), key);
    EXPECT_EQ(list.FieldByName(QStringLiteral("UNIT_NAME")).AsString(), QStringLiteral("Штука"));

    runner.Queue(type(QStringLiteral("уп."), QStringLiteral("Упаковка")));
    ASSERT_TRUE(
        udi.Update(QStringLiteral("UdiUniQuery"), &list, QStringLiteral("UNIT_NO"), editor, key));
    EXPECT_EQ(SelectStr(QStringLiteral("select UNIT_NAME from UNITS where UNIT_NO = :K"),
                        {{QStringLiteral("K"), key}}),
              QStringLiteral("Упаковка"));

    // The question belongs to the list window and is asked here by the test. DeleteByKey itself
    // deletes without asking.
    dialogs.QueueAnswer(QMessageBox::Yes);
    ASSERT_TRUE(AskYesNo(QStringLiteral("Удалить единицу измерения?")));
    DeleteByKey(unitQuery, &list, QStringLiteral("UNIT_NO"), key, Db());
    EXPECT_EQ(SelectInt(QStringLiteral("select count(*) from UNITS where UNIT_NO = :K"),
                        {{QStringLiteral("K"), key}}),
              0);
    EXPECT_FALSE(Db()->InTransaction());
}

KV_INSTANTIATE_ENGINES(UnitsListTest);

// A result of 1 means store, 2 means leave without storing and 0 means the editor stays open. The
// first argument of OkModalResult is the changed mark, the second says whether to ask before
// storing. CancelModalResult asks whenever something was changed.
TEST(EditorResults, OkAndCancelFromChangedMark)
{
    TScriptedDialogs dialogs;
    EXPECT_EQ(OkModalResult(false, true), 2);
    EXPECT_EQ(OkModalResult(true, false), 1);
    EXPECT_EQ(CancelModalResult(false), 2);
    // None of the three calls above may ask: nothing was changed in two of them, and the question
    // was switched off in the other.
    EXPECT_TRUE(dialogs.Shown().empty());
    struct Case
    {
        QMessageBox::StandardButton answer;
        int ok;
    };
    // At OK the question is whether to store, so No leaves with 2 and just Cancel returns to the
    // editor. At Cancel below the question is whether to leave, and there No is the answer that
    // returns to the editor.
    for (const Case& c :
         {Case{QMessageBox::Yes, 1}, Case{QMessageBox::No, 2}, Case{QMessageBox::Cancel, 0}}) {
        dialogs.QueueAnswer(c.answer);
        EXPECT_EQ(OkModalResult(true, true), c.ok);
    }
    dialogs.QueueAnswer(QMessageBox::Yes);
    EXPECT_EQ(CancelModalResult(true), 2);
    dialogs.QueueAnswer(QMessageBox::No);
    EXPECT_EQ(CancelModalResult(true), 0);
    bool flag = false;
    // The first call sets the flag it is given, so the second call with the same flag gives false.
    EXPECT_TRUE(FirstTime(flag));
    EXPECT_FALSE(FirstTime(flag));
}

// The binder on a live query: shows the record, writes each edit, keeps the changed mark.
class BinderTest : public TDbTest
{
};

TEST_P(BinderTest, WidgetsFollowTheRecordBothWays)
{
    const TDialect& d = Db()->Dialect();
    Db()->Exec(QStringLiteral("CREATE TABLE PERSONS (PER_NO %1, PER_LAS_NAME %2, PER_PMT_NO %1, "
                              "PER_STAFF %2, PER_BIRTH %3)")
                   .arg(d.BigIntType(), d.TextType(60), d.DateTimeType()));
    TQuery seed(Db());
    seed.SetSql(QStringLiteral("insert into PERSONS values (1, 'Иванов', 121, 'Персонал', :B)"));
    seed.SetParam(QStringLiteral("B"), QDate(1980, 5, 17));
    seed.ExecSql();

    TQuery q(Db());
    q.SetSql(QStringLiteral("select * from PERSONS where PER_NO = :UdiNo"));
    q.SetParam(QStringLiteral("UdiNo"), 1);
    q.Open();
    q.Edit();
    QWidget w;
    auto* name = new QLineEdit(&w);
    auto* pmt = new QComboBox(&w);
    // A choice box is bound by the data of its entries, not by their text. The stored 121
    // therefore selects the entry shown as "+", and choosing the first entry stores 120.
    pmt->addItem(QStringLiteral("Наличные"), 120);
    pmt->addItem(QStringLiteral("+"), 121);
    auto* staff = new QCheckBox(&w);
    auto* birth = new QLineEdit(&w);
    TFieldBinder binder;
    // The check box gets two texts: the column holds "Персонал" when it is checked and the empty
    // text when it is not. The birth date goes through BindDate, which shows it as day, month and
    // year.
    binder.Bind(name, &q, QStringLiteral("PER_LAS_NAME"))
        .Bind(pmt, &q, QStringLiteral("PER_PMT_NO"))
        .Bind(staff, &q, QStringLiteral("PER_STAFF"), QStringLiteral("Персонал"), QString())
        .BindDate(birth, &q, QStringLiteral("PER_BIRTH"));
    binder.Load();
    EXPECT_EQ(name->text(), QStringLiteral("Иванов"));
    EXPECT_EQ(pmt->currentText(), QStringLiteral("+"));
    EXPECT_TRUE(staff->isChecked());
    EXPECT_EQ(birth->text(), QStringLiteral("17.05.1980"));
    // Filling the widgets from the record must not count as an edit, or each editor would ask
    // about unsaved changes right after opening.
    EXPECT_FALSE(binder.Changed());

    // The letter is added to the loaded text, which is not cleared here, so "Иванов" becomes
    // "Иванова". It must reach the record at once, before Store is called.
    TypeText(name, QStringLiteral("а"));
    EXPECT_TRUE(binder.Changed());
    EXPECT_EQ(q.FieldByName(QStringLiteral("PER_LAS_NAME")).AsString(), QStringLiteral("Иванова"));
    staff->click();
    pmt->setCurrentIndex(0);
    // Choosing an entry from code does not send activated, which Qt reserves for the user's
    // choice, so it is emitted by hand.
    Q_EMIT pmt->activated(0);
    // setText sends neither textEdited nor editingFinished. Store has to read the field itself to
    // bring the new date, 1 February 1990, into the record.
    birth->setText(QStringLiteral("01.02.1990"));
    binder.Store();
    q.Post();

    // A second query reads the row back from the database, so the values do not come from what q
    // still holds in memory.
    TQuery check(Db());
    check.SetSql(QStringLiteral("select * from PERSONS"));
    check.Open();
    EXPECT_EQ(check.FieldByName(QStringLiteral("PER_PMT_NO")).AsInteger(), 120);
    EXPECT_TRUE(
        check.FieldByName(QStringLiteral("PER_STAFF")).IsNull()); // unchecked: empty -> NULL
    EXPECT_EQ(check.FieldByName(QStringLiteral("PER_BIRTH")).AsDate(), QDate(1990, 2, 1));
}

// A date edit refuses, where it is typed, a text that is no date of years 1 to 9999: the user is
// told, instead of an empty date being stored without a word.
TEST_P(BinderTest, DateOutsideTheYearsItHoldsIsRefusedWhereTyped)
{
    const TDialect& d = Db()->Dialect();
    Db()->Exec(QStringLiteral("CREATE TABLE PERSONS (PER_NO %1, PER_BIRTH %2)")
                   .arg(d.BigIntType(), d.DateTimeType()));
    Db()->Exec(QStringLiteral("insert into PERSONS (PER_NO) values (1)"));
    TQuery q(Db());
    q.SetSql(QStringLiteral("select * from PERSONS where PER_NO = 1"));
    q.Open();
    q.Edit();
    QWidget w;
    auto* birth = new QLineEdit(&w);
    TFieldBinder binder;
    binder.BindDate(birth, &q, QStringLiteral("PER_BIRTH"));
    binder.Load();
    TScriptedDialogs dialogs;
    // The texts fail in different ways: a day and month of zero, a day February does not have, and
    // a month above 12. All of them have the shape of a date, so the shape alone is not enough.
    for (const char* text : {"00.00.0000", "31.02.2024", "15.13.2024"}) {
        birth->setText(QString::fromLatin1(text));
        // Leaving the field would send this signal, while setText does not. The check of the date
        // hangs on it.
        Q_EMIT birth->editingFinished();
        EXPECT_EQ(dialogs.ShownTexts().size(), 1) << text;
        EXPECT_EQ(dialogs.ShownTexts().value(0), QStringLiteral("Неверный формат даты")) << text;
        EXPECT_TRUE(q.FieldByName(QStringLiteral("PER_BIRTH")).IsNull()) << text;
        // The texts are cleared so that the count of one message holds for each round by itself.
        dialogs.Clear();
    }
    // The last day of the range must still be taken without a message.
    birth->setText(QStringLiteral("31.12.9999"));
    Q_EMIT birth->editingFinished();
    binder.Store();
    EXPECT_TRUE(dialogs.ShownTexts().isEmpty());
    EXPECT_EQ(q.FieldByName(QStringLiteral("PER_BIRTH")).AsDate(), QDate(9999, 12, 31));
    q.Cancel();
}

// Stored documents all read "(BLOB)" as text: a document replaced without typing (a filled
// template, set with the editor's signals blocked) must still be written over the old one.
TEST_P(BinderTest, ReplacedDocumentIsStoredByItsBytes)
{
    const TDialect& d = Db()->Dialect();
    Db()->Exec(QStringLiteral("CREATE TABLE DOCS (DOC_NO %1, DOC_TEXT %2)")
                   .arg(d.BigIntType(), d.BlobType()));
    TQuery seed(Db());
    seed.SetSql(QStringLiteral("insert into DOCS values (1, :T)"));
    seed.SetParam(QStringLiteral("T"), QByteArray("old body"));
    seed.ExecSql();

    TQuery q(Db());
    q.SetSql(QStringLiteral("select * from DOCS where DOC_NO = :DocNo"));
    q.SetParam(QStringLiteral("DocNo"), 1);
    q.Open();
    q.Edit();
    QWidget w;
    auto* edit = new QTextEdit(&w);
    TFieldBinder binder;
    // This binding brings its own pair of functions: one puts the stored bytes into the widget,
    // the other gives the bytes to store. They have to be each other's reverse, here through
    // UTF-8, or an untouched document would look changed.
    binder.Bind(
        edit, &q, QStringLiteral("DOC_TEXT"),
        [](const QVariant& v, QTextEdit* e) {
            e->setPlainText(QString::fromUtf8(v.toByteArray()));
        },
        [](const QTextEdit* e) { return QVariant(e->toPlainText().toUtf8()); });
    binder.Load();
    {
        // The blocker works until the closing brace, so signals are back on before Store. The
        // binder hears nothing of the new text, and Store can find the change just by comparing
        // the bytes.
        const QSignalBlocker blocker(edit);
        edit->setPlainText(QStringLiteral("filled body"));
    }
    binder.Store();
    q.Post();

    TQuery check(Db());
    check.SetSql(QStringLiteral("select DOC_TEXT from DOCS"));
    check.Open();
    EXPECT_EQ(check.FieldByName(QStringLiteral("DOC_TEXT")).Value().toByteArray(),
              QByteArray("filled body"));
}

// A numeric column is written only as a number, whatever text field it is bound to: a comma or a
// point, blanks around, an empty text NULL; anything else (and a fraction where the column holds
// whole numbers) stays out of the record and OK refuses it, naming the text.
TEST_P(BinderTest, NumericColumnTakesOnlyANumberFromAnyTextField)
{
    const TDialect& d = Db()->Dialect();
    // Columns of the schema's ORDPAS: OPA_PAS_OD holds any number, OPA_NOTE_NO whole numbers.
    Db()->Exec(QStringLiteral("CREATE TABLE ORDPAS (OPA_NO %1, OPA_NOTE_NO %1, OPA_PAS_OD %2, "
                              "OPA_PAS_TEXT %3)")
                   .arg(d.BigIntType(), d.DoubleType(), d.TextType(255)));
    Db()->Exec(QStringLiteral("insert into ORDPAS values (1, 10, 2, 'два')"));

    // An invalid value and a null value mean different things here. An invalid one says the text
    // is refused, while a null double, as for the empty text, says it is accepted and stored as
    // NULL.
    struct TCase
    {
        const char* Typed;
        QVariant Number; // what OPA_PAS_OD takes; invalid: refused
        QVariant Whole;  // what OPA_NOTE_NO takes; invalid: refused
    };
    // "4,5" is a number for OPA_PAS_OD but a fraction that OPA_NOTE_NO refuses, while "12" suits
    // both. "1e999" has the form of a number but is too large for a double, and "nan" and "inf"
    // are refused although some conversions accept them.
    const TCase cases[] = {
        {"4,5", 4.5, {}},
        {" 4.5 ", 4.5, {}},
        {"-0,25", -0.25, {}},
        {"12", 12.0, 12.0},
        {" 7 ", 7.0, 7.0},
        {"", QVariant(QMetaType::fromType<double>()), QVariant(QMetaType::fromType<double>())},
        {"abc", {}, {}},
        {"4,5,6", {}, {}},
        {"nan", {}, {}},
        {"inf", {}, {}},
        {"1e999", {}, {}},
        {"12 кг", {}, {}}};
    enum TKind { Line, Memo, Combo };
    // Three kinds of widget, two columns and twelve texts give 72 rounds. Each has its own query,
    // widget and binder, so nothing typed in one round is carried into the next.
    for (TKind kind : {Line, Memo, Combo}) {
        for (const char* field : {"OPA_PAS_OD", "OPA_NOTE_NO"}) {
            const bool whole = QLatin1String(field) == QLatin1String("OPA_NOTE_NO");
            for (const TCase& c : cases) {
                const std::string trace = std::to_string(kind) + " " + field + " '" + c.Typed + "'";
                TQuery q(Db());
                q.SetSql(QStringLiteral("select * from ORDPAS where OPA_NO = 1"));
                q.SetUpdateTable(QStringLiteral("ORDPAS"), QStringLiteral("OPA_NO"));
                q.Open();
                q.Edit();
                QWidget w;
                TFieldBinder binder;
                QLineEdit* line = nullptr;
                QPlainTextEdit* memo = nullptr;
                QComboBox* combo = nullptr;
                const QString name = QString::fromLatin1(field);
                if (kind == Line)
                    binder.Bind(line = new QLineEdit(&w), &q, name);
                else if (kind == Memo)
                    binder.Bind(memo = new QPlainTextEdit(&w), &q, name);
                else {
                    combo = new QComboBox(&w);
                    combo->setEditable(true);
                    binder.Bind(combo, &q, name, true);
                }
                binder.Load();
                ASSERT_EQ(binder.NumericTextFields().size(), 1u) << trace;
                EXPECT_EQ(binder.NumericTextFields().front().Whole, whole) << trace;
                const QString typed = QString::fromUtf8(c.Typed);
                // The line edit needs its editing signal sent by hand. The memo and the choice box
                // report a text set from code by themselves.
                if (line) {
                    line->setText(typed);
                    Q_EMIT line->textEdited(typed);
                } else if (memo) {
                    memo->setPlainText(typed);
                } else {
                    combo->setEditText(typed);
                }
                const QVariant expected = whole ? c.Whole : c.Number;
                TScriptedDialogs dialogs;
                // The check made at OK covers numbers as well as widths. An accepted empty text
                // passes too, because a null double is still a valid QVariant.
                EXPECT_EQ(binder.CheckTextWidths(), expected.isValid()) << trace;
                binder.Store();
                const TField f = q.FieldByName(name);
                if (!expected.isValid()) {
                    // The second argument picks the wording for a number that is merely not whole.
                    // It is true for "4,5" in OPA_NOTE_NO and false for "abc" in either column.
                    EXPECT_EQ(dialogs.ShownTexts(),
                              QStringList{NotANumberMessage(typed, whole && c.Number.isValid())})
                        << trace;
                    // Store has skipped the refused text, so the field still holds the row's
                    // starting value: 10 in the whole-number column, 2 in the other.
                    EXPECT_EQ(f.AsFloat(), whole ? 10 : 2) << trace; // left as it was
                    q.Cancel();
                    continue;
                }
                EXPECT_TRUE(dialogs.Shown().empty()) << trace;
                EXPECT_EQ(f.IsNull(), expected.isNull()) << trace;
                if (!expected.isNull()) { // a number, never the text typed
                    // What reaches the record must already be converted. A text such as "4,5" in
                    // the field would depend on how the engine reads it.
                    EXPECT_NE(f.Value().typeId(), QMetaType::QString) << trace;
                }
                q.Post();
                TQuery check(Db());
                check.SetSql(QStringLiteral("select %1 from ORDPAS").arg(name));
                check.Open();
                EXPECT_EQ(check.Fields(0).IsNull(), expected.isNull()) << trace;
                EXPECT_DOUBLE_EQ(check.Fields(0).AsFloat(), expected.toDouble()) << trace;
                // The row is put back to its starting values, which the refused cases compare
                // with. Those rounds leave the loop earlier, but they have written nothing.
                Db()->Exec(QStringLiteral("update ORDPAS set OPA_NOTE_NO = 10, OPA_PAS_OD = 2"));
            }
        }
    }
}

// The program's own writes keep the rule too: a text put into a numeric column is posted as its
// number or refused before anything is written; a number an embedded database once took as text
// reads as that number.
TEST_P(BinderTest, PostWritesANumericColumnOnlyAsANumber)
{
    const TDialect& d = Db()->Dialect();
    Db()->Exec(QStringLiteral("CREATE TABLE ORDPAS (OPA_NO %1, OPA_NOTE_NO %1, OPA_PAS_OD %2)")
                   .arg(d.BigIntType(), d.DoubleType()));
    Db()->Exec(QStringLiteral("insert into ORDPAS values (1, 10, 2)"));
    const auto count = [this](const char* sql) {
        TQuery c(Db());
        c.SetSql(QString::fromLatin1(sql));
        c.Open();
        return c.Fields(0).AsInteger();
    };
    TQuery q(Db());
    q.SetSql(QStringLiteral("select * from ORDPAS where OPA_NO = 1"));
    q.SetUpdateTable(QStringLiteral("ORDPAS"), QStringLiteral("OPA_NO"));
    q.Open();
    q.Edit();
    // The value is set from code as text with a comma. Post turns it into 7.25 before writing, and
    // the count below compares it as a number.
    q.FieldByName(QStringLiteral("OPA_PAS_OD")).SetValue(QStringLiteral("7,25"));
    q.Post();
    EXPECT_EQ(count("select count(*) from ORDPAS where OPA_PAS_OD = 7.25"), 1);
    // Each column gets a text it cannot take: a word for the one that holds any number, a fraction
    // for the one that holds whole numbers.
    for (const auto& [field, text] :
         {std::pair{"OPA_PAS_OD", "семь"}, std::pair{"OPA_NOTE_NO", "4,5"}}) {
        q.Edit();
        q.FieldByName(QString::fromLatin1(field)).SetValue(QString::fromUtf8(text));
        EXPECT_THROW(q.Post(), EDatabaseError) << field;
        // The refused text is dropped here, so that the next round starts from the stored row.
        q.Cancel();
    }
    // One count checks both columns, so it also shows that neither refused Post changed the other
    // column.
    EXPECT_EQ(count("select count(*) from ORDPAS where OPA_PAS_OD = 7.25 and OPA_NOTE_NO = 10"), 1);

    // SQLite keeps a text it cannot convert even in a numeric column. PostgreSQL would refuse the
    // update itself, so this part has no meaning there.
    if (Db()->Engine() == TEngine::SQLite) {
        Db()->Exec(QStringLiteral("update ORDPAS set OPA_PAS_OD = '4,5'"));
        TQuery read(Db());
        read.SetSql(QStringLiteral("select OPA_PAS_OD from ORDPAS"));
        read.Open();
        EXPECT_EQ(read.Fields(0).Value().typeId(), QMetaType::QString); // kept as text
        EXPECT_DOUBLE_EQ(read.Fields(0).AsFloat(), 4.5);
    }
}

KV_INSTANTIATE_ENGINES(BinderTest);

// What is written comes back as written: a line break, a key with "=" or a section with "]"
// would let a value add keys or sections of its own, and is refused.
TEST(IniFile, WriterRefusesWhatWouldChangeTheFilesMeaning)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("karvelin.ini"));
    TIniFile ini;
    // The file does not exist yet. Loading it gives the settings their path, which Save uses
    // later.
    ini.Load(path);
    // The first value would open a section of its own, and the second would add a USER_NAME key. A
    // lone carriage return and the Unicode line separator count as line breaks too, and a key of
    // blanks is no key.
    const struct
    {
        const char* Section;
        const char* Key;
        const char* Value;
    } refused[] = {
        {"SERVER", "ALIAS_NAME", "X\r\n[ALIAS X]\r\nDriver=SQLITE"},
        {"SERVER", "ALIAS_NAME", "X\nUSER_NAME=admin"},
        {"SERVER", "ALIAS_NAME", "X\rY"},
        {"SERVER", "ALIAS_NAME", "X\u2028Y"},
        {"SERVER", "USER_NAME=admin\nALIAS_NAME", "X"},
        {"SERVER", "A=B", "X"},
        {"SERVER", "  ", "X"},
        {"SERVER]\n[OTHER", "KEY", "X"},
        {"SER]VER", "KEY", "X"},
    };
    for (const auto& c : refused)
        EXPECT_FALSE(ini.WriteString(QString::fromUtf8(c.Section), QString::fromUtf8(c.Key),
                                     QString::fromUtf8(c.Value)))
            << c.Key << " " << c.Value;
    // Inside a value, "=", ";" and square brackets do no harm: the line is split at its first "=",
    // and a section has to start the line. The whole text must come back.
    EXPECT_TRUE(ini.WriteString(QStringLiteral("SERVER"), QStringLiteral("ALIAS_NAME"),
                                QStringLiteral("KARVELINB; a=b [c]")));
    ASSERT_TRUE(ini.Save());
    TIniFile again(path);
    EXPECT_EQ(again.ReadString(QStringLiteral("SERVER"), QStringLiteral("ALIAS_NAME")),
              QStringLiteral("KARVELINB; a=b [c]"));
    EXPECT_FALSE(again.SectionExists(QStringLiteral("ALIAS X")));
    EXPECT_FALSE(again.SectionExists(QStringLiteral("OTHER")));
    EXPECT_EQ(again.ReadString(QStringLiteral("SERVER"), QStringLiteral("USER_NAME")), QString());
}

TEST(IniFile, ReadsCp1251AndUtf8WithCyrillicSections)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("karvelin.ini"));
    // "[СНИМКИ]\r\nПапка=c:\\pics\r\n" in cp1251
    const QByteArray cp1251("[\xD1\xCD\xC8\xCC\xCA\xC8]\r\n\xCF\xE0\xEF\xEA\xE0=c:\\pics\r\n["
                            "SERVER]\r\nALIAS=KARVELINO\r\n");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(cp1251);
    f.close();
    TIniFile ini(path);
    // Section and key are found whatever their case, for Cyrillic letters as well.
    EXPECT_EQ(ini.ReadString(QStringLiteral("снимки"), QStringLiteral("ПАПКА")),
              QStringLiteral("c:\\pics"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("SERVER"), QStringLiteral("Alias")),
              QStringLiteral("KARVELINO"));
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("SERVER"), QStringLiteral("NONE"), 5), 5);
    ini.WriteString(QStringLiteral("СНИМКИ"), QStringLiteral("Новый"), QStringLiteral("да"));
    ASSERT_TRUE(ini.Save());
    f.open(QIODevice::ReadOnly);
    const QByteArray saved = f.readAll();
    // The first 8 bytes are the section line: two brackets and six letters of one byte each. In
    // UTF-8 each of these letters would take two bytes, so a changed encoding would show here.
    EXPECT_TRUE(saved.startsWith(cp1251.left(8))); // still cp1251
    TIniFile again(path);
    EXPECT_EQ(again.ReadString(QStringLiteral("СНИМКИ"), QStringLiteral("Новый")),
              QStringLiteral("да"));
    EXPECT_EQ(again.ReadString(QStringLiteral("SERVER"), QStringLiteral("ALIAS")),
              QStringLiteral("KARVELINO"));
}

// A routing journal is written by other installations: its sections are listed, the lines the
// program does not change (comments, the closing dashes) stay where they were, and a new file
// can be made in cp1251.
TEST(IniFile, KeepsLinesItDoesNotChangeAndListsSections)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.log"));
    TIniFile ini(path); // a new file: loading the missing file names it
    // A new file has no bytes from which the encoding could be recognized, so it has to be chosen
    // before saving.
    ini.SetCp1251(true);
    ini.Parse(QStringLiteral("[Журнал]\r\n; a comment\r\nЭкспорт завершен= 14.12.2026\r\n"
                             "[Получатель 2]\r\nИмпорт=Нет\r\n----------------------\r\n"));
    EXPECT_EQ(ini.Sections(),
              (QStringList{QStringLiteral("Журнал"), QStringLiteral("Получатель 2")}));
    // A new key goes after the section's last key, above the closing dashes.
    ASSERT_TRUE(ini.WriteString(QStringLiteral("Получатель 2"), QStringLiteral("Пользователь"),
                                QStringLiteral(" 7")));
    ASSERT_TRUE(ini.Save());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_TRUE(bytes.startsWith("[\xC6\xF3\xF0\xED\xE0\xEB]\r\n; a comment\r\n"))
        << bytes.toHex(' ').constData();
    // The value is written with its leading blank, as it was given. Reading it below gives "7",
    // because blanks around a value are dropped.
    EXPECT_TRUE(bytes.endsWith("=\xCD\xE5\xF2\r\n\xCF\xEE\xEB\xFC\xE7\xEE\xE2\xE0\xF2"
                               "\xE5\xEB\xFC= 7\r\n----------------------\r\n"))
        << bytes.toHex(' ').constData();
    TIniFile again(path);
    EXPECT_EQ(again.ReadString(QStringLiteral("Получатель 2"), QStringLiteral("Пользователь")),
              QStringLiteral("7"));
    EXPECT_EQ(again.Sections().size(), 2);
}

TEST(IniFile, ParseReplacesTheSettings)
{
    TIniFile ini;
    ini.Parse(QStringLiteral("[A]\nx=1\ny=2\n"));
    ini.Parse(QStringLiteral("[a]\nX=3\n[B]\nz=4\n"));
    // The second text replaces the first one completely. The key is found under [a] in spite of
    // the other case, and y, which the new text lacks, gives the default.
    EXPECT_EQ(ini.ReadString(QStringLiteral("A"), QStringLiteral("x")), QStringLiteral("3"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("A"), QStringLiteral("y"), QStringLiteral("-")),
              QStringLiteral("-"));
    // Sections are listed as the text spells them and in its order, although they are looked up
    // without regard to case.
    EXPECT_EQ(ini.Sections(), (QStringList{QStringLiteral("a"), QStringLiteral("B")}));
    ini.Parse(QString());
    EXPECT_TRUE(ini.Sections().isEmpty());
    EXPECT_FALSE(ini.SectionExists(QStringLiteral("B")));
    // A key written after the text was replaced lands in its own new section.
    ASSERT_TRUE(ini.WriteString(QStringLiteral("B"), QStringLiteral("z"), QStringLiteral("5")));
    EXPECT_EQ(ini.Sections(), QStringList{QStringLiteral("B")});
}

// The program's own settings start empty in every test (tests/TestMain.cpp); the first of these
// two leaves a key behind, which the second must not see whichever runs first.
TEST(IniFileBetweenTests, ASettingIsLeftBehind)
{
    // IniFile() gives the one settings object the program shares, unlike the local TIniFile
    // objects above. What is parsed here would therefore outlive the test.
    IniFile().Parse(QStringLiteral("[ЛЕЧЕНИЯ]\nЛевый ключ=1\n"));
    EXPECT_EQ(IniFile().ReadInteger(QStringLiteral("ЛЕЧЕНИЯ"), QStringLiteral("Левый ключ")), 1);
}

TEST(IniFileBetweenTests, TheNextTestStartsWithoutIt)
{
    EXPECT_TRUE(IniFile().Sections().isEmpty());
    // The default of 7 differs from the 1 the other test stores, so a key left behind would be
    // noticed.
    EXPECT_EQ(IniFile().ReadInteger(QStringLiteral("ЛЕЧЕНИЯ"), QStringLiteral("Левый ключ"), 7), 7);
}

} // namespace
