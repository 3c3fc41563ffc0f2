#pragma once

// A small .xlsx writer for list exports and field lists, written in process (a zip of XML parts through QuaZip).
//
//   TXlsxBook book(fileName);           // one workbook, created when the first sheet is added
//   book.AddSheet("Sheet1");
//   book.Write(0, 0, "Title");          // row and column from 0
//   book.Close();                       // false (with ErrorText) when the file cannot be written

#include <QString>
#include <QVariant>

class QAbstractItemModel;

class TXlsxBook
{
public:
    explicit TXlsxBook(const QString& fileName);
    ~TXlsxBook();
    TXlsxBook(const TXlsxBook&) = delete;
    TXlsxBook& operator=(const TXlsxBook&) = delete;

    void AddSheet(const QString& name);
    // Numbers as numbers, dates and times as dates (dd.mm.yyyy [hh:mm]), everything else as text.
    void Write(int row, int column, const QVariant& value, bool bold = false);
    void SetColumnWidth(int column, double width);
    bool Close();
    QString ErrorText() const { return FError; }

private:
    struct TImpl;
    TImpl* FImpl;
    QString FError;
};

// Writes a model's visible columns (headers in bold on the first row, or under a title row when
// the title is not empty) to a new workbook with one sheet. False, with the error, on failure.
bool ExportModelToXlsx(const QAbstractItemModel& model, const QString& fileName,
                       const QString& sheetName, const QString& title, QString* error = nullptr,
                       const QList<int>& hiddenColumns = {});
