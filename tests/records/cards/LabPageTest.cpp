/*
 * Checks the records page of a patient's card at two levels: the SQL that a list state gives,
 * without a database, and the live page over three notes and one examination. On the page one
 * query, NotQuery, serves both sub-pages, and its current row decides which values are listed and
 * which record the commands work on, so tests locate a row before they act. Editors and questions
 * are answered by handlers and answers queued beforehand. The user right checker, the pickers and
 * ProfileCode are shared by the whole process, and whatever a test changes there is put back.
 */
#include "CardsFixture.h"

#include "core/lib/LibPickers.h"
#include "core/lib/UdiData.h"
#include "core/report/ExcelLib.h"
#include "core/shell/UserRights.h"
#include "records/cards/CourseNotes.h"
#include "records/cards/LabPage.h"
#include "records/cards/NotesPrint.h"
#include "records/cards/OrvNote.h"

#include <QAction>

#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTextEdit>

#include <functional>

namespace {

// Works on the SQL text alone. Each case names fragments that must appear and fragments that must
// not, so a new condition in the query needs a case for both its on and its off state.
TEST(NotesListSql, ConditionsFollowTheState)
{
    struct TCase
    {
        const char* Name;
        TNotesListState State;
        QStringList Present;
        QStringList Absent;
    };
    // The remaining fields keep their defaults; OnlyZ is on among them, as the first case expects
    // the NOTE_TYPE condition without setting it.
    TNotesListState base;
    base.PerNo = 1;
    // OnlyZ is still on here, yet the type condition must go: an examination lists its records of
    // every type.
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
    // ByOrd is ticked but OrdNo stays unset. The condition is then left out altogether, so the
    // list is not emptied by a comparison with no course.
    TNotesListState byOrdNone = base;
    byOrdNone.ByOrd = true;
    // The order is text that goes into the statement and cannot be bound as a parameter, so an
    // unknown one must be replaced by the default order.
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
    // The text holds just the placeholder :DocNo; the number 2 travels separately in Params.
    EXPECT_EQ(NotesListSql(byDoc).Params.value(QStringLiteral("DocNo")).toDouble(), 2);
}

class LabPageTest : public TCardsTest
{
protected:
    // Note 50 is an ordinary record with values, 51 a journal entry of type J without values, and
    // 52 belongs to examination 7. The counts in the tests follow from this: 2 records with the Z
    // and F filter (50 and 52), 3 without it, and 1 under the examination (52).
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
        // Done here and not at the end of the test that sets the checker, because a failed ASSERT
        // leaves the test early and later tests would inherit the right.
        SetUserFunctionChecker(nullptr);
        TCardsTest::TearDown();
    }
    // Walks the page's own query and leaves it past the last row, so a test that needs a current
    // record has to call Locate afterwards.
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
    // The item starts ticked; the trigger unticks it and the journal entry 51 joins the list.
    page.OnlyZItem->trigger();
    EXPECT_EQ(Titles(page).size(), 3);
    // Moving the records query to note 50 is enough to make the values query and its caption
    // follow.
    ASSERT_TRUE(page.NotQuery().Locate(QStringLiteral("NOTE_NO"), 50));
    EXPECT_EQ(page.OpaQuery().RecordCount(), 5);
    EXPECT_EQ(page.OpaL->text(), QStringLiteral("Параметрическая форма - 5"));
    // The same NotQuery now lists the records of the current examination, which leaves note 52
    // alone.
    page.NotsPC->setCurrentIndex(1);
    EXPECT_EQ(Titles(page), QStringList{QStringLiteral("Обследование")});
    EXPECT_EQ(page.LabsL->text(), QStringLiteral("Обследования - 1"));

    page.NotsPC->setCurrentIndex(0);
    // The Z and F filter is still off from above, which is why the printed text holds the journal
    // entry too.
    const QString text = NotesListText(page.NotQuery(), QStringLiteral("Записи - Смирнов Иван"));
    EXPECT_TRUE(text.contains(QStringLiteral("Записи - Смирнов Иван")));
    EXPECT_TRUE(text.contains(QStringLiteral("Журнал")));
    EXPECT_TRUE(text.contains(QStringLiteral("Доктор Айболит")));
}

TEST_P(LabPageTest, DeletesRunWholeAndAReadOnlyCardWritesNothing)
{
    TScriptedDialogs dialogs;
    {
        // The second argument false opens the card read-only. The block destroys this page before
        // the writable one is opened for the same patient.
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
    // The note and its rows in ORDPAS must go together, or values would remain that belong to no
    // record.
    EXPECT_EQ(Count("select count(*) from NOTES where NOTE_NO = 50"), 0);
    EXPECT_EQ(Count("select count(*) from ORDPAS where OPA_NOTE_NO = 50"), 0);

    page.NotsPC->setCurrentIndex(1);
    dialogs.QueueAnswer(QMessageBox::Yes);
    // Deleting the examination takes three tables along: LABORATORY row 7, note 52 and the values
    // of 52. Note 51 belongs to no examination and has to stay.
    EXPECT_TRUE(page.LabDelClick());
    EXPECT_EQ(Count("select count(*) from LABORATORY"), 0);
    EXPECT_EQ(Count("select count(*) from NOTES where NOTE_NO = 52"), 0);
    EXPECT_EQ(Count("select count(*) from ORDPAS where OPA_NOTE_NO = 52"), 0);
    EXPECT_EQ(Count("select count(*) from NOTES where NOTE_NO = 51"), 1);
}

// Right 100084: a back-dated record and its values are closed to every change from the page,
// the change of a value included; each refusal is said, and no editor opens.
TEST_P(LabPageTest, BackdatedRecordsAreNotChangedUnderRight100084)
{
    TScriptedDialogs dialogs;
    TScriptedModalRunner runner;
    // Holding this right restricts the user: true closes back-dated records. All other rights are
    // answered with false.
    SetUserFunctionChecker([](int right) { return right == 100084; });
    TPerLabPage page(1, true);
    page.show();
    ASSERT_TRUE(page.NotQuery().Locate(QStringLiteral("NOTE_NO"), 50));
    // With an empty table the commands could return false merely for want of a value to change.
    ASSERT_FALSE(page.OpaQuery().IsEmpty());
    EXPECT_FALSE(page.NotDelClick());
    EXPECT_EQ(Count("select count(*) from NOTES where NOTE_NO = 50"), 1);
    // std::function lets lambdas of different types share one table; they hold the page by
    // reference and run while it is alive.
    const struct
    {
        const char* Command;
        std::function<bool()> Click;
    } commands[] = {
        {"add", [&] { return page.OpaInsClick(); }},
        {"change", [&] { return page.OpaUpdClick(); }},
        {"delete", [&] { return page.OpaDelClick(); }},
        {"fill", [&] { return page.PliSelClick(); }},
    };
    for (const auto& c : commands) {
        SCOPED_TRACE(c.Command);
        // Counting before and after shows that each command gives exactly one message, and the
        // ASSERT makes sure there is a text for last() to read.
        const int shown = dialogs.ShownTexts().size();
        EXPECT_FALSE(c.Click());
        ASSERT_EQ(dialogs.ShownTexts().size(), shown + 1);
        EXPECT_EQ(dialogs.ShownTexts().last(),
                  QStringLiteral("Запрет редактировать данные задним числом."));
    }
    // A click on a value opens it as the change button does: refused the same way.
    const int shown = dialogs.ShownTexts().size();
    // Emits the grid's signal directly, for the first row and second column, with no mouse event
    // needed.
    page.OpaG->clicked(page.OpaG->model()->index(0, 1));
    EXPECT_EQ(dialogs.ShownTexts().size(), shown + 1);
    // Covers the whole test: neither the commands nor the click on the value may have opened a
    // modal window.
    EXPECT_EQ(runner.Shown(), 0);
    EXPECT_EQ(Count("select count(*) from ORDPAS where OPA_NOTE_NO = 50"), 5);
}

TEST_P(LabPageTest, AddsAnEntryOfTheRequestedViewThroughTheEditor)
{
    TScriptedDialogs dialogs;
    TScriptedModalRunner runner;
    TPerLabPage page(1, true);
    page.show();
    // The handler runs inside NotInsClick, while the editor is open. The click on OK ends the
    // dialog by the editor's own path, so the handler returns -1 and not a dialog code.
    runner.Queue([&](QDialog* d) {
        auto* f = qobject_cast<TOrvNoteForm*>(d);
        EXPECT_TRUE(f->TableCB->isChecked());
        EXPECT_FALSE(f->TextCB->isChecked());
        TypeText(f->TitleE, QStringLiteral("Новая запись"));
        f->OKBtn->click();
        return -1;
    });
    // "Tab" asks for the table view: the editor opens with the table box ticked, and the note is
    // stored with NOTE_VIEW 2.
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
    // Only note 52 gets specialist 3 and course 40, so either filter alone narrows the list from
    // two records to this one.
    Exec("update NOTES set NOTE_DOC_NO = 3, NOTE_ORD_NO = 40 where NOTE_NO = 52");
    // Examination 8 is older than 7 but comes first by name, so the order by date and the order by
    // name differ and a click on the title shows.
    Exec("insert into LABORATORY (LAB_NO, LAB_PAT_NO, LAB_NAME, LAB_DATE) values (8, 1, "
         "'Анализы', :D)",
         {{"D", QDateTime(QDate(2026, 1, 1), {})}});
    TPerLabPage page(1, true);
    double course = 0;
    // Stands in for the courses page: the lambda reads the variable by reference, so assigning to
    // course changes what the page gets at its next question. Zero means that no course is chosen.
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
    // The filter holds as long as either box is ticked; with both off the list is back to 2.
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
    // The header signal takes a column number, and the field's index in the query serves as that
    // column.
    const int nameColumn = page.LabQuery().FindFieldIndex(QStringLiteral("LAB_NAME"));
    page.LabsG->horizontalHeader()->sectionClicked(nameColumn);
    EXPECT_EQ(labNames(),
              (QStringList{QStringLiteral("Анализы"), QStringLiteral("Диспансеризация")}));
    // A second click on the same title reverses the order. Here that happens to equal the opening
    // order, which is newest first: 12 January before 1 January.
    page.LabsG->horizontalHeader()->sectionClicked(nameColumn);
    EXPECT_EQ(labNames(),
              (QStringList{QStringLiteral("Диспансеризация"), QStringLiteral("Анализы")}));

    // "По счету" follows the course chosen.
    page.ByOrdCB1->click();
    EXPECT_EQ(Titles(page).size(), 2); // no course chosen yet: no condition
    course = 40;
    // While the page is shown, a new value in the variable is not noticed by itself; this call
    // makes the page ask again.
    page.CourseChanged();
    EXPECT_EQ(Titles(page), QStringList{QStringLiteral("Обследование")});
    runner.Queue([&](QDialog* d) {
        auto* f = qobject_cast<TOrvNoteForm*>(d);
        // The editor must open with the course already filled in, as the test types the title
        // alone.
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
    // CourseChanged() is not called this time: show() has to ask for the course itself. Course 41
    // has no records, and going back to 40 brings both again.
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
    // Note 51 is of type J and is listed only with the filter off; otherwise Locate would not find
    // it.
    page.OnlyZItem->trigger();
    ASSERT_TRUE(page.NotQuery().Locate(QStringLiteral("NOTE_NO"), 51)); // no values yet
    // The import waits for a table filled from a form.
    QAction* import = page.OpaG->findChild<QAction*>(QStringLiteral("ImpExcelItem"));
    ASSERT_NE(import, nullptr);
    // The button, the menu item and the direct call must all refuse, since the import only has
    // rows to write to once a form has made them.
    EXPECT_FALSE(page.ImpExcelBtn->isEnabled());
    EXPECT_FALSE(import->isEnabled());
    EXPECT_FALSE(page.ImpExcelClick(QStringLiteral("/nonexistent.xlsx")));

    // Answers every pick with form 1. The constructor installs it and the destructor puts the
    // previous pickers back, so leaving the test early through an ASSERT restores them too.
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
    // Filling from form 1 gives note 51 five values, and this alone opens the import: no reload or
    // new selection is made in between.
    EXPECT_TRUE(page.ImpExcelBtn->isEnabled());
    EXPECT_TRUE(import->isEnabled());
    EXPECT_EQ(page.OpaQuery().RecordCount(), 5);
    EXPECT_EQ(Count("select count(*) from ORDPAS where OPA_NOTE_NO = 51"), 5);

    QTemporaryDir dir;
    const QString book = dir.filePath(QStringLiteral("results.xlsx"));
    {
        // The block closes the sheet before the page opens the same workbook.
        TExcelSheet xlsx;
        xlsx.SetCell(2, 1, QStringLiteral("12,5*")); // the string value
        xlsx.SetCell(3, 2, 4.25);                    // Гемоглобин
        ASSERT_TRUE(xlsx.Save(book, QStringLiteral("Sheet1")));
    }
    dialogs.QueueAnswer(QMessageBox::Yes);
    ASSERT_TRUE(page.ImpExcelClick(book));
    // The text "12,5*" arrives as "12.5": the comma becomes a point and the star is dropped. The
    // numeric cell goes to OPA_PAS_OD unchanged.
    EXPECT_EQ(Str("select OPA_PAS_TEXT from ORDPAS where OPA_NOTE_NO = 51 and OPA_PAS_NO = 10"),
              QStringLiteral("12.5"));
    EXPECT_DOUBLE_EQ(
        Number("select OPA_PAS_OD from ORDPAS where OPA_NOTE_NO = 51 and OPA_PAS_NO = 12"), 4.25);
}

// The records page in each edition: the words and order of its two sub-pages, which of them is
// shown first, and the captions of its panels and of the records list under the courses.
TEST_P(LabPageTest, EachEditionItsSubPagesAndPanels)
{
    // The numbers in the captions come from SetUp: one examination, and two listed records, 50 and
    // 52. KARVSTAFF opens on the examination's sub-page, where just note 52 is listed, hence
    // "Записи - 1".
    const struct
    {
        const char* Code;
        QStringList Tabs; // in their order
        const char* Active;
        const char* Exams;
        const char* Records;
        const char* ByCourse;
    } cases[] = {
        {"KARVSTAFF", {"Дела", "Документы"}, "Дела", "Дела - 1", "Записи - 1", "По счету"},
        {"KARVSALE", {"Формы", "Записи"}, "Записи", "Формы - 1", "Свойства - 2", "По счету"},
        {"KARVFOOD", {"Формы", "Записи"}, "Записи", "Формы - 1", "Свойства - 2", "По счету"},
        {"KARVWARE", {"Формы", "Записи"}, "Записи", "Формы - 1", "Свойства - 2", "По счету"},
        {"KARVHOME",
         {"Записи и обследования", "Комплексные обследования"},
         "Записи и обследования",
         "Формы и параметры - 1",
         "Личное дело - 2",
         "По счету"},
        {"KARVELIN",
         {"Записи и обследования", "Комплексные обследования"},
         "Записи и обследования",
         "Комплексные обследования - 1",
         "Записи и обследования - 2",
         "По лечению"},
        {"KARVDENT",
         {"Записи и обследования", "Комплексные обследования"},
         "Записи и обследования",
         "Комплексные обследования - 1",
         "Записи и обследования - 2",
         "По лечению"},
        {"KARVSPORT",
         {"Записи и обследования", "Комплексные обследования"},
         "Записи и обследования",
         "Комплексные обследования - 1",
         "Записи и обследования - 2",
         "По счету"},
        {"", // any other code: the page's own words
         {"Записи и обследования", "Комплексные обследования"},
         "Записи и обследования",
         "Обследования - 1",
         "Записи - 2",
         "По счету"},
    };
    // The loop uses EXPECT alone, which lets the test reach its last line; an ASSERT that failed
    // would leave the edition changed for the tests after it.
    const QString saved = ProfileCode;
    QWidget host;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Code);
        // Has to be set before the page is built, so that a new page is made for each edition.
        ProfileCode = QLatin1String(c.Code);
        TPerLabPage page(1, true);
        page.show();
        QStringList tabs;
        for (int i = 0; i < page.NotsPC->count(); ++i)
            tabs << page.NotsPC->tabText(i);
        EXPECT_EQ(tabs, c.Tabs);
        EXPECT_EQ(page.NotsPC->tabText(page.NotsPC->currentIndex()), QString::fromUtf8(c.Active));
        EXPECT_EQ(page.LabsL->text(), QString::fromUtf8(c.Exams));
        EXPECT_EQ(page.NotsL->text(), QString::fromUtf8(c.Records));
        EXPECT_EQ(page.ByOrdCB1->text(), QString::fromUtf8(c.ByCourse));
        // The list is the one of the sub-page shown: the examination's records under "Дела".
        EXPECT_EQ(Titles(page).size(), QLatin1String(c.Code) == u"KARVSTAFF" ? 1 : 2);
        TCourseNotesList underCourses(1, true, &host);
        underCourses.InitRefresh();
        // Only the words before " - " are compared, "Свойства" of "Свойства - 2" for instance,
        // because the list under the courses has a count of its own.
        EXPECT_EQ(underCourses.NotsL3->text().section(QStringLiteral(" - "), 0, 0),
                  QString::fromUtf8(c.Records).section(QStringLiteral(" - "), 0, 0));
    }
    ProfileCode = saved;
}

// The two records grids show their own columns: the records page's the record's number, date,
// title and specialist; the examination's the parameter, its value, the specialist, the date, the
// number and the parameter's code. The records list's pop-up menu carries "Только Z-записи".
TEST_P(LabPageTest, EachRecordsGridItsColumnsAndTheMenuItsFilter)
{
    TPerLabPage page(1, true);
    page.show();
    // Goes through the columns in the order seen on screen and skips the hidden ones, so a moved,
    // hidden or added column fails the comparison.
    const auto titles = [](QTableView* g) {
        QStringList out;
        QHeaderView* h = g->horizontalHeader();
        for (int v = 0; v < h->count(); ++v)
            if (!h->isSectionHidden(h->logicalIndex(v)))
                out << g->model()->headerData(h->logicalIndex(v), Qt::Horizontal).toString();
        return out;
    };
    EXPECT_EQ(titles(page.NotsG1),
              (QStringList{"ID", "Дата", "Титул записи", "Специалист"}));
    page.NotsPC->setCurrentIndex(1);
    EXPECT_EQ(titles(page.NotsG2),
              (QStringList{"Параметр", "Значение", "Специалист", "Дата", "ID", "Код"}));
    // A row chosen in the examination's grid is the record its commands work on.
    ASSERT_EQ(page.NotQuery().RecordCount(), 1);
    page.NotsPC->setCurrentIndex(0);
    // The type filter has no effect on an examination's records, so its item belongs to the first
    // grid's menu alone.
    EXPECT_TRUE(page.NotsG1->actions().contains(page.OnlyZItem));
    EXPECT_FALSE(page.NotsG2->actions().contains(page.OnlyZItem));
    EXPECT_TRUE(page.OnlyZItem->isCheckable());
    EXPECT_TRUE(page.OnlyZItem->isChecked());
    EXPECT_EQ(Titles(page).size(), 2);
    page.OnlyZItem->trigger();
    EXPECT_EQ(Titles(page).size(), 3);
    // The filter exists as a menu item only; a check box beside it would be a second state to keep
    // in step.
    EXPECT_EQ(page.findChildren<QCheckBox*>(QStringLiteral("OnlyZCB")).size(), 0);
    // Every item of the menus is there with its button.
    for (const char* name : {"NotInsItem", "NotUpdItem", "NotDelItem", "ByDocListItem",
                             "RefreshNotItem", "PrintNotesItem", "PreviewItem", "PrintNoteItem"})
        EXPECT_NE(page.NotsG1->findChild<QAction*>(QLatin1String(name)), nullptr) << name;
    // The actions are looked up by object name among the children of their grid, so renaming one
    // or giving it another parent breaks this check.
    for (const char* name : {"LabInsItem", "LabUpdItem", "LabDelItem", "PrintLabItem"})
        EXPECT_NE(page.LabsG->findChild<QAction*>(QLatin1String(name)), nullptr) << name;
}

// Supplies the parameters for the TEST_P bodies above; the plain TEST of the SQL text does not
// depend on it.
KV_INSTANTIATE_ENGINES(LabPageTest);

} // namespace
