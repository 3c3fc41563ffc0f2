// The editor of a parameter's value, and the openers of the card entry windows.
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

// --- TOpaForm
// ------------------------------------------------------------------------------------------

TOpaForm::TOpaForm(QWidget* parent) : TEditorForm(parent)
{
    // All four value panels are built here and hidden, because the parameter's type is known only
    // when the window is shown; showEvent then reveals one. The fields are bound to the edit
    // module's query, so the module must exist before the form is made, which the opener checks.
    setObjectName(QStringLiteral("OpaForm"));
    setWindowTitle(QStringLiteral("Значение параметра"));
    TQuery& udi = Udi();
    PasE = ReadOnlyEdit(this, "PasE");
    CodeE = new QLineEdit(this);
    CodeE->setObjectName(QStringLiteral("CodeE"));
    auto* head = new QGridLayout;
    head->addWidget(new QLabel(QStringLiteral("Параметр:"), this), 0, 0);
    head->addWidget(PasE, 0, 1);
    head->addWidget(new QLabel(QStringLiteral("Код:"), this), 0, 2);
    head->addWidget(CodeE, 0, 3);

    FStrP = new QGroupBox(QStringLiteral("Значение: (строка до 256 символов):"), this);
    StrM = new QPlainTextEdit(FStrP);
    StrM->setObjectName(QStringLiteral("StrM"));
    PickBtn = NamedButton(FStrP, "PickBtn", QStringLiteral("..."),
                          QStringLiteral("Выбор значения - строки"));
    auto* sl = new QHBoxLayout(FStrP);
    sl->addWidget(StrM, 1);
    sl->addWidget(PickBtn);

    FLongP = new QGroupBox(QStringLiteral("Значение: (большой текст):"), this);
    TitleE = new QLineEdit(FLongP);
    TitleE->setObjectName(QStringLiteral("TitleE"));
    LongE = new TRichEditor(FLongP);
    TemplateBtn = NamedButton(FLongP, "TemplateBtn", QStringLiteral("Открыть шаблон..."));
    auto* ll = new QVBoxLayout(FLongP);
    auto* titleRow = new QHBoxLayout;
    titleRow->addWidget(new QLabel(QStringLiteral("Титул:"), FLongP));
    titleRow->addWidget(TitleE, 1);
    titleRow->addWidget(TemplateBtn);
    ll->addLayout(titleRow);
    ll->addWidget(LongE, 1);

    FNumP = new QGroupBox(QStringLiteral("Значение:"), this);
    OdE = new QLineEdit(FNumP);
    OdE->setObjectName(QStringLiteral("OdE"));
    OsE = new QLineEdit(FNumP);
    OsE->setObjectName(QStringLiteral("OsE"));
    auto* nl = new QHBoxLayout(FNumP);
    nl->addWidget(new QLabel(QStringLiteral("1:"), FNumP));
    nl->addWidget(OdE);
    nl->addWidget(new QLabel(QStringLiteral("(число)  2:"), FNumP));
    nl->addWidget(OsE);
    nl->addWidget(new QLabel(QStringLiteral("(число)"), FNumP));

    FDateP = new QGroupBox(QStringLiteral("Значение: (дата)"), this);
    DateValE = new QLineEdit(FDateP);
    DateValE->setObjectName(QStringLiteral("DateValE"));
    auto* dl = new QHBoxLayout(FDateP);
    dl->addWidget(DateValE);
    auto* dateBtn =
        NamedButton(FDateP, "DateBtn", QString(), QStringLiteral("Календарь"), "x-office-calendar");
    dl->addWidget(dateBtn);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(head);
    // Only the large text panel takes the spare height; the others keep their natural size.
    for (QWidget* p : {FStrP, FLongP, FNumP, FDateP}) {
        layout->addWidget(p, p == FLongP ? 1 : 0);
        p->hide();
    }
    AddEntryButtons(this, layout, QStringLiteral("&Отмена"), OKBtn, CancelBtn);

    // TitleE is left out on purpose. It shares OPA_PAS_TEXT with StrM, and two widgets bound to
    // one column would compete for it. showEvent and Validate carry the title between the widget
    // and the row by hand.
    Binder()
        .Bind(CodeE, &udi, QStringLiteral("OPA_CODE"))
        .Bind(StrM, &udi, QStringLiteral("OPA_PAS_TEXT"))
        .Bind(OdE, &udi, QStringLiteral("OPA_PAS_OD"))
        .Bind(OsE, &udi, QStringLiteral("OPA_PAS_OS"))
        .BindDate(DateValE, &udi, QStringLiteral("OPA_VALDATE"));
    LongE->Bind(Binder(), &udi, QStringLiteral("OPA_VALLONG"));

    // The picker starts from the text now in the field and is told the parameter's number. The
    // field is rewritten only when the picker answers true, so a cancel keeps what was typed.
    connect(PickBtn, &QPushButton::clicked, this, [this] {
        QString value = StrM->toPlainText();
        if (PickParamValue(value, Udi().FieldByName(QStringLiteral("OPA_PAS_NO")).AsFloat()))
            StrM->setPlainText(value);
    });
    connect(dateBtn, &QPushButton::clicked, this, [this] { PickEditDate(DateValE); });
    connect(TemplateBtn, &QPushButton::clicked, this, [this] { OpenTemplateClick(); });
    // The large text's file commands: an RTF file only, and a copy under the parameter's name.
    RetargetCommand(LongE, this, "OpenFileItem", QStringLiteral("Открыть файл..."),
                    [this] { OpenFileClick(); });
    if (QAction* open = LongE->Command(QStringLiteral("OpenFileItem")))
        open->setToolTip(QStringLiteral("Открыть файл БЕЗ ЗАПОЛНЕНИЯ шаблонных полей"));
    RetargetCommand(LongE, this, "SaveAsItem", QStringLiteral("Сохранить как"),
                    [this] { SaveAsClick(); });
    LocalizeForm(this);
}

TOpaForm::~TOpaForm() = default;

// The query belongs to the edit module and is shared with whoever opened the window, so its
// current record is the value being edited. UdiDM() is dereferenced without a test here.
TQuery& TOpaForm::Udi()
{
    return UdiDM()->Query(QLatin1String(kUdiOpa));
}

// Sets up the window for the parameter in the row. A new row first gets its parameter and entry
// numbers, then the type is looked up, and the type decides the panel, the title and the window's
// size. The order matters, since the type is found through OPA_PAS_NO.
void TOpaForm::showEvent(QShowEvent* event)
{
    TQuery& udi = Udi();
    // Tag 1 marks a new value. Its two numbers come from the module's hand-over, which whoever
    // opens the window must have set beforehand; done() clears them.
    if (Tag == 1) {
        udi.FieldByName(QStringLiteral("OPA_PAS_NO")).SetValue(UdiDM()->NewPasNo);
        udi.FieldByName(QStringLiteral("OPA_NOTE_NO")).SetValue(UdiDM()->NewOpaNoteNo);
    }
    // ShowParameter also fills PasE, so it has to run before the print title is taken from that
    // field.
    FType = ShowParameter(udi.FieldByName(QStringLiteral("OPA_PAS_NO")).AsFloat(), PasE);
    // A large text prints under the parameter's name.
    LongE->SetPrintTitle(PasE->text());
    // The title of a large text is the same column as the string value.
    if (FType == 2)
        TitleE->setText(udi.FieldByName(QStringLiteral("OPA_PAS_TEXT")).AsString());
    TEditorForm::showEvent(event);
    if (FType == 2) {
        // setText does not emit textEdited, so filling in the title does not count as a change by
        // the user.
        TitleE->setText(udi.FieldByName(QStringLiteral("OPA_PAS_TEXT")).AsString());
        connect(
            TitleE, &QLineEdit::textEdited, this, [this] { SetChanged(true); },
            Qt::UniqueConnection);
    }
    // Type 1 is a string, 2 a large text with a title, 3 a pair of numbers and 4 a date. For
    // another type no panel is shown, only the warning.
    QWidget* panel = FType == 1   ? FStrP
                     : FType == 2 ? FLongP
                     : FType == 3 ? FNumP
                     : FType == 4 ? FDateP
                                  : nullptr;
    if (panel) {
        panel->show();
        panel->setFocus();
    } else {
        ShowWarning(QStringLiteral("Тип параметра не определен."));
    }
    // A large text gets 80% of the free screen area, for example 1536x832 of 1920x1040. The string
    // panel opens at 578x184, and the number and date panels at 602x150.
    if (FType == 2) {
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            resize(screen->availableGeometry().size() * 0.8);
    } else {
        resize(FType == 1 ? 578 : 602, FType == 1 ? 184 : 150);
    }
}

bool TOpaForm::OpenTemplateClick()
{
    // Templates exist only for the large text. A disabled OK button bars the change, here as in
    // OpenFileClick and Validate.
    if (FType != 2 || !OKBtn->isEnabled())
        return false;
    // The result is found by comparison: title and text are remembered, FillParamValue works on
    // the widgets directly, and if both are the same afterwards nothing counts as changed. A
    // cancelled choice, or a template equal to what is already there, therefore gives false.
    const QString title = TitleE->text();
    const QByteArray body = LongE->Blob();
    FillParamValue(TitleE, LongE->Editor(),
                   Udi().FieldByName(QStringLiteral("OPA_PAS_NO")).AsFloat());
    if (TitleE->text() == title && LongE->Blob() == body)
        return false;
    Binder().Store();
    SetChanged(true);
    return true;
}

// Replaces the whole text, unlike the entry editor's OpenTemplateClick, which appends to the body.
// The window is marked as changed only after a successful load.
bool TOpaForm::OpenFileClick(const QString& given)
{
    if (FType != 2 || !OKBtn->isEnabled())
        return false;
    const QString fileName = ChosenTemplateFile(
        given, QStringLiteral("Открыть файл"),
        QStringLiteral("Rich Text Files (*.RTF *.rtf);;Text Files (*.TXT *.txt)"));
    // Both a cancelled dialog and a file that RtfFileChosen turns down stop here, before the
    // present text is touched.
    if (fileName.isEmpty() || !RtfFileChosen(fileName))
        return false;
    if (!LongE->LoadRtfFile(fileName))
        return false;
    // Only an empty or blank title is filled. A file "summary.v2.rtf" gives "summary.v2", because
    // just the last suffix is cut.
    if (TitleE->text().trimmed().isEmpty())
        TitleE->setText(QFileInfo(fileName).completeBaseName());
    SetChanged(true);
    return true;
}

// The proposed name comes from the parameter, not from the title typed in TitleE.
bool TOpaForm::SaveAsClick(const QString& given)
{
    return SaveRichCopy(LongE, PasE->text(), given);
}

// Besides checking, this fills OPA_PAS_TEXT for the types whose panel does not edit it directly,
// so the row carries a text form of its value. For a pair "5,5" and "7" that text is "5,5"; the
// second number goes only to OPA_PAS_OS. A string needs nothing here, as StrM is bound to the
// column.
bool TOpaForm::Validate()
{
    if (!OKBtn->isEnabled())
        return false;
    TQuery& udi = Udi();
    if (FType == 2) {
        // The trimmed title is only used for the test. A title with spaces around it passes and is
        // stored as typed.
        if (TitleE->text().trimmed().isEmpty()) {
            ShowWarning(
                QStringLiteral("Заполните титул записи. Для отказа от ввода нажмите \"Отмена\""));
            TitleE->setFocus();
            return false;
        }
        udi.FieldByName(QStringLiteral("OPA_PAS_TEXT")).SetValue(TitleE->text());
    } else if (FType == 3) {
        // The numbers themselves are parsed (comma or point) or refused by the binder.
        udi.FieldByName(QStringLiteral("OPA_PAS_TEXT")).SetValue(OdE->text().trimmed());
    } else if (FType == 4) {
        // The date goes into the text column exactly as the field shows it, besides its own column
        // OPA_VALDATE.
        udi.FieldByName(QStringLiteral("OPA_PAS_TEXT")).SetValue(DateValE->text());
    }
    return true;
}

// The hand-over numbers are cleared on OK and on cancel alike, so the next new value cannot pick
// up the parameter or entry of this one. The module is tested for null here, because closing must
// work without it.
void TOpaForm::done(int result)
{
    if (TUdiDM* dm = UdiDM())
        dm->NewPasNo = dm->NewOpaNoteNo = 0;
    TEditorForm::done(result);
}

// --- openers -------------------------------------------------------------------------------------

void RegisterCardEntryOpeners()
{
    // Without the edit module the opener answers false and shows nothing. A key other than 0 opens
    // that entry for change; 0 starts a new one, whose number comes from the module's sequence.
    RegisterRecordOpener(RecordForm::OrvNote, [](double key) {
        TUdiDM* dm = UdiDM();
        if (!dm)
            return false;
        const QString udi = QLatin1String(kUdi);
        if (key != 0)
            return UpdateViaFormKey(dm->Query(udi), nullptr, dm->Database(),
                                    QStringLiteral("NOTE_NO"), EditorOf<TOrvNoteForm>(), key);
        // A new entry goes to the exchange bases once, when its OK stores it. What a child
        // editor's commit stored of it part-way is not sent: it is not finished, and its Cancel
        // removes it whole, so no entry stays listed that was never sent.
        double newKey = 0;
        // newKey is filled in by InsertViaFormKey and means something only when stored is true, so
        // the export is made under that test and after the insert has finished.
        const bool stored =
            InsertViaFormKey(dm->Query(udi), nullptr, dm->Sequence(udi), QStringLiteral("NOTE_NO"),
                             EditorOf<TOrvNoteForm>(), dm->Database(), newKey);
        if (stored)
            ExportNoteToBases(newKey);
        return stored;
    });
    // Works like the opener above, but a new value's number is not asked for and no export
    // follows. With key 0 the caller must have set NewPasNo and NewOpaNoteNo in the module, since
    // TOpaForm::showEvent copies them into the row.
    RegisterRecordOpener(RecordForm::Opa, [](double key) {
        TUdiDM* dm = UdiDM();
        if (!dm)
            return false;
        const QString udi = QLatin1String(kUdiOpa);
        if (key != 0)
            return UpdateViaFormKey(dm->Query(udi), nullptr, dm->Database(),
                                    QStringLiteral("OPA_NO"), EditorOf<TOpaForm>(), key);
        return InsertViaForm(dm->Query(udi), nullptr, dm->Sequence(udi), QStringLiteral("OPA_NO"),
                             EditorOf<TOpaForm>(), dm->Database());
    });
}
