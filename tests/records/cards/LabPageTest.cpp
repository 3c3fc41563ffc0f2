#include "CardsFixture.h"

#include "core/lib/LibPickers.h"
#include "core/lib/UdiData.h"
#include "core/report/ExcelLib.h"
#include "core/shell/UserRights.h"
#include "records/cards/LabPage.h"
#include "records/cards/NotesPrint.h"
#include "records/cards/OrvNote.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTextEdit>

namespace {

TEST(NotesListSql, ConditionsFollowTheState)
{
    struct TCase
    {
        const char* Name;
        TNotesListState State;
        QStringList Present;
        QStringList Absent;
    };
    TNotesListState base;
    base.PerNo = 1;
    TNotesListState exams = base;
    exams.ExamsPage = true;
    exams.LabNo = 7;
    TNotesListState all = base;
    all.OnlyZ = false;
    TNotesListState byDoc = base;
    byDoc.ByDoc = true;
    byDoc.DocNo = 2;
    TNotesListState byOrd = base;
    byOrd.ByOrd = true;
    byOrd.OrdNo = 40;
    TNotesListState byOrdNone = base;
    byOrdNone.ByOrd = true;
    TNotesListState badOrder = base;
    badOrder.Order = QStringLiteral("NOTE_DATE; drop table NOTES");
    const TCase cases[] = {
        {"only Z and F",
         base,
         {"NOTE_TYPE in ('Z', 'F')", "order by NOTE_CODE, NOTE_DATE"},
         {"NOTE_LAB_NO"}},
        {"examination", exams, {"NOTE_LAB_NO = :LabNo"}, {"NOTE_TYPE in"}},
        {"every kind", all, {}, {"NOTE_TYPE in"}},
        {"specialist", byDoc, {"NOTE_DOC_NO = :DocNo"}, {}},
        {"course", byOrd, {"NOTE_ORD_NO = :OrdNo"}, {}},
        {"no course selected", byOrdNone, {}, {"NOTE_ORD_NO"}},
        {"unknown order", badOrder, {"order by NOTE_CODE, NOTE_DATE"}, {"drop"}},
    };
    for (const TCase& c : cases) {
        const TSqlText t = NotesListSql(c.State);
        for (const QString& p : c.Present)
            EXPECT_TRUE(t.Sql.contains(p)) << c.Name << ": " << p.toStdString();
        for (const QString& a : c.Absent)
            EXPECT_FALSE(t.Sql.contains(a)) << c.Name << ": " << a.toStdString();
    }
    EXPECT_EQ(NotesListSql(byDoc).Params.value(QStringLiteral("DocNo")).toDouble(), 2);
}

class LabPageTest : public TCardsTest
{
protected:
    void SetUp() override
    {
        TCardsTest::SetUp();
        AddNote(50, "2026-01-10");
        AddValues(50);
        AddNote(51, "2026-01-11");
        Exec("update NOTES set NOTE_TYPE = 'J', NOTE_TITLE = 'Журнал' where NOTE_NO = 51");
        AddNote(52, "2026-01-12");
        Exec("update NOTES set NOTE_TITLE = 'Обследование', NOTE_LAB_NO = 7 where NOTE_NO = 52");
        AddValues(52);
        Exec("insert into LABORATORY (LAB_NO, LAB_PAT_NO, LAB_NAME, LAB_DATE) values (7, 1, "
             "'Диспансеризация', :D)",
             {{"D", QDateTime(QDate(2026, 1, 12), {})}});
        Exec("update ORDPAS set OPA_PAS_OD = 7 where OPA_NOTE_NO = 50 and OPA_PAS_NO = 12");
    }
    void TearDown() override
    {
        SetUserFunctionChecker(nullptr);
        TCardsTest::TearDown();
    }
    static QStringList Titles(TPerLabPage& page)
    {
        QStringList out;
        TQuery& q = page.NotQuery();
        for (q.First(); !q.Eof(); q.Next())
            out << q.FieldByName(QStringLiteral("NOTE_TITLE")).AsString();
        return out;
    }
};

TEST_P(LabPageTest, ListsRecordsExaminationsAndValues)
{
    TPerLabPage page(1, true);
    page.show();
    EXPECT_EQ(Titles(page),
              (QStringList{QStringLiteral("Анализ"), QStringLiteral("Обследование")}));
    page.OnlyZCB->click();
    EXPECT_EQ(Titles(page).size(), 3);
    ASSERT_TRUE(page.NotQuery().Locate(QStringLiteral("NOTE_NO"), 50));
    EXPECT_EQ(page.OpaQuery().RecordCount(), 5);
    EXPECT_EQ(page.OpaL->text(), QStringLiteral("Параметрическая форма - 5"));
    page.NotsPC->setCurrentIndex(1);
    EXPECT_EQ(Titles(page), QStringList{QStringLiteral("Обследование")});
    EXPECT_EQ(page.LabsL->text(), QStringLiteral("Обследования - 1"));

    page.NotsPC->setCurrentIndex(0);
    const QString text = NotesListText(page.NotQuery(), QStringLiteral("Записи - Смирнов Иван"));
    EXPECT_TRUE(text.contains(QStringLiteral("Записи - Смирнов Иван")));
    EXPECT_TRUE(text.contains(QStringLiteral("Журнал")));
    EXPECT_TRUE(text.contains(QStringLiteral("Доктор Айболит")));
}

TEST_P(LabPageTest, DeletesRunWholeAndAReadOnlyCardWritesNothing)
{
    TScriptedDialogs dialogs;
    {
        TPerLabPage page(1, false);
        page.show();
        EXPECT_FALSE(page.TxtBtn->isEnabled());
        EXPECT_FALSE(page.NotDelClick());
        EXPECT_FALSE(page.NotInsClick(QStringLiteral("Txt")));
        EXPECT_EQ(Count("select count(*) from NOTES"), 3);
    }
    TPerLabPage page(1, true);
    page.show();
    ASSERT_TRUE(page.NotQuery().Locate(QStringLiteral("NOTE_NO"), 50));
    dialogs.QueueAnswer(QMessageBox::Yes);
    EXPECT_TRUE(page.NotDelClick());
    EXPECT_EQ(Count("select count(*) from NOTES where NOTE_NO = 50"), 0);
    EXPECT_EQ(Count("select count(*) from ORDPAS where OPA_NOTE_NO = 50"), 0);

    page.NotsPC->setCurrentIndex(1);
    dialogs.QueueAnswer(QMessageBox::Yes);
    EXPECT_TRUE(page.LabDelClick());
    EXPECT_EQ(Count("select count(*) from LABORATORY"), 0);
    EXPECT_EQ(Count("select count(*) from NOTES where NOTE_NO = 52"), 0);
    EXPECT_EQ(Count("select count(*) from ORDPAS where OPA_NOTE_NO = 52"), 0);
    EXPECT_EQ(Count("select count(*) from NOTES where NOTE_NO = 51"), 1);
}

TEST_P(LabPageTest, BackdatedRecordsAreNotDeletedUnderRight100084)
{
    TScriptedDialogs dialogs;
    SetUserFunctionChecker([](int right) { return right == 100084; });
    TPerLabPage page(1, true);
    page.show();
    ASSERT_TRUE(page.NotQuery().Locate(QStringLiteral("NOTE_NO"), 50));
    EXPECT_FALSE(page.NotDelClick());
    EXPECT_EQ(Count("select count(*) from NOTES where NOTE_NO = 50"), 1);
}

TEST_P(LabPageTest, AddsAnEntryOfTheRequestedViewThroughTheEditor)
{
    TScriptedDialogs dialogs;
    TScriptedModalRunner runner;
    TPerLabPage page(1, true);
    page.show();
    runner.Queue([&](QDialog* d) {
        auto* f = qobject_cast<TOrvNoteForm*>(d);
        EXPECT_TRUE(f->TableCB->isChecked());
        EXPECT_FALSE(f->TextCB->isChecked());
        TypeText(f->TitleE, QStringLiteral("Новая запись"));
        f->OKBtn->click();
        return -1;
    });
    EXPECT_TRUE(page.NotInsClick(QStringLiteral("Tab")));
    EXPECT_TRUE(Titles(page).contains(QStringLiteral("Новая запись")));
    EXPECT_EQ(Number("select NOTE_VIEW from NOTES where NOTE_TITLE = 'Новая запись'"), 2);
    EXPECT_EQ(Number("select NOTE_PER_NO from NOTES where NOTE_TITLE = 'Новая запись'"), 1);
}

// The specialist filter takes the current record's specialist from the list and ticks the boxes
// of both records grids; the examinations sort by a title click, either way; "По счету" follows
// the course chosen on the courses page, and a new record takes that course.
TEST_P(LabPageTest, FiltersBySpecialistAndCourseAndSortsExaminations)
{
    TScriptedDialogs dialogs;
    TScriptedModalRunner runner;
    Exec("insert into PERSONS (PER_NO, PER_FULL_NAME, PER_LAS_NAME, PER_CLIENT) values (3, "
         "'Доктор Пилюлькин', 'Пилюлькин', 'Персонал')");
    Exec("update NOTES set NOTE_DOC_NO = 3, NOTE_ORD_NO = 40 where NOTE_NO = 52");
    Exec("insert into LABORATORY (LAB_NO, LAB_PAT_NO, LAB_NAME, LAB_DATE) values (8, 1, "
         "'Анализы', :D)",
         {{"D", QDateTime(QDate(2026, 1, 1), {})}});
    TPerLabPage page(1, true);
    double course = 0;
    page.CurrentCourse = [&course] { return course; };
    page.show();
    ASSERT_TRUE(page.NotQuery().Locate(QStringLiteral("NOTE_NO"), 52));
    EXPECT_TRUE(page.ByDocFromListClick());
    EXPECT_TRUE(page.ByDocCB->isChecked());
    EXPECT_TRUE(page.ByDocCB2->isChecked());
    EXPECT_EQ(page.NotDocE->text(), QStringLiteral("Доктор Пилюлькин"));
    EXPECT_EQ(Titles(page), QStringList{QStringLiteral("Обследование")});
    page.ByDocCB->click(); // the other box still filters
    EXPECT_EQ(Titles(page), QStringList{QStringLiteral("Обследование")});
    page.ByDocCB2->click();
    EXPECT_EQ(Titles(page).size(), 2);

    // Examinations by the title clicked, then turned round.
    const auto labNames = [&page] {
        QStringList names;
        for (page.LabQuery().First(); !page.LabQuery().Eof(); page.LabQuery().Next())
            names << page.LabQuery().FieldByName(QStringLiteral("LAB_NAME")).AsString();
        return names;
    };
    EXPECT_EQ(labNames(),
              (QStringList{QStringLiteral("Диспансеризация"), QStringLiteral("Анализы")}));
    const int nameColumn = page.LabQuery().FindFieldIndex(QStringLiteral("LAB_NAME"));
    page.LabsG->horizontalHeader()->sectionClicked(nameColumn);
    EXPECT_EQ(labNames(),
              (QStringList{QStringLiteral("Анализы"), QStringLiteral("Диспансеризация")}));
    page.LabsG->horizontalHeader()->sectionClicked(nameColumn);
    EXPECT_EQ(labNames(),
              (QStringList{QStringLiteral("Диспансеризация"), QStringLiteral("Анализы")}));

    // "По счету" follows the course chosen.
    page.ByOrdCB1->click();
    EXPECT_EQ(Titles(page).size(), 2); // no course chosen yet: no condition
    course = 40;
    page.CourseChanged();
    EXPECT_EQ(Titles(page), QStringList{QStringLiteral("Обследование")});
    runner.Queue([&](QDialog* d) {
        auto* f = qobject_cast<TOrvNoteForm*>(d);
        EXPECT_EQ(f->OrdE->text(), QStringLiteral("40"));
        TypeText(f->TitleE, QStringLiteral("По счету"));
        f->OKBtn->click();
        return -1;
    });
    EXPECT_TRUE(page.NotInsClick(QStringLiteral("Txt")));
    EXPECT_EQ(Number("select NOTE_ORD_NO from NOTES where NOTE_TITLE = 'По счету'"), 40);
    EXPECT_EQ(Titles(page).size(), 2);
    // Back on the page after another course was chosen on the courses page: the list follows.
    page.hide();
    course = 41;
    page.show();
    EXPECT_TRUE(Titles(page).isEmpty());
    page.hide();
    course = 40;
    page.show();
    EXPECT_EQ(Titles(page).size(), 2);
}

TEST_P(LabPageTest, FillsTheTableFromAFormAndImportsAWorkbook)
{
    TScriptedDialogs dialogs;
    TPerLabPage page(1, true);
    page.show();
    page.OnlyZCB->click();
    ASSERT_TRUE(page.NotQuery().Locate(QStringLiteral("NOTE_NO"), 51)); // no values yet

    class TPli : public ILibPickers
    {
    public:
        TPli() { FPrevious = SetLibPickers(this); }
        ~TPli() override { SetLibPickers(FPrevious); }
        TLibPickResult Pick(const TLibPickRequest&) override
        {
            TLibPickResult r;
            r.Ok = true;
            r.Values = {{QStringLiteral("PLI_NO"), 1}};
            return r;
        }

    private:
        ILibPickers* FPrevious;
    } pickers;
    dialogs.QueueAnswer(QMessageBox::Yes);
    ASSERT_TRUE(page.PliSelClick());
    EXPECT_EQ(page.OpaQuery().RecordCount(), 5);
    EXPECT_EQ(Count("select count(*) from ORDPAS where OPA_NOTE_NO = 51"), 5);

    QTemporaryDir dir;
    const QString book = dir.filePath(QStringLiteral("results.xlsx"));
    {
        TExcelSheet xlsx;
        xlsx.SetCell(2, 1, QStringLiteral("12,5*")); // the string value
        xlsx.SetCell(3, 2, 4.25);                    // Гемоглобин
        ASSERT_TRUE(xlsx.Save(book, QStringLiteral("Sheet1")));
    }
    dialogs.QueueAnswer(QMessageBox::Yes);
    ASSERT_TRUE(page.ImpExcelClick(book));
    EXPECT_EQ(Str("select OPA_PAS_TEXT from ORDPAS where OPA_NOTE_NO = 51 and OPA_PAS_NO = 10"),
              QStringLiteral("12.5"));
    EXPECT_DOUBLE_EQ(
        Number("select OPA_PAS_OD from ORDPAS where OPA_NOTE_NO = 51 and OPA_PAS_NO = 12"), 4.25);
}

KV_INSTANTIATE_ENGINES(LabPageTest);

} // namespace
