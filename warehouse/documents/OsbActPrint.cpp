#include "warehouse/documents/OsbActPrint.h"

#include "core/db/Database.h"
#include "core/db/Query.h"
#include "warehouse/documents/StockPrintParts.h"

#include <QStandardItemModel>

#include <memory>

namespace {

enum { CDoc, CCab, CName, CCode, CUnitCode, CUnit, CFirst, CQty, CPrc, CAmount, CPar, CCount };

} // namespace

TReportDocument BuildActPrint(TDatabase* db, const TActPrintHeader& h)
{
    TQuery q(db);
    // Column 7: the issued quantity of a write-off, the packing of a consumption.
    const QString first = h.WriteOff ? QStringLiteral("OSF_STF_GIV")
                                     : QStringLiteral("COALESCE(OSF_UPA, 0) || '/' || "
                                                      "COALESCE(OSF_FAS, 0) || '/' || "
                                                      "COALESCE(OSF_FAL, 0)");
    const QString qty = h.WriteOff ? QStringLiteral("OSF_STF_GIV") : QStringLiteral("OSF_STF_KRE");
    q.SetSql(QStringLiteral("select OSF_DOC_NO, CAB_CODE, STUFF_NAME, STUFF_CODE, UNIT_CODE, "
                            "UNIT_DENOTE, %1, OSF_STF_KRE, OSF_STF_PRC, (OSF_STF_PRC * %2), "
                            "OSF_PAR_NO, OSF_NO from ORDSTF\n"
                            "left join STUFF on (STUFF_NO = OSF_STF_NO)\n"
                            "left join UNITS on (UNIT_NO = STUFF_UNIT_NO)\n"
                            "left join CABINETS on (CAB_NO = OSF_CAB_NO)\n"
                            "where (OSF_OSB_NO = :OsbNo)\n"
                            "order by STUFF_NAME, OSF_NO")
                 .arg(first, qty));
    q.SetParam(QStringLiteral("OsbNo"), h.OsbNo);
    auto rows = std::make_shared<QStandardItemModel>(0, CCount);
    QList<QList<QStandardItem*>> read;
    QList<double> keys;
    for (q.Open(); !q.Eof(); q.Next()) {
        QList<QStandardItem*> row;
        for (int c = 0; c < CCount; ++c) {
            auto* item = new QStandardItem;
            item->setData(q.Fields(c).Value(), Qt::DisplayRole);
            row << item;
        }
        read << row;
        keys << q.Fields(CCount).AsFloat();
    }
    for (int i : GridOrder(keys, h.GridKeys))
        rows->appendRow(read[i]);

    TReport r;
    r.Page().Landscape().Margins(10);
    r.SetModel(rows.get());
    const double w = 277;
    const QString date = h.Date.toString(QStringLiteral("dd.MM.yyyy"));
    TReportBand& title = r.Title(52);
    title
        .Text(QRectF(0, 0, w, 8),
              (h.WriteOff ? QStringLiteral("АКТ СПИСАНИЯ № ") : QStringLiteral("АКТ РАСХОДА № ")) +
                  h.Number)
        .Bold()
        .Center()
        .Size(12);
    const std::pair<const char*, QString> names[] = {
        {"Организация:", h.OrgName}, {"Специалист:", h.ToPerName}, {"Помещение:", h.RoomName}};
    double y = 10;
    for (const auto& [label, name] : names) {
        title.Text(QRectF(0, y, 30, 5), QString::fromUtf8(label)).Size(8);
        title.Text(QRectF(30, y, 150, 5), name).Frame(TBorder::Bottom).Size(8);
        y += 6;
    }
    AddParticulars(title, 28, IssueParticulars(date, h.StoreName, QStringLiteral("-"), h.SubAcc));

    AddNumberedHeader(
        r.ColumnHeader(18),
        {
            {0, 18,
             h.WriteOff ? QStringLiteral("Куда списано: специ- алист")
                        : QStringLiteral("Куда израсходовано: специ- алист")},
            {18, 18, QStringLiteral("помеще- ние")},
            {36, 70, QStringLiteral("Материальные ценности: наименование")},
            {106, 22, QStringLiteral("номенк- латурный номер")},
            {128, 14, QStringLiteral("Ед. измерения: код")},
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
    detail.Field(CDoc, 0, 18).Frame().Center().Size(8);
    detail.Field(CCab, 18, 18).Frame().Center().Size(8);
    detail.Field(CName, 36, 70).Frame().Stretch().Size(8);
    detail.Field(CCode, 106, 22).Frame().Size(8);
    detail.Field(CUnitCode, 128, 14).Frame().Center().Size(8);
    detail.Field(CUnit, 142, 16).Frame().Center().Size(8);
    if (h.WriteOff)
        detail.Field(CFirst, 158, 20).Frame().Number(3).Right().Size(8);
    else
        detail.Field(CFirst, 158, 20).Frame().Center().Size(8);
    detail.Field(CQty, 178, 18).Frame().Number(3).Right().Size(8);
    detail.Field(CPrc, 196, 20).Frame().Money().Right().Size(8);
    detail.Field(CAmount, 216, 24).Frame().Money().Right().Size(8);
    detail.Field(CPar, 240, 37).Frame().Center().Size(8);

    TReportBand& summary = r.Summary(24);
    summary.Text(QRectF(0, 0, 196, 5), QStringLiteral("ИТОГО:")).Right().Bold().Size(8);
    summary.Text(QRectF(216, 0, 24, 5), QString::number(h.Sum, 'f', 2)).Frame().Right().Size(8);
    AddSignature(summary, 0, 12, QStringLiteral("Отпустил:"), h.FrPerName);
    r.PageFooter(5).Cell(0, w, TValue::PageNumber()).Right().Size(7);
    return r.Build();
}
