// The staff member card, opened without the staff window: defaults and the name rule, the
// employment history in the card's transaction, the photo, the read-only right.

#include "clients/staff/StaffCard.h"
#include "StaffFixture.h"
#include "core/lib/Messages.h"
#include "core/ui/DictForm.h"
#include "core/ui/PickDate.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

namespace {

// QLineEdit emits textEdited for the user's typing but not for setText. The signal is sent by hand
// so that the card's handlers for typed text run as they would for a user.
void Type(QLineEdit* edit, const QString& text)
{
    edit->setText(text);
    Q_EMIT edit->textEdited(text);
}

// The pointer is null when another window has opened. The failure is recorded here, but the script
// goes on, so a caller that may meet another window has to test the result itself.
TDoctorForm* Card(QDialog* d)
{
    auto* card = qobject_cast<TDoctorForm*>(d);
    EXPECT_NE(card, nullptr);
    return card;
}

// An employment record typed into its editor and stored by its OK, without a question.
TScriptedModalRunner::TScript NewWork(const QString& from, const QString& to, const QString& place)
{
    // The texts are captured by value because the script runs later, when the references passed to
    // NewWork may be gone.
    return [=](QDialog* d) {
        auto* w = qobject_cast<TWorkPerForm*>(d);
        EXPECT_NE(w, nullptr);
        if (!w)
            return 2;
        Type(w->StrE, from);
        Type(w->FinE, to);
        Type(w->PlaceE, place);
        w->OKBtn->click();
        return 0;
    };
}

} // namespace

// The tests drive the card through scripts queued before the call that opens it. In this fixture's
// data person 12 is an ordinary staff member who can be edited and person 5 is a system row that
// cannot.
class StaffCardTest : public TStaffTest
{
protected:
    int Works(int perNo)
    {
        return Count("select count(*) from WORKS where WRK_PER_NO = :No", {{"No", perNo}});
    }
};

TEST_P(StaffCardTest, NewMemberDefaultsAndTheNameRule)
{
    // The current user is set first because a new member records who registered him: number 12 and
    // that person's name are expected in the stored row.
    MainState().UserPerNo = 12;
    QString caption;
    Runner.Queue([&](QDialog* d) {
        TDoctorForm* card = Card(d);
        if (!card)
            return 2;
        Type(card->LasNameE, QStringLiteral("смирнов"));
        // The capital letter appears while the name is being typed, not when the card is stored,
        // and it works for Cyrillic letters such as "п" too.
        EXPECT_EQ(card->LasNameE->text(), QStringLiteral("Смирнов"));
        Type(card->FirNameE, QStringLiteral("пётр"));
        EXPECT_EQ(card->FirNameE->text(), QStringLiteral("Пётр"));
        caption = card->windowTitle();
        card->OKBtn->click();
        return 0;
    });
    // The call returns the key of the stored member, or 0 when nothing was stored, so the key can
    // be used directly in the query below.
    const double key = InsertSpecialistCard(nullptr);
    ASSERT_NE(key, 0);
    // The caption was read before OK was pressed, so it has to follow the typed names and not the
    // stored row.
    EXPECT_EQ(caption, GetMes(1410) + QStringLiteral("Смирнов Пётр"));
    TQuery q(Db());
    q.SetSql(QStringLiteral("select * from PERSONS where PER_NO = :No"));
    q.SetParam(QStringLiteral("No"), key);
    q.Open();
    ASSERT_FALSE(q.Eof());
    // The full name is put together from its parts. No patronymic was typed, and no trailing space
    // may be left in its place.
    EXPECT_EQ(q.FieldByName(QStringLiteral("PER_FULL_NAME")).AsString(), QStringLiteral("Смирнов Пётр"));
    EXPECT_EQ(q.FieldByName(QStringLiteral("PER_LAS_NAME")).AsString(), QStringLiteral("Смирнов"));
    EXPECT_EQ(q.FieldByName(QStringLiteral("PER_STAFF")).AsString(), QStringLiteral("Персонал"));
    EXPECT_EQ(q.FieldByName(QStringLiteral("PER_REG_NO")).AsInteger(), 12);
    EXPECT_EQ(q.FieldByName(QStringLiteral("PER_REG_NAME")).AsString(),
              QStringLiteral("Петров Петр"));
    EXPECT_EQ(q.FieldByName(QStringLiteral("PER_REG_DATE")).AsDate(), QDate::currentDate());
    EXPECT_EQ(q.FieldByName(QStringLiteral("PER_CHANGE_DATE")).AsDate(), QDate::currentDate());
    EXPECT_EQ(q.FieldByName(QStringLiteral("PER_INCL_STAT")).AsInteger(), 0);
}

TEST_P(StaffCardTest, LongDefaultsAndTypedNamesFitTheirColumns)
{
    // The ini's default country is longer than PER_COUNTRY (15): the member is stored all the
    // same, with the country cut to the column; a name stops at its column where it is typed.
    Udi->DefCountryName = QStringLiteral("Российская Федерация");
    Runner.Queue([](QDialog* d) {
        TDoctorForm* card = Card(d);
        if (!card)
            return 2;
        // The limit comes from the width of the column. The first name below has 18 letters, so
        // its last three are dropped in the edit box before the database sees them.
        EXPECT_EQ(card->FirNameE->maxLength(), 15);
        Type(card->LasNameE, QStringLiteral("Смирнов"));
        Type(card->FirNameE, QStringLiteral("Пётрпавелалександр"));
        card->OKBtn->click();
        return 0;
    });
    const double key = InsertSpecialistCard(nullptr);
    ASSERT_NE(key, 0) << Dialogs_.ShownTexts().join(u'|').toStdString();
    // The default country has 20 characters and the column takes 15: ten letters, the space and
    // "Феде". Without the cut a database that enforces the width would refuse the whole member.
    EXPECT_EQ(SelectStr(QStringLiteral("select PER_COUNTRY from PERSONS where PER_NO = :No"),
                        {{QStringLiteral("No"), key}}),
              QStringLiteral("Российская Феде"));
    EXPECT_EQ(SelectStr(QStringLiteral("select PER_FIR_NAME from PERSONS where PER_NO = :No"),
                        {{QStringLiteral("No"), key}}),
              QStringLiteral("Пётрпавелалекса"));
}

TEST_P(StaffCardTest, LastNameIsRequiredAndUnchangedOkStoresNothing)
{
    Runner.Queue([&](QDialog* d) {
        TDoctorForm* card = Card(d);
        Type(card->LasNameE, QString());
        // OK has to refuse without closing the card, so that the user can correct the name. The
        // script then leaves through Cancel, and the message checked below is the only one shown.
        card->OKBtn->click();
        EXPECT_TRUE(card->isVisible()) << "the card stays open";
        card->CancelBtn->click();
        return 0;
    });
    EXPECT_FALSE(UpdateSpecialistCard(12, nullptr));
    EXPECT_EQ(Dialogs_.ShownTexts(),
              QStringList{"Введите фамилию специалиста. Для отказа от ввода нажмите <Отмена>"});

    // This run presses OK with nothing changed. The call reports False as it does after Cancel,
    // and the empty PER_CHANGE_DATE shows that the row was not written just to stamp it with a
    // date.
    Runner.Queue([](QDialog* d) {
        Card(d)->OKBtn->click();
        return 0;
    });
    EXPECT_FALSE(UpdateSpecialistCard(12, nullptr));
    EXPECT_EQ(Count("select count(*) from PERSONS where PER_NO = 12 and PER_CHANGE_DATE is null"),
              1);
}

TEST_P(StaffCardTest, EmploymentRecordsGoWithTheCard)
{
    Exec("insert into WORKS (WRK_NO, WRK_PER_NO, WRK_STR, WRK_FIN, WRK_PLACE) values "
         "(1, 12, :S, :F, 'Поликлиника')",
         {{"S", QDate(2001, 1, 1)}, {"F", QDate(2005, 1, 1)}});
    // The cancelled run comes first. It must leave the one original record behind, which the
    // second run then finds again when it checks that one record is listed.
    for (const bool store : {false, true}) {
        // The starting value of -1 cannot be mistaken for a count, so the check below also fails
        // if the script did not run at all.
        int listed = -1;
        Runner.Queue([&](QDialog* d) {
            TDoctorForm* card = Card(d);
            card->PageControl->setCurrentIndex(1);
            listed = card->WorkQuery().RecordCount();
            // Each editor script is queued right before the click that opens the editor. The click
            // returns when the editor has been closed, so the two records are entered one after
            // the other.
            Runner.Queue(NewWork("01.02.2010", "01.02.2012", "Больница 1"));
            EXPECT_TRUE(card->InsertWorkClick());
            Runner.Queue(NewWork("01.03.2012", "01.03.2015", "Больница 2"));
            EXPECT_TRUE(card->InsertWorkClick());
            // The card already lists the new records beside the old one, 1 + 2 = 3, although they
            // become permanent only with the card's own OK.
            EXPECT_EQ(card->WorkQuery().RecordCount(), 3);
            (store ? card->OKBtn : card->CancelBtn)->click();
            return 0;
        });
        EXPECT_EQ(UpdateSpecialistCard(12, nullptr), store);
        EXPECT_EQ(listed, 1);
        EXPECT_EQ(Works(12), store ? 3 : 1) << (store ? "stored" : "cancelled");
        // Whichever button was pressed, the card must end its transaction. One left open would
        // swallow the writes of the next window.
        EXPECT_FALSE(Db()->InTransaction());
    }
}

// A settlement made from the card's city picker commits, and with it the employment record written
// before it. Cancel on a new member leaves nothing of the person; an existing member keeps the
// record written before the settlement and loses the one written after. The settlement stays.
TEST_P(StaffCardTest, CancelAfterANewSettlementLeavesNothingOfANewMember)
{
    // The settlement editor shows the names of its district and territory.
    ASSERT_NO_FATAL_FAILURE(CreateTables({"DISTRICTS", "TERRITORY"}));
    for (const bool wasNew : {true, false}) {
        SCOPED_TRACE(wasNew ? "new member" : "member 12");
        // Each run uses its own settlement name, so the count of 1 at the end proves that this
        // run's settlement was kept and not the one before.
        const QString town = wasNew ? QStringLiteral("Заречный") : QStringLiteral("Озёрный");
        double key = 0;
        Runner.Queue([&](QDialog* d) {
            TDoctorForm* card = Card(d);
            if (!card)
                return 2;
            // The key is taken from the open card because a cancelled insert returns 0, and the
            // checks below need to look for what may have been left under that number.
            key = card->Udi().FieldByName(QStringLiteral("PER_NO")).AsFloat();
            Type(card->LasNameE, QStringLiteral("Смирнов"));
            // This record is written before the settlement commits and "Больница 2" after it. The
            // commit between them is what separates the two fates.
            Runner.Queue(NewWork("01.02.2010", "01.02.2012", "Больница 1"));
            EXPECT_TRUE(card->InsertWorkClick());
            // The city picker's new settlement, confirmed in its editor.
            Runner.Queue([&](QDialog* p) {
                auto* picker = qobject_cast<TDictSelForm*>(p);
                EXPECT_NE(picker, nullptr);
                if (!picker)
                    return 2;
                // Three windows are stacked here: the card, the city picker and the settlement
                // editor. Each script queues the next one before taking the step that opens it.
                Runner.Queue([&](QDialog* e) {
                    auto* name = e->findChild<QLineEdit*>(QStringLiteral("SETT_NAMEE"));
                    EXPECT_NE(name, nullptr);
                    if (name)
                        Type(name, town);
                    e->findChild<QPushButton*>(QStringLiteral("OKBtn"))->click();
                    return 0;
                });
                EXPECT_TRUE(picker->Panel->PickerInsert())
                    << Dialogs_.ShownTexts().join(u'|').toStdString();
                // The picker is not closed by a button here, so the script's return value serves
                // as its result and hands the new settlement to the card.
                return int(QDialog::Accepted);
            });
            card->findChild<QPushButton*>(QStringLiteral("CityBtn"))->click();
            EXPECT_EQ(card->CityE->text(), town);
            Runner.Queue(NewWork("01.03.2012", "01.03.2015", "Больница 2"));
            EXPECT_TRUE(card->InsertWorkClick());
            card->CancelBtn->click();
            return 0;
        });
        // Both forms of the call must report that nothing was stored: the insert returns 0 and the
        // update returns False.
        EXPECT_FALSE(wasNew ? InsertSpecialistCard(nullptr) != 0
                            : UpdateSpecialistCard(12, nullptr));
        EXPECT_TRUE(Runner.AllUsed());
        EXPECT_FALSE(Db()->InTransaction());
        ASSERT_NE(key, 0);
        // For a new member a rollback is not enough, since the commit has already made his row
        // permanent. Cancel has to delete him and his employment record outright, while member 12
        // stays because he existed before.
        EXPECT_EQ(Count("select count(*) from PERSONS where PER_NO = :No", {{"No", key}}),
                  wasNew ? 0 : 1);
        EXPECT_EQ(Count("select count(*) from WORKS where WRK_PER_NO = :No", {{"No", key}}),
                  wasNew ? 0 : 1);
        // The count above says that one record is left to member 12; this one says which. It must
        // be the record the settlement's commit made permanent, because "Больница 2" was rolled
        // back.
        EXPECT_EQ(Count("select count(*) from WORKS where WRK_PER_NO = :No and WRK_PLACE = "
                        "'Больница 1'",
                        {{"No", key}}),
                  wasNew ? 0 : 1);
        EXPECT_EQ(
            Count("select count(*) from SETTLEMENTS where SETT_NAME = :Name", {{"Name", town}}), 1);
    }
}

// A child's commit on a new member with employment rows stores the member whole with them (the
// last name the card holds, or one made of his number when none is typed yet): a program killed
// then leaves a staff member a user can find and delete, never employment rows of nobody. Cancel
// still removes him; OK stores the rest over him.
TEST_P(StaffCardTest, ANewMemberIsStoredWholeWithHisFirstEmploymentRow)
{
    const struct
    {
        const char* What;
        const char* LastName;
        bool Ok;
    } cases[] = {
        {"named, Cancel", "Смирнов", false},
        {"no name yet, Cancel", "", false},
        {"named, OK", "Петров", true},
    };
    // A second connection sees committed rows only, which is just what would be left if the
    // program were killed at that moment. The card's own connection would also see its uncommitted
    // work and could not tell the difference.
    std::unique_ptr<TDatabase> other = TestDb().OpenSecond(QStringLiteral("staff_crash"));
    // A new query is opened for each look, so no earlier result is reused. When there is no row
    // the empty QVariant turns into 0 or an empty string, and the expectations fail cleanly.
    const auto committed = [&other](const char* sql, double key) {
        TQuery q(other.get());
        q.SetSql(QString::fromUtf8(sql));
        q.SetParam(QStringLiteral("No"), key);
        q.Open();
        return q.IsEmpty() ? QVariant() : q.Fields(0).Value();
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        double key = 0;
        Runner.Queue([&](QDialog* d) {
            TDoctorForm* card = Card(d);
            if (!card)
                return 2;
            key = card->Udi().FieldByName(QStringLiteral("PER_NO")).AsFloat();
            // An empty string stands for a name that was not typed at all. Typing an empty text
            // instead would run the card's handler and be a different case.
            if (*c.LastName)
                Type(card->LasNameE, QString::fromUtf8(c.LastName));
            Runner.Queue(NewWork("01.02.2010", "01.02.2012", "Больница 1"));
            EXPECT_TRUE(card->InsertWorkClick());
            Db()->CommitAndContinue(); // a settlement confirmed in the address picker
            EXPECT_EQ(committed("select count(*) from WORKS where WRK_PER_NO = :No", key).toInt(),
                      1);
            // The key is a double, and QString would print a large one in exponent form, 1000001
            // as 1e+06. Going through qint64 gives the plain number in the substitute name.
            EXPECT_EQ(
                committed("select PER_LAS_NAME from PERSONS where PER_NO = :No", key).toString(),
                *c.LastName ? QString::fromUtf8(c.LastName)
                            : QStringLiteral("Специалист %1").arg(qint64(key)));
            EXPECT_FALSE(committed("select PER_FULL_NAME from PERSONS where PER_NO = :No", key)
                             .toString()
                             .isEmpty());
            (c.Ok ? card->OKBtn : card->CancelBtn)->click();
            return 0;
        });
        const double stored = InsertSpecialistCard(nullptr);
        // The commit in the middle must not make a cancelled insert look successful: the return
        // value follows the button and not the state of the row.
        EXPECT_EQ(stored != 0, c.Ok);
        EXPECT_TRUE(Runner.AllUsed());
        EXPECT_FALSE(Db()->InTransaction());
        ASSERT_NE(key, 0);
        // After Cancel neither the person nor his employment row may remain, although both were
        // committed. After OK there is exactly one of each, so the final store updates the early
        // row and does not add a second member.
        EXPECT_EQ(Count("select count(*) from PERSONS where PER_NO = :No", {{"No", key}}),
                  c.Ok ? 1 : 0);
        EXPECT_EQ(Count("select count(*) from WORKS where WRK_PER_NO = :No", {{"No", key}}),
                  c.Ok ? 1 : 0);
        if (c.Ok) {
            EXPECT_EQ(Str("select PER_LAS_NAME from PERSONS where PER_NO = :No", {{"No", key}}),
                      QString::fromUtf8(c.LastName));
        }
    }
}

TEST_P(StaffCardTest, EmploymentRecordNeedsBothDates)
{
    Runner.Queue([&](QDialog* d) {
        TDoctorForm* card = Card(d);
        Runner.Queue([](QDialog* w) {
            auto* work = qobject_cast<TWorkPerForm*>(w);
            // The start date is filled in and the end date left out. OK must then refuse and keep
            // the editor open, and the script's return value closes it afterwards.
            Type(work->StrE, QStringLiteral("01.02.2010"));
            work->OKBtn->click();
            EXPECT_TRUE(work->isVisible());
            return 2;
        });
        EXPECT_FALSE(card->InsertWorkClick());
        // The refused record has left nothing to store, so the card's OK adds no message of its
        // own and the single text expected below is the one about the dates.
        card->OKBtn->click();
        return 0;
    });
    UpdateSpecialistCard(12, nullptr);
    EXPECT_EQ(Dialogs_.ShownTexts(), QStringList{GetMes(1427)});
    EXPECT_EQ(Works(12), 0);
}

TEST_P(StaffCardTest, PhotoClearedIsStoredWithOkOnly)
{
    // The stored bytes are no valid image. The card must still open with them and let the user
    // clear them.
    Exec("update PERSONS set PER_PIC = :Pic, PER_IMG = 'JPG' where PER_NO = 12",
         {{"Pic", QByteArray("not really a picture")}});
    // Cancel comes first, so the photo is still in the row when the second run clears it and
    // presses OK.
    for (const bool store : {false, true}) {
        Runner.Queue([store](QDialog* d) {
            TDoctorForm* card = Card(d);
            card->ClearPhotoBtn->click();
            EXPECT_TRUE(card->OKBtn->isEnabled()) << "the card can still be stored";
            (store ? card->OKBtn : card->CancelBtn)->click();
            return 0;
        });
        EXPECT_EQ(UpdateSpecialistCard(12, nullptr), store);
        EXPECT_EQ(Count("select count(*) from PERSONS where PER_NO = 12 and PER_PIC is null"),
                  store ? 1 : 0);
    }
}

TEST_P(StaffCardTest, PhotoLoadedFromAFile)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("photo.jpeg"));
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    // The format is named explicitly, so the file holds JPEG data whatever its extension says.
    ASSERT_TRUE(image.save(file, "JPG"));
    Runner.Queue([&](QDialog* d) {
        TDoctorForm* card = Card(d);
        // The file name goes straight to the loading method, which spares the test the file
        // dialog.
        EXPECT_TRUE(card->LoadPhoto(file));
        card->OKBtn->click();
        return 0;
    });
    EXPECT_TRUE(UpdateSpecialistCard(12, nullptr));
    // The type is taken from the extension, in capitals and cut to three letters, so "photo.jpeg"
    // is stored as JPE and not as JPG. Code that reads PER_IMG has to accept both.
    EXPECT_EQ(SelectStr(QStringLiteral("select PER_IMG from PERSONS where PER_NO = 12")),
              QStringLiteral("JPE"));
    EXPECT_EQ(Count("select count(*) from PERSONS where PER_NO = 12 and PER_PIC is not null"), 1);
}

TEST_P(StaffCardTest, ReadOnlyAndSystemRowsCannotBeStored)
{
    Rights = {StaffReadOnlyRight};
    Runner.Queue([](QDialog* d) {
        TDoctorForm* card = Card(d);
        EXPECT_FALSE(card->OKBtn->isEnabled());
        // Cancel has to stay enabled when the card is locked, because it is the way out of the
        // window.
        EXPECT_TRUE(card->CancelBtn->isEnabled());
        card->CancelBtn->click();
        return 0;
    });
    EXPECT_FALSE(UpdateSpecialistCard(12, nullptr));
    // The right is taken away again before the second part, so the lock seen there comes from row
    // 5 itself and not from the user's rights.
    Rights.clear();
    Runner.Queue([](QDialog* d) {
        TDoctorForm* card = Card(d);
        EXPECT_FALSE(card->OKBtn->isEnabled());
        EXPECT_FALSE(card->LasNameE->isEnabled());
        EXPECT_FALSE(card->InsWorkBtn->isEnabled());
        EXPECT_TRUE(card->CancelBtn->isEnabled());
        card->CancelBtn->click();
        return 0;
    });
    EXPECT_FALSE(UpdateSpecialistCard(5, nullptr));
}

TEST_P(StaffCardTest, SpaceSwitchesTheSex)
{
    Runner.Queue([](QDialog* d) {
        TDoctorForm* card = Card(d);
        // The starting entry is fixed, so the two key presses have a known result whatever sex is
        // stored for member 12.
        card->SexCB->setCurrentIndex(0);
        // The space bar changes the value directly, where a combo box would normally open its
        // list. Pressing it twice comes back round to "М".
        QTest::keyClick(card->SexCB, Qt::Key_Space);
        EXPECT_EQ(card->SexCB->currentText(), QStringLiteral("Ж"));
        QTest::keyClick(card->SexCB, Qt::Key_Space);
        EXPECT_EQ(card->SexCB->currentText(), QStringLiteral("М"));
        card->CancelBtn->click();
        return 0;
    });
    UpdateSpecialistCard(12, nullptr);
}

TEST_P(StaffCardTest, FoldersAndBirthDateFromTheirChoosers)
{
    Runner.Queue([&](QDialog* d) {
        TDoctorForm* card = Card(d);
        Dialogs_.QueueFileName(QStringLiteral("/srv/шаблоны"));
        card->findChild<QPushButton*>(QStringLiteral("DirDotBtn"))->click();
        // The folder dialog returns a path without a final slash and the card adds one, so that a
        // file name can simply be appended to the stored folder.
        EXPECT_EQ(card->DirDotE->text(), QStringLiteral("/srv/шаблоны/"));
        Runner.Queue([](QDialog* picker) {
            auto* form = qobject_cast<TPickDateForm*>(picker);
            // The date is set and the window accepted by the script, which stands in for a click
            // on a day in the calendar.
            form->SetDate(QDate(1975, 3, 8));
            form->accept();
            return QDialog::Accepted;
        });
        card->findChild<QPushButton*>(QStringLiteral("CalendarBtn"))->click();
        // The date is shown as day, month and year, so 8 March 1975 becomes 08.03.1975. The query
        // at the end reads the column as a date and makes sure that day and month were not swapped
        // on the way to the database.
        EXPECT_EQ(card->BirthE->text(), QStringLiteral("08.03.1975"));
        card->OKBtn->click();
        return 0;
    });
    EXPECT_TRUE(UpdateSpecialistCard(12, nullptr));
    EXPECT_EQ(SelectStr(QStringLiteral("select PER_DIR_DOT from PERSONS where PER_NO = 12")),
              QStringLiteral("/srv/шаблоны/"));
    TQuery q(Db());
    q.SetSql(QStringLiteral("select PER_BIRTH from PERSONS where PER_NO = 12"));
    q.Open();
    EXPECT_EQ(q.Fields(0).AsDate(), QDate(1975, 3, 8));
}

KV_INSTANTIATE_ENGINES(StaffCardTest);
