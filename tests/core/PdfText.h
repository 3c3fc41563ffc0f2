#pragma once

// The text of each page of a PDF file, as a reader would copy it.

#include <QPdfDocument>
#include <QPdfSelection>
#include <QString>
#include <QStringList>

inline QStringList PdfPageTexts(const QString& fileName)
{
    QPdfDocument pdf;
    if (pdf.load(fileName) != QPdfDocument::Error::None)
        return {};
    QStringList pages;
    for (int page = 0; page < pdf.pageCount(); ++page)
        pages << pdf.getAllText(page).text();
    return pages;
}
