/*
 * Edits the three documents that hand material out, a requisition-invoice, a consumption act and a
 * write-off act, told apart by one TDistributionKind. In the header window a lot's row and the
 * issue panel become a TIssueLineDefaults, which InsertIssueLine writes at once or the line window
 * takes as its starting values. Commands that write lines then run RefreshLines, StoreLineChange
 * and RefreshLots, so that totals, commit and availability follow each other. With stock control
 * on, a take is counted under its lot's lock, which has to last until the line is committed.
 */
#include "warehouse/documents/OsbGiv.h"

#include "core/shell/ModuleNames.h"
#include "core/db/Database.h"
#include "core/db/DbError.h"
#include "core/db/Query.h"
#include "core/db/QueryModel.h"
#include "core/db/QueryWhole.h"
#include "core/db/TableKeys.h"
#include "core/lib/BaseLib.h"
#include "core/lib/LibData.h"
#include "core/lib/Messages.h"
#include "core/lib/Pickers.h"
#include "core/shell/MainState.h"
#include "core/shell/UserRights.h"
#include "core/ui/BaseLibWindows.h"
#include "core/ui/Dialogs.h"
#include "core/ui/FieldBinder.h"
#include "core/ui/GridColumns.h"
#include "core/ui/RequiredFields.h"
#include "warehouse/StockUi.h"
#include "warehouse/documents/OsbActPrint.h"
#include "warehouse/documents/OsbGivPrint.h"
#include "warehouse/ledger/OsfsData.h"
#include "warehouse/ledger/StockLine.h"
#include "warehouse/ledger/StockState.h"
#include "warehouse/ledger/StoredStock.h"
#include "warehouse/lots/LotPick.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <map>
#include <optional>

namespace {

// The table number under which InsertIssueLine asks NewTableKeyOn for the OSF_NO of a new ORDSTF
// row.
constexpr int OrdStfTable = 143;

// Asked at two places: by the store button before a store is picked, and by ChangeStore when its
// caller has not asked yet. The text promises what ChangeStore does to the lines, so the two have
// to change together.
const QString StoreChangeQuestion =
    QStringLiteral("При изменении склада ВСЕ уже внесенные в накладную материалы будут "
                   "прикреплены к другому складу, а прикрепление к партиям будет обнулено. "
                   "Потребуется новое разнесение по партиям. Продолжить операцию?");

// Two decimals whatever the value, for the total fields: 12.5 shows as 12.50. QString::number
// writes a decimal point in every locale.
QString Money(double v)
{
    return QString::number(v, 'f', 2);
}

// At most 12 significant digits and no trailing zeros, so 2.5 stays 2.5 and a binary remainder
// such as 0.30000000000000004 shows as 0.3. Quantities and the VAT rate pass through here, sums
// through Money.
QString Number(double v)
{
    return QString::number(v, 'g', 12);
}

// In memory a key of 0 means "not chosen"; the row gets NULL for it, so that no line points at a
// record numbered 0.
QVariant KeyOrNull(double key)
{
    return key == 0 ? QVariant() : QVariant(key);
}

QCheckBox* Check(QWidget* parent, const QString& text, const char* name, bool checked)
{
    auto* c = new QCheckBox(text, parent);
    c->setObjectName(QLatin1String(name));
    c->setChecked(checked);
    return c;
}

// What tells the three kinds apart in the windows.
struct TKindTexts
{
    const char* Type;
    const char* Title;     // the header window
    const char* LineTitle; // the line window
    const char* Quantity;  // the line's quantity column
    int PackingMessage;    // a packing that is no number
};

// The records are local statics, so the reference returned stays valid for the whole run. A kind
// that is neither Consumption nor WriteOff gets the issue's texts.
const TKindTexts& TextsOf(TDistributionKind kind)
{
    static const TKindTexts issue{"GIV", "Требование - накладная (выдача)",
                                  "Требование и выдача со склада", "OSF_STF_GIV", 1178};
    static const TKindTexts out{"OUT", "Расходная накладная", "Расход материала или оборудования",
                                "OSF_STF_KRE", 1184};
    // A write-off line fills both quantity columns, but the issued one leads: sums, totals and the
    // packing go by OSF_STF_GIV, and the consumed quantity follows it in the line window.
    static const TKindTexts gio{"GIO", "Акт списания (выдача + расход)",
                                "Списание (выдача и расход)", "OSF_STF_GIV", 1176};
    return kind == TDistributionKind::Consumption ? out
           : kind == TDistributionKind::WriteOff  ? gio
                                                  : issue;
}

QString TypeOf(TDistributionKind kind)
{
    return QLatin1String(TextsOf(kind).Type);
}

QString QuantityOf(TDistributionKind kind)
{
    return QLatin1String(TextsOf(kind).Quantity);
}

// The titles are Cyrillic literals and have to be decoded as UTF-8. QLatin1String, enough for the
// types and column names above, would garble them.
QString TitleOf(TDistributionKind kind)
{
    return QString::fromUtf8(TextsOf(kind).Title);
}

// The price and sums of a new line from the lot's price: the issue and the write-off price it
// from the catalogue rule; a consumption takes the price as it is and computes no sums until its
// quantity changes.
std::optional<TLineSums> NewLineSums(const TIssueLineDefaults& d)
{
    // No value tells both callers, InsertIssueLine and ApplyNewDefaults, to keep the lot's price
    // as it is and to leave the three sum columns NULL.
    if (d.Kind == TDistributionKind::Consumption)
        return std::nullopt;
    return ApplyCataloguePrice(StockState().Options.NakNdsType, d.Prc, d.Quantity, Number(d.Nds),
                               d.Prc, RoundToCentsSetting);
}

// Empty when the take fits, else the refusal to show. The store's stock of the lot is read as the
// database keeps it; only a take that it refuses is counted over the lot's lines for the
// refusal's words (the two agree: the invariant check holds them equal).
QString TakeRefusal(TDatabase* db, const TLotTake& take)
{
    // Half a thousandth of a unit absorbs rounding in the stored sums: with 10 in stock a take of
    // 10.0003 passes, while one of 10.001 goes on to the full count.
    constexpr double tolerance = 0.0005;
    // A take from a holder skips this short way, because StoredLotStock is asked by lot alone and
    // says nothing about what a specialist or a room has of it.
    if (!take.OnHand && take.Quantity <= StoredLotStock(db, take.ParNo) + tolerance)
        return {};
    return LotTakeRefusal(db, take);
}

} // namespace

// Gives the one take that belongs to the side chosen with AtRoom: for a consumption the room or
// the specialist, otherwise the store. A consumption whose chosen holder is 0 loses its lot number
// as well, so the result names nothing to count. LineTakes is the variant that covers both
// holders.
TLotTake LineTake(const TIssueLineDefaults& d)
{
    TLotTake take{d.ParNo, d.Quantity};
    if (d.Kind == TDistributionKind::Consumption) {
        take.OnHand = true;
        take.AtRoom = d.AtRoom;
        take.HolderNo = d.AtRoom ? d.CabNo : d.DocNo;
        if (take.HolderNo == 0)
            take.ParNo = 0;
    }
    return take;
}

// Lists each balance the line lowers; an empty list means there is nothing to count (no lot, a
// quantity of zero or less, or a consumption without holder). A consumption of 2 from lot 7 naming
// specialist 5 and room 9 gives two takes of 2 each, not one split between them: the same line is
// counted in both balances, so each must cover the whole quantity.
QList<TLotTake> LineTakes(const TIssueLineDefaults& d)
{
    if (d.ParNo == 0 || d.Quantity <= 0)
        return {};
    // An issue and a write-off take from the store, so their take carries no holder even when the
    // line names a specialist or a room.
    if (d.Kind != TDistributionKind::Consumption)
        return {TLotTake{d.ParNo, d.Quantity}};
    QList<TLotTake> takes;
    if (d.DocNo != 0)
        takes << TLotTake{d.ParNo, d.Quantity, true, false, d.DocNo};
    if (d.CabNo != 0)
        takes << TLotTake{d.ParNo, d.Quantity, true, true, d.CabNo};
    return takes;
}

// Returns the key of the stored line, or 0 when the stock does not cover it, with the reason in
// `refusal` if the caller passed one. A database error is not turned into 0 here: it leaves as
// EDatabaseError, and the caller has to catch it and give the lot's lock back.
double InsertIssueLine(TDatabase* db, const TIssueLineDefaults& d, QString* refusal)
{
    // The scope nests in the transaction the header window already has open, so a refused or
    // failed insert leaves that one with its header changes. A return or an exception before
    // tx.Commit ends the scope uncommitted.
    TTransactionScope tx(db, TTransactionScope::TMode::Savepoint);
    const QList<TLotTake> takes = LineTakes(d);
    if (d.ControlStock && !takes.isEmpty()) {
        // Held to the commit: the count and the write are one step for every workstation.
        LockLotStock(db, d.ParNo);
        // The takes have to pass one by one and the first refusal ends the insert: a specialist
        // who has enough does not help when the room named on the same line has too little.
        for (const TLotTake& take : takes) {
            const QString refused = TakeRefusal(db, take);
            if (!refused.isEmpty()) {
                // Nothing will be written, so the lock goes back at once instead of being held
                // while the user reads the refusal.
                ReleaseHeldLots(db);
                if (refusal)
                    *refusal = refused;
                return 0;
            }
        }
    }
    // The key is drawn after the stock check, so a refused line uses none up.
    const double key = double(NewTableKeyOn(*db, OrdStfTable));
    const std::optional<TLineSums> s = NewLineSums(d);
    TQuery q(db);
    q.SetSql(QStringLiteral(
        "insert into ORDSTF (OSF_NO, OSF_DATE, OSF_OSB_NO, OSF_WAR_NO, OSF_CAB_NO, OSF_DOC_NO, "
        "OSF_PLA_NUM, OSF_PMT_NO, OSF_STF_NO, OSF_STF_GIV, OSF_STF_KRE, OSF_STF_PRC, "
        "OSF_STF_CUR_NO, "
        "OSF_PAR_NO, OSF_STF_NDS, OSF_STF_SUM, OSF_STF_SUMNDS, OSF_STF_TOTALSUM, OSF_SUBACC) "
        "values (:No, :Date, :Osb, :War, :Cab, :Doc, :Pla, :Pmt, :Stf, :Giv, :Kre, :Prc, :Cur, "
        ":Par, "
        ":Nds, :Sum, :SumNds, :Total, :SubAcc)"));
    q.SetParam(QStringLiteral("No"), key);
    q.SetParam(QStringLiteral("Date"), d.Date);
    q.SetParam(QStringLiteral("Osb"), d.OsbNo);
    q.SetParam(QStringLiteral("War"), KeyOrNull(d.WarNo));
    q.SetParam(QStringLiteral("Cab"), KeyOrNull(d.CabNo));
    q.SetParam(QStringLiteral("Doc"), KeyOrNull(d.DocNo));
    q.SetParam(QStringLiteral("Pla"), d.PlaNum.isEmpty() ? QVariant() : QVariant(d.PlaNum));
    q.SetParam(QStringLiteral("Pmt"), KeyOrNull(d.PmtNo));
    q.SetParam(QStringLiteral("Stf"), d.StfNo);
    // The kind decides which quantity columns are filled. For a quantity of 3 an issue stores GIV
    // 3 and KRE NULL, a consumption GIV NULL and KRE 3, a write-off 3 in both. A holder's balance
    // is GIV less KRE, so a write-off lowers the store's lot and leaves its holder with nothing
    // more.
    const bool issued = d.Kind != TDistributionKind::Consumption;
    const bool consumed = d.Kind != TDistributionKind::Issue;
    q.SetParam(QStringLiteral("Giv"), issued ? QVariant(d.Quantity) : QVariant());
    q.SetParam(QStringLiteral("Kre"), consumed ? QVariant(d.Quantity) : QVariant());
    // Without computed sums, as for a consumption, the lot's price is stored unchanged and the
    // three sums below stay NULL until the quantity is edited in the line window.
    q.SetParam(QStringLiteral("Prc"), s ? s->Prc : d.Prc);
    q.SetParam(QStringLiteral("Cur"), KeyOrNull(d.CurNo));
    q.SetParam(QStringLiteral("Par"), KeyOrNull(d.ParNo));
    q.SetParam(QStringLiteral("Nds"), d.Nds);
    q.SetParam(QStringLiteral("Sum"), s ? QVariant(s->Sum) : QVariant());
    q.SetParam(QStringLiteral("SumNds"), s ? QVariant(s->SumNds) : QVariant());
    q.SetParam(QStringLiteral("Total"), s ? QVariant(s->TotalSum) : QVariant());
    q.SetParam(QStringLiteral("SubAcc"), d.SubAcc.isEmpty() ? QVariant() : QVariant(d.SubAcc));
    q.ExecSql();
    tx.Commit();
    // Called from the header window, the outer transaction is still open at this point and the
    // lock must stay: it ends with the commit StoreLineChange makes.
    if (!db->InTransaction())
        ReleaseHeldLots(db); // committed here, the lock with it
    return key;
}

// The filter goes inside the inner select, so it may name table columns but has to be empty or
// whole "and (...)" lines ending in a line break, as the closing bracket follows it directly. The
// order stands outside, where the computed SUM_AVAIL is a plain column. A lot with 40 received and
// 15 issued shows 25 available. Text the user typed must not come in through the filter;
// RefreshLots passes it as :Search.
QString StoreLotsSql(const QString& filter, const QString& order)
{
    // Each lot's sums as the database keeps them: the list costs its lots, not their history.
    // The lot's key ends the order, so that its ties stand the same at every refresh.
    return QStringLiteral("select L.* from (\n"
                          "select PAR_NO, PAR_CODE, PAR_DIV_NO, DIV_CODE, PAR_STF_NO, PAR_STF_PRC, "
                          "STUFF_NO, STUFF_NAME, UNIT_DENOTE, CURRENCY_NO, CUR_DENOTE, "
                          "PST_DEB SUM_DEB, PST_GIV SUM_GIV, PST_DEB - PST_GIV SUM_AVAIL\n"
                          "from PARTY\n"
                          "join PARSTOCK on (PST_PAR_NO = PAR_NO)\n"
                          "join STUFF on (STUFF_NO = PAR_STF_NO)\n"
                          "join UNITS on (UNIT_NO = STUFF_UNIT_NO)\n"
                          "join CURRENCY on (CURRENCY_NO = PAR_CUR_NO)\n"
                          "left join DIVISIONS on (DIV_NO = PAR_DIV_NO)\n"
                          "where (PAR_DIV_NO = :DivNo)\n"
                          "  and (PST_LINES > 0)\n%1"
                          ") L\n"
                          "order by %2")
        .arg(filter, LotOrderByKey(order));
}

// --- the header
// -------------------------------------------------------------------------------------

TOsbGivForm::TOsbGivForm() : TOsbGivForm(TDistributionKind::Issue) {}

// One constructor builds the window for all three kinds, mostly by other captions and hidden
// controls. Some controls are made for the consumption act alone: the choice between specialist
// and room, the rate field and its button. Code that the other kinds can reach has to test for the
// kind or the pointer before it uses them.
TOsbGivForm::TOsbGivForm(TDistributionKind kind)
    : TOsbBaseForm(TypeOf(kind), QuantityOf(kind)), FKind(kind)
{
    const bool issue = kind == TDistributionKind::Issue;
    const bool out = kind == TDistributionKind::Consumption;
    // The first letter is kept and the rest lowered: GIV gives OsbGivForm, OUT gives OsbOutForm.
    setObjectName(QStringLiteral("Osb") + TypeOf(kind).at(0) + TypeOf(kind).mid(1).toLower() +
                  QStringLiteral("Form"));
    setWindowTitle(TitleOf(kind));
    // Only the width grows, and only on a screen wider than 1024: at 1920 the window takes 1536.
    if (QScreen* screen = this->screen(); screen && screen->geometry().width() > 1024)
        resize(screen->geometry().width() * 8 / 10, height());
    auto* groups = new QHBoxLayout;
    auto* from = new QGroupBox(issue ? QStringLiteral("Откуда ")
                               : out ? QString()
                                     : QStringLiteral("Поставщик "),
                               this);
    auto* ff = new QFormLayout(from);
    FrOrgE = AddPickRow(ff, from, QStringLiteral("Организация:"), "FrOrgE", "FrOrgBtn",
                        QStringLiteral("Выбор организации"), &FrOrgBtn);
    DivE = AddPickRow(ff, from, out ? QStringLiteral("Подразделение:") : QStringLiteral("Склад:"),
                      "DivE", "DivBtn",
                      QStringLiteral("Выбор склада отделения"), &DivBtn);
    DivNoL = AddKeyBeside(ff, from, "DivNoL");
    FrPerE = AddPickRow(ff, from, out ? QStringLiteral("МОЛ:") : QStringLiteral("Отпустил:"),
                        "FrPerE", "FrPerBtn", QStringLiteral("Выбор персоны"), &FrPerBtn);
    if (out)
        FrPerE->setToolTip(QStringLiteral("Материально-ответственное лицо"));
    // In the requisition-invoice the one who issued is the one who marks the issue.
    FrPerBtn->setVisible(!issue);
    // The parties' names stand whole at 1366 x 768: "Откуда " and the persons of the issue share
    // one column, "Куда " has the other.
    auto* fromColumn = new QVBoxLayout;
    fromColumn->addWidget(from);
    groups->addLayout(fromColumn, 1);
    auto* to = new QGroupBox(issue ? QStringLiteral("Куда ")
                             : out ? QStringLiteral("Кем и где израсходовано:")
                                   : QStringLiteral("Получатель "),
                             this);
    FToGroup = to;
    auto* tf = new QFormLayout(to);
    ToOrgE = AddPickRow(tf, to, QStringLiteral("Организация:"), "ToOrgE", "ToOrgBtn",
                        QStringLiteral("Выбор организации"), &ToOrgBtn);
    // The consumption act names no receiving organisation.
    tf->setRowVisible(0, !out);
    ToPerE = AddPickRow(tf, to, QStringLiteral("Специалист:"), "ToPerE", "ToPerBtn",
                        QStringLiteral("Выбор персоны"), &ToPerBtn);
    CabE = AddPickRow(tf, to, out ? QStringLiteral("Кабинет:") : QStringLiteral("Помещение:"),
                      "CabE", "CabBtn",
                      QStringLiteral("Выбор номерного помещения"), &CabBtn);
    CabCodeL = new QLabel(to);
    CabCodeL->setObjectName(QStringLiteral("CabCodeL"));
    tf->addRow(QString(), CabCodeL);
    groups->addWidget(to, 1);
    auto* who = new QGroupBox(this);
    FWhoGroup = who;
    who->setVisible(issue);
    auto* wf = new QFormLayout(who);
    Per1E = AddPickRow(wf, who, QStringLiteral("Через кого:"), "Per1E", "Per1Btn",
                       QStringLiteral("Выбор персоны"), &Per1Btn);
    Per2E = AddPickRow(wf, who, QStringLiteral("Затребовал:"), "Per2E", "Per2Btn",
                       QStringLiteral("Выбор персоны"), &Per2Btn);
    Per3E = AddPickRow(wf, who, QStringLiteral("Разрешил:"), "Per3E", "Per3Btn",
                       QStringLiteral("Выбор персоны"), &Per3Btn);
    PermitBtn = new QPushButton(QStringLiteral("Разрешить"), who);
    PermitBtn->setObjectName(QStringLiteral("PermitBtn"));
    PermitBtn->setToolTip(QStringLiteral("Электронное разрешение выдачи материалов"));
    // "Разрешить" beside the one who permitted, so that the column stays as low as the others.
    if (auto* row = qobject_cast<QBoxLayout*>(wf->itemAt(2, QFormLayout::FieldRole)->layout()))
        row->addWidget(PermitBtn);
    else
        wf->addRow(PermitBtn);
    fromColumn->addWidget(who);
    HeaderLayout()->addLayout(groups);
    // What RequiredFilled asks of the kind: number, date, payment form and the organisation, with
    // the consumption act's "МОЛ:", the write-off act's store, persons and receiving organisation,
    // the requisition's store, receiving organisation and specialist.
    UnderlineCaptions({NumberE, DateE, PmtCB, FrOrgE});
    if (out)
        UnderlineCaptions({FrPerE});
    else if (kind == TDistributionKind::WriteOff)
        UnderlineCaptions({DivE, FrPerE, ToOrgE, ToPerE});
    else
        UnderlineCaptions({DivE, ToOrgE, ToPerE});

    auto* run = new QHBoxLayout;
    // DistributeLines and its lot order ask only whether FIFO is checked; anything else means
    // LIFO. FIFO is therefore checked from the start.
    FifoRB = new QRadioButton(QStringLiteral("FIFO"), this);
    FifoRB->setObjectName(QStringLiteral("FifoRB"));
    FifoRB->setToolTip(QStringLiteral("Первый пришел - первый ушел (First In - First Out)"));
    FifoRB->setChecked(true);
    LifoRB = new QRadioButton(QStringLiteral("LIFO"), this);
    LifoRB->setObjectName(QStringLiteral("LifoRB"));
    LifoRB->setToolTip(QStringLiteral("Последний пришел - первый ушел (Last In - First Out)"));
    auto* orderGroup = new QButtonGroup(this);
    orderGroup->addButton(FifoRB);
    orderGroup->addButton(LifoRB);
    DistributeBtn = new QPushButton(QStringLiteral("&Разнести по партиям"), this);
    DistributeBtn->setObjectName(QStringLiteral("DistributeBtn"));
    DistributeBtn->setToolTip(QStringLiteral("Разнести выдачу и расход по партиям"));
    NormBtn = new QPushButton(issue ? QStringLiteral("Добавить по нормативу")
                                    : QStringLiteral("Добавить по нормативу..."),
                              this);
    NormBtn->setObjectName(QStringLiteral("NormBtn"));
    NormBtn->setToolTip(QStringLiteral("Вставить нормативную группу материалов по услуге"));
    run->addWidget(FifoRB);
    run->addWidget(LifoRB);
    run->addWidget(DistributeBtn);
    run->addWidget(NormBtn);
    run->addWidget(new QLabel(issue ? QStringLiteral("Итого:") : QStringLiteral("Сумма:"), this));
    // Read-only because WriteTotals computes it from the lines at each refresh.
    TotalE = new QLineEdit(this);
    TotalE->setObjectName(QStringLiteral("TotalE"));
    TotalE->setReadOnly(true);
    TotalE->setMinimumWidth(80);
    run->addWidget(TotalE);
    if (out) {
        // "Курс у.е.:" of the act, and the button that takes the rate set in the system.
        run->addWidget(new QLabel(QStringLiteral("Курс у.е.:"), this));
        UsdRateE = new QLineEdit(this);
        UsdRateE->setObjectName(QStringLiteral("UsdRateE"));
        run->addWidget(UsdRateE);
        RateBtn = new QPushButton(QStringLiteral("$"), this);
        RateBtn->setObjectName(QStringLiteral("RateBtn"));
        RateBtn->setToolTip(QStringLiteral("Взять установленные в системе текущие курсы валют"));
        run->addWidget(RateBtn);
    }
    auto* ndsL = new QLabel(QStringLiteral("НДС:"), this);
    run->addWidget(ndsL);
    NdsE = new QLineEdit(this);
    NdsE->setObjectName(QStringLiteral("NdsE"));
    run->addWidget(NdsE);
    run->addWidget(new QLabel(QStringLiteral("Субсчет:"), this));
    // Bound to no header field: the text starts at 10.9 with every window and PrepareLine copies
    // it into the lines added from then on. Changing it leaves the stored lines and the header's
    // own OSB_SUBACC alone.
    NewSubAccE = new QLineEdit(QStringLiteral("10.9"), this);
    NewSubAccE->setObjectName(QStringLiteral("NewSubAccE"));
    NewSubAccE->setMaxLength(12);
    NewSubAccE->setMinimumWidth(
        NewSubAccE->fontMetrics().horizontalAdvance(QStringLiteral("00.00.0")) + 12);
    run->addWidget(NewSubAccE);
    run->addStretch(1);
    HeaderLayout()->addLayout(run);
    // The consumption act carries no VAT of its own.
    ndsL->setVisible(!out);
    NdsE->setVisible(!out);
    LinePanel->setTitle(issue ? QStringLiteral("Выдача материалов ")
                        : out ? QStringLiteral("Расход (списание) материалов ")
                              : QStringLiteral("Выдача и списание материалов "));

    // The store's lots and the issue panel.
    auto* lots = new QGroupBox(this);
    lots->setObjectName(QStringLiteral("LotsPanel"));
    auto* ll = new QVBoxLayout(lots);
    auto* search = new QHBoxLayout;
    ByGroupCB = Check(lots, QStringLiteral("По группам"), "ByGroupCB", false);
    search->addWidget(ByGroupCB);
    SearchE = new QLineEdit(lots);
    SearchE->setMaxLength(25);
    SearchE->setObjectName(QStringLiteral("SearchE"));
    // RefreshLots goes by the position in this list: 0 the material's name, 1 the lot's number, 2
    // its code. The last entry, "*", has no case there, so with it the typed text filters nothing.
    // A new entry or another order needs the same change in that switch.
    SearchKindCB = new QComboBox(lots);
    SearchKindCB->setObjectName(QStringLiteral("SearchKindCB"));
    SearchKindCB->addItems({QStringLiteral("по наименованию материала"),
                            QStringLiteral("по номеру партии"), QStringLiteral("по коду партии"),
                            QStringLiteral("*")});
    search->addWidget(SearchE, 1);
    search->addWidget(SearchKindCB);
    if (out) {
        AtSpecRB = new QRadioButton(QStringLiteral("У специалиста"), lots);
        AtSpecRB->setObjectName(QStringLiteral("AtSpecRB"));
        AtSpecRB->setChecked(true);
        AtCabRB = new QRadioButton(QStringLiteral("В кабинете"), lots);
        AtCabRB->setObjectName(QStringLiteral("AtCabRB"));
        auto* holderGroup = new QButtonGroup(this);
        holderGroup->addButton(AtSpecRB);
        holderGroup->addButton(AtCabRB);
        search->addWidget(AtSpecRB);
        search->addWidget(AtCabRB);
        // One button of the pair is enough: AtCabRB reports both gaining and losing its check, and
        // listening to AtSpecRB as well would read the lots twice per change.
        connect(AtCabRB, &QRadioButton::toggled, this, [this] { RefreshLots(); });
    }
    ll->addLayout(search);
    FLots = std::make_unique<TQuery>(OsfsDM()->Database());
    // A store's lots are read by one run of the list's statement per refresh, and the lot kept is
    // found among them.
    SetReadWhole(*FLots, true);
    LotsGrid = NewQueryGrid(lots, "LotsGrid", FLots.get(), this, &FLotsModel);
    KeepColumnFitted(LotsGrid, QStringLiteral("STUFF_NAME"), 8);
    // The columns fit the rows in view, not a thousand rows measured again at every refresh.
    LotsGrid->horizontalHeader()->setResizeContentsPrecision(0);
    // The write-off's lots follow a click on a column title, each click turning the order; the
    // computed "Остаток" orders by the material.
    if (kind == TDistributionKind::WriteOff)
        connect(LotsGrid->horizontalHeader(), &QHeaderView::sectionClicked, this,
                [this](int section) {
                    QString field = FLots->FieldName(section);
                    if (field.isEmpty())
                        return;
                    if (field.compare(QLatin1String("SUM_AVAIL"), Qt::CaseInsensitive) == 0)
                        field = QStringLiteral("STUFF_NAME");
                    ToggleSortOrder(field, FLotDirection);
                    // RefreshLots puts FLotOrder into its order by clause, so the choice lasts
                    // over later refreshes until another title is clicked or DistributeLines sets
                    // the order of its run.
                    FLotOrder = field;
                    RefreshLots();
                });
    // The material groups beside the lots.
    auto* lists = new QHBoxLayout;
    auto* groupsBox = new QGroupBox(QStringLiteral("Группы"), lots);
    auto* gl = new QVBoxLayout(groupsBox);
    ByDivCB = Check(groupsBox, QStringLiteral("По складу"), "ByDivCB", false);
    gl->addWidget(ByDivCB);
    FGroups = std::make_unique<TQuery>(OsfsDM()->Database());
    GroupsGrid = NewQueryGrid(groupsBox, "SliGrid", FGroups.get(), this, &FGroupsModel);
    KeepColumnFitted(GroupsGrid, QStringLiteral("SLI_NAME"), 1);
    gl->addWidget(GroupsGrid, 1);
    lists->addWidget(groupsBox, 1);
    lists->addWidget(LotsGrid, 3);
    ll->addLayout(lists, 1);
    auto* panel = new QGroupBox(out ? QStringLiteral("Списать") : QStringLiteral("Выдать"), lots);
    FIssueGroup = panel;
    auto* il = new QHBoxLayout(panel);
    il->addWidget(new QLabel(QStringLiteral("Кол-во:"), panel));
    QtyE = new QLineEdit(QStringLiteral("1"), panel);
    QtyE->setObjectName(QStringLiteral("QtyE"));
    il->addWidget(QtyE);
    il->addWidget(new QLabel(QStringLiteral("ед."), panel));
    ToCabCB = Check(panel, QStringLiteral("На кабинет"), "ToCabCB", true);
    ToSpecCB = Check(panel, QStringLiteral("На специалиста"), "ToSpecCB", true);
    ToPlaCB = Check(panel, QStringLiteral("На РМ:"), "ToPlaCB", false);
    PlaE = new QLineEdit(panel);
    PlaE->setObjectName(QStringLiteral("PlaE"));
    ControlCB = Check(panel, QStringLiteral("Контроль остатков"), "ControlCB", true);
    QuickCB = Check(panel, QStringLiteral("Быстрый ввод (в один клик)"), "QuickCB", true);
    IssueBtn = new QPushButton(QString(), panel);
    IssueBtn->setObjectName(QStringLiteral("IssueBtn"));
    for (QWidget* w : std::initializer_list<QWidget*>{ToCabCB, ToSpecCB, ToPlaCB, PlaE, ControlCB,
                                                      QuickCB, IssueBtn})
        il->addWidget(w);
    ll->addWidget(panel);
    // The lines and the lots share the height; neither asks for more than it is given.
    for (QTableView* grid : {LotsGrid, GroupsGrid}) {
        grid->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
        grid->setMinimumHeight(80);
    }
    LinesGrid->setMinimumHeight(90);
    // The cast is not checked at run time: it relies on the base class giving LinePanel a
    // QVBoxLayout.
    static_cast<QVBoxLayout*>(LinePanel->layout())->addWidget(lots, 1);

    LineMenu->addSeparator();
    QAction* fromLot = LineMenu->addAction(QStringLiteral("Добавить из &партии"));
    // FInsertActs gathers the menu and keyboard ways of adding a line, so that LotMoved can switch
    // them on and off together with the buttons. An insert action left out would stay enabled on
    // an exhausted lot.
    FInsertActs << fromLot;
    connect(fromLot, &QAction::triggered, this, [this] { IssueFromLot(); });
    connect(LineMenu->addAction(out ? QStringLiteral("Разнести все по партиям")
                                    : QStringLiteral("&Разнести по партиям")),
            &QAction::triggered, this, [this] { DistributeLines(); });
    if (out) {
        FDistributeSelectedAct =
            LineMenu->addAction(QStringLiteral("Разнести выделенные по партиям"));
        connect(FDistributeSelectedAct, &QAction::triggered, this,
                [this] { DistributeLines(true); });
    }
    connect(LineMenu->addAction(QStringLiteral("&Открепить от партий")), &QAction::triggered, this,
            [this] { DetachLines(); });
    MarkAct = LineMenu->addAction(QStringLiteral("Отметить выдачу по &всем записям"));
    MarkAct->setObjectName(QStringLiteral("MarkAct"));
    // Disabled until UpdateIssueRights has looked at the user's rights and the header, which the
    // first show does.
    MarkAct->setEnabled(false);
    MarkAct->setVisible(!out);
    connect(MarkAct, &QAction::triggered, this, [this] { MarkIssue(); });
    connect(LineMenu->addAction(QStringLiteral("Заполнить склад по номеру партии")),
            &QAction::triggered, this, [this] {
                if (StoreFromLots())
                    RefreshLots();
            });
    connect(LineMenu->addAction(QStringLiteral("Выделить вс&е")), &QAction::triggered, this,
            [this] { SelectAllRows(Lines(), LinesGrid); });
    // "Добавить..." and Insert prepare the line from the lot list first.
    disconnect(InsBtn, &QPushButton::clicked, nullptr, nullptr);
    // All receivers of the click were cut off just before. With the base's own handler still
    // connected one click would run two inserts, one of them without the lot's values.
    connect(InsBtn, &QPushButton::clicked, this, [this] { InsertPreparedLine(false); });
    // The base's Insert action is recognised by its shortcut alone. If the base gave it another
    // key, this loop would pass it by and the key would go on inserting a line without the lot.
    for (QAction* a : LinesGrid->actions())
        if (a->shortcut() == QKeySequence(Qt::Key_Insert)) {
            FInsertActs << a;
            disconnect(a, &QAction::triggered, nullptr, nullptr);
            connect(a, &QAction::triggered, this, [this] { InsertPreparedLine(false); });
        }
    connect(DistributeBtn, &QPushButton::clicked, this, [this] { DistributeLines(); });
    connect(NormBtn, &QPushButton::clicked, this, [this] { AddNorms(); });
    connect(ByDivCB, &QCheckBox::toggled, this, [this] { RefreshGroups(); });
    connect(ByGroupCB, &QCheckBox::toggled, this, [this] { RefreshLots(); });
    // A click in the groups ticks "По группам"; another group reloads the lots while ticked.
    connect(GroupsGrid, &QTableView::clicked, this, [this] {
        if (!ByGroupCB->isChecked())
            ByGroupCB->setChecked(true);
    });
    connect(FGroups.get(), &TQuery::CurrentChanged, this, [this] {
        // The first show opens the groups before the lots; until the lots have been opened once, a
        // move in the groups must not load them.
        if (ByGroupCB->isChecked() && FLots->Active())
            RefreshLots();
    });
    connect(IssueBtn, &QPushButton::clicked, this, [this] { IssueFromLot(); });
    connect(PermitBtn, &QPushButton::clicked, this, [this] { Permit(); });
    connect(PrintBtn, &QPushButton::clicked, this, [this] { BuildPrint().ShowPreview(this); });
    // Each move to another lot offers its whole remainder as the quantity, so a quantity typed
    // before the move is replaced.
    connect(FLots.get(), &TQuery::CurrentChanged, this, [this] { LotMoved(); });
    connect(ControlCB, &QCheckBox::toggled, this, [this] { LotMoved(); });
    connect(SearchE, &QLineEdit::returnPressed, this, [this] { RefreshLots(); });
    connect(SearchKindCB, &QComboBox::activated, this, [this] { RefreshLots(); });
    // A click on a line shows its lot, or the first lot of its material.
    connect(LinesGrid, &QTableView::clicked, this, [this] {
        if (Lines().IsEmpty())
            return;
        const double lot = Lines().FieldByName(QStringLiteral("OSF_PAR_NO")).AsFloat();
        if (lot == 0 || !Lots().Locate(QStringLiteral("PAR_NO"), lot))
            Lots().Locate(QStringLiteral("STUFF_NO"),
                          Lines().FieldByName(QStringLiteral("OSF_STF_NO")).AsFloat());
    });
    // The reverse of the click on a line: the cursor goes to a line of the same material, and the
    // focus to the quantity, ready for typing how much to issue.
    connect(LotsGrid, &QTableView::clicked, this, [this] {
        Lines().Locate(QStringLiteral("OSF_STF_NO"),
                       Lots().FieldByName(QStringLiteral("STUFF_NO")).AsFloat());
        QtyE->setFocus();
    });

    TQuery* h = &Header();
    Binder().Bind(NdsE, h, QStringLiteral("OSB_NDS"));
    if (out) {
        Binder().Bind(UsdRateE, h, QStringLiteral("OSB_USD_RATE"));
        connect(RateBtn, &QPushButton::clicked, this, [this] { TakeUsdRate(); });
    }
    connect(FrOrgBtn, &QPushButton::clicked, this,
            [this] { PickHeaderOrg(FrOrgE, "OSB_FR_ORG_NO"); });
    connect(ToOrgBtn, &QPushButton::clicked, this,
            [this] { PickHeaderOrg(ToOrgE, "OSB_TO_ORG_NO"); });
    // The order matters: the question, the pick, the lines, and the header last. When
    // MoveLinesToHolder refuses for lack of stock or fails, the header still names the old
    // specialist, as the lines do.
    connect(ToPerBtn, &QPushButton::clicked, this, [this] {
        const bool hasLines = Lines().Active() && !Lines().IsEmpty();
        if (hasLines && !AskYesNo(QStringLiteral(
                            "При изменении специалиста ВСЕ уже внесенные в накладную материалы "
                            "будут прикреплены к другому специалисту. Продолжить операцию?")))
            return;
        double key = HeaderNumber("OSB_TO_PER_NO");
        QString name;
        if (!StockPickers().Person(key, name))
            return;
        if (hasLines && !MoveLinesToHolder(false, key))
            return;
        name = name.left(30);
        SetHeader("OSB_TO_PER_NO", key);
        SetHeader("OSB_TO_PER_NAME", name);
        ToPerE->setText(name);
        if (hasLines) {
            RefreshLines();
            StoreLineChange();
        }
        RefreshLots();
    });
    connect(FrPerBtn, &QPushButton::clicked, this,
            [this] { PickHeaderPerson(FrPerE, "OSB_FR_PER_NO", "OSB_FR_PER_NAME"); });
    connect(Per1Btn, &QPushButton::clicked, this,
            [this] { PickHeaderPerson(Per1E, "OSB_PER_NO1", nullptr); });
    connect(Per2Btn, &QPushButton::clicked, this,
            [this] { PickHeaderPerson(Per2E, "OSB_PER_NO2", nullptr); });
    // Naming any person as the one who permitted needs a right of its own. The choice also decides
    // whether a user with the plain issue right may mark the issue, so the menu item is brought up
    // to date.
    connect(Per3Btn, &QPushButton::clicked, this, [this] {
        if (!HasUserFunction(IssueRights::PermitAnyone))
            return;
        if (PickHeaderPerson(Per3E, "OSB_PER_NO3", nullptr))
            UpdateIssueRights();
    });
    // Goes in the same order as the specialist's button, so a refused move leaves header and lines
    // with the old room. The header keeps only the room's key; its name and code are looked up
    // again by ShowHeaderNames.
    connect(CabBtn, &QPushButton::clicked, this, [this] {
        const bool hasLines = Lines().Active() && !Lines().IsEmpty();
        // The write-off asks of the room by its other name.
        if (hasLines &&
            !AskYesNo(QStringLiteral("При изменении %1 ВСЕ уже внесенные в накладную "
                                     "материалы будут прикреплены к другому "
                                     "помещению. Продолжить операцию?")
                          .arg(FKind == TDistributionKind::WriteOff ? QStringLiteral("кабинета")
                                                                    : QStringLiteral("помещения"))))
            return;
        double key = HeaderNumber("OSB_TO_CAB_NO");
        QString code, name;
        if (!StockPickers().Cabinet(key, code, name))
            return;
        if (hasLines && !MoveLinesToHolder(true, key))
            return;
        SetHeader("OSB_TO_CAB_NO", key);
        CabE->setText(name);
        CabCodeL->setText(code);
        if (hasLines) {
            RefreshLines();
            StoreLineChange();
        }
        RefreshLots();
    });
    // With lines the user agrees first that they move (and lose their lots), then picks.
    connect(DivBtn, &QPushButton::clicked, this, [this] {
        if (!AskAndChangeStore(StoreChangeMovesLines(), StoreChangeQuestion)) {
            RefreshGroups();
            RefreshLots();
        }
    });
}

TOsbGivForm::~TOsbGivForm() = default;

// The lot query is closed until the first show has run, so its state serves as the flag, read
// before the base class gets the event. A window shown again after a refused OK goes through the
// base only. The groups are loaded before the lots because the lot list may be filtered by the
// current group.
void TOsbGivForm::showEvent(QShowEvent* event)
{
    const bool first = !FLots->Active();
    TOsbBaseForm::showEvent(event);
    if (!first)
        return;
    RefreshGroups();
    RefreshLots();
    UpdateIssueRights();
    Per3Btn->setEnabled(HasUserFunction(IssueRights::PermitAnyone));
    PermitBtn->setEnabled(HasUserFunction(IssueRights::Permit));
    // A holder of right 100083 edits no existing write-off act by double-click or the lines'
    // menu, whatever its date; the buttons stay for an act of today. The requisition and the
    // consumption act of today keep both.
    if (FKind == TDistributionKind::WriteOff && Tag == 2 &&
        HasUserFunction(StockRights::NoBackdatedDocuments)) {
        disconnect(LinesGrid, &QTableView::doubleClicked, this, nullptr);
        LinesGrid->setContextMenuPolicy(Qt::NoContextMenu);
    }
}

// Reopens the group list and returns to the group that was current. Parameters are cleared first
// because :DivNo exists only in the statement made with "По складу" ticked.
void TOsbGivForm::RefreshGroups()
{
    TQuery& g = *FGroups;
    const double keep =
        g.Active() && !g.IsEmpty() ? g.FieldByName(QStringLiteral("SLI_NO")).AsFloat() : 0;
    g.Close();
    g.ClearParams();
    const bool byDiv = ByDivCB->isChecked();
    g.SetSql(QStringLiteral("select SLI_NO, SLI_CODE, SLI_NAME from STFLISTS\n"
                            "where (SLI_SLI_NO = 0)%1\n"
                            "order by SLI_CODE, SLI_NAME")
                 .arg(byDiv ? QStringLiteral(" and (SLI_DIV_NO = :DivNo)") : QString()));
    if (byDiv)
        g.SetParam(QStringLiteral("DivNo"), HeaderNumber("OSB_FR_DIV_NO"));
    g.Open();
    if (keep != 0)
        g.Locate(QStringLiteral("SLI_NO"), keep);
    ShowGridColumns(GroupsGrid, FGroupsModel, g,
                    {{QStringLiteral("SLI_CODE"), QStringLiteral("Код")},
                     {QStringLiteral("SLI_NAME"), QStringLiteral("Наименование")}});
    // With the store filter on, the remembered group may be missing from the new list and another
    // one is then current, so lots filtered by group are read again.
    if (ByGroupCB->isChecked() && FLots->Active())
        RefreshLots();
}

// Adds the lines of a chosen service's norm through the library routine of the document's kind. A
// missing room or specialist is only asked about, since the lines can be stored without them,
// whereas PrepareLine insists on the ticked ones.
bool TOsbGivForm::AddNorms()
{
    if (Locked())
        return false;
    if ((HeaderNumber("OSB_TO_CAB_NO") == 0 || HeaderNumber("OSB_TO_PER_NO") == 0) &&
        !AskYesNo(
            QStringLiteral("Не указаны кабинет или специалист (куда списывать). Продолжить ввод?")))
        return false;
    TServicePick service;
    if (!PickService(StockState().Options.TrfNo, service) || service.JobNo == 0)
        return false;
    TLibDM* lib = LibDM();
    if (!lib)
        return false;
    // Moves what was typed into the header's fields first, so that the date read next is the one
    // the user sees.
    Binder().Store();
    // A valid date with an invalid QTime gives midnight of that day, so the lines are dated by the
    // document's day alone.
    const QDateTime date(DocDate(), QTime());
    const double osb = Key(), war = HeaderNumber("OSB_FR_DIV_NO"),
                 doc = HeaderNumber("OSB_TO_PER_NO"), cab = HeaderNumber("OSB_TO_CAB_NO"),
                 pmt = HeaderNumber("OSB_PMT_NO");
    try {
        // The norm's lines go in together or not at all: an error in the middle leaves the scope
        // uncommitted, and the header's transaction stays usable.
        TTransactionScope scope(OsfsDM()->Database(), TTransactionScope::TMode::Savepoint);
        switch (FKind) {
        case TDistributionKind::Consumption:
            lib->InsOsfOut(date, osb, war, doc, cab, pmt, service.JobNo);
            break;
        case TDistributionKind::WriteOff:
            lib->InsOsfGio(date, osb, war, doc, cab, pmt, service.JobNo);
            break;
        default:
            lib->InsOsfGiv(date, osb, war, doc, cab, pmt, service.JobNo);
            break;
        }
        scope.Commit();
    } catch (const EDatabaseError& e) {
        ShowError(e.Message);
        return false;
    }
    // The usual end of a command that wrote lines, in an order that counts. RefreshLines
    // recomputes the totals, StoreLineChange commits them with the lines and ends the lot locks,
    // and RefreshLots then shows what is left.
    SetChanged(true);
    RefreshLines();
    StoreLineChange();
    RefreshLots();
    return true;
}

// Fills a new document from the options and the user. The store chosen last in the program goes
// before the one in the options: with CurrentStore 3 and NakDivNo 8 the document starts on store
// 3, and with CurrentStore 0 on store 8.
void TOsbGivForm::ApplyTypeDefaults()
{
    const TStockOptions& o = StockState().Options;
    const TStockContext& c = StockState().Context;
    TQuery& h = Header();
    // Writes to the field directly and not through SetHeader, which would mark the new document as
    // changed by its own defaults.
    auto set = [&h](const char* field, const QVariant& v) {
        h.FieldByName(QLatin1String(field)).SetValue(v);
    };
    if (FKind == TDistributionKind::Issue) {
        set("OSB_SUBACC", QStringLiteral("20.26"));
        set("OSB_NDS", o.Nds);
        set("OSB_TO_POD_NO", o.NakPodNo);
        set("OSB_PER_NO2", MainState().UserPerNo);
    } else {
        // The act's store keeper is the user.
        const double per = MainState().UserPerNo;
        set("OSB_FR_PER_NO", per);
        set("OSB_FR_PER_NAME",
            per != 0 ? QVariant(StockNames::PersonName(per).left(30)) : QVariant());
    }
    set("OSB_FR_ORG_NO", o.OurOrgNo);
    if (FKind != TDistributionKind::Consumption)
        set("OSB_TO_ORG_NO", o.OurOrgNo);
    set("OSB_FR_DIV_NO", StockState().LineDefaults.CurrentStore != 0
                             ? StockState().LineDefaults.CurrentStore
                             : o.NakDivNo);
    set("OSB_TO_PER_NO", c.PresetDocNo);
    set("OSB_TO_PER_NAME",
        c.PresetDocNo != 0 ? QVariant(StockNames::PersonName(c.PresetDocNo).left(30)) : QVariant());
}

// The one who issued and the specialist are shown by the names stored in the header, so an old
// document keeps the name it was written with. The organisations, the store, the room and the
// other persons are looked up by key and show their present names.
void TOsbGivForm::ShowHeaderNames()
{
    FrOrgE->setText(StockNames::OrgName(HeaderNumber("OSB_FR_ORG_NO")));
    ToOrgE->setText(StockNames::OrgName(HeaderNumber("OSB_TO_ORG_NO")));
    const double div = HeaderNumber("OSB_FR_DIV_NO");
    DivE->setText(StockNames::DivisionName(div));
    // As a whole number the key prints in full: 1234567, where a plain double would show as
    // 1.23457e+06.
    DivNoL->setText(div != 0 ? QString::number(qint64(div)) : QString());
    FrPerE->setText(Header().FieldByName(QStringLiteral("OSB_FR_PER_NAME")).AsString());
    ToPerE->setText(Header().FieldByName(QStringLiteral("OSB_TO_PER_NAME")).AsString());
    QString cabName;
    CabCodeL->setText(StockNames::CabinetCode(HeaderNumber("OSB_TO_CAB_NO"), &cabName));
    CabE->setText(cabName);
    Per1E->setText(StockNames::PersonName(HeaderNumber("OSB_PER_NO1")));
    Per2E->setText(StockNames::PersonName(HeaderNumber("OSB_PER_NO2")));
    Per3E->setText(StockNames::PersonName(HeaderNumber("OSB_PER_NO3")));
}

// What is required differs by kind, and so does the test. The write-off looks at the names shown,
// so a key whose name was not found counts as empty. The requisition looks at the keys, except for
// the specialist. The consumption act does not ask for a store. Captions underlined in the
// constructor have to match this list.
bool TOsbGivForm::RequiredFilled()
{
    Binder().Store();
    const bool common =
        !NumberE->text().trimmed().isEmpty() && DocDate().isValid() && ComboKey(PmtCB) != 0;
    if (FKind == TDistributionKind::Consumption)
        return common && HeaderNumber("OSB_FR_ORG_NO") != 0 && !FrPerE->text().trimmed().isEmpty();
    if (FKind == TDistributionKind::WriteOff)
        return common && !FrOrgE->text().trimmed().isEmpty() && !DivE->text().trimmed().isEmpty() &&
               !FrPerE->text().trimmed().isEmpty() && !ToOrgE->text().trimmed().isEmpty() &&
               !ToPerE->text().trimmed().isEmpty();
    return !NumberE->text().trimmed().isEmpty() && DocDate().isValid() &&
           HeaderNumber("OSB_FR_ORG_NO") != 0 && HeaderNumber("OSB_FR_DIV_NO") != 0 &&
           HeaderNumber("OSB_TO_ORG_NO") != 0 && !ToPerE->text().trimmed().isEmpty() &&
           ComboKey(PmtCB) != 0;
}

QString TOsbGivForm::RequiredMessage() const
{
    return GetMes(FKind == TDistributionKind::Consumption ? 1165
                  : FKind == TDistributionKind::WriteOff  ? 1129
                                                          : 1137);
}

// The right to issue without permission is enough alone; the plain issue right needs someone in
// OSB_PER_NO3. Everything that changes that person has to call this afterwards, as Permit and the
// picker do.
void TOsbGivForm::UpdateIssueRights()
{
    const bool permitted = HeaderNumber("OSB_PER_NO3") != 0;
    // Only the requisition-invoice marks an issue.
    MarkAct->setEnabled(FKind == TDistributionKind::Issue && !Locked() &&
                        (HasUserFunction(IssueRights::IssueUnpermitted) ||
                         (HasUserFunction(IssueRights::Issue) && permitted)));
}

// Puts the current user down as the one who permitted. A user without a person is turned away,
// since the key 0 in OSB_PER_NO3 means "not permitted". Only the header changes, so no line is
// committed here and the permission is stored with the header.
bool TOsbGivForm::Permit()
{
    if (FKind != TDistributionKind::Issue || Locked() || !HasUserFunction(IssueRights::Permit))
        return false;
    const double per = MainState().UserPerNo;
    if (per == 0)
        return false;
    SetHeader("OSB_PER_NO3", per);
    Per3E->setText(StockNames::PersonName(per));
    UpdateIssueRights();
    return true;
}

bool TOsbGivForm::MarkIssue()
{
    // The menu item follows the rights; the check here holds for every way of calling it.
    const bool permitted = HeaderNumber("OSB_PER_NO3") != 0;
    if (FKind != TDistributionKind::Issue || Locked() ||
        !(HasUserFunction(IssueRights::IssueUnpermitted) ||
          (HasUserFunction(IssueRights::Issue) && permitted)))
        return false;
    // Whoever marks the issue becomes the one who issued; the requisition has no visible button
    // for picking that person.
    const double per = MainState().UserPerNo;
    SetHeader("OSB_FR_PER_NO", per);
    SetHeader("OSB_FR_PER_NAME", StockNames::PersonName(per).left(30));
    FrPerE->setText(StockNames::PersonName(per));
    const bool toPla = ToPlaCB->isChecked() && !PlaE->text().trimmed().isEmpty();
    // The date marks a line as issued and goes with at least one destination. With only "На
    // специалиста" ticked the lines get the date and the specialist, while room and workplace
    // become NULL. With nothing ticked all four columns are cleared, which takes an earlier mark
    // off.
    const bool dated = ToCabCB->isChecked() || ToSpecCB->isChecked() || toPla;
    const QVariantMap params{
        {QStringLiteral("Osb"), Key()},
        {QStringLiteral("Date"), dated ? QVariant(DocDate()) : QVariant()},
        {QStringLiteral("Cab"),
         ToCabCB->isChecked() ? KeyOrNull(HeaderNumber("OSB_TO_CAB_NO")) : QVariant()},
        {QStringLiteral("Doc"),
         ToSpecCB->isChecked() ? KeyOrNull(HeaderNumber("OSB_TO_PER_NO")) : QVariant()},
        {QStringLiteral("Pla"), toPla ? QVariant(PlaE->text().trimmed()) : QVariant()}};
    // Reaches every line of the document, whatever is selected in the grid.
    ExecSqlText(QStringLiteral("update ORDSTF set OSF_DATE = :Date, OSF_CAB_NO = :Cab, "
                               "OSF_DOC_NO = :Doc, OSF_PLA_NUM = :Pla where OSF_OSB_NO = :Osb"),
                params);
    SetChanged(true);
    RefreshLines();
    StoreLineChange();
    return true;
}

// Reads the lot list again for the present store, holder, group and search text, and returns to
// the lot that was current. A consumption lists what the holder has, summed from the document
// lines; the other kinds list the store's lots from their stored sums. The two statements give
// different sum columns, but both end in SUM_AVAIL, which the rest of the window relies on.
void TOsbGivForm::RefreshLots()
{
    TQuery& l = Lots();
    const double keep =
        l.Active() && !l.IsEmpty() ? l.FieldByName(QStringLiteral("PAR_NO")).AsFloat() : 0;
    l.Close();
    l.ClearParams();
    QString filter;
    const QString text = SearchE->text().trimmed();
    if (!text.isEmpty()) {
        switch (SearchKindCB->currentIndex()) {
        case 0:
            filter = QStringLiteral("  and (UPPER(STUFF_NAME) like :Search)\n");
            break;
        case 1:
            filter = QStringLiteral("  and (PAR_NO = :Search)\n");
            break;
        case 2:
            filter = QStringLiteral("  and (UPPER(PAR_CODE) like :Search)\n");
            break;
        default:
            break;
        }
    }
    // The tick alone is not enough: with an empty or unopened group list there is no key for
    // :SliNo, so the list stays unfiltered.
    const bool byGroup = ByGroupCB->isChecked() && FGroups->Active() && !FGroups->IsEmpty();
    if (byGroup)
        filter += QStringLiteral(
            "  and (STUFF_NO in (select SIL_STF_NO from STFLIS where SIL_SLI_NO = :SliNo))\n");
    // Used both in the select and in the group by of the holder's list. A column added for the
    // grid therefore lands in both places, as the grouping requires.
    const QString columns = QStringLiteral(
        "PAR_NO, PAR_CODE, PAR_DIV_NO, DIV_CODE, PAR_STF_NO, PAR_STF_PRC, STUFF_NO, STUFF_NAME, "
        "UNIT_DENOTE, CURRENCY_NO, CUR_DENOTE");
    const bool onHand = FKind == TDistributionKind::Consumption;
    const bool atCab = onHand && AtCabRB->isChecked();
    // PARTY is joined from the left so that lines without lot stay in the list. The other joins
    // are inner: a line whose material, unit or currency is not found does not show.
    if (onHand)
        // What the specialist (or the room) holds, lot by lot; what is held without lot makes a
        // row of its own per material.
        l.SetSql(QStringLiteral("select %1, %2 SUM_GIV, %3 SUM_KRE, %4 SUM_AVAIL\n"
                                "from ORDSTF\n"
                                "left join PARTY on (PAR_NO = OSF_PAR_NO)\n"
                                "join STUFF on (STUFF_NO = OSF_STF_NO)\n"
                                "join UNITS on (UNIT_NO = STUFF_UNIT_NO)\n"
                                "join CURRENCY on (CURRENCY_NO = OSF_STF_CUR_NO)\n"
                                "left join DIVISIONS on (DIV_NO = PAR_DIV_NO)\n"
                                "where (%5 = :Holder)\n%6"
                                "group by %1\n"
                                "order by %7")
                     .arg(columns, StockBalance::Giv(), StockBalance::Kre(), StockBalance::OnHand(),
                          atCab ? QStringLiteral("OSF_CAB_NO") : QStringLiteral("OSF_DOC_NO"),
                          filter, FLotOrder));
    else
        l.SetSql(StoreLotsSql(filter, FLotOrder));
    if (onHand)
        l.SetParam(QStringLiteral("Holder"),
                   HeaderNumber(atCab ? "OSB_TO_CAB_NO" : "OSB_TO_PER_NO"));
    else
        l.SetParam(QStringLiteral("DivNo"), HeaderNumber("OSB_FR_DIV_NO"));
    if (byGroup)
        l.SetParam(QStringLiteral("SliNo"),
                   FGroups->FieldByName(QStringLiteral("SLI_NO")).AsFloat());
    // The parameter is set only when the statement names it. The filter is tested instead of the
    // text, because under "*" a typed text leaves no :Search behind.
    if (filter.contains(QLatin1String(":Search"))) {
        if (SearchKindCB->currentIndex() == 1) {
            // A text that is no number searches for lot -1: typing "abc" gives an empty list
            // instead of an error or the full one.
            const std::optional<double> n = TextToFloat(text);
            l.SetParam(QStringLiteral("Search"), n ? *n : -1.0);
        } else {
            // Finds the text anywhere in the name or code, without regard to case: "бинт" becomes
            // "%БИНТ%" against the upper-cased column. A % or _ typed by the user works as a
            // wildcard.
            l.SetParam(QStringLiteral("Search"),
                       QStringLiteral("%") + text.toUpper() + QStringLiteral("%"));
        }
    }
    l.Open();
    if (keep != 0)
        l.Locate(QStringLiteral("PAR_NO"), keep);
    ShowGridColumns(LotsGrid, FLotsModel, l,
                    {{QStringLiteral("DIV_CODE"), QStringLiteral("Скл")},
                     {QStringLiteral("PAR_NO"), QStringLiteral("Партия")},
                     {QStringLiteral("STUFF_NAME"), QStringLiteral("Материал")},
                     {QStringLiteral("PAR_STF_PRC"), QStringLiteral("Цена")},
                     {QStringLiteral("CUR_DENOTE"), QStringLiteral("Вал")},
                     {onHand ? QStringLiteral("SUM_GIV") : QStringLiteral("SUM_DEB"),
                      onHand ? QStringLiteral("Выд") : QStringLiteral("Прих")},
                     {onHand ? QStringLiteral("SUM_KRE") : QStringLiteral("SUM_GIV"),
                      onHand ? QStringLiteral("Расх") : QStringLiteral("Выд")},
                     {QStringLiteral("SUM_AVAIL"), QStringLiteral("Остаток")},
                     {QStringLiteral("UNIT_DENOTE"), QStringLiteral("Ед.")}});
    // Relies on the grid being a direct child of the lots' group box. Put inside another widget,
    // the cast would give null here.
    qobject_cast<QGroupBox*>(LotsGrid->parentWidget())
        ->setTitle(!onHand ? QStringLiteral("Материалы на складе <") + DivE->text() +
                                 QStringLiteral(">")
                   : atCab ? QStringLiteral("Материалы в кабинете - ") + CabE->text()
                           : QStringLiteral("Материалы у специалиста - ") + ToPerE->text());
    // Called outright because an empty result may move no cursor, and the buttons and the quantity
    // would then still belong to the lot shown before.
    LotMoved();
}

// With "Контроль остатков" on, an empty list counts as nothing available and blocks too. Adding a
// line without lot, with the material picked in the line window, therefore needs the control
// switched off.
bool TOsbGivForm::InsertBlocked()
{
    TQuery& l = Lots();
    const bool onLot = l.Active() && !l.IsEmpty();
    const double available = onLot ? l.FieldByName(QStringLiteral("SUM_AVAIL")).AsFloat() : 0;
    return ControlCB->isChecked() && available <= 0;
}

// Brings the issue panel in line with the current lot. A blocked lot sets the quantity to a
// read-only 0; a lot with 12.5 left offers "12.5"; without a lot and without control the quantity
// stays as the user left it. Locked() is asked here as well, or moving through the lots of a
// locked document would enable the insert commands again.
void TOsbGivForm::LotMoved()
{
    TQuery& l = Lots();
    const bool onLot = l.Active() && !l.IsEmpty();
    const double available = onLot ? l.FieldByName(QStringLiteral("SUM_AVAIL")).AsFloat() : 0;
    const bool blocked = InsertBlocked();
    IssueBtn->setEnabled(!blocked && !Locked());
    InsBtn->setEnabled(!blocked && !Locked());
    for (QAction* a : FInsertActs)
        a->setEnabled(!blocked && !Locked());
    QtyE->setReadOnly(blocked);
    if (blocked)
        QtyE->setText(QStringLiteral("0"));
    else if (onLot)
        QtyE->setText(Number(available));
    const QString caption = FKind == TDistributionKind::Consumption
                                ? QStringLiteral("Списать из партии")
                                : QStringLiteral("Выдать из партии");
    const double lot = onLot ? l.FieldByName(QStringLiteral("PAR_NO")).AsFloat() : 0;
    IssueBtn->setText(lot != 0 ? caption + u' ' + QString::number(qint64(lot)) : caption);
}

// Gathers a new line from the header, the issue panel and the current lot. `d` is touched only
// after all checks have passed, so a false return leaves the caller's earlier values in place. The
// result serves both ways on: the one-click insert and the line window.
bool TOsbGivForm::PrepareLine(TIssueLineDefaults& d)
{
    if (!ReadyForLines())
        return false;
    // A tick without its header field is refused instead of being read as "no holder", because the
    // line would be stored without the specialist or room the user asked for.
    if (ToSpecCB->isChecked() && HeaderNumber("OSB_TO_PER_NO") == 0) {
        ShowWarning(QStringLiteral(
            "Специалист не определен, хотя отмечена опция \"На специалиста\". Заполните поле "
            "\"Специалист\" или снимите опцию \"На специалиста\""));
        return false;
    }
    if (ToCabCB->isChecked() && HeaderNumber("OSB_TO_CAB_NO") == 0) {
        ShowWarning(QStringLiteral(
            "Кабинет не определен, хотя отмечена опция \"На кабинет\". Заполните поле "
            "\"Кабинет\" или снимите опцию \"На кабинет\""));
        return false;
    }
    if (InsertBlocked())
        return false;
    TQuery& l = Lots();
    // Without a lot the line window starts empty and the material is picked there.
    const bool onLot = l.Active() && !l.IsEmpty();
    const std::optional<double> qty = TextToFloat(QtyE->text().trimmed());
    if (!qty) {
        ShowWarning(QStringLiteral("\"%1\" не является числом.").arg(QtyE->text()));
        return false;
    }
    // For a user bound by the right against backdated documents the line takes the server's day,
    // not the document's, and not the workstation's clock either.
    const QDate docDate =
        HasUserFunction(StockRights::NoBackdatedDocuments) ? ServerNow().date() : DocDate();
    // Starts from empty values, so that nothing of the line prepared before, its lot above all, is
    // carried into this one.
    d = TIssueLineDefaults();
    d.Kind = FKind;
    d.Date = NewLineDate(docDate);
    d.OsbNo = Key();
    d.WarNo = HeaderNumber("OSB_FR_DIV_NO");
    d.CabNo = ToCabCB->isChecked() ? HeaderNumber("OSB_TO_CAB_NO") : 0;
    d.DocNo = ToSpecCB->isChecked() ? HeaderNumber("OSB_TO_PER_NO") : 0;
    d.PlaNum = ToPlaCB->isChecked() ? PlaE->text().trimmed() : QString();
    d.PmtNo = HeaderNumber("OSB_PMT_NO");
    d.Quantity = *qty;
    if (onLot) {
        d.StfNo = l.FieldByName(QStringLiteral("STUFF_NO")).AsFloat();
        d.Prc = l.FieldByName(QStringLiteral("PAR_STF_PRC")).AsFloat();
        d.CurNo = l.FieldByName(QStringLiteral("CURRENCY_NO")).AsFloat();
        d.ParNo = l.FieldByName(QStringLiteral("PAR_NO")).AsFloat();
    } else {
        // Without a lot there is no price and no currency to take over: the currency comes from
        // the options, and lot and material stay 0 for the line window to fill.
        d.CurNo = StockState().Options.CalcCurNo;
    }
    d.Nds = HeaderNumber("OSB_NDS");
    d.SubAcc = NewSubAccE->text().trimmed();
    d.ControlStock = ControlCB->isChecked();
    d.AtRoom = AtCabRB && AtCabRB->isChecked();
    return true;
}

// Only this command looks at "Быстрый ввод"; the insert button and the Insert key open the line
// window whatever the tick says.
bool TOsbGivForm::IssueFromLot()
{
    return InsertPreparedLine(QuickCB->isChecked());
}

// PrepareLine leaves the values in FPending, which LineEditor reads when InsertLine opens the
// window, so the preparation has to come first. The quick way writes the same values without a
// window.
bool TOsbGivForm::InsertPreparedLine(bool quick)
{
    if (!PrepareLine(FPending))
        return false;
    // Without a lot there is nothing to store in one click.
    if (!quick || FPending.ParNo == 0) {
        const bool stored = InsertLine();
        RefreshLots();
        return stored;
    }
    // One click: the line is written with the defaults the line window would show.
    QString refusal;
    double key = 0;
    try {
        key = InsertIssueLine(OsfsDM()->Database(), FPending, &refusal);
    } catch (const EDatabaseError& e) {
        refusal = e.Message;
    }
    if (key == 0) {
        // An error raised after the lot was locked leaves the lock behind; it is given back before
        // the message box, which may stay open for long.
        StoreLineChange(false);
        ShowWarning(refusal);
        RefreshLots();
        return false;
    }
    SetChanged(true);
    // The key puts the grid's cursor on the line just written.
    RefreshLines(key);
    StoreLineChange();
    RefreshLots();
    return true;
}

QString TOsbGivForm::QuantityColumn() const
{
    return QuantityOf(FKind);
}

// Gives the lines without lot their lots, in FIFO or LIFO order. The lot list is first rebuilt
// without search and group filter, since it is the list the plan draws from and a filtered one
// would hide usable lots. Lines and lots are then copied into plain lists, planned, and the plan
// is written in one go. Lines that already have a lot are left alone.
bool TOsbGivForm::DistributeLines(bool selectedOnly)
{
    if (Locked())
        return false;
    const bool out = FKind == TDistributionKind::Consumption;
    if (out && !AskYesNo(QStringLiteral("Разнести операции ПО ПАРТИЯМ ?")))
        return false;
    TQuery& lines = Lines();
    // The lines to walk, by key, before the lot list is rebuilt.
    QList<double> chosen;
    if (selectedOnly) {
        // Grid rows count from 0 and records from 1, so the first row is record 1. The keys are
        // kept rather than the positions, because the walk below moves the cursor of the same
        // query.
        for (int row : SelectedRowsInOrder(LinesGrid)) {
            lines.SetRecNo(row + 1);
            chosen << lines.FieldByName(QStringLiteral("OSF_NO")).AsFloat();
        }
        if (chosen.isEmpty())
            return false;
    }
    // The lot's key stands for its age: ascending takes the lowest number first, descending the
    // highest.
    FLotOrder = FifoRB->isChecked() ? QStringLiteral("STUFF_NAME ASC, PAR_NO ASC")
                                    : QStringLiteral("STUFF_NAME ASC, PAR_NO DESC");
    SearchE->clear();
    {
        // Unticking would otherwise reload the lots through the toggled signal, only for the next
        // step to load them again.
        const QSignalBlocker quiet(ByGroupCB);
        ByGroupCB->setChecked(false);
    }
    RefreshLots();
    Lots().First();
    if (!selectedOnly)
        SelectAllRows(Lines(), LinesGrid);
    // For an issue and a write-off the question comes after the list is rebuilt, so the user sees
    // the store's lots while answering. The consumption act was asked at the start, before
    // anything changed.
    if (!out &&
        !AskYesNo(QStringLiteral("Разнести операции ПО ПАРТИЯМ склада <%1> ?").arg(DivE->text()))) {
        // The lots were rebuilt in the run's order: the header counts as changed all the same.
        SetChanged(true);
        RefreshLines();
        RefreshLots();
        return false;
    }
    QList<TDistLine> open;
    const QString quantity = QuantityColumn();
    for (lines.First(); !lines.Eof(); lines.Next()) {
        const double key = lines.FieldByName(QStringLiteral("OSF_NO")).AsFloat();
        if (lines.FieldByName(QStringLiteral("OSF_PAR_NO")).AsFloat() == 0 &&
            (!selectedOnly || chosen.contains(key)))
            open << TDistLine{key, lines.FieldByName(QStringLiteral("OSF_STF_NO")).AsFloat(),
                              lines.FieldByName(quantity).AsFloat(),
                              lines.FieldByName(QStringLiteral("OSF_STF_PRC")).AsFloat(),
                              lines.FieldByName(QStringLiteral("OSF_STF_CUR_NO")).AsFloat()};
    }
    // The availability is read once, as the list shows it now.
    QList<TDistLot> rows;
    TQuery& l = Lots();
    for (l.First(); !l.Eof(); l.Next())
        rows << TDistLot{l.FieldByName(QStringLiteral("PAR_NO")).AsFloat(),
                         l.FieldByName(QStringLiteral("STUFF_NO")).AsFloat(),
                         l.FieldByName(QStringLiteral("SUM_AVAIL")).AsFloat(),
                         l.FieldByName(QStringLiteral("PAR_STF_PRC")).AsFloat(),
                         l.FieldByName(QStringLiteral("CURRENCY_NO")).AsFloat(),
                         l.FieldByName(QStringLiteral("PAR_DIV_NO")).AsFloat()};
    const TLotOrder order = FifoRB->isChecked() ? TLotOrder::Fifo : TLotOrder::Lifo;
    TDatabase* db = OsfsDM()->Database();
    try {
        // "Контроль остатков": the lots of the run are counted again under their locks, held to
        // the store of the run, so that no other workstation takes the same stock meanwhile.
        if (ControlCB->isChecked())
            RecountUnderLocks(db, open, rows);
        ApplyDistribution(db, PlanDistribution(open, rows, order, FKind), FKind,
                          RoundToCentsSetting);
    } catch (const EDatabaseError& e) {
        ShowError(e.Message);
    }
    // Also reached after a database error: the grid then shows what is really stored, and the
    // locks taken by the recount end with StoreLineChange.
    SetChanged(true);
    RefreshLines();
    StoreLineChange();
    RefreshLots();
    return true;
}

// Replaces the availability read for the list with a count made under lock, so that the plan rests
// on figures no other workstation can change before the commit. Rows of lots that the lines do not
// need keep their old figures and are not locked.
void TOsbGivForm::RecountUnderLocks(TDatabase* db, const QList<TDistLine>& lines,
                                    QList<TDistLot>& rows)
{
    QList<double> materials, lots;
    for (const TDistLine& l : lines)
        materials << l.StfNo;
    // Only lots of the materials in question are locked, each once. The row of what is held
    // without lot has number 0 and nothing to lock.
    for (const TDistLot& r : rows)
        if (r.ParNo != 0 && materials.contains(r.StfNo) && !lots.contains(r.ParNo))
            lots << r.ParNo;
    // One ascending order for everyone: were two workstations to lock lots 4 and 9 in opposite
    // orders, each could wait for the other.
    std::sort(lots.begin(), lots.end());
    for (double lot : lots)
        LockLotStock(db, lot);
    const bool atRoom = AtCabRB && AtCabRB->isChecked();
    TIssueLineDefaults d;
    d.Kind = FKind;
    d.AtRoom = atRoom;
    d.CabNo = HeaderNumber("OSB_TO_CAB_NO");
    d.DocNo = HeaderNumber("OSB_TO_PER_NO");
    for (TDistLot& r : rows) {
        if (!lots.contains(r.ParNo))
            continue;
        d.ParNo = r.ParNo;
        // LineTakes returns nothing for a quantity of zero; 1 is enough to have the holders
        // listed.
        d.Quantity = 1;
        // The parts consume from every holder the act names: a lot gives the least any of them
        // has of it, not only what the side the list shows has.
        bool counted = false;
        for (const TLotTake& take : LineTakes(d)) {
            const double available = LotAvailable(db, take);
            // The first holder's figure replaces the old one and the next can only lower it: 8
            // with the specialist and 5 in the room leave 5 for the plan.
            r.Available = counted ? std::min(r.Available, available) : available;
            counted = true;
        }
    }
}

// Rewrites the specialist or the room on all lines of the document. False means that nothing was
// moved and the user has been told why; the caller must then leave the header as it is. On success
// the lot locks are still held, and the caller's StoreLineChange ends them with the commit.
bool TOsbGivForm::MoveLinesToHolder(bool room, double holder)
{
    TDatabase* db = OsfsDM()->Database();
    const QString column = room ? QStringLiteral("OSF_CAB_NO") : QStringLiteral("OSF_DOC_NO");
    try {
        // The lines' holder changes: every holder whose balance of a lot the change lowers is
        // counted, with "Контроль остатков", under the lots' locks (in key order), held to the
        // commit of the change, as every other take is. A line that issued more than it consumed
        // (an issue) leaves its old holder with that much less; one that consumed more than it
        // issued (a consumption) takes that much from its new holder. The specialist's and the
        // room's stock are both counted from the same lines, so only the holders of the column
        // that changes move.
        if (ControlCB->isChecked()) {
            // One row per lot and present holder with the net quantity, issued less consumed.
            // Lines that already name the new holder are left out, as nothing moves for them, and
            // so are lines whose lot is 0 or NULL, since the comparison with 0 passes over both.
            TQuery q(db);
            q.SetSql(QStringLiteral("select OSF_PAR_NO, coalesce(%1, 0), SUM(coalesce(OSF_STF_GIV, "
                                    "0) - coalesce(OSF_STF_KRE, 0)) from ORDSTF where OSF_OSB_NO = "
                                    ":Osb and OSF_PAR_NO <> 0 and coalesce(%1, 0) <> :Holder group "
                                    "by OSF_PAR_NO, coalesce(%1, 0) order by OSF_PAR_NO")
                         .arg(column));
            q.SetParam(QStringLiteral("Osb"), Key());
            q.SetParam(QStringLiteral("Holder"), holder);
            q.Open();
            // Collects how much each holder's balance of a lot will fall. Moving from holder 5 to
            // 9, an issue of 10 from lot 7 lowers (7, 5) by 10. A consumption of 3 has a net of -3
            // and lowers (7, 9) by 3; with another 2 consumed under holder 6 that entry grows to
            // 5. A net of 0, as a write-off has, lowers nobody.
            std::map<std::pair<double, double>, double> lowered; // (lot, holder) -> quantity
            for (; !q.Eof(); q.Next()) {
                const double lot = q.Fields(0).AsFloat();
                const double old = q.Fields(1).AsFloat();
                const double onHand = q.Fields(2).AsFloat();
                if (onHand > 0 && old != 0)
                    lowered[{lot, old}] += onHand;
                else if (onHand < 0 && holder != 0)
                    lowered[{lot, holder}] -= onHand;
            }
            q.Close();
            // All locks are taken before the first count, lowest lot first, as in
            // RecountUnderLocks, so that the two cannot block each other.
            QList<double> lots;
            for (const auto& [side, quantity] : lowered)
                if (!lots.contains(side.first))
                    lots << side.first;
            std::sort(lots.begin(), lots.end());
            for (double lot : std::as_const(lots))
                LockLotStock(db, lot);
            for (const auto& [side, quantity] : lowered) {
                const QString refusal = LotTakeRefusal(
                    db, TLotTake{side.first, quantity, true, room, side.second});
                if (!refusal.isEmpty()) {
                    // No line has been changed yet, so the locks can go back before the message
                    // waits for the user.
                    ReleaseHeldLots(db);
                    ShowWarning(refusal);
                    return false;
                }
            }
        }
        // Unlike the count above, the change covers the lines without lot as well: the whole
        // document goes to one holder.
        ExecSqlText(QStringLiteral("update ORDSTF set %1 = :Holder where OSF_OSB_NO = :Osb")
                        .arg(column),
                    {{QStringLiteral("Holder"), holder}, {QStringLiteral("Osb"), Key()}});
    } catch (const EDatabaseError& e) {
        ReleaseHeldLots(db);
        ShowError(e.Message);
        return false;
    }
    return true;
}

bool TOsbGivForm::DetachLines()
{
    // The consumption act's parts take their store from their lot: unbound, they have none.
    const bool out = FKind == TDistributionKind::Consumption;
    return RunOnSelectedLines(
        out ? QStringLiteral("Открепить выделенные записи от партий и склада - очистить поля "
                             "<Партия> и <Склад> ?")
            : QStringLiteral("Открепить выделенные записи от партий - очистить поле <Партия> ?"),
        out ? QStringLiteral("update ORDSTF set OSF_PAR_NO = NULL, OSF_WAR_NO = NULL where OSF_NO "
                             "= :No")
            : QStringLiteral("update ORDSTF set OSF_PAR_NO = NULL where OSF_NO = :No"));
}

bool TOsbGivForm::StoreChangeMovesLines()
{
    // The consumption act's store does not touch its lines.
    return FKind != TDistributionKind::Consumption && Lines().Active() && !Lines().IsEmpty();
}

// `asked` tells that the store button has put the question already. On a No the lists are only
// read again; header and lines stay. Otherwise the header, the shown names and the lines follow in
// turn, and the lots are read last, for the new store.
void TOsbGivForm::ChangeStore(double divNo, const QString& name, bool asked)
{
    const bool hasLines = StoreChangeMovesLines();
    if (hasLines && !asked && !AskYesNo(StoreChangeQuestion)) {
        RefreshGroups();
        RefreshLots();
        return;
    }
    SetHeader("OSB_FR_DIV_NO", divNo);
    DivE->setText(name);
    DivNoL->setText(QString::number(qint64(divNo)));
    if (ByDivCB->isChecked())
        RefreshGroups();
    if (hasLines) {
        // A lot belongs to one store, so a line that moves cannot keep it. The 0 leaves the line
        // open for DistributeLines, which picks up lines without lot.
        ExecSqlText(QStringLiteral("update ORDSTF set OSF_WAR_NO = :Div, OSF_PAR_NO = 0 where "
                                   "OSF_OSB_NO = :Osb"),
                    {{QStringLiteral("Div"), divNo}, {QStringLiteral("Osb"), Key()}});
        RefreshLines();
        StoreLineChange();
    }
    RefreshLots();
}

// The factory holds its own copy of the values, so a later change of FPending does not reach a
// window made from it. When a stored line is opened, the lot and holders left in the copy do no
// harm: the window's stock check reads them from the row.
TEditorFactory TOsbGivForm::LineEditor()
{
    // Whatever way the window is opened (a change or an insert), it is the document's own kind.
    TIssueLineDefaults d = FPending;
    d.Kind = FKind;
    d.ControlStock = ControlCB->isChecked();
    d.AtRoom = AtCabRB && AtCabRB->isChecked();
    return [d] { return std::unique_ptr<TEditorForm>(new TOsfGivForm(d)); };
}

// Only %QTY% is filled in here, with the kind's quantity column; %MOVE% and %ORDER% stay in the
// text for whoever opens the query. PRC_NDS is the price with VAT per unit issued: a total of 120
// for 10 units gives 12, and the case leaves it NULL where nothing was issued instead of dividing
// by zero.
QString TOsbGivForm::LinesSql() const
{
    // The names looked up by their keys are read by the line (a document has few lines), so that
    // a server plans two joins, not seven, at every refresh.
    return QStringLiteral(
               "select OSF_NO, OSF_DATE, OSF_WAR_NO, OSF_STF_NO, OSF_DOC_NO, OSF_OSB_NO, "
               "(select CAB_CODE from CABINETS where CAB_NO = OSF_CAB_NO) CAB_CODE, "
               "OSF_PLA_NUM, OSF_PAR_NO, STUFF_NAME, STUFF_CODE, OSF_STF_DEB, OSF_STF_GIV, "
               "OSF_STF_KRE, "
               "OSF_STF_PRC, OSF_STF_CUR_NO, OSF_UPA, OSF_FAS, OSF_STF_SUM, OSF_STF_TOTALSUM, "
               "OSF_SUBACC, (select UF.UNIT_DENOTE from UNITS UF where UF.UNIT_NO = OSF_FAS_NO) "
               "FAS_DENOTE, OSF_FAL, US.UNIT_CODE, US.UNIT_DENOTE, US.UNIT_NO, "
               "(select CUR_DENOTE from CURRENCY where CURRENCY_NO = OSF_STF_CUR_NO) CUR_DENOTE, "
               "case when OSF_STF_GIV <> 0 then OSF_STF_TOTALSUM / OSF_STF_GIV "
               "end PRC_NDS, (OSF_STF_PRC * %QTY%) CALC_TOT_PRC, OSF_JOB_NO, "
               "(select JOB_NAME from JOBS where JOB_NO = OSF_JOB_NO) JOB_NAME, "
               "(select DIV_CODE from DIVISIONS where DIV_NO = OSF_WAR_NO) DIV_CODE\n"
               "from ORDSTF\n"
               "left join STUFF on (STUFF_NO = OSF_STF_NO)\n"
               "left join UNITS US on (US.UNIT_NO = STUFF_UNIT_NO)\n"
               "where (OSF_OSB_NO = :OsbNo)%MOVE%\n"
               "order by %ORDER%")
        .replace(QStringLiteral("%QTY%"), QuantityColumn());
}

QString TOsbGivForm::LinesCaption() const
{
    return FKind == TDistributionKind::Consumption ? QStringLiteral("Расход материалов - ")
           : FKind == TDistributionKind::WriteOff ? GetMes(1134)
                                                  : QStringLiteral("Выдача материалов - ");
}

// The fields named here have to be columns or aliases of LinesSql. The column for the specialist
// shows the key, since the query reads no name for it.
QList<QPair<QString, QString>> TOsbGivForm::LineColumns() const
{
    auto column = [](const char* field, const char* title) {
        return QPair<QString, QString>(QLatin1String(field), QString::fromUtf8(title));
    };
    if (FKind == TDistributionKind::Consumption)
        return {column("OSF_DATE", "Дата"),       column("STUFF_NAME", "Материал"),
                column("OSF_PAR_NO", "Партия"),   column("DIV_CODE", "Скл"),
                column("OSF_UPA", "Уп"),          column("OSF_FAS", "Фа"),
                column("FAS_DENOTE", "Ед"),       column("OSF_FAL", "Vф"),
                column("OSF_STF_KRE", "Расх"),    column("UNIT_DENOTE", "Ед"),
                column("CAB_CODE", "Каб"),        column("OSF_DOC_NO", "Спец"),
                column("OSF_PLA_NUM", "РМ"),      column("OSF_STF_PRC", "Цена ед."),
                column("CALC_TOT_PRC", "Сумма"),  column("CUR_DENOTE", "Вал"),
                column("JOB_NAME", "Услуга"),     column("OSF_JOB_NO", "ID усл")};
    if (FKind == TDistributionKind::WriteOff)
        return {column("OSF_DATE", "Дата"),      column("STUFF_NAME", "Материал"),
                column("OSF_PAR_NO", "Партия"),  column("DIV_CODE", "Скл"),
                column("OSF_UPA", "Уп"),         column("OSF_FAS", "Фа"),
                column("FAS_DENOTE", "ед"),      column("OSF_FAL", "Рф"),
                column("OSF_STF_GIV", "Выд"),    column("OSF_STF_KRE", "Расх"),
                column("UNIT_DENOTE", "ед"),     column("CAB_CODE", "Каб"),
                column("OSF_DOC_NO", "Врач"),    column("OSF_PLA_NUM", "РМ"),
                column("OSF_STF_PRC", "Цена ед."), column("CALC_TOT_PRC", "Сумма"),
                column("CUR_DENOTE", "Вал")};
    return LotLineColumns() +
           QList<QPair<QString, QString>>{
               {QuantityColumn(), FKind == TDistributionKind::Consumption ? QStringLiteral("Расх")
                                  : FKind == TDistributionKind::WriteOff
                                      ? QStringLiteral("Списано")
                                      : QStringLiteral("Выдано")},
               {QStringLiteral("UNIT_DENOTE"), QStringLiteral("Ед")},
               {QStringLiteral("OSF_STF_PRC"), QStringLiteral("Цена ед.")},
               {QStringLiteral("PRC_NDS"), QStringLiteral("Цена с НДС")},
               {FKind == TDistributionKind::Issue ? QStringLiteral("OSF_STF_TOTALSUM")
                                                  : QStringLiteral("CALC_TOT_PRC"),
                FKind == TDistributionKind::Issue ? QStringLiteral("Сумма с НДС")
                                                  : QStringLiteral("Сумма")},
               {QStringLiteral("CUR_DENOTE"), QStringLiteral("Вал")},
               {QStringLiteral("CAB_CODE"), QStringLiteral("Каб")},
               {QStringLiteral("OSF_DOC_NO"), QStringLiteral("Спец")},
               {QStringLiteral("OSF_PLA_NUM"), QStringLiteral("РМ")},
               {QStringLiteral("OSF_STF_NO"), QStringLiteral("ID")},
               {QStringLiteral("STUFF_CODE"), QStringLiteral("Код")}};
}

TOsbBaseForm::TMoveHalf TOsbGivForm::MoveHalf()
{
    return {QStringLiteral("Накладная перемещения - часть \"ВЫДАЧА\""), "OSB_FR_DIV_NO", DivBtn};
}

// Switching off once holds only because LotMoved and UpdateIssueRights, which run again later, ask
// Locked() themselves before they enable IssueBtn or MarkAct.
void TOsbGivForm::LockHeaderControls()
{
    for (QWidget* w : std::initializer_list<QWidget*>{FrOrgBtn, DivBtn, ToOrgBtn, ToPerBtn, CabBtn,
                                                      Per1Btn, Per2Btn, Per3Btn, PermitBtn,
                                                      DistributeBtn, NormBtn, NdsE, IssueBtn})
        w->setEnabled(false);
    MarkAct->setEnabled(false);
}

void TOsbGivForm::WriteTotals(const TStockDocTotals& totals)
{
    if (FKind == TDistributionKind::Issue) {
        TOsbBaseForm::WriteTotals(totals);
        TotalE->setText(Money(totals.Total));
        return;
    }
    // The acts count price x quantity of every line, whatever the lines' stored sums.
    TQuery q(OsfsDM()->Database());
    q.SetSql(QStringLiteral("select SUM(OSF_STF_PRC * %1) from ORDSTF where OSF_OSB_NO = :Osb")
                 .arg(QuantityColumn()));
    q.SetParam(QStringLiteral("Osb"), Key());
    q.Open();
    const double sum = PriceTotal(q.Eof() ? 0 : q.Fields(0).AsFloat());
    q.Close();
    Header().FieldByName(QStringLiteral("OSB_SUM")).SetValue(sum);
    TotalE->setText(Money(sum));
}

// Has to name exactly the columns WriteTotals fills for the kind, or a total would be shown in the
// window and not reach the stored header, or the reverse.
QStringList TOsbGivForm::TotalFields() const
{
    // The acts fill their sum of price x quantity only.
    return FKind == TDistributionKind::Issue ? TOsbBaseForm::TotalFields()
                                             : QStringList{QStringLiteral("OSB_SUM")};
}

bool TOsbGivForm::UpdateLine()
{
    const bool stored = TOsbBaseForm::UpdateLine();
    RefreshLots();
    return stored;
}

// The write-off deletes all selected lines with one question and checks each line's date; the
// other kinds delete through the base class.
bool TOsbGivForm::DeleteLine()
{
    if (FKind != TDistributionKind::WriteOff) {
        const bool deleted = TOsbBaseForm::DeleteLine();
        if (deleted)
            RefreshLots();
        return deleted;
    }
    return RunOnSelectedLines(
        QStringLiteral("Удалить выделенные записи о выдаче и расходе материала ?"),
        QStringLiteral("delete from ORDSTF where OSF_NO = :No"), true);
}

// Runs one statement per selected line after a single question; `sql` may take no parameter but
// :No. With `checkDates` a line that is too old is passed over while the rest are still handled,
// so the command can end with part of the selection done.
bool TOsbGivForm::RunOnSelectedLines(const QString& question, const QString& sql,
                                     bool checkDates)
{
    if (Locked() || !Lines().Active() || Lines().IsEmpty())
        return false;
    bool refused = false;
    const bool ran = ForEachSelectedRow(
        Lines(), LinesGrid, QStringLiteral("OSF_NO"), question, [&](const TField& key) {
            if (key.AsFloat() == 0)
                return;
            // A line of an earlier day stays for a holder of right 100084 (said once).
            if (checkDates) {
                // The date is read from the table and compared with the server's day, so neither
                // an outdated grid nor a wrong clock on the workstation decides.
                TQuery q(OsfsDM()->Database());
                q.SetSql(QStringLiteral("select OSF_DATE from ORDSTF where OSF_NO = :No"));
                q.SetParam(QStringLiteral("No"), key.AsFloat());
                q.Open();
                const QDate date = q.Eof() ? QDate() : q.Fields(0).AsDate();
                q.Close();
                const bool old = HasUserFunction(StockRights::NoBackdatedLines) &&
                                 date.isValid() && date < ServerNow().date();
                if (old) {
                    // Called for its message only; the decision has been made above. The flag
                    // keeps ten old lines from raising ten messages.
                    if (!refused)
                        StockDateWritable(StockRights::NoBackdatedLines, date);
                    refused = true;
                    return;
                }
            }
            ExecSqlText(sql, {{QStringLiteral("No"), key.AsFloat()}});
        });
    if (ran) {
        SetChanged(true);
        RefreshLines();
        StoreLineChange();
        RefreshLots();
    }
    return ran;
}

// Takes the rate from the currency table into the header and the edit. UsdRateE exists in the
// consumption act alone, so the first test also covers the other kinds. If the row is not found,
// the rate already entered stays.
void TOsbGivForm::TakeUsdRate()
{
    if (!UsdRateE || Locked())
        return;
    TQuery q(OsfsDM()->Database());
    q.SetSql(QStringLiteral("select CUR_RATE_USD from CURRENCY where CURRENCY_NO = 101"));
    q.Open();
    if (q.Eof())
        return;
    SetHeader("OSB_USD_RATE", q.Fields(0).AsFloat());
    UsdRateE->setText(QString::number(q.Fields(0).AsFloat(), 'g', 12));
}

bool TOsbGivForm::DeleteQuestion()
{
    return AskYesNo(FKind == TDistributionKind::Consumption
                        ? QStringLiteral("Удалить запись о списании материала ?")
                    : FKind == TDistributionKind::WriteOff
                        ? QStringLiteral("Удалить запись о выдаче и расходе материала ?")
                        : QStringLiteral("Удалить запись о выдаче материала?"));
}

// The print takes the names as the window shows them and the header's values as they stand, stored
// or not, so what was typed is moved into the fields first. The line keys go along to keep the
// print in the grid's order.
TReportDocument TOsbGivForm::BuildPrint()
{
    Binder().Store();
    if (FKind != TDistributionKind::Issue) {
        TActPrintHeader p;
        p.WriteOff = FKind == TDistributionKind::WriteOff;
        p.OsbNo = Key();
        p.Number = NumberE->text();
        p.Date = DocDate();
        p.OrgName = FrOrgE->text();
        p.ToPerName = ToPerE->text();
        p.RoomName = CabE->text();
        p.StoreName = DivE->text();
        p.SubAcc = Header().FieldByName(QStringLiteral("OSB_SUBACC")).AsString();
        p.FrPerName = FrPerE->text();
        p.Sum = HeaderNumber("OSB_SUM");
        p.GridKeys = GridKeys();
        return BuildActPrint(OsfsDM()->Database(), p);
    }
    TIssuePrintHeader p;
    p.OsbNo = Key();
    p.Number = NumberE->text();
    p.Date = DocDate();
    p.OrgName = FrOrgE->text();
    p.StoreName = DivE->text();
    p.RoomName = CabE->text();
    p.SubAcc = Header().FieldByName(QStringLiteral("OSB_SUBACC")).AsString();
    p.Per1Name = Per1E->text();
    p.Per2Name = Per2E->text();
    p.Per3Name = Per3E->text();
    p.FrPerName = FrPerE->text();
    p.ToPerName = ToPerE->text();
    p.Okpo = StockState().Options.Okpo;
    p.SumTot = HeaderNumber("OSB_SUM_TOT");
    p.GridKeys = GridKeys();
    return BuildIssuePrint(OsfsDM()->Database(), p);
}

// --- the line window
// ---------------------------------------------------------------------------------

TOsfGivForm::TOsfGivForm(const TIssueLineDefaults& defaults)
    : TOsfLineForm(QStringLiteral("Osf") + TypeOf(defaults.Kind).at(0) +
                       TypeOf(defaults.Kind).mid(1).toLower() + QStringLiteral("Form"),
                   QString::fromUtf8(TextsOf(defaults.Kind).LineTitle), QuantityOf(defaults.Kind),
                   TextsOf(defaults.Kind).PackingMessage),
      FDefaults(defaults)
{
    const TDistributionKind kind = defaults.Kind;
    const bool out = kind == TDistributionKind::Consumption;
    const bool gio = kind == TDistributionKind::WriteOff;
    auto* layout = new QVBoxLayout(this);
    AddTopRows(layout);
    QGroupBox* what = AddMaterialBox(out   ? QStringLiteral("Израсходовано / списано: ")
                                     : gio ? QStringLiteral("Выдано и израсходовано / списано: ")
                                           : QStringLiteral("Выдано / затребовано: "),
                                     QStringLiteral("Из партии:"));
    // GivE is the main quantity edit for every kind. In a consumption it only carries the object
    // name KreE and edits OSF_STF_KRE, the quantity column handed to the base class. The member
    // KreE is a second edit that the write-off alone creates, so a test of that pointer means
    // "this is a write-off".
    QGroupBox* qty = AddPacking(gio ? QStringLiteral("Выдано:") : QStringLiteral("Всего:"),
                                out ? "KreE" : "GivE");
    if (gio) {
        auto* form = static_cast<QFormLayout*>(qty->layout());
        KreE = new QLineEdit(qty);
        KreE->setObjectName(QStringLiteral("KreE"));
        form->addRow(QStringLiteral("Списано:"), KreE);
        EqualBtn = new QPushButton(QStringLiteral("Списано = Выдано"), qty);
        EqualBtn->setObjectName(QStringLiteral("EqualBtn"));
        form->addRow(EqualBtn);
    }
    // The write-off counts first, then names what; the others name first. The write-off's
    // window, the tallest, sets its groups in two columns so that it fits the screen.
    QVBoxLayout* right = nullptr;
    if (gio) {
        auto* columns = new QHBoxLayout;
        layout->addLayout(columns);
        auto* left = new QVBoxLayout;
        right = new QVBoxLayout;
        columns->addLayout(left);
        columns->addLayout(right);
        left->addWidget(qty);
        left->addWidget(what);
        left->addStretch(1);
    } else {
        layout->addWidget(what);
        layout->addWidget(qty);
    }
    QGroupBox* where = AddHolderBox(out   ? QStringLiteral("Куда израсходовано / списано")
                                    : gio ? QStringLiteral("Куда выдано и списано")
                                          : QStringLiteral("Куда затребовано / выдано "),
                                    out ? QStringLiteral("Сотрудник:") : QStringLiteral("Персона:"));
    // The requisition-invoice's line goes where the header says; the acts name their holder and
    // workplace on the line.
    PerBtn->setEnabled(kind != TDistributionKind::Issue);
    CabBtn->setEnabled(kind != TDistributionKind::Issue);
    PlaE->setReadOnly(kind == TDistributionKind::Issue);
    QGroupBox* price = AddPrice(QStringLiteral("Цена без НДС:"));
    QVBoxLayout* tail = gio ? right : layout;
    tail->addWidget(out ? price : where);
    tail->addWidget(out ? where : price);
    if (gio)
        right->addStretch(1);
    AddBottomRows(layout);
    FinishForm(layout);
    if (gio) {
        Binder().Bind(KreE, &Q(), QStringLiteral("OSF_STF_KRE"));
        // The two quantities follow each other; the sums follow by the VAT mode.
        connect(KreE, &QLineEdit::textEdited, this, [this] {
            GivE->setText(KreE->text());
            TOsfLineForm::QuantityEdited();
        });
        // The override copies the issued quantity into the consumed one and recomputes the sums,
        // which is just what "Списано = Выдано" asks for.
        connect(EqualBtn, &QPushButton::clicked, this, [this] { QuantityEdited(); });
        // The packing gives the issued quantity, the consumed one follows.
        connect(CalcBtn, &QPushButton::clicked, GivE, [this] { GivE->setFocus(); });
        CalcQuantityOnClick(KreE);
    }
    // A click into the quantity computes it from the packing; the act counts by the button and
    // its OK.
    if (!out)
        CalcQuantityOnClick(GivE);
}

// Fills the same columns with the same rules as InsertIssueLine, so a line comes out alike whether
// it was added in one click or by OK in this window. A column added to one of them belongs in the
// other too.
void TOsfGivForm::ApplyNewDefaults()
{
    const TIssueLineDefaults& d = FDefaults;
    const std::optional<TLineSums> s = NewLineSums(d);
    auto sum = [&s](double TLineSums::*field) { return s ? QVariant((*s).*field) : QVariant(); };
    SetFields(
        {{"OSF_DATE", d.Date},
         {"OSF_OSB_NO", d.OsbNo},
         {"OSF_WAR_NO", KeyOrNull(d.WarNo)},
         {"OSF_CAB_NO", KeyOrNull(d.CabNo)},
         {"OSF_DOC_NO", KeyOrNull(d.DocNo)},
         {"OSF_PLA_NUM", d.PlaNum.isEmpty() ? QVariant() : QVariant(d.PlaNum)},
         {"OSF_PMT_NO", KeyOrNull(d.PmtNo)},
         {"OSF_STF_NO", d.StfNo},
         {"OSF_STF_GIV",
          d.Kind != TDistributionKind::Consumption ? QVariant(d.Quantity) : QVariant()},
         {"OSF_STF_KRE", d.Kind != TDistributionKind::Issue ? QVariant(d.Quantity) : QVariant()},
         {"OSF_STF_PRC", s ? s->Prc : d.Prc},
         {"OSF_STF_CUR_NO", KeyOrNull(d.CurNo)},
         {"OSF_PAR_NO", KeyOrNull(d.ParNo)},
         {"OSF_STF_NDS", d.Nds},
         {"OSF_STF_SUM", sum(&TLineSums::Sum)},
         {"OSF_STF_SUMNDS", sum(&TLineSums::SumNds)},
         {"OSF_STF_TOTALSUM", sum(&TLineSums::TotalSum)},
         {"OSF_SUBACC", d.SubAcc.isEmpty() ? QVariant() : QVariant(d.SubAcc)}});
}

void TOsfGivForm::FirstShown()
{
    // A new line comes filled from the lot: OK stores it as it stands.
    if (Tag == 1)
        SetChanged(true);
}

// Runs when the issued quantity changes: the write-off's consumed quantity is set to match before
// the base recomputes the sums. A different consumed quantity therefore cannot be reached from
// this side; typing in KreE changes GivE as well.
void TOsfGivForm::QuantityEdited()
{
    if (KreE)
        KreE->setText(GivE->text());
    TOsfLineForm::QuantityEdited();
}

// A write-off first has its consumed quantity turned into a number and stored. After that a
// consumption is content with any holder, be it a person, a room or a workplace, while an issue
// and a write-off insist on the person.
bool TOsfGivForm::RequiredFilled()
{
    if (KreE) {
        if (!StoreNumberFields(Q(), {{KreE, "OSF_STF_KRE"}}))
            return false;
        if (KreE->text().trimmed().isEmpty()) {
            ShowWarning(GetMes(1177));
            return false;
        }
    }
    if (FDefaults.Kind == TDistributionKind::Consumption) {
        if (!CommonFilled() || !HolderFilled()) {
            ShowWarning(QStringLiteral(
                "Введите все подчеркнутые поля, а также привязку к персоне, кабинету или рабочему "
                "месту. Для отказа от ввода нажмите \"Отмена\""));
            return false;
        }
        return true;
    }
    if (!CommonFilled() || PerE->text().trimmed().isEmpty()) {
        ShowWarning(GetMes(1177));
        return false;
    }
    return true;
}

bool TOsfGivForm::Validate()
{
    // The stock is counted last, when nothing else can keep the window open with the lot held.
    return TOsfLineForm::Validate() && (!FDefaults.ControlStock || StockCovers());
}

// Counts the line as it is about to be stored: lot, quantity and holders come from the row,
// because the user may have changed them since the defaults were made. True leaves the lock in
// place for the commit; false has given it back and shown the reason.
bool TOsfGivForm::StockCovers()
{
    TQuery& q = Q();
    TDatabase* db = q.Database();
    const double key = q.FieldByName(QStringLiteral("OSF_NO")).AsFloat();
    TIssueLineDefaults d = FDefaults;
    d.ParNo = q.FieldByName(QStringLiteral("OSF_PAR_NO")).AsFloat();
    d.Quantity = q.FieldByName(QuantityOf(d.Kind)).AsFloat();
    d.DocNo = q.FieldByName(QStringLiteral("OSF_DOC_NO")).AsFloat();
    d.CabNo = q.FieldByName(QStringLiteral("OSF_CAB_NO")).AsFloat();
    // Every holder the line names, not only the side the lot list shows: a room picked in the
    // line window is counted as the specialist is.
    const QList<TLotTake> takes = LineTakes(d);
    if (takes.isEmpty())
        return true;
    const bool consumption = d.Kind == TDistributionKind::Consumption;
    // A stored line that takes no more than it did from the same lot and holders is not counted
    // again: a price or a sub-account changes, and a quantity is lowered, whatever the lot holds
    // now.
    if (Tag != 1) {
        // Compared with the row in the table, not with what the window first showed. With 5 stored
        // from lot 7, going down to 4 passes without a count, while going up to 6 or changing to
        // lot 8 is counted. The holders matter for a consumption only, since the other kinds take
        // from the store.
        TQuery stored(db);
        stored.SetSql(QStringLiteral("select OSF_PAR_NO, %1, OSF_DOC_NO, OSF_CAB_NO from ORDSTF "
                                     "where OSF_NO = :No")
                          .arg(QuantityOf(d.Kind)));
        stored.SetParam(QStringLiteral("No"), key);
        stored.Open();
        if (!stored.Eof() && stored.Fields(0).AsFloat() == d.ParNo &&
            stored.Fields(1).AsFloat() >= d.Quantity - 0.0005 &&
            (!consumption || (stored.Fields(2).AsFloat() == d.DocNo &&
                              stored.Fields(3).AsFloat() == d.CabNo)))
            return true;
    }
    // Counted under the lot's lock, held to the commit of the line's store.
    LockLotStock(db, d.ParNo);
    for (const TLotTake& take : takes) {
        // The line's own key goes with the take, because a changed line already stands in the
        // table with its earlier quantity.
        const QString refusal = LotTakeRefusal(db, take, key);
        if (refusal.isEmpty())
            continue;
        // The window stays open for a correction, so the lot must not stay locked behind it.
        ReleaseHeldLots(db);
        ShowWarning(refusal);
        return false;
    }
    return true;
}

// Ties the document type to the window that edits it, under the same title the window shows; the
// two functions below do so for the acts.
void RegisterRequisitionInvoice()
{
    RegisterStockDocEditor(StockDocType::Issue, TitleOf(TDistributionKind::Issue),
                           EditorOf<TOsbGivForm>());
}

void RegisterConsumptionAct()
{
    RegisterStockDocEditor(StockDocType::Consumption, TitleOf(TDistributionKind::Consumption),
                           EditorOf<TOsbOutForm>());
}

void RegisterWriteOffAct()
{
    RegisterStockDocEditor(StockDocType::WriteOff, TitleOf(TDistributionKind::WriteOff),
                           EditorOf<TOsbGioForm>());
}
