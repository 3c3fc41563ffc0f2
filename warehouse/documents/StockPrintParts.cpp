#include "warehouse/documents/StockPrintParts.h"

#include <QHash>

#include <algorithm>
#include <climits>
#include <numeric>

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
    for (const TPrintBox& b : boxes) {
        band.Text(QRectF(b.X, y, b.W, 8), b.Top).Frame().Center().Wrap().Size(7);
        band.Text(QRectF(b.X, y + 8, b.W, 8), b.Sub).Frame().Center().Wrap().Size(7);
        band.Text(QRectF(b.X, y + 16, b.W, 8), b.Value).Frame().Center().Wrap().Size(8);
    }
}

QList<TPrintBox> IssueParticulars(const QString& date, const QString& sender,
                                  const QString& receiver, const QString& subAcc)
{
    const QString subdivision = QStringLiteral("структурное подразделение");
    const QString activity = QStringLiteral("вид деятельности");
    return {{0, 22, QStringLiteral("Дата состав- ления"), QString(), date},
            {22, 20, QStringLiteral("Код вида операции"), QString(), QStringLiteral("-")},
            {42, 45, QStringLiteral("Отправитель:"), subdivision, sender},
            {87, 25, QString(), activity, QString()},
            {112, 45, QStringLiteral("Получатель:"), subdivision, receiver},
            {157, 25, QString(), activity, QString()},
            {182, 25, QStringLiteral("Корреспондирующий счет"), QStringLiteral("счет, субсчет"),
             subAcc},
            {207, 25, QString(), QStringLiteral("код аналити- ческого учета"), QString()},
            {232, 45, QStringLiteral("Учетная единица выпуска продукции (работ, услуг)"), QString(),
             QString()}};
}

void AddNumberedHeader(TReportBand& band, const QList<TPrintHead>& heads)
{
    for (int i = 0; i < heads.size(); ++i) {
        const TPrintHead& h = heads[i];
        band.Text(QRectF(h.X, 0, h.W, 13), h.Text).Frame().Center().Wrap().Size(7);
        band.Text(QRectF(h.X, 13, h.W, 5), QString::number(i + 1)).Frame().Center().Size(7);
    }
}

void AddSignature(TReportBand& band, double x, double y, const QString& who, const QString& name)
{
    band.Text(QRectF(x, y, 15, 5), who).Size(8);
    band.Text(QRectF(x + 15, y, 30, 5), QString()).Frame(TBorder::Bottom);
    band.Text(QRectF(x + 47, y, 25, 5), QString()).Frame(TBorder::Bottom);
    band.Text(QRectF(x + 74, y, 45, 5), name).Frame(TBorder::Bottom).Size(8);
    band.Text(QRectF(x + 15, y + 5, 30, 4), QStringLiteral("должность")).Center().Size(6);
    band.Text(QRectF(x + 47, y + 5, 25, 4), QStringLiteral("подпись")).Center().Size(6);
    band.Text(QRectF(x + 74, y + 5, 45, 4), QStringLiteral("расшифровка подписи")).Center().Size(6);
}

QList<int> GridOrder(const QList<double>& rowKeys, const QList<double>& gridKeys)
{
    QHash<double, int> rank;
    for (int i = 0; i < gridKeys.size(); ++i)
        rank.insert(gridKeys[i], i);
    QList<int> order(rowKeys.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return rank.value(rowKeys[a], INT_MAX) < rank.value(rowKeys[b], INT_MAX);
    });
    return order;
}
