/*
 * Lays out the printed form of one register page. A switch on the page picks the paper
 * orientation, the titles and a table of column descriptions; one loop over that table then builds
 * the heading cells and the row cells together, so both share the same positions. Filter lines go
 * under the title, and the closing band differs between the detailed list and the summaries. No
 * sum is calculated here: rows come from the model and totals arrive as ready texts.
 */
#include "finance/services/OjbsPrint.h"

#include "core/db/Query.h"
#include "core/lib/BaseLib.h"
#include "core/lib/Messages.h"

namespace {

struct TCol
{
    // Must match a column name of the page's query: the services summary returns SumUET where the
    // other summaries return SUM_UET.
    const char* Field;
    const char* Title;
    // A weight, not a final size: the columns are scaled together to fill the page width.
    double Width;
    int Kind; // 0 text, 1 money, 2 number, 3 date
    bool Stretch = false;
};

// An amount that cannot be put into words gives an empty string, so the form still prints, without
// that line.
QString Words(double v)
{
    try {
        return u'(' + AmountInWords(v) + u')';
    } catch (const EConvertError&) {
        return {};
    }
}

} // namespace

QString OwnOrganisationName()
{
    return SelectStr(QStringLiteral("select ORG_NAME from PREFERENCES, ORGANIZATIONS "
                                    "where (PRE_OUR_ORG_NO = ORG_NO)"));
}

TReport OjbsPrintForm(TOjbPage page, QAbstractItemModel* model,
                      const std::function<int(const QString&)>& fieldColumn,
                      const TOjbsPrintText& text)
{
    QList<TCol> cols;
    QStringList title;
    bool landscape = false;
    const char* job = ""; // the preview's title after the register's name
    QString spacer = QStringLiteral("   ");
    switch (page) {
    // CALC_TOT_PRC and CALC_TOT_PRK are in each line's own currency, named by CUR_DENOTE, while
    // the totals below are of converted sums, so the printed column need not add up to them.
    case TOjbPage::Detail:
        landscape = true;
        title = {QStringLiteral("УСЛУГИ")};
        job = "детальный перечень";
        cols = {{"OJB_DATE", "Дата", 18, 3},
                {"OBJ_CODE", "Об.", 8, 0},
                {"DIA_CODE", "Код Д", 12, 0},
                {"JOB_DENOTE", "Код У", 12, 0},
                {"JOB_NAME", "Услуга", 50, 0, true},
                {"OJB_JOB_QNT", "Кол", 10, 2},
                {"OJB_JOB_PRC", "Цена", 16, 1},
                {"CALC_TOT_PRC", "Всего", 18, 1},
                {"CUR_DENOTE", "", 8, 0},
                {"PER_FULL_NAME", "Клиент", 40, 0, true},
                {"DIA_TEXT", "Диагноз", 34, 0, true},
                {"PER_PASPORT_NUM", "Полис", 18, 0},
                {"CALC_TOT_PRK", "Всего КО", 18, 1}};
        break;
    case TOjbPage::Services:
        landscape = true;
        spacer = QStringLiteral("       ");
        title = {QStringLiteral("СВОДНЫЙ ОТЧЕТ ПО УСЛУГАМ")};
        job = "сводка по услугам";
        cols = {{"DIA_CODE", "Код Д", 14, 0},        {"JOB_DENOTE", "Код У", 14, 0},
                {"JOB_NAME", "Услуга", 90, 0, true}, {"SUM_QNT", "К-во", 14, 2},
                {"SUM_PRC", "Сумма, р.", 24, 1},     {"SUM_PRK", "Сумма КО, р.", 24, 1},
                {"JOB_UET", "УЕТ ед.", 14, 2},       {"SumUET", "Сумма УЕТ", 16, 2}};
        break;
    case TOjbPage::Groups:
        title = {QStringLiteral("СВОДНЫЙ ОТЧЕТ ПО ГРУППАМ УСЛУГ И ТОВАРОВ")};
        job = "сводка по группам";
        cols = {{"JLI_NAME", "Группа услуг и товаров", 60, 0, true},
                {"JLI_CODE", "Код", 14, 0},
                {"SUM_QNT", "К-во услуг", 16, 2},
                {"SUM_PRC", "Сумма, р.", 24, 1},
                {"SUM_PRK", "Сумма КО, р.", 24, 1},
                {"SUM_UET", "УЕТ", 14, 2}};
        break;
    case TOjbPage::Specialists:
        title = {QStringLiteral("СВОДНЫЙ ОТЧЕТ ПО СПЕЦИАЛИСТАМ"),
                 QStringLiteral("УСЛУГИ И ТОВАРЫ")};
        job = "сводка по специалистам";
        cols = {{"PER_FULL_NAME", "Специалист", 60, 0, true},
                {"SUM_QNT", "К-во услуг", 16, 2},
                {"SUM_PRC", "Сумма, р.", 24, 1},
                {"SUM_UET", "УЕТ", 14, 2},
                {"SUM_PRK", "Сумма КО, р.", 24, 1}};
        break;
    case TOjbPage::Clients:
        title = {QStringLiteral("СВОДНЫЙ ОТЧЕТ ПО КЛИЕНТАМ"), QStringLiteral("УСЛУГИ И ТОВАРЫ")};
        job = "сводка по клиентам";
        cols = {{"PER_FULL_NAME", "Клиент", 56, 0, true}, {"PER_NO", "ID", 14, 0},
                {"SUM_QNT", "К-во услуг", 16, 2},         {"SUM_PRC", "Сумма, р.", 24, 1},
                {"SUM_PRK", "Сумма КО, р.", 24, 1},       {"SUM_UET", "УЕТ", 14, 2}};
        break;
    }
    TReport r;
    if (landscape)
        r.Page().Landscape();
    else
        r.Page().Portrait();
    r.Page().JobTitle(QStringLiteral("Общий учет услуг: ") + QString::fromUtf8(job));
    r.SetModel(model);
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(8);
    r.SetFont(font);
    const double w = r.Width();
    // The diagnosis line must join the header before the title band is sized, since the band's
    // height counts these lines.
    QStringList header = text.Filters;
    if (page == TOjbPage::Services && text.ByDiagnoses)
        header.prepend(GetMes(687));
    // Room for 6 per title line, 5 per filter line and 14 for the organisation, the rule and a
    // margin. Two titles and three filters give 14 + 12 + 15 = 41, while the text below ends at 12
    // + 7 + 1 + 15 = 35. Changing a step of y means changing this sum.
    auto& t = r.Title(14 + 6 * title.size() + 5 * header.size());
    double y = 0;
    for (const QString& line : title) {
        t.Text(QRectF(0, y, w, 6), line).Bold().Size(12).Center();
        y += 6;
    }
    t.Text(QRectF(0, y, w, 6), text.Enterprise).Center();
    y += 7;
    t.Line(0, y, w, y);
    y += 1;
    for (const QString& line : header) {
        t.Text(QRectF(0, y, w, 5), line).Size(8);
        y += 5;
    }
    auto& head = r.ColumnHeader(6);
    auto& row = r.Detail(5);
    double total = 0;
    for (const TCol& c : cols)
        total += c.Width;
    double x = 0;
    for (const TCol& c : cols) {
        // The groups' weights add up to 152, so the name column of weight 60 takes 60/152, about
        // 39%, of the width.
        const double cw = c.Width * w / total;
        head.Cell(x, cw, QString::fromUtf8(c.Title)).Frame().Bold().Center();
        int column = fieldColumn(QLatin1String(c.Field));
        // Without the breakdown the diagnosis code prints empty.
        if (page == TOjbPage::Services && !text.ByDiagnoses &&
            QLatin1String(c.Field) == QLatin1String("DIA_CODE"))
            column = -1;
        if (column >= 0) {
            auto& cell = row.Field(column, x, cw).Frame();
            if (c.Kind == 1)
                cell.Money().Right();
            else if (c.Kind == 2)
                cell.Number(2).Right();
            else if (c.Kind == 3)
                cell.Date();
            if (c.Stretch && text.Stretch)
                cell.Wrap().Stretch();
        } else {
            // A column without a field still gets its framed cell, so the grid stays whole under
            // the headings.
            row.Cell(x, cw, QString()).Frame();
        }
        x += cw;
    }
    if (page == TOjbPage::Detail) {
        auto& s = r.Summary(22);
        s.Text(QRectF(0, 1, 20, 5), QStringLiteral("ИТОГО:")).Bold();
        // The label takes the first 20 and the four status texts share the rest equally; value(i)
        // gives an empty text when fewer were passed.
        const double pw = (w - 20) / 4;
        for (int i = 0; i < 4; ++i)
            s.Text(QRectF(20 + i * pw, 1, pw, 5), text.Totals.value(i)).Bold();
        s.Text(QRectF(0, 7, w, 7), Words(text.Sum)).Wrap();
        s.Text(QRectF(0, 14, w, 7), Words(text.SumKo)).Wrap();
    } else {
        QString line;
        for (const QString& p : text.Totals)
            line += p + spacer;
        r.Summary(8).Cell(0, w, line).Bold().Wrap();
    }
    return r;
}
