#include "core/report/XlsxWriter.h"

#include <QAbstractItemModel>
#include <QDateTime>

#include <xlsxwriter.h>

struct TXlsxBook::TImpl
{
    QByteArray FileName;
    lxw_workbook* Book = nullptr;
    lxw_worksheet* Sheet = nullptr;
    lxw_format* Bold = nullptr;
    lxw_format* Date = nullptr;
    lxw_format* DateTime = nullptr;
    lxw_error Error = LXW_NO_ERROR;
};

TXlsxBook::TXlsxBook(const QString& fileName) : FImpl(new TImpl)
{
    FImpl->FileName = fileName.toUtf8();
    lxw_workbook_options options{};
    options.constant_memory = LXW_FALSE;
    FImpl->Book = workbook_new_opt(FImpl->FileName.constData(), &options);
    if (!FImpl->Book) {
        FError = QStringLiteral("Не удалось создать книгу %1").arg(fileName);
        return;
    }
    FImpl->Bold = workbook_add_format(FImpl->Book);
    format_set_bold(FImpl->Bold);
    FImpl->Date = workbook_add_format(FImpl->Book);
    format_set_num_format(FImpl->Date, "dd.mm.yyyy");
    FImpl->DateTime = workbook_add_format(FImpl->Book);
    format_set_num_format(FImpl->DateTime, "dd.mm.yyyy hh:mm");
}

TXlsxBook::~TXlsxBook()
{
    if (FImpl->Book)
        workbook_close(FImpl->Book);
    delete FImpl;
}

void TXlsxBook::AddSheet(const QString& name)
{
    if (FImpl->Book)
        FImpl->Sheet = workbook_add_worksheet(FImpl->Book, name.left(31).toUtf8().constData());
}

void TXlsxBook::Write(int row, int column, const QVariant& value, bool bold)
{
    if (!FImpl->Book)
        return;
    if (!FImpl->Sheet)
        AddSheet(QStringLiteral("Sheet1"));
    lxw_worksheet* s = FImpl->Sheet;
    lxw_format* f = bold ? FImpl->Bold : nullptr;
    const auto r = lxw_row_t(row);
    const auto c = lxw_col_t(column);
    if (value.isNull() || !value.isValid())
        return;
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        worksheet_write_number(s, r, c, value.toDouble(), f);
        return;
    case QMetaType::QDate:
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        lxw_datetime d{};
        d.year = dt.date().year();
        d.month = dt.date().month();
        d.day = dt.date().day();
        d.hour = dt.time().hour();
        d.min = dt.time().minute();
        d.sec = dt.time().second();
        const bool withTime = value.typeId() == QMetaType::QDateTime && dt.time() != QTime(0, 0);
        worksheet_write_datetime(s, r, c, &d, withTime ? FImpl->DateTime : FImpl->Date);
        return;
    }
    default:
        worksheet_write_string(s, r, c, value.toString().toUtf8().constData(), f);
    }
}

void TXlsxBook::SetColumnWidth(int column, double width)
{
    if (FImpl->Sheet)
        worksheet_set_column(FImpl->Sheet, lxw_col_t(column), lxw_col_t(column), width, nullptr);
}

bool TXlsxBook::Close()
{
    if (!FImpl->Book)
        return false;
    const lxw_error e = workbook_close(FImpl->Book);
    FImpl->Book = nullptr;
    if (e != LXW_NO_ERROR) {
        FError = QStringLiteral("Не удалось записать книгу %1: %2")
                     .arg(QString::fromUtf8(FImpl->FileName), QString::fromUtf8(lxw_strerror(e)));
        return false;
    }
    return true;
}

bool ExportModelToXlsx(const QAbstractItemModel& model, const QString& fileName,
                       const QString& sheetName, const QString& title, QString* error,
                       const QList<int>& hiddenColumns)
{
    TXlsxBook book(fileName);
    book.AddSheet(sheetName);
    int row = 0;
    if (!title.isEmpty()) {
        book.Write(row, 0, title, true);
        row += 2;
    }
    QList<int> columns;
    for (int c = 0; c < model.columnCount(); ++c)
        if (!hiddenColumns.contains(c))
            columns << c;
    for (int i = 0; i < columns.size(); ++i) {
        book.Write(row, i, model.headerData(columns[i], Qt::Horizontal), true);
        book.SetColumnWidth(i, 14);
    }
    ++row;
    for (int r = 0; r < model.rowCount(); ++r, ++row)
        for (int i = 0; i < columns.size(); ++i)
            book.Write(row, i, model.data(model.index(r, columns[i]), Qt::EditRole));
    const bool ok = book.Close();
    if (!ok && error)
        *error = book.ErrorText();
    return ok;
}
