#include "core/ui/ListExport.h"
#include "core/ui/GridsTextExport.h"

#include "core/db/Query.h"
#include "core/lib/Paths.h"
#include "core/report/Report.h"
#include "core/shell/PreData.h"
#include "core/ui/Dialogs.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QRegularExpression>
#include <QTableView>
#include <QTextStream>

namespace {

QString Cell(QString text)
{
    // A tab or a line break inside a value would split it.
    text.replace(u'\t', u' ');
    text.replace(u'\n', u' ');
    text.replace(u'\r', u' ');
    return CsvNeutral(text);
}

// A title or closing text as lines of their own: a line break the caller put in stays one.
QString TextLines(const QString& text)
{
    QStringList lines = text.split(u'\n');
    for (QString& line : lines) {
        line.remove(u'\r');
        line = CsvNeutral(line);
    }
    return lines.join(u'\n');
}

// The rows of the grid, each the values of its shown columns in their shown order (bytes empty),
// then the line of the column captions.
void WriteGridText(QTextStream& out, QTableView* grid)
{
    QAbstractItemModel* model = grid->model();
    if (!model)
        return;
    while (model->canFetchMore(QModelIndex()))
        model->fetchMore(QModelIndex());
    QList<int> columns;
    const QHeaderView* header = grid->horizontalHeader();
    for (int v = 0; v < header->count(); ++v) {
        const int c = header->logicalIndex(v);
        if (!grid->isColumnHidden(c))
            columns << c;
    }
    QStringList line;
    for (int r = 0; r < model->rowCount(); ++r) {
        line.clear();
        for (int c : columns) {
            // Bytes by the stored value (a grid shows them as a mark, not as text).
            const QModelIndex at = model->index(r, c);
            line << (model->data(at, Qt::EditRole).typeId() == QMetaType::QByteArray
                         ? QString()
                         : Cell(model->data(at).toString()));
        }
        out << line.join(u'\t') << '\n';
    }
    line.clear();
    for (int c : columns)
        line << Cell(model->headerData(c, Qt::Horizontal).toString());
    out << line.join(u'\t') << '\n';
}

// The folder the dialog opens in: the export folder of the general settings. The setting comes
// from the shared database, where any workstation (or the original program on Windows) may have
// written it, so it is taken only where this machine can use it: a Windows folder, or one that
// cannot be made or written, gives the data folder's exchange folder instead.
QString ExportFolder()
{
    QString stored;
    if (TPreDM* pre = PreDM())
        if (pre->TabPreQuery().Active() && pre->TabPreQuery().HasField(QStringLiteral("PRE_EXP_DIR")))
            stored = pre->TabPreQuery().FieldByName(QStringLiteral("PRE_EXP_DIR")).AsString();
    return ExchangeDialogFolder(stored);
}

} // namespace

bool WriteGridsText(const QString& fileName, const TGridsTextPart& first,
                    const TGridsTextPart& second, QString* error)
{
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    QTextStream out(&file);
    out.setEncoding(QStringConverter::Utf8);
    out << TextLines(first.Title) << '\n';
    if (first.Grid)
        WriteGridText(out, first.Grid);
    out << TextLines(first.Closing) << '\n';
    out << '\n';
    out << TextLines(second.Title) << '\n';
    if (second.Grid)
        WriteGridText(out, second.Grid);
    out << TextLines(second.Closing) << '\n';
    out.flush();
    if (file.error() != QFile::NoError) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

QString WithTypeExtension(const QString& name, const QString& type)
{
    if (!QFileInfo(name).suffix().isEmpty())
        return name;
    static const QRegularExpression pattern(QStringLiteral("\\*\\.(\\w+)"));
    const QRegularExpressionMatch m = pattern.match(type);
    return m.hasMatch() ? name + u'.' + m.captured(1) : name;
}

QString TextExportName(const QDate& day)
{
    return day.toString(QStringLiteral("yyMMdd")) + QStringLiteral("exp");
}

bool ExportGridsToText(const TGridsTextPart& first, const TGridsTextPart& second,
                       const QString& fileName)
{
    QString name = fileName;
    if (name.isEmpty()) {
        // The text files are the type chosen when the dialog opens. A name typed without an
        // extension takes the chosen type's ("All files" keeps it as typed).
        QString type;
        name = Dialogs().SaveFileNameOfType(
            QStringLiteral("Экспорт в текстовый файл"),
            QDir(ExportFolder()).filePath(TextExportName(QDate::currentDate())),
            QStringLiteral("Text file (*.txt);;Database dump file (*.dmp);;All files (*)"), &type);
        if (name.isEmpty())
            return false;
        name = WithTypeExtension(name, type.isEmpty() ? QStringLiteral("Text file (*.txt)") : type);
    }
    QString error;
    if (!WriteGridsText(name, first, second, &error)) {
        ShowError(QStringLiteral("Не удалось записать файл ") + name + QStringLiteral(": ") +
                  error);
        return false;
    }
    ShowMessage(QStringLiteral("Экспорт данных в текстовый файл завершена."));
    return true;
}

bool ExportGridText(QTableView* grid, const QString& fileName, QString* error, const QString& title,
                    const QString& footer)
{
    if (!grid->model())
        return false;
    return WriteGridsText(fileName, {title, grid, footer}, {}, error);
}

bool ExportGridTextAsk(QTableView* grid, const QString& caption)
{
    return ExportGridsToText({caption, grid, {}});
}

bool ExportGridTextAsk(QTableView* grid, const QString& caption, const QString& footer)
{
    return ExportGridsToText({caption, grid, footer});
}
