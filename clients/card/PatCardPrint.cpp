/*
 * Prints a client's card: asks which sections to include, reads the client and the courses from
 * the database, lays them out as a banded report and hands the result to an installed sink or a
 * preview dialog. PrintClientCard drives this order, passing the dialog's choice as a plain struct
 * to BuildClientCardReport, which shows no window itself. The builder first loads everything into
 * memory and then describes the layout. Courses are the main rows, with diagnoses, services and
 * materials nested under them by order number. The layout addresses course and section data by
 * position, so changing a select list there means changing the column numbers further down as
 * well.
 */
#include "clients/card/PatCardPrint.h"

#include "core/db/Database.h"
#include "core/db/Query.h"
#include "core/lib/BaseLib.h"
#include "core/lib/Localization.h"
#include "core/report/QuickPrint.h"
#include "core/report/Report.h"
#include "core/shell/MainState.h"
#include "core/ui/ModalRunner.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QPrintPreviewDialog>
#include <QPushButton>
#include <QStandardItemModel>
#include <QVBoxLayout>

namespace {

// Captions are passed as UTF-8 bytes, so Cyrillic text survives only if the string literals are
// compiled as UTF-8.
QString U(const char* text)
{
    return QString::fromUtf8(text);
}

// A null or unreadable date becomes an empty string, so the card shows a blank instead of a
// made-up date.
QString Date(const QVariant& v)
{
    const QDate d = v.toDate();
    return d.isValid() ? d.toString(QStringLiteral("dd.MM.yyyy")) : QString();
}

// Two decimals, padded with spaces on the left to at least ten characters: 1234.5 becomes
// "1234.50" with three spaces before it. Longer numbers are not cut.
QString Money(double v)
{
    return QString::asprintf("%10.2f", v);
}

// Rows of a query as a model: one column per field, values as read.
std::unique_ptr<QStandardItemModel> ModelOf(TQuery& q)
{
    // The query must already be open, because its field count fixes the columns. A query without
    // rows still gives a model, an empty one, which differs from the null pointer that marks a
    // section as not chosen.
    auto model = std::make_unique<QStandardItemModel>(0, q.FieldCount());
    for (q.First(); !q.Eof(); q.Next()) {
        QList<QStandardItem*> row;
        for (int c = 0; c < q.FieldCount(); ++c) {
            auto* item = new QStandardItem;
            item->setData(q.Fields(c).Value(), Qt::DisplayRole);
            row << item;
        }
        // The model takes ownership of the items here; nothing else frees them.
        model->appendRow(row);
    }
    return model;
}

} // namespace

TKVCardQstForm::TKVCardQstForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("KVCardQstForm"));
    setWindowTitle(U("Печать карты клиента"));
    auto* root = new QVBoxLayout(this);
    auto* group = new QGroupBox(U("Печатать: "), this);
    auto* g = new QVBoxLayout(group);
    // Builds one check box inside the group, which owns it. The returned pointer is kept in a
    // member so that showEvent and Choice can reach the box later.
    const auto box = [group, g](const char* name, const char* caption, bool checked) {
        auto* b = new QCheckBox(U(caption), group);
        b->setObjectName(QLatin1String(name));
        b->setChecked(checked);
        g->addWidget(b);
        return b;
    };
    NoteCB = box("NoteCB", "Заметки", false);
    DiasCB = box("DiasCB", "Диагнозы", true);
    JobsCB = box("JobsCB", "Услуги", true);
    PaidCB = box("PaidCB", "Информацию по оплате", true);
    StfsCB = box("StfsCB", "Материалы", true);
    root->addWidget(group);
    OKBtn = new QPushButton(U("&OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    root->addWidget(OKBtn);
    // OK is the one button that accepts. Closing the dialog another way gives a result other than
    // Accepted, and PrintClientCard then prints nothing.
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
}

// Adapts the diagnoses box to the profile each time the dialog is shown, which overrides the
// constructor's default and any earlier tick for the listed codes. The first group of codes loses
// the box, the second gets it back ticked, and any other code leaves it as it was.
void TKVCardQstForm::showEvent(QShowEvent* event)
{
    LocalizeForm(this);
    const QString code = ProfileCode;
    if (code == u"KARVHOME" || code == u"KARVSALE" || code == u"KARVSTAFF" || code == u"KARVWARE" ||
        code == u"KARVFOOD") {
        DiasCB->setChecked(false);
        DiasCB->setVisible(false);
    } else if (code == u"KARVELIN" || code == u"KARVDENT") {
        DiasCB->setChecked(true);
        DiasCB->setVisible(true);
    }
    QDialog::showEvent(event);
}

TCardPrintChoice TKVCardQstForm::Choice() const
{
    TCardPrintChoice c;
    c.Notes = NoteCB->isChecked();
    // isHidden() reports an explicit hide, whereas isVisible() would be false for every box once
    // the dialog has closed, which is when PrintClientCard calls this. With isVisible() the
    // diagnoses would never be printed.
    c.Diagnoses = DiasCB->isChecked() && !DiasCB->isHidden();
    c.Services = JobsCB->isChecked();
    c.Payments = PaidCB->isChecked();
    c.Materials = StfsCB->isChecked();
    return c;
}

// Builds the whole card for one client without user interaction. An unknown client number is not
// treated as an error here: the fields read from the client's row simply come out blank.
TReportDocument BuildClientCardReport(TDatabase* db, double perNo, const TCardPrintChoice& choice)
{
    TQuery q(db);
    // Runs one statement on the shared query object. Each call discards the previous result, so
    // whatever is needed from it must be copied out before the next call.
    const auto one = [&q, perNo](const QString& sql) {
        q.Close();
        q.ClearParams();
        q.SetSql(sql);
        // The parameter is bound only when the statement mentions it; the organization query below
        // has none.
        if (sql.contains(QStringLiteral(":PerNo")))
            q.SetParam(QStringLiteral("PerNo"), perNo);
        q.Open();
    };
    one(QStringLiteral("select ORG_NAME from PREFERENCES join ORGANIZATIONS on (PRE_OUR_ORG_NO = "
                       "ORG_NO)"));
    const QString ourOrg = q.Eof() ? QString() : q.Fields(0).AsString();

    // Left joins keep the client's row even when a reference such as country or tariff is not
    // filled in. The second ORG_NAME needs its alias because the values are stored by field name
    // below, where a repeated name would overwrite the earlier one.
    one(QStringLiteral(
        "select P.*, C.CTRY_NAME, O.ORG_NAME, W.ORG_NAME as OWN_ORG_NAME, M.PMT_NAME, S.STS_TEXT, "
        "T.TRF_NAME, Y.TERR_NAME, L.SETT_NAME, E.STRT_NAME\n"
        "from PERSONS P\n"
        "left join COUNTRY C on (P.PER_COUNTRY_NO = C.CTRY_NO)\n"
        "left join ORGANIZATIONS O on (P.PER_ORG_NO = O.ORG_NO)\n"
        "left join ORGANIZATIONS W on (P.PER_OWN_ORG_NO = W.ORG_NO)\n"
        "left join PAYMETHODS M on (P.PER_PMT_NO = M.PMT_NO)\n"
        "left join STATUS S on (P.PER_STATUS_NO = S.STS_NO)\n"
        "left join TARIFFS T on (P.PER_TRF_NO = T.TRF_NO)\n"
        "left join TERRITORY Y on (P.PER_TERR_NO = Y.TERR_NO)\n"
        "left join SETTLEMENTS L on (P.PER_SETT_NO = L.SETT_NO)\n"
        "left join STREETS E on (P.PER_STRT_NO = E.STRT_NO)\n"
        "where (P.PER_NO = :PerNo)"));
    // Field names are put in upper case so that lookups do not depend on the case the database
    // driver reports. With no row the map stays empty and lookups give empty strings.
    QVariantMap per;
    if (!q.Eof())
        for (int c = 0; c < q.FieldCount(); ++c)
            per.insert(q.FieldName(c).toUpper(), q.Fields(c).Value());
    const auto p = [&per](const char* f) { return per.value(QLatin1String(f)).toString(); };

    // Several cards may exist for a client; the sort makes the choice stable, since just the first
    // row, the one with the lowest SCS_NO, is used.
    one(QStringLiteral("select S.SCS_SER, S.SCS_NUMBER, S.SCS_DATE, O.ORG_NAME, D.DTPS_NAME\n"
                       "from SERVICE_CARDS S\n"
                       "left join ORGANIZATIONS O on (S.SCS_ORG_NO = O.ORG_NO)\n"
                       "left join DOCTYPES D on (S.SCS_DTPS_NO = D.DTPS_NO)\n"
                       "where (S.SCS_PER_NO = :PerNo)\n"
                       "order by S.SCS_NO"));
    // Stays empty when the client has no card, so the separators and the "issued" wording are not
    // printed on their own.
    QString document;
    if (!q.Eof())
        document = q.Fields(4).AsString() + u' ' + q.Fields(0).AsString() + u' ' +
                   q.Fields(1).AsString() + QStringLiteral(", ") + q.Fields(3).AsString() +
                   U(", выдан ") + Date(q.Fields(2).Value());

    // Courses: ORD_NO, ORD_STRT, ORD_FINI, specialist, ORD_NOTE, ORD_TOTAL_PRICE, ORD_TOTAL_PAY,
    // ORD_PAID, PMT_NAME, ORD_JOBS_PRICE, ORD_STFS_PRICE, CUR_DENOTE.
    one(QStringLiteral("select O.ORD_NO, O.ORD_STRT, O.ORD_FINI, D.PER_FULL_NAME, O.ORD_NOTE, "
                       "O.ORD_TOTAL_PRICE, O.ORD_TOTAL_PAY, O.ORD_PAID, M.PMT_NAME, "
                       "O.ORD_JOBS_PRICE, O.ORD_STFS_PRICE, C.CUR_DENOTE\n"
                       "from ORDERS O\n"
                       "left join CURRENCY C on (O.ORD_CRN_NO = C.CURRENCY_NO)\n"
                       "left join PAYMETHODS M on (O.ORD_PMT_NO = M.PMT_NO)\n"
                       "left join PERSONS D on (O.ORD_DOC1_NO = D.PER_NO)\n"
                       "where (O.ORD_PAT_NO = :PerNo)\n"
                       "order by O.ORD_NO"));
    auto courses = ModelOf(q);
    // Totals over all courses for the summary at the end; a null amount counts as 0. Two courses
    // with 100 and 250 in column 9 and 40 and null in column 10 give jobs 350 and stfs 40, so the
    // last summary line shows 390.
    double jobs = 0, stfs = 0, total = 0, totalKo = 0;
    for (int r = 0; r < courses->rowCount(); ++r) {
        const auto v = [&](int c) { return courses->index(r, c).data().toDouble(); };
        jobs += v(9);
        stfs += v(10);
        total += v(5);
        totalKo += v(6);
    }

    // A pointer left null means the section was not chosen, and the sub helper below then adds no
    // band for it.
    std::unique_ptr<QStandardItemModel> dias, services, materials;
    if (choice.Diagnoses) {
        one(QStringLiteral("select ODI_ORD_NO, ODI_DATE, OBJ_CODE, DIA_CODE, DIA_TEXT, "
                           "PER_STAFF_CODE\n"
                           "from ORDDIA\n"
                           "join ORDERS on (ODI_ORD_NO = ORD_NO)\n"
                           "join DIAGNOSES on (ODI_DIA_NO = DIA_NO)\n"
                           "join OBJECTS on (ODI_OBJ_NO = OBJ_NO)\n"
                           "left join PERSONS on (ODI_DOC_NO = PER_NO)\n"
                           "where (ORD_PAT_NO = :PerNo)\n"
                           "order by OBJ_CODE, ODI_DATE, DIA_TEXT"));
        dias = ModelOf(q);
    }
    if (choice.Services) {
        // The cost is worked out by the database per row: a price of 150 and a quantity of 3 give
        // 450. The left joins keep services that have no specialist, diagnosis or currency, while
        // a service whose object is not found drops out.
        one(QStringLiteral("select OJB_ORD_NO, OJB_DATE, OBJ_CODE, JOB_DENOTE, JOB_NAME, "
                           "OJB_JOB_QNT, OJB_JOB_PRC*OJB_JOB_QNT as CALC_JOB_COST, DIA_CODE, "
                           "PER_STAFF_CODE, CUR_DENOTE\n"
                           "from ORDJOB\n"
                           "join ORDERS on (OJB_ORD_NO = ORD_NO)\n"
                           "join JOBS on (OJB_JOB_NO = JOB_NO)\n"
                           "join OBJECTS on (OJB_OBJ_NO = OBJ_NO)\n"
                           "left join PERSONS on (OJB_DOC_NO = PER_NO)\n"
                           "left join DIAGNOSES on (OJB_DIA_NO = DIA_NO)\n"
                           "left join CURRENCY on (OJB_JOB_CUR_NO = CURRENCY_NO)\n"
                           "where (ORD_PAT_NO = :PerNo)\n"
                           "order by OBJ_CODE, OJB_DATE, JOB_NAME"));
        services = ModelOf(q);
    }
    if (choice.Materials) {
        // The cost multiplies the price by OSF_STF_KRE, not by OSF_STF_GIV: with 5 in GIV, 3 in
        // KRE and a price of 20 it is 60. Rows that have an OSF_OSB_NO are left out of the list.
        one(QStringLiteral("select OSF_ORD_NO, OSF_DATE, STUFF_NAME, OSF_STF_GIV, OSF_STF_KRE, "
                           "UNIT_DENOTE, PER_STAFF_CODE, OSF_STF_PRC, OSF_PLA_NUM, CAB_CODE, "
                           "CUR_DENOTE, OSF_STF_PRC*OSF_STF_KRE as CALC_TOT_PRC\n"
                           "from ORDSTF\n"
                           "join ORDERS on (OSF_ORD_NO = ORD_NO)\n"
                           "join STUFF on (OSF_STF_NO = STUFF_NO)\n"
                           "join UNITS on (STUFF_UNIT_NO = UNIT_NO)\n"
                           "left join CURRENCY on (OSF_STF_CUR_NO = CURRENCY_NO)\n"
                           "left join CABINETS on (OSF_CAB_NO = CAB_NO)\n"
                           "left join PERSONS on (OSF_DOC_NO = PER_NO)\n"
                           "where (ORD_PAT_NO = :PerNo) and (OSF_OSB_NO is null)\n"
                           "order by OSF_DATE, STUFF_NAME"));
        materials = ModelOf(q);
    }
    // From here on the report works from the copied models alone, so the query can be closed
    // before the layout starts.
    q.Close();

    // The report is given plain pointers to models owned by this function. Being declared after
    // them, it is destroyed before them, and Build() runs while they are still alive.
    TReport r;
    r.Page().Margins(10);
    r.SetModel(courses.get());
    const double w = r.Width();
    auto& title = r.Title(74);
    title.Cell(0, w, ourOrg).Bold().Size(12).Center();
    // Places a bold label at x and its value directly after it, so the next pair on the same row
    // must start beyond x + lw + vw. The client's name starts at 0 with widths 22 and 110 and ends
    // at 132; the birth date label follows at 135. Rows are 6 apart and 5 high, and the last one
    // ends at 69, inside the band's 74.
    const auto pair = [&title](double x, double y, double lw, double vw, const QString& label,
                               const QString& value) {
        title.Text(QRectF(x, y, lw, 5), label).Bold();
        title.Text(QRectF(x + lw, y, vw, 5), value);
    };
    title.Text(QRectF(0, 8, w, 6), U("КАРТА КЛИЕНТА")).Bold().Size(12).Center();
    pair(0, 16, 22, 110, U("Клиент:"), p("PER_FULL_NAME"));
    pair(135, 16, 25, 30, U("Дата рожд.:"), Date(per.value(QStringLiteral("PER_BIRTH"))));
    pair(0, 22, 22, 50, U("Страна:"), p("CTRY_NAME"));
    pair(75, 22, 18, 30, U("Индекс:"), p("PER_ZIP"));
    pair(125, 22, 25, 60, U("Территор.:"), p("TERR_NAME"));
    pair(0, 28, 22, 50, U("Город:"), p("PER_SETT_NAME"));
    pair(75, 28, 18, 60, U("Улица:"), p("PER_STRT_NAME"));
    pair(0, 34, 22, 20, U("Дом:"), p("PER_HOUSE_NUM"));
    pair(45, 34, 15, 20, U("Корп.:"), p("PER_BUILD_NUM"));
    pair(85, 34, 12, 20, U("Кв.:"), p("PER_FLAT_NUM"));
    pair(120, 34, 12, 60, U("Тел.:"), p("PER_PHONE1") + u' ' + p("PER_PHONE2"));
    pair(0, 40, 22, w - 22, U("Документ:"), document);
    pair(0, 46, 35, 60, U("Статус пациента:"), p("STS_TEXT"));
    pair(100, 46, 30, 60, U("Тариф оплаты:"), p("TRF_NAME"));
    pair(0, 52, 35, 60, U("Форма оплаты:"), p("PMT_NAME"));
    pair(0, 58, 25, 30, U("Сальдо, р.:"), p("PER_SALDO_RUB"));
    pair(60, 58, 30, 30, U("Сальдо, у.е.:"), p("PER_SALDO_USD"));
    pair(0, 64, 12, 30, U("PIN:"), p("PER_NO"));
    pair(60, 64, 30, 50, U("Номер карты:"), p("PER_NO_MED_MAP"));

    // In Field the first number is the column in the courses query, followed by position and
    // width; in Cell there is no column. Column 0, the order number, is thus printed at 14, right
    // after its label.
    auto& course = r.Detail(7);
    course.Cell(0, 14, U("Счет:")).Bold();
    course.Field(0, 14, 20);
    course.Cell(36, 16, U("Открыт:"));
    course.Field(1, 52, 22).Format(TFormat::Date());
    course.Cell(76, 20, U("Выполнен:"));
    course.Field(2, 96, 22).Format(TFormat::Date());
    course.Cell(120, 40, U("Ведущий специалист:"));
    course.Field(3, 160, w - 160);
    if (choice.Notes) {
        // The notes get a band of their own, added only on request, so the course line stays the
        // same without them.
        auto& notes = course.Child(6);
        notes.Cell(0, 35, U("Заметки по циклу:"));
        notes.Field(4, 35, w - 35).Stretch();
    }
    // Adds one nested section under the course. Headings and cells are placed in two separate
    // passes that each add up widths from 0, so both lists need the same widths in the same order
    // to line up. For diagnoses 22, 18 and 18 put the fourth column at 58 in both.
    const auto sub = [&r](QStandardItemModel* model, const char* caption,
                          const std::vector<std::pair<const char*, double>>& heads,
                          const std::vector<std::pair<int, double>>& cells) {
        if (!model)
            return;
        // Column 0 holds the order number in the courses and in all three section queries, which
        // ties a section's rows to their course. The cell lists start at column 1, so the number
        // is not repeated on each row.
        auto& s = r.SubDetail(model, 0, 0);
        auto& h = s.Header(10);
        h.Text(QRectF(0, 0, 60, 5), QString::fromUtf8(caption)).Bold();
        double x = 0;
        for (const auto& [head, width] : heads) {
            h.Text(QRectF(x, 5, width, 5), QString::fromUtf8(head)).Size(8);
            x += width;
        }
        auto& d = s.Detail(5);
        x = 0;
        for (const auto& [column, width] : cells) {
            d.Field(column, x, width).Size(8);
            x += width;
        }
    };
    sub(dias.get(), "Диагнозы:", {{"", 22}, {"Объект", 18}, {"Код Д", 18}, {"", 90}, {"Врач", 20}},
        {{1, 22}, {2, 18}, {3, 18}, {4, 90}, {5, 20}});
    sub(services.get(), "Услуги:",
        {{"", 22},
         {"Объект", 14},
         {"Код У", 16},
         {"", 60},
         {"К-во", 12},
         {"Стоимость", 22},
         {"Код Д", 14},
         {"Врач", 14},
         {"", 12}},
        {{1, 22}, {2, 14}, {3, 16}, {4, 60}, {5, 12}, {6, 22}, {7, 14}, {8, 14}, {9, 12}});
    sub(materials.get(), "Материалы:",
        {{"", 22},
         {"", 44},
         {"Выд", 12},
         {"Расх", 12},
         {"", 10},
         {"Врач", 14},
         {"Цена", 16},
         {"РМ", 10},
         {"Каб", 12},
         {"", 10},
         {"Стоимость", 20}},
        {{1, 22},
         {2, 44},
         {3, 12},
         {4, 12},
         {5, 10},
         {6, 14},
         {7, 16},
         {8, 10},
         {9, 12},
         {10, 10},
         {11, 20}});
    // Per-course totals, grouped on the order number by which the courses are sorted. The columns
    // refer to the courses query, so these are the amounts stored with the course, not sums of the
    // rows printed in the sections.
    if (choice.Payments) {
        auto& totals = r.Group(0).Footer(12);
        totals.Text(QRectF(0, 0, 22, 5), U("Итого:"));
        totals.Text(QRectF(22, 0, 25, 5), TValue::Column(5)).Format(TFormat::Money());
        totals.Text(QRectF(47, 0, 12, 5), TValue::Column(11));
        totals.Text(QRectF(62, 0, 25, 5), U("Итого с КО:"));
        totals.Text(QRectF(87, 0, 25, 5), TValue::Column(6)).Format(TFormat::Money());
        totals.Text(QRectF(112, 0, 12, 5), TValue::Column(11));
        totals.Text(QRectF(127, 0, 22, 5), U("Оплачено:"));
        totals.Text(QRectF(149, 0, 25, 5), TValue::Column(7));
        totals.Text(QRectF(0, 6, 12, 5), U("ФО:"));
        totals.Text(QRectF(12, 6, 40, 5), TValue::Column(8));
        totals.Text(QRectF(55, 6, 30, 5), U("Итого услуги:"));
        totals.Text(QRectF(85, 6, 25, 5), TValue::Column(9)).Format(TFormat::Money());
        totals.Text(QRectF(112, 6, 35, 5), U("Итого материалы:"));
        totals.Text(QRectF(147, 6, 25, 5), TValue::Column(10)).Format(TFormat::Money());
    }

    // Printed whatever sections were chosen, because its sums come from the courses. Five lines at
    // a step of 6 fill the height of 30, so another line needs a taller band.
    auto& summary = r.Summary(30);
    const std::pair<QString, double> lines[] = {{U("Всего услуги:"), jobs},
                                                {U("Всего материалы:"), stfs},
                                                {U("Всего:"), total},
                                                {U("Всего с КО:"), totalKo},
                                                {U("Всего услуги и материалы:"), jobs + stfs}};
    double y = 0;
    for (const auto& [label, value] : lines) {
        summary.Text(QRectF(0, y, 60, 5), label).Bold();
        summary.Text(QRectF(60, y, 30, 5), Money(value)).Right();
        y += 6;
    }
    r.PageFooter(6).Cell(0, w, TValue::PageNumber()).Right().Size(8);
    return r.Build();
}

void PrintClientCard(TDatabase* db, double perNo)
{
    // Without a valid client number nothing happens, not even the question dialog.
    if (perNo <= 0)
        return;
    TKVCardQstForm question;
    if (ShowModal(&question) != QDialog::Accepted)
        return;
    // The dialog has already closed here but still exists, so its boxes can be read.
    const TReportDocument document = BuildClientCardReport(db, perNo, question.Choice());
    // The sink of the tests, else the preview.
    TReportSink sink = SetReportSink({});
    // SetReportSink returns the sink it replaces, so the line above reads the current one by
    // installing an empty one. This call puts it back; without it the next print would no longer
    // find the sink.
    SetReportSink(sink);
    // With a sink installed the document goes there and no preview window opens, so the caller is
    // not held up by a second dialog.
    if (sink) {
        sink(document);
        return;
    }
    // The document and the preview are both locals that live until the modal call returns, so the
    // preview can be used for as long as it is on screen.
    const auto preview = CreateReportPreview(document);
    ShowModal(preview.get());
}
