/*
 * Builds the printed act for a write-off or a consumption from one header structure. The lines are
 * read first, with two of the select's expressions chosen by the kind of act; the bands are then
 * laid out over those rows by column index, and the report is built at the end. The select list,
 * the column indexes and the cell positions therefore have to change together.
 */
#include "warehouse/documents/OsbActPrint.h"

#include "core/db/Database.h"
#include "core/db/Query.h"
#include "warehouse/documents/StockPrintParts.h"

#include <QStandardItemModel>

#include <memory>

namespace {

// Indexes into the select list of BuildActPrint, in the same order: a column added to one must be
// added at the same place in the other. CCount, here 11, is passed on as the number of columns.
enum { CDoc, CCab, CName, CCode, CUnitCode, CUnit, CFirst, CQty, CPrc, CAmount, CPar, CCount };

} // namespace

TReportDocument BuildActPrint(TDatabase* db, const TActPrintHeader& h)
{
    // Column 7: the issued quantity of a write-off, the packing of a consumption.
    const QString first = h.WriteOff ? QStringLiteral("OSF_STF_GIV")
                                     : QStringLiteral("COALESCE(OSF_UPA, 0) || '/' || "
                                                      "COALESCE(OSF_FAS, 0) || '/' || "
                                                      "COALESCE(OSF_FAL, 0)");
    // The amount follows the kind of act: price 10 with 3 issued gives 30 in a write-off, while a
    // consumption multiplies by OSF_STF_KRE. The quantity cell itself reads OSF_STF_KRE in both.
    const QString qty = h.WriteOff ? QStringLiteral("OSF_STF_GIV") : QStringLiteral("OSF_STF_KRE");
    // Left joins keep a line that has no room or no specialist.
    const auto rows = ReadPrintLines(
        db, h.OsbNo,
        QStringLiteral("PER_FULL_NAME, CAB_CODE, STUFF_NAME, STUFF_CODE, UNIT_CODE, UNIT_DENOTE, "
                       "%1, OSF_STF_KRE, OSF_STF_PRC, (OSF_STF_PRC * %2), OSF_PAR_NO")
            .arg(first, qty),
        QStringLiteral("left join CABINETS on (CAB_NO = OSF_CAB_NO)\n"
                       "left join PERSONS on (PER_NO = OSF_DOC_NO)\n"),
        CCount, h.GridKeys);
    TReport r;
    StartLinesPrint(r, rows.get());
    const QString date = h.Date.toString(QStringLiteral("dd.MM.yyyy"));
    TReportBand& title = r.Title(52);
    title
        .Text(QRectF(0, 0, StockPrintWidth, 8),
              (h.WriteOff ? QStringLiteral("АКТ СПИСАНИЯ № ") : QStringLiteral("АКТ РАСХОДА № ")) +
                  h.Number)
        .Bold()
        .Center()
        .Size(12);
    AddNamedLines(title, 10, 150, 6,
                  {{QStringLiteral("Организация:"), h.OrgName},
                   {QStringLiteral("Специалист:"), h.ToPerName},
                   {QStringLiteral("Помещение:"), h.RoomName}});
    AddParticulars(title, 28, IssueParticulars(date, h.StoreName, QStringLiteral("-"), h.SubAcc));

    // Each entry starts where the previous one ends (158 + 20 = 178), from 0 to 277. The detail
    // fields repeat these offsets and widths, so a column moved here must move there too.
    AddNumberedHeader(
        r.ColumnHeader(18),
        {
            {0, 18,
             h.WriteOff ? QStringLiteral("Куда списано: специ- алист")
                        : QStringLiteral("Куда израсходовано: специ- алист"),
             36},
            {18, 18, QStringLiteral("помеще- ние")},
            {36, 70, QStringLiteral("Материальные ценности: наименование")},
            {106, 22, QStringLiteral("номенк- латурный номер")},
            {128, 14,
             h.WriteOff ? QStringLiteral("Единица измерения: код")
                        : QStringLiteral("Ед. измерения: код"),
             30},
            {142, 16, QStringLiteral("наиме- нова- ние")},
            {158, 20,
             h.WriteOff ? QStringLiteral("Количество: выдано")
                        : QStringLiteral("Количество: уп/фас/Vф")},
            {178, 18, h.WriteOff ? QStringLiteral("списано") : QStringLiteral("расход")},
            {196, 20, QStringLiteral("Цена ед., руб. коп.")},
            {216, 24, QStringLiteral("Сумма, руб. коп.")},
            {240, 37, QStringLiteral("Номер по складской картотеке (партия)")},
        });

    TReportBand& detail = r.Detail(5);
    // The specialist by name, as the header names them, not by key.
    detail.Field(CDoc, 0, 18).Frame().Center().Stretch().Size(8);
    detail.Field(CCab, 18, 18).Frame().Center().Size(8);
    // Takes the span from 36 to 158; no other call here places CCode, CUnitCode or CUnit.
    AddMaterialFields(detail, 36, CName);
    // A consumption's packing is text such as 2/0/5, a null part read as 0, so it gets no number
    // format.
    if (h.WriteOff)
        detail.Field(CFirst, 158, 20).Frame().Number(3).Right().Size(8);
    else
        detail.Field(CFirst, 158, 20).Frame().Center().Size(8);
    detail.Field(CQty, 178, 18).Frame().Number(3).Right().Size(8);
    detail.Field(CPrc, 196, 20).Frame().Money().Right().Size(8);
    detail.Field(CAmount, 216, 24).Frame().Money().Right().Size(8);
    detail.Field(CPar, 240, 37).Frame().Center().Size(8);

    TReportBand& summary = r.Summary(24);
    AddTotalCaption(summary, QStringLiteral("ИТОГО:"), 196);
    // The total comes from the caller's header and is not added up from the rows printed above it.
    AddTotalValue(summary, 216, 24, QString::number(h.Sum, 'f', 2));
    AddSignature(summary, 0, 12, QStringLiteral("Отпустил:"), h.FrPerName);
    AddPageNumbers(r);
    return r.Build();
}
