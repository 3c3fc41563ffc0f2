/*
 * Builds the printed client list, contract, card notes and examination. Each Build routine copies
 * its rows into a local item model, lays the bands out over the page width and returns the
 * finished document, which the Print routines pass to ShowReport. Cells refer to model columns by
 * index, so the order in which a row is filled and the order of the cells must stay the same. For
 * the client list the head is first collected from the form by PatsPrintHead, and BuildPatsReport
 * then works from those strings and the query alone.
 */
#include "clients/groups/PatPrint.h"

#include "clients/groups/PatActions.h"
#include "clients/list/Patients.h"
#include "core/db/Database.h"
#include "core/db/Query.h"
#include "core/db/SharedQueries.h"
#include "core/lib/BaseLib.h"
#include "core/lib/LibData.h"
#include "core/report/PrintLib.h"
#include "core/rtf/RtfCodec.h"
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

// Wraps plain char text, such as the titles kept in tables, which QStringLiteral cannot take; the
// bytes must be UTF-8.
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
// The order here is both the model's column order and the order on paper. The widths sum to 277,
// which is A4 landscape (297 mm) less two margins of 10 mm; after a change in one of them
// BuildPatsReport rescales the rest to fit.
const TPrintColumn PrintColumns[] = {
    {"PER_FULL_NAME", "Имя", 62, false},  {"ORG_NAME", "Организация", 45, false},
    {"PER_PHONE1", "Телефон", 30, false}, {"PER_SALDO_RUB", "Сальдо, руб.", 25, true},
    {"PER_NO", "PIN", 18, false},         {"PER_BIRTH", "Дата рож.", 22, false},
    {"PER_ADDRESS1", "Адрес", 50, false}, {"PER_NO_MED_MAP", "MK", 25, false}};

// A filter that is switched off and one that is on but blank print the same "-". Only the test
// trims; the value is returned with its blanks.
QString Dash(bool on, const QString& value)
{
    return on && !value.trimmed().isEmpty() ? value : QStringLiteral("-");
}

// Finds the row by the object name of its check box. An unknown name also gives "-", so renaming a
// box in the form silently drops its filter from the print.
QString KeyRowText(TPatientsForm& form, const char* boxName)
{
    for (const TPatientsForm::TKeyRow& r : form.KeyRows)
        if (r.Box->objectName() == QLatin1String(boxName))
            return Dash(r.Box->isChecked(), r.NameE->text());
    return QStringLiteral("-");
}

QString Period(const QString& type, const QDate& from, const QDate& to)
{
    return type + U(" с: ") + from.toString(QStringLiteral("dd.MM.yyyy")) + U(" по: ") +
           to.toString(QStringLiteral("dd.MM.yyyy"));
}

} // namespace

// The position of a label is its link to the value: PatsPrintHead pairs the two lists by index, so
// a label added or moved here needs the same change there.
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

// The name is an ornament of the head, so a missing database, a failed query or an empty result
// gives an empty string and the report still prints. When several rows match, the first one is
// taken.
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
    // The null tests come first because CalcCurNo is read through pre; a currency key of 0 means
    // none is set.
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
    // A currency without a row, or with a blank sign, falls back like a failed query, so the
    // balance text does not end in a bare number.
    const QString denote = q.Eof() ? QString() : q.Fields(0).AsString().trimmed();
    return denote.isEmpty() ? fallback : denote;
}

// Takes a snapshot of what the form shows at the moment of the call, including filters ticked but
// perhaps not yet applied to the list.
TPatsPrintHead PatsPrintHead(TPatientsForm& form)
{
    TPatsPrintHead h;
    h.Title = form.windowTitle();
    h.OrgName = OurOrgName();
    h.Summary = form.CaptionL->text();
    // SearchText left empty is the signal to BuildPatsReport to omit the search line and make the
    // head one line lower.
    if (!form.SearchE->text().isEmpty()) {
        h.SearchModeText = form.SearchModeCB->currentText();
        h.SearchText = form.SearchE->text();
    }
    const QStringList& labels = PatsPrintFilterLabels();
    // The balance filter compares amounts in the calculation currency, so the print names that
    // currency: a fixed " USD" would misstate the amount wherever the clinic counts in another.
    const QString saldo =
        form.SaldoModeCB->currentText() + u' ' + form.SaldoE->text() + u' ' + BaseCurrencyDenote();
    // One value per label, in the order of PatsPrintFilterLabels. The account period has a second
    // condition: it counts only while its row is not hidden, even if the box is still ticked.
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
    // If the values ever run short of the labels, the missing ones print as "-" instead of reading
    // past the end.
    for (int i = 0; i < labels.size(); ++i)
        h.Filters << qMakePair(labels[i], values.value(i, QStringLiteral("-")));
    return h;
}

// The report holds a pointer to the local model, so Build has to run before this routine returns.
// An inactive list gives a report with a head and no rows.
TReportDocument BuildPatsReport(TQuery& list, const TPatsPrintHead& head)
{
    constexpr int columns = int(std::size(PrintColumns));
    QStandardItemModel rows(0, columns);
    if (list.Active()) {
        list.RecordCount();
        // Rows are read by index up to FetchedCount, not by stepping the query, so this loop does
        // not move the list's current record.
        for (int r = 0; r < list.FetchedCount(); ++r) {
            QList<QStandardItem*> row;
            for (const TPrintColumn& c : PrintColumns) {
                auto* item = new QStandardItem;
                const int index = list.FindFieldIndex(QLatin1String(c.Field));
                // A field absent from the query yields an empty cell rather than a skipped one,
                // which keeps later columns under their titles.
                QVariant v = index < 0 ? QVariant() : list.Value(r, index);
                // Drops the time of day, so that a birth date prints as a date only.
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
    // 22 mm covers the fixed lines and the spacing. With 16 filters half is 8, so the head is 22 +
    // 4.5 * 8 = 58 mm, or 62.5 mm with a search line; the filters end at 54.5 or 59 mm, inside the
    // band either way.
    const double headH = 22 + lineH * (half + (head.SearchText.isEmpty() ? 0 : 1));
    TReportBand& title = r.Title(headH);
    title.Text(QRectF(0, 0, width, 5), head.OrgName).Size(9);
    title.Text(QRectF(0, 5, width, 7), head.Title).Bold().Size(13).Center();
    title.Text(QRectF(0, 13, width, 5), head.Summary).Bold();
    double y = 18.5;
    if (!head.SearchText.isEmpty()) {
        title.Text(QRectF(0, y, width, lineH),
                   U("Поиск ") + head.SearchModeText + U(": ") + head.SearchText);
        // Moves the filters down by the line that headH has already allowed for.
        y += lineH;
    }
    const double colW = width / 2;
    // Fills the left column first, then the right. With 16 filters, index 10 goes right at row 10
    // - 8 = 2, so without a search its top is 18.5 + 4.5 * 2 = 27.5 mm.
    for (int i = 0; i < head.Filters.size(); ++i) {
        const double x = i < half ? 0 : colW;
        const double top = y + lineH * (i < half ? i : i - half);
        title.Text(QRectF(x, top, 42, lineH), head.Filters[i].first).Bold();
        // The value starts after the 42 mm label and ends 2 mm short of the column, which keeps
        // the left values off the right labels.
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
        // Widths act as shares of the total, so the columns fill the page exactly. Header and
        // detail use the same x and w, which keeps the frames aligned.
        const double w = c.Width * width / total;
        header.Cell(x, w, U(c.Title)).Bold().Frame().Center();
        TReportText& cell = detail.Field(i, x, w).Frame();
        if (c.Money)
            cell.Money().Right();
        x += w;
    }
    r.PageFooter(5).Cell(0, width, TValue::PageNumber()).Right();
    return r.Build();
}

// Prints the order's services between two optional rich texts; either may be null. An order
// without services still gives a document with the header and footer.
TReportDocument BuildContractReport(double ordNo, std::shared_ptr<QTextDocument> header,
                                    std::shared_ptr<QTextDocument> footer)
{
    // These positions must match the field list that fills the rows and the cols table below, as
    // formats are chosen by them.
    enum { CObject, CCode, CName, CQnt, CPrice, CCost, CCur, CCount };
    QStandardItemModel rows(0, CCount);
    TQuery q(&RequireMainDatabase());
    // Services and objects are inner joins, so an order line lacking either does not print; a
    // missing specialist, diagnosis or currency leaves the line in. The cost is worked out by the
    // database: a price of 150 and a quantity of 2 give 300.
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
    const bool any = rows.rowCount() > 0;

    TReport r;
    r.Page().Paper(TPaper::A4).Portrait().Margins(10, 20, 10, 10);
    r.SetModel(&rows);
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(9);
    r.SetFont(font);
    const double width = r.Width();
    // With a header the band starts at 1 mm and stretches to the text; without one it shrinks to
    // 0.1 mm, leaving practically no gap.
    TReportBand& title = r.Title(header ? 1 : 0.1);
    if (header)
        title.RichText(QRectF(0, 0, width, 1), header).Stretch();
    struct TCol
    {
        const char* Title;
        double Width;
        bool Number;
    };
    const TCol cols[CCount] = {
        {"Объект", 18, false}, {"Код У", 20, false},   {"Наименование услуги", 78, false},
        {"К-во", 14, true},    {"Цена ед.", 20, true}, {"Всего", 22, true},
        {"", 18, false}};
    TReportBand& head = r.ColumnHeader(6);
    // Keeps column titles from standing over an empty table. The flag is captured by value, so the
    // condition does not depend on the local variable.
    head.PrintIf([any](const TReportContext&) { return any; });
    TReportBand& line = r.Detail(5);
    double x = 0;
    double total = 0;
    for (const TCol& c : cols)
        total += c.Width;
    for (int i = 0; i < CCount; ++i) {
        const double w = cols[i].Width * width / total;
        // The currency title is empty in the table and supplied here.
        head.Cell(x, w, i == CCur ? U("Валюта") : U(cols[i].Title)).Bold().Frame().Center();
        TReportText& cell = line.Field(i, x, w).Frame();
        // Price and cost get two decimals; the quantity is only aligned right, without a fixed
        // number of decimals.
        if (i == CPrice || i == CCost)
            cell.Number(2).Right();
        else if (cols[i].Number)
            cell.Right();
        // Long service names wrap and make the line higher instead of being cut.
        if (i == CName)
            cell.Stretch();
        x += w;
    }
    TReportBand& summary = r.Summary(footer ? 1 : 0.1);
    if (footer)
        summary.RichText(QRectF(0, 0, width, 1), footer).Stretch();
    return r.Build();
}

// TemplateContext.OrdNo must already hold the order, since it is read here and not passed in. Both
// texts are filled in place before the report is built, so the layout measures the final text and
// not the template.
void PrintContract(const QString& templatesDir, const QString& headerName,
                   const QString& footerName)
{
    std::shared_ptr<QTextDocument> header = LoadTemplateRtf(templatesDir, headerName);
    std::shared_ptr<QTextDocument> footer = LoadTemplateRtf(templatesDir, footerName);
    // Without the library module the templates go to print as loaded, with their fields unfilled.
    if (TLibDM* lib = LibDM()) {
        if (header)
            lib->FillRETemplate(header.get());
        if (footer)
            lib->FillRETemplate(footer.get());
    }
    ShowReport(BuildContractReport(TemplateContext.OrdNo, header, footer));
}

namespace {

QString PersonName(double perNo)
{
    // Key 0 stands for no person, so an unset specialist costs no query and prints as blank.
    if (perNo == 0)
        return {};
    return SelectStr(QStringLiteral("select PER_FULL_NAME from PERSONS where PER_NO = :PerNo"),
                     {{QStringLiteral("PerNo"), perNo}});
}

// Null becomes empty text, so that an unmeasured value is not taken for 0. Fifteen significant
// digits hide binary rounding: 0.1 + 0.2 prints as 0.3, and 1.5 gets no trailing zeros.
QString NumberText(const QVariant& v)
{
    if (v.isNull())
        return {};
    return QString::number(v.toDouble(), 'g', 15);
}

QFont PrintFont(double points)
{
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(points);
    return font;
}

} // namespace

// Notes of one date follow in order of their number, which keeps the print stable. Unlike the
// lookups for the head, a failure of the notes query is not caught here and reaches the caller.
TReportDocument BuildNotesReport(double perNo)
{
    QStandardItemModel rows(0, 2);
    TQuery q(&RequireMainDatabase());
    q.SetSql(QStringLiteral("select NOTE_DATE, NOTE_NOTE from NOTES where NOTE_PER_NO = :PerNo "
                            "order by NOTE_DATE, NOTE_NO"));
    q.SetParam(QStringLiteral("PerNo"), perNo);
    for (q.Open(); !q.Eof(); q.Next()) {
        auto* date = new QStandardItem;
        date->setData(q.Fields(0).AsDate(), Qt::DisplayRole);
        auto* note = new QStandardItem(q.Fields(1).AsString());
        rows.appendRow({date, note});
    }
    TReport r;
    r.Page().Paper(TPaper::A4).Portrait().Margins(10);
    r.SetModel(&rows);
    r.SetFont(PrintFont(9));
    const double width = r.Width();
    TReportBand& title = r.Title(22);
    title.Text(QRectF(0, 0, width, 5), OurOrgName());
    title.Text(QRectF(0, 6, width, 7), U("ЗАПИСИ В КАРТЕ")).Bold().Size(13).Center();
    title.Text(QRectF(0, 15, width, 5), U("Клиент: ") + PersonName(perNo)).Bold();
    TReportBand& head = r.ColumnHeader(6);
    head.Cell(0, 25, U("Дата")).Bold().Frame().Center();
    head.Cell(25, width - 25, U("Заметка")).Bold().Frame().Center();
    TReportBand& line = r.Detail(5);
    line.Field(0, 0, 25).Frame().Date();
    // The note takes the width left by the 25 mm date column and stretches, so long notes print in
    // full.
    line.Field(1, 25, width - 25).Frame().Stretch();
    r.PageFooter(5).Cell(0, width, TValue::PageNumber()).Right();
    return r.Build();
}

void PrintClientNotes(double perNo)
{
    ShowReport(BuildNotesReport(perNo));
}

// The parameter's type decides which stored column counts; the others are ignored even when
// filled. An unknown type gives empty text, so the parameter still prints with its name.
QString ExaminationValueText(int type, const QVariant& text, const QVariant& longText,
                             const QVariant& od, const QVariant& os, const QVariant& date)
{
    switch (type) {
    case 1:
        return text.toString();
    case 2:
        // The long text is stored as bytes in a legacy form, so it goes through the decoder rather
        // than toString.
        return longText.isNull() ? QString() : DecodeLegacyText(longText.toByteArray());
    case 3:
        // The slash stays when one side is null: 1.5 and null give "1.5 / ", which shows which
        // side was measured.
        return NumberText(od) + U(" / ") + NumberText(os);
    case 4:
        return date.isNull() ? QString()
                             : date.toDateTime().date().toString(QStringLiteral("dd.MM.yyyy"));
    default:
        return {};
    }
}

// The offsets 0, 25 and 110 are repeated by the column titles in BuildLabReport, so both have to
// change together. The int arguments are model column indexes, not values.
void ExaminationValueRow(TReportBand& line, double width, int code, int name, int value)
{
    line.Field(code, 0, 25).Frame();
    line.Field(name, 25, 85).Frame().Stretch();
    line.Field(value, 110, width - 110).Frame().Stretch();
}

TReportDocument BuildLabReport(double labNo)
{
    TDatabase& db = RequireMainDatabase();
    TQuery lab(&db);
    lab.SetSql(QStringLiteral("select * from LABORATORY where LAB_NO = :LabNo"));
    lab.SetParam(QStringLiteral("LabNo"), labNo);
    lab.Open();
    // Reads a field of the examination row, or null when the key found no row; the heading, date
    // and names then fall back to their empty forms instead of failing.
    const auto field = [&lab](const char* name) {
        return lab.Eof() ? QVariant() : lab.FieldByName(QLatin1String(name)).Value();
    };
    const QString name = field("LAB_NAME").toString().trimmed();
    // Converting through an integer avoids the exponent form QString::number gives large doubles:
    // 1234567 would become 1.23457e+06.
    const QString number = QString::number(qint64(labNo));
    // An unnamed examination gets the general word, so number 57 prints as "ОБСЛЕДОВАНИЕ № 57".
    const QString heading =
        name.isEmpty() ? U("ОБСЛЕДОВАНИЕ № ") + number : name + U(" № ") + number;
    const QDate date = field("LAB_DATE").toDateTime().date();

    enum { CCode, CName, CValue, CCount };
    QStandardItemModel rows(0, CCount);
    TQuery q(&db);
    // The join in the where clause leaves out results whose parameter no longer exists; the rest
    // print in order of parameter code.
    q.SetSql(QStringLiteral(
        "select OPA_NO, OPA_CODE, OPA_DATE, OPA_PAS_TEXT, OPA_PAS_OD, OPA_PAS_OS, OPA_VALLONG, "
        "OPA_VALDATE, PAS_NO, PAS_CODE, PAS_NAME, PAS_COLOR, PAS_TYPE from ORDPAS, PARAMETERS "
        "where (OPA_PAS_NO = PAS_NO) and (OPA_LAB_NO = :LabNo) order by PAS_CODE"));
    q.SetParam(QStringLiteral("LabNo"), labNo);
    for (q.Open(); !q.Eof(); q.Next()) {
        const auto v = [&q](const char* f) { return q.FieldByName(QLatin1String(f)).Value(); };
        // The items must follow the order of CCode, CName and CValue. The model takes ownership of
        // them, so they are not deleted here.
        rows.appendRow({new QStandardItem(v("PAS_CODE").toString()),
                        new QStandardItem(v("PAS_NAME").toString()),
                        new QStandardItem(ExaminationValueText(
                            v("PAS_TYPE").toInt(), v("OPA_PAS_TEXT"), v("OPA_VALLONG"),
                            v("OPA_PAS_OD"), v("OPA_PAS_OS"), v("OPA_VALDATE")))});
    }

    TReport r;
    r.Page().Paper(TPaper::A4).Portrait().Margins(10);
    r.SetModel(&rows);
    r.SetFont(PrintFont(9));
    const double width = r.Width();
    TReportBand& title = r.Title(28);
    title.Text(QRectF(0, 0, width, 5), OurOrgName());
    title.Text(QRectF(0, 6, width, 7), heading).Bold().Size(13).Center();
    title.Text(QRectF(0, 15, width, 5), U("Клиент: ") + PersonName(field("LAB_PAT_NO").toDouble()))
        .Bold();
    title.Text(QRectF(0, 21, width, 5),
               U("Дата: ") +
                   (date.isValid() ? date.toString(QStringLiteral("dd.MM.yyyy")) : QString()));
    TReportBand& head = r.ColumnHeader(6);
    head.Cell(0, 25, U("Код")).Bold().Frame().Center();
    head.Cell(25, 85, U("Параметр")).Bold().Frame().Center();
    head.Cell(110, width - 110, U("Значение")).Bold().Frame().Center();
    ExaminationValueRow(r.Detail(5), width, CCode, CName, CValue);
    TReportBand& summary = r.Summary(12);
    // The summary band follows the last result. A null specialist key converts to 0, for which
    // PersonName returns an empty string, so the label prints alone.
    summary.Text(QRectF(0, 1, width, 5),
                 U("Специалист 1: ") + PersonName(field("LAB_DOC1_NO").toDouble()));
    summary.Text(QRectF(0, 6, width, 5),
                 U("Специалист 2: ") + PersonName(field("LAB_DOC2_NO").toDouble()));
    r.PageFooter(5).Cell(0, width, TValue::PageNumber()).Right();
    return r.Build();
}

void PrintExamination(double labNo)
{
    ShowReport(BuildLabReport(labNo));
}
