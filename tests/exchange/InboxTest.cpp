// The exchange inbox: which packages are ready by their journals, the run that imports them,
// stamps the journals and archives a package once every recipient has it.
#include "exchange/Inbox.h"
#include "TestDb.h"
#include "core/db/Query.h"
#include "core/lib/IniFile.h"
#include "exchange/ImpInfo.h"
#include "exchange/PackageFile.h"
#include "schema/SchemaDef.h"
#include "schema/SchemaSql.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>

namespace {

// A failed ASSERT leaves only this helper, not the calling test, and it needs a void function. The
// file is closed when f goes out of scope, so the bytes are on disk when the caller goes on.
void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A journal as another installation writes it: cp1251, CR LF, the closing dashes.
void WriteJournal(const QString& path, const QString& text)
{
    // The text must come with bare line feeds, since each one is widened to CR LF here. The copy
    // is needed because replace changes the string in place.
    WriteFile(path, ToPackageBytes(QString(text).replace(u'\n', QStringLiteral("\r\n")) +
                                   QStringLiteral("----------------------\r\n")));
}

// Builds a journal whose export is complete. The recipients' sections come last, so a case can add
// as many as it needs; the transfer counts as done unless the caller says otherwise.
QString Journal(const QString& recipients, const QString& options = QString(),
                const QString& transfer = QStringLiteral("Да"))
{
    // The three-argument arg replaces all the markers in one pass, so a percent sign inside an
    // argument would not be taken for a marker.
    return QStringLiteral("[Журнал]\nЭкспорт завершен= 14.12.2026 9:00:00\nПередача завершена=%1\n"
                          "[Опции]\n%2\n%3")
        .arg(transfer, options, recipients);
}

QByteArray OrgPackage(int orgNo)
{
    // The number fills both places of %1, the key and the name: 501 gives the record "501, Орг
    // 501". Different numbers therefore add different rows, which lets the tests count imports by
    // counting organizations.
    QString text = QStringLiteral("(ORGANIZATIONS(\r\nORG_NO\tORG_NAME\r\n%1\tОрг %1").arg(orgNo) +
                   PackageRecordTerminator + QStringLiteral("\r\n))\r\n=== END-OF-FILE ===\r\n");
    return ToPackageBytes(text);
}

} // namespace

TEST(InboxTest, JournalTestsDecideWhichPackagesAreReady)
{
    // With these options a package is held back until the journal says the transfer is complete.
    // Without them the transfer mark is not what the cases below depend on.
    const QString wait = QStringLiteral("Передавать для импорта=Да\nЖдать завершения передачи=Да");
    struct TCase
    {
        const char* Name;
        QString Journal; // empty: no journal
        bool AcceptAll;
        bool SkipWait;
        bool Ready;
    };
    // A package is ready when the export is stamped and this base's own section has a mark that
    // still means "not imported": "Нет" in either case, or "Пусто". A date there means it was
    // imported. AcceptAll lets in a package without a journal, and SkipWait lifts only the wait
    // for the transfer.
    const TCase cases[] = {
        {"own mark \"Нет\"", Journal(QStringLiteral("[Получатель 3]\nИмпорт=Нет\n")), false, false,
         true},
        {"own mark in lower case", Journal(QStringLiteral("[Получатель 3]\nИмпорт=нет\n")), false,
         false, true},
        {"own mark \"Пусто\"", Journal(QStringLiteral("[Получатель 3]\nИмпорт=Пусто\n")), false,
         false, true},
        {"already imported here",
         Journal(QStringLiteral("[Получатель 3]\nИмпорт= 13.12.2026 8:00:00\n")), false, false,
         false},
        {"another base's section only", Journal(QStringLiteral("[Получатель 4]\nИмпорт=Нет\n")),
         false, false, false},
        {"export not complete",
         QStringLiteral("[Журнал]\nЭкспорт завершен=\n[Получатель 3]\nИмпорт=Нет\n"), false, false,
         false},
        {"waiting for the transfer",
         Journal(QStringLiteral("[Получатель 3]\nИмпорт=Нет\n"), wait, QStringLiteral("Нет")),
         false, false, false},
        {"waiting, but 100080 skips it",
         Journal(QStringLiteral("[Получатель 3]\nИмпорт=Нет\n"), wait, QStringLiteral("Нет")),
         false, true, true},
        {"transfer complete", Journal(QStringLiteral("[Получатель 3]\nИмпорт=Нет\n"), wait), false,
         false, true},
        {"no journal", QString(), false, false, false},
        {"no journal, 100076 accepts all", QString(), true, false, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // A fresh folder for each case, so that no journal of an earlier case can stand beside the
        // package of a "no journal" case.
        QTemporaryDir dir;
        const QString package = dir.filePath(QStringLiteral("100NOT.pkg"));
        WriteFile(package, OrgPackage(1));
        if (!c.Journal.isEmpty())
            WriteJournal(dir.filePath(QStringLiteral("100NOT.log")), c.Journal);
        TInboxSettings settings;
        // Matches the section [Получатель 3] in the cases; a journal with a section only for base
        // 4 says nothing to this installation.
        settings.InstallationNo = 3;
        settings.AcceptAll = c.AcceptAll;
        settings.SkipWait = c.SkipWait;
        // The verdict is checked twice, for the single package and then through the folder
        // listing, so the two can't drift apart.
        EXPECT_EQ(IsPackageReady(package, settings), c.Ready);
        // The stored folder ends in "\" as the other installations write it.
        EXPECT_EQ(ListInboxPackages(dir.path() + u'\\', QStringLiteral(".pkg"), QString(), settings)
                      .size(),
                  c.Ready ? 1 : 0);
    }
}

// Only a recipient marked exactly "Нет" keeps a package from the archive.
TEST(InboxTest, OnlyAnExactNoKeepsAPackageFromTheArchive)
{
    struct TCase
    {
        const char* Name;
        const char* OtherMark; // base 4's mark beside base 3's stamp
        bool Archived;
    };
    // The match here is stricter than in the readiness test: lower case "нет" lets a base import
    // the package, yet it doesn't hold the package back from the archive. Blanks around the word
    // make no difference.
    const TCase cases[] = {
        {"\"Нет\"", "Нет", false},
        {"blanks around \"Нет\"", "  Нет ", false},
        {"\"Пусто\"", "Пусто", true},
        {"lower case \"нет\"", "нет", true},
        {"imported", " 13.12.2026 8:00:00", true},
    };
    for (const TCase& c : cases) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("p.log"));
        // Base 3 is stamped in each case, so the outcome depends on base 4's mark alone.
        WriteJournal(path, Journal(QStringLiteral("[Получатель 3]\nИмпорт= 14.12.2026 10:30:00\n"
                                                  "[Получатель 4]\nИмпорт=") +
                                   QString::fromUtf8(c.OtherMark) + u'\n'));
        EXPECT_EQ(AllRecipientsImported(path), c.Archived) << c.Name;
        // The check also writes its verdict into the journal. The file is opened anew to see what
        // was stored; when the package must stay, the key has to be absent or empty.
        EXPECT_EQ(TIniFile(path).ReadString(QStringLiteral("Журнал"),
                                            QStringLiteral("Импорт выполнен всеми получателями")),
                  c.Archived ? QStringLiteral("Да") : QString())
            << c.Name;
    }
}

class InboxRunTest : public TDbTest
{
protected:
    void SetUp() override
    {
        TDbTest::SetUp();
        // ORGANIZATIONS is the one table created, as OrgPackage writes no other.
        Db()->Exec(
            CreateTableSql(*Schema463().Table(QStringLiteral("ORGANIZATIONS")), Db()->Engine()));
        Settings.Folder = Dir.path();
        Settings.InstallationNo = 3;
        Settings.UserNo = 17;
        // A fixed clock makes the journal stamp predictable: it must read 14.12.2026 10:30:00.
        Hooks.Now = [] { return QDateTime(QDate(2026, 12, 14), QTime(10, 30)); };
    }
    QString InDir(const QString& name) const { return QDir(Dir.path()).filePath(name); }
    int Orgs()
    {
        TQuery q(Db());
        q.SetSql(QStringLiteral("SELECT COUNT(*) FROM ORGANIZATIONS"));
        q.Open();
        return q.Fields(0).AsInteger();
    }

    QTemporaryDir Dir;
    TInboxSettings Settings;
    TInboxHooks Hooks;
};

TEST_P(InboxRunTest, ImportsStampsAndArchivesAfterTheLastRecipient)
{
    // a: this base is the last recipient; b: another base still waits; c: refused (bad table).
    WriteFile(InDir("a.pkg"), OrgPackage(501));
    // Base 2 already has its date, so the stamp of this run, for base 3, completes the list and
    // sends the package to the archive.
    WriteJournal(InDir("a.log"),
                 Journal(QStringLiteral("[Получатель 2]\nИмпорт= 13.12.2026 8:00:00\n"
                                        "[Получатель 3]\nИмпорт=Нет\n")));
    WriteFile(InDir("b.pkg"), OrgPackage(502));
    WriteJournal(InDir("b.log"), Journal(QStringLiteral("[Получатель 3]\nИмпорт=Нет\n"
                                                        "[Получатель 4]\nИмпорт=Нет\n")));
    WriteFile(InDir("c.pkg"),
              ToPackageBytes(QStringLiteral("(USERS(\r\nUSE_NO\r\n1") + PackageRecordTerminator +
                             QStringLiteral("\r\n))\r\n")));
    WriteJournal(InDir("c.log"), Journal(QStringLiteral("[Получатель 3]\nИмпорт=Нет\n")));
    QStringList statuses;
    Hooks.Status = [&](const QString& s) { statuses << s; };
    QStringList reports;
    const TInboxRun run =
        RunExchangeInbox(Db(), DefaultExchangeTables(), Settings, Hooks, &reports);
    // A refused package still counts as found: three found, two imported, and one line in the
    // reports for the third.
    EXPECT_EQ(run.Found, 3);
    EXPECT_EQ(run.Imported, 2);
    EXPECT_EQ(Orgs(), 2);
    ASSERT_EQ(reports.size(), 1);
    EXPECT_TRUE(reports[0].startsWith(QStringLiteral("c.pkg: ")));
    EXPECT_TRUE(statuses.contains(QStringLiteral("Импорт: 3 из 3")));
    EXPECT_TRUE(statuses.contains(QStringLiteral("Принято: 2 из 3")));
    // The run ends with an empty status, so its last progress text doesn't stay on the screen.
    EXPECT_TRUE(statuses.last().isEmpty());

    // a is archived with its journal, which says so; the archive folder was made.
    EXPECT_FALSE(QFile::exists(InDir("a.pkg")));
    EXPECT_TRUE(QFile::exists(InDir("Архив/a.pkg")));
    const TIniFile archived(InDir("Архив/a.log"));
    EXPECT_EQ(archived.ReadString(QStringLiteral("Журнал"),
                                  QStringLiteral("Импорт выполнен всеми получателями")),
              QStringLiteral("Да"));
    // Only the presence of this stamp is checked, not its value.
    EXPECT_FALSE(archived.ReadString(QStringLiteral("Журнал"), QStringLiteral("Отправлено в архив"))
                     .isEmpty());
    // The value comes from Hooks.Now and the user below from Settings.UserNo.
    EXPECT_EQ(archived.ReadString(QStringLiteral("Получатель 3"), QStringLiteral("Импорт")),
              QStringLiteral("14.12.2026 10:30:00"));
    EXPECT_EQ(archived.ReadString(QStringLiteral("Получатель 3"), QStringLiteral("Пользователь")),
              QStringLiteral("17"));

    // b stays for base 4 (its mark is "Нет"), stamped here, so it is not listed again.
    EXPECT_TRUE(QFile::exists(InDir("b.pkg")));
    const TIniFile waiting(InDir("b.log"));
    EXPECT_TRUE(waiting
                    .ReadString(QStringLiteral("Журнал"),
                                QStringLiteral("Импорт выполнен всеми получателями"))
                    .isEmpty());
    // c stays untouched in the inbox.
    EXPECT_TRUE(QFile::exists(InDir("c.pkg")));
    // The refused package keeps its mark "Нет", which is why the next run finds it again.
    EXPECT_EQ(TIniFile(InDir("c.log"))
                  .ReadString(QStringLiteral("Получатель 3"), QStringLiteral("Импорт")),
              QStringLiteral("Нет"));

    // The second run shows that the stamps work: a has left the folder and b carries a date for
    // base 3, so neither may be imported twice.
    const TInboxRun again =
        RunExchangeInbox(Db(), DefaultExchangeTables(), Settings, Hooks, &reports);
    EXPECT_EQ(again.Found, 1); // c only
    EXPECT_EQ(again.Imported, 0);
}

TEST_P(InboxRunTest, TheInformationWindowAndPackagesWithoutJournal)
{
    WriteFile(InDir("x.pkg"), OrgPackage(601));
    Settings.AcceptAll = true;
    Settings.ShowInfo = true;
    QStringList calls;
    bool answer = false;
    // The hook captures answer by reference, so changing the variable later changes the reply
    // without setting a new hook. Each call is noted as before or after, with the package names.
    Hooks.Info = [&](const QStringList& packages, bool before, const QDateTime&) {
        calls << QStringLiteral("%1:%2").arg(before ? "before" : "after", packages.join(u','));
        return answer;
    };
    // "Нет" before the import: nothing imported, but the package was found.
    TInboxRun run = RunExchangeInbox(Db(), DefaultExchangeTables(), Settings, Hooks);
    EXPECT_EQ(run.Found, 1);
    EXPECT_EQ(run.Imported, 0);
    EXPECT_EQ(Orgs(), 0);
    EXPECT_EQ(calls, QStringList{QStringLiteral("before:x.pkg")});

    // The declined run must have left the package in place, or this second run would have nothing
    // to import.
    answer = true;
    calls.clear();
    run = RunExchangeInbox(Db(), DefaultExchangeTables(), Settings, Hooks);
    EXPECT_EQ(run.Imported, 1);
    EXPECT_EQ(calls, (QStringList{QStringLiteral("before:x.pkg"), QStringLiteral("after:x.pkg")}));
    // Taken without a journal, it got one and went to the archive: it is not imported again.
    EXPECT_TRUE(QFile::exists(InDir("Архив/x.pkg")));
    EXPECT_TRUE(QFile::exists(InDir("Архив/x.log")));
    // Even with AcceptAll on, an archived package is out of reach, because it no longer lies in
    // the inbox folder itself.
    EXPECT_EQ(RunExchangeInbox(Db(), DefaultExchangeTables(), Settings, Hooks).Found, 0);
}

TEST_P(InboxRunTest, ADamagedPackageStaysUntouchedWithTheReasonReported)
{
    // The record itself is whole and only the closing line is cut off. The package must still be
    // refused with no row added, since without that line nobody can tell whether more was to
    // follow.
    QByteArray cut = OrgPackage(501);
    cut.chop(QByteArray("=== END-OF-FILE ===\r\n").size()); // the last line never arrived
    WriteFile(InDir("d.pkg"), cut);
    WriteJournal(InDir("d.log"), Journal(QStringLiteral("[Получатель 3]\nИмпорт=Нет\n")));
    QFile log(InDir("d.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // The bytes are kept to compare the whole journal afterwards, so that any stamp or rewritten
    // line would show.
    const QByteArray journal = log.readAll();
    // Closed so that the second open further down reads from the start of the file as it is then.
    log.close();
    QStringList reports;
    const TInboxRun run =
        RunExchangeInbox(Db(), DefaultExchangeTables(), Settings, Hooks, &reports);
    EXPECT_EQ(run.Imported, 0);
    EXPECT_EQ(Orgs(), 0);
    ASSERT_EQ(reports.size(), 1);
    EXPECT_TRUE(reports[0].startsWith(QStringLiteral("d.pkg: ")));
    // The report has to give the reason after the package name, not just say that the import
    // failed.
    EXPECT_TRUE(reports[0].contains(QStringLiteral("не завершен"))) << reports[0].toStdString();
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_EQ(log.readAll(), journal);
    EXPECT_TRUE(QFile::exists(InDir("d.pkg")));
    EXPECT_FALSE(QFile::exists(InDir("Архив/d.pkg")));
}

TEST_P(InboxRunTest, LinksInTheInboxAreNeverFollowed)
{
    // Right 100076: every package is taken, journal or not.
    Settings.AcceptAll = true;
    // The link targets live in folders of their own, so that a write or a move through a link
    // shows up there.
    QTemporaryDir outside;
    const QString target = QDir(outside.path()).filePath(QStringLiteral("target.txt"));
    // The target is written in the form of a journal, so a stamp added through the link would
    // change its bytes and be caught below.
    WriteFile(target, "[Чужой]\r\nКлюч=значение\r\n");
    // A journal that is a link to a file outside the inbox.
    WriteFile(InDir("j.pkg"), OrgPackage(701));
    // The package j.pkg is an ordinary file; its linked journal alone has to keep it from being
    // imported, even with AcceptAll on.
    ASSERT_TRUE(QFile::link(target, InDir("j.log")));
    // A package that is a link.
    WriteFile(QDir(outside.path()).filePath(QStringLiteral("l.pkg")), OrgPackage(702));
    ASSERT_TRUE(QFile::link(QDir(outside.path()).filePath(QStringLiteral("l.pkg")), InDir("l.pkg")));
    // An archive folder that is a link to a folder outside.
    QTemporaryDir elsewhere;
    // The link bears the very name of the archive folder, so the run meets it when it tries to
    // archive k.
    ASSERT_TRUE(QFile::link(elsewhere.path(), InDir("Архив")));
    WriteFile(InDir("k.pkg"), OrgPackage(703));

    QStringList reports;
    const TInboxRun run =
        RunExchangeInbox(Db(), DefaultExchangeTables(), Settings, Hooks, &reports);
    // The linked archive doesn't prevent k from being imported, only from being moved; k.pkg is
    // therefore still in the inbox below.
    EXPECT_EQ(run.Imported, 1); // k only
    EXPECT_EQ(Orgs(), 1);
    QFile t(target);
    ASSERT_TRUE(t.open(QIODevice::ReadOnly));
    EXPECT_EQ(t.readAll(), QByteArray("[Чужой]\r\nКлюч=значение\r\n"));
    // The link must also survive as a link: replacing it with a new file would leave the target
    // intact but would still have touched the entry.
    EXPECT_TRUE(QFileInfo(InDir("j.log")).isSymLink());
    EXPECT_TRUE(QFile::exists(InDir("j.pkg")));
    EXPECT_TRUE(QDir(elsewhere.path()).isEmpty()) << "nothing moved through the linked archive";
    EXPECT_TRUE(QFile::exists(InDir("k.pkg")));
    EXPECT_EQ(reports.size(), 2) << reports.join(u'\n').toStdString();
}

// Runs only the InboxRunTest cases for the engines; the plain InboxTest cases use no database.
KV_INSTANTIATE_ENGINES(InboxRunTest);

TEST(InboxTest, TheInformationWindowAsksBeforeAndTellsAfter)
{
    const QStringList packages{QStringLiteral("a.pkg"), QStringLiteral("b.pkg")};
    // Before the import there is no time to show, so an empty date is passed.
    TImpInfoForm before(packages, true, QDateTime());
    EXPECT_EQ(before.ImpMemo->toPlainText(), QStringLiteral("a.pkg\nb.pkg"));
    EXPECT_TRUE(before.ImpMemo->isReadOnly());
    EXPECT_EQ(before.QuestionLabel->text(),
              QStringLiteral("Импортировать данные в базу системы KV Karvelin ?"));
    // The window is never shown, so isVisible would be false for each button. isHidden tells
    // whether the form itself hid it.
    EXPECT_FALSE(before.YesBtn->isHidden());
    EXPECT_FALSE(before.NoBtn->isHidden());
    EXPECT_TRUE(before.CloseBtn->isHidden());
    // The click is handled without a running dialog loop, and result then holds the answer that
    // the caller would get.
    before.NoBtn->click();
    EXPECT_EQ(before.result(), QDialog::Rejected);

    TImpInfoForm after(packages, false, QDateTime(QDate(2026, 12, 14), QTime(10, 30)));
    EXPECT_TRUE(after.TopLabel->text().startsWith(QStringLiteral("Следующие пакеты данных")));
    // After the import the question's place holds the time of the import, and a single button to
    // close replaces the choice.
    EXPECT_EQ(after.QuestionLabel->text(),
              QStringLiteral("Дата и время импорта: 14.12.2026 10:30:00"));
    EXPECT_TRUE(after.YesBtn->isHidden());
    EXPECT_FALSE(after.CloseBtn->isHidden());
}
