// The materials picker through its API, answered by a scripted modal runner.

#include "catalogue/materials/StuffSel.h"
#include "StuffFixture.h"
#include "catalogue/materials/StuffEdit.h"
#include "core/shell/MainState.h"
#include "core/ui/ModalRunner.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTemporaryDir>

namespace {

// Opens the materials picker through PickStuff, PickStuffs and PickLibraryStuff and works its
// controls from a queued handler. The handler has to be queued before the picker function is
// called, because that call returns only when the dialog is finished. What the function hands back
// is then compared with what the handler did.
class StuffSelTest : public TStuffTest
{
protected:
    // Gives null for a dialog of another class, so the queued handlers must match the dialogs that
    // open.
    static TStfSelForm* Form(QDialog* d) { return qobject_cast<TStfSelForm*>(d); }
    TScriptedModalRunner Runner;
};

TEST_P(StuffSelTest, StartTextListsMatchesAtOnceAndOkReturnsTheCurrentRow)
{
    AddStuff(QStringLiteral("Бинт"), QStringLiteral("B"));
    const qint64 wool = AddStuff(QStringLiteral("Вата"), QStringLiteral("V"), 107, 12.5);
    // -1 is no possible row count, so a handler that never ran cannot pass for an empty list.
    int listed = -1;
    Runner.Queue([&](QDialog* d) {
        TStfSelForm* f = Form(d);
        listed = f->RowCount();
        // The cursor stands after the single letter of the start text, so typing goes on from
        // there.
        EXPECT_EQ(f->SearchE->cursorPosition(), 1);
        f->OKBtn->click();
        return 0;
    });
    TStuffChoice choice;
    ASSERT_TRUE(PickStuff(*Db(), nullptr, QStringLiteral("В"), choice));
    EXPECT_EQ(listed, 1);
    EXPECT_EQ(choice.No, wool);
    EXPECT_EQ(choice.Name, QStringLiteral("Вата"));
    EXPECT_EQ(choice.Unit, QStringLiteral("шт"));
    EXPECT_DOUBLE_EQ(choice.Price, 12.5);
}

// The library's picker takes the caller's captions; without click-to-choose a click only selects.
TEST_P(StuffSelTest, TheLibraryPickerTakesTheCallersCaptionsAndClickSwitch)
{
    AddStuff(QStringLiteral("Бинт"));
    AddStuff(QStringLiteral("Вата"));
    Runner.Queue([](QDialog* d) {
        TStfSelForm* f = Form(d);
        EXPECT_EQ(f->windowTitle(), QStringLiteral("Препараты"));
        EXPECT_EQ(f->StuffL->text(), QStringLiteral("Препараты и материалы"));
        f->ModeCB->setCurrentIndex(2); // "*"
        EXPECT_EQ(f->RowCount(), 2);
        // The signal is raised directly, as a click on a cell would do. The form staying visible
        // shows that the click did not choose.
        Q_EMIT f->StuffGrid->cellClicked(0, 1);
        EXPECT_TRUE(f->isVisible());
        // Both rows are selected, so the result has to carry two names.
        f->StuffGrid->selectAll();
        f->OKBtn->click();
        return 0;
    });
    TLibPickRequest request{TLibPicker::Stuff};
    request.Caption = QStringLiteral("Препараты");
    request.ListCaption = QStringLiteral("Препараты и материалы");
    request.ClickChooses = false;
    const TLibPickResult r = PickLibraryStuff(request);
    EXPECT_TRUE(r.Ok);
    EXPECT_EQ(r.Values.value(QStringLiteral("STUFF_NAMES")).toStringList().size(), 2);

    // By default the picker keeps its own caption and a click chooses.
    Runner.Queue([](QDialog* d) {
        TStfSelForm* f = Form(d);
        EXPECT_EQ(f->windowTitle(), QStringLiteral("Выбор материала или оборудования"));
        EXPECT_EQ(f->StuffL->text(), QStringLiteral("Материалы и оборудование"));
        f->ModeCB->setCurrentIndex(2);
        Q_EMIT f->StuffGrid->cellClicked(0, 1);
        EXPECT_FALSE(f->isVisible());
        return 0;
    });
    EXPECT_TRUE(PickLibraryStuff({TLibPicker::Stuff}).Ok);
}

// The search mode starts as the configuration file's materials section says, "по наименованию"
// when it says nothing.
TEST_P(StuffSelTest, SearchModeFromTheConfiguration)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("karvelin.ini"));
    // Each round writes a new file, opens it as the configuration and builds a fresh form. The
    // last text has no materials section, which leads to the default mode.
    for (const auto& [text, mode] :
         {std::pair{"[МАТЕРИАЛЫ]\nПоиск по умолчанию=по коду\n", "по коду"},
          std::pair{"[МАТЕРИАЛЫ]\nПоиск по умолчанию=*\n", "*"},
          std::pair{"[ПРОЧЕЕ]\nX=1\n", "по наименованию"}}) {
        QFile f(ini);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QByteArray(text));
        // Closing writes the buffered text to disk, so the file is complete when OpenIniFile reads
        // it.
        f.close();
        OpenIniFile(ini);
        // The form is built after the file is opened, and its mode is checked without showing it,
        // so the setting is applied during construction.
        TStfSelForm form(*Db());
        EXPECT_EQ(form.ModeCB->currentText(), QString::fromUtf8(mode));
    }
    // The configuration is opened outside any form and outlives them, so it is switched off the
    // file before the temporary folder is removed.
    OpenIniFile(QString());
}

TEST_P(StuffSelTest, CancelKeepsThePreviousValue)
{
    AddStuff(QStringLiteral("Бинт"));
    Runner.Queue([](QDialog* d) {
        Form(d)->CancelBtn->click();
        return 0;
    });
    TStuffChoice choice;
    // Values that no stored material has, so a cancel that wrote anything to the choice would
    // show.
    choice.No = 77;
    choice.Name = QStringLiteral("Прежний");
    EXPECT_FALSE(PickStuff(*Db(), nullptr, QStringLiteral("Б"), choice));
    EXPECT_EQ(choice.No, 77);
    EXPECT_EQ(choice.Name, QStringLiteral("Прежний"));
}

TEST_P(StuffSelTest, OkIsDisabledOnAnEmptyList)
{
    AddStuff(QStringLiteral("Бинт"));
    // Both flags start opposite to the expected values, so the test fails if the handler never
    // runs.
    bool enabledEmpty = true, enabledFull = false;
    Runner.Queue([&](QDialog* d) {
        TStfSelForm* f = Form(d);
        enabledEmpty = f->OKBtn->isEnabled(); // nothing searched yet
        f->SearchE->setText(QStringLiteral("нет такого"));
        EXPECT_FALSE(f->OKBtn->isEnabled());
        f->SearchE->setText(QStringLiteral("бин"));
        enabledFull = f->OKBtn->isEnabled();
        f->SearchE->setText(QStringLiteral("нет такого"));
        // click() on a disabled button emits nothing, so the result stays 0 and the handler ends
        // the dialog itself by returning 2.
        f->OKBtn->click(); // ignored: the dialog stays open
        EXPECT_EQ(f->result(), 0);
        return 2;
    });
    TStuffChoice choice;
    EXPECT_FALSE(PickStuff(*Db(), nullptr, QString(), choice));
    EXPECT_FALSE(enabledEmpty);
    EXPECT_TRUE(enabledFull);
    EXPECT_EQ(choice.No, 0);
}

TEST_P(StuffSelTest, ScopesFollowTheGroupAndSubgroupAndSelectionReturnsSeveral)
{
    const qint64 a = AddStuff(QStringLiteral("Бинт"));
    const qint64 b = AddStuff(QStringLiteral("Вата"));
    // This material is put in no list, so only the search over everything finds it: three rows
    // there, two in the group and one in the subgroup.
    const qint64 c = AddStuff(QStringLiteral("Шприц"));
    const qint64 g = InsertStuffList(*Db(), 0, QStringLiteral("1"), QStringLiteral("Перевязка"));
    const qint64 s = InsertStuffList(*Db(), g, QStringLiteral("11"), QStringLiteral("Вата"));
    IncludeStuffsInList(*Db(), g, QStringLiteral("Перевязка"),
                        {{a, QStringLiteral("Бинт")}, {b, QStringLiteral("Вата")}});
    IncludeStuffsInList(*Db(), s, QStringLiteral("Вата"), {{b, QStringLiteral("Вата")}});
    Runner.Queue([&](QDialog* d) {
        TStfSelForm* f = Form(d);
        f->ModeCB->setCurrentIndex(2); // "*"
        EXPECT_EQ(f->RowCount(), 3);
        // No group is picked by the script, so the counts also show that the picker opens with the
        // first group and its subgroup current.
        f->ByGroupRB->setChecked(true);
        EXPECT_EQ(f->RowCount(), 2);
        f->BySubRB->setChecked(true);
        EXPECT_EQ(f->RowCount(), 1);
        // Back to the group, so that selectAll takes its two rows and not the single row of the
        // subgroup.
        f->ByGroupRB->setChecked(true);
        f->StuffGrid->selectAll();
        f->OKBtn->click();
        return 0;
    });
    const QList<TStuffChoice> picked = PickStuffs(*Db(), nullptr, QString());
    ASSERT_EQ(picked.size(), 2);
    EXPECT_EQ(picked[0].No, a);
    EXPECT_EQ(picked[1].No, b);
    (void)c;
}

TEST_P(StuffSelTest, WithoutGroupsEverythingIsSearched)
{
    AddStuff(QStringLiteral("Бинт"));
    Runner.Queue([](QDialog* d) {
        TStfSelForm* f = Form(d);
        // With no groups stored the picker has to start on the search over everything, or nothing
        // could be found.
        EXPECT_TRUE(f->AllRB->isChecked());
        // The letter stands inside "Бинт", so the name is matched anywhere and not only at its
        // start.
        f->SearchE->setText(QStringLiteral("и"));
        EXPECT_EQ(f->RowCount(), 1);
        return 2;
    });
    EXPECT_TRUE(PickStuffs(*Db(), nullptr, QString()).isEmpty());
}

KV_INSTANTIATE_ENGINES(StuffSelTest);

} // namespace

namespace {

// Covers adding a material from inside the picker, which needs two handlers: the editor's is
// queued second and runs nested in the picker's, during the click on InsBtn.
class StuffSelAddTest : public TStuffTest
{
protected:
    TScriptedModalRunner Runner;
};

TEST_P(StuffSelAddTest, MaterialAddedFromThePickerJoinsTheSubgroupAndIsCurrent)
{
    AddStuff(QStringLiteral("Бинт"));
    const qint64 g = InsertStuffList(*Db(), 0, QStringLiteral("1"), QStringLiteral("Г"));
    const qint64 s = InsertStuffList(*Db(), g, QStringLiteral("11"), QStringLiteral("П"));
    Runner.Queue([](QDialog* d) {
        auto* f = qobject_cast<TStfSelForm*>(d);
        // The scope decides where the new material is listed: with the subgroup chosen it joins
        // that subgroup and not the group above, which the final member counts confirm as 1 and 0.
        f->BySubRB->setChecked(true);
        f->SearchE->setText(QStringLiteral("шприц"));
        f->InsBtn->click(); // the editor below
        // Back from the editor, the picker already stands on the new row, so OK can return it
        // without another search.
        EXPECT_EQ(f->Current().Name, QStringLiteral("Шприц"));
        EXPECT_EQ(f->RowCount(), 1);
        f->OKBtn->click();
        return f->result();
    });
    Runner.Queue([](QDialog* d) {
        auto* e = qobject_cast<TStfForm*>(d);
        EXPECT_EQ(e->NameE->text(), QStringLiteral("Шприц")); // the search text, capitalised
        e->UnitCB->setCurrentIndex(e->UnitCB->findData(107));
        Q_EMIT e->CodeE->textEdited(QString());
        e->OKBtn->click();
        return e->result();
    });
    TStuffChoice choice;
    ASSERT_TRUE(PickStuff(*Db(), nullptr, QString(), choice));
    EXPECT_EQ(choice.Name, QStringLiteral("Шприц"));
    EXPECT_EQ(Members(s), 1);
    EXPECT_EQ(Members(g), 0);
}

KV_INSTANTIATE_ENGINES(StuffSelAddTest);

} // namespace
