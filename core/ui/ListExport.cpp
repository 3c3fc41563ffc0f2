#include "core/ui/ListExport.h"

#include "core/report/Report.h"
#include "core/ui/Dialogs.h"

#include <QFile>
#include <QHeaderView>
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

} // namespace

bool ExportGridText(QTableView* grid, const QString& fileName, QString* error, const QString& title,
                    const QString& footer)
{
    QAbstractItemModel* model = grid->model();
    if (!model)
        return false;
    while (model->canFetchMore(QModelIndex()))
        model->fetchMore(QModelIndex());
    QList<int> columns;
    const QHeaderView* header = grid->horizontalHeader();
    for (int v = 0; v < header->count(); ++v) {
        const int c = header->logicalIndex(v);
        if (!grid->isColumnHidden(c))
            columns << c;
    }
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    QTextStream out(&file);
    out.setEncoding(QStringConverter::Utf8);
    if (!title.isEmpty())
        out << Cell(title) << '\n';
    QStringList line;
    for (int c : columns)
        line << Cell(model->headerData(c, Qt::Horizontal).toString());
    out << line.join(u'\t') << '\n';
    for (int r = 0; r < model->rowCount(); ++r) {
        line.clear();
        for (int c : columns)
            line << Cell(model->data(model->index(r, c)).toString());
        out << line.join(u'\t') << '\n';
    }
    if (!footer.isEmpty())
        out << Cell(footer) << '\n';
    out.flush();
    if (file.error() != QFile::NoError) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

namespace {

bool AskAndExport(QTableView* grid, const QString& caption, const QString& title,
                  const QString& footer)
{
    const QString name =
        Dialogs().SaveFileName(caption, QString(), QStringLiteral("Текст (*.txt);;Все файлы (*)"));
    if (name.isEmpty())
        return false;
    QString error;
    if (!ExportGridText(grid, name, &error, title, footer)) {
        ShowError(QStringLiteral("Не удалось записать файл ") + name + QStringLiteral(": ") +
                  error);
        return false;
    }
    return true;
}

} // namespace

bool ExportGridTextAsk(QTableView* grid, const QString& caption)
{
    return AskAndExport(grid, caption, {}, {});
}

bool ExportGridTextAsk(QTableView* grid, const QString& caption, const QString& footer)
{
    return AskAndExport(grid, caption, caption, footer);
}
