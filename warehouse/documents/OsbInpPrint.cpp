/*
 * Builds the M-4 printout of a receipt order from two sources: the line rows are read from the
 * database by the order's key, while the names, document numbers and money totals come ready in
 * TReceiptPrintHeader. The rows become a model that the detail band reads by column number, so the
 * query, the enum and the band's fields have to agree. Title, column header, detail and summary
 * are added in turn and built into the finished document before the model goes away.
 */
#include "warehouse/documents/OsbInpPrint.h"

#include "core/db/Database.h"
#include "core/db/Query.h"
#include "warehouse/documents/StockPrintParts.h"

#include <QStandardItemModel>

#include <memory>

namespace {

// Column numbers of the row model, in the order of the names handed to ReadPrintLines: CQty is 4
// and OSF_STF_DEB is the fifth name there. A new column goes into both lists at the same place,
// before CCount, which passes their number (10).
enum { CName, CCode, CUnitCode, CUnit, CQty, CPrc, CSum, CSumNds, CTotal, CParCode, CCount };

} // namespace

// PARTY is joined from the left, so a line without a lot is still printed, with its last cell
// empty.
TReportDocument BuildReceiptPrint(TDatabase* db, const TReceiptPrintHeader& h)
{
    // The model lives as long as the report's layouts need it: the document is built at once.
    const auto rows = ReadPrintLines(
        db, h.OsbNo,
        QStringLiteral("STUFF_NAME, STUFF_CODE, UNIT_CODE, UNIT_DENOTE, OSF_STF_DEB, OSF_STF_PRC, "
                       "OSF_STF_SUM, OSF_STF_SUMNDS, OSF_STF_TOTALSUM, PAR_CODE"),
        QStringLiteral("left join PARTY on (PAR_NO = OSF_PAR_NO)\n"), CCount, h.GridKeys);
    // The header carries no quantity, so it is added up from the rows; an empty value counts as 0.
    double quantity = 0;
    for (int row = 0; row < rows->rowCount(); ++row)
        quantity += rows->index(row, CQty).data().toDouble();
    TReport r;
    StartLinesPrint(r, rows.get());
    const QString date = h.Date.toString(QStringLiteral("dd.MM.yyyy"));
    TReportBand& title = r.Title(62);
    title
        .Text(QRectF(0, 0, 190, 8),
              QStringLiteral("ПРИХОДНЫЙ ОРДЕР № ") + h.Number + QStringLiteral(" от ") + date)
        .Bold()
        .Size(12);
    AddCodesBox(title, QStringLiteral("М-4"), QStringLiteral("0315003"), h.Okpo);
    title.Text(QRectF(0, 12, 60, 5), QStringLiteral("Организация:"));
    title.Text(QRectF(60, 12, 150, 5), h.OrgName).Frame(TBorder::Bottom);
    title.Text(QRectF(0, 18, 60, 5), QStringLiteral("Структурное подразделение:"));
    title.Text(QRectF(60, 18, 150, 5), h.PodName).Frame(TBorder::Bottom);
    // Boxes are given as left edge and width and follow without gaps: 0 + 22 = 22, 22 + 20 = 42,
    // up to 252 + 25 = 277. Where a box ends with one more number, it equals its own width plus
    // the next one's (55 + 15 = 70), so it changes with either width.
    AddParticulars(
        title, 26,
        {
            {0, 22, QStringLiteral("Дата состав- ления"), QString(), date},
            {22, 20, QStringLiteral("Код вида операции"), QString(), QStringLiteral("-")},
            {42, 45, QStringLiteral("Склад"), QString(), h.StoreName},
            {87, 55, QStringLiteral("Поставщик:"), QStringLiteral("наименование"), h.SupplierName,
             70},
            {142, 15, QString(), QStringLiteral("код"), QStringLiteral("-")},
            {157, 25, QStringLiteral("Страховая компания"), QString(), QStringLiteral("-")},
            {182, 25, QStringLiteral("Корреспондирующий счет"), QStringLiteral("счет, субсчет"),
             h.SubAcc, 45},
            {207, 20, QString(), QStringLiteral("код аналити- ческого учета"), QStringLiteral("-")},
            {227, 25, QStringLiteral("Номер документа"), QStringLiteral("сопроводи- тельного"),
             h.DocSopro, 50},
            {252, 25, QString(), QStringLiteral("платеж- ного"), h.DocPlate},
        });

    AddNumberedHeader(
        r.ColumnHeader(18),
        {
            {0, 70, QStringLiteral("Материальные ценности: наименование, сорт, марка, размер")},
            {70, 22, QStringLiteral("номенк- латурный номер")},
            {92, 14, QStringLiteral("Единица измерения: код"), 30},
            {106, 16, QStringLiteral("наиме- нование")},
            {122, 18, QStringLiteral("Количество по документу")},
            {140, 18, QStringLiteral("принято")},
            {158, 20, QStringLiteral("Цена, руб. коп.")},
            {178, 22, QStringLiteral("Сумма без учета НДС, руб. коп.")},
            {200, 20, QStringLiteral("Сумма НДС, руб. коп.")},
            {220, 22, QStringLiteral("Всего с учетом НДС, руб. коп.")},
            {242, 15, QStringLiteral("Номер паспорта")},
            {257, 20, QStringLiteral("Порядковый номер по складской картотеке")},
        });

    // Left edges and widths repeat those of the column header (122 and 18, 140 and 18, and so on);
    // a column resized in one place has to be resized in the other, and in the totals below.
    TReportBand& detail = r.Detail(5);
    AddMaterialFields(detail, 0, CName);
    // The received quantity fills both the "by document" and the "accepted" column.
    detail.Field(CQty, 122, 18).Frame().Number(3).Right().Size(8);
    detail.Field(CQty, 140, 18).Frame().Number(3).Right().Size(8);
    detail.Field(CPrc, 158, 20).Frame().Money().Right().Size(8);
    detail.Field(CSum, 178, 22).Frame().Money().Right().Size(8);
    detail.Field(CSumNds, 200, 20).Frame().Money().Right().Size(8);
    detail.Field(CTotal, 220, 22).Frame().Money().Right().Size(8);
    detail.Cell(242, 15, QStringLiteral("-")).Frame().Center().Size(8);
    detail.Field(CParCode, 257, 20).Frame().Center().Size(8);

    TReportBand& summary = r.Summary(30);
    AddTotalCaption(summary, QStringLiteral("Итого:"), 122);
    AddTotalValue(summary, 140, 18, QString::number(quantity, 'f', 3));
    // The money totals are the header's figures, not sums of the printed rows.
    AddTotalValue(summary, 178, 22, QString::number(h.Sum, 'f', 2));
    AddTotalValue(summary, 200, 20, QString::number(h.SumNds, 'f', 2));
    AddTotalValue(summary, 220, 22, QString::number(h.SumTot, 'f', 2));
    AddSignature(summary, 0, 12, QStringLiteral("Принял:"), h.ToPerName);
    AddSignature(summary, 140, 12, QStringLiteral("Сдал:"), h.FrPerName);
    AddPageNumbers(r);
    return r.Build();
}
