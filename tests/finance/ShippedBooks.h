#pragma once

// The workbooks as they ship with the program, copied into a templates folder of the test, and
// the check that a list export filled its copy: the template's rows above the start row as they
// were, the grid's captions in the start row, its field names below, a blank row, one row per
// grid row and then the footer. The desktop's opener is stubbed while it lives. Without a
// settings module in place the database needs the OPTIONS table.

#include "core/db/Database.h"
#include "core/lib/SheetReader.h"
#include "core/report/ExcelLib.h"
#include "core/report/PrintLib.h"
#include "core/report/ShippedTemplates.h"
#include "core/shell/PreData.h"
#include "core/ui/Dialogs.h"

#include <QAbstractItemModel>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTableView>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

class TShippedBooks
{
public:
    explicit TShippedBooks(TDatabase* db)
    {
        if (!PreDM()) {
            FOwnPre = std::make_unique<TPreDM>(db);
            SetPreDM(FOwnPre.get());
        }
        FSavedFolder = PreDM()->TemplatesDir;
        PreDM()->TemplatesDir = Folder();
        QDir().mkpath(Folder());
        for (const QString& name : ShippedTemplateFiles())
            if (name.endsWith(QStringLiteral(".xls")))
                QFile::copy(QStringLiteral(":/templates/") + name, Folder() + name);
        FPreviousOpener = SetShellOpener([this](const QUrl& url) {
            Opened << url.toLocalFile();
            return true;
        });
    }
    ~TShippedBooks()
    {
        SetShellOpener(FPreviousOpener);
        PreDM()->TemplatesDir = FSavedFolder;
        if (FOwnPre)
            SetPreDM(nullptr);
    }
    TShippedBooks(const TShippedBooks&) = delete;
    TShippedBooks& operator=(const TShippedBooks&) = delete;

    QString Folder() const { return FDir.filePath(QStringLiteral("templates")) + u'/'; }

    // Runs the export, answering its file question with a new file, and checks that `grid` went
    // into a copy of `workbook` from row 5.
    void ExpectFilled(TScriptedDialogs& dialogs, const std::function<void()>& exportGrid,
                      const QTableView& grid, const QString& workbook)
    {
        SCOPED_TRACE(workbook.toStdString());
        const QString out = FDir.filePath(QStringLiteral("out%1.xlsx").arg(++FCount));
        dialogs.QueueFileName(out);
        exportGrid();
        ASSERT_TRUE(QFileInfo::exists(out));
        EXPECT_EQ(Opened.value(Opened.size() - 1), QFileInfo(out).absoluteFilePath());
        TSheetData templ, data;
        QString error;
        ASSERT_TRUE(ReadSheet(Folder() + workbook, QStringLiteral("Sheet1"), templ, &error))
            << error.toStdString();
        ASSERT_TRUE(ReadSheet(out, QStringLiteral("Sheet1"), data, &error)) << error.toStdString();
        // The template's own head stays above the list.
        ASSERT_FALSE(templ.Cell(1, 1).isEmpty());
        for (int r = 1; r < 5; ++r)
            for (int c = 1; c <= std::max(templ.ColumnCount(), 1); ++c)
                EXPECT_EQ(data.Cell(r, c), templ.Cell(r, c)) << r << ":" << c;
        const QList<TExcelColumn> columns = GridExcelColumns(grid);
        ASSERT_FALSE(columns.isEmpty());
        for (int i = 0; i < columns.size(); ++i) {
            EXPECT_EQ(data.Cell(5, i + 1), columns[i].Caption) << i;
            EXPECT_EQ(data.Cell(6, i + 1), columns[i].FieldName) << i;
        }
        const int rows = grid.model()->rowCount();
        for (int r = 0; r < rows; ++r) {
            bool filled = false;
            for (int i = 0; i < columns.size() && !filled; ++i)
                filled = !data.Cell(8 + r, i + 1).isEmpty();
            EXPECT_TRUE(filled) << "grid row " << r;
        }
        // Two rows below the last one, the footer.
        EXPECT_TRUE(data.Cell(8 + rows, 1).isEmpty());
        EXPECT_EQ(data.Cell(8 + rows + 2, 1),
                  QStringLiteral("Отчет подготовлен системой KV Karvelin"));
    }

    QStringList Opened;

private:
    QTemporaryDir FDir;
    std::unique_ptr<TPreDM> FOwnPre;
    QString FSavedFolder;
    TShellOpener FPreviousOpener;
    int FCount = 0;
};
