// The objects dictionary: the lazy tree, its commands and where media files are looked for.

#include "catalogue/objects/ObjSel.h"
#include "DiasFixture.h"
#include "core/lib/Messages.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>

namespace {

// Records what the dialogs hand to the player.
class TFakePlayer : public IObjMediaPlayer
{
public:
    // The widget belongs to its Qt parent, and the log is only borrowed, so the list behind it
    // must outlive the player.
    explicit TFakePlayer(QStringList* log, QWidget* parent)
        : FLog(log), FWidget(new QWidget(parent))
    {}
    QWidget* Widget() override { return FWidget; }
    // Logs the bare file name, which keeps the temporary folder out of the log, and reports
    // success without touching the file.
    bool Open(const QString& file) override
    {
        *FLog << QStringLiteral("open ") + QFileInfo(file).fileName();
        return true;
    }
    void Play() override { *FLog << QStringLiteral("play"); }
    void Stop() override {}
    void Clear() override {}

private:
    QStringList* FLog;
    QWidget* FWidget;
};

// Checks the objects dictionary at three levels: the child lists read from the table, the tree
// form with its add and delete commands, and the picker. SetUp stores four rows that the tests
// count on: the system object 0, a jaw with one tooth below it, and a face without children. It
// also replaces the media player factory, which TearDown puts back.
class ObjSelTest : public TDiasTest
{
protected:
    void SetUp() override
    {
        TDiasTest::SetUp();
        if (HasFatalFailure())
            return;
        AddObjMessages();
        // The setter returns the former factory, which is kept for TearDown. The lambda holds this
        // fixture's address, so it must not stay registered after the test.
        FPrev = SetObjMediaFactory(
            [this](QWidget* parent) { return std::make_unique<TFakePlayer>(&Played, parent); });
        // The system object is its own parent, so it appears in the top level list beside the
        // objects whose parent is 0.
        Exec(
            "insert into OBJECTS (OBJ_NO, OBJ_OBJ_NO, OBJ_CODE, OBJ_NAME) values (0, 0, '=', '=')");
        Jaw = AddObj(0, QStringLiteral("В"), QStringLiteral("Верхняя челюсть"));
        Tooth = AddObj(Jaw, QStringLiteral("11"), QStringLiteral("Зуб 11"));
        Leaf = AddObj(0, QStringLiteral("Л"), QStringLiteral("Лицо"));
    }
    void TearDown() override
    {
        // Restored before the base fixture is taken down, while everything the factory refers to
        // still exists.
        SetObjMediaFactory(FPrev);
        TDiasTest::TearDown();
    }

    // Adds "+" to a node that reports children, so one string comparison covers both the name and
    // the expand mark.
    static QStringList Names(const QList<TObjNode>& nodes)
    {
        QStringList out;
        for (const TObjNode& n : nodes)
            out << n.Name + (n.HasChildren ? QStringLiteral("+") : QString());
        return out;
    }

    qint64 Jaw = 0, Tooth = 0, Leaf = 0;
    QStringList Played;

private:
    TObjMediaFactory FPrev;
};

TEST_P(ObjSelTest, LevelsListTheSystemObjectAndExpandByExistingRows)
{
    // The system row has no "+" although its number is the parent of the top level; the jaw has
    // one because of the tooth.
    EXPECT_EQ(Names(ObjChildren(*Db(), 0)), (QStringList{"=", "Верхняя челюсть+", "Лицо"}));
    // The stored counter says nothing: the rows decide.
    Exec("update OBJECTS set OBJ_CHILDS = 5 where OBJ_NO = :L", {{QStringLiteral("L"), Leaf}});
    // The counter now says 5, yet the name comes back without "+", because no row has this object
    // as its parent.
    EXPECT_EQ(Names(ObjChildren(*Db(), 0)).last(), QStringLiteral("Лицо"));
    EXPECT_EQ(Names(ObjChildren(*Db(), Jaw)), QStringList{"Зуб 11"});
}

TEST_P(ObjSelTest, SubObjectUnderALeafIsListedAndExpandsAfterReopening)
{
    // Queued first, because AddObject opens the editor and returns only when it is finished.
    Runner.Queue([](QDialog* d) {
        auto* f = qobject_cast<TObjForm*>(d);
        f->NameE->setText(QStringLiteral("Нос"));
        f->NameE->textEdited(f->NameE->text());
        f->OKBtn->click();
        return 2;
    });
    {
        // The first form lives in its own block, so the second one starts from the stored rows and
        // not from a tree already filled.
        TObjSelForm form(*Db());
        form.LoadTop();
        form.SelectObject(Leaf);
        form.AddObject(true);
        QTreeWidgetItem* leaf = form.FindItem(Leaf);
        ASSERT_NE(leaf, nullptr);
        ASSERT_EQ(leaf->childCount(), 1);
        EXPECT_EQ(leaf->child(0)->text(0), QStringLiteral("Нос"));
        EXPECT_EQ(form.Selected().Parent, Leaf);
    }
    TObjSelForm again(*Db());
    again.LoadTop();
    QTreeWidgetItem* leaf = again.FindItem(Leaf);
    ASSERT_NE(leaf, nullptr);
    // Children are loaded when a node is opened, so the node is expanded before its child is read.
    leaf->setExpanded(true);
    ASSERT_EQ(leaf->childCount(), 1);
    EXPECT_EQ(leaf->child(0)->text(0), QStringLiteral("Нос"));
}

TEST_P(ObjSelTest, DeleteGuards)
{
    TObjSelForm form(*Db());
    form.LoadTop();
    form.SelectObject(Jaw);
    form.DeleteObject(); // has a child
    Exec("insert into ORDDIA (ODI_NO, ODI_OBJ_NO) values (1, :O)", {{QStringLiteral("O"), Leaf}});
    form.SelectObject(Leaf);
    form.DeleteObject(); // used by a course diagnosis
    // The two refusals come in the order of the attempts: 1279 for the object with a child, 1274
    // for the one in use. All four rows are still there.
    EXPECT_EQ(Dialogs_.ShownTexts(), (QStringList{GetMes(1279), GetMes(1274)}));
    EXPECT_EQ(Count("select COUNT(*) from OBJECTS"), 4);

    Exec("delete from ORDDIA");
    // Forgets the two messages and queues the Yes that the deletion now asks for. The face is
    // still selected and no longer in use, so three rows remain.
    Dialogs_.Clear();
    Dialogs_.QueueAnswer(QMessageBox::Yes);
    form.DeleteObject();
    EXPECT_EQ(form.FindItem(Leaf), nullptr);
    EXPECT_EQ(Count("select COUNT(*) from OBJECTS"), 3);
}

TEST_P(ObjSelTest, DuplicateNameAsksAndYesStores)
{
    // Despite its name this adds a new object at the top level on each call, with the name "Лицо"
    // that SetUp has already used. The answer is queued before EditObj, as the question comes up
    // during the click on OK.
    const auto rename = [this](QMessageBox::StandardButton answer) {
        Dialogs_.QueueAnswer(answer);
        Runner.Queue([](QDialog* d) {
            auto* f = qobject_cast<TObjForm*>(d);
            f->NameE->setText(QStringLiteral("Лицо"));
            f->NameE->textEdited(f->NameE->text());
            f->OKBtn->click();
            return 0; // Cancel keeps it open: the runner then closes it as "stay"
        });
        TObjNode node;
        node.Parent = 0;
        return EditObj(*Db(), nullptr, node);
    };
    EXPECT_FALSE(rename(QMessageBox::Cancel));
    EXPECT_FALSE(rename(QMessageBox::No));
    EXPECT_TRUE(rename(QMessageBox::Yes));
    // One row from SetUp and one from the Yes round; Cancel and No stored nothing.
    EXPECT_EQ(Count("select COUNT(*) from OBJECTS where OBJ_NAME = 'Лицо'"), 2);
}

TEST_P(ObjSelTest, PickerReturnsTheChosenObjectOrKeepsTheValue)
{
    Runner.Queue([this](QDialog* d) {
        auto* f = qobject_cast<TObjSelForm*>(d);
        f->SelectObject(Jaw);
        // The tooth is not in the tree until its parent is opened, so the jaw is expanded before
        // the tooth is selected.
        f->Tree->currentItem()->setExpanded(true);
        f->SelectObject(Tooth);
        f->OKBtn->click();
        return 2;
    });
    qint64 key = 0;
    QString name;
    ASSERT_TRUE(PickObject(*Db(), nullptr, key, name));
    EXPECT_EQ(key, Tooth);
    EXPECT_EQ(name, QStringLiteral("Зуб 11"));
    // Answers the picker with 2 and does nothing in it, so the key from the first round must
    // survive.
    Runner.QueueResult(2);
    EXPECT_FALSE(PickObject(*Db(), nullptr, key, name));
    EXPECT_EQ(key, Tooth);
}

TEST(ObjMediaPathTest, OnlyLocalFilesInsideTheGraphicsFolder)
{
    QTemporaryDir root;
    const QString graphics = root.filePath(QStringLiteral("graphics"));
    QDir().mkpath(graphics + QStringLiteral("/sub"));
    // Empty files are enough, as only the place and existence of a file matter. The third one
    // exists but lies outside the graphics folder, so its refusal is due to its place.
    for (const QString& f :
         {graphics + QStringLiteral("/tooth.avi"), graphics + QStringLiteral("/sub/jaw.bmp"),
          root.filePath(QStringLiteral("secret.avi"))}) {
        QFile file(f);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    struct TCase
    {
        QString Name;
        QString Expected;
    };
    const QList<TCase> cases{
        {QStringLiteral("tooth.avi"), graphics + QStringLiteral("/tooth.avi")},
        {graphics + QStringLiteral("/sub/jaw.bmp"), graphics + QStringLiteral("/sub/jaw.bmp")},
        {QString(), QString()},
        {QStringLiteral("missing.avi"), QString()},
        {root.filePath(QStringLiteral("secret.avi")), QString()},
        {graphics + QStringLiteral("/../secret.avi"), QString()},
        {QStringLiteral("http://example.invalid/a.avi"), QString()},
        {QStringLiteral("file://") + graphics + QStringLiteral("/tooth.avi"), QString()},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(ObjMediaPath(c.Name, graphics), c.Expected) << c.Name.toStdString();
}

} // namespace

KV_INSTANTIATE_ENGINES(ObjSelTest);
