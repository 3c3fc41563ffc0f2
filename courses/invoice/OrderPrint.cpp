/*
 * Builds and shows the printed documents of a course: the invoice, the diagnoses list, the dental
 * chart and a single rich-text field. Each one reads its rows with queries, lays them out in bands
 * of a TReport and ends as a TReportDocument that goes to Show. For the invoice, PrintOrder asks
 * for the parts, loads the header and footer texts and lets TOrderReport assemble the rest. The
 * query and model objects have to live until Build() has run, because the bands read from them.
 * RegisterOrderPrints connects the invoice and the diagnoses list to the windows that call them.
 */
#include "courses/invoice/OrderPrint.h"

#include "core/db/Query.h"
#include "core/db/QueryModel.h"
#include "core/db/SharedQueries.h"
#include "core/lib/BaseLib.h"
#include "core/lib/CourseLock.h"
#include "core/lib/LibData.h"
#include "core/lib/Messages.h"
#include "core/rtf/RtfCodec.h"
#include "core/shell/PreData.h"
#include "core/ui/Dialogs.h"
#include "core/ui/ModalRunner.h"
#include "courses/data/OrdsData.h"
#include "courses/window/OrdWindow.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTextDocument>
#include <QVBoxLayout>

namespace {

// For literals with Cyrillic text, stored as UTF-8.
QString L(const char* s)
{
    return QString::fromUtf8(s);
}

// Holds the replaceable preview in a function-local static, made on first use. It is returned by
// reference so that SetReportPreview can swap it in place.
TReportPreview& Preview()
{
    static TReportPreview preview;
    return preview;
}

// A preview set through SetReportPreview takes the document instead of the built-in window; an
// empty one means the built-in window.
void Show(const TReportDocument& doc)
{
    if (Preview())
        Preview()(doc);
    else
        doc.ShowPreview();
}

// Returns an open query standing on its first row, owned by the caller. The parameter names are
// given without the colon: "OrdNo" fills :OrdNo.
std::unique_ptr<TQuery> Open(TDatabase& db, const char* sql, const QVariantMap& params)
{
    auto q = std::make_unique<TQuery>(&db);
    q->SetSql(QString::fromUtf8(sql));
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        q->SetParam(it.key(), it.value());
    q->Open();
    return q;
}

// A field of the row a query stands on, as text; "" past its last row.
QString RowText(TQuery& q, const char* field)
{
    return q.Eof() ? QString() : q.FieldByName(QLatin1String(field)).AsString();
}

// The client's birth date as the printed forms show it; "" when it is not known.
QString BirthText(TQuery& per)
{
    if (per.Eof() || per.FieldByName(QStringLiteral("PER_BIRTH")).IsNull())
        return QString();
    return per.FieldByName(QStringLiteral("PER_BIRTH"))
        .AsDateTime()
        .toString(QStringLiteral("dd.MM.yyyy"));
}

// The name of the organisation the settings name as ours; "" when none is set.
QString OurOrgName()
{
    // Without PreDM, or with no organisation set, the number is 0 and the database is not asked at
    // all.
    const double ourOrg = PreDM() ? PreDM()->OurOrgNo : 0;
    return ourOrg != 0 ? SelectStr(QStringLiteral("select ORG_NAME from ORGANIZATIONS where "
                                                  "ORG_NO = :No"),
                                   {{QStringLiteral("No"), ourOrg}})
                       : QString();
}

// The report's cells address columns by number. Looking the number up by name lets the select
// lists be reordered without touching the layouts.
int Col(TQuery& q, const char* field)
{
    return q.FindFieldIndex(QLatin1String(field));
}

// A framed table: titles over columns of the given widths and fields.
struct TColumn
{
    const char* Title;
    // Has to be a field of the query that is passed to Table.
    const char* Field;
    // In the units of TReport::Width(), as the callers subtract the fixed widths from that.
    double Width;
    // Left empty, the cell shows the field's display text.
    TFormatFn Format;
};

// Lays the columns side by side from the left edge, a title in `head` and a cell in `row` for
// each. The widths are not checked here: the callers give one column the remainder so that the sum
// is the full page width.
void Table(TReportBand& head, TReportBand& row, TQuery& q, const std::vector<TColumn>& columns)
{
    double x = 0;
    for (const TColumn& c : columns) {
        head.Cell(x, c.Width, L(c.Title)).Frame().Bold().Center();
        const int col = Col(q, c.Field);
        // Formatted cells read the stored value, not its display text.
        auto& cell = c.Format ? row.Cell(x, c.Width, TValue::Column(col, Qt::EditRole))
                              : row.Field(col, x, c.Width);
        // A long text makes its row grow in height instead of being cut off at the column's width.
        cell.Frame().Stretch();
        if (c.Format)
            cell.Format(c.Format);
        // The next column starts where this one ends, so the frames of neighbouring cells meet.
        x += c.Width;
    }
}

// The left joins keep the course's row when it has no currency or no payment method; an inner join
// would lose it, and the note with it.
const char* const CourseSql =
    "select ORD_NO, ORD_STRT, ORD_FINI, ORD_PAID, ORD_DOC1_NO, ORD_DOC3_NO, ORD_NOTE, "
    "ORD_ARGENCY_FACTOR, ORD_TOTAL_PRICE, ORD_TOTAL_PAY, ORD_WARRANTY, CUR_DENOTE, PMT_NAME "
    "from ORDERS left join CURRENCY on (CURRENCY_NO = ORD_CRN_NO) "
    "left join PAYMETHODS on (PMT_NO = ORD_PMT_NO) where ORD_NO = :OrdNo";
// The diagnoses part lists only lines whose diagnosis exists.
const char* const DiagnosesSql =
    "select ODI_DATE, ODI_OBJECT, ODI_OBJ_NO, ODI_DOC_NO, OBJ_CODE, DIA_CODE, DIA_TEXT, "
    "PER_STAFF_CODE from ORDDIA inner join DIAGNOSES on (DIA_NO = ODI_DIA_NO) "
    "left join OBJECTS on (OBJ_NO = ODI_OBJ_NO) left join PERSONS on (PER_NO = ODI_DOC_NO) "
    "where ODI_ORD_NO = :OrdNo order by OBJ_CODE, ODI_DATE, DIA_TEXT";
// CALC_TOT_PRC is price by quantity and CALC_TOT_PRK multiplies that by the coefficient: price
// 100, quantity 2 and coefficient 0.8 give 200 and 160. The inner join leaves out a line whose
// service does not exist, while a missing specialist, diagnosis, object or currency only leaves
// its column empty.
const char* const ServicesSql =
    "select OJB_DATE, OJB_OBJECT, DIA_CODE, OBJ_CODE, JOB_DENOTE, JOB_NAME, OJB_JOB_PRC, "
    "OJB_JOB_QNT, OJB_JOB_KO, OJB_JOB_PRC*OJB_JOB_QNT as CALC_TOT_PRC, "
    "OJB_JOB_PRC*OJB_JOB_QNT*OJB_JOB_KO as CALC_TOT_PRK, CUR_DENOTE, PER_STAFF_CODE "
    "from ORDJOB inner join JOBS on (JOB_NO = OJB_JOB_NO) "
    "left join PERSONS on (PER_NO = OJB_DOC_NO) left join DIAGNOSES on (DIA_NO = OJB_DIA_NO) "
    "left join OBJECTS on (OBJ_NO = OJB_OBJ_NO) left join CURRENCY on (CURRENCY_NO = "
    "OJB_JOB_CUR_NO) "
    "where OJB_ORD_NO = :OrdNo order by OBJ_CODE, OJB_DATE, JOB_NAME";

} // namespace

// --- the question dialog -------------------------------------------------------------------------

TKVOrderQstForm::TKVOrderQstForm(bool chartOffered, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("KVOrderQstForm"));
    setWindowTitle(L("Печать цикла лечения"));
    auto* box = new QGroupBox(L("Печатать: "), this);
    auto* bl = new QVBoxLayout(box);
    // The frame and its layout are captured by value as pointers; the frame becomes the parent of
    // each box and deletes it.
    auto check = [box, bl](const char* name, const char* text, bool on) {
        auto* c = new QCheckBox(L(text), box);
        c->setObjectName(QLatin1String(name));
        c->setChecked(on);
        bl->addWidget(c);
        return c;
    };
    ChartChk = check("ChartChk", "Зубную карту", false);
    // Where the chart is not offered the box still exists, hidden and unticked, so Options() can
    // read it without a null test.
    ChartChk->setVisible(chartOffered);
    CourseNotesChk = check("CourseNotesChk", "Записи к счету", false);
    ClientNotesChk = check("ClientNotesChk", "Записи по клиенту", false);
    PaymentChk = check("PaymentChk", "Информацию по оплате", true);
    DiagnosesChk = check("DiagnosesChk", "Диагнозы", true);
    ServicesChk = check("ServicesChk", "Услуги", true);
    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    auto* l = new QVBoxLayout(this);
    l->addWidget(box);
    l->addWidget(OKBtn);
    // The check boxes alone make a box narrower than its title: the frame's title reads whole
    // in a bold face, beside the frame's icon and buttons.
    QFont bold = font();
    bold.setBold(true);
    setMinimumWidth(QFontMetrics(bold).horizontalAdvance(windowTitle()) + 160);
    // The result 1 marks OK. Closing the dialog in another way gives 0, which AskOrderPrintOptions
    // takes as a cancel.
    connect(OKBtn, &QPushButton::clicked, this, [this] { done(1); });
}

TOrderPrintOptions TKVOrderQstForm::Options() const
{
    TOrderPrintOptions o;
    // isHidden() tells whether the box itself was hidden, whereas isVisible() would be false for
    // all the boxes once the dialog has closed, and Options() is read after that.
    o.Chart = !ChartChk->isHidden() && ChartChk->isChecked();
    o.CourseNotes = CourseNotesChk->isChecked();
    o.ClientNotes = ClientNotesChk->isChecked();
    o.PaymentInfo = PaymentChk->isChecked();
    o.Diagnoses = DiagnosesChk->isChecked();
    o.Services = ServicesChk->isChecked();
    return o;
}

// Returns false and leaves `options` untouched when the dialog is dismissed.
bool AskOrderPrintOptions(TOrderPrintOptions& options)
{
    // The profile KARVELIN gets no tooth chart, so the dialog does not offer it there.
    TKVOrderQstForm form(ProfileCode.trimmed().toUpper() != u"KARVELIN");
    if (ShowModal(&form) != 1)
        return false;
    options = form.Options();
    return true;
}

// --- the invoice ---------------------------------------------------------------------------------

QStringList ToothSlots(const QList<QPair<int, QString>>& objectCodes)
{
    // Objects 1 to 34 go to indexes 0 to 33. The chart uses 0-15 for the upper teeth, 16-31 for
    // the lower teeth, 32 for the whole upper jaw and 33 for the lower. Codes of one object are
    // joined in the order given: "A" and "B" for object 3 make slots[2] "A, B, ", with the
    // separator left at the end. Any other number, such as 0 or 35, is passed over.
    QStringList slots(34);
    for (const auto& [object, code] : objectCodes)
        if (object >= 1 && object <= 34)
            slots[object - 1] += code + QStringLiteral(", ");
    return slots;
}

// A jaw's teeth in the chart's order: the right quadrant's from the last to the first, then the
// left quadrant's from the first to the last.
QStringList JawTeeth(int rightQuadrant, int leftQuadrant)
{
    // Quadrants 1 and 2 give 18, 17 ... 11, 21 ... 28: sixteen names, one for each column of the
    // chart.
    QStringList t;
    for (int i = 8; i >= 1; --i)
        t << QString::number(rightQuadrant * 10 + i);
    for (int i = 1; i <= 8; ++i)
        t << QString::number(leftQuadrant * 10 + i);
    return t;
}

QStringList UpperTeeth()
{
    return JawTeeth(1, 2);
}

// The right side is quadrant 4 and the left is 3, so the row runs 48 ... 41, 31 ... 38 and each
// lower tooth stands under its upper counterpart.
QStringList LowerTeeth()
{
    return JawTeeth(4, 3);
}

// Defined here, where TQuery and TQueryModel are complete types, as deleting the owned queries and
// models requires.
TOrderReport::~TOrderReport() = default;

// Sets up the bands but does not build the document; the caller does that with Build(). The bands
// hold plain pointers to the models, so every query and model used by them is moved into FQueries
// and FModels and lives as long as this object.
TOrderReport::TOrderReport(TDatabase& db, double client, double course, bool a5,
                           const TOrderPrintOptions& o, const THeaderFooterDocs& hf)
{
    TReport& r = FReport;
    r.Page().Paper(a5 ? TPaper::A5 : TPaper::A4).Portrait().JobTitle(L("Счет"));
    QFont font = r.Font();
    // The smaller sheet gets a smaller face, so that the service columns still fit.
    font.setPointSizeF(a5 ? 7 : 8);
    r.SetFont(font);
    const double w = r.Width();
    const QVariantMap ord{{QStringLiteral("OrdNo"), course}};

    // Header: the division's header text.
    TReportBand& title = r.Title(1);
    // The band starts 1 high and stretches to its text. Without a header it stays as the anchor
    // from which the next bands hang.
    if (hf.Header)
        title.RichText({0, 0, w, 1}, hf.Header).Stretch();
    // The band after which the next optional part goes. Each part hangs itself below `last` and
    // then becomes it, so a part that is left out makes no gap.
    TReportBand* last = &title;

    // The tooth chart.
    if (o.Chart) {
        // This query lives only in this block: the codes are copied out of it, and the chart holds
        // plain texts.
        auto dias = Open(db, DiagnosesSql, ord);
        QList<QPair<int, QString>> codes;
        for (; !dias->Eof(); dias->Next())
            codes.append({dias->FieldByName(QStringLiteral("ODI_OBJ_NO")).AsInteger(),
                          dias->FieldByName(QStringLiteral("DIA_CODE")).AsString()});
        const QStringList slots = ToothSlots(codes);
        const double cw = w / 16;
        // The height is the two rows of tooth numbers and codes, 4 + 5 + 4 + 5 = 18, plus two
        // lines of 4 for the jaws.
        TReportBand& chart = last->Child(26);
        const QStringList upper = UpperTeeth(), lower = LowerTeeth();
        for (int i = 0; i < 16; ++i) {
            chart.Text({i * cw, 0, cw, 4}, upper[i]).Frame().Bold().Center();
            chart.Text({i * cw, 4, cw, 5}, slots[i]).Frame().Wrap().Size(6);
            chart.Text({i * cw, 9, cw, 4}, lower[i]).Frame().Bold().Center();
            // The lower teeth's codes start at index 16: the first column pairs tooth 18 with
            // object 1 and tooth 48 with object 17.
            chart.Text({i * cw, 13, cw, 5}, slots[16 + i]).Frame().Wrap().Size(6);
        }
        chart.Text({0, 18, 35, 4}, L("Верхняя челюсть:"));
        chart.Text({35, 18, w - 35, 4}, slots[32]);
        chart.Text({0, 22, 35, 4}, L("Нижняя челюсть:"));
        chart.Text({35, 22, w - 35, 4}, slots[33]);
        last = &chart;
    }
    // The course comment.
    if (o.CourseNotes) {
        auto q = Open(db, CourseSql, ord);
        // A course that is not found gives an empty note; the caption is still printed.
        const QString note =
            q->Eof() ? QString() : q->FieldByName(QStringLiteral("ORD_NOTE")).AsString();
        TReportBand& b = last->Child(5);
        b.Text({0, 0, 25, 5}, L("Заметки (C):")).Bold();
        b.Text({25, 0, w - 25, 5}, note).Stretch();
        last = &b;
    }

    // The data parts under one row each of a list of parts.
    auto parts = std::make_unique<QStandardItemModel>();
    auto part = [&parts](const QString& name) { parts->appendRow(new QStandardItem(name)); };
    // The row of the list itself has nothing to show, so its band is kept almost without height.
    r.Detail(0.1);
    // Makes the test that ties a sub-detail to its part: linked("S") accepts the master row "S"
    // alone, so the services do not repeat under "D" or "N". The letter is a literal, so keeping
    // its pointer is sound.
    auto linked = [](const char* name) {
        return [name](const TReportContext& master, int) {
            return master.Value(0).toString() == QLatin1String(name);
        };
    };
    if (o.Diagnoses) {
        part(QStringLiteral("D"));
        FQueries.push_back(Open(db, DiagnosesSql, ord));
        // Refers to the query object and not to the vector's element, so it stays valid when
        // FQueries grows.
        TQuery& q = *FQueries.back();
        auto model = std::make_unique<TQueryModel>(&q);
        TReportSubDetail& s = r.SubDetail(model.get(), linked("D"));
        // The unit for the column widths. On A4 the fixed columns take 18 + 18 + 9 + 27 = 72,
        // which is the 4 * dw taken from the diagnosis column; on A5 three columns of 20 make the
        // 3 * dw.
        const double dw = a5 ? 20 : 18;
        if (a5)
            Table(s.Header(5), s.Detail(4), q,
                  {{"Дата", "ODI_DATE", dw, TFormat::Date()},
                   {"Диагноз", "DIA_TEXT", w - 3 * dw, {}},
                   {"Код Д", "DIA_CODE", dw, {}},
                   {"Объект", "OBJ_CODE", dw, {}}});
        else
            Table(s.Header(5), s.Detail(4), q,
                  {{"Дата", "ODI_DATE", dw, TFormat::Date()},
                   {"Диагноз", "DIA_TEXT", w - 4 * dw, {}},
                   {"Код Д", "DIA_CODE", dw, {}},
                   {"Об", "OBJ_CODE", dw / 2, {}},
                   {"Сп", "ODI_DOC_NO", dw * 1.5, TFormat::Number(0)}});
        // Moving the unique_ptr leaves the model where it is in memory, so the pointer given to
        // SubDetail above stays good.
        FModels.push_back(std::move(model));
    }
    if (o.Services) {
        part(QStringLiteral("S"));
        FQueries.push_back(Open(db, ServicesSql, ord));
        TQuery& q = *FQueries.back();
        auto model = std::make_unique<TQueryModel>(&q);
        TReportSubDetail& s = r.SubDetail(model.get(), linked("S"));
        // The service's name takes what the other columns leave: the page width less 90 on A5 and
        // less 124 on A4. A width changed in one column has to be changed in that sum too. A5 has
        // only the total with the coefficient, A4 has both totals.
        if (a5)
            Table(s.Header(5), s.Detail(4), q,
                  {{"Дата ", "OJB_DATE", 16, TFormat::Date()},
                   {"Услуга", "JOB_NAME", w - 16 - 12 - 14 - 16 - 14 - 18, {}},
                   {"Код У", "JOB_DENOTE", 12, {}},
                   {"Код Д", "DIA_CODE", 14, {}},
                   {"Цена", "OJB_JOB_PRC", 16, TFormat::Money()},
                   {"К-во /КО", "OJB_JOB_QNT", 14, TFormat::Number(2)},
                   {"Всего", "CALC_TOT_PRK", 18, TFormat::Money()}});
        else
            Table(s.Header(5), s.Detail(4), q,
                  {{"Дата", "OJB_DATE", 17, TFormat::Date()},
                   {"Услуга", "JOB_NAME", w - 17 - 14 - 12 - 8 - 17 - 11 - 18 - 9 - 18, {}},
                   {"Код У", "JOB_DENOTE", 14, {}},
                   {"Код Д", "DIA_CODE", 12, {}},
                   {"Об", "OBJ_CODE", 8, {}},
                   {"Цена", "OJB_JOB_PRC", 17, TFormat::Money()},
                   {"К-во", "OJB_JOB_QNT", 11, TFormat::Number(2)},
                   {"Всего", "CALC_TOT_PRC", 18, TFormat::Money()},
                   {"КО", "OJB_JOB_KO", 9, TFormat::Number(2)},
                   {"Всего КО", "CALC_TOT_PRK", 18, TFormat::Money()}});
        if (a5) {
            // The object under the diagnosis code and the coefficient under the quantity.
            TReportBand& d = s.Detail(8);
            // The left edge of the diagnosis code column: the date, the service and the service
            // code stand before it. With w = 128 that is 16 + 38 + 12 = 66. It repeats the widths
            // of the A5 table above and has to change with them.
            const double x0 = 16 + (w - 16 - 12 - 14 - 16 - 14 - 18) + 12;
            d.Text({x0, 4, 14, 4}, TValue::Column(Col(q, "OBJ_CODE"))).Frame();
            // Past the diagnosis code (14) and the price (16) begins the quantity column. The
            // stored number is read, as in the formatted cells of Table, and shown with two
            // decimals.
            d.Text({x0 + 14 + 16, 4, 14, 4}, TValue::Column(Col(q, "OJB_JOB_KO"), Qt::EditRole))
                .Frame()
                .Number(2);
        }
        // The payment text is the footer of the services part, so it is printed only when both the
        // services and the payment information are chosen.
        if (o.PaymentInfo && hf.Footer)
            s.Footer(1).RichText({0, 0, w, 1}, hf.Footer).Stretch();
        FModels.push_back(std::move(model));
    }
    // The client's notes belong to the A4 form alone; on A5 this choice has no effect.
    if (o.ClientNotes && !a5) {
        part(QStringLiteral("N"));
        FQueries.push_back(Open(db,
                                "select NOTE_DATE, NOTE_NOTE from NOTES where NOTE_PER_NO = :PerNo "
                                "order by NOTE_DATE",
                                {{QStringLiteral("PerNo"), client}}));
        TQuery& q = *FQueries.back();
        auto model = std::make_unique<TQueryModel>(&q);
        TReportSubDetail& s = r.SubDetail(model.get(), linked("N"));
        s.Header(5).Cell(0, w, L("Заметки (П):")).Bold();
        TReportBand& d = s.Detail(4);
        d.Cell(0, 22, TValue::Column(Col(q, "NOTE_DATE"), Qt::EditRole)).Date();
        // The note takes the rest of the width beside the 22 of the date, and the row grows with
        // its text.
        d.Field(Col(q, "NOTE_NOTE"), 22, w - 22).Stretch();
        FModels.push_back(std::move(model));
    }
    // Set once all the parts have added their rows. The list is then kept with the other models
    // because the report still reads it in Build().
    r.SetModel(parts.get());
    FModels.push_back(std::move(parts));
}

// Returns an empty text when both documents are there, which is what PrintOrder tests for. With
// both missing the message has two lines.
QString HeaderFooterProblem(const THeaderFooterDocs& hf)
{
    QStringList problems;
    auto check = [&problems](const QString& name, const std::shared_ptr<QTextDocument>& doc,
                             const char* what) {
        if (doc)
            return;
        // A blank name means that no file is set; a name without a document means that the file
        // could not be read, and then the name is shown to help find it.
        problems << (name.trimmed().isEmpty() ? L("Не задан файл ") + L(what)
                                              : L("Не удается прочитать файл ") + L(what) +
                                                    QStringLiteral(" \"") + name + u'"');
    };
    check(hf.HeaderName, hf.Header, "шапки счета");
    check(hf.FooterName, hf.Footer, "подвала счета");
    return problems.join(u'\n');
}

// Leaves without printing when the dialog is dismissed or when the header or footer text is
// missing. Both texts are required, even if the payment information was not chosen.
void PrintOrder(double client, double course, double division, bool a5)
{
    TOrderPrintOptions o;
    if (!AskOrderPrintOptions(o))
        return;
    const QString dir = PreDM() ? PreDM()->TemplatesDir : QString();
    THeaderFooterDocs hf = LoadDivHeaderFooter(
        a5 ? QStringLiteral("SCHET_A5") : QStringLiteral("SCHET_A4"), division, dir);
    const QString problem = HeaderFooterProblem(hf);
    if (!problem.isEmpty()) {
        ShowError(problem);
        return;
    }
    // Comes after the check above, so both pointers are known to be set. The placeholders are
    // filled in the loaded documents before the report takes them over.
    if (LibDM()) {
        LibDM()->FillRETemplate(hf.Header.get());
        LibDM()->FillRETemplate(hf.Footer.get());
    }
    // Has to stay alive until Build() returns, since it owns the queries and models the bands read
    // from.
    TOrderReport report(RequireMainDatabase(), client, course, a5, o, hf);
    Show(report.Build());
}

// Returns the preview that was set before, so a caller can put it back afterwards. An empty
// function brings the built-in window back.
TReportPreview SetReportPreview(TReportPreview preview)
{
    return std::exchange(Preview(), std::move(preview));
}

// --- the diagnoses list --------------------------------------------------------------------------

TReportDocument BuildDiagnosesList(TDatabase& db, TQuery& dias, double client, double course,
                                   const QDate& from, const QDate& to)
{
    // A document without pages stands for nothing to print; PrintDiagnosesList recognises it by
    // the page count and shows no preview.
    if (!dias.Active() || dias.IsEmpty())
        return TReportDocument(TPageSetup(), {});
    // Wraps the caller's open query, so the list has the rows and the order of that query. The
    // model and the report are local: the document has to be built before the function returns.
    TQueryModel model(&dias);
    TReport r;
    r.Page().JobTitle(L("Список диагнозов"));
    r.SetModel(&model);
    const double w = r.Width();
    auto per = Open(db,
                    "select PER_NO, PER_FULL_NAME, PER_BIRTH, PER_SETT_NAME, PER_STRT_NAME, "
                    "PER_HOUSE_NUM, PER_BUILD_NUM, PER_FLAT_NUM, PER_PHONE1, PER_PHONE2, "
                    "PER_PHONE3, PER_PHONE4, PER_NO_MED_MAP from PERSONS where PER_NO = :No",
                    {{QStringLiteral("No"), client}});
    // A client who is not found gives empty texts, and the captions are printed without values.
    auto f = [&per](const char* field) { return RowText(*per, field); };
    const QString birth = BirthText(*per);
    const QString org = OurOrgName();
    TReportBand& t = r.Title(34);
    t.Text({0, 0, w, 6}, org).Bold().Size(12).Center();
    t.Text({0, 7, w, 5}, L("Пациент: ") + f("PER_FULL_NAME") + L("   Дата рождения: ") + birth);
    t.Text({0, 12, w, 5}, L("Город: ") + f("PER_SETT_NAME") + L("  Улица: ") + f("PER_STRT_NAME") +
                              L("  Дом: ") + f("PER_HOUSE_NUM") + L("  Корп.: ") +
                              f("PER_BUILD_NUM") + L("  Кв.: ") + f("PER_FLAT_NUM"));
    t.Text({0, 17, w, 5},
           L("Телефоны: ") +
               QStringList{f("PER_PHONE1"), f("PER_PHONE2"), f("PER_PHONE3"), f("PER_PHONE4")}.join(
                   QStringLiteral(" ")) +
               L("   МК/ИБ: ") + f("PER_NO_MED_MAP") + L("   PIN: ") + KeyText(client));
    // A course number takes precedence and the dates are then ignored; with course 0 the heading
    // gives the period. Message 538 is the one added in RegisterOrderPrints.
    t.Text({0, 23, w, 5}, course != 0
                              ? GetMes(538) + QStringLiteral(" ") + KeyText(course)
                              : L("За период с: ") + from.toString(QStringLiteral("dd.MM.yyyy")) +
                                    L(" по: ") + to.toString(QStringLiteral("dd.MM.yyyy")));
    auto& head = r.ColumnHeader(5);
    auto& row = r.Detail(5);
    // The fixed columns take 20 + 12 + 18 + 45 + 15 = 110, and the diagnosis text gets the rest of
    // the width.
    Table(head, row, dias,
          {{"Дата", "ODI_DATE", 20, TFormat::Date()},
           {"Об.", "OBJ_CODE", 12, {}},
           {"Код Д", "DIA_CODE", 18, {}},
           {"Диагноз", "DIA_TEXT", w - 20 - 12 - 18 - 45 - 15, {}},
           {"Врач", "PER_FULL_NAME", 45, {}},
           {"Леч", "ODI_ORD_NO", 15, TFormat::Number(0)}});
    // The total is given as a function because the number of rows is known only while the document
    // is being built.
    r.Summary(6)
        .Cell(0, w, TValue([](const TReportContext& c) {
                  return L("Всего диагнозов: ") + QString::number(c.Count());
              }))
        .Bold();
    r.PageFooter(5).Cell(0, w, TValue::PageNumber()).Right();
    return r.Build();
}

void PrintDiagnosesList(double client, double course)
{
    // Without the course data module there is no list to print, and the call does nothing.
    TOrdsDM* dm = OrdsDM();
    if (!dm)
        return;
    // Uses the query already open behind the course window, not a new one, so the print follows
    // the list as it was last read there.
    const TReportDocument doc =
        BuildDiagnosesList(RequireMainDatabase(), dm->TabDiaQuery(), client, course);
    if (doc.PageCount() > 0)
        Show(doc);
}

// --- the dental chart ----------------------------------------------------------------------------

TReportDocument BuildDentalChartReport(TDatabase& db, double client, double course,
                                       const TDentalChartPictures& pics, const QDate& from,
                                       const QDate& to)
{
    TReport r;
    r.Page().JobTitle(L("Зубная карта"));
    const double w = r.Width();
    auto per = Open(db,
                    "select PER_NO, PER_FULL_NAME, PER_BIRTH, PER_NO_MED_MAP, PER_ANALYSIS_AIDS, "
                    "PER_GROUP_BLOOD, PER_ANALYSIS_RW, PER_ANALYSIS_HBS, PER_PHONE1, PER_PHONE2, "
                    "PER_PHONE3, PER_DISEASE from PERSONS where PER_NO = :No",
                    {{QStringLiteral("No"), client}});
    auto f = [&per](const char* field) { return RowText(*per, field); };
    const QString birth = BirthText(*per);
    // The first identity document.
    auto doc = Open(db,
                    "select DTPS_NAME, SCS_SER, SCS_NUMBER, ORG_NAME from SERVICE_CARDS "
                    "left join DOCTYPES on (DTPS_NO = SCS_DTPS_NO) "
                    "left join ORGANIZATIONS on (ORG_NO = SCS_ORG_NO) where SCS_PER_NO = :No "
                    "order by SCS_NO",
                    {{QStringLiteral("No"), client}});
    // Reads the first row only, which is the card with the lowest SCS_NO; a client without one
    // gets empty values.
    auto d = [&doc](const char* field) { return RowText(*doc, field); };
    const QString org = OurOrgName();
    TReportBand& t = r.Title(52);
    t.Text({0, 0, w, 7}, L("ЗУБНАЯ КАРТА")).Bold().Size(14).Center();
    t.Text({0, 7, w, 5}, org).Center();
    // As in the diagnoses list, the period is printed only when there is no course number.
    t.Text({0, 12, w, 5}, course != 0
                              ? L("По лечению: ") + KeyText(course)
                              : L("за период с: ") + from.toString(QStringLiteral("dd.MM.yyyy")) +
                                    L(" по: ") + to.toString(QStringLiteral("dd.MM.yyyy")));
    t.Text({0, 18, w, 5}, L("Пациент: ") + f("PER_FULL_NAME") + L("   PIN: ") + KeyText(client) +
                              L("   Дата рождения: ") + birth + L("   Медкарта: ") +
                              f("PER_NO_MED_MAP"));
    t.Text({0, 23, w, 5}, L("Сигнальная информация:  ВИЧ: ") + f("PER_ANALYSIS_AIDS") +
                              L("  Группа крови: ") + f("PER_GROUP_BLOOD") + L("  RW: ") +
                              f("PER_ANALYSIS_RW") + L("  HBs: ") + f("PER_ANALYSIS_HBS"));
    t.Text({0, 28, w, 5}, L("Документ: ") + d("DTPS_NAME") + L("  Номер: ") + d("SCS_SER") +
                              QStringLiteral(" ") + d("SCS_NUMBER") + L("  Выдан: ") +
                              d("ORG_NAME"));
    t.Text({0, 33, w, 5},
           L("Телефоны: ") + QStringList{f("PER_PHONE1"), f("PER_PHONE2"), f("PER_PHONE3")}.join(
                                 QStringLiteral(" ")));
    t.Text({0, 38, w, 5}, L("Заболевания: ") + f("PER_DISEASE")).Stretch();
    // The pictures, 784 pixels over the band's width.
    TReportBand* last = &t;
    // Adds a caption and its pictures as one band below the previous one. `last` is captured by
    // reference, so the second call goes under the first and the closing line goes under both.
    auto part = [&last, w](const QString& caption, const QList<QImage>& images) {
        double h = 7;
        // The band's height has to be known before it is made, so the pictures are measured first
        // and placed in a second pass. Both passes skip null pictures and use the same formula, or
        // the pictures would not fit the band.
        for (const QImage& i : images)
            if (!i.isNull())
                h += w * i.height() / std::max(1, i.width());
        TReportBand& b = last->Child(h);
        b.Text({0, 0, w, 6}, caption).Bold().Center();
        double y = 7;
        for (const QImage& i : images) {
            if (i.isNull())
                continue;
            // Scaled to the full width with the proportions kept: a picture of 784 by 200 pixels
            // on a width of 196 becomes 196 * 200 / 784 = 50 high. max() guards the division
            // against a zero width.
            const double ih = w * i.height() / std::max(1, i.width());
            b.Image({0, y, w, ih}, i);
            y += ih;
        }
        last = &b;
    };
    // The pictures are stacked from top to bottom in the order of these lists, without gaps.
    part(L("ДИАГНОЗЫ"), {pics.DiaUp, pics.Chart, pics.DiaDn});
    part(L("УСЛУГИ"), {pics.JobUp, pics.Job, pics.JobDn});
    // The time is taken when the report is built, not when the preview is sent to the printer.
    last->Child(6).Text({0, 1, w, 5}, L("Отпечатано: ") + QDateTime::currentDateTime().toString(
                                                              QStringLiteral("dd.MM.yyyy hh:mm")));
    return r.Build();
}

void PrintDentalChart(double client, double course, const TDentalChartPictures& pictures)
{
    Show(BuildDentalChartReport(RequireMainDatabase(), client, course, pictures));
}

// --- one rich-text field -------------------------------------------------------------------------

TPageSetup CallCardPage()
{
    // An A5 sheet lying on its side. The size is given outright as 210 wide and 148 high, hence
    // custom paper marked as portrait.
    TPageSetup p;
    p.Paper(TPaper::Custom).CustomSize(210, 148).Portrait().Margins(10);
    return p;
}

// Puts one formatted text on the given page, from the row the query stands on.
TReportDocument BuildRichFieldReport(const TPageSetup& page, TQuery& data, const QString& field)
{
    auto doc = std::make_shared<QTextDocument>();
    // A closed or empty query, or one without the field, leaves the document empty; a report is
    // still built from it.
    if (data.Active() && !data.IsEmpty() && data.HasField(field))
        BlobToRichText(data.FieldByName(field).AsBytes(), doc.get());
    TReport r;
    // The page is set before Width() is asked for, because the width of the text depends on the
    // paper and the margins.
    r.Page() = page;
    r.Title(1).RichText({0, 0, r.Width(), 1}, doc).Stretch();
    return r.Build();
}

void PrintCallRecord(TQuery& data, const QString& field)
{
    Show(BuildRichFieldReport(CallCardPage(), data, field));
}

// Has to run before the first print: it supplies message 538, used in the heading of the diagnoses
// list, and names the functions the windows call for the invoice and for the list.
void RegisterOrderPrints()
{
    AddBuiltInMessages({{538, "По курсу лечения №"}});
    SetOrderPrinter(PrintOrder);
    RegisterDiagnosisListPrint(PrintDiagnosesList);
}
