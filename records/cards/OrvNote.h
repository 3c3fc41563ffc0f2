#pragma once

// "Запись в карте": the card entry editor TOrvNoteForm over the edit module's UdiNotQuery, with
// its rich-text body, its parametric table (ORDPAS rows, edited in TOpaForm) and its attachments
// (stored files, registered files, scans).
//
// What the editor writes lives in the transaction of the edit protocol: an intermediate store
// posts the row in it and the attachment commands join it by a savepoint. The value editor and a
// new client from the "Клиент:" picker are editors of their own that commit at their OK, and with
// them everything the entry holds so far (the entry is stored first, so that a value never stands
// without its entry). Cancel then undoes only what came after such a commit; for a new entry its
// repair removes, in a transaction of its own, what the commits kept: the entry, its values, its
// attachment links, the stored files made for it and its scans' archives, so that a cancelled new
// entry leaves nothing. An existing entry keeps what its value editor stored.

#include "core/ui/EditorForm.h"

#include <QIdentityProxyModel>
#include <QImage>
#include <QPointer>
#include <QStringList>

#include <memory>

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class TPdfDocument;
class TPdfPageView;
class QPlainTextEdit;
class QPushButton;
class QSplitter;
class QStackedWidget;
class QTabWidget;
class QTableView;
class QTextEdit;
class TPdfControlBar;
class TDatabase;
class TQuery;
class TQueryModel;
class TRichEditor;

// The value table of an entry over a query of OpaListSql: "Знач" and "Тип" shown by the
// parameter's type, headings styled, values outside their bounds on light red.
class TValueTableModel : public QIdentityProxyModel
{
    Q_OBJECT
public:
    TValueTableModel(TQueryModel* source, QObject* parent = nullptr);
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // The row's value lies outside its bounds.
    bool OutOfRange(int row) const;

private:
    QVariant Raw(int row, const char* field) const;
    int Column(const char* field) const;
};

// Shows the value table in the grid and keeps the grid's current row and the query's current
// record in step both ways.
TValueTableModel* AttachValueGrid(QTableView* grid, TQueryModel* source);

class TOrvNoteForm : public TEditorForm
{
    Q_OBJECT
public:
    explicit TOrvNoteForm(QWidget* parent = nullptr);
    ~TOrvNoteForm() override;

    TQuery& Udi();
    double NoteNo();
    bool StoredOnce() const { return FStoredOnce; }
    int PasType() const { return FPasType; }

    // Validates and posts the row inside the editor's transaction, keeping it open for editing.
    bool StoreAndContinue();
    void ApplyView();
    void StoreView();
    void ArrangePanels();
    void InitRefreshOpa();
    void InitRefreshFils();

    // --- commands ---
    void PasBtnClick();
    void FillByTemplateClick();
    void OpenFromFileClick(const QString& fileName = {});
    void DocBtnClick();
    void PerBtnClick();
    void DateBtnClick();
    // Values.
    void OpaFillClick();
    bool OpaInsClick();
    bool OpaUpdClick();
    bool OpaDelClick();
    bool ImportValuesFromExcel(const QString& fileName = {});
    bool ExportValuesToExcel(const QString& fileName = {});
    // Attachments.
    double AddDataClick(const QString& fileName = {});
    double AddFileClick(const QString& fileName = {});
    bool DelFilClick();
    void ShowAttachment();
    bool OpenExternalClick();
    // Scans.
    bool ScanClick();
    // "Сохранить в приложении...": the scan stored as the entry's "FIZI" attachment, the steps
    // shown in the progress window.
    double SaveScanClick();
    void SetScanPicture(const QImage& picture);
    // The popup menu of the pictures (the attachment's picture and the scanner page's picture).
    // "&Обработать..." and a double click open a copy of the view's picture in "Снимок", which
    // hands nothing back. "Сохранить как..." writes the view's picture to a file, proposed as
    // NOTE_NO.bmp in the documents folder; a name given answers the dialog.
    bool ProcessPictureClick(bool scanView = false);
    bool SavePictureAsClick(bool scanView = false, const QString& fileName = {});
    // Shows the menu for a view as a right click does (its commands follow that view).
    void PreparePictureMenu(bool scanView);
    QImage ShownPicture() const { return FPicture; }
    QImage ScanPicture() const { return FScan; }
    // "Вставить материалы / препараты из справочника": the names of the selected materials, each
    // followed by ", ", at the caret.
    bool InsertStuffClick();
    // "Прибор:": the material picker; NOTE_STF_NO takes the chosen one (cancel keeps it).
    void StfBtnClick();
    // "Вставить из буфера строк": what the examinations window's "Склеить" collected.
    bool InsertLinesBufferClick();
    // "Заполнить шаблонные поля значениями из базы данных".
    void FillTemplateFieldsClick();
    // "Открыть шаблон без заполнения шаблонных полей...": an RTF file appended to the body; an
    // empty title takes the file's name. Nothing is filled or stored.
    bool OpenTemplateClick(const QString& fileName = {});
    // "Сохранить как...": the body as RTF, proposed as the title + " - копия.rtf".
    bool SaveAsClick(const QString& fileName = {});
    // "Печать...": the body under the title, or on the attachments page the PDF or RTF shown.
    bool PrintClick();
    void PreviewClick();

    // --- widgets ---
    QLineEdit* TitleE;
    QLabel* TitleL;
    QLineEdit* DateE;
    QPushButton* DateBtn;
    QCheckBox* ShowCB; // "Показывать в записях"
    QCheckBox* TextCB;
    QCheckBox* TableCB;
    QLineEdit* PasE;
    QPushButton* PasBtn;
    QLineEdit* PliE;
    QLineEdit* DocE;
    QPushButton* DocBtn;
    QLineEdit* PerE;
    QPushButton* PerBtn;
    QLineEdit* StfE;
    QPushButton* StfBtn;
    QPushButton* PrintBtn;
    QPushButton* PreviewBtn;
    QPushButton* PdfOpenBtn; // "Открыть" on the PDF bar
    QLineEdit* IdE;
    QLineEdit* LabE;
    QLineEdit* OrdE;
    QSplitter* Split;
    QWidget* TextP;
    // The text panel's pages: the body ("Текст") and "Приложения".
    QTabWidget* TextPC;
    TRichEditor* Body;
    QPushButton* FillBtn;
    QPushButton* OpenBtn;
    QTabWidget* TablePC;
    // "Параметрическая форма"
    QLabel* OpaL;
    QTableView* OpaG;
    QPushButton* OpaFillBtn;
    QPushButton* OpaInsBtn;
    QPushButton* OpaUpdBtn;
    QPushButton* OpaDelBtn;
    QPushButton* ImpExcelBtn;
    QPushButton* ExpExcelBtn;
    QAction* OpaImpItem; // "Импортировать значения из Excel" of the table's popup menu
    // "Приложения": the page of the text panel, and the list of attachments under it
    QWidget* FilsPage;
    QTableView* FilsG;
    QPushButton* AddDataBtn;
    QPushButton* AddFileBtn;
    QPushButton* DelFilBtn;
    QPushButton* ExtOpenBtn;
    QStackedWidget* ViewStack;
    QWidget* PdfPanel;
    TPdfControlBar* PdfBar;
    QTextEdit* RtfView;
    QLabel* PictureL;
    QMenu* PictureMenu;
    QAction* ProcessItem;     // "&Обработать..."
    QAction* ScanItem;        // "Сканировать..."
    QAction* SaveScanItem;    // "Сохранить в приложении..."
    QAction* SavePictureItem; // "Сохранить как..."
    // "Сканер", a page of the table panel
    QWidget* ScanPage;
    QLabel* ScanL;
    QPushButton* ScanBtn;
    QPushButton* SaveScanBtn;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

    TQuery& OpaQuery() { return *FOpa; }
    TQuery& FilsQuery() { return *FFils; }
    TPdfDocument* PdfDocument() const { return FPdf; }
    // Archives of scans stored while the editor is open (they go when their rows are undone).
    const QStringList& NewArchives() const { return FNewArchives; }

protected:
    bool Validate() override;
    void showEvent(QShowEvent* event) override;
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowPicture(QLabel* view, const QImage& picture);
    void InitNew();
    void InitExisting();
    // "Показывать в записях" from NOTE_TYPE.
    void ShowKind();
    void ShowNames();
    void ReadPas();
    void MarkChanged();
    // A large-text template: the body replaced by it (after the question), the boxes and the kind
    // as the template says, the template fields filled.
    bool ReplaceBodyByTemplate(const QByteArray& body);
    void FillFields();
    double CurrentOpaNo();
    double CurrentFilNo();
    bool Locked() const { return FLocked; }

    std::unique_ptr<TQuery> FOpa;
    std::unique_ptr<TQuery> FFils;
    TQueryModel* FOpaModel = nullptr;
    TQueryModel* FFilsModel = nullptr;
    TPdfDocument* FPdf = nullptr;
    QPointer<TPdfPageView> FPdfView;
    double FShownPdf = 0;
    QImage FScan;
    QImage FPicture;          // the picture attachment shown
    bool FMenuOnScan = false; // the picture menu was opened on the scanner page
    QStringList FNewArchives;
    QString FShownKind = QStringLiteral("Z"); // the kind a tick of "Показывать в записях" gives
    bool FStoredOnce = false;
    // While a new entry is open: notes, at each commit a child makes, what the commit stores of
    // the entry as this window's own (its Cancel removes those rows).
    void NoteCommittedRows();
    TDatabase* FCommitHookDb = nullptr;
    int FCommitHook = 0;
    bool FLocked = false;
    bool FInitialised = false;
    // "Тип шаблона" is not set: said once the new entry is shown.
    bool FAskTemplateType = false;
    int FPasType = 0;
};

// "Значение параметра": one ORDPAS row over UdiOpaQuery; the panel by the parameter's type.
class TOpaForm : public TEditorForm
{
    Q_OBJECT
public:
    explicit TOpaForm(QWidget* parent = nullptr);
    ~TOpaForm() override;

    TQuery& Udi();
    int PasType() const { return FType; }
    bool OpenTemplateClick();
    // " Открыть файл...": an RTF file replaces the large text; an empty title takes the file's
    // name. " Сохранить как": proposes the parameter's name + " - копия.rtf". A name given
    // answers the dialog.
    bool OpenFileClick(const QString& fileName = {});
    bool SaveAsClick(const QString& fileName = {});

    QLineEdit* PasE;
    QLineEdit* CodeE;
    QPlainTextEdit* StrM;
    QPushButton* PickBtn;
    QLineEdit* TitleE;
    TRichEditor* LongE;
    QPushButton* TemplateBtn; // "Открыть шаблон...": a template's title and text (type 2)
    QLineEdit* OdE;
    QLineEdit* OsE;
    QLineEdit* DateValE;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

protected:
    bool Validate() override;
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    QWidget* FStrP;
    QWidget* FLongP;
    QWidget* FNumP;
    QWidget* FDateP;
    int FType = 0;
};

// Registers the record openers "TOrvNoteForm" and "TOpaForm" (key 0: a new record from the edit
// module's hand-over).
void RegisterCardEntryOpeners();
