#pragma once

// Showing a PDF from a database BLOB or a file in a viewer placed on a panel, and taking the
// text of a page. None of these raise: a failure gives false (or nothing).

#include <QByteArray>
#include <QPdfView>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

class QPdfDocument;
class QTextEdit;

// Zoom of a PDF shown from the database, in per cent.
constexpr int PdfBlobZoom = 50;

// Loads the BLOB into the document and shows it in a new viewer filling the panel (the viewer
// shown there before is freed), at zoom 50 on page 1. An empty BLOB returns false at once and
// leaves the previous viewer; so does a BLOB that is not a PDF.
bool ShowPdfFromBlob(const QByteArray& blob, QPdfDocument* document, QPointer<QPdfView>& viewer,
                     QWidget* panel);
// The same from a file, at the viewer's own zoom. A missing file says so (with a hint to check
// the storage folder of the settings) and returns false.
bool ShowPdfFile(const QString& fileName, QPdfDocument* document, QPointer<QPdfView>& viewer,
                 QWidget* panel);

// The text lines of a page (1 is the first); empty when no document is loaded or no such page.
QStringList GetPdfPageText(QPdfDocument* document, int page);
// Appends the lines of page 1 to the editor; errors are ignored.
void PdfTextToRichEdit(QTextEdit* edit, QPdfDocument* document);

// A window that shows one PDF: the panel with the viewer and the page count below it.
class TPdfViewForm : public QWidget
{
    Q_OBJECT
public:
    explicit TPdfViewForm(QWidget* parent = nullptr);
    ~TPdfViewForm() override;

    bool ShowBlob(const QByteArray& blob);
    bool ShowFile(const QString& fileName);

    QPdfDocument* Document() const { return FDocument; }
    QPdfView* Viewer() const { return FViewer; }
    QWidget* Panel() const { return FPanel; }

private:
    void UpdateStatus();
    QPdfDocument* FDocument;
    QWidget* FPanel;
    QPointer<QPdfView> FViewer;
    class QLabel* FStatus;
};
