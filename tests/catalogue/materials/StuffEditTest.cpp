// The material and group editors through their entry points, answered by a scripted runner.

#include "catalogue/materials/StuffEdit.h"
#include "StuffFixture.h"
#include "core/db/ColumnWidths.h"
#include "core/lib/BaseLib.h"
#include "core/lib/LibPickers.h"
#include "core/lib/Messages.h"
#include "core/shell/PreData.h"
#include "core/ui/ModalRunner.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>

namespace {

// Drives the material and group editors against a fixture database while a script plays the user.
// EditStuff and EditStuffList hand their dialog to the lambda queued beforehand in Runner; it
// fills the fields and presses OK, and the test then checks the database and the messages kept in
// Dialogs_. A lambda returning 2 leaves without storing, and one returning 0 leaves the outcome to
// the OK click. Tests of form behaviour alone build TStfForm directly. SetUp puts the preferences
// and the VAT rate into shared state, which TearDown clears.
class StuffEditTest : public TStuffTest
{
protected:
    void SetUp() override
    {
        TStuffTest::SetUp();
        // A failed ASSERT in the base SetUp only returns from that function, so without this check
        // the statements below would run against a fixture that was never finished.
        if (HasFatalFailure())
            return;
        ASSERT_NO_FATAL_FAILURE(CreateTables({"PREFERENCES", "OPTIONS"}));
        // The VAT here (10) differs on purpose from the current rate set below (20), so a test can
        // tell which of the two a form has used.
        Exec("insert into PREFERENCES (PRE_NO, PRE_CALC_CUR_NO, PRE_NDS) values (100, 100, 10)");
        Pre = std::make_unique<TPreDM>(Db());
        // SetPreDM receives a raw pointer; the object stays owned by Pre.
        SetPreDM(Pre.get());
        CurrentVatRate() = 20;
    }
    void TearDown() override
    {
        CurrentVatRate() = 0;
        // The shared pointer is cleared before the object behind it is destroyed, and the object
        // goes before the base fixture is torn down, because it was built on Db().
        SetPreDM(nullptr);
        Pre.reset();
        TStuffTest::TearDown();
    }
    std::unique_ptr<TPreDM> Pre;
    // Gives null for any dialog that is not a TStfForm. The steps use the result at once, so it
    // suits only steps queued for the material editor; the group editor's step finds its widgets
    // by object name instead.
    static TStfForm* Form(QDialog* d) { return qobject_cast<TStfForm*>(d); }
    // Stands in for a user's typing: QLineEdit::setText() emits textChanged but not textEdited, so
    // the second signal is sent by hand for handlers that react only to editing.
    static void Type(QLineEdit* e, const QString& text)
    {
        e->setText(text);
        Q_EMIT e->textEdited(text);
    }
    TScriptedModalRunner Runner;
    // Passed to each form and each EditStuff call of a test, so a unit stored through one call can
    // be offered by the next.
    TStuffEditMemory Memory;
};

// RecalcDown works out the price with VAT from the price without it, and RecalcUp goes the other
// way. Both read the texts of the fields, so no modal run is needed.
TEST_P(StuffEditTest, RecalculationBothWaysInTheEditor)
{
    struct TCase
    {
        const char *Prc, *Nds, *Price;
    };
    // Worked through: 100 at 20% gives 120.00; 0.03 at 20% gives 0.036, rounded to 0.04; 10 at 0%
    // stays 10.00. The text has two decimals even for a whole amount.
    const TCase cases[] = {{"100", "20", "120.00"}, {"0.03", "20", "0.04"}, {"10", "0", "10.00"}};
    for (const TCase& c : cases) {
        TStuffRecord r;
        TStfForm f(*Db(), r, Memory);
        f.PrcE->setText(QString::fromUtf8(c.Prc));
        f.NdsE->setText(QString::fromUtf8(c.Nds));
        ASSERT_TRUE(f.RecalcDown());
        EXPECT_EQ(f.PriceE->text(), QString::fromUtf8(c.Price)) << c.Prc;
    }
    TStuffRecord r;
    TStfForm f(*Db(), r, Memory);
    f.PriceE->setText(QStringLiteral("120"));
    f.NdsE->setText(QStringLiteral("20"));
    ASSERT_TRUE(f.RecalcUp());
    // 120 divided by 1.20 is 100.
    EXPECT_EQ(f.PrcE->text(), QStringLiteral("100.00"));
    // Not a number: nothing is recalculated.
    f.PriceE->setText(QStringLiteral("сто"));
    EXPECT_FALSE(f.RecalcUp());
    EXPECT_EQ(f.PrcE->text(), QStringLiteral("100.00"));
    // One message in the whole test: the refused text was reported, and the successful
    // recalculations showed nothing.
    EXPECT_EQ(Dialogs_.ShownTexts().size(), 1);
}

// Two editor runs share Memory: the first stores a material with unit 108, the second only looks
// at the unit offered and leaves.
TEST_P(StuffEditTest, NewMaterialIsStoredAndTheNextStartsWithItsUnit)
{
    Runner.Queue([](QDialog* d) {
        TStfForm* f = Form(d);
        Type(f->FullNameE, QStringLiteral("бинт стерильный 5 м"));
        EXPECT_EQ(f->NameE->text(), QStringLiteral("Бинт стерильный 5 м"));
        // The item is found by the unit's key, not by its position, so the order of the box does
        // not matter.
        f->UnitCB->setCurrentIndex(f->UnitCB->findData(108));
        Type(f->PrcE, QStringLiteral("100"));
        // Called by hand, since Type() sends only textEdited. The VAT field still holds the
        // current rate of 20 that a new material starts with, hence the stored price of 120.
        f->RecalcDown();
        f->OKBtn->click();
        return 0;
    });
    TStuffRecord r;
    ASSERT_TRUE(EditStuff(*Db(), nullptr, r, Memory));
    // The key of the new row comes back in the caller's record, which is how the test reads the
    // row again.
    EXPECT_GT(r.No, 0);
    const TStuffRecord stored = ReadStuff(*Db(), r.No);
    EXPECT_EQ(stored.Name, QStringLiteral("Бинт стерильный 5 м"));
    EXPECT_EQ(stored.UnitNo, 108);
    EXPECT_EQ(stored.CurrencyNo, 100);
    // The price is optional; -1 replaces a missing one, so a null column fails the comparison
    // instead of passing as zero.
    EXPECT_DOUBLE_EQ(stored.Price.value_or(-1), 120);

    qint64 unitShown = 0;
    Runner.Queue([&](QDialog* d) {
        unitShown = Form(d)->UnitCB->currentData().toLongLong();
        return 2;
    });
    TStuffRecord next;
    EXPECT_FALSE(EditStuff(*Db(), nullptr, next, Memory));
    EXPECT_EQ(unitShown, 108);
    EXPECT_EQ(Count("select COUNT(*) from STUFF"), 1);
}

// The new material has its own name but the code B1 of an existing one, and that alone is enough
// for a refusal. The second run changes only the notes of the material that owns B1, so finding
// its code in the table must not stop the update.
TEST_P(StuffEditTest, DuplicateRefusedOnInsertAcceptedOnUpdate)
{
    const qint64 a = AddStuff(QStringLiteral("Бинт"), QStringLiteral("B1"));
    Runner.Queue([](QDialog* d) {
        TStfForm* f = Form(d);
        Type(f->NameE, QStringLiteral("Вата"));
        Type(f->CodeE, QStringLiteral("B1"));
        f->UnitCB->setCurrentIndex(f->UnitCB->findData(107));
        f->OKBtn->click();
        // QDialog's result becomes 1 through accept(), so 0 after the click means that OK did not
        // accept the dialog.
        EXPECT_EQ(f->result(), 0); // stays open
        EXPECT_EQ(f->NameE->text(), QStringLiteral("Вата"));
        return 2;
    });
    TStuffRecord r;
    EXPECT_FALSE(EditStuff(*Db(), nullptr, r, Memory));
    EXPECT_EQ(Dialogs_.ShownTexts(), QStringList{GetMes(902)});

    Runner.Queue([](QDialog* d) {
        TStfForm* f = Form(d);
        Type(f->NotesE, QStringLiteral("новое"));
        f->OKBtn->click();
        return 0;
    });
    TStuffRecord existing = ReadStuff(*Db(), a);
    EXPECT_TRUE(EditStuff(*Db(), nullptr, existing, Memory));
    EXPECT_EQ(ReadStuff(*Db(), a).Notes, QStringLiteral("новое"));
}

// Organisation 0 is the row that stands for none ("N/A"): a material without a maker shows no
// maker, in the editor and in the catalogue's list, and a real maker shows by its name in both.
TEST_P(StuffEditTest, MaterialWithoutMakerShowsNoMaker)
{
    // Row 0 has a readable name, so a form or list that simply looked up the key would show "N/A"
    // and fail the test.
    Exec("insert into ORGANIZATIONS (ORG_NO, ORG_NAME) values (0, 'N/A'), (5, 'Фармстандарт')");
    const qint64 none = AddStuff(QStringLiteral("Вата"));
    const qint64 made = AddStuff(QStringLiteral("Лидокаин"));
    Exec("update STUFF set STUFF_ORG_NO = 0 where STUFF_NO = :No", {{"No", none}});
    Exec("update STUFF set STUFF_ORG_NO = 5 where STUFF_NO = :No", {{"No", made}});
    const std::pair<qint64, QString> cases[] = {{none, QString()},
                                                {made, QStringLiteral("Фармстандарт")}};
    const TBuiltSql list = BuildStuffsSql(TStuffsFilter());
    // Makers and material names are two columns read from the same statement, so an index found in
    // one list is used in the other. This holds only while both readings return the rows in the
    // same order.
    const QStringList names =
        StatementColumn(Db(), list.Sql, list.Params, QStringLiteral("ORG_NAME"));
    const QStringList materials = Names(list);
    for (const auto& [key, maker] : cases) {
        TStuffRecord r = ReadStuff(*Db(), key);
        SCOPED_TRACE(r.Name.toStdString());
        TStfForm f(*Db(), r, Memory);
        EXPECT_EQ(f.OrgE->text(), maker);
        const qsizetype row = materials.indexOf(r.Name);
        ASSERT_GE(row, 0);
        EXPECT_EQ(names.value(row), maker);
    }
}

TEST_P(StuffEditTest, NewMaterialTakesTheSettingsAndKeepsEveryField)
{
    Exec("update PREFERENCES set PRE_CALC_CUR_NO = 101");
    // Pre was created in SetUp with currency 100; it has to load the changed row before a form can
    // offer 101.
    Pre->LoadPre();
    CurrentVatRate() = 18;
    Exec("insert into ORGANIZATIONS (ORG_NO, ORG_NAME) values (5, 'Фармстандарт')");
    TScriptedPickers pickers;
    // The picker's answer must be queued before OrgBtn is clicked. The form shows ORG_NAME and
    // stores ORG_NO, and the real row inserted above lets the second run read the name back by its
    // key.
    pickers.QueueOk({{QStringLiteral("ORG_NO"), 5},
                     {QStringLiteral("ORG_NAME"), QStringLiteral("Фармстандарт")}});
    Runner.Queue([](QDialog* d) {
        TStfForm* f = Form(d);
        EXPECT_EQ(f->CurrencyCB->currentData().toLongLong(), 101);
        EXPECT_EQ(f->NdsE->text(), QStringLiteral("18"));
        Type(f->NameE, QStringLiteral("Лидокаин"));
        f->UnitCB->setCurrentIndex(f->UnitCB->findData(107));
        f->OrgBtn->click();
        EXPECT_EQ(f->OrgE->text(), QStringLiteral("Фармстандарт"));
        Type(f->LecFormE, QStringLiteral("раствор для инъекций"));
        Type(f->LecGroupE, QStringLiteral("анестетики"));
        Type(f->SizingE, QStringLiteral("ампулы 2 мл"));
        Type(f->DosageE, QStringLiteral("20 мг/мл"));
        Type(f->MinDivE, QStringLiteral("100"));
        Type(f->MinDocE, QStringLiteral("10"));
        Type(f->MinCabE, QStringLiteral("5"));
        // A decimal comma is accepted on input: "2,5" is stored as 2.5 and later shown with a
        // point.
        Type(f->MinPlaE, QStringLiteral("2,5"));
        // Entered as plain text but stored as RTF, which the check for the "{\rtf" prefix below
        // confirms.
        f->PicE->setPlainText(QStringLiteral("Прозрачный бесцветный раствор"));
        f->OKBtn->click();
        return 0;
    });
    TStuffRecord r;
    ASSERT_TRUE(EditStuff(*Db(), nullptr, r, Memory));
    const TStuffRecord s = ReadStuff(*Db(), r.No);
    EXPECT_EQ(s.CurrencyNo, 101);
    EXPECT_EQ(s.Vat.value_or(-1), 18);
    EXPECT_EQ(s.OrgNo, 5);
    EXPECT_EQ(s.LecForm, QStringLiteral("раствор для инъекций"));
    EXPECT_EQ(s.LecGroup, QStringLiteral("анестетики"));
    EXPECT_EQ(s.Sizing, QStringLiteral("ампулы 2 мл"));
    EXPECT_EQ(s.Dosage, QStringLiteral("20 мг/мл"));
    EXPECT_EQ(s.MinDiv.value_or(-1), 100);
    EXPECT_EQ(s.MinDoc.value_or(-1), 10);
    EXPECT_EQ(s.MinCab.value_or(-1), 5);
    EXPECT_EQ(s.MinPla.value_or(-1), 2.5);
    EXPECT_TRUE(s.Pic.startsWith("{\\rtf"));

    // Shown again as stored; a material stored without VAT shows the general rate, and a minimum
    // that is not a number keeps the editor open.
    Exec("update STUFF set STUFF_NDS = null");
    Runner.Queue([&r](QDialog* d) {
        TStfForm* f = Form(d);
        EXPECT_EQ(f->IdE->text(), QString::number(r.No));
        EXPECT_EQ(f->OrgE->text(), QStringLiteral("Фармстандарт"));
        EXPECT_EQ(f->DosageE->text(), QStringLiteral("20 мг/мл"));
        EXPECT_EQ(f->MinPlaE->text(), QStringLiteral("2.5"));
        // The 10 comes from PRE_NDS in the preferences row, not from the current rate of 18 that
        // the new material took.
        EXPECT_EQ(f->NdsE->text(), QStringLiteral("10"));
        EXPECT_TRUE(f->PicE->toPlainText().contains(QStringLiteral("бесцветный")));
        // The text begins with "nan", which strtod would read as a number. It must be refused as a
        // whole, and the stored minimum stays 5.
        Type(f->MinCabE, QStringLiteral("nan-ка"));
        f->OKBtn->click();
        EXPECT_EQ(f->result(), 0);
        return 2;
    });
    TStuffRecord again = ReadStuff(*Db(), r.No);
    EXPECT_FALSE(EditStuff(*Db(), nullptr, again, Memory));
    EXPECT_EQ(ReadStuff(*Db(), r.No).MinCab.value_or(-1), 5);
}

TEST_P(StuffEditTest, TextFieldsHoldNoMoreThanTheirColumns)
{
    // A name typed longer than its column stops at the column's width and is stored so, on both
    // engines; a longer text already stored is shown whole.
    const int nameWidth = ColumnTextWidth(QStringLiteral("STUFF"), QStringLiteral("STUFF_NAME"));
    const int dosageWidth =
        ColumnTextWidth(QStringLiteral("STUFF"), QStringLiteral("STUFF_DOSAGE"));
    // A width of 0 would make the length checks below meaningless, so the test stops here if the
    // column is not known.
    ASSERT_GT(nameWidth, 0);
    ASSERT_GT(dosageWidth, 0);
    Runner.Queue([&](QDialog* d) {
        TStfForm* f = Form(d);
        EXPECT_EQ(f->NameE->maxLength(), nameWidth);
        EXPECT_EQ(f->DosageE->maxLength(), dosageWidth);
        f->NameE->clear();
        // Real key events are used, so the field's own limit cuts the input: of nameWidth + 20
        // letters only nameWidth remain. The field is emptied first because keys add to the text
        // already there.
        QTest::keyClicks(f->NameE, QString(nameWidth + 20, u'n'));
        QTest::keyClicks(f->DosageE, QString(dosageWidth + 5, u'5'));
        f->UnitCB->setCurrentIndex(f->UnitCB->findData(107));
        f->OKBtn->click();
        return 0;
    });
    TStuffRecord r;
    ASSERT_TRUE(EditStuff(*Db(), nullptr, r, Memory));
    const TStuffRecord s = ReadStuff(*Db(), r.No);
    EXPECT_EQ(s.Name.size(), nameWidth);
    EXPECT_EQ(s.Dosage.size(), dosageWidth);

    // SQLite does not enforce column lengths, so only there can a name longer than its column be
    // stored for the last part.
    if (Db()->Engine() != TEngine::SQLite)
        return;
    const QString stored(nameWidth + 3, u'Ж');
    Exec("update STUFF set STUFF_NAME = :N", {{QStringLiteral("N"), stored}});
    Runner.Queue([&](QDialog* d) {
        // QLineEdit cuts setText() at maxLength, so the form has to allow the longer length before
        // it fills the field, or the last three letters would be lost.
        EXPECT_EQ(Form(d)->NameE->text(), stored);
        return 2;
    });
    TStuffRecord again = ReadStuff(*Db(), r.No);
    EditStuff(*Db(), nullptr, again, Memory);
}

TEST_P(StuffEditTest, RequiredFieldsKeepTheEditorOpen)
{
    Runner.Queue([](QDialog* d) {
        TStfForm* f = Form(d);
        Type(f->NameE, QStringLiteral("Вата")); // no unit chosen
        f->OKBtn->click();
        EXPECT_EQ(f->result(), 0);
        return 2;
    });
    TStuffRecord r;
    EXPECT_FALSE(EditStuff(*Db(), nullptr, r, Memory));
    ASSERT_EQ(Dialogs_.ShownTexts().size(), 1);
    EXPECT_TRUE(Dialogs_.ShownTexts()[0].startsWith(QStringLiteral("Введите все подчеркнутые")));
    EXPECT_EQ(Count("select COUNT(*) from STUFF"), 0);
}

// The units box offers "none" once: the units' system row "-" where the database has it (a new
// installation does), else an empty item; a new material starts on it, and it counts as no unit.
TEST_P(StuffEditTest, TheUnitsBoxOffersNoneOnce)
{
    // Collects every item that could pass for "none": key 0, which an item without data also
    // yields, or a blank text. A box offering both an empty item and "-" would return two texts.
    const auto noneItems = [](const QComboBox* box) {
        QStringList texts;
        for (int i = 0; i < box->count(); ++i)
            if (box->itemData(i).toLongLong() == 0 || box->itemText(i).trimmed().isEmpty())
                texts << box->itemText(i);
        return texts;
    };
    {
        TStuffRecord r;
        TStfForm f(*Db(), r, Memory);
        EXPECT_EQ(noneItems(f.UnitCB), QStringList{QString()});
        // One "none" item and the two units of the fixture. The count is 3 again once row 0
        // exists, so "-" replaces the empty item and is not added to it.
        EXPECT_EQ(f.UnitCB->count(), 3);
    }
    Exec("insert into UNITS (UNIT_NO, UNIT_DENOTE) values (0, '-')");
    TStuffRecord r;
    TStfForm f(*Db(), r, Memory);
    EXPECT_EQ(noneItems(f.UnitCB), QStringList{QStringLiteral("-")});
    EXPECT_EQ(f.UnitCB->count(), 3);
    EXPECT_EQ(f.UnitCB->currentText(), QStringLiteral("-"));
    // "-" is no unit: the unit labels beside the minimum stocks stay empty until one is chosen.
    for (const QLabel* l : f.findChildren<QLabel*>())
        EXPECT_NE(l->text(), QStringLiteral("-"));
}

TEST_P(StuffEditTest, ReadOnlyRightOpensTheEditorButCannotStore)
{
    const qint64 a = AddStuff(QStringLiteral("Бинт"));
    Rights.insert(StuffReadOnlyRight);
    // Starts as true so that the check below also fails if the step never ran.
    bool okEnabled = true;
    Runner.Queue([&](QDialog* d) {
        TStfForm* f = Form(d);
        okEnabled = f->OKBtn->isEnabled();
        Type(f->NameE, QStringLiteral("Другое"));
        // The handler is called directly because click() does nothing on a disabled button; the
        // refusal has to hold inside the handler too.
        f->OKBtnClick();
        return 2;
    });
    TStuffRecord r = ReadStuff(*Db(), a);
    EXPECT_FALSE(EditStuff(*Db(), nullptr, r, Memory));
    EXPECT_FALSE(okEnabled);
    EXPECT_EQ(ReadStuff(*Db(), a).Name, QStringLiteral("Бинт"));
}

TEST_P(StuffEditTest, GroupEditorNeedsANameAndInsertsUnderTheParent)
{
    // The first OK meets an empty name and is refused with the test's only message; the second,
    // after a name is typed, is accepted. The name's first letter is stored as a capital.
    Runner.Queue([](QDialog* d) {
        d->findChild<QPushButton*>(QStringLiteral("OKBtn"))->click();
        EXPECT_EQ(d->result(), 0);
        auto* name = d->findChild<QLineEdit*>(QStringLiteral("NameE"));
        Type(name, QStringLiteral("шприцы"));
        d->findChild<QPushButton*>(QStringLiteral("OKBtn"))->click();
        return 0;
    });
    // The last argument is the parent's key and ends up in SLI_SLI_NO; the return value is the key
    // of the new row.
    const qint64 sub = EditStuffList(*Db(), nullptr, 0, 100);
    ASSERT_GT(sub, 0);
    EXPECT_EQ(Str("select SLI_NAME from STFLISTS where SLI_NO = :S", {{QStringLiteral("S"), sub}}),
              QStringLiteral("Шприцы"));
    EXPECT_EQ(
        Count("select SLI_SLI_NO from STFLISTS where SLI_NO = :S", {{QStringLiteral("S"), sub}}),
        100);
    EXPECT_EQ(Dialogs_.ShownTexts().size(), 1);
}

// The trade profiles speak of goods, the clinics (and any other profile) of drugs.
TEST_P(StuffEditTest, CaptionsFollowTheProfile)
{
    // ProfileCode is shared by all tests and is put back at the end. The loop uses only EXPECT
    // checks, since a failing ASSERT would return before that and leave the profile changed.
    const QString saved = ProfileCode;
    const struct
    {
        const char* Profile;
        const char *Title, *LecForm, *LecGroup, *Articul;
    } cases[] = {
        {"KARVSALE", "Материал | Оборудование", "Товарная форма:", "Товарная группа:", "Артикул:"},
        {"KARVFOOD", "Материал | Оборудование", "Товарная форма:", "Товарная группа:", "Артикул:"},
        {"KARVDENT", "Материал | Препарат | Оборудование",
         "Лекарственная форма:", "Фарм. группа:", "Регистрационный номер:"},
        {"", "Материал | Препарат | Оборудование",
         "Лекарственная форма:", "Фарм. группа:", "Регистрационный номер:"},
    };
    for (const auto& c : cases) {
        ProfileCode = QString::fromUtf8(c.Profile);
        TStuffRecord r;
        TStfForm f(*Db(), r, Memory);
        EXPECT_EQ(f.windowTitle(), QString::fromUtf8(c.Title)) << c.Profile;
        // The captions are looked for among all label texts, so the test does not depend on the
        // names of the labels or their order.
        QStringList labels;
        for (const QLabel* l : f.findChildren<QLabel*>())
            labels << l->text();
        for (const char* caption : {c.LecForm, c.LecGroup, c.Articul})
            EXPECT_TRUE(labels.contains(QString::fromUtf8(caption))) << c.Profile << caption;
    }
    ProfileCode = saved;
}

// TEST_P bodies run only once their suite is instantiated; this registers them for the database
// engines.
KV_INSTANTIATE_ENGINES(StuffEditTest);

} // namespace
