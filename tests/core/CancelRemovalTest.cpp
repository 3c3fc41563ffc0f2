// A new record's Cancel after a child editor's commit stored part of it: the edit protocol removes
// only the rows its window wrote, as it wrote them, and nothing where another user wrote into the
// record; a refused OK removes nothing; a repair inside a caller's transaction commits nothing of
// the caller's; a failing commit hook leaves nothing of the child for a later commit.
#include "TestDb.h"
#include "core/db/Database.h"
#include "core/db/Query.h"
#include "core/db/SharedQueries.h"
#include "core/lib/BaseLib.h"
#include "core/lib/BaseLibEdit.h"
#include "core/ui/Dialogs.h"
#include "core/ui/EditorForm.h"
#include "core/ui/ModalRunner.h"

#include <stdexcept>

namespace {

// A document (DOCS) with its lines (DOCLINES); the editors are bare, the scripts write the
// single-record queries themselves.
class TBareForm : public TEditorForm
{
};

class CancelRemovalTest : public TMainDbTest
{
protected:
    void SetUp() override
    {
        TMainDbTest::SetUp();
        const TDialect& d = Db()->Dialect();
        Db()->Exec(QStringLiteral("CREATE TABLE DOCS (DOC_NO %1 PRIMARY KEY, DOC_NAME %2)")
                       .arg(d.BigIntType(), d.TextType(60)));
        Db()->Exec(QStringLiteral("CREATE UNIQUE INDEX IND_DOC_NAME ON DOCS (DOC_NAME)"));
        Db()->Exec(QStringLiteral("CREATE TABLE DOCLINES (LIN_NO %1 PRIMARY KEY, LIN_DOC_NO %1, "
                                  "LIN_NAME %2)")
                       .arg(d.BigIntType(), d.TextType(60)));
        Db()->Exec(QStringLiteral("CREATE TABLE LOGROWS (LOG_TEXT %1)").arg(d.TextType(60)));
        Db()->CreateSequence(QStringLiteral("DOC_NO_SEQ"), 100);
        Db()->CreateSequence(QStringLiteral("LIN_NO_SEQ"), 100);
        Docs = std::make_unique<TQuery>(Db());
        Docs->SetSql(QStringLiteral("select * from DOCS where DOC_NO = :UdiNo"));
        Lines = std::make_unique<TQuery>(Db());
        Lines->SetSql(QStringLiteral("select * from DOCLINES where LIN_NO = :UdiNo"));
    }
    void TearDown() override
    {
        if (Hook)
            Db()->RemoveBeforeContinue(Hook);
        Docs.reset();
        Lines.reset();
        Second.reset();
        TMainDbTest::TearDown();
    }

    int Count(const QString& sql) { return SelectInt(sql); }

    // What another workstation sees: a second connection on the server; the embedded file serves
    // one program, whose own connection then stands for it (what it writes is committed at once).
    TDatabase* Other()
    {
        if (Db()->Engine() != TEngine::PostgreSQL)
            return Db();
        if (!Second)
            Second = TestDb().OpenSecond(QStringLiteral("other"));
        return Second.get();
    }
    int SeenByOther(const QString& sql)
    {
        TQuery q(Other());
        q.SetSql(sql);
        q.Open();
        return q.Fields(0).AsInteger();
    }
    void OtherWrites(const QString& sql)
    {
        TQuery q(Other());
        q.SetSql(sql);
        q.ExecSql();
        if (Other() == Db())
            Db()->CommitAndContinue(); // as the other workstation's store
    }

    // The document window: the header is stored with the first commit of a child's line (as the
    // stock documents store theirs), the Cancel removes the document by what the window wrote.
    void StartDocument(QString* told = nullptr)
    {
        DocNo = Docs->FieldByName(QStringLiteral("DOC_NO")).AsFloat();
        Hook = Db()->AddBeforeContinue([this] {
            if (Docs->State() == TQuery::TState::Insert) {
                Docs->Post();
                Docs->Edit();
            }
            NoteWrittenRow(Db(), QStringLiteral("DOCS"), QStringLiteral("DOC_NO"), DocNo);
        });
        SetCancelRepair(*Docs, [this, told](TDatabase& db, const TWrittenRows& written) {
            TWrittenRecord record;
            record.Caption = QStringLiteral("документ");
            const QVariantMap key{{QStringLiteral("No"), DocNo}};
            record.Parts = {{QStringLiteral("DOCLINES"), QStringLiteral("LIN_NO"),
                             QStringLiteral("select LIN_NO from DOCLINES where LIN_DOC_NO = :No"),
                             key},
                            {QStringLiteral("DOCS"), QStringLiteral("DOC_NO"),
                             QStringLiteral("select DOC_NO from DOCS where DOC_NO = :No"), key}};
            record.Check = [this](TDatabase&, const TWrittenRows& removed) {
                return removed.size() > CheckLimit ? QStringLiteral("слишком много строк.")
                                                   : QString();
            };
            const bool removed = RemoveWrittenRecord(db, written, record);
            if (told)
                *told = removed ? QStringLiteral("removed") : QStringLiteral("kept");
        });
    }
    // A line through its own editor opened with the database: its OK commits.
    bool AddLine(const QString& name)
    {
        Runner.Queue([this, name](QDialog*) {
            Lines->FieldByName(QStringLiteral("LIN_DOC_NO")).SetAsFloat(DocNo);
            Lines->FieldByName(QStringLiteral("LIN_NAME")).SetAsString(name);
            return 1;
        });
        return InsertViaForm(*Lines, nullptr, QStringLiteral("LIN_NO_SEQ"),
                             QStringLiteral("LIN_NO"), EditorOf<TBareForm>(), Db());
    }
    bool NewDocument() // the header's step, run by the protocol
    {
        return InsertViaForm(*Docs, nullptr, QStringLiteral("DOC_NO_SEQ"),
                             QStringLiteral("DOC_NO"), EditorOf<TBareForm>(), Db());
    }
    void SetName(const QString& name)
    {
        Docs->FieldByName(QStringLiteral("DOC_NAME")).SetAsString(name);
    }

    std::unique_ptr<TQuery> Docs, Lines;
    std::unique_ptr<TDatabase> Second;
    int Hook = 0;
    double DocNo = 0;
    int CheckLimit = 100;
    TScriptedModalRunner Runner;
    TScriptedDialogs Dialogs_;
};

// What another user does between the child's commit and the Cancel decides: nothing (the window's
// own rows go), a line of their own added, the window's line changed, or the removal's own check
// refusing it (as a lot that cannot give back its stock). Every case first sees the child's
// commit from the other workstation.
TEST_P(CancelRemovalTest, CancelRemovesOnlyTheRowsTheWindowWroteAsItWroteThem)
{
    struct TCase
    {
        const char* Name;
        const char* OtherDoes; // %1: the document's key
        int CheckLimit;
        bool Removed;
    };
    const TCase cases[] = {
        {"nobody else", nullptr, 100, true},
        {"another user's line", "insert into DOCLINES values (9000, %1, 'чужая')", 100, false},
        {"the window's line changed", "update DOCLINES set LIN_NAME = 'изменена' where LIN_DOC_NO "
                                      "= %1 and LIN_NAME = 'вторая'",
         100, false},
        {"the check refuses", nullptr, 2, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Dialogs_.Clear();
        QString told;
        CheckLimit = c.CheckLimit;
        Runner.Queue([&](QDialog* d) {
            StartDocument(&told);
            SetName(QStringLiteral("Документ ") + QString::fromLatin1(c.Name));
            EXPECT_TRUE(AddLine(QStringLiteral("первая")));
            EXPECT_TRUE(AddLine(QStringLiteral("вторая")));
            // The child's commit stored the header with the lines: others see them.
            EXPECT_EQ(SeenByOther(QStringLiteral("select count(*) from DOCLINES where LIN_DOC_NO "
                                                 "= %1")
                                      .arg(qint64(DocNo))),
                      2);
            EXPECT_EQ(SeenByOther(
                          QStringLiteral("select count(*) from DOCS where DOC_NO = %1").arg(qint64(DocNo))),
                      1);
            if (c.OtherDoes)
                OtherWrites(QString::fromUtf8(c.OtherDoes).arg(qint64(DocNo)));
            SetName(QStringLiteral("не сохранено"));
            static_cast<TEditorForm*>(d)->done(2);
            return 0;
        });
        EXPECT_FALSE(NewDocument());
        Db()->RemoveBeforeContinue(std::exchange(Hook, 0));
        EXPECT_FALSE(Db()->InTransaction());
        const QString no = QString::number(qint64(DocNo));
        EXPECT_EQ(told, c.Removed ? QStringLiteral("removed") : QStringLiteral("kept"));
        EXPECT_EQ(Count(QStringLiteral("select count(*) from DOCS where DOC_NO = ") + no),
                  c.Removed ? 0 : 1);
        EXPECT_EQ(Count(QStringLiteral("select count(*) from DOCS where DOC_NAME = 'не "
                                       "сохранено'")),
                  0);
        const int linesLeft = c.Removed ? 0 : c.OtherDoes && QByteArray(c.OtherDoes).startsWith("insert") ? 3 : 2;
        EXPECT_EQ(Count(QStringLiteral("select count(*) from DOCLINES where LIN_DOC_NO = ") + no),
                  linesLeft);
        // Kept: said once, in one message.
        EXPECT_EQ(Dialogs_.Shown().size(), c.Removed ? 0u : 1u)
            << Dialogs_.ShownTexts().join(u'|').toStdString();
        if (!c.Removed) {
            EXPECT_TRUE(Dialogs_.ShownTexts().value(0).startsWith(
                QStringLiteral("Отмена не удалила сохранённую запись (документ)")));
        }
    }
}

// An OK the database refuses (here the name another document has) after a child's commit stored
// the document: nothing is removed, the editor comes back with what the user typed, and only its
// Cancel then removes what the window wrote.
TEST_P(CancelRemovalTest, ARefusedOkKeepsTheWindowOpenWithItsWorkAndOnlyCancelRemoves)
{
    ExecSqlText(QStringLiteral("insert into DOCS values (1, 'Занято')"));
    QString told;
    const auto again = [&](QDialog* d) {
        // Shown again: the work is there, stored as the child's commit stored it.
        EXPECT_EQ(Docs->FieldByName(QStringLiteral("DOC_NAME")).AsString(),
                  QStringLiteral("Занято"));
        EXPECT_TRUE(told.isEmpty()) << "the refused OK ran the Cancel's repair";
        EXPECT_EQ(SeenByOther(QStringLiteral("select count(*) from DOCLINES where LIN_DOC_NO = "
                                             "%1")
                                  .arg(qint64(DocNo))),
                  1);
        static_cast<TEditorForm*>(d)->done(2);
        return 0;
    };
    Runner.Queue([&](QDialog*) {
        StartDocument(&told);
        SetName(QStringLiteral("Свободно"));
        EXPECT_TRUE(AddLine(QStringLiteral("строка")));
        SetName(QStringLiteral("Занято"));
        Runner.Queue(again);
        return 1; // OK: refused by the unique name
    });
    EXPECT_FALSE(NewDocument());
    EXPECT_TRUE(Runner.AllUsed());
    EXPECT_EQ(Runner.Shown(), 3); // the document, its line, the document again
    EXPECT_EQ(told, QStringLiteral("removed"));
    EXPECT_EQ(Count(QStringLiteral("select count(*) from DOCLINES")), 0);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from DOCS")), 1);
    EXPECT_FALSE(Db()->InTransaction());
}

// A hook of the child's commit that fails: the child's store is refused and said, and nothing of
// the child (nor of the hook) goes in with the window's next commit.
TEST_P(CancelRemovalTest, AFailingCommitHookLeavesNothingOfTheChildForALaterCommit)
{
    bool fail = false;
    Runner.Queue([&](QDialog* d) {
        DocNo = Docs->FieldByName(QStringLiteral("DOC_NO")).AsFloat();
        SetName(QStringLiteral("Документ"));
        Hook = Db()->AddBeforeContinue([&] {
            ExecSqlText(QStringLiteral("insert into LOGROWS values ('hook')"));
            if (fail)
                throw EDatabaseError(QStringLiteral("Основание длиннее поля"));
        });
        fail = true;
        EXPECT_FALSE(AddLine(QStringLiteral("отказана")));
        fail = false;
        EXPECT_TRUE(AddLine(QStringLiteral("принята")));
        static_cast<TEditorForm*>(d)->done(2);
        return 0;
    });
    EXPECT_FALSE(NewDocument());
    EXPECT_TRUE(Dialogs_.ShownTexts().join(u'|').contains(QStringLiteral("Основание длиннее поля")))
        << Dialogs_.ShownTexts().join(u'|').toStdString();
    EXPECT_EQ(Count(QStringLiteral("select count(*) from DOCLINES where LIN_NAME = 'отказана'")), 0);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from DOCLINES where LIN_NAME = 'принята'")), 1);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from LOGROWS")), 1);
}

// A repair run inside a caller's transaction commits nothing of the caller's open work; the
// caller's rollback does not bring back what it removed, and the caller's commit keeps it.
TEST_P(CancelRemovalTest, ARepairInsideACallersTransactionCommitsNothingOfTheCallers)
{
    for (const bool callerCommits : {false, true}) {
        SCOPED_TRACE(callerCommits ? "the caller commits" : "the caller rolls back");
        ExecSqlText(QStringLiteral("delete from LOGROWS"));
        ExecSqlText(QStringLiteral("insert into DOCS values (7, 'Лишний')"));
        ASSERT_TRUE(Db()->StartTransaction());
        ExecSqlText(QStringLiteral("insert into LOGROWS values ('caller')"));
        EXPECT_TRUE(RunCancelRepair(*Db(), [](TDatabase& db) {
            ExecSqlTextOn(QStringLiteral("delete from DOCS where DOC_NO = 7"), &db);
        }));
        EXPECT_TRUE(Db()->InTransaction());
        EXPECT_EQ(SeenByOther(QStringLiteral("select count(*) from LOGROWS")),
                  Other() == Db() ? 1 : 0); // the embedded file: the same connection
        if (callerCommits)
            Db()->Commit();
        else
            Db()->Rollback();
        EXPECT_EQ(Count(QStringLiteral("select count(*) from LOGROWS")), callerCommits ? 1 : 0);
        EXPECT_EQ(Count(QStringLiteral("select count(*) from DOCS where DOC_NO = 7")), 0);
        EXPECT_FALSE(Db()->InTransaction());
    }
}

// A repair that fails with anything but a database error is told, not passed over.
TEST_P(CancelRemovalTest, ARepairFailingOtherwiseIsToldToTheUser)
{
    Runner.Queue([&](QDialog* d) {
        DocNo = Docs->FieldByName(QStringLiteral("DOC_NO")).AsFloat();
        SetName(QStringLiteral("Документ"));
        SetCancelRepair(*Docs, [](TDatabase&) { throw std::runtime_error("нет файла"); });
        EXPECT_TRUE(AddLine(QStringLiteral("строка")));
        static_cast<TEditorForm*>(d)->done(2);
        return 0;
    });
    EXPECT_FALSE(NewDocument());
    EXPECT_TRUE(Dialogs_.ShownTexts().join(u'|').contains(QStringLiteral("Отмена не завершена")))
        << Dialogs_.ShownTexts().join(u'|').toStdString();
}

// A step begun without a database whose window posts its record for its own reasons: the repair
// it registers runs however the window ends without OK, also when it is closed without its done().
TEST_P(CancelRemovalTest, ARepairOfAStepWithoutADatabaseRunsHoweverTheWindowEnds)
{
    for (const bool closedByDone : {true, false}) {
        SCOPED_TRACE(closedByDone ? "Cancel" : "closed another way");
        ExecSqlText(QStringLiteral("delete from DOCS"));
        ASSERT_TRUE(Db()->StartTransaction()); // the caller's
        Runner.Queue([&](QDialog* d) {
            SetName(QStringLiteral("Отложенный"));
            Docs->Post();
            Docs->Edit();
            const double no = Docs->FieldByName(QStringLiteral("DOC_NO")).AsFloat();
            SetCancelRepair(*Docs, [no](TDatabase& db) {
                ExecSqlTextOn(QStringLiteral("delete from DOCS where DOC_NO = :No"), &db,
                              {{QStringLiteral("No"), no}});
            });
            Db()->CommitAndContinue(); // a child editor's OK
            if (closedByDone)
                static_cast<TEditorForm*>(d)->done(2);
            return 2;
        });
        EXPECT_FALSE(InsertViaForm(*Docs, nullptr, QStringLiteral("DOC_NO_SEQ"),
                                   QStringLiteral("DOC_NO"), EditorOf<TBareForm>(), nullptr));
        Db()->Rollback();
        EXPECT_EQ(Count(QStringLiteral("select count(*) from DOCS")), 0);
    }
}

KV_INSTANTIATE_ENGINES(CancelRemovalTest);

} // namespace
