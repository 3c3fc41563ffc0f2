#pragma once

// "Объекты": the objects dictionary and picker (a lazily read tree with add, sub-add, edit and
// delete), the object editor "Объект", and the player that shows an object's media file.

#include "catalogue/objects/ObjData.h"
#include "core/lib/LibPickers.h"

#include <QDialog>

#include <functional>
#include <memory>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// Plays or shows a local media file in a widget; the real one uses Qt Multimedia, tests a fake.
class IObjMediaPlayer
{
public:
    virtual ~IObjMediaPlayer() = default;
    virtual QWidget* Widget() = 0;
    // Opens a local file (false, with the reason shown, when it cannot be opened).
    virtual bool Open(const QString& localFile) = 0;
    virtual void Play() = 0;
    virtual void Stop() = 0;
    // Stops and clears the picture area.
    virtual void Clear() = 0;
};
using TObjMediaFactory = std::function<std::unique_ptr<IObjMediaPlayer>(QWidget* parent)>;
// Replaces the player of the objects windows (tests); an empty factory puts the real one back.
TObjMediaFactory SetObjMediaFactory(TObjMediaFactory factory);

// The graphics folder of the general settings ("Директория для хранения графики").
QString ObjGraphicsDir();

// Loads a media name into a player: nothing for an empty name; a name that does not resolve to a
// file inside the graphics folder is refused with a message. Plays when asked.
bool LoadObjMedia(IObjMediaPlayer& player, const QString& fileName, bool play);

class TObjForm : public QDialog
{
    Q_OBJECT
public:
    TObjForm(TDatabase& db, TObjNode& node, QWidget* parent = nullptr);
    ~TObjForm() override;

    QLineEdit* CodeE;
    QLineEdit* NameE;
    QLineEdit* IdE;
    QLineEdit* ParentE;
    QLineEdit* FileE;
    QPushButton* FileBtn;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;
    void OKBtnClick();
    void LoadFile();

protected:
    void done(int result) override;

private:
    TDatabase& FDb;
    TObjNode& FNode;
    std::unique_ptr<IObjMediaPlayer> FPlayer;
    bool FChanged = false;
};

// Insert (node.No == 0, node.Parent set) or edit; true when stored.
bool EditObj(TDatabase& db, QWidget* parent, TObjNode& node);

class TObjSelForm : public QDialog
{
    Q_OBJECT
public:
    explicit TObjSelForm(TDatabase& db, QWidget* parent = nullptr);
    ~TObjSelForm() override;

    // Loads the top level (the first showing does it).
    void LoadTop();
    // The node of the tree item; the selection.
    TObjNode Selected() const { return FSelected; }
    QTreeWidgetItem* FindItem(qint64 objNo) const;
    void SelectObject(qint64 objNo);

    void AddObject(bool sub);
    void ChangeObject();
    void DeleteObject();

    QPushButton* AddBtn;
    QPushButton* AddSubBtn;
    QPushButton* EditBtn;
    QPushButton* DelBtn;
    QTreeWidget* Tree;
    QLineEdit* FileE;
    QCheckBox* ShowChk;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;
    IObjMediaPlayer& Player() { return *FPlayer; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QTreeWidgetItem* AddItem(QTreeWidgetItem* parent, const TObjNode& node, int at = -1);
    void Expand(QTreeWidgetItem* item);
    void SelectItem(QTreeWidgetItem* item);
    TDatabase& FDb;
    std::unique_ptr<IObjMediaPlayer> FPlayer;
    TObjNode FSelected;
    bool FLoaded = false;
};

// The picker: on OK `key` and `name` take the chosen object; cancelled, both keep their values.
bool PickObject(TDatabase& db, QWidget* parent, qint64& key, QString& name);
// Answers the library's object picker (TLibPicker::Obj) with this window: OBJ_NO, OBJ_CODE and
// OBJ_NAME of the chosen object.
TLibPickResult PickLibraryObject(const TLibPickRequest& request);
// The dictionary window of the main window's action ("Показывать" ticked).
QWidget* NewObjectsWindow(QWidget* owner);
