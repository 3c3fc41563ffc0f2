// The materials window on a fixture: lists and captions, memberships from the selection, the
// delete guard and the read-only right.

#include "catalogue/materials/StuffForm.h"
#include "StuffFixture.h"
#include "TestUi.h"
#include "catalogue/materials/StuffImportForm.h"
#include "core/rtf/RtfCodec.h"
#include "core/shell/MainState.h"
#include "core/ui/ModalRunner.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTextEdit>

namespace {

// Works the materials window TStfsForm on a small fixture: two materials, one group and one
// subgroup, with no memberships yet. Tests call the window's commands directly after queuing in
// Dialogs_ the answers those commands will ask for; an answer queued later would come too late.
// Results are read in two places, the captions with their counts and the database, so a list that
// was not refreshed shows up as well as a wrong write. The Excel import opens its own dialog,
// which a step queued in Runner operates.
class StuffFormTest : public TStuffTest
{
protected:
    void SetUp() override
    {
        TStuffTest::SetUp();
        if (HasFatalFailure())
            return;
        // Several tests rely on the alphabetical order of these two names: "Бинт" is row 0 and
        // "Вата" is row 1.
        Bandage = AddStuff(QStringLiteral("Бинт"));
        Wool = AddStuff(QStringLiteral("Вата"));
        Group = InsertStuffList(*Db(), 0, QStringLiteral("1"), QStringLiteral("Перевязка"));
        // The first key passed is the parent: 0 makes a top-level group, Group makes a subgroup of
        // it.
        Sub = InsertStuffList(*Db(), Group, QStringLiteral("11"), QStringLiteral("Стерильное"));
    }
    qint64 Bandage = 0, Wool = 0, Group = 0, Sub = 0;
    TScriptedModalRunner Runner;
};

// The argument false of IncludeInGroup and ExcludeFromGroup means the current group; true means
// the current subgroup. After including, the window switches to the list by group, so the caption
// changes from all materials to the group's name and count.
TEST_P(StuffFormTest, IncludeSelectedIntoTheGroupThenListByGroup)
{
    TStfsForm form;
    form.show();
    EXPECT_EQ(form.GroupsL->text(), QStringLiteral("Группы - 1"));
    EXPECT_EQ(form.SubL->text(), QStringLiteral("Подгруппы - 1"));
    EXPECT_EQ(form.StuffsL->text(), QStringLiteral("Материалы и препараты - 2"));

    Dialogs_.QueueAnswer(QMessageBox::Ok);
    form.StuffGrid->selectAll();
    form.IncludeInGroup(false);
    EXPECT_TRUE(form.ByGroupRB->isChecked());
    EXPECT_EQ(form.StuffsL->text(), QStringLiteral("Перевязка - 2"));
    // Again: both are reported and nothing is doubled.
    Dialogs_.QueueAnswer(QMessageBox::Ok);
    form.StuffGrid->selectAll();
    form.IncludeInGroup(false);
    // Read from the database, because the caption alone could hide a membership stored twice.
    EXPECT_EQ(Members(Group), 2);

    Dialogs_.QueueAnswer(QMessageBox::Ok);
    form.StuffGrid->clearSelection();
    // Only one row is selected this time, so excluding it leaves 2 - 1 = 1 in the group.
    form.StuffGrid->selectRow(0);
    form.ExcludeFromGroup(false);
    EXPECT_EQ(form.StuffsL->text(), QStringLiteral("Перевязка - 1"));
    SaveShot(form, "materials-window");
}

TEST_P(StuffFormTest, TheAppearancePageFollowsTheCurrentMaterial)
{
    QTextDocument doc;
    doc.setPlainText(QStringLiteral("Белый порошок"));
    const qint64 powder = AddStuff(QStringLiteral("Альгинат"));
    // The appearance is written straight into the column in the form RichTextToBlob gives, before
    // the window is created, so the window reads it with its list.
    Exec("update STUFF set STUFF_PIC = :P where STUFF_NO = :S",
         {{QStringLiteral("P"), RichTextToBlob(&doc)}, {QStringLiteral("S"), powder}});
    TStfsForm form;
    form.show();
    // Finds a material's row by the name in column 0 and gives -1 when it is not listed, so the
    // test does not assume where the new name is sorted.
    const auto rowOf = [&form](const QString& name) {
        for (int r = 0; r < form.StuffGrid->rowCount(); ++r)
            if (form.StuffGrid->item(r, 0)->text() == name)
                return r;
        return -1;
    };
    form.StuffGrid->setCurrentCell(rowOf(QStringLiteral("Альгинат")), 0);
    EXPECT_EQ(form.PicView->toPlainText(), QStringLiteral("Белый порошок"));
    // Moves to some other row: row 1 if the material is in row 0, otherwise row 0. Neither of the
    // fixture's materials has an appearance.
    form.StuffGrid->setCurrentCell(rowOf(QStringLiteral("Альгинат")) == 0 ? 1 : 0, 0);
    EXPECT_TRUE(form.PicView->toPlainText().isEmpty()); // a material without one
    // The material with an appearance is made current again first; otherwise the empty view after
    // the box is cleared would prove nothing about the box.
    form.StuffGrid->setCurrentCell(rowOf(QStringLiteral("Альгинат")), 0);
    form.ShowPicChk->setChecked(false);
    EXPECT_TRUE(form.PicView->toPlainText().isEmpty());
    form.ShowPicChk->setChecked(true);
    // Ticking the box fills the view again without a change of row.
    EXPECT_EQ(form.PicView->toPlainText(), QStringLiteral("Белый порошок"));
}

// No answers are queued: both commands, one for the subgroup and one for the group, stop at the
// empty selection with one message each and store nothing.
TEST_P(StuffFormTest, NothingSelectedOrNoGroupIsRefused)
{
    TStfsForm form;
    form.show();
    form.StuffGrid->clearSelection();
    form.IncludeInGroup(true);
    form.ExcludeFromGroup(false);
    ASSERT_EQ(Dialogs_.ShownTexts().size(), 2);
    EXPECT_TRUE(Dialogs_.ShownTexts()[0].startsWith(QStringLiteral("Не выделено")));
    EXPECT_EQ(Members(Sub), 0);
}

TEST_P(StuffFormTest, DeleteGuardThenQuestion)
{
    // A row in WARSTF that refers to the bandage is what makes its deletion refused.
    Exec("insert into WARSTF (WSF_NO, WSF_STF_NO) values (1, :S)",
         {{QStringLiteral("S"), Bandage}});
    TStfsForm form;
    form.show();
    form.StuffGrid->setCurrentCell(0, 0); // "Бинт"
    form.DelStf();
    // One message and no answer queued: the command gives its reason and never reaches the
    // question.
    EXPECT_EQ(Dialogs_.ShownTexts().size(), 1);
    form.StuffGrid->setCurrentCell(1, 0); // "Вата"
    // The wool is referred to nowhere, so the command asks, and Yes deletes it: 2 materials become
    // 1.
    Dialogs_.QueueAnswer(QMessageBox::Yes);
    form.DelStf();
    EXPECT_EQ(Count("select COUNT(*) from STUFF"), 1);
    EXPECT_EQ(form.StuffsL->text(), QStringLiteral("Материалы и препараты - 1"));
}

TEST_P(StuffFormTest, AGroupWithASubgroupIsRefusedBeforeTheQuestion)
{
    TStfsForm form;
    form.show();
    form.DelSli();
    // The reason, and no question: the group and its subgroup stay listed.
    ASSERT_EQ(Dialogs_.ShownTexts().size(), 1);
    EXPECT_TRUE(Dialogs_.ShownTexts()[0].contains(QStringLiteral("ПОДГРУППЫ")))
        << Dialogs_.ShownTexts()[0].toStdString();
    EXPECT_EQ(form.GroupsL->text(), QStringLiteral("Группы - 1"));
    EXPECT_EQ(form.SubL->text(), QStringLiteral("Подгруппы - 1"));

    // The order matters: the group can be deleted only after its subgroup is gone.
    Dialogs_.QueueAnswer(QMessageBox::Yes);
    form.DelSub();
    EXPECT_EQ(form.SubL->text(), QStringLiteral("Подгруппы - 0"));
    Dialogs_.QueueAnswer(QMessageBox::Yes);
    form.DelSli();
    EXPECT_EQ(form.GroupsL->text(), QStringLiteral("Группы - 0"));
    EXPECT_EQ(Count("select COUNT(*) from STFLISTS"), 0);
}

// Of the two lines "Вата" already exists and is skipped, without joining the subgroup either.
// Hence two lines processed but one member, the new syringe.
TEST_P(StuffFormTest, TextImportFromTheMemoJoinsTheChosenSubgroup)
{
    TStfsForm form;
    form.show();
    // Listing by subgroup is what makes the import use the current subgroup as its target.
    form.BySubRB->setChecked(true);
    form.ImportMemo->setPlainText(QStringLiteral("Шприц 5 мл\nВата\n"));
    Dialogs_.QueueAnswer(QMessageBox::Yes);
    form.ImportText();
    EXPECT_EQ(Dialogs_.ShownTexts().last(), QStringLiteral("Обработано 2 записей"));
    EXPECT_EQ(Members(Sub), 1);
    EXPECT_EQ(form.StuffsL->text(), QStringLiteral("Стерильное - 1"));
}

TEST_P(StuffFormTest, TheMaterialsBarNamesItsCommands)
{
    TStfsForm form;
    for (const auto& [name, text] : {std::pair{"InsStfBtn", "Вставить новый расход материала"},
                                     std::pair{"UpdStfBtn", "Редактировать расход материала"},
                                     std::pair{"DelStfBtn", "Удалить расход материала"}}) {
        auto* b = form.StuffsBar->findChild<QPushButton*>(QLatin1String(name));
        // Stops before the pointer is used if the bar has no button with that object name.
        ASSERT_NE(b, nullptr) << name;
        EXPECT_EQ(b->text(), QString::fromUtf8(text));
    }
}

TEST_P(StuffFormTest, ReadOnlyRightHidesTheToolbarsAndRefusesWrites)
{
    // Granted before the window is created, so that it is built with the right in force.
    Rights.insert(StuffReadOnlyRight);
    TStfsForm form;
    form.show();
    // A child of a window that is not shown always reports itself as not visible, so these checks
    // mean something only after show().
    EXPECT_FALSE(form.GroupsBar->isVisible());
    EXPECT_FALSE(form.SubBar->isVisible());
    EXPECT_FALSE(form.StuffsBar->isVisible());
    // Yes is ready in case the command asks, so a deletion that got as far as the question would
    // go through and the count would drop to 1.
    Dialogs_.QueueAnswer(QMessageBox::Yes);
    form.StuffGrid->setCurrentCell(0, 0);
    form.DelStf();
    EXPECT_EQ(Count("select COUNT(*) from STUFF"), 2);
}

} // namespace

#include "XlsxWriter.h"

#include <QTemporaryDir>

namespace {

TEST_P(StuffFormTest, ExcelImportFromTheWindowJoinsTheChosenGroup)
{
    // Describes the key column and sequence of the two tables for countries and makers, as the
    // import tests' own fixture does.
    Exec("insert into TABLESS (TAB_NO, TAB_KEY1, TAB_NAME, TAB_SEQ_ORA) values "
         "(105, 'CTRY_NO', 'COUNTRY', 'CTRY_NO_SEQ'), (144, 'ORG_NO', 'ORGANIZATIONS', "
         "'ORG_NO_SEQ')");
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("m.xlsx"));
    // PriceSheet collects the cell texts here, and WriteXlsx gets the same list to store beside
    // the sheet.
    QStringList shared;
    ASSERT_TRUE(WriteXlsx(file,
                          {PriceSheet(shared, QStringLiteral("Лист1"),
                                      {{1, {QStringLiteral("Код"), QStringLiteral("Наименование")}},
                                       {2, {QString(), QStringLiteral("Марля")}},
                                       {3, {QString(), QStringLiteral("ВАТА")}},
                                       {4, {QString(), QStringLiteral("Пластырь")}}})},
                          shared));
    const int before = Count("select COUNT(*) from STUFF");
    TStfsForm form;
    form.show();
    form.ByGroupRB->setChecked(true);
    // The dialog is created inside ImportExcel, so its step has to be queued before that call.
    Runner.Queue([&](QDialog* d) {
        auto* imp = qobject_cast<TImpStfsForm*>(d);
        EXPECT_NE(imp, nullptr);
        // An ASSERT cannot be used in a lambda that returns a value, so the null case is left by
        // hand.
        if (!imp)
            return 2;
        EXPECT_EQ(imp->SheetE->text(), QStringLiteral("1"));
        EXPECT_EQ(imp->FromE->text(), QStringLiteral("2"));
        EXPECT_EQ(imp->ToE->text(), QStringLiteral("1970"));
        // The file from the browse button; rows that are not numbers stop before the first row.
        Dialogs_.QueueFileName(file);
        imp->FileBtn->click();
        EXPECT_EQ(imp->FileE->text(), file);
        // With "x" as the last row Import() returns false before anything is written, even though
        // Yes was queued.
        imp->ToE->setText(QStringLiteral("x"));
        Dialogs_.QueueAnswer(QMessageBox::Yes);
        EXPECT_FALSE(imp->Import());
        EXPECT_EQ(Count("select COUNT(*) from STUFF"), before);
        // Rows 2 to 3 of the first sheet, into the group current in the window.
        imp->SheetE->setText(QStringLiteral("Лист1"));
        imp->ToE->setText(QStringLiteral("3"));
        // Joins the imported rows to the window's current group. Row 2 is new and joins; row 3 is
        // "ВАТА", which exists in another letter case, so it is skipped and named in the closing
        // text. The group ends with one member.
        imp->GroupChk->setChecked(true);
        Dialogs_.QueueAnswer(QMessageBox::Yes);
        EXPECT_TRUE(imp->Import());
        // The progress counts in sheet rows, so it ends at 3, the last row asked for, not at the
        // number of rows imported.
        EXPECT_EQ(imp->Progress->value(), 3);
        SaveShot(*imp, "materials-import");
        return 2;
    });
    form.ImportExcel();
    // Makes sure the step really ran; otherwise its checks would have been passed over in silence.
    EXPECT_TRUE(Runner.AllUsed());
    ASSERT_FALSE(Dialogs_.ShownTexts().isEmpty());
    EXPECT_TRUE(Dialogs_.ShownTexts().last().contains(QStringLiteral("Строка 3")))
        << Dialogs_.ShownTexts().last().toStdString();
    // Row 4 lies past "по:".
    EXPECT_EQ(Count("select COUNT(*) from STUFF where STUFF_NAME = 'Пластырь'"), 0);
    EXPECT_EQ(Members(Group), 1);
    EXPECT_EQ(form.StuffsL->text(), QStringLiteral("Перевязка - 1"));
}

// The search mode starts as the configuration file says ("по наименованию" when it says
// nothing); each activation sets the main window's active form code 60.
TEST_P(StuffFormTest, SearchModeFromTheConfigurationAndTheActiveFormCode)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("karvelin.ini"));
    for (const auto& [text, mode] :
         {std::pair{"[МАТЕРИАЛЫ]\nПоиск по умолчанию=по коду\n", "по коду"},
          std::pair{"[ПРОЧЕЕ]\nX=1\n", "по наименованию"}}) {
        QFile f(ini);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QByteArray(text));
        // Closing writes the buffered text to disk before the configuration is read from it.
        f.close();
        OpenIniFile(ini);
        // The window takes its search mode when it is created, so a new one is needed for each
        // configuration.
        TStfsForm form;
        EXPECT_EQ(form.ModeCB->currentText(), QString::fromUtf8(mode));
    }
    // The configuration is shared; it is switched away from the file before the temporary
    // directory is removed.
    OpenIniFile(QString());
    // Any code other than 60 would do: it shows that the activation changed the value.
    MainState().ActiveFormCode = 27;
    TStfsForm form;
    form.show();
    form.activateWindow();
    // Activation arrives through the event loop, so the code can be checked only after this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    EXPECT_EQ(MainState().ActiveFormCode, 60);
    MainState().ActiveFormCode = 27;
}

// Groups and subgroups are grids of "Код" and "Наименование", sorted by the title clicked.
TEST_P(StuffFormTest, GroupGridsSortByTheTitleClicked)
{
    // The added names sort the other way round from their codes: by code "Перевязка" (1) comes
    // before "Анестезия" (2), by name after it. The subgroups 11 and 12 are chosen in the same
    // way, so each click must change the order.
    InsertStuffList(*Db(), 0, QStringLiteral("2"), QStringLiteral("Анестезия"));
    InsertStuffList(*Db(), Group, QStringLiteral("12"), QStringLiteral("Бинты"));
    TStfsForm form;
    form.show();
    const auto names = [](QTableWidget* grid) {
        QStringList out;
        for (int r = 0; r < grid->rowCount(); ++r)
            out << grid->item(r, 1)->text();
        return out;
    };
    EXPECT_EQ(form.GroupsList->horizontalHeaderItem(0)->text(), QStringLiteral("Код"));
    EXPECT_EQ(form.GroupsList->horizontalHeaderItem(1)->text(), QStringLiteral("Наименование"));
    EXPECT_EQ(names(form.GroupsList), (QStringList{"Перевязка", "Анестезия"}));
    // The header's signal is sent directly, which takes the place of a mouse click on the
    // "Наименование" title.
    Q_EMIT form.GroupsList->horizontalHeader()->sectionClicked(1);
    EXPECT_EQ(names(form.GroupsList), (QStringList{"Анестезия", "Перевязка"}));
    // The current group stays current: its subgroups, by code, then by name.
    EXPECT_EQ(form.CurrentGroup(), Group);
    EXPECT_EQ(names(form.SubList), (QStringList{"Стерильное", "Бинты"}));
    Q_EMIT form.SubList->horizontalHeader()->sectionClicked(1);
    EXPECT_EQ(names(form.SubList), (QStringList{"Бинты", "Стерильное"}));
    EXPECT_EQ(form.SubL->text(), QStringLiteral("Подгруппы - 2"));
}

// One instantiation covers the whole suite, including the tests in the second namespace block
// above.
KV_INSTANTIATE_ENGINES(StuffFormTest);

} // namespace
