// The services picker by standard names its code and name searches by messages 1338 and 1339.

#include "catalogue/diagnoses/StandardPick.h"
#include "DiasFixture.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>

namespace {

// Checks that the services picker takes the captions of its code and name searches from the
// MESSAGES table and that both searches work under the new captions. The two texts are inserted
// before the form is opened, and the entries are then chosen by caption rather than by position.
class StandardPickWordsTest : public TDiasTest
{
};

// A text changed in the messages table names the search, which searches as before.
TEST_P(StandardPickWordsTest, SearchKindsTakeTheirMessages)
{
    AddJob(QStringLiteral("A01"), QStringLiteral("Коронка"), JobKind::Service, {{1, 100, 100}});
    AddJob(QStringLiteral("A02"), QStringLiteral("Пломба"), JobKind::Service, {{1, 50, 100}});
    Exec("insert into MESSAGES (MES_NO, MES_RUS) values (1338, 'по шифру')");
    Exec("insert into MESSAGES (MES_NO, MES_RUS) values (1339, 'по названию')");
    TSemCourse course;
    course.OrdNo = 500;
    course.TariffNo = 1;
    TJobsSemForm* f = TJobsSemForm::Open(*Db(), course, nullptr);
    QStringList items;
    for (int i = 0; i < f->ModeCB->count(); ++i)
        items << f->ModeCB->itemText(i);
    EXPECT_EQ(items, (QStringList{QStringLiteral("по шифру"), QStringLiteral("по названию"),
                                  QStringLiteral("*")}));
    f->ModeCB->setCurrentIndex(f->ModeCB->findText(QStringLiteral("по названию")));
    // The lower-case fragment has to find "Пломба", so the name search does not depend on letter
    // case.
    f->SearchE->setText(QStringLiteral("плом"));
    // The refresh is called directly after the text is set, so the count below belongs to this
    // search.
    f->InitRefreshQuery();
    EXPECT_EQ(f->RowCount(), 1);
    f->ModeCB->setCurrentIndex(f->ModeCB->findText(QStringLiteral("по шифру")));
    // "A0" begins both A01 and A02, so the code search returns two rows.
    f->SearchE->setText(QStringLiteral("A0"));
    f->InitRefreshQuery();
    EXPECT_EQ(f->RowCount(), 2);
    f->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

KV_INSTANTIATE_ENGINES(StandardPickWordsTest);

} // namespace
