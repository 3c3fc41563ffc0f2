// A list field of the binder over a stored key its list does not hold (a payment method the user
// may not see, a status of another type): the key shows as no choice and stays as stored.
#include "TestDb.h"
#include "core/db/Query.h"
#include "core/ui/FieldBinder.h"

#include <QComboBox>
#include <QLineEdit>
#include <QWidget>

class BinderListFieldTest : public TDbTest
{
protected:
    void SetUp() override
    {
        TDbTest::SetUp();
        const TDialect& d = Db()->Dialect();
        Db()->Exec(QStringLiteral("CREATE TABLE VISITS (VIS_NO %1, VIS_PMT_NO %1, VIS_NOTES %2)")
                       .arg(d.BigIntType(), d.TextType(60)));
        Db()->Exec(QStringLiteral("insert into VISITS values (1, 121, 'Было'), (2, null, null), "
                                  "(3, 5, null)"));
    }

    double Stored(double visNo)
    {
        TQuery q(Db());
        q.SetSql(QStringLiteral("select VIS_PMT_NO from VISITS where VIS_NO = :No"));
        q.SetParam(QStringLiteral("No"), visNo);
        q.Open();
        return q.Fields(0).IsNull() ? -1 : q.Fields(0).AsFloat();
    }

    // The record opened for editing, its note changed and a list of methods without 121; `pick`
    // chooses an item (-1 none), `clear` empties the list after the record is shown.
    double EditAndStore(double visNo, int pick, bool clear = false)
    {
        TQuery q(Db());
        q.SetSql(QStringLiteral("select * from VISITS where VIS_NO = :UdiNo"));
        q.SetParam(QStringLiteral("UdiNo"), visNo);
        q.Open();
        q.Edit();
        QWidget w;
        auto* notes = new QLineEdit(&w);
        auto* pmt = new QComboBox(&w);
        pmt->addItem(QStringLiteral("Наличные"), 1.0);
        pmt->addItem(QStringLiteral("Карта"), 5.0);
        TFieldBinder binder;
        binder.Bind(notes, &q, QStringLiteral("VIS_NOTES"))
            .Bind(pmt, &q, QStringLiteral("VIS_PMT_NO"));
        binder.Load();
        if (clear)
            pmt->setCurrentIndex(-1);
        if (pick >= 0) {
            pmt->setCurrentIndex(pick);
            Q_EMIT pmt->activated(pick);
        }
        notes->setText(QStringLiteral("Стало"));
        Q_EMIT notes->textEdited(notes->text());
        binder.Store();
        q.Post();
        return Stored(visNo);
    }
};

TEST_P(BinderListFieldTest, AStoredKeyTheListDoesNotHoldStaysAsStored)
{
    const struct
    {
        double VisNo;
        int Pick;
        bool Clear;
        double Expected; // -1: NULL
    } cases[] = {
        {1, -1, false, 121}, // hidden from the user: shown empty, kept
        {1, 0, false, 1},    // the user chooses a method: his choice is stored
        {2, -1, false, -1},  // nothing stored, nothing chosen: still nothing
        {3, -1, true, -1},   // a shown key the program clears goes, as before
    };
    for (const auto& c : cases)
        EXPECT_EQ(EditAndStore(c.VisNo, c.Pick, c.Clear), c.Expected)
            << c.VisNo << " " << c.Pick << " " << c.Clear;
}

KV_INSTANTIATE_ENGINES(BinderListFieldTest);
