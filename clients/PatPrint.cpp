/*
 * Lays out two printed documents: the clients list and the services of a contract. For the list,
 * PatsPrintHead turns the state of the window into plain strings, and BuildPatsReport sets them
 * above a table made from the query's rows. For a contract, PrintContract loads and fills the
 * header and footer templates, then BuildContractReport reads the order's lines from the main
 * database and sets them between the two. Both builders copy their rows into a local item model
 * and scale the column widths to the page, so the order of model columns and column tables has to
 * agree.
 */
#include "clients/PatPrint.h"

#include "clients/PatActions.h"
#include "clients/Patients.h"
#include "core/db/Database.h"
#include "core/db/Query.h"
#include "core/db/SharedQueries.h"
#include "core/lib/LibData.h"
#include "core/report/PrintLib.h"
#include "core/shell/PreData.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QTextDocument>

namespace {

QString U(const char* text)
{
    return QString::fromUtf8(text);
}

// The printed columns: field, title, width in millimetres, money.
struct TPrintColumn
{
    const char* Field;
    const char* Title;
    double Width;
    bool Money;
};
// The order here is both the print order and the column order of the model in BuildPatsReport. The
// widths add up to 277, which is A4 landscape (297 mm) less two margins of 10 mm; after adding a
// column the others shrink in proportion.
const TPrintColumn PrintColumns[] = {
    {"PER_FULL_NAME", "Имя", 62, false},  {"ORG_NAME", "Организация", 45, false},
    {"PER_PHONE1", "Телефон", 30, false}, {"PER_SALDO_RUB", "Сальдо, руб.", 25, true},
    {"PER_NO", "PIN", 18, false},         {"PER_BIRTH", "Дата рож.", 22, false},
    {"PER_ADDRESS1", "Адрес", 50, false}, {"PER_NO_MED_MAP", "MK", 25, false}};

// A ticked filter whose value is blank also prints as "-". The value itself is returned untrimmed.
QString Dash(bool on, const QString& value)
{
    return on && !value.trimmed().isEmpty() ? value : QStringLiteral("-");
}

// Finds the filter row by the object name of its check box, so renaming a box in the form makes
// its filter print as "-" without any error.
QString KeyRowText(TPatientsForm& form, const char* boxName)
{
    for (const TPatientsForm::TKeyRow& r : form.KeyRows)
        if (r.Box->objectName() == QLatin1String(boxName))
            return Dash(r.Box->isChecked(), r.NameE->text());
    return QStringLiteral("-");
}

// Days and months are printed with two digits. An invalid QDate formats as an empty string,
// leaving its label with nothing after it.
QString Period(const QString& type, const QDate& from, const QDate& to)
{
    return type + U(" с: ") + from.toString(QStringLiteral("dd.MM.yyyy")) + U(" по: ") +
           to.toString(QStringLiteral("dd.MM.yyyy"));
}

} // namespace

// PatsPrintHead pairs these labels with its values by index, so a label added, removed or moved
// here needs the same change there. The list is built on the first call and the reference stays
// valid afterwards.
const QStringList& PatsPrintFilterLabels()
{
    static const QStringList labels = {U("По полу:"),
                                       U("По улице:"),
                                       U("По городу:"),
                                       U("По району:"),
                                       U("По территор:"),
                                       U("По стране:"),
                                       U("По организации:"),
                                       U("По месту работы:"),
                                       U("По категории:"),
                                       U("По сальдо:"),
                                       U("По ФО:"),
                                       U("По дате:"),
                                       U("По счету:"),
                                       U("По регистратору:"),
                                       U("По рекламной группе:"),
                                       U("По источнику рекламы:")};
    return labels;
}

// With no database, a failed query or no matching organisation the result is empty, so the list
// can still be printed, with a blank name line.
QString OurOrgName()
{
    TDatabase* db = MainDatabase();
    if (!db)
        return {};
    TQuery q(db);
    q.SetSql(QStringLiteral("select ORG_NAME from PREFERENCES, ORGANIZATIONS where "
                            "(PRE_OUR_ORG_NO = ORG_NO)"));
    try {
        q.Open();
    } catch (const EDatabaseError&) {
        return {};
    }
    return q.Eof() ? QString() : q.Fields(0).AsString();
}

QString BaseCurrencyDenote()
{
    const QString fallback = U("руб.");
    TPreDM* pre = PreDM();
    TDatabase* db = MainDatabase();
    // A CalcCurNo of 0 is taken as no currency chosen, and the query is not run.
    if (!pre || !db || pre->CalcCurNo == 0)
        return fallback;
    TQuery q(db);
    q.SetSql(QStringLiteral("select CUR_DENOTE from CURRENCY where CURRENCY_NO = :CurNo"));
    q.SetParam(QStringLiteral("CurNo"), pre->CalcCurNo);
    try {
        q.Open();
    } catch (const EDatabaseError&) {
        return fallback;
    }
    const QString denote = q.Eof() ? QString() : q.Fields(0).AsString().trimmed();
    // A missing row and a blank denotation both end in the fallback, so the caller always has some
    // text to put after an amount.
    return denote.isEmpty() ? fallback : denote;
}

TPatsPrintHead PatsPrintHead(TPatientsForm& form)
{
    TPatsPrintHead h;
    h.Title = form.windowTitle();
    h.OrgName = OurOrgName();
    h.Summary = form.CaptionL->text();
    // The search type is taken only together with a text, since the box has a current type even
    // when nothing is being searched.
    if (!form.SearchE->text().isEmpty()) {
        h.SearchModeText = form.SearchModeCB->currentText();
        h.SearchText = form.SearchE->text();
    }
    const QStringList& labels = PatsPrintFilterLabels();
    // Put together whether or not the filter is ticked; Dash drops it below when it is off. The
    // parts read as mode, amount, currency.
    const QString saldo =
        form.SaldoModeCB->currentText() + u' ' + form.SaldoE->text() + u' ' + BaseCurrencyDenote();
    // The order must follow PatsPrintFilterLabels. The account dates count only while their row is
    // not hidden, so a box left ticked in a hidden row prints as "-". isHidden looks at the row's
    // own state, so it does not depend on the window being on screen.
    const QStringList values = {
        Dash(form.SexCB->isChecked(), form.SexBox->currentText()),
        KeyRowText(form, "StreetCB"),
        KeyRowText(form, "SettCB"),
        KeyRowText(form, "DistrCB"),
        KeyRowText(form, "TerrCB"),
        KeyRowText(form, "CountryCB"),
        KeyRowText(form, "OrgCB"),
        KeyRowText(form, "WorkOrgCB"),
        KeyRowText(form, "StatusCB"),
        Dash(form.SaldoCB->isChecked(), saldo),
        Dash(form.PmtCB->isChecked(), form.PmtBox->currentText()),
        Dash(form.DateCB->isChecked(),
             Period(form.DateTypeCB->currentText(), form.DateFromE->date(), form.DateToE->date())),
        Dash(
            form.AccDatesCB->isChecked() && !form.AccountRow->isHidden(),
            Period(form.AccDatesModeCB->currentText(), form.AccFromE->date(), form.AccToE->date())),
        KeyRowText(form, "OperatorCB"),
        Dash(form.AdvGroupCB->isChecked(), form.AdvGroupBox->currentText()),
        Dash(form.AdvSourceCB->isChecked(), form.AdvSourceBox->currentText())};
    // If there were fewer values than labels, the remaining filters would print as "-" instead of
    // reading past the end.
    for (int i = 0; i < labels.size(); ++i)
        h.Filters << qMakePair(labels[i], values.value(i, QStringLiteral("-")));
    return h;
}

TReportDocument BuildPatsReport(TQuery& list, const TPatsPrintHead& head)
{
    constexpr int columns = int(std::size(PrintColumns));
    QStandardItemModel rows(0, columns);
    // An inactive query gives a report with the head and no rows.
    if (list.Active()) {
        // Called for its effect, with the result dropped: it makes the query read the rest of its
        // rows, so that FetchedCount below covers the whole list.
        list.RecordCount();
        for (int r = 0; r < list.FetchedCount(); ++r) {
            QList<QStandardItem*> row;
            for (const TPrintColumn& c : PrintColumns) {
                auto* item = new QStandardItem;
                // A field the query does not have leaves its cell empty. Values are read by row
                // number, which keeps the current row of the list in place.
                const int index = list.FindFieldIndex(QLatin1String(c.Field));
                QVariant v = index < 0 ? QVariant() : list.Value(r, index);
                // Cuts off the time of day so that date columns print the date alone.
                if (v.metaType().id() == QMetaType::QDateTime)
                    v = v.toDateTime().date();
                item->setData(v, Qt::DisplayRole);
                row << item;
            }
            rows.appendRow(row);
        }
    }

    TReport r;
    r.Page().Paper(TPaper::A4).Landscape().Margins(10).JobTitle(head.Title);
    r.SetModel(&rows);
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(8);
    r.SetFont(font);
    const double width = r.Width();

    // The head: organisation, title, summary, search and filters in two columns.
    const int half = (head.Filters.size() + 1) / 2;
    const double lineH = 4.5;
    // Sixteen filters need 22 + 4.5 × 8 = 58 mm, and a search line makes it 62.5. The filters
    // start at 18.5 and end at 54.5, or at 59 with a search, which leaves 3.5 mm before the table
    // either way.
    const double headH = 22 + lineH * (half + (head.SearchText.isEmpty() ? 0 : 1));
    TReportBand& title = r.Title(headH);
    title.Text(QRectF(0, 0, width, 5), head.OrgName).Size(9);
    title.Text(QRectF(0, 5, width, 7), head.Title).Bold().Size(13).Center();
    title.Text(QRectF(0, 13, width, 5), head.Summary).Bold();
    double y = 18.5;
    if (!head.SearchText.isEmpty()) {
        title.Text(QRectF(0, y, width, lineH),
                   U("Поиск ") + head.SearchModeText + U(": ") + head.SearchText);
        y += lineH;
    }
    const double colW = width / 2;
    // Fills the left column downwards first; with 16 filters, number 8 starts the right column at
    // the top. The label takes 42 mm, and the value stops 2 mm short of the column's edge.
    for (int i = 0; i < head.Filters.size(); ++i) {
        const double x = i < half ? 0 : colW;
        const double top = y + lineH * (i < half ? i : i - half);
        title.Text(QRectF(x, top, 42, lineH), head.Filters[i].first).Bold();
        title.Text(QRectF(x + 42, top, colW - 44, lineH), head.Filters[i].second);
    }

    TReportBand& header = r.ColumnHeader(6);
    TReportBand& detail = r.Detail(5);
    double total = 0;
    for (const TPrintColumn& c : PrintColumns)
        total += c.Width;
    double x = 0;
    for (int i = 0; i < columns; ++i) {
        const TPrintColumn& c = PrintColumns[i];
        // The heading and the detail cell share x and w, which keeps the frames in line.
        const double w = c.Width * width / total;
        header.Cell(x, w, U(c.Title)).Bold().Frame().Center();
        TReportText& cell = detail.Field(i, x, w).Frame();
        if (c.Money)
            cell.Money().Right();
        x += w;
    }
    r.PageFooter(5).Cell(0, width, TValue::PageNumber()).Right();
    // The report refers to the local `rows`, so it has to be built before the function returns.
    return r.Build();
}

// Either template may be null; its band is then 0.1 high and stays empty.
TReportDocument BuildContractReport(double ordNo, std::shared_ptr<QTextDocument> header,
                                    std::shared_ptr<QTextDocument> footer)
{
    // Numbers the model columns. The field list in the loop and the `cols` table below must keep
    // this order, and CCount has to stay last because it sizes both.
    enum { CObject, CCode, CName, CQnt, CPrice, CCost, CCur, CCount };
    QStandardItemModel rows(0, CCount);
    TQuery q(&RequireMainDatabase());
    // The inner joins drop a line whose item or object is missing, while the left joins keep one
    // without a person, diagnosis or currency. The cost is worked out by the database: a price of
    // 150 and a quantity of 2 give 300.
    q.SetSql(QStringLiteral(
        "select OJB_ORD_NO, OJB_DATE, OJB_OBJECT, DIA_CODE, OBJ_CODE, JOB_DENOTE, JOB_NAME, "
        "OJB_JOB_PRC, OJB_JOB_QNT, OJB_JOB_PRC*OJB_JOB_QNT CALC_JOB_COST, CUR_DENOTE, "
        "PER_STAFF_CODE from ORDJOB join JOBS on (OJB_JOB_NO = JOB_NO) join OBJECTS on "
        "(OJB_OBJ_NO = OBJ_NO) left join PERSONS on (OJB_DOC_NO = PER_NO) left join DIAGNOSES "
        "on (OJB_DIA_NO = DIA_NO) left join CURRENCY on (OJB_JOB_CUR_NO = CURRENCY_NO) where "
        "(OJB_ORD_NO = :OrdNo) order by OBJ_CODE, OJB_DATE, JOB_NAME"));
    q.SetParam(QStringLiteral("OrdNo"), ordNo);
    for (q.Open(); !q.Eof(); q.Next()) {
        QList<QStandardItem*> row;
        for (const char* f : {"OBJ_CODE", "JOB_DENOTE", "JOB_NAME", "OJB_JOB_QNT", "OJB_JOB_PRC",
                              "CALC_JOB_COST", "CUR_DENOTE"}) {
            auto* item = new QStandardItem;
            item->setData(q.FieldByName(QLatin1String(f)).Value(), Qt::DisplayRole);
            row << item;
        }
        rows.appendRow(row);
    }
    // Decides whether the column headings print, so an order without lines shows no empty table.
    const bool any = rows.rowCount() > 0;

    TReport r;
    r.Page().Paper(TPaper::A4).Portrait().Margins(10, 20, 10, 10);
    r.SetModel(&rows);
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(9);
    r.SetFont(font);
    const double width = r.Width();
    TReportBand& title = r.Title(header ? 1 : 0.1);
    if (header)
        title.RichText(QRectF(0, 0, width, 1), header).Stretch();
    struct TCol
    {
        const char* Title;
        double Width;
        bool Number;
    };
    // The widths are shares of their sum, 190: the service name takes 78 of it, about 41% of the
    // page width.
    const TCol cols[CCount] = {
        {"Объект", 18, false}, {"Код У", 20, false},   {"Наименование услуги", 78, false},
        {"К-во", 14, true},    {"Цена ед.", 20, true}, {"Всего", 22, true},
        {"", 18, false}};
    TReportBand& head = r.ColumnHeader(6);
    head.PrintIf([any](const TReportContext&) { return any; });
    TReportBand& line = r.Detail(5);
    double x = 0;
    double total = 0;
    for (const TCol& c : cols)
        total += c.Width;
    for (int i = 0; i < CCount; ++i) {
        const double w = cols[i].Width * width / total;
        // The currency title is blank in `cols` and is supplied here.
        head.Cell(x, w, i == CCur ? U("Валюта") : U(cols[i].Title)).Bold().Frame().Center();
        TReportText& cell = line.Field(i, x, w).Frame();
        // Price and cost get two decimals; the quantity is only aligned right and keeps its own
        // form.
        if (i == CPrice || i == CCost)
            cell.Number(2).Right();
        else if (cols[i].Number)
            cell.Right();
        // Lets the row grow when a service name does not fit on one line.
        if (i == CName)
            cell.Stretch();
        x += w;
    }
    TReportBand& summary = r.Summary(footer ? 1 : 0.1);
    if (footer)
        summary.RichText(QRectF(0, 0, width, 1), footer).Stretch();
    return r.Build();
}

// The order comes from the shared TemplateContext, not from a parameter, so its OrdNo must be set
// before this call.
void PrintContract(const QString& templatesDir, const QString& headerName,
                   const QString& footerName)
{
    std::shared_ptr<QTextDocument> header = LoadTemplateRtf(templatesDir, headerName);
    std::shared_ptr<QTextDocument> footer = LoadTemplateRtf(templatesDir, footerName);
    // The templates are filled in place and before the layout, because the report takes these same
    // documents. Without LibDM they print as loaded.
    if (TLibDM* lib = LibDM()) {
        if (header)
            lib->FillRETemplate(header.get());
        if (footer)
            lib->FillRETemplate(footer.get());
    }
    ShowReport(BuildContractReport(TemplateContext.OrdNo, header, footer));
}
