/*
 * Drives the room card the way a user would: a test inserts rows, queues a callback that acts on
 * the dialog, then calls InsertRoom or UpdateRoom, which opens the card and runs that callback in
 * place of a person. The callback's return value serves as the dialog result, and the test then
 * reads the database or the recorded messages. A callback has to be queued before the call that
 * opens its dialog. The user state, room context, profile code, preferences module, icon plan and
 * editor registry are global, so whatever is set has to be put back before the next test.
 */
#include "PremisesFixture.h"
#include "TestButtons.h"
#include "TestUi.h"

#include "core/db/Query.h"
#include "core/lib/BaseLib.h"
#include "core/lib/BaseLibEdit.h"
#include "core/shell/MainState.h"
#include "core/shell/PreData.h"
#include "core/ui/BaseLibWindows.h"
#include "core/ui/Dialogs.h"
#include "core/ui/EditorForm.h"
#include "core/ui/ModalRunner.h"
#include "scheduling/VisData.h"
#include "scheduling/VisEditors.h"
#include "scheduling/premises/HieCab.h"
#include "scheduling/premises/PlanLayer.h"
#include "scheduling/premises/PremisesData.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QVideoWidget>

#include <functional>

#include <gtest/gtest.h>

class HieCabTest : public TPremisesTest
{
protected:
    void SetUp() override
    {
        // The base goes first, because the table creation and the data module below both use its
        // database.
        TPremisesTest::SetUp();
        // A fatal assertion inside a helper returns from that helper alone; the wrapper makes
        // SetUp stop too, instead of going on without the tables.
        ASSERT_NO_FATAL_FAILURE(CreateTables({"LOG", "OPTIONS", "VISSTATUS", "MESSAGES"}));
        MainState().UserNo = 1;
        // Held as a raw pointer and released by FreeVissDM in TearDown, so it must not be deleted
        // through Vis as well.
        Vis = new TVissDM(Db());
    }
    // Undoes SetUp in reverse: the visit module goes while the base's database is still there, and
    // the base is torn down last.
    void TearDown() override
    {
        FreeVissDM();
        // Both contexts are process-wide, so default values are assigned to keep one test's room
        // or user from leaking into the next.
        RoomCardContext() = TRoomCardContext();
        MainState() = TMainState();
        TPremisesTest::TearDown();
    }

    // Answers message boxes from a queue and records their texts, which lets a test check both
    // what was said and that nothing was said.
    TScriptedDialogs Dialog;
    // Runs the queued callbacks in place of modal loops, including for a dialog opened from inside
    // another one's callback.
    TScriptedModalRunner Runner;
    TVissDM* Vis = nullptr;
};

// A place added under room 10 gets its level and parent from the context, and its code from its
// own key when none is typed.
TEST_P(HieCabTest, NewPlaceUnderTheCurrentRoom)
{
    // The last value, 10, is the parent: it comes back below as CAB_CAB_NO, while PlaceLevel shows
    // in the card as level 2.
    RoomCardContext() = {PlaceLevel, 1, 10};
    Runner.Queue([](QDialog* d) {
        auto* card = qobject_cast<THieCabForm*>(d);
        EXPECT_EQ(card->LevelE->text(), QStringLiteral("2"));
        card->NameE->setText(QStringLiteral("Кровать"));
        // QLineEdit::setText does not emit textEdited, so the signal is sent by hand to make the
        // change look typed.
        Q_EMIT card->NameE->textEdited(card->NameE->text());
        card->OKBtn->click();
        return d->result();
    });
    // Filled by InsertRoom with the new row's CAB_NO, which is how the checks find the row without
    // knowing its number beforehand.
    double key = 0;
    ASSERT_TRUE(InsertRoom(nullptr, &key));
    EXPECT_EQ(Count("select count(*) from CABINETS where CAB_NO = :N and CAB_CAB_NO = 10 and "
                    "CAB_LEVEL = 2 and CAB_NAME = 'Кровать'",
                    {{"N", key}}),
              1);
    // The cast matters for long keys: QString::number on a double keeps six significant digits, so
    // 1234567 would read 1.23457e+06 instead of the stored digits.
    EXPECT_EQ(Str("select CAB_CODE from CABINETS where CAB_NO = :N", {{"N", key}}),
              QString::number(qint64(key)));
}

// Two refusals on the same room: an empty name keeps the card open with a message, and the
// read-only right blocks OK altogether. The stored name is read after each one.
TEST_P(HieCabTest, RequiredFieldsAndTheReadOnlyRight)
{
    Runner.Queue([&](QDialog* d) {
        auto* card = qobject_cast<THieCabForm*>(d);
        EXPECT_TRUE(card->windowTitle().startsWith(QStringLiteral("Кабинет: ")));
        card->NameE->clear();
        // Clearing the field does not emit textEdited either, so the card is told of the empty
        // name explicitly.
        Q_EMIT card->NameE->textEdited(QString());
        card->OKBtn->click();
        EXPECT_TRUE(d->isVisible()); // the card stays open
        EXPECT_TRUE(Dialog.ShownTexts().last().startsWith(QStringLiteral("Введите все")));
        return int(QDialog::Rejected);
    });
    EXPECT_FALSE(UpdateRoom(10));
    // The cleared name was in the card alone; the row still holds the old one after the cancel.
    EXPECT_EQ(Str("select CAB_NAME from CABINETS where CAB_NO = 10"),
              QStringLiteral("Кабинет 101"));

    GrantRights({PremisesReadOnlyRight});
    Runner.Queue([](QDialog* d) {
        auto* card = qobject_cast<THieCabForm*>(d);
        EXPECT_FALSE(card->OKBtn->isEnabled());
        card->NameE->setText(QStringLiteral("Изменено"));
        Q_EMIT card->NameE->textEdited(card->NameE->text());
        // Called directly, because click() on a disabled button does nothing and would leave the
        // handler's own check untested.
        card->OKBtnClick(); // refused even when reached
        // Rejected is 0, so a refused OK gives a cancel. Had the OK gone through, its nonzero
        // result would be passed on and the UpdateRoom check below would fail.
        return d->result() == 0 ? int(QDialog::Rejected) : d->result();
    });
    EXPECT_FALSE(UpdateRoom(10));
    EXPECT_EQ(Str("select CAB_NAME from CABINETS where CAB_NO = 10"),
              QStringLiteral("Кабинет 101"));
}

// Under the read-only right for visits an event still opens to be looked at: its editor is shown
// (and keeps its own OK off); only adding and deleting events are refused.
TEST_P(HieCabTest, AnEventOpensToBeLookedAtUnderTheReadOnlyRight)
{
    Exec("insert into PERSONS (PER_NO, PER_FULL_NAME) values (50, 'Сидорова')");
    Exec("insert into VISTYPES (VTY_NO, VTY_CODE, VTY_NAME) values (100, '100', 'Прием')");
    // Planned and actual start are both set to today at 9:00, so the event has a value for
    // whichever of the two dates the list goes by.
    Exec("insert into VISITS (VIS_NO, VIS_VTY_NO, VIS_PAT_NO, VIS_CAB_NO, VIS_DATE_PS, "
         "VIS_DATE_FS) values (760, 100, 50, 10, :D, :D)",
         {{"D", QDateTime(QDate::currentDate(), QTime(9, 0))}});
    // The visit editor is looked up by name, so a plain TEditorForm registered as TVisForm is
    // enough to show that one was opened.
    RegisterVisitEditor(QStringLiteral("TVisForm"), EditorOf<TEditorForm>());
    GrantRights({VisReadOnlyRight});
    QStringList shown;
    Runner.Queue([&](QDialog* d) {
        auto* card = qobject_cast<THieCabForm*>(d);
        // The events are read when their page is first shown; this card stays on its opening page,
        // so the list is loaded by hand before a row is chosen.
        card->InitRefreshVio();
        card->VioDBG->setCurrentIndex(card->VioDBG->model()->index(0, 0));
        // Queued from within the card's callback, so it is taken by the editor that VioUpdBtnClick
        // opens on top of the card.
        Runner.Queue([&](QDialog* editor) {
            shown << editor->metaObject()->className();
            return int(QDialog::Rejected);
        });
        card->VioUpdBtnClick();
        return int(QDialog::Rejected);
    });
    UpdateRoom(10);
    // Empties the registration again, since the registry outlives this test.
    RegisterVisitEditor(QStringLiteral("TVisForm"), {});
    // The class name proves the editor itself appeared, and the empty message list below proves
    // that no refusal came with it.
    EXPECT_EQ(shown, QStringList{QStringLiteral("TEditorForm")});
    EXPECT_TRUE(Dialog.ShownTexts().isEmpty()) << Dialog.ShownTexts().join(u'|').toStdString();
}

// The card's words by the user's profile: the stays page, the stays list's caption over the list
// and the label of the number of rooms.
TEST_P(HieCabTest, EditionCaptions)
{
    // Saved because the loop overwrites the global profile code; it is restored after the last
    // case.
    const QString keep = ProfileCode;
    const struct
    {
        const char* Profile;
        const char* Page;
        const char* Caption;
        const char* Rooms;
    } cases[] = {
        {"KARVHOME", "Проживание", "Информация о проживании", "Кол-во комнат:"},
        {"KARVSALE", "Использование", "Использование помещения", "Кол-во мест:"},
        {"KARVWARE", "Использование", "Использование помещения", "Кол-во мест:"},
        {"KARVSTAFF", "Использование", "Использование помещения", "Кол-во мест:"},
        {"KARVFOOD", "Использование", "Использование помещения", "Кол-во мест:"},
        {"KARVDENT", "Использование", "Использование помещения", "Кол-во мест:"},
        {"KARVELIN", "Использование", "Использование помещения", "Кол-во коек:"},
        {"KARVSPORT", "Проживание", "Информация о проживании", "К-во комнат:"},
    };
    // The card is opened anew for each profile, so the captions are checked as a fresh card sets
    // them.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Profile);
        ProfileCode = QString::fromUtf8(c.Profile);
        // Capturing c by reference is sound because UpdateRoom runs the callback within the same
        // loop pass.
        Runner.Queue([&c](QDialog* d) {
            auto* card = qobject_cast<THieCabForm*>(d);
            EXPECT_EQ(card->CabPC->tabText(1), QString::fromUtf8(c.Page));
            EXPECT_EQ(card->VisCaptionL->text(), QString::fromUtf8(c.Caption));
            EXPECT_EQ(card->RoomsNumL->text(), QString::fromUtf8(c.Rooms));
            return int(QDialog::Rejected);
        });
        EXPECT_FALSE(UpdateRoom(10));
    }
    ProfileCode = keep;
}

// "Flex ID:" holds the id of a plan's element, a whole number: letters typed are refused at the
// field, digits typed after them are kept alone.
TEST_P(HieCabTest, FlexIdTakesDigitsOnly)
{
    Runner.Queue([](QDialog* d) {
        auto* card = qobject_cast<THieCabForm*>(d);
        card->FlexIdE->clear();
        // Real key events are needed here, as setText bypasses input validation. Typing 12ab3
        // gives 12, then a and b are dropped, then 3 is appended, leaving 123.
        QTest::keyClicks(card->FlexIdE, QStringLiteral("12ab3"));
        EXPECT_EQ(card->FlexIdE->text(), QStringLiteral("123"));
        return int(QDialog::Rejected);
    });
    UpdateRoom(10);
}

// Deleting a stay from the card has to clear it in two places: the VISITS row and the icon that
// the open plan keeps under the same visit number.
TEST_P(HieCabTest, DeletingAStayRemovesItsPlanIcon)
{
    Exec("insert into PERSONS (PER_NO, PER_FULL_NAME) values (50, 'Сидорова')");
    Exec("insert into VISTYPES (VTY_NO, VTY_CODE, VTY_NAME) values (105, '105', 'Проживание')");
    Exec("insert into VISITS (VIS_NO, VIS_VTY_NO, VIS_PAT_NO, VIS_CAB_NO, VIS_DATE_PS) values "
         "(700, 105, 50, 10, :D)",
         {{"D", QDateTime::currentDateTime()}});
    TPremisesPlan plan;
    // The Icons group holds the template whose title matches the icon name passed to AddFlexIcon,
    // and cab-101 is the element the icon is placed on.
    ASSERT_TRUE(plan.Document().LoadText(R"svg(<svg xmlns="http://www.w3.org/2000/svg">
  <rect id="cab-101" x="0" y="0" width="100" height="100"/>
  <g id="Icons"><rect x="200" y="0" width="5" height="5"><title>Проживание</title></rect></g>
</svg>)svg"));
    // Visit number 700 ties the icon to the stay: FindFlexIcon looks it up by that number, and its
    // element id is icon-700.
    plan.Document().AddFlexIcon(QStringLiteral("cab-101"), QStringLiteral("Проживание"), 700, 0, 0);
    // The card reaches the plan through this global pointer. The plan is a local variable, so the
    // pointer is cleared before the test ends.
    SetIconPlan(&plan);
    Runner.Queue([&](QDialog* d) {
        auto* card = qobject_cast<THieCabForm*>(d);
        EXPECT_EQ(card->TabVis().RecordCount(), 1);
        card->VisDBG->setCurrentIndex(card->VisDBG->model()->index(0, 0));
        // The confirmation is asked inside VisDelBtnClick, so the answer has to be waiting before
        // that call.
        Dialog.QueueAnswer(QMessageBox::Yes);
        card->VisDelBtnClick();
        EXPECT_EQ(card->TabVis().RecordCount(), 0);
        return int(QDialog::Rejected);
    });
    // The card is cancelled: the stay's delete stays done.
    EXPECT_FALSE(UpdateRoom(10));
    SetIconPlan(nullptr);
    EXPECT_EQ(Count("select count(*) from VISITS"), 0);
    // Both the icon record and its SVG element must be gone; checking one alone would miss a
    // half-done removal.
    EXPECT_EQ(plan.Document().FindFlexIcon(700), nullptr);
    EXPECT_TRUE(plan.Document().FindById(QStringLiteral("icon-700")).isNull());
}

// A new room's row is stored only by the card's OK: until then its stays and events cannot be
// added (they were refused with an empty error, or would be left in a room a Cancel never stores);
// an existing room's card adds them, each stored by its own dialog whatever the card's result.
TEST_P(HieCabTest, ANewRoomTakesStaysAndEventsOnlyOnceStored)
{
    Runner.Queue([&](QDialog* d) {
        auto* card = qobject_cast<THieCabForm*>(d);
        // The buttons are found by object name. A misspelt or removed one gives null and fails the
        // check below with its name, rather than crashing.
        for (const char* name : {"VisInsBtn", "InsPreBtn", "InsBroBtn", "InsProBtn", "InsRemBtn",
                                 "InsNedBtn", "VioInsBtn"}) {
            auto* add = card->findChild<QPushButton*>(QLatin1String(name));
            EXPECT_TRUE(add && !add->isEnabled()) << name;
        }
        // The card itself has already been counted as shown, so the number is compared before and
        // after rather than with zero.
        const int shown = Runner.Shown();
        // The handlers are called past their disabled buttons, to show that they refuse by
        // themselves and without a message.
        card->InsertStay(QStringLiteral("Rem"));
        card->VioInsBtnClick();
        EXPECT_EQ(Runner.Shown(), shown); // no visit dialog opened
        EXPECT_TRUE(Dialog.Shown().empty());
        return int(QDialog::Rejected);
    });
    EXPECT_FALSE(InsertRoom(nullptr));
    EXPECT_EQ(Count("select count(*) from VISITS"), 0);
    // The counterpart: room 10 is already stored, so the same kinds of buttons are enabled as soon
    // as its card opens.
    Runner.Queue([&](QDialog* d) {
        auto* card = qobject_cast<THieCabForm*>(d);
        for (const char* name : {"VisInsBtn", "InsRemBtn", "VioInsBtn"}) {
            auto* add = card->findChild<QPushButton*>(QLatin1String(name));
            EXPECT_TRUE(add && add->isEnabled()) << name;
        }
        return int(QDialog::Rejected);
    });
    EXPECT_FALSE(UpdateRoom(10));
}

// The period filter has to take a stay by its actual start even when it was booked earlier, and a
// header click has to reorder the list by that column.
TEST_P(HieCabTest, StaysByPeriodAndByTheClickedColumn)
{
    Exec("insert into PERSONS (PER_NO, PER_FULL_NAME) values (50, 'Сидорова')");
    Exec("insert into PERSONS (PER_NO, PER_FULL_NAME) values (51, 'Абрамов')");
    // Day 0 of the period is 90 days ago, and at() counts from it. Stay 720 is booked at day -5
    // and begins on day 3, 87 days ago; stay 721 lies at days -20 and -19, wholly outside.
    const QDate from = QDate::currentDate().addDays(-90);
    auto at = [&](int days) { return QDateTime(from.addDays(days), QTime(12, 0)); };
    // Booked before the period, moved in within it; and one wholly before it.
    Exec("insert into VISITS (VIS_NO, VIS_VTY_NO, VIS_PAT_NO, VIS_CAB_NO, VIS_DATE_PS, "
         "VIS_DATE_FS) values (720, 105, 51, 10, :Ps, :Fs)",
         {{"Ps", at(-5)}, {"Fs", at(3)}});
    Exec("insert into VISITS (VIS_NO, VIS_VTY_NO, VIS_PAT_NO, VIS_CAB_NO, VIS_DATE_PS, "
         "VIS_DATE_FS) values (721, 105, 50, 10, :Ps, :Fs)",
         {{"Ps", at(-20)}, {"Fs", at(-19)}});
    Runner.Queue([](QDialog* d) {
        auto* card = qobject_cast<THieCabForm*>(d);
        // Reads the visit numbers through the grid's model in display order, which leaves the
        // query's current row where it was.
        auto keys = [card] {
            QStringList out;
            for (int r = 0; r < card->VisDBG->model()->rowCount(); ++r)
                out << card->VisDBG->model()
                           ->index(r, card->TabVis().FindFieldIndex(QStringLiteral("VIS_NO")))
                           .data()
                           .toString();
            return out;
        };
        // "VIS_DATE_PS, VIS_DATE_FS DESC": the earlier booking first.
        EXPECT_EQ(keys(), (QStringList{"721", "720"}));
        card->VisPeriodCB->setChecked(true);
        EXPECT_EQ(keys(), QStringList{"720"});
        // The filter is taken off again so that both stays are back and their order can be
        // compared.
        card->VisPeriodCB->setChecked(false);
        // Emitted by hand in place of a mouse click on the header; the section number equals the
        // field's index in the query.
        Q_EMIT card->VisDBG->horizontalHeader()->sectionClicked(
            card->TabVis().FindFieldIndex(QStringLiteral("VIS_DATE_FS")));
        EXPECT_EQ(keys(), (QStringList{"720", "721"})); // the later move-in first
        return int(QDialog::Rejected);
    });
    UpdateRoom(10);
}

// Reloading a list must not lose the user's place, so both the query's current record and the
// grid's selected row are compared before and after.
TEST_P(HieCabTest, RefreshedVisitListsStayOnTheCurrentVisit)
{
    Exec("insert into PERSONS (PER_NO, PER_FULL_NAME) values (50, 'Сидорова')");
    Exec("insert into VISTYPES (VTY_NO, VTY_CODE, VTY_NAME) values (100, '100', 'Прием')");
    const QDateTime start(QDate::currentDate(), QTime(8, 0));
    // Makes three stays, 730 to 732, and three events, 740 to 742, at 8:00, 9:00 and 10:00; type
    // 105 lands in the stays list and type 100 in the events list.
    for (int i = 0; i < 3; ++i) {
        Exec("insert into VISITS (VIS_NO, VIS_VTY_NO, VIS_PAT_NO, VIS_CAB_NO, VIS_DATE_PS, "
             "VIS_DATE_FS) values (:N, 105, 50, 10, :D, :D)",
             {{"N", 730 + i}, {"D", start.addSecs(3600 * i)}});
        Exec("insert into VISITS (VIS_NO, VIS_VTY_NO, VIS_PAT_NO, VIS_CAB_NO, VIS_DATE_PS, "
             "VIS_DATE_FS) values (:N, 100, 50, 10, :D, :D)",
             {{"N", 740 + i}, {"D", start.addSecs(3600 * i)}});
    }
    Runner.Queue([](QDialog* d) {
        auto* card = qobject_cast<THieCabForm*>(d);
        // Pairs each grid with its query and its reload, so one loop body checks both lists by the
        // same steps.
        const struct
        {
            QTableView* Grid;
            TQuery& List;
            std::function<void()> Refresh;
        } lists[] = {{card->VisDBG, card->TabVis(), [card] { card->InitRefreshVis(); }},
                     {card->VioDBG, card->TabVio(), [card] { card->InitRefreshVio(); }}};
        for (const auto& l : lists) {
            l.Refresh(); // the events are read when their page is first shown
            EXPECT_EQ(l.List.RecordCount(), 3);
            // The middle of three rows is chosen on purpose: a refresh that fell back to the first
            // or the last row would be noticed.
            l.Grid->setCurrentIndex(l.Grid->model()->index(1, 0));
            // Selecting a grid row moves the query to it, so the visit number can be read from the
            // query's current record.
            const double visit = l.List.FieldByName(QStringLiteral("VIS_NO")).AsFloat();
            l.Refresh();
            EXPECT_EQ(l.List.FieldByName(QStringLiteral("VIS_NO")).AsFloat(), visit);
            EXPECT_EQ(l.Grid->currentIndex().row(), 1);
        }
        return int(QDialog::Rejected);
    });
    UpdateRoom(10);
}

// Checks the text the user sees for an event that has planned times but no actual ones.
TEST_P(HieCabTest, EventsShowTheirTimesAndTheClosedMark)
{
    Exec("insert into PERSONS (PER_NO, PER_FULL_NAME) values (50, 'Сидорова')");
    Exec("insert into VISTYPES (VTY_NO, VTY_CODE, VTY_NAME) values (100, '100', 'Прием')");
    const QDateTime start(QDate::currentDate(), QTime(10, 5));
    // Planned from 10:05 to 10:35, as 1800 seconds are half an hour. The actual start is left
    // null, which is why its column must come out empty.
    Exec("insert into VISITS (VIS_NO, VIS_VTY_NO, VIS_PAT_NO, VIS_CAB_NO, VIS_DATE_PS, "
         "VIS_DATE_PF, VIS_ORD) values (710, 100, 50, 10, :S, :F, 2)",
         {{"S", start}, {"F", start.addSecs(1800)}});
    Runner.Queue([](QDialog* d) {
        auto* card = qobject_cast<THieCabForm*>(d);
        // By the planned date (the fact date is empty).
        card->VioDateRG->button(0)->click();
        QAbstractItemModel* m = card->VioDBG->model();
        EXPECT_EQ(m->rowCount(), 1);
        // The model holds the raw value and the column's delegate turns it into text, so the
        // delegate is asked for the text. The cast needs a delegate set on that column;
        // itemDelegateForColumn returns null without one.
        auto shown = [&](const char* field) {
            const int col = card->TabVio().FindFieldIndex(QLatin1String(field));
            const QModelIndex index = m->index(0, col);
            return static_cast<QStyledItemDelegate*>(card->VioDBG->itemDelegateForColumn(col))
                ->displayText(index.data(), QLocale());
        };
        EXPECT_EQ(shown("PLAN_S"), QStringLiteral("10:05"));
        EXPECT_EQ(shown("PLAN_F"), QStringLiteral("10:35"));
        EXPECT_TRUE(shown("FACT_S").isEmpty());
        // Unlike the times, the mark is read straight from the model, with no delegate involved.
        EXPECT_EQ(m->index(0, card->TabVio().FindFieldIndex(QStringLiteral("VIS_DONE")))
                      .data()
                      .toString(),
                  QStringLiteral("\u2714"));
        return int(QDialog::Rejected);
    });
    UpdateRoom(10);
}

// File names typed on the pictures page are resolved against the plans folder, and a name leading
// out of it shows nothing.
TEST_P(HieCabTest, FurnishingFilesComeFromThePlansFolderOnly)
{
    QTemporaryDir plans;
    // PREFERENCES is created before the preferences module that is built on the same database.
    ASSERT_NO_FATAL_FAILURE(CreateTables({"PREFERENCES"}));
    TPreDM pre(Db());
    pre.FlexDir = plans.path() + u'/';
    SetPreDM(&pre);
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::green);
    ASSERT_TRUE(picture.save(plans.filePath("room.png")));
    // The picture outside is a real, loadable one, so when it is not shown the reason is its place
    // and not a missing or broken file.
    QTemporaryDir elsewhere;
    ASSERT_TRUE(picture.save(elsewhere.filePath("secret.png")));
    // An empty file is enough, since the test checks that the video area appears and not that
    // anything plays.
    QFile video(plans.filePath("tour.avi"));
    ASSERT_TRUE(video.open(QIODevice::WriteOnly));
    video.close();
    Runner.Queue([&](QDialog* d) {
        auto* card = qobject_cast<THieCabForm*>(d);
        struct TCase
        {
            QString Name;
            bool Picture, Video;
        };
        // The pictures page, with no file yet: the folder itself is reported missing.
        card->CabPC->setCurrentIndex(card->CabPC->count() - 1);
        // The second name climbs out through the parent folder that both temporary folders share,
        // and the third is an absolute path; both point to the same existing picture.
        const TCase cases[] = {
            {QStringLiteral("room.png"), true, false},
            {QStringLiteral("../") + QFileInfo(elsewhere.path()).fileName() +
                 QStringLiteral("/secret.png"),
             false, false},
            {elsewhere.filePath("secret.png"), false, false},
            {QStringLiteral("tour.avi"), false, true},
        };
        // The order counts: room.png comes first, so the refused names also prove that the earlier
        // picture does not stay on view.
        for (const TCase& c : cases) {
            card->JpegFileE->setText(c.Name);
            card->ShowJpeg();
            EXPECT_EQ(!card->JpegImage->pixmap().isNull() && card->JpegImage->isVisibleTo(card),
                      c.Picture)
                << c.Name.toStdString();
            auto* area = card->findChild<QVideoWidget*>(QStringLiteral("VideoArea"));
            // A card without a video area counts as not showing one, so the null check is part of
            // the expected value.
            EXPECT_EQ(area && area->isVisibleTo(card), c.Video) << c.Name.toStdString();
        }
        return int(QDialog::Rejected);
    });
    UpdateRoom(10);
    // The module is a local variable, so the global pointer is cleared before it goes out of
    // scope.
    SetPreDM(nullptr);
}

// A furnishing plan or picture that cannot be shown is said on the pictures page, and the view
// keeps what it showed.
TEST_P(HieCabTest, AFurnishingFileThatCannotBeShownIsSaidAndTheViewKeepsIt)
{
    QTemporaryDir plans;
    ASSERT_NO_FATAL_FAILURE(CreateTables({"PREFERENCES"}));
    TPreDM pre(Db());
    pre.FlexDir = plans.path() + u'/';
    SetPreDM(&pre);
    // Puts raw bytes under a chosen name in the plans folder, which allows files whose content
    // does not match their extension.
    const auto write = [&plans](const char* name, const QByteArray& bytes) {
        QFile f(plans.filePath(QString::fromUtf8(name)));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    // A valid plan to be kept on view, then an SVG cut off inside a tag and plain text named as a
    // JPEG. The file missing.svg is deliberately never written.
    write("room.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"50\" height=\"50\">"
                      "<rect x=\"0\" y=\"0\" width=\"50\" height=\"50\"/></svg>");
    write("damaged.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"><rect");
    write("damaged.jpg", "no JPEG here");
    Runner.Queue([&](QDialog* d) {
        auto* card = qobject_cast<THieCabForm*>(d);
        // The pictures page is the last tab. It has to be current, because isVisibleTo is false
        // for widgets on a tab page that is not shown.
        card->CabPC->setCurrentIndex(card->CabPC->count() - 1);
        card->JpegFileE->setText(QStringLiteral("room.svg"));
        // Drops whatever was said when the page opened without a file, so that only messages about
        // room.svg count.
        Dialog.Clear();
        card->ShowJpeg();
        EXPECT_TRUE(Dialog.ShownTexts().isEmpty()) << Dialog.ShownTexts().join(u'|').toStdString();
        EXPECT_FALSE(card->JpegPlan->IsEmpty());
        const struct
        {
            const char* Name;
            QString Said;
        } cases[] = {
            {"damaged.svg", QStringLiteral("Файл ") + plans.filePath("damaged.svg") +
                                QStringLiteral(" не является планом SVG.")},
            {"damaged.jpg",
             QStringLiteral("Файл не является изображением: ") + plans.filePath("damaged.jpg")},
            {"missing.svg", FileNotFoundText(plans.filePath("missing.svg"))},
        };
        // Every bad file must give exactly one message, with its full path, while the plan loaded
        // from room.svg stays in place through all three cases.
        for (const auto& c : cases) {
            SCOPED_TRACE(c.Name);
            card->JpegFileE->setText(QString::fromUtf8(c.Name));
            Dialog.Clear();
            card->ShowJpeg();
            EXPECT_EQ(Dialog.ShownTexts(), QStringList{c.Said});
            EXPECT_TRUE(card->JpegPlan->isVisibleTo(card));
            // The view's own file name must still be the good plan's, although the edit field
            // already holds the bad name.
            EXPECT_TRUE(card->JpegPlan->FileName().endsWith(QStringLiteral("room.svg")));
            EXPECT_FALSE(card->JpegPlan->IsEmpty());
        }
        SaveShot(*card, "room-card-pictures");
        return int(QDialog::Rejected);
    });
    UpdateRoom(10);
    SetPreDM(nullptr);
}

// Tests declared with TEST_P run only once they are instantiated; this line runs the whole suite
// for the engines the macro supplies.
KV_INSTANTIATE_ENGINES(HieCabTest);
