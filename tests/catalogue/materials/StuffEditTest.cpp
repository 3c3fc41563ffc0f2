// The material and group editors through their entry points, answered by a scripted runner.

#include "catalogue/materials/StuffEdit.h"
#include "StuffFixture.h"
#include "core/lib/Messages.h"
#include "core/ui/ModalRunner.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

namespace {

class StuffEditTest : public TStuffTest
{
protected:
    static TStfForm* Form(QDialog* d) { return qobject_cast<TStfForm*>(d); }
    static void Type(QLineEdit* e, const QString& text)
    {
        e->setText(text);
        Q_EMIT e->textEdited(text);
    }
    TScriptedModalRunner Runner;
    TStuffEditMemory Memory;
};

TEST_P(StuffEditTest, RecalculationBothWaysInTheEditor)
{
    struct TCase
    {
        const char *Prc, *Nds, *Price;
    };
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
    EXPECT_EQ(f.PrcE->text(), QStringLiteral("100.00"));
    // Not a number: nothing is recalculated.
    f.PriceE->setText(QStringLiteral("сто"));
    EXPECT_FALSE(f.RecalcUp());
    EXPECT_EQ(f.PrcE->text(), QStringLiteral("100.00"));
    EXPECT_EQ(Dialogs_.ShownTexts().size(), 1);
}

TEST_P(StuffEditTest, NewMaterialIsStoredAndTheNextStartsWithItsUnit)
{
    Runner.Queue([](QDialog* d) {
        TStfForm* f = Form(d);
        Type(f->FullNameE, QStringLiteral("бинт стерильный 5 м"));
        EXPECT_EQ(f->NameE->text(), QStringLiteral("Бинт стерильный 5 м"));
        f->UnitCB->setCurrentIndex(f->UnitCB->findData(108));
        Type(f->PrcE, QStringLiteral("100"));
        f->RecalcDown();
        f->OKBtn->click();
        return 0;
    });
    TStuffRecord r;
    ASSERT_TRUE(EditStuff(*Db(), nullptr, r, Memory));
    EXPECT_GT(r.No, 0);
    const TStuffRecord stored = ReadStuff(*Db(), r.No);
    EXPECT_EQ(stored.Name, QStringLiteral("Бинт стерильный 5 м"));
    EXPECT_EQ(stored.UnitNo, 108);
    EXPECT_EQ(stored.CurrencyNo, 100);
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

TEST_P(StuffEditTest, DuplicateRefusedOnInsertAcceptedOnUpdate)
{
    const qint64 a = AddStuff(QStringLiteral("Бинт"), QStringLiteral("B1"));
    Runner.Queue([](QDialog* d) {
        TStfForm* f = Form(d);
        Type(f->NameE, QStringLiteral("Вата"));
        Type(f->CodeE, QStringLiteral("B1"));
        f->UnitCB->setCurrentIndex(f->UnitCB->findData(107));
        f->OKBtn->click();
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

TEST_P(StuffEditTest, ReadOnlyRightOpensTheEditorButCannotStore)
{
    const qint64 a = AddStuff(QStringLiteral("Бинт"));
    Rights.insert(StuffReadOnlyRight);
    bool okEnabled = true;
    Runner.Queue([&](QDialog* d) {
        TStfForm* f = Form(d);
        okEnabled = f->OKBtn->isEnabled();
        Type(f->NameE, QStringLiteral("Другое"));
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
    Runner.Queue([](QDialog* d) {
        d->findChild<QPushButton*>(QStringLiteral("OKBtn"))->click();
        EXPECT_EQ(d->result(), 0);
        auto* name = d->findChild<QLineEdit*>(QStringLiteral("NameE"));
        Type(name, QStringLiteral("шприцы"));
        d->findChild<QPushButton*>(QStringLiteral("OKBtn"))->click();
        return 0;
    });
    const qint64 sub = EditStuffList(*Db(), nullptr, 0, 100);
    ASSERT_GT(sub, 0);
    EXPECT_EQ(Str("select SLI_NAME from STFLISTS where SLI_NO = :S", {{QStringLiteral("S"), sub}}),
              QStringLiteral("Шприцы"));
    EXPECT_EQ(
        Count("select SLI_SLI_NO from STFLISTS where SLI_NO = :S", {{QStringLiteral("S"), sub}}),
        100);
    EXPECT_EQ(Dialogs_.ShownTexts().size(), 1);
}

KV_INSTANTIATE_ENGINES(StuffEditTest);

} // namespace
