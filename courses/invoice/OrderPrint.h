#pragma once

// The print forms of a course: the invoice on A4 and A5 with its question dialog "Печать цикла
// лечения", the diagnoses list of a course and the print of one rich-text field. Each form is a
// banded report (core/report/Report.h) that the caller previews; tests read its text.

#include "core/report/PrintLib.h"
#include "core/report/Report.h"
#include "courses/dental/ToothChart.h"

#include <QDateTime>
#include <QDialog>

class QCheckBox;
class QPushButton;
class QStandardItemModel;
class TDatabase;
class TQuery;
class TQueryModel;

// --- the question dialog
// ---------------------------------------------------------------------------
struct TOrderPrintOptions
{
    bool Chart = false;       // "Зубную карту"
    bool CourseNotes = false; // "Записи к счету"
    bool ClientNotes = false; // "Записи по клиенту" (A4 only)
    bool PaymentInfo = true; // "Информацию по оплате": the division's footer under the services
    bool Diagnoses = true; // "Диагнозы"
    bool Services = true;  // "Услуги"
};

class TKVOrderQstForm : public QDialog
{
    Q_OBJECT
public:
    // The tooth chart is offered in every profile but KARVELIN.
    explicit TKVOrderQstForm(bool chartOffered, QWidget* parent = nullptr);
    TOrderPrintOptions Options() const;

    QCheckBox* ChartChk;
    QCheckBox* CourseNotesChk;
    QCheckBox* ClientNotesChk;
    QCheckBox* PaymentChk;
    QCheckBox* DiagnosesChk;
    QCheckBox* ServicesChk;
    QPushButton* OKBtn;
};

// Shows the dialog; false (no print) when it is closed other than with OK.
bool AskOrderPrintOptions(TOrderPrintOptions& options);

// --- the invoice ---------------------------------------------------------------------------------
// The 34 tooth slots: slot n (1-34) holds the codes of the diagnoses on object n, each followed by
// ", ", in the given order; objects outside 1-34 have no slot. Index 0 is slot 1.
QStringList ToothSlots(const QList<QPair<int, QString>>& objectCodes);
// The upper and lower rows of tooth numbers over slots 1-16 and 17-32.
QStringList UpperTeeth();
QStringList LowerTeeth();

// The invoice report with the queries it prints from.
class TOrderReport
{
public:
    TOrderReport(TDatabase& db, double client, double course, bool a5,
                 const TOrderPrintOptions& options, const THeaderFooterDocs& headerFooter);
    ~TOrderReport();
    TReport& Report() { return FReport; }
    TReportDocument Build() const { return FReport.Build(); }

private:
    std::vector<std::unique_ptr<TQuery>> FQueries;
    std::vector<std::unique_ptr<QAbstractItemModel>> FModels;
    TReport FReport;
};

// What is wrong with the header and footer files ("" when both were read): each missing, refused
// or unnamed file by its name.
QString HeaderFooterProblem(const THeaderFooterDocs& headerFooter);

// The registered order printer: asks, reads the division's header and footer from the templates
// folder, fills their placeholders and shows the preview. The preview is a hook for tests.
void PrintOrder(double client, double course, double division, bool a5);
using TReportPreview = std::function<void(const TReportDocument& doc)>;
TReportPreview SetReportPreview(TReportPreview preview); // returns the previous one

// --- the diagnoses list --------------------------------------------------------------------------
// The course module's current diagnosis list for the client and course (with a course: message
// 538 and the course number, else the period); nothing (no pages) when the list is empty.
TReportDocument BuildDiagnosesList(TDatabase& db, TQuery& diagnoses, double client, double course,
                                   const QDate& from = {}, const QDate& to = {});
void PrintDiagnosesList(double client, double course);

// --- the dental chart ----------------------------------------------------------------------------
// "ЗУБНАЯ КАРТА" of the client with the chart pictures of the caller: for a course (`course` not
// 0) "По лечению:" and its number, else the period.
TReportDocument BuildDentalChartReport(TDatabase& db, double client, double course,
                                       const TDentalChartPictures& pictures, const QDate& from = {},
                                       const QDate& to = {});
void PrintDentalChart(double client, double course, const TDentalChartPictures& pictures);

// --- one rich-text field -------------------------------------------------------------------------
// The field's text on a page of the given set-up, one band that grows with it.
TReportDocument BuildRichFieldReport(const TPageSetup& page, TQuery& data, const QString& field);
// The emergency call card's page: 210 x 148 mm, portrait, margins of 10 mm.
TPageSetup CallCardPage();
// The field's text on the call card's page, in the preview.
void PrintCallRecord(TQuery& data, const QString& field);

// Registers the order printer and the diagnoses list print.
void RegisterOrderPrints();
