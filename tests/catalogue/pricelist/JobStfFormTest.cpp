// The item editor's own fields, and the consumption norms of an item through the item and norm
// editors: the quantity typed reaches the prime cost, refusals keep the norm editor open, and a
// material added in the picker outlives a cancelled item editor.

#include "StuffFixture.h"
#include "TestUi.h"
#include "catalogue/materials/StuffEdit.h"
#include "catalogue/materials/StuffSel.h"
#include "catalogue/pricelist/JobEdit.h"
#include "catalogue/pricelist/JobForm.h"
#include "core/db/Database.h"
#include "core/lib/Messages.h"
#include "core/ui/ModalRunner.h"
#include "core/ui/PickDate.h"

#include <QButtonGroup>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>

namespace {

// Plays the item, norm, price and material editors and the material picker as a user would, then
// compares the labels shown with the rows stored. A form works on a TJobEditSession, and its OK or
// a confirmed close finishes that session. Nested dialogs are driven by scripts queued in Runner,
// the outer dialog's before that of the dialog it opens, so QueueNorm comes ahead of QueuePick.
// Answers to message boxes are queued in Dialogs_ in the same way, before the action that asks.
class JobStfFormTest : public TStuffTest
{
protected:
    // The picker's script: searches for `name` and takes it.
    void QueuePick(const QString& name)
    {
        Runner.Queue([name](QDialog* d) {
            auto* p = qobject_cast<TStfSelForm*>(d);
            p->SearchE->setText(name);
            // The search has to leave exactly one row, or OK could take another material; the
            // tests therefore give their materials distinct names.
            EXPECT_EQ(p->RowCount(), 1) << name.toStdString();
            p->OKBtn->click();
            return 0;
        });
    }
    // The norm editor's script for a new norm: the picker has run by then.
    void QueueNorm(const QString& quantity, const QString& refusal = QString())
    {
        Runner.Queue([this, quantity, refusal](QDialog* d) {
            auto* f = qobject_cast<TJobStfForm*>(d);
            f->QntE->setText(quantity);
            // setText does not emit textEdited, which Qt sends only for the user's own edits, so
            // the script emits it to have the change treated as typed.
            Q_EMIT f->QntE->textEdited(quantity);
            f->OKBtn->click();
            if (!refusal.isEmpty()) {
                EXPECT_EQ(f->result(), 0); // stays open
                // value() yields an empty string when no message was shown, so the check fails
                // cleanly where last() would be invalid on an empty list.
                EXPECT_EQ(Dialogs_.ShownTexts().value(Dialogs_.ShownTexts().size() - 1), refusal);
                // The dialog has not closed, so the script has to supply a result to end the modal
                // run. 2 is neither Rejected (0) nor Accepted (1), and the norm is not added.
                return 2;
            }
            return f->result();
        });
    }
    // The picker's script adding a new material (through its editor) and taking it.
    void QueueNewMaterial(const QString& name, const QString& price)
    {
        Runner.Queue([name](QDialog* d) {
            auto* p = qobject_cast<TStfSelForm*>(d);
            // The material editor's script below enters no name: the new material gets its name
            // from this search text.
            p->SearchE->setText(name);
            // The click opens the material editor, which runs the second script before returning.
            // By the next line the new material is stored and found.
            p->InsBtn->click();
            EXPECT_EQ(p->RowCount(), 1);
            p->OKBtn->click();
            return 0;
        });
        Runner.Queue([price](QDialog* d) {
            auto* f = qobject_cast<TStfForm*>(d);
            // Unit and currency are chosen by key, so the script does not depend on the texts of
            // the lists.
            f->UnitCB->setCurrentIndex(f->UnitCB->findData(107));
            f->CurrencyCB->setCurrentIndex(f->CurrencyCB->findData(100));
            f->PriceE->setText(price);
            Q_EMIT f->PriceE->textEdited(price);
            f->OKBtn->click();
            return 0;
        });
    }
    TScriptedModalRunner Runner;
    TJobsMemory Memory;
};

TEST_P(JobStfFormTest, TheQuantityTypedReachesThePrimeCost)
{
    struct TCase
    {
        const char* Quantity;
        double Price;
        int Currency; // not converted: the catalogue price counts as stored
        double Stfs;
    };
    // Both decimal separators are accepted: "0,5" at 4 gives 2 and "0.25" at 10 gives 2.5. A price
    // of 0 gives a cost of 0.
    const TCase cases[] = {
        {"2", 12.5, 100, 25}, {"0,5", 4, 101, 2}, {"0.25", 10, 102, 2.5}, {"3", 0, 100, 0}};
    int n = 0;
    for (const TCase& c : cases) {
        // Materials of earlier cases stay in the table, so each case needs a name of its own for
        // the picker to find one row.
        const QString name = QStringLiteral("Материал %1").arg(++n);
        const qint64 stuff = AddStuff(name, QString(), 107, c.Price);
        Exec("update STUFF set STUFF_CUR_NO = :C where STUFF_NO = :S",
             {{QStringLiteral("C"), c.Currency}, {QStringLiteral("S"), stuff}});
        TJobEditSession session(*Db(), 0, Memory, 1, 100);
        // 150 is the price of a labour unit; the 2 units typed below make 300, the fixed part of
        // each total.
        TJobForm form(session, 150);
        form.UetE->setText(QStringLiteral("2"));
        // Setting the text from code does not emit editingFinished, so it is emitted here to bring
        // the units into the total before the labels are read.
        Q_EMIT form.UetE->editingFinished();
        QueueNorm(QString::fromUtf8(c.Quantity));
        QueuePick(name);
        form.InsertNorm();
        EXPECT_EQ(form.StfsPriceL->text(), QString::number(c.Stfs, 'f', 2)) << c.Quantity;
        // The first case shows 300 + 25 = 325.00 before anything is stored; the same sum is read
        // from JOBS after OK.
        EXPECT_EQ(form.TotalL->text(), QString::number(300 + c.Stfs, 'f', 2)) << c.Quantity;
        // A new item is refused without a name and a code, so both are filled in before OK.
        form.NameE->setText(name);
        form.CodeE->setText(QString::number(n));
        form.OKBtnClick();
        ASSERT_TRUE(session.Finished())
            << c.Quantity << Dialogs_.ShownTexts().join(u'|').toStdString();
        const QVariantMap job{{QStringLiteral("J"), session.JobNo()}};
        EXPECT_DOUBLE_EQ(
            SelectFloat(QStringLiteral("select JOB_STFS_PRICE from JOBS where JOB_NO = "
                                       ":J"),
                        job),
            c.Stfs);
        EXPECT_DOUBLE_EQ(SelectFloat(QStringLiteral("select JOB_TOTAL_PRICE from JOBS where "
                                                    "JOB_NO = :J"),
                                     job),
                         300 + c.Stfs);
    }
    // A script left over would mean that a dialog the test counts on did not open.
    EXPECT_TRUE(Runner.AllUsed());
}

TEST_P(JobStfFormTest, NormsAreChangedAndRefusalsKeepTheEditorOpen)
{
    AddStuff(QStringLiteral("Композит"), QString(), 107, 12.5);
    AddStuff(QStringLiteral("Бонд"), QString(), 108, 4);
    const qint64 job =
        AddJob(QStringLiteral("1"), QStringLiteral("Пломба"), JobKind::Service, {{1, 100, 100}});
    TJobEditSession session(*Db(), job, Memory, 1, 100);
    TJobForm form(session, 150);
    // The refused norm leaves nothing behind, so the same material can be added right after it
    // without counting as a duplicate.
    QueueNorm(QString(), GetMes(1347)); // no quantity
    QueuePick(QStringLiteral("Композит"));
    form.InsertNorm();
    QueueNorm(QStringLiteral("2"));
    QueuePick(QStringLiteral("Композит"));
    form.InsertNorm();
    QueueNorm(QStringLiteral("1"), GetMes(1348)); // the same material again
    QueuePick(QStringLiteral("Композит"));
    form.InsertNorm();
    QueueNorm(QStringLiteral("0,5"));
    QueuePick(QStringLiteral("Бонд"));
    form.InsertNorm();
    // 2 × 12.5 + 0.5 × 4 = 27; the two refused attempts add nothing.
    EXPECT_EQ(form.StfsPriceL->text(), QStringLiteral("27.00"));
    EXPECT_EQ(form.TabJsfQuery->RecordCount(), 2);

    // "&Изменить" of the current norm: the editor shows it and takes a new quantity; changing it
    // into a material already listed is refused.
    ASSERT_TRUE(form.TabJsfQuery->Locate(QStringLiteral("STUFF_NAME"), QStringLiteral("Бонд")));
    Runner.Queue([](QDialog* d) {
        auto* f = qobject_cast<TJobStfForm*>(d);
        EXPECT_EQ(f->StuffE->text(), QStringLiteral("Бонд"));
        EXPECT_EQ(f->UnitE->text(), QStringLiteral("уп"));
        // The quantity was typed with a comma but is shown with a point.
        EXPECT_EQ(f->QntE->text(), QStringLiteral("0.5"));
        EXPECT_EQ(f->JobE->text(), QStringLiteral("Пломба"));
        f->QntE->setText(QStringLiteral("1,5"));
        Q_EMIT f->QntE->textEdited(f->QntE->text());
        f->OKBtn->click();
        return f->result();
    });
    form.UpdateNorm();
    // The quantity of 1.5 replaces 0.5: 25 + 1.5 × 4 = 31.
    EXPECT_EQ(form.StfsPriceL->text(), QStringLiteral("31.00"));
    Runner.Queue([this](QDialog* d) {
        auto* f = qobject_cast<TJobStfForm*>(d);
        // When a norm is changed, the picker opens from the button inside this script, so its own
        // script is queued just before the click.
        QueuePick(QStringLiteral("Композит"));
        f->StuffBtn->click();
        f->OKBtn->click();
        EXPECT_EQ(f->result(), 0);
        EXPECT_EQ(Dialogs_.ShownTexts().last(), GetMes(1349));
        return 2;
    });
    form.UpdateNorm();
    // The refused change leaves the norm's material and quantity as they were, so the cost stays
    // at 31.
    EXPECT_EQ(form.StfsPriceL->text(), QStringLiteral("31.00"));
    EXPECT_TRUE(Runner.AllUsed());

    form.OKBtnClick();
    ASSERT_TRUE(session.Finished());
    EXPECT_DOUBLE_EQ(SelectFloat(QStringLiteral("select JOB_STFS_PRICE from JOBS")), 31);
    // 2 of the first material and 1.5 of the second.
    EXPECT_DOUBLE_EQ(SelectFloat(QStringLiteral("select SUM(STF_QNT) from JOBSTF")), 3.5);
}

TEST_P(JobStfFormTest, AMaterialAddedInThePickerOutlivesACancelledItemEditor)
{
    const qint64 job =
        AddJob(QStringLiteral("1"), QStringLiteral("Пломба"), JobKind::Service, {{1, 100, 100}});
    {
        TJobEditSession session(*Db(), job, Memory, 1, 100);
        TJobForm form(session, 150);
        QueueNorm(QStringLiteral("2"));
        QueueNewMaterial(QStringLiteral("Гель"), QStringLiteral("30"));
        // Three dialogs are nested here: the norm editor, the picker and the material editor, all
        // while the item's transaction is open.
        form.InsertNorm();
        EXPECT_TRUE(Runner.AllUsed());
        EXPECT_EQ(form.TabJsfQuery->RecordCount(), 1);
        // Closing the form with unsaved changes asks first, so the answer has to be waiting before
        // reject().
        Dialogs_.QueueAnswer(QMessageBox::Yes); // "Выйти без сохранения изменений?"
        form.reject();
        EXPECT_TRUE(session.Finished());
    }
    EXPECT_FALSE(Db()->InTransaction());
    EXPECT_EQ(Count("select COUNT(*) from JOBSTF"), 0); // the item's change is gone
    // The norm went with the rollback but the material did not: storing it must not depend on how
    // the item's session ends.
    EXPECT_EQ(Str("select STUFF_NAME from STUFF"), QStringLiteral("Гель"));
    EXPECT_DOUBLE_EQ(SelectFloat(QStringLiteral("select STUFF_PRICE from STUFF")), 30);
    // Stored together with the item, the material is stored once.
    {
        TJobEditSession session(*Db(), job, Memory, 1, 100);
        TJobForm form(session, 150);
        QueueNorm(QStringLiteral("1"));
        QueueNewMaterial(QStringLiteral("Бор"), QStringLiteral("5"));
        form.InsertNorm();
        form.OKBtnClick();
        EXPECT_TRUE(session.Finished());
    }
    // Keeping the material apart from the item must not insert it a second time when the item is
    // stored too.
    EXPECT_EQ(Count("select COUNT(*) from STUFF where STUFF_NAME = 'Бор'"), 1);
    EXPECT_EQ(Count("select COUNT(*) from JOBSTF"), 1);
    // The norm refers to the material by its key, so it is deleted before the material.
    Exec("delete from JOBSTF");
    Exec("delete from STUFF where STUFF_NAME = 'Бор'");
    // The key drawn again is the sequence's own: the next material does not collide with it.
    TStuffRecord next;
    next.Name = QStringLiteral("Гель 2");
    next.UnitNo = 107;
    next.Price = 1;
    next.CurrencyNo = 100;
    // The record has no key yet, so StoreStuff draws a fresh one. Had it drawn a key already in
    // use, the insert would fail or the count below would not reach 2.
    StoreStuff(*Db(), next);
    EXPECT_EQ(Count("select COUNT(*) from STUFF"), 2);
}

TEST_P(JobStfFormTest, TheItemEditorStoresItsOtherFields)
{
    const qint64 job =
        AddJob(QStringLiteral("1"), QStringLiteral("Пломба"), JobKind::Service, {{1, 100, 100}});
    // Removes the directory and the bitmap in it when the test ends.
    QTemporaryDir dir;
    const QString bmp = dir.filePath(QStringLiteral("icon.bmp"));
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(bmp, "BMP"));
    const auto typed = [](QLineEdit* e, const QString& text) {
        e->setText(text);
        Q_EMIT e->textEdited(text);
    };
    {
        TJobEditSession session(*Db(), job, Memory, 1, 100);
        TJobForm form(session, 150);
        EXPECT_EQ(form.UetPrcL->text(), QStringLiteral("150"));
        // Collects the headers of the visible columns only, so key columns or others hidden in the
        // grid do not disturb the comparison.
        const auto titles = [](QTableView* grid) {
            QStringList out;
            for (int c = 0; c < grid->model()->columnCount(); ++c)
                if (!grid->isColumnHidden(c))
                    out << grid->model()->headerData(c, Qt::Horizontal).toString();
            return out;
        };
        EXPECT_EQ(titles(form.PricesGrid),
                  (QStringList{"Тариф", "Цена", "Вал", "Отч С1", "Отч С2", "Отч С3", "Отч С4",
                               "% С1", "% С2", "% С3", "% С4"}));
        EXPECT_EQ(titles(form.NormsGrid), (QStringList{"Материал", "К-во", "Ед.", "СВЦ", "Всего"}));
        typed(form.TimeE, QStringLiteral("30"));
        typed(form.Code1E, QStringLiteral("A16.07"));
        // This code is free text, unlike the duration, which has to be a number.
        typed(form.Code2E, QStringLiteral("5 дн"));
        typed(form.StfsKE, QStringLiteral("0,5"));
        typed(form.StfsCostE, QStringLiteral("120"));
        Runner.Queue([](QDialog* d) {
            auto* p = qobject_cast<TPickDateForm*>(d);
            p->Calendar->setSelectedDate(QDate(2030, 12, 31));
            p->OKBtn->click();
            return p->result();
        });
        form.ValidBtn->click();
        EXPECT_EQ(form.ValidE->text(), QStringLiteral("31.12.2030"));
        // There is no picture to save until one is loaded; the reopened form below has the button
        // enabled because the picture was stored.
        EXPECT_FALSE(form.Pictogram.SavePicBtn->isEnabled());
        // The load button asks for a file, and the queued name answers it.
        Dialogs_.QueueFileName(bmp);
        form.Pictogram.LoadPicBtn->click();
        EXPECT_TRUE(form.Pictogram.SavePicBtn->isEnabled());
        // A lenient parser such as strtod reads the leading "nan" as a number, so this text checks
        // that the whole entry must be numeric.
        typed(form.TimeE, QStringLiteral("nan-ка"));
        form.OKBtnClick();
        EXPECT_FALSE(session.Finished()); // a duration that is not a number is refused
        // The refusal kept the session open, and the other fields typed above are still stored by
        // the second OK.
        typed(form.TimeE, QStringLiteral("30"));
        form.OKBtnClick();
        ASSERT_TRUE(session.Finished());
    }
    const QVariantMap j{{QStringLiteral("J"), job}};
    EXPECT_DOUBLE_EQ(SelectFloat(QStringLiteral("select JOB_TIME from JOBS where JOB_NO = :J"), j),
                     30);
    EXPECT_EQ(Str("select JOB_CODE1 from JOBS where JOB_NO = :J", j), QStringLiteral("A16.07"));
    EXPECT_EQ(Str("select JOB_CODE2 from JOBS where JOB_NO = :J", j), QStringLiteral("5 дн"));
    EXPECT_DOUBLE_EQ(
        SelectFloat(QStringLiteral("select JOB_STFS_K from JOBS where JOB_NO = :J"), j), 0.5);
    EXPECT_DOUBLE_EQ(
        SelectFloat(QStringLiteral("select JOB_STFS_COST from JOBS where JOB_NO = :J"), j), 120);
    EXPECT_EQ(
        Count("select COUNT(*) from JOBS where JOB_VALID is not null and JOB_PIC is not null"), 1);

    // Shown again; "Очистить" empties the validity.
    TJobEditSession session(*Db(), job, Memory, 1, 100);
    // A new form on the stored item shows that the values are read back and not merely written.
    TJobForm form(session, 150);
    EXPECT_EQ(form.TimeE->text(), QStringLiteral("30"));
    EXPECT_EQ(form.StfsKE->text(), QStringLiteral("0.5"));
    EXPECT_EQ(form.ValidE->text(), QStringLiteral("31.12.2030"));
    EXPECT_TRUE(form.Pictogram.SavePicBtn->isEnabled());
    form.ClearValidBtn->click();
    EXPECT_TRUE(form.ValidE->text().isEmpty());
    form.OKBtnClick();
    ASSERT_TRUE(session.Finished());
    // An emptied validity is stored as null.
    EXPECT_EQ(Count("select COUNT(*) from JOBS where JOB_VALID is null"), 1);
}

TEST_P(JobStfFormTest, AStoreTheDatabaseRefusesIsToldAndTheEditorStaysOpen)
{
    if (Db()->Engine() == TEngine::SQLite)
        GTEST_SKIP() << "SQLite adds no check constraint to a table";
    const qint64 job =
        AddJob(QStringLiteral("1"), QStringLiteral("Пломба"), JobKind::Service, {{1, 100, 100}});
    // A rule of the database the editor knows nothing of refuses the store.
    Exec("alter table JOBS add constraint JOBS_CODE1_CK check (JOB_CODE1 <> '777')");
    TJobEditSession session(*Db(), job, Memory, 1, 100);
    TJobForm form(session, 150);
    form.Code1E->setText(QStringLiteral("777"));
    Q_EMIT form.Code1E->textEdited(form.Code1E->text());
    form.OKBtn->click();
    EXPECT_FALSE(session.Finished());
    // The database's refusal reaches the user as one message and does not escape from the click.
    EXPECT_EQ(Dialogs_.ShownTexts().size(), 1);
    form.Code1E->setText(QStringLiteral("A16"));
    // The same session stores after the refusal, so a failed statement must leave its transaction
    // usable. No textEdited was emitted this time: OK reads the field itself.
    form.OKBtn->click();
    ASSERT_TRUE(session.Finished());
    EXPECT_EQ(Str("select JOB_CODE1 from JOBS"), QStringLiteral("A16"));
}

// The price editor's percents: a stored price shows each accrual as a percent of it, or "N/A" when
// the price is 0, as does a sum typed over a price of 0; a new price shows none before a sum is
// given.
TEST_P(JobStfFormTest, PriceEditorPercents)
{
    const qint64 job =
        AddJob(QStringLiteral("1"), QStringLiteral("Пломба"), JobKind::Service, {{1, 100, 100}});
    TJobEditSession session(*Db(), job, Memory, 1, 100);
    struct TCase
    {
        const char* Name;
        qint64 No;
        double Cost;
        const char* Shown;
        const char* Typed; // the percent after 30 is typed as the first sum
    };
    // 25 of 250 is 10 %, and 30 of 250 is 12 %. With a price of 0 there is nothing to divide by,
    // hence "N/A".
    const TCase cases[] = {{"stored", 7, 250, "10", "12"},
                           {"stored at 0", 7, 0, "N/A", "N/A"},
                           {"new", 0, 0, "", "N/A"}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TJobPrice price;
        // A key other than 0 marks the price as already stored; the form is filled from the
        // struct, so the test writes no such row.
        price.No = c.No;
        price.Tariff = 1;
        price.Currency = 100;
        price.Cost = c.Cost;
        // All four accruals get the same sum, so one expected text serves every percent field.
        price.Doc = price.Med = price.Me3 = price.Me4 = c.No != 0 ? 25 : 0;
        TJobPrcForm prc(session, price);
        for (QLineEdit* percent : prc.PercentE)
            EXPECT_EQ(percent->text(), QString::fromUtf8(c.Shown));
        prc.SumE[0]->setText(QStringLiteral("30"));
        Q_EMIT prc.SumE[0]->textEdited(prc.SumE[0]->text());
        // Typing a sum recalculates the percent beside it. For the new price this turns the empty
        // field into "N/A", as its cost is still 0.
        EXPECT_EQ(prc.PercentE[0]->text(), QString::fromUtf8(c.Typed));
    }
}

// "Тип" offers the seven kinds as radio buttons; the item editor's Cancel discards without a
// question while closing it asks; the price editor asks on Cancel after a change.
TEST_P(JobStfFormTest, KindRadioButtonsAndTheCancelRules)
{
    const qint64 job =
        AddJob(QStringLiteral("1"), QStringLiteral("Пломба"), JobKind::Goods, {{1, 100, 100}});
    const auto typed = [](QLineEdit* e, const QString& text) {
        e->setText(text);
        Q_EMIT e->textEdited(text);
    };
    {
        TJobEditSession session(*Db(), job, Memory, 1, 100);
        TJobForm form(session, 150);
        EXPECT_EQ(form.TypeRG->buttons().size(), 7);
        EXPECT_EQ(form.TypeRG->checkedButton()->text(), QStringLiteral("Товар"));
        // The buttons are found by object name; this one stands for JobKind::Work, as the stored
        // type shows.
        form.findChild<QRadioButton*>(QStringLiteral("TypeRB3"))->click();
        EXPECT_TRUE(form.Changed);
        form.OKBtnClick();
        EXPECT_TRUE(session.Finished());
    }
    EXPECT_EQ(Str("select JOB_TYPE from JOBS"), JobKind::Work);
    {
        TJobEditSession session(*Db(), job, Memory, 1, 100);
        TJobForm form(session, 150);
        typed(form.NameE, QStringLiteral("Пломба световая"));
        // Forgets earlier messages, so the check for an empty list covers this Cancel alone.
        Dialogs_.Clear();
        form.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
        EXPECT_TRUE(Dialogs_.ShownTexts().isEmpty());
        EXPECT_TRUE(session.Finished());
    }
    {
        TJobEditSession session(*Db(), job, Memory, 1, 100);
        TJobForm form(session, 150);
        typed(form.NameE, QStringLiteral("Пломба световая"));
        Dialogs_.QueueAnswer(QMessageBox::No);
        // After "No" the form and its session stay usable, so the same form can be closed again
        // below.
        form.reject(); // the close box or Esc
        EXPECT_EQ(Dialogs_.ShownTexts(),
                  QStringList{QStringLiteral("Выйти без сохранения изменений?")});
        EXPECT_FALSE(session.Finished());
        Dialogs_.QueueAnswer(QMessageBox::Yes);
        form.reject();
        EXPECT_TRUE(session.Finished());
    }
    // Neither way of leaving the editor stored the new name.
    EXPECT_EQ(Str("select JOB_NAME from JOBS"), QStringLiteral("Пломба"));

    TJobEditSession session(*Db(), job, Memory, 1, 100);
    TJobPrice price;
    price.Tariff = 1;
    price.Currency = 100;
    price.Cost = 100;
    // The first round cancels an untouched price, the second a changed one.
    for (const bool change : {false, true}) {
        TJobPrcForm prc(session, price);
        // Counts how often the dialog really closes, which tells a refused Cancel (0) from an
        // accepted one (1).
        QSignalSpy closed(&prc, &QDialog::finished);
        Dialogs_.Clear();
        if (change) {
            typed(prc.CostE, QStringLiteral("120"));
            Dialogs_.QueueAnswer(QMessageBox::No);
        }
        prc.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
        EXPECT_EQ(closed.size(), change ? 0 : 1) << change;
        EXPECT_EQ(Dialogs_.ShownTexts().size(), change ? 1 : 0) << change;
        if (change) {
            // The second Cancel asks again, and "Yes" closes the dialog.
            Dialogs_.QueueAnswer(QMessageBox::Yes);
            prc.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
            EXPECT_EQ(closed.size(), 1);
        }
    }
}

KV_INSTANTIATE_ENGINES(JobStfFormTest);

} // namespace
