// The pictures page of the client card, made through the card's page hook as the program
// registers it: its right to write, the RVG key it links followed by the card, and a new client's
// page made once he is stored.
#include "clients/PatCardFixture.h"

#include "pictures/Pictures.h"
#include "pictures/PicturesData.h"
#include "pictures/PicturesTab.h"

#include "core/shell/ModuleNames.h"
#include "core/shell/UserRights.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>

namespace {

// With KARVELIN_SHOTS set, the card is saved as a picture there.
void Shot(QWidget* w, const QString& name)
{
    const QByteArray dir = qgetenv("KARVELIN_SHOTS");
    if (dir.isEmpty())
        return;
    QApplication::processEvents(); // a page made while the card is shown appears on the next turn
    w->grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/card2-") + name +
                   QStringLiteral(".png"));
}

class PicturesCardTabTest : public TPatCardTest
{
protected:
    void SetUp() override
    {
        TPatCardTest::SetUp();
        if (HasFailure())
            return;
        RegisterPicturesWindows();
    }
    void TearDown() override
    {
        RegisterClientCardTab(CardTab::Pictures, nullptr);
        TPatCardTest::TearDown();
    }

    static TClientPicturesTab* PicturesPage(TPatientForm* card)
    {
        card->ShowPage(QStringLiteral("PerPicTS"));
        return card->Page(QStringLiteral("PerPicTS"))->findChild<TClientPicturesTab*>();
    }
};

} // namespace

TEST_P(PicturesCardTabTest, RightToWriteGatesThePage)
{
    Exec("insert into PICTURES (PIC_NO, PIC_PER_NO, PIC_DATE, PIC_OBJECT, PIC_PATH, PIC_TYPE) "
         "values (1, 11, :D, 'Зуб 11', '11-1.bmp', 0)",
         {{QStringLiteral("D"), QDateTime(QDate(2026, 12, 1), QTime(0, 0))}});
    struct TCase
    {
        QList<int> Rights;
        bool Writable;
    };
    for (const TCase& c : {TCase{{}, true}, TCase{{ClientsReadOnlyRight}, false}}) {
        SetUserFunctionChecker([&c](int f) { return c.Rights.contains(f); });
        bool made = false;
        Runner.Queue([&](QDialog* d) {
            TClientPicturesTab* page = PicturesPage(qobject_cast<TPatientForm*>(d));
            made = page != nullptr;
            if (page) {
                EXPECT_EQ(page->Data().Writable(), c.Writable);
                EXPECT_EQ(page->InsertBtn->isEnabled(), c.Writable);
                EXPECT_EQ(page->DeleteBtn->isEnabled(), c.Writable);
                Shot(d, c.Writable ? QStringLiteral("pictures") : QStringLiteral("pictures-ro"));
            }
            return 2;
        });
        OpenClientCard(11);
        EXPECT_TRUE(made) << c.Writable;
    }
    SetUserFunctionChecker(nullptr);
}

TEST_P(PicturesCardTabTest, LinkedRvgKeyIsFollowedAndNotWrittenBackByOk)
{
    Runner.Queue([this](QDialog* d) {
        auto* card = qobject_cast<TPatientForm*>(d);
        CardType(d, {{QStringLiteral("PerSecNameDBE"), QStringLiteral("ович")}});
        TClientPicturesTab* page = PicturesPage(card);
        EXPECT_NE(page, nullptr);
        if (!page)
            return 2;
        // As "Связать" does: the page stores the key with its own statement and tells it.
        Exec("update PERSONS set PER_RVG_KEY = 'R-17' where PER_NO = 11");
        Q_EMIT page->RvgKeyChanged(QStringLiteral("R-17"));
        EXPECT_EQ(card->FieldText(QStringLiteral("PER_RVG_KEY")), QStringLiteral("R-17"));
        card->OKBtn->click();
        return 0;
    });
    // Stored without a conflict with the page's own write, and the key is kept.
    EXPECT_TRUE(OpenClientCard(11)) << Dialogs_.ShownTexts().join(u'|').toStdString();
    EXPECT_EQ(SelectStr(QStringLiteral("select PER_RVG_KEY from PERSONS where PER_NO = 11")),
              QStringLiteral("R-17"));
    EXPECT_EQ(SelectStr(QStringLiteral("select PER_SEC_NAME from PERSONS where PER_NO = 11")),
              QStringLiteral("Ильичович"));
    EXPECT_TRUE(Runner.AllUsed());
}

TEST_P(PicturesCardTabTest, NewClientsPageIsMadeOnceHeIsStored)
{
    // Pictures are keyed to the client: on a new card the page waits for him to be stored, so
    // Cancel never leaves pictures of a person who does not exist.
    double key = 0;
    Runner.Queue([this, &key](QDialog* d) {
        auto* card = qobject_cast<TPatientForm*>(d);
        EXPECT_EQ(PicturesPage(card), nullptr);
        auto* store = card->Page(QStringLiteral("PerPicTS"))
                          ->findChild<QPushButton*>(QStringLiteral("StoreClientBtn"));
        EXPECT_NE(store, nullptr);
        if (!store)
            return 2;
        Shot(d, QStringLiteral("pictures-new"));
        CardType(d, {{QStringLiteral("PerLastNameDBE"), QStringLiteral("Новикова")}});
        store->click();
        key = card->PerNo();
        EXPECT_TRUE(card->StoredEarly());
        TClientPicturesTab* page = PicturesPage(card);
        EXPECT_NE(page, nullptr);
        EXPECT_TRUE(page && page->Data().Writable());
        EXPECT_EQ(card->Page(QStringLiteral("PerPicTS"))
                      ->findChild<QPushButton*>(QStringLiteral("StoreClientBtn")),
                  nullptr);
        Dialogs_.QueueAnswer(QMessageBox::Yes);
        card->CancelBtn->click();
        return 0;
    });
    EXPECT_TRUE(OpenClientCard(0));
    EXPECT_TRUE(Runner.AllUsed());
    EXPECT_EQ(Count("select count(*) from PERSONS where PER_NO = :K and PER_LAS_NAME = 'Новикова'",
                    {{QStringLiteral("K"), key}}),
              1);
}

KV_INSTANTIATE_ENGINES(PicturesCardTabTest);
