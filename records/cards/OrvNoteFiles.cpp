// The entry editor's attachments and pictures, scanning, templates, print and preview.
#include "records/cards/NoteParts.h"
#include "records/cards/OrvNote.h"

#include "core/db/Database.h"
#include "core/db/Query.h"
#include "core/db/QueryModel.h"
#include "core/db/SharedQueries.h"
#include "core/lib/BaseLib.h"
#include "core/lib/BaseLibEdit.h"
#include "core/lib/FileStorage.h"
#include "core/lib/LibData.h"
#include "core/lib/LibPickers.h"
#include "core/lib/Localization.h"
#include "core/lib/NoteExport.h"
#include "core/lib/Pickers.h"
#include "core/lib/SheetReader.h"
#include "core/lib/TemplateFields.h"
#include "core/lib/UdiData.h"
#include "core/report/ExcelLib.h"
#include "core/report/PrintLib.h"
#include "core/rtf/RtfCodec.h"
#include "core/shell/MainState.h"
#include "core/shell/ModuleNames.h"
#include "core/shell/PreData.h"
#include "core/shell/RecordOpeners.h"
#include "core/shell/UserRights.h"
#include "core/ui/BaseLibWindows.h"
#include "core/ui/DialogButtons.h"
#include "core/ui/Dialogs.h"
#include "core/ui/FieldBinder.h"
#include "core/ui/GridColumns.h"
#include "core/ui/GridCommands.h"
#include "core/ui/Guarded.h"
#include "core/ui/LibWidgets.h"
#include "core/ui/ModalRunner.h"
#include "core/ui/NamedWidgets.h"
#include "core/ui/PdfView.h"
#include "core/ui/PickDate.h"
#include "core/ui/Process.h"
#include "core/ui/RequiredFields.h"
#include "core/ui/RichEditor.h"
#include "pictures/StylerForm.h"
#include "records/cards/NotesData.h"
#include "records/cards/ScannerForm.h"
#include "records/exams/LabsData.h"
#include "records/storage/FilsData.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImageWriter>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QVBoxLayout>

#include <exception>

using namespace NoteParts;

// --- attachments ---------------------------------------------------------------------------------

void TOrvNoteForm::InitRefreshFils()
{
    // The current key is read before the query closes, because closing loses the position. On the
    // first call the query is not active yet, so CurrentFilNo gives 0 and the Locate below is
    // skipped.
    Guarded([this] {
        const double key = CurrentFilNo();
        FFils->Close();
        // The column order matters, because the grid hides FIL_NAME_LONG by its position, 5
        // counted from 0. A column added before it or moved needs setColumnHidden changed too.
        // FIL_NO breaks ties between equal dates, so of two files of one date the higher number
        // comes first.
        FFils->SetSql(QStringLiteral(
            "select FIL_NO, FIL_DATE, FIL_NAME_SHORT, FIL_EXT, FIL_TYPE, FIL_NAME_LONG\n"
            "from FILES join FILINN on FIL_NO = FIN_FIL_NO\n"
            "where FIN_TAB_KEY = 'NOTE' and FIN_TAB_NO = :NoteNo\n"
            "order by FIL_DATE desc, FIL_NO desc"));
        FFils->SetParam(QStringLiteral("NoteNo"), NoteNo());
        FFils->Open();
        if (key != 0)
            FFils->Locate(QStringLiteral("FIL_NO"), key);
        FilsG->setColumnHidden(5, true);
        // An entry without attachments shrinks the list to one pixel and leaves the height to the
        // rest of the page.
        FilsG->setFixedHeight(FFils->IsEmpty() ? 1 : 136);
        return true;
    });
}

// Gives 0 for "no attachment", and callers test for exactly that before they touch a row. Active()
// is asked first, so no field is read from a query not opened yet.
double TOrvNoteForm::CurrentFilNo()
{
    return FFils->Active() && !FFils->IsEmpty()
               ? FFils->FieldByName(QStringLiteral("FIL_NO")).AsFloat()
               : 0;
}

// A name given stands in for the dialog. The entry is posted before the file is added, because the
// attachment is linked through NoteNo(). The true passed to AddAttachment asks for the DATA kind,
// where AddFileClick passes false. Gives the new key, or 0 when nothing was added.
double TOrvNoteForm::AddDataClick(const QString& given)
{
    if (FLocked)
        return 0;
    const QString fileName =
        !given.isEmpty()
            ? given
            : Dialogs().OpenFileName(QStringLiteral("Добавить как DATA"), DocumentsFolder(),
                                     QStringLiteral("Все файлы (*)"));
    // The name is tested first, so a cancelled dialog ends here without posting the entry's row.
    if (fileName.isEmpty() || !StoreAndContinue())
        return 0;
    const double key = Guarded([&] { return AddAttachment(NoteNo(), fileName, true); });
    // The list is reread after a failed add as well. The reread returns to the row that was
    // current before, so a new attachment has to be located separately.
    InitRefreshFils();
    if (key != 0) {
        FFils->Locate(QStringLiteral("FIL_NO"), key);
        MarkChanged();
    }
    return key;
}

// Takes the same path as AddDataClick and differs in the kind asked for. The choice shows later in
// ShowAttachment: a picture of type FILE is drawn from its stored bytes, while one kept as DATA
// only gets a message.
double TOrvNoteForm::AddFileClick(const QString& given)
{
    if (FLocked)
        return 0;
    const QString fileName =
        !given.isEmpty()
            ? given
            : Dialogs().OpenFileName(QStringLiteral("Добавить как FILE"), DocumentsFolder(),
                                     QStringLiteral("Все файлы (*)"));
    if (fileName.isEmpty() || !StoreAndContinue())
        return 0;
    const double key = Guarded([&] { return AddAttachment(NoteNo(), fileName, false); });
    InitRefreshFils();
    if (key != 0) {
        FFils->Locate(QStringLiteral("FIL_NO"), key);
        MarkChanged();
    }
    return key;
}

bool TOrvNoteForm::DelFilClick()
{
    if (FLocked || !FFils->Active() || FFils->IsEmpty())
        return false;
    // The keys are gathered first and the rows deleted afterwards, so the query being walked is
    // not changed under the walk. A false answer from ForEachSelectedRow ends the command before
    // any delete.
    QList<double> keys;
    if (!ForEachSelectedRow(*FFils, FilsG, QStringLiteral("FIL_NO"),
                            QStringLiteral("Выделенные данные будут навсегда удалены из базы "
                                           "данных системы KV Karvelin. Удалить выделенные "
                                           "данные из хранилища KV Karvelin?"),
                            [&](const TField& key) { keys << key.AsFloat(); }))
        return false;
    const QString docs = DocumentsFolder();
    const bool done = Guarded([&] {
        for (double key : keys) {
            // DeleteStoredFile hands back the name the row referred to. The question about the
            // file on disk comes only when that name is not empty, ConfinedPath accepts it under
            // the documents folder and a regular file is there. Otherwise just the row goes,
            // without a question.
            const QString name = DeleteStoredFile(key);
            QString path;
            if (!name.isEmpty() && ConfinedPath(docs, name, path) && QFileInfo(path).isFile() &&
                AskYesNo(QStringLiteral("Выделенное приложение удалено. Удалить также файл <") +
                         path + QStringLiteral(">, на который ссылалась удаленная запись?")))
                // Removed when the row's delete is stored, kept when it is undone.
                RequireMainDatabase().RemoveFileOnCommit(path);
        }
        return true;
    });
    // The remembered key is dropped before the list is reread, so ShowAttachment loads the next
    // PDF selected instead of leaving early on a matching key. This happens after a failed delete
    // too.
    FShownPdf = 0;
    InitRefreshFils();
    if (done)
        MarkChanged();
    return done;
}

// FIL_EXT chooses the view and FIL_TYPE chooses where a picture is read from. The stack's pages
// are 0 for nothing to show, 1 for PDF, 2 for RTF and 3 for a picture. PrintClick depends on
// numbers 1 and 2, so they must change together.
void TOrvNoteForm::ShowAttachment()
{
    // Dropped before anything else, so that on each early return the picture commands find no
    // picture, rather than the one of the row left behind.
    FPicture = QImage();
    const double key = CurrentFilNo();
    if (key == 0) {
        ViewStack->setCurrentIndex(0);
        return;
    }
    // Both values are put in upper case, so ".pdf" and ".PDF" take the same branch.
    const QString ext = FFils->FieldByName(QStringLiteral("FIL_EXT")).AsString().toUpper();
    const QString type = FFils->FieldByName(QStringLiteral("FIL_TYPE")).AsString().toUpper();
    // A file kept in the documents folder that is not there is said so in the PDF and picture
    // views.
    if ((type == QLatin1String("FILE") || type == QLatin1String("FIZI")) &&
        (ext == QLatin1String(".PDF") || ext == QLatin1String(".BMP") ||
         ext == QLatin1String(".JPG") || ext == QLatin1String(".PNG"))) {
        const QString name = FFils->FieldByName(QStringLiteral("FIL_NAME_SHORT")).AsString();
        QString path;
        // When ConfinedPath leaves the path empty, the warning names the file as the row has it.
        // FShownPdf is cleared here too, so the PDF shown earlier is loaded afresh when it is
        // selected again.
        if (!ConfinedPath(DocumentsFolder(), name, path) || !QFileInfo(path).isFile()) {
            ViewStack->setCurrentIndex(0);
            FShownPdf = 0;
            ShowWarning(MissingStoredFileMessage(path.isEmpty() ? name : path));
            return;
        }
    }
    if (ext == QLatin1String(".PDF")) {
        ViewStack->setCurrentIndex(1);
        // A PDF already loaded only needs its page brought forward. Going from PDF 12 to RTF 15
        // and back to 12 leaves FShownPdf at 12, so the second visit to 12 reads nothing from the
        // store.
        if (key == FShownPdf)
            return;
        const QByteArray bytes = StoredFileBytes(key);
        // The key is remembered only after a successful load, so a PDF that failed is tried again
        // at its next selection.
        if (ShowPdfFromBlob(bytes, FPdf, FPdfView, PdfPanel)) {
            PdfBar->SetViewer(FPdfView);
            FShownPdf = key;
        }
    } else if (ext == QLatin1String(".RTF")) {
        ViewStack->setCurrentIndex(2);
        RtfView->clear();
        BlobToRichText(StoredFileBytes(key), RtfView->document());
    } else if (ext == QLatin1String(".BMP") || ext == QLatin1String(".JPG") ||
               ext == QLatin1String(".PNG")) {
        ViewStack->setCurrentIndex(3);
        QImage image;
        // A FIZI picture is read from its file in the documents folder, a FILE picture from the
        // bytes in the store. If no image results, the null one goes on to ShowPicture, which
        // clears the label.
        if (type == QLatin1String("FIZI")) {
            QString path, error;
            if (ConfinedPath(DocumentsFolder(),
                             FFils->FieldByName(QStringLiteral("FIL_NAME_SHORT")).AsString(), path))
                image = LoadFiziPicture(path, key, &error);
        } else if (type == QLatin1String("FILE")) {
            image.loadFromData(StoredFileBytes(key));
        } else {
            // The message takes the picture's place in the label. The return leaves FPicture null,
            // so PreparePictureMenu disables processing and saving for this row.
            PictureL->setText(QStringLiteral(
                "Отображение графических данных, сохраненных в формате DATA временно не "
                "поддерживается. Используйте сохранение ГРАФИЧЕСКИХ данных в формате FILE "
                "(функция Добавить как ФАЙЛ)."));
            return;
        }
        FPicture = image;
        ShowPicture(PictureL, image);
    } else {
        ViewStack->setCurrentIndex(0);
    }
}

bool TOrvNoteForm::OpenExternalClick()
{
    const double key = CurrentFilNo();
    return key != 0 && OpenAttachmentExternally(key);
}

bool TOrvNoteForm::ScanClick()
{
    if (FLocked)
        return false;
    // The scanner page sits in the table panel, so a hidden panel is switched on and laid out
    // before the page is selected. The panel stays open when the scan is cancelled, and the
    // earlier scan is kept as well.
    if (!TableCB->isChecked()) {
        TableCB->setChecked(true);
        StoreView();
        ArrangePanels();
    }
    TablePC->setCurrentWidget(ScanPage);
    QImage picture;
    if (!RunScannerDialog(picture, this))
        return false;
    SetScanPicture(picture);
    return true;
}

// The scan is held only in memory until SaveScanClick stores it. A null picture clears the view
// and disables the save button.
void TOrvNoteForm::SetScanPicture(const QImage& picture)
{
    FScan = picture;
    ShowPicture(ScanL, picture);
    SaveScanBtn->setEnabled(!picture.isNull() && !FLocked);
}

void TOrvNoteForm::ShowPicture(QLabel* view, const QImage& picture)
{
    if (picture.isNull()) {
        view->clear();
        return;
    }
    // Only the pixmap in the label is scaled; FScan and FPicture keep their full resolution for
    // saving and processing. A label smaller than 200 either way counts as 200, so a page not laid
    // out yet still gets a usable picture. With a label of 150x300 the box is 200x300, and a
    // picture of 1000x500 is drawn at 200x100.
    view->setPixmap(QPixmap::fromImage(picture).scaled(
        view->size().expandedTo(QSize(200, 200)), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

// One menu serves both views, so the view it was opened on is noted for its commands. Saving the
// scan as an attachment depends on FScan alone, whichever view was clicked.
void TOrvNoteForm::PreparePictureMenu(bool scanView)
{
    FMenuOnScan = scanView;
    const bool hasPicture = !(scanView ? FScan : FPicture).isNull();
    ProcessItem->setEnabled(hasPicture);
    SavePictureItem->setEnabled(hasPicture);
    ScanItem->setEnabled(!FLocked);
    SaveScanItem->setEnabled(!FScan.isNull() && !FLocked);
}

// Only a left double click on one of the two picture labels is taken, and true stops it from going
// further. Everything else goes on to the base class.
bool TOrvNoteForm::eventFilter(QObject* watched, QEvent* event)
{
    if ((watched == PictureL || watched == ScanL) && event->type() == QEvent::MouseButtonDblClick &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        ProcessPictureClick(watched == ScanL);
        return true;
    }
    return TEditorForm::eventFilter(watched, event);
}

namespace {

// The picture's real size in millimetres, from its resolution (for the section length).
double Millimetres(int pixels, int dotsPerMetre)
{
    // 600 pixels at 3000 dots per metre give 200 mm. A picture without a resolution gives 0
    // instead of a division by zero.
    return dotsPerMetre > 0 ? pixels * 1000.0 / dotsPerMetre : 0;
}

} // namespace

bool TOrvNoteForm::ProcessPictureClick(bool scanView)
{
    const QImage picture = scanView ? FScan : FPicture;
    if (picture.isNull())
        return false;
    // "Снимок" works on a copy and hands nothing back: the attachment, and a scan not yet stored,
    // stay as they are; a processed picture is kept by the window's own "Сохранить на диске".
    RunSnapshotWindow(picture.copy(), Millimetres(picture.width(), picture.dotsPerMeterX()),
                      Millimetres(picture.height(), picture.dotsPerMeterY()), this);
    return true;
}

bool TOrvNoteForm::SavePictureAsClick(bool scanView, const QString& given)
{
    const QImage picture = scanView ? FScan : FPicture;
    if (picture.isNull())
        return false;
    // The number is cast to an integer because QString::number would write a double such as
    // 1234567 as 1.23457e+06. It is joined to DocumentsFolder() without a separator, so the folder
    // must end in one.
    QString fileName =
        !given.isEmpty()
            ? given
            : Dialogs().SaveFileName(
                  QStringLiteral("Сохранить как"),
                  DocumentsFolder() + QString::number(qint64(NoteNo())) + QStringLiteral(".bmp"),
                  QStringLiteral("All (*.bmp *.jpg *.jpeg *.ico *.emf *.wmf);;Bitmaps (*.bmp);;"
                                 "Icons (*.ico);;Enhanced Metafiles (*.emf);;Metafiles (*.wmf)"));
    if (fileName.isEmpty())
        return false;
    // QImageWriter takes the format from the suffix, so a bare name needs one: "scan" becomes
    // "scan.bmp", while "scan.png" stays as it is.
    if (QFileInfo(fileName).suffix().isEmpty())
        fileName += QStringLiteral(".bmp");
    QImageWriter writer(fileName);
    if (!writer.write(picture)) {
        ShowError(QStringLiteral("Не могу сохранить файл ") + fileName);
        return false;
    }
    return true;
}

bool TOrvNoteForm::InsertStuffClick()
{
    if (FLocked)
        return false;
    if (!InsertChosenStuff(Body->Editor()))
        return false;
    MarkChanged();
    return true;
}

void TOrvNoteForm::StfBtnClick()
{
    if (FLocked)
        return;
    const TLibPickResult r = LibPickers().Pick({TLibPicker::Stuff});
    if (!r.Ok) // a cancelled picker keeps the device
        return;
    // The number goes straight into the row and StfE only shows the name, so both must be set
    // together.
    Udi().FieldByName(QStringLiteral("NOTE_STF_NO")).SetValue(r.Number(QStringLiteral("STUFF_NO")));
    StfE->setText(r.Text(QStringLiteral("STUFF_NAME")));
    MarkChanged();
}

bool TOrvNoteForm::InsertLinesBufferClick()
{
    if (FLocked || LinesBuffer().isEmpty())
        return false;
    // textCursor() gives a copy, but inserting through it edits the document itself. Text selected
    // in the body is replaced by the buffer.
    Body->Editor()->textCursor().insertText(LinesBuffer());
    MarkChanged();
    return true;
}

void TOrvNoteForm::FillTemplateFieldsClick()
{
    if (FLocked)
        return;
    FillFields();
    Binder().Store();
    MarkChanged();
}

bool TOrvNoteForm::OpenTemplateClick(const QString& given)
{
    if (FLocked)
        return false;
    const QString fileName =
        ChosenTemplateFile(given, QStringLiteral("Открыть шаблон без заполнения шаблонных полей"),
                           QStringLiteral("Файлы RTF (*.rtf *.RTF);;Все файлы (*)"));
    // The file is read into a document of its own first, so a file that is refused or cannot be
    // read leaves the body untouched.
    QTextDocument appended;
    if (fileName.isEmpty() || !RtfFileChosen(fileName) || !ReadRichFile(fileName, &appended))
        return false;
    AppendDocument(Body->Editor(), appended);
    // A title already typed is kept. Only the last suffix is cut from the file's name, so
    // "a.b.rtf" gives "a.b".
    if (TitleE->text().trimmed().isEmpty())
        TitleE->setText(QFileInfo(fileName).completeBaseName());
    Binder().Store();
    MarkChanged();
    return true;
}

bool TOrvNoteForm::SaveAsClick(const QString& given)
{
    return SaveRichCopy(Body, TitleE->text(), given);
}

bool TOrvNoteForm::PrintClick()
{
    // On the attachments page the PDF or RTF shown there is printed, under its own name.
    if (TextP->isVisible() && TextPC->currentWidget() == FilsPage && CurrentFilNo() != 0) {
        const QString name = FFils->FieldByName(QStringLiteral("FIL_NAME_SHORT")).AsString();
        // The numbers are the pages set by ShowAttachment. With a picture or the empty page shown
        // neither test holds, and the entry's body is printed instead.
        if (ViewStack->currentIndex() == 1)
            return PrintPdf(FPdf, name);
        if (ViewStack->currentIndex() == 2)
            return PrintRichEdit(RtfView, name);
    }
    return PrintRichEdit(Body->Editor(), TitleE->text());
}

// Takes the entry's body even while the attachments page is in front, unlike PrintClick.
void TOrvNoteForm::PreviewClick()
{
    PreviewRichEdit(Body->Editor());
}

// The entry is posted first, because the scan is linked to it by number. StoreScan then makes the
// archive and reports its steps, and the list is reread with the new row current. Gives the
// attachment's key, or 0.
double TOrvNoteForm::SaveScanClick()
{
    if (FLocked || FScan.isNull() || !StoreAndContinue())
        return 0;
    QString archive;
    bool shown = false;
    // The first step opens the progress window and later ones change its text. If StoreScan fails
    // before reporting a step, the list refresh below opens the window, so CloseProcess has one to
    // close in either case.
    const auto step = [&shown](const QString& text) {
        if (shown) {
            UpdateProcess(text);
        } else {
            ShowProcess(text);
            shown = true;
        }
    };
    const double key = Guarded([&] { return StoreScan(FScan, NoteNo(), &archive, step); });
    if (key != 0) {
        // Only the archive of a scan that was stored is noted, so NewArchives() holds no name from
        // a failed attempt.
        FNewArchives << archive;
        MarkChanged();
    }
    step(QStringLiteral("Обновление списка приложений..."));
    InitRefreshFils();
    if (key != 0)
        FFils->Locate(QStringLiteral("FIL_NO"), key);
    CloseProcess();
    return key;
}
