#pragma once

// The lot routines and the course routines that the document windows and the courses call: a new
// lot, the lot a receipt line goes into, the copies of a line split over lots, and a course's
// material norms and prices. They run the library module's statements (TLibDM), join the caller's
// transaction (starting and committing their own only when none is open) and return a result.

#include <QDate>
#include <QString>

class TDatabase;

// Whether a lot's price is a line's price: within 0.000005 of it (the five decimals of the price,
// as the receipt matches its lots).
bool LotPriceMatches(double linePrice, double lotPrice);

// Inserts one PARTY row (key from the key service, code = the key as text); returns the key.
// Database errors pass to the caller.
double CreateParty(const QString& note, TDatabase* db, const QDate& lastReceipt, double fasNo,
                   double fal, double fas, double pmtNo, double curNo, double prc, double stfNo,
                   double divNo);
// Binds a receipt line to the first lot of the store and material whose price lies within
// 0.000005 of `prc` (a lot found keeps its own currency and payment form), creating one noted
// "Создана автоматически" when there is none; the line then takes the lot's store. Returns the lot;
// `made` (when given) tells whether it was created for the line.
double FindOrCreateReceiptLot(TDatabase* db, const QDate& date, double pmtNo, double curNo,
                              double prc, double stfNo, double divNo, double osfNo,
                              bool* made = nullptr);

// Copies of line `osfNo` under the key `newOsfNo` for lot `parNo` with the lot's price and the
// quantity in issue and consumption (Gio), issue (Giv) or consumption (Out). A failure undoes
// the copy alone, is shown with the routine's message and gives false.
bool CopyStockLineGio(double osfNo, double parNo, double quantity, double newOsfNo);
bool CopyStockLineGiv(double osfNo, double parNo, double quantity, double newOsfNo);
bool CopyStockLineOut(double osfNo, double parNo, double quantity, double newOsfNo);
// The material norms of every service line of a course as consumption lines; false (with the
// message) on an error, which undoes them alone.
bool AddOsfNorms(double ordNo, double patNo, double pmtNo);
// Reprices the course's material lines from the catalogue into the course currency.
bool ChgStfPrice(double ordNo, double ordCurNo);
