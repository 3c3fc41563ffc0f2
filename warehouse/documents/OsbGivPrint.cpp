/*
 * Builds the print document of a stock issue from a header record and the document's lines in the
 * database. The lines are read first into a row set with fixed column positions; the title, column
 * header, detail and summary bands are then laid out over it, and Build turns them into the
 * result. Names and the grand total come ready from the header record, so the caller fills it
 * before the call.
 */
#include "warehouse/documents/OsbGivPrint.h"

#include "core/db/Database.h"
#include "core/db/Query.h"
#include "core/lib/BaseLib.h"
#include "warehouse/documents/StockPrintParts.h"
#include "warehouse/ledger/StockLine.h"

#include <QStandardItemModel>

#include <memory>

namespace {

// Positions in the select list that BuildIssuePrint hands to ReadPrintLines, so both must keep the
// same order. CPrcNds has no column of its own: OSF_STF_TOTALSUM is selected twice to hold its
// place, which keeps CTotal at 7 and CParCode at 8.
enum { CSubAcc, CName, CCode, CUnitCode, CUnit, CQty, CPrcNds, CTotal, CParCode, CCount };

} // namespace

TReportDocument BuildIssuePrint(TDatabase* db, const TIssuePrintHeader& h)
{
    // The price with VAT: the line's total over its quantity.
    const auto rows = ReadPrintLines(
        db, h.OsbNo,
        QStringLiteral("OSF_SUBACC, STUFF_NAME, STUFF_CODE, UNIT_CODE, UNIT_DENOTE, OSF_STF_GIV, "
                       "OSF_STF_TOTALSUM, OSF_STF_TOTALSUM, PAR_CODE"),
        QStringLiteral("left join PARTY on (PAR_NO = OSF_PAR_NO)\n"), CCount, h.GridKeys,
        [](TQuery& line, int c) {
            if (c != CPrcNds)
                return line.Fields(c).Value();
            // A total of 118 for 4 units passes 29.5 to StockCents; a zero quantity leaves the
            // price empty instead of dividing by zero.
            const double qty = line.Fields(CQty).AsFloat();
            return qty != 0 ? QVariant(StockCents(line.Fields(CTotal).AsFloat() / qty,
                                                  RoundToCentsSetting))
                            : QVariant();
        });
    TReport r;
    // The report works on a raw pointer. rows is declared before r and so outlives it, Build
    // included.
    StartLinesPrint(r, rows.get());
    const QString date = h.Date.toString(QStringLiteral("dd.MM.yyyy"));
    TReportBand& title = r.Title(72);
    title.Text(QRectF(0, 0, 190, 8), QStringLiteral("ТРЕБОВАНИЕ-НАКЛАДНАЯ № ") + h.Number)
        .Bold()
        .Size(12);
    AddCodesBox(title, QStringLiteral("М-11"), QStringLiteral("0315006"), h.Okpo);
    title.Text(QRectF(0, 12, 50, 5), QStringLiteral("Организация:"));
    title.Text(QRectF(50, 12, 160, 5), h.OrgName).Frame(TBorder::Bottom);
    AddParticulars(title, 20, IssueParticulars(date, h.StoreName, h.RoomName, h.SubAcc));
    AddNamedLines(title, 48, 120, 7,
                  {{QStringLiteral("Через кого:"), h.Per1Name},
                   {QStringLiteral("Затребовал:"), h.Per2Name},
                   {QStringLiteral("Разрешил:"), h.Per3Name}});

    AddNumberedHeader(r.ColumnHeader(18),
                      {
                          {0, 18, QStringLiteral("Корреспондирующий счет: счет, субсчет"), 42},
                          {18, 24, QStringLiteral("код анали-тического учета")},
                          {42, 70, QStringLiteral("Материальные ценности: наименование")},
                          {112, 22, QStringLiteral("номенк- латурный номер")},
                          {134, 14, QStringLiteral("Единица измерения: код"), 30},
                          {148, 16, QStringLiteral("наиме- нование")},
                          {164, 20, QStringLiteral("Количество: затре- бовано")},
                          {184, 20, QStringLiteral("отпущено")},
                          {204, 22, QStringLiteral("Цена с НДС, руб. коп.")},
                          {226, 26, QStringLiteral("Сумма с учетом НДС, руб. коп.")},
                          {252, 25, QStringLiteral("Порядковый номер по складской картотеке")},
                      });

    TReportBand& detail = r.Detail(5);
    detail.Field(CSubAcc, 0, 18).Frame().Center().Size(8);
    // No data for this column; the empty cell keeps the frame unbroken between 18 and 42.
    detail.Cell(18, 24, QString()).Frame().Size(8);
    AddMaterialFields(detail, 42, CName);
    detail.Field(CQty, 164, 20).Frame().Number(3).Right().Size(8);
    detail.Field(CQty, 184, 20).Frame().Number(3).Right().Size(8);
    detail.Field(CPrcNds, 204, 22).Frame().Money().Right().Size(8);
    detail.Field(CTotal, 226, 26).Frame().Money().Right().Size(8);
    detail.Field(CParCode, 252, 25).Frame().Center().Size(8);

    TReportBand& summary = r.Summary(30);
    AddTotalCaption(summary, QStringLiteral("ИТОГО:"), 204);
    // Taken from the header, not added up from the printed rows; 226 and 26 repeat the place of
    // the CTotal column.
    AddTotalValue(summary, 226, 26, QString::number(h.SumTot, 'f', 2));
    AddSignature(summary, 0, 12, QStringLiteral("Отпустил:"), h.FrPerName);
    AddSignature(summary, 140, 12, QStringLiteral("Получил:"), h.ToPerName);
    AddPageNumbers(r);
    return r.Build();
}
