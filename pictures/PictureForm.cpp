/*
 * Edits one picture record through controls bound to the data module's UdiQuery, and holds the
 * record's image in FImage. An image arrives from a file, a scanner or the capture device, and
 * choosing one does not yet touch the pictures folder. What is still to be done is kept in two
 * members: FUnsaved for an image that exists only on screen, FSourceFile for a file chosen outside
 * the folder. Validate carries that out and puts the resulting name into the record; AfterOk then
 * compares it with FStoredPath, noted when the form was shown, and arranges the removal of a
 * replaced file.
 */
#include "pictures/PictureForm.h"

#include "pictures/PicturesData.h"
#include "pictures/Scanner.h"
#include "pictures/StylerForm.h"

#include "core/db/Database.h"
#include "core/db/Query.h"
#include "core/lib/Localization.h"
#include "core/lib/Messages.h"
#include "core/ui/Dialogs.h"
#include "core/ui/FieldBinder.h"
#include "core/ui/ModalRunner.h"
#include "core/ui/PickDate.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImageWriter>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

QString U(const char* text)
{
    return QString::fromUtf8(text);
}

// Empty until RegisterToothPicker is called; PickTooth then falls back to the plain list below.
TToothPicker InstalledToothPicker;

// The teeth by their two-digit numbers, quadrant by quadrant, until the dental chart exists.
class TToothListForm : public QDialog
{
public:
    explicit TToothListForm(QWidget* parent = nullptr) : QDialog(parent)
    {
        setObjectName(QStringLiteral("ToothSelForm"));
        setWindowTitle(U("Выбор зуба"));
        auto* root = new QVBoxLayout(this);
        List = new QListWidget(this);
        List->setObjectName(QStringLiteral("ToothList"));
        // Tens are the quadrant and units the tooth within it, so q = 3 and t = 6 give "36"; the
        // list runs from 11 to 18, then 21 to 28, up to 48.
        for (int q = 1; q <= 4; ++q)
            for (int t = 1; t <= 8; ++t)
                List->addItem(QString::number(q * 10 + t));
        List->setCurrentRow(0);
        root->addWidget(List);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        root->addWidget(buttons);
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        connect(List, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
        LocalizeForm(this);
    }
    QListWidget* List;
};

// The filters only narrow what the dialogs offer. A name can still be typed in, so OpenClick and
// SaveAsClick check the kind of the chosen file themselves.
const char* OpenFilter = "All (*.bmp *.jpg *.jpeg *.tif *.tiff);;Bitmaps (*.bmp);;Jpeg Files "
                         "(*.jpg);;Jpeg Files (*.jpeg);;Tiff Files (*.tif *.tiff)";
const char* SaveFilter = "All (*.bmp *.jpg *.jpeg *.ico);;Bitmaps (*.bmp);;Jpeg Files (*.jpg "
                         "*.jpeg);;Icons (*.ico)";

} // namespace

// A later call replaces the earlier picker, and an empty function brings the built-in list back.
void RegisterToothPicker(TToothPicker picker)
{
    InstalledToothPicker = std::move(picker);
}

// `tooth` goes in as the present choice and is changed by the built-in list only on OK. "36" is
// preselected when passed in; a text that is not in the list, such as an empty one, leaves the
// first row, 11, selected.
bool PickTooth(QString& tooth)
{
    if (InstalledToothPicker)
        return InstalledToothPicker(tooth);
    TToothListForm form;
    const auto found = form.List->findItems(tooth, Qt::MatchExactly);
    if (!found.isEmpty())
        form.List->setCurrentItem(found.first());
    if (ShowModal(&form) != QDialog::Accepted || !form.List->currentItem())
        return false;
    tooth = form.List->currentItem()->text();
    return true;
}

// The data module is kept by reference and has to outlive the form. `perNo` is used only for a new
// record, where showEvent writes it into PIC_PER_NO.
TPictureForm::TPictureForm(TPicturesDM& dm, double perNo, QWidget* parent)
    : TEditorForm(parent), FDm(dm), FPerNo(perNo)
{
    setObjectName(QStringLiteral("PictureForm"));
    setWindowTitle(U("Изображение"));
    resize(820, 600);
    TQuery* udi = &FDm.UdiQuery();

    auto* root = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(U("Файл:"), this));
    FileE = new QLineEdit(this);
    FileE->setObjectName(QStringLiteral("PIC_PATHE"));
    FileE->setReadOnly(true);
    top->addWidget(FileE, 3);
    auto* dateLabel = new QLabel(U("&Дата:"), this);
    top->addWidget(dateLabel);
    DateE = new QLineEdit(this);
    DateE->setObjectName(QStringLiteral("PIC_DATEE"));
    dateLabel->setBuddy(DateE);
    top->addWidget(DateE, 1);
    CalendarBtn = new QPushButton(QStringLiteral("..."), this);
    CalendarBtn->setObjectName(QStringLiteral("CalendarBtn"));
    CalendarBtn->setToolTip(U("Календарь"));
    top->addWidget(CalendarBtn);
    auto* objectLabel = new QLabel(U("&Объект:"), this);
    top->addWidget(objectLabel);
    ObjectE = new QLineEdit(this);
    ObjectE->setObjectName(QStringLiteral("PIC_OBJECTE"));
    ObjectE->setMaxLength(10);
    objectLabel->setBuddy(ObjectE);
    top->addWidget(ObjectE, 1);
    ObjectBtn = new QPushButton(QStringLiteral("..."), this);
    ObjectBtn->setObjectName(QStringLiteral("ObjectBtn"));
    ObjectBtn->setToolTip(U("Выбор объекта"));
    top->addWidget(ObjectBtn);
    root->addLayout(top);

    auto* middle = new QHBoxLayout;
    auto* imageGroup = new QGroupBox(U("Содержание"), this);
    auto* imageLayout = new QVBoxLayout(imageGroup);
    ImageBox = new QScrollArea(imageGroup);
    ImageBox->setWidgetResizable(true);
    ImageLabel = new QLabel(ImageBox);
    ImageLabel->setObjectName(QStringLiteral("Image"));
    ImageLabel->setAlignment(Qt::AlignCenter);
    ImageLabel->setMinimumSize(200, 200);
    // QLabel has no double-click signal, so eventFilter watches the label to open the snapshot
    // window.
    ImageLabel->installEventFilter(this);
    ImageBox->setWidget(ImageLabel);
    imageLayout->addWidget(ImageBox);
    middle->addWidget(imageGroup, 1);

    auto* right = new QVBoxLayout;
    auto* sizes = new QGroupBox(U("Размеры:"), this);
    auto* sizesForm = new QFormLayout(sizes);
    const auto spin = [this](const char* name, const char* hint) {
        auto* s = new QSpinBox(this);
        s->setObjectName(QLatin1String(name));
        s->setRange(0, 100000);
        s->setSuffix(U(" мм"));
        s->setToolTip(U(hint));
        return s;
    };
    SizeXE = spin("PIC_SIZE_XE", "Размер снимка по горизонтали");
    SizeYE = spin("PIC_SIZE_YE", "Размер снимка по вертикали");
    sizesForm->addRow(U("X:"), SizeXE);
    sizesForm->addRow(U("Y:"), SizeYE);
    right->addWidget(sizes);
    auto* functions = new QGroupBox(U("Функции"), this);
    auto* fl = new QVBoxLayout(functions);
    const auto button = [this, fl](const char* name, const char* text, const char* hint) {
        auto* b = new QPushButton(U(text), this);
        b->setObjectName(QLatin1String(name));
        if (hint)
            b->setToolTip(U(hint));
        fl->addWidget(b);
        return b;
    };
    ScanBtn = button("ScanBtn", "Сканировать...", nullptr);
    ProcessBtn = button("ProcessBtn", "&Обработать...", "Обработать...");
    TvBtn = button("TvBtn", "Ввод с &TV", nullptr);
    OpenBtn = button("OpenBtn", "Открыть из файла...", "Открыть изображение из файла...");
    SaveAsBtn = button("SaveAsBtn", "Сохранить как...", "Открыть изображение из файла...");
    right->addWidget(functions);
    auto* notes = new QGroupBox(U("Описание "), this);
    auto* nl = new QVBoxLayout(notes);
    NotesE = new QPlainTextEdit(notes);
    NotesE->setObjectName(QStringLiteral("PIC_NOTESE"));
    nl->addWidget(NotesE);
    right->addWidget(notes, 1);
    middle->addLayout(right);
    root->addLayout(middle, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    OKBtn = new QPushButton(U("&OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(U("О&тмена"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    root->addLayout(buttons);

    // FileE is bound although the user cannot type in it: SetFileName is the way a new file name
    // reaches PIC_PATH.
    Binder()
        .Bind(FileE, udi, QStringLiteral("PIC_PATH"))
        .BindDate(DateE, udi, QStringLiteral("PIC_DATE"))
        .Bind(ObjectE, udi, QStringLiteral("PIC_OBJECT"))
        .Bind(SizeXE, udi, QStringLiteral("PIC_SIZE_X"))
        .Bind(SizeYE, udi, QStringLiteral("PIC_SIZE_Y"))
        .Bind(NotesE, udi, QStringLiteral("PIC_NOTES"));

    // Cuts the description to 512 characters, as QPlainTextEdit has no length limit of its own.
    // Setting the text fires textChanged again, but the text is then exactly 512 long and the
    // second call does nothing.
    connect(NotesE, &QPlainTextEdit::textChanged, this, [this] {
        if (NotesE->toPlainText().size() > 512) {
            QString text = NotesE->toPlainText().left(512);
            NotesE->setPlainText(text);
        }
    });
    connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { done(2); });
    connect(CalendarBtn, &QPushButton::clicked, this, [this] { CalendarClick(); });
    connect(ObjectBtn, &QPushButton::clicked, this, [this] { ObjectClick(); });
    connect(OpenBtn, &QPushButton::clicked, this, [this] { OpenClick(); });
    connect(SaveAsBtn, &QPushButton::clicked, this, [this] { SaveAsClick(); });
    connect(ScanBtn, &QPushButton::clicked, this, [this] { ScanClick(); });
    connect(ProcessBtn, &QPushButton::clicked, this, [this] { ProcessClick(); });
    connect(TvBtn, &QPushButton::clicked, this, [this] { TvClick(); });
    LocalizeForm(this);
}

// Tag 1 marks a new record, which gets its starting values here; FStoredPath then stays empty, so
// AfterOk has no old file to remove. For an existing record the path is noted before any edit can
// change the field, because AfterOk needs the old name after the new one is in place.
void TPictureForm::showEvent(QShowEvent* event)
{
    TQuery& udi = FDm.UdiQuery();
    if (Tag == 1) {
        udi.FieldByName(QStringLiteral("PIC_TYPE")).SetAsInteger(0);
        udi.FieldByName(QStringLiteral("PIC_DATE")).SetValue(QDate::currentDate());
        udi.FieldByName(QStringLiteral("PIC_PER_NO")).SetAsFloat(FPerNo);
        udi.FieldByName(QStringLiteral("PIC_SIZE_X")).SetAsInteger(FDm.DefaultSizeX);
        udi.FieldByName(QStringLiteral("PIC_SIZE_Y")).SetAsInteger(FDm.DefaultSizeY);
    } else {
        FStoredPath = udi.FieldByName(QStringLiteral("PIC_PATH")).AsString();
        LoadImageFile(FDm.FullPath(FStoredPath), FImage);
    }
    FUnsaved = false;
    ShowImage();
    TvBtn->setEnabled(FrameSource().Available());
    TEditorForm::showEvent(event);
    // Comes last, so that the defaults filled in above do not count as the user's changes.
    SetChanged(false);
}

// Escape and the window's close button arrive here and end with 2, the same result as the Cancel
// button, instead of QDialog's usual 0.
void TPictureForm::reject()
{
    done(2);
}

bool TPictureForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ImageLabel && event->type() == QEvent::MouseButtonDblClick) {
        ProcessClick();
        return true;
    }
    return TEditorForm::eventFilter(watched, event);
}

// A null image is never unsaved, so Validate does not try to write it. With `unsaved` false
// FSourceFile is left alone, and the caller sets it afterwards.
void TPictureForm::SetImage(const QImage& image, bool unsaved)
{
    FImage = image;
    FUnsaved = unsaved && !image.isNull();
    if (FUnsaved)
        FSourceFile.clear(); // the image on screen is what OK writes now
    ShowImage();
}

void TPictureForm::ShowImage()
{
    if (FImage.isNull()) {
        ImageLabel->setPixmap(QPixmap());
        return;
    }
    // Only the pixmap is scaled; FImage keeps its full resolution for saving and processing. In a
    // viewport of 600 × 400 an image of 3000 × 1000 is shown as 600 × 200, and a smaller one is
    // enlarged to fit. The floor of 200 × 200 matches the label's minimum size.
    const QSize room = ImageBox->viewport()->size().expandedTo(QSize(200, 200));
    ImageLabel->setPixmap(
        QPixmap::fromImage(FImage.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

// setText does not emit textEdited, so the signal is raised by hand to make the change count as
// typed input. Without it, listeners for user edits would miss the new name.
void TPictureForm::SetFileName(const QString& name)
{
    FileE->setText(name);
    Q_EMIT FileE->textEdited(name);
}

void TPictureForm::CalendarClick()
{
    const QDate current = QDate::fromString(DateE->text().trimmed(), QStringLiteral("dd.MM.yyyy"));
    // An empty or unreadable date opens the calendar on today.
    PickDateForm()->SetDate(current.isValid() ? current : QDate::currentDate());
    if (ShowModal(PickDateForm()) != QDialog::Accepted)
        return;
    const QString text = PickDateForm()->GetDate().toString(QStringLiteral("dd.MM.yyyy"));
    DateE->setText(text);
    // Both signals follow, as if the user had typed the date and left the field; setText alone
    // emits neither.
    Q_EMIT DateE->textEdited(text);
    Q_EMIT DateE->editingFinished();
}

void TPictureForm::ObjectClick()
{
    QString tooth = ObjectE->text();
    if (!PickTooth(tooth))
        return;
    // Ten characters is also the limit set on ObjectE, and an installed picker may return a longer
    // name.
    ObjectE->setText(tooth.left(10));
    Q_EMIT ObjectE->textEdited(ObjectE->text());
}

void TPictureForm::OpenClick()
{
    const QString folder = FDm.PicturesDir();
    const QString chosen =
        Dialogs().OpenFileName(U("Открыть изображение из файла..."), folder, U(OpenFilter));
    if (chosen.isEmpty())
        return;
    // A file of a kind the editor does not show is refused: it was taken into the record while
    // the preview kept the previous picture.
    if (!PictureKindOpened(chosen)) {
        ShowWarning(PictureKindRefusedText(chosen));
        return;
    }
    // A file that cannot be read leaves no earlier picture on screen.
    QImage image;
    LoadImageFile(chosen, image);
    // Passing false also drops a scan or capture still waiting to be written. Validate looks at
    // FUnsaved first, so a flag left set would make it write a new file instead of copying the
    // chosen one.
    SetImage(image, false);
    // The record names only files of the pictures folder: a file from elsewhere is copied in
    // when the record is stored, and not at all when it is not.
    FSourceFile = InPicturesFolder(chosen, folder) ? QString() : chosen;
    SetFileName(NameInFolder(chosen, folder));
}

// The format is passed explicitly and the path is used as given: "a.JPEG" is written as jpg, and a
// name without an extension as bmp. A failure is shown here, so callers simply stop on false.
bool TPictureForm::WriteImage(const QString& path)
{
    // By the chosen extension where Qt writes it, else as a bitmap.
    QByteArray format = QFileInfo(path).suffix().toLower().toLatin1();
    if (format == "jpeg")
        format = "jpg";
    if (!QImageWriter::supportedImageFormats().contains(format))
        format = "bmp";
    QImageWriter writer(path, format);
    if (!writer.write(FImage)) {
        ShowError(U("Не удалось записать файл ") + path + QStringLiteral(": ") +
                  writer.errorString());
        return false;
    }
    return true;
}

void TPictureForm::SaveAsClick()
{
    if (FImage.isNull())
        return;
    const QString folder = FDm.PicturesDir();
    // The number is appended directly to the folder, which must therefore end with a separator.
    // Record 57 is offered as 57.bmp.
    const QString proposed =
        folder +
        QString::number(FDm.UdiQuery().FieldByName(QStringLiteral("PIC_NO")).AsLargeInt()) +
        QStringLiteral(".bmp");
    const QString chosen = Dialogs().SaveFileName(U("Сохранить как..."), proposed, U(SaveFilter));
    if (chosen.isEmpty())
        return;
    // Written only as a kind the editor shows again.
    if (!PictureKindWritten(chosen)) {
        ShowWarning(PictureKindRefusedText(chosen));
        return;
    }
    QDir().mkpath(QFileInfo(chosen).absolutePath());
    if (!WriteImage(chosen))
        return;
    // Cleared only after a successful write; when the write fails, the image stays unsaved and OK
    // will still write it.
    FUnsaved = false;
    // Written outside the pictures folder: the record's copy is made when the record is stored.
    FSourceFile = InPicturesFolder(chosen, folder) ? QString() : chosen;
    SetFileName(NameInFolder(chosen, folder));
}

void TPictureForm::ScanClick()
{
    const QStringList sources = Scanner().Sources();
    if (sources.isEmpty()) {
        ShowMessage(U("Сканер не найден."));
        return;
    }
    // A single scanner is used without asking; the list appears only when there is a choice.
    QString source = sources.first();
    if (sources.size() > 1) {
        bool ok = false;
        source =
            QInputDialog::getItem(this, U("Выбор сканера"), U("Сканер:"), sources, 0, false, &ok);
        if (!ok)
            return;
    }
    QString error;
    const QImage image = Scanner().Acquire(source, error);
    // A null image with an empty error text ends quietly, and the picture already in the editor
    // stays.
    if (image.isNull()) {
        if (!error.isEmpty())
            ShowMessage(error);
        return;
    }
    SetImage(image, true);
}

// GrabFrame works on a local image, so FImage changes only when it returns true.
void TPictureForm::TvClick()
{
    QImage image = FImage.isNull() ? QImage() : FImage;
    if (GrabFrame(image))
        SetImage(image, true);
}

// Reached from the button and from a double click on the image. The sizes are those in the spin
// boxes now, stored or not.
void TPictureForm::ProcessClick()
{
    if (FImage.isNull())
        return;
    // The window works on a copy; the editor's picture stays as it is.
    RunSnapshotWindow(FImage, SizeXE->value(), SizeYE->value(), this);
}

void TPictureForm::AfterOk()
{
    // The file the record named before goes with the store of its new file (and stays when the
    // store is undone), unless another picture names it too: a replaced file was left in the
    // pictures folder without any row.
    TDatabase* db = FDm.Database();
    const QString stored = StoredFileName(FStoredPath);
    // Removal is tied to the commit, so it needs an open transaction. It is also skipped when the
    // record named no file before, or still names the same one: that file is in use. A record that
    // named a.bmp and now names b.bmp loses a.bmp on commit.
    if (!db || !db->InTransaction() || stored.isEmpty() ||
        stored == StoredFileName(FDm.UdiQuery().FieldByName(QStringLiteral("PIC_PATH")).AsString()))
        return;
    const double picNo = FDm.UdiQuery().FieldByName(QStringLiteral("PIC_NO")).AsFloat();
    if (!PictureFileShared(db, stored, picNo))
        db->RemoveFileOnCommit(FDm.FullPath(stored));
}

bool TPictureForm::Validate()
{
    // Dots and spaces are removed first, so a date of separators alone, such as "  .  .    ",
    // counts as empty.
    if (DateE->text().trimmed().remove(u'.').remove(u' ').isEmpty()) {
        ShowMessage(GetMes(1050));
        return false;
    }
    // The image on screen (scanned or captured), or the file chosen from elsewhere, is written
    // into the pictures folder with the record's store: a record never names a file that is not
    // there, and the file goes again when the store is undone. A failed write is shown and keeps
    // the editor open with nothing stored.
    QString written;
    if (FUnsaved) {
        const QString wished =
            QString::number(FDm.UdiQuery().FieldByName(QStringLiteral("PIC_NO")).AsLargeInt()) +
            u'.' +
            PictureFileSuffix(FDm.UdiQuery().FieldByName(QStringLiteral("PIC_PATH")).AsString());
        // The name has to be a new one. The file is removed if the store is rolled back, and
        // writing over the file of the stored record would then lose that picture.
        written = UniqueFileName(FDm.PicturesDir(), wished);
        QDir().mkpath(FDm.PicturesDir());
        if (!WriteImage(FDm.FullPath(written)))
            return false;
        FUnsaved = false;
    } else if (!FSourceFile.isEmpty()) {
        written = ImportIntoFolder(FSourceFile, FDm.PicturesDir());
        if (written.isEmpty())
            return false;
        FSourceFile.clear();
    }
    // Empty when nothing was waiting, and the record keeps its path. Otherwise the file is
    // registered for removal on rollback, and the new name goes into the record before AfterOk
    // compares it with the old one.
    if (!written.isEmpty()) {
        if (TDatabase* db = FDm.Database())
            db->RemoveFileOnRollback(FDm.FullPath(written));
        SetFileName(written);
    }
    return true;
}
