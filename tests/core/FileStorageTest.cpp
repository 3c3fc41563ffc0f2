// Importing a folder tree into FILES, links to records, stored paths, and zip archives.

#include "LibFixture.h"
#include "OrphanRows.h"

#include "core/lib/DotParams.h"
#include "core/lib/FileStorage.h"
#include "core/lib/Zip.h"
#include "core/ui/Dialogs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

namespace {

// Makes the parent folders too. A failed ASSERT returns from this helper alone, and the calling
// test goes on.
void WriteFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(content);
}

QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Shared by the database tests, which run once per parameter of the instantiation below them.
// Dialogs_ collects messages instead of showing them, and Dir is a fresh folder for each test.
class FileStorage : public TLibDbTest
{
protected:
    TScriptedDialogs Dialogs_;
    QTemporaryDir Dir;
};

TEST_P(FileStorage, FolderTreeWithCyrillicNamesIsStoredAndTheSourceLeftAlone)
{
    const QString root = Dir.filePath(QStringLiteral("Архив пациентов"));
    WriteFile(root + QStringLiteral("/Выписка.txt"), "выписка");
    WriteFile(root + QStringLiteral("/Анализы/Кровь общий.pdf"), "%PDF-кровь");
    WriteFile(root + QStringLiteral("/Анализы/Снимки/зуб 36.jpg"), "jpeg");
    // A read-only file and a read-only sub-folder are read all the same.
    const QString readOnly = root + QStringLiteral("/Только чтение/Заключение.txt");
    WriteFile(readOnly, "заключение");
    QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::ReadUser);
    const QString roFolder = root + QStringLiteral("/Только чтение");
    // Write permission is taken away after the file is inside, since nothing could be created
    // there later. The execute bits stay, because a folder without them cannot be entered.
    QFile::setPermissions(roFolder,
                          QFile::ReadOwner | QFile::ExeOwner | QFile::ReadUser | QFile::ExeUser);
    const QDateTime modified = QFileInfo(readOnly).lastModified();
    // A link to a folder outside the tree is not followed.
    const QString outside = Dir.filePath(QStringLiteral("Чужое"));
    WriteFile(outside + QStringLiteral("/секрет.txt"), "x");
    // An import that followed this link would store five files instead of four. The link is not
    // listed as skipped either.
    ASSERT_TRUE(QFile::link(outside, root + QStringLiteral("/ссылка")));

    const TImportResult result = ImportFolderToStorage(root);
    // Put back before the first check: an ASSERT below may end the test early, and the temporary
    // folder cannot delete files from a read-only folder.
    QFile::setPermissions(roFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    EXPECT_EQ(result.Stored, 4);
    EXPECT_TRUE(result.Skipped.isEmpty()) << result.Skipped.join(u',').toStdString();
    EXPECT_EQ(CountRows(QStringLiteral("FILES")), 4);
    TQuery q(Db());
    q.SetSql(QStringLiteral(
        "select FIL_NAME_SHORT, FIL_EXT, FIL_DATA from FILES where FIL_NAME_LONG = :Name"));
    q.SetParam(QStringLiteral("Name"), root + QStringLiteral("/Анализы/Снимки/зуб 36.jpg"));
    q.Open();
    ASSERT_FALSE(q.IsEmpty());
    EXPECT_EQ(q.FieldByName(QStringLiteral("FIL_NAME_SHORT")).AsString(),
              QStringLiteral("зуб 36.jpg"));
    // The extension is stored with its dot and in capitals: "зуб 36.jpg" gives ".JPG".
    EXPECT_EQ(q.FieldByName(QStringLiteral("FIL_EXT")).AsString(), QStringLiteral(".JPG"));
    EXPECT_EQ(q.FieldByName(QStringLiteral("FIL_DATA")).AsBytes(), QByteArray("jpeg"));
    q.Close();
    EXPECT_EQ(CountRows(QStringLiteral("FILES"), QStringLiteral("FIL_NAME_SHORT = 'секрет.txt'")),
              0);
    // The source is untouched: still read-only, same time.
    EXPECT_FALSE(QFileInfo(readOnly).permissions() & QFile::WriteOwner);
    EXPECT_EQ(QFileInfo(readOnly).lastModified(), modified);
    EXPECT_EQ(ReadFile(readOnly), QByteArray("заключение"));

    // A second import stores nothing again and says what it skipped.
    const TImportResult again = ImportFolderToStorage(root);
    EXPECT_EQ(again.Stored, 0);
    EXPECT_EQ(again.Skipped.size(), 4);
    EXPECT_EQ(CountRows(QStringLiteral("FILES")), 4);
}

TEST_P(FileStorage, FileLinkBindsItsValues)
{
    BreaksInvariant(TInvariant::Parents, "the links name a card entry and files the test never stores: only the link's values are under test");
    // The quote would end the literal if the key were pasted into the statement. Bound as a
    // parameter it is plain data and comes back unchanged. The second call links another file to
    // the same number.
    AddFileLink(QStringLiteral("N');--"), 17, 300);
    AddFileLink(QStringLiteral("NOTE"), 17, 301);
    EXPECT_EQ(CountRows(QStringLiteral("FILINN"), QStringLiteral("FIN_TAB_NO = 17")), 2);
    EXPECT_EQ(SelectStr(QStringLiteral("select FIN_TAB_KEY from FILINN where FIN_FIL_NO = 300")),
              QStringLiteral("N');--"));
}

TEST_P(FileStorage, TemplatePathsFromTheDatabaseStayInTheTemplatesFolder)
{
    const QString deep = QString(120, u'д') + QStringLiteral(".rtf");
    const std::pair<double, QString> rows[] = {{101, QStringLiteral("Договор.rtf")},
                                               {102, QStringLiteral("../../etc/passwd")},
                                               {103, deep}};
    for (const auto& [no, file] : rows)
        InsertRow("DOCTEMPLETS", {{"DOT_NO", no}, {"DOT_NAME", "Шаблон"}, {"DOT_FILENAME", file}});
    QString path, name;
    int orientation = 0, paper = 9;
    // Record 101 names a plain file and gets a path; 102 climbs out of the folder with ".." and is
    // refused.
    EXPECT_TRUE(Lib->GetDotParams(path, name, orientation, paper, 101));
    EXPECT_TRUE(path.endsWith(QStringLiteral("Договор.rtf")));
    path.clear();
    EXPECT_FALSE(Lib->GetDotParams(path, name, orientation, paper, 102));
    // Too long for the template routines in a deep folder: refused, never cut to another file's
    // name.
    TDotParams params;
    // The file name has 124 characters. Behind "/srv/шаблоны" the path comes to 12 + 1 + 124 = 137
    // and is accepted; the longer folder has 85, which gives 210 and is refused.
    EXPECT_TRUE(GetDotParams(params, 103, QStringLiteral("/srv/шаблоны")));
    EXPECT_FALSE(GetDotParams(params, 103, QStringLiteral("/srv/") + QString(80, u'ш')));
    // One message for each of the two refusals, record 102 and the long path.
    EXPECT_EQ(Dialogs_.ShownTexts().size(), 2);
}

KV_INSTANTIATE_ENGINES(FileStorage);

TEST(StoredPaths, GetPathPartSkipsComponents)
{
    struct TCase
    {
        const char* Path;
        int Skip;
        int Start;
        const char* Expected;
    };
    // Skip is the number of components to pass over, and Start the first character to return,
    // counted from 1, with 0 treated like 1. Skipping too far stays on the last component, so 3
    // and 9 both give file.txt. A leading separator makes an empty first component, so one skip in
    // "\A\B" gives A. In "A/Снимки/C/file" one skip reaches Снимки, whose third character starts
    // "имки".
    const TCase cases[] = {
        {"A\\B\\C\\file.txt", 1, 0, "B"},
        {"A\\B\\C\\file.txt", 0, 1, "A"},
        {"A\\B\\C\\file.txt", 3, 1, "file.txt"},
        {"A\\B\\C\\file.txt", 9, 1, "file.txt"},
        {"A/Снимки/C/file", 1, 3, "имки"},
        {"\\A\\B", 1, 0, "A"},
        {"", 2, 0, ""},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(GetPathPart(QString::fromUtf8(c.Path), c.Skip, c.Start),
                  QString::fromUtf8(c.Expected))
            << c.Path << " " << c.Skip;
}

TEST(StoredPaths, StoredNamesStayInTheirFolderAndAreNotCut)
{
    struct TCase
    {
        const char* Name;
        bool Accepted;
        const char* Path;
    };
    // Sub-folders are allowed and backslashes come out as "/". An empty name is refused, as are
    // steps that end above the folder and names with a root, share or drive of their own.
    const TCase cases[] = {
        {"Договор.rtf", true, "/srv/шаблоны/Договор.rtf"},
        {"Счета\\Счет.rtf", true, "/srv/шаблоны/Счета/Счет.rtf"},
        {"../../etc/passwd", false, ""},
        {"Счета/../../x.rtf", false, ""},
        {"/etc/passwd", false, ""},
        {"\\\\server\\share\\x.rtf", false, ""},
        {"C:\\Windows\\x.rtf", false, ""},
        {"", false, ""},
    };
    for (const TCase& c : cases) {
        QString path;
        EXPECT_EQ(ConfinedPath(QStringLiteral("/srv/шаблоны/"), QString::fromUtf8(c.Name), path),
                  c.Accepted)
            << c.Name;
        EXPECT_EQ(path, QString::fromUtf8(c.Path)) << c.Name;
    }
    QString path;
    // The limit covers the whole path: "/t/" and 197 letters make exactly 200 and pass, 198 make
    // 201 and fail. path holds the first result until the refusal clears it.
    EXPECT_TRUE(ConfinedPath(QStringLiteral("/t"), QString(197, u'a'), path, 200));
    EXPECT_FALSE(ConfinedPath(QStringLiteral("/t"), QString(198, u'a'), path, 200));
    EXPECT_TRUE(path.isEmpty());
}

TEST(StoredPaths, StoredLinksOpenOnlyInsideTheirFolders)
{
    QTemporaryDir dir;
    const QString docs = dir.filePath(QStringLiteral("Документы"));
    const QString inside = docs + QStringLiteral("/Договор.pdf");
    const QString outside = dir.filePath(QStringLiteral("Чужой.pdf"));
    WriteFile(inside, "x");
    WriteFile(outside, "x");
    ASSERT_TRUE(QFile::link(outside, docs + QStringLiteral("/ссылка.pdf")));
    EXPECT_EQ(StoredLinkPath(inside, {docs}), inside);
    EXPECT_EQ(StoredLinkPath(outside, {docs}), QString());
    // The path begins with the right folder but resolves to the file beside it. That file exists,
    // so the empty answer is due to its place; the same holds for the link.
    EXPECT_EQ(StoredLinkPath(docs + QStringLiteral("/../Чужой.pdf"), {docs}), QString());
    EXPECT_EQ(StoredLinkPath(docs + QStringLiteral("/ссылка.pdf"), {docs}), QString());
    EXPECT_EQ(StoredLinkPath(docs + QStringLiteral("/нет.pdf"), {docs}), QString());
    // An empty folder list permits nothing, not everything.
    EXPECT_EQ(StoredLinkPath(inside, {}), QString());
}

// --- zip ---------------------------------------------------------------------------------------

// An archive with the entries given, written as an attacker would.
void MakeArchive(const QString& zipName, const QList<std::pair<QString, QByteArray>>& entries)
{
    QuaZip zip(zipName);
    // Lets Cyrillic entry names be stored as UTF-8. Names are passed on as given, with ".." and
    // backslashes, and an empty list makes an archive without entries.
    zip.setUtf8Enabled(true);
    ASSERT_TRUE(zip.open(QuaZip::mdCreate));
    for (const auto& [name, data] : entries) {
        QuaZipFile out(&zip);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly, QuaZipNewInfo(name)));
        out.write(data);
        // An entry must be closed before the next one is opened. Closing the zip afterwards writes
        // the directory in which readers look entries up.
        out.close();
    }
    zip.close();
}

TEST(Zip, RoundTripOfACyrillicFileBesideItself)
{
    TScriptedDialogs dialogs;
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Снимок пациента.bmp"));
    // The equal bytes shrink to almost nothing, so the size check below shows real compression;
    // the different tail shows that the end of the file survives too.
    QByteArray content(100000, 'B');
    content.append("конец");
    WriteFile(file, content);

    QString zipName;
    ASSERT_TRUE(ZipFile(file, zipName));
    EXPECT_EQ(zipName, dir.filePath(QStringLiteral("Снимок пациента.zip")));
    EXPECT_LT(QFileInfo(zipName).size(), content.size());
    QFile::remove(file);

    QString picture;
    // Both routines work beside their input: the archive takes the file's name with .zip, and
    // picture receives the path of the unpacked file.
    ASSERT_TRUE(UnzipFile(zipName, picture));
    EXPECT_EQ(picture, file);
    EXPECT_EQ(ReadFile(file), content);
    EXPECT_TRUE(dialogs.ShownTexts().isEmpty());
    // No scratch folder is left behind.
    EXPECT_EQ(
        QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).size(),
        2);

    // A file of the same name is overwritten.
    WriteFile(file, "старое");
    ASSERT_TRUE(UnzipFile(zipName, picture));
    EXPECT_EQ(ReadFile(file), content);
}

// Each failure gives false and one message. An archive without entries is reported in the same
// words as a missing file, under the archive's own name.
TEST(Zip, MissingFilesAndEmptyArchivesAreReported)
{
    TScriptedDialogs dialogs;
    QTemporaryDir dir;
    QString zipName, picture;
    const QString missing = dir.filePath(QStringLiteral("нет.bmp"));
    EXPECT_FALSE(ZipFile(missing, zipName));
    EXPECT_FALSE(UnzipFile(dir.filePath(QStringLiteral("нет.zip")), picture));
    const QString empty = dir.filePath(QStringLiteral("пусто.zip"));
    MakeArchive(empty, {});
    EXPECT_FALSE(UnzipFile(empty, picture));
    EXPECT_EQ(dialogs.ShownTexts(),
              (QStringList{QStringLiteral("Файл ") + missing + QStringLiteral(" не найден."),
                           QStringLiteral("Файл ") + dir.filePath(QStringLiteral("нет.zip")) +
                               QStringLiteral(" не найден."),
                           QStringLiteral("Файл ") + empty + QStringLiteral(" не найден.")}));
}

TEST(Zip, HostileArchivesAreRefusedWithNothingWritten)
{
    TScriptedDialogs dialogs;
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("target"));
    QDir().mkpath(target);
    // These names leave the target by different routes. In the first two archives a good ok.txt
    // comes before the bad entry, so the empty target afterwards shows that one bad name discards
    // the whole archive.
    const QList<QList<std::pair<QString, QByteArray>>> hostile = {
        {{QStringLiteral("ok.txt"), "ok"}, {QStringLiteral("../escape.txt"), "x"}},
        {{QStringLiteral("ok.txt"), "ok"}, {QStringLiteral("sub/../../escape.txt"), "x"}},
        {{QStringLiteral("/tmp/absolute.txt"), "x"}},
        {{QStringLiteral("..\\escape.txt"), "x"}},
        {{QStringLiteral("C:/escape.txt"), "x"}},
    };
    int n = 0;
    for (const auto& entries : hostile) {
        const QString zipName = dir.filePath(QStringLiteral("hostile%1.zip").arg(++n));
        MakeArchive(zipName, entries);
        QString error;
        EXPECT_FALSE(UnzipTo(zipName, target, {}, &error)) << n;
        EXPECT_FALSE(error.isEmpty());
    }
    // One step up from target is dir itself, where the relative names would land.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("escape.txt"))));
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/tmp/absolute.txt")));
    EXPECT_TRUE(
        QDir(target).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());

    // A bomb: small archive, large content. The limit stops it and nothing stays.
    const QString bomb = dir.filePath(QStringLiteral("bomb.zip"));
    // Either file has 614400 bytes and would fit the limit of 1048576 alone. Together they come to
    // 1228800, so it is the sum over the entries that has to be held against the limit.
    MakeArchive(bomb, {{QStringLiteral("a.bin"), QByteArray(600 * 1024, '\0')},
                       {QStringLiteral("b.bin"), QByteArray(600 * 1024, '\0')}});
    EXPECT_LT(QFileInfo(bomb).size(), 20 * 1024);
    TUnzipLimits limits;
    limits.MaxTotalBytes = 1024 * 1024;
    QString error;
    EXPECT_FALSE(UnzipTo(bomb, target, limits, &error));
    EXPECT_TRUE(
        QDir(target).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
    limits.MaxTotalBytes = 2 * 1024 * 1024;
    EXPECT_TRUE(UnzipTo(bomb, target, limits, &error)) << error.toStdString();
    // The byte limit is still high enough to pass, so what refuses here is two entries against a
    // maximum of one.
    limits.MaxEntries = 1;
    EXPECT_FALSE(UnzipTo(bomb, target, limits, &error));

    // Through the picture routine, the refusal is shown.
    QString picture;
    // UnzipFile unpacks beside the archive, so ok.txt would appear in dir. The UnzipTo calls above
    // answered through error and showed nothing, hence a single text in dialogs.
    EXPECT_FALSE(UnzipFile(dir.filePath(QStringLiteral("hostile1.zip")), picture));
    EXPECT_EQ(dialogs.ShownTexts().size(), 1);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("ok.txt"))));
}

// A refusal found only when the files are put in place (a folder where the archive has a file, a
// file where it has a folder) leaves every earlier file as it was; so does a failed packing.
TEST(Zip, LateRefusalsLeaveEarlierFilesAsTheyWere)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("target"));
    QDir().mkpath(target + QStringLiteral("/b"));
    const auto write = [](const QString& name, const QByteArray& data) {
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    };
    const auto read = [](const QString& name) {
        QFile f(name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    write(target + QStringLiteral("/a.txt"), "old");
    write(target + QStringLiteral("/c"), "file c");
    // a.txt comes first in these archives, so a routine placing files in order would already have
    // replaced it when it met the clash. The third also brings a new folder e, which must not
    // remain after the refusal.
    const QList<QList<std::pair<QString, QByteArray>>> late = {
        {{QStringLiteral("a.txt"), "new"}, {QStringLiteral("b"), "a file over a folder"}},
        {{QStringLiteral("a.txt"), "new"}, {QStringLiteral("c/d.txt"), "under a file"}},
        {{QStringLiteral("a.txt"), "new"}, {QStringLiteral("e/f.txt"), "new folder"},
         {QStringLiteral("b"), "a file over a folder"}},
    };
    int n = 0;
    for (const auto& entries : late) {
        const QString zipName = dir.filePath(QStringLiteral("late%1.zip").arg(++n));
        MakeArchive(zipName, entries);
        QString error;
        EXPECT_FALSE(UnzipTo(zipName, target, {}, &error)) << n;
        EXPECT_FALSE(error.isEmpty()) << n;
        EXPECT_EQ(read(target + QStringLiteral("/a.txt")), QByteArray("old")) << n;
        EXPECT_EQ(read(target + QStringLiteral("/c")), QByteArray("file c")) << n;
        EXPECT_TRUE(QFileInfo(target + QStringLiteral("/b")).isDir()) << n;
        EXPECT_FALSE(QFileInfo::exists(target + QStringLiteral("/e"))) << n;
        // Hidden entries are included and QDir sorts by name, so the exact list also rules out
        // leftover work files.
        EXPECT_EQ(QDir(target).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  (QStringList{QStringLiteral("a.txt"), QStringLiteral("b"), QStringLiteral("c")}))
            << n;
    }

    // Packing that fails at its second file keeps the archive that was there.
    const QString zipName = dir.filePath(QStringLiteral("kept.zip"));
    write(zipName, "an earlier archive");
    QString error;
    EXPECT_FALSE(ZipFilesAs(zipName,
                            {target + QStringLiteral("/a.txt"), dir.filePath(QStringLiteral("none"))},
                            {QStringLiteral("a.txt"), QStringLiteral("none")}, &error));
    EXPECT_EQ(read(zipName), QByteArray("an earlier archive"));
    // With a source that exists the same call does replace the file, which shows that its survival
    // above came from the failure.
    EXPECT_TRUE(ZipFilesAs(zipName, {target + QStringLiteral("/a.txt")}, {QStringLiteral("a.txt")},
                           &error))
        << error.toStdString();
    EXPECT_NE(read(zipName), QByteArray("an earlier archive"));
}

} // namespace
