/*
 * Carries out the stock overview's changes to documents and lines, and words the headers of its
 * prints. Deletion and the two lot repairs each work through a whole list inside one transaction
 * and commit after the last item. The two header functions read the same caption state and touch
 * no database: one lists the filters that are on, the other fills a fixed set of places.
 */
#include "warehouse/overview/OsfsOps.h"

#include "core/db/Database.h"
#include "core/db/Query.h"
#include "core/ui/Dialogs.h"
#include "warehouse/documents/StockDocs.h"
#include "warehouse/ledger/StockRoutines.h"

bool CopyOfferedFor(TStockCopy kind, const QString& sourceType)
{
    switch (kind) {
    case TStockCopy::InpToGiv:
        return sourceType == QLatin1String("INP");
    case TStockCopy::MovToGiv:
        return sourceType == QLatin1String("MOV");
    case TStockCopy::GivToKre:
        return sourceType == QLatin1String("GIV");
    }
    return false;
}

bool DeleteStockDocuments(TDatabase* db, const QList<TDocToDelete>& docs)
{
    // An empty list gives false without a message, so false alone doesn't tell the caller that
    // something was shown.
    if (docs.isEmpty())
        return false;
    // All dates are checked before the transaction opens, so one refused document stops the whole
    // list.
    for (const TDocToDelete& d : docs)
        if (!StockDateWritable(StockRights::NoBackdatedDocuments, d.Date))
            return false;
    try {
        TTransactionScope tx(db);
        // Removing a line is a take from its lot (a receipt's line takes back what it received,
        // an issue's what it gave a holder): counted under the lots' locks as every take is, all
        // documents together, before anything is deleted.
        QList<double> keys;
        {
            TQuery owned(db);
            owned.SetSql(QStringLiteral("select OSF_NO from ORDSTF where OSF_OSB_NO = :OsbNo"));
            for (const TDocToDelete& d : docs) {
                // A zero OsbNo would match lines whose OSF_OSB_NO is 0, which belong to no
                // document; the delete loop skips it for the same reason.
                if (d.OsbNo == 0)
                    continue;
                owned.SetParam(QStringLiteral("OsbNo"), d.OsbNo);
                owned.Open();
                for (; !owned.Eof(); owned.Next())
                    keys << owned.Fields(0).AsFloat();
                owned.Close();
            }
        }
        // The keys of all documents go in together: two documents with 3 and 2 lines make one
        // check of 5 keys. A refusal returns before the commit.
        if (const QString refusal = LinesRemovalRefusal(db, keys); !refusal.isEmpty()) {
            ShowWarning(QStringLiteral("Ничего не удалено: удаление строк документов ") + refusal);
            return false;
        }
        TQuery lines(db);
        lines.SetSql(QStringLiteral("delete from ORDSTF where OSF_OSB_NO = :OsbNo"));
        TQuery header(db);
        header.SetSql(QStringLiteral("delete from OSFSBILLS where OSB_NO = :OsbNo"));
        // Lines go before their header, so no line is left pointing at a deleted document along
        // the way.
        for (const TDocToDelete& d : docs) {
            if (d.OsbNo == 0)
                continue;
            lines.SetParam(QStringLiteral("OsbNo"), d.OsbNo);
            lines.ExecSql();
            header.SetParam(QStringLiteral("OsbNo"), d.OsbNo);
            header.ExecSql();
        }
        tx.Commit();
    } catch (const EDatabaseError& e) {
        ShowError(e.Message);
        return false;
    }
    return true;
}

// Unlike the deletion, this catches no database error: it reaches the caller, and no count is
// returned.
int BindLinesToLots(TDatabase* db, const QList<double>& osfNos)
{
    int bound = 0;
    TTransactionScope tx(db);
    TQuery line(db);
    // The left join keeps a line without a document; its type then matches no case below, and the
    // line is skipped.
    line.SetSql(QStringLiteral(
        "select OSF_NO, OSF_DATE, OSF_PMT_NO, OSF_STF_CUR_NO, OSF_STF_PRC, OSF_STF_NO, OSF_PAR_NO, "
        "OSB_TYPE, OSB_FR_DIV_NO, OSB_TO_DIV_NO from ORDSTF left join OSFSBILLS on (OSB_NO = "
        "OSF_OSB_NO) where OSF_NO = :OsfNo"));
    for (double osfNo : osfNos) {
        line.SetParam(QStringLiteral("OsfNo"), osfNo);
        line.Open();
        if (line.Eof()) {
            line.Close();
            continue;
        }
        const QString type = line.FieldByName(QStringLiteral("OSB_TYPE")).AsString();
        // Stays 0 for types not named below, such as "MOV", and 0 means that the line is not
        // bound.
        double store = 0;
        if (type == QLatin1String("INP"))
            store = line.FieldByName(QStringLiteral("OSB_TO_DIV_NO")).AsFloat();
        else if (type == QLatin1String("GIV") || type == QLatin1String("GIO"))
            store = line.FieldByName(QStringLiteral("OSB_FR_DIV_NO")).AsFloat();
        const bool free = line.FieldByName(QStringLiteral("OSF_PAR_NO")).AsFloat() == 0;
        if (free && store != 0) {
            FindOrCreateReceiptLot(db, line.FieldByName(QStringLiteral("OSF_DATE")).AsDate(),
                                   line.FieldByName(QStringLiteral("OSF_PMT_NO")).AsFloat(),
                                   line.FieldByName(QStringLiteral("OSF_STF_CUR_NO")).AsFloat(),
                                   line.FieldByName(QStringLiteral("OSF_STF_PRC")).AsFloat(),
                                   line.FieldByName(QStringLiteral("OSF_STF_NO")).AsFloat(), store,
                                   osfNo);
            ++bound;
        }
        line.Close();
    }
    tx.Commit();
    return bound;
}

// Writes 0, which the line list's unbound filter treats like null, so detached lines can be found
// there and bound again.
void UnbindLinesFromLots(TDatabase* db, const QList<double>& osfNos)
{
    TTransactionScope tx(db);
    TQuery q(db);
    q.SetSql(QStringLiteral("update ORDSTF set OSF_PAR_NO = 0 where OSF_NO = :OsfNo"));
    for (double no : osfNos) {
        q.SetParam(QStringLiteral("OsfNo"), no);
        q.ExecSql();
    }
    tx.Commit();
}

QStringList BuildFilterCaption(const TOsfsCaptionState& s)
{
    QStringList out;
    if (s.ByDate)
        out << QStringLiteral("За период с: ") + s.DateSText + QStringLiteral(" по: ") +
                   s.DateFText;
    // Each row refers to the caller's text without copying it, so the table must not outlive the
    // state. The row order is the print order.
    const struct
    {
        bool on;
        const char* label;
        const QString& text;
    } rows[] = {{s.ByDiv, "По подразделению: ", s.DivName},
                {s.ByGroup, "По группе: ", s.GroupName},
                {s.BySubGroup, "По подгруппе: ", s.SubGroupName},
                {s.ByStf, "По материалу: ", s.StfText},
                {s.ByDoc, "По специалисту: ", s.DocText},
                {s.ByCab, "По помещению: ", s.CabText},
                {s.ByPla, "По рабочему месту: ", s.PlaText},
                {s.ByPat, "По клиенту: ", s.PatText},
                {s.ByPar, "По партии: ", s.ParText},
                {s.ByPmt, "По форме оплаты: ", s.PmtText}};
    for (const auto& r : rows)
        if (r.on)
            out << QString::fromUtf8(r.label) + r.text;
    return out;
}

TWsfPrintHeader WsfPrintHeaderOf(const TOsfsCaptionState& s)
{
    // A filter that is off gives "-" even if its text is still filled.
    const auto v = [](bool on, const QString& text) { return on ? text : QStringLiteral("-"); };
    // Values are matched to the fields by position, and all are strings: a swapped pair would
    // still compile.
    return {v(s.ByDiv, s.DivName),   v(s.ByPmt, s.PmtText), v(s.ByDoc, s.DocText),
            v(s.ByCab, s.CabText),   v(s.ByPla, s.PlaText), v(s.ByDate, s.DateSText),
            v(s.ByDate, s.DateFText)};
}
