// The card entry editor: its window, showing and storing the entry, and its own commands; the
// values, the attachments and the parameter value editor are in OrvNoteValues.cpp,
// OrvNoteFiles.cpp and OrvNoteOpa.cpp.
#include "records/cards/OrvNote.h"
#include "records/cards/NoteParts.h"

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

// --- TOrvNoteForm
// --------------------------------------------------------------------------------------

TOrvNoteForm::TOrvNoteForm(QWidget* parent)
    : TEditorForm(parent), FOpa(std::make_unique<TQuery>(&RequireMainDatabase())),
      FFils(std::make_unique<TQuery>(&RequireMainDatabase()))
{
    // Controls are created and wired here, but the entry's values come later: the first showEvent
    // fills the record through InitNew or InitExisting and then loads the bound controls.
    setObjectName(QStringLiteral("OrvNoteForm"));
    setWindowTitle(QStringLiteral("Запись в карте"));
    TQuery& udi = Udi();

    TitleL = new QLabel(QStringLiteral("Титул:"), this);
    TitleE = new QLineEdit(this);
    TitleE->setObjectName(QStringLiteral("TitleE"));
    DateE = new QLineEdit(this);
    DateE->setObjectName(QStringLiteral("DateE"));
    DateE->setMaximumWidth(110);
    DateBtn =
        NamedButton(this, "DateBtn", QString(), QStringLiteral("Календарь"), "x-office-calendar");
    ShowCB = new QCheckBox(QStringLiteral("Показывать в записях"), this);
    ShowCB->setObjectName(QStringLiteral("ShowCB"));
    TextCB = new QCheckBox(QStringLiteral("Текст"), this);
    TextCB->setObjectName(QStringLiteral("TextCB"));
    TableCB = new QCheckBox(QStringLiteral("Таблица"), this);
    TableCB->setObjectName(QStringLiteral("TableCB"));
    PasE = ReadOnlyEdit(this, "PasE");
    PasBtn = NamedButton(this, "PasBtn", QStringLiteral("..."),
                         QStringLiteral("Справочник параметров состояния"));
    PliE = ReadOnlyEdit(this, "PliE");
    DocE = ReadOnlyEdit(this, "DocE");
    DocBtn =
        NamedButton(this, "DocBtn", QStringLiteral("..."), QStringLiteral("Выбор специалиста 1"));
    PerE = ReadOnlyEdit(this, "PerE");
    PerBtn = NamedButton(this, "PerBtn", QStringLiteral("..."), QStringLiteral("Выбор клиента"));
    StfE = ReadOnlyEdit(this, "StfE");
    StfBtn = NamedButton(this, "StfBtn", QStringLiteral("..."), QStringLiteral("Выбор прибора"));
    IdE = ReadOnlyEdit(this, "IdE");
    LabE = new QLineEdit(this);
    LabE->setObjectName(QStringLiteral("LabE"));
    LabE->setToolTip(QStringLiteral("Входит в обследование"));
    OrdE = new QLineEdit(this);
    OrdE->setObjectName(QStringLiteral("OrdE"));

    auto* head = new QGridLayout;
    int r = 0;
    // The row index moves on with r++ in the last cell of a row: title and date share row 0,
    // parameter, form and boxes row 1, specialist, client and device row 2. A cell added after
    // that last one lands a row lower.
    head->addWidget(TitleL, r, 0);
    head->addWidget(TitleE, r, 1, 1, 3);
    head->addWidget(Underlined(new QLabel(QStringLiteral("Дата:"), this)), r, 4);
    auto* dateRow = new QHBoxLayout;
    dateRow->addWidget(DateE);
    dateRow->addWidget(DateBtn);
    dateRow->addStretch(1);
    head->addLayout(dateRow, r++, 5);
    head->addWidget(new QLabel(QStringLiteral("Параметр:"), this), r, 0);
    auto* pasRow = new QHBoxLayout;
    pasRow->addWidget(PasE, 1);
    pasRow->addWidget(PasBtn);
    head->addLayout(pasRow, r, 1);
    head->addWidget(new QLabel(QStringLiteral("Форма:"), this), r, 2);
    head->addWidget(PliE, r, 3);
    auto* boxes = new QHBoxLayout;
    boxes->addWidget(ShowCB);
    boxes->addWidget(TextCB);
    boxes->addWidget(TableCB);
    head->addLayout(boxes, r++, 4, 1, 2);
    head->addWidget(new QLabel(QStringLiteral("Специалист:"), this), r, 0);
    auto* docRow = new QHBoxLayout;
    docRow->addWidget(DocE, 1);
    docRow->addWidget(DocBtn);
    head->addLayout(docRow, r, 1);
    head->addWidget(new QLabel(QStringLiteral("Клиент:"), this), r, 2);
    auto* perRow = new QHBoxLayout;
    perRow->addWidget(PerE, 1);
    perRow->addWidget(PerBtn);
    head->addLayout(perRow, r, 3);
    head->addWidget(new QLabel(QStringLiteral("Прибор:"), this), r, 4);
    auto* stfRow = new QHBoxLayout;
    stfRow->addWidget(StfE, 1);
    stfRow->addWidget(StfBtn);
    head->addLayout(stfRow, r++, 5);

    // The text panel.
    TextP = new QWidget(this);
    TextP->setObjectName(QStringLiteral("TextP"));
    Body = new TRichEditor(TextP);
    Body->setObjectName(QStringLiteral("Body"));
    FillBtn = NamedButton(TextP, "FillBtn", QStringLiteral("Заполнить по шаблону..."),
                          QStringLiteral("Справочник параметров и значений"));
    OpenBtn = NamedButton(TextP, "OpenBtn", QStringLiteral("Открыть из файла..."),
                          QStringLiteral("Открыть шаблон из файла С ЗАПОЛНЕНИЕМ шаблонных полей"));
    auto* textBtns = new QHBoxLayout;
    textBtns->addWidget(FillBtn);
    textBtns->addWidget(OpenBtn);
    textBtns->addStretch(1);
    // The text panel's pages: the body and "Приложения" (the view of the attachment chosen in
    // the list below them), so that the attachments are at hand whatever the table shows.
    TextPC = new QTabWidget(TextP);
    TextPC->setObjectName(QStringLiteral("TextPC"));
    TextPC->addTab(Body, QStringLiteral("Текст"));

    // The table panel: values, scanner.
    TablePC = new QTabWidget(this);
    TablePC->setObjectName(QStringLiteral("TablePC"));
    auto* opaPage = new QWidget(TablePC);
    OpaL = new QLabel(QStringLiteral("Параметрическая форма"), opaPage);
    OpaG = Grid(opaPage, "OpaG");
    FOpaModel = new TQueryModel(FOpa.get(), this);
    TitleValueColumns(FOpaModel);
    OpaFillBtn = NamedButton(opaPage, "OpaFillBtn", QStringLiteral("Заполнить по шаблону..."),
                             QStringLiteral("Создать табличную форму по шаблону..."));
    OpaInsBtn = NamedButton(opaPage, "OpaInsBtn", QStringLiteral("Добавить..."),
                            QStringLiteral("Добавить новый параметр в форму"), "list-add");
    OpaUpdBtn = NamedButton(opaPage, "OpaUpdBtn", QStringLiteral("Изменить..."),
                            QStringLiteral("Изменить параметр"), "document-edit");
    OpaDelBtn = NamedButton(opaPage, "OpaDelBtn", QStringLiteral("Удалить..."),
                            QStringLiteral("Удалить параметр из формы"), "list-remove");
    ImpExcelBtn = NamedButton(opaPage, "ImpExcelBtn", QStringLiteral("Импорт из MS Excel..."),
                              QStringLiteral("Импорт из файла Excel..."));
    ExpExcelBtn = NamedButton(opaPage, "ExpExcelBtn", QStringLiteral("Экспорт в MS Excel"));
    auto* ol = new QVBoxLayout(opaPage);
    ol->addWidget(OpaL);
    ol->addLayout(LeftRow({OpaFillBtn, OpaInsBtn, OpaUpdBtn, OpaDelBtn, ImpExcelBtn, ExpExcelBtn}));
    ol->addWidget(OpaG, 1);
    TablePC->addTab(opaPage, QStringLiteral("Параметрическая форма"));

    FilsPage = new QWidget(TextPC);
    FilsPage->setObjectName(QStringLiteral("FilsPage"));
    auto* filsList = new QWidget(TextP);
    FilsG = Grid(filsList, "FilsG");
    FFilsModel = new TQueryModel(FFils.get(), this);
    TitleColumns(FFilsModel, {{"FIL_NO", "ID"},
                              {"FIL_DATE", "Дата"},
                              {"FIL_NAME_SHORT", "Имя"},
                              {"FIL_EXT", "Тип"},
                              {"FIL_TYPE", "Чт"}});
    FFilsModel->AttachView(FilsG);
    AddDataBtn =
        NamedButton(filsList, "AddDataBtn", QStringLiteral("Добавить как DATA"),
                    QStringLiteral("Добавить новое приложение (типа DATA) из файла в БАЗУ"));
    AddFileBtn = NamedButton(filsList, "AddFileBtn", QStringLiteral("Добавить как FILE"),
                             QStringLiteral("Добавить новое приложение (типа FILE) из файла"));
    DelFilBtn =
        NamedButton(filsList, "DelFilBtn", QStringLiteral("Удалить приложение"), {}, "edit-delete");
    ExtOpenBtn =
        NamedButton(filsList, "ExtOpenBtn", QStringLiteral("Открыть во внешнем редакторе"));
    // Two by two, so that the text panel stays as narrow as its body allows.
    auto* filBtns = new QGridLayout;
    filBtns->addWidget(AddDataBtn, 0, 0);
    filBtns->addWidget(AddFileBtn, 0, 1);
    filBtns->addWidget(DelFilBtn, 1, 0);
    filBtns->addWidget(ExtOpenBtn, 1, 1);
    filBtns->setColumnStretch(2, 1);
    ViewStack = new QStackedWidget(FilsPage);
    auto* pdfPage = new QWidget(ViewStack);
    FPdf = new TPdfDocument(this);
    PdfBar = new TPdfControlBar(FPdf, pdfPage);
    PdfPanel = new QWidget(pdfPage);
    PdfPanel->setObjectName(QStringLiteral("PdfPanel"));
    auto* pl = new QVBoxLayout(pdfPage);
    pl->setContentsMargins(0, 0, 0, 0);
    PdfOpenBtn =
        NamedButton(pdfPage, "PdfOpenBtn", QString(), QStringLiteral("Открыть"), "document-open");
    auto* pdfTop = new QHBoxLayout;
    pdfTop->addWidget(PdfOpenBtn);
    pdfTop->addWidget(PdfBar, 1);
    pl->addLayout(pdfTop);
    pl->addWidget(PdfPanel, 1);
    RtfView = new QTextEdit(ViewStack);
    RtfView->setObjectName(QStringLiteral("RtfView"));
    RtfView->setReadOnly(true);
    PictureL = new QLabel(ViewStack);
    PictureL->setObjectName(QStringLiteral("PictureL"));
    PictureL->setAlignment(Qt::AlignCenter);
    // Its message for what cannot be shown wraps instead of widening the window.
    PictureL->setWordWrap(true);
    // The order of adding gives the page indexes: 0 blank, 1 PDF, 2 rich text, 3 picture.
    // QStackedWidget starts on the first page added, so the blank one shows until the stack is
    // switched.
    ViewStack->addWidget(new QWidget(ViewStack));
    ViewStack->addWidget(pdfPage);
    ViewStack->addWidget(RtfView);
    ViewStack->addWidget(PictureL);
    auto* fl = new QVBoxLayout(FilsPage);
    fl->setContentsMargins(0, 0, 0, 0);
    fl->addWidget(ViewStack, 1);
    TextPC->addTab(FilsPage, QStringLiteral("Приложения"));
    // The list of attachments with its buttons above it, under the pages.
    auto* ll = new QVBoxLayout(filsList);
    ll->setContentsMargins(0, 0, 0, 0);
    ll->addLayout(filBtns);
    ll->addWidget(FilsG);
    auto* tl = new QVBoxLayout(TextP);
    tl->setContentsMargins(0, 0, 0, 0);
    tl->addLayout(textBtns);
    tl->addWidget(TextPC, 1);
    tl->addWidget(filsList);

    auto* scanPage = new QWidget(TablePC);
    ScanPage = scanPage;
    ScanBtn = NamedButton(scanPage, "ScanBtn", QStringLiteral("Сканер..."));
    SaveScanBtn = NamedButton(scanPage, "SaveScanBtn", QStringLiteral("Сохранить в приложении..."),
                              QStringLiteral("Сохранить в приложении (типа FILE) ..."));
    SaveScanBtn->setEnabled(false);
    ScanL = new QLabel(scanPage);
    ScanL->setObjectName(QStringLiteral("ScanL"));
    ScanL->setAlignment(Qt::AlignCenter);
    auto* scanBtns = new QHBoxLayout;
    scanBtns->addWidget(ScanBtn);
    scanBtns->addWidget(SaveScanBtn);
    scanBtns->addStretch(1);
    auto* sl = new QVBoxLayout(scanPage);
    sl->addLayout(scanBtns);
    sl->addWidget(ScanL, 1);
    TablePC->addTab(scanPage, QStringLiteral("Сканер"));

    // The pictures' popup menu, on the attachment's picture and on the scan.
    PictureMenu = new QMenu(this);
    PictureMenu->setObjectName(QStringLiteral("PictureMenu"));
    const auto pictureItem = [this](const char* name, const QString& text) {
        QAction* action = PictureMenu->addAction(text);
        action->setObjectName(QString::fromLatin1(name));
        return action;
    };
    ProcessItem = pictureItem("ProcessItem", QStringLiteral("&Обработать..."));
    ScanItem = pictureItem("ScanItem", QStringLiteral("Сканировать..."));
    SaveScanItem = pictureItem("SaveScanItem", QStringLiteral("Сохранить в приложении..."));
    SaveScanItem->setToolTip(QStringLiteral("Сохранить в приложении (типа FILE) ..."));
    SavePictureItem = pictureItem("SavePictureItem", QStringLiteral("Сохранить как..."));
    for (QLabel* view : {PictureL, ScanL}) {
        view->setContextMenuPolicy(Qt::CustomContextMenu);
        view->installEventFilter(this); // a double click processes the picture
        connect(view, &QWidget::customContextMenuRequested, this, [this, view](const QPoint& at) {
            PreparePictureMenu(view == ScanL);
            PictureMenu->popup(view->mapToGlobal(at));
        });
    }

    Split = new QSplitter(Qt::Horizontal, this);
    Split->setObjectName(QStringLiteral("Split"));
    Split->setHandleWidth(4);
    Split->addWidget(TextP);
    Split->addWidget(TablePC);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(new QLabel(QStringLiteral("ID:"), this));
    bottom->addWidget(IdE);
    bottom->addWidget(new QLabel(QStringLiteral("Обслед.:"), this));
    bottom->addWidget(LabE);
    bottom->addWidget(new QLabel(QStringLiteral("Счет:"), this));
    bottom->addWidget(OrdE);
    bottom->addStretch(1);
    PrintBtn = NamedButton(this, "PrintBtn", QStringLiteral("Печать..."), {}, "document-print");
    PreviewBtn = NamedButton(this, "PreviewBtn", QStringLiteral("Просмотр..."), {},
                             "document-print-preview");
    bottom->addWidget(PrintBtn);
    bottom->addWidget(PreviewBtn);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(head);
    layout->addWidget(Split, 1);
    layout->addLayout(bottom);
    // "Отмена" discards without a question; the window's close box asks when changed.
    AddEntryButtons(this, layout, QStringLiteral("О&тмена"), OKBtn, CancelBtn);

    // Binder().Store() moves what stands in these controls into the record. The names in PasE,
    // PliE, DocE, PerE and StfE are not bound: the record holds their keys, so code that changes a
    // key must refresh the text itself.
    Binder()
        .Bind(TitleE, &udi, QStringLiteral("NOTE_TITLE"))
        .BindDate(DateE, &udi, QStringLiteral("NOTE_DATE"))
        .Bind(LabE, &udi, QStringLiteral("NOTE_LAB_NO"))
        .Bind(OrdE, &udi, QStringLiteral("NOTE_ORD_NO"));
    Body->Bind(Binder(), &udi, QStringLiteral("NOTE_TEXT"));

    // "Показывать в записях" changes the kind only when the user clicks it: an "F" entry (a
    // registered file) or a note keeps its kind through any other edit.
    connect(ShowCB, &QCheckBox::clicked, this, [this](bool checked) {
        Udi().FieldByName(QStringLiteral("NOTE_TYPE")).SetValue(KindOfShowBox(checked, FShownKind));
        MarkChanged();
    });
    // Qt emits clicked for the user's clicks and not for setChecked, so ApplyView can set both
    // boxes without writing NOTE_VIEW back. Code that ticks a box itself has to call StoreView, as
    // FillByTemplateClick does.
    connect(TextCB, &QCheckBox::clicked, this, [this] {
        StoreView();
        ArrangePanels();
        MarkChanged();
    });
    connect(TableCB, &QCheckBox::clicked, this, [this] {
        StoreView();
        ArrangePanels();
        MarkChanged();
    });
    connect(PasBtn, &QPushButton::clicked, this, &TOrvNoteForm::PasBtnClick);
    connect(FillBtn, &QPushButton::clicked, this, &TOrvNoteForm::FillByTemplateClick);
    connect(OpenBtn, &QPushButton::clicked, this, [this] { OpenFromFileClick(); });
    connect(DocBtn, &QPushButton::clicked, this, &TOrvNoteForm::DocBtnClick);
    connect(PerBtn, &QPushButton::clicked, this, &TOrvNoteForm::PerBtnClick);
    connect(DateBtn, &QPushButton::clicked, this, &TOrvNoteForm::DateBtnClick);
    connect(OpaFillBtn, &QPushButton::clicked, this, &TOrvNoteForm::OpaFillClick);
    connect(OpaInsBtn, &QPushButton::clicked, this, [this] { OpaInsClick(); });
    connect(OpaUpdBtn, &QPushButton::clicked, this, [this] { OpaUpdClick(); });
    connect(OpaDelBtn, &QPushButton::clicked, this, [this] { OpaDelClick(); });
    // The table's popup menu, with Ins, Enter and Del on the grid; a click on a cell opens the
    // value.
    OpaG->setContextMenuPolicy(Qt::ActionsContextMenu);
    AddGridAction(OpaG, "OpaFillItem", QStringLiteral("Заполнить по шаблону..."), {},
                  [this] { OpaFillClick(); });
    AddGridAction(OpaG, "OpaInsItem", QStringLiteral("Добавить..."), QKeySequence(Qt::Key_Insert),
                  [this] { OpaInsClick(); });
    AddGridAction(OpaG, "OpaUpdItem", QStringLiteral("Изменить..."), QKeySequence(Qt::Key_Return),
                  [this] { OpaUpdClick(); });
    AddGridAction(OpaG, "OpaDelItem", QStringLiteral("Удалить..."), QKeySequence(Qt::Key_Delete),
                  [this] { OpaDelClick(); });
    AddGridSeparator(OpaG);
    OpaImpItem =
        AddGridAction(OpaG, "OpaImpItem", QStringLiteral("Импортировать значения из Excel"), {},
                      [this] { ImportValuesFromExcel(); });
    connect(OpaG, &QTableView::clicked, this, [this](const QModelIndex& index) {
        if (index.isValid())
            OpaUpdClick();
    });
    connect(ImpExcelBtn, &QPushButton::clicked, this, [this] { ImportValuesFromExcel(); });
    connect(ExpExcelBtn, &QPushButton::clicked, this, [this] { ExportValuesToExcel(); });
    connect(AddDataBtn, &QPushButton::clicked, this, [this] { AddDataClick(); });
    connect(AddFileBtn, &QPushButton::clicked, this, [this] { AddFileClick(); });
    connect(DelFilBtn, &QPushButton::clicked, this, [this] { DelFilClick(); });
    connect(ExtOpenBtn, &QPushButton::clicked, this, [this] { OpenExternalClick(); });
    connect(FilsG, &QTableView::doubleClicked, this, [this] {
        // Files the editor cannot show open in the desktop's application.
        static const QStringList shown{QStringLiteral(".PDF"), QStringLiteral(".RTF"),
                                       QStringLiteral(".BMP"), QStringLiteral(".JPG"),
                                       QStringLiteral(".PNG")};
        // The extension is compared in upper case with its dot: ".pdf" matches ".PDF" and stays in
        // the editor, while ".docx" is not in the list and opens outside.
        if (CurrentFilNo() != 0 &&
            !shown.contains(FFils->FieldByName(QStringLiteral("FIL_EXT")).AsString().toUpper()))
            OpenExternalClick();
    });
    // An attachment is displayed only while its page is in front. When the row changes behind the
    // body's page, nothing is loaded; the next connection shows the current row once the page
    // comes forward.
    connect(FFils.get(), &TQuery::CurrentChanged, this, [this] {
        if (TextPC->currentWidget() == FilsPage)
            ShowAttachment();
    });
    connect(TextPC, &QTabWidget::currentChanged, this, [this] {
        if (TextPC->currentWidget() == FilsPage)
            ShowAttachment();
    });
    // A click on an attachment shows it on its page.
    connect(FilsG, &QTableView::clicked, this, [this] { TextPC->setCurrentWidget(FilsPage); });
    connect(ScanBtn, &QPushButton::clicked, this, [this] { ScanClick(); });
    connect(StfBtn, &QPushButton::clicked, this, &TOrvNoteForm::StfBtnClick);
    connect(PrintBtn, &QPushButton::clicked, this, [this] { PrintClick(); });
    connect(PreviewBtn, &QPushButton::clicked, this, &TOrvNoteForm::PreviewClick);
    // The chosen file takes the same way as one from the text panel: a PDF becomes an attachment,
    // an RTF is appended to the body. A cancelled dialog gives an empty name and changes nothing.
    connect(PdfOpenBtn, &QPushButton::clicked, this, [this] {
        const QString fileName = Dialogs().OpenFileName(
            QStringLiteral("Открыть из файла"), DocumentsFolder(),
            QStringLiteral("Файлы PDF (*.pdf);;Файлы RTF (*.rtf);;Все файлы (*)"));
        if (!fileName.isEmpty())
            OpenFromFileClick(fileName);
    });
    // The body's print carries the entry's title.
    connect(TitleE, &QLineEdit::textChanged, Body, &TRichEditor::SetPrintTitle);
    // The shared editor's own file commands take the entry's forms: a template is appended, not
    // loaded over the body, and a copy is proposed under the title.
    const auto retarget = [this](const char* name, const QString& text, auto run) {
        RetargetCommand(Body, this, name, text, run);
    };
    retarget("OpenFileItem", QStringLiteral("Открыть шаблон без заполнения шаблонных полей..."),
             [this] { OpenTemplateClick(); });
    retarget("SaveAsItem", QStringLiteral("Сохранить как..."), [this] { SaveAsClick(); });
    retarget("PrintItem", QStringLiteral("Печать..."), [this] { PrintClick(); });
    if (QMenu* popup = Body->PopupMenu()) {
        const auto item = [&](const char* name, const QString& text, auto run) {
            QAction* action = popup->addAction(text);
            action->setObjectName(QString::fromLatin1(name));
            connect(action, &QAction::triggered, this, run);
        };
        item("InsStuffItem", QStringLiteral("Вставить материалы / препараты из справочника"),
             [this] { InsertStuffClick(); });
        item("FillFieldsItem", QStringLiteral("Заполнить шаблонные поля значениями из базы данных"),
             [this] { FillTemplateFieldsClick(); });
        item("LinesBufferItem", QStringLiteral("Вставить из буфера строк"),
             [this] { InsertLinesBufferClick(); });
    }
    connect(SaveScanBtn, &QPushButton::clicked, this, [this] { SaveScanClick(); });
    // One menu serves the attachment's picture and the scan. FMenuOnScan is read when the item is
    // triggered, not when it is connected, so it tells which picture the menu was last opened on.
    connect(ProcessItem, &QAction::triggered, this, [this] { ProcessPictureClick(FMenuOnScan); });
    connect(ScanItem, &QAction::triggered, this, [this] { ScanClick(); });
    connect(SaveScanItem, &QAction::triggered, this, [this] { SaveScanClick(); });
    connect(SavePictureItem, &QAction::triggered, this,
            [this] { SavePictureAsClick(FMenuOnScan); });

    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // The product is taken before the division to keep whole pixels: a free area of 1920 by
        // 1080 gives a window of 1824 by 918.
        const QRect g = screen->availableGeometry();
        resize(g.width() * 95 / 100, g.height() * 85 / 100);
    }
    LocalizeForm(this);
}

// The hook added by InitNew captures this form, so it must leave the database before the form
// dies, or a later commit would call into a destroyed object. Existing entries add no hook and
// skip this.
TOrvNoteForm::~TOrvNoteForm()
{
    if (FCommitHookDb && FCommitHook)
        FCommitHookDb->RemoveBeforeContinue(FCommitHook);
}

// Runs as the database's hook when a commit is followed by further work, which InitNew arranges.
// It notes the entry and its own value rows as written by this window, and RemoveCancelledNote
// later uses such notes to tell them from another workstation's changes. Before the first Post the
// entry has no row, so there is nothing to note.
void TOrvNoteForm::NoteCommittedRows()
{
    if (!FStoredOnce || !FCommitHookDb)
        return;
    TDatabase* db = FCommitHookDb;
    const double key = NoteNo();
    NoteWrittenRow(db, QStringLiteral("NOTES"), QStringLiteral("NOTE_NO"), key);
    // The values whose keys this program drew: the value editor's, the template's, an import's.
    // A value another workstation added has a key drawn there, and stays that user's.
    TQuery q(db);
    q.SetSql(QStringLiteral("select OPA_NO from ORDPAS where OPA_NOTE_NO = :No"));
    q.SetParam(QStringLiteral("No"), key);
    QList<double> own;
    // Keys are gathered first and noted after the query is closed. With values 501, 502 and 777 in
    // the table, of which this program drew the first two from OPA_NO_SEQ, only 501 and 502 are
    // noted.
    for (q.Open(); !q.Eof(); q.Next())
        if (db->DrewSequenceValue(QStringLiteral("OPA_NO_SEQ"), q.Fields(0).AsLargeInt()))
            own << q.Fields(0).AsFloat();
    q.Close();
    for (const double value : std::as_const(own))
        NoteWrittenRow(db, QStringLiteral("ORDPAS"), QStringLiteral("OPA_NO"), value);
}

// The record belongs to the shared data module and is looked up by name at each call, so the
// module must exist while the editor is in use.
TQuery& TOrvNoteForm::Udi()
{
    return UdiDM()->Query(QLatin1String(kUdi));
}

double TOrvNoteForm::NoteNo()
{
    return Udi().FieldByName(QStringLiteral("NOTE_NO")).AsFloat();
}

void TOrvNoteForm::MarkChanged()
{
    SetChanged(true);
}

// The first show sets the editor up, in a fixed order: the record gets its values, the base class
// loads them into the bound controls, then the names, boxes and panels that the binder does not
// handle are worked out. Tag 1 means a new entry; any other value opens an existing one.
void TOrvNoteForm::showEvent(QShowEvent* event)
{
    if (!FInitialised) {
        if (Tag == 1)
            InitNew();
        else
            InitExisting();
    }
    // The base class clears the changed mark, so the wanted state is kept here and set again
    // below. A new entry counts as changed from the start, an opened one does not.
    const bool wasChanged = Tag == 1;
    TEditorForm::showEvent(event); // loads the bound controls, clears the changed mark
    if (FInitialised)
        return;
    FInitialised = true;
    SetChanged(wasChanged);
    // The order matters: ShowNames uses the loaded title and, through ReadPas, sets FPasType;
    // ApplyView sets the boxes from NOTE_VIEW; ArrangePanels then needs both the type and the
    // boxes.
    ShowKind();
    ShowNames();
    ApplyView();
    ArrangePanels();
    InitRefreshFils();
    InitRefreshOpa();
    if (Tag == 1) {
        // Said once the entry is set up: the window system's own show of the window, which a
        // message's loop lets through, finds it initialised and says nothing again.
        if (FAskTemplateType)
            ShowMessage(QStringLiteral(
                "Параметр \"Настройки частные / Опции / Записи в карте / Тип шаблона\" не задан. "
                "Рекомендуем его задать, чтобы определить Ваш индивидуальный набор шаблонов."));
        TQuery& udi = Udi();
        if (udi.FieldByName(QStringLiteral("NOTE_ORD_NO")).AsFloat() == 0 &&
            HasUserFunction(NoCourseRight)) {
            // Disabling covers the controls, while FLocked stops the commands that test it and
            // makes Validate refuse. Both are set before the warning, so the form is already
            // locked while the message is open.
            DisableFormExcept(this, {CancelBtn});
            FLocked = true;
            ShowWarning(QStringLiteral(
                "Вам запрещено создавать записи, не связанные со счетом. Сначала выделите счет, с "
                "которым Вы хотите связать новую запись в карте (включите фильтр \"По счету\") и "
                "повторите операцию."));
        }
    } else {
        // The date is the one the entry was opened with, taken before the user can edit it. This
        // test is for existing entries; a new one is held back by the course rule above.
        const QDateTime date = Udi().FieldByName(QStringLiteral("NOTE_DATE")).AsDateTime();
        if (BackdatedLocked(date)) {
            // Read-only, but Cancel and the close box stay.
            DisableFormExcept(this, {CancelBtn});
            FLocked = true;
        }
    }
}

// Collects what the opener left in the data module, the user's rights and options, lets
// NewNoteValues decide, and writes the result into the record. The controls are not touched, for
// the base showEvent loads them afterwards.
void TOrvNoteForm::InitNew()
{
    TQuery& udi = Udi();
    TUdiDM* dm = UdiDM();
    TNewNoteInput in;
    in.PerNo = dm->NewPerNo;
    in.OrgNo = dm->NewOrgNo;
    in.OrdNo = dm->NewOrdNo;
    in.DocNo = dm->NewDocNo;
    in.LabNo = dm->NewLabNo;
    in.Kind = dm->NewNoteKind;
    in.UserPerNo = MainState().UserPerNo;
    in.NoCourseBan = HasUserFunction(NoCourseRight);
    in.Today = QDate::currentDate();
    // Without the settings module, an active options query or its OPT_PAS_NO column, the template
    // type stays 0, the same as an option that is not set.
    if (TPreDM* pre = PreDM())
        if (pre->TabOptQuery().Active() &&
            pre->TabOptQuery().HasField(QStringLiteral("OPT_PAS_NO")))
            in.OptPasNo = pre->TabOptQuery().FieldByName(QStringLiteral("OPT_PAS_NO")).AsInteger();
    const TNewNoteValues v = NewNoteValues(in);
    udi.FieldByName(QStringLiteral("NOTE_DATE")).SetValue(QDateTime(v.Date, QTime(0, 0)));
    // A kind named by the opener wins over the default of the rules, which is "Z" unless
    // NewNoteValues changes it.
    udi.FieldByName(QStringLiteral("NOTE_TYPE"))
        .SetValue(dm->NewNoteType.isEmpty() ? v.Type : dm->NewNoteType);
    udi.FieldByName(QStringLiteral("NOTE_UNREAD")).SetValue(v.Unread);
    udi.FieldByName(QStringLiteral("NOTE_VIEW")).SetValue(v.View);
    udi.FieldByName(QStringLiteral("NOTE_LAB_NO")).SetValue(v.LabNo);
    udi.FieldByName(QStringLiteral("NOTE_PER_NO")).SetValue(v.PerNo);
    udi.FieldByName(QStringLiteral("NOTE_ORG_NO")).SetValue(v.OrgNo);
    udi.FieldByName(QStringLiteral("NOTE_ORD_NO")).SetValue(v.OrdNo);
    udi.FieldByName(QStringLiteral("NOTE_DOC_NO")).SetValue(v.DocNo);
    // With no parameter the field is left alone instead of being given 0, which would be a key of
    // no parameter.
    if (v.PasNo != 0)
        udi.FieldByName(QStringLiteral("NOTE_PAS_NO")).SetValue(v.PasNo);
    // A cancelled new entry leaves nothing, also where a child editor's commit stored it
    // part-way.
    const double key = NoteNo();
    // The key is copied into the closure, so the repair does not depend on what the shared query
    // holds by the time of the Cancel. The rows noted by NoteCommittedRows are meant for its
    // `written` argument.
    SetCancelRepair(udi, TCancelRemoval([key](TDatabase& db, const TWrittenRows& written) {
                        RemoveCancelledNote(db, key, DocumentsFolder(), written);
                    }));
    // The hook is added once per form and kept together with its database, so that the destructor
    // removes it from the same connection that holds it.
    if (TDatabase* db = udi.Database(); db && !FCommitHook) {
        FCommitHookDb = db;
        FCommitHook = db->AddBeforeContinue([this] { NoteCommittedRows(); });
    }
    FAskTemplateType = v.AskForTemplateType;
    FStoredOnce = false;
}

// Neither a cancel repair nor a commit hook is set here: cancelling the edit of an existing entry
// must not remove the entry.
void TOrvNoteForm::InitExisting()
{
    TQuery& udi = Udi();
    FillDateAndAuthor(udi);
    // An entry whose body is a PDF is never bound to the rich editor: its body shows among the
    // attachments.
    if (udi.FieldByName(QStringLiteral("NOTE_EXT")).AsString().toUpper() == QLatin1String(".PDF"))
        Body->SetReadOnly(true);
    // The row is already in the table, so StoreAndContinue has nothing to post and lets child
    // commands go ahead at once.
    FStoredOnce = true;
}

// Sets the box and remembers which kind a tick restores. An "F" entry is ticked and keeps "F":
// unticking stores "-", ticking again brings "F" back. An entry opened with "-" has no shown kind
// to remember, so its tick gives "Z".
void TOrvNoteForm::ShowKind()
{
    const QString kind = Udi().FieldByName(QStringLiteral("NOTE_TYPE")).AsString();
    ShowCB->setChecked(ShownInRecords(kind));
    FShownKind = ShownInRecords(kind) ? kind : QStringLiteral("Z");
}

void TOrvNoteForm::ShowNames()
{
    TQuery& udi = Udi();
    DocE->setText(PersonName(udi.FieldByName(QStringLiteral("NOTE_DOC_NO")).AsFloat()));
    const QString client = PersonName(udi.FieldByName(QStringLiteral("NOTE_PER_NO")).AsFloat());
    PerE->setText(client);
    // A new entry has no title yet: the caption names what it is instead of starting with " - ".
    const QString title = TitleE->text().trimmed();
    setWindowTitle((title.isEmpty() ? QStringLiteral("Запись в карте") : title) +
                   QStringLiteral(" - ") + client);
    IdE->setText(udi.FieldByName(QStringLiteral("NOTE_NO")).AsString());
    // A key of 0 means no form is chosen; the lookup is skipped and the field stays empty. The
    // device below is treated alike.
    const double pliNo = udi.FieldByName(QStringLiteral("NOTE_PLI_NO")).AsFloat();
    PliE->setText(pliNo == 0 ? QString()
                             : SelectStr(QStringLiteral("select PLI_NAME from PARLISTS where "
                                                        "PLI_NO = :No"),
                                         {{QStringLiteral("No"), pliNo}}));
    // The import finds its cells through the rows of the form, so without a form it is switched
    // off. The menu item copies the button's state to keep the two in step.
    ImpExcelBtn->setEnabled(pliNo != 0 && !FLocked);
    OpaImpItem->setEnabled(ImpExcelBtn->isEnabled());
    const double stfNo = udi.FieldByName(QStringLiteral("NOTE_STF_NO")).AsFloat();
    StfE->setText(stfNo == 0 ? QString()
                             : SelectStr(QStringLiteral("select STUFF_NAME from STUFF where "
                                                        "STUFF_NO = :No"),
                                         {{QStringLiteral("No"), stfNo}}));
    ReadPas();
}

// The type and the field are reset first, so that both early returns leave the state of an entry
// without a parameter: type 0, which ArrangePanels treats as a text entry.
void TOrvNoteForm::ReadPas()
{
    const double pasNo = Udi().FieldByName(QStringLiteral("NOTE_PAS_NO")).AsFloat();
    FPasType = 0;
    PasE->clear();
    if (pasNo == 0)
        return;
    TQuery q(&RequireMainDatabase());
    q.SetSql(QStringLiteral("select PAS_NAME, PAS_TYPE from PARAMETERS where PAS_NO = :No"));
    q.SetParam(QStringLiteral("No"), pasNo);
    q.Open();
    if (q.IsEmpty())
        return;
    PasE->setText(q.FieldByName(QStringLiteral("PAS_NAME")).AsString());
    FPasType = q.FieldByName(QStringLiteral("PAS_TYPE")).AsInteger();
}

// The present ticks go in because ViewBoxes leaves them as they are for a value outside 1 to 3.
// NOTE_VIEW 2 unticks the text and ticks the table; 0 changes neither box.
void TOrvNoteForm::ApplyView()
{
    bool text = TextCB->isChecked(), table = TableCB->isChecked();
    ViewBoxes(Udi().FieldByName(QStringLiteral("NOTE_VIEW")).AsInteger(), text, table);
    TextCB->setChecked(text);
    TableCB->setChecked(table);
}

// The way back from ApplyView. The values 1, 2 and 3 stand for text, table and both, so two empty
// boxes have no number of their own; the old value is handed along for ViewOfBoxes to work with.
void TOrvNoteForm::StoreView()
{
    TQuery& udi = Udi();
    const int previous = udi.FieldByName(QStringLiteral("NOTE_VIEW")).AsInteger();
    udi.FieldByName(QStringLiteral("NOTE_VIEW"))
        .SetValue(ViewOfBoxes(TextCB->isChecked(), TableCB->isChecked(), previous));
}

// Lays the window out from FPasType and the two boxes, so ReadPas and ApplyView must have run
// before. A parameter of a type other than 2, such as 3, is a single value: the title field
// becomes the value's field and the text panel is hidden. Type 0 or 2 gives the full window.
void TOrvNoteForm::ArrangePanels()
{
    const bool single = FPasType != 0 && FPasType != 2;
    TitleL->setText(single ? QStringLiteral("Значение:") : QStringLiteral("Титул:"));
    TextP->setVisible(!single);
    const bool text = TextCB->isChecked(), table = TableCB->isChecked();
    if (single) {
        // A single value: the window only as high as its fields, unless its table is shown.
        TablePC->setVisible(table);
        Split->setVisible(table);
        if (!table) {
            // Hiding the panels only marks the layout as outdated. Activating it first makes
            // minimumSizeHint count without them; otherwise the window could keep the height of
            // the hidden panels.
            layout()->activate();
            resize(width(), minimumSizeHint().height());
        }
        return;
    }
    Split->setVisible(true);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        resize(width(), screen->availableGeometry().height() * 90 / 100);
    // With one box ticked, its panel shows alone. With both ticked or neither, both panels show,
    // so the window is never left without one.
    TextP->setVisible(text || !table);
    TablePC->setVisible(table || !text);
    // QSplitter shares its room in proportion to the sizes, so two equal numbers mean halves. The
    // floor of 100 keeps them above zero when the splitter has no real width yet.
    const int half = std::max(Split->width() / 2, 100);
    Split->setSizes({half, half});
}

// A locked form is refused without a message. Otherwise the controls are stored first, because the
// date is checked in the record and not in the field: what was just typed would be missed without
// Store.
bool TOrvNoteForm::Validate()
{
    if (FLocked)
        return false;
    Binder().Store();
    if (Udi().FieldByName(QStringLiteral("NOTE_DATE")).IsNull()) {
        ShowWarning(
            QStringLiteral("Заполните подчеркнутые поля. Для отказа от ввода нажмите \"Отмена\""));
        DateE->setFocus();
        return false;
    }
    return true;
}

// Called before commands that add rows pointing at the entry, such as attachments, since the
// entry's own row must exist for them. It posts at most once: later calls return true without
// validating again. False tells the caller to stop.
bool TOrvNoteForm::StoreAndContinue()
{
    if (FStoredOnce)
        return true;
    if (!Validate())
        return false;
    // Posted inside the editor's transaction and kept open for editing: Cancel still undoes it,
    // and removes it where a child editor's commit has stored it meanwhile.
    return Guarded([this] {
        TQuery& udi = Udi();
        // Edit reopens the record at once, for the handlers go on setting its fields. The flag
        // follows both calls, so a failed Post leaves it unset and the next command tries again.
        udi.Post();
        udi.Edit();
        FStoredOnce = true;
        return true;
    });
}

void TOrvNoteForm::done(int result)
{
    // The files of stored scans and of deleted attachments follow their rows, whose fate the
    // transaction decides (the store may still be refused after this OK).
    if (result == 1)
        StoreView();
    FNewArchives.clear();
    // The opener's hand-over is used up by OK and Cancel alike. Left in place, it would give the
    // next new entry this one's client, course or examination.
    if (TUdiDM* dm = UdiDM()) {
        dm->NewPerNo = dm->NewOrgNo = dm->NewOrdNo = dm->NewDocNo = dm->NewLabNo = 0;
        dm->NewNoteKind.clear();
        dm->NewNoteType.clear();
    }
    TEditorForm::done(result);
}

// Picks a parameter together with one of its values and takes both into the entry. The entry is
// posted before the picker opens, so a cancelled pick leaves it stored inside the transaction but
// otherwise unchanged.
void TOrvNoteForm::PasBtnClick()
{
    if (FLocked || !StoreAndContinue())
        return;
    const TLibPickResult r = LibPickers().Pick({TLibPicker::Pas});
    if (!r.Ok)
        return;
    TQuery& udi = Udi();
    udi.FieldByName(QStringLiteral("NOTE_PAS_NO")).SetValue(r.Number(QStringLiteral("PAS_NO")));
    // Reads the key just set, and so must follow it; the switch depends on the FPasType it finds.
    ReadPas();
    // The type tells which column of the picked value holds its content: 1 the string, 3 the
    // number and 4 the date, each shown as text in the title field. Type 2 is a text template,
    // with its title in the string column and its body in PRV_VALLONG. Another type leaves the
    // title alone.
    switch (FPasType) {
    case 1:
        TitleE->setText(r.Text(QStringLiteral("PRV_VALSTR")));
        break;
    case 2:
        // On a refusal the new parameter stays chosen, while title, kind, view and body keep what
        // they had.
        if (AskYesNo(QStringLiteral("Содержимое записи будет ПОЛНОСТЬЮ ЗАМЕНЕНО текстом из "
                                    "выбранного шаблона. Продолжить работу?"))) {
            TitleE->setText(r.Text(QStringLiteral("PRV_VALSTR")));
            // The parameter's own kind and presentation, when it names them.
            const QString kind = r.Text(QStringLiteral("PAS_TYPEZ")).trimmed();
            if (!kind.isEmpty())
                udi.FieldByName(QStringLiteral("NOTE_TYPE")).SetValue(kind);
            // 0 or an empty value means the parameter names no view. The number goes straight into
            // the record, and ApplyView below brings the boxes in line; a StoreView in between
            // would overwrite it with the old ticks.
            if (const int view = r.Values.value(QStringLiteral("PAS_VIEW")).toInt(); view != 0)
                udi.FieldByName(QStringLiteral("NOTE_VIEW")).SetValue(view);
            ShowKind();
            // The body is replaced first, since FillFields works on the text that stands in the
            // editor.
            Body->SetBlob(r.Values.value(QStringLiteral("PRV_VALLONG")).toByteArray());
            FillFields();
        }
        break;
    case 3:
        TitleE->setText(r.Text(QStringLiteral("PRV_VALNUM")));
        break;
    case 4: {
        const QDate date = r.Values.value(QStringLiteral("PRV_VALDATE")).toDateTime().date();
        TitleE->setText(date.isValid() ? date.toString(QStringLiteral("dd.MM.yyyy")) : QString());
        break;
    }
    default:
        break;
    }
    // Title and body were changed in the controls, so they are stored now. The boxes follow from
    // NOTE_VIEW, and the panels come last, as they depend on the boxes and the new type.
    Binder().Store();
    MarkChanged();
    ApplyView();
    ArrangePanels();
}

// Fills the template fields in the editor's text from the entry's client, course and own key; the
// other keys go as 0. The record is not written here, so callers store the binder afterwards.
// Without the library module the fields stay unfilled.
void TOrvNoteForm::FillFields()
{
    TQuery& udi = Udi();
    if (TLibDM* lib = LibDM())
        lib->FillRVTemplate(
            Body->Editor(), udi.FieldByName(QStringLiteral("NOTE_PER_NO")).AsFloat(),
            udi.FieldByName(QStringLiteral("NOTE_ORD_NO")).AsFloat(), 0, 0, 0, 0, NoteNo(), 0);
}

void TOrvNoteForm::FillByTemplateClick()
{
    if (FLocked)
        return;
    const double pasNo = Udi().FieldByName(QStringLiteral("NOTE_PAS_NO")).AsFloat();
    // Without a parameter there are no values to choose from, so the command becomes the choice of
    // a parameter, which brings a value with it.
    if (pasNo == 0) {
        PasBtnClick();
        return;
    }
    if (!StoreAndContinue())
        return;
    const TLibPickResult r = LibPickers().Pick({TLibPicker::ParValue, pasNo});
    if (!r.Ok)
        return;
    // The title is taken before the question, so it changes even when the user keeps the old body.
    TitleE->setText(r.Text(QStringLiteral("PRV_VALSTR")));
    if (FPasType == 2 &&
        AskYesNo(QStringLiteral("Содержимое записи будет ПОЛНОСТЬЮ ЗАМЕНЕНО текстом из "
                                "выбранного шаблона. Продолжить работу?"))) {
        Body->SetBlob(r.Values.value(QStringLiteral("PRV_VALLONG")).toByteArray());
        // The new body has to be visible, so the text is ticked. The template can add the table
        // but not take it away: PRV_VIEW 2 or 3 ticks it, 1 leaves the box as it was.
        TextCB->setChecked(true);
        if (!TableCB->isChecked() && r.Values.value(QStringLiteral("PRV_VIEW")).toInt() > 1)
            TableCB->setChecked(true);
        // A template of its own kind gives it to an entry kept out of the records lists.
        const QString kind = r.Text(QStringLiteral("PRV_TYPEZ")).trimmed();
        if (!ShowCB->isChecked() && !kind.isEmpty()) {
            Udi().FieldByName(QStringLiteral("NOTE_TYPE")).SetValue(kind);
            ShowKind();
        }
        // Ticks set by code emit no clicked signal, so the view is written to the record here.
        StoreView();
        ArrangePanels();
        FillFields();
    }
    Binder().Store();
    MarkChanged();
}

// Takes an RTF into the body or a PDF into the attachments, from a path already given or one
// chosen here. Locked forms, cancelled choices and other file types end before the entry is
// posted.
void TOrvNoteForm::OpenFromFileClick(const QString& given)
{
    if (FLocked)
        return;
    const QString fileName =
        ChosenTemplateFile(given, QStringLiteral("Открыть из файла"),
                           QStringLiteral("Файлы RTF (*.rtf);;Файлы PDF (*.pdf);;Все файлы (*)"));
    if (fileName.isEmpty())
        return;
    // The suffix is what follows the last dot: "plan.v2.rtf" gives ".RTF". A name without a suffix
    // gives just "." and is refused.
    const QString ext = u'.' + QFileInfo(fileName).suffix().toUpper();
    if (ext != QLatin1String(".RTF") && ext != QLatin1String(".PDF")) {
        ShowWarning(QStringLiteral("Выбранный файл не является файлом формата RTF."));
        return;
    }
    if (!StoreAndContinue())
        return;
    if (ext == QLatin1String(".PDF")) {
        // A PDF is never put into the rich editor: it becomes an attachment of the entry.
        if (AddAttachment(NoteNo(), fileName, true) != 0) {
            InitRefreshFils();
            // The attachments page is on the text panel, which only "Таблица" alone hides.
            if (!TextCB->isChecked() && TableCB->isChecked()) {
                TextCB->setChecked(true);
                StoreView();
                ArrangePanels();
            }
            TextPC->setCurrentWidget(FilsPage);
            MarkChanged();
        }
        return;
    }
    // The file is read into a document of its own, so one that cannot be read leaves the body as
    // it was.
    QTextDocument appended;
    if (!ReadRichFile(fileName, &appended))
        return;
    AppendDocument(Body->Editor(), appended);
    Udi().FieldByName(QStringLiteral("NOTE_EXT")).SetValue(QStringLiteral(".RTF"));
    // A title the user has given is kept. For an empty one, "plan.rtf" in entry 120 gives "plan -
    // запись 120".
    if (TitleE->text().trimmed().isEmpty())
        TitleE->setText(QFileInfo(fileName).completeBaseName() + QStringLiteral(" - запись ") +
                        IdE->text());
    // Runs on the whole body after the append, so fields left unfilled in the earlier text are
    // offered for filling too.
    if (TLibDM* lib = LibDM())
        lib->FillRVTemplate(
            Body->Editor(), Udi().FieldByName(QStringLiteral("NOTE_PER_NO")).AsFloat(),
            Udi().FieldByName(QStringLiteral("NOTE_ORD_NO")).AsFloat(), 0, 0, 0, 0, NoteNo(), 0);
    Binder().Store();
    MarkChanged();
}

void TOrvNoteForm::DocBtnClick()
{
    TPickResult result;
    // A cancelled picker keeps the specialist.
    if (FLocked || !RunPicker(TPickerKind::Doc, {}, result))
        return;
    // The key goes into the record and the name into an unbound field, so both are set by hand. No
    // child row is involved, and the entry need not be posted first.
    Udi().FieldByName(QStringLiteral("NOTE_DOC_NO")).SetValue(result.Key);
    DocE->setText(result.Name);
    MarkChanged();
}

void TOrvNoteForm::PerBtnClick()
{
    TPickResult result;
    if (FLocked || !RunPicker(TPickerKind::Pat, {}, result))
        return;
    // The same pair as for the specialist: key into the record, name into the field. A locked form
    // never reaches the picker, since FLocked is tested first.
    Udi().FieldByName(QStringLiteral("NOTE_PER_NO")).SetValue(result.Key);
    PerE->setText(result.Name);
    MarkChanged();
}

void TOrvNoteForm::DateBtnClick()
{
    // The calendar is told whether the user has right 100084, the one BackdatedLocked asks about.
    // The chosen date stands in the field, and Store carries it into the record; a cancelled
    // choice leaves the entry unmarked.
    if (!FLocked && PickDBEditDate(DateE, HasUserFunction(100084))) {
        Binder().Store();
        MarkChanged();
    }
}
