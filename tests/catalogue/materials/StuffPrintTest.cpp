// The materials print, the text export of the materials grid and binding groups to divisions.

#include "catalogue/materials/StuffPrint.h"
#include "StuffFixture.h"
#include "catalogue/materials/StuffForm.h"
#include "core/lib/Lib.h"
#include "core/ui/ModalRunner.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QTableWidget>
#include <QTemporaryDir>

namespace {

// Checks what leaves the materials window as paper or text, and how a group is tied to a division.
// The three materials added in SetUp are the common data: two names start with "Бинт" and one is
// "Вата", so a search text gives a count that differs from the full three.
class StuffPrintTest : public TStuffTest
{
protected:
    void SetUp() override
    {
        TStuffTest::SetUp();
        // A failed ASSERT in the base SetUp only returns from that function, so the flag is
        // checked here before the database is used.
        if (HasFatalFailure())
            return;
        AddStuff(QStringLiteral("Бинт стерильный"), QStringLiteral("B01"), 107, 35.5);
        AddStuff(QStringLiteral("Вата"), QStringLiteral("V02"), 108, 20);
        AddStuff(QStringLiteral("Бинт эластичный"), QStringLiteral("B03"), 107, 120);
    }
    // Builds the report straight from the filter and options, without a window, and returns its
    // text for the checks. The PDF export is only tested for success, and its file goes away with
    // the temporary folder.
    QString Print(const TStuffsFilter& f, const TStuffPrintOptions& o)
    {
        const TReportDocument doc = BuildStuffsReport(*Db(), f, o);
        QTemporaryDir dir;
        EXPECT_TRUE(doc.ExportPdf(dir.filePath(QStringLiteral("m.pdf"))));
        // With the variable unset or empty no picture is written. The file name is fixed, so a
        // later call replaces the picture of an earlier one.
        if (const QByteArray shots = qgetenv("KARVELIN_SHOTS"); !shots.isEmpty())
            doc.RenderPage(0).save(QString::fromLocal8Bit(shots) +
                                   QStringLiteral("/prices2-materials-print.png"));
        return doc.ToText();
    }
    TScriptedModalRunner Runner;
};

TEST_P(StuffPrintTest, PrintsTheListAsFilteredWithItsTitleAndCount)
{
    TStuffsFilter f;
    f.Text = QStringLiteral("бинт");
    TStuffPrintOptions o;
    o.OrgName = QStringLiteral("Клиника «Улыбка»");
    o.SearchModeText = QStringLiteral("по наименованию");
    o.SearchText = f.Text;
    const QString text = Print(f, o);
    // The expected strings cover the heading, the options passed in, the column caption, the rows,
    // the total and the page number. "Всего материалов: 2" follows from the search, as three
    // materials are stored.
    for (const char* expected : {"СПРАВОЧНИК МАТЕРИАЛОВ", "Клиника «Улыбка»", "по наименованию",
                                 "Наименование материала", "Бинт стерильный", "B01", "шт", "руб",
                                 "Бинт эластичный", "Всего материалов: 2", "Стр. 1"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected;
    EXPECT_FALSE(text.contains(QStringLiteral("Вата")));
    EXPECT_LT(text.indexOf(QStringLiteral("Бинт стерильный")),
              text.indexOf(QStringLiteral("Бинт эластичный")));

    // Without a search text the mode is not printed.
    o.SearchText.clear();
    const QString all = Print(TStuffsFilter(), o);
    EXPECT_FALSE(all.contains(QStringLiteral("по наименованию")));
    EXPECT_TRUE(all.contains(QStringLiteral("Всего материалов: 3")));
}

TEST_P(StuffPrintTest, ExportWritesTheGridWithItsTitles)
{
    TStfsForm form;
    form.show();
    form.SearchE->setText(QStringLiteral("Вата"));
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("m.txt"));
    // The answer to the file dialog has to be queued before ExportText asks for the name.
    Dialogs_.QueueFileName(file);
    form.ExportText();
    QFile in(file);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    // SkipEmptyParts drops the empty piece after a final line break, so only lines with text are
    // counted.
    const QStringList lines = QString::fromUtf8(in.readAll()).split(u'\n', Qt::SkipEmptyParts);
    // The list's title, its row, then the line of the column captions.
    ASSERT_EQ(lines.size(), 3) << lines.join(u'|').toStdString();
    // The two tabs in a row are the empty manufacturer between the name and the unit; unit 108 is
    // written as "уп".
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Вата\t\tуп\t"))) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("Наименование\tПроизводитель\tЕд.")))
        << lines[2].toStdString();
}

TEST_P(StuffPrintTest, GroupIsAttachedToTheCurrentDivisionAndDetached)
{
    const qint64 group = InsertStuffList(*Db(), 0, QStringLiteral("1"), QStringLiteral("Склад"));
    NavigatorState().CurDivNo = 7;
    NavigatorState().CurDivName = QStringLiteral("Хирургия");
    TStfsForm form;
    form.show();
    // Reads the binding from the table each time it is called. COALESCE turns a missing division
    // into 0, so "not attached" compares as a plain number.
    const auto div = [&] {
        return Count("select COALESCE(SLI_DIV_NO, 0) from STFLISTS where SLI_NO = :S",
                     {{QStringLiteral("S"), group}});
    };
    // Answering No must leave the group unattached, which the next check reads back as 0.
    Dialogs_.QueueAnswer(QMessageBox::No);
    form.SetGroupDivision(true);
    EXPECT_EQ(div(), 0);
    // The division row carries the colour that the group is painted with once it is attached.
    Exec("insert into DIVISIONS (DIV_NO, DIV_NAME, DIV_COLOR) values (7, 'Хирургия', 255)");
    Dialogs_.QueueAnswer(QMessageBox::Yes);
    form.SetGroupDivision(true);
    EXPECT_EQ(div(), 7);
    EXPECT_EQ(Dialogs_.ShownTexts().last(),
              QStringLiteral("Прикрепить выделенные записи к подразделению <Хирургия>?"));
    // Painted in the division's colour (stored blue-green-red) while "Цвет" is ticked.
    EXPECT_EQ(form.GroupsList->item(0, 0)->background().color(), QColor(255, 0, 0));
    form.ColourChk->setChecked(false);
    EXPECT_EQ(form.GroupsList->item(0, 0)->background().style(), Qt::NoBrush);
    // Under the main window's division filter only that division's groups are listed.
    NavigatorState().ByDiv = true;
    NavigatorState().ByChild = false;
    // Division 8 owns no group, so the list is empty; with 7 the attached group comes back.
    // ByChild is off, so sub-divisions play no part.
    NavigatorState().CurDivNo = 8;
    form.InitRefreshSli();
    EXPECT_EQ(form.GroupsList->rowCount(), 0);
    NavigatorState().CurDivNo = 7;
    form.InitRefreshSli();
    EXPECT_EQ(form.GroupsList->rowCount(), 1);
    Dialogs_.QueueAnswer(QMessageBox::Yes);
    form.SetGroupDivision(false);
    EXPECT_EQ(div(), 0);
    // The navigator state is shared beyond this test, so it is put back to its defaults for the
    // tests that run after it.
    NavigatorState() = TNavigatorState();
}

KV_INSTANTIATE_ENGINES(StuffPrintTest);

// A plain TEST, because the title depends on the profile string alone and needs no database
// engine.
TEST(StuffsWindowTitle, ByProfile)
{
    const struct
    {
        const char* profile;
        const char* title;
    } cases[] = {
        {"KARVHOME", "Материалы и оборудование"},
        {"KARVWARE", "Материалы и оборудование"},
        {"KARVFOOD", "Материалы и оборудование"},
        {"KARVELIN", "Материалы и препараты"},
        {"KARVDENT", "Материалы и препараты"},
        {"KARVSPORT", "Материалы | Препараты | Оборудование"},
        {"", "Материалы | Препараты | Оборудование"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StuffsWindowTitle(QString::fromUtf8(c.profile)), QString::fromUtf8(c.title))
            << c.profile;
}

} // namespace
