/*
 * Turns grid rows into a paged report document. Each form function picks columns from the window's
 * own lists by caption, so a printed value comes from the same column function as the shown one.
 * BuildSlsPrint then writes the job's rows as text into a temporary model, shares out the page
 * width, lays a list report over the model and adds the page header, the period line, the optional
 * totals line and the legend. The model has to live until the report is built.
 */
#include "finance/statistics/SlsPrints.h"

#include "core/lib/Messages.h"
#include "core/report/Report.h"

#include <QStandardItemModel>

#include <memory>

namespace {

const QString DateFormat = QStringLiteral("dd.MM.yyyy");

// Both week forms call this before GetMes, because their titles begin with these texts and end
// with the name passed in.
void AddPrintMessages()
{
    AddBuiltInMessages(
        {{1023, "Сводка по неделям. Специалист: "}, {1029, "Сводка по неделям. Регистратор: "}});
}

// The column of `columns` captioned `caption`, printed under `title` (the same when empty).
TSlsColumn Pick(const QList<TSlsColumn>& columns, const char* caption, const char* title = nullptr)
{
    // Iterates by copy, so a new title changes only the printed column and leaves the window's
    // list alone. The first match wins.
    for (TSlsColumn c : columns)
        if (c.Caption == QString::fromUtf8(caption)) {
            if (title)
                c.Caption = QString::fromUtf8(title);
            return c;
        }
    // The match is exact, spaces and punctuation included. Changing a caption in the column lists
    // without changing it here ends the program as soon as the form is made.
    qFatal("statistics print: no column %s", caption);
}

// The order of `names` is the print order, whatever the order in `columns`. A null title keeps the
// window's caption.
QList<TSlsColumn> PickAll(const QList<TSlsColumn>& columns,
                          std::initializer_list<std::pair<const char*, const char*>> names)
{
    QList<TSlsColumn> out;
    for (const auto& [caption, title] : names)
        out << Pick(columns, caption, title);
    return out;
}

QString CellText(const QVariant& v)
{
    // Tested first so that a missing value prints as a blank cell, while a double of zero still
    // prints as 0.00.
    if (v.isNull() || !v.isValid())
        return {};
    // The time of day is dropped.
    if (v.typeId() == QMetaType::QDateTime || v.typeId() == QMetaType::QDate)
        return v.toDate().toString(DateFormat);
    // Only doubles get two decimals: 1234.5 prints as 1234.50, but an integer count falls through
    // and stays 12.
    if (v.typeId() == QMetaType::Double)
        return QString::number(v.toDouble(), 'f', 2);
    return v.toString();
}

} // namespace

TSlsPrintForm SlsOpesPrintForm()
{
    return {QStringLiteral("СВОДКА ПО РЕГИСТРАТОРАМ"), false,
            PickAll(SlsOpesColumns(), {{"Регистратор", "Регистраторы"},
                                       {"ПОб", nullptr},
                                       {"ПОр", nullptr},
                                       {"ВОб", nullptr},
                                       {"ПЗа", nullptr},
                                       {"ПКо", nullptr},
                                       {"ПЛе", nullptr},
                                       {"ВПр", nullptr},
                                       {"НПц", "НПац"}})};
}

TSlsPrintForm SlsOpeWeeksPrintForm(const QString& name)
{
    AddPrintMessages();
    return {GetMes(1029) + name, false,
            PickAll(SlsOpeWeekColumns(), {{"Дата S", nullptr},
                                          {"Дата F", nullptr},
                                          {"ПОб", nullptr},
                                          {"ПОр", nullptr},
                                          {"ВОб", nullptr},
                                          {"ПЗа", nullptr},
                                          {"ПКо", nullptr},
                                          {"ПЛе", nullptr},
                                          {"ВПр", nullptr},
                                          {"НПц", "НПац"}})};
}

// The totals are needed to make the rating columns, not only for the last line, so they must
// belong to the same rows that are printed.
TSlsPrintForm SlsDocsPrintForm(const TSlsRow& totals)
{
    // Joined so that one lookup serves both lists. If a caption occurs in both, the specialists'
    // own column is taken.
    const QList<TSlsColumn> all = SlsDocsColumns() + SlsRatingColumns(totals);
    return {QStringLiteral("СВОДКА ПО ВРАЧАМ"), true,
            PickAll(all, {{"Специалист", "Специалисты"},
                          {"ВЛе", nullptr},
                          {"ПЛе", nullptr},
                          {"ПКр", nullptr},
                          {"ПКо", nullptr},
                          {"ВЛ/ПЛ", nullptr},
                          {"Нач, р.", nullptr},
                          {"Нач, $", nullptr},
                          {"Ср=Нр/ВЛе", "Ср. р."},
                          {"Ср$=Н$/ВЛе", "Ср. $"},
                          {"Рей р.", "Рей р"},
                          {"Рей $", nullptr},
                          {"Нач/[Н] р.", "Нач/[Н] р"},
                          {"Нач/[Н] $", "Нач/[Н]$"},
                          {"ПЛ/[ПЛ]", nullptr},
                          {"Опл, р.", nullptr},
                          {"Опл., USD", "Опл, $"}})};
}

TSlsPrintForm SlsDocWeeksPrintForm(const QString& name)
{
    AddPrintMessages();
    return {GetMes(1023) + name, true,
            PickAll(SlsDocWeekColumns(), {{"Дата S", nullptr},
                                          {"Дата F", nullptr},
                                          {"Нач, р.", nullptr},
                                          {"Нач, $", nullptr},
                                          {"Опл, р.", nullptr},
                                          {"Опл, $", nullptr},
                                          {"Ре, р", "Рей р"},
                                          {"Ре, $", "Рей $"},
                                          {"Ре', р", "Рей р'"},
                                          {"Ре', $", "Рей $'"},
                                          {"ВПр", nullptr},
                                          {"ПКо", nullptr},
                                          {"ПКр", nullptr},
                                          {"ПЛе", nullptr},
                                          {"ВЛе", nullptr}})};
}

TReportDocument BuildSlsPrint(const TSlsPrintJob& job, const QString& orgName,
                              const TSlsPeriod& period, bool plus)
{
    const QList<TSlsColumn>& columns = job.Form.Columns;
    // Holds finished text only. The report refers to it by plain pointer, so this function keeps
    // ownership until it returns.
    auto model = std::make_unique<QStandardItemModel>(0, int(columns.size()));
    for (int c = 0; c < columns.size(); ++c)
        model->setHeaderData(c, Qt::Horizontal, columns[c].Caption);
    for (const TSlsRow& r : job.Rows) {
        QList<QStandardItem*> items;
        for (const TSlsColumn& c : columns)
            items << new QStandardItem(CellText(c.Value(r)));
        model->appendRow(items);
    }
    TPageSetup page;
    if (job.Form.Landscape)
        page.Landscape().Margins(10);
    else
        page.Portrait().Margins(10);
    // The first column (names or the week's first day) takes two shares of the width.
    TReport probe;
    // A throwaway report, used only to learn the printable width of this page before the real one
    // can be given its columns.
    probe.Page() = page;
    // One share more than there are columns, for the double-width name. With nine columns and a
    // name first, the width splits into ten shares: two for the name and eight for the rest.
    const double share = probe.Width() / double(columns.size() + 1);
    std::vector<TListColumn> list;
    // Left edges of the columns, kept so that the totals cells line up under the list. With a
    // share of 10 and a name first they run 0, 20, 30.
    std::vector<double> xs;
    double x = 0;
    for (int c = 0; c < columns.size(); ++c) {
        const bool first = c == 0 && columns[c].Field == QLatin1String("PER_FULL_NAME");
        const double w = first ? 2 * share : share;
        list.emplace_back(c, columns[c].Caption, w,
                          first ? Qt::AlignLeft : Qt::AlignRight | Qt::AlignVCenter);
        xs.push_back(x);
        x += w;
    }
    TReport report = MakeListReport(model.get(), job.Form.Title, list, page);
    // The specialists' forms, with 17 and 15 columns, get the smaller type; the registrars' forms,
    // with 9 and 10, keep the default.
    if (columns.size() > 10) {
        // Seventeen columns of sums fit a landscape page in a smaller type.
        QFont font = report.Font();
        font.setPointSizeF(7);
        report.SetFont(font);
    }
    const double width = report.Width();
    report.PageHeader(5).Cell(0, width, orgName).Size(8);
    report.Title(10)
        .Child(6)
        .Cell(0, width,
              QStringLiteral("За период с: %1 по: %2   %3")
                  .arg(period.First.toString(DateFormat), period.Last.toString(DateFormat),
                       plus ? QStringLiteral("+") : QStringLiteral("-")))
        .Center();
    // Points at the band the legend will hang from: the summary, or the totals line when there is
    // one.
    TReportBand* after = &report.Summary(7);
    if (job.Totals) {
        TReportBand& totals = after->Child(5);
        for (int c = 0; c < columns.size(); ++c) {
            // The label replaces the first column's value. The other cells apply the column's own
            // function to the totals row, so nothing is added up here, and ratios are worked out
            // from the totals rather than summed over the rows.
            const QString text = c == 0 ? QStringLiteral("Всего по клинике:")
                                        : CellText(columns[c].Value(*job.Totals));
            totals.Cell(xs[size_t(c)], list[size_t(c)].Width, text)
                .Bold()
                .Frame()
                .Align(c == 0 ? Qt::AlignLeft : Qt::AlignRight | Qt::AlignVCenter);
        }
        // Moves the legend below the totals line.
        after = &totals;
    }
    after->Child(14).Cell(0, width, SlsLegend()).Size(7).Wrap();
    // The report reads its model while it lays out: built before the model goes.
    return report.Build();
}
