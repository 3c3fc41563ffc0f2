/*
 * Shows the tree of objects, lets the user add, change, delete or choose one, and plays the media
 * file attached to it. The tree is read level by level: an item with children starts with a
 * placeholder child, and expanding it swaps that for the real rows. Moving the current item copies
 * its data into FSelected, on which the edit, delete and pick paths work. Editing happens in a
 * second dialog on a copy of the node, which is stored after OK. A dialog result of 1 means
 * accepted, other values mean cancelled.
 */
#include "catalogue/objects/ObjSel.h"
#include "catalogue/CatalogueSql.h"
#include "catalogue/ListParts.h"

#include "core/db/SharedQueries.h"
#include "core/lib/Messages.h"
#include "core/shell/PreData.h"
#include "core/ui/Dialogs.h"
#include "core/ui/ModalRunner.h"

#include <QAction>
#include <QAudioOutput>
#include <QCheckBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMediaPlayer>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <QVideoWidget>

namespace {

using CatalogueSql::Str;

// Column 0 of an item carries the node: the key under NodeRole, the code at +1, the file name at
// +2 and the parent key at +3. A placeholder has no key at all, so an invalid NodeRole value is
// how the code tells it from a real object, including object 0.
constexpr int NodeRole = Qt::UserRole;
const QString Placeholder = QStringLiteral("New Item");

// Pictures are shown in a label, anything else goes to the media player. The player and its video
// output are made only when a video is first opened: the multimedia back end of some machines
// fails while setting them up, and a dictionary of teeth without videos should not depend on it.
class TQtMediaPlayer : public IObjMediaPlayer
{
public:
    explicit TQtMediaPlayer(QWidget* parent)
    {
        FStack = new QStackedWidget(parent);
        FPicture = new QLabel(FStack);
        FPicture->setAlignment(Qt::AlignCenter);
        FPicture->setAutoFillBackground(true);
        FStack->addWidget(FPicture);
    }
    QWidget* Widget() override { return FStack; }
    // The file's content decides the route: a format known to QImageReader is shown as a picture,
    // the rest goes to the media player. The old media is stopped first, so its sound does not run
    // on behind a new picture.
    bool Open(const QString& file) override
    {
        Stop();
        FIsPicture = !QImageReader::imageFormat(file).isEmpty();
        if (FIsPicture) {
            const QPixmap pix(file);
            if (pix.isNull()) {
                ShowError(Str("Не удалось открыть файл ") + file);
                return false;
            }
            // Scaled once, to the size the stack has now; a later resize does not rescale it. The
            // proportions are kept: a 1000x500 picture in a 240x180 stack becomes 240x120.
            FPicture->setPixmap(pix.scaled(FStack->size(), Qt::KeepAspectRatio));
            FStack->setCurrentWidget(FPicture);
            return true;
        }
        MakePlayer();
        // The source is loaded asynchronously, so true here means the file was handed over. A file
        // that cannot be played is reported later through errorOccurred.
        FPlayer->setSource(QUrl::fromLocalFile(file));
        FStack->setCurrentWidget(FVideo);
        return true;
    }
    void Play() override
    {
        // FPlayer may still exist from an earlier video while a picture is shown, so both
        // conditions are needed.
        if (!FIsPicture && FPlayer)
            FPlayer->play();
    }
    void Stop() override
    {
        if (FPlayer)
            FPlayer->stop();
    }
    // Setting an empty source makes the player let go of the file, but the player itself is kept
    // for the next video.
    void Clear() override
    {
        Stop();
        if (FPlayer)
            FPlayer->setSource(QUrl());
        FPicture->clear();
        FStack->setCurrentWidget(FPicture);
    }

private:
    // Runs its body once, at the first video. The video widget, the player and the audio output
    // are children of FStack, so Qt deletes them together with it.
    void MakePlayer()
    {
        if (FPlayer)
            return;
        FVideo = new QVideoWidget(FStack);
        FStack->addWidget(FVideo);
        FPlayer = new QMediaPlayer(FStack);
        FAudio = new QAudioOutput(FStack);
        FPlayer->setAudioOutput(FAudio);
        FPlayer->setVideoOutput(FVideo);
        QObject::connect(FPlayer, &QMediaPlayer::errorOccurred, FStack,
                         [](QMediaPlayer::Error, const QString& text) { ShowError(text); });
    }
    // Owned by the parent widget passed to the constructor, not by this object, which is why there
    // is no destructor here.
    QStackedWidget* FStack;
    QLabel* FPicture;
    QVideoWidget* FVideo = nullptr;
    QMediaPlayer* FPlayer = nullptr;
    QAudioOutput* FAudio = nullptr;
    bool FIsPicture = false;
};

// A function-local static is built at first use, so it does not depend on the order in which
// globals are initialized. The reference lets SetObjMediaFactory replace the stored value.
TObjMediaFactory& MediaFactory()
{
    static TObjMediaFactory factory;
    return factory;
}

// The factory is consulted when a window is built, so replacing it does not affect windows that
// already have their player.
std::unique_ptr<IObjMediaPlayer> NewPlayer(QWidget* parent)
{
    if (MediaFactory())
        return MediaFactory()(parent);
    return std::make_unique<TQtMediaPlayer>(parent);
}

} // namespace

// Returns the factory that was in force, so a caller can put it back afterwards.
TObjMediaFactory SetObjMediaFactory(TObjMediaFactory factory)
{
    return std::exchange(MediaFactory(), std::move(factory));
}

QString ObjGraphicsDir()
{
    // Empty while there is no PreDM object.
    return PreDM() ? PreDM()->FlexDir : QString();
}

bool LoadObjMedia(IObjMediaPlayer& player, const QString& fileName, bool play)
{
    // Clearing comes before the checks, so an empty or refused name leaves a blank area and not
    // the media of the previously selected object.
    player.Clear();
    if (fileName.trimmed().isEmpty())
        return false;
    const QString path = ObjMediaPath(fileName, ObjGraphicsDir());
    if (path.isEmpty()) {
        ShowWarning(Str("Файл <") + fileName +
                    Str("> не найден в директории для хранения графики (Настройки общие)."));
        return false;
    }
    // Open has already told the user the reason, so no second message is given here.
    if (!player.Open(path))
        return false;
    if (play)
        player.Play();
    return true;
}

// --- the editor
// -----------------------------------------------------------------------------------

TObjForm::TObjForm(TDatabase& db, TObjNode& node, QWidget* parent)
    : QDialog(parent), FDb(db), FNode(node)
{
    // The form keeps a reference to the node, which must therefore outlive it. The fields get
    // copies of its values, and the node is written back in OKBtnClick alone.
    setObjectName(QStringLiteral("ObjForm"));
    setWindowTitle(Str("Объект"));
    auto* form = new QFormLayout;
    CodeE = new QLineEdit(node.Code, this);
    CodeE->setObjectName(QStringLiteral("CodeE"));
    CodeE->setMaxLength(10);
    NameE = new QLineEdit(node.Name, this);
    NameE->setObjectName(QStringLiteral("NameE"));
    NameE->setMaxLength(255);
    // A new object has no key yet, so the field stays empty; the key is drawn when the node is
    // stored.
    IdE = new QLineEdit(node.No != 0 ? QString::number(node.No) : QString(), this);
    IdE->setReadOnly(true);
    ParentE = new QLineEdit(QString::number(node.Parent), this);
    ParentE->setReadOnly(true);
    FileE = new QLineEdit(node.FileName, this);
    FileE->setObjectName(QStringLiteral("FileE"));
    FileE->setMaxLength(128);
    FileBtn = DialogButton(this, "FileBtn", QStringLiteral("..."));
    FileBtn->setToolTip(Str("Загрузить медиа-приложение из файла"));
    auto* file = new QHBoxLayout;
    file->addWidget(FileE, 1);
    file->addWidget(FileBtn);
    form->addRow(Str("Код:"), CodeE);
    form->addRow(Str("Наименование:"), NameE);
    form->addRow(QStringLiteral("ID:"), IdE);
    form->addRow(QStringLiteral("IP:"), ParentE);
    form->addRow(Str("Медиа-приложение:"), file);
    FPlayer = NewPlayer(this);
    FPlayer->Widget()->setMinimumSize(200, 150);
    auto* note = new QLabel(Str("Файл открывается из \nдиректории, указанной\nпараметром: \n"
                                "Настройки общие / \nДиректория для хранения \nграфики"),
                            this);
    auto* media = new QHBoxLayout;
    media->addWidget(FPlayer->Widget(), 1);
    media->addWidget(note);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(media, 1);
    layout->addLayout(OkCancelRow(this, OKBtn, CancelBtn));

    if (node.No != 0 && !node.FileName.isEmpty())
        LoadObjMedia(*FPlayer, node.FileName, true);
    // textEdited fires for typing but not for setText, so filling a field from code does not count
    // as a change. LoadFile has to set FChanged itself for that reason.
    for (QLineEdit* e : {CodeE, NameE, FileE})
        connect(e, &QLineEdit::textEdited, this, [this] { FChanged = true; });
    connect(FileBtn, &QPushButton::clicked, this, &TObjForm::LoadFile);
    connect(OKBtn, &QPushButton::clicked, this, &TObjForm::OKBtnClick);
    // The result 2 closes without storing, since EditObj goes on with 1 alone. Esc gives 0 and is
    // treated the same way.
    connect(CancelBtn, &QPushButton::clicked, this, [this] { done(2); });
    NameE->setFocus();
}

TObjForm::~TObjForm() = default;

void TObjForm::LoadFile()
{
    // The dialog starts in the graphics folder, and the chosen path is cut down to its last part:
    // from "films/tooth.avi" the field gets "tooth.avi". That name is then resolved again like one
    // read from the database.
    const QString file = Dialogs().OpenFileName(Str("Медиа-приложение"), ObjGraphicsDir(),
                                                Str("Видео (*.avi);;Все файлы (*.*)"));
    if (file.isEmpty())
        return;
    // Only the name is kept: the file is looked for in the graphics folder.
    FileE->setText(QFileInfo(file).fileName());
    FChanged = true;
    LoadObjMedia(*FPlayer, FileE->text(), true);
}

// The checks run in a fixed order: an empty name keeps the editor open, an unchanged form closes
// like a cancel, and a duplicate name is put to the user. FNode is written after all of them, so
// every earlier way out leaves it as it was.
void TObjForm::OKBtnClick()
{
    const QString name = NameE->text().trimmed();
    if (name.isEmpty()) {
        ShowWarning(GetMes(1268));
        return;
    }
    // Closing with 2 spares the database a write that would change nothing.
    if (!FChanged) {
        done(2);
        return;
    }
    // The object's own key is excluded, otherwise changing just the code would report its own name
    // as taken.
    if (ObjNameTaken(FDb, name, FNode.No)) {
        const bool insert = FNode.No == 0;
        const QString text =
            insert ? GetMes(1269) + name + GetMes(1270) : GetMes(1271) + name + GetMes(1272);
        // Yes keeps the duplicate name and goes on to store it, No closes the editor without
        // storing, and Cancel returns to the fields so that the name can be changed.
        const auto answer = Dialogs().Question(
            text, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Cancel);
        if (answer == QMessageBox::Cancel)
            return;
        if (answer == QMessageBox::No) {
            done(2);
            return;
        }
    }
    FNode.Code = CodeE->text().trimmed();
    FNode.Name = name;
    FNode.FileName = FileE->text().trimmed();
    done(1);
}

// OK, Cancel and Esc all end here, so playback stops whichever way the editor is closed.
void TObjForm::done(int result)
{
    FPlayer->Stop();
    QDialog::done(result);
}

// The caller's node is replaced after StoreObj has succeeded; on cancel or an exception it keeps
// its values. The exception goes on to the caller, and AddObject and ChangeObject catch it. For an
// insert the node comes back with its new key.
bool EditObj(TDatabase& db, QWidget* parent, TObjNode& node)
{
    // Declared before the form, which holds a reference to it, so it is destroyed after the form.
    TObjNode work = node;
    TObjForm form(db, work, parent);
    if (ShowModal(&form) != 1)
        return false;
    StoreObj(db, work);
    node = work;
    return true;
}

// --- the dictionary
// -------------------------------------------------------------------------------

TObjSelForm::TObjSelForm(TDatabase& db, QWidget* parent) : QDialog(parent), FDb(db)
{
    AddObjMessages();
    setObjectName(QStringLiteral("ObjSelForm"));
    setWindowTitle(Str("Объекты"));
    auto* left = new QWidget(this);
    auto* ll = new QVBoxLayout(left);
    ll->setContentsMargins(0, 0, 0, 0);
    auto* tools = new QHBoxLayout;
    AddBtn = DialogButton(left, "AddBtn", Str("Добавить"));
    AddBtn->setToolTip(Str("Добавить новый объект"));
    AddSubBtn = DialogButton(left, "AddSubBtn", Str("Подобъект"));
    AddSubBtn->setToolTip(Str("Добавить новый подобъект"));
    EditBtn = DialogButton(left, "EditBtn", Str("Изменить"));
    EditBtn->setToolTip(Str("Изменить объект"));
    DelBtn = DialogButton(left, "DelBtn", Str("Удалить"));
    DelBtn->setToolTip(Str("Удалить объект"));
    for (QPushButton* b : {AddBtn, AddSubBtn, EditBtn, DelBtn})
        tools->addWidget(b);
    Tree = new QTreeWidget(left);
    Tree->setObjectName(QStringLiteral("Tree"));
    Tree->setHeaderHidden(true);
    // The actions added to the tree serve as its context menu and its keyboard keys at once.
    Tree->setContextMenuPolicy(Qt::ActionsContextMenu);
    const auto action = [this](const char* text, Qt::Key key, auto slot) {
        auto* a = new QAction(Str(text), Tree);
        a->setShortcut(key);
        // Limits the keys to the time when the tree itself has the focus, so Return or Delete
        // pressed in another control does not edit or delete an object.
        a->setShortcutContext(Qt::WidgetShortcut);
        connect(a, &QAction::triggered, this, slot);
        Tree->addAction(a);
    };
    action("&Добавить", Qt::Key_Insert, [this] { AddObject(false); });
    action("&Изменить", Qt::Key_Return, [this] { ChangeObject(); });
    action("&Удалить", Qt::Key_Delete, [this] { DeleteObject(); });
    ll->addWidget(new QLabel(Str("Объекты"), left));
    ll->addLayout(tools);
    ll->addWidget(Tree, 1);

    auto* right = new QWidget(this);
    auto* rl = new QVBoxLayout(right);
    rl->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QHBoxLayout;
    FileE = new QLineEdit(right);
    FileE->setObjectName(QStringLiteral("FileE"));
    FileE->setReadOnly(true);
    ShowChk = new QCheckBox(Str("Показывать"), right);
    ShowChk->setObjectName(QStringLiteral("ShowChk"));
    bar->addWidget(FileE, 1);
    bar->addWidget(ShowChk);
    FPlayer = NewPlayer(right);
    FPlayer->Widget()->setMinimumSize(240, 180);
    rl->addLayout(bar);
    rl->addWidget(FPlayer->Widget(), 1);

    auto* split = new QSplitter(this);
    split->addWidget(left);
    split->addWidget(right);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(split, 1);
    layout->addLayout(OkCancelRow(this, OKBtn, CancelBtn));

    connect(Tree, &QTreeWidget::itemExpanded, this, &TObjSelForm::Expand);
    connect(Tree, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* item) { SelectItem(item); });
    // Ticking loads the selected object's file again, because unticking has cleared the player and
    // not just paused it.
    connect(ShowChk, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            LoadObjMedia(*FPlayer, FSelected.FileName, true);
        else
            FPlayer->Clear();
    });
    connect(AddBtn, &QPushButton::clicked, this, [this] { AddObject(false); });
    connect(AddSubBtn, &QPushButton::clicked, this, [this] { AddObject(true); });
    connect(EditBtn, &QPushButton::clicked, this, &TObjSelForm::ChangeObject);
    connect(DelBtn, &QPushButton::clicked, this, &TObjSelForm::DeleteObject);
    // Only a leaf is chosen by a double click; on an item with children the same gesture opens or
    // closes the branch.
    connect(Tree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        if (item && item->childCount() == 0 && Tree->currentItem() == item)
            done(1);
    });
    connect(OKBtn, &QPushButton::clicked, this, [this] {
        if (Tree->currentItem())
            done(1);
    });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { done(2); });
    resize(760, 520);
}

TObjSelForm::~TObjSelForm()
{
    FPlayer->Stop();
}

// The pickers call LoadTop before showing, to be able to set a selection. FLoaded keeps the first
// showing from reading again and losing it.
void TObjSelForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!FLoaded)
        LoadTop();
}

void TObjSelForm::LoadTop()
{
    FLoaded = true;
    // With the tree's signals blocked, SelectItem does not run while the rows are being replaced.
    const QSignalBlocker block(Tree);
    Tree->clear();
    try {
        for (const TObjNode& n : ObjChildren(FDb, 0))
            AddItem(nullptr, n);
    } catch (const std::exception& e) {
        ShowError(QString::fromStdString(e.what()));
    }
}

// A negative position, or one past the end, appends. With three children, 3 inserts after the last
// one, while -1 and 4 take the append branch. Without a parent the same rule applies to the top
// level.
QTreeWidgetItem* TObjSelForm::AddItem(QTreeWidgetItem* parent, const TObjNode& n, int at)
{
    auto* item = new QTreeWidgetItem(QStringList{n.Name});
    item->setData(0, NodeRole, QVariant::fromValue(n.No));
    item->setData(0, NodeRole + 1, n.Code);
    item->setData(0, NodeRole + 2, n.FileName);
    item->setData(0, NodeRole + 3, QVariant::fromValue(n.Parent));
    // The placeholder makes the tree draw the expand arrow without reading the children yet.
    if (n.HasChildren)
        item->addChild(new QTreeWidgetItem(QStringList{Placeholder}));
    if (parent) {
        if (at < 0 || at > parent->childCount())
            parent->addChild(item);
        else
            parent->insertChild(at, item);
    } else {
        if (at < 0 || at > Tree->topLevelItemCount())
            Tree->addTopLevelItem(item);
        else
            Tree->insertTopLevelItem(at, item);
    }
    return item;
}

// An item counts as unread when its single child has no key; anything else returns at once. A
// branch with one real child is therefore left alone, and calling this again on a branch already
// read does no harm.
void TObjSelForm::Expand(QTreeWidgetItem* item)
{
    if (!item || item->childCount() != 1 || item->child(0)->data(0, NodeRole).isValid())
        return;
    delete item->takeChild(0);
    try {
        for (const TObjNode& n : ObjChildren(FDb, item->data(0, NodeRole).toLongLong()))
            AddItem(item, n);
    } catch (const std::exception& e) {
        ShowError(QString::fromStdString(e.what()));
    }
}

// Without a usable item FSelected goes back to its defaults. Its No is then 0, which is also the
// key of object "=", so callers must look at the tree's current item to know whether something is
// selected. HasChildren is not filled in here.
void TObjSelForm::SelectItem(QTreeWidgetItem* item)
{
    FPlayer->Stop();
    FSelected = TObjNode();
    if (item && item->data(0, NodeRole).isValid()) {
        FSelected.No = item->data(0, NodeRole).toLongLong();
        FSelected.Name = item->text(0);
        FSelected.Code = item->data(0, NodeRole + 1).toString();
        FSelected.FileName = item->data(0, NodeRole + 2).toString();
        FSelected.Parent = item->data(0, NodeRole + 3).toLongLong();
    }
    FileE->setText(FSelected.FileName);
    FPlayer->Widget()->setEnabled(!FSelected.FileName.isEmpty());
    // The check box is passed as the play flag; the name is resolved and the file opened in either
    // state.
    LoadObjMedia(*FPlayer, FSelected.FileName, ShowChk->isChecked());
}

// Searches the items read so far, so an object in a branch not yet opened gives null. The validity
// test matters for key 0: a placeholder's missing value would also convert to 0.
QTreeWidgetItem* TObjSelForm::FindItem(qint64 objNo) const
{
    for (QTreeWidgetItemIterator it(Tree); *it; ++it)
        if ((*it)->data(0, NodeRole).isValid() && (*it)->data(0, NodeRole).toLongLong() == objNo)
            return *it;
    return nullptr;
}

// An object that is not loaded leaves the selection unchanged. Straight after LoadTop this can
// reach the top level and nothing deeper.
void TObjSelForm::SelectObject(qint64 objNo)
{
    if (QTreeWidgetItem* item = FindItem(objNo))
        Tree->setCurrentItem(item);
}

void TObjSelForm::AddObject(bool sub)
{
    FPlayer->Stop();
    QTreeWidgetItem* current = Tree->currentItem();
    if (!current || !current->data(0, NodeRole).isValid()) {
        ShowMessage(GetMes(1280));
        return;
    }
    TObjNode node;
    // With object 15 under parent 7 selected, a sub-object gets parent 15 and a sibling gets
    // parent 7.
    node.Parent = sub ? FSelected.No : FSelected.Parent;
    try {
        if (!EditObj(FDb, this, node))
            return;
    } catch (const std::exception& e) {
        ShowError(QString::fromStdString(e.what()));
        return;
    }
    QTreeWidgetItem* item = nullptr;
    if (sub) {
        // An unexpanded node reads its children (the new one among them) when it is opened.
        Expand(current);
        item = FindItem(node.No);
        // Reached when the branch was already read or had no children. The new row then goes to
        // the top of the branch.
        if (!item)
            item = AddItem(current, node, 0);
        // This fires Expand again, which returns because the children now carry keys.
        current->setExpanded(true);
    } else {
        QTreeWidgetItem* parent = current->parent();
        // The new sibling goes directly below the current row, not to its place by name; the name
        // order returns when the level is read again.
        const int at =
            parent ? parent->indexOfChild(current) + 1 : Tree->indexOfTopLevelItem(current) + 1;
        item = AddItem(parent, node, at);
    }
    // Making the row current also runs SelectItem, so FSelected now describes the new object.
    Tree->setCurrentItem(item);
}

void TObjSelForm::ChangeObject()
{
    FPlayer->Stop();
    QTreeWidgetItem* current = Tree->currentItem();
    if (!current || !current->data(0, NodeRole).isValid()) {
        ShowMessage(GetMes(1281));
        return;
    }
    TObjNode node = FSelected;
    try {
        if (!EditObj(FDb, this, node))
            return;
    } catch (const std::exception& e) {
        ShowError(QString::fromStdString(e.what()));
        return;
    }
    current->setText(0, node.Name);
    current->setData(0, NodeRole + 1, node.Code);
    current->setData(0, NodeRole + 2, node.FileName);
    // Changing the data of the current item does not fire currentItemChanged, so FSelected, the
    // file field and the player are refreshed by hand.
    SelectItem(current);
}

void TObjSelForm::DeleteObject()
{
    FPlayer->Stop();
    QTreeWidgetItem* current = Tree->currentItem();
    if (!current || !current->data(0, NodeRole).isValid()) {
        ShowMessage(GetMes(1282));
        return;
    }
    const qint64 no = FSelected.No;
    if (no == 0)
        return; // the system object "=" stays
    // References are checked before the question, so the user is not asked to confirm a delete
    // that would be refused.
    try {
        const QString refusal = ObjReferenceMessage(FDb, no);
        if (!refusal.isEmpty()) {
            ShowWarning(refusal);
            return;
        }
        if (Dialogs().Question(GetMes(1273), QMessageBox::Yes | QMessageBox::No, QMessageBox::No) !=
            QMessageBox::Yes)
            return;
        DeleteObj(FDb, no);
    } catch (const std::exception& e) {
        ShowError(QString::fromStdString(e.what()));
        return;
    }
    // Deleting the item takes it and its children out of the tree. It comes after DeleteObj, so a
    // failed delete leaves the row in place.
    delete current;
}

bool PickObject(TDatabase& db, QWidget* parent, qint64& key, QString& name)
{
    TObjSelForm form(db, parent);
    form.LoadTop();
    // Needs the top level loaded first, hence the explicit LoadTop before the dialog is shown.
    form.SelectObject(key);
    if (ShowModal(&form) != 1 || !form.Tree->currentItem())
        return false;
    key = form.Selected().No;
    name = form.Selected().Name;
    return true;
}

TLibPickResult PickLibraryObject(const TLibPickRequest&)
{
    TLibPickResult result;
    TObjSelForm form(RequireMainDatabase());
    form.LoadTop();
    if (ShowModal(&form) != 1 || !form.Tree->currentItem())
        return result;
    const TObjNode chosen = form.Selected();
    // Object 0 can be accepted in the window but is reported as no choice here, unlike in
    // PickObject, which returns it as a normal key. The values are filled in both cases.
    result.Ok = chosen.No != 0;
    result.Values.insert(QStringLiteral("OBJ_NO"), double(chosen.No));
    result.Values.insert(QStringLiteral("OBJ_CODE"), chosen.Code);
    result.Values.insert(QStringLiteral("OBJ_NAME"), chosen.Name);
    return result;
}

QWidget* NewObjectsWindow(QWidget* owner)
{
    auto* form = new TObjSelForm(RequireMainDatabase(), owner);
    // Embedded in the window that the main window shows: its buttons close that window.
    form->setWindowFlags(Qt::Widget);
    // Nothing is selected yet, so the toggle this fires just clears the player. The tree is read
    // at the first showing.
    form->ShowChk->setChecked(true);
    // Whatever the result, OK included, the host is closed with reject; no choice is passed on
    // from this window.
    if (auto* host = qobject_cast<QDialog*>(owner))
        QObject::connect(form, &QDialog::finished, host, &QDialog::reject);
    return form;
}
