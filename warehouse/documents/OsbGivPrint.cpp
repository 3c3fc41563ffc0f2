#include "warehouse/documents/OsbGivPrint.h"

#include "core/db/Database.h"
#include "core/db/Query.h"
#include "core/lib/BaseLib.h"
#include "warehouse/documents/StockPrintParts.h"

#include <QStandardItemModel>

#include <memory>

namespace {

enum { CSubAcc, CName, CCode, CUnitCode, CUnit, CQty, CPrcNds, CTotal, CParCode, CCount };

} // namespace

TReportDocument BuildIssuePrint(TDatabase* db, const TIssuePrintHeader& h)
{
    TQuery q(db);
    q.SetSql(QStringLiteral("select OSF_SUBACC, STUFF_NAME, STUFF_CODE, UNIT_CODE, UNIT_DENOTE, "
                            "OSF_STF_GIV, OSF_STF_TOTALSUM, OSF_STF_TOTALSUM, PAR_CODE, OSF_NO "
                            "from ORDSTF\n"
                            "left join STUFF on (STUFF_NO = OSF_STF_NO)\n"
                            "left join UNITS on (UNIT_NO = STUFF_UNIT_NO)\n"
                            "left join PARTY on (PAR_NO = OSF_PAR_NO)\n"
                            "where (OSF_OSB_NO = :OsbNo)\n"
                            "order by STUFF_NAME, OSF_NO"));
    q.SetParam(QStringLiteral("OsbNo"), h.OsbNo);
    auto rows = std::make_shared<QStandardItemModel>(0, CCount);
    QList<QList<QStandardItem*>> read;
    QList<double> keys;
    for (q.Open(); !q.Eof(); q.Next()) {
        QList<QStandardItem*> row;
        for (int c = 0; c < CCount; ++c) {
            auto* item = new QStandardItem;
            QVariant v = q.Fields(c).Value();
            // The price with VAT: the line's total over its quantity.
            if (c == CPrcNds) {
                const double qty = q.Fields(CQty).AsFloat();
                v = qty != 0 ? QVariant(RoundToCents(q.Fields(CTotal).AsFloat() / qty))
                             : QVariant();
            }
            item->setData(v, Qt::DisplayRole);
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
    TReportBand& title = r.Title(72);
    title.Text(QRectF(0, 0, 190, 8), QStringLiteral("ТРЕБОВАНИЕ-НАКЛАДНАЯ № ") + h.Number)
        .Bold()
        .Size(12);
    AddCodesBox(title, QStringLiteral("М-11"), QStringLiteral("0315006"), h.Okpo);
    title.Text(QRectF(0, 12, 50, 5), QStringLiteral("Организация:"));
    title.Text(QRectF(50, 12, 160, 5), h.OrgName).Frame(TBorder::Bottom);
    AddParticulars(title, 20, IssueParticulars(date, h.StoreName, h.RoomName, h.SubAcc));
    const std::pair<const char*, QString> persons[] = {
        {"Через кого:", h.Per1Name}, {"Затребовал:", h.Per2Name}, {"Разрешил:", h.Per3Name}};
    double y = 48;
    for (const auto& [label, name] : persons) {
        title.Text(QRectF(0, y, 30, 5), QString::fromUtf8(label)).Size(8);
        title.Text(QRectF(30, y, 120, 5), name).Frame(TBorder::Bottom).Size(8);
        y += 7;
    }

    AddNumberedHeader(r.ColumnHeader(18),
                      {
                          {0, 22, QStringLiteral("Корреспондирующий счет: счет, субсчет")},
                          {22, 20, QStringLiteral("код анали-тического учета")},
                          {42, 70, QStringLiteral("Материальные ценности: наименование")},
                          {112, 22, QStringLiteral("номенк- латурный номер")},
                          {134, 14, QStringLiteral("Единица измерения: код")},
                          {148, 16, QStringLiteral("наиме- нование")},
                          {164, 20, QStringLiteral("Количество: затре- бовано")},
                          {184, 20, QStringLiteral("отпущено")},
                          {204, 22, QStringLiteral("Цена с НДС, руб. коп.")},
                          {226, 26, QStringLiteral("Сумма с учетом НДС, руб. коп.")},
                          {252, 25, QStringLiteral("Порядковый номер по складской картотеке")},
                      });

    TReportBand& detail = r.Detail(5);
    detail.Field(CSubAcc, 0, 22).Frame().Center().Size(8);
    detail.Cell(22, 20, QString()).Frame().Size(8);
    detail.Field(CName, 42, 70).Frame().Stretch().Size(8);
    detail.Field(CCode, 112, 22).Frame().Size(8);
    detail.Field(CUnitCode, 134, 14).Frame().Center().Size(8);
    detail.Field(CUnit, 148, 16).Frame().Center().Size(8);
    detail.Field(CQty, 164, 20).Frame().Number(3).Right().Size(8);
    detail.Field(CQty, 184, 20).Frame().Number(3).Right().Size(8);
    detail.Field(CPrcNds, 204, 22).Frame().Money().Right().Size(8);
    detail.Field(CTotal, 226, 26).Frame().Money().Right().Size(8);
    detail.Field(CParCode, 252, 25).Frame().Center().Size(8);

    TReportBand& summary = r.Summary(30);
    summary.Text(QRectF(0, 0, 204, 5), QStringLiteral("ИТОГО:")).Right().Bold().Size(8);
    summary.Text(QRectF(226, 0, 26, 5), QString::number(h.SumTot, 'f', 2)).Frame().Right().Size(8);
    AddSignature(summary, 0, 12, QStringLiteral("Отпустил:"), h.FrPerName);
    AddSignature(summary, 140, 12, QStringLiteral("Получил:"), h.ToPerName);
    r.PageFooter(5).Cell(0, w, TValue::PageNumber()).Right().Size(7);
    return r.Build();
}
