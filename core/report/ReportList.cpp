// The printed list of a grid window.

#include "core/report/Report.h"

#include <QDate>

#include <numeric>

// Builds the report description for a table model; the pages come later from Build(). Column
// titles and widths are settled first, because the header cell and the detail field of each column
// are then placed in one pass from the same x and width, which keeps captions over their data.
// With no model and no columns the list has just its title and footer.
TReport MakeListReport(QAbstractItemModel* model, const QString& title,
                       std::vector<TListColumn> columns, const TPageSetup& page)
{
    TReport report;
    report.Page() = page;
    if (report.Page().Title().isEmpty())
        report.Page().JobTitle(title);
    report.SetModel(model);

    if (columns.empty() && model)
        for (int column = 0; column < model->columnCount(); ++column)
            columns.emplace_back(column);
    for (TListColumn& column : columns)
        if (column.Title.isEmpty() && model)
            column.Title = model->headerData(column.Column, Qt::Horizontal).toString();

    // Columns without a width share what the others leave; the whole is narrowed to the page.
    const double width = report.Width();
    const double fixed = std::accumulate(columns.begin(), columns.end(), 0.0,
                                         [](double sum, const auto& c) { return sum + c.Width; });
    const auto automatic =
        std::count_if(columns.begin(), columns.end(), [](const auto& c) { return c.Width <= 0; });
    // On a 190 mm page, widths 100, 0 and 0 leave 90 mm, so each open column gets 45 mm. The floor
    // of 10 mm a column keeps open columns visible when the fixed ones take nearly everything.
    if (automatic > 0) {
        const double share = std::max(width - fixed, 10.0 * static_cast<double>(automatic)) /
                             static_cast<double>(automatic);
        for (TListColumn& column : columns)
            if (column.Width <= 0)
                column.Width = share;
    }
    const double total = std::accumulate(columns.begin(), columns.end(), 0.0,
                                         [](double sum, const auto& c) { return sum + c.Width; });
    // Fixed widths of 180 mm plus two open columns at the 10 mm floor make 200 mm; the factor 190
    // / 200 turns them into 171, 9.5 and 9.5 mm. A narrower list is not widened.
    if (total > width)
        for (TListColumn& column : columns)
            column.Width *= width / total;

    report.Title(10).Cell(0, width, title).Bold().Size(12).Center();
    auto& header = report.ColumnHeader(6);
    auto& detail = report.Detail(5);
    double x = 0;
    for (const TListColumn& column : columns) {
        header.Cell(x, column.Width, column.Title)
            .Bold()
            .Center()
            .Stretch()
            .Frame()
            .Fill(QColor(0xe8, 0xe8, 0xe8));
        detail.Field(column.Column, x, column.Width)
            .Align(column.Align)
            .Stretch()
            .Frame()
            .Format(column.Format);
        x += column.Width;
    }
    auto& footer = report.PageFooter(6);
    // The date is fixed here, when the report is made, while the page number is a TValue that is
    // worked out during layout.
    footer.Cell(0, width / 2, QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")))
        .Size(8)
        .Align(Qt::AlignLeft | Qt::AlignBottom);
    footer.Cell(width / 2, width / 2, TValue::PageNumber())
        .Size(8)
        .Align(Qt::AlignRight | Qt::AlignBottom);
    return report;
}
