/*
 * Exercises the file storage against both the database and the disk: filtered lists, name search
 * through a text index, registration and classification of files, export, scans, attachments and
 * opening outside the program. Tests add rows with AddFile, put real files into the fixture's
 * documents folder where a case needs them, and check tables and folders afterwards. Rows of type
 * DATA are read from FIL_DATA and rows of type FILE from the documents folder, a difference
 * several cases lean on. Answers to dialogs are queued before the call that asks.
 */
#include "CardsFixture.h"
#include "OrphanRows.h"

#include "core/db/OwnIndexes.h"
#include "core/lib/Zip.h"
#include "core/report/PrintLib.h"
#include "records/storage/FilsData.h"
#include "schema/ProgramIndexes.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QUrl>

namespace {

class FilsDataTest : public TCardsTest
{
protected:
    // Runs the statement that FilsListSql builds, with its own parameters, and returns one name
    // per row in the order of the query. A file with two links is therefore listed twice.
    QStringList Listed(const TFilsFilter& filter)
    {
        const TSqlText t = FilsListSql(filter);
        QStringList names;
        TQuery q(Db());
        q.SetSql(t.Sql);
        for (auto it = t.Params.begin(); it != t.Params.end(); ++it)
            q.SetParam(it.key(), it.value());
        for (q.Open(); !q.Eof(); q.Next())
            names << q.FieldByName(QStringLiteral("FIL_NAME_SHORT")).AsString();
        return names;
    }
    // Replaces a file that is already there. The data is on disk when the helper returns, because
    // QFile closes as it goes out of scope.
    static void WriteFile(const QString& path, const QByteArray& data)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
};

TEST_P(FilsDataTest, FiltersAreBoundAndThePeriodTakesItsWholeEndDay)
{
    AddFile(300, "scan 100%.pdf", "DATA");
    BreaksInvariant(TInvariant::Parents, "the file's links name records 50 and 51, which the "
                                         "fixture never made: only the files' list is read");
    AddFile(301, "o'brien.pdf", "DATA", 50);
    Exec("insert into FILINN (FIN_FIL_NO, FIN_TAB_NO, FIN_TAB_KEY) values (301, 51, 'NOTE')");
    // AddFile stores .PDF for every file; the other extension is needed by the type filter at the
    // end.
    Exec("update FILES set FIL_EXT = '.RTF' where FIL_NO = 301");
    TFilsFilter f;
    EXPECT_EQ(Listed(f).size(), 3); // one row per link, one for the file without any

    // The files are dated 5 January, 10:00: a period that ends on the 5th takes them, one that
    // ends on the 4th does not.
    f.ByPeriod = true;
    f.From = QDate(2026, 1, 1);
    f.To = QDate(2026, 1, 5);
    EXPECT_EQ(Listed(f).size(), 3);
    f.To = QDate(2026, 1, 4);
    EXPECT_TRUE(Listed(f).isEmpty());
    // The default period (a week to today) takes a file of today at 10:00, and not one of the
    // next day's midnight.
    Exec("update FILES set FIL_DATE = :D where FIL_NO = 300",
         {{QStringLiteral("D"), QDateTime(QDate::currentDate(), QTime(10, 0))}});
    Exec("update FILES set FIL_DATE = :D where FIL_NO = 301",
         {{QStringLiteral("D"), QDateTime(QDate::currentDate().addDays(1), QTime(0, 0))}});
    f.From = QDate::currentDate().addDays(-7);
    f.To = QDate::currentDate();
    // File 301 is dated tomorrow at midnight, so both of its rows are gone and only file 300 is
    // left.
    EXPECT_EQ(Listed(f), QStringList{QStringLiteral("scan 100%.pdf")});
    f.ByPeriod = false;

    f.ByName = true;
    f.Name = QStringLiteral("100%");
    EXPECT_EQ(Listed(f), QStringList{QStringLiteral("scan 100%.pdf")});
    // Case does not matter and the apostrophe is plain text. The two rows are the two links of
    // file 301.
    f.Name = QStringLiteral("O'BRIEN");
    EXPECT_EQ(Listed(f).size(), 2);
    // As a wildcard the sign would bring all three rows; taken literally it finds the one name
    // that holds it.
    f.Name = QStringLiteral("%");
    EXPECT_EQ(Listed(f), QStringList{QStringLiteral("scan 100%.pdf")});
    f.ByName = false;

    f.ById = true;
    f.IdText = QStringLiteral("300");
    EXPECT_EQ(Listed(f), QStringList{QStringLiteral("scan 100%.pdf")});
    f.IdText = QStringLiteral("300 or 1=1");
    EXPECT_TRUE(Listed(f).isEmpty()); // not an integer: nothing is listed
    f.IdText = QString();
    EXPECT_EQ(Listed(f).size(), 3); // empty: no condition
    f.ById = false;

    f.ByType = true;
    f.Type = QStringLiteral(".RTF");
    EXPECT_EQ(Listed(f).size(), 2);
    // The mask for all files lifts the condition although ByType is still set.
    f.Type = QStringLiteral("*.*");
    EXPECT_EQ(Listed(f).size(), 3);
}

TEST_P(FilsDataTest, NameSearchFindsTheSamePathsThroughTheTextIndex)
{
    // Files stored before the index is made are filled into it; later ones reach it through the
    // triggers.
    AddFile(300, "Иванов Пётр.pdf", "DATA");
    AddFile(301, "ЁЛКА_отчёт.pdf", "DATA");
    AddFile(302, "scan 100%.pdf", "DATA");
    // Files 300 to 302 are there before the index and 303 and 304 come after it, so both ways into
    // it are covered by the searches below.
    ASSERT_TRUE(AddProgramIndexes(*Db()).isEmpty());
    AddFile(303, "o'brien \"x\".pdf", "DATA");
    AddFile(304, "Сидорова анна.rtf", "DATA");
    const bool sqlite = Db()->Engine() == TEngine::SQLite;
    // Only SQLite has the text index. The other engines must return the same names by reading the
    // paths, hence one table of cases for all.
    EXPECT_EQ(FilesSearchIndexed(Db()), sqlite);

    TFilsFilter f;
    f.ByName = true;
    struct TCase
    {
        // The text is compared with the long path, D:/Archive/ and the name, and not with the
        // short name. That is why a text with the folder and one more letter finds a file.
        const char* Name;
        QStringList Found;
    } cases[] = {
        {"иванов", {"Иванов Пётр.pdf"}},
        {"ПЁТР", {"Иванов Пётр.pdf"}},
        {"петр", {}}, // Ё is not Е
        {"ёлка_", {"ЁЛКА_отчёт.pdf"}},
        {"лка_о", {"ЁЛКА_отчёт.pdf"}},
        {"100%", {"scan 100%.pdf"}},
        {"O'B", {"o'brien \"x\".pdf"}},
        {"\"X\"", {"o'brien \"x\".pdf"}},
        {"  Анна ", {"Сидорова анна.rtf"}},
        {"d:/archive/с", {"Сидорова анна.rtf"}},
        {"нет такого", {}},
        // One or two characters: no trigram holds them, the paths are read one by one.
        {"ан", {"Иванов Пётр.pdf", "Сидорова анна.rtf"}},
        {"ё", {"Иванов Пётр.pdf", "ЁЛКА_отчёт.pdf"}},
        {"%", {"scan 100%.pdf"}},
    };
    for (const TCase& c : cases) {
        f.Name = QString::fromUtf8(c.Name);
        EXPECT_EQ(Listed(f), c.Found) << c.Name;
        // On SQLite the index names the candidates of three characters and more.
        EXPECT_EQ(FilsListSql(f).Sql.contains(QLatin1String("FIL_SEARCH")),
                  sqlite && f.Name.trimmed().size() >= 3)
            << c.Name;
    }

    // Within a period the index serves only a text that fewer paths hold than the period has
    // files.
    f.ByPeriod = true;
    f.From = QDate(2026, 1, 5);
    f.To = QDate(2026, 1, 6);
    // One path of the five in the period holds the text, so the index is worth using.
    f.Name = QStringLiteral("иванов");
    EXPECT_EQ(Listed(f), QStringList{QStringLiteral("Иванов Пётр.pdf")});
    EXPECT_EQ(FilsListSql(f).Sql.contains(QLatin1String("FIL_SEARCH")), sqlite);
    // All five paths hold this text, which is not fewer than the period's five files, so the paths
    // are read instead.
    f.Name = QStringLiteral("archive/");
    EXPECT_EQ(Listed(f).size(), 5);
    EXPECT_FALSE(FilsListSql(f).Sql.contains(QLatin1String("FIL_SEARCH")));
    f.ByPeriod = false;

    // A changed path, a deleted file and a new one are searched as they are now.
    Exec("update FILES set FIL_NAME_LONG = 'E:/Новое/Петров.pdf' where FIL_NO = 300");
    Exec("delete from FILES where FIL_NO = 301");
    AddFile(305, "Ёлка-2.pdf", "FILE");
    // Only the long path of file 300 was changed. Its old name is no longer found, while a search
    // by the new path still lists it under the unchanged short name.
    f.Name = QStringLiteral("Иванов");
    EXPECT_TRUE(Listed(f).isEmpty());
    f.Name = QStringLiteral("новое/пет");
    EXPECT_EQ(Listed(f), QStringList{QStringLiteral("Иванов Пётр.pdf")});
    f.Name = QStringLiteral("ЁЛКА");
    EXPECT_EQ(Listed(f), QStringList{QStringLiteral("Ёлка-2.pdf")});
    if (sqlite) {
        // The program's UPPER writes "ß" as "SS": the index holds the paths as the search
        // compares them.
        Exec("update FILES set FIL_NAME_LONG = 'D:/Straße/a.pdf' where FIL_NO = 302");
        // The upper-case forms of the search text and of the stored path are both STRASSE.
        f.Name = QStringLiteral("strasse");
        EXPECT_EQ(Listed(f), QStringList{QStringLiteral("scan 100%.pdf")});
        EXPECT_TRUE(FilsListSql(f).Sql.contains(QLatin1String("FIL_SEARCH")));
        // Without one of its triggers the table would miss what changed since: the search then
        // reads the paths (the same rows), and the schema's upkeep builds the table again.
        Exec("drop trigger FIL_SEARCH_AI");
        // The trigger was dropped by plain SQL, so what the program remembers about its indexes is
        // cleared before it is asked again.
        ForgetOwnIndexes(*Db());
        EXPECT_FALSE(FilesSearchIndexed(Db()));
        EXPECT_FALSE(FilsListSql(f).Sql.contains(QLatin1String("FIL_SEARCH")));
        AddFile(306, "Straße-2.pdf", "FILE"); // not in the table: its trigger is gone
        QStringList found = Listed(f);
        // Sorting frees the comparison from the order of the rows; the capital S comes before the
        // small one.
        found.sort();
        EXPECT_EQ(found,
                  (QStringList{QStringLiteral("Straße-2.pdf"), QStringLiteral("scan 100%.pdf")}));
        ASSERT_TRUE(AddProgramIndexes(*Db()).isEmpty());
        EXPECT_TRUE(FilesSearchIndexed(Db()));
        EXPECT_EQ(Count("select count(*) from sqlite_master where name = 'FIL_SEARCH_AI'"), 1);
        // Six files are left by now: 301 was deleted, and 306, added while the trigger was
        // missing, must be in the rebuilt table too.
        EXPECT_EQ(Count("select count(*) from FIL_SEARCH"), Count("select count(*) from FILES"));
    }
}

TEST_P(FilsDataTest, RegistrationMakesOneRecordPerFile)
{
    AddFile(300, "scan1.pdf", "DATA");
    EXPECT_TRUE(RegisterFileAsNote(300));
    // The second call finds the file registered and returns false; the counts below show that it
    // added neither a record nor a link.
    EXPECT_FALSE(RegisterFileAsNote(300));
    EXPECT_EQ(Count("select count(*) from NOTES where NOTE_TYPE = 'F'"), 1);
    EXPECT_EQ(Str("select NOTE_TITLE from NOTES where NOTE_TYPE = 'F'"),
              QStringLiteral("scan1.pdf"));
    EXPECT_EQ(Str("select NOTE_NOTE from NOTES where NOTE_TYPE = 'F'"),
              QStringLiteral("Автоматическая регистрация из FILES"));
    EXPECT_EQ(Number("select NOTE_VIEW from NOTES where NOTE_TYPE = 'F'"), 4);
    EXPECT_EQ(Count("select count(*) from FILINN where FIN_FIL_NO = 300 and FIN_TAB_KEY = "
                    "'NOTE'"),
              1);
}

TEST_P(FilsDataTest, ClassificationByFolderLevels)
{
    TScriptedDialogs dialogs;
    AddFile(300, "scan1.pdf", "DATA");
    ASSERT_TRUE(RegisterFileAsNote(300));
    TClassifyParams p;
    // Levels count the parts of the path from 1, with the drive as the first: in
    // D:\1234567Football\Smith\scan1.pdf level 2 is 1234567Football and level 3 is Smith. The kind
    // is read from its 8th character on, which gives Football.
    p.PersonLevel = QStringLiteral("3");
    p.KindLevel = QStringLiteral("2");
    p.KindPosition = QStringLiteral("8");
    // Test mode is off because the checks read the changes back from the database.
    p.TestMode = false;
    TClassifyResult r;

    // Nobody of that name: a new client.
    ASSERT_TRUE(
        ClassifyStoredFile(300, QStringLiteral("D:\\1234567Football\\Smith\\scan1.pdf"), p, {}, r));
    EXPECT_EQ(r.Person, QStringLiteral("Smith"));
    EXPECT_EQ(r.Kind, QStringLiteral("Football"));
    EXPECT_TRUE(r.NewPerson);
    EXPECT_EQ(Str("select PER_CLIENT from PERSONS where PER_LAS_NAME = 'Smith'"),
              QStringLiteral("Пациент"));
    EXPECT_EQ(Number("select NOTE_PER_NO from NOTES where NOTE_TYPE = 'F'"), r.PerNo);

    // One namesake: taken. Two: the chooser decides (0 asks for a new client).
    ASSERT_TRUE(
        ClassifyStoredFile(300, QStringLiteral("D:\\1234567Football\\smith\\x.pdf"), p, {}, r));
    // The folder is written in small letters here and still matches the client made above. With a
    // single namesake the empty chooser is enough.
    EXPECT_FALSE(r.NewPerson);
    Exec("insert into PERSONS (PER_NO, PER_FULL_NAME, PER_LAS_NAME) values (77, 'Smith J', "
         "'Smith')");
    QString asked;
    // Two clients now share the name, so the chooser is called with it and its answer, 77, becomes
    // the client of the record. The folder K is shorter than the kind's position, which does not
    // stop the classification.
    ASSERT_TRUE(ClassifyStoredFile(
        300, QStringLiteral("D:\\K\\Smith\\x.pdf"), p,
        [&](const QString& name) {
            asked = name;
            return 77.0;
        },
        r));
    EXPECT_EQ(asked, QStringLiteral("Smith"));
    EXPECT_EQ(Number("select NOTE_PER_NO from NOTES where NOTE_TYPE = 'F'"), 77);
    ASSERT_TRUE(ClassifyStoredFile(
        300, QStringLiteral("D:\\K\\Smith\\x.pdf"), p, [](const QString&) { return 0.0; }, r));
    EXPECT_TRUE(r.NewPerson);
    // The three are the client made first, number 77 and the one just made because the chooser
    // returned 0.
    EXPECT_EQ(Count("select count(*) from PERSONS where PER_LAS_NAME = 'Smith'"), 3);

    // Missing levels are said and nothing is done; a level that is no integer stops.
    p.KindLevel = QString();
    // A level left empty is no failure: the call returns true, sets Skipped and tells the user. A
    // level that is not a number returns false and fills in the error text.
    ASSERT_TRUE(ClassifyStoredFile(300, QStringLiteral("D:\\K\\Smith\\x.pdf"), p, {}, r));
    EXPECT_TRUE(r.Skipped);
    EXPECT_TRUE(dialogs.ShownTexts().last().contains(QStringLiteral("Уровень вида не задан")));
    p.KindLevel = QStringLiteral("два");
    QString error;
    EXPECT_FALSE(ClassifyStoredFile(300, QStringLiteral("D:\\K\\Smith\\x.pdf"), p, {}, r, &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST_P(FilsDataTest, ExportWritesBaseNamesAndAsksBeforeOverwriting)
{
    TScriptedDialogs dialogs;
    // The stored name has folders in it; the export must drop them and write evil.pdf straight
    // into the target.
    AddFile(300, "../../evil.pdf", "DATA");
    ExecSqlText(QStringLiteral("update FILES set FIL_DATA = :D where FIL_NO = 300"),
                {{QStringLiteral("D"), QByteArray("%PDF-1 data")}});
    AddFile(301, "registered.pdf", "FILE");
    // Nothing is written to the documents folder under this name, so the file ends up among the
    // skipped ones.
    AddFile(302, "missing.pdf", "FILE");
    WriteFile(DocsPath(QStringLiteral("registered.pdf")), "registered bytes");
    QTemporaryDir target;
    TExportReport r = ExportStoredFiles({300, 301, 302}, target.path());
    EXPECT_EQ(r.Written.size(), 2);
    EXPECT_TRUE(QFileInfo::exists(target.filePath(QStringLiteral("evil.pdf"))));
    QFile copy(target.filePath(QStringLiteral("registered.pdf")));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), QByteArray("registered bytes"));
    ASSERT_EQ(r.Skipped.size(), 1);
    EXPECT_TRUE(r.Skipped[0].startsWith(QStringLiteral("missing.pdf")));

    // Again: No keeps the file that is there.
    WriteFile(target.filePath(QStringLiteral("evil.pdf")), "mine");
    dialogs.QueueAnswer(QMessageBox::No);
    r = ExportStoredFiles({300}, target.path());
    EXPECT_TRUE(r.Written.isEmpty());
    QFile kept(target.filePath(QStringLiteral("evil.pdf")));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("mine"));
}

TEST_P(FilsDataTest, ScanIsStoredAsAnArchiveAndReadBackPrivately)
{
    TScriptedDialogs dialogs;
    AddNote(50);
    QImage scan(40, 30, QImage::Format_RGB32);
    scan.fill(Qt::red);
    // Receives the path of the archive, which is needed below to read the picture back.
    QString archive;
    QStringList steps;
    const double key =
        StoreScan(scan, 50, &archive, [&steps](const QString& step) { steps << step; });
    ASSERT_NE(key, 0);
    // The stages the progress window shows, in order.
    EXPECT_EQ(steps,
              (QStringList{QStringLiteral("Сохранение файла..."), QStringLiteral("Сжатие файла..."),
                           QStringLiteral("Регистрация файла в базе данных...")}));
    EXPECT_TRUE(QFileInfo::exists(archive));
    // The picture is written under the file's number before it is packed; that intermediate copy
    // must be gone afterwards.
    EXPECT_FALSE(QFileInfo::exists(DocsPath(QString::number(qint64(key)) + ".bmp")));
    EXPECT_EQ(Str("select FIL_TYPE from FILES where FIL_NO = :No", {{"No", key}}),
              QStringLiteral("FIZI"));
    EXPECT_EQ(Str("select FIL_EXT from FILES where FIL_NO = :No", {{"No", key}}),
              QStringLiteral(".BMP"));
    EXPECT_EQ(Count("select count(*) from FILINN where FIN_FIL_NO = :No and FIN_TAB_NO = 50",
                    {{"No", key}}),
              1);
    const QImage back = LoadFiziPicture(archive, key);
    ASSERT_FALSE(back.isNull());
    EXPECT_EQ(back.size(), QSize(40, 30));
    // One pixel is compared as well as the size, since an empty picture of the right size would
    // pass otherwise.
    EXPECT_EQ(QColor(back.pixel(3, 3)), QColor(Qt::red));
    // Nothing is unpacked beside the archive.
    EXPECT_EQ(QDir(Docs.path()).entryList(QDir::Files), QStringList{QFileInfo(archive).fileName()});

    // A fixture archive whose entry has another name gives no picture; a missing one says so.
    const QString other = DocsPath(QStringLiteral("other.bmp"));
    ASSERT_TRUE(scan.save(other, "BMP"));
    const QString otherZip = DocsPath(QStringLiteral("900.zip"));
    // The packed picture itself is valid and only its entry name does not fit the number 900, so
    // the null result comes from the name.
    ASSERT_TRUE(ZipFilesAs(otherZip, {other}, {QStringLiteral("evil.bmp")}));
    QString error;
    EXPECT_TRUE(LoadFiziPicture(otherZip, 900, &error).isNull());
    EXPECT_TRUE(LoadFiziPicture(DocsPath(QStringLiteral("none.zip")), 901, &error).isNull());
    EXPECT_TRUE(error.contains(QStringLiteral("не найден")));
}

TEST_P(FilsDataTest, AFailedScanWriteRegistersNothing)
{
    TScriptedDialogs dialogs;
    AddNote(50);
    // On Linux no file can be created under /proc, not even by root, so the write fails whatever
    // rights the test runs with.
    Pre->DocsDir = QStringLiteral("/proc/forbidden/");
    QImage scan(10, 10, QImage::Format_RGB32);
    scan.fill(Qt::blue);
    EXPECT_EQ(StoreScan(scan, 50), 0);
    // The record 50 exists, so the folder is the only reason to fail. Neither the file's row nor
    // its link may stay behind, or the list would show a scan that has no archive.
    EXPECT_EQ(Count("select count(*) from FILES"), 0);
    EXPECT_EQ(Count("select count(*) from FILINN"), 0);
}

TEST_P(FilsDataTest, AttachmentsAskAboutANameStoredAlready)
{
    TScriptedDialogs dialogs;
    AddNote(50);
    // The file lies in the documents folder from the start, so an attachment that is only
    // registered can be read from there.
    const QString file = DocsPath(QStringLiteral("result.pdf"));
    WriteFile(file, "%PDF-1.4 test");
    // With true the content itself is kept in the database; with false, as below, only the name is
    // registered. No answer is queued, as the name is new.
    const double first = AddAttachment(50, file, true);
    ASSERT_NE(first, 0);
    EXPECT_EQ(StoredFileBytes(first), QByteArray("%PDF-1.4 test"));
    // The same name is asked about even though the new attachment would be stored in another way.
    // No returns 0 and adds no link; Yes makes a second file.
    dialogs.QueueAnswer(QMessageBox::No);
    EXPECT_EQ(AddAttachment(50, file, false), 0); // same name, not stored again
    EXPECT_EQ(Count("select count(*) from FILINN where FIN_TAB_NO = 50"), 1);
    dialogs.QueueAnswer(QMessageBox::Yes);
    const double second = AddAttachment(50, file, false);
    ASSERT_NE(second, 0);
    EXPECT_EQ(Str("select FIL_TYPE from FILES where FIL_NO = :No", {{"No", second}}),
              QStringLiteral("FILE"));
    EXPECT_EQ(StoredFileBytes(second), QByteArray("%PDF-1.4 test")); // read from the folder
}

TEST_P(FilsDataTest, ExternalOpenTakesTheDocumentsFolderOrATemporaryCopy)
{
    TScriptedDialogs dialogs;
    QList<QUrl> opened;
    // The opener is replaced by one that notes the address and reports success, so no outside
    // program starts.
    const TShellOpener previous = SetShellOpener([&](const QUrl& url) {
        opened << url;
        return true;
    });
    AddFile(300, "stored.pdf", "DATA");
    // The extension holds a slash, which must not spoil the name of the temporary copy.
    ExecSqlText(
        QStringLiteral("update FILES set FIL_DATA = :D, FIL_EXT = '/.PDF' where FIL_NO = 300"),
        {{QStringLiteral("D"), QByteArray("%PDF-1 stored")}});
    AddFile(301, "registered.pdf", "FILE");
    WriteFile(DocsPath(QStringLiteral("registered.pdf")), "registered");
    AddFile(302, "../outside.pdf", "FILE");
    EXPECT_TRUE(OpenAttachmentExternally(300));
    EXPECT_TRUE(OpenAttachmentExternally(301));
    EXPECT_FALSE(OpenAttachmentExternally(302)); // a stored name never leaves its folder
    // Put back before the first ASSERT, which could leave the test early and keep a lambda with
    // references to dead locals installed.
    SetShellOpener(previous);
    ASSERT_EQ(opened.size(), 2);
    // The copy has to be there still after the call returns, because an outside program reads it
    // later.
    QFile copy(opened[0].toLocalFile());
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), QByteArray("%PDF-1 stored"));
    EXPECT_FALSE(opened[0].toLocalFile().startsWith(Docs.path()));
    // Canonical paths are compared because a temporary folder may be reached through a symbolic
    // link.
    EXPECT_EQ(QFileInfo(opened[1].toLocalFile()).canonicalFilePath(),
              QFileInfo(DocsPath(QStringLiteral("registered.pdf"))).canonicalFilePath());
}

// Each test above runs once per engine, which is why the name search asks which engine it is on.
KV_INSTANTIATE_ENGINES(FilsDataTest);

} // namespace
