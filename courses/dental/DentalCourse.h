#pragma once

// The rules of the dental course window that need no window: the course's defaults and texts,
// the pictures of the chart tab drawn from the course module's lists (the chart print takes the
// same pictures), copying the current diagnosis or service onto a clicked tooth, the visit link
// written when the course is stored, and the back-dating refusal.

#include "courses/dental/ToothChart.h"

#include <QDate>
#include <QDateTime>
#include <QString>

class QWidget;
class TDatabase;
class TDiasSemForm;
class TJobsSemForm;
class TOrdsDM;
struct TSemCourse;

constexpr int DentalCourseType = 102;
constexpr int BackdatingRight = 100066; // "Запрет исправлять счета задним числом"

// "Стоматологическое лечение / Счет № " + the number.
QString DentalCourseTitle(double ordNo);
// The window's title for a client.
QString DentalWindowTitle(const QString& clientName);
// A new course: type 102 and the title above, in the module's edited course row.
void InitNewDentalCourse(TOrdsDM& dm);
// The change-log text of the course in this window: "< " + ORD_TOTAL_PRICE + " >".
QString DentalOrdText(double totalPrice);
// The refusal to store an existing course that starts before the server's date for a holder of
// 100066; empty when it may be stored.
QString BackdatingRefusal(bool existing, const QDateTime& start, const QDate& serverDate,
                          bool holdsRight);

// The chart's rows from the module's diagnosis and service lists in their order; each list
// returns to its current row.
QList<TChartDia> ChartDiasOf(TOrdsDM& dm);
QList<TChartJob> ChartJobsOf(TOrdsDM& dm);
TDentalChartPictures CourseChartPictures(TOrdsDM& dm, bool diaPictograms, bool jobPictograms);

// Copies the current diagnosis line onto the tooth (the object's name into ODI_OBJECT), reopens
// the list on the copy; 0 and nothing written when the list has no current row.
double CopyDiagnosisToTooth(TOrdsDM& dm, int tooth);
// Copies the current service line onto the tooth and prices it by the course's tariff; 0 and
// nothing written when the list has no current row.
double CopyServiceToTooth(TOrdsDM& dm, int tooth);
// A click on the chart with the copy modes: the diagnosis copy mode copies the diagnosis, the
// service copy mode the service, onto the tooth under the click. True when something was copied.
bool ChartCopyClick(TOrdsDM& dm, int x, int y, bool diaCopy, bool jobCopy);
// A click on the service row of teeth with the service copy mode.
bool ServiceRowCopyClick(TOrdsDM& dm, int x, int y, bool jobCopy);

// The dental window's delete of the selected service lines, in selection order: the change log
// "D" of each line, its material lines and the line itself (verified lines too), all in one
// transaction; then the lists and sums. Returns the number deleted (0 when the user may not write
// lines).
int DeleteDentalServices(TOrdsDM& dm, const QList<double>& ojbNos);
// The question of "Выполнить все" (message 519 first).
QString DoneAllQuestion(const QDate& doneDate, const QString& doc1Name);
// The caption of "По диагнозу / стандарту:" ticked on a diagnosis, or unticked.
QString ByDiagnosisCaption(bool ticked, const QString& diaCode, const QString& diaText);

// Once the course is stored, its visit names it (VIS_ORD_NO), and the visit that visit refers to
// (VIS_VIB_NO) is marked (VIS_ORD = 1). Runs inside the caller's store transaction; nothing
// without a visit.
void LinkCourseVisit(TDatabase& db, double ordNo, double visNo);

// The services picker by tooth on the course: its lines go through the shared line insert on the
// chosen tooth with the course's current diagnosis, are marked done on `doneDate` for a holder of
// 100089, and are priced by the course's tariff.
TSemCourse SemCourseOf(TOrdsDM& dm, const QDate& doneDate);
// Opens it (the course's coefficient `ko` for its lines); says why and gives null without a
// tariff.
TJobsSemForm* OpenStandardPicker(TOrdsDM& dm, double ko, const QDate& doneDate, QWidget* owner);
// Opens the diagnosis picker by tooth on the course; says why and gives null without
// specialist 1.
TDiasSemForm* OpenDiagnosisPicker(TOrdsDM& dm, QWidget* owner);

// The width of each side panel of the chart tab, which centres the 784-pixel pictures.
int ChartSideWidth(int panelWidth);

// The texts of the window's numbered messages.
void AddDentalCourseMessages();
