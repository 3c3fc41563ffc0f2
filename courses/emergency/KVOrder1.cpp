/*
 * Builds and previews the printed card of one emergency call. PrintCallCard copies the keys and
 * the services flag into a form, and PrepareReport reads the organisation, visit, patient and
 * order rows into name-value maps before laying anything out. The title band holds the fixed block
 * of captions and values. With services, an item model feeds one detail band per diagnosis or
 * service line, and a summary band adds the totals. The keys must be set before PrepareReport; a
 * key of 0 gives an empty row, so the captions still print with blank values or dashes.
 */
#include "courses/emergency/KVOrder1.h"

#include "core/db/Query.h"
#include "core/db/SharedQueries.h"

#include <QRegularExpression>
#include <QStandardItemModel>

#include <memory>

namespace {

// The Cyrillic literals here are UTF-8 bytes; QLatin1String or QStringLiteral-style shortcuts are
// kept for ASCII names and formats.
QString L(const char* s)
{
    return QString::fromUtf8(s);
}

// One row of a query as name -> value; empty when there is no row.
QVariantMap Row(TDatabase* db, const QString& sql, double key)
{
    QVariantMap row;
    // A key of 0 stands for "not set". Skipping the query gives the caller an empty map, which the
    // helpers below turn into blank cells.
    if (key == 0)
        return row;
    TQuery q(db);
    q.SetSql(sql);
    // The key is bound under this name, so each query passed in must contain a :No parameter.
    q.SetParam(QStringLiteral("No"), key);
    q.Open();
    if (q.Eof())
        return row;
    // Names are stored in upper case because the lookups use upper-case constants and a
    // QVariantMap is case sensitive.
    for (int i = 0; i < q.FieldCount(); ++i)
        row.insert(q.FieldName(i).toUpper(), q.Fields(i).Value());
    return row;
}

// A field that is absent from the map yields an invalid QVariant, whose text is empty, so an empty
// row needs no check by the caller.
QString Text(const QVariantMap& row, const char* field)
{
    return row.value(QLatin1String(field)).toString().trimmed();
}

// A missing time prints as a dash, not as a blank: 09:05 gives "09:05", null gives "-".
QString Time(const QVariantMap& row, const char* field)
{
    const QDateTime t = row.value(QLatin1String(field)).toDateTime();
    return t.isValid() ? t.toString(QStringLiteral("hh:mm")) : QStringLiteral("-");
}

// Fixed notation matters because keys come as doubles: 1234567 prints as "1234567", where
// QString::number's default format would give "1.23457e+06". Null stays empty and is not shown as
// 0.
QString Number(const QVariantMap& row, const char* field, int decimals = 0)
{
    const QVariant v = row.value(QLatin1String(field));
    if (!v.isValid() || v.isNull())
        return {};
    return QString::number(v.toDouble(), 'f', decimals);
}

// Two decimals: 1500 becomes "1500.00". A null amount stays empty, as Number decides.
QString Money(const QVariantMap& row, const char* field)
{
    return Number(row, field, 2);
}

} // namespace

// A null database falls back to the main one, so FDb is set for each query of PrepareReport.
TKVOrder1Form::TKVOrder1Form(TDatabase* db) : FDb(db ? db : &RequireMainDatabase()) {}

TReportDocument TKVOrder1Form::PrepareReport()
{
    // Row insists on a non-zero key and binds :No, but this query needs neither. The condition :No
    // = :No gives the parameter a place and the key 1 gets past the zero check.
    const QVariantMap org = Row(FDb,
                                QStringLiteral("select ORG_NAME, ORG_PHONE1 from ORGANIZATIONS "
                                               "where ORG_NO = (select MAX(PRE_OUR_ORG_NO) from "
                                               "PREFERENCES) and :No = :No"),
                                1);
    const QVariantMap vis =
        Row(FDb, QStringLiteral("select * from VISITS where VIS_NO = :No"), VisNo);
    // Left joins keep the patient's row when no payment method or tariff is set; an inner join
    // would lose the name and birth date with it.
    const QVariantMap pat =
        Row(FDb,
            QStringLiteral("select P.PER_NO, P.PER_FULL_NAME, P.PER_BIRTH, P.PER_SEX, "
                           "P.PER_PHONE1, P.PER_PHONE2, M.PMT_NAME, T.TRF_NAME from PERSONS P "
                           "left join PAYMETHODS M on M.PMT_NO = P.PER_PMT_NO "
                           "left join TARIFFS T on T.TRF_NO = P.PER_TRF_NO where P.PER_NO = :No"),
            PatNo);
    const QVariantMap ord =
        Row(FDb,
            QStringLiteral("select O.ORD_NO, O.ORD_DOC1_NO, O.ORD_DOC2_NO, O.ORD_DOC3_NO, "
                           "O.ORD_NOTE, O.ORD_TITLE, O.ORD_TOTAL_PRICE, O.ORD_TOTAL_PAY, "
                           "C.CUR_DENOTE from ORDERS O left join CURRENCY C on C.CURRENCY_NO = "
                           "O.ORD_CRN_NO where O.ORD_NO = :No"),
            OrdNo);
    // A null crew number converts to 0, so Row skips the query and the name stays blank.
    auto person = [this](const QVariant& no) {
        return Text(Row(FDb, QStringLiteral("select PER_FULL_NAME from PERSONS where PER_NO = :No"),
                        no.toDouble()),
                    "PER_FULL_NAME");
    };
    // Number of the patient's document of the given type code. With several of one type, the
    // lowest SCS_NO wins through the ordering; with none, the cell is blank.
    auto document = [this](int code) {
        TQuery q(FDb);
        q.SetSql(QStringLiteral("select S.SCS_NUMBER from SERVICE_CARDS S join DOCTYPES D on "
                                "D.DTPS_NO = S.SCS_DTPS_NO where S.SCS_PER_NO = :No and "
                                "D.DTPS_CODE = :Code order by S.SCS_NO"));
        q.SetParam(QStringLiteral("No"), PatNo);
        q.SetParam(QStringLiteral("Code"), code);
        q.Open();
        return q.Eof() ? QString() : q.Fields(0).AsString();
    };

    TReport r;
    r.Page().Paper(TPaper::A4).Portrait().Margins(10).JobTitle(L("Карта вызова скорой помощи"));
    const double w = r.Width();
    const double third = w / 3;
    // The first block: everything but the care given. Alone, it takes the page.
    TReportBand& t = r.Title(WithServices ? 186 : 270);
    const double h = 5;
    // Returns the text item by reference, so that callers can chain Bold, Right or Center onto it.
    auto cell = [&t, h](double x, double y, double width, const QString& value) -> TReportText& {
        return t.Text(QRectF(x, y, width, h), value);
    };
    // A caption and its value in a third of the width (or more).
    const double cw = qMin(40.0, third * 0.62);
    // The value takes what the caption leaves of its span. If w is 190, a third is 63.3 and cw is
    // 39.3, so the value gets 24 in one column and 150.7 with a span of 3. The span must keep
    // column + span within 3 or the text leaves the page.
    auto pair = [&cell, third, cw](int column, double y, const QString& caption,
                                   const QString& value, int span = 1, double captionWidth = 0) {
        const double x = column * third;
        const double c = captionWidth > 0 ? captionWidth : cw;
        cell(x, y, c, caption);
        cell(x + c, y, span * third - c, value).Bold();
    };
    cell(0, 0, w / 2, Text(org, "ORG_NAME"));
    cell(w / 2, 0, w / 2, Text(org, "ORG_PHONE1")).Right();
    t.Text(QRectF(0, 6, w, 8), L("КАРТА ВЫЗОВА СКОРОЙ ПОМОЩИ")).Bold().Size(14).Center();
    const QDateTime ps = vis.value(QStringLiteral("VIS_DATE_PS")).toDateTime();
    pair(0, 16, L("№ вызова:"), Number(vis, "VIS_NO"));
    pair(1, 16, L("№ бригады:"), Number(vis, "VIS_BRI_NO"));
    pair(2, 16, L("Дата:"),
         ps.isValid() ? ps.date().toString(QStringLiteral("dd.MM.yyyy")) : QStringLiteral("-"));
    pair(0, 23, L("Прием вызова:"), Time(vis, "VIS_DATE_PS"));
    pair(1, 23, L("Передача бригаде:"), Time(vis, "VIS_DATE_PF"));
    pair(2, 23, L("Прибытие:"), Time(vis, "VIS_DATE_FS"));
    pair(0, 28, L("Отзвон:"), Time(vis, "VIS_DATE_KIN"));
    pair(1, 28, L("Возвращение:"), Time(vis, "VIS_DATE_FF"));
    // The unit is appended outside Number, so a missing value prints the unit alone.
    pair(0, 33, L("Время к оплате (мин.):"), Number(vis, "VIS_MINUTES") + L(" мин"));
    pair(1, 33, L("Километраж общий:"), Number(vis, "VIS_KM", 1) + L(" км"));
    pair(2, 33, L("Километраж от МКАД: "), Number(vis, "VIS_KM_MKAD", 1) + L(" км"));
    pair(0, 40, L("Адрес:"), Text(vis, "VIS_SOURCE"), 3);
    pair(0, 45, L("Форма оплаты:"), Text(pat, "PMT_NAME"));
    // The pattern "." matches a string with at least one character, so an empty phone is dropped
    // before the join and one number prints without a stray comma.
    pair(1, 45, L("Телефон:"),
         QStringList{Text(pat, "PER_PHONE1"), Text(pat, "PER_PHONE2")}
             .filter(QRegularExpression(QStringLiteral(".")))
             .join(QStringLiteral(", ")),
         2);
    pair(0, 50, L("Повод:"), Text(ord, "ORD_TITLE"), 3);
    pair(0, 57, L("Ф.И.О. пациента:"), Text(pat, "PER_FULL_NAME").toUpper(), 3);
    const QDate birth = pat.value(QStringLiteral("PER_BIRTH")).toDate();
    pair(0, 62, L("Дата рождения:"),
         birth.isValid() ? birth.toString(QStringLiteral("dd.MM.yyyy")) : QString());
    pair(1, 62, L("Возраст:"), QString());
    pair(2, 62, L("Пол:"), Text(pat, "PER_SEX"));
    pair(0, 67, L("PIN:"), Number(pat, "PER_NO"));
    pair(1, 67, L("№ страх. полиса:"), document(201));
    // The longer caption gets 45 instead of cw, at the cost of the value's width.
    pair(2, 67, L("№ гарантийного письма:"), document(202), 1, 45);
    cell(0, 74, cw, L("Состав бригады")).Bold();
    cell(cw, 74, 2 * third, L("Ф.И.О.")).Bold();
    // The crew numbers do not follow the printed order: ORD_DOC3_NO is the paramedic and
    // ORD_DOC2_NO the driver.
    pair(0, 79, L("Врач:"), person(ord.value(QStringLiteral("ORD_DOC1_NO"))), 3);
    pair(0, 84, L("Фельдшер:"), person(ord.value(QStringLiteral("ORD_DOC3_NO"))), 3);
    pair(0, 89, L("Водитель:"), person(ord.value(QStringLiteral("ORD_DOC2_NO"))), 3);
    pair(0, 96, L("Результат вызова"), Text(vis, "VIS_RESULT"), 3);
    // Label and printed code of each outcome. The boxes are drawn empty whatever VIS_RESULT holds;
    // the stored outcome appears as text in the line above.
    const char* const checklist[11][2] = {
        {"Оставлен на месте", "01"},      {"Госпитализация:", "02"},
        {"Отказ от госпит-ции", "03"},    {"Перевозка", "04"},
        {"Смерть до бригады", "05"},      {"Смерть при бригаде", "06"},
        {"Ложный вызов", "07"},           {"Адрес не найден", "08"},
        {"Отказ от осмотра", "09"},       {"Вызов отменен", "10"},
        {"Не вып. по тех/причинам", "11"}};
    // Fills two columns row by row. Item 3 goes to the right column at y = 101 + 1 * 5 = 106; item
    // 10 goes to the left at 126 and ends at 131, just above the next line at 132. A twelfth item
    // would still fit, a thirteenth would not.
    for (int i = 0; i < 11; ++i) {
        const double x = (i % 2) * (w / 2);
        const double y = 101 + (i / 2) * h;
        cell(x, y, 60, L(checklist[i][0]));
        cell(x + 60, y, 10, QLatin1String(checklist[i][1])).Center();
        t.Box(QRectF(x + 72, y + 0.5, 4, 4));
    }
    pair(0, 132, L("Куда доставлен:"), Text(vis, "VIS_PLACETO"), 3);
    pair(0, 138, L("Вызов передал:"), QString());
    pair(1, 138, L("Вызов принял:"), QString());
    pair(2, 138, L("Кто принял:"), QString());
    pair(0, 143, L("Время:"), QString());
    pair(1, 143, L("Подпись:"), QString());
    pair(0, 149, L("Диагноз:"), Text(ord, "ORD_NOTE"), 3);
    cell(0, 155, w, L("ПРИМЕЧАНИЯ")).Bold().Center();
    // With services the frame ends at 161 + 18 = 179, which leaves room for the heading at 181 to
    // 186, the height of the band. Without them it ends at 261 of 270.
    const double notesHeight = WithServices ? 18 : 100;
    t.Text(QRectF(0, 161, w, notesHeight), Text(vis, "VIS_NOTES")).Frame().Wrap().Top().Padding(1);
    if (WithServices && OrdNo != 0)
        cell(0, 181, w, L("ОКАЗАННАЯ ПОМОЩЬ")).Bold().Center();

    // The care given: the course's diagnosis and service lines and its totals.
    auto model = std::make_unique<QStandardItemModel>(0, 8);
    if (WithServices && OrdNo != 0) {
        // Appends a row of exactly eight items. QStringList::value returns an empty string past
        // the end, so a short list is padded. The model takes ownership of the items.
        auto add = [&model](const QStringList& cells, bool heading) {
            QList<QStandardItem*> row;
            for (int i = 0; i < 8; ++i) {
                auto* item = new QStandardItem(cells.value(i));
                if (heading) {
                    QFont f;
                    f.setBold(true);
                    item->setFont(f);
                }
                row << item;
            }
            model->appendRow(row);
        };
        // Both sections share the eight columns but name them differently, so their headings are
        // bold rows of the model.
        add({L("Диагнозы"), L("Объект"), L("Код Д"), L("Диагноз"), QString(), QString(), QString(),
             L("Врач")},
            true);
        // A diagnosis line without an object or doctor is kept by the left joins, with those cells
        // blank.
        TQuery d(FDb);
        d.SetSql(QStringLiteral(
            "select I.ODI_DATE, OB.OBJ_CODE, D.DIA_CODE, D.DIA_TEXT, P.PER_STAFF_CODE "
            "from ORDDIA I join DIAGNOSES D on D.DIA_NO = I.ODI_DIA_NO "
            "left join OBJECTS OB on OB.OBJ_NO = I.ODI_OBJ_NO "
            "left join PERSONS P on P.PER_NO = I.ODI_DOC_NO where I.ODI_ORD_NO = :No "
            "order by OB.OBJ_CODE, I.ODI_DATE, D.DIA_TEXT"));
        d.SetParam(QStringLiteral("No"), OrdNo);
        d.Open();
        // Cells 4 to 6 belong to the quantity, cost and diagnosis code of services and stay empty
        // here, which keeps the doctor in the last column.
        for (; !d.Eof(); d.Next())
            add({d.Fields(0).AsDateTime().date().toString(QStringLiteral("dd.MM.yyyy")),
                 d.Fields(1).AsString(), d.Fields(2).AsString(), d.Fields(3).AsString(), QString(),
                 QString(), QString(), d.Fields(4).AsString()},
                false);
        add({L("Услуги"), L("Объект"), L("Код У"), L("Услуга"), L("К-во"), L("Стоимость"),
             L("Код Д"), L("Врач")},
            true);
        TQuery j(FDb);
        j.SetSql(QStringLiteral(
            "select J.OJB_DATE, OB.OBJ_CODE, B.JOB_DENOTE, B.JOB_NAME, J.OJB_JOB_QNT, "
            "J.OJB_JOB_PRC * J.OJB_JOB_QNT as COST, C.CUR_DENOTE, D.DIA_CODE, P.PER_STAFF_CODE "
            "from ORDJOB J join JOBS B on B.JOB_NO = J.OJB_JOB_NO "
            "left join PERSONS P on P.PER_NO = J.OJB_DOC_NO "
            "left join DIAGNOSES D on D.DIA_NO = J.OJB_DIA_NO "
            "left join OBJECTS OB on OB.OBJ_NO = J.OJB_OBJ_NO "
            "left join CURRENCY C on C.CURRENCY_NO = J.OJB_JOB_CUR_NO where J.OJB_ORD_NO = :No "
            "order by OB.OBJ_CODE, J.OJB_DATE, B.JOB_NAME"));
        j.SetParam(QStringLiteral("No"), OrdNo);
        j.Open();
        for (; !j.Eof(); j.Next()) {
            // Column 5 is the price times the quantity, worked out by the query: 2 at 350.5 prints
            // as "701.00" and the line's currency. The quantity uses 'g' so that 2 prints as "2"
            // and 1.5 as "1.5".
            const QDateTime done = j.Fields(0).AsDateTime();
            add({done.isValid() ? done.date().toString(QStringLiteral("dd.MM.yyyy")) : QString(),
                 j.Fields(1).AsString(), j.Fields(2).AsString(), j.Fields(3).AsString(),
                 QString::number(j.Fields(4).AsFloat(), 'g', 10),
                 QString::number(j.Fields(5).AsFloat(), 'f', 2) + QLatin1Char(' ') +
                     j.Fields(6).AsString(),
                 j.Fields(7).AsString(), j.Fields(8).AsString()},
                false);
        }
        // The report receives a bare pointer. The model is declared outside this block so that it
        // is still alive when Build runs below.
        r.SetModel(model.get());
        // The fixed columns take 132 together and the name column gets the rest, so the widths add
        // up to w. With w at 190 the name has 58.
        const double widths[8] = {22, 14, 18, w - 22 - 14 - 18 - 16 - 30 - 16 - 16, 16, 30, 16, 16};
        TReportBand& row = r.Detail(h);
        double x = 0;
        for (int i = 0; i < 8; ++i) {
            row.Field(i, x, widths[i]);
            x += widths[i];
        }
        const QString cur = Text(ord, "CUR_DENOTE");
        // Three lines of h below a gap of 2: the total, the total with the coefficient and the
        // tariff.
        TReportBand& sum = r.Summary(3 * h + 2);
        sum.Text(QRectF(0, 2, 50, h), L("Итого:"));
        sum.Text(QRectF(50, 2, 50, h), Money(ord, "ORD_TOTAL_PRICE") + QLatin1Char(' ') + cur)
            .Bold();
        sum.Text(QRectF(0, 2 + h, 50, h), L("С учетом коэф.:"));
        sum.Text(QRectF(50, 2 + h, 50, h), Money(ord, "ORD_TOTAL_PAY") + QLatin1Char(' ') + cur)
            .Bold();
        sum.Text(QRectF(0, 2 + 2 * h, 50, h), L("Тариф:"));
        sum.Text(QRectF(50, 2 + 2 * h, 80, h), Text(pat, "TRF_NAME")).Bold();
    }
    return r.Build();
}

void PrintCallCard(double patNo, double visNo, double ordNo, bool withServices)
{
    TKVOrder1Form f;
    f.PatNo = patNo;
    f.VisNo = visNo;
    f.OrdNo = ordNo;
    f.WithServices = withServices;
    f.PrepareReport().ShowPreview();
}
