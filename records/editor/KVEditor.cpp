/*
 * Keeps a single RTF editor window above the program and links it to the rest of the program
 * through callbacks. A document enters through OpenFile or NewDocument, which ask about unsaved
 * text first, replace the text and then set the read-only state, the name and the modified flag;
 * the save methods clear that flag after a successful write, and ShowState redraws the status
 * line. The placeholders are filled by the library directly in the text edit, started by a button,
 * a record step or the registered hooks. The box AutoTempBtn is the state shared with those hooks:
 * showing the window ticks it, closing the window clears it.
 */
#include "records/editor/KVEditor.h"

#include "clients/staff/StaffData.h"
#include "clients/staff/StaffWindow.h"
#include "core/lib/BaseLib.h"
#include "core/lib/EditorFill.h"
#include "core/lib/LibData.h"
#include "core/report/PrintLib.h"
#include "core/rtf/RtfCodec.h"
#include "core/shell/FormsRegistry.h"
#include "core/shell/MainState.h"
#include "core/shell/PreData.h"
#include "core/ui/Dialogs.h"
#include "core/ui/DialogsParent.h"
#include "core/ui/ModalRunner.h"
#include "core/ui/RichEditor.h"
#include "records/editor/IndentRuler.h"
#include "records/pickers/TemplatePickers.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPointer>
#include <QScreen>
#include <QStatusBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

// Besides appearing in the title, this text marks a document that has no file yet: Save compares
// FFileName with it and turns to SaveAs, and OpenFile refuses it as a path.
const QString TKVEditorForm::Untitled = QStringLiteral("Новый без имени");

namespace {

// The QPointer turns null by itself when the window is destroyed, for example along with the main
// window that owns it. The next ShowKVEditor then builds a new editor instead of using a dangling
// pointer.
QPointer<TKVEditorForm>& Instance()
{
    static QPointer<TKVEditorForm> instance;
    return instance;
}

// Null when no top-level widget has this object name; the editor is then created without a parent
// and lives as a window on its own.
QWidget* MainWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("MainForm"))
            return w;
    return nullptr;
}

} // namespace

// Qt::Window makes this a separate window even with a parent, which still owns and destroys it.
// The order of building matters: the toolbar and the menu connect to Editor and AutoTempBtn, and
// the closing calls of SetFileName and ShowState need Editor, PosP and ModP.
TKVEditorForm::TKVEditorForm(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("KVEditorForm"));
    setAcceptDrops(true);
    Editor = new TRichEditor(this);
    // PreDM() may be null, and the file folder is then left empty. The open and save dialogs below
    // make the same test.
    Editor->SetFileFolder(PreDM() ? PreDM()->TemplatesDir : QString());
    auto* bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("KVToolBar"));
    bar->setIconSize(QSize(16, 16));
    // Adds one toolbar button. The object name matters beyond styling: SetReadOnly finds the
    // buttons it disables by it. An empty hint leaves Qt's default, a tooltip made from the text,
    // and an empty key sets no shortcut. `this` is the context of the connection, so the
    // connection ends with the form.
    auto command = [this, bar](const char* name, const QString& text, const QString& hint,
                               const char* icon, const QKeySequence& key, auto run) {
        QAction* a = bar->addAction(QIcon::fromTheme(QString::fromLatin1(icon)), text);
        a->setObjectName(QString::fromLatin1(name));
        // The button reads as the command is named, its "..." included (a tool button would
        // drop it).
        a->setIconText(text);
        if (!hint.isEmpty())
            a->setToolTip(hint);
        if (!key.isEmpty()) {
            a->setShortcut(key);
            a->setShortcutContext(Qt::WindowShortcut);
        }
        connect(a, &QAction::triggered, this, run);
        return a;
    };
    // Shared by the button and the menu item. The guard lasts as long as the call, so what
    // printing shows comes over this window, which stays on top. FFileName is read at the click,
    // so a document saved under a new name prints under that one.
    const auto print = [this] {
        const TDialogsOver over(this);
        PrintRichEdit(Editor->Editor(), FFileName);
    };
    // The buttons; the keys belong to the menu's commands, which do the same.
    command("OpenBtn", QStringLiteral("Открыть шаблон из файла..."),
            QStringLiteral("Открыть файл С ЗАПОЛНЕНИЕМ шаблонных полей"), "document-open", {},
            [this] { OpenFileClick(); });
    command("SaveBtn", QStringLiteral("Сохранить..."), QString(), "document-save", {},
            [this] { Save(); });
    command("SaveAsBtn", QStringLiteral("Сохранить как..."),
            QStringLiteral("Сохранить файл под другим именем"), "document-save-as", {},
            [this] { SaveAs(); });
    command("PrintBtn", QStringLiteral("Печать..."), QString(), "document-print", {}, print);
    bar->addSeparator();
    command("FieldBtn", QStringLiteral("Вставить поле..."),
            QStringLiteral("Вставить шаблонное поле"), "insert-text", {},
            [this] { InsertField(); });
    command("LoadBtn", QStringLiteral("Заполнить поля..."),
            QStringLiteral("Заполнить шаблонные поля значениями из базы данных"), "view-refresh",
            {}, [this] { LoadBtnClick(); });
    QAction* fromBase =
        command("DbOpenBtn", QStringLiteral("Открыть шаблон из базы..."),
                QStringLiteral("Открыть шаблон из базы данных"), "folder-remote", {}, [] {});
    fromBase->setEnabled(false);
    command("PriorBtn", QStringLiteral("Перейти к предыдущей записи"), QString(), "go-previous", {},
            [this] { StepRecord(-1); });
    command("NextBtn", QStringLiteral("Перейти к следующей записи"), QString(), "go-next", {},
            [this] { StepRecord(1); });
    AutoTempBtn = new QCheckBox(QStringLiteral("Заполнять шаблонные поля "), this);
    AutoTempBtn->setObjectName(QStringLiteral("AutoTempBtn"));
    bar->addWidget(AutoTempBtn);
    bar->addWidget(new QLabel(QStringLiteral("автоматически"), this));

    // The menu: the document's commands with their keys, the editing commands of the editor, the
    // font, and the filling mode the refusal of an untitled document points to.
    auto* menu = new QMenuBar(this);
    menu->setObjectName(QStringLiteral("KVMenu"));
    // The menu's counterpart of `command`, and the place where the keys are set. Giving the same
    // key to the toolbar button as well would make it ambiguous within the window, and Qt would
    // then trigger neither action.
    auto item = [this](QMenu* into, const char* name, const QString& text, const QKeySequence& key,
                       auto run) {
        QAction* a = into->addAction(text);
        a->setObjectName(QString::fromLatin1(name));
        if (!key.isEmpty()) {
            a->setShortcut(key);
            a->setShortcutContext(Qt::WindowShortcut);
        }
        connect(a, &QAction::triggered, this, run);
        return a;
    };
    QMenu* file = menu->addMenu(QStringLiteral("&Файл"));
    item(file, "NewItem", QStringLiteral("&Новый"), QKeySequence(QStringLiteral("Ctrl+N")),
         [this] { NewDocument(); });
    item(file, "OpenItem", QStringLiteral("&Открыть файл..."),
         QKeySequence(QStringLiteral("Ctrl+O")), [this] { OpenFileClick(); });
    item(file, "SaveItem", QStringLiteral("&Сохранить"), QKeySequence(QStringLiteral("Ctrl+S")),
         [this] { Save(); });
    item(file, "SaveAsMenuItem", QStringLiteral("Сохранить &как..."), {}, [this] { SaveAs(); });
    item(file, "PrintItem", QStringLiteral("&Печать"), QKeySequence(QStringLiteral("Ctrl+P")),
         print);
    file->addSeparator();
    // "Выход" closes without a question: the window is only hidden and keeps its document, and
    // what would replace an unsaved one (new, open) asks first.
    item(file, "ExitItem", QStringLiteral("&Выход"), QKeySequence(QStringLiteral("Alt+X")),
         [this] { close(); });
    QMenu* editMenu = menu->addMenu(QStringLiteral("&Правка"));
    // Pairs of a command name in TRichEditor and the caption it gets here. The menu takes the
    // editor's own actions rather than copies, so handler, shortcut and enabled state stay one,
    // and the new caption shows wherever the action is used. Each name has to be known to the
    // editor, since the result of Command is used at once.
    const std::pair<const char*, const char*> editing[] = {
        {"UndoItem", "&Отменить"},  {"CutItem", "&Вырезать"},           {"CopyItem", "&Копировать"},
        {"PasteItem", "Вст&авить"}, {"SelectAllItem", "В&ыделить все"}, {"FindItem", "&Найти..."}};
    for (const auto& [name, text] : editing) {
        QAction* a = Editor->Command(QString::fromLatin1(name));
        a->setText(QString::fromUtf8(text));
        editMenu->addAction(a);
    }
    Editor->Command(QStringLiteral("UndoItem"))
        ->setShortcut(QKeySequence(QStringLiteral("Ctrl+Z")));
    Editor->Command(QStringLiteral("SelectAllItem"))
        ->setShortcut(QKeySequence(QStringLiteral("Ctrl+A")));
    QMenu* format = menu->addMenu(QStringLiteral("Фор&мат"));
    QAction* font = Editor->Command(QStringLiteral("FontBtn"));
    font->setText(QStringLiteral("&Шрифт..."));
    format->addAction(font);
    QMenu* mode = menu->addMenu(QStringLiteral("&Режим"));
    QAction* autoFill = mode->addAction(QStringLiteral("Автоматическое заполнение шаблонных полей "
                                                       "данными"));
    autoFill->setObjectName(QStringLiteral("AutoFillItem"));
    autoFill->setCheckable(true);
    // The menu item and the box mirror each other without looping: toggled is emitted on a real
    // change only. Ticking the item ticks the box, whose signal then finds the item already ticked
    // and stops there.
    connect(autoFill, &QAction::toggled, AutoTempBtn, &QCheckBox::setChecked);
    connect(AutoTempBtn, &QCheckBox::toggled, autoFill, &QAction::setChecked);
    // The style buttons in this editor's words.
    const std::pair<const char*, const char*> styles[] = {{"BoldBtn", "Полужирный"},
                                                          {"ItalicBtn", "Курсив"},
                                                          {"UnderlineBtn", "Подчеркнутый"},
                                                          {"LeftBtn", "По левому краю"},
                                                          {"CenterBtn", "По центру"},
                                                          {"RightBtn", "По правому краю"},
                                                          {"BulletBtn", "Маркированный список"}};
    for (const auto& [name, text] : styles)
        Editor->Command(QString::fromLatin1(name))->setText(QString::fromUtf8(text));

    auto* status = new QStatusBar(this);
    PosP = new QLabel(this);
    PosP->setObjectName(QStringLiteral("PosP"));
    ModP = new QLabel(this);
    ModP->setObjectName(QStringLiteral("ModP"));
    status->addWidget(PosP);
    status->addWidget(ModP, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    // A plain QWidget has no menu bar slot of its own, so the layout places the bar above the
    // other rows.
    layout->setMenuBar(menu);
    layout->addWidget(bar);
    // The text edit must exist by now: the ruler reads the caret's paragraph in its constructor
    // and follows the edit's cursor signal from then on.
    Ruler = new TIndentRuler(Editor->Editor(), this);
    layout->addWidget(Ruler);
    layout->addWidget(Editor, 1);
    layout->addWidget(status);

    QTextEdit* edit = Editor->Editor();
    edit->setAcceptDrops(false); // files dropped on the editor open through the window
    connect(edit, &QTextEdit::cursorPositionChanged, this, &TKVEditorForm::ShowState);
    // This catches changes of the flag that come without a caret move, such as the clearing after
    // a save. The connection belongs to this document object; giving the edit another document
    // would leave ModP without updates.
    connect(edit->document(), &QTextDocument::modificationChanged, this, &TKVEditorForm::ShowState);
    OpenChooser = [this](bool& readOnly) {
        // Qt's own dialog, which can carry the box.
        QFileDialog dialog(this, QStringLiteral("Открыть файл"),
                           PreDM() ? PreDM()->TemplatesDir : QString(),
                           QStringLiteral("Rich Text Files (*.rtf *.RTF);;Text Files (*.txt "
                                          "*.TXT);;Все файлы (*)"));
        // A native dialog offers no widget layout to which the box could be added.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setFileMode(QFileDialog::ExistingFile);
        auto* box = new QCheckBox(QStringLiteral("Только для чтения"), &dialog);
        box->setObjectName(QStringLiteral("ReadOnlyCB"));
        // The box goes into a new row below the existing ones: grid->rowCount() is the index of
        // the first free row, and the box spans all columns.
        if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout()))
            grid->addWidget(box, grid->rowCount(), 0, 1, grid->columnCount());
        // Set before the dialog runs, so that a cancelled choice gives back false together with
        // the empty name.
        readOnly = false;
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return QString();
        readOnly = box->isChecked();
        return dialog.selectedFiles().constFirst();
    };
    // Puts the untitled mark into FFileName, so that the first Save of a fresh window asks for a
    // name.
    SetFileName(Untitled);
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int screenHeight = screen ? screen->availableGeometry().height() : 768;
    // A low screen gets a height of at most 750 pixels, a higher one four fifths of its available
    // height. With 720 pixels available the window takes 720, with 768 it takes 750, and with 1040
    // it takes 1040 * 8 / 10 = 832. Without a screen the assumed 768 also gives 750.
    resize(900, screenHeight <= 768 ? std::min(750, screenHeight) : screenHeight * 8 / 10);
    ShowState();
}

TKVEditorForm::~TKVEditorForm() = default;

// The form keeps no copy of the flag. It belongs to the document, which sets it on edits, and the
// methods that load or write a file clear it at their end.
bool TKVEditorForm::Modified() const
{
    return Editor->Editor()->document()->isModified();
}

// Keeps the three places that carry the name in step. The title shows the name without its folder,
// so "/docs/a.rtf" appears as "a.rtf - " and the program's title, while the print title gets the
// full path. The untitled mark has no folder part and passes unchanged.
void TKVEditorForm::SetFileName(const QString& fileName)
{
    FFileName = fileName;
    setWindowTitle(QFileInfo(fileName).fileName() + QStringLiteral(" - ") + AppTitle);
    Editor->SetPrintTitle(fileName);
}

// Qt counts blocks and positions from 0 and the user sees them from 1, so a caret at the very
// start reads 1 and 1. A block is a paragraph: a long one wrapped over several screen lines still
// counts as one. The width of 3 pads short numbers with spaces, which keeps the label from
// jumping.
void TKVEditorForm::ShowState()
{
    const QTextCursor c = Editor->Editor()->textCursor();
    PosP->setText(QStringLiteral("Строка: %1   Поз: %2")
                      .arg(c.blockNumber() + 1, 3)
                      .arg(c.positionInBlock() + 1, 3));
    ModP->setText(Modified() ? QStringLiteral("Текст изменен") : QString());
}

// True means the text may be replaced: it is unchanged, or the user answered Yes. Any other answer
// keeps it, and No is passed as the default button.
bool TKVEditorForm::ConfirmDiscard()
{
    if (!Modified())
        return true;
    const TDialogsOver over(this);
    return Dialogs().Question(QStringLiteral("Текст документа изменен и не сохранен. Отказаться от "
                                             "изменений?"),
                              QMessageBox::Yes | QMessageBox::No,
                              QMessageBox::No) == QMessageBox::Yes;
}

// Returns false with everything untouched when the user wants to keep the text. SetReadOnly(false)
// is needed because the former document may have been opened for reading. The modified flag is
// cleared after the text is replaced, so that the replacement itself does not count as a change.
bool TKVEditorForm::NewDocument()
{
    if (!ConfirmDiscard())
        return false;
    Editor->SetBlob({});
    SetReadOnly(false);
    SetFileName(Untitled);
    Editor->Editor()->document()->setModified(false);
    ShowState();
    return true;
}

// An empty name means the dialog was cancelled, and the current document stays as it is. Unsaved
// text is asked about after the choice, inside OpenFile.
bool TKVEditorForm::OpenFileClick()
{
    bool readOnly = false;
    const QString name = OpenChooser(readOnly);
    return !name.isEmpty() && OpenFile(name, readOnly);
}

// The checks come before the question about unsaved text, so that nobody is asked to give up
// changes for a file these checks refuse. Each refusal shows its own message, and callers need
// only the result.
bool TKVEditorForm::OpenFile(const QString& fileName, bool readOnly)
{
    // Its messages show over the editor, which stays on top.
    const TDialogsOver over(this);
    if (fileName == Untitled) {
        ShowMessage(QStringLiteral(
            "<Новый без имени> не является шаблоном. Чтобы работать с шаблоном, откройте его из "
            "шаблонного файла. Для включения/отключения автоматического заполнения полей "
            "используйте опцию <Режим -> Автоматическое заполнение шаблонных полей данными>"));
        return false;
    }
    // The editor takes RTF and plain text; other files open in their own programs.
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        ShowError(QStringLiteral("Не могу открыть файл ") + fileName);
        return false;
    }
    // The head decides the format. RTF is recognised by content whatever the suffix, plain text by
    // the suffix TXT and the absence of a zero byte in these 4096 bytes. So RTF stored as "a.doc"
    // opens, an empty "a.txt" opens too, and a "b.txt" with a zero byte near its start is refused
    // unless it looks like RTF.
    const QByteArray head = file.read(4096);
    file.close();
    const QString suffix = QFileInfo(fileName).suffix().toUpper();
    const bool text = suffix == QLatin1String("TXT") && !head.contains('\0');
    if (!LooksLikeRtf(head) && !text) {
        ShowWarning(QStringLiteral("Редактор открывает только файлы RTF и текстовые файлы: ") +
                    fileName);
        return false;
    }
    if (!ConfirmDiscard())
        return false;
    // A failed load returns before the name and the read-only state change, so the window does not
    // claim to hold a file it could not load.
    if (!Editor->LoadRtfFile(fileName))
        return false;
    SetReadOnly(readOnly);
    SetFileName(fileName);
    Editor->Editor()->setFocus();
    Editor->Editor()->document()->setModified(false);
    ShowState();
    return true;
}

// Runs whatever the state of AutoTempBtn, since the fill hook tests the box before calling.
// Without the library module nothing is filled and the status line alone is redrawn.
void TKVEditorForm::LoadBtnClick()
{
    if (TLibDM* lib = LibDM())
        lib->FillRETemplate(Editor->Editor());
    ShowState();
}

void TKVEditorForm::SetReadOnly(bool readOnly)
{
    // The filling of the placeholders still works on a document opened for reading: what it
    // changes can be printed, never written.
    FReadOnly = readOnly;
    Editor->SetReadOnly(readOnly);
    // The toolbar buttons are found by the object names given in the constructor. The menu's own
    // save items stay enabled, which is why Save and SaveAs test FReadOnly themselves.
    for (const char* name : {"SaveBtn", "SaveAsBtn", "FieldBtn"})
        if (QAction* a = findChild<QAction*>(QString::fromLatin1(name)))
            a->setEnabled(!readOnly);
    if (QAction* a = Editor->Command(QStringLiteral("SaveAsItem")))
        a->setEnabled(!readOnly);
}

// True when the text has been written, here or through SaveAs. A failed write leaves the modified
// flag as it was, so ConfirmDiscard still protects unsaved text.
bool TKVEditorForm::Save()
{
    if (FReadOnly)
        return false;
    if (FFileName == Untitled)
        return SaveAs();
    if (!Editor->SaveRtfFile(FFileName))
        return false;
    Editor->Editor()->document()->setModified(false);
    ShowState();
    return true;
}

// The name changes after a successful write and not before: a cancelled dialog, a refused
// overwrite or a failed write leaves the document under its former name with its flag unchanged.
bool TKVEditorForm::SaveAs()
{
    if (FReadOnly)
        return false;
    const TDialogsOver over(this);
    const QString name = Dialogs().SaveFileNameAskedByCaller(
        QStringLiteral("Сохранить как"), PreDM() ? PreDM()->TemplatesDir : QString(),
        QStringLiteral("Rich Text Files (*.RTF);;Text Files (*.TXT)"));
    if (name.isEmpty())
        return false;
    // The question about an existing file is asked here. Yes alone goes on; No, Cancel or a closed
    // message box returns without writing.
    if (QFileInfo::exists(name) &&
        Dialogs().Question(QStringLiteral("Файл %1 уже существует. Переписать ?").arg(name),
                           QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                           QMessageBox::No) != QMessageBox::Yes)
        return false;
    if (!Editor->SaveRtfFile(name))
        return false;
    SetFileName(name);
    Editor->Editor()->document()->setModified(false);
    ShowState();
    return true;
}

// LastGroup carries the group shown in the picker from one call to the next, after a cancelled
// choice too. The field goes in at the caret and replaces the selected text, if there is any.
void TKVEditorForm::InsertField()
{
    if (FReadOnly)
        return;
    TTmgSelForm form(this);
    form.InitialGroup = LastGroup;
    if (ShowModal(&form) == QDialog::Accepted && !form.PickedField.isEmpty())
        Editor->Editor()->textCursor().insertText(form.PickedField);
    LastGroup = form.CurrentGroup;
}

// The edit block turns the whole addition into one undo step. The cursor is a separate one on the
// document, so the place where the user's caret stands does not matter.
void TKVEditorForm::AppendLines(const QStringList& lines)
{
    QTextCursor c(Editor->Editor()->document());
    c.movePosition(QTextCursor::End);
    c.beginEditBlock();
    for (const QString& line : lines) {
        // In an empty document the first line goes into the one paragraph that is already there;
        // after that each line opens its own. Lines A and B in an empty document give two
        // paragraphs, without an empty one on top. The position test covers a text that ends in an
        // empty paragraph: the block is empty there, but the position is above 0, so a new
        // paragraph is still opened.
        if (!c.block().text().isEmpty() || c.position() > 0)
            c.insertBlock();
        c.insertText(line);
    }
    c.endEditBlock();
}

// The code of the active form picks the stepper to call, such as the one RegisterKVEditor sets for
// the staff list. The placeholders are filled again when the step reports success; otherwise the
// text stays.
void TKVEditorForm::StepRecord(int delta)
{
    if (StepActiveRecord(MainState().ActiveFormCode, delta))
        LoadBtnClick();
}

void TKVEditorForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    ShowState();
    // The program's first argument opens once, at the first showing: later showings keep the
    // text the user works on.
    if (!FCommandLineOpened) {
        // Set before the file opens, because OpenFile can show messages, and another show event
        // arriving meanwhile must not start the opening a second time.
        FCommandLineOpened = true;
        const QStringList args = QCoreApplication::arguments();
        if (args.size() > 1 && QFileInfo(args[1]).isFile() && QFileInfo(args[1]).isReadable())
            OpenFile(args[1]);
    }
    // Every show event ticks the box, even if the user had cleared it earlier; the menu item
    // follows through the toggled signal.
    AutoTempBtn->setChecked(true);
}

void TKVEditorForm::closeEvent(QCloseEvent* event)
{
    // Hidden, not freed: the lists stop filling.
    AutoTempBtn->setChecked(false);
    QWidget::closeEvent(event);
}

// A drag with any link is accepted here, one to a web page included; dropEvent then picks out the
// local files.
void TKVEditorForm::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void TKVEditorForm::dropEvent(QDropEvent* event)
{
    // Local files only; the first one opens.
    for (const QUrl& url : event->mimeData()->urls()) {
        if (!url.isLocalFile())
            continue;
        // The result is not needed: OpenFile shows its own refusals, and the drop counts as
        // handled either way. The return keeps a second file from replacing the first one at once.
        OpenFile(url.toLocalFile());
        event->acceptProposedAction();
        return;
    }
}

// True for a hidden editor too. Asking here does not create the window, which ShowKVEditor would
// do.
bool KVEditorExists()
{
    return !Instance().isNull();
}

TKVEditorForm* ShowKVEditor()
{
    if (Instance().isNull()) {
        Instance() = new TKVEditorForm(MainWindow());
        // Closing may only hide this window: its document has to last until the next showing, and
        // the registry is given a pointer to it just below.
        Instance()->setAttribute(Qt::WA_DeleteOnClose, false);
        FormsRegistry().AttachWindow(KVEditorSlot, Instance());
    }
    TKVEditorForm* form = Instance();
    // Showing a minimised window does not bring it back to size, so that one bit is cleared first.
    // The other bits stay, and a maximised window returns maximised.
    form->setWindowState(form->windowState() & ~Qt::WindowMinimized);
    form->show();
    form->raise();
    return form;
}

// On the first use, showing the window may itself open the file named on the command line. The
// file given here comes after that and replaces it when it loads.
void OpenInKVEditor(const QString& fileName)
{
    ShowKVEditor()->OpenFile(fileName);
}

// This stores callbacks and creates no window. The callbacks fetch the editor through ShowKVEditor
// or Instance when they run, so none of them holds a pointer that could outlive it.
void RegisterKVEditor()
{
    RegisterWindowFactory(KVEditorSlot, [](QWidget*) -> QWidget* {
        // The editor is no MDI child: it shows itself on top and the main window only keeps it.
        return ShowKVEditor();
    });
    // A template opened this way is filled once right after loading, whatever the box says, and is
    // not filled when the opening was refused.
    SetDotFileEditor([](const QString& fileName) {
        TKVEditorForm* form = ShowKVEditor();
        if (form->OpenFile(fileName))
            form->LoadBtnClick();
    });
    SetEditorLinesWriter([](const QStringList& lines) { ShowKVEditor()->AppendLines(lines); });
    // The staff list keeps the context as it is; its record buttons step it.
    TDocsForm::CurrentMemberChangedHook() = [] { RefillTemplateEditorKeepingContext(); };
    // The registry may hold the form itself or the MDI subwindow around it, so both are tried.
    // qobject_cast passes null through: with the staff list closed, `form` is null and the stepper
    // answers false.
    RegisterRecordStepper(StaffWindowSlot, [](int delta) {
        QWidget* window = FormsRegistry().Window(StaffWindowSlot);
        auto* sub = qobject_cast<QMdiSubWindow*>(window);
        auto* form = qobject_cast<TDocsForm*>(sub ? sub->widget() : window);
        return form && StepListRecord(form->TabQuery(), delta);
    });
    // The first function tells whether a fill is wanted, the second does it. KVEditorExists must
    // come first in the test, since Instance() may be null, and calling ShowKVEditor there would
    // open the editor merely by asking.
    SetEditorFillHooks({[] {
                            return KVEditorExists() && Instance()->isVisible() &&
                                   Instance()->AutoTempBtn->isChecked();
                        },
                        [] { ShowKVEditor()->LoadBtnClick(); }});
}
