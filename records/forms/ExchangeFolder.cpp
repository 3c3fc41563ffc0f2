/*
 * Picks the folder a file dialog opens in by trying candidates in turn: the stored folder unless
 * it is written for Windows, then a fallback in the data folder, then the home folder.
 */
#include "records/forms/ExchangeFolder.h"

#include "core/lib/Paths.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

// "C:\Обмен", "d:/out", "\\server\share": names that mean nothing here.
bool WrittenOnWindows(const QString& folder)
{
    static const QRegularExpression drive(QStringLiteral(R"(^[A-Za-z]:([\\/]|$))"));
    return drive.match(folder).hasMatch() || folder.startsWith(QStringLiteral("\\\\"));
}

bool Usable(const QString& folder)
{
    if (!QDir().mkpath(folder))
        return false;
    const QFileInfo info(folder);
    return info.isDir() && info.isWritable();
}

} // namespace

QString ExchangeDialogFolder(const QString& stored)
{
    QString folder = stored.trimmed();
    if (!folder.isEmpty() && !WrittenOnWindows(folder)) {
        // Done only after the Windows check, because replacing backslashes earlier would hide a
        // network share from it.
        folder.replace(u'\\', u'/');
        folder = DataFolder(folder, QString());
        if (Usable(folder))
            return folder;
    }
    const QString fallback = DataFolder(QString(), QStringLiteral("_Обмены"));
    if (Usable(fallback))
        return fallback;
    return QDir::homePath() + u'/';
}
