/*
 * Lists the template files built into the program's resources and copies them into a templates
 * folder that does not exist yet.
 */
#include "core/report/ShippedTemplates.h"

#include "core/lib/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const QString Resources = QStringLiteral(":/templates");

} // namespace

QStringList ShippedTemplateFiles()
{
    return QDir(Resources).entryList(QDir::Files, QDir::Name);
}

bool PrepareTemplatesFolder(const QString& folder)
{
    const QString dir = QDir::cleanPath(folder);
    // True here means that nothing had to be made. The slash added after the data folder's path
    // keeps a sibling apart: "/data2/t" does not pass as lying in "/data".
    if (dir.isEmpty() || QFileInfo::exists(dir) ||
        !dir.startsWith(QDir::cleanPath(UserDataFolder()) + u'/'))
        return true;
    if (!QDir().mkpath(dir))
        return false;
    for (const QString& name : ShippedTemplateFiles()) {
        const QString target = QDir(dir).filePath(name);
        // Copies of resources are read-only: the clinic edits its own templates.
        if (QFile::copy(Resources + u'/' + name, target))
            QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                              QFile::ReadOther);
    }
    return true;
}
