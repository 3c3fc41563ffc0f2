#include "warehouse/documents/StockDocs.h"

#include "core/db/Database.h"
#include "core/db/Query.h"
#include "core/ui/Dialogs.h"
#include "warehouse/ledger/OsfsData.h"
#include "warehouse/ledger/StockLine.h"
#include "warehouse/ledger/StockState.h"

#include <QHash>

namespace {

QHash<QString, TStockDocKind>& Registry()
{
    static QHash<QString, TStockDocKind> kinds;
    return kinds;
}

} // namespace

void RegisterStockDocEditor(const QString& type, const QString& caption, TEditorFactory header)
{
    Registry().insert(type, TStockDocKind{type, caption, std::move(header)});
}

void UnregisterStockDocEditor(const QString& type)
{
    Registry().remove(type);
}

const TStockDocKind* StockDocEditor(const QString& type)
{
    const auto it = Registry().constFind(type);
    return it == Registry().constEnd() ? nullptr : &it.value();
}

bool NewStockDocument(const QString& type, TQuery* list)
{
    const TStockDocKind* kind = StockDocEditor(type);
    if (!kind) {
        ShowMessage(QStringLiteral("Окно документов этого вида (%1) пока недоступно.").arg(type));
        return false;
    }
    TOsfsDM* dm = EnsureOsfsDM(nullptr);
    StockState().StockDocMode.clear();
    return InsertViaForm(dm->UdiOsbQuery(), list, QStringLiteral("OSB_NO_SEQ"),
                         QStringLiteral("OSB_NO"), kind->Header, dm->Database());
}

bool OpenStockDocument(double osbNo, TQuery* list)
{
    TOsfsDM* dm = EnsureOsfsDM(nullptr);
    TQuery q(dm->Database());
    q.SetSql(QStringLiteral("select OSB_TYPE from OSFSBILLS where OSB_NO = :No"));
    q.SetParam(QStringLiteral("No"), osbNo);
    q.Open();
    if (q.Eof())
        return false;
    QString type = q.Fields(0).AsString();
    q.Close();
    StockState().StockDocMode.clear();
    if (type == QLatin1String("MOV") && !StockDocEditor(type)) {
        StockState().StockDocMode = type;
        type = QStringLiteral("INP");
    }
    const TStockDocKind* kind = StockDocEditor(type);
    if (!kind) {
        ShowMessage(QStringLiteral("Окно документов этого вида (%1) пока недоступно.").arg(type));
        return false;
    }
    const bool stored = UpdateViaFormKey(dm->UdiOsbQuery(), list, dm->Database(),
                                         QStringLiteral("OSB_NO"), kind->Header, osbNo);
    StockState().StockDocMode.clear();
    return stored;
}

TStockDocTotals DocumentTotals(TDatabase* db, double osbNo, const QString& quantityColumn)
{
    static const QStringList allowed{QStringLiteral("OSF_STF_DEB"), QStringLiteral("OSF_STF_GIV"),
                                     QStringLiteral("OSF_STF_KRE")};
    const QString qty = allowed.contains(quantityColumn) ? quantityColumn : allowed.first();
    TQuery q(db);
    q.SetSql(QStringLiteral("select COUNT(*), SUM(%1), SUM(OSF_STF_SUM), SUM(OSF_STF_SUMNDS), "
                            "SUM(OSF_STF_TOTALSUM) from ORDSTF where OSF_OSB_NO = :OsbNo")
                 .arg(qty));
    q.SetParam(QStringLiteral("OsbNo"), osbNo);
    q.Open();
    TStockDocTotals t;
    if (!q.Eof()) {
        t.Count = q.Fields(0).AsInteger();
        t.Quantity = q.Fields(1).AsFloat();
        t.Sum = q.Fields(2).AsFloat();
        t.SumNds = q.Fields(3).AsFloat();
        t.Total = q.Fields(4).AsFloat();
    }
    return t;
}

bool LineDatesWritable(const QDate& storedDate, const QDate& newDate)
{
    return StockDateWritable(StockRights::NoBackdatedLines, storedDate) &&
           StockDateWritable(StockRights::NoBackdatedLines, newDate);
}

QString LotIssueRefusal(TDatabase* db, double parNo, double quantity, double exceptOsfNo)
{
    if (parNo == 0 || quantity <= 0)
        return {};
    TQuery q(db);
    // A row lock on the server; on an embedded file the write lock of the file.
    q.SetSql(QStringLiteral("update PARTY set PAR_NO = PAR_NO where PAR_NO = :Par"));
    q.SetParam(QStringLiteral("Par"), parNo);
    q.ExecSql();
    q.SetSql(QStringLiteral("select %1 STOCK from ORDSTF where (OSF_PAR_NO = :Par) and "
                            "(OSF_NO <> :Except)")
                 .arg(StockBalance::Store()));
    q.SetParam(QStringLiteral("Par"), parNo);
    q.SetParam(QStringLiteral("Except"), exceptOsfNo);
    q.Open();
    const double stock = q.Eof() ? 0 : q.FieldByName(QStringLiteral("STOCK")).AsFloat();
    q.Close();
    // Quantities are kept to thousandths.
    if (quantity <= stock + 0.0005)
        return {};
    return QStringLiteral("В партии %1 на складе осталось %2, выдать %3 нельзя (\"Контроль "
                          "остатков\").")
        .arg(qint64(parNo))
        .arg(QString::number(stock, 'g', 12), QString::number(quantity, 'g', 12));
}
