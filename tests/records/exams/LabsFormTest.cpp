#include "ExamsFixture.h"
#include "OrphanRows.h"

#include "core/db/Query.h"
#include "core/lib/BaseLib.h"
#include "core/lib/Lib.h"
#include "core/lib/NoteExport.h"
#include "core/lib/Paths.h"
#include "core/lib/Pickers.h"
#include "core/lib/SheetReader.h"
#include "core/report/ExcelLib.h"
#include "core/report/PrintLib.h"
#include "core/rtf/RtfCodec.h"
#include "core/ui/RichEditor.h"
#include "records/cards/NoteForms.h"
#include "records/exams/LabListForm.h"
#include "records/exams/LabsData.h"
#include "records/exams/LabsForm.h"
#include "records/exams/RVMemo.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTableView>
#include <QTextEdit>
#include <QUrl>

namespace {

// Adds to the shared examination data what the window needs: a known edition, a clean navigator
// state and a parameter for the full name. Windows are made inside the tests, after this state is
// set.
class LabsFormTest : public TExamsTest
{
protected:
    void SetUp() override
    {
        // The base comes first because Exec below needs its database.
        TExamsTest::SetUp();
        FProfile = ProfileCode;
        ProfileCode = QStringLiteral("KARVELIN");
        // The window keeps filters and the current project in this global object. Starting from a
        // default one makes a test independent of those that ran before it.
        NavigatorState() = TNavigatorState();
        Exec("insert into PARAMETERS (PAS_NO, PAS_CODE, PAS_NAME, PAS_TYPE) values (16, 'P16', "
             "'ФИО', 1)");
    }
    void TearDown() override
    {
        // The globals are put back before the base closes, in the reverse order of SetUp.
        ProfileCode = FProfile;
        NavigatorState() = TNavigatorState();
        LinesBuffer().clear();
        TExamsTest::TearDown();
    }
    // The window on list 70, its persons and values of the first person.
    std::unique_ptr<TLabsForm> Window()
    {
        auto w = std::make_unique<TLabsForm>();
        w->PeriodCB->setChecked(false);
        EXPECT_TRUE(w->LliQuery().Locate(QStringLiteral("LLI_NO"), 70.0));
        return w;
    }
    // Replaces the selection with whole rows. The numbers are grid rows from 0, while RecNo counts
    // from 1, which is why callers pass RecNo() - 1.
    static void SelectRows(QTableView* grid, const QList<int>& rows)
    {
        grid->clearSelection();
        for (int row : rows)
            grid->selectionModel()->select(grid->model()->index(row, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    // The edition code found at the start, kept for TearDown.
    QString FProfile;
};

// Walks from list to person to value and then changes one filter at a time on the same window, so
// each count includes the ticks left by the steps before it.
TEST_P(LabsFormTest, ThreeLevelsFollowTheCurrentRows)
{
    AddValue(801, 701, 0, 10, "жалоб нет");
    AddValue(802, 0, 70, 12, "уровень списка");
    auto w = Window();
    EXPECT_EQ(w->LliQuery().RecordCount(), 2);
    EXPECT_EQ(w->LabQuery().RecordCount(), 2);
    // The persons are sorted by full name, which puts 702 first. Record 701 has to be made current
    // before its value 801 can be.
    ASSERT_TRUE(w->LabQuery().Locate(QStringLiteral("LAB_NO"), 701.0));
    EXPECT_EQ(w->CurrentNoteNo(), 801);
    // The switch to "Процесс" moves the values grid from the person's values to those of the list,
    // so 802 replaces 801 although the current list and person stay the same.
    w->ProcessRB->setChecked(true);
    EXPECT_EQ(w->CurrentNoteNo(), 802);
    EXPECT_EQ(w->NotCaptionL->text(), QStringLiteral("Состав обследования - 1 записей"));
    w->ByListCB->setChecked(false);
    EXPECT_EQ(w->LabQuery().RecordCount(), 3) << "every list's persons without a period";
    // A name with an apostrophe and an ID that is no number.
    w->NameE->setText(QStringLiteral("О'Нил"));
    w->NameCB->setChecked(true);
    // Only list 71 has this name. The name filter stays ticked below, so unticking the ID brings
    // the count back to 1 and not to 2.
    EXPECT_EQ(w->LliQuery().RecordCount(), 1);
    // The ID that is no number lists nothing, and the window says why.
    w->IdE->setText(QStringLiteral("12a"));
    w->IdCB->setChecked(true);
    EXPECT_EQ(w->LliQuery().RecordCount(), 0);
    EXPECT_FALSE(w->IdNoteL->isHidden());
    EXPECT_EQ(w->IdNoteL->text(), QStringLiteral("ID: \"12a\" не является целым числом."));
    w->IdCB->setChecked(false);
    EXPECT_EQ(w->LliQuery().RecordCount(), 1);
    EXPECT_TRUE(w->IdNoteL->isHidden());
}

// With values already there when the window opens (as after the program is started again), the
// values grid shows its own columns from "!" on: its current cell is in its first column, not in
// the key field the grid shows further right, and the grid is not scrolled sideways to it. A second
// window made over the same data opens the same way.
TEST_P(LabsFormTest, ValuesGridOpensAtItsOwnFirstColumns)
{
    AddValue(801, 701, 0, 10, "жалоб нет");
    AddValue(803, 701, 0, 12, "норма");
    // The window of the first pass is destroyed at the end of the loop body, so the second one is
    // built anew over the same rows.
    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE(start);
        auto w = Window();
        // Lets Qt lay the window out as if shown without putting it on the screen. Column
        // positions and scroll values mean something only after such a layout.
        w->setAttribute(Qt::WA_DontShowOnScreen);
        w->resize(1366, 700);
        w->show();
        ASSERT_TRUE(w->LabQuery().Locate(QStringLiteral("LAB_NO"), 701.0));
        // Work the window has put off until the event loop runs must be done before the current
        // cell and the scroll position are read.
        QCoreApplication::processEvents();
        QTableView* grid = w->NotG;
        ASSERT_TRUE(grid->currentIndex().isValid());
        const QAbstractItemModel* m = grid->model();
        EXPECT_EQ(m->headerData(grid->currentIndex().column(), Qt::Horizontal).toString(),
                  QStringLiteral("!"));
        EXPECT_EQ(grid->horizontalScrollBar()->value(), 0);
        // columnAt(0) is the column at the left edge of the visible area, so this fails when the
        // grid has been scrolled sideways, even if the current cell is right.
        EXPECT_EQ(m->headerData(grid->columnAt(0), Qt::Horizontal).toString(), QStringLiteral("!"));
        QStringList shown;
        for (int visual = 0; visual < grid->horizontalHeader()->count(); ++visual) {
            // Columns can be moved, so the place on the screen is turned into the model's number
            // before the title is read. Walking by visual place gives the titles as a user sees
            // them from left to right.
            const int column = grid->horizontalHeader()->logicalIndex(visual);
            if (!grid->isColumnHidden(column))
                shown << m->headerData(column, Qt::Horizontal).toString();
        }
        EXPECT_EQ(shown, (QStringList{"!", "N", "Параметр", "Значение", "Специалист", "Дата", "ID",
                                      "Клиент", "ID ИО"}));
    }
}

// Filling works on the selected rows, not on the current one only: two persons with the three
// parameters of form 2 give 6 values, and one list gives 3. Each command asks first, so one Yes is
// queued for each.
TEST_P(LabsFormTest, FillingPersonsAndListsFromATemplateForm)
{
    TScriptedDialogs dialogs;
    auto w = Window();
    SelectRows(w->LabG, {0, 1});
    dialogs.QueueAnswer(QMessageBox::Yes);
    EXPECT_TRUE(w->FillPersonFromTemplate(2));
    EXPECT_EQ(Count("select count(*) from NOTES where NOTE_LAB_NO in (701, 702)"), 6);
    EXPECT_EQ(Count("select count(*) from NOTES where NOTE_LAB_NO = 702 and NOTE_PER_NO = 3"), 3);
    SelectRows(w->LliG, {w->LliQuery().RecNo() - 1});
    dialogs.QueueAnswer(QMessageBox::Yes);
    EXPECT_TRUE(w->FillListFromTemplate(2));
    EXPECT_EQ(Count("select count(*) from NOTES where NOTE_LLI_NO = 70"), 3);
    EXPECT_TRUE(dialogs.ShownTexts().contains(QStringLiteral(
        "Заполнить состав параметров выделенных дел/процессов по шаблону <ПРОФОСМОТР>?")));
}

// Follows one value through the marks 2, 1 and 0, where a click takes it only to 1 and opening the
// editor takes it to 0.
TEST_P(LabsFormTest, UnreadMarksFollowClicksAndEditing)
{
    AddValue(801, 701, 0, 10, "новое", 2);
    auto w = Window();
    ASSERT_TRUE(w->LabQuery().Locate(QStringLiteral("LAB_NO"), 701.0));
    w->NotClicked();
    EXPECT_EQ(Count("select NOTE_UNREAD from NOTES where NOTE_NO = 801"), 1);
    w->NotClicked();
    EXPECT_EQ(Count("select NOTE_UNREAD from NOTES where NOTE_NO = 801"), 1);
    // Opening it for editing marks it read even when the editor is cancelled.
    TScriptedModalRunner runner;
    runner.Queue([](QDialog* d) {
        EXPECT_NE(qobject_cast<TNpaForm*>(d), nullptr);
        // The callback stands for the run of the dialog. Here its result 2 leaves the editor
        // without storing, and NotEditClick returns false. Below, the callback clicks OK itself
        // and returns 0, and the command still reports that the value was stored.
        return 2;
    });
    EXPECT_FALSE(w->NotEditClick());
    EXPECT_EQ(Count("select NOTE_UNREAD from NOTES where NOTE_NO = 801"), 0);
    // Marking the value must not move the values grid to another row.
    EXPECT_EQ(w->CurrentNoteNo(), 801);

    // A stored value goes to the list's addressees.
    QList<double> sent;
    // The exporter is global and the lambda refers to the local list, so the previous one is put
    // back before the test ends. Exactly one entry in sent means that storing exports the value
    // once.
    const TNoteExporter previous = SetNoteExporter([&](double noteNo) { sent << noteNo; });
    runner.Queue([](QDialog* d) {
        auto* f = qobject_cast<TNpaForm*>(d);
        f->StrM->setPlainText(QStringLiteral("жалоб нет"));
        f->OKBtn->click();
        return 0;
    });
    EXPECT_TRUE(w->NotEditClick());
    SetNoteExporter(previous);
    EXPECT_EQ(sent, QList<double>{801});
    EXPECT_EQ(Str("select NOTE_TITLE from NOTES where NOTE_NO = 801"), QStringLiteral("жалоб нет"));
}

// The button for the full name works only on the parameter meant for it, 16 here, and writes the
// name of the current person into the value.
TEST_P(LabsFormTest, FullNameAndCollectedLines)
{
    TScriptedDialogs dialogs;
    AddValue(801, 702, 0, 16, "");
    AddValue(802, 702, 0, 12, "140");
    auto w = Window();
    ASSERT_TRUE(w->LabQuery().Locate(QStringLiteral("LAB_NO"), 702.0));
    ASSERT_TRUE(w->NotQuery().Locate(QStringLiteral("NOTE_NO"), 801.0));
    EXPECT_TRUE(w->FioBtn->isEnabled());
    EXPECT_TRUE(w->FioClick());
    EXPECT_EQ(Str("select NOTE_TITLE from NOTES where NOTE_NO = 801"),
              QStringLiteral("Д'Артаньян Шарль"));
    ASSERT_TRUE(w->NotQuery().Locate(QStringLiteral("NOTE_NO"), 802.0));
    EXPECT_FALSE(w->FioBtn->isEnabled());

    // Old text in the buffer shows that collecting replaces it and does not append to it.
    LinesBuffer() = QStringLiteral("старое");
    SelectRows(w->NotG, {0, 1});
    w->CollectLinesClick();
    // The line of parameter 12 stands before that of 16 although its value has the higher key, so
    // the lines do not follow NOTE_NO. The name is the one FioClick has just stored.
    EXPECT_EQ(LinesBuffer(), QStringLiteral("Гемоглобин 140\r\nФИО Д'Артаньян Шарль\r\n"));
}

// Removes a person through a row of another list, and then deletes the whole of list 70. Both
// lists get values and addressees, so that a delete reaching too far shows up as well as one that
// leaves something behind.
TEST_P(LabsFormTest, RemovingPersonsAndDeletingTheList)
{
    TScriptedDialogs dialogs;
    AddValue(801, 701, 0, 10, "a");
    AddValue(802, 711, 0, 10, "b");
    // List-level values of both lists, one with a value row of its own, and an addressee of 71.
    AddValue(803, 0, 70, 10, "list");
    AddValue(804, 0, 71, 10, "other list");
    Exec("insert into ORDPAS (OPA_NO, OPA_NOTE_NO, OPA_PAS_NO) values (901, 803, 10)");
    Exec("insert into BASDIS (BDI_TAB_KEY, BDI_BAS_NO, BDI_TAB_NO) values ('LLI_NO', 2, 71)");
    auto w = Window();
    w->ByListCB->setChecked(false);
    ASSERT_TRUE(w->LabQuery().Locate(QStringLiteral("LAB_NO"), 711.0));
    SelectRows(w->LabG, {w->LabQuery().RecNo() - 1});
    dialogs.QueueAnswer(QMessageBox::Yes);
    // What is removed depends on the current list, so the test stops here if selecting a record of
    // list 71 has moved it away from 70.
    ASSERT_EQ(w->LliQuery().FieldByName(QStringLiteral("LLI_NO")).AsInteger(), 70);
    // "По КО" unticked: the selected row's values go, and the person's record in the current
    // list (70) only; the selected record of list 71 stays.
    EXPECT_TRUE(w->LabDeleteClick());
    EXPECT_EQ(Count("select count(*) from NOTES where NOTE_NO = 802"), 0);
    EXPECT_EQ(Count("select count(*) from LABORATORY where LAB_NO = 711"), 1);
    EXPECT_EQ(Count("select count(*) from LABORATORY where LAB_NO = 701"), 0);
    EXPECT_EQ(Count("select count(*) from LABORATORY where LAB_NO = 702"), 1);

    // Removing the person refreshes the window, so the list to delete is made current again.
    ASSERT_TRUE(w->LliQuery().Locate(QStringLiteral("LLI_NO"), 70.0));
    // Deleting a list asks twice. Yes followed by No must leave it in place, and only two times
    // Yes deletes it.
    dialogs.QueueAnswer(QMessageBox::Yes);
    dialogs.QueueAnswer(QMessageBox::No);
    EXPECT_FALSE(w->LliDeleteClick()) << "ВЫ УВЕРЕНЫ? No";
    EXPECT_EQ(Count("select count(*) from LABLISTS where LLI_NO = 70"), 1);
    dialogs.QueueAnswer(QMessageBox::Yes);
    dialogs.QueueAnswer(QMessageBox::Yes);
    EXPECT_TRUE(w->LliDeleteClick());
    EXPECT_TRUE(dialogs.ShownTexts().contains(QStringLiteral(
        "Удалить безвозвратно комплексное обследование <Медосмотр завода> и все его содержимое?")));
    EXPECT_EQ(Count("select count(*) from LABLISTS where LLI_NO = 70"), 0);
    // The list's own values and its addressees go with it; the other list keeps its own.
    EXPECT_EQ(Count("select count(*) from NOTES where NOTE_LLI_NO = 70"), 0);
    EXPECT_EQ(Count("select count(*) from ORDPAS where OPA_NOTE_NO = 803"), 0);
    EXPECT_EQ(Count("select count(*) from BASDIS where BDI_TAB_NO = 70"), 0);
    EXPECT_EQ(Count("select count(*) from NOTES where NOTE_LLI_NO = 71"), 1);
    EXPECT_EQ(Count("select count(*) from BASDIS where BDI_TAB_NO = 71"), 1);
    // Looks through the database for rows whose parent is gone, beyond the tables counted above,
    // and prints them when there are some.
    EXPECT_TRUE(OrphanRows(*Db()).isEmpty()) << OrphanRows(*Db()).join(u'\n').toStdString();
    EXPECT_EQ(w->LliQuery().RecordCount(), 1);
}

// Opens the list dialog three times: left by Cancel, stored by OK, and opened with a right but
// without bases. The callbacks run inside LliInsertClick, so what they need later is captured by
// reference.
TEST_P(LabsFormTest, ListDialogAddressees)
{
    TScriptedDialogs dialogs;
    TScriptedModalRunner runner;
    auto w = Window();
    double key = 0;
    // A new list: named by its key, two addressees added (one twice), then Cancel.
    runner.Queue([&](QDialog* d) {
        auto* f = qobject_cast<TLabListForm*>(d);
        EXPECT_NE(f, nullptr);
        // The new row has its key before it is stored, and the suggested name contains it. The key
        // is kept outside the callback to look for leftovers after the dialog is gone.
        key = f->Udi().FieldByName(QStringLiteral("LLI_NO")).AsFloat();
        EXPECT_EQ(f->NameE->text(), QStringLiteral("Обследование ") + QString::number(key));
        EXPECT_EQ(f->AvailableQuery().RecordCount(), 2);
        SelectRows(f->AvailableG, {0, 1});
        f->AddBtn->click();
        EXPECT_EQ(f->AssignedQuery().RecordCount(), 2);
        // With nothing selected, AddAddressees takes the current row. That base is already
        // assigned, so the count stays at 2 and a message is shown instead.
        f->AvailableG->clearSelection();
        f->AvailableQuery().First();
        f->AddAddressees();
        EXPECT_EQ(f->AssignedQuery().RecordCount(), 2);
        dialogs.QueueAnswer(QMessageBox::Yes); // "Выйти без сохранения изменений?"
        f->CancelBtn->click();
        return 0;
    });
    EXPECT_FALSE(w->LliInsertClick());
    EXPECT_TRUE(dialogs.ShownTexts().contains(
        QStringLiteral("Адресат <Филиал> уже присутствует в списке \"Назначенные\"")));
    EXPECT_EQ(
        Count("select count(*) from BASDIS where BDI_TAB_NO = :K", {{QStringLiteral("K"), key}}),
        0);
    EXPECT_EQ(
        Count("select count(*) from LABLISTS where LLI_NO = :K", {{QStringLiteral("K"), key}}), 0);

    // OK without addressees asks; No keeps the dialog with what was typed; then stored.
    runner.Queue([&](QDialog* d) {
        auto* f = qobject_cast<TLabListForm*>(d);
        f->NameE->setText(QStringLiteral("Проверка"));
        // An answer queued right before the click belongs to the question this click raises. No
        // must keep the dialog open with the typed name, so that a second OK can store it.
        dialogs.QueueAnswer(QMessageBox::No);
        f->OKBtn->click();
        EXPECT_TRUE(f->isVisible());
        EXPECT_EQ(f->NameE->text(), QStringLiteral("Проверка"));
        f->AvailableQuery().Locate(QStringLiteral("BAS_NO"), 2.0);
        f->AddAddressees();
        f->OKBtn->click();
        return 0;
    });
    EXPECT_TRUE(w->LliInsertClick());
    // After storing, the window stands on the new list, which gives its key.
    const double stored = w->CurrentLliNo();
    EXPECT_EQ(
        Str("select LLI_NAME from LABLISTS where LLI_NO = :K", {{QStringLiteral("K"), stored}}),
        QStringLiteral("Проверка"));
    // This reads the number of the assigned base, 2, and does not count rows.
    EXPECT_EQ(Count("select BDI_BAS_NO from BASDIS where BDI_TAB_NO = :K",
                    {{QStringLiteral("K"), stored}}),
              2);

    // Right 100100 without any base: nothing is added, and a new list opens without "the list
    // is empty" before it.
    GrantAll();
    Exec("delete from BASES");
    QStringList shownBeforeTheList;
    runner.Queue([&](QDialog* d) {
        auto* f = qobject_cast<TLabListForm*>(d);
        EXPECT_EQ(f->AssignedQuery().RecordCount(), 0);
        // The messages are copied when the dialog opens, since anything shown later in the same
        // run would not tell what came before it.
        shownBeforeTheList = dialogs.ShownTexts();
        return 2;
    });
    // Drops the messages of the earlier parts, so that only those of this opening are looked at.
    dialogs.Clear();
    w->LliInsertClick();
    EXPECT_FALSE(
        shownBeforeTheList.contains(QStringLiteral("Список для выполнения действия пуст")));
}

// A new list whose addressee a new organisation's commit (the picker's "Новая...") made durable
// leaves nothing after its Cancel: no addressee of a list that does not exist. The organisation
// stands on its own and stays.
TEST_P(LabsFormTest, ACancelledNewListLeavesNoAddresseeAfterANewOrganisationsCommit)
{
    // Stands in for the picker of organisations and commits on the same connection as the list
    // dialog. That commit also makes the dialog's own unfinished rows durable, so a rollback can
    // no longer undo them and Cancel has to delete them.
    class TNewOrgPicker : public IPicker
    {
    public:
        explicit TNewOrgPicker(TDatabase* db) : FDb(db) {}
        bool Execute(const TPickRequest&, TPickResult& result) override
        {
            // Stored by its own card, whose OK commits the open transaction.
            TQuery q(FDb);
            q.SetSql(QStringLiteral("insert into ORGANIZATIONS (ORG_NO, ORG_NAME) values (41, "
                                    "'Новая')"));
            q.ExecSql();
            FDb->CommitAndContinue();
            result.Key = 41;
            result.Name = QStringLiteral("Новая");
            return true;
        }

    private:
        TDatabase* FDb;
    };
    TDatabase* db = Db();
    // The factory is global, and RegisterPicker returns the one it replaces, which is put back
    // once the dialog is closed.
    const TPickerFactory previous = RegisterPicker(
        TPickerKind::Org, [db] { return std::unique_ptr<IPicker>(new TNewOrgPicker(db)); });
    TScriptedDialogs dialogs;
    TScriptedModalRunner runner;
    auto w = Window();
    double key = 0;
    runner.Queue([&](QDialog* d) {
        auto* f = qobject_cast<TLabListForm*>(d);
        key = f->Udi().FieldByName(QStringLiteral("LLI_NO")).AsFloat();
        SelectRows(f->AvailableG, {0, 1});
        f->AddBtn->click();
        f->OrgBtn->click();
        EXPECT_EQ(f->OrgE->text(), QStringLiteral("Новая"));
        dialogs.QueueAnswer(QMessageBox::Yes); // "Выйти без сохранения изменений?"
        f->CancelBtn->click();
        return 0;
    });
    EXPECT_FALSE(w->LliInsertClick());
    RegisterPicker(TPickerKind::Org, previous);
    // Cancel has to end the transaction that CommitAndContinue opened anew.
    EXPECT_FALSE(Db()->InTransaction());
    // With key still 0 the callback did not run, and the counts of 0 below would prove nothing.
    ASSERT_NE(key, 0);
    EXPECT_EQ(
        Count("select count(*) from BASDIS where BDI_TAB_NO = :K", {{QStringLiteral("K"), key}}),
        0);
    EXPECT_EQ(
        Count("select count(*) from LABLISTS where LLI_NO = :K", {{QStringLiteral("K"), key}}), 0);
    EXPECT_EQ(Count("select count(*) from ORGANIZATIONS where ORG_NO = 41"), 1);
    EXPECT_TRUE(OrphanRows(*Db()).isEmpty()) << OrphanRows(*Db()).join(u'\n').toStdString();
}

// A child's commit on a new list with addressees stores the list whole with them (its name and
// dates as the window holds them, or their defaults): a program killed then leaves a list a user
// can find and delete, never addressees of none. Cancel still removes it; OK stores the rest.
TEST_P(LabsFormTest, ANewListIsStoredWholeWithItsFirstAddressees)
{
    const struct
    {
        const char* What;
        const char* Name; // typed; empty: cleared
        // Whether the dialog ends with OK. It is also the expected result of LliInsertClick and
        // decides whether the list and its addressee remain.
        bool Ok;
    } cases[] = {
        {"named, Cancel", "Партия А", false},
        {"name cleared, Cancel", "", false},
        {"named, OK", "Партия Б", true},
    };
    // A second connection sees only what has been committed, so it shows what would be left if the
    // program ended at that moment. The first connection would also see its own uncommitted rows.
    std::unique_ptr<TDatabase> other = TestDb().OpenSecond(QStringLiteral("list_crash"));
    const auto committed = [&other](const char* sql, double key) {
        TQuery q(other.get());
        q.SetSql(QString::fromUtf8(sql));
        q.SetParam(QStringLiteral("K"), key);
        q.Open();
        // Without a row the result is an invalid QVariant, which is 0 as a number and null, so a
        // list that is absent fails the checks for the name and for the date too.
        return q.IsEmpty() ? QVariant() : q.Fields(0).Value();
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        TScriptedDialogs dialogs;
        TScriptedModalRunner runner;
        auto w = Window();
        double key = 0;
        QString defaultName;
        runner.Queue([&](QDialog* d) {
            auto* f = qobject_cast<TLabListForm*>(d);
            key = f->Udi().FieldByName(QStringLiteral("LLI_NO")).AsFloat();
            defaultName = f->NameE->text();
            f->NameE->clear();
            // Types the name as a user would after the suggested one is cleared. An empty text
            // types nothing and leaves the field empty, and then the list must be stored under its
            // default name.
            TypeText(f->NameE, QString::fromUtf8(c.Name));
            SelectRows(f->AvailableG, {0});
            f->AddBtn->click();
            // Commits while the dialog is still open; the reads that follow check the stored state
            // before OK or Cancel.
            Db()->CommitAndContinue(); // a new organisation confirmed in the picker
            EXPECT_EQ(committed("select count(*) from BASDIS where BDI_TAB_KEY = 'LLI_NO' and "
                                "BDI_TAB_NO = :K",
                                key)
                          .toInt(),
                      1);
            EXPECT_EQ(committed("select LLI_NAME from LABLISTS where LLI_NO = :K", key).toString(),
                      *c.Name ? QString::fromUtf8(c.Name) : defaultName);
            EXPECT_FALSE(
                committed("select LLI_DATE_S from LABLISTS where LLI_NO = :K", key).isNull());
            if (c.Ok) {
                f->OKBtn->click();
            } else {
                dialogs.QueueAnswer(QMessageBox::Yes); // "Выйти без сохранения изменений?"
                f->CancelBtn->click();
            }
            return 0;
        });
        EXPECT_EQ(w->LliInsertClick(), c.Ok) << dialogs.ShownTexts().join(u'|').toStdString();
        // Confirms that the dialog was opened, so the checks inside the callback did take place.
        EXPECT_TRUE(runner.AllUsed());
        EXPECT_FALSE(Db()->InTransaction());
        ASSERT_NE(key, 0);
        const QVariantMap k{{QStringLiteral("K"), key}};
        // After Cancel the list that was already committed must be gone together with its
        // addressee; after OK one of each remains.
        EXPECT_EQ(Count("select count(*) from LABLISTS where LLI_NO = :K", k), c.Ok ? 1 : 0);
        EXPECT_EQ(Count("select count(*) from BASDIS where BDI_TAB_NO = :K", k), c.Ok ? 1 : 0);
        if (c.Ok) {
            EXPECT_EQ(Str("select LLI_NAME from LABLISTS where LLI_NO = :K", k),
                      QString::fromUtf8(c.Name));
        }
    }
}

// A new list that a child's commit stored with its addressee, where another workstation wrote into
// it: its Cancel removes nothing, the list stays whole and stored, and the user is told once. An
// examination or a value of the list is written here before the commit with a key no sequence of
// this connection drew; an addressee only another connection can add after the commit
// (PostgreSQL: the open window holds an embedded file's write lock).
TEST_P(LabsFormTest, ANewListsCancelKeepsItWholeWhereAnotherWroteIntoIt)
{
    // Plays the other workstation: its rows are not written by the dialog and do not belong to its
    // transaction.
    const std::unique_ptr<TDatabase> other = TestDb().OpenSecond(QStringLiteral("list_other"));
    const struct
    {
        const char* What;
        const char* Before; // written before the commit, the list's key :K
        const char* After;  // written by the other connection after it
        // This statement is run with the key of the new list. For the addressee it counts both
        // rows, the dialog's own and the one added by the other connection.
        const char* Stays;  // counts what must stay of it
    } cases[] = {
        {"an examination", "insert into LABORATORY (LAB_NO, LAB_LLI_NO) values (9900, :K)", nullptr,
         "select count(*) from LABORATORY where LAB_NO = 9900 and LAB_LLI_NO = :K"},
        {"a value", "insert into NOTES (NOTE_NO, NOTE_LLI_NO) values (9900, :K)", nullptr,
         "select count(*) from NOTES where NOTE_NO = 9900 and NOTE_LLI_NO = :K"},
        {"an addressee", nullptr,
         "insert into BASDIS (BDI_TAB_KEY, BDI_BAS_NO, BDI_TAB_NO) select 'LLI_NO', BAS_NO, :K "
         "from BASES where BAS_NO not in (select BDI_BAS_NO from BASDIS where BDI_TAB_NO = :K2) "
         "limit 1",
         "select count(*) from BASDIS where BDI_TAB_NO = :K"},
    };
    for (const auto& c : cases) {
        // The row written after the commit needs a second writer while the dialog is open, so this
        // case is left to PostgreSQL.
        if (c.After && Db()->Engine() != TEngine::PostgreSQL)
            continue;
        SCOPED_TRACE(c.What);
        TScriptedDialogs dialogs;
        TScriptedModalRunner runner;
        auto w = Window();
        double key = 0;
        runner.Queue([&](QDialog* d) {
            auto* f = qobject_cast<TLabListForm*>(d);
            key = f->Udi().FieldByName(QStringLiteral("LLI_NO")).AsFloat();
            SelectRows(f->AvailableG, {0});
            f->AddBtn->click();
            // Written on the dialog's own connection, so the commit that follows stores it
            // together with the list and its addressee.
            if (c.Before)
                Exec(c.Before, {{QStringLiteral("K"), key}});
            Db()->CommitAndContinue(); // a new organisation confirmed in the picker
            if (c.After)
                ExecSqlTextOn(QString::fromUtf8(c.After), other.get(),
                              {{QStringLiteral("K"), key}, {QStringLiteral("K2"), key}});
            dialogs.QueueAnswer(QMessageBox::Yes); // "Выйти без сохранения изменений?"
            f->CancelBtn->click();
            return 0;
        });
        // The result is still false although the list stays, because the user cancelled.
        EXPECT_FALSE(w->LliInsertClick());
        EXPECT_FALSE(Db()->InTransaction());
        ASSERT_NE(key, 0);
        const QVariantMap k{{QStringLiteral("K"), key}};
        EXPECT_EQ(Count("select count(*) from LABLISTS where LLI_NO = :K", k), 1);
        // The dialog's single addressee must stay. Where the other connection added a second one
        // there are two.
        EXPECT_EQ(Count("select count(*) from BASDIS where BDI_TAB_NO = :K", k), c.After ? 2 : 1);
        EXPECT_EQ(Count(c.Stays, k), c.After ? 2 : 1);
        EXPECT_EQ(dialogs.ShownTexts().filter(QStringLiteral("Отмена не удалила")).size(), 1)
            << dialogs.ShownTexts().join(u'|').toStdString();
        // Removes the rows of this case, the list last. The next case uses key 9900 again and must
        // not meet the old row.
        Exec("delete from BASDIS where BDI_TAB_NO = :K", k);
        Exec("delete from LABORATORY where LAB_NO = 9900");
        Exec("delete from NOTES where NOTE_NO = 9900");
        Exec("delete from LABLISTS where LLI_NO = :K", k);
    }
}

// Runs the whole report, from the form's rows in the database and the template on disk to the
// saved sheet, which is read back. It is made in both modes of the values grid and then refused
// for want of the right and of the form.
TEST_P(LabsFormTest, ExcelReportThroughFormHundred)
{
    TScriptedDialogs dialogs;
    GrantAll();
    Pre->TemplatesDir = Docs.path() + u'/';
    TExcelSheet sample;
    sample.SetCell(1, 1, QStringLiteral("Медосмотр"));
    sample.SetCell(3, 1, QStringLiteral("образец"));
    ASSERT_TRUE(sample.Save(DocsPath(QStringLiteral("osmotr.xlsx")), QStringLiteral("Sheet1")));
    Exec("insert into EXCELREPS (ERE_NO, ERE_NAME, ERE_FILE, ERE_ROW_START) values (100, "
         "'Осмотр', 'osmotr.xlsx', 3)");
    // Parameter 10 goes to column 2 and 11 to column 3. Value 804 of parameter 12 has no column
    // and is left out.
    Exec("insert into EREPAR (EPA_NO, EPA_ERE_NO, EPA_PAS_NO, EPA_COL) values (301, 100, 10, 2), "
         "(302, 100, 11, 3)");
    AddValue(801, 701, 0, 10, "жалоб нет");
    AddValue(802, 701, 0, 11, "Заключение");
    AddValue(803, 702, 0, 10, "кашель");
    AddValue(804, 702, 0, 12, "140");
    AddValue(805, 0, 70, 10, "общий");
    QTextDocument large;
    large.setPlainText(QStringLiteral("Здоров"));
    // The value has a short title and a large RTF text. The cell must show the text, "Здоров", and
    // not the title "Заключение".
    Exec("update NOTES set NOTE_TEXT = :T where NOTE_NO = 802",
         {{QStringLiteral("T"), DocumentToRtf(&large)}});
    QList<QUrl> opened;
    // Catches the opening of the finished file, so that no other program is started by the test,
    // and counts it. The lambda refers to a local list, so the previous opener is put back below.
    const TShellOpener previous = SetShellOpener([&](const QUrl& url) {
        opened << url;
        return true;
    });
    auto w = Window();
    const QString file = DocsPath(QStringLiteral("report.xlsx"));
    EXPECT_TRUE(w->ExportToExcelTemplate(file));
    TSheetData data;
    ASSERT_TRUE(ReadSheet(file, QStringLiteral("Sheet1"), data));
    // Persons by full name: Д'Артаньян (702) first, then Смирнов (701).
    EXPECT_EQ(data.Cell(3, 2), QStringLiteral("кашель"));
    EXPECT_EQ(data.Cell(4, 2), QStringLiteral("жалоб нет"));
    EXPECT_EQ(data.Cell(4, 3), QStringLiteral("Здоров")) << "a large text as plain text";
    // Two persons fill rows 3 and 4. The sample text must not have been pushed down to row 5, the
    // first one after them.
    EXPECT_NE(data.Cell(5, 1), QStringLiteral("образец"));
    EXPECT_EQ(data.Cell(6, 11), QStringLiteral("Отчет подготовлен системой KV Karvelin"));
    EXPECT_EQ(opened.size(), 1);

    // "Процесс": every row receives the list's values.
    w->ProcessRB->setChecked(true);
    // Writes to the same path again, so an existing report is replaced.
    EXPECT_TRUE(w->ExportToExcelTemplate(file));
    ASSERT_TRUE(ReadSheet(file, QStringLiteral("Sheet1"), data));
    EXPECT_EQ(data.Cell(3, 2), QStringLiteral("общий"));
    EXPECT_EQ(data.Cell(4, 2), QStringLiteral("общий"));
    SetShellOpener(previous);

    // Without the right nothing happens; without the form nothing is written.
    SetUserFunctionChecker(nullptr);
    // The refusal is checked while form 100 still exists, so only the absent right can be the
    // cause.
    EXPECT_FALSE(w->ExportToExcelTemplate(file));
    GrantAll();
    Exec("delete from EXCELREPS");
    // The earlier report is removed first; otherwise the check that no file was written would find
    // the old one.
    QFile::remove(file);
    EXPECT_FALSE(w->ExportToExcelTemplate(file));
    EXPECT_FALSE(QFile::exists(file));
}

// Checks both ways of saving values as RTF: several values gathered in the viewer, and the single
// current one.
TEST_P(LabsFormTest, RtfExportsOfValues)
{
    TScriptedDialogs dialogs;
    TScriptedModalRunner runner;
    AddValue(801, 701, 0, 10, "жалоб нет");
    AddValue(802, 701, 0, 11, "");
    AddValue(803, 701, 0, 12, "140");
    QTextDocument large;
    large.setPlainText(QStringLiteral("Практически здоров"));
    Exec("update NOTES set NOTE_TEXT = :T where NOTE_NO = 802",
         {{QStringLiteral("T"), DocumentToRtf(&large)}});
    auto w = Window();
    ASSERT_TRUE(w->LabQuery().Locate(QStringLiteral("LAB_NO"), 701.0));
    w->NotG->clearSelection();
    // With false only selected rows are taken, so an empty selection gives nothing. With true
    // below, all three values are gathered without any selection.
    EXPECT_FALSE(w->SaveSelectedRtf(false)) << "nothing selected";
    QString gathered;
    QString stem;
    runner.Queue([&](QDialog* d) {
        auto* v = qobject_cast<TRVMemoForm*>(d);
        gathered = v->Memo->toPlainText();
        stem = v->FileStem;
        // Saving happens inside the callback because the viewer exists only while its dialog runs;
        // gathered and stem carry its content out.
        EXPECT_TRUE(v->SaveRtf(DocsPath(QStringLiteral("all.rtf"))));
        return 1;
    });
    EXPECT_TRUE(w->SaveSelectedRtf(true));
    EXPECT_TRUE(gathered.contains(QStringLiteral("Жалобы: жалоб нет")));
    EXPECT_TRUE(gathered.contains(QStringLiteral("Практически здоров")));
    EXPECT_TRUE(gathered.contains(QStringLiteral("Гемоглобин: 140")));
    // The suggested file name is made of the list's key, the key of the person record and the
    // person's full name.
    EXPECT_EQ(stem, QStringLiteral("70_701_Смирнов Иван"));
    EXPECT_TRUE(QFile::exists(DocsPath(QStringLiteral("all.rtf"))));

    ASSERT_TRUE(w->NotQuery().Locate(QStringLiteral("NOTE_NO"), 802.0));
    const QString one = DocsPath(QStringLiteral("802NOT.rtf"));
    EXPECT_TRUE(w->SaveOneRtf(one));
    QFile file(one);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QTextDocument back;
    // The saved file is read back as a document, since the letters of the text need not appear as
    // such in RTF.
    ASSERT_TRUE(RtfToDocument(file.readAll(), &back));
    EXPECT_TRUE(back.toPlainText().contains(QStringLiteral("Практически здоров")));
}

TEST_P(LabsFormTest, ProjectsAndPackages)
{
    TScriptedDialogs dialogs;
    GrantAll();
    auto w = Window();
    // The project commands take their target from the navigator's current project, so it is
    // changed before each of them.
    NavigatorState().CurCntNo = 5;
    EXPECT_FALSE(w->IncludeInProject());
    EXPECT_TRUE(dialogs.ShownTexts().contains(
        QStringLiteral("Список <Медосмотр завода> уже существует в проекте П-5")));
    EXPECT_TRUE(NavigatorState().ByCnt) << "the project filter is ticked";
    EXPECT_EQ(w->LliQuery().RecordCount(), 1);

    // Cut from project 5, paste into project 6.
    dialogs.QueueAnswer(QMessageBox::Yes);
    // The link to project 5 goes at the time of the cut, and the list is remembered for the paste.
    // Between the two commands list 70 is in no project.
    EXPECT_TRUE(w->CutFromProject());
    EXPECT_EQ(Count("select count(*) from LLICNT where LCN_LLI_NO = 70"), 0);
    NavigatorState().CurCntNo = 6;
    EXPECT_TRUE(w->PasteIntoProject());
    EXPECT_EQ(Count("select LCN_CNT_NO from LLICNT where LCN_LLI_NO = 70"), 6);

    // A paste without a cut or copy inserts the current list.
    NavigatorState().ByCnt = false;
    w->InitRefreshLli();
    ASSERT_TRUE(w->LliQuery().Locate(QStringLiteral("LLI_NO"), 71.0));
    // Empties what the cut remembered, so the paste must fall back to the current list.
    w->ProjectClip = {};
    EXPECT_TRUE(w->PasteIntoProject());
    // Project 6 now holds list 70 from the first paste and 71 from this one.
    EXPECT_EQ(Count("select count(*) from LLICNT where LCN_CNT_NO = 6"), 2);

    // No exchange module: the package commands say so.
    SetLabsExchangeHooks({});
    dialogs.Clear();
    EXPECT_FALSE(w->ExportListPackage());
    EXPECT_EQ(dialogs.ShownTexts().size(), 1);
    // With one, "Экспорт закончен." follows the export, not a No.
    TLabsExchangeHooks hooks;
    QList<double> sent;
    hooks.ExportNote = [&](double noteNo) {
        sent << noteNo;
        // The result differs by command: ExportSelectedRecords returns true after going through
        // the rows, while ExportOneRecord passes this false on.
        return false;
    };
    SetLabsExchangeHooks(hooks);
    AddValue(801, 0, 71, 10, "list level");
    // The new value belongs to the list and not to a person, so the values grid must be in this
    // mode to contain it.
    w->ProcessRB->setChecked(true);
    dialogs.Clear();
    dialogs.QueueAnswer(QMessageBox::No);
    EXPECT_FALSE(w->ExportSelectedRecords());
    EXPECT_TRUE(sent.isEmpty());
    EXPECT_EQ(dialogs.ShownTexts(), QStringList{QStringLiteral("Экспортировать выделенные записи?")});
    dialogs.QueueAnswer(QMessageBox::Yes);
    EXPECT_TRUE(w->ExportSelectedRecords());
    EXPECT_EQ(sent, QList<double>{801});
    EXPECT_EQ(dialogs.ShownTexts().last(), QStringLiteral("Экспорт закончен."));
    sent.clear();
    EXPECT_FALSE(w->ExportOneRecord());
    EXPECT_EQ(sent, QList<double>{801});
    // The hooks hold a reference to the local list sent and must not outlive the test.
    SetLabsExchangeHooks({});
}

TEST_P(LabsFormTest, ViewerGathersTheCurrentRowWhenNoneIsSelected)
{
    AddValue(801, 701, 0, 10, "жалоб нет");
    AddValue(802, 701, 0, 11, "");
    AddValue(803, 701, 0, 12, "140");
    auto w = Window();
    ASSERT_TRUE(w->LabQuery().Locate(QStringLiteral("LAB_NO"), 701.0));
    ASSERT_TRUE(w->NotQuery().Locate(QStringLiteral("NOTE_NO"), 803.0));
    w->NotG->clearSelection();
    TRVMemoForm viewer;
    // Without a selection Gather takes the current row only. The exact text "Гемоглобин: 140"
    // shows that the other two values of the person were not added.
    EXPECT_TRUE(viewer.Gather(w->NotQuery(), w->NotG));
    EXPECT_EQ(viewer.Memo->toPlainText(), QStringLiteral("Гемоглобин: 140"));
    // A large text without text adds nothing, not even its separator.
    TRVMemoForm empty;
    ASSERT_TRUE(w->NotQuery().Locate(QStringLiteral("NOTE_NO"), 802.0));
    w->NotG->clearSelection();
    EXPECT_TRUE(empty.Gather(w->NotQuery(), w->NotG));
    EXPECT_TRUE(empty.Memo->document()->isEmpty());
    EXPECT_EQ(empty.Memo->toHtml().contains(QStringLiteral("<hr")), false);
}

// A window takes its captions and starting ticks from the edition code in force when it is made,
// so the code is set before each window. Rights are read again by ApplyRights.
TEST_P(LabsFormTest, EditionCaptionsAndRights)
{
    ProfileCode = QStringLiteral("KARVSTAFF");
    auto staff = std::make_unique<TLabsForm>();
    EXPECT_EQ(staff->windowTitle(), QStringLiteral("ДЕЛА ПО ОТБОРУ ПЕРСОНАЛА"));
    EXPECT_FALSE(staff->PeriodCB->isChecked());
    EXPECT_TRUE(staff->LabCaptionL->text().startsWith(QStringLiteral("Соискатели - ")));
    EXPECT_EQ(staff->TextCaptionL->text(), QStringLiteral("Содержание документа"));
    ProfileCode = QStringLiteral("KARVELIN");
    auto w = Window();
    w->ApplyRights();
    // The casts give the list one common type, which the different button classes would not have
    // by themselves.
    for (QWidget* b : {static_cast<QWidget*>(w->DelValueBtn), static_cast<QWidget*>(w->ExcelBtn),
                       static_cast<QWidget*>(w->ImportBtn), static_cast<QWidget*>(w->ExportLliBtn),
                       static_cast<QWidget*>(w->DelPersonValuesBtn)})
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    // With this one right the button for deleting a value comes back and the one for Excel stays
    // disabled, so each button asks for its own right.
    SetUserFunctionChecker([](int right) { return right == RightDeleteValue; });
    w->ApplyRights();
    EXPECT_TRUE(w->DelValueBtn->isEnabled());
    EXPECT_FALSE(w->ExcelBtn->isEnabled());
}

TEST_P(LabsFormTest, LeftEdgePanelFilterPanelAndFittedNames)
{
    auto w = Window();
    w->setAttribute(Qt::WA_DontShowOnScreen);
    w->resize(1300, 800);
    w->show();
    // The mouse over the left edge puts the focus into the name filter.
    w->IdE->setFocus();
    QMouseEvent move(QEvent::MouseMove, QPointF(4, 40), QPointF(4, 40), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(w->LeftEdgePanel, &move);
    // focusWidget() names the child that has the focus or would get it, so the check does not need
    // the window to be active.
    EXPECT_EQ(w->focusWidget(), w->NameE);

    // Closing the filter panel remembers its width; opening brings it back.
    ASSERT_TRUE(w->FilterPanelOpen());
    // The width belongs to the container two levels above the panel, and this is the one that is
    // closed and opened.
    const int width = w->FilterPanel->parentWidget()->parentWidget()->width();
    w->CloseFilterBtn->click();
    EXPECT_FALSE(w->FilterPanelOpen());
    w->CloseFilterBtn->click(); // closing twice keeps the remembered width
    w->OpenFilterBtn->click();
    EXPECT_TRUE(w->FilterPanelOpen());
    EXPECT_EQ(w->FilterPanel->parentWidget()->parentWidget()->width(), width);

    // The list name takes what the grid leaves, and keeps it over a refresh.
    const auto nameWidth = [&] {
        return w->LliG->columnWidth(w->LliQuery().FindFieldIndex(QStringLiteral("LLI_NAME")));
    };
    QCoreApplication::processEvents();
    const int fitted = nameWidth();
    EXPECT_GE(fitted, 100);
    int others = 0;
    for (const char* f : {"LLI_CODE", "LLI_NO", "ORG_NAME"})
        others += w->LliG->columnWidth(w->LliQuery().FindFieldIndex(QLatin1String(f)));
    // The name column takes the space left by the other three. The tolerance of 5 pixels allows
    // for small differences in how a style draws the grid.
    EXPECT_NEAR(fitted + others + 33, w->LliG->width(), 5)
        << "the name fills up to the organisation";
    w->InitRefreshLli();
    QCoreApplication::processEvents();
    EXPECT_EQ(nameWidth(), fitted);
    // A wider grid widens the name.
    w->resize(1600, 800);
    QCoreApplication::processEvents();
    EXPECT_GT(nameWidth(), fitted);
}

// "Экспорт ВСЕГО КО..." and "Импорт пакета..." open in the exchange folders of the settings: one
// named relative, or none, lies in the user's data folder, not in the program's working folder.
TEST_P(LabsFormTest, PackageDialogsOpenInTheExchangeFoldersOfTheSettings)
{
    // Records the folder each file dialog would open in and returns an empty name, as if the user
    // had cancelled. Both package commands then return false without calling a hook.
    struct TFolderDialogs : TScriptedDialogs
    {
        QStringList Folders;
        QString OpenFileName(const QString&, const QString& dir, const QString&) override
        {
            Folders << QDir(dir).absolutePath();
            return {};
        }
        QString SaveFileName(const QString&, const QString& dir, const QString&) override
        {
            // A save dialog is given a full path with a suggested file name, so its folder is the
            // parent of that path. The open dialog above is given the folder itself.
            Folders << QFileInfo(dir).absolutePath();
            return {};
        }
    };
    GrantAll();
    TLabsExchangeHooks hooks;
    // Both hooks have to be set, because without them the commands stop with a message before a
    // file dialog opens.
    hooks.ExportLabList = [](double, const QString&) { return true; };
    hooks.ImportFile = [](const QString&) { return true; };
    SetLabsExchangeHooks(hooks);
    auto w = Window();
    const QString data = UserDataFolder();
    // Two settings are tried: none, which leads to the default folder "_Обмены", and the relative
    // name "Пакеты". Both must end up under the user's data folder.
    for (const auto& [stored, folder] :
         {std::pair{QString(), data + QStringLiteral("/_Обмены")},
          std::pair{QStringLiteral("Пакеты"), data + QStringLiteral("/Пакеты")}}) {
        SCOPED_TRACE(stored.toStdString());
        Exec("update PREFERENCES set PRE_EXP_DIR = :D, PRE_IMP_DIR = :D",
             {{QStringLiteral("D"), stored.isEmpty() ? QVariant() : QVariant(stored)}});
        TFolderDialogs dialogs;
        EXPECT_FALSE(w->ExportListPackage());
        EXPECT_FALSE(w->ImportPackage());
        EXPECT_EQ(dialogs.Folders, (QStringList{folder, folder}));
        // The folder must exist by now, so the commands create it before they open the dialog.
        EXPECT_TRUE(QFileInfo(folder).isDir());
    }
    SetLabsExchangeHooks({});
}

TEST_P(LabsFormTest, ImportedPackagesAreArchivedUnderUniqueNames)
{
    TScriptedDialogs dialogs;
    GrantAll();
    const QString inbox = DocsPath(QStringLiteral("inbox"));
    QDir().mkpath(inbox);
    Exec("update PREFERENCES set PRE_IMP_DIR = :D", {{QStringLiteral("D"), inbox + u'/'}});
    QStringList imported;
    TLabsExchangeHooks hooks;
    hooks.ImportFile = [&](const QString& file) {
        imported << QFileInfo(file).fileName();
        // Plays an import that fails for one file name only.
        return QFileInfo(file).fileName() != u"bad.pkg";
    };
    SetLabsExchangeHooks(hooks);
    auto w = Window();
    // Writes a package into the inbox and returns its full path. The file is closed when the
    // function ends, so its content is on disk before the import starts.
    auto drop = [&](const char* name, const char* content) {
        QFile f(QDir(inbox).filePath(QString::fromLatin1(name)));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        return f.fileName();
    };
    // The same name is used twice. The first import moves its file to the archive, so the second
    // package finds the name taken there and becomes "70LLI_1.pkg".
    for (const char* content : {"first", "second"}) {
        dialogs.QueueFileName(drop("70LLI.pkg", content));
        EXPECT_TRUE(w->ImportPackage());
    }
    const QDir archive(QDir(inbox).filePath(QStringLiteral("Архив")));
    EXPECT_EQ(archive.entryList(QDir::Files, QDir::Name),
              (QStringList{"70LLI.pkg", "70LLI_1.pkg"}));
    QFile first(archive.filePath(QStringLiteral("70LLI.pkg")));
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    EXPECT_EQ(first.readAll(), QByteArray("first")) << "the earlier package is kept";
    EXPECT_TRUE(dialogs.ShownTexts().contains(
        QStringLiteral("Файл 70LLI.pkg импортирован и перемещен в архив.")));
    // A failed import leaves the file where it is.
    const QString bad = drop("bad.pkg", "x");
    dialogs.QueueFileName(bad);
    // Only a successful import moves the file, so this package stays in the inbox and can be tried
    // again.
    EXPECT_FALSE(w->ImportPackage());
    EXPECT_TRUE(QFile::exists(bad));
    SetLabsExchangeHooks({});
}

KV_INSTANTIATE_ENGINES(LabsFormTest);

} // namespace
