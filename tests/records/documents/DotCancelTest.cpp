// A new document filled from a template is written first, so that the template's fields read it;
// its Cancel leaves nothing of it, whether or not a child's commit (a client confirmed in the
// person picker) made it durable meanwhile. A document another user changed after that commit
// stays, and the user is told so once.
#include "FullDbFixture.h"

#include "core/db/SharedQueries.h"
#include "core/lib/LibPickers.h"
#include "core/lib/Pickers.h"
#include "core/ui/RichEditor.h"
#include "records/documents/Dot.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>

namespace {

// The client picker of a user who adds a new client in it: the client's editor commits.
class TCommittingPicker : public IPicker
{
public:
    // The database is borrowed, not owned, and must outlive the picker.
    explicit TCommittingPicker(TDatabase* db) : FDb(db) {}
    // Commits before it answers, as a child window that saves its own record would. The commit
    // covers the whole transaction of the connection, so the document row that the open form has
    // written becomes durable with it, and a plain rollback can no longer remove that row.
    bool Execute(const TPickRequest&, TPickResult& result) override
    {
        FDb->CommitAndContinue();
        result.Key = 11;
        result.Name = QStringLiteral("Иванова Анна");
        return true;
    }

private:
    TDatabase* FDb;
};

class DotCancelTest : public TFullDbTest
{
protected:
    // Prepares client 11 for the picker to return and template 110, whose text holds one field. In
    // RTF a backslash before a brace makes it a literal character, so the body receives
    // {DOT.DOT_NUMBER?} as text for the fill to replace.
    void SetUp() override
    {
        TFullDbTest::SetUp();
        Exec("insert into PERSONS (PER_NO, PER_FULL_NAME, PER_LAS_NAME) values (11, 'Иванова "
             "Анна', 'Иванова')");
        Exec("insert into PARVALS (PRV_NO, PRV_PAR_NO, PRV_VALSTR, PRV_VALLONG) values (110, 11, "
             "'Справка', :L)",
             {{"L", QByteArray("{\\rtf1\\ansi Note \\{DOT.DOT_NUMBER?\\}\\par}")}});
        // Registering returns the factory that was in place, which is kept for TearDown. The
        // lambda captures this fixture, so it must not stay registered once the fixture is gone.
        Previous = RegisterPicker(TPickerKind::Pat, [this] {
            return std::make_unique<TCommittingPicker>(Db());
        });
    }
    // The old factory goes back before the base class tears down, while the fixture that the
    // lambda refers to still exists.
    void TearDown() override
    {
        RegisterPicker(TPickerKind::Pat, Previous);
        TFullDbTest::TearDown();
    }
    // Reads the template's bytes back from the database and queues them as the row the user picks.
    // The fields carry the same names as the columns the form reads from a picked template.
    void QueueTemplate(TScriptedPickers& pickers)
    {
        TQuery q(Db());
        q.SetSql(QStringLiteral("select PRV_VALLONG from PARVALS where PRV_NO = 110"));
        q.Open();
        pickers.QueueOk({{QStringLiteral("PAS_NO"), 11},
                         {QStringLiteral("PAS_NAME"), QStringLiteral("Заключение")},
                         {QStringLiteral("PRV_VALLONG"), q.Fields(0).AsBytes()}});
    }
    TPickerFactory Previous;
};

TEST_P(DotCancelTest, CancelOfANewDocumentLeavesNothingOfTheFillsStore)
{
    // Each case adds one event to the one before: a commit in the middle, then a change from
    // outside. Kept is true just for the last, where removing the row would destroy another user's
    // work.
    const struct
    {
        const char* Name;
        bool ChildCommit;
        bool OtherUserChanges;
        bool Kept;
    } cases[] = {
        {"filled, cancelled", false, false, false},
        {"filled, a client confirmed in the picker, cancelled", true, false, false},
        {"filled, committed, changed on another workstation, cancelled", true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // On SQLite the window's transaction holds the only write lock: no other workstation
        // writes meanwhile.
        if (c.OtherUserChanges && GetParam() != TEngine::PostgreSQL)
            continue;
        // A second connection sees committed rows and nothing of the window's open transaction,
        // which is what makes it a fair test of durability.
        std::unique_ptr<TDatabase> other = TestDb().OpenSecond(QStringLiteral("dot_other"));
        TScriptedDialogs dialogs;
        TScriptedPickers pickers;
        QueueTemplate(pickers);
        TScriptedModalRunner runner;
        // Filled in by the queued step and used after the dialog has closed, so it must outlive
        // the lambda that captures it by reference.
        double key = 0;
        runner.Queue([&](QDialog* d) {
            auto* f = qobject_cast<TDotForm*>(d);
            TypeText(f->NameE, QStringLiteral("Справка"));
            // Picking a template writes the new row first. Its number defaults to its id, so with
            // id 5 the field in the template becomes 5 and the body reads "Note 5".
            f->PasBtn->click();
            EXPECT_TRUE(f->Stored());
            key = f->IdE->text().toDouble();
            EXPECT_EQ(f->Body->Editor()->toPlainText(), QStringLiteral("Note ") + f->IdE->text())
                << "the template's fields read the written row";
            // Counts the document through the second connection: 1 once it is committed.
            const auto storedElsewhere = [&] {
                TQuery q(other.get());
                q.SetSql(QStringLiteral("select count(*) from DOCTEMPLETS where DOT_NO = :No"));
                q.SetParam(QStringLiteral("No"), key);
                q.Open();
                return q.Fields(0).AsInteger();
            };
            if (c.ChildCommit) {
                f->PerBtn->click();
                EXPECT_EQ(f->PerE->text(), QStringLiteral("Иванова Анна"));
                EXPECT_EQ(storedElsewhere(), 1) << "the child's commit made the row durable";
            }
            if (c.OtherUserChanges) {
                // Runs after the child's commit, because before it the second connection would
                // find no row to update.
                TQuery q(other.get());
                q.SetSql(QStringLiteral(
                    "update DOCTEMPLETS set DOT_CODE = 'ЧУЖОЙ' where DOT_NO = :No"));
                q.SetParam(QStringLiteral("No"), key);
                q.ExecSql();
            }
            f->CancelBtn->click();
            return -1;
        });
        // Opens the form, runs the queued step and returns false because the form was cancelled.
        EXPECT_FALSE(InsertDocument(nullptr, {}, nullptr));
        EXPECT_TRUE(runner.AllUsed());
        // Cancel must also end the transaction, whether it rolled back or had to delete a row
        // already committed.
        EXPECT_FALSE(Db()->InTransaction());
        EXPECT_EQ(Count("select count(*) from DOCTEMPLETS where DOT_NO = :No", {{"No", key}}),
                  c.Kept ? 1 : 0);
        if (c.Kept) {
            // The other user's value survives, so the row was left alone and not written back from
            // the form.
            EXPECT_EQ(Str("select DOT_CODE from DOCTEMPLETS where DOT_NO = :No", {{"No", key}}),
                      QStringLiteral("ЧУЖОЙ"));
            ASSERT_EQ(dialogs.ShownTexts().size(), 1);
            EXPECT_TRUE(dialogs.ShownTexts().first().contains(
                QStringLiteral("изменен другим пользователем")));
        } else {
            EXPECT_TRUE(dialogs.ShownTexts().isEmpty())
                << dialogs.ShownTexts().join(u'|').toStdString();
        }
    }
}

KV_INSTANTIATE_ENGINES(DotCancelTest);

} // namespace
