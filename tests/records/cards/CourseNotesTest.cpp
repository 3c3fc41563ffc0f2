// The records list under the client's courses ("Записи" beside the payments): made through the
// card's page registry, it lists what the records page lists ("Только Z-записи"), follows the
// course the payments part gives it ("По счету"), and adds, opens and deletes as that page does.
#include "CardsFixture.h"

#include "records/cards/CourseNotes.h"
#include "records/cards/OrvNote.h"

#include "core/shell/ModuleNames.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

namespace {

// Client 1 has three records: 50 of type Z without a course, 51 of type J on course 40 and 52 of
// type Z on course 40. Record 51 therefore shows whether the type still counts once a course is
// chosen.
class CourseNotesTest : public TCardsTest
{
protected:
    void SetUp() override
    {
        TCardsTest::SetUp();
        AddNote(50, "2026-01-10");
        AddNote(51, "2026-01-11");
        Exec("update NOTES set NOTE_TYPE = 'J', NOTE_TITLE = 'Журнал', NOTE_ORD_NO = 40 where "
             "NOTE_NO = 51");
        AddNote(52, "2026-01-12");
        Exec("update NOTES set NOTE_TITLE = 'По курсу', NOTE_ORD_NO = 40 where NOTE_NO = 52");
        RegisterCourseNotesList();
    }
    void TearDown() override
    {
        // The page registry is global, so the maker is replaced by an empty one before the next
        // test.
        RegisterClientCardTab(CardTab::CourseRecords, {});
        TCardsTest::TearDown();
    }
    // Walks the list's own query, which is left past its last row; a test that acts on the current
    // record has to locate it afterwards.
    static QStringList Titles(TCourseNotesList& list)
    {
        QStringList out;
        TQuery& q = list.NotQuery();
        for (q.First(); !q.Eof(); q.Next())
            out << q.FieldByName(QStringLiteral("NOTE_TITLE")).AsString();
        return out;
    }
    QWidget Host;
};

TEST_P(CourseNotesTest, ListsTheClientsRecordsByTheSharedCourseFilter)
{
    QWidget* made = MakeClientCardTab(CardTab::CourseRecords, 1, true, &Host);
    // The cast shows that the registry made this very list and not some other page.
    auto* list = qobject_cast<TCourseNotesList*>(made);
    ASSERT_NE(list, nullptr);
    ICardCourseList* sub = list;
    sub->InitRefresh();
    EXPECT_EQ(Titles(*list), (QStringList{QStringLiteral("Анализ"), QStringLiteral("По курсу")}))
        << "only Z and F records, as on the records page";
    EXPECT_EQ(list->NotsL3->text(), QStringLiteral("Записи - 2"));
    // Grid columns and query fields share their numbers, so a field counts as shown when its
    // column is not hidden. Upper case evens out the spelling of names between engines.
    const auto shown = [list] {
        QStringList columns;
        for (int c = 0; c < list->NotQuery().FieldCount(); ++c)
            if (!list->NotsG3->isColumnHidden(c))
                columns << list->NotQuery().FieldName(c).toUpper();
        return columns;
    };
    EXPECT_EQ(shown(),
              (QStringList{QStringLiteral("NOTE_NO"), QStringLiteral("NOTE_DATE"),
                           QStringLiteral("NOTE_TITLE"), QStringLiteral("PER_FULL_NAME")}));

    // Setting the course is followed by a refresh each time. Course 40 leaves record 52 alone, as
    // 51 drops out by its type, and 0 lifts the condition again.
    sub->SetCourseFilter(40);
    sub->InitRefresh();
    EXPECT_EQ(Titles(*list), QStringList{QStringLiteral("По курсу")});
    sub->SetCourseFilter(0);
    sub->InitRefresh();
    EXPECT_EQ(Titles(*list).size(), 2);
}

TEST_P(CourseNotesTest, AddsOfTheFilteredCourseDeletesAndAReadOnlyCardWritesNothing)
{
    TScriptedDialogs dialogs;
    TScriptedModalRunner runner;
    {
        // The second argument is false for a read-only card. The click methods are called directly
        // as well, so a disabled button is not the only thing that holds the writing back.
        TCourseNotesList list(1, false, &Host);
        list.InitRefresh();
        EXPECT_FALSE(list.NotInsBtn3->isEnabled());
        EXPECT_FALSE(list.NotDelBtn3->isEnabled());
        EXPECT_FALSE(list.NotInsClick());
        EXPECT_FALSE(list.NotDelClick());
        EXPECT_EQ(Count("select count(*) from NOTES"), 3);
    }
    TCourseNotesList list(1, true, &Host);
    list.SetCourseFilter(40);
    list.InitRefresh();
    // The handler is queued before the click because NotInsClick runs the dialog to its end. It
    // finds the course already filled in from the filter, types a title and presses OK.
    runner.Queue([&](QDialog* d) {
        auto* f = qobject_cast<TOrvNoteForm*>(d);
        EXPECT_EQ(f->OrdE->text(), QStringLiteral("40"));
        TypeText(f->TitleE, QStringLiteral("Из платежей"));
        f->OKBtn->click();
        return -1;
    });
    EXPECT_TRUE(list.NotInsClick());
    EXPECT_EQ(Number("select NOTE_ORD_NO from NOTES where NOTE_TITLE = 'Из платежей'"), 40);
    EXPECT_EQ(Number("select NOTE_PER_NO from NOTES where NOTE_TITLE = 'Из платежей'"), 1);
    EXPECT_TRUE(Titles(list).contains(QStringLiteral("Из платежей")));

    // Titles has moved the query to its end, so the record to delete is made current again.
    ASSERT_TRUE(list.NotQuery().Locate(QStringLiteral("NOTE_NO"), 52));
    dialogs.QueueAnswer(QMessageBox::Yes);
    EXPECT_TRUE(list.NotDelClick());
    EXPECT_EQ(Count("select count(*) from NOTES where NOTE_NO = 52"), 0);
    EXPECT_FALSE(Titles(list).contains(QStringLiteral("По курсу")));
}

// Parameterised tests run only once they are instantiated.
KV_INSTANTIATE_ENGINES(CourseNotesTest);

} // namespace
