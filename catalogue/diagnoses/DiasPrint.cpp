/*
 * Builds the printed diagnosis list in two passes. The first loads the filtered diagnoses into one
 * model and, if asked, the services of each diagnosis's standard into a second; the two are tied
 * by the diagnosis number. The second pass lays out the report bands over these models and returns
 * the built document. A failing query therefore ends the job before any layout starts.
 */
#include "catalogue/diagnoses/DiasPrint.h"

#include "catalogue/CatalogueSql.h"
#include "core/db/Query.h"

#include <QStandardItemModel>

#include <memory>

namespace {

using CatalogueSql::Str;

// Column numbers of the two models. CDiaNo and SDiaNo hold the same diagnosis number and join the
// models, while SFirst is a flag that is tested but not printed itself.
enum { CDiaNo, CCode, CText, CCount };
enum { SDiaNo, SName, SCode, SQnt, SFirst, SCount };

} // namespace

TReportDocument BuildDiasReport(TDatabase& db, const TDiaFilter& filter, const TDiasPrintOptions& o)
{
    // The report gets these models as raw pointers, so both must stay alive until Build() has
    // returned.
    auto dias = std::make_unique<QStandardItemModel>(0, CCount);
    auto rows = std::make_unique<QStandardItemModel>(0, SCount);
    const TBuiltSql b = BuildDiaSql(filter);
    TQuery q(&db);
    TQuery std(&db);
    // The statement is built once; the loop below only binds a new DIA_NO and reopens it for each
    // diagnosis.
    const TBuiltSql s = BuildJdiSql(0);
    std.SetSql(s.Sql);
    for (OpenBuilt(q, b); !q.Eof(); q.Next()) {
        const qint64 no = q.FieldByName(QStringLiteral("DIA_NO")).AsLargeInt();
        QList<QStandardItem*> row;
        for (int c = 0; c < CCount; ++c)
            row << new QStandardItem;
        row[CDiaNo]->setData(no, Qt::DisplayRole);
        row[CCode]->setData(q.FieldByName(QStringLiteral("DIA_CODE")).AsString(), Qt::DisplayRole);
        row[CText]->setData(q.FieldByName(QStringLiteral("DIA_TEXT")).AsString(), Qt::DisplayRole);
        dias->appendRow(row);
        if (!o.WithStandard)
            continue;
        std.Close();
        std.SetParam(QStringLiteral("DIA_NO"), no);
        // Marks the first service of a diagnosis: three services give true, false, false, so the
        // plan label prints once beside the first.
        bool first = true;
        for (std.Open(); !std.Eof(); std.Next()) {
            QList<QStandardItem*> r;
            for (int c = 0; c < SCount; ++c)
                r << new QStandardItem;
            r[SDiaNo]->setData(no, Qt::DisplayRole);
            r[SName]->setData(std.FieldByName(QStringLiteral("JOB_NAME")).AsString(),
                              Qt::DisplayRole);
            r[SCode]->setData(std.FieldByName(QStringLiteral("JOB_DENOTE")).AsString(),
                              Qt::DisplayRole);
            r[SQnt]->setData(std.FieldByName(QStringLiteral("JDI_JOB_QNT")).AsFloat(),
                             Qt::DisplayRole);
            r[SFirst]->setData(first, Qt::DisplayRole);
            first = false;
            rows->appendRow(r);
        }
    }

    TReport report;
    report.Page().Margins(10);
    report.SetModel(dias.get());
    TReportBand& title = report.Title(28);
    title.Text(QRectF(0, 0, 190, 7), Str("ДИАГНОЗЫ")).Bold().Size(14).Center();
    title.Text(QRectF(0, 8, 190, 6), o.OrgName).Center();
    title.Text(QRectF(0, 15, 120, 5), o.SearchText.isEmpty()
                                          ? QString()
                                          : o.SearchModeText + QStringLiteral(" ") + o.SearchText);
    title.Text(QRectF(120, 15, 70, 5), o.WithStandard ? Str("Имеющие план") : QString()).Right();
    TReportBand& header = report.ColumnHeader(6);
    header.Cell(0, 30, Str("Код диагноза")).Bold();
    header.Cell(30, 160, Str("Наименование диагноза")).Bold();
    TReportBand& detail = report.Detail(5);
    detail.Field(CCode, 0, 30).Bold(o.WithStandard);
    detail.Field(CText, 30, 160).Bold(o.WithStandard).Wrap();
    if (o.WithStandard) {
        // Shows under each diagnosis just the service rows whose SDiaNo equals its CDiaNo. The
        // columns run edge to edge: 10+22=32, 32+110=142, 142+28=170, 170+20=190, the full width
        // of the title.
        TReportSubDetail& sub = report.SubDetail(rows.get(), CDiaNo, SDiaNo);
        TReportBand& band = sub.Detail(o.SmallFont ? 4.2 : 5);
        auto& label =
            band.Cell(10, 22, TValue([](const TReportContext& c) {
                          return c.Value(SFirst).toBool() ? Str("План лечения:") : QString();
                      }));
        auto& name = band.Field(SName, 32, 110);
        auto& code = band.Field(SCode, 142, 28);
        auto& qnt = band.Field(SQnt, 170, 20);
        qnt.Number(0).Right();
        if (o.SmallFont)
            for (TReportText* t : {&label, &name, &code, &qnt})
                t->Size(6);
    }
    // Counts diagnoses, not service rows: 5 diagnoses with 12 services print 5.
    report.Summary(6).Cell(0, 190, Str("Всего: ") + QString::number(dias->rowCount()));
    report.PageFooter(6)
        .Cell(0, 190, TValue([](const TReportContext& c) { return Str("Стр. %1").arg(c.Page()); }))
        .Right();
    return report.Build();
}
