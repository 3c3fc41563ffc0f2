/*
 * Reads the child books of one book with their operations into plain structures, then lays them
 * out as a printed report. ReadBookPrint does the database work and all the arithmetic: line
 * numbers, book totals and the running total. BookPrintReport flattens that result into a model,
 * where each row also carries the heading and totals of its book, and describes bands that pick
 * their values from the model's columns. The grouping follows the order of the rows, so the books
 * must be added one after another, as the list holds them.
 */
#include "finance/journal/OpsBookPrint.h"

#include "core/db/Query.h"
#include "core/db/SharedQueries.h"
#include "core/report/Report.h"
#include "finance/PsaData.h"

#include <QStandardItemModel>

TBookPrint ReadBookPrint(double palNo, bool withHidden)
{
    TBookPrint out;
    TDatabase& db = RequireMainDatabase();
    TQuery books(&db);
    // The books are read to the end and the query closed before their operations are fetched, one
    // query per book in the second loop.
    books.SetSql(QStringLiteral("select PAL_NO, PAL_NAME, PAL_TOTSTR1, PAL_TOTSTR2 from PAYLISTS "
                                "where PAL_PAL_NO = :ParentNo order by PAL_CODE, PAL_NO"));
    books.SetParam(QStringLiteral("ParentNo"), palNo);
    books.Open();
    for (; !books.Eof(); books.Next()) {
        TBookPrintSection s;
        s.PalNo = books.Fields(0).AsFloat();
        s.Name = books.Fields(1).AsString();
        s.TotStr1 = books.Fields(2).AsString();
        s.TotStr2 = books.Fields(3).AsString();
        out.Sections << s;
    }
    books.Close();
    // The coalesce keeps operations without a payment method: a null compared with <> gives null,
    // and the row would drop out of the print.
    const QString hidden =
        withHidden ? QString() : QStringLiteral(" and (coalesce(PSA_PMT_NO, 0) <> :HiddenPmt)");
    // Both counters live outside the loop over the books. If the first book has 3 operations, the
    // second starts at number 4.
    int no = 0;
    double running = 0;
    for (TBookPrintSection& s : out.Sections) {
        TQuery q(&db);
        q.SetSql(QStringLiteral("select PSA_DATE, PSA_DOCUMENT, PSA_PAYT_NAME, PSA_SUM_DEB, "
                                "PSA_CUR_RATE_DEB from PATSALDO, PAYLIS where (PAIL_PSA_NO = "
                                "PSA_NO) and (PAIL_PAL_NO = :PAL_NO)") +
                 hidden + QStringLiteral(" order by PSA_DATE, PSA_NO"));
        q.SetParam(QStringLiteral("PAL_NO"), s.PalNo);
        // The parameter is bound under the same condition that put its name into the SQL text.
        if (!withHidden)
            q.SetParam(QStringLiteral("HiddenPmt"), PsaHiddenPayMethod);
        q.Open();
        for (; !q.Eof(); q.Next()) {
            TBookPrintLine l;
            l.No = ++no;
            l.Date = q.Fields(0).AsDateTime();
            l.Document = q.Fields(1).AsString();
            l.Name = q.Fields(2).AsString();
            l.Deb = q.Fields(3).AsFloat();
            // The line keeps the amount as stored while the total takes it times the rate: 100 at
            // a rate of 1.5 prints as 100.00 but adds 150.00 to the book.
            s.Total += q.Fields(3).AsFloat() * q.Fields(4).AsFloat();
            s.Lines << l;
        }
        // Rounding happens once per book, after the sum, and the running total adds the rounded
        // figure, so it agrees with the book totals kept in the sections.
        s.Total = RoundMoney(s.Total);
        running += s.Total;
        s.Running = running;
    }
    out.Total = running;
    return out;
}

namespace {
// The order is the column number in the model; ColCount must stay last, as it sets the model's
// width and the number of items per row.
enum TCol {
    ColBook,
    ColKind,
    ColNo,
    ColDate,
    ColDoc,
    ColName,
    ColDeb,
    ColTot1,
    ColTot2,
    ColTotal,
    ColRunning,
    ColBookName,
    ColCount
};
QString Money(double v)
{
    return QString::asprintf("%10.2f", v).trimmed();
}
} // namespace

TReport BookPrintReport(const TBookPrint& data, QStandardItemModel& model)
{
    // Clearing also drops the columns, so their count is set again afterwards.
    model.clear();
    model.setColumnCount(ColCount);
    for (int i = 0; i < data.Sections.size(); ++i) {
        const TBookPrintSection& s = data.Sections[i];
        // Appends one row for a line, or for a null pointer an "E" row that leaves the line
        // columns blank. Such a row lets a book without operations still form a group with its
        // header and footer.
        const auto add = [&](const TBookPrintLine* l) {
            QList<QStandardItem*> row;
            for (int c = 0; c < ColCount; ++c)
                row << new QStandardItem;
            // The group key is the position of the book, not its name, so two neighbouring books
            // of the same name stay apart.
            row[ColBook]->setText(QString::number(i));
            row[ColKind]->setText(l ? QStringLiteral("L") : QStringLiteral("E"));
            if (l) {
                row[ColNo]->setText(QString::number(l->No));
                row[ColDate]->setText(l->Date.toString(QStringLiteral("dd.MM.yyyy")));
                row[ColDoc]->setText(l->Document);
                row[ColName]->setText(l->Name);
                row[ColDeb]->setText(Money(l->Deb));
            }
            // Repeated in every row, because the group's header and footer can read only from the
            // model.
            row[ColTot1]->setText(s.TotStr1);
            row[ColTot2]->setText(s.TotStr2);
            row[ColTotal]->setText(Money(s.Total));
            row[ColRunning]->setText(Money(s.Running));
            row[ColBookName]->setText(s.Name);
            model.appendRow(row);
        };
        if (s.Lines.isEmpty())
            add(nullptr);
        for (const TBookPrintLine& l : s.Lines)
            add(&l);
    }
    TReport r;
    r.SetModel(&model);
    const double w = r.Width();
    r.Title(10)
        .Cell(0, w, QStringLiteral("Книга учета доходов и расходов"))
        .Bold()
        .Size(12)
        .Center();
    // Column edges across the page; column i runs from x[i] to x[i + 1], so width takes 0 to 4.
    // Column 1, for example, is 50 - 14 = 36 wide.
    const double x[] = {0, 14, 50, 110, 145, w};
    const auto width = [&](int i) { return x[i + 1] - x[i]; };
    auto& group = r.Group(ColBook);
    auto& head = group.Header(34);
    head.Text(QRectF(0, 0, w, 6), QStringLiteral("I. Доходы и расходы")).Bold();
    head.Text(QRectF(0, 6, w, 5), TValue::Column(ColBookName)).Italic();
    head.Text(QRectF(x[0], 11, x[2], 5), QStringLiteral("Регистрация")).Frame().Center();
    head.Text(QRectF(x[0], 16, width(0), 12), QStringLiteral("№ п/п")).Frame().Center().Wrap();
    head.Text(QRectF(x[1], 16, width(1), 12), QStringLiteral("Дата и номер первичного документа"))
        .Frame()
        .Center()
        .Wrap()
        .Size(7);
    head.Text(QRectF(x[2], 11, width(2), 17), QStringLiteral("Содержание операции"))
        .Frame()
        .Center();
    head.Text(QRectF(x[3], 11, x[5] - x[3], 5), QStringLiteral("Сумма")).Frame().Center();
    head.Text(QRectF(x[3], 16, width(3), 12),
              QStringLiteral("Доходы, учитываемые при исчислении налоговой базы"))
        .Frame()
        .Center()
        .Wrap()
        .Size(7);
    head.Text(QRectF(x[4], 16, width(4), 12),
              QStringLiteral("Расходы, учитываемые при исчислении налоговой базы"))
        .Frame()
        .Center()
        .Wrap()
        .Size(7);
    for (int i = 0; i < 5; ++i)
        head.Text(QRectF(x[i], 28, width(i), 5), QString::number(i + 1)).Frame().Center();
    auto& line = r.Detail(6);
    // An "E" row prints no detail line.
    line.PrintIf([](const TReportContext& c) { return c.Value(ColKind).toString() == u'L'; });
    line.Field(ColNo, x[0], width(0)).Frame().Center();
    line.Cell(x[1], width(1), TValue([](const TReportContext& c) {
                  return c.Value(ColDate).toString() + u' ' + c.Value(ColDoc).toString();
              }))
        .Frame()
        .Size(7)
        .Wrap()
        .Stretch();
    line.Field(ColName, x[2], width(2)).Frame().Wrap().Stretch();
    line.Field(ColDeb, x[3], width(3)).Frame().Right();
    // The expense column gets only its frame; no expense figure is read.
    line.Cell(x[4], width(4), QString()).Frame();
    auto& foot = group.Footer(18);
    foot.Text(QRectF(0, 0, x[3], 6), TValue::Column(ColTot1));
    foot.Text(QRectF(x[3], 0, width(3), 6), TValue::Column(ColTotal)).Right().Bold();
    foot.Text(QRectF(0, 6, x[3], 6), TValue::Column(ColTot2));
    foot.Text(QRectF(0, 12, x[3], 6), QStringLiteral("Итого с начала периода:"));
    foot.Text(QRectF(x[3], 12, width(3), 6), TValue::Column(ColRunning)).Right().Bold();

    // The height holds the 6 of the heading and five rows of 8, 46 in all; another row needs a
    // taller band.
    auto& sum = r.Summary(48);
    sum.Text(QRectF(0, 0, w, 6), QStringLiteral("Справка к разделу I:")).Bold();
    const QString blank = QStringLiteral("_________________________");
    // Only 010 is computed, from the sum of all book totals; the other rows print a blank rule.
    const std::pair<QString, QString> rows[] = {
        {QStringLiteral("010 Сумма полученных доходов за налоговый период"), Money(data.Total)},
        {QStringLiteral("020 Сумма произведенных расходов за налоговый период"), blank},
        {QStringLiteral("030 Сумма разницы между суммой уплаченного минимального налога и суммой "
                        "исчисленного в общем порядке налога за предыдущий налоговый период"),
         blank},
        {QStringLiteral(
             "040 Итого получено: - доходов (код стр. 010 - код стр. 020 - код стр. 030)"),
         blank},
        {QStringLiteral("041 - убытков (код стр. 020 + код стр. 030) - код стр. 010)"), blank}};
    double y = 6;
    for (const auto& [caption, value] : rows) {
        sum.Text(QRectF(0, y, x[3], 8), caption).Wrap().Size(7);
        sum.Text(QRectF(x[3], y, w - x[3], 8), value).Right();
        y += 8;
    }
    r.PageFooter(5)
        .Cell(0, w, QStringLiteral("Подготовлено с использованием системы KV Karvelin"))
        .Size(7);
    return r;
}
