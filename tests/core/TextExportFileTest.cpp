// The text export's file takes the extension of the type chosen in its dialog.
#include "core/ui/Dialogs.h"
#include "core/ui/GridsTextExport.h"

#include <QDir>
#include <QFile>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(TextExportFile, ANameWithoutExtensionTakesTheChosenTypes)
{
    struct TCase
    {
        const char* Typed;
        const char* Type; // as the dialog reports it; empty: not known
        const char* Written;
    };
    const TCase cases[] = {
        {"180301exp", "Text file (*.txt)", "180301exp.txt"},
        {"180301exp", "", "180301exp.txt"}, // the type the dialog opens with
        {"180301exp", "Database dump file (*.dmp)", "180301exp.dmp"},
        {"180301exp", "All files (*)", "180301exp"},
        {"склад.csv", "Text file (*.txt)", "склад.csv"},
    };
    QStandardItemModel model(0, 1);
    model.setHorizontalHeaderLabels({QStringLiteral("Материал")});
    model.appendRow(new QStandardItem(QStringLiteral("Бинт")));
    QTableView grid;
    grid.setModel(&model);
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Typed) + " / " + c.Type);
        QTemporaryDir dir;
        TScriptedDialogs dialogs;
        dialogs.QueueFileName(dir.filePath(QString::fromUtf8(c.Typed)));
        dialogs.QueueFileType(QString::fromUtf8(c.Type));
        ASSERT_TRUE(ExportGridsToText({QStringLiteral("МАТЕРИАЛЫ"), &grid, {}}));
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files),
                  QStringList{QString::fromUtf8(c.Written)});
    }
}
