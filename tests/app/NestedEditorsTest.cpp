// Editors inside editors, as the program wires them: what the user confirmed in an inner editor
// (a card entry with its values and attachments) is kept whatever the outer window does next,
// and the outer window's own Cancel undoes only its own work.
#include "TestDb.h"
#include "TestSql.h"

#include "NestedWalk.h"
#include "OrphanRows.h"
#include "RegisterModulesOnce.h"
#include "clients/card/PatCardCourses.h"
#include "core/db/SharedQueries.h"
#include "core/lib/BaseLib.h"
#include "core/lib/CourseLock.h"
#include "core/lib/LibData.h"
#include "core/lib/UdiData.h"
#include "core/shell/MainState.h"
#include "core/shell/ModuleNames.h"
#include "core/shell/PreData.h"
#include "core/shell/RecordOpeners.h"
#include "core/shell/UserRights.h"
#include "core/ui/Dialogs.h"
#include "core/ui/ModalRunner.h"
#include "courses/window/OrdWindow.h"
#include "records/cards/OrvNote.h"
#include "schema/CreateDatabase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>

#include <algorithm>

class NestedEditorsTest : public TSqlDbTest
{
protected:
    void SetUp() override
    {
        TSqlDbTest::SetUp();
        RegisterModulesOnce();
        ASSERT_TRUE(Docs.isValid());
        TCreateDatabaseOptions options;
        options.AdminPassword = QStringLiteral("вложенные");
        CreateDatabase(*Db(), options);
        SetUserFunctionChecker([](int) { return false; });
        Udi = std::make_unique<TUdiDM>(Db(), nullptr);
        SetUdiDM(Udi.get());
        Lib = std::make_unique<TLibDM>(Db());
        SetLibDM(Lib.get());
        Pre = std::make_unique<TPreDM>(Db());
        Pre->DocsDir = Docs.path() + u'/';
        SetPreDM(Pre.get());
        Exec("insert into PERSONS (PER_NO, PER_FULL_NAME, PER_LAS_NAME, PER_CLIENT, PER_TRF_NO, "
             "PER_PMT_NO) values (61, 'Иванов Иван', 'Иванов', 'Пациент', 1, 120), "
             "(62, 'Петров Петр', 'Петров', 'Персонал', null, null)");
        Exec("insert into TARIFFS (TRF_NO, TRF_NAME, TRF_CODE, TRF_ON_OFF) values "
             "(1, 'Основной', 'ОСН', '+')");
        Exec("insert into JOBS (JOB_NO, JOB_NAME, JOB_DENOTE, JOB_NAME_SHORT, JOB_TYPE) values "
             "(201, 'Осмотр', 'A', 'Осм', 'У')");
        Exec("insert into JOBPRICES (JPR_NO, JPR_JOB_NO, JPR_TRF_NO, JPR_COST, JPR_CURRENCY_NO, "
             "JPR_COST_DOC, JPR_COST_MED) values (1, 201, 1, 1000, 100, 0, 0)");
        Exec("insert into ORDERS (ORD_NO, ORD_PAT_NO, ORD_DOC1_NO, ORD_TRF_NO, ORD_CRN_NO, "
             "ORD_PMT_NO, ORD_ARGENCY_FACTOR, ORD_INC_STFS, ORD_TYPE, ORD_STRT) values "
             "(500, 61, 62, 1, 100, 120, 1, 0, 101, :Strt)",
             {{QStringLiteral("Strt"), QDateTime(QDate::currentDate(), QTime(9, 0))}});
        MainState().UserNo = Number("select MIN(USE_NO) from USERS");
        MainState().UserPerNo = 62;
    }
    void TearDown() override
    {
        CardCourseHandOver() = TCardCourseHandOver();
        MainState().UserNo = MainState().UserPerNo = 0;
        SetPreDM(nullptr);
        Pre.reset();
        SetLibDM(nullptr);
        Lib.reset();
        SetUdiDM(nullptr);
        Udi.reset();
        SetUserFunctionChecker({});
        TSqlDbTest::TearDown();
    }
    static TOrdWindowForm* Course(QDialog* d) { return static_cast<TOrdWindowForm*>(d); }
    QString DocsFile(const char* name, const QByteArray& data) const
    {
        QFile f(QDir(Docs.path()).filePath(QString::fromLatin1(name)));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
        return f.fileName();
    }
    // In the card entry editor: a file attached as DATA and a scan stored; the archive's path.
    QString AttachDataAndScan(TOrvNoteForm* note)
    {
        EXPECT_NE(note->AddDataClick(DocsFile("result.pdf", "%PDF-1.4 data")), 0);
        QImage scan(20, 20, QImage::Format_RGB32);
        scan.fill(Qt::green);
        note->SetScanPicture(scan);
        EXPECT_NE(note->SaveScanClick(), 0);
        EXPECT_EQ(note->NewArchives().size(), 1);
        return note->NewArchives().value(0);
    }
    int Attachments(double noteNo)
    {
        return Count("select COUNT(*) from FILINN, FILES where FIN_FIL_NO = FIL_NO and "
                     "FIN_TAB_KEY = 'NOTE' and FIN_TAB_NO = :No",
                     {{QStringLiteral("No"), noteNo}});
    }

    QTemporaryDir Docs;
    std::unique_ptr<TUdiDM> Udi;
    std::unique_ptr<TLibDM> Lib;
    std::unique_ptr<TPreDM> Pre;
    TScriptedModalRunner Runner;
    TScriptedDialogs Dialogs_;
};

// A stored course: its card entry gets a DATA attachment and a stored scan and loses an
// attachment together with its file; then the course is left by OK with nothing else changed,
// or a closed course by its Cancel. The entry stays as confirmed, its archive with its row.
TEST_P(NestedEditorsTest, ACardEntryConfirmedInAStoredCourseStaysWhateverTheCourseEndsWith)
{
    for (const bool closed : {false, true}) {
        SCOPED_TRACE(closed ? "Cancel on a closed course" : "OK on the unchanged course");
        Exec("delete from FILINN");
        Exec("delete from FILES");
        Exec("delete from NOTES");
        Exec("insert into NOTES (NOTE_NO, NOTE_ORD_NO, NOTE_PER_NO, NOTE_DOC_NO, NOTE_TITLE, "
             "NOTE_TYPE, NOTE_VIEW, NOTE_DATE) values (701, 500, 61, 62, 'Осмотр', 'D', 1, :D)",
             {{QStringLiteral("D"), QDateTime(QDate::currentDate(), QTime(8, 0))}});
        const QString old = DocsFile("old.pdf", "%PDF-1.4 old");
        Exec("insert into FILES (FIL_NO, FIL_NAME_SHORT, FIL_NAME_LONG, FIL_EXT, FIL_TYPE, "
             "FIL_DATE) values (801, 'old.pdf', 'old.pdf', '.PDF', 'FILE', :D)",
             {{QStringLiteral("D"), QDateTime(QDate::currentDate(), QTime(8, 0))}});
        Exec("insert into FILINN (FIN_FIL_NO, FIN_TAB_NO, FIN_TAB_KEY) values (801, 701, "
             "'NOTE')");
        Exec("update ORDERS set ORD_PAID = :Paid where ORD_NO = 500",
             {{QStringLiteral("Paid"),
               closed ? QVariant(QDateTime(QDate::currentDate(), QTime(8, 0))) : QVariant()}});
        QString archive;
        Runner.Queue([&](QDialog* d) {
            TOrdWindowForm* f = Course(d);
            EXPECT_EQ(f->Locked(), closed);
            f->LeftPC->setCurrentWidget(f->NoteTS);
            f->RefreshNotes();
            f->NoteG->selectRow(0);
            Runner.Queue([&](QDialog* n) {
                auto* note = qobject_cast<TOrvNoteForm*>(n);
                EXPECT_NE(note, nullptr);
                if (!note)
                    return 2;
                archive = AttachDataAndScan(note);
                // The old attachment goes, and its file with it.
                note->InitRefreshFils();
                EXPECT_TRUE(note->FilsQuery().Locate(QStringLiteral("FIL_NO"), 801));
                note->FilsG->clearSelection();
                note->FilsG->selectRow(note->FilsQuery().RecNo() - 1);
                Dialogs_.QueueAnswer(QMessageBox::Yes);
                Dialogs_.QueueAnswer(QMessageBox::Yes);
                EXPECT_TRUE(note->DelFilClick());
                note->OKBtn->click();
                return 0;
            });
            f->UpdNoteClick();
            // The entry's store kept the course's mark: the course is still this user's.
            EXPECT_EQ(OrderLockHolder(*Db(), 500), MainState().UserNo);
            (closed ? f->CancelBtn : f->OKBtn)->click();
            return 0;
        });
        Dialogs_.Clear();
        EXPECT_FALSE(OpenRecordWindow(RecordForm::Orv, 500))
            << Dialogs_.ShownTexts().join(u'|').toStdString();
        EXPECT_FALSE(Db()->InTransaction());
        EXPECT_EQ(Attachments(701), 2);
        EXPECT_EQ(Count("select COUNT(*) from FILES where FIL_NO = 801"), 0);
        EXPECT_EQ(Count("select COUNT(*) from FILINN where FIN_FIL_NO = 801"), 0);
        EXPECT_FALSE(QFileInfo::exists(old));
        ASSERT_FALSE(archive.isEmpty());
        EXPECT_TRUE(QFileInfo::exists(archive));
        EXPECT_EQ(Count("select COUNT(*) from FILES where FIL_NAME_SHORT = :Name",
                        {{QStringLiteral("Name"), QFileInfo(archive).fileName()}}),
                  1);
        // The course itself is as it was, and its mark is released.
        EXPECT_EQ(Count("select COUNT(*) from ORDERS where ORD_NO = 500 and ORD_PAID is null"),
                  closed ? 0 : 1);
        EXPECT_EQ(Count("select COUNT(*) from USERS where USE_ORD_NO_RUN <> 0"), 0);
    }
}

// A new course: a service written, then a card entry stored with an attachment, then a diagnosis;
// the course's Cancel removes the course, posted for the entry, with its lines, and leaves the
// entry in the card with no course, its attachments with it.
TEST_P(NestedEditorsTest, ANewCoursesCancelAfterACardEntryRemovesTheCourseAndKeepsTheEntry)
{
    TCardCourseHandOver h;
    h.Set = true;
    h.PerNo = 61;
    h.DocNo = 62;
    h.Start = QDateTime(QDate::currentDate(), QTime(9, 30));
    CardCourseHandOver() = h;
    double ordNo = 0;
    QString archive;
    Runner.Queue([&](QDialog* d) {
        TOrdWindowForm* f = Course(d);
        ordNo = f->Dm().OrdNo();
        const QVariantMap key{{QStringLiteral("No"), ordNo}};
        f->CodeG->setItem(0, 0, new QTableWidgetItem(QStringLiteral("A")));
        f->CodeG->setItem(0, 1, new QTableWidgetItem(QStringLiteral("1")));
        EXPECT_TRUE(f->AddByCodesClick());
        Runner.Queue([&](QDialog* n) {
            auto* note = qobject_cast<TOrvNoteForm*>(n);
            EXPECT_NE(note, nullptr);
            if (!note)
                return 2;
            note->TitleE->setText(QStringLiteral("Первичный осмотр"));
            archive = AttachDataAndScan(note);
            note->OKBtn->click();
            return 0;
        });
        f->LeftPC->setCurrentWidget(f->NoteTS);
        f->InsNoteClick();
        // The row was posted as the window showed it, its service's total included.
        EXPECT_EQ(Number("select ORD_TOTAL_PRC_ALL from ORDERS where ORD_NO = :No", key), 1000);
        EXPECT_EQ(OrderLockHolder(*Db(), ordNo), MainState().UserNo);
        Exec("insert into ORDDIA (ODI_NO, ODI_ORD_NO, ODI_PAT_NO) values (901, :No, 61)", key);
        f->CancelBtn->click();
        return 0;
    });
    Dialogs_.Clear();
    Dialogs_.QueueAnswer(QMessageBox::Yes); // leave without storing
    EXPECT_FALSE(OpenRecordWindow(RecordForm::Orv, 0))
        << Dialogs_.ShownTexts().join(u'|').toStdString();
    ASSERT_NE(ordNo, 0);
    const QVariantMap key{{QStringLiteral("No"), ordNo}};
    EXPECT_FALSE(Db()->InTransaction());
    EXPECT_EQ(Count("select COUNT(*) from ORDERS where ORD_NO = :No", key), 0);
    EXPECT_EQ(Count("select COUNT(*) from ORDJOB where OJB_ORD_NO = :No", key), 0);
    EXPECT_EQ(Count("select COUNT(*) from ORDDIA where ODI_ORD_NO = :No", key), 0);
    ASSERT_EQ(Count("select COUNT(*) from NOTES where coalesce(NOTE_ORD_NO, 0) = 0 and NOTE_PER_NO = "
                    "61 and NOTE_TITLE = 'Первичный осмотр'"),
              1);
    EXPECT_EQ(Attachments(Number("select NOTE_NO from NOTES where NOTE_TITLE = 'Первичный осмотр'")),
              2);
    EXPECT_TRUE(QFileInfo::exists(archive));
    EXPECT_EQ(Count("select COUNT(*) from USERS where USE_ORD_NO_RUN <> 0"), 0);
}

std::vector<TNestedWalk>& NestedWalks()
{
    static std::vector<TNestedWalk> walks;
    return walks;
}

namespace {

const QString RefusalText = QStringLiteral("Запись отклонена ограничением базы (обход)");

// A constraint on each walked window's table that refuses every insert and update of it while
// the table KV_WALK_REFUSE holds a row: the window's own connection puts one there just before
// its OK, so that only that OK is refused.
void CreateRefusingConstraints(TDatabase& db)
{
    db.Exec(QStringLiteral("create table KV_WALK_REFUSE (X integer)"));
    QStringList tables;
    for (const TNestedWalk& walk : NestedWalks())
        if (walk.Table)
            tables << QString::fromLatin1(walk.Table);
    tables.removeDuplicates();
    if (db.Engine() == TEngine::PostgreSQL)
        db.Exec(QStringLiteral("create function kv_walk_refuse() returns trigger language plpgsql "
                               "as $$ begin if exists (select 1 from kv_walk_refuse) then raise "
                               "exception '%1'; end if; return new; end $$")
                    .arg(RefusalText));
    for (const QString& table : tables) {
        if (db.Engine() == TEngine::PostgreSQL) {
            db.Exec(QStringLiteral("create trigger kv_walk_refuse_%1 before insert or update on %1 "
                                   "for each row execute function kv_walk_refuse()")
                        .arg(table));
            continue;
        }
        for (const char* event : {"insert", "update"})
            db.Exec(QStringLiteral("create trigger KV_WALK_REFUSE_%1_%2 before %2 on %1 when "
                                   "exists (select 1 from KV_WALK_REFUSE) begin select "
                                   "raise(abort, '%3'); end")
                        .arg(table, QString::fromLatin1(event), RefusalText));
    }
}

const char* EndName(TWalkEnd end)
{
    switch (end) {
    case TWalkEnd::Ok:
        return "OK";
    case TWalkEnd::Cancel:
        return "Cancel";
    case TWalkEnd::CancelAfterOtherWrote:
        return "Cancel after another workstation wrote";
    case TWalkEnd::OkRefusedFirst:
        return "an OK refused, then OK";
    }
    return "?";
}

int MessagesShown(const TScriptedDialogs& dialogs)
{
    return int(std::count_if(dialogs.Shown().begin(), dialogs.Shown().end(),
                             [](const TScriptedDialogs::TShown& s) { return !s.IsQuestion; }));
}

} // namespace

bool EndWalkWindow(TNestedWalkContext& ctx, QDialog* window, double key, QAbstractButton* ok,
                   QAbstractButton* cancel, const std::function<void()>& beforeCancel)
{
    ctx.Ended = true;
    // What the child committed is there for every other workstation before the window ends.
    if (ctx.Other && ctx.Walk->Committed) {
        SCOPED_TRACE("what the child committed, read by another workstation");
        ctx.Walk->Committed(*ctx.Other, key, ctx.WasNew);
    }
    switch (ctx.End) {
    case TWalkEnd::Ok:
        ok->click();
        break;
    case TWalkEnd::Cancel:
        if (beforeCancel)
            beforeCancel();
        cancel->click();
        break;
    case TWalkEnd::CancelAfterOtherWrote: {
        if (ctx.Other->Engine() == TEngine::SQLite) {
            // The open window holds the file's write lock: the other workstation cannot write.
            ctx.Other->Exec(QStringLiteral("PRAGMA busy_timeout=0"));
            EXPECT_THROW(ctx.Walk->OtherWrite(*ctx.Other, key), EDatabaseError)
                << "the other workstation wrote into a file whose write lock the window holds";
            ctx.Other->Exec(QStringLiteral("PRAGMA busy_timeout=10000"));
        } else {
            ctx.Walk->OtherWrite(*ctx.Other, key);
            ctx.OtherWrote = true;
        }
        // Counted once the walk has ended the window (see the table test).
        ctx.MessagesBeforeCancel = MessagesShown(ctx.Dialogs);
        if (beforeCancel)
            beforeCancel();
        cancel->click();
        break;
    }
    case TWalkEnd::OkRefusedFirst: {
        ExecSqlTextOn(QStringLiteral("insert into KV_WALK_REFUSE (X) values (1)"),
                      &RequireMainDatabase());
        // After the refusal: told, nothing the child committed removed, and the constraint
        // refuses no more (whatever the refusal did to the window's transaction).
        auto refused = [&ctx, key] {
            EXPECT_TRUE(ctx.Dialogs.ShownTexts().join(u'|').contains(RefusalText))
                << "the refusal is told: " << ctx.Dialogs.ShownTexts().join(u'|').toStdString();
            if (ctx.Walk->Committed) {
                SCOPED_TRACE("after the refused OK, nothing the child committed is removed");
                ctx.Walk->Committed(*ctx.Other, key, ctx.WasNew);
            }
            ExecSqlTextOn(QStringLiteral("delete from KV_WALK_REFUSE"), &RequireMainDatabase());
        };
        ok->click();
        if (window->isVisible()) {
            // A window that stores while it is shown stays open with its work.
            refused();
            ok->click();
            break;
        }
        // A window that closes for its store is shown again, with the work the user typed, once
        // the store is refused: then OK again.
        ctx.AwaitShownAgain = true;
        ctx.Runner.Queue([&ctx, refused](QDialog* again) {
            if (!ctx.AwaitShownAgain)
                return 2;
            ctx.ShownAgain = true;
            refused();
            auto* okAgain = again->findChild<QAbstractButton*>(QStringLiteral("OKBtn"));
            EXPECT_NE(okAgain, nullptr);
            if (okAgain)
                okAgain->click();
            return 1;
        });
        break;
    }
    }
    return !window->isVisible();
}

// Every window that writes before its OK and can open a child editor that commits, on a new and
// on an existing record, ended each way (NestedWalk.h): what the child committed is committed,
// nothing points at a missing parent afterwards and no stored total differs from its lines.
TEST_P(NestedEditorsTest, EveryWindowLeavesItsRecordWholeWhateverItsChildCommitted)
{
    ASSERT_FALSE(NestedWalks().empty());
    ASSERT_TRUE(OrphanRows(*Db()).isEmpty()) << OrphanRows(*Db()).join(u'\n').toStdString();
    CreateRefusingConstraints(*Db());
    const std::unique_ptr<TDatabase> other = TestDb().OpenSecond(QStringLiteral("walk_other"));
    for (const TNestedWalk& walk : NestedWalks()) {
        for (const bool wasNew : {true, false}) {
            for (const TWalkEnd end : {TWalkEnd::Ok, TWalkEnd::Cancel,
                                       TWalkEnd::CancelAfterOtherWrote, TWalkEnd::OkRefusedFirst}) {
                if (end == TWalkEnd::CancelAfterOtherWrote && !walk.OtherWrite)
                    continue; // a window without lines
                if (end == TWalkEnd::OkRefusedFirst && !walk.Table)
                    continue;
                SCOPED_TRACE(std::string(walk.Window) + (wasNew ? ", new, " : ", existing, ") +
                             EndName(end));
                const bool ok = end == TWalkEnd::Ok || end == TWalkEnd::OkRefusedFirst;
                // The case's own windows' scripts: what one case left unused never reaches the
                // next.
                TScriptedModalRunner runner;
                TNestedWalkContext ctx{runner, Dialogs_, Docs.path() + u'/'};
                ctx.Other = other.get();
                ctx.Walk = &walk;
                ctx.WasNew = wasNew;
                ctx.End = end;
                Dialogs_.Clear();
                const double existing = wasNew ? 0.0 : walk.MakeExisting(ctx);
                const double key = walk.Walk(ctx, existing, ok);
                EXPECT_TRUE(ctx.Ended) << "the walk ends its window through EndWalkWindow";
                if (ctx.OtherWrote && ctx.WasNew) {
                    EXPECT_EQ(MessagesShown(Dialogs_) - ctx.MessagesBeforeCancel, 1)
                        << "the Cancel that keeps the record says so in one message: "
                        << Dialogs_.ShownTexts().join(u'|').toStdString();
                }
                EXPECT_EQ(ctx.ShownAgain, ctx.AwaitShownAgain)
                    << "a refused store shows the window again with its work";
                if (ctx.ShownAgain == ctx.AwaitShownAgain) {
                    EXPECT_TRUE(runner.AllUsed());
                }
                ctx.AwaitShownAgain = false;
                ExecSqlTextOn(QStringLiteral("delete from KV_WALK_REFUSE"), Db());
                EXPECT_FALSE(Db()->InTransaction());
                const QStringList faults = OrphanRows(*Db());
                EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
                if (ctx.OtherWrote) {
                    if (walk.KeptWithOther)
                        walk.KeptWithOther(ctx, key, wasNew);
                } else if (walk.Check) {
                    walk.Check(ctx, key, wasNew, ok);
                }
            }
        }
    }
}

KV_INSTANTIATE_ENGINES(NestedEditorsTest);
