/*
 * Draws the shared pieces of the landscape stock forms as text cells at millimetre coordinates in
 * report bands, and reads a document's lines into the model that those bands print. ReadPrintLines
 * builds the model in the order of the window's grid, StartLinesPrint hands it to the report, and
 * AddMaterialFields ties detail cells to its columns by position, so the caller's select list and
 * field numbers have to agree. The drawing helpers keep no state between calls: positions are
 * either fixed for the 277 mm page or passed in.
 */
#include "warehouse/documents/StockPrintParts.h"

#include "core/db/Query.h"

#include <QHash>
#include <QStandardItemModel>

#include <algorithm>
#include <climits>
#include <numeric>

// The fixed x values end flush with the page's right edge, StockPrintWidth: 190 + 87, 160 + 117
// and 247 + 30 are each 277. Another page width or margin means moving them by hand.
void AddCodesBox(TReportBand& band, const QString& form, const QString& okud, const QString& okpo)
{
    band.Text(QRectF(190, 0, 87, 4), QStringLiteral("Типовая межотраслевая форма № ") + form)
        .Right()
        .Size(7);
    band.Text(QRectF(160, 4, 117, 4),
              QStringLiteral("Утверждена постановлением Госкомстата России от 30.10.97 № 71а"))
        .Right()
        .Size(7);
    band.Text(QRectF(247, 9, 30, 4), QStringLiteral("Коды")).Frame().Center().Size(8);
    band.Text(QRectF(217, 13, 30, 4), QStringLiteral("Форма по ОКУД")).Right().Size(8);
    band.Text(QRectF(247, 13, 30, 4), okud).Frame().Center().Size(8);
    band.Text(QRectF(217, 17, 30, 4), QStringLiteral("по ОКПО")).Right().Size(8);
    band.Text(QRectF(247, 17, 30, 4), okpo).Frame().Center().Size(8);
}

void AddParticulars(TReportBand& band, double y, const QList<TPrintBox>& boxes)
{
    // A caption over several boxes covers the tops of the boxes under it.
    double coveredTo = 0;
    for (const TPrintBox& b : boxes) {
        // Boxes must come in ascending X. A caption at 42 that is 70 wide sets coveredTo to 112:
        // the box at 87 then draws no top, and even a text in its Top is dropped, while the box at
        // 112 starts a new caption. The 0.01 mm slack keeps rounding from hiding a box that starts
        // exactly at the edge.
        if (b.X >= coveredTo - 0.01) {
            const double topW = b.TopW > 0 ? b.TopW : b.W;
            band.Text(QRectF(b.X, y, topW, 8), b.Top).Frame().Center().Wrap().Size(7);
            coveredTo = b.X + topW;
        }
        band.Text(QRectF(b.X, y + 8, b.W, 8), b.Sub).Frame().Center().Wrap().Size(7);
        band.Text(QRectF(b.X, y + 16, b.W, 8), b.Value).Frame().Center().Wrap().Size(8);
    }
}

QList<TPrintBox> IssueParticulars(const QString& date, const QString& sender,
                                  const QString& receiver, const QString& subAcc)
{
    const QString subdivision = QStringLiteral("структурное подразделение");
    const QString activity = QStringLiteral("вид деятельности");
    // The boxes tile the row from 0 to 277 without gaps, each X being the previous X plus its W,
    // so a changed width shifts all that follow. TopW is the sum of the boxes it spans: 45 + 25 =
    // 70 and 25 + 25 = 50.
    return {{0, 22, QStringLiteral("Дата состав- ления"), QString(), date},
            {22, 20, QStringLiteral("Код вида операции"), QString(), QStringLiteral("-")},
            {42, 45, QStringLiteral("Отправитель:"), subdivision, sender, 70},
            {87, 25, QString(), activity, QString()},
            {112, 45, QStringLiteral("Получатель:"), subdivision, receiver, 70},
            {157, 25, QString(), activity, QString()},
            {182, 25, QStringLiteral("Корреспондирующий счет"), QStringLiteral("счет, субсчет"),
             subAcc, 50},
            {207, 25, QString(), QStringLiteral("код аналити- ческого учета"), QString()},
            {232, 45, QStringLiteral("Учетная единица выпуска продукции (работ, услуг)"), QString(),
             QString()}};
}

void AddNumberedHeader(TReportBand& band, const QList<TPrintHead>& heads)
{
    constexpr double GroupH = 6;
    double groupTo = 0;
    for (int i = 0; i < heads.size(); ++i) {
        const TPrintHead& h = heads[i];
        const qsizetype colon = h.Text.indexOf(QStringLiteral(": "));
        // A group needs both a width and a non-empty part before ": "; with one of them missing
        // the title is drawn whole by the branches below.
        if (h.GroupW > 0 && colon > 0) {
            band.Text(QRectF(h.X, 0, h.GroupW, GroupH), h.Text.left(colon))
                .Frame()
                .Center()
                .Wrap()
                .Size(7);
            band.Text(QRectF(h.X, GroupH, h.W, 13 - GroupH), h.Text.mid(colon + 2))
                .Frame()
                .Center()
                .Wrap()
                .Size(7);
            groupTo = h.X + h.GroupW;
        } else if (h.X < groupTo - 0.01) {
            // Starts inside the last group, so only the lower 7 mm are free; a full-height cell
            // would print over the group's title.
            band.Text(QRectF(h.X, GroupH, h.W, 13 - GroupH), h.Text).Frame().Center().Wrap().Size(7);
        } else {
            band.Text(QRectF(h.X, 0, h.W, 13), h.Text).Frame().Center().Wrap().Size(7);
        }
        // The number is the place in the list, not on the page, and a group's title takes none.
        band.Text(QRectF(h.X, 13, h.W, 5), QString::number(i + 1)).Frame().Center().Size(7);
    }
}

void AddSignature(TReportBand& band, double x, double y, const QString& who, const QString& name)
{
    band.Text(QRectF(x, y, 15, 5), who).Size(8);
    // The post and signature cells stay empty for filling in by hand. The whole block takes 119 mm
    // from x (74 + 45) and 9 mm of height.
    band.Text(QRectF(x + 15, y, 30, 5), QString()).Frame(TBorder::Bottom);
    band.Text(QRectF(x + 47, y, 25, 5), QString()).Frame(TBorder::Bottom);
    band.Text(QRectF(x + 74, y, 45, 5), name).Frame(TBorder::Bottom).Size(8);
    band.Text(QRectF(x + 15, y + 5, 30, 4), QStringLiteral("должность")).Center().Size(6);
    band.Text(QRectF(x + 47, y + 5, 25, 4), QStringLiteral("подпись")).Center().Size(6);
    band.Text(QRectF(x + 74, y + 5, 45, 4), QStringLiteral("расшифровка подписи")).Center().Size(6);
}

QList<int> GridOrder(const QList<double>& rowKeys, const QList<double>& gridKeys)
{
    // A key listed twice in the grid keeps its last position, since insert replaces the earlier
    // one.
    QHash<double, int> rank;
    for (int i = 0; i < gridKeys.size(); ++i)
        rank.insert(gridKeys[i], i);
    QList<int> order(rowKeys.size());
    std::iota(order.begin(), order.end(), 0);
    // Rows {5, 7, 9} against grid {9, 5} rank 1, INT_MAX and 0, which gives the order {2, 0, 1}.
    // The sort must be stable, or the unlisted rows, all equal at INT_MAX, could lose the order
    // they were read in.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return rank.value(rowKeys[a], INT_MAX) < rank.value(rowKeys[b], INT_MAX);
    });
    return order;
}

std::shared_ptr<QStandardItemModel> ReadPrintLines(TDatabase* db, double osbNo,
                                                   const QString& columns, const QString& joins,
                                                   int count, const QList<double>& gridKeys,
                                                   const TPrintValue& value)
{
    TQuery q(db);
    // OSF_NO follows the caller's columns and is read back at index `count`, so `count` must match
    // the select list exactly. `joins` has to end with a space or line break, because "where"
    // comes straight after it.
    q.SetSql(QStringLiteral("select %1, OSF_NO from ORDSTF\n"
                            "left join STUFF on (STUFF_NO = OSF_STF_NO)\n"
                            "left join UNITS on (UNIT_NO = STUFF_UNIT_NO)\n"
                            "%2"
                            "where (OSF_OSB_NO = :OsbNo)\n"
                            "order by STUFF_NAME, OSF_NO")
                 .arg(columns, joins));
    q.SetParam(QStringLiteral("OsbNo"), osbNo);
    auto lines = std::make_shared<QStandardItemModel>(0, count);
    QList<QList<QStandardItem*>> read;
    QList<double> keys;
    for (q.Open(); !q.Eof(); q.Next()) {
        QList<QStandardItem*> row;
        for (int c = 0; c < count; ++c) {
            auto* item = new QStandardItem;
            // The query still stands on this line, so `value` can work from its other columns too.
            item->setData(value ? value(q, c) : q.Fields(c).Value(), Qt::DisplayRole);
            row << item;
        }
        read << row;
        keys << q.Fields(count).AsFloat();
    }
    // GridOrder returns each index once, so every row read is appended once and the model takes
    // over its items.
    for (int i : GridOrder(keys, gridKeys))
        lines->appendRow(read[i]);
    return lines;
}

void AddMaterialFields(TReportBand& detail, double x, int nameColumn)
{
    detail.Field(nameColumn, x, 70).Frame().Stretch().Size(8);
    detail.Field(nameColumn + 1, x + 70, 22).Frame().Size(8);
    detail.Field(nameColumn + 2, x + 92, 14).Frame().Center().Size(8);
    detail.Field(nameColumn + 3, x + 106, 16).Frame().Center().Size(8);
}

void StartLinesPrint(TReport& report, QStandardItemModel* lines)
{
    // A4 is 297 mm wide in landscape; less two margins of 10 mm that is StockPrintWidth.
    report.Page().Landscape().Margins(10);
    report.SetModel(lines);
}

void AddNamedLines(TReportBand& band, double y, double nameWidth, double step,
                   const QList<QPair<QString, QString>>& names)
{
    // `y` is the function's own copy: the caller works out where the block ends, `step` times the
    // number of names.
    for (const auto& [caption, name] : names) {
        band.Text(QRectF(0, y, 30, 5), caption).Size(8);
        band.Text(QRectF(30, y, nameWidth, 5), name).Frame(TBorder::Bottom).Size(8);
        y += step;
    }
}

void AddTotalCaption(TReportBand& band, const QString& caption, double right)
{
    band.Text(QRectF(0, 0, right, 5), caption).Right().Bold().Size(8);
}

void AddTotalValue(TReportBand& band, double x, double w, const QString& value)
{
    band.Text(QRectF(x, 0, w, 5), value).Frame().Right().Size(8);
}

void AddPageNumbers(TReport& report)
{
    report.PageFooter(5).Cell(0, StockPrintWidth, TValue::PageNumber()).Right().Size(7);
}
