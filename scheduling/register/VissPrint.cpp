/*
 * Builds the printed forms of the visits register and the client's ticket, and shows them in a
 * preview. A register print is put together from the open window: the rows come from its lists,
 * the title from its filter widgets and the totals from its counter labels, so the window must be
 * up to date before printing. The rows are first copied as text into a temporary model, which the
 * report bands then refer to by column number. The ticket reads the database itself, by visit
 * number. The current register window and the preview hook are kept as state of the whole module.
 */
#include "scheduling/register/VissPrint.h"

#include "scheduling/VisData.h"
#include "scheduling/register/VissForm.h"

#include "core/db/Database.h"
#include "core/db/DbError.h"
#include "core/db/Query.h"
#include "core/db/QueryModel.h"
#include "core/lib/BaseLib.h"
#include "core/lib/Lib.h"
#include "core/lib/Localization.h"
#include "core/lib/Messages.h"
#include "core/ui/Dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPrintPreviewDialog>
#include <QStandardItemModel>

namespace {

// Not owned here. SetVissFormInstance must be given null before the window goes away, or callers
// of VissFormInstance are left with a dangling pointer.
TVissForm* Instance = nullptr;
// Empty by default, which means the ordinary preview dialog.
TReportPreviewHook PreviewHook;

QString Space(const QString& a, const QString& b)
{
    // Only the second part is tested. An empty first part leaves a leading blank, so an empty mark
    // with "Записи:" gives " Записи:", and StatLines relies on that for groups with nothing
    // ticked.
    return b.isEmpty() ? a : a + u' ' + b;
}

// --- the register's detail columns
// ----------------------------------------------------------------

using TCellFn = std::function<QString(TQuery&)>;
// One printed column. Text is called with the query standing on the row to print; Title may be
// null when the caller supplies the heading itself, as the summary does for its first column.
struct TPrintColumn
{
    const char* Title;
    double Width;
    TCellFn Text;
};

QString F(TQuery& q, const char* field)
{
    const QString name = QString::fromLatin1(field);
    // A field the list does not select prints as an empty cell. DT and Code make no such check, so
    // their fields have to be in the list.
    return q.HasField(name) ? TQueryModel::DisplayText(q.FieldByName(name).Value()) : QString();
}

QDateTime DT(TQuery& q, const char* field)
{
    return q.FieldByName(QString::fromLatin1(field)).AsDateTime();
}

TCellFn Field(const char* field)
{
    // The function keeps the bare pointer, so the name must outlive it; the literals passed here
    // do. The same goes for Time, Day and Code.
    return [field](TQuery& q) { return F(q, field); };
}
QString HourMinute(const QDateTime& t)
{
    return t.isValid() ? t.toString(QStringLiteral("hh:mm")) : QString();
}

TCellFn Time(const char* field)
{
    return [field](TQuery& q) { return HourMinute(DT(q, field)); };
}
TCellFn Day(const char* field)
{
    return [field](TQuery& q) {
        const QDateTime t = DT(q, field);
        return t.isValid() ? t.toString(QStringLiteral("dd.MM.yyyy")) : QString();
    };
}
TCellFn Code(TVisCode code, const char* field)
{
    return [code, field](TQuery& q) {
        // Uses the same conversion as the grid's code columns, so paper and screen show the same
        // words.
        return VisCodeText(TVisList::Register, code,
                           q.FieldByName(QString::fromLatin1(field)).Value());
    };
}

// Wide enough for the whole "dd.mm.yyyy" in the report's font.
constexpr double DateWidth = 21;

// Columns are placed by adding up the widths from the left, so widening one pushes the rest to the
// right. Form 1 adds up to 190 on a portrait page and form 2 to 269 on a landscape one; keep the
// sum when changing a width. The order matters too, since BuildVissReport addresses one column of
// the Virs form by number. The flag changes just the room heading of form 2.
std::vector<TPrintColumn> Columns(TVissReport kind, bool roomAsPremises)
{
    switch (kind) {
    case TVissReport::Det1:
        return {{"Дата", DateWidth, Day("VIS_DATE_PS")},
                {"C:", 10, Time("VIS_DATE_PS")},
                {"По:", 10, Time("VIS_DATE_PF")},
                {"Каб.", 10, Field("CAB_CODE")},
                {"Врач", 30, Field("DOC_NAME")},
                {"Пациент", 30, Field("PAT_NAME")},
                {"Псевдоним", 23, Field("VIS_PAT_NAME")},
                {"PIN", 12, Field("PER_NO")},
                {"МК", 12, Field("PER_NO_MED_MAP")},
                {"Обр", 8, Code(TVisCode::Obr, "VIS_OBR")},
                {"Зап", 8, Code(TVisCode::Zap, "VIS_ZAP")},
                {"Кон", 8, Code(TVisCode::Kon, "VIS_KON")},
                {"Леч", 8, Code(TVisCode::Ord, "VIS_ORD")}};
    case TVissReport::Det2:
        return {
            {"Дата", DateWidth, Day("VIS_DATE_PS")},
            // The plan on the first line, the fact on the second; the day has its own column.
            {"Время\n(план / факт)", 30,
             [](TQuery& q) {
                 // Gives for example "09:00-09:30" above "09:05-09:40". When the actual times are
                 // not filled in, the second line is a lone dash.
                 return HourMinute(DT(q, "VIS_DATE_PS")) + u'-' + HourMinute(DT(q, "VIS_DATE_PF")) +
                        u'\n' + HourMinute(DT(q, "VIS_DATE_FS")) + u'-' +
                        HourMinute(DT(q, "VIS_DATE_FF"));
             }},
            {roomAsPremises ? "Пом" : "Каб", 12, Field("CAB_CODE")},
            {"Специалист", 40, Field("DOC_NAME")},
            {"Клиент", 45, [](TQuery& q) { return Space(F(q, "PAT_NAME"), F(q, "VIS_PAT_NAME")); }},
            {"Услуга", 40, Field("JOB_NAME")},
            {"Тип", 25, Field("VTY_NAME")},
            {"О", 8, Code(TVisCode::Obr, "VIS_OBR")},
            {"З", 8, Code(TVisCode::Zap, "VIS_ZAP")},
            {"К", 8, Code(TVisCode::Kon, "VIS_KON")},
            {"Л", 8, Code(TVisCode::Ord, "VIS_ORD")},
            {"ID/PIN", 24, [](TQuery& q) { return F(q, "VIS_NO") + u'/' + F(q, "PER_NO"); }}};
    case TVissReport::Svo:
        // The summary's headings depend on its grouping, so BuildVissReport makes that list
        // itself.
        return {};
    case TVissReport::Vics:
        return {
            {"Номер", 14, Field("VIS_NO")},           {"Дата", DateWidth, Day("VIS_DATE_PS")},
            {"Прием", 10, Time("VIS_DATE_PS")},       {"Перед", 10, Time("VIS_DATE_PF")},
            {"Приб", 10, Time("VIS_DATE_FS")},        {"Отзв", 10, Time("VIS_DATE_KIN")},
            {"Возвр", 10, Time("VIS_DATE_FF")},       {"Бригада", 14, Field("VIS_BRI_NO")},
            {"Врач", 35, Field("DOC_NAME")},          {"Пациент", 35, Field("PAT_NAME")},
            {"Псевдоним", 20, Field("VIS_PAT_NAME")}, {"PIN", 14, Field("PER_NO")},
            {"Результат", 25, Field("VIS_RESULT")},   {"Обр", 10, Code(TVisCode::Obr, "VIS_OBR")}};
    case TVissReport::Virs:
        // The minutes must stay at index 6, where BuildVissReport blanks them on request. The
        // service code column prints its heading over empty cells.
        return {{"Номер вызова", 16, Field("VIS_NO")},
                {"Дата", DateWidth, Day("VIS_DATE_PS")},
                {"Пациент", 45, Field("PAT_NAME")},
                {"Номер полиса", 25, Field("PER_PASPORT_NUM")},
                {"Код диагн", 18, Field("VIS_DIA_CODE")},
                {"Диагноз", 60, Field("ORD_NOTE")},
                {"Время вызова", 16, Field("VIS_MINUTES")},
                {"Код услуги", 16, [](TQuery&) { return QString(); }},
                {"Сумма", 20, Field("ORD_TOTAL_PAY")}};
    }
    return {};
}

// The rows of a list as the columns print them; the list's current row stays.
void Fill(QStandardItemModel& model, TQuery& q, const std::vector<TPrintColumn>& columns)
{
    // Set before the check for a closed query, so that even an empty print has its full set of
    // columns.
    model.setColumnCount(int(columns.size()));
    if (!q.Active())
        return;
    // The walk moves the query the window itself works with. Without the restore at the end,
    // commands acting on the current row would find another record after a print.
    const int at = q.RecNo();
    for (q.First(); !q.Eof(); q.Next()) {
        QList<QStandardItem*> row;
        // Each value is turned into text here, while the query stands on its row. The model takes
        // ownership of the items when the row is appended.
        for (const TPrintColumn& c : columns)
            row << new QStandardItem(c.Text(q));
        model.appendRow(row);
    }
    if (at > 0)
        q.SetRecNo(at);
}

QString Ticked(const QCheckBox* box, const QString& value)
{
    // An unticked filter may still hold a value in its field. Printing a dash keeps the title from
    // naming a condition that was not applied.
    return box->isChecked() ? value : QStringLiteral("-");
}

QString Upper(const QString& s)
{
    return s.toUpper();
}

// Matters to form 2 only: for these profiles it heads the room column "Пом" and cuts the closing
// totals down to the first line.
bool TradeProfile()
{
    static const QStringList codes = {"KARVHOME", "KARVWARE", "KARVSALE", "KARVSTAFF", "KARVFOOD"};
    return codes.contains(ProfileCode);
}

// The filter block: label and what it shows.
std::vector<std::pair<QString, QString>> FilterBlock(TVissForm& w, TVissReport kind)
{
    // One checkbox governs both ends of the period, so either both dates print or both are dashes.
    const QString from =
        Ticked(w.PeriodCB, w.DateSE->date().toString(QStringLiteral("dd.MM.yyyy")));
    const QString to = Ticked(w.PeriodCB, w.DateFE->date().toString(QStringLiteral("dd.MM.yyyy")));
    const QString pmt = Ticked(w.PmtCB, w.PmtDBC->currentText());
    const QString adg = Ticked(w.AdgCB, w.AdgLCB->currentText());
    const QString ads = Ticked(w.AdsCB, w.AdsLCB->currentText());
    const QString doc = Ticked(w.DocCB, w.DocE->text());
    const QString pat = Ticked(w.PatCB, w.PatE->text());
    const QString ope = Ticked(w.OpeCB, w.OpeE->text());
    // This form has its own shorter set of filters and leaves before the division is looked up.
    if (kind == TVissReport::Vics)
        return {{"За период с", from},          {"по:", to},
                {"По форме оплаты:", pmt},      {"По врачу:", doc},
                {"По рекламной группе:", adg},  {"По пациенту:", pat},
                {"По источнику рекламы:", ads}, {"По оператору:", ope}};
    const TNavigatorState& nav = NavigatorState();
    // The division comes from the navigator and not from a widget of the window. Its name is
    // queried only when that filter is on.
    const QString div = nav.ByDiv ? SelectStr(QStringLiteral("select DIV_NAME from DIVISIONS "
                                                             "where DIV_NO = :No"),
                                              {{QStringLiteral("No"), nav.CurDivNo}})
                                  : QStringLiteral("-");
    return {
        {"За период с", from},
        {"по:", to},
        {kind == TVissReport::Det2 ? "По форме оплаты:" : "По ФО:", pmt},
        {"По рекламной группе:", adg},
        {"По источнику рекламы:", ads},
        {kind == TVissReport::Svo ? "По заказу:" : "По лечению:", Ticked(w.OrdCB, w.OrdE->text())},
        {"По отделению:", div},
        {"По специалисту:", doc},
        {"По клиенту:", pat},
        {"По кабинету:", Ticked(w.CabCB, Space(w.CabCodeE->text(), w.CabNameE->text()))},
        {"По оператору:", ope}};
}

// The pre-booking, plan/fact and statistics lines.
QStringList StatLines(TVissForm& w, bool summary)
{
    QStringList lines;
    // The summary has its own set of message numbers. With the box ticked, the detailed forms
    // print message 1884 and the summary 1901.
    lines << GetMes(w.PreCB->isChecked() ? (summary ? 1901 : 1884) : (summary ? 1902 : 1885));
    // Without the actual times the line is the plain word "План" in both kinds of report.
    lines << (w.FactCB->isChecked() ? GetMes(summary ? 1900 : 1883) : QStringLiteral("План"));
    // Groups: Обращения boxes 0-2, Записи 4, Консультации 5-7, Лечения 9-10.
    struct TGroup
    {
        const char* Label;
        std::vector<int> Boxes;
        int Mark, MarkSvo;
        std::vector<int> Mes, MesSvo;
    };
    // Boxes holds positions in the window's StatCBs. Mes and MesSvo run parallel to it, so each
    // needs one message per box, and a change in the order of StatCBs must be carried over here.
    const std::vector<TGroup> groups = {
        {"Обращения:", {0, 1, 2}, 1886, 1903, {1890, 1891, 1892}, {1907, 1908, 1909}},
        {"Записи:", {4}, 1887, 1904, {1893}, {1910}},
        {"Консультации:", {5, 6, 7}, 1888, 1905, {1894, 1895, 1896}, {1911, 1912, 1913}},
        {"Лечения:", {9, 10}, 1889, 1906, {1897, 1898}, {1914, 1915}},
    };
    for (const TGroup& g : groups) {
        bool any = false;
        QStringList boxes;
        for (size_t i = 0; i < g.Boxes.size(); ++i) {
            // Each box keeps its place in the line, ticked or not. With only box 9 on, the
            // detailed "Лечения:" line has mark 1889 before the label, then message 1897, a comma
            // and a dash.
            const bool on = w.StatCBs[size_t(g.Boxes[i])]->isChecked();
            any = any || on;
            boxes << (on ? GetMes(summary ? g.MesSvo[i] : g.Mes[i]) : QStringLiteral("-"));
        }
        lines << Space(any ? GetMes(summary ? g.MarkSvo : g.Mark) : QString(),
                       QString::fromUtf8(g.Label)) +
                     u' ' + boxes.join(QStringLiteral(", "));
    }
    return lines;
}

QString CounterText(TVissForm& w, const char* name)
{
    // The name must be a key the window has filled: operator[] would add a null label for an
    // unknown one, and the label is used at once.
    return w.Counter[QString::fromLatin1(name)]->text().trimmed();
}

} // namespace

// These names are also the keys of VissReportTitle, so a new kind needs an entry in both.
QString VissReportName(TVissReport kind)
{
    switch (kind) {
    case TVissReport::Det1:
        return QStringLiteral("TVissQR1Form");
    case TVissReport::Det2:
        return QStringLiteral("TVissQR2Form");
    case TVissReport::Svo:
        return QStringLiteral("TVisSvoQRForm");
    case TVissReport::Vics:
        return QStringLiteral("TVicsQRForm");
    case TVissReport::Virs:
        return QStringLiteral("TVirsQRForm");
    }
    return {};
}

namespace {

// The register's print forms as their preview windows are titled, by form name.
QString VissReportTitle(const QString& name)
{
    static const std::pair<const char*, const char*> titles[] = {
        {"TVissQR1Form", "Общий учет приемов: детальный перечень (форма 1)"},
        {"TVissQR2Form", "Общий учет приемов: детальный перечень (форма 2)"},
        {"TVisSvoQRForm", "Общий учет приемов: сводный отчет"},
        {"TVicsQRForm", "Вызовы скорой помощи: детальный отчет"},
        {"TVirsQRForm", "Реестр оказанной скорой медицинской помощи"},
    };
    // A name not in the table comes back unchanged. PreviewReportDocument tells an ordinary
    // caption from a form name by that.
    for (const auto& [form, title] : titles)
        if (name == QLatin1String(form))
            return QString::fromUtf8(title);
    return name;
}

} // namespace

QString OurClinicName(TDatabase*)
{
    // The name is only a heading, so a failed query leaves its line blank and the print still goes
    // ahead.
    try {
        return SelectStr(QStringLiteral("select ORG_NAME from ORGANIZATIONS join PREFERENCES on "
                                        "PRE_OUR_ORG_NO = ORG_NO"));
    } catch (const EDatabaseError&) {
        return {};
    }
}

// Works in the order of the page: columns and rows, the title band, then the totals. The window's
// widgets are only read, and the lists are walked with their position restored.
TReportDocument BuildVissReport(TVissForm& w, TVissReport kind)
{
    const bool summary = kind == TVissReport::Svo;
    const bool trade = kind == TVissReport::Det2 && TradeProfile();
    TReport r;
    if (kind == TVissReport::Det1 || summary)
        r.Page().Portrait();
    else
        r.Page().Landscape();
    QStandardItemModel model;
    std::vector<TPrintColumn> columns;
    if (summary) {
        const bool byDoc = w.SvoBy() == TVissSvoBy::Doc;
        // The first heading is null because it depends on the grouping and is taken from a message
        // below: 1918 when grouped by specialist, 1919 for other groupings.
        columns = {{nullptr, 60, Field("PER_FULL_NAME")},
                   {"Приемов", 18, Field("VIS_COUNT")},
                   {"Время план", 20,
                    [](TQuery& q) {
                        return QString::asprintf(
                            "%.4f", q.FieldByName(QStringLiteral("HOURS_PLAN")).AsFloat());
                    }},
                   {"Tср план", 20,
                    [](TQuery& q) {
                        return QString::asprintf(
                            "%.4f", q.FieldByName(QStringLiteral("MEAN_PLAN")).AsFloat());
                    }},
                   {"Время факт", 20,
                    [](TQuery& q) {
                        return QString::asprintf(
                            "%.4f", q.FieldByName(QStringLiteral("HOURS_FACT")).AsFloat());
                    }},
                   {"Tср факт", 20,
                    [](TQuery& q) {
                        return QString::asprintf(
                            "%.4f", q.FieldByName(QStringLiteral("MEAN_FACT")).AsFloat());
                    }},
                   {"PIN", 18, Field("PER_NO")}};
        Fill(model, w.RegDM().TabSvoQuery(), columns);
        columns[0].Title = nullptr;
        r.SetModel(&model);
        auto& head = r.ColumnHeader(12);
        // The header is two lines of 6: this caption over the full width, then the column
        // headings, which start at 6.
        head.Cell(0, r.Width(), GetMes(byDoc ? 1916 : 1917)).Bold();
        double x = 0;
        for (size_t i = 0; i < columns.size(); ++i) {
            head.Text(QRectF(x, 6, columns[i].Width, 6),
                      i == 0 ? GetMes(byDoc ? 1918 : 1919) : QString::fromUtf8(columns[i].Title))
                .Frame()
                .Bold();
            x += columns[i].Width;
        }
    } else {
        columns = Columns(kind, trade);
        // Blanked before Fill runs, since Fill is what calls Text. The column keeps its width, so
        // the columns after it do not shift.
        if (kind == TVissReport::Virs && !w.PrintMinutesCB->isChecked()) {
            // "Печатать минуты" off: the minutes column prints empty, without its caption.
            columns[6].Title = "";
            columns[6].Text = [](TQuery&) { return QString(); };
        }
        Fill(model, w.RegDM().TabVVQuery(), columns);
        r.SetModel(&model);
        // Form 2's time title takes two lines.
        auto& head = r.ColumnHeader(kind == TVissReport::Det2 ? 10 : 6);
        double x = 0;
        for (const TPrintColumn& c : columns) {
            head.Cell(x, c.Width, QString::fromUtf8(c.Title)).Frame().Bold();
            x += c.Width;
        }
    }
    // Field i is column i of the model, in the order Fill wrote them. The positions are added up
    // just as for the header, which keeps the frames of both in line.
    auto& row = r.Detail(5);
    double x = 0;
    for (size_t i = 0; i < columns.size(); ++i) {
        row.Field(int(i), x, columns[i].Width).Frame().Stretch();
        x += columns[i].Width;
    }

    // Title: the clinic, the form's title, the filters.
    const QString clinic = OurClinicName(w.RegDM().Vis().Database());
    QStringList title;
    switch (kind) {
    case TVissReport::Det1:
    case TVissReport::Det2:
        // The name of the open tab is added in capitals, so the same form tells which list was
        // printed.
        title << clinic << Space(GetMes(1882), Upper(w.ActiveTabCaption()));
        break;
    case TVissReport::Svo:
        title << clinic
              << Space(GetMes(1899),
                       w.VisTypeCB->isChecked() ? Upper(w.VisTypeCombo->currentText()) : QString());
        break;
    case TVissReport::Vics:
        title << clinic << QStringLiteral("ВЫЗОВЫ СКОРОЙ ПОМОЩИ    Детальный отчет");
        break;
    case TVissReport::Virs:
        // The registry states its organisation and period in running text, so it skips the filter
        // lines below. The dates are taken from the two date fields whatever the period checkbox
        // says.
        title << QStringLiteral("РЕЕСТР ОКАЗАННОЙ СКОРОЙ МЕДИЦИНСКОЙ ПОМОЩИ")
              << QStringLiteral("Приложение № ____ к счету № ____")
              << QStringLiteral("от \"____\"______________200__  г.") << GetMes(1780) + clinic
              << GetMes(1781) + w.OrgE->text() + GetMes(1782) +
                     w.DateSE->date().toString(QStringLiteral("dd.MM.yyyy")) + GetMes(1783) +
                     w.DateFE->date().toString(QStringLiteral("dd.MM.yyyy"));
        break;
    }
    if (kind != TVissReport::Virs) {
        for (const auto& [label, value] : FilterBlock(w, kind))
            title << label + u' ' + value;
        if (kind != TVissReport::Vics)
            title << StatLines(w, summary);
    }
    // Six units a line. A detailed form has 2 heading lines, 11 filters and 6 statistics lines, 19
    // in all, so the band is 114 high; the emergency call report has 10 lines and needs 60.
    auto& t = r.Title(6.0 * title.size());
    for (int i = 0; i < title.size(); ++i) {
        auto& cell = t.Text(QRectF(0, 6.0 * i, r.Width(), 6), title[i]);
        if (i < 2)
            cell.Bold();
    }

    // Summary: the register's counters.
    QStringList sum;
    switch (kind) {
    case TVissReport::Det1:
    case TVissReport::Det2:
        // The totals repeat the text of the labels under the list and are not counted again from
        // the printed rows.
        if (!trade)
            sum << CounterText(w, "TotalL")
                << QStringLiteral("Обращений: Первичных: %1 По реком: %2 По реклам: %3 Всего: %4")
                       .arg(CounterText(w, "ObrFirstL"), CounterText(w, "ObrRecomL"),
                            CounterText(w, "ObrAdvL"), CounterText(w, "ObrTotalL"))
                << QStringLiteral("Записей: Первичных: %1 Всего: %2")
                       .arg(CounterText(w, "ZapFirstL"), CounterText(w, "ZapTotalL"))
                << QStringLiteral(
                       "Консультаций: Первичных: %1 По реком: %2 По реклам: %3 Всего: %4")
                       .arg(CounterText(w, "KonFirstL"), CounterText(w, "KonRecomL"),
                            CounterText(w, "KonAdvL"), CounterText(w, "KonTotalL"))
                << QStringLiteral("Лечений: Первичных: %1 Повторных: %2 Всего: %3")
                       .arg(CounterText(w, "OrdFirstL"), CounterText(w, "OrdRepeatL"),
                            CounterText(w, "OrdTotalL"))
                << QStringLiteral("Из них ->");
        else
            sum << CounterText(w, "TotalL");
        break;
    case TVissReport::Svo:
        sum << CounterText(w, "SvoCountL")
            << QStringLiteral("Всего время план: ") + CounterText(w, "SvoPlanL")
            << QStringLiteral("Всего время факт: ") + CounterText(w, "SvoFactL")
            << QStringLiteral("Время приема среднее план: ") + CounterText(w, "SvoMeanPlanL")
            << QStringLiteral("Время приема среднее факт: ") + CounterText(w, "SvoMeanFactL");
        break;
    case TVissReport::Vics:
        // This form counts the rows it has just copied, so the number always matches the printed
        // list.
        sum << GetMes(1779) + QString::number(model.rowCount());
        break;
    case TVissReport::Virs:
        // "Печатать минуты" empties the minutes column only: the total line is printed either way.
        sum << CounterText(w, "TotalL") << GetMes(1784) + CounterText(w, "MinutesL")
            << GetMes(1785) + CounterText(w, "SumL");
        break;
    }
    // The lines start 2 below the rows. Six lines of totals make a band of 38, a single line one
    // of 8.
    auto& s = r.Summary(6.0 * sum.size() + 2);
    for (int i = 0; i < sum.size(); ++i)
        s.Text(QRectF(0, 2 + 6.0 * i, r.Width(), 6), sum[i]);
    // Build has to run before returning, because the report was given the address of the local
    // model.
    r.PageFooter(5).Cell(0, r.Width(), TValue::PageNumber()).Right();
    return r.Build();
}

void PreviewVissReport(TVissForm& form, TVissReport kind)
{
    // The registry's text names the organisation, so without that filter no preview opens, and no
    // message is shown.
    if (kind == TVissReport::Virs && !form.OrgCB->isChecked())
        return;
    PreviewReportDocument(BuildVissReport(form, kind), VissReportName(kind));
}

// --- the ticket
// -----------------------------------------------------------------------------------

bool TKVTalonForm::PrepareReport(double visNo)
{
    // Fills FDoc for one visit and tells whether the visit was found. The document is built in
    // either case, so the caller has to look at the result before showing it.
    TQuery v(FDb);
    // PERSONS is joined twice, as client and as doctor. The client is required: a visit without
    // one gives no row and counts as not found. Doctor, room and order may be missing and then
    // leave their fields null.
    v.SetSql(QStringLiteral(
        "select V.*, P.PER_LAS_NAME as P_LAS, P.PER_FIR_NAME as P_FIR, P.PER_SEC_NAME as P_SEC, "
        "P.PER_NO_MED_MAP, D.PER_LAS_NAME as D_LAS, D.PER_FIR_NAME as D_FIR, "
        "D.PER_SEC_NAME as D_SEC, D.PER_STAFF_CODE, CAB_NAME, CAB_CODE, ORD_NO\n"
        "from VISITS V\n"
        "  join PERSONS P on VIS_PAT_NO = P.PER_NO\n"
        "  left join PERSONS D on VIS_DOC_NO = D.PER_NO\n"
        "  left join CABINETS on VIS_CAB_NO = CAB_NO\n"
        "  left join ORDERS on VIS_ORD_NO = ORD_NO\n"
        "where VIS_NO = :VisNo"));
    v.SetParam(QStringLiteral("VisNo"), visNo);
    v.Open();
    const bool found = !v.Eof();
    auto text = [&v](const char* f) { return v.FieldByName(QString::fromLatin1(f)).AsString(); };
    const QDateTime start =
        found ? v.FieldByName(QStringLiteral("VIS_DATE_PS")).AsDateTime() : QDateTime();
    const QDateTime finish =
        found ? v.FieldByName(QStringLiteral("VIS_DATE_PF")).AsDateTime() : QDateTime();

    // The client's next appointments after this one.
    QStandardItemModel next;
    next.setColumnCount(4);
    // Later visits are found by comparing with this start, so without it the list stays empty and
    // only its headings print.
    if (found && start.isValid()) {
        TQuery n(FDb);
        // The comparison is strict, which leaves out this visit and others starting at the same
        // moment. The inner join also drops later visits that have no doctor.
        n.SetSql(QStringLiteral("select VIS_NO, VIS_DATE_PS, PER_FULL_NAME, CAB_CODE\n"
                                "from VISITS\n"
                                "  join PERSONS on VIS_DOC_NO = PER_NO\n"
                                "  left join CABINETS on VIS_CAB_NO = CAB_NO\n"
                                "where (VIS_PAT_NO = :PatNo) and (VIS_VTY_NO = 100)\n"
                                "  and (VIS_DATE_PS > :ADateFrom)\n"
                                "order by VIS_DATE_PS"));
        n.SetParam(QStringLiteral("PatNo"), v.FieldByName(QStringLiteral("VIS_PAT_NO")).AsFloat());
        n.SetParam(QStringLiteral("ADateFrom"), start);
        n.Open();
        for (; !n.Eof(); n.Next()) {
            const QDateTime t = n.FieldByName(QStringLiteral("VIS_DATE_PS")).AsDateTime();
            next.appendRow(
                {new QStandardItem(t.isValid() ? t.toString(QStringLiteral("dd.MM.yyyy"))
                                               : QStringLiteral("-")),
                 new QStandardItem(t.isValid() ? t.toString(QStringLiteral("hh:mm"))
                                               : QStringLiteral("-")),
                 new QStandardItem(n.FieldByName(QStringLiteral("PER_FULL_NAME")).AsString()),
                 new QStandardItem(n.FieldByName(QStringLiteral("CAB_CODE")).AsString())});
        }
    }

    TReport r;
    r.Page().Portrait();
    r.SetModel(&next);
    QStringList lines;
    // The position of a line decides its style: the first three and the last print bold. The empty
    // line before the last one only makes a gap.
    lines << OurClinicName(FDb) << QStringLiteral("ТАЛОН")
          << QStringLiteral("№ ") + (found ? text("VIS_NO") : QString()) +
                 QStringLiteral(" на прием к врачу ")
          << QStringLiteral("Врач: ") + Space(Space(text("D_LAS"), text("D_FIR")), text("D_SEC"))
          << QStringLiteral("Кабинет N: ") + text("CAB_CODE") + QStringLiteral(" (") +
                 text("CAB_NAME") + u')'
          << QStringLiteral("Дата посещения: ") +
                 (start.isValid() ? start.toString(QStringLiteral("dd.MM.yyyy")) : QString())
          << QStringLiteral("Время посещения с: ") +
                 (start.isValid() ? start.toString(QStringLiteral("hh:mm")) : QString()) +
                 QStringLiteral(" по: ") +
                 (finish.isValid() ? finish.toString(QStringLiteral("hh:mm")) : QString())
          << QStringLiteral("Пациент: ") + Space(Space(text("P_LAS"), text("P_FIR")), text("P_SEC"))
          << QStringLiteral("Номер карты: ") + text("PER_NO_MED_MAP") << QString()
          << QStringLiteral("СЛЕДУЮЩИЕ ПОСЕЩЕНИЯ:");
    double top = 0;
    // A first height for the text alone; it is replaced below, once it is known whether a picture
    // pushes the lines down.
    auto& t = r.Title(8.0 * lines.size());
    // The clinic's picture of the general settings.
    QImage picture;
    // The picture is optional. A failed query, an empty field or bytes that are no image all leave
    // it null, and the text then starts at the top of the band.
    try {
        TQuery p(FDb);
        p.SetSql(QStringLiteral("select PRE_PICT from PREFERENCES"));
        p.Open();
        if (!p.Eof())
            picture.loadFromData(p.Fields(0).Value().toByteArray());
    } catch (const EDatabaseError&) {
    }
    if (!picture.isNull()) {
        t.Image(QRectF(0, 0, 25, 25), picture);
        top = 26;
    }
    for (int i = 0; i < lines.size(); ++i) {
        auto& cell = t.Text(QRectF(0, top + 8.0 * i, r.Width(), 8), lines[i]);
        if (i < 3 || i == lines.size() - 1)
            cell.Bold();
    }
    // The next visits' column titles close the title band, so their rows follow right under them.
    const double widths[] = {25, 20, 90, 20};
    const char* titles[] = {"Дата", "Время", "Специалист", "Каб."};
    const double titlesTop = top + 8.0 * lines.size();
    // With 11 lines of 8 the headings start at 88 and the band is 94 high; a picture moves both
    // down by 26, to 114 and 120.
    t.SetHeight(titlesTop + 6);
    double x = 0;
    for (int i = 0; i < 4; ++i) {
        t.Text(QRectF(x, titlesTop, widths[i], 6), QString::fromUtf8(titles[i])).Frame().Bold();
        x += widths[i];
    }
    auto& row = r.Detail(6);
    x = 0;
    for (int i = 0; i < 4; ++i) {
        // The widths are shared with the headings above, and the four fields follow the order in
        // which the next visits were appended.
        row.Field(i, x, widths[i]).Frame();
        x += widths[i];
    }
    // The rows live in a local model, so the document must be built before this method ends.
    FDoc = r.Build();
    return found;
}

// --- the register window and the preview --------------------------------------------------------

TVissForm* VissFormInstance()
{
    return Instance;
}

void SetVissFormInstance(TVissForm* form)
{
    // Replaces the pointer without deleting the former window; null means that none is open.
    Instance = form;
}

void PreviewReportDocument(const TReportDocument& doc, const QString& caption)
{
    // A hook takes the place of the dialog altogether. It gets the caption as passed, which for
    // register prints is the form name and not the readable title.
    if (PreviewHook) {
        PreviewHook(doc, caption);
        return;
    }
    auto preview = doc.CreatePreview(nullptr);
    // A print form is named by its form (the localisation's key) and titled by its report.
    if (const QString title = VissReportTitle(caption); title != caption)
        preview->setObjectName(caption);
    // A caption that is no known form name serves as the title itself, and the object name is then
    // left unset.
    preview->setWindowTitle(VissReportTitle(caption));
    // Runs after the name is set, because the name is what the translations are looked up by.
    ApplyLocalization(preview.get());
    preview->exec();
}

TReportPreviewHook SetReportPreviewHook(TReportPreviewHook hook)
{
    // The former hook is returned, so a caller can install its own for a while and put the old one
    // back. An empty hook restores the dialog.
    std::swap(PreviewHook, hook);
    return hook;
}
