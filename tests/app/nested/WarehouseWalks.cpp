// The stock documents' header windows in the nested editors' walk (receipt, requisition-invoice,
// consumption and write-off acts, the moves between stores and between rooms): each stores a line
// through its line window (the child that commits, or a move's pair stored at once) before the
// header's OK or Cancel. A new document cancelled leaves nothing of it (its lines, its header stored with them,
// the lots made for its lines); an existing one keeps its stored lines, its stored totals theirs.
#include "NestedWalk.h"
#include "TestSql.h"
#include "TestUi.h"

#include "core/db/Database.h"
#include "core/db/Query.h"
#include "core/db/TableKeys.h"
#include "core/lib/BaseLib.h"
#include "core/lib/UdiData.h"
#include "core/shell/ModuleNames.h"
#include "core/ui/FieldBinder.h"
#include "warehouse/StockUi.h"
#include "warehouse/documents/OsbGiv.h"
#include "warehouse/documents/OsbInp.h"
#include "warehouse/documents/OsbMov.h"
#include "warehouse/documents/OsfLine.h"
#include "warehouse/documents/StockDocs.h"
#include "warehouse/ledger/OsfsData.h"
#include "warehouse/ledger/StockState.h"
#include "warehouse/lots/LotPick.h"

#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include <gtest/gtest.h>

#include <initializer_list>

namespace {

// The walks' stock: stores 9011 and 9012, material 9101 with lot 9201 at store 9011 (100
// received) and lot 9202 at store 9012 of the same price, 20 of lot 9201 issued to specialist 62
// (enough for every case of the consumption act, whichever walks ran before it).
constexpr double Store1 = 9011, Store2 = 9012, Material = 9101, Lot1 = 9201, Lot2 = 9202;
constexpr double Org = 9051, Person = 62;

double Scalar(const QString& sql, const QVariantMap& params = {})
{
    TQuery q(UdiDM()->Database());
    q.SetSql(sql);
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        q.SetParam(it.key(), it.value());
    q.Open();
    return q.Eof() ? 0 : q.Fields(0).AsFloat();
}

void Run(const QString& sql, const QVariantMap& params = {})
{
    ExecSqlTextOn(sql, UdiDM()->Database(), params);
}

void PrepareStock()
{
    TStockState& st = StockState();
    st = TStockState();
    st.Options.CalcCurNo = 100;
    st.Options.PmtNo = 120;
    st.Options.OurOrgNo = Org;
    st.Options.NakOrgNo = Org;
    st.Options.NakDivNo = Store1;
    st.Options.NakNdsType = 1;
    st.LineDefaults.CurrentStore = Store1;
    st.Context.PresetDocNo = Person;
    StockPickers().Material = [](QWidget*, const QString&, TMaterialPick& pick) {
        pick = TMaterialPick{Material, QStringLiteral("Бинт (обход)"), QStringLiteral("шт"), 10,
                             100};
        return true;
    };
    StockPickers().Person = [](double& per, QString& name) {
        per = Person;
        name = QStringLiteral("Петров Петр");
        return true;
    };
    if (Scalar(QStringLiteral("select count(*) from DIVISIONS where DIV_NO = :No"),
               {{QStringLiteral("No"), Store1}}) != 0)
        return;
    Run(QStringLiteral("insert into DIVISIONS (DIV_NO, DIV_NAME, DIV_CODE) values (9011, 'Склад "
                       "обхода', 'СО'), (9012, 'Второй склад обхода', 'С2')"));
    Run(QStringLiteral("insert into ORGANIZATIONS (ORG_NO, ORG_NAME) values (9051, 'Клиника "
                       "обхода')"));
    Run(QStringLiteral("insert into UNITS (UNIT_NO, UNIT_DENOTE, UNIT_CODE) values (9107, 'шт', "
                       "'796')"));
    Run(QStringLiteral("insert into STUFF (STUFF_NO, STUFF_NAME, STUFF_PRICE, STUFF_UNIT_NO, "
                       "STUFF_CUR_NO) values (9101, 'Бинт (обход)', 10, 9107, 100)"));
    Run(QStringLiteral("insert into PARTY (PAR_NO, PAR_CODE, PAR_STF_NO, PAR_DIV_NO, PAR_STF_PRC, "
                       "PAR_PMT_NO, PAR_CUR_NO) values (9201, '9201', 9101, 9011, 10, 120, 100), "
                       "(9202, '9202', 9101, 9012, 10, 120, 100)"));
    Run(QStringLiteral("insert into ORDSTF (OSF_NO, OSF_STF_NO, OSF_PAR_NO, OSF_STF_DEB, "
                       "OSF_WAR_NO, OSF_PMT_NO, OSF_STF_CUR_NO, OSF_STF_PRC, OSF_DATE) values "
                       "(9301, 9101, 9201, 100, 9011, 120, 100, 10, :D)"),
        {{QStringLiteral("D"), QDate::currentDate()}});
    Run(QStringLiteral("insert into ORDSTF (OSF_NO, OSF_STF_NO, OSF_PAR_NO, OSF_STF_GIV, "
                       "OSF_WAR_NO, OSF_DOC_NO, OSF_PMT_NO, OSF_STF_CUR_NO, OSF_STF_PRC, OSF_DATE) "
                       "values (9302, 9101, 9201, 20, 9011, 62, 120, 100, 10, :D)"),
        {{QStringLiteral("D"), QDate::currentDate()}});
    // Rooms 9031 and 9032; 20 of lot 9201 issued to room 9031.
    Run(QStringLiteral("insert into CABINETS (CAB_NO, CAB_NAME, CAB_CODE) values (9031, "
                       "'Процедурная обхода', '901'), (9032, 'Перевязочная обхода', '902')"));
    Run(QStringLiteral("insert into ORDSTF (OSF_NO, OSF_STF_NO, OSF_PAR_NO, OSF_STF_GIV, "
                       "OSF_WAR_NO, OSF_CAB_NO, OSF_PMT_NO, OSF_STF_CUR_NO, OSF_STF_PRC, OSF_DATE) "
                       "values (9303, 9101, 9201, 20, 9011, 9031, 120, 100, 10, :D)"),
        {{QStringLiteral("D"), QDate::currentDate()}});
}

// A stored document of the type, as its window would have stored it, with no lines.
double StoredDocument(const QString& type)
{
    PrepareStock();
    const double key = double(UdiDM()->Database()->NextSequenceValue(QStringLiteral("OSB_NO_SEQ")));
    Run(QStringLiteral("insert into OSFSBILLS (OSB_NO, OSB_TYPE, OSB_NUMBER, OSB_DATE, "
                       "OSB_FR_ORG_NO, OSB_TO_ORG_NO, OSB_FR_DIV_NO, OSB_TO_DIV_NO, OSB_FR_CAB_NO, "
                       "OSB_TO_CAB_NO, OSB_FR_PER_NO, OSB_FR_PER_NAME, OSB_TO_PER_NO, "
                       "OSB_TO_PER_NAME, OSB_PMT_NO, OSB_CUR_NO, OSB_SUM, OSB_SUM_NDS, OSB_SUM_TOT) "
                       "values (:No, :Type, 'О-1', :D, 9051, 9051, :Fr, :To, 9031, 9032, 62, "
                       "'Петров Петр', 62, 'Петров Петр', 120, 100, 0, 0, 0)"),
        {{QStringLiteral("No"), key},
         {QStringLiteral("Type"), type},
         {QStringLiteral("D"), QDate::currentDate()},
         {QStringLiteral("Fr"), Store1},
         {QStringLiteral("To"), type == QLatin1String("INP") ? Store1 : Store2}});
    return key;
}

// Opens a new document of the type (key 0) or the stored one: `header` works in its window, the
// `children` in the windows it opens, in turn.
bool OpenDocument(TNestedWalkContext& ctx, const QString& type, double key,
                  TScriptedModalRunner::TScript header,
                  std::initializer_list<TScriptedModalRunner::TScript> children)
{
    ctx.Runner.Queue(std::move(header));
    for (const TScriptedModalRunner::TScript& child : children)
        ctx.Runner.Queue(child);
    return key == 0 ? NewStockDocument(type, nullptr) : OpenStockDocument(key, nullptr);
}

void EndWindow(TNestedWalkContext& ctx, TOsbBaseForm* f, double key)
{
    EndWalkWindow(ctx, f, key, f->OKBtn, f->CancelBtn, [&ctx] {
        ctx.Dialogs.QueueAnswer(QMessageBox::Yes); // "Выйти без сохранения изменений?"
    });
}

double On(TDatabase& db, const QString& sql, double key, double lot = 0)
{
    TQuery q(&db);
    q.SetSql(sql);
    q.SetParam(QStringLiteral("No"), key);
    if (sql.contains(QLatin1String(":Lot")))
        q.SetParam(QStringLiteral("Lot"), lot);
    q.Open();
    return q.Eof() ? 0 : q.Fields(0).AsFloat();
}

// What the line window's commit stored, as another workstation reads it: the document's header
// (a new one stored whole with its first line) and the line.
void LineCommitted(TDatabase& other, double key, bool)
{
    ASSERT_NE(key, 0);
    EXPECT_EQ(On(other, QStringLiteral("select count(*) from OSFSBILLS where OSB_NO = :No"), key),
              1);
    EXPECT_GE(On(other, QStringLiteral("select count(*) from ORDSTF where OSF_OSB_NO = :No"), key),
              1);
}

// The lines the other workstation writes carry "777" in OSF_PLA_NUM.
double OtherLines(TDatabase& db, double key)
{
    return On(db, QStringLiteral("select count(*) from ORDSTF where OSF_OSB_NO = :No and "
                                 "OSF_PLA_NUM = '777'"),
              key);
}

// Another workstation's line of the document, priced 0 so that the document's stored totals
// still equal its lines: an issue of 1 from lot 9201, or a move's pair of 1 from lot 9201 to
// lot 9202 (between stores) or from room 9031 to room 9032.
void OtherAddsLine(TDatabase& other, double key, const QString& type)
{
    const double no = double(NewTableKeyOn(other, 143));
    QVariantMap p{{QStringLiteral("No"), no},
                  {QStringLiteral("Osb"), key},
                  {QStringLiteral("D"), QDate::currentDate()}};
    const QString columns = QStringLiteral("OSF_NO, OSF_OSB_NO, OSF_STF_NO, OSF_PAR_NO, "
                                           "OSF_WAR_NO, OSF_PMT_NO, OSF_STF_CUR_NO, OSF_STF_PRC, "
                                           "OSF_STF_SUM, OSF_STF_TOTALSUM, OSF_DATE, OSF_PLA_NUM");
    const QString values = QStringLiteral(":No, :Osb, 9101, :Par, :War, 120, 100, 0, 0, 0, :D, "
                                          "'777'");
    if (type == QLatin1String("MOV") || type == QLatin1String("MOC")) {
        const bool rooms = type == QLatin1String("MOC");
        const char* side = rooms ? "OSF_STF_GIV, OSF_CAB_NO" : "OSF_STF_DEB, OSF_DOC_NO";
        p.insert(QStringLiteral("Par"), Lot1);
        p.insert(QStringLiteral("War"), Store1);
        p.insert(QStringLiteral("Holder"), rooms ? 9031 : 0);
        ExecSqlTextOn(QStringLiteral("insert into ORDSTF (%1, %2) values (%3, -1, :Holder)")
                          .arg(columns, QLatin1String(side), values),
                      &other, p);
        p.insert(QStringLiteral("Leaving"), no);
        p.insert(QStringLiteral("No"), double(NewTableKeyOn(other, 143)));
        p.insert(QStringLiteral("Par"), rooms ? Lot1 : Lot2);
        p.insert(QStringLiteral("War"), rooms ? Store1 : Store2);
        p.insert(QStringLiteral("Holder"), rooms ? 9032 : 0);
        ExecSqlTextOn(QStringLiteral("insert into ORDSTF (%1, %2, OSF_ORD_NO) values (%3, 1, "
                                     ":Holder, :Leaving)")
                          .arg(columns, QLatin1String(side), values),
                      &other, p);
        return;
    }
    p.insert(QStringLiteral("Par"), Lot1);
    p.insert(QStringLiteral("War"), Store1);
    ExecSqlTextOn(QStringLiteral("insert into ORDSTF (%1, OSF_STF_GIV, OSF_DOC_NO) values (%2, 1, "
                                 "62)")
                      .arg(columns, values),
                  &other, p);
}

// The lot the other workstation took from in the current case.
double& LotTakenByOther()
{
    static double lot = 0;
    return lot;
}

// Another workstation issues 1 from the lot the receipt made for its line, and the issue is its
// own (a requisition of its own, with no document here).
void OtherTakesFromReceivedLot(TDatabase& other, double key)
{
    const double lot = On(other, QStringLiteral("select max(OSF_PAR_NO) from ORDSTF where "
                                                "OSF_OSB_NO = :No and OSF_STF_DEB > 0"),
                          key);
    if (lot == 0) {
        ADD_FAILURE() << "the lot the receipt made is not committed";
        return;
    }
    LotTakenByOther() = lot;
    ExecSqlTextOn(QStringLiteral("insert into ORDSTF (OSF_NO, OSF_STF_NO, OSF_PAR_NO, "
                                 "OSF_STF_GIV, OSF_WAR_NO, OSF_DOC_NO, OSF_PMT_NO, "
                                 "OSF_STF_CUR_NO, OSF_STF_PRC, OSF_DATE, OSF_PLA_NUM) values (:No, "
                                 "9101, :Par, 1, 9011, 62, 120, 100, 0, :D, '777')"),
                  &other,
                  {{QStringLiteral("No"), double(NewTableKeyOn(other, 143))},
                   {QStringLiteral("Par"), lot},
                   {QStringLiteral("D"), QDate::currentDate()}});
}

// After a Cancel that followed the other workstation's write: the document stands whole with the
// line its child stored, and what the other workstation wrote stands with it.
void KeptWithOther(double key, bool receipt)
{
    TDatabase& db = *UdiDM()->Database();
    EXPECT_EQ(On(db, QStringLiteral("select count(*) from OSFSBILLS where OSB_NO = :No"), key), 1);
    EXPECT_GE(On(db, QStringLiteral("select count(*) from ORDSTF where OSF_OSB_NO = :No and "
                                    "coalesce(OSF_PLA_NUM, '') <> '777'"),
                 key),
              1);
    if (receipt) {
        // The other workstation's issue, and the receipt's line it took from.
        EXPECT_GE(On(db, QStringLiteral("select count(*) from ORDSTF where OSF_PLA_NUM = '777' "
                                        "and OSF_PAR_NO = :No"),
                     LotTakenByOther()),
                  1);
        EXPECT_EQ(On(db, QStringLiteral("select count(*) from ORDSTF where OSF_STF_DEB > 0 and "
                                        "OSF_PAR_NO = :Lot and OSF_OSB_NO = :No"),
                     key, LotTakenByOther()),
                  1);
    } else {
        EXPECT_GE(OtherLines(db, key), 1) << "the other workstation's line";
    }
    ResetStockPickers();
}

// What must hold after a walk: an OK'd document with its lines; a new one cancelled gone without
// a trace; an existing one cancelled with the line its child stored.
void CheckDocument(double key, bool wasNew, bool ok)
{
    const QVariantMap no{{QStringLiteral("No"), key}};
    const double headers = Scalar(QStringLiteral("select count(*) from OSFSBILLS where OSB_NO = :No"), no);
    const double lines =
        Scalar(QStringLiteral("select count(*) from ORDSTF where OSF_OSB_NO = :No"), no);
    EXPECT_NE(key, 0);
    if (wasNew && !ok) {
        EXPECT_EQ(headers, 0);
        EXPECT_EQ(lines, 0);
    } else {
        EXPECT_EQ(headers, 1);
        EXPECT_GT(lines, 0);
    }
}

// The receipt order: a line through its window, bound to a lot made for it, then OK or Cancel.
double ReceiptWalk(TNestedWalkContext& ctx, double key, bool)
{
    PrepareStock();
    double seen = key;
    OpenDocument(ctx, StockDocType::Receipt, key, [&](QDialog* d) {
        auto* f = static_cast<TOsbInpForm*>(d);
        seen = f->Key();
        EXPECT_TRUE(f->InsertLine());
        // A price no lot of the store has: the distribution makes a lot for the line.
        ctx.Dialogs.QueueAnswer(QMessageBox::Yes);
        EXPECT_TRUE(f->DistributeLines());
        EndWindow(ctx, f, seen);
        return 0;
    }, {[](QDialog* d) {
        auto* f = static_cast<TOsfInpForm*>(d);
        f->StfBtn->click();
        f->PrcE->clear();
        // A price of its own in every case: the lot is this receipt's, no earlier case's.
        static int receipts = 0;
        TypeText(f->PrcE, QStringLiteral("%1.25").arg(17 + receipts++));
        f->Binder().Store();
        f->OKBtn->click();
        return 0;
    }});
    return seen;
}

// The requisition-invoice, the consumption act and the write-off act: a line of lot 9201 through
// the line window.
double IssueWalk(TNestedWalkContext& ctx, const QString& type, double key, bool)
{
    PrepareStock();
    double seen = key;
    OpenDocument(ctx, type, key, [&](QDialog* d) {
        auto* f = static_cast<TOsbGivForm*>(d);
        seen = f->Key();
        f->ToCabCB->setChecked(false);
        f->QuickCB->setChecked(false);
        EXPECT_TRUE(f->Lots().Locate(QStringLiteral("PAR_NO"), Lot1));
        f->LotMoved();
        f->QtyE->setText(QStringLiteral("1"));
        EXPECT_TRUE(f->IssueFromLot());
        EndWindow(ctx, f, seen);
        return 0;
    }, {[](QDialog* d) {
        static_cast<TOsfLineForm*>(d)->OKBtn->click();
        return 0;
    }});
    return seen;
}

// The move between stores: a pair from lot 9201 to lot 9202.
double MoveWalk(TNestedWalkContext& ctx, double key, bool)
{
    PrepareStock();
    TFakeLotPickers lots;
    auto lot = [](double par, double div) {
        TLotPick p;
        p.ParNo = par;
        p.StfNo = Material;
        p.DivNo = div;
        p.Prc = 10;
        p.CurNo = 100;
        return p;
    };
    lots.QueueLot(lot(Lot1, Store1));
    lots.QueueLot(lot(Lot2, Store2));
    double seen = key;
    OpenDocument(ctx, StockDocType::Move, key, [&](QDialog* d) {
        auto* f = static_cast<TOsbMovForm*>(d);
        seen = f->Key();
        if (key == 0)
            f->ChangeDestination(Store2, QStringLiteral("Второй склад обхода"));
        if (f->ToPerE->text().isEmpty())
            f->ToPerBtn->click();
        EXPECT_TRUE(f->InsertLine());
        EndWindow(ctx, f, seen);
        return 0;
    }, {[](QDialog* d) {
        auto* f = static_cast<TOsfMovForm*>(d);
        f->ParBtn->click();
        EXPECT_TRUE(f->ParToBtnClick());
        f->QtyE->clear();
        TypeText(f->QtyE, QStringLiteral("2"));
        f->OKBtn->click();
        return 0;
    }});
    return seen;
}

// The move between rooms: lot 9201 from room 9031 to room 9032.
double RoomMoveWalk(TNestedWalkContext& ctx, double key, bool)
{
    PrepareStock();
    QList<double> rooms{9031, 9032};
    StockPickers().Cabinet = [&rooms](double& cab, QString& code, QString& name) {
        if (rooms.isEmpty())
            return false;
        cab = rooms.takeFirst();
        code = cab == 9031 ? QStringLiteral("901") : QStringLiteral("902");
        name = cab == 9031 ? QStringLiteral("Процедурная обхода")
                           : QStringLiteral("Перевязочная обхода");
        return true;
    };
    TFakeLotPickers lots;
    TLotPick held;
    held.ParNo = Lot1;
    held.StfNo = Material;
    held.Prc = 10;
    held.CurNo = 100;
    held.OnHandBalance = 20;
    lots.QueueLot(held);
    double seen = key;
    OpenDocument(ctx, StockDocType::RoomMove, key, [&](QDialog* d) {
        auto* f = static_cast<TOsbMovForm*>(d);
        seen = f->Key();
        if (key == 0) {
            f->FrDivBtn->click();
            f->ToDivBtn->click();
        }
        if (f->ToPerE->text().isEmpty())
            f->ToPerBtn->click();
        EXPECT_TRUE(f->InsertLine());
        EndWindow(ctx, f, seen);
        return 0;
    }, {[](QDialog* d) {
        auto* f = static_cast<TOsfLineForm*>(d);
        f->StfBtn->click();
        f->QtyE->clear();
        TypeText(f->QtyE, QStringLiteral("1"));
        f->OKBtn->click();
        return 0;
    }});
    return seen;
}

} // namespace

KV_NESTED_WALK("Приходный ордер", [](TNestedWalkContext&) { return StoredDocument("INP"); },
               ReceiptWalk,
               [](TNestedWalkContext&, double key, bool wasNew, bool ok) {
                   CheckDocument(key, wasNew, ok);
                   ResetStockPickers();
               },
               "OSFSBILLS", LineCommitted, OtherTakesFromReceivedLot,
               [](TNestedWalkContext&, double key, bool) { KeptWithOther(key, true); });

KV_NESTED_WALK(
    "Требование - накладная", [](TNestedWalkContext&) { return StoredDocument("GIV"); },
    [](TNestedWalkContext& ctx, double key, bool ok) {
        return IssueWalk(ctx, StockDocType::Issue, key, ok);
    },
    [](TNestedWalkContext&, double key, bool wasNew, bool ok) {
        CheckDocument(key, wasNew, ok);
        ResetStockPickers();
    },
    "OSFSBILLS", LineCommitted,
    [](TDatabase& other, double key) { OtherAddsLine(other, key, QStringLiteral("GIV")); },
    [](TNestedWalkContext&, double key, bool) { KeptWithOther(key, false); });

KV_NESTED_WALK(
    "Расходная накладная", [](TNestedWalkContext&) { return StoredDocument("OUT"); },
    [](TNestedWalkContext& ctx, double key, bool ok) {
        return IssueWalk(ctx, StockDocType::Consumption, key, ok);
    },
    [](TNestedWalkContext&, double key, bool wasNew, bool ok) {
        CheckDocument(key, wasNew, ok);
        ResetStockPickers();
    },
    "OSFSBILLS", LineCommitted,
    [](TDatabase& other, double key) { OtherAddsLine(other, key, QStringLiteral("OUT")); },
    [](TNestedWalkContext&, double key, bool) { KeptWithOther(key, false); });

KV_NESTED_WALK(
    "Акт списания", [](TNestedWalkContext&) { return StoredDocument("GIO"); },
    [](TNestedWalkContext& ctx, double key, bool ok) {
        return IssueWalk(ctx, StockDocType::WriteOff, key, ok);
    },
    [](TNestedWalkContext&, double key, bool wasNew, bool ok) {
        CheckDocument(key, wasNew, ok);
        ResetStockPickers();
    },
    "OSFSBILLS", LineCommitted,
    [](TDatabase& other, double key) { OtherAddsLine(other, key, QStringLiteral("GIO")); },
    [](TNestedWalkContext&, double key, bool) { KeptWithOther(key, false); });

KV_NESTED_WALK("Накладная перемещения", [](TNestedWalkContext&) { return StoredDocument("MOV"); },
               MoveWalk,
               [](TNestedWalkContext&, double key, bool wasNew, bool ok) {
                   CheckDocument(key, wasNew, ok);
                   ResetStockPickers();
               },
               "OSFSBILLS", LineCommitted,
               [](TDatabase& other, double key) {
                   OtherAddsLine(other, key, QStringLiteral("MOV"));
               },
               [](TNestedWalkContext&, double key, bool) { KeptWithOther(key, false); });

KV_NESTED_WALK("Накладная перемещения С КАБИНЕТА НА КАБИНЕТ",
               [](TNestedWalkContext&) { return StoredDocument("MOC"); }, RoomMoveWalk,
               [](TNestedWalkContext&, double key, bool wasNew, bool ok) {
                   CheckDocument(key, wasNew, ok);
                   ResetStockPickers();
               },
               "OSFSBILLS", LineCommitted,
               [](TDatabase& other, double key) {
                   OtherAddsLine(other, key, QStringLiteral("MOC"));
               },
               [](TNestedWalkContext&, double key, bool) { KeptWithOther(key, false); });
