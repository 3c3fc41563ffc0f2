/*
 * Implements the editor windows for a note, a card record, a parameter value and an examination,
 * plus the copying of a course's text into a card record. Each window edits the current row of a
 * query held by UdiDM; the first three work on the same notes query, the examination on its own.
 * The caller leaves the client, course and similar keys in the New* fields of UdiDM, and an opener
 * then starts an insert or an update by key. On show a window writes the defaults of a new row and
 * fills the controls that are not bound; Validate checks the input, and done clears the hand-over.
 * RegisterNoteFormOpeners ties all this to the record openers and must run before those are used.
 */
#include "records/cards/NoteForms.h"
#include "records/cards/NoteParts.h"

#include "core/db/Database.h"
#include "core/db/Query.h"
#include "core/db/SharedQueries.h"
#include "core/db/TableKeys.h"
#include "core/lib/BaseLib.h"
#include "core/lib/BaseLibEdit.h"
#include "core/lib/LibData.h"
#include "core/lib/Localization.h"
#include "core/lib/Messages.h"
#include "core/lib/Pickers.h"
#include "core/lib/TemplateFields.h"
#include "core/lib/UdiData.h"
#include "core/rtf/RtfCodec.h"
#include "core/shell/MainState.h"
#include "core/shell/ModuleNames.h"
#include "core/shell/PreData.h"
#include "core/shell/RecordOpeners.h"
#include "core/shell/UserRights.h"
#include "core/ui/BaseLibWindows.h"
#include "core/ui/DialogButtons.h"
#include "core/ui/Dialogs.h"
#include "core/ui/EnterStr.h"
#include "core/ui/FieldBinder.h"
#include "core/ui/GridRows.h"
#include "core/ui/ModalRunner.h"
#include "core/ui/NamedWidgets.h"
#include "core/ui/PickDate.h"
#include "core/ui/RequiredFields.h"
#include "core/ui/RichEditor.h"
#include "courses/data/OrdsData.h"
#include "courses/register/OrvsOps.h"
#include "records/cards/NotesData.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

using namespace NoteParts;

namespace {

// Name of the UdiDM query that holds the examination row. TLabForm::Udi and the Lab opener must
// use the same name, or the window would edit another row than the one opened.
const char* const kUdiLab = "UdiLabQuery";
// Passed to NewTableKey when a NOTES row is inserted by plain SQL in TransferCourseText; rows
// added through a window get their key from the query's sequence instead.
constexpr int NotesTable = 135;
// Longest NOTE_NOTE text that TNoteForm::Validate lets through, counted in QString characters: 255
// pass, 256 are refused.
constexpr int NoteNoteWidth = 255;

// The edit belongs to `parent` and carries its member's name as object name, so it can be found by
// that name.
QLineEdit* Edit(QWidget* parent, const char* name, bool readOnly = false)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setReadOnly(readOnly);
    return e;
}

// Lets EncodeNoteEdit serve both the memo of TNoteForm and the line edit of TOrdNoteForm. A widget
// of any other type reads as empty text.
QString EditText(QWidget* edit)
{
    if (auto* line = qobject_cast<QLineEdit*>(edit))
        return line->text();
    if (auto* memo = qobject_cast<QPlainTextEdit*>(edit))
        return memo->toPlainText();
    return {};
}

// Selects everything and inserts over it. setText and setPlainText would throw away the undo
// history, and setText would not emit textEdited. A widget of another type is left as it is.
void SetEditText(QWidget* edit, const QString& text)
{
    // As if typed: the binder takes the change and marks the editor.
    if (auto* line = qobject_cast<QLineEdit*>(edit)) {
        line->selectAll();
        line->insert(text);
    } else if (auto* memo = qobject_cast<QPlainTextEdit*>(edit)) {
        memo->selectAll();
        memo->insertPlainText(text);
    }
}

// The New* fields are shared by the windows of the notes query, and each of them calls this when
// it closes. Without it the next new record could take the client, course or kind meant for the
// previous one.
void ClearNoteHandOver()
{
    if (TUdiDM* dm = UdiDM()) {
        dm->NewPerNo = dm->NewOrgNo = dm->NewOrdNo = dm->NewDocNo = dm->NewLabNo = 0;
        dm->NewPasNo = 0;
        dm->NewNoteKind.clear();
    }
}

} // namespace

// Asks for the password, then converts the whole text of `edit` in the direction `decode` gives. A
// cancelled prompt and a wrong password end alike, with false and the text untouched. When the
// conversion itself fails, its reason is shown and the text also stays as it was.
bool EncodeNoteEdit(QWidget* edit, bool decode)
{
    TEnterStrForm ask;
    ask.setWindowTitle(QStringLiteral("Введите пароль"));
    ask.StrL->setText(QStringLiteral("Пароль:"));
    ask.StrE->setEchoMode(QLineEdit::Password);
    if (ShowModal(&ask) != QDialog::Accepted || ask.StrE->text() != NotePassword())
        return false;
    const QString text = EditText(edit);
    QString result, reason;
    const bool ok =
        decode ? DecodeNoteText(text, result, &reason) : EncodeNoteText(text, result, &reason);
    // Checked before SetEditText, so a failed conversion never replaces the user's text with a
    // partial result.
    if (!ok) {
        ShowWarning(reason);
        return false;
    }
    SetEditText(edit, result);
    return true;
}

// --- TNoteForm
// -------------------------------------------------------------------------------------

TNoteForm::TNoteForm(QWidget* parent) : TEditorForm(parent)
{
    setObjectName(QStringLiteral("NoteForm"));
    setWindowTitle(QStringLiteral("Заметка"));
    TQuery& udi = Udi();
    DateE = Edit(this, "DateE");
    DateBtn = NamedButton(this, "DateBtn", QStringLiteral("..."), QStringLiteral("Календарь"));
    NoteM = new QPlainTextEdit(this);
    NoteM->setObjectName(QStringLiteral("NoteM"));
    // The ID is not bound to the row; showEvent fills it from NOTE_NO each time the window opens.
    IdE = Edit(this, "IdE", true);
    IdE->setEnabled(false);
    EncodeBtn = NamedButton(this, "EncodeBtn", QStringLiteral("Зашифровать"));
    DecodeBtn = NamedButton(this, "DecodeBtn", QStringLiteral("Pасшифровать"));
    auto* form = new QFormLayout;
    auto* dateRow = new QHBoxLayout;
    dateRow->addWidget(DateE);
    dateRow->addWidget(DateBtn);
    form->addRow(QStringLiteral("Дата"), dateRow);
    form->addRow(QStringLiteral("Содержание"), NoteM);
    form->addRow(QStringLiteral("Код"), IdE);
    auto* coding = new QHBoxLayout;
    coding->addWidget(EncodeBtn);
    coding->addWidget(DecodeBtn);
    coding->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(coding);
    const TOkCancelButtons buttons = AddOkCancelRow(this, layout);
    OKBtn = buttons.Ok;
    CancelBtn = buttons.Cancel;
    CancelBtn->setText(QStringLiteral("О&тмена"));
    // Only the date and the text go through the binder. The client, organisation, course, type and
    // specialist are written straight into the row by showEvent.
    Binder()
        .BindDate(DateE, &udi, QStringLiteral("NOTE_DATE"))
        .Bind(NoteM, &udi, QStringLiteral("NOTE_NOTE"));
    connect(OKBtn, &QPushButton::clicked, this, &TEditorForm::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &TEditorForm::CancelBtnClick);
    // The calendar changes the edit from code, so Store brings the picked date into the row at
    // once instead of waiting for the user to leave the field.
    connect(DateBtn, &QPushButton::clicked, this, [this] {
        if (PickEditDate(DateE))
            Binder().Store();
    });
    connect(EncodeBtn, &QPushButton::clicked, this, [this] { EncodeNoteEdit(NoteM, false); });
    connect(DecodeBtn, &QPushButton::clicked, this, [this] { EncodeNoteEdit(NoteM, true); });
    resize(460, 300);
    // Comes last, when all the controls and captions it has to go through exist.
    LocalizeForm(this);
}

// Looks the query up on each call and uses UdiDM without a check, so the module must exist before
// the window is built: the constructor already calls this. OpenNoteEditor makes that check.
TQuery& TNoteForm::Udi()
{
    return UdiDM()->Query(QLatin1String(kUdi));
}

void TNoteForm::showEvent(QShowEvent* event)
{
    TQuery& udi = Udi();
    // Tag 1 marks a new record. Its defaults go into the row before the base class shows it; an
    // existing record keeps its own values.
    if (Tag == 1) {
        TUdiDM* dm = UdiDM();
        udi.FieldByName(QStringLiteral("NOTE_PER_NO")).SetValue(dm->NewPerNo);
        udi.FieldByName(QStringLiteral("NOTE_ORG_NO")).SetValue(dm->NewOrgNo);
        udi.FieldByName(QStringLiteral("NOTE_ORD_NO")).SetValue(dm->NewOrdNo);
        udi.FieldByName(QStringLiteral("NOTE_DATE")).SetValue(QDateTime(QDate::currentDate(), {}));
        // The type is the first letter of the kind handed over: "Jrn" would give "J", and an empty
        // kind gives "D".
        udi.FieldByName(QStringLiteral("NOTE_TYPE"))
            .SetValue(dm->NewNoteKind.isEmpty() ? QStringLiteral("D") : dm->NewNoteKind.left(1));
        // The author is the user who is logged in. TOrdNoteForm differs here: it takes the
        // specialist handed over in NewDocNo.
        udi.FieldByName(QStringLiteral("NOTE_DOC_NO")).SetValue(MainState().UserPerNo);
    }
    TEditorForm::showEvent(event);
    IdE->setText(udi.FieldByName(QStringLiteral("NOTE_NO")).AsString());
    // Read back from the row rather than from the hand-over, so that new and existing records get
    // their caption the same way. Only "J" has its own; every other type is shown as a plain note.
    const QString type = udi.FieldByName(QStringLiteral("NOTE_TYPE")).AsString();
    setWindowTitle(type == QLatin1String("J") ? QStringLiteral("Запись в журнале")
                                              : QStringLiteral("Заметка"));
}

bool TNoteForm::Validate()
{
    // The checks below read the row, so a date still being typed has to be stored first.
    Binder().Store();
    if (Udi().FieldByName(QStringLiteral("NOTE_DATE")).IsNull() ||
        NoteM->toPlainText().trimmed().isEmpty()) {
        ShowWarning(GetMes(1066));
        return false;
    }
    // The text is measured untrimmed, although blanks alone count as empty above: 250 letters
    // followed by 6 spaces make 256 and are refused.
    if (NoteM->toPlainText().size() > NoteNoteWidth) {
        ShowWarning(QStringLiteral("Содержание длиннее %1 символов.").arg(NoteNoteWidth));
        return false;
    }
    return true;
}

// QDialog sends both acceptance and rejection through done, so the hand-over is cleared after
// Cancel as well as after OK.
void TNoteForm::done(int result)
{
    ClearNoteHandOver();
    TEditorForm::done(result);
}

// --- TOrdNoteForm
// ----------------------------------------------------------------------------------

TOrdNoteForm::TOrdNoteForm(QWidget* parent) : TEditorForm(parent)
{
    setObjectName(QStringLiteral("OrdNoteForm"));
    setWindowTitle(QStringLiteral("Запись в карте"));
    TQuery& udi = Udi();
    TitleE = Edit(this, "TitleE");
    FileBtn = NamedButton(this, "FileBtn", QStringLiteral("..."),
                          QStringLiteral("Выбор файла документа"));
    DateE = Edit(this, "DateE");
    DateBtn = NamedButton(this, "DateBtn", QStringLiteral("..."), QStringLiteral("Календарь"));
    OrdE = Edit(this, "OrdE");
    NoteE = Edit(this, "NoteE");
    IdE = Edit(this, "IdE", true);
    IdE->setEnabled(false);
    DocE = Edit(this, "DocE", true);
    DocBtn =
        NamedButton(this, "DocBtn", QStringLiteral("..."), QStringLiteral("Выбор специалиста 1"));
    Body = new TRichEditor(this);
    Body->setObjectName(QStringLiteral("Body"));
    EncodeBtn = NamedButton(this, "EncodeBtn", QStringLiteral("Зашифровать"));
    DecodeBtn = NamedButton(this, "DecodeBtn", QStringLiteral("Pасшифровать"));
    // Decoding is switched on later by eventFilter, once the word has been typed.
    EncodeBtn->setEnabled(false);
    DecodeBtn->setEnabled(false);
    DotBtn = NamedButton(this, "DotBtn", QStringLiteral("Выбор шаблона документа"));
    DotTextBtn = NamedButton(this, "DotTextBtn", QStringLiteral("Текст по шаблону"),
                             QStringLiteral("Вставить шаблонный текст"));
    StuffBtn = NamedButton(this, "StuffBtn", QStringLiteral("Препараты"),
                           QStringLiteral("Вставить новый расход материала"));
    FillExamBtn = NamedButton(this, "FillExamBtn", QStringLiteral("Осмотр"));
    FillDiaBtn = NamedButton(this, "FillDiaBtn", QStringLiteral("Диагнозы"));
    FillJobBtn = NamedButton(this, "FillJobBtn", QStringLiteral("Услуги"));
    FillStfBtn = NamedButton(this, "FillStfBtn", QStringLiteral("Материалы"));
    auto* head = new QGridLayout;
    PlaceGridRows(head, {{"Тема:", TitleE, FileBtn, "Дата:", DateE, DateBtn},
                         {"Специалист:", DocE, DocBtn, "Прикреплено к счету:", OrdE},
                         {"Комментарий:", NoteE, EncodeBtn, DecodeBtn, "ID:", IdE}});
    auto* commands = new QHBoxLayout;
    commands->addWidget(DotBtn);
    commands->addWidget(DotTextBtn);
    commands->addWidget(StuffBtn);
    commands->addSpacing(12);
    commands->addWidget(new QLabel(QStringLiteral("Заполнить:"), this));
    for (QPushButton* b : {FillExamBtn, FillDiaBtn, FillJobBtn, FillStfBtn}) {
        b->setEnabled(false);
        commands->addWidget(b);
    }
    commands->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(head);
    layout->addLayout(commands);
    layout->addWidget(Body, 1);
    AddEntryButtons(this, layout, QStringLiteral("О&тмена"), OKBtn, CancelBtn);
    // DocE is missing here because it shows a name while the row holds a key; showEvent and DocBtn
    // look after that pair.
    Binder()
        .Bind(TitleE, &udi, QStringLiteral("NOTE_TITLE"))
        .BindDate(DateE, &udi, QStringLiteral("NOTE_DATE"))
        .Bind(OrdE, &udi, QStringLiteral("NOTE_ORD_NO"))
        .Bind(NoteE, &udi, QStringLiteral("NOTE_NOTE"));
    // The body joins the same binder, so the Store call in Validate takes the rich text along with
    // the other fields.
    Body->Bind(Binder(), &udi, QStringLiteral("NOTE_TEXT"));
    connect(FileBtn, &QPushButton::clicked, this, [this] { InsertTemplateFile(); });
    connect(DotBtn, &QPushButton::clicked, this, [this] { SelectDotClick(); });
    connect(DotTextBtn, &QPushButton::clicked, this, [this] { DotTextClick(); });
    connect(StuffBtn, &QPushButton::clicked, this, [this] { InsertStuffClick(); });
    // The body's commands under this window's own captions and hints; the template file and
    // "Сохранить" stand first on its tool bar.
    const struct
    {
        const char* Name;
        const char* Text;
        const char* Hint;
    } captions[] = {
        {"UndoItem", "&Отменить", "Отменить последнее действие"},
        {"CutItem", "&Вырезать", "Удалить в буфер"},
        {"CopyItem", "&Копировать", "Копировать в буфер"},
        {"PasteItem", "Вст&авить", "Вставить из буфера"},
        {"SelectAllItem", "В&ыделить все", nullptr},
        {"FindItem", "&Найти...", nullptr},
        {"FontBtn", "&Шрифт...", nullptr},
        {"LeftBtn", "По левому краю", "По левому краю"},
        {"CenterBtn", "По центру", "По центру"},
        {"RightBtn", "По правому краю", "По правому краю"},
        {"BoldBtn", "Полужирный", "Полужирный"},
        {"ItalicBtn", "Курсив", "Курсив"},
        {"UnderlineBtn", "Подчеркнутый", "Подчеркнутый"},
        {"BulletBtn", "Маркированный список", "Маркированный список"},
    };
    // Commands are looked up by object name; one that the editor does not have is skipped. A null
    // hint leaves the action's tooltip as it was.
    for (const auto& c : captions)
        if (QAction* action = Body->Command(QString::fromLatin1(c.Name))) {
            action->setText(QString::fromUtf8(c.Text));
            if (c.Hint)
                action->setToolTip(QString::fromUtf8(c.Hint));
        }
    if (QToolBar* bar = Body->ToolBar()) {
        // value(0) gives null on an empty bar, and insertAction then appends. Both new actions are
        // inserted before the old first one, so the order becomes template file, save, then the
        // editor's own commands.
        QAction* first = bar->actions().value(0);
        auto* insertFile = new QAction(QIcon::fromTheme(QStringLiteral("insert-text")),
                                       QStringLiteral("Вставить из шаблонного файла (*.rtf)"), bar);
        insertFile->setObjectName(QStringLiteral("InsertFileItem"));
        auto* save = new QAction(QIcon::fromTheme(QStringLiteral("document-save")),
                                 QStringLiteral("Сохранить"), bar);
        save->setObjectName(QStringLiteral("SaveItem"));
        bar->insertAction(first, insertFile);
        bar->insertAction(first, save);
        connect(insertFile, &QAction::triggered, this, [this] { InsertTemplateFile(); });
        connect(save, &QAction::triggered, this, [this] { SaveClick(); });
    }
    // The pop-up menu leads to the same InsertStuffClick as the button, so the lock test and the
    // change mark apply to both ways.
    if (QMenu* popup = Body->PopupMenu()) {
        QAction* stuff =
            popup->addAction(QStringLiteral("Вставить материалы / препараты из справочника"));
        stuff->setObjectName(QStringLiteral("InsStuffItem"));
        connect(stuff, &QAction::triggered, this, [this] { InsertStuffClick(); });
    }
    // A reference token selected in the body (PAS and a parameter's number) is replaced by the
    // values chosen in that parameter's value picker; a selection still being dragged waits for
    // the button's release.
    connect(Body->Editor(), &QTextEdit::selectionChanged, this, [this] {
        if (QGuiApplication::mouseButtons() == Qt::NoButton)
            FollowTemplateRef();
    });
    // The lock is tested here as well as in the other handlers. PickDBEditDate is told whether the
    // user holds right 100084, and the picked date is stored only when it reports success.
    connect(DateBtn, &QPushButton::clicked, this, [this] {
        if (!FLocked && PickDBEditDate(DateE, HasUserFunction(100084)))
            Binder().Store();
    });
    connect(DocBtn, &QPushButton::clicked, this, [this] {
        TPickResult r;
        if (FLocked || !RunPicker(TPickerKind::Doc, {}, r))
            return; // a cancelled picker keeps the specialist
        // Written directly into the row, past the binder, so SetChanged must be called by hand;
        // otherwise the form would not know of the new specialist.
        Udi().FieldByName(QStringLiteral("NOTE_DOC_NO")).SetValue(r.Key);
        DocE->setText(r.Name);
        SetChanged(true);
    });
    connect(EncodeBtn, &QPushButton::clicked, this, [this] { EncodeNoteEdit(NoteE, false); });
    connect(DecodeBtn, &QPushButton::clicked, this, [this] { EncodeNoteEdit(NoteE, true); });
    // The window takes nine tenths of the free screen, but at most 1000 in width, and only where
    // more than 600 of height is available. On 1920 by 1040 that gives 1000 by 936; on a lower
    // screen the layout's own size stays.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        if (screen->availableGeometry().height() > 600)
            resize(std::min(screen->availableGeometry().width() * 9 / 10, 1000),
                   screen->availableGeometry().height() * 9 / 10);
    LocalizeForm(this);
    // Key presses and mouse releases go to the child widgets, so the window watches the whole
    // application to see them. Qt drops the filter when the window is destroyed.
    qApp->installEventFilter(this);
}

TQuery& TOrdNoteForm::Udi()
{
    return UdiDM()->Query(QLatin1String(kUdi));
}

void TOrdNoteForm::showEvent(QShowEvent* event)
{
    TQuery& udi = Udi();
    // Only a new record gets these values. Type "Z", view 1 and unread 0 are also what
    // TransferCourseText writes, so a transferred text looks like a record entered here; change
    // the two together.
    if (Tag == 1) {
        TUdiDM* dm = UdiDM();
        udi.FieldByName(QStringLiteral("NOTE_DATE")).SetValue(QDateTime(QDate::currentDate(), {}));
        udi.FieldByName(QStringLiteral("NOTE_TYPE")).SetValue(QStringLiteral("Z"));
        udi.FieldByName(QStringLiteral("NOTE_VIEW")).SetValue(1);
        udi.FieldByName(QStringLiteral("NOTE_UNREAD")).SetValue(0);
        udi.FieldByName(QStringLiteral("NOTE_PER_NO")).SetValue(dm->NewPerNo);
        udi.FieldByName(QStringLiteral("NOTE_ORG_NO")).SetValue(dm->NewOrgNo);
        udi.FieldByName(QStringLiteral("NOTE_ORD_NO")).SetValue(dm->NewOrdNo);
        udi.FieldByName(QStringLiteral("NOTE_DOC_NO")).SetValue(dm->NewDocNo);
    }
    // Applied after the base class has shown the record, so it overrides whatever the show did to
    // the mark. A new record counts as changed from the start, an existing one as unchanged.
    const bool changed = Tag == 1;
    TEditorForm::showEvent(event);
    SetChanged(changed);
    DocE->setText(PersonName(udi.FieldByName(QStringLiteral("NOTE_DOC_NO")).AsFloat()));
    IdE->setText(udi.FieldByName(QStringLiteral("NOTE_NO")).AsString());
    // A new record is exempt from the back-dating lock. FLocked is kept besides disabling the
    // controls, because the public commands and the filter can still be reached and must refuse by
    // themselves.
    if (Tag != 1 && BackdatedLocked(udi.FieldByName(QStringLiteral("NOTE_DATE")).AsDateTime())) {
        DisableFormExcept(this, {CancelBtn});
        FLocked = true;
    }
}

// Receives the events of the whole application, so each case checks that the widget is its own.
// After a mouse release in the body, the zero timer lets the editor handle the release first, and
// the reference is looked up once the selection is final.
bool TOrdNoteForm::eventFilter(QObject* watched, QEvent* event)
{
    // The administrator's word ("=" then the word), typed anywhere in the window, enables
    // decoding, for the administrator only.
    if (event->type() == QEvent::MouseButtonRelease && watched == Body->Editor()->viewport())
        QTimer::singleShot(0, this, &TOrdNoteForm::FollowTemplateRef);
    if (event->type() == QEvent::KeyPress) {
        auto* w = qobject_cast<QWidget*>(watched);
        const QString text = static_cast<QKeyEvent*>(event)->text();
        // The same key press can pass several receivers on its way through the application filter.
        // Counting it only at the focused widget of this window keeps a letter from being
        // collected twice. Keys that produce no single character, such as arrows, are left out.
        if (w && w == QApplication::focusWidget() && w->window() == this && text.size() == 1) {
            // "=" starts the word over, so after a typing error it can simply be begun again. Once
            // 24 characters are collected, further ones are ignored until the next "=".
            if (text == QLatin1String("="))
                FTyped.clear();
            else if (FTyped.size() < 24)
                FTyped += text;
            // Compared after each key, so no closing key is needed. A locked record keeps decoding
            // off.
            if (FTyped == AdminName() && AdministratorLoggedIn() && !FLocked)
                DecodeBtn->setEnabled(true);
        }
    }
    return TEditorForm::eventFilter(watched, event);
}

// Called from selectionChanged, and by eventFilter after the mouse button is released. It does
// nothing without a selection.
void TOrdNoteForm::FollowTemplateRef()
{
    if (FLocked || FFollowingRef || !Body->Editor()->textCursor().hasSelection())
        return;
    // Replacing the token changes the selection, which fires selectionChanged and leads back here;
    // the flag stops that second call while the picker is at work.
    FFollowingRef = true;
    EditTemplateRef(Body->Editor());
    FFollowingRef = false;
}

// A name in `given` is handed to ChosenTemplateFile for use in place of a choice by the user. The
// title offered to the record is the file name with its extension, "exam.rtf" for instance. An
// empty name means that nothing was chosen.
bool TOrdNoteForm::InsertTemplateFile(const QString& given)
{
    if (FLocked)
        return false;
    const QString fileName =
        ChosenTemplateFile(given, QStringLiteral("Вставить из шаблонного файла"),
                           QStringLiteral("Rich Text Files (*.rtf);;Text Files (*.txt)"));
    return !fileName.isEmpty() && InsertRichFile(fileName, QFileInfo(fileName).fileName());
}

// Shared end of the three ways to insert a template. `title` is used only while the record's title
// is blank, so a title the user has typed is kept.
bool TOrdNoteForm::InsertRichFile(const QString& fileName, const QString& title)
{
    // The file is read into a document of its own, so its fields can be filled before it enters
    // the body and the text already there is not searched for fields.
    QTextDocument inserted;
    if (!ReadRichFile(fileName, &inserted))
        return false;
    // The client and course come from the row being edited. Without LibDM the text is still
    // inserted, with its fields left unfilled.
    if (TLibDM* lib = LibDM())
        lib->FillRETemplateOrd(&inserted,
                               Udi().FieldByName(QStringLiteral("NOTE_PER_NO")).AsFloat(),
                               Udi().FieldByName(QStringLiteral("NOTE_ORD_NO")).AsFloat());
    // Goes in at the cursor and replaces a selection if there is one. Inserting it as a fragment
    // keeps the formatting.
    Body->Editor()->textCursor().insertFragment(QTextDocumentFragment(&inserted));
    if (TitleE->text().trimmed().isEmpty())
        SetEditText(TitleE, title);
    SetChanged(true);
    return true;
}

bool TOrdNoteForm::SelectDotClick()
{
    TLibDM* lib = LibDM();
    if (FLocked || !lib)
        return false;
    QString path, name;
    int orientation = 0, paper = 9;
    // A key of 0 means that no template was chosen; the body and the remembered template then stay
    // as they are.
    const double key = lib->SelectDot(path, name, orientation, paper);
    if (key == 0)
        return false;
    // The course data module keeps the template for "Текст по шаблону" (of this window and the
    // next) until the next login.
    if (TOrdsDM* ords = EnsureOrdsDM(UdiDM() ? static_cast<QObject*>(UdiDM()) : qApp)) {
        ords->LastDotNo = key;
        ords->LastDotFile = path;
    }
    return InsertRichFile(path, name);
}

// Inserts the last chosen template again without asking. When none is remembered yet, it falls
// back to SelectDotClick, which asks and remembers one.
bool TOrdNoteForm::DotTextClick()
{
    if (FLocked)
        return false;
    const TOrdsDM* ords = OrdsDM();
    if (!ords || ords->LastDotFile.isEmpty())
        return SelectDotClick();
    // The title drops only the last extension: "exam.v2.rtf" offers "exam.v2".
    return InsertRichFile(ords->LastDotFile, QFileInfo(ords->LastDotFile).completeBaseName());
}

bool TOrdNoteForm::InsertStuffClick()
{
    if (FLocked)
        return false;
    // A cancelled choice returns before SetChanged, so it does not mark the record as changed.
    if (!InsertChosenStuff(Body->Editor()))
        return false;
    SetChanged(true);
    return true;
}

// Writes the body to a file and leaves the database row alone. With `given` the file dialog is
// skipped, but the question about an existing file is still asked.
bool TOrdNoteForm::SaveClick(const QString& given)
{
    const QString fileName =
        !given.isEmpty()
            ? given
            : Dialogs().SaveFileNameAskedByCaller(
                  QStringLiteral("Сохранить"), PreDM() ? PreDM()->TemplatesDir : QString(),
                  QStringLiteral("Rich Text Files (*.rtf);;Text Files (*.txt)"));
    if (fileName.isEmpty())
        return false;
    // The dialog used above leaves the overwrite question to its caller, so it is asked here. "No"
    // is the default, and any answer but "Yes" ends without writing.
    if (QFileInfo::exists(fileName) &&
        Dialogs().Question(GetMes(672).replace(QStringLiteral("%s"), fileName),
                           QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                           QMessageBox::No) != QMessageBox::Yes)
        return false;
    return Body->SaveRtfFile(fileName);
}

bool TOrdNoteForm::Validate()
{
    // A back-dated record is refused even if OK is reached by some other way than its disabled
    // button.
    if (FLocked)
        return false;
    Binder().Store();
    // Only the date and the title are required; the specialist, the course and the body may stay
    // empty.
    if (Udi().FieldByName(QStringLiteral("NOTE_DATE")).IsNull() ||
        TitleE->text().trimmed().isEmpty()) {
        ShowWarning(
            QStringLiteral("Заполните тему и дату записи. Для отказа от ввода нажмите \"Отмена\""));
        return false;
    }
    return true;
}

void TOrdNoteForm::done(int result)
{
    ClearNoteHandOver();
    TEditorForm::done(result);
}

// --- TNpaForm
// --------------------------------------------------------------------------------------

TNpaForm::TNpaForm(QWidget* parent) : TEditorForm(parent)
{
    setObjectName(QStringLiteral("NpaForm"));
    setWindowTitle(QStringLiteral("Значение параметра"));
    TQuery& udi = Udi();
    PasE = Edit(this, "PasE", true);
    KindL = new QLabel(this);
    StrM = new QPlainTextEdit(this);
    StrM->setObjectName(QStringLiteral("StrM"));
    ValueE = Edit(this, "ValueE");
    DateBtn = NamedButton(this, "DateBtn", QStringLiteral("..."), QStringLiteral("Календарь"));
    PickBtn = NamedButton(this, "PickBtn", QStringLiteral("..."),
                          QStringLiteral("Выбор значения - строки"));
    DocE = Edit(this, "DocE", true);
    DocBtn =
        NamedButton(this, "DocBtn", QStringLiteral("..."), QStringLiteral("Выбор специалиста 1"));
    PerE = Edit(this, "PerE", true);
    PerBtn = NamedButton(this, "PerBtn", QStringLiteral("..."), QStringLiteral("Выбор клиента"));
    NoteDateE = Edit(this, "NoteDateE");
    NoteDateBtn =
        NamedButton(this, "NoteDateBtn", QStringLiteral("..."), QStringLiteral("Календарь"));
    IdE = Edit(this, "IdE", true);
    // Puts a field and its button on one line, with the field taking the spare width.
    const auto row = [this](QWidget* field, QWidget* button) {
        auto* r = new QHBoxLayout;
        r->addWidget(field, 1);
        r->addWidget(button);
        return r;
    };
    // One value panel, "Значение:" with the kind of value beside it; the parameter's type shows
    // the memo or the edit in it (both write NOTE_TITLE).
    ValuePanel = new QWidget(this);
    ValuePanel->setObjectName(QStringLiteral("ValuePanel"));
    auto* panel = new QVBoxLayout(ValuePanel);
    panel->setContentsMargins(0, 0, 0, 0);
    panel->addWidget(KindL);
    panel->addLayout(row(StrM, PickBtn));
    panel->addLayout(row(ValueE, DateBtn));
    ValueL = new QLabel(QStringLiteral("Значение:"), this);
    ValueL->setObjectName(QStringLiteral("ValueL"));
    ValueL->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    FForm = new QFormLayout;
    QFormLayout* form = FForm;
    form->addRow(QStringLiteral("Параметр:"), PasE);
    form->addRow(ValueL, ValuePanel);
    form->addRow(QStringLiteral("Специалист:"), row(DocE, DocBtn));
    form->addRow(QStringLiteral("Клиент:"), row(PerE, PerBtn));
    form->addRow(QStringLiteral("Дата:"), row(NoteDateE, NoteDateBtn));
    form->addRow(QStringLiteral("ID:"), IdE);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    AddEntryButtons(this, layout, {}, OKBtn, CancelBtn);
    // Both value controls show NOTE_TITLE; the one of the parameter's type writes it on OK.
    Binder().BindDate(NoteDateE, &udi, QStringLiteral("NOTE_DATE"));
    // textChanged also fires when code sets the text, hence the test for visibility here and the
    // blocked signals in showEvent.
    connect(StrM, &QPlainTextEdit::textChanged, this, [this] {
        if (isVisible())
            SetChanged(true);
    });
    // textEdited fires only for typing, so code that fills this edit does not mark a change; the
    // calendar button has to call SetChanged itself.
    connect(ValueE, &QLineEdit::textEdited, this, [this] { SetChanged(true); });
    // The value's calendar keeps the back-dating ban of right 100084, as the record's date does.
    connect(DateBtn, &QPushButton::clicked, this, [this] {
        if (PickEditDateChecked(ValueE, HasUserFunction(100084)))
            SetChanged(true);
    });
    // The picker starts from the text now in the memo and is told which parameter the row belongs
    // to. On failure or cancel the memo keeps its text.
    connect(PickBtn, &QPushButton::clicked, this, [this] {
        QString value = StrM->toPlainText();
        if (PickParamValue(value, Udi().FieldByName(QStringLiteral("NOTE_PAS_NO")).AsFloat()))
            StrM->setPlainText(value); // marks the change
    });
    connect(DocBtn, &QPushButton::clicked, this,
            [this] { PickPerson(TPickerKind::Doc, QStringLiteral("NOTE_DOC_NO"), DocE); });
    connect(PerBtn, &QPushButton::clicked, this,
            [this] { PickPerson(TPickerKind::Pat, QStringLiteral("NOTE_PER_NO"), PerE); });
    connect(NoteDateBtn, &QPushButton::clicked, this, [this] {
        if (PickDBEditDate(NoteDateE, HasUserFunction(100084))) {
            Binder().Store();
            SetChanged(true);
        }
    });
    LocalizeForm(this);
}

// Writes the picked key into `field` and shows the name in the edit. The key goes past the binder,
// so the change is marked by hand; a cancelled picker leaves both as they were.
void TNpaForm::PickPerson(TPickerKind kind, const QString& field, QLineEdit* name)
{
    TPickResult result;
    if (!RunPicker(kind, {}, result))
        return;
    Udi().FieldByName(field).SetValue(result.Key);
    name->setText(result.Name);
    SetChanged(true);
}

TQuery& TNpaForm::Udi()
{
    return UdiDM()->Query(QLatin1String(kUdi));
}

void TNpaForm::showEvent(QShowEvent* event)
{
    TQuery& udi = Udi();
    // Runs before the base class shows the row and before the names are read below, so the
    // controls show whatever it puts there.
    FillDateAndAuthor(udi);
    TEditorForm::showEvent(event);
    // The type steers the rest of this method and what Validate stores: 1 is a string in the memo,
    // 3 a number and 4 a date, both in the line edit. Any other type hides the value panel and
    // brings a warning.
    FType = ShowParameter(udi.FieldByName(QStringLiteral("NOTE_PAS_NO")).AsFloat(), PasE);
    DocE->setText(PersonName(udi.FieldByName(QStringLiteral("NOTE_DOC_NO")).AsFloat()));
    PerE->setText(PersonName(udi.FieldByName(QStringLiteral("NOTE_PER_NO")).AsFloat()));
    IdE->setText(udi.FieldByName(QStringLiteral("NOTE_NO")).AsString());
    const QString value = udi.FieldByName(QStringLiteral("NOTE_TITLE")).AsString();
    // Loading the stored value is not an edit. The window already counts as visible during its
    // show event, so the test in the textChanged handler alone would not hold the mark back.
    StrM->blockSignals(true);
    StrM->setPlainText(value);
    StrM->blockSignals(false);
    ValueE->setText(value);
    // The line edit stops typing at the 128 characters Validate allows. The memo has no such
    // limit, so for it the check in Validate does the work.
    ValueE->setMaxLength(128);
    StrM->setVisible(FType == 1);
    PickBtn->setVisible(FType == 1);
    ValueE->setVisible(FType == 3 || FType == 4);
    DateBtn->setVisible(FType == 4);
    // The panel's caption as the form has it; the column itself holds 128 characters, and the
    // memo takes no more.
    KindL->setText(FType == 1   ? QStringLiteral("(строка до 256 символов)")
                   : FType == 3 ? QStringLiteral("(число)")
                   : FType == 4 ? QStringLiteral("(дата)")
                                : QString());
    const bool known = FType == 1 || FType == 3 || FType == 4;
    // Hides the whole row, the "Значение:" caption included, when there is no control to show for
    // the type.
    FForm->setRowVisible(ValuePanel, known);
    if (!known)
        ShowWarning(QStringLiteral("Тип параметра не определен."));
    resize(604, FType == 1 ? 282 : 256);
    // Comes after all the filling above, so the window opens as unchanged and only the user's own
    // actions mark it.
    SetChanged(false);
    // The user types the value: the focus starts in the control of the parameter's type.
    if (FType == 1)
        StrM->setFocus();
    else if (known)
        ValueE->setFocus();
    // Tested last, because the controls set up above have to be disabled together. This form has
    // no lock flag; the disabled OK button serves as one in Validate.
    if (BackdatedLocked(udi.FieldByName(QStringLiteral("NOTE_DATE")).AsDateTime()))
        DisableFormExcept(this, {CancelBtn});
}

bool TNpaForm::Validate()
{
    // A disabled OK button is the sign of a back-dated record, so nothing of it may be stored.
    if (!OKBtn->isEnabled())
        return false;
    // Reads the control that belongs to the type; the other one still holds the value loaded at
    // opening and would bring back the old text. Exactly 128 characters pass, 129 are refused, and
    // an empty value is accepted.
    const QString value = FType == 1 ? StrM->toPlainText() : ValueE->text();
    if (value.size() > 128) {
        ShowWarning(QStringLiteral("Значение длиннее 128 символов."));
        return false;
    }
    // With an unknown type the user has seen no value, so NOTE_TITLE keeps what it had.
    if (FType == 1 || FType == 3 || FType == 4)
        Udi().FieldByName(QStringLiteral("NOTE_TITLE")).SetValue(value);
    return true;
}

void TNpaForm::done(int result)
{
    ClearNoteHandOver();
    TEditorForm::done(result);
}

// --- TLabForm
// --------------------------------------------------------------------------------------

TLabForm::TLabForm(QWidget* parent) : TEditorForm(parent)
{
    setObjectName(QStringLiteral("LabForm"));
    // The human-resources edition keeps a person's case here.
    setWindowTitle(ProfileCode == QLatin1String("KARVSTAFF")
                       ? QStringLiteral("Дело персоны")
                       : QStringLiteral("Комплексное обследование"));
    TQuery& udi = Udi();
    NoE = Edit(this, "NoE", true);
    NameE = Edit(this, "NameE");
    DateE = Edit(this, "DateE");
    DateBtn = NamedButton(this, "DateBtn", QStringLiteral("..."), QStringLiteral("Календарь"));
    PerE = Edit(this, "PerE", true);
    PerBtn = NamedButton(this, "PerBtn", QStringLiteral("..."),
                         QStringLiteral("Выбор клиента    Shift+Enter"));
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Номер:"), NoE);
    form->addRow(QStringLiteral("Наименование:"), NameE);
    auto* dateRow = new QHBoxLayout;
    dateRow->addWidget(DateE);
    dateRow->addWidget(DateBtn);
    form->addRow(QStringLiteral("Дата начала:"), dateRow);
    auto* perRow = new QHBoxLayout;
    perRow->addWidget(PerE);
    perRow->addWidget(PerBtn);
    form->addRow(QStringLiteral("Персона:"), perRow);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    // The underlined captions mark what Validate requires, and message 546 refers to them as the
    // underlined fields. Keep this list and that check in step.
    UnderlineCaptions({DateE, PerE});
    const TOkCancelButtons buttons = AddOkCancelRow(this, layout);
    OKBtn = buttons.Ok;
    CancelBtn = buttons.Cancel;
    CancelBtn->setText(QStringLiteral("От&мена"));
    Binder()
        .Bind(NameE, &udi, QStringLiteral("LAB_NAME"))
        .BindDate(DateE, &udi, QStringLiteral("LAB_DATE"));
    connect(OKBtn, &QPushButton::clicked, this, &TEditorForm::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &TEditorForm::CancelBtnClick);
    connect(PerBtn, &QPushButton::clicked, this, [this] {
        TPickResult r;
        if (!RunPicker(TPickerKind::Pat, {}, r))
            return;
        // As with the specialist of a card record, the key goes directly into the row and the name
        // into the edit, so the change is marked by hand.
        Udi().FieldByName(QStringLiteral("LAB_PAT_NO")).SetValue(r.Key);
        PerE->setText(r.Name);
        SetChanged(true);
    });
    connect(DateBtn, &QPushButton::clicked, this, [this] {
        if (PickDBEditDate(DateE, false)) {
            Binder().Store();
            SetChanged(true);
        }
    });
    resize(480, 180);
    LocalizeForm(this);
}

TQuery& TLabForm::Udi()
{
    return UdiDM()->Query(QLatin1String(kUdiLab));
}

void TLabForm::showEvent(QShowEvent* event)
{
    TQuery& udi = Udi();
    // A new examination starts with today's date and the client handed over in NewPerNo; these
    // must be in the row before the client's name is read from it below.
    if (Tag == 1) {
        udi.FieldByName(QStringLiteral("LAB_DATE")).SetValue(QDateTime(QDate::currentDate(), {}));
        udi.FieldByName(QStringLiteral("LAB_PAT_NO")).SetValue(UdiDM()->NewPerNo);
    }
    TEditorForm::showEvent(event);
    NoE->setText(udi.FieldByName(QStringLiteral("LAB_NO")).AsString());
    PerE->setText(PersonName(udi.FieldByName(QStringLiteral("LAB_PAT_NO")).AsFloat()));
    NameE->setFocus();
    // Unlike a new card record, a new examination counts as unchanged until the user edits
    // something.
    SetChanged(false);
}

bool TLabForm::Validate()
{
    Binder().Store();
    // The client is judged by the name shown, so a key for which PersonName gives no name is
    // refused as well as a missing one.
    if (PerE->text().trimmed().isEmpty() ||
        Udi().FieldByName(QStringLiteral("LAB_DATE")).IsNull()) {
        ShowWarning(GetMes(546));
        return false;
    }
    return true;
}

void TLabForm::done(int result)
{
    // This window reads only NewPerNo of the hand-over, so it clears only that and leaves the
    // fields of the notes windows alone.
    if (TUdiDM* dm = UdiDM())
        dm->NewPerNo = 0;
    TEditorForm::done(result);
}

// --- the course's text
// -----------------------------------------------------------------------------

double TransferCourseText(double ordNo)
{
    // Copies the text of course `ordNo` into a new card record, at most once for a course. Returns
    // the key of the new record, or 0 when the course does not exist, has no text or was
    // transferred before.
    TDatabase* db = &RequireMainDatabase();
    // The check for an earlier transfer and the insert share one transaction. The early returns
    // leave without Commit, and by then nothing has been written.
    TTransactionScope tx(db);
    TQuery course(db);
    course.SetSql(QStringLiteral("select ORD_PAT_NO, ORD_DOC1_NO, ORD_STRT, ORD_TEXT "
                                 "from ORDERS where ORD_NO = :No"));
    course.SetParam(QStringLiteral("No"), ordNo);
    course.Open();
    if (course.IsEmpty())
        return 0;
    // NOTE_ORD_NO_FROM marks a transferred text. For course 1500 the first call inserts a row with
    // 1500 there; a second call counts 1 such row and returns 0. Deleting that row makes the
    // transfer possible again.
    const QByteArray text = course.FieldByName(QStringLiteral("ORD_TEXT")).AsBytes();
    if (text.isEmpty() ||
        SelectInt(QStringLiteral("select count(*) from NOTES where NOTE_ORD_NO_FROM = :No"),
                  {{QStringLiteral("No"), ordNo}}) > 0)
        return 0;
    const double key = NewTableKey(NotesTable);
    QTextDocument body;
    BlobToRichText(text, &body);
    // :OrdNo is used twice: NOTE_ORD_NO attaches the record to the course, and NOTE_ORD_NO_FROM is
    // the mark tested above. The course number is cast to an integer for the comment because
    // QString::number would write a double of 1234567 as "1.23457e+06". A text that cannot be read
    // as rich text is stored with its original bytes, so the conversion cannot lose it.
    ExecSqlText(
        QStringLiteral("insert into NOTES (NOTE_NO, NOTE_DATE, NOTE_TITLE, NOTE_NOTE, NOTE_TYPE, "
                       "NOTE_VIEW, NOTE_UNREAD, NOTE_TEXT, NOTE_PER_NO, NOTE_ORG_NO, NOTE_ORD_NO, "
                       "NOTE_DOC_NO, NOTE_ORD_NO_FROM) values (:No, :Date, 'Запись в карте', "
                       ":Note, 'Z', 1, 0, :Text, :PerNo, :OrgNo, :OrdNo, :DocNo, :OrdNo)"),
        {{QStringLiteral("No"), key},
         {QStringLiteral("Date"), course.FieldByName(QStringLiteral("ORD_STRT")).Value()},
         {QStringLiteral("Note"),
          QStringLiteral("Перенос из счета ") + QString::number(qint64(ordNo))},
         {QStringLiteral("Text"), IsUnreadableRichBlob(text) ? text : RichTextToBlob(&body)},
         {QStringLiteral("PerNo"), course.FieldByName(QStringLiteral("ORD_PAT_NO")).Value()},
         // The entry belongs to the client, not to the course's organisation.
         {QStringLiteral("OrgNo"), 0},
         {QStringLiteral("OrdNo"), ordNo},
         {QStringLiteral("DocNo"), course.FieldByName(QStringLiteral("ORD_DOC1_NO")).Value()}});
    tx.Commit();
    return key;
}

// --- openers -------------------------------------------------------------------------------------

namespace {

// Opens the window TForm on `query`: a non-zero key edits that record, and 0 adds a new one unless
// `insert` is false. It returns false without UdiDM, which the windows themselves use unchecked.
// `keyField` must be the key column of that query.
template <typename TForm>
bool OpenNoteEditor(const char* query, const char* keyField, double key, bool insert = true)
{
    TUdiDM* dm = UdiDM();
    if (!dm)
        return false;
    const QString udi = QLatin1String(query);
    if (key != 0)
        return UpdateViaFormKey(dm->Query(udi), nullptr, dm->Database(), QLatin1String(keyField),
                                EditorOf<TForm>(), key);
    if (!insert)
        return false;
    // The new key comes from the sequence that UdiDM keeps under the query's own name.
    return InsertViaForm(dm->Query(udi), nullptr, dm->Sequence(udi), QLatin1String(keyField),
                         EditorOf<TForm>(), dm->Database());
}

} // namespace

void RegisterNoteFormOpeners()
{
    // These are the texts that Validate and SaveClick fetch with GetMes. SaveClick replaces the
    // "%s" of 672 with the file name, so that placeholder must stay.
    AddBuiltInMessages({{546, "Заполните подчеркнутые поля. Для отказа от ввода нажмите "
                              "\"Отмена\""},
                        {672, "Файл %s уже существует. Заменить его?"},
                        {1066, "Заполните дату и содержание записи. Для отказа от ввода "
                               "нажмите \"Отмена\""}});
    // Notes, card records and parameter values share one query and key column; the form type alone
    // decides which window opens, and the caller must pick the one that suits the record.
    RegisterRecordOpener(RecordForm::Note, [](double key) {
        return OpenNoteEditor<TNoteForm>(kUdi, "NOTE_NO", key);
    });
    RegisterRecordOpener(RecordForm::OrdNote, [](double key) {
        return OpenNoteEditor<TOrdNoteForm>(kUdi, "NOTE_NO", key);
    });
    // The last argument forbids inserting, so a key of 0 returns false here instead of opening an
    // empty value window.
    RegisterRecordOpener(RecordForm::Npa, [](double key) {
        return OpenNoteEditor<TNpaForm>(kUdi, "NOTE_NO", key, false);
    });
    // This opener takes a course number, not the key of a record. It shows no window, and its
    // false also covers a course with nothing to transfer or one already transferred.
    RegisterRecordOpener(RecordForm::CourseTextTransfer,
                         [](double ordNo) { return TransferCourseText(ordNo) != 0; });
    RegisterRecordOpener(RecordForm::Lab, [](double key) {
        return OpenNoteEditor<TLabForm>(kUdiLab, "LAB_NO", key);
    });
    // The bills register deletes an entry as the card does.
    InstallCardEntryDelete([](double noteNo) { DeleteNote(noteNo); });
}
