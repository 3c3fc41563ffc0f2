/*
 * Drives the fingerprint attendance form through its buttons, with a fake reader in place of a
 * device, and checks what reaches the database, the journal grid and the dialogs. Most cases enrol
 * a sample, optionally add a schedule entry, then touch the reader; the form identifies the
 * employee and writes an INOUT row linked to the entry. Other cases cover registration by
 * password, the upkeep of samples and the search for persons. Dialog texts pile up within a test,
 * so cases clear them before checking a later step.
 */
#include "BiosFixture.h"

#include "TestUi.h"

#include <QFile>
#include <QPlainTextEdit>

namespace {

// Stand for templates as plain bytes: A and A2 are used for employee 20, B for employee 21.
const QByteArray PrintA = "print-A";
const QByteArray PrintA2 = "print-A2";
const QByteArray PrintB = "print-B";

} // namespace

class BiosForm : public TBiosTest
{
};

TEST_P(BiosForm, ArrivalByFingerIsLinkedToTheDaysEntryAndShown)
{
    const qint64 pic = Enrolled(20, PrintA);
    // The hours span nearly the whole day, so the result doesn't depend on when the test runs.
    const double entry = Entry(20, QTime(0, 0, 1), QTime(23, 59, 0));
    Touch(Form->ScanInBtn, {PrintA});

    EXPECT_EQ(Count("select count(*) from INOUT"), 1);
    EXPECT_EQ(Number("select IOU_PER_NO from INOUT"), 20);
    EXPECT_EQ(Number("select IOU_TYPE from INOUT"), IouArrival);
    EXPECT_EQ(Number("select IOU_RCP_NO from INOUT"), entry);
    EXPECT_EQ(Str("select IOU_TYPE_REG from INOUT"), RegByReader);
    EXPECT_EQ(Number("select IOU_PER_NO_REG from INOUT"), 0);
    EXPECT_EQ(InfoShown, QStringList{QStringLiteral("ПРИХОД Петров")});
    EXPECT_EQ(Form->ResultM->toPlainText(), QStringLiteral("Петров Петр Петрович"));
    // The reader was given the stored template under the sample's key.
    ASSERT_EQ(Fake->LastGallery.size(), 1u);
    EXPECT_EQ(Fake->LastGallery[0], std::make_pair(pic, PrintA));
    EXPECT_EQ(JournalColumn(4), QStringList{QStringLiteral("Приход")});
    EXPECT_EQ(Form->JournalL->text(), QStringLiteral("Журнал приходов и уходов - 1"));
}

TEST_P(BiosForm, WithoutAnEntryTheRowHasNoScheduleAndNoDifference)
{
    Enrolled(21, PrintB);
    Entry(20, QTime(0, 0, 1), QTime(23, 0)); // somebody else's hours
    Touch(Form->ScanOutBtn, {PrintB});

    EXPECT_EQ(Number("select IOU_RCP_NO from INOUT"), 0);
    EXPECT_EQ(InfoShown, QStringList{QStringLiteral("УХОД Сидорова")});
    // Columns 0 and 2 hold the scheduled time and the difference from it; with IOU_RCP_NO at 0
    // there is nothing to compare, so both stay empty.
    EXPECT_EQ(JournalColumn(0), QStringList{QString()});
    EXPECT_EQ(JournalColumn(2), QStringList{QString()});
    EXPECT_EQ(JournalColumn(4), QStringList{QStringLiteral("Уход")});
}

TEST_P(BiosForm, JournalShowsTheDifferenceFromTheScheduleInColour)
{
    Enrolled(20, PrintA);
    Entry(20, QTime(9, 0), QTime(18, 0));
    Touch(Form->ScanInBtn, {PrintA});
    Touch(Form->ScanOutBtn, {PrintA});
    // Both rows must be linked to the entry, or the differences checked below would have no
    // schedule to start from.
    ASSERT_EQ(Count("select count(*) from INOUT where IOU_RCP_NO > 0"), 2);
    // The registrations took the server's time; their times are set as the case needs.
    const QDate today = ServerNow().date();
    Exec("update INOUT set IOU_DATE = :D where IOU_TYPE = 1",
         {{"D", QDateTime(today, QTime(8, 50))}});
    Exec("update INOUT set IOU_DATE = :D where IOU_TYPE = 2",
         {{"D", QDateTime(today, QTime(18, 5))}});
    // The updates went past the form, so the journal has to be read again before the grid can show
    // them.
    Form->RebuildJournal();

    // Latest first: the departure, then the arrival.
    EXPECT_EQ(JournalColumn(4), (QStringList{QStringLiteral("Уход"), QStringLiteral("Приход")}));
    // The departure gives 18:05 - 18:00 = 00:05:00 and the arrival 09:00 - 08:50 = 00:10:00.
    // Leaving late and coming early both count as positive, so the subtraction is turned round
    // between the two types.
    EXPECT_EQ(JournalColumn(2),
              (QStringList{QStringLiteral("00:05:00"), QStringLiteral("00:10:00")}));
    EXPECT_EQ(JournalColumn(0).value(1),
              QDateTime(today, QTime(9, 0)).toString("dd.MM.yyyy hh:mm:ss"));
    // Both differences are positive here, so the sign alone does not choose the colour.
    EXPECT_EQ(Form->JournalG->item(0, 3)->background().color(), QColor(146, 155, 209));
    EXPECT_EQ(Form->JournalG->item(1, 3)->background().color(), QColor(142, 183, 146));

    // A late arrival is a negative difference.
    Exec("update INOUT set IOU_DATE = :D where IOU_TYPE = 1",
         {{"D", QDateTime(today, QTime(9, 1, 30))}});
    Form->RebuildJournal();
    // 09:00:00 - 09:01:30 is minus 90 seconds.
    EXPECT_EQ(JournalColumn(2).value(1), QStringLiteral("-00:01:30"));

    // No rebuild is called here: unticking the box must by itself take the colours away.
    Form->ColorCB->setChecked(false);
    EXPECT_EQ(Form->JournalG->item(0, 3)->background().style(), Qt::NoBrush);

    // The first title click orders descending, the next ascending, whichever the column.
    Form->JournalTitleClick(4);
    // Arrival is type 1 and departure type 2, so descending order puts the departure first. By
    // ascending date, below, the arrival of 09:01:30 comes before the departure of 18:05.
    EXPECT_EQ(Form->JournalOrder(), QStringLiteral("IOU_TYPE DESC"));
    EXPECT_EQ(JournalColumn(4).value(0), QStringLiteral("Уход"));
    Form->JournalTitleClick(1);
    EXPECT_EQ(Form->JournalOrder(), QStringLiteral("IOU_DATE ASC"));
    EXPECT_EQ(JournalColumn(4).value(0), QStringLiteral("Приход"));
}

TEST_P(BiosForm, SamplesOfOneEmployeeGiveOneRowOfTwoEmployeesARefusal)
{
    Enrolled(20, PrintA);
    Enrolled(20, PrintA2);
    Enrolled(21, PrintB);

    // Two samples match, but both belong to employee 20, so the matches must be merged by person
    // before the row is written.
    Touch(Form->ScanInBtn, {PrintA, PrintA2});
    EXPECT_EQ(Count("select count(*) from INOUT"), 1);
    EXPECT_EQ(InfoShown.size(), 1);

    Dialogs.Clear();
    Touch(Form->ScanInBtn, {PrintA, PrintB}, false);
    // Still the one row of the first touch: matches for two people are ambiguous, so nothing is
    // registered and the memo names both candidates.
    EXPECT_EQ(Count("select count(*) from INOUT"), 1);
    EXPECT_FALSE(Form->Found());
    EXPECT_EQ(Dialogs.ShownTexts(), QStringList{TBiosForm::NotIdentifiedIn});
    EXPECT_TRUE(Form->ResultM->toPlainText().contains(QStringLiteral("Петров Петр Петрович")));
    EXPECT_TRUE(Form->ResultM->toPlainText().contains(QStringLiteral("Сидорова Анна")));
}

TEST_P(BiosForm, OrphanTemplatesAndUntouchedReadersIdentifyNobody)
{
    Enrolled(20, PrintA);
    // A template whose sample row is gone, and a picture row of another kind.
    Exec("insert into BIOTEMPLATES (BTP_PIC_NO, BTP_DATA) values (9999, :D)", {{"D", PrintB}});
    Exec("insert into PICTURES (PIC_NO, PIC_PER_NO, PIC_TYPE, PIC_PATH) values (9998, 21, 0, "
         "'9998')");
    Exec("insert into BIOTEMPLATES (BTP_PIC_NO, BTP_DATA) values (9998, :D)", {{"D", PrintB}});

    Touch(Form->ScanInBtn, {PrintB}, false);
    // Three templates are stored but only one reaches the reader: 9999 has no PICTURES row, and
    // 9998 belongs to a picture of type 0, while samples have type 1. PrintB therefore has nothing
    // to match.
    ASSERT_EQ(Fake->LastGallery.size(), 1u);
    EXPECT_EQ(Fake->LastGallery[0].second, PrintA);
    EXPECT_EQ(Count("select count(*) from INOUT"), 0);
    EXPECT_EQ(Dialogs.ShownTexts(), QStringList{TBiosForm::NotIdentifiedIn});

    // A registration without a touch of its own: the reader's failure, then nothing written.
    Dialogs.Clear();
    // Clicked directly rather than through Touch, so the fake has no scan to give; its error is
    // shown first, then the refusal for a departure.
    Form->ScanOutBtn->click();
    EXPECT_EQ(Dialogs.ShownTexts(),
              (QStringList{QStringLiteral("Палец не приложен 9"), TBiosForm::NotIdentifiedOut}));
    EXPECT_EQ(Count("select count(*) from INOUT"), 0);
}

TEST_P(BiosForm, PasswordRegistrationNeedsTheUsersOwnPassword)
{
    // The manual buttons stay off until a name and its password are accepted. That check unlocks
    // both, and the typed password is wiped from its field.
    EXPECT_FALSE(Form->ManInBtn->isEnabled());
    Form->UserNameE->setText(QStringLiteral("PETROV"));
    Form->PasswordE->setText(QStringLiteral("секрет"));
    Form->PasswordBtn->click();
    EXPECT_TRUE(Form->ManInBtn->isEnabled());
    EXPECT_TRUE(Form->ManOutBtn->isEnabled());
    EXPECT_TRUE(Form->PasswordE->text().isEmpty());

    ExpectInfo();
    Form->ManInBtn->click();
    EXPECT_FALSE(Form->ManInBtn->isEnabled()); // one arrival per check
    EXPECT_TRUE(Form->ManOutBtn->isEnabled());
    EXPECT_EQ(Str("select IOU_TYPE_REG from INOUT"), RegByPassword);
    EXPECT_EQ(Number("select IOU_PER_NO from INOUT"), 20);

    // A wrong password after a right one disables both; the pause grows as the login's does.
    for (const char* wrong : {"секрет1", "Секрет"}) {
        // The second attempt differs from the right password only in the case of its first letter,
        // so the comparison must be case-sensitive.
        Form->PasswordE->setText(QString::fromUtf8(wrong));
        Form->PasswordBtn->click();
    }
    EXPECT_FALSE(Form->ManInBtn->isEnabled());
    EXPECT_FALSE(Form->ManOutBtn->isEnabled());
    // One pause per wrong password, the second longer than the first; the accepted password before
    // them added none.
    EXPECT_EQ(Pauses, (std::vector<int>{100, 200}));
    EXPECT_EQ(Dialogs.ShownTexts(),
              (QStringList{TBiosForm::WrongPasswordText, TBiosForm::WrongPasswordText}));

    // Another user's name with this password is no check at all.
    Form->UserNameE->setText(QStringLiteral("SIDOROVA"));
    Form->PasswordE->setText(QStringLiteral("секрет"));
    Form->PasswordBtn->click();
    EXPECT_FALSE(Form->ManInBtn->isEnabled());
    Dialogs.Clear();
    // Called directly because the button is disabled: the method must refuse by itself, and the
    // count stays at the one earlier arrival.
    Form->ManRegister(IouDeparture);
    EXPECT_EQ(Dialogs.ShownTexts(), QStringList{TBiosForm::NoAuthText});
    EXPECT_EQ(Count("select count(*) from INOUT"), 1);
}

// The period lists its end date's whole day: a one-day period of today shows today's mark.
TEST_P(BiosForm, PeriodListsItsWholeEndDay)
{
    Enrolled(20, PrintA);
    Touch(Form->ScanInBtn, {PrintA});
    const QString today = ServerNow().date().toString("dd.MM.yyyy");
    // A mark made during today is later than today's midnight, so comparing with the bare end date
    // would lose it.
    Form->DateFromE->setText(today);
    Form->DateToE->setText(today);
    Form->PeriodCB->setChecked(true);
    EXPECT_EQ(Form->JournalG->rowCount(), 1);
    Form->NextDayBtn->click(); // a period after today
    EXPECT_EQ(Form->JournalG->rowCount(), 0);
    const QString yesterday = ServerNow().date().addDays(-1).toString("dd.MM.yyyy");
    Form->DateFromE->setText(yesterday);
    Form->DateToE->setText(yesterday);
    // The other edge of the same bound: yesterday's whole day must end before today's mark.
    Form->SearchBtn->click();
    EXPECT_EQ(Form->JournalG->rowCount(), 0);
}

TEST_P(BiosForm, StoringASampleEnrolsItAndKeepsItsPicture)
{
    Form->PageC->setCurrentIndex(1);
    ASSERT_EQ(Form->PersonsG->rowCount(), 3); // the staff, not the client
    EXPECT_EQ(Form->PersonsL->text(), QStringLiteral("Специалисты - 3"));
    Form->PersonsG->setCurrentCell(1, 0); // "Петров Петр Петрович"
    // Rows come in the order 22, 20, 21, so row 1 is employee 20; the check stops the test if that
    // order changes.
    ASSERT_EQ(Form->CurrentPerNo(), 20);
    // The sample and the answer are queued before the click, because the question and the
    // enrolment both run inside it.
    Fake->Samples.push_back({PrintA, FakeFingerImage(3)});
    Dialogs.QueueAnswer(QMessageBox::Yes);
    Form->SaveSampleBtn->click();

    EXPECT_EQ(Dialogs.ShownTexts(),
              QStringList{QStringLiteral(
                  "Сохранить отсканированный отпечаток как образец для персоны <Петров Петр "
                  "Петрович>?")});
    // This number ties the sample together: it is the key in PICTURES, the text in PIC_PATH, the
    // BTP_PIC_NO of the template and the argument that yields the picture's file name.
    const qint64 pic = Form->CurrentPicNo();
    ASSERT_GT(pic, 0);
    EXPECT_EQ(
        Number("select PIC_PER_NO from PICTURES where PIC_NO = :K and PIC_TYPE = 1", {{"K", pic}}),
        20);
    EXPECT_EQ(Str("select PIC_PATH from PICTURES where PIC_NO = :K", {{"K", pic}}),
              QString::number(pic));
    TQuery q(Db());
    q.SetSql("select BTP_DATA from BIOTEMPLATES where BTP_PIC_NO = :K");
    q.SetParam("K", pic);
    q.Open();
    EXPECT_EQ(q.FieldByName("BTP_DATA").AsBytes(), PrintA);
    EXPECT_TRUE(QFile::exists(SamplePictureFile(Form->Data().Folder(), pic)));
    EXPECT_FALSE(Form->SampleImageL->pixmap().isNull());
    EXPECT_EQ(Form->SamplesL->text(), QStringLiteral("Шаблоны - 1"));
}

TEST_P(BiosForm, AFailedStoreLeavesNoRowAndNoFile)
{
    // The fingerprints folder cannot be made: a file stands in its place.
    QFile blocker(Folder.path() + QStringLiteral("/prints"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // A sample is rows in two tables plus a file, so when the file can't be written the rows must
    // not remain either.
    EXPECT_THROW(Enrolled(20, PrintA), std::runtime_error);
    EXPECT_EQ(Count("select count(*) from PICTURES"), 0);
    EXPECT_EQ(Count("select count(*) from BIOTEMPLATES"), 0);
    // The failure must also end the transaction, or later writes on this connection would run
    // inside it.
    EXPECT_FALSE(Db()->InTransaction());
}

TEST_P(BiosForm, DeletingASampleWhoseFilesAreGoneStillDeletesItsRow)
{
    const qint64 pic = Enrolled(20, PrintA);
    // Only the file is removed; the rows remain, so the deletion meets the missing file and must
    // still go on to the tables.
    ASSERT_TRUE(QFile::remove(SamplePictureFile(Form->Data().Folder(), pic)));
    Form->PageC->setCurrentIndex(1);
    Form->PersonsG->setCurrentCell(1, 0);
    // Selecting the person also makes his sample the current one, which is what the delete button
    // works on.
    ASSERT_EQ(Form->CurrentPicNo(), pic);
    Dialogs.QueueAnswer(QMessageBox::Yes);
    Form->DeleteSampleBtn->click();
    EXPECT_EQ(Dialogs.ShownTexts(),
              QStringList{QStringLiteral("Удалить образец отпечатка <%1>?").arg(pic)});
    EXPECT_EQ(Count("select count(*) from PICTURES"), 0);
    EXPECT_EQ(Count("select count(*) from BIOTEMPLATES"), 0);
    EXPECT_EQ(Form->SamplesG->rowCount(), 0);
}

TEST_P(BiosForm, SamplesNeedTheirRight)
{
    const qint64 pic = Enrolled(20, PrintA);
    // Dropped only after the first sample is stored, since enrolling needs the right as well.
    IsAdmin = false;
    EXPECT_THROW(Enrolled(21, PrintB), std::runtime_error);
    EXPECT_THROW(Form->Data().DeleteSample(pic), std::runtime_error);
    EXPECT_EQ(Count("select count(*) from PICTURES"), 1);
    EXPECT_EQ(Count("select count(*) from BIOTEMPLATES"), 1);

    // Grants this single right and no other, showing that it is enough without being an
    // administrator.
    SetUserFunctionChecker([](int f) { return f == BioSamplesRight; });
    EXPECT_NO_THROW(Form->Data().DeleteSample(pic));
    EXPECT_EQ(Count("select count(*) from PICTURES"), 0);
}

TEST_P(BiosForm, PersonsSearchBindsItsText)
{
    Form->PageC->setCurrentIndex(1);
    // Despite its name, the lambda collects column 4, the person numbers that Ids is compared
    // with.
    const auto names = [this] {
        QStringList out;
        for (int r = 0; r < Form->PersonsG->rowCount(); ++r)
            out << Form->PersonsG->item(r, 4)->text();
        return out;
    };
    struct TCase
    {
        int Type;
        const char* Text;
        QStringList Ids;
    };
    // The list 22, 20, 21 is the unfiltered staff. Type 0 finds "Петров" from "пет" whatever the
    // case, and takes "%" literally, so it finds nobody instead of everybody. Type 1 wants a
    // number: "21" finds one person, while "abc" or an empty text sets no filter. Type 4 ignores
    // the text.
    const TCase cases[] = {
        {0, "пет", {"20"}},
        {0, "%", {}},
        {1, "21", {"21"}},
        {1, "abc", {"22", "20", "21"}},
        {1, "", {"22", "20", "21"}},
        {2, "t21", {"21"}},
        {3, "5", {"22"}},
        {4, "пет", {"22", "20", "21"}},
    };
    for (const TCase& c : cases) {
        Form->SearchTypeCB->setCurrentIndex(c.Type);
        Form->SearchE->setText(QString::fromUtf8(c.Text));
        // No button is pressed: changing the type or the text must refill the list by itself.
        EXPECT_EQ(names(), c.Ids) << c.Type << ' ' << c.Text;
    }
}

// Supplies the engine parameters, without which the TEST_P cases above would have nothing to run
// with.
KV_INSTANTIATE_ENGINES(BiosForm);
