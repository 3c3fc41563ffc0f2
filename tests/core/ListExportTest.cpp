// The text export of a list: what a spreadsheet opening the file would take for a formula is
// written as text, numbers stay numbers.
#include "core/ui/ListExport.h"

#include <QFile>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>

#include <gtest/gtest.h>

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
    QFile in(file);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly | QIODevice::Text));
    const QStringList lines = QString::fromUtf8(in.readAll()).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), qsizetype(cases.size()) + 1);
    EXPECT_EQ(lines[0], QStringLiteral("Имя\tN"));
    int i = 1;
    for (const TCase& c : cases)
        EXPECT_EQ(lines[i++], QString::fromUtf8(c.Written) + QStringLiteral("\t1")) << c.Cell;
}
