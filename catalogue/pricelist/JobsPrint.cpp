/*
 * Builds the printable price list from the rows of an already open list query. BuildJobsReport
 * copies those rows into an item model and, when norms are wanted, runs one norms query per
 * distinct item into a second model. It then lays title, header, detail and footer bands over the
 * two models, which are linked by the item number and live only until the report is built.
 * Optional columns that are switched off keep their place with blank headings and cells, so the
 * column positions do not shift.
 */
#include "catalogue/pricelist/JobsPrint.h"

#include "catalogue/CatalogueSql.h"
#include "core/db/Database.h"
#include "core/db/Query.h"
#include "core/lib/Messages.h"

#include <QStandardItemModel>

namespace {

using CatalogueSql::Str;

// Columns of the print's own models.
enum { CJobNo, CCode, CName, CCur, CUet, CPrice, CMats, CTotal, CCount };
// NFirst is not printed as a column; it marks the first norm of an item so that the label cell is
// filled once per item and blank on the norms after it.
enum { NJobNo, NName, NUnit, NQnt, NFirst, NCount };

} // namespace

// Gives an empty string when either table is missing, and also when the inner join finds no
// organisation for the number in the preferences. The tables are checked first because a select on
// a missing one would fail.
QString OurOrganisationName(TDatabase& db)
{
    if (!db.TableExists(QStringLiteral("PREFERENCES")) ||
        !db.TableExists(QStringLiteral("ORGANIZATIONS")))
        return {};
    TQuery q(&db);
    q.SetSql(QStringLiteral("select O.ORG_NAME from PREFERENCES P join ORGANIZATIONS O on "
                            "(O.ORG_NO = P.PRE_OUR_ORG_NO)"));
    q.Open();
    return q.Eof() ? QString() : q.Fields(0).AsString();
}

TReportDocument BuildJobsReport(TDatabase& db, TQuery& list, const TJobsPrintOptions& o)
{
    // The rows as the window lists them.
    auto* jobs = new QStandardItemModel(0, CCount);
    QList<qint64> jobNos;
    // The count itself is dropped. The loop below goes only as far as FetchedCount(), so this call
    // has to stay ahead of it.
    list.RecordCount();
    const auto col = [&list](const char* f) { return list.FindFieldIndex(QLatin1String(f)); };
    for (int r = 0; r < list.FetchedCount(); ++r) {
        // A field the query does not have gives an invalid QVariant and so a blank cell, which
        // lets lists with different sets of fields be printed by the same code.
        const auto v = [&](const char* f) {
            const int c = col(f);
            return c < 0 ? QVariant() : list.Value(r, c);
        };
        QList<QStandardItem*> row;
        for (int c = 0; c < CCount; ++c)
            row << new QStandardItem;
        row[CJobNo]->setData(v("JOB_NO"), Qt::DisplayRole);
        row[CCode]->setData(v("JOB_DENOTE"), Qt::DisplayRole);
        row[CName]->setData(v("JOB_NAME"), Qt::DisplayRole);
        // The converted price is in the window's chosen currency, so each row names that
        // currency; a fixed "руб." would misstate a price converted into any other.
        row[CCur]->setData(
            o.Converted ? (v("JPR_COST_CUR").isNull() ? QVariant() : QVariant(o.CurrencyDenote))
                        : v("CUR_DENOTE"),
            Qt::DisplayRole);
        row[CUet]->setData(o.UetColumn ? v("JOB_UET") : QVariant(), Qt::DisplayRole);
        row[CPrice]->setData(o.Converted ? v("JPR_COST_CUR") : v("JPR_COST"), Qt::DisplayRole);
        row[CMats]->setData(o.MatsColumn ? v("JOB_MATS_COUNT") : QVariant(), Qt::DisplayRole);
        row[CTotal]->setData(o.TotalColumn ? v("JOB_TOTAL_PRICE") : QVariant(), Qt::DisplayRole);
        jobs->appendRow(row);
        jobNos << v("JOB_NO").toLongLong();
    }
    auto* norms = new QStandardItemModel(0, NCount);
    if (o.WithNorms) {
        TQuery q(&db);
        // The inner join drops a norm whose material is not found, while the left join keeps a
        // material without a unit and leaves its unit blank.
        q.SetSql(QStringLiteral(
            "select N.JOB_MAS_NO, S.STUFF_NAME, U.UNIT_DENOTE, N.STF_QNT from JOBSTF N join STUFF "
            "S on (S.STUFF_NO = N.STF_DET_NO) left join UNITS U on (U.UNIT_NO = S.STUFF_UNIT_NO) "
            "where N.JOB_MAS_NO = :JobNo order by S.STUFF_NAME"));
        // Norms are tied to items by number, so an item that stands in the list twice must be
        // loaded once: with 3 norms, a second pass would put 6 rows under the same number.
        QSet<qint64> done;
        for (const qint64 job : jobNos) {
            if (done.contains(job))
                continue;
            done.insert(job);
            q.Close();
            q.SetParam(QStringLiteral("JobNo"), job);
            bool first = true;
            for (q.Open(); !q.Eof(); q.Next()) {
                QList<QStandardItem*> row;
                for (int c = 0; c < NCount; ++c)
                    row << new QStandardItem;
                row[NJobNo]->setData(job, Qt::DisplayRole);
                row[NName]->setData(q.Fields(1).AsString(), Qt::DisplayRole);
                row[NUnit]->setData(q.Fields(2).AsString(), Qt::DisplayRole);
                row[NQnt]->setData(q.Fields(3).AsFloat(), Qt::DisplayRole);
                row[NFirst]->setData(first, Qt::DisplayRole);
                first = false;
                norms->appendRow(row);
            }
        }
    }

    TReport report;
    report.Page().Margins(10);
    report.SetModel(jobs);
    TReportBand& title = report.Title(34);
    title.Text(QRectF(0, 0, 190, 7), Str("УСЛУГИ")).Bold().Size(14).Center();
    title.Text(QRectF(0, 8, 190, 6), o.OrgName).Center();
    title.Text(QRectF(0, 15, 95, 5), o.SearchText.isEmpty()
                                         ? QString()
                                         : o.SearchModeText + QStringLiteral(": ") + o.SearchText);
    title.Text(QRectF(95, 15, 95, 5), Str("По тарифу: ") + o.TariffText);
    title.Text(QRectF(0, 20, 95, 5), Str("По подразделению: ") + o.DivisionText);
    title.Text(QRectF(95, 20, 95, 5), Str("По кабинету: ") + o.RoomText);
    title.Text(QRectF(0, 26, 190, 5), o.WithNorms ? GetMes(1330) : QString());

    // The widths 22, 88, 12, 14, 24, 10 and 20 add up to the 190 of the title. The detail fields
    // below repeat these offsets and widths, so a change here must be made there too.
    TReportBand& header = report.ColumnHeader(6);
    header.Cell(0, 22, Str("Код")).Bold();
    header.Cell(22, 88, Str("Наименование услуги")).Bold();
    header.Cell(110, 12, o.Converted ? QString() : Str("Вал")).Bold();
    header.Cell(122, 14, o.UetColumn ? GetMes(1328) : QString()).Bold().Right();
    header.Cell(136, 24, o.Converted ? Str("Цена'") : Str("Цена")).Bold().Right();
    header.Cell(160, 10, o.MatsColumn ? Str("M+") : QString()).Bold().Right();
    header.Cell(170, 20, o.TotalColumn ? GetMes(1329) : QString()).Bold().Right();

    TReportBand& detail = report.Detail(5);
    detail.Field(CCode, 0, 22).Bold(o.WithNorms);
    detail.Field(CName, 22, 88).Bold(o.WithNorms).Wrap();
    detail.Field(CCur, 110, 12);
    detail.Field(CUet, 122, 14).Number(2).Right();
    detail.Field(CPrice, 136, 24).Money().Right();
    detail.Field(CMats, 160, 10).Right();
    detail.Field(CTotal, 170, 20).Money().Right();

    if (o.WithNorms) {
        // Ties norms to the item row whose CJobNo equals their NJobNo. Their cells start at 22,
        // under the item name, which leaves the code column free.
        TReportSubDetail& sub = report.SubDetail(norms, CJobNo, NJobNo);
        const double h = o.SmallFont ? 4.2 : 5;
        TReportBand& nd = sub.Detail(h);
        auto& label = nd.Cell(22, 16, TValue([](const TReportContext& c) {
                                  return c.Value(NFirst).toBool() ? Str("Расход:") : QString();
                              }));
        // Held by reference so that Size(6) below acts on the texts inside the band and not on
        // copies.
        auto& name = nd.Field(NName, 38, 80);
        auto& unit = nd.Field(NUnit, 118, 16);
        auto& qnt = nd.Field(NQnt, 134, 20);
        qnt.Number(3).Right();
        if (o.SmallFont)
            for (TReportText* t : {&label, &name, &unit, &qnt})
                t->Size(6);
    }
    report.PageFooter(6)
        .Cell(0, 190, TValue([](const TReportContext& c) { return Str("Стр. %1").arg(c.Page()); }))
        .Right();
    TReportDocument document = report.Build();
    // The models have no parent and are freed by hand, after Build() because the report works on
    // them until then.
    delete jobs;
    delete norms;
    return document;
}
