#pragma once

class QTableView;
class QWidget;

// A read-only list grid of the exchange windows: whole rows selected, no row numbers.
QTableView* ExchangeGrid(const char* objectName, QWidget* parent);
