#include "warehouse/documents/OsbInpPrint.h"

#include "core/db/Database.h"
#include "core/db/Query.h"

#include <QStandardItemModel>

#include <memory>

namespace {

enum { CName, CCode, CUnitCode, CUnit, CQty, CPrc, CSum, CSumNds, CTotal, CParCode, CCount };

} // namespace

TReportDocument BuildReceiptPrint(TDatabase* db, const TReceiptPrintHeader& h)
{
    TQuery q(db);
    const QString order = TDatabase::IsIdentifier(h.Order) ? h.Order : QStringLiteral("STUFF_NAME");
    q.SetSql(QStringLiteral("select STUFF_NAME, STUFF_CODE, UNIT_CODE, UNIT_DENOTE, OSF_STF_DEB, "
                            "OSF_STF_PRC, OSF_STF_SUM, OSF_STF_SUMNDS, OSF_STF_TOTALSUM, PAR_CODE "
                            "from ORDSTF\n"
                            "left join STUFF on (STUFF_NO = OSF_STF_NO)\n"
                            "left join UNITS on (UNIT_NO = STUFF_UNIT_NO)\n"
                            "left join PARTY on (PAR_NO = OSF_PAR_NO)\n"
                            "where (OSF_OSB_NO = :OsbNo)\n"
                            "order by %1, OSF_NO")
                 .arg(order));
    q.SetParam(QStringLiteral("OsbNo"), h.OsbNo);
    // The model lives as long as the report's layouts need it: the document is built at once.
    auto rows = std::make_shared<QStandardItemModel>(0, CCount);
    double quantity = 0;
    for (q.Open(); !q.Eof(); q.Next()) {
        QList<QStandardItem*> row;
        for (int c = 0; c < CCount; ++c) {
            auto* item = new QStandardItem;
            item->setData(q.Fields(c).Value(), Qt::DisplayRole);
            row << item;
        }
        quantity += q.Fields(CQty).AsFloat();
        rows->appendRow(row);
    }

    TReport r;
    r.Page().Landscape().Margins(10);
    r.SetModel(rows.get());
    const double w = 277;
    const QString date = h.Date.toString(QStringLiteral("dd.MM.yyyy"));
    TReportBand& title = r.Title(62);
    title
        .Text(QRectF(0, 0, 190, 8),
              QStringLiteral("ПРИХОДНЫЙ ОРДЕР № ") + h.Number + QStringLiteral(" от ") + date)
        .Bold()
        .Size(12);
    title.Text(QRectF(190, 0, 87, 4), QStringLiteral("Типовая межотраслевая форма № М-4"))
        .Right()
        .Size(7);
    title
        .Text(QRectF(160, 4, 117, 4),
              QStringLiteral("Утверждена постановлением Госкомстата России от 30.10.97 № 71а"))
        .Right()
        .Size(7);
    title.Text(QRectF(247, 9, 30, 4), QStringLiteral("Коды")).Frame().Center().Size(8);
    title.Text(QRectF(217, 13, 30, 4), QStringLiteral("Форма по ОКУД")).Right().Size(8);
    title.Text(QRectF(247, 13, 30, 4), QStringLiteral("0315003")).Frame().Center().Size(8);
    title.Text(QRectF(217, 17, 30, 4), QStringLiteral("по ОКПО")).Right().Size(8);
    title.Text(QRectF(247, 17, 30, 4), h.Okpo).Frame().Center().Size(8);
    title.Text(QRectF(0, 12, 50, 5), QStringLiteral("Организация:"));
    title.Text(QRectF(50, 12, 160, 5), h.OrgName).Frame(TBorder::Bottom);
    title.Text(QRectF(0, 18, 50, 5), QStringLiteral("Структурное подразделение:"));
    title.Text(QRectF(50, 18, 160, 5), h.PodName).Frame(TBorder::Bottom);
    struct TCol
    {
        double X, W;
        const char* Top;
        const char* Sub;
        QString Value;
    };
    const TCol cols[] = {
        {0, 22, "Дата состав- ления", "", date},
        {22, 20, "Код вида операции", "", QStringLiteral("-")},
        {42, 45, "Склад", "", h.StoreName},
        {87, 55, "Поставщик:", "наименование", h.SupplierName},
        {142, 15, "", "код", QStringLiteral("-")},
        {157, 25, "Страховая компания", "", QStringLiteral("-")},
        {182, 25, "Корреспондирующий счет", "счет, субсчет", h.SubAcc},
        {207, 20, "", "код аналити- ческого учета", QStringLiteral("-")},
        {227, 25, "Номер документа", "сопроводи- тельного", h.DocSopro},
        {252, 25, "", "платеж- ного", h.DocPlate},
    };
    for (const TCol& c : cols) {
        title.Text(QRectF(c.X, 26, c.W, 8), QString::fromUtf8(c.Top))
            .Frame()
            .Center()
            .Wrap()
            .Size(7);
        title.Text(QRectF(c.X, 34, c.W, 8), QString::fromUtf8(c.Sub))
            .Frame()
            .Center()
            .Wrap()
            .Size(7);
        title.Text(QRectF(c.X, 42, c.W, 8), c.Value).Frame().Center().Wrap().Size(8);
    }

    struct THead
    {
        double X, W;
        const char* Text;
    };
    const THead heads[] = {
        {0, 70, "Материальные ценности: наименование, сорт, марка, размер"},
        {70, 22, "номенк- латурный номер"},
        {92, 14, "Единица измерения: код"},
        {106, 16, "наиме- нование"},
        {122, 18, "Количество по документу"},
        {140, 18, "принято"},
        {158, 20, "Цена, руб. коп."},
        {178, 22, "Сумма без учета НДС, руб. коп."},
        {200, 20, "Сумма НДС, руб. коп."},
        {220, 22, "Всего с учетом НДС, руб. коп."},
        {242, 15, "Номер паспорта"},
        {257, 20, "Порядковый номер по складской картотеке"},
    };
    TReportBand& header = r.ColumnHeader(18);
    for (int i = 0; i < 12; ++i) {
        header.Text(QRectF(heads[i].X, 0, heads[i].W, 13), QString::fromUtf8(heads[i].Text))
            .Frame()
            .Center()
            .Wrap()
            .Size(7);
        header.Text(QRectF(heads[i].X, 13, heads[i].W, 5), QString::number(i + 1))
            .Frame()
            .Center()
            .Size(7);
    }

    TReportBand& detail = r.Detail(5);
    detail.Field(CName, 0, 70).Frame().Stretch().Size(8);
    detail.Field(CCode, 70, 22).Frame().Size(8);
    detail.Field(CUnitCode, 92, 14).Frame().Center().Size(8);
    detail.Field(CUnit, 106, 16).Frame().Center().Size(8);
    detail.Field(CQty, 122, 18).Frame().Number(3).Right().Size(8);
    detail.Field(CQty, 140, 18).Frame().Number(3).Right().Size(8);
    detail.Field(CPrc, 158, 20).Frame().Money().Right().Size(8);
    detail.Field(CSum, 178, 22).Frame().Money().Right().Size(8);
    detail.Field(CSumNds, 200, 20).Frame().Money().Right().Size(8);
    detail.Field(CTotal, 220, 22).Frame().Money().Right().Size(8);
    detail.Cell(242, 15, QStringLiteral("-")).Frame().Center().Size(8);
    detail.Field(CParCode, 257, 20).Frame().Center().Size(8);

    TReportBand& summary = r.Summary(30);
    summary.Text(QRectF(0, 0, 122, 5), QStringLiteral("Итого:")).Right().Bold().Size(8);
    summary.Text(QRectF(140, 0, 18, 5), QString::number(quantity, 'f', 3)).Frame().Right().Size(8);
    summary.Text(QRectF(178, 0, 22, 5), QString::number(h.Sum, 'f', 2)).Frame().Right().Size(8);
    summary.Text(QRectF(200, 0, 20, 5), QString::number(h.SumNds, 'f', 2)).Frame().Right().Size(8);
    summary.Text(QRectF(220, 0, 22, 5), QString::number(h.SumTot, 'f', 2)).Frame().Right().Size(8);
    auto sign = [&](double x, const QString& who, const QString& name) {
        summary.Text(QRectF(x, 12, 15, 5), who).Size(8);
        summary.Text(QRectF(x + 15, 12, 30, 5), QString()).Frame(TBorder::Bottom);
        summary.Text(QRectF(x + 47, 12, 25, 5), QString()).Frame(TBorder::Bottom);
        summary.Text(QRectF(x + 74, 12, 45, 5), name).Frame(TBorder::Bottom).Size(8);
        summary.Text(QRectF(x + 15, 17, 30, 4), QStringLiteral("должность")).Center().Size(6);
        summary.Text(QRectF(x + 47, 17, 25, 4), QStringLiteral("подпись")).Center().Size(6);
        summary.Text(QRectF(x + 74, 17, 45, 4), QStringLiteral("расшифровка подписи"))
            .Center()
            .Size(6);
    };
    sign(0, QStringLiteral("Принял:"), h.ToPerName);
    sign(140, QStringLiteral("Сдал:"), h.FrPerName);
    r.PageFooter(5).Cell(0, w, TValue::PageNumber()).Right().Size(7);
    return r.Build();
}
