/*
 * Checks the document folders and their document lists, first as generated SQL run on a real
 * database, then as row-changing functions, and last through the window itself. Each test starts
 * from the same small set of folders, documents and links that the fixture inserts, and the
 * expected codes, names and counts all follow from those rows. The window tests put scripted
 * dialogs in place before the form acts, because a modal dialog would otherwise wait for a user.
 * Results are mostly read back with plain SQL, so a wrong row is noticed even when the window
 * looks right.
 */
#include "DocumentsFixture.h"

#include "core/lib/Lib.h"
#include "records/documents/Dot.h"
#include "records/documents/Dots.h"
#include "records/documents/DotsData.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTreeWidget>

namespace {

class DotsTest : public TDocumentsTest
{
protected:
    void SetUp() override
    {
        TDocumentsTest::SetUp();
        // The navigator state is reached through a function and outlives a test, so it is reset
        // here and again in TearDown; otherwise one test's settings would reach the next.
        NavigatorState() = TNavigatorState();
        // Folders: Справки (1) with Детские (2) below it, Договоры (3), Архив (4) of division 9.
        Exec("insert into DOTLISTS (DTL_NO, DTL_DTL_NO, DTL_CODE, DTL_NAME, DTL_CHILDS, "
             "DTL_DIV_NO) values (1, 0, '01', 'Справки', 1, 0), (2, 1, '01', 'Детские', 0, 9), "
             "(3, 0, '02', 'Договоры', 0, 0), (4, 0, '03', 'Архив', 0, 9)");
        // The only project link: project 50 to folder 3. The project filter and the refused second
        // attachment both depend on it.
        Exec("insert into DLICNT (DCN_CNT_NO, DCN_DTL_NO) values (50, 3)");
        AddDot(10, "A", "Справка в школу", 0, 0);
        AddDot(11, "B", "Справка в бассейн", 1, 0);
        AddDot(12, "C", "Мой шаблон", 0, UserPerson);
        // Row 13 names no type and row 14 below names neither type nor owner, to show how the
        // lists treat rows where these are missing.
        Exec("insert into DOCTEMPLETS (DOT_NO, DOT_CODE, DOT_NAME, DOT_USE_NO) values (13, 'D', "
             "'Без типа', 0)");
        Exec("insert into DOCTEMPLETS (DOT_NO, DOT_CODE, DOT_NAME) values (14, 'E', 'Без "
             "владельца')");
        // Document 10 is in two folders, so deleting folder 2 can be seen to remove one link and
        // leave the other. Folder 1 holds two documents.
        Exec("insert into DOTLIS (DTIL_DTL_NO, DTIL_DOT_NO) values (1, 10), (1, 11), (2, 10)");
    }
    void TearDown() override
    {
        NavigatorState() = TNavigatorState();
        TDocumentsTest::TearDown();
    }
    // The top-level folder node with the name, null when there is none.
    static QTreeWidgetItem* TopFolder(TDotsForm& form, const QString& name)
    {
        for (int i = 0; i < form.TreeView->topLevelItemCount(); ++i)
            if (form.TreeView->topLevelItem(i)->text(0) == name)
                return form.TreeView->topLevelItem(i);
        return nullptr;
    }
    // The folder dialog, when it opens: the name typed, OK.
    static void QueueFolderNamed(TScriptedModalRunner& runner, const QString& name)
    {
        // The name is captured by value because the handler runs later, when the dialog opens, and
        // the caller's string may be gone by then.
        runner.Queue([name](QDialog* d) {
            auto* f = qobject_cast<TDotListForm*>(d);
            TypeText(f->NameE, name);
            f->OKBtn->click();
            return -1;
        });
    }
    // Runs a built statement with its own parameters and returns one column in row order. It
    // serves for names as well as codes.
    QStringList Codes(const TDotsSql& sql, const char* field)
    {
        QStringList codes = StatementColumn(Db(), sql.Text, sql.Params, QString::fromLatin1(field));
        return codes;
    }
};

TEST_P(DotsTest, FolderLevelsAreFilteredAtTheTopOnly)
{
    struct TCase
    {
        const char* Name;
        // Filled by position: parent folder, project switch and number, division switch, a flag
        // left false in these cases, division number. Reordering the fields of the state would
        // silently change the cases.
        TFolderLevelState State;
        const char* Names;
    } const cases[] = {
        {"top", {0, false, 0, false, false, 0}, "Справки,Договоры,Архив"},
        {"below Справки", {1, false, 0, false, false, 0}, "Детские"},
        {"project 50", {0, true, 50, false, false, 0}, "Договоры"},
        {"division 9", {0, false, 0, true, false, 9}, "Архив"},
        {"a filtered level below shows all", {1, true, 50, true, false, 9}, "Детские"},
    };
    for (const TCase& k : cases) {
        SCOPED_TRACE(k.Name);
        // Joining the names checks their order too: codes 01, 02, 03 give Справки, Договоры,
        // Архив. In the last case project 50 is linked only to folder 3, yet Детские is still
        // listed, so the project filter was not applied below the top.
        EXPECT_EQ(Codes(BuildFolderLevelSql(k.State), "DTL_NAME").join(QLatin1Char(',')),
                  QString::fromUtf8(k.Names));
    }
}

TEST_P(DotsTest, DocumentListByOwnerKindSearchAndFolder)
{
    // Starts each check from a fresh state with the user and the code order set, then lets the
    // caller change only what is being tested. No setting carries over between checks.
    auto list = [&](auto change) {
        TDotListState s;
        s.UserPerNo = UserPerson;
        s.Order = DotListOrder(QStringLiteral("DOT_CODE"), QStringLiteral("ASC"));
        change(s);
        return Codes(BuildDotListSql(s), "DOT_CODE").join(QLatin1Char(','));
    };
    // Common rows are owner 0 only; a row without an owner is in neither list.
    EXPECT_EQ(list([](TDotListState&) {}), QStringLiteral("A,B,D"));
    EXPECT_EQ(list([](TDotListState& s) { s.Private = true; }), QStringLiteral("C"));
    // Document 12 has the same type as 10 but belongs to the user, so the common list of templates
    // holds only A.
    EXPECT_EQ(list([](TDotListState& s) { s.Kinds = TDotKinds::Templates; }), QStringLiteral("A"));
    // A row without a type is a document.
    EXPECT_EQ(list([](TDotListState& s) { s.Kinds = TDotKinds::Documents; }),
              QStringLiteral("B,D"));
    // Upper-case Cyrillic must find "бассейн" on either engine. SQLite's built-in case folding
    // covers ASCII only, so a plain LIKE or lower() would not be enough there.
    EXPECT_EQ(list([](TDotListState& s) { s.SearchText = QStringLiteral("БАССЕЙН"); }),
              QStringLiteral("B"));
    // The percent sign is matched as a character. Taken as a wildcard it would list rows instead
    // of none.
    EXPECT_EQ(list([](TDotListState& s) {
                  s.SearchKind = 0;
                  s.SearchText = QStringLiteral("%");
              }),
              QString());
    EXPECT_EQ(list([](TDotListState& s) {
                  s.ByFolder = true;
                  s.Folder = 1;
              }),
              QStringLiteral("A,B"));
    // No folder current: the list is empty.
    EXPECT_EQ(list([](TDotListState& s) { s.ByFolder = true; }), QString());
    // The period takes its whole end day: a row of that day at 10:00 is listed, one of the next
    // day's midnight is not.
    Exec("update DOCTEMPLETS set DOT_DATE = :D where DOT_NO = 10",
         {{"D", QDateTime(QDate(2026, 3, 5), QTime(10, 0))}});
    Exec("update DOCTEMPLETS set DOT_DATE = :D where DOT_NO = 11",
         {{"D", QDateTime(QDate(2026, 3, 6), QTime(0, 0))}});
    // Only the end day varies. With rows at 5 March 10:00 and 6 March 00:00, an end of the 4th
    // lists nothing, the 5th lists A, and the 6th adds B.
    const auto period = [&](QDate to) {
        return list([to](TDotListState& s) {
            s.ByDate = true;
            s.From = QDate(2026, 3, 1);
            s.To = to;
        });
    };
    EXPECT_EQ(period(QDate(2026, 3, 4)), QString());
    EXPECT_EQ(period(QDate(2026, 3, 5)), QStringLiteral("A"));
    EXPECT_EQ(period(QDate(2026, 3, 6)), QStringLiteral("A,B"));
    // A column name cannot be bound as a parameter, so text that is not a known column gives the
    // default order and does not appear in the result.
    EXPECT_EQ(DotListOrder(QStringLiteral("DOT_TEXT; drop"), QStringLiteral("ASC")),
              QStringLiteral("DOT_DATE DESC, DOT_CODE ASC"));
}

TEST_P(DotsTest, FolderChangesKeepTheCountersAndTheDocuments)
{
    TScriptedDialogs dialogs;
    // Folder 1 has Детские below it, so the check refuses with one message; folder 2 has nothing
    // below it and passes.
    EXPECT_FALSE(CheckNoSubfolders(1));
    EXPECT_EQ(dialogs.ShownTexts().size(), 1);
    EXPECT_TRUE(CheckNoSubfolders(2));

    // The parent comes first, then the folder. The parent's counter goes from 1 to 0 and the link
    // of document 10 to folder 2 goes, while the document and its link to folder 1 stay.
    DeleteFolderRows(1, 2);
    EXPECT_EQ(Count("select count(*) from DOTLISTS where DTL_NO = 2"), 0);
    EXPECT_EQ(Count("select DTL_CHILDS from DOTLISTS where DTL_NO = 1"), 0);
    EXPECT_EQ(Count("select count(*) from DOTLIS where DTIL_DTL_NO = 2"), 0);
    EXPECT_EQ(Count("select count(*) from DOCTEMPLETS where DOT_NO = 10"), 1);
    EXPECT_EQ(Count("select count(*) from DOTLIS where DTIL_DOT_NO = 10"), 1);

    // The first call adds the link, the second finds the pair and returns false. Document 10 is
    // now in folders 1 and 3, so its deletion below has two links to remove.
    EXPECT_TRUE(IncludeInFolder(3, 10));
    EXPECT_FALSE(IncludeInFolder(3, 10));
    // Project 50 already has folder 3 from SetUp; project 51 does not.
    EXPECT_FALSE(AttachFolderToProject(50, 3));
    EXPECT_TRUE(AttachFolderToProject(51, 3));
    // A name with a quote is stored as typed.
    RenameFolder(3, QStringLiteral("Договоры 'новые'"));
    EXPECT_EQ(Str("select DTL_NAME from DOTLISTS where DTL_NO = 3"),
              QStringLiteral("Договоры 'новые'"));

    // A document goes with its folder links.
    DeleteDocumentRows(10);
    EXPECT_EQ(Count("select count(*) from DOTLIS where DTIL_DOT_NO = 10"), 0);
    EXPECT_EQ(Count("select count(*) from DOCTEMPLETS where DOT_NO = 10"), 0);
}

TEST_P(DotsTest, TheWindowLoadsLazilyAndAddsAFolderWithItsCounter)
{
    TScriptedDialogs dialogs;
    TScriptedModalRunner runner;
    TDotsForm form;
    form.show();
    EXPECT_TRUE(form.ComRB->isChecked());
    EXPECT_TRUE(form.AllRB->isChecked());
    ASSERT_EQ(form.TreeView->topLevelItemCount(), 3);
    EXPECT_EQ(form.LisP->text(), QStringLiteral("Папки - 3"));
    // The first folder by code is current; its child is loaded when it opens.
    EXPECT_EQ(form.CurrentFolder(), 1);
    QTreeWidgetItem* first = TopFolder(form, QStringLiteral("Справки"));
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(first->childCount(), 1);
    // A placeholder child makes the folder expandable before its real children are read. Expanding
    // replaces it, so the child count stays 1 and only the text changes.
    EXPECT_EQ(first->child(0)->text(0), QStringLiteral("New Item"));
    first->setExpanded(true);
    ASSERT_EQ(first->childCount(), 1);
    EXPECT_EQ(first->child(0)->text(0), QStringLiteral("Детские"));

    // A click shows the folder's documents.
    form.SelectFolder(first);
    // Selecting a folder also ticks the by-folder box, which narrows the list to documents 10 and
    // 11.
    EXPECT_TRUE(form.ByLisCB->isChecked());
    EXPECT_EQ(form.DotE->text(), QStringLiteral("Справки"));
    EXPECT_EQ(form.DotP->text(), QStringLiteral("Документы - 2"));

    // A new folder one level below "Справки": the counter goes up with it.
    form.TreeView->setCurrentItem(first);
    // Queued before AddFolder, which does not return until its dialog is closed. The new folder
    // goes below the tree's current item, hence the setCurrentItem call first.
    QueueFolderNamed(runner, QStringLiteral("Для бассейна"));
    ASSERT_TRUE(form.AddFolder(true)) << dialogs.ShownTexts().join(QLatin1Char(';')).toStdString();
    EXPECT_EQ(Count("select DTL_CHILDS from DOTLISTS where DTL_NO = 1"), 2);
    EXPECT_EQ(Count("select count(*) from DOTLISTS where DTL_DTL_NO = 1 and DTL_NAME = 'Для "
                    "бассейна' and DTL_CHILDS = 0"),
              1);

    // An empty name keeps the dialog open; cancel then.
    runner.Queue([](QDialog* d) {
        auto* f = qobject_cast<TDotListForm*>(d);
        f->OKBtn->click();
        // A result of 1 is QDialog's accepted value, so this shows that OK did not accept the
        // empty name. Cancel then lets AddFolder return.
        EXPECT_FALSE(f->result() == 1);
        f->CancelBtn->click();
        return -1;
    });
    EXPECT_FALSE(form.AddFolder(false));
    // Four folders from SetUp and the one added above; the cancelled dialog stored nothing.
    EXPECT_EQ(Count("select count(*) from DOTLISTS"), 5);

    // Deleting a folder with sub-folders is refused.
    dialogs.Clear();
    EXPECT_FALSE(form.DeleteFolder(0, 1));
    EXPECT_EQ(Count("select count(*) from DOTLISTS where DTL_NO = 1"), 1);
}

// A new folder is stored only together with its parent's counter: when the counter cannot be
// written, the folder the dialog confirmed is not kept either.
TEST_P(DotsTest, ANewFolderIsStoredOnlyWithItsParentsCounter)
{
    // The trigger fires only on an update of DTL_CHILDS, so inserting the folder row still works
    // and the failure comes from the parent's counter. PostgreSQL needs the function created
    // before the trigger that calls it.
    if (Db()->Engine() == TEngine::SQLite) {
        Db()->Exec(QStringLiteral("create trigger KV_NO_CHILDS before update of DTL_CHILDS on "
                                  "DOTLISTS begin select raise(abort, 'счетчик не записан'); end"));
    } else {
        Db()->Exec(
            QStringLiteral("create or replace function KV_NO_CHILDS() returns trigger as $$ begin "
                           "raise exception 'счетчик не записан'; end $$ language plpgsql"));
        Db()->Exec(QStringLiteral("create trigger KV_NO_CHILDS before update of DTL_CHILDS on "
                                  "DOTLISTS for each row execute function KV_NO_CHILDS()"));
    }
    TScriptedDialogs dialogs;
    TScriptedModalRunner runner;
    TDotsForm form;
    form.show();
    QTreeWidgetItem* first = TopFolder(form, QStringLiteral("Справки"));
    ASSERT_NE(first, nullptr);
    form.TreeView->setCurrentItem(first);
    QueueFolderNamed(runner, QStringLiteral("Для бассейна"));
    EXPECT_FALSE(form.AddFolder(true));
    EXPECT_EQ(dialogs.ShownTexts().size(), 1);
    // The failed transaction must be closed before the counts below: PostgreSQL rejects further
    // queries in an aborted one.
    EXPECT_FALSE(Db()->InTransaction());
    EXPECT_EQ(Count("select count(*) from DOTLISTS where DTL_NAME = 'Для бассейна'"), 0);
    EXPECT_EQ(Count("select DTL_CHILDS from DOTLISTS where DTL_NO = 1"), 1);
}

TEST_P(DotsTest, ClipboardCommandsOfTheWindow)
{
    TScriptedDialogs dialogs;
    TDotsForm form;
    form.show();
    form.SelectFolder(nullptr);
    dialogs.Clear();
    form.PasteIntoFolder();
    EXPECT_EQ(dialogs.ShownTexts(),
              QStringList{QStringLiteral("Список папок для включения пуст.")});

    // Copy "Мой шаблон"? It is private: take "Справка в школу" from the common list.
    form.ByLisCB->setChecked(false);
    // With the by-folder box off, the list holds the common documents whatever folder is selected.
    // Copying takes the current row, so the test stops if document 10 cannot be made current.
    ASSERT_TRUE(form.TabQuery().Locate(QStringLiteral("DOT_NO"), 10));
    form.CopyFromFolder();
    EXPECT_EQ(form.DocumentClipboard(), 10);
    for (int i = 0; i < form.TreeView->topLevelItemCount(); ++i)
        if (form.TreeView->topLevelItem(i)->text(0) == QStringLiteral("Справки"))
            form.SelectFolder(form.TreeView->topLevelItem(i));
    dialogs.Clear();
    form.PasteIntoFolder(); // already there
    EXPECT_EQ(dialogs.ShownTexts(),
              QStringList{QStringLiteral("Документ <10> в папке <Справки> уже существует")});
    // Still the two links from SetUp: the refused paste added no second row for document 10.
    EXPECT_EQ(Count("select count(*) from DOTLIS where DTIL_DTL_NO = 1"), 2);
}

// TEST_P bodies run only through an instantiation, which here supplies the engines as the
// parameter.
KV_INSTANTIATE_ENGINES(DotsTest);

} // namespace
