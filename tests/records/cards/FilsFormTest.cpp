/*
 * Drives the file storage form the way a user would, against the test database, and checks each
 * action twice: on the form's labels and list, and by counting rows in the tables. One test
 * carries its state on from import to registration, filtering and deletion, so its steps depend on
 * their order. The others take the period calendars and the classification on rows they add
 * themselves. Answers and picked dates are queued before the click that opens the dialog, because
 * that click returns only after the dialog has closed.
 */
#include "CardsFixture.h"

#include "core/ui/ModalRunner.h"
#include "core/ui/PickDate.h"
#include "records/storage/FilsForm.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QGridLayout>
#include <QFile>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>

namespace {

class FilsFormTest : public TCardsTest
{
protected:
    // The folder must exist already, as QFile creates none. A failed ASSERT leaves only this
    // helper; the calling test is marked failed but runs on.
    static void Write(const QString& path, const QByteArray& data)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
};

TEST_P(FilsFormTest, ImportRegisterAndDeleteThroughTheWindow)
{
    TScriptedDialogs dialogs;
    QTemporaryDir source;
    ASSERT_TRUE(QDir(source.path()).mkpath(QStringLiteral("Smith")));
    Write(source.filePath(QStringLiteral("Smith/scan1.pdf")), "%PDF-1.4 one");
    Write(source.filePath(QStringLiteral("notes.rtf")), "{\\rtf1\\ansi Заметка\\par}");
    TFilsForm form;
    form.PeriodCB->setChecked(false);
    dialogs.QueueAnswer(QMessageBox::Yes);
    const TImportResult imported = form.ImportFolderClick(source.path());
    // One file lies in the subfolder Smith and one at the top, so 2 means that the import goes
    // down into subfolders.
    EXPECT_EQ(imported.Stored, 2);
    EXPECT_EQ(form.FilsL->text(), QStringLiteral("Хранилище данных - 2"));

    // Importing again stores nothing twice.
    dialogs.QueueAnswer(QMessageBox::Yes);
    EXPECT_EQ(form.ImportFolderClick(source.path()).Stored, 0);
    EXPECT_EQ(Count("select count(*) from FILES"), 2);

    // Register all (Ctrl+A of the popup menu), then a second registration makes nothing.
    QAction* selectAll = form.FilG->findChild<QAction*>(QStringLiteral("SelectAllItem"));
    ASSERT_NE(selectAll, nullptr);
    selectAll->trigger();
    EXPECT_EQ(form.FilG->selectionModel()->selectedRows().size(), 2);
    dialogs.QueueAnswer(QMessageBox::Yes);
    EXPECT_EQ(form.RegisterClick(), 2);
    EXPECT_EQ(Count("select count(*) from NOTES where NOTE_TYPE = 'F'"), 2);
    // Selecting again makes sure that the 0 below comes from files already registered and not from
    // an empty selection.
    form.FilG->selectAll();
    dialogs.QueueAnswer(QMessageBox::Yes);
    EXPECT_EQ(form.RegisterClick(), 0);

    // The name filter; an ID that is no number lists nothing and says so.
    form.NameCB->setChecked(true);
    // Lower case "smith" has to find "Smith/scan1.pdf", while notes.rtf drops out: 2 rows become
    // 1.
    form.NameE->setText(QStringLiteral("smith"));
    form.InitRefreshFil();
    EXPECT_EQ(form.FilQuery().RecordCount(), 1);
    form.IdCB->setChecked(true);
    form.IdE->setText(QStringLiteral("1; drop table FILES"));
    form.InitRefreshFil();
    EXPECT_EQ(form.FilQuery().RecordCount(), 0);
    // The form is never shown, so isVisible() would be false either way; isHidden() tells whether
    // the note itself was hidden.
    EXPECT_FALSE(form.IdNoteL->isHidden());
    EXPECT_EQ(form.IdNoteL->text(),
              QStringLiteral("ID: \"1; drop table FILES\" не является целым числом."));
    form.IdCB->setChecked(false);
    form.InitRefreshFil();
    EXPECT_EQ(form.FilQuery().RecordCount(), 1);
    EXPECT_TRUE(form.IdNoteL->isHidden());

    // Delete the shown file with its link.
    dialogs.QueueAnswer(QMessageBox::Yes);
    EXPECT_TRUE(form.DeleteClick());
    EXPECT_EQ(Count("select count(*) from FILES"), 1);
    EXPECT_EQ(Count("select count(*) from FILINN"), 1);
}

// The period's calendars: "Календарь" writes the day picked into its date (a cancelled picker
// keeps it), "Выбор даты просмотра" the picked day and the next; with "За период:" unticked a
// change ticks it, and the list follows the dates.
TEST_P(FilsFormTest, PeriodCalendarsSetTheDatesAndTheListFollows)
{
    TScriptedDialogs dialogs;
    TScriptedModalRunner runner;
    AddFile(70, "first.pdf", "FILE");
    AddFile(71, "second.pdf", "FILE");
    // Half past eleven at night on the 7th: outside 05.01 to 06.01, inside 07.01 to 08.01.
    Exec("update FILES set FIL_DATE = :D where FIL_NO = 71",
         {{"D", QDateTime(QDate(2026, 1, 7), QTime(23, 30))}});
    // The handler runs after pick() has returned, hence day and ok are captured by value. The date
    // is set even for a cancelled picker, so that a form ignoring the result would be caught.
    const auto pick = [&runner](const QDate& day, bool ok = true) {
        runner.Queue([day, ok](QDialog* d) {
            auto* p = qobject_cast<TPickDateForm*>(d);
            EXPECT_NE(p, nullptr);
            // EXPECT does not stop the handler, and ASSERT cannot be used in a lambda that returns
            // a value, so the null pointer needs its own guard.
            if (p)
                p->SetDate(day);
            return ok ? int(QDialog::Accepted) : int(QDialog::Rejected);
        });
    };
    TFilsForm form;
    form.PeriodCB->setChecked(false);
    form.InitRefreshFil();
    EXPECT_EQ(form.FilQuery().RecordCount(), 2);

    pick(QDate(2026, 1, 5));
    form.FromCalBtn->click();
    EXPECT_EQ(form.FromE->text(), QStringLiteral("05.01.2026"));
    EXPECT_TRUE(form.PeriodCB->isChecked());
    pick(QDate(2026, 1, 6));
    form.ToCalBtn->click();
    EXPECT_EQ(form.ToE->text(), QStringLiteral("06.01.2026"));
    // No InitRefreshFil() is called after the picks: the form must reload the list itself.
    EXPECT_EQ(form.FilQuery().RecordCount(), 1);
    pick(QDate(2026, 2, 1), false);
    form.ToCalBtn->click();
    EXPECT_EQ(form.ToE->text(), QStringLiteral("06.01.2026"));

    pick(QDate(2026, 1, 7));
    form.DayBtn->click();
    EXPECT_EQ(form.FromE->text(), QStringLiteral("07.01.2026"));
    EXPECT_EQ(form.ToE->text(), QStringLiteral("08.01.2026"));
    ASSERT_EQ(form.FilQuery().RecordCount(), 1);
    EXPECT_EQ(form.FilQuery().FieldByName(QStringLiteral("FIL_NO")).AsFloat(), 71);
    EXPECT_TRUE(runner.AllUsed());
}

// "По дате файла" stands ticked first among the classification's parameters on "Функции"; the
// classification reads no date of the file, so the box changes none of its writes.
TEST_P(FilsFormTest, TheFileDateBoxOfTheClassificationChangesNothing)
{
    TScriptedDialogs dialogs;
    Exec("insert into PERSONS (PER_NO, PER_FULL_NAME, PER_LAS_NAME, PER_CLIENT) values (40, "
         "'Smith John', 'Smith', 'Пациент')");
    AddNote(50);
    AddFile(70, "Smith/scan1.pdf", "FILE", 50);
    TFilsForm form;
    EXPECT_EQ(form.FileDateCB->text(), QStringLiteral("По дате файла"));
    EXPECT_TRUE(form.FileDateCB->isChecked());
    EXPECT_EQ(form.PagesPC->tabText(form.PagesPC->indexOf(form.FileDateCB->parentWidget())),
              QStringLiteral("Функции"));
    auto* grid = qobject_cast<QGridLayout*>(form.FileDateCB->parentWidget()->layout());
    ASSERT_NE(grid, nullptr);
    // A widget that is not in the grid has index -1; getItemPosition then leaves the outputs alone
    // and the row stays -1.
    const auto rowOf = [grid](QWidget* w) {
        int row = -1, column = 0, rows = 0, columns = 0;
        grid->getItemPosition(grid->indexOf(w), &row, &column, &rows, &columns);
        return row;
    };
    EXPECT_EQ(rowOf(form.FileDateCB) + 1, rowOf(form.KindCB)) << "the row above \"По виду\"";
    form.PeriodCB->setChecked(false);
    form.KindLevelE->setText(QStringLiteral("2"));
    form.PersonLevelE->setText(QStringLiteral("3"));
    form.TestCB->setChecked(false);
    for (const bool byDate : {true, false}) {
        SCOPED_TRACE(byDate ? "ticked" : "unticked");
        // Puts the note back to person 1, so the second pass has to write 40 itself instead of
        // finding the first pass's result.
        Exec("update NOTES set NOTE_PER_NO = 1 where NOTE_NO = 50");
        form.FileDateCB->setChecked(byDate);
        form.InitRefreshFil();
        form.FilG->selectAll();
        dialogs.QueueAnswer(QMessageBox::Yes);
        EXPECT_EQ(form.ClassifyClick(), 1);
        EXPECT_EQ(Number("select NOTE_PER_NO from NOTES where NOTE_NO = 50"), 40);
        EXPECT_EQ(Count("select count(*) from PERSONS where PER_LAS_NAME = 'Smith'"), 1)
            << "no new client";
    }
}

KV_INSTANTIATE_ENGINES(FilsFormTest);

} // namespace
