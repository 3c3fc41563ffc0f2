#pragma once

// The pictures of a client: PICTURES rows (type 0) naming an image file in the pictures folder,
// the list of the open client with its thumbnails, the commands that add, change and delete a
// picture through the picture editor, and the loading of a picture file by its extension.
//
// A stored file name is only ever the name inside the pictures folder: whatever folder part a
// stored value carries is dropped, so no record can lead the program out of that folder.

#include <QImage>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>

class TDatabase;
class TQuery;

// Right "Клиенты: Только чтение": its holder changes no picture.
constexpr int PicturesReadOnlyRight = 100027;

struct TThumbnail
{
    QString Caption; // "  " + object + eight blanks + date
    double PicNo = 0;
    QString Path; // full path of the file
};

class TPicturesDM : public QObject
{
    Q_OBJECT
public:
    // `db` null: the main database. The pictures folder is the settings' one unless set.
    explicit TPicturesDM(TDatabase* db = nullptr, QObject* parent = nullptr);
    ~TPicturesDM() override;

    TDatabase* Database() const { return FDb; }
    TQuery& TabQuery() { return *FTab; }
    TQuery& UdiQuery() { return *FUdi; }

    QString PicturesDir() const;
    void SetPicturesDir(const QString& dir) { FDir = dir; }
    // The folder + the file-name part of a stored value; the folder itself for an empty name.
    QString FullPath(const QString& storedName) const;

    double PerNo() const { return FPerNo; }
    void OpenClientPictures(double perNo);
    void RefreshThumbnails();
    void ClearThumbnails() { FThumbs.clear(); }
    const QList<TThumbnail>& Thumbnails() const { return FThumbs; }
    int PictureCount() const { return FCount; }
    // Positions the list on a picture.
    bool LocatePicture(double picNo);

    // Whether this user may change pictures (also false while the card is read only).
    bool Writable() const;
    void SetWritable(bool writable) { FWritable = writable; }

    // Each true when something was stored or deleted; the callers refresh the thumbnails.
    bool InsertPicture();
    bool UpdatePicture();
    bool DeletePicture(); // asks message 1052 first; the file stays in the folder

    // The size of a new picture in millimetres (karvelin.ini, section "СНИМКИ").
    int DefaultSizeX = 30;
    int DefaultSizeY = 20;

private:
    TDatabase* FDb;
    std::unique_ptr<TQuery> FTab;
    std::unique_ptr<TQuery> FUdi;
    QString FDir;
    double FPerNo = 0;
    QList<TThumbnail> FThumbs;
    int FCount = 0;
    bool FWritable = true;
};

// Loading a picture file into an image. "Not found" shows the message naming the file and keeps
// the image; ".TIF"/".TIFF" go through the TIFF reader (its problems shown, the image cleared when
// nothing could be read); ".BMP", ".JPG", ".JPEG" and ".ICO" through Qt's readers. A file that
// cannot be read as a picture, or of a kind that is not shown, clears the image and is said. True
// when the image was replaced or cleared.
bool LoadImageFile(const QString& fullName, QImage& image);
// The kinds of file the picture editor opens (BMP, JPEG, TIFF) and writes (BMP, JPEG, ICO): each
// of them is shown. Other kinds (PNG among them) are neither opened nor written.
bool PictureKindOpened(const QString& fileName);
bool PictureKindWritten(const QString& fileName);
// Said when a file of another kind is chosen.
QString PictureKindRefusedText(const QString& fileName);
// Whether a picture row other than `picNo` names the file (by its name inside the folder).
bool PictureFileShared(TDatabase* db, const QString& storedName, double picNo);
// The file-name part of a stored value (either kind of separator).
QString StoredFileName(const QString& value);
// Whether a chosen file lies in the pictures folder itself.
bool InPicturesFolder(const QString& chosen, const QString& folder);
// The name a chosen file goes by in the pictures folder: its own when it lies there, else a name
// not yet used there for its copy.
QString NameInFolder(const QString& chosen, const QString& folder);
// Brings a chosen file into the pictures folder: a file already in it keeps its name; one from
// elsewhere is copied in under a name not yet used there. The name inside the folder, or empty
// when the copy failed (the reason shown).
QString ImportIntoFolder(const QString& chosen, const QString& folder);
// A name not yet used in the folder, from a wished one ("name.ext", "name_1.ext", ...).
QString UniqueFileName(const QString& folder, const QString& wished);
// The extension of a picture written from one read from `sourceName` (a processed or re-saved
// picture): the source's own format when it is one that is written back ("jpg" for a JPEG), else
// "bmp" (a scan, a TIFF).
QString PictureFileSuffix(const QString& sourceName);

void AddPicturesMessages();
// The same rules without any message, for thumbnails: a null image when nothing could be read.
QImage ReadPictureQuietly(const QString& fullName);
