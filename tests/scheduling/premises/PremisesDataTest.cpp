/*
 * Runs the premises data functions on the fixture's small tree of floors, rooms and places, and
 * reads the tables back with SQL to see what was really written. Each database test changes that
 * tree as its case needs, calls a function, then compares both the returned value and the stored
 * rows, so a refusal counts only if the rows are untouched. The two tests at the end work on
 * temporary folders instead and need no database. They check how a stored plan name becomes a path
 * and how a chosen file gets into the plans folder.
 */
#include "PremisesFixture.h"

#include "scheduling/premises/PremisesData.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Adds nothing to the fixture; it gives these tests a suite name of their own, which the engine
// instantiation further down refers to.
class PremisesDataTest : public TPremisesTest
{
};

// Adds one referring row at a time to room 11 and tries to delete the room, so a refusal can come
// only from the column under test.
TEST_P(PremisesDataTest, DeleteIsRefusedByEveryReferringColumn)
{
    struct TCase
    {
        // Insert creates the reference, Message is the text the refusal must contain for it.
        const char* Insert;
        const char* Message;
    };
    // VISITS is listed twice because either of two columns can point at a room. ORDSTF, NOTES and
    // ORDERS are expected under their table names, the others under a Russian caption.
    const TCase cases[] = {
        {"insert into PERSONS (PER_NO, PER_CAB_NO) values (1, 11)", "ПЕРСОНА"},
        {"insert into JOBS (JOB_NO, JOB_CAB_NO) values (1, 11)", "УСЛУГА"},
        {"insert into VISITS (VIS_NO, VIS_CAB_NO) values (1, 11)", "КОНТАКТЫ"},
        {"insert into VISITS (VIS_NO, VIS_CAC_NO) values (1, 11)", "КОНТАКТЫ"},
        {"insert into RECEPTIONS (RCP_NO, RCP_CAC_NO) values (1, 11)", "РАСПИСАНИЕ"},
        {"insert into CABINETS (CAB_NO, CAB_CAB_NO, CAB_LEVEL) values (3, 11, 2)",
         "ПОМЕЩЕНИЯ или КОМНАТЫ"},
        {"insert into ORDSTF (OSF_NO, OSF_CAB_NO) values (1, 11)", "ORDSTF"},
        {"insert into NOTES (NOTE_NO, NOTE_CAB_NO) values (1, 11)", "NOTES"},
        {"insert into ORDERS (ORD_NO, ORD_PLA_NO) values (1, 11)", "ORDERS"},
    };
    // This link stays through the whole loop. It is no ground for refusal, since the last delete
    // succeeds with it in place.
    Exec("insert into DIVCAB (DCA_DIV_NO, DCA_CAB_NO) values (501, 11)");
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Insert);
        Exec(c.Insert);
        QString refusal;
        EXPECT_FALSE(DeleteRoom(Db(), 11, &refusal));
        EXPECT_TRUE(refusal.contains(QString::fromUtf8(c.Message))) << refusal.toStdString();
        // The room and its division link must both survive; a delete that removed the links before
        // meeting the reference would fail here.
        EXPECT_EQ(Count("select count(*) from CABINETS where CAB_NO = 11"), 1);
        EXPECT_EQ(Count("select count(*) from DIVCAB where DCA_CAB_NO = 11"), 1);
        // The reference goes again; the next case adds its own.
        for (const char* t :
             {"PERSONS", "JOBS", "VISITS", "RECEPTIONS", "ORDSTF", "NOTES", "ORDERS"})
            Exec(QStringLiteral("delete from %1").arg(QLatin1String(t)).toUtf8().constData());
        // The child place goes by key, because CABINETS also holds the fixture's tree and cannot
        // be emptied like the other tables.
        Exec("delete from CABINETS where CAB_NO = 3");
    }
    // Nine refused deletes must not leave a transaction open for the caller.
    EXPECT_FALSE(Db()->InTransaction());
    // A floor that still has rooms is refused with the window's own message.
    QString refusal;
    EXPECT_FALSE(DeleteRoom(Db(), 1, &refusal));
    EXPECT_EQ(
        refusal,
        QStringLiteral("Удаление невозможно. На указанную запись ссылаются ПОМЕЩЕНИЯ или КОМНАТЫ"));
    // Nothing refers any more: the room and its division links go together.
    EXPECT_TRUE(DeleteRoom(Db(), 11, &refusal));
    EXPECT_EQ(Count("select count(*) from CABINETS where CAB_NO = 11"), 0);
    // The whole table is counted: the link of division 501 to room 11 was its one row.
    EXPECT_EQ(Count("select count(*) from DIVCAB"), 0);
}

TEST_P(PremisesDataTest, ReadOnlyRightRefusesEveryWrite)
{
    GrantRights({PremisesReadOnlyRight});
    // The std::function<void()> type drops the different return values, so one loop can run all
    // seven calls.
    const std::function<void()> writes[] = {
        [&] { DeleteRoom(Db(), 11, nullptr); },
        [&] { AttachRoomToDivision(Db(), 501, 10); },
        [&] { DetachRoomFromDivision(Db(), 501, 10); },
        [&] { PasteRoom(Db(), 10, 2); },
        [&] { ImportRooms(Db(), {"Новый"}, {"5"}, {}, 1, nullptr); },
        [&] { ImportEquipment(Db(), {"Стол"}, {"1"}, 0, 10); },
        [&] { ImportNotes(Db(), {"Заметка"}, 10); },
    };
    for (const auto& write : writes)
        EXPECT_THROW(write(), EPremisesReadOnly);
    // Five is the fixture's own count: two floors, two rooms and one place.
    EXPECT_EQ(Count("select count(*) from CABINETS"), 5);
    // Counts cannot be negative, so a sum of 0 proves that each of the three tables is empty.
    EXPECT_EQ(Count("select count(*) from DIVCAB") + Count("select count(*) from STUFF") +
                  Count("select count(*) from NOTES"),
              0);
}

// Attaching returns true only when it adds a link. The pair 501 and 10 succeeds once, while 500
// and 10 is another pair and succeeds too.
TEST_P(PremisesDataTest, DivisionLinksAreOnePerPair)
{
    EXPECT_TRUE(AttachRoomToDivision(Db(), 501, 10));
    EXPECT_FALSE(AttachRoomToDivision(Db(), 501, 10));
    EXPECT_TRUE(AttachRoomToDivision(Db(), 500, 10));
    EXPECT_EQ(Count("select count(*) from DIVCAB where DCA_CAB_NO = 10"), 2);
    DetachRoomFromDivision(Db(), 501, 10);
    // Count serves here to read a value: one row is left after the detach, and its division must
    // be 500.
    EXPECT_EQ(Count("select DCA_DIV_NO from DIVCAB where DCA_CAB_NO = 10"), 500);
}

TEST_P(PremisesDataTest, PastedRoomIsNamedAfterTheCopiedOneAndKeepsItsPlaces)
{
    // Gives the source room a division, which the copy must take over, and notes, which it must
    // not.
    Exec("update CABINETS set CAB_DIV_NO = 501, CAB_NOTES = 'окна' where CAB_NO = 10");
    const double copy = PasteRoom(Db(), 10, 2);
    // A key of 0 means that nothing was pasted; the queries below all depend on this key, so the
    // test stops here.
    ASSERT_NE(copy, 0);
    EXPECT_EQ(Str("select CAB_NAME from CABINETS where CAB_NO = :N", {{"N", copy}}),
              QStringLiteral("Копия Кабинет 101"));
    EXPECT_EQ(Str("select CAB_CODE from CABINETS where CAB_NO = :N", {{"N", copy}}),
              QStringLiteral("101"));
    // Packs three columns into one number: parent 2, level 1 times 1000 and division 501 times
    // 10000 make 5011002.
    EXPECT_EQ(Number("select CAB_CAB_NO + 1000 * CAB_LEVEL + 10000 * CAB_DIV_NO from CABINETS "
                     "where CAB_NO = :N",
                     {{"N", copy}}),
              2 + 1000 + 10000 * 501);
    EXPECT_EQ(Number("select CAB_COLOR from CABINETS where CAB_NO = :N", {{"N", copy}}), 255);
    // Neither the plan binding nor the descriptions are copied.
    EXPECT_EQ(Count("select count(*) from CABINETS where CAB_NO = :N and CAB_FLEX_ID is null and "
                    "CAB_NOTES is null",
                    {{"N", copy}}),
              1);
    // The place under room 10 is copied along with it and keeps its name; only the room gets the
    // prefix.
    EXPECT_EQ(Str("select CAB_NAME from CABINETS where CAB_CAB_NO = :N", {{"N", copy}}),
              QStringLiteral("Кресло"));
}

// A letter is normally joined straight to the number, but a digit or "Д" is set off by a dot.
// Spaces round the number are dropped, and an empty letter adds no dot.
TEST_P(PremisesDataTest, ImportedRoomCodes)
{
    struct TCase
    {
        const char *Number, *Letter, *Code;
    };
    for (const TCase& c : {TCase{"12", "Б", "12Б"}, TCase{"12", "1", "12.1"},
                           TCase{" 12 ", "", "12"}, TCase{"7", "Д", "7.Д"}})
        EXPECT_EQ(ImportRoomCode(QString::fromUtf8(c.Number), QString::fromUtf8(c.Letter)),
                  QString::fromUtf8(c.Code));
}

TEST_P(PremisesDataTest, RoomImportAsksForExistingNamesAndWritesUnderTheFloor)
{
    // The lists differ in length: three names, four codes, two letters. The longest sets the
    // number of lines, and a missing cell counts as empty, so the last line is still written with
    // code "4". The callback is asked only about names already present; here 1 adds the room and 2
    // skips it.
    QStringList asked;
    const TImportReport report =
        ImportRooms(Db(), {"Кабинет 101", "Холл", "Холл"}, {"1", "2", "3", "4"}, {"", "Б"}, 2,
                    [&](const QString& name) {
                        asked << name;
                        return name == QStringLiteral("Холл") ? 1 : 2;
                    });
    // "Кабинет 101" exists and is skipped, the second "Холл" is asked about and added, the fourth
    // line has no name.
    EXPECT_EQ(asked, (QStringList{"Кабинет 101", "Холл"}));
    EXPECT_EQ(report.Processed, 4);
    EXPECT_EQ(report.Written, 3);
    EXPECT_EQ(report.Skipped.size(), 1);
    EXPECT_EQ(StatementColumn(Db(),
                              "select CAB_CODE from CABINETS where CAB_CAB_NO = 2 and CAB_LEVEL "
                              "= 1 order by CAB_CODE",
                              {}, "CAB_CODE"),
              (QStringList{"2Б", "3", "4"}));
    EXPECT_TRUE(ImportReportText(report).startsWith(QStringLiteral("Обработано 4 записей")));
}

TEST_P(PremisesDataTest, EquipmentImportCreatesAMaterialOnceAndRefusesNonNumbers)
{
    Exec("insert into STFLISTS (SLI_NO, SLI_SLI_NO, SLI_NAME) values (70, 0, 'Мебель')");
    // The quantity "1,5" is read with a decimal comma, while "много" is no number, so its line is
    // skipped and named in the report.
    const TImportReport report = ImportEquipment(
        Db(), {"Стол письменный", "Стол письменный", "Стул"}, {"2", "1,5", "много"}, 70, 10);
    EXPECT_EQ(report.Processed, 3);
    EXPECT_EQ(report.Written, 2);
    ASSERT_EQ(report.Skipped.size(), 1);
    EXPECT_TRUE(report.Skipped.first().contains(QStringLiteral("много")));
    // The repeated name reuses its material, and the skipped line leaves none behind: "Стул" is
    // not created.
    EXPECT_EQ(Count("select count(*) from STUFF"), 1);
    EXPECT_EQ(Count("select count(*) from STFLIS where SIL_SLI_NO = 70"), 1);
    EXPECT_EQ(Number("select sum(OSF_STF_GIV) from ORDSTF where OSF_CAB_NO = 10 and OSF_WAR_NO = "
                     "100"),
              3.5);
    // Lines with the same material are not merged: quantities 2 and 1.5 stay two rows with the sum
    // 3.5.
    EXPECT_EQ(Count("select count(*) from ORDSTF"), 2);
}

TEST_P(PremisesDataTest, NotesImportWritesOneNotePerLine)
{
    // The second note has spaces at both ends, which the stored text must lose.
    const TImportReport report = ImportNotes(Db(), {"Покрашены стены", " Сменить лампу "}, 10);
    EXPECT_EQ(report.Written, 2);
    EXPECT_EQ(StatementColumn(Db(),
                              "select NOTE_NOTE from NOTES where NOTE_CAB_NO = 10 order by "
                              "NOTE_NOTE",
                              {}, "NOTE_NOTE"),
              (QStringList{"Покрашены стены", "Сменить лампу"}));
}

TEST_P(PremisesDataTest, NewRowsTakeTheirParentFromTheLevel)
{
    struct TCase
    {
        int Level;
        double Parent;
    };
    // With floor 1 and room 10 current, a new floor gets -1, the parent value of the fixture's
    // floors, a room gets floor 1 and a place gets room 10.
    for (const TCase& c : {TCase{FloorLevel, -1}, TCase{RoomLevel, 1}, TCase{PlaceLevel, 10}}) {
        const TNewRoomPreset p = NewRoomPreset(c.Level, 1, 10);
        EXPECT_EQ(p.Level, c.Level);
        EXPECT_EQ(p.Parent, c.Parent);
    }
}

// TEST_P bodies run only for the parameters a suite is instantiated with, so the database tests
// above depend on this line.
KV_INSTANTIATE_ENGINES(PremisesDataTest);

TEST(PlanFilesTest, StoredNamesStayInsideThePlansFolder)
{
    QTemporaryDir dir;
    const QString root = QDir::cleanPath(dir.path());
    struct TCase
    {
        const char *Name, *Path;
    };
    // An ".fxd" name leads to the ".svg" beside it, a backslash becomes a slash, and the extension
    // matches in either case but is kept as written. In "sub/../../x.jpg" the first ".." returns
    // to the root and the second leaves it, so the answer is empty.
    const TCase cases[] = {
        {"plan.svg", "/plan.svg"},
        {"fasad.fxd", "/fasad.svg"},
        {"sub\\room.PNG", "/sub/room.PNG"},
        {"../plan.svg", ""},
        {"/etc/plan.svg", ""},
        {"sub/../../x.jpg", ""},
        {"run.sh", ""},
        {"", ""},
    };
    for (const TCase& c : cases) {
        // An empty Path expects an empty answer, not the bare root. QString compares null and
        // empty as equal, so either passes.
        const QString expected = *c.Path ? root + QString::fromUtf8(c.Path) : QString();
        EXPECT_EQ(PlanFilePath(dir.path() + u'/', QString::fromUtf8(c.Name)), expected) << c.Name;
    }
}

TEST(PlanFilesTest, AFileChosenElsewhereIsCopiedIn)
{
    QTemporaryDir plans, elsewhere;
    // A failed ASSERT leaves only this lambda, not the test that calls it.
    auto touch = [](const QString& path) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    };
    touch(elsewhere.filePath("room.jpg"));
    // The same name exists in both folders, so the copy made below has to find another one.
    touch(plans.filePath("room.jpg"));
    touch(elsewhere.filePath("tool.sh"));
    // A file already inside the folder is not copied; its own name comes back.
    EXPECT_EQ(AdoptPlanFile(plans.path(), plans.filePath("room.jpg")), QStringLiteral("room.jpg"));
    // A file of the same name in the folder is kept.
    EXPECT_EQ(AdoptPlanFile(plans.path(), elsewhere.filePath("room.jpg")),
              QStringLiteral("room_1.jpg"));
    EXPECT_TRUE(QFile::exists(plans.filePath("room_1.jpg")));
    QString error;
    // A refused file type gives an empty name and an error text, and nothing reaches the folder.
    EXPECT_TRUE(AdoptPlanFile(plans.path(), elsewhere.filePath("tool.sh"), &error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(QFile::exists(plans.filePath("tool.sh")));
}
