#pragma once

// The print forms of the visits register and the appointment ticket, through the report layer.
// The register's forms print its current lists as they stand, with a title that repeats its
// filters and a summary that repeats its counters; the ticket reads one visit and the client's
// next appointments. Each is built for one printing and shown in the print preview (text, HTML
// and CSV export there).

#include "core/report/Report.h"

#include <QString>

#include <functional>
#include <optional>

class TDatabase;
class TVissForm;

enum class TVissReport {
    Det1, // TVissQR1Form, report "1"
    Det2, // TVissQR2Form, report "2"
    Svo,  // TVisSvoQRForm, the summary
    Vics, // TVicsQRForm, the emergency calls
    Virs, // TVirsQRForm, the registry of emergency care for an organisation
};

// The form's name, for its preview window.
QString VissReportName(TVissReport kind);
// Builds a register form from the register window as it stands.
TReportDocument BuildVissReport(TVissForm& form, TVissReport kind);
void PreviewVissReport(TVissForm& form, TVissReport kind);

// "Талон на прием к врачу".
class TKVTalonForm
{
public:
    explicit TKVTalonForm(TDatabase* db) : FDb(db) {}
    // Reads the visit and the client's next appointments; a visit that is not there builds an
    // empty document (false).
    bool PrepareReport(double visNo);
    const TReportDocument& Document() const { return *FDoc; }

private:
    TDatabase* FDb;
    std::optional<TReportDocument> FDoc;
};

// The clinic's name: ORG_NAME of the organisation the general settings name as ours.
QString OurClinicName(TDatabase* db);

// The register window while it exists (its print forms read it).
TVissForm* VissFormInstance();
void SetVissFormInstance(TVissForm* form);

// Shows a document in the print preview; tests take it instead.
void PreviewReportDocument(const TReportDocument& doc, const QString& caption);
using TReportPreviewHook = std::function<void(const TReportDocument&, const QString& caption)>;
TReportPreviewHook SetReportPreviewHook(TReportPreviewHook hook);
