#pragma once

// A grid layout written as a table: one list of cells a row, placed from column 0 to the right.
// A text cell becomes a label, an empty cell ({}) leaves its column free, and a cell may span
// more than one column: {PathE, 3}.

#include <QString>

#include <initializer_list>

class QGridLayout;
class QLayout;
class QWidget;

struct TGridCell
{
    TGridCell() = default;
    TGridCell(QWidget* widget, int span = 1) : Widget(widget), Span(span) {}
    TGridCell(QLayout* layout, int span = 1) : Layout(layout), Span(span) {}
    TGridCell(const QString& label, int span = 1) : Label(label), Span(span) {}
    TGridCell(const char* label, int span = 1) : Label(QString::fromUtf8(label)), Span(span) {}

    QWidget* Widget = nullptr;
    QLayout* Layout = nullptr;
    QString Label;
    int Span = 1;
};

using TGridRow = std::initializer_list<TGridCell>;

// Places the rows from `firstRow` down; the labels belong to the grid's widget. Returns the row
// after the last one placed.
int PlaceGridRows(QGridLayout* grid, std::initializer_list<TGridRow> rows, int firstRow = 0);
