#pragma once

// The parts the printed stock forms (M-4, M-11, the acts) share: the codes box, the one-row table
// of the document's particulars, the numbered column header and the signature lines.

#include "core/report/Report.h"

#include <QList>
#include <QString>

// One box of the particulars: a caption over a sub-caption over the value.
struct TPrintBox
{
    double X, W;
    QString Top;
    QString Sub;
    QString Value;
};

// One column title of the lines, numbered from 1 under it.
struct TPrintHead
{
    double X, W;
    QString Text;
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
// The titles 13 mm high with their numbers below.
void AddNumberedHeader(TReportBand& band, const QList<TPrintHead>& heads);
// The positions of a print's rows in the order of the window's line grid: `rowKeys` are the
// rows' line keys as read, `gridKeys` the grid's in its order. Rows the grid does not list follow
// in the order read.
QList<int> GridOrder(const QList<double>& rowKeys, const QList<double>& gridKeys);
// "who:", lines for the post and the signature, the name written out, and their captions.
void AddSignature(TReportBand& band, double x, double y, const QString& who, const QString& name);
