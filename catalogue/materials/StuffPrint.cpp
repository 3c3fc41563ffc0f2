/*
 * Reads the filtered materials into an in-memory model and lays that model out as a report with
 * title, column header, detail, summary and page footer. The rows are fetched completely before
 * the layout starts, so the total in the summary is simply the model's row count.
 */
#include "catalogue/materials/StuffPrint.h"

#include "catalogue/CatalogueSql.h"
#include "core/db/Database.h"
#include "core/db/Query.h"

#include <QStandardItemModel>

#include <memory>

namespace {

using CatalogueSql::Str;

// These are the model's column numbers. The field names in BuildStuffsReport stand in the same
// order, so a new column has to be added at the same place in both.
enum { CCode, CName, CPrice, CCur, CUnit, CCount };

} // namespace

TReportDocument BuildStuffsReport(TDatabase& db, const TStuffsFilter& filter,
                                  const TStuffPrintOptions& o)
{
    const TBuiltSql b = BuildStuffsSql(filter);
    TQuery q(&db);
    // The report gets only a bare pointer to this model, so it has to live until Build has run.
    auto rows = std::make_unique<QStandardItemModel>(0, CCount);
    static const char* fields[CCount] = {"STUFF_CODE", "STUFF_NAME", "STUFF_PRICE", "CUR_DENOTE",
                                         "UNIT_DENOTE"};
    for (OpenBuilt(q, b); !q.Eof(); q.Next()) {
        QList<QStandardItem*> row;
        for (const char* f : fields) {
            auto* item = new QStandardItem;
            item->setData(q.FieldByName(QLatin1String(f)).Value(), Qt::DisplayRole);
            row << item;
        }
        rows->appendRow(row);
    }

    TReport report;
    report.Page().Margins(10);
    report.SetModel(rows.get());
    TReportBand& title = report.Title(22);
    title.Text(QRectF(0, 0, 190, 7), Str("СПРАВОЧНИК МАТЕРИАЛОВ")).Bold().Size(14).Center();
    title.Text(QRectF(0, 8, 190, 6), o.OrgName).Center();
    const bool searched = !o.SearchText.isEmpty();
    title.Text(QRectF(0, 15, 60, 5), searched ? o.SearchModeText : QString());
    title.Text(QRectF(60, 15, 130, 5), o.SearchText);

    // Cells are given as left edge and width: 20 + 100 + 28 + 20 + 22 = 190, the A4 width of 210
    // less two margins of 10. The detail band repeats these numbers to keep the frames aligned.
    TReportBand& header = report.ColumnHeader(6);
    header.Cell(0, 20, Str("Код")).Bold().Frame();
    header.Cell(20, 100, Str("Наименование материала")).Bold().Frame();
    header.Cell(120, 28, Str("СВЦ")).Bold().Frame().Right();
    header.Cell(148, 20, Str("Валюта")).Bold().Frame().Center();
    header.Cell(168, 22, Str("Ед.изм.")).Bold().Frame().Center();

    TReportBand& detail = report.Detail(5);
    detail.Field(CCode, 0, 20).Frame();
    detail.Field(CName, 20, 100).Frame().Stretch();
    detail.Field(CPrice, 120, 28).Frame().Money().Right();
    detail.Field(CCur, 148, 20).Frame().Center();
    detail.Field(CUnit, 168, 22).Frame().Center();

    report.Summary(7).Cell(0, 190, Str("Всего материалов: %1").arg(rows->rowCount())).Bold();
    // A function instead of a text, because the page number differs from page to page.
    report.PageFooter(6)
        .Cell(0, 190, TValue([](const TReportContext& c) { return Str("Стр. %1").arg(c.Page()); }))
        .Right();
    return report.Build();
}
