#pragma once

// The parts the printed stock forms (M-4, M-11, the acts) share: the codes box, the one-row table
// of the document's particulars, the numbered column header and the signature lines.

#include "core/report/Report.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

class QStandardItemModel;
class TDatabase;
class TQuery;

// The width of the landscape A4 page the forms are printed on, inside its margins, in mm.
constexpr double StockPrintWidth = 277;

// One box of the particulars: a caption over a sub-caption over the value.
struct TPrintBox
{
    double X, W;
    QString Top;
    QString Sub;
    QString Value;
    // The top caption's width when it stands over this box and the next ones ("Отправитель:" over
    // "структурное подразделение" and "вид деятельности"); 0: the box's own width.
    double TopW = 0;
};

// One column title of the lines, numbered from 1 under it. With `GroupW` the title's part before
// ": " stands over this column and the next ones, `GroupW` wide ("Единица измерения" over "код"
// and "наиме- нование"), and the columns under it show their own part below it.
struct TPrintHead
{
    double X, W;
    QString Text;
    double GroupW = 0;
};

// "Типовая межотраслевая форма № ..." with its approval and the box of the OKUD and OKPO codes
// at the right of a landscape page.
void AddCodesBox(TReportBand& band, const QString& form, const QString& okud, const QString& okpo);
// The particulars from `y` down: captions and sub-captions 8 mm high, the values below them.
void AddParticulars(TReportBand& band, double y, const QList<TPrintBox>& boxes);
// The particulars of a form that moves materials out of a store: date, operation, sender and
// receiver with their activities, the corresponding account and the unit of output.
QList<TPrintBox> IssueParticulars(const QString& date, const QString& sender,
                                  const QString& receiver, const QString& subAcc);
// The titles 13 mm high with their numbers below; a group's title takes the top 6 mm over its
// columns.
void AddNumberedHeader(TReportBand& band, const QList<TPrintHead>& heads);
// The positions of a print's rows in the order of the window's line grid: `rowKeys` are the
// rows' line keys as read, `gridKeys` the grid's in its order. Rows the grid does not list follow
// in the order read.
QList<int> GridOrder(const QList<double>& rowKeys, const QList<double>& gridKeys);
// The lines of a form: `columns` (a select list of `count` printed columns) of the document's lines
// with their material and its unit, and the tables of `joins` (left joins). The rows follow the
// window's line grid (`gridKeys`). `value`, when given, gives the value printed in a column
// instead of the one read.
using TPrintValue = std::function<QVariant(TQuery& q, int column)>;
std::shared_ptr<QStandardItemModel> ReadPrintLines(TDatabase* db, double osbNo,
                                                   const QString& columns, const QString& joins,
                                                   int count, const QList<double>& gridKeys,
                                                   const TPrintValue& value = {});
// The material's name, number and unit (code and name) of each line from `x`, framed: the model's
// columns `nameColumn` to `nameColumn` + 3.
void AddMaterialFields(TReportBand& detail, double x, int nameColumn);
// A landscape A4 form over the lines read (the model must live until the form is built).
void StartLinesPrint(TReport& report, QStandardItemModel* lines);
// Captions with their names, one under the other from `y`: the caption 30 mm wide, the name
// underlined beside it.
void AddNamedLines(TReportBand& band, double y, double nameWidth, double step,
                   const QList<QPair<QString, QString>>& names);
// The total row's caption, right-aligned up to `right`, and a value framed at `x`.
void AddTotalCaption(TReportBand& band, const QString& caption, double right);
void AddTotalValue(TReportBand& band, double x, double w, const QString& value);
// The page number at the right of each page's foot.
void AddPageNumbers(TReport& report);
// "who:", lines for the post and the signature, the name written out, and their captions.
void AddSignature(TReportBand& band, double x, double y, const QString& who, const QString& name);
