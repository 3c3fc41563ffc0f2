#include "PremisesFixture.h"
#include "TestUi.h"

#include "core/db/Query.h"
#include "core/lib/BaseLib.h"
#include "core/lib/Lib.h"
#include "core/shell/MainState.h"
#include "core/shell/Navigator.h"
#include "core/ui/BaseLibWindows.h"
#include "core/ui/Dialogs.h"
#include "core/ui/GridCommands.h"
#include "core/ui/ModalRunner.h"
#include "scheduling/VisData.h"
#include "scheduling/premises/HieCab.h"
#include "scheduling/premises/HiesForm.h"
#include "scheduling/premises/PlanLayer.h"
#include "scheduling/premises/PremisesData.h"
#include "scheduling/premises/PremisesGrid.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

class HiesFormTest : public TPremisesTest
{
protected:
    void SetUp() override
    {
        TPremisesTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(
            CreateTables({"LOG", "OPTIONS", "VISSTATUS", "MESSAGES", "PREFERENCES"}));
        MainState().UserNo = 1;
        Pre = std::make_unique<TPreDM>(Db());
        Pre->FlexDir = Plans.path() + u'/';
        SetPreDM(Pre.get());
        QFile plan(Plans.filePath("floor1.svg"));
        ASSERT_TRUE(plan.open(QIODevice::WriteOnly));
        plan.write(R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="400" height="200">
  <rect id="7" x="0" y="0" width="100" height="100" fill="#ffffff"/>
  <rect id="rect102" x="120" y="0" width="100" height="100" fill="#ffffff"><title>Угловой</title></rect>
  <text id="DateText" x="0" y="190">-</text>
  <g id="Icons"><rect x="300" y="0" width="8" height="8"><title>Прием у врача</title></rect></g>
</svg>)svg");
        plan.close();
        Exec("update CABINETS set CAB_FLEX_FILE = 'floor1.fxd' where CAB_NO = 1");
        Exec("insert into PERSONS (PER_NO, PER_FULL_NAME, PER_SEX) values (50, 'Сидорова', 'Ж')");
        Exec("insert into VISTYPES (VTY_NO, VTY_CODE, VTY_NAME, VTY_FLEX_ICON, VTY_FLEX_DX, "
             "VTY_FLEX_DY) values (100, '100', 'Прием у врача', 'Прием у врача', 1, 2)");
        Vis = new TVissDM(Db());
    }
    void TearDown() override
    {
        Form.reset();
        FreeVissDM();
        SetPreDM(nullptr);
        Pre.reset();
        MainState() = TMainState();
        NavigatorState() = TNavigatorState();
        TPremisesTest::TearDown();
    }
    void Open()
    {
        Form = std::make_unique<THiesForm>();
        Form->setAttribute(Qt::WA_DeleteOnClose, false);
        Form->show();
    }

    QTemporaryDir Plans;
    std::unique_ptr<TPreDM> Pre;
    TVissDM* Vis = nullptr;
    TScriptedDialogs Dialog;
    TScriptedModalRunner Runner;
    std::unique_ptr<THiesForm> Form;
};

TEST_P(HiesFormTest, FloorPlanShowsColouredRoomsAndTodaysVisits)
{
    const QDateTime now(QDate::currentDate(), QTime(10, 0));
    Exec("insert into VISITS (VIS_NO, VIS_VTY_NO, VIS_PAT_NO, VIS_CAB_NO, VIS_DATE_PS, "
         "VIS_DATE_PF) values (800, 100, 50, 10, :S, :F)",
         {{"S", now}, {"F", now.addSecs(3600)}});
    Exec("insert into VISITS (VIS_NO, VIS_VTY_NO, VIS_PAT_NO, VIS_CAB_NO, VIS_DATE_PS, "
         "VIS_DATE_PF) values (801, 100, 50, 10, :S, :F)",
         {{"S", now.addSecs(7200)}, {"F", now.addSecs(9000)}});
    Open();
    EXPECT_EQ(MainState().ActiveFormCode, HiesFormSlot);
    TPlanDocument& doc = Form->fpMain->Document();
    ASSERT_FALSE(doc.IsEmpty());
    EXPECT_EQ(Form->TabCan().RecordCount(), 2);
    // Room 101, bound to element 7, has the colour 255 (red); 102 is not bound.
    EXPECT_EQ(doc.FindById(QStringLiteral("7")).attribute(QStringLiteral("fill")),
              QStringLiteral("#ff0000"));
    EXPECT_EQ(doc.FindById(QStringLiteral("rect102")).attribute(QStringLiteral("fill")),
              QStringLiteral("#ffffff"));
    EXPECT_EQ(doc.FindById(QStringLiteral("DateText")).text(),
              QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")));
    // Two visits: columns 1 and 2 of row 2.
    ASSERT_EQ(doc.FlexIcons().size(), 2);
    EXPECT_EQ(doc.Bounds(doc.FindFlexIcon(800)->Element).topLeft(), QPointF(15, 70));
    EXPECT_EQ(doc.Bounds(doc.FindFlexIcon(801)->Element).topLeft(), QPointF(30, 70));
    // The next day shows none of them.
    Form->RightBtn->click();
    EXPECT_TRUE(doc.FlexIcons().isEmpty());
}

TEST_P(HiesFormTest, DeleteImportAndDivisionCommands)
{
    Exec("insert into PERSONS (PER_NO, PER_CAB_NO) values (60, 11)");
    Open();
    ASSERT_TRUE(Form->TabCan().Locate(QStringLiteral("CAB_NO"), 11));
    Form->CanDelBtn->click();
    EXPECT_EQ(Dialog.ShownTexts().last(),
              QStringLiteral("Удаление невозможно. На указанную запись ссылается ПЕРСОНА"));
    EXPECT_EQ(Count("select count(*) from CABINETS where CAB_NO = 11"), 1);

    Form->ImpNameM->setPlainText(QStringLiteral("Склад\nХолл"));
    Form->ImpNumM->setPlainText(QStringLiteral("12\n13"));
    Form->ImpLitM->setPlainText(QStringLiteral("Б"));
    Form->findChild<QPushButton*>(QStringLiteral("ImpNomBtn"))->click();
    EXPECT_EQ(Dialog.ShownTexts().last(), QStringLiteral("Обработано 2 записей"));
    EXPECT_EQ(Form->TabCan().RecordCount(), 4);
    EXPECT_EQ(Count("select count(*) from CABINETS where CAB_CAB_NO = 1 and CAB_CODE = '12Б'"), 1);

    // Equipment issued to the current room, its quantity shown with one decimal.
    ASSERT_TRUE(Form->TabCan().Locate(QStringLiteral("CAB_NO"), 10));
    Form->StvKindRG->button(1)->click();
    Form->ImpStfNameM->setPlainText(QStringLiteral("Стол\nСтол"));
    Form->ImpStfCountM->setPlainText(QStringLiteral("1,5\n2"));
    Form->findChild<QPushButton*>(QStringLiteral("ImpStfBtn"))->click();
    ASSERT_EQ(Form->TabStv().RecordCount(), 1);
    const int col = Form->TabStv().FindFieldIndex(QStringLiteral("STV_COUNT"));
    const QModelIndex quantity = Form->StvGrid->model()->index(0, col);
    EXPECT_EQ(static_cast<QStyledItemDelegate*>(Form->StvGrid->itemDelegateForColumn(col))
                  ->displayText(quantity.data(), QLocale()),
              QStringLiteral("3.5"));

    // Rooms selected in the list are attached to the navigator's division.
    NavigatorState().CurDivNo = 501;
    NavigatorState().CurDivName = QStringLiteral("Отделение");
    Form->CanGrid->selectAll();
    Dialog.QueueAnswer(QMessageBox::Yes);
    Form->AddToDivBtn->click();
    EXPECT_EQ(Count("select count(*) from DIVCAB where DCA_DIV_NO = 501"), 4);
    EXPECT_EQ(Dialog.ShownTexts().last(),
              QStringLiteral("Выделенные помещения были прикреплены к подразделению <Отделение>"));
}

// Pasting a room that was deleted after it was copied (on another workstation) says why nothing
// was pasted; a room still there is pasted as before.
TEST_P(HiesFormTest, PastingARoomDeletedMeanwhileSaysSo)
{
    Open();
    ASSERT_TRUE(Form->TabCan().Locate(QStringLiteral("CAB_NO"), 10));
    Form->CopyCanItemClick();
    Form->PasteCanItemClick();
    EXPECT_EQ(Count("select count(*) from CABINETS where CAB_NAME = 'Копия Кабинет 101'"), 1);
    EXPECT_TRUE(Dialog.ShownTexts().isEmpty()) << Dialog.ShownTexts().join(u' ').toStdString();

    ASSERT_TRUE(Form->TabCan().Locate(QStringLiteral("CAB_NO"), 11));
    Form->CopyCanItemClick();
    Exec("delete from CABINETS where CAB_NO = 11");
    const int rooms = Count("select count(*) from CABINETS");
    Form->PasteCanItemClick();
    ASSERT_EQ(Dialog.ShownTexts().size(), 1);
    EXPECT_TRUE(
        Dialog.ShownTexts().last().startsWith(QStringLiteral("Копируемое помещение не найдено")))
        << Dialog.ShownTexts().last().toStdString();
    EXPECT_EQ(Count("select count(*) from CABINETS"), rooms);
}

// "Связать" writes the element's identifier into the room: the binding survives a new code;
// "Развязать" clears it.
TEST_P(HiesFormTest, LinkBindsTheSelectedElementWhateverTheRoomsCode)
{
    Exec("update CABINETS set CAB_COLOR = 65280 where CAB_NO = 11");
    Open();
    TPlanDocument& doc = Form->fpMain->Document();
    EXPECT_EQ(doc.FindById(QStringLiteral("rect102")).attribute(QStringLiteral("fill")),
              QStringLiteral("#ffffff"));
    Form->fpMain->SelectPlanObject(QStringLiteral("rect102"));
    ASSERT_TRUE(Form->TabCan().Locate(QStringLiteral("CAB_NO"), 11));
    Form->SetLinkLevel(RoomLevel);
    Dialog.QueueAnswer(QMessageBox::Yes);
    Form->LinkBtn->click();
    EXPECT_EQ(Dialog.ShownTexts().last(),
              QStringLiteral("Связать графический объект <Угловой/ID=102> с помещением "
                             "<Кабинет 102/ID=11>?"));
    EXPECT_EQ(Number("select CAB_FLEX_ID from CABINETS where CAB_NO = 11"), 102);
    Exec("update CABINETS set CAB_CODE = 'Б-1' where CAB_NO = 11");
    Form->InitRefreshCan();
    Form->ColourRooms();
    EXPECT_EQ(doc.FindById(QStringLiteral("rect102")).attribute(QStringLiteral("fill")),
              QStringLiteral("#00ff00"));
    // A click on the element finds the room by its identifier.
    ASSERT_TRUE(Form->TabCan().Locate(QStringLiteral("CAB_NO"), 10));
    Form->fpMainMouseDown(QStringLiteral("rect102"));
    EXPECT_EQ(CurrentRowKey(Form->TabCan(), QStringLiteral("CAB_NO")), 11);

    Dialog.QueueAnswer(QMessageBox::Yes);
    Form->UnLinkBtn->click();
    EXPECT_EQ(Dialog.ShownTexts().last(),
              QStringLiteral("Удалить связь помещения <Кабинет 102/ID=11 с графическим объектом?"));
    EXPECT_EQ(Number("select CAB_FLEX_ID from CABINETS where CAB_NO = 11"), 0);
}

TEST_P(HiesFormTest, ReadOnlyRightDisablesTheWritingCommands)
{
    GrantRights({PremisesReadOnlyRight});
    Open();
    for (QWidget* w : std::initializer_list<QWidget*>{Form->CatInsBtn, Form->CanDelBtn,
                                                      Form->AddToDivBtn, Form->ImpPanel,
                                                      Form->LinkBtn, Form->UnLinkBtn})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    EXPECT_TRUE(Form->CanUpdBtn->isEnabled());
}

// The floors follow the navigator's division filter (a floor made with "+" has no division) and
// the rooms always follow the floors, whichever window switches the filter and whether this
// window is the active one or not.
TEST_P(HiesFormTest, FloorsAndRoomsFollowEachSwitchOfTheDivisionFilter)
{
    ASSERT_NO_FATAL_FAILURE(CreateTables({"DIVINDEX"}));
    Exec("insert into DIVINDEX (DVI_MAS_NO, DVI_DET_NO) values (600, 600)");
    Exec("insert into DIVINDEX (DVI_MAS_NO, DVI_DET_NO) values (500, 500)");
    Exec("update CABINETS set CAB_DIV_NO = 600 where CAB_NO = 2");
    Exec("insert into CABINETS (CAB_NO, CAB_CODE, CAB_NAME, CAB_LEVEL, CAB_CAB_NO) values "
         "(12, '201', 'Кабинет 201', 1, 2)");
    TNavigator navigator;
    Open();
    Form->FollowNavigator(&navigator);
    // The keys the grid shows (read from its model: the list's current row stays where it is).
    const auto keys = [](QTableView* grid, TQuery& list) {
        QList<int> rows;
        const int col = list.FindFieldIndex(QStringLiteral("CAB_NO"));
        for (int r = 0; col >= 0 && r < grid->model()->rowCount(); ++r)
            rows << grid->model()->index(r, col).data().toInt();
        return rows;
    };
    const auto lists = [&] {
        QCoreApplication::processEvents();
        return QList<QList<int>>{keys(Form->CatGrid, Form->TabCat()),
                                 keys(Form->CanGrid, Form->TabCan())};
    };
    EXPECT_EQ(lists(), (QList<QList<int>>{{1, 2}, {10, 11}}));

    // Some other window ticks "По подразделению" on division 600: only its floor, and its rooms.
    MainState().ActiveFormCode = 0;
    NavigatorState().CurDivNo = 600;
    navigator.SetByDiv(true);
    EXPECT_EQ(lists(), (QList<QList<int>>{{2}, {12}}));
    // Unticked: every floor again, floor 2 still the current one with its rooms.
    navigator.ByDivCB->click();
    EXPECT_FALSE(NavigatorState().ByDiv);
    EXPECT_EQ(lists(), (QList<QList<int>>{{1, 2}, {12}}));
    // A division with no floor: no floor, and no rooms of a floor no longer listed.
    NavigatorState().CurDivNo = 500;
    navigator.ByDivCB->click();
    EXPECT_EQ(lists(), (QList<QList<int>>{{}, {}}));
    // Without its sub-divisions, then unticked: the lists follow each switch.
    NavigatorState().CurDivNo = 600;
    navigator.ByChildCB->click();
    EXPECT_EQ(lists(), (QList<QList<int>>{{2}, {12}}));
    navigator.ByDivCB->click();
    EXPECT_EQ(lists(), (QList<QList<int>>{{1, 2}, {12}}));

    // A click on a floor unticks the filter, box and all.
    navigator.SetByDiv(true);
    EXPECT_EQ(lists(), (QList<QList<int>>{{2}, {12}}));
    Form->CatGrid->clicked(Form->CatGrid->model()->index(0, 0));
    EXPECT_EQ(lists(), (QList<QList<int>>{{1, 2}, {12}}));
}

// The window's words by the user's profile, and the check-box strip under the plan: shown or
// hidden whole, its boxes keeping their state; the import panel's switch stays at hand.
TEST_P(HiesFormTest, EditionCaptionsAndTheCheckBoxStrip)
{
    const QString keep = ProfileCode;
    const struct
    {
        const char* Profile;
        const char* Title;
        const char* Places;
        bool Strip;
    } cases[] = {
        {"KARVHOME", "План помещений", "Места", true},
        {"KARVSALE", "План помещений и складов", "Места", false},
        {"KARVWARE", "План помещений и складов", "Места", false},
        {"KARVSTAFF", "План помещений", "Места", false},
        {"KARVFOOD", "План помещений", "Места", false},
        {"KARVELIN", "План помещений и мест", "Места", false},
        {"KARVDENT", "План помещений", "Кресла", false},
        {"KARVSPORT", "План помещений", "Места", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Profile);
        ProfileCode = QString::fromUtf8(c.Profile);
        Open();
        EXPECT_EQ(Form->windowTitle(), QString::fromUtf8(c.Title));
        EXPECT_EQ(Form->CacLabel->text(), QString::fromUtf8(c.Places));
        EXPECT_EQ(Form->CheckStrip->isVisible(), c.Strip);
        EXPECT_TRUE(Form->ShowIconsCB->isChecked());
        EXPECT_TRUE(Form->ImpItem->isVisible());
        Form->ImpItem->click();
        EXPECT_TRUE(Form->ImpPanel->isVisible());
        Form.reset();
    }
    ProfileCode = keep;
}

// The main window's activation reaches every window inside it: the plan window takes the active
// form's code (which the navigator's filter changes go to) only when it is the active one.
TEST_P(HiesFormTest, ActivationOfTheMainWindowLeavesTheActiveFormToTheActiveWindow)
{
    QMdiArea area;
    area.resize(1300, 700);
    auto* form = new THiesForm;
    QMdiSubWindow* plan = area.addSubWindow(form);
    QMdiSubWindow* other = area.addSubWindow(new QWidget);
    area.show();
    area.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&area));
    area.setActiveSubWindow(other);
    MainState().ActiveFormCode = 42;
    QEvent activation(QEvent::ActivationChange);
    QCoreApplication::sendEvent(form, &activation);
    EXPECT_EQ(MainState().ActiveFormCode, 42);
    area.setActiveSubWindow(plan);
    QCoreApplication::sendEvent(form, &activation);
    EXPECT_EQ(MainState().ActiveFormCode, HiesFormSlot);
}

// A floor or room file typed in the room card that names no readable plan is said, once for the
// floor, and the plan keeps what it showed; a file that can be shown is shown.
TEST_P(HiesFormTest, APlanFileThatCannotBeShownIsSaidAndThePlanKeepsWhatItShowed)
{
    const auto write = [this](const char* name, const QByteArray& bytes) {
        QFile f(Plans.filePath(QString::fromUtf8(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    write("damaged.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"><rect");
    write("room.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"50\" height=\"50\">"
                      "<rect x=\"0\" y=\"0\" width=\"50\" height=\"50\"/></svg>");
    QImage photo(4, 4, QImage::Format_RGB32);
    photo.fill(Qt::blue);
    ASSERT_TRUE(photo.save(Plans.filePath("photo.jpg")));
    const QString folder = Plans.path() + u'/';
    const QString notAPlan = QStringLiteral("Файл %1 не является планом SVG.");
    struct TCase
    {
        const char* File;
        QString Said;
    };
    const TCase cases[] = {
        {"missing.svg", FileNotFoundText(Plans.filePath("missing.svg"))},
        {"old.fxd", FileNotFoundText(Plans.filePath("old.svg"))},
        {"../elsewhere.svg", FileNotFoundText(folder + QStringLiteral("../elsewhere.svg"))},
        {"damaged.svg", notAPlan.arg(Plans.filePath("damaged.svg"))},
        {"photo.jpg", notAPlan.arg(Plans.filePath("photo.jpg"))},
    };
    Open();
    TPlanDocument& doc = Form->fpMain->Document();
    ASSERT_TRUE(doc.FileName().endsWith(QStringLiteral("floor1.svg")));
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.File);
        Exec("update CABINETS set CAB_FLEX_FILE = :F where CAB_NO = 2", {{"F", c.File}});
        ASSERT_TRUE(Form->TabCat().Locate(QStringLiteral("CAB_NO"), 1));
        Form->InitRefreshCat();
        Dialog.Clear();
        ASSERT_TRUE(Form->TabCat().Locate(QStringLiteral("CAB_NO"), 2));
        EXPECT_EQ(Dialog.ShownTexts(), QStringList{c.Said});
        EXPECT_TRUE(doc.FileName().endsWith(QStringLiteral("floor1.svg")));
        EXPECT_FALSE(doc.IsEmpty());
        // A refresh that finds the same floor says nothing again.
        Form->InitRefreshCat();
        EXPECT_EQ(Dialog.ShownTexts(), QStringList{c.Said});
    }

    // The room's file on the building view: shown; then a damaged one is said and the plan shown
    // stays.
    ASSERT_TRUE(Form->TabCat().Locate(QStringLiteral("CAB_NO"), 1));
    Exec("update CABINETS set CAB_JPEG_FILE = 'room.svg' where CAB_NO = 10");
    Dialog.Clear();
    Form->fpMainMouseDown(QStringLiteral("7"));
    EXPECT_TRUE(Dialog.ShownTexts().isEmpty()) << Dialog.ShownTexts().join(u'|').toStdString();
    ASSERT_FALSE(Form->CabImagePlan->IsEmpty());
    for (const char* file : {"damaged.svg", "../elsewhere.png"}) {
        SCOPED_TRACE(file);
        Exec("update CABINETS set CAB_JPEG_FILE = :F where CAB_NO = 10", {{"F", file}});
        Dialog.Clear();
        Form->fpMainMouseDown(QStringLiteral("7"));
        EXPECT_EQ(Dialog.ShownTexts().size(), 1);
        EXPECT_TRUE(Form->CabImagePlan->FileName().endsWith(QStringLiteral("room.svg")));
        EXPECT_FALSE(Form->CabImagePlan->IsEmpty());
    }
    SaveShot(*Form, "premises-plan-kept");
}

KV_INSTANTIATE_ENGINES(HiesFormTest);
