#pragma once

// Each lot's stock as the database keeps it (the table PARSTOCK, kept by triggers on the stock
// lines in the transaction of every line that moves it; schema/LotStock.h): what a window reads
// at every step, instead of summing the lot's history.

#include <QString>

class TDatabase;

// What lies in the lot's store (received less issued over all its lines), as this connection
// sees it; 0 for a lot without lines.
double StoredLotStock(TDatabase* db, double parNo);

// `order` (a list's ORDER BY items) made unique by the lot key PAR_NO after them, unless they
// name it already.
QString LotOrderByKey(const QString& order);
