// The text export of lists: each part's title, its grid's rows with the captions after them, its
// closing line; the dialog in the general settings' export folder under the day's name; what a
// spreadsheet opening the file would take for a formula is written as text.
#include "core/ui/GridsTextExport.h"
#include "core/ui/ListExport.h"

#include "TestSql.h"
#include "core/db/QueryModel.h"
#include "core/lib/Paths.h"
#include "core/shell/PreData.h"
#include "core/ui/Dialogs.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QStringList FileLines(const QString& name)
{
    QFile in(name);
    if (!in.open(QIODevice::ReadOnly | QIODevice::Text))
        return {QStringLiteral("<not written>")};
    QStringList lines = QString::fromUtf8(in.readAll()).split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast(); // the end of the last line
    return lines;
}

QStandardItemModel* Model(const QStringList& captions, const QVector<QStringList>& rows,
                          QObject* parent)
{
    auto* model = new QStandardItemModel(0, int(captions.size()), parent);
    model->setHorizontalHeaderLabels(captions);
    for (const QStringList& row : rows) {
        QList<QStandardItem*> items;
        for (const QString& v : row)
            items << new QStandardItem(v);
        model->appendRow(items);
    }
    return model;
}

} // namespace

TEST(ListExport, FormulaCellsAreNeutralised)
{
    struct TCase
    {
        const char* Cell;
        const char* Written;
    };
    const std::initializer_list<TCase> cases = {
        {"=HYPERLINK(\"http://x\",\"y\")", "'=HYPERLINK(\"http://x\",\"y\")"},
        {"+7 (495) 123", "'+7 (495) 123"},
        {"-2+3+cmd|' /C calc'!A0", "'-2+3+cmd|' /C calc'!A0"},
        {"@SUM(A1:A2)", "'@SUM(A1:A2)"},
        {"-12,50", "-12,50"},
        {"+5", "+5"},
        {"Иванов", "Иванов"},
        {"a=b", "a=b"}};
    QStandardItemModel model(0, 2);
    model.setHorizontalHeaderLabels({QStringLiteral("Имя"), QStringLiteral("N")});
    for (const TCase& c : cases)
        model.appendRow(
            {new QStandardItem(QString::fromUtf8(c.Cell)), new QStandardItem(QStringLiteral("1"))});
    QTableView grid;
    grid.setModel(&model);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("list.txt"));
    ASSERT_TRUE(ExportGridText(&grid, file));
    const QStringList lines = FileLines(file);
    ASSERT_GE(lines.size(), qsizetype(cases.size()) + 2);
    int i = 1; // after the title line
    for (const TCase& c : cases)
        EXPECT_EQ(lines[i++], QString::fromUtf8(c.Written) + QStringLiteral("\t1")) << c.Cell;
    EXPECT_EQ(lines[i], QStringLiteral("Имя\tN"));
}

// Both parts in the order the export writes them: the rows before their captions, the shown
// columns in their shown order, bytes written empty, a part without a grid as its two lines.
TEST(ListExport, EachPartIsItsTitleRowsCaptionsAndClosingLine)
{
    QObject owner;
    QStandardItemModel* first =
        Model({QStringLiteral("Код"), QStringLiteral("Скрытое"), QStringLiteral("Имя")},
              {{QStringLiteral("1"), QStringLiteral("x"), QStringLiteral("Бинт")},
               {QStringLiteral("2"), QStringLiteral("y"), QStringLiteral("Вата")}},
              &owner);
    first->setData(first->index(1, 2), QByteArray("\x01\x02"));
    QTableView grid1;
    grid1.setModel(first);
    grid1.setColumnHidden(1, true);
    grid1.horizontalHeader()->moveSection(2, 0); // "Имя" shown first
    QTableView grid2;
    grid2.setModel(Model({QStringLiteral("Склад")}, {{QStringLiteral("Основной")}}, &owner));
    QTemporaryDir dir;
    struct TCase
    {
        const char* Name;
        TGridsTextPart First;
        TGridsTextPart Second;
        QStringList Lines;
    };
    const TCase cases[] = {
        {"two grids",
         {QStringLiteral("МАТЕРИАЛЫ"), &grid1, QStringLiteral("Всего: 2")},
         {QStringLiteral("СКЛАДЫ"), &grid2, QStringLiteral("Конец")},
         {"МАТЕРИАЛЫ", "Бинт\t1", "\t2", "Имя\tКод", "Всего: 2", "", "СКЛАДЫ", "Основной", "Склад",
          "Конец"}},
        {"no second part, a title of two lines",
         {QStringLiteral("УСЛУГИ\nФильтр: все"), &grid2, QString()},
         {},
         {"УСЛУГИ", "Фильтр: все", "Основной", "Склад", "", "", "", ""}},
        {"a second part without a grid",
         {QStringLiteral("СКЛАДЫ"), &grid2, QString()},
         {QStringLiteral("Итог"), nullptr, QStringLiteral("Подпись")},
         {"СКЛАДЫ", "Основной", "Склад", "", "", "Итог", "Подпись"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString file = dir.filePath(QString::fromLatin1(c.Name) + QStringLiteral(".txt"));
        QString error;
        ASSERT_TRUE(WriteGridsText(file, c.First, c.Second, &error)) << error.toStdString();
        EXPECT_EQ(FileLines(file), c.Lines);
    }
}

namespace {

// Scripted answers that keep what each save dialog was opened with.
class TSaveDialogs : public TScriptedDialogs
{
public:
    struct TAsked
    {
        QString Caption, Dir, Filter;
    };
    QVector<TAsked> Asked;
    QString SaveFileName(const QString& caption, const QString& dir,
                         const QString& filter) override
    {
        Asked << TAsked{caption, dir, filter};
        return TScriptedDialogs::SaveFileName(caption, dir, filter);
    }
};

} // namespace

class ListExportDialogTest : public TMainDbTest
{
protected:
    void SetUp() override
    {
        TMainDbTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(CreateSchemaTables(*Db(), {"PREFERENCES", "OPTIONS"}));
    }
    void TearDown() override
    {
        SetPreDM(nullptr);
        TMainDbTest::TearDown();
    }
};

// The dialog opens in the export folder of the general settings where this machine can use it,
// proposes the day's name with the text files chosen; the export ends with its message, and a
// Cancel writes and says nothing.
TEST_P(ListExportDialogTest, TheDialogOpensInTheExportFolderUnderTheDaysName)
{
    QTemporaryDir exportDir;
    const QString fallback = ExchangeDialogFolder(QString());
    struct TCase
    {
        const char* Name;
        QString Stored;
        QString Folder;
    };
    const TCase cases[] = {
        {"a folder of this machine", exportDir.path(), exportDir.path()},
        // Written by the program on Windows: no folder here.
        {"a Windows folder", QStringLiteral("C:\\Обмен\\"), fallback},
        {"none set", QString(), fallback},
    };
    QStandardItemModel model(0, 1);
    model.setHorizontalHeaderLabels({QStringLiteral("Имя")});
    model.appendRow(new QStandardItem(QStringLiteral("Бинт")));
    QTableView grid;
    grid.setModel(&model);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Db()->Exec(QStringLiteral("DELETE FROM PREFERENCES"));
        TQuery q(Db());
        q.SetSql(QStringLiteral("INSERT INTO PREFERENCES (PRE_NO, PRE_EXP_DIR) VALUES (100, :Dir)"));
        q.SetParam(QStringLiteral("Dir"), c.Stored);
        q.ExecSql();
        TPreDM pre(Db());
        SetPreDM(&pre);
        TSaveDialogs dialogs;
        const QString file = exportDir.filePath(QStringLiteral("out.txt"));
        dialogs.QueueFileName(file);
        ASSERT_TRUE(ExportGridTextAsk(&grid, QStringLiteral("МАТЕРИАЛЫ")));
        ASSERT_EQ(dialogs.Asked.size(), 1);
        EXPECT_EQ(dialogs.Asked[0].Caption, QStringLiteral("Экспорт в текстовый файл"));
        EXPECT_EQ(QDir::cleanPath(dialogs.Asked[0].Dir),
                  QDir::cleanPath(QDir(c.Folder).filePath(
                      QDate::currentDate().toString(QStringLiteral("yyMMdd")) +
                      QStringLiteral("exp"))));
        EXPECT_TRUE(dialogs.Asked[0].Filter.startsWith(QStringLiteral("Text file (*.txt)")))
            << dialogs.Asked[0].Filter.toStdString();
        EXPECT_EQ(dialogs.ShownTexts(),
                  QStringList{QStringLiteral("Экспорт данных в текстовый файл завершена.")});
        EXPECT_EQ(FileLines(file).mid(0, 3),
                  (QStringList{QStringLiteral("МАТЕРИАЛЫ"), QStringLiteral("Бинт"),
                               QStringLiteral("Имя")}));
        QFile::remove(file);
        // Cancel.
        dialogs.Clear();
        dialogs.QueueFileName(QString());
        EXPECT_FALSE(ExportGridTextAsk(&grid, QStringLiteral("МАТЕРИАЛЫ")));
        EXPECT_TRUE(dialogs.ShownTexts().isEmpty());
        EXPECT_FALSE(QFile::exists(file));
        SetPreDM(nullptr);
    }
}

// A list over a query: the byte column the grid shows as a mark is written empty, the others as
// the grid shows them.
TEST_P(ListExportDialogTest, AQuerysBytesAreWrittenEmpty)
{
    TQuery ins(Db());
    ins.SetSql(QStringLiteral("INSERT INTO PREFERENCES (PRE_NO, PRE_PICT, PRE_EXP_DIR) VALUES "
                              "(100, :Pict, 'обмен')"));
    ins.SetParam(QStringLiteral("Pict"), QByteArray("\x89PNG", 4));
    ins.ExecSql();
    TQuery list(Db());
    list.SetSql(QStringLiteral("SELECT PRE_NO, PRE_PICT, PRE_EXP_DIR FROM PREFERENCES"));
    list.Open();
    QTableView grid;
    TQueryModel model(&list);
    grid.setModel(&model);
    ASSERT_EQ(model.data(model.index(0, 1)).toString(), QStringLiteral("(BLOB)"));
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("pre.txt"));
    ASSERT_TRUE(ExportGridText(&grid, file, nullptr, QStringLiteral("НАСТРОЙКИ")));
    EXPECT_EQ(FileLines(file).mid(0, 3),
              (QStringList{QStringLiteral("НАСТРОЙКИ"), QStringLiteral("100\t\tобмен"),
                           QStringLiteral("PRE_NO\tPRE_PICT\tPRE_EXP_DIR")}));
}

KV_INSTANTIATE_ENGINES(ListExportDialogTest);
