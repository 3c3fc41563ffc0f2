// The stock overview's "Экспорт в текст...": the current list goes through the text export of
// lists, with the dialog in the export folder under the day's name and the closing message.
#include "warehouse/overview/OsfsForm.h"
#include "../StockFixture.h"
#include "core/lib/Lib.h"
#include "core/lib/Paths.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QTableView>
#include <QTemporaryDir>

namespace {

// Scripted answers that keep what each save dialog was opened with.
class TSaveDialogs : public TScriptedDialogs
{
public:
    // Both lists gain one entry per call, so the same index in each describes the same dialog.
    QStringList Captions, Dirs;
    QString SaveFileName(const QString& caption, const QString& dir,
                         const QString& filter) override
    {
        Captions << caption;
        Dirs << dir;
        return TScriptedDialogs::SaveFileName(caption, dir, filter);
    }
};

class OsfsTextExportTest : public TStockTest
{
protected:
    void SetUp() override
    {
        TStockTest::SetUp();
        // A fatal failure in the base SetUp only leaves that function, so it has to be checked
        // here before the tables are touched.
        if (HasFatalFailure())
            return;
        ASSERT_NO_FATAL_FAILURE(CreateTables({"DIVINDEX", "PREFERENCES"}));
        const qint64 syringe = AddStuff(QStringLiteral("Шприц"));
        // The line is dated two days back, which puts it inside the period of the last 30 days
        // that the form is given below.
        AddLine(syringe, 0, 100, QVariant(), QVariant(), 11, 0, 0, 120,
                QDate::currentDate().addDays(-2));
        // The navigator state lives outside the fixture, so it is reset here and again in TearDown
        // to keep tests from affecting each other.
        NavigatorState() = TNavigatorState();
        Form = std::make_unique<TOsfsForm>();
        Form->DateSE->setText(QDate::currentDate().addDays(-30).toString("dd.MM.yyyy"));
        Form->DateFE->setText(QDate::currentDate().toString("dd.MM.yyyy"));
        Form->InitRefreshAll();
    }
    void TearDown() override
    {
        // The form goes first, while the base fixture it was built on still stands.
        Form.reset();
        NavigatorState() = TNavigatorState();
        TStockTest::TearDown();
    }
    std::unique_ptr<TOsfsForm> Form;
};

} // namespace

TEST_P(OsfsTextExportTest, TheListGoesThroughTheTextExportOfLists)
{
    Form->SetCurrentTab(TOsfsForm::OsfTab);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("osf.txt"));
    TSaveDialogs dialogs;
    dialogs.QueueFileName(file);
    ASSERT_TRUE(Form->ExportText());
    // Comparing the whole list also proves that exactly one dialog was opened, and stopping on a
    // mismatch protects the read of Dirs[0] below.
    ASSERT_EQ(dialogs.Captions, QStringList{QStringLiteral("Экспорт в текстовый файл")});
    // No export folder in the settings: the data folder's exchange folder.
    EXPECT_EQ(QDir::cleanPath(dialogs.Dirs[0]),
              QDir::cleanPath(QDir(ExchangeDialogFolder(QString()))
                                  .filePath(QDate::currentDate().toString(QStringLiteral("yyMMdd")) +
                                            QStringLiteral("exp"))));
    EXPECT_EQ(dialogs.ShownTexts(),
              QStringList{QStringLiteral("Экспорт данных в текстовый файл завершена.")});
    QFile in(file);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly | QIODevice::Text));
    const QStringList lines = QString::fromUtf8(in.readAll()).split(u'\n');
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines[0], QStringLiteral("ДВИЖЕНИЕ МАТЕРИАЛОВ"));
    // The movement's row, then the captions of the grid.
    EXPECT_TRUE(lines[1].contains(QStringLiteral("Шприц"))) << lines[1].toStdString();
    QTableView* grid = Form->Grid(TOsfsForm::OsfTab);
    const QHeaderView* header = grid->horizontalHeader();
    // The search follows the order on screen, not that of the model: if visual columns 0 and 1 are
    // hidden and visual column 2 shows logical column 5, first becomes 5.
    int first = -1;
    for (int v = 0; v < header->count() && first < 0; ++v)
        if (!grid->isColumnHidden(header->logicalIndex(v)))
            first = header->logicalIndex(v);
    ASSERT_GE(first, 0);
    // The tab makes the match cover the whole caption, not just a beginning shared with a longer
    // one.
    EXPECT_TRUE(lines[2].startsWith(
        grid->model()->headerData(first, Qt::Horizontal).toString() + u'\t'))
        << lines[2].toStdString();
}

KV_INSTANTIATE_ENGINES(OsfsTextExportTest);
