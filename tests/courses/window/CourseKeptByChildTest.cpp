// What a course window leaves when a child editor's commit (a card entry, a material line) made
// part of its work durable before the window was left without storing, on both engines: a new
// course goes with its own lines, found by their own keys, while a store move whose arriving line
// holds the course's key stays whole, and its card entry stays in the card with no course; a
// stored course keeps the header fields its stored lines were made from.

#include "CoursesFixture.h"
#include "clients/card/PatCardCourses.h"
#include "core/lib/BaseLibEdit.h"
#include "core/lib/CourseLock.h"
#include "core/lib/UdiData.h"
#include "core/shell/MainState.h"
#include "core/shell/ModuleNames.h"
#include "core/shell/RecordOpeners.h"
#include "core/ui/EditorForm.h"
#include "courses/Courses.h"
#include "courses/window/OrdWindow.h"

#include <memory>

#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>

#include <functional>

namespace {

class CourseKeptByChildTest : public TCourseTest
{
protected:
    void SetUp() override
    {
        TCourseTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(
            CreateTables({"USERS", "NOTES", "ORDPAS", "FILINN", "ORGANIZATIONS", "RECEPTIONS",
                          "POSPER", "PARAMETERS", "PARLIS", "CONTRACTS", "VISITS", "VISTYPES",
                          "PATSALDO", "DOCTEMPLETS", "TEMPGROUPS", "OSFSBILLS"}));
        Exec("insert into USERS (USE_NO, USE_NAME, USE_PER_NO, USE_ORD_NO_RUN) values "
             "(1, 'DOC', 62, 0)");
        Exec("insert into PAYMETHODS (PMT_NO, PMT_NAME) values (120, 'Наличные')");
        Exec("update PERSONS set PER_TRF_NO = 1, PER_PMT_NO = 120 where PER_NO = 61");
        Exec("insert into DIVISIONS (DIV_NO, DIV_NAME) values (3, 'Склад 3'), (4, 'Склад 4')");
        MainState().UserNo = 1;
        MainState().UserPerNo = 62;
        RegisterCoursesWindows();
        Udi = std::make_unique<TUdiDM>(Db(), nullptr);
        SetUdiDM(Udi.get());
        Notes = std::make_unique<TQuery>(Db());
        Notes->SetSql(QStringLiteral("select * from NOTES where NOTE_NO = :UdiNo"));
        Previous = RegisterRecordOpener(RecordForm::OrvNote,
                                        [this](double key) { return key == 0 && StoreEntry(); });
    }
    void TearDown() override
    {
        RegisterRecordOpener(RecordForm::OrvNote, Previous);
        SetUdiDM(nullptr);
        Notes.reset();
        Udi.reset();
        CardCourseHandOver() = TCardCourseHandOver();
        MainState().UserNo = MainState().UserPerNo = 0;
        TCourseTest::TearDown();
    }

    // The card entry editor as a stand-in for the records module's: opened through the protocol
    // with the database, it stores entry 703 of the course handed over with a value and an
    // attachment link, and is confirmed with OK (which commits the course's work so far).
    bool StoreEntry()
    {
        Runner.Queue([this](QDialog* d) {
            TQuery& n = *Notes;
            n.FieldByName(QStringLiteral("NOTE_NO")).SetAsFloat(703);
            n.FieldByName(QStringLiteral("NOTE_ORD_NO")).SetAsFloat(UdiDM()->NewOrdNo);
            n.FieldByName(QStringLiteral("NOTE_PER_NO")).SetAsFloat(UdiDM()->NewPerNo);
            n.FieldByName(QStringLiteral("NOTE_TITLE")).SetAsString(QStringLiteral("Осмотр"));
            Exec("insert into ORDPAS (OPA_NO, OPA_NOTE_NO, OPA_PAS_TEXT) values (1, 703, 'да')");
            Exec(
                "insert into FILINN (FIN_FIL_NO, FIN_TAB_KEY, FIN_TAB_NO) values (5, 'NOTE', 703)");
            static_cast<TEditorForm*>(d)->done(1);
            return 0;
        });
        return InsertViaForm(*Notes, nullptr, QString(), QStringLiteral("NOTE_NO"),
                             EditorOf<TEditorForm>(), Db());
    }
    // The material line editor as a stand-in: stores one line of material 402 in the course.
    void StoringMaterialEditor()
    {
        TOrdsDM::Editors().Stf = [this] {
            Runner.Queue([this](QDialog* d) {
                TQuery& udi = Dm->UdiStfQuery();
                udi.FieldByName(QStringLiteral("OSF_ORD_NO")).SetAsFloat(Dm->OrdNo());
                udi.FieldByName(QStringLiteral("OSF_STF_NO")).SetAsFloat(402);
                udi.FieldByName(QStringLiteral("OSF_STF_KRE")).SetAsFloat(1);
                udi.FieldByName(QStringLiteral("OSF_WAR_NO")).SetAsFloat(3);
                static_cast<TEditorForm*>(d)->done(1);
                return 0;
            });
            return std::make_unique<TEditorForm>();
        };
    }
    static void HandOver()
    {
        TCardCourseHandOver h;
        h.Set = true;
        h.PerNo = 61;
        h.DocNo = 62;
        h.Start = QDateTime(QDate::currentDate(), QTime(9, 30));
        CardCourseHandOver() = h;
    }
    static void AddService(TOrdWindowForm* f, const char* code)
    {
        f->CodeG->setItem(0, 0, new QTableWidgetItem(QString::fromUtf8(code)));
        f->CodeG->setItem(0, 1, new QTableWidgetItem(QStringLiteral("1")));
        EXPECT_TRUE(f->AddByCodesClick());
    }
    // Runs the window on course `ordNo` (0: a new one from the card): `work`, then "Отмена" with
    // "Выйти без сохранения изменений?" answered Yes. Returns the course's key.
    double CancelAfter(double ordNo, const std::function<void(TOrdWindowForm*)>& work)
    {
        if (ordNo == 0)
            HandOver();
        double key = 0;
        Runner.Queue([&](QDialog* d) {
            auto* f = static_cast<TOrdWindowForm*>(d);
            key = Dm->OrdNo();
            work(f);
            Dialogs_.QueueAnswer(QMessageBox::Yes);
            f->CancelBtn->click();
            return 0;
        });
        EXPECT_FALSE(OpenRecordWindow(RecordForm::Orv, ordNo));
        EXPECT_TRUE(Dialogs_.AllAnswersUsed());
        EXPECT_FALSE(Db()->InTransaction());
        EXPECT_EQ(Count("select COUNT(*) from USERS where USE_ORD_NO_RUN <> 0"), 0);
        return key;
    }
    // A store move from store 3 to store 4 whose leaving line has the key `leavingKey`: its
    // arriving line holds that key in OSF_ORD_NO.
    void AddMove(double leavingKey)
    {
        const QVariantMap p{{QStringLiteral("K"), leavingKey},
                            {QStringLiteral("K1"), leavingKey + 1},
                            {QStringLiteral("D"), QDateTime(QDate(2026, 3, 1), QTime(0, 0))}};
        if (Count("select COUNT(*) from OSFSBILLS where OSB_NO = 77") == 0)
            Exec("insert into OSFSBILLS (OSB_NO, OSB_TYPE, OSB_DATE) values (77, 'MOV', :D)",
                 {{QStringLiteral("D"), p.value(QStringLiteral("D"))}});
        Exec("insert into ORDSTF (OSF_NO, OSF_OSB_NO, OSF_WAR_NO, OSF_STF_NO, OSF_STF_DEB, "
             "OSF_STF_PRC, OSF_STF_CUR_NO, OSF_DIV_NO_TO, OSF_DATE) values (:K, 77, 3, 401, -5, 7, "
             "100, 4, :D)",
             p);
        Exec("insert into ORDSTF (OSF_NO, OSF_ORD_NO, OSF_OSB_NO, OSF_WAR_NO, OSF_STF_NO, "
             "OSF_STF_DEB, OSF_STF_PRC, OSF_STF_CUR_NO, OSF_DIV_NO_FR, OSF_DATE) values "
             "(:K1, :K, 77, 4, 401, 5, 7, 100, 3, :D)",
             p);
        // The move's sum: what its leaving lines take out (5 at 7 each).
        Exec("update OSFSBILLS set OSB_SUM = (select SUM(-OSF_STF_DEB * OSF_STF_PRC) from ORDSTF "
             "where OSF_OSB_NO = 77 and OSF_ORD_NO is null) where OSB_NO = 77");
    }
    // The move's lines as stored: "key store quantity price currency" each.
    QStringList MoveLines()
    {
        TQuery q(Db());
        q.SetSql(QStringLiteral("select OSF_NO, OSF_WAR_NO, OSF_STF_DEB, OSF_STF_PRC, "
                                "OSF_STF_CUR_NO, OSF_PAR_NO from ORDSTF where OSF_OSB_NO = 77 "
                                "order by OSF_NO"));
        QStringList rows;
        for (q.Open(); !q.Eof(); q.Next()) {
            QStringList row;
            for (int i = 0; i < q.FieldCount(); ++i)
                row << q.Fields(i).AsString();
            rows << row.join(u' ');
        }
        return rows;
    }

    std::unique_ptr<TUdiDM> Udi;
    std::unique_ptr<TQuery> Notes;
    TRecordOpener Previous;
    TScriptedModalRunner Runner;
};

// A new course whose material line a child's store kept, cancelled: its own lines go by their
// keys; the move whose leaving line has the course's key keeps both its sides.
TEST_P(CourseKeptByChildTest, ANewCoursesCancelLeavesAMoveThatHoldsItsKeyWhole)
{
    // The course's key, drawn past the keys of the material lines the test writes.
    Db()->ResetSequence(QStringLiteral("ORD_NO_SEQ"), 5000);
    const double key = double(Db()->PeekSequenceValue(QStringLiteral("ORD_NO_SEQ")));
    AddMove(key);
    const QStringList move = MoveLines();
    ASSERT_EQ(move.size(), 2);
    StoringMaterialEditor();
    const double ordNo = CancelAfter(0, [this](TOrdWindowForm* f) {
        f->ApplyDoc(1, 62);
        AddService(f, "A");
        EXPECT_TRUE(Dm->InsOsf());
        AddService(f, "B");
    });
    ASSERT_EQ(ordNo, key);
    EXPECT_EQ(Count("select COUNT(*) from ORDERS where ORD_NO = :No", {{"No", key}}), 0);
    EXPECT_EQ(Count("select COUNT(*) from ORDJOB where OJB_ORD_NO = :No", {{"No", key}}), 0);
    EXPECT_EQ(Count("select COUNT(*) from ORDSTF where OSF_ORD_NO = :No and OSF_OSB_NO is null",
                    {{"No", key}}),
              0);
    EXPECT_EQ(MoveLines(), move);
}

// A new course whose stored part holds a row this program did not write (another workstation's:
// a key drawn elsewhere) is not removed by its Cancel: the course stays whole and stored, with
// the rows its child's store kept and the other one, and the user is told once. The other row
// is written here before the child's store, with a key no sequence of this connection drew.
TEST_P(CourseKeptByChildTest, ANewCoursesCancelKeepsTheCourseWholeWhereAnotherWroteIntoIt)
{
    struct TCase
    {
        const char* Name;
        const char* Insert; // the other row, with key 9900 and the course's key :No
        const char* Stays;  // counts it
    };
    const TCase cases[] = {
        {"a service line",
         "insert into ORDJOB (OJB_NO, OJB_ORD_NO, OJB_PAT_NO, OJB_JOB_NO, OJB_TRF_NO, OJB_JOB_PRC, "
         "OJB_JOB_QNT, OJB_JOB_KO) values (9900, :No, 61, 201, 1, 0, 7, 1)",
         "select COUNT(*) from ORDJOB where OJB_NO = 9900"},
        {"a diagnosis",
         "insert into ORDDIA (ODI_NO, ODI_ORD_NO, ODI_PAT_NO) values (9900, :No, 61)",
         "select COUNT(*) from ORDDIA where ODI_NO = 9900"},
        {"a value of the course",
         "insert into ORDPAS (OPA_NO, OPA_ORD_NO, OPA_PAT_NO) values (9900, :No, 61)",
         "select COUNT(*) from ORDPAS where OPA_NO = 9900"},
    };
    StoringMaterialEditor();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Dialogs_.Clear();
        const double key = CancelAfter(0, [this, &c](TOrdWindowForm* f) {
            f->ApplyDoc(1, 62);
            AddService(f, "A");
            Exec(c.Insert, {{"No", Dm->OrdNo()}});
            EXPECT_TRUE(Dm->InsOsf()); // its editor's OK stores the course so far
            AddService(f, "B");
        });
        ASSERT_NE(key, 0);
        EXPECT_EQ(Count("select COUNT(*) from ORDERS where ORD_NO = :No", {{"No", key}}), 1);
        EXPECT_EQ(Count(c.Stays), 1);
        EXPECT_EQ(Count("select COUNT(*) from ORDJOB where OJB_ORD_NO = :No and OJB_NO <> 9900",
                        {{"No", key}}),
                  1); // "A", stored by the material's store; "B" came after it
        EXPECT_EQ(Count("select COUNT(*) from ORDSTF where OSF_ORD_NO = :No", {{"No", key}}), 1);
        const QStringList shown = Dialogs_.ShownTexts();
        EXPECT_EQ(shown.filter(QStringLiteral("Отмена не удалила")).size(), 1)
            << shown.join(u'|').toStdString();
        // The next case's course: this one as the test left it goes.
        Exec("delete from ORDJOB where OJB_ORD_NO = :No", {{"No", key}});
        Exec("delete from ORDDIA where ODI_ORD_NO = :No", {{"No", key}});
        Exec("delete from ORDPAS where OPA_ORD_NO = :No", {{"No", key}});
        Exec("delete from ORDSTF where OSF_ORD_NO = :No", {{"No", key}});
        Exec("delete from ORDERS where ORD_NO = :No", {{"No", key}});
    }
}

// A course another workstation holds is only viewed here: a commit that a child makes in the
// viewing window stores none of the course's header, which is the holder's, whatever the
// window's buffer holds.
TEST_P(CourseKeptByChildTest, AChildsCommitInACourseHeldElsewhereStoresNoneOfItsHeader)
{
    // An embedded file is held by one workstation's session at a time.
    if (GetParam() != TEngine::PostgreSQL)
        GTEST_SKIP() << "another workstation's hold of a course needs a database server";
    const std::unique_ptr<TDatabase> other = TestDb().OpenSecond(QStringLiteral("held"));
    Exec("insert into USERS (USE_NO, USE_NAME, USE_PER_NO, USE_ORD_NO_RUN) values "
         "(2, 'OTHER', 62, 0)");
    ASSERT_TRUE(TakeOrderLock(*other, 2, 500));
    Exec("update ORDERS set ORD_DIV_NO = 3 where ORD_NO = 500");
    Runner.Queue([&](QDialog* d) {
        auto* f = static_cast<TOrdWindowForm*>(d);
        Dm->UdiQuery().FieldByName(QStringLiteral("ORD_DIV_NO")).SetValue(4.0);
        Db()->CommitAndContinue(); // a child's OK in the window
        Dialogs_.QueueAnswer(QMessageBox::Yes);
        f->CancelBtn->click();
        return 0;
    });
    OpenRecordWindow(RecordForm::Orv, 500);
    EXPECT_FALSE(Db()->InTransaction());
    EXPECT_EQ(Count("select COUNT(*) from ORDERS where ORD_NO = 500 and ORD_DIV_NO = 3"), 1);
    ReleaseOrderLock(*other, 2, 500);
}

// "Выйти без сохранения" on a new course whose card entry was stored: the course goes (no open
// course of 0.00 in the bills or the client's balance); the entry stays in the card with its
// value and attachment link, belonging to no course.
TEST_P(CourseKeptByChildTest, ANewCoursesCancelKeepsItsCardEntryWithNoCourse)
{
    const double key = CancelAfter(0, [](TOrdWindowForm* f) {
        f->ApplyDoc(1, 62);
        AddService(f, "A");
        f->LeftPC->setCurrentWidget(f->NoteTS);
        f->InsNoteClick();
        AddService(f, "B");
    });
    ASSERT_NE(key, 0);
    EXPECT_EQ(Count("select COUNT(*) from ORDERS where ORD_NO = :No", {{"No", key}}), 0);
    EXPECT_EQ(Count("select COUNT(*) from ORDJOB where OJB_ORD_NO = :No", {{"No", key}}), 0);
    EXPECT_EQ(Count("select COUNT(*) from NOTES where NOTE_NO = 703 and NOTE_ORD_NO is null and "
                    "NOTE_PER_NO = 61"),
              1);
    EXPECT_EQ(Count("select COUNT(*) from ORDPAS where OPA_NOTE_NO = 703"), 1);
    EXPECT_EQ(Count("select COUNT(*) from FILINN where FIN_TAB_KEY = 'NOTE' and FIN_TAB_NO = 703"),
              1);
}

// A stored course whose tariff, currency or division changed (its lines repriced or moved in the
// database at once), a line added and a card entry stored, then left without storing: the
// stored course has the header its stored lines were made from.
TEST_P(CourseKeptByChildTest, AStoredCourseKeepsTheHeaderItsStoredLinesWereMadeFrom)
{
    const struct
    {
        const char* Name;
        std::function<void(TOrdWindowForm*)> Change;
        const char* Stored; // the course's header as stored
        const char* Lines;  // what its stored lines say of it
    } cases[] = {
        {"tariff", [](TOrdWindowForm* f) { f->TariffChosen(2); },
         "select ORD_TRF_NO from ORDERS where ORD_NO = 500",
         "select OJB_JOB_PRC from ORDJOB where OJB_NO = 1"},
        {"currency", [](TOrdWindowForm* f) { f->CurrencyChosen(102); },
         "select ORD_CRN_NO from ORDERS where ORD_NO = 500",
         "select OJB_JOB_PRC from ORDJOB where OJB_NO = 1"},
        {"division", [](TOrdWindowForm* f) { f->ApplyDivision(4); },
         "select ORD_DIV_NO from ORDERS where ORD_NO = 500",
         "select OSF_WAR_NO from ORDSTF where OSF_NO = 10"},
    };
    const double stored[] = {2, 102, 4};
    const double lines[] = {800, 10, 4};
    int i = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Exec("delete from NOTES");
        Exec("delete from ORDPAS");
        Exec("delete from FILINN");
        Exec("delete from ORDSTF");
        Exec("update ORDERS set ORD_TRF_NO = 1, ORD_CRN_NO = 100, ORD_DIV_NO = 3 where ORD_NO = "
             "500");
        Exec("update ORDJOB set OJB_JOB_PRC = 1000, OJB_TRF_NO = 1 where OJB_NO = 1");
        Exec("insert into ORDSTF (OSF_NO, OSF_ORD_NO, OSF_STF_NO, OSF_STF_KRE, OSF_WAR_NO) values "
             "(10, 500, 402, 1, 3)");
        AddMove(500);
        const QStringList move = MoveLines();
        CancelAfter(500, [&c](TOrdWindowForm* f) {
            c.Change(f);
            AddService(f, "A");
            f->LeftPC->setCurrentWidget(f->NoteTS);
            f->InsNoteClick();
        });
        EXPECT_EQ(Number(c.Stored), stored[i]);
        EXPECT_EQ(Number(c.Lines), lines[i]);
        // The move whose arriving line holds the course's key is neither moved nor repriced.
        EXPECT_EQ(MoveLines(), move);
        ++i;
    }
}

KV_INSTANTIATE_ENGINES(CourseKeptByChildTest);

} // namespace
