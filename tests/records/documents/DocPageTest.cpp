/*
 * Drives the documents page of a client's card against a real database, once per engine. The
 * fixture seeds rows for clients 11 and 12, each test opens the page for client 11, presses its
 * buttons through their handlers, and then checks both the page's query and the table itself.
 * Dialogs that a handler opens are answered by steps queued beforehand, because the handler
 * doesn't return until its dialog has closed. The later tests cover the read-only modes, the
 * grid's column layout and sorting by title.
 */
#include "DocumentsFixture.h"

#include "clients/list/PatientsData.h"
#include "core/ui/RichEditor.h"
#include "records/documents/DocPage.h"
#include "records/documents/Dot.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTableView>
#include <QTextEdit>

namespace {

class DocPageTest : public TDocumentsTest
{
protected:
    // Client 11 gets document 1 and template 2, client 12 gets document 3. The template shares the
    // client on purpose, so a list that filtered by client alone would show two rows instead of
    // one. The update statements need the rows from AddDot to exist first.
    void SetUp() override
    {
        TDocumentsTest::SetUp();
        AddDot(1, "S1", "Справка", 1, 0);
        AddDot(2, "T1", "Шаблон справки", 0, 0);
        AddDot(3, "S2", "Чужая справка", 1, 0);
        Exec("update DOCTEMPLETS set DOT_PAT_NO = 11 where DOT_NO in (1, 2)");
        Exec("update DOCTEMPLETS set DOT_PAT_NO = 12 where DOT_NO = 3");
        ExecSqlText(QStringLiteral("update DOCTEMPLETS set DOT_TEXT = :T where DOT_NO = 1"),
                    {{QStringLiteral("T"), QByteArray("{\\rtf1\\ansi Body text\\par}")}});
    }
    // Walks the page's own query, not a copy, so the page's current row moves too and the cursor
    // ends past the last row. A test that goes on to act on a current row has to position the
    // query again, with First or Locate.
    static QStringList Listed(TPerDocPage& page)
    {
        QStringList names;
        TQuery& q = page.TabDotQuery();
        for (q.First(); !q.Eof(); q.Next())
            names << q.FieldByName(QStringLiteral("DOT_NAME")).AsString();
        return names;
    }
};

TEST_P(DocPageTest, ListsTheClientsDocumentsWithTheirBody)
{
    TPerDocPage page(11, true);
    page.show();
    EXPECT_EQ(Listed(page), QStringList{QStringLiteral("Справка")}); // the template is not listed
    EXPECT_EQ(page.DotsP->text(), QStringLiteral("Документы - 1"));
    // Listed has left the query at its end. Going back to document 1 makes it the current row, and
    // the body shown follows the current row.
    page.TabDotQuery().First();
    EXPECT_EQ(page.DotTextE->toPlainText(), QStringLiteral("Body text"));
}

TEST_P(DocPageTest, AttachMovesADocumentHereAndDetachKeepsIt)
{
    TScriptedDialogs dialogs;
    TScriptedModalRunner runner;
    TPerDocPage page(11, true);
    page.show();
    // Plays the user in the selection dialog: switch from templates to documents, choose row 3,
    // confirm. Row 3 belongs to client 12 at this point, so attaching has to move it rather than
    // copy it.
    runner.Queue([](QDialog* d) {
        auto* f = qobject_cast<TDotSelForm*>(d);
        f->DocRB->setChecked(true);
        EXPECT_TRUE(f->TabQuery().Locate(QStringLiteral("DOT_NO"), 3));
        f->OKBtn->click();
        return -1;
    });
    ASSERT_TRUE(page.AddDotBtnClick());
    EXPECT_EQ(Listed(page),
              (QStringList{QStringLiteral("Справка"), QStringLiteral("Чужая справка")}));
    EXPECT_EQ(Number("select DOT_PAT_NO from DOCTEMPLETS where DOT_NO = 3"), 11);

    ASSERT_TRUE(page.TabDotQuery().Locate(QStringLiteral("DOT_NO"), 3));
    // The answer must be queued before the click, since the confirmation is asked inside the
    // handler.
    dialogs.QueueAnswer(QMessageBox::Yes);
    ASSERT_TRUE(page.RemDotBtnClick());
    // Detaching resets the client to 0 and keeps the row, which the count below confirms.
    EXPECT_EQ(Number("select DOT_PAT_NO from DOCTEMPLETS where DOT_NO = 3"), 0);
    EXPECT_EQ(Count("select count(*) from DOCTEMPLETS where DOT_NO = 3"), 1);

    // With row 3 detached, document 1 is the one row left in the list, so First selects the row to
    // delete.
    page.TabDotQuery().First();
    // Gives document 1 a dependent DOTLIS row. Deleting the document must remove this row as well,
    // or it would refer to a document that no longer exists.
    Exec("insert into DOTLIS (DTIL_DTL_NO, DTIL_DOT_NO) values (1, 1)");
    dialogs.QueueAnswer(QMessageBox::Yes);
    ASSERT_TRUE(page.DelDotBtnClick());
    EXPECT_EQ(Count("select count(*) from DOCTEMPLETS where DOT_NO = 1"), 0);
    EXPECT_EQ(Count("select count(*) from DOTLIS where DTIL_DOT_NO = 1"), 0);
    EXPECT_TRUE(Listed(page).isEmpty());
}

TEST_P(DocPageTest, ANewDocumentCarriesTheClient)
{
    TScriptedModalRunner runner;
    TPerDocPage page(11, true);
    page.show();
    runner.Queue([](QDialog* d) {
        auto* f = qobject_cast<TDotForm*>(d);
        // The client is already filled in when the dialog opens, so the test types nothing but the
        // name.
        EXPECT_EQ(f->PerE->text(), QStringLiteral("Иванова Анна"));
        TypeText(f->NameE, QStringLiteral("Выписка"));
        f->OKBtn->click();
        return -1;
    });
    ASSERT_TRUE(page.InsDotBtnClick());
    EXPECT_EQ(Count("select count(*) from DOCTEMPLETS where DOT_NAME = 'Выписка' and DOT_PAT_NO = "
                    "11 and DOT_TYPE = 1"),
              1);
    // Document 1 and the new one; template 2 still doesn't count.
    EXPECT_EQ(Listed(page).size(), 2);
}

TEST_P(DocPageTest, AReadOnlyCardWritesNothing)
{
    TScriptedDialogs dialogs;
    // One runner serves both pages of this test, so its count of shown dialogs carries over from
    // the first page to the second.
    TScriptedModalRunner runner;
    {
        // The first way to be read-only: the page itself is built with false. The three changing
        // handlers must return false without opening a dialog.
        TPerDocPage page(11, false);
        page.show();
        EXPECT_FALSE(page.InsDotBtn->isEnabled());
        EXPECT_FALSE(page.DelDotBtnClick());
        EXPECT_FALSE(page.RemDotBtnClick());
        EXPECT_FALSE(page.AddDotBtnClick());
        // A document opens for reading: its body shows, nothing can be changed or stored.
        runner.Queue([&](QDialog* d) {
            auto* f = qobject_cast<TDotForm*>(d);
            EXPECT_NE(f, nullptr);
            if (!f)
                return 2;
            EXPECT_TRUE(f->Body->Editor()->toPlainText().contains(QStringLiteral("Body text")));
            EXPECT_TRUE(f->Body->Editor()->isReadOnly());
            EXPECT_FALSE(f->OKBtn->isEnabled());
            EXPECT_FALSE(f->NameE->isEnabled());
            EXPECT_TRUE(f->CancelBtn->isEnabled());
            f->CancelBtn->click();
            return 2;
        });
        EXPECT_FALSE(page.UpdDotBtnClick());
        EXPECT_EQ(runner.Shown(), 1);
    }
    // The second way: the page is built with true, but the checker grants the read-only right and
    // refuses every other one. The handlers must refuse here too.
    SetUserFunctionChecker([](int right) { return right == ClientsReadOnlyRight; });
    TPerDocPage page(11, true);
    page.show();
    EXPECT_FALSE(page.DelDotBtnClick());
    EXPECT_FALSE(page.InsDotBtnClick());
    // Still 1, from the document opened for reading above: neither refused handler opened a
    // window.
    EXPECT_EQ(runner.Shown(), 1);
    EXPECT_TRUE(dialogs.Shown().empty());
    // Document 1 and template 2, exactly as seeded.
    EXPECT_EQ(Count("select count(*) from DOCTEMPLETS where DOT_PAT_NO = 11"), 2);
}

// The documents list shows "Дата", "Номер", "Наименование", "Код", "ID" in this order; the name
// takes what the other columns leave in a wide page, and a page too narrow for the columns opens
// at its first column, and stays there as the current row moves.
TEST_P(DocPageTest, TheListShowsItsColumnsInOrderWithTheNameFilling)
{
    // Moves row 3 to client 11 and gives it a number and a long name, so that the name column has
    // to share the width with columns that hold real content.
    Exec("update DOCTEMPLETS set DOT_PAT_NO = 11, DOT_NUMBER = '17' where DOT_NO = 3");
    Exec("update DOCTEMPLETS set DOT_NAME = 'Информированное добровольное согласие на "
         "медицинское вмешательство' where DOT_NO = 3");
    for (const int width : {900, 360}) {
        TPerDocPage page(11, true);
        page.resize(width, 420);
        page.show();
        QCoreApplication::processEvents();
        // Events are processed twice so that work posted while the first pass runs, such as a
        // delayed layout, is also done before the widths are read.
        QCoreApplication::processEvents();
        // Moving the current row could make the grid scroll sideways; the narrow case checks below
        // that it doesn't.
        page.TabDotQuery().Last();
        QCoreApplication::processEvents();
        QHeaderView* header = page.DotG->horizontalHeader();
        QStringList titles;
        int widest = -1;
        for (int visual = 0; visual < header->count(); ++visual) {
            // The loop goes through positions on the screen, while hiding, titles and sizes are
            // asked for by logical column, hence the conversion. Without it the test would check
            // the model's order instead of the order the user sees.
            const int column = header->logicalIndex(visual);
            if (header->isSectionHidden(column))
                continue;
            titles << page.DotG->model()->headerData(column, Qt::Horizontal).toString();
            if (widest < 0 || header->sectionSize(column) > header->sectionSize(widest))
                widest = column;
        }
        EXPECT_EQ(titles.join(u',').toStdString(), "Дата,Номер,Наименование,Код,ID") << width;
        const int viewport = page.DotG->viewport()->width();
        if (width == 900) {
            // The name is the widest, and the columns end near the grid's right edge.
            EXPECT_EQ(widest, page.TabDotQuery().FindFieldIndex(QStringLiteral("DOT_NAME")));
            EXPECT_LE(header->length(), viewport);
            // Allows a gap of up to 40 pixels: with a viewport of 880, a total column width from
            // 840 to 880 passes.
            EXPECT_GE(header->length(), viewport - 40);
        } else {
            EXPECT_GT(header->length(), viewport);
            EXPECT_EQ(page.DotG->horizontalScrollBar()->value(), 0);
        }
    }
}

// A title click sorts by its column, ascending first; a second click on it turns the order.
TEST_P(DocPageTest, ATitleClickSortsByItsColumnAndASecondTurnsTheOrder)
{
    Exec("update DOCTEMPLETS set DOT_PAT_NO = 11 where DOT_NO = 3");
    TPerDocPage page(11, true);
    page.show();
    const auto click = [&] {
        const int name = page.TabDotQuery().FindFieldIndex(QStringLiteral("DOT_NAME"));
        // Emits the header's signal directly, so the test depends on no mouse position. The signal
        // carries the logical column, which is taken here to equal the field's index in the query.
        Q_EMIT page.DotG->horizontalHeader()->sectionClicked(name);
    };
    click();
    EXPECT_EQ(Listed(page),
              (QStringList{QStringLiteral("Справка"), QStringLiteral("Чужая справка")}));
    click();
    EXPECT_EQ(Listed(page),
              (QStringList{QStringLiteral("Чужая справка"), QStringLiteral("Справка")}));
    // A third click returns to ascending, so the order alternates and doesn't fall back to an
    // unsorted state.
    click();
    EXPECT_EQ(Listed(page),
              (QStringList{QStringLiteral("Справка"), QStringLiteral("Чужая справка")}));
}

KV_INSTANTIATE_ENGINES(DocPageTest);

} // namespace
