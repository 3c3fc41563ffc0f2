// The price-list window's views and group commands: ordering by a title, the text export, the
// cards of "Вид 2", editing a group, binding groups to a division and the automatic group filter.

#include "JobsFixture.h"
#include "TestUi.h"
#include "catalogue/pricelist/JobForm.h"
#include "catalogue/pricelist/JobsForm.h"
#include "core/lib/BaseLib.h"
#include "core/lib/Lib.h"
#include "core/lib/LibPickers.h"
#include "core/report/PrintLib.h"
#include "core/ui/ModalRunner.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QWheelEvent>

namespace {

// Drives a price-list form against a small seeded database and compares what its queries, labels
// and tables hold after a command. The fixture seeds three groups and three items. A test sets the
// global navigator state if it needs one, builds a form, calls Open, and then acts through form
// methods or emitted widget signals. Answers for dialogs, editors and pickers are queued before
// the command that consumes them, because the command runs them to the end before it returns. The
// navigator state outlives a form, so it is reset after a test.
class JobsViewTest : public TJobsTest
{
protected:
    void SetUp() override
    {
        TJobsTest::SetUp();
        // A fatal assertion in the base SetUp leaves just that function, so without this check the
        // inserts below would run on a half-built database.
        if (HasFatalFailure())
            return;
        Therapy = InsertJobGroup(*Db(), 0, QStringLiteral("02"), QStringLiteral("ТЕРАПИЯ"));
        Caries = InsertJobGroup(*Db(), Therapy, QStringLiteral("0201"), QStringLiteral("Кариес"));
        Surgery = InsertJobGroup(*Db(), 0, QStringLiteral("01"), QStringLiteral("ХИРУРГИЯ"));
        // The price entry's first number, 1, matches the combo data that Open looks up. Filling
        // sits in the subgroup's code range and carries the highest code, so ordering by code puts
        // it last although ordering by name puts it second.
        Filling = AddJob(QStringLiteral("0201"), QStringLiteral("Пломба"), JobKind::Service,
                         {{1, 1500, 100}});
        AddJob(QStringLiteral("0101"), QStringLiteral("Удаление"), JobKind::Service,
               {{1, 2000, 100}});
        // The one item of the goods kind, with the lowest code and a currency different from the
        // other two. The export test relies on both: it expects this item first and its price
        // followed by USD.
        AddJob(QStringLiteral("0100"), QStringLiteral("Анестезия"), JobKind::Goods,
               {{1, 300.5, 101}});
        // Gives one item a fixed end of validity, which the card test expects as 31.12.2099.
        Exec("update JOBS set JOB_VALID = :D where JOB_NO = :J",
             {{QStringLiteral("D"), QDate(2099, 12, 31)}, {QStringLiteral("J"), Filling}});
    }
    void TearDown() override
    {
        // The state is global. A division filter left by a test that stopped early would otherwise
        // hide groups from the next one.
        NavigatorState() = TNavigatorState();
        TJobsTest::TearDown();
    }
    void Open(TJobsForm& form)
    {
        // The combo entry is chosen by its data and before the form is shown. If no entry held 1,
        // findData would give -1 and the combo would be left without a selection.
        form.TarCB->setCurrentIndex(form.TarCB->findData(1));
        form.show();
    }
    // Walks the whole query and then puts the record number back, so a check made between two
    // steps does not change the row that the next command works on.
    QStringList Column(TQuery* q, const char* field)
    {
        QStringList out;
        const int keep = q->RecNo();
        for (q->First(); !q->Eof(); q->Next())
            out << q->FieldByName(QLatin1String(field)).AsString();
        q->SetRecNo(keep);
        return out;
    }
    qint64 Therapy = 0, Caries = 0, Surgery = 0, Filling = 0;
    TScriptedModalRunner Runner;
};

TEST_P(JobsViewTest, TitleClickOrdersItemsAndGroups)
{
    TJobsForm form;
    Open(form);
    const struct
    {
        const char* field;
        QStringList names;
    } cases[] = {
        {"JOB_NAME", {"Анестезия", "Пломба", "Удаление"}},
        {"JPR_COST", {"Анестезия", "Пломба", "Удаление"}},
        {"JOB_DENOTE", {"Анестезия", "Удаление", "Пломба"}},
    };
    // By cost the order is 300.5, 1500, 2000, and by code 0100, 0101, 0201. The name and cost
    // orders coincide, so the code case is the one that shows the list being rearranged.
    for (const auto& c : cases) {
        form.SortJobsBy(QLatin1String(c.field));
        EXPECT_EQ(Column(form.TabQuery, "JOB_NAME"), c.names) << c.field;
    }
    form.SortJobsBy(QStringLiteral("JOB_DENOTE"));
    // The name follows the code as a second key, which settles the order of items with equal
    // codes.
    EXPECT_EQ(form.JobOrder, QStringLiteral("JOB_DENOTE, JOB_NAME"));

    // Before a group title is used the groups come by code, 01 and then 02, although Therapy was
    // inserted first. Caries is absent because it lies one level down.
    EXPECT_EQ(Column(form.TabJliQuery, "JLI_NAME"),
              (QStringList{QStringLiteral("ХИРУРГИЯ"), QStringLiteral("ТЕРАПИЯ")}));
    // "+": a group with subgroups leads down.
    EXPECT_EQ(Column(form.TabJliQuery, "PLUS_CALC"), (QStringList{QString(), QStringLiteral("▶")}));
    form.SortGroupsBy(QStringLiteral("JLI_NAME"));
    EXPECT_EQ(Column(form.TabJliQuery, "JLI_NAME"),
              (QStringList{QStringLiteral("ТЕРАПИЯ"), QStringLiteral("ХИРУРГИЯ")}));
    form.SortGroupsBy(QStringLiteral("DIV_COLOR")); // no order of its own: unchanged
    EXPECT_EQ(form.GroupOrder, QStringLiteral("JLI_NAME"));

    // Every title of both grids orders its list, and the list still refreshes afterwards.
    for (QTableView* grid : {form.JobsGrid, form.JliGrid}) {
        TQuery* q = grid == form.JobsGrid ? form.TabQuery : form.TabJliQuery;
        // Taken before the clicks: ordering must change the sequence of rows and not their number.
        const int rows = q->RecordCount();
        for (int c = 0; c < grid->model()->columnCount(); ++c) {
            if (grid->isColumnHidden(c))
                continue;
            const QString title = grid->model()->headerData(c, Qt::Horizontal).toString();
            // Emitting the header's signal stands in for a mouse click and needs no pixel position
            // of the section.
            Q_EMIT grid->horizontalHeader()->sectionClicked(c);
            EXPECT_TRUE(Dialogs_.ShownTexts().isEmpty()) << title.toStdString();
            // Rereads the list with the order just set, so an order the statement cannot run with
            // shows up here as a dialog or a changed row count.
            form.InitRefreshAll();
            EXPECT_EQ(q->RecordCount(), rows) << title.toStdString();
            EXPECT_TRUE(Dialogs_.ShownTexts().isEmpty()) << title.toStdString();
            Dialogs_.Clear();
        }
    }
}

TEST_P(JobsViewTest, ExportWritesEveryRowAboveTheGridTitles)
{
    TJobsForm form;
    Open(form);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("jobs.txt"));
    // Queued first, since ExportJobs asks for the file name while it runs.
    Dialogs_.QueueFileName(file);
    form.ExportJobs();
    QFile in(file);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(in.readAll()).split(u'\n', Qt::SkipEmptyParts);
    // The list's title, its rows, then the line of the column captions.
    ASSERT_EQ(lines.size(), 5) << lines.join(u'|').toStdString();
    // The default order by code puts 0100 first. The price is written as 300.5 without padding,
    // while the cards show two decimals.
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("0100\tАнестезия\t300.5\tUSD")))
        << lines[1].toStdString();
    EXPECT_TRUE(lines[4].startsWith(QStringLiteral("Код\tНаименование\tЦена\tед\t")))
        << lines[4].toStdString();
}

TEST_P(JobsViewTest, CardsShowTheRowAndTheirCountPerPageStaysPositive)
{
    TJobsForm form;
    Open(form);
    ASSERT_TRUE(form.TabQuery->Locate(QStringLiteral("JOB_NO"), Filling));
    // Record numbers start at 1 and card rows at 0, hence the subtraction here and in the
    // comparison of the current index below.
    const QStringList card = form.CardLines(form.TabQuery->RecNo() - 1);
    EXPECT_EQ(
        card.value(0),
        QStringLiteral("У   0201   ID: %1   1500.00 руб   Действ. до: 31.12.2099").arg(Filling));
    EXPECT_EQ(card.value(1), QStringLiteral("Пломба"));
    // The card view follows the list and the list follows the cards.
    EXPECT_EQ(form.CardsView->currentIndex().row(), form.TabQuery->RecNo() - 1);
    // The opposite direction: choosing card row 0 must move the query to record 1.
    form.CardsView->setCurrentIndex(form.CardsView->model()->index(0, 0));
    EXPECT_EQ(form.TabQuery->RecNo(), 1);

    form.ViewTabs->setCurrentIndex(1);
    EXPECT_TRUE(form.CardBar->isVisible());
    form.SetCardRows(3);
    EXPECT_EQ(form.CardRowsL->text(), QStringLiteral("3"));
    SaveShot(form, "prices2-cards");
    // Zero cards per page is raised to 1, the smallest count the form keeps.
    form.SetCardRows(0);
    EXPECT_EQ(form.CardRows, 1);
}

TEST_P(JobsViewTest, GroupIsEditedButNeverTheNavigationRow)
{
    TJobsForm form;
    Open(form);
    ASSERT_TRUE(form.TabJliQuery->Locate(QStringLiteral("JLI_NO"), Therapy));
    // The script runs inside UpdateGroup. It first checks that the editor was filled from the
    // located group, then renames it and presses OK.
    Runner.Queue([](QDialog* d) {
        auto* f = qobject_cast<TJobListForm*>(d);
        EXPECT_EQ(f->NameE->text(), QStringLiteral("ТЕРАПИЯ"));
        f->NameE->setText(QStringLiteral("Терапия общая"));
        f->OKBtn->click();
        return f->result();
    });
    form.UpdateGroup();
    // The path label must show the new name at once, without the group being selected again.
    EXPECT_EQ(form.PathL->text(), QStringLiteral(" > Терапия общая"));

    form.WalkGroup(); // into the group: "[..]" is listed first
    EXPECT_EQ(Column(form.TabJliQuery, "PLUS_CALC"), (QStringList{QStringLiteral("▲"), QString()}));
    ASSERT_TRUE(form.TabJliQuery->Locate(QStringLiteral("JLI_NO"), JliUpRowNo));
    form.UpdateGroup(); // nothing is opened
    EXPECT_TRUE(Runner.AllUsed());
    // UpdateGroup was called twice but one editor was shown, so the call on the navigation row
    // opened none.
    EXPECT_EQ(Runner.Shown(), 1);
}

TEST_P(JobsViewTest, SelectedGroupsAreBoundToTheDivisionAndTheNavigationRowIsLeftAlone)
{
    // The division is set before the form is built. Its number is what the command stores, and its
    // name is what the question quotes.
    NavigatorState().CurDivNo = 5;
    NavigatorState().CurDivName = QStringLiteral("Филиал");
    TJobsForm form;
    Open(form);
    ASSERT_TRUE(form.TabJliQuery->Locate(QStringLiteral("JLI_NO"), Therapy));
    form.WalkGroup();
    form.JliGrid->selectAll(); // "[..]" and Кариес
    Dialogs_.QueueAnswer(QMessageBox::Yes);
    form.SetGroupsDivision(true);
    // COALESCE turns a null division into 0, so a group with no division and a group with division
    // 0 read the same.
    const auto div = [this](qint64 g) {
        return Count("select COALESCE(JLI_DIV_NO, 0) from JOBLISTS where JLI_NO = :G",
                     {{QStringLiteral("G"), g}});
    };
    EXPECT_EQ(div(Caries), 5);
    EXPECT_EQ(div(JliUpRowNo), 0);
    EXPECT_EQ(Dialogs_.ShownTexts().last(),
              QStringLiteral("Прикрепить выделенные записи к подразделению <Филиал>?"));
    // The list is reread: with only "[..]" current there is nothing to detach.
    ASSERT_TRUE(form.TabJliQuery->Locate(QStringLiteral("JLI_NO"), JliUpRowNo));
    // Drops any selected rows, so that the navigation row can reach the command just as the
    // current row. It is left out, the list of targets is empty, and a message appears in place of
    // a question.
    form.JliGrid->clearSelection();
    form.SetGroupsDivision(false);
    EXPECT_EQ(Dialogs_.ShownTexts().last(), QStringLiteral("Список для выполнения действия пуст"));
    // Moving to Caries is enough to make it the target; it is not selected explicitly here.
    ASSERT_TRUE(form.TabJliQuery->Locate(QStringLiteral("JLI_NO"), Caries));
    Dialogs_.QueueAnswer(QMessageBox::Yes);
    form.SetGroupsDivision(false);
    EXPECT_EQ(div(Caries), 0);
    NavigatorState() = TNavigatorState();
}

TEST_P(JobsViewTest, ClickOnAGroupTicksTheGroupFilterWhileTheOptionIsOn)
{
    TJobsForm form;
    Open(form);
    ASSERT_NE(form.AutoByGroupAct, nullptr);
    const QModelIndex first = form.JliGrid->model()->index(0, 0);
    // The option is switched off first because the box, once ticked, would spoil the check that a
    // click leaves it alone.
    form.AutoByGroupAct->setChecked(false);
    Q_EMIT form.JliGrid->clicked(first);
    EXPECT_FALSE(form.ByGroupChk->isChecked());
    form.AutoByGroupAct->setChecked(true);
    Q_EMIT form.JliGrid->clicked(first);
    EXPECT_TRUE(form.ByGroupChk->isChecked());
}

TEST_P(JobsViewTest, TopLevelGroupsFollowTheDivisionAndRoomFilters)
{
    // Surgery goes to division 5, while Therapy and the filling go to room 7. Either filter alone
    // therefore leaves exactly one top-level group.
    Exec("update JOBLISTS set JLI_DIV_NO = 5 where JLI_NO = :G", {{QStringLiteral("G"), Surgery}});
    Exec("update JOBLISTS set JLI_CAB_NO = 7 where JLI_NO = :G", {{QStringLiteral("G"), Therapy}});
    Exec("update JOBS set JOB_CAB_NO = 7 where JOB_NO = :J", {{QStringLiteral("J"), Filling}});
    TNavigatorState& nav = NavigatorState();
    // Set before the form is constructed, with sub-divisions off, so that division 5 itself is the
    // whole filter.
    nav.ByDiv = true;
    nav.ByChild = false;
    nav.CurDivNo = 5;
    nav.CurDivName = QStringLiteral("Филиал");
    {
        TJobsForm form;
        Open(form);
        EXPECT_EQ(Column(form.TabJliQuery, "JLI_NAME"), QStringList{QStringLiteral("ХИРУРГИЯ")});
        EXPECT_EQ(form.PathL->text(), QStringLiteral(" Филиал > ХИРУРГИЯ"));
        // A group made under the filter belongs to the division and stays in view.
        Runner.Queue([](QDialog* d) {
            d->findChild<QLineEdit*>(QStringLiteral("JLI_NAMEE"))->setText(QStringLiteral("Новая"));
            d->findChild<QPushButton*>(QStringLiteral("OKBtn"))->click();
            return QDialog::Accepted;
        });
        form.NewGroup();
        QStringList names = Column(form.TabJliQuery, "JLI_NAME");
        // Sorted so that the comparison does not depend on where the new group falls in the list.
        names.sort();
        EXPECT_EQ(names, (QStringList{QStringLiteral("Новая"), QStringLiteral("ХИРУРГИЯ")}));
        EXPECT_EQ(form.CurrentGroupName(), QStringLiteral("Новая"));
        EXPECT_EQ(
            Count("select count(*) from JOBLISTS where JLI_NAME = 'Новая' and JLI_DIV_NO = 5"), 1);
        // Removed again, because the next block expects exactly two groups for division 5 and its
        // child.
        Exec("delete from JOBLISTS where JLI_NAME = 'Новая'");
    }
    // With the sub-divisions, through the closure rows: a group of a child division too.
    Db()->Exec(CreateTableSql(*Schema463().Table(QStringLiteral("DIVINDEX")), Db()->Engine()));
    // Division 5 is listed as its own member as well as the parent of 6. The pair (5, 5) keeps
    // Surgery in view, and (5, 6) brings in Therapy, which is moved to division 6 below.
    Exec("insert into DIVINDEX (DVI_MAS_NO, DVI_DET_NO) values (5, 5), (5, 6)");
    Exec("update JOBLISTS set JLI_DIV_NO = 6 where JLI_NO = :G", {{QStringLiteral("G"), Therapy}});
    nav.ByChild = true;
    {
        TJobsForm form;
        Open(form);
        EXPECT_EQ(Column(form.TabJliQuery, "JLI_NAME"),
                  (QStringList{QStringLiteral("ХИРУРГИЯ"), QStringLiteral("ТЕРАПИЯ")}));
    }
    // Clears the division settings, so the last form is narrowed by the room alone.
    nav = TNavigatorState();

    TJobsForm form;
    Open(form);
    TScriptedPickers pickers;
    pickers.QueueCancel();
    form.PickRoom(); // cancelled: no filter
    EXPECT_FALSE(form.RoomChk->isChecked());
    // The picker returns a row by column name: CAB_NO is the value to filter by and CAB_NAME the
    // text shown in the field.
    pickers.QueueOk(
        {{QStringLiteral("CAB_NO"), 7}, {QStringLiteral("CAB_NAME"), QStringLiteral("Каб. 7")}});
    form.PickRoom();
    EXPECT_TRUE(form.RoomChk->isChecked());
    EXPECT_EQ(form.RoomE->text(), QStringLiteral("Каб. 7"));
    EXPECT_EQ(Column(form.TabJliQuery, "JLI_NAME"), QStringList{QStringLiteral("ТЕРАПИЯ")});
    EXPECT_EQ(Column(form.TabQuery, "JOB_NAME"), QStringList{QStringLiteral("Пломба")});
    // Below the top level the groups are not filtered.
    form.WalkGroup();
    // Caries has no room of its own and is still listed inside Therapy, although the room filter
    // stays on.
    EXPECT_EQ(Column(form.TabJliQuery, "JLI_NAME"),
              (QStringList{QStringLiteral("[..]"), QStringLiteral("Кариес")}));
}

TEST_P(JobsViewTest, NewGroupsAndItemsUnderTheFiltersAreBoundAndStayVisible)
{
    Db()->Exec(CreateTableSql(*Schema463().Table(QStringLiteral("CABINETS")), Db()->Engine()));
    Exec("insert into DIVISIONS (DIV_NO, DIV_NAME) values (5, 'Филиал')");
    Exec("insert into CABINETS (CAB_NO, CAB_CODE, CAB_NAME) values (7, '7', 'Каб. 7')");
    struct TCase
    {
        bool ByDiv, ByRoom;
    };
    int n = 0;
    // Division alone, room alone, then both. The second case gives div = 0 and cab = 7, so the new
    // rows must stay free of a division.
    for (const TCase c : {TCase{true, false}, TCase{false, true}, TCase{true, true}}) {
        const QString name = QStringLiteral("Группа %1").arg(++n);
        const QString item = QStringLiteral("Услуга %1").arg(n);
        const qint64 div = c.ByDiv ? 5 : 0, cab = c.ByRoom ? 7 : 0;
        TNavigatorState& nav = NavigatorState();
        nav = TNavigatorState();
        nav.ByDiv = c.ByDiv;
        nav.ByChild = false;
        // The current division is set even when ByDiv is off, which shows that a division merely
        // being current does not bind new rows.
        nav.CurDivNo = 5;
        nav.CurDivName = QStringLiteral("Филиал");
        TJobsForm form;
        Open(form);
        TScriptedPickers pickers;
        if (c.ByRoom) {
            pickers.QueueOk({{QStringLiteral("CAB_NO"), 7},
                             {QStringLiteral("CAB_NAME"), QStringLiteral("Каб. 7")}});
            form.PickRoom();
        }
        // Captures by reference are valid because the script runs inside NewGroup, while the
        // locals of this pass still exist.
        Runner.Queue([&](QDialog* d) {
            auto* f = qobject_cast<TJobListForm*>(d);
            EXPECT_EQ(f->Binding.DivE->text(), c.ByDiv ? QStringLiteral("Филиал") : QString());
            EXPECT_EQ(f->Binding.CabE->text(), c.ByRoom ? QStringLiteral("Каб. 7") : QString());
            EXPECT_EQ(f->ParentE->text(), QStringLiteral("0"));
            EXPECT_EQ(f->ChildsE->text(), QStringLiteral("0"));
            f->NameE->setText(name);
            // QLineEdit emits textEdited for typing but not for setText, so the signal is sent by
            // hand to let the editor react as it would to a user.
            Q_EMIT f->NameE->textEdited(name);
            if (n == 3)
                SaveShot(*f, "group-editor");
            f->OKBtn->click();
            return f->result();
        });
        form.NewGroup();
        // A group saved without the binding would be filtered out of this list, so its presence
        // and the stored numbers below check the same rule from two sides.
        EXPECT_TRUE(Column(form.TabJliQuery, "JLI_NAME").contains(name)) << n;
        EXPECT_EQ(form.CurrentGroupName(), name) << n;
        const QVariantMap g{{QStringLiteral("N"), name}};
        EXPECT_EQ(Count("select COALESCE(JLI_DIV_NO, 0) from JOBLISTS where JLI_NAME = :N", g),
                  div);
        EXPECT_EQ(Count("select COALESCE(JLI_CAB_NO, 0) from JOBLISTS where JLI_NAME = :N", g),
                  cab);

        Runner.Queue([&](QDialog* d) {
            auto* f = qobject_cast<TJobForm*>(d);
            EXPECT_EQ(f->Binding.DivE->text(), c.ByDiv ? QStringLiteral("Филиал") : QString());
            EXPECT_EQ(f->Binding.CabCodeE->text(), c.ByRoom ? QStringLiteral("7") : QString());
            f->NameE->setText(item);
            // Gives codes 091, 092 and 093, a different one for each pass.
            f->CodeE->setText(QStringLiteral("09%1").arg(n));
            Q_EMIT f->NameE->textEdited(item);
            f->OKBtn->click();
            return f->result();
        });
        form.NewJob();
        const QVariantMap j{{QStringLiteral("N"), item}};
        EXPECT_EQ(Count("select COALESCE(JOB_DIV_NO, 0) from JOBS where JOB_NAME = :N", j), div);
        EXPECT_EQ(Count("select COALESCE(JOB_CAB_NO, 0) from JOBS where JOB_NAME = :N", j), cab);
    }
    // Three passes queue two editors apiece. A script left over would mean that one of the six was
    // not opened.
    EXPECT_TRUE(Runner.AllUsed());
}

TEST_P(JobsViewTest, ClinicProfilesCallTheListServicesAndGoods)
{
    // The profile code is a global, so it is kept here and put back at the end. The loop uses
    // EXPECT checks, which do not return early and so cannot skip that.
    const QString keep = ProfileCode;
    for (const auto& [profile, caption] : {std::pair{"KARVDENT", "Услуги и товары - 3"},
                                           std::pair{"KARVSALE", "Услуги - 3"}}) {
        // The count is 3 under both profiles, goods included; just the wording in front of it
        // depends on the profile.
        ProfileCode = QString::fromUtf8(profile);
        TJobsForm form;
        Open(form);
        EXPECT_EQ(form.JobsCaptionL->text(), QString::fromUtf8(caption)) << profile;
        form.GoodsChk->setChecked(true); // a kind box names the kinds whatever the profile
        EXPECT_TRUE(form.JobsCaptionL->text().startsWith(QStringLiteral("Товары - "))) << profile;
    }
    ProfileCode = keep;
}

// Each showing opens the main window's navigator when it is hidden.
TEST_P(JobsViewTest, ShowingOpensTheHiddenNavigator)
{
    int opened = 0;
    // The first hook tells whether the navigator is visible and the second opens it. The first
    // showing finds opened = 0 and raises it to 1; the second finds it visible, so the count stays
    // 1.
    SetNavigatorHooks({[&opened] { return opened > 0; }, [&opened] { ++opened; }});
    TJobsForm form;
    Open(form);
    form.hide();
    form.show();
    // The hooks hold references to a local variable and must be removed before it goes out of
    // scope.
    SetNavigatorHooks({});
    EXPECT_EQ(opened, 1);
}

TEST_P(JobsViewTest, WheelMovesTheCurrentRow)
{
    TJobsForm form;
    Open(form);
    const auto wheel = [](QWidget* w, int dy) {
        // One wheel notch is an angle delta of 120, negative when turned towards the user. The
        // event goes to the viewport, which is where a scroll area receives wheel input.
        QWheelEvent e(QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, dy),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(w, &e);
    };
    form.TabQuery->First();
    wheel(form.JobsGrid->viewport(), -120);
    EXPECT_EQ(form.TabQuery->RecNo(), 2);
    // The card view moves the same query as the grid, so the record runs 1, 2, 3 across the two
    // widgets and then back to 2.
    wheel(form.CardsView->viewport(), -120);
    EXPECT_EQ(form.TabQuery->RecNo(), 3);
    wheel(form.JobsGrid->viewport(), 120);
    EXPECT_EQ(form.TabQuery->RecNo(), 2);
    form.TabJliQuery->First();
    wheel(form.JliGrid->viewport(), -120);
    // Groups are ordered by code, so one notch down from the first, Surgery, reaches Therapy.
    EXPECT_EQ(form.CurrentGroup(), Therapy);
    EXPECT_EQ(form.TabQuery->RecNo(), 2); // the items stay where they were
}

KV_INSTANTIATE_ENGINES(JobsViewTest);

} // namespace
