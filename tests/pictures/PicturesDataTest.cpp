// Client pictures: the list and its thumbnails, the file names kept inside the pictures folder,
// loading by extension, and the picture editor's defaults, date check, files, scans and deletes.
#include "PicturesFixture.h"
#include "TestUi.h"

#include "pictures/PictureForm.h"
#include "pictures/Scanner.h"
#include "pictures/StylerForm.h"
#include "pictures/TiffReader.h"

#include "TiffFiles.h"

#include "core/db/Query.h"
#include "core/lib/IniFile.h"
#include "core/lib/Messages.h"
#include "core/shell/MainState.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>

namespace {

// Takes the scanner's place for as long as it lives: the constructor installs it through
// SetScanner and the destructor puts the earlier one back. Declare it as a local before the editor
// runs, and let nested ones end in reverse order, or a scanner that is gone would be installed
// again.
class TFakeScanner : public IScanner
{
public:
    TFakeScanner() { FPrevious = SetScanner(this); }
    ~TFakeScanner() override { SetScanner(FPrevious); }
    QStringList Sources() override { return {QStringLiteral("test:0")}; }
    // Outcome follows Error: when it is set, its text goes out through the reference with a null
    // image; when it is empty, error is left untouched and a picture is returned.
    QImage Acquire(const QString&, QString& error) override
    {
        if (!Error.isEmpty()) {
            error = Error;
            return QImage();
        }
        // 10 by 7 differs from the 8 by 6 of the picture files these tests load, so the size alone
        // shows later that a written file came from the scan.
        QImage image(10, 7, QImage::Format_RGB888);
        image.fill(QColor(30, 60, 90));
        return image;
    }
    // Set or cleared by a test between editor runs; it is read at each Acquire, so a change takes
    // effect at the next scan.
    QString Error;

private:
    // Kept to be handed back, not owned: nothing here deletes it.
    IScanner* FPrevious;
};

// Wraps a test's work as a script for the modal runner. The cast is unchecked, so scripts must be
// queued in the order the dialogs open. Stored and cancelled edits both return 2, so tests judge
// the outcome by what InsertPicture or UpdatePicture returns.
TScriptedModalRunner::TScript Editor(std::function<void(TPictureForm*)> work)
{
    // The work is captured by value because the script runs after this function has returned.
    return [work](QDialog* d) {
        work(static_cast<TPictureForm*>(d));
        return 2;
    };
}

} // namespace

class PicturesDataTest : public TPicturesTest
{
};

TEST_P(PicturesDataTest, ListOrderThumbnailsAndConfinedPaths)
{
    AddPicture(1, 11, QDate(2026, 3, 1), QStringLiteral("21"), QStringLiteral("a.bmp"));
    AddPicture(2, 11, QDate(2026, 5, 2), QStringLiteral("36"), QStringLiteral("../../etc/b.bmp"));
    AddPicture(3, 11, QDate(2026, 5, 2), QStringLiteral("14"), QStringLiteral("C:\\X\\c.tif"));
    // Type 1 on the newest date of client 11: if the type were not filtered, this row would head
    // the list.
    AddPicture(4, 11, QDate(2026, 6, 1), QStringLiteral("11"), QStringLiteral("d.bmp"), 1);
    AddPicture(5, 12, QDate(2026, 6, 1), QStringLiteral("11"), QStringLiteral("e.bmp"));
    DM->OpenClientPictures(11);

    // Newer dates first, one date by object; other types and other clients are not listed.
    QList<double> keys;
    QStringList captions, paths;
    for (const TThumbnail& t : DM->Thumbnails()) {
        keys << t.PicNo;
        captions << t.Caption;
        paths << t.Path;
    }
    // Pictures 2 and 3 share 2 May 2026, so the object decides: "14" comes before "36". Picture 1,
    // from March, is last.
    EXPECT_EQ(keys, (QList<double>{3, 2, 1}));
    EXPECT_EQ(DM->PictureCount(), 3);
    EXPECT_EQ(captions.first(), QStringLiteral("  14        02.05.2026"));
    // Whatever folder a stored value names, the file is looked for in the pictures folder.
    EXPECT_EQ(paths,
              (QStringList{Folder + QStringLiteral("c.tif"), Folder + QStringLiteral("b.bmp"),
                           Folder + QStringLiteral("a.bmp")}));

    struct TCase
    {
        const char* Stored;
        const char* Name;
    };
    // The part after the last slash of either kind is kept, so "..\\..\\win.ini" gives "win.ini"
    // on platforms where a backslash is an ordinary character too. ".." and an empty value leave
    // no name, and the result is the folder itself.
    for (const TCase& c : std::vector<TCase>{{"a.bmp", "a.bmp"},
                                             {"sub/a.bmp", "a.bmp"},
                                             {"..\\..\\win.ini", "win.ini"},
                                             {"/etc/passwd", "passwd"},
                                             {"..", ""},
                                             {"", ""}})
        EXPECT_EQ(DM->FullPath(QString::fromUtf8(c.Stored)), Folder + QString::fromUtf8(c.Name))
            << c.Stored;
}

TEST_P(PicturesDataTest, UniqueNamesInsideThePicturesFolder)
{
    // With a.bmp and a_1.bmp taken, a wish for a.bmp must get the next free number, a_2.bmp.
    WritePicture(QStringLiteral("a.bmp"));
    WritePicture(QStringLiteral("a_1.bmp"));
    const QString longName = QString(200, u'x') + QStringLiteral(".bmp");
    struct TCase
    {
        QString Wished;
        QString Name;
    };
    // Folders are dropped before the search for a free name, so "../../a.bmp" ends as a_2.bmp as
    // well. A wish of 200 letters is cut to 100 before the extension, which stays whole.
    for (const TCase& c : std::vector<TCase>{{"b.bmp", "b.bmp"},
                                             {"a.bmp", "a_2.bmp"},
                                             {"../../a.bmp", "a_2.bmp"},
                                             {"", "picture"},
                                             {longName, QString(100, u'x') + ".bmp"}})
        EXPECT_EQ(UniqueFileName(Folder, c.Wished), c.Name) << c.Wished.toStdString();
}

TEST_P(PicturesDataTest, LoadingByExtension)
{
    // The image passed in is 4 by 4, a size none of the files has. Afterwards the size tells the
    // three outcomes apart: 4 by 4 was left alone, 0 by 0 was cleared, anything else was loaded.
    const QImage red = [] {
        QImage i(4, 4, QImage::Format_RGB888);
        i.fill(Qt::red);
        return i;
    }();
    WritePicture(QStringLiteral("p.bmp"), 10, "BMP");
    WritePicture(QStringLiteral("p.jpg"), 200, "JPG");
    WritePicture(QStringLiteral("p.jpeg"), 200, "JPG");
    WritePicture(QStringLiteral("p.png"), 50, "PNG");
    WritePicture(QStringLiteral("p.ico"), 50, "ICO");
    {
        // The block closes the files before they are loaded: QFile buffers its writes, and the
        // destructor flushes them.
        TTiffSpec s;
        s.Rows = QByteArray(12, char(90));
        QFile f(Folder + QStringLiteral("p.tiff"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(WriteTiff(s));
        s.Compression = COMPRESSION_PACKBITS;
        QFile g(Folder + QStringLiteral("packed.TIF"));
        ASSERT_TRUE(g.open(QIODevice::WriteOnly));
        g.write(WriteTiff(s));
        QFile h(Folder + QStringLiteral("broken.bmp"));
        ASSERT_TRUE(h.open(QIODevice::WriteOnly));
        // Begins like a bitmap but has no valid header, so the extension is accepted and the
        // decoding fails.
        h.write("BM not really");
    }
    const QString missing = QStringLiteral("Файл %1 не найден. Проверьте путь к директория для "
                                           "хранения снимков в общих / частных настройках.");
    struct TCase
    {
        const char* Name;
        QSize Size;        // of the image afterwards (null: cleared)
        QStringList Shown; // messages
    };
    // A missing file leaves the old image in place, while a refused or damaged one clears it.
    // packed.TIF is the case where a new image and a message come together; its capital extension
    // is matched too.
    const std::vector<TCase> cases = {
        {"p.bmp", QSize(8, 6), {}},
        {"p.jpg", QSize(8, 6), {}},
        {"p.jpeg", QSize(8, 6), {}},
        {"p.tiff", QSize(4, 3), {}},
        {"p.ico", QSize(8, 6), {}},
        // Another kind, or a damaged file: cleared, and said.
        {"p.png", QSize(), {PictureKindRefusedText(Folder + QStringLiteral("p.png"))}},
        {"broken.bmp",
         QSize(),
         {QStringLiteral("Файл не является изображением: ") + Folder + QStringLiteral("broken.bmp")}},
        {"packed.TIF", QSize(4, 3), {QString::fromLatin1(TiffFailedText)}},
        {"gone.bmp", QSize(4, 4), {missing.arg(Folder + QStringLiteral("gone.bmp"))}},
        {"", QSize(4, 4), {missing.arg(Folder)}}, // an empty name names the folder itself
    };
    for (const TCase& c : cases) {
        // Messages pile up and the image is changed in place, so each case starts with an empty
        // list and a fresh red image.
        Dialogs_.Clear();
        QImage image = red;
        LoadImageFile(DM->FullPath(QString::fromUtf8(c.Name)), image);
        // A default QSize is -1 by -1 and counts as invalid, but a null QImage reports 0 by 0,
        // hence the conversion.
        EXPECT_EQ(image.size(), c.Size.isValid() ? c.Size : QSize(0, 0)) << c.Name;
        EXPECT_EQ(Dialogs_.ShownTexts(), c.Shown) << c.Name;
    }
}

TEST_P(PicturesDataTest, NewPictureDefaultsDateCheckAndFileFromElsewhere)
{
    IniFile().Parse(QStringLiteral("[СНИМКИ]\nРазмер по горизонтали=40\n"));
    // A data module of its own, built after the settings are parsed. They give only the horizontal
    // size, so 40 must come from them and the vertical size is expected to be 20.
    TPicturesDM dm(Db());
    dm.SetPicturesDir(Folder);
    dm.OpenClientPictures(11);
    EXPECT_EQ(dm.DefaultSizeX, 40);
    EXPECT_EQ(dm.DefaultSizeY, 20);

    const QString outside = Dir.path() + QStringLiteral("/scan.jpeg");
    WritePicture(outside, 80, "JPG");
    WritePicture(QStringLiteral("scan.jpeg"), 10, "JPG"); // a file of that name exists already
    // Queued ahead because the file dialog is asked for inside the click on OpenBtn, where the
    // test cannot step in.
    Dialogs_.QueueFileName(outside);
    Runner.Queue(Editor([&](TPictureForm* f) {
        EXPECT_EQ(f->SizeXE->value(), 40);
        EXPECT_EQ(f->SizeYE->value(), 20);
        EXPECT_EQ(f->DateE->text(), QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")));
        f->OpenBtn->click();
        EXPECT_EQ(f->FileE->text(), QStringLiteral("scan_1.jpeg"));
        EXPECT_EQ(f->Image().size(), QSize(8, 6));
        f->ObjectE->setText(QStringLiteral("36"));
        // QLineEdit emits textEdited for typing but not for setText or clear, so the test emits it
        // after each change; otherwise the editor would not be told of the edit.
        Q_EMIT f->ObjectE->textEdited(f->ObjectE->text());
        // An empty date keeps the editor open with message 1050.
        f->DateE->clear();
        Q_EMIT f->DateE->textEdited(QString());
        f->OKBtn->click();
        EXPECT_TRUE(f->isVisible());
        EXPECT_EQ(Dialogs_.ShownTexts().value(0), GetMes(1050));
        f->DateE->setText(QStringLiteral("01.02.2026"));
        Q_EMIT f->DateE->textEdited(f->DateE->text());
        Q_EMIT f->DateE->editingFinished();
        f->OKBtn->click();
    }));
    // The script queued above runs inside this call, so the locals it captured by reference are
    // still alive.
    ASSERT_TRUE(dm.InsertPicture()); // OK stores: no "Сохранить изменения?"
    EXPECT_EQ(Dialogs_.ShownTexts(), QStringList{GetMes(1050)});
    TQuery q(Db());
    q.SetSql(QStringLiteral("select * from PICTURES"));
    q.Open();
    ASSERT_FALSE(q.IsEmpty());
    EXPECT_EQ(q.FieldByName(QStringLiteral("PIC_PATH")).AsString(), QStringLiteral("scan_1.jpeg"));
    EXPECT_EQ(q.FieldByName(QStringLiteral("PIC_PER_NO")).AsInteger(), 11);
    EXPECT_EQ(q.FieldByName(QStringLiteral("PIC_TYPE")).AsInteger(), 0);
    EXPECT_EQ(q.FieldByName(QStringLiteral("PIC_SIZE_X")).AsInteger(), 40);
    EXPECT_EQ(q.FieldByName(QStringLiteral("PIC_DATE")).AsDate(), QDate(2026, 2, 1));
    EXPECT_TRUE(QFile::exists(Folder + QStringLiteral("scan_1.jpeg")));
    EXPECT_TRUE(QFile::exists(outside)); // copied, not moved
}

// A file chosen outside the pictures folder is shown from where it lies and copied in with the
// record's store only: the editor's Cancel, and a store that the database refuses, leave no copy.
TEST_P(PicturesDataTest, AFileFromElsewhereIsCopiedOnlyWithItsRecord)
{
    DM->OpenClientPictures(11);
    const QString outside = Dir.path() + QStringLiteral("/scan.bmp");
    WritePicture(outside, 80, "BMP");
    const QString copy = Folder + QStringLiteral("scan.bmp");
    // Queues one editor run that picks the outside file, checks that nothing has been copied yet
    // and then does the caller's last step. Each use must be followed by one InsertPicture. The
    // last step is captured by value, since the parameter is gone by the time the script runs.
    const auto openOutside = [&](std::function<void(TPictureForm*)> then) {
        Dialogs_.QueueFileName(outside);
        Runner.Queue(Editor([&copy, then](TPictureForm* f) {
            f->OpenBtn->click();
            EXPECT_EQ(f->FileE->text(), QStringLiteral("scan.bmp"));
            EXPECT_EQ(f->Image().size(), QSize(8, 6));
            EXPECT_FALSE(QFile::exists(copy)); // not at once
            then(f);
        }));
    };

    openOutside([](TPictureForm* f) { f->CancelBtn->click(); });
    EXPECT_FALSE(DM->InsertPicture());
    EXPECT_FALSE(QFile::exists(copy));

    // Refused: the key the editor drew is taken before its store.
    openOutside([this](TPictureForm* f) {
        // A row with the key the open editor already holds makes the store on OK fail on a
        // duplicate.
        AddPicture(DM->UdiQuery().FieldByName(QStringLiteral("PIC_NO")).AsInteger(), 11,
                   QDate(2026, 1, 1), QStringLiteral("11"), QStringLiteral("x.bmp"));
        f->OKBtn->click();
    });
    EXPECT_FALSE(DM->InsertPicture());
    EXPECT_TRUE(Dialogs_.ShownTexts().join(u'|').contains(QStringLiteral("не сохранена")))
        << Dialogs_.ShownTexts().join(u'|').toStdString();
    // Zero, not one: the row the script slipped in must be undone together with the refused store.
    EXPECT_EQ(Count("select count(*) from PICTURES"), 0);
    EXPECT_FALSE(QFile::exists(copy));

    // The name is still scan.bmp and not scan_1.bmp, which also proves that the two failed runs
    // left no file behind.
    openOutside([](TPictureForm* f) { f->OKBtn->click(); });
    EXPECT_TRUE(DM->InsertPicture());
    EXPECT_EQ(SelectStr(QStringLiteral("select PIC_PATH from PICTURES")), QStringLiteral("scan.bmp"));
    EXPECT_TRUE(QFile::exists(copy));
    EXPECT_TRUE(QFile::exists(outside)); // copied, not moved
    // Neither the refused store nor the successful one may leave its transaction open.
    EXPECT_FALSE(Db()->InTransaction());
}

TEST_P(PicturesDataTest, ScanIsSavedOnOkAndUnchangedOkStoresNothing)
{
    TFakeScanner scanner;
    DM->OpenClientPictures(11);
    // OK without any change stores no new picture and asks nothing.
    Runner.Queue(Editor([](TPictureForm* f) { f->OKBtn->click(); }));
    EXPECT_FALSE(DM->InsertPicture());
    EXPECT_EQ(Count("select count(*) from PICTURES"), 0);
    EXPECT_TRUE(Dialogs_.Shown().empty());

    // A scanner error is shown and changes nothing.
    scanner.Error = QStringLiteral("Крышка сканера открыта");
    Runner.Queue(Editor([](TPictureForm* f) {
        f->ScanBtn->click();
        EXPECT_TRUE(f->Image().isNull());
        f->CancelBtn->click();
    }));
    EXPECT_FALSE(DM->InsertPicture());
    // Exactly one text: the failed scan did not count as a change, so Cancel had nothing to ask
    // about.
    EXPECT_EQ(Dialogs_.ShownTexts(), QStringList{QStringLiteral("Крышка сканера открыта")});

    // After a scan, OK writes the scan into the pictures folder without asking again.
    scanner.Error.clear();
    // Drops the scanner's error text, so the check below sees the messages of this run alone.
    Dialogs_.Clear();
    Runner.Queue(Editor([](TPictureForm* f) {
        f->ScanBtn->click();
        EXPECT_TRUE(f->ImageUnsaved());
        f->OKBtn->click();
    }));
    ASSERT_TRUE(DM->InsertPicture());
    EXPECT_TRUE(Dialogs_.ShownTexts().isEmpty());
    const QString path = SelectStr(QStringLiteral("select PIC_PATH from PICTURES"));
    const QString key = SelectStr(QStringLiteral("select PIC_NO from PICTURES"));
    // A scan has no file name of its own, so it is named after the record's key: key 5 would give
    // 5.bmp.
    EXPECT_EQ(path, key + QStringLiteral(".bmp"));
    const QImage written(Folder + path);
    EXPECT_EQ(written.size(), QSize(10, 7));

    // Deleting asks; Cancel keeps it, OK deletes the row and keeps the file.
    DM->OpenClientPictures(11);
    // One answer is queued for each call; the row must survive the first call for the second to
    // delete it.
    Dialogs_.QueueAnswer(QMessageBox::Cancel);
    EXPECT_FALSE(DM->DeletePicture());
    Dialogs_.QueueAnswer(QMessageBox::Ok);
    EXPECT_TRUE(DM->DeletePicture());
    EXPECT_EQ(Count("select count(*) from PICTURES"), 0);
    EXPECT_TRUE(QFile::exists(Folder + path));
}

TEST_P(PicturesDataTest, AScanThatCannotBeWrittenStoresNoRecord)
{
    // The pictures folder lies under a plain file: nothing can be written there.
    QFile blocker(Dir.path() + QStringLiteral("/blocker"));
    // Opening creates the file. A folder cannot be made beneath a plain file whatever the user's
    // rights, so the write fails even for an administrator, which a read-only folder would not
    // ensure.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    DM->SetPicturesDir(Dir.path() + QStringLiteral("/blocker/pics/"));
    TFakeScanner scanner;
    DM->OpenClientPictures(11);
    bool stayedOpen = false;
    Runner.Queue(Editor([&](TPictureForm* f) {
        f->ScanBtn->click();
        f->OKBtn->click();
        // Recorded while the editor is open, since Cancel closes it. A failed write must keep both
        // the window and the unsaved scan, so the user can try again.
        stayedOpen = f->isVisible() && f->ImageUnsaved();
        f->CancelBtn->click();
    }));
    // Answers the question that Cancel raises over the unsaved scan. It is queued after the script
    // but in time, because the script does not run until InsertPicture.
    Dialogs_.QueueAnswer(QMessageBox::Yes); // leave without saving
    EXPECT_FALSE(DM->InsertPicture());
    EXPECT_TRUE(stayedOpen);
    // value(0) gives an empty string on an empty list, so a missing message fails the check
    // instead of stopping the program.
    EXPECT_TRUE(
        Dialogs_.ShownTexts().value(0).startsWith(QStringLiteral("Не удалось записать файл")))
        << Dialogs_.ShownTexts().join(u'|').toStdString();
    EXPECT_EQ(Count("select count(*) from PICTURES"), 0);
}

TEST_P(PicturesDataTest, ProcessingHandsNothingBackAndReadOnlyChangesNothing)
{
    // The level 100 is what the pixel checks below look for; an inverted picture would show 155
    // (255 - 100).
    WritePicture(QStringLiteral("x.bmp"), 100, "BMP");
    AddPicture(7, 11, QDate(2026, 1, 5), QStringLiteral("46"), QStringLiteral("x.bmp"));
    DM->OpenClientPictures(11);
    // "Снимок" works on a copy: the editor's picture stays, and OK has nothing to store.
    Runner.Queue(Editor([](TPictureForm* f) {
        EXPECT_EQ(f->Image().size(), QSize(8, 6));
        // The processing window opens inside this click, so the second queued script runs while
        // this one is still in progress.
        f->ProcessBtn->click();
        EXPECT_FALSE(f->ImageUnsaved());
        EXPECT_EQ(qRed(f->Image().pixel(2, 2)), 100);
        f->OKBtn->click();
        // Checked before the script returns its own 2: OK on an unchanged record closes the editor
        // with 2, not with QDialog::Accepted, which is 1.
        EXPECT_EQ(f->result(), 2);
    }));
    Runner.Queue([](QDialog* d) {
        static_cast<TStylerForm*>(d)->InvertBtn->click();
        return 0;
    });
    EXPECT_FALSE(DM->UpdatePicture());
    EXPECT_EQ(SelectStr(QStringLiteral("select PIC_PATH from PICTURES")), QStringLiteral("x.bmp"));
    // 7.bmp is the name a changed image would get from the record's key, as a scan does.
    EXPECT_FALSE(QFile::exists(Folder + QStringLiteral("7.bmp")));
    EXPECT_EQ(qRed(QImage(Folder + QStringLiteral("x.bmp")).pixel(2, 2)), 100);

    // The read-only right: no editor, no question, nothing changed.
    SetUserFunctionChecker([](int no) { return no == PicturesReadOnlyRight; });
    EXPECT_FALSE(DM->InsertPicture());
    EXPECT_FALSE(DM->UpdatePicture());
    EXPECT_FALSE(DM->DeletePicture());
    // The two dialogs are the editor and the processing window from before, so the three calls
    // under the read-only right opened none.
    EXPECT_EQ(Runner.Shown(), 2);
    EXPECT_EQ(Count("select count(*) from PICTURES"), 1);
}

// The editor opens and writes only the kinds it shows: a PNG is refused and leaves the record and
// its picture as they were; a file that cannot be read clears the preview and is said.
TEST_P(PicturesDataTest, OnlyKindsTheEditorShowsAreTakenAndAFailedLoadClearsThePreview)
{
    WritePicture(QStringLiteral("x.bmp"), 100, "BMP");
    AddPicture(7, 11, QDate(2026, 1, 5), QStringLiteral("46"), QStringLiteral("x.bmp"));
    const QString png = WritePicture(Dir.path() + QStringLiteral("/photo.png"), 60, "PNG");
    const QString broken = Folder + QStringLiteral("broken.jpg");
    {
        QFile f(broken);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a JPEG at all");
    }
    DM->OpenClientPictures(11);
    Runner.Queue(Editor([&](TPictureForm* f) {
        // ASSERT leaves just this lambda: the script still returns 2 and the test body goes on.
        ASSERT_EQ(f->Image().size(), QSize(8, 6));
        Dialogs_.QueueFileName(png);
        f->OpenBtn->click();
        EXPECT_EQ(Dialogs_.ShownTexts(), QStringList{PictureKindRefusedText(png)});
        EXPECT_EQ(f->FileE->text(), QStringLiteral("x.bmp"));
        EXPECT_EQ(f->Image().size(), QSize(8, 6));

        Dialogs_.Clear();
        // Save as is refused by the extension alone: the image in the editor is a good one, yet no
        // file may appear and the record's file name must stay.
        const QString savedPng = Folder + QStringLiteral("copy.png");
        Dialogs_.QueueFileName(savedPng);
        f->SaveAsBtn->click();
        EXPECT_EQ(Dialogs_.ShownTexts(), QStringList{PictureKindRefusedText(savedPng)});
        EXPECT_FALSE(QFile::exists(savedPng));
        EXPECT_EQ(f->FileE->text(), QStringLiteral("x.bmp"));

        Dialogs_.Clear();
        Dialogs_.QueueFileName(broken);
        f->OpenBtn->click();
        EXPECT_EQ(Dialogs_.ShownTexts(),
                  QStringList{QStringLiteral("Файл не является изображением: ") + broken});
        // Image and label are both emptied, so the old picture is not left showing beside the new
        // file name.
        EXPECT_TRUE(f->Image().isNull());
        EXPECT_TRUE(f->ImageLabel->pixmap().isNull());
        // Unlike a refused kind, an unreadable file does replace the name. The record has then
        // changed, which is why Cancel asks before leaving.
        EXPECT_EQ(f->FileE->text(), QStringLiteral("broken.jpg"));
        SaveShot(*f, "picture-editor-failed-load");
        f->CancelBtn->click();
    }));
    Dialogs_.QueueAnswer(QMessageBox::Yes); // leave without saving
    EXPECT_FALSE(DM->UpdatePicture());
    EXPECT_EQ(SelectStr(QStringLiteral("select PIC_PATH from PICTURES")), QStringLiteral("x.bmp"));
    EXPECT_FALSE(QFile::exists(Folder + QStringLiteral("photo.png")));
}

// A picture file replaced by another goes when the record's new file is stored, unless another
// picture names it; Cancel leaves it.
TEST_P(PicturesDataTest, AReplacedFileGoesWithTheStoreOfItsRecord)
{
    const QString outside = WritePicture(Dir.path() + QStringLiteral("/new.bmp"), 80, "BMP");
    // Old is the stored path, which may carry a folder part, while the file itself always lies
    // directly in the pictures folder. Store picks OK or Cancel, and OldKept tells whether the old
    // file must outlive the run.
    struct TCase
    {
        const char* What;
        const char* Old;
        bool SharedWithAnother;
        bool Store;
        bool OldKept;
    };
    const TCase cases[] = {
        {"stored", "old.bmp", false, true, false},
        {"cancelled", "old.bmp", false, false, true},
        {"named by another picture too", "old.bmp", true, true, true},
        {"named with a folder part", "sub\\old.bmp", false, true, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        Exec("delete from PICTURES");
        // Without emptying the folder, new.bmp from the first case would still be there and the
        // next case would be offered new_1.bmp.
        QDir(Folder).removeRecursively();
        QDir().mkpath(Folder);
        const QString old = WritePicture(QStringLiteral("old.bmp"), 100, "BMP");
        AddPicture(7, 11, QDate(2026, 1, 5), QStringLiteral("46"), QString::fromUtf8(c.Old));
        // The second picture belongs to client 12, so the search for other users of the file must
        // reach beyond the client whose list is open.
        if (c.SharedWithAnother)
            AddPicture(8, 12, QDate(2026, 1, 6), QStringLiteral("11"), QStringLiteral("old.bmp"));
        DM->OpenClientPictures(11);
        // UpdatePicture takes no key and edits the current picture, so 7 has to be found first.
        ASSERT_TRUE(DM->LocatePicture(7));
        Dialogs_.Clear();
        Dialogs_.QueueFileName(outside);
        Runner.Queue(Editor([&c](TPictureForm* f) {
            f->OpenBtn->click();
            EXPECT_EQ(f->FileE->text(), QStringLiteral("new.bmp"));
            (c.Store ? f->OKBtn : f->CancelBtn)->click();
        }));
        if (!c.Store)
            Dialogs_.QueueAnswer(QMessageBox::Yes); // leave without saving
        EXPECT_EQ(DM->UpdatePicture(), c.Store);
        // For "sub\\old.bmp" the file to remove is found by its last part, the same way as for
        // display.
        EXPECT_EQ(QFile::exists(old), c.OldKept);
        EXPECT_EQ(QFile::exists(Folder + QStringLiteral("new.bmp")), c.Store);
        EXPECT_EQ(SelectStr(QStringLiteral("select PIC_PATH from PICTURES where PIC_NO = 7")),
                  c.Store ? QStringLiteral("new.bmp") : QString::fromUtf8(c.Old));
        EXPECT_FALSE(Db()->InTransaction());
    }
}

// TEST_P bodies run only through an instantiation; without this line none of the tests above would
// be executed.
KV_INSTANTIATE_ENGINES(PicturesDataTest);
