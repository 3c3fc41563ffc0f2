// The diagnoses window on a fixture: lists, memberships, the standard from the services set
// picker, deletes and the read-only right.

#include "catalogue/diagnoses/DiasForm.h"
#include "DiasFixture.h"
#include "catalogue/ListParts.h"
#include "catalogue/diagnoses/DiasPrint.h"
#include "core/db/DbError.h"
#include "core/lib/BaseLib.h"
#include "core/lib/Lib.h"
#include "core/lib/Pickers.h"
#include "core/ui/ModalRunner.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QToolBar>

namespace {

// Drives the real window through its widgets and commands and compares the rows it shows with what
// the database holds. SetUp provides three diagnoses, one group containing only the second of
// them, and one service. The services set picker is replaced by a stub that hands over Picked. A
// question a command will ask needs its answer queued in Dialogs_ beforehand, and an editor it
// will open needs a callback queued in a runner. Rights are granted before the window is created.
class DiasFormTest : public TDiasTest
{
protected:
    void SetUp() override
    {
        TDiasTest::SetUp();
        if (HasFatalFailure())
            return;
        Caries = AddDia(QStringLiteral("K02"), QStringLiteral("Кариес"));
        Pulp = AddDia(QStringLiteral("K04"), QStringLiteral("Пульпит"));
        Gum = AddDia(QStringLiteral("K05"), QStringLiteral("Гингивит"));
        Therapy = AddDli(QStringLiteral("T"), QStringLiteral("Терапия"));
        Join(Therapy, Pulp);
        Crown = AddJob(QStringLiteral("A01"), QStringLiteral("Коронка"));
        // The earlier picker is kept, since the stub refers to this fixture and has to be taken
        // out again in TearDown.
        FPrev = RegisterServiceSetPicker(
            [this](const TServiceSetRequest&, QList<TServiceSetRow>& rows) {
                // With nothing to hand over the stub behaves like a cancelled picker, which is
                // also the state each test starts in.
                if (Picked.isEmpty())
                    return false;
                rows = Picked;
                return true;
            });
    }
    void TearDown() override
    {
        RegisterServiceSetPicker(FPrev);
        TDiasTest::TearDown();
    }

    static QStringList Names(const QList<TDiasForm::TRow>& rows)
    {
        QStringList out;
        for (const auto& r : rows)
            out << r.Name;
        return out;
    }
    // Marks several rows at once through the selection model. The current cell is not moved, so
    // selection and current row can be set apart; an empty list just clears the selection.
    static void Select(QTableWidget* grid, const QList<int>& rows)
    {
        grid->clearSelection();
        for (int r : rows)
            grid->selectionModel()->select(grid->model()->index(r, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    qint64 Caries = 0, Pulp = 0, Gum = 0, Therapy = 0, Crown = 0;
    QList<TServiceSetRow> Picked;

private:
    TServiceSetPicker FPrev;
};

TEST_P(DiasFormTest, GroupsFilterTheListAndANewDiagnosisJoinsTheCurrentGroup)
{
    TDiasForm f;
    f.show();
    f.ModeCB->setCurrentIndex(0); // by code, empty text: every diagnosis with a code
    EXPECT_EQ(Names(f.Dias()), (QStringList{"Кариес", "Пульпит", "Гингивит"}));
    // The signal is sent by hand, as a click on the first group would send it.
    f.DliGrid->cellClicked(0, 0); // ticks "По группе"
    EXPECT_EQ(Names(f.Dias()), QStringList{"Пульпит"});
    // While the list shows a group, its diagnoses are members already, so they can only be taken
    // out.
    EXPECT_FALSE(f.IncludeBtn->isEnabled());
    EXPECT_TRUE(f.ExcludeBtn->isEnabled());

    Runner.Queue([](QDialog* d) {
        auto* e = qobject_cast<TDiaForm*>(d);
        e->CodeE->setText(QStringLiteral("K07"));
        e->NameE->setPlainText(QStringLiteral("Флюороз"));
        e->OKBtn->click();
        return 2;
    });
    f.InsDia();
    // The new diagnosis appears under the group filter, so it was stored and also joined to the
    // group. K07 sorts after K04.
    EXPECT_EQ(Names(f.Dias()), (QStringList{"Пульпит", "Флюороз"}));
    // The window also moves the current row to the diagnosis just added.
    EXPECT_EQ(f.Dias()[f.DiaGrid->currentRow()].Name, QStringLiteral("Флюороз"));
}

// The captions of the user's profile are applied at every activation: the window opened under one
// profile shows another's once activated under it. Any other profile keeps the window's own
// captions and leaves the list without one.
TEST_P(DiasFormTest, ProfileCaptionsAtEveryActivation)
{
    // The profile is a global that outlives this test, so it is put back at the end. The checks in
    // the loop are all EXPECT, so a failure does not skip that.
    const QString keep = ProfileCode;
    ProfileCode = QStringLiteral("KARVELIN");
    TDiasForm f;
    f.show();
    // The 3 in the list captions is the number of diagnoses listed. Where a profile has no caption
    // for the list, only " - 3" is left. The profile the window was opened under comes last, to
    // show that its captions return after the others.
    const struct
    {
        const char* Profile;
        const char* Window;
        const char* List;
        const char* Standard;
        const char* Column;
    } cases[] = {
        {"KARVHOME", "Справочник стандартов работ", "Стандарты работ - 3", "Состав стандарта",
         "Работы | Услуги | Товары"},
        {"KARVSALE", "Справочник стандартов работ", "Стандарты работ - 3", "Состав стандарта",
         "Работы | Услуги | Товары"},
        {"KARVSTAFF", "Справочник стандартов работ", "Стандарты работ - 3", "Состав стандарта",
         "Работы | Услуги | Товары"},
        {"KARVWARE", "Справочник стандартов работ", "Стандарты работ - 3", "Состав стандарта",
         "Работы | Услуги | Товары"},
        {"KARVFOOD", "Справочник стандартов", "Стандартные наборы блюд - 3", "Состав стандарта",
         "Блюдо"},
        {"KARVDENT", "Справочник диагнозов и стандартов лечения",
         "Диагнозы и стандарты лечения - 3", "Состав стандарта лечения",
         "Диагностика | Лечение | Препараты"},
        {"KARVSPORT", "Справочник диагнозов", " - 3", "Состав стандарта лечения",
         "Диагностика | Лечение | Препараты"},
        {"", "Справочник диагнозов", " - 3", "Состав стандарта лечения",
         "Диагностика | Лечение | Препараты"},
        {"KARVELIN", "Справочник диагнозов и стандартов лечения",
         "Диагнозы и стандарты лечения - 3", "Состав стандарта лечения",
         "Диагностика | Лечение | Препараты"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Profile);
        ProfileCode = QString::fromUtf8(c.Profile);
        // It is the same window throughout, so each pass also has to replace the captions of the
        // one before.
        f.Activate();
        EXPECT_EQ(f.windowTitle(), QString::fromUtf8(c.Window));
        EXPECT_EQ(f.DiaCaptionL->text(), QString::fromUtf8(c.List));
        EXPECT_EQ(f.JdiCaptionL->text(), QString::fromUtf8(c.Standard));
        EXPECT_EQ(f.JdiGrid->horizontalHeaderItem(1)->text(), QString::fromUtf8(c.Column));
    }
    ProfileCode = keep;
}

TEST_P(DiasFormTest, ByGroupWithoutGroupsListsNothing)
{
    Exec("delete from DIALIS");
    Exec("delete from DIALISTS");
    TDiasForm f;
    f.show();
    // The filter is on but there is no group to apply; the list must be empty and not fall back to
    // all diagnoses.
    f.ByGroupChk->setChecked(true);
    EXPECT_TRUE(f.Dias().isEmpty());
}

TEST_P(DiasFormTest, IncludeReportsAMemberAndAddsTheOthers)
{
    TDiasForm f;
    f.show();
    f.ModeCB->setCurrentIndex(0);
    Select(f.DiaGrid, {0, 1}); // Кариес, Пульпит (already a member)
    // Answers the question only. The warning about the existing member follows it as a second
    // message.
    Dialogs_.QueueAnswer(QMessageBox::Yes);
    f.IncludeDias();
    ASSERT_EQ(Dialogs_.Shown().size(), 2); // the question, then one warning
    EXPECT_TRUE(Dialogs_.ShownTexts()[1].contains(QStringLiteral("Пульпит")));
    // Including switches the list to the group, so the names below are its members: the old one
    // and the one just added.
    EXPECT_TRUE(f.ByGroupChk->isChecked());
    EXPECT_EQ(Names(f.Dias()), (QStringList{"Кариес", "Пульпит"}));

    // Row 0 is now counted in the group's list, where it is "Кариес".
    Select(f.DiaGrid, {0});
    Dialogs_.QueueAnswer(QMessageBox::Yes);
    f.ExcludeDias();
    EXPECT_EQ(Names(f.Dias()), QStringList{"Пульпит"});
}

TEST_P(DiasFormTest, ServicesFromThePickerJoinTheStandard)
{
    TDiasForm f;
    f.show();
    f.ModeCB->setCurrentIndex(0);
    // Services are added to the standard of the current diagnosis, so it has to be chosen first.
    f.DiaGrid->setCurrentCell(0, 0); // Кариес
    // One service twice with different quantities. The first row wins: the standard gets 2, not 3
    // and not 1.
    Picked = {{QStringLiteral("A01"), QStringLiteral("Коронка"), 2, double(Crown)},
              {QStringLiteral("A01"), QStringLiteral("Коронка"), 1, double(Crown)}};
    f.AddServices();
    // A service already in the standard is not added again, and that is said.
    ASSERT_EQ(f.Jdis().size(), 1);
    EXPECT_DOUBLE_EQ(f.Jdis()[0].Quantity, 2);
    EXPECT_EQ(Dialogs_.ShownTexts(),
              QStringList{QStringLiteral("Эта услуга уже присутствует в стандарте: Коронка")});
    // Only those with a standard.
    f.WithStdChk->setChecked(true);
    // The row just added is the only standard, so its diagnosis is the only one left.
    EXPECT_EQ(Names(f.Dias()), QStringList{"Кариес"});

    // An empty list refuses with the list's caption.
    f.SearchE->setText(QStringLiteral("нет такого"));
    // Drops the message about the repeated service, so that the count below sees only the new one.
    Dialogs_.Clear();
    f.AddServices();
    ASSERT_EQ(Dialogs_.ShownTexts().size(), 1);
    EXPECT_TRUE(Dialogs_.ShownTexts()[0].endsWith(QStringLiteral("> пуст.")));
}

TEST_P(DiasFormTest, DeletesOneAtATimeAndKeepsReferencedDiagnoses)
{
    TDiasForm f;
    f.show();
    f.ModeCB->setCurrentIndex(0);
    Select(f.DiaGrid, {0, 1});
    // With two rows selected the command stops at this message, before any question, so no answer
    // is queued.
    f.DelDia();
    EXPECT_EQ(Dialogs_.ShownTexts(),
              QStringList{QStringLiteral(
                  "Записи удаляются по одной. Выделите только одну запись для удаления.")});

    // A reference from this table must keep the diagnosis from being deleted.
    Exec("insert into ORDDIA (ODI_NO, ODI_DIA_NO) values (1, :D)", {{QStringLiteral("D"), Caries}});
    Select(f.DiaGrid, {});
    f.DiaGrid->setCurrentCell(0, 0);
    // setCurrentCell() also selects, so the selection is cleared again; the command then has only
    // the current row to go by.
    f.DiaGrid->clearSelection();
    Dialogs_.Clear();
    f.DelDia();
    EXPECT_EQ(Count("select COUNT(*) from DIAGNOSES"), 3);

    // Gives the diagnosis about to be deleted a standard row, which has to disappear with it.
    AddJdi(Gum, Crown);
    f.DiaGrid->setCurrentCell(2, 0); // Гингивит
    f.DiaGrid->clearSelection();
    // Nothing refers to this diagnosis from a course, so the command gets as far as asking.
    Dialogs_.QueueAnswer(QMessageBox::Yes);
    f.DelDia();
    EXPECT_EQ(Count("select COUNT(*) from DIAGNOSES"), 2);
    EXPECT_EQ(Count("select COUNT(*) from JOBDIA"), 0);
}

TEST_P(DiasFormTest, ReadOnlyRightHidesTheCommands)
{
    Rights << DiasReadOnlyRight;
    TDiasForm f;
    f.show();
    // isVisible() is false for every child of a window that is not shown, so this check means
    // something only after show().
    for (QToolBar* bar : {f.DliBar, f.DiaBar, f.JdiBar})
        EXPECT_FALSE(bar->isVisible());
    EXPECT_EQ(f.DiaGrid->contextMenuPolicy(), Qt::NoContextMenu);
    EXPECT_FALSE(f.IncludeBtn->isEnabled());
}

TEST_P(DiasFormTest, ReadOnlyRightStoresNothingWhateverTheCommand)
{
    // Gives the standard row cases something to open and to delete; the second diagnosis stays
    // without a standard.
    AddJdi(Caries, Crown, 2);
    Rights << DiasReadOnlyRight;
    // The division that attaching a group would write, and the one rowsNow looks for.
    NavigatorState().CurDivNo = 3;
    TDiasForm f;
    f.show();
    f.ModeCB->setCurrentIndex(0);
    // Packs the row counts into one number, two decimal digits for each table, so a single
    // comparison covers them all. Here it starts at 1010103: 3 diagnoses, 1 group, 1 membership, 1
    // standard row. A group attached to division 3 would add 100000000. This holds while each
    // count stays below 100.
    const auto rowsNow = [this] {
        return Count("select COUNT(*) from DIAGNOSES") +
               100 * Count("select COUNT(*) from DIALISTS") +
               10000 * Count("select COUNT(*) from DIALIS") +
               1000000 * Count("select COUNT(*) from JOBDIA") +
               Count("select COUNT(*) from DIALISTS where DLI_DIV_NO = 3") * 100000000;
    };
    const int before = rowsNow();
    // Its count of dialogs shown tells whether a command opened an editor.
    TScriptedModalRunner runner;
    struct TCase
    {
        const char* Command;
        std::function<void()> Run;
        bool OpensEditor; // to look at, with OK disabled
    };
    const auto onDia = [&f](int row) { f.DiaGrid->setCurrentCell(row, 0); };
    const TCase cases[] = {
        {"double click on a group",
         [&] {
             f.DliGrid->setCurrentCell(0, 0);
             Q_EMIT f.DliGrid->cellDoubleClicked(0, 0);
         },
         true},
        {"double click on a diagnosis",
         [&] {
             onDia(0);
             Q_EMIT f.DiaGrid->cellDoubleClicked(0, 0);
         },
         true},
        {"double click on a standard row",
         [&] {
             onDia(0);
             f.JdiGrid->setCurrentCell(0, 0);
             Q_EMIT f.JdiGrid->cellDoubleClicked(0, 0);
         },
         true},
        {"double click on an empty standard",
         [&] {
             onDia(1);
             f.UpdJdi();
         },
         false},
        {"new group", [&] { f.InsDli(); }, true},
        {"new diagnosis", [&] { f.InsDia(); }, true},
        {"delete group",
         [&] {
             f.DliGrid->setCurrentCell(0, 0);
             // The "Yes" is ready although nothing may be deleted: if the command did ask, it
             // would go ahead and the row counts would show it.
             Dialogs_.QueueAnswer(QMessageBox::Yes);
             f.DelDli();
         },
         false},
        {"delete diagnosis",
         [&] {
             onDia(1);
             Dialogs_.QueueAnswer(QMessageBox::Yes);
             f.DelDia();
         },
         false},
        {"delete standard row",
         [&] {
             onDia(0);
             f.JdiGrid->setCurrentCell(0, 0);
             Dialogs_.QueueAnswer(QMessageBox::Yes);
             f.DelJdi();
         },
         false},
        {"include",
         [&] {
             onDia(0);
             f.IncludeDias();
         },
         false},
        {"services from the set",
         [&] {
             onDia(1);
             // Filled so that the stub would accept; an empty Picked would look like a cancelled
             // picker and prove nothing.
             Picked = {{QStringLiteral("A01"), QStringLiteral("Коронка"), 1, double(Crown)}};
             f.AddServices();
         },
         false},
        {"attach to the division",
         [&] {
             f.DliGrid->setCurrentCell(0, 0);
             Dialogs_.QueueAnswer(QMessageBox::Yes);
             f.AttachGroups(true);
         },
         false},
    };
    // Declared outside the loop because a queued callback refers to it and may be run in a later
    // pass.
    bool okEnabled = false;
    for (const TCase& c : cases) {
        okEnabled = false;
        const int shown = runner.Shown();
        // A command that opens no editor leaves its callback unused. It then serves the next
        // command, and queuing another would let them pile up.
        if (runner.AllUsed())
            runner.Queue([&okEnabled](QDialog* d) {
                auto* ok = d->findChild<QPushButton*>(QStringLiteral("OKBtn"));
                okEnabled = ok && ok->isEnabled();
                if (ok)
                    ok->click(); // tried all the same
                return 2;
            });
        RunShowingErrors(c.Run);
        // The difference is used because the runner counts over all cases.
        EXPECT_EQ(runner.Shown() - shown, c.OpensEditor ? 1 : 0) << c.Command;
        EXPECT_FALSE(okEnabled) << c.Command;
        EXPECT_EQ(rowsNow(), before) << c.Command;
    }
    // The navigator state is shared beyond this test, so the division set above is cleared again.
    NavigatorState() = TNavigatorState();

    // The data layer refuses too.
    TDliRecord dli;
    // Given a name, so that a missing one cannot be the reason for the exception.
    dli.Name = QStringLiteral("Новая");
    EXPECT_THROW(StoreDli(*Db(), dli), EDatabaseError);
    // value(0) gives a default row when the list is empty, where an index would be out of range.
    TJdiRecord jdi = ReadJdi(*Db(), f.Jdis().value(0).No);
    EXPECT_THROW(StoreJdi(*Db(), jdi), EDatabaseError);
    EXPECT_EQ(rowsNow(), before);
}

TEST_P(DiasFormTest, PrintListsDiagnosesWithTheirStandard)
{
    AddJdi(Caries, Crown, 2);
    TDiaFilter filter;
    // With the text left empty this selects every diagnosis that has a code, which here is all
    // three.
    filter.Mode = TDiaSearchMode::ByCode;
    TDiasPrintOptions o;
    // Asks for the standards as well, so that the service added above appears in the text.
    o.WithStandard = true;
    const TReportDocument document = BuildDiasReport(*Db(), filter, o);
    const QString text = document.ToText();
    EXPECT_TRUE(text.contains(QStringLiteral("ДИАГНОЗЫ")));
    EXPECT_TRUE(text.contains(QStringLiteral("План лечения:")));
    EXPECT_TRUE(text.contains(QStringLiteral("Коронка")));
    EXPECT_TRUE(text.contains(QStringLiteral("Имеющие план")));
}

} // namespace

KV_INSTANTIATE_ENGINES(DiasFormTest);
