/*
 * Keeps the list of one client's PICTURES rows and brings image files into the folder those rows
 * refer to. OpenClientPictures comes first: it sets the client number and opens FTab, from which
 * the thumbnails are built and on whose current row the update and delete commands act. FUdi
 * selects a single row by PIC_NO and is handed to the insert, update and delete helpers. The free
 * functions need no open list: they turn chosen files into names inside the folder, and full paths
 * into images, picking the reader by the suffix.
 */
#include "pictures/PicturesData.h"

#include "pictures/PictureForm.h"
#include "pictures/TiffReader.h"

#include "core/db/Query.h"
#include "core/db/SharedQueries.h"
#include "core/lib/BaseLibEdit.h"
#include "core/lib/IniFile.h"
#include "core/lib/Messages.h"
#include "core/lib/Paths.h"
#include "core/shell/MainState.h"
#include "core/shell/PreData.h"
#include "core/shell/UserRights.h"
#include "core/ui/Dialogs.h"
#include "core/ui/EditorForm.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

// The constructor calls this, so the texts that GetMes is asked for here, such as 1052 before a
// deletion, are registered by then. Text 1613 ends in a blank because a folder path is appended to
// it.
void AddPicturesMessages()
{
    AddBuiltInMessages({
        {1050, "Укажите дату снимка."},
        {1052, "Удалить снимок?"},
        {1609, "по имени"},
        {1610, "по PIN"},
        {1611, "Фамилия"},
        {1612, "Имя"},
        {1613, "Снимки RVG из папки "},
    });
}

// Both queries get their SQL here but stay closed: FTab waits for PerNo from OpenClientPictures.
// The list runs from the newest date to the oldest, then by object.
TPicturesDM::TPicturesDM(TDatabase* db, QObject* parent)
    : QObject(parent), FDb(db ? db : MainDatabase())
{
    AddPicturesMessages();
    FTab = std::make_unique<TQuery>(FDb);
    FTab->SetSql(QStringLiteral("select *\nfrom PICTURES\nwhere (PIC_TYPE = 0)\n"
                                "  and (PIC_PER_NO=:PerNo)\norder by PIC_DATE DESC, PIC_OBJECT"));
    FUdi = std::make_unique<TQuery>(FDb);
    FUdi->SetSql(QStringLiteral("select *\nfrom PICTURES\nwhere PIC_NO= :UdiNo"));
    const QString section = QStringLiteral("СНИМКИ");
    DefaultSizeX = IniFile().ReadInteger(section, QStringLiteral("Размер по горизонтали"), 30);
    DefaultSizeY = IniFile().ReadInteger(section, QStringLiteral("Размер по вертикали"), 20);
}

TPicturesDM::~TPicturesDM() = default;

// The first folder that is not empty wins: the one set by SetPicturesDir, then the settings' one,
// then the "_Снимки" data folder. The result ends in a separator, which FullPath relies on when it
// simply appends a name.
QString TPicturesDM::PicturesDir() const
{
    QString dir = FDir;
    if (dir.isEmpty() && PreDM())
        dir = PreDM()->PicturesDir;
    if (dir.isEmpty())
        dir = DataFolder(QString(), QStringLiteral("_Снимки"));
    if (!dir.endsWith(u'/') && !dir.endsWith(u'\\'))
        dir += u'/';
    return dir;
}

// Cuts at the last separator of either kind: "old\x/a.jpg" gives "a.jpg". A value ending in a
// separator, and the names "." and "..", give an empty string, so callers must expect one.
QString StoredFileName(const QString& value)
{
    QString name = value.trimmed();
    const qsizetype cut = std::max(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\'));
    if (cut >= 0)
        name = name.mid(cut + 1);
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        name.clear();
    return name;
}

QString TPicturesDM::FullPath(const QString& storedName) const
{
    return PicturesDir() + StoredFileName(storedName);
}

// Reads the list again for a client and returns to the row that was current, if it is still there.
void TPicturesDM::OpenClientPictures(double perNo)
{
    FPerNo = perNo;
    // Must be read before Close, while the current row still exists. 0 stands for "no row to
    // return to".
    const double key = FTab->Active() && !FTab->IsEmpty()
                           ? FTab->FieldByName(QStringLiteral("PIC_NO")).AsFloat()
                           : 0;
    FTab->Close();
    FTab->SetParam(QStringLiteral("PerNo"), perNo);
    FTab->Open();
    if (key != 0)
        FTab->Locate(QStringLiteral("PIC_NO"), key);
    RefreshThumbnails();
}

// Rebuilds FThumbs and FCount from the rows FTab already holds; it does not run the query again.
void TPicturesDM::RefreshThumbnails()
{
    FThumbs.clear();
    FCount = 0;
    if (!FTab->Active())
        return;
    // The walk below moves the cursor of FTab, which is also the row the commands act on, so the
    // current row is remembered here and located again at the end.
    const double key = FTab->IsEmpty() ? 0 : FTab->FieldByName(QStringLiteral("PIC_NO")).AsFloat();
    // ClearThumbnails leaves this count alone, so it may differ from the length of FThumbs.
    FCount = FTab->RecordCount();
    if (FCount > 0)
        for (FTab->First(); !FTab->Eof(); FTab->Next()) {
            TThumbnail t;
            const QDate date = FTab->FieldByName(QStringLiteral("PIC_DATE")).AsDate();
            t.Caption = QStringLiteral("  ") +
                        FTab->FieldByName(QStringLiteral("PIC_OBJECT")).AsString() +
                        QStringLiteral("        ") + date.toString(QStringLiteral("dd.MM.yyyy"));
            t.PicNo = FTab->FieldByName(QStringLiteral("PIC_NO")).AsFloat();
            t.Path = FullPath(FTab->FieldByName(QStringLiteral("PIC_PATH")).AsString());
            FThumbs << t;
        }
    if (key != 0)
        FTab->Locate(QStringLiteral("PIC_NO"), key);
}

bool TPicturesDM::LocatePicture(double picNo)
{
    return FTab->Active() && FTab->Locate(QStringLiteral("PIC_NO"), picNo);
}

// Two independent conditions: the flag set by the owner, and the absence of the read-only right.
// Each command checks this itself, whatever state its button is in.
bool TPicturesDM::Writable() const
{
    return FWritable && !HasUserFunction(PicturesReadOnlyRight);
}

bool TPicturesDM::InsertPicture()
{
    // A picture belongs to the client whose pictures are open.
    if (!Writable() || FPerNo == 0)
        return false;
    const double perNo = FPerNo;
    const bool stored = InsertViaForm(
        *FUdi, FTab.get(), QStringLiteral("PIC_NO_SEQ"), QStringLiteral("PIC_NO"),
        [this, perNo] { return std::unique_ptr<TEditorForm>(new TPictureForm(*this, perNo)); },
        FDb);
    return stored;
}

// With no current row to change, the command becomes an insert, so a double click on an empty list
// can add the first picture.
bool TPicturesDM::UpdatePicture()
{
    if (!Writable())
        return false;
    if (!FTab->Active() || FTab->IsEmpty())
        return InsertPicture();
    return UpdateViaForm(
        *FUdi, *FTab, QStringLiteral("PIC_NO"), QStringLiteral("PIC_NO"),
        [this] { return std::unique_ptr<TEditorForm>(new TPictureForm(*this, FPerNo)); }, FDb);
}

bool TPicturesDM::DeletePicture()
{
    if (!Writable() || !FTab->Active() || FTab->IsEmpty())
        return false;
    const double key = FTab->FieldByName(QStringLiteral("PIC_NO")).AsFloat();
    // 0 is taken as "no key", so nothing is asked or deleted.
    if (key == 0)
        return false;
    // Cancel is the default button, so a stray Enter deletes nothing.
    if (Dialogs().Question(GetMes(1052), QMessageBox::Ok | QMessageBox::Cancel,
                           QMessageBox::Cancel) != QMessageBox::Ok)
        return false;
    DeleteByKey(*FUdi, FTab.get(), QStringLiteral("PIC_NO"), key, FDb);
    return true;
}

// --- files ---------------------------------------------------------------------------------------

namespace {

// Compares the part after the last dot in lower case: "Scan.01.JPG" counts as "jpg". The kinds
// passed in must therefore be lower case and without a dot.
bool SuffixIn(const QString& fileName, std::initializer_list<const char*> kinds)
{
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    for (const char* kind : kinds)
        if (suffix == QLatin1String(kind))
            return true;
    return false;
}

// Decoded by Qt's readers (TIFF has a reader of its own).
bool QtPictureKind(const QString& fileName)
{
    return SuffixIn(fileName, {"bmp", "jpg", "jpeg", "ico"});
}

} // namespace

bool PictureKindOpened(const QString& fileName)
{
    return SuffixIn(fileName, {"bmp", "jpg", "jpeg", "tif", "tiff"});
}

bool PictureKindWritten(const QString& fileName)
{
    return SuffixIn(fileName, {"bmp", "jpg", "jpeg", "ico"});
}

QString PictureKindRefusedText(const QString& fileName)
{
    return QStringLiteral("Файл ") + fileName +
           QStringLiteral(" не является снимком: снимки хранятся в файлах BMP, JPEG, TIFF и ICO.");
}

// An empty name belongs to no file and is reported as not shared. Pass the number of the row being
// changed or removed, so that it does not count itself.
bool PictureFileShared(TDatabase* db, const QString& storedName, double picNo)
{
    const QString name = StoredFileName(storedName);
    if (name.isEmpty())
        return false;
    // Candidates by the end of the stored value (a value may carry a folder part), compared
    // exactly here: LIKE may fold case.
    TQuery q(db);
    q.SetSql(QStringLiteral("select PIC_PATH from PICTURES where (PIC_NO <> :No) and "
                            "(PIC_PATH like :Tail escape '\\')"));
    q.SetParam(QStringLiteral("No"), picNo);
    QString tail;
    // "%", "_" and the escape sign itself are escaped, so they match literally: "a_1.jpg" becomes
    // "a\_1.jpg", and the pattern "%a\_1.jpg" does not find "ab1.jpg".
    for (const QChar c : name) {
        if (c == u'\\' || c == u'%' || c == u'_')
            tail += u'\\';
        tail += c;
    }
    q.SetParam(QStringLiteral("Tail"), u'%' + tail);
    // The pattern also finds longer names, such as "xa_1.jpg" for "a_1.jpg"; the comparison of
    // bare names drops them.
    for (q.Open(); !q.Eof(); q.Next())
        if (StoredFileName(q.Fields(0).AsString()) == name)
            return true;
    return false;
}

bool LoadImageFile(const QString& fullName, QImage& image)
{
    const QFileInfo info(fullName);
    QFile probe(fullName);
    // An empty stored name makes FullPath return the folder itself, which isFile turns down here.
    // The trial opening also catches a file that exists but cannot be read.
    if (!info.isFile() || !probe.open(QIODevice::ReadOnly)) {
        ShowMessage(QStringLiteral("Файл ") + fullName +
                    QStringLiteral(" не найден. Проверьте путь к директория для хранения снимков "
                                   "в общих / частных настройках."));
        return false;
    }
    probe.close();
    const QString ext = info.suffix().toUpper();
    if (ext == QLatin1String("TIF") || ext == QLatin1String("TIFF")) {
        const TTiffResult r = LoadTiffFile(fullName);
        // Only a beep here, and true is still returned, because the image was cleared.
        if (r.Status == TTiffResult::TStatus::NotOpened) {
            Dialogs().Beep();
            image = QImage();
            return true;
        }
        // Both messages may appear for one file. Neither stops the assignment below: the image
        // takes whatever the reader delivered.
        if (r.ShortRead)
            ShowError(QString::fromLatin1(TiffShortReadText));
        if (!r.Ok())
            ShowError(QString::fromLatin1(TiffFailedText));
        image = r.Image;
        return true;
    }
    // A file that shows nothing says so and leaves no earlier picture on screen: the preview
    // kept the previous image for a file of another kind, and went blank without a word for a
    // damaged one.
    if (!QtPictureKind(fullName)) {
        image = QImage();
        ShowMessage(PictureKindRefusedText(fullName));
        return true;
    }
    QImageReader reader(fullName);
    // The suffix only admits the file; the format is found from its bytes, so a BMP named "x.jpg"
    // is still decoded.
    reader.setDecideFormatFromContent(true);
    image = reader.read();
    if (image.isNull())
        ShowMessage(QStringLiteral("Файл не является изображением: ") + fullName);
    return true;
}

// Only looks for a free name and creates nothing, so the name is not reserved. If "scan.jpg" and
// "scan_1.jpg" exist, "scan.jpg" gives "scan_2.jpg".
QString UniqueFileName(const QString& folder, const QString& wished)
{
    const QDir dir(folder);
    const QFileInfo info(StoredFileName(wished));
    // The record holds at most 128 characters of the name, a counter included.
    const QString base = info.completeBaseName().isEmpty() ? QStringLiteral("picture")
                                                           : info.completeBaseName().left(100);
    // 100 characters of base, a dot, 10 of suffix and the underscore make 112, which leaves 16 of
    // the 128 for the counter's digits.
    const QString suffix = info.suffix().isEmpty() ? QString() : u'.' + info.suffix().left(10);
    QString name = base + suffix;
    for (int i = 1; dir.exists(name); ++i)
        name = base + u'_' + QString::number(i) + suffix;
    return name;
}

QString PictureFileSuffix(const QString& sourceName)
{
    const QString suffix = QFileInfo(sourceName).suffix().toLower();
    for (const char* kept : {"jpg", "jpeg", "bmp"})
        if (suffix == QLatin1String(kept))
            return suffix;
    return QStringLiteral("bmp");
}

// Canonical paths are compared, so links and ".." do not matter. A folder that does not exist has
// an empty canonical path, and the first test keeps that from matching anything.
bool InPicturesFolder(const QString& chosen, const QString& folder)
{
    const QString inside = QFileInfo(folder).canonicalFilePath();
    return !inside.isEmpty() && QFileInfo(chosen).canonicalPath() == inside;
}

// Tells the name without copying, whereas ImportIntoFolder does the copying.
QString NameInFolder(const QString& chosen, const QString& folder)
{
    const QString name = QFileInfo(chosen).fileName();
    return InPicturesFolder(chosen, folder) ? name : UniqueFileName(folder, name);
}

QString ImportIntoFolder(const QString& chosen, const QString& folder)
{
    const QFileInfo source(chosen);
    if (InPicturesFolder(chosen, folder))
        return source.fileName();
    // mkpath also succeeds when the folder is already there.
    if (!QDir().mkpath(folder)) {
        ShowError(QStringLiteral("Не удалось создать папку снимков ") + folder);
        return QString();
    }
    const QString name = UniqueFileName(folder, source.fileName());
    // QFile::copy does not overwrite: if the name has been taken since UniqueFileName looked, the
    // copy fails and the existing file is kept.
    if (!QFile::copy(chosen, QDir(folder).filePath(name))) {
        ShowError(QStringLiteral("Не удалось скопировать файл ") + chosen +
                  QStringLiteral(" в папку снимков ") + folder);
        return QString();
    }
    return name;
}

// A missing file, an unknown suffix and a failed decoding all end in a null image, which the grids
// show as a cell with a caption only.
QImage ReadPictureQuietly(const QString& fullName)
{
    const QFileInfo info(fullName);
    if (!info.isFile())
        return QImage();
    const QString ext = info.suffix().toUpper();
    if (ext == QLatin1String("TIF") || ext == QLatin1String("TIFF"))
        return LoadTiffFile(fullName).Image;
    if (QtPictureKind(fullName)) {
        QImageReader reader(fullName);
        reader.setDecideFormatFromContent(true);
        return reader.read();
    }
    return QImage();
}
