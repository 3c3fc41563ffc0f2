/*
 * Keeps the stock module's shared queries and options, and the operations on inventory rows, lots
 * and whole documents that need no window of their own. The lists are joined for display, while
 * edits go through separate single-row queries on the bare tables, so updating or deleting a row
 * needs its list opened by OpenLists and standing on that row. Converting an inventory row and
 * copying a document write several rows each, inside a TTransactionScope that keeps them only once
 * Commit is reached. The first module constructed becomes the shared one that OsfsDM returns, and
 * EnsureOsfsDM makes it when there is none.
 */
#include "warehouse/ledger/OsfsData.h"

#include "core/db/Database.h"
#include "core/db/DbError.h"
#include "core/db/MainDatabaseModules.h"
#include "core/db/Query.h"
#include "core/db/SharedQueries.h"
#include "core/db/TableKeys.h"
#include "core/lib/BaseLib.h"
#include "core/lib/BaseLibEdit.h"
#include "core/lib/Messages.h"
#include "core/shell/PreData.h"
#include "core/shell/UserRights.h"
#include "core/ui/Dialogs.h"
#include "core/ui/DictForm.h"
#include "warehouse/ledger/StockLine.h"
#include "warehouse/ledger/StockState.h"
#include "warehouse/lots/ParEdit.h"
#include "warehouse/lots/ParSelSql.h"
#include "warehouse/lots/WsfEdit.h"

#include <QPointer>

namespace {

// Table numbers that NewTableKeyOn takes to issue keys for ORDSTF, OSFSBILLS and PARTY; a mixed-up
// number would give a row a key issued for another table.
constexpr int OrdStfTable = 143;
constexpr int OsfsBillsTable = 147;
constexpr int PartyTable = 153;

// A QPointer turns null by itself when its owner deletes the module, so OsfsDM never returns a
// dangling pointer and EnsureOsfsDM can build a new one.
QPointer<TOsfsDM> Instance;

// Columns of a stock line other than its key, the document and the three quantities.
const QStringList& LineCopyColumns()
{
    // CopyDocument uses this one list both as the insert columns and as the select columns, so the
    // order is free. A line column missing from both this list and CopyDocument's own is left at
    // its default in the copy.
    static const QStringList c{QStringLiteral("OSF_STF_NO"),     QStringLiteral("OSF_ORD_NO"),
                               QStringLiteral("OSF_CAB_NO"),     QStringLiteral("OSF_DOC_NO"),
                               QStringLiteral("OSF_PLA_NUM"),    QStringLiteral("OSF_DATE"),
                               QStringLiteral("OSF_OJB_NO"),     QStringLiteral("OSF_WAR_NO"),
                               QStringLiteral("OSF_STF_PRC"),    QStringLiteral("OSF_STF_CUR_NO"),
                               QStringLiteral("OSF_JOB_NO"),     QStringLiteral("OSF_PMT_NO"),
                               QStringLiteral("OSF_UPA"),        QStringLiteral("OSF_FAS"),
                               QStringLiteral("OSF_FAL"),        QStringLiteral("OSF_FAS_NO"),
                               QStringLiteral("OSF_DIV_NO_TO"),  QStringLiteral("OSF_PAR_NO"),
                               QStringLiteral("OSF_PAT_NO"),     QStringLiteral("OSF_STF_SUM"),
                               QStringLiteral("OSF_STF_SUMNDS"), QStringLiteral("OSF_STF_TOTALSUM"),
                               QStringLiteral("OSF_STF_NDS"),    QStringLiteral("OSF_SUBACC"),
                               QStringLiteral("OSF_DIV_NO_FR"),  QStringLiteral("OSF_CAB_NO_TO"),
                               QStringLiteral("OSF_CAB_NO_FR"),  QStringLiteral("OSF_PAR_NO_TO"),
                               QStringLiteral("OSF_PAR_NO_FR")};
    return c;
}

// Header columns copied as they are (the parties are handled apart).
const QStringList& HeaderCopyColumns()
{
    // OSB_NO, OSB_TYPE and the four sender columns that CopyDocument names itself (organisation,
    // division, person, person's name) must stay out: a column named twice makes the insert fail.
    static const QStringList c{QStringLiteral("OSB_NUMBER"),      QStringLiteral("OSB_DATE"),
                               QStringLiteral("OSB_FR_CAB_NO"),   QStringLiteral("OSB_TO_ORG_NO"),
                               QStringLiteral("OSB_TO_DIV_NO"),   QStringLiteral("OSB_TO_PER_NO"),
                               QStringLiteral("OSB_TO_PER_NAME"), QStringLiteral("OSB_SUM"),
                               QStringLiteral("OSB_SUM_NDS"),     QStringLiteral("OSB_SUM_NSP"),
                               QStringLiteral("OSB_SUM_TOT"),     QStringLiteral("OSB_CUR_NO"),
                               QStringLiteral("OSB_CUR_RATE"),    QStringLiteral("OSB_USD_RATE"),
                               QStringLiteral("OSB_NOTES"),       QStringLiteral("OSB_REG_NO"),
                               QStringLiteral("OSB_REG_DATE"),    QStringLiteral("OSB_PMT_NO"),
                               QStringLiteral("OSB_TO_CAB_NO"),   QStringLiteral("OSB_TO_POD_NO"),
                               QStringLiteral("OSB_DOC_SOPRO"),   QStringLiteral("OSB_DOC_PLATE"),
                               QStringLiteral("OSB_NDS"),         QStringLiteral("OSB_SUBACC"),
                               QStringLiteral("OSB_PER_NO1"),     QStringLiteral("OSB_PER_NO2"),
                               QStringLiteral("OSB_PER_NO3"),     QStringLiteral("OSB_UNREAD"),
                               QStringLiteral("OSB_CHANGED")};
    return c;
}

} // namespace

// --- rights and indexes
// ---------------------------------------------------------------------------

bool StockDateWritable(int right, const QDate& date)
{
    // The user function is a ban, not a permission: a user without it may write any date. Under
    // the ban, with the server at 10 March, 9 March is refused and 10 March or later passes. An
    // invalid date passes as well, since a new line has no stored date to check. The warning is
    // shown here, so a caller only has to stop.
    if (!HasUserFunction(right) || !date.isValid() || date >= ServerNow().date())
        return true;
    ShowWarning(QStringLiteral("Запрет редактировать данные задним числом."));
    return false;
}

QDate NewLineDate(const QDate& docDate)
{
    // Under the ban an older document date would be refused by StockDateWritable when the line is
    // stored, so the line starts with the server's date instead.
    return HasUserFunction(StockRights::NoBackdatedLines) ? ServerNow().date() : docDate;
}

// --- the state
// -------------------------------------------------------------------------------------

TStockState& StockState()
{
    // Built on the first call and shared by reference from then on, so what LoadStockOptions
    // writes is seen by every later reader.
    static TStockState state;
    return state;
}

void LoadStockOptions()
{
    // Without the settings module the options keep the values they had.
    TPreDM* pre = PreDM();
    if (!pre)
        return;
    TStockOptions& o = StockState().Options;
    // A new installation has no calculation currency yet: its documents, lines and lots are then
    // in the base currency 100 (the system's own row), as the catalogue's new materials are.
    o.CalcCurNo = pre->CalcCurNo > 0 ? pre->CalcCurNo : BaseCurrencyNo;
    o.PmtNo = pre->PmtNo;
    o.TrfNo = pre->TrfNo;
    o.OurOrgNo = pre->OurOrgNo;
    // The rate is replaced only when the settings row is there and has the column; otherwise the
    // earlier value stays.
    if (TQuery& general = pre->TabPreQuery();
        general.Active() && !general.Eof() && general.HasField(QStringLiteral("PRE_NDS")))
        o.Nds = general.FieldByName(QStringLiteral("PRE_NDS")).AsFloat();
    // With the options table closed or empty the five OPT_ values below are left as they were; the
    // options set above have already been taken over.
    TQuery& opt = pre->TabOptQuery();
    if (!opt.Active() || opt.Eof())
        return;
    // A column that this database lacks reads as 0 and does not stop the load. This differs from
    // PRE_NDS above, where a missing column leaves the old value.
    auto number = [&](const char* field) {
        const QString f = QLatin1String(field);
        return opt.HasField(f) ? opt.FieldByName(f).AsFloat() : 0.0;
    };
    o.NakOrgNo = number("OPT_NAK_ORG_NO");
    o.NakPodNo = number("OPT_NAK_POD_NO");
    o.NakDivNo = number("OPT_NAK_DIV_NO");
    o.NakNds = number("OPT_NAK_NDS");
    o.NakNdsType = int(number("OPT_NAK_NDS_TYPE"));
}

// --- the module
// --------------------------------------------------------------------------------------

TOsfsDM::TOsfsDM(TDatabase* db, QObject* parent) : QObject(parent), FDb(db ? db : MainDatabase())
{
    setObjectName(QStringLiteral("OsfsDM"));
    AddStockMessages();
    // All four single-row queries share the parameter name UdiNo, whatever the key column is
    // called. They select from one table without joins, so the edit forms work on the table's own
    // columns only.
    auto udi = [this](const char* table, const char* key) {
        auto q = std::make_unique<TQuery>(FDb);
        q->SetSql(QStringLiteral("select * from %1 where %2 = :UdiNo")
                      .arg(QLatin1String(table), QLatin1String(key)));
        return q;
    };
    FUdi = udi("ORDSTF", "OSF_NO");
    FUdiWsf = udi("WARSTF", "WSF_NO");
    FUdiOsb = udi("OSFSBILLS", "OSB_NO");
    FUdiPar = udi("PARTY", "PAR_NO");
    FTabWsf = std::make_unique<TQuery>(FDb);
    // Left joins keep a row in the list even when its material, unit or currency is missing. The
    // key at the end of the sort gives rows of the same date and material a fixed order.
    FTabWsf->SetSql(
        QStringLiteral("select WARSTF.*, STUFF_NAME, UNIT_DENOTE, CUR_DENOTE from WARSTF\n"
                       "left join STUFF on (STUFF_NO = WSF_STF_NO)\n"
                       "left join UNITS on (UNIT_NO = STUFF_UNIT_NO)\n"
                       "left join CURRENCY on (CURRENCY_NO = WSF_STF_CUR_NO)\n"
                       "order by WSF_DATE, STUFF_NAME, WSF_NO"));
    FTabOsb = std::make_unique<TQuery>(FDb);
    // DIVISIONS is joined twice, once for each side of the document, hence the aliases and the
    // separate names FR_DIV_CODE and TO_DIV_CODE.
    FTabOsb->SetSql(QStringLiteral(
        "select OSFSBILLS.*, DF.DIV_CODE FR_DIV_CODE, DT.DIV_CODE TO_DIV_CODE, CAB_CODE, "
        "ORG_NAME from OSFSBILLS\n"
        "left join DIVISIONS DF on (DF.DIV_NO = OSB_FR_DIV_NO)\n"
        "left join DIVISIONS DT on (DT.DIV_NO = OSB_TO_DIV_NO)\n"
        "left join CABINETS on (CAB_NO = OSB_TO_CAB_NO)\n"
        "left join ORGANIZATIONS on (ORG_NO = OSB_FR_ORG_NO)\n"
        "order by OSB_DATE, OSB_NO"));
    FTabPar = std::make_unique<TQuery>(FDb);
    const TStockSql lots = BuildParSelSql(TParSelFilter{});
    FTabPar->SetUniqueKey({QStringLiteral("PAR_NO")});
    FTabPar->SetSql(lots.Sql);
    // A further module, for example one on another database, works on its own queries and does not
    // displace the shared one.
    if (!Instance)
        Instance = this;
}

TOsfsDM::~TOsfsDM() = default;

void TOsfsDM::OpenLists()
{
    for (TQuery* q : {FTabWsf.get(), FTabOsb.get(), FTabPar.get()}) {
        // Closing first makes a repeated call read the tables again, so it also serves as a
        // refresh.
        q->Close();
        q->Open();
    }
}

bool TOsfsDM::InsertInventoryRow()
{
    return InsertViaForm(*FUdiWsf, FTabWsf.get(), QStringLiteral("WSF_NO_SEQ"),
                         QStringLiteral("WSF_NO"), EditorOf<TWsfForm>(), FDb);
}

bool TOsfsDM::UpdateInventoryRow()
{
    // With the list closed or empty there is no row to edit: the result is false and nothing is
    // shown.
    if (!FTabWsf->Active() || FTabWsf->Eof())
        return false;
    return UpdateViaForm(*FUdiWsf, *FTabWsf, QStringLiteral("WSF_NO"), QStringLiteral("WSF_NO"),
                         EditorOf<TWsfForm>(), FDb);
}

bool TOsfsDM::DeleteInventoryRow()
{
    if (!FTabWsf->Active() || FTabWsf->Eof())
        return false;
    // Cancel is the default button, so pressing Enter by habit does not delete the row.
    if (Dialogs().Question(GetMes(1212), QMessageBox::Ok | QMessageBox::Cancel,
                           QMessageBox::Cancel) != QMessageBox::Ok)
        return false;
    DeleteByKey(*FUdiWsf, FTabWsf.get(), QStringLiteral("WSF_NO"),
                FTabWsf->FieldByName(QStringLiteral("WSF_NO")).AsFloat(), FDb);
    return true;
}

bool TOsfsDM::InsertLot(double* newKey)
{
    double key = 0;
    // A lot can be made while the lot list is closed; null is then passed as the list.
    const bool stored = InsertViaFormKey(*FUdiPar, FTabPar->Active() ? FTabPar.get() : nullptr,
                                         QStringLiteral("PAR_NO_SEQ"), QStringLiteral("PAR_NO"),
                                         EditorOf<TParForm>(), FDb, key);
    // The key is handed over even when the form was not stored, so a caller must go by the
    // returned bool. It starts at 0, and `newKey` may be null.
    if (newKey)
        *newKey = key;
    return stored;
}

bool TOsfsDM::UpdateLot()
{
    if (!FTabPar->Active() || FTabPar->Eof())
        return false;
    return UpdateViaForm(*FUdiPar, *FTabPar, QStringLiteral("PAR_NO"), QStringLiteral("PAR_NO"),
                         EditorOf<TParForm>(), FDb);
}

bool TOsfsDM::DeleteLot()
{
    if (!FTabPar->Active() || FTabPar->Eof())
        return false;
    return DeleteLotByKey(FTabPar->FieldByName(QStringLiteral("PAR_NO")).AsFloat());
}

// A lot is deleted only when no stock line refers to it through OSF_PAR_NO. The count comes before
// the question, so the user is not asked to confirm something that will be refused, and `ask` =
// false skips the question but not the count.
bool TOsfsDM::DeleteLotByKey(double parNo, bool ask)
{
    TQuery refs(FDb);
    refs.SetSql(QStringLiteral("select count(*) from ORDSTF where OSF_PAR_NO = :ParNo"));
    refs.SetParam(QStringLiteral("ParNo"), parNo);
    refs.Open();
    // count(*) always returns one row, 0 when nothing matches, so no Eof test is needed.
    const int lines = refs.Fields(0).AsInteger();
    refs.Close();
    if (lines > 0) {
        // The key is a double; without the cast a number such as 1234567 would be printed in
        // exponent form.
        ShowWarning(QStringLiteral("Партия № %1 не удалена: к ней привязаны записи движения "
                                   "материалов (%2).")
                        .arg(qint64(parNo))
                        .arg(lines));
        return false;
    }
    if (ask && Dialogs().Question(GetMes(1213), QMessageBox::Ok | QMessageBox::Cancel,
                                  QMessageBox::Cancel) != QMessageBox::Ok)
        return false;
    DeleteByKey(*FUdiPar, FTabPar->Active() ? FTabPar.get() : nullptr, QStringLiteral("PAR_NO"),
                parNo, FDb);
    return true;
}

// Turns one inventory row into a lot with one opening stock line, and returns the lot's key. 0
// means that nothing was written: the row was converted before, or it does not exist. The only
// record of an earlier conversion is the text of the lot's note, so a note changed by hand makes
// its row count as not converted.
double TOsfsDM::ConvertInventoryToLots(TDatabase* db, double wsfNo)
{
    db = db ? db : FDb;
    const QString key = QString::number(qint64(wsfNo));
    // The marker ends with the text that follows the row's key in the note, so row 12 is not
    // taken for row 123.
    TQuery exist(db);
    // The C++ literal gives the engine a single backslash as the escape character, the counterpart
    // of EscapeLike: signs in the message text that LIKE would take as wildcards are matched as
    // plain characters.
    exist.SetSql(
        QStringLiteral("select PAR_NO from PARTY where (PAR_NOTE like :Marker escape '\\')"));
    exist.SetParam(QStringLiteral("Marker"), QStringLiteral("%") +
                                                 EscapeLike(GetMes(1214) + key + GetMes(1216)) +
                                                 QStringLiteral("%"));
    exist.Open();
    const bool converted = !exist.Eof();
    exist.Close();
    if (converted) {
        ShowWarning(GetMes(1217) + key + GetMes(1218) + key + GetMes(1219));
        return 0;
    }
    // The lot and its stock line are stored together or not at all; a lot without its line would
    // carry no stock, yet its note would block another conversion.
    TTransactionScope tx(db);
    const double parNo = double(NewTableKeyOn(*db, PartyTable));
    TQuery toPar(db);
    toPar.SetSql(QStringLiteral(
        "insert into PARTY (PAR_NO, PAR_STF_NO, PAR_STF_PRC, PAR_CUR_NO, PAR_PMT_NO, PAR_NOTE) "
        "select :ParNo, WSF_STF_NO, WSF_STF_PRC, WSF_STF_CUR_NO, WSF_PMT_NO, :ParNote from WARSTF "
        "where WSF_NO = :WsfNo"));
    toPar.SetParam(QStringLiteral("ParNo"), parNo);
    // For row 12 and lot 40 the note ends in "№ 12 перенесен в партию № 40". It is written with
    // message 1215 but searched for with 1214, so both must keep the same text, or converted rows
    // would no longer be recognised.
    toPar.SetParam(QStringLiteral("ParNote"),
                   GetMes(1215) + key + GetMes(1216) + QString::number(qint64(parNo)));
    toPar.SetParam(QStringLiteral("WsfNo"), wsfNo);
    if (toPar.ExecSql() == 0)
        return 0; // no such row: nothing to convert, and the scope undoes nothing
    TQuery toOsf(db);
    // The opening line gets no OSF_OSB_NO, so it belongs to no document, and whatever selects
    // lines by document passes it by. It does carry the lot's key, which from now on makes
    // DeleteLotByKey refuse the lot.
    toOsf.SetSql(QStringLiteral(
        "insert into ORDSTF (OSF_NO, OSF_WAR_NO, OSF_CAB_NO, OSF_DOC_NO, OSF_PLA_NUM, OSF_PMT_NO, "
        "OSF_DATE, OSF_STF_NO, OSF_STF_DEB, OSF_STF_GIV, OSF_STF_PRC, OSF_STF_CUR_NO, OSF_PAR_NO) "
        "select :OsfNo, WSF_WAR_NO, WSF_CAB_NO, WSF_DOC_NO, WSF_PLA_NUM, WSF_PMT_NO, WSF_DATE, "
        "WSF_STF_NO, WSF_DEBGIV, WSF_GIVKRE, WSF_STF_PRC, WSF_STF_CUR_NO, :ParNo from WARSTF "
        "where WSF_NO = :WsfNo"));
    toOsf.SetParam(QStringLiteral("OsfNo"), double(NewTableKeyOn(*db, OrdStfTable)));
    toOsf.SetParam(QStringLiteral("ParNo"), parNo);
    toOsf.SetParam(QStringLiteral("WsfNo"), wsfNo);
    toOsf.ExecSql();
    tx.Commit();
    return parNo;
}

void TOsfsDM::SetDocumentPaymentForm(TDatabase* db, double pmtNo, double osbNo)
{
    // Gives every line of the document the same payment form, overwriting what single lines had.
    // The header's OSB_PMT_NO and the lots are not touched.
    ExecSqlTextOn(QStringLiteral("update ORDSTF set OSF_PMT_NO = :PmtNo where OSF_OSB_NO = :OsbNo"),
                  db ? db : FDb,
                  {{QStringLiteral("PmtNo"), pmtNo}, {QStringLiteral("OsbNo"), osbNo}});
}

// Makes a new document of the next kind from a stored one and returns its key: GivToKre gives an
// "OUT", the other kinds give a "GIV". `movStore` counts only for MovToGiv. The source document
// stays unchanged.
double TOsfsDM::CopyDocument(TStockCopy kind, double osbNo, double movStore)
{
    TTransactionScope tx(FDb);
    const double newKey = double(NewTableKeyOn(*FDb, OsfsBillsTable));
    const QString newType =
        kind == TStockCopy::GivToKre ? QStringLiteral("OUT") : QStringLiteral("GIV");
    const QString cols = HeaderCopyColumns().join(QStringLiteral(", "));
    TQuery header(FDb);
    // The old receiver becomes the new sender: OSB_TO_ORG_NO is read into OSB_FR_ORG_NO, and
    // likewise the division, the person and the name. The receiver's columns are also in the
    // copied list, so the new document keeps them on its receiving side too. Both %1 are filled
    // with the same text, which keeps the insert and select columns in step.
    header.SetSql(
        QStringLiteral(
            "insert into OSFSBILLS (OSB_NO, OSB_TYPE, OSB_FR_ORG_NO, OSB_FR_DIV_NO, OSB_FR_PER_NO, "
            "OSB_FR_PER_NAME, %1) select :NewNo, :NewType, OSB_TO_ORG_NO, OSB_TO_DIV_NO, "
            "OSB_TO_PER_NO, OSB_TO_PER_NAME, %1 from OSFSBILLS where OSB_NO = :OldNo")
            .arg(cols));
    header.SetParam(QStringLiteral("NewNo"), newKey);
    header.SetParam(QStringLiteral("NewType"), newType);
    header.SetParam(QStringLiteral("OldNo"), osbNo);
    header.ExecSql();

    TQuery lines(FDb);
    // From a move only the lines of the store `movStore` are taken; its lines in other stores stay
    // out of the copy.
    lines.SetSql(QStringLiteral("select OSF_NO from ORDSTF where (OSF_OSB_NO = :OldNo)%1 "
                                "order by OSF_NO")
                     .arg(kind == TStockCopy::MovToGiv ? QStringLiteral(" and (OSF_WAR_NO = :War)")
                                                       : QString()));
    lines.SetParam(QStringLiteral("OldNo"), osbNo);
    if (kind == TStockCopy::MovToGiv)
        lines.SetParam(QStringLiteral("War"), movStore);
    // The keys are collected and the query closed before the first insert, so no cursor is open on
    // ORDSTF while rows are being added to it.
    QList<double> keys;
    for (lines.Open(); !lines.Eof(); lines.Next())
        keys << lines.Fields(0).AsFloat();
    lines.Close();
    // The three values stand for OSF_STF_DEB, OSF_STF_GIV and OSF_STF_KRE, in that order. An
    // issued line of 5 becomes 0, 0, 5, and a received line of 5 becomes 0, 5, 0: each copy
    // carries one quantity, moved on to the next column.
    const QString quantities = kind == TStockCopy::GivToKre ? QStringLiteral("0, 0, OSF_STF_GIV")
                                                            : QStringLiteral("0, OSF_STF_DEB, 0");
    const QString lineCols = LineCopyColumns().join(QStringLiteral(", "));
    TQuery copy(FDb);
    // Prices, sums and lot numbers come over through %1 exactly as stored; nothing is recalculated
    // for the new line.
    copy.SetSql(QStringLiteral("insert into ORDSTF (OSF_NO, OSF_OSB_NO, OSF_STF_DEB, OSF_STF_GIV, "
                               "OSF_STF_KRE, %1) select :NewOsf, :NewNo, %2, %1 from ORDSTF where "
                               "OSF_NO = :OldOsf")
                    .arg(lineCols, quantities));
    for (double old : keys) {
        // The statement is set once and run for each line with new parameters. Keys are drawn in
        // the order of the old ones, so the copy's lines follow the source's sequence if issued
        // keys ascend.
        copy.SetParam(QStringLiteral("NewOsf"), double(NewTableKeyOn(*FDb, OrdStfTable)));
        copy.SetParam(QStringLiteral("NewNo"), newKey);
        copy.SetParam(QStringLiteral("OldOsf"), old);
        copy.ExecSql();
    }
    // Until here an exception leaves neither header nor lines behind, so other users do not meet a
    // half-copied document.
    tx.Commit();
    return newKey;
}

TOsfsDM* OsfsDM()
{
    // Null until a module has been made, and again after it is deleted; EnsureOsfsDM is the call
    // for code that needs one.
    return Instance.data();
}

TOsfsDM* EnsureOsfsDM(QObject* owner)
{
    if (!Instance) {
        // The constructor has already put itself into Instance, and this assignment sets the same
        // pointer again. `owner` becomes the parent that deletes the module; when one exists
        // already, `owner` is ignored.
        Instance = new TOsfsDM(nullptr, owner);
        KeepWhileMainDatabase(Instance);
    }
    return Instance.data();
}

void AddStockMessages()
{
    // Several texts are fragments joined around a number, so their leading and trailing spaces
    // matter: 1217, 1218 and 1219 with row 12 give "Строка ведомости инвентаризации № 12 уже
    // перенесена в партию. Повторный перенос строки № 12 не выполнен." Texts 1214 to 1216 are also
    // stored in lot notes and searched for there, so rewording them would hide the conversions
    // already made from ConvertInventoryToLots.
    AddBuiltInMessages({
        {1129, "Заполните все обязательные поля акта списания: номер, дату, организации, склад, "
               "отпустившего, специалиста и форму оплаты."},
        {1137, "Заполните все обязательные поля требования - накладной: номер, дату, "
               "организации, склад, специалиста и форму оплаты."},
        {1134, "Списание материалов - "},
        {1152, "Удалить запись о приходе материала?"},
        {1156, "Заполните все обязательные поля накладной перемещения: номер, дату, организации, "
               "склады 1 и 2, отпустившего, получившего и форму оплаты."},
        {1164, "Перемещаемые материалы - "},
        {1165, "Заполните все обязательные поля расходной накладной: номер, дату, организацию, "
               "МОЛ и форму оплаты."},
        {1176, "Количество не рассчитано: проверьте число упаковок, фасовку и объем."},
        {1177, "Заполните все обязательные поля выдачи: материал, склад, форму оплаты, персону и "
               "количество."},
        {1178, "Количество не рассчитано: проверьте число упаковок, фасовку и объем."},
        {1180, "Количество не рассчитано: проверьте число упаковок, фасовку и объем."},
        {1182, "Количество не рассчитано: проверьте число упаковок, фасовку и объем."},
        {1184, "Количество не рассчитано: проверьте число упаковок, фасовку и объем."},
        {1205, "Нет строки инвентаризации, от которой считать период: выберите остаток в списке "
               "инвентаризации."},
        {1208, "Строки инвентаризации не выделены. Выделите строки, остатки которых переносятся в "
               "партии, с помощью клавиш <Ctrl> + щелчок мыши или <Shift> + стрелки."},
        {1209, "Остатки выделенных строк инвентаризации будут перенесены в новые партии "
               "материалов с начальными остатками. "},
        {1210, "Каждая строка переносится только один раз. Продолжить?"},
        {1212, "Удалить строку ведомости инвентаризации?"},
        {1213, "Удалить партию материала?"},
        {1214, "Остаток по ведомости инвентаризации № "},
        {1215, "Остаток по ведомости инвентаризации № "},
        {1216, " перенесен в партию № "},
        {1217, "Строка ведомости инвентаризации № "},
        {1218, " уже перенесена в партию. Повторный перенос строки № "},
        {1219, " не выполнен."},
        // The turnover print's minimum column under the division, specialist, room, workplace.
        {1220, "Min склад"},
        {1221, "Min спец."},
        {1222, "Min помещ."},
        {1223, "Min РМ"},
        {1227, "Заполните все обязательные поля остатка: дату, материал, форму оплаты, количество "
               "и место хранения."},
    });
}
