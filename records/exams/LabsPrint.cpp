/*
 * Prints an examination list by first copying it into two in-memory models and then laying those
 * out as report bands. BuildLabsReport fills one model with the list's examination records and
 * their persons, LoadValues fills the other with the parameter values of those records, and the
 * report joins them on the record key held as text. PreviewLabsReport shows the result for a list,
 * while RegisterLabPrint connects the single-record opener to PrintExamination. The queries need
 * the main database, and zero as a key means that there is nothing to print.
 */
#include "records/exams/LabsPrint.h"

#include "clients/groups/PatActions.h"
#include "clients/groups/PatPrint.h"
#include "core/shell/ModuleNames.h"
#include "core/db/Query.h"
#include "core/db/SharedQueries.h"
#include "core/lib/BaseLib.h"
#include "core/report/Report.h"
#include "core/rtf/RtfCodec.h"
#include "core/shell/RecordOpeners.h"

#include <QStandardItemModel>
#include <QTextDocument>

namespace {

// Columns of the values model.
enum { ValLab, ValCode, ValName, ValText, ValCount };
// Columns of the persons model.
enum { PerLab, PerName, PerBirth, PerCount };

const QColor PersonShade(0xEA, 0xEA, 0xEA); // 15395562 as the platform stores it

// Both models get their join column through this one function, so equal keys give equal text. The
// step through qint64 avoids the default double format, which would turn 1234567 into
// "1.23457e+06" and make different keys look alike.
QString KeyText(double key)
{
    return QString::number(qint64(key));
}

// The values of one examination record, or of every record of a list.
void LoadValues(QStandardItemModel& model, const QString& where, double key)
{
    // The caller's condition goes into the SQL as it stands and must name the parameter :Key,
    // which is bound below.
    model.setColumnCount(ValCount);
    TQuery q(&RequireMainDatabase());
    q.SetSql(QStringLiteral("select OPA_LAB_NO, OPA_PAS_TEXT, OPA_PAS_OD, OPA_PAS_OS, OPA_VALLONG, "
                            "OPA_VALDATE, PAS_CODE, PAS_NAME, PAS_TYPE\nfrom ORDPAS\njoin "
                            "PARAMETERS on (OPA_PAS_NO = PAS_NO)\nwhere ") +
             where + QStringLiteral("\norder by PAS_CODE, OPA_NO"));
    q.SetParam(QStringLiteral("Key"), key);
    for (q.Open(); !q.Eof(); q.Next()) {
        auto f = [&](const char* name) { return q.FieldByName(QLatin1String(name)).Value(); };
        QList<QStandardItem*> row;
        row << new QStandardItem(KeyText(f("OPA_LAB_NO").toDouble()))
            << new QStandardItem(f("PAS_CODE").toString())
            << new QStandardItem(f("PAS_NAME").toString())
            << new QStandardItem(ExaminationValueText(f("PAS_TYPE").toInt(), f("OPA_PAS_TEXT"),
                                                      f("OPA_VALLONG"), f("OPA_PAS_OD"),
                                                      f("OPA_PAS_OS"), f("OPA_VALDATE")));
        model.appendRow(row);
    }
}

} // namespace

// A list without a row or without a header leaves the header document empty, and the title band is
// then omitted. The header sits in a shared_ptr because it is handed to the report, while the two
// models are passed by address and have to outlive the Build call.
TReportDocument BuildLabsReport(double lliNo, bool pagePerPerson)
{
    auto header = std::make_shared<QTextDocument>();
    TQuery head(&RequireMainDatabase());
    head.SetSql(QStringLiteral("select LLI_HEADER from LABLISTS where LLI_NO = :LliNo"));
    head.SetParam(QStringLiteral("LliNo"), lliNo);
    head.Open();
    if (!head.Eof())
        BlobToRichText(head.Fields(0).AsBytes(), header.get());

    QStandardItemModel persons;
    persons.setColumnCount(PerCount);
    TQuery q(&RequireMainDatabase());
    // A person with two examination records in the list gets two rows, each with its own values,
    // because the join runs on LAB_NO and not on the person. LAB_NO in the order keeps such rows
    // in a stable sequence.
    q.SetSql(QStringLiteral("select LAB_NO, LAB_DATE, LAB_CODE, LAB_NAME, PER_NO, PER_FULL_NAME, "
                            "PER_BIRTH\nfrom LABORATORY\njoin PERSONS on (LAB_PAT_NO = PER_NO)\n"
                            "where (LAB_LLI_NO = :LliNo)\norder by PER_FULL_NAME, LAB_NO"));
    q.SetParam(QStringLiteral("LliNo"), lliNo);
    for (q.Open(); !q.Eof(); q.Next()) {
        const QVariant birth = q.FieldByName(QStringLiteral("PER_BIRTH")).Value();
        persons.appendRow(
            {new QStandardItem(KeyText(q.FieldByName(QStringLiteral("LAB_NO")).AsFloat())),
             new QStandardItem(q.FieldByName(QStringLiteral("PER_FULL_NAME")).AsString()),
             new QStandardItem(birth.isNull()
                                   ? QString()
                                   : birth.toDate().toString(QStringLiteral("dd.MM.yyyy")))});
    }
    QStandardItemModel values;
    LoadValues(values,
               QStringLiteral("OPA_LAB_NO in (select LAB_NO from LABORATORY where LAB_LLI_NO = "
                              ":Key)"),
               lliNo);

    TReport r;
    r.Page().Paper(TPaper::A4).Portrait().Margins(10);
    r.SetModel(&persons);
    const double w = r.Width();
    if (!header->isEmpty())
        r.Title(10).RichText(QRectF(0, 0, w, 10), header).Stretch();
    auto& person = r.Detail(8);
    person.Box(QRectF(0, 1, w, 6), 0).Fill(PersonShade);
    person
        .Text(QRectF(1, 1, 10, 6),
              [](const TReportContext& ctx) { return QString::number(ctx.Row() + 1) + u'.'; })
        .Bold();
    person.Text(QRectF(12, 1, w - 52, 6), TValue::Column(PerName)).Bold();
    person.Text(QRectF(w - 40, 1, 40, 6), TValue::Column(PerBirth)).Right();
    person.NewPageBefore(pagePerPerson);
    // PerLab in the persons model is matched with ValLab in the values model; both hold KeyText
    // output.
    auto& sub = r.SubDetail(&values, PerLab, ValLab);
    ExaminationValueRow(sub.Detail(5), w, ValCode, ValName, ValText);
    r.PageFooter(5).Cell(0, w, TValue::PageNumber()).Right().Size(7);
    return r.Build();
}

// True means that the report was handed to ShowReport, not that anything went to a printer.
bool PreviewLabsReport(double lliNo, bool pagePerPerson)
{
    if (lliNo == 0)
        return false;
    ShowReport(BuildLabsReport(lliNo, pagePerPerson));
    return true;
}

void RegisterLabPrint()
{
    RegisterRecordOpener(RecordForm::LabQR, [](double labNo) {
        if (labNo == 0)
            return false;
        PrintExamination(labNo);
        return true;
    });
}
