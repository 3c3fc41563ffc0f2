// The folder the exchange's file dialogs open in, from what the general settings store.

#include "core/lib/Paths.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

TEST(ExchangeDialogFolder, UsesTheStoredFolderOnlyWhereThisMachineCanUseIt)
{
    QTemporaryDir own;
    ASSERT_TRUE(own.isValid());
    QFile file(own.filePath(QStringLiteral("not a folder")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const QString data = UserDataFolder();
    const QString exchange = data + QStringLiteral("/_Обмены");
    const struct
    {
        QString Stored;
        QString Folder;
    } cases[] = {
        {QString(), exchange},
        {QStringLiteral("   "), exchange},
        // Folders of a Windows workstation, kept in an older database.
        {QStringLiteral("C:\\Karvelin\\Обмен\\"), exchange},
        {QStringLiteral("d:/out"), exchange},
        {QStringLiteral("E:"), exchange},
        {QStringLiteral("\\\\server\\share\\out"), exchange},
        // A relative folder lies in the user's data folder, whichever separator it was written
        // with, and is made.
        {QStringLiteral("Пакеты\\Исходящие"), data + QStringLiteral("/Пакеты/Исходящие")},
        {own.path(), own.path()},
        {own.path() + QStringLiteral("/новая/папка"), own.path() + QStringLiteral("/новая/папка")},
        {file.fileName(), exchange},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Stored.toStdString());
        const QString folder = ExchangeDialogFolder(c.Stored);
        EXPECT_TRUE(folder.endsWith(u'/')) << folder.toStdString();
        EXPECT_EQ(QDir(folder).absolutePath(), c.Folder);
        EXPECT_TRUE(QFileInfo(folder).isDir());
    }
    // Nothing was made for the Windows names, neither in the data folder nor in the working one.
    for (const QString& made : {data + QStringLiteral("/C:"), data + QStringLiteral("/d:"),
                                QDir::current().filePath(QStringLiteral("C:"))})
        EXPECT_FALSE(QFileInfo::exists(made)) << made.toStdString();
    EXPECT_TRUE(QFileInfo(file.fileName()).isFile());
}
