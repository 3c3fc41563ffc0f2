#pragma once

// Waiting in a test for what the PDF helper sends back: the window's event loop turns meanwhile,
// as it does for the user. The deadlines only end a test that would otherwise never end.

#include "core/ui/PdfView.h"

#include <QObject>
#include <QTest>

#include <optional>

constexpr int PdfHelperDeadline = 120000;

// Until the document has loaded or has been refused.
inline bool WaitPdfLoaded(TPdfDocument* document)
{
    (void)QTest::qWaitFor([&] { return document->Status() != TPdfDocument::TStatus::Loading; },
                    PdfHelperDeadline);
    return document->Status() == TPdfDocument::TStatus::Ready;
}

// The text lines of a page (from 1) once the helper has read them.
inline QStringList WaitPdfPageText(TPdfDocument* document, int page)
{
    std::optional<QStringList> text;
    QObject context;
    WithPdfPageText(document, page, &context, [&](const QStringList& lines) { text = lines; });
    (void)QTest::qWaitFor([&] { return text.has_value(); }, PdfHelperDeadline);
    return text.value_or(QStringList());
}

// Until the page (from 0) is shown in the viewer, or said not to be; true when shown.
inline bool WaitPdfPageShown(TPdfPageView* viewer, int page)
{
    (void)QTest::qWaitFor(
        [&] {
            return !viewer || viewer->PageShown(page) ||
                   viewer->Document()->PageNotShown(page) ||
                   viewer->Document()->Status() != TPdfDocument::TStatus::Ready;
        },
        PdfHelperDeadline);
    return viewer && viewer->PageShown(page);
}

// Until a print begun has ended.
inline void WaitPdfPrinted(TPdfDocument* document)
{
    (void)QTest::qWaitFor([&] { return !PdfPrinting(document); }, PdfHelperDeadline);
}

// Until `done` holds (what a window does with an answer of the helper).
template <typename Done>
void WaitPdfHelper(Done done)
{
    (void)QTest::qWaitFor(done, PdfHelperDeadline);
}
